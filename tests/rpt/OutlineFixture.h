// Shared helpers of the shape-outline tests: a fresh ShapeOutlines per test, the records of its list by
// kind, and stored polar points read back as unit coordinates.
#pragma once
#include "clay/CLAY_REPORTS.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "tests/drv/DrvFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

struct XYPoint {
  double x, y;
};

// A stored polar value as unit coordinates (relative to its record's base point).
inline XYPoint FromPolar(const sPolarPoint &p) { return XYPoint{p.length * std::cos(p.angle), p.length * std::sin(p.angle)}; }

// Every record of the outlines' list with struct id id, in list order.
template <typename Record>
std::vector<Record *> RecordsOf(ShapeOutlines *o, int16_t id) {
  std::vector<Record *> out;
  for (auto *h = static_cast<StructHeader *>(o->Records.Head); h; h = static_cast<StructHeader *>(h->Next))
    if (h->StructID == id) out.push_back(reinterpret_cast<Record *>(h));
  return out;
}
inline std::vector<ShapePolyLine *> PolyLines(ShapeOutlines *o) { return RecordsOf<ShapePolyLine>(o, STRUCTID_ShapePolyLine); }
inline int32_t RecordCount(ShapeOutlines *o) {
  int32_t n = 0;
  for (auto *h = static_cast<StructHeader *>(o->Records.Head); h; h = static_cast<StructHeader *>(h->Next)) ++n;
  return n;
}

// The vertices of a polyline as unit coordinates (base point not added).
inline std::vector<XYPoint> Points(ShapePolyLine *p) {
  std::vector<XYPoint> out;
  for (int32_t i = 0; i < p->VertexCount; ++i) out.push_back(FromPolar(PolyLineVertices(p)[i].Polar));
  return out;
}

// Points compared one by one with a tolerance.
inline void ExpectPoints(const std::vector<XYPoint> &got, const std::vector<XYPoint> &want, double tol = 1e-9) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, tol) << i;
    EXPECT_NEAR(got[i].y, want[i].y, tol) << i;
  }
}

// The shoelace area of a closed ring (anticlockwise positive).
inline double ShoelaceArea(const std::vector<XYPoint> &ring) {
  double a = 0.0;
  for (size_t i = 0; i + 1 < ring.size(); ++i) a += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
  return a / 2.0;
}

// A test on a block joined by the database module, with one ShapeOutlines that goes with the test.
class OutlineTest : public DrvTest {
 protected:
  void SetUp() override {
    DrvTest::SetUp();
    o = NewShapeOutlines();
    ASSERT_NE(o, nullptr);
  }
  void TearDown() override {
    ReleaseShapeOutline(&o);
    DrvTest::TearDown();
  }
  ShapeOutlines *o = nullptr;
};
