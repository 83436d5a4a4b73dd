/*
** Design-standard equations (EquationData, struct id 128): a built-in formula named by its id
** (ControlID) with its parameters held in a parameter table (a TableData of type 11, one named row per
** parameter, each row's unit in the ColumnDetails entry of its row). Also the built-in equation types
** and parameter definitions.
**
** An equation owns its parameter table; whether releasing the equation frees it is the caller's choice.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TableData.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;

struct EquationData {
  StructHeader Header;          // STRUCTID_EquationData
  uint32_t EquationID;          // identity stamp
  uint32_t EquationType;        // kind given when made; kept and copied
  sChar *EquationName;
  uint32_t ControlID;           // the formula: an id of the equation-type table
  int32_t BasedOnID;            // EquationID of the equation this one was copied from
  uint32_t ExtraValue;          // copied with the record; not stored
  uint32_t TableID;             // TableID of the parameter table, 0 for none
  TableData *ParameterTable;    // owned
};
static_assert(offsetof(EquationData, EquationID) == 64);
static_assert(offsetof(EquationData, EquationName) == 72);
static_assert(offsetof(EquationData, ParameterTable) == 96);

// A zeroed equation with a new identity stamp and that type, no parameter table. Null when memory runs
// out. Free with ReleaseEquationData.
EquationData *NewEquationData(uint32_t equationType);
// A new equation with the source's type, ControlID and ExtraValue and a copy of its parameter table
// (same keepIdentity; a failed table copy leaves the copy without one). When the table was copied, the
// source's own table is renamed "<EquationName> [<EquationID>]". keepIdentity: EquationID, name and
// BasedOnID of the source. Otherwise a new stamp, the name text 10457 ("Copy of %1") with the source's
// name, BasedOnID the source's BasedOnID when 1 or more else its EquationID. Null for a null equation
// or when memory runs out. The settings are not used. The caller frees the copy.
EquationData *CopyEquationData(EquationData *equation, DrawingSettings *settings, int32_t keepIdentity);
// Appends a copy (keeping identity) of each equation of source to destination. 1, also for an empty
// source; -1 for a null list, or when a copy fails: then every equation of destination is freed with
// its parameter table and the destination emptied.
int32_t CopyEquationDataList(LinkedList *destination, const LinkedList *source, DrawingSettings *settings);
// Frees the name, the parameter table when dropTableData is set, and the record (taken out of its list
// first). 1, also for null.
int32_t ReleaseEquationData(EquationData *equation, int32_t dropTableData);
// The same for each equation of the list, then empties it. 1, also for null.
int32_t ReleaseEquationDataList(LinkedList *list, int32_t dropTableData);

// A row of the equation-type table: a negative *index starts at the first available row, an index of 0
// or more takes that row whether available or not. Its id into *id and, when name is given, its name
// into *name (allocated when null); *index one past it. 1; -1 once the index reaches the end.
int32_t EnumerateEquationDataID(int32_t *index, uint32_t *id, sChar **name);
// The parameter table of the equation with that ControlID: type 11, one column per title, one row per
// parameter named "<name> (<symbol>)", its default value (in its own unit) in column 1, its unit in the
// ColumnDetails entry of its row, option 8, a new TableID, and the equation type's name when that type
// is available. 1 and the table (the caller frees it); -1 for an id without parameters or when memory
// runs out.
int32_t CreateEquationTableData(uint32_t id, TableData **table);
