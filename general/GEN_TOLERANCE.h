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
**         |d x e| <= 1e-9 |d| |e| + 1e-14 (Md |e| + Me |d|)
**     that is, when the sine of the angle between them is below 1e-9, widened by the rounding that the
**     coordinates they were formed from carry (Md, Me: the magnitude of the points d and e were formed
**     from; a segment standing in for a ray, far out, widens nothing but its own share). Parallel lines
**     meet nowhere; lines a little less parallel meet far away, where the caller can tell by the meeting
**     point.
**     Infinite lines whose meeting point the caller judges itself (CalcIntersectionPt: the centre of a
**     nearly straight turn lies ten billion step lengths away and is still the right centre) are parallel
**     only as far as the rounding of their points can tell, DirectionsParallelToRounding:
**         |d x e| <= eps (|d| |e| + Md |e| + Me |d|)      (eps the spacing of doubles at 1, 2.2e-16)
**
**   Orientation (the side of a point, SideOfLine in GEN_PLANE.h): the sign of (b - a) x (c - a), and 0
**     when c lies within LengthTolerance(|b - a|, magnitude) of the line through a and b; a caller that
**     judges ties by a length of its own passes it as the band (0 for the plain sign).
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

// The direction rule, given the cross product of two plan directions, their lengths and the magnitudes
// of the points each was formed from.
inline bool DirectionsParallel(double cross, double lengthA, double magnitudeA, double lengthB, double magnitudeB) {
  return std::fabs(cross) <=
         GEN_RELATIVE_ANGLE * lengthA * lengthB + GEN_COORDINATE_ROUNDING * (magnitudeA * lengthB + magnitudeB * lengthA);
}

// The rounding rule for directions: parallel only where the points' rounding cannot tell the
// directions apart, for meetings of infinite lines whose callers judge a far meeting point themselves.
inline bool DirectionsParallelToRounding(double cross, double lengthA, double magnitudeA, double lengthB,
                                         double magnitudeB) {
  return std::fabs(cross) <= DBL_EPSILON * (lengthA * lengthB + magnitudeA * lengthB + magnitudeB * lengthA);
}

// The length rule for two points of a figure of the size: within its tolerance in x and in y.
inline bool PlanPointsCoincide(const sPoint *a, const sPoint *b, double size) {
  const double tol = LengthTolerance(size, PlanMagnitude({a, b}));
  return std::fabs(a->x - b->x) <= tol && std::fabs(a->y - b->y) <= tol;
}
