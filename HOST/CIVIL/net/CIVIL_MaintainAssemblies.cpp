/*
** The assemblies the corridor's baselines apply (see CIVIL_Maintain.h): found by name in the drawing, or
** loaded from their block file ("<base>-RHD|-LHD-Metric|-Imperial.sab", stored form, in the folder
** assemblies/Geodrin2018 of the block-file folders), exploded into model space beside the other
** assemblies (at least 1 km east of a roundabout's centre) and put with their subassemblies on the
** assembly layer; and the civil document's event viewer, switched off while they load.
**
** Surprising on purpose:
** - The reference's extents are those of the assemblies its block holds (the only entities an assembly
**   block file has): the host's own entities have no extents service here.
*/
#include "HOST/CIVIL/net/CIVIL_Maintain.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "general/GEN_FILES.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

constexpr const char16_t *kAssemblyFolder = u"assemblies";
constexpr const char16_t *kAssemblySubFolder = u"Geodrin2018";
constexpr const char16_t *kAssemblyExtension = u".sab";
// Other assemblies give the placement only when both their noted x and y exceed this in magnitude.
constexpr double kNotedPlacementMinimum = 10.0;
constexpr double kGrowth = 1.1;

struct Box {
  bool any = false;
  VdGePoint3d min, max;
  void add(const VdGePoint3d &lo, const VdGePoint3d &hi) {
    if (!any) {
      min = lo;
      max = hi;
      any = true;
      return;
    }
    min = {std::min(min.x, lo.x), std::min(min.y, lo.y), std::min(min.z, lo.z)};
    max = {std::max(max.x, hi.x), std::max(max.y, hi.y), std::max(max.z, hi.z)};
  }
};

}  // namespace

std::u16string CivilAssemblyFolder() {
  char16_t folder[260] = {};
  AppendPathLevel(folder, std::size(folder), kAssemblyFolder);
  AppendPathLevel(folder, std::size(folder), kAssemblySubFolder);
  return folder;
}

std::u16string CivilAssemblyBlockName(const char16_t *baseName, int32_t drivingConvention, bool imperial) {
  return std::u16string(baseName ? baseName : u"") + (drivingConvention == kDriveLeftHand ? u"-RHD" : u"-LHD") +
         (imperial ? u"-Imperial" : u"-Metric");
}

int32_t DisableGeodrinEventViewer(const VdDbObjectId &documentId) {
  CivilOpen<GdDocument> document(documentId, VdOpenMode::kForWrite);
  if (!document.ok() || !document->eventViewerDisplay()) return 0;
  document->setEventViewerDisplay(false);
  return 1;
}

int32_t ValidateAssemblyIsInDrawing(Junction *junction, VdDbDatabase *database, const VdDbObjectId &documentId,
                                    const std::u16string &name, const char16_t *blockBaseName,
                                    int32_t drivingConvention, bool imperial, VdDbObject *owner,
                                    const CADAlignmentControl *control, VdDbObjectId *assembly) {
  if (assembly) assembly->setNull();
  if (!database || documentId.isNull() || name.empty() || !blockBaseName || !*blockBaseName || !assembly) return -1;
  // 1: by name; the other assemblies' largest centre x and top y noted.
  std::vector<VdDbObjectId> before;
  {
    CivilOpen<GdDocument> document(documentId);
    if (!document.ok()) return -1;
    before = document->assemblies();
  }
  bool others = false;
  double notedX = 0.0, notedY = 0.0;
  for (const VdDbObjectId &id : before) {
    CivilOpen<GdAssembly> existing(id);
    if (!existing.ok() || existing->isErased()) continue;
    if (WStrICmp(existing->name().c_str(), name.c_str()) == 0) {
      *assembly = id;
      return 1;
    }
    VdGePoint3d lo, hi;
    existing->extents(&lo, &hi);
    const double centreX = (lo.x + hi.x) / 2.0;
    notedX = others ? std::max(notedX, centreX) : centreX;
    notedY = others ? std::max(notedY, hi.y) : hi.y;
    others = true;
  }
  // 2: the block from the assembly files.
  DisableGeodrinEventViewer(documentId);
  const std::u16string suffix = CivilAssemblyBlockName(u"", drivingConvention, imperial);
  CADObjectIdentifier block{};
  const std::u16string folder = CivilAssemblyFolder();
  if (ValidateBlockCADID(database, nullptr, folder.c_str(), suffix.c_str(), blockBaseName, nullptr, kAssemblyExtension,
                         &block, nullptr) != 1)
    return -1;
  VdDbObjectId blockId;
  if (GetCADObjectId(&block, &blockId) != 1) return -1;
  // 3: a reference at the origin, its extents and the placement.
  VdDbObjectId layer;
  const VdDbEntity *ownerEntity = owner ? VdDbEntity::cast(owner) : nullptr;
  if (control && junction)
    GetNewControlledEntityLayer(control, database, junction, ownerEntity ? ownerEntity->layerId() : VdDbObjectId::kNull,
                                kLayerRuleAssemblies, &layer, nullptr);
  auto reference = std::make_unique<VdDbBlockReference>(VdGePoint3d{0, 0, 0}, blockId);
  reference->setDatabaseDefaults(database);
  if (!layer.isNull()) reference->setLayer(layer);
  std::vector<VdDbEntity *> pieces;
  if (reference->explode(&pieces) != Vd_eOk) return -1;
  std::vector<std::unique_ptr<VdDbEntity>> owned;
  for (VdDbEntity *piece : pieces) owned.emplace_back(piece);
  Box box;
  for (const auto &piece : owned)
    if (const GdAssembly *a = GdAssembly::cast(piece.get())) {
      VdGePoint3d lo, hi;
      a->extents(&lo, &hi);
      box.add(lo, hi);
    }
  const double w = (box.max.x - box.min.x) * kGrowth, h = (box.max.y - box.min.y) * kGrowth;
  const double baseX = (box.min.x + box.max.x) / 2.0, baseY = box.min.y;
  VdGeVector3d offset{0, 0, 0};
  if (others && std::fabs(notedX) > kNotedPlacementMinimum && std::fabs(notedY) > kNotedPlacementMinimum) {
    offset = {baseX + notedX, baseY + notedY + h, 0.0};
  } else {
    VdGePoint3d extmin, extmax;
    // An empty drawing's extents are inverted (1e20 below -1e20): the origin then stands for them.
    if (vdbDrawingExtents(database, &extmin, &extmax) != Vd_eOk || extmax.x < extmin.x) extmax = {0, 0, 0};
    offset = {extmax.x + baseX + w / 2.0, extmax.y + baseY, 0.0};
  }
  if (junction && IsCivilRoundabout(junction))
    offset.x = std::max(offset.x, junction->Location.x + MelbrinCadEntity::_1km(junction));
  // 4: the reference added to model space, exploded into it and erased.
  {
    VdDbBlockTableRecord *space = nullptr;
    if (vdbOpenObject(space, database->modelSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return -1;
    VdDbObjectId referenceId;
    if (space->appendVdDbEntity(referenceId, reference.get()) == Vd_eOk) {
      reference.release()->close();
      for (auto &piece : owned) {
        VdDbObjectId pieceId;
        if (space->appendVdDbEntity(pieceId, piece.get()) == Vd_eOk) piece.release()->close();
      }
      VdDbEntity *added = nullptr;
      if (vdbOpenObject(added, referenceId, VdOpenMode::kForWrite) == Vd_eOk) {
        added->erase();
        added->close();
      }
    }
    space->close();
  }
  std::vector<VdDbObjectId> after;
  {
    CivilOpen<GdDocument> document(documentId);
    after = document->assemblies();
  }
  if (after.size() <= before.size()) return -1;
  const VdDbObjectId made = after.back();
  std::u16string layerName;
  {
    CivilOpen<GdAssembly> placed(made, VdOpenMode::kForWrite);
    if (!placed.ok()) return -1;
    placed->setName(name);
    // 5: moved by the placement offset and put on the assembly layer.
    placed->transformBy(VdGeMatrix3d::translation(offset));
    if (!layer.isNull()) placed->setLayer(layer);
    layerName = placed->layer();
  }
  {
    CivilTransaction second;
    CivilOpen<GdAssembly> placed(made, VdOpenMode::kForWrite);
    if (placed.ok())
      for (size_t i = 0; i < placed->subassemblies().size(); ++i) {
        placed->setSubassemblyLayer(i, layerName);
        placed->setSubassemblyGraphicallyModified(i, true);
      }
    second.Commit();
  }
  *assembly = made;
  return 1;
}
