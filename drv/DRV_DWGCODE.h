/*
** The path engine's drawing-side operations: the path kind's record of entity functions in the drawing
** model (entity type 900, engine record 203) with its handlers, the listing of a path on the host's
** command line, the plan extents of a path's drawing, and the plan extents of each spine unit (its body
** box, plan dimensions and overall box, with the shape and arc extents they rest on). The extents fields
** belong to SpineUnit (DRV_SPINEVH.h); this file only fills them.
**
** Surprising on purpose:
**   - Every draw handler walks the path through the report processor's slot: with the report module
**     gone (or not started) a walk answers -11 and draws nothing.
**   - The path's extents widen by whole arcs, as the drawing model's own extents do: a drawn arc never
**     lies outside the box reported for it.
**   - A distance factor of 0 counts as 1.0.
**
** Lengths are drawing units (library units times the factor), x along the unit from its spine datum,
** growing rearwards; library angles are thousandths of a degree, anticlockwise from +x.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct DoFuncData;
struct DwgExternalEntity;
struct PathHeader;
struct SpineUnit;

// Display name text of the path kind ("Pelorin Path").
constexpr uint32_t kPathKindNameTextID = 10529;

// Registers the path kind's entity functions with the drawing model (once: a second call while the kind
// is registered adds nothing). Returns 1; -1 when the record cannot be made.
int32_t RegisterPathEntityFunctions();
// Writes the path's listing to the host's command line, one "%34s %li" or "%34s %s" line each: number,
// vehicle, title and comment (when not empty), scale, manoeuvres, steps, length and status. Returns 1;
// -1 for null or a record that is not a path.
int32_t ListPathDetails(PathHeader *path);
// The plan box of everything the path draws (flags: the shape-exclusion mask of the walk) into min and
// max (either may be null; both cleared first, z 0). The walk's result, 1 when there is nothing to do;
// outputs left at 0 when nothing was drawn. DRV slot 7648.
int32_t CalculatePathExtents(PathHeader *path, uint32_t flags, sPoint *min, sPoint *max);
// CalculateUnitExtents for every unit of the path's spine vehicle, last to first. Returns 1 (also
// without a vehicle); -1 for a null path. DRV slot 7480.
int32_t CalculateSpineUnitExtents(PathHeader *path);

// A running plan box: empty until the first point.
struct UnitExtentsBox {
  bool set = false;
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  void Add(double x, double y);
};

// Extends box by the arc of centre c and radius r from angle a to angle b (radians, anticlockwise):
// the arc's two ends, its middle point and every quadrant point (0, pi/2, pi, 3 pi/2) it passes.
void AddArcExtents(UnitExtentsBox *box, const sPoint &c, double r, double a, double b);
// Extends box by the plan extent of the shape of shapeEntry on the unit whose node id is unitOMID (see
// the table in the source), the shape placed from the unit's spine datum with adjustment, lengths times
// factor. Shapes of other types add nothing. 1; -1 without a shape or when it cannot be placed.
int32_t AddShapeExtents(LibraryFileDetails *library, int32_t unitOMID, ObjectMapEntry *shapeEntry, double factor,
                        const sPoint *adjustment, UnitExtentsBox *box);
// Fills the unit's extents fields (OverallMaxX .. RearOverhang) from its axle tables, its rear coupling
// and the body shape groups (-2, else -13) of its library unit. Returns 1; -1 without a unit.
int32_t CalculateUnitExtents(LibraryFileDetails *library, SpineUnit *unit, double factor);
