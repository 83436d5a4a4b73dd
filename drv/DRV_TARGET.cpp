/*
** Steering towards a target point (see DRV_TARGET.h). The bisection of the general case runs at most
** 128 rounds a pass from half the lock; the tangential-turn case solves the circle directly.
*/
#include "drv/DRV_TARGET.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_VERSION.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The increment is halved every round, so 128 rounds run far past the point where a change still
// matters to an angle of ordinary size; the count is there to end a pass that never hits.
constexpr int32_t kBisectionRounds = 128;
// A turn radius at or above this many step lengths counts as straight.
constexpr double kStraightRadiusSteps = 1e8;
// The trial's hit tolerance, a fraction of MaxDriveToErrorInDU.
constexpr double kTrialToleranceShare = 1.0 / 25.0;

// Selector 0 takes the steered unit, 1 the outermost unit in the travel direction, and another
// value gives -1. *virtualSteering becomes 1 only when selector 1 picks a unit that is not the
// steered one. Callers compare the result with the unit they expect before using it as an index,
// which also catches -1.
int32_t LeadingUnit(PathHeader *path, PathSection *section, int32_t selector, int32_t *virtualSteering) {
  const int32_t count = PathUnitCount(path);
  const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
  *virtualSteering = 0;
  if (selector == 0) return steered;
  if (selector != 1) return -1;
  const int32_t g = section->Direction ? count - 1 : 0;
  *virtualSteering = g != steered ? 1 : 0;
  return g;
}

// The turn of the unit's cut-in at point: steering for the steered unit, else the articulation.
double TurnOfUnit(PathHeader *path, PathPoint *point, int32_t g) {
  const int32_t s = path->SpineVehicle->SteeredSpineUnit;
  const UnitLocation *u = PathPointUnits(point);
  if (s < 0) return 0.0;
  if (g == s) return point->PhysicalSteeringAngle;
  // Both articulations are the front unit's angle minus the rear one's, so the sign means the same
  // on either side of the steered unit. Behind it the neighbour is the unit ahead, before it the
  // unit behind, and so neither index leaves the array.
  if (g > s) return modAngle(u[g - 1].Angle - u[g].Angle);
  return modAngle(u[g].Angle - u[g + 1].Angle);
}

// Two scratch points of the path's size, given back when it goes.
struct ScratchPoints {
  explicit ScratchPoints(PathHeader *path) : path_(path) {
    a = GetFreeFloatingPathPoint(path);
    b = GetFreeFloatingPathPoint(path);
  }
  ~ScratchPoints() {
    ReturnPathPoint(path_, a);
    ReturnPathPoint(path_, b);
  }
  // A copy would give the same two points back twice.
  ScratchPoints(const ScratchPoints &) = delete;
  ScratchPoints &operator=(const ScratchPoints &) = delete;
  PathHeader *path_;
  PathPoint *a = nullptr;
  PathPoint *b = nullptr;
};

// The tangential-turn steering for unit 0 (see CalcSteeringToTarget). *lock set when the lock is used.
int32_t TangentialSteering(PathHeader *path, PathSection *section, PathPoint *start, double lim, double *steering,
                           bool *lock) {
  const int32_t direction = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = section->Model->CalculatedSteering[direction];
  const SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[0];
  const UnitLocation &u = PathPointUnits(start)[0];
  // The path location point in the unit's own axes: x0 along the unit, counted from u.Point
  // towards the rear like the other offsets, y0 across it.
  const double x0 = mode->PathLocationPointLength * std::cos(mode->PathLocationPointXYAngle);
  const double y0 = mode->PathLocationPointLength * std::sin(mode->PathLocationPointXYAngle);
  // The location point must not lie past the cut-in point as seen in the travel direction; the
  // radius formula below counts on that order.
  if (direction == 0 ? x0 > u.EFCutInPtOffset : x0 < u.EFCutInPtOffset) return -1;
  const double wheelbase = u.EFCutInPtOffset - unit.EFSteeredAxleOffset;
  const sPoint s = PointAlong(u.Point, unit.EFSteeredAxleOffset, u.Angle);
  const sPoint &target = section->RequestedPoint;
  const bool atAxle = mode->PathLocationPointLength == unit.EFSteeredAxleOffset && mode->PathLocationPointXYAngle == 0.0 &&
                      mode->PathLocationPointXZAngle == 0.0 && mode->PathLocationPointYZAngle == 0.0;
  double radius = 0.0;
  double reference = 0.0;  // the direction the target's side is judged against
  sPoint from = s;
  *lock = false;
  // With the location point on the steered axle, the path is tangent to the wheels' direction, so
  // one circle through axle and target with that tangent gives the radius directly.
  if (atAxle) {
    reference = u.Angle + start->VirtualSteeringAngle + (direction ? 0.0 : GEN_PI);
    radius = Circle2PAndTangentRadius(&target, &s, reference, nullptr);
  } else {
    // Elsewhere the tangent of the location point's path is not known in advance. One storage step
    // with the present steering gives two successive positions, qa and qb, and the circle through
    // both and the target stands in for the tangent circle.
    UnitLocation moved = u;
    sPoint axle;
    const double step = section->Model->StorageIntervalInDU * (direction ? -1.0 : 1.0);
    MoveSteeredAxlePoint(section, nullptr, &unit, &u, &s, step, start->VirtualSteeringAngle, wheelbase, &moved, &axle);
    const sPoint qa = PointAlong(u.Point, mode->PathLocationPointLength, u.Angle + mode->PathLocationPointXYAngle);
    const sPoint qb = PointAlong(moved.Point, mode->PathLocationPointLength, moved.Angle + mode->PathLocationPointXYAngle);
    sPoint centre{};
    const double r = Circle3PRadius(&target, &qa, &qb, &centre);
    debugPrintf(u"x=%f, y=%f, r=%f", centre.x, centre.y, r);
    // r belongs to the location point, but the steering needs the radius at the steered axle. With
    // r = 10, dv = 6, y0 = 0 and a wheelbase of 6, the cut-in point runs at sqrt(100 - 36) = 8 and
    // the axle at sqrt(64 + 36) = 10, so the steering is asin(0.6), about 0.64 rad.
    const double dv = u.EFCutInPtOffset - x0;
    if (dv > r || !std::isfinite(r)) *lock = true;
    else radius = std::sqrt((std::sqrt(r * r - dv * dv) - y0) * (std::sqrt(r * r - dv * dv) - y0) + wheelbase * wheelbase);
    reference = CalcAngle(&qa, &qb);
    from = qa;
  }
  double value = 0.0;
  if (!*lock) {
    if (!std::isfinite(radius) || radius >= section->Model->StorageIntervalInDU * kStraightRadiusSteps) value = 0.0;
    else if (radius <= 0.0 || std::fabs(wheelbase) / radius > 1.0) *lock = true;
    else value = std::asin(std::fabs(wheelbase) / radius);
  }
  if (*lock || value > lim) {
    value = lim;
    *lock = true;
  }
  // Positive steering turns left, so forwards a target on the right of the reference direction
  // makes the value negative. The lock is applied to the size first and the sign added afterwards.
  const bool right = SideOfBearing(&from, reference, &target) < 0;
  if (direction == 0 ? right : !right) value = -value;
  *steering = value;
  return 1;
}

}  // namespace

int32_t CheckTargetReached(PathPoint *previous, PathPoint *point, PathSection *section, int32_t *reached,
                           double *fraction, int32_t lastReach) {
  // Only *reached is cleared here. *fraction is written solely when the target was passed inside
  // the step, so a caller must not read it after a 0 or a direct hit.
  if (reached) *reached = 0;
  if (!point || !section || !section->Model) return 0;
  // The predecessor is looked up only for a point that is in a list; a loose point without a given
  // previous can still hit directly but cannot be seen to pass the target.
  if (!previous && point->Header.OwnerList) previous = PrevRecord(point);
  const sPoint &l = LeadingLocationPoint(section, point);
  const sPoint &t = section->RequestedPoint;
  const double d = PlanDistance(l, t);
  if (d <= section->Model->MaxDriveToErrorInDU) {
    if (reached) *reached = 1;
    return 1;
  }
  // Beyond two storage steps the target is not looked for inside the step, unless the last forward
  // section widens the reach.
  double reach = 2.0 * section->Model->StorageIntervalInDU;
  const CalculatedModelMode *forward = section->Model->CalculatedSteering[0];
  if (lastReach && section->Direction == 0 && !NextRecord(section) && forward)
    reach = std::max(reach, forward->MinCenterLineRadius);
  if (d >= reach || !previous) return 0;
  const sPoint &lp = LeadingLocationPoint(section, previous);
  const double chord = PlanDistance(lp, l);
  if (chord <= 0.0) return 0;
  // Passed inside the step: the target lies behind this point and ahead of the previous one.
  const double a = CalcAngle(&lp, &l);
  // x1 is the target's angle off the backward direction at this point, x2 its angle off the
  // forward direction at the previous one. Both under a right angle means the target's foot falls
  // on the chord. The second test is strict, so a target exactly abeam of the previous point does
  // not count for this step.
  const double x1 = modAngle(CalcAngle(&l, &t) - (a + GEN_PI));
  const double x2 = modAngle(CalcAngle(&lp, &t) - a);
  if (std::fabs(x1) <= GEN_HALF_PI && std::fabs(x2) < GEN_HALF_PI) {
    // With a chord of 2, a distance of 1 and x1 = 60 degrees, the foot lies 0.5 before this point,
    // giving (2 - 0.5) / 2 = 0.75.
    if (fraction) *fraction = (chord - std::fabs(std::cos(x1)) * d) / chord;
    return 1;
  }
  return 0;
}

// Unlike CheckTargetReached, this does not ask whether the target was still ahead at the previous
// point, so one left far behind counts too. *fraction is left alone when the answer is 0.
int32_t CheckTargetAbeam(PathHeader *path, PathPoint *previous, PathPoint *point, PathSection *section, double *fraction) {
  if (!path || !point || !section || !section->Model || PathUnitCount(path) < 1) return 0;
  if (!previous && point->Header.OwnerList) previous = PrevRecord(point);
  const sPoint &l = LeadingLocationPoint(section, point);
  const sPoint &t = section->RequestedPoint;
  const double d = PlanDistance(l, t);
  if (d <= section->Model->MaxDriveToErrorInDU) {
    if (fraction) *fraction = 1.0;
    return 1;
  }
  if (!previous) return 0;
  const int32_t direction = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = section->Model->CalculatedSteering[direction];
  // The reach is the largest of the forward or reverse minimum radius, the requested radius and,
  // once the steering has settled, the distance to the actual centre of turn.
  double reach = std::max(mode ? mode->MinCenterLineRadius : 0.0, section->RequestedRadius);
  const int32_t g = direction ? PathUnitCount(path) - 1 : 0;
  const UnitLocation &was = PathPointUnits(previous)[g];
  sPoint centre;
  if ((point->StatusFlags & kPointSteeringReached) &&
      CalcCenterOfTurn(was.EFCutInPtOffset, &was, &PathPointUnits(point)[g].Point, &centre) == 0)
    reach = std::max(reach, PlanDistance(centre, l));
  const sPoint &lp = LeadingLocationPoint(section, previous);
  const double chord = PlanDistance(lp, l);
  if (chord <= 0.0) return 0;
  const double a = CalcAngle(&lp, &l);
  // Still ahead on the inside of the turn: the target on the side the wheels turn to, beyond the reach.
  const double side = modAngle(CalcAngle(&l, &t) - a);
  // A target on the inside of a bend can lie behind the beam and still be met by turning on. Past
  // the reach it is therefore reported as ahead, except on a straight section, where no turn will
  // bring it round.
  const double steering = previous->VirtualSteeringAngle;
  if (steering != 0.0 && (side > 0.0) == (steering > 0.0) && !(section->StatusFlags & kSectionStraight) && d > reach)
    return 0;
  const double x = modAngle(CalcAngle(&l, &t) - (a + GEN_PI));
  if (std::fabs(x) > GEN_HALF_PI) return 0;
  // The clamp serves targets behind the previous point: a chord of 2 with the target 5 straight
  // behind would give -1.5 and becomes 0.
  if (fraction) *fraction = std::max(0.0, (chord - std::fabs(d * std::cos(x))) / chord);
  return 1;
}

int32_t TrialDriveToTarget(PathHeader *path, PathSection *section, int32_t selector, PathPoint *start, int32_t *outcome,
                           int32_t *steady, int32_t *left) {
  if (outcome) *outcome = 0;
  if (steady) *steady = 0;
  if (left) *left = 0;
  const int32_t count = PathUnitCount(path);
  if (count < 1 || !section || !start || !section->Model || path->SpineVehicle->SteeredSpineUnit < 0) return -1;
  int32_t virtualSteering = 0;
  const int32_t g = LeadingUnit(path, section, selector, &virtualSteering);
  // The arc is judged by the leading location point, so the driven unit has to be the one that
  // carries it. Selector 0 thus works only when the steered unit is outermost in the travel
  // direction.
  if (g != (section->Direction ? count - 1 : 0)) return -1;
  // Widened to 64 bits before the multiplication, so that a large MaxPathSectionSteps cannot
  // overflow.
  const int64_t bound = int64_t(100) * section->Model->MaxPathSectionSteps;
  if (bound <= 0 || !ModelCanStep(section->Model)) return -1;
  ScratchPoints scratch(path);
  if (!scratch.a || !scratch.b) return -1;

  PathSection saved;
  // From here to the copy back at the end the section holds trial values. The loop is left by
  // break only; a return in between would leave the caller's section changed.
  std::memcpy(static_cast<void *>(&saved), section, sizeof saved);
  section->StatusFlags = 0;
  section->StopFlags = 0;
  section->Command = 2;
  const size_t bytes = size_t(PathPointSize(count));
  for (PathPoint *p : {scratch.a, scratch.b}) {
    std::memcpy(static_cast<void *>(p), start, bytes);
    // The copies carry start's list links, which are cut so that the scratch points stand outside
    // the path's list.
    p->Header.Owner = path;
    p->Header.OwnerList = nullptr;
    p->Header.Next = p->Header.Prev = nullptr;
    p->Section = section;
    p->Model = section->Model;
    p->StatusFlags = 0;
  }
  // A fresh cache for each trial: a circle held from another steering value would be wrong for
  // this one.
  StepCache cache{};
  PathModel *model = section->Model;
  const double speed = ModelDirectionSpeed(model, section->Direction);
  const SpineUnit *unit = SpineVehicleUnits(path->SpineVehicle) + g;
  PathPoint *a = scratch.a, *b = scratch.b;
  PathPoint *before = nullptr;  // the position before a, for the centre of turn of a failed move
  bool moved = false;
  for (int64_t i = 0; i < bound; ++i) {
    UnitLocation *ua = PathPointUnits(a);
    UnitLocation *ub = PathPointUnits(b);
    // Only the leading unit is moved, so the others keep their locations from start. One entry
    // more than the unit count is copied because the step also writes the entry after unit g,
    // which for the last unit is that extra one.
    std::memcpy(static_cast<void *>(ub), ua, sizeof(UnitLocation) * size_t(count + 1));
    CutinOffset(unit, speed, model, section->RequestedRearSteering, &ub[g].EFCutInPtOffset, TurnOfUnit(path, a, g), 1);
    const int32_t r = StepSteeredUnit(path, section, &cache, g, virtualSteering, model->StorageIntervalInDU, a, ua + g, b,
                                      ub + g, ub + g + 1, nullptr);
    // The failed move wrote into b, so a remains the last good position for the judgement below.
    if (r != 1) break;
    if (virtualSteering) b->PhysicalSteeringAngle = b->VirtualSteeringAngle;
    // Must come before the reach test, which compares the location points of the new position.
    CalculatePathLocationPoints(b);
    moved = true;
    int32_t reached = 0;
    const bool hit = CheckTargetReached(a, b, section, &reached, nullptr, 0) == 1;
    before = a;
    std::swap(a, b);
    // Once the steering has settled or a circle is held, the rest of the travel is a known arc,
    // and testing the target against that arc replaces driving it.
    if (hit || cache.CircleValid || (a->StatusFlags & kPointSteeringReached)) break;
  }
  // a is the final position, before the one ahead of it (none when nothing moved).
  const UnitLocation *final = PathPointUnits(a) + g;
  const UnitLocation *previous = moved && before ? PathPointUnits(before) + g : nullptr;
  double error = 0.0;
  const double tolerance = model->MaxDriveToErrorInDU * kTrialToleranceShare;
  const int32_t on = IsTargetOnTravelArc(path, section, &cache.CircleCentre, cache.CircleRadiusSqrd, cache.CircleValid,
                                         previous, final, tolerance, &error);
  const double used = section->RequestedSteeringAngle;
  int32_t result = kTrialHit;
  if (!on) {
    // The error is the target's distance outside the arc; which way to steer depends on the turn's side.
    const bool needLeft = used > kStraightSteering ? error < 0.0 : (used < -kStraightSteering ? error > 0.0 : error < 0.0);
    // In a right turn, a target 2 outside the arc asks for less right steering and so counts as
    // steer left; 2 inside it asks for steer right. In a left turn the two are exchanged.
    result = needLeft ? kTrialSteerLeft : kTrialSteerRight;
  }
  const sPoint &l = LeadingLocationPoint(section, a);
  if (outcome) *outcome = result;
  if (steady) *steady = (a->StatusFlags & kPointSteeringReached) || cache.CircleValid ? 1 : 0;
  // Unit angles point to the rear, hence the half turn to get the forward axis.
  if (left) *left = SideOfBearing(&l, final->Angle + GEN_PI, &section->RequestedPoint) > 0 ? 1 : 0;
  std::memcpy(static_cast<void *>(section), &saved, sizeof saved);
  return 1;
}

int32_t CalcSteeringToTarget(PathHeader *path, PathSection *section, int32_t selector, PathPoint *start,
                             int32_t *limited) {
  if (limited) *limited = 0;
  if (PathUnitCount(path) < 1 || !section || !section->Model) return -1;
  // The cached step data belong to the old requested steering, which is about to change.
  std::memset(static_cast<void *>(&section->StepCache), 0, sizeof section->StepCache);
  if (!ModelCanStep(section->Model)) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  if (!start || path->SpineVehicle->SteeredSpineUnit < 0) return -1;
  const double old = section->RequestedSteeringAngle;
  const int32_t direction = section->Direction ? 1 : 0;
  const CalculatedModelMode *mode = section->Model->CalculatedSteering[direction];
  const double lim = RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, direction, 0, 1, 1.0);
  // Settling for the lock needs both a place to report it and forward travel; in reverse an
  // unreachable target is a failure.
  const bool mayLimit = limited && direction == 0;
  if (mode && mode->CalculationMode == 3 && !(section->StatusFlags & kSectionStraight)) {
    int32_t virtualSteering = 0;
    if (LeadingUnit(path, section, selector, &virtualSteering) != 0) return -1;
    if (direction) return -1;  // a tangential turn is never driven in reverse
    double steering = 0.0;
    bool lock = false;
    if (TangentialSteering(path, section, start, lim, &steering, &lock) != 1) return -1;
    if (lock && !mayLimit) {
      section->RequestedSteeringAngle = old;
      return -1;
    }
    if (lock) *limited = 1;
    section->RequestedSteeringAngle = steering;
    return 1;
  }

  int32_t outcome = 0, steady = 0, left = 0;
  // The first trial drives straight. A hit ends the search at 0; otherwise its left result picks
  // the side to bisect first, and its steady result decides whether the other side is tried at
  // all.
  section->RequestedSteeringAngle = 0.0;
  if (TrialDriveToTarget(path, section, selector, start, &outcome, &steady, &left) != 1) {
    section->RequestedSteeringAngle = old;
    return -1;
  }
  if (outcome == kTrialHit) return 1;
  // One bisection pass from half the lock on one side; the increment halves every round.
  auto pass = [&](double sign) {
    double steering = sign * lim / 2.0;
    // The increment is halved before it is used, so the steering stays between 0 and the lock on
    // its side. For a lock of 0.8 the trials start at 0.4 and move by 0.2, 0.1, 0.05; steering
    // outwards each time they run 0.4, 0.6, 0.7, 0.75 and close in on 0.8.
    double increment = lim / 2.0;
    for (int32_t round = 0; round < kBisectionRounds; ++round) {
      section->RequestedSteeringAngle = steering;
      int32_t o = 0;
      // A trial that cannot run ends the pass like a miss, so the caller goes on to the other side
      // or to the fallback.
      if (TrialDriveToTarget(path, section, selector, start, &o, nullptr, nullptr) != 1) return false;
      if (o == kTrialHit) return true;
      increment /= 2.0;
      steering += o == kTrialSteerLeft ? increment : -increment;
    }
    return false;
  };
  const double first = left ? 1.0 : -1.0;
  if (pass(first)) return 1;
  if (!steady && pass(-first)) return 1;
  // No value is set here: the section keeps the one the last trial used, since a trial restores
  // the section to what it was given.
  if (mayLimit) {
    *limited = 1;
    return 1;
  }
  section->RequestedSteeringAngle = old;
  return -1;
}
