/*
** Fastest paths through a roundabout and the radii measured on them (jtn/JTN_FastestPath.cpp), and the
** capacity-model measurements with the entry path radius (jtn/JTN_CapacityModel.cpp).
**
** A fastest path is fitted (jtn/JTN_CurveFitter.h) between two constraint lines of the movement: the
** inner one hugs the entry's splitter-island side, the central island and the exit's splitter-island
** side; the outer one hugs the outer kerbs and the outside of the circulatory carriageway. Its smallest
** three-point radius gives its speed. Lengths are database units; MaxSpeed is metres per second.
**
** Surprising on purpose:
**   - The fitter's clearance is half a micrometre, scaled by the drawing unit like every length.
**   - A fitted path that cuts its constraint lines by more than 10 cm is refused, with a warning, not
**     stored: the spline is drawn near its anchors, not through them, and can swing across a kerb.
**   - The stored path runs between the fitter's fixed start and end points; the lead-in and lead-out
**     that steer the curve's ends are left off.
**   - At 32 stored lines the stage stops quietly; no U-turn movement is built.
**   - The last 256 fits are kept process-wide by their exact input (both constraint lines to the last bit
**     and the fitter's settings); only a pass during a drag takes a fit from there, so a drag refits just
**     the movements whose constraint lines changed and gives what a full recalculation gives.
**   - During one run of the stage the side parts of the constraint lines and the stepped outer kerbs are
**     built once and shared by the movements that pass them.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

struct DwgEntityPLine;

// The nine fastest-path parameters with their offsets clamped to the room available: the junction's own
// settings record, held apart.
using FastestPathOffsets = JunctionVehiclePathSettings;

// CalculationType bits.
constexpr int32_t kFastestPathFromApron = 0x2;
constexpr int32_t kFastestPathLessCurbOffset = 0x8;
// TraceFlags bits of the stage.
constexpr uint32_t kTraceFastestPathLines = 1u << 3;
constexpr uint32_t kTraceFastestPathControl = 1u << 4;
// Warning tests of the stage.
constexpr int16_t kWarningFastestLineStart = 88;
constexpr int16_t kWarningFastestLineEnd = 89;
// More movements than the junction's 32 fastest lines: those beyond them have none.
constexpr int16_t kWarningFastestLinesLimited = 364;
// A movement whose fitted path leaves its corridor (by more than 10 cm), or whose fit needs more anchors
// than the fitter holds, has no fastest line: the warning names the entry arm, with the exit arm's index
// beside it, at the entry's blend point.
constexpr int16_t kWarningFastestLineOutside = 365;

// Either arm may be null. Nothing written for a null junction or out.
void GetFastestPathOffsets(const Junction *junction, const JunctionArm *entry, const JunctionArm *exit,
                           FastestPathOffsets *out);
// What the movements of one run of the stage share (parts of constraint lines, the stepped outer kerbs);
// built by CalculateFastestPaths. Without one, each movement builds its own.
struct FastestPathStageShare;
// The constraint lines of a movement (records released with DropDwgEntity); null when a needed line is
// empty or cannot be formed.
DwgEntityPLine *BuildFastestPathInnerLine(Junction *junction, JunctionArm *entry, JunctionArm *exit, double step,
                                          FastestPathStageShare *share = nullptr);
DwgEntityPLine *BuildFastestPathOuterLine(Junction *junction, JunctionArm *entry, JunctionArm *exit, double step,
                                          FastestPathStageShare *share = nullptr);
// The movement entry slot -> exit slot into record lineCount; lineCount + 1 when stored, else lineCount.
uint32_t CalculateFastestPath(Junction *junction, uint32_t entryIndex, uint32_t exitIndex, uint32_t lineCount,
                              FastestPathStageShare *share = nullptr);
// The junction's kept fits (Junction::FitMemo) given back; a clone's copied from its source, whose
// inputs it has.
void DropJunctionFitMemo(Junction *junction);
void CloneJunctionFitMemo(Junction *target, const Junction *source);
// Copies the polyline into the next free trace line (with TraceFlags bit 29 and fewer than 16 in use).
void AddJunctionTraceLine(Junction *junction, const sPLine *polyline);
// out = the segment a-b lengthened at both ends by 1.5 times its length.
void ExtendSegmentBothEnds(const sPoint segment[2], sPoint out[2]);

// ---- Capacity model and entry path radius ------------------------------------------------------------

// CalculationFlags bits.
constexpr uint32_t kArmCalcEntryAngle = 1u << 8;
constexpr uint32_t kArmCalcEntryRadius = 1u << 19;
constexpr uint32_t kArmCalcInscribedDiameter = 1u << 20;
// Arm Flags bit: the entry-angle method asked for could not be used.
constexpr uint32_t kArmConflictMethodFallback = 1u << 27;
constexpr int16_t kWarningConflictMethod = 67;
// The suspect capacity-model inputs of an arm's entry (bits of SuspectCapacityValues) and the tests of their
// warnings in the junction's own list.
enum ArmSuspectCapacityValue : uint32_t {
  SUSPECT_EntryRadius = 0x1,           // the measurement found no entry radius (shown as 0)
  SUSPECT_EntryAngleUnmeasured = 0x2,  // no method measured the entry angle
  SUSPECT_EntryAngleOtherMethod = 0x4, // measured by another method than the one asked for
};
constexpr int16_t kWarningSuspectEntryRadius = 366;
constexpr int16_t kWarningSuspectEntryAngleUnmeasured = 367;
constexpr int16_t kWarningSuspectEntryAngleOtherMethod = 368;

// The suspect inputs of the arm, as the design-value tables outline them; 0 for none or without an arm.
uint32_t SuspectCapacityValues(const JunctionArm *arm);
// Rebuilds the junction's own warning list (Junction::WarningSymbols) from SuspectCapacityValues of every
// arm of the n ordered slots that has an entry, while the tables show the capacity-model rows: the entry
// radius at the entry's kerb point (PointB), the entry angle at the mid-point of the entry mouth; placed
// clear of the grips. Emptied for anything but a roundabout. The number of warnings.
int32_t PostSuspectCapacityWarnings(Junction *junction, uint32_t n);

// The three passes of the capacity-model stage over the n ordered slots, then the conversion to metres.
void CalculateCapacityModelValues(Junction *junction, uint32_t n);
void CalcArmEffectiveFlareLength(Junction *junction, JunctionArm *arm, double V, bool keep, double *flareLength,
                                 double *sharpness);
bool CalcArmEntryYieldCrossing(Junction *junction, JunctionArm *arm);
bool CalcArmExitCircleCrossing(Junction *junction, JunctionArm *arm);
uint32_t CalcArmEntryRadius(Junction *junction, JunctionArm *arm);
uint32_t MeasureArmEntryRadius(Junction *junction, JunctionArm *arm);
double CalcArmInscribedCircleDiameter(Junction *junction, JunctionArm *arm);
uint8_t CalcArmEntryAngle(Junction *junction, JunctionArm *arm, JunctionArm *next);
JunctionArm *FindNextArmWithExit(Junction *junction, JunctionArm *arm, uint32_t count);
double GetArmApproachHalfWidthPoints(Junction *junction, JunctionArm *arm, sPoint *p1, sPoint *p2);
double CalcArmUpstreamPoint(Junction *junction, JunctionArm *arm);
void ConvertCapacityValuesToMetres(Junction *junction, uint32_t count);
void ConvertRoundaboutCapacityValues(Junction *junction, uint32_t count);
double CalcCircleTangentToIsland(const Junction *junction, const sPoint *p, double direction, double radius,
                                 sPoint *centre);
