/*
** Joining two polylines end to start into a third: the join point where the end of A and the start
** of B should meet, found by a fixed sequence of tests (ends that meet, straight end extensions of a
** given length, projection, crossings, near misses within a tolerance), and the builders that trim
** each polyline at that point or extend it to it by a straight segment. The slip-lane kerbs of the
** junction modules are joined with it. Also the small end and segment accessors beside it. Owns no
** record; the extensions, crossing lists and offsets are temporaries released before each call
** returns.
**
** Surprising on purpose:
**   - "Within t" is |dx| < t and |dy| < t unless a distance is named; a distance test passes at
**     d < t or at t by the length rule of t (GEN_TOLERANCE.h).
**   - The tests stop at the first success in their fixed order, so a crossing is never looked for
**     when an end lies within the tolerance of the other polyline.
**   - The output must be a polyline other than A and B: JoinsPLinesWithFillet refuses (0, nothing
**     changed) to write over an input.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Joining ---------------------------------------------------------------------------------------

// Joins A's end to B's start into the output (emptied first): at the join point found by
// FindsPLinesJoinPoint, each polyline cut there when the point lies on it, else extended to it by a
// straight segment. 1 when joined; 0 for a null argument, an output that is A or B (nothing changed),
// no join point (output empty) or a builder that failed (output holding what was copied).
int32_t JoinsPLinesWithFillet(sPLine *output, const sPLine *A, const sPLine *B, double extension, double tolerance);

// The join point X and whether it lies on A (A cut there) and on B (B cut there); 1 when found, by the
// first of these tests to succeed: FindsPLinesJoinAtEnds, FindsPLinesJoinByProjection, the last
// crossing of A and B (on both), FindsPLinesJoinByExtension, FindsPLinesJoinNearMiss.
int32_t FindsPLinesJoinPoint(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                             double tolerance);
// A's end within the tolerance of B's start (X there, on both); else A's end extension ending within it
// of B's start (X = B's start, on B); else B's start extension beginning within it of A's end (X = A's
// end, on A). Needs two vertices in each.
int32_t FindsPLinesJoinAtEnds(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                              double tolerance);
// The nearest point of B to A's end, else to the far end of A's end extension, when within the
// tolerance (a distance): X there, on B only.
int32_t FindsPLinesJoinByProjection(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B,
                                    double extension, double tolerance);
// The last crossing of A's end extension with B (on B), else of A with B's start extension (on A), else
// of the two extensions (on neither).
int32_t FindsPLinesJoinByExtension(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B,
                                   double extension, double tolerance);
// FindsPLineNearMissPoint of A and B (on both), else with B's start extension in place of B (on A),
// else with A's end extension in place of A (on B).
int32_t FindsPLinesJoinNearMiss(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                                double tolerance);
// The first crossing of A with the offset of B by +tolerance, else by -tolerance (CreateOffsetsPline,
// no options): X there, on both. 1 when found.
int32_t FindsPLineNearMissPoint(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double tolerance);

// ---- The builders (the output is appended to; copies carry point, z and bulge) ---------------------

// All of A, X (bulge 0), all of B. 1.
int32_t JoinsPLinesThroughPoint(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X);
// X on B: all of A (but its last vertex when X lies within the tolerance of it), X with the bulge of
// the rest of its segment of B, then B's vertices after that segment. 0 when no segment of B lies
// within the tolerance (a distance) of X.
int32_t JoinsPLinesAtPointOnSecond(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X,
                                   double tolerance);
// X on A: A's vertices up to X's segment, that segment trimmed to X, X, all of B (A whole, X left out,
// when the trimmed arc has no bulge). 0 when no segment of A lies within the tolerance of X.
int32_t JoinsPLinesAtPointOnFirst(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X,
                                  double tolerance);
// X on both: A up to X with its arc trimmed, X with the bulge of the rest of B's arc, B after X's
// segment. 0 when either segment is not within the tolerance or a trimmed arc has no bulge (output
// untouched then).
int32_t JoinsPLinesAtCrossing(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X, double tolerance);

// ---- Accessors -------------------------------------------------------------------------------------

// The output (emptied first) becomes the straight extension of length L before the polyline's start
// ([start - t L, start], t the unit tangent at the start) or after its end ([end, end + t L]). 1, or 0
// for a null argument or fewer than two vertices.
int32_t MakesPLineEndExtension(sPLine *output, const sPLine *P, double length, bool atStart);
// The start vertex of the segment of P nearest to the point: the first vertex when it lies within the
// tolerance of the point; else the last vertex's predecessor when the last vertex does; else the
// segment with the nearest foot on it. *nearest and *distance (plan) receive the point found. Null when
// none counts.
sPLineVertex *NearestsPLineSegmentToPoint(const sPLine *P, const sPoint *point, double tolerance, sPoint *nearest,
                                          double *distance);
// The point of the vertex at the 0-based index; false for a null argument or an index out of range.
bool GetsPLineVertexPointByIndex(sPoint *point, const sPLine *P, int32_t index);
// The first (last) point: 0 without the vertex; else the point and 1 when a second vertex follows
// (precedes) it, 0 when it stands alone.
int32_t GetsPLineFirstPoint(const sPLine *P, sPoint *point);
int32_t GetsPLineLastPoint(const sPLine *P, sPoint *point);
// The first (last) segment's end points and bulge; false with fewer than two vertices.
bool GetsPLineFirstSegment(const sPLine *P, sPoint *start, sPoint *end, double *bulge);
bool GetsPLineLastSegment(const sPLine *P, sPoint *start, sPoint *end, double *bulge);
