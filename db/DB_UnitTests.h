/*
** The library database module's self tests, run by the engine's self-test runner through DB slot 9168:
** the drawing settings written to an export-data file and read back, and the drawing settings taken
** through JSON twice, whose two files must be byte for byte the same.
**
** Surprising on purpose:
**   - Both tests work on the engine's template drawing settings, which every new drawing copies. The
**     JSON round trip first gives it back what the start-up gives it (default report styles and
**     reports, no pooled files), which it keeps; it then reads the JSON file back into it, as a
**     settings file is read, but puts back every value afterwards from a binary copy made in a third
**     temporary file: the JSON form rounds angles to whole degrees.
**   - The settings test file ("Settings180147.osx" in the test folder) stays after a passed run; the
**     next run deletes it before writing. The temporary files ("DWG" and four hex digits, ".TMP") are
**     always deleted.
*/
#pragma once
#include <cstdint>

// Prints "Starting DB Unit tests", runs the settings write-read test and the drawing settings JSON
// round trip with the run's counters and test folder, prints "Finishing DB Unit tests". Returns 1; the
// outcome is in the counters. DB slot 9168 (shape UnitTestRunnerFn).
int32_t RunDBUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                       const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
