// Path edits and recalculation, the optimisation of short target sections and the status line, on
// factory vehicles.
#include "SteppingFixture.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STATUS.h"
#include "general/GEN_VERSION.h"
#include "db/DB_StandardObject.h"
#include "dwg/DWG_MAIN.h"
#include "tests/common/EngineObjectHead.h"

#include "platform/win/WinFiles.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFailed = 64;

// What the host's status line and the optimisation question received.
struct HostCalls {
  static std::vector<std::u16string> &Status() {
    static std::vector<std::u16string> lines;
    return lines;
  }
  static int32_t &Asked() {
    static int32_t n = 0;
    return n;
  }
  static int32_t &Answer() {
    static int32_t a = 0;
    return a;
  }
  static int32_t DisplayStatus(int32_t mode, const char16_t *text) {
    if (mode == -1) Status().push_back(text ? text : u"");
    return 1;
  }
  static int32_t AskOptimize(int32_t *answer) {
    ++Asked();
    *answer = Answer();
    return 1;
  }
};

class PathCommandTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    GVSlot(block_.get(), SLOT_DisplayCADStatus) = reinterpret_cast<void *>(&HostCalls::DisplayStatus);
    GVSlot(block_.get(), SLOT_AskManualOptimize) = reinterpret_cast<void *>(&HostCalls::AskOptimize);
    HostCalls::Status().clear();
    HostCalls::Asked() = 0;
    HostCalls::Answer() = 0;
    RecordedHostText::Lines().clear();
  }
  // A section driving length metres by the classic stepper.
  static PathSection *Drive(PathHeader *p, double length, int32_t direction = 0) {
    PathSection *s = CreatePathSection(p, nullptr, nullptr);
    s->Command = 2;
    s->Direction = direction;
    s->RequestedLengthInDU = length;
    return s;
  }
  static int32_t Sections(PathHeader *p) { return Count(p->Sections); }
  static PathSection *SectionAt(PathHeader *p, int32_t i) {
    auto *s = static_cast<PathSection *>(p->Sections.Head);
    while (s && i-- > 0) s = NextRecord(s);
    return s;
  }
};

TEST_F(PathCommandTest, CodesOutsideTheTableAndMissingPointsAreRefused) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[0]);
  for (int32_t code : {51, 55, 98, 0, -60, 70}) EXPECT_EQ(PathCommand(p, code, 0, 0.0, 1.0, 2.0, 0.0, nullptr), -1) << code;
  PathHeader *empty = nullptr;
  ASSERT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &empty), 1);
  for (int32_t code : {60, 61, 62, 90, 93, 96, 97})
    EXPECT_EQ(PathCommand(empty, code, 0, 0.3, 1.0, 2.0, 0.0, nullptr), -1) << code;
  EXPECT_EQ(PathCommand(empty, 52, 0, 0.0, 0.0, 0.0, 0.0, const_cast<char16_t *>(u"Bay 4")), 1);
  EXPECT_EQ(std::u16string(sCharPtr(empty->HostData.Title)), u"Bay 4");
  DropPath(&empty);
}

TEST_F(PathCommandTest, AnEditThatChangesNothingDoesNotRecalculate) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[3]);
  PathSection *s = SectionAt(p, 0);
  // The target lies inside the car's turning circle: the target solver drives its plan and fails.
  ASSERT_EQ(PathCommand(p, 97, 0, 0.0, 2.5e5 + 3.0, 4.0e5 + 1.0, 0.0, nullptr), -1);
  ASSERT_EQ(PathCommand(p, 93, 1, 1.25, 0.0, 0.0, 0.0, s), 1);
  const int64_t stamp = p->RecalculationStamp;
  const uint16_t counter = p->HostData.UpdateCounter;
  EXPECT_EQ(PathCommand(p, 93, 0, 1.25 + 2.0 * kPi, 0.0, 0.0, 0.0, s), 1);
  for (int32_t code : {96, 97}) EXPECT_EQ(PathCommand(p, code, 0, 0.0, 2.5e5 + 3.0, 4.0e5 + 1.0, 0.0, nullptr), 1);
  EXPECT_EQ(PathCommand(p, 62, 0, Loc(First(p), 0).Angle, 0.0, 0.0, 0.0, nullptr), 1);
  EXPECT_EQ(PathCommand(p, 61, 0, First(p)->PhysicalSteeringAngle, 0.0, 0.0, 0.0, nullptr), 1);
  EXPECT_EQ(p->RecalculationStamp, stamp);
  EXPECT_EQ(p->HostData.UpdateCounter, counter);
}

TEST_F(PathCommandTest, ANewPointForATargetSectionForgetsOnlyItsTurningSide) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *s = Place(p, kPlacements[0]);
  const uint32_t kept = kDriveForwardOverturn | kDriveSideOverturn | kDriveOverturnRight | kDriveKeepBearing;
  for (uint32_t side : {1u, 2u}) {
    s->Command = 4;
    s->RequestedDriveFlags = side | kept;
    const sPoint to = Along(kPlacements[0].at, 8.0 + side, kPlacements[0].heading);
    ASSERT_EQ(PathCommand(p, 96, 1, 0.0, to.x, to.y, to.z, s), 1);
    EXPECT_EQ(s->Command, 4);
    EXPECT_EQ(s->RequestedDriveFlags, kept) << "turning side " << side;
  }
}

TEST_F(PathCommandTest, TheLastDirectionIsSetOrANewSectionAppended) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *s = Place(p, kPlacements[1]);
  EXPECT_EQ(PathCommand(p, 90, 1, 0.0, 0.0, 0.0, 0.0, nullptr), 1);  // new section: only its direction
  EXPECT_EQ(Sections(p), 1);
  EXPECT_EQ(s->Direction, 1);
  s->Direction = 0;
  s->Command = 1;
  s->RequestedPoint = Along(kPlacements[1].at, 2.0, kPlacements[1].heading);
  ASSERT_EQ(RecalculatePath(p, s, 0, 0, 0, 0), 1);
  ASSERT_EQ(s->StatusFlags & (kFailed | 2u), 0u);
  EXPECT_EQ(PathCommand(p, 90, 0, 0.0, 0.0, 0.0, 0.0, nullptr), 1);  // same direction: nothing new
  EXPECT_EQ(Sections(p), 1);
  EXPECT_EQ(PathCommand(p, 90, 1, 0.0, 0.0, 0.0, 0.0, nullptr), 1);
  ASSERT_EQ(Sections(p), 2);
  EXPECT_EQ(SectionAt(p, 1)->Direction, 1);
  EXPECT_EQ(SectionAt(p, 0)->Direction, 0);
}

TEST_F(PathCommandTest, TheStartIsPlacedByItsFrontOrRearLocationPoint) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (const Placement &pl : {kPlacements[0], kPlacements[2], kPlacements[4]}) {
    for (int32_t rear : {0, 1}) {
      PathHeader *&p = MakePath(semi);
      Place(p, pl);
      std::vector<double> angles;
      for (int32_t i = 0; i <= PathUnitCount(p); ++i) angles.push_back(Loc(First(p), i).Angle);
      const sPoint target{pl.at.x + 123.25, pl.at.y - 40.5, 0.0};
      ASSERT_EQ(PathCommand(p, 60, rear, 0.0, target.x, target.y, 7.0, nullptr), 1);
      const sPoint &l = rear ? First(p)->RearPathLocationPoint : First(p)->FrontPathLocationPoint;
      EXPECT_NEAR(Dist(l, target), 0.0, 1e-6) << rear;
      for (int32_t i = 0; i <= PathUnitCount(p); ++i) EXPECT_EQ(Loc(First(p), i).Angle, angles[size_t(i)]);
      DropPath(&p);
    }
  }
}

TEST_F(PathCommandTest, StartSteeringIsAFractionOfTheLockAtMostARightAngle) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *s = Place(p, kPlacements[0]);
  const double lock = s->Model->CalculatedSteering[0]->MaxLockAngle;
  ASSERT_GT(lock, 0.0);
  ASSERT_EQ(PathCommand(p, 61, 1, 2.0, 0.0, 0.0, 0.0, nullptr), 1);
  EXPECT_NEAR(First(p)->PhysicalSteeringAngle, std::min(1.5 * lock, kPi / 2.0), 1e-12);
  EXPECT_EQ(First(p)->VirtualSteeringAngle, First(p)->PhysicalSteeringAngle);
  ASSERT_EQ(PathCommand(p, 61, 0, -0.5 * lock, 0.0, 0.0, 0.0, nullptr), 1);
  EXPECT_NEAR(First(p)->PhysicalSteeringAngle, -0.5 * lock, 1e-12);
}

TEST_F(PathCommandTest, AStartHeadingIsLimitedAgainstTheUnitAheadAndTurnsTheUnitsBehind) {
  TestVehicle train = MakeRoadTrain();
  struct Case {
    uint32_t mode;
    int32_t angle;     // model limit, thousandths of a degree
    double wanted;     // articulation asked, degrees
    double expected;   // articulation reached, degrees
  };
  for (const Case &c : {Case{2, 30500, 50.0, 30.0}, Case{2, 30500, -50.0, -30.0}, Case{0, 0, 20.0, 20.0},
                        Case{2, 0, 20.0, 20.0}}) {
    PathHeader *&p = MakePath(train);
    auto *m = static_cast<PathModel *>(p->Models.Head);
    m->LimitArticMode = c.mode;
    m->LimitArticAngle = c.angle;
    Place(p, kPlacements[2]);
    ASSERT_GE(PathUnitCount(p), 3);
    ASSERT_GT(SpineVehicleUnits(p->SpineVehicle)[1].MaxArticulationAngle, 30.0 * kDeg);
    std::vector<double> before;
    for (int32_t i = 0; i < PathUnitCount(p); ++i) before.push_back(Loc(First(p), i).Angle);
    ASSERT_EQ(PathCommand(p, 62, 1, before[0] + c.wanted * kDeg, 0.0, 0.0, 0.0, nullptr), 1);
    const double turn = Wrap(Loc(First(p), 1).Angle - before[1]);
    EXPECT_NEAR(turn, c.expected * kDeg, 1e-12);
    EXPECT_EQ(Loc(First(p), 0).Angle, before[0]);
    for (int32_t i = 2; i < PathUnitCount(p); ++i) EXPECT_NEAR(Wrap(Loc(First(p), i).Angle - before[size_t(i)]), turn, 1e-12);
    DropPath(&p);
  }
}

TEST_F(PathCommandTest, RecordedManoeuvresAreConvertedAndAFailureFailsEverySectionAfter) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *a = Place(p, kPlacements[4]);
  a->Command = 12;
  a->RequestedPoint = Along(kPlacements[4].at, 1.5, kPlacements[4].heading);
  PathSection *b = CreatePathSection(p, nullptr, nullptr);
  b->Command = 3;
  b->RequestedDriveFlags = 16;
  PathSection *c = CreatePathSection(p, nullptr, nullptr);
  c->Command = 8;
  PathSection *d = Drive(p, 1.0);
  // The kept bearing section goes to the target solver; with no length and no stop its final run ends
  // on the section's longest length, which a section may reach. The converted straight section after
  // it aims at its target, the origin, far out of reach: it fails with all after it.
  EXPECT_EQ(RecalculatePath(p, nullptr, 1, 0, 0, 0), -1);
  EXPECT_EQ(a->Command, 1);
  EXPECT_TRUE(a->StopFlags & 4u);
  EXPECT_EQ(a->StatusFlags & (kFailed | 2u), 0u);
  EXPECT_EQ(b->Command, 3);
  EXPECT_EQ(c->Command, 4);
  EXPECT_TRUE(c->StopFlags & 4u);
  EXPECT_EQ(d->Command, 1);
  EXPECT_EQ(b->StatusFlags & kFailed, 0u);
  EXPECT_NEAR(b->TotalLengthInDU, b->Model->MaxPathSectionSteps * b->Model->StorageIntervalInDU, 1e-9);
  for (PathSection *s : {c, d}) EXPECT_EQ(s->StatusFlags, kFailed);
  EXPECT_NEAR(Dist(LeadingLocationPoint(a, b->StartPoint), a->RequestedPoint), 0.0, 1e-3);
  b->RequestedDriveFlags = 0;
  b->Command = 3;
  EXPECT_EQ(RecalculatePath(p, b, 1, 0, 0, 0), -1);  // a target at the origin, out of reach
  EXPECT_EQ(b->Command, 4);
}

TEST_F(PathCommandTest, AnEmptySectionEndsTheRecalculation) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *a = Place(p, kPlacements[0]);
  Drive(p, 1.0);
  const int64_t stamp = p->RecalculationStamp;
  EXPECT_EQ(RecalculatePath(p, nullptr, 1, 0, 0, 0), 1);
  EXPECT_EQ(Count(p->Points), 1);
  EXPECT_EQ(a->StatusFlags, 0u);
  EXPECT_GT(p->RecalculationStamp, stamp);
  // Two recalculations in one tick still leave different stamps.
  const int64_t first = p->RecalculationStamp;
  RecalculatePath(p, nullptr, 0, 0, 0, 0);
  EXPECT_GT(p->RecalculationStamp, first);
}

TEST_F(PathCommandTest, TangentialTurnModeIsRefusedInReverse) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[0]);
  PathSection *s = SectionAt(p, 0);
  s->Command = 2;
  s->Direction = 1;
  s->RequestedLengthInDU = 1.0;
  s->Model->CalculatedSteering[1]->CalculationMode = 3;
  EXPECT_EQ(CalculateSectionSteps(p, s, 0), -1);
  ASSERT_FALSE(RecordedHostText::Lines().empty());
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Tangential turn mode cannot be used in reverse.");
  EXPECT_EQ(Count(p->Points), 1);
}

// Three target sections of two steps each before a longer last one, all in one run.
PathSection *ShortTargets(PathHeader *p, const Placement &pl, std::vector<sPoint> *targets) {
  auto *first = static_cast<PathSection *>(p->Sections.Head);
  for (int32_t i = 0; i < 4; ++i) {
    PathSection *s = i == 0 ? first : CreatePathSection(p, nullptr, nullptr);
    s->Command = 1;
    s->StopFlags = 4;
    s->RequestedLengthInDU = i < 3 ? 0.5 : 5.0;
    s->RequestedPoint = Along(pl.at, 0.5 * (i + 1) + (i == 3 ? 4.5 : 0.0), pl.heading);
    targets->push_back(s->RequestedPoint);
  }
  return first;
}

TEST_F(PathCommandTest, ShortTargetSectionsAreMergedIntoTheFirstOfTheirRun) {
  TestVehicle car = MakeCar();
  for (uint8_t silent : {0, 1}) {
    PathHeader *&p = MakePath(car);
    p->Silent = silent;
    Place(p, kPlacements[3]);
    std::vector<sPoint> targets;
    PathSection *first = ShortTargets(p, kPlacements[3], &targets);
    RecordedHostText::Lines().clear();
    HostCalls::Asked() = 0;
    EXPECT_EQ(OptimizePath(p, nullptr, 4.0), 1);
    ASSERT_EQ(Sections(p), 2);
    EXPECT_EQ(SectionAt(p, 0), first);
    EXPECT_EQ(Dist(first->RequestedPoint, targets[2]), 0.0);
    EXPECT_NEAR(first->OptimizeLengthInDU, 1.5, 1e-12);
    EXPECT_EQ(Dist(SectionAt(p, 1)->RequestedPoint, targets[3]), 0.0);
    if (silent) {
      EXPECT_EQ(HostCalls::Asked(), 0);
      EXPECT_TRUE(RecordedHostText::Lines().empty());
    } else {
      EXPECT_EQ(HostCalls::Asked(), 1);
      EXPECT_EQ(RecordedHostText::Lines(),
                (std::vector<std::u16string>{u"Optimizing Path. Please wait....", u"2 target points removed"}));
    }
    DropPath(&p);
  }
  // The user declines: nothing changes.
  HostCalls::Answer() = 1;
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[3]);
  std::vector<sPoint> targets;
  ShortTargets(p, kPlacements[3], &targets);
  RecordedHostText::Lines().clear();
  EXPECT_EQ(OptimizePath(p, nullptr, 4.0), 1);
  EXPECT_EQ(Sections(p), 4);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
}

// A stand-in for the path kind's update from a controller (the linked driving is built later): it
// records each call and, when asked, drives the path again as that update would, with the controller
// step allowed.
struct FakePathKind {
  struct Call {
    void *controller;
    void *controlled;
    void *link;
    int32_t value;
  };
  std::vector<Call> calls;
  bool drive = false;
  std::vector<int32_t> nested;  // what the recalculation inside the update answered

  static FakePathKind &Get() {
    static FakePathKind kind;
    return kind;
  }
  static int32_t Update(void *controller, void *controlled, void *link, int32_t value) {
    Get().calls.push_back({controller, controlled, link, value});
    if (Get().drive) Get().nested.push_back(RecalculatePath(static_cast<PathHeader *>(controlled), nullptr, 0, 0, 0, 1));
    return 1;
  }
  static int32_t NotErased(void *, int32_t) { return 0; }
  static int32_t Erased(void *, int32_t) { return 1; }
};

// A drawing path whose section is controlled by a junction of the same drawing, with the path kind's
// update stood in for.
class PathControllerTest : public PathCommandTest {
 protected:
  void SetUp() override {
    PathCommandTest::SetUp();
    FakePathKind::Get() = FakePathKind();
    GVSlot(block_.get(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&FakePathKind::NotErased);
    DwgExternalEntityFunctions kind{};
    kind.EntityType = 900;
    kind.DataStructID = STRUCTID_PathHeader;
    kind.UpdateFromController = &FakePathKind::Update;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&kind, __FILE__, __LINE__), 1);
  }
  void TearDown() override {
    if (controller_) {
      DropHostInterfaceData(&controller_->HostData);
      RemoveFromList(controller_);
      RELEASE_RECORD(controller_);
    }
    for (PathHeader *&path : paths_) DropPath(&path);
    ReleaseListMemory(block_->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&block_->ExternalEntityFunctions);
    PathCommandTest::TearDown();
  }
  // The car's path in a drawing, one metre to drive, its section controlled by a roundabout.
  PathHeader *ControlledPath(const TestVehicle &t) {
    PathHeader *p = MakePath(t, 0);
    PathSection *s = Place(p, kPlacements[2]);
    s->Command = 2;
    s->RequestedLengthInDU = 1.0;
    controller_ = NewEngineObjectHead(p->HostData.Settings, STRUCTID_JunctionRoundabout, 7);
    ControlEntity *back = LinkMelbrinCadEntities(controller_, p, 0);
    EXPECT_NE(back, nullptr);
    if (back) s->ControllingObjectData.ID = back->ID;
    return p;
  }
  static bool Marked(PathHeader *p) {
    for (auto *e = static_cast<ControlEntity *>(p->HostData.ControlEntities.Head); e; e = NextRecord(e))
      if (e->Mark) return true;
    return false;
  }

  MelbrinCadEntity *controller_ = nullptr;
};

TEST_F(PathControllerTest, AControllerDrivesThePathOnceAndItsUpdateIsTheResult) {
  TestVehicle car = MakeCar();
  PathHeader *p = ControlledPath(car);
  FakePathKind &kind = FakePathKind::Get();
  // The controller's update steps the path itself; its own recalculation passes the controller step by.
  kind.drive = true;
  EXPECT_EQ(RecalculatePath(p, nullptr, 0, 0, 0, 1), 1);
  ASSERT_EQ(kind.calls.size(), 1u);
  EXPECT_EQ(kind.calls[0].controller, controller_);
  EXPECT_EQ(kind.calls[0].controlled, p);
  EXPECT_EQ(kind.calls[0].link, p->HostData.ControlEntities.Head);
  EXPECT_EQ(kind.calls[0].value, 4);
  EXPECT_EQ(kind.nested, (std::vector<int32_t>{1}));
  EXPECT_EQ(Count(p->Points), 5);
  EXPECT_EQ(p->HostData.InControllerUpdate, 0);
  EXPECT_FALSE(Marked(p));

  // An update that does not step the path: the recalculation is still done, nothing is stepped here and
  // the path keeps its stamp.
  kind = FakePathKind();
  PathDropLocationDetails(p, static_cast<PathSection *>(p->Sections.Head));
  const int64_t stamp = p->RecalculationStamp;
  EXPECT_EQ(RecalculatePath(p, nullptr, 0, 0, 0, 1), 1);
  EXPECT_EQ(kind.calls.size(), 1u);
  EXPECT_EQ(Count(p->Points), 1);
  EXPECT_EQ(p->RecalculationStamp, stamp);
}

TEST_F(PathControllerTest, WithoutAControllerStepThePathIsSteppedHere) {
  TestVehicle car = MakeCar();
  PathHeader *p = ControlledPath(car);
  auto *s = static_cast<PathSection *>(p->Sections.Head);
  const uint16_t id = s->ControllingObjectData.ID;
  const struct {
    const char *what;
    int32_t lastOption, steppingOption, controllers;
    std::function<void()> arrange;
  } cases[] = {
      {"no controller flag", 0, 0, 0, [] {}},
      {"last-section option", 1, 0, 1, [] {}},
      {"stepping option", 0, 1, 1, [] {}},
      {"section not controlled", 0, 0, 1, [&] { s->ControllingObjectData.ID = 0; }},
      {"controller erased", 0, 0, 1,
       [&] { GVSlot(block_.get(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&FakePathKind::Erased); }},
      {"the controller is driving this path", 0, 0, 1, [&] { p->HostData.UpdatingEntity = controller_; }},
      {"inside the path's own controller step", 0, 0, 1, [&] { p->HostData.InControllerUpdate = 1; }},
      {"temporary path", 0, 0, 1, [&] { p->HostData.NoNumber = 1; }},
  };
  for (const auto &c : cases) {
    FakePathKind::Get() = FakePathKind();
    c.arrange();
    EXPECT_EQ(RecalculatePath(p, nullptr, 0, c.lastOption, c.steppingOption, c.controllers), 1) << c.what;
    EXPECT_TRUE(FakePathKind::Get().calls.empty()) << c.what;
    EXPECT_EQ(Count(p->Points), 5) << c.what;
    s->ControllingObjectData.ID = id;
    GVSlot(block_.get(), SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&FakePathKind::NotErased);
    p->HostData.UpdatingEntity = nullptr;
    p->HostData.InControllerUpdate = 0;
    p->HostData.NoNumber = 0;
  }
}

class PathStatusTest : public PathCommandTest {
 protected:
  void SetUp() override {
    PathCommandTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
  }
  void TearDown() override {
    for (PathHeader *&path : paths_) DropPath(&path);
    ReleaseUnitsList();
    PathCommandTest::TearDown();
  }
  // A drawing path in metres whose last model drives forward at 20 km/h, radius 10.5 m at 80 % of the
  // lock, with its last point at 25 m.
  PathHeader *StatusPath(const TestVehicle &t) {
    PathHeader *p = MakePath(t, 0);
    p->HostData.Settings->DrawingUnits = FindDefaultUnit(UNITTYPE_Length, MEASURE_Metric);
    PathSection *s = Place(p, kPlacements[0]);
    s->Command = 2;
    s->RequestedLengthInDU = 0.5;
    EXPECT_EQ(CalculateSectionSteps(p, s, 0), 1);
    auto *m = static_cast<PathModel *>(p->Models.Tail);
    m->SteeringAndPathUnitOffset[0].SpeedInUnits = 20.0;
    ScalingUnitDetails *kmh = nullptr;
    FindScalingUnitFromID(30, &kmh);
    m->SteeringAndPathUnitOffset[0].SpeedUnits = kmh;
    m->CalculatedSteering[0]->MinCenterLineRadius = 10.5;
    m->CalculatedSteering[0]->MaximumLockFactor = 0.8;
    Last(p)->DistanceFromStartofPathInDU = 25.0;
    return p;
  }
};

TEST_F(PathStatusTest, TheStatusLineNamesSpeedRadiusLengthAndErrors) {
  TestVehicle car = MakeCar();
  PathHeader *p = StatusPath(car);
  const std::u16string head = u"Fwd: 20.00km/h Min Centre Radius: 10.50m (80.00%) Length: 25.00m";
  HostCalls::Status().clear();
  Last(p)->StatusFlags |= 1 | 4;
  EXPECT_EQ(SetPathStatusText(p, 0), 1);
  ASSERT_EQ(HostCalls::Status().size(), 1u);
  EXPECT_EQ(HostCalls::Status()[0],
            head + u" - Error - Vehicle over steered & Error - Vehicle over articulated");
  // Unchanged and not asked for: not shown again.
  EXPECT_EQ(SetPathStatusText(p, 0), 1);
  EXPECT_EQ(HostCalls::Status().size(), 1u);
  Last(p)->StatusFlags &= ~5u;
  EXPECT_EQ(SetPathStatusText(p, 1), 0);
  EXPECT_EQ(HostCalls::Status().back(), head);
  // A clean point of an earlier section.
  CreatePathSection(p, nullptr, nullptr);
  EXPECT_EQ(SetPathStatusText(p, 0), 1);
  EXPECT_EQ(HostCalls::Status().back(), head + u" - Error - Attempting to turn too tight");
  EXPECT_EQ(std::u16string(sCharPtr(p->HostData.StatusText)), HostCalls::Status().back());
}

TEST_F(PathStatusTest, ATemporaryPathKeepsItsStatusButNeverShowsIt) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *s = Place(p, kPlacements[0]);
  s->Command = 2;
  s->RequestedLengthInDU = 0.5;
  EXPECT_EQ(RecalculatePath(p, s, 0, 0, 0, 0), 1);
  EXPECT_EQ(SetPathStatusText(p, 1), 0);
  EXPECT_TRUE(HostCalls::Status().empty());
  EXPECT_GT(sCharLen(p->HostData.StatusText), 0);
}

}  // namespace

namespace {

std::string ReadAll(const std::filesystem::path &f) {
  std::ifstream in(f, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Split(const std::string &text, const std::string &sep) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = text.find(sep, at)) != std::string::npos; at = next + sep.size())
    parts.push_back(text.substr(at, next - at));
  parts.push_back(text.substr(at));
  return parts;
}

TEST_F(PathStatusTest, TheDumpHasAColumnPerValueAndALinePerPoint) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("drv-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::filesystem::path file = folder / "p\u00e4th.csv";  // a name beyond ASCII
  struct Case {
    TestVehicle (*make)();
    int32_t tab;
  };
  for (const Case &c : {Case{MakeCar, 0}, Case{[] { return MakeDrawbarCombination(); }, 1}}) {
    TestVehicle t = c.make();
    PathHeader *&p = MakePath(t);
    PathSection *s = Place(p, kPlacements[2], 0.1);
    s->Command = 2;
    s->RequestedLengthInDU = 1.0;
    s->RequestedSteeringAngle = 0.1;
    ASSERT_EQ(RecalculatePath(p, s, 0, 0, 0, 0), 1);
    ASSERT_EQ(PathDump(p, file.u16string().c_str(), c.tab), 1);
    const std::vector<std::string> lines = Split(ReadAll(file), "\r\n");
    ASSERT_EQ(lines.size(), size_t(Count(p->Points)) + 2);  // header, points, and the empty end
    EXPECT_EQ(lines.back(), "");
    const int32_t units = PathUnitCount(p);
    const size_t columns = 12 + 4 + 5 * size_t(units - 1);
    for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(Split(lines[i], c.tab ? "\t" : ",").size(), columns) << i;
    if (units == 1) {
      EXPECT_EQ(lines[0],
                "Step Number,Position X,Position Y,Position Z,Distance,Max Steering Angle,Min Steering Angle,"
                "Actual Steering Angle,Percentage of Max Steering Angle,Direction,Speed,Speed Units,Unit 1 Angle,"
                "Unit 1 Position X,Unit 1 Position Y,Unit 1 Position Z");
      const std::vector<std::string> second = Split(lines[2], ",");
      EXPECT_EQ(second[0], "2");
      EXPECT_EQ(second[9], "Forward");
      EXPECT_NEAR(std::stod(second[1]), Loc(NextRecord(First(p)), 0).Point.x, 1e-6 + 0.0);  // a car's front point
      EXPECT_NEAR(std::stod(second[8]), 100.0 * NextRecord(First(p))->PhysicalSteeringAngle /
                                            s->Model->CalculatedSteering[0]->MaxLockAngle, 1e-4);
    } else {
      EXPECT_EQ(units, 3);
      EXPECT_NE(lines[0].find("\tUnit 3 Articulation Angle\tUnit 3 Angle\t"), std::string::npos);
    }
    DropPath(&p);
  }
  // A write that fails leaves the file that was there.
  const std::string before = ReadAll(file);
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[0]);
  PlatformFailWritesAfter(10);
  EXPECT_EQ(PathDump(p, file.u16string().c_str(), 0), -1);
  PlatformFailWritesAfter(std::nullopt);
  EXPECT_EQ(ReadAll(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(PathDump(p, (folder / "missing" / "x.csv").u16string().c_str(), 0), -1);
  std::filesystem::remove_all(folder);

  EXPECT_EQ(std::u16string(ShapeGroupTypeName(-13)), u"SG_TYPE_DetailedBody");
  EXPECT_EQ(std::u16string(ShapeGroupTypeName(0)), u"N/A");
  EXPECT_EQ(std::u16string(ShapeGroupTypeName(-23)), u"SG_TYPE_UserDefined3");
  EXPECT_EQ(std::u16string(ShapeGroupTypeName(-1)), u"SG_TYPE_Unspecified");
  for (int32_t unknown : {5, -14, -20, -24}) EXPECT_EQ(std::u16string(ShapeGroupTypeName(unknown)), u"Unknown");
  SafetyReportOffsets offsets{};
  EXPECT_EQ(GetDefaultSafetyReportOffsets(p, &offsets), 1);
  EXPECT_EQ(offsets.WingTipOffest, 2000000);
  EXPECT_EQ(offsets.NoseOffest, 2000000);
}

std::vector<std::u16string> &TraceLines() {
  static std::vector<std::u16string> lines;
  return lines;
}

// The debug dump goes to the debug trace: its bars, the path's vehicle (or none) and location, and each
// report with its sub-reports' kinds and shape-group types; no path is refused but a missing one.
TEST_F(PathStatusTest, TheDebugDumpWalksEveryReportAndRefusesNoPath) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  for (int32_t r = 0; r < 2; ++r) {
    MainReport *report = AddMainReport(0, nullptr, nullptr, &p->MainReports.Head, &p->MainReports.Tail, nullptr);
    ASSERT_NE(report, nullptr);
    for (int32_t type : {-13, 0, 5}) ASSERT_NE(CreateSubReport(report, 506, type), nullptr);
  }
  TraceLines().clear();
  SetDebugTraceSink([](const char16_t *line) { TraceLines().emplace_back(line); });
  EXPECT_EQ(DebugPath(nullptr, 3), -1);
  EXPECT_TRUE(TraceLines().empty());
  EXPECT_EQ(DebugPath(p, 3), 1);
  const std::u16string name = p->SpineVehicle->VehicleName;
  std::vector<std::u16string> expected = {std::u16string(36, u'V'), u"Debug Dump of path " + name + u" at location 3"};
  for (int32_t r = 0; r < 2; ++r) {
    expected.push_back(u"New Report");
    expected.push_back(u"506, -13 <SG_TYPE_DetailedBody>");
    expected.push_back(u"506, 0 <N/A>");
    expected.push_back(u"506, 5 <Unknown>");
  }
  expected.push_back(std::u16string(36, u'^'));
  EXPECT_EQ(TraceLines(), expected);
  SpineVehicle *vehicle = p->SpineVehicle;
  p->SpineVehicle = nullptr;
  TraceLines().clear();
  EXPECT_EQ(DebugPath(p, -1), 1);
  ASSERT_GE(TraceLines().size(), 2u);
  EXPECT_EQ(TraceLines()[1], u"Debug Dump of path <No Spine Vehicle> at location -1");
  p->SpineVehicle = vehicle;
  SetDebugTraceSink(nullptr);
}

// Straight reverses (the last unit leads, at 0 steering) of the articulated factory vehicles from a
// little articulation, as a designer starts one after a forward run. Units ahead of the leading unit
// cannot take up its move at once when the start does not fit it (a converter dolly or a tractor whose
// cut-in point is at its rear coupling has to turn with it), and the road train's first steps used to
// swing its tractor metres round in a step of 0.25 m. By geometry of the test's own, every step moves
// every unit's datum by about the step length at most and turns no joint by more than a small angle
// (a unit swung round does both); a run ends at its requested length without an error bit, or, from a
// start that jackknifes (every joint turned further the same way) reversed far enough, with the
// over-articulation bit at the first point where a joint is past its limit. The fixture's joints are
// limited to 90 degrees, the drawbar trailer's turntable to 60.
TEST_F(PathCommandTest, StraightReversesFromALittleArticulationStepSmoothly) {
  const TestVehicle vehicles[] = {MakeRoadTrain(), MakeTractorSemitrailer(), MakeDrawbarCombination(), MakeAircraftTug()};
  const char *names[] = {"road train", "tractor-semitrailer", "drawbar combination", "aircraft tug"};
  const double limits[][3] = {{kPi / 2, kPi / 2, kPi / 3}, {kPi / 2}, {kPi / 2, kPi / 3}, {kPi / 2}};
  constexpr uint32_t kOverArticulated = 4;
  const struct {
    int32_t vehicle;
    double joints[3];  // each unit turned this much further (radians) than the one ahead of it
    double length, steering;
    uint32_t bit;      // the error bit the run ends with, 0 for none
  } cases[] = {
      {0, {0, 0, 0}, 6.0, 0, 0},
      {0, {0.05, 0, 0}, 6.0, 0, 0},
      {0, {-0.05, 0, 0}, 6.0, 0, 0},
      {0, {0.01, 0.01, 0.01}, 6.0, 0, 0},
      {0, {-0.01, 0.01, -0.01}, 6.0, 0, 0},
      {0, {-0.05, 0.05, 0}, 6.0, 0, 0},
      {0, {0, 0.05, 0.05}, 4.5, 0, 0},
      {0, {0.05, 0.05, 0.05}, 6.0, 0, 0},
      {0, {0.05, 0.05, 0.05}, 20.0, 0, kOverArticulated},
      {0, {0.01, 0.01, 0.01}, 20.0, 0, kOverArticulated},
      {0, {0.131, 0, 0}, 7.3, 0.058, kOverArticulated},
      {1, {0}, 6.0, 0, 0},
      {1, {0.01}, 6.0, 0, 0},
      {1, {-0.01}, 6.0, 0, 0},
      {1, {0.05}, 4.5, 0, 0},
      {1, {-0.05}, 6.0, 0, 0},
      {2, {0, 0}, 6.0, 0, 0},
      {2, {0.01, 0}, 6.0, 0, 0},
      {2, {-0.01, 0.01}, 6.0, 0, 0},
      {2, {0.05, 0}, 6.0, 0, 0},
      {2, {-0.05, 0.05}, 6.0, 0, 0},
      {2, {0, 0.05}, 4.5, 0, 0},
      {3, {0}, 6.0, 0, 0},
      {3, {0.01}, 6.0, 0, 0},
      {3, {-0.05}, 6.0, 0, 0},
      {3, {0.05}, 4.5, 0, 0},
  };
  for (const auto &c : cases) {
    for (const Placement &pl : {kPlacements[0], kPlacements[3]}) {
      SCOPED_TRACE(testing::Message() << names[c.vehicle] << " joints " << c.joints[0] << " " << c.joints[1] << " "
                                      << c.joints[2] << " R" << c.length << "@" << c.steering << " heading " << pl.heading);
      PathHeader *&p = MakePath(vehicles[c.vehicle]);
      PathSection *s = Place(p, pl);
      const int32_t n = PathUnitCount(p);
      UnitLocation *u = PathPointUnits(First(p));
      double angle = u[0].Angle;
      for (int32_t i = 1; i <= n; ++i) {
        if (i < n) angle -= c.joints[i - 1];
        u[i].Angle = Wrap(angle);
      }
      CalculateSpinePointsFromAngles(p, First(p), 1);
      s->Command = 2;
      s->Direction = 1;
      s->RequestedLengthInDU = c.length;
      s->RequestedSteeringAngle = c.steering;
      const double step = s->Model ? s->Model->StorageIntervalInDU : 0.0;
      ASSERT_EQ(step, 0.25);
      const int32_t result = RecalculatePath(p, s, 0, 0, 0, 0);
      auto *last = static_cast<PathPoint *>(p->Points.Tail);
      auto joint = [&](PathPoint *q, int32_t i) { return Wrap(Loc(q, i - 1).Angle - Loc(q, i).Angle); };
      double most = 0.0, turned = 0.0;
      for (PathPoint *a = First(p); a != last; a = NextRecord(a)) {
        PathPoint *b = NextRecord(a);
        for (int32_t i = 0; i < n; ++i) most = std::max(most, Dist(Loc(a, i).Point, Loc(b, i).Point));
        for (int32_t i = 1; i < n; ++i) turned = std::max(turned, std::fabs(Wrap(joint(b, i) - joint(a, i))));
      }
      EXPECT_LE(most, 1.25 * step);
      EXPECT_LE(turned, 0.15);
      if (c.bit == 0) {
        EXPECT_EQ(result, 1);
        EXPECT_EQ(last->StatusFlags & 0x3F, 0u);
        EXPECT_EQ(s->StatusFlags & kFailed, 0u);
        EXPECT_NEAR(last->DistanceFromStartofPathInDU, c.length, 1e-6);
      } else {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(last->StatusFlags & 0x3F, c.bit);
        EXPECT_EQ(s->StatusFlags & kFailed, kFailed);
        // The first point past a limit, and only that one.
        auto past = [&](PathPoint *q) {
          bool any = false;
          for (int32_t i = 1; i < n; ++i) any = any || std::fabs(joint(q, i)) > limits[c.vehicle][i - 1];
          return any;
        };
        EXPECT_TRUE(past(last));
        for (PathPoint *a = First(p); a != last; a = NextRecord(a)) EXPECT_FALSE(past(a));
      }
      DropPath(&p);
    }
  }
}

}  // namespace
