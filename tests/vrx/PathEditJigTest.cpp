// The path edit tool (_impEditPathCommand, RunPathEditJig) on the delivered engine and user-interface
// modules loaded in this process: vehicles hung into an in-memory library through the engine's library
// slots (as the test-vehicle factory hangs its own), placed and driven by the host stand-in's drag driver
// from script lines, then edited the same way; the edit-option dialog answered by "@GetCommandEditOption"
// lines. Edited paths are compared with twins changed through the engine's own services directly, and
// placed positions and angles with what the unit locations give.
#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathEditJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_GRIPS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "rpt/RPT_GRAPH.h"
#include "tests/vrx/HostModulesFixture.h"
#include "tests/vrx/VrxFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMicrometre = 1000;  // library units per millimetre

typedef int32_t (*StatusTextFn)(PathHeader *, int32_t);
typedef int32_t (*PathFn)(PathHeader *);
typedef int32_t (*ClearanceFn)(PathHeader *, int32_t);
typedef int32_t (*OutlineFn)(PathHeader *, PathPoint *);

double Reduce(double a) { return std::atan2(std::sin(a), std::cos(a)); }

int32_t Variable(const char16_t *name) {
  VdHostVariable value;
  return vdGetHostVariable(name, &value) == Vd_eOk ? value.integer : -99;
}
void SetVariable(const char16_t *name, int32_t integer) {
  VdHostVariable value;
  ASSERT_EQ(vdGetHostVariable(name, &value), Vd_eOk) << Utf16ToUtf8(name);
  value.integer = integer;
  vdSetHostVariable(name, value);
}

// What the drag copies showed: one entry per update of a copy (the copy's status text is set last).
struct Watched {
  int32_t copyUpdates = 0;
  std::vector<int32_t> snap, objectSnap;
  std::vector<std::u16string> events;   // "save", "check 1", "outline 1" ...
  std::vector<int32_t> editingAtSave;
};
Watched gWatched;
StatusTextFn gEngineStatusText = nullptr;
PathFn gEngineSaveUndo = nullptr;

int32_t WatchingStatusText(PathHeader *path, int32_t display) {
  if (path && path->HostData.EditedInDrag && path->Silent) {
    ++gWatched.copyUpdates;
    gWatched.snap.push_back(Variable(u"SNAPMODE"));
    gWatched.objectSnap.push_back(Variable(u"OSMODE"));
  }
  return gEngineStatusText(path, display);
}
int32_t WatchingSaveUndo(PathHeader *path) {
  gWatched.events.push_back(u"save");
  gWatched.editingAtSave.push_back(path ? path->Editing : -1);
  return gEngineSaveUndo(path);
}
int32_t WatchingClearance(PathHeader *, int32_t useWaitDialog) {
  gWatched.events.push_back(WFormatString(u"check %d", useWaitDialog));
  return 1;
}
int32_t WatchingOutline(PathHeader *path, PathPoint *point) {
  gWatched.events.push_back(WFormatString(u"outline %d %d", int32_t(path->OutlineValue), point ? 1 : 0));
  return 1;
}

template <typename Fn>
Fn Slot(uint32_t offset) {
  return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
}

UnitLocation *StartUnits(PathHeader *path) { return PathPointUnits(static_cast<PathPoint *>(path->Points.Head)); }
int32_t PointCount(PathHeader *path) {
  int32_t n = 0;
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next)) ++n;
  return n;
}
// The prompts asked, each drag's once (a drag asks its prompt again for every line it takes).
std::vector<std::u16string> Asked() {
  std::vector<std::u16string> asked;
  for (const std::u16string &prompt : vdPromptRecord())
    if (asked.empty() || asked.back() != prompt) asked.push_back(prompt);
  return asked;
}
// Every unit location of every point of a equals b's (within tol), point for point.
void ExpectSamePath(PathHeader *a, PathHeader *b, double tol, const char *what) {
  ASSERT_EQ(PointCount(a), PointCount(b)) << what;
  ASSERT_EQ(PathUnitCount(a), PathUnitCount(b)) << what;
  auto *p = static_cast<PathPoint *>(a->Points.Head);
  auto *q = static_cast<PathPoint *>(b->Points.Head);
  for (int32_t i = 0; p && q;
       ++i, p = static_cast<PathPoint *>(p->Header.Next), q = static_cast<PathPoint *>(q->Header.Next))
    for (int32_t u = 0; u <= PathUnitCount(a); ++u) {
      const UnitLocation &l = PathPointUnits(p)[u], &m = PathPointUnits(q)[u];
      EXPECT_NEAR(l.Point.x, m.Point.x, tol) << what << " point " << i << " location " << u;
      EXPECT_NEAR(l.Point.y, m.Point.y, tol) << what << " point " << i << " location " << u;
      EXPECT_NEAR(Reduce(l.Angle - m.Angle), 0.0, tol) << what << " point " << i << " location " << u;
    }
}

class PathEditJigTest : public HostModulesTest {
 protected:
  void SetUp() override {
    gWatched = Watched{};
    ASSERT_NO_FATAL_FAILURE(LoadHostModules());
    gEngineStatusText = Slot<StatusTextFn>(7432);
    ASSERT_NE(gEngineStatusText, nullptr);
    GVSlot(gGlobals, 7432) = reinterpret_cast<void *>(&WatchingStatusText);
    gEngineSaveUndo = Slot<PathFn>(3592);
    ASSERT_NE(gEngineSaveUndo, nullptr);
    GVSlot(gGlobals, 3592) = reinterpret_cast<void *>(&WatchingSaveUndo);
    GVInt32(gGlobals, 43660) &= ~(2 | 4 | 16);  // no option dialogs
    GVInt32(gGlobals, kUndoDepthOffset) = 0;
    ASSERT_NO_FATAL_FAILURE(OpenDrawingAndLibrary());
    car_ = MakeCar();
  }
  // A tractor (wheelbase 3.80 m, fifth wheel 4.45 m behind its front axle) and a semitrailer (its kingpin
  // the datum, its axle group 7.70 m behind); with bDouble a second fifth wheel 7.00 m behind the first
  // kingpin and a second semitrailer behind it: two or three units.
  ObjectMapEntry *MakeSemitrailers(bool bDouble) {
    ObjectMapEntry *combination = NewVehicle(-2, bDouble ? u"Test B-double" : u"Test artic");
    AddUnit(-1, -1);
    AddGroup(-1, -21, 0, 40000);
    AddGroup(-2, -23, 3800 * kMicrometre, 0);
    AddCoupling(-3, -2, 4450 * kMicrometre);
    AddUnit(-2, -2);
    AddCoupling(-2, -2, 0);
    AddGroup(-2, -23, (bDouble ? 6000 : 7700) * kMicrometre, 0);
    if (bDouble) {
      AddCoupling(-3, -2, 7000 * kMicrometre);
      AddUnit(-2, -2);
      AddCoupling(-2, -2, 0);
      AddGroup(-2, -23, 7700 * kMicrometre, 0);
    }
    return combination;
  }

  size_t Calls(const std::u16string &prefix) const { return VrxCountCalls(UICalls(), prefix); }
  // A path of vehicle placed at at, heading east (the placement's own lines), or null.
  PathHeader *Place(ObjectMapEntry *vehicle, const char16_t *at) {
    Answer({at, u"<0"});
    PathHeader *path = nullptr;
    EXPECT_EQ(PositionVehicleCommand(&path, vehicle, 1100), 1);
    return path;
  }
  // A car placed at the origin heading east and driven to (18, 5) by one pick.
  PathHeader *DrivenCar() {
    PathHeader *path = Place(car_, u"0,0");
    if (!path) return nullptr;
    Answer({u"18,5", u""});
    EXPECT_EQ(DragDriveCommand(&path, 1100), 1);
    return path;
  }
  // The program entities of model space that are not erased, and the paths among them.
  static std::vector<PathHeader *> LivePaths(size_t *entities = nullptr) {
    std::vector<PathHeader *> paths;
    if (entities) *entities = 0;
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, vdDocDatabase()->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return paths;
    for (const VdDbObjectId &id : space->entities()) {
      VdDbEntity *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      if (!entity->isErased()) {
        if (entities) ++*entities;
        MelbrinCadEntity *record = nullptr;
        if (EngineRecordOfEntity(entity, &record) == 1 && record && record->Header.StructID == STRUCTID_PathHeader)
          paths.push_back(reinterpret_cast<PathHeader *>(record));
      }
      entity->close();
    }
    space->close();
    return paths;
  }
  static int32_t ChangePath(PathHeader *path, int32_t code, int32_t unit, double angle) {
    return PathCommand(path, code, unit, angle, 0.0, 0.0, 0.0, nullptr);
  }

  ObjectMapEntry *car_ = nullptr;
};

// ---- the service -----------------------------------------------------------------------------------------

TEST_F(PathEditJigTest, WithoutAPathTheUserChoosesOneWhichIsEditedOnceAndClosedAgain) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  _impDropCurrentSelectionSet(0);
  vdClearPromptRecord();
  gWatched = Watched{};
  // Nothing chosen: -1, and nothing else is asked.
  Answer({u"*CANCEL*"});
  EXPECT_EQ(_impEditPathCommand(kEditHeading, nullptr), -1);
  ASSERT_EQ(vdPromptRecord().size(), 1u);
  EXPECT_EQ(vdPromptRecord()[0], u"\nText365");
  EXPECT_TRUE(gWatched.events.empty()) << "no undo data saved";

  // The path picked on the vehicle, then the one edit given: the heading dragged due north.
  vdClearPromptRecord();
  Answer({u"1,0", u"~3,4", u"0,10"});
  EXPECT_EQ(_impEditPathCommand(kEditHeading, nullptr), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"\nText365", u"Text383"})) << "no option prompt";
  EXPECT_NEAR(Reduce(StartUnits(path)[0].Angle + kPi / 2), 0.0, 1e-9);
  // Opened for editing before its undo data were saved, and closed at the end.
  ASSERT_FALSE(gWatched.editingAtSave.empty());
  EXPECT_EQ(gWatched.editingAtSave.front(), 1);
  EXPECT_EQ(path->Editing, 0);
  PathHeader *selected = nullptr;
  EXPECT_EQ(_impGetCurrentSelectionSetPath(&selected), 1);
  EXPECT_EQ(selected, path) << "the edited path is selected afterwards";
}

TEST_F(PathEditJigTest, TheHeadingIsStoredAbsoluteWhateverTheDrawingsAngleBase) {
  // Dragged to (0, 10) from the start at the origin: travel due north, the unit's angle (front to rear)
  // -pi/2, with the drawing measuring angles from east or from north.
  for (const double base : {0.0, kPi / 2}) {
    vdDocDatabase()->setAngbase(base);
    PathHeader *path = Place(car_, u"0,0");
    ASSERT_NE(path, nullptr);
    Answer({u"~5,5", u"0,10"});
    EXPECT_EQ(_impEditPathCommand(kEditHeading, path), 1) << base;
    const UnitLocation &start = StartUnits(path)[0];
    EXPECT_NEAR(start.Point.x, 0.0, 1e-9) << base;
    EXPECT_NEAR(Reduce(start.Angle - std::atan2(0.0 - 10.0, 0.0 - 0.0)), 0.0, 1e-9) << base;
    EXPECT_EQ(vdDocDatabase()->angbase(), base) << "the angle base is put back";
  }
}

TEST_F(PathEditJigTest, TheStartSteeringIsMeasuredFromTheHeadingAndNegatedForARearSteeredUnit) {
  // The rear-steered car: a fixed front group (its datum) and an Ackerman rear group steering 35 degrees.
  ObjectMapEntry *rearSteered = NewVehicle(-4, u"Test rear-steered car");
  AddUnit(-1, -1);
  AddGroup(-1, -23, 0, 0);
  AddGroup(-2, -21, 2700 * kMicrometre, 35000);
  const struct {
    const char *name;
    ObjectMapEntry *vehicle;
    const char16_t *steering;
    double expected;
  } cases[] = {{"left", car_, u"<20", kPi / 9},
               {"right", car_, u"<-20", -kPi / 9},
               {"rear-steered left", rearSteered, u"<20", -kPi / 9}};
  for (const auto &c : cases) {
    PathHeader *path = Place(c.vehicle, u"3,-4");
    ASSERT_NE(path, nullptr) << c.name;
    ASSERT_EQ(path->SpineVehicle->SteeredSpineUnit, 0) << c.name;
    ASSERT_EQ(SpineVehicleUnits(path->SpineVehicle)[0].RearSteered != 0, c.vehicle == rearSteered) << c.name;
    Answer({u"~9,9", c.steering});
    EXPECT_EQ(_impEditPathCommand(kEditSteering, path), 1) << c.name;
    EXPECT_TRUE(vdPromptAnswers().empty()) << c.name;
    EXPECT_NEAR(static_cast<PathPoint *>(path->Points.Head)->PhysicalSteeringAngle, c.expected, 1e-9) << c.name;
    EXPECT_NEAR(Reduce(StartUnits(path)[0].Angle - kPi), 0.0, 1e-9) << c.name << ": still heading east";
    EXPECT_EQ(vdDocDatabase()->angbase(), 0.0) << c.name;
  }
}

// ---- articulation -------------------------------------------------------------------------------------

TEST_F(PathEditJigTest, JointIndicesOutsideTheVehicleBecomeItsLastJoint) {
  const struct {
    int32_t joint, units, expected;
  } table[] = {{-1, 3, 2}, {7, 3, 2}, {3, 3, 2}, {0, 3, 0}, {1, 3, 1}, {2, 3, 2}, {5, 2, 1}, {-4, 2, 1}, {1, 2, 1}};
  for (const auto &row : table)
    EXPECT_EQ(ArticulationJoint(row.joint, row.units), row.expected) << row.joint << " of " << row.units;
}

TEST_F(PathEditJigTest, ATwoUnitVehicleGoesStraightToTheAngleOfItsLastJoint) {
  ObjectMapEntry *artic = MakeSemitrailers(false);
  PathHeader *path = Place(artic, u"20,10");
  PathHeader *twin = Place(artic, u"20,10");
  ASSERT_TRUE(path && twin);
  ASSERT_EQ(PathUnitCount(path), 2);
  vdClearPromptRecord();
  Answer({u"~<10", u"<30"});
  EXPECT_EQ(_impEditPathCommand(kEditArticulation, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(Asked(), std::vector<std::u16string>{u"Text401"}) << "no joint to pick";
  // The trailer turned 30 degrees from the tractor, its kingpin where it was.
  const UnitLocation *units = StartUnits(path);
  EXPECT_NEAR(Reduce(units[1].Angle - units[0].Angle - kPi / 6), 0.0, 1e-9);
  EXPECT_NEAR(units[1].Point.x, StartUnits(twin)[1].Point.x, 1e-9);
  EXPECT_NEAR(units[1].Point.y, StartUnits(twin)[1].Point.y, 1e-9);
  ASSERT_EQ(ChangePath(twin, 62, 1, modAngle(StartUnits(twin)[0].Angle + kPi / 6)), 1);
  ExpectSamePath(path, twin, 1e-9, "two units");
  EXPECT_EQ(vdDocDatabase()->angbase(), 0.0) << "the angle base is put back";
}

TEST_F(PathEditJigTest, AThreeUnitVehicleAsksForAJointThenItsAngleThenTheNextJoint) {
  ObjectMapEntry *bDouble = MakeSemitrailers(true);
  PathHeader *path = Place(bDouble, u"-40,25");
  PathHeader *twin = Place(bDouble, u"-40,25");
  ASSERT_TRUE(path && twin);
  ASSERT_EQ(PathUnitCount(path), 3);
  // Joint k is picked at location k + 1 (the coupling behind unit k): a pick a little off the second
  // kingpin means joint 1, one beside the last unit's rear end joint 2.
  const sPoint kingpin = StartUnits(path)[2].Point, rear = StartUnits(path)[3].Point;
  const std::u16string nearKingpin = WFormatString(u"%.6f,%.6f", kingpin.x + 0.4, kingpin.y - 0.3);
  const std::u16string nearRear = WFormatString(u"%.6f,%.6f", rear.x - 0.5, rear.y + 0.2);
  vdClearPromptRecord();
  Answer({u"~" + nearRear, nearKingpin, u"<20", nearRear, u"<-15", u""});
  EXPECT_EQ(_impEditPathCommand(kEditArticulation, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"Text362", u"Text401", u"Text362", u"Text401", u"Text362"}));
  const UnitLocation *units = StartUnits(path);
  EXPECT_NEAR(Reduce(units[1].Angle - units[0].Angle - kPi / 9), 0.0, 1e-9);
  EXPECT_NEAR(Reduce(units[2].Angle - units[1].Angle + kPi / 12), 0.0, 1e-9);
  ASSERT_EQ(ChangePath(twin, 62, 1, modAngle(StartUnits(twin)[0].Angle + kPi / 9)), 1);
  ASSERT_EQ(ChangePath(twin, 62, 2, modAngle(StartUnits(twin)[1].Angle - kPi / 12)), 1);
  ExpectSamePath(path, twin, 1e-9, "three units");

  // The angle asked for without a joint sets the last one.
  vdClearPromptRecord();
  Answer({u"<10", u""});
  EXPECT_EQ(_impEditPathCommand(kEditArticulationAngle, path), 1);
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"Text401", u"Text362"}));
  EXPECT_NEAR(Reduce(StartUnits(path)[2].Angle - StartUnits(path)[1].Angle - kPi / 18), 0.0, 1e-9);
  ASSERT_EQ(ChangePath(twin, 62, 2, modAngle(StartUnits(twin)[1].Angle + kPi / 18)), 1);
  ExpectSamePath(path, twin, 1e-9, "last joint");
}

// ---- report placing ----------------------------------------------------------------------------------

TEST_F(PathEditJigTest, AReportIsPlacedWithSnapOffAndRelativeToThePathWhenItsFlagSaysSo) {
  for (const bool relative : {false, true}) {
    PathHeader *path = Place(car_, u"1000,-500");
    ASSERT_NE(path, nullptr);
    // The profile made active once and disabled again: placing it makes that same one active.
    ASSERT_EQ(Slot<int32_t (*)(PathHeader *, int32_t)>(6264)(path, STRUCTID_SubReport_Profile), 1);
    auto *profile = reinterpret_cast<SubReport_Profile *>(path->CurrentSubReport);
    ASSERT_NE(profile, nullptr);
    if (relative) profile->DisplayFlags |= GRAPHDISPLAY_BaseOnPath;
    else profile->DisplayFlags &= ~int32_t(GRAPHDISPLAY_BaseOnPath);
    profile->Head.Flags &= ~1u;
    path->CurrentSubReport = nullptr;
    SetVariable(u"SNAPMODE", 1);
    SetVariable(u"OSMODE", 33);
    gWatched = Watched{};
    Answer({u"~1003,-496", u"1010,-490"});
    EXPECT_EQ(RunPathEditJig(kEditInsertProfile, path), 1) << relative;
    EXPECT_TRUE(vdPromptAnswers().empty());
    ASSERT_FALSE(gWatched.snap.empty());
    for (size_t i = 0; i < gWatched.snap.size(); ++i) {
      EXPECT_EQ(gWatched.snap[i], 0) << relative;
      EXPECT_EQ(gWatched.objectSnap[i], 0) << relative;
    }
    EXPECT_EQ(Variable(u"SNAPMODE"), 1);
    EXPECT_EQ(Variable(u"OSMODE"), 33);
    const sPoint start = StartUnits(path)[0].Point;
    EXPECT_NEAR(profile->BasePoint.x, relative ? 1010.0 - start.x : 1010.0, 1e-9) << relative;
    EXPECT_NEAR(profile->BasePoint.y, relative ? -490.0 - start.y : -490.0, 1e-9) << relative;
    EXPECT_EQ(path->CurrentSubReport, nullptr) << "no active report after the edit";
  }
  // A cancelled placement puts snap and object snap back too.
  PathHeader *path = Place(car_, u"0,0");
  SetVariable(u"SNAPMODE", 1);
  SetVariable(u"OSMODE", 33);
  Answer({u"~3,4", u"*CANCEL*"});
  EXPECT_EQ(RunPathEditJig(kEditInsertGraph, path), 0);
  EXPECT_EQ(Variable(u"SNAPMODE"), 1);
  EXPECT_EQ(Variable(u"OSMODE"), 33);
}

// A report the user picked (made active) is moved by the move commands, each of its own kind only.
TEST_F(PathEditJigTest, APickedReportIsMovedByItsMoveCommand) {
  for (const int32_t kind : {int32_t(STRUCTID_SubReport_Profile), int32_t(STRUCTID_SubReport_SteeringGraph)}) {
    PathHeader *path = Place(car_, u"200,300");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(Slot<int32_t (*)(PathHeader *, int32_t)>(6264)(path, kind), 1);
    SubReport_Header *picked = path->CurrentSubReport;
    ASSERT_NE(picked, nullptr);
    const bool profile = kind == STRUCTID_SubReport_Profile;
    sPoint &base = profile ? reinterpret_cast<SubReport_Profile *>(picked)->BasePoint
                           : reinterpret_cast<SubReport_SteeringGraph *>(picked)->BasePoint;
    if (profile) reinterpret_cast<SubReport_Profile *>(picked)->DisplayFlags &= ~int32_t(GRAPHDISPLAY_BaseOnPath);
    else reinterpret_cast<SubReport_SteeringGraph *>(picked)->DisplayFlags &= ~uint32_t(GRAPHDISPLAY_BaseOnPath);
    Answer({u"~250,310", u"260,320"});
    EXPECT_EQ(RunPathEditJig(profile ? kEditProfilePosition : kEditGraphPosition, path), 1) << kind;
    EXPECT_TRUE(vdPromptAnswers().empty());
    EXPECT_NEAR(base.x, 260.0, 1e-9) << kind;
    EXPECT_NEAR(base.y, 320.0, 1e-9) << kind;
    EXPECT_EQ(path->CurrentSubReport, nullptr) << "no active report after the move";
  }
}

TEST_F(PathEditJigTest, AnEmptyAnswerWhilePlacingTheGraphLeavesItAndClearsTheActiveReport) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  Answer({u"~3,4", u""});
  EXPECT_EQ(RunPathEditJig(kEditInsertGraph, path), 1);
  EXPECT_EQ(path->CurrentSubReport, nullptr);
  ASSERT_EQ(Slot<int32_t (*)(PathHeader *, int32_t)>(6264)(path, STRUCTID_SubReport_SteeringGraph), 1);
  auto *graph = reinterpret_cast<SubReport_SteeringGraph *>(path->CurrentSubReport);
  EXPECT_FALSE(graph->BasePoint.x == 3.0 && graph->BasePoint.y == 4.0) << "the sample placed nothing";
}

// ---- grips ---------------------------------------------------------------------------------------------

TEST_F(PathEditJigTest, GripEditingSnapsToGripsAndMovesThePickedOneAsTheEngineWould) {
  PathHeader *path = DrivenCar();
  PathHeader *twin = DrivenCar();
  ASSERT_TRUE(path && twin);
  ASSERT_EQ(DefinePathGrips(twin, 0.0, &twin->HostData.Grips), 1);
  // The grip that moves the whole path, and another one.
  const DwgEntityGrip *mover = nullptr, *other = nullptr;
  for (auto *g = static_cast<DwgEntityGrip *>(twin->HostData.Grips.Grips.Head); g;
       g = static_cast<DwgEntityGrip *>(g->Header.Next)) {
    if (g->GripType == PATHGRIP_MovePoint && !mover) mover = g;
    else if (!other && g->GripType != PATHGRIP_MovePoint) other = g;
  }
  ASSERT_TRUE(mover && other);
  const sPoint at = mover->Point;
  const auto point = [](double x, double y) { return WFormatString(u"%.6f,%.6f", x, y); };
  // Two samples beside the same grip are one position; a third by another grip is a new one. The pick
  // off the grip takes the grip; the second point moves it.
  gWatched = Watched{};
  Answer({u"~" + point(at.x + 0.02, at.y - 0.01), u"~" + point(at.x - 0.01, at.y + 0.02),
          u"~" + point(other->Point.x, other->Point.y), point(at.x + 0.01, at.y + 0.01), u"30,-12", u""});
  vdClearPromptRecord();
  EXPECT_EQ(RunPathEditJig(kEditGripSelect, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"Text390", u"Text387", u"Text390"}))
      << "after the move the next grip is asked for";
  // Four samples while choosing the grip, at three grip positions: three drawn copies.
  EXPECT_EQ(gWatched.copyUpdates, 3);
  sPoint to{30.0, -12.0, 0.0};
  DwgEntityGrip *grip = SelectDwgEntityGrip(&twin->HostData.Grips, &at, 0.0);
  ASSERT_NE(grip, nullptr);
  ASSERT_EQ(MovePathGrip(twin, grip, &to), 1);
  ExpectSamePath(path, twin, 1e-9, "grip move");
  // Independently: every location moved by the grip's travel.
  EXPECT_NEAR(StartUnits(path)[0].Point.x - (30.0 - at.x), 0.0, 1e-9);
  EXPECT_EQ(path->HostData.GripsOnly, 0);
  EXPECT_EQ(path->HostData.Grips.Grips.Head, nullptr) << "the grip list released at the end";
}

// ---- move, rotate, another path ----------------------------------------------------------------------

TEST_F(PathEditJigTest, MoveAndRotateTakeTwoPicksAndCarryEveryLocation) {
  PathHeader *path = DrivenCar();
  PathHeader *twin = DrivenCar();
  ASSERT_TRUE(path && twin);
  // Moved from (2, 1) to (-30, 44): every location by the same offset.
  Answer({u"~4,4", u"2,1", u"~0,0", u"-30,44"});
  vdClearPromptRecord();
  EXPECT_EQ(_impEditPathCommand(kEditMove, path), 1);
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"Text389", u"Text387"}));
  auto *p = static_cast<PathPoint *>(path->Points.Head);
  auto *q = static_cast<PathPoint *>(twin->Points.Head);
  for (; p && q; p = static_cast<PathPoint *>(p->Header.Next), q = static_cast<PathPoint *>(q->Header.Next))
    for (int32_t u = 0; u <= PathUnitCount(path); ++u) {
      EXPECT_NEAR(PathPointUnits(p)[u].Point.x, PathPointUnits(q)[u].Point.x - 32.0, 1e-9);
      EXPECT_NEAR(PathPointUnits(p)[u].Point.y, PathPointUnits(q)[u].Point.y + 43.0, 1e-9);
      EXPECT_NEAR(Reduce(PathPointUnits(p)[u].Angle - PathPointUnits(q)[u].Angle), 0.0, 1e-9);
    }
  // Turned a quarter anticlockwise about (5, -5) (typed from the drawing's angle base, east).
  Answer({u"5,-5", u"<90"});
  vdClearPromptRecord();
  EXPECT_EQ(_impEditPathCommand(kEditRotate, twin), 1);
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{u"Text392", u"Text391"}));
  p = static_cast<PathPoint *>(path->Points.Head);
  q = static_cast<PathPoint *>(twin->Points.Head);
  for (; p && q; p = static_cast<PathPoint *>(p->Header.Next), q = static_cast<PathPoint *>(q->Header.Next)) {
    // The twin's location, rotated: (x, y) -> centre + (-(y - cy), x - cx), from the moved path's
    // location taken back by the move.
    const sPoint was{PathPointUnits(p)[0].Point.x + 32.0, PathPointUnits(p)[0].Point.y - 43.0, 0.0};
    EXPECT_NEAR(PathPointUnits(q)[0].Point.x, 5.0 - (was.y + 5.0), 1e-9);
    EXPECT_NEAR(PathPointUnits(q)[0].Point.y, -5.0 + (was.x - 5.0), 1e-9);
    EXPECT_NEAR(Reduce(PathPointUnits(q)[0].Angle - PathPointUnits(p)[0].Angle - kPi / 2), 0.0, 1e-9);
  }
}

TEST_F(PathEditJigTest, AnotherPathChosenIsEditedAndBothAreClosedAtTheEnd) {
  PathHeader *first = Place(car_, u"0,0");
  PathHeader *second = Place(car_, u"40,40");
  ASSERT_TRUE(first && second);
  Answer({u"41,40"});
  EXPECT_EQ(_impEditPathCommand(kEditSelectPath, first), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(first->Editing, 0);
  EXPECT_EQ(second->Editing, 0);
  PathHeader *selected = nullptr;
  EXPECT_EQ(_impGetCurrentSelectionSetPath(&selected), 1);
  EXPECT_EQ(selected, second) << "the tool ended on the chosen path";
}

// ---- copy, delete, explode ---------------------------------------------------------------------------

TEST_F(PathEditJigTest, CopyLeavesAMovedCopyAndBothPathsClosedForEditing) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  Answer({u"~3,3", u"5,5"});
  EXPECT_EQ(_impEditPathCommand(kEditCopy, path), 1);
  const std::vector<PathHeader *> paths = LivePaths();
  ASSERT_EQ(paths.size(), 2u);
  PathHeader *copy = paths[0] == path ? paths[1] : paths[0];
  EXPECT_NEAR(StartUnits(copy)[0].Point.x, 5.0, 1e-9);
  EXPECT_NEAR(StartUnits(copy)[0].Point.y, 5.0, 1e-9);
  EXPECT_NEAR(StartUnits(path)[0].Point.x, 0.0, 1e-9);
  EXPECT_NEAR(StartUnits(path)[0].Point.y, 0.0, 1e-9);
  EXPECT_EQ(copy->Editing, 0);
  EXPECT_EQ(path->Editing, 0);
  PathHeader *selected = nullptr;
  EXPECT_EQ(_impGetCurrentSelectionSetPath(&selected), 1);
  EXPECT_EQ(selected, copy);
}

TEST_F(PathEditJigTest, DeleteAndExplodeEndTheCommandWithNothingSelected) {
  for (const int32_t mode : {int32_t(kEditDelete), int32_t(kEditExplode)}) {
    PathHeader *path = Place(car_, u"0,0");
    ASSERT_NE(path, nullptr);
    _impMakeCurrentSelectionSetEqualMelbrinCadEntity(path);
    vdClearPromptRecord();
    EXPECT_EQ(_impEditPathCommand(mode, path), 1) << mode;
    EXPECT_TRUE(vdPromptRecord().empty()) << mode;
    size_t entities = 0;
    EXPECT_TRUE(LivePaths(&entities).empty()) << mode;
    if (mode == kEditExplode) EXPECT_GT(entities, 0u) << "the exploded pieces";
    else EXPECT_EQ(entities, 0u);
    PathHeader *selected = path;
    EXPECT_EQ(_impGetCurrentSelectionSetPath(&selected), 1);
    EXPECT_EQ(selected, nullptr) << mode;
  }
  // Chosen at the option prompt, too: nothing is asked after it.
  PathHeader *path = Place(car_, u"0,0");
  vdClearPromptRecord();
  Answer({u"Text381", u"~1,1"});
  EXPECT_EQ(_impEditPathCommand(kEditOptions, path), 1);
  EXPECT_EQ(vdPromptRecord().size(), 1u);
  EXPECT_EQ(vdPromptAnswers().size(), 1u);
  EXPECT_TRUE(LivePaths().empty());
}

// ---- the option prompt ---------------------------------------------------------------------------------

TEST_F(PathEditJigTest, TheOptionPromptOffersWhatThePathAllowsAndAnEmptyAnswerBringsItBackAsADrag) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  const std::u16string carPrompt =
      u"Text375[Text376/Text870/Text871/Text872/Text377/Text378/Text379/Text380/Text381/Text382/Text878/<Text880>]:";
  // First on the command line (no drag), then, after an empty answer, as a drag; a cancel ends it.
  gWatched = Watched{};
  vdClearPromptRecord();
  Answer({u"", u"~4,4", u"*CANCEL*"});
  EXPECT_EQ(RunPathEditJig(kEditOptions, path), 0);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(vdPromptRecord(), (std::vector<std::u16string>{carPrompt, carPrompt, carPrompt}))
      << "asked once on the command line, then by the drag for each of its two lines";
  EXPECT_EQ(gWatched.copyUpdates, 1) << "the drag drew its sample";
  // A keyword from the command line, the edit, then the prompt again; the default leaves.
  vdClearPromptRecord();
  Answer({u"Text871", u"0,10", u"Text880"});
  EXPECT_EQ(RunPathEditJig(kEditOptions, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(Asked(), (std::vector<std::u16string>{carPrompt, u"Text383", carPrompt}));
  EXPECT_NEAR(Reduce(StartUnits(path)[0].Angle + kPi / 2), 0.0, 1e-9);

  // A two-unit vehicle is offered its articulation, and undo once the undo nesting is above 2.
  PathHeader *artic = Place(MakeSemitrailers(false), u"0,30");
  GVInt32(gGlobals, kUndoDepthOffset) = 3;
  vdClearPromptRecord();
  Answer({u"Text880"});
  EXPECT_EQ(RunPathEditJig(kEditOptions, artic), 1);
  EXPECT_EQ(vdPromptRecord(), std::vector<std::u16string>{u"Text375[Text376/Text870/Text871/Text872/Text877/Text377/"
                                                          u"Text378/Text379/Text380/Text381/Text382/Text878/Text879/"
                                                          u"<Text880>]:"});
}

TEST_F(PathEditJigTest, WithTheDialogBitTheEditOptionDialogChoosesAndItsZeroEndsTheCommand) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  GVInt32(gGlobals, 43660) |= 4;
  vdClearPromptRecord();
  Answer({u"@GetCommandEditOption 1 2044", u"0,-10", u"@GetCommandEditOption 0"});
  EXPECT_EQ(_impEditPathCommand(kEditOptions, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(vdPromptRecord(), std::vector<std::u16string>{u"Text383"}) << "no option prompt on the command line";
  EXPECT_EQ(Calls(u"GetCommandEditOption("), 2u);
  EXPECT_NEAR(Reduce(StartUnits(path)[0].Angle - kPi / 2), 0.0, 1e-9) << "travel due south";
  // Without its line the dialog hands the choice to the option prompt, answered by keyword.
  vdClearPromptRecord();
  Answer({u"Text880"});
  EXPECT_EQ(RunPathEditJig(kEditOptions, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  ASSERT_EQ(vdPromptRecord().size(), 1u);
  EXPECT_EQ(vdPromptRecord().front().rfind(u"Text375[", 0), 0u) << "the option prompt";
}

// ---- guards and checks ----------------------------------------------------------------------------------

TEST_F(PathEditJigTest, GuidedVehiclesAndVerticalClearancePathsRefuseTheStartEditsWithoutADrag) {
  struct Case {
    const char *name;
    bool guided;
    int32_t mode;
    const char16_t *message;
  };
  const Case cases[] = {
      {"guided location", true, kEditLocation, u"DisplayMsgBox(10570, 0, 16"},
      {"guided heading", true, kEditHeading, u"DisplayMsgBox(10570, 0, 16"},
      {"guided grips", true, kEditGripSelect, u"DisplayMsgBox(10570, 0, 16"},
      {"clearance location", false, kEditLocation, u"DisplayMsgBox(10593, 0, 16"},
      {"clearance steering", false, kEditSteering, u"DisplayMsgBox(10593, 0, 16"},
      {"clearance ground check", false, kEditGroundConflict, u"DisplayMsgBox(10593, 0, 16"},
  };
  for (const Case &c : cases) {
    PathHeader *path = Place(car_, u"7,7");
    ASSERT_NE(path, nullptr) << c.name;
    if (c.guided) path->SpineVehicle->SpineVehicleCapability |= 4;
    else path->VerticalClearance = 1;
    reinterpret_cast<UIControlResetFn>(GetProcAddress(ui_, UI_CONTROL_RESET))();
    vdClearPromptRecord();
    gWatched = Watched{};
    GVSlot(gGlobals, 7840) = reinterpret_cast<void *>(&WatchingClearance);
    Answer({u"20,20"});
    EXPECT_EQ(RunPathEditJig(c.mode, path), 1) << c.name;
    EXPECT_EQ(Calls(c.message), 1u) << c.name;
    EXPECT_TRUE(vdPromptRecord().empty()) << c.name << ": no drag";
    EXPECT_EQ(vdPromptAnswers().size(), 1u) << c.name;
    vdPromptAnswers().clear();
    EXPECT_TRUE(gWatched.events.empty()) << c.name;
    EXPECT_NEAR(StartUnits(path)[0].Point.x, 7.0, 1e-12) << c.name;
  }
}

TEST_F(PathEditJigTest, TheDialogsAndTheExportRunWithoutADragAndEndAGivenEdit) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  const struct {
    int32_t mode;
    const char16_t *call;
  } cases[] = {{kEditPathExtract, u"HandlePathExportCommand()"},
               {kEditProperties, u"ConfigurePath(4060)"},
               {kEditReports, u"ConfigurePath(2006)"},
               {kEditModel, u"ConfigurePath(2007)"}};
  for (const auto &c : cases) {
    reinterpret_cast<UIControlResetFn>(GetProcAddress(ui_, UI_CONTROL_RESET))();
    vdClearPromptRecord();
    EXPECT_EQ(_impEditPathCommand(c.mode, path), 1) << c.mode;
    EXPECT_EQ(Calls(c.call), 1u) << c.mode;
    EXPECT_TRUE(vdPromptRecord().empty()) << c.mode;
    EXPECT_EQ(path->Editing, 0) << c.mode;
  }
  // Chosen at the option prompt, a dialog comes back to the option prompt.
  vdClearPromptRecord();
  Answer({u"Text878", u"Text880"});
  EXPECT_EQ(_impEditPathCommand(kEditOptions, path), 1);
  EXPECT_EQ(vdPromptRecord().size(), 2u);
  EXPECT_TRUE(vdPromptAnswers().empty());
}

TEST_F(PathEditJigTest, TheGroundConflictCheckSavesUndoDataThenChecksWithTheWaitDialog) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  GVSlot(gGlobals, 7840) = reinterpret_cast<void *>(&WatchingClearance);
  gWatched = Watched{};
  EXPECT_EQ(RunPathEditJig(kEditGroundConflict, path), 1);
  EXPECT_EQ(gWatched.events, (std::vector<std::u16string>{u"save", u"check 1"}));
}

TEST_F(PathEditJigTest, PlacingTheOutlineRaisesTheOutlineFlagOnlyWhilePicking) {
  PathHeader *path = DrivenCar();
  ASSERT_NE(path, nullptr);
  GVSlot(gGlobals, UISLOT_UpdatePathBasedOnOutlineValue) = reinterpret_cast<void *>(&WatchingOutline);
  reinterpret_cast<UIControlResetFn>(GetProcAddress(ui_, UI_CONTROL_RESET))();
  gWatched = Watched{};
  Answer({u"10,1", u"14,3", u""});
  EXPECT_EQ(RunPathEditJig(kEditPlaceOutline, path), 1);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_EQ(gWatched.events, (std::vector<std::u16string>{u"outline 1 1", u"outline 1 1"}));
  EXPECT_EQ(path->OutlineValue, 0);
  EXPECT_EQ(Calls(u"ShowOutlinePromptDialog()"), 1u);
  EXPECT_EQ(Calls(u"KillOutlinePromptDialog()"), 1u);
}

TEST_F(PathEditJigTest, TrimmingToTheEndDropsThePositionsAfterThePick) {
  PathHeader *path = DrivenCar();
  ASSERT_NE(path, nullptr);
  const int32_t before = PointCount(path);
  Answer({u"9,1"});
  EXPECT_EQ(_impEditPathCommand(kEditTrimToEnd, path), 1);
  EXPECT_LT(PointCount(path), before);
  EXPECT_GT(PointCount(path), 1);
  const sPoint end = PathPointUnits(static_cast<PathPoint *>(path->Points.Tail))[0].Point;
  EXPECT_LT(end.x, 12.0) << "the end is near the pick";
}

TEST_F(PathEditJigTest, UnexpectedStatusesSayWhatCameAndStillRunTheEndSteps) {
  PathHeader *path = Place(car_, u"0,0");
  ASSERT_NE(path, nullptr);
  // A pick the host cannot read is said by the host alone; an answer to the option prompt by the tool.
  const struct {
    int32_t mode;
    std::initializer_list<std::u16string> answers;
    std::u16string said;
  } cases[] = {
      {kEditLocation, {u"~1,1", u"whatever"}, u"\"whatever\" is not a point, an angle or an option of this prompt.\n"},
      {kEditOptions, {u"whatever"}, u"\"whatever\" is not an option of this prompt.\n"}};
  for (const auto &c : cases) {
    vdClearCommandLineRecord();
    _impDropCurrentSelectionSet(0);
    Answer(c.answers);
    EXPECT_EQ(RunPathEditJig(c.mode, path), -1) << c.mode;
    EXPECT_EQ(vdCommandLineRecord(), c.said) << c.mode;
    EXPECT_NEAR(StartUnits(path)[0].Point.x, 0.0, 1e-12) << "the sample changed nothing";
    PathHeader *selected = nullptr;
    EXPECT_EQ(_impGetCurrentSelectionSetPath(&selected), 1);
    EXPECT_EQ(selected, path) << c.mode;
    // The entity was closed: it opens for write.
    VdDbObjectId id;
    ASSERT_EQ(GetCADObjectId(&path->HostData.HostEntityID, &id), 1);
    VdDbEntity *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk) << c.mode;
    entity->close();
  }
}

}  // namespace
