/*
** Points on a path and path trimming (see VRX_PathPoints.h).
*/
#include "HOST/VRX/VRX_PathPoints.h"

#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_Jigs.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_PLANE.h"
#include "inc/StructIDs.h"

#include <cmath>
#include <limits>

namespace {

constexpr int32_t kTextTrimStartPrompt = 407;
constexpr int32_t kTextTrimEndPrompt = 408;
constexpr uint32_t kPointErrorBits = 63;      // the low six status bits of a computed point
constexpr uint32_t kSectionFailedBit = 64;    // the section's manoeuvre failed
constexpr double kGraphLineRaise = 10.0;      // the graph line rises by the vehicle's length and this

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

const sPoint &LocationEntry(const PathPoint *point, int32_t entry) {
  return entry == 1 ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
}

// The best candidate so far: a later one replaces it only when strictly nearer.
struct Nearest {
  double distance = std::numeric_limits<double>::infinity();
  const PathPoint *point = nullptr;
  PathSection *section = nullptr;
  sPoint location{};
  bool found = false;

  bool Offer(double d, const PathPoint *p, PathSection *s, const sPoint &at) {
    if (found && !(d < distance)) return false;
    distance = d;
    point = p;
    section = s;
    location = at;
    found = true;
    return true;
  }
};

// The distance from cursor to the unbounded line through a and b (the distance to a when they coincide).
double DistanceToLine(const sPoint &cursor, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return PlanDistance(cursor, a);
  return std::fabs(dx * (cursor.y - a.y) - dy * (cursor.x - a.x)) / length;
}

sPoint RotatedAbout(const sPoint &p, const sPoint &centre, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = p.x - centre.x, dy = p.y - centre.y;
  return sPoint{centre.x + dx * c - dy * s, centre.y + dx * s + dy * c, p.z};
}

PathPoint *FirstPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Head); }
PathPoint *LastPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }
PathSection *FirstSection(PathHeader *path) { return static_cast<PathSection *>(path->Sections.Head); }
PathSection *LastSection(PathHeader *path) { return static_cast<PathSection *>(path->Sections.Tail); }
PathPoint *NextPoint(const PathPoint *p) { return static_cast<PathPoint *>(p->Header.Next); }
PathSection *NextSection(const PathSection *s) { return static_cast<PathSection *>(s->Header.Next); }
PathSection *PreviousSection(const PathSection *s) { return static_cast<PathSection *>(s->Header.Prev); }

void OfferPoint(Nearest *best, const PathPoint *point) {
  best->Offer(0.0, point, point->Section, *PathPointReferenceLocation(point));
}

// Mode 4: the start points of the sections in order, up to the first section never computed.
void NearestSectionStart(PathHeader *path, const sPoint &cursor, Nearest *best) {
  for (PathSection *s = FirstSection(path); s && s->StartPoint; s = NextSection(s)) {
    const sPoint &at = LocationEntry(s->StartPoint, s->Direction);
    best->Offer(PlanDistance(cursor, at), s->StartPoint, s, at);
  }
  if (!best->found && FirstPoint(path)) {
    const PathPoint *first = FirstPoint(path);
    best->Offer(PlanDistance(cursor, first->FrontPathLocationPoint), first, nullptr, first->FrontPathLocationPoint);
  }
}

// Mode 5, on the enabled steering graphs of the enabled reports whose box holds the cursor.
void NearestOnGraphs(PathHeader *path, const sPoint &cursor, Nearest *best) {
  const double rise = (path->SpineVehicle ? path->SpineVehicle->OverallLength : 0.0) + kGraphLineRaise;
  for (auto *report = static_cast<MainReport *>(path->MainReports.Head); report;
       report = static_cast<MainReport *>(report->Header.Next)) {
    if (!(report->Flags & 1)) continue;
    for (auto *sub = static_cast<SubReport_Header *>(report->SubReports.Head); sub;
         sub = static_cast<SubReport_Header *>(sub->Header.Next)) {
      if (!(sub->Flags & 1) || sub->Header.StructID != STRUCTID_SubReport_SteeringGraph) continue;
      sPoint corners[4] = {};
      if (CalcSubReportCorners(path, sub, corners) != 1) continue;
      if (!IsPointInParallelogram(&cursor, &corners[0], &corners[1], &corners[2], &corners[3])) continue;
      auto *graph = reinterpret_cast<SubReport_SteeringGraph *>(sub);
      sPoint zero{};
      if (CalcGraphZeroPoint(path, graph, &zero) != 1) continue;
      for (const PathPoint *p = FirstPoint(path); p; p = NextPoint(p)) {
        sPoint foot{zero.x + p->DistanceFromStartofPathInDU * graph->ScaleX, zero.y, 0.0};
        sPoint top{foot.x, foot.y + rise, 0.0};
        if (graph->Rotation != 0.0) {
          foot = RotatedAbout(foot, zero, graph->Rotation);
          top = RotatedAbout(top, zero, graph->Rotation);
        }
        best->Offer(DistanceToLine(cursor, foot, top), p, p->Section, *PathPointReferenceLocation(p));
      }
    }
  }
}

// Mode 5: the nearest computed point, then the graphs.
void NearestComputedPoint(PathHeader *path, const sPoint &cursor, Nearest *best) {
  const PathSection *first = FirstSection(path);
  const int32_t sectionless = first ? first->Direction : 0;
  for (const PathPoint *p = FirstPoint(path); p; p = NextPoint(p)) {
    const sPoint &measured = p->Section ? *PathPointReferenceLocation(p) : LocationEntry(p, sectionless);
    best->Offer(PlanDistance(cursor, measured), p, p->Section, *PathPointReferenceLocation(p));
  }
  NearestOnGraphs(path, cursor, best);
}

// The segment from start to end competes with the perpendicular foot of the cursor, when the cursor
// projects onto it (the angle at start is below a right angle and the foot falls short of end).
void OfferSegment(Nearest *best, PathSection *section, const sPoint &start, const sPoint &end, const sPoint &cursor) {
  const double dx = end.x - start.x, dy = end.y - start.y;
  const double length = std::hypot(dx, dy);
  if (length == 0.0) return;
  const double along = (dx * (cursor.x - start.x) + dy * (cursor.y - start.y)) / length;
  if (!(along > 0.0) || !(along < length)) return;
  const sPoint foot{start.x + dx * along / length, start.y + dy * along / length, start.z};
  best->Offer(DistanceToLine(cursor, start, end), nullptr, section, foot);
}

// The targets of a path whose last manoeuvre failed, walked back from the last section.
void NearestTarget(PathHeader *path, const sPoint &cursor, Nearest *best) {
  PathSection *last = LastSection(path);
  const PathPoint *lastPoint = LastPoint(path);
  if (!last || !lastPoint) return;
  if (!(lastPoint->StatusFlags & kPointErrorBits) && !(last->StatusFlags & kSectionFailedBit)) return;
  for (PathSection *s = last; s; s = PreviousSection(s)) {
    best->Offer(PlanDistance(cursor, s->RequestedPoint), nullptr, s, s->RequestedPoint);
    if (s->StartPoint) {
      OfferSegment(best, s, *PathPointReferenceLocation(lastPoint), s->RequestedPoint, cursor);
      return;
    }
    if (PathSection *previous = PreviousSection(s))
      OfferSegment(best, s, previous->RequestedPoint, s->RequestedPoint, cursor);
  }
}

}  // namespace

const sPoint *PathPointReferenceLocation(const PathPoint *point) {
  if (!point) return nullptr;
  return &LocationEntry(point, point->Section ? point->Section->Direction : 0);
}

int32_t ClosestPointOnPath(PathHeader *path, int32_t mode, int32_t includeTargets, const sPoint *cursor,
                           sPoint *location, PathSection **section, PathPoint **point) {
  if (location) *location = sPoint{};
  if (section) *section = nullptr;
  if (point) *point = nullptr;
  if (!path) return 1;
  const sPoint at = cursor ? sPoint{cursor->x, cursor->y, cursor->z} : sPoint{};
  Nearest best;
  switch (mode) {
    case kClosestFirstPoint:
      if (const PathPoint *first = FirstPoint(path)) OfferPoint(&best, first);
      break;
    case kClosestLastPoint:
      if (const PathPoint *last = LastPoint(path)) OfferPoint(&best, last);
      break;
    case kClosestSectionStart:
      NearestSectionStart(path, at, &best);
      break;
    case kClosestComputedPoint:
      NearestComputedPoint(path, at, &best);
      break;
    default:
      return 1;
  }
  // A point chosen without a search (first or last) competes with the targets by its own distance.
  if (best.found && (mode == kClosestFirstPoint || mode == kClosestLastPoint))
    best.distance = PlanDistance(at, best.location);
  if (includeTargets) NearestTarget(path, at, &best);
  if (!best.found) return 1;
  if (location) *location = best.location;
  if (section) *section = best.section;
  if (point) *point = const_cast<PathPoint *>(best.point);
  return 1;
}

namespace {

int32_t TrimPath(PathHeader *path, int32_t promptID, bool toStart) {
  PathPoint *picked = nullptr;
  const std::u16string prompt = UserInterfaceText(promptID, kJigPromptChars);
  const int32_t result = _impSelectPathPoint(path, path, prompt.c_str(), 0, &picked);
  if (result != 1) return result;
  if (toStart) DeleteFromStartOfPath(path, picked, 1);
  else DeleteToEndOfPath(path, picked, 1);
  WritePathToDrawing(path, 1);
  RedrawPath(path);
  return result;
}

}  // namespace

int32_t TrimPathToStart(PathHeader *path) { return TrimPath(path, kTextTrimStartPrompt, true); }
int32_t TrimPathToEnd(PathHeader *path) { return TrimPath(path, kTextTrimEndPrompt, false); }
