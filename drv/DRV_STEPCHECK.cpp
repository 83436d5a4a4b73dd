/*
** Step checks of the section steppers (see DRV_STEPCHECK.h).
*/
#include "drv/DRV_STEPCHECK.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEP.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TARGET.h"

#include <cmath>

namespace {

// Point bits of the stop conditions.
constexpr uint32_t kPointTargetStop = 0x200;
constexpr uint32_t kPointHeadingStop = 0x400;
constexpr uint32_t kPointLengthStop = 0x1000;
constexpr uint32_t kPointUnitHeadingStop = 0x2000;
constexpr uint32_t kPointArticulationStop = 0x80;

// The full lock may be exceeded by this much before a step counts as over steered.
constexpr double kLockSlack = 1e-6;  // radians
constexpr double kAngleTolerance = 1e-11;

// Replaces the last step by the part fraction of it, driven with the steering it ended on.
int32_t PartialStep(PathHeader *path, PathSection *section, double fraction) {
  PathPoint *last = PathLastPoint(path);
  section->RequestedSteeringAngle = last->PhysicalSteeringAngle;
  const double length = last->StepLengthInDU * std::fmax(0.0, std::fmin(1.0, fraction));
  DropLastPathStep(path, section);
  return TakeAPathStep(path, section, 0, length, 1);
}

// Shortens the last step so that it ends where offset(point), an angle difference whose sign changed
// inside the step (d0 at the step's start, d1 at its end), comes to 0: the step is taken again over the
// part of its length found by false position on the two differences, refined a few times. The section's
// steering request is kept, so the shorter step turns its wheels as the whole one would have in that
// distance. The result of the last step taken; a failed step ends the refinement.
template <typename Offset>
int32_t StepToCrossing(PathHeader *path, PathSection *section, double d0, double d1, Offset offset) {
  constexpr int32_t kRefinements = 6;
  constexpr double kSettled = 1e-9;  // radians
  const double whole = PathLastPoint(path)->StepLengthInDU;
  double lo = 0.0, hi = whole, dlo = d0, dhi = d1;
  int32_t result = 1;
  for (int32_t i = 0; i < kRefinements; ++i) {
    const double t = dlo == dhi ? hi : lo + (hi - lo) * dlo / (dlo - dhi);
    DropLastPathStep(path, section);
    result = TakeAPathStep(path, section, 0, std::fmax(0.0, std::fmin(whole, t)), 1);
    if (result != 1) return result;
    const double dt = offset(PathLastPoint(path));
    if (std::fabs(dt) <= kSettled || hi - lo <= 0.0) break;
    if ((dt < 0.0) == (dlo < 0.0)) {
      lo = t;
      dlo = dt;
    } else {
      hi = t;
      dhi = dt;
    }
  }
  return result;
}

// Whether a step from difference d0 to d1 brackets a crossing worth shortening the step for: both ends
// off it and within a quarter turn of it (a sign change across the half turn is no crossing).
bool Bracketed(double d0, double d1) {
  return std::fabs(d0) > kAngleTolerance && std::fabs(d1) > kAngleTolerance && std::fabs(d0) < GEN_HALF_PI &&
         std::fabs(d1) < GEN_HALF_PI && (d0 < 0.0) != (d1 < 0.0);
}

void TargetStop(PathSection *section, PathPoint *point) {
  point->StatusFlags |= kPointTargetStop;
  section->RequestedLengthInDU = section->TotalLengthInDU;
}

bool UnitIndexValid(PathHeader *path, int32_t u) { return u >= 0 && u < PathUnitCount(path); }

}  // namespace

int32_t CheckPathStep(PathHeader *path, PathSection *section, int32_t, int32_t *stopCounter, double remaining,
                      int32_t result) {
  if (!path || !section || !stopCounter || !section->Model || !PathLastPoint(path)) return -1;
  if (*stopCounter != 0) {
    PathDropLocationDetails(path, section);
    section->StatusFlags |= kSectionFailed;
    return result;
  }
  if (result != 1) return result;
  PathPoint *last = PathLastPoint(path);
  auto *first = static_cast<PathPoint *>(path->Points.Head);
  if (section->StartPoint == first && PrevRecord(last) == first && IsSteeringRateOverridden(path, section))
    first->PhysicalSteeringAngle = last->PhysicalSteeringAngle;
  const int32_t direction = section->Direction ? 1 : 0;
  const double lim = SteeringLockLimit(path, section->Model, direction);
  const bool straight = (section->StatusFlags & kSectionStraight) != 0;
  if (!straight && std::fabs(last->PhysicalSteeringAngle) > lim + kLockSlack) {
    last->StatusFlags |= kPointOverSteered;
    return -1;
  }
  const PathModel *model = section->Model;
  // A section may be as long as its model's longest section, not longer: one asked for exactly that
  // length (a script line with no stop of its own) ends on it rather than failing on its last step.
  // The slack keeps the rounding of summed steps from failing it all the same.
  const double longest = model->MaxPathSectionSteps * model->StorageIntervalInDU;
  if (section->TotalSteps >= 2 * int64_t(model->MaxPathSectionSteps) || section->TotalLengthInDU > longest * (1.0 + 1e-9)) {
    last->StatusFlags |= kPointSectionTooLong;
    return -1;
  }
  const uint32_t stops = section->StopFlags;
  if ((stops & kStopAtLength) && remaining == 0.0) {
    last->StatusFlags |= kPointLengthStop;
    ++*stopCounter;
  }
  if ((stops & kStopOnSettledSteering) && (last->StatusFlags & (kPointSteeringReached | kPointHeadingStop))) ++*stopCounter;
  if (stops & kStopAtTarget) {
    int32_t reached = 0;
    double fraction = 1.0;
    if (CheckTargetReached(nullptr, last, section, &reached, &fraction, 0) == 1) {
      ++*stopCounter;
      bool stopped = true;
      if (!reached) {
        result = PartialStep(path, section, fraction);
        last = PathLastPoint(path);
        if (result == 1 && !(section->StatusFlags & kSectionStraight) && std::fabs(last->PhysicalSteeringAngle) > lim) {
          last->StatusFlags |= kPointOverSteered;
          result = -1;
        }
        stopped = result == 1;
      }
      if (stopped) TargetStop(section, last);
    }
  }
  if ((stops & kStopAbeamOfTarget) && !(last->StatusFlags & kPointTargetStop)) {
    double fraction = 1.0;
    if (CheckTargetAbeam(path, nullptr, last, section, &fraction) == 1) {
      result = PartialStep(path, section, fraction);
      last = PathLastPoint(path);
      section->RequestedPoint = LeadingLocationPoint(section, last);
      if (result == 1) TargetStop(section, last);
      ++*stopCounter;
    } else if (section->StatusFlags & kSectionStraight) {
      const sPoint &l = LeadingLocationPoint(section, last);
      const double heading = GetSteeredUnitTravelBearing(path, section, last);
      if (std::fabs(modAngle(CalcAngle(&l, &section->RequestedPoint) - heading)) > GEN_HALF_PI) {
        section->RequestedPoint = l;
        TargetStop(section, last);
        ++*stopCounter;
      }
    }
  }
  if ((stops & kStopWhenStraight) && (section->StatusFlags & kSectionStraight)) {
    TargetStop(section, last);
    ++*stopCounter;
  }
  PathPoint *previous = PrevRecord(last);
  if ((stops & kStopAtHeading) && previous) {
    bool fired;
    if (section->StatusFlags & kSectionStraight) {
      fired = std::fabs(modAngle(section->RequestedUnitAngle - section->RequestedBearing)) <= kAngleTolerance;
    } else {
      const double d0 = modAngle(GetSteeredUnitTravelBearing(path, section, previous) - section->RequestedUnitAngle);
      const double d1 = modAngle(GetSteeredUnitTravelBearing(path, section, last) - section->RequestedUnitAngle);
      fired = (d0 < 0.0) != (d1 < 0.0);
    }
    if (fired) {
      // The wheels reach the bearing inside the step: the step is shortened to end on it.
      const double d0 = modAngle(GetSteeredUnitTravelBearing(path, section, previous) - section->RequestedUnitAngle);
      const double d1 = modAngle(GetSteeredUnitTravelBearing(path, section, last) - section->RequestedUnitAngle);
      if (!(section->StatusFlags & kSectionStraight) && Bracketed(d0, d1)) {
        result = StepToCrossing(path, section, d0, d1, [&](PathPoint *q) {
          return modAngle(GetSteeredUnitTravelBearing(path, section, q) - section->RequestedUnitAngle);
        });
        last = PathLastPoint(path);
      }
      last->StatusFlags |= kPointHeadingStop;
      ++*stopCounter;
    }
  }
  if ((stops & kStopAtUnitHeading) && previous && UnitIndexValid(path, section->RequestedUnitA)) {
    const int32_t a = section->RequestedUnitA;
    const double d0 = modAngle(PathPointUnits(previous)[a].Angle + GEN_PI - section->RequestedUnitAngle);
    const double d1 = modAngle(PathPointUnits(last)[a].Angle + GEN_PI - section->RequestedUnitAngle);
    const bool near = std::fabs(d0) < GEN_HALF_PI && std::fabs(d1) < GEN_HALF_PI;
    const bool crossed = (d0 <= kAngleTolerance && d1 >= -kAngleTolerance) || (d0 >= -kAngleTolerance && d1 <= kAngleTolerance);
    if (near && crossed) {
      // The unit reaches its heading inside the step: the step is shortened to end on it, as the
      // target stops do, rather than overshooting by up to a whole step.
      if (Bracketed(d0, d1)) {
        result = StepToCrossing(path, section, d0, d1, [&](PathPoint *q) {
          return modAngle(PathPointUnits(q)[a].Angle + GEN_PI - section->RequestedUnitAngle);
        });
        last = PathLastPoint(path);
      }
      last->StatusFlags |= kPointUnitHeadingStop;
      ++*stopCounter;
    }
  }
  if ((stops & kStopAtArticulation) && previous && UnitIndexValid(path, section->RequestedUnitA) &&
      UnitIndexValid(path, section->RequestedUnitB)) {
    const double x = modAngle(PathPointUnits(last)[section->RequestedUnitA].Angle -
                              PathPointUnits(previous)[section->RequestedUnitB].Angle);
    if (std::fabs(x) >= std::fabs(section->RequestedUnitAngle)) {
      last->StatusFlags |= kPointArticulationStop;
      ++*stopCounter;
    }
  }
  return result;
}

int32_t FinishSectionSteps(PathHeader *path, PathSection *section, int32_t result) {
  if (!path || !section) return result;
  PathPoint *last = PathLastPoint(path);
  if (result != 1 || !last || (last->StatusFlags & kPointErrorBits)) section->StatusFlags |= kSectionFailed;
  PathSection *next = NextRecord(section);
  if (next) {
    if (!(section->StatusFlags & kSectionFailed)) {
      next->StartPoint = last;
    } else {
      for (PathSection *s = next; s; s = NextRecord(s)) s->StatusFlags |= kSectionFailed;
    }
  } else if (last && section->Command != 1 && section->Command != 4) {
    section->RequestedPoint = LeadingLocationPoint(section, last);
  }
  return result;
}
