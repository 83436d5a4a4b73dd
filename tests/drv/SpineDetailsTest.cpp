// The spine-vehicle build in detail: drawbar splits, coupling heights and slopes, linkage counts, the
// last unit's rear coupling, evenly spaced axles, capability, summary attributes and the release.
#include "DrvFixture.h"

#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"

#include <cmath>
#include <string>

namespace {

using SpineDetailsTest = DrvTest;
// Multiplies an integer in library units into metres, at a million units to the metre: 2800000 * f
// is 2.80 m.
constexpr double f = kMetresPerLibraryUnit;
constexpr double kTol = 1e-9;

// Drawbar type -25 has axles that turn with the drawbar, so the build makes three spine units out
// of two units. The drawbar takes those axles as its own rear axles and leaves the trailer without
// front axles.
TEST_F(SpineDetailsTest, ATurntableDrawbarBecomesASpineUnitOfItsOwn) {
  TestVehicle t = MakeDrawbarCombination(-25);
  // A second turntable axle 0.5 m behind the first, so the reversed order shows.
  Axle *second = GetDefaultAxle(t.library, -25);
  // Values are set here because the axle starts as a library default and is not a copy of the
  // group's first axle.
  second->Track = 1850000;
  second->TyreDiameter = 900000;
  second->TyreWidth = 300000;
  second->TotalWheels = 4;
  // Distances count from the group, which lies 0.20 m behind the eye, so 3300000 puts this axle
  // 3.50 m behind the eye. The group's first axle is at 3.00 m.
  ObjectMapEntry *secondNode = HangRow(t, t.groups[2], second, t.groups[2], 3300000);
  (void)secondNode;
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  ASSERT_EQ(b.v->NumberOfSpines, 3);
  const SpineUnit &truck = b[0], &drawbar = b[1], &trailer = b[2];
  // Drawbar and trailer share UnitNo 2 because both come from the second unit. The number
  // therefore can't serve as an index into the spine units.
  EXPECT_EQ(truck.UnitNo, 1);
  EXPECT_EQ(drawbar.UnitNo, 2);
  EXPECT_EQ(trailer.UnitNo, 2);
  EXPECT_EQ(drawbar.AxleTypeFront, -27);
  EXPECT_EQ(drawbar.AxleTypeRear, -23);
  // The joint between drawbar and trailer is virtual on both sides, since one unit was split in
  // two there. The physical coupling is the one between the truck and the towing eye.
  EXPECT_EQ(drawbar.VirtualRearCoupling, 1);
  EXPECT_EQ(drawbar.PhysicalFrontCoupling, 1) << "the towing eye is the drawbar's";
  // DrawbarLength 2.80 m behind the group 0.20 m behind the eye.
  EXPECT_NEAR(drawbar.RearCouplingOffset, 2800000 * f + 200000 * f, kTol);
  // Axle arrays are filled from index 1, so two axles occupy RearAxles[1] and RearAxles[2].
  ASSERT_EQ(drawbar.TotalAxlesRear, 2);
  EXPECT_NEAR(drawbar.RearAxles[1].Offset.x, 200000 * f + 3300000 * f, kTol) << "the group's last axle first";
  EXPECT_NEAR(drawbar.RearAxles[2].Offset.x, 3000000 * f, kTol);
  EXPECT_EQ(drawbar.TotalAxlesFront, 0);
  EXPECT_NEAR(drawbar.EFAxleOffset, (3.0 + 3.5) / 2.0, 1e-9) << "the turntable axles' mean";
  EXPECT_EQ(trailer.TotalAxlesFront, 0);
  EXPECT_EQ(trailer.VirtualFrontCoupling, 1);
  EXPECT_NEAR(trailer.MaxArticulationAngle, 60000 / kThousandthsPerRadian, kTol);
  // The trailer's datum is the drawbar's end: its rear axle 8.00 m behind the eye is 5.00 m behind it.
  EXPECT_NEAR(trailer.OffsetAdjustment.x, -200000.0 - 2800000.0, kTol);
  EXPECT_NEAR(trailer.RearAxles[1].Offset.x, 5.0, kTol);
  EXPECT_NEAR(trailer.EFAxleOffset, 5.0, kTol);
  EXPECT_EQ(truck.PhysicalRearCoupling, 1);
  // One height runs through the whole chain: the truck's rear coupling sets the drawbar's front,
  // the drawbar carries it level to its rear, and the trailer's front takes it from there.
  EXPECT_NEAR(trailer.FrontCouplingHeight, drawbar.FrontCouplingHeight, kTol);
  EXPECT_NEAR(drawbar.RearCouplingHeight, drawbar.FrontCouplingHeight, kTol);
  EXPECT_NEAR(drawbar.FrontCouplingHeight, truck.RearCouplingHeight, kTol) << "height as the preceding unit";
}

// With type -32 the drawbar unit is still made, but it has no axles. The axle becomes the
// trailer's front axle instead.
TEST_F(SpineDetailsTest, AFixedAxleDrawbarKeepsItsAxlesOnTheTrailer) {
  TestVehicle t = MakeDrawbarCombination(-32);
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  const SpineUnit &drawbar = b[1], &trailer = b[2];
  EXPECT_EQ(drawbar.TotalAxlesRear, 0);
  EXPECT_EQ(trailer.TotalAxlesFront, 1);
  EXPECT_NEAR(drawbar.RearCouplingOffset, 3.0, kTol);
  // Without axles of its own the drawbar has its effective fixed axle at its rear coupling, 3.0 m
  // behind the eye. The trailer measures from that same point, which is why its front axle comes
  // out at 0.0.
  EXPECT_NEAR(drawbar.EFAxleOffset, drawbar.RearCouplingOffset, kTol);
  EXPECT_EQ(drawbar.EFSteeredAxleOffset, 0.0);
  EXPECT_NEAR(trailer.FrontAxles[1].Offset.x, 0.0, kTol) << "under the drawbar's end";
}

// Nothing is coupled behind the last unit, so the build has to choose a point. The three cases
// show the choices: the first rear axle, the pivot of a rear bogie, and a fixed fallback when no
// rear axle is left.
TEST_F(SpineDetailsTest, TheLastUnitGetsARearCouplingPoint) {
  {
    TestVehicle car = MakeCar();
    BuiltVehicle b;
    ASSERT_EQ(Build(car, 1, &b.v), 1);
    EXPECT_NEAR(b[0].RearCouplingOffset, 2.7, kTol) << "its first rear axle";
  }
  {
    TestVehicle tram = MakeTram();
    BuiltVehicle b;
    ASSERT_EQ(Build(tram, 0, &b.v), 1);
    EXPECT_NEAR(b[2].RearCouplingOffset, 10.0, kTol) << "the pivot of its rear bogie";
  }
  {
    TestVehicle car = MakeCar();
    // Switching off the second group removes the car's rear axle. The edit build still succeeds
    // and puts the coupling point 0.001 m behind the datum, so the offset is not zero.
    SwitchOff(car, car.groups[1]);
    BuiltVehicle b;
    ASSERT_EQ(Build(car, 1, &b.v), 1);
    EXPECT_NEAR(b[0].RearCouplingOffset, 1000 * f, kTol) << "no rear axle: 1000 library units";
  }
}

TEST_F(SpineDetailsTest, VehicleLengthLaysTheUnitsOutStraight) {
  TestVehicle t = MakeTractorSemitrailer();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  // Tractor body from 1.40 m ahead of its front axle; semitrailer body 13.6 m from 1.60 m ahead of the
  // kingpin, the kingpin on the fifth wheel 4.45 m behind the front axle.
  EXPECT_NEAR(b.v->OverallLength, 1.4 + 4.45 - 1.6 + 13.6, 1e-9);
  EXPECT_NEAR(b.v->OverallWidth, 2.55, 1e-9);
}

// Without a slope the two heights must match to the unit: one unit too high gives -95, one too low
// -96. A slope in degrees allows a difference that grows with the distance to the axle, and
// HeightAsPrecedingUnit skips the comparison.
TEST_F(SpineDetailsTest, AFrontCouplingIsCheckedAgainstThePrecedingRearCoupling) {
  // Tram units B (rear coupling 0.9 m high) and C (front coupling dz high, its rear bogie's front axle
  // 9.1 m behind it): heights of the joint B - C.
  struct Case {
    const char16_t *slope;  // MaxTrailerSlope; null: absent
    int32_t dz;
    int32_t heightAsPreceding;
    int32_t code;
  };
  // The height difference that tilts the unit by 3 degrees over 9.1 m, about 476911 units. A limit
  // of 2 degrees allows about 317779 and rejects it in both directions; 3.5 degrees allows about
  // 556580 and accepts it.
  const int32_t rise3 = int32_t(std::lround(9100000 * std::tan(3.0 / 57.29577951308232)));
  const Case cases[] = {
      {nullptr, 900000, 0, 1},        {nullptr, 900001, 0, -95},     {nullptr, 899999, 0, -96},
      {u"0", 900001, 0, -95},         {u"", 900001, 0, -95},         {u"2", 900000 + rise3, 0, -95},
      {u"2", 900000 - rise3, 0, -96}, {u"3.5", 900000 + rise3, 0, 1}, {nullptr, 1500000, 1, 1},
  };
  for (const Case &c : cases) {
    // The slope is a setting outside the vehicle, so it must be set before the build and would
    // carry over to the next case. The last case is null and leaves the setting absent.
    SetMaxTrailerSlope(c.slope);
    TestVehicle t = MakeTram();
    t.Entry(t.couplings[2])->DistanceZ = 900000;
    t.Entry(t.couplings[3])->DistanceZ = c.dz;
    t.RowOf<Coupling>(t.couplings[3])->HeightAsPrecedingUnit = c.heightAsPreceding;
    BuiltVehicle b;
    int32_t failing = 0;
    EXPECT_EQ(Build(t, 0, &b.v, &failing), c.code) << c.dz;
    if (c.code != 1) {
      // The failing unit is counted from 1, so unit C, which is b[2], is reported as 3.
      EXPECT_EQ(failing, 3);
    }
    if (c.heightAsPreceding) {
      // C's own 1500000 is ignored and the 0.9 m of B's rear coupling is used, so the joint can't
      // mismatch.
      EXPECT_NEAR(b[2].FrontCouplingHeight, 0.9, kTol);
    }
  }
}

TEST_F(SpineDetailsTest, ThirtyTwoLinkagesBuildAndAThirtyThirdFails) {
  for (int32_t count : {32, 33}) {
    TestVehicle t = MakeLinkedSteeringSemitrailer();
    SwitchOff(t, t.units[0]);
    // The fixture already has two linkages, hence the start at 2. Each added one gets an angle of
    // its own, from 3000 upwards.
    for (int32_t i = 2; i < count; ++i) {
      Linkage *l = GetDefaultLinkage(t.library, -1);
      l->Angle = 1000 * (i + 1);
      HangRow(t, t.groups[2], l, t.groups[2], 0);
    }
    SpineVehicle *v = nullptr;
    // The 33rd linkage gives -45, yet the vehicle is still handed back with the first 32 counted.
    // The caller has to drop it after a failure too.
    EXPECT_EQ(ValidateSpineUnit(t.library, t.units[1], &v, 0, 1), count == 32 ? 1 : -45);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(SpineVehicleUnits(v)[0].TotalLinkages, 32);
    EXPECT_EQ(SpineVehicleUnits(v)[0].VariableLinkedSteering, 1);
    DropSpineVehicle(&v);
  }
}

// Angles are stored in thousandths of a degree and come out in radians, and proportions come out
// as fractions of 1. Linkages are numbered from 1, like the axles.
TEST_F(SpineDetailsTest, LinkageRulesAreTakenInTheirUnits) {
  TestVehicle t = MakeLinkedSteeringSemitrailer();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  const SpineUnit &s = b[1];
  EXPECT_EQ(s.VariableLinkedSteering, 1);
  EXPECT_EQ(s.PrimarySteering, -1);
  EXPECT_EQ(s.RearSteered, 0);
  ASSERT_EQ(s.TotalLinkages, 2);
  EXPECT_EQ(s.Linkages[0].Basis, 0) << "slot 0 stays empty";
  EXPECT_EQ(s.Linkages[1].Basis, -2);
  EXPECT_NEAR(s.Linkages[1].Angle, 10.0 / 57.29577951308232, kTol);
  EXPECT_NEAR(s.Linkages[1].Proportion, 0.5, kTol);
  EXPECT_NEAR(s.Linkages[2].Proportion, 1.0, kTol);
  EXPECT_EQ(s.LinkedWheelAngleLimited, 1);
  EXPECT_NEAR(s.MaxLinkedWheelAngle, 25.0 / 57.29577951308232, kTol);
  // The kingpin steers; the tri-axle's outermost axle is the effective fixed one.
  EXPECT_EQ(s.EFSteeredAxleOffset, 0.0);
  EXPECT_NEAR(s.EFAxleOffset, 7.7 + 2 * 1.31, kTol);

  TestVehicle m = MakeManualSecondarySteeringSemitrailer();
  BuiltVehicle c;
  ASSERT_EQ(Build(m, 1, &c.v), 1);
  // Manual secondary steering is marked by 2, where linkage-driven steering has 1, so the field is
  // not a plain yes or no.
  EXPECT_EQ(c[1].VariableLinkedSteering, 2);
  EXPECT_NEAR(c[1].MaxVirtualSecondarySteeringAngle, 20.0 / 57.29577951308232, kTol);
  EXPECT_NEAR(c[1].SecondarySteeringLtoLTime, 6.0, kTol);
}

// Axles are laid out from the group's first axle away from the middle of the vehicle: a front
// group (-1) runs forward with negative distances, a rear group (-2) runs backward. A spacing of 0
// asks for the default.
TEST_F(SpineDetailsTest, EvenlySpacedAxlesAreLaidOutAtTheDefaultSpacing) {
  for (int32_t position : {-1, -2}) {
    TestVehicle t = MakeRigidTruck();
    const int32_t groupID = t.groups[position == -1 ? 0 : 1];
    auto *g = t.RowOf<AxleGroup>(groupID);
    g->EvenlySpaced = 1;
    g->Spacing = 0;
    std::vector<ObjectMapEntry *> axles;
    for (int32_t id : t.axles)
      if (t.Entry(id)->ParentOMID == groupID) axles.push_back(t.Entry(id));
    while (axles.size() < 3) {
      Axle *a = GetDefaultAxle(t.library, g->General.TypeID);
      // The default spacing is derived from the track, so added axles need the same track for the
      // expected 971250 to hold.
      a->Track = 1850000;
      axles.push_back(HangRow(t, groupID, a, groupID, 0));
    }
    // Marker values go into the placement fields, so the checks below can tell fields the layout
    // rewrites from fields it leaves alone.
    for (ObjectMapEntry *e : axles) {
      e->DistanceY = 5;
      e->DistanceZ = 6;
      e->Direction = 7;
      e->MyFeatureID = e->FromFeatureID = 8;
      e->LinkedToOMID = 9;
    }
    // The default bogie axle spacing of tyred wheels is 1.5 x 0.35 of the track (1.85 m), truncated.
    const int32_t spacing = 971250;
    // The layout is written into the map entries themselves, so no vehicle is asked for. The
    // result is ignored because the positions alone matter here.
    ValidateSpineVehicle(t.library, t.vehicle, nullptr, 1);
    const int32_t d = position == -1 ? -1 : 1;
    EXPECT_EQ(axles[1]->DistanceX, spacing * d) << position;
    EXPECT_EQ(axles[2]->DistanceX, 2 * spacing * d) << position;
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(axles[i]->DistanceY, 0);
      EXPECT_EQ(axles[i]->DistanceZ, 0);
      EXPECT_EQ(axles[i]->Direction, -2);
      EXPECT_EQ(axles[i]->MyFeatureID, -102);
      EXPECT_EQ(axles[i]->FromFeatureID, -102);
      EXPECT_EQ(axles[i]->LinkedToOMID, 0);
    }
    EXPECT_EQ(axles[0]->Direction, 7) << "the first axle stays";
  }
}

TEST_F(SpineDetailsTest, CapabilityFollowsTheGuidedGroups) {
  {
    TestVehicle tram = MakeTram();
    BuiltVehicle b;
    ASSERT_EQ(Build(tram, 0, &b.v), 1);
    EXPECT_EQ(b.v->SpineVehicleCapability, 12);
    EXPECT_EQ(b.v->SteeredSpineUnit, -1);
  }
  {
    TestVehicle tram = MakeTram();
    // Changing the last group's classification and type makes it a group that no longer counts as
    // guided, which lowers the capability from 12 to 4.
    auto *last = tram.RowOf<AxleGroup>(tram.groups[3]);
    last->General.ClassificationID = -2;
    last->General.TypeID = -23;
    SwitchOff(tram, tram.axles[7]);
    BuiltVehicle b;
    ASSERT_EQ(Build(tram, 0, &b.v), 1);
    EXPECT_EQ(b.v->SpineVehicleCapability, 4);
  }
  {
    TestVehicle car = MakeCar();
    BuiltVehicle b;
    ASSERT_EQ(Build(car, 1, &b.v), 1);
    EXPECT_EQ(b.v->SpineVehicleCapability, 1);
    BuiltVehicle strict;
    // The car that passes as an edit build fails as a strict one with -11. The vehicle is still
    // returned, so its capability can be read.
    EXPECT_EQ(Build(car, 0, &strict.v), -11);
    EXPECT_EQ(strict.v->SpineVehicleCapability, 0) << "after a failed unit";
  }
}

// The summary attribute of code in t's Vehicle record, or null.
const VehicleSummaryAttribute *Attribute(const TestVehicle &t, uint16_t code) {
  auto *v = t.RowOf<Vehicle>(t.vehicle);
  // The result points into the record's own slots, so a later write to that code shows through it.
  // Unused slots have key 0.
  for (const VehicleSummaryAttribute &a : v->SummaryAttributes)
    if (a.Key == code) return &a;
  return nullptr;
}

TEST_F(SpineDetailsTest, AnEditBuildWritesTheSummaryAttributes) {
  TestVehicle t = MakeTractorSemitrailer();
  BuiltVehicle strict;
  Build(t, 0, &strict.v);
  EXPECT_EQ(Attribute(t, 16), nullptr) << "a strict build writes none";
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  // Value is a whole number: lengths are in library units, so code 2 is the 17.85 m overall length
  // of this same combination. Kind 3 goes with measures, 2 with counts and 1 with text.
  struct Expected {
    uint16_t code, kind;
    int32_t value;
  };
  // Widths and lengths in library units; the tractor's axles; the semitrailer's three.
  const Expected expected[] = {
      {1, 3, 2550000}, {2, 3, 17850000}, {3, 2, 1},       {4, 2, 2},       {5, 2, 3},
      {6, 2, 0},       {7, 2, 3},        {8, 2, 3},       {14, 3, 7700000}, {15, 3, 10320000},
      {16, 2, 2},      {20, 3, 2050000}, {21, 3, 1850000},
  };
  for (const Expected &e : expected) {
    const VehicleSummaryAttribute *a = Attribute(t, e.code);
    ASSERT_NE(a, nullptr) << e.code;
    EXPECT_EQ(a->Kind, e.kind) << e.code;
    // One unit of tolerance, because converting from metres and truncating may lose the last unit,
    // as in 17849999 for 17850000.
    EXPECT_NEAR(a->Value, e.value, 1) << e.code;
  }
  const VehicleSummaryAttribute *type = Attribute(t, 17);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->Value, -2);
  EXPECT_GT(sCharLen(type->Text), 0) << "the type's name";
  // Category and classification -1 of a new vehicle are built-in rows with names of their own.
  for (uint16_t code : {18, 19}) {
    const VehicleSummaryAttribute *a = Attribute(t, code);
    ASSERT_NE(a, nullptr) << code;
    EXPECT_EQ(a->Kind, 1) << code;
    EXPECT_EQ(a->Value, -1) << code;
    EXPECT_GT(sCharLen(a->Text), 0) << code;
  }
  // Steered unit: lock-to-lock times, the library's kerb radius, no steering angle yet.
  EXPECT_EQ(Attribute(t, 9)->Value, 4000);
  EXPECT_EQ(Attribute(t, 12)->Value, 6900000);
  EXPECT_EQ(std::u16string(sCharPtr(Attribute(t, 13)->Text)), u"n/a");
  ASSERT_NE(Attribute(t, 22), nullptr);
  EXPECT_EQ(Attribute(t, 22)->Flag, 1) << "the default driver position";

  // A second build replaces by code.
  int32_t used = 0;
  for (const VehicleSummaryAttribute &a : t.RowOf<Vehicle>(t.vehicle)->SummaryAttributes) used += a.Key != 0;
  BuiltVehicle again;
  ASSERT_EQ(Build(t, 1, &again.v), 1);
  int32_t usedAgain = 0;
  for (const VehicleSummaryAttribute &a : t.RowOf<Vehicle>(t.vehicle)->SummaryAttributes) usedAgain += a.Key != 0;
  EXPECT_EQ(usedAgain, used);

  // Thirty-one slots: a 32nd distinct code is not stored.
  ObjectMapEntry *entry = t.Entry(t.vehicle);
  // Fills the slots still free, using codes from 100 up to stay clear of the codes checked above.
  // A code already present would replace its slot and not use up a new one.
  for (uint16_t code = 100; used < 31; ++code, ++used) SetVehicleSummaryAttribute(1, entry, code, 2, 1.0, 0, nullptr);
  SetVehicleSummaryAttribute(1, entry, 200, 2, 1.0, 0, nullptr);
  EXPECT_EQ(Attribute(t, 200), nullptr);
  // A full table still accepts a code it already holds. A value too large for 32 bits is stored as
  // 0 and is not clamped.
  SetVehicleSummaryAttribute(1, entry, 16, 2, 3e9, 0, nullptr);
  EXPECT_EQ(Attribute(t, 16)->Value, 0) << "beyond 2147483647";
  // Truncation goes toward zero, so -7.9 becomes -7 and not -8.
  SetVehicleSummaryAttribute(1, entry, 16, 2, -7.9, 0, nullptr);
  EXPECT_EQ(Attribute(t, 16)->Value, -7) << "truncated";
  std::u16string longText(300, u'x');
  // Text is cut to 249 characters and the attribute is kept. This write also sets Value to 0.
  SetVehicleSummaryAttribute(1, entry, 16, 1, 0, 0, longText.c_str());
  EXPECT_EQ(sCharLen(Attribute(t, 16)->Text), 249);
  SetVehicleSummaryAttribute(0, entry, 16, 2, 5, 0, nullptr);
  // The 0 is what the text write left behind; the 5 must not arrive, as the first argument
  // switches edit mode off.
  EXPECT_EQ(Attribute(t, 16)->Value, 0) << "nothing outside edit mode";

  // A one-unit vehicle writes none.
  TestVehicle other = MakeCar();
  SpineVehicle *one = nullptr;
  // A build of a single unit leaves the Vehicle record alone even with both closing flags set.
  ValidateSpineUnit(other.library, other.units[0], &one, 1, 1);
  EXPECT_EQ(Attribute(other, 16), nullptr);
  DropSpineVehicle(&one);
}

TEST_F(SpineDetailsTest, TheDriverSitsOnTheSteeredUnit) {
  TestVehicle t = MakeCar();
  Unit *u = t.RowOf<Unit>(t.units[0]);
  u->DistanceX = 1200000;
  u->DistanceY = 400000;
  u->DistanceZ = 1100000;
  for (int32_t side : {1, 2}) {
    SpineVehicle *v = nullptr;
    // Calls the builder directly because the side is its last argument. Side 1 mirrors the
    // driver's 0.4 m to -0.4 and side 2 keeps it; X and Z don't depend on the side.
    BuildSpineVehicle(1, t.library, t.vehicle, f, 0, &v, nullptr, side);
    EXPECT_NEAR(v->PilotOffsetX, 1.2, kTol);
    EXPECT_NEAR(v->PilotOffsetY, side == 2 ? 0.4 : -0.4, kTol) << "unit Flags bit 0: the other side";
    EXPECT_NEAR(v->PilotOffsetZ, 1.1, kTol);
    EXPECT_EQ(v->SteeredSpineUnit, 0);
    DropSpineVehicle(&v);
  }
}

// Building the trailer alone still splits off its drawbar, so the unit asked for is at index 1 and
// the drawbar at 0.
TEST_F(SpineDetailsTest, AOneUnitVehicleOfADrawbarTrailerHasItsDrawbarInFront) {
  TestVehicle t = MakeDrawbarCombination(-25);
  SpineVehicle *v = nullptr;
  EXPECT_EQ(ValidateSpineUnit(t.library, t.units[1], &v, 0, 1), 1);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->NumberOfSpines, 2);
  // No vehicle was named, only a unit, so there is no vehicle ID to record.
  EXPECT_EQ(v->VehicleOMID, -1);
  EXPECT_EQ(v->SpineVehicleCapability, 1);
  EXPECT_EQ(v->SteeredSpineUnit, -1);
  // ValidateSpineUnit is given no conversion factor, so the vehicle records 1.0.
  EXPECT_EQ(v->DBUToDUFactor, 1.0);
  EXPECT_EQ(SpineVehicleUnits(v)[0].AxleTypeFront, -27);
  EXPECT_EQ(SpineVehicleUnits(v)[1].UnitOMID, t.units[1]);
  DropSpineVehicle(&v);
  // An unknown unit ID fails before a vehicle exists: v stays null and there is nothing to drop,
  // unlike the linkage overflow above.
  EXPECT_EQ(ValidateSpineUnit(t.library, 987654, &v, 0, 1), -1);
  EXPECT_EQ(v, nullptr);
}

TEST_F(SpineDetailsTest, AnAircraftTugsNoseIsHalfItsWheelbase) {
  TestVehicle t = MakeAircraftTug();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  const SpineUnit &tug = b[0], &aircraft = b[1];
  EXPECT_EQ(b.v->SteeredSpineUnit, 0);
  EXPECT_NEAR(tug.EFSteeredAxleOffset, 0.0, kTol);
  EXPECT_NEAR(tug.EFAxleOffset, 2.8, kTol);
  // Half of the 2.8 m wheelbase is 1.4 m, and three quarters of that is 1.05 m. The sign is
  // negative because it lies ahead of the front axle.
  EXPECT_NEAR(tug.EFNoseLength, -0.75 * 0.5 * 2.8, kTol);
  // The aircraft is towed: its nosewheel does not steer it, it turns about its main undercarriage.
  EXPECT_EQ(aircraft.UnitType, -4);
  EXPECT_EQ(aircraft.PrimarySteering, 0);
  EXPECT_NEAR(aircraft.EFAxleOffset, 12.64, kTol);
  EXPECT_NEAR(aircraft.BodyLength, 37.57, kTol);
  // Negative is ahead of the datum: the body runs from 5.07 m ahead of it to 37.57 - 5.07 = 32.50
  // m behind it.
  EXPECT_NEAR(aircraft.BodyMinX, -5.07, kTol);
}

TEST_F(SpineDetailsTest, DropClearsThePointerAndGetVehicleCapabilitiesBuildsStrictly) {
  TestVehicle t = MakeRoadTrain();
  SpineVehicle *v = nullptr;
  ASSERT_EQ(Build(t, 1, &v), 1);
  // Takes the address of the pointer so it can clear it. A second drop then finds null and returns
  // -1 instead of releasing twice.
  EXPECT_EQ(DropSpineVehicle(&v), 1);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(DropSpineVehicle(&v), -1);
  EXPECT_EQ(DropSpineVehicle(nullptr), -1);

  // Both start at 7, so the zeros below prove that the call wrote them.
  int32_t rear = 7, second = 7;
  TestVehicle tram = MakeTram();
  EXPECT_EQ(GetVehicleCapabilities(tram.Entry(tram.vehicle), &rear, &second), 1);
  EXPECT_EQ(rear, 0) << "no steered unit";
  EXPECT_EQ(second, 0);
  EXPECT_EQ(GetVehicleCapabilities(t.Entry(t.vehicle), &rear, &second), 0) << "the strict build fails";
  EXPECT_EQ(GetVehicleCapabilities(nullptr, &rear, &second), 0);
  // The output pointer may be null when just the verdict is wanted.
  EXPECT_EQ(ValidateSpineVehicle(tram.library, tram.vehicle, nullptr, 1), 1);
  EXPECT_EQ(ValidateSpineVehicle(tram.library, 987654, nullptr, 1), -1);
}

}  // namespace
