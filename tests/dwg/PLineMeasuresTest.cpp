// Measures along a polyline: lengths, points at distances, sub-polylines of drawing polylines, nearest
// points, the mitre offset and arc densifying; property checks on random polylines with arcs.
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

const double kQuarterBulge = std::tan(GEN_PI / 8);  // a quarter circle

// ---- Lengths ----

TEST(PLineLengthTest, SegmentAndPolylineLengths) {
  struct Case {
    const char *name;
    std::vector<Row> rows;
    bool closed;
    double firstSegment, lastSegment, total;
  };
  const double threeQuarterBulge = -std::tan(3 * GEN_PI / 8);
  const Case cases[] = {
      {"one vertex", {{0, 0, 0, 0}}, false, 0, 0, 0},
      {"straight, z not measured", {{0, 0, 0, 0}, {3, 4, 99, 0}}, false, 5, 0, 5},
      {"two straight with the flag count the chord twice", {{0, 0, 0, 0}, {10, 0, 0, 0}}, true, 10, 10, 20},
      {"anticlockwise semicircle", {{10, 0, 0, 1}, {-10, 0, 0, 0}}, false, 10 * GEN_PI, 0, 10 * GEN_PI},
      {"clockwise semicircle", {{10, 0, 0, -1}, {-10, 0, 0, 0}}, false, 10 * GEN_PI, 0, 10 * GEN_PI},
      {"quarter", {{10, 0, 0, kQuarterBulge}, {0, 10, 0, 0}}, false, 5 * GEN_PI, 0, 5 * GEN_PI},
      {"clockwise three quarters", {{10, 0, 0, threeQuarterBulge}, {0, 10, 0, 0}}, false, 15 * GEN_PI, 0, 15 * GEN_PI},
      {"closing arc", {{10, 0, 0, 0}, {-10, 0, 0, 1}}, true, 20, 10 * GEN_PI, 20 + 10 * GEN_PI},
  };
  for (const Case &c : cases) {
    TestPLine pl;
    for (const Row &r : c.rows) pl.Add(r.x, r.y, r.z, r.bulge, 0, nullptr);
    pl.Closed = c.closed;
    EXPECT_NEAR(sPLineVertexLength(&pl, pl.GetFirstVertex()), c.firstSegment, 1e-9) << c.name;
    EXPECT_NEAR(sPLineVertexLength(&pl, pl.GetLastVertex()), c.lastSegment, 1e-9) << c.name;
    EXPECT_NEAR(sPLineLength(&pl, nullptr), c.total, 1e-9) << c.name;
  }
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}}, empty;
  EXPECT_EQ(sPLineLength(&pl, pl.At(1)), 10);
  EXPECT_EQ(sPLineLength(&empty, nullptr), 0);
  EXPECT_EQ(sPLineLength(nullptr, nullptr), 0);
  EXPECT_EQ(sPLineVertexLength(&pl, nullptr), 0);
  EXPECT_EQ(sPLineVertexLength(nullptr, pl.At(0)), 0);
}

// ---- Points on one segment ----

TEST(PLinePointTest, PointsOnSegmentsAndBeyondTheEnd) {
  // A straight run with z, then an anticlockwise semicircle about (20, 0) dipping to (20, -10).
  TestPLine pl{{0, 0, 5, 0}, {10, 0, 6, 1}, {30, 0, 7, 0}};
  sPoint p;
  double dir = 9;
  EXPECT_EQ(GetPointOnsPLineVertex(&pl, nullptr, 4, 0, &p, &dir), 1);
  EXPECT_TRUE(Near3D(p, 4, 0, 5));  // a straight segment keeps the vertex's z
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(GetPointOnsPLineVertex(&pl, pl.At(0), -2, 0, &p, &dir), 1);  // not clamped
  EXPECT_TRUE(Near3D(p, -2, 0, 5));
  EXPECT_EQ(GetPointOnsPLineVertex(&pl, pl.At(1), 5 * GEN_PI, 0, &p, &dir), 1);
  EXPECT_TRUE(Near3D(p, 20, -10, 0));  // on an arc z is 0
  EXPECT_NEAR(dir, 0, 1e-12);
  EXPECT_EQ(GetMidPointOnsPLineVertex(&pl, pl.At(1), &p, &dir), 1);
  EXPECT_TRUE(Near3D(p, 20, -10, 0));

  // Beyond the open end: only with extend, along the end tangent (straight up at (30, 0)).
  EXPECT_EQ(GetPointOnsPLineVertex(&pl, pl.At(2), 3, 0, &p, &dir), -1);
  EXPECT_TRUE(Near3D(p, 0, 0, 0));
  EXPECT_EQ(dir, 0);
  EXPECT_EQ(GetPointOnsPLineVertex(&pl, pl.At(2), 3, 1, &p, &dir), 1);
  EXPECT_TRUE(Near3D(p, 30, 3, 7));
  EXPECT_NEAR(dir, GEN_HALF_PI, 1e-12);
  TestPLine straight{{0, 0, 0, 0}, {0, 10, 1, 0}};
  EXPECT_EQ(GetPointOnsPLineVertex(&straight, straight.At(1), 2, 1, &p, &dir), 1);
  EXPECT_TRUE(Near3D(p, 0, 12, 1));

  TestPLine one{{1, 1, 1, 0}}, empty;
  p = Pt(7, 7, 7);
  EXPECT_EQ(GetMidPointOnsPLineVertex(&one, nullptr, &p, &dir), -1);
  EXPECT_TRUE(Near3D(p, 7, 7, 7));  // untouched
  EXPECT_EQ(GetPointOnsPLineVertex(&empty, nullptr, 1, 1, &p, &dir), -1);
  EXPECT_TRUE(Near3D(p, 0, 0, 0));
  EXPECT_EQ(GetPointOnsPLineVertex(nullptr, nullptr, 1, 1, nullptr, nullptr), -1);
}

// ---- Points along the polyline ----

TEST(PLinePointTest, PointsAlongForwardsBackwardsAndOffTheEnds) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  struct Case {
    int vertex;  // -1: default
    double offset, distance;
    int32_t extend;
    int32_t result;
    int vertexOut;  // -1: null
    double segmentDistance, x, y;
  };
  const Case cases[] = {
      {-1, 0, 15, 0, 1, 1, 5, 10, 5},
      {-1, 3, 6, 0, 1, 0, 9, 9, 0},
      {1, 5, -8, 0, 1, 0, 7, 7, 0},    // back over the preceding segment
      {1, 5, -3, 0, 1, 1, 2, 10, 2},   // back within the start segment
      {-1, 2, -5, 0, 1, -1, -3, -3, 0},  // off the start: on the first segment's extension
      {-1, 0, 25, 0, -1, -1, 5, 0, 0},   // off the open end without extend
      {-1, 0, 25, 1, 1, -1, 5, 10, 15},  // with it, along the end tangent
  };
  for (const Case &c : cases) {
    sPLineVertex *vOut = pl.At(2);
    double seg = 99, dir = 99;
    sPoint p{99, 99, 99};
    const int32_t r = GetPointAlongOnsPLine(&pl, c.vertex < 0 ? nullptr : pl.At(c.vertex), c.offset, c.extend, 0,
                                            c.distance, &vOut, &seg, &p, &dir);
    EXPECT_EQ(r, c.result) << c.distance;
    EXPECT_EQ(vOut, c.vertexOut < 0 ? nullptr : pl.At(c.vertexOut)) << c.distance;
    EXPECT_NEAR(seg, c.segmentDistance, 1e-12) << c.distance;
    if (r == 1) {
      EXPECT_TRUE(Near2D(p, c.x, c.y)) << c.distance;
    }
  }
  sPoint p;
  EXPECT_EQ(GetPointAlongOnsPLine(&pl, nullptr, 0, 0, 0, 1, nullptr, nullptr, nullptr, nullptr), -1);
  TestPLine one{{0, 0, 0, 0}};
  EXPECT_EQ(GetPointAlongOnsPLine(&one, nullptr, 0, 0, 0, 0, nullptr, nullptr, &p, nullptr), -1);

  // A closed polyline continues over its closing segment, and the extend flag does not matter there.
  pl.Closed = 1;
  const double h = 5 / std::sqrt(2.0);
  sPLineVertex *vOut = nullptr;
  EXPECT_EQ(GetPointAlongOnsPLine(&pl, nullptr, 0, 1, 0, 25, &vOut, nullptr, &p, nullptr), 1);
  EXPECT_EQ(vOut, pl.At(2));
  EXPECT_TRUE(Near2D(p, 10 - h, 10 - h));
}

TEST(PLinePointTest, RandomPolylinesWithArcs_PointsProjectBackAtTheirDistance) {
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<double> step(5, 15), wobble(-2, 2), bulge(-0.3, 0.3), unit(0, 1);
  for (int round = 0; round < 40; ++round) {
    TestPLine pl;
    double x = 0;
    const int n = 2 + int(rng() % 8);
    for (int i = 0; i < n; ++i) {
      pl.Add(x, wobble(rng), 0, unit(rng) < 0.4 ? 0.0 : bulge(rng), 0, nullptr);
      x += step(rng);
    }
    const double length = sPLineLength(&pl, nullptr);
    for (int k = 0; k < 10; ++k) {
      const double d = unit(rng) * length;
      sPoint p, q;
      ASSERT_EQ(GetPointAlongOnsPLine(&pl, nullptr, 0, 0, 0, d, nullptr, nullptr, &p, nullptr), 1);
      double distance = -1, along = -1;
      ASSERT_EQ(MinDistanceTosPLine(&pl, &p, &q, &distance, nullptr, &along, nullptr), 1);
      EXPECT_NEAR(distance, 0, 1e-7) << round << " " << d;
      EXPECT_NEAR(along, d, 1e-7) << round << " " << d;
      EXPECT_EQ(PointIsOnsPLine(&pl, &p, 1e-6, nullptr), 1);
    }
    ASSERT_EQ(ReversesPLine(&pl), 1);
    EXPECT_NEAR(sPLineLength(&pl, nullptr), length, 1e-9) << round;
  }
}

// ---- Sub-polylines of drawing polylines ----

class SubDwgPLineTest : public ::testing::Test {
 protected:
  // (0, 0) -> (10, 0), an anticlockwise semicircle about (20, 0) through (20, -10) to (30, 0), then (40, 0).
  void SetUp() override {
    src_.PLine.Add(0, 0, 0, 0, 0, nullptr);
    src_.PLine.Add(10, 0, 0, 1, 0, nullptr);
    src_.PLine.Add(30, 0, 0, 0, 0, nullptr);
    src_.PLine.Add(40, 0, 0, 0, 0, nullptr);
    dst_.PLine.Add(99, 99, 0, 0, 0, nullptr);
  }
  void TearDown() override {
    src_.PLine.Drop();
    dst_.PLine.Drop();
  }
  sPLineVertex *Src(int i) const {
    sPLineVertex *v = src_.PLine.GetFirstVertex();
    while (i-- > 0) v = v->Next;
    return v;
  }
  DwgEntityPLine src_{};
  DwgEntityPLine dst_{};
};

TEST_F(SubDwgPLineTest, PartsKeepTheirArcs) {
  struct Case {
    double toStart, length;
    int endVertex;
    double endDistance;
    std::initializer_list<Row> rows;
  };
  const double h = 10 / std::sqrt(2.0);
  const Case cases[] = {
      // From the straight start into the arc's middle.
      {5, 5 + 5 * GEN_PI, 1, 5 * GEN_PI, {{5, 0, 0, 0}, {10, 0, 0, kQuarterBulge}, {20, -10, 0, 0}}},
      // From the arc's middle onto the last segment.
      {10 + 5 * GEN_PI, 5 * GEN_PI + 5, 2, 5, {{20, -10, 0, kQuarterBulge}, {30, 0, 0, 0}, {35, 0, 0, 0}}},
      // Within the arc.
      {10 + 2.5 * GEN_PI, 5 * GEN_PI, 1, 7.5 * GEN_PI, {{20 - h, -h, 0, kQuarterBulge}, {20 + h, -h, 0, 0}}},
  };
  for (const Case &c : cases) {
    sPLineVertex *endVertex = nullptr;
    double endDistance = -1;
    EXPECT_EQ(GetSubDwgPLine(&src_, nullptr, 0, c.toStart, c.length, &endVertex, &endDistance, &dst_), 1);
    EXPECT_EQ(endVertex, Src(c.endVertex));
    EXPECT_NEAR(endDistance, c.endDistance, 1e-9);
    EXPECT_TRUE(SameRows(RowsOf(dst_.PLine), c.rows, 1e-9)) << c.toStart;
    EXPECT_NEAR(sPLineLength(&dst_.PLine, nullptr), c.length, 1e-9);
  }
}

TEST_F(SubDwgPLineTest, RefusalsAndFailedSearches) {
  EXPECT_EQ(GetSubDwgPLine(&src_, nullptr, 0, 0, 0, nullptr, nullptr, &dst_), -1);
  EXPECT_EQ(GetSubDwgPLine(nullptr, nullptr, 0, 0, 5, nullptr, nullptr, &dst_), -1);
  EXPECT_EQ(GetSubDwgPLine(&src_, nullptr, 0, 0, 5, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(dst_.PLine.Vertexes(), 1);
  DwgEntityPLine empty{};
  EXPECT_EQ(GetSubDwgPLine(&empty, nullptr, 0, 0, 5, nullptr, nullptr, &dst_), -1);

  // The end lies beyond the open end: that search's result, and the destination was emptied.
  sPLineVertex *endVertex = Src(0);
  double endDistance = -1;
  EXPECT_EQ(GetSubDwgPLine(&src_, nullptr, 0, 10, 100, &endVertex, &endDistance, &dst_), -1);
  EXPECT_EQ(endVertex, nullptr);
  EXPECT_GT(endDistance, 0);
  EXPECT_EQ(dst_.PLine.Vertexes(), 0);
}

// ---- Nearest points ----

TEST(PLineNearestTest, FeetVerticesAndTies) {
  sPoint q, nearest;
  double distance, along, dir;
  sPLineVertex *v;
  TestPLine l{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  q = Pt(10, 0);  // on an inner vertex: the foot on the segment ending there
  ASSERT_EQ(MinDistanceTosPLine(&l, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, l.At(0));
  EXPECT_EQ(distance, 0);
  EXPECT_EQ(along, 10);
  EXPECT_EQ(dir, 0);
  q = Pt(13, 4, 8);
  ASSERT_EQ(MinDistanceTosPLine(&l, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_TRUE(Near3D(nearest, 10, 4, 0));  // a foot has z 0
  EXPECT_EQ(v, l.At(1));
  EXPECT_NEAR(along, 14, 1e-12);
  EXPECT_NEAR(dir, GEN_HALF_PI, 1e-12);

  // A U open at the top: (5, 5) is equally near both top ends and no foot is nearer: the later wins.
  TestPLine u{{0, 0, 1, 0}, {0, -10, 0, 0}, {10, -10, 0, 0}, {10, 0, 2, 0}};
  q = Pt(5, 5);
  ASSERT_EQ(MinDistanceTosPLine(&u, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, u.At(3));
  EXPECT_TRUE(Near3D(nearest, 10, 0, 2));  // a vertex keeps its z
  EXPECT_NEAR(distance, std::sqrt(50.0), 1e-12);
  EXPECT_EQ(along, 30);
  EXPECT_NEAR(dir, GEN_HALF_PI, 1e-12);

  // An anticlockwise upper semicircle about the origin.
  TestPLine arc{{10, 0, 0, 1}, {-10, 0, 0, 0}};
  q = Pt(0, 20);
  ASSERT_EQ(MinDistanceTosPLine(&arc, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_TRUE(Near2D(nearest, 0, 10));
  EXPECT_NEAR(distance, 10, 1e-12);
  EXPECT_NEAR(along, 5 * GEN_PI, 1e-12);
  EXPECT_NEAR(dir, GEN_PI, 1e-12);
  q = Pt(0, -5);  // outside the sweep: the ends tie and the later one wins, with the arc's end tangent
  ASSERT_EQ(MinDistanceTosPLine(&arc, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, arc.At(1));
  EXPECT_NEAR(along, 10 * GEN_PI, 1e-12);
  EXPECT_NEAR(dir, 1.5 * GEN_PI, 1e-12);  // not reduced

  TestPLine one{{3, 4, 0, 0}}, empty;
  q = Pt(0, 0);
  ASSERT_EQ(MinDistanceTosPLine(&one, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, one.At(0));
  EXPECT_EQ(distance, 5);
  EXPECT_EQ(dir, 0);
  distance = -7;
  EXPECT_EQ(MinDistanceTosPLine(&empty, &q, &nearest, &distance, &v, &along, &dir), -1);
  EXPECT_EQ(distance, -7);
  EXPECT_EQ(MinDistanceTosPLine(&one, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(MinDistanceTosPLine(nullptr, &q, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  // A point that is not a number has no nearest point, on a segment or an arc.
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (double b : bad) {
    for (sPoint p : {Pt(b, 4), Pt(13, b)}) {
      distance = -7;
      EXPECT_EQ(MinDistanceTosPLine(&l, &p, &nearest, &distance, &v, &along, &dir), -1) << p.x << " " << p.y;
      EXPECT_EQ(MinDistanceTosPLine(&arc, &p, &nearest, &distance, &v, &along, &dir), -1);
      EXPECT_EQ(MinDistanceTosPLineBetweenVertex(l.At(0), nullptr, &p, &nearest, &distance, &v, &along, &dir), -1);
      EXPECT_EQ(distance, -7);
    }
  }
}

TEST(PLineNearestTest, BoundedSearch) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
  pl.Closed = 1;  // ignored
  sPoint q = Pt(25, 3), nearest;
  double distance, along, dir;
  sPLineVertex *v;
  ASSERT_EQ(MinDistanceTosPLineBetweenVertex(pl.At(1), pl.At(3), &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_TRUE(Near2D(nearest, 25, 0));
  EXPECT_EQ(v, pl.At(2));  // the nearer end of the segment, the start on a tie
  EXPECT_EQ(along, 15);
  EXPECT_EQ(distance, 3);
  ASSERT_EQ(MinDistanceTosPLineBetweenVertex(pl.At(1), pl.At(2), &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, pl.At(2));  // the end vertex's own segment is not examined
  EXPECT_EQ(along, 10);
  q = Pt(-5, 1);
  ASSERT_EQ(MinDistanceTosPLineBetweenVertex(pl.At(0), nullptr, &q, &nearest, &distance, &v, &along, &dir), 1);
  EXPECT_EQ(v, pl.At(0));  // no closing segment back from (30, 0)
  EXPECT_EQ(along, 0);

  // A quarter arc about the origin from (10, 0) to (0, 10), then straight on.
  TestPLine arc{{10, 0, 0, kQuarterBulge}, {0, 10, 0, 0}, {-10, 10, 0, 0}};
  q = Pt(20, 20);
  ASSERT_EQ(MinDistanceTosPLineBetweenVertex(arc.At(0), nullptr, &q, &nearest, &distance, &v, &along, &dir), 1);
  const double h = 10 / std::sqrt(2.0);
  EXPECT_TRUE(Near2D(nearest, h, h));
  EXPECT_NEAR(along, 2.5 * GEN_PI, 1e-12);
  EXPECT_NEAR(dir, 0.75 * GEN_PI, 1e-12);
  EXPECT_EQ(MinDistanceTosPLineBetweenVertex(nullptr, nullptr, &q, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(MinDistanceTosPLineBetweenVertex(arc.At(0), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
}

TEST(PLineNearestTest, NearerVertexAndPointOnPolyline) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}};
  sPLineVertex *a = pl.At(0), *b = pl.At(1);
  const sPoint q = Pt(5, 1), nearB = Pt(6, 0);
  EXPECT_EQ(NearersPLineVertex(&q, a, b), a);  // equally near
  EXPECT_EQ(NearersPLineVertex(&nearB, a, b), b);
  EXPECT_EQ(NearersPLineVertex(&q, nullptr, b), b);
  EXPECT_EQ(NearersPLineVertex(&q, a, nullptr), a);
  EXPECT_EQ(NearersPLineVertex(nullptr, a, b), nullptr);
  double along = 0;
  EXPECT_EQ(PointIsOnsPLine(&pl, &q, 1.0, &along), 1);
  EXPECT_EQ(along, 5);
  EXPECT_EQ(PointIsOnsPLine(&pl, &q, 0.5, nullptr), -1);
  TestPLine empty;
  EXPECT_EQ(PointIsOnsPLine(&empty, &q, 100, nullptr), -1);
}

// ---- Mitre offset ----

TEST(PLineOffsetTest, BisectorAngles) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  double half = 9;
  EXPECT_NEAR(sPLineVertexBisectorAngle(pl.At(0), pl.At(1), pl.At(2), &half), 0.75 * GEN_PI, 1e-12);
  EXPECT_NEAR(half, -GEN_PI / 4, 1e-12);
  EXPECT_NEAR(sPLineVertexBisectorAngle(nullptr, pl.At(0), pl.At(1), &half), GEN_HALF_PI, 1e-12);
  EXPECT_EQ(half, 0);
  EXPECT_NEAR(sPLineVertexBisectorAngle(pl.At(1), pl.At(2), nullptr, nullptr), GEN_PI, 1e-12);
  EXPECT_NEAR(sPLineVertexBisectorAngle(nullptr, pl.At(2), nullptr, nullptr), GEN_HALF_PI, 1e-12);
  EXPECT_EQ(sPLineVertexBisectorAngle(pl.At(0), nullptr, pl.At(2), nullptr), 0);
}

TEST(PLineOffsetTest, MovesLeftAlongTheMitre) {
  TestPLine src{{0, 0, 3, 0}, {10, 0, 0, 0.2}, {10, 10, 0, 0}};
  src.At(1)->Tag1 = 4;
  TestPLine dst{{50, 50, 0, 0}};
  EXPECT_EQ(OffsetsPLine(&dst, &src, 1.0), 1);
  EXPECT_TRUE(SameRows(dst.Rows(), {{0, 1, 3, 0}, {9, 1, 0, 0.2}, {10 - 1, 10, 0, 0}}, 1e-12));
  EXPECT_EQ(dst.At(1)->Tag1, 0);

  TestPLine square{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, inward;
  square.Closed = 1;
  EXPECT_EQ(OffsetsPLine(&inward, &square, 1.0), 1);
  EXPECT_EQ(inward.Closed, 1);
  EXPECT_TRUE(SameRows(inward.Rows(), {{1, 1, 0, 0}, {9, 1, 0, 0}, {9, 9, 0, 0}, {1, 9, 0, 0}}, 1e-12));

  EXPECT_EQ(OffsetsPLine(&inward, &square, 0.0), 1);  // a plain copy
  EXPECT_TRUE(SameRows(inward.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}));
  EXPECT_EQ(OffsetsPLine(nullptr, &square, 1.0), 1);
  EXPECT_EQ(OffsetsPLine(&inward, nullptr, 1.0), 1);
  EXPECT_EQ(inward.Vertexes(), 4);
}

TEST(PLineOffsetTest, InPlaceAndTurningBack) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 0, 0, 0}};
  sPLineVertex *oldFirst = pl.At(0);
  EXPECT_EQ(OffsetsPLine(&pl, &pl, 1.0), 1);
  // The turn-back vertex moves by the plain offset along its mitre normal, not off to infinity.
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 1, 0, 0}, {9, 0, 0, 0}, {0, -1, 0, 0}}, 1e-9));
  EXPECT_EQ(pl.FreeList, oldFirst);  // the old vertices wait on the free list
  EXPECT_EQ(pl.Vertexes(), 3);
  EXPECT_EQ(BlockCount(pl), 1);
}

// ---- Arc densifying ----

TEST(PLineRemoveBulgesTest, SemicircleOfRadiusTenAtOneGivesThirtyTwoChords) {
  TestPLine src{{10, 0, 2, 1}, {-10, 0, 0, 0}}, dst{{5, 5, 0, 0}};
  src.At(0)->Tag1 = 6;
  EXPECT_EQ(sPLineRemoveBulges(&src, &dst, 1.0), 1);
  ASSERT_EQ(dst.Vertexes(), 33);
  int k = 0;
  for (const sPLineVertex *v = dst.GetFirstVertex(); v->Next; v = v->Next, ++k) {
    const double a = k * GEN_PI / 32;
    EXPECT_TRUE(Near3D(v->Point, 10 * std::cos(a), 10 * std::sin(a), 2, 1e-9)) << k;
    EXPECT_EQ(v->Bulge, 0);
    EXPECT_EQ(v->Tag1, 0);
  }
  EXPECT_TRUE(Near3D(dst.GetLastVertex()->Point, -10, 0, 0));
  EXPECT_FALSE(dst.HasBulges());
}

TEST(PLineRemoveBulgesTest, InPlaceClockwiseAndTheClosingArcStays) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, -kQuarterBulge}, {0, 10, 0, 0.5}};
  pl.At(0)->Tag2 = 3;
  pl.Closed = 1;
  EXPECT_EQ(sPLineRemoveBulges(&pl, &pl, 2.0), 1);
  EXPECT_EQ(pl.At(0)->Tag2, 3);  // a straight vertex keeps its tags
  const int arcVertices = int(std::ceil(GEN_HALF_PI * 10 / 2.0));
  ASSERT_EQ(pl.Vertexes(), 1 + arcVertices + 1);
  EXPECT_EQ(pl.GetLastVertex()->Bulge, 0.5);  // the closing segment stays an arc
  EXPECT_EQ(pl.Closed, 1);
  // The clockwise quarter runs about (10, 10), right of its travel, turning through (10 - h, 10 - h).
  EXPECT_TRUE(Near2D(pl.At(1)->Point, 10, 0));
  for (int k = 1; k <= arcVertices; ++k) {
    const double a = -GEN_HALF_PI - (k - 1) * GEN_HALF_PI / arcVertices;
    EXPECT_TRUE(Near2D(pl.At(k)->Point, 10 + 10 * std::cos(a), 10 + 10 * std::sin(a))) << k;
  }
  TestPLine empty;
  EXPECT_EQ(sPLineRemoveBulges(&empty, &pl, 1.0), 1);
  EXPECT_EQ(sPLineRemoveBulges(&pl, &empty, 0.0), 1);
  EXPECT_EQ(empty.Vertexes(), 0);
}

}  // namespace
