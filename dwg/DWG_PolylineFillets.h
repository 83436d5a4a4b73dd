/*
** Arcs fitted to polylines: the fillet that replaces the sharpest corner near a vertex by the chord
** points of an arc of a given radius (the variable offsets fillet their kerb corners with it), and the
** arc that joins the end of a polyline tangentially to a circle (the junction modules join an arm's
** kerb to the circulatory carriageway with it; the host modules reach it through drawing-model slot
** 5936). Owns no record; the temporary lists are released before each call returns.
**
** Surprising on purpose:
**   - The fillet's chords are a tenth of its radius long, and a chord point within a tenth of a chord of
**     the arc's end gives way to it: sizes of the fillet itself, so that a corner gets the same points in
**     every drawing unit. Its other decisions (a tangent point already a vertex, the arc joining the legs)
**     follow the length rule of the radius (GEN_TOLERANCE.h); the leg directions' cosine limits (0.5 and
**     about 16 degrees) have no unit.
**   - The fillet inserts the two circle points on the legs before it can tell whether the corner can be
**     filleted: a false result after that leaves them in the polyline (on the legs, so the shape does
**     not change).
*/
#pragma once
#include "dwg/DWG_pline.h"
#include "general/GEN_POINTS.h"

// The function type of drawing-model slot 5936 (PolylineEndToCircleJoinArc).
typedef bool (*PolylineEndToCircleJoinArcFunction)(const sPLine *P, bool atStart, const sPoint &centre,
                                                   double radius, const bool *side, sPoint &joinStart,
                                                   sPoint &arcMid, sPoint &joinEnd, bool &straight);

// Replaces the sharpest corner among the vertex's predecessor, the vertex and the predecessor's
// predecessor by the chord points of a fillet arc of the radius, tangent to both legs. True when the
// corner was replaced; false for a null argument, radius <= 0, a corner without both legs, legs
// shorter than the tangent length, a corner the arc cannot be fitted into or a replacement that would
// not join smoothly.
bool FilletsPLineCornerNearVertex(sPLine *P, sPLineVertex *vertex, double radius);

// The join from the polyline's first vertex (atStart) or last vertex to the circle: joinStart is that
// end point, joinEnd the point where the join touches the circle (z 0) and arcMid the mid point of the
// join arc (z 0). side (may be null) picks one of the two tangent arcs: with N the end segment's unit
// LEFT normal at the end and t the signed distance worked out from the circle, set puts the arc's
// centre at end - N t, clear at end + N t; null means set exactly when the circle's centre lies left
// of the end segment at the start, or not left of it at the end. straight is set when the circle
// touches the straight continuation of the end segment (beyond the end, or before the start): the join
// is then the straight segment joinStart -> joinEnd along it to the touching point, arcMid its mid
// point.
// False for a null polyline, radius <= 0, or an end without a segment.
bool PolylineEndToCircleJoinArc(const sPLine *P, bool atStart, const sPoint &centre, double radius, const bool *side,
                                sPoint &joinStart, sPoint &arcMid, sPoint &joinEnd, bool &straight);
