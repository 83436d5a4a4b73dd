/*
** The check context of the roundabout validation, its limit checks and the rebuilding of the junction's
** warning list (see JTN_Validation.h).
**
** The warning list holds two kinds of warnings: those the calculation stages raise while they build the
** geometry (kept with the junction until the next geometry pass), and those of the validation, which are
** rebuilt from scratch every time. They are told apart by their test id.
*/
#include "jtn/JTN_Validation.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_NUMBERS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Grips.h"
#include "jtn/JTN_Warnings.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr int32_t kTextLane = 10984;  // "Lane %1"
// The display row's state of a value over its limit, of one under it, and its two fixed fields.
constexpr int32_t kDisplayStateOver = 1;
constexpr int32_t kDisplayStateUnder = 65535;
constexpr int32_t kDisplayImage = -1;
constexpr int32_t kDisplayFormat = 17;
// Half a millimetre in micrometres: the slack of a length check.
constexpr double kLengthTolerance = 0.5 * 1000.0;
// Fallback factors when a drawing names no unit: metres, kilometres per hour, degrees.
constexpr double kMetreFactor = 1e6;
[[maybe_unused]] constexpr double kKmhFactor = 1e9 / 3600.0;
[[maybe_unused]] constexpr double kDegreeFactor = 1000.0;

// A null source becomes an empty string, so callers can hand over optional texts directly. The
// size is a count of characters, not bytes.
void CopyText(char16_t *to, int32_t chars, const char16_t *from) {
  if (!from) from = u"";
  WStrCpy(to, size_t(chars), from);
}

// The scan ends at the count or at the first negative test id, whichever comes first, so rows
// behind such an entry are not seen.
bool HasTestRow(int16_t test) {
  int32_t count = 0;
  const WarningSymbolTestIDMap *map = GetJunctionWarningSymbolTestIDMap(&count);
  for (int32_t i = 0; i < count && map[i].TestID >= 0; ++i)
    if (map[i].TestID == test) return true;
  return false;
}

// The standard given with the call wins over the context's default. The result is null when
// neither is set, so both check functions test it before reading a limit.
const DesignStandardsValue *ValueOf(const JunctionCheckContext *context, const DesignStandardsValue *standard) {
  return standard ? standard : context->DefaultValue;
}

// The unit is looked for in the call, then in the context, then in the drawing's reporting units.
// A missing unit or a factor that is not positive ends in the metre factor, so callers can divide
// by the result without testing for zero.
double UnitFactor(const JunctionCheckContext *context, const ScalingUnitDetails *unit) {
  if (!unit) unit = context->Unit;
  if (!unit && context->Junction && context->Junction->HostData.Settings)
    unit = context->Junction->HostData.Settings->ReportingUnits;
  return unit && unit->Factor > 0.0 ? unit->Factor : kMetreFactor;
}

// Shared body of the minimum and maximum checks. It returns 1 when the value breaks the limit and
// 0 when it passes or cannot be checked, which includes a missing junction. The outcome of adding
// the warning does not change the result.
int32_t CheckInt(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                 const DesignStandardsValue *standard, bool maximum) {
  if (!context || !context->Junction) return 0;
  const DesignStandardsValue *ranged = ValueOf(context, standard);
  int32_t limit = 0;
  // A limit that cannot be read counts as no limit: the value passes without a warning.
  if (!ranged || GetDesignStandardsValueLong(context->Junction, ranged, maximum ? DSV_Max : DSV_Min, &limit, nullptr) != 1)
    return 0;
  // The comparison is strict and has no slack: with a maximum of 3, the value 3 passes and 4 is
  // reported.
  if (maximum ? !(value > limit) : !(value < limit)) return 0;
  AddCheckWarning(context, maximum ? kWarningTypeTooLarge : kWarningTypeTooSmall, test, arm, lane, nullptr, nullptr,
                  &value, &limit, nullptr, nullptr, int16_t(maximum ? 1 : -1));
  if (JunctionCheckDisplayRow *row = context->DisplayRow) {
    // The difference of two 32-bit values needs 33 bits.
    const int64_t difference = int64_t(value) - limit;
    // Only the maximum case needs a plus written out, as a negative number brings its own sign.
    // Value 5 over limit 3 gives "+2", value 1 under limit 2 gives "-1".
    WStrCpy(row->Difference, std::size(row->Difference),
            WFormatString(maximum ? u"+%lld" : u"%lld", static_cast<long long>(difference)).c_str());
    // Passing null for the difference keeps the signed text just written, and only the value and
    // limit texts are filled.
    SetCheckDisplayIntTexts(context, nullptr, &value, &limit);
    row->State = difference > 0 ? kDisplayStateOver : kDisplayStateUnder;
    row->Image = kDisplayImage;
    row->Format = kDisplayFormat;
  }
  return 1;
}

// Works like the integer check, but with a slack and unit conversion, and with -1 instead of 0
// when there is no junction. The value must come in the junction's units, or in those of the scale
// when one is given.
int32_t CheckDouble(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                    const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit, bool maximum) {
  if (!context || !context->Junction) return -1;
  const DesignStandardsValue *ranged = ValueOf(context, standard);
  double limit = 0.0;
  if (!ranged || GetDesignStandardsValue(context->Junction, ranged, maximum ? DSV_Max : DSV_Min, &limit, nullptr) != 1)
    return 0;
  const double f = JunctionUnitFactor(context->Junction);
  limit *= f;
  // Limit and slack are brought to the units of the value before comparing. With a factor f of
  // 0.001, a stored maximum of 4,000,000 becomes 4000 and the slack 0.5, so 4000.4 passes and 4001
  // is reported.
  double tolerance = kLengthTolerance * f, divisor = f;
  if (scale && *scale != 0.0) {
    // Dividing by f takes the junction factor out again before the caller's scale goes in. Limit,
    // slack and divisor have to change together, or the comparison and the displayed numbers would
    // use different units.
    limit = limit / f * *scale;
    tolerance = tolerance / f * *scale;
    divisor = *scale;
  }
  // Written as a negated comparison, so a value that is not a number counts as passing and raises
  // no warning.
  if (maximum ? !(value > limit + tolerance) : !(value < limit - tolerance)) return 0;
  const double factor = UnitFactor(context, unit);
  // Dividing by the divisor returns to the stored units, and dividing by the unit factor gives the
  // displayed ones. In the example above, 4001 / 0.001 / 1,000,000 is shown as 4.001 against a
  // limit of 4.
  const double shownValue = value / divisor / factor, shownLimit = limit / divisor / factor;
  // Null means that no text was set. An empty text that was set on purpose is still passed on.
  const char16_t *unitText = context->HasUnitText ? context->UnitText : nullptr;
  AddCheckWarning(context, maximum ? kWarningTypeTooLarge : kWarningTypeTooSmall, test, arm, lane, &shownValue,
                  &shownLimit, nullptr, nullptr, unit ? unit : context->Unit, unitText, int16_t(maximum ? 1 : -1));
  if (JunctionCheckDisplayRow *row = context->DisplayRow) {
    char16_t text[kCheckTextChars];
    GetCheckUnitText(context, text, kCheckTextChars);
    const double difference = shownValue - shownLimit;
    SetCheckDisplayDoubleTexts(context, &difference, &shownValue, &shownLimit, text);
    row->State = difference > 0.0 ? kDisplayStateOver : kDisplayStateUnder;
    row->Image = kDisplayImage;
    row->Format = kDisplayFormat;
  }
  return 1;
}

// The pointer to member selects which unit of the drawing settings is wanted, so speed and angle
// share one lookup. Without a junction, settings or that unit, the metric default of the given
// type is used.
ScalingUnitDetails *DrawingUnitOr(const Junction *junction, ScalingUnitDetails *DrawingSettings::*member,
                                  uint32_t type) {
  const DrawingSettings *settings = junction ? junction->HostData.Settings : nullptr;
  if (settings && settings->*member) return settings->*member;
  return FindDefaultUnit(type, MEASURE_Metric);
}

}  // namespace

// ---- Context ------------------------------------------------------------------------------------------

void InitJunctionCheckContext(JunctionCheckContext *context, Junction *junction) {
  if (!context) return;
  *context = JunctionCheckContext{};
  // The reset above also clears the texts, the display row and the default value, so nothing
  // carries over from an earlier use. With a null junction the context stays in that state and
  // AddCheckWarning returns -1.
  context->Junction = junction;
  if (!junction) return;
  // This points at the list inside the junction, so the context must not be used after the
  // junction is gone.
  context->Warnings = &junction->HostData.WarningSymbols;
  context->Standard = junction->Standard;
  // A null unit is allowed here: UnitFactor and GetCheckUnitText then turn to the drawing's
  // reporting units.
  context->Unit = junction->Standard ? junction->Standard->EditingUnits : nullptr;
  context->Location = junction->Location;
}

void SetCheckTexts(JunctionCheckContext *context, const char16_t *name, const char16_t *second) {
  if (!context) return;
  CopyText(context->Name, kCheckNameChars, name);
  CopyText(context->ArmText, kCheckTextChars, second);
  // The lane text is cleared so that a lane set for an earlier check does not show up in the next
  // warnings.
  context->LaneText[0] = 0;
}

void SetCheckNameAndLane(JunctionCheckContext *context, const char16_t *name, int32_t textID, int32_t lane) {
  if (!context) return;
  CopyText(context->Name, kCheckNameChars, name);
  // Both texts are emptied first, since an id or lane of zero or less skips its step below and
  // must not leave the old text.
  context->ArmText[0] = context->LaneText[0] = 0;
  if (textID > 0) GetPNCoreString(uint32_t(textID), context->ArmText, int32_t(sizeof context->ArmText), nullptr,
                                  nullptr, nullptr, nullptr);
  if (lane > 0) {
    char16_t number[16];
    // The lane number replaces the placeholder, so lane 2 reads "Lane 2" in an English text table.
    GetPNCoreString(kTextLane, context->LaneText, int32_t(sizeof context->LaneText),
                    FormatLong(lane, number, std::size(number)), nullptr, nullptr, nullptr);
  }
}

// Null switches the display output off. The context keeps only the pointer, so the row must stay
// valid while checks run.
void SetCheckDisplayRow(JunctionCheckContext *context, JunctionCheckDisplayRow *row) {
  if (context) context->DisplayRow = row;
}

void SetCheckUnit(JunctionCheckContext *context, ScalingUnitDetails *unit) {
  if (context) context->Unit = unit;
}

void SetCheckUnitText(JunctionCheckContext *context, const char16_t *text) {
  if (!context) return;
  // Null and empty differ: null goes back to the description of the unit, while an empty text
  // shows no unit at all.
  context->HasUnitText = text != nullptr;
  CopyText(context->UnitText, kCheckTextChars, text);
}

// The default serves the checks that are called with a null standard.
void SetCheckDefaultValue(JunctionCheckContext *context, const DesignStandardsValue *value) {
  if (context) context->DefaultValue = value;
}

// The point is copied. Null keeps the present location, which starts as that of the junction.
void SetCheckLocation(JunctionCheckContext *context, const sPoint *point) {
  if (context && point) context->Location = *point;
}

// A text set by the caller comes before the unit's own description. The buffer holds an empty
// string when there is no context or the description cannot be obtained.
void GetCheckUnitText(const JunctionCheckContext *context, char16_t *buffer, int32_t bufferChars) {
  if (!buffer || bufferChars < 1) return;
  buffer[0] = 0;
  if (!context) return;
  if (context->HasUnitText) {
    CopyText(buffer, bufferChars, context->UnitText);
    return;
  }
  const ScalingUnitDetails *unit = context->Unit;
  if (!unit && context->Junction && context->Junction->HostData.Settings)
    unit = context->Junction->HostData.Settings->ReportingUnits;
  if (GetUnitDescription(unit, buffer, bufferChars) != 1) buffer[0] = 0;
}

// Null leaves the matching text of the row as it is, so a caller can update single fields. Without
// a row the call does nothing.
void SetCheckDisplayIntTexts(JunctionCheckContext *context, const int32_t *difference, const int32_t *value,
                             const int32_t *limit) {
  JunctionCheckDisplayRow *row = context ? context->DisplayRow : nullptr;
  if (!row) return;
  if (difference) FormatLong(*difference, row->Difference, std::size(row->Difference));
  if (value) FormatLong(*value, row->Value, std::size(row->Value));
  if (limit) FormatLong(*limit, row->Limit, std::size(row->Limit));
}

void SetCheckDisplayDoubleTexts(JunctionCheckContext *context, const double *difference, const double *value,
                                const double *limit, const char16_t *unitText) {
  JunctionCheckDisplayRow *row = context ? context->DisplayRow : nullptr;
  if (!row) return;
  const char16_t *units = unitText ? unitText : u"";
  if (difference) FormatDoubleUnits(*difference, units, 0, 2, 0, row->Difference, std::size(row->Difference));
  if (value) FormatDoubleUnits(*value, units, 0, 2, 0, row->Value, std::size(row->Value));
  if (limit) FormatDoubleUnits(*limit, units, 0, 2, 0, row->Limit, std::size(row->Limit));
}

// ---- Limit checks -------------------------------------------------------------------------------------

int32_t CheckIntBelowMin(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                         const DesignStandardsValue *standard) {
  return CheckInt(context, test, arm, lane, value, standard, false);
}

int32_t CheckIntAboveMax(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                         const DesignStandardsValue *standard) {
  return CheckInt(context, test, arm, lane, value, standard, true);
}

int32_t CheckIntLimits(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                       const DesignStandardsValue *standard) {
  const int32_t below = CheckIntBelowMin(context, test, arm, lane, value, standard);
  // The maximum is tried only when the minimum was kept, so one call raises at most one warning.
  return below != 0 ? below : CheckIntAboveMax(context, test, arm, lane, value, standard);
}

int32_t CheckDoubleBelowMin(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                            const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit) {
  return CheckDouble(context, test, arm, lane, value, standard, scale, unit, false);
}

int32_t CheckDoubleAboveMax(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                            const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit) {
  return CheckDouble(context, test, arm, lane, value, standard, scale, unit, true);
}

int32_t CheckDoubleLimits(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                          const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit) {
  const int32_t below = CheckDoubleBelowMin(context, test, arm, lane, value, standard, scale, unit);
  // Any result other than 0 ends the check here, including the -1 for a missing junction.
  return below != 0 ? below : CheckDoubleAboveMax(context, test, arm, lane, value, standard, scale, unit);
}

// Returns 1 when the warning was added, 0 when the test has no row in the symbol map, and -1
// without a list or when adding fails. Callers fill either the floating-point pair or the integer
// pair and pass null for the other.
int32_t AddCheckWarning(JunctionCheckContext *context, int16_t type, int16_t test, int16_t arm, int16_t lane,
                        const double *value, const double *limit, const int32_t *valueLong, const int32_t *limitLong,
                        ScalingUnitDetails *unit, const char16_t *unitText, int16_t minMax) {
  if (!context || !context->Warnings) return -1;
  if (!HasTestRow(test)) return 0;
  WarningSymbol *symbol = nullptr;
  WarningSymbolData data{};
  data.Type = type;
  data.TestID = test;
  data.CustomID1 = arm;
  data.CustomID2 = lane;
  data.EntityName = context->Name;
  data.EntitySubName1 = context->ArmText;
  data.EntitySubName2 = context->LaneText;
  data.ActualValue = value;
  data.TestValue = limit;
  data.ActualValueLong = valueLong;
  data.TestValueLong = limitLong;
  data.Location = &context->Location;
  data.HostData = context->Junction ? &context->Junction->HostData : nullptr;
  data.Units = unit;
  data.UnitText = unitText;
  // The address of the local pointer goes in so that the new record can be reached afterwards. It
  // is used only after a result of 1.
  data.Symbol = &symbol;
  if (AddWarningSymbolData(context->Warnings, &data) != 1) return -1;
  // The sign records which side was broken: the checks pass 1 for above the maximum and -1 for
  // below the minimum.
  symbol->MinMax = minMax;
  return 1;
}

ScalingUnitDetails *CheckSpeedUnit(const Junction *junction) {
  return DrawingUnitOr(junction, &DrawingSettings::ReportingSpeedUnits, UNITTYPE_Speed);
}

ScalingUnitDetails *CheckAngleUnit(const Junction *junction) {
  return DrawingUnitOr(junction, &DrawingSettings::ReportingAngularUnits, UNITTYPE_Angle);
}

// Takes no junction, because the percent unit does not come from the drawing settings.
ScalingUnitDetails *CheckPercentUnit() { return FindDefaultUnit(UNITTYPE_Percent, MEASURE_Metric); }

// ---- The exception list -------------------------------------------------------------------------------

int32_t CreateJunctionExceptionList(Junction *junction) {
  if (!junction) return -1;
  LinkedList *list = &junction->HostData.WarningSymbols;
  // The stored exceptions (the calculation's own warnings) are held apart while the list is dropped.
  LinkedList stored{};
  for (auto *symbol = static_cast<WarningSymbol *>(list->Head); symbol;) {
    // The next record is fetched before the current one moves, as relinking it into the other list
    // changes its links.
    auto *next = NextRecord(symbol);
    if (!IsValidationWarningTest(symbol->TestID)) {
      RemoveFromList(symbol);
      AddToLList(symbol, &stored);
    }
    symbol = next;
  }
  // Only validation warnings are left here. They have to go before the validation runs again, or
  // each rebuild would add them a second time.
  DropWarningSymbolList(list);
  // Takes the head until the list is empty, which works because removing a record moves the head
  // on.
  while (auto *symbol = static_cast<WarningSymbol *>(stored.Head)) {
    RemoveFromList(symbol);
    AddToLList(symbol, list);
  }
  DropWarningSymbolList(&stored);
  // Other junction types get no validation, so their list ends up with just the calculation's
  // warnings.
  if (junction->Type == JUNCTION_Roundabout) ValidateRoundabout(junction);
  // The grips are needed only to place warning symbols, so an empty list skips the work. The grip
  // list is temporary and is released before leaving.
  if (list->Head) {
    DwgEntityGripList grips{};
    DefineJunctionGrips(junction, &grips);
    FixupWarningSymbolPosition(junction, list, &grips);
    ReleaseDwgEntityGripList(&grips);
  }
  return 1;
}

// Decides what a rebuild drops. A new validation test must be covered by a range, or its old
// warnings would be kept and raised again. A calculation test put in a range would lose its
// warnings until the next geometry pass.
bool IsValidationWarningTest(int16_t test) {
  // Inclusive ranges of the tests the validation raises; the calculation stages raise 3, 23, 24, 33,
  // 67, 88, 89, 146, 158, 202 to 207, 225, 226, 235, 236, 265 to 270, 273 to 284, 287, 288, 310, 311 and
  // the failure texts of arms, which all stay.
  static constexpr int16_t kRanges[][2] = {
      {1, 2},     {6, 8},     {13, 22},   {25, 25},   {30, 31},   {34, 34},   {40, 45},   {50, 54},
      {60, 65},   {70, 71},   {80, 87},   {90, 106},  {110, 115}, {130, 135}, {140, 145}, {150, 157},
      {159, 164}, {170, 178}, {190, 201}, {208, 224}, {230, 234}, {240, 264}, {271, 272}, {285, 286},
      {290, 293}, {300, 300}, {312, 317}, {320, 325}, {330, 335}, {340, 344}, {350, 363},
  };
  for (const auto &range : kRanges)
    if (test >= range[0] && test <= range[1]) return true;
  return false;
}
