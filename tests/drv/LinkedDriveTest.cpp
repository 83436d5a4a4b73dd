// Linked drive: paths started on and driven between the lanes of a roundabout whose geometry the test
// fakes in the junction module's slots (lanes are straight segments beside four radial arms, the
// circulatory carriageway a circle; routes run along the entry lane, round the circle with the traffic and
// out along the exit lane), the clicks on the vehicle, the re-drive after the roundabout moved, and the
// vehicle values handed to the junction's vehicle path.
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_LinkedDrive.h"
#include "drv/DRV_PATHCMD.h"
#include "dwg/DWG_MAIN.h"
#include "inc/AirportStand.h"
#include "inc/LIB_JTN.h"
#include "platform/win/WinKeyState.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <random>
#include <vector>

namespace {

// One lane of the fake geometry: a segment run in the travel direction a -> b.
struct FakeLane {
  // Matched exactly by LaneOf and FakeFindVehiclePoint. The circulatory lane has no FakeLane; the
  // position finder reports it as arm -1 instead.
  int32_t arm;
  // 0 for an entry lane, 1 for an exit lane. The finder compares this with the flag it is asked
  // for, so one call searches one kind of lane.
  int32_t exit;
  // Stations are measured from a towards b, so on an entry lane they grow towards the circle and
  // on an exit lane away from it.
  sPoint a, b;
};
// Ties a roundabout record to the geometry the fakes answer from. Moving the record's Location
// moves the circle but not the lanes, so a test that shifts a roundabout must shift both.
struct FakeRoundabout {
  JunctionRoundabout *r;
  double radius;  // of the circulatory lane
  std::vector<FakeLane> lanes;
};
// Global because the junction slots hold plain function pointers, which cannot carry a fixture
// with them.
std::vector<FakeRoundabout> gFakes;
// A copy of each path request, taken before the fake checks it, so refused requests are recorded
// too. Tests read the last one to see which arms and lanes were asked for.
std::vector<JunctionPathData> gRequests;
std::vector<sPoint> gRoute;  // when given, every route the fake builds

// Looks the junction up by address. Null means it was not registered through AddRoundabout, and
// the fakes then answer -1.
FakeRoundabout *FakeOf(const Junction *j) {
  for (FakeRoundabout &f : gFakes)
    if (f.r == j) return &f;
  return nullptr;
}
// Angle of the direction from a to b in radians, between -pi and pi. Differences of two such
// angles need wrapping before they are compared.
double Heading(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
// The circulating direction at angle t round the centre.
double Circulating(const Junction *j, double t) {
  // The tangent of the circle: right-hand traffic runs anticlockwise, so at angle 0 it heads pi/2,
  // and left-hand traffic heads -pi/2 there.
  return t + (j->HostData.DrivingConvention == kDriveLeftHand ? -kPi / 2 : kPi / 2);
}

// Finds the nearest lane position within the tolerance. The circle competes with the entry lanes
// when exitFlag is 0, and its station is an angle where a lane's is a distance. The outputs are
// written on a hit alone, so after -1 they still hold what the caller put there.
int32_t FakeFindPosition(Junction *j, const sPoint *p, double tolerance, int32_t exitFlag, int32_t *arm,
                         int32_t *lane, double *station, sPoint *at, double *bearing, sPLine *) {
  FakeRoundabout *f = FakeOf(j);
  if (!f) return -1;
  // The tolerance serves as the first distance to beat. Since the comparisons accept equality, a
  // point exactly at the tolerance is still found.
  double best = tolerance;
  bool found = false;
  if (exitFlag == 0) {
    const double t = Heading(j->Location, *p);
    const double d = std::fabs(Dist(j->Location, *p) - f->radius);
    if (d <= best) {
      best = d;
      found = true;
      *arm = -1;
      *lane = 0;
      *station = t;
      *at = Along(j->Location, f->radius, t);
      *bearing = Circulating(j, t);
    }
  }
  for (const FakeLane &l : f->lanes) {
    if (l.exit != exitFlag) continue;
    const double len = Dist(l.a, l.b), h = Heading(l.a, l.b);
    // Projects the point on the lane and clamps to its ends. For arm 1's entry lane from (60, 2)
    // to (24, 2), a point at x = 50 gives (50 - 60) * cos(pi) = 10; one at x = 70 gives -10 and is
    // clamped to 0.
    const double s = std::clamp((p->x - l.a.x) * std::cos(h) + (p->y - l.a.y) * std::sin(h), 0.0, len);
    const sPoint q = Along(l.a, s, h);
    const double d = Dist(q, *p);
    // A lane at the same distance as the best so far replaces it, so among equals the later lane
    // wins, and a lane wins over the circle.
    if (d > best) continue;
    best = d;
    found = true;
    *arm = l.arm;
    *lane = 0;
    *station = s;
    *at = q;
    *bearing = h;
  }
  return found ? 1 : -1;
}

// The reverse of the finder for lanes: arm, exit flag and station give a point and bearing. The
// station is not clamped, so it can run past the lane's end, and arm -1 matches no lane and yields
// -1.
int32_t FakeFindVehiclePoint(Junction *j, int32_t arm, int32_t, int32_t exitFlag, double station, double,
                             sPoint *point, double *bearing) {
  FakeRoundabout *f = FakeOf(j);
  if (!f) return -1;
  for (const FakeLane &l : f->lanes) {
    if (l.arm != arm || l.exit != exitFlag) continue;
    *bearing = Heading(l.a, l.b);
    *point = Along(l.a, station, *bearing);
    return 1;
  }
  return -1;
}

const FakeLane *LaneOf(FakeRoundabout *f, int32_t arm, int32_t exit) {
  for (const FakeLane &l : f->lanes)
    if (l.arm == arm && l.exit == exit) return &l;
  return nullptr;
}

// Entry lane, the circle with the traffic from the entry's mouth to the exit's mouth (a vertex every 5
// degrees), exit lane.
int32_t FakeVehiclePath(JunctionPathData *q) {
  // Recorded before the checks below, so that a request the fake turns down can be seen as well.
  gRequests.push_back(*q);
  FakeRoundabout *f = FakeOf(q->Junction);
  if (!f || !q->Output) return -1;
  // A route given by the test replaces the lane geometry, whatever arms were asked for. This is
  // how a test forces an awkward or unusable route.
  if (!gRoute.empty()) {
    for (const sPoint &p : gRoute) q->Output->Add(&p, 0.0, 0, 0, nullptr);
    return 1;
  }
  const FakeLane *in = LaneOf(f, q->EntryArm, 0), *out = LaneOf(f, q->ExitArm, 1);
  if (!in || !out) return -1;
  const sPoint &c = q->Junction->Location;
  const bool left = q->Junction->HostData.DrivingConvention == kDriveLeftHand;
  const double t0 = Heading(c, in->b), t1 = Heading(c, out->a);
  // The angle travelled with the traffic. The remainder lies between -pi and pi, and a value of
  // zero or less gains a full turn. Right-hand from arm 1 to arm 2 it is 85.2 - 4.8 = 80.5
  // degrees; leaving by the arm of entry, -9.5 becomes 350.5 degrees.
  double sweep = std::remainder(left ? t0 - t1 : t1 - t0, 2 * kPi);
  if (sweep <= 0) sweep += 2 * kPi;
  q->Output->Add(&in->a, 0.0, 0, 0, nullptr);
  q->Output->Add(&in->b, 0.0, 0, 0, nullptr);
  // Rounded up, so no step exceeds 5 degrees: 80.5 degrees gives 17 steps and 18 vertices. The
  // sweep is above zero here, so n is at least 1 and the division by n below is defined.
  const int32_t n = int32_t(std::ceil(sweep / (5 * kDeg)));
  for (int32_t i = 0; i <= n; ++i) {
    const sPoint p = Along(c, f->radius, t0 + (left ? -1 : 1) * sweep * i / n);
    q->Output->Add(&p, 0.0, 0, 0, nullptr);
  }
  q->Output->Add(&out->a, 0.0, 0, 0, nullptr);
  q->Output->Add(&out->b, 0.0, 0, 0, nullptr);
  return 1;
}

// Gives the stepping fixture a drawing shared by paths and roundabouts, and puts the fakes in the
// junction slots. Paths must come from LinkedPath to belong to that drawing, and roundabouts from
// AddRoundabout to be known to the fakes.
class LinkedDriveTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    settings_ = static_cast<DrawingSettings *>(ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
    settings_->Pinned = 1;  // the paths release their use of it; the fixture frees it
    // From here on the code under test reaches the fakes through its normal slots. A test may
    // clear a slot to act out a junction module without that function, as the slots are filled
    // again for the next test.
    GVSlot(gGlobals, SLOT_FindPositionInJunction) = reinterpret_cast<void *>(&FakeFindPosition);
    GVSlot(gGlobals, SLOT_JunctionCalculateVehiclePath) = reinterpret_cast<void *>(&FakeVehiclePath);
    GVSlot(gGlobals, SLOT_FindVehiclePointInJunction) = reinterpret_cast<void *>(&FakeFindVehiclePoint);
    gGlobals->CurrentSettings.DriveSnap = 1;
    // AddRoundabout returns references into this vector, and some tests hold one while adding a
    // second roundabout. Reserving the room keeps those references valid; more than eight
    // roundabouts in a test would need a larger number.
    gFakes.reserve(8);
    RegisterPathEntityFunctions();  // moving a path goes through its kind's base point
  }
  // The paths go first because they still hold a use of the shared settings, then the roundabouts,
  // which are linked into the settings' entity list, and the settings last.
  void TearDown() override {
    PlatformReleaseAllKeys();
    // Tests often drop a path themselves through the reference LinkedPath gave them, hence the
    // check for entries that are already null.
    for (PathHeader *&p : paths_)
      if (p) {
        DropPath(&p);
      }
    for (FakeRoundabout &f : gFakes) {
      RemoveFromList(f.r);
      DropHostInterfaceData(&f.r->HostData);
      RELEASE_RECORD(f.r);
    }
    gFakes.clear();
    gRequests.clear();
    gRoute.clear();
    RELEASE_RECORD(settings_);
    ReleaseListMemory(gGlobals->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    // The list's memory was released just above. Resetting the head keeps the next registration
    // from following pointers to freed records.
    gGlobals->ExternalEntityFunctions = LinkedList{};
    SteppingTest::TearDown();
  }

  // A roundabout of the drawing at centre with four arms (1 east, 2 north, 3 west, 4 south): entry lanes
  // 2 m to the side inbound traffic keeps to, exit lanes 2 m to the other side, from 60 m out to 24 m;
  // the circulatory lane a circle of 20 m.
  FakeRoundabout &AddRoundabout(const sPoint &centre, uint16_t convention = kDriveRightHand) {
    auto *r = static_cast<JunctionRoundabout *>(
        ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
    r->Type = JUNCTION_Roundabout;
    r->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
    r->HostData.DrivingConvention = convention;
    // Numbers start at 1 and differ between the roundabouts of a test, which FindControlLink
    // relies on when it matches a link to its object by number.
    r->HostData.ID = int32_t(gFakes.size()) + 1;
    r->Location = centre;
    // The middle of the one circulatory lane lies at 15 + 2 + 0.5 + 2.5 = 20 m.
    r->CentreIslandDiameter = 30.0;
    r->ApronWidth = 2.0;
    r->InsideLaneOffset = 0.5;
    r->CirculatoryLaneWidths[0] = 5.0;
    r->CirculatoryLanes = 1;
    AddToLList(r, &settings_->EntityList);
    FakeRoundabout f{r, 20.0, {}};
    // An offset from the arm's outward bearing. For right-hand traffic at centre (0, 0), arm 1
    // gets its entry lane from (60, 2) to (24, 2) and its exit lane from (24, -2) to (60, -2).
    const double keep = convention == kDriveLeftHand ? -kPi / 2 : kPi / 2;  // side of the entry lanes
    for (int32_t arm = 1; arm <= 4; ++arm) {
      const double b = (arm - 1) * kPi / 2;
      f.lanes.push_back({arm, 0, Along(Along(centre, 60, b), 2, b + keep), Along(Along(centre, 24, b), 2, b + keep)});
      f.lanes.push_back({arm, 1, Along(Along(centre, 24, b), 2, b - keep), Along(Along(centre, 60, b), 2, b - keep)});
    }
    gFakes.push_back(f);
    return gFakes.back();
  }
  // Makes a path at the first placement and moves it from its own drawing to the shared one. The
  // result is a reference to the fixture's pointer, so that DropPath(&p) in a test acts on the
  // entry TearDown looks at.
  PathHeader *&LinkedPath(const TestVehicle &t) {
    PathHeader *&p = MakePath(t);
    Place(p, kPlacements[0]);
    if (RecordHeader(p)->OwnerList) RemoveFromList(p);  // freeing its own drawing would free the path
    ReleaseDrawingSettings(&p->HostData.Settings);
    p->HostData.Settings = settings_;
    // Balances the use the path gives up when it is dropped, now that it points at the shared
    // settings.
    ++settings_->UsedCounter;
    return p;
  }
  // The point at station s of a lane.
  static sPoint OnLane(const FakeRoundabout &f, int32_t arm, int32_t exit, double s) {
    // The station is taken as given, also beyond the lane's end. An arm and exit flag without a
    // lane give the origin, so a mistyped arm shows up as a wrong point and not as an error.
    for (const FakeLane &l : f.lanes)
      if (l.arm == arm && l.exit == exit) return Along(l.a, s, Heading(l.a, l.b));
    return {};
  }
  static int32_t Click(PathHeader *p, sPoint at, int32_t *unitEnd = nullptr, int32_t location = 0, int32_t *code = nullptr,
                       int32_t *driven = nullptr) {
    int32_t ignoredCode = 0, ignoredEnd = 0, ignoredDriven = 0;
    return CommonClickDriveHandler(p, &at, &location, code ? code : &ignoredCode, unitEnd ? unitEnd : &ignoredEnd,
                                   driven ? driven : &ignoredDriven, nullptr);
  }
  static int32_t Sections(PathHeader *p) { return CountLListElements(&p->Sections); }
  // The sections that carry a link.
  static std::vector<PathSection *> LinkedSections(PathHeader *p) {
    // The pointers are borrowed from the path and listed in driving order. They must be collected
    // again after anything that rebuilds the sections.
    std::vector<PathSection *> linked;
    for (PathSection *s = PathFirstSection(p); s; s = NextRecord(s))
      if (s->ControllingObjectData.ID != 0) linked.push_back(s);
    return linked;
  }
  // The arm is stored unsigned, so the carriageway's -1 is held as 65535; going through int16_t
  // turns it back into -1.
  static int32_t Arm(const ControllingObjectData &d) { return int16_t(d.Section); }
  // The path's back link to the controlling object (the first path's when none is named).
  static ControlEntity *FindControlLink(void *controlling, PathHeader *path) {
    // Compares each link's object number with the controlling entity's own and returns null when
    // none matches. The untyped pointer must be a CAD entity, since its number is read through
    // that type.
    for (auto *l = static_cast<ControlEntity *>(path->HostData.ControlEntities.Head); l; l = NextRecord(l))
      if (l->ObjectID == static_cast<MelbrinCadEntity *>(controlling)->HostData.ID) return l;
    return nullptr;
  }

  // Owned by the fixture and shared by the test's paths and entities, so it must outlive them;
  // TearDown releases it.
  DrawingSettings *settings_ = nullptr;
};

// Ctrl reverses the setting, so a linked drive happens when exactly one of the two is on. The
// second half pins the distance limit: a lane point exactly five steps from the datum is an
// ordinary click, and one a millionth further is a linked drive.
TEST_F(LinkedDriveTest, TheSettingAndCtrlDecideAndFiveStepsIsAnOrdinaryClick) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  // Linked driving off with Ctrl, and on without it, drive to a lane point well ahead; on with Ctrl, and
  // off without it, are ordinary clicks.
  struct Case {
    int32_t setting;
    bool ctrl;
    int32_t result;
  } cases[] = {{0, true, 5}, {1, false, 5}, {1, true, 1}, {0, false, 1}};
  for (const Case &c : cases) {
    PathHeader *&p = LinkedPath(car);
    gGlobals->CurrentSettings.DriveSnap = c.setting;
    PlatformSetKeyDown(kVK_CONTROL, c.ctrl);
    EXPECT_EQ(Click(p, OnLane(f, 1, 0, 10)), c.result) << c.setting << c.ctrl;
    EXPECT_EQ(PathLastSection(p)->ControllingObjectData.ID != 0, c.result == 5) << c.setting << c.ctrl;
    DropPath(&p);
  }
  PlatformReleaseAllKeys();
  // The last case leaves the setting at 0. It has to be on again, with Ctrl up, for the distance
  // checks below to mean anything.
  gGlobals->CurrentSettings.DriveSnap = 1;

  // The reference point is the vehicle's datum; a lane across the way ahead at exactly five steps.
  PathHeader *&p = LinkedPath(car);
  SetLinkedDriveModel(p, nullptr);  // which re-places the start under the linked-drive model
  // The limit depends on the model's step, so this is read after the linked-drive model is in
  // place, as is the datum.
  const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
  const sPoint datum = PathPointUnits(Last(p))[0].Point;
  // A lane starting exactly five steps ahead of the datum (its start is its own nearest point).
  sPoint lane{datum.x + 5 * step, datum.y, 0};
  while (lane.x - datum.x > 5 * step) lane.x = std::nextafter(lane.x, -1e300);
  while (lane.x - datum.x < 5 * step) lane.x = std::nextafter(lane.x, 1e300);
  // With this as the single lane, the click projects on its start at station 0 and the distance
  // tested is exactly lane.x - datum.x. The loops above nudge lane.x by single floating-point
  // steps because 5 * step added to the datum may round.
  f.lanes = {{1, 0, lane, {lane.x, lane.y + 50, 0}}};
  int32_t end = 0;
  EXPECT_EQ(Click(p, lane, &end), 1) << end;
  EXPECT_EQ(PathLastSection(p)->Command, 0);
  lane.x += 1e-6;
  // The lane holds a copy of the point, so it has to be rebuilt after lane.x has moved.
  f.lanes = {{1, 0, lane, {lane.x, lane.y + 50, 0}}};
  int32_t code = 0, driven = -1, unitEnd = 0;
  int32_t location = 0;
  sPoint at = lane;
  // Known values before the call: Silent must be 0 again afterwards, and a status text that is no
  // longer null must have been written by the handler.
  p->Silent = 0;
  DropsChar(&p->HostData.StatusText);
  EXPECT_EQ(CommonClickDriveHandler(p, &at, &location, &code, &unitEnd, &driven, nullptr), 5);
  EXPECT_EQ(code, 1100);
  EXPECT_EQ(driven, 1);
  EXPECT_EQ(location, 0);
  // No unit end was picked, which tells this 5 apart from the 5 of a click on the vehicle.
  EXPECT_EQ(unitEnd, -1);
  EXPECT_EQ(p->Silent, 0) << "restored";
  EXPECT_NE(p->HostData.StatusText, nullptr) << "status text refreshed";
  EXPECT_LT(Dist(PathLastSection(p)->RequestedPoint, at), 1e-12);
  EXPECT_EQ(PathLastSection(p)->ControllingObjectData.ID, p->HostData.ControlEntities.Head ? 1 : 0);
}

// The same lane point is offered while one condition at a time is broken. The finder answers -1
// for a vertical clearance path and for steering by a rear axle or a second unit, whereas the rear
// location is turned down in the click handler.
TEST_F(LinkedDriveTest, OnlyAFrontSteeredFirstUnitOnAPlainPathAndTheFrontLocationLink) {
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  const sPoint lane = OnLane(f, 1, 0, 10);
  LinkedLanePosition found{};
  TestVehicle car = MakeCar(), rear = MakeRearSteeredCar(), semi = MakeTractorSemitrailer();
  PathHeader *&a = LinkedPath(car);
  EXPECT_EQ(FindLinkedJunctionLane(a, &lane, &found), 1);
  EXPECT_EQ(Click(a, lane, nullptr, 1), 1) << "the rear path location point";
  EXPECT_EQ(Sections(a), 1);
  a->VerticalClearance = 1;
  EXPECT_EQ(FindLinkedJunctionLane(a, &lane, &found), -1);
  EXPECT_EQ(Click(a, lane), 1);
  // Put back so that the stand and bay lookups at the end run on a plain path and fail for their
  // own reasons.
  a->VerticalClearance = 0;
  PathHeader *&b = LinkedPath(rear);
  EXPECT_EQ(FindLinkedJunctionLane(b, &lane, &found), -1) << "rear-steered";
  EXPECT_EQ(Click(b, lane), 1);
  EXPECT_EQ(Sections(b), 1);
  PathHeader *&c = LinkedPath(semi);
  EXPECT_EQ(FindLinkedJunctionLane(c, &lane, &found), 1);
  c->SpineVehicle->SteeredSpineUnit = 1;
  EXPECT_EQ(FindLinkedJunctionLane(c, &lane, &found), -1) << "steered by its second unit";
  c->SpineVehicle->SteeredSpineUnit = 0;
  // A car finds no stand stop point; no parking row holds the lane point.
  LinkedStartPosition start{};
  EXPECT_EQ(FindLinkedStandStopPoint(a, &lane, &start), -1);
  EXPECT_EQ(FindLinkedParkingBay(a, &lane, &start), -1);
}

// Each placing lays out two stands in local coordinates, then turns and shifts them, so the same
// picks are tried at the origin and about a million units away, where rounding is coarser.
TEST_F(LinkedDriveTest, AnAircraftStartsOnTheNearestStandStopPointFacingBackAlongItsLine) {
  TestVehicle aircraft = MakeStandAircraft(), car = MakeCar();
  PathHeader *&p = LinkedPath(aircraft);
  PathHeader *&q = LinkedPath(car);
  std::vector<AirportStand *> stands;
  // A stand of the path's drawing (metres) with one centre line and its stop points.
  auto addStand = [&](sPoint start, double angle, std::vector<double> stops) {
    AirportStand *stand = nullptr;
    EXPECT_EQ(CreateAirportStand(1, nullptr, &stand), 1);
    // Taken out of the list it was created in before joining the test's drawing, since a record's
    // links serve one list at a time.
    RemoveFromList(stand);
    AddToLList(stand, &settings_->EntityList);
    stand->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
    auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    AddToLList(line, &stand->CentreLines);
    line->Head.Location = start;
    line->Angle = angle;
    line->Length = 60;
    for (double offset : stops) {
      auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
      AddToLList(stop, &line->StopPoints);
      stop->Offset = offset;
    }
    stands.push_back(stand);
  };
  for (const auto &placing : {std::pair{sPoint{1e6, -1e6, 0}, 0.0}, {sPoint{-1e6, 2e6, 0}, 2.5}, {sPoint{0, 0, 0}, kPi}}) {
    // Plain copies: clang 14 does not let the lambda below capture structured bindings.
    const sPoint origin = placing.first;
    const double turn = placing.second;
    SCOPED_TRACE(turn);
    // Stand 1 along the turned x axis (stops at 10 and 30), stand 2 across it 30 m along (its stop 3 m
    // to the left of stand 1's second stop).
    auto at = [&](double x, double y) {
      // Turns the local point about the origin, then shifts it, so the distances between picks and
      // stop points stay the same for each placing.
      return sPoint{origin.x + x * std::cos(turn) - y * std::sin(turn), origin.y + x * std::sin(turn) + y * std::cos(turn), 0};
    };
    // In local coordinates stand 1 has its stops at (10, 0) and (30, 0), and stand 2, running up
    // from (30, -20), has its stop at (30, 3).
    addStand(at(0, 0), turn, {10, 30});
    addStand(at(30, -20), turn + kPi / 2, {23});
    struct Case {
      double x, y;
      int32_t result;
      size_t stand;
      int32_t stop;
    } cases[] = {{30, 1.5, 1, 0, 1}, {30, 2, 1, 1, 0}, {11, 4.9, 1, 0, 0}, {10, -6, -1, 0, 0}, {-4, 0, 1, 0, 0}};
    // (30, 1.5) ties and keeps the first stand, while (30, 2) is 1 m from stand 2's stop and 2 m
    // from stand 1's. Reach is not measured from the stop: (-4, 0) is accepted 14 m from its stop,
    // yet (10, -6) is refused only 6 m from one. It is 6 m off the centre line, where (11, 4.9) is
    // within reach.
    for (const Case &c : cases) {
      // The tie (1.5 m from both stop points) is exact only along the axes.
      if (c.y == 1.5 && turn != 0.0) continue;
      SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y));
      const sPoint pick = at(c.x, c.y);
      LinkedStartPosition start{};
      ASSERT_EQ(FindLinkedStandStopPoint(p, &pick, &start), c.result);
      if (c.result != 1) continue;
      // The current placing's two stands are the last two in the vector, so c.stand counts from
      // there.
      AirportStand *want = stands[stands.size() - 2 + c.stand];
      EXPECT_EQ(start.Entity, want);
      EXPECT_EQ(start.Stop, c.stop);
      const auto *line = static_cast<AirportStandCentreLine *>(want->CentreLines.Head);
      const double offset = c.stand == 1 ? 23 : (c.stop == 1 ? 30 : 10);
      const sPoint stopAt = Along(line->Head.Location, offset, line->Angle);
      // Rounding grows with the coordinates, so the tolerance does too: about 0.002 near (1e6,
      // -1e6) and about 1e-8 close to the origin.
      EXPECT_LT(Dist(start.Point, stopAt), 1e-9 * (1 + std::fabs(stopAt.x) + std::fabs(stopAt.y)));
      EXPECT_NEAR(std::remainder(start.Bearing - line->Angle - kPi, 2 * kPi), 0, 1e-12);
    }
    const sPoint pick = at(30, 1.5);
    LinkedStartPosition none{};
    EXPECT_EQ(FindLinkedStandStopPoint(q, &pick, &none), -1) << "a car is no aircraft";
    // With stand 1 hidden the same pick must fall to stand 2, which shows that hidden stands are
    // left out before the nearest is chosen.
    stands[stands.size() - 2]->HostData.Hidden = 1;
    LinkedStartPosition other{};
    ASSERT_EQ(FindLinkedStandStopPoint(p, &pick, &other), 1);
    EXPECT_EQ(other.Entity, stands.back()) << "a hidden stand is skipped";
    stands[stands.size() - 2]->HostData.Hidden = 0;
    // A linked start there faces back along the line.
    int32_t linked = 0;
    sPoint click = at(30, 1.5);
    ASSERT_EQ(CommonInitalPathLocationHandler(p, &click, &linked, 0), 1);
    EXPECT_EQ(linked, 1);
    // A unit's angle points from its front to its rear: the vehicle faces that angle + pi.
    const double facing = PathPointUnits(First(p))[0].Angle + kPi;
    EXPECT_NEAR(std::remainder(facing - (turn + kPi), 2 * kPi), 0, 1e-9);
    // Dropped before the next placing, so that its picks cannot find stands left from this one.
    for (AirportStand *&stand : stands) DropAirportStand(&stand);
    stands.clear();
  }
}

// Works out the expected start from the bay's own corner points, angle and depth, then compares it
// with what the finder returns. The side of the bay's centre line that was picked decides the
// approach, and a bay lying parallel to the row gets a different one.
TEST_F(LinkedDriveTest, AClickInAParkingBayGivesTheApproachStartPointAndBearing) {
  TestVehicle car = MakeCar();
  PathHeader *&p = LinkedPath(car);
  ParkingLayoutStandardFile *file = NewParkingLayoutStandardFile(nullptr, nullptr);
  ParkingLayoutStandard *standard = NewParkingLayoutStandard(file, file, nullptr, nullptr);
  // Held in millionths of the unit used below: the offset is 1.0 and the width 0.15, half of which
  // is the 0.075 in the inset.
  standard->WheelStopWidth = 150000;
  standard->WheelStopOffset = 1000000;
  ParkingLayoutStandardValidAngle *parallel = NewParkingLayoutStandardValidAngle(standard, nullptr);
  parallel->Angle = 0;
  const SpineUnit &unit = *FirstSpineUnit(p->SpineVehicle);
  const double minX = unit.OverallMinX, length = p->SpineVehicle->OverallLength;
  for (const auto &[origin, turn] : {std::pair{sPoint{0, 0, 0}, 0.0}, {sPoint{1e6, -1e6, 0}, 2.2}, {sPoint{-1e6, 0, 0}, kPi}}) {
    SCOPED_TRACE(turn);
    ParkingRowDetails *row = nullptr;
    ASSERT_EQ(CreateParkingRow(1, nullptr, &row), 1);
    RemoveFromList(row);
    AddToLList(row, &settings_->EntityList);
    SetParkingRowStandardDefaults(row, standard);
    row->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
    for (double x : {0.0, 30.0}) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = Along(origin, x, turn);
      v->IslandDataFlags = 0;
    }
    // The bays are derived from the vertices and the standard, so the row has to be recalculated
    // before a bay can be looked up.
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const ParkingBayDetails *bay = FindParkingBay(row, 0, nullptr, 0, 0);
    ASSERT_NE(bay, nullptr);
    const sPoint k0 = bay->Ends[0].Point, k1 = bay->Ends[1].Point;
    const double a = bay->Ends[0].Angle, depth = bay->Ends[0].Length;
    auto inBay = [&](double across, double deep) {
      return Along(sPoint{k0.x + across * (k1.x - k0.x), k0.y + across * (k1.y - k0.y), 0}, deep * depth, a);
    };
    // The entrance on the bay's centre line, as deep as the longer of the overhang and the stop offset
    // plus half the stop; reversing in, the vehicle's front goes as deep instead.
    const double inset = std::max(std::fabs(minX), 1.0) + 0.075;
    // An overhang of up to 1 gives an inset of 1.0 + 0.075 = 1.075; a longer one takes the place
    // of the 1.0.
    const sPoint entrance = Along(sPoint{(k0.x + k1.x) / 2, (k0.y + k1.y) / 2, 0}, inset, a);
    for (const auto &[across, approach] : {std::pair{0.8, 1}, {0.2, 2}}) {
      LinkedStartPosition start{};
      const sPoint pick = inBay(across, 0.5);
      ASSERT_EQ(FindLinkedParkingBay(p, &pick, &start), 1);
      EXPECT_EQ(start.Entity, row);
      EXPECT_EQ(start.Approach, approach);
      // Approach 2 faces the other way, so its start is moved along the bay by the length less
      // twice the overhang. With minX = -0.9 and a length of 4.5 that is 2.7.
      const sPoint want = approach == 1 ? entrance : Along(entrance, 2 * minX + length, a);
      const double tolerance = 1e-9 * (1 + std::fabs(want.x) + std::fabs(want.y));  // relative to the place
      EXPECT_NEAR(start.Point.x, want.x, tolerance);
      EXPECT_NEAR(start.Point.y, want.y, tolerance);
      EXPECT_NEAR(std::remainder(start.Bearing - (approach == 1 ? a + kPi : a), 2 * kPi), 0, 1e-12);
    }
    LinkedStartPosition none{};
    const sPoint outside = Along(origin, -10, turn);  // before the row's start
    EXPECT_EQ(FindLinkedParkingBay(p, &outside, &none), -1);
    // A start picked in the bay is placed there and linked.
    int32_t linked = 0;
    sPoint pick = inBay(0.8, 0.5);
    ASSERT_EQ(CommonInitalPathLocationHandler(p, &pick, &linked, 0), 1);
    EXPECT_EQ(linked, 1);

    // Parallel bays with travel along the row: approached along the bay from line 1.
    row->Sides[0].Angle = parallel;
    row->Sides[0].DirectionOfTravel = 1;
    // The new angle and direction of travel reach the bays through this recalculation, and the bay
    // is looked up again instead of reusing the earlier pointer.
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const ParkingBayDetails *along = FindParkingBay(row, 0, nullptr, 0, 0);
    ASSERT_NE(along, nullptr);
    const sPoint mid = Along(sPoint{(along->Ends[0].Point.x + along->Ends[1].Point.x) / 2,
                                    (along->Ends[0].Point.y + along->Ends[1].Point.y) / 2, 0},
                             along->Ends[0].Length / 2, along->Ends[0].Angle);
    LinkedStartPosition start{};
    ASSERT_EQ(FindLinkedParkingBay(p, &mid, &start), 1);
    EXPECT_EQ(start.Approach, 4);
    // The expected bearing is the bay's angle less a quarter turn, along the row and not into the
    // bay.
    EXPECT_NEAR(std::remainder(start.Bearing - along->Ends[0].Angle + kPi / 2, 2 * kPi), 0, 1e-12);
    DropParkingRow(&row);
  }
  // Released after the rows, which were set up from the standard it contains.
  DropParkingLayoutStandardFile(&file);
}

// Two roundabouts share a centre and their lanes are swapped about, so that the order of search
// and the distance alone decide which is found.
TEST_F(LinkedDriveTest, TiesKeepTheFirstRoundaboutAndExitLanesBeatEntryLanes) {
  FakeRoundabout &first = AddRoundabout({0, 0, 0});
  FakeRoundabout &second = AddRoundabout({0, 0, 0});
  TestVehicle car = MakeCar();
  PathHeader *&p = LinkedPath(car);
  // The pick lies 0.05 beside the lane at station 40 - 35 = 5. The circle of 20 m is about 15 m
  // away and so does not interfere.
  const sPoint pick{35, 0.05, 0};
  const FakeLane lane{1, 0, {40, 0, 0}, {30, 0, 0}};
  LinkedLanePosition found{};
  first.lanes = second.lanes = {lane};
  ASSERT_EQ(FindLinkedJunctionLane(p, &pick, &found), 1);
  EXPECT_EQ(found.Roundabout, first.r) << "the first of the entity list";
  // One roundabout's entry lane against the other's exit lane at the same distance: the earlier stays.
  second.lanes = {{2, 1, lane.a, lane.b}};
  ASSERT_EQ(FindLinkedJunctionLane(p, &pick, &found), 1);
  EXPECT_EQ(found.Roundabout, first.r);
  EXPECT_EQ(found.Exit, 0);
  // On one roundabout an exit lane beats an entry lane at the same distance; a strictly nearer one wins.
  first.lanes = {lane, {3, 1, lane.a, lane.b}};
  ASSERT_EQ(FindLinkedJunctionLane(p, &pick, &found), 1);
  EXPECT_EQ(found.Roundabout, first.r);
  EXPECT_EQ(found.Exit, 1);
  EXPECT_EQ(found.Arm, 3);
  // This lane runs at y = 0.03, 0.02 from the pick against 0.05 for the others, so it must win
  // although it is an entry lane of the later roundabout.
  second.lanes = {{4, 0, {40, 0.03, 0}, {30, 0.03, 0}}};
  ASSERT_EQ(FindLinkedJunctionLane(p, &pick, &found), 1);
  EXPECT_EQ(found.Roundabout, second.r);
  EXPECT_EQ(found.Arm, 4);
  EXPECT_NEAR(found.Station, 5.0, 1e-12);
  // A hidden roundabout is passed over, however near its lane.
  second.r->HostData.Hidden = 1;
  ASSERT_EQ(FindLinkedJunctionLane(p, &pick, &found), 1);
  EXPECT_EQ(found.Roundabout, first.r);
  EXPECT_EQ(found.Arm, 3);
  second.r->HostData.Hidden = 0;
  // With the junction module gone nothing is found.
  gGlobals->JTNGone = 1;
  EXPECT_EQ(FindLinkedJunctionLane(p, &pick, &found), -1);
  gGlobals->JTNGone = 0;
}

// Places a start on each kind of lane and reads the link data back: arm, flags, station, the
// roundabout's centre and its surface. Afterwards a pick away from the lanes must simply move the
// path.
TEST_F(LinkedDriveTest, StartPlacementLinksLanesAndMovesElsewhere) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({3.0e5, -7.0e5, 0});
  // Recognisable values for the surface reference and its flags, so that the checks below can tell
  // they were copied from the roundabout to the path.
  f.r->HostData.SurfaceCADObjectID.Valid = 1;
  f.r->HostData.SurfaceCADObjectID.Payload[0] = 42;
  f.r->HostData.SurfaceFlags = 5;
  struct Case {
    const char *name;
    sPoint pick;
    int32_t arm;
    // Flag 0x100 marks an exit lane and 1 the circulatory carriageway; an entry lane has neither.
    uint16_t flags;
  } cases[] = {
      {"entry lane", OnLane(f, 2, 0, 12), 2, 0},
      {"exit lane", OnLane(f, 4, 1, 8), 4, 0x100},
      {"circulatory", Along(f.r->Location, 20.0, 2.5), -1, 1},
  };
  for (const Case &c : cases) {
    PathHeader *&p = LinkedPath(car);
    p->Silent = 0;
    int32_t linked = -1;
    sPoint pick = c.pick;
    EXPECT_EQ(CommonInitalPathLocationHandler(p, &pick, &linked, 0), 1) << c.name;
    EXPECT_EQ(linked, 1) << c.name;
    EXPECT_EQ(p->Silent, 0) << c.name;
    const ControllingObjectData &d = p->ControllingObjectData;
    EXPECT_NE(d.ID, 0) << c.name;
    EXPECT_EQ(Arm(d), c.arm) << c.name;
    EXPECT_EQ(d.Flags, c.flags) << c.name;
    EXPECT_EQ(Dist(d.Point, f.r->Location), 0.0) << c.name;
    const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
    if (c.arm > 0) {
      EXPECT_NEAR(d.Value, c.arm == 2 ? 12.0 : 8.0, 1e-6) << c.name;
      if (c.arm == 2) {
        EXPECT_LE(Dist(First(p)->FrontPathLocationPoint, c.pick), step) << c.name << ": near the pick";
      }
    } else {
      // On the carriageway the stored value is the angle round the centre, not a distance along a
      // lane.
      EXPECT_NEAR(d.Value, 2.5, 1e-9) << c.name;
      EXPECT_NEAR(Dist(PathPointUnits(First(p))[0].Point, f.r->Location), 20.0, 0.5) << c.name;
    }
    EXPECT_EQ(p->HostData.SurfaceCADObjectID.Payload[0], 42) << c.name << ": the roundabout's surface";
    EXPECT_EQ(p->HostData.SurfaceFlags, 5) << c.name;
    EXPECT_EQ(IsPathControlledBy(p, FindControlLink(f.r, p)), 1) << c.name;
    DropPath(&p);
  }
  // Off the lanes the path moves to the pick; a path with a surface of its own keeps it.
  PathHeader *&p = LinkedPath(car);
  // With an existing-ground reference of its own, the path must not take over the roundabout's
  // surface, which is why Valid is still 0 at the end.
  p->HostData.EGSurfaceCADObjectID.Valid = 1;
  // 200 m east of the centre, while arm 1's lanes end at 60 m.
  sPoint pick{3.0e5 + 200, -7.0e5, 0};
  int32_t linked = -1;
  EXPECT_EQ(CommonInitalPathLocationHandler(p, &pick, &linked, 0), 1);
  EXPECT_EQ(linked, 0);
  EXPECT_LT(Dist(First(p)->FrontPathLocationPoint, pick), 1e-6);
  pick = OnLane(f, 2, 0, 12);
  EXPECT_EQ(CommonInitalPathLocationHandler(p, &pick, &linked, 0), 1);
  EXPECT_EQ(linked, 1);
  EXPECT_EQ(p->HostData.SurfaceCADObjectID.Valid, 0);
}

// Each row states where the vehicle is (pa, pe, pv), where the click falls (a, e, s), whether a
// linked drive follows, and whether the target carries the exit flag. On the same arm, a click at
// 10 gives an entry target when the vehicle is at 20 and an exit target when it is at 5.
TEST_F(LinkedDriveTest, TheManoeuvreTableDecidesTheTargetExitFlag) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  const double circle = 2.0;  // angle of a click on the circulatory carriageway
  struct Case {
    const char *name;
    // Arm the vehicle is on, with -1 for the carriageway. Then pe tells an exit lane from an entry
    // lane, and pv is the station, or the angle on the carriageway.
    int32_t pa;
    bool pe;
    double pv;
    int32_t a;
    bool e;
    double s;
    bool drive;
    bool f;
  } cases[] = {
      {"to another arm", 2, false, 5, 3, true, 10, true, true},
      {"from an exit to an entry", 2, true, 5, 3, false, 10, true, false},
      {"from an exit to an exit", 2, true, 5, 3, true, 10, false, false},
      {"same arm, exit lane", 2, false, 5, 2, true, 10, true, true},
      {"same arm, entry lane behind", 2, false, 20, 2, false, 10, true, false},
      {"same arm, entry lane ahead", 2, false, 5, 2, false, 10, true, true},
      {"onto the carriageway", 2, false, 5, -1, false, 0, true, false},
      {"onto the carriageway from an exit", 2, true, 5, -1, false, 0, false, false},
      {"off the carriageway", -1, false, 1.5, 3, false, 10, true, true},
      {"arm code 0", 0, false, 5, 3, true, 10, false, false},
  };
  for (const Case &c : cases) {
    PathHeader *&p = LinkedPath(car);
    sPoint start = OnLane(f, 2, 0, 5);
    int32_t linked = 0;
    CommonInitalPathLocationHandler(p, &start, &linked, 0);
    ASSERT_EQ(linked, 1) << c.name;
    // The start is linked in the normal way first, to get a valid link number, and then its
    // position is overwritten with the row's. The vehicle itself stays on arm 2; only the recorded
    // position differs.
    ControllingObjectData &d = p->ControllingObjectData;
    d.Section = uint16_t(int16_t(c.pa));
    // The fake finder reports lane 0, so a 1 in the target or in the request below must have come
    // from here.
    d.SubSection = 1;  // the lane the vehicle came in on
    d.Flags = c.pe ? 0x100 : 0;
    d.Value = c.pv;
    const uint16_t n = d.ID;
    // Drops requests from earlier rows, so that the last one is sure to belong to this click.
    gRequests.clear();
    const sPoint at = c.a < 0 ? Along(f.r->Location, 20.0, circle) : OnLane(f, c.a, c.e ? 1 : 0, c.s);
    const int32_t result = Click(p, at);
    if (!c.drive) {
      EXPECT_EQ(result, 1) << c.name;
      EXPECT_EQ(PathLastSection(p)->Command, 0) << c.name << ": nothing driven";
      DropPath(&p);
      continue;
    }
    EXPECT_EQ(result, 5) << c.name;
    const ControllingObjectData &t = PathLastSection(p)->ControllingObjectData;
    EXPECT_EQ(t.ID, n) << c.name;
    EXPECT_EQ(Arm(t), c.a) << c.name;
    EXPECT_EQ((t.Flags & 0x100) != 0, c.f) << c.name;
    EXPECT_EQ(t.Flags & 4, 0) << c.name << ": the last step of the manoeuvre";
    // A target on the carriageway keeps the vehicle's lane, 1; a target on an arm has the lane the
    // finder reported, 0.
    EXPECT_EQ(t.SubSection, c.a < 0 ? 1 : 0) << c.name;
    EXPECT_NEAR(t.Value, c.a < 0 ? circle : c.s, 1e-9) << c.name;
    ASSERT_FALSE(gRequests.empty()) << c.name;
    // The route function needs two real arms, so the carriageway's -1 is replaced by the other
    // position's arm. Off the carriageway to arm 3 asks for 3 to 3, and from arm 2 onto the
    // carriageway for 2 to 2.
    EXPECT_EQ(gRequests.back().EntryArm, c.pa < 0 ? c.a : c.pa) << c.name;
    EXPECT_EQ(gRequests.back().ExitArm, c.a < 0 ? c.pa : c.a) << c.name;
    EXPECT_EQ(gRequests.back().EntryLane, c.pa < 0 ? 0 : 1) << c.name;
    DropPath(&p);
  }
}

// Drives from arm 1 to an exit lane of arm 2 and checks the chain of sections made. They all carry
// the same final target, and flag 4 on all but the last says that the manoeuvre goes on.
TEST_F(LinkedDriveTest, AThroughDriveStepsEveryFiveMetresAndTheLastStepEndsTheManoeuvre) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({-4.0e5, 9.0e5, 0});
  PathHeader *&p = LinkedPath(car);
  sPoint start = OnLane(f, 1, 0, 5);
  int32_t linked = 0;
  CommonInitalPathLocationHandler(p, &start, &linked, 0);
  ASSERT_EQ(linked, 1);
  const sPoint click = OnLane(f, 2, 1, 20);
  ASSERT_EQ(Click(p, click), 5);
  const std::vector<PathSection *> made = LinkedSections(p);
  ASSERT_GE(made.size(), 5u);
  sPoint previous = PathPointUnits(First(p))[0].Point;
  for (size_t i = 0; i < made.size(); ++i) {
    const ControllingObjectData &d = made[i]->ControllingObjectData;
    EXPECT_EQ(d.ID, p->ControllingObjectData.ID) << i;
    EXPECT_EQ(d.Flags, i + 1 < made.size() ? 0x104 : 0x100) << i;
    EXPECT_EQ(Arm(d), 2) << i;
    // The station of the manoeuvre's target, not of this step, which is what lets the whole
    // manoeuvre be driven again from its link data.
    EXPECT_NEAR(d.Value, 20.0, 1e-9) << i;
    EXPECT_EQ(Dist(d.Point, f.r->Location), 0.0) << i;
    // Bit 64 marks a drive that strayed from its target, so none of these steps may have it.
    EXPECT_EQ(made[i]->StatusFlags & 64, 0u) << i;
    // The last step is left out, because it ends at the click however short that makes it.
    if (i + 1 < made.size()) {
      EXPECT_GT(Dist(made[i]->RequestedPoint, previous), 5.0) << i;
    }
    previous = made[i]->RequestedPoint;
  }
  EXPECT_LT(Dist(made.back()->RequestedPoint, click), 1e-6) << "the route is cut at the click";
  EXPECT_LT(Dist(Last(p)->FrontPathLocationPoint, click), 0.05) << "the vehicle got there";
}

// A single target more than half a turn ahead would be nearer the other way round, so such a drive
// gets a section to the half-way angle first. 200 degrees makes two sections and 90 degrees one,
// under both driving conventions.
TEST_F(LinkedDriveTest, RoundTheCarriagewayMoreThanHalfATurnGoesByTheHalfWayPoint) {
  TestVehicle car = MakeCar();
  for (uint16_t convention : {kDriveRightHand, kDriveLeftHand}) {
    FakeRoundabout &f = AddRoundabout({1.0e6 + 1000.0 * convention, -2.0e6, 0}, convention);
    const double turn = convention == kDriveLeftHand ? -1.0 : 1.0;  // with the traffic
    const double t0 = 0.3;
    for (double ahead : {200 * kDeg, 90 * kDeg}) {
      PathHeader *&p = LinkedPath(car);
      sPoint start = Along(f.r->Location, 20.0, t0);
      int32_t linked = 0;
      CommonInitalPathLocationHandler(p, &start, &linked, 0);
      ASSERT_EQ(linked, 1);
      // The sweep is counted from where the vehicle's front location really came to rest, not from
      // the angle that was picked.
      const double from = std::atan2(First(p)->FrontPathLocationPoint.y - f.r->Location.y,
                                     First(p)->FrontPathLocationPoint.x - f.r->Location.x);
      const double t1 = t0 + turn * ahead;
      ASSERT_EQ(Click(p, Along(f.r->Location, 20.0, t1)), 5) << convention;
      const int32_t added = int32_t(LinkedSections(p).size());
      ASSERT_EQ(added, ahead > kPi ? 2 : 1) << convention << " " << ahead << " from " << from;
      PathSection *last = PathLastSection(p);
      EXPECT_EQ(last->ControllingObjectData.Flags, 1);
      EXPECT_NEAR(Wrap(last->ControllingObjectData.Value - t1), 0.0, 1e-9);
      if (added == 2) {
        const ControllingObjectData &half = PrevRecord(last)->ControllingObjectData;
        EXPECT_EQ(half.Flags, 1);
        EXPECT_EQ(Arm(half), -1);
        // The angle still to go with the traffic. Adding 4 pi keeps the argument of fmod positive.
        // From 0.3 with 200 degrees (3.49) ahead under right-hand traffic, the half-way value is
        // 0.3 + 1.745 = 2.045.
        const double sweep = std::fmod(turn * (t1 - from) + 4 * kPi, 2 * kPi);
        EXPECT_NEAR(Wrap(half.Value - (from + turn * sweep / 2)), 0.0, 1e-9) << convention;
      }
      DropPath(&p);
    }
    // Facing against the traffic: an ordinary click.
    PathHeader *&p = LinkedPath(car);
    sPoint start = Along(f.r->Location, 20.0, t0);
    int32_t linked = 0;
    CommonInitalPathLocationHandler(p, &start, &linked, 0);
    const sPoint at = PathPointUnits(First(p))[0].Point;
    // Turns the vehicle round on the spot, so that its heading alone can explain why the same 200
    // degree click is now refused.
    PlacePathStartAtPoint(p, &at, Circulating(f.r, t0) + kPi);
    EXPECT_EQ(Click(p, Along(f.r->Location, 20.0, t0 + turn * 200 * kDeg)), 1) << convention;
    EXPECT_TRUE(LinkedSections(p).empty());
    DropPath(&p);
  }
}

// Drives a linked manoeuvre and an ordinary section after it, moves the roundabout and calls the
// update. The start and the linked sections must follow the lanes, while the ordinary section
// stays the same record, comes after them and is computed again.
TEST_F(LinkedDriveTest, ARoundaboutChangeDrivesTheLinkedManoeuvresAgain) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({2.5e5, 4.0e5, 0});
  PathHeader *&p = LinkedPath(car);
  sPoint start = OnLane(f, 1, 0, 5);
  int32_t linked = 0;
  CommonInitalPathLocationHandler(p, &start, &linked, 0);
  ASSERT_EQ(linked, 1);
  ASSERT_EQ(Click(p, OnLane(f, 2, 1, 20)), 5);
  ASSERT_GE(LinkedSections(p).size(), 4u);
  // An unlinked drive after it.
  const sPoint further = OnLane(f, 2, 1, 32);
  ASSERT_EQ(PathCommand(p, 96, 0, 0.0, further.x, further.y, 0.0, nullptr), 1);
  PathSection *unlinked = PathLastSection(p);
  ASSERT_EQ(unlinked->ControllingObjectData.ID, 0);

  ControlEntity *link = FindControlLink(f.r, p);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(IsPathControlledBy(p, link), 1);
  // The roundabout and its geometry move 10 m east.
  f.r->Location.x += 10;
  // The fake lanes hold absolute points and do not follow Location, so they are shifted by the
  // same 10 m.
  for (FakeLane &l : f.lanes) l.a.x += 10, l.b.x += 10;
  p->Silent = 0;
  // The result is -1 although the path is driven again, so success has to be read from the path's
  // state below and not from the return value.
  EXPECT_EQ(UpdatePathFromController(f.r, p, link, 0), -1);
  EXPECT_EQ(p->Silent, 0);
  EXPECT_NE(p->HostData.LinkedFlags & 2, 0);
  EXPECT_EQ(p->HostData.UpdatingEntity, nullptr);
  EXPECT_LE(Dist(First(p)->FrontPathLocationPoint, OnLane(f, 1, 0, 5)), 0.3) << "the start follows its lane";
  std::vector<PathSection *> linkedSections;
  // Collected afresh, as the update may have replaced the section records gathered earlier.
  for (PathSection *s = PathFirstSection(p); s; s = NextRecord(s))
    if (s->ControllingObjectData.ID == link->ID) linkedSections.push_back(s);
  ASSERT_GE(linkedSections.size(), 4u);
  for (size_t i = 0; i < linkedSections.size(); ++i)
    EXPECT_EQ(linkedSections[i]->ControllingObjectData.Flags & 4, i + 1 < linkedSections.size() ? 4 : 0) << i;
  EXPECT_LT(Dist(linkedSections.back()->RequestedPoint, OnLane(f, 2, 1, 20)), 1e-6) << "the moved lane point";
  // Compared by address: the section driven without a link is kept, and follows directly on the
  // rebuilt manoeuvre.
  EXPECT_EQ(NextRecord(linkedSections.back()), unlinked);
  EXPECT_GT(unlinked->TotalSteps, 0) << "recomputed after the rebuilt manoeuvre";
  ASSERT_NE(unlinked->StartPoint, nullptr);
  EXPECT_LT(Dist(unlinked->StartPoint->FrontPathLocationPoint, OnLane(f, 2, 1, 20)), 0.05);
  // The re-placed start carried the unlinked target along with the path.
  EXPECT_LT(Dist(unlinked->RequestedPoint, OnLane(f, 2, 1, 32)), 1e-6);
  EXPECT_LT(Dist(Last(p)->FrontPathLocationPoint, unlinked->RequestedPoint), 0.05);

  // A controller that is not a junction updates nothing.
  p->HostData.LinkedFlags = 0;
  TestVehicle other = MakeCar();
  PathHeader *&q = LinkedPath(other);
  EXPECT_EQ(UpdatePathFromController(q, p, link, 0), -1);
  // Bit 2 is set here too, though the controller is a path and nothing was driven, so the flag
  // alone does not show that a re-drive took place.
  EXPECT_NE(p->HostData.LinkedFlags & 2, 0);
  EXPECT_EQ(IsPathControlledBy(f.r, link), -1) << "not a path";
  EXPECT_EQ(IsPathControlledBy(p, nullptr), -1);
  EXPECT_EQ(IsPathControlledBy(q, link), -1) << "no link data with its number";
  // Through the path kind's record of the drawing model.
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(STRUCTID_DwgEntityOstranePath);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->IsControlledBy(p, link), 1);
  EXPECT_EQ(kind->IsControlledBy(q, link), -1);
}

// Two carriageway sections are filled in by hand, the first with a lane that does not exist. Its
// failure must leave it as it was without stopping the update from reaching the second.
TEST_F(LinkedDriveTest, ACarriagewayPositionThatNoLongerExistsIsLeftAndTheWalkGoesOn) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  PathHeader *&p = LinkedPath(car);
  ControlEntity *link = LinkMelbrinCadEntities(f.r, p, 0);
  ASSERT_NE(link, nullptr);
  PathSection *first = PathFirstSection(p);
  first->Command = 1;
  first->RequestedPoint = Along(f.r->Location, 20.0, 0.5);
  // Arm -1 and lane 1 at angle 0.5. Lanes count from 0 and this roundabout has one, so lane 1
  // cannot be found. The second section differs in using lane 0.
  first->ControllingObjectData = {link->ID, 0, 1, 0, uint16_t(int16_t(-1)), 1, 0.5, f.r->Location, nullptr};
  PathSection *second = CreatePathSection(p, nullptr, nullptr);
  second->Command = 1;
  second->RequestedPoint = Along(f.r->Location, 20.0, 1.0);
  second->ControllingObjectData = {link->ID, 0, 1, 0, uint16_t(int16_t(-1)), 0, 1.0, f.r->Location, nullptr};
  f.r->Location.y += 10;
  EXPECT_EQ(RedriveLinkedSection(p, first, f.r, -1, 1, 0, 0.5), -1) << "lane 1 of a one-lane carriageway";
  EXPECT_EQ(UpdatePathFromController(f.r, p, link, 0), -1);
  // Measured from the old centre (0, 0), whereas the second section below is measured from the
  // moved one.
  EXPECT_LT(Dist(first->RequestedPoint, Along({0, 0, 0}, 20.0, 0.5)), 1e-12) << "unchanged";
  EXPECT_LT(Dist(second->RequestedPoint, Along(f.r->Location, 20.0, 1.0)), 1e-9) << "the walk went on";
}

// First tries picks on a path without steps, then adds two drives and clicks beside the first
// unit. Whether that click takes back a section or only places a marker depends on EditedInDrag.
TEST_F(LinkedDriveTest, ClicksOnTheVehiclePickUnitEndsOrTakeBackTheLastSection) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (const Placement &at : kPlacements) {
    PathHeader *&p = MakePath(semi);
    Place(p, at);
    UnitLocation *u = PathPointUnits(Last(p));
    // Beside the first unit, 0.3 of its length behind its front, at 0.74 and 0.75 of its length from it.
    const double length = Dist(u[0].Point, u[1].Point), h = u[0].Angle;
    // The click is 0.3 of the length back and sqrt(share² - 0.09) of it to the side, which puts it
    // share lengths from the front point. At 0.74 the sideways part is 0.676. The limit is
    // exclusive: 0.74 picks the front end and 0.75 is an ordinary click.
    for (double share : {0.74, 0.75}) {
      const sPoint click = Along(Along(u[0].Point, 0.3 * length, h), std::sqrt(share * share - 0.09) * length, h + kPi / 2);
      // A value that neither outcome produces, so the handler must have written the result in
      // both.
      int32_t end = 7;
      EXPECT_EQ(Click(p, click, &end), share < 0.745 ? 5 : 1) << share;
      EXPECT_EQ(end, share < 0.745 ? 0 : -1) << share;
    }
    // In a drag edit the picked end is marked.
    p->HostData.EditedInDrag = 1;
    int32_t end = -1;
    // A unit's angle runs from front to rear, so -0.1 steps back towards the front. The click is
    // about 0.22 lengths from the rear point and 0.92 from the front one, which makes end 1 the
    // pick.
    const sPoint nearRear = Along(Along(u[1].Point, -0.1 * length, h), 0.2 * length, h - kPi / 2);
    EXPECT_EQ(Click(p, nearRear, &end), 5);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(p->DragMarkerKind, 1);
    EXPECT_EQ(p->DragMarkerShown, 1);
    EXPECT_LT(Dist(p->DragMarkerLocation, u[1].Point), 1e-12);
    p->HostData.EditedInDrag = 0;

    // With steps a click beside the first unit near its front takes back the last section, or in a drag
    // edit marks the front.
    const sPoint ahead = Along(u[0].Point, 30.0, at.heading);
    ASSERT_EQ(PathCommand(p, 96, 0, 0.0, ahead.x, ahead.y, 0.0, nullptr), 1);
    ASSERT_EQ(PathCommand(p, 96, 0, 0.0, ahead.x + 10 * std::cos(at.heading), ahead.y + 10 * std::sin(at.heading), 0.0,
                          nullptr), 1);
    const int32_t sections = Sections(p);
    // The drives moved the end of the path, so the units are read again from the new last point.
    u = PathPointUnits(Last(p));
    const double h2 = u[0].Angle, l2 = Dist(u[0].Point, u[1].Point);
    const sPoint beside = Along(Along(u[0].Point, 0.3 * l2, h2), 0.3 * l2, h2 + kPi / 2);
    p->HostData.EditedInDrag = 1;
    // In a drag edit the click marks the front with kind 4 and the section count stays as it was.
    // The same click outside a drag edit removes one section and leaves no marker.
    EXPECT_EQ(Click(p, beside), 5);
    EXPECT_EQ(p->DragMarkerKind, 4);
    EXPECT_LT(Dist(p->DragMarkerLocation, u[0].Point), 1e-12);
    EXPECT_EQ(Sections(p), sections);
    p->HostData.EditedInDrag = 0;
    EXPECT_EQ(Click(p, beside), 5);
    EXPECT_EQ(Sections(p), sections - 1);
    EXPECT_EQ(p->DragMarkerKind, 0);
    DropPath(&p);
  }
}

// Places vehicles on random circles and checks the geometry of each unit directly, not against
// stored angles. The end of the test gives an axle offset no chord can meet and asks only for
// finite angles.
TEST_F(LinkedDriveTest, UnitsLieAsChordsOfTheCirculatoryCircle) {
  // A fixed seed, so that a failing trial can be repeated.
  std::mt19937 random(78);
  std::uniform_real_distribution<double> angle(-kPi, kPi), far(-2.0e6, 2.0e6), radius(15.0, 60.0);
  TestVehicle semi = MakeTractorSemitrailer(), car = MakeCar();
  for (int32_t trial = 0; trial < 8; ++trial) {
    const int32_t convention = trial % 2 ? 2 : 1;
    PathHeader *&p = MakePath(trial % 3 ? semi : car);
    const sPoint centre{far(random), far(random), 0.0};
    const double t = angle(random), r = radius(random);
    const double bearing = t + (convention == 2 ? -kPi / 2 : kPi / 2);
    Place(p, {Along(centre, r, t), bearing});
    // The radius handed over is that of the first unit's point after placing, not r, since this is
    // the point that must keep its distance from the centre.
    const double r0 = Dist(centre, PathPointUnits(First(p))[0].Point);
    ASSERT_EQ(PlaceUnitsOnCirculatoryCircle(p, &centre, r0, bearing, convention), 1);
    UnitLocation *u = PathPointUnits(First(p));
    for (int32_t i = 0; i < PathUnitCount(p); ++i) {
      const double e = Unit(p, i).EFAxleOffset;
      // The unit's offset from the centre, measured along the unit's own angle. When it equals -e,
      // the point e further along that angle is square to the centre, which is what makes the unit
      // lie along the circle there.
      const double along = (u[i].Point.x - centre.x) * std::cos(u[i].Angle) + (u[i].Point.y - centre.y) * std::sin(u[i].Angle);
      EXPECT_NEAR(along, -e, 1e-9 * (1.0 + std::fabs(centre.x) + std::fabs(centre.y))) << trial << " unit " << i;
      // Travelling with the traffic: anticlockwise under convention 1.
      const double travel = u[i].Angle + kPi, radial = std::atan2(u[i].Point.y - centre.y, u[i].Point.x - centre.x);
      // The sine is positive when travel runs anticlockwise from the radial direction, and 1 at
      // exactly a quarter turn. The factor turns the sign for convention 2.
      EXPECT_GT(std::sin(travel - radial) * (convention == 2 ? -1 : 1), 0.0) << trial << " unit " << i;
    }
    DropPath(&p);
  }
  // An axle offset beyond the radius on either side leaves the running angle, never NaN.
  PathHeader *&p = MakePath(car);
  Place(p, kPlacements[1]);
  // An offset of 5 on a circle of radius 1 would call for the arcsine of a number beyond 1, which
  // is NaN if it is not caught.
  Unit(p, 0).EFAxleOffset = -5.0;
  const sPoint centre = Along(PathPointUnits(First(p))[0].Point, 1.0, 0.0);
  ASSERT_EQ(PlaceUnitsOnCirculatoryCircle(p, &centre, 1.0, 0.4, 1), 1);
  // One more entry than there are units, because the end of the last unit has a location as well.
  for (int32_t i = 0; i <= PathUnitCount(p); ++i) EXPECT_TRUE(std::isfinite(PathPointUnits(First(p))[i].Angle)) << i;
  EXPECT_TRUE(std::isfinite(First(p)->PhysicalSteeringAngle));
}

TEST_F(LinkedDriveTest, TheOuterCirculatoryLaneRadiusCountsUpToTheFourthLane) {
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  JunctionRoundabout *r = f.r;
  r->CentreIslandDiameter = 30.0;
  r->ApronWidth = 2.0;
  r->InsideLaneOffset = 0.5;
  r->CirculatoryLanes = 2;
  r->CirculatoryLaneWidths[0] = 4.5;
  r->CirculatoryLaneWidths[1] = 4.0;
  // 15 + 2 + 0.5 to the inside of the lanes, then 4.5 for the first and half of 4.0 for the
  // second: 24.
  EXPECT_DOUBLE_EQ(GetOuterCirculatoryLaneRadius(r), 24.0);
  r->CirculatoryLanes = 6;
  for (int32_t i = 0; i < 6; ++i) r->CirculatoryLaneWidths[i] = 1.0 + i;
  // Of six lanes the count stops at the fourth, whose middle is at 17.5 + 1 + 2 + 3 + 2 = 25.5.
  EXPECT_DOUBLE_EQ(GetOuterCirculatoryLaneRadius(r), 15 + 2 + 0.5 + 1 + 2 + 3 + 4 / 2.0);
  r->CirculatoryLanes = 0;
  // Zero lanes is treated as one, giving the middle of the first: 17.5 + 0.5 = 18.
  EXPECT_DOUBLE_EQ(GetOuterCirculatoryLaneRadius(r), 15 + 2 + 0.5 + 1 / 2.0);
}

// Compares the values given to the junction's vehicle path with ones worked out from the unit and
// the model, then covers the fallback rate and the missing record, path and target.
TEST_F(LinkedDriveTest, TheVehicleValuesOfTheJunctionVehiclePath) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  Place(p, kPlacements[0]);
  auto *model = static_cast<PathModel *>(p->Models.Head);
  const SpineUnit &u = Unit(p, 0);
  double lateral = 0, rate = 0, cut = 0, step = 0, inner = 0;
  // The targets that are not set stay null. The first call succeeds without InnerTurnRadius, while
  // the function that exists to fill it answers -1 until it is given.
  VehiclePathData record{};
  record.Path = p;
  record.LateralOffset = &lateral;
  record.AngularRateFactor = &rate;
  record.CornerCutPercent = &cut;
  record.StepLength = &step;
  ASSERT_EQ(VehiclePathParameterCallback(&record), 1);
  // The angle is kept in thousandths of a degree; the divisor, 1000 * 180 / pi, turns it into
  // radians.
  const double a = u.CalculatedMaxVirtualWheelAngle / 57295.77951308232;
  ASSERT_GT(a, 0.1);
  // How far the body's front corner reaches sideways with the body turned by a. A negative
  // BodyMinX adds to it: with a = 0.5, a half width of 0.9 and BodyMinX = -0.9 it is 0.790 + 0.431
  // = 1.221.
  EXPECT_NEAR(lateral, std::cos(a) * (u.BodyMaxY - u.BodyMinY) / 2 - std::sin(a) * u.BodyMinX, 1e-12);
  CalculatedModelMode *forward = model->CalculatedSteering[0];
  ASSERT_GT(forward->MaxStepAngularRate, 0.0);
  EXPECT_DOUBLE_EQ(rate, forward->MaxStepAngularRate / model->StorageInterval);
  EXPECT_EQ(cut, 65.0);
  EXPECT_EQ(step, model->StorageIntervalInDU);
  struct Case {
    int32_t mode;
    double rate;
  } cases[] = {{3, 0.02}, {1, 0.0}, {1, -0.5}};
  // The factor falls back to 1.0 in mode 3 even with a usable rate of 0.02, and in mode 1 when the
  // rate is zero or negative.
  for (const Case &c : cases) {
    forward->CalculationMode = c.mode;
    forward->MaxStepAngularRate = c.rate;
    // Cleared before each call, so that the 1.0 cannot be left over from the case before.
    rate = 0;
    EXPECT_EQ(GetLinkedVehiclePathParameters(p, nullptr, nullptr, &rate, nullptr, nullptr), 1);
    EXPECT_EQ(rate, 1.0) << c.mode << " " << c.rate;
  }
  EXPECT_EQ(GetVehicleInnerTurnRadius(&record), -1) << "no target";
  record.InnerTurnRadius = &inner;
  ASSERT_EQ(GetVehicleInnerTurnRadius(&record), 1);
  EXPECT_EQ(inner, u.TurnRadius - u.OverallWidth);
  EXPECT_EQ(GetVehicleInnerTurnRadius(nullptr), -1);
  record.Path = nullptr;
  EXPECT_EQ(GetVehicleInnerTurnRadius(&record), -1);
  EXPECT_EQ(VehiclePathParameterCallback(&record), -1);
}

// Forces a route the car cannot follow closely and checks that the drive still returns 1, with the
// failure recorded in status bits: 64 on the section and 16 on the last path point.
TEST_F(LinkedDriveTest, ADriveThatStraysFromItsTargetIsMarkedFailed) {
  TestVehicle car = MakeCar();
  FakeRoundabout &f = AddRoundabout({0, 0, 0});
  PathHeader *&p = LinkedPath(car);
  ControlEntity *link = LinkMelbrinCadEntities(f.r, p, 0);
  // Ahead, then a target close beside the vehicle: it can only be reached by a loop far longer than twice
  // the way there, or not at all.
  const UnitLocation &u = PathPointUnits(Last(p))[0];
  const double heading = u.Angle + kPi;
  // 6 m straight ahead, then a point half a metre further on and 1.5 m to the left, far too tight
  // a turn for the car.
  gRoute = {Along(u.Point, 6.0, heading), Along(Along(u.Point, 6.5, heading), 1.5, heading + kPi / 2)};
  ASSERT_EQ(DriveLinkedPathThroughJunction(p, 0, link, f.r, 1, 0, 2, 0, 1, 3.0, nullptr), 1);
  PathSection *last = PathLastSection(p);
  EXPECT_NE(last->StatusFlags & 64, 0u);
  EXPECT_LT(Dist(last->RequestedPoint, gRoute.back()), 1e-12) << "the target kept";
  EXPECT_NE(Last(p)->StatusFlags & 16, 0u);
  EXPECT_EQ(last->ControllingObjectData.Flags, 0x100);
  // Without a usable route nothing is driven.
  gRoute = {{5, 5, 0}, {5, 5, 0}};
  // The fake returns 1 for this route, so the -1 comes from the drive finding two equal points
  // with no length between them.
  EXPECT_EQ(DriveLinkedPathThroughJunction(p, 0, link, f.r, 1, 0, 2, 0, 1, 3.0, nullptr), -1);
  GVSlot(gGlobals, SLOT_JunctionCalculateVehiclePath) = nullptr;
  EXPECT_EQ(DriveLinkedPathThroughJunction(p, 0, link, f.r, 1, 0, 2, 0, 1, 3.0, nullptr), -1);
}

// Switching to the linked-drive model part of the way along a path must split the models: sections
// before the given one keep the old model, and it and the later ones share a new one.
TEST_F(LinkedDriveTest, TheLinkedDriveModelStartsAtItsSection) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  PathSection *first = Place(p, kPlacements[2]);
  const sPoint ahead = Along(PathPointUnits(First(p))[0].Point, 20.0, kPlacements[2].heading);
  ASSERT_EQ(PathCommand(p, 96, 0, 0.0, ahead.x, ahead.y, 0.0, nullptr), 1);
  // Two empty sections after the driven one. They take over the current model, so the switch at
  // the first of them has a later section to carry along.
  PathSection *second = CreatePathSection(p, nullptr, nullptr);
  PathSection *third = CreatePathSection(p, nullptr, nullptr);
  PathModel *old = first->Model;
  ASSERT_EQ(second->Model, old);
  ASSERT_EQ(SetLinkedDriveModel(p, second), 1);
  EXPECT_EQ(first->Model, old) << "earlier sections keep their model";
  // The old model must not be edited in place, or the sections already driven with it would
  // change.
  EXPECT_EQ(old->PathUnitOffsetType[0], 0);
  ASSERT_NE(second->Model, old);
  EXPECT_EQ(third->Model, second->Model);
  EXPECT_EQ(second->Model->FirstSection, second);
  EXPECT_EQ(second->Model->PathUnitOffsetType[0], 11);
  EXPECT_EQ(second->Model->PathUnitOffsetDirection[0], 0);
  EXPECT_EQ(second->Model->StorageInterval, old->StorageInterval);
  EXPECT_EQ(PrevRecord(second->Model), old);
  // Asking again from a later section finds the model already in use, so it succeeds and the path
  // still has two models.
  EXPECT_EQ(SetLinkedDriveModel(p, third), 1) << "already the linked-drive model";
  EXPECT_EQ(Count(p->Models), 2);
  EXPECT_EQ(SetLinkedDriveModel(nullptr, nullptr), -1);
}

}  // namespace
