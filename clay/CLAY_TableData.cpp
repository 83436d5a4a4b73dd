/*
** Lookup tables (TableData): life cycle, copies with new identities, rows, sorting, the lookup and the
** built-in table definitions. Also the process's one source of identity stamps for tables and equations.
**
** Surprising on purpose: a lookup on a table with no interpolation option writes option 16 into the
** table itself (stored tables rely on it), and the sort compares through process-wide state under a
** re-entrant lock of its own.
*/
#include "clay/CLAY_TableData.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <vector>

namespace {

// A column of a built-in table. CreateBaseTableData counts columns up to the first null title, so
// a used column must have a title and none may be left out between two used ones.
struct BaseColumnDefinition {
  const char16_t *title;
  uint32_t unitType;  // 0 for a column without unit
  uint32_t unitID;
};

// Slots of columns that are not listed are zero-filled, and their null titles end the column list.
// Both definitions below fill two slots, so tables made from them have two columns.
struct BaseTableDefinition {
  uint32_t tableType;
  const char16_t *name;
  BaseColumnDefinition columns[kTableDataMaxColumns];
};

const BaseTableDefinition kBaseTableDefinitions[] = {
    {TABLETYPE_SpeedToDistance, u"Speed To Distance",
     {{u"Speed", UNITTYPE_Speed, 30}, {u"Distance", UNITTYPE_Length, 12}}},
    {TABLETYPE_InscribedDiameterToDistance, u"Inscribed Diameter To Distance",
     {{u"Inscribed Circle Diameter", UNITTYPE_Length, 12}, {u"Distance", UNITTYPE_Length, 12}}},
};

// Text 10457 reads "Copy of %1".
constexpr uint32_t kCopyOfText = 10457;

// The last stamp handed out by NewTableDataStamp in this process. It may run ahead of the clock
// when many stamps are taken within one second.
std::atomic<uint32_t> gLastStamp{0};

// Serialises sorts; the comparison reads the table and column being sorted from here.
std::recursive_mutex gSortLock;
// Set only while SortTableData is sorting, under gSortLock. It points at that sort's work copy,
// not at the caller's table.
const TableData *gSortTable = nullptr;
uint32_t gSortColumn = 0;

// Copies a text; false when the source has text and the copy could not be allocated.
bool DuplicateText(sChar **target, const sChar *source) {
  CopysChars(SCHAR_TAG, target, source);
  // An empty source succeeds whatever the target holds, so a table without a name or titles can
  // still be copied.
  return sCharLen(source) == 0 || *target != nullptr;
}

// Type, options and columns (titles duplicated, units shared) of source into a fresh table.
bool CopyTableColumns(TableData *copy, const TableData *source) {
  // On failure the copy is left partly filled. The callers then hand it to ReleaseTableData, which
  // drops the titles already duplicated.
  copy->TableOptions = source->TableOptions;
  for (uint32_t c = 0; c < kTableDataMaxColumns; ++c) {
    const struct ColumnDetails &from = source->ColumnDetails[c];
    struct ColumnDetails &to = copy->ColumnDetails[c];
    if (!DuplicateText(&to.Title, from.Title)) return false;
    to.Align = from.Align;
    to.Width = from.Width;
    to.DataType = from.DataType;
    to.UnitID = from.UnitID;
    // Only the pointer is copied. ReleaseTableData never frees units, so source and copy can point
    // at the same one.
    to.Unit = from.Unit;
  }
  return true;
}

// Used where the result stands for the same table: copies that keep their identity, and the longer
// table made by TableDataAddRow. No new stamp is taken.
bool CopyTableIdentity(TableData *copy, const TableData *source) {
  if (!DuplicateText(&copy->TableName, source->TableName)) return false;
  copy->TableID = source->TableID;
  copy->TableBasedOnID = source->TableBasedOnID;
  return true;
}

// The unit that applies to a cell, or null.
const ScalingUnitDetails *CellUnit(const TableData *table, uint32_t row, uint32_t column) {
  // With row units the column slots are indexed by row: every cell of row 3 uses the unit in
  // ColumnDetails[3]. Rows past the last slot have no unit, and the bound also keeps the index
  // inside the array.
  if (table->TableOptions & TABLEOPT_RowUnits) return row < kTableDataMaxColumns ? table->ColumnDetails[row].Unit : nullptr;
  return table->ColumnDetails[column].Unit;
}

bool SortRowBefore(uint32_t a, uint32_t b) {
  // SortTableData already holds this lock on the same thread when the sort calls in here, which is
  // why the mutex must be recursive.
  std::lock_guard<std::recursive_mutex> lock(gSortLock);
  const TableData *t = gSortTable;
  // A column outside the table makes all rows compare equal, so the stable sort leaves their order
  // as it was.
  if (!t || gSortColumn >= t->TableColumns) return false;
  const double *cells = TableDataCells(t);
  // Compares stored values without unit factors. With 3 columns, row 2 and column 1 are at cell 2
  // * 3 + 1 = 7.
  return cells[size_t(a) * t->TableColumns + gSortColumn] < cells[size_t(b) * t->TableColumns + gSortColumn];
}

}  // namespace

// Takes the clock time in seconds, or one more than the last stamp if that is larger. Three calls
// within second 1000 on a fresh counter give 1000, 1001 and 1002. When another thread gets in
// first, the failed exchange reloads last and the stamp is worked out again.
uint32_t NewTableDataStamp() {
  uint32_t now = uint32_t(std::time(nullptr));
  uint32_t last = gLastStamp.load();
  uint32_t stamp;
  do {
    stamp = std::max(now, last + 1);
  } while (!gLastStamp.compare_exchange_weak(last, stamp));
  return stamp;
}

TableData *NewTableData(uint32_t tableType, uint32_t columns, uint32_t rows) {
  // ColumnDetails has a fixed number of slots, and code that loops over TableColumns relies on
  // this limit. It also keeps the 64-bit size product below from overflowing.
  if (columns > kTableDataMaxColumns) return nullptr;
  // The whole record must fit the allocator's 32-bit size, rounded up to 8.
  uint64_t size = sizeof(TableData) + uint64_t(rows) * columns * sizeof(double);
  if (size > uint64_t(INT32_MAX) - 8) return nullptr;
  auto *table = static_cast<TableData *>(ALLOCATE_RECORD(STRUCTID_TableData, int32_t(size)));
  if (!table) return nullptr;
  // Only the type and the dimensions are set here. Name, ID, options and columns are up to the
  // caller.
  table->TableType = tableType;
  table->TableColumns = columns;
  table->TableRows = rows;
  return table;
}

// A nonzero keepIdentity gives a duplicate with the same name and IDs; zero gives a new table with
// its own stamp and a "Copy of" name. The settings argument is not read, so SortTableData can pass
// null. The result is in no list, and the caller owns it.
TableData *CopyTableData(const TableData *table, DrawingSettings *, int32_t keepIdentity) {
  if (!table) return nullptr;
  TableData *copy = NewTableData(table->TableType, table->TableColumns, table->TableRows);
  if (!copy) return nullptr;
  bool ok = CopyTableColumns(copy, table);
  for (uint32_t r = 0; ok && r < kTableDataNamedRows; ++r) ok = DuplicateText(&copy->ParamName[r], table->ParamName[r]);
  if (ok)
    std::memcpy(TableDataCells(copy), TableDataCells(table),
                size_t(table->TableRows) * table->TableColumns * sizeof(double));
  if (ok && keepIdentity) {
    ok = CopyTableIdentity(copy, table);
  } else if (ok) {
    // The extra 1024 characters leave room for the wording of the text around the table name.
    std::vector<char16_t> name(size_t(sCharLen(table->TableName)) + 1024);
    // The lookup takes its size in bytes, hence the doubling. The cap keeps the value positive
    // when converted to int32_t.
    GetPNCoreString(kCopyOfText, name.data(), int32_t(std::min<size_t>(name.size() * 2, INT32_MAX - 1)),
                    sCharPtr(table->TableName), nullptr, nullptr, nullptr);
    CopyTosChar(SCHAR_TAG, &copy->TableName, name.data());
    ok = name[0] == 0 || copy->TableName != nullptr;
    // Copies of copies keep pointing at the first table. Copying table 700, which is based on
    // nothing, gives 700 here, and copying that copy gives 700 again.
    copy->TableBasedOnID = table->TableBasedOnID >= 1 ? table->TableBasedOnID : int32_t(table->TableID);
    copy->TableID = NewTableDataStamp();
    // CopyTableColumns has brought over the source's options, so the original mark must be cleared
    // before the copied mark is set.
    copy->TableOptions = (copy->TableOptions & ~uint32_t(TABLEOPT_Original)) | TABLEOPT_Copied;
  }
  if (!ok) {
    ReleaseTableData(copy);
    return nullptr;
  }
  return copy;
}

// Appends a copy of each table, identity kept, to the destination.
int32_t CopyTableDataList(LinkedList *destination, const LinkedList *source, DrawingSettings *settings) {
  if (!destination || !source) return -1;
  for (auto *t = static_cast<const TableData *>(source->Head); t; t = NextRecord(t)) {
    TableData *copy = CopyTableData(t, settings, 1);
    if (!copy) {
      // A failure empties the whole destination, including tables that were in it before the call.
      ReleaseTableDataList(destination);
      return -1;
    }
    AddToLList(copy, destination);
  }
  return 1;
}

// Returns a new table one row longer and leaves the source unchanged, because the cells have no
// room to grow in place. A row equal to TableRows appends. Both tables carry the same ID, so the
// caller has to decide which one stays in use.
TableData *TableDataAddRow(const TableData *table, uint32_t row, DrawingSettings *settings) {
  // The UINT32_MAX test keeps TableRows + 1 from wrapping to 0.
  if (!table || !settings || row > table->TableRows || table->TableRows == UINT32_MAX) return nullptr;
  TableData *copy = NewTableData(table->TableType, table->TableColumns, table->TableRows + 1);
  if (!copy) return nullptr;
  bool ok = CopyTableColumns(copy, table) && CopyTableIdentity(copy, table);
  // Row names: those from the index on move down one row; a name moved past the last named row is lost.
  for (uint32_t r = 0; ok && r < kTableDataNamedRows; ++r) {
    // The name slot of the new row is skipped. Inserting at 1 into A, B, C gives A, no name, B, C.
    if (r < row) ok = DuplicateText(&copy->ParamName[r], table->ParamName[r]);
    else if (r > row) ok = DuplicateText(&copy->ParamName[r], table->ParamName[r - 1]);
  }
  if (!ok) {
    ReleaseTableData(copy);
    return nullptr;
  }
  size_t rowCells = table->TableColumns;
  const double *from = TableDataCells(table);
  double *to = TableDataCells(copy);
  std::memcpy(to, from, size_t(row) * rowCells * sizeof(double));
  // Rows from the index on land one row further down. With 4 rows and index 1, one row was copied
  // above and three go to rows 2 to 4.
  std::memcpy(to + (size_t(row) + 1) * rowCells, from + size_t(row) * rowCells,
              size_t(table->TableRows - row) * rowCells * sizeof(double));
  return copy;
}

// Works in place: the later rows close the gap and the row count drops, while the allocation keeps
// its size.
int32_t TableDataDeleteRow(TableData *table, uint32_t row, DrawingSettings *) {
  if (!table || row >= table->TableRows || table->TableColumns == 0) return -1;
  size_t rowCells = table->TableColumns;
  double *cells = TableDataCells(table);
  std::memmove(cells + size_t(row) * rowCells, cells + (size_t(row) + 1) * rowCells,
               size_t(table->TableRows - row - 1) * rowCells * sizeof(double));
  if (row < kTableDataNamedRows) {
    DropsChar(&table->ParamName[row]);
    // The pointers move, not the texts. The last slot must then be cleared, or two slots would own
    // the same text and it would be dropped twice.
    for (uint32_t r = row; r + 1 < kTableDataNamedRows; ++r) table->ParamName[r] = table->ParamName[r + 1];
    table->ParamName[kTableDataNamedRows - 1] = nullptr;
  }
  --table->TableRows;
  return 1;
}

int32_t ReleaseTableData(TableData *table) {
  if (!table) return 1;
  // Unlinked first, so that no list still points at the record once it is freed.
  RemoveFromList(table);
  DropsChar(&table->TableName);
  for (struct ColumnDetails &c : table->ColumnDetails) DropsChar(&c.Title);
  for (sChar *&name : table->ParamName) DropsChar(&name);
  RELEASE_RECORD(table);
  return 1;
}

// Each ReleaseTableData call unlinks the record at the head, and that is what moves the loop on to
// the next one.
int32_t ReleaseTableDataList(LinkedList *list) {
  if (!list) return 1;
  while (list->Head) ReleaseTableData(static_cast<TableData *>(list->Head));
  list->Tail = nullptr;
  return 1;
}

// Sorts the rows ascending by one column. The order is worked out on a copy, and the rows are then
// written back into the caller's table, so pointers to it stay valid.
int32_t SortTableData(TableData *table, uint32_t column) {
  if (!table || table->TableType == TABLETYPE_EquationParameters || table->TableRows == 0 ||
      table->TableColumns == 0)
    return -1;
  std::lock_guard<std::recursive_mutex> lock(gSortLock);
  // The copy is needed because the write-back overwrites rows that are still to be read. Keeping
  // the identity avoids using up a stamp.
  TableData *work = CopyTableData(table, nullptr, 1);
  if (!work) return -1;
  std::vector<uint32_t> order;
  try {
    order.resize(table->TableRows);
  } catch (const std::bad_alloc &) {
    // Nothing has been written to the table yet, so it is unchanged on this failure.
    ReleaseTableData(work);
    return -1;
  }
  // Row numbers are sorted instead of whole rows. Keys 30, 10, 20 give the order 1, 2, 0, so row 0
  // of the table receives row 1 of the copy.
  for (uint32_t r = 0; r < table->TableRows; ++r) order[r] = r;
  gSortTable = work;
  gSortColumn = column;
  // A merge sort stays within the rows even when values do not order (NaN).
  std::stable_sort(order.begin(), order.end(), SortRowBefore);
  // Cleared before the work copy is released, so the pointer never refers to a freed table.
  gSortTable = nullptr;
  size_t rowCells = table->TableColumns;
  for (uint32_t r = 0; r < table->TableRows; ++r)
    std::memcpy(TableDataCells(table) + r * rowCells, TableDataCells(work) + order[r] * rowCells,
                rowCells * sizeof(double));
  ReleaseTableData(work);
  return 1;
}

double TableDataCellValue(const TableData *table, uint32_t row, uint32_t column) {
  if (!table || row >= table->TableRows || column >= table->TableColumns) return 0.0;
  double stored = TableDataCells(table)[size_t(row) * table->TableColumns + column];
  const ScalingUnitDetails *unit = CellUnit(table, row, column);
  // The cell keeps its stored value and the factor is applied on reading: 2.0 stored with a factor
  // of 0.5 reads as 1.0.
  return unit ? stored * unit->Factor : stored;
}

// Looks the key up in column 0, which must be ascending, and answers from column 1, both with
// units applied. With rows (10, 100) and (20, 200), key 5 fails, key 25 gives 200, and key 15
// gives 150 linearly or about 141.4 logarithmically.
int32_t ExtractTableDataValue(TableData *table, double key, double *value) {
  if (!table || !value || table->TableRows == 0 || table->TableColumns < 2) return -1;
  uint32_t last = table->TableRows - 1;
  if (TableDataCellValue(table, 0, 0) > key) return -1;
  if (key > TableDataCellValue(table, last, 0)) {
    *value = TableDataCellValue(table, last, 1);
    return 1;
  }
  // Ends as the last row whose key is not above the wanted one. Among equal keys that is the last,
  // so in an ascending table the next key is larger and the division below is not by zero.
  uint32_t row = 0;
  for (uint32_t r = 0; r <= last; ++r)
    if (TableDataCellValue(table, r, 0) <= key) row = r;
  double lower = TableDataCellValue(table, row, 1);
  const uint32_t interpolation = TABLEOPT_Linear | TABLEOPT_Logarithmic | TABLEOPT_NoInterpolation;
  // A key equal to the last row's key ends here, since there is no next row to interpolate
  // towards.
  if (row == last || (table->TableOptions & TABLEOPT_NoInterpolation)) {
    *value = lower;
    return 1;
  }
  double rowKey = TableDataCellValue(table, row, 0);
  double t = (key - rowKey) / (TableDataCellValue(table, row + 1, 0) - rowKey);
  double next = TableDataCellValue(table, row + 1, 1);
  // Reached only when a value is interpolated; lookups answered above leave the options as they
  // were. This write is why the table is not const.
  if ((table->TableOptions & interpolation) == 0) table->TableOptions |= TABLEOPT_Linear;
  // Geometric growth from the lower to the next value; it needs two positive values, so any other
  // pair is interpolated linearly.
  if (!(table->TableOptions & TABLEOPT_Linear) && lower > 0.0 && next > 0.0)
    *value = lower * std::pow(next / lower, t);
  else
    *value = lower + t * (next - lower);
  return 1;
}

// Operation 1 raises the highest ID kept in the settings, 2 reads it, and 3 gives the clock time.
// Operation 3 does not go through NewTableDataStamp, so two calls within one second return the
// same value.
int32_t TableDataID(DrawingSettings *settings, int32_t operation, int32_t *value) {
  if (!value) return -1;
  switch (operation) {
    case 1:
      if (!settings) return -1;
      // The mark only rises: with 50 stored, a value of 40 changes nothing.
      if (*value > settings->LastTableDataID) settings->LastTableDataID = *value;
      return 1;
    case 2:
      if (!settings) return -1;
      *value = settings->LastTableDataID;
      return 1;
    case 3:
      *value = int32_t(std::time(nullptr));
      return 1;
    default:
      return -1;
  }
}

// The index is a cursor: start at 0 or below and call until -1. Each success leaves it at the next
// entry; at the end the index and the outputs stay untouched.
int32_t EnumerateTableDataID(int32_t *index, uint32_t *id, sChar **name) {
  if (!index) return -1;
  int32_t i = *index < 0 ? 0 : *index;
  if (size_t(i) >= std::size(kBaseTableDefinitions)) return -1;
  const BaseTableDefinition &d = kBaseTableDefinitions[i];
  if (id) *id = d.tableType;
  if (name) CopyTosChar(SCHAR_TAG, name, d.name);
  *index = i + 1;
  return 1;
}

// Makes a table with columns but no rows. On failure *table is null, and on success the caller
// owns the result.
int32_t CreateBaseTableData(uint32_t id, TableData **table) {
  if (table) *table = nullptr;
  const BaseTableDefinition *d = nullptr;
  for (const BaseTableDefinition &row : kBaseTableDefinitions)
    if (row.tableType == id) d = &row;
  if (!d || !table) return -1;
  uint32_t columns = 0;
  while (columns < kTableDataMaxColumns && d->columns[columns].title) ++columns;
  if (columns == 0) return -1;
  TableData *t = NewTableData(d->tableType, columns, 0);
  if (!t) return -1;
  CopyTosChar(SCHAR_TAG, &t->TableName, d->name);
  bool ok = t->TableName != nullptr;
  for (uint32_t c = 0; ok && c < columns; ++c) {
    const BaseColumnDefinition &cd = d->columns[c];
    CopyTosChar(SCHAR_TAG, &t->ColumnDetails[c].Title, cd.title);
    ok = t->ColumnDetails[c].Title != nullptr;
    ScalingUnitDetails *unit = nullptr;
    // A unit that is not found is no error. The column goes without one, and its cells then read
    // as stored.
    if (cd.unitType != 0 && FindScalingUnitFromID(cd.unitID, &unit) == 1) {
      t->ColumnDetails[c].Unit = unit;
      t->ColumnDetails[c].UnitID = unit->UnitID;
    }
  }
  if (!ok) {
    ReleaseTableData(t);
    return -1;
  }
  *table = t;
  return 1;
}
