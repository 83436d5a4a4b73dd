/*
** Critical points and turn radii: for a unit turning about a known centre, the tested points (wheels,
** plan body outline, coupling points) farthest from and nearest to that centre, and from them the
** vehicle's kerb-to-kerb, inner wheel, wall-to-wall and inner body radii, at a path point or at full
** lock. CriticalPoints is the caller's record (usually on the stack).
**
** Unit coordinates: x along the unit from its datum (growing rearwards), y across it; the centre of turn
** lies at negative y; drawing units. Points are stored as (x, |y|, z). Geometric impossibility is never
** an error: an output that cannot be found stays -1.0. Nothing allocates.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct PathHeader;
struct PathPoint;
struct SpineUnit;

struct CriticalPoints {
  sPoint FarthestPoint;    // (x, |y|, z)
  double MaxDistanceSqrd;  // -1e38 when empty
  sPoint NearestPoint;     // (x, |y|, z)
  double MinDistanceSqrd;  // 1e38 when empty
  int32_t CentreWithin;    // a tested point reaches the centre's side at least as far out: no inner radius
};

// Both points zero, distances -1e38 and 1e38, CentreWithin 0. 1; -1 without a record.
int32_t ClearCriticalPoints(CriticalPoints *points);
// Adds point p against centre.
void AddCriticalPoint(CriticalPoints *points, const sPoint &p, const sPoint &centre);
// The centre of turn of unit unitIndex at the path point, and its cut-in (each optional). An angle of
// exactly 0 counts as 0.1 degree. 1; -1 without a path, point or unit.
int32_t CalcUnitCentreOfTurn(PathHeader *path, PathPoint *point, int32_t unitIndex, sPoint *centre, double *cutin);
// Adds the shapes of the one shape group of groupEntry (not cleared first). 1, -41 for a shape that
// cannot be placed, -1 without a point.
int32_t CalcShapeGroupsCriticalPoints(PathHeader *path, PathPoint *point, int32_t unitIndex, ObjectMapEntry *groupEntry,
                                      CriticalPoints *points);
// Clears the record and adds every axle of the unit; withBody adds its shape groups (-2, or with
// allGroups every one but -5) and its two coupling points. 1; -1 without a point.
int32_t CalcUnitCriticalPoints(PathHeader *path, PathPoint *point, int32_t unitIndex, int32_t withBody,
                               int32_t allGroups, CriticalPoints *points);
// The turning radii for radius (the turning radius of the effective steered axle): with a path and a
// point over the whole vehicle there, else for unit alone at full lock. Each given output starts at
// -1.0 (not available). -1 for a radius that is not positive, a path without a steered unit, or neither
// a path with a point nor a unit; else 1.
int32_t GetVehicleTurnRadii(PathHeader *path, PathPoint *point, LibraryFileDetails *library, SpineUnit *unit,
                            double factor, double radius, double *kerbToKerb, double *innerWheel, double *wallToWall,
                            double *innerBody);
