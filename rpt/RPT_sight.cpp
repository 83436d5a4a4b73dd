/*
** Sight report (see RPT_sight.h).
*/
#include "rpt/RPT_sight.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STEPGEOM.h"
#include "rpt/RPT_DRAW.h"

#include <algorithm>
#include <cmath>

namespace {

// Bits of DisplayFlags as tested here; without kSightStopping the distance is the fixed one for
// the direction.
constexpr uint32_t kSightBothSides = 1, kSightFromEye = 2, kSightStopping = 16;

PathSection *FirstPathSection(PathHeader *path) { return static_cast<PathSection *>(path->Sections.Head); }

// The section of a point for its direction: the point's own, the first section when it has none.
PathSection *SectionOfPoint(PathHeader *path, PathPoint *point) {
  return point->Section ? point->Section : FirstPathSection(path);
}

// The section a drawing at point belongs to: the one that starts there, else the point's own.
PathSection *SectionFromPoint(PathHeader *path, PathPoint *point) {
  // At a boundary a point's own section may be the one that ends there while the next one starts
  // at the same point. The next is tried first, so a drawing at a reversal takes the direction in
  // which the path leaves the point.
  PathSection *next = point->Section ? NextRecord(point->Section) : FirstPathSection(path);
  if (next && next->StartPoint == point) return next;
  return SectionOfPoint(path, point);
}

// The sub-report's display flags and additional offset as this path reads them.
uint32_t SightFlags(const SubReport_SightLines *sight, const PathHeader *path) {
  // The value 2 replaces the whole set, so such a path also loses the stopping bit and uses the
  // fixed distances.
  return path->VerticalClearance ? kSightFromEye : uint32_t(sight->DisplayFlags);
}
int32_t SightAdditionalOffset(const SubReport_SightLines *sight, const PathHeader *path) {
  return path->VerticalClearance ? 0 : sight->AdditionalOffset;
}

// Where the sight distance from point ends: the first point at or beyond it along the same direction,
// the last point of that direction before a change, or the path's last point.
PathPoint *SightTarget(PathHeader *path, PathPoint *point, int32_t direction, double distance) {
  const double target = point->DistanceFromStartofPathInDU + distance;
  PathPoint *q = nullptr;
  for (PathPoint *n = NextRecord(point); n; n = NextRecord(n)) {
    PathSection *s = SectionOfPoint(path, n);
    // When the very next point already runs the other way, this returns point itself, which
    // DrawSightLines takes as nothing to draw.
    if (!s || s->Direction != direction) return PrevRecord(n);
    q = n;
    // Targets are whole path points, not interpolated: from 10.0 with distance 3.2 and points 0.5
    // apart the target is 13.2 and the point at 13.5 is taken.
    if (n->DistanceFromStartofPathInDU >= target) break;
  }
  return q;
}

}  // namespace

double CalcSightDistance(SubReport_Header *subReport, PathHeader *path, PathSection *section, PathPoint *) {
  if (!subReport || !path || !section) return 0.0;
  const auto *sight = reinterpret_cast<const SubReport_SightLines *>(subReport);
  const double f = ReportDistanceFactor(path);
  if (SightFlags(sight, path) & kSightStopping) {
    // StopRate is the divisor of the braking term below, so 0 has to leave before it.
    if (sight->StopRate <= 0) return 0.0;
    const double v = ModelDirectionSpeed(section->Model, section->Direction);
    const double t = sight->ReactionTime / 1000.0;
    // Reaction distance plus braking distance: speed 10, ReactionTime 2000 and StopRate 5 give 20
    // + 10 = 30 before the factor f.
    return std::fabs(v * t) * f + std::fabs(v * v / (2.0 * sight->StopRate)) * f;
  }
  return (section->Direction ? sight->ReverseTravelDistance : sight->ForwardsTravelDistance) * f;
}

int32_t DrawSightLines(DoFuncData *context, PathPoint *point, int32_t direction, int32_t eyeFlag, int32_t bothSides,
                       double additionalOffset, double distance) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  // 1 lets the caller's fan go on, while 0 is kept for an abort. The unit count is tested because
  // unit 0 is read below without a further check.
  if (distance <= 0.0 || !path || !point || !path->SpineVehicle || PathUnitCount(path) == 0) return 1;
  PathPoint *q = SightTarget(path, point, direction, distance);
  if (!q || q == point) return 1;
  PathSection *qs = SectionOfPoint(path, q);
  if (!qs || qs->Direction != direction) return 1;

  SpineVehicle *v = path->SpineVehicle;
  SpineUnit *units = SpineVehicleUnits(v);
  const UnitLocation *at = PathPointUnits(point);
  sPoint eye;
  if (eyeFlag && v->SteeredSpineUnit >= 0 && v->SteeredSpineUnit < v->NumberOfSpines) {
    const UnitLocation &u = at[v->SteeredSpineUnit];
    eye = PointAlong(PointAlong(u.Point, v->PilotOffsetX, u.Angle), v->PilotOffsetY, u.Angle + GEN_HALF_PI);
  } else {
    // Without a usable steered unit the lines start at the front of the first unit on its axis, in
    // reverse too.
    eye = PointAlong(at[0].Point, units[0].BodyMinX, at[0].Angle);
  }
  // A unit's x grows towards its rear and its y towards angle + pi/2: the front is the smaller x, the
  // rear the larger, the side towards angle + pi/2 the larger y.
  const int32_t k = direction ? v->NumberOfSpines - 1 : 0;
  const SpineUnit &unit = units[k];
  const UnitLocation &target = PathPointUnits(q)[k];
  const double reach = direction ? std::max(unit.BodyMaxX, unit.OverallMaxX) : std::min(unit.BodyMinX, unit.OverallMinX);
  const sPoint axis = PointAlong(target.Point, reach, target.Angle);
  const double side = target.Angle + GEN_HALF_PI;
  // Half the larger width is a lower limit for both sides: with BodyMaxY 0.9, OverallMaxY 1.0 and
  // a width of 2.2 the side lies at 1.1, and an offset of 0.5 moves it to 1.6.
  const double halfWidth = 0.5 * std::max(unit.BodyWidth, unit.OverallWidth);

  const double first = bothSides ? std::max(std::max(unit.BodyMaxY, unit.OverallMaxY), halfWidth) + additionalOffset
                                 : additionalOffset;
  const sPoint a1 = PointAlong(axis, first, side);
  int32_t status = DrawReportLine(context, &eye, &a1);
  // Both lines would coincide here. With an offset but without bothSides there are still two, at
  // plus and minus the offset from the axis.
  if (!bothSides && additionalOffset == 0.0) return status;
  if (context->Aborted) return 0;
  const double second = bothSides ? std::min(std::min(unit.BodyMinY, unit.OverallMinY), -halfWidth) - additionalOffset
                                  : -additionalOffset;
  const sPoint a2 = PointAlong(axis, second, side);
  status = DrawReportLine(context, &eye, &a2);
  return status;
}

int32_t DrawSightReport(DoFuncData *context, SubReport_Header *subReport, PathSection *first, PathSection *end,
                        PathPoint *point) {
  if (!context || context->Aborted) return 0;
  PathHeader *path = ReportContextPath(context);
  if ((!first && !point) || !path || !subReport || !path->Sections.Head || !path->Points.Head) return 1;
  // The fan below steps down by this spacing; at 0 it would never reach its end.
  if (subReport->SpacedOutlineNominalDistance < 1) return 1;
  auto *sight = reinterpret_cast<SubReport_SightLines *>(subReport);
  DropsPLineVertexList(&context->OutlineCache[1]);
  const double f = ReportDistanceFactor(path);
  const double s = subReport->SpacedOutlineNominalDistance * f;
  const uint32_t flags = SightFlags(sight, path);
  const double offset = SightAdditionalOffset(sight, path) * f;
  const int32_t eye = (flags & kSightFromEye) ? 1 : 0, both = (flags & kSightBothSides) ? 1 : 0;

  // A given point is both start and end, so the loop runs once and draws the full fan there.
  // Otherwise the range runs from the start of first to the start of end, both included, with the
  // path's own ends as fallback.
  PathPoint *from = point ? point : (first->StartPoint ? first->StartPoint : static_cast<PathPoint *>(path->Points.Head));
  PathPoint *last = point ? point : (end && end->StartPoint ? end->StartPoint : static_cast<PathPoint *>(path->Points.Tail));
  double counter = 0.0, lastDistance = 0.0;
  // No direction yet, which forces a fan at the first point.
  int32_t lastDirection = -1;
  int32_t status = 1;
  for (PathPoint *p = from; p && !context->Aborted; p = NextRecord(p)) {
    PathSection *section = SectionFromPoint(path, p);
    const int32_t direction = section ? section->Direction : 0;
    // The counter holds the travel left until the next drawing. With s = 5 and steps of 2 it goes
    // 3, 1, -1, so the drawing comes after 6; it then restarts at s without carrying the excess
    // over.
    counter -= p->StepLengthInDU;
    const double d = CalcSightDistance(subReport, path, section, p);
    auto draw = [&](double at) { return status = DrawSightLines(context, p, direction, eye, both, offset, at); };
    if (lastDirection < 0 || d != lastDistance || direction != lastDirection) {
      if (context->AttributeSet) context->Attributes = &context->AttributeSet->Attribute[direction ? 1 : 0];
      bool fanned = true;
      // With d = 30 and s = 8 the fan is drawn at 22, 14 and 6, then at 30 below. A status other
      // than 1 ends the fan and also skips the drawing at d.
      if (d != 0.0)
        for (double at = d - s; at > 0.0 && fanned; at -= s) fanned = draw(at) == 1;
      // Remembered even after a fan cut short, so the next point doesn't start it again but goes
      // by the counter.
      lastDistance = d;
      lastDirection = direction;
      if (fanned) {
        draw(d);
        counter = s;
      }
    } else if (counter <= 0.0) {
      draw(d);
      counter = s;
    }
    // Tested after the drawing, so the last point gets its lines too.
    if (p == last) break;
  }
  return context->Aborted ? 0 : status;
}
