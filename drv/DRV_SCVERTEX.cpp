/*
** Section vertex lists (see DRV_SCVERTEX.h). Both sources, an sPLine and a FollowPts list, are first
** read into one array of (point, bulge) in line order; the walk then runs over that array, so the two
** lists are resampled by the same code.
*/
#include "drv/DRV_SCVERTEX.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TransitionCurve.h"
#include "general/GEN_POINTS.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr const char *kSource = "drv/DRV_SCVERTEX";
// Points closer than s / kGapDivisor (less kGapSlack) to the last appended point are not appended.
constexpr double kGapDivisor = 50.0;
constexpr double kGapSlack = 0.0001;
// A crossing must lie this fraction of a step beyond the present point to count as ahead of it.
constexpr double kAheadFraction = 1e-9;

struct LineVertex {
  sPoint point;
  double bulge;
};

// The walk of the line (vertices in line order) into the current section's list; segments caps the
// number of segments visited.
int32_t WalkLine(PathHeader *path, int32_t direction, int32_t fromEnd, const std::vector<LineVertex> &line,
                 double segments) {
  auto *section = path ? static_cast<PathSection *>(path->Sections.Tail) : nullptr;
  auto *lastPoint = path ? static_cast<PathPoint *>(path->Points.Tail) : nullptr;
  if (!section || !lastPoint) return -1;
  const PathModel *model = lastPoint->Model ? lastPoint->Model : static_cast<PathModel *>(path->Models.Head);
  const double s = model ? model->StorageIntervalInDU : 0.0;
  // A step of 0 would never advance along the line, and the segment bound divides by it.
  if (!(s > 0.0) || !std::isfinite(s)) return -1;
  sPLine &list = section->ControllingPLine;
  DropsPLineVertexList(&list);
  if (fromEnd) section->RequestedDriveFlags |= kDriveFromLineEnd;
  else section->RequestedDriveFlags &= ~kDriveFromLineEnd;
  const int32_t n = int32_t(line.size());
  if (n == 0) return 1;

  const double gap = s / kGapDivisor - kGapSlack;
  sPoint lastAppended = direction == 1 ? lastPoint->RearPathLocationPoint : lastPoint->FrontPathLocationPoint;
  bool memory = true;
  auto append = [&](const sPoint &p) {
    if (Distance2D(&p, &lastAppended) < gap) return;
    sPLineVertex *v = NewsPLineVertex(&list, kSource, __LINE__);
    if (!v) {
      memory = false;
      return;
    }
    v->Point = p;
    lastAppended = p;
  };

  sPoint a = line[fromEnd ? n - 1 : 0].point;
  append(a);
  if (n == 1) return memory ? 1 : -1;
  double visited = 0.0;
  for (int32_t k = 0; k < n - 1 && memory && visited < segments; ++k, visited += 1.0) {
    // Segment k of the walk, in the walking direction; its z is that of its first vertex in line order.
    const int32_t i = fromEnd ? n - 2 - k : k;
    const sPoint &from = fromEnd ? line[i + 1].point : line[i].point;
    const sPoint &to = fromEnd ? line[i].point : line[i + 1].point;
    const double bulge = fromEnd ? -line[i].bulge : line[i].bulge;
    const double z = line[i].point.z;
    double alongA = -std::numeric_limits<double>::infinity();
    for (;;) {
      sPoint p[2];
      int32_t hit[2];
      double along[2];
      IntersectCircleWithPLineSegment(&from, &to, bulge, &a, s, &p[0], &p[1], &hit[0], &hit[1], &along[0], &along[1]);
      int32_t best = -1;
      for (int32_t c = 0; c < 2; ++c)
        if (hit[c] && along[c] > alongA + s * kAheadFraction && (best < 0 || along[c] > along[best])) best = c;
      if (best < 0) break;
      a = sPoint{p[best].x, p[best].y, z};
      alongA = along[best];
      append(a);
      if (!memory) break;
    }
  }
  append(line[fromEnd ? 0 : n - 1].point);
  return memory ? 1 : -1;
}

}  // namespace

int32_t BuildSectionVertexList(PathHeader *path, int32_t direction, int32_t fromEnd, const sPLine *line) {
  if (!path || !line) return -1;
  std::vector<LineVertex> vertices;
  for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) vertices.push_back({v->Point, v->Bulge});
  return WalkLine(path, direction, fromEnd, vertices, std::numeric_limits<double>::infinity());
}

int32_t CreateSectionVertexListUsingFollowPts(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first,
                                              FollowPts *last, double bound) {
  if (!path || !first || !last) return -1;
  std::vector<LineVertex> vertices;
  for (FollowPts *f = first; f; f = NextRecord(f)) {
    vertices.push_back({f->Point, f->Bulge});
    if (f == last) break;
  }
  auto *lastPoint = static_cast<PathPoint *>(path->Points.Tail);
  const PathModel *model = lastPoint && lastPoint->Model ? lastPoint->Model : static_cast<PathModel *>(path->Models.Head);
  const double s = model ? model->StorageIntervalInDU : 0.0;
  const double factor = path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  const double b = bound > 0.0 ? bound : 1.0;
  const double segments = s > 0.0 ? std::trunc(b * 1e9 / factor / (s / kGapDivisor)) : 0.0;
  return WalkLine(path, direction, fromEnd, vertices, segments);
}

int32_t FindVertexListCrossingNext(sPLineVertex *vertex, const sPoint *centre, double radius, sPLineVertex **found,
                                   sPoint *point) {
  if (!vertex || !centre || !found || !point) return -1;
  *found = nullptr;
  sPLineVertex *v = vertex;
  if (v->Prev) v = v->Prev->Prev ? v->Prev->Prev : v->Prev;
  for (; v && v->Next; v = v->Next) {
    sPoint p;
    int32_t hit = 0;
    IntersectCircleWithPLineSegment(&v->Point, &v->Next->Point, 0.0, centre, radius, &p, nullptr, &hit, nullptr, nullptr,
                                    nullptr);
    if (hit) {
      *found = v;
      *point = p;
      return 1;
    }
  }
  return 1;
}

int32_t FindVertexListCrossingPrevious(const sPLine *list, const sPoint *centre, double radius, sPLineVertex **found,
                                       sPoint *point, double *bearing) {
  if (!list) return -1;
  return FindVertexListCrossingPreviousFrom(list->GetLastVertex(), centre, radius, found, point, bearing);
}

int32_t FindVertexListCrossingPreviousFrom(sPLineVertex *from, const sPoint *centre, double radius,
                                           sPLineVertex **found, sPoint *point, double *bearing) {
  if (!centre || !found || !point) return -1;
  *found = nullptr;
  sPLineVertex *v = from;
  while (v && Distance2D(&v->Point, centre) < radius) v = v->Prev;
  for (; v; v = v->Prev) {
    sPLineVertex *next = v->Next;
    if (!next || Distance2D(&next->Point, centre) > Distance2D(&v->Point, centre)) continue;
    sPoint p[2];
    int32_t hit[2] = {0, 0};
    IntersectCircleWithPLineSegment(&next->Point, &v->Point, 0.0, centre, radius, &p[0], &p[1], &hit[0], &hit[1],
                                    nullptr, nullptr);
    if (!hit[0] && !hit[1]) continue;
    *found = next;
    *point = hit[0] ? p[0] : p[1];
    if (bearing) *bearing = CalcAngle(&v->Point, &next->Point);
    return 1;
  }
  return 1;
}
