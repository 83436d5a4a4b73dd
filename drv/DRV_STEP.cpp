/*
** The unit stepping core (see DRV_STEP.h): TakeAPathStep and the moves of the steered or leading unit
** and of the units coupled to it.
**
** Every position is checked for being finite before it is accepted: a unit that cannot be placed sets
** point bit 32 instead of carrying a NaN into the following steps.
*/
#include "drv/DRV_STEP.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_TOLERANCE.h"
#include "general/GEN_VERSION.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Steering bisection of the tangential turn: from pi/4 down to this half width.
constexpr double kBisectionStart = GEN_PI / 4.0;
constexpr double kBisectionEnd = 1e-11;
// A bearing error within this counts as reached.
constexpr double kBearingReached = 1e-4;
// Directions within this count as agreeing in the secondary-steering geometry.
constexpr double kSecondaryParallel = 1e-4;
// A unit whose datum moves further than this many step lengths in one step did not follow the moved
// unit: the units it pushes swung round (a jackknife reversing), and the chain's solution jumped.
constexpr double kMostUnitMoveOfStep = 4.0;
// A pulled unit ahead follows the arc of its coupling in pieces turning at most this much (radians),
// and in at most this many pieces: the chord of a piece then lies within a few micrometres of the arc.
constexpr double kPulledPieceTurn = 0.002;
constexpr int32_t kPulledPiecesMost = 64;

bool Finite(const sPoint &p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool Finite(const UnitLocation &u) { return Finite(u.Point) && std::isfinite(u.Angle); }

SpineUnit *SpineAt(PathHeader *path, int32_t i) { return SpineVehicleUnits(path->SpineVehicle) + i; }
const CalculatedModelMode *DirectionMode(const PathSection *section) {
  const PathModel *m = section->Model;
  return m ? m->CalculatedSteering[section->Direction ? 1 : 0] : nullptr;
}

// The path location point of the section's direction placed on a unit location.
sPoint LocationPointOf(const CalculatedModelMode *mode, const UnitLocation &u) {
  return mode ? PointAlong(u.Point, mode->PathLocationPointLength, u.Angle + mode->PathLocationPointXYAngle) : u.Point;
}

// The move of the tangential turn: the steered axle on the circle through S tangent to the present
// wheel heading whose radius follows from the requested steering. Writes the new steering.
void TangentialAxleMove(PathSection *section, StepCache *cache, const SpineUnit &unit, const UnitLocation &last,
                        double lastSteering, const sPoint &s, double stepLength, double wheelbase,
                        UnitLocation *newLocation, sPoint *newAxle, double *steering) {
  if (cache) ++cache->ArcMoves;
  const double h = last.Angle + GEN_PI + lastSteering;
  const double r = section->RequestedSteeringAngle;
  double turned = 0.0;
  if (std::fabs(r) > kStraightSteering) {
    const double radius = wheelbase / std::sin(r);
    const sPoint centre = PointAlong(s, radius, h + GEN_HALF_PI);
    turned = stepLength / radius;
    const double from = CalcAngle(&centre, &s);
    *newAxle = PointAlong(centre, std::fabs(radius), from + turned);
  } else {
    *newAxle = PointAlong(s, stepLength, h);
  }
  newAxle->z = s.z;
  newLocation->Angle = HitchFollowHeading(last.Angle, wheelbase, &s, newAxle);
  newLocation->Point = PointAlong(*newAxle, -unit.EFSteeredAxleOffset, newLocation->Angle);
  *steering = modAngle(lastSteering + last.Angle + turned - newLocation->Angle);
}

// The tangential turn of a path location point away from the steered axle: the location point is held
// on one circle, found from the first move with the cache, and the steering of each step is bisected.
double TangentialLocationSteering(PathSection *section, StepCache *cache, const SpineUnit &unit,
                                  const UnitLocation &last, const sPoint &s, double stepLength, double wheelbase,
                                  UnitLocation *newLocation, sPoint *newAxle) {
  const CalculatedModelMode *mode = DirectionMode(section);
  const double r = section->RequestedSteeringAngle;
  if (!cache->CircleValid) {
    const double t = std::tan(r == 0.0 ? 1e-13 : r);
    const double len = mode ? mode->PathLocationPointLength : 0.0;
    const double xy = mode ? mode->PathLocationPointXYAngle : 0.0;
    const double x = len * std::cos(xy), y = len * std::sin(xy);
    const double a = r >= 0.0 ? y + wheelbase / t : wheelbase / t - y;
    const double b = newLocation->EFCutInPtOffset - x;
    cache->CircleRadiusSqrd = a * a + b * b;
    UnitLocation moved = *newLocation;
    sPoint axle;
    MoveSteeredAxlePoint(section, cache, &unit, &last, &s, stepLength, r, wheelbase, &moved, &axle);
    cache->StepLengthInDU = stepLength;
    cache->Location = moved;
    cache->SteeredAxlePoint = axle;
    const sPoint qa = LocationPointOf(mode, last), qb = LocationPointOf(mode, moved);
    const double chord = PlanDistance(qa, qb);
    const double half = chord / 2.0;
    const double off = std::sqrt(std::max(0.0, cache->CircleRadiusSqrd - half * half));
    const bool right = (section->Direction == 0 && r <= 0.0) || (section->Direction != 0 && r >= 0.0);
    sPoint m;
    CalcMidPt(qa, qb, &m);
    const double bearing = CalcAngle(&qa, &qb);
    cache->CircleCentre = PointAlong(m, off, bearing + (right ? -GEN_HALF_PI : GEN_HALF_PI));
    cache->CircleValid = chord > 0.0 && std::isfinite(off) ? 1 : 0;
  }
  double steering = 0.0;
  double width = r >= 0.0 ? kBisectionStart : -kBisectionStart;
  UnitLocation trial = *newLocation;
  sPoint axle;
  while (std::fabs(width) >= kBisectionEnd) {
    MoveSteeredAxlePoint(section, cache, &unit, &last, &s, stepLength, steering, wheelbase, &trial, &axle);
    const sPoint q = LocationPointOf(mode, trial);
    const double d2 = (q.x - cache->CircleCentre.x) * (q.x - cache->CircleCentre.x) +
                      (q.y - cache->CircleCentre.y) * (q.y - cache->CircleCentre.y);
    steering += d2 <= cache->CircleRadiusSqrd ? -width : width;
    width /= 2.0;
  }
  MoveSteeredAxlePoint(section, cache, &unit, &last, &s, stepLength, steering, wheelbase, newLocation, newAxle);
  return steering;
}

// Units with a secondary (rear) steering that follows a target: returns false for the plain case.
bool SecondarySteering(PathHeader *path, PathSection *section, PathPoint *last, PathPoint *newPoint, int32_t u) {
  const SpineUnit &r = *SpineAt(path, u);
  if (r.MaxVirtualSecondarySteeringAngle == 0.0 || section->Direction != 0 ||
      r.LinkageOverrideMinECO != r.LinkageOverrideMaxECO)
    return false;
  PathModel *model = section->Model;
  double start = 0.0, target = 0.0;
  // The manual rear-steering flag: value 4 of NonDirectionalOverrideFlags.
  if (model && (model->NonDirectionalOverrideFlags & 4u)) {
    target = 2.0 * r.MaxVirtualSecondarySteeringAngle * (section->RequestedRearSteering - 0.5);
    newPoint->StatusFlags |= kPointSecondaryActive;
    if (last->StatusFlags & kPointSecondaryBits) {
      start = last->VirtualSecondarySteeringAngle;
    } else {
      CalcSecondaryOrLinkedVirtualSteeringAngle(path, last, u, 0, nullptr, &start, nullptr, nullptr);
    }
  } else {
    const bool had = (last->StatusFlags & kPointSecondaryBits) != 0;
    if (!had || !(newPoint->Model != last->Model || !(last->StatusFlags & kPointSecondaryReached))) return false;
    newPoint->StatusFlags |= kPointSecondaryActive | kPointSecondaryState;
    start = last->VirtualSecondarySteeringAngle;
    CalcSecondaryOrLinkedVirtualSteeringAngle(path, last, u, 1, nullptr, &target, nullptr, nullptr);
  }
  const double l = newPoint->StepLengthInDU;
  const double factor = path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  const double speed = model ? std::fabs(ModelDirectionSpeed(model, 0)) : 0.0;
  double most;
  if (l == 0.0) most = 0.0;
  else if (r.SecondarySteeringLtoLTime == 0.0 || speed == 0.0) most = 4.0 * r.MaxVirtualSecondarySteeringAngle;
  else most = (l / factor) / speed * 2.0 * r.MaxVirtualSecondarySteeringAngle / r.SecondarySteeringLtoLTime;
  most = std::fabs(most);
  double angle = target;
  if (std::fabs(target - start) > most) angle = start + (target > start ? most : -most);
  else newPoint->StatusFlags |= kPointSecondaryReached;
  newPoint->VirtualSecondarySteeringAngle = angle;

  // The geometry: the steered axle at the effective axle distance e behind the coupling, the unit's
  // calculated effective rear axle (the secondarily steered group), its EFAxleOffset when none.
  UnitLocation &was = PathPointUnits(last)[u];
  UnitLocation &now = PathPointUnits(newPoint)[u];
  const double e = r.CalculatedERAO != 0.0 ? r.CalculatedERAO : r.EFAxleOffset;
  double at = angle;
  if (r.EFAxleOffset != 0.0 && std::tan(angle) != 0.0) at = std::atan(e / (r.EFAxleOffset / std::tan(angle)));
  const sPoint &p = was.Point, &p2 = now.Point;
  const sPoint axle = PointAlong(p, e, was.Angle);
  const double forward = was.Angle + GEN_PI;
  const double wheels = forward + at;
  now.Angle = was.Angle;
  now.EFCutInPtOffset = was.EFCutInPtOffset;
  if (PlanDistance(p, p2) <= 0.0) return true;
  const double chord = CalcAngle(&p, &p2);
  if (std::fabs(modAngle(chord - wheels)) <= kSecondaryParallel) return true;
  sPoint centre;
  const bool met = CalcIntersectionPt(p, PointAlong(p, 10.0, chord + GEN_HALF_PI), axle, PointAlong(axle, 10.0, wheels + GEN_HALF_PI),
                                      &centre) == 0;
  const double square = std::fabs(std::cos(modAngle(chord - forward)));
  const double near = std::trunc(section->Model ? section->Model->StorageIntervalInDU / 500.0 : 0.0);
  if (square <= kSecondaryParallel || (met && PlanDistance(centre, axle) < near)) {
    now.Angle = CalcAngle(&p2, &axle);
    now.EFCutInPtOffset = e;
    return true;
  }
  if (!met) return true;
  const double turn = modAngle(CalcAngle(&centre, &p2) - CalcAngle(&centre, &p));
  const double radius = PlanDistance(centre, axle);
  const sPoint moved = PointAlong(centre, radius, CalcAngle(&centre, &axle) + turn);
  now.Angle = CalcAngle(&p2, &moved);
  now.EFCutInPtOffset = (centre.x - p2.x) * std::cos(now.Angle) + (centre.y - p2.y) * std::sin(now.Angle);
  return true;
}

}  // namespace

const sPoint &LeadingLocationPoint(const PathSection *section, const PathPoint *point) {
  return section && section->Direction ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
}

double SteeredWheelHeading(double angle, double steering, int32_t rearSteered, int32_t direction) {
  return modAngle(angle + (rearSteered ? -steering : steering) + (direction ? 0.0 : GEN_PI));
}

int32_t ModelCanStep(const PathModel *model) {
  return model && model->StorageIntervalInDU > 0.0 && std::isfinite(model->StorageIntervalInDU) &&
                 model->MaxPathSectionSteps > 0
             ? 1
             : 0;
}

namespace {

// What the moves of one step read of the path and section, looked up once a step rather than once a
// move and unit.
struct StepFrame {
  PathHeader *path;
  PathSection *section;
  SpineUnit *units;                  // the vehicle's spine units
  const CalculatedModelMode *mode;   // of the section's direction; null without model values
  int32_t count;                     // spine units, at least 1
  int32_t steered;                   // the steered unit, -1 without
  int32_t direction;                 // 0 forwards, 1 reverse
};

// path's vehicle has count >= 1 units; section is not null.
StepFrame FrameOf(PathHeader *path, PathSection *section, int32_t count) {
  return StepFrame{path, section, SpineVehicleUnits(path->SpineVehicle), DirectionMode(section), count,
                   path->SpineVehicle->SteeredSpineUnit, section->Direction ? 1 : 0};
}

// PositionNextUnitFromUnit without its call for the usual unit, whose rear coupling has no drawbar.
inline void PlaceNextUnit(const SpineUnit &r, const UnitLocation &u, const UnitLocation *v, UnitLocation &n,
                          double steering) {
  if (r.RearCouplingLength == 0.0) n.Point = PointAlong(u.Point, r.RearCouplingOffset, u.Angle);
  else PositionNextUnitFromUnit(r, u, v, n, steering);
}

inline void ArcMove(const PathSection *section, StepCache *cache, const SpineUnit &unit, const UnitLocation &lastLocation,
                    const sPoint &a, double stepLength, double s, double wheelbase, UnitLocation *newLocation,
                    sPoint *newSteeredAxle) {
  if (cache) ++cache->ArcMoves;
  sPoint b;
  if (!(section->StatusFlags & kSectionStraight)) {
    const double sv = wheelbase < 0.0 ? -s : s;
    if (std::fabs(sv) > kStraightSteering) {
      const double a1 = sv + GEN_PI + lastLocation.Angle;
      const double radius = wheelbase / std::sin(sv);
      const double a2 = a1 + stepLength / radius;
      b = sPoint{a.x + radius * (std::sin(a2) - std::sin(a1)), a.y + radius * (std::cos(a1) - std::cos(a2)), 0.0};
    } else {
      b = PointAlong(a, stepLength, lastLocation.Angle + GEN_PI);
      b.z = 0.0;
    }
  } else {
    b = PointAlong(a, std::fabs(stepLength), section->RequestedBearing);
  }
  newLocation->Angle = HitchFollowHeading(lastLocation.Angle, wheelbase, &a, &b);
  newLocation->Point = PointAlong(b, -unit.EFSteeredAxleOffset, newLocation->Angle);
  *newSteeredAxle = b;
}

// StepSteeredUnit once its arguments are checked (g a unit of the frame).
inline int32_t MoveUnit(const StepFrame &f, StepCache *cache, int32_t g, int32_t virtualSteering, double stepLength,
                        PathPoint *last, const UnitLocation *lastLocation, PathPoint *newPoint, UnitLocation *newLocation,
                        UnitLocation *nextLocation, double *steering) {
  PathHeader *path = f.path;
  PathSection *section = f.section;
  if (!section->Model) return -1;
  if (!cache) cache = &section->StepCache;
  if (cache->Path != path || cache->Section != section || cache->RequestedSteeringAngle != section->RequestedSteeringAngle ||
      last == section->StartPoint || section->ClearStepCache) {
    std::memset(static_cast<void *>(cache), 0, sizeof *cache);
    cache->Path = path;
    cache->Section = section;
    cache->RequestedSteeringAngle = section->RequestedSteeringAngle;
    section->ClearStepCache = 0;
  }
  ++cache->Steps;
  const CalculatedModelMode *mode = f.mode;
  const int32_t direction = f.direction;
  if (!section->StartPoint || f.steered < 0 || !mode) return -1;
  if (direction && mode->CalculationMode == 3) return -1;
  newPoint->StatusFlags = 0;
  const double s0 = virtualSteering ? last->VirtualSteeringAngle : last->PhysicalSteeringAngle;
  const double requested = section->RequestedSteeringAngle;
  const double interval = section->Model->StorageIntervalInDU;
  double s = 0.0;
  bool tangential = false;
  if (section->StatusFlags & kSectionStraight) {
    s = 0.0;
  } else if (s0 != requested && !IsSteeringRateOverridden(path, section) && g == f.steered) {
    if (mode->CalculationMode == 3) {
      tangential = true;
    } else {
      const double most = interval > 0.0 ? std::fabs(stepLength) * mode->MaxStepAngularRate / interval : 0.0;
      const double v = s0 + std::clamp(requested - s0, -most, most);
      newPoint->VirtualSteeringAngle = v;
      s = direction == 0 || f.count < 2 ? (s0 + v) / 2.0 : v;
    }
  } else {
    s = requested;
    newPoint->VirtualSteeringAngle = s;
    if (!(section->StatusFlags & kSectionStopOnBearing)) newPoint->StatusFlags |= kPointSteeringReached;
  }

  const SpineUnit &unit = f.units[g];
  const sPoint axle = PointAlong(lastLocation->Point, unit.EFSteeredAxleOffset, lastLocation->Angle);
  const double signedLength = direction ? -std::fabs(stepLength) : std::fabs(stepLength);
  newPoint->StepLengthInDU = std::fabs(stepLength);
  const double wheelbase = newLocation->EFCutInPtOffset - unit.EFSteeredAxleOffset;
  sPoint newAxle;
  // The steering of the bit-4 straight drive: the remaining bearing error.
  auto bearingError = [&]() {
    const bool along = (direction == 0) != (unit.RearSteered != 0);
    double e = ReducedAngle(section->RequestedBearing - (newLocation->Angle + (along ? GEN_PI : 0.0)));
    if (std::fabs(e) <= kBearingReached) {
      newPoint->StatusFlags |= kPointSteeringReached;
      e = 0.0;
    }
    newPoint->VirtualSteeringAngle = e;
    if (!virtualSteering) newPoint->PhysicalSteeringAngle = e;
  };
  auto normalMove = [&]() {
    ArcMove(section, cache, unit, *lastLocation, axle, signedLength, s, wheelbase, newLocation, &newAxle);
    if (section->StatusFlags & kSectionStraight) bearingError();
    else if (!virtualSteering) newPoint->PhysicalSteeringAngle = newPoint->VirtualSteeringAngle;
  };
  if (!tangential) {
    normalMove();
  } else {
    const bool atAxle = mode->PathLocationPointLength == unit.EFSteeredAxleOffset && mode->PathLocationPointXYAngle == 0.0 &&
                        mode->PathLocationPointXZAngle == 0.0 && mode->PathLocationPointYZAngle == 0.0;
    double t = 0.0;
    if (atAxle)
      TangentialAxleMove(section, cache, unit, *lastLocation, last->VirtualSteeringAngle, axle, signedLength, wheelbase,
                         newLocation, &newAxle, &t);
    else
      t = TangentialLocationSteering(section, cache, unit, *lastLocation, axle, signedLength, wheelbase, newLocation,
                                     &newAxle);
    newPoint->PhysicalSteeringAngle = newPoint->VirtualSteeringAngle = s = t;
  }
  if (steering) *steering = s;

  // The bearing switches: a heading that crosses the target direction or the requested bearing ends
  // the turn and the rest of the step runs straight along it.
  if (!(section->StatusFlags & kSectionStraight) && (section->StatusFlags & (kSectionAimAtTarget | kSectionStopOnBearing))) {
    const double h0 = SteeredWheelHeading(lastLocation->Angle, s0, unit.RearSteered, direction);
    const double h1 = SteeredWheelHeading(newLocation->Angle, newPoint->VirtualSteeringAngle, unit.RearSteered, direction);
    // Signs of three values: a heading that starts exactly on the direction (a target dead ahead) has
    // crossed it as soon as it leaves it; counting 0 as positive would turn a full circle first.
    auto crosses = [](double d0, double d1) {
      return std::fabs(d0) < GEN_HALF_PI && std::fabs(d1) < GEN_HALF_PI && fsign(d0) != fsign(d1);
    };
    bool straight = false;
    if (section->StatusFlags & kSectionAimAtTarget) {
      const sPoint &target = section->RequestedPoint;
      const double b0 = CalcAngle(&axle, &target), b1 = CalcAngle(&newAxle, &target);
      if (crosses(modAngle(h0 - b0), modAngle(h1 - b1))) {
        section->RequestedBearing = b0;
        debugPrintf(u"found %f %f %f %f %f", h0, h1, b0, b1, section->RequestedBearing);
        straight = true;
      }
    } else if (section->StatusFlags & kSectionStopOnBearing) {
      straight = crosses(modAngle(h0 - section->RequestedBearing), modAngle(h1 - section->RequestedBearing));
    }
    if (straight) {
      section->StatusFlags |= kSectionStraight;
      newPoint->StatusFlags &= ~kPointSteeringReached;
      s = 0.0;
      normalMove();
      if (steering) *steering = s;
    }
  }
  if (!Finite(*newLocation)) return -1;
  PlaceNextUnit(unit, *newLocation, g > 0 ? newLocation - 1 : nullptr, *nextLocation, newPoint->PhysicalSteeringAngle);
  return Finite(nextLocation->Point) ? 1 : -1;
}

// The heading of a unit ahead whose rear coupling moved from p to p2 while the unit behind it turned
// by turn, when its cut-in point lies d behind that coupling (d ahead when negative); a is its last
// heading. Where the coupling pushes the cut-in point (in reverse with d > 0) its tractrix is unstable:
// integrated step by step, rounding grows into a zigzag, and the chord rule that ignores d runs the unit
// on the wrong circle; where the cut-in point is at the coupling the unit has no memory at all (its axis
// is the coupling's direction of travel). Such a unit is placed as it runs in the turn of the unit
// behind it: about the centre of that unit's move, its axis through p2 at the angle that puts the foot
// of the perpendicular from the centre d along it (the cut-in point then moves along the axis). This is
// exact on every circle and straight line, at every step length and offset, and has no memory to
// amplify; of the two such axes the one nearer a is taken. A pulled unit follows PulledHeading.
double HeadingInTurnBehind(double a, double d, const sPoint &p, const sPoint &p2, double turn) {
  const double cx = p2.x - p.x, cy = p2.y - p.y;
  const double chord = std::hypot(cx, cy);
  if (!(chord > 0.0)) return a;
  const double t = std::atan2(cy, cx);
  double candidates[2];
  if (std::fabs(turn) <= kStraightSteering) {
    candidates[0] = t;
    candidates[1] = t + GEN_PI;
  } else {
    // The centre seen from p2: back half the chord, then across it to the turning side.
    const double k = chord / 2.0 / std::tan(turn / 2.0);
    const double wx = -cx / 2.0 - cy / chord * k, wy = -cy / 2.0 + cx / chord * k;
    const double w = std::atan2(wy, wx);
    const double off = std::acos(std::clamp(d / std::hypot(wx, wy), -1.0, 1.0));
    candidates[0] = w + off;
    candidates[1] = w - off;
  }
  const double c0 = ReducedAngle(candidates[0]), c1 = ReducedAngle(candidates[1]);
  return std::fabs(ReducedAngle(c0 - a)) <= std::fabs(ReducedAngle(c1 - a)) ? c0 : c1;
}

// The heading of a unit ahead that its rear coupling pulls (the coupling, moving from p to p2, runs
// away from the cut-in point, which lies d from it along a): the cut-in point trails the coupling on
// its tractrix, which is stable, and the unit keeps what it had of a turn or a straightening. Placing
// it in the steady turn of the unit behind would forget that: a unit behind that straightens in one
// step (a converter dolly taking the line of the trailer it pivots on) would swing the units ahead
// onto the steady pose of a tight circle, metres round in a fraction of a metre. The tractrix is
// exact for a straight move of the coupling; the coupling runs on an arc about the centre of the turn
// of the unit behind it, so it is followed along that arc in pieces of at most kPulledPieceTurn.
double PulledHeading(double a, double d, const sPoint &p, const sPoint &p2, double turn) {
  const double cx = p2.x - p.x, cy = p2.y - p.y;
  const double chord = std::hypot(cx, cy);
  if (!(chord > 0.0)) return a;
  const bool straight = std::fabs(turn) <= kStraightSteering;
  const int32_t n = straight ? 1 : std::clamp(int32_t(std::ceil(std::fabs(turn) / kPulledPieceTurn)), 1, kPulledPiecesMost);
  // The arc leaves p at half its turn before the chord's bearing; the chord from p to the point a
  // part of the turn along it points half that part beyond the arc's start.
  const double start = std::atan2(cy, cx) - turn / 2.0;
  const double radius = straight ? 0.0 : chord / 2.0 / std::sin(turn / 2.0);
  sPoint from = p;
  double heading = a;
  for (int32_t i = 1; i <= n; ++i) {
    const double part = turn * i / n;
    const sPoint to = i == n ? p2 : PointAlong(p, 2.0 * radius * std::sin(part / 2.0), start + part / 2.0);
    heading = HitchFollowHeading(heading, d, &from, &to);
    from = to;
  }
  return heading;
}

// StepLeadingUnit once its arguments are checked (u + 1 a unit of the frame).
inline int32_t LeadUnit(const StepFrame &f, PathPoint *last, PathPoint *newPoint, int32_t u) {
  const SpineUnit &r = f.units[u];
  UnitLocation *was = PathPointUnits(last);
  UnitLocation *now = PathPointUnits(newPoint);
  const double c = now[u].EFCutInPtOffset;
  const double d = c - r.RearCouplingOffset;
  const sPoint &p = was[u + 1].Point, &p2 = now[u + 1].Point;
  const double a = was[u].Angle;
  const double turn = ReducedAngle(now[u + 1].Angle - was[u + 1].Angle);
  const double along = (p2.x - p.x) * std::cos(a) + (p2.y - p.y) * std::sin(a);
  // Pulled by a real offset (the coupling moves away from the cut-in point) the unit follows its
  // tractrix; pushed, or with its cut-in point at the coupling, it runs in the turn of the unit behind.
  const double angle = std::fabs(d) >= std::fabs(c) / 100.0 && d * along < 0.0 ? PulledHeading(a, d, p, p2, turn)
                                                                                : HeadingInTurnBehind(a, d, p, p2, turn);
  if (r.RearCouplingLength != 0.0) debugPrintf(u"WARNING:- This UNIT has a rear drawbars, this code is not valid");
  now[u].Angle = angle;
  // The unit's rear coupling lands on p2: its Point lies RearCouplingOffset ahead of it (signed, so
  // that a coupling ahead of the datum is placed where it is).
  now[u].Point = PointAlong(p2, -r.RearCouplingOffset, angle);
  return Finite(now[u]) ? 1 : -1;
}

// StepTrailingUnit once its arguments are checked (u >= 1 a unit of the frame).
inline int32_t TrailUnit(const StepFrame &f, PathPoint *last, PathPoint *newPoint, int32_t u) {
  UnitLocation *was = PathPointUnits(last);
  UnitLocation *now = PathPointUnits(newPoint);
  if (!SecondarySteering(f.path, f.section, last, newPoint, u)) {
    newPoint->VirtualSecondarySteeringAngle = 0.0;
    now[u].Angle = HitchFollowHeading(was[u].Angle, now[u].EFCutInPtOffset, &was[u].Point, &now[u].Point);
  }
  if (!Finite(now[u]) || !std::isfinite(now[u].EFCutInPtOffset)) return -1;
  PlaceNextUnit(f.units[u], now[u], &now[u - 1], now[u + 1], newPoint->PhysicalSteeringAngle);
  return Finite(now[u + 1].Point) ? 1 : -1;
}

// PlaceFollowingUnits once its arguments are checked (g a unit of the frame).
inline int32_t PlaceUnits(const StepFrame &f, int32_t virtualSteering, int32_t g, int32_t articulation,
                          int32_t movedSteering, int32_t forcedCheck, PathPoint *last, PathPoint *newPoint) {
  PathHeader *path = f.path;
  PathSection *section = f.section;
  const int32_t count = f.count;
  int32_t result = 1;
  for (int32_t u = g - 1; u >= 0 && result == 1; --u) result = LeadUnit(f, last, newPoint, u);
  for (int32_t u = g + 1; u < count && result == 1; ++u) result = TrailUnit(f, last, newPoint, u);
  const int32_t steered = f.steered;
  if (result != 1) {
    newPoint->StatusFlags |= kPointUnitNotPlaced;
  } else {
    bool derived = false;
    if (!(movedSteering && g == steered)) {
      derived = true;
      double steering = last->PhysicalSteeringAngle, length = newPoint->StepLengthInDU;
      if (steered >= 0 && SteeringFromUnitMove(path, PathPointUnits(last) + steered, PathPointUnits(newPoint) + steered,
                                               f.direction, last->PhysicalSteeringAngle, &steering, &length) == 1) {
        newPoint->PhysicalSteeringAngle = steering;
        newPoint->StepLengthInDU = length;
      }
    } else {
      newPoint->PhysicalSteeringAngle = newPoint->VirtualSteeringAngle;
    }
    newPoint->DriveModeUsed = virtualSteering;
    const CalculatedModelMode *mode = f.mode;
    if ((derived || forcedCheck) && mode) {
      const double lock =
          steered >= 0 ? std::clamp(mode->MaximumLockFactor * mode->MaxLockAngle, -GEN_HALF_PI, GEN_HALF_PI) : 0.0;
      const double interval = section->Model->StorageIntervalInDU;
      // A steering derived from a step is the direction of the steered axle's chord, which the rounding
      // of its coordinates (magnitude M) turns by up to about 1e-14 M / step: two of them may differ by
      // twice that beyond what the rate allows (1e-11 radians of slack besides, for the sums).
      const double step = newPoint->StepLengthInDU;
      const double magnitude = steered >= 0 ? PlanMagnitude({&PathPointUnits(newPoint)[steered].Point}) : 0.0;
      const double rounding = derived && step > 0.0 ? 2.0 * LengthTolerance(0.0, magnitude) / step : 0.0;
      if (std::fabs(newPoint->PhysicalSteeringAngle) > lock || !std::isfinite(newPoint->PhysicalSteeringAngle)) {
        newPoint->StatusFlags |= kPointOverSteered;
        result = -1;
      } else if (mode->CalculationMode != 3 && !IsSteeringRateOverridden(path, section) && interval > 0.0 &&
                 std::fabs(newPoint->PhysicalSteeringAngle - last->PhysicalSteeringAngle) >
                     mode->MaxStepAngularRate * step / interval + 1e-11 + rounding) {
        newPoint->StatusFlags |= kPointTurnedTooFast;
        result = -1;
      }
    }
    if (articulation) {
      UnitLocation *units = PathPointUnits(newPoint);
      for (int32_t i = count - 1; i >= 1; --i) {
        if (std::fabs(ReducedAngle(units[i - 1].Angle - units[i].Angle)) > UnitsMaxArticulationAngle(path, section->Model, i, 0)) {
          newPoint->StatusFlags |= kPointOverArticulated;
          result = -1;
        }
      }
    }
  }
  CalculatePathLocationPoints(newPoint);
  if (section->TotalSteps == 0) section->TotalLengthInDU = newPoint->StepLengthInDU;
  else section->TotalLengthInDU += newPoint->StepLengthInDU;
  newPoint->DistanceFromStartofPathInDU = last->DistanceFromStartofPathInDU + newPoint->StepLengthInDU;
  return result;
}

}  // namespace

int32_t MoveSteeredAxlePoint(PathSection *section, StepCache *cache, const SpineUnit *unit,
                             const UnitLocation *lastLocation, const sPoint *steeredAxle, double stepLength,
                             double s, double wheelbase, UnitLocation *newLocation, sPoint *newSteeredAxle) {
  ArcMove(section, cache, *unit, *lastLocation, *steeredAxle, stepLength, s, wheelbase, newLocation, newSteeredAxle);
  return 1;
}

int32_t StepSteeredUnit(PathHeader *path, PathSection *section, StepCache *cache, int32_t g, int32_t virtualSteering,
                        double stepLength, PathPoint *last, const UnitLocation *lastLocation, PathPoint *newPoint,
                        UnitLocation *newLocation, UnitLocation *nextLocation, double *steering) {
  if (!path || !section || !last || !lastLocation || !newPoint || !newLocation || !nextLocation) return -1;
  const int32_t count = PathUnitCount(path);
  if (g < 0 || g >= count) return -1;
  return MoveUnit(FrameOf(path, section, count), cache, g, virtualSteering, stepLength, last, lastLocation, newPoint,
                  newLocation, nextLocation, steering);
}

int32_t StepLeadingUnit(PathHeader *path, PathSection *section, PathPoint *last, PathPoint *newPoint, int32_t u) {
  const int32_t count = PathUnitCount(path);
  if (!section || !last || !newPoint || u < 0 || u + 1 > count) return -1;
  return LeadUnit(FrameOf(path, section, count), last, newPoint, u);
}

int32_t StepTrailingUnit(PathHeader *path, PathSection *section, PathPoint *last, PathPoint *newPoint, int32_t u) {
  const int32_t count = PathUnitCount(path);
  if (!section || !last || !newPoint || u < 1 || u >= count) return -1;
  return TrailUnit(FrameOf(path, section, count), last, newPoint, u);
}

int32_t PlaceFollowingUnits(PathHeader *path, PathSection *section, int32_t virtualSteering, int32_t g,
                            int32_t articulation, int32_t movedSteering, int32_t forcedCheck, double,
                            PathPoint *last, PathPoint *newPoint) {
  const int32_t count = PathUnitCount(path);
  if (!section || !last || !newPoint || g < 0 || g >= count) return -1;
  return PlaceUnits(FrameOf(path, section, count), virtualSteering, g, articulation, movedSteering, forcedCheck, last,
                    newPoint);
}

int32_t TakeAPathStep(PathHeader *path, PathSection *section, int32_t selector, double stepLength, int32_t articulation) {
  const int32_t count = PathUnitCount(path);
  if (count < 1 || !section || !path->Points.Tail) return -1;
  const StepFrame f = FrameOf(path, section, count);
  int32_t g = -1, virtualSteering = 0;
  if (selector == 0) {
    g = f.steered;
  } else if (selector == 1) {
    g = section->Direction ? count - 1 : 0;
    virtualSteering = g != f.steered ? 1 : 0;
  }
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  // The new point starts as a copy of the last one's positions (with cut-in offsets of its own), so
  // that a refused step leaves every unit where it was.
  PathPoint *point = GetFreePathPointForStep(path, section);
  if (!point) return -1;
  UnitLocation *from = PathPointUnits(last);
  UnitLocation *to = PathPointUnits(point);
  int32_t result = -1;
  if (g < 0 || g >= count) {
    point->StatusFlags |= kPointUnitNotPlaced;
  } else {
    double steering = 0.0;
    result = MoveUnit(f, nullptr, g, virtualSteering, stepLength, last, from + g, point, to + g, to + g + 1, &steering);
    if (result == 1) result = PlaceUnits(f, virtualSteering, g, articulation, 1, 0, last, point);
    // A step is a step for every unit: one that swung a unit metres round in a fraction of a metre (a
    // road train reversing from a jackknifed start) is a unit that could not be placed, not a success.
    const double most = kMostUnitMoveOfStep * std::fabs(stepLength);
    for (int32_t u = 0; result == 1 && stepLength != 0.0 && u < count; ++u)
      if (!(Distance2D(&from[u].Point, &to[u].Point) <= most)) {
        point->StatusFlags |= kPointUnitNotPlaced;
        result = -1;
      }
  }
  ++section->TotalSteps;
  return result;
}
