/*
** Roundabout entry and exit kerbs: the island construction of each arm side, its inner, short and
** extended inner lines, its nearside line with flare, additional lane and taper, and the kerb curve
** meeting the inscribed circle, with the entry yield-line construction (jtn/JTN_ArmKerbs.cpp); the
** kerbs carried round the circle from each entry to the next exit, the crossover arcs, the centre and
** lane-divider lines of both sides and the exit yield lines (jtn/JTN_ArmCrossovers.cpp).
**
** Units: database units; angles radians anticlockwise from +x. s is the side factor of the side being
** built: DrivingSideFactor for the entry, its negation for the exit. Both sides go through one routine
** with a JunctionArmSide view of the side's own fields.
**
** Surprising on purpose:
**   - CreateOffsetsPline offsets to the RIGHT of travel, VariableOffsetPolyline to the LEFT; an arm's
**     lines run from its far end towards the roundabout, so the side s is the right of travel for s = +1.
**   - AddArcVerticesToPolyline sweeps anticlockwise for -1, clockwise for +1, the shorter way for 0;
**     circulation is anticlockwise for right-hand traffic.
**   - The vertex references of JunctionArmIntersect point into lines rebuilt on every pass: they are
**     cleared with their line and never followed across a rebuild.
**   - Lane counts beyond the 16 lane records are clamped (dividers 0 to 15).
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// JunctionArm::CalculationFlags bits of the kerb stage (the intersect step clears them all).
constexpr uint32_t kArmCalcEntryLines = 0x04;
constexpr uint32_t kArmCalcExitLines = 0x08;
constexpr uint32_t kArmCalcEntryIsland = 0x10;
constexpr uint32_t kArmCalcExitIsland = 0x20;
constexpr uint32_t kArmCalcCutByNeighbour = 0x400;  // lines cut where a neighbour's kerb crossed them
constexpr uint32_t kArmCalcCrossoverArc = 0x10000;  // a crossover arc was built

// JunctionArm::Flags bits read by the lane dividers and yield lines.
constexpr uint32_t kArmEntryLanesShareMouth = 0x8000;
constexpr uint32_t kArmEntryLanesFromOffside = 0x10000;
constexpr uint32_t kArmExitLanesShareMouth = 0x40000;
constexpr uint32_t kArmExitLanesFromOffside = 0x80000;
constexpr uint32_t kArmStraightYieldLine = 1u << 24;

// Failure texts of the stage and warnings of the sides.
constexpr int32_t kTextEntryIslandFailed = 11227;  // "Failure to locate entry intersect point of ..."
constexpr int32_t kTextEntryLinesFailed = 11228;
constexpr int32_t kTextExitIslandFailed = 11229;
constexpr int32_t kTextExitLinesFailed = 11230;
constexpr int16_t kWarningLaneWidthPinched = 3;
constexpr int16_t kWarningEntryTangentialPoint = 23;
constexpr int16_t kWarningExitTangentialPoint = 33;
// An additional lane asked for on a side whose lanes with it do not fit the ring: the side is built without it.
constexpr int16_t kWarningEntryAdditionalLaneNoRoom = 369;
constexpr int16_t kWarningExitAdditionalLaneNoRoom = 370;
// An entry give-way line that ends on the inscribed circle short of its entry kerb (the kerb never reaches
// the circle): warned at the line's end with the distance left to the kerb.
constexpr int16_t kWarningEntryYieldLineShort = 371;

// The fields of one side of an arm (the entry or the exit), so that one routine builds both.
struct JunctionArmSide {
  bool Exit;
  double S;  // side factor
  int32_t Lanes;  // effective lanes without the additional lane
  int32_t RoadLanes;
  double *LaneWidth;
  double RoadLaneWidth;
  double *IslandRadius;
  double LineRadius;
  double AdditionalLaneLength;
  double TaperLaneLength;
  double FlareLaneWidth;
  uint32_t OffFlag;  // 0x400 or 0x800
  JunctionArmIntersect *Intersect;
  JunctionArmCalculatedSide *Lines;
};
// The view of the entry (exit false) or exit side; the arm and junction must exist.
JunctionArmSide GetJunctionArmSide(Junction *junction, JunctionArm *arm, bool exit);

// ---- Entry and exit kerbs (jtn/JTN_ArmKerbs.cpp) ------------------------------------------------------

// half the central island + apron + inside offset + the first (CirculatoryLanes - outerLanesLeftOut)
// lane widths (none below 1); 0 without a roundabout.
double GetRoundelLaneEdgeRadius(const Junction *junction, int32_t outerLanesLeftOut);
void SetArmGripPoint(JunctionGrip *grip, const sPLineVertex *vertex, double distance, const sPoint *associate,
                     double sideFactor);
void ClearArmCalculatedLines(JunctionArmCalculatedSide *lines);
// The point of the line nearest to p and the start vertex of its segment (each output may be null); false
// for an empty line. With from, only the line from that vertex on is searched (line may then be null). A
// vertex is the answer only where p lies past both straight segments at it, so that the point does not
// jump between a vertex and a foot next to it with the rounding of the drawing.
bool NearestOnKerb(const sPLine *line, const sPoint *p, sPoint *out, sPLineVertex **vertex,
                   sPLineVertex *from = nullptr);
bool CalcArmIslandConstruction(Junction *junction, JunctionArm *arm, double laneEdgeRadius, double islandRadius,
                               double halfGap, double sideWidth, double s, JunctionArmIntersect *record);
bool CalculateArmEntryLines(Junction *junction, JunctionArm *arm);
bool CalculateArmExitLines(Junction *junction, JunctionArm *arm);
bool BuildArmEntryDefinitionLines(Junction *junction, JunctionArm *arm, double additionalLaneLength);
bool BuildArmExitDefinitionLines(Junction *junction, JunctionArm *arm, double additionalLaneLength);
bool BuildArmInnerDefinitionLines(Junction *junction, JunctionArm *arm, double laneEdgeRadius,
                                  JunctionArmIntersect *record, sPLine *inner, sPLine *shortInner,
                                  sPLine *extendedInner, double s);
bool BuildArmOuterDefinitionLine(Junction *junction, JunctionArm *arm, JunctionArmIntersect *record, sPLine *outer,
                                 sPLine *extendedInner, double sideWidth, double roadWidth, double lineRadius,
                                 double additionalLaneLength, double laneWidth, double taperLength,
                                 double laneEdgeRadius, double s);
// Places the nearside kerb curve: LineCentre and LineIntersect; the outer-line vertex nearest the centre.
// touch, when given, gets the point where the curve touches the line, and touches whether one was found
// (no curve of the radius touching both the line and the inscribed circle otherwise: the centre is then a
// fallback the curve only comes near the line from).
sPLineVertex *IntersectOffsetCurbWithRoundel(Junction *junction, JunctionArm *arm, JunctionArmIntersect *record,
                                             sPLine *outer, double s, double radius, double extraOffset,
                                             sPoint *lineIntersect, sPoint *lineCentre, sPoint *touch = nullptr,
                                             bool *touches = nullptr);
bool FindYieldLinePoint(Junction *junction, const sPoint *from, JunctionArmCalculatedSide *lines, sPoint *out,
                        const sPLine *reference);
bool FindYieldLineKerbPoint(Junction *junction, JunctionArm *arm, double radius, double side,
                            JunctionArmIntersect *record, JunctionArmCalculatedSide *lines);
// The yield line of either side (BuildArmEntryYieldLine and BuildArmExitYieldLine are its two uses).
bool BuildArmSideYieldLine(Junction *junction, JunctionArm *arm, const JunctionArmSide &side, const sPLine *reference);

// ---- Crossovers, dividers and yield lines (jtn/JTN_ArmCrossovers.cpp) --------------------------------

bool JoinArmEntryToNextExit(Junction *junction, JunctionArm *a, JunctionArm *b);
// entryAbsent joins b's exit kerb as though a had no entry (an entry that got no give-way line).
bool JoinArmKerbsWithMissingSide(Junction *junction, JunctionArm *a, JunctionArm *b, bool entryAbsent = false);
bool JoinKerbEndsWithArc(Junction *junction, JunctionArm *a, JunctionArm *b, const sPoint *p, const sPoint *q,
                         const sPoint *x, double sign);
int32_t BuildArmLaneMarkingLines(Junction *junction, JunctionArm *arm, bool exitSide, JunctionArmCalculatedSide *lines,
                                 JunctionArmIntersect *record, double laneWidth, int32_t lanes, int32_t mode,
                                 double roadLaneWidth, int32_t roadLanes, double flareLaneWidth, double s,
                                 const sPLine *reference);
bool BuildArmCentreLine(Junction *junction, JunctionArmCalculatedSide *lines, JunctionArmIntersect *record);
bool BuildArmExitYieldLine(Junction *junction, JunctionArm *arm, JunctionArm *preceding);
bool BuildArmExitLaneLines(Junction *junction, JunctionArm *arm);
