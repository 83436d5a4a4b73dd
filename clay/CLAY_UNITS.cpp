/*
** Scaling units: the built-in unit table, the block's units list and the unit lookups.
**
** Unit records carry only id, type, mask and factor; their texts and the metric flag are always read
** from the built-in table by id, so a unit added by FindMatchingUnit with an id not built in has empty
** texts and counts as not metric. Texts given by a text id follow the user-interface language; the
** others are the table's English texts.
*/
#include "clay/CLAY_UNITS.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_NUMBERS.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <climits>
#include <initializer_list>
#include <numbers>

namespace {

// A unit text: by text id when the row has one, else the English text as it stands.
struct UnitText {
  // Zero means the row has no text id and english is used. With an id set, WriteUnitText never
  // reads english.
  uint32_t textID;
  const char16_t *english;
};

struct UnitTableRow {
  uint32_t id;
  uint32_t type;
  // Independent of mask: millimeters are metric with mask 0, and degrees carry mask 3 yet are not
  // metric.
  uint32_t metric;
  // Copied into SystemMask. 3 is both system bits, so degrees are the default angle in either
  // system.
  uint32_t mask;
  UnitText description;
  UnitText abbreviation;
  uint32_t oldUINameID;  // a text of the user-interface module
  // For km/h, 1000000000 / 3600 gives about 277777.78 micrometres per second.
  double factor;
};

// Text 10001 is a percent sign.
const UnitTableRow kUnitTable[] = {
    {10, 1, 1, 0, {0, u"millimeters"}, {0, u"mm"}, 511, 1000.0},
    {11, 1, 1, 0, {0, u"centimeters"}, {0, u"cm"}, 513, 10000.0},
    {12, 1, 1, 1, {0, u"meters"}, {0, u"m"}, 515, 1000000.0},
    {13, 1, 1, 0, {0, u"kilometers"}, {0, u"km"}, 525, 1000000000.0},
    {20, 1, 0, 0, {0, u"inches"}, {0, u"In"}, 517, 25400.0},
    {21, 1, 0, 2, {0, u"feet"}, {0, u"ft"}, 519, 304800.0},
    {22, 1, 0, 0, {0, u"yards"}, {0, u"yd"}, 521, 914400.0},
    {23, 1, 0, 0, {0, u"chains"}, {0, u"ch"}, 529, 20116800.0},
    {24, 1, 0, 0, {0, u"miles"}, {0, u"mi"}, 523, 1609344000.0},
    {30, 2, 1, 1, {10063, u"km/h"}, {10063, u"km/h"}, 531, 1000000000.0 / 3600.0},
    {31, 2, 1, 0, {0, u"mtr/s"}, {0, u"m/s"}, 1246, 1000000.0},
    {32, 2, 0, 2, {10060, u"mph"}, {10060, u"mph"}, 532, 447040.0},
    {33, 2, 0, 0, {0, u"ft/s"}, {0, u"f/s"}, 1244, 304800.0},
    {40, 3, 0, 3, {0, u"degrees"}, {0, u"deg"}, 548, 1000.0},
    {41, 3, 0, 0, {0, u"radians"}, {0, u"rad"}, 550, 180000.0 / std::numbers::pi},
    {42, 3, 0, 0, {0, u"grads"}, {0, u"gra"}, 38105, 900.0},
    {50, 4, 0, 3, {0, u"seconds"}, {0, u"sec"}, 552, 1000.0},
    {60, 5, 1, 1, {0, u"mtr/sec/sec"}, {0, u"m/s/s"}, 1250, 1000000.0},
    {61, 5, 0, 2, {0, u"ft/sec/sec"}, {0, u"f/s/s"}, 1248, 304800.0},
    {70, 7, 0, 3, {10001, u"%"}, {10001, u"%"}, 38107, 1000.0},
};

// Searches the constant table, not the units list, so it works before CreateUnitsList and after
// ReleaseUnitsList.
const UnitTableRow *FindUnitTableRow(uint32_t unitID) {
  for (const UnitTableRow &row : kUnitTable)
    if (row.id == unitID) return &row;
  return nullptr;
}

LinkedList *UnitsList() { return gGlobals ? &gGlobals->Units : nullptr; }

ScalingUnitDetails *FirstUnit() {
  LinkedList *list = UnitsList();
  return list ? static_cast<ScalingUnitDetails *>(list->Head) : nullptr;
}

// Writes the text (empty for none) into buffer; 1, or -1 for an empty result from a missing text.
int32_t WriteUnitText(const UnitText *text, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 1) return text ? 1 : -1;
  // Emptied before the text is checked, so a caller that ignores the -1 still holds a terminated
  // string; FindUnitFromAbreviation relies on this.
  buffer[0] = 0;
  if (!text) return -1;
  if (text->textID == 0) {
    WStrCpy(buffer, size_t(bufferChars), text->english);
    return 1;
  }
  // GetPNCoreString is given the size in bytes, two per character: 256 characters become 512. The
  // clamp keeps the doubling from overflowing a signed 32-bit value.
  int32_t bytes = bufferChars > INT32_MAX / 2 ? INT32_MAX - 1 : bufferChars * 2;
  return GetPNCoreString(text->textID, buffer, bytes, nullptr, nullptr, nullptr, nullptr);
}

// Does not look for an equal unit first; FindMatchingUnit does that before it calls here. The
// fields are filled before the record is linked, so the list never holds a half-set unit.
ScalingUnitDetails *AppendUnit(uint32_t id, uint32_t type, uint32_t mask, double factor) {
  LinkedList *list = UnitsList();
  if (!list) return nullptr;
  auto *unit = static_cast<ScalingUnitDetails *>(
      ALLOCATE_RECORD(STRUCTID_ScalingUnitDetails, int32_t(sizeof(ScalingUnitDetails))));
  if (!unit) return nullptr;
  unit->UnitID = id;
  unit->UnitType = type;
  unit->SystemMask = mask;
  unit->Factor = factor;
  AddToLList(unit, list);
  return unit;
}

}  // namespace

int32_t CreateUnitsList() {
  if (!UnitsList()) return -1;
  // List order follows table order, and the lookups return the first match, so moving a row can
  // change which unit they find. A second call without ReleaseUnitsList between would add every
  // unit again.
  for (const UnitTableRow &row : kUnitTable)
    if (!AppendUnit(row.id, row.type, row.mask, row.factor)) return -1;
  return 1;
}

int32_t ReleaseUnitsList() {
  LinkedList *list = UnitsList();
  if (!list) return 1;
  ReleaseListMemory(list->Head, nullptr, __FILE__, __LINE__);
  // Without this, FirstUnit would hand freed records to every lookup.
  list->Head = nullptr;
  list->Tail = nullptr;
  // The template's unit references pointed into the list just freed.
  DrawingSettings &t = gGlobals->TemplateDrawingSettings;
  for (ScalingUnitDetails **unit :
       {&t.DrawingUnits, &t.LibraryUnits, &t.LibraryAngularUnits, &t.LibrarySpeedUnits, &t.LibraryTimeUnits,
        &t.LibraryFifthUnits, &t.ReportingUnits, &t.ReportingAngularUnits, &t.ReportingSpeedUnits,
        &t.ReportingTimeUnits, &t.ReportingFifthUnits})
    *unit = nullptr;
  return 1;
}

ScalingUnitDetails *FindDefaultUnit(uint32_t unitType, uint32_t systemBit) {
  // For lengths with the metric bit, millimeters and centimeters are passed over because their
  // mask is 0, and meters (mask 1) are returned; with the imperial bit, feet (mask 2).
  for (ScalingUnitDetails *u = FirstUnit(); u; u = NextRecord(u))
    if (u->UnitType == unitType && (u->SystemMask & systemBit) != 0) return u;
  return nullptr;
}

ScalingUnitDetails *FindMatchingUnit(const ScalingUnitDetails *unit) {
  if (!unit) return nullptr;
  for (ScalingUnitDetails *u = FirstUnit(); u; u = NextRecord(u)) {
    // All three must agree, so a unit with id 21 but a factor other than 304800 gets its own
    // record. FindScalingUnitFromID still returns whichever of the two comes first.
    if (u->UnitID == unit->UnitID && u->UnitType == unit->UnitType && u->Factor == unit->Factor) {
      // Changes the shared record, so it can affect later FindDefaultUnit calls: feet (mask 2)
      // matched with mask 1 become mask 3. Meters stay the metric default because they come
      // earlier in the list.
      u->SystemMask |= unit->SystemMask;
      return u;
    }
  }
  return AppendUnit(unit->UnitID, unit->UnitType, unit->SystemMask, unit->Factor);
}

int32_t FindScalingUnitFromID(uint32_t unitID, ScalingUnitDetails **unit) {
  for (ScalingUnitDetails *u = FirstUnit(); u; u = NextRecord(u)) {
    if (u->UnitID == unitID) {
      if (unit) *unit = u;
      return 1;
    }
  }
  if (unit) *unit = nullptr;
  return -1;
}

int32_t EnumerateUnitsByType(int32_t *index, int32_t unitType, ScalingUnitDetails **unit) {
  if (!index) return -1;
  int32_t wanted = *index < 0 ? 0 : *index;
  int32_t n = 0;
  for (ScalingUnitDetails *u = FirstUnit(); u; u = NextRecord(u)) {
    // The signed cast also leaves out ids above INT32_MAX. Type 0 is not a wildcard here, unlike
    // in FindUnitFromAbreviation.
    bool counts = unitType < 0 ? int32_t(u->UnitID) > 0 : u->UnitType == uint32_t(unitType);
    if (!counts) continue;
    // With type 2 and *index 1, km/h is counted as 0 and m/s matches as 1, leaving *index at 2.
    // Past the end, neither *index nor *unit is changed.
    if (n == wanted) {
      if (unit) *unit = u;
      *index = wanted + 1;
      return 1;
    }
    ++n;
  }
  return -1;
}

ScalingUnitDetails *FindUnitFromAbreviation(uint32_t unitType, const char16_t *text) {
  if (!text) return nullptr;
  for (ScalingUnitDetails *u = FirstUnit(); u; u = NextRecord(u)) {
    if (unitType != 0 && u->UnitType != unitType) continue;
    char16_t abbreviation[256];
    GetUnitAbbreviation(u, abbreviation, 256);
    size_t i = 0;
    while (text[i] && abbreviation[i] && WCharToUpper(text[i]) == WCharToUpper(abbreviation[i])) ++i;
    // Both strings must end together, so "m" does not match "mm", while "IN" matches "In". An
    // empty text matches only a unit whose abbreviation is empty.
    if (text[i] == 0 && abbreviation[i] == 0) return u;
  }
  return nullptr;
}

uint32_t FindUnitIDByOldUINameResourceID(uint32_t textID) {
  for (const UnitTableRow &row : kUnitTable)
    if (row.oldUINameID == textID) return row.id;
  return 0;
}

int32_t GetUnitAbbreviation(const ScalingUnitDetails *unit, char16_t *buffer, int32_t bufferChars) {
  const UnitTableRow *row = unit ? FindUnitTableRow(unit->UnitID) : nullptr;
  return WriteUnitText(row ? &row->abbreviation : nullptr, buffer, bufferChars);
}

int32_t GetUnitDescription(const ScalingUnitDetails *unit, char16_t *buffer, int32_t bufferChars) {
  const UnitTableRow *row = unit ? FindUnitTableRow(unit->UnitID) : nullptr;
  return WriteUnitText(row ? &row->description : nullptr, buffer, bufferChars);
}

int32_t FormatUnitValue(const ScalingUnitDetails *unit, double value, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 3) return 1;
  char16_t abbreviation[256];
  // An unknown or null unit leaves the abbreviation empty, so the number stands alone. Callers
  // divide by Factor beforehand: 1524000 micrometres / 304800 is passed as 5 for feet.
  GetUnitAbbreviation(unit, abbreviation, 256);
  FormatDoubleUnits(value, abbreviation, 0, -1, 0, buffer, size_t(bufferChars));
  return 1;
}

int32_t ScalingUnitIsMetric(const ScalingUnitDetails *unit) {
  const UnitTableRow *row = unit ? FindUnitTableRow(unit->UnitID) : nullptr;
  // Reads the table's metric column, so mask bits added by FindMatchingUnit have no effect.
  // Compare the result with 1, since -1 also counts as true in a condition.
  return row && row->metric ? 1 : -1;
}
