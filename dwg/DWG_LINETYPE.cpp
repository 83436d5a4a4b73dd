/*
** Dates, built-in line types, used-marking, colour and line-type resolution, named host objects and
** printer scales of the drawing model (see DWG_LINETYPE.h).
**
** Used-marking walks only the tables, the blocks' entities and the views' own entities; the children of
** proxies and hatches and the proxy blocks are never marked. External kinds are marked themselves with
** their layer and line type; what their drawn primitives use is not marked yet.
*/
#include "dwg/DWG_LINETYPE.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_MAIN.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinString.h"

#include <cstdlib>

namespace {

constexpr const char *kSource = "dwg/DWG_LINETYPE";
constexpr int32_t kDateEpochYear = 1970;
// Levels of nested blocks that are opened below an entity of a view. The count drops by one for
// each block entered; an insert reached at 0 still has its block marked, but the block's entities
// are not walked.
constexpr int32_t kUsedDepth = 63;
constexpr int32_t kUsedNonImportedDepth = 64;
constexpr const char16_t *kDefaultLayerName = u"0";
// Imported data drawn in one colour takes this display setting (13th, 0-based 12).
constexpr int32_t kImportedColourSetting = 12;
// Equals the default of display setting 12, so imported data looks the same whether the settings
// have their defaults or do not exist yet.
constexpr uint32_t kDefaultImportedColour = 0x646464;

// Plot-settings date choices and their labels.
constexpr int32_t kDateNone = 0;
// The special choices cannot collide with a stored date from 1970 on: packed dates are positive,
// and the smallest one, 1 January 1970, is 1 << 5 | 1 = 33.
constexpr int32_t kDateToday = -1;
constexpr int32_t kDateFile = -2;
constexpr uint32_t kLabelBlank = 10490;
constexpr uint32_t kLabelToday = 10491;
constexpr uint32_t kLabelFile = 10492;
constexpr uint32_t kLabelUser = 10493;

// One row of the built-in table. Just the first count elements are used; a positive length is a
// dash, a negative one a gap and 0 a dot. A count of 0 means an unbroken line.
struct BuiltInLineType {
  const char16_t *name;
  const char16_t *description;
  int32_t count;
  int32_t elements[kDwgLineTypeMaxElements];  // thousandths of a drawing unit
};

constexpr BuiltInLineType kBuiltInLineTypes[] = {
    {u"CONTINUOUS", u"_______________________", 0, {}},
    {u"DASHED", u"__ __ __ __ __ __ __ __", 2, {250, -125}},
    {u"DOT", u". . . . . . . . . . . .", 2, {0, -125}},
    {u"DASHDOT", u"__ . __ . __ . __ . __ ", 4, {250, -125, 0, -125}},
    {u"DIVIDE", u"____ . . ____ . . ____ ", 6, {250, -125, 0, -125, 0, -125}},
};
// Bound to the first row by position, so CONTINUOUS has to stay at the head of the table.
constexpr const BuiltInLineType &kContinuous = kBuiltInLineTypes[0];

// Handed out as a bare pointer without a count, so the closing -1 is what a reader stops at and
// must stay last. The 0 at the front is an ordinary entry, not an end mark.
constexpr int32_t kPrinterScales[] = {0,    10,   20,    25,    50,    100,   125,   200,   250,   500,   750,   1000,
                                      1250, 2000, 2500,  5000,  7500,  10000, 12500, 20000, 25000, 50000, 75000, -1};

// Compares without regard to case, so "dashed" finds DASHED. A null or unknown name gives null,
// which callers take as "not built in".
const BuiltInLineType *FindBuiltIn(const char16_t *name) {
  if (!name) return nullptr;
  for (const BuiltInLineType &row : kBuiltInLineTypes)
    if (WStrICmp(row.name, name) == 0) return &row;
  return nullptr;
}

DwgLineType *MakeLineType(DwgEntityDrawing *drawing, const BuiltInLineType &row) {
  DwgLineType *lineType = NewDwgLineType(drawing);
  if (!lineType) return nullptr;
  CopyTosChar(kSource, __LINE__, &lineType->LineTypeName, row.name);
  CopyTosChar(kSource, __LINE__, &lineType->Description, row.description);
  lineType->NumElements = uint32_t(row.count);
  // The pattern length is summed in whole thousandths and divided once, so no rounding builds up.
  // Gaps count with their absolute length: DASHDOT gives 250 + 125 + 0 + 125 = 500, stored as 0.5,
  // and DIVIDE gives 625, stored as 0.625.
  int32_t pattern = 0;
  for (int32_t i = 0; i < row.count; ++i) {
    lineType->SubLength[i] = float(row.elements[i] / 1000.0);
    pattern += std::abs(row.elements[i]);
  }
  lineType->PatternLength = float(pattern / 1000.0);
  return lineType;
}

// Layers, line types, fonts, blocks, views and entities are all marked through this one cast, so
// each of these record types must begin with the DwgEntity part that holds UsedFlag. Null is
// ignored, which lets callers pass optional links unchecked.
void Mark(void *record, uint16_t value) {
  if (record) static_cast<DwgEntity *>(record)->UsedFlag = value;
}

template <typename T>
void MarkTable(LinkedList &table, uint16_t value) {
  for (auto *record = static_cast<T *>(table.Head); record; record = NextRecord(record)) Mark(record, value);
}

void MarkList(LinkedList &list, uint16_t value) { MarkTable<DwgEntity>(list, value); }

// ImportedData of an entity or container.
uint16_t ImportedDataOf(DwgEntity *entity) {
  // The imported flag sits in the attributes where an entity has them; proxies and hatches are
  // containers and carry their own. Other records count as not imported.
  if (DwgEntityAttribs *a = DwgEntityAttribsOf(entity)) return a->ImportedData;
  int16_t kind = RecordHeader(entity)->StructID;
  if (kind == STRUCTID_DwgEntityProxy || kind == STRUCTID_DwgEntityHatch)
    return reinterpret_cast<DwgEntityContainer *>(entity)->ImportedData;
  return 0;
}

// Marks what the views' entities use (onlyNonImported: those not imported), then the drawing's current
// font, layer and line type.
void IdentifyUsed(DwgEntityDrawing *drawing, bool onlyNonImported, int32_t depth) {
  // Old marks have to go first: IdentifyUsedDwgEntity takes a block with a non-zero flag as
  // already walked and would leave out what its entities use.
  ClearUsedDwgEntityFlags(drawing, 0);
  // The import test applies to the views' own entities. Once an insert passes it, the entities of
  // its block are marked whatever their own imported flag says.
  for (auto *view = static_cast<DwgEntityView *>(drawing->Views.Head); view; view = NextRecord(view))
    for (auto *entity = static_cast<DwgEntity *>(view->Entities.Head); entity; entity = NextRecord(entity))
      if (!onlyNonImported || ImportedDataOf(entity) == 0) IdentifyUsedDwgEntity(depth, entity);
  // The current font, layer and line type count as used even when no entity refers to them, since
  // they are the drawing's current choices.
  Mark(drawing->CurrentFont, 1);
  Mark(drawing->Current.Layer, 1);
  Mark(drawing->Current.LineType, 1);
}

// Follows the mode outward through the inserts while it is BYBLOCK; the value and mode it ends with.
template <typename V, typename Get>
V ResolveThroughInserts(DwgEntityBlockInsert *insert, V value, uint16_t mode, uint16_t *finalMode, Get get) {
  // Each step replaces value and mode with those of the next insert outward. Take an entity
  // BYBLOCK inside insert A, also BYBLOCK, inside insert B with an explicit red: A is read first,
  // then B, and the loop ends with red and the explicit mode. If the inserts run out first, the
  // mode stays BYBLOCK and the last value read is returned.
  while (mode == DWGMODE_ByBlock && insert) {
    get(insert->Attribs, &value, &mode);
    insert = insert->OuterInsert;
  }
  *finalMode = mode;
  return value;
}

}  // namespace

// ---- Dates -------------------------------------------------------------------------------------------

uint32_t GetTodaysDwgDate() {
  SYSTEMTIME now{};
  GetSystemTime(&now);
  return MergeDwgDate(now.wYear, now.wMonth, now.wDay);
}

uint32_t MergeDwgDate(int32_t year, int32_t month, int32_t day) {
  // 15 March 2024 becomes 54 << 9 | 3 << 5 | 15 = 27648 + 96 + 15 = 27759. Nothing is masked, so
  // the month must fit 4 bits and the day 5, or they run into the neighbouring field. With the
  // year on top, a later date from 1970 on is also the larger number.
  return (uint32_t(year - kDateEpochYear) << 9) | (uint32_t(month) << 5) | uint32_t(day);
}

int32_t SplitDwgDate(int32_t date, int32_t *year, int32_t *month, int32_t *day) {
  // Undoes MergeDwgDate: 27759 & 31 is 15, (27759 >> 5) & 15 is 3, and 27759 >> 9 is 54, which
  // gives 2024.
  if (day) *day = date & 31;
  if (month) *month = (date >> 5) & 15;
  if (year) *year = (date >> 9) + kDateEpochYear;
  return 1;
}

char16_t *GetDwgDateString(DwgEntityDrawing *, DwgEntityPlotSettings *settings, int32_t withLabel, char16_t *text) {
  if (!text) return nullptr;
  // Emptied before the other arguments are looked at, so a call without a label or settings still
  // leaves a terminated string.
  text[0] = 0;
  if (!withLabel || !settings) return text;
  uint32_t label = kLabelUser;
  if (settings->Date == kDateNone) label = kLabelBlank;
  else if (settings->Date == kDateToday) label = kLabelToday;
  else if (settings->Date == kDateFile) label = kLabelFile;
  // The room is passed in bytes, 64 characters of 2 bytes being 128, so a shorter buffer from the
  // caller could be overrun.
  GetPNCoreString(label, text, int32_t(kDwgDateStringChars * sizeof(char16_t)), nullptr, nullptr, nullptr, nullptr);
  return text;
}

// ---- Line types --------------------------------------------------------------------------------------

DwgLineType *GetStandardDwgLineType(DwgEntityDrawing *drawing, const char16_t *name) {
  if (!drawing) return nullptr;
  // A line type the drawing already has wins over the built-in row of that name, so its own
  // pattern is kept.
  if (DwgLineType *found = FindDwgLineType(drawing, name)) return found;
  const BuiltInLineType *row = FindBuiltIn(name);
  if (!row) return nullptr;
  DwgLineType *made = MakeLineType(drawing, *row);
  // Looked up after the wanted line type was made, so a request for CONTINUOUS itself does not
  // make it twice.
  if (made && !FindDwgLineType(drawing, kContinuous.name)) MakeLineType(drawing, kContinuous);
  return made;
}

int32_t AddStandardDwgLineTypes(DwgEntityDrawing *drawing) {
  if (!drawing) return 1;
  for (int32_t i = int32_t(std::size(kBuiltInLineTypes)) - 1; i >= 0; --i)
    if (!FindDwgLineType(drawing, kBuiltInLineTypes[i].name)) MakeLineType(drawing, kBuiltInLineTypes[i]);
  return 1;
}

// ---- Used-marking ------------------------------------------------------------------------------------

int32_t ClearUsedDwgEntityFlags(DwgEntityDrawing *drawing, uint16_t value) {
  if (!drawing) return 1;
  MarkTable<DwgLayer>(drawing->Layers, value);
  MarkTable<DwgLineType>(drawing->LineTypes, value);
  MarkTable<DwgEntityFont>(drawing->Fonts, value);
  // A flat pass is enough for nested inserts, because the block an insert refers to is reached
  // through this same list.
  for (auto *block = static_cast<DwgEntityBlock *>(drawing->Blocks.Head); block; block = NextRecord(block)) {
    Mark(block, value);
    MarkList(block->Entities, value);
  }
  for (auto *view = static_cast<DwgEntityView *>(drawing->Views.Head); view; view = NextRecord(view)) {
    Mark(view, value);
    MarkList(view->Entities, value);
  }
  return 1;
}

int32_t IdentifyUsedDwgEntities(DwgEntityDrawing *drawing, uint16_t value) {
  if (!drawing) return 1;
  if (value) return ClearUsedDwgEntityFlags(drawing, value);
  IdentifyUsed(drawing, false, kUsedDepth);
  return 1;
}

int32_t IdentifyUsedNonImportedDwgEntities(DwgEntityDrawing *drawing, uint16_t value) {
  if (!drawing) return 1;
  if (value) return ClearUsedDwgEntityFlags(drawing, value);
  IdentifyUsed(drawing, true, kUsedNonImportedDepth);
  // Has to follow IdentifyUsed, which begins by clearing the marks and would wipe this one.
  Mark(FindDwgLayer(drawing, kDefaultLayerName), 1);
  return 1;
}

int32_t IdentifyUsedDwgEntity(int32_t depth, DwgEntity *entity) {
  if (!entity) return 1;
  Mark(entity, 1);
  // Records read but not yet re-linked may lack a layer or line type: those are skipped.
  if (DwgEntityAttribs *a = DwgEntityAttribsOf(entity)) {
    Mark(a->LineType, 1);
    Mark(a->Layer, 1);
    // An entity drawn by layer takes the layer's line type, so that one is in use too.
    if (a->Layer) Mark(a->Layer->LineType, 1);
  }
  switch (RecordHeader(entity)->StructID) {
    case STRUCTID_DwgEntityBlockInsert: {
      DwgEntityBlock *block = reinterpret_cast<DwgEntityBlockInsert *>(entity)->Block;
      // The flag doubles as a visited mark. A block inserted ten times is walked once, and a block
      // that reaches itself through its own inserts ends the recursion; for that it must be marked
      // before its entities are.
      if (block && !block->Entity.UsedFlag) {
        Mark(block, 1);
        if (depth != 0)
          for (auto *child = static_cast<DwgEntity *>(block->Entities.Head); child; child = NextRecord(child))
            IdentifyUsedDwgEntity(depth - 1, child);
      }
      break;
    }
    case STRUCTID_DwgEntityText:
      Mark(reinterpret_cast<DwgEntityText *>(entity)->Font, 1);
      break;
    default:
      break;
  }
  return 1;
}

// ---- Colour and line type ----------------------------------------------------------------------------

int32_t GetColourAndLineType(DwgEntityBlockInsert *innermostInsert, DwgEntity *entity, DwgEntityAttribs *attribs,
                             int32_t forPlot, uint32_t *colour, DwgLineType **lineType, uint32_t *lineWeight) {
  if (!attribs) attribs = DwgEntityAttribsOf(entity);
  // Without attributes the layer is null, the three outputs keep the caller's values and the
  // result is 1.
  DwgLayer *layer = attribs ? attribs->Layer : nullptr;
  // An entity on layer "0" inside a block takes the layer of its insert, going outward.
  for (DwgEntityBlockInsert *insert = innermostInsert;
       layer && insert && insert->Attribs.Layer && WStrCmp(sCharPtr(layer->LayerName), kDefaultLayerName) == 0;
       insert = insert->OuterInsert)
    layer = insert->Attribs.Layer;

  if (attribs && colour) {
    // For an entity inside blocks the outermost insert decides whether it counts as imported; the
    // entity's own flag matters just when there is no insert.
    DwgEntityBlockInsert *outermost = innermostInsert;
    while (outermost && outermost->OuterInsert) outermost = outermost->OuterInsert;
    const DwgEntity *importedHolder = outermost ? &outermost->Entity : entity;
    const uint16_t imported = outermost ? outermost->Attribs.ImportedData : attribs->ImportedData;
    DwgEntityDrawing *drawing = importedHolder ? importedHolder->Drawing : nullptr;
    // The single colour for imported data overrides layer, insert and explicit colours alike. Line
    // type and line weight are still resolved in the usual way below.
    if (imported && drawing && drawing->DrawImportedDataInSingleColour) {
      DwgScreenSettings *settings = CurrentDwgScreenSettings();
      *colour = settings ? settings->Settings[kImportedColourSetting] : kDefaultImportedColour;
    } else {
      uint16_t mode = 0;
      // After the inserts are followed, a mode other than explicit takes the colour of the layer
      // found above, which may be an insert's layer. The resolved value stands when the mode is
      // explicit or there is no layer.
      uint32_t rgb = ResolveThroughInserts(innermostInsert, attribs->RGB, attribs->ColourMode, &mode,
                                           [](const DwgEntityAttribs &a, uint32_t *v, uint16_t *m) {
                                             *v = a.RGB;
                                             *m = a.ColourMode;
                                           });
      *colour = (layer && mode != DWGMODE_Explicit) ? layer->RGB : rgb;
    }
  }
  if (attribs && lineType) {
    uint16_t mode = 0;
    DwgLineType *resolved = ResolveThroughInserts(innermostInsert, attribs->LineType, attribs->LineTypeMode, &mode,
                                                  [](const DwgEntityAttribs &a, DwgLineType **v, uint16_t *m) {
                                                    *v = a.LineType;
                                                    *m = a.LineTypeMode;
                                                  });
    *lineType = (layer && mode != DWGMODE_Explicit) ? layer->LineType : resolved;
  }
  if (attribs && lineWeight) {
    uint16_t mode = 0;
    // The cast makes the weight the same type as the lambda's output, so that V is deduced as
    // uint32_t.
    uint32_t weight = ResolveThroughInserts(innermostInsert, uint32_t(attribs->LineWeight), attribs->LineWeightMode,
                                            &mode, [](const DwgEntityAttribs &a, uint32_t *v, uint16_t *m) {
                                              *v = a.LineWeight;
                                              *m = a.LineWeightMode;
                                            });
    *lineWeight = (layer && mode != DWGMODE_Explicit) ? layer->LineWeight : weight;
  }

  // Both bits are tested at once: on and not frozen passes, while on and frozen, or not on, gives
  // 0. The outputs are already filled by then, so a caller gets them for a hidden entity too.
  if (layer && (layer->Flags & (DWGLAYER_On | DWGLAYER_Frozen)) != DWGLAYER_On) return 0;
  if (!layer || !forPlot) return 1;
  return (layer->Flags & DWGLAYER_Plotted) ? 1 : 0;
}

// ---- Named host objects and printer scales -----------------------------------------------------------

int32_t DropNamedCadObjectData(NamedCadObject *object) {
  // The type check lets a list hold other records: their contents are left alone and no foreign
  // field is taken for a name.
  if (object && RecordHeader(object)->StructID == STRUCTID_NamedCadObject) DropsChar(&object->Name);
  return 1;
}

int32_t DropNamedCadObjectLList(LinkedList *list) {
  if (!list) return 1;
  // The names go first, because they can no longer be reached once the records holding them are
  // released.
  for (auto *object = static_cast<NamedCadObject *>(list->Head); object; object = NextRecord(object))
    DropNamedCadObjectData(object);
  ReleaseListMemory(list->Head, nullptr, kSource, __LINE__);
  // Resets the list so that it does not keep pointing at the released records and can be filled
  // again.
  InitalizeLList(list);
  return 1;
}

const int32_t *GetPrinterDrawingScaleList() { return kPrinterScales; }
