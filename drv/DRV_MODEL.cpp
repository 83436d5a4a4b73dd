/*
** Path model values and vehicle bearings (see DRV_MODEL.h). CalculatedModelMode records are allocated
** under the source tag "drv/DRV_PATH", as every path record is, sized for the vehicle's unit count and
** made again when the vehicle grows.
*/
#include "drv/DRV_MODEL.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_TURNRAD.h"
#include "general/GEN_POINTS.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Turns the settings of a path model into the values that driving works with, one record per
// direction of travel (index 0 forwards, 1 in reverse). CalculateModelValues leads: it scales
// lengths, settles which units are active, has SteeredUnitValues and StepRate fill the lock, its
// limits and the rate per step, and then has CalculatePathPointOffsets put the path location point
// into the same records. The bearing functions read the calculation mode or the point's steering
// angle. SetSectionModelSettings changes a section's settings, splitting the model where earlier
// sections share it, and runs the calculation again.
constexpr const char *kSource = "drv/DRV_PATH";

// A factor of 0 counts as 1; otherwise every length scaled with it would collapse to 0.
double Factor(const PathHeader *path) {
  const double f = path->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}

double UnitFactor(const ScalingUnitDetails *units) { return units && units->Factor != 0.0 ? units->Factor : 1.0; }

// The integer division drops the fraction of a degree before the conversion: 35500 becomes 35
// degrees, about 0.611 radians, and not 35.5.
double WholeDegreesInRadians(int32_t thousandths) { return double(thousandths / 1000) * GEN_PI / 180.0; }

// The radius mode and shapes flag of a LimitSteeringRadiusBasis.
void RadiusBasis(int32_t basis, int32_t *mode, int32_t *shapes) {
  *shapes = basis == -4 || basis == -5;
  *mode = basis == -2 || basis == -5 ? 2 : (basis == -3 ? 4 : 3);
}

// Returns the direction's record, reusing it while it is large enough. The size allows units + 1
// doubles behind the fixed part, so three units need 32 bytes more than the structure. A reused
// record still holds its earlier values, and the result is null when the allocation fails.
CalculatedModelMode *ModeRecord(PathHeader *path, PathModel *model, int32_t d, int32_t units) {
  const int32_t size = int32_t(sizeof(CalculatedModelMode)) + (units + 1) * int32_t(sizeof(double));
  // A reference to the model's own pointer, so releasing and allocating below update the model
  // directly.
  CalculatedModelMode *&mode = model->CalculatedSteering[d];
  if (mode && std::abs(mode->Header.AllocatedSize) < size) {
    RELEASE_RECORD(mode);
    // Cleared before the new allocation so that the model is not left pointing at the released
    // record.
    mode = nullptr;
  }
  if (!mode) mode = static_cast<CalculatedModelMode *>(AllocateMemory(STRUCTID_CalculatedModelMode, size, kSource, __LINE__));
  if (mode) mode->Header.Owner = path;
  return mode;
}

// Lowers the factor to |angle / lock| when that ratio is smaller (a lock of 0 lowers nothing).
void Lower(double *factor, double angle, double lock) {
  // Also avoids a division by zero. Because the factor can only go down, several limits combine to
  // the strictest one in whatever order they are applied: 0.35 on a lock of 0.70 gives 0.5, and a
  // later ratio of 0.8 leaves it there.
  if (lock == 0.0) return;
  *factor = std::min(*factor, std::fabs(angle / lock));
}

// Fills the lock, the limits and the lock rate of one direction. The limits are all expressed as a
// share of the full lock and the smallest share wins. The caller must have checked that the
// vehicle exists and that its steered unit index lies within the unit count, since neither is
// tested here.
void SteeredUnitValues(PathHeader *path, PathModel *model, int32_t d, CalculatedModelMode *mode) {
  SpineVehicle *v = path->SpineVehicle;
  const int32_t s = v->SteeredSpineUnit;
  const double f = Factor(path);
  const double speed = ModelDirectionSpeed(model, d);
  const SteeringAndPathUnitOffsetDetails &dir = model->SteeringAndPathUnitOffset[d];
  // The radius limits and the centre line radius are worked out at a path point, so they are left
  // out while the path has none.
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  // The geometry writes its results into the unit: it works on a copy, the vehicle keeps its own.
  auto unit = std::make_unique<SpineUnit>(SpineVehicleUnits(v)[s]);
  // The user's lock is the fallback; the virtual angle replaces it only when the steering geometry
  // succeeds.
  mode->MaxLockAngle = unit->UserMaxLockAngle;
  double virtualAngle = 0.0;
  if (CalcUnitSteeringGeometry(path->VehicleData, unit.get(), v->DBUToDUFactor, speed, nullptr, nullptr, &virtualAngle) == 1)
    mode->MaxLockAngle = virtualAngle;
  const double lock = mode->MaxLockAngle;
  double factor = 1.0;
  if (model->LimitSteeringMode & 2) Lower(&factor, WholeDegreesInRadians(model->LimitSteeringAngle), lock);
  if ((model->LimitSteeringMode & 4) && last) {
    int32_t radiusMode = 3, shapes = 0;
    RadiusBasis(model->LimitSteeringRadiusBasis, &radiusMode, &shapes);
    double a = 0.0;
    // When no steering angle can be found for the radius, the limit is passed over and the factor
    // stays as it was.
    if (CalcSteeringAngle(path, model, d, 2, radiusMode, shapes, model->LimitSteeringRadius * f, &a, 0) == 1)
      Lower(&factor, a, lock);
  }
  // The percentage is stored in hundredths, so 7500 gives 0.75. This limit needs no lock angle and
  // therefore applies even when the lock is 0.
  if (model->LimitSteeringMode & 1) factor = std::min(factor, std::fabs(model->LimitSteeringPercent / 10000.0));
  if (model->LimitForDynamics) {
    mode->DynamicsSideFrictionFactor = model->DynamicsSideFrictionFactor / 1000.0;
    mode->DynamicsSuperElevation = model->DynamicsSuperElevation / 1000.0;
    mode->DynamicsMinSpeed = model->DynamicsMinSpeed * UnitFactor(dir.SpeedUnits);
    mode->DynamicsMinRadius = model->DynamicsMinRadius * f;
    mode->DynamicsRadiusOffset = model->DynamicsRadiusOffset * f;
  }
  if (mode->DynamicsMinRadius != 0.0 && dir.SpeedInUnits >= mode->DynamicsMinSpeed - 1e-11 && last) {
    int32_t radiusMode = 2;
    double radius = mode->DynamicsMinRadius - mode->DynamicsRadiusOffset;
    // The flags choose which radius the minimum is measured to. With a minimum of 20 and an offset
    // of 1.5 the steering angle is sought for 18.5 by default, 20 with bit 16 and 21.5 with bit
    // 32; bit 16 wins when both are set.
    if (model->DynamicsFlags & 16) {
      radiusMode = 4;
      radius = mode->DynamicsMinRadius;
    } else if (model->DynamicsFlags & 32) {
      radiusMode = 3;
      radius = mode->DynamicsMinRadius + mode->DynamicsRadiusOffset;
    }
    double a = 0.0;
    if (CalcSteeringAngle(path, model, d, 2, radiusMode, 0, radius, &a, 0) == 1 && a != 0.0) Lower(&factor, a, lock);
  }
  mode->MaximumLockFactor = factor;
  if (last) {
    // The distance between the steered axle and the cut-in point divided by the sine of the
    // limited lock: 6 at 30 degrees gives 12. Without a usable sine the distance itself is stored,
    // which avoids dividing by zero.
    const double arm = std::fabs(SpineVehicleUnits(v)[s].EFSteeredAxleOffset - PathPointUnits(last)[s].EFCutInPtOffset);
    const double sine = std::sin(factor * lock);
    mode->MinCenterLineRadius = sine != 0.0 ? arm / sine : arm;
  }
  mode->MaxLtoLAngle = 2.0 * lock;
  const double time = SpineVehicleUnits(v)[s].LtoLTime[0];
  // A lock-to-lock turn of 1.4 radians in 4 time units gives 0.35. Without a time, a full turn is
  // used, which is more than any ordinary lock needs.
  mode->SteeringLockRate = time != 0.0 ? mode->MaxLtoLAngle / time : GEN_TWO_PI;
}

// The per-step lock rate of direction d; 0 when the mode gives none.
double StepRate(const PathModel *model, int32_t d, const CalculatedModelMode *mode) {
  const SteeringAndPathUnitOffsetDetails &dir = model->SteeringAndPathUnitOffset[d];
  const double interval = model->StorageInterval;
  if (dir.SelectedMode == 2) {
    const double distance = dir.LtoLDistanceInUnits * UnitFactor(dir.LtoLUnits);
    // Spreads the lock-to-lock turn over the steps in the distance: 1.4 radians over 7 with an
    // interval of 0.5 is 14 steps of 0.1. The 0 returned for a missing distance or interval tells
    // CalculateModelValues to switch the calculation mode off.
    return distance > 0.0 && interval > 0.0 ? mode->MaxLtoLAngle / (distance / interval) : 0.0;
  }
  if (dir.SelectedMode == 1) {
    const double speed = dir.SpeedInUnits * UnitFactor(dir.SpeedUnits);
    // Speed divided by interval is the number of steps per time unit, so a lock rate of 0.35 at
    // speed 5 and interval 0.5 allows 0.035 per step.
    return speed > 0.0 && interval > 0.0 ? mode->SteeringLockRate / (speed / interval) : 0.0;
  }
  return GEN_TWO_PI;
}

}  // namespace

// May release the old record when the unit count has grown, so a pointer fetched earlier must not
// be used after this call. The direction must be 0 or 1.
CalculatedModelMode *CalculatedModelModeRecord(PathHeader *path, PathModel *model, int32_t direction, int32_t units) {
  return ModeRecord(path, model, direction, units);
}

// Run this after any change to the model's settings or its place in the list. The direction
// records have to exist before the path point offsets are worked out, as those are written into
// them.
void CalculateModelValues(PathHeader *path, PathModel *model) {
  if (!path || !model) return;
  const double f = Factor(path);
  model->StorageIntervalInDU = model->StorageInterval * f;
  model->MaxDriveToErrorInDU = model->MaxDriveToError * f;
  // Rounds to the nearest whole step: 100 / 0.3 gives 333. The clamp comes before the cast because
  // converting a double outside the int32_t range is undefined.
  model->MaxPathSectionSteps =
      model->StorageInterval > 0
          ? int32_t(std::clamp(std::floor(double(model->MaxPathSectionLength) / model->StorageInterval + 0.5), -2147483648.0, 2147483647.0))
          : 0;
  // A model that is not in this path's list has no predecessor to inherit from.
  PathModel *previous = model->Header.OwnerList == &path->Models ? PrevRecord(model) : nullptr;
  // Once an earlier model has set this value, a later one can lower it but not raise or clear it:
  // after 3, a model with 0 or 4 gets 3, while 2 stays. As the predecessor's stored value is read,
  // a change travels along the list only if models are recalculated in list order.
  if (previous && previous->FirstParckedUnit > 0 &&
      !(model->FirstParckedUnit > 0 && model->FirstParckedUnit < previous->FirstParckedUnit))
    model->FirstParckedUnit = previous->FirstParckedUnit;
  SpineVehicle *v = path->SpineVehicle;
  const int32_t count = PathUnitCount(path);
  model->LastActiveSpineUnit = count;
  if (model->FirstParckedUnit > 0 && count > 0) {
    const SpineUnit *units = SpineVehicleUnits(v);
    int32_t i = 0;
    // Neighbouring spine units with the same UnitOMID count as one. For the ids 7, 7, 8, 9 and a
    // setting of 2, the first pass ends at index 2 and the second at 3, so three units stay
    // active.
    for (int32_t library = 0; library < model->FirstParckedUnit && i < count; ++library) {
      const int32_t omid = units[i++].UnitOMID;
      while (i < count && units[i].UnitOMID == omid) ++i;
    }
    model->LastActiveSpineUnit = std::min(i, count);
  }
  for (int32_t d = 0; d < 2; ++d) {
    CalculatedModelMode *mode = ModeRecord(path, model, d, count);
    if (!mode) continue;
    const SteeringAndPathUnitOffsetDetails &dir = model->SteeringAndPathUnitOffset[d];
    mode->SelectedMode = dir.SelectedMode;
    mode->CalculationMode = dir.SelectedMode;
    // These are reset because a reused record still carries the results of the last calculation.
    mode->SteeringLockRate = 0.0;
    mode->MaxLockAngle = 0.0;
    mode->MaximumLockFactor = 1.0;
    const bool steered = v && v->SteeredSpineUnit >= 0 && v->SteeredSpineUnit < count;
    if (steered) SteeredUnitValues(path, model, d, mode);
    if (!steered) {
      mode->MaxStepAngularRate = GEN_TWO_PI;
      continue;
    }
    double rate = StepRate(model, d, mode);
    // Mode 0 is also what GetVehiclesBearing looks for when it decides to leave the steering angle
    // out of the bearing.
    if (rate == 0.0) {
      mode->CalculationMode = 0;
      rate = GEN_TWO_PI;
    } else if (dir.SelectedMode == 1 || dir.SelectedMode == 2) {
      const int32_t percent = model->LimitSteeringLockRatePercent;
      // Hundredths of a percent again: 5000 halves the rate. Values of 0 and below or of 10000 and
      // above leave it unchanged.
      if ((model->LimitSteeringMode & 8) && percent > 0 && percent < 10000) rate *= percent / 10000.0;
    }
    mode->MaxStepAngularRate = rate;
  }
  CalculatePathPointOffsets(path, model);
  path->HostData.LinkedFlags |= LINKED_ChangeMark | LINKED_Changed;
}

// Works out, for each direction, where on the vehicle the path location point lies. Forward travel
// measures on the first unit and reverse on the last. Without units, it returns 1 and leaves the
// stored offsets alone.
int32_t CalculatePathPointOffsets(PathHeader *path, PathModel *model) {
  if (!path || !model) return -1;
  const int32_t count = PathUnitCount(path);
  model->PathUnitNumber[0] = 0;
  model->PathUnitNumber[1] = count > 0 ? count - 1 : 0;
  SpineVehicle *v = path->SpineVehicle;
  if (count < 1) return 1;
  const int32_t s = v->SteeredSpineUnit;
  // Types 30 and 31 use the pilot position, which is accepted only if the steered unit is the one
  // at this end of the vehicle. Otherwise the model's setting itself is changed to the body end,
  // so the earlier choice is lost.
  if (s != 0 && (model->PathUnitOffsetType[0] == 30 || model->PathUnitOffsetType[0] == 31)) model->PathUnitOffsetType[0] = 10;
  if (s != count - 1 && (model->PathUnitOffsetType[1] == 30 || model->PathUnitOffsetType[1] == 31))
    model->PathUnitOffsetType[1] = 20;
  auto *firstPoint = static_cast<PathPoint *>(path->Points.Head);
  PathPoint *reference = firstPoint;
  // Critical points depend on the vehicle's position, so a later model is measured where its first
  // section starts, or at the path's last point if that section has no start yet.
  if (model != path->Models.Head && model->FirstSection)
    reference = model->FirstSection->StartPoint ? model->FirstSection->StartPoint : static_cast<PathPoint *>(path->Points.Tail);
  const double f = Factor(path);
  for (int32_t d = 0; d < 2; ++d) {
    const SpineUnit &u = SpineVehicleUnits(v)[model->PathUnitNumber[d]];
    const int32_t type = model->PathUnitOffsetType[d];
    const bool left = model->PathUnitOffsetTypePosition[d] == 10;
    double x = 0.0, y = 0.0;
    switch (type) {
      case 10: x = u.BodyMinX; break;
      case 11: x = u.MinFrontAxleOffset; break;
      case 12: x = u.MinFrontAxleOffset; y = u.MaxFrontTrack / 2.0; if (left) y = -y; break;
      case 14: x = u.CalculatedEFAO; break;
      case 20: x = u.BodyMaxX; break;
      case 21: x = u.MaxRearAxleOffset; break;
      case 22: x = u.MinRearAxleOffset; y = u.MaxRearTrack / 2.0; if (left) y = -y; break;
      case 23: x = u.RearCouplingOffset; break;
      case 24: x = u.CalculatedERAO; break;
      case 30: x = v->PilotOffsetX; y = v->PilotOffsetY; break;
      case 31: x = v->PilotOffsetX; break;
      case 40: x = model->PathUnitOffsetX[d] * f; y = model->PathUnitOffsetY[d] * f; break;
      case 50: case 51: case 52: case 53: {
        CriticalPoints points;
        // Taken from the steered unit, whatever unit this direction otherwise measures on. If the
        // calculation fails, the offset stays at 0, 0.
        if (s >= 0 && reference && CalcUnitCriticalPoints(path, reference, s, type >= 52, 0, &points) == 1) {
          const sPoint &p = (type == 50 || type == 52) ? points.NearestPoint : points.FarthestPoint;
          x = p.x;
          y = left ? p.y : -p.y;
        }
        break;
      }
      default: break;
    }
    // Left is negative y. With a factor of 1, a left front wheel at half a track of 2.0 lies at
    // -1.0, and a further 0.5 to the left makes it -1.5.
    if (model->PathUnitOffsetDirection[d] == 1) y -= model->PathUnitOffsetLeft[d] * f;
    else if (model->PathUnitOffsetDirection[d] == 2) y += model->PathUnitOffsetRight[d] * f;
    // Stored as length and angle, so x 3 and y 4 become a length of 5. A direction whose record
    // could not be allocated is passed over.
    if (CalculatedModelMode *mode = model->CalculatedSteering[d]) {
      sPolarPoint polar;
      XYZToPolar(x, y, 0.0, &polar);
      mode->PathLocationPointLength = polar.length;
      mode->PathLocationPointXYAngle = polar.angle;
      mode->PathLocationPointXZAngle = 0.0;
      mode->PathLocationPointYZAngle = 0.0;
    }
  }
  return 1;
}

// Answers with bit masks. Without a path it gives a fixed general answer; a path without a vehicle
// gets 0 in all three.
int32_t WhatModelOverridesAreAllowed(PathHeader *path, uint32_t *oneOff, uint32_t *nonDirectional,
                                     uint32_t *directional) {
  uint32_t w[3] = {0, 0, 0};
  if (!path) {
    w[1] = 1;
    w[2] = 1 | 2 | 4 | 8;
  } else if (SpineVehicle *v = path->SpineVehicle) {
    if (v->SteeredSpineUnit >= 0) w[0] = w[1] = w[2] = 1;
    for (int32_t i = 0; i < v->NumberOfSpines; ++i) {
      const SpineUnit &u = SpineVehicleUnits(v)[i];
      auto axles = [&](const SpineAxle *set, int32_t total) {
        // Axle slots are counted from 1, and the cap keeps a too large total from reading beyond
        // the array.
        for (int32_t a = 1; a <= std::min(total, kSpineAxleSlots - 1); ++a) {
          if (set[a].Flags & 4) w[2] |= 2;
          if (set[a].Flags & 1) w[2] |= 4;
        }
      };
      axles(u.FrontAxles, u.TotalAxlesFront);
      axles(u.RearAxles, u.TotalAxlesRear);
      if (u.TotalLinkages > 0) w[2] |= 8;
    }
  }
  if (oneOff) *oneOff = w[0];
  if (nonDirectional) *nonDirectional = w[1];
  if (directional) *directional = w[2];
  return 1;
}

// The direction in which the vehicle is heading at a point. A missing point or vehicle gives 0.0,
// which is also a valid bearing, so callers that must tell them apart have to check first.
double GetVehiclesBearing(PathHeader *path, PathSection *section, PathPoint *point, int32_t flag) {
  const int32_t count = PathUnitCount(path);
  if (!point || count < 1) return 0.0;
  const int32_t d = section && section->Direction ? 1 : 0;
  SpineVehicle *v = path->SpineVehicle;
  const int32_t s = v->SteeredSpineUnit;
  const int32_t reference = d ? count - 1 : s;
  UnitLocation *units = PathPointUnits(point);
  if (reference == s && s >= 0) {
    const SpineUnit &u = SpineVehicleUnits(v)[s];
    const CalculatedModelMode *mode = section && section->Model ? section->Model->CalculatedSteering[d] : nullptr;
    const bool rateless = mode && mode->CalculationMode < 1;
    // The steering angle counts only when the steered wheels are at the leading end: front-steered
    // going forwards or rear-steered in reverse.
    const bool leads = d ? u.RearSteered != 0 : u.RearSteered == 0;
    if (!flag && !rateless && leads) {
      // A unit's angle runs from front to rear, hence the half turn added for forward travel. With
      // an angle of pi and 0.1 of steering, a front-steered unit heads at 0.1 after the reduction.
      double b = units[s].Angle + (u.RearSteered ? -point->PhysicalSteeringAngle : point->PhysicalSteeringAngle);
      if (!d) b += GEN_PI;
      return modAngle(b);
    }
  }
  const int32_t r = reference >= 0 ? reference : 0;
  return d ? units[r].Angle : modAngle(units[r].Angle + GEN_PI);
}

// Unlike GetVehiclesBearing, this stays with the steered unit in both directions and includes the
// steering angle whatever the calculation mode. A missing section counts as forwards.
double GetSteeredUnitTravelBearing(PathHeader *path, PathSection *section, PathPoint *point) {
  const int32_t count = PathUnitCount(path);
  if (!point || count < 1 || path->SpineVehicle->SteeredSpineUnit < 0) return 0.0;
  const int32_t s = path->SpineVehicle->SteeredSpineUnit;
  const SpineUnit &u = SpineVehicleUnits(path->SpineVehicle)[s];
  double b = PathPointUnits(point)[s].Angle + (u.RearSteered ? -point->PhysicalSteeringAngle : point->PhysicalSteeringAngle);
  if (!section || !section->Direction) b += GEN_PI;
  return modAngle(b);
}

// Measures on the first unit, not on the one named by SteeredSpineUnit, along the unit's angle
// from its front point.
int32_t GetSteeredAxlePoint(PathHeader *path, const void *, PathPoint *point, sPoint *out) {
  if (!point || !out || PathUnitCount(path) < 1) return -1;
  const UnitLocation &u = PathPointUnits(point)[0];
  VectorEnd(&u.Point, SpineVehicleUnits(path->SpineVehicle)[0].EFSteeredAxleOffset, u.Angle, out);
  return 1;
}

int32_t SetSectionModelSettings(PathHeader *path, PathSection *section, const PathModel *settings) {
  if (!path || !section || !settings) return -1;
  PathModel *model = section->Model ? section->Model : static_cast<PathModel *>(path->Models.Tail);
  if (!model) return -1;
  section->Model = model;
  // Equal settings end here, so repeated calls do not pile up identical models.
  if (CompareModelSettings(settings, model) == 1) return 1;
  if (model->FirstSection != section) {
    // Earlier sections keep their settings: the section and those after it on the same model move.
    PathModel *own = CreatePathModel(path, model);
    if (!own) return -1;
    // The new model must directly follow the one it was split from, because CalculateModelValues
    // inherits from the predecessor in the list.
    RemoveFromList(own);
    InsertIntoListAfterNode(own, model, &path->Models.Head, &path->Models.Tail);
    own->FirstSection = section;
    // With sections 1 to 5 on one model and a call for section 3, sections 1 and 2 keep the old
    // model and 3 to 5 move. The walk stops at the first section on a different model.
    for (PathSection *s = section; s && s->Model == model; s = NextRecord(s)) s->Model = own;
    model = own;
  }
  CopyModelSettings(model, settings);
  // Comes after the list position, first section and settings are in place, since the calculation
  // reads all three.
  CalculateModelValues(path, model);
  return 1;
}
