/*
** The report module's self-test runner (see RPT_UnitTests.h).
*/
#include "rpt/RPT_UnitTests.h"

#include "clay/CLAY_UnitTests.h"

int32_t RunRPTUnitTests(int32_t *, int32_t *, int32_t *, int32_t *, const char16_t *, const char16_t *,
                        const char16_t *) {
  UnitTestPrintf(u"Starting RPT Unit tests\n");
  UnitTestPrintf(u"Finishing RPT Unit tests\n");
  return 1;
}
