/*
** The airport-stand module's self tests, run by the engine's self-test entry through slot 10936: the
** installation carries no boarding-bridge library, so "Boarding Bridge Standard File Count Test" passes
** only while none is open.
*/
#pragma once
#include "clay/CLAY_UnitTests.h"

#include <cstdint>

// The runner (shape UnitTestRunnerFn): "Starting PBB Unit tests\n", the count test, "Finishing PBB Unit
// tests\n". Returns 1.
int32_t RunPBBUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option);
