/*
** The steering-angle solver for a turn radius: the steering angle that makes the vehicle's outer edge
** (mode 2, every tested point inside R), inner edge (any other mode, every tested point outside R; mode
** 3 also tests the segment crossings of the cut-in perpendicular) or effective steered axle (mode 4)
** run on radius R. Per unit it searches the distance D of the centre of turn from the unit's axis at
** its cut-in c; units are chained through the radii of their coupling points.
**
** Unit coordinates: x along the unit from its datum (growing rearwards), y across it; drawing units and
** radians. Every geometric impossibility is -50 (never a NaN); a shape whose place cannot be computed
** is -41. Loops are bounded (32 cut-ins per unit) and nothing allocates.
*/
#pragma once
#include "db/DB_RECORDS.h"

#include <cstdint>

struct PathHeader;
struct PathModel;
struct SpineUnit;

// The steering angle of the path's vehicle for radius in mode (2 outer, 4 steered axle, else inner),
// into *angle (optional), negative for turn side 3. shapes takes the body outline in. 1, a unit's failure
// code, or -1 without a steered unit, for a zero angle or (with check) an angle beyond the limits.
int32_t CalcSteeringAngle(PathHeader *path, PathModel *model, int32_t direction, int32_t turnSide, int32_t mode,
                          int32_t shapes, double radius, double *angle, int32_t check);
// One unit of the path's vehicle: CalcUnitTurnForRadius at the model's speed of the direction; the
// steered unit's steering angle into *steeringAngle (optional). Coupling radii in and out as there.
int32_t CalcUnitSteeringForRadius(PathHeader *path, PathModel *model, int32_t direction, int32_t unitIndex,
                                  int32_t mode, int32_t shapes, double radius, double *steeringAngle,
                                  double *frontRadius, double *rearRadius);
// The unit's turn for radius: its cut-in *cutin and centre distance *D (each optional). A non-zero
// *frontRadius / *rearRadius is the radius its neighbour needs of that coupling point; on success they
// receive this unit's coupling radii. allGroups takes every shape group but the load outline. 1 or -50
// (-41 for a shape that cannot be placed).
int32_t CalcUnitTurnForRadius(LibraryFileDetails *library, SpineUnit *unit, double factor, double speed,
                              int32_t shapes, int32_t allGroups, int32_t mode, double radius, double *frontRadius,
                              double *rearRadius, double *cutin, double *D);
