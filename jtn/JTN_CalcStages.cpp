/*
** Neutral bodies of the recalculation stages that later work builds (the exception list and the sight-line
** checks). Each has its real declaration (jtn/JTN_CALC.h) and answers
** what "nothing to do" means for it. The pipeline's order and conditions do not depend on them.
*/
#include "jtn/JTN_CALC.h"

int32_t CreateJunctionExceptionList(Junction *junction) { return junction ? 1 : -1; }
// The sight-line tests are not built: no check is calculated.
int32_t CalculateJunctionVisibility(Junction *, int32_t) { return 1; }
