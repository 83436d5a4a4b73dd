/*
** Walking along a polyline and measuring it: points at a distance along it or at a chord distance from
** a point on it, end points and tangents, extents, the longest chord, deflections, turning and sharp
** vertices, the order of two vertices or two points, the enclosed area, and the stations of the
** vertices. Owns no record; the stations live in the Station field of sPLineVertex.
**
** Stations are a cache, not a truth. A vertex's station is its distance along the polyline from the
** first vertex (arcs along the arc, no closing segment). They count as valid when the first vertex has
** station 0, the second a station > 0, and the vertex asked about has station 0 exactly when it is the
** first; otherwise a query recomputes all of them first. Moving or adding vertices does NOT invalidate
** them: a caller that edits a polyline and then asks for stations must call CalcsPLineStations (or
** ClearsPLineStations) itself, or accept the old values while they still pass the test above. Only
** CalcsPLineStations, the station queries that find them stale, CalcsPLineVertexStation and
** InsertsPLineVertexAtNearestPoint with setStation write stations.
**
** Distances are plan distances; z is carried as each operation states. A segment is named by its start
** vertex. Results are truth values unless stated.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Along the polyline ----------------------------------------------------------------------------

// The point at `distance` along P from its first vertex, or (fromEnd) from its last vertex towards the
// start, and the start vertex of the segment holding it. *point is zeroed and *segment nulled first.
// Distance 0 from the end gives the last point with the last-but-one vertex as segment. A distance
// beyond the length within the length rule of it (GEN_TOLERANCE.h: rounding between ways of summing it)
// gives the far end. False when the
// distance exceeds the length further or P has no segment.
bool GetPointAtDistanceAlongsPLine(const sPLine *P, double distance, sPoint *point, sPLineVertex **segment,
                                   bool fromEnd);
// From `from`, a point on the segment starting at `vertex`, the point |*distance| further along the
// polyline: forwards for a distance >= 0, backwards for a negative one. *segment is the start vertex
// (in list order) of the segment holding it. False when the walk runs off the polyline.
bool GetPointAtDistanceFromVertex(const sPoint *from, const sPLineVertex *vertex, const double *distance,
                                  sPoint *point, sPLineVertex **segment);
// GetPointAtDistanceAlongsPLine; beyond the length the point lies on the straight extension of the end
// segment (its tangent at the polyline's end), with z 0, *beyond set and *segment the last-but-one
// vertex (from the start) or the first vertex (from the end). beyond may be null.
bool GetPointAtDistanceAlongsPLineExtended(const sPLine *P, double distance, sPoint *point,
                                           sPLineVertex **segment, bool *beyond, bool fromEnd);
// Walking the segments from `start` (backwards: towards the first vertex), the first point of the
// polyline at the straight (chord) distance from `from`. On the starting segment only points beyond
// `from` in the walking direction count. With a direction, a point whose offset from `from` does not
// point along it (dot product <= 0) is kept but the walk goes on and a later point replaces it. With
// extend, while nothing has been found, the point is also sought on the straight line from
// start - tangent * distance to start (the tangent of start's segment at its start); such a point sets
// *extended. otherPoint (may be null) receives the other candidate of an arc. extended may be null.
bool PointOnPolylineAtStraightLineDistanceFromExistingPoint(const sPoint &from, const sPLineVertex *start,
                                                            const double &distance, sPoint &point, bool backwards,
                                                            const sPLineVertex *&segment, const sPoint *direction,
                                                            sPoint *otherPoint, bool extend, bool *extended);

// ---- Ends, extents and chords ----------------------------------------------------------------------

// The first (atEnd clear) or last vertex point; false for a null or empty polyline.
bool GetsPLineEndPoint(const sPLine *P, bool atEnd, sPoint *point);
// The unit plan tangent at the start of the first segment or at the end of the last one; false with
// fewer than two vertices.
bool GetsPLineEndTangent(const sPLine *P, bool atEnd, sPoint *tangent);
// The plan extents and the vertices where they occur (the first on a tie); a vertex starting an arc
// contributes the arc's extents (its own point when the arc has no circle), a bulged last vertex
// nothing, every other vertex its point. Every output may be null. False when nothing contributed.
bool GetsPLineExtents(const sPLine *P, double *minX, double *maxX, double *minY, double *maxY,
                      sPLineVertex **atMinX, sPLineVertex **atMaxX, sPLineVertex **atMinY,
                      sPLineVertex **atMaxY);
// The greatest plan distance between successive vertices; 0 for null or fewer than two vertices.
double MaximumDistance2PolylinePoints(const sPLine *P);

// ---- Vertices --------------------------------------------------------------------------------------

// The angle in [0, pi] between the chord arriving at the vertex and the chord leaving it (bulges
// ignored): 0 straight on, pi a full reversal. 0 without both neighbours or when either chord has no
// plan length (it has no direction to turn from).
double GetsPLineVertexDeflection(const sPLineVertex *vertex);
// Of the count/2 vertices from `vertex` on and the count/2 - 1 vertices before it, the one with the
// greatest deflection (strictly greater replaces). *sharpest null and *deflection 0 first; false for
// count < 1 or when no deflection is > 0.
bool FindsPLineSharpestVertex(sPLineVertex *vertex, int32_t count, sPLineVertex **sharpest, double *deflection);
// Walking from the first vertex (or backwards from the last), the first vertex whose
// PolylineVertexSegmentsDotProduct is below limit. *vertex null first.
bool FindsPLineTurningVertex(const sPLine *P, bool fromStart, double limit, sPLineVertex **vertex);
// The first segment from `from` through `last` (null: to the end) on which the point lies
// (PointLiesOnPolylineSegment). *segment null first.
bool FindsPLineSegmentContainingPoint(sPLineVertex *from, sPLineVertex *last, const sPoint *point,
                                      sPLineVertex **segment);
// The unit tangents at the end of the segment arriving at the vertex and at the start of the segment
// leaving it; for the first (last) vertex those of the two segments meeting at its successor
// (predecessor). False without two segments.
bool GetsPLineVertexTangents(const sPLineVertex *vertex, sPoint *tangentIn, sPoint *tangentOut);
// For two straight segments: true when their lines meet (Intersect2Lines2D gives 1 or 2), within the
// segments or not; the meeting point into *point. False when either is missing or bulged.
bool IntersectsPLineStraightSegments(const sPLineVertex *a, const sPLineVertex *b, sPoint *point);
// The number of vertices from `from` through `to` (null: to the end) with a non-zero bulge.
int32_t CountsPLineBulgedVertices(const sPLineVertex *from, const sPLineVertex *to);

// ---- Order -----------------------------------------------------------------------------------------

// Walking from the first vertex: false when a == b or either is not met; *reversed is true when b
// comes before a.
bool sPLineVerticesOrder(const sPLine *P, const sPLineVertex *a, const sPLineVertex *b, bool *reversed);
// True when a and b are of the same polyline and b does not come before a (a == b counts). With valid
// looking stations (sPLineHasStations) the stored stations decide, stale or not; otherwise a walk.
bool sPLineVerticesInOrder(const sPLineVertex *a, const sPLineVertex *b);
// True when the first vertex's station is 0 and the second vertex's is > 0.
bool sPLineHasStations(const sPLine *P);
// Projects both points onto P (nearest foot, else nearest vertex) and tells whether the second comes
// before the first (*reversed; on one segment, equal feet count as reversed). Every output but
// reversed may be null. False when a projection fails.
bool GetsPLinePointsOrder(const sPLine *P, const sPoint *p1, const sPoint *p2, bool *reversed, sPoint *foot1,
                          sPoint *foot2, sPLineVertex **segment1, sPLineVertex **segment2);
// With both points: GetsPLinePointsOrder (ends are the feet). With a point missing, that end is P's
// first (for p1) or last (for p2) vertex point, the given point is copied unprojected, and the result
// is false.
bool GetsPLineSectionEnds(const sPLine *P, const sPoint *p1, const sPoint *p2, sPoint *end1, sPoint *end2,
                          sPLineVertex **segment1, sPLineVertex **segment2, bool *reversed);

// ---- Area ------------------------------------------------------------------------------------------

// The plan area enclosed by a closed polyline, arcs included, always >= 0 (the sign of the boundary's
// sense is dropped). Closed means first and last point coincide (sPLineIsClosedOrNearlyClosed; no closing segment) or
// sPLine::IsClosed (the closing segment with the last vertex's bulge counts). False with *area 0 for a
// null, empty or open polyline.
bool PolylineArea(const sPLine *P, double *area);
// The signed area term of the segment A -> B against the reference y: positive for travel in -x above
// y0, with the area between arc and chord added for an anticlockwise arc and subtracted for a
// clockwise one. 0 when either is null.
double PolylineSegmentArea(const sPLineVertex *A, const sPLineVertex *B, const double &y0);

// ---- Stations --------------------------------------------------------------------------------------

// Writes every vertex's station; false for null.
bool CalcsPLineStations(sPLine *P);
// The vertex's station, recomputing all stations first when they are not valid for it. *station 0
// first; false when the vertex is not of P or its station is negative.
bool GetsPLineVertexStation(sPLine *P, const sPLineVertex *vertex, double *station);
// station(b) - station(a): negative when b comes before a. a null: the first vertex, b null: the last.
// False when a vertex is not of P.
bool GetsPLineDistanceBetweenVertices(sPLine *P, const sPLineVertex *a, const sPLineVertex *b, double *distance);
// From `start` (itself included), forwards for distance > 0 and backwards otherwise, the first vertex
// at least |distance| away by stations, and how far it lies beyond that distance. distance 0 gives
// `start` and 0. False when the walk runs off the polyline or start is not of P.
bool FindsPLineVertexAtDistance(sPLine *P, sPLineVertex *start, double distance, sPLineVertex **vertex,
                                double *remainder);
// Makes the point at the signed distance along P from `start` a vertex (InsertsPLineVertexAtNearestPoint
// with the tolerance, its station set) and returns it in *vertex.
bool GetsPLineSectionAtStations(sPLine *P, sPLineVertex *start, double distance, double tolerance,
                                sPLineVertex **vertex);
// The station of the point: its distance along P from the first vertex, or (fromEnd) from the point to
// the last vertex. With a vertex (of P) the point is taken to lie on its segment; without one the
// point's nearest foot is used. *station 0 first; 1 done, 0 otherwise.
int32_t GetPointOnPolylineStation(const sPLine *P, const sPoint *point, double *station, const sPLineVertex *vertex,
                                  bool fromEnd);
// Sets the vertex's station to its predecessor's station plus the predecessor's segment length. The
// first vertex gets 0 and the result false; false too when the vertex is not of P.
bool CalcsPLineVertexStation(sPLine *P, sPLineVertex *vertex);
// The stored station without the validity test; false when the vertex is not of P or the station is
// negative.
bool GetsPLineVertexStoredStation(const sPLine *P, const sPLineVertex *vertex, double *station);
// Sets every station to 0; false for null.
bool ClearsPLineStations(sPLine *P);
