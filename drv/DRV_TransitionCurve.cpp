/*
** Transition curves (see DRV_TransitionCurve.h). The scratch path is silent and never leaves this
** file: it is dropped on every way out. The circle-and-segment kit follows it.
*/
#include "drv/DRV_TransitionCurve.h"

#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_PLANE.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// How far along the end bearing the side of the turn is judged.
constexpr double kSideReach = 10000.0;

}  // namespace

// Drives a one-section scratch path from StartPoint until its heading or length stop and copies
// the first unit's position at each path point into Curve. A missing request, path or curve gives
// -1, and a failed set-up gives its own result; once the section has been stepped the return is 1.
int32_t CalcTransitionCurve(TransitionCurveRequest *request) {
  if (!request || !request->Path || !request->Curve) return -1;
  request->Curve->Drop();
  // Set before anything can fail, so that a set-up failure leaves an empty curve whose end is its
  // start.
  request->EndPoint = request->StartPoint;
  PathHeader *scratch = nullptr;
  int32_t result = CreatePath(1, 0, 1.0, request->Path->VerticalClearance, nullptr, &scratch);
  if (result != 1 || !scratch) {
    if (scratch) DropPath(&scratch);
    // Success reported without a path still has to read as a failure, hence -1 in place of 1.
    return result == 1 ? -1 : result;
  }
  scratch->Silent = 1;
  result = ClonePathData(scratch, request->Path, 0, 1, 0);
  PathSection *section = result == 1 ? CreatePathSection(scratch, nullptr, nullptr) : nullptr;
  auto *first = static_cast<PathPoint *>(scratch->Points.Head);
  const int32_t count = PathUnitCount(scratch);
  if (result == 1 && (!section || !first || count < 1)) result = -1;
  if (result != 1) {
    DropPath(&scratch);
    return result;
  }
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = 0.0;
  UnitLocation *units = PathPointUnits(first);
  units[0].Point = request->StartPoint;
  // Unit angles point from front to rear, so a start heading of 0 is stored as pi. The loop
  // includes index count because the spine has one location more than there are units.
  for (int32_t i = 0; i <= count; ++i) units[i].Angle = modAngle(request->StartHeading + GEN_PI);
  CalculateSpinePointsFromAngles(scratch, first, 1);
  sPoint ahead;
  // The side test needs units[1], so it has to follow the spine calculation. A target exactly on
  // the line through the first two locations takes -1.0.
  VectorEnd(&units[0].Point, kSideReach, request->EndBearing, &ahead);
  const double fraction = SideOfLine(&units[0].Point, &units[1].Point, &ahead) < 0 ? 1.0 : -1.0;
  section->RequestedSteeringAngle = RestrictRequestedSteeringAngle(scratch, section->Model, nullptr, 0, 0, 0, 1, fraction);
  section->Command = 2;
  section->Direction = 0;
  section->StopFlags = kStopAtLength | kStopAtHeading;
  section->RequestedUnitA = 0;
  // The length limit is the most steps a section may have times the storage interval, which leaves
  // the heading stop to end the curve whenever it is reached sooner.
  section->RequestedLengthInDU = section->Model->MaxPathSectionSteps * section->Model->StorageIntervalInDU;
  section->RequestedBearing = section->RequestedUnitAngle = request->EndBearing;
  section->DriveMode = 0;
  section->StatusFlags = 0;
  result = CalculateClassicSectionSteps(scratch, section, 0);
  // The walk begins at the path's first point, so the curve starts on StartPoint, and EndPoint
  // follows the last vertex added.
  for (auto *p = first; p; p = static_cast<PathPoint *>(p->Header.Next)) {
    sPLineVertex *v = NewsPLineVertex(request->Curve, __FILE__, __LINE__);
    if (!v) break;
    v->Point = PathPointUnits(p)[0].Point;
    request->EndPoint = v->Point;
  }
  DropPath(&scratch);
  // The section ends on its heading or on its length limit (which the step check reports as a failed
  // section): either way the curve is complete.
  (void)result;
  return 1;
}

// Fills a request from the record's transition and has the curve written straight into the record.
// The end point stays in the local request and is not passed back.
int32_t CalcVehiclePathTransitionCurve(VehiclePathData *record) {
  if (!record) return -1;
  VehiclePathTransition &t = record->Transition;
  t.StartKept = t.Start;
  TransitionCurveRequest request{};
  request.Path = record->Path;
  request.StartPoint = t.Start;
  request.StartHeading = t.DirectionIn;
  request.EndBearing = t.DirectionOut;
  request.Curve = &t.Curve;
  return CalcTransitionCurve(&request);
}

// ---- Circle and segment kit ---------------------------------------------------------------------------

namespace {

// Centres closer than this fraction of the two radii count as one.
constexpr double kConcentric = 1e-12;

// The circle of an arc segment: centre, radius, sign (1 anticlockwise, -1 clockwise) and the bearings
// of its ends about the centre.
struct BulgeArc {
  sPoint centre;
  double radius;
  double sign;
  double startAngle;
  double endAngle;
};

// The circle of the segment start -> end of bulge (not 0); false for a chord of length 0.
bool ArcOfBulge(const sPoint &start, const sPoint &end, double bulge, BulgeArc *arc) {
  double radius = 0.0;
  // A very flat bulge can give a radius too large to represent, which is refused here like a chord
  // of length 0.
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&start, &end, bulge, &arc->centre, &radius) || !std::isfinite(radius))
    return false;
  arc->radius = std::fabs(radius);
  arc->sign = bulge < 0.0 ? -1.0 : 1.0;
  arc->centre.z = start.z;
  arc->startAngle = BearingZeroTo2Pi(&arc->centre, &start);
  arc->endAngle = BearingZeroTo2Pi(&arc->centre, &end);
  return true;
}

// The turn from the arc's start to angle, in the arc's direction, in [0, 2 pi].
double TurnFromStart(const BulgeArc &arc, double angle) {
  // For a clockwise arc starting at 1.0, the angle 6.0 gives 1.0 - 6.0 = -5.0, normalised to about
  // 1.283.
  return NormaliseZeroTo2Pi(arc.sign > 0.0 ? angle - arc.startAngle : arc.startAngle - angle);
}

// Dropping z lets the three-dimensional distance routine measure in plan.
sPoint Plan(const sPoint &p) { return sPoint{p.x, p.y, 0.0}; }

}  // namespace

double BearingZeroTo2Pi(const sPoint *from, const sPoint *to) {
  const double dx = to->x - from->x, dy = to->y - from->y;
  // A vertical direction would divide by zero below. Coincident points also land here and give 3
  // pi / 2.
  if (dx == 0.0) return dy > 0.0 ? GEN_HALF_PI : 3.0 * GEN_HALF_PI;
  double a = std::atan(dy / dx);
  // atan covers only the right half plane. For dx = dy = -1 it gives pi / 4, and adding pi makes
  // the true bearing 5 pi / 4.
  if (dx < 0.0) a += GEN_PI;
  if (a < 0.0) a += GEN_TWO_PI;
  return a;
}

double NormaliseZeroTo2Pi(double angle) {
  // Taking 2 pi from an infinite angle leaves it infinite, so the loops below would not end.
  if (!std::isfinite(angle)) return angle;
  while (angle < 0.0) angle += GEN_TWO_PI;
  while (angle > GEN_TWO_PI) angle -= GEN_TWO_PI;
  return angle;
}

// Both ends count as inside. A clockwise arc has its ends swapped, so the test always runs
// anticlockwise. Where the range crosses 0, as from 6.0 to 1.0, the end becomes 7.283 and an angle
// of 0.5 becomes 6.783, which is inside; 3.0 stays as it is and falls outside.
bool IsAngleInArc(double sign, double start, double end, double angle) {
  start = NormaliseZeroTo2Pi(start);
  end = NormaliseZeroTo2Pi(end);
  angle = NormaliseZeroTo2Pi(angle);
  if (sign < 0.0) std::swap(start, end);
  if (start > end) {
    if (angle <= end) angle += GEN_TWO_PI;
    end += GEN_TWO_PI;
  }
  return start <= angle && angle <= end;
}

// With clamp 0 the segment counts as an endless line and along may be negative or exceed the
// length. For (0,0) to (10,0) and the point (12,3) that gives distance 3 and along 12; with clamp
// set, the end is nearest, giving about 3.61 and along 10.
double DistancePointToSegment(const sPoint *start, const sPoint *end, int32_t clamp, const sPoint *point, double *along) {
  const double ex = end->x - start->x, ey = end->y - start->y, ez = end->z - start->z;
  const double px = point->x - start->x, py = point->y - start->y, pz = point->z - start->z;
  const double length = std::sqrt(ex * ex + ey * ey + ez * ez);
  double a = 0.0, d = 0.0;
  if (length == 0.0) {
    d = Distance(start, point);
  } else if (clamp && px * ex + py * ey + pz * ez <= 0.0) {
    d = Distance(start, point);
  } else if (clamp && (end->x - point->x) * ex + (end->y - point->y) * ey + (end->z - point->z) * ez <= 0.0) {
    d = Distance(end, point);
    a = length;
  } else {
    // The cross product's length is the segment's length times the perpendicular distance, hence
    // the division.
    const double cx = py * ez - pz * ey, cy = pz * ex - px * ez, cz = px * ey - py * ex;
    d = std::sqrt(cx * cx + cy * cy + cz * cz) / length;
    a = (px * ex + py * ey + pz * ez) / length;
  }
  if (along) *along = a;
  return d;
}

// Measures in plan, ignoring z. Where the point's bearing from the arc's centre falls within the
// arc, the distance is the radial gap; otherwise the nearer end decides. along is the arc length
// from the start.
double DistancePointToPLineSegment(const sPoint *start, const sPoint *end, double bulge, const sPoint *point,
                                   double *along) {
  if (bulge == 0.0) {
    const sPoint s = Plan(*start), e = Plan(*end), p = Plan(*point);
    return DistancePointToSegment(&s, &e, 1, &p, along);
  }
  BulgeArc arc;
  if (!ArcOfBulge(*start, *end, bulge, &arc)) {
    if (along) *along = 0.0;
    return Distance2D(point, start);
  }
  const double angle = BearingZeroTo2Pi(&arc.centre, point);
  if (IsAngleInArc(arc.sign, arc.startAngle, arc.endAngle, angle)) {
    if (along) *along = arc.radius * TurnFromStart(arc, angle);
    return std::fabs(arc.radius - Distance2D(point, &arc.centre));
  }
  const double toStart = Distance2D(point, start), toEnd = Distance2D(point, end);
  // The included angle is 4 atan |bulge|, so a bulge of 1 is a half circle and its end lies pi x
  // radius along. Equal distances count as the start.
  if (along) *along = toEnd < toStart ? arc.radius * 4.0 * std::atan(std::fabs(bulge)) : 0.0;
  return std::min(toStart, toEnd);
}

// Any output pointer may be null. A point may be filled in while its hit is 0, when the crossing
// lies on the extended line or full circle but off the segment, so the hit flags must be read
// first.
void IntersectCircleWithPLineSegment(const sPoint *start, const sPoint *end, double bulge, const sPoint *centre,
                                     double radius, sPoint *point1, sPoint *point2, int32_t *hit1, int32_t *hit2,
                                     double *along1, double *along2) {
  sPoint p[2] = {*start, *start};
  int32_t hit[2] = {0, 0};
  double along[2] = {0.0, 0.0};
  auto give = [&]() {
    if (point1) *point1 = p[0];
    if (point2) *point2 = p[1];
    if (hit1) *hit1 = hit[0];
    if (hit2) *hit2 = hit[1];
    if (along1) *along1 = along[0];
    if (along2) *along2 = along[1];
  };
  // A circle too small to reach the segment ends here, with both points at the start and no hits.
  if (radius < DistancePointToPLineSegment(start, end, bulge, centre, nullptr)) return give();
  if (bulge == 0.0) {
    // The circle is a plan figure: the foot is found in plan whatever the segment's slope.
    const sPoint s = Plan(*start), e = Plan(*end), c = Plan(*centre);
    double a = 0.0;
    const double d = DistancePointToSegment(&s, &e, 0, &c, &a);
    const double length = Distance2D(&s, &e);
    if (length == 0.0) return give();
    // Rounding can bring d just above the radius for a tangent, and the limit keeps the root real.
    // A tangent gives the same point twice.
    const double reach = std::sqrt(std::max(0.0, radius * radius - d * d));
    const double direction = std::atan2(e.y - s.y, e.x - s.x);
    // The crossing further along comes first. With the foot at 2, distance 3 and radius 5, the
    // reach is 4: 6 is a hit on a segment of length 10, while -2 is not.
    const double at[2] = {a + reach, a - reach};
    for (int32_t i = 0; i < 2; ++i) {
      p[i] = sPoint{start->x + at[i] * std::cos(direction), start->y + at[i] * std::sin(direction), start->z};
      if (at[i] >= 0.0 && at[i] <= length) {
        hit[i] = 1;
        along[i] = at[i];
      }
    }
    return give();
  }
  BulgeArc arc;
  if (!ArcOfBulge(*start, *end, bulge, &arc)) return give();
  const double D = Distance2D(&arc.centre, centre), R = arc.radius, r = radius;
  const double semi = (D + R + r) / 2.0;
  // Concentric circles (to rounding) meet everywhere or nowhere: no crossing is given.
  if (D <= kConcentric * (R + r) || D > semi || R > semi || r > semi) return give();
  // Half-angle formula for the triangle's angle at the arc's centre. D = 5, R = 4 and r = 3 give
  // semi 6 and half about 0.322, so the crossings lie about 0.644 either side of the line between
  // the centres.
  const double half = std::asin(std::min(1.0, std::sqrt((semi - D) * (semi - R) / (D * R))));
  const double towards = BearingZeroTo2Pi(&arc.centre, centre);
  const double angles[2] = {towards + 2.0 * half * arc.sign, towards - 2.0 * half * arc.sign};
  for (int32_t i = 0; i < 2; ++i) {
    const double angle = NormaliseZeroTo2Pi(angles[i]);
    p[i] = sPoint{arc.centre.x + R * std::cos(angle), arc.centre.y + R * std::sin(angle), start->z};
    if (IsAngleInArc(arc.sign, arc.startAngle, arc.endAngle, angle)) {
      hit[i] = 1;
      along[i] = R * TurnFromStart(arc, angle);
    }
  }
  give();
}
