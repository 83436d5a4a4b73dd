/*
** Intersections and nearest points: lines, segments, circles and bulged segments in plan, lines in 3D,
** horizontal lines with planes and 3D faces, and the nearest points between two segments.
**
** The result conventions differ by operation and callers depend on each one:
**   CalcIntersectionPt, CalcBearingsIntersectionPt    0 success, 1 parallel
**   LinesIntersect, LinesIntersectWithinLength        1 success, 0 otherwise
**   Intersect2Lines2D   0 parallel (no shared end), 1 meet outside a segment, 2 meet within both
**   Intersect2Lines3D   0 no meeting point, 1 within neither, 2 within exactly one, 3 within both
**   circle operations   the number of points found (0, 1 or 2)
** Output arrays hold two points. Nothing here allocates.
**
** Parallel lines, meeting points at an end, within-segment slack and touching circles are decided by the
** rules of GEN_TOLERANCE.h (relative to the lengths compared and the coordinates' magnitude), so the same
** figure gets the same answer in any drawing unit, turned, and far from the origin.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Infinite lines ----

// The meeting point of the lines p1-p2 and q1-q2 (z 0): 0, or 1 for parallel lines (the rounding
// rule of GEN_TOLERANCE.h; out untouched). Nearly parallel lines meet far away: callers judge that point.
int32_t CalcIntersectionPt(sPoint p1, sPoint p2, sPoint q1, sPoint q2, sPoint *out);
// The same for two bearing lines (point and direction angle): 0, or 1 for parallel.
int32_t CalcBearingsIntersectionPt(const sPoint *p1, double angle1, const sPoint *p2, double angle2, sPoint *out);
// The meeting point (z 0) of the lines p1-p2 and q1-q2; 1, or 0 when parallel (the direction rule of
// GEN_TOLERANCE.h; out untouched). out may be null.
int32_t LinesIntersect(const sPoint *p1, const sPoint *p2, const sPoint *q1, const sPoint *q2, sPoint *out);
// Meeting point of the lines p1 + t d1 and p2 + t d2 (z p1.z); false for parallel directions (the
// direction rule), except that parallel lines from one point meet there.
bool Intersect2LinesPointVec2D(const sPoint *p1, const sPoint *d1, const sPoint *p2, const sPoint *d2, sPoint *out);

// ---- Segments ----

// Code 0, 1 or 2 (see above); out.z is a1.z. Parallel segments (the direction rule) sharing an end point
// give 2 with that end; a meeting point at an end of A also gives 2. Ends coincide by the length rule of
// the shorter segment. A meeting point beyond an end that lies on the other segment (off it by the same
// rule, measured square to it) gives 2 with that end. A segment lying wholly to one side of the other's
// line by SideOfLine (GEN_PLANE.h) meets it nowhere: 1 (the lines' meeting point still in out).
int32_t Intersect2Lines2D(const sPoint *pairA, const sPoint *pairB, sPoint *out);
int32_t Intersect2Lines2D(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2, sPoint *out);
// 1 when the meeting point lies within both segments' boxes (each with the slack of the length rule of
// its segment), or beyond an end that lies on the other segment (as Intersect2Lines2D; out is then that
// end), else 0; 0 for parallel segments (the direction rule). The meeting point is written to out (may
// be null) whenever the lines are not parallel, also when the result is 0. 0 too for a segment lying
// wholly to one side of the other's line by SideOfLine.
int32_t LinesIntersectWithinLength(const sPoint *p1, const sPoint *p2, const sPoint *q1, const sPoint *q2,
                                   sPoint *out);
// 3D meeting point of two lines (meeting by the length rule of the longer segment): code 0..3 (see above).
int32_t Intersect2Lines3D(const sPoint *pairA, const sPoint *pairB, sPoint *out);

// ---- Circles and bulged segments ----

// The points of the line l1-l2 on the circle (0, 1 or 2, in the direction of the line); within[i] is 1
// when out[i] lies on the finite line. within must be given. The line touches (one point) when its
// distance from the centre is the radius within the length rule of the radius.
int32_t IntersectLineAndCircle(const sPoint *l1, const sPoint *l2, const sPoint *centre, double radius, sPoint *out,
                               int32_t *within);
int32_t IntersectLineAndCircle(const sPoint *pair, const sPoint *centre, double radius, sPoint *out,
                               int32_t *within);
// The points of two circles (0, 1 or 2); the first lies left of c1 -> c2. Both outputs are zeroed first.
// They touch (one point) when the centre distance is the sum or difference of the radii within the length
// rule of r1 + r2; concentric circles give 0.
int32_t IntersectCircleAndCircle(const sPoint *c1, double r1, const sPoint *c2, double r2, sPoint *out);
// The points of the segment pair on the arc (s, e, b), in line order.
int32_t IntersectLineAndBulgeArc(const sPoint *pair, const sPoint *s, const sPoint *e, const double &b, sPoint *out);
// The line l1-l2 (infinite) against the segment (s, e, b): for b = 0 the meeting point of the lines
// (1) or 0; for an arc the circle points on the arc first, counted (a single touching point is
// returned as found).
int32_t IntersectLineAndPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *l1,
                                        const sPoint *l2, sPoint *out);
// As IntersectLineAndPolylineSegment with the arc extended to its full circle; with two points and a
// reference (may be null) the nearer to it comes first.
int32_t IntersectLineAndExtendedPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *l1,
                                                const sPoint *l2, sPoint *out, const sPoint *reference);
// The point of the segment l1-l2 at the straight distance from centre; of two, the one nearer the
// reference (the second on a tie); false for two without a reference, or none.
bool PointOnLineAtDistanceFromPoint(const sPoint *centre, double distance, const sPoint *l1, const sPoint *l2,
                                    sPoint *out, const sPoint *reference);

// ---- Planes and 3D faces ----

// The meeting point of a horizontal line with the plane c1, c2, c3; out.z is l1.z. Horizontal, and not
// parallel to the plane, by the length rule of the line's length (GEN_TOLERANCE.h).
bool HorizontalLineIntersectWithPlane(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                                      const sPoint *c3, sPoint *out);
// The points (0..2) of a horizontal segment on the 3D face c1..c4.
int32_t HorizontalLineIntersectWith3DFace(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                                          const sPoint *c3, const sPoint *c4, sPoint *out);

// ---- Nearest points between two segments (one point on each, and their plan distance) ----

// The nearest of the four end-point pairs; false when a pair is null.
bool LinesNearestEndPoints(const sPoint *pairA, const sPoint *pairB, sPoint *outA, sPoint *outB, double *distance);
// Feet of the end points on the other segment, else the nearest end points. A crossing is never
// reported: the result always involves an end point.
bool LineLineNearPoints(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2, sPoint *outA,
                        sPoint *outB, double *distance);
// The nearest points of the line l1-l2 and the arc (s, e, b); false without a circle.
bool LineArcNearPoints(const sPoint *l1, const sPoint *l2, const sPoint *s, const sPoint *e, double b,
                       sPoint *outLine, sPoint *outArc, double *distance);
// The nearest points of two arcs; false without both circles or for concentric overlapping ones.
bool ArcArcNearPoints(const sPoint *s1, const sPoint *e1, double b1, const sPoint *s2, const sPoint *e2, double b2,
                      sPoint *out1, sPoint *out2, double *distance);
