// Path-script runs on factory vehicles: where a run makes its path and stops for the user, what an
// extension run skips, the section each drive line becomes (against angles and distances computed
// here), and the refusals with their command-line texts. The host services are recording doubles.
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_Script.h"
#include "platform/win/WinString.h"
#include "tests/clay/TextFixture.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCurrentUILanguage = 43680;  // the shared block's user-interface language

// The host services a run calls, in the order called.
std::vector<std::string> gHostCalls;
std::function<PathHeader *(ObjectMapEntry *)> gMakePath;  // the path CreatePathInDrawing makes
std::function<PathHeader *(PathHeader *)> gCopyPath;      // the copy CopyMelbrinCadEntity inserts
ObjectMapEntry *gChosenVehicle = nullptr;                 // SelectVehicle's answer (null: cancelled)

int32_t MarkDouble(int32_t code) {
  gHostCalls.push_back("mark " + std::to_string(code));
  return 1;
}
int32_t SaveUndoDouble(PathHeader *) {
  gHostCalls.push_back("save");
  return 1;
}
int32_t WriteDouble(PathHeader *, int32_t write) {
  gHostCalls.push_back("write " + std::to_string(write));
  return 1;
}
int32_t CreateDouble(PathHeader **path, ObjectMapEntry *vehicle, int32_t number, int32_t clearance, int32_t interactive) {
  gHostCalls.push_back("create " + std::to_string(number) + std::to_string(clearance) + std::to_string(interactive));
  *path = gMakePath ? gMakePath(vehicle) : nullptr;
  return *path ? 1 : -1;
}
int32_t OpenDouble(PathHeader *) {
  gHostCalls.push_back("open");
  return 1;
}
int32_t CloseDouble(PathHeader *) {
  gHostCalls.push_back("close");
  return 1;
}
int32_t CopyDouble(void **copy, void *object, int32_t newLayer) {
  gHostCalls.push_back("copy " + std::to_string(newLayer));
  *copy = gCopyPath ? gCopyPath(static_cast<PathHeader *>(object)) : nullptr;
  return *copy ? 1 : -1;
}
int32_t SelectDouble(HWND, int32_t, void *, ObjectMapEntry **vehicle) {
  gHostCalls.push_back("select");
  *vehicle = gChosenVehicle;
  return gChosenVehicle ? 1 : 0;
}

using Lines = std::vector<std::u16string>;

class ScriptRunTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    ASSERT_EQ(CreateUnitsList(), 1);
    ASSERT_EQ(RegisterPathEntityFunctions(), 1);
    const std::pair<uint32_t, void *> doubles[] = {
        {SLOT_MarkSubCommandForUndo, reinterpret_cast<void *>(&MarkDouble)},
        {SLOT_SavePathUndoData, reinterpret_cast<void *>(&SaveUndoDouble)},
        {SLOT_WritePathToDrawing, reinterpret_cast<void *>(&WriteDouble)},
        {SLOT_CreatePathInDrawing, reinterpret_cast<void *>(&CreateDouble)},
        {SLOT_OpenPathForEdit, reinterpret_cast<void *>(&OpenDouble)},
        {SLOT_ClosePathAfterEdit, reinterpret_cast<void *>(&CloseDouble)},
        {SLOT_CopyMelbrinCadEntity, reinterpret_cast<void *>(&CopyDouble)},
    };
    for (const auto &[slot, function] : doubles) GVSlot(block_.get(), slot) = function;
    settings_ = std::make_unique<DrawingSettings>();
    std::memset(static_cast<void *>(settings_.get()), 0, sizeof(DrawingSettings));
    gMakePath = nullptr;
    gCopyPath = nullptr;
    gChosenVehicle = nullptr;
  }
  void TearDown() override {
    DropScriptCommands(settings_.get());
    gMakePath = nullptr;
    gCopyPath = nullptr;
    ReleaseListMemory(gGlobals->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&gGlobals->ExternalEntityFunctions);
    ReleaseUnitsList();
    SteppingTest::TearDown();
  }

  // The script lines, a run started on them and the records of the start forgotten.
  void Load(const Lines &lines) {
    DropScriptCommands(settings_.get());
    for (const std::u16string &line : lines) {
      auto *r = static_cast<ScriptCommandDetails *>(
          ALLOCATE_RECORD(STRUCTID_ScriptCommandDetails, int32_t(sizeof(ScriptCommandDetails))));
      std::memcpy(r->Command, line.c_str(), (line.size() + 1) * sizeof(char16_t));
      AddToLList(r, &settings_->ScriptCommands);
    }
    ASSERT_EQ(StartScriptCommand(settings_.get()), 1);
    gHostCalls.clear();
    RecordedHostText::Lines().clear();
  }
  // t's path at p, no section, instant steering (keep: with its first, new section kept).
  PathHeader *&Placed(const TestVehicle &t, const Placement &p, bool keep = false) {
    PathHeader *&path = MakePath(t);
    PathSection *s = Place(path, p);
    if (!keep) ReleasePathSection(s);
    InstantSteering(path);
    return path;
  }
  int32_t Run(PathHeader **path, ObjectMapEntry *vehicle = nullptr) {
    state_ = code_ = -1;
    return NextScriptCommand(settings_.get(), path, vehicle, &state_, &code_);
  }
  static Lines Text() { return RecordedHostText::Lines(); }
  static void ForgetText() { RecordedHostText::Lines().clear(); }
  static double FullLock(PathHeader *p, int32_t direction) {
    const CalculatedModelMode *m = static_cast<PathModel *>(p->Models.Head)->CalculatedSteering[direction];
    return m->MaxLockAngle * m->MaximumLockFactor;
  }

  std::unique_ptr<DrawingSettings> settings_;
  int32_t state_ = -1, code_ = -1;
};

// A run without a path makes one at its first positioning line and stops for the start position; the
// next call runs that same line, nothing skipped, and the run stops again at a prompting line.
TEST_F(ScriptRunTest, RunWithoutAPathMakesItAndStopsForItsPosition) {
  TestVehicle car = MakeCar();
  ObjectMapEntry *carEntry = car.Entry(car.vehicle);
  ObjectMapEntry *asked = nullptr;
  gMakePath = [&](ObjectMapEntry *v) {
    asked = v;
    return Placed(car, kPlacements[3]);
  };
  Load({u"; set up", u"E ready", u"P 5,6", u"A 1 5", u"H 90", u"S ?", u"F 10"});
  PathHeader *p = nullptr;
  ASSERT_EQ(Run(&p, carEntry), 3);
  EXPECT_EQ(state_, 14);
  EXPECT_EQ(code_, 2040);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(asked, carEntry);
  EXPECT_EQ(Text(), (Lines{u"Comment line", u"Echo prompt : READY", u"READY", u"Set the start position to 5, 6 in UCS"}));
  EXPECT_EQ(gHostCalls, (std::vector<std::string>{"create 000", "write 1"}));

  ForgetText();
  gHostCalls.clear();
  const sPoint base = First(p)->FrontPathLocationPoint, datum = Loc(First(p), 0).Point;
  ASSERT_EQ(Run(&p), 3);
  EXPECT_EQ(code_, 2043);
  EXPECT_EQ(Text(), (Lines{u"Set the start position to 5, 6 in UCS", u"Set the articulation angle for unit 1 to 5deg",
                           u"Skipping vehicle articulation command (vehicle has too few units)",
                           u"Set the start heading to 90deg in UCS", u"Prompt for the steering angle"}));
  EXPECT_EQ(gHostCalls.front(), "mark 1355");
  EXPECT_EQ(gHostCalls[1], "save");
  // The base point moved to (5, 6); the heading then turned the vehicle about its datum.
  EXPECT_NEAR(Dist(Loc(First(p), 0).Point, sPoint{datum.x + 5.0 - base.x, datum.y + 6.0 - base.y, 0.0}), 0.0, 1e-6);
  EXPECT_NEAR(Wrap(Loc(First(p), 0).Angle - kPi / 2.0 - kPi), 0.0, 1e-12);

  ForgetText();
  ASSERT_EQ(Run(&p), 1);
  EXPECT_EQ(Text(), (Lines{u"Drive forward using current steering settings for a distance of 10m", u"Script file processed"}));
  ASSERT_EQ(Count(p->Sections), 1);
  EXPECT_NEAR(Last(p)->DistanceFromStartofPathInDU, 10.0, 1e-9);
  const sPoint end = Along(Loc(First(p), 0).Point, 10.0, kPi / 2.0);
  EXPECT_NEAR(Dist(Loc(Last(p), 0).Point, end), 0.0, 1e-9);
  EXPECT_EQ(gHostCalls.back(), "write 1");
  EXPECT_EQ(Run(&p), -1) << "a finished run has no next line";

  // Lines dropped while a run waits leave it without a next line.
  Load({u"S ?", u"F 5"});
  PathHeader *q = nullptr;
  ASSERT_EQ(Run(&q, carEntry), 3);
  DropScriptCommands(settings_.get());
  EXPECT_EQ(settings_->ScriptNextCommand, nullptr);
  EXPECT_EQ(Run(&q), -1);

  // Without a vehicle the user chooses one; a cancelled choice, an absent dialog and a failed path.
  Load({u"F 10"});
  p = nullptr;
  EXPECT_EQ(Run(&p), -1);
  EXPECT_EQ(Text().back(), u"Script aborted: No vehicle selected");
  GVSlot(block_.get(), SLOT_SelectVehicle) = reinterpret_cast<void *>(&SelectDouble);
  Load({u"F 10"});
  EXPECT_EQ(Run(&p), -1);
  EXPECT_EQ(Text().back(), u"Script aborted: No vehicle selected");
  gChosenVehicle = carEntry;
  gMakePath = nullptr;
  Load({u"F 10"});
  EXPECT_EQ(Run(&p), -1);
  EXPECT_EQ(Text().back(), u"Script aborted: Failed to create path in drawing");
  EXPECT_EQ(gHostCalls, (std::vector<std::string>{"select", "create 000"}));
  EXPECT_EQ(p, nullptr);
}

// At the farthest start position a script may give (1e8 m out on both axes, either side) a straight
// drive still runs along its heading, due west among them, as it does near the origin.
TEST_F(ScriptRunTest, AStraightDriveAtTheFarthestStartPositionKeepsItsLine) {
  const struct {
    const char16_t *position, *heading;
    double x, y, angle;  // the datum's start and the heading, as the lines give them
  } cases[] = {{u"P 99999999.5,-99999999.5", u"H 180", 99999999.5, -99999999.5, kPi},
               {u"P -99999999.5,99999999.5", u"H 30", -99999999.5, 99999999.5, kPi / 6.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.position));
    TestVehicle car = MakeCar();
    PathHeader **made = nullptr;
    gMakePath = [&](ObjectMapEntry *) -> PathHeader * {
      PathHeader *&held = Placed(car, kPlacements[0]);
      made = &held;
      return held;
    };
    Load({c.position, c.heading, u"F 10"});
    PathHeader *p = nullptr;
    ASSERT_EQ(Run(&p, car.Entry(car.vehicle)), 3);
    ASSERT_EQ(Run(&p), 1);
    gMakePath = nullptr;
    const sPoint start = Loc(First(p), 0).Point, end = Loc(Last(p), 0).Point;
    EXPECT_NEAR(Wrap(Loc(Last(p), 0).Angle - c.angle - kPi), 0.0, 1e-7);
    const double along = (end.x - start.x) * std::cos(c.angle) + (end.y - start.y) * std::sin(c.angle);
    const double aside = -(end.x - start.x) * std::sin(c.angle) + (end.y - start.y) * std::cos(c.angle);
    EXPECT_NEAR(along, 10.0, 1e-6);
    EXPECT_NEAR(aside, 0.0, 1e-6);
    DropPath(made);
  }
}

// A run on an existing path skips its first V line and its positioning lines until an N line; the copy
// N makes is cut back to its start and takes the later lines.
TEST_F(ScriptRunTest, ExtensionRunSkipsPositioningUntilANewPath) {
  TestVehicle car = MakeCar();
  PathHeader *&original = Placed(car, kPlacements[1]);
  PathHeader *copy = nullptr;
  gCopyPath = [&](PathHeader *source) {
    PathHeader *&c = MakePath(car);
    EXPECT_EQ(ClonePathData(c, source, 1, 1, 1), 1);
    return copy = c;
  };
  Load({u"V TRUCK", u"P 1,2", u"H 45", u"F 5", u"N", u"H 45", u"F 2", u"V TRUCK"});
  PathHeader *p = original;
  ASSERT_EQ(Run(&p), 1);
  EXPECT_EQ(Text(), (Lines{u"Start a new path using vehicle [TRUCK]",
                           u"Skipping vehicle selection command (extending the current path)",
                           u"Set the start position to 1, 2 in UCS",
                           u"Skipping vehicle positioning command (extending the current path)",
                           u"Set the start heading to 45deg in UCS",
                           u"Skipping vehicle positioning command (extending the current path)",
                           u"Drive forward using current steering settings for a distance of 5m",
                           u"Start a new path based upon the current path",
                           u"Set the start heading to 45deg in UCS",
                           u"Drive forward using current steering settings for a distance of 2m",
                           u"Start a new path using vehicle [TRUCK]",
                           u"Script file processed"}));
  // The original: still at its place and heading, one section of 5 m.
  const Placement &at = kPlacements[1];
  EXPECT_NEAR(Dist(Loc(First(original), 0).Point, at.at), 0.0, 1e-6);
  ASSERT_EQ(Count(original->Sections), 1);
  EXPECT_NEAR(Last(original)->DistanceFromStartofPathInDU, 5.0, 1e-9);
  EXPECT_NEAR(Dist(Loc(Last(original), 0).Point, Along(at.at, 5.0, at.heading)), 0.0, 1e-6);
  // The copy: from the same start, turned to 45 degrees, one section of 2 m.
  ASSERT_NE(copy, nullptr);
  EXPECT_NEAR(Dist(Loc(First(copy), 0).Point, at.at), 0.0, 1e-6);
  ASSERT_EQ(Count(copy->Sections), 1);
  EXPECT_NEAR(Last(copy)->DistanceFromStartofPathInDU, 2.0, 1e-9);
  EXPECT_NEAR(Dist(Loc(Last(copy), 0).Point, Along(at.at, 2.0, kPi / 4.0)), 0.0, 1e-6);
  EXPECT_EQ(p, nullptr) << "the last V line closed the copy for a path yet to be made";
  const std::vector<std::string> around = {"close", "copy 1", "open"};
  EXPECT_NE(std::search(gHostCalls.begin(), gHostCalls.end(), around.begin(), around.end()), gHostCalls.end());

  // A failed copy ends the run and forgets the path.
  gCopyPath = nullptr;
  Load({u"N", u"F 2"});
  p = original;
  EXPECT_EQ(Run(&p), -1);
  EXPECT_EQ(Text().back(), u"Script aborted: Failed to copy path");
  EXPECT_EQ(p, nullptr);
}

// Each drive line becomes one section from the path's last point: its command, steering or bearing and
// stop, checked against the placement's heading; a stop replaces the section's earlier stop bits (the
// classic stepper then adds its length stop, bit 1).
TEST_F(ScriptRunTest, DriveLinesBecomeSections) {
  struct Case {
    const char16_t *line;
    TestVehicle (*vehicle)();
    std::function<void(PathHeader *, PathSection *, double heading)> check;
  };
  const auto fullLength = [](PathSection *s) { return s->Model->MaxPathSectionSteps * s->Model->StorageIntervalInDU; };
  const Case cases[] = {
      {u"F L", MakeCar,
       [&](PathHeader *p, PathSection *s, double) {
         EXPECT_EQ(s->Command, 2);
         EXPECT_NEAR(s->RequestedSteeringAngle, FullLock(p, 0), 1e-12);
         EXPECT_EQ(s->RequestedLengthInDU, fullLength(s));
       }},
      {u"R R", MakeCar,
       [&](PathHeader *p, PathSection *s, double) {
         EXPECT_EQ(s->Direction, 1);
         EXPECT_NEAR(s->RequestedSteeringAngle, -FullLock(p, 1), 1e-12);
       }},
      {u"F L 90", MakeCar,
       [](PathHeader *, PathSection *s, double heading) {
         EXPECT_EQ(s->Command, 3);
         EXPECT_NEAR(Wrap(s->RequestedBearing - heading - kPi / 2.0), 0.0, 1e-12);
         EXPECT_EQ(s->RequestedDriveFlags, 1u);
         EXPECT_EQ(s->StopFlags, 32u);
       }},
      {u"F R 30", MakeCar,
       [](PathHeader *, PathSection *s, double heading) {
         EXPECT_EQ(s->Command, 3);
         EXPECT_NEAR(Wrap(s->RequestedBearing - heading + kPi / 6.0), 0.0, 1e-12);
         EXPECT_EQ(s->RequestedDriveFlags, 2u);
       }},
      {u"F L B 90", MakeCar,
       [](PathHeader *, PathSection *s, double) {
         EXPECT_NEAR(s->RequestedBearing, kPi / 2.0, 1e-12);
         EXPECT_NEAR(s->RequestedUnitAngle, kPi / 2.0, 1e-12);
         EXPECT_EQ(s->StopFlags, 32u);
       }},
      {u"F H D 5", MakeCar,
       [](PathHeader *, PathSection *s, double) {
         EXPECT_EQ(s->Command, 8);
         EXPECT_EQ(s->RequestedLengthInDU, 5.0);
         EXPECT_EQ(s->StopFlags, 1u);
       }},
      {u"F L S 20", MakeCar,
       [](PathHeader *, PathSection *s, double) { EXPECT_NEAR(s->RequestedSteeringAngle, 20.0 * kDeg, 1e-12); }},
      {u"F R O 12", MakeCar,
       [&](PathHeader *p, PathSection *s, double) {
         EXPECT_EQ(s->Command, 2);
         EXPECT_EQ(s->RequestedRadius, 12.0);
         EXPECT_LT(s->RequestedSteeringAngle, 0.0);
         EXPECT_GT(s->RequestedSteeringAngle, -FullLock(p, 0));
       }},
      {u"F L T 90", MakeTractorSemitrailer,
       [](PathHeader *p, PathSection *s, double heading) {
         EXPECT_EQ(s->StopFlags & ~1u, 64u);
         EXPECT_NEAR(Wrap(s->RequestedUnitAngle - heading - kPi / 2.0), 0.0, 1e-12);
         EXPECT_EQ(s->RequestedUnitA, 0);
         // The tractor ends a quarter turn to the left, within a step's turn (a 0.25 m step at its
         // 40 degree lock on a 3.80 m wheelbase turns it 0.25 tan 40deg / 3.80 = 0.055).
         EXPECT_NEAR(Wrap(Loc(Last(p), 0).Angle + kPi - heading - kPi / 2.0), 0.0, 0.25 * std::tan(40.0 * kDeg) / 3.80);
       }},
      {u"F U 1 B 45", MakeTractorSemitrailer,
       [](PathHeader *, PathSection *s, double) {
         EXPECT_EQ(s->StopFlags & ~1u, 64u);
         EXPECT_NEAR(s->RequestedUnitAngle, kPi / 4.0, 1e-12);
         EXPECT_EQ(s->RequestedUnitA, 1);
         EXPECT_EQ(s->RequestedUnitB, 0);
       }},
      {u"R A 2 30", MakeRoadTrain,
       [](PathHeader *, PathSection *s, double) {
         EXPECT_EQ(s->StopFlags & ~1u, 128u);
         EXPECT_EQ(s->RequestedUnitA, 2);
         EXPECT_EQ(s->RequestedUnitB, 1);
         EXPECT_NEAR(s->RequestedUnitAngle, kPi / 6.0, 1e-12);
       }},
  };
  for (const Case &c : cases) {
    for (const Placement &at : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
      SCOPED_TRACE(Utf16ToUtf8(c.line));
      TestVehicle t = c.vehicle();
      PathHeader *&held = Placed(t, at, true);
      PathSection *kept = PathLastSection(held);
      kept->StopFlags = 8;  // a stop the lines with a stop condition replace
      Load({c.line});
      PathHeader *p = held;
      Run(&p);
      EXPECT_EQ(Count(held->Sections), 1) << "the new section is the one driven";
      EXPECT_EQ(PathLastSection(held), kept);
      EXPECT_EQ(kept->Direction, c.line[0] == u'R' ? 1 : 0);
      c.check(held, kept, at.heading);
      DropPath(&held);
    }
  }
}

// "Until turned by" stops end on the asked heading, not up to a step past it: a car steered at 20 degrees
// from the start turns rigidly about the centre on its rear axle's line (at 2.70 m / tan 20deg), so its
// datum (the front axle) ends where a rotation by the asked angle about that centre puts it; checked
// within 1 cm and 0.05 degrees at every placement, for turns that end inside a step.
TEST_F(ScriptRunTest, TurnStopsEndOnTheAskedHeading) {
  TestVehicle car = MakeCar();
  const double steering = 20.0 * kDeg, wheelbase = 2.70;
  const struct {
    const char16_t *line;
    double turn;  // degrees, positive to the left
  } cases[] = {{u"F L S 20 T 90", 90.0}, {u"F L S 20 T 37", 37.0}, {u"F R S 20 T 90", -90.0}, {u"F R S 20 T 120", -120.0}};
  for (const auto &c : cases) {
    for (const Placement &at : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
      SCOPED_TRACE(Utf16ToUtf8(c.line));
      PathHeader *&held = MakePath(car);
      const double side = c.turn > 0 ? 1.0 : -1.0;
      ReleasePathSection(Place(held, at, side * steering));
      InstantSteering(held);
      Load({c.line});
      PathHeader *p = held;
      ASSERT_EQ(Run(&p), 1);
      const UnitLocation &end = Loc(Last(held), 0);
      const sPoint rear = Along(at.at, -wheelbase, at.heading);
      const sPoint centre = Along(rear, wheelbase / std::tan(steering), at.heading + side * kPi / 2);
      const double turn = c.turn * kDeg, dx = at.at.x - centre.x, dy = at.at.y - centre.y;
      const sPoint expected{centre.x + dx * std::cos(turn) - dy * std::sin(turn),
                            centre.y + dx * std::sin(turn) + dy * std::cos(turn), 0.0};
      EXPECT_LE(std::fabs(Wrap(end.Angle + kPi - at.heading - turn)), 0.05 * kDeg);
      EXPECT_LE(Dist(end.Point, expected), 0.01);
      DropPath(&held);
    }
  }
}

// The full-lock and hands-off lines without a stop drive the longest section (250 m) and the run is
// processed, the lock held throughout (F L, F R) and the car's heading at the end the one worked out
// here from the steered axle's points; F H drives straight on. They once failed on their last step, at
// the section's own length, and aborted the run.
TEST_F(ScriptRunTest, FullLockAndHandsOffLinesDriveTheLongestSection) {
  TestVehicle car = MakeCar();
  const struct {
    const char16_t *line;
    double side;  // 1 left, -1 right, 0 straight
  } cases[] = {{u"F L", 1.0}, {u"F R", -1.0}, {u"F H", 0.0}};
  for (const auto &c : cases) {
    for (const Placement &at : {kPlacements[0], kPlacements[3]}) {
      SCOPED_TRACE(Utf16ToUtf8(c.line));
      PathHeader *&held = Placed(car, at);
      Load({c.line});
      PathHeader *p = held;
      ASSERT_EQ(Run(&p), 1);
      EXPECT_EQ(Text().back(), u"Script file processed");
      PathSection *s = PathLastSection(held);
      const double longest = s->Model->MaxPathSectionSteps * s->Model->StorageIntervalInDU;
      EXPECT_NEAR(s->TotalLengthInDU, longest, 1e-9);
      // Each step moves the steered axle along a chord at the lock to the car's axis and drags the
      // car after it: the car's axis, the wheelbase to the cut-in point (about 2.70 m) long, turns as
      // the exact tractrix of that chord, angle worked out here step by step from the axle's points.
      double angle = Loc(First(held), 0).Angle;  // from the front of the unit to its rear
      int32_t atLock = 0;
      for (PathPoint *q = NextRecord(First(held)); q; q = NextRecord(q)) {
        const sPoint a = Axle(held, PrevRecord(q)), b = Axle(held, q);
        const double wheelbase = std::fabs(Loc(q, 0).EFCutInPtOffset - Unit(held, 0).EFSteeredAxleOffset);
        EXPECT_NEAR(wheelbase, 2.70, 0.01);
        const double chord = std::atan2(b.y - a.y, b.x - a.x);
        const double off = Wrap(chord - (angle + kPi));
        angle = chord - 2.0 * std::atan(std::tan(off / 2.0) * std::exp(-Dist(a, b) / wheelbase)) - kPi;
        atLock += std::fabs(q->PhysicalSteeringAngle - c.side * FullLock(held, 0)) < 1e-9;
      }
      // The lock is held throughout, and the car ends on the tractrix heading.
      EXPECT_EQ(atLock, s->TotalSteps);
      EXPECT_NEAR(Wrap(Loc(Last(held), 0).Angle - angle), 0.0, 1e-6);
      if (c.side == 0.0) EXPECT_NEAR(Dist(Loc(Last(held), 0).Point, Along(at.at, longest, at.heading)), 0.0, 1e-6);
      DropPath(&held);
    }
  }
}

// A turn stop measured as an increase is read as the script has always read it: R L C 12 T 90 reverses
// with the wheels to the left, which turns the car clockwise, until its heading has increased by 90
// degrees, that is after three quarters of a turn (more than 1.25 pi times the radius driven).
TEST_F(ScriptRunTest, ReverseTurnStopsKeepTheirReading) {
  TestVehicle car = MakeCar();
  PathHeader *&held = Placed(car, kPlacements[3]);
  Load({u"R L C 12 T 90"});
  PathHeader *p = held;
  ASSERT_EQ(Run(&p), 1);
  EXPECT_NEAR(Wrap(Loc(Last(held), 0).Angle + kPi - kPlacements[3].heading - kPi / 2.0), 0.0, 1e-6);
  EXPECT_GT(Last(held)->DistanceFromStartofPathInDU, 1.25 * kPi * 12.0 * 0.9);
  DropPath(&held);
}

// Lines a vehicle cannot drive are refused with their reason and the run's end; a line in error stops
// the run with its number; lengths follow the U line's unit.
TEST_F(ScriptRunTest, RefusalsAndErrorsEndTheRun) {
  struct Case {
    TestVehicle (*vehicle)();
    Lines lines;
    Lines tail;  // the last texts on the command line
    bool pathKept;
  };
  const Case cases[] = {
      {MakeCar, {u"R H"}, {u"Steering mode cannot be used in reverse", u"Script aborted: Vehicle unable to perform manoeuvre R H"}, false},
      {MakeCar, {u"R L 45"}, {u"Steering mode cannot be used in reverse", u"Script aborted: Vehicle unable to perform manoeuvre R L 45"}, false},
      {MakeRearSteeredCar, {u"F H"}, {u"Steering mode cannot be used on rear steered vehicles", u"Script aborted: Vehicle unable to perform manoeuvre F H"}, false},
      {MakeCar, {u"F A 1 30"}, {u"The vehicle only has one spine", u"Script aborted: Vehicle unable to perform manoeuvre F A 1 30"}, false},
      {MakeTractorSemitrailer, {u"R A 2 30"}, {u"The unit number must be between 0 and 1.", u"Script aborted: Vehicle unable to perform manoeuvre R A 2 30"}, false},
      {MakeTractorSemitrailer, {u"R A 1:1 30"}, {u"Articulation must be between two units.", u"Script aborted: Vehicle unable to perform manoeuvre R A 1:1 30"}, false},
      {MakeCar, {u"F L I 1"}, {u"The vehicle cannot turn at that radius.", u"Script aborted: Vehicle unable to perform manoeuvre F L I 1"}, false},
      {MakeCar, {u"U XX", u"F 10"}, {u"Set the units to [Unknown]", u"Script aborted: Invalid units [XX]"}, true},
      {MakeCar, {u"U MM", u"F 10", u"F Q"}, {u"Script Aborted: Syntax error on line 3 [F Q]"}, true},
      {MakeCar, {u"F 2", u"F 1E308"}, {u"Script Aborted: Syntax error on line 2 [F 1E308]"}, true},
      {MakeCar, {u"F 2", u"F 99999999999999999999"}, {u"Script Aborted: Syntax error on line 2 [F 99999999999999999999]"}, true},
      {MakeCar, {u"U MM", u"F 2147484"}, {u"Script Aborted: Syntax error on line 2 [F 2147484]"}, true},
      {MakeTractorSemitrailer, {u"F 2", u"F L U 1.5 45"}, {u"Script Aborted: Syntax error on line 2 [F L U 1.5 45]"}, true},
      {MakeCar, {u"F 2", u"P 100000001,5"}, {u"Script Aborted: Syntax error on line 2 [P 100000001,5]"}, true},
      {MakeCar, {u"F 20 30"}, {u"Script Aborted: Syntax error on line 1 [F 20 30]"}, true},
      // The real cause of a refused line: longer than a section; longer than a script length holds; an
      // increase of a full turn, which would end on the first step.
      {MakeCar, {u"F 251"}, {u"The distance is longer than the longest section.", u"Script aborted: Vehicle unable to perform manoeuvre F 251"}, false},
      {MakeCar, {u"F 2148"}, {u"***** Command in ERROR (Longer than a script length can hold) *****", u"Script Aborted: Syntax error on line 1 [F 2148]"}, true},
      {MakeCar, {u"F L C 12 T 360"}, {u"***** Command in ERROR (A turn must be less than a full circle) *****", u"Script Aborted: Syntax error on line 1 [F L C 12 T 360]"}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.lines.back()));
    TestVehicle t = c.vehicle();
    PathHeader *&held = Placed(t, kPlacements[4]);
    Load(c.lines);
    PathHeader *p = held;
    EXPECT_EQ(Run(&p), -1);
    const Lines text = Text();
    ASSERT_GE(text.size(), c.tail.size());
    EXPECT_EQ(Lines(text.end() - c.tail.size(), text.end()), c.tail);
    EXPECT_EQ(p != nullptr, c.pathKept);
    if (c.pathKept) {
      EXPECT_EQ(gHostCalls.back(), "write 1");
    }
    DropPath(&held);
  }
  // "F 10" in millimetres: 0.01 m along.
  TestVehicle car = MakeCar();
  PathHeader *&held = Placed(car, kPlacements[4]);
  Load({u"U MM", u"F 10"});
  PathHeader *p = held;
  ASSERT_EQ(Run(&p), 1);
  EXPECT_NEAR(Last(held)->DistanceFromStartofPathInDU, 0.01, 1e-12);
}

// The reasons a line is refused for what its values mean are texts of the text table like every other
// message of a run: in another user-interface language the run words them in that language.
TEST_F(ScriptRunTest, RefusalReasonsComeInTheUserInterfaceLanguage) {
  struct Case {
    Lines lines;
    uint32_t id;  // the reason's text id
    const char16_t *text;
  };
  const Case cases[] = {
      {{u"F 2148"}, 11988, u"***** Commande en ERREUR (plus longue que ce que tient une longueur) *****"},
      {{u"F L C 12 T 360"}, 11989, u"***** Commande en ERREUR (un virage est moins qu'un tour complet) *****"},
      {{u"F 251"}, 11990, u"La distance est plus longue que la plus longue section."},
  };
  TestFolder folder;
  ResourceTextFile file;
  file.Section(u"FRA", uint32_t(std::size(cases)));
  for (const Case &c : cases) file.Entry(c.id, c.text);
  file.WriteTo(folder / "KPNResources.bin");
  WStrCpy(block_->ModuleFolder, 512, Utf8ToUtf16(folder.path() + "/").c_str());
  GVInt32(block_.get(), kCurrentUILanguage) = 2;  // French
  ResetLanguageTexts();
  for (const Case &c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.lines.back()));
    TestVehicle t = MakeCar();
    PathHeader *&held = Placed(t, kPlacements[4]);
    Load(c.lines);
    PathHeader *p = held;
    EXPECT_EQ(Run(&p), -1);
    const Lines text = Text();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text[text.size() - 2], c.text);
    DropPath(&held);
  }
  ResetLanguageTexts();
}

}  // namespace
