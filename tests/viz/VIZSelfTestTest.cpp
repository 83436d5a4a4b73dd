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
  ExpectRunnerPrintsOnly(SLOT_RunVIZUnitTests, "Starting VIZ Unit tests\nFinishing VIZ Unit tests\n");
}

}  // namespace
