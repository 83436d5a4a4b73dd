/*
** The host modules' binding to the object enabler's exports (see HostEngineExports.h).
*/
#include "HOST/COMMON/HostEngineExports.h"

#include "inc/ObjectEnablerExports.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"

namespace {

// Turns typed host-side calls into calls through a function pointer fetched by name at the moment
// of use. A wrapper hands its export name to the Export template, which asks gLookup and casts the
// untyped answer to the wrapper's function type. The one piece of shared state is gLookup, which
// SetEngineExportLookup swaps for every wrapper at once.
constexpr int32_t kExportAbsent = -11;

void *EngineModuleExport(const char *name) {
  const VdRxModule *engine = vdrxFindModule(u"ostr220_VDX.vdx");
  // A module that is found but has no handle counts as not found, so GetProcAddress is not reached
  // with a null handle.
  return engine && engine->handle ? reinterpret_cast<void *>(GetProcAddress(engine->handle, name)) : nullptr;
}

EngineExportLookup gLookup = &EngineModuleExport;

// The cast accepts whatever address comes back, so the function type and the export name must be
// paired by hand: a mismatch compiles and goes wrong only at the call.
template <typename Fn>
Fn Export(const char *name) {
  return reinterpret_cast<Fn>(gLookup(name));
}

}  // namespace

int32_t EngineRecordOfEntity(const VdDbObject *object, MelbrinCadEntity **record) {
  auto fn = Export<EntityEngineRecordFn>(kExportEntityEngineRecord);
  // A null record can still go with the answer 1, so only the return value tells an entity without
  // a record from a missing export.
  if (record) *record = fn ? fn(object) : nullptr;
  return fn ? 1 : kExportAbsent;
}

int32_t EntityRequiredObject(const VdDbObject *object, int32_t position, VdDbObjectId *id) {
  auto fn = Export<EntityRequiredObjectFn>(kExportEntityRequiredObject);
  return fn ? fn(object, position, id) : kExportAbsent;
}

int32_t SetEntityHardObjectPointers(VdDbObject *object) {
  auto fn = Export<EntitySetHardObjectPointersFn>(kExportEntitySetHardObjectPointers);
  return fn ? fn(object) : kExportAbsent;
}

int32_t SettingsOfSettingsObject(const VdDbObject *object, DrawingSettings **settings) {
  auto fn = Export<SettingsObjectSettingsFn>(kExportSettingsObjectSettings);
  return fn ? fn(object, settings) : kExportAbsent;
}

int32_t JigCloneEntityData(const VdDbObject *source, VdDbObject *target) {
  auto fn = Export<EntityJigCloneDataFn>(kExportEntityJigCloneData);
  return fn ? fn(source, target) : kExportAbsent;
}

VdDbObject *ClonePathEntity(const VdDbObject *object, int32_t realCopy, int32_t copyMode, int32_t requiredObjects) {
  auto fn = Export<PathEntityCloneFn>(kExportPathEntityClone);
  return fn ? fn(object, realCopy, copyMode, requiredObjects) : nullptr;
}

VdDbObject *CreatePathEntityOutsideDrawing(ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance,
                                           int32_t interactive, PathHeader **path) {
  if (path) *path = nullptr;
  auto fn = Export<PathEntityCreateFn>(kExportPathEntityCreate);
  return fn ? fn(vehicle, objectNumber, verticalClearance, interactive, path) : nullptr;
}

VdDbObject *CreateParkingEntityOutsideDrawing(MelbrinCadEntity *row) {
  auto fn = Export<ParkingEntityCreateFn>(kExportParkingEntityCreate);
  return fn ? fn(row) : nullptr;
}

int32_t ReleaseEntityRecord(VdDbObject *object) {
  auto fn = Export<EntityReleaseRecordFn>(kExportEntityReleaseRecord);
  return fn ? fn(object) : kExportAbsent;
}

// Because null is replaced here, gLookup always holds a function and Export calls it without a
// check.
void SetEngineExportLookup(EngineExportLookup lookup) { gLookup = lookup ? lookup : &EngineModuleExport; }
