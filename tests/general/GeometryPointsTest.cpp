// Points, angles and distances: the angle ranges each operation promises, whole-circle bearings,
// snapping, the block-insert transform, vectors and bit flags.
#include "general/GEN_POINTS.h"

#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace {

// Checks point, angle, vector and bit-flag functions against values worked out by hand, and
// against seeded random angles where wrapping matters, so a failure repeats on the next run. The
// tests share no state beyond kPi and can run in any order. Inside a test the order can matter: a
// polar value, a transformed point or a flag word is often passed from one check to the next.
// Exact comparison is kept for results that must not be rounded, such as seam values, counts and
// bits.
const double kPi = GEN_PI;

TEST(GeometryAngles, ModAngleKeepsBothSeamValuesAndWrapsTheRest) {
  struct Case {
    double in, out;
  } cases[] = {{3 * kPi / 2, -kPi / 2}, {kPi, kPi},      {-kPi, -kPi},           {-3 * kPi / 2, kPi / 2},
               {7.0, 7.0 - 2 * kPi},    {0.25, 0.25},    {-7.0, -7.0 + 2 * kPi}};
  for (const Case &c : cases) EXPECT_NEAR(modAngle(c.in), c.out, 1e-12) << c.in;
  // Exact, because both ends of the range must come back untouched: pi is not folded onto -pi, nor
  // the reverse.
  EXPECT_EQ(modAngle(kPi), kPi);
  EXPECT_EQ(modAngle(-kPi), -kPi);
}

TEST(GeometryAngles, ClockWiseAngleBetweenIsTheAnticlockwiseSweepFromAToB) {
  // The sweep is b - a, with a whole turn added when that is negative: from 3.0 to -3.0 it is -6 +
  // 2pi, about 0.283. Equal angles sweep nothing, but -pi to pi sweeps a full turn although both
  // point west.
  struct Case {
    double a, b, sweep;
  } cases[] = {{0, kPi / 2, kPi / 2}, {kPi / 2, 0, 3 * kPi / 2}, {1.0, 1.0, 0.0}, {-kPi, kPi, 2 * kPi},
               {3.0, -3.0, 2 * kPi - 6.0}};
  for (const Case &c : cases) EXPECT_NEAR(ClockWiseAngleBetween(c.a, c.b), c.sweep, 1e-12) << c.a << " " << c.b;
  EXPECT_NEAR(ClockWiseMidAngle(0, kPi / 2), kPi / 4, 1e-12);
  // The sweep from pi/2 round to 0 is 3pi/2; half of it added to the start gives 5pi/4, which is
  // reduced to -3pi/4.
  EXPECT_NEAR(ClockWiseMidAngle(kPi / 2, 0), -3 * kPi / 4, 1e-12);
}

TEST(GeometryAngles, ClockWiseAngleInsideCountsEndsAndCrossesTheSeam) {
  EXPECT_EQ(ClockWiseAngleInside(0, kPi / 2, kPi / 4), 1);
  EXPECT_EQ(ClockWiseAngleInside(0, kPi / 2, kPi), 0);
  EXPECT_EQ(ClockWiseAngleInside(0, kPi / 2, kPi / 2), 1);  // an end, exactly
  EXPECT_EQ(ClockWiseAngleInside(3.0, -3.0, kPi), 1);       // sweep across +-pi
  EXPECT_EQ(ClockWiseAngleInside(3.0, -3.0, 0.0), 0);
  EXPECT_EQ(ClockWiseAngleInside(-3.0, 3.0, 0.0), 1);       // the long way round
}

TEST(GeometryAngles, WholeCircleBearingsRunClockwiseFromNorth) {
  // A bearing is 90 degrees minus the angle, brought into 0 to 360: for pi, 90 - 180 = -90 becomes
  // 270. The way back turns 270 into -pi, not pi, so the two directions need separate tables.
  struct Case {
    double radians, degrees;
  } toWcb[] = {{0, 90}, {kPi / 2, 0}, {kPi, 270}, {-kPi / 2, 180}, {kPi / 4, 45}};
  for (const Case &c : toWcb) EXPECT_NEAR(R2WCB(c.radians), c.degrees, 1e-9) << c.radians;
  Case toRad[] = {{kPi / 2, 0}, {0, 90}, {-kPi / 2, 180}, {-kPi, 270}};
  for (const Case &c : toRad) EXPECT_NEAR(WCB2R(c.degrees), c.radians, 1e-12) << c.degrees;
}

TEST(GeometryAngles, BearingRoundTripGivesTheReducedAngle) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> angle(-20.0, 20.0);
  for (int i = 0; i < 1000; ++i) {
    double a = angle(rng);
    double w = R2WCB(a);
    ASSERT_GE(w, 0.0);
    ASSERT_LT(w, 360.0);
    ASSERT_TRUE(SameDirection(WCB2R(w), modAngle(a), 1e-9)) << a;
    // At the seam WCB2R can give -pi where modAngle keeps pi. These are the same direction but 2pi
    // apart as numbers, so only the direction check above applies there.
    if (std::fabs(std::fabs(modAngle(a)) - kPi) > 1e-9) {
      ASSERT_NEAR(WCB2R(w), modAngle(a), 1e-9) << a;
    }
  }
}

TEST(GeometryAngles, MidAngleTakesTheShortWayAcrossTheSeam) {
  EXPECT_NEAR(MidAngle(1, 2), 1.5, 1e-12);
  // The middle lies on the seam, where either sign is a right answer, so only the size is checked.
  EXPECT_GT(std::fabs(MidAngle(3, -3)), kPi - 1e-9);
  EXPECT_NEAR(MidAngle(-1, 1), 0.0, 1e-12);
  // Against the direction of the two unit vectors' sum, at random, both orders, and given outside
  // [-pi, pi]; the quarter turns that meet at the seam are among them.
  EXPECT_NEAR(MidAngle(kPi, -kPi / 2), -3 * kPi / 4, 1e-12);
  EXPECT_NEAR(MidAngle(kPi / 2, -kPi), 3 * kPi / 4, 1e-12);
  std::mt19937 random(11);
  // The offset stops short of a half turn because opposite unit vectors cancel, leaving atan2 no
  // direction to compare with.
  std::uniform_real_distribution<double> angle(-kPi, kPi), apart(-kPi + 1e-6, kPi - 1e-6);
  for (int i = 0; i < 2000; ++i) {
    // The turns run from -2 to 2 and are added to a but taken from b, so the inputs can lie four
    // turns further apart while their directions stay the same.
    const double a = angle(random), b = a + apart(random), turns = 2 * kPi * (i % 5 - 2);
    const double expected = std::atan2(std::sin(a) + std::sin(b), std::cos(a) + std::cos(b));
    for (auto [x, y] : {std::pair{a, b}, std::pair{b, a}, std::pair{a + turns, b - turns}})
      ASSERT_TRUE(SameDirection(MidAngle(x, y), expected, 1e-9)) << x << " " << y;
  }
  // The result is signed and takes the shorter way: -3 - 3 = -6 gains a turn to become about
  // 0.283, and swapping the angles negates it.
  EXPECT_NEAR(CalcIncludedAngle(3, -3), 2 * kPi - 6, 1e-12);
  EXPECT_NEAR(CalcIncludedAngle(-3, 3), 6 - 2 * kPi, 1e-12);
  EXPECT_NEAR(CalcIncludedAngle(0.5, 1.0), 0.5, 1e-12);
  sPoint c = Pt(0, 0), p1 = Pt(-1, 0.1), p2 = Pt(-1, -0.1);
  EXPECT_NEAR(CalcIncludedAngleWithCenter(&p1, &p2, &c), 2 * std::atan(0.1), 1e-12);
}

TEST(GeometryAngles, EachDirectionOperationKeepsItsOwnRange) {
  sPoint o = Pt(0, 0), south = Pt(0, -5), west = Pt(-1, 0);
  EXPECT_NEAR(LineAngle(&o, &south), 3 * kPi / 2, 1e-12);
  EXPECT_NEAR(CalcAngle(&o, &south), -kPi / 2, 1e-12);
  EXPECT_NEAR(CalcAngle(&o, &west), kPi, 1e-12);
  EXPECT_NEAR(VectorAngle(&west), kPi, 1e-12);
  EXPECT_EQ(LineAngle(&o, &o), 0.0);
  // Adding 2pi to an angle of -1e-20 rounds to exactly 2pi in a double, so a plain wrap of
  // negative angles would leave the range here.
  sPoint hairBelowEast = Pt(1, -1e-20);
  EXPECT_EQ(VectorAngle(&hairBelowEast), 0.0);  // never 2pi
  EXPECT_EQ(CalcAngle(nullptr, &o), 0.0);
  EXPECT_EQ(CalcAngle(&o, nullptr), 0.0);
  double bearing = 0;
  EXPECT_EQ(CalcBearing(o, south, &bearing), 1);
  EXPECT_NEAR(bearing, -kPi / 2, 1e-12);
  EXPECT_NEAR(PointToPolarAngleXY(&south), -kPi / 2, 1e-12);

  sPoint east = Pt(1, 0), north = Pt(0, 1);
  EXPECT_NEAR(ArcPointAngle(&east, &o, &north), kPi / 2, 1e-12);
  EXPECT_NEAR(ArcPointAngle(&north, &o, &east), 3 * kPi / 2, 1e-12);
  // The points differ in distance from the centre, and only direction may count. The tolerance is
  // loose because an inverse cosine near 1 magnifies rounding: 1e-16 in the cosine is about 1e-8
  // radians.
  sPoint east2 = Pt(7, 0);
  EXPECT_NEAR(ArcPointAngle(&east, &o, &east2), 0.0, 1e-7);  // dot clamped, no NaN
}

TEST(GeometryAngles, SnapsCutTheStepIndexTowardZero) {
  auto deg = [](double d) { return d * kPi / 180.0; };
  // Half a step is added before the cut, so negative angles do not mirror positive ones: -40/30 +
  // 0.5 = -0.83 cuts to 0, while -50/30 + 0.5 = -1.17 cuts to -1, giving -30.
  struct Case {
    double in, out;
  } thirty[] = {{20, 30}, {14, 0}, {-20, 0}, {-40, 0}, {-50, -30}, {45, 60}};
  for (const Case &c : thirty) EXPECT_NEAR(RoundAngleTo30Degrees(deg(c.in)), deg(c.out), 1e-12) << c.in;
  EXPECT_NEAR(RoundAngleTo45Degrees(deg(22.5)), deg(45), 1e-12);
  EXPECT_NEAR(RoundAngleTo45Degrees(deg(22.4)), 0.0, 1e-12);
  EXPECT_NEAR(RoundAngleTo90Degrees(deg(46)), deg(90), 1e-12);
  EXPECT_NEAR(RoundAngleTo90Degrees(deg(44)), 0.0, 1e-12);
}

// Angles past the int32 range of step indexes still snap (in double) instead of wrapping.
TEST(GeometryAngles, SnapsOfHugeAnglesStayNearTheAngle) {
  for (double a : {1e12, -1e12, 4e9}) {
    // A whole step is allowed, not half, since the cut toward zero can move a negative angle by
    // nearly a full step.
    EXPECT_NEAR(RoundAngleTo90Degrees(a), a, kPi / 2) << a;
    EXPECT_NEAR(RoundAngleTo30Degrees(a), a, kPi / 6) << a;
  }
}

TEST(GeometryPoints, PolarValuesAndPlacement) {
  // Filled with nines so that the zero checks on the spare fields prove they are written.
  sPolarPoint polar{9, 9, 9, 9};
  sPoint v = Pt(3, 4, 7);
  PointToPolar(&v, &polar);
  EXPECT_DOUBLE_EQ(polar.length, 5);
  EXPECT_DOUBLE_EQ(polar.angle, std::atan2(4, 3));
  EXPECT_EQ(polar.spare1, 0);
  EXPECT_EQ(polar.spare2, 0);
  sPoint back;
  PolarToPoint2D(&polar, &back);
  EXPECT_TRUE(Near3D(back, 3, 4, 0));
  sPoint origin = Pt(10, 10, 5), placed;
  // The extra turn is added to the polar angle: (3, 4) turned a quarter becomes (-4, 3), which
  // from (10, 10) lands on (6, 13). The origin's z of 5 is not carried over.
  OffsetPolarToPoint2D(&origin, kPi / 2, &polar, &placed);
  EXPECT_TRUE(Near3D(placed, 6, 13, 0));
  VectorEnd(&origin, -2, 0, &placed);
  EXPECT_TRUE(Near3D(placed, 8, 10, 5));  // backwards, keeps the origin's z
  sPoint up = VectorFromAngle(kPi / 2);
  EXPECT_TRUE(Near3D(up, 0, 1, 0));
  sPoint x = Pt(1, 0, 3);
  EXPECT_TRUE(Near3D(VectorFromVectorPlusAngle(&x, kPi / 2), 0, 1, 0));
  sPoint mid;
  EXPECT_EQ(CalcMidPt(Pt(0, 0, 0), Pt(2, 4, 6), &mid), 1);
  EXPECT_TRUE(Near3D(mid, 1, 2, 3));
}

TEST(GeometryPoints, DistancesPlanAnd3D) {
  // Plan length 5 and full length 13 are both whole numbers, so a function that uses or drops z
  // wrongly shows at once.
  sPoint a = Pt(0, 0, 0), b = Pt(3, 4, 12);
  EXPECT_DOUBLE_EQ(Distance(&a, &b), 13);
  EXPECT_DOUBLE_EQ(sPointDistance(&a, &b), 13);
  EXPECT_DOUBLE_EQ(Distance2D(&a, &b), 5);
  EXPECT_DOUBLE_EQ(ChordLength(&a, &b), 5);
  EXPECT_EQ(ChordLength(nullptr, &b), 0);
  EXPECT_DOUBLE_EQ(Distance2DSQRD(&a, &b), 25);
  EXPECT_DOUBLE_EQ(Distance3DSQRD(&a, &b), 169);
  EXPECT_DOUBLE_EQ(sPointMagnitude(&b), 13);
}

TEST(GeometryPoints, VectorArithmetic) {
  sPoint x = Pt(2, 0, 0), y = Pt(0, 3, 0), r;
  sPointCrossProduct(&r, &x, &y);
  EXPECT_TRUE(Near3D(r, 0, 0, 6));
  sPointCrossProductN(&r, &x, &y);
  EXPECT_TRUE(Near3D(r, 0, 0, 1));
  sPointCrossProduct(nullptr, &x, &y);  // a null result does nothing
  // A vector without length must stay zero; dividing by its length would give NaN.
  sPoint zero = Pt(0, 0, 0);
  sPointNormalize(&zero);
  EXPECT_TRUE(Near3D(zero, 0, 0, 0));
  sPoint v = Pt(3, 4, 9);
  sPointNormalize2D(&v);
  EXPECT_TRUE(Near3D(v, 0.6, 0.8, 9));
  sPoint a = Pt(0, 0), b = Pt(1, 0), c = Pt(0, 1), n;
  ThreePointNormal(&a, &b, &c, &n);
  EXPECT_TRUE(Near3D(n, 0, 0, 1));
  EXPECT_DOUBLE_EQ(TriangleArea(&a, &b, &c), 0.5);
  // Reversing the winding must not make the area negative.
  EXPECT_DOUBLE_EQ(TriangleArea(&a, &c, &b), 0.5);
  sPoint p = Pt(0, 0), q = Pt(1, 1);
  sPoint inBetween = Pt(0.5, 0.5), outside = Pt(2, 2);
  EXPECT_TRUE(sPointVectorsOppose2D(&p, &q, &inBetween));
  EXPECT_FALSE(sPointVectorsOppose2D(&p, &q, &outside));
  sPoint near = Pt(0.05, -0.05, 9), edge = Pt(0.1, 0);
  EXPECT_TRUE(sPointToleranceCheck2D(&p, &near, 0.1));
  EXPECT_FALSE(sPointToleranceCheck2D(&p, &edge, 0.1));  // strict
  sPoint g1 = Pt(0, 0, 0), g2 = Pt(10, 0, 1), g3 = Pt(20, 0, 3);
  // The gradients are 1/10 and then 2/10, and the result is the first minus the second, so a
  // steepening line gives a negative change.
  EXPECT_NEAR(sPointGradientChange(&g1, &g2, &g3), -0.1, 1e-12);
}

TEST(GeometryPoints, QuadBezierControlPointReproducesTheCurve) {
  sPoint a = Pt(0, 0), b = Pt(2, 4), c = Pt(5, 1);
  for (double t : {0.25, 0.5, 0.8}) {
    double s = 1 - t;
    // The curve's point at t, from which the function must recover c. The weight of c is t * t, so
    // t = 0 would say nothing about it.
    sPoint m = Pt(s * s * a.x + 2 * t * s * b.x + t * t * c.x, s * s * a.y + 2 * t * s * b.y + t * t * c.y);
    EXPECT_TRUE(Near3D(QuadBezier3rdControlPoint(&a, &b, &m, t), 5, 1, 0)) << t;
  }
}

TEST(GeometryPoints, BlockInsertTransformAndItsInverse) {
  sPoint p = Pt(1, 0, 5), base = Pt(0, 0, 0), insertion = Pt(10, 10, 2);
  // The offset from the base (1, 0) is scaled to (2, 0), turned to (0, 2), then moved to (10, 12).
  // The z is the insertion point's, unscaled.
  TranslatePoint(&p, &base, &insertion, 2, 2, 2, kPi / 2);
  EXPECT_TRUE(Near3D(p, 10, 12, 2));
  ReverseTranslatePoint(&p, &base, &insertion, 2, 2, 2, kPi / 2);
  EXPECT_TRUE(Near3D(p, 1, 0, 0));  // z is the base point's

  // Unequal x and y scales make the order matter: the inverse must undo the turn before the
  // scales, which equal scales would not reveal.
  sPoint q = Pt(3, -2, 1), base2 = Pt(1, 1, 4), ins2 = Pt(-5, 7, 0);
  TranslatePoint(&q, &base2, &ins2, 1.5, 0.5, 1, 0.7);
  ReverseTranslatePoint(&q, &base2, &ins2, 1.5, 0.5, 1, 0.7);
  EXPECT_TRUE(Near3D(q, 3, -2, 4));

  sPoint r = Pt(2, 1, 9), centre = Pt(1, 1, 3);
  RotatePoint(&r, &centre, kPi);
  EXPECT_TRUE(Near3D(r, 0, 1, 0));
}

TEST(GeometryNumbers, SignsAndToothRoot) {
  EXPECT_EQ(fsign(-2.5), -1);
  EXPECT_EQ(fsign(0.1), 1);
  EXPECT_EQ(fsign(0.0), 0);
  // NaN is neither above nor below zero, so it counts as no sign.
  EXPECT_EQ(fsign(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(fsamesign(0.0, -1.0), 1);
  EXPECT_EQ(fsamesign(0.0, 1.0), 1);
  EXPECT_EQ(fsamesign(1.0, -1.0), 0);
  // Truth values are compared, not numbers: 2 and 3 are both true and so do not differ.
  EXPECT_EQ(LogicalNotEqual(2, 0), 1);
  EXPECT_EQ(LogicalNotEqual(2, 3), 0);
  struct Case {
    int32_t n, bits;
  } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {255, 8}, {256, 9}, {INT32_MAX, 31}};
  for (const Case &c : cases) EXPECT_EQ(ToothRoot(c.n), c.bits) << c.n;
  EXPECT_EQ(GeneralCodeSystemVersion(), 1);
}

TEST(GeometryNumbers, BitNumbersOutsideTheWordSelectNothing) {
  EXPECT_EQ(GetBit(0), 1u);
  EXPECT_EQ(GetBit(31), 0x80000000u);
  // Shifting a 32-bit value by 32 or by a negative count is undefined in C++, so such bit numbers
  // have to be caught before the shift.
  EXPECT_EQ(GetBit(32), 0u);
  EXPECT_EQ(GetBit(-1), 0u);
  EXPECT_EQ(GetShortBit(15), 0x8000u);
  EXPECT_EQ(GetShortBit(16), 0u);

  // One word runs through the checks below, so each expected value depends on the calls before it.
  uint32_t word = 0x10;
  SetBit(word, 40, 1);
  EXPECT_EQ(word, 0x10u);
  SetBit(word, 0, 1);
  EXPECT_EQ(word, 0x11u);
  EXPECT_EQ(TestBit(word, 4), 1);
  SetBit(word, 4, 0);
  EXPECT_EQ(word, 0x1u);
  ClearBit(word, 0);
  EXPECT_EQ(word, 0u);
  SetFlags(word, 0x0F, 1);
  EXPECT_EQ(TestAllFlags(word, 0x03), 1);
  // Bit 4 of 0x13 is not set in 0x0F, so the test for all flags fails, while the next one passes
  // on the shared low bits.
  EXPECT_EQ(TestAllFlags(word, 0x13), 0);
  EXPECT_EQ(TestFlags(word, 0x13), 1);
  ClearFlags(word, 0x03);
  EXPECT_EQ(word, 0x0Cu);
  // A zero last argument clears the flags instead: 0x0C without 0x04 leaves 0x08.
  SetFlags(word, 0x04, 0);
  EXPECT_EQ(word, 0x08u);

  uint16_t s = 0;
  SetShortBit(s, 16, 1);
  EXPECT_EQ(s, 0);
  SetShortBit(s, 15, 1);
  EXPECT_EQ(TestShortBit(s, 15), 1);
  SetShortFlags(s, 0x0003, 1);
  ClearShortBit(s, 15);
  EXPECT_EQ(s, 0x0003);
  ClearShortFlags(s, 0x0001);
  EXPECT_EQ(s, 0x0002);
}

} // namespace
