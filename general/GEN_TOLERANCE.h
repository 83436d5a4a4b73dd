/*
** The tolerances of the geometry kernel's decisions. Every decision compares like with like and scales
** with what it compares, so that a drawing gives the same answers in metres, millimetres, feet or
** micrometres, turned, and moved far from the origin. One rule per kind of decision:
**
**   Lengths (coincident points, a point on a line, a meeting point at a segment's end, touching circles):
**     two positions or lengths agree when they differ by at most
**         LengthTolerance(size, magnitude) = 1e-9 size + 1e-14 magnitude
**     where size is the size of the figure they belong to (a segment's length, a radius) and magnitude
**     the largest plan coordinate involved: coordinates of magnitude M carry rounding of about 2e-16 M,
**     and a point one rounding step off a line is on it however small the figure is.
**
**   Directions (parallel, collinear, reversal): two directions d and e are parallel when
**         |d x e| <= 1e-9 |d| |e| + eps (Md |e| + Me |d|)      (eps the spacing of doubles at 1, 2.2e-16)
**     that is, when the sine of the angle between them is below 1e-9, widened by the rounding that the
**     coordinates they were formed from give the cross product (Md, Me: the magnitude of the points d
**     and e were formed from; a segment standing in for a ray, far out, widens nothing but its own
**     share). A coordinate of magnitude M is held to half a step of eps M, so each component of a
**     difference of two points is off by up to eps M, and d x e by up to about eps (Md |e| + Me |d|):
**     the band is that rounding and no wider, so that two short segments far out, crossing at an angle
**     their coordinates can still show, meet there as they do near the origin. Parallel lines
**     meet nowhere; lines a little less parallel meet far away, where the caller can tell by the meeting
**     point.
**     Infinite lines whose meeting point the caller judges itself (CalcIntersectionPt: the centre of a
**     nearly straight turn lies ten billion step lengths away and is still the right centre) are parallel
**     only as far as the rounding of their points can tell, DirectionsParallelToRounding:
**         |d x e| <= eps (|d| |e| + Md |e| + Me |d|)      (eps the spacing of doubles at 1, 2.2e-16)
**
**   Orientation (the side of a point, SideOfLine in GEN_PLANE.h): the sign of (b - a) x (c - a), and 0
**     when c lies within 1e-9 |b - a| of the line through a and b, widened by the rounding the
**     coordinates give that cross product (CrossProductRounding of b - a and c - a) and no further: the
**     magnitude term of the length rule is some forty rounding steps wide, and would call a point on a
**     short line far out that its coordinates plainly show to one side. A caller that judges ties by a
**     length of its own passes it as the band (0 for the plain sign).
**     Whether an end lies on a line is this rule's decision alone: a segment both of whose ends lie
**     strictly to one side of another's line meets that segment nowhere (Intersect2Lines2D,
**     LinesIntersectWithinLength), whatever slack the length rule gives the meeting point along them.
**
**   Construction (a line given by a point and a direction, made a two-point line for the meetings and
**     distances above): its second point lies ConstructionReach(size, magnitude) = size + magnitude
**     along the direction, size that of the figure (the distance between the points involved, a
**     vehicle's offsets). The far point's own rounding (eps of its magnitude) then turns the direction
**     by at most about 2 eps wherever the figure lies and in whatever unit, where a reach of a fixed
**     number of drawing units turned it by eps M / reach: 2e-8 radians for 1e5 micrometres 10,000 km
**     out.
**
** The magnitude in each rule is that of the points compared (for a meeting point at an end, the end and
** the point), not of everything in the figure.
**
** A literal absolute tolerance remains only where the value is a length a designer sets (a clearance, a
** chord tolerance given by the caller); callers pass those in.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

inline constexpr double GEN_RELATIVE_LENGTH = 1e-9;
inline constexpr double GEN_RELATIVE_ANGLE = 1e-9;
inline constexpr double GEN_COORDINATE_ROUNDING = 1e-14;

// The largest absolute plan coordinate of the points.
inline double PlanMagnitude(std::initializer_list<const sPoint *> points) {
  double m = 0.0;
  // std::max rather than std::fmax: it inlines, and a NaN coordinate is passed over all the same.
  for (const sPoint *p : points) m = std::max(m, std::max(std::fabs(p->x), std::fabs(p->y)));
  return m;
}

// The length rule: how far apart two positions or lengths of a figure of the size may be and agree.
inline double LengthTolerance(double size, double magnitude) {
  return GEN_RELATIVE_LENGTH * std::fabs(size) + GEN_COORDINATE_ROUNDING * magnitude;
}

// The rounding that the coordinates of the points two plan directions were formed from give their cross
// product (the directions' lengths and the magnitudes of their points).
inline double CrossProductRounding(double lengthA, double magnitudeA, double lengthB, double magnitudeB) {
  return DBL_EPSILON * (magnitudeA * lengthB + magnitudeB * lengthA);
}

// The direction rule, given the cross product of two plan directions, their lengths and the magnitudes
// of the points each was formed from.
inline bool DirectionsParallel(double cross, double lengthA, double magnitudeA, double lengthB, double magnitudeB) {
  return std::fabs(cross) <=
         GEN_RELATIVE_ANGLE * lengthA * lengthB + CrossProductRounding(lengthA, magnitudeA, lengthB, magnitudeB);
}

// The rounding rule for directions: parallel only where the points' rounding cannot tell the
// directions apart, for meetings of infinite lines whose callers judge a far meeting point themselves.
inline bool DirectionsParallelToRounding(double cross, double lengthA, double magnitudeA, double lengthB,
                                         double magnitudeB) {
  return std::fabs(cross) <=
         DBL_EPSILON * lengthA * lengthB + CrossProductRounding(lengthA, magnitudeA, lengthB, magnitudeB);
}

// The length rule for two points of a figure of the size: within its tolerance in x and in y.
inline bool PlanPointsCoincide(const sPoint *a, const sPoint *b, double size) {
  const double tol = LengthTolerance(size, PlanMagnitude({a, b}));
  return std::fabs(a->x - b->x) <= tol && std::fabs(a->y - b->y) <= tol;
}

// The construction rule: how far along its direction the second point of a line given by a point and a
// direction is put (1 when there is neither size nor magnitude: coordinates of nothing carry no rounding).
inline double ConstructionReach(double size, double magnitude) {
  const double reach = std::fabs(size) + magnitude;
  return reach > 0.0 ? reach : 1.0;
}
