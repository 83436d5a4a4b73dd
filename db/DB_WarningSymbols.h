/*
** Warning symbols: the markers that the checks of paths, junctions, parking rows and airport stands put
** on a standard object where a check failed (the WarningSymbol record, struct id 123, lives with the
** head in DB_HostInterface.h). Adding, copying, finding, rebuilding their texts from a type map and a
** test-id map, placing them clear of the object's grips and of each other, drawing them as glyphs with
** labels through the drawing context, and their grips.
**
** Owns WarningSymbolData (the parameter record of AddWarningSymbolData), WarningSymbolTypeMap and
** WarningSymbolTestIDMap (tables ended by a row with a negative id) and the default type map.
**
** Surprising on purpose:
**   - The symbol size s is 5 m in drawing units (1 without an object); glyphs and labels scale with it.
**   - Texts of the maps and names are never used as formats: names and value texts are spliced into the
**     description with their "%" doubled, and the description format is reduced to at most five "%ls"
**     before it is applied, so a name such as "%s%n" prints as it stands.
**   - Type 2 symbols are kept but never drawn, gripped or placed.
**   - Positions in the line breaking of descriptions count UTF-16 units.
*/
#pragma once
#include "db/DB_HostInterface.h"

#include <cstdint>

struct DoFuncData;
struct DwgEntity;
struct DwgEntityGripList;
struct MelbrinCadEntity;
struct ScalingUnitDetails;
struct StyleAttrib;

// The parameters of a new symbol. The value and point pointers are optional except Location.
struct WarningSymbolData {
  int16_t Type;
  int16_t TestID;
  int16_t CustomID1;
  int16_t CustomID2;
  const char16_t *EntityName;
  const char16_t *EntitySubName1;
  const char16_t *EntitySubName2;
  const double *ActualValue;        // actual value as a double
  const int32_t *ActualValueLong;   // actual value as a whole number
  const double *TestValue;
  const int32_t *TestValueLong;
  const sPoint *Location;           // required
  const sPoint *Associate;
  HostInterfaceData *HostData;      // the object's head: its drawing's reporting units
  ScalingUnitDetails *Units;        // units of the value texts; null: the drawing's reporting units
  WarningSymbol **Symbol;           // receives the new symbol when given
  const char16_t *UnitText = nullptr;  // follows the values instead of " " and the units' abbreviation
};

// One row of a type map: the title and description of a kind of warning. A negative Type ends a table.
struct WarningSymbolTypeMap {
  int16_t Type;
  int32_t TitleTextID;        // built-in text; 0 or not found: TitleText
  int32_t DescriptionTextID;  // built-in text; 0 or not found: DescriptionText
  int16_t GlyphOverride;      // 1 or more: the glyph kind drawn instead of the symbol's Type
  const char16_t *TitleText;
  const char16_t *DescriptionText;
};

// One row of a test-id map: the name of a check and the formats of its two sub-identifiers. A negative
// TestID ends a table.
struct WarningSymbolTestIDMap {
  int16_t TestID;
  int32_t NameTextID;
  int32_t CustomID1FormatTextID;  // a format of one whole number, such as "Arm %d"
  int32_t CustomID2FormatTextID;
  int32_t DescriptionTextID;
  const char16_t *NameText;
  const char16_t *CustomID1Format;
  const char16_t *CustomID2Format;
  int32_t MessageTextID = 0;  // the message of a failed check (%1 to %4 filled by the caller); 0 none
  const char16_t *MessageText = nullptr;  // the message when MessageTextID is 0
};

// The default type map (15 rows with its end row), used when a caller passes none.
const WarningSymbolTypeMap *DefaultWarningSymbolTypeMap();

// The symbol size s: 5,000,000 x the object's DBUnitToDwgDistanceFactor (0 counts as 1); 1 without an
// object.
double WarningSymbolSize(const MelbrinCadEntity *object);

// Appends a symbol made from data: ids, Location, the Associate when given (AssociateValid 1), the three
// names, the values and their texts ("%d" for whole numbers; with a double value FormatDoubleUnits with
// " " and the abbreviation of the units, 2 decimals, zeros removed); DisplayText is actual - test when
// both are given of one kind. 1; -1 without a list, data or location, or when memory runs out.
int32_t AddWarningSymbolData(LinkedList *list, const WarningSymbolData *data);
// AddWarningSymbolData with its arguments packed (no units record: the drawing's reporting units).
int32_t AddWarningSymbol(LinkedList *list, int16_t type, int16_t testID, int16_t customID1, int16_t customID2,
                         const char16_t *entityName, const char16_t *subName1, const char16_t *subName2,
                         const double *actualValue, const int32_t *actualValueLong, const double *testValue,
                         const int32_t *testValueLong, const sPoint *location, const sPoint *associate,
                         HostInterfaceData *host, WarningSymbol **symbol);
// destination (emptied first) becomes a deep copy of source, every symbol with its eight texts. 1; -1
// for a null list or when memory runs out (the copies made so far stay).
int32_t CloneWarningSymbolList(LinkedList *destination, const LinkedList *source);
// The first symbol whose TestID, CustomID1 and CustomID2 all match, from *symbol when that belongs to
// the list (tested first), else from the head: 1 and *symbol set, or -1 (*symbol unchanged).
int32_t FindWarningSymbol(LinkedList *list, int16_t testID, int16_t customID1, int16_t customID2,
                          WarningSymbol **symbol);
// Rebuilds ShortText and the description of every symbol of the list from the maps (typeMap null: the
// default). Returns 1 (also for a null list).
int32_t UpdateWarningSymbolsDescriptions(MelbrinCadEntity *object, LinkedList *list, const WarningSymbolTypeMap *typeMap,
                                         const WarningSymbolTestIDMap *testMap);
// Draws every symbol of the list at its DisplayLocation through the context's callback after
// rebuilding the texts: glyphs as polylines (kind 7) in the glyph style's colour, line type and
// weight, the value box text of kinds 30 and 33 in the text colour (the colour style's, else the
// symbol's; grey when 0 or below), the label ShortText (kind 5) in the label style when one is given.
// The context's attributes are restored afterwards. 1; 0 once the callback stops the walk; nothing for a
// null context or callback, or an empty list.
int32_t DrawWarningSymbols(MelbrinCadEntity *object, DoFuncData *context, LinkedList *list,
                           const WarningSymbolTypeMap *typeMap, const WarningSymbolTestIDMap *testMap,
                           const StyleAttrib *glyphStyle, const StyleAttrib *colourStyle,
                           const StyleAttrib *labelStyle);
// Adds to grips, for each symbol whose Type is not 2, a grip of gripKind (its index the symbol's
// position in the list from 0) at GripLocation owned by entity, with the description (or ShortText)
// as its tooltip, GripColour above 0 as its colour and the default glyph. Returns 1 (nothing for a null
// grip list or symbol list).
int32_t DrawWarningSymbolGrips(DwgEntityGripList *grips, DwgEntity *entity, LinkedList *list, uint32_t gripKind);
// Places every symbol whose Type is not 2, in list order: from Location it moves 1.01 r towards -pi/4
// while it lies strictly inside a place taken by a grip (radius r/10) or an earlier symbol (radius r),
// r = 2.5 m in drawing units (0.5 without an object); at most 512 places are taken. DisplayLocation
// and GripLocation take the point. 1; -1 without a list.
int32_t FixupWarningSymbolPosition(MelbrinCadEntity *object, LinkedList *list, DwgEntityGripList *grips);

// The glyphs, centred on centre at size s, through the context's callback (1 go on, 0 stopped).
// DrawWarningTriangle: the closed triangle (0, s/2), (s/2, -s/2), (-s/2, -s/2).
int32_t DrawWarningTriangle(DoFuncData *context, const sPoint *centre, double s);
// The exclamation mark, one closed filled polyline of a dot and a tapered bar.
int32_t DrawWarningExclamation(DoFuncData *context, const sPoint *centre, double s);
// The glyph of kinds 0, 3, 10, 30 and 33 (the value box of 30 and 33 in valueColour); other kinds
// nothing.
int32_t DrawWarningSymbolGlyph(DoFuncData *context, const WarningSymbol *symbol, int32_t kind, double s,
                               int32_t valueColour);
// The glyph of kind 1: the triangle with the exclamation mark.
int32_t DrawWarningSymbolMarker(DoFuncData *context, const sPoint *centre, double s);
