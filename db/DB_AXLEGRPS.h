/*
** Axle groups (struct id 105): the axles of one unit that steer or pivot together, with their steering
** limit, axle count and spacing, drawbar and pivot. Defaults by vehicle type and position, matching,
** clone and write-back. Lengths micrometres, angles thousandths of a degree.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>

extern const LibraryRowKind kAxleGroupRowKind;

AxleGroup *CreateAxleGroup(LibraryFileDetails *library);
AxleGroup *FindAxleGroupStruct(LibraryFileDetails *library, int32_t id);
// A new group at position (-1 front, -2 rear) of a vehicle of vehicleType (0 counts as rigid, -3):
// a tram (-18) gets a guided bogie on rail wheels (type -22, category -1, classification -1); any other
// vehicle steered generic tyred wheels (category -2, classification -2) with type, at the front, -26
// nosewheel for an aircraft (-5), else -21 Ackerman when steered and -25 drawbar when not, and elsewhere
// -29 fixed undercarriage for an aircraft, else -23 fixed. TotalAxles, Identical, EvenlySpaced and
// MaxSteeringAxle 1, Status -1. Stamped as new with one use, appended. Null without a library.
AxleGroup *GetDefaultAxleGroup(LibraryFileDetails *library, int32_t steered, int32_t position, int32_t vehicleType);
// Id of the first live row equal to group (Status, AngleLimited, MaxSteeringAngle to
// SecondarySteeringFlags, CG, taxonomy with group's ids read in library), or 0.
int32_t FindMatchingAxleGroupID(LibraryFileDetails *library, const AxleGroup *group);
int32_t CloneAxleGroup(const AxleGroup *source, LibraryFileDetails *destination, AxleGroup **out, int32_t match);
AxleGroup *GetUpdatedAxleGroup(LibraryFileDetails *library, const AxleGroup *edited, int32_t *id);
// The groups mapped by e (of a) and f (of b) are the same, with their placements, and their axle
// children and then their linkage children are pairwise the same in object order, ending together.
bool AxleGroupsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);
