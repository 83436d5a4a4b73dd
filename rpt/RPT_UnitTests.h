/*
** The report module's self-test runner, run by the engine's self-test runner through RPT slot 7200. The
** module has no tests of its own: the runner prints its start and end lines only.
*/
#pragma once
#include <cstdint>

// Prints "Starting RPT Unit tests" and "Finishing RPT Unit tests"; the counters are left as they are.
// Returns 1. RPT slot 7200 (shape UnitTestRunnerFn).
int32_t RunRPTUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
