/*
** Shapes (struct id 107): the outlines of a unit, parametric (up to sixteen dimensions) or lines whose
** points lie in vertex blocks (DB_VERTICES.h). Defaults by vehicle, group and unit type, the default
** dimensions of parametric bodies, matching, clone and write-back, and the shape queries of the object
** tree. Lengths micrometres, angles thousandths of a degree; for the parametric bodies Dim1 is the
** length L and Dim2 the width W.
**
** A line shape (TypeID -42) never matches another row: every stored line has a row of its own.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

struct SpineVehicle;

extern const LibraryRowKind kShapeRowKind;

// Shape types.
enum ShapeTypeValue : int32_t {
  SHAPE_RECTANGLE = -41,
  SHAPE_LINE = -42,
  SHAPE_ARC_SEGMENT = -45,
  SHAPE_RAIL_CAR_BODY = -46,
  SHAPE_TEXT = -54,
  SHAPE_AIRCRAFT_BODY = -55,
  SHAPE_TRACTOR_BODY = -59,
  SHAPE_JET_BLAST_CONTOUR = -60,
  SHAPE_WING_MIRROR = -61,
};

// The sixteen dimensions of a shape, in order: kShapeDims[i] is Dim(i + 1).
extern int32_t Shape::*const kShapeDims[16];

// Empty shape row (as every Create of DB_ROWS.h). Null without a library.
Shape *CreateShape(LibraryFileDetails *library);
Shape *FindShapeStruct(LibraryFileDetails *library, int32_t id);
// A new shape for group type groupType of a unit of unitType in a vehicle of vehicleType: category,
// classification and Status -1, no text, dimensions 0, and the type: for a body outline (-2) -46 for a
// tram (-18), -55 for an aircraft (-5), -59 for an articulated vehicle's tractor (vehicle -2, unit -1),
// else -41; for the field of vision (-9) an arc segment (-45) of 0, 180000, 90000 and 10 m; for the jet
// exhaust contours (-6, -7) -60; else -41. Stamped as new with one use, appended. Null without a library.
Shape *GetDefaultShape(LibraryFileDetails *library, int32_t vehicleType, int32_t groupType, int32_t unitType);
// Id of the first live row equal to shape (Text ignoring case, Status, Dim1 to Dim16, AttributesID,
// Flags, CG, taxonomy with shape's ids read in library; not TextHeight or TextWidth), or 0; always 0
// for a line.
int32_t FindMatchingShapeID(LibraryFileDetails *library, const Shape *shape);
// Copies source into destination (the match flag as every Clone of DB_ROWS.h) with its own Text; a
// line's vertex blocks are copied with it, into the copy's own chain. 1, or -1 when no row could be made.
int32_t CloneShape(const Shape *source, LibraryFileDetails *destination, Shape **out, int32_t match);
// Writes an edited shape back (head, Text, Dim1 to Dim16, AttributesID, Flags, CG; the row's TextHeight
// and TextWidth stay). vertices is not read: points are written with GetUpdatedVertices.
Shape *GetUpdatedShape(LibraryFileDetails *library, const Shape *edited, const LinkedList *vertices, int32_t *id);
// Fills out (cleared first, its header kept) with the dimensions shape has or their defaults by type:
// an aircraft body, tractor body, jet blast contour (a dimension left 0 becomes a fraction of L or W,
// truncated toward zero), a text (TextHeight 1 m when 0) and a wing mirror (Dim1 150000 and Dim2
// 300000 when 0); any other type leaves out cleared. For a wing mirror with entry, vehicle and point
// given, point receives the mirror's default place (CalculateWingMirrorDefaultPlace, DB_UNITS.h);
// otherwise point is left as it is. Returns 1, or -1 without shape or out.
int32_t CalculateDefaultValues(const Shape *shape, ObjectMapEntry *entry, SpineVehicle *vehicle, Shape *out,
                               sPoint *point);
// The shapes mapped by e (of a) and f (of b) are the same, placements included, and for lines their
// points.
bool ShapesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);
// The first shape entry of the unit entry's shape groups of type groupType (any when 0) whose shape has
// type shapeType (any when 0), groups and shapes in object order; null when none.
ObjectMapEntry *FindFirstShape(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t groupType, int32_t shapeType);
// Takes every shape of type shapeType out of the unit entry's shape groups: the shape's entry is marked
// deleted and its row released; a group left without shapes (or that had none) goes the same way.
// The library is entry's. Returns 1.
int32_t RemoveShapeType(ObjectMapEntry *entry, ObjectMapEntry *unit, int32_t shapeType);
// 1 when a unit of the vehicle whose node id is vehicleID has a shape group of type groupType, else 0
// (also without such a vehicle). Rebuilds a stale object map first.
int32_t VehicleUsesShapeGroupType(LibraryFileDetails *library, int32_t vehicleID, int32_t groupType);
// Frees a shape's Text and forgets its chain (a RecordDropFunction for the release of the library's
// table; the blocks themselves are rows of the vertex table).
void DropShapeData(void *shape);
