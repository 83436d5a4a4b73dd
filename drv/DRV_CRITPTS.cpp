/*
** Critical points and turn radii (see DRV_CRITPTS.h).
**
** Surprising on purpose:
** - A pivoting axle set (nosewheel, bogie) turns so that its axles point at the centre; its wheels are
**   placed on that turned axle. The turn is signed: a set ahead of the cut-in turns the other way from
**   one behind it.
** - Pendel axles keep their reference point at x 0 of the unit with no offset along the axle.
** - The radius walk goes from unit to unit through the radius of each rear coupling point; a unit whose
**   cut-in lies beyond that radius ends the walk with what was found so far.
*/
#include "drv/DRV_CRITPTS.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_OUTLINE.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"

#include <algorithm>
#include <cmath>

namespace {

// Bits of a SpineAxle's Flags. Self-steering wheels are taken as circles instead of points; lifted
// axles can be left out by Axles.
constexpr uint32_t kSelfSteering = 1, kLifted = 4;
// A tenth of a degree in radians, put in place of a zero turning angle so that the division by its
// tangent stays finite.
constexpr double kTenthDegree = 0.0017453292519943296;
// Start values that the first finite point replaces, both at once. An untouched maximum stays
// negative, which is how GetVehicleTurnRadii recognises an empty result.
constexpr double kEmptyMax = -1e38, kEmptyMin = 1e38;

// Collects points given in the unit's own frame and measures them from the centre of turn O. c is
// the x of the cut-in; the callers here build O with the same x, so the line x = c runs through O
// square to the unit.
struct Adder {
  CriticalPoints *cp;
  sPoint O;
  double c;

  void Point(double x, double y, double z = 0.0) { AddCriticalPoint(cp, sPoint{x, y, z}, O); }
  // The two points of a circle on the line from the centre of turn through its centre.
  void Circle(double cx, double cy, double r) {
    // These are the farthest and the nearest point of the circle: from O (0, -10), a circle of
    // radius 1 at the origin gives (0, 1) and (0, -1), at distances 11 and 9. A circle centred on
    // O has no such line and adds nothing, which also avoids dividing by zero.
    const double dx = cx - O.x, dy = cy - O.y, len = std::hypot(dx, dy);
    if (len == 0.0) return;
    Point(cx + r * dx / len, cy + r * dy / len);
    Point(cx - r * dx / len, cy - r * dy / len);
  }
  void Arc(double cx, double cy, double r, double a1, double a2) {
    const double dx = cx - O.x, dy = cy - O.y;
    if (dx == 0.0 && dy == 0.0) return;
    // The extremes of the full circle lie in the direction away from O and the one opposite. Each
    // counts only if the arc, running from a1 up to a2, contains it; otherwise the arc's ends
    // stand in for it.
    const double out = std::atan2(dy, dx);
    for (double a : {out, out + GEN_PI}) {
      // Both angles are measured from a1 and brought into 0 to a full turn, so an arc across zero
      // works: from 350 to 10 degrees the span is 20, and direction 0 lies 10 into it.
      const double from = std::fmod(a - a1, GEN_TWO_PI), span = std::fmod(a2 - a1, GEN_TWO_PI);
      const double f = from < 0.0 ? from + GEN_TWO_PI : from, s = span < 0.0 ? span + GEN_TWO_PI : span;
      if (f <= s) {
        Point(cx + r * std::cos(a), cy + r * std::sin(a));
      } else {
        Point(cx + r * std::cos(a1), cy + r * std::sin(a1));
        Point(cx + r * std::cos(a2), cy + r * std::sin(a2));
      }
    }
  }
  void Segment(const sPoint &p, const sPoint &q) {
    // Adds the crossing with x = c, where an edge parallel to the unit comes nearest to O. From
    // (0, 1) to (4, 1.4) with c 1 that is y 1.1. The strict comparisons leave out edges that only
    // touch the line and keep q.x - p.x from being zero.
    if ((p.x < c && q.x > c) || (p.x > c && q.x < c))
      Point(c, p.y + (q.y - p.y) * (c - p.x) / (q.x - p.x), p.z + (q.z - p.z) * (c - p.x) / (q.x - p.x));
  }
  // The wheels of an axle turned by angle a about Q: points, or circles for self-steering axles.
  void TurnedWheels(const sPoint &Q, double a, const SpineAxle &axle) {
    const bool self = axle.Flags & kSelfSteering;
    // The circle's centre is moved in by half a tyre so that its outer edge stays at half the
    // track: track 2.5 and tyre 0.3 give an arm of 1.1 and a radius of 0.15, together 1.25.
    const double arm = self ? axle.Track / 2.0 - axle.TyreWidth / 2.0 : axle.Track / 2.0;
    for (double side : {GEN_HALF_PI, -GEN_HALF_PI}) {
      const double x = Q.x + arm * std::cos(a + side), y = Q.y + arm * std::sin(a + side);
      if (self)
        Circle(x, y, axle.TyreWidth / 2.0);
      else
        Point(x, y);
    }
  }
  void Axle(const SpineAxle &a, double pivot) {
    const double x = a.Offset.x, T = a.Track, w = a.TyreWidth;
    switch (a.Type) {
      case kAxleFixed:
      case kAxleUndercarriageFixed:
        if (!(a.Flags & kSelfSteering)) {
          Point(x, T / 2.0);
          Point(x, -T / 2.0);
          break;
        }
        // A self-steering fixed axle is handled as an Ackerman axle, with a circle for each wheel.
        [[fallthrough]];
      case kAxleAckerman:
        Circle(x, T / 2.0 - w / 2.0, w / 2.0);
        Circle(x, -(T / 2.0 - w / 2.0), w / 2.0);
        break;
      case kAxleNosewheel:
      case kAxleBogie: {
        const double distance = std::hypot(O.x - pivot, O.y);
        if (distance == 0.0) break;
        // The sine of the turn that points the axle at O, as O.x is c. With pivot 6, c 0 and O.y
        // -8 the distance is 10 and the sine -0.6, so an axle at x 7 moves to (6.8, -0.6). The
        // clamp keeps rounding from giving asin a value outside its range.
        const double turn = std::asin(std::clamp((c - pivot) / distance, -1.0, 1.0));
        const sPoint Q{pivot + (x - pivot) * std::cos(turn), (x - pivot) * std::sin(turn), 0.0};
        TurnedWheels(Q, turn, a);
        break;
      }
      case kAxleTandemBogies:
        // One circle across the whole track, centred on the unit's axis, covers the set at
        // whatever angle it stands.
        Circle(x, 0.0, T / 2.0);
        break;
      case kAxlePendel: {
        double h = 0.0;
        // Spacings count from index 1, so n subaxles have n - 1 of them; h is half their sum, 0.6
        // for two subaxles 1.2 apart.
        for (int32_t k = 1; k < std::min(a.TotalSubaxles, kSpineAxleSlots); ++k) h += a.SubaxleSpacing[k];
        h /= 2.0;
        const double distance = std::hypot(O.x, O.y - h);
        if (distance == 0.0) break;
        const double turn = std::asin(std::clamp(std::fabs(c) / distance, -1.0, 1.0));
        TurnedWheels(sPoint{0.0, h, 0.0}, turn, a);
        break;
      }
      default:
        break;
    }
  }
  void Axles(const SpineUnit &u, bool skipLifted) {
    // Axle slots are used from 1, and the count is capped so that a too large total cannot read
    // past the array. Front and rear axles each turn about their own pivot.
    for (int32_t i = 1; i <= std::min(u.TotalAxlesFront, kSpineAxleSlots - 1); ++i)
      if (!(skipLifted && (u.FrontAxles[i].Flags & kLifted))) Axle(u.FrontAxles[i], u.FrontAxlePivotOffset);
    for (int32_t i = 1; i <= std::min(u.TotalAxlesRear, kSpineAxleSlots - 1); ++i)
      if (!(skipLifted && (u.RearAxles[i].Flags & kLifted))) Axle(u.RearAxles[i], u.RearAxlePivotOffset);
  }
};

int32_t VisitElement(const ShapeOutlineElement &e, void *context) {
  // The cast is unchecked: whoever passes this callback must pass an Adder as context.
  TestOutlineElement(e, *static_cast<Adder *>(context));
  return 1;
}

double PathFactor(const PathHeader *path) {
  const double f = path->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}

bool PathUnit(PathHeader *path, PathPoint *point, int32_t unitIndex) {
  return path && point && path->SpineVehicle && unitIndex >= 0 && unitIndex < path->SpineVehicle->NumberOfSpines;
}

// The body of a unit: its shape groups and its two coupling points.
int32_t AddBody(LibraryFileDetails *library, SpineVehicle *vehicle, SpineUnit *unit, double factor, int32_t allGroups,
                Adder &adder) {
  const int32_t status = ForEachUnitShapeElement(library, vehicle, unit, factor, allGroups, nullptr, 1, VisitElement, &adder);
  // The coupling points are added whatever the status, so a unit without shapes still has a body
  // extent.
  adder.Point(0.0, 0.0);
  adder.Point(unit->RearCouplingOffset, 0.0);
  return status;
}

}  // namespace

int32_t ClearCriticalPoints(CriticalPoints *points) {
  if (!points) return -1;
  *points = CriticalPoints{};
  // Zeros would not do here: a minimum of 0 could never be beaten by a real point.
  points->MaxDistanceSqrd = kEmptyMax;
  points->MinDistanceSqrd = kEmptyMin;
  return 1;
}

void AddCriticalPoint(CriticalPoints *points, const sPoint &p, const sPoint &centre) {
  if (!points) return;
  // The distance uses the signed y, while the stored point keeps only its size, so the side it lay
  // on is lost. Of equally distant points the first is kept.
  const double dx = p.x - centre.x, dy = p.y - centre.y, d = dx * dx + dy * dy;
  const sPoint stored{p.x, std::fabs(p.y), p.z};
  if (d > points->MaxDistanceSqrd) {
    points->MaxDistanceSqrd = d;
    points->FarthestPoint = stored;
  }
  if (d < points->MinDistanceSqrd) {
    points->MinDistanceSqrd = d;
    points->NearestPoint = stored;
  }
  // Set once a point lies on the centre's side and at least as far out: with the centre at y -3, a
  // point at y -3.2 sets it and one at 3.2 does not. Only y is compared, and the flag stays set
  // until the points are cleared.
  if (!points->CentreWithin && ((p.y < 0.0 && centre.y < 0.0) || (p.y > 0.0 && centre.y > 0.0)) &&
      std::fabs(p.y) >= std::fabs(centre.y))
    points->CentreWithin = 1;
}

int32_t CalcUnitCentreOfTurn(PathHeader *path, PathPoint *point, int32_t unitIndex, sPoint *centre, double *cutin) {
  if (!PathUnit(path, point, unitIndex)) return -1;
  SpineVehicle *v = path->SpineVehicle;
  const SpineUnit &u = SpineVehicleUnits(v)[unitIndex];
  const UnitLocation *at = PathPointUnits(point);
  const double c = at[unitIndex].EFCutInPtOffset;
  const int32_t steered = v->SteeredSpineUnit, last = v->NumberOfSpines - 1;
  double angle = 0.0;
  // The steered unit turns by its steering angle, a unit ahead of it by its articulation to the
  // next unit, and a unit behind it by its articulation to the previous one.
  if (unitIndex == steered)
    angle = point->VirtualSteeringAngle;
  else if ((unitIndex < steered || unitIndex == 0) && unitIndex < last)
    angle = at[unitIndex].Angle - at[unitIndex + 1].Angle;
  else if (unitIndex > 0)
    angle = at[unitIndex - 1].Angle - at[unitIndex].Angle;
  angle = modAngle(angle);
  if (angle == 0.0) angle = kTenthDegree;
  // The centre is put on the negative y side whichever way the unit turns. With the cut-in at 0,
  // the steered axle at 4 and 45 degrees it is (0, -4); a straight unit gets about -2292 instead
  // of infinity.
  if (centre) *centre = sPoint{c, -std::fabs((c - u.EFSteeredAxleOffset) / std::tan(angle)), 0.0};
  if (cutin) *cutin = c;
  return 1;
}

// Adds to what points already holds, so several groups can be gathered; the caller must have run
// ClearCriticalPoints first. Of the failures while visiting shapes only -41 is passed on.
int32_t CalcShapeGroupsCriticalPoints(PathHeader *path, PathPoint *point, int32_t unitIndex, ObjectMapEntry *groupEntry,
                                      CriticalPoints *points) {
  sPoint O{};
  double c = 0.0;
  if (!points || CalcUnitCentreOfTurn(path, point, unitIndex, &O, &c) != 1) return -1;
  Adder adder{points, O, c};
  SpineUnit *unit = &SpineVehicleUnits(path->SpineVehicle)[unitIndex];
  const int32_t status = ForEachUnitShapeElement(path->VehicleData, path->SpineVehicle, unit, PathFactor(path), 0,
                                                 groupEntry, 1, VisitElement, &adder);
  return status == -41 ? -41 : 1;
}

int32_t CalcUnitCriticalPoints(PathHeader *path, PathPoint *point, int32_t unitIndex, int32_t withBody,
                               int32_t allGroups, CriticalPoints *points) {
  sPoint O{};
  double c = 0.0;
  if (!points || CalcUnitCentreOfTurn(path, point, unitIndex, &O, &c) != 1) return -1;
  ClearCriticalPoints(points);
  SpineUnit *unit = &SpineVehicleUnits(path->SpineVehicle)[unitIndex];
  Adder adder{points, O, c};
  // Lifted axles are left out only when the wheels alone are asked for and TurnBasis is -2; with
  // the body they count too.
  adder.Axles(*unit, !withBody && unit->TurnBasis == -2);
  if (!withBody) return 1;
  return AddBody(path->VehicleData, path->SpineVehicle, unit, PathFactor(path), allGroups, adder) == -41 ? -41 : 1;
}

int32_t GetVehicleTurnRadii(PathHeader *path, PathPoint *point, LibraryFileDetails *library, SpineUnit *unit,
                            double factor, double radius, double *kerbToKerb, double *innerWheel, double *wallToWall,
                            double *innerBody) {
  for (double *out : {kerbToKerb, innerWheel, wallToWall, innerBody})
    if (out) *out = -1.0;
  // Written as a negation so that a NaN radius is refused as well; the outputs already hold -1 by
  // then.
  if (!(radius > 0.0)) return -1;
  const bool onPath = path && point && path->SpineVehicle;
  SpineUnit *units = nullptr;
  int32_t count = 0;
  double c = 0.0, S = 0.0;
  SpineVehicle *vehicle = nullptr;
  if (onPath) {
    vehicle = path->SpineVehicle;
    if (vehicle->SteeredSpineUnit < 0 || vehicle->SteeredSpineUnit >= vehicle->NumberOfSpines) return -1;
    units = SpineVehicleUnits(vehicle);
    count = vehicle->NumberOfSpines;
    c = PathPointUnits(point)[vehicle->SteeredSpineUnit].EFCutInPtOffset;
    S = units[vehicle->SteeredSpineUnit].EFSteeredAxleOffset;
    // On a path the caller's library and factor are replaced by the path's own; the arguments
    // serve only a lone unit.
    library = path->VehicleData;
    factor = PathFactor(path);
  } else if (unit) {
    units = unit;
    count = 1;
    CutinOffset(unit, unit->TurnSpeed, nullptr, 0.0, &c, unit->MaxVirtualSteeringAngle, 1);
    S = unit->EFSteeredAxleOffset;
  } else {
    return -1;
  }
  const double along = c - S;
  // radius is that of the steered axle's point on the axis, D the centre's distance from the axis
  // and rho0 the radius of the unit's x 0. Radius 5, cut-in 0 and steered axle 4 give D 3 and rho0
  // 3. If the radius is shorter than the arm, the centre falls on the cut-in.
  const double D = std::fabs(along) > radius ? 0.0 : std::sqrt(radius * radius - along * along);
  const double rho0 = std::sqrt(D * D + c * c);
  CriticalPoints cp{};
  ClearCriticalPoints(&cp);
  bool walkEnded = false;
  // One walk over the units; body adds the body instead of the wheels.
  auto walk = [&](bool body) {
    double rho = rho0;
    for (int32_t k = 0; k < count; ++k) {
      SpineUnit &u = units[k];
      double ck = onPath ? PathPointUnits(point)[k].EFCutInPtOffset : (body ? c : u.EFAxleOffset);
      if (std::fabs(ck) >= rho) {
        walkEnded = true;
        return;
      }
      const double Dk = std::sqrt(rho * rho - ck * ck);
      Adder adder{&cp, sPoint{ck, -Dk, 0.0}, ck};
      if (body)
        AddBody(library, vehicle, &u, factor, 0, adder);
      else
        adder.Axles(u, u.TurnBasis == -2);
      // The rear coupling's radius becomes the next unit's rho: with rho 13 and ck -5, Dk is 12,
      // and a coupling at -14 gives 15.
      rho = std::sqrt(Dk * Dk + (ck - u.RearCouplingOffset) * (ck - u.RearCouplingOffset));
    }
  };
  auto finish = [&](double *outer, double *inner) {
    if (outer && cp.MaxDistanceSqrd >= 0.0) *outer = std::sqrt(cp.MaxDistanceSqrd);
    // The inner radius stays -1 when the centre lies within the points' width or the walk ended
    // early; the outer one is still given from the units reached.
    if (inner && cp.MinDistanceSqrd >= 0.0 && cp.MinDistanceSqrd < kEmptyMin && !cp.CentreWithin && !walkEnded)
      *inner = std::sqrt(cp.MinDistanceSqrd);
  };
  walk(false);
  finish(kerbToKerb, innerWheel);
  if (wallToWall || innerBody) {
    // cp is deliberately not cleared between the walks: the body is added to the wheels, so wall
    // to wall is never below kerb to kerb. CentreWithin and walkEnded carry over too.
    walk(true);
    finish(wallToWall, innerBody);
  }
  return 1;
}
