/*
** Vehicle paths through a roundabout and positions in it (jtn/JTN_VehiclePath.cpp). A movement from an
** entry lane of one arm to an exit lane of another gets a corridor: the two edge lines of the entry lane,
** joined through the circulatory carriageway to the edge lines of the exit lane, which the corridor
** routine of the driving modes (CreateVehiclePathInCorridor) turns into the vehicle line. The two
** position lookups go between plan points and lanes.
**
** Surprising on purpose:
**   - Lanes of an arm side count from the offside (lane 0 next to the central reserve); circulatory lanes
**     from the island outwards. The A line of a lane is its offside edge, B its nearside edge, and every
**     arm-side line runs from the far end of the arm towards the roundabout.
**   - Offsets handed to BuildLaneEdgeLines are positive to the LEFT of the line and are multiplied by
**     the side factor given (s for an entry, -s for an exit).
**   - The corridor's joins are sampled every two kerb widths; arcs about the centre follow the traffic
**     (anticlockwise for right-hand traffic).
**   - JunctionCalculateVehiclePath leaves the output as the corridor routine left it when it fails: the
**     output is untouched when the failure comes before the corridor routine runs.
*/
#pragma once
#include "inc/LIB_JTN.h"
#include "inc/VehiclePathData.h"

#include <cstdint>

struct PathHeader;

// ---- Calculation helpers of the vehicle paths -------------------------------------------------------------

// Zeroes every field of the record except its ParameterCallback (the value callback). The record.
VehiclePathData *InitVehiclePathData(VehiclePathData *record);
// Empties the lists of a path header used as a vehicle-path work record. The record.
PathHeader *InitJunctionPathWorkLists(PathHeader *work);
// The junction's test value 7, through the record's junction; 0 for a record without a junction.
double GetJunctionPathValue(VehiclePathData *record);

// ---- Vehicle paths -------------------------------------------------------------------------------------

// The slot function: 1 when the corridor routine built the path into request->Output, -1 otherwise. A
// line that stops short of the exit arm, or runs more than 5 cm outside the carriageway (over a kerb, a
// splitter island or the central island; JunctionCarriageway), is no answer: the output is emptied, and
// for the carriageway the host's text channel is told by how much and where.
int32_t JunctionCalculateVehiclePath(JunctionPathData *request);
bool BuildJunctionVehiclePath(JunctionPathData *request);
// The A (offside) and B (nearside) edges of one lane of an arm side into outA and outB (emptied first).
// laneMode 1 measures from the nearside kerb, 2 from the offside edge (forced when the side has an
// additional lane). lastB0 / lastB1 offset the last lane's B line at its far end and at the mouth,
// laneA0 / laneA1 lane 0's A line at its first and last vertex. False when a line could not be made.
bool BuildLaneEdgeLines(const Junction *junction, const JunctionArmCalculatedSide *lines,
                        const JunctionArmIntersect *intersect, int32_t lane, int32_t laneMode, double laneWidth,
                        int32_t laneCount, double additionalLength, double taperLength, double roadLaneWidth,
                        int32_t roadLanes, double side, double lastB0, double lastB1, double laneA0, double laneA1,
                        sPLine *outA, sPLine *outB);
// The inner edge of circulatory lane k, never beyond the inscribed circle.
double CirculatoryLaneRadius(const JunctionRoundabout *roundabout, int32_t k);
// The radius of the circle through the polyline's last point and the points d and 2d back along it (the
// two vertices before the last for d = 0), its centre into *centre; 0 (centre untouched) when none.
double PolylineEndRadius(const sPLine *polyline, double d, sPoint *centre);
// Cuts the line where it first crosses the yield line, keeping the part before the cut (keepStart) or
// after it; without a crossing at its point nearest to the yield line's first vertex (fallbackEnd > 0),
// last vertex (< 0) or not at all (0); with an empty yield line at its point nearest to IslandIntersect.
bool TrimLineAtYieldLine(sPLine *line, const sPLine *yieldLine, int32_t fallbackEnd, bool keepStart,
                         const JunctionArmIntersect *intersect);
// The enabled full spiral marking (204/107) of the arm, or null.
MelbrinLinage *FindArmSpiralMarking(const Junction *junction, const JunctionArm *arm, uint32_t type,
                                    uint32_t subType);
// The spiral's guide: its first reference line, or a lone first line without flags; null when none.
LinagePLine *GetSpiralReferenceLine(const MelbrinLinage *marking);
// The recalculation's test path of the movement in junction->PathTest (TraceFlags bit 9). 1.
int32_t CalculateTestVehiclePath(Junction *junction);
// The test path's request: zeroed, then the junction's test settings (values by pointer into
// junction->PathTest), slice limit 30, the centre as origin, trace lines as output and further
// polylines, option bits from TraceFlags; a spine vehicle of the test length when it is positive. False
// (nothing held) when memory runs out. ReleaseTestVehiclePath frees what it and the corridor made.
bool PrepareTestVehiclePath(Junction *junction, JunctionPathData *request);
void ReleaseTestVehiclePath(JunctionPathData *request);

// ---- Positions -----------------------------------------------------------------------------------------

// Where the point lies: 1 found (arm -1 for the circulatory carriageway), 0 invalid arm geometry, -1
// otherwise (out values untouched). Every out pointer may be null; the outline receives the outlines
// of the areas tested.
int32_t FindPositionInJunction(Junction *junction, const sPoint *point, double tolerance, bool exitSide,
                               int32_t *arm, int32_t *lane, double *mouthDistance, sPoint *lanePoint,
                               double *direction, sPLine *outline);
// The point `distance` back from the arm's mouth on the lane's centre line (moved across by offset) and
// the direction there. 1, or -1 (an arm below 1 writes the junction centre into *point; the lane's edges
// not made, or a centre line that does not cross the mouth line, leave it untouched).
int32_t FindVehiclePointInJunction(Junction *junction, int32_t arm, uint32_t lane, bool exitSide, double distance,
                                   double offset, sPoint *point, double *direction);
// The arm among the first slotCount slots that has the side and whose side's IslandIntersect is nearest.
JunctionArm *FindNearestArmSide(const Junction *junction, const sPoint *point, uint32_t slotCount, bool exitSide);

// The slot forms (the linked drive's signatures: int32 side flags).
int32_t FindPositionInJunctionSlot(Junction *junction, const sPoint *point, double tolerance, int32_t exitFlag,
                                   int32_t *arm, int32_t *lane, double *mouthDistance, sPoint *lanePoint,
                                   double *direction, sPLine *outline);
int32_t FindVehiclePointInJunctionSlot(Junction *junction, int32_t arm, int32_t lane, int32_t exitFlag,
                                       double distance, double offset, sPoint *point, double *direction);
