// The visibility module's self-test runner through its slot: its two lines byte for byte, and the run's
// counters, whatever they hold, left as they are.
#include "viz/VIZ_MAIN.h"
#include "viz/VIZ_UnitTests.h"
#include "tests/clay/BlockFixture.h"
#include "tests/common/SelfTestRunner.h"

namespace {

class VIZSelfTest : public BlockTest {};

TEST_F(VIZSelfTest, RunnerPrintsItsStartAndEndLinesOnly) {
  ASSERT_EQ(InitialiseVIZModule(64, 1802, -70792, block()), 1);
  const SelfTestCounters states[] = {{1, 0, 0, 0}, {-1, 12, 9, 3}};
  for (const SelfTestCounters &before : states) {
    SelfTestCounters counters = before;
    int32_t returned = 0;
    EXPECT_EQ(RunSelfTestSlot(SLOT_RunVIZUnitTests, &counters, u"/tmp/UTTest", &returned),
              "Starting VIZ Unit tests\nFinishing VIZ Unit tests\n");
    EXPECT_EQ(returned, 1);
    EXPECT_EQ(counters.result, before.result);
    EXPECT_EQ(counters.testNumber, before.testNumber);
    EXPECT_EQ(counters.passed, before.passed);
    EXPECT_EQ(counters.failed, before.failed);
  }
}

}  // namespace
