// The turning template's kick-out against the reach of the body written here: each turn of the default
// template driven as the template drives it (its model, an approach when asked, one bearing section on
// lock), the body of every unit placed here as the rectangle of its body extents at every stored point,
// and the furthest any corner reaches across the start line away from the turn, less half the vehicle's
// width; the largest over every turn is the kick-out the template reports.
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_Template.h"
#include "drv/DRV_TemplateTurns.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFolders.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr uint32_t kLeft = 1;  // the drive flag of a left turn

int32_t NoCancel() { return 0; }
int32_t Show(HWND, const char16_t *, const char16_t *, int32_t) { return 1; }
int32_t Update(int32_t) { return 1; }
int32_t Kill() { return 1; }

class TemplateKickoutReach : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::filesystem::temp_directory_path() /
               ("ostr-kickout-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);
    PlatformSetKnownFolderRoot(scratch_.string());
    ASSERT_EQ(StartUp(1, u"Test Host", nullptr, nullptr), 1);
    GVSlot(gGlobals, SLOT_UIIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&NoCancel);
    GVSlot(gGlobals, SLOT_UIShowPleaseWaitDialog) = reinterpret_cast<void *>(&Show);
    GVSlot(gGlobals, SLOT_UIUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&Update);
    GVSlot(gGlobals, SLOT_UIKillPleaseWaitDialog) = reinterpret_cast<void *>(&Kill);
    drawing_ = NewDwgDrawing(1);
    ASSERT_NE(drawing_, nullptr);
    settings_ = AllocateDrawingSettings(drawing_, 0);
    ASSERT_NE(settings_, nullptr);
    settings_->DrawingUnits = FindUnitFromAbreviation(1, u"M");
    ASSERT_NE(settings_->DrawingUnits, nullptr);
    block_ = NewDwgBlock(drawing_);
    ASSERT_NE(block_, nullptr);
    PlatformSetSleepOff(true);
  }
  void TearDown() override {
    PlatformSetSleepOff(false);
    ReleaseDrawingSettings(&settings_);
    DropDwgDrawing(&drawing_);
    ShutDown();
    PlatformSetKnownFolderRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  std::filesystem::path scratch_;
  DwgEntityDrawing *drawing_ = nullptr;
  DrawingSettings *settings_ = nullptr;
  DwgEntityBlock *block_ = nullptr;
};

// One section as the template fills it: the last while new or without a command, else a new one.
PathSection *Section(PathHeader *path, int32_t command, uint32_t flags, double length) {
  PathSection *s = PathLastSection(path);
  if (!s || !((s->StatusFlags & kSectionNew) || s->Command == 0)) s = CreatePathSection(path, nullptr, nullptr);
  s->Command = command;
  s->Direction = 0;
  s->DriveMode = 0;
  s->RequestedDriveFlags = flags;
  s->StopFlags = kStopAtLength;
  s->RequestedUnitA = s->RequestedUnitB = 0;
  s->RequestedLengthInDU = length;
  s->RequestedSteeringAngle = 0.0;
  s->RequestedSideOverturnInDU = s->RequestedForwardOverturnInDU = 0.0;
  s->ClearStepCache = 1;
  return s;
}

// The furthest reach (metres, beyond half the width) of the bodies of path over the turn of a degrees,
// driven as the template drives it; *turned: whether the turn's section failed.
double TurnReach(const TemplatePrinterOptions &o, DwgEntity *target, PathHeader *path, double a, bool *failed) {
  const bool right = o.TurnLeft == 0, vertical = o.VerticalStart != 0;
  EXPECT_EQ(ConfigureTemplateModel(&o, target, path), 1);
  const double factor = TemplatePathFactor(path);
  PathPoint *first = PathFirstPoint(path);
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = first->VirtualSecondarySteeringAngle = 0.0;
  if ((o.DrawingFlags & TEMPLATE_Approach) && o.ApproachLength.Unit && o.ApproachLength.Value >= 0.0) {
    PathSection *s = Section(path, 2, kLeft, TemplateLengthInDB(o.ApproachLength) * factor);
    s->RequestedRearSteering = 0.5;
    CalculateSectionSteps(path, s, 0);
  }
  const auto *model = static_cast<PathModel *>(path->Models.Tail);
  const double radius = model->CalculatedSteering[0]->MinCenterLineRadius;
  const double arc = 2.0 * kPi * radius * a / 360.0;
  const double side = std::max(0.0, TemplateLengthInDB(o.SideOverturn) * factor);
  const double exit = std::max(0.0, TemplateLengthInDB(o.ExitOverturn) * factor);
  EXPECT_LE(a, 280.0);
  const double start = PathPointUnits(first)[0].Angle, turn = (180.0 - a) * kPi / 180.0;
  PathSection *s = Section(path, 3, right ? kDriveRight : kLeft,
                           6.0 * path->SpineVehicle->OverallLength + arc + 5.0 * exit);
  s->RequestedBearing = modAngle(start + (right ? turn : -turn));
  s->RequestedSideOverturnInDU = side;
  s->RequestedForwardOverturnInDU = exit;
  CalculateSectionSteps(path, s, 0);
  *failed = (PathLastSection(path)->StatusFlags & 64u) != 0;

  SpineVehicle *v = path->SpineVehicle;
  double reach = -1e300;
  for (PathPoint *p = PathFirstPoint(path); p; p = NextRecord(p))
    for (int32_t u = 0; u < v->NumberOfSpines; ++u) {
      const SpineUnit &unit = SpineVehicleUnits(v)[u];
      const UnitLocation &l = PathPointUnits(p)[u];
      const double c = std::cos(l.Angle), n = std::sin(l.Angle);
      for (double x : {unit.BodyMinX, unit.BodyMaxX})
        for (double y : {unit.BodyMinY, unit.BodyMaxY}) {
          const double px = l.Point.x + x * c - y * n, py = l.Point.y + x * n + y * c;
          const double across = vertical ? px : py;
          reach = std::max(reach, right ? -across : across);
        }
    }
  PathDropSectionToEnd(path, PathFirstSection(path));
  return (reach - v->OverallWidth / 2.0) / (1e6 * factor);
}

// The default template of the tractor with semitrailer, turning right and left, started horizontally
// and vertically: the reach of its bodies over every turn, and the template's notes.
TEST_F(TemplateKickoutReach, KickoutIsTheReachOfTheBodiesOverEveryTurn) {
  struct Variant {
    const char *name;
    int32_t turnLeft, vertical;
    TestVehicle (*make)();
  };
  for (const Variant &var : {Variant{"default", -1, -1, +[] { return MakeTractorSemitrailer(); }},
                             Variant{"left", 1, 0, +[] { return MakeTractorSemitrailer(); }},
                             Variant{"right, vertical", 0, 1, +[] { return MakeTractorSemitrailer(); }},
                             Variant{"bus", -1, -1, +[] { return MakeBus(); }},
                             Variant{"rigid truck, left", 1, 0, +[] { return MakeRigidTruck(); }},
                             Variant{"drawbar", -1, -1, +[] { return MakeDrawbarCombination(); }},
                             Variant{"road train", -1, -1, +[] { return MakeRoadTrain(); }}}) {
    SCOPED_TRACE(var.name);
    TestVehicle semi = var.make();
    TemplatePrinterOptions o{};
    ASSERT_EQ(GetDefaultTemplateOptions(&o, settings_), 1);
    if (var.turnLeft >= 0) o.TurnLeft = var.turnLeft;
    if (var.vertical >= 0) o.VerticalStart = var.vertical;
    PathHeader *path = nullptr;
    ASSERT_EQ(CreatePath(1, 0, 1.0, 0, drawing_, &path), 1);
    path->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    ASSERT_EQ(SetPathVehicle(path, semi.library, semi.vehicle), 1);
    PathPoint *first = PathFirstPoint(path);
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) PathPointUnits(first)[i].Angle = o.VerticalStart ? -kPi / 2 : 0.0;
    CalculateSpinePointsFromAngles(path, first, 1);
    double reach = -1e300;
    for (int32_t i = 0; i < 6; ++i) {
      bool failed = false;
      const double r = TurnReach(o, &block_->Entity, path, o.TurningAngles[i], &failed);
      std::printf("%s: turn %.0f: reach %.4f m%s\n", var.name, o.TurningAngles[i], r, failed ? " (stopped)" : "");
      reach = std::max(reach, r);
    }
    DropPath(&path);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Maximum kick out distance is %.2fm.", reach);
    DwgEntityView *view = NewDwgView(drawing_);
    DwgEntityBlock *whole = NewDwgBlock(drawing_);
    ASSERT_EQ(CreateTemplateForVehicle(&o, view, whole, semi.Entry(semi.vehicle), nullptr, 0, 6, 0), 1);
    const std::u16string notes = sCharPtr(view->PlotSettings.Notes);
    const std::string text(notes.begin(), notes.end());
    std::printf("%s: own reach %.6f m; notes: %s\n", var.name, reach, text.c_str());
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
}

}  // namespace
