/*
** Reading profile polylines of the 3D clearance check at a station (see DRV_3DCHECK.h).
*/
#include "drv/DRV_3DCHECK.h"

namespace {

// The highest elevation among the run of consecutive vertices around v that share its station: a
// vertical step of the ground (a kerb, a wall) is met at its top whichever way it is reached.
double HighestAtStation(const sPLineVertex *v) {
  double e = v->Point.y;
  for (const sPLineVertex *w = v->Prev; w && w->Point.x == v->Point.x; w = w->Prev) e = w->Point.y > e ? w->Point.y : e;
  for (const sPLineVertex *w = v->Next; w && w->Point.x == v->Point.x; w = w->Next) e = w->Point.y > e ? w->Point.y : e;
  return e;
}

}  // namespace

int32_t GetElevationAtStationFromProfileLine(const sPLine *profile, double station, double *elevation, uint8_t *outside) {
  double e = 0.0;
  uint8_t out = 1;
  int32_t status = -1;
  const sPLineVertex *first = profile ? profile->GetFirstVertex() : nullptr;
  if (first) {
    const sPLineVertex *last = profile->GetLastVertex();
    status = 1;
    if (station <= first->Point.x) {
      e = first->Point.y;
      out = station == first->Point.x ? 0 : 1;
    } else if (station >= last->Point.x) {
      e = last->Point.y;
      out = station == last->Point.x ? 0 : 1;
    } else {
      out = 0;
      status = -1;
      for (const sPLineVertex *a = first; a->Next; a = a->Next) {
        const sPoint &p = a->Point, &q = a->Next->Point;
        if (!(p.x <= station && station <= q.x) && !(q.x <= station && station <= p.x)) continue;
        const sPLineVertex *at = station == p.x ? a : station == q.x ? a->Next : nullptr;
        if (at) e = HighestAtStation(at);
        else e = p.y + (q.y - p.y) * (station - p.x) / (q.x - p.x);
        status = 1;
        break;
      }
    }
  }
  if (elevation) *elevation = e;
  if (outside) *outside = out;
  return status;
}
