// The drive command loop, the path drag tool and the follow-mode starts on the delivered engine and
// user-interface modules loaded in this process: vehicles hung into an in-memory library through the
// engine's library slots, placed and driven by the host stand-in's drag driver from script lines.
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_DriveLoop.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_FollowStart.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "clay/CLAY_SETTINGS.h"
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
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kMicrometre = 1000;  // library units per millimetre

typedef int32_t (*StatusTextFn)(PathHeader *, int32_t);

// The independent compass bearing of a direction: degrees clockwise from north in [0, 360).
double Compass(double direction) {
  double b = std::fmod(90.0 - direction * 180.0 / kPi, 360.0);
  if (b < 0.0) b += 360.0;
  return b >= 360.0 - 1e-9 ? b - 360.0 : b;
}
double Reduce(double a) { return std::atan2(std::sin(a), std::cos(a)); }

int32_t SectionCount(PathHeader *path) {
  int32_t n = 0;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = static_cast<PathSection *>(s->Header.Next)) ++n;
  return n;
}

// What the drag tool drew last: the end of the drag copy's path at its last update.
struct Tentative {
  int32_t updates = 0;
  sPoint front{};
  int32_t sections = 0;
};
Tentative gTentative;
StatusTextFn gEngineStatusText = nullptr;
int32_t WatchingStatusText(PathHeader *path, int32_t display) {
  if (path && path->HostData.EditedInDrag && path->Silent && path->Points.Tail) {
    ++gTentative.updates;
    gTentative.front = PathPointUnits(static_cast<PathPoint *>(path->Points.Tail))[0].Point;
    gTentative.sections = SectionCount(path);
  }
  return gEngineStatusText(path, display);
}
// What the handler asked of the stepper: the section's request when it was handed over.
struct Requested {
  int32_t calls = 0;
  int32_t command = 0;
  double bearing = 0.0;
  uint32_t driveFlags = 0, stopFlags = 0;
  sPoint point{};
};
Requested gRequested;
typedef int32_t (*StepsFn)(PathHeader *, PathSection *, int32_t);
StepsFn gEngineSteps = nullptr;
int32_t WatchingSteps(PathHeader *path, PathSection *section, int32_t option) {
  if (section) {
    ++gRequested.calls;
    gRequested.command = section->Command;
    gRequested.bearing = section->RequestedBearing;
    gRequested.driveFlags = section->RequestedDriveFlags;
    gRequested.stopFlags = section->StopFlags;
    gRequested.point = section->RequestedPoint;
  }
  return gEngineSteps(path, section, option);
}

template <typename Fn>
Fn Slot(uint32_t offset) {
  return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
}

PathPoint *LastPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }
sPoint Front(PathHeader *path) { return PathPointUnits(LastPoint(path))[0].Point; }
int32_t PointCount(PathHeader *path) {
  int32_t n = 0;
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next)) ++n;
  return n;
}

class DriveLoopTest : public HostModulesTest {
 protected:
  void SetUp() override {
    gTentative = Tentative{};
    gRequested = Requested{};
    ASSERT_NO_FATAL_FAILURE(LoadHostModules());
    gEngineStatusText = Slot<StatusTextFn>(7432);
    ASSERT_NE(gEngineStatusText, nullptr);
    GVSlot(gGlobals, 7432) = reinterpret_cast<void *>(&WatchingStatusText);
    gEngineSteps = Slot<StepsFn>(7496);
    ASSERT_NE(gEngineSteps, nullptr);
    GVSlot(gGlobals, 7496) = reinterpret_cast<void *>(&WatchingSteps);
    GVInt32(gGlobals, 43660) &= ~(2 | 16);  // no option dialogs
    ASSERT_NO_FATAL_FAILURE(OpenDrawingAndLibrary());
    car_ = MakeCar();
  }

  size_t Calls(const std::u16string &prefix) const { return VrxCountCalls(UICalls(), prefix); }
  // A car placed at at, heading east.
  PathHeader *PlaceCar(const char16_t *at = u"0,0") {
    Answer({at, u"<0"});
    PathHeader *path = nullptr;
    EXPECT_EQ(PositionVehicleCommand(&path, car_, 1100), 1);
    return path;
  }
  static double Value(int32_t key) {
    double v = -999.0;
    GetValuePromptValue(key, &v, 0);
    return v;
  }
  static void SetValue(int32_t key, double v) { GetValuePromptValue(key, &v, 1); }
  static double RealVariable(const char16_t *name) {
    VdHostVariable v;
    return vdGetHostVariable(name, &v) == Vd_eOk ? v.real : -99.0;
  }
  static int32_t IntVariable(const char16_t *name) {
    VdHostVariable v;
    return vdGetHostVariable(name, &v) == Vd_eOk ? v.integer : -99;
  }
  static VdDbObjectId AddToModelSpace(VdDbEntity *entity) {
    VdDbObjectId id;
    entity->setDatabaseDefaults(vdDocDatabase());
    EXPECT_EQ(InsertEntityIntoModelSpaceAndClose(vdDocDatabase(), entity, &id), 0);
    return id;
  }

  ObjectMapEntry *car_ = nullptr;
};

// ---- the arithmetic ------------------------------------------------------------------------------------

TEST(DriveArithmeticTest, CompassBearingsFixedTurnsAndCompassDirections) {
  // The table, then random directions in every quadrant against the independent compass.
  const struct {
    double direction, bearing;
  } table[] = {{0.0, 90.0}, {kPi / 2, 0.0}, {kPi, 270.0}, {-kPi / 2, 180.0}, {-3 * kPi / 2, 0.0}, {kPi / 4, 45.0}};
  for (const auto &row : table) EXPECT_NEAR(CompassBearing(row.direction), row.bearing, 1e-9) << row.direction;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> angle(-3 * kPi, 3 * kPi);
  for (int32_t i = 0; i < 400; ++i) {
    const double a = angle(random);
    const double b = CompassBearing(a);
    EXPECT_GE(b, 0.0);
    EXPECT_LT(b, 360.0);
    EXPECT_NEAR(std::cos(b * kPi / 180), std::cos(Compass(a) * kPi / 180), 1e-9) << a;
    EXPECT_NEAR(std::sin(b * kPi / 180), std::sin(Compass(a) * kPi / 180), 1e-9) << a;
    // A compass bearing turned back gives the direction.
    EXPECT_NEAR(Reduce(DirectionOfCompassBearing(b) - a), 0.0, 1e-9) << a;
  }
  const struct {
    double degrees, radians;
  } turns[] = {{-370.0, 10.0}, {370.0, 10.0}, {0.0, 0.0}, {-90.0, 90.0}, {190.0, 170.0}, {540.0, 180.0}, {45.0, 45.0}};
  for (const auto &row : turns) EXPECT_NEAR(FixedTurnAngle(row.degrees), row.radians * kPi / 180, 1e-12) << row.degrees;
  EXPECT_NEAR(DirectionOfCompassBearing(45.0), kPi / 4, 1e-12);
  EXPECT_NEAR(DirectionOfCompassBearing(180.0), -kPi / 2, 1e-12);
}

TEST(DriveArithmeticTest, DirectionSwitchesOnlyAtItsThresholds) {
  const double q = kPi / 4, e = 1e-9;
  const struct {
    int32_t from;
    double alpha, beta;
    int32_t to;
  } table[] = {
      // Forward: reverse when the cursor is behind the rear (|beta| < pi/4) and not ahead (|alpha| <= 3pi/4).
      {0, 0.0, 0.0, 1},          {0, 3 * q, q - e, 1},   {0, -3 * q, -(q - e), 1}, {0, 3 * q + e, 0.0, 0},
      {0, 0.0, q, 0},            {0, 0.0, -q, 0},        {0, kPi, 0.0, 0},
      // Reverse: forward when the cursor is ahead of the front (|alpha| > 3pi/4) and |beta| >= pi/4.
      {1, kPi, kPi, 0},          {1, 3 * q + e, q, 0},   {1, -(3 * q + e), -q, 0}, {1, 3 * q, kPi, 1},
      {1, kPi, q - e, 1},        {1, 0.0, kPi, 1},
  };
  for (const auto &row : table)
    EXPECT_EQ(SwitchedDirection(row.from, row.alpha, row.beta), row.to) << row.from << " " << row.alpha << " " << row.beta;
}

// ---- the drag tool -------------------------------------------------------------------------------------

TEST_F(DriveLoopTest, APickCommitsWhatTheDragShowedAndSamplesNeverAccumulate) {
  // Two identical cars: one dragged back and forth a hundred times before the pick, one picked at once.
  PathHeader *dragged = PlaceCar(u"0,0");
  ASSERT_NE(dragged, nullptr);
  for (int32_t i = 0; i < 50; ++i) Answer({u"~20,6", u"~14,-4"});
  Answer({u"~18,5", u"18,5", u""});
  EXPECT_EQ(DragDriveCommand(&dragged, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  const Tentative shown = gTentative;
  ASSERT_GT(shown.updates, 100);

  PathHeader *picked = PlaceCar(u"0,0");
  ASSERT_NE(picked, nullptr);
  Answer({u"18,5", u""});
  EXPECT_EQ(DragDriveCommand(&picked, 1100), 1);

  EXPECT_EQ(SectionCount(dragged), 1);
  EXPECT_EQ(SectionCount(picked), 1);
  EXPECT_EQ(PointCount(dragged), PointCount(picked));
  EXPECT_EQ(Front(dragged).x, Front(picked).x);
  EXPECT_EQ(Front(dragged).y, Front(picked).y);
  // What the last drag sample drew is what the pick committed.
  EXPECT_EQ(shown.sections, 1);
  EXPECT_EQ(shown.front.x, Front(dragged).x);
  EXPECT_EQ(shown.front.y, Front(dragged).y);
  // The car drove to the pick: its front path location point ends on it within the drive-to tolerance.
  const PathSection *section = static_cast<PathSection *>(dragged->Sections.Head);
  const sPoint reached = LastPoint(dragged)->FrontPathLocationPoint;
  EXPECT_LT(std::hypot(reached.x - 18.0, reached.y - 5.0), std::max(section->Model->MaxDriveToErrorInDU, 0.05));
  EXPECT_NEAR(section->RequestedPoint.x, 18.0, 1e-12);
}

TEST_F(DriveLoopTest, CancelLeavesThePathAsItWasAndEnterEndsTheDrive) {
  PathHeader *path = PlaceCar(u"100,-50");
  ASSERT_NE(path, nullptr);
  Answer({u"130,-50", u"~150,-40", u"~160,-20", u"*CANCEL*"});
  EXPECT_EQ(RunPathDragJig(path, 1100), 0);
  EXPECT_EQ(SectionCount(path), 1) << "the pick before the cancel stays";
  const sPoint before = Front(path);
  const int32_t points = PointCount(path);
  Answer({u"~150,-40", u"*CANCEL*"});
  EXPECT_EQ(RunPathDragJig(path, 1101), 0);
  EXPECT_EQ(SectionCount(path), 1);
  EXPECT_EQ(PointCount(path), points);
  EXPECT_EQ(Front(path).x, before.x);
  EXPECT_EQ(Front(path).y, before.y);
  // Enter while driving ends the drive with 1, changing nothing.
  Answer({u"~150,-40", u""});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1);
  EXPECT_EQ(PointCount(path), points);
  EXPECT_FALSE(InDragTool(path));
}

TEST_F(DriveLoopTest, OptionsAreNumberedAsOfferedAndActionsReturnToTheModeInForce) {
  PathHeader *path = PlaceCar();
  ASSERT_NE(path, nullptr);
  GVInt32(gGlobals, kUndoDepthOffset) = 0;
  vdClearPromptRecord();
  // No section yet: no DriveClickUndo, and Exit is option 11; the zoom returns to the drive.
  const double viewBefore = RealVariable(u"VIEWSIZE");
  Answer({u"~10,3", u"Text604", u"~10,3", u"Text610"});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1);
  const std::vector<std::u16string> &prompts = vdPromptRecord();
  ASSERT_GE(prompts.size(), 2u);
  EXPECT_EQ(prompts.front(),
            u"Text367[Text368/Text830/Text370/Text604/Text606/Text608/Text837/Text838/Text371/<Text610>]:");
  EXPECT_EQ(prompts.back(), prompts.front()) << "back in DriveClick after the zoom";
  EXPECT_NEAR(RealVariable(u"VIEWSIZE"), viewBefore * 0.5, 1e-9 * viewBefore);
  EXPECT_EQ(SectionCount(path), 0);

  // With a section and an undo nesting above 2 both are offered.
  Answer({u"12,2", u""});
  ASSERT_EQ(RunPathDragJig(path, 1100), 1);
  ASSERT_EQ(SectionCount(path), 1);
  GVInt32(gGlobals, kUndoDepthOffset) = 3;
  vdClearPromptRecord();
  Answer({u"Text372", u""});
  EXPECT_EQ(RunPathDragJig(path, 1101), 1);
  EXPECT_EQ(vdPromptRecord().front(), u"Text367[Text368/Text830/Text370/Text604/Text606/Text608/Text837/Text838/"
                                      u"Text371/Text372/Text850/<Text610>]:");
  EXPECT_EQ(SectionCount(path), 0) << "DriveClickUndo dropped the section";
  EXPECT_EQ(vdPromptRecord().size(), 2u) << "and the drive went on";
  // Undo ends the drive with 1.
  Answer({u"Text850", u"~40,40"});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1);
  EXPECT_EQ(vdPromptAnswers().size(), 1u) << "nothing asked after the undo";
  vdPromptAnswers().clear();
  // A dialog returns to the mode in force.
  vdClearPromptRecord();
  Answer({u"Text838", u""});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1);
  EXPECT_EQ(Calls(u"ConfigurePath(4060)"), 1u);
  EXPECT_EQ(vdPromptRecord().size(), 2u);
}

TEST_F(DriveLoopTest, TheBearingPickTakesTheNearestSegmentAndTheAngleSettingsComeBack) {
  PathHeader *path = PlaceCar(u"-30,-30");
  ASSERT_NE(path, nullptr);
  AddToModelSpace(new VdDbLine({0, 0, 0}, {10, 10, 0}));
  VdHostVariable base{VdHostVariableType::kReal, 0.3, 0, {}, {}}, sense{VdHostVariableType::kInteger, 0.0, 1, {}, {}};
  vdSetHostVariable(u"ANGBASE", base);
  vdSetHostVariable(u"ANGDIR", sense);
  GVInt32(gGlobals, kDriveFlagOffsetC) = 0;
  Answer({u"~-20,-25", u"Text370", u"2,2", u""});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  double stored = 0.0;
  std::memcpy(&stored, reinterpret_cast<char *>(gGlobals) + kPickedBearingOffset, sizeof stored);
  EXPECT_EQ(stored, std::atan2(-10.0, -10.0));
  EXPECT_EQ(GVInt32(gGlobals, kPickedBearingSetOffset), 1);
  EXPECT_EQ(GVInt32(gGlobals, kDriveFlagOffsetC), 1);
  EXPECT_EQ(Calls(u"ShowValuePromptDialog(1101)"), 1u) << "the drive went on by bearing";
  EXPECT_EQ(RealVariable(u"ANGBASE"), 0.3);
  EXPECT_EQ(IntVariable(u"ANGDIR"), 1);

  // Asked for by the value-prompt dialog while dragging, the pick ends the drag as its keyword would.
  vdClearPromptRecord();
  Answer({u"@ValuePrompt 100=1115", u"~-20,-25", u"9,9", u""});
  EXPECT_EQ(RunPathDragJig(path, 1101), 1) << Utf16ToUtf8(vdCommandLineRecord());
  std::memcpy(&stored, reinterpret_cast<char *>(gGlobals) + kPickedBearingOffset, sizeof stored);
  EXPECT_EQ(stored, std::atan2(-10.0, -10.0));
  EXPECT_GE(Calls(u"KillValuePromptDialog()"), 2u);
  EXPECT_EQ(RealVariable(u"ANGBASE"), 0.3);
  EXPECT_EQ(IntVariable(u"ANGDIR"), 1);
}

TEST_F(DriveLoopTest, APickedJointIsAdjustedAndEnterThereReturnsToTheDrive) {
  PathHeader *path = PlaceCar(u"0,0");
  ASSERT_NE(path, nullptr);
  VdHostVariable base{VdHostVariableType::kReal, 0.25, 0, {}, {}}, sense{VdHostVariableType::kInteger, 0.0, 1, {}, {}};
  vdSetHostVariable(u"ANGBASE", base);
  vdSetHostVariable(u"ANGDIR", sense);
  const sPoint start = PathPointUnits(static_cast<PathPoint *>(path->Points.Head))[0].Point;
  // A pick on the car by its front picks joint 0; Enter there goes back to driving, Enter again ends.
  Answer({u"-0.3,0.2", u"~5,5", u"", u""});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  // Each pass shows its tutor page: DriveClick, DriveClickAdjust, DriveClick.
  EXPECT_EQ(Calls(u"ShowTutorPage(1100)"), 2u);
  EXPECT_EQ(Calls(u"ShowTutorPage(1108)"), 1u);
  EXPECT_EQ(PathPointUnits(static_cast<PathPoint *>(path->Points.Head))[0].Point.x, start.x) << "nothing moved";
  EXPECT_EQ(SectionCount(path), 0);
  // By its rear it picks joint 1, whose angle is taken against the reversed heading; a pick commits it.
  Answer({u"-2.4,0.2", u"<30", u""});
  EXPECT_EQ(RunPathDragJig(path, 1100), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_NEAR(Reduce(PathPointUnits(static_cast<PathPoint *>(path->Points.Head))[0].Angle - (kPi / 6 + kPi)), 0.0, 1e-9);
  // The drawing's angle settings are as they were.
  EXPECT_EQ(RealVariable(u"ANGBASE"), 0.25);
  EXPECT_EQ(IntVariable(u"ANGDIR"), 1);
}

// ---- the per-sample handler ----------------------------------------------------------------------------

TEST_F(DriveLoopTest, ASampleInTheDeadZoneOnlyShowsTheSteeredBearing) {
  PathHeader *path = PlaceCar(u"5,5");
  ASSERT_NE(path, nullptr);
  ShowValuePromptDialog(path, 1100);
  ClearDragStart(path);
  PathPoint *last = LastPoint(path);
  last->PhysicalSteeringAngle = 0.2;
  const UnitLocation &front = PathPointUnits(last)[0];
  const double zone = DeadZone(path);
  ASSERT_GT(zone, 0.0);
  const sPoint near{front.Point.x + 0.5 * zone, front.Point.y, 0.0};
  int32_t option = 1100, direction = 0;
  PathSection *section = reinterpret_cast<PathSection *>(1);
  SetValue(201, 55.0);
  EXPECT_EQ(InteractiveDriveHandler(path, &option, &direction, &near, &section), 1);
  EXPECT_EQ(section, nullptr);
  EXPECT_EQ(SectionCount(path), 0);
  // The steered unit's travel (its angle points rearwards) plus the steering.
  EXPECT_NEAR(Value(301), Compass(front.Angle + kPi + 0.2), 1e-9);
  EXPECT_EQ(Value(201), 0.0);
}

TEST_F(DriveLoopTest, BearingKeysTurnTowardsTheCursor) {
  struct Case {
    const char *name;
    std::vector<std::pair<int32_t, double>> keys;
    sPoint cursor;
    double bearing;  // the expected RequestedBearing, the car heading east
  };
  const double given = 100.0 * kPi / 180;
  const Case cases[] = {
      {"a given bearing on the cursor's side", {{800, 1}, {802, given}}, {20, 30, 0}, given},
      {"the given bearing turned by pi behind the reference", {{800, 1}, {802, given}}, {20, -30, 0}, given - kPi},
      {"a fixed turn to the left", {{200, 1}, {202, 30}}, {20, 10, 0}, 30.0 * kPi / 180},
      {"a fixed turn to the right", {{200, 1}, {202, -30}}, {20, -10, 0}, -30.0 * kPi / 180},
      {"a compass bearing", {{300, 1}, {302, 135}}, {20, -10, 0}, -45.0 * kPi / 180},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *path = PlaceCar(u"0,0");
    ASSERT_NE(path, nullptr);
    ShowValuePromptDialog(path, 1101);
    for (const auto &[key, value] : c.keys) SetValue(key, value);
    ClearDragStart(path);
    int32_t option = 1101, direction = 0;
    PathSection *section = nullptr;
    EXPECT_EQ(InteractiveDriveHandler(path, &option, &direction, &c.cursor, &section), 1);
    ASSERT_NE(section, nullptr);
    ASSERT_EQ(gRequested.calls, 1);
    EXPECT_EQ(gRequested.command, 3);
    EXPECT_EQ(gRequested.driveFlags, 16u);
    EXPECT_EQ(gRequested.stopFlags, 256u);
    EXPECT_EQ(gRequested.point.x, c.cursor.x);
    EXPECT_EQ(gRequested.point.y, c.cursor.y);
    EXPECT_NEAR(Reduce(gRequested.bearing - c.bearing), 0.0, 1e-9);
    gRequested = Requested{};
    EXPECT_EQ(direction, 0);
    EXPECT_GE(Value(201), 0.0);
    EXPECT_LE(Value(201), 180.0);
  }
}

TEST_F(DriveLoopTest, ACursorBehindTheCarReversesAndAheadDrivesForward) {
  PathHeader *path = PlaceCar(u"0,0");
  ASSERT_NE(path, nullptr);
  ShowValuePromptDialog(path, 1100);
  int32_t option = 1100, direction = 0;
  PathSection *section = nullptr;
  const sPoint behind{-25, 1, 0}, ahead{30, 2, 0};
  EXPECT_EQ(InteractiveDriveHandler(path, &option, &direction, &behind, &section), 1);
  EXPECT_EQ(direction, 1);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->Direction, 1);
  // The next sample starts again from the state the drag began with.
  ClearDragStart(path);
  EXPECT_EQ(InteractiveDriveHandler(path, &option, &direction, &ahead, &section), 1);
  EXPECT_EQ(direction, 0);
  EXPECT_EQ(SectionCount(path), 1);
}

// ---- the loop and its guards -----------------------------------------------------------------------------

TEST_F(DriveLoopTest, GuardsRefuseVehiclesAndPathsTheModeCannotDrive) {
  PathHeader *path = PlaceCar();
  ASSERT_NE(path, nullptr);
  path->SpineVehicle->SpineVehicleCapability |= 4;  // a guided vehicle
  EXPECT_EQ(_impDriveCommand(1100, path), -1);
  EXPECT_EQ(Calls(u"DisplayMsgBox(10570, 0, 16"), 1u);
  // Inside the loop the same refusal goes on (one-shot: it ends with 1).
  EXPECT_EQ(MainDriveCommandHandlerLoop(1101, path, nullptr), 1);
  EXPECT_EQ(Calls(u"DisplayMsgBox(10570, 0, 16"), 2u);
  path->SpineVehicle->SpineVehicleCapability &= ~(4 | 8);
  EXPECT_EQ(_impDriveCommand(1111, path), -1);
  EXPECT_EQ(Calls(u"DisplayMsgBox(10573, 0, 16"), 1u);
  path->VerticalClearance = 1;
  EXPECT_EQ(MainDriveCommandHandlerLoop(1100, path, nullptr), 1);
  EXPECT_EQ(Calls(u"DisplayMsgBox(10593, 0, 16"), 1u);
  EXPECT_TRUE(vdPromptAnswers().empty());
  path->VerticalClearance = 0;
  // DrivePark on a path only redraws it.
  const int32_t points = PointCount(path);
  EXPECT_EQ(MainDriveCommandHandlerLoop(1112, path, nullptr), 1);
  EXPECT_EQ(PointCount(path), points);
  EXPECT_EQ(SectionCount(path), 0);
  EXPECT_FALSE(path->Editing) << "closed after the loop";
}

TEST_F(DriveLoopTest, NewPathsRunInOneFrameAndNeedTheVehicleInTheLibrary) {
  PathHeader *path = PlaceCar();
  ASSERT_NE(path, nullptr);
  // Fifty new paths, each placed, then the leave keyword.
  for (int32_t i = 0; i < 50; ++i) Answer({u"New", WFormatString(u"%d,40", i * 10), u"<90"});
  Answer({u"Text602"});
  EXPECT_EQ(MainDriveCommandHandlerLoop(-1106, path, nullptr), 1) << Utf16ToUtf8(vdCommandLineRecord());
  EXPECT_TRUE(vdPromptAnswers().empty());
  int32_t paths = 0;
  for (auto *e = static_cast<MelbrinCadEntity *>(path->HostData.Settings->EntityList.Head); e;
       e = static_cast<MelbrinCadEntity *>(e->Header.Next))
    paths += e->Header.StructID == STRUCTID_PathHeader;
  EXPECT_EQ(paths, 51);
  EXPECT_NE(vdPromptRecord().back().find(u"Text419[Text420/Text369/Manual/Text422/Text423/Text424/Text399/Text358/"
                                          u"Text359/Text425/<Text602>]:"),
            std::u16string::npos);

  // Without the vehicle's entry in the path's library a new path cannot be made.
  ObjectMapEntry *entry = nullptr;
  for (auto *e = static_cast<ObjectMapEntry *>(path->VehicleData->ObjectMap.Head); e;
       e = static_cast<ObjectMapEntry *>(e->Header.Next))
    if (e->General.ID == path->SpineVehicle->VehicleOMID) entry = e;
  ASSERT_NE(entry, nullptr);
  entry->General.Deleted = 1;
  Answer({u"New"});
  EXPECT_EQ(MainDriveCommandHandlerLoop(-1106, path, nullptr), -1);
  entry->General.Deleted = 0;
}

// ---- the follow starts and the scale check -----------------------------------------------------------------

TEST_F(DriveLoopTest, FollowStartsNeedTwoPointsAndPositionOnlyWithoutAPath) {
  // An object of one point: the pick's result, nothing built.
  auto *single = new VdDbPolyline();
  single->setVertices({{50, 50}});
  AddToModelSpace(single);
  PathHeader *path = nullptr;
  Answer({u"#last"});
  EXPECT_EQ(FollowEntity(&path, car_), 1);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(Calls(u"GetFollowSettings"), 0u);

  auto *line = new VdDbPolyline();
  line->setVertices({{0, -80}, {80, -80}});
  AddToModelSpace(line);
  // No path and the option word at 1: the vehicle is placed first (two placement answers), then follows.
  GVInt32(gGlobals, kFollowPositionsOffset) = 1;
  Answer({u"20,-80", u"0,-80", u"<0"});
  EXPECT_EQ(FollowEntity(&path, car_), 1) << Utf16ToUtf8(vdCommandLineRecord());
  ASSERT_NE(path, nullptr);
  EXPECT_TRUE(vdPromptAnswers().empty());
  EXPECT_GT(SectionCount(path), 0);
  // Every step of the followed path keeps its front path location point on the picked line.
  int32_t steps = 0;
  double furthest = -1.0;
  for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = static_cast<PathPoint *>(p->Header.Next), ++steps) {
    EXPECT_NEAR(p->FrontPathLocationPoint.y, -80.0, 0.05) << "step " << steps;
    EXPECT_LE(p->FrontPathLocationPoint.x, 80.0 + 0.05) << "step " << steps;
    furthest = std::max(furthest, p->FrontPathLocationPoint.x);
  }
  EXPECT_GT(steps, 10);
  EXPECT_GT(furthest, 60.0);
  // With a path it is never placed, whatever the option word says.
  const int32_t sections = SectionCount(path);
  Answer({u"20,-80", u"@GetFollowSettings 0"});
  EXPECT_EQ(FollowEntity(&path, car_), 0) << "the settings dialog cancelled";
  EXPECT_EQ(SectionCount(path), sections);
  EXPECT_TRUE(vdPromptAnswers().empty());
}

TEST_F(DriveLoopTest, TheScaleIsCheckedOnlyBeforeTheFirstObjectOutsideTheCivilEdition) {
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  ASSERT_NE(settings, nullptr);
  settings->AutoCheckScale = 1;
  EXPECT_EQ(PreDriveScaleCheck(), 1);
  EXPECT_EQ(Calls(u"CheckDrawingScale(203)"), 1u);
  GVInt32(gGlobals, 1116) = 1;
  EXPECT_EQ(PreDriveScaleCheck(), 1);
  EXPECT_EQ(Calls(u"CheckDrawingScale(203)"), 1u) << "the civil edition is never asked";
  GVInt32(gGlobals, 1116) = 0;
  ASSERT_NE(PlaceCar(), nullptr);
  EXPECT_EQ(PreDriveScaleCheck(), 1);
  EXPECT_EQ(Calls(u"CheckDrawingScale(203)"), 1u) << "a drawing with a program object is not asked";
}

}  // namespace
