/*
** Equations: life cycle, copies with new identities, the equation-type table and the parameter
** definitions of the built-in formulas.
**
** Copying an equation renames the source's parameter table "<name> [<id>]"; callers rely on that name
** to tell the source's table from the copy's.
*/
#include "clay/CLAY_EquationData.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace {

// A row with available false can still be read by index, but CreateEquationTableData gives its
// table no name.
struct EquationType {
  bool available;
  uint32_t id;
  const char16_t *name;
};

// The order of rows matters: EnumerateEquationDataID skips unavailable rows just once, at the
// start, so an unavailable row placed after the first available one would be listed too.
const EquationType kEquationTypes[] = {
    {false, 0, u"No Such Equation"},
    {false, 1, u"Direct Copy"},
    {false, 2, u"Reciprocal Value"},
    {false, 3, u"Linear Slope"},
    {true, 11, u"Sight Stopping Distance (IMPERIAL)"},
    {true, 10, u"Sight Stopping Distance (METRIC)"},
    {true, 15, u"Conflict Sight Distance (IMPERIAL)"},
    {true, 14, u"Conflict Sight Distance (METRIC)"},
};

struct EquationParameter {
  const char16_t *name;
  const char16_t *symbol;  // null for none
  double defaultValue;     // in the parameter's own unit
  uint32_t unitID;         // 0 for none
};

// Both arrays end at their first null title or name. Initialisers that are left out are null, so a
// short row needs no explicit end and no count.
struct EquationParameterDefinition {
  uint32_t id;
  const char16_t *columnTitles[kTableDataMaxColumns];
  EquationParameter parameters[kTableDataNamedRows];
};

const EquationParameterDefinition kEquationParameters[] = {
    {3, {u"Parameter", u"Value"}, {{u"Multiplier", u"m", 1.0, 0}, {u"Offset", u"c", 0.0, 0}}},
    {11,
     {u"Parameter", u"Value", u"Units"},
     {{u"Reaction Time", u"t", 2.5, 50}, {u"Deceleration", u"a", 11.2, 61}}},
    {10,
     {u"Parameter", u"Value", u"Units"},
     {{u"Reaction Time", u"t", 2.5, 50}, {u"Deceleration", u"a", 3.4, 60}}},
    {15, {u"Parameter", u"Value", u"Units"}, {{u"Critical Gap Time", u"t", 6.5, 50}}},
    {14, {u"Parameter", u"Value", u"Units"}, {{u"Critical Gap Time", u"t", 6.5, 50}}},
};

// Text 10457 reads "Copy of %1".
constexpr uint32_t kCopyOfText = 10457;

// Sets *target to text; false when text is not empty and the copy could not be allocated.
bool SetText(sChar **target, const char16_t *text) {
  // Success is read from the pointer, so the target must be null beforehand, as it is in a new
  // record; an old text left there would hide a failed allocation.
  CopyTosChar(SCHAR_TAG, target, text);
  return !text || !text[0] || *target != nullptr;
}

}  // namespace

EquationData *NewEquationData(uint32_t equationType) {
  auto *equation = static_cast<EquationData *>(ALLOCATE_RECORD(STRUCTID_EquationData, int32_t(sizeof(EquationData))));
  if (!equation) return nullptr;
  equation->EquationID = NewTableDataStamp();
  equation->EquationType = equationType;
  return equation;
}

EquationData *CopyEquationData(EquationData *equation, DrawingSettings *settings, int32_t keepIdentity) {
  if (!equation) return nullptr;
  auto *copy = static_cast<EquationData *>(ALLOCATE_RECORD(STRUCTID_EquationData, int32_t(sizeof(EquationData))));
  if (!copy) return nullptr;
  copy->EquationType = equation->EquationType;
  copy->ControlID = equation->ControlID;
  copy->ExtraValue = equation->ExtraValue;
  // A failed table copy isn't an error here: the new equation keeps a null table and TableID 0,
  // and the source's table keeps its name.
  if (equation->ParameterTable) {
    TableData *table = CopyTableData(equation->ParameterTable, settings, keepIdentity);
    if (table) {
      copy->ParameterTable = table;
      copy->TableID = table->TableID;
      // A null name counts as the empty text.
      std::u16string name =
          WFormatString(u"%ls [%d]", sCharPtr(equation->EquationName), int32_t(equation->EquationID));
      // This changes the source, not the copy, and comes after the table was copied. An equation
      // "Stop" with EquationID 12 has its own table renamed "Stop [12]".
      CopyTosChar(SCHAR_TAG, &equation->ParameterTable->TableName, name.c_str());
    }
  }
  bool ok;
  if (keepIdentity) {
    copy->EquationID = equation->EquationID;
    copy->BasedOnID = equation->BasedOnID;
    ok = SetText(&copy->EquationName, sCharPtr(equation->EquationName));
  } else {
    copy->EquationID = NewTableDataStamp();
    // Copies of copies keep pointing at the first equation: copying 40, whose BasedOnID is 0,
    // gives 40, and copying that copy gives 40 again.
    copy->BasedOnID = equation->BasedOnID >= 1 ? equation->BasedOnID : int32_t(equation->EquationID);
    // The extra 1024 characters leave room for the wording around the name. The size is passed in
    // bytes, so a name of 10 characters gives 1034 elements and 2068 bytes.
    std::vector<char16_t> name(size_t(sCharLen(equation->EquationName)) + 1024);
    GetPNCoreString(kCopyOfText, name.data(), int32_t(std::min<size_t>(name.size() * 2, INT32_MAX - 1)),
                    sCharPtr(equation->EquationName), nullptr, nullptr, nullptr);
    ok = SetText(&copy->EquationName, name.data());
  }
  if (!ok) {
    ReleaseEquationData(copy, 1);
    return nullptr;
  }
  return copy;
}

int32_t CopyEquationDataList(LinkedList *destination, const LinkedList *source, DrawingSettings *settings) {
  if (!destination || !source) return -1;
  // The two lists must differ, because copies appended to the list being walked would be visited
  // and copied in turn.
  for (auto *e = static_cast<EquationData *>(source->Head); e; e = NextRecord(e)) {
    EquationData *copy = CopyEquationData(e, settings, 1);
    if (!copy) {
      ReleaseEquationDataList(destination, 1);
      return -1;
    }
    AddToLList(copy, destination);
  }
  return 1;
}

int32_t ReleaseEquationData(EquationData *equation, int32_t dropTableData) {
  if (!equation) return 1;
  // CopyEquationData also releases a copy that has not joined a list yet, so this call has to
  // accept an unlinked record.
  RemoveFromList(equation);
  DropsChar(&equation->EquationName);
  // With dropTableData 0 the table outlives the equation, so the caller must already hold its own
  // pointer to it.
  if (dropTableData) ReleaseTableData(equation->ParameterTable);
  equation->ParameterTable = nullptr;
  RELEASE_RECORD(equation);
  return 1;
}

// The loop advances only because ReleaseEquationData unlinks the record it frees, which moves Head
// on.
int32_t ReleaseEquationDataList(LinkedList *list, int32_t dropTableData) {
  if (!list) return 1;
  while (list->Head) ReleaseEquationData(static_cast<EquationData *>(list->Head), dropTableData);
  list->Tail = nullptr;
  return 1;
}

// To list the available types, start with -1 and pass the updated index back: the calls give ids
// 11, 10, 15 and 14, leave the index at 8, and the next returns -1.
int32_t EnumerateEquationDataID(int32_t *index, uint32_t *id, sChar **name) {
  if (!index) return -1;
  const int32_t rows = int32_t(std::size(kEquationTypes));
  int32_t i = *index;
  if (i < 0) {
    i = 0;
    while (i < rows && !kEquationTypes[i].available) ++i;
  }
  if (i >= rows) return -1;
  if (id) *id = kEquationTypes[i].id;
  if (name) CopyTosChar(SCHAR_TAG, name, kEquationTypes[i].name);
  *index = i + 1;
  return 1;
}

int32_t CreateEquationTableData(uint32_t id, TableData **table) {
  if (table) *table = nullptr;
  const EquationParameterDefinition *d = nullptr;
  for (const EquationParameterDefinition &row : kEquationParameters)
    if (row.id == id) d = &row;
  // Ids 0, 1 and 2 are equation types without a parameter row, so they end here with *table
  // already null.
  if (!d || !table) return -1;
  uint32_t columns = 0, rows = 0;
  while (columns < kTableDataMaxColumns && d->columnTitles[columns]) ++columns;
  while (rows < kTableDataNamedRows && d->parameters[rows].name) ++rows;
  if (columns == 0 || rows == 0) return -1;
  TableData *t = NewTableData(TABLETYPE_EquationParameters, columns, rows);
  if (!t) return -1;
  t->TableID = NewTableDataStamp();
  bool ok = true;
  // Id 3 has parameters but is not available, so its table is built without a name.
  for (const EquationType &type : kEquationTypes)
    if (type.id == id && type.available) ok = SetText(&t->TableName, type.name);
  for (uint32_t c = 0; ok && c < columns; ++c) ok = SetText(&t->ColumnDetails[c].Title, d->columnTitles[c]);
  for (uint32_t r = 0; ok && r < rows; ++r) {
    const EquationParameter &p = d->parameters[r];
    std::u16string name = p.name;
    if (p.symbol && p.symbol[0]) name += std::u16string(u" (") + p.symbol + u")";
    ok = SetText(&t->ParamName[r], name.c_str());
    // Cells lie row by row and column 1 holds the value: with 3 columns, row 1 is written at 1 * 3
    // + 1 = 4.
    if (columns >= 2) TableDataCells(t)[size_t(r) * columns + 1] = p.defaultValue;
    // Parameter units are row units: entry r of ColumnDetails holds the unit of row r.
    ScalingUnitDetails *unit = nullptr;
    if (p.unitID != 0) FindScalingUnitFromID(p.unitID, &unit);
    // Entry r now serves two purposes: its Title belongs to column r, its unit to row r. For id
    // 11, entry 0 holds the title "Parameter" and unit 50 of the reaction time.
    t->ColumnDetails[r].UnitID = p.unitID;
    t->ColumnDetails[r].Unit = unit;
    t->TableOptions |= TABLEOPT_RowUnits;
  }
  if (!ok) {
    ReleaseTableData(t);
    return -1;
  }
  *table = t;
  return 1;
}
