/*
** CAD object identifiers and watched host objects (see OE_ObjectIds.h).
*/
#include "HOST/VRX/OE_ObjectIds.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_StandardObject.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <algorithm>
#include <cstring>

namespace {

// Links made from a watched host object: bits 1, 2 and 3 (controlled by it, a host object).
constexpr uint16_t kWatchedObjectFlags = 14;

}  // namespace

int32_t _impClearCADObjectId(CADObjectIdentifier *id) {
  if (!id) return -1;
  // Zero bytes leave Valid at 0, so a cleared identifier compares equal to any other that is not
  // valid.
  std::memset(id, 0, sizeof *id);
  return 1;
}

int32_t _impCopyCADObjectId(CADObjectIdentifier *target, const CADObjectIdentifier *source) {
  // With a null target the clear itself gives -1; with only the source null the target is emptied
  // and the result is 1.
  if (!target || !source) return _impClearCADObjectId(target);
  // Source and target may be the same identifier, which memmove allows.
  std::memmove(target, source, sizeof *target);
  return 1;
}

int32_t _impCompairCADObjectIds(const CADObjectIdentifier *a, const CADObjectIdentifier *b) {
  if (!a || !b) return 0;
  if (a == b) return 1;
  // Payloads are not looked at here, so bytes left behind in two invalid identifiers cannot make
  // them differ.
  if (!a->Valid && !b->Valid) return 1;
  if (!a->Valid || !b->Valid) return 0;
  return std::memcmp(a->Payload, b->Payload, kCADObjectIdentifierPayloadBytes) == 0 ? 1 : 0;
}

void *_impGetCurrentCADDwgDatabasePtr() {
  if (gGlobals && gGlobals->CurrentCADDrawing) return gGlobals->CurrentCADDrawing;
  return vdbWorkingDatabase();
}

int32_t GetPathObjectId(const MelbrinCadEntity *object, VdDbObjectId *id) {
  if (!object) {
    if (id) id->setNull();
    return -1;
  }
  return GetCADObjectId(&object->HostData.HostEntityID, id);
}

int32_t GetMelbrinCadEntityObjectId(const void *record, VdDbObjectId *id) {
  return GetPathObjectId(VoidIsValidMelbrinCadEntity(record), id);
}

int32_t _impAddCadObjectChangeReactor(void *engineObject, const CADObjectIdentifier *watched, int32_t kind,
                                      int32_t flags, int32_t value, const char16_t *options, const char16_t *guid) {
  MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(engineObject);
  if (!object || !watched) return 1;
  VdDbObjectId watchedId, entityId;
  // Both ids are resolved before anything is opened or allocated, so a failure here leaves nothing
  // to undo.
  if (GetCADObjectId(watched, &watchedId) != 1 || GetPathObjectId(object, &entityId) != 1) return 1;
  VdDbObject *watchedObject = nullptr;
  if (vdbOpenObject(watchedObject, watchedId, VdOpenMode::kForRead) != Vd_eOk) return 1;

  LinkedList &links = object->HostData.ControlEntities;
  // Link numbers are stored with the object: after a stored 65535 the next is the lowest free one, never
  // a wrap to 0 (no link).
  const uint16_t number = NextLinkNumber(links);
  // From here on the watched object is open, and every way out has to close it.
  if (number == 0) {
    watchedObject->close();
    return 1;
  }
  auto *link = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, sizeof(ControlEntity)));
  if (!link) {
    watchedObject->close();
    return 1;
  }
  AddToList(link, &links.Head, &links.Tail);
  // The fixed bits stay set whatever the caller passes: flags 1 gives 15, flags 16 gives 30. Bits
  // of flags above the sixteenth are cut off.
  link->Flags = uint16_t(kWatchedObjectFlags | uint16_t(flags));
  _impCopyCADObjectId(&link->CADObjectID, watched);
  link->Data = value;
  link->ID = number;
  link->ObjectType = uint16_t(kind);
  if (options) CopyTosChar(__FILE__, __LINE__, &link->Options, options);
  if (guid) CopyTosChar(__FILE__, __LINE__, &link->ObjectGUID, guid);

  // Read access is enough for this test; write access is asked for only when the reactor has to be
  // added. A further link from the same entity finds the reactor in place and adds no second one.
  if (!watchedObject->hasPersistentReactor(entityId)) {
    link->ReactorAttached = 1;
    if (watchedObject->upgradeOpen() == Vd_eOk) watchedObject->addPersistentReactor(entityId);
  }
  watchedObject->close();
  return 1;
}
