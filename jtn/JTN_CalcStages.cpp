/*
** Neutral bodies of the recalculation stages that later geometry and checks build (slip lanes, outer kerbs, positions, the test vehicle path,
** surface construction lines, signs, the exception list, the head-up
** display fill, the controlled entities and the sight-line checks). Each has its real declaration (jtn/JTN_CALC.h) and answers what "nothing to do" means
** for it: 1, true, a count of 0, or nothing. The pipeline's order and conditions do not depend on them.
*/
#include "jtn/JTN_CALC.h"

int32_t CalculateTestVehiclePath(Junction *) { return 1; }
// The arm geometry cannot be searched yet: not found.
int32_t FindPositionInJunction(Junction *, const sPoint *, double, bool, int32_t *, int32_t *, double *, sPoint *,
                               double *, sPLine *) {
  return 0;
}
int32_t CreateJunctionExceptionList(Junction *junction) { return junction ? 1 : -1; }
// No controlled entities are made yet: nothing to keep up to date.
int32_t MaintainSurfaceConstructionEntities(void *, int32_t, void *) { return 1; }
int32_t MaintainSignageControlledEntities(void *, int32_t, void *) { return 1; }
// The sight-line tests are not built: no check is calculated.
int32_t CalculateJunctionVisibility(Junction *, int32_t) { return 1; }
