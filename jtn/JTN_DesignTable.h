/*
** The design-value tables of a roundabout (jtn/JTN_DesignTable.cpp): what the junction module writes
** into its head-up displays before they are drawn. The junction table has one strip of row labels and one
** strip per arm of the ordered arm table; an arm's own table is a single strip whose lines carry their
** labels. Which lines exist is told by the display mask (HUDData.Flags) and the extra mask
** (HUDData.Flags2); values are shown in the drawing's reporting units and coloured by how they compare
** with the junction standard.
**
** Units: radii and lengths held in database units are divided by the drawing-unit factor and by the
** factor of the reporting length unit; speeds of the arm's records are already in the reporting speed
** unit; capacity-model lengths are metres and their entry angle degrees. Without drawing settings the
** units are metres, km/h and degrees.
**
** Surprising on purpose:
**   - A strip of the table (cHeadUpDisplay "row") is a column of the design table, and its lines (the
**     table's "columns") are the design table's rows.
**   - The junction table shows arm columns without labels (mask bit 8) and never the junction-name line;
**     its first line holds the junction's name over the labels and each arm's name over its values.
**   - A rating is amber (31) at exactly the standard's maximum when the standard has a warning band; only
**     a value beyond the range is red (1).
**   - The style of an arm's column after a capacity-program run (1 warning, 2 no marker, 3 cross) is kept
**     as the strip's marker kind.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// HUDData.Flags: the display mask.
enum JunctionDisplayMaskBit : uint32_t {
  JHUD_On = 0x1,
  JHUD_NoLabels = 0x8,
  JHUD_EmptyResultRows = 0x10,  // result rows shown even for kinds the roundabout does not deliver
  JHUD_NoRatingColours = 0x20,
  JHUD_JunctionName = 0x100,
  JHUD_ArmName = 0x200,
  JHUD_FastestLineRadius = 0x100000,
  JHUD_FastestLineSpeed = 0x200000,
  JHUD_CapacityGeometry = 0x400000,
  JHUD_Sequence = 0x800000,
  JHUD_LOS = 0x1000000,
  JHUD_RFC = 0x2000000,
  JHUD_Queue = 0x4000000,
  JHUD_Delay = 0x8000000,
  JHUD_InscribedDiameter = 0x10000000,
  JHUD_IslandDiameter = 0x20000000,
  JHUD_ApronDiameter = 0x40000000,
};
constexpr uint32_t kJHUDRowBits = 0xFF3FFF00;  // any of these asks for a line
constexpr uint32_t kJHUDResultBits = JHUD_LOS | JHUD_RFC | JHUD_Queue | JHUD_Delay;
constexpr uint32_t kJHUDDiameterBits = JHUD_InscribedDiameter | JHUD_IslandDiameter | JHUD_ApronDiameter;
// HUDData.Flags2: the extra mask.
constexpr uint32_t kJHUD2R1MaxRadius = 16;
constexpr uint32_t kJHUD2R1MaxSpeed = 32;
constexpr uint32_t kJHUD2Deflection = 64;
// The style attribute of the tables.
constexpr int32_t kJunctionTableAttribute = 20023;

// Colour codes of the ratings.
constexpr int32_t kRateDefault = 7;
constexpr int32_t kRateOutside = 1;
constexpr int32_t kRateWarning = 31;
constexpr int32_t kRateInside = 18;

// One path radius row: the number of the arm's radius record and of the standard's values, the mask bits
// of its radius and speed and their label texts.
struct JunctionPathRadiusRow {
  int32_t Number;
  uint32_t RadiusBit;
  uint32_t SpeedBit;
  int32_t RadiusTextID;
  int32_t SpeedTextID;
};
extern const JunctionPathRadiusRow kJunctionPathRadiusRows[5];
// The standard's fastest-line values and warning percentages are those of row number 9.
constexpr int32_t kFastestLineRowNumber = 9;

// UpdateJunctionHeadUpDisplay (jtn/JTN_CALC.h): a roundabout's FillRoundaboutHeadUpDisplay; -1 for an
// intersection; 0 for anything else.
// The arm's own table (arm given) or the junction table. 1 when filled or when nothing is to be shown; -1
// without a roundabout or when the table cannot be laid out.
int32_t FillRoundaboutHeadUpDisplay(JunctionRoundabout *roundabout, JunctionArm *arm);
// The arm's own table: none for a deleted arm or one without entry (1 all the same).
int32_t FillArmHeadUpDisplay(JunctionRoundabout *roundabout, JunctionArm *arm);

// The row writers: each adds its lines to strip `strip` from *line on (advancing it). mask and extra
// are the table's working masks. The number of lines added.
int32_t AddHeadUpDisplayRowLabels(JunctionRoundabout *roundabout, cHeadUpDisplay *table, int32_t strip, int32_t *line,
                                  uint32_t mask, uint32_t extra);
int32_t FillArmHeadUpDisplayColumn(JunctionRoundabout *roundabout, JunctionArm *arm, cHeadUpDisplay *table,
                                   int32_t strip, int32_t *line, uint32_t mask, uint32_t extra);
int32_t AddIslandDiameterRows(JunctionRoundabout *roundabout, cHeadUpDisplay *table, int32_t strip, int32_t *line,
                              uint32_t mask);
int32_t AddArcadyResultRows(JunctionRoundabout *roundabout, JunctionArm *arm, cHeadUpDisplay *table, int32_t strip,
                            int32_t *line, uint32_t mask);

// Lines a table of these masks needs (see the file comment); 0 for null.
int32_t CountHeadUpDisplayRows(const Junction *junction, uint32_t mask, uint32_t extra);

// Rates value (in display units) against the standard value (internal units, scaled by the reporting
// length unit, or speed unit with speed set): *ratio, *colour and *colour2 (7 when not rated). 1 when the
// standard has a minimum or a maximum, else 0. Outputs may be null.
int32_t RateDesignValue(const Junction *junction, double value, bool speed, const DesignStandardsValue *standard,
                        double *ratio, int32_t *colour, int32_t *colour2);
// Rates the radius (when radiusFlag) and the speed (when speedFlag) of a path row (1..5 or 9); the larger
// ratio wins, the radius on a tie. True when either was rated.
bool RateArmPathValues(const Junction *junction, bool radiusFlag, double radius, bool speedFlag, double speed,
                       int32_t rowNumber, double *ratio, int32_t *colour, int32_t *colour2);
// The standard's radius (speed) value of a path row, its default replaced by 1000 x the junction's warning
// percentage of that row (a fraction, 0.1 for 10 %), or without a default when that is not positive.
// False (out zeroed) without a roundabout standard or for another row number.
bool GetPathStandardValue(const Junction *junction, int32_t rowNumber, bool speed, DesignStandardsValue *out);
