/*
** Where a polyline meets another polyline, a straight segment, a circle or a three-point arc, and the
** choice of one point among such intersections. Owns the working record sPLineSectionBox.
**
** Every search appends its points as vertices of a caller-supplied result sPLine (normally empty) and
** returns the number of points it leaves there: never negative, 0 for none and for every invalid
** argument. The points come in discovery order, not sorted along either polyline; each carries bulge 0
** and what the search states in its tags and user pointer.
**
** Surprising on purpose:
**   - Only explicit segments are searched: the closed flag is ignored, so a closing segment exists only
**     where the last vertex repeats the first point.
**   - A range (first, last) covers the segments starting at first, each following vertex, and at last
**     itself when last has a successor. A range vertex of another polyline gives 0.
**   - Intersect2sPLines names segments by 0-based positions in the 16-bit tags; a position above 32,767
**     is stored as -1, so it cannot be resolved rather than naming a wrong segment.
**   - The polyline-to-polyline search cuts each range into at most 18 runs with bounding boxes, kept on
**     the stack. Heap memory is used for the result vertices, the sort that drops repeated points, and
**     in the three operations at the end one temporary list, released before returning.
**   - A vertex lying on the other polyline (or line) up to the rounding of coordinates of its size
**     (1e-13 of the largest) is a meeting point, found as that vertex itself whichever
**     argument comes first. Every search drops the points it found that repeat an earlier one in x and
**     y by the length rule of the searched figure's size (GEN_TOLERANCE.h), and classifies a crossing
**     that close to an inner vertex by the segments at the vertex (what the caller left in the result is
**     not touched).
**   - A polyline met with itself that is closed by repeating its first point does not meet itself at
**     that point: its first and last segments join there.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cfloat>
#include <cstdint>

// One run of consecutive vertices of a polyline with the plan box (z 0) of its segments. A new box has
// no vertices and an empty (inverted) box.
struct sPLineSectionBox {
  sPLineVertex *First = nullptr;
  sPLineVertex *Last = nullptr;
  sPoint Min{DBL_MAX, DBL_MAX, 0.0};
  sPoint Max{-DBL_MAX, -DBL_MAX, 0.0};
};

// The most runs a range is cut into.
inline constexpr int32_t kPLineSectionBoxCount = 18;

// ---- The searches ----------------------------------------------------------------------------------

// Intersections of the range of A with the range of B. Null firsts and lasts are the polyline's ends;
// a reverse flag walks its range backwards (defaults then last vertex first). A and B may be the same
// polyline: self-intersections, never between a segment and itself or a neighbour. maxCount > 0 stops
// the search once the count reaches it (a pair giving two points may pass it). Each point has tag 1 =
// position of its A segment's start vertex, tag 2 = that of B, null user pointer; z is that of the
// straight segment's start, 0 between two arcs. Each range needs 2 vertices; the result may not be A
// or B.
int32_t Intersect2sPLines(sPLine *result, const sPLine *A, const sPLine *B, const sPLineVertex *firstA,
                          const sPLineVertex *lastA, bool reverseA, const sPLineVertex *firstB,
                          const sPLineVertex *lastB, bool reverseB, int32_t maxCount);
// Intersections of the range of P with the finite segment p1-p2, z of p1. Without classify: tags 0,
// user pointer null on straight segments and the segment's start vertex on arcs. With classify the
// user pointer is always the segment's start vertex and tag 1 is 1 where the polyline passes through
// the line at an interior vertex or crosses an arc (two points), 2 where it only touches (an interior
// vertex with both segments on one side, or a tangent arc), 0 inside a straight segment or at either
// end of an open polyline (the first and last vertex of one closed by repeating its first point are
// classified across the closing point, like any inner vertex).
int32_t IntersectsPLineAndLine(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2, bool classify,
                               const sPLineVertex *first, const sPLineVertex *last);
// Intersections of the range of P with the full circle; user pointer the segment's start vertex,
// tags 0, z of the segment's start on straight segments and 0 on arcs.
int32_t IntersectsPLineAndCircle(sPLine *result, const sPLine *P, const sPoint &centre, double radius,
                                 const sPLineVertex *first, const sPLineVertex *last);
// Intersections with the arc from p1 through p2 to p3, as IntersectsPLineAndCircle; 0 for collinear
// points.
int32_t IntersectsPLineAnd3PointArc(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2,
                                    const sPoint &p3, const sPLineVertex *first, const sPLineVertex *last);
// The same searches restricted to the vertex range of each polyline inside the square of the half-size
// around the centre (GetsPLineVertexRangeInBox), forwards and without a limit. 0 for a half-size <= 0,
// a null centre or when a polyline has no vertex in the square.
int32_t Intersect2sPLinesNearPoint(sPLine *result, const sPLine *A, const sPLine *B, const sPoint *centre,
                                   double halfSize);
int32_t IntersectsPLineAndLineNearPoint(sPLine *result, const sPLine *P, const sPoint &p1, const sPoint &p2,
                                        bool classify, const sPoint *centre, double halfSize);

// ---- Ranges and tags -------------------------------------------------------------------------------

// The range of vertices inside the box given by its corner of minimum x and maximum y and its corner of
// maximum x and minimum y (edges count): *first the first inside from the start, *last the first inside
// from the end; one vertex alone is widened to its neighbours. False (outputs as given) when no vertex
// lies inside or an argument is null. A segment crossing the box without a vertex inside is missed.
bool GetsPLineVertexRangeInBox(const sPLine *P, const sPoint *upperLeft, const sPoint *lowerRight,
                               sPLineVertex **first, sPLineVertex **last);
// The segment start vertices named by tag 1 (in A) and tag 2 (in B) of an Intersect2sPLines point.
// Both outputs null first; false for a null argument, a negative tag or a position past the end.
bool GetIntersectionSegmentVertices(const sPLineVertex *point, const sPLine *A, const sPLine *B,
                                    sPLineVertex **segA, sPLineVertex **segB);
// The vertex at the 0-based position; null for a null polyline or a position out of range.
sPLineVertex *GetsPLineVertexAtIndex(const sPLine *P, int32_t index);
// Tag 1 of a vertex (0 for null), and setting it (nothing for null).
int16_t GetsPLineVertexTag1(const sPLineVertex *vertex);
void SetsPLineVertexTag1(sPLineVertex *vertex, int16_t tag);

// ---- Choosing one point among intersections --------------------------------------------------------
// A candidate list is a result of the searches above; only its first four points are read.

// The point of the first min(count, 4) nearest to `point` in plan (the first on a tie) into out;
// *vertex (may be null) receives that list vertex's user pointer. False for a null argument or no point.
bool FindNearestIntersectPointInList(const sPLine *list, int32_t count, const sPoint *point, sPoint *out,
                                     sPLineVertex **vertex);
// out zeroed and *vertex null first; of the first min(count, 4) points the one whose plan direction from
// `point` has the largest positive dot product with the unit direction, else the first point. False for
// a null list, count < 1 or no point; *vertex stays null.
bool FindNearestIntersectPointInListToVector(const sPLine *list, int32_t count, const sPoint *point,
                                             const sPoint *direction, sPoint *out, sPLineVertex **vertex);
// The intersection of the segment l1-l2 with the polyline nearest the reference; without one, the
// meeting point of the line with the polyline's last segment extended (an arc to its full circle, the
// point nearer the reference first), then with its first segment. False when none meets.
bool IntersectLineAndPolylineOrExtendedPolylineEndSegment(const sPLine *polyline, const sPoint *l1,
                                                          const sPoint *l2, const sPoint *reference, sPoint *out);

// ---- The parts of the polyline search, for its callers and tests -----------------------------------

// The plan box of the segment s -> e with bulge b: the end points, widened by the sagitta (and for
// |b| > 1 by b/2 of the chord along it) so that it holds the arc.
void BulgeSegmentBox(const sPoint &s, const sPoint &e, double b, sPoint *min, sPoint *max);
// Vertices per run for a range of n vertices: floor(n/4 + 0.5) below 50, floor(n/divisor + 0.5) from
// 50 (the search passes 16); n itself when that is below 2.
int32_t sPLineSectionSize(int32_t vertexCount, int32_t divisor);
// Cuts the range (first to last, backwards with reverse) into runs of sectionSize vertices into
// boxes[maxBoxes] (the searches use kPLineSectionBoxCount, the clearance push more); neighbours share
// their boundary vertex and the last run takes the rest. The number of runs; 0 for a null argument,
// sectionSize < 1 or maxBoxes < 1.
int32_t BuildsPLineSectionBoxes(const sPLineVertex *first, const sPLineVertex *last, bool reverse,
                                int32_t sectionSize, sPLineSectionBox *boxes,
                                int32_t maxBoxes = kPLineSectionBoxCount);
// Grows the box by the vertex: its point, or for a bulged segment (to its list successor) the segment's
// BulgeSegmentBox.
void ExtendsPLineSectionBox(sPLineSectionBox *box, const sPLineVertex *vertex);
// How the segments starting at a and b meet: 0 their boxes are apart (or a segment is missing), 1 both
// straight, 2 a straight and b bulged, 3 a bulged and b straight, 4 both bulged.
int32_t ClassifysPLineSegmentPair(const sPLineVertex *a, const sPLineVertex *b);
// Drops every vertex with exactly the x and y of an earlier one (sorting, so n log n); the number dropped.
int32_t RemovesPLineExactDuplicates(sPLine *P);
// True when q lies on the side of the chord p1-p3 where p2 lies (the chord line counts).
bool PointOnThreePointArcSide(const sPoint &p1, const sPoint &p2, const sPoint &p3, const sPoint &q);
// The plan box of the arc p1 -> p2 -> p3 on the circle (centre, radius).
void ThreePointArcExtents(const sPoint &p1, const sPoint &p2, const sPoint &p3, const sPoint &centre, double radius,
                          sPoint *min, sPoint *max);
