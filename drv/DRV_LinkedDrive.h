/*
** Linked drive: paths laid onto the routes of the drawing's traffic objects. So far the route placement
** that the linked drive and the corridor drive share: a path's start (or a section's target) put on a
** route where the route passes nearest a pick, and a route cut at a point.
**
** Surprising on purpose:
**   - The placement drives a temporary copy of the path along the whole route under the linked-drive
**     model (forward PathUnitOffsetType 11) and takes the copy's step whose front path location point
**     is nearest the pick, so the start lands on a position the vehicle can really hold on the route.
**   - Both paths are silent while it works; the silent flags are restored on every way out.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

struct DwgEntityPLine;

// Positions path on route nearest point: without a section the path's start takes the position of the
// temporary path's step nearest the pick; with one, the section's RequestedPoint becomes that step's
// front path location point (the rear one when the section reverses). The path is then recalculated
// from the section (from the start without one) and its status text refreshed. 1; -1 when the path,
// route or point is missing, the path is a vertical-clearance path, the route has fewer than two
// vertices or the temporary path cannot be made.
int32_t PositionPathOnRouteDwgPline(PathHeader *path, PathSection *section, DwgEntityPLine *route,
                                    const sPoint *point);
// Cuts route at its point nearest to point (tolerance in drawing units): nothing when the route is
// empty, already ends within tolerance of point, or is nearest at its last vertex; otherwise the end
// vertex of the segment holding the nearest point takes it and every later vertex goes, so the route
// keeps its shape up to the cut. Squared plan distances are compared.
void TruncateRouteAtPoint(DwgEntityPLine *route, const sPoint *point, double tolerance);
