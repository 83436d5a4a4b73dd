// The self-test run: the test folder, the core layer's autoload tests, the module runners called
// through their slots, and the acceptance-file run over files written by the engine's own writers.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UnitTests.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_MAIN.h"
#include "inc/LIB_JTN.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"
#include "tests/clay/FoldersFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::u16string U16(const std::string &s) { return Utf8ToUtf16(s); }

// DeriveUnitTestFolder cuts the library path right after the first AppData and appends /UTTest:
// /x/MyAppDataFolder/lib gives /x/MyAppData/UTTest. The sub-folder is only checked here, not
// appended, so run1 does not show in the expected folder.
TEST(UnitTestFolder, DerivedFromTheLibraryFolderOrRefused) {
  const struct {
    const char16_t *library;
    const char16_t *sub;
    bool ok;
    const char16_t *folder;
  } cases[] = {
      {u"/home/me/AppData/Roaming/KPN/Library", nullptr, true, u"/home/me/AppData/UTTest"},
      {u"C:\\Users\\me\\AppData\\Roaming\\KPN\\Library", u"", true, u"C:\\Users\\me\\AppData/UTTest"},
      // The first "AppData" counts, also inside a longer name.
      {u"/x/AppData/y/AppData/z", u"run1", true, u"/x/AppData/UTTest"},
      {u"/x/MyAppDataFolder/lib", nullptr, true, u"/x/MyAppData/UTTest"},
      // Without "AppData" the test folder stays inside the library folder.
      {u"/opt/kpn/Library", nullptr, true, u"/opt/kpn/Library/AppData/UTTest"},
      {u"/opt/kpn/Library/", u"a b", true, u"/opt/kpn/Library/AppData/UTTest"},
      // A sub-folder must be one plain level: the tests delete files by name in it.
      {u"/home/me/AppData/lib", u"..", false, u""},
      {u"/home/me/AppData/lib", u"a/b", false, u""},
      {u"/home/me/AppData/lib", u"a\\b", false, u""},
      {u"/home/me/AppData/lib", u"x..y", false, u""},
      {u"/home/me/AppData/lib", u"/abs", false, u""},
  };
  for (const auto &c : cases) {
    // Filled beforehand so that a refusal is seen to clear the buffer and not just to return
    // false.
    char16_t folder[1024] = u"junk";
    EXPECT_EQ(DeriveUnitTestFolder(c.library, c.sub, folder, 1024), c.ok) << Utf16ToUtf8(c.library);
    EXPECT_EQ(std::u16string(folder), c.folder) << Utf16ToUtf8(c.library);
  }
}

// The engine started in a scratch folder whose library folder lies under "AppData", with every module
// runner slot emptied (the runs below choose what the slots hold).
class UnitTestRunTest : public ::testing::Test {
 protected:
  // The tags given to FakeRunner further down are 1-based positions in this list, so 11656, the
  // fourth, gets tag 4; the order test expects its calls in this sequence.
  static constexpr uint32_t kRunnerSlots[] = {9168, 7928, 5912, 11656, 10936, 10640, 7200, 12064};

  // The folder root is redirected before StartUp so that the engine starts inside the scratch
  // folder. The library folder is set afterwards, in the globals of the started engine; it lies
  // under AppData, so the derived test folder is Users/me/AppData/UTTest in the same scratch
  // folder.
  void SetUp() override {
    PlatformSetKnownFolderRoot(root_.path());
    ASSERT_EQ(StartUp(1, u"", nullptr, [] {}), 1);
    library_ = root_.path() + "/Users/me/AppData/Roaming/KPN/Library";
    fs::create_directories(library_);
    WStrCpy(gGlobals->ProductLibraryFolder, 512, U16(library_).c_str());
    for (uint32_t slot : kRunnerSlots) GVSlot(gGlobals, slot) = nullptr;
  }
  // The folder root outlives a single test, so it is put back after ShutDown. root_ is still alive
  // here, as it goes with the fixture.
  void TearDown() override {
    ShutDown();
    PlatformSetKnownFolderRoot("");
  }

  // One file of each autoload kind in the library folder, so that the core layer's tests all pass.
  void InstallOneFileOfEachKind() {
    LibraryFileDetails *library = nullptr;
    // The next call uses the library pointer, so a failure stops here. ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(CreateLibraryDatabaseInMemory(nullptr, LIBRARY_KIND_POOL, u"GB_Test", &library), 1);
    EXPECT_EQ(CreateLibraryDatabaseFile(nullptr, library, U16(library_ + "/GB_Test.osl").c_str()), 1);
    CloseLibraryDatabase(nullptr, &library);
    ParkingLayoutStandardFile *parking = NewParkingLayoutStandardFile(nullptr, u"Car parks");
    EXPECT_EQ(WriteOutParkingStandard(parking, U16(library_ + "/lots.oss").c_str(), 0), 1);
    DropParkingLayoutStandardFile(&parking);
    LibraryStandardFile *junctions = NewJunctionStandardFile(nullptr, u"Roundabouts");
    EXPECT_EQ(WriteOutJunctionStandard(junctions, U16(library_ + "/rounds.osj").c_str(), 0), 1);
    DropJunctionStandardFile(&junctions);
  }

  // The run's output and result.
  std::string Run(const char16_t *subFolder, const char16_t *option, int32_t *result) {
    testing::internal::CaptureStdout();
    // The slot holds an untyped pointer, so the function behind it must have the signature of
    // RunKPNEngineUnitTestsFn. An empty slot gives 0, which matches neither the passed 1 nor the
    // failed -1.
    auto entry = reinterpret_cast<RunKPNEngineUnitTestsFn>(GVSlot(gGlobals, SLOT_RunKPNEngineUnitTests));
    *result = entry ? entry(subFolder, option) : 0;
    return testing::internal::GetCapturedStdout();
  }

  // Each autoload test ends with two finish lines: the first is PASSED throughout these tests, the
  // second takes the verdict given here. The vehicle test has no parameter, so the run without
  // files spells out its lines itself. The three tests use up numbers 1 to 3, which makes 4 the
  // next.
  std::string CLAYLines(const char *junction2, const char *parking2) const {
    return std::string("Starting CLAY Unit tests\n"
                       "starting test 1: AutoLoad Junction Standards Test\nfinished test: PASSED\n") +
           "finished test: " + junction2 + "\n" +
           "starting test 2: AutoLoad parking Standards Test\nfinished test: PASSED\n" + "finished test: " + parking2 +
           "\n" +
           "starting test 3: AutoLoad Vehicle Library Test\nfinished test: PASSED\nfinished test: PASSED\n"
           "Finishing CLAY Unit tests\n";
  }

  TestFolder root_;
  std::string library_;
};

// What the fake runners saw, and how they answer.
struct FakeRunnerLog {
  std::vector<std::string> calls;
  std::vector<int32_t> failedSeen;  // the failed counter as each runner found it
  std::u16string libraryFolder, testFolder, option;
};
// Global because the runners are plain functions called through a slot and cannot capture
// anything; a test that reads it must reset it first.
FakeRunnerLog gFake;

// Each Tag and FailOnce pair gives a separate function, so several slots can be filled and told
// apart. A runner takes one test number and closes its test as passed, so FailOnce reaches the
// failed counter only through the sub test.
template <int Tag, bool FailOnce>
int32_t FakeRunner(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed, const char16_t *libraryFolder,
                   const char16_t *testFolder, const char16_t *option) {
  gFake.calls.push_back(std::to_string(Tag));
  gFake.failedSeen.push_back(*failed);
  gFake.libraryFolder = libraryFolder;
  gFake.testFolder = testFolder;
  gFake.option = option;
  UnitTestPrintf(u"Starting %li Unit tests\n", int32_t(Tag));
  int32_t sub = 0;
  StartUnitTest(testNumber, u"fake", option);
  SubUnitTest(result, testNumber, failed, &sub, u"x", FailOnce ? 0 : 1);
  EndUnitTest(result, passed, failed, 1);
  UnitTestPrintf(u"Finishing %li Unit tests\n", int32_t(Tag));
  return *result;
}

// With the runner slots empty, the acceptance-file run follows directly as test 4. Null arguments
// are accepted and put the test folder at UTTest itself.
TEST_F(UnitTestRunTest, EmptyRunnerSlotsPrintNothingAndTheVehicleAutoloadTestIsTheThird) {
  InstallOneFileOfEachKind();
  int32_t result = 0;
  const std::string out = Run(nullptr, nullptr, &result);
  EXPECT_EQ(out, CLAYLines("PASSED", "PASSED") +
                     "starting test 4: Starting old Format And Entity Recalculation Tests\nfinished test: PASSED\n");
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(fs::is_directory(root_.path() + "/Users/me/AppData/UTTest"));
  // The run leaves autoloading switched on for every type and location, and the files open.
  EXPECT_EQ(gGlobals->CurrentSettings.EnableAutoloadLibraries, 1);
  for (int32_t flags : gGlobals->CurrentSettings.AutoLoadDataTypeFlags) EXPECT_EQ(flags, 63);
  // Only GB_Test.osl counts here; the parking and junction standards are not in this list.
  EXPECT_EQ(CountLListElements(&gGlobals->LibraryFiles), 1);
}

// Four of the eight slots stay empty; they are skipped without using a number, so the fakes get 4
// to 7 and the acceptance run gets 8.
TEST_F(UnitTestRunTest, RunnersAreCalledThroughTheirSlotsInOrderAndOneFailureTurnsTheResult) {
  InstallOneFileOfEachKind();
  // Filled in the reverse of the run's order, so that the order seen is the run's own.
  GVSlot(gGlobals, 12064) = reinterpret_cast<void *>(&FakeRunner<8, false>);
  GVSlot(gGlobals, 7200) = reinterpret_cast<void *>(&FakeRunner<7, false>);
  GVSlot(gGlobals, 11656) = reinterpret_cast<void *>(&FakeRunner<4, true>);
  GVSlot(gGlobals, 9168) = reinterpret_cast<void *>(&FakeRunner<1, false>);
  gFake = {};
  int32_t result = 0;
  const std::string out = Run(u"nightly", u"output", &result);
  EXPECT_EQ(gFake.calls, (std::vector<std::string>{"1", "4", "7", "8"}));
  // Each runner notes the counter before its own sub test: runner 4 still reads 0, and runners 7
  // and 8 then find 1.
  EXPECT_EQ(gFake.failedSeen, (std::vector<int32_t>{0, 0, 1, 1})) << "the one failed sub test is counted once";
  EXPECT_EQ(Utf16ToUtf8(gFake.libraryFolder), library_);
  EXPECT_EQ(Utf16ToUtf8(gFake.testFolder), root_.path() + "/Users/me/AppData/UTTest/nightly");
  EXPECT_EQ(gFake.option, u"output");
  EXPECT_TRUE(fs::is_directory(root_.path() + "/Users/me/AppData/UTTest/nightly"));
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, CLAYLines("PASSED", "PASSED") +
                     "Starting 1 Unit tests\nstarting test 4: fake\nsub test 4.1: x finished test: PASSED\n"
                     "finished test: PASSED\nFinishing 1 Unit tests\n"
                     "Starting 4 Unit tests\nstarting test 5: fake\nsub test 5.1: x finished test: FAILED\n"
                     "finished test: PASSED\nFinishing 4 Unit tests\n"
                     "Starting 7 Unit tests\nstarting test 6: fake\nsub test 6.1: x finished test: PASSED\n"
                     "finished test: PASSED\nFinishing 7 Unit tests\n"
                     "Starting 8 Unit tests\nstarting test 7: fake\nsub test 7.1: x finished test: PASSED\n"
                     "finished test: PASSED\nFinishing 8 Unit tests\n"
                     "starting test 8: Starting old Format And Entity Recalculation Tests\nfinished test: PASSED\n");
}

TEST_F(UnitTestRunTest, WithoutFilesTheAutoloadChecksFailAndARefusedSubFolderRunsNothing) {
  int32_t result = 0;
  // The refused run comes first, since an accepted one creates the folder whose absence is
  // checked. A refusal prints nothing and still returns -1.
  EXPECT_EQ(Run(u"../escape", u"", &result), "");
  EXPECT_EQ(result, -1);
  EXPECT_FALSE(fs::exists(root_.path() + "/Users/me/AppData/UTTest"));
  // A failed autoload check does not stop the run: the other checks and the acceptance part still
  // follow, and the latter passes although its folder is missing.
  const std::string out = Run(u"", u"", &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "Starting CLAY Unit tests\n"
                 "starting test 1: AutoLoad Junction Standards Test\nfinished test: PASSED\nfinished test: FAILED\n"
                 "starting test 2: AutoLoad parking Standards Test\nfinished test: PASSED\nfinished test: FAILED\n"
                 "starting test 3: AutoLoad Vehicle Library Test\nfinished test: PASSED\nfinished test: FAILED\n"
                 "Finishing CLAY Unit tests\n"
                 "starting test 4: Starting old Format And Entity Recalculation Tests\nfinished test: PASSED\n");
}


// ---- The acceptance-file run ------------------------------------------------------------------------------

class AcceptanceRunTest : public UnitTestRunTest {
 protected:
  void SetUp() override {
    UnitTestRunTest::SetUp();
    // The base SetUp has to run first because it fills library_. The dots are kept because the run
    // prints its paths in this form and the expected lines are compared as text; they resolve to
    // AppData/Roaming/Test/AcceptanceTest.
    folder_ = library_ + "/../../Test/AcceptanceTest";
  }
  // A drawing of the drawing model with a line (10, 20)-(110, 70) and a circle at (200, 50) of radius 10
  // in its world view; nothing in it when empty.
  static DwgEntityDrawing *Drawing(bool empty) {
    // The caller owns the drawing and frees it with DropDwgDrawing; the line and circle are
    // created under the world view and are not dropped one by one.
    DwgEntityDrawing *d = NewDwgDrawing(1);
    if (empty) return d;
    DwgEntityView *world = WorldViewPtr(d);
    DwgEntityLine *line = NewDwgLine(&world->Entity);
    line->StartPt = {10, 20, 0};
    line->EndPt = {110, 70, 0};
    DwgEntityCircle *circle = NewDwgCircle(&world->Entity);
    circle->Center = {200, 50, 0};
    circle->Radius = 10;
    return d;
  }
  void WriteModel(const std::string &name, bool empty) {
    // name may hold a sub-folder, so the parent of the whole path is created; the two writers
    // below create folder_ alone and take plain names.
    fs::create_directories(fs::path(folder_ + "/" + name).parent_path());
    DwgEntityDrawing *d = Drawing(empty);
    EXPECT_EQ(WriteOutDwgEntityDrawing(d, U16(folder_ + "/" + name).c_str()), 1);
    DropDwgDrawing(&d);
  }
  void WriteDXFFile(const std::string &name) {
    fs::create_directories(folder_);
    DwgEntityDrawing *d = Drawing(false);
    EXPECT_EQ(WriteDXF(d, U16(folder_ + "/" + name).c_str()), 1);
    DropDwgDrawing(&d);
  }
  void WriteExported(const std::string &name) {
    fs::create_directories(folder_);
    int32_t key = 0;
    // Fresh settings without entities, so a run over this file reports no entities in the world
    // view and still passes.
    DrawingSettings *settings = AllocateDrawingSettings(&key, 0);
    EXPECT_EQ(WriteOutExportedData(settings, U16(folder_ + "/" + name).c_str(), 0, 0, 0), 1);
    ReleaseDrawingSettings(&settings);
  }
  // Calls the acceptance run directly with new counters, so its test is number 1 each time and
  // result starts at 1 whatever the caller passed. The test folder is left empty; the results
  // files are written beside the drawings.
  std::string RunAcceptance(const char16_t *option, int32_t *result) {
    *result = 1;
    int32_t number = 0, passed = 0, failed = 0;
    const std::u16string library = U16(library_);
    const UnitTestRun run{result, &number, &passed, &failed, library.c_str(), u"", option};
    testing::internal::CaptureStdout();
    RunAcceptanceFileUnitTests(run);
    failed_ = failed;
    return testing::internal::GetCapturedStdout();
  }
  static std::string Read(const std::string &path) {
    // Binary mode keeps line ends as written. A missing file gives an empty string, so the
    // comparison in the test fails.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines of one file processed with a drawing read, its checks passed.
  static std::string Processed(const std::string &kind, const std::string &file, const char *option, int sub,
                               bool noEntities) {
    // sub runs on across the kinds and is not reset for each. With noEntities one extra line
    // appears, yet the file still ends as PASSED.
    return std::string("Options [") + option + "] \n" + "Starting old Format " + kind +
           " And Entity Recalculation Tests on File " + file + "\n" + "Finishing old Format " + kind +
           " And Entity Recalculation Tests on File " + file + "\n" + "Starting Tests On DwgEntity Drawing\n" +
           (noEntities ? "Failed due to no Entities in world view\n" : "") + "Finishing Tests On DwgEntity Drawing\n" +
           "sub test 1." + std::to_string(sub) + ": Processed File finished test: PASSED\n";
  }
  std::string Checking(const std::string &kind) const {
    return "Checking old Format " + kind + " And Entity Recalculation Tests on Folder " + folder_ + "\n";
  }

  std::string folder_;
  int32_t failed_ = 0;
};

// No writer is called, so the folder does not exist: the run prints no line for any kind and
// counts nothing as failed.
TEST_F(AcceptanceRunTest, AMissingFolderGivesTheStartAndAPassedFinishOnly) {
  int32_t result = 0;
  EXPECT_EQ(RunAcceptance(u"OUTPUT", &result),
            "starting test 1: Starting old Format And Entity Recalculation Tests\nfinished test: PASSED\n");
  EXPECT_EQ(result, 1);
}

// The kinds run as OSX, DXF, MLC with sub numbers 1 to 4 across them. Files in sub-folders are
// found, and model.MLC shows that the extension matches in upper case too.
TEST_F(AcceptanceRunTest, EveryKindInItsOrderWithResultsFiles) {
  WriteExported("a.osx");
  WriteDXFFile("lines.dxf");
  WriteModel("sub/empty.mlc", true);
  WriteModel("sub/model.MLC", false);
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // run.
  std::ofstream(folder_ + "/notes.txt") << "not a drawing";
  int32_t result = 0;
  // The word output inside a longer option, in lower case, is enough to switch on the results
  // files.
  const std::string out = RunAcceptance(u"with output", &result);
  EXPECT_EQ(out, "starting test 1: Starting old Format And Entity Recalculation Tests\n" + Checking("OSX") +
                     Processed("OSX", folder_ + "/a.osx", "with output", 1, true) + Checking("DXF") +
                     Processed("DXF", folder_ + "/lines.dxf", "with output", 2, false) + Checking("MLC") +
                     Processed("MLC", folder_ + "/sub/empty.mlc", "with output", 3, true) +
                     Processed("MLC", folder_ + "/sub/model.MLC", "with output", 4, false) +
                     "finished test: PASSED\n");
  EXPECT_EQ(result, 1);
  // A line has three grips and a circle five; the extents are the line's start and the circle's right.
  const std::string drawn =
      "Entities in DWG:   2\n"
      "Extents in DWG:   MinX 10.000000, MinY 20.000000, MaxX 210.000000, MaxY 70.000000\n"
      "Grips in DWG:   8\n";
  // The circle spans x 190 to 210 and y 40 to 60, so MinX 10, MinY 20 and MaxY 70 are the line's;
  // the grips are 3 + 5 = 8.
  EXPECT_EQ(Read(folder_ + "/sub/model.MLC.results.txt"), "FileName:   model.MLC\n" + drawn);
  EXPECT_EQ(Read(folder_ + "/lines.dxf.results.txt"), "FileName:   lines.dxf\n" + drawn);
  const std::string none =
      "Entities in DWG:   0\n"
      "Extents in DWG:   MinX 0.000000, MinY 0.000000, MaxX 0.000000, MaxY 0.000000\n"
      "Grips in DWG:   0\n";
  EXPECT_EQ(Read(folder_ + "/sub/empty.mlc.results.txt"), "FileName:   empty.mlc\n" + none);
  EXPECT_EQ(Read(folder_ + "/a.osx.results.txt"), "FileName:   a.osx\n" + none);
  EXPECT_FALSE(fs::exists(folder_ + "/notes.txt.results.txt"));
}

TEST_F(AcceptanceRunTest, UnreadableFilesAndEntitiesWithoutGripsFailTheirFileOnly) {
  // Has to come first: it creates folder_, which the streams below do not do by themselves.
  WriteModel("model.mlc", false);
  std::ofstream(folder_ + "/broken.mlc") << "not a drawing-model file";
  std::ofstream(folder_ + "/broken.osx") << "not export data";
  std::ofstream(folder_ + "/broken.dxf") << "not a group code\n";
  // A polyline without vertices has no grips.
  DwgEntityDrawing *d = Drawing(false);
  NewDwgPLine(&WorldViewPtr(d)->Entity);
  ASSERT_EQ(WriteOutDwgEntityDrawing(d, U16(folder_ + "/zempty_polyline.mlc").c_str()), 1);
  DropDwgDrawing(&d);
  int32_t result = 0;
  const std::string out = RunAcceptance(u"", &result);
  EXPECT_EQ(result, -1);
  EXPECT_NE(out.find("Exported File Failed to read:- " + folder_ + "/broken.osx\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Drawing Failed to read:- " + folder_ + "/broken.mlc\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Entity has no grips\n"), std::string::npos) << out;
  // model.mlc is sub test 4 because broken.osx, broken.dxf and broken.mlc took 1 to 3: an
  // unreadable file still uses up its number, and the files after it are processed.
  EXPECT_NE(out.find(Processed("MLC", folder_ + "/model.mlc", "", 4, false)), std::string::npos) << out;
  // 22 is the length of this last line with its newline. The test closes as PASSED although four
  // sub tests failed; the failures show in result and in the counter.
  EXPECT_EQ(out.substr(out.size() - 22), "finished test: PASSED\n");
  EXPECT_NE(out.find("DXF File Failed to read:- " + folder_ + "/broken.dxf\n"), std::string::npos) << out;
  EXPECT_EQ(failed_, 4);  // broken.osx, broken.dxf, broken.mlc and zempty_polyline.mlc
  EXPECT_FALSE(fs::exists(folder_ + "/model.mlc.results.txt")) << "no results without OUTPUT";
}

}  // namespace
