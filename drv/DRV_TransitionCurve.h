/*
** Transition curves: a scratch copy of a path is driven at full lock from a start heading until the
** wheels point along an end bearing (or the section length limit is reached); the curve that the datum
** of the first unit follows is returned as a polyline. The driving modes show it as the preview of a
** picked start location. Owns TransitionCurveRequest, the caller's request and its outputs.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

struct TransitionCurveRequest {
  PathHeader *Path;        // whose vehicle and settings are used (not changed)
  sPoint StartPoint;       // drawing units
  double StartHeading;     // direction of travel, radians
  double EndBearing;       // radians
  sPoint EndPoint;         // out: unit 0's datum at the end
  sPLine *Curve;           // out: emptied, then unit 0's datum at every step (owned by the caller)
};

// 1; -1 when the request, its path or its curve is missing; the scratch path's own failure otherwise
// (the scratch path is always dropped).
int32_t CalcTransitionCurve(TransitionCurveRequest *request);
