// Intersections and nearest points: each line intersection with its own result convention, circles
// and bulged segments, planes and 3D faces, and the nearest points of segment pairs.
#include "general/GEN_INTERSECT.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

const double kPi = GEN_PI;

TEST(GeometryIntersect, InfiniteLinesReturnZeroOnSuccessAndOneWhenParallel) {
  sPoint out = Pt(-7, -7, -7);
  EXPECT_EQ(CalcIntersectionPt(Pt(0, 0), Pt(1, 0), Pt(5, 5, 9), Pt(5, 6, 9), &out), 0);
  EXPECT_TRUE(Near3D(out, 5, 0, 0));
  out = Pt(-7, -7, -7);
  EXPECT_EQ(CalcIntersectionPt(Pt(0, 0), Pt(1, 0), Pt(0, 1), Pt(5, 1), &out), 1);
  EXPECT_TRUE(Near3D(out, -7, -7, -7));  // untouched

  sPoint p1 = Pt(0, 0), p2 = Pt(5, 5);
  EXPECT_EQ(CalcBearingsIntersectionPt(&p1, 0, &p2, kPi / 2, &out), 0);
  EXPECT_TRUE(Near2D(out, 5, 0, 1e-9));
  EXPECT_EQ(CalcBearingsIntersectionPt(&p1, 0, &p2, 0, &out), 1);
}

TEST(GeometryIntersect, LinesIntersectMeetsWhereTheLinesMeetBeyondTheirPoints) {
  sPoint v1 = Pt(3, -1), v2 = Pt(3, 1), a = Pt(0, 0), b = Pt(1, 1), c = Pt(0, 1), d = Pt(1, 0), out;
  EXPECT_EQ(LinesIntersect(&v1, &v2, &a, &b, &out), 1);
  EXPECT_TRUE(Near3D(out, 3, 3, 0));  // beyond both (0, 0)-(1, 1) and the vertical's ends
  EXPECT_EQ(LinesIntersect(&a, &b, &v1, &v2, &out), 1);
  EXPECT_TRUE(Near3D(out, 3, 3, 0));
  sPoint v3 = Pt(0.5, -1), v4 = Pt(0.5, 1);
  EXPECT_EQ(LinesIntersect(&a, &b, &v3, &v4, &out), 1);
  EXPECT_TRUE(Near3D(out, 0.5, 0.5, 0));
  EXPECT_EQ(LinesIntersect(&a, &b, &c, &d, &out), 1);
  EXPECT_TRUE(Near3D(out, 0.5, 0.5, 0));
  EXPECT_EQ(LinesIntersect(&a, &b, &c, &d, nullptr), 1);
  EXPECT_EQ(LinesIntersect(&v1, &v2, &v3, &v4, &out), 0);  // both vertical
  sPoint e = Pt(0, 1), f = Pt(1, 2);
  EXPECT_EQ(LinesIntersect(&a, &b, &e, &f, &out), 0);  // equal slopes
}

TEST(GeometryIntersect, SegmentCodesOfIntersect2Lines2D) {
  const sPoint unit[2] = {Pt(0, 0, 4), Pt(1, 0, 4)};
  const sPoint two[2] = {Pt(0, 0), Pt(2, 0)};
  struct Case {
    const sPoint *a;
    sPoint b1, b2;
    int32_t code;
    double x, y;
  } cases[] = {
      {unit, Pt(2, -1), Pt(2, 1), 1, 2, 0},     // meets beyond the end of A
      {two, Pt(1, -1), Pt(1, 1), 2, 1, 0},      // within both
      {unit, Pt(1, 5), Pt(1, 6), 2, 1, 0},      // at A's end, off B: the end snap
      {unit, Pt(-1, 5), Pt(-1, 6), 1, -1, 0},   // off both
      {unit, Pt(1, 0), Pt(2, 0), 2, 1, 0},      // collinear, touching at an end
      {unit, Pt(1, 1e-10), Pt(3, 1e-10), 2, 1, 0}, // parallel, an end within 1e-9 of the shorter's length
      {unit, Pt(1, 1e-8), Pt(3, 1e-8), 0, -9, -9}, // parallel, the ends 1e-8 of its length apart
  };
  for (const Case &c : cases) {
    const sPoint b[2] = {c.b1, c.b2};
    sPoint out = Pt(-9, -9, -9);
    EXPECT_EQ(Intersect2Lines2D(c.a, b, &out), c.code) << c.b1.x << "," << c.b1.y;
    EXPECT_TRUE(Near2D(out, c.x, c.y, 1e-7)) << c.b1.x << "," << c.b1.y;
  }
  sPoint out;
  const sPoint apart[2] = {Pt(0, 1), Pt(1, 1)};
  EXPECT_EQ(Intersect2Lines2D(unit, apart, &out), 0);
  EXPECT_EQ(Intersect2Lines2D(&unit[0], &unit[1], &two[0], &two[1], &out), 2);  // overlapping, shared start
  EXPECT_TRUE(Near2D(out, 0, 0));
  const sPoint cross[2] = {Pt(0.5, -1), Pt(0.5, 1)};
  EXPECT_EQ(Intersect2Lines2D(unit, cross, &out), 2);
  EXPECT_EQ(out.z, 4);  // a1's z
  sPoint d1 = Pt(1, 0), d2 = Pt(0, 1), q1 = Pt(0, 0), q2 = Pt(5, -5);
  EXPECT_TRUE(Intersect2LinesPointVec2D(&q1, &d1, &q2, &d2, &out));
  EXPECT_TRUE(Near2D(out, 5, 0, 1e-6));
  EXPECT_FALSE(Intersect2LinesPointVec2D(&q1, &d1, &q2, &d1, &out));
}

TEST(GeometryIntersect, WithinLengthWritesThePointEvenWhenItFails) {
  sPoint p1 = Pt(0, 0), p2 = Pt(1, 0), q1 = Pt(2, -1), q2 = Pt(2, 1), out = Pt(9, 9, 9);
  EXPECT_EQ(LinesIntersectWithinLength(&p1, &p2, &q1, &q2, &out), 0);
  EXPECT_TRUE(Near3D(out, 2, 0, 0));
  sPoint r1 = Pt(0.5, -1), r2 = Pt(0.5, 1);
  EXPECT_EQ(LinesIntersectWithinLength(&p1, &p2, &r1, &r2, &out), 1);
  EXPECT_TRUE(Near3D(out, 0.5, 0, 0));
  sPoint e1 = Pt(1 + 5e-12, -1), e2 = Pt(1 + 5e-12, 1);
  EXPECT_EQ(LinesIntersectWithinLength(&p1, &p2, &e1, &e2, nullptr), 1);  // within the slack
  sPoint s1 = Pt(0, 1), s2 = Pt(1, 1);
  EXPECT_EQ(LinesIntersectWithinLength(&p1, &p2, &s1, &s2, &out), 0);
}

TEST(GeometryIntersect, LinesIn3DReportHowManySegmentsHoldThePoint) {
  const sPoint a[2] = {Pt(-1, 0, 1), Pt(1, 0, 1)};
  struct Case {
    sPoint b1, b2;
    int32_t code;
  } cases[] = {
      {Pt(0, -1, 1), Pt(0, 1, 1), 3},
      {Pt(0, 1, 1), Pt(0, 2, 1), 2},      // within A only
      {Pt(5, 1, 1), Pt(5, 2, 1), 1},      // within neither
  };
  sPoint out;
  for (const Case &c : cases) {
    const sPoint b[2] = {c.b1, c.b2};
    EXPECT_EQ(Intersect2Lines3D(a, b, &out), c.code) << c.b1.x << "," << c.b1.y;
  }
  const sPoint diagonal[2] = {Pt(0, -1, 0), Pt(0, 1, 2)};  // passes (0, 0, 1)
  ASSERT_EQ(Intersect2Lines3D(a, diagonal, &out), 3);
  EXPECT_TRUE(Near3D(out, 0, 0, 1, 1e-9));
  const sPoint skew[2] = {Pt(0, -1, 2), Pt(0, 1, 2)};
  EXPECT_EQ(Intersect2Lines3D(a, skew, &out), 0);
  const sPoint parallel[2] = {Pt(0, 1, 1), Pt(3, 1, 1)};
  EXPECT_EQ(Intersect2Lines3D(a, parallel, &out), 0);
  const sPoint vertical[2] = {Pt(0, 0, 0), Pt(0, 0, 5)};
  EXPECT_EQ(Intersect2Lines3D(vertical, a, &out), 0);  // A without plan length
}

TEST(GeometryIntersect, LineAndCircle) {
  sPoint centre = Pt(0, 0), out[2];
  int32_t within[2] = {-1, -1};
  sPoint l1 = Pt(-2, 0, 3), l2 = Pt(2, 0, 3);
  ASSERT_EQ(IntersectLineAndCircle(&l1, &l2, &centre, 1, out, within), 2);
  EXPECT_TRUE(Near3D(out[0], -1, 0, 3));  // in the direction of the line, l1's z
  EXPECT_TRUE(Near3D(out[1], 1, 0, 3));
  EXPECT_EQ(within[0], 1);
  EXPECT_EQ(within[1], 1);
  const sPoint shortPair[2] = {Pt(0, 0), Pt(2, 0)};
  ASSERT_EQ(IntersectLineAndCircle(shortPair, &centre, 1, out, within), 2);
  EXPECT_EQ(within[0], 0);
  EXPECT_EQ(within[1], 1);
  sPoint t1 = Pt(2, 1), t2 = Pt(3, 1);
  ASSERT_EQ(IntersectLineAndCircle(&t1, &t2, &centre, 1, out, within), 1);
  EXPECT_TRUE(Near2D(out[0], 0, 1));
  EXPECT_EQ(within[0], 0);
  sPoint m1 = Pt(2, 3), m2 = Pt(3, 3);
  EXPECT_EQ(IntersectLineAndCircle(&m1, &m2, &centre, 1, out, within), 0);
  EXPECT_EQ(IntersectLineAndCircle(&t1, &t1, &centre, 1, out, within), 0);  // no length
}

TEST(GeometryIntersect, CircleAndCircle) {
  sPoint c1 = Pt(0, 0, 5), c2 = Pt(1, 0), out[2];
  ASSERT_EQ(IntersectCircleAndCircle(&c1, 1, &c2, 1, out), 2);
  EXPECT_TRUE(Near3D(out[0], 0.5, std::sqrt(0.75), 5));  // left of c1 -> c2 first, c1's z
  EXPECT_TRUE(Near3D(out[1], 0.5, -std::sqrt(0.75), 5));
  sPoint touching = Pt(2, 0);
  ASSERT_EQ(IntersectCircleAndCircle(&c1, 1, &touching, 1, out), 1);
  EXPECT_TRUE(Near3D(out[0], 1, 0, 0));
  ASSERT_EQ(IntersectCircleAndCircle(&c1, 2, &c2, 1, out), 1);  // touching inside
  EXPECT_TRUE(Near2D(out[0], 2, 0));
  sPoint apart = Pt(5, 0);
  out[0] = out[1] = Pt(9, 9, 9);
  EXPECT_EQ(IntersectCircleAndCircle(&c1, 1, &apart, 1, out), 0);
  EXPECT_TRUE(Near3D(out[0], 0, 0, 0));  // zeroed
  EXPECT_TRUE(Near3D(out[1], 0, 0, 0));
  EXPECT_EQ(IntersectCircleAndCircle(&c1, 1, &c1, 1, out), 0);
  // Near misses within the tolerance (relative to the radii) still touch; a clear miss does not.
  sPoint nearlyTouching = Pt(2 + 1e-10, 0);
  ASSERT_EQ(IntersectCircleAndCircle(&c1, 1, &nearlyTouching, 1, out), 1);
  EXPECT_TRUE(Near2D(out[0], 1, 0, 1e-6));
  sPoint missing = Pt(2 + 1e-6, 0);
  EXPECT_EQ(IntersectCircleAndCircle(&c1, 1, &missing, 1, out), 0);
}

// Touching and crossing are decided on lengths relative to the circles, so a 2 cm circle far from the
// origin behaves like a 2 m one near it.
TEST(GeometryIntersect, CircleTolerancesScaleWithTheFigure) {
  for (double base : {0.0, 1e3, 1e6}) {
    for (double r : {0.02, 2.0}) {
      sPoint centre = Pt(base + 3 * r, base - r), out[2];
      int32_t within[2];
      // A clear crossing of a line given by two points r apart.
      sPoint l1 = Pt(base + 2.6 * r, base - r / 2), l2 = Pt(base + 3.6 * r, base - r / 2);
      ASSERT_EQ(IntersectLineAndCircle(&l1, &l2, &centre, r, out, within), 2) << base << " " << r;
      EXPECT_NEAR(Distance2D(&out[0], &out[1]), std::sqrt(3.0) * r, 1e-9 * r + 1e-9);
      // A miss by 0.3 r.
      sPoint m1 = Pt(base + 2.6 * r, base + 0.3 * r), m2 = Pt(base + 3.6 * r, base + 0.3 * r);
      EXPECT_EQ(IntersectLineAndCircle(&m1, &m2, &centre, r, out, within), 0) << base << " " << r;
      // Tangent lines and circles touch once.
      sPoint t1 = Pt(base + 2 * r, base), t2 = Pt(base + 4 * r, base);
      ASSERT_EQ(IntersectLineAndCircle(&t1, &t2, &centre, r, out, within), 1) << base << " " << r;
      EXPECT_NEAR(out[0].x, base + 3 * r, 1e-6 * r);
      sPoint other = Pt(base + 3 * r, base + r);
      EXPECT_EQ(IntersectCircleAndCircle(&centre, r, &other, r, out), 1) << base << " " << r;
      sPoint crossing = Pt(base + 3.5 * r, base);
      EXPECT_EQ(IntersectCircleAndCircle(&centre, r, &crossing, r, out), 2) << base << " " << r;
    }
  }
}

// The lower semicircle (0, 0)-(2, 0), b = 1, about (1, 0).
class LowerArc : public ::testing::Test {
 protected:
  sPoint s = Pt(0, 0), e = Pt(2, 0);
  const double b = 1.0;
};

TEST_F(LowerArc, LinesAgainstTheArcAndItsCircle) {
  sPoint out[2];
  const sPoint through[2] = {Pt(1, -5), Pt(1, 5)};
  ASSERT_EQ(IntersectLineAndBulgeArc(through, &s, &e, b, out), 1);
  EXPECT_TRUE(Near2D(out[0], 1, -1));
  const sPoint shortLine[2] = {Pt(1, -0.5), Pt(1, 5)};
  EXPECT_EQ(IntersectLineAndBulgeArc(shortLine, &s, &e, b, out), 0);
  EXPECT_EQ(IntersectLineAndBulgeArc(through, &s, &e, 0.0, out), 0);

  sPoint down1 = Pt(1, 5), down2 = Pt(1, -5);  // meets (1, 1) first, then (1, -1)
  ASSERT_EQ(IntersectLineAndPolylineSegment(&s, &e, b, &down1, &down2, out), 1);
  EXPECT_TRUE(Near2D(out[0], 1, -1));  // the point on the arc moved to the front
  ASSERT_EQ(IntersectLineAndExtendedPolylineSegment(&s, &e, b, &down1, &down2, out, nullptr), 2);
  EXPECT_TRUE(Near2D(out[0], 1, 1));
  sPoint below = Pt(1, -3);
  ASSERT_EQ(IntersectLineAndExtendedPolylineSegment(&s, &e, b, &down1, &down2, out, &below), 2);
  EXPECT_TRUE(Near2D(out[0], 1, -1));
  // Straight segments: the meeting point of the infinite lines, wherever it lies.
  sPoint far1 = Pt(7, 5), far2 = Pt(7, 6);
  ASSERT_EQ(IntersectLineAndPolylineSegment(&s, &e, 0.0, &far1, &far2, out), 1);
  EXPECT_TRUE(Near2D(out[0], 7, 0));
  sPoint flat1 = Pt(0, 3), flat2 = Pt(1, 3);
  EXPECT_EQ(IntersectLineAndPolylineSegment(&s, &e, 0.0, &flat1, &flat2, out), 0);
  // Through the circle above the chord only: neither point on the arc.
  sPoint high1 = Pt(-1, 0.5), high2 = Pt(3, 0.5);
  EXPECT_EQ(IntersectLineAndPolylineSegment(&s, &e, b, &high1, &high2, out), 0);
}

TEST(GeometryIntersect, PointOnALineAtADistance) {
  sPoint centre = Pt(0, 0), l1 = Pt(-2, 0), l2 = Pt(2, 0), ref = Pt(3, 0), out;
  ASSERT_TRUE(PointOnLineAtDistanceFromPoint(&centre, 1, &l1, &l2, &out, &ref));
  EXPECT_TRUE(Near2D(out, 1, 0));
  EXPECT_FALSE(PointOnLineAtDistanceFromPoint(&centre, 1, &l1, &l2, &out, nullptr));
  sPoint onAxis = Pt(0, 5);
  ASSERT_TRUE(PointOnLineAtDistanceFromPoint(&centre, 1, &l1, &l2, &out, &onAxis));
  EXPECT_TRUE(Near2D(out, 1, 0));  // a tie takes the second
  sPoint half = Pt(0, 0);
  ASSERT_TRUE(PointOnLineAtDistanceFromPoint(&centre, 1, &half, &l2, &out, nullptr));
  EXPECT_TRUE(Near2D(out, 1, 0));
  EXPECT_FALSE(PointOnLineAtDistanceFromPoint(&centre, 5, &l1, &l2, &out, &ref));
}

TEST(GeometryIntersect, HorizontalLinesAgainstPlanesAndFaces) {
  // The plane z = x through the face (0, 0, 0), (1, 0, 1), (1, 1, 1), (0, 1, 0).
  sPoint c1 = Pt(0, 0, 0), c2 = Pt(1, 0, 1), c3 = Pt(1, 1, 1), c4 = Pt(0, 1, 0), out;
  sPoint l1 = Pt(-1, 0.5, 0.5), l2 = Pt(3, 0.5, 0.5);
  ASSERT_TRUE(HorizontalLineIntersectWithPlane(&l1, &l2, &c1, &c2, &c3, &out));
  EXPECT_TRUE(Near3D(out, 0.5, 0.5, 0.5));
  sPoint sloped = Pt(3, 0.5, 0.6);
  EXPECT_FALSE(HorizontalLineIntersectWithPlane(&l1, &sloped, &c1, &c2, &c3, &out));
  sPoint alongY1 = Pt(0.5, -1, 0.5), alongY2 = Pt(0.5, 3, 0.5);  // runs along the plane's contour
  EXPECT_FALSE(HorizontalLineIntersectWithPlane(&alongY1, &alongY2, &c1, &c2, &c3, &out));

  sPoint hits[2];
  ASSERT_EQ(HorizontalLineIntersectWith3DFace(&l1, &l2, &c1, &c2, &c3, &c4, hits), 1);
  EXPECT_TRUE(Near3D(hits[0], 0.5, 0.5, 0.5));
  sPoint high1 = Pt(-1, 0.5, 2), high2 = Pt(3, 0.5, 2);
  EXPECT_EQ(HorizontalLineIntersectWith3DFace(&high1, &high2, &c1, &c2, &c3, &c4, hits), 0);
  sPoint outside1 = Pt(-1, 3, 0.5), outside2 = Pt(3, 3, 0.5);
  EXPECT_EQ(HorizontalLineIntersectWith3DFace(&outside1, &outside2, &c1, &c2, &c3, &c4, hits), 0);

  // A line lying in a horizontal face is cut by its edges.
  sPoint f1 = Pt(0, 0), f2 = Pt(1, 0), f3 = Pt(1, 1), f4 = Pt(0, 1), in1 = Pt(-1, 0.5), in2 = Pt(2, 0.5);
  ASSERT_EQ(HorizontalLineIntersectWith3DFace(&in1, &in2, &f1, &f2, &f3, &f4, hits), 2);
  EXPECT_TRUE(Near3D(hits[0], 1, 0.5, 0, 1e-9));
  EXPECT_TRUE(Near3D(hits[1], 0, 0.5, 0, 1e-9));
}

TEST(GeometryIntersect, NearestPointsOfTwoStraightSegments) {
  const sPoint a[2] = {Pt(0, 0), Pt(1, 0)};
  const sPoint b[2] = {Pt(5, 5), Pt(3, 1)};
  sPoint outA, outB;
  double d = 0;
  ASSERT_TRUE(LinesNearestEndPoints(a, b, &outA, &outB, &d));
  EXPECT_TRUE(Near2D(outA, 1, 0));
  EXPECT_TRUE(Near2D(outB, 3, 1));
  EXPECT_DOUBLE_EQ(d, std::sqrt(5.0));
  EXPECT_FALSE(LinesNearestEndPoints(nullptr, b, &outA, &outB, &d));

  // Crossing segments are not detected: an end point is always involved.
  sPoint x1 = Pt(-1, 0), x2 = Pt(1, 0), y1 = Pt(0, -1), y2 = Pt(0, 1);
  ASSERT_TRUE(LineLineNearPoints(&x1, &x2, &y1, &y2, &outA, &outB, &d));
  EXPECT_DOUBLE_EQ(d, 1);
  EXPECT_TRUE(Near2D(outA, 0, 0));
  EXPECT_TRUE(Near2D(outB, 0, -1));
  sPoint p1 = Pt(0, 0), p2 = Pt(10, 0), q1 = Pt(2, 3), q2 = Pt(5, 4);
  ASSERT_TRUE(LineLineNearPoints(&p1, &p2, &q1, &q2, &outA, &outB, &d));
  EXPECT_TRUE(Near2D(outA, 2, 0));
  EXPECT_TRUE(Near2D(outB, 2, 3));
  EXPECT_DOUBLE_EQ(d, 3);
  sPoint r1 = Pt(3, 1), r2 = Pt(4, 2);
  ASSERT_TRUE(LineLineNearPoints(&a[0], &a[1], &r1, &r2, &outA, &outB, &d));  // no foot within
  EXPECT_TRUE(Near2D(outA, 1, 0));
  EXPECT_TRUE(Near2D(outB, 3, 1));
}

TEST(GeometryIntersect, NearestPointsWithArcs) {
  // The upper semicircle of the unit circle about (1, 0): clockwise from (0, 0) to (2, 0).
  sPoint s = Pt(0, 0), e = Pt(2, 0), l1 = Pt(-1, 3), l2 = Pt(3, 3), outLine, outArc;
  double d = 0;
  ASSERT_TRUE(LineArcNearPoints(&l1, &l2, &s, &e, -1.0, &outLine, &outArc, &d));
  EXPECT_TRUE(Near2D(outLine, 1, 3));
  EXPECT_TRUE(Near2D(outArc, 1, 1));
  EXPECT_DOUBLE_EQ(d, 2);
  // A line off to the side: its first end's direction from the centre meets the arc.
  sPoint side1 = Pt(5, 1), side2 = Pt(5, 4);
  ASSERT_TRUE(LineArcNearPoints(&side1, &side2, &s, &e, -1.0, &outLine, &outArc, &d));
  EXPECT_TRUE(Near2D(outLine, 5, 1));
  EXPECT_NEAR(d, std::sqrt(17.0) - 1, 1e-12);
  // Below the chord: the arc's ends decide.
  sPoint under1 = Pt(-1, -2), under2 = Pt(3, -2);
  ASSERT_TRUE(LineArcNearPoints(&under1, &under2, &s, &e, -1.0, &outLine, &outArc, &d));
  EXPECT_DOUBLE_EQ(d, 2);
  EXPECT_TRUE(Near2D(outArc, 0, 0));
  EXPECT_FALSE(LineArcNearPoints(&l1, &l2, &s, &e, 0.0, &outLine, &outArc, &d));

  // Two arcs facing each other across a gap: the upper half about (0, 0) and the lower half about (0, 5).
  sPoint s1 = Pt(1, 0), e1 = Pt(-1, 0), s2 = Pt(-1, 5), e2 = Pt(1, 5), o1, o2;
  ASSERT_TRUE(ArcArcNearPoints(&s1, &e1, 1.0, &s2, &e2, 1.0, &o1, &o2, &d));
  EXPECT_TRUE(Near2D(o1, 0, 1));
  EXPECT_TRUE(Near2D(o2, 0, 4));
  EXPECT_DOUBLE_EQ(d, 3);
  // Turned away from each other: the end points decide.
  ASSERT_TRUE(ArcArcNearPoints(&e1, &s1, 1.0, &e2, &s2, 1.0, &o1, &o2, &d));
  EXPECT_DOUBLE_EQ(d, 5);
  EXPECT_FALSE(ArcArcNearPoints(&s1, &e1, 1.0, &s1, &e1, 1.0, &o1, &o2, &d));  // one centre
  EXPECT_FALSE(ArcArcNearPoints(&s1, &e1, 0.0, &s2, &e2, 1.0, &o1, &o2, &d));
}

} // namespace
