// The report module's self-test runner through its slot: its two lines byte for byte, and the run's
// counters, whatever they hold, left as they are.
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_UnitTests.h"
#include "tests/clay/BlockFixture.h"
#include "tests/common/SelfTestRunner.h"

namespace {

class RPTSelfTest : public BlockTest {};

TEST_F(RPTSelfTest, RunnerPrintsItsStartAndEndLinesOnly) {
  ASSERT_EQ(InitialiseRPTModule(64, 1802, -70792, block()), 1);
  const SelfTestCounters states[] = {{1, 0, 0, 0}, {-1, 12, 9, 3}};
  for (const SelfTestCounters &before : states) {
    SelfTestCounters counters = before;
    int32_t returned = 0;
    EXPECT_EQ(RunSelfTestSlot(SLOT_RunRPTUnitTests, &counters, u"/tmp/UTTest", &returned),
              "Starting RPT Unit tests\nFinishing RPT Unit tests\n");
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(counters.result, before.result);
    EXPECT_EQ(counters.testNumber, before.testNumber);
    EXPECT_EQ(counters.passed, before.passed);
    EXPECT_EQ(counters.failed, before.failed);
  }
}

}  // namespace
