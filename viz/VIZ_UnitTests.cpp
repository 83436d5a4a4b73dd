/*
** The visibility module's self-test runner (see VIZ_UnitTests.h).
*/
#include "viz/VIZ_UnitTests.h"

#include "clay/CLAY_UnitTests.h"

int32_t RunVIZUnitTests(int32_t *, int32_t *, int32_t *, int32_t *, const char16_t *, const char16_t *,
                        const char16_t *) {
  UnitTestPrintf(u"Starting VIZ Unit tests\n");
  UnitTestPrintf(u"Finishing VIZ Unit tests\n");
  return 1;
}
