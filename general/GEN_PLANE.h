/*
** Plan predicates and constructions shared by the curve code and the design modules: the side of a
** point, segment crossing, point in triangle, quadrilateral, rectangle and circle, rectangle overlap,
** circles through two points and a tangent or through three points, circle-circle and line-circle
** meeting points, the meeting of two lines given by point and direction, the line routines of the
** published Graphics Gems fillet construction, and the fillet of two segments.
** All ignore z and build points with z = 0. Side values: 1 left of the directed line, -1 right, 0 on
** it, where on it means within the orientation rule of the line (GEN_TOLERANCE.h), or within the band a
** caller names where it judges ties by a length of its own; every side and crossing test of the modules
** goes through SideOfLine, so that ties are broken one way and each caller's band is written at its call.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cstdint>

// ---- Tests ----

// The side of c relative to the line a -> b: 1 left, -1 right, 0 when c lies within the orientation rule
// of the line (1e-9 |b - a| and the coordinates' rounding, GEN_TOLERANCE.h). The one orientation test of
// the kernel: every side, crossing and on-the-arc decision of the geometry uses it, so they all break
// ties alike. A line with a == b gives 0.
int32_t SideOfLine(const sPoint *a, const sPoint *b, const sPoint *c);
// The same test with the caller's band: 0 when c lies within onLine of the line through a and b, where
// the caller judges ties by a length of its own (a walk's one band for a whole run, a share of the
// figure it tests). With onLine 0 only a point exactly on the line is on it: the plain sign of the
// cross product, for callers that read a side change as a crossing and must not read a touch as one.
// Inline and without a root: the walks ask it of every vertex they pass.
inline int32_t SideOfLine(const sPoint *a, const sPoint *b, const sPoint *c, double onLine);
// The same test for the line through a along the direction (dx, dy), of any length: a + d is never
// formed, so that far out the rounding of a point on the line does not turn it.
inline int32_t SideOfDirection(const sPoint *a, double dx, double dy, const sPoint *c, double onLine) {
  const double cross = dx * (c->y - a->y) - dy * (c->x - a->x);
  if (cross == 0.0) return 0;
  if (onLine > 0.0 && cross * cross <= onLine * onLine * (dx * dx + dy * dy)) return 0;
  return cross > 0.0 ? 1 : -1;
}
inline int32_t SideOfLine(const sPoint *a, const sPoint *b, const sPoint *c, double onLine) {
  return SideOfDirection(a, b->x - a->x, b->y - a->y, c, onLine);
}
// How a crossing test takes an end of one segment that lies on the other's line (side 0).
enum class SegmentTie {
  Apart,  // no crossing: the ends of each must lie strictly either side of the other's line
  Meets,  // a crossing, unless the other end lies strictly on the same side (segments along one line meet)
};
// Whether the segments p-q and a-b cross, judged by the sides of each one's ends against the other's
// line with the caller's band (SideOfLine above) and its reading of a tie.
inline bool SegmentsCross(const sPoint *p, const sPoint *q, const sPoint *a, const sPoint *b, SegmentTie tie,
                          double onLine) {
  const int32_t sp = SideOfLine(a, b, p, onLine), sq = SideOfLine(a, b, q, onLine);
  const int32_t sa = SideOfLine(p, q, a, onLine), sb = SideOfLine(p, q, b, onLine);
  if (tie == SegmentTie::Apart) return sp * sq < 0 && sa * sb < 0;
  return sp * sq <= 0 && sa * sb <= 0;
}
// The side of c against the line from p along the direction angle: the sign of the cross product
// alone (1 left, -1 right, 0 only exactly on it), as the steering that follows it needs a side.
int32_t SideOfBearing(const sPoint *p, double angle, const sPoint *c);
// 1 when the segments cross; a touching end counts, collinear segments give 0.
int32_t FastLinesIntersect(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2);
// 1 when p lies in the triangle, boundary included.
int32_t IsPointInTriangle(const sPoint *p, const sPoint *c1, const sPoint *c2, const sPoint *c3);
// 1 when p lies in the convex quadrilateral c1-c2-c3-c4 (corners in order round it), boundary included.
int32_t IsPointInParallelogram(const sPoint *p, const sPoint *c1, const sPoint *c2, const sPoint *c3,
                               const sPoint *c4);
// 1 when p lies in the rectangle (boundary included); 0 for null arguments.
int32_t PointInRectangle(const sRect *rect, const sPoint *p);
// 1 when the rectangles overlap. *mode: 1 when r2 lies wholly in r1, 2 when r1 lies wholly in r2,
// else 0. 0 for null rectangles.
int32_t RectanglesOverlap(const sRect *r1, const sRect *r2, int32_t *mode);
// The plan distance of p from the circle's edge (negative inside); 2r when a point is null.
double PointInCircle(const sPoint *p, double r, const sPoint *c);

// The squared plan distance from p to the box x0..x1, y0..y1 (0 inside it or on its edge); inline, as
// the box searches that pass whole runs of segments ask it for every run.
inline double BoxDistance2(double x0, double y0, double x1, double y1, const sPoint &p) {
  const double ox = x0 - p.x > 0.0 ? x0 - p.x : std::max(p.x - x1, 0.0);
  const double oy = y0 - p.y > 0.0 ? y0 - p.y : std::max(p.y - y1, 0.0);
  return ox * ox + oy * oy;
}

// The plan distance from p to the segment a-b (from a for a segment of no length).
double PlanDistanceToSegment(const sPoint &p, const sPoint &a, const sPoint &b);

// ---- Circles and lines ----

// The meeting point of the line through p1 along a1 and the line through p2 along a2 (radians, any
// range), solved in point-and-direction form: no direction is special. Parallel directions are pulled
// apart by 1e-10 so that the lines meet far away.
void PtAndAngleIntersection(const sPoint *p1, double a1, const sPoint *p2, double a2, sPoint *out);
// The centre of the circle through p1 and p2 touching, at p2, the line of the tangent angle.
void Circle2PAndTangentCenter(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre);
// Its radius and squared radius; centre (may be null) receives the centre.
double Circle2PAndTangentRadius(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre);
double Circle2PAndTangentRadiusSQRD(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre);
// The centre of the circle through three points.
void Circle3PCenter(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre);
// Its radius and squared radius; centre (may be null) receives the centre.
double Circle3PRadius(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre);
double Circle3PRadiusSQRD(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre);
// 1 with the two meeting points of two circles (equal when they touch inside); 0 when they are apart,
// touch outside, one lies strictly inside the other, or share a centre. A distance <= 0 is computed.
int32_t CircleIntersect(const sPoint *c1, double r1, const sPoint *c2, double r2, double distance, sPoint *out1,
                        sPoint *out2);
// 1 with the point where the line through p along angle, followed in its direction, enters the circle;
// *angleOut (may be null) is the direction from the centre to it less pi/2, in [-pi, pi]. 0 when the
// line misses the circle. out may be null.
int32_t LineToCircleIntersect(const sPoint *centre, double radius, const sPoint *p, double angle, sPoint *out,
                              double *angleOut);
// The angle between two plan vectors (acos of the normalised dot product); 0 for a zero vector.
double dot2(const sPoint *u, const sPoint *v);
// The line through p and q as a x + b y + c = 0; returns q.
const sPoint *linecoef(double *a, double *b, double *c, const sPoint *p, const sPoint *q);
// The signed distance of p from the line a x + b y + c = 0; 0 when a = b = 0.
double linetopoint(double a, double b, double c, const sPoint *p);
// The foot of the perpendicular from p on the line (both 0 for a = b = 0); returns p.
const sPoint *pointperp(double *x, double *y, double a, double b, double c, const sPoint *p);
// 1 when an arc of the radius joins segment a1-a2 to segment b1-b2: a2 and b1 become the tangent points,
// centre, start angle (radians) and signed sweep (negative clockwise) are written. 0 otherwise.
int32_t LineFillet(const sPoint *a1, sPoint *a2, sPoint *b1, const sPoint *b2, double radius, sPoint *centre,
                   double *startAngle, double *sweep);
