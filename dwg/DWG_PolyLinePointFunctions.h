/*
** Questions about a point and a polyline: the nearest foot on it and the segment holding it, the height
** there, inside or outside a closed polyline, the side of travel, nearness to one of two polylines, the
** nearest vertex, and the nearest pair of points between two polylines. Owns no record.
**
** A segment is named by its start vertex. Distances are plan distances; z is carried as each operation
** states. Ranges (first, last; null for the polyline's ends) cover the segments starting at first
** through last. Unlike the intersection searches, the projections do not fail on a first vertex of
** another polyline: they fall back to the polyline's first vertex (and a last of another polyline lets
** the walk run to the end).
** Nothing allocates except the temporary lists of TwoPointsOnSameSideOfPolyline and
** PolylineToPolylineNearPoints, released before they return.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Projection ------------------------------------------------------------------------------------

// The nearest perpendicular foot of the point on the segments of the range into *foot (its z as the
// projection gives it: 0) and its segment into *segment (either may be null). firstFound takes the first
// foot met in walk order; a straight segment through the point ends the walk; the earlier segment wins
// ties. A foot at a segment's end by the length rule of the segment (GEN_TOLERANCE.h) but outside it
// counts. False when no segment has a foot on it.
bool ProjectPointOntosPLine(sPLine *P, const sPoint *point, bool firstFound, sPoint *foot, sPLineVertex **segment,
                            sPLineVertex *first, sPLineVertex *last);
// ProjectPointOntosPLine, else the nearest vertex of the range that starts a segment (its point with its
// z; the polyline's last vertex is never one). False only when the range has no segment.
bool ProjectPointOntoPolylineOrNearVertex(const sPLine *P, const sPoint &point, bool firstFound, sPoint &foot,
                                          const sPLineVertex *&segment, const sPLineVertex *first,
                                          const sPLineVertex *last);
// The two above restricted to the vertex range inside the square of the half-size around the point
// (GetsPLineVertexRangeInBox); false when no vertex lies in it. The first falls back to the nearest
// vertex, the second does not.
bool ProjectPointOntosPLineInBox(sPLine *P, const sPoint *point, bool firstFound, double halfSize, sPoint *foot,
                                 sPLineVertex **segment);
bool ProjectPointOntosPLineRangeInBox(sPLine *P, const sPoint *point, bool firstFound, double halfSize,
                                      sPoint *foot, sPLineVertex **segment);
// Projects the point of `vertex` (a vertex of owner, else false) onto the range of target with
// ProjectPointOntoPolylineOrNearVertex. withHeight: foot.z on the found segment's 3D line (the segment
// vertex's own z without a successor); else foot.z = 0.
bool GetZOnsPLineAtProjectedPoint(const sPLine *owner, const sPLineVertex *vertex, sPLine *target,
                                  sPLineVertex *first, sPLineVertex *last, bool withHeight, sPoint *foot);
// The same through ProjectPointOntosPLineInBox.
bool GetZOnsPLineNearPoint(const sPLine *owner, const sPLineVertex *vertex, sPLine *target, double halfSize,
                           bool withHeight, sPoint *foot);
// The nearest point of the polyline taken as straight segments (bulges ignored), z interpolated on its
// segment. False when P has no segment.
bool NearestPointOnLineListToPoint(const sPLine *P, const sPoint &point, sPoint &nearest);
// The vertex from first through last nearest to the point (strictly nearer wins). Without direction the
// walk stops at a vertex at the point (within the rounding of the coordinates); with one, only vertices whose unit tangent at the start
// of their segment (arriving, for the last vertex) has a positive dot product with it count. *distance
// (may be null) receives the plan distance. False when none counts or a range vertex is of another
// polyline.
bool NearestVertexOnPolylineSection(const sPoint &point, const sPLine *P, const sPLineVertex *first,
                                    const sPLineVertex *last, const sPoint *direction, const sPLineVertex *&vertex,
                                    double *distance);
// True when the first vertex is strictly nearer to the point than the last (plan).
bool sPLineStartNearerToPoint(const sPLine *P, const sPoint *point);
// Copies the points of the first maxCount vertices in order; the number copied (0 for a null argument
// or maxCount < 1).
int32_t GetPointsFromsPline(const sPLine *P, sPoint *points, int32_t maxCount);

// ---- Inside, side and nearness ---------------------------------------------------------------------

// The size of P for the length rule of GEN_TOLERANCE.h: the larger side of its vertices' plan box (bulges
// not counted); 0 for a null or empty polyline.
double sPLinePlanSize(const sPLine *P);

// True when first and last points coincide in plan by the length rule of the polyline's size (the larger
// side of its plan box; GEN_TOLERANCE.h) (*closedByFlag false), or else when
// sPLine::IsClosed holds (*closedByFlag true). closedByFlag may be null.
bool sPLineIsClosedOrNearlyClosed(const sPLine *P, bool *closedByFlag);
// The lowest and highest y over the vertices, a bulged segment contributing its arc's extents; the
// vertices giving them (outputs may be null). False for an empty polyline.
bool GetsPLineYExtents(const sPLine *P, double *minY, double *maxY, sPLineVertex **minVertex,
                       sPLineVertex **maxVertex);
// Crossings (0, 1 or 2) of the segment s -> e (bulge b) with the vertical ray from q up to r. A straight
// segment counts only for q.x in [lower x, higher x) of its ends; a vertical one never. An arc counts
// the same way piece by piece, cut at its points due east and west of its centre.
int32_t SegmentRayCrossings(const sPoint &s, const sPoint &e, double b, const sPoint &q, const sPoint &r);
// Even-odd test by a ray straight up. False unless the polyline is closed or nearly closed; a polyline
// closed only by its flag gets its closing segment.
bool PointWithinClosedPolyline(const sPLine *P, const sPoint &point);
// True when the segment p1-p2 crosses the polyline an even number of times (touches do not count).
bool TwoPointsOnSameSideOfPolyline(const sPLine *P, const sPoint &p1, const sPoint &p2);
// *side = 1 within the tolerance of the polyline, 2 RIGHT of its direction of travel, 0 LEFT, judged at
// the first foot met (the search square of the half-size applies when it is > tolerance). False when no
// foot or vertex is found.
bool PointSideOfsPLine(sPLine *P, const sPoint *point, double halfSize, double tolerance, int32_t *side);
// 1 when the point lies within the tolerance of A or between A and B, else 0.
int32_t PointNearsPLines(sPLine *A, sPLine *B, const sPoint *point, double halfSize, double tolerance);
// The nearest points of two different polylines. When they intersect: the first intersection for both
// points and distance 0; the intersection count when the caller gave the list (emptied first, then
// filled), else 1. Otherwise the nearest pair over every segment pair: 1, or 0 when there is none.
int32_t PolylineToPolylineNearPoints(const sPLine *A, const sPLine *B, sPoint &nearA, sPoint &nearB, double &distance,
                                     sPLine *intersections);
// The nearest points of the segments starting at segmentA (of A) and segmentB (of B); a start vertex
// without successor is the closing segment when its polyline IsClosed, else there is no segment (false).
bool sPLineSegmentNearPoints(const sPLine *A, const sPLine *B, const sPLineVertex *segmentA,
                             const sPLineVertex *segmentB, sPoint *nearA, sPoint *nearB, double *distance);
