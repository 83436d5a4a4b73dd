// The junction module's self tests on the test installation: the engine started as the host starts it,
// the sixteen junction standards files of the installation written into a library folder of the test's
// own and opened, one current drawing. Each test changes one thing of that installation and reads what
// the runner prints.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadJunctionStandardFile.h"
#include "db/DB_RECORDS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "HOST/VRX/OE_Identity.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_UnitTests.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The GUID of the roundabout standard in US_1400.osj, from which the demonstration roundabout is
// built. APassingRunPrintsItsLinesAndLeavesTheInstallationAsItWas compares the kept roundabout's
// standard with it. The same text is spelled out as a literal in the tests that check for it in
// printed lines or in JSON.
constexpr const char16_t *kDemoGUID = u"325be455-a574-4ce7-a893-945c6d1547c8";

// Held at file scope because the host slot takes a plain function pointer, which cannot carry the
// fixture with it. SetUp fills it, and a test may set it to null for a while to act as a host with
// no current drawing.
DrawingSettings *gCurrentSettings = nullptr;
DrawingSettings *CurrentSettings() { return gCurrentSettings; }

// Handed to StartUp as its callback. The slots hold untyped pointers, so the compiler does not
// check that a function here has the signature the engine calls it with; a change to one of these
// signatures has to be matched by hand.
void InstallHostServices() {
  GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  GVSlot(gGlobals, SLOT_GetsCharGUID) = reinterpret_cast<void *>(&_impGetsCharGUID);
  GVSlot(gGlobals, SLOT_CurrentDrawingSettingsPtr) = reinterpret_cast<void *>(&CurrentSettings);
}

// Splits at newlines. The newline that ends the text adds no empty last line, so "a\nb\n" gives
// two entries, while an empty line in the middle is kept and counts.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Builds the whole installation anew for each test, so a test may drop files, alter standards or
// delete sources without affecting the next one. The order matters: folders, engine, drawing,
// settings, then the standards files, and TearDown takes them apart with the engine still running
// until all records are gone.
class JTNSelfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep test processes that run side by side out of each
    // other's folders.
    scratch_ = fs::temp_directory_path() /
               ("ostr-jtnself-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier process with the same id may have left, since a stray file in the
    // test folder would upset the checks on leftover files.
    fs::remove_all(scratch_);
    fs::create_directories(scratch_ / "Library");
    fs::create_directories(scratch_ / "UTTest");
    // Set before StartUp, so that a known folder asked for during start-up already resolves below
    // scratch_.
    PlatformSetKnownFolderRoot(scratch_.string());
    ASSERT_EQ(StartUp(1, u"Test Host", InstallHostServices, nullptr), 1);
    drawing_ = NewDwgDrawing(1);
    ASSERT_NE(drawing_, nullptr);
    gCurrentSettings = AllocateDrawingSettings(drawing_, 0);
    ASSERT_NE(gCurrentSettings, nullptr);
    library_ = Utf8ToUtf16(LibraryFolder());
    test_ = Utf8ToUtf16(TestFolder());
    ASSERT_TRUE(InstallJunctionStandards(library_, files_));
    ASSERT_EQ(files_.size(), 16u);
    // Checked before the loop so that the sixteen entries in the engine's list are known to come
    // from the reads below and from nowhere else.
    ASSERT_EQ(OpenFiles().size(), 0u) << "the installer leaves nothing open";
    for (const std::u16string &path : files_) {
      LibraryStandardFile *file = nullptr;
      // Each read adds an entry to gGlobals->JunctionStandardFiles, and that list is what the self
      // tests examine. The local pointer is only borrowed; TearDown drops the files through the
      // list.
      ASSERT_EQ(ReadInJunctionStandardFile(path.c_str(), &file), 1) << Utf16ToUtf8(path);
    }
  }
  void TearDown() override {
    // The head is read afresh on each turn, and the loop ends only because dropping a file also
    // unlinks it from the list.
    while (auto *file = static_cast<LibraryStandardFile *>(gGlobals->JunctionStandardFiles.Head))
      DropJunctionStandardFile(&file);
    // The demonstration roundabouts stay in the drawing (each holding a reference to it) until the
    // drawing goes, as a host's drawing would drop them.
    for (void *e = gCurrentSettings->EntityList.Head; e;) {
      // Fetched before the drop, because the record that holds the link is gone afterwards.
      void *next = RecordHeader(e)->Next;
      if (RecordHeader(e)->StructID == STRUCTID_JunctionRoundabout) {
        auto *junction = static_cast<Junction *>(e);
        DropJunction(&junction);
      }
      e = next;
    }
    // Settings go after the junctions in their entity list and before the drawing they were
    // allocated for; ShutDown comes last, as the drops above still need the engine.
    ReleaseDrawingSettings(&gCurrentSettings);
    DropDwgDrawing(&drawing_);
    ShutDown();
    PlatformSetKnownFolderRoot("");
    // The overload with an error code keeps a failed deletion from throwing out of TearDown.
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }

  std::string LibraryFolder() const { return (scratch_ / "Library").string(); }
  std::string TestFolder() const { return (scratch_ / "UTTest").string(); }
  // A snapshot in list order. The vector does not own the files, so an entry is dangling once its
  // file has been dropped; tests call this again after each change rather than keep the result.
  static std::vector<LibraryStandardFile *> OpenFiles() {
    std::vector<LibraryStandardFile *> files;
    for (auto *f = static_cast<LibraryStandardFile *>(gGlobals->JunctionStandardFiles.Head); f; f = NextRecord(f))
      files.push_back(f);
    return files;
  }
  // Matches the end of the path, with case counting, and gives the first hit in list order. It
  // gives null when no open file matches, and callers that pass the result straight to StandardOf
  // rely on the file being open.
  static LibraryStandardFile *OpenFile(const char *name) {
    for (LibraryStandardFile *f : OpenFiles())
      if (Utf16ToUtf8(sCharPtr(f->FilePath)).ends_with(name)) return f;
    return nullptr;
  }
  // Looks only along the file's own record list and takes the first roundabout standard, passing
  // over records of other kinds such as groups. A test that alters the result alters the open file
  // itself, which the next run then sees.
  static JunctionStandard *StandardOf(LibraryStandardFile *file) {
    for (void *r = file->Records.Head; r; r = RecordHeader(r)->Next)
      if (RecordHeader(r)->StructID == STRUCTID_JunctionStandard_Roundabout) return static_cast<JunctionStandard *>(r);
    return nullptr;
  }
  static std::string PathOf(LibraryStandardFile *file) { return Utf16ToUtf8(sCharPtr(file->FilePath)); }
  // Files of the test folder whose names start with prefix.
  std::vector<std::string> TestFolderFiles(const std::string &prefix) const {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(scratch_ / "UTTest"))
      if (e.path().filename().string().starts_with(prefix)) names.push_back(e.path().filename().string());
    return names;
  }

  // Runs one test (or the runner) with fresh counters; what it printed.
  template <typename F>
  std::string Run(F &&test) {
    // Starting from zero is why a test run on its own prints "starting test 1" whatever its place
    // in the full run, and why the counters read after a call belong to that call alone.
    counters_ = Counters{};
    // The run holds pointers into counters_ and into the fixture's strings, so the outcome can
    // still be read from counters_ after Run returns.
    const UnitTestRun run{&counters_.result, &counters_.number, &counters_.passed, &counters_.failed,
                          library_.c_str(), test_.c_str(), u""};
    // The test framework allows one capture of standard output at a time, so calls to Run must not
    // be nested.
    testing::internal::CaptureStdout();
    test(run);
    return testing::internal::GetCapturedStdout();
  }

  // The result starts at 1 and is turned to -1 by a failing test; the other three count up from
  // zero.
  struct Counters {
    int32_t result = 1, number = 0, passed = 0, failed = 0;
  } counters_;
  fs::path scratch_;
  DwgEntityDrawing *drawing_ = nullptr;
  std::u16string library_, test_;
  std::vector<std::u16string> files_;
};

// A whole run through the module's slot: every line in order, every test passed, the installation as it
// was before, the temporary files gone, the first roundabout kept and its clone dropped.
TEST_F(JTNSelfTest, APassingRunPrintsItsLinesAndLeavesTheInstallationAsItWas) {
  // InstallHostServices does not fill this slot, so finding RunJTNUnitTests in it shows that the
  // engine's start-up registered the runner.
  auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(gGlobals, 11656));
  ASSERT_EQ(runner, &RunJTNUnitTests);
  LibraryStandardFile *gb = OpenFile("GB_1400.osj");
  ASSERT_NE(gb, nullptr);
  // Noted before the run because the write-read test works on this file's OpenMode and has to put
  // it back.
  const int32_t gbLevel = gb->OpenMode;
  const std::string out = Run([&](const UnitTestRun &r) {
    EXPECT_EQ(runner(r.Result, r.TestNumber, r.Passed, r.Failed, r.LibraryFolder, r.TestFolder, r.Option), 1);
  });
  std::cout << out;
  EXPECT_EQ(counters_.result, 1);
  EXPECT_EQ(counters_.failed, 0);
  EXPECT_EQ(counters_.passed, 10);
  EXPECT_EQ(counters_.number, 10);

  const std::string created = TestFolder() + "/JunctionStandard180147.osj";
  // Exactly six decimals after a point. A number printed with a comma, as some locales do, would
  // not match.
  const std::regex area(R"(-?\d+\.\d{6})");
  // An entry ending in an asterisk stands for a line whose value is measured at run time: the text
  // before the asterisk must match and the rest is checked as a number. The other entries must
  // match in full.
  const std::vector<std::string> expected = {
      "Starting JTN Unit tests",
      "starting test 1: Junction Standard File Count Test",
      "finished test: PASSED",
      "starting test 2: Starting JTN None-Locked Standard Check",
      "finished test: PASSED",
      "starting test 3: Junction Standards with unset GUID Test",
      "finished test: PASSED",
      "starting test 4: Junction Standard Duplicated GUID Test",
      "finished test: PASSED",
      "starting test 5: Junction Standard New File Format write-read test",
      "Created Test Standard Filename:- " + created,
      "finished test: PASSED",
      "starting test 6: Convert Junction Standards: Binary Format to JSON Format",
      "finished test: PASSED",
      "starting test 7: Convert Junction Standards: JSON Format to Binary Format",
      "finished test: PASSED",
      "starting test 8: Convert Junction Standards: Binary Format back to JSON Format",
      "finished test: PASSED",
      "starting test 9: Compare JSON format Roundabout Standards",
      "finished test: PASSED",
      "starting test 10: Junction Create and manipulate a roudabout Test",
      "Grips Found *",
      "No Arm Area *",
      "Grips Found *",
      "4 arm area *",
      "cloned 4 arm area *",
      "finished test: PASSED",
      "Finishing JTN Unit tests",
  };
  const std::vector<std::string> lines = Lines(out);
  // Fatal on purpose: the loop indexes both vectors together and a later check reads lines[22],
  // which would run past the end of a shorter output.
  ASSERT_EQ(lines.size(), expected.size()) << out;
  std::string fourArmArea, clonedArea;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &e = expected[i];
    if (e.ends_with("*")) {
      // Only the asterisk is cut and the space before it stays in the head, so "Grips Found 12"
      // leaves "12" as the value.
      const std::string head = e.substr(0, e.size() - 1);
      ASSERT_TRUE(lines[i].starts_with(head)) << lines[i];
      const std::string value = lines[i].substr(head.size());
      if (head.starts_with("Grips"))
        EXPECT_GT(std::stoi(value), 0) << lines[i];
      else
        EXPECT_TRUE(std::regex_match(value, area)) << "%f, locale-free: " << lines[i];
      if (head == "4 arm area ") fourArmArea = value;
      if (head == "cloned 4 arm area ") clonedArea = value;
    } else {
      EXPECT_EQ(lines[i], e);
    }
  }
  // Compared as printed text, so the clone's area has to agree with the original's to all six
  // decimals.
  EXPECT_EQ(fourArmArea, clonedArea);
  EXPECT_GT(std::stod(fourArmArea), std::stod(lines[22].substr(12))) << "four arms add to the ring's area";

  // The installation as it was: sixteen files open, the GB file at its own level, no temporary file.
  EXPECT_EQ(OpenFiles().size(), 16u);
  EXPECT_EQ(gb->OpenMode, gbLevel);
  EXPECT_TRUE(fs::exists(created));
  EXPECT_TRUE(TestFolderFiles("JTN").empty());

  // The first roundabout stays in the drawing; its figures measured here, independently of the runner.
  std::vector<Junction *> junctions;
  for (void *e = gCurrentSettings->EntityList.Head; e; e = RecordHeader(e)->Next)
    if (RecordHeader(e)->StructID == STRUCTID_JunctionRoundabout) junctions.push_back(static_cast<Junction *>(e));
  ASSERT_EQ(junctions.size(), 1u) << "the clone is dropped";
  auto *r = static_cast<JunctionRoundabout *>(junctions[0]);
  // With an 18 m island the radius is 9; the 4 m apron brings it to 13, and the inscribed circle
  // at 19.5 leaves 6.5 for the lane. The kerb offset of 0.5 completes the 20 m outer radius.
  EXPECT_NEAR(r->CentreIslandDiameter, 18.0, 1e-9);
  EXPECT_NEAR(r->ApronWidth, 4.0, 1e-9);
  // The inscribed circle runs along the lane's outer edge; the kerb lies its offset further out.
  EXPECT_NEAR(r->InscribedCircleRadius(), 19.5, 1e-9);
  EXPECT_NEAR(r->InscribedCircleRadius() + r->CurbOffset, 20.0, 1e-9);
  EXPECT_EQ(CountJunctionArmList(r), 4u);
  ASSERT_NE(r->Standard, nullptr);
  EXPECT_EQ(std::u16string(sCharPtr(r->Standard->Head.GUID)), kDemoGUID);
  // Four arms one to each compass point: every blend point on its axis.
  int32_t onAxis = 0;
  for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a))
    onAxis += std::fabs(a->BlendPoint.x - r->Location.x) < 1.0 || std::fabs(a->BlendPoint.y - r->Location.y) < 1.0;
  EXPECT_EQ(onAxis, 4);
}

TEST_F(JTNSelfTest, FileCountPassesWithSixteenOnly) {
  EXPECT_EQ(Run(JunctionStandardFileCountTest), "starting test 1: Junction Standard File Count Test\nfinished test: PASSED\n");
  LibraryStandardFile *last = OpenFiles().back();
  // Leaves fifteen open files, one below the number the test demands.
  DropJunctionStandardFile(&last);
  EXPECT_EQ(Run(JunctionStandardFileCountTest), "starting test 1: Junction Standard File Count Test\nfinished test: FAILED\n");
  EXPECT_EQ(counters_.result, -1);
  EXPECT_EQ(counters_.failed, 1);
  // Seventeen: the one read twice.
  LibraryStandardFile *file = nullptr;
  // The count goes by list entries and not by distinct paths: reading a file again adds a second
  // entry, so fifteen and two more make seventeen. Overwriting the pointer loses nothing, as the
  // list still holds both files.
  ASSERT_EQ(ReadInJunctionStandardFile(files_[0].c_str(), &file), 1);
  ASSERT_EQ(ReadInJunctionStandardFile(files_[1].c_str(), &file), 1);
  EXPECT_EQ(OpenFiles().size(), 17u);
  EXPECT_NE(Run(JunctionStandardFileCountTest).find("FAILED"), std::string::npos);
}

// The cases rely on the order of the user list: the maker's account is first and the anonymous
// user second. Levels 3 and 0 for the anonymous user both break the lock, so it is not just a
// matter of staying below a limit. A user marked as deleted no longer counts, whatever the level.
TEST_F(JTNSelfTest, AFileAnyoneButTheMakerMayWriteIsNotLocked) {
  const std::string head = "starting test 1: Starting JTN None-Locked Standard Check\n";
  EXPECT_EQ(Run(JunctionStandardNoneLockedTest), head + "finished test: PASSED\n");
  struct Case {
    const char *name;
    std::function<void(LibraryStandardFile *)> change;
    bool locked;
  } cases[] = {
      {"anonymous user at full access", [](LibraryStandardFile *f) { NextRecord(static_cast<User *>(f->Users.Head))->AccessLevel = 3; }, false},
      {"anonymous user without access", [](LibraryStandardFile *f) { NextRecord(static_cast<User *>(f->Users.Head))->AccessLevel = 0; }, false},
      {"anonymous user hidden", [](LibraryStandardFile *f) {
         User *u = NextRecord(static_cast<User *>(f->Users.Head));
         u->AccessLevel = 3;
         u->General.Deleted = 1;
       }, true},
      {"maker account read only", [](LibraryStandardFile *f) { static_cast<User *>(f->Users.Head)->AccessLevel = 1; }, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy of the installation's US file each time.
    LibraryStandardFile *file = nullptr;
    // The copy becomes a seventeenth entry with the same path as the installed US file. As just
    // one line is expected for that path, the output also shows that the untouched original is not
    // reported.
    ASSERT_EQ(ReadInJunctionStandardFile(files_[1].c_str(), &file), 1);
    ASSERT_TRUE(JunctionStandardFileIsLocked(file));
    c.change(file);
    EXPECT_EQ(JunctionStandardFileIsLocked(file), c.locked);
    const std::string out = Run(JunctionStandardNoneLockedTest);
    if (c.locked)
      EXPECT_EQ(out, head + "finished test: PASSED\n");
    else
      EXPECT_EQ(out, head + "=====================> Library is NOT a KRVN Locked junction standard:- " + PathOf(file) +
                         "\nfinished test: FAILED\n");
    // Dropped within the loop, or the altered copy would still be reported when the next case
    // runs.
    DropJunctionStandardFile(&file);
  }
}

TEST_F(JTNSelfTest, UnsetGUIDsArePrintedOncePerFile) {
  const std::string head = "starting test 1: Junction Standards with unset GUID Test\n";
  EXPECT_EQ(Run(JunctionStandardUnsetGUIDTest), head + "finished test: PASSED\n");
  // The third value differs from the first in case and has a tail after the word, so a plain
  // comparison with "UNSET" would not be enough to pass.
  for (const char16_t *guid : {u"UNSET", u"", u"unset-0000"}) {
    SCOPED_TRACE(Utf16ToUtf8(guid));
    LibraryStandardFile *file = OpenFile("DE_1400.osj");
    JunctionStandard *s = StandardOf(file);
    sChar *kept = s->Head.GUID;
    // The field is cleared before the copy so that the original string, now held only by kept, is
    // left alone and can be put back.
    s->Head.GUID = nullptr;
    CopyTosChar(SCHAR_TAG, &s->Head.GUID, guid);
    EXPECT_EQ(Run(JunctionStandardUnsetGUIDTest),
              head + "=====================> Junction Standard has UNSET GUIDS:- " + PathOf(file) + "\nfinished test: FAILED\n");
    // Frees the test's string before the field is pointed back at the original; the other way
    // round would free the original.
    DropsChar(&s->Head.GUID);
    s->Head.GUID = kept;
  }
}

TEST_F(JTNSelfTest, SharedGUIDsArePrintedForEachStandardButOrphansAreLeftOut) {
  const std::string head = "starting test 1: Junction Standard Duplicated GUID Test\n";
  EXPECT_EQ(Run(JunctionStandardDuplicatedGUIDTest), head + "finished test: PASSED\n");
  LibraryStandardFile *us = OpenFile("US_1400.osj"), *fr = OpenFile("FR_1400.osj");
  JunctionStandard *frStandard = StandardOf(fr);
  sChar *kept = frStandard->Head.GUID;
  frStandard->Head.GUID = nullptr;
  // The US standard's GUID in capitals, so the two count as duplicates only if the comparison
  // ignores case. Both owners are then expected in the output, one line each.
  CopyTosChar(SCHAR_TAG, &frStandard->Head.GUID, u"325BE455-A574-4CE7-A893-945C6D1547C8");  // case does not count
  EXPECT_EQ(Run(JunctionStandardDuplicatedGUIDTest),
            head + "Standard GUID Duplicated:- " + PathOf(us) + " - US Single Lane Roundabout\n" +
                "Standard GUID Duplicated:- " + PathOf(fr) + " - FR Single Lane Roundabout\nfinished test: FAILED\n");
  // The French one hangs under a group that is not linked: no standard a user could pick, left out.
  LibraryStandard *parent = frStandard->Head.Parent;
  // Makes sure the standard really names a parent. Clearing the link below then gives a standard
  // whose parent is named but not found, which differs from one that has no parent at all.
  ASSERT_NE(frStandard->Head.ParentID, 0);
  frStandard->Head.Parent = nullptr;
  // With the French standard left out, the US one is the only holder of the GUID, so the test
  // passes although both strings are still equal.
  EXPECT_EQ(Run(JunctionStandardDuplicatedGUIDTest), head + "finished test: PASSED\n");
  frStandard->Head.Parent = parent;
  DropsChar(&frStandard->Head.GUID);
  frStandard->Head.GUID = kept;
}

TEST_F(JTNSelfTest, WriteReadGivesTheFileItsLevelBackAndFreesTheCopy) {
  LibraryStandardFile *gb = OpenFile("GB_1400.osj");
  const std::string created = TestFolder() + "/JunctionStandard180147.osj";
  const std::string head = "starting test 1: Junction Standard New File Format write-read test\n";
  for (int32_t level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    // The level is set to each value in turn because the write has to work, and the old level has
    // to come back, whatever the file was opened with.
    gb->OpenMode = level;
    EXPECT_EQ(Run(JunctionStandardWriteReadTest), head + "Created Test Standard Filename:- " + created + "\nfinished test: PASSED\n");
    EXPECT_EQ(gb->OpenMode, level);
    EXPECT_EQ(OpenFiles().size(), 16u) << "the file read back is freed";
  }
  // The file written is the GB file: read back independently of the runner, it holds its standard.
  LibraryStandardFile *back = nullptr;
  ASSERT_EQ(ReadInJunctionStandardFile(Utf8ToUtf16(TestFolder() + "/JunctionStandard180147.osj").c_str(), &back), 1);
  // Wrapped in strings so that the characters are compared and not the addresses, which differ
  // between two files in memory.
  EXPECT_EQ(std::u16string(sCharPtr(StandardOf(back)->Head.GUID)), std::u16string(sCharPtr(StandardOf(gb)->Head.GUID)));
  EXPECT_TRUE(JunctionStandardFileIsLocked(back));
  // The copy holds the GB standard too, so it goes before the GB file does and the next run starts
  // with neither open.
  DropJunctionStandardFile(&back);

  // Without a GB file.
  DropJunctionStandardFile(&gb);
  EXPECT_EQ(Run(JunctionStandardWriteReadTest), head + "Failed to find GB standard\nfinished test: FAILED\n");
  EXPECT_EQ(counters_.result, -1);
}

TEST_F(JTNSelfTest, TheConversionRoundTripIsByteForByteAndLeavesNoTemporaryFile) {
  const std::string passed =
      "starting test 1: Convert Junction Standards: Binary Format to JSON Format\nfinished test: PASSED\n"
      "starting test 2: Convert Junction Standards: JSON Format to Binary Format\nfinished test: PASSED\n"
      "starting test 3: Convert Junction Standards: Binary Format back to JSON Format\nfinished test: PASSED\n"
      "starting test 4: Compare JSON format Roundabout Standards\nfinished test: PASSED\n";
  // One call covers four numbered steps that build on each other, from binary to JSON, back to
  // binary, to JSON again and then the comparison, which is why a single Run prints the numbers 1
  // to 4.
  EXPECT_EQ(Run(JunctionStandardConversionTests), passed);
  EXPECT_TRUE(TestFolderFiles("JTN").empty());
  EXPECT_EQ(OpenFiles().size(), 16u);
  // Twice in one session: nothing of the first conversion changes the second.
  EXPECT_EQ(Run(JunctionStandardConversionTests), passed);
  // The JSON form the conversion compares (UTF-8 with its byte-order mark), read by an independent reader:
  // it holds the standard.
  {
    LibraryStandardFile *us = nullptr;
    ASSERT_EQ(ReadInJunctionStandardFile(files_[1].c_str(), &us), 1);
    const std::string json = TestFolder() + "/US.json";
    // The last argument selects the JSON form, as the reader below confirms.
    EXPECT_EQ(WriteOutJunctionStandard(us, Utf8ToUtf16(json).c_str(), 1), 1);
    DropJunctionStandardFile(&us);
    // The utf-8-sig codec strips the byte-order mark, which json.loads would otherwise refuse.
    // Text that is not JSON ends the script with an error, and valid JSON without the GUID gives
    // exit code 3, so zero means that both checks held.
    const std::string check = "/usr/bin/python3 -c \"import json,sys; t=open(sys.argv[1],encoding='utf-8-sig').read(); "
                              "json.loads(t); sys.exit(0 if '325be455-a574-4ce7-a893-945c6d1547c8' in t else 3)\" " + json;
    EXPECT_EQ(std::system(check.c_str()), 0) << json;
    fs::remove(json);
  }

  // Without the source every step fails, and still nothing is left behind.
  fs::remove(LibraryFolder() + "/US_1400.osj");
  const std::string out = Run(JunctionStandardConversionTests);
  EXPECT_EQ(out,
            "starting test 1: Convert Junction Standards: Binary Format to JSON Format\nfinished test: FAILED\n"
            "starting test 2: Convert Junction Standards: JSON Format to Binary Format\nfinished test: FAILED\n"
            "starting test 3: Convert Junction Standards: Binary Format back to JSON Format\nfinished test: FAILED\n"
            "starting test 4: Compare JSON format Roundabout Standards\nfinished test: FAILED\n");
  EXPECT_EQ(counters_.failed, 4);
  EXPECT_TRUE(TestFolderFiles("JTN").empty());
  EXPECT_EQ(OpenFiles().size(), 16u);
}

TEST_F(JTNSelfTest, TheDemonstrationNeedsADrawingAndItsStandard) {
  const std::string head = "starting test 1: Junction Create and manipulate a roudabout Test\n";
  DrawingSettings *settings = gCurrentSettings;
  // CurrentSettings now gives the engine null, as a host without a current drawing would.
  gCurrentSettings = nullptr;
  EXPECT_EQ(Run(CreateDemoRoundabout), head + "Failed to get a drawing\nfinished test: FAILED\n");
  // Has to be put back before the test ends, since TearDown walks the entity list through this
  // pointer.
  gCurrentSettings = settings;
  LibraryStandardFile *us = OpenFile("US_1400.osj");
  DropJunctionStandardFile(&us);
  // The autoload list names no file here, so nothing brings the standard back.
  EXPECT_EQ(Run(CreateDemoRoundabout),
            head + "Failed to find standard:- 325be455-a574-4ce7-a893-945c6d1547c8\nfinished test: FAILED\n");
  // Neither failed run may leave a half-built roundabout in the drawing.
  EXPECT_EQ(gCurrentSettings->EntityList.Head, nullptr);
}

TEST_F(JTNSelfTest, TheDemonstrationChecksTheRingItWasGiven) {
  // A 20 m island in the installation's standard: the ring grows by 2 m and the test says so, in metres.
  StandardOf(OpenFile("US_1400.osj"))->Roundabout.Island.CentreIslandDiameter.DefaultValue = 20000000;
  EXPECT_EQ(Run(CreateDemoRoundabout), "starting test 1: Junction Create and manipulate a roudabout Test\n"
                                       "Failed Test no Arm Roundabout has wrong dimentions 42.000000 20.000000 4.000000\n"
                                       "finished test: FAILED\n");
  EXPECT_EQ(counters_.failed, 1);
}

TEST_F(JTNSelfTest, TheDemonstrationKeepsTheJunctionsLevelSetting) {
  // New roundabouts take the levels switch from the drawing; the runner recalculates with and without
  // levels and must hand the first roundabout back with the drawing's setting, whichever it was.
  for (uint32_t levels : {0u, uint32_t(SURFACE_ElevationsUsed)}) {
    SCOPED_TRACE(levels);
    gCurrentSettings->SurfaceConstructionFlags = int32_t(levels);
    // Only the ending is compared below, because the output also holds measured areas and grip
    // counts.
    const std::string out = Run(CreateDemoRoundabout);
    EXPECT_TRUE(out.ends_with("finished test: PASSED\n")) << out;
    Junction *last = nullptr;
    // The roundabout of the first pass is still in the drawing during the second, so the walk goes
    // on to the end and keeps the last one found, which is the newest as entities are appended.
    for (void *e = gCurrentSettings->EntityList.Head; e; e = RecordHeader(e)->Next)
      if (RecordHeader(e)->StructID == STRUCTID_JunctionRoundabout) last = static_cast<Junction *>(e);
    ASSERT_NE(last, nullptr);
    // The mask leaves either zero or the flag itself, the same two values that levels takes, so
    // the comparison ignores the other surface flags.
    EXPECT_EQ(last->SurfaceConstruction.Flags & SURFACE_ElevationsUsed, levels);
  }
}

}  // namespace
