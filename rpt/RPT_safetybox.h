/*
** The aircraft safety box: a clearance polygon around an aircraft's plan outline that keeps given
** distances ahead of the nose, behind the tail, beside the cabin, ahead of the wing's leading edge and
** beyond the wing tips, symmetric about the aircraft's axis. AddSafetyBoxOutline (the outline kind -33
** of GetShapeOutLine, declared in RPT_SHPOUTLN.h) feeds it the plan outline of a path's aircraft;
** CalcAirCraftSafetyBox is also the report module's slot 7160, for the stand docking.
**
** Owns no record.
**
** Surprising on purpose:
** - The aircraft frame has the nose towards -x and the wings along +-y (the unit frame, whose x grows
**   towards the rear). Only the +y half of the outline is searched; the box is that half mirrored.
** - Outline indices wrap around, and a walk from i to j takes the short way: upwards when
**   (|i - j| < n/2) equals (i < j), else downwards (n/2 an integer division).
** - The wing-root search keeps its fixed distance of 1.0 drawing unit and its 1 % and 10 % rules.
** - A box that cannot be formed (too few points, a degenerate leading edge, a cabin or wing-tip line
**   parallel to the wing line) is refused (-1), never drawn from an undefined point.
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

#include <cstdint>
#include <vector>

struct LibraryFileDetails;
struct ObjectMapEntry;
struct SpineVehicle;

// The null-terminated list of the aircraft's plan body-outline shape groups (type -2, else the body
// detail groups, type -13), units from the last to the first, a unit left out when it uses the same
// library unit as the one after it; empty when there are none.
std::vector<ObjectMapEntry *> AircraftPlanOutlineGroups(LibraryFileDetails *library, SpineVehicle *vehicle);
// The box of outline (the aircraft frame, drawing units) with the offsets nose, cabin, tail, wing and
// wingTip (drawing units) into result, emptied first: on success the closed polygon S, X1, X2, U, then
// U, X2, X1, S with y negated, then S again (z 0). 1 made; -1 for fewer than two vertices, no result,
// 16 outline points or fewer, a degenerate leading edge, a parallel cabin or wing-tip line, or when the
// corners do not form a box (U.x < X2.x, or X2.y <= S.y).
int32_t CalcAirCraftSafetyBox(sPLine *outline, sPLine *result, double nose, double cabin, double tail, double wing,
                              double wingTip);

// ---- Index routines over the outline points P[0..n-1] ------------------------------------------------

// The outline's vertex points in order into points (emptied first), a point equal to the one before it
// (or, at the end, to the first) left out. Returns their count.
int32_t CollectOutlinePoints(const sPLine *outline, std::vector<sPoint> *points);
// Indices of the first point of smallest x (nose), largest x (tail), smallest y and largest y (wing tip).
struct OutlineExtremes {
  int32_t Nose, Tail, MinY, Tip;
};
OutlineExtremes FindOutlineExtremes(const std::vector<sPoint> &P);
// The wing root on the short way from i0 (the tip) to i1 (the nose): the last sharp right turn (cross
// product of the unit edge vectors below -0.1) more than 1.0 from P[i1], or the earlier of the last two
// when they lie within 1 % of the span P[i0].y - P[i1].y in y and it lies more than 10 % of that span
// further back. i1 when there is none; -1 for an index outside the points.
int32_t FindWingRootPoint(const std::vector<sPoint> &P, int32_t i0, int32_t i1);
// The leading edge's outer corner: of the points after i0 up to a (walking towards i1), the one
// nearest to where the last edge into a, extended, meets the horizontal line through P[i0]; i0 when
// none (or when the lines are parallel).
int32_t FindLeadingEdgePoint(const std::vector<sPoint> &P, int32_t i0, int32_t a, int32_t i1);
// Of the points from a up to i1 (not included), the one of largest y above 0; a when none.
int32_t FindHighestPointBetween(const std::vector<sPoint> &P, int32_t a, int32_t i1);
// Of the points from b up to a (not included) that lie ahead (towards -x) of the line P[a]-P[b], the
// one farthest from it; a when none.
int32_t FindLeadingEdgeBulge(const std::vector<sPoint> &P, int32_t b, int32_t a);
