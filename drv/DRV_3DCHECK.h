/*
** Services of the 3D clearance check that the reports use as well: reading a profile polyline
** (x station along a ground line, y elevation) at a station.
**
** Owns no record. The analysis that fills the clearance records (drv/DRV_3DMemory.h) comes here later.
*/
#pragma once
#include "dwg/DWG_pline.h"

#include <cstdint>

// The elevation of profile at station, linear between vertices; a vertical step gives the higher of its
// two elevations (also when the station is reached through a neighbouring segment). Before the first or after the last vertex the end's elevation with *outside 1 (0 when
// the station is exactly an end's); between the ends *outside 0. 1; -1 for a missing or empty profile
// (*elevation 0, *outside 1). elevation and outside may be null. Slot 7888.
int32_t GetElevationAtStationFromProfileLine(const sPLine *profile, double station, double *elevation, uint8_t *outside);
