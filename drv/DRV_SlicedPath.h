/*
** The sliced vehicle path: the line a vehicle follows between two edge polylines. The strip between the
** edges is cut into slices (short cross lines) at a regular spacing, sudden width changes are smoothed
** (fan, turning radius, transition curve), the curvature is measured slice by slice, one point per
** slice is placed on the centre or towards the inside of a bend, and a cubic spline through these points
** is the vehicle line. The request and slice records are inc/VehiclePathData.h.
**
** Surprising on purpose:
**   - The first edge's slice end is A, the second's B. Turn is a bulge (positive anticlockwise); a turn
**     that reaches half a circle (|atan(bulge)| >= pi/4) counts as 0 everywhere.
**   - The curvature average is negated unless the driving convention is 2, so a left bend under
**     convention 1 moves the line from A towards B: callers give the bend's inside edge as the second.
**   - A width-jump region runs from the slice where its first jump step starts to the slice where its
**     last jump step ends, so that the slices inside the jump are the ones smoothed.
**   - Edge points recomputed after smoothing keep the side of Mid on which each edge lay.
**   - Distances are plan distances; built-in lengths are database units x the distance factor.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "inc/VehiclePathData.h"

#include <cstdint>

struct DwgEntityPLine;
struct HostInterfaceData;

// The vehicle line between the polylines of first and second into record->Output (emptied first).
// 1 when slices were made (with or without a line; record->Slices holds them until
// ResetVehiclePathData); -1 when an edge, the record or its Output is missing, an edge has no vertex, no
// slice could be made or the slices fail validation (then freed). Optional values a callback filled are
// cleared again before returning.
int32_t CreateVehiclePathInCorridor(VehiclePathData *record, DwgEntityPLine *first, DwgEntityPLine *second);
// Frees the slice array (when its capacity is not 0) and zeroes array, capacity and count. 1, also for
// a null record.
int32_t ResetVehiclePathData(VehiclePathData *record);
// Slices first and second at a spacing of stepLength and writes the slices to output (emptied first)
// as vertex pairs A0, B0, A1, B1, ...: each A carries its slice's Index in Tag1 and first as user
// pointer; the narrowest slice's A has Tag2 -1, the widest's +1 (first of equals). 1 always; nothing is
// done when a pointer is missing.
int32_t CreateSlicedPathData(HostInterfaceData *hostData, sPLine *first, sPLine *second, double stepLength,
                             sPLine *output);
// Walks the segments from first up to last (segments are taken straight, bulges ignored) and reports
// in *crossing the meeting point with the first segment that the chord start-end crosses within both
// (within set), or whose line meets the chord's line (within clear; parallel lines never meet). False
// when none does or an argument is missing.
bool PLineIntersectWithChord(const sPLineVertex *first, const sPLineVertex *last, const sPoint *chordStart,
                             const sPoint *chordEnd, sPoint *crossing, bool within);

// ---- The steps, for the corridor and junction callers and for tests ------------------------------------

// Slices the two polylines into record->Slices (any earlier array freed first), width-jump smoothing and
// turns included. The slice count; 0 when nothing could be made.
uint32_t SliceVehiclePath(VehiclePathData *record, sPLine *first, sPLine *second);
// The fan smoothing of the region a..b (slices strictly between are pulled onto the fan about the
// meeting point of the moved edge's normals). True when a slice moved.
bool SmoothVehiclePathFan(VehiclePathData *record, uint32_t a, uint32_t b);
// The turning-radius smoothing of region *a..*b with radius radius; the region grows by one slice at
// each end per try until its fitting radius reaches the radius or the array's ends, and *a, *b receive
// the region used. True when a slice moved.
bool SmoothVehiclePathTurnRadius(VehiclePathData *record, uint32_t *a, uint32_t *b, double radius);
// The mean of atan(Turn) over the window of `window` slices around slice i (ahead and back shares from
// the record), leaving out slices whose Turn jumps by at least limit; negated unless the driving
// convention is 2.
double VehiclePathCurvatureAverage(const VehiclePathData *record, uint32_t i, int32_t window, double limit);
