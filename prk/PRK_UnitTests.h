/*
** The parking module's self tests, run by the engine's self-test entry through slot 10640: the open
** parking standards files are counted and checked for locks, unset and duplicated GUIDs; the "GB_"
** file is written and read back; the default US standards file is checked and converted between the
** container and the three JSON unit forms; a parking row of the default US standard is laid out, moved,
** bent and drawn through fifteen settings with its figures compared.
**
** Every line goes through the harness (clay/CLAY_UnitTests.h); the tests never stop the run.
**
** Surprising on purpose:
**   - Every standards file a test reads is also put among the open files by the reader; the test drops
**     it again (after a pass as after a failure), so a second run does not see a copy.
**   - The write-read test raises the "GB_" file's access level to 3 for the write and puts it back.
**   - The parking row is laid out in drawing settings of its own (metres, scale 1), freed at the end.
*/
#pragma once
#include "clay/CLAY_UnitTests.h"

#include <cstdint>

// The runner (shape UnitTestRunnerFn): "Starting PRK Unit tests\n", the tests, "Finishing PRK Unit
// tests\n". Returns 1.
int32_t RunPRKUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
