// A module's self-test runner called through its slot of the engine's block, as the engine's self-test
// runner calls it: the four counters carried from one call to the next, the standard output captured.
// Also the started engine with a test folder that the module self tests run in.
#pragma once
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_UnitTests.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/clay/FoldersFixture.h"
#include "tests/common/RunUnprivileged.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>

struct SelfTestCounters {
  int32_t result = 1, testNumber = 0, passed = 0, failed = 0;
  bool operator==(const SelfTestCounters &) const = default;
};
inline void PrintTo(const SelfTestCounters &c, std::ostream *out) {
  *out << "{result " << c.result << ", test " << c.testNumber << ", passed " << c.passed << ", failed " << c.failed
       << "}";
}

// The runner's lines (UTF-8); -11 in *returned for an empty slot, which prints nothing.
inline std::string RunSelfTestSlot(uint32_t slot, SelfTestCounters *counters, const std::u16string &testFolder,
                                   int32_t *returned = nullptr, const char16_t *libraryFolder = u"",
                                   const char16_t *option = u"") {
  auto runner = gGlobals ? reinterpret_cast<UnitTestRunnerFn>(GVSlot(gGlobals, slot)) : nullptr;
  ::testing::internal::CaptureStdout();
  const int32_t r = runner ? runner(&counters->result, &counters->testNumber, &counters->passed, &counters->failed,
                                    libraryFolder, testFolder.c_str(), option)
                           : -11;
  if (returned) *returned = r;
  return ::testing::internal::GetCapturedStdout();
}

// A runner that only prints its start and finish lines: from any counters it prints exactly lines,
// returns 1 and leaves the counters as they were.
inline void ExpectRunnerPrintsOnly(uint32_t slot, const std::string &lines) {
  const SelfTestCounters states[] = {{1, 0, 0, 0}, {-1, 12, 9, 3}};
  for (const SelfTestCounters &before : states) {
    SelfTestCounters counters = before;
    int32_t returned = 0;
    EXPECT_EQ(RunSelfTestSlot(slot, &counters, u"/tmp/UTTest", &returned), lines);
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(counters, before);
  }
}

// The engine started with its known folders under a scratch folder, and the test folder (a path below
// the scratch folder) made.
class StartedEngineSelfTest : public ::testing::Test {
 protected:
  explicit StartedEngineSelfTest(std::string testFolder) : testFolder_(std::move(testFolder)) {}
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    PlatformSetKnownFolderRoot(scratch_.path());
    ASSERT_EQ(StartUp(1, u"Test Host", nullptr, nullptr), 1);
    folder_ = scratch_ / testFolder_;
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    ShutDown();
    PlatformSetKnownFolderRoot("");
  }

  // A test folder nobody may write into, below folders only their owner may write into.
  void MakeTestFolderReadOnly() {
    namespace fs = std::filesystem;
    const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    for (fs::path p = fs::path(folder_).parent_path(); p.string().size() >= scratch_.path().size();
         p = p.parent_path())
      fs::permissions(p, readable | fs::perms::owner_write);
    fs::permissions(folder_, readable);
  }
  void MakeTestFolderWritable() { std::filesystem::permissions(folder_, std::filesystem::perms::owner_all); }

  // The slot's runner run without root's right to write anywhere (RunUnprivileged), from fresh counters,
  // its lines captured. The counters stay in the child, so they are compared there: true when they are
  // expected.
  bool RunSlotUnprivileged(uint32_t slot, const SelfTestCounters &expected, std::string *lines) {
    const std::u16string folder = Utf8ToUtf16(folder_);
    ::testing::internal::CaptureStdout();
    const int code = RunUnprivileged([&] {
      auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(gGlobals, slot));
      SelfTestCounters counters;
      runner(&counters.result, &counters.testNumber, &counters.passed, &counters.failed, u"", folder.c_str(), u"");
      return counters == expected ? 0 : 1;
    });
    *lines = ::testing::internal::GetCapturedStdout();
    return code == 0;
  }

  TestFolder scratch_;
  std::string testFolder_;
  std::string folder_;
};
