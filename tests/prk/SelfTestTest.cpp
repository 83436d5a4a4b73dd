// The parking module's self tests run through their slot on the test installation's sixteen standards
// files, written and opened by the engine itself: every line they print, the count with 16 and 15
// files, the lock, unset and duplicate checks on spoiled copies, the write-read test that gives the
// access level back and leaves nothing open, the conversion whose three JSON files must be identical
// (and read by Python's json), and the parking row. The row's figures (bays, polygons, road markings,
// construction lines) describe the product's shipped US standard, which the installation does not
// reproduce: those sub tests must print, their outcome is not asserted.
#include "ParkingFixture.h"

#include "clay/CLAY_UnitTests.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_RECORDS.h"
#include "platform/win/WinString.h"
#include "prk/PRK_MAIN.h"
#include "prk/PRK_UnitTests.h"
#include "tests/clay/FoldersFixture.h"
#include "tests/selftest/install/SelfTestInstall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The sub tests whose expected figures belong to the product's shipped US standard.
bool IsFigureSubTest(const std::string &name) {
  static const std::regex figure(
      "Calculated bay/bays|Polygon count|Draw [0-9]+ roadmarking count( \\(.*\\))?|"
      "Draw [0-9]+ construction line count");
  return std::regex_match(name, figure);
}

// A run's output cut into its tests: name, sub tests in order (name, passed) and the finish line.
struct TestOutcome {
  std::string Name;
  std::vector<std::pair<std::string, bool>> SubTests;
  std::vector<std::string> Lines;  // lines between the start and the finish line that are no sub test
  int Finished = 0;                // 1 passed, -1 failed, 0 no finish line
};

std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<TestOutcome> Outcomes(const std::string &output) {
  static const std::regex start("starting test [0-9]+: (.*)");
  static const std::regex sub("sub test [0-9]+\\.[0-9]+: (.*) finished test: (PASSED|FAILED)");
  std::vector<TestOutcome> tests;
  for (const std::string &line : Lines(output)) {
    std::smatch m;
    if (std::regex_match(line, m, start)) {
      tests.push_back({m[1], {}, {}, 0});
    } else if (tests.empty() || line == "Finishing PRK Unit tests") {
      continue;
    } else if (std::regex_match(line, m, sub)) {
      tests.back().SubTests.push_back({m[1], m[2] == "PASSED"});
    } else if (line == "finished test: PASSED" || line == "finished test: FAILED") {
      tests.back().Finished = line == "finished test: PASSED" ? 1 : -1;
    } else {
      tests.back().Lines.push_back(line);
    }
  }
  return tests;
}

const TestOutcome *Find(const std::vector<TestOutcome> &tests, const std::string &name) {
  for (const TestOutcome &t : tests)
    if (t.Name == name) return &t;
  return nullptr;
}

std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PRKSelfTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block()), 1);
    ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block()), 1);
    ASSERT_FALSE(folder_.path().empty());
    library_ = Utf8ToUtf16(folder_ / "Library");
    tests_ = Utf8ToUtf16(folder_ / "UTTest");
    fs::create_directories(folder_ / "Library");
    fs::create_directories(folder_ / "UTTest");
    ASSERT_TRUE(InstallParkingStandards(library_, files_));
    ASSERT_EQ(files_.size(), 16u);
    EXPECT_EQ(block()->ParkingStandardFiles.Head, nullptr) << "the installer leaves nothing open";
    for (const std::u16string &file : files_) {
      ParkingLayoutStandardFile *read = nullptr;
      ASSERT_EQ(ReadInParkingStandard(file.c_str(), 1, nullptr, &read), 1) << Utf16ToUtf8(file);
      ASSERT_NE(read, nullptr);
    }
  }
  void TearDown() override {
    ReleaseListMemory(block()->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block()->ExternalEntityFunctions = LinkedList{};
    ParkingTest::TearDown();
    InitialisePRKModule(0, 0, 0, nullptr);
    InitialiseDBModule(0, 0, 0, nullptr);
  }

  // Runs the module's runner from its slot; its output, with the counters in result_ and failed_.
  std::string Run() {
    auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(block(), SLOT_RunPRKUnitTests));
    EXPECT_EQ(runner, &RunPRKUnitTests);
    result_ = 1, number_ = 0, passed_ = 0, failed_ = 0;
    testing::internal::CaptureStdout();
    if (runner) {
      EXPECT_EQ(runner(&result_, &number_, &passed_, &failed_, library_.c_str(), tests_.c_str(), u""), 1);
    }
    return testing::internal::GetCapturedStdout();
  }
  int32_t OpenCount() { return CountLListElements(&block()->ParkingStandardFiles); }
  ParkingLayoutStandardFile *OpenFile(const std::string &name) {
    for (auto *f = static_cast<ParkingLayoutStandardFile *>(block()->ParkingStandardFiles.Head); f; f = NextRecord(f))
      if (Utf16ToUtf8(sCharPtr(f->FilePath)).ends_with("/" + name)) return f;
    return nullptr;
  }
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> found;
    for (const auto &e : fs::directory_iterator(folder_ / "UTTest"))
      if (e.path().filename().string().starts_with("PRK")) found.push_back(e.path().string());
    return found;
  }

  TestFolder folder_;
  std::u16string library_, tests_;
  std::vector<std::u16string> files_;
  int32_t result_ = 1, number_ = 0, passed_ = 0, failed_ = 0;
};

TEST_F(PRKSelfTest, ARunOnTheInstallationPassesEveryTestButTheShippedFigures) {
  ParkingLayoutStandardFile *gb = OpenFile("GB_1400.oss");
  ASSERT_NE(gb, nullptr);
  const int32_t gbLevel = gb->AccessLevel;
  const std::string output = Run();
  const std::vector<std::string> lines = Lines(output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "Starting PRK Unit tests");
  EXPECT_EQ(lines.back(), "Finishing PRK Unit tests");

  const std::vector<TestOutcome> tests = Outcomes(output);
  const std::vector<std::string> expectedTests = {
      "Parking Standard File Count Test",
      "Starting PRK None-Locked Standard Check",
      "parking Standards with unset GUID Test",
      "Parking Standard Duplicated GUID Test",
      "Parking Standard New File Format write-read test",
      "Count US Standards in default file",
      "Check default standard exists",
      "Convert Parking Standards: Binary Format to JSON Format",
      "Reading JSON Parking Standards (Imperial)",
      "Convert JSON Parking Standards: Imperial to Metric: Meter|Km/h",
      "Convert JSON Parking Standards: Imperial to Metric: Meter|Mph",
      "Reading JSON Parking Standards (Metric: Meter|Km/h)",
      "Write JSON Parking Standards (Imperial)",
      "Reading JSON Parking Standards (Metric: Meter|mph)",
      "Write JSON Parking Standards (Imperial)",
      "Compare JSON format Parking Standards",
      "Create parking Row"};
  ASSERT_EQ(tests.size(), expectedTests.size()) << output;
  for (size_t i = 0; i < tests.size(); ++i) {
    EXPECT_EQ(tests[i].Name, expectedTests[i]);
    EXPECT_EQ(tests[i].Finished, 1) << tests[i].Name;
    for (const auto &[name, ok] : tests[i].SubTests)
      if (!IsFigureSubTest(name)) {
        EXPECT_TRUE(ok) << tests[i].Name << ": " << name;
      }
  }
  // Lines of their own only where a test names its file.
  const std::string testFile = folder_ / "UTTest" + "/ParkingStandard180147.oss";
  EXPECT_EQ(Find(tests, "Parking Standard New File Format write-read test")->Lines,
            std::vector<std::string>{"Created Test Standard Filename:- " + testFile});
  for (const TestOutcome &t : tests)
    if (t.Name != "Parking Standard New File Format write-read test") {
      EXPECT_TRUE(t.Lines.empty()) << t.Name;
    }

  // The eight list counts of the default standard, in their order.
  std::vector<std::string> counts;
  for (const auto &[name, ok] : Find(tests, "Check default standard exists")->SubTests) counts.push_back(name);
  EXPECT_EQ(counts, (std::vector<std::string>{"SafetyZone count", "BayMarking count", "BaySymbol count",
                                              "BayType count", "ServiceType count", "VehicleClass count",
                                              "ValidAngle count", "BaySize; count"}));

  // The row: every sub test in its order; the figure ones printed whatever their outcome.
  std::vector<std::string> row = {"Get Standard",        "Calculate Row", "Vertex count", "Calculated bay/bays",
                                  "Polygon count",       "x Move",        "y Move",       "Calculate Row",
                                  "Calculated bay/bays", "Polygon count", "Draw 1 Row",   "Draw 1 roadmarking count",
                                  "Draw 1 construction line count", "Find 45 degree rows"};
  for (int n = 2; n <= 15; ++n) {
    const std::string k = std::to_string(n);
    row.push_back("Calculate " + k + " Row");
    row.push_back("Draw " + k + " Row");
    row.push_back("Draw " + k + " roadmarking count");
    if (n <= 4) row.push_back("Draw " + k + " construction line count");
  }
  for (const char *how : {" (exploding)", " (plotting)", " (exploding & plotting)"}) {
    row.push_back(std::string("Draw 15 Row") + how);
    row.push_back(std::string("Draw 15 roadmarking count") + how);
  }
  std::vector<std::string> seen;
  for (const auto &[name, ok] : Find(tests, "Create parking Row")->SubTests) seen.push_back(name);
  EXPECT_EQ(seen, row);

  // The write-read test gave the access level back and left no copy open; the row's drawing is gone.
  EXPECT_EQ(gb->AccessLevel, gbLevel);
  EXPECT_EQ(OpenCount(), 16);
  EXPECT_TRUE(fs::exists(folder_ / "UTTest/ParkingStandard180147.oss"));
  EXPECT_EQ(ListCount(), 1) << "only the fixture's drawing is left";

  // B and C deleted; A, D and E identical and JSON that an independent reader takes.
  const std::vector<std::string> left = TemporaryFiles();
  ASSERT_EQ(left.size(), 3u);
  for (const std::string &f : left) {
    EXPECT_EQ(FileBytes(f), FileBytes(left[0]));
    // The documents begin with a byte-order mark.
    const std::string check =
        "/usr/bin/python3 -c 'import json,sys; json.load(open(sys.argv[1], encoding=\"utf-8-sig\"))' '" + f + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << f;
  }

  // A second run sees the same files and finds nothing new to complain of.
  const std::vector<TestOutcome> again = Outcomes(Run());
  ASSERT_EQ(again.size(), expectedTests.size());
  for (const TestOutcome &t : again) EXPECT_EQ(t.Finished, 1) << t.Name;
}

TEST_F(PRKSelfTest, CountFailsWithFifteenFilesAndTheChecksNameTheSpoiledFiles) {
  ParkingLayoutStandardFile *dropped = OpenFile("SG_1400.oss");
  ASSERT_NE(dropped, nullptr);
  DropParkingLayoutStandardFile(&dropped);
  // One file unlocked, one standard with an unset GUID, and one that repeats a GUID of another file.
  ParkingLayoutStandardFile *de = OpenFile("DE_1400.oss"), *fr = OpenFile("FR_1400.oss"), *ca = OpenFile("CA_1400.oss");
  ASSERT_TRUE(de && fr && ca);
  for (auto *u = static_cast<User *>(de->Users.Head); u; u = NextRecord(u))
    if (sCharLen(u->General.Name) == 0) u->AccessLevel = 3;
  auto *unset = static_cast<ParkingLayoutStandard *>(fr->Items.Head);
  while (unset && unset->Header.StructID != STRUCTID_ParkingLayoutStandard) unset = NextRecord(unset);
  ASSERT_NE(unset, nullptr);
  CopyTosChar(SCHAR_TAG, &unset->GUID, u"UNSET");
  // CA is opened after NL: the copy is the later of the pair.
  ParkingLayoutStandard *copy =
      NewParkingLayoutStandard(ca, nullptr, nullptr, OpenFile("NL_1400.oss")->CurrentStandard);
  ASSERT_NE(copy, nullptr);
  CopyTosChar(SCHAR_TAG, &copy->Name, u"Twin");
  // A standard whose parent was never linked repeats the same GUID and is left out.
  ParkingLayoutStandard *orphan = NewParkingLayoutStandard(ca, nullptr, nullptr, copy);
  ASSERT_NE(orphan, nullptr);
  orphan->ParentID = 999;
  orphan->Parent = nullptr;

  const std::vector<TestOutcome> tests = Outcomes(Run());
  EXPECT_EQ(Find(tests, "Parking Standard File Count Test")->Finished, -1);
  const TestOutcome *locked = Find(tests, "Starting PRK None-Locked Standard Check");
  EXPECT_EQ(locked->Finished, -1);
  EXPECT_EQ(locked->Lines,
            std::vector<std::string>{"=====================> Library is NOT a KRVN Locked parking standard:- " +
                                     Utf16ToUtf8(sCharPtr(de->FilePath))});
  const TestOutcome *unsetTest = Find(tests, "parking Standards with unset GUID Test");
  EXPECT_EQ(unsetTest->Finished, -1);
  EXPECT_EQ(unsetTest->Lines, std::vector<std::string>{"=====================> Parking Standard has UNSET GUIDS:- " +
                                                       Utf16ToUtf8(sCharPtr(fr->FilePath))});
  const TestOutcome *duplicated = Find(tests, "Parking Standard Duplicated GUID Test");
  EXPECT_EQ(duplicated->Finished, -1);
  EXPECT_EQ(duplicated->Lines,
            std::vector<std::string>{"Standard GUID Duplicated:- " + Utf16ToUtf8(sCharPtr(ca->FilePath)) + " - Twin"});
  // The rest still passes.
  EXPECT_EQ(Find(tests, "Parking Standard New File Format write-read test")->Finished, 1);
  EXPECT_EQ(Find(tests, "Compare JSON format Parking Standards")->Finished, 1);
  EXPECT_EQ(result_, -1);
}

TEST_F(PRKSelfTest, WithoutTheGBFileOrTheUSFileTheTestsFailAndSayWhy) {
  ParkingLayoutStandardFile *gb = OpenFile("GB_1400.oss");
  DropParkingLayoutStandardFile(&gb);
  ParkingLayoutStandardFile *us = OpenFile("US_1400.oss");
  DropParkingLayoutStandardFile(&us);
  fs::remove(Utf16ToUtf8(library_) + "/US_1400.oss");
  const std::vector<TestOutcome> tests = Outcomes(Run());
  const TestOutcome *writeRead = Find(tests, "Parking Standard New File Format write-read test");
  EXPECT_EQ(writeRead->Finished, -1);
  EXPECT_EQ(writeRead->Lines, std::vector<std::string>{"Failed to find GB standard"});
  EXPECT_EQ(Find(tests, "Count US Standards in default file")->Finished, -1);
  EXPECT_EQ(Find(tests, "Check default standard exists")->Finished, -1);
  EXPECT_EQ(Find(tests, "Compare JSON format Parking Standards")->Finished, -1);
  const TestOutcome *row = Find(tests, "Create parking Row");
  EXPECT_EQ(row->Finished, -1);
  EXPECT_EQ(row->Lines, std::vector<std::string>{"Row Create Failed"});
  EXPECT_EQ(OpenCount(), 14) << "nothing the tests read stays open";
}

TEST_F(PRKSelfTest, AnInstallationThatCannotBeWrittenSaysSoAndLeavesNothingOpen) {
  std::vector<std::u16string> listed;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(InstallParkingStandards(Utf8ToUtf16(folder_ / "missing/Library"), listed));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot write the parking standards file"), std::string::npos);
  EXPECT_TRUE(listed.empty());
  EXPECT_EQ(OpenCount(), 16);
}

}  // namespace
