/*
** Services of the parts of the report module (and of the driving modes) that are not built yet: the
** smallest honest answers behind their real interfaces (see RPT_DRAW.h).
**
** - CalculateProfileViewSpineAngles answers -11 and leaves the point.
*/
#include "drv/DRV_PATH.h"
#include "rpt/RPT_DRAW.h"

int32_t CalculateProfileViewSpineAngles(PathHeader *, PathPoint *) { return -11; }


