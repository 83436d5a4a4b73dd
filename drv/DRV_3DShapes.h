/*
** A unit's library shapes drawn in its own frame, for the two builders of unit 3D bodies: the clearance
** check's bodies of faces (drv/DRV_3DBody.h) and the full host's animation blocks
** (HOST/VRX/VRX_3DBody.h). Both give each drawn primitive to a drawing-context callback of their own,
** which fills their width and height profile; this file chooses the shape groups, makes the point the
** shapes are drawn at and draws them through the report module.
**
** The full host compiles this file into its own module and reaches the engine through its slots; the
** engine calls its own functions. Both hand theirs over in a UnitShapeServices.
**
** Surprising on purpose:
** - The point the shapes are drawn at is owned by the path and bound to its first model, as the report
**   drawing finds a point's path (and the path's models) only through that; every unit stands at the
**   origin with Angle 0, so drawing coordinates are the unit's own. The point is given back after each
**   drawing, also when the drawing fails.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>
#include <vector>

struct DoFuncData;
struct ObjectMapEntry;
struct LibraryFileDetails;
struct ShapeOutlines;
struct ShapeOutlineExtents;
struct SubReport_Header;
struct SpineUnit;
struct sPLine;

// Shape-group types: "Body", "Detailed Body", "Elevation"; the outline kinds that draw them.
constexpr int32_t kShapeGroupBody = -2;
constexpr int32_t kShapeGroupDetailedBody = -13;
constexpr int32_t kShapeGroupElevation = -4;
constexpr int32_t kUnitOutlinePlanBody = -8;
constexpr int32_t kUnitOutlineElevation = -39;

// The services the drawing needs. A null entry counts as a service that is absent.
struct UnitShapeServices {
  int32_t (*GetShapeOutLine)(PathHeader *, SubReport_Header *, ShapeOutlineExtents *, int32_t, int32_t, int32_t,
                             int32_t, int32_t, ObjectMapEntry *const *, const char16_t *, ShapeOutlines **);
  int32_t (*CalculateShapePolyLine)(DoFuncData *, ShapeOutlines *, PathPoint *, int32_t, double *);
  int32_t (*ReleaseShapeOutline)(ShapeOutlines **);
  ObjectMapEntry *(*GetSpineUnitsOMEntry)(LibraryFileDetails *, SpineUnit *);
  ObjectMapEntry *(*GetNextOrderedChild)(LibraryFileDetails *, void *, int32_t, int32_t, ObjectMapEntry *);
  int32_t (*DropsPLineVertexList)(sPLine *);
  // A point of the path's unit count (null when there is none) and its return.
  PathPoint *(*TakePoint)(PathHeader *);
  void (*GivePoint)(PathHeader *, PathPoint *);
};

// The shape groups of type of spine unit unitIndex's library unit (its own, or the next unit's when it
// has none); with unitIndex -1 those of every distinct unit, the last unit first (a unit with the same
// library unit as the unit after it is skipped).
std::vector<ObjectMapEntry *> UnitShapeGroups(const UnitShapeServices &services, PathHeader *path, int32_t unitIndex,
                                              int32_t type);

// Draws the outline of kind of groups with every unit at the origin, Angle 0, handing each primitive to
// callback with data as the context's CallbackData and the path as its CurrentObject. Without groups
// nothing is drawn unless evenWithoutGroups (the report module then draws what it draws for a unit
// without such shapes: for the side elevation, the unit category's built-in one). 1 also when nothing
// was drawn; -11 when a service is absent; -1 when no point can be had.
int32_t DrawUnitShapes(const UnitShapeServices &services, PathHeader *path, std::vector<ObjectMapEntry *> groups,
                       int32_t kind, int32_t (*callback)(DoFuncData *), void *data, bool evenWithoutGroups = false);
