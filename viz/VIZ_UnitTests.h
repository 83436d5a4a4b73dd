/*
** The visibility module's self-test runner, run by the engine's self-test runner through VIZ slot
** 12064. The module has no tests of its own: the runner prints its start and end lines only.
*/
#pragma once
#include <cstdint>

// Prints "Starting VIZ Unit tests" and "Finishing VIZ Unit tests"; the counters are left as they are.
// Returns 1. VIZ slot 12064 (shape UnitTestRunnerFn).
int32_t RunVIZUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
