/*
** Shape groups (see DB_SHAPEGRP.h): the ShapeGroup row kind, its defaults, matching, clone and
** write-back. The built-in names are texts of the built-in text table, so a library made under another
** user-interface language gets its group names in that language.
*/
#include "db/DB_SHAPEGRP.h"

#include "clay/CLAY_SCHAR.h"
#include "db/DB_AXLES.h"
#include "db/DB_SHAPES.h"

#include <cstddef>

namespace {

// Ties shape groups to the generic row functions through one descriptor, kShapeGroupRowKind. The
// create, find, clone and write-back wrappers hand that descriptor on and cast the result, while
// its callbacks supply the comparison and the copying of texts. A default group is made by
// CreateShapeGroup and then given its type, name and stamps. ShapeGroupFieldsEqual serves both
// comparisons: row against row in one library, and entry against entry across two, where
// placements and child shapes count as well.
struct ShapeGroupName {
  int32_t groupType;
  uint32_t textID;
};

// The text ids do not run parallel to the types (-6 has 11540, -9 has 11537), so each pair is
// spelled out and cannot be computed.
const ShapeGroupName kShapeGroupNames[] = {
    {-2, 11529},   // "Body"
    {-13, 11530},  // "Detailed Body"
    {-11, 11531},  // "Pantograph"
    {-3, 11532},   // "Chassis"
    {-4, 11533},   // "Elevation"
    {-5, 11534},   // "Load"
    {-6, 11540},   // "Jet exhaust temperature contour"
    {-7, 11539},   // "Jet exhaust velocity contour"
    {-8, 11538},   // "Noise contour"
    {-9, 11537},   // "Field of vision"
    {-12, 11536},  // "Servicing points"
};
constexpr uint32_t kUserDefinedGroupName = 11535;  // "User defined"

bool ShapeGroupFieldsEqual(const ShapeGroup *a, const ShapeGroup *b) {
  return CompairsChars(a->Name, b->Name) == 0 && CompairsChars(a->Group, b->Group) == 0 && a->ZOrder == b->ZOrder &&
         a->General.Status == b->General.Status && SameCG(a->CG, b->CG);
}

bool ShapeGroupRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const ShapeGroup *a = static_cast<const ShapeGroup *>(row);
  const ShapeGroup *b = static_cast<const ShapeGroup *>(record);
  return ShapeGroupFieldsEqual(a, b) &&
         ShortHeadTaxonomyMatch(library, b->General, library, a->General, STRUCTID_ShapeGroup);
}

// DropShapeGroupData frees both texts of a group, so a clone needs strings of its own; sharing the
// source's pointers would free them twice.
void CloneShapeGroupTexts(void *copy, const void *source) {
  ShapeGroup *to = static_cast<ShapeGroup *>(copy);
  const ShapeGroup *from = static_cast<const ShapeGroup *>(source);
  CopyListStructsChars(SCHAR_TAG, &to->Name, from->Name);
  CopyListStructsChars(SCHAR_TAG, &to->Group, from->Group);
}

}  // namespace

// The null in the last slot is where kShapeRowKind puts its field update callback. Without one, a
// write-back has nothing that would carry Name, Group or ZOrder over.
const LibraryRowKind kShapeGroupRowKind = {
    STRUCTID_ShapeGroup, int32_t(sizeof(ShapeGroup)), &LibraryFileDetails::ShapeGroups, HEAD_SHORT,
    STRUCTID_ShapeGroup, int32_t(offsetof(ShapeGroup, CG)), ShapeGroupRowEqual, CloneShapeGroupTexts, nullptr,
};

ShapeGroup *CreateShapeGroup(LibraryFileDetails *library) {
  return static_cast<ShapeGroup *>(CreateRow(library, kShapeGroupRowKind));
}

ShapeGroup *FindShapeGroupStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<ShapeGroup *>(FindRowStruct(library, kShapeGroupRowKind, id));
}

ShapeGroup *GetDefaultShapeGroup(LibraryFileDetails *library, int32_t groupType) {
  ShapeGroup *group = CreateShapeGroup(library);
  if (!group) return nullptr;
  // Type 0 stands for the body outline, and names it so.
  if (groupType == 0) groupType = -2;
  group->General.TypeID = groupType;
  group->General.CategoryID = -1;
  group->General.ClassificationID = -1;
  group->General.Status = -1;
  // Set first as the fallback, which the loop overwrites on a hit: type -9 ends with 11537, while
  // -10 is not in the table and keeps 11535.
  uint32_t textID = kUserDefinedGroupName;
  for (const ShapeGroupName &n : kShapeGroupNames)
    if (n.groupType == groupType) textID = n.textID;
  CoreResourceIDTosChar(SCHAR_TAG, &group->Name, textID);
  SetRowUpdateStamps(library, group, ROW_STAMP_NEW);
  ++group->General.UseCounter;
  return group;
}

int32_t FindMatchingShapeGroupID(LibraryFileDetails *library, const ShapeGroup *group) {
  return FindMatchingRowID(library, kShapeGroupRowKind, group);
}

int32_t CloneShapeGroup(const ShapeGroup *source, LibraryFileDetails *destination, ShapeGroup **out, int32_t match) {
  // Starts null so that the caller's out pointer gets a defined value even when no row could be
  // made.
  void *row = nullptr;
  int32_t status = CloneRow(kShapeGroupRowKind, source, destination, &row, match, 0);
  if (out) *out = static_cast<ShapeGroup *>(row);
  return status;
}

ShapeGroup *GetUpdatedShapeGroup(LibraryFileDetails *library, const ShapeGroup *edited, int32_t *id) {
  return static_cast<ShapeGroup *>(GetUpdatedRow(kShapeGroupRowKind, library, edited, id));
}

bool ShapeGroupsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  const ShapeGroup *x = static_cast<const ShapeGroup *>(MappedRow(a, e, kShapeGroupRowKind));
  const ShapeGroup *y = static_cast<const ShapeGroup *>(MappedRow(b, f, kShapeGroupRowKind));
  // The tests short-circuit: missing rows end it before any field is read, and the walk over the
  // child shapes comes last. Each taxonomy is read in its own library, because the two may number
  // their rows differently.
  return x && y && ShapeGroupFieldsEqual(x, y) && EntryPlacesMatch(e, f) &&
         ShortHeadTaxonomyMatch(a, x->General, b, y->General, STRUCTID_ShapeGroup) &&
         ChildrenMatch(a, e, b, f, STRUCTID_Shape, ShapesMatch);
}

void DropShapeGroupData(void *group) {
  if (!group) return;
  ShapeGroup *g = static_cast<ShapeGroup *>(group);
  // Only the texts are released here; the record itself is left to the caller.
  DropsChar(&g->Name);
  DropsChar(&g->Group);
}
