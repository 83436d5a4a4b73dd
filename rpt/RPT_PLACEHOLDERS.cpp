/*
** Services of the report module that are not built yet: the smallest honest answers behind their
** real interfaces (see RPT_SHPOUTLN.h).
**
** - CaluclateSpineVehiclesNuturalBodyHeight answers -11 (the empty-slot answer) with both values 0.
*/
#include "rpt/RPT_SHPOUTLN.h"

int32_t CaluclateSpineVehiclesNuturalBodyHeight(PathHeader *, int32_t, double *height, double *clearance) {
  if (height) *height = 0.0;
  if (clearance) *clearance = 0.0;
  return -11;
}
