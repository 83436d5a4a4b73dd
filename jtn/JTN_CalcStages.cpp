/*
** Neutral bodies of the recalculation stages that later work builds (the road surface's controlled entities
** and the sight-line checks). Each has its real declaration (jtn/JTN_CALC.h) and answers
** what "nothing to do" means for it. The pipeline's order and conditions do not depend on them.
*/
#include "jtn/JTN_CALC.h"

// No controlled entities are made yet: nothing to keep up to date.
int32_t MaintainSurfaceConstructionEntities(void *, int32_t, void *) { return 1; }
