/*
** The roundabout recalculation: the one entry RecalculateJunction, its dispatcher, the geometry
** pipeline RecalculateRoundabout with the small steps it owns (preparing the junction and its arms,
** the ordered arm table, pruning crowded arms, resetting the per-pass results, sorting the fastest
** lines and handing their speeds and radii to the arms), the hand-off to the capacity-program link,
** and the helpers every stage shares (unit lengths, design speed of a curve, the smallest radius along a
** line, turn angles, head-up display values, the calculation trace).
**
** Units: lengths database units (1 mm = 1000 x the junction's drawing-unit factor, 0 counting as 1);
** angles radians anticlockwise from +x; speeds as each function says (m/s in JunctionFastestLine,
** database units per second from CalcSpeedFromRadius, display units on the arms).
**
** Surprising on purpose:
**   - The calculation flags are an int32 whose bit n is 1 << n; the pipeline normalises them once:
**     0x2 needs 0x200, then 0x4 needs 0x1, then 0x8 needs 0x1.
**   - Fastest lines sort by exact speed, then exact radius, then table position (stable): a truncated
**     speed difference is no ordering.
**   - The crowding test of neighbouring arms reduces the angle difference across 0 / 2 pi.
**   - The trace text is formed and dropped; a listener (SetJunctionTraceSink) may read it.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

struct RoundaboutStripesDesign;

// ---- Bits -----------------------------------------------------------------------------------------------

// Calculation flags of RecalculateJunction.
enum JunctionCalculationFlag : int32_t {
  JCALC_SkipRadiusAndDisplay = 0x1,  // no "R1Max", no head-up display fill; makes 0x4 and 0x8 effective
  JCALC_SkipSurfaceLines = 0x2,      // only with 0x200; handed on to BuildSurfaceConstructionLines
  JCALC_SkipArcady = 0x4,
  JCALC_DropFastestLines = 0x8,
  JCALC_SkipStripes = 0x10,
  JCALC_SkipSignage = 0x20,
  JCALC_SkipLinage = 0x40,
  JCALC_SkipExceptionList = 0x80,
  JCALC_SkipVisibility = 0x100,
  JCALC_AllowSkipSurfaceLines = 0x200,
};

// Junction::Flags bits the recalculation reads and writes.
constexpr uint32_t kJunctionBusy = 1u << 0;
constexpr uint32_t kJunctionCalculating = 1u << 20;
constexpr uint32_t kJunctionHUDRefresh = 1u << 21;
constexpr uint32_t kJunctionHUDRefreshAfterDispatch = 1u << 22;
constexpr uint32_t kJunctionVisibilityPending = 1u << 26;
constexpr uint32_t kJunctionSignagePending = 1u << 27;
constexpr uint32_t kJunctionLinagePending = 1u << 28;

// Junction::CalculationState bits.
constexpr uint32_t kCalcGeometryCurrent = 1u << 0;
// The last full pass built every arm that takes part up to its give-way line, with or without refused
// arms: the vehicle paths between those arms may use their lines.
constexpr uint32_t kCalcArmsBuilt = 1u << 1;
constexpr uint32_t kCalcFastestLines = 1u << 2;
constexpr uint32_t kCalcSurfaceCurrent = 1u << 5;
constexpr uint32_t kCalcTraceJunction = 1u << 24;
constexpr uint32_t kCalcTraceArm = 1u << 25;

// Junction::TraceFlags bits.
constexpr uint32_t kTraceTestVehiclePath = 1u << 9;
constexpr uint32_t kTracePositionTest = 1u << 10;
constexpr uint32_t kTraceLinesOn = 1u << 29;

// JunctionRoundabout::ArcadyFlags bits.
constexpr uint32_t kArcadyLinkEnabled = 1u << 0;
constexpr uint32_t kArcadyResyncAsked = 1u << 23;
constexpr uint32_t kArcadySent = 1u << 24;              // its geometry is sent (also set when an arm is added)
constexpr uint32_t kArcadyHeldBack = 1u << 27;          // set after a grip move applied while not changed
constexpr uint32_t kArcadyChangedSinceSent = 1u << 28;  // changed since it was last sent

// JunctionArm::Flags bits of the pass (beside JunctionArmFlag).
constexpr uint32_t kArmLeftOut = 1u << 1;
constexpr uint32_t kArmWarningPending = 1u << 9;
// JunctionArm::CalculationFlags bits set by the stages.
constexpr uint32_t kArmCalcSplitterIsland = 1u << 11;
constexpr uint32_t kArmCalcCrossing = 1u << 12;
constexpr uint32_t kArmCalcRumbleStrips = 1u << 13;
constexpr uint32_t kArmCalcSpeedStripes = 1u << 14;

// The global capacity-link state (set by the user-interface side, only read here): bit 1 send while
// dragging, bit 5 send only when asked, bit 8 link declined.
constexpr uint32_t kLinkStateSendWhileDragging = 1u << 1;
constexpr uint32_t kLinkStateOnlyWhenAsked = 1u << 5;
constexpr uint32_t kLinkStateDeclined = 1u << 8;
uint32_t JunctionCapacityLinkState();
void SetJunctionCapacityLinkState(uint32_t state);

// Marker kind of the declined capacity link.
constexpr int32_t kMarkerCapacityLinkDeclined = 4;
// Warning text of an arm too near the next one: "Roundabout Arm rotation angle is too near the next one".
constexpr int32_t kTextArmTooNearNext = 11952;
// Warning texts of an arm whose entry or exit mouth the arm-geometry check refuses: "Roundabout Arm entry
// kerb does not meet the inscribed circle beside the arm: ..." and the exit's twin.
constexpr int32_t kTextArmEntryMouthUnusable = 11954;
constexpr int32_t kTextArmExitMouthUnusable = 11955;
// The pass's result for a layout whose arm geometry the check refuses, or with an arm refused by the
// intersection or the pruning (a warning is posted on each such arm).
constexpr int32_t kArmGeometryUnusable = -108;
// The warning test of an arm left out without a text of its own: "Invalid Arm".
constexpr int16_t kWarningInvalidArm = 20;
// Smallest angle between neighbouring arms: 15 degrees.
constexpr double kArmCrowdingAngle = 0.2617993877991494;

// ---- The pipeline (results: 1 success; negative the failing stage's code) ----------------------------

// -1 for null; else RunJunctionCalculation; then the controlled-entity update is marked owed (junction
// and drawing settings) and UpdateControlEntities (junction, 4) runs.
int32_t RecalculateJunction(Junction *junction, int32_t flags);
// UpdateCounter + 1; a roundabout's geometry pipeline and capacity-link hand-off; then for every kind
// visibility, signs, markings and the exception list as the flags allow. -1 for null or a junction that
// is not a roundabout, else the pipeline's result.
int32_t RunJunctionCalculation(Junction *junction, int32_t flags);
// The geometry pipeline. 1 (also when current or without arms, and at once while Flags bit 0 is set);
// -1 for null or a Type other than 20; an arm's preparation code or the entries' stage result.
int32_t RecalculateRoundabout(Junction *junction, int32_t flags);
// The flags as the pipeline reads them (0x2 needs 0x200, 0x4 and 0x8 need 0x1).
int32_t NormaliseJunctionCalculationFlags(int32_t flags);
// True when every condition of a capacity-link send holds.
bool JunctionDataLinkShouldSend(const Junction *junction);
// Marks the send (ArcadyFlags bit 24), the construction unless already known, then the geometry.
void SendJunctionToDataLink(Junction *junction, bool resend);

// ---- Steps of the pipeline -----------------------------------------------------------------------------

// Lane count (below 2 becomes 1), lane widths from the standard, the search radii, the grip fractions
// in descending order. False unless a roundabout.
bool PrepareRoundaboutCalculation(Junction *junction);
// Island radii, lane widths and counts defaulted; false with the arm's FailureTextID holding the code
// (-102 an alignment without two distinct ends, -100 anything else).
bool PrepareArmForCalculation(Junction *junction, JunctionArm *arm);
// The table filled from the arm list in list order (arms with Flags bit 0 skipped and unnumbered, the
// others numbered when 0). The count.
uint32_t BuildOrderedArmTable(Junction *junction);
// Removes arms left out of the pass (and arms within 15 degrees of the next one); posts pending arm
// warnings. *count shrinks accordingly.
void PruneOrderedArmTable(Junction *junction, uint32_t *count);
void ResetHeadUpDisplayLeaders(Junction *junction);
void ClearJunctionConstructionLines(Junction *junction);
// The next free construction line (a copy of line when given); null when all 32 are used.
sPLine *AddJunctionConstructionLine(Junction *junction, const sPLine *line);
void ClearJunctionTraceLines(Junction *junction);
void DropFastestLinePaths(JunctionFastestLine *first, uint32_t count);
// Frees every polyline record of the list and empties it.
void DropVehicleConflictList(LinkedList *list);
// True when the entry yield line turns more than 0.2 rad from its stored angle and was rebuilt against
// surface-construction record slot.
bool ArmSurfaceConstructionNeedsUpdate(Junction *junction, JunctionArm *arm, int32_t slot);
// Strict weak order of the fastest lines: faster first, then larger smallest radius.
bool CompareFastestLines(const JunctionFastestLine &a, const JunctionFastestLine &b);
// Sorts the first m records (a stable sort; paths move with their records).
void SortFastestLines(Junction *junction, uint32_t m);
// The movement radii of a fastest line (CalcMovementPathRadii's shape).
typedef bool (*MovementRadiiFunction)(Junction *junction, JunctionFastestLine *line, double length,
                                      JunctionPathRadius *radii);
// The arms' fastest-line speeds (display units) and radii from the m sorted records, and their path
// radii from radii (the pipeline passes CalcMovementPathRadii).
void AssignFastestLineSpeeds(Junction *junction, uint32_t n, uint32_t m, MovementRadiiFunction radii);

// ---- Helpers --------------------------------------------------------------------------------------------

// The arm's kerb width (mm; 0 or less counts as 300, as does no arm) in database units; without a
// junction the millimetres.
double GetArmCurbWidth(const Junction *junction, const JunctionArm *arm);
bool CheckJunctionArmIntersects(const Junction *junction);
bool IsRoundaboutArmGeometryValid(const Junction *junction);
// The junction's arms (not deleted ones) that the last pass refused (JunctionArm::Flags bit 1).
uint32_t CountRefusedArms(const Junction *junction);
// Design speed on a curve of radius metres with superelevation e: database units per second at factor 1.
double CalcSpeedFromRadius(double radiusMetres, double superelevation);
// CalcSpeedFromRadius of a radius in database units, in the drawing's speed unit.
double ConvertRadiusToDisplaySpeed(const Junction *junction, double radius);
// Internal units (micrometres per second) per unit of the drawing's speed unit; km/h when none.
double JunctionSpeedUnitFactor(const Junction *junction);
// Smallest three-point radius along the line (chord long, middle point half way). centreLimit > 0
// rejects centres within it of centreReference, < 0 centres farther than |limit|, 0 nothing. 1 found
// (radius, point and centre written), -1 none (outputs untouched).
int32_t FindMinimumRadiusOnPolyline(sPLine *line, double *radius, sPoint *point, sPoint *centre, double chord,
                                    sPLineVertex *startVertex, sPLineVertex *endVertex, double centreLimit,
                                    const sPoint *centreReference);
// turn = the swept angle from the entry arm to the exit arm with the traffic; true when it exceeds the
// gap between the two arms' line intersects. True at once (turn untouched) for the same arm.
bool CalcArmTurnAngle(const Junction *junction, const JunctionArm *entry, const JunctionArm *exit, double *turn);
double CalcSweepAboutJunctionCentre(const Junction *junction, const sPoint *p1, const sPoint *p2, double *a1,
                                    double *a2);
// The value in display units with the drawing's unit; 1, or -1 when above 44444444.44 or negative
// (then text says so). bytes is the buffer size in bytes of UTF-16.
int32_t FormatJunctionHUDValue(const Junction *junction, const JunctionArm *arm, double value, char16_t *text,
                               int32_t bytes, int32_t textID);
// The trace step: formed when CalculationState holds level (0x1000000 junction, 0x2000000 arm).
void TraceJunctionCalculation(const Junction *junction, const JunctionArm *arm, uint32_t level, const char16_t *label);
typedef void (*JunctionTraceSink)(const Junction *junction, const char16_t *text);
// Null (the default) drops the trace texts.
void SetJunctionTraceSink(JunctionTraceSink sink);
// The next free trace line's path; null for null, TraceFlags bit 29 clear or 16 in use.
sPLine *GetNextTraceLine(Junction *junction);
// Appends the seven vertices of the marker of a construction A-B-C of width w.
void AddTraceMarker(const sPoint *a, const sPoint *b, const sPoint *c, double width, sPLine *line);
// Drawing-unit factor, 0 counting as 1.
double JunctionUnitFactor(const Junction *junction);

// ---- Stages of the recalculation -------------------------------------------------------------------
// The entries and exits, crossovers, yield lines, the entry lane lines and the entry yield line are
// built in jtn/JTN_ArmKerbs.cpp and jtn/JTN_ArmCrossovers.cpp, the stripes in jtn/JTN_Stripes.cpp and the
// road markings in jtn/JTN_LinageCalc.cpp.

void IntersectJunctionArms(Junction *junction, uint32_t n);
void SortJunctionArms(Junction *junction, uint32_t n);
int32_t CalculateArmEntriesAndExits(Junction *junction, uint32_t n);
void CalculateArmCrossovers(Junction *junction, uint32_t n);
void CalculateYieldLines(Junction *junction, uint32_t n);
int32_t CalculateTestVehiclePath(Junction *junction);
uint32_t CalculateFastestPaths(Junction *junction, uint32_t n);
bool CalcMovementPathRadii(Junction *junction, JunctionFastestLine *line, double length, JunctionPathRadius *radii);
void CalcArmEntryPathRadius(Junction *junction, JunctionArm *arm);
void EqualiseArmShortInnerLines(Junction *junction, JunctionArm *arm, sPLine *entryLine, sPLine *exitLine);
bool CalculateSplitterIsland(Junction *junction, JunctionArm *arm);
bool CalculateArmCrossings(Junction *junction, JunctionArm *arm);
bool CalculateArmStripes(Junction *junction, JunctionArm *arm, JunctionArmStripes *stripes,
                         const RoundaboutStripesDesign *row);
int32_t UpdateJunctionHeadUpDisplay(Junction *junction, JunctionArm *arm);
bool BuildSlipLaneInnerDefinitionLine(Junction *junction, JunctionArm *arm, bool ownSide);
bool BuildSlipLaneOuterDefinitionLine(Junction *junction, JunctionArm *arm, bool ownSide);
bool BuildSlipLaneIslandCurbLine(Junction *junction, JunctionArm *arm, bool ownSide);
bool BuildSlipLaneLaneLines(Junction *junction, JunctionArm *arm, bool ownSide);
bool HasSlipLaneInnerDefinitionLines(Junction *junction, JunctionArm *arm, bool entrySide);
bool HasSlipLaneOuterDefinitionLines(Junction *junction, JunctionArm *arm, bool entrySide);
bool JoinSlipLaneOuterDefinitionLines(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm);
bool TrimSlipLaneOuterCurbs(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm);
bool CheckSlipLaneInnerLinesMeet(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm);
bool BuildArmOuterCurb(Junction *junction, JunctionArm *arm, bool entrySide);
int32_t FindPositionInJunction(Junction *junction, const sPoint *point, double tolerance, bool exitSide, int32_t *arm,
                               int32_t *lane, double *mouthDistance, sPoint *lanePoint, double *direction,
                               sPLine *outline);
int32_t BuildSurfaceConstructionLines(Junction *junction, int32_t flags);
bool BuildArmEntryLaneLines(Junction *junction, JunctionArm *arm, const sPLine *reference);
bool BuildArmEntryYieldLine(Junction *junction, JunctionArm *arm, const sPLine *reference);
int32_t CalculateSignage(Junction *junction);
int32_t CalculateLinage(Junction *junction);
int32_t CreateJunctionExceptionList(Junction *junction);
// The host entities a junction controls, kept up to date after a change (entity, mode, data): the
// road-surface construction, the sign posts and signs, the road markings and the lane turn-arrow blocks.
int32_t MaintainSurfaceConstructionEntities(void *entity, int32_t mode, void *data);
int32_t MaintainSignageControlledEntities(void *entity, int32_t mode, void *data);
int32_t MaintainLinageControlledEntities(void *entity, int32_t mode, void *data);
int32_t MaintainTurnArrowControlledEntities(void *entity, int32_t mode, void *data);
// The sight-line checks of a junction (flags 0 from the visibility navigation).
int32_t CalculateJunctionVisibility(Junction *junction, int32_t flags);
