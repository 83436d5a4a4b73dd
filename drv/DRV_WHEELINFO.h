/*
** Wheel positions of an axle: for one wheel of one axle of a spine unit at a computed path point, its
** steering pivot and the offset of its centre in the unit's frame, the two in drawing coordinates, and
** the wheel's steering angle. The host modules' 3D animation places wheels with it (DRV slot 58) and
** the 3D checks stand wheels on the ground with it.
**
** The unit's frame: x along the unit from its Point, rearwards positive; y across, towards the unit's
** right (the frame turned by the unit's Angle is the drawing's). Angles are radians, positive
** anticlockwise (a wheel turned left); lengths drawing units.
**
** Surprising on purpose:
** - The first half of an axle's wheels is n <= w / 2 (integer division): the middle wheel of an odd
**   count belongs to the second half.
** - The pivot is tilted by the unit's slope and tilt at the point (UnitLocation, set by the ground
**   under the vehicle; 0 on a plan path).
** - The wheels of a guided bogie set (classification -1) turn about the set's guide point by the bogie
**   angle stored with the point (relative to the unit), which is also their steering angle: the guided
**   stepper put the bogie's axles on the track with that angle, so the wheels stand on the rails.
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"

#include <cstdint>

// Wheel `wheel` (from 1) of sub-axle `subAxle` (from 1; 0 none) of axle `axleNumber` (from 1, counted
// over the unit's front axles, then its rear ones) of unit `unitIndex` at point. points[0]: the pivot in
// the unit's frame, points[1]: the wheel centre's offset from it; with count >= 4, points[2] and points[3]
// the pivot and the wheel centre in drawing coordinates. *angle: the wheel's steering angle. With
// groundPath (the path whose ground surface to stand on; null none) and count >= 4, points[3].z becomes
// the ground elevation under the wheel plus half the tyre diameter. 1; -1 for fewer than two points or a
// missing argument; the elevation service's negative code when it has no ground there (the plan
// points are then filled and points[3] keeps its placed z).
int32_t GetWheelInfo(PathPoint *point, SpineVehicle *vehicle, const SpineAxle *axle, int32_t unitIndex,
                     int32_t axleNumber, int32_t subAxle, int32_t wheel, double *angle, sPoint *points,
                     PathHeader *groundPath, int32_t count);
