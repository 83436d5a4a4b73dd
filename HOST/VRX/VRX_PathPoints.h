/*
** Points on a path for the full host: the computed point (or manoeuvre target) of a path that the user
** means with the cursor, on the path itself or on one of its steering graphs, and the trimming of a path
** to a picked start or end position. The path pick drag tool asks ClosestPointOnPath on every cursor
** sample.
**
** Surprising on purpose:
** - The reference location of a computed point is its location entry numbered by its section's
**   Direction (0 the front path location, 1 the rear one); a point of no section uses entry 0, but the
**   nearest-point search measures it from the entry of the first section's Direction.
** - Ties keep the first candidate: a later one must be strictly nearer. Distances are exact, no tolerance.
** - A steering graph's line for a point is measured as an unbounded line.
*/
#pragma once
#include <cstdint>

struct PathHeader;
struct PathPoint;
struct PathSection;
struct sPoint;

// ClosestPointOnPath modes.
enum ClosestPointMode : int32_t {
  kClosestFirstPoint = 1,
  kClosestLastPoint = 2,
  kClosestSectionStart = 4,
  kClosestComputedPoint = 5,
};

// The reference location of a computed point (see the file comment); null for a null point.
const sPoint *PathPointReferenceLocation(const PathPoint *point);

// The point of path the cursor means, by mode: 1 the first computed point, 2 the last, 4 the nearest
// section start (up to the first section never computed; without one the first point, no section and its
// entry 0), 5 the nearest computed point, also through the enabled steering graphs whose box holds the
// cursor. With includeTargets, a path whose last manoeuvre failed (an error bit of the last point, or 64
// of the last section) also offers the targets of its uncomputed sections and the straight lines between
// them, each only when strictly nearer than every candidate before it (point out null then). Any other
// mode: only the cleared outputs. Every output given (location, section, point; each may be null) is
// cleared first. Returns 1.
int32_t ClosestPointOnPath(PathHeader *path, int32_t mode, int32_t includeTargets, const sPoint *cursor,
                           sPoint *location, PathSection **section, PathPoint **point);

// Asks for a position on path (text 407 / 408) and, after a pick, deletes the computed positions before
// (after) it, writes the path to its entity and redraws it. The pick's result: 1 trimmed, 0 cancelled,
// -1 failed (nothing changed then).
int32_t TrimPathToStart(PathHeader *path);
int32_t TrimPathToEnd(PathHeader *path);
