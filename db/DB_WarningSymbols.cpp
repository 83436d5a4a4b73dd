/*
** Warning symbols: adding, copying, finding, texts, drawing, grips and placement (see
** DB_WarningSymbols.h). The default type map is data, in the order of its rows.
**
** The texts of a description come from three places of different trust: built-in texts and the maps'
** own texts (formats), and the names and value texts of the symbol (data). Data reaches a format only
** with its "%" doubled, and every format is reduced to the directives its arguments can serve before
** it is applied, so that no text can make the formatter read an argument that is not there.
*/
#include "db/DB_WarningSymbols.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TEXT.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

// Built-in texts of the limit line.
constexpr uint32_t kTextBelowMinimum = 11087;  // "is less than the minimum"
constexpr uint32_t kTextAboveMaximum = 11088;  // "exceeds the maximum"

// Glyph kinds.
constexpr int32_t kGlyphHidden = 2;
constexpr int32_t kGlyphRecalculate = 10;
constexpr int32_t kGlyphTooSmall = 30;
constexpr int32_t kGlyphTooLarge = 33;

// Grey: the value box text of a symbol without a colour of its own.
constexpr int32_t kGreyColourCode = 9;

// Room of the working texts, in characters with the end; a description is at most 250 characters and
// a name spliced into a text at most 250.
constexpr size_t kWorkTextChars = 2048;
constexpr size_t kDescriptionChars = 251;
constexpr size_t kSplicedNameChars = 250;
// Descriptions break at the first blank from this many characters on.
constexpr size_t kDescriptionLineChars = 51;

// Placement: the places that can be taken, and the step away from a taken place (in clearances).
constexpr size_t kMaxPlaces = 512;
constexpr double kPlacementStep = 1.01;
constexpr double kPlacementDirection = -GEN_PI / 4.0;

// Glyph geometry: segments of the exclamation mark's circle and half circle, and the sign arms.
constexpr int32_t kExclamationSegments = 20;
constexpr double kSignArmAngleLess = 0.6;   // "<"
constexpr double kSignArmAngleMore = 2.53;  // ">"

const WarningSymbolTypeMap kDefaultTypeMap[] = {
    {0, 0, 0, 0, nullptr, nullptr},
    {1, 0, 0, 0, nullptr, nullptr},
    {2, 0, 0, 0, nullptr, nullptr},
    {3, 0, 0, 0, nullptr, nullptr},
    {10, 11339, 11339, 0, nullptr, nullptr},
    {11, 0, 0, 0, nullptr, nullptr},
    {20, 0, 0, 0, nullptr, nullptr},
    {21, 0, 0, 0, nullptr, nullptr},
    {30, 11144, 11145, 0, nullptr, nullptr},
    {31, 0, 0, 0, nullptr, nullptr},
    {32, 0, 0, 0, nullptr, nullptr},
    {33, 11146, 11147, 0, nullptr, nullptr},
    {40, 0, 0, 0, nullptr, nullptr},
    {50, 0, 0, 0, nullptr, nullptr},
    {-1, 0, 0, 0, nullptr, nullptr},
};
static_assert(std::size(kDefaultTypeMap) == 15);

// ---- Texts -------------------------------------------------------------------------------------------

// The built-in text of id (positive ids only); empty when it gives nothing.
std::u16string CoreText(int32_t id) {
  if (id <= 0) return {};
  char16_t text[kWorkTextChars];
  if (GetPNCoreString(uint32_t(id), text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr) != 1) return {};
  return text;
}

// The built-in text of id, else the row's own text; empty when neither gives one.
std::u16string TextOf(int32_t id, const char16_t *own) {
  std::u16string text = CoreText(id);
  if (text.empty() && own) text = own;
  return text;
}

std::u16string Text(const sChar *s) { return sCharPtr(s) ? std::u16string(sCharPtr(s)) : std::u16string(); }

// Replaces the first occurrence of searched (ReplaceSubString), the replacement cut to 250 characters.
void ReplaceFirst(std::u16string &text, const char16_t *searched, const std::u16string &replacement) {
  std::vector<char16_t> buffer(kWorkTextChars, 0);
  WStrCpy(buffer.data(), buffer.size(), text.c_str());
  ReplaceSubString(buffer.data(), uint32_t(buffer.size()), searched, replacement.substr(0, kSplicedNameChars).c_str());
  text = buffer.data();
}

// Every "%" doubled, so that the text prints as it stands inside a format.
std::u16string Escaped(const std::u16string &text) {
  std::u16string out;
  for (char16_t c : text) {
    out += c;
    if (c == u'%') out += u'%';
  }
  return out;
}

// One printf directive starting at a "%": its length, conversion and length modifier.
struct Directive {
  size_t length;
  char16_t conversion;
  std::u16string lengthModifier;
  bool star;  // a width or precision taken from the arguments
};

Directive ParseDirective(const std::u16string &f, size_t at) {
  const size_t n = f.size();
  size_t j = at + 1;
  while (j < n && std::u16string_view(u"-+ 0#").find(f[j]) != std::u16string_view::npos) ++j;
  bool star = false;
  auto digits = [&] {
    while (j < n && (WCharIsDigit(f[j]) || f[j] == u'*')) star |= f[j++] == u'*';
  };
  digits();
  if (j < n && f[j] == u'.') {
    ++j;
    digits();
  }
  const size_t modifierStart = j;
  if (f.compare(j, 3, u"I64") == 0)
    j += 3;
  else
    while (j < n && std::u16string_view(u"hlLjzt").find(f[j]) != std::u16string_view::npos) ++j;
  Directive d{0, 0, f.substr(modifierStart, j - modifierStart), star};
  d.conversion = j < n ? f[j] : char16_t(0);
  d.length = (j < n ? j + 1 : j) - at;
  return d;
}

bool IsTextDirective(const Directive &d) { return d.conversion == u's' && d.lengthModifier == u"l"; }
bool IsLongDirective(const Directive &d) {
  return std::u16string_view(u"diuxXo").find(d.conversion) != std::u16string_view::npos &&
         (d.lengthModifier.empty() || d.lengthModifier == u"l" || d.lengthModifier == u"h");
}

// The format with at most maxCount directives that accept admits, in order; every other "%" is doubled
// and so printed as it stands.
std::u16string LimitFormat(const std::u16string &format, bool (*accept)(const Directive &), int32_t maxCount) {
  std::u16string out;
  int32_t count = 0;
  for (size_t i = 0; i < format.size();) {
    if (format[i] != u'%') {
      out += format[i++];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u"%%";
      i += 2;
      continue;
    }
    const Directive d = ParseDirective(format, i);
    if (!d.star && count < maxCount && accept(d)) {
      out += format.substr(i, d.length);
      i += d.length;
      ++count;
    } else {
      out += u"%%";
      ++i;
    }
  }
  return out;
}

// The format applied to one 32-bit whole number.
std::u16string FormatNumber(const std::u16string &format, int32_t value) {
  char16_t text[kWorkTextChars];
  WFormat(text, kWorkTextChars, LimitFormat(format, IsLongDirective, 1).c_str(), value);
  return text;
}

// The first occurrences of "%1" to "%4" in format replaced by the four texts (escaped), all found in
// the format as given, so that a spliced text is never searched again.
std::u16string SplicePlaceholders(const std::u16string &format, const std::array<std::u16string, 4> &texts) {
  std::array<size_t, 4> at{};
  for (size_t k = 0; k < 4; ++k) at[k] = format.find(std::u16string{u'%', char16_t(u'1' + k)});
  std::u16string out;
  for (size_t i = 0; i < format.size();) {
    const auto hit = std::find(at.begin(), at.end(), i);
    if (hit != at.end()) {
      out += Escaped(texts[size_t(hit - at.begin())]);
      i += 2;
    } else {
      out += format[i++];
    }
  }
  return out;
}

// A line feed for the first blank at or after the 51st character of the rest, while the rest is at
// least 51 characters long.
void BreakIntoLines(std::u16string &text) {
  size_t start = 0;
  while (text.size() - start >= kDescriptionLineChars) {
    const size_t blank = text.find(u' ', start + kDescriptionLineChars - 1);
    if (blank == std::u16string::npos) break;
    text[blank] = u'\n';
    start = blank + 1;
  }
}

const WarningSymbolTypeMap *FindTypeRow(const WarningSymbolTypeMap *map, int16_t type) {
  for (; map && map->Type >= 0; ++map)
    if (map->Type == type) return map;
  return nullptr;
}

const WarningSymbolTestIDMap *FindTestRow(const WarningSymbolTestIDMap *map, int16_t testID) {
  for (; map && map->TestID >= 0; ++map)
    if (map->TestID == testID) return map;
  return nullptr;
}

void SetText(sChar **target, const std::u16string &text) { CopyTosChar(SCHAR_TAG, target, text.c_str()); }

void DescribeSymbol(WarningSymbol *symbol, const WarningSymbolTypeMap &typeRow, const WarningSymbolTestIDMap &testRow) {
  // A: the name of the check with the entity names in place.
  std::u16string name = TextOf(testRow.NameTextID, testRow.NameText);
  if (name.empty()) name = u" ";
  ReplaceFirst(name, u"##EN0", Text(symbol->EntityName));
  ReplaceFirst(name, u"##EN1", Text(symbol->EntitySubName1));
  ReplaceFirst(name, u"##EN2", Text(symbol->EntitySubName2));

  std::u16string title = TextOf(typeRow.TitleTextID, typeRow.TitleText);
  if (title.empty()) title = u"%s";
  ReplaceFirst(title, u"%s", name);
  SetText(&symbol->ShortText, title);

  // D: the entity line.
  std::u16string entity = Text(symbol->EntityName);
  const std::u16string sub1 = Text(symbol->EntitySubName1), sub2 = Text(symbol->EntitySubName2);
  if (!sub1.empty() || !sub2.empty()) {
    entity += u" - " + sub1;
    if (!sub1.empty() && !sub2.empty()) entity += u" ";
    entity += sub2;
  }
  // E: the limit line.
  const std::u16string limit = symbol->MinMax < 0   ? CoreText(kTextBelowMinimum)
                               : symbol->MinMax > 0 ? CoreText(kTextAboveMaximum)
                                                    : std::u16string();

  // F: the description format, every "%s" taking a UTF-16 text.
  std::u16string format = TextOf(typeRow.DescriptionTextID, typeRow.DescriptionText);
  if (format.empty()) format = CoreText(testRow.DescriptionTextID);
  // A check raised outside the validation has no description of its own: its message tells the user.
  if (format.empty()) format = TextOf(testRow.MessageTextID, testRow.MessageText);
  if (format.empty()) return;
  for (size_t at = format.find(u"%s"); at != std::u16string::npos; at = format.find(u"%s", at + 3))
    format.replace(at, 2, u"%ls");

  const std::u16string actual = u"(" + Text(symbol->ActualValueText) + u")";
  const std::u16string standard = u"(" + Text(symbol->StandardValueText) + u")";
  std::u16string custom1, custom2;
  if (symbol->CustomID1 > 0)
    custom1 = FormatNumber(TextOf(testRow.CustomID1FormatTextID, testRow.CustomID1Format), symbol->CustomID1);
  if (symbol->CustomID2 > 0)
    custom2 = FormatNumber(TextOf(testRow.CustomID2FormatTextID, testRow.CustomID2Format), symbol->CustomID2);

  format = LimitFormat(SplicePlaceholders(format, {actual, standard, limit, entity}), IsTextDirective, 5);
  char16_t description[kDescriptionChars];
  WFormat(description, kDescriptionChars, format.c_str(), name.c_str(), actual.c_str(), custom1.c_str(),
          custom2.c_str(), standard.c_str());
  std::u16string text = description;
  BreakIntoLines(text);
  SetText(&symbol->Description, text);
}

// ---- Drawing -----------------------------------------------------------------------------------------

// centre moved by (dx, dy).
sPoint Offset(const sPoint &centre, double dx, double dy) {
  sPoint across, out;
  VectorEnd(&centre, dx, 0.0, &across);
  VectorEnd(&across, dy, GEN_PI / 2.0, &out);
  return out;
}

bool AddVertex(sPLine *line, const sPoint &point) {
  sPLineVertex *vertex = NewsPLineVertex(line, __FILE__, __LINE__);
  if (!vertex) return false;
  vertex->Point = point;
  return true;
}

bool Going(DoFuncData *context, int32_t result) { return result != 0 && !context->Aborted; }

// Hands the polyline to the callback as kind 7 and frees its vertices; false once the walk stopped.
bool EmitPolyline(DoFuncData *context, sPLine *line, bool closed, bool filled) {
  line->Closed = closed ? 1 : 0;
  const int32_t oldClosed = context->Closed, oldFilled = context->Filled;
  context->Kind = DOFUNC_Polyline;
  context->Polyline = line;
  context->Closed = closed ? 1 : 0;
  context->Filled = filled ? 1 : 0;
  const int32_t result = context->Callback(context);
  context->Polyline = nullptr;
  context->Closed = oldClosed;
  context->Filled = oldFilled;
  DropsPLineVertexList(line);
  return Going(context, result);
}

// A polyline of the points (each relative to centre, in multiples of s).
bool EmitShape(DoFuncData *context, const sPoint &centre, double s, std::initializer_list<std::array<double, 2>> points,
               bool closed) {
  sPLine line;
  for (const auto &p : points)
    if (!AddVertex(&line, Offset(centre, p[0] * s, p[1] * s))) {
      DropsPLineVertexList(&line);
      return !context->Aborted;
    }
  return EmitPolyline(context, &line, closed, false);
}

// A text of kind 5 from first (insertion point) to second (the opposite alignment point).
bool EmitText(DoFuncData *context, const sPoint &first, const sPoint &second, double height, double width,
              const std::u16string &text) {
  const std::u16string shown = text.substr(0, size_t(kDoFuncTextMaxChars));
  return Going(context, DoFuncDrawText(context, first, second, height, width, shown.c_str()));
}

// "<" (towards -x) or ">" sign: two arms of 0.25 s from the tip.
bool EmitSign(DoFuncData *context, const sPoint &centre, double s, bool less) {
  const sPoint tip = Offset(centre, (less ? -0.125 : 0.125) * s, 0.1 * s);
  const double angle = less ? kSignArmAngleLess : kSignArmAngleMore;
  sPoint upper, lower;
  VectorEnd(&tip, 0.25 * s, angle, &upper);
  VectorEnd(&tip, 0.25 * s, -angle, &lower);
  sPLine line;
  if (!AddVertex(&line, upper) || !AddVertex(&line, tip) || !AddVertex(&line, lower)) {
    DropsPLineVertexList(&line);
    return !context->Aborted;
  }
  return EmitPolyline(context, &line, false, false);
}

// The value text centred in the box 0.66 s x 0.3 s whose centre lies 0.325 s below the point.
bool EmitValueBox(DoFuncData *context, const WarningSymbol *symbol, const sPoint &centre, double s, int32_t colour) {
  const std::u16string text = Text(symbol->DisplayText);
  if (text.empty()) return true;
  const double width = std::min(double(text.size()) * 0.08 * s, 0.528 * s);
  const double height = 0.24 * s;
  const sPoint box = Offset(centre, 0.0, -0.325 * s);
  EntityAttribDetails *attributes = context->Attributes;
  const int32_t glyphColour = attributes->Colour;
  attributes->Colour = colour > 0 ? colour : GetRGBColour(kGreyColourCode);
  const bool going =
      EmitText(context, Offset(box, -width / 2.0, -height / 2.0), Offset(box, width / 2.0, height / 2.0), height, width, text);
  attributes->Colour = glyphColour;
  return going;
}

// The line attributes of a style into the drawing attributes, and back.
struct LineAttributes {
  int32_t Colour;
  LineTypeDetails *LineType;
  int32_t LineTypeScale;
  int32_t LineWeight;
  LineWeightDetails *LineWeightEntry;
};

LineAttributes SaveLineAttributes(const EntityAttribDetails &a) {
  return {a.Colour, a.LineType, a.LineTypeScale, a.LineWeight, a.LineWeightEntry};
}

void RestoreLineAttributes(EntityAttribDetails *a, const LineAttributes &saved) {
  a->Colour = saved.Colour;
  a->LineType = saved.LineType;
  a->LineTypeScale = saved.LineTypeScale;
  a->LineWeight = saved.LineWeight;
  a->LineWeightEntry = saved.LineWeightEntry;
}

void ApplyStyle(EntityAttribDetails *a, const StyleAttrib *style) {
  if (!style) return;
  RestoreLineAttributes(a, {int32_t(style->RGB), style->LineType, style->LineTypeScale, style->LineWeight,
                            style->LineWeightEntry});
}

// The label: ShortText 0.25 s high, each character a third of that wide, from s/3.5 right of the point.
bool EmitLabel(DoFuncData *context, const WarningSymbol *symbol, double s) {
  const std::u16string text = Text(symbol->ShortText);
  const double characters = double(std::min(text.size(), size_t(kDoFuncTextMaxChars)));
  const sPoint first = Offset(symbol->DisplayLocation, s / 3.5, 0.0);
  const sPoint second = Offset(first, characters * 0.075 * s, 0.3 * s);
  return EmitText(context, first, second, 0.25 * s, characters * 0.25 * s / 3.0, text);
}

// The value and its unit text, as a value text of a symbol.
std::u16string FormatValue(double value, const std::u16string &units) {
  char16_t text[kWorkTextChars];
  FormatDoubleUnits(value, units.c_str(), 0, 2, 1, text, kWorkTextChars);
  return text;
}

std::u16string FormatWhole(int64_t value) { return WFormatString(u"%lld", static_cast<long long>(value)); }

}  // namespace

// ---- Records -----------------------------------------------------------------------------------------

const WarningSymbolTypeMap *DefaultWarningSymbolTypeMap() { return kDefaultTypeMap; }

double WarningSymbolSize(const MelbrinCadEntity *object) { return object ? 5.0 * MelbrinCadEntity::_1m(object) : 1.0; }

int32_t AddWarningSymbolData(LinkedList *list, const WarningSymbolData *data) {
  if (!list || !data || !data->Location) return -1;
  auto *symbol = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
  if (!symbol) return -1;
  AddToLList(symbol, list);
  symbol->Type = data->Type;
  symbol->TestID = data->TestID;
  symbol->CustomID1 = data->CustomID1;
  symbol->CustomID2 = data->CustomID2;
  symbol->Location = *data->Location;
  if (data->Associate) {
    symbol->Associate = *data->Associate;
    symbol->AssociateValid = 1;
  }
  CopyTosChar(SCHAR_TAG, &symbol->EntityName, data->EntityName);
  CopyTosChar(SCHAR_TAG, &symbol->EntitySubName1, data->EntitySubName1);
  CopyTosChar(SCHAR_TAG, &symbol->EntitySubName2, data->EntitySubName2);

  // The kind of the test value decides when one is given; whole numbers are held as exact doubles.
  symbol->ValueType = 0;
  auto take = [symbol](const double *real, const int32_t *whole, double *into) {
    if (real) {
      *into = *real;
      symbol->ValueType = 2;
    } else if (whole) {
      *into = double(*whole);
      symbol->ValueType = 1;
    }
  };
  take(data->ActualValue, data->ActualValueLong, &symbol->ActualValue);
  take(data->TestValue, data->TestValueLong, &symbol->TestValue);

  if (!data->ActualValue && !data->TestValue) {
    // The difference of two 32-bit values needs 33 bits.
    if (data->ActualValueLong && data->TestValueLong)
      SetText(&symbol->DisplayText, FormatWhole(int64_t(*data->ActualValueLong) - *data->TestValueLong));
    if (data->ActualValueLong) SetText(&symbol->ActualValueText, FormatWhole(*data->ActualValueLong));
    if (data->TestValueLong) SetText(&symbol->StandardValueText, FormatWhole(*data->TestValueLong));
  } else {
    const ScalingUnitDetails *units = data->Units;
    if (!units && data->HostData && data->HostData->Settings) units = data->HostData->Settings->ReportingUnits;
    char16_t abbreviation[kWorkTextChars];
    std::u16string unitText;
    if (data->UnitText)
      unitText = data->UnitText;
    else if (GetUnitAbbreviation(units, abbreviation, int32_t(kWorkTextChars)) == 1 && abbreviation[0])
      unitText = std::u16string(u" ") + abbreviation;
    if (data->ActualValue && data->TestValue)
      SetText(&symbol->DisplayText, FormatValue(*data->ActualValue - *data->TestValue, unitText));
    if (data->ActualValue) SetText(&symbol->ActualValueText, FormatValue(*data->ActualValue, unitText));
    if (data->TestValue) SetText(&symbol->StandardValueText, FormatValue(*data->TestValue, unitText));
  }
  if (data->Symbol) *data->Symbol = symbol;
  return 1;
}

int32_t AddWarningSymbol(LinkedList *list, int16_t type, int16_t testID, int16_t customID1, int16_t customID2,
                         const char16_t *entityName, const char16_t *subName1, const char16_t *subName2,
                         const double *actualValue, const int32_t *actualValueLong, const double *testValue,
                         const int32_t *testValueLong, const sPoint *location, const sPoint *associate,
                         HostInterfaceData *host, WarningSymbol **symbol) {
  const WarningSymbolData data{type,        testID,          customID1, customID2,     entityName, subName1,
                               subName2,    actualValue,     actualValueLong, testValue, testValueLong,
                               location,    associate,       host,      nullptr,       symbol};
  return AddWarningSymbolData(list, &data);
}

int32_t CloneWarningSymbolList(LinkedList *destination, const LinkedList *source) {
  if (!destination || !source) return -1;
  if (destination == source) return 1;
  DropWarningSymbolList(destination);
  return CopyRecordListWithTexts(destination, source, STRUCTID_WarningSymbol, &WarningSymbolTexts);
}

int32_t FindWarningSymbol(LinkedList *list, int16_t testID, int16_t customID1, int16_t customID2,
                          WarningSymbol **symbol) {
  if (!list || !symbol) return -1;
  auto *start = *symbol && (*symbol)->Header.OwnerList == list ? *symbol : static_cast<WarningSymbol *>(list->Head);
  for (WarningSymbol *s = start; s; s = NextRecord(s))
    if (s->TestID == testID && s->CustomID1 == customID1 && s->CustomID2 == customID2) {
      *symbol = s;
      return 1;
    }
  return -1;
}

// ---- Texts -------------------------------------------------------------------------------------------

int32_t UpdateWarningSymbolsDescriptions(MelbrinCadEntity *, LinkedList *list, const WarningSymbolTypeMap *typeMap,
                                         const WarningSymbolTestIDMap *testMap) {
  if (!list) return 1;
  if (!typeMap) typeMap = kDefaultTypeMap;
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol; symbol = NextRecord(symbol)) {
    const WarningSymbolTestIDMap *testRow = FindTestRow(testMap, symbol->TestID);
    const WarningSymbolTypeMap *typeRow = FindTypeRow(typeMap, symbol->Type);
    if (!testRow || !typeRow) {
      // Every symbol keeps a tooltip and a label, even without its rows.
      if (Text(symbol->ShortText).empty()) SetText(&symbol->ShortText, u" ");
      if (Text(symbol->Description).empty()) SetText(&symbol->Description, u" ");
      continue;
    }
    DescribeSymbol(symbol, *typeRow, *testRow);
  }
  return 1;
}

// ---- Drawing -----------------------------------------------------------------------------------------

int32_t DrawWarningTriangle(DoFuncData *context, const sPoint *centre, double s) {
  if (!context || !context->Callback || !centre) return 1;
  return EmitShape(context, *centre, s, {{0.0, 0.5}, {0.5, -0.5}, {-0.5, -0.5}}, true) ? 1 : 0;
}

int32_t DrawWarningExclamation(DoFuncData *context, const sPoint *centre, double s) {
  if (!context || !context->Callback || !centre) return 1;
  const double radius = s / 12.0;
  const sPoint dot = Offset(*centre, 0.0, -(s / 4.0 + s / 24.0));
  const sPoint bar = Offset(*centre, 0.0, s / 4.0 - s / 24.0);
  sPLine line;
  // 20 segments of the circle of radius s/12 about arcCentre, from start through sweep (radians).
  auto arc = [&](const sPoint &arcCentre, double start, double sweep) {
    for (int32_t k = 0; k <= kExclamationSegments; ++k) {
      sPoint p;
      VectorEnd(&arcCentre, radius, start + sweep * k / kExclamationSegments, &p);
      if (!AddVertex(&line, p)) return false;
    }
    return true;
  };
  // The dot from its top round once, then the top of the bar from its left end over to its right end.
  const bool made = arc(dot, GEN_PI / 2.0, 2.0 * GEN_PI) && arc(bar, GEN_PI, -GEN_PI);
  if (!made) {
    DropsPLineVertexList(&line);
    return context->Aborted ? 0 : 1;
  }
  return EmitPolyline(context, &line, true, true) ? 1 : 0;
}

int32_t DrawWarningSymbolMarker(DoFuncData *context, const sPoint *centre, double s) {
  if (DrawWarningTriangle(context, centre, s) == 0) return 0;
  return DrawWarningExclamation(context, centre, s);
}

int32_t DrawWarningSymbolGlyph(DoFuncData *context, const WarningSymbol *symbol, int32_t kind, double s,
                               int32_t valueColour) {
  if (!context || !context->Callback || !symbol) return 1;
  const sPoint &centre = symbol->DisplayLocation;
  switch (kind) {
    case 0:
    case 1:
    case 3: return DrawWarningSymbolMarker(context, &centre, s);
    case kGlyphRecalculate: {
      if (!EmitShape(context, centre, s, {{1.0 / 3.0, 0.5}, {1.0 / 3.0, 0.0}, {0.0, -0.5}, {-1.0 / 3.0, 0.0}, {-1.0 / 3.0, 0.5}},
                     true))
        return 0;
      const sPoint mark = Offset(centre, 0.0, s / 8.0);
      return DrawWarningExclamation(context, &mark, s);
    }
    case kGlyphTooSmall:
    case kGlyphTooLarge: {
      const bool going = DrawWarningTriangle(context, &centre, s) && EmitSign(context, centre, s, kind == kGlyphTooSmall) &&
                         EmitValueBox(context, symbol, centre, s, valueColour);
      return going ? 1 : 0;
    }
    default: return 1;
  }
}

int32_t DrawWarningSymbols(MelbrinCadEntity *object, DoFuncData *context, LinkedList *list,
                           const WarningSymbolTypeMap *typeMap, const WarningSymbolTestIDMap *testMap,
                           const StyleAttrib *glyphStyle, const StyleAttrib *colourStyle,
                           const StyleAttrib *labelStyle) {
  if (!context || !context->Callback || !list || !list->Head) return 1;
  UpdateWarningSymbolsDescriptions(object, list, typeMap, testMap);
  if (!typeMap) typeMap = kDefaultTypeMap;
  const double s = WarningSymbolSize(object);
  // The styles go into the context's attributes for their primitives; a context without attributes
  // lends a record of its own for the walk.
  EntityAttribDetails *given = context->Attributes;
  EntityAttribDetails lent{};
  if (!given) context->Attributes = &lent;
  EntityAttribDetails *attributes = context->Attributes;
  const LineAttributes saved = SaveLineAttributes(*attributes);
  bool going = !context->Aborted;
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol && going; symbol = NextRecord(symbol)) {
    const int32_t textColour = colourStyle ? int32_t(colourStyle->RGB) : symbol->TextColour;
    int32_t kind = symbol->Type;
    const WarningSymbolTypeMap *typeRow = FindTypeRow(typeMap, symbol->Type);
    if (typeRow && FindTestRow(testMap, symbol->TestID) && typeRow->GlyphOverride >= 1) kind = typeRow->GlyphOverride;
    if (kind == kGlyphHidden) continue;
    ApplyStyle(attributes, glyphStyle);
    going = DrawWarningSymbolGlyph(context, symbol, kind, s, textColour) != 0;
    RestoreLineAttributes(attributes, saved);
    if (going && labelStyle && !Text(symbol->ShortText).empty()) {
      ApplyStyle(attributes, labelStyle);
      going = EmitLabel(context, symbol, s);
      RestoreLineAttributes(attributes, saved);
    }
  }
  context->Attributes = given;
  return going ? 1 : 0;
}

// ---- Grips and placement -----------------------------------------------------------------------------

int32_t DrawWarningSymbolGrips(DwgEntityGripList *grips, DwgEntity *entity, LinkedList *list, uint32_t gripKind) {
  if (!grips || !list) return 1;
  uint32_t index = 0;
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol; symbol = NextRecord(symbol), ++index) {
    if (symbol->Type == kGlyphHidden) continue;
    const sChar *tooltip = Text(symbol->Description).empty() ? symbol->ShortText : symbol->Description;
    DwgEntityGrip *grip = NewDwgEntityGrip(grips, entity, gripKind, index, &symbol->GripLocation, 0, sCharPtr(tooltip));
    if (!grip) continue;
    if (symbol->GripColour > 0) grip->Colour = symbol->GripColour;
    SetDwgEntityGripGlyph(grip, -1, 0.0);
  }
  return 1;
}

int32_t FixupWarningSymbolPosition(MelbrinCadEntity *object, LinkedList *list, DwgEntityGripList *grips) {
  if (!list) return -1;
  const double clearance = object ? 2.5 * MelbrinCadEntity::_1m(object) : 0.5;
  struct Place {
    sPoint centre;
    double radius;
  };
  std::vector<Place> places;
  places.reserve(kMaxPlaces);
  if (grips)
    for (auto *grip = static_cast<DwgEntityGrip *>(grips->Grips.Head); grip && places.size() < kMaxPlaces;
         grip = NextRecord(grip))
      places.push_back({grip->Point, clearance / 10.0});
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol; symbol = NextRecord(symbol)) {
    if (symbol->Type == kGlyphHidden) continue;
    sPoint at = symbol->Location;
    for (size_t i = 0; i < places.size();) {
      const double dx = at.x - places[i].centre.x, dy = at.y - places[i].centre.y;
      if (dx * dx + dy * dy >= places[i].radius * places[i].radius) {
        ++i;
        continue;
      }
      sPoint moved;
      VectorEnd(&at, kPlacementStep * clearance, kPlacementDirection, &moved);
      // Far from the origin a step can be lost in rounding: the point then stays where it is.
      if (moved.x == at.x && moved.y == at.y) break;
      at = moved;
      i = 0;
    }
    if (places.size() < kMaxPlaces) places.push_back({at, clearance});
    symbol->DisplayLocation = at;
    symbol->GripLocation = at;
  }
  return 1;
}
