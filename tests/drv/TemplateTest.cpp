// Vehicle turning templates: the defaults and standards, the design-standard bands, the notes, the text
// wrapping and title block, the annotation geometry (radius dimensions, circles, kerb, kick-out,
// clipping) against independent computations, and whole templates of factory vehicles in a started
// engine.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_Template.h"
#include "drv/DRV_TemplateTitle.h"
#include "drv/DRV_TemplateTurns.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinAnalytics.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinMessageBox.h"
#include "tests/common/RecordedHostText.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
// Multiplying by this turns degrees into radians: 90 * kDeg is kPi / 2.
constexpr double kDeg = kPi / 180.0;

// SetUp hands this to StartUp as a callback. The slot holds an untyped pointer, so the compiler
// does not check that Display has the signature the engine calls it with.
void InstallHostText() { GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display); }

// The user-interface doubles: the data folder, and a please-wait dialog whose cancel answers come from
// a queue.
int32_t DataFolder(char16_t *folder, int32_t chars) {
  const std::u16string f = u"/data/user";
  // The folder has 10 characters and needs a terminator as well, so a buffer of 10 is refused and
  // one of 11 is just enough.
  if (!folder || chars <= int32_t(f.size())) return -1;
  std::copy(f.begin(), f.end(), folder);
  folder[f.size()] = 0;
  return 1;
}
// A static inside a function gives the plain callback below and the tests one shared queue. It
// outlives a test, which is why SetUp empties it.
std::vector<int32_t> &CancelQueue() {
  static std::vector<int32_t> q;
  return q;
}
// The dialog calls in the order they came, shared and emptied between tests in the same way as the
// cancel answers.
std::vector<std::u16string> &DialogCalls() {
  static std::vector<std::u16string> calls;
  return calls;
}
// Each question takes one answer off the front, and an empty queue answers 0, which means carry
// on. A queue of {0, 0, 0, 0, 1} therefore cancels at the fifth question.
int32_t Cancelling() {
  if (CancelQueue().empty()) return 0;
  const int32_t a = CancelQueue().front();
  CancelQueue().erase(CancelQueue().begin());
  return a;
}
int32_t ShowDialog(HWND, const char16_t *title, const char16_t *text, int32_t range) {
  // One line holds the title, the text and the last digit of the range, so a range of 12 is
  // recorded as 2. Tests compare the beginning of the line.
  DialogCalls().push_back(std::u16string(u"show ") + title + u" | " + text + u" | " + std::u16string(1, char16_t(u'0' + range % 10)));
  return 1;
}
int32_t UpdateDialog(int32_t) { return 1; }
int32_t KillDialog() {
  // Recorded in the same list as the show calls, so a test can check that the dialog was closed
  // after it was opened.
  DialogCalls().push_back(u"kill");
  return 1;
}
// A made-up handle that is not null. It stands for no real window, so nothing may be drawn in it
// or sent to it.
HWND DocumentWindow() { return reinterpret_cast<HWND>(0x1234); }

// Widens byte by byte, which is right for ASCII only. The callers pass digits and add the degree
// sign as a separate UTF-16 literal.
std::u16string U(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Collects the direct children of parent in list order, and kind 0 takes them all. The order
// matters to the callers, which take the first line as a shaft or kerb and the next ones as arrows
// or hatching. The pointers are borrowed from the parent's list, and a parent without a list gives
// an empty vector.
std::vector<DwgEntity *> Entities(DwgEntity *parent, int32_t kind) {
  std::vector<DwgEntity *> out;
  if (LinkedList *list = DwgEntityList(parent))
    for (auto *e = static_cast<DwgEntity *>(list->Head); e; e = NextRecord(e))
      if (kind == 0 || e->Header.StructID == kind) out.push_back(e);
  return out;
}
// The cast is not checked, so e must already be known to be a text, as it is after filtering with
// STRUCTID_DwgEntityText.
std::u16string TextOf(DwgEntity *e) { return sCharPtr(reinterpret_cast<DwgEntityText *>(e)->Text); }
// Returns the first text that matches exactly, or null. A text that was wrapped or has a unit
// added is not found by its parts. Tests rely on the null to show that something was not drawn.
DwgEntityText *FindText(DwgEntity *parent, const std::u16string &text) {
  for (DwgEntity *e : Entities(parent, STRUCTID_DwgEntityText))
    if (TextOf(e) == text) return reinterpret_cast<DwgEntityText *>(e);
  return nullptr;
}
// Measures in the plane; z is ignored.
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Starts the engine afresh for each test, with a metre drawing, an empty block to draw into and a
// view whose plot settings receive the title and notes. The user-interface slots are left alone
// here; a test that needs the dialog, the data folder or the way-points calls InstallUIDoubles
// itself.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep test processes that run side by side out of each
    // other's folder.
    scratch_ = std::filesystem::temp_directory_path() /
               ("ostr-template-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);
    // This comes before StartUp, so that folders the engine looks up while starting already lie
    // under the scratch directory.
    PlatformSetKnownFolderRoot(scratch_.string());
    RecordedHostText::Lines().clear();
    ASSERT_EQ(StartUp(1, u"Test Host", InstallHostText, nullptr), 1);
    drawing_ = NewDwgDrawing(1);
    ASSERT_NE(drawing_, nullptr);
    settings_ = AllocateDrawingSettings(drawing_, 0);
    ASSERT_NE(settings_, nullptr);
    metre_ = FindUnitFromAbreviation(1, u"M");
    ASSERT_NE(metre_, nullptr);
    // The expected lengths throughout these tests are in metres, which holds because the drawing's
    // unit is set here before any defaults are asked for.
    settings_->DrawingUnits = metre_;
    block_ = NewDwgBlock(drawing_);
    view_ = NewDwgView(drawing_);
    ASSERT_NE(block_, nullptr);
    ASSERT_NE(view_, nullptr);
    // Keeps the pause at the end of a template from slowing the tests. The call also returns a
    // value, which the car's template test reads.
    PlatformSetSleepOff(true);
    // These three lists are shared by all tests in the process, so what an earlier test left
    // behind would otherwise be taken for this test's calls.
    CancelQueue().clear();
    DialogCalls().clear();
    RecordedWayPoints().clear();
  }
  // Undoes SetUp from the inside out: the settings and drawing go while the engine still runs,
  // then the engine stops, and the scratch folder is deleted last, when the folder root no longer
  // points to it. The error code overload keeps a failed delete from throwing.
  void TearDown() override {
    PlatformSetSleepOff(false);
    ReleaseDrawingSettings(&settings_);
    DropDwgDrawing(&drawing_);
    ShutDown();
    PlatformSetKnownFolderRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  // The defaults in the metre drawing.
  TemplatePrinterOptions Defaults() {
    TemplatePrinterOptions o{};
    EXPECT_EQ(GetDefaultTemplateOptions(&o, settings_), 1);
    return o;
  }
  // A temporary path of t in the metre drawing, its units at the template start of o; dropped by the caller.
  PathHeader *StartPath(const TestVehicle &t, const TemplatePrinterOptions &o) {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(1, 0, 1.0, 0, drawing_, &path), 1);
    // With this factor one path unit is a metre. The band test shows the scale: 17.0 with 1e-6 and
    // 17000.0 with 1e-3 are the same length.
    path->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
    PathPoint *first = PathFirstPoint(path);
    UnitLocation *u = PathPointUnits(first);
    // The angle points from the front of a unit to its rear, so 0 faces the vehicle along -x and
    // -kPi / 2 faces it along +y. The loop includes the index equal to the unit count, so the
    // location after the last unit is turned as well.
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) u[i].Angle = o.VerticalStart ? -kPi / 2 : 0.0;
    // The angles alone do not move anything; this places the units' points to agree with them,
    // starting from the first point.
    CalculateSpinePointsFromAngles(path, first, 1);
    return path;
  }
  // Must run after StartUp, since it writes into the global slots. The slots are untyped, so each
  // double has to keep the signature the engine expects. Call it before Defaults when the output
  // file matters, because the data folder is asked for there.
  void InstallUIDoubles() {
    GVSlot(gGlobals, SLOT_GetMyOstraneDataFolder) = reinterpret_cast<void *>(&DataFolder);
    GVSlot(gGlobals, SLOT_GetHostDocumentWindow) = reinterpret_cast<void *>(&DocumentWindow);
    GVSlot(gGlobals, SLOT_UIIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&Cancelling);
    GVSlot(gGlobals, SLOT_UIShowPleaseWaitDialog) = reinterpret_cast<void *>(&ShowDialog);
    GVSlot(gGlobals, SLOT_UIUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&UpdateDialog);
    GVSlot(gGlobals, SLOT_UIKillPleaseWaitDialog) = reinterpret_cast<void *>(&KillDialog);
    GVSlot(gGlobals, SLOT_LogDesktopAnalyticsWayPoint) = reinterpret_cast<void *>(&RecordAnalyticsWayPoint);
  }

  std::filesystem::path scratch_;
  DwgEntityDrawing *drawing_ = nullptr;
  DrawingSettings *settings_ = nullptr;
  // Borrowed from the engine's unit table and not released here. The tests compare it by address.
  ScalingUnitDetails *metre_ = nullptr;
  DwgEntityBlock *block_ = nullptr;
  // A template writes its title and notes into this view's PlotSettings, and the title block reads
  // them from there.
  DwgEntityView *view_ = nullptr;
};

// ---- Options, standards and bands ---------------------------------------------------------------------

TEST_F(TemplateTest, DefaultsFollowTheDrawingAndItsDefaultModel) {
  InstallUIDoubles();
  TemplatePrinterOptions o = Defaults();
  EXPECT_EQ(o.Standard, 1);
  EXPECT_EQ(o.Index, -1);
  EXPECT_EQ(o.Settings, settings_);
  // 63 is six set bits, one for each of the angles 30 to 180.
  EXPECT_EQ(o.AngleMask, 63u);
  // 0x33 is 0x01, 0x02, 0x10 and 0x20. The kerb bit 0x20 is on while the approach bit 0x40 is off,
  // so the 10 m approach length below is filled in but not driven.
  EXPECT_EQ(o.DrawingFlags, 0x33u);
  for (int32_t i = 0; i < kTemplateAngles; ++i) EXPECT_EQ(o.TurningAngles[i], 30.0 * (i + 1));
  // Pointers to members let one loop check both the unit and the value of each length option.
  const struct {
    const char *name;
    TemplateLength TemplatePrinterOptions::*field;
    double metres;
  } lengths[] = {{"limiting radius", &TemplatePrinterOptions::LimitingRadius, 10.0},
                 {"outline interval", &TemplatePrinterOptions::OutlineInterval, 0.3},
                 {"kerb offset", &TemplatePrinterOptions::KerbOffset, 0.3},
                 {"approach", &TemplatePrinterOptions::ApproachLength, 10.0},
                 {"outer circle", &TemplatePrinterOptions::OuterCircleRadius, 12.5},
                 {"inner circle", &TemplatePrinterOptions::InnerCircleRadius, 5.3},
                 {"side overturn", &TemplatePrinterOptions::SideOverturn, -1.0},
                 {"exit overturn", &TemplatePrinterOptions::ExitOverturn, -1.0}};
  // The two overturns default to -1, not 0; the notes test shows that a negative overturn gets no
  // sentence.
  for (const auto &l : lengths) {
    EXPECT_EQ((o.*l.field).Unit, metre_) << l.name;
    EXPECT_NEAR((o.*l.field).Value, l.metres, 1e-12) << l.name;
  }
  EXPECT_EQ(o.VehicleScale, 0.5);
  EXPECT_EQ(o.MaxOverturnAngle, 45.0);
  EXPECT_EQ(o.LimitByRadius, 0);
  // The remaining defaults are compared with the drawing's own model settings and not with fixed
  // numbers, so the test holds whatever those settings are.
  const PathModel &m = settings_->DefaultModelSettings;
  EXPECT_EQ(o.RadiusBasis, m.LimitSteeringRadiusBasis);
  EXPECT_EQ(o.SteeringMode, m.SteeringAndPathUnitOffset[0].SelectedMode);
  EXPECT_EQ(o.Speed, m.SteeringAndPathUnitOffset[0].SpeedInUnits);
  EXPECT_EQ(o.SpeedUnit, m.SteeringAndPathUnitOffset[0].SpeedUnits);
  EXPECT_EQ(o.LockToLockUnit, m.SteeringAndPathUnitOffset[0].LtoLUnits);
  EXPECT_EQ(std::u16string(o.OutputFile), u"/data/user/template.dxf");
  EXPECT_EQ(GetDefaultTemplateOptions(nullptr, settings_), -1);
  EXPECT_EQ(GetDefaultTemplateOptions(&o, nullptr), -1);

  // Without the user-interface module the engine's own user data folder stands in.
  GVSlot(gGlobals, SLOT_GetMyOstraneDataFolder) = nullptr;
  TemplatePrinterOptions alone = Defaults();
  const std::u16string file = alone.OutputFile;
  EXPECT_EQ(file, std::u16string(gGlobals->UserDataFolder) + u"/template.dxf");

  const TemplateStandard *table = nullptr;
  ASSERT_EQ(GetTemplateStandardsPtr(&table), 1);
  const int32_t expected[5][4] = {{1, 1, 10149, 10150}, {2, 256, 10151, 10151}, {3, 256, 10152, 10152},
                                  {4, 256, 10153, 10153}, {0, 0, 0, 0}};
  // The fifth row is read as well and must be all zeros.
  for (int32_t r = 0; r < 5; ++r) {
    EXPECT_EQ(table[r].ID, expected[r][0]);
    EXPECT_EQ(table[r].Kind, expected[r][1]);
    EXPECT_EQ(table[r].NameTextID, expected[r][2]);
    EXPECT_EQ(table[r].DescriptionTextID, expected[r][3]);
  }
  EXPECT_EQ(GetTemplateStandardsPtr(nullptr), -1);
}

// Runs each band through lookup and application. The bounds are checked around 17 m for standard
// 3: 17.0 falls in the band with a 120 degree turn, 16.99 in the one with 270.
TEST_F(TemplateTest, BandsChooseAStandardsValuesByVehicleLength) {
  const struct Case {
    const char *name;
    int32_t standard;
    double length;  // metres (path factor 1e-6)
    double angle, outer, inner, kerb;  // metres; kerb 0: no kerb
  } cases[] = {
      {"18 m, standard 3", 3, 18.0, 120, 12.5, 5.3, 1.2},
      {"17 m exactly, standard 3: lower bound inclusive", 3, 17.0, 120, 12.5, 5.3, 1.2},
      {"16.99 m, standard 3", 3, 16.99, 270, 12.5, 5.3, 0.8},
      {"24 m, standard 4", 4, 24.0, 120, 14.0, 6.0, 1.4},
      {"30 m, standard 4: open upper band", 4, 30.0, 120, 14.0, 5.0, 1.4},
      {"any length, standard 2: no kerb", 2, 12.0, 270, 12.5, 5.3, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const TemplateStandardBand *band = FindTemplateStandardBand(c.standard, c.length, 1e-6);
    ASSERT_NE(band, nullptr);
    // Fresh defaults for each case, because applying a band overwrites flags, angles and lengths
    // that the next case expects to find untouched.
    TemplatePrinterOptions o = Defaults();
    ApplyTemplateStandardBand(&o, band);
    // A standard asks for a single turn, so just the first bit is left and the first angle holds
    // it.
    EXPECT_EQ(o.AngleMask, 1u);
    EXPECT_EQ(o.TurningAngles[0], c.angle);
    const uint32_t kerbFlag = c.kerb > 0 ? 0x20u : 0u;
    // Without a kerb the sum is 0x1DB, with one 0x1FB. Among the bits are 0x08 for the separate
    // vehicle drawing, 0x40 for the approach, 0x80 for the outer circle and 0x100 for the inner
    // one.
    EXPECT_EQ(o.DrawingFlags, 0x1Bu | 0x80u | 0x40u | 0x100u | kerbFlag);
    EXPECT_EQ(o.LimitByRadius, 1);
    // Basis -5 measures the limiting radius at the inside of the body, as the notes test words it.
    EXPECT_EQ(o.RadiusBasis, -5);
    // The band's outer radius goes into two options, the limiting radius and the radius of the
    // outer circle.
    EXPECT_NEAR(o.LimitingRadius.Value, c.outer, 1e-12);
    EXPECT_NEAR(o.OuterCircleRadius.Value, c.outer, 1e-12);
    EXPECT_NEAR(o.InnerCircleRadius.Value, c.inner, 1e-12);
    EXPECT_NEAR(o.ApproachLength.Value, 10.0, 1e-12);
    // A band without a kerb leaves the default offset of 0.3 in place; it is the cleared flag that
    // keeps the kerb from being drawn.
    EXPECT_NEAR(o.KerbOffset.Value, c.kerb > 0 ? c.kerb : 0.3, 1e-12);
  }
  // The values go into the option's own unit; an unset unit leaves the option and its flag alone.
  TemplatePrinterOptions o = Defaults();
  o.OuterCircleRadius.Unit = FindUnitFromAbreviation(1, u"MM");
  ASSERT_NE(o.OuterCircleRadius.Unit, nullptr);
  o.KerbOffset.Unit = nullptr;
  ApplyTemplateStandardBand(&o, FindTemplateStandardBand(3, 18.0, 1e-6));
  // The band's 12.5 m becomes 12500 in an option that counts in millimetres.
  EXPECT_NEAR(o.OuterCircleRadius.Value, 12500.0, 1e-9);
  // The defaults start with 0x20 set, so this checks that the bit ends up cleared when the kerb
  // offset has no unit, although the band has a kerb of 1.2 m.
  EXPECT_EQ(o.DrawingFlags & 0x20u, 0u);
  // Bounds scale with the path factor; a standard without rows matches nothing.
  EXPECT_EQ(FindTemplateStandardBand(3, 17000.0, 1e-3)->TurningAngle, 120);
  EXPECT_EQ(FindTemplateStandardBand(3, 16999.0, 1e-3)->TurningAngle, 270);
  // Standard 1 has no bands, so callers have to be ready for a null result.
  EXPECT_EQ(FindTemplateStandardBand(1, 18.0, 1e-6), nullptr);
}

TEST_F(TemplateTest, NotesDescribeTheSettings) {
  char16_t kph[32] = u"", m[32] = u"";
  TemplatePrinterOptions base = Defaults();
  // Sets a known speed unit, so the design speed sentence does not depend on the model's default.
  base.SpeedUnit = FindUnitFromAbreviation(0, u"KPH");
  // The abbreviations come from the engine and are spliced into the expected sentences, so the
  // test checks the wording and not the spelling of a unit.
  GetUnitAbbreviation(base.SpeedUnit, kph, 32);
  GetUnitAbbreviation(metre_, m, 32);
  const std::u16string K = kph, M = m;
  // The mode chooses the first sentence and, when limit is set, the basis chooses the one about
  // the radius. With limit 0 the smallest possible arc is named instead. Overturn sentences appear
  // for positive distances, with the largest angle after them, and flag 0x20 adds the kerb
  // sentence.
  const struct Case {
    const char *name;
    int32_t mode, limit, basis;
    double side, exit;
    uint32_t flags;
    std::u16string notes;
  } cases[] = {
      {"instantaneous lock, no limit", 0, 0, -1, -1, -1, 0x13,
       u"  Turn(s) based upon instantaneous application of steering lock, i.e. no transition curve"
       u"  After transition, center of front axle follows smallest possible circular arc."},
      {"design speed, inner wheels", 1, 1, -1, -1, -1, 0x13,
       u"  Turn(s) based upon a design speed of 15.00" + K + u".   After transition, inner wheels follow an arc of minimum radius 10.00" + M + u". "},
      {"lock to lock, outer wheels", 2, 1, -2, -1, -1, 0x13,
       u"  Turn(s) based upon a lock to lock distance of 6.00" + M + u".   After transition, outer wheels follow an arc of minimum radius 10.00" + M + u". "},
      {"tangential, centre of front axle", 3, 1, -3, -1, -1, 0x13,
       u"  Turn(s) based upon front axle following a circular arc starting tangentially.   After transition, centre of front axle follows an arc of minimum radius 10.00" + M + u". "},
      {"basis -5 with overturns and kerb", 3, 1, -5, 2, 1.5, 0x33,
       u"  Turn(s) based upon front axle following a circular arc starting tangentially.   After transition, inside of body follows an arc of minimum radius 10.00" + M +
           u".   Side overturn distance = 2.00" + M + u".    Exit overturn distance = 1.50" + M + u".    Max overturn angle = 45.00deg.    Curb is located 0.30" + M + u" from the vehicle."},
      {"an unknown basis adds nothing", 0, 1, -6, -1, -1, 0x13,
       u"  Turn(s) based upon instantaneous application of steering lock, i.e. no transition curve"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from base, so nothing set for one case carries over to the next.
    TemplatePrinterOptions o = base;
    o.SteeringMode = c.mode;
    // The speed and the lock to lock distance are set in all cases but show up in the text for
    // modes 1 and 2 alone, which proves that the mode picks the value.
    o.Speed = 15.0;
    o.LockToLockDistance = 6.0;
    o.LockToLockUnit = metre_;
    o.LimitByRadius = c.limit;
    o.RadiusBasis = c.basis;
    o.SideOverturn.Value = c.side;
    o.ExitOverturn.Value = c.exit;
    o.DrawingFlags = c.flags;
    EXPECT_EQ(TemplateSettingsNotes(&o), c.notes);
  }
  // The kick-out against a standard's allowed value and the kerb.
  TemplatePrinterOptions o = base;
  const TemplateStandardBand *band = FindTemplateStandardBand(3, 18.0, 1e-6);  // kerb 1.2 m
  // 1.5 is beyond both the band's 1.2 and the 0.3 m kerb offset, so the text has the comparison
  // and the warning. The next call's 0.25 is below both and gets the comparison without a warning.
  EXPECT_EQ(TemplateKickoutNotes(&o, band, 1.5, 1e-6),
            u"  Maximum kick out distance is 1.50" + M + u" which exceeds the allowable value of 1.20" + M + u".  Warning the vehicle crosses the curb.");
  EXPECT_EQ(TemplateKickoutNotes(&o, band, 0.25, 1e-6),
            u"  Maximum kick out distance is 0.25" + M + u" which is within the allowable value of 1.20" + M + u".");
  // Without a band there is no allowed value to compare with, so the sentence ends after the
  // distance.
  EXPECT_EQ(TemplateKickoutNotes(&o, nullptr, 0.25, 1e-6), u"  Maximum kick out distance is 0.25" + M + u".");
  // No kick-out gives an empty string, so the caller can append the result without testing it.
  EXPECT_EQ(TemplateKickoutNotes(&o, band, 0.0, 1e-6), u"");
}

// ---- Title block and text lines ---------------------------------------------------------------------------

TEST_F(TemplateTest, TextLinesWrapByWidthOrCharacters) {
  const struct Case {
    const char *name;
    const char16_t *text;
    double width;
    int32_t chars, line, result;
    std::u16string out;
  } cases[] = {
      // height 1: 0.4 per character; a width of 4 holds 10 characters.
      {"first line by width", u"alpha beta gamma delta", 4.0, 0, 0, 1, u"alpha beta"},
      {"second line by width", u"alpha beta gamma delta", 4.0, 0, 1, 1, u"gamma"},
      {"last line", u"alpha beta gamma delta", 4.0, 0, 2, 1, u"delta"},
      {"line 5 of a two-line text: the last line", u"alpha beta gamma", 4.0, 0, 5, -1, u"gamma"},
      {"a word wider than the cell stays a line of its own", u"a extraordinarily b", 4.0, 0, 1, 1, u"extraordinarily"},
      {"and the words after it do not shift", u"a extraordinarily b", 4.0, 0, 2, 1, u"b"},
      {"20 characters without a width", u"twenty chars exactly here now", 0.0, 20, 0, 1, u"twenty chars exactly"},
      {"the break before the word that would pass 20", u"twenty chars exactly here now", 0.0, 20, 1, 1, u"here now"},
      {"neither width nor limit: every word a line", u"one two three", 0.0, 0, 1, 1, u"two"},
      {"runs of blanks are one separator", u"  one   two", 40.0, 0, 0, 1, u"one two"},
      {"an empty text", u"", 4.0, 0, 0, -1, u""},
      {"a text of blanks", u"   ", 4.0, 0, 0, -1, u""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer starts with junk in it, so an empty text passes only if the function really
    // writes a terminator.
    char16_t out[64] = u"junk";
    EXPECT_EQ(GetTemplateTextLine(c.text, 1.0, c.width, c.chars, c.line, out, 64), c.result);
    EXPECT_EQ(std::u16string(out), c.out);
  }
  char16_t small[4];
  // A buffer of four holds three characters and the terminator. The cut is silent: the result is
  // still 1.
  EXPECT_EQ(GetTemplateTextLine(u"alphabet", 1.0, 40.0, 0, 0, small, 4), 1);
  EXPECT_EQ(std::u16string(small), u"alp");
  // A null text is refused with -1.
  EXPECT_EQ(GetTemplateTextLine(nullptr, 1.0, 4.0, 0, 0, small, 4), -1);
}

// The whole layout follows from the extents of a 100 x 50 box placed in the block, so each
// expected coordinate can be worked out by hand from them.
TEST_F(TemplateTest, TitleBlockFramesTheBlockWithTitleAndNotes) {
  for (const bool withTitle : {true, false}) {
    SCOPED_TRACE(withTitle ? "with a title" : "with an empty title");
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    DwgEntityPLine *box = NewDwgPLine(&block->Entity);
    for (const auto &p : {sPoint{0, 0, 0}, sPoint{100, 0, 0}, sPoint{100, 50, 0}, sPoint{0, 50, 0}}) box->PLine.Add(&p, 0.0, 0, 0, nullptr);
    // The title block reads the title and notes from the view, so both are set before it is made.
    // The second round overwrites the first round's title with an empty one.
    CopyTosChar(SCHAR_TAG, &view_->PlotSettings.TitleLine1, withTitle ? u"northbound northbound northbound northbound northbound northbound northbound" : u"");
    CopyTosChar(SCHAR_TAG, &view_->PlotSettings.Notes, u"  First note.  Second note.");
    ASSERT_EQ(CreateTemplateTitleBlock(view_, block), 1);

    // u = 0.5 x 0.02 x 100 = 1.
    DwgEntityText *id = nullptr;
    // Found by how it begins, since the rest of the text is not fixed by this test.
    for (DwgEntity *e : Entities(&block->Entity, STRUCTID_DwgEntityText))
      if (TextOf(e).rfind(u"Pelorin", 0) == 0) id = reinterpret_cast<DwgEntityText *>(e);
    ASSERT_NE(id, nullptr);
    // The frame's left edge is at -1, and text is set in by 0.2 from it.
    EXPECT_NEAR(id->InsertPoint.x, -0.8, 1e-12);
    EXPECT_NEAR(id->InsertPoint.y, -1.0, 1e-12);
    EXPECT_NEAR(id->Height, 1.0, 1e-12);
    // The frame and the strip (closed), the divider (open).
    std::vector<std::vector<sPoint>> rectangles, open;
    for (DwgEntity *e : Entities(&block->Entity, STRUCTID_DwgEntityPLine)) {
      auto *p = reinterpret_cast<DwgEntityPLine *>(e);
      // The box is a polyline of the same block, so it is skipped by address or it would be
      // counted with the title block's own.
      if (p == box) continue;
      std::vector<sPoint> v;
      for (sPLineVertex *x = p->PLine.GetFirstVertex(); x; x = x->NextVertex()) v.push_back(x->Point);
      (p->PLine.Closed ? rectangles : open).push_back(v);
    }
    // The frame is drawn before the strip, and the indices below depend on that order.
    ASSERT_EQ(rectangles.size(), 2u);
    // Smallest x and y, then largest x and y. Comparing bounds makes the test independent of the
    // corner a rectangle starts at and the way round it is drawn.
    auto bounds = [](const std::vector<sPoint> &v) {
      double b[4] = {1e300, 1e300, -1e300, -1e300};
      for (const sPoint &p : v) b[0] = std::min(b[0], p.x), b[1] = std::min(b[1], p.y), b[2] = std::max(b[2], p.x), b[3] = std::max(b[3], p.y);
      return std::vector<double>(b, b + 4);
    };
    const std::vector<double> frame = bounds(rectangles[0]), strip = bounds(rectangles[1]);
    // The frame is the box widened by 1 all round with another 0.5 below, hence -1.5. The strip
    // hangs under it, 10 high, down to -11.5.
    const double expectFrame[4] = {-1, -1.5, 101, 51}, expectStrip[4] = {-1, -11.5, 101, -1.5};
    for (int32_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(frame[i], expectFrame[i], 1e-12) << i;
      EXPECT_NEAR(strip[i], expectStrip[i], 1e-12) << i;
    }
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0].size(), 2u);
    const std::vector<double> divider = bounds(open[0]);
    // The title cell takes a fifth of the frame's 102 width: 101 - 20.4 = 80.6.
    EXPECT_NEAR(divider[0], 80.6, 1e-12);
    EXPECT_NEAR(divider[2], 80.6, 1e-12);
    EXPECT_NEAR(divider[1], -11.5, 1e-12);
    EXPECT_NEAR(divider[3], -1.5, 1e-12);
    // The whole block is made of polylines, so a separate line entity would be something extra.
    EXPECT_TRUE(Entities(&block->Entity, STRUCTID_DwgEntityLine).empty());

    DwgEntityText *title = FindText(&block->Entity, u"Title:"), *notes = FindText(&block->Entity, u"Notes:");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(notes, nullptr);
    // Both labels sit 0.2 inside their cell and 1.2 below the strip's top: 80.6 + 0.2 = 80.8 and
    // -1.5 - 1.2 = -2.7.
    EXPECT_NEAR(title->InsertPoint.x, 80.8, 1e-12);
    EXPECT_NEAR(title->InsertPoint.y, -2.7, 1e-12);
    EXPECT_NEAR(notes->InsertPoint.x, -0.8, 1e-12);
    EXPECT_NEAR(notes->InsertPoint.y, -2.7, 1e-12);
    // The title's lines: centred on x 91.0, each as drawn 0.75 of its height per character wide, within
    // the cell (a fifth of the frame less 0.2 either side); seven words do not fit at height 1.5 (one a
    // line, 12.6 + 1.2 below the label > 9.7), so the height is lowered by tenths to 1.215, two words a line.
    int32_t titleLines = 0;
    for (DwgEntity *e : Entities(&block->Entity, STRUCTID_DwgEntityText)) {
      auto *t = reinterpret_cast<DwgEntityText *>(e);
      const std::u16string s = TextOf(e);
      // Leaves the title's own lines: texts left of the divider belong to the notes or the strip's
      // left side, and the label is not part of the title.
      if (t->InsertPoint.x < 80.6 || s == u"Title:") continue;
      ++titleLines;
      // Two steps down are needed. At 1.35 a pair of words is 21 x 0.75 x 1.35 = 21.26 wide, over
      // the cell's 20.0; at 1.215 it is 19.14 and fits.
      const double h = 1.5 * 0.9 * 0.9;
      EXPECT_NEAR(t->Height, h, 1e-12);
      // The insertion point is the left end of the text, so half the drawn width is added to get
      // its middle.
      EXPECT_NEAR(t->InsertPoint.x + s.size() * 0.75 * h / 2.0, 91.0, 1e-9) << std::string(s.begin(), s.end());
      // Lines are 1.2 of their height apart, counted from the label: the first is at -2.7 - 1.458
      // = -4.158 and the fourth at -8.532, above the strip's bottom.
      EXPECT_NEAR(t->InsertPoint.y, -2.7 - titleLines * 1.2 * h, 1e-9);
      EXPECT_LE(s.size() * 0.75 * h, 102.0 / 5.0 - 0.4 + 1e-9);
    }
    // Seven words in pairs make four lines, the last with one word. An empty title leaves just its
    // label.
    EXPECT_EQ(titleLines, withTitle ? 4 : 0);
    // The doubled blanks of the notes are gone, because the line wrapping treats a run of blanks
    // as one separator.
    DwgEntityText *note = FindText(&block->Entity, u"First note. Second note.");
    ASSERT_NE(note, nullptr);
    EXPECT_NEAR(note->InsertPoint.x, -0.8, 1e-12);
    // One line of 1.2 x 1.5 below the label: -2.7 - 1.8 = -4.5, so short notes keep the height of
    // 1.5.
    EXPECT_NEAR(note->InsertPoint.y, -4.5, 1e-12);
  }
  // Long notes stay inside their cell as drawn (0.75 of the height a character), left of the divider at
  // 80.6 and above the strip's bottom at -11.5: wrapped, and smaller when they would run below it.
  DwgEntityBlock *block = NewDwgBlock(drawing_);
  DwgEntityPLine *box = NewDwgPLine(&block->Entity);
  for (const auto &p : {sPoint{0, 0, 0}, sPoint{100, 0, 0}, sPoint{100, 50, 0}, sPoint{0, 50, 0}}) box->PLine.Add(&p, 0.0, 0, 0, nullptr);
  std::u16string notes;
  for (int32_t i = 0; i < 14; ++i) notes += u"  Turn(s) based upon a design speed of 5.00km/h.";
  CopyTosChar(SCHAR_TAG, &view_->PlotSettings.Notes, notes.c_str());
  CopyTosChar(SCHAR_TAG, &view_->PlotSettings.TitleLine1, u"tractor with semitrailer");
  ASSERT_EQ(CreateTemplateTitleBlock(view_, block), 1);
  int32_t lines = 0;
  for (DwgEntity *e : Entities(&block->Entity, STRUCTID_DwgEntityText)) {
    auto *t = reinterpret_cast<DwgEntityText *>(e);
    const std::u16string s = TextOf(e);
    // Keeps the wrapped lines. The labels stand at -2.7, so the limit of -2.71 drops them with a
    // hundredth to spare.
    if (t->InsertPoint.y > -2.71 || s.rfind(u"Pelorin", 0) == 0) continue;
    const bool inNotes = t->InsertPoint.x < 80.6;
    lines += inNotes ? 1 : 0;
    const double right = inNotes ? 80.6 : 101.0;
    EXPECT_LE(t->InsertPoint.x + s.size() * 0.75 * t->Height, right + 1e-9) << std::string(s.begin(), s.end());
    EXPECT_GE(t->InsertPoint.y, -11.5) << std::string(s.begin(), s.end());
  }
  // Proves that the notes were wrapped over several lines, since the loop above would also pass if
  // it met no notes at all.
  EXPECT_GT(lines, 4);
  EXPECT_EQ(CreateTemplateTitleBlock(nullptr, block_), -1);
}

// ---- Annotation geometry ------------------------------------------------------------------------------

TEST_F(TemplateTest, RadiusDimensionsLieAlongTheirDirection) {
  // A fixed seed, so a failing round can be run again with the same values.
  std::mt19937 random(82);
  std::uniform_real_distribution<double> angle(-360.0, 360.0), scale(-6.0, 6.0), unit(0.0, 1.0);
  TemplatePrinterOptions o = Defaults();
  for (int32_t i = 0; i < 40; ++i) {
    // Sizes from 0.001 to 1000, so that a length fixed in the drawing code would show up at one
    // end of the range.
    const double size = std::pow(10.0, scale(random) / 2.0);
    const sPoint c{1e6 * (unit(random) - 0.5), -1e6 * unit(random), 0.0};
    // B is in radians and A in degrees, as the function takes them. The radius is 2 to 22 times
    // the text height.
    const double B = angle(random) * kDeg, A = angle(random), r = 20.0 * size * (0.1 + unit(random)), h = size;
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    // Odd rounds pass a label and even ones null, which decides whether one text or two are
    // expected below.
    DrawTemplateRadiusDimension(&o, &block->Entity, nullptr, &c, B, A, r, i % 2 ? u"(Outer Wheel)" : nullptr, h);
    // The direction measured as the independent reader would: B less (A - 90) degrees, as a unit vector.
    const double D = B - (A - 90.0) * kDeg;
    // With B = 0 and A = 90 the direction is 0 and the end lies at c.x + r; a larger A turns the
    // dimension clockwise.
    const sPoint end{c.x + r * std::cos(D), c.y + r * std::sin(D), 0.0};
    auto lines = Entities(&block->Entity, STRUCTID_DwgEntityLine);
    ASSERT_EQ(lines.size(), 3u);
    auto *shaft = reinterpret_cast<DwgEntityLine *>(lines[0]);
    // The allowance grows with the size of the coordinates: centres lie up to a million units out,
    // where 1e-9 of that is 0.001.
    EXPECT_NEAR(Dist(shaft->StartPt, c), 0.0, 1e-9 * (1e6 + r));
    EXPECT_NEAR(Dist(shaft->EndPt, end), 0.0, 1e-9 * (1e6 + r));
    for (int32_t k = 1; k <= 2; ++k) {
      auto *arrow = reinterpret_cast<DwgEntityLine *>(lines[k]);
      EXPECT_NEAR(Dist(arrow->StartPt, end), 0.0, 1e-9 * (1e6 + r));
      EXPECT_NEAR(Dist(arrow->EndPt, arrow->StartPt), h, 1e-9 * (1e6 + r));
      // 8 degrees off the shaft, pointing back to the centre.
      const double back = std::atan2(arrow->EndPt.y - end.y, arrow->EndPt.x - end.x), shaftBack = D + kPi;
      // The remainder folds the difference into half a turn either way, so angles on opposite
      // sides of the jump in atan2 compare correctly. Either side of the shaft is accepted.
      EXPECT_NEAR(std::fabs(std::remainder(back - shaftBack, 2 * kPi)), 8.0 * kDeg, 1e-6);
    }
    auto texts = Entities(&block->Entity, STRUCTID_DwgEntityText);
    ASSERT_EQ(texts.size(), i % 2 ? 2u : 1u);
    // A direction pointing into the left half would put the text upside down, so there it is
    // turned by half a turn. At 135 degrees, for example, it is drawn at 315.
    const bool flipped = std::fabs(std::remainder(D, 2 * kPi)) >= kPi / 2;
    for (DwgEntity *e : texts) {
      auto *t = reinterpret_cast<DwgEntityText *>(e);
      EXPECT_NEAR(std::remainder(t->Angle - (flipped ? D + kPi : D), 2 * kPi), 0.0, 1e-9);
      EXPECT_NEAR(t->Height, h, 1e-12);
      EXPECT_NEAR(t->WidthFactor, 0.6, 1e-12);
    }
    if (i % 2) {
      // The radius text comes first and the label second.
      EXPECT_NE(TextOf(texts[0]).find(u" Min Radius"), std::u16string::npos);
    }
  }
  DwgEntityBlock *block = NewDwgBlock(drawing_);
  const sPoint c{0, 0, 0};
  // A radius of zero or below has no direction to draw along, so neither call may add an entity.
  DrawTemplateRadiusDimension(&o, &block->Entity, nullptr, &c, 0.0, 90.0, 0.0, nullptr, 1.0);
  DrawTemplateRadiusDimension(&o, &block->Entity, nullptr, &c, 0.0, 90.0, -2.0, nullptr, 1.0);
  EXPECT_TRUE(Entities(&block->Entity, 0).empty());
}

// The distance from p to the segment a (bulge) b, computed from the arc's centre and sweep.
double SegmentDistance(const sPoint &a, const sPoint &b, double bulge, const sPoint &p) {
  // A straight segment: the foot of the perpendicular is clamped to the ends, and a segment of no
  // length counts as its first point.
  if (bulge == 0.0) {
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
  }
  // A bulge is the tangent of a quarter of the sweep, positive when anticlockwise. A bulge of 1
  // gives 4 x 45 = 180 degrees, and the radius is then half the chord. The ends must differ, as
  // the chord is divided by below.
  const double theta = 4.0 * std::atan(bulge), chord = Dist(a, b);
  const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
  // The centre: from the chord's middle, perpendicular, at r cos(theta / 2), on the left for bulge > 0.
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2, nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
  // The cosine places the centre. It is 0 for a half circle, so the centre is the chord's middle,
  // and it turns negative beyond that, which moves the centre to the other side.
  const double k = (bulge > 0 ? 1.0 : -1.0) * r * std::cos(theta / 2.0);
  const double cx = mx + k * nx, cy = my + k * ny;
  const double sa = std::atan2(a.y - cy, a.x - cx), pa = std::atan2(p.y - cy, p.x - cx);
  double t = std::remainder(pa - sa, 2 * kPi);
  // The angle from a to p is counted the way the arc runs: 0 to a full turn for a positive sweep,
  // 0 to minus a full turn for a negative one. It can then be compared with the sweep directly.
  if (theta > 0 && t < 0) t += 2 * kPi;
  if (theta < 0 && t > 0) t -= 2 * kPi;
  if (std::fabs(t) <= std::fabs(theta)) return std::fabs(std::hypot(p.x - cx, p.y - cy) - r);
  // A point outside the arc's sweep is nearest to one of its ends.
  return std::min(Dist(a, p), Dist(b, p));
}
// A sample point of the segment at fraction t.
sPoint SegmentPoint(const sPoint &a, const sPoint &b, double bulge, double t) {
  // Uses the same centre as SegmentDistance. Because the sweep carries its sign, t = 0 gives a and
  // t = 1 gives b for either direction.
  if (bulge == 0.0) return sPoint{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0.0};
  const double theta = 4.0 * std::atan(bulge), chord = Dist(a, b);
  const double r = chord / (2.0 * std::sin(std::fabs(theta) / 2.0));
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2, nx = -(b.y - a.y) / chord, ny = (b.x - a.x) / chord;
  const double k = (bulge > 0 ? 1.0 : -1.0) * r * std::cos(theta / 2.0);
  const double cx = mx + k * nx, cy = my + k * ny;
  const double sa = std::atan2(a.y - cy, a.x - cx);
  return sPoint{cx + r * std::cos(sa + t * theta), cy + r * std::sin(sa + t * theta), 0.0};
}

// Checks the clipping from both sides: what is kept lies in the window and on an original line,
// and what was in the window is still there. The first alone would pass if too much were cut away,
// the second alone if nothing were.
TEST_F(TemplateTest, ClippingKeepsWhatLiesInsideTheWindowOnTheOriginalLines) {
  std::mt19937 random(1982);
  std::uniform_real_distribution<double> unit(0.0, 1.0), bulge(-1.5, 1.5);
  for (int32_t round = 0; round < 30; ++round) {
    // Window sizes over four decades, from 0.01 to 100, at centres up to a million units from the
    // origin.
    const double size = std::pow(10.0, 4.0 * unit(random) - 2.0);
    const sPoint centre{(unit(random) - 0.5) * 2e6, (unit(random) - 0.5) * 2e6, 0.0};
    const double half = 10.0 * size;
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    // Copies of what was drawn, because the clipping changes the entities themselves.
    struct Original {
      std::vector<sPoint> points;
      std::vector<double> bulges;
      bool closed;
    };
    std::vector<Original> originals;
    for (int32_t k = 0; k < 3; ++k) {
      // Two open polylines and a closed one. The closed one also has a segment from its last point
      // back to the first.
      Original o{{}, {}, k == 2};
      DwgEntityPLine *p = NewDwgPLine(&block->Entity);
      p->PLine.Closed = o.closed ? 1 : 0;
      // Three to seven points.
      const int32_t n = 3 + int32_t(unit(random) * 5);
      for (int32_t v = 0; v < n; ++v) {
        // Points spread over twice the window's half width each way, so that lines cross its edges
        // often, some more than once.
        const sPoint q{centre.x + (unit(random) - 0.5) * 4 * half, centre.y + (unit(random) - 0.5) * 4 * half, 0.0};
        // Half the segments are straight. The others reach a bulge of 1.5, which is a sweep of
        // about 225 degrees, so arcs beyond a half circle are covered too.
        const double b = unit(random) < 0.5 ? 0.0 : bulge(random);
        o.points.push_back(q);
        o.bulges.push_back(b);
        p->PLine.Add(&q, b, 0, 0, nullptr);
      }
      originals.push_back(o);
    }
    // "x" and "far" stand at the same point outside the window and "y" inside. Of the two outside,
    // "x" must go and "far" must stay, so a text's place alone does not decide.
    AddTemplateText(&block->Entity, u"x", sPoint{centre.x + 3 * half, centre.y, 0}, 1.0, 0.0, 1.0);
    AddTemplateText(&block->Entity, u"y", sPoint{centre.x, centre.y + 0.5 * half, 0}, 1.0, 0.0, 1.0);
    AddTemplateText(&block->Entity, u"far", sPoint{centre.x + 3 * half, centre.y, 0}, 1.0, 0.0, 1.0);
    ClipTemplateEntitiesToSquare(&block->Entity, centre, half);

    const double tol = 1e-9 * (std::fabs(centre.x) + std::fabs(centre.y) + half);
    // A positive slack widens the window to allow for rounding, a negative one shrinks it.
    auto inside = [&](const sPoint &p, double slack) {
      return std::fabs(p.x - centre.x) <= half + slack && std::fabs(p.y - centre.y) <= half + slack;
    };
    std::vector<DwgEntityPLine *> kept;
    for (DwgEntity *e : Entities(&block->Entity, STRUCTID_DwgEntityPLine)) {
      auto *p = reinterpret_cast<DwgEntityPLine *>(e);
      // The pieces are open, even those cut from the closed polyline.
      EXPECT_FALSE(p->PLine.Closed);
      kept.push_back(p);
      for (sPLineVertex *v = p->PLine.GetFirstVertex(); v; v = v->NextVertex()) {
        EXPECT_TRUE(inside(v->Point, tol)) << round;
        // Every kept segment's middle lies on the window's side and on an original line.
        if (sPLineVertex *n = v->NextVertex()) {
          // The middle is taken along the arc, so a piece whose ends are right but whose bulge was
          // not adapted to its shorter length is found out.
          const sPoint mid = SegmentPoint(v->Point, n->Point, v->Bulge, 0.5);
          EXPECT_TRUE(inside(mid, tol)) << round;
          double best = 1e300;
          // Looks for the nearest original segment. For the closed polyline the index wraps round
          // and the last point's bulge belongs to the closing segment.
          for (const Original &o : originals)
            for (size_t s = 0; s + 1 < o.points.size() + (o.closed ? 1 : 0); ++s)
              best = std::min(best, SegmentDistance(o.points[s], o.points[(s + 1) % o.points.size()],
                                                    s + 1 < o.points.size() ? o.bulges[s] : o.bulges.back(), mid));
          EXPECT_LT(best, 1e-6 * size + tol) << round;
        }
      }
    }
    // Sampled points of the originals inside the window lie on the kept pieces.
    for (const Original &o : originals) {
      // An open polyline of n points has n - 1 segments, a closed one n.
      const size_t segments = o.points.size() - 1 + (o.closed ? 1 : 0);
      for (size_t s = 0; s < segments; ++s) {
        const sPoint &a = o.points[s], &b = o.points[(s + 1) % o.points.size()];
        const double g = s + 1 < o.points.size() ? o.bulges[s] : o.bulges.back();
        // Nineteen points inside the segment, a twentieth apart; the ends are left out.
        for (int32_t k = 1; k < 20; ++k) {
          const sPoint q = SegmentPoint(a, b, g, k / 20.0);
          // Points closer to the edge than a millionth of the size are passed over, since rounding
          // may put them on either side.
          if (!inside(q, -1e-6 * size)) continue;
          double best = 1e300;
          for (DwgEntityPLine *p : kept)
            for (sPLineVertex *v = p->PLine.GetFirstVertex(); v && v->NextVertex(); v = v->NextVertex())
              best = std::min(best, SegmentDistance(v->Point, v->NextVertex()->Point, v->Bulge, q));
          // An original that lost a part inside the window leaves a sample far from the kept
          // pieces and fails here.
          EXPECT_LT(best, 1e-6 * size + tol) << round << " segment " << s;
        }
      }
    }
    EXPECT_EQ(FindText(&block->Entity, u"x"), nullptr);
    EXPECT_NE(FindText(&block->Entity, u"y"), nullptr);
    EXPECT_NE(FindText(&block->Entity, u"far"), nullptr);
  }
  // A line that leaves the window and comes back is split in two.
  DwgEntityBlock *block = NewDwgBlock(drawing_);
  DwgEntityPLine *p = NewDwgPLine(&block->Entity);
  // The first side leaves the window at x = 10 and the third comes back in there, while the
  // second, at x = 20, is wholly outside. What is left is one piece at y = 0 and one at y = 5.
  for (const auto &q : {sPoint{-5, 0, 0}, sPoint{20, 0, 0}, sPoint{20, 5, 0}, sPoint{-5, 5, 0}}) p->PLine.Add(&q, 0.0, 0, 0, nullptr);
  ClipTemplateEntitiesToSquare(&block->Entity, sPoint{0, 0, 0}, 10.0);
  EXPECT_EQ(Entities(&block->Entity, STRUCTID_DwgEntityPLine).size(), 2u);
}

// Bit 0x80 draws the outer circle and 0x100 the inner one. Two circles get dimensions 10 degrees
// either side of the start line, so they do not lie on each other; a single one goes straight
// along it. A radius of -7.0 counts as 7.0, which makes the second case one circle.
TEST_F(TemplateTest, CirclesAndTheirDimensions) {
  TestVehicle car = MakeCar();
  const struct Case {
    const char *name;
    uint32_t flags;
    double outer, inner;
    std::vector<double> radii, angles;
  } cases[] = {
      {"both, unequal", 0x180, 12.5, 5.3, {5.3, 12.5}, {80, 100}},
      {"both, equal: one circle", 0x180, 7.0, -7.0, {7.0}, {90}},
      {"inner alone", 0x100, 12.5, 5.3, {5.3}, {90}},
      {"outer alone", 0x80, 12.5, 5.3, {12.5}, {90}},
      {"neither", 0x0, 12.5, 5.3, {}, {}},
  };
  for (const bool vertical : {false, true}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (vertical ? ", vertical start" : ", horizontal start"));
      TemplatePrinterOptions o = Defaults();
      o.VerticalStart = vertical;
      o.DrawingFlags = c.flags;
      o.OuterCircleRadius.Value = c.outer;
      o.InnerCircleRadius.Value = c.inner;
      // Made after the vertical flag is set, because the path's start angle is taken from the
      // options.
      PathHeader *path = StartPath(car, o);
      DwgEntityBlock *block = NewDwgBlock(drawing_);
      const sPoint centre{3.5e5, -2.0e5, 0.0};
      EXPECT_EQ(DrawTemplateCircles(&o, &block->Entity, path, &centre, 0.3), 1);
      auto circles = Entities(&block->Entity, STRUCTID_DwgEntityCircle);
      ASSERT_EQ(circles.size(), c.radii.size());
      auto lines = Entities(&block->Entity, STRUCTID_DwgEntityLine);
      ASSERT_EQ(lines.size(), 3 * c.radii.size());
      for (size_t k = 0; k < c.radii.size(); ++k) {
        auto *circle = reinterpret_cast<DwgEntityCircle *>(circles[k]);
        EXPECT_NEAR(circle->Radius, c.radii[k], 1e-9);
        EXPECT_NEAR(Dist(circle->Center, centre), 0.0, 1e-9);
        // The dimension's shaft: from the centre, the radius long, at the start angle less (A - 90).
        auto *shaft = reinterpret_cast<DwgEntityLine *>(lines[3 * k]);
        // For a horizontal start, A = 80 gives +10 degrees and A = 100 gives -10; for a vertical
        // one they are -80 and -100.
        const double base = vertical ? -kPi / 2 : 0.0, D = base - (c.angles[k] - 90.0) * kDeg;
        EXPECT_NEAR(Dist(shaft->EndPt, sPoint{centre.x + c.radii[k] * std::cos(D), centre.y + c.radii[k] * std::sin(D), 0}), 0.0, 1e-6);
      }
      DropPath(&path);
    }
  }
}

TEST_F(TemplateTest, KerbLiesAwayFromTheTurnAheadOfTheBody) {
  TestVehicle car = MakeCar();  // 4.60 m x 1.80 m body from 0.90 m ahead of its datum (the front axle)
  // The horizontal line starts at -0.9 - 1 = -1.9 and is 4.6 + 2 = 6.6 long, ending at 4.7. An
  // approach lengthens it ahead by 10 m and leaves the rear end where it was.
  const struct Case {
    const char *name;
    int32_t left, vertical, approach;
    sPoint start, end;  // expected kerb line
  } cases[] = {
      // Facing -x: the left side is -y. The kerb runs from 1 m ahead of the body (x = -1.9) for the
      // vehicle length and 2 m more, 0.9 + 0.3 m out.
      {"right turn, horizontal", 0, 0, 0, {-1.9, -1.2, 0}, {4.7, -1.2, 0}},
      {"left turn, horizontal", 1, 0, 0, {-1.9, 1.2, 0}, {4.7, 1.2, 0}},
      {"right turn, vertical: facing +y, the left is -x", 0, 1, 0, {-1.2, 1.9, 0}, {-1.2, -4.7, 0}},
      {"left turn, vertical", 1, 1, 0, {1.2, 1.9, 0}, {1.2, -4.7, 0}},
      {"right turn with a 10 m approach", 0, 0, 1, {-11.9, -1.2, 0}, {4.7, -1.2, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TemplatePrinterOptions o = Defaults();
    o.TurnLeft = c.left;
    o.VerticalStart = c.vertical;
    o.DrawingFlags = 0x20 | (c.approach ? 0x40 : 0);
    PathHeader *path = StartPath(car, o);
    // The expected coordinates are worked out from these two sizes, so a changed test vehicle
    // stops the test here and not at a puzzling coordinate.
    ASSERT_NEAR(path->SpineVehicle->OverallLength, 4.6, 1e-9);
    ASSERT_NEAR(path->SpineVehicle->OverallWidth, 1.8, 1e-9);
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    DrawTemplateKerb(&o, &block->Entity, path);
    auto lines = Entities(&block->Entity, STRUCTID_DwgEntityLine);
    ASSERT_FALSE(lines.empty());
    // The kerb itself is drawn first and its hatching after it.
    auto *kerb = reinterpret_cast<DwgEntityLine *>(lines[0]);
    EXPECT_NEAR(Dist(kerb->StartPt, c.start), 0.0, 1e-9);
    EXPECT_NEAR(Dist(kerb->EndPt, c.end), 0.0, 1e-9);
    // A hatch line every third of a metre, each leading further out.
    const double length = Dist(c.start, c.end);
    // A length of 6.6 gives 19.8 and so 20 hatch lines, 21 with the kerb; with the approach 16.6
    // gives 50 and 51. The small subtraction keeps rounding from adding a line when the product is
    // a whole number.
    EXPECT_EQ(lines.size(), 1u + size_t(std::ceil(length * 3.0 - 1e-9)));
    auto *hatch = reinterpret_cast<DwgEntityLine *>(lines[1]);
    const double out = c.vertical ? std::fabs(hatch->EndPt.x) - std::fabs(hatch->StartPt.x)
                                  : std::fabs(hatch->EndPt.y) - std::fabs(hatch->StartPt.y);
    // Measured as distance from the start line, so the same check serves kerbs on the positive and
    // the negative side.
    EXPECT_NEAR(out, 1.0 / 6.0, 1e-9);
    DropPath(&path);
  }
  // Without its flag or its unit: nothing.
  TemplatePrinterOptions o = Defaults();
  // 0x13 lacks the kerb bit 0x20. The second call has the bit but no unit, and since both draw
  // into the same block one check covers them.
  o.DrawingFlags = 0x13;
  PathHeader *path = StartPath(car, o);
  DrawTemplateKerb(&o, &block_->Entity, path);
  o.DrawingFlags = 0x20;
  o.KerbOffset.Unit = nullptr;
  DrawTemplateKerb(&o, &block_->Entity, path);
  EXPECT_TRUE(Entities(&block_->Entity, 0).empty());
  DropPath(&path);
}

TEST_F(TemplateTest, KickoutIsMeasuredBeyondHalfTheWidth) {
  TestVehicle car = MakeCar();
  char16_t m[32] = u"";
  GetUnitAbbreviation(metre_, m, 32);
  // The car is 1.8 m wide, so 0.9 is taken off the distance from the start line: 1.4 - 0.9 = 0.5
  // and 0.8 - 0.9 = -0.1. The coordinate along the start line plays no part. A point at the origin
  // stands for no point found and gives 0.
  const struct Case {
    const char *name;
    int32_t left, vertical;
    sPoint K;
    double kickout;
  } cases[] = {
      {"right turn: beyond the left side", 0, 0, {3.0, -1.4, 0}, 0.5},
      {"left turn: beyond the right side", 1, 0, {3.0, 1.4, 0}, 0.5},
      {"vertical right turn", 0, 1, {-1.65, 2.0, 0}, 0.75},
      {"vertical left turn", 1, 1, {1.65, 2.0, 0}, 0.75},
      {"within half the width", 0, 0, {3.0, -0.8, 0}, -0.1},
      {"no point", 0, 0, {0.0, 0.0, 0}, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TemplatePrinterOptions o = Defaults();
    o.TurnLeft = c.left;
    o.VerticalStart = c.vertical;
    PathHeader *path = StartPath(car, o);
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    // An impossible starting value, so the test notices if the function returns without setting
    // the result.
    double kick = 99.0;
    DrawTemplateKickout(&o, &block->Entity, path, &c.K, &kick);
    EXPECT_NEAR(kick, c.kickout, 1e-9);
    auto texts = Entities(&block->Entity, STRUCTID_DwgEntityText);
    if (c.kickout > 0) {
      ASSERT_EQ(texts.size(), 1u);
      // The drawn number has no trailing zeros, unlike the two decimals used in the notes.
      const std::string number = c.kickout == 0.5 ? "0.5" : "0.75";
      EXPECT_EQ(TextOf(texts[0]), u"Max Kickout " + U(number) + m);
      EXPECT_NEAR(reinterpret_cast<DwgEntityText *>(texts[0])->Height, 0.2, 1e-12);
      // The dimension runs from the vehicle's side to the point.
      auto *line = reinterpret_cast<DwgEntityLine *>(Entities(&block->Entity, STRUCTID_DwgEntityLine)[0]);
      EXPECT_NEAR(Dist(line->EndPt, c.K), 0.0, 1e-12);
      EXPECT_NEAR(Dist(line->StartPt, c.K), c.kickout, 1e-12);
    } else {
      // A kick-out within half the width is reported as a negative number but not drawn.
      EXPECT_TRUE(Entities(&block->Entity, 0).empty());
    }
    DropPath(&path);
  }
}

TEST_F(TemplateTest, CentreDimensionReachesTheNearestOutlinePoint) {
  TestVehicle car = MakeCar();
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (const bool vertical : {false, true}) {
    TemplatePrinterOptions o = Defaults();
    o.VerticalStart = vertical;
    PathHeader *path = StartPath(car, o);
    for (int32_t i = 0; i < 20; ++i) {
      DwgEntityBlock *block = NewDwgBlock(drawing_);
      // Points at random directions, 0.5 to 20.5 from the centre, so the dimension's angle has to
      // be worked out from the point for both start directions.
      const sPoint c{(unit(random) - 0.5) * 2e5, (unit(random) - 0.5) * 2e5, 0.0};
      const double a = unit(random) * 2 * kPi, d = 0.5 + 20 * unit(random);
      const sPoint n{c.x + d * std::cos(a), c.y + d * std::sin(a), 0.0};
      EXPECT_EQ(DrawTemplateCentreDimension(&o, &block->Entity, path, &c, 0.3, &n), 1);
      auto lines = Entities(&block->Entity, STRUCTID_DwgEntityLine);
      ASSERT_EQ(lines.size(), 3u);
      auto *shaft = reinterpret_cast<DwgEntityLine *>(lines[0]);
      EXPECT_NEAR(Dist(shaft->StartPt, c), 0.0, 1e-6);
      EXPECT_NEAR(Dist(shaft->EndPt, n), 0.0, 1e-6);
    }
    DwgEntityBlock *block = NewDwgBlock(drawing_);
    const sPoint c{1, 1, 0}, zero{0, 0, 0};
    // A nearest point at the origin means none was found, and one equal to the centre gives no
    // direction. Neither may draw anything.
    DrawTemplateCentreDimension(&o, &block->Entity, path, &c, 0.3, &zero);
    DrawTemplateCentreDimension(&o, &block->Entity, path, &c, 0.3, &c);
    EXPECT_TRUE(Entities(&block->Entity, 0).empty());
    DropPath(&path);
  }
}

// ---- Turns and whole templates ------------------------------------------------------------------------

// The centre of the steady turn of the car at instantaneous full lock from the start: on the rear axle
// line, at the rear axle's radius (wheelbase / tan lock) on the side of the turn.
TEST_F(TemplateTest, TrialTurnFindsTheCentreOfTheSteadyTurn) {
  TestVehicle car = MakeCar();
  const struct Case {
    const char *name;
    int32_t left, vertical;
    double largest;
  } cases[] = {
      {"right, horizontal, largest 90 (trial of 270)", 0, 0, 90},
      {"left, horizontal, largest 180", 1, 0, 180},
      {"right, vertical, largest 300 (one section)", 0, 1, 300},
      {"left, vertical, largest 360 (two sections)", 1, 1, 360},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TemplatePrinterOptions o = Defaults();
    o.TurnLeft = c.left;
    o.VerticalStart = c.vertical;
    // Mode 0 puts the lock on at once, so the car is in its steady turn from the start and the
    // centre can be worked out by hand. The flags that follow leave out the approach.
    o.SteeringMode = 0;
    o.DrawingFlags = 0x13;
    PathHeader *path = StartPath(car, o);
    const SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[0];
    // The unit keeps this angle in thousandths of a degree.
    const double lock = unit.CalculatedMaxVirtualWheelAngle / 1000.0 * kDeg;
    ASSERT_GT(lock, 20.0 * kDeg);
    // 2.70 is the wheelbase. At a lock of 45 degrees, for example, the rear axle's radius would
    // equal it; a smaller lock gives a larger radius.
    const double rear = 2.70 / std::tan(lock);
    // In the start frame: ahead along the heading, the turn's side to the right for right turns.
    const double heading = c.vertical ? kPi / 2 : kPi, side = c.left ? 1.0 : -1.0;
    const double ax = std::cos(heading), ay = std::sin(heading);
    const double sx = std::cos(heading + side * kPi / 2), sy = std::sin(heading + side * kPi / 2);
    // The front axle is at the origin, so the turn's centre is 2.70 behind it and then across by
    // the rear axle's radius. For a horizontal right turn that is (2.70, rear).
    const sPoint expected{-2.70 * ax + rear * sx, -2.70 * ay + rear * sy, 0.0};
    sPoint centre{};
    FindTemplateTurnCentre(&o, &block_->Entity, path, c.largest, &centre);
    EXPECT_NEAR(Dist(centre, expected), 0.0, 0.05) << centre.x << ", " << centre.y;
    // The trial must take its sections away again, so that the path can be used for the next turn,
    // as it is just below.
    EXPECT_EQ(path->Sections.Head, nullptr);
    // With the approach straight the centre moves along the heading by its length.
    o.DrawingFlags |= 0x40;
    sPoint moved{};
    FindTemplateTurnCentre(&o, &block_->Entity, path, c.largest, &moved);
    EXPECT_NEAR(Dist(moved, sPoint{centre.x + 10 * ax, centre.y + 10 * ay, 0}), 0.0, 0.05);
    DropPath(&path);
  }
}

// Follows one template from the dialog to the finished title block, and checks that the global
// report settings it borrows are put back.
TEST_F(TemplateTest, TemplateOfACarDrawsItsTurnsAndRestoresTheReportSettings) {
  InstallUIDoubles();
  TestVehicle car = MakeCar();
  // The title is taken from the vehicle's row, so the name is set before the template is made.
  if (Vehicle *row = car.RowOf<Vehicle>(car.vehicle)) CopyTosChar(SCHAR_TAG, &row->General.Name, u"test car");
  // Copies of the global settings from before. They are shared with the rest of the program, so a
  // template that left its own values behind would alter later previews.
  const uint32_t words[2] = {gGlobals->PreviewReportFlags[0], gGlobals->PreviewReportFlags[1]};
  SubReport_Header *body = gGlobals->PreviewSubReports[0];
  ASSERT_NE(body, nullptr);
  const uint32_t bodyFlags = body->DiscreteOutlineFlags, bodyDrawn = body->DiscreteOutlineAttributes.ReportFlags;
  const uint32_t envelope = SubReportEnvelopeDetails(body)->EnvelopeAttributes.ReportFlags;

  TemplatePrinterOptions o = Defaults();
  int32_t counter = 0;
  // The counter and the total of 2 supply the "Page 1 of 2" of the dialog; the counter goes up
  // when the template is finished. The last argument, 0, allows no message boxes.
  ASSERT_EQ(CreateTemplateForVehicle(&o, view_, block_, car.Entry(car.vehicle), &counter, 2, 6, 0), 1);
  EXPECT_EQ(counter, 1);
  // Mask 63: the turns of 30 to 180 degrees, each labelled.
  for (int32_t a = 30; a <= 360; a += 30)
    EXPECT_EQ(FindText(&block_->Entity, U(std::to_string(a)) + u"\u00B0") != nullptr, a <= 180) << a;
  EXPECT_FALSE(Entities(&block_->Entity, STRUCTID_DwgEntityPLine).empty());
  EXPECT_EQ(std::u16string(sCharPtr(view_->PlotSettings.TitleLine1)), u"test car");
  const std::u16string notes = sCharPtr(view_->PlotSettings.Notes);
  // rfind with position 0 asks whether the notes begin with this text.
  EXPECT_EQ(notes.rfind(u"  Turn(s) based upon", 0), 0u);
  EXPECT_NE(notes.find(u"Curb is located 0.3"), std::u16string::npos);
  // Both overturns are at their default of -1, so no sentence mentions them.
  EXPECT_EQ(notes.find(u"overturn"), std::u16string::npos);
  // Every polyline lies in the window round the centre (the window is at most 1.2 x (R + L) each way).
  // The report settings are as they were.
  EXPECT_EQ(gGlobals->PreviewReportFlags[0], words[0]);
  EXPECT_EQ(gGlobals->PreviewReportFlags[1], words[1]);
  EXPECT_EQ(body->DiscreteOutlineFlags, bodyFlags);
  EXPECT_EQ(body->DiscreteOutlineAttributes.ReportFlags, bodyDrawn);
  EXPECT_EQ(SubReportEnvelopeDetails(body)->EnvelopeAttributes.ReportFlags, envelope);
  // The dialog: its page text, closed after the pause; the way-point of the made template.
  ASSERT_EQ(DialogCalls().size(), 2u);
  EXPECT_EQ(DialogCalls()[0].rfind(u"show Generating Templates | Page 1 of 2 : test car", 0), 0u);
  EXPECT_EQ(DialogCalls()[1], u"kill");
  // Calling it again leaves sleeping switched off; it is the returned 1000 that shows the pause
  // was asked for.
  EXPECT_EQ(PlatformSetSleepOff(true), 1000u);
  ASSERT_EQ(RecordedWayPoints().size(), 1u);
  EXPECT_EQ(RecordedWayPoints()[0].WayPoint, u"KPN.CREATEENTITY");
  EXPECT_EQ(RecordedWayPoints()[0].State, u"KPN.CREATEENTITY_STATE");
  ASSERT_EQ(RecordedWayPoints()[0].Attributes.size(), 2u);
  EXPECT_EQ(std::u16string(RecordedWayPoints()[0].Attributes[1].Value.Text), u"Vehicle");

  // The radius dimensions against the car's own geometry: its documented kerb-to-kerb radius of 5.3 m for
  // the outer wheel; the inner rear wheel at the rear axle's radius (wheelbase / tan lock) less half the
  // track (its wheel's centre line); the outer front corner of the body, 0.90 m ahead of the front axle.
  auto dimension = [&](const std::u16string &label) {
    // A label and its radius are separate texts, so the number is taken from the "Min Radius" text
    // nearest to the label. -1 means that the label or such a text is missing.
    DwgEntityText *l = FindText(&block_->Entity, label);
    double best = -1.0, bestDistance = 1e300;
    for (DwgEntity *e : Entities(&block_->Entity, STRUCTID_DwgEntityText)) {
      const std::u16string t = TextOf(e);
      const size_t at = t.find(u" Min Radius");
      if (!l || at == std::u16string::npos) continue;
      const double d = Dist(reinterpret_cast<DwgEntityText *>(e)->InsertPoint, l->InsertPoint);
      // Drops the one character of the unit before " Min Radius", so that a text like "5.3m Min
      // Radius" leaves 5.3. A unit with a longer abbreviation would need a longer cut.
      if (d < bestDistance) bestDistance = d, best = std::stod(std::string(t.begin(), t.begin() + int(at) - 1));
    }
    return best;
  };
  // A path made just to read the lock worked out for this car; it is dropped again before the
  // comparisons.
  PathHeader *probe = nullptr;
  ASSERT_EQ(CreatePath(1, 0, 1.0, 0, drawing_, &probe), 1);
  ASSERT_EQ(SetPathVehicle(probe, car.library, car.vehicle), 1);
  const double lock = SpineVehicleUnits(probe->SpineVehicle)[0].CalculatedMaxVirtualWheelAngle / 1000.0 * kDeg;
  DropPath(&probe);
  EXPECT_NEAR(dimension(u"(Outer Wheel)"), 5.3, 0.02);
  EXPECT_NEAR(dimension(u"(Inner Wheel)"), 2.70 / std::tan(lock) - 1.55 / 2, 0.02);
  EXPECT_NEAR(dimension(u"(Outer Body)"), std::hypot(2.70 / std::tan(lock) + 0.90, 2.70 + 0.90), 0.02);

  // The title block round it.
  EXPECT_EQ(CreateTemplateTitleBlock(view_, block_), 1);
  // FindText wants the whole text, so this also shows that the short title was kept on one line.
  EXPECT_NE(FindText(&block_->Entity, u"test car"), nullptr);
}

// The default template of the tractor with semitrailer: every listed turn (30 to 180 degrees) is drawn
// with its label, or drawn to where it stops with a note saying how far it got and why (the half turn:
// the combination passes its articulation limit at full lock); the "(Inner Wheel)"
// dimension is there (the combination has no steady turn at full lock to measure at its start, so it
// is the least the drawn turns reached: below the outer wheel radius and above 0).
TEST_F(TemplateTest, TemplateOfATractorWithSemitrailerAccountsForEveryListedTurn) {
  InstallUIDoubles();
  TestVehicle semi = MakeTractorSemitrailer();
  TemplatePrinterOptions o = Defaults();
  ASSERT_EQ(CreateTemplateForVehicle(&o, view_, block_, semi.Entry(semi.vehicle), nullptr, 0, 6, 0), 1);
  const std::u16string notes = sCharPtr(view_->PlotSettings.Notes);
  for (int32_t a = 30; a <= 180; a += 30) {
    const bool labelled = FindText(&block_->Entity, U(std::to_string(a)) + u"\u00B0") != nullptr;
    const bool noted = notes.find(u"The " + U(std::to_string(a)) + u"deg turn stops after ") != std::u16string::npos;
    // For booleans, unequal means exactly one of the two: a turn that is both labelled and noted
    // fails, as does one that is neither.
    EXPECT_TRUE(labelled != noted) << a << " labelled " << labelled << " noted " << noted;
  }
  // At full lock the semitrailer passes its 90-degree articulation limit before the half turn.
  EXPECT_NE(notes.find(u"The 180deg turn stops after "), std::u16string::npos) << std::string(notes.begin(), notes.end());
  EXPECT_NE(notes.find(u"(Error - Vehicle over articulated)."), std::u16string::npos);
  auto value = [&](const std::u16string &label) {
    // Pairs a label with the nearest radius text, as in the car's test. A missing label gives -1,
    // which the test for above 0 then catches.
    DwgEntityText *l = FindText(&block_->Entity, label);
    if (!l) return -1.0;
    double best = -1.0, bestDistance = 1e300;
    for (DwgEntity *e : Entities(&block_->Entity, STRUCTID_DwgEntityText)) {
      const std::u16string t = TextOf(e);
      const size_t at = t.find(u" Min Radius");
      if (at == std::u16string::npos) continue;
      const double d = Dist(reinterpret_cast<DwgEntityText *>(e)->InsertPoint, l->InsertPoint);
      if (d < bestDistance) bestDistance = d, best = std::stod(std::string(t.begin(), t.begin() + int(at) - 1));
    }
    return best;
  };
  const double inner = value(u"(Inner Wheel)"), outer = value(u"(Outer Wheel)");
  EXPECT_GT(inner, 0.0);
  EXPECT_LT(inner, outer);
}

// With flag 0x08 the vehicle is drawn once more, at the vehicle drawing scale, clear of the template: for
// a horizontal start with right turns beyond it along +x by twice its width and the vehicle's length.
TEST_F(TemplateTest, VehicleDrawingLiesBesideTheTemplateAtItsScale) {
  TestVehicle car = MakeCar();
  TemplatePrinterOptions o = Defaults();
  // One turn is enough here and keeps the template small.
  o.AngleMask = 1;
  o.DrawingFlags = 0x02;
  DwgEntityBlock *plain = NewDwgBlock(drawing_);
  ASSERT_EQ(CreateTemplateForVehicle(&o, view_, plain, car.Entry(car.vehicle), nullptr, 0, 1, 0), 1);
  double a[4], b[4];
  CalcBlockExtents(plain, &a[0], &a[1], &a[2], &a[3]);
  // 0x0A is 0x02 with 0x08 added, so the vehicle drawing is the one difference between the two
  // templates.
  o.DrawingFlags = 0x0A;
  ASSERT_EQ(CreateTemplateForVehicle(&o, view_, block_, car.Entry(car.vehicle), nullptr, 0, 1, 0), 1);
  CalcBlockExtents(block_, &b[0], &b[1], &b[2], &b[3]);
  // The car at half scale: 2.30 m long, its body's rear 1.85 m behind its datum, which lies
  // 2 x width + 2.30 m beyond the template.
  const double width = a[2] - a[0];
  // The width is the template's extent along x. The 1.85 is half of 4.60 - 0.90, the body behind
  // the datum.
  EXPECT_NEAR(b[2], a[2] + 2.0 * width + 2.30 + 1.85, 0.05);
  // The template's left edge has not moved, so the vehicle was added beside it and the drawing was
  // not shifted.
  EXPECT_NEAR(b[0], a[0], 1e-9);
}

TEST_F(TemplateTest, CancelStopsTheTurnsAndDropsThePath) {
  InstallUIDoubles();
  TestVehicle car = MakeCar();
  TemplatePrinterOptions o = Defaults();
  const uint32_t words = gGlobals->PreviewReportFlags[0];
  // The path joins the drawing's entity list while a template is made, so an equal count
  // afterwards shows that it was dropped.
  const int32_t paths = CountLListElements(&settings_->EntityList);
  // A cancel before anything: nothing drawn.
  CancelQueue() = {1};
  int32_t counter = 0;
  // A cancelled template returns -1, the same as a refused one.
  EXPECT_EQ(CreateTemplateForVehicle(&o, view_, block_, car.Entry(car.vehicle), &counter, 1, 6, 0), -1);
  EXPECT_TRUE(Entities(&block_->Entity, 0).empty());
  // A cancel after the second turn: what is drawn stays, the rest is not drawn.
  CancelQueue() = {0, 0, 0, 0, 1};
  EXPECT_EQ(CreateTemplateForVehicle(&o, view_, block_, car.Entry(car.vehicle), &counter, 1, 6, 0), -1);
  // The counter stands for finished templates, so neither cancelled run has moved it.
  EXPECT_EQ(counter, 0);
  // The first run left the block empty, so these labels come from the second.
  EXPECT_NE(FindText(&block_->Entity, u"30\u00B0"), nullptr);
  EXPECT_NE(FindText(&block_->Entity, u"60\u00B0"), nullptr);
  EXPECT_EQ(FindText(&block_->Entity, u"90\u00B0"), nullptr);
  EXPECT_EQ(gGlobals->PreviewReportFlags[0], words);
  EXPECT_EQ(CountLListElements(&settings_->EntityList), paths);
  // A missing vehicle is refused as well.
  EXPECT_EQ(CreateTemplateForVehicle(&o, view_, block_, nullptr, &counter, 1, 6, 0), -1);
}

TEST_F(TemplateTest, GuidedAndRearSteeredVehiclesAreRefused) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
  };
  const Case cases[] = {{"tram", [] { return MakeTram(); }}, {"rear-steered car", [] { return MakeRearSteeredCar(); }}};
  EnableMessageBoxes();
  void *module = gGlobals->UIModule;
  // Any address that is not null will do, since it is meant to be tested and not called. The real
  // value is put back at the end, before TearDown stops the engine.
  gGlobals->UIModule = reinterpret_cast<void *>(&DataFolder);  // a loaded user-interface module
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each vehicle, so the count of one below belongs to this case.
    PlatformClearMessageBoxes();
    TestVehicle t = c.make();
    TemplatePrinterOptions o = Defaults();
    const int32_t paths = CountLListElements(&settings_->EntityList);
    int32_t counter = 0;
    // The last argument, 1, allows the message box.
    EXPECT_EQ(CreateTemplateForVehicle(&o, view_, block_, t.Entry(t.vehicle), &counter, 0, 6, 1), -1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(PlatformMessageBoxes().size(), 1u);
    // Moves on to the next vehicle when there is no box to look at. An assertion would leave the
    // test before the module pointer is restored.
    if (PlatformMessageBoxes().empty()) continue;
    EXPECT_EQ(PlatformMessageBoxes()[0].text, u"Templates cannot be generated for guided or rear steered vehicles.");
    // The mask picks the icon bits out of the box's type, so the choice of buttons does not
    // matter.
    EXPECT_EQ(PlatformMessageBoxes()[0].type & 0xF0u, uint32_t(MB_ICONERROR));
    EXPECT_TRUE(Entities(&block_->Entity, 0).empty());
    EXPECT_EQ(CountLListElements(&settings_->EntityList), paths);
    // Without message boxes allowed, no box.
    EXPECT_EQ(CreateTemplateForVehicle(&o, view_, block_, t.Entry(t.vehicle), &counter, 0, 6, 0), -1);
    // Still the one box from the call before.
    EXPECT_EQ(PlatformMessageBoxes().size(), 1u);
  }
  gGlobals->UIModule = module;
  PlatformClearMessageBoxes();
}

// The kick-out of the default template of the tractor with semitrailer is how far its body reaches
// beyond half its width on the kerb side, over every turn: the 180-degree turn stops on lock after 135
// degrees with the trailer's rear corner 2.05 m to the left of the start line, 0.775 m beyond the
// body's side. Each turn's envelope ring holds every footprint of the turn (outlines drawn every 5 cm
// and at the end) by a nonzero-winding and an even-odd test of this test's own, or lies within the
// drawing's thinning of it (a merged point lies within a fifteenth of a third of a step of the line the
// merge held it against, which the chord's end may leave by as much again); and the ring starts at the
// start.
TEST_F(TemplateTest, KickoutIsTheFurthestReachOfTheBodyOverEveryTurn) {
  InstallUIDoubles();
  TestVehicle semi = MakeTractorSemitrailer();
  TemplatePrinterOptions o = Defaults();
  PathHeader *path = StartPath(semi, o);
  const double w = path->SpineVehicle->OverallWidth;
  // Half of this is 1.275, and the corner at 2.05 less 1.275 gives the 0.775 checked below.
  ASSERT_NEAR(w, 2.55, 1e-9);
  using Ring = std::vector<sPoint>;
  // Reads each polyline of a block as a ring of points. The tests below treat the edges as
  // straight, so a bulge in any of them is a failure.
  auto rings = [&](DwgEntity *parent) {
    std::vector<Ring> out;
    for (DwgEntity *e : Entities(parent, STRUCTID_DwgEntityPLine)) {
      Ring r;
      const sPLine &line = reinterpret_cast<DwgEntityPLine *>(e)->PLine;
      for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
        EXPECT_EQ(v->Bulge, 0.0);
        r.push_back(v->Point);
      }
      out.push_back(r);
    }
    return out;
  };
  // Counts how often the ring goes round p: edges going up with p on their left add one, edges
  // going down with p on their right take one off. One end of an edge counts and the other does
  // not, so a corner level with p is not counted twice. The ring is closed from its last point to
  // its first.
  auto winding = [](const Ring &ring, const sPoint &p) {
    int32_t n = 0;
    for (size_t i = 0; i < ring.size(); ++i) {
      const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
      const double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && cross > 0.0) ++n;
      if (a.y > p.y && b.y <= p.y && cross < 0.0) --n;
    }
    return n;
  };
  // Counts the edges to the right of p, an odd number meaning inside. The first condition also
  // rules out level edges, so the division is never by zero.
  auto evenOdd = [](const Ring &ring, const sPoint &p) {
    bool in = false;
    for (size_t i = 0; i < ring.size(); ++i) {
      const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
      if ((a.y > p.y) != (b.y > p.y) && a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y) > p.x) in = !in;
    }
    return in;
  };
  // Distance to the nearest edge. Repeated points make an edge of no length, which counts as a
  // point.
  auto distance = [](const Ring &ring, const sPoint &p) {
    double best = 1e300;
    for (size_t i = 0; i < ring.size(); ++i) {
      const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
      const double ex = b.x - a.x, ey = b.y - a.y, l2 = ex * ex + ey * ey;
      const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / l2, 0.0, 1.0) : 0.0;
      best = std::min(best, std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y));
    }
    return best;
  };

  sPoint centre{}, nearest{}, kick{};
  // The centre has to be known before the turns are drawn, as each of them is handed it to measure
  // against. It is found once, for the largest turn.
  FindTemplateTurnCentre(&o, &block_->Entity, path, 180.0, &centre);
  double reach = -1e300;  // the furthest a footprint point lies left of the start line (y below 0)
  for (int32_t i = 0; i < 6; ++i) {
    const double a = o.TurningAngles[i];
    // One copy draws nothing but the envelope and the other nothing but the outlines, so that all
    // polylines of a block are of one kind.
    TemplatePrinterOptions envelope = o, outlines = o;
    envelope.DrawingFlags = TEMPLATE_BodyEnvelope;
    outlines.DrawingFlags = TEMPLATE_SpacedOutlines;
    outlines.OutlineInterval.Value = 0.05;
    DwgEntityBlock *drawn = NewDwgBlock(drawing_), *footprints = NewDwgBlock(drawing_);
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(footprints, nullptr);
    // The same kick and nearest points go into each turn, so after the loop kick stands for the
    // furthest of all six. The second drawing passes null and leaves them alone.
    DrawTemplateTurn(&envelope, &drawn->Entity, path, a, 0.4, &kick, &centre, &nearest, nullptr, nullptr);
    const auto *model = static_cast<const PathModel *>(path->Models.Head);
    ASSERT_NE(model, nullptr);
    // A fifteenth of a third is a 45th of the storage step, and twice that for the two errors. A
    // step of 0.45 would allow 0.02.
    const double thinning = 2.0 * model->StorageIntervalInDU / 45.0;
    DrawTemplateTurn(&outlines, &footprints->Entity, path, a, 0.4, nullptr, nullptr, nullptr, nullptr, nullptr);
    const std::vector<Ring> envelopes = rings(&drawn->Entity), bodies = rings(&footprints->Entity);
    ASSERT_EQ(envelopes.size(), 1u) << a;
    const Ring &ring = envelopes[0];
    // The run starts with the vehicle's rear on the start line, facing -x: its left rear corner.
    EXPECT_NEAR(ring[0].x, 16.45, 1e-6) << a;
    EXPECT_NEAR(ring[0].y, -w / 2.0, 1e-6) << a;
    // Makes sure the turn was really sampled; with too few outlines the checks below would prove
    // little.
    EXPECT_GT(bodies.size(), 100u) << a;
    double worst = 0.0;
    sPoint worstAt{};
    for (const Ring &body : bodies)
      for (const sPoint &p : body) {
        // Taken before the inside test, so that it covers all footprint points. The vehicle faces
        // -x and turns right, so its left side is at negative y.
        reach = std::max(reach, -p.y);
        // Both tests have to agree. A ring that overlaps itself can have a point wound twice,
        // which the even-odd test counts as outside.
        if (winding(ring, p) != 0 && evenOdd(ring, p)) continue;
        const double d = distance(ring, p);
        if (d > worst) worst = d, worstAt = p;
      }
    // Reports the worst point of the turn once, with its place, in place of a failure for each
    // point.
    EXPECT_LE(worst, thinning) << a << " degrees: (" << worstAt.x << ", " << worstAt.y << ") out";
  }
  EXPECT_NEAR(reach - w / 2.0, 0.775, 0.0005);
  double kickout = 0.0;
  DrawTemplateKickout(&o, &block_->Entity, path, &kick, &kickout);
  // The figure from the drawing code must match the one measured here from the outlines, which
  // share nothing but the drawn turn.
  EXPECT_NEAR(kickout, reach - w / 2.0, 1e-6);
  DropPath(&path);

  // The whole template says so.
  DwgEntityBlock *whole = NewDwgBlock(drawing_);
  ASSERT_NE(whole, nullptr);
  // Makes a path of its own from the same options. The notes show the 0.775 m with two decimals as
  // 0.78.
  ASSERT_EQ(CreateTemplateForVehicle(&o, view_, whole, semi.Entry(semi.vehicle), nullptr, 0, 6, 0), 1);
  const std::u16string notes = sCharPtr(view_->PlotSettings.Notes);
  EXPECT_NE(notes.find(u"Maximum kick out distance is 0.78m."), std::u16string::npos)
      << std::string(notes.begin(), notes.end());
}

}  // namespace

