/*
** The object enabler's exports for the host modules (inc/ObjectEnablerExports.h): the engine record of a
** program entity, its required objects, its hard object references, the settings of a drawing-settings
** object, the copies of a path entity that the drag tools draw, and a new path entity kept out of the
** drawing. Each checks the object's class first, so a host module may hand in any host object.
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Path.h"
#include "db/DB_HostInterface.h"
#include "inc/Export.h"
#include "inc/ObjectEnablerExports.h"
#include "inc/StructIDs.h"

#include <type_traits>

OSTR_EXPORT_C MelbrinCadEntity *ostrEntityEngineRecord(const VdDbObject *object) {
  const ostrMelbrinGeneralEntity *entity = ostrMelbrinGeneralEntity::cast(object);
  // Null means either an object of another class or an entity that holds no record; the caller
  // cannot tell which.
  return entity ? entity->GetEngineRecord() : nullptr;
}

OSTR_EXPORT_C int32_t ostrEntityRequiredObject(const VdDbObject *object, int32_t position, VdDbObjectId *id) {
  const ostrMelbrinGeneralEntity *entity = ostrMelbrinGeneralEntity::cast(object);
  // Positions start at 1, so 0 is refused before the entity is asked. Any answer from the entity
  // other than 1 also becomes -1, leaving callers just two results to test.
  if (!entity || !id || position < 1) return -1;
  return entity->GetRequiredObject(position, id) == 1 ? 1 : -1;
}

OSTR_EXPORT_C int32_t ostrEntitySetHardObjectPointers(VdDbObject *object) {
  ostrMelbrinGeneralEntity *entity = ostrMelbrinGeneralEntity::cast(object);
  if (!entity) return -1;
  // The call reports nothing back, so the 1 below only says that the object was of the right
  // class.
  entity->SetHardObjectPointers();
  return 1;
}

OSTR_EXPORT_C int32_t ostrSettingsObjectSettings(const VdDbObject *object, DrawingSettings **settings) {
  const ostrSettingsData *holder = ostrSettingsData::cast(object);
  // On -1 the caller's settings pointer is left as it was, so the result must be tested before the
  // pointer is used.
  if (!holder || !settings) return -1;
  *settings = holder->GetSettingsPtr();
  return 1;
}

OSTR_EXPORT_C int32_t ostrEntityJigCloneData(const VdDbObject *source, VdDbObject *target) {
  const ostrMelbrinGeneralEntity *from = ostrMelbrinGeneralEntity::cast(source);
  ostrMelbrinGeneralEntity *to = ostrMelbrinGeneralEntity::cast(target);
  // Both objects must be program entities; one of another class stops the copy before the target
  // is touched. Data flows from source to target only.
  if (!from || !to) return -1;
  from->mlbJigCloneData(to);
  return 1;
}

OSTR_EXPORT_C VdDbObject *ostrPathEntityClone(const VdDbObject *object, int32_t realCopy, int32_t copyMode,
                                              int32_t requiredObjects) {
  // The cast is to the path class, not the base entity, so parking rows, stands and junctions give
  // null.
  const ostrPathData *path = ostrPathData::cast(object);
  return path ? path->clone(realCopy, copyMode, requiredObjects) : nullptr;
}

OSTR_EXPORT_C VdDbObject *ostrPathEntityCreate(ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance,
                                               int32_t interactive, PathHeader **path) {
  // Starting from null makes the function answer null when CreatePathEntity sets no entity.
  ostrPathData *entity = nullptr;
  CreatePathEntity(&entity, path, vehicle, objectNumber, verticalClearance, interactive);
  return entity;
}

// These checks tie each export to the function type declared for it. Changing a parameter or
// result on one side alone stops the build, where a caller that finds the export by name would
// otherwise call it with the wrong arguments.
static_assert(std::is_same_v<decltype(&ostrPathEntityCreate), PathEntityCreateFn>);
static_assert(std::is_same_v<decltype(&ostrPathEntityClone), PathEntityCloneFn>);
static_assert(std::is_same_v<decltype(&ostrEntityEngineRecord), EntityEngineRecordFn>);
static_assert(std::is_same_v<decltype(&ostrEntityJigCloneData), EntityJigCloneDataFn>);
static_assert(std::is_same_v<decltype(&ostrEntitySetHardObjectPointers), EntitySetHardObjectPointersFn>);
static_assert(std::is_same_v<decltype(&ostrEntityRequiredObject), EntityRequiredObjectFn>);
static_assert(std::is_same_v<decltype(&ostrSettingsObjectSettings), SettingsObjectSettingsFn>);

OSTR_EXPORT_C VdDbObject *ostrParkingEntityCreate(MelbrinCadEntity *row) {
  // The struct id is checked because the entity class below is fixed: a record of another kind
  // must not end up inside a parking entity.
  if (!row || row->Header.StructID != STRUCTID_ParkingRowDetails) return nullptr;
  auto *entity = new ostrParkingData();
  entity->SetEngineRecord(row);
  // The entity is not added to a drawing in this function; the caller receives it with the record
  // attached.
  return entity;
}

OSTR_EXPORT_C int32_t ostrEntityReleaseRecord(VdDbObject *object) {
  ostrMelbrinGeneralEntity *entity = ostrMelbrinGeneralEntity::cast(object);
  if (!entity) return -1;
  // Detaches the record without deleting the entity. The save service takes the same step before
  // it deletes an entity that could not be placed, so that the record stays with the engine.
  entity->SetEngineRecord(nullptr);
  return 1;
}

static_assert(std::is_same_v<decltype(&ostrParkingEntityCreate), ParkingEntityCreateFn>);
static_assert(std::is_same_v<decltype(&ostrEntityReleaseRecord), EntityReleaseRecordFn>);
