/*
** Constant offsets of polylines with arcs: the corner-by-corner walk that builds the offset of a source
** sPLine (CreateOffsetsPline, also reached by the host modules through drawing-model slot 5720), the
** corner, segment and bulge constructions it is made of, the clean-up after the walk (loops cut out
** where the offset folds back on itself, the ends kept square), and two small operations built
** on it: the offset of a section of a polyline in place and the radial move of vertices lying on a
** circle. The walk itself (WalkOffsetsPLine) is shared with the variable offset, which gives it its own
** distances and offset arcs through cOffsetWalkRules. Owns no record; the walk's vertex, piece and
** loop-pair lists are plain heap arrays made and freed inside one call.
**
** Surprising on purpose:
**   - A positive distance moves the offset to the RIGHT of the direction of travel (the clockwise normal
**     (t.y, -t.x)), so it makes an anticlockwise arc's radius larger. OffsetsPLine and OffsetLine2D move
**     LEFT; OffsetsPLineVerticesOnCircle moves OUTWARD from the centre for a positive offset, whatever
**     the direction of travel.
**   - Distinct vertices of the walk are at least 1e-4 of the largest offset distance along it apart in
**     plan (and further apart than their coordinates' rounding): a step far smaller than the offset does
**     not show in it, in whatever unit it is drawn. NextDistinctsPLineVertex does not wrap
**     round a closed polyline; the walk of a closed source does: it is offset as a ring, with the
**     corner, arc join and loop cuts at the closing vertex made like any other, so the result is the
**     same whatever vertex the outline starts at (the offset still starts at the corner of the
**     source's first vertex when that survives the loop cuts).
**   - Offset vertices have z 0, tags, user pointer and station 0 (OffsetsPLineSection can copy z back).
**   - The search limits of the loop removal (8 d and 6 d, 20 candidates, 101 vertices) are behaviour:
**     loops larger than they reach stay in the offset.
**   - A false result of CreateOffsetsPline leaves the partial offset in the output: the caller drops it.
**   - An open offset of straight segments at one distance whose pieces fold over one another, or whose
**     square end lies nearer the source than the distance, is the edge of the region within the distance
**     of the source (the loop cuts and their search limits do not enter it): each piece's line kept
**     where it lies outside the other segments' strips, the circles about the vertices and the mitres.
**     Its ends are square off the end segments at the distance where that point keeps the distance from
**     the whole source; otherwise the offset starts (ends) where it first (last) lies at the distance.
**     Lines stepped far more densely than the distance (about 256 vertices within its reach each) keep
**     the walk with its loop cuts.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// One reversed run of an offset: the output vertex before its first reversed segment and its end vertex.
// Either becomes null when a loop cut drops the vertex it names.
struct sOffsetLoopPair {
  sPLineVertex *Start;
  sPLineVertex *End;
};

// The function type of drawing-model slot 5720 (CreateOffsetsPline).
typedef bool (*CreateOffsetsPlineFunction)(sPLine *output, const sPLine *source, double distance, bool removeLoops,
                                           bool simplify, bool removeSpikes);

// What the shared walk asks of the offset it builds: the distance at each source vertex and the offset
// of each arc segment. The constant offset has one distance and concentric arcs; the variable offset a
// distance per vertex and arcs through its own construction.
class cOffsetWalkRules {
 public:
  virtual ~cOffsetWalkRules() = default;
  // The distance (positive: right of travel) at a source vertex: both segments meeting there are
  // offset by it at that corner, and an end of an open walk is moved by it.
  virtual double DistanceAt(const sPLineVertex *vertex) const = 0;
  // Completes the offset of the arc segment from -> to, which starts at the output's last vertex and
  // ends at `end` (appended by the walk after this): a bulge on that last vertex, or straight chord
  // points appended before the end. centre and radius give the offset circle at the end's distance.
  // False when the offset arc cannot be formed (the walk then fails).
  virtual bool OffsetArc(sPLine *output, const sPLineVertex *from, const sPLineVertex *to, const sPoint &end,
                         const sPoint &centre, double radius) const = 0;
  // A corner vertex of the output was made at the source vertex (never at an end of an open walk).
  virtual void CornerMade(const sPLineVertex * /*source*/, sPLineVertex * /*corner*/) {}
  // Whether a reversed run of straight segments whose loop cannot be cut is dropped whole.
  virtual bool DropsUncutStraightRuns() const { return false; }
  // Whether the corner vertices the walk made must stay in the offset (CornerMade marked them for a
  // later step): an open straight offset at one distance is then never rebuilt as the edge of its strips.
  virtual bool KeepsCorners() const { return false; }
};

// ---- Distinct vertices -----------------------------------------------------------------------------

// The first vertex after `vertex` lying at least the tolerance from it in plan, and further than the
// rounding of their coordinates (the only test for a tolerance of 0); null for null or at the end (no
// wrap round a closed polyline). The offset walk uses 1e-4 of its largest distance.
sPLineVertex *NextDistinctsPLineVertex(const sPLineVertex *vertex, double tolerance = 0.0);
// The same walking backwards.
sPLineVertex *PreviousDistinctsPLineVertex(const sPLineVertex *vertex, double tolerance = 0.0);
// The vertices visited walking from first with NextDistinctsPLineVertex (at the tolerance) until last is
// reached (both counted) or the walk ends; 0 for a null first.
int32_t CountDistinctsPLineVertices(const sPLineVertex *first, const sPLineVertex *last, double tolerance = 0.0);

// ---- The whole offset ------------------------------------------------------------------------------

// The offset walk from the source vertex first to last (both of one polyline, first not after last),
// with the distances and arcs of the rules, into the output (emptied first). A ring (the whole of a
// closed source) is offset without a special vertex: a corner at every distinct vertex, the closing
// segment's offset among the others, loops cut across the closing vertex too, and the output closed.
// An open walk moves its two ends along the end normals and drops an end segment that runs against
// the source. removeLoops cuts the loops where the offset folds back. True when every corner, arc and
// join was formed (and a ring kept a segment running with its source); false otherwise, with the
// partial offset in the output for the caller to drop. A ring walked with removeLoops is checked as
// CreateOffsetsPline states, at the least of its distances (distances of both signs are not checked).
bool WalkOffsetsPLine(sPLine *output, const sPLineVertex *first, const sPLineVertex *last, bool ring, bool removeLoops,
                      cOffsetWalkRules &rules);
// Builds the offset of the source at the distance (positive: right of travel) into the output. A
// non-empty output is emptied first (DropsPLineVertexList). simplify runs SimplifysPLine (0.01, 1.0,
// 0.0001) on a copy of the source first; removeSpikes cleans a copy of duplicates and spikes first and
// the spikes of the result after. removeLoops cuts out the loops where the offset folds back.
// A closed source (sPLine::IsClosed) is offset as a ring (WalkOffsetsPLine) into a closed output.
// True when every corner, arc and join was formed. False for a null argument (the output untouched), a
// source with fewer than two distinct vertices, a closed source at distance 0, or a corner, arc or ring
// that cannot be formed; the partial offset then stays in the output, for the caller to drop. With
// removeLoops, a closed source's offset is formed only as one ring lying wholly at the distance on its
// side: crossing neither itself nor the source, no vertex (nor middle of a straight segment) nearer the
// source than the distance. Where the loop cuts leave anything else (nothing lies that far inside, or
// what does is in more than one piece) the result is false.
bool CreateOffsetsPline(sPLine *output, const sPLine *source, double distance, bool removeLoops, bool simplify,
                        bool removeSpikes);
// Replaces the section from..to of the polyline (both null: the whole polyline; one null: that end) by
// its offset (with loop removal), joined to the unchanged neighbours by straight segments. keepZ copies
// each source vertex's z onto the offset vertex in the same position (the last source z repeated).
// False, with the polyline unchanged, for a null polyline, a vertex not of the polyline or `to` before
// `from`, a failed copy or offset; otherwise whether the splice succeeded.
bool OffsetsPLineSection(sPLine *polyline, double distance, sPLineVertex *from, sPLineVertex *to, bool keepZ);
// Moves the vertices lying on the circle (| |v - c|^2 - r^2 | < tolerance^2) radially to the radius
// r + offset, z kept, walking from *first (null: the polyline's first, written back) to *last (null:
// the polyline's last) and stopping at the first vertex off the circle after a moved run. *first
// receives the first moved vertex, *last each moved one. True when any vertex moved; false, nothing
// moved, when |offset| <= tolerance or radius <= 0.
bool OffsetsPLineVerticesOnCircle(sPLine *polyline, double offset, const sPoint *centre, double radius,
                                  double tolerance, sPLineVertex **first, sPLineVertex **last);

// ---- Corners and segments --------------------------------------------------------------------------

// The offset point at B where the offsets of A -> B and of B -> C (C = NextDistinctsPLineVertex(B) at
// 1e-4 of |distance|) meet: the meeting point of the offset lines or circles nearest the natural offset
// of B for A -> B, or, where the offsets no longer meet, the start of an arc join of radius |distance|
// about B (then *arcJoin is set and *second receives the join's end on the second offset). r1, c1 (r2,
// c2) describe the offset circle of an arc A -> B (B -> C); r 0 for a straight segment. Every output is
// zeroed first. False for a null vertex, no C, an arc whose offset radius would be negative, two straight
// offsets running in opposite directions, or joining circles that do not touch.
bool OffsetsPLineCorner(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *point, double *r1,
                        double *r2, sPoint *c1, sPoint *c2, bool *arcJoin, sPoint *second);
// The ends of the offset of the straight segment A -> B (A and B moved by the right normal times the
// distance, z 0). False unless both exist and A's bulge is 0.
bool OffsetsPLineLineSegment(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *start,
                             sPoint *end);
// The centre of the arc A -> B and the radius of its offset: |R| - distance for a clockwise arc,
// |R| + distance for an anticlockwise one. False for a straight segment, no circle, or a radius < 0.
bool OffsetsPLineArcCircle(const sPLineVertex *A, const sPLineVertex *B, double distance, sPoint *centre,
                           double *radius);
// The bulge of the offset arc about the centre from start to end, turning as the source vertex's arc:
// its sweep is the angle at the centre from start to end in that sense (so the minor or the major arc,
// whichever turns the right way). False for a null vertex, radius <= 0 or a chord longer than 2 radius
// (beyond the length rule of the radius, GEN_TOLERANCE.h).
bool OffsetArcBulge(const sPLineVertex *source, const sPoint *centre, const sPoint *start, const sPoint *end,
                    double radius, double *bulge);
// The bulge of the arc about the corner point from start to end (radius |corner - start| in plan),
// anticlockwise when (start - corner) x (end - start) is positive; the major arc when the end lies
// behind the corner along the unit tangent. False for a zero radius, a zero chord or no sagitta.
bool ArcJoinBulge(const sPoint *start, const sPoint *end, const sPoint *corner, const sPoint *tangent, double *bulge);

// ---- Loops and ends ----------------------------------------------------------------------------------

// Cuts the loop of a reversed run a..b of the offset: walks back from a for a segment crossed by the
// offset after b, drops the vertices between the two crossed segments (clearing them from the pair
// list) and inserts one vertex at the crossing (none where the crossing is the candidate's start or the
// crossed segment's end). 1 when a loop was cut, *removed the vertices dropped minus the one inserted;
// 0 (and *removed 0) otherwise, also for a null argument, a == b, a vertex not of the offset or b
// before a.
int32_t RemoveOffsetLoop(sPLine *offset, sPLineVertex *a, sPLineVertex *b, double distance, sOffsetLoopPair *pairs,
                         int32_t pairCount, int32_t *removed);
// Walks the offset's segments from b forwards, while their start lies within 8 distance of b, for one
// that the straight segment (two points) crosses. The crossed segment's ends and the crossing point
// into the outputs; false when none is found.
bool FindLineCrossingAhead(const sPLineVertex *b, double distance, const sPoint *segment, sPLineVertex **start,
                           sPLineVertex **end, sPoint *point);
// The same for the arc candidateStart -> candidateEnd; the search stops past 6 distance from b once more
// than 20 segments have been tested.
bool FindArcCrossingAhead(const sPLineVertex *b, double distance, const sPLineVertex *candidateStart,
                          const sPLineVertex *candidateEnd, sPLineVertex **start, sPLineVertex **end, sPoint *point);
// FindLineCrossingAhead for a straight candidate, FindArcCrossingAhead for an arc.
bool FindSegmentCrossingAhead(const sPLineVertex *b, double distance, const sPLineVertex *candidateStart,
                              const sPLineVertex *candidateEnd, sPLineVertex **start, sPLineVertex **end,
                              sPoint *point);
// Sets to null every start or end entry equal to the vertex. Always false.
bool ClearLoopPairVertex(const sPLineVertex *vertex, sOffsetLoopPair *pairs, int32_t pairCount);
// Keeps an open offset square at its ends: where the straight corners next to the offset's last (first)
// vertex fall past the line through it square to the source's straight end segment, they go back to the
// first straight piece crossing that line, which then ends on it; the end vertices stay. The number of
// vertices dropped; 0 for a null argument.
int32_t TrimOffsetReversedEnds(sPLine *offset, const sPLineVertex *firstSource, const sPLineVertex *lastSource);
