// Paths placed for stepping: a factory vehicle's path with every unit in line at a chosen place and
// travel heading, and one section starting there; plus the plane helpers the stepping tests compute
// their own references with.
#pragma once
#include "PathFixture.h"

#include "drv/DRV_MODEL.h"
#include "drv/DRV_STEP.h"

#include <cmath>

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

inline sPoint Along(const sPoint &p, double d, double a) {
  return sPoint{p.x + d * std::cos(a), p.y + d * std::sin(a), 0.0};
}
inline double Dist(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }
inline double Wrap(double a) { return std::remainder(a, 2.0 * kPi); }

// Places and headings the stepping tests run at: near and far from the origin, due east, north, west.
struct Placement {
  sPoint at;
  double heading;  // travel direction
};
inline const Placement kPlacements[] = {
    {{0.0, 0.0, 0.0}, 0.0},
    {{1.0e6, -2.0e6, 0.0}, kPi / 2.0},
    {{-3.0e5, 7.0e5, 0.0}, kPi},
    {{2.5e5, 4.0e5, 0.0}, -2.3},
    {{-8.0e5, -1.0e6, 0.0}, 0.7},
};

class SteppingTest : public PathTest {
 protected:
  // The path's model gets the drawing's default step values (the test's own StorageInterval and
  // MaxPathSectionLength kept); t's
  // path with unit 0's datum at p.at, every unit travelling along p.heading, the start steering
  // (physical and virtual) steering, and one section from there. The section's model has its values.
  PathSection *Place(PathHeader *path, const Placement &p, double steering = 0.0) {
    DefaultStepValues(path);
    PathPoint *first = First(path);
    UnitLocation *u = PathPointUnits(first);
    u[0].Point = p.at;
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) u[i].Angle = Wrap(p.heading + kPi);
    first->PhysicalSteeringAngle = first->VirtualSteeringAngle = steering;
    CalculateCutInOffsets(path, first);
    CalculateSpinePointsFromAngles(path, first, 1);
    PathSection *s = CreatePathSection(path, nullptr, nullptr);
    s->RequestedSteeringAngle = steering;
    return s;
  }
  // The drawing's default model for the path's first model: 0.25 m steps, 0.1 mm to reach a target,
  // 250 m sections, 2 m/s (a StorageInterval and MaxPathSectionLength already set are kept).
  static void DefaultStepValues(PathHeader *path) {
    auto *m = static_cast<PathModel *>(path->Models.Head);
    if (m->StorageInterval == 0) m->StorageInterval = 250000;
    m->MaxDriveToError = 100;
    if (m->MaxPathSectionLength == 0) m->MaxPathSectionLength = 250000000;
    for (SteeringAndPathUnitOffsetDetails &d : m->SteeringAndPathUnitOffset) {
      d.SelectedMode = 1;
      d.SpeedInUnits = 2.0e6;
    }
    CalculateModelValues(path, m);
  }
  // Steering that takes its requested value at once (no lock rate) in both directions.
  static void InstantSteering(PathHeader *path) {
    auto *m = static_cast<PathModel *>(path->Models.Head);
    for (SteeringAndPathUnitOffsetDetails &d : m->SteeringAndPathUnitOffset) d.SelectedMode = 0;
    CalculateModelValues(path, m);
  }
  static SpineUnit &Unit(PathHeader *p, int32_t i) { return SpineVehicleUnits(p->SpineVehicle)[i]; }
  static UnitLocation &Loc(PathPoint *point, int32_t i) { return PathPointUnits(point)[i]; }
  static CalculatedModelMode *Mode(PathSection *s) { return s->Model->CalculatedSteering[s->Direction ? 1 : 0]; }
  // The steered axle point of unit i at point.
  static sPoint Axle(PathHeader *p, PathPoint *point, int32_t i = 0) {
    return Along(Loc(point, i).Point, Unit(p, i).EFSteeredAxleOffset, Loc(point, i).Angle);
  }
  // The cut-in point of unit i at point.
  static sPoint CutIn(PathPoint *point, int32_t i) {
    return Along(Loc(point, i).Point, Loc(point, i).EFCutInPtOffset, Loc(point, i).Angle);
  }
};
