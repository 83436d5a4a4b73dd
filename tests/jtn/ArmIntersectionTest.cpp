// Arm intersection, ordering, names, the largest gap, lane widths, the design-vehicle width and the entry
// deflection constructions, checked against references written here (radial geometry, circle properties,
// the chord formula) at every orientation, far from the origin, at three drawing-unit factors and for
// both drive sides.
#include "tests/jtn/JunctionFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_ExtendedAlignment.h"
#include "platform/win/WinString.h"

#include <random>
#include <string>
#include <vector>

namespace {

// A layout moved as one: factor, rotation, a move far from the origin and the left-hand mirror.
struct Placement {
  double factor;
  double rotation;
  sPoint move;
  bool mirror;
};
const Placement kPlacements[] = {
    {1.0, 0.0, {0.0, 0.0, 0.0}, false},
    {1.0, 2.3, {1e9, -1e9, 0.0}, false},
    {0.001, -1.1, {-1e9, 1e9, 0.0}, false},
    {0.3048, GEN_PI, {1e9, 1e9, 0.0}, true},
    {1.0, 0.4, {-1e9, -1e9, 0.0}, true},
};

double Gap(double a, double b) { return std::fabs(std::remainder(a - b, GEN_TWO_PI)); }

// Distance from p to the line through a and b (plan).
double LineDistance(const sPoint &a, const sPoint &b, const sPoint &p) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return ((p.x - a.x) * dy - (p.y - a.y) * dx) / std::hypot(dx, dy);
}

}  // namespace

class ArmIntersectionTest : public JunctionTest {
 protected:
  // The plan's roundabout placed as asked, its arms' blend points fixed by the user (kept where the
  // plan puts them), the search radii of the pipeline.
  JunctionRoundabout *Place(RoundaboutPlan plan, const Placement &p) {
    plan.factor = p.factor;
    LayoutTransform t{p.rotation, p.move, p.mirror};
    plan.centre = t.Apply(sPoint{0.0, 0.0, 0.0});
    for (double &b : plan.bearings) b = t.Bearing(b);
    plan.driveSide = p.mirror ? kDriveLeftHand : kDriveRightHand;
    JunctionRoundabout *r = NewRoundabout(plan);
    PrepareRoundaboutCalculation(r);
    for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) a->Flags |= ARM_BlendPointPlaced;
    return r;
  }
  static JunctionArm *Arm(Junction *j, int32_t slot) { return j->ArmTable[slot].Arm; }
};

// ---- Intersection -----------------------------------------------------------------------------------------

TEST_F(ArmIntersectionTest, StraightRadialArmsMeetTheCircleOnTheirRadialsEverywhere) {
  RoundaboutPlan plan;
  plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 3 * GEN_HALF_PI};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    const double R = r->InscribedCircleRadius();
    IntersectJunctionArms(r, 4);
    for (int32_t i = 0; i < 4; ++i) {
      JunctionArm *arm = Arm(r, i);
      const double bearing = LayoutTransform{p.rotation, p.move, p.mirror}.Bearing(plan.bearings[size_t(i)]);
      ASSERT_FALSE(arm->Flags & kArmLeftOut) << i << " text " << arm->FailureTextID;
      EXPECT_TRUE(arm->CalculationFlags & kArmCalcIntersected);
      EXPECT_NEAR(arm->IntersectPoint.x, r->Location.x + R * std::cos(bearing), 1e-9 * R) << p.factor << " " << i;
      EXPECT_NEAR(arm->IntersectPoint.y, r->Location.y + R * std::sin(bearing), 1e-9 * R) << p.factor << " " << i;
      EXPECT_LT(Gap(arm->RotationAngle, bearing), 1e-9);
      EXPECT_DOUBLE_EQ(r->ArmTable[i].RotationAngle, arm->RotationAngle);
      EXPECT_GE(arm->RotationAngle, 0.0);
      EXPECT_LT(arm->RotationAngle, GEN_TWO_PI);
      // Travel towards the centre, in [0, 2 pi): an arm due west blends at 0, not at 2 pi.
      EXPECT_GE(arm->BlendPointAngle, 0.0);
      EXPECT_LT(arm->BlendPointAngle, GEN_TWO_PI);
      EXPECT_LT(Gap(arm->BlendPointAngle, bearing + GEN_PI), 1e-9);
      // The adjusted alignment runs from the blend point to the intersect point in kerb-width steps.
      const sPLineVertex *first = arm->AdjustedAlignment.GetFirstVertex(), *last = arm->AdjustedAlignment.GetLastVertex();
      ASSERT_TRUE(first && last);
      EXPECT_NEAR(Distance2D(&first->Point, &arm->BlendPoint), 0.0, 1e-9 * R);
      EXPECT_NEAR(Distance2D(&last->Point, &arm->IntersectPoint), 0.0, 1e-9 * R);
      for (const sPLineVertex *v = first; v; v = v->Next)
        EXPECT_NEAR(LineDistance(r->Location, arm->BlendPoint, v->Point), 0.0, 1e-9 * R);
    }
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, RejectedArmsAreLeftOutWithTheirTexts) {
  struct Case {
    const char *name;
    int32_t text;  // of the arm in slot 1 (slot 0 is a plain radial arm at bearing 0)
  } cases[] = {{"intersect points 0.9 m apart", kTextArmTooNearNext},
               {"user blend point at 1.4 R", kTextArmStartTooClose},
               {"blend and last vertex beyond the outer radius", kTextArmStartTooFar},
               {"no room for the straight section", kTextArmNoStraightRoom},
               {"deflection beyond the circle", kTextArmMissesCircle}};
  for (const Placement &p : kPlacements) {
    for (const Case &c : cases) {
      RoundaboutPlan plan;
      const std::string name = c.name;
      // Bearing of the second arm: 0.9 m round the circle from the first, else opposite.
      const double R0 = 17.5;
      plan.bearings = {0.0, name == "intersect points 0.9 m apart" ? 2.0 * std::asin(0.45 / R0) : GEN_PI};
      JunctionRoundabout *r = Place(plan, p);
      const double R = r->InscribedCircleRadius(), m = Units(plan, 1.0);
      JunctionArm *arm = Arm(r, 1);
      if (name == "user blend point at 1.4 R") {
        const double angle = CalcAngle(&r->Location, &arm->BlendPoint);
        arm->BlendPoint = Along(r->Location, 1.4 * R, angle);
      } else if (name == "blend and last vertex beyond the outer radius") {
        r->OuterRadius = 0.5 * R;
      } else if (name == "no room for the straight section") {
        arm->StraightSectionLength = 45.0 * m;
      } else if (name == "deflection beyond the circle") {
        arm->Deflection = 1.2 * R;
      }
      IntersectJunctionArms(r, 2);
      if (name != "blend and last vertex beyond the outer radius") {
        EXPECT_FALSE(Arm(r, 0)->Flags & kArmLeftOut) << c.name;
      }
      EXPECT_TRUE(arm->Flags & kArmLeftOut) << c.name << " " << p.factor;
      EXPECT_EQ(arm->FailureTextID, c.text) << c.name << " " << p.factor;
      DropRoundabout(r);
    }
  }
}

TEST_F(ArmIntersectionTest, ATightBendIsRejectedForItsRadius) {
  RoundaboutPlan plan;
  plan.bearings = {0.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double m = Units(plan, 1.0) * p.factor;
    const LayoutTransform t{p.rotation, p.move, p.mirror};
    // The alignment comes up square to the radial and turns onto it at (60, 0) m: a right-angled bend
    // between the blend point and the deviation point, which the straight section follows.
    arm->Alignment.Drop();
    for (const sPoint &v : {sPoint{60, -40, 0}, sPoint{60, 0, 0}, sPoint{0, 0, 0}}) {
      const sPoint w = t.Apply(sPoint{v.x * m, v.y * m, 0.0});
      arm->Alignment.Add(&w, 0.0, 0, 0, nullptr);
    }
    arm->BlendPoint = t.Apply(sPoint{60 * m, -10 * m, 0.0});
    arm->DeviationPointOffset = 20.0 * m;
    IntersectJunctionArms(r, 1);
    EXPECT_TRUE(arm->Flags & kArmLeftOut);
    EXPECT_EQ(arm->FailureTextID, kTextArmRadiusTooSmall) << p.factor;
    // The same alignment with the blend point after the bend passes.
    arm->BlendPoint = t.Apply(sPoint{50 * m, 0.0, 0.0});
    arm->DeviationPointOffset = 0.0;
    arm->FailureTextID = 0;
    IntersectJunctionArms(r, 1);
    EXPECT_FALSE(arm->Flags & kArmLeftOut) << arm->FailureTextID;
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, DeviationPointFollowsTheAlignment) {
  RoundaboutPlan plan;
  plan.bearings = {1.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double m = Units(plan, 1.0) * p.factor / plan.factor, inward = CalcAngle(&arm->BlendPoint, &r->Location);
    arm->DeviationPointOffset = 12.0 * m;
    ASSERT_TRUE(UpdateArmDeviationPoint(r, arm));
    const sPoint expected = Along(arm->BlendPoint, 12.0 * m, inward);
    EXPECT_NEAR(Distance2D(&arm->DeviationPoint, &expected), 0.0, 1e-6 * m);
    EXPECT_LT(Gap(arm->DeviationPointAngle, inward), 1e-9);
    sPoint point{};
    double angle = 0.0;
    ASSERT_TRUE(GetArmDeviationPoint(r, arm, &point, &angle));
    EXPECT_NEAR(Distance2D(&point, &expected), 0.0, 1e-6 * m);
    // Not above the kerb width (300 mm): the blend point itself.
    arm->DeviationPointOffset = 0.25 * m;
    ASSERT_TRUE(GetArmDeviationPoint(r, arm, &point, &angle));
    EXPECT_EQ(Distance2D(&point, &arm->BlendPoint), 0.0);
    // Beyond the alignment's end: straight on along its last segment.
    arm->DeviationPointOffset = 200.0 * m;
    ASSERT_TRUE(UpdateArmDeviationPoint(r, arm));
    EXPECT_NEAR(Distance2D(&arm->DeviationPoint, &arm->BlendPoint), 200.0 * m, 1e-6 * m);
    DropRoundabout(r);
  }
}

// ---- Ordering and names -------------------------------------------------------------------------------------

TEST_F(ArmIntersectionTest, SortingStartsAtTheBaseArmAndTurnsWithTheTraffic) {
  RoundaboutPlan plan;
  plan.bearings = {GEN_PI, 0.0, 3 * GEN_HALF_PI, GEN_HALF_PI, 10.2 * GEN_PI / 180, 10.7 * GEN_PI / 180};
  for (uint16_t drive : {kDriveRightHand, kDriveLeftHand}) {
    plan.driveSide = drive;
    JunctionRoundabout *r = NewRoundabout(plan);
    r->BaseArmIndex = 2;  // the arm at bearing 0
    for (int32_t i = 0; i < 6; ++i) Arm(r, i)->RotationAngle = r->ArmTable[i].RotationAngle = plan.bearings[size_t(i)];
    SortJunctionArms(r, 6);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 6; ++i) order.push_back(r->ArmTable[i].Index);
    // Arms 5 and 6 lie within one whole degree: their table order stays.
    if (drive == kDriveRightHand)
      EXPECT_EQ(order, (std::vector<int32_t>{2, 5, 6, 4, 1, 3}));
    else
      EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1, 4, 5, 6}));
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, CompassNamesAreDistinctAndReadable) {
  // Four arms: East, North, West, South.
  RoundaboutPlan plan;
  plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 3 * GEN_HALF_PI};
  JunctionRoundabout *r = NewRoundabout(plan);
  for (int32_t i = 0; i < 4; ++i) Arm(r, i)->RotationAngle = plan.bearings[size_t(i)];
  AssignArmCompassNames(r);
  const char16_t *expected[] = {u"Arm 1 (East)", u"Arm 2 (North)", u"Arm 3 (West)", u"Arm 4 (South)"};
  for (int32_t i = 0; i < 4; ++i) {
    JunctionArm *arm = Arm(r, i);
    CopyTosChar(SCHAR_TAG, &arm->Name, WFormatString(u"Arm %d", i + 1).c_str());
    char16_t text[kArmNameChars + 1];
    ASSERT_EQ(GetJunctionArmName(arm, text), 1);
    EXPECT_EQ(std::u16string(text), expected[i]);
  }
  // Without a compass name the text ends in a blank; a long name is cut at 200 characters.
  Arm(r, 0)->ArmNameIndex = -1;
  char16_t text[kArmNameChars + 1];
  GetJunctionArmName(Arm(r, 0), text);
  EXPECT_EQ(std::u16string(text), u"Arm 1 ");
  CopyTosChar(SCHAR_TAG, &Arm(r, 1)->Name, std::u16string(300, u'x').c_str());
  GetJunctionArmName(Arm(r, 1), text);
  EXPECT_EQ(std::u16string(text), std::u16string(200, u'x'));
  EXPECT_EQ(GetJunctionArmName(nullptr, text), -1);
  // Mode 0 reports the missing index, mode 1 mends it, mode 2 reassigns even when all are set.
  EXPECT_EQ(CheckArmNameIndex(r, 0), -1);
  EXPECT_EQ(CheckArmNameIndex(r, 1), 1);
  EXPECT_EQ(Arm(r, 0)->ArmNameIndex, 0);
  Arm(r, 3)->ArmNameIndex = 7;
  EXPECT_EQ(CheckArmNameIndex(r, 0), 1);
  EXPECT_EQ(Arm(r, 3)->ArmNameIndex, 7);
  EXPECT_EQ(CheckArmNameIndex(r, 2), 1);
  EXPECT_EQ(Arm(r, 3)->ArmNameIndex, 12);
  EXPECT_EQ(CheckArmNameIndex(nullptr, 0), 1);
  for (JunctionArm *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) DropsChar(&a->Name);
  DropRoundabout(r);

  // Five arms 10 degrees apart and random sets of up to 16 arms (just below 2 pi too): distinct names.
  std::mt19937 random(98);
  std::uniform_real_distribution<double> turn(0.0, GEN_TWO_PI);
  std::vector<std::vector<double>> sets{{0.0, 10 * GEN_PI / 180, 20 * GEN_PI / 180, 30 * GEN_PI / 180, 40 * GEN_PI / 180},
                                        {GEN_TWO_PI - 1e-9, 1e-9, 0.2}};
  for (int32_t k = 0; k < 40; ++k) {
    std::vector<double> s(size_t(1 + k % 16));
    for (double &b : s) b = turn(random);
    sets.push_back(s);
  }
  for (const std::vector<double> &bearings : sets) {
    RoundaboutPlan many;
    many.bearings = bearings;
    JunctionRoundabout *j = NewRoundabout(many);
    for (size_t i = 0; i < bearings.size(); ++i) Arm(j, int32_t(i))->RotationAngle = bearings[i];
    AssignArmCompassNames(j);
    std::vector<int32_t> names;
    for (size_t i = 0; i < bearings.size(); ++i) names.push_back(Arm(j, int32_t(i))->ArmNameIndex);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << bearings.size();
    EXPECT_GE(names.front(), 0);
    EXPECT_LE(names.back(), 15);
    DropRoundabout(j);
  }
}

// ---- Gap, lane widths, design vehicle -------------------------------------------------------------------

TEST_F(ArmIntersectionTest, LargestGapLiesOppositeOrBetweenTheArms) {
  for (const Placement &p : kPlacements) {
    const double s = p.mirror ? -1.0 : 1.0;
    struct Case {
      std::vector<double> bearings;
      double expected;  // before the placement's rotation and mirror
    } cases[] = {{{GEN_PI / 6}, -5 * GEN_PI / 6},
                 {{0.0, GEN_HALF_PI}, GEN_PI + GEN_PI / 4},
                 {{0.0, GEN_HALF_PI, GEN_PI}, 3 * GEN_HALF_PI}};
    for (const Case &c : cases) {
      RoundaboutPlan plan;
      plan.bearings = c.bearings;
      JunctionRoundabout *r = Place(plan, p);
      for (int32_t i = 0; i < int32_t(c.bearings.size()); ++i)
        r->ArmTable[i].RotationAngle = CalcArmIntersectAngle(r, Arm(r, i));
      double angle = 0.0;
      int32_t index = -2;
      ASSERT_EQ(FindLargestJunctionGap(r, &angle, &index), 1);
      EXPECT_LT(Gap(angle, p.rotation + s * c.expected), 1e-9) << c.bearings.size() << " " << p.factor;
      if (c.bearings.size() == 1 && p.rotation == 0.0 && !p.mirror) {
        EXPECT_DOUBLE_EQ(angle, -2.6179938779914944);
      }
      DropRoundabout(r);
    }
  }
  RoundaboutPlan none;
  JunctionRoundabout *r = NewRoundabout(none);
  double angle = 0.0;
  EXPECT_EQ(GetLargestJunctionGap(r, &angle), -1);
  EXPECT_EQ(GetLargestJunctionGap(nullptr, &angle), -1);
}

TEST_F(ArmIntersectionTest, LaneWidthsTakeTheNearestLowerWidth) {
  RoundaboutPlan plan;
  plan.laneWidths = {5.0, 0.0, 4.0};
  JunctionRoundabout *r = NewRoundabout(plan);
  const struct {
    int32_t lane;
    int32_t result;
    double width;  // metres
  } cases[] = {{0, 1, 5.0}, {1, 1, 5.0}, {2, 1, 4.0}, {9, 1, 4.0}, {15, 1, 4.0}, {16, -1, 0.0}, {-1, -1, 0.0}};
  for (const auto &c : cases) {
    double w = -7.0;
    EXPECT_EQ(GetRoundelLaneWidth(r, c.lane, &w), c.result) << c.lane;
    if (c.result == 1) {
      EXPECT_DOUBLE_EQ(w, Units(plan, c.width)) << c.lane;
    }
  }
  EXPECT_EQ(ValidateRoundelLaneWidths(r), 1);
  EXPECT_DOUBLE_EQ(r->CirculatoryLaneWidths[1], Units(plan, 5.0));
  EXPECT_DOUBLE_EQ(r->CirculatoryLaneWidths[15], Units(plan, 4.0));
  r->CirculatoryLaneWidths[0] = 0.0;
  EXPECT_EQ(ValidateRoundelLaneWidths(r), -1);
  double w = 0.0;
  EXPECT_EQ(GetRoundelLaneWidth(r, 0, &w), -1);
  EXPECT_EQ(ValidateRoundelLaneWidths(nullptr), -1);
}

TEST_F(ArmIntersectionTest, DesignVehicleWidthFromEitherRadius) {
  JunctionDesignVehicle rigid{};
  rigid.OverallWidth = 2.5;
  rigid.FrontOverhang = 1.2;
  rigid.TractorWheelbase = 6.1;
  double Ro = 12.5, Ri = 0.0;
  ASSERT_EQ(CalcDesignVehicleRequiredWidth(&rigid, &Ro, &Ri, true), 1);
  EXPECT_NEAR(Ri, std::sqrt(12.5 * 12.5 - 7.3 * 7.3) - 2.5, 1e-12);
  EXPECT_NEAR(Ri, 7.64692, 1e-5);
  Ro = 7.3;
  EXPECT_EQ(CalcDesignVehicleRequiredWidth(&rigid, &Ro, &Ri, true), -1);
  // Back and forth agree, with and without trailer and drawbar.
  JunctionDesignVehicle articulated = rigid;
  articulated.TrailerWheelbase = 10.5;
  articulated.KingpinOffset = 0.6;
  articulated.DrawbarLength = 2.0;
  for (const JunctionDesignVehicle *v : {&rigid, &articulated}) {
    for (double outer : {16.0, 25.0, 40.0}) {
      double o = outer, i = 0.0;
      ASSERT_EQ(CalcDesignVehicleRequiredWidth(v, &o, &i, true), 1) << outer;
      double back = 0.0;
      ASSERT_EQ(CalcDesignVehicleRequiredWidth(v, &back, &i, false), 1);
      EXPECT_NEAR(back, outer, 1e-9 * outer);
    }
  }
  EXPECT_EQ(CalcDesignVehicleRequiredWidth(nullptr, &Ro, &Ri, true), -1);
}

// ---- Entry deflection ---------------------------------------------------------------------------------------

TEST(ArmDeflectionConstruction, DistanceAlongOffsetChord) {
  EXPECT_DOUBLE_EQ(DistanceAlongOffsetChord(20, 0, 10), 30.0);
  EXPECT_NEAR(DistanceAlongOffsetChord(20, 5, 10), 29.78755, 1e-5);
  EXPECT_DOUBLE_EQ(DistanceAlongOffsetChord(20, 30, 10), std::sqrt(500.0));
  EXPECT_DOUBLE_EQ(DistanceAlongOffsetChord(20, -5, 10), DistanceAlongOffsetChord(20, 5, 10));
}

TEST(ArmDeflectionConstruction, TangentCircleTouchesTheApproachAndCutsTheCircleSquare) {
  std::mt19937 random(1098);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int32_t checked = 0;
  for (int32_t k = 0; k < 300; ++k) {
    const double scale = std::pow(10.0, 3.0 + 6.0 * unit(random));
    const sPoint C{(unit(random) - 0.5) * 2e9, (unit(random) - 0.5) * 2e9, 0.0};
    const double a = unit(random) * GEN_TWO_PI, dist = scale * (1.5 + 3 * unit(random));
    const sPoint P{C.x + dist * std::cos(a), C.y + dist * std::sin(a), 0.0};
    const double heading = a + GEN_PI + (unit(random) - 0.5) * 1.5;
    const sPoint d{std::cos(heading), std::sin(heading), 0.0};
    const double t = scale * (0.2 + unit(random)), R = scale;
    sPoint S{}, T{};
    double rho = 0.0, limit = 0.0;
    bool straight = true;
    ASSERT_TRUE(CalcDeflectionTangentCircle(&P, &d, &C, R, t, 1e-3 * scale, &S, &rho, &T, &limit, &straight));
    if (straight) continue;
    ++checked;
    const double sp = std::hypot(S.x - P.x, S.y - P.y), sc2 = (S.x - C.x) * (S.x - C.x) + (S.y - C.y) * (S.y - C.y);
    EXPECT_NEAR(sp, std::fabs(rho), 1e-9 * std::fabs(rho));
    EXPECT_NEAR(((S.x - P.x) * d.x + (S.y - P.y) * d.y) / sp, 0.0, 1e-9);
    EXPECT_NEAR(sc2, rho * rho + t * t, 1e-9 * sc2);
    // T lies on both circles.
    EXPECT_NEAR(std::hypot(T.x - C.x, T.y - C.y), t, 1e-9 * t);
    EXPECT_NEAR(std::hypot(T.x - S.x, T.y - S.y), std::fabs(rho), 1e-9 * std::fabs(rho));
  }
  EXPECT_GT(checked, 250);
  // Aiming at the centre: the straight case, T = C - t d.
  const sPoint C{1e9, -1e9, 0.0}, P{C.x - 100.0, C.y, 0.0}, d{1.0, 0.0, 0.0};
  sPoint S{}, T{};
  double rho = 1.0, limit = 0.0;
  bool straight = false;
  ASSERT_TRUE(CalcDeflectionTangentCircle(&P, &d, &C, 40.0, 30.0, 0.001, &S, &rho, &T, &limit, &straight));
  EXPECT_TRUE(straight);
  EXPECT_EQ(rho, 0.0);
  EXPECT_NEAR(T.x, C.x - 30.0, 1e-6);
  EXPECT_NEAR(T.y, C.y, 1e-6);
  // B on a tie.
  const sPoint o{0, 0, 0}, A{1, 0, 0}, B{0, 1, 0};
  EXPECT_EQ(&CalcNearerPoint(o, A, B), &B);
  EXPECT_EQ(CalcOffsetLinePoint(5.0, &d, &C, 5.0, &S), false);
}

// An entry curve asked with an offset of half a millimetre is the curve without one, and with two
// millimetres another, in every drawing (the tolerance is the caller's millimetre): the half millimetre
// counted as none in metres and as an offset in millimetres, feet and micrometres.
TEST(ArmDeflectionConstruction, AnOffsetWithinAMillimetreIsNoneInEveryDrawing) {
  const struct {
    const char *name;
    double metre;  // drawing units
    sPoint centre;
  } drawings[] = {{"metres", 1.0, {0.0, 0.0, 0.0}},
                  {"metres, 10,000 km out", 1.0, {1e7, -1e7, 0.0}},
                  {"millimetres, 1,000 km out", 1e3, {-1e9, 1e9, 0.0}},
                  {"feet", 1.0 / 0.3048, {0.0, 0.0, 0.0}},
                  {"micrometres", 1e6, {0.0, 0.0, 0.0}}};
  for (const auto &g : drawings) {
    SCOPED_TRACE(g.name);
    const double m = g.metre, mm = m / 1000.0;
    const sPoint &C = g.centre, P{C.x + 80.0 * m, C.y + 5.0 * m, 0.0}, d{-1.0, 0.0, 0.0};
    const auto curve = [&](double offset, sPoint *centre, double *radius) {
      sPoint tangent{}, direction{};
      double limit = 0.0;
      bool straight = true;
      EXPECT_TRUE(CalcArmDeflectionCurve(&P, &d, &C, 30.0 * m, 30.0 * m, offset, mm, centre, radius, &tangent,
                                         &direction, &limit, &straight));
      EXPECT_FALSE(straight);
    };
    sPoint none{}, half{}, two{};
    double rNone = 0.0, rHalf = 0.0, rTwo = 0.0;
    curve(0.0, &none, &rNone);
    curve(0.5 * mm, &half, &rHalf);
    curve(2.0 * mm, &two, &rTwo);
    EXPECT_EQ(half.x, none.x);
    EXPECT_EQ(half.y, none.y);
    EXPECT_EQ(rHalf, rNone);
    EXPECT_GT(std::fabs(rTwo - rNone), 1e-6 * m) << "two millimetres are an offset";
  }
}

TEST_F(ArmIntersectionTest, DeflectionTargetOfARadialArm) {
  RoundaboutPlan plan;
  plan.bearings = {0.8};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double R = r->InscribedCircleRadius(), bearing = CalcAngle(&r->Location, &arm->BlendPoint);
    const sPoint d{std::cos(bearing + GEN_PI), std::sin(bearing + GEN_PI), 0.0};
    double angle = 0.0, distance = 0.0;
    ASSERT_TRUE(CalcArmDeflectionTarget(r, arm, 0.0, &arm->BlendPoint, &d, &angle, &distance));
    EXPECT_LT(Gap(angle, bearing), 1e-9);
    EXPECT_DOUBLE_EQ(distance, R / 2.0);
    EXPECT_FALSE(CalcArmDeflectionTarget(r, arm, R, &arm->BlendPoint, &d, &angle, &distance));
    EXPECT_FALSE(CalcArmDeflectionTarget(r, arm, -1.5 * R, &arm->BlendPoint, &d, &angle, &distance));
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, DeflectedAlignmentEndsOnTheDeflectedLine) {
  RoundaboutPlan plan;
  plan.bearings = {0.3};
  const struct {
    double deflection, straight, transition;  // metres
  } cases[] = {{3.0, 0.0, 0.0}, {-3.0, 0.0, 0.0}, {4.0, 0.0, 30.0}, {2.0, 8.0, 0.0}, {-2.5, 6.0, 0.0}, {3.0, 6.0, 40.0},
               {-3.0, 6.0, 40.0}};
  for (const Placement &p : kPlacements) {
    for (const auto &c : cases) {
      JunctionRoundabout *r = Place(plan, p);
      JunctionArm *arm = Arm(r, 0);
      const double m = Units(plan, 1.0) * p.factor, R = r->InscribedCircleRadius();
      arm->Flags2 |= kArm2DeflectedAlignment;
      arm->Deflection = c.deflection * m;
      arm->StraightSectionLength = c.straight * m;
      arm->TransitionArcRadius = c.transition * m;
      const std::string label = std::to_string(c.deflection) + " " + std::to_string(c.straight) + " " +
                                std::to_string(c.transition) + " f " + std::to_string(p.factor);
      ASSERT_TRUE(BuildArmAdjustedAlignment(r, arm)) << label;
      EXPECT_TRUE(arm->CalculationFlags & kArmCalcIntersected);
      const sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex();
      ASSERT_TRUE(last && last->Prev);
      EXPECT_NEAR(Distance2D(&last->Point, &arm->IntersectPoint), 0.0, 1e-9 * R) << label;
      sPoint end{};
      ASSERT_TRUE(GetArmStraightSectionEnd(r, arm, &end));
      if (c.straight == 0.0) {
        EXPECT_EQ(Distance2D(&end, &arm->IntersectPoint), 0.0);
        // The curve meets the circle of the deflection's chord: t = R at L = 0.
        EXPECT_NEAR(Distance2D(&arm->IntersectPoint, &r->Location), R, 1e-6 * R) << label;
        DropRoundabout(r);
        continue;
      }
      // With a straight run the end lies on the inscribed circle and the run's line passes the centre at
      // the deflection, to the left of travel for right-hand traffic (mirrored for left-hand).
      EXPECT_NEAR(Distance2D(&arm->IntersectPoint, &r->Location), R, 1e-6 * R) << label;
      const sPLineVertex *runStart = last;
      double run = 0.0;
      while (runStart->Prev && run + Distance2D(&runStart->Prev->Point, &runStart->Point) <= c.straight * m * (1 + 1e-9)) {
        run += Distance2D(&runStart->Prev->Point, &runStart->Point);
        runStart = runStart->Prev;
      }
      EXPECT_NEAR(run, c.straight * m, 1e-6 * m) << label;
      const double signedOffset = LineDistance(runStart->Point, last->Point, r->Location);
      EXPECT_NEAR(signedOffset, (p.mirror ? -1.0 : 1.0) * c.deflection * m, 1e-6 * m) << label;
      for (const sPLineVertex *v = runStart; v != last; v = v->Next)
        EXPECT_NEAR(LineDistance(runStart->Point, last->Point, v->Point), 0.0, 1e-6 * m);
      DropRoundabout(r);
    }
  }
}

TEST_F(ArmIntersectionTest, TransitionArcsTouchTheLinesAndMeet) {
  RoundaboutPlan plan;
  plan.bearings = {0.3};
  for (const Placement &p : kPlacements) {
    for (double deflection : {3.0, -3.0, 6.0}) {
      JunctionRoundabout *r = Place(plan, p);
      JunctionArm *arm = Arm(r, 0);
      const double m = Units(plan, 1.0) * p.factor, R = r->InscribedCircleRadius(), TR = 40.0 * m;
      arm->Deflection = deflection * m;
      arm->StraightSectionLength = 6.0 * m;
      UpdateArmDeviationPoint(r, arm);
      const sPoint P = arm->DeviationPoint;
      const sPoint d{std::cos(arm->DeviationPointAngle), std::sin(arm->DeviationPointAngle), 0.0};
      // The deflected line: through the centre's offset point, parallel to the approach, entering at T.
      const double s = p.mirror ? -1.0 : 1.0, off = s * deflection * m;
      const sPoint T{r->Location.x - std::sqrt(R * R - off * off) * d.x - off * d.y,
                     r->Location.y - std::sqrt(R * R - off * off) * d.y + off * d.x, 0.0};
      sPoint X{}, Y{}, J{};
      double rY = 0.0;
      ASSERT_TRUE(CalcArmTransitionArcs(r, arm, TR, &d, &T, &X, &P, &d, &Y, &J, &rY)) << deflection;
      EXPECT_NEAR(Distance2D(&X, &T), TR, 1e-9 * TR);
      EXPECT_NEAR(((X.x - T.x) * d.x + (X.y - T.y) * d.y) / TR, 0.0, 1e-9);  // touches the deflected line at T
      EXPECT_NEAR(((Y.x - P.x) * d.x + (Y.y - P.y) * d.y) / rY, 0.0, 1e-9);  // touches the approach at P
      EXPECT_NEAR(Distance2D(&Y, &P), rY, 1e-9 * rY);
      EXPECT_NEAR(Distance2D(&J, &X), TR, 1e-6 * TR);
      EXPECT_NEAR(Distance2D(&J, &Y), rY, 1e-6 * rY);
      DropRoundabout(r);
    }
  }
}

// Transition arcs of large radius: the arcs' chords are as long as the construction tolerance (1 mm of
// sagitta) allows, so that the chord count stays small however large the radius, and every chord stays
// within that tolerance of its arc (judged by the circle through the chord and its equal neighbour, so
// within one arc). A radius too large for the room between the approach and the deflected line is
// refused: the arcs would meet only the long way round, kilometres of curve.
TEST_F(ArmIntersectionTest, LargeTransitionArcsKeepFewChordsWithinTheTolerance) {
  const struct {
    double transition, blend;  // metres
    bool fits;
  } cases[] = {{5000.0, 1000.0, true}, {50000.0, 3000.0, true}, {500.0, 40.0, false}, {5000.0, 40.0, false}};
  for (const Placement &p : kPlacements) {
    for (const auto &c : cases) {
      RoundaboutPlan plan;
      plan.bearings = {0.3};
      plan.blendDistance = c.blend;
      plan.alignmentLength = c.blend + 60.0;
      JunctionRoundabout *r = Place(plan, p);
      JunctionArm *arm = Arm(r, 0);
      const double m = Units(plan, 1.0) * p.factor, mm = m / 1000.0;
      arm->Flags2 |= kArm2DeflectedAlignment;
      arm->Deflection = 3.0 * m;
      arm->StraightSectionLength = 6.0 * m;
      arm->TransitionArcRadius = c.transition * m;
      const std::string label = std::to_string(c.transition) + " f " + std::to_string(p.factor);
      if (!c.fits) {
        EXPECT_FALSE(BuildArmAdjustedAlignment(r, arm)) << label;
        DropRoundabout(r);
        continue;
      }
      ASSERT_TRUE(BuildArmAdjustedAlignment(r, arm)) << label;
      std::vector<sPoint> v;
      for (const sPLineVertex *q = arm->AdjustedAlignment.GetFirstVertex(); q; q = q->Next) v.push_back(q->Point);
      double length = 0.0;
      for (size_t i = 0; i + 1 < v.size(); ++i) length += Distance2D(&v[i], &v[i + 1]);
      EXPECT_LT(length, (plan.alignmentLength + 100.0) * m) << label;  // not the long way round
      // The transition arc's chords: a 5 km arc within 1 mm takes chords of 6.3 m, not of the kerb width.
      int curved = 0;
      for (size_t i = 0; i + 2 < v.size(); ++i) {
        const double a = Distance2D(&v[i], &v[i + 1]), b = Distance2D(&v[i + 1], &v[i + 2]),
                     e = Distance2D(&v[i], &v[i + 2]);
        const double cross =
            (v[i + 1].x - v[i].x) * (v[i + 2].y - v[i].y) - (v[i + 1].y - v[i].y) * (v[i + 2].x - v[i].x);
        if (std::fabs(cross) <= 1e-12 * a * e || std::fabs(a - b) > 1e-6 * (a + b)) continue;
        const double radius = a * b * e / (2.0 * std::fabs(cross));
        if (radius < 0.5 * c.transition * m || radius > 2.0 * c.transition * m) continue;  // not the transition arc
        ++curved;
        EXPECT_GT(a, 5.0 * m) << label << " chord " << i;
        EXPECT_LE(radius - std::sqrt(radius * radius - a * a / 4.0), mm * (1.0 + 1e-6)) << label << " chord " << i;
      }
      EXPECT_GT(curved, 0) << label;
      DropRoundabout(r);
    }
  }
}

// An arm that blends tens of kilometres out (a centre typed far from its roads): the deflection's run from
// the blend point to the circle, straight or curved, is built in at most ten thousand steps, not in
// kerb-width steps by the hundred thousand, and still ends on the circle at its intersect point along the
// arm's own bearing.
TEST_F(ArmIntersectionTest, AnArmBlendingFarOutIsBuiltInBoundedSteps) {
  const struct {
    double deflection, blend;  // metres
  } cases[] = {{0.0, 50000.0}, {3.0, 50000.0}, {0.0, 2000.0}};
  for (const Placement &p : kPlacements) {
    for (const auto &c : cases) {
      RoundaboutPlan plan;
      plan.bearings = {0.3};
      plan.blendDistance = c.blend;
      plan.alignmentLength = c.blend + 60.0;
      JunctionRoundabout *r = Place(plan, p);
      JunctionArm *arm = Arm(r, 0);
      const double m = Units(plan, 1.0) * p.factor, R = r->InscribedCircleRadius();
      arm->Flags2 |= kArm2DeflectedAlignment;
      arm->Deflection = c.deflection * m;
      const std::string label = std::to_string(c.deflection) + " blend " + std::to_string(c.blend) + " f " +
                                std::to_string(p.factor);
      ASSERT_TRUE(BuildArmAdjustedAlignment(r, arm)) << label;
      int vertices = 0;
      double length = 0.0;
      for (const sPLineVertex *q = arm->AdjustedAlignment.GetFirstVertex(); q; q = q->Next) {
        ++vertices;
        if (q->Next) length += Distance2D(&q->Point, &q->Next->Point);
      }
      // 2 km in kerb-width steps as ever (thousands of vertices); 50 km in at most 10,000 per run.
      if (c.blend < 10000.0) EXPECT_GT(vertices, 2000) << label;
      EXPECT_LE(vertices, 10100) << label;
      EXPECT_LT(length, (c.blend + 100.0) * m) << label;
      const sPLineVertex *last = arm->AdjustedAlignment.GetLastVertex();
      ASSERT_NE(last, nullptr) << label;
      EXPECT_NEAR(Distance2D(&last->Point, &arm->IntersectPoint), 0.0, 1e-9 * c.blend * m) << label;
      EXPECT_NEAR(Distance2D(&arm->IntersectPoint, &r->Location), R, 1e-6 * R) << label;
      DropRoundabout(r);
    }
  }
}

TEST_F(ArmIntersectionTest, OldTargetPointsBecomeDeflections) {
  RoundaboutPlan plan;
  plan.bearings = {0.6};
  for (const Placement &p : kPlacements) {
    for (double delta : {0.1, -0.15, 0.0}) {
      JunctionRoundabout *r = Place(plan, p);
      JunctionArm *arm = Arm(r, 0);
      const double R = r->InscribedCircleRadius();
      const LayoutTransform t{p.rotation, p.move, p.mirror};
      // The old target lies half the radius out, delta off the arm's radial; the deflection that aims at
      // its direction is -R sin(delta) for right-hand traffic, and its mirror image keeps the value.
      double deflection = 99.0;
      ASSERT_TRUE(ConvertArmTargetPointToDeflection(r, arm, t.Bearing(0.6 + delta), R / 2.0, &deflection)) << delta;
      EXPECT_NEAR(deflection, -R * std::sin(delta), 1e-9 * R) << delta << " " << p.factor;
      // A target beyond the circle on the arm's own line gives no curve into it: nothing written.
      deflection = 99.0;
      EXPECT_FALSE(ConvertArmTargetPointToDeflection(r, arm, t.Bearing(0.6), 3.0 * R, &deflection));
      EXPECT_EQ(deflection, 99.0);
      DropRoundabout(r);
    }
  }
}

// ---- Extended lines -------------------------------------------------------------------------------------

TEST_F(ArmIntersectionTest, ExtendedLinesKeepTheirSideAndDistance) {
  RoundaboutPlan plan;
  plan.bearings = {2.2};
  for (const Placement &p : kPlacements) {
    for (double side : {3.5, -3.5, 0.0}) {
      for (bool inwards : {true, false}) {
        JunctionRoundabout *r = Place(plan, p);
        JunctionArm *arm = Arm(r, 0);
        const double m = Units(plan, 1.0) * p.factor;
        const sPoint far = arm->Alignment.GetFirstVertex()->Point, near = arm->Alignment.GetLastVertex()->Point;
        const double inward = CalcAngle(&far, &near);
        // The base line: beside the alignment at the side's distance (left of inward travel positive).
        sPLine base;
        const sPoint a = Along(Along(far, 30 * m, inward), side * m, inward + GEN_HALF_PI);
        const sPoint b = Along(Along(near, 0.0, inward), side * m, inward + GEN_HALF_PI);
        base.Add(inwards ? &a : &b, 0.0, 0, 0, nullptr);
        base.Add(inwards ? &b : &a, 0.0, 0, 0, nullptr);
        sPLine out;
        ASSERT_TRUE(BuildExtendedArmLine(r, arm, &base, &out, false, false)) << side << inwards;
        ASSERT_GE(out.Vertexes(), 2);
        for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next)
          EXPECT_NEAR(-LineDistance(far, near, v->Point), side * m, 1e-6 * m) << side << " " << inwards << " " << p.factor;
        // It reaches 1 km beyond the far end and stops where the adjusted alignment starts.
        const sPLineVertex *outer = inwards ? out.GetFirstVertex() : out.GetLastVertex();
        const sPLineVertex *inner = inwards ? out.GetLastVertex() : out.GetFirstVertex();
        const double farDistance = Distance2D(&far, &r->Location), blend = Distance2D(&arm->BlendPoint, &r->Location);
        EXPECT_NEAR(std::sqrt(Distance2DSQRD(&outer->Point, &r->Location) - side * side * m * m), farDistance + 1000 * m,
                    1e-6 * m);
        EXPECT_NEAR(std::sqrt(Distance2DSQRD(&inner->Point, &r->Location) - side * side * m * m), blend, 1e-6 * m);
        if (side == 0.0) {
          sPLine plain;
          ASSERT_TRUE(BuildExtendedAlignment(r, arm, &plain, false, false, !inwards));
          ASSERT_EQ(plain.Vertexes(), out.Vertexes());
          for (const sPLineVertex *v = out.GetFirstVertex(), *w = plain.GetFirstVertex(); v && w; v = v->Next, w = w->Next)
            EXPECT_EQ(Distance2D(&v->Point, &w->Point), 0.0);
          plain.Drop();
        }
        out.Drop();
        base.Drop();
        DropRoundabout(r);
      }
    }
  }
}

TEST_F(ArmIntersectionTest, ExtendedLineHolderAnswersFromTheBaseLineFirst) {
  RoundaboutPlan plan;
  plan.bearings = {-0.7};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double m = Units(plan, 1.0) * p.factor;
    const sPoint far = arm->Alignment.GetFirstVertex()->Point, near = arm->Alignment.GetLastVertex()->Point;
    const double inward = CalcAngle(&far, &near);
    sPLine base;
    const sPoint a = Along(arm->BlendPoint, 3.5 * m, inward - GEN_HALF_PI), b = Along(near, 3.5 * m, inward - GEN_HALF_PI);
    base.Add(&a, 0.0, 0, 0, nullptr);
    base.Add(&b, 0.0, 0, 0, nullptr);
    {
      ExtendedArmLine holder(r, arm, &base, false);
      sPoint point{};
      bool used = true;
      ASSERT_TRUE(holder.PointAtDistance(10 * m, true, &point, nullptr, &used));
      EXPECT_FALSE(used);
      EXPECT_EQ(holder.Extension, nullptr) << "a query answered on the base line builds nothing";
      EXPECT_EQ(holder.GetLine(false, false), &base);
      // 1.05 km up from the line's inner end lies on the extension; 1.5 km is beyond it.
      ASSERT_TRUE(holder.PointAtDistance(1050 * m, true, &point, nullptr, &used));
      EXPECT_TRUE(used);
      EXPECT_NEAR(LineDistance(far, near, point), 3.5 * m, 1e-6 * m);
      EXPECT_FALSE(holder.PointAtDistance(1500 * m, true, &point, nullptr, &used));
      // A cross line beyond the far end meets only the extension.
      const sPoint c1 = Along(far, 500 * m, inward + GEN_PI), c2 = Along(c1, 10 * m, inward + GEN_HALF_PI);
      sPLine crossings;
      int32_t count = 0;
      ASSERT_TRUE(holder.IntersectWithLine(&crossings, c1, c2, &count));
      EXPECT_EQ(count, 1);
      const sPoint expected = Along(c1, 3.5 * m, inward - GEN_HALF_PI);
      EXPECT_NEAR(Distance2D(&crossings.GetFirstVertex()->Point, &expected), 0.0, 1e-6 * m);
      crossings.Drop();
    }
    base.Drop();
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, AKinkedJoinDropsElevenVerticesAndStillAppends) {
  RoundaboutPlan plan;
  plan.bearings = {1.3};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double m = Units(plan, 1.0) * p.factor, R = r->InscribedCircleRadius();
    const double outward = CalcAngle(&r->Location, &arm->BlendPoint);
    // 23 vertices every 5 m from R + 150 m in to R + 40 m, then on to the circle.
    arm->Alignment.Drop();
    for (int32_t k = 0; k <= 30; ++k) {
      const sPoint v = Along(r->Location, R + (150 - 5 * k) * m, outward);
      arm->Alignment.Add(&v, 0.0, 0, 0, nullptr);
    }
    // The adjusted alignment starts at R + 40 m and first turns back out: no join is tangential.
    arm->AdjustedAlignment.Drop();
    const sPoint a0 = Along(r->Location, R + 40 * m, outward), a1 = Along(a0, 5 * m, outward + 0.3);
    arm->AdjustedAlignment.Add(&a0, 0.0, 0, 0, nullptr);
    arm->AdjustedAlignment.Add(&a1, 0.0, 0, 0, nullptr);
    sPLine out;
    ASSERT_TRUE(BuildExtendedAlignment(r, arm, &out, true, false, false));
    EXPECT_EQ(out.Vertexes(), 1 + 23 - 11 + 2);
    EXPECT_EQ(Distance2D(&out.GetLastVertex()->Point, &a1), 0.0);
    EXPECT_EQ(Distance2D(&out.GetLastVertex()->Prev->Point, &a0), 0.0);
    out.Drop();
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, DeflectionGripOfARadialArm) {
  RoundaboutPlan plan;
  plan.bearings = {-2.0};
  for (const Placement &p : kPlacements) {
    JunctionRoundabout *r = Place(plan, p);
    JunctionArm *arm = Arm(r, 0);
    const double R = r->InscribedCircleRadius();
    const double bearing = CalcAngle(&r->Location, &arm->BlendPoint);
    // Deflection 0: the grip lies a quarter radius in from the intersect point, on the radial.
    IntersectJunctionArms(r, 1);
    ASSERT_FALSE(arm->Flags & kArmLeftOut);
    sPoint grip{};
    ASSERT_TRUE(CalcArmDeflectionGripPoint(r, arm, &grip));
    const sPoint expected = Along(r->Location, 0.75 * R, bearing);
    EXPECT_NEAR(Distance2D(&grip, &expected), 0.0, 1e-9 * R);
    DropRoundabout(r);
  }
}

TEST_F(ArmIntersectionTest, ACurveThatMissesTheCircleInventsNoIntersectPoint) {
  RoundaboutPlan plan;
  plan.bearings = {0.0};
  JunctionRoundabout *r = Place(plan, kPlacements[0]);
  JunctionArm *arm = Arm(r, 0);
  const double R = r->InscribedCircleRadius(), m = Units(plan, 1.0);
  r->InnerRadius = 0.0;
  // An alignment running past the circle 0.5 m outside it, the blend point abreast of the centre.
  arm->Alignment.Drop();
  const sPoint a{30 * m, R + 0.5 * m, 0.0}, b{-30 * m, a.y, 0.0};
  arm->Alignment.Add(&a, 0.0, 0, 0, nullptr);
  arm->Alignment.Add(&b, 0.0, 0, 0, nullptr);
  arm->BlendPoint = sPoint{0.0, a.y, 0.0};
  const sPoint before{1.0, 2.0, 0.0};
  arm->IntersectPoint = before;
  const sPoint d{-1.0, 0.0, 0.0};
  double angle = 0.0, distance = 0.0;
  ASSERT_TRUE(CalcArmDeflectionTarget(r, arm, 0.0, &arm->BlendPoint, &d, &angle, &distance));
  EXPECT_FALSE(IntersectJunctionArm(r, arm, true));
  EXPECT_EQ(arm->FailureTextID, kTextArmMissesCircle);
  EXPECT_TRUE(arm->Flags & kArmLeftOut);
  EXPECT_FALSE(arm->CalculationFlags & kArmCalcIntersected);
  EXPECT_EQ(Distance2D(&arm->IntersectPoint, &before), 0.0);
  for (const sPLineVertex *v = arm->AdjustedAlignment.GetFirstVertex(); v; v = v->Next)
    EXPECT_GE(Distance2D(&v->Point, &r->Location), R);
  DropRoundabout(r);
}
