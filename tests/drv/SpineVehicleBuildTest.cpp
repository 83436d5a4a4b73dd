// The spine-vehicle build over the test vehicles: spine units, drawbar splits, effective axles, the
// rear coupling of the last unit, evenly spaced axles, capability and the release.
#include "DrvFixture.h"

#include "db/DB_RECORDS.h"

#include <cmath>
#include <functional>

namespace {

using SpineVehicleBuildTest = DrvTest;

TEST_F(SpineVehicleBuildTest, EveryTestVehicleBuildsInEditModeWithItsSpineUnits) {
  struct Case {
    const char *name;
    std::function<TestVehicle()> make;
    int32_t spines;
    int32_t strict;  // the strict status: the steered unit's steering geometry is not available yet
  };
  const Case cases[] = {
      {"car", MakeCar, 1, -11},
      {"rigid truck", [] { return MakeRigidTruck(); }, 1, -11},
      {"bus", MakeBus, 1, -11},
      {"tractor + semitrailer", MakeTractorSemitrailer, 2, -11},
      {"truck + drawbar trailer", [] { return MakeDrawbarCombination(-25); }, 3, -11},
      {"truck + drawbar trailer -32", [] { return MakeDrawbarCombination(-32); }, 3, -11},
      {"tram", MakeTram, 3, 1},
      {"aircraft tug", MakeAircraftTug, 2, -11},
      {"road train", MakeRoadTrain, 4, -11},
      {"linked steering semitrailer", MakeLinkedSteeringSemitrailer, 2, -11},
      {"manual secondary steering semitrailer", MakeManualSecondarySteeringSemitrailer, 2, -11},
  };
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    BuiltVehicle b;
    EXPECT_EQ(Build(t, 1, &b.v), 1) << c.name;
    ASSERT_NE(b.v, nullptr) << c.name;
    EXPECT_EQ(b.v->NumberOfSpines, c.spines) << c.name;
    BuiltVehicle strict;
    int32_t failing = 0;
    EXPECT_EQ(Build(t, 0, &strict.v, &failing), c.strict) << c.name;
    if (c.strict != 1) {
      EXPECT_EQ(failing, 1) << c.name << ": the steered unit is the first";
    }
    // Every unit without the driver's steering passes every rule on its own.
    for (size_t i = 1; i < t.units.size(); ++i) {
      BuiltVehicle alone;
      EXPECT_EQ(ValidateSpineUnit(t.library, t.units[i], &alone.v, 0, 1), 1) << c.name << " unit " << i + 1;
    }
  }
}

}  // namespace
