// The user-interface module: LoadUIModule with the built stand-in "UI.dll" and with broken modules of
// the same name, and what the stand-in answers through the engine's stubs.
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UIMODULE.h"
#include "platform/ui/UI_Control.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/ui/UIStandInFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

class UIModuleTest : public UIStandInTest {
 protected:
  void SetUp() override {
    UIStandInTest::SetUp();
    ResetLanguageTexts();
  }
};

TEST_F(UIModuleTest, LoadsTheStandInOnceAndFillsItsSlots) {
  LoadStandIn();
  ASSERT_NE(block()->UIModule, nullptr);
  const uint32_t filled[] = {16,   24,   32,   3408, 9176, 9184, 9192, 9200, 9480, 9488, 9496,
                             9528, 9456, 9576, 9656, 9680, 9704, 9744, 11784, 9288,
                             9784, 9952, 9968, 9976, 9984, 9992, 10000, 10008};
  for (uint32_t slot : filled) EXPECT_NE(GVSlot(block(), slot), nullptr) << slot;
  EXPECT_EQ(GVSlot(block(), 10072), nullptr) << "slots no caller needs yet stay empty";
  EXPECT_EQ(Calls(), std::vector<std::u16string>{u"LoadUILanugageResorces(1)"});

  // The second load must answer 1 from the handle already held: same handle, no second
  // language-load entry in the log and no message to the host.
  void *handle = block()->UIModule;
  EXPECT_EQ(LoadUIModule(), 1);
  EXPECT_EQ(block()->UIModule, handle);
  EXPECT_EQ(Calls().size(), 1u) << "a second call does not start the module again";
  EXPECT_TRUE(RecordedHostText::Lines().empty());

  char16_t name[4], date[16], time[16], path[512];
  int32_t major = 0, size = 0;
  // Null is passed for each detail the test does not ask for; the outputs it does pass are filled.
  EXPECT_EQ(GetUIDetails(name, &major, nullptr, nullptr, nullptr, &size, nullptr, nullptr, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"UI");
  EXPECT_EQ(major, 18);
  EXPECT_EQ(size, 64);
  EXPECT_NE(std::u16string(path).find(u"UI.dll"), std::u16string::npos);
}

// The cases differ in how far loading gets. A module that is not found leaves no handle, while one
// that loads but lacks the start export, or whose start fails, leaves its handle in the block.
// That handle later marks the load as already tried.
TEST_F(UIModuleTest, FailuresAreReportedAndAnswerMinusOne) {
  struct Case {
    std::string folder;
    const char16_t *message;
    bool handleKept;
  } cases[] = {
      {std::string(OSTR_BIN_DIR) + "/ui_modules", u"Load fail: UI.dll not found", false},
      {std::string(OSTR_BIN_DIR) + "/ui_modules/NoExport", u"Load fail: InitialisePNModule not found in ui.dll", true},
      {std::string(OSTR_BIN_DIR) + "/ui_modules/Refuse", u"Load fail: InitialisePNModule failed in ui.dll", true},
  };
  // Each pass then opens one hourglass level itself, which the failing load has to close, bringing
  // the count from 1 to 0.
  EnableHourGlassCursor();
  for (const Case &c : cases) {
    // A handle kept by the previous case would make this load answer -1 without trying the new
    // folder, so it is cleared first.
    block()->UIModule = nullptr;
    RecordedHostText::Lines().clear();
    UseModuleFolder(c.folder);
    HourGlassCursorOn();
    EXPECT_EQ(LoadUIModule(), -1) << Utf16ToUtf8(c.message);
    EXPECT_EQ(HourGlassNestingCount(), 0u) << "a failure ends the caller's hourglass level";
    ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
    EXPECT_EQ(RecordedHostText::Lines()[0], c.message);
    EXPECT_EQ(block()->UIModule != nullptr, c.handleKept);

    RecordedHostText::Lines().clear();
    // Both kinds of failure answer -1 again, but silence is required only where a handle was kept;
    // with no handle the second call may search and report again.
    EXPECT_EQ(LoadUIModule(), -1) << "a module that did not start stays not started";
    if (c.handleKept) {
      EXPECT_TRUE(RecordedHostText::Lines().empty()) << "and is not loaded again";
    }
  }
}

TEST_F(UIModuleTest, StandInTextsAndMessages) {
  LoadStandIn();
  Control<UIControlSetTextFn>(UI_CONTROL_SET_TEXT)(777, u"Old drawing %1");
  char16_t buffer[64];
  // The size argument counts bytes, so sizeof is right here: 64 characters of two bytes make 128.
  EXPECT_EQ(GetString(777, buffer, int32_t(sizeof buffer), u"A.dwg", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"Old drawing A.dwg");
  EXPECT_EQ(GetString(123, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"<UI text 123>");
  // The module words the two line-weight names itself, one of them above the engine's first text id.
  for (auto [id, text] : {std::pair{447, u"ByLayer"}, std::pair{20293, u"Default"}}) {
    EXPECT_EQ(GetString(id, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::u16string(buffer), text);
  }
  EXPECT_EQ(GetString(10568, buffer, int32_t(sizeof buffer), u"Pelorin", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"Loading Pelorin.  Please wait...") << "engine texts through slot 6896";
  // Ids outside the engine's range are the module's own, the 40000-range prompts among them.
  for (int32_t id : {10000, 11959, 41316}) {
    EXPECT_EQ(GetString(id, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::u16string(buffer), u"<UI text " + Utf8ToUtf16(std::to_string(id)) + u">");
  }
  // Eight bytes hold four characters, one of them the terminator, so "Loading" is cut to "Loa".
  EXPECT_EQ(GetString(10005, buffer, 8, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"Loa") << "sizes in bytes";
  // The same cut applies to a scripted text, not just to the engine's: "Old drawing" leaves "Old"
  // and the terminator.
  EXPECT_EQ(GetString(777, buffer, 8, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(std::u16string(buffer), u"Old");

  // Both calls end as lines of host text, one worded by the script and one by the engine, and the
  // order of the lines is checked too.
  EXPECT_EQ(DisplayCADMsg(777, u"B.dwg", nullptr), 1);
  EXPECT_EQ(DisplayCADResourceIDText(10570, u"Pelorin", nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(RecordedHostText::Lines(), (std::vector<std::u16string>{u"Old drawing B.dwg", u"Pelorin loaded."}));

  // One answer is queued for two questions: the first takes the 7, the second finds the queue
  // empty.
  Control<UIControlQueueMessageBoxAnswerFn>(UI_CONTROL_QUEUE_MESSAGE_BOX_ANSWER)(7);
  EXPECT_EQ(DisplayMsgBox(nullptr, 1084, 0, 48, nullptr, nullptr), 7);
  EXPECT_EQ(DisplayMsgBox(nullptr, 1084, 0, 48, nullptr, nullptr), 1) << "an empty queue answers 1";
  Control<UIControlQueueCancelAnswerFn>(UI_CONTROL_QUEUE_CANCEL_ANSWER)(1);
  EXPECT_EQ(UIIsPleaseWaitDialogCancelling(), 1);
  EXPECT_EQ(UIIsPleaseWaitDialogCancelling(), 0) << "an empty queue answers 0";
  // Starts at 5, a value neither answer gives, so that the 0 below must have been written by the
  // call. Here 0 means optimise and 1 means do not.
  int32_t optimize = 5;
  EXPECT_EQ(AskManualOptimize(&optimize), 1);
  EXPECT_EQ(optimize, 0) << "unscripted: optimise";
  Control<UIControlQueueOptimizeAnswerFn>(UI_CONTROL_QUEUE_OPTIMIZE_ANSWER)(1);
  EXPECT_EQ(AskManualOptimize(&optimize), 1);
  EXPECT_EQ(optimize, 1);
  // The vehicle choice: queued vehicles in order, then a queued cancel and an empty queue.
  ObjectMapEntry *vehicles[2] = {reinterpret_cast<ObjectMapEntry *>(&optimize), reinterpret_cast<ObjectMapEntry *>(&buffer)};
  // The queued null is an entry of its own and stands for a cancel, which differs from having
  // nothing queued.
  for (ObjectMapEntry *v : {vehicles[0], vehicles[1], static_cast<ObjectMapEntry *>(nullptr)})
    Control<UIControlQueueVehicleFn>(UI_CONTROL_QUEUE_VEHICLE)(v);
  // Four passes over three queued entries: the third takes the queued cancel and the fourth meets
  // the empty queue. Both must answer 0 and give null.
  for (ObjectMapEntry *expected : {vehicles[0], vehicles[1], static_cast<ObjectMapEntry *>(nullptr), static_cast<ObjectMapEntry *>(nullptr)}) {
    // Set to a vehicle beforehand, so that a cancel is seen to clear the caller's pointer and not
    // merely leave it alone.
    ObjectMapEntry *chosen = vehicles[1];
    EXPECT_EQ(SelectVehicle(nullptr, 0, nullptr, &chosen), expected ? 1 : 0);
    EXPECT_EQ(chosen, expected);
  }
  EXPECT_EQ(UIShowPleaseWaitDialog(nullptr, u"Calculating", u"Paths", 10), 1);
  EXPECT_EQ(KillParkingBayCountReportDialog(0), 1);
  // The log also holds the calls made earlier in this test, so only its last two entries are
  // compared.
  std::vector<std::u16string> calls = Calls();
  EXPECT_EQ(calls.back(), u"KillParkingBayCountReportDialog(0)");
  EXPECT_EQ(calls[calls.size() - 2], u"UIShowPleaseWaitDialog(Calculating, Paths, 10)");

  // With this flag set the stub answers -11 although the text for 777 is still scripted. It also
  // empties the buffer, which held "Old" until now, so a caller that ignores the result shows no
  // stale text.
  block()->UIGone = 1;
  EXPECT_EQ(GetString(777, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr), -11);
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(UIModuleTest, StandInParkingServicesAnswerFromTheScript) {
  LoadStandIn();
  int32_t command = 7003, alignment = 7;
  double width = -1;
  // A non-null marker, so that the null expected after the cancel proves the call wrote it.
  ParkingLayoutStandard *standard = reinterpret_cast<ParkingLayoutStandard *>(&command);
  EXPECT_EQ(ParkingLayoutExplorer(nullptr, -1, &command, &standard), 0) << "an empty script cancels";
  EXPECT_EQ(standard, nullptr);
  // The address of width is just a recognisable pointer here; it must come back unchanged as the
  // chosen standard.
  Control<UIControlQueueParkingStandardFn>(UI_CONTROL_QUEUE_PARKING_STANDARD)(&width);
  EXPECT_EQ(ParkingLayoutExplorer(nullptr, -1, &command, &standard), 1);
  EXPECT_EQ(static_cast<void *>(standard), &width);
  EXPECT_EQ(ShowAccessRoadDialog(nullptr, nullptr, &alignment, &width), 0);
  EXPECT_EQ(alignment, 7) << "a cancelled dialog leaves the values";
  // The queued values are the result, the alignment and the width in stored units, so 6000000 is 6
  // m.
  Control<UIControlQueueAccessRoadAnswerFn>(UI_CONTROL_QUEUE_ACCESS_ROAD_ANSWER)(1, 0, 6000000.0);
  EXPECT_EQ(ShowAccessRoadDialog(nullptr, nullptr, &alignment, &width), 1);
  EXPECT_EQ(alignment, 0);
  EXPECT_EQ(width, 6000000.0);
  EXPECT_EQ(PromptForUniqueParkingStandardName(nullptr, standard), 1);
  EXPECT_EQ(ShowParkingRowPropertiesDialog(nullptr, nullptr, 0), 1);
  EXPECT_EQ(ShowTutorPage(nullptr, 4040), 1);
  const std::vector<std::u16string> calls = Calls();
  // The last seven entries are the seven calls above. The access road entries show the script's
  // answer and not the caller's values: the cancelled call is logged as (0, 1, 0) although
  // alignment was 7 and width -1.
  const std::vector<std::u16string> tail(calls.end() - 7, calls.end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{u"ParkingLayoutExplorer(-1)", u"ParkingLayoutExplorer(-1)",
                                              u"ShowAccessRoadDialog(0, 1, 0)", u"ShowAccessRoadDialog(1, 0, 6e+06)",
                                              u"PromptForUniqueParkingStandardName()",
                                              u"ShowParkingRowPropertiesDialog(0)", u"ShowTutorPage(4040)"}));
}

TEST_F(UIModuleTest, StandInJunctionDialogsAnswerFromTheScript) {
  LoadStandIn();
  int32_t marker = 0;
  auto *standard = reinterpret_cast<JunctionStandard *>(&marker);
  JunctionStandard *chosen = standard;
  // The second argument decides whether a choice is needed: -1 succeeds with nothing queued, -2
  // takes a standard from the queue or answers 0. Unlike the parking explorer, a call without a
  // choice does not clear the caller's pointer.
  EXPECT_EQ(JunctionExplorer(nullptr, -1, &chosen), 1) << "browsing needs no choice";
  EXPECT_EQ(JunctionExplorer(nullptr, -2, &chosen), 0) << "an empty script chooses nothing";
  EXPECT_EQ(chosen, standard) << "and leaves the choice alone";
  // Cleared first, because chosen still holds the same address that is queued next and the
  // comparison would pass without any write.
  chosen = nullptr;
  Control<UIControlQueueJunctionStandardFn>(UI_CONTROL_QUEUE_JUNCTION_STANDARD)(&marker);
  EXPECT_EQ(JunctionExplorer(nullptr, -2, &chosen), 1);
  EXPECT_EQ(chosen, standard);
  EXPECT_EQ(ShowAddJunctionDialog(nullptr), 1);
  EXPECT_EQ(UpdateEditJunction(nullptr, nullptr), 1);
  EXPECT_EQ(ShowRoundaboutReportDialog(nullptr, 0), 1);
  EXPECT_EQ(CheckDrawingScale(nullptr, nullptr, 1500), 1);
  EXPECT_EQ(ConfirmScale(nullptr, 10783), 1);
  const std::vector<std::u16string> calls = Calls();
  // Eight entries: three explorer calls, the refused one among them, and the five dialogs. Calls
  // are logged whatever they answer.
  const std::vector<std::u16string> tail(calls.end() - 8, calls.end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{u"JunctionExplorer(-1)", u"JunctionExplorer(-2)", u"JunctionExplorer(-2)",
                                              u"ShowAddJunctionDialog()", u"UpdateEditJunction()",
                                              u"ShowRoundaboutReportDialog(0)", u"CheckDrawingScale(1500)",
                                              u"ConfirmScale(10783)"}));
}

TEST_F(UIModuleTest, StandInDataLinkIsOffAndRecordsEveryCall) {
  LoadStandIn();
  // Filled beforehand to show that the failing version question empties both buffers as well as
  // answering -1.
  char16_t extension[16] = u"stale", version[16] = u"stale";
  EXPECT_EQ(IsArcadyLinkEnabled(), 0);
  EXPECT_EQ(IsArcadyLinkRunning(), 0);
  EXPECT_EQ(VerifyVersionFromArcady(), 0);
  EXPECT_EQ(GetActiveArcadyVersionExtension(extension, 16, version, 16), -1);
  EXPECT_EQ(extension[0], 0) << "no extension without a program";
  EXPECT_EQ(version[0], 0);
  EXPECT_EQ(GetArcadyFileExtension(nullptr, u"/T/J1.dwg"), 0) << "no file to link";
  // From here on the calls answer 1 even though the link is off: the questions say no, but the
  // actions do not fail.
  EXPECT_EQ(LoadArcadyLinkSettings(), 1);
  EXPECT_EQ(CreateArcadyLink(nullptr, 1, nullptr, nullptr, 0), 1);
  EXPECT_EQ(SaveArcadyFile(u"/T/J1.ARC8", nullptr), 1);
  EXPECT_EQ(CloseArcadyFile(u"/T/J1.ARC8", nullptr), 1);
  EXPECT_EQ(DropArcadyLink(), 1);
  const std::vector<std::u16string> calls = Calls();
  // The ten calls above in order. Null arguments of CreateArcadyLink are logged as "(null)", while
  // the save and close entries show the path alone.
  const std::vector<std::u16string> tail(calls.end() - 10, calls.end());
  EXPECT_EQ(tail, (std::vector<std::u16string>{
                      u"IsArcadyLinkEnabled()", u"IsArcadyLinkRunning()", u"VerifyVersionFromArcady()",
                      u"GetActiveArcadyVersionExtension()", u"GetArcadyFileExtension(/T/J1.dwg)",
                      u"LoadArcadyLinkSettings()", u"CreateArcadyLink((null), 1, (null), (null), 0)",
                      u"SaveArcadyFile(/T/J1.ARC8)", u"CloseArcadyFile(/T/J1.ARC8)", u"DropArcadyLink()"}));
}

TEST_F(UIModuleTest, StandInRefusesAnyOtherTriple) {
  UseModuleFolder(OSTR_BIN_DIR);
  // Loaded directly and not through LoadUIModule, so that the test can choose the three start-up
  // numbers itself; the handle is released at the end.
  HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
  ASSERT_NE(ui, nullptr);
  typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
  auto init = reinterpret_cast<InitFn>(GetProcAddress(ui, "InitialisePNModule"));
  ASSERT_NE(init, nullptr);
  EXPECT_EQ(init(63, 1802, -70792, block()), -1);
  // 1803 is refused here while 1801 is accepted below, so the middle number is not simply compared
  // with one fixed value.
  EXPECT_EQ(init(64, 1803, -70792, block()), -1);
  EXPECT_EQ(init(64, 1802, -70791, block()), -1);
  // Checked after all three refusals and before the accepted start: a refused start must leave the
  // slot unfilled.
  EXPECT_EQ(GVSlot(block(), SLOT_GetString), nullptr);
  EXPECT_EQ(init(64, 1801, -70792, block()), 1);
  EXPECT_NE(GVSlot(block(), SLOT_GetString), nullptr);
  FreeLibrary(ui);
}

// The engine's analysis as the stand-in's wait dialog calls it: three reports, then 1 (or -1 once the
// callback cancels).
int32_t FakeClearanceAnalysis(PathHeader *, bool (*callback)(int32_t, const char16_t *, void *), void *context) {
  // A false from the callback ends the loop at once, so a cancel at 50 means that 100 is never
  // reported.
  for (int32_t percent : {10, 50, 100})
    if (!callback(percent, percent == 100 ? u"Checking Path Clearance Complete" : u"Creating Profile Lines", context)) return -1;
  return 1;
}

TEST_F(UIModuleTest, ClearanceSurfaceChoiceAndWaitDialog) {
  LoadStandIn();
  auto settings = std::make_unique<DrawingSettings>();
  auto path = std::make_unique<PathHeader>();
  // The settings hold the surface that an accepted choice copies to the path; a declined one must
  // leave the path's Valid at 0.
  settings->SurfaceCADObjectID.Valid = 1;
  settings->SurfaceCADObjectID.ObjectType = 1000;
  EXPECT_EQ(ConfigurePathSurface(settings.get(), path.get(), 0), 0) << "an empty queue declines";
  EXPECT_EQ(path->HostData.SurfaceCADObjectID.Valid, 0);
  Control<UIControlQueueSurfaceAnswerFn>(UI_CONTROL_QUEUE_SURFACE_ANSWER)(1);
  EXPECT_EQ(ConfigurePathSurface(settings.get(), path.get(), 0), 1);
  EXPECT_EQ(path->HostData.SurfaceCADObjectID.Valid, 1);
  EXPECT_EQ(path->HostData.SurfaceCADObjectID.ObjectType, 1000);

  // The engine's slot is still empty, so the call is logged but no progress entry follows it.
  EXPECT_EQ(CheckPathClearanceUsingWaitDialog(path.get()), -11) << "without the engine's analysis";
  GVSlot(block(), 7880) = reinterpret_cast<void *>(&FakeClearanceAnalysis);
  EXPECT_EQ(CheckPathClearanceUsingWaitDialog(path.get()), 1);
  // The report that reaches 50 is logged before it cancels, so the last run leaves entries for 10
  // and 50 and answers -1.
  Control<UIControlSetClearanceCancelPercentFn>(UI_CONTROL_SET_CLEARANCE_CANCEL_PERCENT)(50);
  EXPECT_EQ(CheckPathClearanceUsingWaitDialog(path.get()), -1);
  // The whole log is compared, not just its tail, so the language load from LoadStandIn comes
  // first.
  const std::vector<std::u16string> want = {
      u"LoadUILanugageResorces(1)", u"ConfigurePathSurface(0)", u"ConfigurePathSurface(0)",
      u"CheckPathClearanceUsingWaitDialog()", u"CheckPathClearanceUsingWaitDialog()",
      u"ClearanceProgress(10, Creating Profile Lines)", u"ClearanceProgress(50, Creating Profile Lines)",
      u"ClearanceProgress(100, Checking Path Clearance Complete)", u"CheckPathClearanceUsingWaitDialog()",
      u"ClearanceProgress(10, Creating Profile Lines)", u"ClearanceProgress(50, Creating Profile Lines)"};
  EXPECT_EQ(Calls(), want);
  // Takes the fake out again, so that the block keeps no pointer to it after the test.
  GVSlot(block(), 7880) = nullptr;
}

}  // namespace
