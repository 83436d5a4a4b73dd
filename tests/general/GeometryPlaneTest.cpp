// Plane tests, circles and fillets: sides, crossings, containment, rectangle overlap, bisector circles,
// circle meeting points and the line fillet.
#include "general/GEN_PLANE.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the plane routines against figures with known answers: sides and crossings, containment,
// rectangle overlap, circles and the fillet between two segments. Tables of cases cover the
// boundaries, where touching, collinear or equal input decides the result, and the failing points
// are printed with the message. Outputs are often preset to odd values or reused, so each
// expectation depends on the call before it. LineFillet also changes its input points, which is
// why later cases there declare new ones.
const double kPi = GEN_PI;

// The rectangle (0, 0)-(w, h) with the corner order c1, c2, c4, c3 round its boundary.
sRect Rect(double x0, double y0, double x1, double y1) {
  sRect r;
  r.ref = Pt(x0, y0);
  // c3 is the upper left corner and c4 the upper right, so joining c1, c2, c3, c4 in number order
  // would cross the rectangle.
  r.c1 = Pt(x0, y0);
  r.c2 = Pt(x1, y0);
  r.c3 = Pt(x0, y1);
  r.c4 = Pt(x1, y1);
  return r;
}

TEST(GeometryPlane, SidesAndCrossings) {
  sPoint a = Pt(0, 0), b = Pt(1, 0), up = Pt(5, 1), down = Pt(5, -1), on = Pt(5, 0);
  EXPECT_EQ(SideOfLine(&a, &b, &up), 1);
  EXPECT_EQ(SideOfLine(&a, &b, &down), -1);
  // The points at x = 5 lie past b, so the side is taken from the endless line and not from the
  // segment.
  EXPECT_EQ(SideOfLine(&a, &b, &on), 0);
  sPoint east = Pt(3, 0);
  EXPECT_EQ(SideOfBearing(&a, kPi / 2, &east), -1);  // heading north, east is right
  EXPECT_EQ(SideOfBearing(&a, 0, &up), 1);

  struct Case {
    sPoint a1, a2, b1, b2;
    int32_t crosses;
  } cases[] = {
      {Pt(0, 0), Pt(2, 0), Pt(1, 0), Pt(1, 1), 1},    // touching end
      {Pt(0, 0), Pt(2, 0), Pt(3, -1), Pt(3, 1), 0},   // apart
      {Pt(0, 0), Pt(2, 0), Pt(1, -1), Pt(1, 1), 1},   // crossing
      {Pt(0, 0), Pt(2, 0), Pt(1, 0), Pt(3, 0), 0},    // collinear overlap
      {Pt(0, 0), Pt(2, 2), Pt(0, 2), Pt(2, 0), 1},
  };
  // Touching counts as crossing, but collinear segments give 0 even where they overlap, since they
  // have no single crossing point.
  for (const Case &c : cases)
    EXPECT_EQ(FastLinesIntersect(&c.a1, &c.a2, &c.b1, &c.b2), c.crosses) << c.b1.x << "," << c.b1.y;
}

TEST(GeometryPlane, PointInTriangleAndQuadrilateralIncludeTheBoundary) {
  sPoint c1 = Pt(0, 0), c2 = Pt(4, 0), c3 = Pt(0, 4);
  struct Case {
    sPoint p;
    int32_t in;
  } cases[] = {{Pt(0, 0), 1}, {Pt(2, 0), 1}, {Pt(1, 1), 1}, {Pt(2, 2), 1}, {Pt(3, 3), 0}, {Pt(5, 1), 0},
               {Pt(-1, 1), 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(IsPointInTriangle(&c.p, &c1, &c2, &c3), c.in) << c.p.x << "," << c.p.y;
    // Swapping c2 and c3 reverses the winding; the answer must not depend on it.
    EXPECT_EQ(IsPointInTriangle(&c.p, &c1, &c3, &c2), c.in) << "clockwise " << c.p.x << "," << c.p.y;
  }
  sPoint q1 = Pt(0, 0), q2 = Pt(4, 0), q3 = Pt(5, 3), q4 = Pt(1, 3), inside = Pt(2.5, 1.5), corner = Pt(5, 3),
         leftOfSlant = Pt(0.2, 2.5);
  EXPECT_EQ(IsPointInParallelogram(&inside, &q1, &q2, &q3, &q4), 1);
  EXPECT_EQ(IsPointInParallelogram(&corner, &q1, &q2, &q3, &q4), 1);
  // The slanted side runs from (0, 0) to (1, 3) and is at x = 0.83 when y = 2.5, so x = 0.2 is
  // outside.
  EXPECT_EQ(IsPointInParallelogram(&leftOfSlant, &q1, &q2, &q3, &q4), 0);  // in the box, outside the shape
}

TEST(GeometryPlane, PointInRectangle) {
  sRect r = Rect(0, 0, 4, 2);
  sPoint inside = Pt(1, 1), edge = Pt(4, 1), outside = Pt(5, 1), below = Pt(1, -0.1);
  EXPECT_EQ(PointInRectangle(&r, &inside), 1);
  EXPECT_EQ(PointInRectangle(&r, &edge), 1);
  EXPECT_EQ(PointInRectangle(&r, &outside), 0);
  EXPECT_EQ(PointInRectangle(&r, &below), 0);
  // A null rectangle or point gives 0, the same answer as a point outside.
  EXPECT_EQ(PointInRectangle(nullptr, &inside), 0);
  EXPECT_EQ(PointInRectangle(&r, nullptr), 0);
}

TEST(GeometryPlane, RectanglesOverlapAndSayWhichContainsWhich) {
  sRect big = Rect(0, 0, 10, 10), small = Rect(2, 2, 4, 4), corner = Rect(8, 8, 12, 12), apart = Rect(20, 0, 25, 5);
  sRect wide = Rect(-3, -1, 3, 1), tall = Rect(-1, -3, 1, 3);
  // The mode is 1 when the first rectangle contains the second, 2 when the second contains the
  // first, and 0 when they overlap without containment.
  int32_t mode = -1;
  EXPECT_EQ(RectanglesOverlap(&big, &small, &mode), 1);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(RectanglesOverlap(&small, &big, &mode), 1);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(RectanglesOverlap(&big, &corner, &mode), 1);
  EXPECT_EQ(mode, 0);
  // The corners of wide are at x = -3 and 3, outside tall's -1 to 1, and tall's are outside wide
  // in y. A test of corners alone would miss this overlap.
  EXPECT_EQ(RectanglesOverlap(&wide, &tall, &mode), 1);  // a cross: no corner inside either
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(RectanglesOverlap(&big, &apart, &mode), 0);
  EXPECT_EQ(RectanglesOverlap(nullptr, &apart, &mode), 0);
}

TEST(GeometryPlane, PointInCircleIsTheDistanceFromTheEdge) {
  sPoint origin = Pt(0, 0);
  struct Case {
    sPoint p;
    double r, value;
  } cases[] = {{Pt(3, 4), 5, 0},   {Pt(0, 2), 1, 1},  {Pt(0, 0), 1, -1},
               {Pt(-2, 0), 3, -1}, {Pt(1, 1), 1, std::sqrt(2.0) - 1}};
  // The value is the distance to the centre minus the radius: negative inside, 0 on the edge, as
  // (3, 4) with radius 5 shows.
  for (const Case &c : cases) EXPECT_NEAR(PointInCircle(&c.p, c.r, &origin), c.value, 1e-12) << c.p.x << "," << c.p.y;
  // A null point gives 3.0, twice the radius, which is positive and so reads as outside.
  EXPECT_EQ(PointInCircle(nullptr, 1.5, &origin), 3.0);
}

TEST(GeometryPlane, LinesByPointAndDirection) {
  sPoint p1 = Pt(0, 0), p2 = Pt(1, 1), out;
  PtAndAngleIntersection(&p1, 0, &p2, -kPi / 2, &out);
  EXPECT_TRUE(Near3D(out, 1, 0, 0, 1e-9));
  // The first line is vertical and has no finite slope; it must still meet y = x at (1, 1).
  PtAndAngleIntersection(&p2, kPi / 2, &p1, kPi / 4, &out);
  EXPECT_TRUE(Near2D(out, 1, 1, 1e-9));
  sPoint p3 = Pt(0, 3);
  PtAndAngleIntersection(&p1, kPi / 4, &p3, -kPi / 4, &out);
  EXPECT_TRUE(Near2D(out, 1.5, 1.5, 1e-9));
  sPoint above = Pt(0, 1);
  PtAndAngleIntersection(&p1, 0, &above, 0, &out);  // parallel: pulled apart, they meet far away
  EXPECT_GT(std::fabs(out.x), 1e6);
  // The far meeting point is still a finite number, so a check for infinity does not reveal
  // parallel lines.
  EXPECT_TRUE(std::isfinite(out.x));
}

TEST(GeometryPlane, CirclesByPerpendicularBisectors) {
  sPoint p1 = Pt(1, 0), p2 = Pt(0, 1), p3 = Pt(-1, 0), centre;
  // The bisectors of the two chords are y = x and y = -x, which meet at the origin.
  Circle3PCenter(&p1, &p2, &p3, &centre);
  EXPECT_TRUE(Near3D(centre, 0, 0, 0, 1e-9));
  EXPECT_NEAR(Circle3PRadius(&p1, &p2, &p3, nullptr), 1, 1e-9);
  EXPECT_NEAR(Circle3PRadiusSQRD(&p1, &p2, &p3, &centre), 1, 1e-9);
  // Through (1, 1) and (0, 0), touching the x axis at (0, 0): the unit circle about (0, 1).
  sPoint q1 = Pt(1, 1), q2 = Pt(0, 0);
  // The tangent applies at the second point. The centre lies on its perpendicular x = 0 and on the
  // bisector x + y = 1, hence (0, 1).
  Circle2PAndTangentCenter(&q1, &q2, 0, &centre);
  EXPECT_TRUE(Near2D(centre, 0, 1, 1e-9));
  EXPECT_NEAR(Circle2PAndTangentRadius(&q1, &q2, 0, &centre), 1, 1e-9);
  // A tangent of pi is the same line as one of 0, so the circle is the same; the centre output may
  // be null.
  EXPECT_NEAR(Circle2PAndTangentRadiusSQRD(&q1, &q2, kPi, nullptr), 1, 1e-9);
}

TEST(GeometryPlane, CircleIntersectGivesTwoPointsOrNone) {
  sPoint c1 = Pt(0, 0), c2 = Pt(1, 0), two = Pt(2, 0), out1 = Pt(9, 9, 9), out2 = Pt(9, 9, 9);
  // The fifth argument is the distance between the centres, and 0 has it worked out. The chord is
  // at x = 0.5 with half length sqrt(1 - 0.25), and out1 is the point left of the direction from
  // c1 to c2.
  ASSERT_EQ(CircleIntersect(&c1, 1, &c2, 1, 0, &out1, &out2), 1);
  EXPECT_TRUE(Near3D(out1, 0.5, std::sqrt(0.75), 0, 1e-12));
  EXPECT_TRUE(Near3D(out2, 0.5, -std::sqrt(0.75), 0, 1e-12));
  ASSERT_EQ(CircleIntersect(&c1, 1, &c2, 1, 1.0, &out1, &out2), 1);  // distance given
  EXPECT_TRUE(Near2D(out1, 0.5, std::sqrt(0.75), 1e-12));
  // Touching from outside, where the distance equals the sum of the radii, counts as no meeting;
  // touching from inside, further down, returns 1 with the same point twice.
  EXPECT_EQ(CircleIntersect(&c1, 1, &two, 1, 0, &out1, &out2), 0);    // touching outside
  EXPECT_EQ(CircleIntersect(&c1, 5, &c2, 1, 0, &out1, &out2), 0);     // one inside the other
  out1 = out2 = Pt(9, 9, 9);
  EXPECT_EQ(CircleIntersect(&c1, 1, &c1, 1, 0, &out1, &out2), 0);     // one centre, one radius
  EXPECT_TRUE(Near3D(out1, 9, 9, 9));
  ASSERT_EQ(CircleIntersect(&c1, 2, &c2, 1, 0, &out1, &out2), 1);     // touching inside
  // The tolerance is wider here because a square root turns a rounding error near 1e-16 into one
  // near 1e-8.
  EXPECT_TRUE(Near2D(out1, 2, 0, 1e-7));
  EXPECT_TRUE(Near2D(out2, 2, 0, 1e-7));
  // Radii 0.2 and 0.1 a computed 0.1 apart: rounding must not turn the touching point into NaN.
  sPoint tenth = Pt(0.2 - 0.1, 0);
  // On paper the half chord is the root of 0.04 - 0.04. Rounding can push that just below zero,
  // where a plain square root gives NaN.
  ASSERT_EQ(CircleIntersect(&c1, 0.2, &tenth, 0.1, 0, &out1, &out2), 1);
  EXPECT_TRUE(Near2D(out1, 0.2, 0, 1e-7));
  EXPECT_TRUE(Near2D(out2, 0.2, 0, 1e-7));
}

TEST(GeometryPlane, LineEnteringACircle) {
  sPoint centre = Pt(0, 0), p = Pt(-5, 0.5), out;
  double angle = 0;
  ASSERT_EQ(LineToCircleIntersect(&centre, 1, &p, 0, &out, &angle), 1);
  EXPECT_TRUE(Near3D(out, -std::sqrt(0.75), 0.5, 0, 1e-9));
  // The entry lies at 5pi/6 seen from the centre, and the angle returned is that less pi/2.
  EXPECT_NEAR(angle, kPi / 3, 1e-9);
  // The point is west of the circle and heads away from it, yet the call succeeds: the line also
  // runs backwards through the point.
  ASSERT_EQ(LineToCircleIntersect(&centre, 1, &p, kPi, nullptr, &angle), 1);  // westward enters on the east
  EXPECT_NEAR(angle, -kPi / 3, 1e-9);  // the entry (sqrt(0.75), 0.5) lies at pi/6
  sPoint far = Pt(-5, 2);
  EXPECT_EQ(LineToCircleIntersect(&centre, 1, &far, 0, &out, &angle), 0);
}

TEST(GeometryPlane, FilletHelpersOfTheLineFormAXPlusBYPlusC) {
  double a, b, c;
  sPoint p = Pt(0, 0), q = Pt(10, 0), pt = Pt(-2, 2), u = Pt(1, 0), v = Pt(0, 3), zero = Pt(0, 0);
  // The coefficients are a = y2 - y1 = 0 and b = x1 - x2 = -10, not normalised, and the return is
  // the last pointer passed.
  EXPECT_EQ(linecoef(&a, &b, &c, &p, &q), &q);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, -10);
  EXPECT_EQ(c, 0);
  // (0 * -2 - 10 * 2 + 0) / 10 = -2, so a point left of the direction from p to q is negative.
  EXPECT_DOUBLE_EQ(linetopoint(a, b, c, &pt), -2);  // signed
  EXPECT_EQ(linetopoint(0, 0, 5, &pt), 0);
  double x = 9, y = 9;
  EXPECT_EQ(pointperp(&x, &y, a, b, c, &pt), &pt);
  EXPECT_DOUBLE_EQ(x, -2);
  EXPECT_DOUBLE_EQ(y, 0);
  // With a and b both zero there is no line, and the foot is written as (0, 0) instead of keeping
  // the old values.
  pointperp(&x, &y, 0, 0, 1, &pt);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // The result is the angle between the vectors, not their dot product, which would be 0 here.
  EXPECT_NEAR(dot2(&u, &v), kPi / 2, 1e-12);
  EXPECT_EQ(dot2(&u, &zero), 0);
}

TEST(GeometryPlane, LineFilletReplacesTheInnerEndsWithTangentPoints) {
  sPoint a1 = Pt(-10, 0), a2 = Pt(0, 0), b1 = Pt(0, 0), b2 = Pt(0, 10), centre;
  double start = 0, sweep = 0;
  // At a right angle the tangent points lie one radius from the corner, at (-2, 0) and (0, 2).
  // They overwrite a2 and b1, while a1 and b2 stay as they are and serve again below.
  ASSERT_EQ(LineFillet(&a1, &a2, &b1, &b2, 2, &centre, &start, &sweep), 1);
  EXPECT_TRUE(Near2D(centre, -2, 2, 1e-12));
  EXPECT_TRUE(Near3D(a2, -2, 0, 0, 1e-12));
  EXPECT_TRUE(Near3D(b1, 0, 2, 0, 1e-12));
  // From the centre (-2, 2) the arc starts straight down at a2 and sweeps a quarter turn
  // counter-clockwise to b1.
  EXPECT_NEAR(start, -kPi / 2, 1e-12);
  EXPECT_NEAR(sweep, kPi / 2, 1e-12);
  // The mirror image turns the other way.
  sPoint m2 = Pt(0, 0), n1 = Pt(0, 0), n2 = Pt(0, -10);
  ASSERT_EQ(LineFillet(&a1, &m2, &n1, &n2, 2, &centre, &start, &sweep), 1);
  EXPECT_TRUE(Near2D(centre, -2, -2, 1e-12));
  EXPECT_NEAR(sweep, -kPi / 2, 1e-12);
  // Too large a radius for the segments, and parallel segments: nothing changes.
  sPoint k2 = Pt(0, 0), k1 = Pt(0, 0);
  // A radius of 20 needs tangent points 20 from the corner, but the segments are 10 long.
  EXPECT_EQ(LineFillet(&a1, &k2, &k1, &b2, 20, &centre, &start, &sweep), 0);
  EXPECT_TRUE(Near2D(k2, 0, 0));
  EXPECT_TRUE(Near2D(k1, 0, 0));
  sPoint pa2 = Pt(0, 0), pb1 = Pt(0, 1), pb2 = Pt(-10, 1);
  EXPECT_EQ(LineFillet(&a1, &pa2, &pb1, &pb2, 0.5, &centre, &start, &sweep), 0);
}

} // namespace
