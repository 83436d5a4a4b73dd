/*
** Lookup tables of the design standards (TableData, struct id 127): rows of values with a unit per
** column, read by interpolating between rows; and the built-in table definitions.
**
** A table is one zeroed allocation: the fixed fields below, then the cells, row after row (row r,
** column c at r * TableColumns + c). Cells are stored in their column's unit and read in internal units
** (cell x unit factor). Only the first ten rows can carry a name. Column units point into the block's
** units list and are not owned by the table.
**
** Identities are time stamps (seconds since 1970 in 32 bits) that are unique within the process.
*/
#pragma once
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_UNITS.h"
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

struct DrawingSettings;

constexpr uint32_t kTableDataMaxColumns = 10;
// Rows that can carry a name in ParamName.
constexpr uint32_t kTableDataNamedRows = 10;

// Table types.
enum TableDataType : uint32_t {
  TABLETYPE_EquationParameters = 11,
  TABLETYPE_SpeedToDistance = 12,
  TABLETYPE_InscribedDiameterToDistance = 13,
};

// TableOptions bits.
enum TableDataOption : uint32_t {
  TABLEOPT_Original = 1,        // cleared on a copy that takes a new identity
  TABLEOPT_Copied = 2,          // set on a copy that takes a new identity
  TABLEOPT_RowUnits = 8,        // row r (below 10) takes its unit from ColumnDetails entry r
  TABLEOPT_Linear = 16,         // interpolate linearly between rows
  TABLEOPT_Logarithmic = 32,    // interpolate geometrically between rows
  TABLEOPT_NoInterpolation = 64 // a key between two rows takes the lower row's value
};

struct ColumnDetails {
  sChar *Title;
  uint32_t Align;               // Align, Width and DataType are kept for the user-interface module
  int32_t Width;
  uint32_t DataType;
  uint32_t UnitID;              // 0 for none
  ScalingUnitDetails *Unit;     // null for none; not owned
};
static_assert(sizeof(ColumnDetails) == 32);

struct TableData {
  StructHeader Header;          // STRUCTID_TableData
  uint32_t TableType;           // TableDataType
  uint32_t TableOptions;        // TableDataOption bits
  uint32_t TableID;             // 0 until given
  int32_t TableBasedOnID;       // TableID of the table this one was copied from; 0 for none
  sChar *TableName;
  uint32_t TableColumns;        // at most kTableDataMaxColumns
  uint32_t TableRows;
  struct ColumnDetails ColumnDetails[kTableDataMaxColumns];
  sChar *ParamName[kTableDataNamedRows];
  // The cells follow here.
};
static_assert(offsetof(TableData, TableType) == 64);
static_assert(offsetof(TableData, TableName) == 80);
static_assert(offsetof(TableData, ColumnDetails) == 96);
static_assert(sizeof(TableData) == 496);

// The cells of the table, row after row, as stored (in each column's unit).
inline double *TableDataCells(TableData *table) {
  return reinterpret_cast<double *>(reinterpret_cast<char *>(table) + sizeof(TableData));
}
inline const double *TableDataCells(const TableData *table) {
  return reinterpret_cast<const double *>(reinterpret_cast<const char *>(table) + sizeof(TableData));
}

// A new identity stamp: the current time in seconds since 1970 (UTC) in 32 bits, or one more than the
// last stamp given in this process when that is larger, so no two stamps of a process are equal.
uint32_t NewTableDataStamp();

// A zeroed table of that type and size, TableID 0. Null for more than 10 columns, for a size whose
// cells would not fit one allocation, or when memory runs out. Free with ReleaseTableData.
TableData *NewTableData(uint32_t tableType, uint32_t columns, uint32_t rows);
// A copy of the table. keepIdentity: name, TableID and TableBasedOnID copied. Otherwise the name is
// text 10457 ("Copy of %1") with the source's name, TableBasedOnID the source's TableBasedOnID when 1
// or more else its TableID, TableID a new stamp, option 1 cleared and option 2 set. Null for a null
// table or when memory runs out. The settings are not used. The caller frees the copy.
TableData *CopyTableData(const TableData *table, DrawingSettings *settings, int32_t keepIdentity);
// Appends a copy (keeping identity) of each table of source to destination. 1, also for an empty
// source; -1 for a null list, or when a copy fails: then every table of destination is freed and the
// destination emptied.
int32_t CopyTableDataList(LinkedList *destination, const LinkedList *source, DrawingSettings *settings);
// A copy (keeping identity) with a row of zeros and no name inserted at row (row == TableRows appends).
// The given table is unchanged. Null for a null table or settings, a row above TableRows, or when
// memory runs out. A name pushed past row 9 is dropped. The caller frees the result.
TableData *TableDataAddRow(const TableData *table, uint32_t row, DrawingSettings *settings);
// Removes the row in place: later rows and their names move up, row 9 is left without a name, and
// TableRows drops by one. 1; -1 for a null table, a row at or past TableRows, or a table without
// columns. The settings are not used.
int32_t TableDataDeleteRow(TableData *table, uint32_t row, DrawingSettings *settings);
// Frees the name, the column titles, the row names and the record, taking it out of its list first.
// 1, also for null.
int32_t ReleaseTableData(TableData *table);
// Frees every table of the list and empties it. 1, also for null.
int32_t ReleaseTableDataList(LinkedList *list);

// Orders the rows by ascending stored value in the column (a column past the last compares every row
// equal); row names stay where they are. 1; -1 for a null table, an equation parameter table (type 11),
// a table without rows or columns, or when memory runs out. Sorts are serialised process-wide.
int32_t SortTableData(TableData *table, uint32_t column);
// The value for key from the first column (keys, ascending) and the second (values); key and value in
// internal units. Below the first key: -1; above the last key: the last value; between two rows:
// option 64 takes the lower row's value, else option 16 interpolates linearly, else option 32
// geometrically (linearly unless both values are positive). A table with none of 16, 32 and 64 gets
// option 16 set when it interpolates. 1, or -1 for a null table or out pointer, no rows, or fewer than
// 2 columns.
int32_t ExtractTableDataValue(TableData *table, double key, double *value);
// A cell in internal units: the stored value times the factor of its unit (the column's, or with
// option 8 the row's for rows below 10); 0 outside the table.
double TableDataCellValue(const TableData *table, uint32_t row, uint32_t column);

// The drawing-wide record of table ids. Operation 1 raises the settings' LastTableDataID to *value
// when *value is higher; 2 gives LastTableDataID in *value; 3 gives the current time (seconds since
// 1970, UTC) and needs no settings. 1; -1 for another operation, a null value, or null settings with
// operation 1 or 2.
int32_t TableDataID(DrawingSettings *settings, int32_t operation, int32_t *value);

// The built-in table definition at *index (a negative index counts as 0): its TableType into *id and,
// when name is given, its name into *name (allocated when null); *index one past it. 1; -1 when the
// index is past the last definition.
int32_t EnumerateTableDataID(int32_t *index, uint32_t *id, sChar **name);
// A table of the built-in definition of that TableType: its name, column titles and column units, no
// rows, TableID and TableOptions 0. 1 and the table (the caller frees it); -1 when no definition has
// the id or memory runs out.
int32_t CreateBaseTableData(uint32_t id, TableData **table);
