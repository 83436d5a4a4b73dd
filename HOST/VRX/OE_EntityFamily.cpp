/*
** The shared members of the junction, parking-row and airport-stand entity classes (see
** OE_EntityFamily.h).
*/
#include "HOST/VRX/OE_EntityFamily.h"

#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"

#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_HostInterface.h"

namespace {

// Carries out drawing, filing, jig copying and cloning for entity classes that differ only in the
// function table they pass in. Each helper takes the entity's engine record and hands it to the
// table's functions; without a record it does nothing or falls back to the base class's filing.
// Writing and reading must stay mirror images: a kind with a variant files it ahead of the record,
// because the reader needs it to create the record it then fills.
constexpr char16_t kVariantField[] = u"Type";

VdDbDatabase *CurrentDatabase() { return static_cast<VdDbDatabase *>(GetCurrentCADDwgDatabasePtr()); }

// Gives 0 both for a kind without variants and for a missing record.
int32_t VariantOf(const OstrFamilyKind &kind, const MelbrinCadEntity *record) {
  return kind.Variant && record ? kind.Variant(record) : 0;
}

// A new record like source (its variant) in the current database, or null.
MelbrinCadEntity *NewRecordLike(const OstrFamilyKind &kind, const MelbrinCadEntity *source) {
  MelbrinCadEntity *made = nullptr;
  // Callers test only the returned pointer, so a half-made record has to be dropped here, and this
  // relies on Drop clearing the pointer.
  if (kind.Create(CurrentDatabase(), VariantOf(kind, source), &made) != 1 && made) kind.Drop(&made);
  return made;
}

}  // namespace

void OstrFamilyDropRecord(ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind) {
  MelbrinCadEntity *record = entity->GetEngineRecord();
  if (!record) return;
  // Detached before the drop, so the entity never points at a dropped record and a second call
  // finds nothing to do.
  entity->SetEngineRecord(nullptr);
  kind.Drop(&record);
}

void OstrFamilyDraw(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, DoFuncData *context,
                    int32_t mode) {
  MelbrinCadEntity *record = entity->GetEngineRecord();
  if (!record || !context) return;
  HostInterfaceData &host = record->HostData;
  // Saved per byte, as they can differ: with 0 and 1 on entry, mode 1 draws with 1 and 1, then
  // puts 0 and 1 back.
  const uint8_t dragging = host.Preview, jigCopy = host.EditedInDrag;
  if (mode == 1) host.Preview = host.EditedInDrag = 1;
  kind.Draw(context, record);
  host.Preview = dragging;
  host.EditedInDrag = jigCopy;
}

void OstrFamilyFileRead(ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, ReadStreamDetails *stream,
                        int32_t mode) {
  int32_t variant = 0;
  if (kind.Variant) {
    if (ReadLongFromStream(stream, kVariantField, &variant) != STREAM_OK) return;
    // The lone 0 that an entity stored without a record leaves in the variant's place: no record.
    if (variant == 0) {
      stream->DataVersion = 0;
      return;
    }
  }
  if (entity->GetEngineRecord()) {
    entity->CheckIfChangedDrawing();
  } else {
    MelbrinCadEntity *made = nullptr;
    if (kind.Create(entity->database(), variant, &made) == 1 && made)
      entity->SetEngineRecord(made);
    else if (made)
      kind.Drop(&made);
  }
  MelbrinCadEntity *record = entity->GetEngineRecord();
  // A variant its module cannot make (an unknown junction type) fails the read: the record's fields
  // that follow belong to no record here.
  if (!record && kind.Variant) {
    recordstream::Fail(stream);
    return;
  }
  if (!record) {
    // The qualified name forces the base version; a virtual call would reach the class's own
    // override again.
    entity->ostrMelbrinGeneralEntity::mlbFileRead(stream, mode);
    return;
  }
  SetCADObjectIdfromObject(&record->HostData.HostEntityID, entity);
  kind.Read(stream, kind.StreamName, record);
}

void OstrFamilyFileWrite(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind,
                         WriteStreamDetails *stream, int32_t mode) {
  MelbrinCadEntity *record = entity->GetEngineRecord();
  if (!record) {
    entity->ostrMelbrinGeneralEntity::mlbFileWrite(stream, mode);
    return;
  }
  // A live record's variant must not be 0, since the reader takes 0 to mean that no record
  // follows.
  if (kind.Variant) WriteLongToStream(stream, kVariantField, kind.Variant(record));
  kind.Write(stream, kind.StreamName, record);
}

void OstrFamilyJigCloneData(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind,
                            ostrMelbrinGeneralEntity *target) {
  // Copying onto itself would drop the source record before it could be copied.
  if (!target || target == entity) return;
  OstrFamilyDropRecord(target, kind);
  MelbrinCadEntity *record = entity->GetEngineRecord();
  MelbrinCadEntity *made = record ? NewRecordLike(kind, record) : nullptr;
  // The target's old record is already gone here, so a failed creation leaves it with none.
  if (!made) return;
  target->SetEngineRecord(made);
  kind.Copy(made, record, 1, 1);
  // Set after Copy, which may carry over the source's own bytes.
  made->HostData.EditedInDrag = 1;
  made->HostData.Preview = 1;
}

bool OstrFamilyAddStandardRequiredObjects(ostrMelbrinGeneralEntity *entity) {
  if (!entity->isWriteEnabled() && entity->database() && entity->upgradeOpen() != Vd_eOk) return false;
  entity->AddStandardRequiredObjects();
  return true;
}

void OstrFamilyClone(const ostrMelbrinGeneralEntity *entity, const OstrFamilyKind &kind, ostrMelbrinGeneralEntity *copy,
                     int32_t copyMode, int32_t requiredObjects) {
  // Unlike the jig copy, nothing is dropped first, so copy must arrive without a record.
  if (MelbrinCadEntity *record = entity->GetEngineRecord()) {
    if (MelbrinCadEntity *made = NewRecordLike(kind, record)) {
      copy->SetEngineRecord(made);
      kind.Copy(made, record, copyMode, requiredObjects);
    }
  }
  copy->setLayer(entity->layerId());
  copy->setLinetype(entity->linetypeId());
  copy->setColorIndex(entity->colorIndex());
  copy->setLinetypeScale(entity->linetypeScale());
  // Kept last because the pointers are built from the copy's own record, which must be filled by
  // then.
  copy->SetHardObjectPointers();
}
