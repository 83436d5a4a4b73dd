/*
** The levels of a roundabout's road-surface construction lines (jtn/JTN_SurfaceElevations.cpp): an arm
** pair's construction line with its levels interpolated between the vertical control points and the
** roundel's levels in between, joined to the arms' grades by vertical curves; the edge lines of the
** carriageway from the crossfall off the crown or the alignment; the circulatory edge between two arms.
** Every output is a new polyline appended point by point; the caller owns and frees it.
**
** Units: lengths and levels in the junction's database units, grades and crossfalls as gradients (rise
** over plan run), stations as plan lengths along a line (arcs along the arc).
**
** Surprising on purpose:
**   - A point on the output's last point in plan (to the length rule of the figure) is not appended: levels
**     of successive parts meet at shared vertices and the first part's level there stands.
**   - The station-map searches walk on from a cursor vertex, so a line that comes back on itself (a
**     single arm) takes the later of its two passes for the later control point.
**   - The z of a construction line is an offset added to the interpolated profile; the builder hands in
**     plan copies, so that the common level left on the stored lines is not counted twice.
**   - Control-point kinds are 16-bit tags read as unsigned: 65484 is -52, 65384 is -152.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// A construction line and the station of each of its vertices.
struct RoadSurfaceStationMap {
  sPLine *Line = nullptr;
  std::vector<sPLineVertex *> Vertices;
  std::vector<double> Stations;
  std::unordered_map<const sPLineVertex *, size_t> Index;
};

// False (map emptied) for a null map or line, or a line without a vertex.
bool BuildRoadSurfaceStationMap(RoadSurfaceStationMap *map, sPLine *line);
void FreeRoadSurfaceStationMap(RoadSurfaceStationMap *map);
sPLineVertex *GetStationMapFirstVertex(const RoadSurfaceStationMap *map);
sPLineVertex *GetStationMapLastVertex(const RoadSurfaceStationMap *map);
// False when the vertex is not on the map's line.
bool GetStationOfVertex(const RoadSurfaceStationMap *map, const sPLineVertex *vertex, double *station);
// The station of the vertex nearest the point from `from` (null: the first) on; with endShortcut a point
// on the last vertex (PlanPointsCoincide, the line's length the size) takes the last vertex directly.
// *vertex (may be null) receives the vertex found.
bool GetStationOfNearestVertex(const RoadSurfaceStationMap *map, const sPoint &point, const sPLineVertex *from,
                               double *station, bool endShortcut, sPLineVertex **vertex = nullptr);
// The nearest-vertex stations of the point in the line's first half and in its second half (split at the
// middle vertex, which belongs to both).
bool GetStationsOfHalves(const RoadSurfaceStationMap *map, const sPoint &point, double *first, double *second);
// The station of the point's foot on the line (its nearest vertex where no segment holds a foot).
bool GetStationOfProjection(const RoadSurfaceStationMap *map, const sPoint &point, double *station);
// The station difference from the vertex to the next; false at the last vertex or off the line.
bool GetSegmentLengthByStations(const RoadSurfaceStationMap *map, const sPLineVertex *vertex, double *length);
// Of the vertices from..to (both on the line, from not after to) the one where the direction turns most:
// the smallest cosine between the arriving and leaving directions (arc tangents at the vertex, chords
// of straight segments). The cosine starts at 1 and only a smaller one replaces; false when none does.
bool FindSharpestTurnVertex(const RoadSurfaceStationMap *map, const sPLineVertex *from, const sPLineVertex *to,
                            sPLineVertex **vertex, double *cosine);

// Appends the point (with the source vertex's bulge and tags when given) unless it repeats the last point
// in plan (PlanPointsCoincide, size that of the figure the line belongs to, a level change alone no new
// point); the vertex appended, null when skipped.
sPLineVertex *AppendSurfacePoint(sPLine *out, const sPoint &point, double size, const sPLineVertex *source = nullptr);
// The profile from control point a (a.z its level) to b: the vertices from *cursor whose stations do not
// pass b's are appended with their own z + a.z + (s - sA) x grade; *cursor ends on the last vertex taken.
// Both control points at one station: the level of a and no grade. True when any point was appended.
bool InterpolateSurfaceProfile(const RoadSurfaceStationMap *map, const sPoint &a, const sPoint &b,
                               sPLineVertex **cursor, sPLine *out);
// The vertices from *cursor with the roundel level of their points, up to and including endVertex; or
// up to the first vertex within 0.2 m of the target once more than three were taken; or, in the island-
// to-island mode (mode 2), before the vertex where the distance to the target grows again inside the
// inscribed circle and curb offset. *cursor ends on the last vertex taken.
bool AppendRoundelElevations(Junction *junction, int32_t mode, const sPoint &target, const sPLineVertex *endVertex,
                             sPLineVertex **cursor, sPLine *out);
// Joins the output's end (its first vertex when forward, else its last), set to height, to the cursor
// vertex of the output by a vertical arc of the radius that leaves the end at the grade (rise over run
// towards the cursor) and runs on straight to the cursor's point; without such an arc the radius of the
// circle through the cursor point that touches the grade at the end. The vertices between take their
// levels from the arc or the straight. False for a negative radius, a cursor not of the output or the
// end itself.
bool FitSurfaceVerticalCurve(sPLine *out, double height, sPLineVertex *cursor, bool forward, double grade,
                             double radius);
// The level of the vertex by crossfall from the reference line: the reference's level at the crossing
// of the vertex's normal (towards the reference for the drive side), less the plan distance to the
// crossing x crossfall. The crossing is sought in the reference's first half (forward; from *refVertex
// when set) or second half, then on the whole line; of several the nearest counts, a single one only
// on the normal's positive side; without one the reference's end segment is extended. *refVertex
// receives the crossed segment. False when no crossing can be formed.
bool CrossfallElevationAtVertex(const sPLine *reference, double crossfall, const sPLineVertex *vertex, bool forward,
                                const sPLineVertex *middle, double driveSide, double search,
                                const sPLineVertex **refVertex, sPoint *result);
// The vertices from..to, each with its CrossfallElevationAtVertex level. False when one fails.
bool AppendCrossfallElevations(Junction *junction, const sPLine *reference, double crossfall, sPLineVertex *from,
                               const sPLineVertex *to, bool forward, sPLine *out);

// An arm's grade where the profile meets it: used when Transition is set (Flags2 bit 0x40 and a radius).
struct SurfaceArmGrade {
  bool Transition = false;
  double Grade = 0.0;   // rise over run in the direction of travel towards the roundabout
  double Radius = 0.0;  // vertical transition radius
};

// Kinds 1, 5, 105, 101 of the control points mapped onto the line's nearest vertices, each with the
// level of the elevated alignment at the control point. False when a kind or a level is missing.
bool GetArmProfileControlPoints(const RoadSurfaceStationMap *map, const sPLine *controlPoints,
                                const sPLine *elevatedAlignment, sPoint out[4]);
// The construction line with levels: profile between kinds 1 and 5 (a vertical curve from the entry
// arm's grade to the sharpest turn when its transition is on), the roundel levels to kind 105, and the
// profile to kind 101 (a curve to the exit arm's grade likewise). secondPass takes the control points
// from GetArmProfileControlPoints. *entryEnd receives the output's vertex where the entry part ends.
bool BuildArmSurfaceProfile(Junction *junction, int32_t mode, bool secondPass, const RoadSurfaceStationMap *map,
                            const sPLine *controlPoints, const sPLine *elevatedAlignment, const SurfaceArmGrade &entry,
                            const SurfaceArmGrade &exit, sPLine *out, sPLineVertex **entryEnd);
// The edge line of an arm pair with levels from six control points (C1 first vertex, C2 by kind 4, C3
// and C4 by kinds -52 and -152 on the roundel, C5 by kind 104, C6 last vertex): crossfall parts off the
// reference at the ends, profiles and the roundel between; profile parts only where the grades break.
bool BuildCirculatorySurfaceEdge(Junction *junction, int32_t mode, JunctionArm *arm, JunctionArm *next,
                                 const RoadSurfaceStationMap *map, const sPLine *reference, const sPLine *tagged,
                                 sPLine *out);

// The circulatory line from an arm to the next exit arm beside the inscribed circle: where the arm's
// pair construction line (its elevated alignment, else its plan alignment) meets the circle on the arm's
// side and on the next arm's side (an end that stops short followed on for 4 m), round the circle with the
// traffic in 25 cm chords, each end lengthened 5 cm back along the line. The arc then lies |offset|
// inside the circle and the two end pieces are offset by offset to the drive side (right of travel for
// right-hand traffic). The ends keep the line's levels where it meets the circle; every vertex between
// takes the roundel's level at its own point. Without keep the output is emptied first, else the line is
// appended (a point on the output's last one is not repeated). False, output untouched, without a
// roundabout, arm, output, next exit arm or built pair, or when either side does not meet the circle.
bool BuildArmSurfaceConstructionLine(Junction *junction, JunctionArm *arm, double offset, sPLine *out, bool keep);

// The levels of the arm pair of one record (the road-surface builder's elevation step): the elevated
// alignment and (crown-line mode) crown line, the elevated edge lines and the entry alignment.
void BuildSurfaceElevations(JunctionRoundabout *roundabout, int32_t mode, uint32_t armCount, JunctionArm *arm,
                            JunctionArm *next, JunctionArmSurfaceConstruction *record);

// ---- Slip lanes ------------------------------------------------------------------------------------------
// A slip lane runs from entry arm A (holding its settings) to the next exit arm B. The builders below
// answer 1 on success and 0 otherwise; a failed line is emptied and its warning (tests 278 to 284, type 0,
// the arm's number) goes to the roundabout's stored warning list.

// Removes the roundabout's slip-lane elevation warnings: every elevation step raises them afresh.
void ClearSlipLaneElevationWarnings(JunctionRoundabout *roundabout);
// The warning raisers, one per failure; `at` is the symbol's point.
void RaiseSlipLaneOffsideWarning(Junction *junction, JunctionArm *arm, const sPoint &at);        // 278
void RaiseSlipLaneEntryPVIWarning(Junction *junction, JunctionArm *arm, const sPoint &at);       // 279
void RaiseSlipLaneExitPVIWarning(Junction *junction, JunctionArm *arm, const sPoint &at);        // 280
void RaiseSlipLaneNearsideWarning(Junction *junction, JunctionArm *arm, const sPoint &at);       // 281
void RaiseSlipLaneEntryTransitionWarning(Junction *junction, JunctionArm *arm, const sPoint &at);  // 282
void RaiseSlipLaneExitTransitionWarning(Junction *junction, JunctionArm *arm, const sPoint &at);   // 283
void RaiseSlipLaneOuterCurbWarning(Junction *junction, JunctionArm *arm, const sPoint &at);      // 284

// The distance along the line between p1 and p3 (either order) must exceed the two transition distances;
// otherwise false and, with warnings, 282 (entry) or 283 (exit) at p3 on the arm.
bool CheckSlipLaneTransitionLength(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line,
                                   const sPLineVertex *p1, const sPLineVertex *p3, double transition,
                                   double curveTransition, bool warnings);

// The offside (inner) line: A's entry and B's exit inner definition lines joined where their last points
// meet within 1 cm (0, no warning, when they do not), levels from R1 outside the merge points, the middle
// at the roundel's level where the line from the centre through the join crosses the inscribed circle
// plus MiddleElevationAdjustment, and the entry and exit adjustments (PVIs) at their offsets.
int32_t BuildSlipLaneOffsideElevations(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm,
                                       const sPLine *r1, sPLine *out);
// The nearside (outer ETW) line and the outer-curb line: levels by crossfall from R2 on the arms and from
// the offside line across the slip lane, the crossfalls changing over the transition distances.
int32_t BuildSlipLaneNearsideElevations(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm,
                                        const sPLine *r2, const sPLine *offside, sPLine *out);
int32_t BuildSlipLaneOuterCurbElevations(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm,
                                         const sPLine *r2, const sPLine *offside, sPLine *out);
// The two source lines joined into out (join vertex J), then the entry part and the exit part.
bool BuildSlipLaneElevationPair(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm, const sPLine *entryLine,
                                const sPLine *exitLine, const sPLine *r2, const sPLine *offside, bool warnings,
                                sPLine *out);
bool BuildSlipLaneEntryElevations(Junction *junction, JunctionArm *entryArm, const sPLine *offside, const sPLine *r2,
                                  bool warnings, sPLineVertex *join, sPLine *line);
bool BuildSlipLaneExitElevations(Junction *junction, JunctionArm *exitArm, JunctionArm *entryArm,
                                 const sPLine *offside, const sPLine *r2, bool warnings, sPLineVertex *join,
                                 sPLine *line);
