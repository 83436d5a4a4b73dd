/*
** Shapes (see DB_SHAPES.h): the Shape row kind, its defaults, the default dimensions of parametric
** bodies, matching, clone with the points of lines, write-back, and the shape queries of the object tree.
**
** A default "f x L" is the double product truncated toward zero, as the outline builders expect whole
** micrometres.
*/
#include "db/DB_SHAPES.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_AXLES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_UNITS.h"
#include "db/DB_VERTICES.h"

#include <cstddef>

// Handles shapes on two levels: rows of the Shapes table, and object map entries that refer to
// those rows and carry the placement. Row work goes through kShapeRowKind, whose callbacks compare
// rows, copy the text and write fields back. Lines need an extra step when cloned or matched,
// because their points lie in separate vertex blocks. The tree queries walk from unit to shape
// group to shape with GetNextOrderedChild and read types from the mapped rows. Comparison and
// write-back loop over this table, so its entries must cover all the dimensions.
int32_t Shape::*const kShapeDims[16] = {
    &Shape::Dim1,  &Shape::Dim2,  &Shape::Dim3,  &Shape::Dim4,  &Shape::Dim5,  &Shape::Dim6,
    &Shape::Dim7,  &Shape::Dim8,  &Shape::Dim9,  &Shape::Dim10, &Shape::Dim11, &Shape::Dim12,
    &Shape::Dim13, &Shape::Dim14, &Shape::Dim15, &Shape::Dim16,
};

namespace {

constexpr int32_t kGroupBodyOutline = -2;
constexpr int32_t kGroupFieldOfVision = -9;
constexpr int32_t kGroupJetTemperature = -6;
constexpr int32_t kGroupJetVelocity = -7;
constexpr int32_t kVehicleArticulated = -2;
constexpr int32_t kVehicleAircraft = -5;
constexpr int32_t kVehicleTram = -18;
constexpr int32_t kUnitTractor = -1;
constexpr int32_t kDefaultTextHeight = 1000000;  // 1 m

// Neither the type nor a line's points are compared here. Both callers add ShortHeadTaxonomyMatch,
// and ShapesMatch also compares the points.
bool ShapeFieldsEqual(const Shape *a, const Shape *b) {
  if (CompairsChars(a->Text, b->Text) != 0 || a->General.Status != b->General.Status) return false;
  for (int32_t Shape::*dim : kShapeDims)
    if (a->*dim != b->*dim) return false;
  return a->AttributesID == b->AttributesID && a->Flags == b->Flags && SameCG(a->CG, b->CG);
}

bool ShapeRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Shape *a = static_cast<const Shape *>(row);
  const Shape *b = static_cast<const Shape *>(record);
  // Equal fields say nothing about the points, so two different lines could pass as one row.
  // Refusing the line being looked for keeps their points apart.
  if (b->General.TypeID == SHAPE_LINE) return false;
  return ShapeFieldsEqual(a, b) && ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_Shape);
}

void CloneShapeText(void *copy, const void *source) {
  Shape *to = static_cast<Shape *>(copy);
  CopyListStructsChars(SCHAR_TAG, &to->Text, static_cast<const Shape *>(source)->Text);
  // The chain must be empty before CloneLinePoints runs, since that appends blocks and adds to
  // VertexCount. A pointer left over from the source would tie the copy to another shape's blocks.
  to->FirstVertex = nullptr;
  to->VertexCount = 0;
}

// The head and CG are not handled here because GetUpdatedRow writes them for every row kind,
// finding CG by the offset in the descriptor. The vertex chain is left alone as well.
void UpdateShapeFields(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  Shape *to = static_cast<Shape *>(row);
  const Shape *from = static_cast<const Shape *>(edited);
  CopysChars(SCHAR_TAG, &to->Text, from->Text);
  for (int32_t Shape::*dim : kShapeDims) to->*dim = from->*dim;
  to->AttributesID = from->AttributesID;
  to->Flags = from->Flags;
}

// Falls back on the record's owner when the head names no library. The owner may be another kind
// of record, so its struct id is checked before it is used as a library.
LibraryFileDetails *LibraryOfShape(const Shape *shape) {
  if (shape->General.Library) return shape->General.Library;
  auto *owner = static_cast<LibraryFileDetails *>(shape->Header.Owner);
  return owner && owner->Header.StructID == STRUCTID_LibraryFileDetails ? owner : nullptr;
}

// Copies the vertex blocks of the line source into the chain of its new copy in destination.
void CloneLinePoints(const Shape *source, Shape *copy, LibraryFileDetails *destination) {
  LibraryFileDetails *origin = LibraryOfShape(source);
  if (!origin) return;
  // The chains are followed only while the map stamp equals the id counter. With a stamp of 40 and
  // a counter of 42 the map is out of date, and the blocks are looked up in the vertex table by
  // ShapeID instead.
  if (origin->ObjectMapStamp == origin->CurrentIDCounter) {
    // tail points at the link to fill next: first the copy's FirstVertex, then each new block's
    // NextVertex. The blocks thus keep the source's order without a search for the end.
    Vertex **tail = &copy->FirstVertex;
    for (const Vertex *v = source->FirstVertex; v; v = v->NextVertex) {
      Vertex *block = CloneVertexBlock(v, destination, copy->General.ID);
      if (!block) return;
      *tail = block;
      tail = &block->NextVertex;
      // Counts points, not blocks: blocks of 10 and 4 points give 14.
      copy->VertexCount += VertexBlockPointCount(block);
    }
    return;
  }
  // The table holds the blocks of all lines together, so the whole list is walked and ShapeID
  // picks out those of the source.
  for (Vertex *v = static_cast<Vertex *>(origin->Vertices.Head); v; v = NextRecord(v)) {
    if (v->ShapeID != source->General.ID) continue;
    Vertex *block = CloneVertexBlock(v, destination, copy->General.ID);
    if (!block) return;
    HangVertexBlock(copy, block);
  }
}

LibraryFileDetails *LibraryOfEntry(const ObjectMapEntry *entry) {
  if (entry->General.Library) return entry->General.Library;
  auto *owner = static_cast<LibraryFileDetails *>(entry->Header.Owner);
  return owner && owner->Header.StructID == STRUCTID_LibraryFileDetails ? owner : nullptr;
}

// An entry without a row gives 0, which is no value of ShapeTypeValue, so a search for a
// particular shape type passes over it.
int32_t MappedTypeID(LibraryFileDetails *library, const ObjectMapEntry *entry, const LibraryRowKind &kind) {
  const void *row = MappedRow(library, entry, kind);
  return row ? RowHead(row)->TypeID : 0;
}

// Takes an entry out of the tree and its row out of use: the entry is marked deleted, the row loses the
// entry's use. Sound behaviour: rows are shared between entries, so a row is marked deleted only when
// no other entry uses it, and another unit keeps its shapes.
void RemoveEntryAndRow(LibraryFileDetails *library, ObjectMapEntry *entry, void *row) {
  SetRowUpdateStamps(library, entry, ROW_STAMP_UPDATE);
  entry->General.Deleted = 1;
  if (row) SetRowUpdateStamps(library, row, ROW_STAMP_RELEASE);
}

// dim when it is set, else f x base truncated toward zero.
int32_t DimOrFraction(int32_t dim, double f, int32_t base) { return dim ? dim : int32_t(f * double(base)); }

}  // namespace

// Unlike the shape group kind, this one fills the last slot, so a write-back also carries the
// text, dimensions, attributes and flags.
const LibraryRowKind kShapeRowKind = {
    STRUCTID_Shape, int32_t(sizeof(Shape)), &LibraryFileDetails::Shapes, HEAD_SHORT, STRUCTID_Shape,
    int32_t(offsetof(Shape, CG)), ShapeRowEqual, CloneShapeText, UpdateShapeFields,
};

Shape *CreateShape(LibraryFileDetails *library) { return static_cast<Shape *>(CreateRow(library, kShapeRowKind)); }

Shape *FindShapeStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Shape *>(FindRowStruct(library, kShapeRowKind, id));
}

Shape *GetDefaultShape(LibraryFileDetails *library, int32_t vehicleType, int32_t groupType, int32_t unitType) {
  Shape *shape = CreateShape(library);
  if (!shape) return nullptr;
  shape->General.CategoryID = -1;
  shape->General.ClassificationID = -1;
  shape->General.Status = -1;
  // The rectangle stands unless a branch below replaces it, also for a body outline: an
  // articulated vehicle's unit other than the tractor keeps it.
  int32_t type = SHAPE_RECTANGLE;
  if (groupType == kGroupBodyOutline) {
    if (vehicleType == kVehicleTram)
      type = SHAPE_RAIL_CAR_BODY;
    else if (vehicleType == kVehicleAircraft)
      type = SHAPE_AIRCRAFT_BODY;
    else if (vehicleType == kVehicleArticulated && unitType == kUnitTractor)
      type = SHAPE_TRACTOR_BODY;
  } else if (groupType == kGroupFieldOfVision) {
    type = SHAPE_ARC_SEGMENT;
    // Dim1 stays 0 from the empty row. The angles are 180 and 90 degrees in thousandths, and Dim4
    // is 10 m in micrometres.
    shape->Dim2 = 180000;
    shape->Dim3 = 90000;
    shape->Dim4 = 10000000;
  } else if (groupType == kGroupJetTemperature || groupType == kGroupJetVelocity) {
    type = SHAPE_JET_BLAST_CONTOUR;
  }
  shape->General.TypeID = type;
  SetRowUpdateStamps(library, shape, ROW_STAMP_NEW);
  // Counts the use by the entry that will refer to the row; RemoveEntryAndRow gives such a use
  // back with ROW_STAMP_RELEASE.
  ++shape->General.UseCounter;
  return shape;
}

int32_t FindMatchingShapeID(LibraryFileDetails *library, const Shape *shape) {
  return FindMatchingRowID(library, kShapeRowKind, shape);
}

int32_t CloneShape(const Shape *source, LibraryFileDetails *destination, Shape **out, int32_t match) {
  void *row = nullptr;
  // The row has to exist before its points are copied, because the new vertex blocks are made with
  // the id of the copy.
  int32_t status = CloneRow(kShapeRowKind, source, destination, &row, match, 0);
  Shape *copy = static_cast<Shape *>(row);
  // A line never matches, so a line's row here is always a new copy with an empty chain.
  if (copy && source->General.TypeID == SHAPE_LINE) CloneLinePoints(source, copy, destination);
  if (out) *out = copy;
  return status;
}

Shape *GetUpdatedShape(LibraryFileDetails *library, const Shape *edited, const LinkedList *, int32_t *id) {
  return static_cast<Shape *>(GetUpdatedRow(kShapeRowKind, library, edited, id));
}

int32_t CalculateDefaultValues(const Shape *shape, ObjectMapEntry *entry, SpineVehicle *vehicle, Shape *out,
                               sPoint *point) {
  if (!shape || !out) return -1;
  // The header holds the record's list links and owner, so it is saved across the clearing. out
  // must be a different record from shape, which is read only afterwards, and must own no Text, as
  // clearing drops the pointer without freeing it.
  StructHeader header = out->Header;
  *out = Shape{};
  out->Header = header;
  // Taken as they stand, without defaults: with a length of 0, every fraction of it is 0 too.
  const int32_t l = shape->Dim1;
  const int32_t w = shape->Dim2;
  // Only dimensions and text height are filled in. The head of out stays cleared, TypeID included,
  // so the type has to be taken from shape.
  switch (shape->General.TypeID) {
    case SHAPE_AIRCRAFT_BODY:
      out->Dim1 = shape->Dim1;
      out->Dim2 = shape->Dim2;
      // For a length of 10000001 the product is 6200000.62 and Dim3 becomes 6200000; a Dim3
      // already set is kept unchanged.
      out->Dim3 = DimOrFraction(shape->Dim3, 0.62, l);
      out->Dim4 = shape->Dim4;
      out->Dim5 = DimOrFraction(shape->Dim5, 0.05, l);
      out->Dim6 = DimOrFraction(shape->Dim6, 0.36, l);
      out->Dim7 = DimOrFraction(shape->Dim7, 0.17, l);
      // Dim8 and Dim14 scale with the width, the other fractions of this body with the length.
      out->Dim8 = DimOrFraction(shape->Dim8, 0.32, w);
      out->Dim9 = DimOrFraction(shape->Dim9, 0.96, l);
      out->Dim10 = shape->Dim10;
      out->Dim11 = DimOrFraction(shape->Dim11, 0.04, l);
      out->Dim12 = DimOrFraction(shape->Dim12, 0.89, l);
      out->Dim13 = DimOrFraction(shape->Dim13, 0.07, l);
      out->Dim14 = DimOrFraction(shape->Dim14, 0.1, w);
      out->Dim15 = DimOrFraction(shape->Dim15, 0.15, l);
      out->Dim16 = DimOrFraction(shape->Dim16, 0.275, l);
      break;
    case SHAPE_TRACTOR_BODY:
      out->Dim1 = shape->Dim1;
      out->Dim2 = shape->Dim2;
      out->Dim3 = DimOrFraction(shape->Dim3, 0.5, l);
      // A width of 2600001 gives 780000.3, stored as 780000.
      out->Dim4 = DimOrFraction(shape->Dim4, 0.3, w);
      out->Dim5 = shape->Dim5;
      out->Dim6 = shape->Dim6;
      break;
    case SHAPE_JET_BLAST_CONTOUR:
      out->Dim1 = shape->Dim1;
      out->Dim2 = shape->Dim2;
      out->Dim3 = DimOrFraction(shape->Dim3, 0.1, l);
      out->Dim4 = DimOrFraction(shape->Dim4, 0.5, l);
      out->Dim5 = shape->Dim5;
      out->Dim6 = shape->Dim6;
      out->Dim7 = shape->Dim7;
      out->Dim8 = shape->Dim8;
      out->Dim9 = shape->Dim9;
      out->TextHeight = shape->TextHeight ? shape->TextHeight : kDefaultTextHeight;
      break;
    case SHAPE_TEXT:
      out->TextHeight = shape->TextHeight ? shape->TextHeight : kDefaultTextHeight;
      break;
    case SHAPE_WING_MIRROR:
      // Both sizes are fixed defaults, 150 mm and 300 mm. They are set before the place is
      // calculated, because that call is given out and not shape.
      out->Dim1 = shape->Dim1 ? shape->Dim1 : 150000;
      out->Dim2 = shape->Dim2 ? shape->Dim2 : 300000;
      // The mirror's default place rests on the unit's reference datum and the default driver position.
      if (entry && vehicle && point) CalculateWingMirrorDefaultPlace(out, entry, vehicle, point);
      break;
    default:
      break;
  }
  return 1;
}

bool ShapesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const Shape *x = static_cast<const Shape *>(MappedRow(a, e, kShapeRowKind));
  const Shape *y = static_cast<const Shape *>(MappedRow(b, f, kShapeRowKind));
  if (!x || !y || !ShapeFieldsEqual(x, y) || !EntryPlacesMatch(e, f) ||
      !ShortHeadTaxonomyMatch(a, x->General, b, y->General, STRUCTID_Shape))
    return false;
  // ShapeRowEqual turns lines away, but here their points are compared, so two lines with equal
  // points do match.
  return x->General.TypeID != SHAPE_LINE || VerticesMatch(a, x, b, y);
}

ObjectMapEntry *FindFirstShape(LibraryFileDetails *library, ObjectMapEntry *unit, int32_t groupType, int32_t shapeType) {
  if (!library || !unit) return nullptr;
  // A null last argument starts the walk, and passing the current entry moves it on to the next
  // one.
  for (ObjectMapEntry *g = GetNextOrderedChild(library, unit, 0, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(library, unit, 0, STRUCTID_ShapeGroup, g)) {
    // A group of another type is skipped before its shapes are looked at.
    if (groupType && MappedTypeID(library, g, kShapeGroupRowKind) != groupType) continue;
    for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, s))
      if (!shapeType || MappedTypeID(library, s, kShapeRowKind) == shapeType) return s;
  }
  return nullptr;
}

int32_t RemoveShapeType(ObjectMapEntry *entry, ObjectMapEntry *unit, int32_t shapeType) {
  // entry serves only to find the library; the shapes removed are those below unit.
  LibraryFileDetails *library = entry ? LibraryOfEntry(entry) : nullptr;
  if (!library || !unit) return 1;
  for (ObjectMapEntry *g = GetNextOrderedChild(library, unit, 0, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(library, unit, 0, STRUCTID_ShapeGroup, g)) {
    // Counted afresh for each group. Of three shapes with two removed, one is left and the group
    // stays; with none left, the group goes too.
    int32_t left = 0;
    for (ObjectMapEntry *s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, nullptr); s;
         s = GetNextOrderedChild(library, g, 0, STRUCTID_Shape, s)) {
      // A shape entry without a row has no known type, so it counts as left and keeps its group.
      // Removed entries are marked and not freed, which lets the loop step on from s.
      void *row = MappedRow(library, s, kShapeRowKind);
      if (row && RowHead(row)->TypeID == shapeType)
        RemoveEntryAndRow(library, s, row);
      else
        ++left;
    }
    if (!left) RemoveEntryAndRow(library, g, MappedRow(library, g, kShapeGroupRowKind));
  }
  return 1;
}

int32_t VehicleUsesShapeGroupType(LibraryFileDetails *library, int32_t vehicleID, int32_t groupType) {
  if (!library) return 0;
  // Has to come before FirstVehicleNode is read, since the walks below rely on the links of the
  // object map.
  OptionalObjectMapRebuild(library);
  // vehicleID is compared with the id of the map entry, not with the id of the vehicle row behind
  // it.
  ObjectMapEntry *vehicle = library->FirstVehicleNode;
  while (vehicle && vehicle->General.ID != vehicleID) vehicle = vehicle->NextVehicle;
  if (!vehicle) return 0;
  for (ObjectMapEntry *u = GetNextOrderedChild(library, vehicle, 0, STRUCTID_Unit, nullptr); u;
       u = GetNextOrderedChild(library, vehicle, 0, STRUCTID_Unit, u))
    for (ObjectMapEntry *g = GetNextOrderedChild(library, u, 0, STRUCTID_ShapeGroup, nullptr); g;
         g = GetNextOrderedChild(library, u, 0, STRUCTID_ShapeGroup, g))
      if (MappedTypeID(library, g, kShapeGroupRowKind) == groupType) return 1;
  return 0;
}

void DropShapeData(void *shape) {
  if (!shape) return;
  Shape *s = static_cast<Shape *>(shape);
  DropsChar(&s->Text);
  // The blocks belong to the vertex table, so freeing them here would release them twice; only the
  // links to them are cleared.
  s->FirstVertex = nullptr;
  s->VertexCount = 0;
}
