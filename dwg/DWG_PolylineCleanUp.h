/*
** Clean-up of computed polylines in place: repeated points, spikes where the line runs out and straight
** back, sharp reversals, segments too short to keep, vertices inside an obstacle circle, and small
** self-crossing loops. Owns no record. Offsets, pushed kerbs, joined lanes and intersection results
** carry these defects; the intersection searches use the duplicate removal on their results.
**
** Surprising on purpose: the spike and reversal tests look at chords, never at bulges; a vertex that
** starts an arc is never dropped as a duplicate, so that its arc survives. Tolerances are the caller's
** (lengths it sets) or the length rule of GEN_TOLERANCE.h.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// Drops every vertex lying within the tolerance (|dx| and |dy| strictly below) of its predecessor,
// unless it starts an arc; the number dropped. 0 for null.
int32_t RemovesPLineDuplicateVertices(sPLine *P, double tolerance);
// Drops the successors of each vertex from `from` until `to` that lie within the tolerance of it (plan
// distance, strict), have bulge 0 and are not `to`; the number dropped. Then, for a polyline with the closed
// flag whose last point lies within the tolerance of its first and whose last vertex is straight, that
// last vertex is dropped too, uncounted. 0 for a null argument or a vertex of another polyline.
int32_t DropsPLineCoincidentVertices(sPLine *P, double tolerance, sPLineVertex *from, sPLineVertex *to);
// The first vertex from the successor of `from` on where the chords turn back by more than about 175
// degrees (normalised dot product below -0.9961946); null when there is none.
sPLineVertex *FindsPLineSpikeVertex(sPLineVertex *from);
// Drops every spike FindsPLineSpikeVertex finds, searching on from up to four vertices back; the number
// dropped.
int32_t RemovesPLineSpikes(sPLine *P);
// Coincident vertices (by the length rule of the polyline's size, GEN_TOLERANCE.h) and spikes, pass after pass while a pass removes a spike (at most 1,002
// passes); true when any vertex was removed.
bool RemovesPLineDuplicatesAndSpikes(sPLine *P);
// In the range (null: the polyline's ends), for straight V -> W -> X turning back by more than 160
// degrees, drops X unless it is the range's last vertex, and looks again from V's predecessor. True when
// anything was dropped; false for null or a range vertex of another polyline.
bool RemovesPLineReversals(sPLine *P, sPLineVertex *first, sPLineVertex *last);
// Walking from one end (the first vertex with fromStart, else the last): a chord shorter than minLength
// from the current vertex E to its neighbour N drops N and moves the next vertex M (bulge 0, z kept) to
// the mid point of the arc about centre with the radius between E and the vertex after M; once stops
// after the first such repair. A three-vertex polyline only loses its end vertex when the end segment
// is short. True unless P is null.
bool RemovesPLineShortEndSegments(sPLine *P, double minLength, bool fromStart, bool once, const sPoint *centre,
                                  double radius);
// The same, moving M to the mid point of the straight line between E and the vertex after M.
bool RemovesPLineShortSegments(sPLine *P, double minLength, bool fromStart, bool once);
// Moves every vertex closer than radius + clearance to the centre out along the ray from the centre to
// that distance, z kept; a vertex exactly at the centre has no direction and stays. With firstRunOnly
// the walk stops at the first vertex outside after one was moved. Nothing for radius <= 0 or
// clearance < 0.
void PushsPLineOutOfCircle(const sPoint *centre, double radius, sPLine *P, double clearance, bool firstRunOnly);
// Cuts out the first self-crossing loop of the range (null: whole polyline): the vertex after the loop's
// first segment moves to the crossing and the vertices up to the start of the crossing's later segment
// go. Bulges stay as they are. True when a loop was cut.
bool RemovesPLineSelfLoop(sPLine *P, sPLineVertex *first, sPLineVertex *last);

// Offsets of lines with pieces shorter than the drawing's rounding can offset cleanly, and the folds and
// loops an offset makes where the line it follows bends tighter than the offset.
// Offsets the line into target by the offsets at the given vertices of it (positive to the RIGHT of
// travel, varying by length between them as in CreateVariableOffsetsPline), through a copy of the line
// without its pieces shorter than `least`. Of such a piece's two vertices the later goes, but at the
// line's end the earlier one goes, so that the line still ends where it ends; a given vertex that goes
// stands for the one kept in its place. The short pieces go because the offset walk passes over them by
// a fixed length of its own: a piece a few micrometres long was offset in a millimetre drawing and
// passed over in a metre one. False when the offset cannot be made, when a given vertex is not on the
// line, or when the given vertices fall together (the first and last on one kept vertex).
bool OffsetAlong(sPLine *target, const sPLine &line, sPLineVertex *const *vertices, const double *offsets,
                 int32_t count, double least);
// Takes out the places where the line runs out and straight back along itself (a spike or zigzag of no
// width, whose tip a side test cannot tell but by rounding): a vertex between two straight pieces where
// the line turns back (by more than a right angle) and the shorter piece's far end lies within `width`
// of the longer piece's line is dropped, and its neighbour looked at again, so that a fold of many
// vertices is unrolled to the line that goes on.
void DropFoldBacks(sPLine *line, double width);
// Takes out the small loops where the pieces either side of a bend overrun one another and the line goes
// on, back and on again across itself: a straight piece crossed by a later straight piece within `reach`
// along the line is cut at the farthest such crossing and the loop between them taken out. Crossings are
// judged with a margin of a billionth of the pieces' lengths, so that pieces that only touch are left
// alone in every unit and turn. Without room for the crossing vertex the loop stays.
void DropLoops(sPLine *line, double reach);
