/*
** Scaling units: the 20 built-in display units, the block's units list (ScalingUnitDetails records,
** struct id 300) and the lookups and formatting that every module uses to show or read a quantity.
**
** The engine keeps every quantity in internal units: lengths in micrometres, speeds in micrometres per
** second, angles in thousandths of a degree, times in milliseconds, accelerations in micrometres per
** second squared, percentages in thousandths of a percent. A unit's Factor is internal units per one
** unit, so a displayed value is internal / Factor.
**
** Unit records live in the block's units list and are never owned by the records that point at them.
*/
#pragma once
#include "inc/StructHeader.h"

#include <cstddef>
#include <cstdint>

// Unit types.
enum ScalingUnitType : uint32_t {
  UNITTYPE_Length = 1,
  UNITTYPE_Speed = 2,
  UNITTYPE_Angle = 3,
  UNITTYPE_Time = 4,
  UNITTYPE_Acceleration = 5,
  UNITTYPE_Percent = 7,
};

// Measurement-system bits of a unit's mask: the default unit of its type in that system.
enum MeasurementSystemBit : uint32_t {
  MEASURE_Metric = 1,
  MEASURE_Imperial = 2,
};

struct ScalingUnitDetails {
  StructHeader Header;  // STRUCTID_ScalingUnitDetails
  uint32_t UnitID;
  uint32_t UnitType;    // ScalingUnitType
  uint32_t SystemMask;  // MeasurementSystemBit bits
  double Factor;        // internal units per one unit
};
static_assert(sizeof(ScalingUnitDetails) == 88);
static_assert(offsetof(ScalingUnitDetails, UnitID) == 64);
static_assert(offsetof(ScalingUnitDetails, Factor) == 80);

// Appends one unit per built-in row, in table order, to the block's units list. 1; -1 without a block
// or when memory runs out (the units made so far stay in the list).
int32_t CreateUnitsList();
// Frees the block's units list, clears its head and tail, and clears the eleven unit references of the
// block's template drawing settings. Returns 1. Other pointers to its units become invalid.
int32_t ReleaseUnitsList();

// The first unit of the list of that type whose mask has the system bit; null when none.
ScalingUnitDetails *FindDefaultUnit(uint32_t unitType, uint32_t systemBit);
// The first unit of the list with the same id, type and factor (exact); it gains the given unit's mask
// bits. Without one, a new unit with the given id, type, mask and factor is appended and returned.
// Null for a null unit or when memory runs out. The list owns the result.
ScalingUnitDetails *FindMatchingUnit(const ScalingUnitDetails *unit);
// 1 and the first unit of the list with that id (when unit is given), or -1 (unit set null).
int32_t FindScalingUnitFromID(uint32_t unitID, ScalingUnitDetails **unit);
// The unit at *index among the units of the type (a negative type counts every unit with a positive
// id; a negative index counts as 0): 1, the unit, and *index one past it; -1 when past the end.
int32_t EnumerateUnitsByType(int32_t *index, int32_t unitType, ScalingUnitDetails **unit);
// The first unit (of the type, unless unitType is 0) whose abbreviation equals text in upper case;
// null when none.
ScalingUnitDetails *FindUnitFromAbreviation(uint32_t unitType, const char16_t *text);
// The id of the built-in unit with that old user-interface name text id; 0 when none.
uint32_t FindUnitIDByOldUINameResourceID(uint32_t textID);

// The unit's abbreviation or description in the user-interface language, cut to bufferChars - 1
// characters. 1; -1 with an empty text for a null unit or an id not built in (nothing written without
// a buffer).
int32_t GetUnitAbbreviation(const ScalingUnitDetails *unit, char16_t *buffer, int32_t bufferChars);
int32_t GetUnitDescription(const ScalingUnitDetails *unit, char16_t *buffer, int32_t bufferChars);
// Writes value as "%f" (six decimals, zeros kept) followed directly by the unit's abbreviation, cut to
// bufferChars - 1 characters. The value is written as given, not converted. Nothing is written for a
// bufferChars below 3. Returns 1.
int32_t FormatUnitValue(const ScalingUnitDetails *unit, double value, char16_t *buffer, int32_t bufferChars);
// 1 when the built-in table marks the unit metric; -1 otherwise, for an id not built in, or for null.
int32_t ScalingUnitIsMetric(const ScalingUnitDetails *unit);
