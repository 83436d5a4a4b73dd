/*
** Wheel positions of an axle (see DRV_WHEELINFO.h).
*/
#include "drv/DRV_WHEELINFO.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cmath>

namespace {

// Categories and wheel placements of the library's standard objects that select a geometry here.
constexpr int32_t kCategoryRail = -1;
// The axle classification of a guided bogie set.
constexpr int32_t kGuidedSet = -1;
constexpr int32_t kPlacementEnds = -41;
constexpr int32_t kPlacementEven = -42;
constexpr int32_t kPlacementTouching = -43;
constexpr int32_t kPlacementSpaced = -46;
// Axle Flags that take a wheel off the secondary steering, and their direction bits.
constexpr uint32_t kOnlyInDirections = 1;
constexpr uint32_t kExceptInDirections = 2;
constexpr uint32_t kForwardBit = 8;
constexpr uint32_t kReverseBit = 16;
constexpr uint32_t kSecondarySteeringBits = 0x1C000;

// The unit's pitch and roll at a point, as the ground under the vehicle set them (0 on a plan path).
void UnitVerticalAngles(const UnitLocation &location, double *first, double *second) {
  *first = location.Slope;
  *second = location.Tilt;
}

// The lateral offset of wheel n of the axle (step 3): the outermost wheel at half the span, then inwards
// by the spacing; the second half mirrored.
double LateralOffset(const SpineAxle &axle, int32_t category, int32_t n) {
  const int32_t w = axle.TotalWheels;
  double spacing = 0.0, span = 0.0;
  if (category == kCategoryRail || axle.WheelPlacement == kPlacementEven || axle.WheelPlacement == kPlacementTouching) {
    if (category == kCategoryRail) spacing = w >= 2 ? axle.Track / (w - 1) : 0.0;
    else if (axle.WheelPlacement == kPlacementEven) spacing = w >= 2 ? (axle.Track - axle.TyreWidth) / (w - 1) : 0.0;
    else spacing = axle.TyreWidth;
    span = (w - 1) * spacing;
  } else {
    spacing = axle.WheelPlacement == kPlacementSpaced ? axle.WheelSpacing : axle.TyreWidth;
    span = axle.Track - axle.TyreWidth;
  }
  const double half = span / 2.0;
  return n <= w / 2 ? half - (n - 1) * spacing : (w - n) * spacing - half;
}

// The turning angle of unit u at point (step 5), positive to the left.
double TurningAngle(PathHeader *path, PathPoint *point, int32_t u) {
  SpineVehicle *v = path->SpineVehicle;
  const int32_t steered = v->SteeredSpineUnit;
  if (u == steered) return point->PhysicalSteeringAngle;
  UnitLocation *units = PathPointUnits(point);
  auto *next = NextRecord(point);
  auto *previous = PrevRecord(point);
  if (!next && !previous) {
    if (steered < 0) return 0.0;
    const int32_t toward = u > steered ? u - 1 : u + 1;
    return modAngle(units[toward].Angle - units[u].Angle);
  }
  const UnitLocation &a = next ? units[u] : PathPointUnits(previous)[u];
  const UnitLocation &b = next ? PathPointUnits(next)[u] : units[u];
  sPoint centre;
  if (CalcCenterOfTurn(a.EFCutInPtOffset, &a, &b.Point, &centre) != 0) return 0.0;
  const double distance = PlanDistance(units[u].Point, centre);
  if (distance <= 0.0) return 0.0;
  // Rounding can carry the ratio just past 1 on a tight turn.
  const double t = std::asin(std::clamp(units[u].EFCutInPtOffset / distance, -1.0, 1.0));
  const sPoint ahead = PointAlong(units[u].Point, 1.0, units[u].Angle + GEN_PI);
  return SideOfLine(&units[u].Point, &ahead, &centre) >= 0 ? std::fabs(t) : -std::fabs(t);
}

}  // namespace

int32_t GetWheelInfo(PathPoint *point, SpineVehicle *vehicle, const SpineAxle *axle, int32_t unitIndex,
                     int32_t axleNumber, int32_t subAxle, int32_t wheel, double *angle, sPoint *points,
                     PathHeader *groundPath, int32_t count) {
  if (!points || count < 2) return -1;
  for (int32_t i = 0; i < count; ++i) points[i] = sPoint{0.0, 0.0, 0.0};
  if (angle) *angle = 0.0;
  auto *path = point ? static_cast<PathHeader *>(point->Header.Owner) : nullptr;
  if (!point || !vehicle || !axle || !path || unitIndex < 0 || unitIndex >= vehicle->NumberOfSpines) return -1;
  const SpineUnit &unit = SpineVehicleUnits(vehicle)[unitIndex];
  const UnitLocation &location = PathPointUnits(point)[unitIndex];

  // Steps 2 to 4: the pivot and the wheel's offset from it in the unit's frame.
  const bool frontSet = axleNumber <= unit.TotalAxlesFront;
  const double setPivot = frontSet ? unit.FrontAxlePivotOffset : unit.RearAxlePivotOffset;
  const int32_t category = frontSet ? unit.AxleCategoryFront : unit.AxleCategoryRear;
  const double w = LateralOffset(*axle, category, wheel);
  const bool firstHalf = wheel <= axle->TotalWheels / 2;
  const double x = axle->Offset.x;
  sPoint pivot{0.0, 0.0, 0.0}, offset{0.0, 0.0, 0.0};
  switch (axle->Type) {
    case kAxleAckerman:
    case kAxleDrawbarFixed:
      if (axle->WheelPlacement == kPlacementTouching || axle->WheelPlacement == kPlacementEven) {
        pivot = sPoint{x, w, 0.0};
      } else {
        const double stub = firstHalf ? axle->StubAxleLength : -axle->StubAxleLength;
        pivot = sPoint{x, w - stub, 0.0};
        offset = sPoint{0.0, stub, 0.0};
      }
      break;
    case kAxleAckermanUndercarriage:
    case kAxleUndercarriageFixed:
    case kAxleFixed: pivot = sPoint{x, w, 0.0}; break;
    case kAxlePendel: {
      double sum = 0.0, before = 0.0;
      for (int32_t i = 1; i < std::min(axle->TotalSubaxles, kSpineAxleSlots); ++i) {
        sum += axle->SubaxleSpacing[i];
        if (i < subAxle) before += axle->SubaxleSpacing[i];
      }
      pivot = sPoint{x, sum / 2.0 - before, 0.0};
      offset = sPoint{0.0, w, 0.0};
      break;
    }
    case kAxleTandemBogies: {
      const double side = frontSet ? -1.0 : 1.0;
      pivot = sPoint{x + axle->BogiePivotOffset + side * (axle->TotalBogieAxles - 1) * axle->BogieAxleSpacing / 2.0, 0.0, 0.0};
      offset = sPoint{x + side * (subAxle - 1) * axle->BogieAxleSpacing - pivot.x, w, 0.0};
      break;
    }
    default:
      pivot = sPoint{setPivot, 0.0, 0.0};
      offset = sPoint{x - setPivot, w, 0.0};
      break;
  }
  // A guided bogie turns about its guide point by the bogie angle that the guided stepper stored with the
  // point, which puts its axles on the track: its wheels are placed with that angle, not with one worked
  // out from a centre of turn, so that they stand on the rails.
  const bool guided = (frontSet ? unit.AxleClassificationFront : unit.AxleClassificationRear) == kGuidedSet;
  if (guided) {
    const double guide = frontSet ? unit.FrontGuidOffset : unit.RearGuidOffset;
    offset = sPoint{pivot.x + offset.x - guide, pivot.y + offset.y, 0.0};
    pivot = sPoint{guide, 0.0, 0.0};
  }
  points[0] = pivot;
  points[1] = offset;

  // Steps 5 and 6: the wheel's steering.
  const PathSection *section = point->Section ? point->Section : static_cast<PathSection *>(path->Sections.Head);
  const uint32_t directionBit = section && section->Direction ? kReverseBit : kForwardBit;
  const uint32_t flags = axle->Flags;
  bool offSecondary = false;
  if (flags & kOnlyInDirections) offSecondary = !(flags & directionBit);
  else if (flags & kExceptInDirections) offSecondary = (flags & directionBit) != 0;
  double steering = 0.0;
  if (guided) {
    steering = frontSet ? location.FrontBogieAngle : location.RearBogieAngle;
  } else if (offSecondary || unit.MaxVirtualSecondarySteeringAngle == 0.0 || !(point->StatusFlags & kSecondarySteeringBits)) {
    // Square to the line from the unit's centre of turn, which lies on the cut-in line, to the pivot.
    const double t = TurningAngle(path, point, unitIndex);
    const double c = location.EFCutInPtOffset;
    if (t != 0.0 && c != 0.0 && std::isfinite(t)) {
      const double s = t > 0.0 ? 1.0 : -1.0;
      const double cy = -c / std::tan(t);
      steering = modAngle(std::atan2(s * (pivot.x - c), s * (cy - pivot.y)) - GEN_PI);
    }
    if ((flags & kExceptInDirections) && !(flags & kOnlyInDirections) && (flags & directionBit)) steering = 0.0;
  } else if (const double v = point->VirtualSecondarySteeringAngle; v != 0.0) {
    const double r = unit.EFAxleOffset / std::tan(v);
    steering = GEN_HALF_PI - std::atan2(-r - pivot.y, -pivot.x);
    if (-r < 0.0) steering += GEN_PI;
    steering = modAngle(steering);
  }
  if (unit.LinkedWheelAngleLimited && !guided)
    steering = std::clamp(steering, -std::fabs(unit.MaxLinkedWheelAngle), std::fabs(unit.MaxLinkedWheelAngle));
  if (angle) *angle = steering;
  if (count < 4) return 1;

  // Step 7: the pivot and the wheel centre in drawing coordinates.
  double first = 0.0, second = 0.0;
  UnitVerticalAngles(location, &first, &second);
  const double radius = axle->TyreDiameter / 2.0;
  const double px = std::cos(first) * pivot.x - std::sin(first) * radius;
  const double py = pivot.y - std::sin(second) * radius;
  points[2] = PointAlong(location.Point, std::hypot(px, py), location.Angle + std::atan2(py, px));
  const double turn = guided || unit.AxleTypeRear == kAxleBogie ? steering : 0.0;
  points[3] = PointAlong(points[2], std::hypot(offset.x, offset.y), location.Angle + std::atan2(offset.y, offset.x) + turn);
  if (!groundPath) return 1;

  // Step 8: standing on the ground.
  auto *entity = reinterpret_cast<MelbrinCadEntity *>(groundPath);
  double ground = 0.0;
  const int32_t found = GetGroundElevationAtPoint(nullptr, entity, 0, 0, &points[3], &ground, 0.0, false);
  if (found != 1) return found < 0 ? found : -1;
  if (axle->WheelPlacement == kPlacementEnds && axle->TotalWheels > 2) {
    const int32_t w2 = axle->TotalWheels;
    const int32_t from = firstHalf ? 1 : w2 / 2 + 1, to = firstHalf ? w2 / 2 : w2;
    for (int32_t n = from; n <= to; ++n) {
      if (n == wheel) continue;
      sPoint other[4];
      double ignored = 0.0, height = 0.0;
      if (GetWheelInfo(point, vehicle, axle, unitIndex, axleNumber, subAxle, n, &ignored, other, nullptr, 4) != 1) continue;
      if (GetGroundElevationAtPoint(nullptr, entity, 0, 0, &other[3], &height, 0.0, false) != 1) continue;
      height += std::sin(first) * std::abs(n - wheel) * axle->TyreWidth;
      ground = std::max(ground, height);
    }
  }
  points[3].z = ground + radius;
  return 1;
}
