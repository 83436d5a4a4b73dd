/*
** The sight-line tests of a roundabout and the required sight distance (jtn/JTN_SightLines.cpp): for each
** enabled visibility standard of the junction's standard (DesignStandard_Visibility, struct id 1651) and
** each arm, a visibility record (MelbrinVisibility, 1601, viz/VIZ_Memory.h) in the junction's visibility
** list with its subject and object, sight lines, visibility area, label and failure code. The tests are
** chosen by type from one constant table of eighteen rows, kept as data in its stored order.
**
** Units: points and lengths are database units; speeds database units per second (1 m/s = 1,000,000 at
** factor 1); angles radians anticlockwise from +x. k is the junction's drawing-unit factor (0 counts as
** 1): stored offsets are multiplied by it, FixedHeightMin/Max are not. s is +1 for right-hand traffic and
** -1 for left-hand; "forwards" on the circulatory carriageway is the sense in which alpha + s x theta
** grows.
**
** Surprising on purpose:
**   - A record is calculated only while its Flags have bit 0 (shown); a new record is made hidden.
**   - The circulatory test's subject angle is k x LongitudalOffset degrees back from the drawing's angle
**     base + 90 degrees: the grip divides by k again, so an edited value round-trips (stored files rely
**     on it).
**   - Records are never removed by a calculation; only DropArmVisibility and the junction's release free
**     them.
*/
#pragma once
#include "clay/CLAY_EquationData.h"
#include "inc/LIB_JTN.h"
#include "viz/VIZ_Memory.h"

#include <cstdint>
#include <string>

struct DwgEntityGrip;

// ---- Required sight distance -------------------------------------------------------------------------

// The formula of the equation's ControlID evaluated on the speed V (database units per second at factor
// 1): 1 V, 2 1/V, 10 and 11 the metric and imperial stopping sight distance, 14 and 15 the metric and
// imperial reaction distance (database units at factor 1). The parameter table gives t (row 0, column 1)
// and a (row 1, column 1) as stored; defaults 2.5 s, 3.4 m/s^2, 11.2 ft/s^2. 1 with *distance written;
// -1 (distance untouched) without an equation or out pointer, for another ControlID, and for a result
// that is not finite (1/V at V = 0), so that the caller keeps its fixed distance. Junction and arm are
// not used.
int32_t CalcStandardDistance(const EquationData *equation, Junction *junction, JunctionArm *arm, double V,
                             double *distance);
// The two stopping-sight-distance formulas; without an equation the defaults. 1.
int32_t CalcStoppingSightDistanceMetric(const EquationData *equation, Junction *junction, JunctionArm *arm, double V,
                                        double *distance);
int32_t CalcStoppingSightDistanceImperial(const EquationData *equation, Junction *junction, JunctionArm *arm,
                                          double V, double *distance);

// ---- The sight-test table ----------------------------------------------------------------------------

// Failure codes (text ids) a test writes into its record.
enum SightTestFailure : int32_t {
  SIGHTFAIL_FastestLines = 10166,
  SIGHTFAIL_Angle = 10167,
  SIGHTFAIL_VehiclePath = 10168,
  SIGHTFAIL_SameArm = 10169,
  SIGHTFAIL_OffsetLine = 10170,
  SIGHTFAIL_BeyondBlendPoint = 10173,
  SIGHTFAIL_Unavailable = 10178,
  SIGHTFAIL_Speed = 10179,
  SIGHTFAIL_Distance = 10180,
  SIGHTFAIL_ObjectLocation = 10181,
  SIGHTFAIL_Intersection = 10182,
  SIGHTFAIL_Configuration = 10183,
  SIGHTFAIL_Crosswalk = 10184,
  SIGHTFAIL_NextArm = 10185,
  SIGHTFAIL_PreviousArm = 10186,
};

// Record Flags bits set here beside viz's.
constexpr uint32_t kVisibilityGripsOffered = 0x2;  // bit 1
constexpr uint32_t kVisibilityFromStandard = 0x10; // bit 4, copied from the standard
constexpr uint32_t kVisibilityModified = 0x20;     // bit 5, its standard was edited by a grip
// Standard Flags bits.
constexpr int32_t kVisibilityStandardEnabled = 0x1;
constexpr int32_t kVisibilityStandardNoArea = 0x20;
// Arms the tests pass over.
constexpr uint32_t kSightTestSkippedArms = 0x1403;
// The flag word that makes CalculateJunctionVisibility take the junction's pending flags.
constexpr int32_t kSightTestsFromPending = 0x10000;

// (record, standard, junction, arm or null, flags to add): true when the record was built.
using SightTestFunction = bool (*)(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                   JunctionArm *arm, uint32_t flags);

struct SightTestRow {
  int32_t Type;                // -1 ends the table
  SightTestFunction Function;  // null: no record is made for the type
  int32_t TextID;              // 0: the fixed text
  const char16_t *FixedText;   // may be null
};

// The table in its stored order, ended by the -1 row.
const SightTestRow *GetSightTestTable();
// The first row of the type; null when none.
const SightTestRow *FindSightTest(int32_t type);
// The test's name: the built-in text of its id, else its fixed text, else "Unknown" (10481).
std::u16string GetSightTestName(int32_t type);

// The test functions (the table's rows).
bool UnavailableSightTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                          JunctionArm *arm, uint32_t flags);
bool ApproachStoppingSightDistanceTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags);
bool CirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                               JunctionArm *arm, uint32_t flags);
bool NextExitCrossingVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                    Junction *junction, JunctionArm *arm, uint32_t flags);
bool ForwardCirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                      Junction *junction, JunctionArm *arm, uint32_t flags);
bool BackwardCirculatoryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags);
bool ApproachCrossingVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                    Junction *junction, JunctionArm *arm, uint32_t flags);
bool BackwardFastestLineVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                       Junction *junction, JunctionArm *arm, uint32_t flags);
bool MinimumBackwardFastestLineVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard,
                                              Junction *junction, JunctionArm *arm, uint32_t flags);
bool PreviousEntryVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                 JunctionArm *arm, uint32_t flags);
bool PreviousEntryLineOfSightTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                                  JunctionArm *arm, uint32_t flags);
bool AdhocVisibilityTest(MelbrinVisibility *record, DesignStandard_Visibility *standard, Junction *junction,
                         JunctionArm *arm, uint32_t flags);

// ---- Entries -----------------------------------------------------------------------------------------

// CalculateJunctionVisibility (slot 11304) is declared in jtn/JTN_CALC.h, ValidateJunctionVisibility
// (slot 11336) in jtn/JTN_DRAW.h and DropArmVisibility in inc/LIB_JTN.h.

// Moves the subject of a circulatory record (type 2) to the point: the record gets its private standard
// copy (bit 5 "Modified") with the subject's angle and lane, and is recalculated. 1; -1 (nothing
// changed) for a null argument, a grip whose record is not a 1601 record, a standard not found or not
// of type 2.
int32_t ProcessVisibilitySubjectGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);
// The object grip cannot be moved: -1.
int32_t ProcessVisibilityObjectGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *point);

// ---- Parts of the tests (exposed for the tests) --------------------------------------------------------

// The record of (junction, arm, standard) in the junction's list (its polyline lists emptied when
// clear); without one a new initialised record appended when create, else null.
MelbrinVisibility *FindOrCreateJunctionVisibility(Junction *junction, JunctionArm *arm,
                                                  DesignStandard_Visibility *standard, bool create, bool clear);
// The non-empty ones of the junction's title, the arm's name and the standard's name joined by " - ",
// at most 250 units.
std::u16string BuildJunctionVisibilityName(const Junction *junction, const JunctionArm *arm,
                                           const DesignStandard_Visibility *standard);
// The design speed (database units per second) of the standard's SpeedMethod, or of method when it is
// not negative; 1.0 in place of a non-positive speed when the distance needs none.
double CalcSightTestSpeed(Junction *junction, JunctionArm *arm, const DesignStandard_Visibility *standard,
                          int32_t method = -1);
// The required distance (database units) at speed V, of the standard's DistanceMethod or of method when
// it is not negative; times k.
double CalcSightTestDistance(Junction *junction, JunctionArm *arm, double V, const DesignStandard_Visibility *standard,
                             int32_t method = -1);
// The radius of a circulatory location; false without a roundabout or for an unknown PositionMethod.
bool FindCirculatoryLocation(Junction *junction, const DesignStandard_VisibilityLocation *location, sPoint *point,
                             int32_t lateralMethod = -1);
// A point on the location's test path along the arm, d out from the yield line (or the crossing), or at
// plan distance d from the reference point; direction towards the junction. 1 found; 0 with the
// fallback point between IslandIntersect and PointB.
int32_t FindSightTestLocation(Junction *junction, JunctionArm *arm, const DesignStandard_VisibilityLocation *location,
                              double d, sPoint *point, double *direction, int32_t lateralMethod = -1,
                              const sPoint *reference = nullptr);
// The record's Notes from its standard's name, D and V; gives the subject its grip.
void SetJunctionVisibilityLabel(MelbrinVisibility *record, Junction *junction, double V, double D);
