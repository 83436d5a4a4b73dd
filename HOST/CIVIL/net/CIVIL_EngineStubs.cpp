/*
** The engine services the civil model's upkeep calls through their slots (see CIVIL_Maintain.h): the
** polyline simplification and check of the drawing model and the roundel elevation of the junctions.
** Each answers its absent result while the engine is not bound.
*/
#include "HOST/CIVIL/net/CIVIL_Maintain.h"

#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_pline.h"

// clang-format off
#define CIVIL_ENGINE_STUBS(T) \
  T(5672, GONE_DWG, int32_t, SimplifysPLine, (sPLine *P, double duplicateTolerance, double radiusTolerance, double straightTolerance, sPLineVertex *from, sPLineVertex *to, double maxSpan, double maxArcAngle), (P, duplicateTolerance, radiusTolerance, straightTolerance, from, to, maxSpan, maxArcAngle), 0) \
  T(5856, GONE_DWG, uint32_t, sPLineCRC, (const sPLine *polyline), (polyline), 0u) \
  T(11560, GONE_JTN, double, CalcElevationOnRoundelPoint, (void *roundabout, const sPoint *point, int32_t unused), (roundabout, point, unused), 0.0)
// clang-format on

CIVIL_ENGINE_STUBS(CLAY_DEFINE_TYPED_STUB)
