/*
** Drawings read aside and made into blocks, and the drawing extents (see the last block of
** VdDbDatabase.h): a drawing file is told binary or DXF by its first bytes, never by its extension; a
** drawing inserted as a block brings copies of its model-space entities, made through the filer as any
** clone is, re-tied to layers and line types of the same names in the target.
*/
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/vendrak/VdGi.h"
#include "platform/vendrak/VdSvg.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kBinaryDrawingMagic[4] = {'V', 'D', 'W', 'G'};

// The target's layer of the name, made (with the defaults of a new layer) when missing; null id when
// it cannot be made.
VdDbObjectId LayerOfName(VdDbDatabase *target, const std::u16string &name) {
  VdDbObjectId id;
  if (vdbFindRecord(target->layerTableId(), name.c_str(), &id) == Vd_eOk) return id;
  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, target->layerTableId(), VdOpenMode::kForWrite) != Vd_eOk) return VdDbObjectId();
  auto *layer = new VdDbLayerTableRecord();
  VdStatus status = layer->setName(name.c_str());
  if (status == Vd_eOk) status = table->add(id, layer);
  table->close();
  if (status != Vd_eOk) {
    delete layer;
    return VdDbObjectId();
  }
  layer->close();
  return id;
}

}  // namespace

VdStatus vdbReadDrawingFile(VdDbDatabase *database, const char16_t *path) {
  if (!database || !path) return Vd_eInvalidInput;
  std::string bytes;
  if (!VdReadWholeFile(path, &bytes)) return Vd_eFileAccess;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kBinaryDrawingMagic, 4) == 0)
    return database->readDwgBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  return database->readDxfText(bytes);
}

VdStatus vdbInsertDatabaseAsBlock(VdDbDatabase *target, const char16_t *name, VdDbDatabase *source,
                                  VdDbObjectId *blockId) {
  if (blockId) blockId->setNull();
  if (!target || !source || !name || target == source) return Vd_eInvalidInput;
  VdDbBlockTableRecord *space = nullptr;
  if (VdStatus s = vdbOpenObject(space, source->modelSpaceId(), VdOpenMode::kForRead); s != Vd_eOk) return s;
  const std::vector<VdDbObjectId> ids = space->entities();
  space->close();

  VdDbBlockTable *table = nullptr;
  if (VdStatus s = vdbOpenObject(table, target->blockTableId(), VdOpenMode::kForWrite); s != Vd_eOk) return s;
  auto *block = new VdDbBlockTableRecord();
  VdDbObjectId id;
  VdStatus status = block->setName(name);
  if (status == Vd_eOk) status = table->add(id, block);
  table->close();
  if (status != Vd_eOk) {
    delete block;
    return status;
  }
  for (const VdDbObjectId &entityId : ids) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, entityId, VdOpenMode::kForRead) != Vd_eOk) continue;
    const std::u16string layer = entity->layer(), linetype = entity->linetype();
    std::unique_ptr<VdRxObject> copy(VdDbBlockReference::cast(entity) ? nullptr : entity->clone());
    entity->close();
    VdDbEntity *made = VdDbEntity::cast(copy.get());
    if (!made) continue;
    VdDbObjectId madeId;
    if (block->appendVdDbEntity(madeId, made) != Vd_eOk) continue;
    copy.release();
    made->setLayer(LayerOfName(target, layer.empty() ? std::u16string(u"0") : layer));
    VdDbObjectId linetypeId;
    made->setLinetype(vdbFindRecord(target->linetypeTableId(), linetype.c_str(), &linetypeId) == Vd_eOk
                          ? linetypeId
                          : target->byLayerLinetype());
    made->close();
  }
  block->close();
  if (blockId) *blockId = id;
  return Vd_eOk;
}

VdStatus vdbDrawingExtents(VdDbDatabase *database, VdGePoint3d *extmin, VdGePoint3d *extmax) {
  if (!database) return Vd_eInvalidInput;
  VdGiRecording recording;
  if (VdStatus s = vdgiRegenerate(database->modelSpaceId(), &recording); s != Vd_eOk) return s;
  VdGePoint3d lower(1e20, 1e20, 1e20), upper(-1e20, -1e20, -1e20);
  vdGiRecordingExtents(recording, &lower, &upper);
  if (extmin) *extmin = lower;
  if (extmax) *extmax = upper;
  return Vd_eOk;
}
