/*
** What the path benchmarks share: a temporary path of a factory vehicle in metres, at a storage interval
** of 0.25 m, with its model set to speed-dependent transition curves at 2 m/s, ready for sections.
*/
#pragma once
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

// The path (null when it cannot be made); the caller drops it with DropPath. vehicle must outlive it.
inline PathHeader *NewBenchPath(const TestVehicle &vehicle) {
  PathHeader *path = nullptr;
  if (CreatePath(1, 0, 1.0, 0, nullptr, &path) != 1 || !path) return nullptr;
  path->HostData.DBUnitToDwgDistanceFactor = 1e-6;  // metres per library unit
  SetPathVehicle(path, vehicle.library, vehicle.vehicle);
  auto *model = static_cast<PathModel *>(path->Models.Head);
  model->StorageInterval = 250000;
  model->MaxDriveToError = 100;
  model->MaxPathSectionLength = 250000000;
  for (SteeringAndPathUnitOffsetDetails &d : model->SteeringAndPathUnitOffset) {
    d.SelectedMode = 1;
    d.SpeedInUnits = 2.0e6;
  }
  CalculateModelValues(path, model);
  return path;
}
