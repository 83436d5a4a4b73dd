/*
** Arcs and bulges: every curved piece of the engine is a bulged segment, a start point s, an end point
** e and a bulge b = tan(theta / 4) of the swept angle theta.
**
** b > 0 runs anticlockwise and the arc lies RIGHT of the chord s -> e; b < 0 runs clockwise and lies
** left; b = 0 is straight; |b| < 1 minor, = 1 semicircle, > 1 major. The signed radius is
** r = c (1 + b^2) / (4 b) (negative for a clockwise arc) with c the plan chord length. Operations that
** need a circle return false for b = 0 or a zero chord. All work in plan and build points with z = 0
** unless stated.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- The segment's circle ----

// The signed radius (always written) and the centre (may be null); false without a circle.
bool CircleFromsPLineSegmentEndPointsAndBulge(const sPoint *s, const sPoint *e, double b, sPoint *centre,
                                              double *radius);
// The unsigned radius; false without a circle.
bool RadiusFromPolylineSegmentEndPointsAndBulge(const sPoint *s, const sPoint *e, double b, double *radius);
// The centre (may be null); false without a circle.
bool BulgeArcCentre(const sPoint *s, const sPoint *e, double b, sPoint *centre);
// Centre, positive radius and the angles (in [-pi, pi]) from the centre to the ends. With swap set and
// b < 0 the ends are exchanged so that start -> end always runs anticlockwise; *direction (may be
// null) is 1 for anticlockwise start -> end, 0 for clockwise. b = 0 is not tested for.
void CalcPLineBulgeArc(const sPoint *s, const sPoint *e, double b, sPoint *centre, double *radius,
                       double *startAngle, double *endAngle, int32_t swap, int32_t *direction);

// ---- Measures ----

// The arc length; the chord for b = 0.
double BulgeArcLength(const sPoint *s, const sPoint *e, const double &b);
// The area between arc and chord (positive); 0 without a circle.
double ArcSegmentArea(const sPoint *s, const sPoint *e, const double &b);
// The plan bounding box of the arc; false without a circle.
bool BulgeArcExtents(const sPoint *s, const sPoint *e, const double &b, sPoint *min, sPoint *max);
// The arc's mid point; *radius (unsigned) and *centre may be null. False for b = 0 or a zero chord.
bool BulgeArcMidPoint(const sPoint *s, const sPoint *e, double b, sPoint *mid, double *radius, sPoint *centre);

// ---- Points on the arc ----

// The point at an arc distance from s in the direction of travel (beyond e it continues round the
// circle); false without a circle.
bool PointOnBulgeArcAtArcDistance(const sPoint *s, const sPoint *e, const double &b, const double &length,
                                  sPoint *out);
// VectorEnd(centre, radius, startAngle -/+ length / radius): minus (clockwise) when the flag is set;
// no turn for a radius <= 0.
void ArcVectorEnd(const sPoint *centre, double radius, double startAngle, int32_t clockwise, double length,
                  sPoint *out);
// The point angleStep further anticlockwise round the circle from p (which must lie on it); out.z is
// p.z. False for a radius <= 0 or p at the centre.
bool EvalArc2D(const sPoint *p, double radius, const sPoint *centre, double angleStep, sPoint *out);
// The point of the circle in the direction of the mid point of a and b (away from it for a negative
// radius); false when a and b coincide (the length rule of the radius, GEN_TOLERANCE.h). out may be null.
bool sPointArcMidPoint(const sPoint *centre, double radius, const sPoint *a, const sPoint *b, sPoint *out);

// ---- Angles, tangents and normals at a point p of the arc ----

// Direction of p from the centre in [0, 2pi); 0 without a centre.
double BulgeArcPointAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p);
// BulgeArcPointAngle +pi/2 (b > 0) or -pi/2 (otherwise), not reduced.
double BulgeArcPointTangentAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p);
// The direction of travel at p, of length |r| (not normalised); false for a null out or no circle.
bool PointOnBulgeArcTangentVector(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out);
// The direction angle in [0, 2pi) of that tangent; false without a circle.
bool PointOnBulgeArcTangentAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p, double *angle);
// p - centre (away from the centre), unit when normalise is non-zero; false without a circle.
bool PointOnBulgeArcNormalVector(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out,
                                 int32_t normalise);
// The anticlockwise unit tangent of the circle about centre at p.
void sPointArcPointTangent(const sPoint *centre, const sPoint *p, sPoint *out);

// ---- Position of a point relative to the arc ----

// The half-plane test only: p on the arc's side of the chord (boundary included: SideOfLine of the chord
// gives 0). It does not measure
// the distance from the circle: pass points of the circle.
bool PointLiesOnBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p);
// True when p lies on the circle by the length rule of the radius (GEN_TOLERANCE.h).
bool PointLiesOnBulgeCircle(const sPoint *s, const sPoint *e, double b, const sPoint *p);
// 1 left of the arc in the direction of travel, -1 right, 0 on it (the length rule of the radius,
// GEN_TOLERANCE.h).
int32_t PointSideOfBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p);
// The nearest point of the full circle; false without a circle or for p at the centre. out may be null.
bool ProjectedPointOntoBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out);
// That projection when it lies on the arc, with its plan distance to p (squared when the flag is set).
bool ProjectedPointOntoArcDistance(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out,
                                   double *distance, bool squared);

// ---- Bulges from other data ----

// The positive minor and major bulges of the arcs of the radius through a and b (a radius short of the
// half chord by the length rule of the half chord makes a half circle); false when the radius is too
// small or not positive.
bool BulgeFrom2PointsAndRadius(double *minor, double *major, const sPoint *a, const sPoint *b, double radius);
// The bulge of the part of the arc from p to q (both on its circle within tolerance, or at it by the
// length rule of the radius). Written and true only when out is given.
bool TrimmedBulgeArcBulge(const sPoint *s, const sPoint *e, double b, const sPoint *p, const sPoint *q, double *out,
                          double tolerance);
// The bulge of the arc from p1 through p2 to p3; 0 and true for straight points. Taken from the angle
// at p2, so it stays exact to the last digits at and near a semicircle.
bool ThreePointArcBulgeValue(const sPoint *p1, const sPoint *p2, const sPoint *p3, double *bulge);
// Centre, radius, start and end angles (start -> end anticlockwise, in [0, 2pi)) and the signed bulge
// (may be null) of the arc p1 -> p2 -> p3, its way round decided by p2's side of the chord p1 -> p3
// (a semicircle's centre lies on the chord). True on success, false (outputs unset) when the three points
// give no circle.
bool ThreePointArcCentreRadiusAngles(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre,
                                     double *radius, double *startAngle, double *endAngle, double *bulge);
