/*
** Section vertex lists: follow-type sections (polyline following, guided and vertical-clearance
** driving) follow a resampled copy of the picked line held in the current section's ControllingPLine,
** points one step length apart along the line from the path's present end. Built here from an sPLine
** or from a FollowPts list; and the look-ahead crossings of a circle with such a list.
**
** Owns FollowPts (struct 600), the picked-line point that the host modules hand to the driving modes.
**
** Surprising on purpose:
** - The step s is StorageIntervalInDU of the model of the path's last point; a point closer than
**   s / 50 (less a slack of 0.0001) to the last appended point is not appended, so a line that starts
**   at the path's end gets no duplicate first vertex.
** - Walking a line backwards takes each segment reversed, with the bulge of the vertex before it
**   negated; the crossing ahead of the present point in the walking direction is the one taken.
** - A crossing point takes the z of its segment's first vertex in the line's own order.
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "inc/CADObjectIdentifier.h"
#include "inc/StructHeader.h"

#include <cstdint>

// STRUCTID_FollowPts: one point of a picked line, kept in a list (the header's links) in line order.
struct FollowPts {
  StructHeader Header;
  sPoint Point;                   // drawing units, with its z
  double Bulge;                   // of the segment to the next record; 0 straight, positive anticlockwise
  CADObjectIdentifier ObjectID;   // the picked host entity
  CADObjectIdentifier SubObjectID;  // its picked sub-entity (a polyline's segment entity), when any
  int32_t ClosedCounter;          // raised on the last point of a closed polyline
};

// Rebuilds the ControllingPLine of the path's current (last) section from line, from its first vertex or
// (fromEnd) its last, in the direction's leading location point's wake. 1; -1 without a path, section,
// line or a step length above 0 (nothing is built then).
int32_t BuildSectionVertexList(PathHeader *path, int32_t direction, int32_t fromEnd, const sPLine *line);
// The same over the FollowPts list from first to last (fromEnd: last to first), visiting at most
// trunc(bound x 10^9 / f / (s / 50)) segments (bound 1 when not above 0, f the path's distance factor, 1
// when 0). 1; -1 as above, or when first or last is missing.
int32_t CreateSectionVertexListUsingFollowPts(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first,
                                              FollowPts *last, double bound);
// From the segment that ends at the vertex before vertex, forwards: the first straight segment (bulges
// ignored) on which the circle's farther crossing lies gives *found (its start vertex) and *point (with
// that vertex's z). *found null when there is none. 1; -1 for a null argument.
int32_t FindVertexListCrossingNext(sPLineVertex *vertex, const sPoint *centre, double radius, sPLineVertex **found,
                                   sPoint *point);
// From the end of list backwards past the vertices inside the circle, then backwards: the first segment
// V -> N whose N is not farther from the centre than V and which the circle crosses gives *found = N,
// *point and (bearing, may be null) the direction V -> N in [-pi, pi]. *found null when there is none.
// 1; -1 for a null argument.
int32_t FindVertexListCrossingPrevious(const sPLine *list, const sPoint *centre, double radius, sPLineVertex **found,
                                       sPoint *point, double *bearing);
// The same from vertex from (null: nothing found) instead of the end of a list.
int32_t FindVertexListCrossingPreviousFrom(sPLineVertex *from, const sPoint *centre, double radius,
                                           sPLineVertex **found, sPoint *point, double *bearing);
