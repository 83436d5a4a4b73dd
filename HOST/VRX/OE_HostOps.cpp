/*
** Common host operations of the object enabler (see OE_HostOps.h).
*/
#include "HOST/VRX/OE_HostOps.h"

#include "clay/CLAY_SETTINGS.h"
#include "db/DB_StandardObject.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

namespace {

// The pointer arrives untyped, so the cast is right only for a field that holds a VdDbDatabase.
// The result can still be null when the host has no working database.
VdDbDatabase *OrWorking(void *database) {
  return database ? static_cast<VdDbDatabase *>(database) : vdbWorkingDatabase();
}

// An empty wanted name matches nothing; without this test it would equal the empty name of a class
// that has none.
bool NameMatches(const char16_t *wanted, const std::u16string &name) {
  return wanted && *wanted && WStrICmp(wanted, name.c_str()) == 0;
}

constexpr int kMaxClassesExamined = 16;

}  // namespace

VdDbDatabase *GetCurrentCADDwgDatabaseFromDrawingSettings(const DrawingSettings *settings) {
  return OrWorking(settings ? settings->ParentDwgDatabase : nullptr);
}

VdDbDatabase *GetOwningCADDwgDatabaseFromDrawingSettings(const DrawingSettings *settings) {
  return OrWorking(settings ? settings->DwgDatabase : nullptr);
}

// The record is validated before its settings are read. A record that fails gives null settings,
// which lead on to the working database.
VdDbDatabase *GetCurrentCADDwgDatabaseFromPath(const void *record) {
  const MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(record);
  return GetCurrentCADDwgDatabaseFromDrawingSettings(object ? object->HostData.Settings : nullptr);
}

bool InsertObjectIntoDrawing(VdDbEntity *entity, VdDbObjectId *id) {
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!entity || !database) return false;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, database->currentSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return false;
  VdDbObjectId appended;
  // The status is kept so that the space is closed on success and refusal alike; id is written
  // only after success.
  const VdStatus status = space->appendVdDbEntity(appended, entity);
  space->close();
  if (status != Vd_eOk) return false;
  if (id) *id = appended;
  return true;
}

int32_t MoveToTopOfDrawOrder(const VdDbObjectId &id) {
  if (!gGlobals || !gGlobals->CurrentSettings.ForceEntitiesToTopOnUpdate) return 1;
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return 1;
  VdDbBlockTableRecord *space = nullptr;
  // The current space is taken from the object's own database, not the working one, so object
  // stays open until the table work is done.
  if (object->database() &&
      vdbOpenObject(space, object->database()->currentSpaceId(), VdOpenMode::kForRead) == Vd_eOk) {
    VdDbObjectId tableId;
    VdDbSortentsTable *table = nullptr;
    // The false argument asks for an existing table only; without one the draw order is left
    // alone.
    if (space->getSortentsTable(tableId, false) == Vd_eOk && !tableId.isNull() &&
        vdbOpenObject(table, tableId, VdOpenMode::kForWrite) == Vd_eOk) {
      table->moveToTop({id});
      table->close();
    }
    space->close();
  }
  object->close();
  return 1;
}

int32_t IsEntityVendrakNamedDXFEntity(const VdRxClass *cls, const char16_t *dxfName, const char16_t *className) {
  const bool noDxf = !dxfName || !*dxfName, noName = !className || !*className;
  if (!cls || (noDxf && noName)) return -1;
  for (int examined = 1; cls; ++examined) {
    if (NameMatches(dxfName, cls->dxfName()) || NameMatches(className, cls->name())) return 1;
    const VdRxClass *parent = cls->myParent();
    // The root of the class tree may have no parent or be its own parent, and either ends the
    // walk. The count starts at 1, so the 16th class is still compared before the limit stops it.
    if (!parent || parent == cls || examined == kMaxClassesExamined) return -1;
    cls = parent;
  }
  return -1;
}

int32_t IsObjectIdVendrakNamedDXFEntity(const VdDbObjectId &id, const char16_t *dxfName, const char16_t *className) {
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return -1;
  // The class is read from the open object, so the test must finish before the close below.
  const int32_t result = object->isErased() ? -1 : IsEntityVendrakNamedDXFEntity(object->isA(), dxfName, className);
  object->close();
  return result;
}
