/*
** Small services of the drawing model: packed dates, the five built-in line types and the lookup that
** makes them on demand, the marking of the records in use, the resolution of by-block and by-layer
** colours, line types and line weights through nested inserts, the freeing of named host-object lists,
** and the standard printer drawing scales.
**
** A packed date is (year - 1970) << 9 | month << 5 | day. Today's date is the UTC date of the platform
** clock. Built-in element lengths are kept in thousandths of a drawing unit, so the line types made
** from them get exactly 0.25, -0.125 and 0 as their float lengths.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

// Characters a caller's buffer for GetDwgDateString holds at least.
constexpr int32_t kDwgDateStringChars = 64;

// Today's (UTC) date packed.
uint32_t GetTodaysDwgDate();
uint32_t MergeDwgDate(int32_t year, int32_t month, int32_t day);
// day = date & 31, month = (date >> 5) & 15, year = (date >> 9) + 1970; each output optional. Returns 1.
int32_t SplitDwgDate(int32_t date, int32_t *year, int32_t *month, int32_t *day);
// text (at least kDwgDateStringChars characters) emptied, or with withLabel set the label of the plot
// settings' date choice: 10490 for 0, 10491 for -1, 10492 for -2, 10493 for a stored date. Returns text.
char16_t *GetDwgDateString(DwgEntityDrawing *drawing, DwgEntityPlotSettings *settings, int32_t withLabel,
                           char16_t *text);

// The drawing's line type of that name; else, for a built-in name (any case), a new one made from its
// row, after which the drawing has "CONTINUOUS" too; else null (nothing added).
DwgLineType *GetStandardDwgLineType(DwgEntityDrawing *drawing, const char16_t *name);
// Adds each built-in line type the drawing lacks, from the last row ("DIVIDE") to the first. Returns 1.
int32_t AddStandardDwgLineTypes(DwgEntityDrawing *drawing);

// Sets UsedFlag to value on every layer, line type and font, every block and each entity of its list,
// every view and each entity of its own list. Returns 1.
int32_t ClearUsedDwgEntityFlags(DwgEntityDrawing *drawing, uint16_t value);
// value non-zero: marks everything with value. 0: clears every mark, then marks what the views'
// entities use and the drawing's current font, layer and line type. Returns 1.
int32_t IdentifyUsedDwgEntities(DwgEntityDrawing *drawing, uint16_t value);
// The same for entities not imported only; layer "0" is marked too. Returns 1.
int32_t IdentifyUsedNonImportedDwgEntities(DwgEntityDrawing *drawing, uint16_t value);
// Marks the entity, its line type, layer and the layer's line type (missing ones skipped); an insert's
// block and, while depth is not 0, the block's entities; a text's font. Returns 1.
int32_t IdentifyUsedDwgEntity(int32_t depth, DwgEntity *entity);

// Resolves the colour, line type and line weight an entity is drawn with inside the chain of inserts
// from innermostInsert outward (OuterInsert links); attribs are the entity's (null: its own). The three
// outputs are optional. 1 when the entity is drawn, 0 when its layer is off or frozen, or (forPlot set)
// not plotted.
int32_t GetColourAndLineType(DwgEntityBlockInsert *innermostInsert, DwgEntity *entity, DwgEntityAttribs *attribs,
                             int32_t forPlot, uint32_t *colour, DwgLineType **lineType, uint32_t *lineWeight);

// Frees the record's name when it is a NamedCadObject. Returns 1 (also for null).
int32_t DropNamedCadObjectData(NamedCadObject *object);
// Frees the names of the list's NamedCadObject records and every record, and empties the list. Returns 1
// (also for null).
int32_t DropNamedCadObjectLList(LinkedList *list);

// The printer drawing scales, 23 values ended by -1.
const int32_t *GetPrinterDrawingScaleList();
