/*
** Parking bays on curved kerbs: bulged segments of a row, and segments that follow their predecessor
** tangentially, get their bays fitted one by one between two offset lines of the rest of the row.
** Writes ParkingBayDetails like the straight layouts (PRK_LAYOUT); owns no record.
**
** The algorithm as built, for one side of the segment V -> N:
**   1. Lines. The rest of the row from V (MakeRowPolyline) is offset (CreateOffsetsPline, positive to
**      the RIGHT of travel) to the near and the far line: side 0 near -(s + p), far -(D + p); side 1 near
**      s + p, far D + p; matched (mode 1, both sides enabled) R = D + p and Lf = -(D + p), side 0's
**      lines; centred (mode 3, side 0) near D/2, far -D/2. Being offsets of the whole rest of
**      the row, a tangent-continued segment's lines run on smoothly past N. s is the SidelineOffset of
**      the marking of the first bay's type (side 0's type while the row has no bay; nothing is laid when
**      neither exists), 0 centred; p the path depth; D = L, or |L sin theta| + |W cos theta| when
**      oblique (|theta - pi/2| > 1e-6), L and W of the side's default bay; theta the side's BayAngle
**      (no forcing rule).
**   2. End line at N: at side 0's EndCurbAngle (pi minus side 1's) to the segment's end tangent, 10 x W
**      either side of N, cut by both lines (the crossings nearest N; KE near, FE far).
**   3. Start: the row point at the start offset from V, moved out along its boundary line by
**      q = |p / sin theta| to the footpath edge. A tangent-continued V whose previous segment has bays
**      of the side starts from that segment's last bay line instead (line 1), so the bays run on.
**   4. A boundary line through a point runs at theta to the row's tangent at the point's nearest row
**      point (on an arc: at theta to the local tangent, so the layout turns with the arc) and is cut by
**      the near and far lines at the crossings nearest the point; no crossing ends the segment.
**   5. Stepping happens on the line inside the curve (the far line when the curve turns towards the
**      bays, else the near line; the near line on a straight segment). Square bays: the next boundary's
**      point is at chord w from the current one. Oblique bays: SolveObliqueBayChordOnArc finds the chord
**      that puts the next point at the true width w from the current boundary line, measured at right
**      angles to it (fixed point to 1e-9 relative, at most 50 steps; no convergence ends the segment).
**      A safety zone A' before and B' after the bay are stepped as their own chords (their true widths
**      A' sin theta and B' sin theta for oblique bays), so line 0 and line 1 are the bay's own sides.
**   6. Fit: a bay is kept only when the near and far points of both its lines lie on V's side of the end
**      line moved back along the row by the end offset (tolerance 1e-9 x (D + p + W)); the first bay that
**      does not fit ends the segment. The end line is judged within its reach (10 x W, at least twice
**      KE-FE) only, as a curve of more than a right angle brings its start beyond the line's extension.
**      No stretch: the spare stays at the segment's end.
**   7. Matched: one boundary line spans R to Lf at each position, which is as wide as the wider of the
**      two sides' bays (and zones); side 0's bay runs from its kerb line (-(s + p)) to Lf, side 1's from
**      its kerb line (s + p) to R, and the position must fit both sides' end lines.
**   8. Result: bays placed (0 or more); -1 only when an offset or the end line cannot be made.
** Invariants: every temporary polyline is freed on every path (they live in owning guards).
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

struct sPLine;

// The bays of one side of the curved segment from vertex: side 0 when sideZero is 1, else side 1. matched
// with sideZero lays both sides' bays from shared lines; matched side 1 then has none left (0). Bays
// placed; -1 when a line cannot be made.
int32_t LayoutCurvedSegmentBays(ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t sideZero,
                                int32_t matched);
// Side 0 then side 1: the sum, or -1 when either failed (modes 0 and 2).
int32_t LayoutCurvedSegmentBothSides(ParkingRowDetails *row, ParkingVertexDetails *vertex);
// Mode 1: with both sides enabled, their bays matched across the row; otherwise LayoutCurvedSegmentBothSides.
int32_t LayoutCurvedMatchedBays(ParkingRowDetails *row, ParkingVertexDetails *vertex);
// Mode 3 only: side 0's bays centred on the row line between D/2 and -D/2; 0 in any other mode.
int32_t LayoutCurvedCentredBays(ParkingRowDetails *row, ParkingVertexDetails *vertex);

// The rest of the row from vertex (points and bulges) into *out (emptied first). False without a segment.
bool MakeRowPolyline(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, sPLine *out);
// Whether the two segments at a vertex with both neighbours join tangentially, with the plan distances to
// the previous and the next vertex (either may be null). False without both neighbours.
bool IsParkingVertexJoinTangential(const ParkingVertexDetails *vertex, double *prevDistance, double *nextDistance);
// The nearest point of the rest of the row to point, and the unit row tangent there. False when none.
bool NearestRowPointTangent(const sPLine *rest, const sPoint &point, sPoint *nearest, sPoint *tangent);
// The first boundary of the segment (step 3 of the header): its foot on the footpath edge and its points
// on the near and far lines, with the row tangent at the foot. A start taken from the previous segment's
// bays keeps vertex->Tangential 1. False when the boundary meets a line nowhere.
bool FindCurvedSegmentStart(ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t side, double theta,
                            double q, const sPLine *rest, const sPLine *nearLine, const sPLine *farLine, sPoint *foot,
                            sPoint *nearPoint, sPoint *farPoint, sPoint *tangent);
// The end line of the segment at the next vertex cut by the left (Lf) and right (R) lines: *nearPoint on R
// and *farPoint on Lf for side 0, the other way round for side 1. False when either crossing fails.
bool GetCurvedSegmentEndLines(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, double width,
                              int32_t sideZero, const sPLine *left, const sPLine *right, sPoint *nearPoint,
                              sPoint *farPoint);
// On the arc start -> end (bulge; 0 straight), the chord from a point whose line runs at *angle to the
// local tangent that puts the chord's end at width from that line, measured at right angles; *rowRadius
// receives the arc's radius (0 straight) and *angle the angle of the next line to its tangent (unchanged:
// the lines keep their angle to the local tangent). -1 when the iteration does not converge.
double SolveObliqueBayChordOnArc(const sPoint &start, const sPoint &end, double bulge, double width,
                                 double *rowRadius, double *angle);
// 1 when every point lies on the start's side of the end line KE -> FE moved back by endOffset along the
// end tangent (within tolerance), else 0. Only points whose foot on the line lies within reach of KE are
// judged: a curve turning through more than a right angle brings its start beyond the line's extension.
int32_t CheckCurvedBayFits(const sPoint *points, int32_t count, const sPoint &KE, const sPoint &FE,
                           const sPoint &endTangent, double endOffset, double reach, double tolerance);
// A new bay of the row whose line 0 runs from line0Start to line0End and line 1 from line1Start to
// line1End (Length the plan distance, Point the start with its height, Angle start -> end); other fields 0.
ParkingBayDetails *CreateCurvedParkingBay(ParkingRowDetails *row, const sPoint &line0Start, const sPoint &line0End,
                                          const sPoint &line1Start, const sPoint &line1End);
