// The spine-vehicle build over the test vehicles: spine units, drawbar splits, effective axles, the
// rear coupling of the last unit, evenly spaced axles, capability and the release.
#include "DrvFixture.h"

#include "db/DB_RECORDS.h"

#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_VEHICLES.h"

#include <cmath>
#include <functional>
#include <string>

namespace {

using SpineVehicleBuildTest = DrvTest;

TEST_F(SpineVehicleBuildTest, EveryTestVehicleBuildsInEditModeWithItsSpineUnits) {
  struct Case {
    const char *name;
    std::function<TestVehicle()> make;
    int32_t spines;
  };
  const Case cases[] = {
      {"car", MakeCar, 1},
      {"rigid truck", [] { return MakeRigidTruck(); }, 1},
      {"bus", MakeBus, 1},
      {"tractor + semitrailer", MakeTractorSemitrailer, 2},
      {"truck + drawbar trailer", [] { return MakeDrawbarCombination(-25); }, 3},
      {"truck + drawbar trailer -32", [] { return MakeDrawbarCombination(-32); }, 3},
      {"tram", MakeTram, 3},
      {"aircraft tug", MakeAircraftTug, 2},
      {"road train", MakeRoadTrain, 4},
      {"linked steering semitrailer", MakeLinkedSteeringSemitrailer, 2},
      {"manual secondary steering semitrailer", MakeManualSecondarySteeringSemitrailer, 2},
  };
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    BuiltVehicle b;
    EXPECT_EQ(Build(t, 1, &b.v), 1) << c.name;
    ASSERT_NE(b.v, nullptr) << c.name;
    EXPECT_EQ(b.v->NumberOfSpines, c.spines) << c.name;
    BuiltVehicle strict;
    EXPECT_EQ(Build(t, 0, &strict.v), 1) << c.name;
    // The steered unit's turning radius at full lock, its lock in thousandths of a degree.
    if (strict.v->SteeredSpineUnit >= 0) {
      const SpineUnit &u = strict[strict.v->SteeredSpineUnit];
      EXPECT_GT(u.CalculatedKerbToKerbRadius, 0.0) << c.name;
      EXPECT_GE(u.CalculatedWallToWallRadius, u.CalculatedKerbToKerbRadius) << c.name;
      EXPECT_GT(u.CalculatedMaxWheelAngle, 1000.0) << c.name;
      EXPECT_LT(u.CalculatedMaxWheelAngle, 90000.0) << c.name;
    }
    // Every unit without the driver's steering passes every rule on its own.
    for (size_t i = 1; i < t.units.size(); ++i) {
      BuiltVehicle alone;
      EXPECT_EQ(ValidateSpineUnit(t.library, t.units[i], &alone.v, 0, 1), 1) << c.name << " unit " << i + 1;
    }
  }
}

// The summary attribute of code in t's Vehicle record, or null.
const VehicleSummaryAttribute *Summary(const TestVehicle &t, uint16_t code) {
  for (const VehicleSummaryAttribute &a : t.RowOf<Vehicle>(t.vehicle)->SummaryAttributes)
    if (a.Key == code) return &a;
  return nullptr;
}

TEST_F(SpineVehicleBuildTest, StrictCodesFromOneChange) {
  struct Case {
    const char *what;
    std::function<TestVehicle()> make;
    std::function<void(TestVehicle &)> change;
    int32_t code;
  };
  const Case cases[] = {
      {"reference datum missing on the steered unit", MakeCar,
       [](TestVehicle &t) { t.RowOf<Unit>(t.units[0])->DatumID = -5; }, -41},
      {"a kerb radius inside the wheelbase", MakeCar,
       [](TestVehicle &t) { t.RowOf<Unit>(t.units[0])->KerbTurnRadius = 1000000; }, -50},
      {"a linkage of unknown kind", MakeLinkedSteeringSemitrailer,
       [](TestVehicle &t) { t.RowOf<Linkage>(t.linkages[1])->ProportionBasis = 7; }, -50},
      {"no lock-to-lock time in reverse", MakeCar,
       [](TestVehicle &t) { t.RowOf<Unit>(t.units[0])->LockToLockTimeRev = 0; }, -52},
      {"a wheel turned beyond a right angle", MakeCar,
       [](TestVehicle &t) { t.RowOf<Unit>(t.units[0])->KerbTurnRadius = 3000000; }, -59},
      // Without an articulation limit (which would cap the virtual angle).
      {"a virtual angle beyond a right angle", MakeCar,
       [](TestVehicle &t) {
         t.Entry(t.units[0])->Horizontal = 0;
         t.RowOf<Unit>(t.units[0])->AutoCalcSteering = 0;
         t.RowOf<Unit>(t.units[0])->MaxVirtualSteeringAngle = 95000;
       },
       -60},
      {"two tractors", MakeTractorSemitrailer, [](TestVehicle &t) { t.RowOf<Unit>(t.units[1])->General.TypeID = -1; },
       -68},
      {"no virtual angle", MakeCar, [](TestVehicle &t) { t.RowOf<Unit>(t.units[0])->AutoCalcSteering = 0; }, -74},
      {"lock mode without a lock", MakeCar,
       [](TestVehicle &t) {
         t.RowOf<Unit>(t.units[0])->AutoCalcType = -3;
         t.RowOf<AxleGroup>(t.groups[0])->AngleLimited = 0;
       },
       -75},
      // Steering by hand needs a wheel-angle limit on the unit: the tractor's rear tandem gets one.
      {"two units steered by hand", MakeManualSecondarySteeringSemitrailer,
       [](TestVehicle &t) {
         t.RowOf<Unit>(t.units[0])->SteeringOverrideFlags = 32;
         t.RowOf<AxleGroup>(t.groups[1])->AngleLimited = 1;
         t.RowOf<AxleGroup>(t.groups[1])->MaxSteeringAngle = 10000;
         t.RowOf<Axle>(t.axles[2])->Flags |= 1;
       },
       -99},
  };
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    c.change(t);
    BuiltVehicle b;
    EXPECT_EQ(Build(t, 0, &b.v), c.code) << c.what;
    BuiltVehicle edit;
    EXPECT_EQ(Build(t, 1, &edit.v), 1) << c.what << ": edit mode builds on";
  }
}

TEST_F(SpineVehicleBuildTest, SummaryRadiiAndLockInEditMode) {
  // Steering by a virtual angle: attributes 11 and 12 carry the computed radii, 13 the lock.
  TestVehicle t = MakeCar();
  Unit *u = t.RowOf<Unit>(t.units[0]);
  u->AutoCalcSteering = 0;
  u->MaxVirtualSteeringAngle = 30000;
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  const SpineUnit &s = b[0];
  ASSERT_NE(Summary(t, 11), nullptr);
  ASSERT_NE(Summary(t, 12), nullptr);
  EXPECT_NEAR(Summary(t, 12)->Value, s.CalculatedKerbToKerbRadius / kMetresPerLibraryUnit, 1.0);
  EXPECT_NEAR(Summary(t, 11)->Value, s.CalculatedWallToWallRadius / kMetresPerLibraryUnit, 1.0);
  // Textbook: virtual angle 30 degrees about the rear axle 2.70 m behind: the outer front tyre's edge.
  const double D = 2.7 / std::tan(30.0 / 57.29577951308232), t2 = (1.55 - 0.205) / 2.0;
  EXPECT_NEAR(s.CalculatedKerbToKerbRadius, std::sqrt(2.7 * 2.7 + (D + t2) * (D + t2)) + 0.205 / 2.0, 1e-6);
  EXPECT_NEAR(Summary(t, 13)->Value, s.CalculatedMaxWheelAngle, 1.0);
  EXPECT_NEAR(s.CalculatedMaxWheelAngle, std::atan2(2.7, D - t2) * 57295.77951308232, 1e-3) << "the inner wheel";

  // A failed geometry: "n/a".
  u->MaxVirtualSteeringAngle = 0;
  BuiltVehicle failed;
  ASSERT_EQ(Build(t, 1, &failed.v), 1);
  for (uint16_t code : {11, 12, 13}) {
    ASSERT_NE(Summary(t, code), nullptr) << code;
    EXPECT_EQ(std::u16string(sCharPtr(Summary(t, code)->Text)), u"n/a") << code;
  }
}

}  // namespace
