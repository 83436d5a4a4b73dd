// The rules of the spine-vehicle build: one row per failure code, each a test vehicle with one change,
// the strict build giving the code (and the failing unit) and the edit build building regardless.
#include "DrvFixture.h"

#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"

#include <functional>

namespace {

using SpineRulesTest = DrvTest;

// Looks the row up in two steps: the member pointer picks one of the vehicle's id lists, and the
// id at i is resolved to a row of type Row. Nothing checks that Row fits the list or that i is
// within it, so the wrappers below fix the pairing and callers must know how many entries the
// maker filled.
template <typename Row>
Row *R(TestVehicle &t, size_t i, std::vector<int32_t> TestVehicle::*list) {
  return t.RowOf<Row>((t.*list)[i]);
}
// The index counts groups over the whole vehicle, not within a unit, and switching a unit off
// leaves the lists as they were. In the trailer-only vehicles the trailer's rear group is
// therefore still groups[2].
AxleGroup *Group(TestVehicle &t, size_t i) { return R<AxleGroup>(t, i, &TestVehicle::groups); }
Axle *AxleRow(TestVehicle &t, size_t i) { return R<Axle>(t, i, &TestVehicle::axles); }
Coupling *CouplingRow(TestVehicle &t, size_t i) { return R<Coupling>(t, i, &TestVehicle::couplings); }
Unit *UnitRow(TestVehicle &t, size_t i) { return R<Unit>(t, i, &TestVehicle::units); }
// Gives the object map entry instead of the row. Distance, datum, link and status are changed
// here, while type, classification, flags and dimensions belong to the row.
ObjectMapEntry *Node(TestVehicle &t, int32_t id) { return t.Entry(id); }

// A second axle group of type at position on unit, with one axle, dx behind the unit's datum node.
void AddGroup(TestVehicle &t, size_t unit, int32_t position, int32_t type, int32_t classification, int32_t datum,
              int32_t dx) {
  AxleGroup *g = GetDefaultAxleGroup(t.library, 1, position, -3);
  // Replaces the type that the default group was created with, so the caller alone decides whether
  // the new set is fixed, steered or guided.
  g->General.TypeID = type;
  g->General.ClassificationID = classification;
  g->EvenlySpaced = 0;
  ObjectMapEntry *e = HangRow(t, t.units[unit], g, datum, dx);
  Axle *a = GetDefaultAxle(t.library, type);
  // Lengths are in library units of one micrometre: a track of 1.85 m, tyres of 0.9 m diameter and
  // 0.3 m width.
  a->Track = 1850000;
  a->TyreDiameter = 900000;
  a->TyreWidth = 300000;
  // The axle takes its group's entry as both parent and datum with distance 0, so it stands
  // exactly where dx put the group.
  HangRow(t, e->General.ID, a, e->General.ID, 0);
}
// Takes the distance as AddGroup does: a negative dx puts the coupling ahead of the datum node, a
// positive one behind it.
void AddCoupling(TestVehicle &t, size_t unit, int32_t position, int32_t type, int32_t datum, int32_t dx) {
  Coupling *c = GetDefaultCoupling(t.library, 0, position);
  c->General.TypeID = type;
  c->General.Status = -1;
  HangRow(t, t.units[unit], c, datum, dx);
}
// With the tractor off, the semitrailer is the first unit the build counts, which is why these
// cases expect failing unit 1 although the trailer is still units[1]. This vehicle already breaks
// rule -67 unchanged, so the trailer cases that expect another code also pin that their rule is
// reported before -67.
TestVehicle TrailerOnly() {
  TestVehicle t = MakeTractorSemitrailer();
  SwitchOff(t, t.units[0]);
  return t;
}
// The same reduction for a trailer whose groups[2] carries a link, which the cases -43 and -44
// redirect and -93 and -94 keep.
TestVehicle TrailerOnlyLinked() {
  TestVehicle t = MakeLinkedSteeringSemitrailer();
  SwitchOff(t, t.units[0]);
  return t;
}
// The same reduction for a trailer whose rear set is steered by hand, the starting point for the
// cases about a second steered set and a missing limit.
TestVehicle TrailerOnlyManual() {
  TestVehicle t = MakeManualSecondarySteeringSemitrailer();
  SwitchOff(t, t.units[0]);
  return t;
}

// A changed vehicle can break several rules while the build reports one code, so the table also
// fixes the order of the checks. Moving a check in the build can fail a row whose own rule is
// untouched.
TEST_F(SpineRulesTest, EachStrictCodeComesFromOneChangeAndBuildsInEditMode) {
  struct Case {
    int32_t code;
    const char *rule;
    // A maker instead of a finished vehicle, so that no change leaks from one case into the next.
    std::function<TestVehicle()> make;
    std::function<void(TestVehicle &)> change;
    int32_t failingUnit;  // 0: not reported
  };
  const int32_t kingpin = 1;  // index of the semitrailer's kingpin in the couplings of a two-unit combination
  const Case cases[] = {
      {-1, "an id the object map lacks", MakeCar, [](TestVehicle &t) { t.vehicle = 987654; }, 0},
      {-56, "no units", MakeCar, [](TestVehicle &t) { SwitchOff(t, t.units[0]); }, 0},
      {-41, "a position that cannot be computed", MakeCar, [](TestVehicle &t) { Node(t, t.axles[1])->FromOMID = 987654; }, 1},
      {-42, "a second primary steered group", MakeCar, [](TestVehicle &t) { Group(t, 1)->General.TypeID = -21; }, 1},
      {-43, "a linked group pointing outside its unit", TrailerOnlyLinked,
       [](TestVehicle &t) { Node(t, t.groups[2])->LinkedToOMID = t.groups[0]; }, 1},
      {-44, "a linked group pointing nowhere", TrailerOnlyLinked,
       [](TestVehicle &t) { Node(t, t.groups[2])->LinkedToOMID = 987654; }, 1},
      {-46, "a second front group", MakeCar,
       [](TestVehicle &t) { AddGroup(t, 0, -1, -23, -2, t.groups[0], 500000); }, 1},
      {-47, "a second front coupling", TrailerOnly,
       [kingpin](TestVehicle &t) { AddCoupling(t, 1, -2, -2, t.couplings[kingpin], 100000); }, 1},
      {-48, "a coupling neither front nor rear", TrailerOnly, [kingpin](TestVehicle &t) { CouplingRow(t, kingpin)->Position = -7; }, 1},
      {-49, "both axle sets of a trailer fixed", TrailerOnly,
       [kingpin](TestVehicle &t) { AddGroup(t, 1, -1, -23, -2, t.couplings[kingpin], 1000000); }, 1},
      {-53, "a second linked group", TrailerOnlyManual,
       [kingpin](TestVehicle &t) {
         // AddGroup returns nothing, so the new front group has to be searched for among the
         // trailer's children before it can be linked.
         AddGroup(t, 1, -1, -21, -2, t.couplings[kingpin], 1000000);
         ObjectMapEntry *front = t.Entry(t.units[1]);
         // Passing nullptr starts the walk and passing the previous child continues it; position
         // -1 identifies the group just added.
         for (ObjectMapEntry *g = GetNextOrderedChild(t.library, front, 1, STRUCTID_AxleGroup, nullptr); g;
              g = GetNextOrderedChild(t.library, front, 1, STRUCTID_AxleGroup, g))
           if (static_cast<AxleGroup *>(g->Object)->Position == -1) {
             static_cast<AxleGroup *>(g->Object)->SecondarySteeringFlags = 1;
             // The link goes to the kingpin, which is on the same unit, so neither -43 nor -44
             // applies and the second link is what remains to be refused.
             g->LinkedToOMID = t.couplings[kingpin];
           }
       },
       1},
      {-54, "rear axles without tyre contact", MakeCar, [](TestVehicle &t) { Node(t, t.axles[1])->ObjectStatus = 65534; }, 1},
      {-55, "front axles without tyre contact", MakeCar, [](TestVehicle &t) { Node(t, t.axles[0])->ObjectStatus = 65534; }, 1},
      {-57, "a unit after the first without front coupling", MakeTram, [](TestVehicle &t) { SwitchOff(t, t.couplings[1]); }, 2},
      {-58, "a unit before the last without rear coupling", MakeTram, [](TestVehicle &t) { SwitchOff(t, t.couplings[0]); }, 1},
      {-62, "linked steering with a fixed front group", TrailerOnlyManual,
       [kingpin](TestVehicle &t) { AddGroup(t, 1, -1, -23, -2, t.couplings[kingpin], 1000000); }, 1},
      {-63, "a second steerable coupling", MakeCar,
       [](TestVehicle &t) {
         // Fixing the front group keeps rule -64 out of the way, since that one needs a steered
         // group. The couplings stand 0.5 m ahead of the group and 3 m behind it, at different
         // positions, so only their number is at fault.
         Group(t, 0)->General.TypeID = -23;
         AddCoupling(t, 0, -2, -4, t.groups[0], -500000);
         AddCoupling(t, 0, -3, -4, t.groups[0], 3000000);
       },
       1},
      {-64, "a steerable coupling behind a steered group", MakeCar,
       [](TestVehicle &t) { AddCoupling(t, 0, -2, -4, t.groups[0], -500000); }, 1},
      {-65, "a coupling-steered unit with both sets fixed", MakeCar,
       [](TestVehicle &t) {
         // The same fixed front group with a single steerable coupling: the count is now right,
         // and what is left to refuse is that neither axle set steers.
         Group(t, 0)->General.TypeID = -23;
         AddCoupling(t, 0, -2, -4, t.groups[0], -500000);
       },
       1},
      {-66, "a steered unit whose other set is neither fixed, linked nor guided", MakeCar,
       [](TestVehicle &t) {
         // The front group stays steered, and the rear one gets its steering flag but no link
         // target here.
         Group(t, 1)->General.TypeID = -22;
         Group(t, 1)->SecondarySteeringFlags = 1;
       },
       1},
      {-67, "no Tractor in a vehicle that is not a tram", TrailerOnly, [](TestVehicle &) {}, 0},
      {-69, "a guided group after a non-guided one", MakeTram,
       [](TestVehicle &t) {
         // Group 1 stops being guided while the groups behind it still are, so the failing unit is
         // the third, where the next guided group stands, and not the one changed here.
         Group(t, 1)->General.TypeID = -23;
         Group(t, 1)->General.ClassificationID = -2;
         // Axle 3 is the second of group 1; without it the group that is now fixed has a single
         // axle.
         SwitchOff(t, t.axles[3]);
       },
       3},
      {-70, "a primary steered group on a trailer", TrailerOnly, [](TestVehicle &t) { Group(t, 2)->General.TypeID = -21; }, 1},
      {-71, "a Tractor without steering", MakeCar,
       [](TestVehicle &t) {
         // The two sets swap roles: the front becomes fixed and the rear guided, which leaves no
         // steered set on the car.
         Group(t, 0)->General.TypeID = -23;
         Group(t, 1)->General.TypeID = -22;
         Group(t, 1)->General.ClassificationID = -1;
       },
       1},
      {-72, "a steerable coupling on a trailer", TrailerOnly, [kingpin](TestVehicle &t) { CouplingRow(t, kingpin)->General.TypeID = -4; }, 1},
      {-73, "a steered unit without a rear axle set", MakeCar, [](TestVehicle &t) { SwitchOff(t, t.groups[1]); }, 1},
      {-75, "manual secondary steering without a limit", TrailerOnlyManual, [](TestVehicle &t) { Group(t, 2)->MaxSteeringAngle = 0; }, 1},
      {-76, "a guided Ackerman front group of two axles", MakeTram, [](TestVehicle &t) { Group(t, 0)->General.TypeID = -21; }, 1},
      {-77, "a guided fixed rear group of two axles", MakeTram, [](TestVehicle &t) { Group(t, 1)->General.TypeID = -23; }, 1},
      {-78, "a trailer without axles", MakeTram, [](TestVehicle &t) { UnitRow(t, 1)->General.TypeID = -2; }, 2},
      {-79, "a single wheel narrower than its track", MakeTram, [](TestVehicle &t) { AxleRow(t, 0)->TotalWheels = 1; }, 1},
      {-80, "wheels wider than the track", MakeTram, [](TestVehicle &t) { AxleRow(t, 0)->TyreWidth = 800000; }, 1},
      {-81, "Pendel axles with unequal mirrored spacings", MakeTram,
       [](TestVehicle &t) {
         Group(t, 1)->General.TypeID = -31;
         Axle *a = AxleRow(t, 2);
         // Four subaxles have three spacings, and the first mirrors the third. Here 500000 meets
         // 700000 and fails, while the middle 600000 has no partner to match.
         a->TotalSubaxles = 4;
         a->SubaxleSpacing[0] = 500000;
         a->SubaxleSpacing[1] = 600000;
         a->SubaxleSpacing[2] = 700000;
       },
       1},
      {-82, "a guided bogie not symmetric about its pivot", MakeTram, [](TestVehicle &t) { Node(t, t.axles[1])->DistanceX = 1000000; }, 1},
      {-83, "a tram bogie directly behind another", MakeTram,
       [](TestVehicle &t) { AddGroup(t, 1, -2, -23, -1, t.couplings[1], 5000000); }, 3},
      {-84, "a tram's first unit without a front bogie", MakeTram,
       [](TestVehicle &t) { SwitchOff(t, t.groups[0]); }, 1},
      {-86, "a tram's last unit without a rear bogie", MakeTram,
       [](TestVehicle &t) { SwitchOff(t, t.groups[3]); }, 3},
      {-87, "every front axle self-steering", MakeCar, [](TestVehicle &t) { AxleRow(t, 0)->Flags = 1; }, 1},
      {-88, "every rear axle self-steering", MakeCar, [](TestVehicle &t) { AxleRow(t, 1)->Flags = 1; }, 1},
      {-89, "couplings of different types", MakeTram, [](TestVehicle &t) { CouplingRow(t, 0)->General.TypeID = -2; CouplingRow(t, 1)->General.TypeID = -3; }, 2},
      {-90, "a rear coupling for the front only", MakeTram, [](TestVehicle &t) { CouplingRow(t, 0)->Capability = -13; }, 1},
      {-91, "a front coupling for the rear only", MakeTram, [](TestVehicle &t) { CouplingRow(t, 1)->Capability = -12; }, 2},
      {-93, "front linkages not used for the effective axle", TrailerOnlyLinked,
       [](TestVehicle &t) {
         // Moves the linked group to the front position, so that the hand-set front offset of 10 m
         // is what bypasses its linkages.
         Group(t, 2)->Position = -1;
         UnitRow(t, 1)->AutoCalcEFA = 0;
         UnitRow(t, 1)->EFAOffset = 10000000;
       },
       1},
      {-94, "rear linkages not used for the effective axle", TrailerOnlyLinked,
       [](TestVehicle &t) {
         // The linked group stays at the rear here, and the rear offset of 11 m set by hand takes
         // the place of the calculated one.
         UnitRow(t, 1)->AutoCalcERA = 0;
         UnitRow(t, 1)->ERAOffset = 11000000;
       },
       1},
      {-97, "the first front axle behind the first rear axle", MakeCar, [](TestVehicle &t) { Node(t, t.axles[1])->DistanceX = -3200000; }, 1},
      {-98, "an effective wheelbase under 10 library units", TrailerOnly,
       [](TestVehicle &t) {
         // A calculated offset would overwrite the 5 set below, which is five micrometres and
         // under the limit of ten.
         UnitRow(t, 1)->AutoCalcERA = 0;
         UnitRow(t, 1)->ERAOffset = 5;
       },
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rule);
    TestVehicle t = c.make();
    c.change(t);
    BuiltVehicle strict;
    int32_t failing = 0;
    // The second argument selects the mode: 0 is the strict build, 1 the edit build further down.
    EXPECT_EQ(Build(t, 0, &strict.v, &failing), c.code);
    if (c.failingUnit) {
      EXPECT_EQ(failing, c.failingUnit);
    }
    BuiltVehicle edit;
    // An id that is not in the map and a vehicle without units leave nothing to build from, so
    // even the edit build returns the code and no vehicle.
    const bool buildable = c.code != -1 && c.code != -56;
    EXPECT_EQ(Build(t, 1, &edit.v), buildable ? 1 : c.code);
    EXPECT_EQ(edit.v != nullptr, buildable);
  }
}

// A single wheel as wide as its track builds, one a library unit (a micrometre) wider or narrower does
// not, whatever the drawing unit the vehicle is built in: lengths agree by their own size, not by a
// drawing unit (in kilometres every length of a vehicle is under one).
TEST_F(SpineRulesTest, LengthsAgreeByTheirSizeInEveryDrawingUnit) {
  // This local type hides the database row Unit inside the test.
  struct Unit {
    const char *name;
    double metres;
  };
  const Unit units[] = {{"m", 1.0}, {"mm", 1e-3}, {"ft", 0.3048}, {"um", 1e-6}, {"km", 1e3}};
  for (const Unit &u : units) {
    for (int32_t wider : {0, 1, -1}) {
      SCOPED_TRACE(::testing::Message() << u.name << ", wider by " << wider);
      TestVehicle t = MakeTram();
      AxleRow(t, 0)->TotalWheels = 1;
      // The rule is an equality, so a deviation of one micrometre has to fail in both directions.
      AxleRow(t, 0)->TyreWidth = AxleRow(t, 0)->Track + wider;
      BuiltVehicle built;
      int32_t failing = 0;
      // The factor is drawing units per library unit: 1e-6 / 1e3 = 1e-9 for kilometres and 1 for
      // micrometres. A tolerance fixed in drawing units would swallow the one micrometre in the
      // first case, though it might catch it in the last.
      EXPECT_EQ(BuildSpineVehicle(0, t.library, t.vehicle, kMetresPerLibraryUnit / u.metres, 0, &built.v, &failing, 1),
                wider == 0 ? 1 : -79);
    }
  }
}

// A guided bogie whose second axle stands 99 micrometres further from the pivot than its first builds;
// 101 micrometres further it is not symmetric (-82), in every drawing unit the vehicle is built in.
TEST_F(SpineRulesTest, BogieSymmetryIsTheSameLengthInEveryDrawingUnit) {
  const struct {
    const char *name;
    double metres;
  } units[] = {{"m", 1.0}, {"mm", 1e-3}, {"ft", 0.3048}, {"um", 1e-6}, {"km", 1e3}};
  for (const auto &u : units) {
    // Negative values bring the second axle nearer to the pivot, so the limit is tried on both
    // sides. Exactly 100 is left out, as rounding in the conversion could decide it either way.
    for (int32_t further : {0, 99, -99, 101, -101}) {
      SCOPED_TRACE(::testing::Message() << u.name << ", further by " << further);
      TestVehicle t = MakeTram();
      // 900 mm is the mirrored place of the first axle, so 99 gives 900099 library units, still
      // accepted, and 101 gives 900101, refused.
      Node(t, t.axles[1])->DistanceX = 900 * 1000 + further;
      BuiltVehicle built;
      int32_t failing = 0;
      EXPECT_EQ(BuildSpineVehicle(0, t.library, t.vehicle, kMetresPerLibraryUnit / u.metres, 0, &built.v, &failing, 1),
                std::abs(further) > 100 ? -82 : 1);
    }
  }
}

}  // namespace
