/*
** A minimal usage-analytics recorder standing in for the host's way-point service (slot 4584). Nothing
** is sent anywhere: each call is kept, with copies of its attributes, so that tests see what the engine
** reported and in which order. Tests put RecordAnalyticsWayPoint into the slot themselves.
*/
#pragma once
#include "inc/WaypointAttribute.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecordedWayPoint {
  std::u16string WayPoint;
  std::u16string State;
  std::vector<WaypointAttribute> Attributes;
};

// The service: records one way-point (null names are kept as empty texts). Returns 1.
int32_t RecordAnalyticsWayPoint(const char16_t *wayPoint, const char16_t *state, const WaypointAttribute *attributes,
                                int32_t count);
// The way-points recorded so far, oldest first; tests clear it.
std::vector<RecordedWayPoint> &RecordedWayPoints();
