/*
** The spine vehicle (see DRV_SPINEVH.h): its release and the cached entry lookups, and the builder's
** two entry points, which until the builder exists make no vehicle and answer -11 (the status of an
** absent service), so that callers take the path they take when no spine vehicle can be built.
*/
#include "drv/DRV_SPINEVH.h"

#include "clay/CLAY_MEMORY.h"
#include "db/DB_OBJMAP.h"

namespace {

constexpr int32_t kServiceAbsent = -11;

void DropSpineAxleBuffers(SpineAxle &axle) {
  RELEASE_RECORD(axle.Buffer1);
  RELEASE_RECORD(axle.Buffer2);
  axle.Buffer1 = axle.Buffer2 = nullptr;
}

}  // namespace

int32_t BuildSpineVehicle(int32_t, LibraryFileDetails *, int32_t, double, int32_t, SpineVehicle **vehicle,
                          int32_t *, int32_t) {
  if (vehicle) *vehicle = nullptr;
  return kServiceAbsent;
}

int32_t ValidateSpineUnit(LibraryFileDetails *, int32_t, SpineVehicle **vehicle, int32_t, int32_t) {
  if (vehicle) *vehicle = nullptr;
  return kServiceAbsent;
}

int32_t DropSpineVehicle(SpineVehicle **vehicle) {
  if (!vehicle || !*vehicle) return -1;
  SpineVehicle *v = *vehicle;
  SpineUnit *units = SpineVehicleUnits(v);
  // Never past the block, whatever the count says.
  int32_t size = v->Header.AllocatedSize < 0 ? -v->Header.AllocatedSize : v->Header.AllocatedSize;
  int32_t room = size > int32_t(sizeof(SpineVehicle)) ? (size - int32_t(sizeof(SpineVehicle))) / int32_t(sizeof(SpineUnit)) : 0;
  int32_t count = v->NumberOfSpines < room ? v->NumberOfSpines : room;
  for (int32_t i = 0; i < count; ++i) {
    SpineUnit &unit = units[i];
    for (int32_t a = 0; a < kSpineAxleSlots; ++a) {
      DropSpineAxleBuffers(unit.FrontAxles[a]);
      DropSpineAxleBuffers(unit.RearAxles[a]);
    }
    RELEASE_RECORD(unit.Data3D);
    unit.Data3D = nullptr;
    DropsChar(&unit.Animation3dBlockName);
  }
  RELEASE_RECORD(v);
  return 1;
}

ObjectMapEntry *GetSpineUnitsOMEntry(LibraryFileDetails *library, SpineUnit *unit) {
  if (!unit) return nullptr;
  if (!unit->UnitEntry) unit->UnitEntry = FindObjectMapStruct(library, unit->UnitOMID);
  return unit->UnitEntry;
}

ObjectMapEntry *GetSpineVehiclesOMEntry(LibraryFileDetails *library, SpineVehicle *vehicle) {
  if (!vehicle) return nullptr;
  if (!vehicle->VehicleEntry) vehicle->VehicleEntry = FindObjectMapStruct(library, vehicle->VehicleOMID);
  return vehicle->VehicleEntry;
}
