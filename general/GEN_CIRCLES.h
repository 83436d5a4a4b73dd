/*
** Circles and tangent arcs in plan: the circle through three points, the nearest point of a circle,
** the outer common tangents of two circles, corner bisectors, fillet arcs of a given radius or of the
** tightest fit between two rays, and the bulges that make a segment join its neighbour tangentially or
** follow another segment's circle. Bulges follow GEN_ARCS.h. Points built have z = 0.
** Rays and infinite lines are stood in for by finite segments: 1e10 times a direction for rays, 1e6
** either side of a point for normal lines.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

// The circle through pts[0..2]: centre and plan radius (may be null). False for a null array or
// centre, or when the perpendicular bisectors are parallel (straight points).
bool CircleFrom3Points(const sPoint *pts, sPoint *centre, double *radius);
// centre + radius * unit(p - centre); false when p lies at the centre (the length rule of the radius,
// GEN_TOLERANCE.h). out may be null.
bool ProjectPointOntoCircle(const sPoint *centre, double radius, const sPoint *p, sPoint *out);
// The two outer common tangents, each as (point on circle 1, point on circle 2). False for a negative
// radius, a missing output, concentric circles or one circle strictly inside the other (concentric and
// equal radii by the length rule of the larger radius).
bool TwoCirclesTangentPoints(const sPoint *c1, double r1, const sPoint *c2, double r2, sPoint *tangent1,
                             sPoint *tangent2);
// The unit bisector of the corner a - corner - b; the zero vector for a straight run.
void IntersectingLinesBisectVector(const sPoint *a, const sPoint *corner, const sPoint *b, sPoint *out);
// The fillet of the radius in the corner of the path a -> corner -> b. centre must be given; the
// tangent points and the arc mid point may be null.
bool ArcFromIntersectingLinesAndRadius(const sPoint *corner, const sPoint *a, const sPoint *b, double radius,
                                       sPoint *centre, sPoint *tangent1, sPoint *arcMid, sPoint *tangent2);
// The fillet between the ray p1 + t d1 (running into the meeting point) and the ray leaving the meeting
// point along d2 through p2, tangent at whichever of p1, p2 is nearer the meeting point
// (*firstPoint 1 for p1). arcMid may be null.
bool ArcFrom2PointVectorsUsingSmallestRad(const sPoint *p1, const sPoint *d1, const sPoint *p2, const sPoint *d2,
                                          sPoint *centre, double *radius, sPoint *tangent1, sPoint *arcMid,
                                          sPoint *tangent2, int32_t *firstPoint);
// The bulge that makes b -> c leave b along the end tangent of a -> b (or, with reverse, makes a -> b
// arrive at b along the start tangent of b -> c); of the two arcs the one nearer in size to the
// rebuilt segment's current bulge, with its sign. arcMid (may be null) is the new arc's mid point.
bool MakePolylineBulgeSegmentTangential(const sPoint *a, double bulgeAB, const sPoint *b, const double &bulgeBC,
                                        const sPoint *c, int32_t reverse, double *bulge, sPoint *arcMid);
// The bulge of the arc p -> q on the circle of (s, e, b), nearer in size to |b|, with the sign of b.
// With check set, p and q must lie at the same distance from the centre by the length rule of that
// distance (GEN_TOLERANCE.h).
bool ConcentricArcThroughTwoPointsBulge(const sPoint *s, const sPoint *e, const double &b, const sPoint *p,
                                        const sPoint *q, double *bulge, int32_t check);
