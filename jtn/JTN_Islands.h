/*
** The splitter island of a roundabout arm (jtn/JTN_SplitterIsland.cpp) and the pedestrian crossings over
** the arm with their refuge through the island (jtn/JTN_ArmCrossings.cpp).
**
** Units: database lengths; angles radians anticlockwise from +x. s is the driving-side factor (+1 right-hand
** traffic, -1 left-hand): every island offset is multiplied by it, because OffsetsPLine and
** VariableOffsetPolyline put a positive distance to the LEFT, while the refuge kerbs are offset with
** CreateOffsetsPline, whose positive side is the RIGHT.
**
** Surprising on purpose:
**   - The fillet records' LineA and LineB point into the same arm's work lines; nothing frees through them.
**   - Only A2, B2 (a nose that does not fit at the island length) and R3 (= R2 with a length) are written
**     back into the stored parameters; everything else is rebuilt from them on every calculation.
**   - The exit crossing of type 99 borrows the entry crossing's settings only while its lines are built.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// JunctionIsland::Flags bits.
constexpr uint32_t kIslandEntryFollows = 0x4;      // entry side: follow the line (radius 0) or an arc
constexpr uint32_t kIslandExitFollows = 0x8;       // exit side likewise
constexpr uint32_t kIslandEndFollows = 0x10;       // roundabout end likewise
constexpr uint32_t kIslandTooNarrow = 0x400;       // splitter too narrow at the mouth: no lines
constexpr uint32_t kIslandInvalid = 0x800;         // conflicting parameters: KerbLine1 holds the centres
constexpr uint32_t kIslandStaleBit = 0x1000;
constexpr uint32_t kIslandAutomaticNose = 0x10000;
constexpr uint32_t kIslandOpenNose = 0x20000;      // automatic nose at the blend point, left open
// JunctionIsland::Flags2 (IslandStatus) bit: the nose centres are placed.
constexpr uint32_t kIslandNosePlaced = 0x40000;

// IslandFaults bits: the parameters in conflict.
enum IslandFault : uint32_t {
  ISLANDFAULT_A0 = 1,
  ISLANDFAULT_B0 = 2,
  ISLANDFAULT_A1 = 4,
  ISLANDFAULT_B1 = 8,
  ISLANDFAULT_A2 = 16,
  ISLANDFAULT_B2 = 32,
  ISLANDFAULT_R0 = 64,
  ISLANDFAULT_R1 = 128,
  ISLANDFAULT_R2 = 256,
};

// The island's fillets (JunctionIsland::ArcGroups) and its work lines (ConstructionLines).
enum IslandFilletIndex : int32_t { ISLAND_EntryCorner = 0, ISLAND_ExitCorner = 1, ISLAND_Nose = 2, ISLAND_SecondNose = 3 };
enum IslandWorkLine : int32_t { ISLAND_EntryWorkLine = 0, ISLAND_ExitWorkLine = 1, ISLAND_MouthLine = 2, ISLAND_CentreLine = 3 };

// ---- Splitter island ------------------------------------------------------------------------------------

// Builds the arm's island: fillet centres, nose, the three kerb sides, the outline KerbLine0 (entry side,
// roundabout end, exit side with their fillet arcs) and the centre line. True when built and also when
// the arm lacks an entry or an exit (nothing built); false with Flags 0x400 (too narrow, every line empty)
// or 0x800 (invalid: IslandFaults names the parameters, KerbLine1 the polygon of the fillet centres).
bool CalculateSplitterIsland(Junction *junction, JunctionArm *arm);
// First failing test wins; writes IslandFaults (0 when valid).
bool ValidateSplitterIsland(Junction *junction, JunctionArm *arm, bool checkSecondNoseCentre);
// Appends the line across the arm mouth: mode 0 the arc about Location between the line intersects (chord
// tolerance 0.1 m), mode 1 one bulged segment between the island intersects through IntersectPoint, mode 2
// one bulged segment between the line intersects through the entry island intersect; other modes nothing.
void BuildArmEntryToExitLine(Junction *junction, JunctionArm *arm, sPLine *line, int32_t mode);
// The plan width between the entry and exit inner definition lines across the alignment point at that
// distance from IntersectPoint; 0 when the alignment does not reach the circle or a side line is missed.
double MeasureArmWidthAtDistance(Junction *junction, JunctionArm *arm, double distance, sPoint *hitEntry,
                                 sPoint *hitExit, sPoint *alignmentPoint, sPLine *trace);
// Centre = first meeting of lineA offset (OffsetA + R + gap/2) signA and lineB offset (OffsetB + R + gap/2)
// signB; false (Centre unchanged) when they do not meet.
bool PlaceFilletCentreBetweenLines(Junction *junction, JunctionArm *arm, JunctionIslandArcGroup *fillet,
                                   const sPLine *lineA, double signA, const sPLine *lineB, double signB, double gap,
                                   bool trace);
// Distance 0: Centre = p1, false. Otherwise Centre = first meeting of the line offset by sign x distance
// with the infinite line p1-p2 (true), unchanged without one (false).
bool PlaceFilletCentreOnCrossLine(JunctionIslandArcGroup *fillet, const sPLine *line, double distance, double sign,
                                  const sPoint *p1, const sPoint *p2, bool trace);
// N = the line's nearest point to the centre (its segment's vertex into *vertex, then stepped back for
// step < 0 or on for step >= 1); outPoint = the centre moved radius towards N (radius > 0.0001);
// outOffset = |outPoint N| x sign. 1; 0 without effect for a missing argument.
int32_t MeasureCircleOffsetFromPolyline(const sPLine *line, const sPoint *centre, double radius, sPLineVertex **vertex,
                                        int32_t step, double *outOffset, double sign, sPoint *outPoint);
// The vertex within tolerance of the point walking from fromVertex (null: first), or the point inserted
// after the first vertex farther from its successor than from the point; null when the walk reaches the
// last vertex.
sPLineVertex *InsertPointAsVertex(sPLine *line, const sPoint *point, sPLineVertex *fromVertex, double tolerance);
// The fillet's arc TangentPointA -> TangentPointB about Centre as one bulged segment, appended or
// prepended, when its radius exceeds minimumRadius.
void AddIslandFilletArc(const JunctionIslandArcGroup *fillet, sPLine *line, bool prepend, double minimumRadius);
void BuildSplitterIslandCentreLine(Junction *junction, JunctionArm *arm, sPLine *trace);

// ---- Pedestrian crossings and the refuge ------------------------------------------------------------

// JunctionArmIslandCrossing::Flags bits.
constexpr uint32_t kRefugeFailed = 0x2;
constexpr uint32_t kRefugeStaggered = 0x4;
constexpr uint32_t kRefugeEntryInnerMissed = 0x10;  // << k for entry outer, exit inner, exit outer
constexpr uint32_t kRefugeEntrySideMissed = 0x100;
constexpr uint32_t kRefugeExitSideMissed = 0x200;
constexpr uint32_t kRefugePointsUnsound = 0x400;
// Every bit above: what one calculation of the refuge found, none of it kept into the next.
constexpr uint32_t kRefugeCalculated = kRefugeFailed | kRefugeStaggered | 0xFu * kRefugeEntryInnerMissed |
                                       kRefugeEntrySideMissed | kRefugeExitSideMissed | kRefugePointsUnsound;
// JunctionArmCrossing::Flags bit of an exit: laid along the entry crossing's direction reversed.
constexpr int32_t kCrossingReverseEntry = 0x2;
constexpr int32_t kCrossingContinued = 98;
constexpr int32_t kCrossingCopied = 99;

// One corner of a refuge kerb: sharp when both tangent points and the centre equal the corner point.
struct IslandCrossingCorner {
  sPoint Corner;
  sPoint TangentFirst;   // on the arriving segment (at an end of the kerb: on the kerb)
  sPoint TangentSecond;  // on the leaving segment (at an end: on the island outline)
  sPoint Centre;
};

bool CalculateArmCrossings(Junction *junction, JunctionArm *arm);
// Empties the refuge of what a calculation built (its two walk lines, its points and its calculated
// bits), keeping its settings: a refuge that is not worked out again shows, stores and reports nothing.
void ClearIslandCrossing(JunctionArmIslandCrossing *refuge);
bool BuildArmCrossingLines(JunctionArmCrossing *crossing, const sPLine *innerLine, const sPLine *outerLine,
                           const sPLine *alignment, double s, double *direction, const double *fixedDirection);
void SetArmCrossingGripPoints(JunctionArmCrossing *crossing);
bool BuildContinuedExitCrossing(Junction *junction, JunctionArm *arm);
int32_t BuildIslandCrossing(Junction *junction, JunctionArm *arm);
bool IntersectCrossingsWithSplitterIsland(Junction *junction, JunctionArm *arm);
bool SegmentReachesPolylineNearEnds(const sPoint *a, const sPoint *b, double d, const sPLine *line);
void BuildIslandCrossingKerbs(Junction *junction, JunctionArm *arm);
