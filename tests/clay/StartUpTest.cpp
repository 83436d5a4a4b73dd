// The engine's start-up and shutdown on the engine's own block: the header before the modules, the
// module order, refusals, the locale, the run mode, the INI write test and the default reports. Each
// test starts the engine inside a scratch folder root of its own and shuts it down again.
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_FILER.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_MAIN.h"
#include "dwg/DWG_MAIN.h"
#include "platform/win/WinCursor.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinLocale.h"
#include "platform/win/WinString.h"
#include "tests/clay/FoldersFixture.h"
#include "tests/common/RecordedHostText.h"
#include "tests/common/ScratchFolderRoot.h"

#include "tests/common/RunUnprivileged.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets up the scratch root that the TestFolder in the fixture below draws on, so that the
// settings, documents and module folders a start-up reads or makes stay out of the user's own.
OSTR_SCRATCH_FOLDER_ROOT;

// What the start-up's module table saw.
struct ModuleCalls {
  // Indexes into kRealInits in the order of the calls, a refused call included: 0 is CLAY, 2 is
  // DRV, 8 is VIZ.
  std::vector<int> order;
  int refuse = -1;  // index of a module that refuses
  // Copied from the block on the first recorded call of a start, so they show what the header held
  // before a module had run.
  int32_t major = 0, minor = 0, build = 0, date = 0;
  std::u16string versionText;
};
// Global because a module initialisation is a plain function pointer with no room for a context
// argument. SetUp replaces it, which also re-arms the header snapshot.
ModuleCalls gCalls;

// The position in this table is the module number that Recorded passes on and that the expected
// call orders are written in. Moving an entry changes the meaning of those numbers.
const ModuleInitialisation kRealInits[kEngineModuleCount] = {
    InitialiseCLAYModule, InitialiseDBModule,  InitialiseDRVModule, InitialiseDWGModule, InitialiseJTNModule,
    InitialisePBBModule,  InitialisePRKModule, InitialiseRPTModule, InitialiseVIZModule};

// Stands in for module I: notes the call, then either refuses or hands the same arguments to the
// real initialisation. The index is a template argument because the table takes bare functions, so
// each position needs a function of its own.
template <int I>
int32_t Recorded(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  // An empty order means the first call since SetUp. Later calls skip the copy, so a module that
  // changed the header could not hide what the first one saw.
  if (gCalls.order.empty()) {
    gCalls.major = block->MajorVersion;
    gCalls.minor = block->MinorVersion;
    gCalls.build = block->BuildNumber;
    gCalls.date = block->BuildDate;
    gCalls.versionText = block->VersionText;
  }
  gCalls.order.push_back(I);
  // The refusal comes after the call is noted, so the refusing module still shows up in the order,
  // and its real initialisation does not run.
  if (gCalls.refuse == I) return -1;
  return kRealInits[I](size, version, check, block);
}
// The template arguments must count up with the positions, or a recorded number would name one
// module and run another.
const ModuleInitialisation kRecordedInits[kEngineModuleCount] = {Recorded<0>, Recorded<1>, Recorded<2>,
                                                                  Recorded<3>, Recorded<4>, Recorded<5>,
                                                                  Recorded<6>, Recorded<7>, Recorded<8>};

// The visibility module's initialisation, which in the core layer's own run also leaves one report in
// the template, as an extension settings file with reports of its own would.
int32_t VIZLeavingATemplateReport(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  // The real module runs first and its result is returned whatever happens to the report.
  const int32_t result = InitialiseVIZModule(size, version, check, block);
  DrawingSettings *t = &block->TemplateDrawingSettings;
  // VIZ is initialised twice in one start, once by the core layer and once by the start-up. The
  // check on the list head keeps the second run from adding a second report.
  if (!t->MainReports.Head) {
    MainReport *r = AddMainReport(0, t, nullptr, &t->MainReports.Head, &t->MainReports.Tail, nullptr);
    if (r) CopyTosChar(SCHAR_TAG, &r->Title, u"Kerb Clearance");
  }
  return result;
}
// Differs from kRealInits in the last position alone, so the report is added after the other
// modules of the core layer's run.
const ModuleInitialisation kInitsWithATemplateReport[kEngineModuleCount] = {
    InitialiseCLAYModule, InitialiseDBModule,  InitialiseDRVModule, InitialiseDWGModule,      InitialiseJTNModule,
    InitialisePBBModule,  InitialisePRKModule, InitialiseRPTModule, VIZLeavingATemplateReport};

// The host layer's part of the start-up, as the tests configure it.
struct HostSetUp {
  std::u16string moduleFileName;
  std::u16string moduleFolder;
};
// Read by ConfigureHeader, which takes no arguments. A test that wants another module name must
// change it before it calls Start.
HostSetUp gHost;

void StoreRecordedTextChannel() {
  // Slots hold untyped pointers, hence the cast. With this function in the slot, the engine's
  // messages end up in RecordedHostText::Lines, where the tests read them.
  GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
}
void ConfigureHeader() {
  // The extension of this name is one of the two things that decide the run mode; the other is a
  // file in ModuleFolder.
  WStrCpy(gGlobals->ModuleFileName, 50, gHost.moduleFileName.c_str());
  WStrCpy(gGlobals->ModuleFolder, 512, gHost.moduleFolder.c_str());
  WStrCpy(gGlobals->ModuleBaseName, 50, u"ostr220");
}

// Gives each test a fresh folder root, host set-up, call record and locale. A test first changes
// what it needs in gHost, the locale or the folders, then calls Start, reads the result through
// gGlobals and shuts down. Tests that start more than once call ShutDown between the starts;
// TearDown ends the last one.
class EngineStartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The known folders are redirected before a start can ask for them, so that AppData and
    // Documents both resolve below root_.
    PlatformSetKnownFolderRoot(root_.path());
    fs::create_directories(root_ / "Module");
    // The folder is given with its closing slash, the form in which ConfigureHeader copies it into
    // the block.
    gHost = {u"ostr220_VDX.vdx", Utf8ToUtf16(root_ / "Module/")};
    gCalls = ModuleCalls{};
    RecordedHostText::Lines().clear();
    // On Windows, measure "0" is metric and country "1" is the United States, so a test that sets
    // no locale gets measurement system 1 and drive side 1.
    PlatformSetLocaleInfo(LOCALE_IMEASURE, u"0");
    PlatformSetLocaleInfo(LOCALE_ICOUNTRY, u"1");
  }
  void TearDown() override {
    // Comes first, while the folder root is still in place. It may follow a ShutDown in the test
    // itself, because a second one returns 1 and does nothing.
    ShutDown();
    // The table is kept outside the fixture and would otherwise carry a recording or refusing set
    // of modules into the next test.
    SetEngineModuleInitialisations(nullptr);
    PlatformResetLocaleInfo();
    PlatformSetKnownFolderRoot("");
  }
  // Returns 1 when the engine has started and -1 when a step refused. After a refusal gGlobals can
  // still be read, and ShutDown is still called.
  static int32_t Start() { return StartUp(1, u"", StoreRecordedTextChannel, ConfigureHeader); }
  // One byte is enough, as the run mode follows from the file being there. The temporary stream
  // closes at the end of the statement, before a start looks for it.
  void PutFullHostModuleBeside() const { std::ofstream(root_ / "Module/OSTC220_vrx.VRX") << "x"; }
  // Needs the block, so call it between Start and ShutDown.
  std::string ProgramIni() const { return Utf16ToUtf8(gGlobals->ProgramINIFile); }
  // A file that cannot be opened reads as an empty string, so a check that some text is absent
  // also passes when there is no file. Binary mode keeps "\r\n" as it was written.
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TestFolder root_;
};

TEST_F(EngineStartUpTest, HeaderIsWrittenFirstAndTheOtherModulesRunTwice) {
  SetEngineModuleInitialisations(kRecordedInits);
  // Calls StartUp directly with no text channel and an empty header callback, so the version
  // values checked below cannot have come from the test's own set-up.
  ASSERT_EQ(StartUp(1, u"", nullptr, [] {}), 1);
  EXPECT_EQ(gCalls.major, 18);
  EXPECT_EQ(gCalls.minor, 2);
  EXPECT_EQ(gCalls.build, 800);
  EXPECT_EQ(gCalls.date, 20171204);
  // The text is built from the four numbers: 18, then 2 padded to "02", then 800, then the date in
  // brackets.
  EXPECT_EQ(gCalls.versionText, u"18.02.800(20171204)");
  // The core layer runs the other eight itself, then the start-up runs them again.
  EXPECT_EQ(gCalls.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(gGlobals->CLAYInitialised, 1);
  EXPECT_NE(GVSlot(gGlobals, SLOT_ShutDown), nullptr);
  // Slot numbers with the function that must sit in each. Comparing addresses catches two services
  // swapped between slots, which a check for null would let through.
  const struct {
    uint32_t slot;
    void *function;
  } reportSlots[] = {
      {6144, FunctionAddress(ReleaseShapeOutline)}, {6160, FunctionAddress(CopyPathGraphics)},
      {6168, FunctionAddress(ReleasePathGraphics)}, {6200, FunctionAddress(SetPathGraphicsAttribTypeFlags)},
      {6208, FunctionAddress(AddMainReport)},       {6216, FunctionAddress(CopyOldReportToMainReport)},
      {6224, FunctionAddress(ReleaseMainReport)},   {6232, FunctionAddress(ReleaseSubReport)},
      {6240, FunctionAddress(CreateSubReport)},     {6248, FunctionAddress(CopyReportAttribs)},
      {6272, FunctionAddress(AddMissingSubReports)}, {6280, FunctionAddress(CopyDefaultReportColoursToInternalReport)},
      {6288, FunctionAddress(CopySubReport)},       {6384, FunctionAddress(AddSubReport)},
      {6488, FunctionAddress(SortSubReportDiscreteOffsetList)}, {6264, FunctionAddress(SetActiveGraphOrProfileReport)},
  };
  for (const auto &r : reportSlots) EXPECT_EQ(GVSlot(gGlobals, r.slot), r.function) << r.slot;
}

TEST_F(EngineStartUpTest, ARefusingModuleStopsTheStartUp) {
  SetEngineModuleInitialisations(kRecordedInits);
  gCalls.refuse = 2;  // DRV
  EXPECT_EQ(Start(), -1);
  // Module 2 refuses in the first pass as well, yet 3 to 8 follow it. In the second pass 1 runs, 2
  // refuses, and nothing comes after.
  EXPECT_EQ(gCalls.order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2}))
      << "the core layer's own run ignores results; the start-up stops at the refusal";
}

TEST_F(EngineStartUpTest, StartUpPrintsItsTwoLinesAndASecondCoreInitialisationWritesNothing) {
  // With the hourglass on, as the object enabler has it, and no level open.
  EnableHourGlassCursor();
  while (HourGlassNestingCount() != 0) HourGlassCursorOff();
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(HourGlassNestingCount(), 0u) << "the start-up closes the level it opened";
  // The whole list is compared, so an extra message during a normal start fails here as well as a
  // missing one.
  EXPECT_EQ(RecordedHostText::Lines(),
            (std::vector<std::u16string>{u"\r\nLoading Pelorin.  Please wait...", u"Pelorin loaded.\r\n"}));
  // ShutDown sets gGlobals to null, but the block itself can still be read through this pointer,
  // which the checks after the shutdown depend on.
  GlobalVariables *gv = gGlobals;
  // A byte copy of the entire block lets memcmp notice a change in fields this test does not name.
  std::vector<char> before(reinterpret_cast<char *>(gv), reinterpret_cast<char *>(gv) + sizeof(GlobalVariables));
  const HCURSOR cursor = GetCursor();
  EXPECT_EQ(InitialiseCLAYModule(64, 1802, -70792, gv), 1);
  EXPECT_EQ(std::memcmp(before.data(), gv, sizeof(GlobalVariables)), 0);
  EXPECT_EQ(HourGlassNestingCount(), 0u) << "its hourglass Off on a count of 0 does nothing";
  EXPECT_EQ(GetCursor(), cursor);

  EXPECT_EQ(ShutDown(), 1);
  EXPECT_EQ(gv->CLAYGone, 1);
  EXPECT_EQ(GVSlot(gv, SLOT_ShutDown), nullptr);
  EXPECT_EQ(gGlobals, nullptr);
  EXPECT_EQ(gv->Units.Head, nullptr);
  EXPECT_EQ(gv->TemplateDrawingSettings.MainReports.Head, nullptr);
  EXPECT_EQ(gv->PreviewReport.SubReports.Head, nullptr);
  EXPECT_EQ(gv->PreviewSubReports[0], nullptr);
  EXPECT_EQ(gv->RPTGone, 1);
  EXPECT_EQ(gv->DBGone, 1);
  EXPECT_EQ(ShutDown(), 1) << "a second shutdown touches nothing";
}

TEST_F(EngineStartUpTest, LocaleGivesTheDriveSideAndTheMeasurementSystem) {
  // The two settings act independently: "44" with "0" gives drive side 2 and system 1, "1" with
  // "1" gives side 1 and system 2. 44 and 263 are calling codes of countries that drive on the
  // left.
  const struct {
    const char16_t *country, *measure;
    int32_t driveSide, measurementSystem;
  } cases[] = {
      {u"44", u"0", 2, 1},
      {u"1", u"1", 1, 2},
      {u"263", u"0", 2, 1},
      {nullptr, nullptr, 1, 1},  // failed queries: metric, drive side unchanged
  };
  for (const auto &c : cases) {
    PlatformSetLocaleInfo(LOCALE_ICOUNTRY, c.country);
    PlatformSetLocaleInfo(LOCALE_IMEASURE, c.measure);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(gGlobals->TemplateDrawingSettings.DrivingConvention, c.driveSide);
    EXPECT_EQ(gGlobals->MeasurementSystem, c.measurementSystem);
    // Reaches the block by number instead of by field name and must agree with the named field.
    EXPECT_EQ(GVInt32(gGlobals, 35104), c.measurementSystem);
    // Shuts down inside the loop, so that the next case starts from nothing and reads its own
    // locale.
    ShutDown();
  }
}

TEST_F(EngineStartUpTest, RunModeFollowsTheFullHostModuleBesideTheEngine) {
  // A .vdx module on its own gives mode 1, the same module with the full host file beside it gives
  // mode 4, and a .dll gives mode 4 without that file.
  const struct {
    const char16_t *moduleFile;
    bool fullHostBeside;
    int32_t runMode;
  } cases[] = {
      {u"ostr220_VDX.vdx", false, 1},
      {u"ostr220_VDX.vdx", true, 4},
      {u"ostr220.dll", false, 4},
  };
  for (const auto &c : cases) {
    // The second case leaves the file behind and the third must run without it.
    fs::remove(root_ / "Module/OSTC220_vrx.VRX");
    if (c.fullHostBeside) PutFullHostModuleBeside();
    gHost.moduleFileName = c.moduleFile;
    ASSERT_EQ(Start(), 1);
    GlobalVariables *gv = gGlobals;
    EXPECT_EQ(gv->RunMode, c.runMode);
    if (c.runMode == 1) {
      EXPECT_EQ(GVInt32(gv, 43676), 0);
      EXPECT_EQ(GVInt32(gv, 43664), 1);
      EXPECT_EQ(GVInt32(gv, 43672), 1);
      EXPECT_EQ(GVInt32(gv, 43680), 0);
      EXPECT_EQ(Read(ProgramIni()).find("AccessTest"), std::string::npos) << "no write test in run mode 1";
    } else {
      EXPECT_EQ(GVInt32(gv, 43676), 1) << "LoadMenuOnStartUp keeps its start value";
      // In mode 4 the start-up proves that the INI file can be written by leaving this key in it.
      // The key is therefore the trace of the write test, and its absence in mode 1 shows the test
      // was skipped.
      EXPECT_NE(Read(ProgramIni()).find("AccessTest="), std::string::npos);
    }
    ShutDown();
  }
}

TEST_F(EngineStartUpTest, ReadOnlyIniFolderStopsTheFullStartUpWithItsText) {
  // The INI folder is moved to a folder nobody may write into; everything else may be written.
  const std::string iniFolder = root_ / "ReadOnlyINI";
  const std::string settings = root_ / "AppData/Roaming/Korvenet/Pelorin/Settings";
  fs::create_directories(iniFolder);
  fs::create_directories(settings);
  // The first file only redirects: INIFileDir sends the engine to iniFolder, whose own KPN.INI is
  // then the program INI. The write test therefore hits the read-only folder while the log still
  // goes to the settings folder.
  std::ofstream(settings + "/KPN.INI") << "[Settings]\r\nINIFileDir=" << iniFolder << "\r\n";
  std::ofstream(iniFolder + "/KPN.INI") << "[Settings]\r\nEventLogEnabled=1\r\n";
  // Walks from the settings folder up to and including the root and opens each level, because
  // another user must be able to pass through the whole chain and write the log at its end. The
  // length test stops the walk at the root.
  for (fs::path p = settings; p.string().size() >= root_.path().size(); p = p.parent_path())
    fs::permissions(p, fs::perms::all);
  // Read and enter for everyone, write for nobody: the INI file can be read, but writing into the
  // folder is refused.
  fs::permissions(iniFolder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                 fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // Selects run mode 4, the one in which the write test is made.
  PutFullHostModuleBeside();
  // The check deletes the host file later as the unprivileged user, and deleting a file needs
  // write access to its folder.
  fs::permissions(root_ / "Module", fs::perms::all);
  // Returns the number of the step that failed, or 0, because a single integer is what
  // RunUnprivileged hands back. A result of 3, for example, means that the message about access
  // rights was not shown.
  auto check = [&] {
    if (Start() != -1) return 1;
    const std::u16string folder = gGlobals->INIFolder;
    // Compares the beginning only, so a closing separator on the stored folder does not matter.
    if (folder.find(Utf8ToUtf16(iniFolder)) != 0) return 2;
    bool found = false;
    for (const std::u16string &line : RecordedHostText::Lines())
      found |= line == u"Users of Pelorin need full access rights to the directory " + folder;
    if (!found) return 3;
    std::string log = Read(settings + "/log.csv");
    while (!log.empty() && log.back() == '\n') log.pop_back();
    // With the closing newlines trimmed, the last record starts after the last remaining newline.
    // In a log of one record rfind gives npos, and npos + 1 wraps to 0, which takes the whole
    // text.
    const std::string last = log.substr(log.rfind('\n') + 1);
    if (last.find(",..\\clay\\CLAY_MAIN,") == std::string::npos || last.find(",-1") == std::string::npos) return 4;
    ShutDown();
    // Only the object enabler: no write test, so the start-up goes through.
    fs::remove(root_ / "Module/OSTC220_vrx.VRX");
    RecordedHostText::Lines().clear();
    if (Start() != 1) return 5;
    return 0;
  };
  int result = RunUnprivileged(check);  // root writes anywhere: check as an unprivileged user
  EXPECT_EQ(result, 0);
  // Gives the owner write access again, without which the scratch folder's contents could not be
  // deleted.
  fs::permissions(iniFolder, fs::perms::owner_all);
  // Neither the refused start nor the mode 1 start may have changed a byte of the file.
  EXPECT_EQ(Read(iniFolder + "/KPN.INI"), "[Settings]\r\nEventLogEnabled=1\r\n");
}

TEST_F(EngineStartUpTest, FourDefaultReportsWithTheirTitlesAndFlags) {
  ASSERT_EQ(Start(), 1);
  const LinkedList &reports = gGlobals->TemplateDrawingSettings.MainReports;
  const char16_t *titles[] = {u"Body and Chassis Envelopes", u"Spaced Vehicle Outlines", u"Hatched Body Envelope",
                              u"Clearance Envelope"};
  int32_t n = 0;
  for (auto *r = static_cast<const MainReport *>(reports.Head); r; r = NextRecord(r), ++n) {
    // Guards titles[n]: a fifth report would read past the end of the array, so the test stops
    // here instead.
    ASSERT_LT(n, 4);
    EXPECT_EQ(std::u16string(sCharPtr(r->Title)), titles[n]);
    // Report numbers start at 1 while n starts at 0.
    EXPECT_EQ(r->ReportNumber, n + 1);
    EXPECT_EQ(r->Flags & 1u, n == 0 ? 1u : 0u);
    EXPECT_EQ(CountLListElements(&r->SubReports), 46);
    for (auto *s = static_cast<const SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s)) {
      const SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
      // In this sub-report the defaults differ by one setting each. Report 2 switches on the
      // spaced outlines, report 3 adds bit 8 to the envelope flags (16 + 8 = 24), and report 4
      // switches on the first envelope offset. Report 1 has none of the three.
      if (SubReportKind(s) == 506 && s->ShapeGroupTypeID == -2) {
        EXPECT_EQ(s->SpacedOutlineAttributes.ReportFlags & 1u, n == 1 ? 1u : 0u) << n;
        EXPECT_EQ(e->EnvelopeFlags, n == 2 ? 24u : 16u) << n;
        EXPECT_EQ(e->EnvelopeOffset1Attributes.ReportFlags & 1u, n == 3 ? 1u : 0u) << n;
      }
      if (SubReportKind(s) == 508) {
        // The plain envelope is on in reports 1 and 4 and off in 2 and 3.
        EXPECT_EQ(e->EnvelopeAttributes.ReportFlags & 1u, n == 1 || n == 2 ? 0u : 1u) << n;
      }
    }
  }
  // The loop alone would pass on a short or empty list, so the count is checked as well.
  EXPECT_EQ(n, 4);
}

TEST_F(EngineStartUpTest, DrawingModelFillsItsSlotsOnceAndShutsDown) {
  ASSERT_EQ(Start(), 1);
  GlobalVariables *gv = gGlobals;
  // The drawing model runs twice (its own turn and the core layer's second run): one settings record.
  auto *settings = static_cast<DwgScreenSettings *>(gv->DwgScreenSettings);
  ASSERT_NE(settings, nullptr);
  // The field is an untyped pointer; the record's own ID confirms the cast before its contents are
  // trusted.
  EXPECT_EQ(RecordHeader(settings)->StructID, STRUCTID_DwgScreenSettings);
  EXPECT_EQ(settings->Settings[21], 3u);
  EXPECT_EQ(settings->Settings[12], 0x646464u);
  for (uint32_t filled : {5360u, 5432u, 5856u}) EXPECT_NE(GVSlot(gv, filled), nullptr) << filled;
  // One slot that must stay empty, next to three that must be filled.
  EXPECT_EQ(GVSlot(gv, 5736), nullptr);
  EXPECT_EQ(GVSlot(gv, 5400), reinterpret_cast<void *>(&ShutDownDWG));
  ShutDown();
  EXPECT_EQ(gv->DwgScreenSettings, nullptr);
  // Slot 5400 held the module's own shutdown function. It is cleared along with the settings
  // record, so neither can be reached after the engine has gone.
  EXPECT_EQ(GVSlot(gv, 5400), nullptr);
}

TEST_F(EngineStartUpTest, DefaultReportsAreNotAddedOverTheTemplatesOwn) {
  SetEngineModuleInitialisations(kInitsWithATemplateReport);
  ASSERT_EQ(Start(), 1);
  const LinkedList &reports = gGlobals->TemplateDrawingSettings.MainReports;
  // One report, not five: a template list that already has an entry keeps the four defaults out
  // altogether.
  ASSERT_EQ(CountLListElements(&reports), 1);
  EXPECT_EQ(std::u16string(sCharPtr(static_cast<const MainReport *>(reports.Head)->Title)), u"Kerb Clearance");
}

// With UseMyDocumentsFolder the settings live in "My Pelorin Data": its extension settings file is
// the one in force, read when it exists; and a documents folder that cannot be made fails the start.
TEST_F(EngineStartUpTest, DocumentsFolderGivesTheExtensionSettingsOrFailsTheStart) {
  const std::string settings = root_ / "AppData/Roaming/Korvenet/Pelorin/Settings";
  const std::string documents = root_ / "Documents/My Pelorin Data";
  fs::create_directories(settings);
  // Two different questions: which file a start reads, and which one counts from then on. In the
  // third case the documents file does not exist yet, so the other one is read while the documents
  // path is already in force.
  const struct {
    int useDocuments;
    bool documentsFileExists;
    const char *read, *inForce;
  } cases[] = {
      {0, true, "ini", "ini"},
      {1, true, "documents", "documents"},
      {1, false, "ini", "documents"},
  };
  for (const auto &c : cases) {
    std::ofstream(settings + "/KPN.INI") << "[Settings]\r\nUseMyDocumentsFolder=" << c.useDocuments << "\r\n";
    // The folder outlives each round, so the settings file in it has to be written or removed
    // explicitly for every case.
    fs::create_directories(documents + "/Settings");
    if (c.documentsFileExists)
      std::ofstream(documents + "/Settings/ostr220.OSX") << "x";
    else
      fs::remove(documents + "/Settings/ostr220.OSX");
    ASSERT_EQ(Start(), 1);
    const std::string iniFile = settings + "/ostr220.OSX", documentsFile = documents + "/Settings/ostr220.OSX";
    // Asks for the choice again after the start. The answer depends on the files on disk, which
    // must not change before this line.
    const std::string read = Utf16ToUtf8(ChooseExtensionSettingsFile(gGlobals));
    EXPECT_EQ(Utf16ToUtf8(gGlobals->ExtensionSettingsFile), iniFile);
    EXPECT_EQ(Utf16ToUtf8(gGlobals->DocumentsExtensionSettingsFile), documentsFile);
    EXPECT_EQ(read, std::string(c.read) == "ini" ? iniFile : documentsFile) << c.useDocuments;
    EXPECT_EQ(Utf16ToUtf8(gGlobals->ExtensionSettingsFileInForce),
              std::string(c.inForce) == "ini" ? iniFile : documentsFile)
        << c.useDocuments;
    ShutDown();
  }

  // A file where the folder should be: in the full run mode the data folder must exist; with only the
  // object enabler its "Settings" folder must. Either failure names the data folder.
  const struct {
    bool fullHost;
    std::string blocked;
  } failures[] = {{true, documents}, {false, documents + "/Settings"}};
  // These starts still use the KPN.INI of the last case above, with UseMyDocumentsFolder=1. With 0
  // in it a blocked documents folder would not be tested.
  for (const auto &f : failures) {
    // Clears the plain file that the first round leaves at the documents path; the second round
    // needs a folder there.
    fs::remove_all(documents);
    fs::create_directories(fs::path(f.blocked).parent_path());
    // A plain file in the way stops the folder from being made even for root, which permissions
    // would not.
    std::ofstream(f.blocked) << "not a folder";
    fs::remove(root_ / "Module/OSTC220_vrx.VRX");
    if (f.fullHost) PutFullHostModuleBeside();
    RecordedHostText::Lines().clear();
    EXPECT_EQ(Start(), -1) << f.blocked;
    bool named = false;
    for (const std::u16string &line : RecordedHostText::Lines())
      named |= line.find(u"Users of Pelorin need full access rights to the directory " + Utf8ToUtf16(documents)) == 0;
    EXPECT_TRUE(named) << f.blocked;
    ShutDown();
  }
}

TEST_F(EngineStartUpTest, ExtensionSettingsFileFillsTheTemplateAndADamagedOneLeavesTheDefaults) {
  ASSERT_EQ(Start(), 1);
  // Copies the path and the default scale out of the block, as both are needed after it has been
  // shut down.
  const std::u16string file = gGlobals->ExtensionSettingsFile;
  const int32_t defaultScale = gGlobals->TemplateDrawingSettings.AutoCheckScale;
  DrawingSettings *t = &gGlobals->TemplateDrawingSettings;
  WStrCpy(t->ProjectTitle, 250, u"Bypass");
  // Relative to the default, so the stored value is sure to differ from it whatever the default
  // is.
  t->AutoCheckScale = defaultScale + 5;
  // Writes to the path that the next start reads by itself.
  ASSERT_EQ(WriteOutExportedData(t, file.c_str(), 0, 0, 0), 1);
  ShutDown();

  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(std::u16string(gGlobals->TemplateDrawingSettings.ProjectTitle), u"Bypass");
  EXPECT_EQ(gGlobals->TemplateDrawingSettings.AutoCheckScale, defaultScale + 5);
  EXPECT_EQ(gGlobals->TemplateDrawingSettings.VehiclePool, nullptr) << "what the read opened is closed";
  ShutDown();

  // A sound file whose settings are cut short inside: the read fails part way, and the start-up goes on
  // with the built-in defaults, not with what the read had emptied.
  std::vector<ContainerBlock> blocks;
  // Reading the blocks and writing them back keeps the container valid around a payload cut to
  // half its size. The failure therefore comes from inside the settings read and not from the
  // container check.
  ASSERT_EQ(ReadContainerFile(file.c_str(), CONTAINER_EXPORT_DATA, nullptr, &blocks), 1);
  ASSERT_EQ(blocks.size(), 1u);
  blocks[0].Bytes.resize(blocks[0].Bytes.size() / 2);
  ASSERT_EQ(WriteContainerFile(file.c_str(), CONTAINER_EXPORT_DATA, 0, blocks), 1);
  ASSERT_EQ(Start(), 1);
  // An empty title instead of "Bypass" shows that nothing from the failed read stays in the
  // template.
  EXPECT_EQ(std::u16string(gGlobals->TemplateDrawingSettings.ProjectTitle), u"");
  EXPECT_EQ(gGlobals->TemplateDrawingSettings.AutoCheckScale, defaultScale);
  EXPECT_NE(gGlobals->TemplateDrawingSettings.MainReports.Head, nullptr) << "the default reports are there";
}

}  // namespace
