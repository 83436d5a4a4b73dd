/*
** Conversion of units of the former product's file format (OldOstraneUnit, filled by the user-interface
** module) into a unit of the library model: the unit row, its couplings, axle groups with their axles
** and linked-steering linkages, and a body shape group whose shapes come from the old outline, each
** with its object-map entry. Equal rows already in the library are reused (line shapes never are).
*/
#pragma once
#include "db/DB_RECORDS.h"

// Builds the unit of old in library and returns its object-map entry (a top-level node). Null, with
// nothing made, without a library or unit, or when old's AxleCount is outside 1..20.
ObjectMapEntry *GetUnitBasedOnOldOstraneUnit(LibraryFileDetails *library, const OldOstraneUnit *old);
