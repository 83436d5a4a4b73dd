/*
** The ground under a vehicle at one path point: every unit's elevation (z of its location point),
** slope (pitch along the unit) and tilt (roll across it), from ground heights under its location point,
** its axles and its wheels. The 3D clearance check places the unit bodies with them.
**
** Owns the working record WheelContactTable (not stored). The values live in the point's UnitLocation
** entries (Slope, Tilt, Elevation); the entry after the last unit (the rear coupling) gets an elevation.
**
** Surprising on purpose:
** - Slope is positive when the location point is higher than the ground further along the unit's Angle
**   (rearwards); tilt is positive when the side left of the line from the unit's location point to the
**   next location point is higher (that line runs rearwards).
** - A wheel off the surface is no contact: the ground service leaves its height unset.
** - Where the ground gives no answer nothing is formed from it: a unit keeps the values it had (0, or
**   those of the first pass).
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

constexpr int32_t kWheelContactAxles = 20;

// One wheel contact of an axle side.
struct WheelContact {
  sPoint Contact;   // plan position and ground z
  uint8_t Valid;
  double Distance;  // across the unit, from its centre line
};

// The contacts of one axle group of one unit: entry 2 i + side (side 1 left of the centre line, 0 right
// of it or on it), and the unit context.
struct WheelContactTable {
  WheelContact Entries[2 * kWheelContactAxles];
  int32_t AxlesInUse;
  PathHeader *Path;
  PathPoint *Point;
  int32_t UnitIndex;
  UnitLocation *Location;
  SpineUnit *Unit;
  sPoint LocationPoint;
  sPoint NextLocationPoint;
};

// Sets slope, tilt and elevation of every unit of point from the path's design surface. -1 for a
// missing path or point or without the host's ground-elevation service; 1 otherwise (all 0 when
// onlyWithSurfaceFlag is set and the path's surface flag bit 0 is clear, or when the path names no
// surface). Slot 7848.
int32_t CalculatePathPointsElevationSlopeAndTilts(PathHeader *path, bool onlyWithSurfaceFlag, PathPoint *point);
// The same for the units up to lastUnit alone: a unit stands on the ground and on the unit before it,
// never on one after, so that theirs are as the whole vehicle's; the later units' figures are left 0 or
// part-made.
int32_t CalculateUnitsElevationSlopeAndTilts(PathHeader *path, bool onlyWithSurfaceFlag, PathPoint *point, int32_t lastUnit);
