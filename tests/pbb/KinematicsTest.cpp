// Bridge kinematics against the test's own computations: chains built from definitions (truncated at
// 16 entries, double heads), the forward pass on random chains far from the origin at every orientation,
// one leg turned and stretched within its limits, docking to doors, and aircraft built from the library.
#include "StandFixture.h"

#include <algorithm>
#include <complex>
#include <vector>

namespace {

using Complex = std::complex<double>;

// Relative tolerance with a floor: a coordinate near 1e6 may differ by 1e-6, while values of size
// 1 or less are held to 1e-12.
double Near(double want) { return 1e-12 * std::max(1.0, std::fabs(want)); }

// A cab buffer takes a chain entry of its own, directly after its head and sharing that head's
// Leg. Three legs with two buffers therefore fill five entries: fork 0, first head 1 with buffer
// 2, second head 3 with buffer 4.
TEST_F(StandTest, ChainsFollowTheDefinitionAndStopAtSixteenEntries) {
  AirportStand *stand = NewStand();
  // Common leg (fork), first head ending in a buffer, second head ending in a buffer.
  BoardingBridgeDefinition def = Definition();
  AddLeg(&def, LegSpec{.flags = LEG_Fork});
  AddLeg(&def, LegSpec{.flags = LEG_CabBuffer});
  AddLeg(&def, LegSpec{.flags = LEG_CabBuffer});
  BridgeOnStand b = MakeBridge(stand, &def, sPoint{}, 0);
  BridgeLegPosition *c = b.bridge->ParkedLegPossitions;
  auto *legs = static_cast<BoardingBridgeLeg *>(b.bridge->Definition.Legs.Head);
  EXPECT_EQ(c[0].Leg, legs);
  EXPECT_EQ(c[0].FirstChild, &c[1]);
  EXPECT_EQ(c[0].SecondChild, &c[3]);
  EXPECT_EQ(c[1].Parent, &c[0]);
  EXPECT_EQ(c[1].FirstChild, &c[2]);
  EXPECT_EQ(c[2].IsCabinBuffer, 1u);
  EXPECT_EQ(c[2].Leg, c[1].Leg);
  EXPECT_EQ(c[3].Parent, &c[0]);
  EXPECT_EQ(c[3].Leg, static_cast<BoardingBridgeLeg *>(b.bridge->Definition.Legs.Tail));
  EXPECT_EQ(c[4].IsCabinBuffer, 1u);
  EXPECT_EQ(c[4].Parent, &c[3]);
  EXPECT_EQ(c[5].Leg, nullptr);

  // Twenty legs and a buffer: the chain holds sixteen and ends there.
  BoardingBridgeDefinition many = Definition();
  // Only the twentieth leg carries the buffer flag, so the cut falls among plain legs and entry 15
  // must end the chain with no child.
  for (int32_t i = 0; i < 20; ++i) AddLeg(&many, LegSpec{.parkedLength = 1, .flags = i == 19 ? LEG_CabBuffer : 0});
  BridgeOnStand m = MakeBridge(stand, &many, sPoint{}, 0);
  BridgeLegPosition *p = m.bridge->ParkedLegPossitions;
  for (int32_t i = 0; i < kBridgeLegPositions; ++i) EXPECT_NE(p[i].Leg, nullptr) << i;
  EXPECT_EQ(p[15].FirstChild, nullptr);
  // The base is the origin and the bridge direction is 0, so sixteen legs of 1 m in a straight
  // line end at x = 16 m, converted to drawing units by f.
  EXPECT_NEAR(p[15].RotundaPoint.x, 16 * kMetre * m.f, 1e-9);
}

// The forward pass against the chain's own sum of plan vectors, on random chains of up to six legs
// placed 1e6 from the origin in every direction.
TEST_F(StandTest, ForwardPassMatchesTheSumOfPlanVectors) {
  AirportStand *stand = NewStand();
  std::mt19937 rng(117);
  std::uniform_real_distribution<double> angle(-kPi, kPi), slope(-0.4, 0.4), length(0.5, 40.0), unit(-1.0, 1.0);
  for (int32_t trial = 0; trial < 200; ++trial) {
    // Chain lengths cycle through 1 to 6: trial 0 has one leg, trial 5 six, and trial 6 one again.
    const int32_t n = 1 + trial % 6;
    BoardingBridgeDefinition def = Definition();
    for (int32_t i = 0; i < n; ++i) AddLeg(&def, LegSpec{});
    const double direction = angle(rng);
    const sPoint base{1e6 * std::cos(direction), 1e6 * std::sin(direction), 3.0 * unit(rng)};
    const double cill = angle(rng), h = 5.0 * unit(rng);
    BridgeOnStand b = MakeBridge(stand, &def, base, cill, h);
    BridgeLegPosition *c = b.bridge->ParkedLegPossitions;
    // The parked values are overwritten after the bridge is made, so the call below has to derive
    // headings, plan lengths, heights and points from these three inputs and not from what parking
    // left.
    for (int32_t i = 0; i < n; ++i) {
      c[i].Length = length(rng);
      c[i].HorizontalAngle = angle(rng);
      c[i].VerticalAngle = slope(rng);
    }
    ASSERT_EQ(CalcBridgeLegPositions(stand, b.bridge, &c[0], h, cill, &base), 1);
    Complex end(base.x, base.y);
    double heading = cill, height = h;
    for (int32_t i = 0; i < n; ++i) {
      // Horizontal angles are relative to the leg before, so they add up, while each vertical
      // angle is measured from the horizontal and does not. With a bridge direction of 0.5 and
      // turns of 0.3 and -0.1 the headings are 0.8 and 0.7, whatever the slopes.
      heading += c[i].HorizontalAngle;
      const double plan = c[i].Length * std::cos(c[i].VerticalAngle);
      end += std::polar(plan, heading);
      height += c[i].Length * std::sin(c[i].VerticalAngle);
      // This is a plain difference, not one taken modulo a full turn: Angle has to be the running
      // sum itself, even when it passes pi.
      EXPECT_NEAR(c[i].Angle, heading, Near(heading)) << trial << " " << i;
      EXPECT_NEAR(c[i].PlanLength, plan, Near(plan));
      EXPECT_NEAR(c[i].RotundaHeight, height, Near(height));
      EXPECT_NEAR(c[i].RotundaPoint.x, end.real(), Near(end.real())) << trial << " " << i;
      EXPECT_NEAR(c[i].RotundaPoint.y, end.imag(), Near(end.imag()));
      // The plan point keeps the base's z exactly. Climb along the chain shows up in RotundaHeight
      // alone.
      EXPECT_EQ(c[i].RotundaPoint.z, base.z);
    }
    DropStandBoardingBridge(b.bridge);
  }
}

// One leg of 10 m parked at 30 degrees, solved towards targets given relative to its base direction.
TEST_F(StandTest, OneLegTurnsAndStretchesWithinItsLimits) {
  AirportStand *stand = NewStand();
  // Angle limits are what let a leg turn, and length limits what let it stretch. The first three
  // cases keep their 10 m although the target is 20 m away. The fourth stays at its parked 30
  // degrees and takes the target's distance measured along itself: the target is 60 - 30 = 30
  // degrees off, giving 20 * cos 30 = 17.32 m. A target straight behind measures -20 m and is
  // raised to the minimum of 2.
  struct Case {
    const char *name;
    LegSpec leg;
    double targetAngle, targetDistance;  // degrees from the base direction, metres
    double wantAngle, wantLength;        // degrees relative, metres
  } cases[] = {
      {"turn clamped at +80", {.angleLimits = true, .minAngle = -80, .maxAngle = 80}, 120, 20, 80, 10},
      {"turn clamped at -80", {.angleLimits = true, .minAngle = -80, .maxAngle = 80}, -100, 20, -80, 10},
      {"turn within", {.angleLimits = true, .minAngle = -80, .maxAngle = 80}, 45, 20, 45, 10},
      {"no angle limits: length only", {.parkedAngle = 30, .lengthLimits = true, .minLength = 2, .maxLength = 50},
       60, 20, 30, 20 * std::cos(30 * kPi / 180)},
      {"target behind: minimum", {.lengthLimits = true, .minLength = 2, .maxLength = 50}, 180, 20, 0, 2},
      {"target beyond: maximum", {.lengthLimits = true, .minLength = 2, .maxLength = 50}, 0, 80, 0, 50},
  };
  std::mt19937 rng(15102);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  for (const Case &c : cases) {
    for (int32_t trial = 0; trial < 8; ++trial) {
      BoardingBridgeDefinition def = Definition();
      AddLeg(&def, c.leg);
      // Due west is forced once because an angle there can come out as +pi or -pi, a jump that
      // random directions would hardly ever hit.
      const double place = angle(rng), cill = trial == 0 ? kPi : angle(rng);  // the first due west
      const sPoint base{1e6 * std::cos(place), 1e6 * std::sin(place), 0};
      BridgeOnStand b = MakeBridge(stand, &def, base, cill);
      BridgeLegPosition *e = &b.bridge->ParkedLegPossitions[0];
      const double toTarget = cill + c.targetAngle * kPi / 180;
      // Case lengths are in metres: kMetre takes them to database units and f from there to
      // drawing units.
      const double r = c.targetDistance * kMetre * b.f;
      const sPoint target{base.x + r * std::cos(toTarget), base.y + r * std::sin(toTarget), 0};
      ASSERT_EQ(SolveBridgeLegToPoint(stand, b.bridge, e, &target), 1);
      EXPECT_NEAR(AngleGap(e->HorizontalAngle, c.wantAngle * kPi / 180), 0, 1e-9) << c.name;
      EXPECT_NEAR(AngleGap(e->Angle, cill + c.wantAngle * kPi / 180), 0, 1e-9) << c.name;
      const double want = c.wantLength * kMetre * b.f;
      EXPECT_NEAR(e->Length, want, 1e-9 * std::max(1.0, want)) << c.name;
      // The expected end is built from the wanted angle and length, not from the solved ones, so a
      // solver that updates the angles but leaves the end point stale fails here.
      const Complex end = Complex(base.x, base.y) + std::polar(want, cill + c.wantAngle * kPi / 180);
      EXPECT_NEAR(e->RotundaPoint.x, end.real(), 1e-6) << c.name;
      EXPECT_NEAR(e->RotundaPoint.y, end.imag(), 1e-6) << c.name;
      DropStandBoardingBridge(b.bridge);
    }
  }
}

// The gap is the first head's angle minus the second's, held between 20 and 90 degrees. With the
// second at 0 the first may stand from 20 to 90, so a target at 120 gives 90. With the first at 10
// the second may stand from -80 to -10, so a target at 0 gives -10.
TEST_F(StandTest, TheHeadsOfADoubleBridgeKeepTheirGap) {
  AirportStand *stand = NewStand();
  BoardingBridgeDefinition def = Definition();
  BoardingBridgeLeg *fork = AddLeg(&def, LegSpec{.flags = LEG_Fork});
  SetLegLimit(&fork->DoubleHeadedGapLimits, 0, 20 * kDeg, 90 * kDeg);
  // The heads' own limits of 170 degrees either way lie outside every wanted angle, which leaves
  // the gap limits as the only ones that can decide a case.
  const LegSpec head{.flags = LEG_CabBuffer, .angleLimits = true, .minAngle = -170, .maxAngle = 170, .bufferLength = 2};
  AddLeg(&def, head);
  AddLeg(&def, head);
  BridgeOnStand b = MakeBridge(stand, &def, sPoint{-1e6, 1e6, 0}, 0.7);
  BridgeLegPosition *c = b.bridge->ParkedLegPossitions;
  // The second head is entry 3 because the first head's buffer occupies entry 2.
  BridgeLegPosition *first = &c[1], *second = &c[3];
  ASSERT_EQ(c[0].SecondChild, second);
  struct Case {
    BridgeLegPosition *entry;
    double other, target, want;  // degrees relative to the fork's direction
  } cases[] = {{first, 0, 5, 20}, {first, 0, 120, 90}, {first, 0, 50, 50},
               {second, 0, -5, -20}, {second, 0, -150, -90}, {second, 10, 0, -10}};
  for (const Case &k : cases) {
    BridgeLegPosition *other = k.entry == first ? second : first;
    // The gap is taken against the other head's HorizontalAngle, so setting that one field
    // prepares the case. Doing it each time also removes what the previous solve left there.
    other->HorizontalAngle = k.other * kPi / 180;
    // Both heads pivot at the fork's end, so targets are laid out around that point and turned by
    // the fork's heading.
    const double direction = c[0].Angle + k.target * kPi / 180;
    const sPoint target{c[0].RotundaPoint.x + 30 * std::cos(direction), c[0].RotundaPoint.y + 30 * std::sin(direction), 0};
    SolveBridgeLegToPoint(stand, b.bridge, k.entry, &target);
    EXPECT_NEAR(k.entry->HorizontalAngle, k.want * kPi / 180, 1e-9) << k.target;
  }
}

// Two legs whose second ends in a 3 m cab buffer, able to reach any door around it.
BridgeOnStand DockingBridge(AirportStand *stand, sPoint base, double cill) {
  BoardingBridgeDefinition def = Definition();
  AddLeg(&def, LegSpec{.parkedLength = 12, .angleLimits = true, .minAngle = -60, .maxAngle = 60});
  // The wide limits keep every door of the docking test reachable. A door lies at most 60 m from
  // the first leg's parked end, that leg can swing its end by no more than 24 m, and the buffer
  // adds 3 m: 87 m against a maximum of 200.
  AddLeg(&def, LegSpec{.parkedLength = 15, .parkedAngle = 30, .flags = LEG_CabBuffer, .angleLimits = true,
                       .minAngle = -180, .maxAngle = 180, .lengthLimits = true, .minLength = 0.1, .maxLength = 200,
                       .bufferLength = 3, .bufferAngle = 20});
  return MakeBridge(stand, &def, base, cill);
}

TEST_F(StandTest, TheCabMeetsTheDoorFacingIt) {
  AirportStand *stand = NewStand();
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> angle(-kPi, kPi), distance(10, 60);
  for (int32_t trial = 0; trial < 50; ++trial) {
    const double place = angle(rng), cill = trial == 0 ? kPi : angle(rng);
    const sPoint base{1e6 * std::cos(place), 1e6 * std::sin(place), 0};
    BridgeOnStand b = DockingBridge(stand, base, cill);
    const double m = kMetre * b.f;
    // The docked chain is a separate array that starts empty, and DockBridgeToDoor fills it. The
    // bridge's own parked chain supplies the point the door is placed around.
    BridgeLegPosition chain[kBridgeLegPositions] = {};
    const BridgeLegPosition &rotunda = b.bridge->ParkedLegPossitions[0];
    const double at = angle(rng), r = distance(rng) * m, approach = angle(rng);
    const sPoint door{rotunda.RotundaPoint.x + r * std::cos(at), rotunda.RotundaPoint.y + r * std::sin(at), 0};
    ASSERT_EQ(DockBridgeToDoor(stand, b.bridge, chain, &door, approach), 1);
    ASSERT_EQ(chain[2].IsCabinBuffer, 1u);
    // The cab heads against the approach, and its own angle is relative to the second leg. With an
    // approach of 90 degrees the cab heads 270, so behind a leg heading 250 the buffer turns by
    // 20.
    EXPECT_NEAR(AngleGap(chain[2].HorizontalAngle, approach + kPi - chain[1].Angle), 0, 1e-9);
    EXPECT_NEAR(std::hypot(chain[2].RotundaPoint.x - door.x, chain[2].RotundaPoint.y - door.y), 0, 1e-6 * m) << trial;
    EXPECT_NEAR(AngleGap(chain[2].Angle, approach + kPi), 0, 1e-9);
    DropStandBoardingBridge(b.bridge);
  }
  // Without a buffer the chain stays parked.
  BoardingBridgeDefinition def = Definition();
  // The leg could turn towards the door within its limits, so unchanged values show that docking
  // did not solve it. The comparisons are exact because the parked values must come through
  // untouched.
  AddLeg(&def, LegSpec{.parkedLength = 12, .parkedAngle = 10, .angleLimits = true, .minAngle = -60, .maxAngle = 60});
  BridgeOnStand b = MakeBridge(stand, &def, sPoint{5, 5, 0}, 0.3);
  BridgeLegPosition chain[kBridgeLegPositions] = {};
  const sPoint door{-50, 80, 0};
  DockBridgeToDoor(stand, b.bridge, chain, &door, 1.0);
  EXPECT_EQ(chain[0].HorizontalAngle, b.bridge->ParkedLegPossitions[0].HorizontalAngle);
  EXPECT_EQ(chain[0].RotundaPoint.x, b.bridge->ParkedLegPossitions[0].RotundaPoint.x);
  EXPECT_EQ(chain[0].RotundaPoint.y, b.bridge->ParkedLegPossitions[0].RotundaPoint.y);
}

// The door point and approach of a door, worked out by the test: stop point along the centre line,
// the door's (x, y) turned by the line's angle, approach the door's angle +- 90 degrees plus the line's.
struct DoorPose {
  Complex point;
  double approach;
};
// The attribute's X and Y are scaled by f, while the stop offset is already in drawing units.
// Angle counts thousandths of a degree. The test for the left side is strict, so Y = 0 takes the
// -90 branch. Door 1 below, at Y = 2 m and 5 degrees, on a line at 1.9 rad (108.9 degrees), gives
// 5 + 90 + 108.9 = 203.9 degrees.
DoorPose Door(const AirportStandCentreLine *line, const AirportStandStopPoint *stop, const ObjectAttribData &d, double f) {
  const Complex stopPoint = Complex(line->Head.Location.x, line->Head.Location.y) + std::polar(stop->Offset, line->Angle);
  const Complex door = stopPoint + Complex(d.X * f, d.Y * f) * std::polar(1.0, line->Angle);
  return {door, d.Angle * kPi / 180000 + (d.Y > 0 ? kPi / 2 : -kPi / 2) + line->Angle};
}

TEST_F(StandTest, AircraftDockAtTheirAssignedDoors) {
  AirportStand *stand = NewStand();
  const double place = 2.5;
  BridgeOnStand b = DockingBridge(stand, sPoint{1e6 * std::cos(place), 1e6 * std::sin(place), 0}, -0.4);
  const double m = kMetre * b.f;
  auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
  AddToLList(line, &stand->CentreLines);
  line->Head.Location = sPoint{b.bridge->Head.Location.x + 20 * m, b.bridge->Head.Location.y - 30 * m, 0};
  line->Angle = 1.9;
  auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
  AddToLList(stop, &line->StopPoints);
  stop->Offset = 7 * m;
  auto *aircraft = static_cast<AirportStandAircraft *>(ALLOCATE_RECORD(STRUCTID_AirportStandAircraft, int32_t(sizeof(AirportStandAircraft))));
  AddToLList(aircraft, &stop->Aircraft);
  // Rows are x, y and angle, and the loop numbers them from 1: doors 1 and 2 lie left of the
  // centre line, door 3 on it.
  const int32_t doors[][3] = {{4 * kMetre, 2 * kMetre, 5 * kDeg}, {20 * kMetre, 2 * kMetre, 0}, {12 * kMetre, 0, 0}};
  for (int32_t i = 0; i < 3; ++i) {
    auto *a = static_cast<AirportStandObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_AirportStandObjectAttrib, int32_t(sizeof(AirportStandObjectAttrib))));
    a->UniqueID = uint16_t(i + 1);
    a->Data.X = doors[i][0];
    a->Data.Y = doors[i][1];
    a->Data.Angle = doors[i][2];
    AddToLList(a, &aircraft->Attributes);
  }
  const uint16_t bridgeID = b.bridge->Head.UniqueID;
  // Entry 2 is the cab, because the docking bridge has two legs followed by one buffer.
  auto cab = [&](int32_t entry) {
    const BridgeLegPosition &e = aircraft->DockedBridges[entry].DockedLegPossitions[2];
    return std::make_pair(Complex(e.RotundaPoint.x, e.RotundaPoint.y), e.Angle);
  };
  auto attribute = [&](int32_t id) {
    return static_cast<AirportStandObjectAttrib *>(FindStandItemByUniqueID(&aircraft->Attributes, id))->Data;
  };

  // Two doors on one bridge: one docked entry counting both; the lower assignment (door 1) decides.
  aircraft->Doors[1] = AircraftDoorAssignment{2, bridgeID, 0};
  // Slot 0 is written after slot 1 on purpose: the position in Doors decides which door is served,
  // not the order of assignment.
  aircraft->Doors[0] = AircraftDoorAssignment{1, bridgeID, 0};
  // Line, stop and aircraft narrow the docking when given. The three calls in this test pass none,
  // all and only the stop, and each must reach this aircraft.
  ASSERT_EQ(DockStandAircraft(stand, nullptr, nullptr, nullptr), 1);
  // Two doors naming the same bridge share one entry. It is entry 4 that gets used, and entry 3
  // stays empty.
  EXPECT_EQ(aircraft->DockedBridges[4].DockedDoors, 2);
  EXPECT_EQ(aircraft->DockedBridges[4].Valid, 1);
  EXPECT_EQ(aircraft->DockedBridges[4].BridgeUniqueID, bridgeID);
  EXPECT_EQ(aircraft->DockedBridges[3].DockedDoors, 0);
  DoorPose want = Door(line, stop, attribute(1), b.f);
  EXPECT_NEAR(std::abs(cab(4).first - want.point), 0, 1e-6 * m);
  EXPECT_NEAR(AngleGap(cab(4).second, want.approach + kPi), 0, 1e-9);

  // A door on the centre line (y = 0) is approached from the right.
  aircraft->Doors[0] = AircraftDoorAssignment{3, bridgeID, 0};
  aircraft->Doors[1] = AircraftDoorAssignment{};
  DockStandAircraft(stand, line, stop, aircraft);
  want = Door(line, stop, attribute(3), b.f);
  EXPECT_NEAR(AngleGap(want.approach, line->Angle - kPi / 2), 0, 1e-12);
  EXPECT_NEAR(std::abs(cab(4).first - want.point), 0, 1e-6 * m);
  EXPECT_NEAR(AngleGap(cab(4).second, want.approach + kPi), 0, 1e-9);

  // A door whose bridge is gone leaves its entry counted but not valid.
  aircraft->Doors[0] = AircraftDoorAssignment{1, 9, 0};
  DockStandAircraft(stand, nullptr, stop, nullptr);
  EXPECT_EQ(aircraft->DockedBridges[4].BridgeUniqueID, 9);
  EXPECT_EQ(aircraft->DockedBridges[4].DockedDoors, 1);
  EXPECT_EQ(aircraft->DockedBridges[4].Valid, 0);
}

TEST_F(StandTest, AircraftAreBuiltFromOneUnitLibraryAircraft) {
  AirportStand *stand = NewStand();
  // The baseline for two checks: neither the successful build nor the refused ones at the end may
  // leave an extra entity in the drawing.
  const int32_t entities = CountLListElements(&settings_->EntityList);
  TestVehicle t = MakeStandAircraft();
  AirportStandAircraft *a = CreateStandAircraft(stand, t.Entry(t.vehicle));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(CountLListElements(&settings_->EntityList), entities);  // the temporary path went
  int32_t ids = 0;
  // Numbers must run 1, 2 in list order without gaps. The macro evaluates its arguments once, so
  // ids ends as the number of attributes.
  for (auto *attr = static_cast<AirportStandObjectAttrib *>(a->Attributes.Head); attr; attr = NextRecord(attr))
    EXPECT_EQ(attr->UniqueID, ++ids);
  EXPECT_EQ(ids, 2);
  std::vector<int32_t> types;
  AirportStandAircraftOutline *plan = nullptr, *box = nullptr;
  for (auto *o = static_cast<AirportStandAircraftOutline *>(a->Outlines.Head); o; o = NextRecord(o)) {
    types.push_back(o->DataType);
    // The first outline of type 1 is kept as the plan, and a later one does not replace it.
    if (o->DataType == 1 && !plan) plan = o;
    if (o->DataType == 5) box = o;
  }
  EXPECT_NE(std::find(types.begin(), types.end(), 2), types.end());
  ASSERT_NE(plan, nullptr);
  ASSERT_NE(box, nullptr);
  // The plan outline spans the aircraft's 40 m length and 34 m span; the box lies around it.
  const double f = StandUnitFactor(stand);
  // Vertices are polar, so each is turned into x and y before taking the spread. The start values
  // are out of range on purpose: an outline without vertices yields -2e300 and fails the checks.
  auto extent = [](AirportStandAircraftOutline *o, double *dx, double *dy) {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    for (int32_t i = 0; i < o->NumberOfVertexes; ++i) {
      const AircraftOutlineVertex &v = OutlineVertices(o)[i];
      x0 = std::min(x0, v.Distance * std::cos(v.Angle));
      x1 = std::max(x1, v.Distance * std::cos(v.Angle));
      y0 = std::min(y0, v.Distance * std::sin(v.Angle));
      y1 = std::max(y1, v.Distance * std::sin(v.Angle));
    }
    *dx = x1 - x0;
    *dy = y1 - y0;
  };
  double dx = 0, dy = 0;
  extent(plan, &dx, &dy);
  EXPECT_NEAR(dx, 40 * kMetre * f, 1e-6 * kMetre * f);
  EXPECT_NEAR(dy, 34 * kMetre * f, 1e-6 * kMetre * f);
  EXPECT_EQ(box->NumberOfVertexes, 9);
  double bx = 0, by = 0;
  extent(box, &bx, &by);
  // The box comes to 43 by 42 m. A spread shows only the sum of the margins, not how they divide
  // between nose and tail or between the two wings.
  EXPECT_NEAR(bx, dx + 3 * kMetre * f, 1e-6 * kMetre * f);  // 1 m ahead of the nose, 2 m behind the tail
  EXPECT_NEAR(by, dy + 8 * kMetre * f, 1e-6 * kMetre * f);  // 4 m beyond each wing tip
  // The aircraft was never added to a stop point, so the test has to drop it itself.
  DropStandAircraft(a);

  TestVehicle tug = MakeAircraftTug();  // an aircraft of two units
  EXPECT_EQ(CreateStandAircraft(stand, tug.Entry(tug.vehicle)), nullptr);
  TestVehicle car = MakeCar();
  EXPECT_EQ(CreateStandAircraft(stand, car.Entry(car.vehicle)), nullptr);
  EXPECT_EQ(CreateStandAircraft(stand, nullptr), nullptr);
  EXPECT_EQ(CountLListElements(&settings_->EntityList), entities);
}

}  // namespace
