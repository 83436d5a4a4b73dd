/*
** Editing a polyline's vertex list in place: making a point a vertex, trimming, dropping and replacing
** runs of vertices, splitting long arcs, joining two polylines at a crossing or at meeting ends,
** thinning sampled points into chords and true arcs, setting heights (common, interpolated, copied from
** a reference, projected onto a grade line with a vertical arc) and building polylines from arc chords,
** line steps and rectangles. Owns no record.
**
** Every operation keeps the bulge of a segment on its start vertex and takes and gives back vertices
** only through the polyline's own pool. Vertices passed in must belong to the polyline edited (else the
** operation fails without change, unless stated). None of them touches the stations of the vertices
** except InsertsPLineVertexAtNearestPoint with setStation: after an edit, stored stations may be stale
** yet still pass the validity test (see DWG_PolylineWalks.h).
**
** Tolerances are literal and absolute in the caller's units: nothing here assumes drawing units or
** micrometres (the junction modules pass internal lengths to SimplifysPLine).
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// ---- Appending -------------------------------------------------------------------------------------

// With tolerance > 0 and P's last vertex within it of the point (|dx| and |dy| strictly below), that
// vertex unchanged; otherwise a new vertex appended with the point's x, y, z and the bulge. With
// tolerance 0 it always appends. Null for a null argument or when no vertex could be made.
sPLineVertex *AddsPLineVertexIfNew(sPLine *P, const sPoint *point, double bulge, double tolerance);

// ---- Making a point a vertex -----------------------------------------------------------------------

// The point must lie on the segment starting at `segment`. Within the tolerance (along the segment) of
// its start: the start vertex; else within it of its end: the end vertex; else a new vertex after the
// start at the point (x, y, z), an arc being split into two arcs on the same circle. Null when the
// vertex is not of P, has no successor, the point is off the segment or an arc part has no bulge.
sPLineVertex *InsertsPLineVertexAtPoint(sPLine *P, sPLineVertex *segment, const sPoint *point, double tolerance);
// Projects the point onto P from `first` (null: the first vertex) to the end (nearest foot, z 0) and
// makes the foot a vertex (InsertsPLineVertexAtPoint). With setStation, a returned vertex other than
// the first whose station is not > 0 gets CalcsPLineVertexStation. Null when there is no foot.
sPLineVertex *InsertsPLineVertexAtNearestPoint(sPLine *P, const sPoint *point, double tolerance, sPLineVertex *first,
                                               bool setStation);
// Makes the first foot from the start of each given point a vertex, then cuts P down to the part
// between them (a missing point leaves that end). False when neither vertex was made.
bool InsertsPLineVertexAtProjectedPoint(sPLine *P, const sPoint *startPoint, const sPoint *endPoint,
                                        double tolerance);

// ---- Trimming and dropping -------------------------------------------------------------------------

// Drops every vertex before keepFirst and after keepLast (null: the first and last vertex). When
// keepLast comes before keepFirst only the vertices before keepFirst go. False when either is not of P.
bool DropsPLineVerticesBetween(sPLine *P, sPLineVertex *keepFirst, sPLineVertex *keepLast);
// Drops first through last inclusive (null: the ends). True when any was dropped; false without change
// when either is not of P or last does not follow first.
bool DropsPLineVertexRange(sPLine *P, sPLineVertex *first, sPLineVertex *last);
// Drops every successor of the vertex; true when any was dropped.
bool DropsPLineVerticesAfter(sPLine *P, sPLineVertex *vertex);
// Drops the last vertex; true when there was one.
bool DropsPLineLastVertex(sPLine *P);
// Drops the vertex when it belongs to P; true when dropped.
bool DropsPLineVertexIfMember(sPLine *P, sPLineVertex *vertex);
// Drops the vertices strictly between from and to and inserts after from copies (point and bulge) of
// every vertex of section, in order. True when anything was inserted; with an empty section the
// vertices between still go and the result is false. False without change when from or to is not of
// P, to does not follow from, or section is P itself.
bool ReplacesPLineSection(sPLine *P, sPLineVertex *from, sPLineVertex *to, const sPLine *section);
// Appends to out the part of P between the feet of the two points (searched within halfSize of each,
// nearest vertex as fallback; both feet on straight segments, their z on the segment's 3D line): the
// start foot, the vertices between (with their bulges), the end foot, each skipped when within the
// tolerance of the vertex before (AddsPLineVertexIfNew). *firstOut (may be null) receives the first
// vertex added. False when a foot is missing or on an arc, or the walk from the start foot does not
// meet the end foot's segment (also when both lie on one segment); what was added then stays.
bool CopysPLineSectionBetweenPoints(const sPLine *P, const sPoint *startPoint, const sPoint *endPoint,
                                    double halfSize, double tolerance, sPLine *out, sPLineVertex **firstOut);

// ---- Splitting -------------------------------------------------------------------------------------

// Splits the arc starting at the vertex into pieces of at most maxAngle (radians) each, all of maxAngle
// but the last; new vertices have z 0. The number of pieces: 1 when nothing needs splitting, 0 for a
// bad argument (maxAngle outside (0, 2 pi), a straight segment, no successor, a vertex not of P, a
// failed allocation).
int32_t SplitsPLineArcSegment(sPLine *P, sPLineVertex *vertex, double maxAngle);

// ---- Joining ---------------------------------------------------------------------------------------

// Where A and B cross (the first point found by Intersect2sPLines, not necessarily the first along A),
// A is cut and continued along B: A runs from its start to the crossing and on along B to B's end; B
// keeps only its part from the crossing. False unless exactly one point was found and made a vertex of
// both.
bool JoinsPLinesAtIntersection(sPLine *A, sPLine *B, double tolerance);
// When the last points of A and B lie within the tolerance (x and y): out becomes a copy of A followed
// by B reversed, the shared point once when the two ends coincide (by the length rule of the tolerance,
// GEN_TOLERANCE.h). *joinVertex (may be
// null) receives the last vertex taken from A. out must differ from A and B.
bool JoinsPLinesIfEndsMeet(const sPLine *A, const sPLine *B, double tolerance, sPLine *out, sPLineVertex **joinVertex);
// The single point where A and B cross and the segments holding it; false unless exactly one was found.
bool GetFirstIntersectionOf2sPLines(const sPLine *A, const sPLine *B, sPoint *point, sPLineVertex **segmentA,
                                    sPLineVertex **segmentB);

// ---- Simplification --------------------------------------------------------------------------------

// Thins P in place over from..to (null: the ends) in three passes: coincident vertices
// (DropsPLineCoincidentVertices), nearly straight triples, and runs of chords on one circle replaced by
// one arc. maxSpan > 1e-8 limits the straight pass; 0 < maxArcAngle < 2 pi splits the arcs made. The
// net count of vertices removed; 0 for null or a from or to vertex of another polyline. The repeated
// last point of a closed polyline is dropped uncounted.
int32_t SimplifysPLine(sPLine *P, double duplicateTolerance, double radiusTolerance, double straightTolerance,
                       sPLineVertex *from, sPLineVertex *to, double maxSpan, double maxArcAngle);
// Pass 2: drops the middle of three straight chords (ThreePointsFormStraightLine within the tolerance;
// a reversal counts as straight) when a span limit > 1e-8 is not exceeded by the outer two. The ends of
// the range stay. The count dropped.
int32_t DropsPLineCollinearVertices(sPLine *P, double straightTolerance, sPLineVertex *from, sPLineVertex *to,
                                    double maxSpan);
// Pass 3: replaces each run of chords whose three-point circles share a centre (within the tolerance
// in x and y) and, with radiusTolerance > 0, whose sagittas stay below it, by one arc on the run's first
// vertex. Only chords are merged: an arc already in P is never overwritten. The net count dropped.
int32_t MergesPLineChordRunsIntoArcs(sPLine *P, double tolerance, double radiusTolerance, sPLineVertex *from,
                                     sPLineVertex *to, double maxArcAngle);
// Makes start -> end one arc about the centre with the radius, its sense and size judged by the
// tangent vector at the run's start, and drops the vertices between. False without change for a null
// argument, radius <= 0, start == end, end not after start, or no arc.
bool ReplacesPLineRunWithArc(sPLine *P, sPLineVertex *start, sPLineVertex *end, const sPoint *centre, double radius,
                             const sPoint *tangent);

// ---- Heights ---------------------------------------------------------------------------------------

// The value occurring most often (exact equality; the earliest on a tie); values[0] when count < 1, 0
// for null values.
double MostFrequentValue(const double *values, int32_t count);
// Every vertex gets the most frequent z of the first (up to) 10 vertices; false for null.
bool SetsPLineZToCommonValue(sPLine *P);
// Every vertex gets z; false for null.
bool SetsPLineZ(sPLine *P, double z);
// z interpolated by station between a and b (null: the ends). False without change when a == b, b
// comes before a, a vertex is not of P, or a and b share a station (nothing to interpolate over).
bool InterpolatesPLineZBetweenVertices(sPLine *P, sPLineVertex *a, sPLineVertex *b);
// Copies heights from the reference onto the section *a..*b of P. A null *a (*b) with pointA (pointB)
// given becomes the vertex made at that point's foot. Vertices matching the reference's vertices in
// lockstep (x and y within the tolerance) take their z; the rest take the z of the nearest reference
// vertex between the ones nearest to *a and *b whose direction agrees. False without change when *a or
// *b stays null or is not of P.
bool AlignsPLineSectionToReference(const sPLine *reference, sPLine *P, double tolerance, sPLineVertex **a,
                                   sPLineVertex **b, const sPoint *pointA, const sPoint *pointB);
// For each vertex first..last, the ray along direction meets the line lineStart-gradeEnd: on the grade
// (gradeStart-gradeEnd, ends by the length rule of its length) z follows the grade by the plan share of its length; beyond
// it z comes from the sphere (PointOnSphereNearer, the point nearer the previous one placed). True
// when any vertex was placed on the sphere; false when first or last is not of P.
bool IntersectsPLineVerticesAlongDirection(const sPLine *P, sPLineVertex *first, sPLineVertex *last,
                                           const sPoint *lineStart, const sPoint *gradeStart, const sPoint *gradeEnd,
                                           double radius, const sPoint *sphereCentre, const sPoint *direction);
// Of the two points of the sphere straight above and below the point, the one nearer (3D) to the
// reference (the lower on a tie or without one). False when the point lies outside the sphere in plan.
bool PointOnSphereNearer(const sPoint *point, const sPoint *centre, double radius, const sPoint *reference,
                         sPoint *out);
// cos(angle) u + sin(angle) w with u = unit(vector) and w the unit downward direction in the vector's
// vertical plane. Returns out.
sPoint *RotatesVectorInVerticalPlane(sPoint *out, const sPoint *vector, double angle);
// The radius (a hair less: the length rule of GEN_TOLERANCE.h) of the vertical circle leaving a with the heading of b - a and the grade
// (rise over plan run) that passes through b. False for a == b or a degenerate angle.
bool RadiusOfTangentCircle3D(const sPoint *a, double grade, const sPoint *b, double *radius);
// The vertical arc of the radius leaving a at the grade and ending tangent to the straight line through
// b: its centre, the tangent point, the arc's axis, the unit normal at a (pointing away from the centre)
// and the unit direction of travel at a. False for radius <= 0, b straight above a, b on the grade line, or b
// within the radius of the centre.
bool Tangent3DArcBetweenLines(const sPoint *a, double grade, double radius, const sPoint *b, sPoint *centre,
                              sPoint *tangentPoint, sPoint *axis, sPoint *normal, sPoint *direction);

// ---- Construction ----------------------------------------------------------------------------------

// The angle at the centre between the chord points of an arc drawn as chords by the polyline operations
// (fillets, arcs of variable offsets): a tenth of a radian, chords whose sagitta is 1/800 of the radius,
// so that an arc gets the same points in every drawing unit.
constexpr double kArcChordAngle = 0.1;

// Chord points of the arc about centre from start towards end, step apart along the arc (anticlockwise
// when (start - centre) x direction > 0, else clockwise), z 0, then end itself (its z); a chord point
// within endTolerance of end gives way to it. Without append out is emptied first. *firstOut (when given
// and null) receives the first vertex appended. False for a null argument, step <= 0, a zero radius or
// end more than endTolerance off the circle.
bool AddArcChordsTosPLine(const sPoint *centre, const sPoint *start, const sPoint *end, const sPoint *direction,
                          double step, sPLine *out, double endTolerance, bool append, sPLineVertex **firstOut);
// from, from + step, ... along from -> to (from's z) while before `to`, then `to`. Without append out
// is emptied first. False for a null argument, step <= 0 or a line shorter than step.
bool AddLineStepPointsTosPLine(const sPoint *from, const sPoint *to, double step, sPLine *out, bool append);
// Continues P from its last vertex along the arc about centre to end, in the sense in which the last
// segment arrives, as chord points step apart. False when the arc does not pass through both within
// step, or P has no last segment.
bool ExtendsPLineEndAlongArc(sPLine *P, const sPoint *end, const sPoint *centre, double step);
// out (reset, not freed: pass a new one) becomes the closed outline c3, c4, c2, c1, c3 of the rectangle
// with the closed flag set. False only for a null argument.
bool sPLineFromsRect(const sRect *rect, sPLine *out);
