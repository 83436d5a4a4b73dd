/*
** The steering-angle solver for a turn radius (see DRV_TURNRAD.h).
**
** Every tested element narrows D in outer mode (2) and widens it in the others, so a pass over the unit
** gives the D that fits them all at the current cut-in; the steering angle of that D moves the cut-in
** (linked steering), and the unit is solved again until the cut-in settles. The solver state carries a
** failure flag: once set, the unit's answer is -50.
**
** Surprising on purpose:
** - The critical point of a circle (a wheel, a circle shape) is its point at the angle where it just
**   touches R; an arc is tested there only when that point lies on the arc, else at its two ends.
** - A wing mirror's mirrored copy is tested as well: the solver sees what is drawn.
*/
#include "drv/DRV_TURNRAD.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_OUTLINE.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSelfSteering = 1, kLifted = 4;
constexpr int32_t kOuter = 2, kAxleOnRadius = 4, kInnerCrossings = 3;
constexpr int32_t kCutins = 32;
constexpr double kStartAngle = GEN_PI / 6.0;

double FullTurn(double a) {
  double r = std::fmod(a, GEN_TWO_PI);
  return r < 0.0 ? r + GEN_TWO_PI : r;
}

// On the arc from a1 anticlockwise to a2 (angles reduced to [0, 2 pi)).
bool OnArc(double angle, double a1, double a2) {
  angle = FullTurn(angle);
  a1 = FullTurn(a1);
  a2 = FullTurn(a2);
  return a1 <= a2 ? angle >= a1 && angle <= a2 : angle >= a1 || angle <= a2;
}

struct Solver {
  int32_t mode;
  double R, c, D;
  bool failed = false;

  bool Outer() const { return mode == kOuter; }
  void Narrow(double v) { D = std::min(D, v); }
  void Widen(double v) { D = std::max(D, v); }

  void Point(double px, double py, double = 0.0) {
    const double e = std::fabs(c - px);
    if (R > e) {
      const double h = std::sqrt(R * R - e * e);
      if (Outer()) {
        if (h - std::fabs(py) <= 0.0) failed = true;
        Narrow(h - std::fabs(py));
      } else {
        Widen(h + std::fabs(py));
      }
    } else if (Outer()) {
      failed = true;
    }
  }
  // The angle of a circle's critical point; false when the circle adds nothing (or fails).
  bool CriticalAngle(double cx, double r, double *a) {
    const double e = std::fabs(c - cx);
    const bool behind = cx >= c;
    if (mode == kInnerCrossings) {
      if (e > R + r) return false;
      const double q = std::acos(std::min(1.0, e / (R + r)));
      *a = behind ? GEN_PI - q : q;
      return true;
    }
    // At R - r = 0 no circle fits: a zero denominator is a failure, never a NaN.
    if (R - r <= 0.0 || e > R - r) {
      failed = true;
      return false;
    }
    const double q = std::acos(std::min(1.0, e / (R - r)));
    *a = behind ? q : GEN_PI - q;
    return true;
  }
  void Circle(double cx, double cy, double r) {
    double a = 0.0;
    if (!CriticalAngle(cx, r, &a)) return;
    a = FullTurn(a);
    Point(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  void Arc(double cx, double cy, double r, double a1, double a2) {
    double a = 0.0;
    const bool wasFailed = failed;
    if (CriticalAngle(cx, r, &a) && OnArc(a, a1, a2)) {
      Point(cx + r * std::cos(a), cy + r * std::sin(a));
      return;
    }
    if (mode == kInnerCrossings && std::fabs(c - cx) > R + r) return;
    failed = wasFailed;  // a circle that cannot fit may still have its arc inside: its ends decide
    Point(cx + r * std::cos(a1), cy + r * std::sin(a1));
    Point(cx + r * std::cos(a2), cy + r * std::sin(a2));
  }
  void Segment(const sPoint &p, const sPoint &q) {
    if (mode != kInnerCrossings) return;
    if ((p.x < c && q.x > c) || (p.x > c && q.x < c)) Point(c, p.y + (q.y - p.y) * (c - p.x) / (q.x - p.x));
  }
  void Axle(const SpineAxle &a, double pivot) {
    const double x = a.Offset.x, T = a.Track, t = GetEffectiveSpineAxleTrack(&a);
    switch (a.Type) {
      case kAxleFixed:
      case kAxleUndercarriageFixed:
        if (a.Flags & kSelfSteering)
          Circle(x, t / 2.0, a.TyreWidth / 2.0);
        else
          Point(x, T / 2.0);
        break;
      case kAxleAckerman:
        Circle(x, t / 2.0, (T - t) / 2.0);
        break;
      case kAxleNosewheel:
      case kAxleDrawbarPivot:
      case kAxleBogie: {
        const double arm = R * R - (x - pivot) * (x - pivot);
        if (arm < 0.0) {
          if (Outer()) failed = true;
          break;
        }
        const double h = std::sqrt(arm), w = T / 2.0, e = std::fabs(c - pivot);
        if (Outer() && h - w > e)
          Narrow(std::sqrt((h - w) * (h - w) - e * e));
        else if (!Outer() && h + w > e)
          Widen(std::sqrt((h + w) * (h + w) - e * e));
        else
          Widen(0.0);
        break;
      }
      case kAxleTandemBogies:
        Circle(x, 0.0, T / 2.0);
        break;
      case kAxlePendel:
        Circle(x, t / 2.0, T / 2.0);
        break;
      default:
        failed = true;
        break;
    }
  }
  // A coupling point on the axis: narrows (outer) or widens D.
  void AxisPoint(double x) {
    const double e = std::fabs(c - x);
    if (R > e) {
      const double v = std::sqrt(R * R - e * e);
      if (Outer()) {
        if (v <= 0.0) failed = true;
        Narrow(v);
      } else {
        Widen(v);
      }
    } else if (Outer()) {
      failed = true;
    }
  }
  // The radius a neighbour needs of the coupling point at x.
  void CouplingRadius(double r, double x) {
    if (r == 0.0) return;
    const double arg = r * r - (x - c) * (x - c);
    if (arg < 0.0) {
      if (Outer()) failed = true;
      return;
    }
    if (Outer())
      Narrow(std::sqrt(arg));
    else
      Widen(std::sqrt(arg));
  }
};

int32_t VisitElement(const ShapeOutlineElement &e, void *context) {
  auto *s = static_cast<Solver *>(context);
  TestOutlineElement(e, *s);
  return s->failed ? -50 : 1;
}

bool SkipLifted(const SpineUnit &u, const SpineAxle &a, int32_t shapes) {
  return !shapes && u.TurnBasis == -2 && (a.Flags & kLifted);
}

}  // namespace

int32_t CalcUnitTurnForRadius(LibraryFileDetails *library, SpineUnit *unit, double factor, double speed,
                              int32_t shapes, int32_t allGroups, int32_t mode, double radius, double *frontRadius,
                              double *rearRadius, double *cutin, double *D) {
  if (!unit || !(radius > 0.0) || !std::isfinite(radius)) return -50;
  const SpineUnit &u = *unit;
  const double S = speed < 0.0 ? u.EFSteeredAxleOffsetReverse : u.EFSteeredAxleOffset;
  double c = 0.0;
  if (CutinOffset(&u, speed, nullptr, 0.0, &c, kStartAngle, 1) != 1) return -50;
  const double needFront = frontRadius ? *frontRadius : 0.0, needRear = rearRadius ? *rearRadius : 0.0;
  for (int32_t round = 0; round < kCutins; ++round) {
    Solver s{mode, radius, c, radius};
    if (mode == kAxleOnRadius) {
      const double d = std::fabs(c - S);
      if (!(radius > d)) return -50;
      s.D = std::sqrt(radius * radius - d * d);
    } else {
      s.CouplingRadius(needRear, u.RearCouplingOffset);
      s.CouplingRadius(needFront, 0.0);
      for (int32_t i = 1; i <= std::min(u.TotalAxlesFront, kSpineAxleSlots - 1); ++i)
        if (!SkipLifted(u, u.FrontAxles[i], shapes)) s.Axle(u.FrontAxles[i], u.FrontAxlePivotOffset);
      for (int32_t i = 1; i <= std::min(u.TotalAxlesRear, kSpineAxleSlots - 1); ++i)
        if (!SkipLifted(u, u.RearAxles[i], shapes)) s.Axle(u.RearAxles[i], u.RearAxlePivotOffset);
      if (shapes && !s.failed) {
        const int32_t status = ForEachUnitShapeElement(library, nullptr, unit, factor, allGroups, nullptr, 0,
                                                       VisitElement, &s);
        if (status == -41) return -41;
        if (status != 1) s.failed = true;
        s.AxisPoint(0.0);
        s.AxisPoint(u.RearCouplingOffset);
      }
    }
    if (s.failed || !std::isfinite(s.D)) return -50;
    const double angle = std::atan2(std::fabs(c - S), s.D);
    double next = 0.0;
    if (CutinOffset(&u, speed, nullptr, 0.0, &next, angle, 1) != 1) return -50;
    if (std::fabs(next - c) <= std::fabs(c) * 1e-6) {
      if (frontRadius) *frontRadius = std::sqrt(s.D * s.D + c * c);
      if (rearRadius) *rearRadius = std::sqrt(s.D * s.D + (u.RearCouplingOffset - c) * (u.RearCouplingOffset - c));
      if (cutin) *cutin = c;
      if (D) *D = s.D;
      return 1;
    }
    c = next;
  }
  return -50;
}

int32_t CalcUnitSteeringForRadius(PathHeader *path, PathModel *model, int32_t direction, int32_t unitIndex,
                                  int32_t mode, int32_t shapes, double radius, double *steeringAngle,
                                  double *frontRadius, double *rearRadius) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || unitIndex < 0 || unitIndex >= v->NumberOfSpines) return -1;
  SpineUnit &u = SpineVehicleUnits(v)[unitIndex];
  const double speed = ModelDirectionSpeed(model, direction);
  const double factor = path->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : path->HostData.DBUnitToDwgDistanceFactor;
  double c = 0.0, D = 0.0;
  const int32_t status =
      CalcUnitTurnForRadius(path->VehicleData, &u, factor, speed, shapes, 0, mode, radius, frontRadius, rearRadius, &c, &D);
  if (status != 1) return status;
  if (steeringAngle && unitIndex == v->SteeredSpineUnit) {
    const double S = speed < 0.0 ? u.EFSteeredAxleOffsetReverse : u.EFSteeredAxleOffset;
    *steeringAngle = std::atan2(std::fabs(c - S), D);
  }
  return 1;
}

int32_t CalcSteeringAngle(PathHeader *path, PathModel *model, int32_t direction, int32_t turnSide, int32_t mode,
                          int32_t shapes, double radius, double *angle, int32_t check) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || v->SteeredSpineUnit < 0 || v->SteeredSpineUnit >= v->NumberOfSpines) return -1;
  const int32_t steered = v->SteeredSpineUnit, count = v->NumberOfSpines;
  double found = 0.0, front = 0.0, rear = 0.0;
  if (mode != kAxleOnRadius) {
    // Behind the steered unit, from the last forwards: each passes its front coupling's radius on.
    double passed = 0.0;
    for (int32_t i = count - 1; i > steered; --i) {
      double f = 0.0, r = passed;
      const int32_t status = CalcUnitSteeringForRadius(path, model, direction, i, mode, shapes, radius, nullptr, &f, &r);
      if (status != 1) return status;
      passed = f;
    }
    rear = passed;
    // Ahead of it, from the first rearwards: each passes its rear coupling's radius on.
    passed = 0.0;
    for (int32_t i = 0; i < steered; ++i) {
      double f = passed, r = 0.0;
      const int32_t status = CalcUnitSteeringForRadius(path, model, direction, i, mode, shapes, radius, nullptr, &f, &r);
      if (status != 1) return status;
      passed = r;
    }
    front = passed;
  }
  const int32_t status = CalcUnitSteeringForRadius(path, model, direction, steered, mode, shapes, radius, &found,
                                                   mode != kAxleOnRadius ? &front : nullptr,
                                                   mode != kAxleOnRadius ? &rear : nullptr);
  if (status != 1) return status;
  if (found == 0.0) return -1;
  if (check && RestrictRequestedSteeringAngle(path, model, nullptr, 0, direction, 0, 0, found) != found) return -1;
  if (turnSide == 3) found = -found;
  if (angle) *angle = found;
  return 1;
}
