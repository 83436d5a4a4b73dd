/*
** Interim record services of the maintaining pass, weak so that the pass's own definitions
** (HOST_MaintainControlled.h) replace them where they are linked in. They keep the same keys and
** flags: UniqueID in ObjectType (16 bits), SubPartID in ObjectID, UserData in Data, SubPartCount in
** ObjectIndex; flags 13, or 29 with delete-if-not-used.
*/
#include "HOST/COMMON/HOST_MaintainControlled.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_HostInterface.h"
#include "inc/CADAlignmentControl.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <algorithm>

#define CIVIL_INTERIM __attribute__((weak))

namespace {
// ObjectType holds 16 bits, so uniqueID is cut to the same width before comparing; 65537 therefore
// matches a record stored for 1. The other three keys compare in full.
bool KeysMatch(const ControlEntity *c, int32_t userData, int32_t uniqueID, int32_t subPartID, int32_t subPartCount) {
  return c->Data == userData && c->ObjectType == uint16_t(uniqueID) && c->ObjectID == subPartID &&
         c->ObjectIndex == subPartCount;
}
}  // namespace

CIVIL_INTERIM ControlEntity *FindControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID,
                                               int32_t subPartID, int32_t subPartCount, VdDbObjectId *id) {
  // Cleared before anything else, so a non-null id on return means that the object was found and
  // could be opened.
  if (id) id->setNull();
  if (!entity) return nullptr;
  for (auto *c = static_cast<ControlEntity *>(entity->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    if (!(c->Flags & CONTROL_Controls) || !(c->Flags & CONTROL_HostObject)) continue;
    if (!KeysMatch(c, userData, uniqueID, subPartID, subPartCount)) continue;
    VdDbObjectId found;
    VdDbObject *object = nullptr;
    // The object is opened only to prove that it can be, and closed at once; the caller receives
    // its id, not an open object.
    if (GetCADObjectId(&c->CADObjectID, &found) == 1 && vdbOpenObject(object, found, VdOpenMode::kForRead) == Vd_eOk) {
      object->close();
      if (id) *id = found;
    }
    // The record is returned even when its object could not be opened. A non-null result with a
    // null id lets the caller pass the record to UpdateNamedControlEntity and attach a new object
    // to it.
    return c;
  }
  return nullptr;
}

CIVIL_INTERIM int32_t UpdateNamedControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID,
                                               int32_t subPartID, int32_t subPartCount, ControlEntity **record,
                                               const VdDbObjectId &id, int32_t deleteIfNotUsed) {
  if (!entity || !record) return -1;
  ControlEntity *c = *record;
  // A record passed in is reused: its ID, keys and flags stay as they are and deleteIfNotUsed has
  // no effect. Only a null *record leads to a new one.
  if (!c) {
    c = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, sizeof(ControlEntity)));
    if (!c) return -1;
    // The highest ID in use is found before the new record is linked. IDs 1, 2 and 5 give 6, so
    // gaps are not refilled, and an empty list gives 1.
    uint16_t highest = 0;
    for (auto *e = static_cast<ControlEntity *>(entity->HostData.ControlEntities.Head); e; e = NextRecord(e))
      highest = std::max(highest, e->ID);
    AddToLList(c, &entity->HostData.ControlEntities);
    c->ID = uint16_t(highest + 1);
    c->Data = userData;
    // Cut to 16 bits just as KeysMatch does, otherwise a later search with the same uniqueID would
    // miss the record.
    c->ObjectType = uint16_t(uniqueID);
    c->ObjectID = subPartID;
    c->ObjectIndex = subPartCount;
    c->Flags = deleteIfNotUsed ? kControlledRecordFlagsDeleteIfUnused : kControlledRecordFlags;
  }
  // Runs for new and reused records alike, so each update clears the stale mark and replaces the
  // stored object identifier.
  c->Stale = 0;
  SetCADObjectIdfromObjectId(&c->CADObjectID, id);
  *record = c;
  return 1;
}

CIVIL_INTERIM int32_t UpdateControlEntity(const CADAlignmentControl *control, MelbrinCadEntity *entity,
                                          ControlEntity **record, const VdDbObjectId &id, int32_t deleteIfNotUsed) {
  // The check is needed here because the keys are read from control; a null entity or record is
  // refused by the function called below.
  if (!control) return -1;
  return UpdateNamedControlEntity(entity, control->UserData, control->UniqueID, control->SubPartID,
                                  control->SubPartCount, record, id, deleteIfNotUsed);
}

// The new entity simply goes on the owner's layer: control and database are checked for null but
// not otherwise used, and the text buffer is left untouched. layer may be null, and the answer is
// still 1.
CIVIL_INTERIM int32_t GetNewControlledEntityLayer(const CADAlignmentControl *control, VdDbDatabase *database,
                                                  MelbrinCadEntity *entity, const VdDbObjectId &ownerLayer, int32_t,
                                                  VdDbObjectId *layer, char16_t *) {
  if (!control || !database || !entity) return -1;
  if (layer) *layer = ownerLayer;
  return 1;
}

// Only the pass's own counter advances here; nothing is displayed, and a null pass is ignored.
CIVIL_INTERIM void AddProgressSteps(VendrakMaintainedEntityData *pass, int32_t steps) {
  if (pass) pass->StepsDone += steps;
}
