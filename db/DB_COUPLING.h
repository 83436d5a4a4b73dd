/*
** Couplings (struct id 106): the joints of a unit to the units before and behind it, their defaults,
** matching, clone and write-back, and the two coupling defaults of the path engine.
** Lengths micrometres, angles thousandths of a degree.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "db/DB_ROWS.h"

#include <cstdint>

extern const LibraryRowKind kCouplingRowKind;

Coupling *CreateCoupling(LibraryFileDetails *library);
Coupling *FindCouplingStruct(LibraryFileDetails *library, int32_t id);
// A new coupling at position (-2 front, -3 rear): type, category and classification -1, Status -2,
// AngleLimited 1, Horizontal 90000, Capability -11, HeightAsPrecedingUnit 1. Stamped as new with one
// use, appended. unused is not read. Null without a library.
Coupling *GetDefaultCoupling(LibraryFileDetails *library, int32_t unused, int32_t position);
// Id of the first live row equal to coupling (Status, the eight own fields, CG, taxonomy with
// coupling's ids read in library), or 0.
int32_t FindMatchingCouplingID(LibraryFileDetails *library, const Coupling *coupling);
int32_t CloneCoupling(const Coupling *source, LibraryFileDetails *destination, Coupling **out, int32_t match);
Coupling *GetUpdatedCoupling(LibraryFileDetails *library, const Coupling *edited, int32_t *id);
// The couplings mapped by e (of a) and f (of b) are the same, placements included.
bool CouplingsMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f);

// Default articulation angle of a coupling: 10000 (10 degrees).
int32_t DefaultCouplingArticAngle();
// Default coupling height for a unit of size d (caller's units): d / 2, or d when heightFlag is set and
// the wheel type is not rail (-1). groupType and unused are not read.
double DefaultCouplingHeight(int32_t wheelType, int32_t groupType, int32_t heightFlag, double size, int32_t unused);
