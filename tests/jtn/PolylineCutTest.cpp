/*
** Tests of the junction polyline toolbox, cutting, grips and tables: drops and trims keep the right
** part and end on the cut point, the grip direction follows the arc tangents, the vertex-record table
** sorts and removes repeats within its rows, and the variable offset gives parallels and interpolated
** distances in both forms.
*/
#include "inc/LIB_JTN.h"
#include "tests/jtn/PolylineTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;


}  // namespace

TEST(JunctionPolylineCut, DropsAndTrimsKeepTheRightPart) {
  {
    OwnedPLine p{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    DropPolylineFromVertex(p.At(2), true);
    EXPECT_EQ(p.Xs(), (std::vector<double>{0, 1}));
    DropPolylineFromVertex(p.At(1), false);  // the last one backward: everything
    EXPECT_EQ(p.line.Vertexes(), 0);
  }
  {
    OwnedPLine p{{0, 0, 0}, {10, 0, 0}};  // a single segment, add flag: ends at the given point
    const sPoint at{4, 0.5, 0};
    ASSERT_TRUE(TrimPolylineAtPoint(&p.line, &at, true, true));
    ASSERT_EQ(p.line.Vertexes(), 2);
    EXPECT_EQ(p.line.GetFirstVertex()->Point.x, 0.0);
    EXPECT_EQ(p.line.GetLastVertex()->Point.y, 0.5);
  }
  {
    OwnedPLine p{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
    const sPoint at{14, 0, 0};
    ASSERT_TRUE(TrimPolylineAtPoint(&p.line, &at, false, true));
    EXPECT_EQ(p.Xs(), (std::vector<double>{14, 20}));
  }
  for (bool forward : {true, false}) {
    OwnedPLine p{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    OwnedPLine cutter{{15, -5, 0}, {15, 5, 0}};
    OwnedPLine second{{25, -5, 0}, {25, 5, 0}};
    OwnedPLine none{{50, -5, 0}, {50, 5, 0}};
    EXPECT_FALSE(TrimPolylineAtPolyline(&p.line, &none.line, nullptr, forward, true));
    ASSERT_TRUE(TrimPolylineAtPolyline(&p.line, &none.line, &cutter.line, forward, true));
    EXPECT_EQ(p.Xs(), forward ? (std::vector<double>{0, 10, 15}) : (std::vector<double>{15, 20, 30}));
    OwnedPLine q{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
    // Two cuts: walking forward the first is at 15, walking backward at 25.
    OwnedPLine both{{15, -5, 0}, {15, 5, 0}, {25, 5, 0}, {25, -5, 0}};
    ASSERT_TRUE(TrimPolylineAtPolyline(&q.line, &both.line, nullptr, forward, false));
    EXPECT_EQ(q.Xs(), forward ? (std::vector<double>{0, 10}) : (std::vector<double>{30}));
  }
  {
    OwnedPLine p{{1e7, 0, 0}, {1e7 + 10, 0, 0}, {1e7 + 20, 0, 0}};
    const sPoint a{1e7 + 12, -1, 0}, b{1e7 + 12, 1, 0}, c{1e7 + 50, -1, 0}, d{1e7 + 50, 1, 0};
    EXPECT_FALSE(TrimPolylineAtLine(&p.line, &c, &d, true, true));
    ASSERT_TRUE(TrimPolylineAtLine(&p.line, &a, &b, true, true));
    EXPECT_EQ(p.Xs(), (std::vector<double>{1e7, 1e7 + 10, 1e7 + 12}));
  }
}

TEST(JunctionPolylineCut, GripFromVertexFollowsTheTangent) {
  auto junction = std::make_unique<Junction>();
  junction->Location = sPoint{0, 0, 0};
  OwnedPLine p;
  p.line.Add(10.0, 0.0, 0.0, std::tan(kPi / 8), 0, nullptr);  // quarter arc anticlockwise about the origin
  p.line.Add(0.0, 10.0, 0.0, 0.0, 0, nullptr);
  sPoint point{};
  double direction = 0.0;
  uint32_t flags = 1;
  ASSERT_TRUE(SetGripFromPolylineVertex(junction.get(), p.At(0), &point, &direction, &flags));
  EXPECT_NEAR(direction, kPi / 2, 1e-12);  // leaving (10, 0) northwards
  EXPECT_EQ(flags, 0x8001u);
  ASSERT_TRUE(SetGripFromPolylineVertex(junction.get(), p.At(1), &point, &direction, nullptr));
  EXPECT_NEAR(direction, kPi, 1e-12);  // arriving at (0, 10) westwards
  EXPECT_EQ(point.y, 10.0);
  OwnedPLine single{{0, -5, 0}};
  ASSERT_TRUE(SetGripFromPolylineVertex(junction.get(), single.At(0), &point, &direction, nullptr));
  EXPECT_NEAR(direction, -kPi / 2, 1e-12);  // from the centre
  EXPECT_FALSE(SetGripFromPolylineVertex(nullptr, single.At(0), &point, &direction, nullptr));
}

TEST(JunctionPolylineCut, SortUniqueVertexRecords) {
  JunctionVertexRecord table[kJunctionVertexRecords] = {};
  table[0].Key = 5;
  table[0].Offset = 1;
  table[1].Key = 3;
  table[2].Key = 5;
  table[2].Offset = 2;
  int32_t count = 3;
  EXPECT_TRUE(SortUniqueVertexRecords(table, &count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(table[0].Key, 3.0);
  EXPECT_EQ(table[1].Key, 5.0);
  EXPECT_EQ(table[1].Offset, 2.0);  // the later of equal keys stays
  EXPECT_EQ(table[2].Key, 0.0);
  EXPECT_EQ(table[2].Offset, 0.0);
  for (JunctionVertexRecord &row : table) row = JunctionVertexRecord{nullptr, 7.0, 1.0, 0.0};
  count = kJunctionVertexRecords;
  EXPECT_TRUE(SortUniqueVertexRecords(table, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(table[1].Key, 0.0);
  EXPECT_EQ(table[kJunctionVertexRecords - 1].Key, 0.0);
  count = 1;
  table[0].Key = 9;
  EXPECT_FALSE(SortUniqueVertexRecords(table, &count));
  EXPECT_EQ(table[0].Key, 9.0);
  count = 500;  // more rows than a table holds: only its 50 are looked at
  for (JunctionVertexRecord &row : table) row.Key = 1.0;
  EXPECT_TRUE(SortUniqueVertexRecords(table, &count));
  EXPECT_EQ(count, 1);
}

TEST(JunctionPolylineCut, VariableOffsetBothForms) {
  for (double angle : {0.0, 0.7, kPi, -2.0}) {
    const double X = 1e6, c = std::cos(angle), s = std::sin(angle);
    OwnedPLine p;
    for (int32_t i = 0; i <= 4; ++i) p.line.Add(X + 5.0 * i * c, 5.0 * i * s, 0.0, 0.0, 0, nullptr);
    sPLineVertex *v[2] = {p.At(0), p.At(4)};
    const double equal[2] = {2.0, 2.0};
    for (bool withSource : {false, true}) {
      OwnedPLine out;
      ASSERT_EQ(VariableOffsetPolyline(&out.line, withSource ? &p.line : nullptr, v, equal, 2, 0.0, nullptr, 0), 1);
      ASSERT_GE(out.line.Vertexes(), 2);
      for (const sPLineVertex *o = out.line.GetFirstVertex(); o; o = o->Next) {
        // Signed distance from the source line, positive to the left.
        const double side = -(o->Point.x - X) * s + o->Point.y * c;
        EXPECT_NEAR(side, 2.0, 1e-6) << angle << " " << withSource;
      }
    }
    const double ramp[2] = {1.0, 3.0};
    OwnedPLine out, second;
    ASSERT_EQ(VariableOffsetPolyline(&out.line, nullptr, v, ramp, 2, 0.0, &second.line, 0), 1);
    ASSERT_EQ(out.line.Vertexes(), 5);
    const sPoint &mid = out.At(2)->Point;
    EXPECT_NEAR(-(mid.x - X) * s + mid.y * c, 2.0, 1e-6);
    EXPECT_EQ(second.line.Vertexes(), 6);
    EXPECT_EQ(second.line.GetLastVertex()->Point.x, p.At(4)->Point.x);
  }
  OwnedPLine back{{0, 0, 0}, {10, 0, 0}, {0, 0, 0}};  // reversing at the middle vertex
  sPLineVertex *v[2] = {back.At(0), back.At(2)};
  const double d[2] = {1.0, 1.0};
  OwnedPLine out;
  ASSERT_EQ(VariableOffsetPolyline(&out.line, nullptr, v, d, 2, 0.0, nullptr, 0), 1);
  for (const sPLineVertex *o = out.line.GetFirstVertex(); o; o = o->Next)
    EXPECT_TRUE(std::isfinite(o->Point.x) && std::isfinite(o->Point.y));
  EXPECT_NEAR(std::hypot(out.At(1)->Point.x - 10.0, out.At(1)->Point.y), 1.0, 1e-9);
  EXPECT_EQ(VariableOffsetPolyline(&out.line, nullptr, v, d, 1, 0.0, nullptr, 0), 0);
}

// The offset of a gently curved kerb drawn as short chords (0.2 m along a 400 m arc: each turns by half a
// thousandth of a radian) has its corners on the radials through the kerb's vertices, at the offset over
// the cosine of the half turn inside the arc, in every unit and however far out: the rounding of the
// coordinates moves a corner no more than it moves the vertex. Met as the crossing of the offset chords,
// a corner slid along the kerb by a thousand times that rounding.
TEST(JunctionPolylineCut, VariableOffsetCornersOfAGentleCurveStayOnTheirRadials) {
  struct Drawing {
    const char *name;
    double metre, turn, x, y;  // units per metre, degrees, the arc's centre in metres
  } drawings[] = {{"metres at the origin", 1.0, 0.0, 0.0, 0.0},
                  {"millimetres turned and moved", 1e3, -101.7, -2.6e6, 4.4e5},
                  {"feet turned and moved", 1.0 / 0.3048, 12.9, 1.9e6, 2.2e6},
                  {"micrometres 10,000 km out", 1e6, 63.1, 7.0e6, -7.0e6}};
  const double R = 400.0, chord = 0.2, offset = 1.0, turn = chord / R;
  for (const Drawing &d : drawings) {
    SCOPED_TRACE(d.name);
    const double m = d.metre, c0 = d.turn * kPi / 180.0;
    const sPoint centre{d.x * m, d.y * m, 0.0};
    OwnedPLine kerb;
    for (int32_t k = 0; k <= 40; ++k) {
      const double a = c0 + k * turn;
      kerb.line.Add(centre.x + R * m * std::cos(a), centre.y + R * m * std::sin(a), 0.0, 0.0, 0, nullptr);
    }
    sPLineVertex *ends[2] = {kerb.At(0), kerb.At(40)};
    // The kerb runs anticlockwise: a positive offset lies right of it, towards the centre.
    const double offsets[2] = {offset * m, offset * m};
    OwnedPLine out;
    ASSERT_EQ(VariableOffsetPolyline(&out.line, &kerb.line, ends, offsets, 2, 0.0, nullptr, 0), 1);
    ASSERT_EQ(out.line.Vertexes(), 41);
    const double magnitude = std::fmax(std::fabs(centre.x), std::fabs(centre.y)) + R * m;
    const double tolerance = 1e-9 * offset * m + 1e-14 * magnitude;
    for (int32_t k = 1; k < 40; ++k) {
      const sPoint &b = kerb.At(k)->Point, &p = out.At(k)->Point;
      // The radial direction at the vertex, from the centre.
      const double a = c0 + k * turn, ux = std::cos(a), uy = std::sin(a);
      const double along = -(p.x - b.x) * uy + (p.y - b.y) * ux, in = -((p.x - b.x) * ux + (p.y - b.y) * uy);
      EXPECT_NEAR(along, 0.0, tolerance) << "corner " << k << " off its radial";
      EXPECT_NEAR(in, offset * m / std::cos(turn / 2.0), tolerance) << "corner " << k;
    }
  }
}
