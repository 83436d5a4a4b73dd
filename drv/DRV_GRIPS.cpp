/*
** Path grips and transforms (see DRV_GRIPS.h). Not built yet: every operation answers -11, the
** service is absent.
*/
#include "drv/DRV_GRIPS.h"

namespace {
constexpr int32_t kNotBuilt = -11;
}

int32_t DefinePathGrips(PathHeader *, double, DwgEntityGripList *) { return kNotBuilt; }
char16_t *GetPathGripName(int32_t, char16_t *buffer) { return buffer; }
int32_t MovePathGrip(PathHeader *, DwgEntityGrip *, sPoint *) { return kNotBuilt; }
int32_t TransformPath(PathHeader *, sMatrix *) { return kNotBuilt; }
int32_t TransformPathPoint(PathHeader *, sPoint *, sMatrix *) { return kNotBuilt; }
int32_t TransformPathSection(PathHeader *, PathSection *, sMatrix *) { return kNotBuilt; }
