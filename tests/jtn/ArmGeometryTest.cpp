// Geometric queries on arms, checked against references written here: the turn between arm bearings,
// distances from the arc centre, the side of a point from the cross product, at random orientations,
// scales and positions far from the origin, for both drive sides.
#include "tests/jtn/JunctionFixture.h"

#include <random>

namespace {

// Radians per degree. The case tables are written in degrees and multiplied by this where a plan
// or an expectation needs radians.
constexpr double kDeg = GEN_PI / 180.0;

// The anticlockwise turn from bearing a to bearing b in [0, 2 pi).
double Turn(double a, double b) {
  // fmod keeps the sign of its first operand: from 90 to 0 degrees it gives -pi/2, which the next
  // line lifts to 3 pi/2.
  double t = std::fmod(b - a, GEN_TWO_PI);
  return t < 0.0 ? t + GEN_TWO_PI : t;
}

// Difference of two angles taken round the circle.
double AngleGap(double a, double b) { return std::fabs(std::remainder(a - b, GEN_TWO_PI)); }

}  // namespace

// Right-hand traffic measures the anticlockwise turn from the first arm to the second, left-hand
// traffic the clockwise one. Arms at 0 and 45 degrees therefore give pi/4 in the first case and 2
// pi - pi/4 = 7 pi/4 in the second, while equal bearings give 0 for both.
TEST_F(JunctionTest, AngleBetweenArmsTurnsWithTheTraffic) {
  const struct {
    double second;  // degrees; the first arm points east
    uint16_t drive;
    double expected;  // radians
  } cases[] = {
      {90, kDriveRightHand, GEN_HALF_PI}, {45, kDriveRightHand, GEN_PI / 4}, {270, kDriveRightHand, 3 * GEN_HALF_PI},
      {180, kDriveRightHand, GEN_PI},     {90, kDriveLeftHand, 3 * GEN_HALF_PI}, {45, kDriveLeftHand, 7 * GEN_PI / 4},
      {0, kDriveLeftHand, 0.0},           {0, kDriveRightHand, 0.0},
  };
  for (const auto &c : cases) {
    RoundaboutPlan plan;
    plan.driveSide = c.drive;
    plan.bearings = {0.0, c.second * kDeg};
    JunctionRoundabout *r = NewRoundabout(plan);
    // -1 lies outside the range of valid turns, so a call that reports success without writing a
    // result fails the comparison.
    double angle = -1.0;
    ASSERT_TRUE(CalcAngleBetweenArms(r, r->ArmTable[0].Arm, r->ArmTable[1].Arm, &angle));
    EXPECT_NEAR(angle, c.expected, 1e-12) << c.second << " drive " << c.drive;
  }
  JunctionRoundabout *r = NewRoundabout({});
  JunctionArm arm{};
  double untouched = 5.0;
  EXPECT_FALSE(CalcAngleBetweenArms(r, nullptr, &arm, &untouched));
  EXPECT_FALSE(CalcAngleBetweenArms(nullptr, &arm, &arm, &untouched));
  // Exact equality is meant here: a refused call must leave the caller's value alone, not merely
  // write something close to it.
  EXPECT_EQ(untouched, 5.0);
}

TEST_F(JunctionTest, AngleBetweenArmsIsUnchangedByRotationScaleAndPlace) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced from the
  // values it prints.
  std::mt19937 random(84);
  std::uniform_real_distribution<double> bearing(0.0, GEN_TWO_PI), exponent(-6.0, 3.0), offset(-1e7, 1e7);
  for (int32_t i = 0; i < 200; ++i) {
    RoundaboutPlan plan;
    plan.driveSide = i % 2 ? kDriveLeftHand : kDriveRightHand;
    // Drawing the exponent rather than the factor spreads the scales evenly over the decades from
    // 1e-6 to 1e3. A uniform factor would hardly ever be small.
    plan.factor = std::pow(10.0, exponent(random));
    plan.centre = {offset(random), offset(random), 0.0};
    const double b1 = bearing(random), b2 = bearing(random);
    if (AngleGap(b1, b2) < 1e-3) continue;  // the turn of nearly equal bearings is 0 or 2 pi
    plan.bearings = {b1, b2};
    JunctionRoundabout *r = NewRoundabout(plan);
    double angle = -1.0;
    ASSERT_TRUE(CalcAngleBetweenArms(r, r->ArmTable[0].Arm, r->ArmTable[1].Arm, &angle));
    // A clockwise turn from b1 to b2 equals the anticlockwise turn from b2 to b1, hence the
    // swapped arguments. With b1 = 0 and b2 = 90 degrees, left-hand traffic expects Turn(b2, b1) =
    // 270 degrees.
    const double expected = plan.driveSide == kDriveLeftHand ? Turn(b2, b1) : Turn(b1, b2);
    // The tolerance is wider than in the fixed cases because of the far centres: at factor 1000 a
    // metre is only 0.001 drawing units, while neighbouring doubles near 1e7 are about 2e-9 apart,
    // which shows in the bearings.
    EXPECT_LT(AngleGap(angle, expected), 1e-7) << "b1 " << b1 << " b2 " << b2 << " factor " << plan.factor;
    // AngleGap ignores whole turns, so the range [0, 2 pi) needs its own two checks.
    EXPECT_GE(angle, 0.0);
    EXPECT_LT(angle, GEN_TWO_PI);
    DropRoundabout(r);
  }
}

// Ordinary pairs get the middle bearing: 0 and 90 give 45, 0 and 177 give 88.5. Pairs within a
// degree of opposite get the first arm's bearing plus 90 instead, so 179, 180 and 181 all give 90
// and the result does not flip to the other side as the arms pass through the straight line.
TEST_F(JunctionTest, BisectorAngleTurnsARightAngleForOppositeArms) {
  const struct {
    double b1, b2, expected;  // degrees
  } cases[] = {{0, 180, 90}, {0, 179, 90}, {0, 181, 90}, {0, 90, 45}, {90, 270, 180}, {-100, 80, -10},
               {0, 177, 88.5}};
  for (const auto &c : cases) {
    RoundaboutPlan plan;
    plan.centre = {3e6, -2e6, 0.0};
    plan.bearings = {c.b1 * kDeg, c.b2 * kDeg};
    JunctionRoundabout *r = NewRoundabout(plan);
    const double angle = CalcArmBisectorAngle(&r->Location, r->ArmTable[0].Arm, r->ArmTable[1].Arm);
    // Compared round the circle because the pair 90 and 270 expects 180 degrees, for which -pi is
    // an equally good answer.
    EXPECT_LT(AngleGap(angle, c.expected * kDeg), 1e-12) << c.b1 << " " << c.b2;
    EXPECT_LE(std::fabs(angle), GEN_PI);
    EXPECT_EQ(CalcArmBisectorAngle(&r->Location, r->ArmTable[0].Arm, r->ArmTable[0].Arm), 0.0);
  }
  EXPECT_EQ(CalcArmBisectorAngle(nullptr, nullptr, nullptr), 0.0);
}

TEST_F(JunctionTest, BisectorDirectionOfTheNeighbouringArm) {
  RoundaboutPlan plan;
  plan.centre = {-5e6, 7e6, 0.0};
  plan.bearings = {0.0, 90 * kDeg, 200 * kDeg};
  JunctionRoundabout *r = NewRoundabout(plan);
  JunctionArm *arm = r->ArmTable[0].Arm;
  sPoint d{};
  ASSERT_TRUE(CalcArmBisectorDirection(r, arm, true, &d));
  EXPECT_NEAR(std::atan2(d.y, d.x), 45 * kDeg, 1e-12);
  EXPECT_NEAR(std::hypot(d.x, d.y), 1.0, 1e-12);
  EXPECT_EQ(d.z, 0.0);
  // The flag false picks the neighbour at 200 degrees. Seen from the arm at 0 that is -160, so the
  // bisector through the smaller angle points to -80.
  ASSERT_TRUE(CalcArmBisectorDirection(r, arm, false, &d));
  EXPECT_NEAR(std::atan2(d.y, d.x), -80 * kDeg, 1e-12);
  // Only arms with an exit are next exits.
  r->ArmTable[1].Arm->Flags |= ARM_NoExit;
  // With the arm at 90 degrees out of the search, the next exit is the one at 200, so both
  // directions now find the same neighbour and the same bisector.
  ASSERT_TRUE(CalcArmBisectorDirection(r, arm, true, &d));
  EXPECT_NEAR(std::atan2(d.y, d.x), -80 * kDeg, 1e-12);
  EXPECT_FALSE(CalcArmBisectorDirection(nullptr, arm, true, &d));
  EXPECT_FALSE(CalcArmBisectorDirection(r, nullptr, true, &d));
  // Opposite neighbours have no bisector of this kind.
  plan.bearings = {0.0, 180 * kDeg};
  JunctionRoundabout *opposite = NewRoundabout(plan);
  // CalcArmBisectorAngle answers a right angle for opposite arms, whereas this function refuses
  // them; callers must check its result.
  EXPECT_FALSE(CalcArmBisectorDirection(opposite, opposite->ArmTable[0].Arm, true, &d));
}

TEST_F(JunctionTest, EntryExitArcCentreIsARadiusFromBothEndsAndTheApex) {
  std::mt19937 random(1984);
  std::uniform_real_distribution<double> angle(0.0, GEN_TWO_PI), exponent(-3.0, 6.0), unit(0.0, 1.0),
      offset(-1e7, 1e7);
  JunctionArm arm{};
  // A single vertex is enough for the entry to count as calculated. Dropping it at the end of the
  // test makes the same call fail.
  arm.CalculatedEntry.OuterDefinitionLine.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  for (int32_t i = 0; i < 300; ++i) {
    const double scale = std::pow(10.0, exponent(random));
    const sPoint p1{offset(random), offset(random), 0.0};
    const double chord = scale * (0.01 + unit(random));
    const sPoint p2{p1.x + chord * std::cos(angle(random)), p1.y + chord * std::sin(angle(random)), 0.0};
    const double half = std::hypot(p2.x - p1.x, p2.y - p1.y) / 2.0;
    // The radius runs from half the chord up to four times that, so a circle through both ends
    // exists in each round.
    const double r = half * (1.0 + 3.0 * unit(random));
    const int32_t side = i % 2 ? 1 : -1;
    arm.EntryIntersect.OuterArcPoints[1] = p1;
    arm.EntryIntersect.FurtherPoint = p2;
    arm.EntryExitRadius = r;
    sPoint apex{}, centre{};
    ASSERT_EQ(GetArmEntryExitArcPoints(&arm, side, &apex, &centre), 1);
    // Rounding grows with the coordinates as well as with the radius, so the larger of the two
    // sets the tolerance: a point 1e7 from the origin allows 0.01.
    const double tolerance = 1e-9 * std::max(r, std::hypot(p1.x, p1.y));
    for (const sPoint &p : {p1, p2, apex})
      EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), r, tolerance) << i;
    // The apex bulges to the asked side of p1 -> p2, the centre lies behind it.
    const double apexSide = (p2.x - p1.x) * (apex.y - p1.y) - (p2.y - p1.y) * (apex.x - p1.x);
    // The cross product is positive to the left of p1 -> p2. Multiplying by side (1 for left, -1
    // for right) lets one check serve both.
    EXPECT_GT(apexSide * side, 0.0) << i;
    const sPoint m{(p1.x + p2.x) / 2, (p1.y + p2.y) / 2, 0.0};
    // The apex height is that of the shorter arc: with half a chord of 3 and a radius of 5 it is 5
    // - sqrt(25 - 9) = 1. The longer arc would give 9.
    EXPECT_NEAR(std::hypot(apex.x - m.x, apex.y - m.y), r - std::sqrt(r * r - half * half), tolerance) << i;
  }
  // A radius shorter than half the chord has no arc: refused, outputs untouched.
  arm.EntryIntersect.OuterArcPoints[1] = {0.0, 0.0, 0.0};
  arm.EntryIntersect.FurtherPoint = {10.0, 0.0, 0.0};
  arm.EntryExitRadius = 4.999;
  sPoint apex{1, 2, 3}, centre{4, 5, 6};
  EXPECT_EQ(GetArmEntryExitArcPoints(&arm, 1, &apex, &centre), -1);
  EXPECT_EQ(apex.x, 1.0);
  EXPECT_EQ(centre.y, 5.0);
  arm.EntryExitRadius = 5.0;  // a half circle: the apex stands r off the chord
  // The centre is an optional output: passing null for it still yields the apex.
  ASSERT_EQ(GetArmEntryExitArcPoints(&arm, 1, &apex, nullptr), 1);
  EXPECT_NEAR(apex.x, 5.0, 1e-12);
  EXPECT_NEAR(apex.y, 5.0, 1e-12);
  arm.CalculatedEntry.OuterDefinitionLine.Drop();  // no calculated entry
  EXPECT_EQ(GetArmEntryExitArcPoints(&arm, 1, &apex, &centre), -1);
}

// The limit is inclusive and grows with the factor: 609600 splits at factor 1 but not at factor 2,
// where 1219200 does. A segment of 2e6 is split only once, although its halves of 1e6 still exceed
// the limit.
TEST_F(JunctionTest, DensifySplitsStraightSegmentsOfTwoFeetOnce) {
  const struct {
    double factor;
    std::vector<std::pair<double, double>> segments;  // length and bulge, laid out eastwards
    int32_t vertices;
  } cases[] = {
      {1.0, {{609600.0, 0.0}}, 3},
      {1.0, {{609599.0, 0.0}}, 2},
      {1.0, {{2e6, 0.0}, {609599.0, 0.0}, {1e6, 0.5}}, 5},  // a long one once, short one and arc never
      {0.0, {{609600.0, 0.0}}, 3},                          // factor 0 counts as 1
      {2.0, {{609600.0, 0.0}}, 2},
      {2.0, {{1219200.0, 0.0}}, 3},
  };
  for (const auto &c : cases) {
    RoundaboutPlan plan;
    plan.factor = c.factor;
    plan.centre = {1e7, 1e7, 0.0};
    plan.bearings = {0.0};
    JunctionRoundabout *r = NewRoundabout(plan);
    sPLine &line = r->ArmTable[0].Arm->Alignment;
    line.Drop();
    double x = 1e7;
    for (const auto &[length, bulge] : c.segments) {
      // A vertex carries the bulge of the segment that starts at it, so the last segment needs the
      // closing vertex added after the loop. The z of 7 marks the vertices laid here and tells
      // them from inserted ones.
      line.Add(x, 5.0, 7.0, bulge, 0, nullptr);
      x += length;
    }
    line.Add(x, 5.0, 7.0, 0.0, 0, nullptr);
    DensifyArmAlignments(r);
    EXPECT_EQ(line.Vertexes(), c.vertices) << c.factor << " " << c.segments.front().first;
    // Inserted vertices stand at their segment's midpoint with z 0; the old ones are kept.
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
      if (v->Point.z != 0.0) continue;
      EXPECT_DOUBLE_EQ(v->Point.x, (v->Prev->Point.x + v->Next->Point.x) / 2.0);
    }
  }
}

// The line runs east, so positive y is its left. Changing either the flag or the drive side swaps
// the two answers, and changing both restores them.
TEST_F(JunctionTest, PointOnDrivingSideTruthTable) {
  sPLine line;
  line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  line.Add(100.0, 0.0, 0.0, 0.0, 0, nullptr);
  const sPoint left{50, 10, 0}, right{50, -10, 0}, on{50, 0, 0};
  const struct {
    uint16_t drive;
    bool flag;
    int32_t left, right;
  } cases[] = {{kDriveRightHand, true, 0, 1}, {kDriveRightHand, false, 1, 0}, {kDriveLeftHand, true, 1, 0},
               {kDriveLeftHand, false, 0, 1}, {0, true, 0, 1}};  // drive side 0 counts as right-hand
  for (const auto &c : cases) {
    RoundaboutPlan plan;
    plan.driveSide = c.drive;
    JunctionRoundabout *r = NewRoundabout(plan);
    EXPECT_EQ(PointOnDrivingSide(r, c.flag, &line, &left, 0.0, 1e-6), c.left) << c.drive << c.flag;
    EXPECT_EQ(PointOnDrivingSide(r, c.flag, &line, &right, 0.0, 1e-6), c.right) << c.drive << c.flag;
    // A point on the line counts as being on the driving side whatever the flag, as does any point
    // when there is no line to test against.
    EXPECT_EQ(PointOnDrivingSide(r, c.flag, &line, &on, 0.0, 1e-6), 1);
    EXPECT_EQ(PointOnDrivingSide(r, c.flag, nullptr, &left, 0.0, 1e-6), 1);
    sPLine empty;
    EXPECT_EQ(PointOnDrivingSide(r, c.flag, &empty, &left, 0.0, 1e-6), 1);  // no side test possible
  }
  EXPECT_EQ(PointOnDrivingSide(nullptr, true, &line, &left, 0.0, 1e-6), 1);
  line.Drop();
}

TEST_F(JunctionTest, PointOnArmDrivingSideIsRightOfInboundTrafficMirrored) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> bearing(0.0, GEN_TWO_PI), exponent(-6.0, 3.0), offset(-1e7, 1e7),
      along(0.05, 0.95);
  for (int32_t i = 0; i < 100; ++i) {
    RoundaboutPlan plan;
    plan.driveSide = i % 2 ? kDriveLeftHand : kDriveRightHand;
    plan.factor = std::pow(10.0, exponent(random));
    plan.centre = {offset(random), offset(random), 0.0};
    plan.bearings = {bearing(random)};
    JunctionRoundabout *r = NewRoundabout(plan);
    const JunctionArm *arm = r->ArmTable[0].Arm;
    // Traffic towards the centre heads opposite to the arm's bearing. Keeping t between 0.05 and
    // 0.95 holds the test point clear of both ends of the straight.
    const double inbound = plan.bearings[0] + GEN_PI, t = along(random);
    const sPoint on{arm->BlendPoint.x + t * (arm->IntersectPoint.x - arm->BlendPoint.x),
                    arm->BlendPoint.y + t * (arm->IntersectPoint.y - arm->BlendPoint.y), 0.0};
    const double d = Units(plan, 3.0);
    // Right of a heading is a quarter turn clockwise. For an arm at bearing 0 inbound traffic
    // heads west, and its right is north.
    const sPoint right = Along(on, d, inbound - GEN_HALF_PI), left = Along(on, d, inbound + GEN_HALF_PI);
    const bool rightHand = plan.driveSide == kDriveRightHand;
    EXPECT_EQ(PointOnArmDrivingSide(r, arm, &right), rightHand) << i;
    EXPECT_EQ(PointOnArmDrivingSide(r, arm, &left), !rightHand) << i;
    DropRoundabout(r);
  }
  JunctionArm bare{};
  const sPoint p{1, 1, 0};
  // Without a line this query answers false, the opposite of PointOnDrivingSide, which answers 1.
  EXPECT_FALSE(PointOnArmDrivingSide(NewRoundabout({}), &bare, &p));  // no adjusted alignment
}

TEST_F(JunctionTest, CarriagewayReachIsThreeRoadWidths) {
  for (uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
    RoundaboutPlan plan;
    plan.driveSide = drive;
    plan.centre = {-4e9, 2e9, 0.0};
    plan.bearings = {30 * kDeg};
    plan.calculatedLines = true;  // entry 0.5 m to 4 m on the keep side, exit the same on the other
    JunctionRoundabout *r = NewRoundabout(plan);
    const JunctionArm *arm = r->ArmTable[0].Arm;
    const double inbound = plan.bearings[0] + GEN_PI;
    // The keep side is left of inbound travel for left-hand traffic and right of it otherwise, so
    // one table of distances serves both drive sides.
    const double keep = drive == kDriveLeftHand ? inbound + GEN_HALF_PI : inbound - GEN_HALF_PI;
    const sPoint mid{(arm->BlendPoint.x + arm->IntersectPoint.x) / 2, (arm->BlendPoint.y + arm->IntersectPoint.y) / 2,
                     0.0};
    // Reach 3 x 1 lane x 3.5 m = 10.5 m beyond the outer line (at 4 m).
    const struct {
      double metres;  // from the alignment towards the keep side (negative: the other side)
      bool entry, exit;
    } cases[] = {{2.0, true, true}, {13.0, true, false}, {15.0, false, false}, {-13.0, false, true},
                 {-15.0, false, false}, {-2.0, true, true}};
    for (const auto &c : cases) {
      const sPoint p = Along(mid, Units(plan, c.metres), keep);
      EXPECT_EQ(PointNearArmCarriageway(r, arm, true, &p), c.entry) << drive << " " << c.metres;
      // The entry's limit is 4 + 10.5 = 14.5 m on the keep side, so 13 m is near it and 15 m is
      // not. The exit mirrors this at -13 and -15 m, and points 2 m either side of the alignment
      // are near both.
      EXPECT_EQ(PointNearArmCarriageway(r, arm, false, &p), c.exit) << drive << " " << c.metres;
    }
    EXPECT_FALSE(PointNearArmCarriageway(r, arm, true, nullptr));
  }
}

TEST_F(JunctionTest, BlendPointDiameterAndAdjustedAlignmentLimit) {
  RoundaboutPlan plan;
  plan.factor = 0.001;
  plan.bearings = {0.0, 2.0, 4.0};
  JunctionRoundabout *r = NewRoundabout(plan);
  // Inscribed radius 17.5 m; blend points 40 m outside it.
  const double m = 1000.0;  // one metre at factor 0.001
  // Only this arm is moved in, to 30 m from the centre, while the others stay at 17.5 + 40 = 57.5
  // m. The nearest one decides, giving a diameter of 60 m.
  r->ArmTable[1].Arm->BlendPoint = Along(r->Location, 30 * m, 2.0);
  EXPECT_NEAR(GetNearestBlendPointDiameter(r), 60 * m, 1e-9);
  // All three arms must move out, since one left nearer would decide the result. At 700 m the
  // diameter would be 1400 m, so the cap shows.
  for (int32_t s = 0; s < 3; ++s) r->ArmTable[s].Arm->BlendPoint = Along(r->Location, 700 * m, s);
  EXPECT_NEAR(GetNearestBlendPointDiameter(r), 1000 * m, 1e-9);  // at most twice 500 m
  EXPECT_EQ(GetNearestBlendPointDiameter(nullptr), 0.0);

  const JunctionArm *arm = r->ArmTable[0].Arm;
  // The limit comes from the adjusted alignment, still 40 m long, and not from the blend point,
  // which now stands 700 m out. Shorter distances, and any distance for a null arm, come back
  // unchanged.
  EXPECT_NEAR(LimitToArmAdjustedAlignmentLength(arm, 100 * m), 40 * m, 1e-9);
  EXPECT_EQ(LimitToArmAdjustedAlignmentLength(arm, 10 * m), 10 * m);
  EXPECT_EQ(LimitToArmAdjustedAlignmentLength(nullptr, 10 * m), 10 * m);
  // Compared directly rather than round the circle: the angle must come back as 4.0 and not as the
  // equivalent -2.28.
  EXPECT_NEAR(CalcArmIntersectAngle(r, r->ArmTable[2].Arm), 4.0, 1e-12);
  EXPECT_EQ(CalcArmIntersectAngle(r, nullptr), 0.0);
}
