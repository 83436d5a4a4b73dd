// Cut-in points, effective tracks and the steering geometry of the steered unit.
#include "DrvFixture.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

using SteeringGeometryTest = DrvTest;
// For results that are exact apart from rounding; comparisons with large or iterated values use
// wider tolerances of their own.
constexpr double kTol = 1e-9;
constexpr double kPi = 3.141592653589793;

// A unit with E 5 and S 0 in both directions, no axles.
std::unique_ptr<SpineUnit> CutinUnit() {
  // E is the cut-in without linked steering and S the steered axle, so the wheelbase W is 5. Both
  // directions get the same values, so a difference between forwards and reverse can only come
  // from the rules under test.
  auto u = std::make_unique<SpineUnit>();
  u->EFAxleOffset = u->EFAxleOffsetReverse = 5.0;
  u->EFSteeredAxleOffset = u->EFSteeredAxleOffsetReverse = 0.0;
  return u;
}
// The count is raised before it is used as index, so rules start at slot 1 and slot 0 stays
// unused.
void AddRule(SpineUnit &u, double angle, double proportion, int32_t kind, int32_t increment = 0) {
  SpineLinkage &l = u.Linkages[++u.TotalLinkages];
  // Basis -2 makes this a rule over the articulation angle; the speed rules further down are
  // written out with basis -1.
  l.Basis = -2;
  l.Scope = -11;
  l.Angle = angle;
  l.Proportion = proportion;
  l.ProportionBasis = kind;
  l.IncrementType = increment;
  // Without this flag the cut-in stays at E whatever rules are present.
  u.VariableLinkedSteering = 1;
}
double Cutin(const SpineUnit &u, double speed, double angle, int32_t refine = 1, PathModel *model = nullptr,
             double manual = 0.0, int32_t *status = nullptr) {
  // An impossible offset, so a call that leaves its output unwritten cannot pass for a real
  // result.
  double c = -123.0;
  int32_t s = CutinOffset(&u, speed, model, manual, &c, angle, refine);
  if (status) *status = s;
  return c;
}

TEST_F(SteeringGeometryTest, CutinOffsetRules) {
  // Without linked steering: E at every angle, speed and refinement.
  auto plain = CutinUnit();
  // The angles include both signs and 7.0, which is more than a full turn.
  for (double angle : {0.0, 0.3, -1.2, 3.0, 7.0})
    for (double speed : {1.0, 0.0, -1.0})
      for (int32_t refine : {0, 1}) EXPECT_EQ(Cutin(*plain, speed, angle, refine), 5.0) << angle << " " << speed;

  struct Case {
    const char *what;
    int32_t kind;
    double k;
    int32_t rearSteered;
    double angle, speed, expected;
    int32_t status;
  };
  // For the ratio kinds the cut-in is E - k / (k + 1) x W: k = 0.5 gives 5 - 5 / 3 = 3.33. At k =
  // -1 the divisor would be zero and 0.0001 stands in, giving 5 + 10000 x 5 = 50005. Kind -3 is a
  // length measured from S, whose sign turns round on a rear-steered unit.
  const Case cases[] = {
      {"proportion -1 divides by 0.0001", -1, -1.0, 0, 0.4, 1.0, 5.0 + 10000.0 * 5.0, 1},
      {"angle ratio 0.5", -1, 0.5, 0, 0.4, 1.0, 5.0 - (0.5 / 1.5) * 5.0, 1},
      {"tangent ratio 0.5", -2, 0.5, 0, 0.4, 1.0, 5.0 - (0.5 / 1.5) * 5.0, 1},
      {"a length behind the steered axle", -3, 0.5, 0, 0.4, 1.0, 0.5, 1},
      {"a length ahead of it when rear-steered", -3, 0.5, 1, 0.4, 1.0, -0.5, 1},
      {"a zero length is the fixed axle", -3, 0.0, 0, 0.4, 1.0, 5.0, 1},
      {"an unknown kind", 7, 0.5, 0, 0.4, 1.0, 0.0, -1},
  };
  for (const Case &c : cases) {
    auto u = CutinUnit();
    u->RearSteered = c.rearSteered;
    AddRule(*u, 0.0, c.k, c.kind);
    int32_t status = 0;
    // The tolerance is wider than kTol because one expected value is as large as 50005.
    EXPECT_NEAR(Cutin(*u, c.speed, c.angle, 1, nullptr, 0.0, &status), c.expected, 1e-6) << c.what;
    EXPECT_EQ(status, c.status) << c.what;
  }
  // Linked steering without rules cannot be looked up.
  auto none = CutinUnit();
  // Sets the flag without AddRule, so the lookup finds an empty list and has to answer -1 with
  // offset 0.
  none->VariableLinkedSteering = 1;
  int32_t status = 0;
  EXPECT_EQ(Cutin(*none, 1.0, 0.3, 1, nullptr, 0.0, &status), 0.0);
  EXPECT_EQ(status, -1);
}

TEST_F(SteeringGeometryTest, ManualLinkageOverride) {
  auto u = CutinUnit();
  u->ReverseLinkageOverrideMaxSpeed = -1.0;
  // The manual position runs from the proportion at 0 to the one at 1. With this range position
  // 0.5 gives k = 0.5, hence 5 - 5 / 3, and position 1 gives k = 1, hence 5 - 5 / 2.
  u->LinkageOverrideMinECO = 0.0;
  u->LinkageOverrideMaxECO = 1.0;
  // In reverse the manual range applies at any speed without a model: k = 0.5 at position 0.5.
  for (double speed : {-0.1, -50.0}) EXPECT_NEAR(Cutin(*u, speed, 0.3, 1, nullptr, 0.5), 5.0 - 5.0 / 3.0, kTol);
  EXPECT_EQ(Cutin(*u, -1.0, 0.0, 1, nullptr, 0.5), 5.0) << "angle 0 is the fixed axle in every mode";
  EXPECT_EQ(Cutin(*u, 1.0, 0.3, 1, nullptr, 0.5), 5.0) << "forwards needs the model's override";
  // Forwards: the model's manual override (value 4) with a speed limit.
  PathModel model{};
  // The flags are tested as bits: 4 admits the manual override, while 2, tried last, leaves the
  // cut-in at E.
  model.NonDirectionalOverrideFlags = 4;
  u->ForwardsLinkageOverrideMaxSpeed = 10.0;
  EXPECT_NEAR(Cutin(*u, 5.0, 0.3, 1, &model, 1.0), 5.0 - 2.5, kTol);
  EXPECT_EQ(Cutin(*u, 20.0, 0.3, 1, &model, 1.0), 5.0) << "above the override's speed";
  model.NonDirectionalOverrideFlags = 2;
  EXPECT_EQ(Cutin(*u, 5.0, 0.3, 1, &model, 1.0), 5.0) << "another override bit";
}

TEST_F(SteeringGeometryTest, LinkageProportionInterpolatesAndClamps) {
  auto u = CutinUnit();
  AddRule(*u, 0.1, 0.5, -1, -2);
  AddRule(*u, 0.3, 1.0, -1, -2);
  int32_t kind = 0;
  double p = 0.0;
  struct Case {
    double angle, expected;
  };
  // Angle 0.2 is halfway between the rules at 0.1 and 0.3, so the proportion is (0.5 + 1.0) / 2 =
  // 0.75. The sign of the angle does not matter, and outside the rules the nearest one holds.
  for (Case c : {Case{0.0, 0.5}, Case{0.1, 0.5}, Case{0.2, 0.75}, Case{-0.2, 0.75}, Case{0.3, 1.0}, Case{1.0, 1.0}}) {
    ASSERT_EQ(GetLinkageProportion(u.get(), 1.0, c.angle, &kind, &p), 1);
    EXPECT_NEAR(p, c.expected, kTol) << c.angle;
    EXPECT_EQ(kind, -1);
  }
  // Only speed rules: the angle part is the tangent ratio 1.
  auto speedOnly = CutinUnit();
  speedOnly->VariableLinkedSteering = 1;
  speedOnly->Linkages[++speedOnly->TotalLinkages] = SpineLinkage{-1, -11, 0.0, 0.0, 0.4, -1, 0};
  ASSERT_EQ(GetLinkageProportion(speedOnly.get(), 1.0, 0.3, &kind, &p), 1);
  EXPECT_EQ(kind, -2);
  EXPECT_EQ(p, 1.0);
  // Until this is set the speed rule is ignored, even though it is the only one; afterwards the
  // result is 1 x 0.4.
  speedOnly->SpeedDependentLinkage = 1;
  ASSERT_EQ(GetLinkageProportion(speedOnly.get(), 1.0, 0.3, &kind, &p), 1);
  EXPECT_NEAR(p, 0.4, kTol);
  // Speed rules multiply; the clamp uses the signed speed, so reverse takes the lower rule.
  u->SpeedDependentLinkage = 1;
  SpineLinkage &slow = u->Linkages[++u->TotalLinkages];
  slow = SpineLinkage{-1, -11, 0.0, 0.0, 1.0, -1, -2};
  SpineLinkage &fast = u->Linkages[++u->TotalLinkages];
  fast = SpineLinkage{-1, -11, 10.0, 0.0, 0.0, -1, -2};
  // Speed 5 is halfway between the rules at 0 and 10, so the speed part is 0.5; the angle part at
  // 0.3 is 1.0.
  GetLinkageProportion(u.get(), 5.0, 0.3, &kind, &p);
  EXPECT_NEAR(p, 0.5, kTol);
  SpineLinkage &back = u->Linkages[++u->TotalLinkages];
  back = SpineLinkage{-1, -21, 4.0, 0.0, 0.2, -1, -2};
  GetLinkageProportion(u.get(), -5.0, 0.3, &kind, &p);
  // In reverse only the first angle rule (0.5) and the reversing speed rule (0.2, below -5) count.
  EXPECT_NEAR(p, 0.5 * 0.2, kTol) << "reverse clamps to the lower rule";
}

TEST_F(SteeringGeometryTest, LimitedLinkedAngleConverges) {
  auto u = CutinUnit();
  u->AxleTypeRear = -21;
  SpineAxle &a = u->RearAxles[++u->TotalAxlesRear];
  // The one rear axle stands at x = 5, exactly on the fixed-axle cut-in.
  a.Type = -21;
  a.Offset.x = 5.0;
  a.Track = 2.0;
  a.TyreWidth = 0.3;
  a.TotalWheels = 2;
  // With k = -0.5 the ratio k / (k + 1) is -1, so the free cut-in moves from 5 to 10.
  AddRule(*u, 0.0, -0.5, -1);
  u->LinkedWheelAngleLimited = 1;
  u->MaxLinkedWheelAngle = 0.05;
  const double angle = 0.5;
  // Refinement 0 returns the cut-in before the wheel limit is applied, the reference that the
  // refined one must fall short of.
  const double free = Cutin(*u, 1.0, angle, 0);
  const double c = Cutin(*u, 1.0, angle, 1);
  EXPECT_NEAR(free, 5.0 + 5.0, kTol);
  EXPECT_LT(c, free) << "a limited linked angle moves the cut-in back towards the fixed axle";
  EXPECT_GT(c, 5.0);
  // At the refined cut-in the linked wheel, whose axle turns about the centre at (c, r), is at its limit.
  const double kRatio = (5.0 - c) / 5.0 / (1.0 - (5.0 - c) / 5.0);  // k / (k + 1) = (E - c) / W
  // Recovers k from the cut-in: with q = (5 - c) / 5, k = q / (1 - q). At the free cut-in of 10, q
  // = -1 gives k = -0.5 and a linked angle of -0.25.
  const double linked = kRatio * angle;
  const double r = std::fabs(5.0 - std::fabs(c)) / std::tan(std::fabs(linked));
  // The inner wheel is nearer to the centre by half the effective track, (2.0 - 0.3) / 2 = 0.85,
  // so it turns furthest and reaches the limit first.
  const double wheel = std::atan(std::fabs(5.0 - c) / (r - (2.0 - 0.3) / 2.0));
  EXPECT_NEAR(wheel, 0.05, 1e-4);
}

TEST_F(SteeringGeometryTest, EffectiveTrackPerPlacement) {
  struct Case {
    const char *what;
    int32_t type, category, placement, wheels;
    uint32_t flags;
    double expected;
  };
  // Placement is weighed before type: an Ackerman axle at -46 still measures 2.0 - 0.3 = 1.7, and
  // only with placement 0 does it lose both tyres and both stub axles, 2.0 - 0.6 - 0.2 = 1.2.
  // Touching wheels ignore the track, as four tyres of 0.3 have their outer centres 0.9 apart.
  const Case cases[] = {
      {"evenly spaced, one wheel", -23, 0, -42, 1, 0, 0.0},
      {"evenly spaced", -23, 0, -42, 4, 0, 2.0 - 0.3},
      {"touching wheels", -23, 0, -43, 4, 0, 3 * 0.3},
      {"at specified spacing", -21, 0, -46, 4, 0, 2.0 - 0.3},
      {"Ackerman with stub axles", -21, 0, 0, 4, 0, 2.0 - 2 * 0.3 - 2 * 0.1},
      {"self-steering fixed axle", -23, 0, 0, 3, 1, 2.0 - 2 * 0.3 - 2 * 0.1},
      {"fixed axle", -23, 0, 0, 4, 0, 2.0 - 0.3},
      {"rail wheels", -22, -1, -42, 2, 0, 2.0},
  };
  for (const Case &c : cases) {
    SpineAxle a{};
    a.Type = c.type;
    a.Category = c.category;
    a.WheelPlacement = c.placement;
    a.TotalWheels = c.wheels;
    a.Flags = c.flags;
    a.Track = 2.0;
    a.TyreWidth = 0.3;
    a.StubAxleLength = 0.1;
    EXPECT_NEAR(GetEffectiveSpineAxleTrack(&a), c.expected, kTol) << c.what;
  }
  SpineAxle pendel{};
  pendel.Type = -31;
  pendel.TotalSubaxles = 4;
  // Spacings of a spine axle start at slot 1, unlike those of the database row, which start at 0.
  // Four subaxles have three: 0.5 + 0.7 + 0.5 = 1.7.
  pendel.SubaxleSpacing[1] = 0.5;
  pendel.SubaxleSpacing[2] = 0.7;
  pendel.SubaxleSpacing[3] = 0.5;
  EXPECT_NEAR(GetEffectiveSpineAxleTrack(&pendel), 1.7, kTol) << "Pendel axles: the sum of the spacings";
  EXPECT_EQ(GetEffectiveSpineAxleTrack(nullptr), 0.0);
}

// The car, built in edit mode, its steered unit's geometry recalculated after one change.
class CarGeometry {
 public:
  // Edit mode is needed because the strict build of the car does not return 1. The check is an
  // EXPECT since ASSERT returns from the function, which a constructor does not allow.
  CarGeometry() : t(MakeCar()) { EXPECT_EQ(BuildSpineVehicle(1, t.library, t.vehicle, 1e-6, 0, &b.v, nullptr, 1), 1); }
  int32_t Geometry(double *radius = nullptr, double *virtualAngle = nullptr) {
    return CalcUnitSteeringGeometry(t.library, &b[0], 1e-6, 0.0, nullptr, radius, virtualAngle);
  }
  // Declared before the built vehicle, so it is destroyed after it.
  TestVehicle t;
  BuiltVehicle b;
};

TEST_F(SteeringGeometryTest, SteeringGeometryCodes) {
  {
    CarGeometry car;
    double radius = 0.0, virt = 0.0;
    ASSERT_EQ(car.Geometry(&radius, &virt), 1);
    // Kerb mode: the virtual angle of a rigid car whose outer front wheel runs on 5.3 m.
    SpineUnit &u = car.b[0];
    EXPECT_GT(virt, 0.0);
    EXPECT_GT(u.CalculatedMaxWheelAngle, virt) << "the inner wheel turns further than the virtual one";
    EXPECT_EQ(u.CalculatedMaxVirtualWheelAngle, virt);
    EXPECT_EQ(u.SteeringLimitedByOtherFactors, 0);
    // Below the angle the kerb calculation gave, so the articulation limit takes over: the virtual
    // angle becomes exactly 0.2 and the flag records that something other than the steering set
    // it.
    u.MaxArticulationAngle = 0.2;
    ASSERT_EQ(car.Geometry(nullptr, &virt), 1);
    EXPECT_EQ(virt, 0.2);
    EXPECT_EQ(u.SteeringLimitedByOtherFactors, 1);
  }
  struct Case {
    const char *what;
    int32_t autoCalc, type;
    double lock, virt;
    int32_t primary;
    int32_t expected;
  };
  // The limits are exact: zero is refused in both modes but with different codes, and pi/2 itself
  // is still allowed.
  const Case cases[] = {
      {"lock mode with a zero lock", 1, -3, 0.0, 0.0, -1, -75},
      {"lock mode", 1, -3, 0.6, 0.0, -1, 1},
      {"a zero virtual angle", 0, -1, 0.0, 0.0, -1, -74},
      {"a virtual angle of exactly pi/2", 0, -1, 0.0, kPi / 2, -1, 1},
      {"a virtual angle above pi/2", 0, -1, 0.0, kPi / 2 + 1e-3, -1, -60},
      {"a coupling-steered unit", 1, -3, 0.5, 0.0, -2, 1},
  };
  for (const Case &c : cases) {
    CarGeometry car;
    SpineUnit &u = car.b[0];
    u.AutoCalcSteering = c.autoCalc;
    u.AutoCalcType = c.type;
    u.UserMaxLockAngle = c.lock;
    u.MaxVirtualSteeringAngle = c.virt;
    u.PrimarySteering = c.primary;
    // Zero means no articulation limit, so nothing but the case's own values bounds the angle.
    u.MaxArticulationAngle = 0.0;
    double virt = 0.0, radius = 0.0;
    EXPECT_EQ(car.Geometry(&radius, &virt), c.expected) << c.what;
    if (c.expected != 1) continue;
    // A steerable coupling has no inner wheel to turn further, so the virtual and the wheel angle
    // are both the lock.
    if (c.primary == -2) {
      EXPECT_EQ(virt, 0.5) << c.what;
      EXPECT_EQ(u.CalculatedMaxWheelAngle, 0.5) << c.what;
    } else if (c.type == -3) {
      EXPECT_EQ(u.CalculatedMaxWheelAngle, 0.6) << c.what;
      // The inner front wheel at the lock: its axle line passes through the centre of turn.
      const double d = std::tan(virt) != 0.0 ? 2.7 / std::tan(virt) : 0.0;
      const double t = 1.55 - 0.205;
      EXPECT_NEAR(std::atan2(2.7, d - t / 2.0), 0.6, 1e-6) << c.what;
    }
  }
}

TEST_F(SteeringGeometryTest, MinAndMaxCutinOverTheLinkageRules) {
  TestVehicle t = MakeLinkedSteeringSemitrailer();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  PathHeader path{};
  // The path only points at the vehicle, which the holder b keeps alive.
  path.SpineVehicle = b.v;
  PathModel model{};
  double hi = 0.0, lo = 0.0;
  ASSERT_EQ(CalcMinAndMaxCutinOffset(&path, &model, 0, 1, &hi, &lo), 1);
  // The extremes over angle 0, the articulation limit (90 degrees) and the rules' angles.
  const SpineUnit &trailer = b[1];
  double low = 1e300, high = -1e300;
  // Checking these angles is enough, as the calculation takes its extremes from the same ones.
  for (double angle : {0.0, kPi / 2, 10.0 * kPi / 180.0, 30.0 * kPi / 180.0}) {
    double c = 0.0;
    ASSERT_EQ(CutinOffset(&trailer, 0.0, nullptr, 0.0, &c, angle, 1), 1);
    low = std::min(low, c);
    high = std::max(high, c);
  }
  // Compared exactly, because both sides come from the same cut-in calculation at the same angles.
  EXPECT_EQ(lo, low);
  EXPECT_EQ(hi, high);
  EXPECT_LT(lo, hi) << "linked steering moves the cut-in";
  // Unit index 5 is beyond this two-unit combination; it and a missing path are refused with -1.
  EXPECT_EQ(CalcMinAndMaxCutinOffset(&path, &model, 0, 5, &hi, &lo), -1);
  EXPECT_EQ(CalcMinAndMaxCutinOffset(nullptr, &model, 0, 0, &hi, &lo), -1);
}

}  // namespace
