/*
** The classic steering stepper (see DRV_CLASSIC.h).
**
** The trailer correction of a two-unit vehicle driven by its second unit backs up to where the tractor
** steering last changed side and bisects the requested steering there, at most 31 rounds.
**
** A section driving to a recorded target (command 1) succeeds only when it stops at the target (or
** abeam of it with the limited start); one that runs out of section length on the way fails, and a
** target that is not finite is refused before the first step.
*/
#include "drv/DRV_CLASSIC.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TARGET.h"
#include "general/GEN_VERSION.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kCorrectionRounds = 31;
constexpr double kLengthTrace = 1e-4;
constexpr double kErrorSign = 1e-11;
constexpr double kRadiansToDegrees = 180.0 / GEN_PI;

double Restricted(PathHeader *path, PathSection *section, double value) {
  return RestrictRequestedSteeringAngle(path, section->Model, nullptr, 0, section->Direction ? 1 : 0, 0, 0, value);
}

// Drops the last step and steps again with the steered unit at half its length (at most one storage
// interval, and at most the distance left to drive when one is given) with the steering it reached,
// restricted to the lock. The dropped step's length is the steered unit's move, which a refused step of
// the leading unit may have made longer than the step: halved, it could still overrun the section.
int32_t RetryAtHalfLength(PathHeader *path, PathSection *section, double left = 0.0) {
  PathPoint *last = PathLastPoint(path);
  section->RequestedSteeringAngle = Restricted(path, section, last->PhysicalSteeringAngle);
  double length = std::min(last->StepLengthInDU / 2.0, section->Model->StorageIntervalInDU);
  if (left > 0.0) length = std::min(length, left);
  DropLastPathStep(path, section);
  return TakeAPathStep(path, section, 0, length, 1);
}

// A leading-unit step that the stepping core refused because it would swing a unit ahead round (the
// units ahead cannot take up the leading unit's move from where they stand, as when the steering it
// needs exceeds the lock): every unit was placed, finitely, and the steering was derived.
bool SwungAhead(PathHeader *path, PathPoint *point) {
  if (!(point->StatusFlags & kPointUnitNotPlaced) || !point->DriveModeUsed ||
      !std::isfinite(point->PhysicalSteeringAngle))
    return false;
  const UnitLocation *u = PathPointUnits(point);
  for (int32_t i = 0; i < PathUnitCount(path); ++i)
    if (!std::isfinite(u[i].Point.x) || !std::isfinite(u[i].Point.y) || !std::isfinite(u[i].Angle)) return false;
  return true;
}

void DropBackTo(PathHeader *path, PathSection *section, PathPoint *point) {
  while (PathLastPoint(path) != point && PathLastPoint(path)->Section == section &&
         PathLastPoint(path) != section->StartPoint)
    DropLastPathStep(path, section);
}

// The present articulation error towards the target and the tractor steering that removes it.
void TrailerError(PathHeader *path, PathSection *section, double *error, double *steering) {
  PathPoint *last = PathLastPoint(path);
  const UnitLocation *u = PathPointUnits(last);
  const SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  const double target = TargetArticulation(path, section, last);
  *error = modAngle(target - modAngle(u[0].Angle - u[1].Angle));
  const double h = units[0].RearCouplingOffset - u[0].EFCutInPtOffset;
  const double w0 = u[0].EFCutInPtOffset - units[0].EFSteeredAxleOffset;
  *steering = SteeringForArticulation(target, u[1].EFCutInPtOffset, h, w0);
}

int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// The trailer correction of step 4 (see TakeLeadUnitSteps); the failed last point is still in place.
void CorrectTrailer(PathHeader *path, PathSection *section, double previousSteering) {
  PathPoint *found = section->StartPoint;
  for (PathPoint *p = PrevRecord(PathLastPoint(path)); p && p != section->StartPoint; p = PrevRecord(p)) {
    if (Sign(p->PhysicalSteeringAngle) == -Sign(previousSteering) && Sign(previousSteering) != 0) {
      found = p;
      break;
    }
  }
  const double interval = section->Model->StorageIntervalInDU;
  double dropped = PathLastPoint(path)->PhysicalSteeringAngle;
  DropLastPathStep(path, section);
  PathPoint *anchor = PathLastPoint(path);
  double successorSteering = 0.0;
  bool successor = false;
  for (;;) {
    int32_t outcome = 0;
    SteerTrailerTowardsTarget(path, section, interval, &outcome);
    PathPoint *first = NextRecord(anchor);
    successor = first != nullptr;
    if (first) successorSteering = first->PhysicalSteeringAngle;
    if (outcome == 2 || anchor == found || anchor == section->StartPoint || !PrevRecord(anchor)) break;
    DropBackTo(path, section, anchor);
    dropped = anchor->PhysicalSteeringAngle;
    DropLastPathStep(path, section);
    anchor = PathLastPoint(path);
  }
  if (!successor) return;
  double trial = (dropped + successorSteering) / 2.0;
  double increment = (successorSteering - dropped) / 2.0;
  for (int32_t round = 0; round < kCorrectionRounds; ++round) {
    DropBackTo(path, section, anchor);
    section->RequestedSteeringAngle = Restricted(path, section, trial);
    TakeAPathStep(path, section, 0, interval, 1);
    int32_t reached = 0;
    if (CheckTargetReached(nullptr, PathLastPoint(path), section, &reached, nullptr, 0) == 1 && reached) break;
    int32_t outcome = 0;
    SteerTrailerTowardsTarget(path, section, interval, &outcome);
    if (outcome == 2) trial += increment / 2.0;
    else if (outcome == 1) trial -= increment / 2.0;
    else break;
    increment /= 2.0;
  }
}

}  // namespace

int32_t SteerTrailerTowardsTarget(PathHeader *path, PathSection *section, double stepLength, int32_t *outcome) {
  if (outcome) *outcome = 4;
  if (PathUnitCount(path) != 2 || !section || !section->Model || !PathLastPoint(path)) return -1;
  const int64_t most = 2 * int64_t(section->Model->MaxPathSectionSteps);
  double e0 = 0.0, steering = 0.0;
  TrailerError(path, section, &e0, &steering);
  int32_t result = 1;
  for (int64_t round = 0;; ++round) {
    section->RequestedSteeringAngle = Restricted(path, section, steering);
    result = TakeAPathStep(path, section, 0, stepLength, 1);
    if (result != 1) return result;
    int32_t reached = 0;
    if (CheckTargetReached(nullptr, PathLastPoint(path), section, &reached, nullptr, 0) == 1) {
      if (outcome) *outcome = 3;
      return result;
    }
    double e1 = 0.0;
    TrailerError(path, section, &e1, &steering);
    if (section->TotalSteps >= most || round + 1 > most) return result;
    if ((e0 < -kErrorSign && e1 > kErrorSign) || (e0 > kErrorSign && e1 < -kErrorSign)) {
      if (outcome) *outcome = 1;
      return result;
    }
    if (std::fabs(e1) + kErrorSign > std::fabs(e0)) {
      if (outcome) *outcome = round == 0 ? 4 : 2;
      return result;
    }
    e0 = e1;
  }
}

int32_t TakeLeadUnitSteps(PathHeader *path, PathSection *section, double *remaining, int32_t *stopCounter, int32_t reaim) {
  if (!path || !section || !remaining || !stopCounter || !ModelCanStep(section->Model)) return -1;
  const double entrySteering = section->RequestedSteeringAngle;
  const double interval = section->Model->StorageIntervalInDU;
  const CalculatedModelMode *mode = section->Model->CalculatedSteering[section->Direction ? 1 : 0];
  const int32_t calculationMode = mode ? mode->CalculationMode : 0;
  int32_t result = 1;
  bool corrected = false, trailerCorrected = false;
  double previousSteering = 0.0;
  for (int32_t round = 0; *stopCounter == 0 && *remaining != 0.0 && result == 1; ++round) {
    if (corrected) {
      // Re-aiming needs a target: only a section that drives to one is aimed again.
      if (reaim && (section->StatusFlags & kSectionToTarget)) {
        const int32_t aimed = CalcSteeringToTarget(path, section, 1, PathLastPoint(path), nullptr);
        if (aimed != 1) {
          *stopCounter = 1;
          return aimed;
        }
      } else {
        section->RequestedSteeringAngle = entrySteering;
      }
      corrected = false;
    }
    // The last step is cut to the distance left, as in plain stepping (a full step would overrun the
    // requested length by up to one interval).
    result = TakeAPathStep(path, section, 1, std::min(interval, *remaining), 1);
    PathPoint *last = PathLastPoint(path);
    // The trailer correction steers the leading trailer onto the section's target: a section driven by
    // length has none (its RequestedPoint is where the last calculation ended, or the origin of the
    // drawing), and aiming at it would make the path depend on where it is drawn and on its history.
    if (PathUnitCount(path) == 2 && round >= 1 && !trailerCorrected && (section->StatusFlags & kSectionToTarget) &&
        (last->StatusFlags & 3u) && calculationMode > 0 && Sign(last->PhysicalSteeringAngle) != Sign(previousSteering)) {
      CorrectTrailer(path, section, previousSteering);
      trailerCorrected = corrected = true;
      last = PathLastPoint(path);
      result = (last->StatusFlags & kPointErrorBits) ? -1 : 1;
    }
    if (SwungAhead(path, last) || (last->StatusFlags & kPointOverSteered) ||
        ((last->StatusFlags & kPointTurnedTooFast) && calculationMode > 0)) {
      debugPrintf(u"%f STD step -> %f %f", last->DistanceFromStartofPathInDU,
                  Restricted(path, section, last->PhysicalSteeringAngle) * kRadiansToDegrees, last->StepLengthInDU);
      result = RetryAtHalfLength(path, section, *remaining);
      corrected = true;
      last = PathLastPoint(path);
    }
    // The length is counted on the steered unit, whose step differs from the leading unit's by a trace:
    // what is left below kLengthTrace of a step counts as driven, never as one more sliver of a step.
    *remaining = std::max(0.0, *remaining - last->StepLengthInDU);
    if (*remaining <= interval * kLengthTrace) *remaining = 0.0;
    result = CheckPathStep(path, section, last->DriveModeUsed, stopCounter, *remaining, result);
    previousSteering = PathLastPoint(path)->PhysicalSteeringAngle;
  }
  // The retries and the trailer correction step with steering of their own; the steering asked of a
  // section without a target is the designer's and is asked again by the next calculation.
  if (!(reaim && (section->StatusFlags & kSectionToTarget))) section->RequestedSteeringAngle = entrySteering;
  return result;
}

int32_t TakeADraggingUnitStep(PathHeader *path, PathSection *section, double *remaining) {
  if (!path || !section || !remaining || !section->Model) return -1;
  if (!ModelCanStep(section->Model)) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
  const double keep = section->RequestedSteeringAngle;
  int32_t result = TakeAPathStep(path, section, 1, section->Model->StorageIntervalInDU, 1);
  PathPoint *last = PathLastPoint(path);
  if (last && (last->StatusFlags & (kPointOverSteered | kPointTurnedTooFast)) && last->Section == section)
    result = RetryAtHalfLength(path, section);
  section->RequestedSteeringAngle = keep;
  if (PathLastPoint(path)) *remaining = std::max(0.0, *remaining - PathLastPoint(path)->StepLengthInDU);
  return result;
}

// The point bit of the target stop (reached or abeam).
constexpr uint32_t kPointTargetStopBit = 0x200;

int32_t CalculateClassicSectionSteps(PathHeader *path, PathSection *section, int32_t limited) {
  if (PathUnitCount(path) < 1 || !section || !section->Model) return -1;
  try {
    section->StatusFlags = 0;
    PathModel *model = section->Model;
    if (model->FirstSection == section) CalculateModelValues(path, model);
    if (!ModelCanStep(model) || !section->StartPoint) {
      section->StatusFlags |= kSectionFailed;
      return FinishSectionSteps(path, section, -1);
    }
    if (section->StopFlags & kStopWhenStraight) {
      section->RequestedBearing = CalcAngle(&PathPointUnits(section->StartPoint)[0].Point, &section->RequestedPoint);
      section->StatusFlags |= kSectionAimAtTarget;
    } else if (section->StopFlags & kStopAtHeading) {
      section->StatusFlags |= kSectionStopOnBearing;
    }
    double distance = section->RequestedLengthInDU;
    if (section->Command == 1) {
      if (!std::isfinite(section->RequestedPoint.x) || !std::isfinite(section->RequestedPoint.y)) {
        section->StatusFlags |= kSectionFailed;
        return FinishSectionSteps(path, section, -1);
      }
      section->StatusFlags |= kSectionToTarget;
      section->StopFlags |= kStopAtTarget;
      distance = model->MaxPathSectionSteps * model->StorageIntervalInDU;
      section->DriveMode = 1;
      int32_t wasLimited = 0;
      const int32_t aimed = CalcSteeringToTarget(path, section, 1, section->StartPoint, limited ? &wasLimited : nullptr);
      if (limited) section->StopFlags |= kStopAbeamOfTarget;
      if (aimed != 1) {
        section->StatusFlags |= kSectionFailed;
        return FinishSectionSteps(path, section, -1);
      }
    }
    int32_t result = 1;
    if (distance > 0.0) {
      section->StopFlags |= kStopAtLength;
      const int32_t count = PathUnitCount(path);
      const int32_t steered = path->SpineVehicle->SteeredSpineUnit;
      const bool steeredLeads = section->Direction ? steered == count - 1 : steered == 0;
      int32_t stop = 0;
      if (section->DriveMode == 1 && !steeredLeads) {
        result = TakeLeadUnitSteps(path, section, &distance, &stop, 1);
      } else {
        while (stop == 0 && distance != 0.0 && result == 1) {
          const double step = std::min(model->StorageIntervalInDU, distance);
          distance = std::max(0.0, distance - step);
          // What the subtractions leave of a whole number of steps is their rounding, in some units more
          // than nothing: below kLengthTrace of a step it counts as driven, not as a sliver of a step.
          if (distance <= model->StorageIntervalInDU * kLengthTrace) distance = 0.0;
          result = TakeAPathStep(path, section, 0, step, 1);
          result = CheckPathStep(path, section, 0, &stop, distance, result);
        }
      }
      // A recorded target is met only by the target stop (reached, or abeam with the limited start):
      // running out of length on the way is no success.
      if (section->Command == 1 && result == 1 && !(PathLastPoint(path)->StatusFlags & kPointTargetStopBit))
        result = -1;
      result = FinishSectionSteps(path, section, result);
    }
    return result;
  } catch (...) {
    section->StatusFlags |= kSectionFailed;
    return -1;
  }
}
