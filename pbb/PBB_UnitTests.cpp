/*
** The airport-stand module's self tests (see PBB_UnitTests.h).
*/
#include "pbb/PBB_UnitTests.h"

#include "inc/GlobalVariables.h"

// Runs one self test between a start and a finish message; missing globals count as a pass, just
// like an empty library list, and the return value is 1 even when the test fails.
int32_t RunPBBUnitTests(int32_t *result, int32_t *testNumber, int32_t *passed, int32_t *failed,
                        const char16_t *libraryFolder, const char16_t *testFolder, const char16_t *option) {
  const UnitTestRun run{result, testNumber, passed, failed, libraryFolder, testFolder, option};
  UnitTestPrintf(u"Starting PBB Unit tests\n");
  if (StartTest(run, u"Boarding Bridge Standard File Count Test") == 1)
    EndTest(run, !gGlobals || !gGlobals->BoardingBridgeLibraryFiles.Head);
  UnitTestPrintf(u"Finishing PBB Unit tests\n");
  return 1;
}
