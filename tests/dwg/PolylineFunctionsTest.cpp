// Geometry of one polyline segment and of the join at a vertex.
#include "dwg/DWG_PolylineFunctions.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Checks the numbers returned by functions that measure, walk along and project onto one polyline
// segment, and that judge how two segments meet at a vertex. A vertex is given as x, y, z and
// bulge, and the bulge shapes the segment leaving it: 0 is straight, 1 an anticlockwise
// semicircle, -1 a clockwise one. The last vertex therefore has no segment of its own, which many
// of the failure checks rely on. Output variables are reused between calls and often preset to
// values such as -1 or 7, so an untouched output shows. The constant, about 7.07, is the
// coordinate at 45 degrees on a circle of radius 10.
const double kHalf = 10 / std::sqrt(2.0);

// ---- Lengths and positions ----

TEST(PolylineSegmentTest, LengthsOfSegmentsAndSections) {
  // Three segments of length 10, 10 pi and 5: a straight, a semicircle of radius 10 over the chord
  // from x = 10 to x = 30, and a short upright.
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 1}, {30, 0, 0, 0}, {30, 5, 0, 0}};
  double length = -1;
  EXPECT_TRUE(LengthOfsPLineSegment(pl.At(1), &length));
  EXPECT_NEAR(length, 10 * GEN_PI, 1e-12);
  // The last vertex has no segment, so the call fails, yet it still overwrites the old length with
  // 0.
  EXPECT_FALSE(LengthOfsPLineSegment(pl.At(3), &length));
  EXPECT_EQ(length, 0);
  // The height difference of 9 must not count: the length is 5, from 3 and 4 in the plane.
  const sPoint s = Pt(0, 0), e = Pt(3, 4, 9);
  EXPECT_TRUE(PolylineSegmentLength(&s, &e, 0.0, &length));
  EXPECT_EQ(length, 5);

  struct Case {
    int from, to;
    int32_t result;
    double length;
  };
  const double all = 10 + 10 * GEN_PI + 5;
  // The walk only goes forward. From 2 to 0 it adds the last segment's 5, runs out of vertices and
  // fails with that partial sum still in the output; from 3 there is nothing to add, so it fails
  // with 0. Equal ends succeed with length 0.
  const Case cases[] = {{0, 3, 1, all}, {1, 2, 1, 10 * GEN_PI}, {2, 2, 1, 0}, {2, 0, 0, 5}, {3, 1, 0, 0}};
  for (const Case &c : cases) {
    length = -1;
    EXPECT_EQ(LengthOfsPlineSection(&pl, pl.At(c.from), pl.At(c.to), &length), c.result) << c.from << c.to;
    EXPECT_NEAR(length, c.length, 1e-12) << c.from << c.to;
  }
  // A start vertex belonging to another polyline is refused, as are a null end vertex and a null
  // polyline.
  TestPLine other{{0, 0, 0, 0}};
  EXPECT_EQ(LengthOfsPlineSection(&pl, other.At(0), pl.At(3), &length), 0);
  EXPECT_EQ(LengthOfsPlineSection(&pl, pl.At(0), nullptr, &length), 0);
  EXPECT_EQ(LengthOfsPlineSection(nullptr, pl.At(0), pl.At(3), &length), 0);
}

TEST(PolylineSegmentTest, PointsAtADistance) {
  // Straight (0, 0, 5) -> (10, 0, 7), then an anticlockwise semicircle about (20, 0) from (10, 0) down
  // through (20, -10) to (30, 0).
  TestPLine pl{{0, 0, 5, 0}, {10, 0, 7, 1}, {30, 0, 9, 0}};
  struct Case {
    int vertex;
    double distance;
    bool fromEnd;
    int32_t result;
    sPoint expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Distances run along the curve, so 2.5 pi on radius 10 is 45 degrees: from the arc's start at
  // 180 degrees that leads to 225, and back from its end at 360 to 315. The height is copied from
  // a vertex and not interpolated: 4 units along the first segment z is still 5, and it becomes 7
  // only at the far end. The end tolerance scales with the length, so for length 10 it is 1e-8,
  // which admits an excess of 5e-9 but not 2e-8.
  const Case cases[] = {
      {0, 0, false, 1, Pt(0, 0, 5)},
      {0, 4, false, 1, Pt(4, 0, 5)},
      {0, 10, false, 1, Pt(10, 0, 7)},
      {0, 10 + 5e-9, false, 1, Pt(10, 0, 7)},  // within 1e-9 of the length of the end
      {0, 10 + 2e-8, false, 0, Pt(0, 0, 0)},
      {0, -1, false, 0, Pt(0, 0, 0)},
      {0, nan, false, 0, Pt(0, 0, 0)},
      {0, 1, true, 0, Pt(0, 0, 0)},  // nothing arrives at the first vertex
      {1, 4, true, 1, Pt(6, 0, 7)},  // back along the arriving segment, with the vertex's z
      {1, 5 * GEN_PI, false, 1, Pt(20, -10, 7)},
      {1, 2.5 * GEN_PI, false, 1, Pt(20 - kHalf, -kHalf, 7)},
      {2, 2.5 * GEN_PI, true, 1, Pt(20 + kHalf, -kHalf, 9)},
      {2, 1, false, 0, Pt(0, 0, 0)},
  };
  for (const Case &c : cases) {
    sPoint p{0, 0, 0};
    EXPECT_EQ(PolylineSegmentPointAtDistance(pl.At(c.vertex), c.distance, c.fromEnd, &p), c.result)
        << c.vertex << " " << c.distance;
    // The point is compared only on success; the expected zeros in the failing rows are fillers.
    if (c.result == 1) {
      EXPECT_TRUE(Near3D(p, c.expected.x, c.expected.y, c.expected.z)) << c.vertex << " " << c.distance;
    }
  }
  sPoint p;
  EXPECT_EQ(PolylineSegmentPointAtDistance(nullptr, 1.0, false, &p), 0);
}

TEST(PolylineSegmentTest, DistancesOfAPointToTheEnds) {
  TestPLine pl{{10, 0, 0, 1}, {-10, 0, 0, -1}, {-30, 0, 0, 0}};
  const sPoint top = Pt(0, 10), quarter = Pt(kHalf, kHalf);
  double toStart = -1, toEnd = -1;
  // The point sits at 45 degrees on an arc that sweeps 180, so 45 degrees of radius 10 (2.5 pi)
  // lie behind it and 135 degrees (7.5 pi) ahead.
  EXPECT_TRUE(DistancesPointOnPolylineSegmentToEnds(&quarter, pl.At(0), &toStart, &toEnd));
  EXPECT_NEAR(toStart, 2.5 * GEN_PI, 1e-12);
  EXPECT_NEAR(toEnd, 7.5 * GEN_PI, 1e-12);
  // A clockwise arc about (-20, 0) from (-10, 0) through (-20, -10), left of its chord.
  const sPoint over = Pt(-20, -10);
  EXPECT_TRUE(DistancesPointOnPolylineSegmentToEnds(&over, pl.At(1), &toStart, &toEnd));
  EXPECT_NEAR(toStart, 5 * GEN_PI, 1e-12);
  EXPECT_NEAR(toEnd, 5 * GEN_PI, 1e-12);
  // Preset again because the next call succeeds without writing when the point is already at the
  // chosen end. A caller that needs a distance of 0 there must set it beforehand.
  toEnd = -1;
  const sPoint end = Pt(-10, 0);
  EXPECT_TRUE(DistancePointOnPolylineSegmentToEnd(&end, pl.At(0), false, &toEnd));
  EXPECT_EQ(toEnd, -1);  // at that end: true, nothing written
  EXPECT_FALSE(DistancePointOnPolylineSegmentToEnd(&top, pl.At(2), false, &toEnd));

  TestPLine line{{0, 0, 0, 0}, {10, 0, 0, 0}};
  const sPoint a = Pt(3, 0), b = Pt(7, 0);
  EXPECT_TRUE(DistancesPointOnPolylineSegmentToEnds(&a, line.At(0), &toStart, &toEnd));
  EXPECT_EQ(toStart, 3);
  EXPECT_EQ(toEnd, 7);
  bool before = false;
  // The answer is true when the second point lies at or before the first along the segment, so
  // swapping the points flips it and equal points give true.
  EXPECT_TRUE(PolylineSegmentStartToEndPointDirection(line.At(0), &b, &a, &before));
  EXPECT_TRUE(before);  // a lies before b
  EXPECT_TRUE(PolylineSegmentStartToEndPointDirection(line.At(0), &a, &b, &before));
  EXPECT_FALSE(before);
  EXPECT_TRUE(PolylineSegmentStartToEndPointDirection(line.At(0), &a, &a, &before));
  EXPECT_TRUE(before);
  EXPECT_FALSE(PolylineSegmentStartToEndPointDirection(line.At(1), &a, &b, &before));
}

TEST(PolylineSegmentTest, HeightAverageAndThreePointArc) {
  TestPLine pl{{0, 0, 2, 1}, {10, 0, 9, 0}, {20, 0, 6, 0}};
  // The middle height 9 is replaced by the mean of its neighbours, (2 + 6) / 2 = 4. The first
  // vertex has only one neighbour, so it is refused below.
  EXPECT_TRUE(SetVertexZAverage2Adjacent(&pl, pl.At(1)));
  EXPECT_EQ(pl.At(1)->Point.z, 4);
  EXPECT_FALSE(SetVertexZAverage2Adjacent(&pl, pl.At(0)));
  EXPECT_FALSE(SetVertexZAverage2Adjacent(nullptr, pl.At(1)));
  sPoint s, m, e;
  EXPECT_TRUE(ThreePointArcFromBulgeVertex(pl.At(0), &s, &m, &e));
  EXPECT_TRUE(Near3D(s, 0, 0, 2));
  // The arc over the chord from (0, 0) to (10, 0) has centre (5, 0) and radius 5, and running
  // anticlockwise it dips to (5, -5). The middle point gets z 0, while the ends keep their vertex
  // heights; the end's 4 comes from the averaging above, so that call has to run first.
  EXPECT_TRUE(Near3D(m, 5, -5, 0));
  EXPECT_TRUE(Near3D(e, 10, 0, 4));
  EXPECT_FALSE(ThreePointArcFromBulgeVertex(pl.At(1), &s, &m, &e));
  EXPECT_FALSE(ThreePointArcFromBulgeVertex(pl.At(2), &s, &m, &e));
}

// ---- Tangents and normals ----

TEST(PolylineTangentTest, SegmentTangentsAndNormals) {
  // An anticlockwise upper semicircle about the origin from (10, 0) to (-10, 0), then straight on.
  TestPLine pl{{10, 0, 0, 1}, {-10, 0, 0, 0}, {-10, -10, 0, 0}};
  sPoint t{7, 7, 7};
  EXPECT_TRUE(PolylineSegmentTangent(pl.At(0), pl.At(1), true, &t));
  EXPECT_TRUE(Near3D(t, 0, 1, 0));
  EXPECT_TRUE(PolylineSegmentTangent(pl.At(0), pl.At(1), false, &t));
  EXPECT_TRUE(Near3D(t, 0, -1, 0));
  // Without a next vertex the tangent comes from the arriving segment at its end, even though the
  // flag asks for the start.
  EXPECT_TRUE(PolylineSegmentTangent(pl.At(1), nullptr, true, &t));  // the arriving arc, at its end
  EXPECT_TRUE(Near3D(t, 0, -1, 0));
  t = Pt(7, 7, 7);
  TestPLine one{{0, 0, 0, 0}};
  EXPECT_TRUE(PolylineSegmentTangent(one.At(0), nullptr, true, &t));
  EXPECT_TRUE(Near3D(t, 7, 7, 7));  // no segment: true, nothing written
  EXPECT_FALSE(PolylineSegmentTangent(nullptr, pl.At(1), true, &t));

  // The short form gives the direction at the end of the vertex's segment, here straight down, not
  // the upward one at its start. On the last vertex it falls back to the arriving segment, and a
  // lone vertex fails, unlike the long form above.
  EXPECT_TRUE(PolylineSegmentTangent(pl.At(0), &t));
  EXPECT_TRUE(Near3D(t, 0, -1, 0));
  EXPECT_TRUE(PolylineSegmentTangent(pl.At(2), &t));
  EXPECT_TRUE(Near3D(t, 0, -1, 0));
  EXPECT_FALSE(PolylineSegmentTangent(one.At(0), &t));

  const sPoint top = Pt(0, 10);
  EXPECT_TRUE(PolylineSegmentPointTangent(pl.At(0), pl.At(1), &top, &t));
  EXPECT_TRUE(Near3D(t, -10, 0, 0));  // |r| long
  EXPECT_TRUE(PolylineSegmentPointTangentN(pl.At(0), pl.At(1), &top, &t));
  EXPECT_TRUE(Near3D(t, -1, 0, 0));
  // On a straight segment the point plays no part: it is not even on this one, and the result is
  // the plain difference of the ends, as long as the segment itself.
  EXPECT_TRUE(PolylineSegmentPointTangent(pl.At(1), pl.At(2), &top, &t));
  EXPECT_TRUE(Near3D(t, 0, -10, 0));
  EXPECT_FALSE(PolylineSegmentPointTangent(pl.At(1), nullptr, &top, &t));

  // Normals: left with the flag clear, right with it set.
  sPoint n;
  EXPECT_TRUE(PolylineSegmentPointNormal(pl.At(0), pl.At(1), &top, false, &n));
  EXPECT_TRUE(Near3D(n, 0, -1, 0));  // towards the centre
  EXPECT_TRUE(PolylineSegmentPointNormal(pl.At(0), pl.At(1), &top, true, &n));
  EXPECT_TRUE(Near3D(n, 0, 1, 0));
  EXPECT_TRUE(PolylineSegmentNormal(pl.At(1), pl.At(2), true, false, &n));
  EXPECT_TRUE(Near3D(n, 1, 0, 0));
  EXPECT_TRUE(PolylineSegmentNormal(pl.At(1), pl.At(2), true, true, &n));
  EXPECT_TRUE(Near3D(n, -1, 0, 0));
  EXPECT_FALSE(PolylineSegmentNormal(pl.At(1), nullptr, true, true, &n));

  // The vertex's own segment, skipping a next vertex lying on it.
  TestPLine doubled{{0, 0, 0, 0}, {5e-9, 0, 0, 0}, {0, 10, 0, 0}};
  EXPECT_TRUE(PolylineSegmentNormal(doubled.At(0), true, true, &n));
  EXPECT_TRUE(Near3D(n, 1, 0, 0, 1e-8));
  // Where all vertices coincide no direction exists, so both calls must fail.
  TestPLine stub{{0, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_FALSE(PolylineSegmentNormal(stub.At(0), true, true, &n));
  EXPECT_FALSE(PolylineSegmentNormal(stub.At(1), true, true, &n));
}

// ---- Joins ----

TEST(PolylineJoinTest, VertexTangentsAndNormalAngles) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  sPoint t{7, 7, 7};
  EXPECT_TRUE(PolylineVertexTangent(pl.At(1), &t));
  // At a corner the tangent is the unit vector halfway between the arriving (1, 0) and the leaving
  // (0, 1), hence the 45 degrees below. The first vertex has only its leaving segment to go by.
  EXPECT_TRUE(Near3D(t, 1 / std::sqrt(2.0), 1 / std::sqrt(2.0), 0));
  double angle = -1;
  EXPECT_TRUE(PolylineVertexTangentAngle(pl.At(1), &angle));
  EXPECT_NEAR(angle, GEN_PI / 4, 1e-12);
  EXPECT_TRUE(PolylineVertexTangentAngle(pl.At(0), &angle));
  EXPECT_EQ(angle, 0);
  // The flag works the other way round from the segment normals, where a set flag means right. The
  // arriving direction here is up, so left is 180 degrees and right is 0.
  EXPECT_TRUE(PolylineVertexNormalAngle(pl.At(2), true, &angle));  // left with the flag set
  EXPECT_NEAR(angle, GEN_PI, 1e-12);
  EXPECT_TRUE(PolylineVertexNormalAngle(pl.At(2), false, &angle));
  EXPECT_NEAR(angle, 0, 1e-12);
  // A null vertex fails but still resets the angle to 0.
  EXPECT_FALSE(PolylineVertexTangentAngle(nullptr, &angle));
  EXPECT_EQ(angle, 0);

  TestPLine one{{3, 3, 0, 0}};
  t = Pt(7, 7, 7);
  EXPECT_TRUE(PolylineVertexTangent(one.At(0), &t));
  EXPECT_TRUE(Near3D(t, 7, 7, 0));  // z cleared, x and y untouched
}

TEST(PolylineJoinTest, SmoothnessOfJoins) {
  const double kink = GEN_PI / 180;
  struct Case {
    const char *name;
    sPoint a, b, c;
    double bulgeAB, bulgeBC;
    bool tangential;
    double dot, angle;
  };
  // The one degree kink shows how tight the test is: its dot product is about 0.99985 and it must
  // still count as a corner. In the last row the bulge tan(pi / 8) means a 90 degree sweep; its
  // chord points at 45 degrees and the start tangent lies half the sweep before that, at 0, in
  // line with the straight.
  const Case cases[] = {
      {"straight on", Pt(0, 0), Pt(10, 0), Pt(20, 0), 0, 0, true, 1, 0},
      {"full reversal", Pt(0, 0), Pt(10, 0), Pt(0, 0), 0, 0, false, -1, GEN_PI},
      {"right angle", Pt(0, 0), Pt(10, 0), Pt(10, 10), 0, 0, false, 0, GEN_HALF_PI},
      {"one degree kink", Pt(0, 0), Pt(10, 0), Pt(10 + 10 * std::cos(kink), 10 * std::sin(kink)), 0, 0, false,
       std::cos(kink), kink},
      {"straight into a tangent arc", Pt(0, 0), Pt(10, 0), Pt(20, 10), 0, std::tan(GEN_PI / 8), true, 1, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(PolylineVertexJoinTangentialSPoint(&c.a, &c.b, &c.c, c.bulgeAB, c.bulgeBC), c.tangential) << c.name;
    double angle = -1;
    EXPECT_TRUE(PolylineVertexJoinAngle(&c.a, c.bulgeAB, &c.b, c.bulgeBC, &c.c, &angle));
    // Looser than the dot product's tolerance: near a dot product of 1, a rounding error of 1e-16
    // already corresponds to an angle of about 1.4e-8.
    EXPECT_NEAR(angle, c.angle, 1e-7) << c.name;
    // The same join again as a polyline, so the point-based and vertex-based functions have to
    // agree.
    TestPLine pl{{c.a.x, c.a.y, 0, c.bulgeAB}, {c.b.x, c.b.y, 0, c.bulgeBC}, {c.c.x, c.c.y, 0, 0}};
    EXPECT_NEAR(PolylineVertexSegmentsDotProduct(pl.At(1)), c.dot, 1e-12) << c.name;
    EXPECT_EQ(PolylineVertexJoinTangential(pl.At(1)), c.tangential) << c.name;
    EXPECT_EQ(PolylineVertexSegmentsDotProduct(pl.At(2)), 1) << c.name;  // the open end
    // The first vertex has no arriving segment and so is never tangential, whereas the dot product
    // at the open end above reports 1.
    EXPECT_FALSE(PolylineVertexJoinTangential(pl.At(0))) << c.name;
  }
  EXPECT_EQ(PolylineVertexSegmentsDotProduct(nullptr), 0);
}

TEST(PolylineJoinTest, JoinedVerticesContinue) {
  TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}};
  // Two directions are compared with the one arriving at A: the step from A to B and the segment
  // leaving B. The second polyline fails on the step, from 10 back to 8, and the third on its
  // leaving segment, from 12 back to 5. A slight bend, as towards (20, 1), is accepted.
  TestPLine ahead{{12, 0, 0, 0}, {20, 1, 0, 0}}, behind{{8, 0, 0, 0}, {20, 0, 0, 0}},
      reversing{{12, 0, 0, 0}, {5, 0, 0, 0}};
  EXPECT_TRUE(JoinedVerticesContinuous(a.At(1), ahead.At(0)));
  EXPECT_FALSE(JoinedVerticesContinuous(a.At(1), behind.At(0)));
  EXPECT_FALSE(JoinedVerticesContinuous(a.At(1), reversing.At(0)));
  EXPECT_FALSE(JoinedVerticesContinuous(a.At(0), ahead.At(0)));  // nothing arrives at A
  EXPECT_FALSE(JoinedVerticesContinuous(a.At(1), ahead.At(1)));  // nothing leaves B
}

// ---- Points on a segment ----

TEST(PolylinePointOnSegmentTest, LiesOnAndProjections) {
  const sPoint s = Pt(0, 0), e = Pt(1000, 0);
  struct Case {
    sPoint p;
    bool on;
  };
  // Both ends count as on the segment. A sideways offset of 1e-6 is tolerated on this length of
  // 1000, but 0.1 is not, whether sideways or past the end.
  for (const Case &c : {Case{Pt(500, 1e-6), true}, Case{Pt(500, 1e-1), false}, Case{Pt(1000.1, 0), false},
                        Case{Pt(0, 0), true}, Case{Pt(1000, 0), true}})
    EXPECT_EQ(PointLiesOnPolylineSegment(&s, &e, 0.0, &c.p), c.on) << c.p.x << " " << c.p.y;
  const sPoint as = Pt(10, 0), ae = Pt(-10, 0), top = Pt(0, 10), bottom = Pt(0, -10), inside = Pt(0, 5);
  EXPECT_TRUE(PointLiesOnPolylineSegment(&as, &ae, 1.0, &top));
  // This point is on the circle but outside the arc's sweep; the next one is within the sweep but
  // only 5 from the centre.
  EXPECT_FALSE(PointLiesOnPolylineSegment(&as, &ae, 1.0, &bottom));
  EXPECT_FALSE(PointLiesOnPolylineSegment(&as, &ae, 1.0, &inside));

  sPoint out;
  const sPoint above = Pt(300, 7, 4), beyond = Pt(1000.05, 3);
  EXPECT_TRUE(ProjectedPointOntoPolylineSegment(&s, &e, 0.0, &above, &out, nullptr));
  EXPECT_TRUE(Near2D(out, 300, 0));
  // The foot lands 0.05 past the end, so without a tolerance the call fails, and with 0.1 it
  // succeeds. The output is written either way, so callers must go by the result.
  EXPECT_FALSE(ProjectedPointOntoPolylineSegment(&s, &e, 0.0, &beyond, &out, nullptr));
  EXPECT_TRUE(Near2D(out, 1000.05, 0));  // the projection is kept
  const double tol = 0.1;
  EXPECT_TRUE(ProjectedPointOntoPolylineSegment(&s, &e, 0.0, &beyond, &out, &tol));
  EXPECT_TRUE(ProjectedPointOntoPolylineSegment(&as, &ae, 1.0, &inside, &out, nullptr));
  EXPECT_TRUE(Near2D(out, 0, 10));
  EXPECT_FALSE(ProjectedPointOntoPolylineSegment(&as, &ae, 1.0, &bottom, &out, nullptr));
  const sPoint centre = Pt(0, 0);
  // The centre has no radial direction to project along, so even a tolerance does not help.
  EXPECT_FALSE(ProjectedPointOntoPolylineSegment(&as, &ae, 1.0, &centre, &out, &tol));
  EXPECT_FALSE(ProjectedPointOntoPolylineSegment(&s, &e, 0.0, &above, nullptr, nullptr));
}

TEST(PolylinePointOnSegmentTest, ChoosingByDirectionAndDistanceFromAPoint) {
  TestPLine line{{0, 0, 0, 0}, {10, 0, 0, 0}};
  const sPoint p = Pt(5, 0), a = Pt(2, 0), b = Pt(8, 0), c = Pt(9, 0);
  sPoint out{0, 0, 0};
  // A clear flag looks from the point towards the segment's end and a set flag towards its start,
  // so from x = 5 the choice is 8 or 2.
  EXPECT_TRUE(SelectPolylineSegmentPointDirectionBased(line.At(0), &a, &b, &p, false, &out));
  EXPECT_TRUE(Near2D(out, 8, 0));
  EXPECT_TRUE(SelectPolylineSegmentPointDirectionBased(line.At(0), &a, &b, &p, true, &out));
  EXPECT_TRUE(Near2D(out, 2, 0));
  EXPECT_TRUE(SelectPolylineSegmentPointDirectionBased(line.At(0), &c, &b, &p, false, &out));
  EXPECT_TRUE(Near2D(out, 8, 0));  // both qualify: the nearer to the point
  EXPECT_FALSE(SelectPolylineSegmentPointDirectionBased(line.At(0), &b, &c, &p, true, &out));  // both on the far side
  EXPECT_FALSE(SelectPolylineSegmentPointDirectionBased(nullptr, &a, &b, &p, true, &out));

  const sPoint ref = Pt(1, 0);
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&p, line.At(0), 3.0, false, &out, nullptr, nullptr));
  EXPECT_TRUE(Near2D(out, 8, 0));
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&p, line.At(0), 3.0, true, &out, nullptr, nullptr));
  EXPECT_TRUE(Near2D(out, 2, 0));
  // A reference point overrides the flag: 2 is nearer to x = 1 than 8 is, although the flag asks
  // for the end side.
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&p, line.At(0), 3.0, false, &out, &ref, nullptr));
  EXPECT_TRUE(Near2D(out, 2, 0));
  const sPoint past = Pt(12, 0);  // of (8, 0) and (16, 0) only the first lies on the segment
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&past, line.At(0), 4.0, true, &out, nullptr, nullptr));
  EXPECT_TRUE(Near2D(out, 8, 0));
  // At distance 7 from x = 5 the candidates are -2 and 12, both off the segment.
  EXPECT_FALSE(PointOnPolylineSegmentAtDistanceFromAPoint(&p, line.At(0), 7.0, false, &out, nullptr, nullptr));
  EXPECT_FALSE(PointOnPolylineSegmentAtDistanceFromAPoint(&p, line.At(1), 3.0, false, &out, nullptr, nullptr));

  // An anticlockwise upper semicircle about the origin; from its start (10, 0) at 10 sqrt 2 the circle
  // is met at (0, 10) on the arc and (0, -10) off it.
  TestPLine arc{{10, 0, 0, 1}, {-10, 0, 0, 0}};
  const sPoint start = Pt(10, 0), top = Pt(0, 10);
  // Preset to a point far from the arc, to show that the second output stays untouched when there
  // is just one solution.
  sPoint other{99, 99, 0};
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&start, arc.At(0), 10 * std::sqrt(2.0), false, &out,
                                                         nullptr, &other));
  EXPECT_TRUE(Near2D(out, 0, 10, 1e-9));
  EXPECT_TRUE(Near2D(other, 99, 99));  // only one point on the arc
  // From (0, -5) at sqrt 175 the arc is met at 30 and 150 degrees: the reference chooses, or without one
  // the direction towards the segment's end (the point at 150 degrees lies between them).
  const sPoint q = Pt(0, -5), right = Pt(9, 0);
  const double x30 = 10 * std::cos(GEN_PI / 6);
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&q, arc.At(0), std::sqrt(175.0), false, &out, &right,
                                                         &other));
  EXPECT_TRUE(Near2D(out, x30, 5, 1e-9));
  EXPECT_TRUE(Near2D(other, -x30, 5, 1e-9));
  // A chord equal to the radius spans 60 degrees, so from the top at 90 degrees the candidates are
  // at 30 and 150; the clear flag picks 150, on the way to the end.
  EXPECT_TRUE(PointOnPolylineSegmentAtDistanceFromAPoint(&top, arc.At(0), 10.0, false, &out, nullptr, &other));
  EXPECT_TRUE(Near2D(out, -x30, 5, 1e-9));
  // No point of the circle is more than 15 from (0, -5), so a distance of 50 has no solution.
  EXPECT_FALSE(PointOnPolylineSegmentAtDistanceFromAPoint(&q, arc.At(0), 50.0, false, &out, nullptr, nullptr));
}

}  // namespace
