/*
** Linkages (struct id 109): ties of an axle group's steering to another part of the vehicle (linked or
** secondary steering), hung below axle groups. Defaults, matching, clone and write-back. Linkages have
** no built-in types and no CG block; the tree comparison takes their TypeIDs as plain numbers.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>

extern const LibraryRowKind kLinkageRowKind;

Linkage *CreateLinkage(LibraryFileDetails *library);
Linkage *FindLinkageStruct(LibraryFileDetails *library, int32_t id);
// A new linkage of type typeID: category and classification -1, Status -1, Basis -2, Scope -11,
// Proportion 1000, ProportionBasis -2, IncrementType -2. Stamped as new with one use, appended. Null
// without a library.
Linkage *GetDefaultLinkage(LibraryFileDetails *library, int32_t typeID);
// Id of the first live row equal to linkage (Status, the seven own fields, taxonomy with linkage's ids
// read in library, types of struct id 109), or 0.
int32_t FindMatchingLinkageID(LibraryFileDetails *library, const Linkage *linkage);
int32_t CloneLinkage(const Linkage *source, LibraryFileDetails *destination, Linkage **out, int32_t match);
Linkage *GetUpdatedLinkage(LibraryFileDetails *library, const Linkage *edited, int32_t *id);
// The linkages mapped by e (of a) and f (of b) are the same: Status and own fields, placements,
// categories and classifications, and TypeIDs equal as numbers (types are not looked up).
bool LinkagesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);
