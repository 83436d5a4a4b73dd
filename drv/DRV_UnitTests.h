/*
** The path-engine module's self tests (RunDRVUnitTests, DRV slot 7928): the checks of the open vehicle
** libraries (names, write protection, unset and duplicated vehicle GUIDs), the vehicle check that builds
** every vehicle of every open library onto a test path and compares its turning radii with the
** library's, and the write-read test of the first open "GB_" library.
**
** Surprising on purpose:
**   - The vehicle check counts as one passed test whatever it finds; every vehicle issue (validation,
**     path creation, vehicle assignment) counts one failure. A turning radius that differs from the
**     library's is a printed warning, not an issue.
**   - The write-read test writes the "GB_" library to the test folder with its access level raised to 3
**     and puts the library back as it was (access level, file, kind, modified mark) afterwards; the
**     copy read back is closed whether the test passed or not, so that it never joins the next run's
**     name and GUID checks.
**   - Every line goes through the harness (CLAY_UnitTests.h); the runner reads the open-library list of
**     the shared block and changes nothing of it.
*/
#pragma once
#include "clay/CLAY_UnitTests.h"

#include <cstdint>

// Prints "Starting DRV Unit tests\n", runs the DRV tests in their order with the run's counters and
// "Finishing DRV Unit tests\n". Returns the result counter (1, or -1 once any test failed); -1 without
// output when a counter is missing. The shape of UnitTestRunnerFn.
int32_t RunDRVUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
