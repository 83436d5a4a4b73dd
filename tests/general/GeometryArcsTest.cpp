// Arcs and bulges: the semicircles on the chord (0, 0)-(2, 0), the straight case, trimmed and
// three-point bulges, and round trips over random segments.
#include "general/GEN_ARCS.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Checks the bulge arc functions against figures that can be worked out by hand, then against one
// another over lists and random segments. A bulge is the tangent of a quarter of the swept angle,
// positive when anticlockwise, so 1 and -1 are half circles and 0 is a straight segment. The
// fixture supplies one chord and the free-standing tests build their own points. Within a test the
// output variables are reused from call to call, so many expectations depend on the call just
// before them.
const double kPi = GEN_PI;

// The chord (0, 0)-(2, 0) on the unit circle about (1, 0).
class Semicircle : public ::testing::Test {
 protected:
  sPoint s = Pt(0, 0), e = Pt(2, 0);
};

TEST_F(Semicircle, AnticlockwiseBulgeLiesRightOfTheChord) {
  const double b = 1.0;
  sPoint centre, mid, lo, hi;
  double r = 0;
  ASSERT_TRUE(CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, b, &centre, &r));
  EXPECT_DOUBLE_EQ(r, 1);
  EXPECT_TRUE(Near3D(centre, 1, 0, 0));
  ASSERT_TRUE(BulgeArcCentre(&s, &e, b, &centre));
  EXPECT_TRUE(Near3D(centre, 1, 0, 0));
  // Anticlockwise from s (angle pi about the centre) to e (angle 2 pi) passes due south, hence (1,
  // -1). The angle checks further down read this mid, so the call must stay ahead of them.
  ASSERT_TRUE(BulgeArcMidPoint(&s, &e, b, &mid, &r, &centre));
  EXPECT_TRUE(Near3D(mid, 1, -1, 0));
  EXPECT_NEAR(BulgeArcLength(&s, &e, b), kPi, 1e-12);
  EXPECT_NEAR(ArcSegmentArea(&s, &e, b), kPi / 2, 1e-12);
  // The two ends alone would give a box of no height; the low corner reaches y = -1 because the
  // arc passes the south point of its circle.
  ASSERT_TRUE(BulgeArcExtents(&s, &e, b, &lo, &hi));
  EXPECT_TRUE(Near3D(lo, 0, -1, 0));
  EXPECT_TRUE(Near3D(hi, 2, 0, 0));

  sPoint tangent;
  ASSERT_TRUE(PointOnBulgeArcTangentVector(&s, &e, b, &s, &tangent));
  EXPECT_TRUE(Near3D(tangent, 0, -1, 0));  // leaves s heading south
  double angle = 0;
  ASSERT_TRUE(PointOnBulgeArcTangentAngle(&s, &e, b, &s, &angle));
  EXPECT_NEAR(angle, 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(BulgeArcPointAngle(&s, &e, b, &mid), 3 * kPi / 2, 1e-12);
  // The tangent is a quarter turn ahead of the point's own angle: 3 pi / 2 + pi / 2 = 2 pi, so
  // comparing with 0 would fail.
  EXPECT_NEAR(BulgeArcPointTangentAngle(&s, &e, b, &mid), 2 * kPi, 1e-12);  // not reduced
  sPoint normal;
  sPoint outside = Pt(1, -3);
  // From the centre (1, 0) to (1, -3) is (0, -3), which scaled to unit length is (0, -1).
  ASSERT_TRUE(PointOnBulgeArcNormalVector(&s, &e, b, &outside, &normal, 1));
  EXPECT_TRUE(Near3D(normal, 0, -1, 0));
  EXPECT_EQ(PointSideOfBulgeArc(&s, &e, b, &s), 0);  // s lies on the arc
  sPoint inside = Pt(1, -0.5);
  EXPECT_EQ(PointSideOfBulgeArc(&s, &e, b, &inside), 1);  // the inside of an anticlockwise arc is left
  EXPECT_EQ(PointSideOfBulgeArc(&s, &e, b, &outside), -1);
}

TEST_F(Semicircle, ClockwiseBulgeAndTheSideOfAPoint) {
  const double b = -1.0;
  sPoint mid, centre;
  double r = 0;
  ASSERT_TRUE(CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, b, &centre, &r));
  EXPECT_DOUBLE_EQ(r, -1);  // signed: clockwise
  ASSERT_TRUE(BulgeArcMidPoint(&s, &e, b, &mid, &r, nullptr));
  EXPECT_TRUE(Near3D(mid, 1, 1, 0));
  // The same variable held -1 from the circle call, so this shows that the mid point call writes
  // its radius, and without the sign.
  EXPECT_DOUBLE_EQ(r, 1);
  struct Case {
    sPoint p;
    int32_t side;
  } cases[] = {
      {Pt(1, 0.5), -1},  // inside: right of a clockwise arc
      {Pt(1, 1.5), 1},   // outside: left
      {Pt(1, 1), 0},     // on it
      {Pt(1, -0.5), -1},  // projection off the arc: the chord decides (right of s -> e)
      {Pt(1, -2), -1},
  };
  // The coordinates go into the message because a failure inside the loop would not otherwise say
  // which case broke.
  for (const Case &c : cases) EXPECT_EQ(PointSideOfBulgeArc(&s, &e, b, &c.p), c.side) << c.p.x << "," << c.p.y;
}

TEST_F(Semicircle, ZeroBulgeHasNoCircle) {
  sPoint out, lo, hi, p = Pt(1, 1);
  double r = 42;
  EXPECT_FALSE(CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, 0.0, &out, &r));
  EXPECT_FALSE(RadiusFromPolylineSegmentEndPointsAndBulge(&s, &e, 0.0, &r));
  EXPECT_FALSE(BulgeArcCentre(&s, &e, 0.0, &out));
  EXPECT_FALSE(BulgeArcMidPoint(&s, &e, 0.0, &out, nullptr, nullptr));
  EXPECT_FALSE(BulgeArcExtents(&s, &e, 0.0, &lo, &hi));
  EXPECT_FALSE(ProjectedPointOntoBulgeArc(&s, &e, 0.0, &p, &out));
  EXPECT_FALSE(PointOnBulgeArcTangentVector(&s, &e, 0.0, &p, &out));
  EXPECT_FALSE(PointLiesOnBulgeCircle(&s, &e, 0.0, &p));
  // 0 is also the answer for a point on the arc, so the return value alone does not tell a
  // straight segment from a hit.
  EXPECT_EQ(PointSideOfBulgeArc(&s, &e, 0.0, &p), 0);
  EXPECT_EQ(ArcSegmentArea(&s, &e, 0.0), 0);
  // A straight segment still has a length, its chord of 2, while coincident ends give length 0 and
  // no circle even with a bulge of 0.5.
  EXPECT_DOUBLE_EQ(BulgeArcLength(&s, &e, 0.0), 2);
  EXPECT_EQ(BulgeArcLength(&s, &s, 0.5), 0);
  EXPECT_FALSE(CircleFromsPLineSegmentEndPointsAndBulge(&s, &s, 0.5, &out, &r));
}

TEST_F(Semicircle, PointsAlongTheArcContinueRoundTheCircle) {
  sPoint out;
  ASSERT_TRUE(PointOnBulgeArcAtArcDistance(&s, &e, 1.0, kPi / 2, &out));
  EXPECT_TRUE(Near3D(out, 1, -1, 0));
  // With radius 1 the distance equals the angle turned: pi + 3 pi / 2 is due north, although the
  // arc itself is only pi long.
  ASSERT_TRUE(PointOnBulgeArcAtArcDistance(&s, &e, 1.0, 3 * kPi / 2, &out));
  EXPECT_TRUE(Near3D(out, 1, 1, 0));  // beyond e
  ASSERT_TRUE(PointOnBulgeArcAtArcDistance(&s, &e, -1.0, kPi / 2, &out));
  EXPECT_TRUE(Near3D(out, 1, 1, 0));
}

TEST_F(Semicircle, CalcPLineBulgeArcSwapsClockwiseArcsWhenAsked) {
  sPoint centre;
  double r, start, end;
  int32_t direction = -1;
  CalcPLineBulgeArc(&s, &e, 1.0, &centre, &r, &start, &end, 1, &direction);
  EXPECT_TRUE(Near3D(centre, 1, 0, 0));
  EXPECT_NEAR(r, 1, 1e-12);
  // Compared as a direction because pi and -pi name the same one; the end angle is held to 0
  // itself, so 2 pi would fail there.
  EXPECT_TRUE(SameDirection(start, kPi));
  EXPECT_NEAR(end, 0, 1e-12);
  EXPECT_EQ(direction, 1);
  // With the swap argument 0 a clockwise arc keeps its travel order, pi to 0, and direction
  // reports 0.
  CalcPLineBulgeArc(&s, &e, -1.0, &centre, &r, &start, &end, 0, &direction);
  EXPECT_TRUE(SameDirection(start, kPi));
  EXPECT_NEAR(end, 0, 1e-12);
  EXPECT_EQ(direction, 0);
  // With the swap argument 1 the same arc comes back as 0 to pi and direction 1: the values
  // describe the exchanged, anticlockwise run and no longer the way from s to e.
  CalcPLineBulgeArc(&s, &e, -1.0, &centre, &r, &start, &end, 1, &direction);
  EXPECT_NEAR(start, 0, 1e-12);
  EXPECT_TRUE(SameDirection(end, kPi));
  EXPECT_EQ(direction, 1);
}

TEST(GeometryArcs, TheCentreFormulasAgreeForEveryBulgeRange) {
  // The chord is 5 long (3 across, 4 up). Bulge 0.3 gives radius 5 * 1.09 / 1.2, about 4.54, and
  // 2.5 gives 5 * 7.25 / 10 = 3.625 with the centre on the arc's side of the chord, so both minor
  // and major arcs are covered.
  sPoint s = Pt(1, 2), e = Pt(4, 6);
  for (double b : {0.3, 1.0, 2.5, -0.3, -1.0, -2.5}) {
    sPoint c1, c2, c3, mid;
    double r1, r2, start, end;
    ASSERT_TRUE(CircleFromsPLineSegmentEndPointsAndBulge(&s, &e, b, &c1, &r1));
    ASSERT_TRUE(BulgeArcCentre(&s, &e, b, &c2));
    CalcPLineBulgeArc(&s, &e, b, &c3, &r2, &start, &end, 0, nullptr);
    ASSERT_TRUE(BulgeArcMidPoint(&s, &e, b, &mid, nullptr, nullptr));
    EXPECT_TRUE(Near2D(c2, c1.x, c1.y, 1e-9)) << b;
    EXPECT_TRUE(Near2D(c3, c1.x, c1.y, 1e-9)) << b;
    // r1 carries the sign of the bulge and r2 does not, hence the absolute value.
    EXPECT_NEAR(r2, std::fabs(r1), 1e-9) << b;
    EXPECT_NEAR(Distance2D(&mid, &c1), std::fabs(r1), 1e-9) << b;
    EXPECT_TRUE(PointLiesOnBulgeCircle(&s, &e, b, &mid)) << b;
    EXPECT_TRUE(PointLiesOnBulgeArc(&s, &e, b, &mid)) << b;
    // A full circle's worth of length from s comes back to s.
    sPoint round;
    ASSERT_TRUE(PointOnBulgeArcAtArcDistance(&s, &e, b, 2 * kPi * std::fabs(r1), &round));
    EXPECT_TRUE(Near2D(round, s.x, s.y, 1e-9)) << b;
  }
}

TEST(GeometryArcs, RandomSegmentsRoundTripThroughTheirMidPoint) {
  // The fixed seed makes runs repeatable with one standard library; the distributions may draw
  // other numbers with another.
  std::mt19937 rng(20240604);
  std::uniform_real_distribution<double> coord(-100.0, 100.0);
  std::uniform_real_distribution<double> size(0.01, 3.0);
  std::bernoulli_distribution negative(0.5);
  int checked = 0;
  while (checked < 500) {
    sPoint s = Pt(coord(rng), coord(rng)), e = Pt(coord(rng), coord(rng));
    double b = size(rng);
    // Near half circles and short chords are redrawn. The jump comes before the counter, so 500
    // counts segments actually tested.
    if (std::fabs(b - 1.0) < 0.01 || Distance2D(&s, &e) < 1.0) continue;
    if (negative(rng)) b = -b;
    ++checked;
    sPoint mid;
    ASSERT_TRUE(BulgeArcMidPoint(&s, &e, b, &mid, nullptr, nullptr));
    double back = 0;
    ASSERT_TRUE(ThreePointArcBulgeValue(&s, &mid, &e, &back));
    // The tolerance grows with bulges above 1, so 3 is allowed an error of 3e-6. The assertion
    // ends the test at the first bad segment, whose end points the message gives.
    ASSERT_NEAR(back, b, 1e-6 * std::fmax(1.0, std::fabs(b))) << "s " << s.x << "," << s.y << " e " << e.x << ","
                                                              << e.y;
    sPoint end;
    ASSERT_TRUE(PointOnBulgeArcAtArcDistance(&s, &e, b, BulgeArcLength(&s, &e, b), &end));
    ASSERT_TRUE(Near2D(end, e.x, e.y, 1e-7)) << b;
  }
}

TEST(GeometryArcs, BulgeFromTwoPointsAndRadiusHasTheSameSlackInEveryUnit) {
  double minor = 9, major = 9;
  sPoint a = Pt(0, 0), b2 = Pt(2, 0), bFar = Pt(2.1, 0), bRoot2 = Pt(std::sqrt(2.0), 0);
  // A chord equal to the diameter leaves one possible size, so the minor and major bulges are both
  // 1.
  ASSERT_TRUE(BulgeFrom2PointsAndRadius(&minor, &major, &a, &b2, 1.0));
  EXPECT_DOUBLE_EQ(minor, 1);
  EXPECT_DOUBLE_EQ(major, 1);
  // A chord longer than the diameter by rounding (5e-10 of it) still makes the half circle; by half a
  // millionth it does not, in metres as in millimetres, feet and micrometres, far out or not.
  for (double unit : {1.0, 1000.0, 1.0 / 0.3048, 1e6}) {
    for (double far : {0.0, 1e7}) {
      SCOPED_TRACE(::testing::Message() << "unit " << unit << ", far " << far);
      const sPoint from = Pt(far * unit, 0);
      const sPoint rounding = Pt((far + 2.0 * (1 + 5e-10)) * unit, 0), over = Pt((far + 2.0 * (1 + 5e-7)) * unit, 0);
      // At 1e7 units doubles are about 1.9e-9 apart, wider than the 1e-9 excess being tested, so
      // this case is only meaningful near the origin. The 1e-6 excess below survives at both
      // distances.
      if (far == 0.0) {
        ASSERT_TRUE(BulgeFrom2PointsAndRadius(&minor, &major, &from, &rounding, unit));
        EXPECT_NEAR(minor, 1, 1e-4);
        EXPECT_NEAR(major, 1, 1e-4);
      }
      EXPECT_FALSE(BulgeFrom2PointsAndRadius(&minor, &major, &from, &over, unit));
    }
  }
  // A chord of 2.1 cannot fit a circle of diameter 2, and this failure sets both outputs to 0,
  // unlike the zero radius further down, which leaves them alone.
  EXPECT_FALSE(BulgeFrom2PointsAndRadius(&minor, &major, &a, &bFar, 1.0));
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(major, 0);
  // A chord of root 2 on a unit circle spans a quarter turn one way and three quarters the other;
  // a quarter of each sweep gives tan(pi / 8), about 0.414, and tan(3 pi / 8), about 2.414.
  ASSERT_TRUE(BulgeFrom2PointsAndRadius(&minor, &major, &a, &bRoot2, 1.0));  // a quarter circle
  EXPECT_NEAR(minor, std::tan(kPi / 8), 1e-12);
  EXPECT_NEAR(major, std::tan(3 * kPi / 8), 1e-12);
  minor = major = 9;
  EXPECT_FALSE(BulgeFrom2PointsAndRadius(&minor, &major, &a, &b2, 0.0));
  EXPECT_EQ(minor, 9);  // untouched for a radius that is not positive
  EXPECT_FALSE(BulgeFrom2PointsAndRadius(&minor, &major, &a, &a, 1.0));
}

TEST(GeometryArcs, TrimmedArcBulges) {
  // The anticlockwise upper half of the unit circle from (1, 0) to (-1, 0).
  sPoint s = Pt(1, 0), e = Pt(-1, 0), quarter = Pt(0, 1), threeQuarter = Pt(0, -1), off = Pt(0, 1.1);
  double bulge = 0;
  ASSERT_TRUE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &quarter, &bulge, 1e-6));
  EXPECT_NEAR(bulge, std::tan(kPi / 8), 1e-12);
  // (0, -1) is on the circle but not on the upper half; it is accepted, and the sweep simply runs
  // on to 3 pi / 2.
  ASSERT_TRUE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &threeQuarter, &bulge, 1e-6));
  EXPECT_NEAR(bulge, std::tan(3 * kPi / 8), 1e-12);
  // The same upper half run clockwise from (-1, 0) to (1, 0): from (1, 0) a quarter on is (0, -1).
  ASSERT_TRUE(TrimmedBulgeArcBulge(&e, &s, -1.0, &s, &threeQuarter, &bulge, 1e-6));
  // The sign follows the source arc: clockwise from (1, 0) to (0, -1) is a quarter turn, where
  // anticlockwise would be three quarters.
  EXPECT_NEAR(bulge, -std::tan(kPi / 8), 1e-12);
  // The point lies about 0.1 off the circle, so the tolerance passed last decides between this
  // refusal and the acceptance below.
  EXPECT_FALSE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &off, &bulge, 1e-6));
  EXPECT_TRUE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &off, &bulge, 0.1));
  EXPECT_FALSE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &quarter, nullptr, 1e-6));
  // Equal trim points are refused, not read as a full circle.
  EXPECT_FALSE(TrimmedBulgeArcBulge(&s, &e, 1.0, &s, &s, &bulge, 1e-6));
}

TEST(GeometryArcs, ThreePointBulges) {
  sPoint a = Pt(0, 0), up = Pt(1, 1), down = Pt(1, -1), c = Pt(2, 0), onChord = Pt(1, 0), lateUp = Pt(1.9, 0.4);
  double b = 9;
  ASSERT_TRUE(ThreePointArcBulgeValue(&a, &up, &c, &b));
  EXPECT_NEAR(b, -1, 1e-12);  // clockwise semicircle above the chord
  ASSERT_TRUE(ThreePointArcBulgeValue(&a, &down, &c, &b));
  EXPECT_NEAR(b, 1, 1e-12);
  ASSERT_TRUE(ThreePointArcBulgeValue(&a, &onChord, &c, &b));
  EXPECT_EQ(b, 0);
  // A point near the end of a small circle: still on the minor side.
  ASSERT_TRUE(ThreePointArcBulgeValue(&a, &lateUp, &c, &b));
  // The circle through the three points has its centre at (1, -0.0375), just below the chord, so
  // the arc above is slightly less than a half circle, with a bulge of about -0.963.
  EXPECT_LT(b, 0);
  EXPECT_GT(b, -1);
}

TEST(GeometryArcs, ThreePointCentreRadiusAnglesRunAnticlockwise) {
  const double h = std::sqrt(0.5);
  sPoint p1 = Pt(1, 0), minorMid = Pt(h, h), majorMid = Pt(-h, -h), p3 = Pt(0, 1);
  sPoint centre;
  double r, start, end, bulge;
  ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&p1, &minorMid, &p3, &centre, &r, &start, &end, &bulge));
  EXPECT_TRUE(Near2D(centre, 0, 0, 1e-12));
  EXPECT_NEAR(r, 1, 1e-12);
  EXPECT_NEAR(start, 0, 1e-12);
  EXPECT_NEAR(end, kPi / 2, 1e-12);
  EXPECT_NEAR(bulge, std::tan(kPi / 8), 1e-9);
  // Same ends and circle, but the middle point at 225 degrees forces the long way round: 270
  // degrees clockwise from p1. The angles are exchanged to run anticlockwise, while the bulge
  // keeps the direction of travel and is negative.
  ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&p1, &majorMid, &p3, &centre, &r, &start, &end, &bulge));
  EXPECT_NEAR(start, kPi / 2, 1e-12);  // exchanged: the arc from p1 to p3 runs clockwise
  EXPECT_NEAR(end, 0, 1e-12);
  EXPECT_NEAR(bulge, -std::tan(3 * kPi / 8), 1e-9);
  // Swapping the end points reverses the travel but yields the same angles as the first call; the
  // bulge output may be null.
  ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&p3, &minorMid, &p1, &centre, &r, &start, &end, nullptr));
  EXPECT_NEAR(start, 0, 1e-12);
  EXPECT_NEAR(end, kPi / 2, 1e-12);

  sPoint a = Pt(0, 0), b = Pt(1, 0), c = Pt(2, 0), untouched = Pt(7, 7);
  // Collinear points have no circle. The centre is reset first so that a write during the failing
  // call would show.
  centre = untouched;
  EXPECT_FALSE(ThreePointArcCentreRadiusAngles(&a, &b, &c, &centre, &r, &start, &end, &bulge));
  EXPECT_TRUE(Near2D(centre, 7, 7));
}

// A semicircle's centre lies on its chord: the way round must come from the middle point's side.
TEST(GeometryArcs, ThreePointCentreRadiusAnglesOfSemicircles) {
  sPoint a = Pt(0, 0), up = Pt(1, 1), down = Pt(1, -1), c = Pt(2, 0), centre;
  double r, start, end, bulge = 0;
  ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&a, &up, &c, &centre, &r, &start, &end, &bulge));
  EXPECT_NEAR(bulge, -1, 1e-12);  // clockwise, through (1, 1)
  EXPECT_NEAR(start, 0, 1e-12);
  EXPECT_NEAR(end, kPi, 1e-12);
  // The middle point alone differs from the call above, yet it flips the sign of the bulge and
  // exchanges the two angles.
  ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&a, &down, &c, &centre, &r, &start, &end, &bulge));
  EXPECT_NEAR(bulge, 1, 1e-12);
  EXPECT_NEAR(start, kPi, 1e-12);
  EXPECT_NEAR(end, 0, 1e-12);
}

// Points a hair off due east or west of the centre keep their angle (acos of x alone would lose it).
TEST(GeometryArcs, EvalArcNearDueEastAndWest) {
  const sPoint centre = Pt(5e5, -3e5);
  const double radius = 1000;
  // The cosine of 1e-9 rounds to 1, so only y, about 1e-6 off the centre's, still carries the
  // angle.
  for (double a0 : {1e-9, -1e-9, kPi - 1e-9, kPi + 1e-9, 3e-8}) {
    const sPoint p = Pt(centre.x + radius * std::cos(a0), centre.y + radius * std::sin(a0), 4);
    sPoint out;
    ASSERT_TRUE(EvalArc2D(&p, radius, &centre, 0.25, &out));
    // The expected angle is taken from the stored coordinates of p, not from a0, because rounding
    // at this distance from the origin has already shifted p slightly.
    const long double a = std::atan2((long double)(p.y) - centre.y, (long double)(p.x) - centre.x) + 0.25L;
    EXPECT_NEAR(out.x, double(centre.x + radius * std::cos(a)), 1e-9) << a0;
    EXPECT_NEAR(out.y, double(centre.y + radius * std::sin(a)), 1e-9) << a0;
    EXPECT_EQ(out.z, 4);
    // The direction of p seen from the centre keeps the same angle.
    const double angle = LineAngle(&centre, &p);
    // LineAngle is expected from 0 up to 2 pi, so a direction just below due east, such as -1e-9,
    // must come back as nearly 2 pi.
    EXPECT_NEAR(angle, double(a - 0.25L < 0 ? a - 0.25L + 2 * kPi : a - 0.25L), 1e-12) << a0;
  }
}

TEST(GeometryArcs, CirclePointsAndProjections) {
  sPoint centre = Pt(0, 0), out;
  // A distance of pi along radius 2 turns a quarter circle from angle 0, ending at (0, 2); the
  // fourth argument 1 turns clockwise instead. With radius 0 the result is the centre.
  ArcVectorEnd(&centre, 2, 0, 0, kPi, &out);
  EXPECT_TRUE(Near2D(out, 0, 2));
  ArcVectorEnd(&centre, 2, 0, 1, kPi, &out);
  EXPECT_TRUE(Near2D(out, 0, -2));
  ArcVectorEnd(&centre, 0, 0, 1, kPi, &out);
  EXPECT_TRUE(Near2D(out, 0, 0));

  sPoint east = Pt(1, 0, 4), south = Pt(0, -1), north = Pt(0, 1);
  // East turned by a quarter is north, and the z of 4 comes from the point, not from the centre.
  ASSERT_TRUE(EvalArc2D(&east, 1, &centre, kPi / 2, &out));
  EXPECT_TRUE(Near3D(out, 0, 1, 4));
  ASSERT_TRUE(EvalArc2D(&south, 1, &centre, kPi / 2, &out));
  EXPECT_TRUE(Near2D(out, 1, 0));
  EXPECT_FALSE(EvalArc2D(&east, 0, &centre, 1, &out));
  EXPECT_FALSE(EvalArc2D(&centre, 1, &centre, 1, &out));

  const double h = std::sqrt(0.5);
  ASSERT_TRUE(sPointArcMidPoint(&centre, 1, &east, &north, &out));
  EXPECT_TRUE(Near3D(out, h, h, 0));
  // A negative radius picks the clockwise way from east to north, three quarters of a turn, whose
  // middle is at 225 degrees.
  ASSERT_TRUE(sPointArcMidPoint(&centre, -1, &east, &north, &out));
  EXPECT_TRUE(Near2D(out, -h, -h));
  EXPECT_FALSE(sPointArcMidPoint(&centre, 1, &east, &east, &out));
  sPointArcPointTangent(&centre, &east, &out);
  EXPECT_TRUE(Near3D(out, 0, 1, 0));

  // Projections onto the lower semicircle (0, 0)-(2, 0), b = 1, centre (1, 0).
  sPoint s = Pt(0, 0), e = Pt(2, 0), below = Pt(1, -3), above = Pt(1, 3), mid = Pt(1, 0);
  ASSERT_TRUE(ProjectedPointOntoBulgeArc(&s, &e, 1.0, &above, &out));
  EXPECT_TRUE(Near3D(out, 1, 1, 0));  // the full circle
  EXPECT_FALSE(ProjectedPointOntoBulgeArc(&s, &e, 1.0, &mid, &out));
  double d = 0;
  // (1, -3) is 3 from the centre, so the near side of the circle is 2 away; with the last argument
  // true the far side, 4 away, is used.
  ASSERT_TRUE(ProjectedPointOntoArcDistance(&s, &e, 1.0, &below, &out, &d, false));
  EXPECT_DOUBLE_EQ(d, 2);
  ASSERT_TRUE(ProjectedPointOntoArcDistance(&s, &e, 1.0, &below, &out, &d, true));
  EXPECT_DOUBLE_EQ(d, 4);
  // The near side for (1, 3) is (1, 1), which is on the circle but off this lower arc, so the call
  // fails where the plain projection above succeeded.
  EXPECT_FALSE(ProjectedPointOntoArcDistance(&s, &e, 1.0, &above, &out, &d, false));
  // The arc test is a half-plane test: a far point on the arc's side passes.
  sPoint farBelow = Pt(50, -50);
  // (50, -50) is nowhere near the circle, so a pass here says nothing about distance;
  // PointLiesOnBulgeCircle has to be asked as well.
  EXPECT_TRUE(PointLiesOnBulgeArc(&s, &e, 1.0, &farBelow));
  EXPECT_FALSE(PointLiesOnBulgeArc(&s, &e, -1.0, &farBelow));
  EXPECT_TRUE(PointLiesOnBulgeArc(&s, &e, 1.0, &e));
}

} // namespace
