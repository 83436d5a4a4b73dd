/*
** Axles (struct id 104): the rows of the axles of an axle group, their defaults and matching, and the
** default sizes that the path engine falls back on when an axle or axle group leaves a size at 0.
** Also what every short-head kind (axles, axle groups, couplings, linkages, shapes, shape groups)
** shares: the taxonomy rule and the pieces of the tree comparisons.
**
** Lengths are micrometres. The default sizes take and give a size in the caller's units (the path engine
** passes the axle's track) and do not round. Statuses are 1 ok, -1 failure.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>

// The description of the kind for the shared row rules of DB_ROWS.h.
extern const LibraryRowKind kAxleRowKind;

// True when the category, classification and type ids of two short heads name the same rows: a's ids
// read in libraryA, b's in libraryB (the same library for FindMatching). structID names the types.
bool ShortHeadTaxonomyMatch(LibraryFileDetails *libraryA, const ComponentHeader &a, LibraryFileDetails *libraryB,
                            const ComponentHeader &b, int32_t structID);

// The row of kind that entry maps (its mapped row, else the live row of library with its ObjectID);
// null when the entry maps another kind or the row is missing.
void *MappedRow(LibraryFileDetails *library, const ObjectMapEntry *entry, const LibraryRowKind &kind);
// The placements of two entries are the same: DistanceX, Direction, MyFeatureID and FromFeatureID.
bool EntryPlacesMatch(const ObjectMapEntry *e, const ObjectMapEntry *f);
// True when the children of e (of a) and f (of b) that map structID are pairwise the same by match, in
// object order, and both walks end together.
bool ChildrenMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f,
                   int32_t structID,
                   bool (*match)(LibraryFileDetails *, ObjectMapEntry *, LibraryFileDetails *, ObjectMapEntry *));

// How many SubaxleSpacing entries an axle uses: TotalSubaxles - 1, within 0..20 whatever the row holds.
int32_t UsedSubaxleSpacings(const Axle *axle);

Axle *CreateAxle(LibraryFileDetails *library);
Axle *FindAxleStruct(LibraryFileDetails *library, int32_t id);
// A new axle for a group of type groupType: TotalWheels 4 and WheelPlacement -46 for the undercarriage
// types -33 and -29, else 2 and -41; TotalSubaxles 2, TotalBogieAxles 1, TypeID -23, category,
// classification and Status -1. Stamped as new with one use, appended. Null without a library.
Axle *GetDefaultAxle(LibraryFileDetails *library, int32_t groupType);
// Id of the first live row equal to axle (fields, used spacings, CG, taxonomy with axle's ids read in
// library), or 0.
int32_t FindMatchingAxleID(LibraryFileDetails *library, const Axle *axle);
int32_t CloneAxle(const Axle *source, LibraryFileDetails *destination, Axle **out, int32_t match);
Axle *GetUpdatedAxle(LibraryFileDetails *library, const Axle *edited, int32_t *id);
// The axles mapped by entries e (of a) and f (of b) are the same: fields, taxonomy with each id read in
// its own library, and the entries' DistanceX, Direction, MyFeatureID and FromFeatureID.
bool AxlesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);

// Default sizes, d the size. Group type: an axle-group TypeID; wheel type: an axle group's CategoryID.
// The first rule that applies wins: a rail wheel type (-1) before the group types -26 (nosewheel) and
// -33, -29 (undercarriage), then any other.
// Tyre diameter: 0.47 d rail, 0.62 D nosewheel (D = 2 d for a single wheel, else d), 0.10 d
// undercarriage, 0.35 d otherwise.
double DefaultWheelDiameter(int32_t groupType, int32_t wheelType, double size, int32_t wheelCount);
// Tyre width: 0.063 d rail; else d for a single wheel, or 0.30 d nosewheel, 0.04 d undercarriage,
// 0.10 d otherwise. When wheelCount widths exceed d, d / wheelCount.
double DefaultWheelWidth(int32_t groupType, int32_t wheelType, double size, int32_t wheelCount);
// Wheel spacing: 2 d times 0.063 rail, 0.30 nosewheel, 0.04 undercarriage, 0.10 otherwise.
double DefaultWheelSpacing(int32_t groupType, int32_t wheelType, double size);
// Bogie axle spacing, the category in place of the wheel type: 1.5 d times 0.47 rail, 0.62 nosewheel,
// 0.10 undercarriage, 0.35 otherwise.
double DefaultAxleSpacing(int32_t groupType, int32_t category, double size);
// Sub-axle spacing: 1.1 d for every type.
double DefaultSubaxleSpacing(int32_t groupType, int32_t wheelType, double size);
