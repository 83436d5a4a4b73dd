/*
** Geometry of one polyline segment, straight or bulged, and of the join at a vertex: lengths, points
** at a distance, tangents and normals, the angle and smoothness of a join, projections onto a segment
** and the choice between two points of a segment by direction. Stateless; nothing allocates.
**
** A segment is given by its start vertex (the segment runs to the vertex's next vertex with the
** vertex's bulge; the last vertex has none here, closed flag or not) or by start point, end point and
** bulge. Tangents point in the direction of travel and are plan vectors (z 0); "unit" means scaled to
** length 1. Lengths and distances are plan values.
**
** Normals differ by operation on purpose: PolylineSegmentNormal and PolylineSegmentPointNormal give the
** LEFT normal (-t.y, t.x) with their flag clear and the RIGHT normal (t.y, -t.x) with it set;
** PolylineVertexNormalAngle gives the LEFT normal with its flag set and the RIGHT one with it clear.
** Results are truth values, except LengthOfsPlineSection and PolylineSegmentPointAtDistance (0 or 1).
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Lengths and positions -------------------------------------------------------------------------

// The plan chord for b = 0, else the arc length. Always true.
bool PolylineSegmentLength(const sPoint *s, const sPoint *e, const double &b, double *length);
// *length = 0, then the plan length of the vertex's segment; false for null or a vertex without next.
bool LengthOfsPLineSegment(const sPLineVertex *vertex, double *length);
// *length = 0, then the segment lengths summed from `from` along the next links up to `to`. 1 on
// success (equal vertices: 0 length); 0 for a null pointer, a vertex not of the polyline, or when the
// walk runs out of vertices before `to` (the length then holds what was summed).
int32_t LengthOfsPlineSection(const sPLine *polyline, const sPLineVertex *from, const sPLineVertex *to,
                              double *length);
// The point at distance d from the vertex along its segment (fromEnd clear) or, fromEnd set, back along
// the segment arriving at it. d = 0 gives the vertex; d beyond the segment within the length rule of
// its length (GEN_TOLERANCE.h) gives its other end. 0 for a null vertex, d < 0 or NaN, a missing segment or d further beyond; else 1. On a straight
// segment the point has the vertex's z.
int32_t PolylineSegmentPointAtDistance(const sPLineVertex *vertex, const double &distance, bool fromEnd,
                                       sPoint *out);
// The distance along the segment from a point on it to the segment's start (toStart) or end. False for
// a null vertex, no next vertex or an arc without circle; a point at that end (by the length rule of the
// radius) leaves *distance unwritten.
bool DistancePointOnPolylineSegmentToEnd(const sPoint *point, const sPLineVertex *vertex, bool toStart,
                                         double *distance);
// Both distances; false when the first fails, else the result of the second.
bool DistancesPointOnPolylineSegmentToEnds(const sPoint *point, const sPLineVertex *vertex, double *toStart,
                                           double *toEnd);
// *result = true when b lies at or before a along the segment. False for a null vertex or when the
// distance of a cannot be measured.
bool PolylineSegmentStartToEndPointDirection(const sPLineVertex *vertex, const sPoint *a, const sPoint *b,
                                             bool *result);
// The vertex's z becomes the mean of its neighbours'; false when either pointer is null or a neighbour
// is missing.
bool SetVertexZAverage2Adjacent(sPLine *polyline, sPLineVertex *vertex);
// Start, mid and end point of the vertex's arc (ends with their z, mid with z 0); false for null, a
// bulge of 0 or no next vertex.
bool ThreePointArcFromBulgeVertex(const sPLineVertex *vertex, sPoint *start, sPoint *mid, sPoint *end);

// ---- Tangents and normals of a segment -------------------------------------------------------------

// The unit tangent at s (atStart) or at e.
void PolylineSegmentTangentSPoint(const sPoint *s, const sPoint *e, const double &b, bool atStart, sPoint *out);
// The unit tangent of the segment vertex -> next at either end; without next, of the segment arriving
// at the vertex, at its end (true and out unwritten when that does not exist either). False for null.
bool PolylineSegmentTangent(const sPLineVertex *vertex, const sPLineVertex *next, bool atStart, sPoint *out);
// The unit tangent at the end of the vertex's segment, or without a next vertex at the end of the
// arriving one. False for null or when neither segment exists.
bool PolylineSegmentTangent(const sPLineVertex *vertex, sPoint *out);
// The tangent at a point of the segment vertex -> next: straight next - vertex (not unit), arc the
// tangent vector there. out is zeroed first; false for null vertices or an arc without circle.
bool PolylineSegmentPointTangent(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point,
                                 sPoint *out);
// The same, unit length.
bool PolylineSegmentPointTangentN(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point,
                                  sPoint *out);
// The LEFT (right clear) or RIGHT (right set) unit normal at the vertex (atStart) or at next.
bool PolylineSegmentNormal(const sPLineVertex *vertex, const sPLineVertex *next, bool atStart, bool right,
                           sPoint *out);
// The same for the vertex's own segment; a next vertex at the vertex (by the length rule of the span to
// the vertex after it) is skipped for the one after it. False for null or a missing segment end.
bool PolylineSegmentNormal(const sPLineVertex *vertex, bool atStart, bool right, sPoint *out);
// The LEFT or RIGHT unit normal at a point of the segment vertex -> next.
bool PolylineSegmentPointNormal(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point, bool right,
                                sPoint *out);

// ---- Joins at a vertex -----------------------------------------------------------------------------

// The mean direction of travel through the vertex (unit sum of the arriving and leaving unit tangents),
// or the one tangent there is; out.z = 0 first, x and y untouched without neighbours. False for null.
bool PolylineVertexTangent(const sPLineVertex *vertex, sPoint *out);
// The direction of that tangent in [0, 2 pi) (0 for a zero vector); *angle = 0 first.
bool PolylineVertexTangentAngle(const sPLineVertex *vertex, double *angle);
// The direction in [0, 2 pi) of the LEFT (left set) or RIGHT normal of that tangent.
bool PolylineVertexNormalAngle(const sPLineVertex *vertex, bool left, double *angle);
// Plan dot product of the unit arriving and leaving tangents: 1 straight on, -1 a full reversal; 1
// without both neighbours, 0 for null.
double PolylineVertexSegmentsDotProduct(const sPLineVertex *vertex);
// The angle in [0, pi] between the arriving tangent at b (of a -> b) and the leaving one (of b -> c).
bool PolylineVertexJoinAngle(const sPoint *a, const double &bulgeAB, const sPoint *b, const double &bulgeBC,
                             const sPoint *c, double *angle);
// True when the unit tangents at b run the same way: |z of their unit cross product| < 0.0008 and a
// positive plan dot product.
bool PolylineVertexJoinTangentialSPoint(const sPoint *a, const sPoint *b, const sPoint *c, const double &bulgeAB,
                                        const double &bulgeBC);
// The same at a vertex; false for null or a missing neighbour.
bool PolylineVertexJoinTangential(const sPLineVertex *vertex);
// True when the run arriving at endA may continue from startB without reversing: the unit tangents t1
// (arriving at A) and t2 (leaving B) have t1.t2 >= 0 and (B - A).t1 >= 0. False for null, A without
// previous or B without next.
bool JoinedVerticesContinuous(const sPLineVertex *endA, const sPLineVertex *startB);

// ---- Points on a segment ---------------------------------------------------------------------------

// True when p lies on the segment: on an arc on its circle (the length rule of the radius) and on its
// side of the chord; on a straight segment when the sine of the angle at s is below 1e-5 and p lies
// between the ends.
bool PointLiesOnPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *p);
// The projection of p onto the segment's line or circle into out; true when it lies on the segment, or
// (tolerance given) within the tolerance of an end in x and y. False for a null out or no projection.
bool ProjectedPointOntoPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *p,
                                       sPoint *out, const double *tolerance);
// Of a and b, those lying between the point and the segment's start (toStart) or end qualify; the one
// nearer the point (b on a tie) is copied to out. False for a null vertex or when none qualifies.
bool SelectPolylineSegmentPointDirectionBased(const sPLineVertex *vertex, const sPoint *a, const sPoint *b,
                                              const sPoint *point, bool toStart, sPoint *out);
// A point of the vertex's segment at the straight distance from the point: of two, the one nearer the
// reference (the second on a tie) or, without one, the one chosen by direction; otherOut (arcs only,
// may be null) receives the one not chosen. False when there is none.
bool PointOnPolylineSegmentAtDistanceFromAPoint(const sPoint *point, const sPLineVertex *vertex,
                                                const double &distance, bool toStart, sPoint *out,
                                                const sPoint *reference, sPoint *otherOut);
