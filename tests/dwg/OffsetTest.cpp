// Constant offsets of polylines: the walk over the corners, its corner and bulge constructions, source
// preparation, the section offset and the radial move of vertices on a circle. Every case names the
// side: a positive distance offsets to the RIGHT of the direction of travel.
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_ARCS.h"
#include "tests/dwg/OffsetReference.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <random>

namespace {

const double kQuarter = std::tan(GEN_PI / 8);  // bulge of a quarter circle

struct OffsetCase {
  const char *name;
  std::initializer_list<Row> source;
  double distance;
  bool simplify;
  std::initializer_list<Row> expected;
};

TEST(OffsetTest, WalkTable) {
  const OffsetCase cases[] = {
      // Straight two-vertex source travelling +x: right is -y.
      {"straight, right", {{0, 0, 0, 0}, {10, 0, 0, 0}}, 1, false, {{0, -1, 0, 0}, {10, -1, 0, 0}}},
      {"straight, left", {{0, 0, 0, 0}, {10, 0, 0, 0}}, -1, false, {{0, 1, 0, 0}, {10, 1, 0, 0}}},
      // Left turn: the right side is the outside, so +1 gives the mitre point, -1 the trimmed one.
      {"corner, right (outside)",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}},
       1,
       false,
       {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10, 0, 0}}},
      {"corner, left (inside)",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}},
       -1,
       false,
       {{0, 1, 0, 0}, {9, 1, 0, 0}, {9, 10, 0, 0}}},
      // Heights of the source never reach the offset.
      {"corner with heights, right",
       {{0, 0, 5, 0}, {10, 0, 6, 0}, {10, 10, 7, 0}},
       1,
       false,
       {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10, 0, 0}}},
      // Two quarter arcs of one circle (anticlockwise, centre at the origin), right = outward: the
      // corner is on the offset circle towards the shared vertex.
      {"arcs of one circle, right (outward)",
       {{5, 0, 0, kQuarter}, {0, 5, 0, kQuarter}, {-5, 0, 0, 0}},
       1,
       false,
       {{6, 0, 0, kQuarter}, {0, 6, 0, kQuarter}, {-6, 0, 0, 0}}},
      {"arcs of one circle, left (inward)",
       {{5, 0, 0, kQuarter}, {0, 5, 0, kQuarter}, {-5, 0, 0, 0}},
       -1,
       false,
       {{4, 0, 0, kQuarter}, {0, 4, 0, kQuarter}, {-4, 0, 0, 0}}},
      // A vertex within 0.0001 of the one before it makes no offset vertex.
      {"near-coincident vertex, right",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0.00005, 0, 0}, {10, 10, 0, 0}},
       1,
       false,
       {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10, 0, 0}}},
      // A last vertex within 0.0001 of its predecessor: the end normal comes from the last segment with
      // a length, so the end is offset too (a zero normal would leave it on the source).
      {"near-coincident last vertex, right",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {10, 10.00005, 0, 0}},
       1,
       false,
       {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10.00005, 0, 0}}},
      // A redundant collinear middle vertex: kept without simplify, gone with it, the same line.
      {"collinear middle, right",
       {{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}},
       1,
       false,
       {{0, -1, 0, 0}, {5, -1, 0, 0}, {10, -1, 0, 0}}},
      {"collinear middle simplified, right",
       {{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}},
       1,
       true,
       {{0, -1, 0, 0}, {10, -1, 0, 0}}},
  };
  for (const OffsetCase &c : cases) {
    SCOPED_TRACE(c.name);
    TestPLine source(c.source);
    TestPLine out;
    EXPECT_TRUE(CreateOffsetsPline(&out, &source, c.distance, true, c.simplify, false));
    EXPECT_TRUE(SameRows(out.Rows(), c.expected, 1e-9));
    EXPECT_EQ(out.Closed, 0);
    for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) {
      EXPECT_EQ(v->Tag1, 0);
      EXPECT_EQ(v->Tag2, 0);
      EXPECT_EQ(v->Station, 0.0);
      EXPECT_EQ(v->UserPointer, nullptr);
    }
  }
}

TEST(OffsetTest, MitreCornerLiesDRootTwoFromTheVertex) {
  TestPLine source{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  for (double d : {1.0, 2.5}) {
    sPoint p, c1, c2, second;
    double r1, r2;
    bool join = true;
    ASSERT_TRUE(OffsetsPLineCorner(source.At(0), source.At(1), d, &p, &r1, &r2, &c1, &c2, &join, &second));
    EXPECT_NEAR(Distance2D(&p, &source.At(1)->Point), d * std::sqrt(2.0), 1e-12);
    EXPECT_FALSE(join);
    EXPECT_EQ(r1, 0.0);
    EXPECT_EQ(r2, 0.0);
  }
  // No vertex after B: no corner (how the walk ends), with every output zeroed.
  sPoint p{9, 9, 9};
  double r1 = 3, r2 = 3;
  sPoint c1, c2, second;
  bool join = true;
  EXPECT_FALSE(OffsetsPLineCorner(source.At(1), source.At(2), 1, &p, &r1, &r2, &c1, &c2, &join, &second));
  EXPECT_TRUE(Near3D(p, 0, 0, 0));
  EXPECT_FALSE(join);
  // A straight reversal has parallel offsets on opposite sides: no corner.
  TestPLine reversal{{0, 0, 0, 0}, {10, 0, 0, 0}, {5, 0, 0, 0}};
  EXPECT_FALSE(OffsetsPLineCorner(reversal.At(0), reversal.At(1), 1, &p, &r1, &r2, &c1, &c2, &join, &second));
}

// Line (0,0)->(10,0), then an anticlockwise half circle of radius 1.5 from (10,0) down round (11.5,0)
// to (13,0), then straight up. Offset left by 1 (outside the right turn at (10,0)), the offset line
// y = 1 misses the offset circle of radius 0.5: an arc join of radius 1 about (10,0) leads from (10,1)
// to (11,0).
TEST(OffsetTest, LineThenArcGetsAnArcJoin) {
  TestPLine source{{0, 0, 0, 0}, {10, 0, 0, 1}, {13, 0, 0, 0}, {13, 10, 0, 0}};
  sPoint p, c1, c2, second;
  double r1, r2;
  bool join = false;
  ASSERT_TRUE(OffsetsPLineCorner(source.At(0), source.At(1), -1, &p, &r1, &r2, &c1, &c2, &join, &second));
  EXPECT_TRUE(join);
  EXPECT_TRUE(Near2D(p, 10, 1));
  EXPECT_TRUE(Near2D(second, 11, 0));
  EXPECT_NEAR(r2, 0.5, 1e-12);

  TestPLine out;
  EXPECT_TRUE(CreateOffsetsPline(&out, &source, -1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(),
                       {{0, 1, 0, 0}, {10, 1, 0, -kQuarter}, {11, 0, 0, 1}, {12, 0, 0, 0}, {12, 10, 0, 0}}, 1e-9));
  // The join's points lie |d| from the source vertex.
  EXPECT_NEAR(Distance2D(&out.At(1)->Point, &source.At(1)->Point), 1, 1e-12);
  EXPECT_NEAR(Distance2D(&out.At(2)->Point, &source.At(1)->Point), 1, 1e-12);
  // Offset right by 0.5 the line meets the offset circle (radius 2): no join.
  TestPLine inside;
  EXPECT_TRUE(CreateOffsetsPline(&inside, &source, 0.5, true, false, false));
  EXPECT_EQ(inside.Vertexes(), 4);
}

// The same source travelled backwards: arc then line. Right of travel is now the side the join is on.
TEST(OffsetTest, ArcThenLineGetsAnArcJoin) {
  TestPLine source{{13, 10, 0, 0}, {13, 0, 0, -1}, {10, 0, 0, 0}, {0, 0, 0, 0}};
  TestPLine out;
  EXPECT_TRUE(CreateOffsetsPline(&out, &source, 1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(),
                       {{12, 10, 0, 0}, {12, 0, 0, -1}, {11, 0, 0, kQuarter}, {10, 1, 0, 0}, {0, 1, 0, 0}}, 1e-9));
}

TEST(OffsetTest, FailuresLeaveThePartialOffset) {
  // Anticlockwise arc of radius 5 offset 6 to the left, towards its centre: no offset circle.
  TestPLine arcThenLine{{5, 0, 0, 1}, {-5, 0, 0, 0}, {-5, -10, 0, 0}};
  TestPLine out;
  EXPECT_FALSE(CreateOffsetsPline(&out, &arcThenLine, -6, true, false, false));
  EXPECT_EQ(out.Vertexes(), 2);  // the start and the end, nothing between
  // The same arc alone: its offset is no straight stand-in either.
  TestPLine arc{{5, 0, 0, 1}, {-5, 0, 0, 0}};
  EXPECT_FALSE(CreateOffsetsPline(&out, &arc, -6, true, false, false));
  // To the right (outward) it is fine: a half circle of radius 11.
  EXPECT_TRUE(CreateOffsetsPline(&out, &arc, 6, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{11, 0, 0, 1}, {-11, 0, 0, 0}}, 1e-9));
  // A straight reversal (spike) stops the walk; spike removal of the source first makes it an offset.
  TestPLine spike{{0, 0, 0, 0}, {10, 0, 0, 0}, {15, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  EXPECT_FALSE(CreateOffsetsPline(&out, &spike, 1, true, false, false));
  EXPECT_TRUE(CreateOffsetsPline(&out, &spike, 1, true, false, true));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10, 0, 0}}, 1e-9));
  // Nothing to offset.
  TestPLine single{{1, 1, 0, 0}};
  TestPLine empty;
  EXPECT_FALSE(CreateOffsetsPline(&out, &single, 1, true, false, false));
  EXPECT_EQ(out.Vertexes(), 0);
  EXPECT_FALSE(CreateOffsetsPline(&out, &empty, 1, true, false, false));
  EXPECT_FALSE(CreateOffsetsPline(nullptr, &single, 1, true, false, false));
  // Null source or the output as its own source: the output is untouched.
  TestPLine kept{{0, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_FALSE(CreateOffsetsPline(&kept, nullptr, 1, true, false, false));
  EXPECT_FALSE(CreateOffsetsPline(&kept, &kept, 1, true, false, false));
  EXPECT_TRUE(SameRows(kept.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}}));
}

// Two kerbs joined where one overruns the other by a centimetre: the line steps back along itself and on
// again, each turn 1.4e-5 radians short of a half turn. In a metre drawing the walk stopped there; in
// millimetres and feet it put a vertex about 100 km off and answered true. It stops in every unit, at
// every heading and far out; spike removal first gives the offset, the same in every unit.
TEST(OffsetTest, NearReversalsStopTheWalkInEveryDrawingUnit) {
  const double turn = 1.4e-5;
  const double steps[][2] = {{0.3, 0.0}, {0.0107, GEN_PI - turn}, {0.3, -(GEN_PI - turn)}, {0.3, 0.0}};
  for (const double heading : {0.0, 2.1, -GEN_PI}) {
    for (const double far : {0.0, 8e5}) {
      std::vector<std::vector<sPoint>> spikeless;
      for (const double scale : {1.0, 1e3, 1.0 / 0.3048}) {
        SCOPED_TRACE(testing::Message() << "heading " << heading << " far " << far << " scale " << scale);
        sPLine src;
        double x = far * scale, y = -far * scale, direction = heading;
        src.Add(x, y, 0, 0, 0, nullptr);
        for (const auto &step : steps) {
          direction += step[1];
          x += step[0] * scale * std::cos(direction);
          y += step[0] * scale * std::sin(direction);
          src.Add(x, y, 0, 0, 0, nullptr);
        }
        const double distance = 1.5 * scale;
        sPLine out;
        EXPECT_FALSE(CreateOffsetsPline(&out, &src, distance, true, false, false));
        ASSERT_TRUE(CreateOffsetsPline(&out, &src, distance, true, false, true));
        std::vector<sPoint> points;
        for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) {
          // Every vertex at the distance from the source's nearest vertex, none kilometres off.
          double nearest = DBL_MAX;
          for (const sPLineVertex *s = src.GetFirstVertex(); s; s = s->Next) nearest = std::min(nearest, Distance2D(&v->Point, &s->Point));
          EXPECT_LT(nearest, 1.1 * distance);
          points.push_back(sPoint{(v->Point.x - far * scale) / scale, (v->Point.y + far * scale) / scale, 0.0});
        }
        spikeless.push_back(points);
        DropsPLineVertexList(&src);
        DropsPLineVertexList(&out);
      }
      for (const std::vector<sPoint> &points : spikeless) {
        ASSERT_EQ(points.size(), spikeless[0].size());
        for (size_t k = 0; k < points.size(); ++k) EXPECT_LT(Distance2D(&points[k], &spikeless[0][k]), 1e-6);
      }
    }
  }
}

// A non-empty output is emptied (its pool released, which the leak check would catch) before the walk.
TEST(OffsetTest, NonEmptyOutputIsReleased) {
  TestPLine source{{0, 0, 0, 0}, {10, 0, 0, 0}};
  TestPLine out;
  for (int i = 0; i < 400; ++i) out.Add(i, i, 0, 0, 0, nullptr);  // three pool blocks
  out.Closed = 1;
  EXPECT_TRUE(CreateOffsetsPline(&out, &source, 1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, -1, 0, 0}, {10, -1, 0, 0}}));
  EXPECT_EQ(BlockCount(out), 1);
  EXPECT_EQ(out.Closed, 0);
}

TEST(OffsetTest, BulgeConstructions) {
  // OffsetArcBulge: the minor arc unless its centre is not the one given, then the major one; the
  // sign follows the source arc.
  TestPLine ccw{{0, 0, 0, 0.5}, {10, 0, 0, 0}};
  TestPLine cw{{0, 0, 0, -0.5}, {10, 0, 0, 0}};
  const sPoint s = Pt(4, 3), e = Pt(4, -3), below = Pt(0, 0);
  double b = 0;
  // From (4,3) to (4,-3) about the origin: anticlockwise that is the long way round.
  ASSERT_TRUE(OffsetArcBulge(ccw.At(0), &below, &s, &e, 5, &b));
  EXPECT_NEAR(b, 3.0, 1e-12);
  ASSERT_TRUE(OffsetArcBulge(cw.At(0), &below, &s, &e, 5, &b));
  EXPECT_NEAR(b, -1.0 / 3.0, 1e-12);
  EXPECT_FALSE(OffsetArcBulge(ccw.At(0), &below, &s, &e, 0, &b));
  EXPECT_FALSE(OffsetArcBulge(ccw.At(0), &below, &s, &e, 2, &b));  // chord 6 > 2 radius
  EXPECT_FALSE(OffsetArcBulge(nullptr, &below, &s, &e, 5, &b));

  // ArcJoinBulge about (0,0): from (1,0) to (0,1) anticlockwise is a quarter; the other way a
  // clockwise quarter; with the end behind the corner along the tangent the major arc.
  const sPoint k = Pt(0, 0), a = Pt(1, 0), c = Pt(0, 1);
  const sPoint up = Pt(0, 1), down = Pt(0, -1), east = Pt(1, 0);
  ASSERT_TRUE(ArcJoinBulge(&a, &c, &k, &up, &b));
  EXPECT_NEAR(b, kQuarter, 1e-12);
  ASSERT_TRUE(ArcJoinBulge(&c, &a, &k, &east, &b));
  EXPECT_NEAR(b, -kQuarter, 1e-12);
  ASSERT_TRUE(ArcJoinBulge(&a, &c, &k, &down, &b));
  EXPECT_NEAR(b, -1.0 / kQuarter, 1e-9);
  // A corner with a height: the radius and the sagitta stay plan values.
  const sPoint high = Pt(0, 0, 50);
  ASSERT_TRUE(ArcJoinBulge(&a, &c, &high, &up, &b));
  EXPECT_NEAR(b, kQuarter, 1e-12);
  EXPECT_FALSE(ArcJoinBulge(&k, &c, &k, &up, &b));   // zero radius
  EXPECT_FALSE(ArcJoinBulge(&a, &a, &k, &up, &b));   // zero chord

  // Offset circle radii: anticlockwise grows to the right, clockwise shrinks.
  sPoint centre;
  double r = 0;
  ASSERT_TRUE(OffsetsPLineArcCircle(ccw.At(0), ccw.At(1), 1, &centre, &r));
  double R;
  ASSERT_TRUE(RadiusFromPolylineSegmentEndPointsAndBulge(&ccw.At(0)->Point, &ccw.At(1)->Point, 0.5, &R));
  EXPECT_NEAR(r, R + 1, 1e-12);
  ASSERT_TRUE(OffsetsPLineArcCircle(cw.At(0), cw.At(1), 1, &centre, &r));
  EXPECT_NEAR(r, R - 1, 1e-12);
  EXPECT_FALSE(OffsetsPLineArcCircle(cw.At(0), cw.At(1), R + 1, &centre, &r));
  TestPLine line{{0, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_FALSE(OffsetsPLineArcCircle(line.At(0), line.At(1), 1, &centre, &r));
  sPoint s1, e1;
  EXPECT_FALSE(OffsetsPLineLineSegment(ccw.At(0), ccw.At(1), 1, &s1, &e1));
  ASSERT_TRUE(OffsetsPLineLineSegment(line.At(0), line.At(1), 1, &s1, &e1));
  EXPECT_TRUE(Near3D(s1, 0, -1, 0));
  EXPECT_TRUE(Near3D(e1, 10, -1, 0));
}

TEST(OffsetTest, DistinctVertices) {
  // At the distinct length of a walk offset by 1 (0.0001).
  const double tol = 0.0001;
  TestPLine pl{{0, 0, 0, 0}, {0.00005, 0, 0, 0}, {1, 0, 0, 0}, {1, 0.00011, 0, 0}, {1, 0.00019, 0, 0}};
  EXPECT_EQ(NextDistinctsPLineVertex(pl.At(0), tol), pl.At(2));
  EXPECT_EQ(NextDistinctsPLineVertex(pl.At(2), tol), pl.At(3));
  EXPECT_EQ(NextDistinctsPLineVertex(pl.At(3), tol), nullptr);
  EXPECT_EQ(NextDistinctsPLineVertex(nullptr, tol), nullptr);
  EXPECT_EQ(PreviousDistinctsPLineVertex(pl.At(2), tol), pl.At(1));
  EXPECT_EQ(PreviousDistinctsPLineVertex(pl.At(1), tol), nullptr);
  EXPECT_EQ(CountDistinctsPLineVertices(pl.At(0), pl.At(4), tol), 3);
  EXPECT_EQ(CountDistinctsPLineVertices(pl.At(0), pl.At(2), tol), 2);
  EXPECT_EQ(CountDistinctsPLineVertices(nullptr, pl.At(2), tol), 0);
  // At no tolerance only points the coordinates' rounding cannot tell apart are one.
  EXPECT_EQ(NextDistinctsPLineVertex(pl.At(0)), pl.At(1));
  EXPECT_EQ(CountDistinctsPLineVertices(pl.At(0), pl.At(4)), 5);
  TestPLine far{{1e7, 0, 0, 0}, {1e7 + 2e-9, 0, 0, 0}, {1e7 + 1e-6, 0, 0, 0}};
  EXPECT_EQ(NextDistinctsPLineVertex(far.At(0)), far.At(2));
  EXPECT_EQ(PreviousDistinctsPLineVertex(far.At(1)), nullptr);
  // No wrap round a closed polyline.
  TestPLine square({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}}, true);
  EXPECT_EQ(NextDistinctsPLineVertex(square.At(2), tol), nullptr);
}

TEST(OffsetTest, SectionOffset) {
  // The middle section offset right (-y) and joined to the unchanged ends by straight segments.
  TestPLine pl{{0, 0, 1, 0}, {10, 0, 2, 0}, {20, 0, 3, 0}, {30, 0, 4, 0}, {40, 0, 5, 0}};
  TestPLine copy{{0, 0, 1, 0}, {10, 0, 2, 0}, {20, 0, 3, 0}, {30, 0, 4, 0}, {40, 0, 5, 0}};
  ASSERT_TRUE(OffsetsPLineSection(&pl, 1, pl.At(1), pl.At(3), true));
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 1, 0}, {10, -1, 2, 0}, {20, -1, 3, 0}, {30, -1, 4, 0}, {40, 0, 5, 0}}));
  // Without keep z the offset vertices have z 0; only `to` given: from the first vertex.
  TestPLine head{{0, 0, 1, 0}, {10, 0, 2, 0}, {20, 0, 3, 0}, {30, 0, 4, 0}};
  ASSERT_TRUE(OffsetsPLineSection(&head, -1, nullptr, head.At(1), false));
  EXPECT_TRUE(SameRows(head.Rows(), {{0, 1, 0, 0}, {10, 1, 0, 0}, {20, 0, 3, 0}, {30, 0, 4, 0}}));
  // Only `from` given: to the last vertex; the neighbour before keeps no bulge towards the offset.
  TestPLine tail{{0, 0, 0, 0.4}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  ASSERT_TRUE(OffsetsPLineSection(&tail, 1, tail.At(1), nullptr, false));
  EXPECT_TRUE(SameRows(tail.Rows(), {{0, 0, 0, 0}, {10, -1, 0, 0}, {20, -1, 0, 0}}));
  // Both null: the whole polyline, a closed one closed again.
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  ASSERT_TRUE(OffsetsPLineSection(&square, 1, nullptr, nullptr, false));
  EXPECT_TRUE(SameRows(square.Rows(), {{-1, -1, 0, 0}, {11, -1, 0, 0}, {11, 11, 0, 0}, {-1, 11, 0, 0}}));
  EXPECT_NE(square.Closed, 0);
  // A part of a closed polyline is offset as an open part (its offset is not closed over the rest).
  TestPLine ring({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 5, 0, 0}}, true);
  ASSERT_TRUE(OffsetsPLineSection(&ring, 1, ring.At(1), ring.At(3), false));
  EXPECT_TRUE(SameRows(ring.Rows(), {{0, 0, 0, 0}, {11, 0, 0, 0}, {11, 11, 0, 0}, {0, 11, 0, 0}, {0, 5, 0, 0}}));
  // Refused without change: `to` before `from`, a vertex of another polyline, a failed offset.
  EXPECT_FALSE(OffsetsPLineSection(&copy, 1, copy.At(3), copy.At(1), false));
  EXPECT_FALSE(OffsetsPLineSection(&copy, 1, pl.At(1), nullptr, false));
  EXPECT_FALSE(OffsetsPLineSection(&copy, 1, copy.At(2), copy.At(2), false));
  EXPECT_FALSE(OffsetsPLineSection(nullptr, 1, nullptr, nullptr, false));
  EXPECT_EQ(copy.Vertexes(), 5);
  EXPECT_TRUE(Near3D(copy.At(1)->Point, 10, 0, 2));
}

TEST(OffsetTest, VerticesOnCircleMoveRadially) {
  const sPoint c = Pt(0, 0);
  auto make = [](TestPLine &pl) {
    for (const Row &r : {Row{10, 0, 1, 0}, Row{5, 0, 2, 0}, Row{0, 5, 3, 0}, Row{-10, 0, 4, 0}, Row{0, -5, 5, 0}})
      pl.Add(r.x, r.y, r.z, r.bulge, 0, nullptr);
  };
  // Outward for a positive offset; the walk stops at the first vertex off the circle after the run.
  TestPLine pl;
  make(pl);
  sPLineVertex *first = nullptr, *last = nullptr;
  EXPECT_TRUE(OffsetsPLineVerticesOnCircle(&pl, 1, &c, 5, 0.01, &first, &last));
  EXPECT_EQ(first, pl.At(1));
  EXPECT_EQ(last, pl.At(2));
  EXPECT_TRUE(SameRows(pl.Rows(), {{10, 0, 1, 0}, {6, 0, 2, 0}, {0, 6, 3, 0}, {-10, 0, 4, 0}, {0, -5, 5, 0}}));
  // Inward for a negative one, from a given start to a given end.
  TestPLine inward;
  make(inward);
  first = inward.At(3);
  last = inward.At(4);
  EXPECT_TRUE(OffsetsPLineVerticesOnCircle(&inward, -2, &c, 5, 0.01, &first, &last));
  EXPECT_EQ(first, inward.At(4));
  EXPECT_TRUE(Near3D(inward.At(4)->Point, 0, -3, 5));
  EXPECT_TRUE(Near3D(inward.At(1)->Point, 5, 0, 2));
  // |offset| within the tolerance, or no radius: nothing moves.
  TestPLine still;
  make(still);
  first = last = nullptr;
  EXPECT_FALSE(OffsetsPLineVerticesOnCircle(&still, 0.01, &c, 5, 0.01, &first, &last));
  EXPECT_FALSE(OffsetsPLineVerticesOnCircle(&still, -0.005, &c, 5, 0.01, &first, &last));
  EXPECT_FALSE(OffsetsPLineVerticesOnCircle(&still, 1, &c, 0, 0.01, &first, &last));
  EXPECT_TRUE(Near3D(still.At(1)->Point, 5, 0, 2));
  // On the circle means | |v - c|^2 - r^2 | < tolerance^2: 0.01 off a radius of 5 is too far.
  TestPLine off{{5.01, 0, 0, 0}};
  first = last = nullptr;
  EXPECT_FALSE(OffsetsPLineVerticesOnCircle(&off, 1, &c, 5, 0.01, &first, &last));
  EXPECT_EQ(first, off.At(0));  // the start written back
  EXPECT_EQ(last, nullptr);
}

// A straight run through many vertices, far from the origin, offsets to one straight line: the corners
// between its almost-collinear pieces (collinear but for the rounding of their coordinates) must not
// slide along the line and fold the offset back over itself. Every heading, both sides.
TEST(OffsetTest, StraightRunsThroughManyVerticesFarOutOffsetStraight) {
  const double spacing = 91440.0, distance = 457200.0;
  const double steps[] = {0.0, 2.0 / 3.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0, 11.0, 12.0, 13.0, 14.0};
  for (int degrees = 0; degrees < 360; degrees += 5) {
    const double a = (degrees + 0.3) * GEN_PI / 180.0;
    const double ux = std::cos(a), uy = std::sin(a);
    const double ox = 3.0e8 + 1234.5, oy = 2.9e8 - 678.9;
    for (double sign : {1.0, -1.0}) {
      SCOPED_TRACE(testing::Message() << "heading " << degrees + 0.3 << " distance " << sign * distance);
      sPLine src;
      for (int i = 0; i < 120; ++i) {
        const double t = (i / 16) * 15.0 + steps[i % 16];
        src.Add(ox + t * spacing * ux, oy + t * spacing * uy, 0, 0, 0, nullptr);
      }
      sPLine off;
      ASSERT_TRUE(CreateOffsetsPline(&off, &src, sign * distance, true, false, false));
      ASSERT_NE(off.GetFirstVertex(), nullptr);
      // Right of travel (ux, uy) is (uy, -ux).
      const double end = src.GetLastVertex()->Point.x - ox, endy = src.GetLastVertex()->Point.y - oy;
      const double length = end * ux + endy * uy;
      double previous = -1.0;
      for (const sPLineVertex *v = off.GetFirstVertex(); v; v = v->Next) {
        const double dx = v->Point.x - ox, dy = v->Point.y - oy;
        EXPECT_NEAR(dx * uy - dy * ux, sign * distance, 1e-3);
        const double along = dx * ux + dy * uy;
        EXPECT_GT(along, previous) << "the offset runs back";
        EXPECT_GE(along, -1e-3);
        EXPECT_LE(along, length + 1e-3);
        EXPECT_EQ(v->Bulge, 0.0);
        previous = along;
      }
      EXPECT_NEAR(off.GetFirstVertex()->Point.x - ox, sign * distance * uy, 1e-3);
      EXPECT_NEAR(previous, length, 1e-3);
      DropsPLineVertexList(&src);
      DropsPLineVertexList(&off);
    }
  }
}

}  // namespace

namespace {

// The plan distance from p to the nearest point of a polyline of straight segments, worked relative to
// `origin` in long double so that it does not share the rounding of the offset's own construction.
long double DistanceToStraightPolyline(const sPLine &line, const sPoint &p, const sPoint &origin) {
  long double best = INFINITY;
  const long double px = (long double)p.x - origin.x, py = (long double)p.y - origin.y;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const long double ax = (long double)v->Point.x - origin.x, ay = (long double)v->Point.y - origin.y;
    const long double bx = (long double)v->Next->Point.x - origin.x, by = (long double)v->Next->Point.y - origin.y;
    const long double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
    const long double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / l2, 0.0L, 1.0L);
    best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
  }
  return best;
}

}  // namespace

// Runs of slight bends (exactly straight, or turning by less than a millionth of a radian either way,
// the meetings the mitre from the two normals forms) at random headings, at three scales, near and far
// from the origin, on both sides: every offset vertex lies the offset distance from the source on the
// asked side, and the offset never runs back along itself.
TEST(OffsetTest, SlightBendsOffsetAtTheDistanceAtEveryHeadingAndScale) {
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 48; ++trial) {
    const double heading = trial < 4 ? trial * GEN_PI / 2.0 : (unit(random) * 2.0 - 1.0) * GEN_PI;
    const double scale = std::array{1.0, 1e3, 1e5}[trial % 3];
    const bool far = (trial / 3) % 2 == 1;
    const double farAngle = unit(random) * 2.0 * GEN_PI;
    const sPoint origin{far ? 3e8 * std::cos(farAngle) : 0.0, far ? 3e8 * std::sin(farAngle) : 0.0, 0.0};
    const double bendLimit = (trial % 4 == 0) ? 0.0 : 9e-7;
    for (double sign : {1.0, -1.0}) {
      const double distance = sign * 5.0 * scale;
      SCOPED_TRACE(testing::Message() << "heading " << heading << " scale " << scale << " far " << far
                                      << " distance " << distance);
      sPLine src;
      sPoint p = origin;
      double direction = heading;
      for (int i = 0; i < 40; ++i) {
        src.Add(p.x, p.y, 0, 0, 0, nullptr);
        direction += (unit(random) * 2.0 - 1.0) * bendLimit;
        const double step = scale * (0.5 + 2.0 * unit(random));
        p = sPoint{p.x + step * std::cos(direction), p.y + step * std::sin(direction), 0.0};
      }
      sPLine off;
      ASSERT_TRUE(CreateOffsetsPline(&off, &src, distance, true, false, false));
      ASSERT_NE(off.GetFirstVertex(), nullptr);
      const double ux = std::cos(heading), uy = std::sin(heading);
      const double tolerance = 1e-7 * scale + 1e-15 * 3e8 * (far ? 1.0 : 0.0) * 64.0;
      double previous = -INFINITY;
      for (const sPLineVertex *v = off.GetFirstVertex(); v; v = v->Next) {
        EXPECT_NEAR(double(DistanceToStraightPolyline(src, v->Point, origin)), std::fabs(distance), tolerance);
        const double dx = v->Point.x - origin.x, dy = v->Point.y - origin.y;
        EXPECT_GT(sign * (dx * uy - dy * ux), 0.0) << "offset to the wrong side";
        const double along = dx * ux + dy * uy;
        EXPECT_GT(along, previous) << "the offset runs back";
        EXPECT_EQ(v->Bulge, 0.0);
        previous = along;
      }
      DropsPLineVertexList(&src);
      DropsPLineVertexList(&off);
    }
  }
}

namespace {

// A densely stepped, nearly straight line as the junction geometry makes them: steps of about 0.3 m
// (m units to the metre) along the heading from the start, each vertex pushed sideways by up to
// `jitter` metres (kept small enough that the offset has no true loop) and rounded to the micrometre.
sPLine NearlyStraightLine(std::mt19937 &random, const sPoint &start, double heading, int count, double jitter,
                          double m) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double ux = std::cos(heading), uy = std::sin(heading);
  auto round = [m](double v) { return std::round(v / (1e-6 * m)) * (1e-6 * m); };
  sPLine line;
  double along = 0.0;
  for (int i = 0; i < count; ++i) {
    const double side = (unit(random) * 2.0 - 1.0) * jitter * m;
    line.Add(round(start.x + along * ux - side * uy), round(start.y + along * uy + side * ux), 0, 0, 0, nullptr);
    along += 0.3 * m * (0.5 + unit(random));
  }
  return line;
}

}  // namespace

// The distance from p to the line through a and b, in long double relative to origin.
long double DistanceToLine(const sPoint &a, const sPoint &b, const sPoint &p, const sPoint &origin) {
  const long double ax = (long double)a.x - origin.x, ay = (long double)a.y - origin.y;
  const long double dx = (long double)b.x - a.x, dy = (long double)b.y - a.y;
  const long double px = (long double)p.x - origin.x, py = (long double)p.y - origin.y;
  return std::fabs((px - ax) * dy - (py - ay) * dx) / std::hypot(dx, dy);
}

// Nearly collinear, densely stepped lines at every heading, near and far from the origin, offset both
// ways: the offset never steps back along the line, and every offset vertex lies the offset distance
// (to a millionth of it) from the lines of the source segments meeting at its vertex, judged in long
// double relative to the line's start.
TEST(OffsetTest, NearlyStraightDenselySteppedLinesOffsetWithoutSteppingBack) {
  std::mt19937 random(1632026);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 144; ++trial) {
    // Engine units (micrometres), metres and millimetres to the metre.
    const double m = std::array{1e6, 1.0, 1e3}[trial % 3];
    const double heading = trial < 3 ? -1.7133 : (unit(random) * 2.0 - 1.0) * GEN_PI;
    const double reach = m * std::array{67.0, 1e4, 1e6}[(trial / 3) % 3];
    const double where = unit(random) * 2.0 * GEN_PI;
    const sPoint start{reach * std::cos(where), reach * std::sin(where), 0.0};
    const double distance = (trial % 2 ? -1.0 : 1.0) * m * std::array{0.5, 2.0, 0.1}[(trial / 9) % 3];
    const double jitter = std::array{0.0, 1e-9, 3e-5, 1e-3}[(trial / 27) % 4];
    SCOPED_TRACE(testing::Message() << "heading " << heading << " reach " << reach << " distance " << distance
                                    << " jitter " << jitter);
    sPLine src = NearlyStraightLine(random, start, heading, 100, jitter, m);
    sPLine off;
    EXPECT_TRUE(CreateOffsetsPline(&off, &src, distance, true, false, false));
    const double ux = std::cos(heading), uy = std::sin(heading);
    ASSERT_EQ(off.Vertexes(), src.Vertexes());
    long double previous = -INFINITY;
    int backwards = 0, away = 0;
    const sPLineVertex *s = src.GetFirstVertex();
    for (const sPLineVertex *v = off.GetFirstVertex(); v; v = v->Next, s = s->Next) {
      for (const sPLineVertex *a : {static_cast<const sPLineVertex *>(s->Prev), s->Next ? s : nullptr}) {
        if (!a) continue;
        const long double gap = DistanceToLine(a->Point, a->Next->Point, v->Point, start);
        if (std::fabs(double(gap) - std::fabs(distance)) > 1e-6 * std::fabs(distance)) ++away;
      }
      const long double along = ((long double)v->Point.x - start.x) * ux + ((long double)v->Point.y - start.y) * uy;
      if (!(along > previous)) ++backwards;
      previous = along;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(away, 0);
    DropsPLineVertexList(&src);
    DropsPLineVertexList(&off);
  }
}

// Densely stepped lines a little rough, offset at every heading (due west among them), far out, in
// engine units and in millimetres, to both sides: steps of 0.5 to 1.5 cm with vertices up to 0.3 mm
// aside, offset by 0.5 m; steps of 5 to 50 cm with vertices up to 1 mm aside, straight or along a gentle
// circle in arcs and chords, offset by 1.5, 3.5 or 7 m. The offset of such a line folds over itself at
// many corners, and every fold must go. All along: no step runs back against the source where it is
// nearest, no vertex or segment middle lies nearer the source than the distance or farther than the
// mitres, each vertex lies on the offset of a source segment, and the ends are square off the source's
// end segments or, where that square point lies nearer the source than the distance, at the distance.
TEST(OffsetTest, DenselySteppedRoughLinesLoseEveryFold) {
  std::mt19937 random(1632028);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 108; ++trial) {
    const int kind = trial / 36;
    const offsetref::RoughShape shape =
        kind == 0 ? offsetref::kFineRoughness
                  : offsetref::RoughShape{1e-3, 0.05, 0.5, kind == 2 ? (unit(random) < 0.5 ? -1.0 : 1.0) / 40.0 : 0.0};
    sPLine src;
    const offsetref::RoughLine line = offsetref::MakeRoughLine(trial, random, src, shape, trial % 36 == 7);
    const double m = line.m;
    const sPoint start = line.start;
    const double distance =
        ((trial / 6) % 2 ? -1.0 : 1.0) * (kind > 0 ? std::array{3.5, 1.5, 7.0}[(trial / 12) % 3] : 0.5) * m;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " heading " << line.heading << " start " << start.x << " "
                                    << start.y << " distance " << distance);
    sPLine off;
    CreateOffsetsPline(&off, &src, distance, true, false, false);
    EXPECT_GT(off.Vertexes(), 1);
    const offsetref::RoughOffsetFaults faults = offsetref::RoughOffsetFaultsOf(src, off, start, distance, distance);
    offsetref::ExpectNoRoughOffsetFaults(faults);
    DropsPLineVertexList(&src);
    DropsPLineVertexList(&off);
  }
}

// Long steps with steps of 0.135 mm between them, each turning a little one way and then back (no step's
// offset runs backwards): a kerb sampled densely, as the junction arms draw them. The offset has a corner
// at every vertex, each where the offset lines of its two steps meet (worked out here in long double
// about the first vertex), in metre, millimetre and foot drawings, at every heading, beside the origin and
// far from it, on both sides.
TEST(OffsetTest, ShortSlightlyTurningStepsHaveTheirCornerInEveryDrawingUnit) {
  std::mt19937 random(20261217);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const double scale : {1.0, 1e3, 1.0 / 0.3048}) {
    for (int trial = 0; trial < 12; ++trial) {
      const double heading = trial < 4 ? trial * GEN_PI / 2.0 : (unit(random) * 2.0 - 1.0) * GEN_PI;
      const double turn = (trial % 2 ? 1.0 : -1.0) * (2e-4 + 6e-4 * unit(random));
      const double far = (trial / 2) % 2 ? 5e5 * scale : 0.0;
      const sPoint origin{far * std::cos(heading + 1.0), far * std::sin(heading + 1.0), 0.0};
      const double steps[][2] = {{0.3, 0.0}, {1.35e-4, turn}, {0.28, -turn}, {1.35e-4, turn}, {0.3, -turn}};
      for (const double sign : {1.0, -1.0}) {
        const double distance = sign * 0.610802 * scale;
        SCOPED_TRACE(testing::Message() << "scale " << scale << " heading " << heading << " turn " << turn
                                        << " far " << far << " distance " << distance);
        // Vertices about the origin (long double) and as drawn.
        std::vector<long double> x{0.0L}, y{0.0L};
        sPLine src;
        src.Add(origin.x, origin.y, 0, 0, 0, nullptr);
        long double direction = heading;
        for (const auto &step : steps) {
          direction += step[1];
          x.push_back(x.back() + step[0] * scale * std::cos(direction));
          y.push_back(y.back() + step[0] * scale * std::sin(direction));
          src.Add(double(origin.x + x.back()), double(origin.y + y.back()), 0, 0, 0, nullptr);
        }
        // Re-read as drawn, so that the reference works from the stored points.
        x.clear();
        y.clear();
        for (const sPLineVertex *v = src.GetFirstVertex(); v; v = v->Next) {
          x.push_back((long double)v->Point.x - origin.x);
          y.push_back((long double)v->Point.y - origin.y);
        }
        const size_t n = x.size();
        // Far out, the rounding of the drawn points moves a meeting of lines that turn by the angle t by
        // about that rounding over t.
        const double tolerance = 1e-9 * scale + 8.0 * DBL_EPSILON * far / std::fabs(turn);
        // The right normal of step k scaled by the distance.
        auto shifted = [&](size_t k, long double *nx, long double *ny) {
          const long double dx = x[k + 1] - x[k], dy = y[k + 1] - y[k], l = std::hypot(dx, dy);
          *nx = distance * dy / l;
          *ny = -distance * dx / l;
        };
        sPLine off;
        ASSERT_TRUE(CreateOffsetsPline(&off, &src, distance, true, false, false));
        std::vector<const sPLineVertex *> out;
        for (const sPLineVertex *v = off.GetFirstVertex(); v; v = v->Next) out.push_back(v);
        ASSERT_EQ(out.size(), n);
        for (size_t k = 0; k < n; ++k) {
          long double px, py, nx, ny;
          if (k == 0 || k == n - 1) {
            shifted(k == 0 ? 0 : n - 2, &nx, &ny);
            px = x[k] + nx;
            py = y[k] + ny;
          } else {
            long double mx, my;
            shifted(k - 1, &nx, &ny);
            shifted(k, &mx, &my);
            // Offset line 1 through (x[k] + n) along step k-1; offset line 2 through (x[k] + m) along step k.
            const long double ax = x[k] - x[k - 1], ay = y[k] - y[k - 1];
            const long double bx = x[k + 1] - x[k], by = y[k + 1] - y[k];
            const long double wx = mx - nx, wy = my - ny;
            const long double t = (wx * by - wy * bx) / (ax * by - ay * bx);
            px = x[k] + nx + t * ax;
            py = y[k] + ny + t * ay;
          }
          EXPECT_NEAR(double((long double)out[k]->Point.x - origin.x - px), 0.0, tolerance) << "vertex " << k;
          EXPECT_NEAR(double((long double)out[k]->Point.y - origin.y - py), 0.0, tolerance) << "vertex " << k;
        }
        DropsPLineVertexList(&src);
        DropsPLineVertexList(&off);
      }
    }
  }
}
