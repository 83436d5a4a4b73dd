// Lines, bearing lines and projections: distances, feet, extent and side tests, left offsets, and the
// plane and 3D-face operations.
#include "general/GEN_LINES.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Runs the line routines on small figures whose answers can be worked by hand, then sets one
// routine against a parametric formula on 2000 random lines. The fixtures AlongX and SquareFace
// give their tests fresh points, because GoogleTest builds a new fixture object for each TEST_F.
// Many results come back through pointers into variables that are reused from call to call, so an
// expectation reads what the call just above it left, and the two must stay together. ASSERT_TRUE
// stops a test where the output read next would mean nothing after a failed call.
const double kPi = GEN_PI;

// The segment (0, 0)-(10, 0) along +x.
class AlongX : public ::testing::Test {
 protected:
  sPoint p1 = Pt(0, 0), p2 = Pt(10, 0);
};

TEST_F(AlongX, DistanceToLineClampsToTheEndsOnlyWhenAsked) {
  struct Case {
    sPoint pt;
    double clamped, unclamped;
  } cases[] = {{Pt(0, 5), 25, 25}, {Pt(15, 0), 25, 0}, {Pt(13, 4), 25, 16}, {Pt(-3, -2), 13, 4}, {Pt(4, -1), 1, 1}};
  // For (13, 4) the unclamped foot is (13, 0), giving 4 squared = 16, while clamping moves it to
  // (10, 0), giving 9 + 16 = 25.
  for (const Case &c : cases) {
    EXPECT_DOUBLE_EQ(DistanceToLine2DSQRD(&p1, &p2, 1, &c.pt), c.clamped) << c.pt.x << "," << c.pt.y;
    EXPECT_DOUBLE_EQ(DistanceToLine2DSQRD(&p1, &p2, 0, &c.pt), c.unclamped) << c.pt.x << "," << c.pt.y;
    // Takes the point first, unlike the squared form, and has no clamp flag: it measures to the
    // segment, hence the root of the clamped value.
    EXPECT_DOUBLE_EQ(DistanceToLine2D(&c.pt, &p1, &p2), std::sqrt(c.clamped));
  }
  sPoint high = Pt(5, 3, 4);
  // The point is 3 away in plan and 4 above the line, so the distance in space is 5.
  EXPECT_DOUBLE_EQ(DistanceToLine3D(&high, &p1, &p2), 5);
  EXPECT_DOUBLE_EQ(DistanceToLine3DSQRD(&p1, &p2, 0, &high), 25);
  sPoint far = Pt(3, 4);
  EXPECT_DOUBLE_EQ(DistanceToLine2DSQRD(&p1, &p1, 0, &far), 25);  // a point-line measures to p1
  // This 5 is the length from p1 to the foot at (5, 0), not the distance from the point to the
  // line.
  EXPECT_DOUBLE_EQ(ProjectedPointOntoLineDistance(&p1, &p2, &high), 5);
  EXPECT_EQ(ProjectedPointOntoLineDistance(&p1, &p1, &high), 0);
}

TEST_F(AlongX, NearestPointOnLineFlagsOnlyStrictlyInteriorFeet) {
  sPoint out;
  // Starting at 7 shows that the first call really writes 0 to the flag.
  int32_t within = 7;
  sPoint behind = Pt(-3, 2);
  NearestPointOnLine(&p1, &p2, 0, &behind, &out, &within);
  EXPECT_TRUE(Near3D(out, -3, 0, 0));
  EXPECT_EQ(within, 0);
  NearestPointOnLine(&p1, &p2, 1, &behind, &out, &within);
  EXPECT_TRUE(Near3D(out, 0, 0, 0));
  sPoint inside = Pt(4, 3);
  NearestPointOnLine(&p1, &p2, 1, &inside, &out, &within);
  EXPECT_TRUE(Near3D(out, 4, 0, 0));
  EXPECT_EQ(within, 1);
  sPoint beyond = Pt(13, 1);
  // The flag pointer may be null when the caller needs just the point.
  NearestPointOnLine(&p1, &p2, 1, &beyond, &out, nullptr);
  EXPECT_TRUE(Near3D(out, 10, 0, 0));
  NearestPointOnLine(&p1, &p2, 0, &beyond, &out, &within);
  EXPECT_TRUE(Near3D(out, 13, 0, 0));
  EXPECT_EQ(within, 0);
  sPoint raised = Pt(-3, 2, 5);  // a query above the line still has its foot straight below
  NearestPointOnLine(&p1, &p2, 0, &raised, &out, &within);
  EXPECT_TRUE(Near3D(out, -3, 0, 0));
  sPoint raisedInside = Pt(4, 3, -2);
  NearestPointOnLine(&p1, &p2, 0, &raisedInside, &out, &within);
  EXPECT_TRUE(Near3D(out, 4, 0, 0));
  NearestPointOnLine(&p1, &p1, 0, &beyond, &out, &within);  // degenerate line
  EXPECT_TRUE(Near3D(out, 0, 0, 0));
}

TEST_F(AlongX, FeetOfPerpendiculars) {
  sPoint pt = Pt(4, 3, 9), out;
  ASSERT_TRUE(ProjectedPointOntoLine(&p1, &p2, &pt, &out));
  EXPECT_TRUE(Near3D(out, 4, 0, 0));
  EXPECT_TRUE(ProjectedPointOntoLine(&p1, &p2, &pt, nullptr));
  EXPECT_FALSE(ProjectedPointOntoLine(&p1, &p1, &pt, &out));
  // The pair lies at z = 5, so the zero z expected below shows that the 2D form drops the height
  // of the line.
  const sPoint pair[2] = {Pt(0, 0, 5), Pt(10, 0, 5)};
  ASSERT_TRUE(ProjectedPointOntoLine2D(pair, &pt, &out));
  EXPECT_TRUE(Near3D(out, 4, 0, 0));
  sPoint beyond = Pt(12, 1);
  // A false return here still leaves the unclamped foot in out, so the result must be checked
  // before out is taken as a point of the segment.
  EXPECT_FALSE(ProjectedPointOntoFiniteLine2D(pair, &beyond, &out));
  EXPECT_TRUE(Near2D(out, 12, 0));
  double d = 0;
  ASSERT_TRUE(ProjectedPointOntoFiniteLineDistance(&p1, &p2, &pt, &out, &d, true));
  EXPECT_DOUBLE_EQ(d, 9);
  // The pair is at z = 5 and the point at z = 9; a distance in space would be 5, so the 3 shows
  // that heights are left out.
  ASSERT_TRUE(ProjectedPointOntoFiniteLineDistance(pair, &pt, &out, &d));
  EXPECT_DOUBLE_EQ(d, 3);
  // dir is a direction from p1, not a second point. Its length does not limit the foot: (4, 3)
  // lands on (0, 3), beyond (0, 2).
  sPoint dir = Pt(0, 2), zero = Pt(0, 0);
  out = Pt(-1, -1, -1);
  EXPECT_TRUE(ProjectedPointOntoLineVec2D(&p1, &dir, &pt, &out));
  EXPECT_TRUE(Near3D(out, 0, 3, 0));
  out = Pt(-1, -1, -1);
  // The return is true even with a zero direction, so it does not tell the caller that out was
  // set.
  EXPECT_TRUE(ProjectedPointOntoLineVec2D(&p1, &zero, &pt, &out));
  EXPECT_TRUE(Near3D(out, -1, -1, -1));  // nothing written for a zero direction
  // A null output makes this routine return false, whereas ProjectedPointOntoLine accepts one and
  // returns true.
  EXPECT_FALSE(ProjectedPointOntoLineVec2D(&p1, &dir, &pt, nullptr));
}

// Bearings are radians counter-clockwise from +x: 0 is east and -pi/2 south.
// Distance2DAlongBearing is signed, negative behind the origin, while the distances to the bearing
// line and to its perpendicular are not.
TEST(GeometryBearings, AlongAndAcrossABearingLine) {
  sPoint origin = Pt(1, 1), ahead = Pt(6, 1), behind = Pt(-4, 1), abeam = Pt(6, 1), off = Pt(4, 5);
  EXPECT_NEAR(Distance2DAlongBearing(&origin, 0, &ahead), 5, 1e-12);
  EXPECT_NEAR(Distance2DAlongBearing(&origin, 0, &behind), -5, 1e-12);
  // Heading south, the perpendicular runs exactly east: a point on it counts as ahead.
  EXPECT_NEAR(Distance2DAlongBearing(&origin, -kPi / 2, &abeam), 5, 1e-12);
  // From the origin (1, 1), off lies 3 along and 4 across, so the line is 4 away and its
  // perpendicular 3.
  EXPECT_NEAR(DistanceToBearing(&origin, 0, &off), 4, 1e-9);
  EXPECT_NEAR(DistanceToBearingSQRD(&origin, 0, &off), 16, 1e-7);
  EXPECT_NEAR(DistanceToRightAngleToBearing(&origin, 0, &off), 3, 1e-9);
  EXPECT_NEAR(DistanceToRightAngleToBearing(&origin, 0, &behind), 5, 1e-9);
  // Turned north, the 4 becomes the part along the bearing, and its square is 16.
  EXPECT_NEAR(DistanceToRightAngleToBearingSQRD(&origin, kPi / 2, &off), 16, 1e-7);

  sPoint out;
  sPoint behindOff = Pt(-3, 4, 2);
  // The third argument limits the result to points ahead. This point lies 4 behind, so it falls
  // back to the origin; with 0 the foot is (-3, 1).
  NearestPointOnBearing(&origin, 0, 1, &behindOff, &out);
  EXPECT_TRUE(Near3D(out, 1, 1, 0));  // ahead only: the origin itself
  NearestPointOnBearing(&origin, 0, 0, &behindOff, &out);
  EXPECT_TRUE(Near2D(out, -3, 1, 1e-9));
  NearestPointOnBearing(&origin, 0, 1, &off, &out);
  EXPECT_TRUE(Near2D(out, 4, 1, 1e-9));
}

TEST(GeometryLines, ExtentAndSideTests) {
  sPoint a = Pt(0, 0), b = Pt(10, 0);
  sPoint offLineBetween = Pt(5, 100), past = Pt(11, 0), nearEnd = Pt(10 + 5e-9, 0), offLineNear = Pt(5, 4);
  // With the vectors from the point to both ends, (5, 4) gives -25 + 16 = -9 and is accepted,
  // while (5, 100) gives -25 + 10000 = 9975 and is refused.
  EXPECT_TRUE(sPointIsOnFiniteLine(&a, &b, &offLineNear));  // a pure dot-product test, not a distance
  EXPECT_FALSE(sPointIsOnFiniteLine(&a, &b, &offLineBetween));
  EXPECT_FALSE(sPointIsOnFiniteLine(&a, &b, &past));
  // 5e-9 past the end still counts, so the test has a small tolerance.
  EXPECT_TRUE(sPointIsOnFiniteLine(&a, &b, &nearEnd));
  // Here the foot on the line decides: (5, 100) is refused above but passes now, because its foot
  // (5, 0) lies between the ends. The ends themselves count as within.
  EXPECT_EQ(PointWithinLineExtent(&offLineBetween, &a, &b), 1);
  EXPECT_EQ(PointWithinLineExtent(&b, &a, &b), 1);
  EXPECT_EQ(PointWithinLineExtent(&past, &a, &b), 0);
  // On a zero-length line the point itself is within and another point is not.
  EXPECT_EQ(IsClosestPointWithinFiniteLine(&a, &a, &a), 1);
  EXPECT_EQ(IsClosestPointWithinFiniteLine(&a, &a, &b), 0);
  sPoint a3 = Pt(0, 0, 0), b3 = Pt(0, 0, 10), mid3 = Pt(1, 1, 5), over3 = Pt(0, 0, 11);
  EXPECT_EQ(IsClosestPointWithinFiniteLine3D(&a3, &b3, &mid3), 1);
  EXPECT_EQ(IsClosestPointWithinFiniteLine3D(&a3, &b3, &over3), 0);
  // The result is 1 for a point beside the segment and 0 for (11, 0), past its end. A zero-length
  // line gives 1 even for that point.
  EXPECT_EQ(IsPointAheadOfFiniteVectorLine(&a, &b, &offLineBetween), 1);
  EXPECT_EQ(IsPointAheadOfFiniteVectorLine(&a, &b, &past), 0);
  EXPECT_EQ(IsPointAheadOfFiniteVectorLine(&a, &a, &past), 1);
  sPoint left = Pt(5, 1), right = Pt(5, -1);
  EXPECT_EQ(PointOnLeftOfLine(&a, &b, &left), 1);
  EXPECT_EQ(PointOnLeftOfLine(&a, &b, &right), 0);
  // A point exactly on the line's extension counts as left, so 1 does not mean strictly left.
  EXPECT_EQ(PointOnLeftOfLine(&a, &b, &past), 1);

  const sPoint straight[3] = {Pt(0, 0), Pt(1, 1e-10), Pt(2, 0)};
  const sPoint reversal[3] = {Pt(0, 0), Pt(2, 0), Pt(1, 0)};
  const sPoint bent[3] = {Pt(0, 0), Pt(1, 0), Pt(2, 1)};
  const sPoint repeated[3] = {Pt(0, 0), Pt(0, 0), Pt(2, 0)};
  EXPECT_TRUE(ThreePointsFormStraightLine(straight, 1e-8));
  // Doubling back is still straight: the order of the points along the line does not matter.
  EXPECT_TRUE(ThreePointsFormStraightLine(reversal, 1e-8));
  EXPECT_FALSE(ThreePointsFormStraightLine(bent, 1e-8));
  // Two equal points give no direction to compare, so the answer is false even though a line could
  // be drawn through them.
  EXPECT_FALSE(ThreePointsFormStraightLine(repeated, 1e-8));

  const sPoint lineA[2] = {Pt(0, 0, 7), Pt(1, 0, 8)};
  const sPoint lineB[2] = {Pt(5, 5), Pt(0, 1e-9, 3)};
  sPoint shared;
  // The match is made in plan: A's first end and B's second are 1e-9 apart there, under the 1e-7
  // limit, although their heights are 7 and 3.
  ASSERT_TRUE(Two2DLinesHaveCoincidentEndPoint(lineA, lineB, 1e-7, &shared));
  EXPECT_TRUE(Near3D(shared, 0, 0, 7));  // A's end, with its z
  const sPoint lineC[2] = {Pt(5, 5), Pt(6, 6)};
  EXPECT_FALSE(Two2DLinesHaveCoincidentEndPoint(lineA, lineC, 1e-7, &shared));

  const sPoint pairA[2] = {Pt(0, 0), Pt(10, 0)};
  const sPoint pairB[2] = {Pt(0, 2), Pt(10, 2)};
  sPoint between = Pt(5, 1), nearA = Pt(5, 0.5);
  // The return is one of the two array pointers passed in, not a copy, so these checks compare
  // addresses.
  EXPECT_EQ(SelectNearestLine(pairA, pairB, &between), pairB);  // tie goes to B
  EXPECT_EQ(SelectNearestLine(pairA, pairB, &nearA), pairA);
  EXPECT_EQ(SelectNearestLine(nullptr, pairB, &nearA), nullptr);
}

TEST(GeometryLines, OffsetMovesLeftForAPositiveDistance) {
  sPoint p1 = Pt(0, 0, 4), p2 = Pt(10, 0, 4), o1, o2;
  // Left of a line running along +x is +y. The offset points come back at z = 0 although the input
  // lies at z = 4.
  ASSERT_TRUE(OffsetLine2D(&p1, &p2, 2.0, &o1, &o2));
  EXPECT_TRUE(Near3D(o1, 0, 2, 0));
  EXPECT_TRUE(Near3D(o2, 10, 2, 0));
  ASSERT_TRUE(OffsetLine2D(&p1, &p2, -2.0, &o1, &o2));
  EXPECT_TRUE(Near3D(o1, 0, -2, 0));
  EXPECT_TRUE(Near3D(o2, 10, -2, 0));
  EXPECT_TRUE(OffsetLine2D(&p1, &p2, 1.0, nullptr, &o2));
  // A zero-length line has no left side, so there is nothing to offset.
  EXPECT_FALSE(OffsetLine2D(&p1, &p1, 2.0, &o1, &o2));

  sPoint e1 = Pt(0, 0, 3), e2 = Pt(3, 4, 3);
  // Changes both points in place. The unit direction is (0.6, 0.8), so 5 units move each end
  // outward by (3, 4), and z is set to 0.
  sPointExtendLine2D(&e1, &e2, 5);
  EXPECT_TRUE(Near3D(e1, -3, -4, 0));
  EXPECT_TRUE(Near3D(e2, 6, 8, 0));

  sPoint mid, normal;
  EXPECT_TRUE(LineMidPointAndNormal2D(&p1, &p2, &mid, &normal));
  EXPECT_TRUE(Near3D(mid, 5, 0, 0));
  // The direction (10, 0) turned clockwise gives (0, -10), so the normal keeps the length of the
  // segment.
  EXPECT_TRUE(Near3D(normal, 0, -10, 0));  // to the right, not normalised

  sPoint a = Pt(1, 5), b = Pt(-2, 0), c = Pt(4, -1), d = Pt(0, 3), lo, hi;
  // Each axis is taken by itself: the low corner has x from b and y from c, and is none of the
  // four points.
  MinMax4Points2D(&a, &b, &c, &d, &lo, &hi);
  EXPECT_TRUE(Near3D(lo, -2, -1, 0));
  EXPECT_TRUE(Near3D(hi, 4, 5, 0));
}

TEST(GeometryLines, InterpolationAlongALine) {
  sPoint a = Pt(0, 0, 0), b = Pt(4, 2, 8), h1 = Pt(0, 1), h2 = Pt(5, 1), v1 = Pt(2, 0, 0), v2 = Pt(2, 4, 4);
  double x = -1, y = -1;
  EXPECT_EQ(XOnLineGivenY(&a, &b, 1, &x), 1);
  EXPECT_DOUBLE_EQ(x, 2);
  // The query lies on the horizontal line, but no single x answers it, so the call returns 0.
  EXPECT_EQ(XOnLineGivenY(&h1, &h2, 1, &x), 0);  // horizontal
  EXPECT_EQ(XOnLineGivenY(&a, &b, 3, &x), 0);    // outside the y range
  EXPECT_EQ(XOnLineGivenY(&v1, &v2, 3, &x), 1);
  EXPECT_DOUBLE_EQ(x, 2);
  EXPECT_EQ(YOnLineGivenX(&a, &b, 2, &y), 1);
  EXPECT_DOUBLE_EQ(y, 1);
  EXPECT_EQ(YOnLineGivenX(&v1, &v2, 2, &y), 0);  // vertical
  EXPECT_EQ(YOnLineGivenX(&a, &b, 5, &y), 0);
  // (2, 1) is halfway along, so z is half of 8; (6, 3) is at 1.5 times the line, so z is 12.
  EXPECT_DOUBLE_EQ(ZValuePointOn3DLine(&a, &b, 2, 1), 4);
  EXPECT_DOUBLE_EQ(ZValuePointOn3DLine(&a, &b, 6, 3), 12);  // extrapolated
  EXPECT_DOUBLE_EQ(ZValuePointOn3DLine(&v1, &v2, 2, 1), 1);  // by y when x is constant
  // A line turned to due north by a rotation keeps a rounding step in x: the level still goes by y.
  const sPoint n1{1e6 + 6e-11, 0, 0}, n2{1e6, 10, 10};
  // Near 1e6 doubles are about 1.16e-10 apart, so n1.x rounds to one step above n2.x.
  // Interpolating by x would treat the query as n2 and give 10 instead of 5.
  EXPECT_NEAR(ZValuePointOn3DLine(&n1, &n2, 1e6, 5), 5, 1e-9);
  const sPoint pair[2] = {a, b};
  EXPECT_DOUBLE_EQ(ZValuePointOn3DLine(pair, 2, 1), 4);
  EXPECT_DOUBLE_EQ(ZValuePointOn3DLine(&a, &a, 9, 9), 0);
}

// The level along a 3D line against the line's own parameter: random lines at every bearing (due north and due
// west among them), lengths from a millimetre to kilometres, far from the origin, points within and beyond the
// ends, both argument orders.
TEST(GeometryLines, LevelOnA3DLineFollowsItsParameterAtEveryBearing) {
  // The fixed seed makes a failure repeatable with the same standard library; the distribution's
  // exact numbers may differ between libraries.
  std::mt19937 random(20261216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 0; i < 2000; ++i) {
    // Every fourth line is due north or due west in turn. The cosine of M_PI / 2 is not exactly
    // zero in doubles, which leaves the small x step that the level must not be taken from.
    const double bearing = i % 4 == 0 ? (i % 8 == 0 ? M_PI / 2 : M_PI) : 2 * M_PI * unit(random);
    const double length = std::pow(10.0, -3 + 7 * unit(random));
    const double far = i % 3 == 0 ? 0.0 : 2e6 * (unit(random) - 0.5);
    // Braces evaluate the random draws from left to right. Parentheses would leave their order
    // open and could change the cases between compilers.
    const sPoint p1{far + 1e3 * unit(random), -far + 1e3 * unit(random), 200 * (unit(random) - 0.5)};
    const sPoint p2{p1.x + length * std::cos(bearing), p1.y + length * std::sin(bearing),
                    p1.z + length * 0.1 * (unit(random) - 0.5)};
    // t runs from -0.5 to 1.5, so about half of the queries lie beyond an end.
    const double t = -0.5 + 2 * unit(random);
    const double x = p1.x + t * (p2.x - p1.x), y = p1.y + t * (p2.y - p1.y);
    const double expected = p1.z + t * (p2.z - p1.z);
    // Rounding of the plan point, at the far offset, shows in the level by the grade.
    const double tolerance = 1e-9 * (1 + std::fabs(far)) + 1e-9 * std::fabs(p1.z);
    EXPECT_NEAR(ZValuePointOn3DLine(&p1, &p2, x, y), expected, tolerance) << i;
    EXPECT_NEAR(ZValuePointOn3DLine(&p2, &p1, x, y), expected, tolerance) << i;
  }
}

// The unit square face in z = 0, corners round it.
class SquareFace : public ::testing::Test {
 protected:
  sPoint c1 = Pt(0, 0), c2 = Pt(1, 0), c3 = Pt(1, 1), c4 = Pt(0, 1);
};

TEST_F(SquareFace, PlaneTests) {
  sPoint above = Pt(0.3, 0.4, 7), out;
  ProjectPointOntoPlane(&c1, &c2, &c3, &above, &out);
  EXPECT_TRUE(Near3D(out, 0.3, 0.4, 0));
  sPoint sameSide = Pt(5, 3), otherSide = Pt(5, -3), onEdgeLine = Pt(5, 0), offPlane = Pt(0.5, 0.5, 0.1);
  // The point may be far outside the triangle: being in the plane and on c3's side of the line
  // c1-c2 is enough here. A point on that line does not count.
  EXPECT_TRUE(PointIsWithinPlane(&sameSide, &c1, &c2, &c3));
  EXPECT_FALSE(PointIsWithinPlane(&otherSide, &c1, &c2, &c3));
  EXPECT_FALSE(PointIsWithinPlane(&onEdgeLine, &c1, &c2, &c3));
  EXPECT_FALSE(PointIsWithinPlane(&offPlane, &c1, &c2, &c3));

  sPoint inside = Pt(0.5, 0.5, 3), outside = Pt(2, 0.5);
  // The point is 3 above the face and still passes, so height does not rule it out.
  EXPECT_TRUE(PointIsWithin3DFaceZWithin(&c1, &c2, &c3, &c4, &inside));
  EXPECT_FALSE(PointIsWithin3DFaceZWithin(&c1, &c2, &c3, &c4, &outside));
  // Seen from above this face shrinks to the line (0, 0)-(2, 2), so the position along that line
  // has to decide.
  sPoint w1 = Pt(0, 0, 0), w2 = Pt(2, 2, 0), w3 = Pt(2, 2, 5), w4 = Pt(0, 0, 5);  // a vertical face
  sPoint onFace = Pt(1, 1), beyond = Pt(3, 3), atCorner = Pt(0, 0);
  EXPECT_TRUE(PointIsWithin3DFaceZWithin(&w1, &w2, &w3, &w4, &onFace));
  EXPECT_FALSE(PointIsWithin3DFaceZWithin(&w1, &w2, &w3, &w4, &beyond));
  EXPECT_FALSE(PointIsWithin3DFaceZWithin(&w1, &w2, &w3, &w4, &atCorner));  // strictly between
}

TEST_F(SquareFace, LineProjectedOntoTheFaceIsCutByItsEdges) {
  sPoint l1 = Pt(-1, 0.5, 3), l2 = Pt(2, 0.5, 3), out1, out2;
  // The outputs follow the order of the edges, not the direction of the line: l1 is on the left,
  // yet out1 is on the right edge.
  ASSERT_TRUE(ProjectLineOnto3DFace(&l1, &l2, &c1, &c2, &c3, &c4, &out1, &out2));
  EXPECT_TRUE(Near3D(out1, 1, 0.5, 0, 1e-9));  // edge c2-c3 comes first
  EXPECT_TRUE(Near3D(out2, 0, 0.5, 0, 1e-9));
  // A short line inside the face meets the edges beyond its ends (code 2): those points are taken.
  sPoint m1 = Pt(0.2, 0.5, 3), m2 = Pt(0.4, 0.5, 3);
  ASSERT_TRUE(ProjectLineOnto3DFace(&m1, &m2, &c1, &c2, &c3, &c4, &out1, &out2));
  EXPECT_TRUE(Near3D(out1, 1, 0.5, 0, 1e-9));
  EXPECT_TRUE(Near3D(out2, 0, 0.5, 0, 1e-9));
  // Even extended, this line misses the square: y = 2x - 5 reaches y = 0 at x = 2.5 and y = 1 at x
  // = 3.
  sPoint far1 = Pt(5, 5, 0), far2 = Pt(6, 7, 0);
  EXPECT_FALSE(ProjectLineOnto3DFace(&far1, &far2, &c1, &c2, &c3, &c4, &out1, &out2));
}

} // namespace
