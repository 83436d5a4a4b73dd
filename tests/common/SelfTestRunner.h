// A module's self-test runner called through its slot of the engine's block, as the engine's self-test
// runner calls it: the four counters carried from one call to the next, the standard output captured.
#pragma once
#include "clay/CLAY_UnitTests.h"
#include "inc/GlobalVariables.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct SelfTestCounters {
  int32_t result = 1, testNumber = 0, passed = 0, failed = 0;
};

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
