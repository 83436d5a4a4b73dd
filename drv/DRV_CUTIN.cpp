/*
** Cut-in points and steering geometry (see DRV_CUTIN.h).
**
** Surprising on purpose:
** - A proportion k of exactly -1 would put the cut-in at infinity (k / (k + 1)); it is taken as
**   k / 0.0001 instead.
** - The refinement against a limited linked wheel angle stops at once when the cut-in is at the datum.
** - Speed rules clamp with the signed speed, so that in reverse the lower rule's proportion applies.
** - A linked wheel angle is limited on magnitudes, so the limit holds for both turning sides alike.
** - A rule exactly at the looked-up angle (or speed) is its lower bound, and beyond the last rule (or
**   before the first) that rule holds alone: the proportion never jumps back to the first rule.
*/
#include "drv/DRV_CUTIN.h"

#include "clay/CLAY_UNITS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TURNRAD.h"

#include <algorithm>
#include <cmath>

namespace {

// Works out where along a spine unit the centre of turn lies, and from that its steering angles
// and radii. GetLinkageProportion brackets the angle, and if asked the speed, between the unit's
// linkage rules, and CutinOffset turns the resulting proportion into a cut-in position.
// CalcUnitSteeringGeometry builds on both: it finds a cut-in and centre distance from a turn
// radius, a lock angle or a virtual angle, then stores the wheel angles in the unit. Axle and
// linkage arrays are used from index 1, with counts limited to the slots available.
constexpr int32_t kRailWheels = -1;
constexpr uint32_t kSelfSteering = 1;
constexpr uint32_t kManualLinkageOverride = 4;  // PathModel::NonDirectionalOverrideFlags
constexpr int32_t kAngleRule = -2, kSpeedRule = -1;
constexpr int32_t kInterpolate = -2;
constexpr int32_t kAngleRatio = -1, kTangentRatio = -2, kLength = -3;
constexpr int32_t kRefinements = 31;
constexpr int32_t kLockRounds = 100;
// Relative tolerance shared by the two iterations, in CutinOffset and CalcUnitSteeringGeometry.
constexpr double kRelative = 1e-6;

bool IsFixedType(int32_t type) { return type == kAxleFixed || type == kAxleUndercarriageFixed; }
// These sets are solved axle by axle from the inner wheel, while the Pivoting types below turn as
// a whole about the set's pivot offset.
bool AckermanLike(int32_t type) { return type == kAxleAckerman || type == kAxlePendel || type == kAxleDrawbarFixed; }
bool Pivoting(int32_t type) { return type == kAxleBogie || type == kAxleDrawbarPivot || type == kAxleNosewheel; }

// Share of the wheelbase by which the cut-in moves from the fixed towards the steered axle. With
// the fixed axle at 5 and the steered one at 1, k = 1 gives 0.5 and a cut-in of 3, where both
// axles need equal angles; k = 0 leaves it at 5.
double Ratio(double k) { return k == -1.0 ? k / 0.0001 : k / (k + 1.0); }

// Every other scope value counts as a reverse rule.
bool ForwardScope(int32_t scope) { return scope == -11 || scope == -12; }

// Brackets value between the rules of basis among the unit's linkages: the first such rule seeds both
// bounds, later ones of the direction's scope narrow them.
void Bracket(const SpineUnit &u, int32_t basis, double value, bool forwards, const SpineLinkage **lower,
             const SpineLinkage **upper) {
  *lower = *upper = nullptr;
  const int32_t total = std::min(u.TotalLinkages, kSpineLinkageSlots - 1);
  for (int32_t i = 1; i <= total; ++i) {
    const SpineLinkage &rule = u.Linkages[i];
    if (rule.Basis != basis) continue;
    const double at = basis == kAngleRule ? rule.Angle : rule.Speed;
    if (!*lower) {
      *lower = *upper = &rule;
      continue;
    }
    // The scope is tested only after seeding, so the first rule of the basis can remain a bound
    // even if it belongs to the other direction.
    if (ForwardScope(rule.Scope) != forwards) continue;
    const double lo = basis == kAngleRule ? (*lower)->Angle : (*lower)->Speed;
    const double hi = basis == kAngleRule ? (*upper)->Angle : (*upper)->Speed;
    // The second half of each condition replaces a seed that lies on the wrong side of the value.
    // For rules at 10, 30 and 20 and a value of 15, the seed 10 stays as lower, while upper goes
    // from 10 to 30 and then to 20.
    if (at <= value && (at >= lo || lo > value)) *lower = &rule;
    if (at > value && (at < hi || hi < value)) *upper = &rule;
  }
  if (!*lower) return;
  // Beyond the last rule (or before the first) the nearest rule holds on its own.
  const double lo = basis == kAngleRule ? (*lower)->Angle : (*lower)->Speed;
  const double hi = basis == kAngleRule ? (*upper)->Angle : (*upper)->Speed;
  if (hi < value) *upper = *lower;
  if (lo > value) *lower = *upper;
}

// With proportions 0.2 at 10 and 0.6 at 30, a value of 15 gives 0.2 + 0.4 * 5 / 20 = 0.3. Any
// other increment type makes a step that holds the lower proportion up to the next rule. Equal
// bounds skip the division by zero.
double Interpolated(const SpineLinkage &lower, const SpineLinkage &upper, double lo, double hi, double value) {
  if (lower.IncrementType == kInterpolate && lo != hi)
    return lower.Proportion + (upper.Proportion - lower.Proportion) * (value - lo) / (hi - lo);
  return lower.Proportion;
}

const SpineAxle *SetAxles(const SpineUnit &u, bool front, int32_t *count) {
  *count = std::clamp(front ? u.TotalAxlesFront : u.TotalAxlesRear, 0, kSpineAxleSlots - 1);
  return front ? u.FrontAxles : u.RearAxles;
}

// The real wheel angle of the steered axle set at cut-in c and centre distance d, and the radius that
// goes with it. -50 for degenerate wheel geometry; *real stays -1e38 for a fixed set.
int32_t RealWheelAngle(const SpineUnit &u, double c, double d, double tanVirtual, bool fromLock, double *real,
                       double *radius, double virtualAngle) {
  const bool front = !u.RearSteered;
  const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
  const double pivot = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
  int32_t count = 0;
  const SpineAxle *axles = SetAxles(u, front, &count);
  *real = -1e38;
  if (AckermanLike(type)) {
    // The angles computed below lie between 0 and pi, so -1.0 is replaced by the first axle.
    double best = -1.0;
    for (int32_t i = 1; i <= count; ++i) {
      const double t = GetEffectiveSpineAxleTrack(&axles[i]);
      // Measured to the inner wheel, half a track nearer the centre. For c = 5, an axle at 1, d =
      // 6 and t = 2 the angle is atan2(4, 5), about 38.7 degrees. When d is less than t / 2,
      // across is negative and the angle exceeds pi/2.
      const double along = std::fabs(c - axles[i].Offset.x), across = d - t / 2.0;
      if (across == 0.0) return -50;
      const double angle = std::atan2(along, across);
      if (angle > best) {
        // The radius belongs to the axle with the widest wheel angle, measured to the middle of
        // that axle: sqrt(36 + 16), about 7.2, in the example above.
        best = angle;
        *radius = std::sqrt(d * d + (c - axles[i].Offset.x) * (c - axles[i].Offset.x));
      }
    }
    *real = count > 0 ? best : virtualAngle;
  } else if (Pivoting(type)) {
    *real = virtualAngle;
    // From a virtual angle the radius is the distance from the centre to the pivot: e = 3 and a
    // tangent of 0.75 give sqrt(9 + 16) = 5.
    if (!fromLock && tanVirtual != 0.0) {
      const double e = std::fabs(c - pivot);
      *radius = std::sqrt(e * e + (e / tanVirtual) * (e / tanVirtual));
    } else {
      double least = -1.0;
      for (int32_t i = 1; i <= count; ++i) {
        const double t = GetEffectiveSpineAxleTrack(&axles[i]);
        const double along = pivot - axles[i].Offset.x;
        // Here d is the distance to the pivot, so the axle's own distance follows by Pythagoras,
        // less half a track for the inner wheel. The lower limit of 0 keeps the root defined when
        // the axle lies farther from the pivot than d.
        const double r = std::sqrt(std::max(0.0, d * d - along * along)) - t / 2.0;
        if (least < 0.0 || r < least) least = r;
      }
      // If there are no axles, or the result is negative, the radius set by the caller stands.
      if (least >= 0.0) *radius = least;
    }
  } else if (!IsFixedType(type)) {
    *real = virtualAngle;
  }
  return 1;
}

}  // namespace

double GetEffectiveSpineAxleTrack(const SpineAxle *axle) {
  if (!axle) return 0.0;
  const SpineAxle &a = *axle;
  if (a.Type == kAxlePendel) {
    double sum = 0.0;
    // A set of n sub-axles has n - 1 spacings, held from index 1, so three sub-axles add up slots
    // 1 and 2.
    for (int32_t k = 1; k < std::min(a.TotalSubaxles, kSpineAxleSlots); ++k) sum += a.SubaxleSpacing[k];
    return sum;
  }
  if (a.Category == kRailWheels) return a.Track;
  switch (a.WheelPlacement) {
    case -42:
      return a.TotalWheels < 2 ? 0.0 : a.Track - a.TyreWidth;
    case -43:
      // Depends on tyre width alone: four wheels of 0.3 give 0.9, whatever Track says.
      return (a.TotalWheels - 1) * a.TyreWidth;
    case -46:
      return a.Track - a.TyreWidth;
    default:
      break;
  }
  const bool stubs =
      a.Type == kAxleAckerman || a.Type == kAxleDrawbarFixed || (IsFixedType(a.Type) && (a.Flags & kSelfSteering));
  // The integer division rounds half the wheel count up, so 2 wheels take off one tyre width and 3
  // or 4 take off two. A track of 2.5 with 2 wheels of 0.3 and stubs of 0.1 gives 2.5 - 0.3 - 0.2
  // = 2.0.
  if (stubs) return a.Track - ((a.TotalWheels + 1) / 2) * a.TyreWidth - 2.0 * a.StubAxleLength;
  return a.Track - a.TyreWidth;
}

int32_t GetLinkageProportion(const SpineUnit *unit, double speed, double angle, int32_t *kind, double *proportion) {
  int32_t k = 0;
  double p = 0.0;
  int32_t status = 1;
  // A missing unit is treated like one without variable linked steering: kind and proportion 0
  // with status 1.
  if (unit && unit->VariableLinkedSteering == 1) {
    const SpineUnit &u = *unit;
    if (u.TotalLinkages <= 0) {
      status = -1;
    } else {
      const bool forwards = speed >= 0.0;
      const SpineLinkage *lower = nullptr, *upper = nullptr;
      double a = std::fabs(angle);
      Bracket(u, kAngleRule, a, forwards, &lower, &upper);
      if (!lower) {
        // Without angle rules the base is a tangent ratio of 1, so that speed rules, which only
        // multiply, can still set the proportion.
        p = 1.0;
        k = kTangentRatio;
      } else {
        // Keeps the angle between the two rules, so interpolation never extrapolates.
        if (a < lower->Angle) a = lower->Angle;
        if (a > upper->Angle) a = upper->Angle;
        p = Interpolated(*lower, *upper, lower->Angle, upper->Angle, a);
        // The kind comes from the lower rule even when the proportion is interpolated towards the
        // upper one.
        k = lower->ProportionBasis;
      }
      // A length is a position rather than a ratio, so speed rules do not scale it.
      if (k != kLength && u.SpeedDependentLinkage) {
        Bracket(u, kSpeedRule, std::fabs(speed), forwards, &lower, &upper);
        if (lower) {
          // Rules at 2 and 8 are bracketed with the magnitude 5 for a speed of -5, but the signed
          // value is below 2 and becomes 2.
          const double s = speed < lower->Speed ? lower->Speed : std::min(upper->Speed, speed);
          p *= Interpolated(*lower, *upper, lower->Speed, upper->Speed, s);
        }
      }
    }
  }
  if (kind) *kind = k;
  if (proportion) *proportion = p;
  return status;
}

double TandemBogieCentre(const SpineAxle &last, int32_t front) {
  // Half the length of the set. For three axles spaced 1.2 with the last at 4.0 and a pivot offset
  // of 0.1, a front set gives 4.0 - 1.2 + 0.1 = 2.9 and a rear set 5.1.
  const double half = (last.TotalBogieAxles - 1) * last.BogieAxleSpacing / 2.0;
  return front ? last.Offset.x - half + last.BogiePivotOffset : last.Offset.x + half - last.BogiePivotOffset;
}

double LimitLinkedWheelAngle(const SpineUnit *unit, const double *cutin, double wheelbase, double linkedAngle,
                             double limit, int32_t rearSteered) {
  // A zero angle needs no limiting, and its tangent would make the division below fail.
  if (!unit || linkedAngle == 0.0) return linkedAngle;
  const SpineUnit &u = *unit;
  const double c = cutin ? *cutin : 0.0;
  // Distance across the unit to the centre of turn: a wheelbase of 6, a cut-in of 5 and a tangent
  // of 0.25 give 1 / 0.25 = 4.
  const double r = std::fabs(wheelbase - std::fabs(c)) / std::fabs(std::tan(linkedAngle));
  // The linked set is the one opposite the steered set, so a rear-steered unit has its front axles
  // checked.
  const bool front = rearSteered != 0;
  const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
  int32_t count = 0;
  const SpineAxle *axles = SetAxles(u, front, &count);
  double wheel = 0.0;
  auto angleOf = [](double along, double across) {
    if (across == 0.0) return along == 0.0 ? 0.0 : GEN_HALF_PI;
    return std::atan(std::fabs(along / across));
  };
  if (type == kAxleAckerman || type == kAxleDrawbarFixed) {
    for (int32_t i = 1; i <= count; ++i)
      wheel = std::max(wheel, angleOf(axles[i].Offset.x - c, r - GetEffectiveSpineAxleTrack(&axles[i]) / 2.0));
  } else {
    double pivot = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
    if (type == kAxleTandemBogies && count > 0) pivot = TandemBogieCentre(axles[count], front);
    wheel = r == 0.0 ? GEN_HALF_PI : angleOf(pivot - c, r);
  }
  // Scaling keeps the sign: a linked angle of -0.3 with a widest wheel angle of 0.5 and a limit of
  // 0.4 becomes -0.24. The wheel angle does not follow the linked angle linearly, which is why
  // CutinOffset repeats this with the moved cut-in.
  return wheel > std::fabs(limit) ? linkedAngle * std::fabs(limit) / wheel : linkedAngle;
}

int32_t CutinOffset(const SpineUnit *unit, double speed, PathModel *model, double manualPosition, double *cutin,
                    double angle, int32_t refine) {
  if (!unit) {
    if (cutin) *cutin = 0.0;
    return -1;
  }
  const SpineUnit &u = *unit;
  angle = ReducedAngle(angle);
  const bool reverse = speed < 0.0;
  const double E = reverse ? u.EFAxleOffsetReverse : u.EFAxleOffset;
  const double S = reverse ? u.EFSteeredAxleOffsetReverse : u.EFSteeredAxleOffset;
  // Signed wheelbase, positive when the fixed axle lies behind the steered one.
  const double W = E - S;
  int32_t kind = 0;
  double k = 0.0;
  const int32_t status = GetLinkageProportion(&u, speed, angle, &kind, &k);
  auto fail = [&]() {
    if (cutin) *cutin = 0.0;
    return -1;
  };
  if (status != 1) return fail();
  // Needs the model's flag, a real range between minimum and maximum, and forward travel above
  // zero. A negative maximum speed means no speed limit.
  const bool forwardOverride = model && (model->NonDirectionalOverrideFlags & kManualLinkageOverride) &&
                               u.LinkageOverrideMinECO != u.LinkageOverrideMaxECO &&
                               u.MaxVirtualSecondarySteeringAngle == 0.0 && speed > 0.0 &&
                               (u.ForwardsLinkageOverrideMaxSpeed < 0.0 || u.ForwardsLinkageOverrideMaxSpeed > speed);
  // Unlike the forward override this needs no model. With a maximum of 3, a speed of -2 uses it
  // and -3 does not.
  const bool reverseOverride =
      reverse && (u.ReverseLinkageOverrideMaxSpeed < 0.0 || u.ReverseLinkageOverrideMaxSpeed > -speed);
  double c = E, linked = 0.0;
  if (forwardOverride || reverseOverride) {
    if (angle == 0.0) {
      if (cutin) *cutin = E;
      return status;
    }
    // The manual position picks within the range: 0.2 to 0.6 at position 0.5 gives k = 0.4,
    // replacing the looked-up proportion.
    k = u.LinkageOverrideMinECO + (u.LinkageOverrideMaxECO - u.LinkageOverrideMinECO) * manualPosition;
    linked = k * angle;
    c = E - Ratio(k) * W;
  } else if (u.VariableLinkedSteering != 1) {
    c = E;
  } else if (kind == kLength) {
    // A length is measured from the steered axle towards the other end of the unit, hence the
    // opposite sign for rear steering. Zero means the fixed axle itself.
    c = k == 0.0 ? E : (u.RearSteered ? S - k : S + k);
  } else if (kind == kAngleRatio || kind == kTangentRatio) {
    linked = kind == kAngleRatio ? k * angle : std::atan(std::tan(angle) * k);
    c = E - Ratio(k) * W;
  } else {
    return fail();
  }
  if (refine && u.LinkedWheelAngleLimited && linked != 0.0 && angle != 0.0 && kind != kLength &&
      std::fabs(c) > std::fabs(c) * kRelative) {
    // Limiting the linked angle moves the cut-in, which in turn changes the wheel angle, so both
    // are repeated until they agree. If they have not settled after the last round, the latest
    // cut-in is used.
    for (int32_t i = 0; i < kRefinements; ++i) {
      linked = LimitLinkedWheelAngle(&u, &c, std::fabs(W), linked, u.MaxLinkedWheelAngle, u.RearSteered);
      const double ratio = kind == kAngleRatio ? linked / angle : std::tan(linked) / std::tan(angle);
      const double next = E - Ratio(ratio) * W;
      const bool settled = std::fabs(next - c) <= std::fabs(next * kRelative);
      c = next;
      if (settled) break;
    }
  }
  if (cutin) *cutin = c;
  return status;
}

double ModelDirectionSpeed(const PathModel *model, int32_t direction) {
  if (!model) return 0.0;
  const SteeringAndPathUnitOffsetDetails &d = model->SteeringAndPathUnitOffset[direction ? 1 : 0];
  // Missing units or a zero factor count as 1.0. A speed of 10 with a factor of 2 gives 20
  // forwards and -20 in reverse.
  const double factor = d.SpeedUnits && d.SpeedUnits->Factor != 0.0 ? d.SpeedUnits->Factor : 1.0;
  const double speed = d.SpeedInUnits * factor;
  return direction ? -speed : speed;
}

int32_t CalcMinAndMaxCutinOffset(PathHeader *path, PathModel *model, int32_t direction, int32_t unitIndex,
                                 double *maxCutin, double *minCutin) {
  SpineVehicle *v = path ? path->SpineVehicle : nullptr;
  if (!v || unitIndex < 0 || unitIndex >= v->NumberOfSpines || !maxCutin || !minCutin) return -1;
  const SpineUnit &u = SpineVehicleUnits(v)[unitIndex];
  const double speed = ModelDirectionSpeed(model, direction);
  // The steered unit is bounded by its steering angle, the others by their articulation angle.
  const double largest = unitIndex == v->SteeredSpineUnit
                             ? RestrictRequestedSteeringAngle(path, model, nullptr, 0, direction, 1, 1, 1.0)
                             : UnitsMaxArticulationAngle(path, model, unitIndex, 1);
  double c = 0.0;
  // Straight ahead seeds both outputs, which are then widened by each further angle.
  CutinOffset(&u, speed, nullptr, 0.0, &c, 0.0, 1);
  *maxCutin = *minCutin = c;
  auto takeIn = [&](double angle) {
    CutinOffset(&u, speed, nullptr, 0.0, &c, angle, 1);
    *maxCutin = std::max(*maxCutin, c);
    *minCutin = std::min(*minCutin, c);
  };
  takeIn(largest);
  // The proportion can change course at a rule's angle, so an extreme may lie there rather than at
  // either end. Zero has been covered already, and angles from the largest upwards are out of
  // reach.
  for (int32_t i = 1; i <= std::min(u.TotalLinkages, kSpineLinkageSlots - 1); ++i)
    if (u.Linkages[i].Angle != 0.0 && u.Linkages[i].Angle < largest) takeIn(u.Linkages[i].Angle);
  return 1;
}

int32_t CalcUnitSteeringGeometry(LibraryFileDetails *library, SpineUnit *unit, double factor, double speed,
                                 double *cutin, double *radius, double *virtualAngle) {
  if (!unit) return -1;
  SpineUnit &u = *unit;
  const double S = speed < 0.0 ? u.EFSteeredAxleOffsetReverse : u.EFSteeredAxleOffset;
  const bool coupling = u.PrimarySteering == -2 || u.PrimarySteering == -5;
  const bool autoCalc = u.AutoCalcSteering != 0;
  double c = 0.0, d = 0.0, virt = 0.0, real = -1e38, R = 0.0;
  // No model is passed, so the forward manual override cannot apply. A reverse override can, and
  // takes the minimum proportion because the manual position is 0.
  auto cutAt = [&](double angle, double at, double *out) {
    return CutinOffset(&u, at, nullptr, 0.0, out, angle, 1) == 1;
  };
  bool couplingRule = false;
  if (autoCalc && (u.AutoCalcType == -1 || u.AutoCalcType == -2)) {
    const int32_t shapes = u.AutoCalcType == -2 ? 1 : 0;
    const int32_t all = u.TurnBasis == -3 ? 1 : 0;
    const int32_t status =
        CalcUnitTurnForRadius(library, &u, factor, speed, shapes, all, 2, u.TurnRadius, nullptr, nullptr, &c, &d);
    if (status != 1) return status;
    // The virtual angle is that of a single wheel on the unit's axis at the steered axle: c - S =
    // 4 and d = 3 give about 53 degrees and R = 5. RealWheelAngle may then replace R with the
    // radius that suits the axle type.
    virt = std::atan2(std::fabs(c - S), d);
    R = std::sqrt(d * d + (c - S) * (c - S));
    if (RealWheelAngle(u, c, d, 0.0, true, &real, &R, virt) != 1) return -50;
  } else if (autoCalc && u.AutoCalcType == -3) {
    // Straight-ahead cut-in as the starting value; the rounds below correct it, as the linkage
    // depends on the angle being sought.
    if (!cutAt(0.0, u.TurnSpeed, &c)) return -50;
    if (coupling) {
      couplingRule = true;
    } else {
      const bool front = !u.RearSteered;
      const int32_t type = front ? u.AxleTypeFront : u.AxleTypeRear;
      const double pivot = front ? u.FrontAxlePivotOffset : u.RearAxlePivotOffset;
      int32_t count = 0;
      const SpineAxle *axles = SetAxles(u, front, &count);
      bool settled = false;
      // Each round goes from lock angle to centre distance, to virtual angle, to a new cut-in,
      // until the cut-in stands still.
      for (int32_t round = 0; round < kLockRounds && !settled; ++round) {
        const double lock = u.UserMaxLockAngle;
        if (!(lock > 0.0)) return -75;
        if (AckermanLike(type)) {
          // The largest distance over the axles wins, so that no inner wheel needs more than the
          // lock angle. This reverses the sum in RealWheelAngle: t = 2, 4 along and a tangent of
          // 0.8 give 1 + 5 = 6.
          d = 0.0;
          for (int32_t i = 1; i <= count; ++i)
            d = std::max(d, GetEffectiveSpineAxleTrack(&axles[i]) / 2.0 + std::fabs(c - axles[i].Offset.x) / std::tan(lock));
        } else if (Pivoting(type)) {
          d = std::fabs(c - pivot) / std::tan(lock);
        } else {
          return -1;
        }
        virt = d > 0.0 ? std::atan2(std::fabs(c - S), d) : 0.0;
        double next = 0.0;
        if (!cutAt(virt, u.TurnSpeed, &next)) return -50;
        settled = std::fabs(next - c) <= std::fabs(c) * kRelative;
        c = next;
      }
      if (!settled) return -50;
      R = std::sqrt(d * d + (c - S) * (c - S));
      if (RealWheelAngle(u, c, d, 0.0, true, &real, &R, virt) != 1) return -50;
      // The call above was needed for R; the wheel angle itself is the lock angle given.
      real = u.UserMaxLockAngle;
    }
  } else {
    virt = u.MaxVirtualSteeringAngle;
    if (virt == 0.0) return -74;
    if (!cutAt(virt, u.TurnSpeed, &c)) return -50;
    const double t = std::tan(virt);
    d = std::fabs(c - S) / t;
    R = std::sqrt(d * d + (c - S) * (c - S));
    if (RealWheelAngle(u, c, d, t, false, &real, &R, virt) != 1) return -50;
    const int32_t steeredType = u.RearSteered ? u.AxleTypeRear : u.AxleTypeFront;
    // Leaves before the cap and checks below: the limited flag stays as it was, and the stored
    // wheel angle is the -1e38 that marks a fixed set.
    if (!u.RearSteered && IsFixedType(steeredType)) {
      u.CalculatedMaxWheelAngle = real;
      if (cutin) *cutin = c;
      if (radius) *radius = R;
      if (virtualAngle) *virtualAngle = virt;
      return 1;
    }
  }
  if (couplingRule) {
    virt = real = u.UserMaxLockAngle;
    // The coupling takes the place of a steered axle: at the datum, or at the rear coupling when
    // that one steers. With 6 along and a lock of 30 degrees, R is 6 / 0.5 = 12.
    const double along = u.SteerableRearCoupling ? c - u.RearCouplingOffset : c;
    const double s = std::sin(virt);
    R = s != 0.0 ? std::fabs(along) / s : 0.0;
  }
  // Step 5: store, cap and check.
  u.CalculatedMaxWheelAngle = real;
  u.SteeringLimitedByOtherFactors = 0;
  // Only the virtual angle is capped; the stored wheel angle and R keep the values found before.
  if (u.MaxArticulationAngle != 0.0 && virt > u.MaxArticulationAngle) {
    virt = u.MaxArticulationAngle;
    u.SteeringLimitedByOtherFactors = 1;
  }
  if (autoCalc) {
    if (real == 0.0) return -50;
    if (real > GEN_HALF_PI) return -59;
    u.CalculatedMaxVirtualWheelAngle = virt;
  } else {
    if (virt == 0.0) return -74;
    if (virt > GEN_HALF_PI) return -60;
  }
  // Step 6.
  if (!cutAt(virt, speed, &c)) return -50;
  // This cut-in belongs to the caller's speed and the capped angle, unlike the one used for R.
  if (cutin) *cutin = c;
  if (radius) *radius = R;
  if (virtualAngle) *virtualAngle = virt;
  // The outputs have been written by now, so a caller receiving -50 or -60 from here finds them
  // filled.
  if (virt == 0.0) return -50;
  if (virt > GEN_HALF_PI) return -60;
  return 1;
}
