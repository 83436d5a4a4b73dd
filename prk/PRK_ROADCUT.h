/*
** Road cuts and row joins: an access road laid across the parking rows of a drawing trims every row
** that crosses its edges back to them (a row crossed by both edges is split into two rows), and a join
** appends a second row to the nearest end of a first one and deletes the second. The road line is a
** chain of FollowPts (point and the bulge of the segment that starts there). Owns no record.
**
** Surprising on purpose:
**   - OffsetFollowPoints moves a positive distance to the LEFT of the road (CreateOffsetsPline's
**     positive offsets go right).
**   - A row is examined again after a cut only when the cut changed its vertex count or an end point,
**     and at most (its segment count + 2) times per edge, so a trim that changes nothing cannot loop.
**   - A row crossed by both edges whose host copy fails (CopyMelbrinCadEntity not 1) is left uncut, never
**     trimmed between the edges; the cut goes on and answers -1 at the end.
**   - A reversed join (start-start, end-end) reverses the other row's segments: each bulge moves to the
**     vertex that now starts its segment, with its sign changed; its special bays come along with their
**     vertex numbers mirrored and their sides 0 and 1 exchanged.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

struct DrawingSettings;
struct FollowPts;

// The road's direction at a follow point: 0 without a next point; the chord for a straight segment, the
// arc's tangent at the point for a bulged one.
double AngleOfFollowPoint(const FollowPts *point);
// A new chain in *edge, one point per road point (see the file comment; 0: a copy). 1; -1 for fewer
// than one point or when memory runs out (*edge stays empty).
int32_t OffsetFollowPoints(const LinkedList *roadLine, double distance, LinkedList *edge);
// Frees every point of a chain made by OffsetFollowPoints.
void DropFollowPoints(LinkedList *chain);
// The crossing of the row segment from vertex with the road segment from roadPoint. 1 with *hit; 0 none.
int32_t IntersectRowSegmentWithFollowSegment(const ParkingVertexDetails *vertex, const FollowPts *roadPoint,
                                             sPoint *hit);
// The first crossing of the row with the edge, segment by segment from the row's start. 1, or 0 when
// there is none.
int32_t FindRoadCutCrossing(const ParkingRowDetails *row, const LinkedList *edge, int32_t *segmentIndex,
                            int32_t *keepStart, sPoint *point, double *angle);
// Trims the row at the crossing on segment i: keepStart clear keeps the part after it, set the part
// before it; the cut end takes the road's angle, locked. 1; -1 when vertex i or its next is missing.
int32_t TrimParkingRowAtCut(ParkingRowDetails *row, int32_t i, int32_t keepStart, const sPoint *point, double angle);
// The access road dialog, then CutParkingRowsForRoad. The dialog's result when not 1, -1 for a width of
// 0, else the cut's result.
int32_t InsertParkingRoadCut(DrawingSettings *settings, const LinkedList *roadLine);
// Cuts every live row of the drawing with the road of width (drawing units) and alignment (1 centred, 0
// road to the right of the line, other left). 1; -1 for a road of fewer than two points, no live row, or
// a split that could not be made.
int32_t CutParkingRowsForRoad(DrawingSettings *settings, const LinkedList *roadLine, double width, int32_t alignment);
// Appends *other to the nearest end of row and deletes it through the host. 1 (also when either is
// missing); -1 for a row joined to itself (text 10431 shown).
int32_t JoinParkingRows(ParkingRowDetails *row, ParkingRowDetails **other);
