/*
** The roundabout validation: the check context with its limit checks against the design standard
** (jtn/JTN_Validation.cpp), the whole-roundabout checks (jtn/JTN_ValidateRoundabout.cpp), the fastest-
** path radius and design-vehicle checks (jtn/JTN_FastestPathChecks.cpp), the sign checks
** (jtn/JTN_SignageChecks.cpp) and the road-marking checks (jtn/JTN_LinageChecks.cpp). Every failure is a
** warning symbol on the junction's warning list, described by the tables of jtn/JTN_Warnings.h.
**
** Surprising on purpose:
**   - A limit the standard does not define passes; the maximum is only tried when the minimum passed.
**   - Limit checks of lengths allow half a millimetre (500 stored units) either way; a scaled check turns
**     the limit and that slack into its units together (half a degree, half a percent, half a ratio
**     unit, 0.5 mm/s). The fastest-path radius and speed checks allow nothing.
**   - Display values are the value and the limit divided by the scale (else by the drawing-unit factor)
**     and then by the unit's factor: stored integers become the unit's numbers.
*/
#pragma once
#include "db/DB_WarningSymbols.h"
#include "inc/LIB_JTN.h"

#include <cstdint>

struct ScalingUnitDetails;

// Warning types the checks raise.
constexpr int16_t kWarningTypeGeometry = 0;
constexpr int16_t kWarningTypeSetup = 1;
constexpr int16_t kWarningTypeProvenance = 2;
constexpr int16_t kWarningTypeMarkingSolution = 3;
constexpr int16_t kWarningTypeTooSmall = 30;
constexpr int16_t kWarningTypeTooLarge = 33;

constexpr int32_t kCheckNameChars = 100;  // 99 and the end
constexpr int32_t kCheckTextChars = 50;   // 49 and the end
constexpr int32_t kCheckDisplayTextChars = 64;

// Where a check also writes its result for a list: the difference, the value and the limit as texts,
// a state (1 when the difference is above 0, else 65535) and two fields the list reads (-1 and 17).
struct JunctionCheckDisplayRow {
  char16_t Difference[kCheckDisplayTextChars];
  char16_t Value[kCheckDisplayTextChars];
  char16_t Limit[kCheckDisplayTextChars];
  int32_t State;
  int32_t Image;
  int32_t Format;
};

// The working record of one validation run.
struct JunctionCheckContext {
  const JunctionStandard *Standard;
  const DesignStandardsValue *DefaultValue;  // checked when a check names no value
  ScalingUnitDetails *Unit;                  // the standard's editing unit: lengths are shown in it
  ::Junction *Junction;
  LinkedList *Warnings;                      // the junction's warning list
  JunctionCheckDisplayRow *DisplayRow;       // optional
  int16_t TestID;
  int16_t ArmNumber;
  int16_t LaneNumber;
  char16_t Name[kCheckNameChars];
  char16_t ArmText[kCheckTextChars];
  char16_t LaneText[kCheckTextChars];
  char16_t UnitText[kCheckTextChars];
  bool HasUnitText;
  sPoint Location;  // where the next warning is placed
};

// ---- Context ------------------------------------------------------------------------------------------

// A context for the junction (its warning list, its standard and the standard's editing unit).
void InitJunctionCheckContext(JunctionCheckContext *context, Junction *junction);
// name (up to 99 characters) and second (up to 49) as the texts; the third text cleared. Null: empty.
void SetCheckTexts(JunctionCheckContext *context, const char16_t *name, const char16_t *second);
// name; the built-in text of textID when above 0 as the second text; "Lane %1" with the lane above 0.
void SetCheckNameAndLane(JunctionCheckContext *context, const char16_t *name, int32_t textID, int32_t lane);
void SetCheckDisplayRow(JunctionCheckContext *context, JunctionCheckDisplayRow *row);
void SetCheckUnit(JunctionCheckContext *context, ScalingUnitDetails *unit);
// The unit text (up to 49 characters) shown instead of the unit's abbreviation; null clears it.
void SetCheckUnitText(JunctionCheckContext *context, const char16_t *text);
void SetCheckDefaultValue(JunctionCheckContext *context, const DesignStandardsValue *value);
void SetCheckLocation(JunctionCheckContext *context, const sPoint *point);
// The unit text when set, else the description of the context's unit, else of the drawing's reporting
// unit; empty when none. bufferChars counts characters with the end.
void GetCheckUnitText(const JunctionCheckContext *context, char16_t *buffer, int32_t bufferChars);
// Up to three values ("%d") into the display row; nothing without one.
void SetCheckDisplayIntTexts(JunctionCheckContext *context, const int32_t *difference, const int32_t *value,
                             const int32_t *limit);
// Up to three values (two decimals and the unit text) into the display row.
void SetCheckDisplayDoubleTexts(JunctionCheckContext *context, const double *difference, const double *value,
                                const double *limit, const char16_t *unitText);

// ---- Limit checks -------------------------------------------------------------------------------------
// Each: test id, arm and lane numbers, current value, the standard's ranged value (null: the context's
// default), scale (null: lengths, times the drawing-unit factor) and unit (null: the context's). 1 when a
// warning was raised, 0 when the value passed or the limit is not defined, -1 (doubles) without a junction.

int32_t CheckIntBelowMin(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                         const DesignStandardsValue *standard);
int32_t CheckIntAboveMax(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                         const DesignStandardsValue *standard);
int32_t CheckIntLimits(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, int32_t value,
                       const DesignStandardsValue *standard);
int32_t CheckDoubleBelowMin(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                            const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit);
int32_t CheckDoubleAboveMax(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                            const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit);
int32_t CheckDoubleLimits(JunctionCheckContext *context, int16_t test, int16_t arm, int16_t lane, double value,
                          const DesignStandardsValue *standard, const double *scale, ScalingUnitDetails *unit);

// A warning of the context's texts and point: type and test with the arm and lane numbers, values
// optional (doubles shown with unitText when given, else the unit's abbreviation). A test without a row
// in the junction's test table adds nothing (0). 1 when added; -1 without a context list or memory.
int32_t AddCheckWarning(JunctionCheckContext *context, int16_t type, int16_t test, int16_t arm, int16_t lane,
                        const double *value, const double *limit, const int32_t *valueLong,
                        const int32_t *limitLong, ScalingUnitDetails *unit, const char16_t *unitText,
                        int16_t minMax);

// The drawing's units of the kinds the checks show (the built-in default when the drawing names none):
// speed, angle, and the unit that shows a percentage or a ratio as it stands.
ScalingUnitDetails *CheckSpeedUnit(const Junction *junction);
ScalingUnitDetails *CheckAngleUnit(const Junction *junction);
ScalingUnitDetails *CheckPercentUnit();

// ---- The checks -----------------------------------------------------------------------------------------

// Every check of a roundabout against its standard (the context made here). 1; 0 without memory for
// the working record; -1 for a null junction or one that is not a roundabout.
int32_t ValidateRoundabout(Junction *junction);
// The fastest-line radii and speeds per arm against the standard. False without junction or standard.
bool CheckFastestPathRadii(Junction *junction, const JunctionStandard *standard);
// The design vehicles: mandatory ones enabled, each enabled one fitting the circulatory road and lanes.
// Returns false.
bool CheckDesignVehicles(Junction *junction);
// The sign checks of the junction's locations. 1, or -1 when a check could not add its warning; 1 for a
// null argument.
int32_t CheckJunctionSignage(Junction *junction, JunctionCheckContext *context);
// The road-marking checks. 1 (also for a null argument).
int32_t CheckJunctionLinage(Junction *junction, JunctionCheckContext *context);
// One enabled marking's offsets against its standard row. True.
bool CheckLinageLimits(MelbrinLinage *marking, JunctionCheckContext *context);
// True for a test id that the validation raises (its warnings are rebuilt by every validation; all
// others are the calculation's own and are kept).
bool IsValidationWarningTest(int16_t test);
