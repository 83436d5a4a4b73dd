/*
** The smooth join between two directed end points (jtn/JTN_SplineJoin.cpp): an open uniform B-spline
** whose six control points leave the start along its direction and arrive at the end along its
** direction, sampled every step and appended to a polyline. Used by the entry and exit kerbs and by
** the later junction lines that run on from one line into another without a corner.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// Appends trunc(d / step) points of the join (d the plan distance of the points; tension 0.35 when
// null). Marker lines, when given, receive (P0, third control point) and (P1, fourth). 1; -1, the
// polyline unchanged, for a missing polyline or point, step <= 0 or points not more than a step apart.
int32_t BuildSplineJoinPolyline(sPLine *polyline, double scale, double step, const sPoint *start,
                                double startDirection, const sPoint *end, double endDirection,
                                const double *tension, sPLine *marker1, sPLine *marker2);
