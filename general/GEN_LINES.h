/*
** Straight-line geometry: distances from a point to a line or segment, feet of perpendiculars, bearing
** lines (a point and a direction angle in radians), within-extent and side tests, sideways offsets,
** interpolation along a line, and projections onto planes and 3D faces.
**
** A line is two points or a pair (an array of two points); the pair forms forward to the two-point form.
** Left of p1 -> p2 is the positive side and a positive offset moves a line LEFT (the whole-polyline
** offsets elsewhere move right for a positive distance). A bearing line that needs a second point gets
** it along its angle by the construction rule of GEN_TOLERANCE.h (the figure's size plus the
** coordinates' magnitude) and is then an infinite line.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Distances from a point to a line ----

// Squared plan distance from pt to the line p1-p2; with clamp non-zero, to the segment. A line whose
// ends are equal in x and y gives the squared distance to p1.
double DistanceToLine2DSQRD(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt);
// The same in 3D.
double DistanceToLine3DSQRD(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt);
// Plan distance from pt to the segment p1-p2 (the point comes first).
double DistanceToLine2D(const sPoint *pt, const sPoint *p1, const sPoint *p2);
// 3D distance from pt to the segment p1-p2.
double DistanceToLine3D(const sPoint *pt, const sPoint *p1, const sPoint *p2);
// 3D distance from pt to the infinite line; 0 for p1 == p2.
double ProjectedPointOntoLineDistance(const sPoint *p1, const sPoint *p2, const sPoint *pt);
double ProjectedPointOntoLineDistance(const sPoint *pair, const sPoint *pt);
// Plan distance from pt to the infinite bearing line, and its square.
double DistanceToBearing(const sPoint *origin, double angle, const sPoint *pt);
double DistanceToBearingSQRD(const sPoint *origin, double angle, const sPoint *pt);
// How far pt lies ahead of or behind the origin along the bearing (unsigned), and its square.
double DistanceToRightAngleToBearing(const sPoint *origin, double angle, const sPoint *pt);
double DistanceToRightAngleToBearingSQRD(const sPoint *origin, double angle, const sPoint *pt);
// Plan distance origin -> pt, negative when pt lies behind the origin along the bearing (points on the
// perpendicular through the origin count as ahead).
double Distance2DAlongBearing(const sPoint *origin, double angle, const sPoint *pt);

// ---- Feet of perpendiculars and nearest points ----

// The 3D foot of pt on the infinite line p1-p2; false when p1, p2 are equal in x and y. out may be null.
bool ProjectedPointOntoLine(const sPoint *p1, const sPoint *p2, const sPoint *pt, sPoint *out);
bool ProjectedPointOntoLine(const sPoint *pair, const sPoint *pt, sPoint *out);
// The plan foot (z 0); false for a degenerate pair. out may be null.
bool ProjectedPointOntoLine2D(const sPoint *pair, const sPoint *pt, sPoint *out);
// The plan foot on the line origin -> origin + direction; false only for a null out (nothing is
// written for a zero direction).
bool ProjectedPointOntoLineVec2D(const sPoint *origin, const sPoint *direction, const sPoint *pt, sPoint *out);
// The plan foot, true only when it lies within the segment (sPointIsOnFiniteLine).
bool ProjectedPointOntoFiniteLine2D(const sPoint *pair, const sPoint *pt, sPoint *out);
// The 3D foot within the segment, and the plan distance pt -> foot (squared when the flag is true).
bool ProjectedPointOntoFiniteLineDistance(const sPoint *p1, const sPoint *p2, const sPoint *pt, sPoint *out,
                                          double *distance, bool squared);
bool ProjectedPointOntoFiniteLineDistance(const sPoint *pair, const sPoint *pt, sPoint *out, double *distance);
// The foot of pt on the line p1-p2, clamped to the segment when clamp is non-zero. *within (may be
// null) becomes 1 only when the foot lies strictly inside the segment.
void NearestPointOnLine(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt, sPoint *out,
                        int32_t *within);
// The foot of pt on the bearing line; with aheadOnly a foot behind the origin becomes the origin.
void NearestPointOnBearing(const sPoint *origin, double angle, int32_t aheadOnly, const sPoint *pt, sPoint *out);
// The pair whose infinite line is strictly nearer to pt (pairB on a tie); null when a pair is null.
const sPoint *SelectNearestLine(const sPoint *pairA, const sPoint *pairB, const sPoint *pt);

// ---- Within-extent and side tests ----

// True when pt lies between p1 and p2 by the dot-product test (p1 - pt).(p2 - pt) <= 0 in plan, or at
// an end by the length rule of the segment (GEN_TOLERANCE.h). It does not measure the distance from the
// line: pass points on the line.
bool sPointIsOnFiniteLine(const sPoint *p1, const sPoint *p2, const sPoint *pt);
// 1 when the projection of pt falls on the segment, ends included.
int32_t PointWithinLineExtent(const sPoint *pt, const sPoint *p1, const sPoint *p2);
int32_t IsClosestPointWithinFiniteLine(const sPoint *p1, const sPoint *p2, const sPoint *pt);
int32_t IsClosestPointWithinFiniteLine3D(const sPoint *p1, const sPoint *p2, const sPoint *pt);
// 1 unless pt lies beyond p2 in the direction p1 -> p2.
int32_t IsPointAheadOfFiniteVectorLine(const sPoint *p1, const sPoint *p2, const sPoint *pt);
// 1 when pt lies at or anticlockwise of the direction p1 -> p2 (by angle difference).
int32_t PointOnLeftOfLine(const sPoint *p1, const sPoint *p2, const sPoint *pt);
// True when the three points run straight (or reverse) within the tolerance on the cross product of
// the unit steps; false when a step has zero plan length.
bool ThreePointsFormStraightLine(const sPoint *pts, double tolerance);
// The first end of A within tolerance (x and y, strict) of an end of B is copied to out (with its z).
bool Two2DLinesHaveCoincidentEndPoint(const sPoint *pairA, const sPoint *pairB, double tolerance, sPoint *out);

// ---- Building lines ----

// The line moved sideways, LEFT of p1 -> p2 for a positive distance; z 0. Either output may be null.
// False when p1 and p2 coincide to within their coordinates' rounding (GEN_TOLERANCE.h).
bool OffsetLine2D(const sPoint *p1, const sPoint *p2, const double &distance, sPoint *out1, sPoint *out2);
// Moves p1 back and p2 forward by distance along p1 -> p2; both z become 0.
void sPointExtendLine2D(sPoint *p1, sPoint *p2, double distance);
// Plan mid point (z 0) and the right-hand normal (dy, -dx, 0), not normalised; returns true.
bool LineMidPointAndNormal2D(const sPoint *p1, const sPoint *p2, sPoint *mid, sPoint *normal);
// Plan bounding box of four points; z 0.
void MinMax4Points2D(const sPoint *a, const sPoint *b, const sPoint *c, const sPoint *d, sPoint *min, sPoint *max);
// x of the line at y; 0 for a horizontal line or y outside the line's y range, 1 when written.
int32_t XOnLineGivenY(const sPoint *p1, const sPoint *p2, double y, double *x);
// y of the line at x; 0 for a vertical line or x outside the line's x range, 1 when written.
int32_t YOnLineGivenX(const sPoint *p1, const sPoint *p2, double x, double *y);
// z of the 3D line at (x, y), extrapolated beyond the ends.
double ZValuePointOn3DLine(const sPoint *p1, const sPoint *p2, double x, double y);
double ZValuePointOn3DLine(const sPoint *pair, double x, double y);

// ---- Planes and 3D faces (corners c1..c4, boundary c1-c2-c3-c4) ----

// The orthogonal projection of pt onto the plane through c1, c2, c3.
void ProjectPointOntoPlane(const sPoint *c1, const sPoint *c2, const sPoint *c3, const sPoint *pt, sPoint *out);
// True when pt lies in the plane on the same side of the line c1-c2 as c3 (within 1e-12).
bool PointIsWithinPlane(const sPoint *pt, const sPoint *c1, const sPoint *c2, const sPoint *c3);
// Plan containment of pt in the face (bounding box for a vertical face, ray crossing count otherwise).
bool PointIsWithin3DFaceZWithin(const sPoint *c1, const sPoint *c2, const sPoint *c3, const sPoint *c4,
                                const sPoint *pt);
// The line l1-l2 projected onto the face's plane and cut by the face's edges; true with two points.
bool ProjectLineOnto3DFace(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                           const sPoint *c3, const sPoint *c4, sPoint *out1, sPoint *out2);
