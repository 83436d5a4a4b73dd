/*
** The path engine's drawing-side operations. So far the plan extents of one spine unit: its body box,
** plan dimensions and overall box (CalculateUnitExtents), with the shape and arc extents they rest on.
** The extents fields belong to SpineUnit (DRV_SPINEVH.h); this file only fills them.
**
** Lengths are drawing units (library units times the factor), x along the unit from its spine datum,
** growing rearwards; library angles are thousandths of a degree, anticlockwise from +x.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct SpineUnit;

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
