// The airport-stand module's self test run through its slot: the installation carries no boarding-bridge
// library, so the count passes with none open and fails with one.
#include "StandFixture.h"

#include "clay/CLAY_UnitTests.h"
#include "pbb/PBB_MAIN.h"
#include "pbb/PBB_UnitTests.h"

#include <gtest/gtest.h>

namespace {

class PBBSelfTest : public StandTest {
 protected:
  void SetUp() override {
    StandTest::SetUp();
    // The base set-up has to run first, since the module is initialised with the block it
    // provides.
    ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
  }
  void TearDown() override {
    // The list is released while the block still exists, then emptied so that the base tear-down
    // does not meet freed records.
    ReleaseListMemory(block_->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block_->ExternalEntityFunctions = LinkedList{};
    StandTest::TearDown();
    InitialisePBBModule(0, 0, 0, nullptr);  // the module forgets the test's block
  }
  std::string Run(int32_t *result, int32_t *passed, int32_t *failed) {
    auto runner = reinterpret_cast<UnitTestRunnerFn>(GVSlot(block_.get(), SLOT_RunPBBUnitTests));
    EXPECT_EQ(runner, &RunPBBUnitTests);
    // The runner counts on from the number it is given, so 4 makes the output say "starting test
    // 5".
    int32_t number = 4;
    testing::internal::CaptureStdout();
    // A missing runner is skipped rather than returned on, so the capture started above is still
    // ended.
    if (runner) {
      EXPECT_EQ(runner(result, &number, passed, failed, u"lib", u"test", u""), 1);
    }
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(PBBSelfTest, CountPassesWithNoBridgeLibraryOpenAndFailsWithOne) {
  int32_t result = 1, passed = 0, failed = 0;
  EXPECT_EQ(Run(&result, &passed, &failed),
            "Starting PBB Unit tests\n"
            "starting test 5: Boarding Bridge Standard File Count Test\n"
            "finished test: PASSED\n"
            "Finishing PBB Unit tests\n");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(failed, 0);

  ASSERT_NE(NewBoardingBridgeLibraryFile(nullptr, nullptr), nullptr);
  // The counters are the caller's and are added to, not reset: after one pass and one failure both
  // stand at 1, while result changes from 1 to -1.
  EXPECT_EQ(Run(&result, &passed, &failed),
            "Starting PBB Unit tests\n"
            "starting test 5: Boarding Bridge Standard File Count Test\n"
            "finished test: FAILED\n"
            "Finishing PBB Unit tests\n");
  EXPECT_EQ(result, -1);
  EXPECT_EQ(passed, 1);
  EXPECT_EQ(failed, 1);
}

}  // namespace
