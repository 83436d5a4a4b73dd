// The path position jig (PositionVehicleCommand) on the delivered engine and user-interface modules
// loaded in this process: a car hung into an in-memory library through the engine's library slots (as
// the test-vehicle factory hangs its car), placed by the host stand-in's drag driver from script lines,
// with the position-option dialog answered by "@GetCommandPathPositionOption" lines.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/GlobalVariables.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/vrx/HostModulesFixture.h"
#include "tests/vrx/VrxFixture.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMicrometre = 1000;  // library units per millimetre

typedef int32_t (*LocationHandlerFn)(PathHeader *, sPoint *, int32_t *, int32_t);

// What the start-location handler saw of the host while the vehicle was dragged.
struct DuringDrag {
  std::vector<std::u16string> status;
  std::vector<int32_t> ortho;
};
DuringDrag gDuring;
LocationHandlerFn gEngineLocationHandler = nullptr;

int32_t Variable(const char16_t *name) {
  VdHostVariable value;
  return vdGetHostVariable(name, &value) == Vd_eOk ? value.integer : -99;
}
int32_t WatchingLocationHandler(PathHeader *path, sPoint *point, int32_t *linked, int32_t optional) {
  gDuring.status.push_back(vdStatusText(-1));
  gDuring.ortho.push_back(Variable(u"ORTHOMODE"));
  return gEngineLocationHandler(path, point, linked, optional);
}

template <typename Fn>
Fn Slot(uint32_t offset) {
  return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
}

class PathPositionJigTest : public HostModulesTest {
 protected:
  void SetUp() override {
    gDuring = DuringDrag{};
    ASSERT_NO_FATAL_FAILURE(LoadHostModules());
    gEngineLocationHandler = Slot<LocationHandlerFn>(7760);
    ASSERT_NE(gEngineLocationHandler, nullptr);
    GVSlot(gGlobals, 7760) = reinterpret_cast<void *>(&WatchingLocationHandler);
    ASSERT_NO_FATAL_FAILURE(OpenDrawingAndLibrary());
    vehicle_ = MakeCar();
  }
  // A tractor (wheelbase 3.80 m, fifth wheel 4.45 m behind its front axle) and a semitrailer (its kingpin
  // the datum, its axle group 7.70 m behind): two units.
  ObjectMapEntry *MakeTractorSemitrailer() {
    ObjectMapEntry *combination = NewVehicle(-2, u"Test artic");
    AddUnit(-1, -1);
    AddGroup(-1, -21, 0, 40000);
    AddGroup(-2, -23, 3800 * kMicrometre, 0);
    AddCoupling(-3, -2, 4450 * kMicrometre);
    AddUnit(-2, -2);
    AddCoupling(-2, -2, 0);
    AddGroup(-2, -23, 7700 * kMicrometre, 0);
    return combination;
  }

  // The live entities of model space.
  static std::vector<VdDbObjectId> LiveEntities() {
    std::vector<VdDbObjectId> live;
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return live;
    for (const VdDbObjectId &id : space->entities()) {
      VdDbEntity *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      if (!entity->isErased()) live.push_back(id);
      entity->close();
    }
    space->close();
    return live;
  }
  static UnitLocation &Location0(PathHeader *path) {
    return PathPointUnits(static_cast<PathPoint *>(path->Points.Head))[0];
  }
  // Places a path at the point typed, heading east (the script's lines for a first placement).
  PathHeader *PlaceCar(const char16_t *at) {
    Answer({at, u"<0"});
    PathHeader *path = nullptr;
    EXPECT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1);
    return path;
  }

  ObjectMapEntry *vehicle_ = nullptr;  // the car
};

TEST_F(PathPositionJigTest, TheFirstPlacementTakesLocationThenHeadingAndPutsThePathInTheDrawing) {
  GVInt32(gGlobals, 43660) &= ~16;  // no options dialog for DriveClick
  vdDocDatabase()->setOrthomode(true);
  vdSetStatusText(-5, u"old");
  Answer({u"~10,5", u"~15,7", u"20,10", u"~30,10", u"<90"});
  PathHeader *path = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(vdPromptAnswers().empty());

  // Before the path is in the drawing only location, zoom and the default are offered; with no other
  // path in the drawing never the three placements relative to one.
  const std::vector<std::u16string> &prompts = vdPromptRecord();
  ASSERT_EQ(prompts.size(), 5u);
  EXPECT_EQ(prompts.front(), u"Text347[Text348/Text619/Text620/<Text361>]:");
  EXPECT_EQ(prompts.back(), u"Text347[Text348/Text349/Text350/Text619/Text620/Text622/Text623/<Text361>]:");

  const std::vector<VdDbObjectId> live = LiveEntities();
  ASSERT_EQ(live.size(), 1u);
  VdDbObjectId id;
  ASSERT_EQ(GetCADObjectId(&path->HostData.HostEntityID, &id), 1);
  EXPECT_EQ(live[0], id);
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->isA()->name(), u"ostrPathData");
  EXPECT_EQ(entity->hyperlinks(), std::vector<std::u16string>{u"Path"});
  MelbrinCadEntity *record = nullptr;
  EXPECT_EQ(EngineRecordOfEntity(entity, &record), 1);
  EXPECT_EQ(record, reinterpret_cast<MelbrinCadEntity *>(path));
  entity->close();

  // Placed at the pick, heading north: the unit's angle points from its front to its rear.
  EXPECT_NEAR(Location0(path).Point.x, 20.0, 1e-9);
  EXPECT_NEAR(Location0(path).Point.y, 10.0, 1e-9);
  EXPECT_NEAR(Location0(path).Angle, -kPi / 2, 1e-12);

  // While dragging: ortho off and the vehicle named on the status line; afterwards both as before.
  ASSERT_FALSE(gDuring.status.empty());
  for (const std::u16string &status : gDuring.status) EXPECT_EQ(status, u"Vehicle = Test car");
  for (int32_t ortho : gDuring.ortho) EXPECT_EQ(ortho, 0);
  EXPECT_EQ(Variable(u"ORTHOMODE"), 1);
  EXPECT_EQ(vdStatusText(-5), u"") << "the status line cleared after the drag";
  EXPECT_EQ(VrxCountCalls(UICalls(), u"GetCommandPathPositionOption"), 0u) << "the first placement ends by itself";
}

TEST_F(PathPositionJigTest, WithTheOptionsDialogBitTheDialogChoosesWhatFollows) {
  GVInt32(gGlobals, 43660) |= 16;  // the options dialog of DriveClick and DriveBearing
  Answer({u"20,10", u"<0", u"@GetCommandPathPositionOption 2044", u"<90"});
  PathHeader *path = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1101), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  const std::vector<std::u16string> calls = UICalls();
  EXPECT_EQ(VrxCountCalls(calls, u"GetCommandPathPositionOption(1101, 2044)"), 2u) << "asked again after the heading";
  EXPECT_NEAR(Location0(path).Angle, -kPi / 2, 1e-12) << "the heading chosen in the dialog";
  // Two committed sub-commands later the undo option is offered.
  EXPECT_NE(vdPromptRecord().back().find(u"Text829"), std::u16string::npos);
  EXPECT_EQ(LiveEntities().size(), 1u);
}

TEST_F(PathPositionJigTest, AFirstPlacementThatEndsEarlyLeavesNothingInTheDrawing) {
  struct Case {
    const char *name;
    std::initializer_list<std::u16string> answers;
    int32_t result;
    const char16_t *said;
  };
  const Case cases[] = {
      // Esc leaves the drive undone (it failed); Enter, or Exit, ends it without a drive.
      {"cancelled", {u"~5,5", u"*CANCEL*"}, -1, nullptr},
      {"empty input", {u"~5,5", u""}, 0, nullptr},
      {"unreadable input", {u"~5,5", u"whatever"}, -1,
       u"\"whatever\" is not a point, an angle or an option of this prompt.\n"},
      {"exit before any placement", {u"Text361"}, 0, nullptr},
      {"cancelled at the heading", {u"5,5", u"*CANCEL*"}, -1, nullptr},
  };
  for (const Case &c : cases) {
    vdClearCommandLineRecord();
    vdPromptAnswers().assign(c.answers.begin(), c.answers.end());
    PathHeader *path = reinterpret_cast<PathHeader *>(8);
    EXPECT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), c.result) << c.name;
    EXPECT_EQ(path, nullptr) << c.name;
    EXPECT_TRUE(LiveEntities().empty()) << c.name;
    if (c.said) {
      EXPECT_NE(vdCommandLineRecord().find(c.said), std::u16string::npos) << c.name;
    }
    // The drag's status word is no message of its own.
    EXPECT_EQ(vdCommandLineRecord().find(u"drag Option"), std::u16string::npos) << c.name;
  }
}

TEST_F(PathPositionJigTest, HeadingsAreTakenFromTheDrawingsAngleBaseAndStoredAbsolute) {
  vdDocDatabase()->setAngbase(kPi / 2);
  struct Case {
    const char *name;
    const char16_t *heading;
    double unitAngle;  // heading + pi
  };
  const Case cases[] = {
      {"typed 0 is north", u"<0", -kPi / 2},
      {"a pick due east is east", u"120,10", kPi},
      {"typed -90 is east", u"<-90", kPi},
  };
  for (const Case &c : cases) {
    Answer({u"20,10", c.heading});
    PathHeader *path = nullptr;
    ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1) << c.name;
    EXPECT_NEAR(std::remainder(Location0(path).Angle - c.unitAngle, 2 * kPi), 0.0, 1e-12) << c.name;
    EXPECT_EQ(vdDocDatabase()->angbase(), kPi / 2) << c.name;
  }
}

TEST_F(PathPositionJigTest, AStartTakenFromAnotherPathNeedsAPathAndCopiesItsStart) {
  PathHeader *first = PlaceCar(u"100,50");
  ASSERT_NE(first, nullptr);
  VdDbObjectId firstId;
  ASSERT_EQ(GetCADObjectId(&first->HostData.HostEntityID, &firstId), 1);
  VdDbObjectId lineId;
  {
    VdDbBlockTableRecord *space = nullptr;
    ASSERT_EQ(vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
    auto *line = new VdDbLine({0, 0, 0}, {1, 1, 0});
    ASSERT_EQ(space->appendVdDbEntity(lineId, line), Vd_eOk);
    line->close();
    space->close();
  }
  auto handle = [](const VdDbObjectId &id) {
    return WFormatString(u"#%llX", static_cast<unsigned long long>(id.handle));
  };
  vdClearCommandLineRecord();
  vdClearPromptRecord();
  // The line is no path: text 364 and back to the location drag; then the first path's start.
  Answer({u"~3,3", u"Text616", handle(lineId), u"~4,4", u"Text616", handle(firstId)});
  PathHeader *second = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&second, vehicle_, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_NE(vdCommandLineRecord().find(u"Text364"), std::u16string::npos);
  EXPECT_EQ(vdPromptRecord().front(),
            u"Text347[Text348/Text616/Text617/Text618/Text619/Text620/<Text361>]:");
  EXPECT_EQ(Location0(second).Point.x, Location0(first).Point.x);
  EXPECT_EQ(Location0(second).Point.y, Location0(first).Point.y);
  EXPECT_EQ(Location0(second).Angle, Location0(first).Angle);
  EXPECT_EQ(LiveEntities().size(), 3u);
  EXPECT_EQ(VrxCountCalls(UICalls(), u"GetCommandPathPositionOption(1100, 1308)"), 1u)
      << "after a placement from another path the options follow";
}

}  // namespace

TEST_F(PathPositionJigTest, ATwoUnitVehicleGoesStraightToTheAngleOfItsLastJoint) {
  ObjectMapEntry *artic = MakeTractorSemitrailer();
  GVInt32(gGlobals, 43660) |= 16;
  // Placed heading east; the dialog asks for the articulation; the trailer's angle is taken from the
  // tractor's direction at the kingpin.
  Answer({u"20,10", u"<0", u"@GetCommandPathPositionOption 2041", u"~1,1", u"<30"});
  PathHeader *path = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&path, artic, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  ASSERT_EQ(PathUnitCount(path), 2);
  EXPECT_TRUE(vdPromptAnswers().empty());
  for (const std::u16string &prompt : vdPromptRecord())
    EXPECT_EQ(prompt.find(u"Text362"), std::u16string::npos) << "no joint to pick";
  EXPECT_NE(vdPromptRecord().back().find(u"Text351"), std::u16string::npos) << "articulation offered";
  UnitLocation *units = PathPointUnits(static_cast<PathPoint *>(path->Points.Head));
  EXPECT_NEAR(std::remainder(units[1].Angle - units[0].Angle - kPi / 6, 2 * kPi), 0.0, 1e-9);
  EXPECT_EQ(vdDocDatabase()->angbase(), 0.0) << "the angle base is put back";
}

TEST_F(PathPositionJigTest, TheStartSteeringIsMeasuredFromTheHeading) {
  GVInt32(gGlobals, 43660) |= 16;
  vdDocDatabase()->setAngbase(kPi / 4);  // the drawing's own angle base is put back afterwards
  struct Case {
    const char *name;
    const char16_t *steering;
    double expected;
  };
  const Case cases[] = {{"to the left", u"<20", kPi / 9}, {"to the right", u"<-20", -kPi / 9}};
  for (const Case &c : cases) {
    // Heading north (typed from the angle base of 45 degrees), then the dialog asks for the steering.
    Answer({u"20,10", u"<45", u"@GetCommandPathPositionOption 2043", u"~0,0", c.steering});
    PathHeader *path = nullptr;
    ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1) << c.name;
    EXPECT_TRUE(vdPromptAnswers().empty()) << c.name;
    const auto *first = static_cast<PathPoint *>(path->Points.Head);
    EXPECT_NEAR(first->PhysicalSteeringAngle, c.expected, 1e-9) << c.name;
    EXPECT_NEAR(std::remainder(Location0(path).Angle + kPi / 2, 2 * kPi), 0.0, 1e-9) << c.name;
    EXPECT_EQ(vdDocDatabase()->angbase(), kPi / 4) << c.name;
    EXPECT_FALSE(vdDocDatabase()->angdir()) << c.name;
  }
}

namespace {

// PositionPointOnPath: the user picks another path and a position on it, where the new vehicle is shown;
// the new path starts where that path stood at its computed point nearest the pick.
TEST_F(PathPositionJigTest, APointOnAnotherPathStartsTheNewPathWhereThatPathStoodNearestThePick) {
  PathHeader *first = PlaceCar(u"0,0");
  ASSERT_NE(first, nullptr);
  Answer({u"40,6", u""});
  ASSERT_EQ(DragDriveCommand(&first, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  std::vector<PathPoint *> points;
  for (auto *p = static_cast<PathPoint *>(first->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next))
    points.push_back(p);
  ASSERT_GT(points.size(), 10u);
  VdDbObjectId firstId;
  ASSERT_EQ(GetCADObjectId(&first->HostData.HostEntityID, &firstId), 1);
  const std::u16string handle = WFormatString(u"#%llX", static_cast<unsigned long long>(firstId.handle));
  for (const double along : {0.3, 0.7}) {
    // A pick half a metre beside a point part way along.
    const sPoint &near = points[size_t(along * double(points.size()))]->FrontPathLocationPoint;
    const sPoint pick{near.x, near.y + 0.5, 0.0};
    Answer({u"~3,3", u"Text618", handle, WFormatString(u"~%.6f,%.6f", pick.x + 2, pick.y),
            WFormatString(u"%.6f,%.6f", pick.x, pick.y)});
    PathHeader *second = nullptr;
    ASSERT_EQ(PositionVehicleCommand(&second, vehicle_, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
    EXPECT_TRUE(vdPromptAnswers().empty());
    ASSERT_NE(second, nullptr);
    // The point of the first path it now starts at, found independently: exactly one of its points, and
    // one whose front location is as near the pick as any.
    const UnitLocation &start = Location0(second);
    double nearest = 1e300, chosen = -1.0;
    for (PathPoint *p : points) {
      const sPoint &f = p->FrontPathLocationPoint;
      const double d = std::hypot(f.x - pick.x, f.y - pick.y);
      nearest = std::min(nearest, d);
      const UnitLocation &u = PathPointUnits(p)[0];
      if (u.Point.x == start.Point.x && u.Point.y == start.Point.y && u.Angle == start.Angle) chosen = d;
    }
    EXPECT_GE(chosen, 0.0) << along << ": a point of the first path";
    EXPECT_LT(chosen, nearest + 0.05) << along;
  }
  EXPECT_EQ(VrxCountCalls(UICalls(), u"GetCommandPathPositionOption(1100, 1310)"), 2u);
}

// Undo among the options takes back the last committed change (here the start steering) and the options
// follow again.
TEST_F(PathPositionJigTest, UndoTakesBackTheLastPlacementChange) {
  GVInt32(gGlobals, 43660) |= 16;
  Answer({u"20,10", u"<0", u"@GetCommandPathPositionOption 2043", u"~0,0", u"<20",
          u"@GetCommandPathPositionOption 2000"});
  PathHeader *path = nullptr;
  ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  const auto *first = static_cast<PathPoint *>(path->Points.Head);
  EXPECT_EQ(first->PhysicalSteeringAngle, 0.0) << "the steering taken back";
  EXPECT_NEAR(std::remainder(Location0(path).Angle - kPi, 2 * kPi), 0.0, 1e-9) << "the heading kept";
  EXPECT_EQ(VrxCountCalls(UICalls(), u"GetCommandPathPositionOption(1100, 2000)"), 1u) << "asked again after the undo";
}

// A cursor sample that repeats the last one changes nothing (the drag's sampler answers "no change"), so
// the start is not placed again for it.
TEST_F(PathPositionJigTest, ARepeatedCursorSamplePlacesNothingAgain) {
  std::vector<size_t> placements;
  for (const bool repeated : {false, true}) {
    gDuring = DuringDrag{};
    if (repeated) Answer({u"~5,5", u"~5,5", u"~5,5", u"20,10", u"<0"});
    else Answer({u"~5,5", u"~6,5", u"~7,5", u"20,10", u"<0"});
    PathHeader *path = nullptr;
    ASSERT_EQ(PositionVehicleCommand(&path, vehicle_, 1100), 1);
    placements.push_back(gDuring.status.size());
  }
  EXPECT_EQ(placements[0], placements[1] + 2);
}

}  // namespace
