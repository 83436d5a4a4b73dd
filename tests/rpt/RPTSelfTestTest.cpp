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
  ExpectRunnerPrintsOnly(SLOT_RunRPTUnitTests, "Starting RPT Unit tests\nFinishing RPT Unit tests\n");
}

}  // namespace
