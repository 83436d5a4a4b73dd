// Model values: steps per section, parked units, lock factor and rates, path location points and the
// overrides a vehicle allows.
#include "PathFixture.h"

#include "clay/CLAY_UNITS.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

TEST_F(PathTest, StepsPerSectionRoundHalvesUp) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->StorageInterval = 1000;
  for (auto [length, steps] : {std::pair{333400, 333}, std::pair{2500, 3}, std::pair{2499, 2}, std::pair{0, 0}}) {
    m->MaxPathSectionLength = length;
    CalculateModelValues(p, m);
    EXPECT_EQ(m->MaxPathSectionSteps, steps) << length;
  }
  EXPECT_DOUBLE_EQ(m->StorageIntervalInDU, 1000 * kMetresPerLibraryUnit);
}

TEST_F(PathTest, NoIntervalAndNoSpeedGiveNoRate) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->StorageInterval = 0;
  m->MaxPathSectionLength = 5000;
  m->SteeringAndPathUnitOffset[0].SelectedMode = 1;
  m->SteeringAndPathUnitOffset[0].SpeedInUnits = 0.0;
  m->SteeringAndPathUnitOffset[1].SelectedMode = 2;
  m->SteeringAndPathUnitOffset[1].LtoLDistanceInUnits = 0.0;
  CalculateModelValues(p, m);
  EXPECT_EQ(m->MaxPathSectionSteps, 0);
  for (CalculatedModelMode *mode : m->CalculatedSteering) {
    EXPECT_EQ(mode->CalculationMode, 0);
    EXPECT_EQ(mode->MaxStepAngularRate, 2.0 * kPi);
  }
}

TEST_F(PathTest, LockRatesFromSpeedAndLockToLockDistance) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  SpineUnit &u = SpineVehicleUnits(p->SpineVehicle)[0];
  m->StorageInterval = 500;
  m->SteeringAndPathUnitOffset[0].SelectedMode = 1;
  m->SteeringAndPathUnitOffset[0].SpeedInUnits = 2000.0;
  m->SteeringAndPathUnitOffset[1].SelectedMode = 2;
  m->SteeringAndPathUnitOffset[1].LtoLDistanceInUnits = 8000.0;
  u.LtoLTime[0] = 4.0;
  CalculateModelValues(p, m);
  CalculatedModelMode *f = m->CalculatedSteering[0];
  CalculatedModelMode *r = m->CalculatedSteering[1];
  ASSERT_GT(f->MaxLockAngle, 0.0);
  EXPECT_DOUBLE_EQ(f->MaxLtoLAngle, 2.0 * f->MaxLockAngle);
  EXPECT_DOUBLE_EQ(f->SteeringLockRate, f->MaxLtoLAngle / 4.0);
  EXPECT_DOUBLE_EQ(f->MaxStepAngularRate, f->SteeringLockRate / (2000.0 / 500.0));
  EXPECT_EQ(f->CalculationMode, 1);
  EXPECT_DOUBLE_EQ(r->MaxStepAngularRate, r->MaxLtoLAngle / (8000.0 / 500.0));
  // The lock-rate percentage scales a computed rate.
  m->LimitSteeringMode = 8;
  m->LimitSteeringLockRatePercent = 2500;
  CalculateModelValues(p, m);
  EXPECT_DOUBLE_EQ(f->MaxStepAngularRate, 0.25 * f->SteeringLockRate / 4.0);
  // No lock-to-lock time: the lock rate is 2 pi, and the per-step rate comes from it.
  u.LtoLTime[0] = 0.0;
  m->LimitSteeringMode = 0;
  CalculateModelValues(p, m);
  EXPECT_EQ(f->SteeringLockRate, 2.0 * kPi);
  EXPECT_DOUBLE_EQ(f->MaxStepAngularRate, 2.0 * kPi / 4.0);
}

TEST_F(PathTest, LimitsLowerTheLockFactor) {
  TestVehicle truck = MakeRigidTruck();
  PathHeader *p = MakePath(truck);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->LimitSteeringMode = 3;
  m->LimitSteeringAngle = 20500;  // 20 whole degrees
  m->LimitSteeringPercent = 8000;
  CalculateModelValues(p, m);
  CalculatedModelMode *f = m->CalculatedSteering[0];
  ASSERT_GT(f->MaxLockAngle, 20.0 * kDeg);  // the truck's virtual lock
  EXPECT_DOUBLE_EQ(f->MaximumLockFactor, std::min(20.0 * kDeg / f->MaxLockAngle, 0.8));
  m->LimitSteeringMode = 1;
  CalculateModelValues(p, m);
  EXPECT_DOUBLE_EQ(f->MaximumLockFactor, 0.8);
  // A radius limit lowers it to the steering of that radius.
  m->LimitSteeringMode = 4;
  m->LimitSteeringRadius = 30000000;  // 30 m
  m->LimitSteeringRadiusBasis = -3;   // the steered axle's radius
  CalculateModelValues(p, m);
  double a = 0.0;
  ASSERT_EQ(CalcSteeringAngle(p, m, 0, 2, 4, 0, 30.0, &a, 0), 1);
  EXPECT_NEAR(f->MaximumLockFactor, std::fabs(a / f->MaxLockAngle), 1e-12);
  EXPECT_LT(f->MaximumLockFactor, 1.0);
  // The minimum centre-line radius comes from the last point's cut-in at the limited lock.
  const double arm = std::fabs(SpineVehicleUnits(p->SpineVehicle)[0].EFSteeredAxleOffset -
                               PathPointUnits(Last(p))[0].EFCutInPtOffset);
  EXPECT_NEAR(f->MinCenterLineRadius, arm / std::sin(f->MaximumLockFactor * f->MaxLockAngle), 1e-9);
}

TEST_F(PathTest, ParkedUnitsFollowTheModelBefore) {
  TestVehicle road = MakeRoadTrain();
  PathHeader *p = MakePath(road);
  auto *first = static_cast<PathModel *>(p->Models.Head);
  EXPECT_EQ(first->LastActiveSpineUnit, PathUnitCount(p));
  first->FirstParckedUnit = 2;
  CalculateModelValues(p, first);
  PathModel *second = CreatePathModel(p, first);
  second->FirstParckedUnit = 3;
  CalculateModelValues(p, second);
  EXPECT_EQ(second->FirstParckedUnit, 2);
  second->FirstParckedUnit = 1;
  CalculateModelValues(p, second);
  EXPECT_EQ(second->FirstParckedUnit, 1);
  EXPECT_EQ(second->LastActiveSpineUnit, 1);
  // Two library units of the road train: the tractor and the semitrailer.
  EXPECT_EQ(first->LastActiveSpineUnit, 2);
}

TEST_F(PathTest, PathLocationPoints) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  const SpineUnit *units = SpineVehicleUnits(p->SpineVehicle);
  m->PathUnitNumber[0] = 1;
  m->PathUnitOffsetType[0] = 40;
  m->PathUnitOffsetX[0] = 2000000;
  m->PathUnitOffsetY[0] = 1000000;
  m->PathUnitOffsetDirection[0] = 1;
  m->PathUnitOffsetLeft[0] = 500000;
  m->PathUnitOffsetType[1] = 23;
  CalculatePathPointOffsets(p, m);
  EXPECT_EQ(m->PathUnitNumber[0], 0);  // rewritten: unit 0 forward, the last unit in reverse
  EXPECT_EQ(m->PathUnitNumber[1], 1);
  PathPoint *first = First(p);
  UnitLocation *u = PathPointUnits(first);
  for (int32_t i = 0; i <= 2; ++i) u[i].Angle = 0.5;  // every unit heading 0.5
  CalculateSpinePointsFromAngles(p, first, 1);
  // Forward: (2, 1 - 0.5) in unit 0's frame, turned by its angle.
  const double c = std::cos(0.5), s = std::sin(0.5);
  EXPECT_NEAR(first->FrontPathLocationPoint.x, u[0].Point.x + 2.0 * c - 0.5 * s, 1e-9);
  EXPECT_NEAR(first->FrontPathLocationPoint.y, u[0].Point.y + 2.0 * s + 0.5 * c, 1e-9);
  // Reverse: the semitrailer's rear coupling offset along it.
  EXPECT_NEAR(first->RearPathLocationPoint.x, u[1].Point.x + units[1].RearCouplingOffset * c, 1e-9);
  // A forward pilot offset on a vehicle steered at its second unit is the front of the body.
  p->SpineVehicle->SteeredSpineUnit = 1;
  m->PathUnitOffsetType[0] = 30;
  CalculatePathPointOffsets(p, m);
  EXPECT_EQ(m->PathUnitOffsetType[0], 10);
  p->SpineVehicle->SteeredSpineUnit = 0;
}

TEST_F(PathTest, OverridesAllowed) {
  uint32_t w[3] = {9, 9, 9};
  WhatModelOverridesAreAllowed(nullptr, &w[0], &w[1], &w[2]);
  EXPECT_EQ(w[0], 0u);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[2], 15u);
  TestVehicle linked = MakeLinkedSteeringSemitrailer();
  PathHeader *p = MakePath(linked);
  WhatModelOverridesAreAllowed(p, &w[0], &w[1], &w[2]);
  EXPECT_EQ(w[0], 1u);
  EXPECT_EQ(w[1], 1u);
  EXPECT_EQ(w[2] & 9u, 9u);  // steered, with linkages
  SpineUnit &u = SpineVehicleUnits(p->SpineVehicle)[0];
  u.RearAxles[1].Flags |= 4;  // lifted
  WhatModelOverridesAreAllowed(p, nullptr, nullptr, &w[2]);
  EXPECT_EQ(w[2] & 2u, 2u);
}

TEST_F(PathTest, VehicleBearings) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  PathSection *s = CreatePathSection(p, nullptr, nullptr);
  PathPoint *pt = First(p);
  PathPointUnits(pt)[0].Angle = 0.25;
  PathPointUnits(pt)[1].Angle = 0.5;
  pt->PhysicalSteeringAngle = 0.1;
  s->Model->CalculatedSteering[0]->CalculationMode = 1;
  EXPECT_NEAR(GetVehiclesBearing(p, s, pt, 0), 0.25 + 0.1 + kPi - 2.0 * kPi, 1e-12);
  EXPECT_NEAR(GetVehiclesBearing(p, s, pt, 1), 0.25 + kPi - 2.0 * kPi, 1e-12);
  s->Direction = 1;
  EXPECT_EQ(GetVehiclesBearing(p, s, pt, 0), 0.5);  // the last unit's angle in reverse
  EXPECT_NEAR(GetSteeredUnitTravelBearing(p, s, pt), 0.35, 1e-12);
}

}  // namespace
