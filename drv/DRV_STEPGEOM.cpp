/*
** Steering limits and step geometry of the path engine (see DRV_STEPGEOM.h).
**
** Two directions count as parallel when they agree or are opposite within 1e-11 after modAngle, plus
** the turn the rounding of the coordinates a bearing was formed from can give it over its chord.
** Degenerate geometry is never an error: it gives no turn, or the straight-line answer.
*/
#include "drv/DRV_STEPGEOM.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double kParallel = 1e-11;

SpineUnit *SpineAt(PathHeader *path, int32_t i) { return SpineVehicleUnits(path->SpineVehicle) + i; }

// Whether the bearing a, formed from the chord from -> to, and the direction b agree or are opposite.
// Far from the origin, or in fine units, the rounding of the chord's ends turns its bearing by up to
// their rounding (a unit in the last place of the coordinates) over its length; a chord the length rule
// cannot tell from nothing has no bearing at all.
bool Parallel(double a, double b, const sPoint &from, const sPoint &to) {
  const double chord = PlanDistance(from, to);
  const double rounding = LengthTolerance(0.0, PlanMagnitude({&from, &to}));
  if (!(chord > rounding)) return true;
  const double tolerance = kParallel + DBL_EPSILON * PlanMagnitude({&from, &to}) / chord;
  const double d = std::fabs(ReducedAngle(a - b));
  return d < tolerance || d > GEN_PI - tolerance;
}


PathModel *ModelOrFirst(PathHeader *path, PathModel *model) {
  return model ? model : static_cast<PathModel *>(path->Models.Head);
}

// The centre where the perpendicular bisector of a-b meets the normal through n of heading; false when
// they are parallel.
bool BisectorCentre(const sPoint &a, const sPoint &b, const sPoint &n, double heading, double reach, sPoint *c) {
  const double theta = CalcAngle(&b, &a);
  sPoint m;
  CalcMidPt(a, b, &m);
  return CalcIntersectionPt(m, PointAlong(m, reach, theta + GEN_HALF_PI), n, PointAlong(n, reach, heading + GEN_HALF_PI), c) == 0;
}

// The distance of t outside the circle about c through l (negative inside): |t - c| - |l - c| as the
// difference of their squares over their sum, the numerator taken as w.(w + 2v) from the short
// w = t - l and the long v = l - c. Far from the origin, or about a centre far away, each distance alone
// is rounded by more than a trial's tolerance and their plain difference is noise; here the long v only
// ever meets the short w in a product, and the rounding of c merely turns v by a few ulps.
double MissOfCircleThrough(const sPoint &t, const sPoint &l, const sPoint &c) {
  const double wx = t.x - l.x, wy = t.y - l.y;
  const double vx = l.x - c.x, vy = l.y - c.y;
  const double sum = PlanDistance(t, c) + PlanDistance(l, c);
  return sum > 0.0 ? (wx * (wx + 2.0 * vx) + wy * (wy + 2.0 * vy)) / sum : 0.0;
}

}  // namespace

void PositionNextUnitFromUnit(const SpineUnit &r, const UnitLocation &u, const UnitLocation *v, UnitLocation &n,
                              double steering) {
  n.Point = PointAlong(u.Point, r.RearCouplingOffset, u.Angle);
  if (r.RearCouplingLength == 0.0) return;
  const double x = v ? ReducedAngle(v->Angle - u.Angle) : steering;
  double k = u.EFCutInPtOffset - r.EFSteeredAxleOffset;
  double b = 0.0;
  if (k != r.RearCouplingOffset && x != 0.0) {
    k = k / std::tan(x);
    if (k != 0.0) b = std::atan((u.EFCutInPtOffset - r.RearCouplingOffset) / k);
  }
  n.Point = PointAlong(n.Point, r.RearCouplingLength, u.Angle + b);
}

double UnitsMaxArticulationAngle(PathHeader *path, PathModel *model, int32_t unitIndex, int32_t raw) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || unitIndex < 0 || unitIndex >= v->NumberOfSpines) return GEN_PI;
  const SpineUnit &u = *SpineAt(path, unitIndex);
  const double a = path->VerticalClearance ? u.MaxVerticalArticulationAngle : u.MaxArticulationAngle;
  if (!path->VerticalClearance && a == 0.0) return GEN_PI;
  double limit = a;
  model = ModelOrFirst(path, model);
  if (!raw && model && model->LimitArticMode) {
    if (model->LimitArticMode & 2) {
      const double d = std::fabs(double(model->LimitArticAngle / 1000) * GEN_PI / 180.0);
      if (a > d) limit = d;
    }
    if (model->LimitArticMode & 1) {
      const double p = std::fabs(model->LimitArticPercent / 10000.0 * a);
      if (limit > p || limit == 0.0) limit = p;
    }
  }
  return limit >= GEN_PI || limit == 0.0 ? GEN_PI : limit;
}

double RestrictRequestedSteeringAngle(PathHeader *path, PathModel *model, const void *, int32_t kind,
                                      int32_t direction, int32_t raw, int32_t fraction, double value) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || v->SteeredSpineUnit < 0) return 0.0;
  const int32_t steered = v->SteeredSpineUnit;
  const int32_t k = kind == 0 ? steered : (direction == 1 ? v->NumberOfSpines - 1 : 0);
  model = ModelOrFirst(path, model);
  const double limit = k != steered
                           ? std::min(UnitsMaxArticulationAngle(path, model, std::max(k, 1), raw), GEN_HALF_PI)
                           : SteeringLimit(model, direction, raw);
  const double angle = fraction ? std::clamp(value, -1.5, 1.5) * limit : std::clamp(modAngle(value), -limit, limit);
  return std::clamp(angle, -GEN_HALF_PI, GEN_HALF_PI);
}

int32_t CalcMaxLocakAngle(PathHeader *path, PathPoint *point, double *angle, int32_t raw) {
  if (!path || !angle) return -1;
  if (!point) point = static_cast<PathPoint *>(path->Points.Tail);
  PathSection *section = point ? point->Section : nullptr;
  PathModel *model = section ? section->Model : static_cast<PathModel *>(path->Models.Head);
  const int32_t direction = section ? section->Direction : 0;
  if (!path->SpineVehicle || path->SpineVehicle->SteeredSpineUnit < 0) {
    *angle = 0.0;
    return 1;
  }
  *angle = std::clamp(SteeringLimit(model, direction, raw), -GEN_HALF_PI, GEN_HALF_PI);
  return 1;
}

int32_t CalculateSpinePointsFromAngles(PathHeader *path, PathPoint *point, int32_t locationPoints) {
  const int32_t count = PathUnitCount(path);
  if (!point || count < 1) return -1;
  UnitLocation *units = PathPointUnits(point);
  for (int32_t i = 0; i < count; ++i)
    PositionNextUnitFromUnit(*SpineAt(path, i), units[i], i ? &units[i - 1] : nullptr, units[i + 1],
                             point->PhysicalSteeringAngle);
  if (locationPoints) CalculatePathLocationPoints(point);
  return 1;
}

int32_t CalculatePathLocationPoints(PathPoint *point) {
  auto *path = point ? static_cast<PathHeader *>(point->Header.Owner) : nullptr;
  const int32_t count = PathUnitCount(path);
  if (count < 1) return -1;
  UnitLocation *units = PathPointUnits(point);
  if (path->VerticalClearance) {
    point->FrontPathLocationPoint = PointAlong(units[0].Point, SpineAt(path, 0)->EFSteeredAxleOffset, units[0].Angle);
    point->RearPathLocationPoint = point->FrontPathLocationPoint;
    return 1;
  }
  PathModel *model = point->Model ? point->Model : static_cast<PathModel *>(path->Models.Head);
  auto place = [&](int32_t d) {
    const int32_t u = model ? std::clamp(model->PathUnitNumber[d], 0, count - 1) : (d ? count - 1 : 0);
    const CalculatedModelMode *mode = model ? model->CalculatedSteering[d] : nullptr;
    return mode ? PointAlong(units[u].Point, mode->PathLocationPointLength, units[u].Angle + mode->PathLocationPointXYAngle)
                : units[u].Point;
  };
  point->FrontPathLocationPoint = place(0);
  point->RearPathLocationPoint = place(1);
  return 1;
}

int32_t CalculateCutInOffsets(PathHeader *path, PathPoint *point) {
  const int32_t count = PathUnitCount(path);
  if (!point || count < 1) return -1;
  PathSection *section = point->Section;
  auto *firstSection = static_cast<PathSection *>(path->Sections.Head);
  const double rear = section ? section->RequestedRearSteering : 0.0;
  const int32_t direction = section ? section->Direction : (firstSection ? firstSection->Direction : 0);
  PathModel *model = point->Model ? point->Model : static_cast<PathModel *>(path->Models.Head);
  const double speed = ModelDirectionSpeed(model, direction);
  PathPoint *reference = point->Header.OwnerList ? PrevRecord(point) : nullptr;
  if (!reference) reference = point;
  UnitLocation *r = PathPointUnits(reference);
  UnitLocation *p = PathPointUnits(point);
  const int32_t s = path->SpineVehicle->SteeredSpineUnit;
  for (int32_t i = 0; i < count; ++i) {
    double x = 0.0;
    if (s >= 0) {
      if (i == s) x = reference->PhysicalSteeringAngle;
      else if (i > s) x = ReducedAngle(r[i - 1].Angle - r[i].Angle);
      else x = ReducedAngle(r[i].Angle - r[i + 1].Angle);
    }
    p[i].EFCutInPtOffset = r[i].EFCutInPtOffset;
    CutinOffset(SpineAt(path, i), speed, model, rear, &p[i].EFCutInPtOffset, x, 1);
  }
  return 1;
}

PathPoint *CalculateIntermediatePPt(PathHeader *path, PathPoint *a, PathPoint *b, double t) {
  if (!a) return b;
  if (!b || t <= 0.0) return a;
  if (t >= 1.0) return b;
  PathPoint *w = path ? path->WorkingPoint : nullptr;
  const int32_t count = PathUnitCount(path);
  if (!w || count < 1) return a;
  w->Header.Owner = path;
  w->Section = b->Section;
  w->Model = b->Model;
  w->PhysicalSteeringAngle = a->PhysicalSteeringAngle + t * modAngle(b->PhysicalSteeringAngle - a->PhysicalSteeringAngle);
  UnitLocation *ua = PathPointUnits(a);
  UnitLocation *ub = PathPointUnits(b);
  UnitLocation *uw = PathPointUnits(w);
  const double bearing = CalcAngle(&ua[0].Point, &ub[0].Point);
  uw[0].Point = PointAlong(ua[0].Point, t * PlanDistance(ua[0].Point, ub[0].Point), bearing);
  for (int32_t i = 0; i <= count; ++i) {
    uw[i].Angle = modAngle(ua[i].Angle + t * modAngle(ub[i].Angle - ua[i].Angle));
    uw[i].EFCutInPtOffset = ua[i].EFCutInPtOffset;
  }
  CalculateSpinePointsFromAngles(path, w, 1);
  return w;
}

int32_t DropLastPathStep(PathHeader *path, PathSection *section) {
  if (!path || !section) return -1;
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  if (!last || last->Section != section || last == path->Points.Head) return 1;
  const bool only = section->TotalSteps <= 1 || PrevRecord(last) == section->StartPoint;
  --section->TotalSteps;
  section->StatusFlags = last->SavedSectionFlags;
  section->TotalLengthInDU = only ? 0.0 : section->TotalLengthInDU - last->StepLengthInDU;
  ReturnPathPoint(path, last);
  return 1;
}

int32_t CalcCenterOfTurn(double c, const UnitLocation *a, const sPoint *b, sPoint *centre) {
  if (!a || !b) return 1;
  if (PlanDistance(a->Point, *b) <= LengthTolerance(0.0, PlanMagnitude({&a->Point, b}))) return 1;
  const double theta = CalcAngle(b, &a->Point);
  if (Parallel(theta, a->Angle, a->Point, *b)) return 1;
  sPoint found;
  if (!BisectorCentre(a->Point, *b, PointAlong(a->Point, c, a->Angle), a->Angle, std::fabs(c) + 10.0, &found)) return 1;
  if (centre) *centre = found;
  return 0;
}

// The point's stored secondary angle of unit r, when its secondary steering is active there (and
// the caller does not skip it). True when it was taken.
static bool StoredSecondaryAngle(const SpineUnit &r, const PathPoint *point, int32_t skipStored, int32_t *stored,
                                 double *angle) {
  if (skipStored || r.MaxVirtualSecondarySteeringAngle == 0.0 || !(point->StatusFlags & kPointSecondaryBits))
    return false;
  if (angle) *angle = point->VirtualSecondarySteeringAngle;
  if (stored) *stored = 1;
  return true;
}

int32_t CalcSecondaryOrLinkedVirtualSteeringAngle(PathHeader *path, PathPoint *point, int32_t unitIndex,
                                                  int32_t skipStored, int32_t *stored, double *angle,
                                                  int32_t *noCentre, sPoint *centre) {
  if (stored) *stored = 0;
  if (angle) *angle = 0.0;
  if (noCentre) *noCentre = 1;
  if (centre) *centre = sPoint{0.0, 0.0, 0.0};
  const int32_t count = PathUnitCount(path);
  if (!point || unitIndex < 0 || unitIndex >= count) return -1;
  const SpineUnit &r = *SpineAt(path, unitIndex);
  // A unit steered by hand has no linkages but still answers its stored angle.
  if (r.TotalLinkages <= 0) return StoredSecondaryAngle(r, point, skipStored, stored, angle) ? 1 : -1;
  const UnitLocation &u = PathPointUnits(point)[unitIndex];
  PathPoint *previous = point->Header.OwnerList ? PrevRecord(point) : nullptr;
  PathPoint *next = point->Header.OwnerList ? NextRecord(point) : nullptr;
  sPoint c{};
  bool found = false;
  if (previous) {
    const UnitLocation &p = PathPointUnits(previous)[unitIndex];
    found = CalcCenterOfTurn(p.EFCutInPtOffset, &p, &u.Point, &c) == 0;
  } else if (!next) {
    const double x = unitIndex == path->SpineVehicle->SteeredSpineUnit
                         ? point->PhysicalSteeringAngle
                         : (unitIndex > 0 ? modAngle(PathPointUnits(point)[unitIndex - 1].Angle - u.Angle) : 0.0);
    if (x != 0.0 && unitIndex != 0) {
      const sPoint axle = PointAlong(u.Point, u.EFCutInPtOffset, u.Angle);
      c = PointAlong(axle, std::fabs(u.EFCutInPtOffset - r.EFSteeredAxleOffset) / std::tan(x), u.Angle - GEN_HALF_PI);
      found = true;
    }
  } else {
    const UnitLocation &n = PathPointUnits(next)[unitIndex];
    found = CalcCenterOfTurn(u.EFCutInPtOffset, &u, &n.Point, &c) == 0;
  }
  if (found) {
    const sPoint s = PointAlong(u.Point, r.EFAxleOffset, u.Angle);
    const double a = modAngle(u.Angle - CalcAngle(&c, &s));
    if (angle) *angle = a < 0.0 ? a + GEN_HALF_PI : a - GEN_HALF_PI;
    if (noCentre) *noCentre = 0;
    if (centre) *centre = c;
  }
  StoredSecondaryAngle(r, point, skipStored, stored, angle);
  return 1;
}

int32_t IsSteeringRateOverridden(PathHeader *path, PathSection *section) {
  if (!path || !section || !section->Model) return 0;
  PathModel *m = section->Model;
  const int32_t d = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = m->CalculatedSteering[d];
  if (!mode || mode->CalculationMode < 1) return 1;
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  auto *first = static_cast<PathPoint *>(path->Points.Head);
  if (last == first || (first && last == NextRecord(first)))
    return ((m->NonDirectionalOverrideFlags | m->OneOffOverrideFlags) & 1u) ? 1 : 0;
  PathSection *previous = PrevRecord(section);
  if (!previous) return 0;
  if (last != section->StartPoint && (!section->StartPoint || last != NextRecord(section->StartPoint))) return 0;
  if (previous->Model != m) return (m->OneOffOverrideFlags & 1u) ? 1 : 0;
  if (previous->Direction == section->Direction) return 0;
  const uint32_t directional = d ? m->ReverseOverrideFlags : m->ForwardOverrideFlags;
  return ((m->DirectionalOverrideFlags & 1u) && (directional & 1u)) ? 1 : 0;
}

double ArcDistanceBetweenUnitLocations(double c, double d, const UnitLocation *a, const UnitLocation *b) {
  const sPoint p = PointAlong(b->Point, d, b->Angle);
  const sPoint q = PointAlong(a->Point, d, a->Angle);
  sPoint centre;
  if (Parallel(CalcAngle(&p, &q), b->Angle, p, q) || CalcCenterOfTurn(c, a, &b->Point, &centre) != 0) return PlanDistance(p, q);
  return std::fabs(modAngle(CalcAngle(&centre, &p) - CalcAngle(&centre, &q))) * PlanDistance(centre, p);
}

double HeadingAfterArc(double heading, double d, const sPoint *a, const sPoint *b, int32_t flag1, int32_t flag2) {
  double theta;
  if (flag1 || flag2) {
    theta = CalcAngle(a, b);
  } else {
    sPoint m;
    CalcMidPt(*a, *b, &m);
    const sPoint e = PointAlong(*a, d, heading);
    theta = CalcAngle(&m, &e);
  }
  return modAngle(heading + 2.0 * modAngle(theta - heading));
}

double SteeringAngleFromArc(double heading, double d1, double d2, double wheelbase, const sPoint *p, const sPoint *a,
                            const sPoint *b) {
  const double theta = CalcAngle(b, a);
  if (Parallel(theta, heading, *a, *b)) return 0.0;
  sPoint c;
  if (!BisectorCentre(*a, *b, PointAlong(*p, d1, heading), heading, std::fabs(d1) + 10.0, &c)) return 0.0;
  const double r = PlanDistance(c, PointAlong(*p, d2, heading));
  const double s = std::atan2(wheelbase, r);
  return modAngle(theta - heading) < 0.0 ? -s : s;
}

double ArcOffsetAngle(double heading, double d, const sPoint *p, const sPoint *a, const sPoint *b) {
  const double theta = CalcAngle(b, a);
  if (Parallel(theta, heading, *a, *b)) return 0.0;
  sPoint c;
  if (!BisectorCentre(*a, *b, PointAlong(*p, d, heading), heading, std::fabs(d) + 10.0, &c)) return 0.0;
  const double r = PlanDistance(c, *p);
  if (r == 0.0) return 0.0;
  const double s = std::asin(std::clamp(d / r, -1.0, 1.0));
  return modAngle(theta - heading) < 0.0 ? -s : s;
}

double PointSlipAngle(double d, const UnitLocation *u, const sPoint *b) {
  sPoint c;
  if (CalcCenterOfTurn(u->EFCutInPtOffset, u, b, &c) != 0) return 0.0;
  const double r = PlanDistance(c, PointAlong(u->Point, d, u->Angle));
  if (r == 0.0) return 0.0;
  double s = std::asin(std::clamp(std::fabs(u->EFCutInPtOffset - d) / r, 0.0, 1.0));
  const sPoint ahead = PointAlong(u->Point, 1000.0, u->Angle);
  const double cross = (ahead.x - u->Point.x) * (c.y - u->Point.y) - (ahead.y - u->Point.y) * (c.x - u->Point.x);
  if (cross > 0.0) s = -s;
  return std::fabs(s) < 5e-5 ? 0.0 : s;
}

int32_t IsTargetOnTravelArc(PathHeader *path, PathSection *section, const sPoint *circleCentre, double radiusSqrd,
                            int32_t validCircle, const UnitLocation *a, const UnitLocation *u, double tolerance,
                            double *error) {
  if (!section || !u) return 0;
  const sPoint &target = section->RequestedPoint;
  const int32_t d = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = section->Model ? section->Model->CalculatedSteering[d] : nullptr;
  const auto locationPoint = [mode](const UnitLocation &x) {
    return mode ? PointAlong(x.Point, mode->PathLocationPointLength, x.Angle + mode->PathLocationPointXYAngle) : x.Point;
  };
  double e;
  if (validCircle && circleCentre) {
    // The circle was found through the location point at the step's start, a's: the miss is taken
    // against the circle about the centre through that point, never against the stored radius. A
    // requested steering of 0 makes a circle some 1e13 units across, whose centre is rounded by
    // millimetres, as its distance from any point is; measured from the start only the centre's
    // direction counts, and that rounding turns it by a few ulps.
    e = a ? MissOfCircleThrough(target, locationPoint(*a), *circleCentre)
          : PlanDistance(target, *circleCentre) - std::sqrt(radiusSqrd);
  } else {
    const sPoint l = locationPoint(*u);
    sPoint c;
    if (!a || CalcCenterOfTurn(u->EFCutInPtOffset, a, &u->Point, &c) != 0) {
      e = PlanDistance(l, target) * std::sin(modAngle(CalcAngle(&l, &target) - u->Angle));
    } else {
      // A nearly straight step far from the origin finds c some 1e10 units away.
      e = MissOfCircleThrough(target, l, c);
    }
  }
  (void)path;
  if (error) *error = e;
  return std::fabs(e) <= tolerance ? 1 : 0;
}

double HitchFollowHeading(double a, double k, const sPoint *p, const sPoint *p2) {
  const double dx = p2->x - p->x, dy = p2->y - p->y;
  const double s = std::sqrt(dx * dx + dy * dy);
  // No hitch, or no move, by the length rule: a hitch below the rounding of the points, a move within
  // the rule for the hitch's length (it would turn the unit by at most 1e-9 radians).
  const double magnitude = PlanMagnitude({p, p2});
  if (std::fabs(k) <= LengthTolerance(0.0, magnitude) || s <= LengthTolerance(k, magnitude)) return a;
  // The reference point lies k along a from p: the direction from it to p is a + pi (a when k < 0).
  const double t = std::atan2(dy, dx);
  const double b = ReducedAngle(t - (k > 0.0 ? a + GEN_PI : a));
  if (GEN_PI - std::fabs(b) < 2e-12) return a;  // cos(b / 2) within 1e-12 of 0: pushed straight back
  const double b2 = 2.0 * std::atan(std::tan(b / 2.0) * std::exp(-s / std::fabs(k)));
  const double axis = t - b2;
  return ReducedAngle(k > 0.0 ? axis + GEN_PI : axis);
}

int32_t SteeringFromUnitMove(PathHeader *path, const UnitLocation *a, const UnitLocation *b, int32_t direction,
                             double lastSteering, double *steering, double *stepLength) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || v->SteeredSpineUnit < 0 || !a || !b) return -1;
  const SpineUnit &u = *SpineAt(path, v->SteeredSpineUnit);
  const sPoint sa = PointAlong(a->Point, u.EFSteeredAxleOffset, a->Angle);
  const sPoint sb = PointAlong(b->Point, u.EFSteeredAxleOffset, b->Angle);
  double result = lastSteering;
  // A steered axle that has not moved by the length rule of the unit (its wheelbase) keeps the last
  // steering: the direction of a shorter chord is its points' rounding.
  if (!PlanPointsCoincide(&sa, &sb, a->EFCutInPtOffset - u.EFSteeredAxleOffset)) {
    const double turn = ReducedAngle(b->Angle - a->Angle);
    const double chord = CalcAngle(&sa, &sb) + (direction ? GEN_PI : 0.0);
    result = ReducedAngle(chord - (a->Angle + turn / 2.0 + GEN_PI));
    if (a->EFCutInPtOffset - u.EFSteeredAxleOffset < 0.0) result = -result;
  }
  if (steering) *steering = result;
  if (stepLength) *stepLength = ArcDistanceBetweenUnitLocations(a->EFCutInPtOffset, u.EFSteeredAxleOffset, a, b);
  return 1;
}

double TargetArticulation(PathHeader *path, PathSection *section, PathPoint *point) {
  if (PathUnitCount(path) < 2 || !section || !point) return 0.0;
  const UnitLocation *units = PathPointUnits(point);
  const UnitLocation &u1 = units[1];
  const sPoint q = PointAlong(u1.Point, u1.EFCutInPtOffset, u1.Angle);
  const sPoint &l = point->RearPathLocationPoint;
  const sPoint &t = section->RequestedPoint;
  // C = q + k n on the normal, equally far from l and t.
  const double nx = std::cos(u1.Angle + GEN_HALF_PI), ny = std::sin(u1.Angle + GEN_HALF_PI);
  const double den = 2.0 * (nx * (t.x - l.x) + ny * (t.y - l.y));
  const double num = (q.x - t.x) * (q.x - t.x) + (q.y - t.y) * (q.y - t.y) - (q.x - l.x) * (q.x - l.x) -
                     (q.y - l.y) * (q.y - l.y);
  // A normal square to the chord l -> t to 1e-12 of it has no centre: the straight answer. The floor of
  // one drawing unit only changes which side of that line a chord under one unit falls, where either
  // answer is straight: the centre would lie over 1e12 chords' squares out, and the articulation
  // differs from none by the offsets over that radius.
  const double scale = std::max(PlanDistance(t, l), 1.0);
  if (std::fabs(den) <= 1e-12 * scale) return 0.0;
  const double k = num / den;
  const sPoint c{q.x + k * nx, q.y + k * ny, 0.0};
  const double rho = PlanDistance(c, u1.Point);
  if (!std::isfinite(rho) || rho <= 0.0) return 0.0;
  const double h = SpineAt(path, 0)->RearCouplingOffset - units[0].EFCutInPtOffset;
  const double phi = CalcAngle(&u1.Point, &c);
  const double spread = std::acos(std::clamp(-h / rho, -1.0, 1.0));
  const double a = modAngle(phi + spread), b = modAngle(phi - spread);
  const double a0 = std::fabs(modAngle(a - u1.Angle)) <= std::fabs(modAngle(b - u1.Angle)) ? a : b;
  return modAngle(a0 - u1.Angle);
}

double SteeringForArticulation(double x, double c1, double h, double w0) {
  const double den = c1 + h * std::cos(x);
  if (den == 0.0) return std::copysign(GEN_HALF_PI, std::sin(x));
  return std::atan(std::fabs(w0) * std::sin(x) / den);
}
