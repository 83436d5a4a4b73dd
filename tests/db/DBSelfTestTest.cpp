// The library database module's self tests as the engine's self-test runner runs them: through slot
// 9168 of a started engine, with every line compared byte for byte, the counters, the files left in
// the test folder and the template drawing settings after the run.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_FILER.h"
#include "db/DB_FileReadJson.h"
#include "db/DB_MAIN.h"
#include "db/DB_UnitTests.h"
#include "platform/win/WinString.h"
#include "tests/common/SelfTestRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr const char *kDBTestNames[] = {
    "Settings File Format write-read test",
    "Write Default Drawing Settings to JSON file Test",
    "Write JSON Drawing Settings to JSON file Test",
    "Compare JSON format Drawing Settings",
};

class DBSelfTest : public StartedEngineSelfTest {
 protected:
  // A test folder whose name is not plain ASCII: the lines carry it as UTF-8.
  DBSelfTest() : StartedEngineSelfTest("AppData/UTTest-Pr\xC3\xBC" "fung") {}

  std::string SettingsFile() const { return folder_ + "/Settings180147.osx"; }
  std::set<std::string> FolderContents() const {
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  // The lines of a run whose tests all pass, numbered from first.
  std::string PassedLines(int first) const {
    std::string lines = "Starting DB Unit tests\n";
    for (int i = 0; i < 4; ++i) {
      lines += "starting test " + std::to_string(first + i) + ": " + kDBTestNames[i] + "\n";
      if (i == 0) lines += "Created Test Settings Filename:- " + SettingsFile() + "\n";
      lines += "finished test: PASSED\n";
    }
    return lines + "Finishing DB Unit tests\n";
  }
};

TEST_F(DBSelfTest, PassingRunsPrintTheirLinesAndKeepOnlyTheSettingsFile) {
  SelfTestCounters counters;
  int32_t returned = 0;
  EXPECT_EQ(RunSelfTestSlot(SLOT_RunDBUnitTests, &counters, Utf8ToUtf16(folder_), &returned), PassedLines(1));
  EXPECT_EQ(returned, 1);
  EXPECT_EQ(counters, (SelfTestCounters{1, 4, 4, 0}));
  // The settings file stays (the next run deletes it before writing); both JSON files are gone.
  EXPECT_EQ(FolderContents(), std::set<std::string>{"Settings180147.osx"});

  // A second run over the first one's file: the numbering and counters go on.
  EXPECT_EQ(RunSelfTestSlot(SLOT_RunDBUnitTests, &counters, Utf8ToUtf16(folder_)), PassedLines(5));
  EXPECT_EQ(counters, (SelfTestCounters{1, 8, 8, 0}));
  EXPECT_EQ(FolderContents(), std::set<std::string>{"Settings180147.osx"});
}

TEST_F(DBSelfTest, TemplateKeepsEveryValueThroughTheJsonRoundTrip) {
  DrawingSettings *t = &gGlobals->TemplateDrawingSettings;
  const char16_t *title = u"Umgehung S\u00FCd \u2013 Phase 2";
  WStrCpy(t->ProjectTitle, 250, title);
  const int32_t scale = t->AutoCheckScale + 7;
  t->AutoCheckScale = scale;
  // Angles of no whole degree, which the JSON form rounds: new drawings must still get them.
  t->AnimationViewAngle = 22500;
  t->AnimationSetViewAngle = -37250;
  const int32_t reports = CountLListElements(&t->MainReports);
  ASSERT_EQ(reports, 4);
  const int32_t settingsRecords = CountLListElements(&gGlobals->DrawingSettingsList);

  SelfTestCounters counters;
  RunSelfTestSlot(SLOT_RunDBUnitTests, &counters, Utf8ToUtf16(folder_));
  EXPECT_EQ(counters.failed, 0);
  EXPECT_EQ(std::u16string(t->ProjectTitle), title);
  EXPECT_EQ(t->AutoCheckScale, scale);
  EXPECT_EQ(t->AnimationViewAngle, 22500);
  EXPECT_EQ(t->AnimationSetViewAngle, -37250);
  EXPECT_EQ(CountLListElements(&t->MainReports), reports);
  EXPECT_EQ(t->VehiclePool, nullptr) << "the pool the read opened is closed again";
  EXPECT_EQ(t->ParkingStandardPool, nullptr);
  EXPECT_EQ(t->JunctionStandardPool, nullptr);
  EXPECT_EQ(t->BoardingBridgePool, nullptr);
  // The settings each read made are freed again, after passing reads too.
  EXPECT_EQ(CountLListElements(&gGlobals->DrawingSettingsList), settingsRecords);
}

// The round trip compares checksums: the JSON form of the settings must be the same bytes whenever the
// same settings are written, and again after they were read back from it.
TEST_F(DBSelfTest, JsonFormOfTheTemplateIsTheSameBytesAfterReadingItBack) {
  DrawingSettings *t = &gGlobals->TemplateDrawingSettings;
  ASSERT_EQ(ResetTemplateDrawingSettings(gGlobals), 1);
  WStrCpy(t->ProjectTitle, 250, u"Bypass 7");
  auto bytes = [](const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  for (uint32_t units : {STREAMUNITS_MetricKmh, STREAMUNITS_MetricMph, STREAMUNITS_ImperialMph}) {
    SCOPED_TRACE(units);
    const std::string a = folder_ + "/a.json", b = folder_ + "/b.json", c = folder_ + "/c.json";
    ASSERT_EQ(WriteOutExportedData(t, Utf8ToUtf16(a).c_str(), 1, 0, units), 1);
    ASSERT_EQ(WriteOutExportedData(t, Utf8ToUtf16(b).c_str(), 1, 0, units), 1);
    EXPECT_EQ(bytes(a), bytes(b));
    // An independent reader takes the file as JSON, with the settings and their project title.
    const std::string check =
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1], encoding='utf-8-sig')); "
        "sys.exit(0 if 'Bypass 7' in json.dumps(d, ensure_ascii=False) else 3)\" '" + a + "'";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;
    // Read back into the template, whose pools are closed again, as the self test does.
    EXPECT_EQ(ReadInExportedData(t, Utf8ToUtf16(a).c_str(), nullptr, 1, 1, 1, 0, 0, 0, 0, 0), 1);
    ASSERT_EQ(ResetTemplateDrawingSettings(gGlobals), 1);
    EXPECT_EQ(WriteOutExportedData(t, Utf8ToUtf16(c).c_str(), 1, 0, units), 1);
    const std::string first = bytes(a), again = bytes(c);
    EXPECT_FALSE(first.empty());
    if (first != again) {
      const size_t at = size_t(std::mismatch(first.begin(), first.end(), again.begin(), again.end()).first -
                               first.begin());
      ADD_FAILURE() << "first difference at byte " << at << ":\n"
                    << first.substr(at > 200 ? at - 200 : 0, 400) << "\n----\n"
                    << again.substr(at > 200 ? at - 200 : 0, 400);
    }
  }
}

// A folder nobody may write into: each test fails with its own line, the run goes on to the end, and
// no temporary file is left behind (none could be made).
TEST_F(DBSelfTest, ReadOnlyTestFolderFailsEveryTestAndTheRunGoesOn) {
  MakeTestFolderReadOnly();
  std::string lines;
  EXPECT_TRUE(RunSlotUnprivileged(SLOT_RunDBUnitTests, SelfTestCounters{-1, 4, 0, 4}, &lines));
  MakeTestFolderWritable();
  std::string expected = "Starting DB Unit tests\n";
  for (int i = 0; i < 4; ++i) {
    expected += "starting test " + std::to_string(i + 1) + ": " + kDBTestNames[i] + "\n";
    if (i == 0)
      expected += "Created Test Settings Filename:- " + SettingsFile() + "\nSettings Failed to write:- " +
                  SettingsFile() + "\n";
    expected += "finished test: FAILED\n";
  }
  expected += "Finishing DB Unit tests\n";
  EXPECT_EQ(lines, expected);
  EXPECT_TRUE(FolderContents().empty());
}

// Without the engine's block there are no settings to write, although the two temporary files are
// made: empty files of equal checksums must not pass the comparison, and both are deleted.
TEST_F(DBSelfTest, WithoutTheBlockNothingIsWrittenAndTheEmptyFilesAreNotCompared) {
  auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(gGlobals, SLOT_RunDBUnitTests));
  GlobalVariables *engine = gGlobals;
  SelfTestCounters counters;
  const std::u16string folder = Utf8ToUtf16(folder_);
  ::testing::internal::CaptureStdout();
  gGlobals = nullptr;
  runner(&counters.result, &counters.testNumber, &counters.passed, &counters.failed, u"", folder.c_str(), u"");
  gGlobals = engine;
  const std::string lines = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(counters, (SelfTestCounters{-1, 4, 0, 4}));
  EXPECT_NE(lines.find("starting test 4: Compare JSON format Drawing Settings\nfinished test: FAILED\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Settings Failed to write:- " + SettingsFile() + "\n"), std::string::npos) << lines;
  EXPECT_TRUE(FolderContents().empty());
}

}  // namespace
