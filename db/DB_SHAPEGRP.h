/*
** Shape groups (struct id 108): the shapes of one kind below a unit (body outline, load, field of
** vision, ...). Defaults with their built-in names, matching, clone and write-back, and the release of a
** group's texts when its library closes. A write-back rewrites only the head and the CG block: a
** group's Name, Group and ZOrder are set where the group is made or read.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>

extern const LibraryRowKind kShapeGroupRowKind;

ShapeGroup *CreateShapeGroup(LibraryFileDetails *library);
ShapeGroup *FindShapeGroupStruct(LibraryFileDetails *library, int32_t id);
// A new group of type groupType (-2 when 0): category, classification and Status -1, CG 0, Name the
// built-in name of the type ("Body", "Field of vision", ...; "User defined" for a type without one).
// Stamped as new with one use, appended. Null without a library.
ShapeGroup *GetDefaultShapeGroup(LibraryFileDetails *library, int32_t groupType);
// Id of the first live row equal to group (Name and Group ignoring case, ZOrder, Status, CG, taxonomy
// with group's ids read in library), or 0.
int32_t FindMatchingShapeGroupID(LibraryFileDetails *library, const ShapeGroup *group);
int32_t CloneShapeGroup(const ShapeGroup *source, LibraryFileDetails *destination, ShapeGroup **out, int32_t match);
ShapeGroup *GetUpdatedShapeGroup(LibraryFileDetails *library, const ShapeGroup *edited, int32_t *id);
// The groups mapped by e (of a) and f (of b) are the same, with their placements, and their shape
// children are pairwise the same in object order, ending together.
bool ShapeGroupsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);
// Frees a group's Name and Group (a RecordDropFunction for the release of the library's table).
void DropShapeGroupData(void *group);
