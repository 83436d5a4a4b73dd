/*
** Transition curves: a scratch copy of a path is driven at full lock from a start heading until the
** wheels point along an end bearing (or the section length limit is reached); the curve that the datum
** of the first unit follows is returned as a polyline. The driving modes show it as the preview of a
** picked start location. Owns TransitionCurveRequest, the caller's request and its outputs. The sliced
** vehicle path asks for its transition curves through CalcVehiclePathTransitionCurve, its callback.
**
** Beside it, the path engine's circle-and-segment kit: whole-circle bearings, an angle-in-arc test,
** point-to-segment and point-to-arc distances and the crossings of a circle with one polyline segment,
** straight or bulged. The section vertex lists resample picked lines with it.
**
** Surprising on purpose: the kit's angles are [0, 2 pi) anticlockwise from +X (NormaliseZeroTo2Pi keeps
** 2 pi itself), unlike the rest of the engine, which works in [-pi, pi]. A bulge is tan of a quarter of
** the included angle, positive anticlockwise. Circles and arcs are plan figures: z is carried, never
** measured (DistancePointToSegment alone is 3D).
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "inc/VehiclePathData.h"

#include <cstdint>

struct TransitionCurveRequest {
  PathHeader *Path;        // whose vehicle and settings are used (not changed)
  sPoint StartPoint;       // drawing units
  double StartHeading;     // direction of travel, radians
  double EndBearing;       // radians
  sPoint EndPoint;         // out: unit 0's datum at the end
  sPLine *Curve;           // out: emptied, then unit 0's datum at every step (owned by the caller)
};

// 1; -1 when the request, its path or its curve is missing; the scratch path's own failure otherwise
// (the scratch path is always dropped).
int32_t CalcTransitionCurve(TransitionCurveRequest *request);
// The TransitionCallback of a VehiclePathData: the record's transition request (start, direction in as
// the start heading, direction out as the end bearing) through CalcTransitionCurve with the record's
// path, the curve into record->Transition.Curve; the start is kept in StartKept. Its result; -1 for a
// null record.
int32_t CalcVehiclePathTransitionCurve(VehiclePathData *record);

// ---- Circle and segment kit ---------------------------------------------------------------------------

// The direction from -> to in [0, 2 pi); a point to itself (and straight down) gives 3 pi / 2.
double BearingZeroTo2Pi(const sPoint *from, const sPoint *to);
// angle moved by whole turns into [0, 2 pi]; 2 pi itself stays 2 pi.
double NormaliseZeroTo2Pi(double angle);
// Whether angle lies on the arc from start to end, anticlockwise for a sign of 0 or above, clockwise
// below 0 (the ends count). Any angles; they are normalised first.
bool IsAngleInArc(double sign, double start, double end, double angle);
// The 3D distance of point from the segment start -> end. With clamp the nearest point of the segment
// counts (*along 0 before the start, the length after the end); without, the perpendicular distance to
// the segment's line and *along the foot's signed distance from start (negative before it). A segment
// of length 0 gives the distance to start and *along 0. along may be null.
double DistancePointToSegment(const sPoint *start, const sPoint *end, int32_t clamp, const sPoint *point, double *along);
// The plan distance of point from the polyline segment start -> end of bulge (straight: as above,
// clamped); *along (may be null) the distance along the segment to the nearest point.
double DistancePointToPLineSegment(const sPoint *start, const sPoint *end, double bulge, const sPoint *point,
                                   double *along);
// Where the circle (centre, radius) crosses the segment start -> end of bulge: two candidates, each
// flagged (hit1, hit2) when it lies on the segment, with its distance along the segment (along1,
// along2). Straight: first the crossing farther along, second the nearer (equal for a tangent). Output
// points carry start's z. Outputs are cleared first; every output may be null.
void IntersectCircleWithPLineSegment(const sPoint *start, const sPoint *end, double bulge, const sPoint *centre,
                                     double radius, sPoint *point1, sPoint *point2, int32_t *hit1, int32_t *hit2,
                                     double *along1, double *along2);
