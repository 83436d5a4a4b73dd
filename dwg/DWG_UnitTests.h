/*
** The drawing model's self test, run by the engine's self-test runner through DWG slot 5912: a new
** empty engine drawing written to a drawing-model file and read back.
**
** Surprising on purpose:
**   - The drawing-model file's writer and reader belong to the library database module, above this one:
**     they are reached through their DB slots (8808, 8800), so a run without that module fails the test
**     with the write message instead of failing to link.
**   - The test file ("EmptyDWG180147.mlc" in the test folder) stays after a passed run; the next run
**     deletes it before writing.
*/
#pragma once
#include <cstdint>

// Prints "Starting DWG Unit tests", runs "Empty MelbrinCAD Dwg File Format write-read test" with the
// run's counters and test folder, prints "Finishing DWG Unit tests". Returns 1; the outcome is in the
// counters. DWG slot 5912 (shape UnitTestRunnerFn).
int32_t RunDWGUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
