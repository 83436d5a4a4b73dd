/*
** The way-point recorder (see WinAnalytics.h).
*/
#include "platform/win/WinAnalytics.h"

// Keeps the reported way-points in one process-wide list, built on first use and handed out by
// reference.
std::vector<RecordedWayPoint> &RecordedWayPoints() {
  static std::vector<RecordedWayPoint> recorded;
  return recorded;
}

int32_t RecordAnalyticsWayPoint(const char16_t *wayPoint, const char16_t *state, const WaypointAttribute *attributes,
                                int32_t count) {
  RecordedWayPoint r{wayPoint ? wayPoint : u"", state ? state : u"", {}};
  // A null array or a count of zero or less leaves the list empty.
  if (attributes && count > 0) r.Attributes.assign(attributes, attributes + count);
  RecordedWayPoints().push_back(std::move(r));
  return 1;
}
