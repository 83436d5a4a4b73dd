/*
** The sign objects of a junction in the drawing (see HOST_MaintainSigns.h).
*/
#include "HOST/COMMON/HOST_MaintainSigns.h"

#include "HOST/COMMON/HOST_BlockTransforms.h"
#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_MaintainControlled.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "db/DB_HostInterface.h"
#include "general/GEN_POINTS.h"
#include "inc/CADAlignmentControl.h"
#include "inc/LIB_JTN.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace {

// Creates the drawing objects of a junction's signs and keeps them in step with the engine's
// controls, one handler call per control. The container handler puts a block insert with its own
// new definition into model space. The sign and post handlers look that definition up through the
// control records and append to it, so they make nothing until it exists. Given a record and an
// object that opens, a handler compares the object with the control within the tolerances and
// corrects or remakes it; otherwise it makes a new one and hands its id back. UpdateControlEntity
// ties object and record together, and past the argument check each handler counts one progress
// step.
constexpr double kPi = std::numbers::pi;
constexpr const char16_t *kSignFolder = u"signs";
constexpr const char16_t *kSignExtension = u".ssb";
constexpr const char16_t *kBackRectangle = u"SignBackRectangle-2d";

// An axis-aligned box with the outcome of the measurement in ok; while ok is false the corners
// hold no measured values.
struct Extents {
  VdGePoint3d lower, upper;
  bool ok = false;
  double Dx() const { return upper.x - lower.x; }
  double Dy() const { return upper.y - lower.y; }
  double Dz() const { return upper.z - lower.z; }
  VdGePoint3d Centre() const {
    return VdGePoint3d((lower.x + upper.x) / 2.0, (lower.y + upper.y) / 2.0, (lower.z + upper.z) / 2.0);
  }
};

// A null entity short-circuits to ok == false, so callers can pass an unchecked pointer.
Extents ExtentsOf(const VdDbEntity *entity) {
  Extents e;
  e.ok = entity && entity->getGeomExtents(&e.lower, &e.upper) == Vd_eOk;
  return e;
}

// Measures the block definition in its own coordinates, before a reference's scale, rotation or
// position act on it; the plan sign check depends on that.
Extents BlockExtents(const VdDbObjectId &block) {
  Extents e;
  e.ok = vdbBlockExtents(block, &e.lower, &e.upper) == Vd_eOk;
  return e;
}

// Smallest angle between two directions, from 0 to pi, whatever the number of full turns in
// either. For 6.2 and 0.1 the plain difference is 6.1, but 2 pi - 6.1 gives about 0.18, so
// directions either side of zero count as close.
double AngleApart(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 2.0 * kPi);
  return std::min(d, 2.0 * kPi - d);
}

// SubPartCount carries the view here; a value other than kSignView3D is treated as plan.
bool Is3D(const CADAlignmentControl *control) { return control->SubPartCount == kSignView3D; }

// The layer of a new sign object by the rule, from the owner's layer.
bool SignLayer(const CADAlignmentControl *control, VdDbDatabase *database, Junction *junction, VdDbObject *owner,
               int32_t rule, VdDbObjectId *layer) {
  // The owner has to be an entity, because the new layer is derived from the layer the owner is
  // on; otherwise the result is false and the caller makes nothing.
  const VdDbEntity *ownerEntity = VdDbEntity::cast(owner);
  return ownerEntity &&
         GetNewControlledEntityLayer(control, database, junction, ownerEntity->layerId(), rule, layer, nullptr) == 1;
}

VdDbObjectId IdOf(const CADObjectIdentifier &identifier) {
  VdDbObjectId id;
  GetCADObjectId(&identifier, &id);
  return id;
}

// The ground elevation at the control's ground point; 0 where the surface gives none.
double GroundElevation(const CADAlignmentControl *control, Junction *junction) {
  // A local copy, since the call takes the point by non-const address and the control is const
  // here.
  sPoint at = control->ReferencePoint;
  double z = 0.0;
  // Both tests matter: z may have been written even when the call reports no elevation, and a
  // non-finite value would otherwise end up in the container's position.
  return GetGroundElevationAtPoint(nullptr, junction, 0, 0, &at, &z, 0.0, false) == 1 && std::isfinite(z) ? z : 0.0;
}

// Appends the entity to the block definition. True when it is there (it stays open for write).
bool AppendToBlock(const VdDbObjectId &block, VdDbEntity *entity) {
  // Ownership turns on the result: after true the database owns the entity and the caller closes
  // it, after false the caller still owns it and must delete it.
  VdDbBlockTableRecord *record = nullptr;
  if (vdbOpenObject(record, block, VdOpenMode::kForWrite) != Vd_eOk) return false;
  VdDbObjectId id;
  const bool ok = record->appendVdDbEntity(id, entity) == Vd_eOk;
  record->close();
  return ok;
}

// Puts the entity in front in model space's draw order. Failure to open the space or its table
// just leaves the order as it was.
void MoveToTop(VdDbDatabase *database, const VdDbObjectId &entity) {
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, database->modelSpaceId(), VdOpenMode::kForWrite) != Vd_eOk) return;
  VdDbObjectId sortentsId;
  const bool have = space->getSortentsTable(sortentsId, true) == Vd_eOk;
  // The space is open only long enough to get the table's id, and is closed on both outcomes
  // before the table itself is opened.
  space->close();
  VdDbSortentsTable *sortents = nullptr;
  if (have && vdbOpenObject(sortents, sortentsId, VdOpenMode::kForWrite) == Vd_eOk) {
    sortents->moveToTop({entity});
    sortents->close();
  }
}

// The junction watches its finished surface (once).
void WatchSurface(Junction *junction, const VdDbObjectId &junctionId) {
  // Opened for read first and upgraded only if the junction is not yet among the reactors, so
  // repeated calls neither add it twice nor open the surface for write without need.
  const VdDbObjectId surfaceId = IdOf(junction->HostData.SurfaceCADObjectID);
  VdDbObject *surface = nullptr;
  if (surfaceId.isNull() || vdbOpenObject(surface, surfaceId, VdOpenMode::kForRead) != Vd_eOk) return;
  if (!surface->hasPersistentReactor(junctionId) && surface->upgradeOpen() == Vd_eOk)
    surface->addPersistentReactor(junctionId);
  surface->close();
}

// The sign block of the control, loaded when missing: name + suffix, else the 2D block (name + "-2D",
// then the bare name), from which a 3D view gets a 3D block made. Null id when none.
VdDbObjectId SignBlock(const CADAlignmentControl *control, VdDbDatabase *database, Junction *junction,
                       const VdDbObjectId &layer) {
  // The block made for this view is preferred. For a control named X in the 3D view the first
  // search is for X-3D, and only when that fails is the flat block looked up.
  const char16_t *suffix = Is3D(control) ? u"-3D" : u"-2D";
  const std::u16string name = control->Name;
  CADObjectIdentifier block{};
  if (ValidateBlockCADID(database, control->BlockFolder, kSignFolder, nullptr, (name + suffix).c_str(), nullptr,
                         kSignExtension, &block, nullptr) == 1)
    return IdOf(block);
  if (ValidateBlockCADID(database, control->BlockFolder, kSignFolder, u"-2D", name.c_str(), nullptr, kSignExtension,
                         &block, nullptr) != 1)
    return VdDbObjectId();
  // At this point block holds the flat sign; Make3DBlockFrom2DSign reads it as its source and
  // overwrites it with the new block. On failure the null id is returned, so a flat sign never
  // stands in for the 3D one.
  if (Is3D(control) &&
      Make3DBlockFrom2DSign(control, database, junction, control->BlockFolder, name.c_str(), u"-3D", layer, &block) != 1)
    return VdDbObjectId();
  return IdOf(block);
}

// Shapes 2 and 3 share the triangle, which the caller turns differently for 3. Shape 5 gives null,
// meaning that the sign gets no back plate, and a shape not listed gets the rectangle.
const char16_t *BackPlateName(int32_t shape) {
  switch (shape) {
    case 1:
      return u"SignBackCircle-2d";
    case 2:
    case 3:
      return u"SignBackTriangle-2d";
    case 5:
      return nullptr;
    case 6:
      return u"SignBackOctagon-2d";
    default:
      return kBackRectangle;
  }
}

}  // namespace

// ---- placements -----------------------------------------------------------------------------------------

int32_t Update3DSignBlockLocationInContainerBlock(const CADAlignmentControl *control, Junction *junction,
                                                  VdDbBlockReference *reference) {
  if (!control || !reference) return 1;
  // Unit scale, no rotation and the origin come first, so that the extents are those of the block
  // itself. Without this reset a second call would measure its own earlier placement.
  reference->setScaleFactors(VdGeVector3d(1, 1, 1));
  reference->setRotation(0.0);
  reference->setPosition(VdGePoint3d());
  // Fallback scale of one millimetre per block unit, used when the control gives no positive
  // height or the block has no measurable one.
  double s = MelbrinCadEntity::_1mm(junction);
  const Extents flat = ExtentsOf(reference);
  // One factor for all three axes keeps the proportions: a block 600 high with a Height of 900
  // gets 1.5.
  if (control->Height > 0.0 && flat.ok && flat.Dz() != 0.0) s = control->Height / flat.Dz();
  reference->setScaleFactors(VdGeVector3d(s, s, s));
  const Extents scaled = ExtentsOf(reference);
  VdGePoint3d p(control->SignPosition.x, control->SignPosition.y, control->SignBaseElevation);
  if (scaled.ok) {
    // The reference still sits unrotated at the origin, so this is the distance from insertion
    // point to sign centre along the sign's own x axis. It is taken off along the rotated axis:
    // with c = 50 and a quarter turn, p.y drops by 50 and p.x stays.
    const double c = scaled.Centre().x;
    if (c != 0.0) {
      p.x -= c * std::cos(control->SignRotation);
      p.y -= c * std::sin(control->SignRotation);
    }
    // Brings the lowest point, not the insertion point, to the base elevation: with lower.z at -20
    // and a base of 2000 the insert goes to 2020.
    p.z -= scaled.lower.z;
  }
  reference->setPosition(p);
  reference->setRotation(control->SignRotation);
  return 1;
}

int32_t UpdateFlyOutSignBlockLocationInContainerBlock(const CADAlignmentControl *control,
                                                      VdDbBlockReference *reference) {
  if (!control || !reference) return 1;
  // The box is axis-aligned, so the rotation must be off while measuring; a 600 by 600 sign turned
  // by 45 degrees would measure about 849 each way.
  reference->setRotation(0.0);
  const Extents flat = ExtentsOf(reference);
  // No measured size means nothing to divide by, so the scale is left alone and only the rotation
  // is set.
  if (!flat.ok || flat.Dx() == 0.0 || flat.Dy() == 0.0) {
    reference->setRotation(control->SignRotation);
    return 1;
  }
  // The extents already include the present scale, so the new factors multiply it. With k.x = 2, a
  // measured width of 400 and a Width of 600, the new factor is 2 * 600 / 400 = 3. Height also
  // governs z.
  const VdGeVector3d k = reference->scaleFactors();
  const double fy = std::fabs(control->Height) / flat.Dy();
  reference->setScaleFactors(VdGeVector3d(k.x * std::fabs(control->Width) / flat.Dx(), k.y * fy, k.z * fy));
  const VdGePoint3d at(control->SignPosition.x, control->SignPosition.y, 0.0);
  reference->setPosition(at);
  const Extents sized = ExtentsOf(reference);
  // Offset of the sign's centre from its insertion point, measured after scaling and still
  // unrotated. Turned by the sign's rotation and subtracted from the target, it puts the centre on
  // the sign position even when the block's origin is at a corner.
  sPoint offset{sized.Centre().x - at.x, sized.Centre().y - at.y, 0.0};
  const sPoint origin{0.0, 0.0, 0.0};
  RotatePoint(&offset, &origin, control->SignRotation);
  reference->setRotation(control->SignRotation);
  reference->setPosition(VdGePoint3d(at.x - offset.x, at.y - offset.y, 0.0));
  return 1;
}

// ---- blocks ---------------------------------------------------------------------------------------------

int32_t GetMaintainedSignContainerBlock(const CADAlignmentControl *control, Junction *junction, int32_t view,
                                        VdDbObjectId *block) {
  // Cleared before the other arguments are checked, so that a caller with a valid pointer sees the
  // null id on every failure.
  if (block) block->setNull();
  if (!control || !junction || !block) return -1;
  VdDbObjectId id;
  // The view serves as both of the last two key values, so the 3D and plan containers of one sign
  // location are found separately.
  FindControlEntity(junction, control->UserData, control->PartCode, view, view, &id);
  VdDbBlockReference *container = nullptr;
  if (id.isNull() || vdbOpenObject(container, id, VdOpenMode::kForRead) != Vd_eOk) return -1;
  *block = container->blockTableRecord();
  container->close();
  return block->isNull() ? -1 : 1;
}

int32_t Make3DBlockFrom2DSign(const CADAlignmentControl *control, VdDbDatabase *database, Junction *junction,
                              const char16_t *folder, const char16_t *blockName, const char16_t *suffix,
                              const VdDbObjectId &layer, CADObjectIdentifier *block) {
  if (!control || !database || !junction || !blockName || !*blockName || !block) return -1;
  // Read now because *block is both input and output and is overwritten at the end.
  const VdDbObjectId flatBlock = IdOf(*block);
  if (flatBlock.isNull()) return -1;
  VdDbObjectId backBlock;
  // A missing plate is no failure: with no name for the shape or no block found, backBlock stays
  // null and the face is built alone.
  if (const char16_t *back = BackPlateName(control->Shape)) {
    CADObjectIdentifier found{};
    if (ValidateBlockCADID(database, folder, kSignFolder, nullptr, back, kBackRectangle, kSignExtension, &found,
                           nullptr) == 1)
      backBlock = IdOf(found);
  }
  VdDbBlockTable *table = nullptr;
  if (vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForWrite) != Vd_eOk) return -1;
  auto *made = new VdDbBlockTableRecord();
  VdDbObjectId madeId;
  // Until the table has taken the record it belongs to this function, so failure of either step
  // deletes it.
  if (made->setName((std::u16string(blockName) + (suffix ? suffix : u"")).c_str()) != Vd_eOk ||
      table->add(madeId, made) != Vd_eOk) {
    table->close();
    delete made;
    return -1;
  }
  table->close();
  // Closed here because AppendToBlock opens the definition by id for write for each entity it
  // adds.
  made->close();

  auto *face = new VdDbBlockReference(VdGePoint3d(), flatBlock);
  face->setDatabaseDefaults(database);
  face->setLayer(layer);
  // Measured while still lying flat, when Dx and Dy are the face's width and height; once stood
  // up, the height lies along z.
  const Extents flat = ExtentsOf(face);
  // A quarter turn about x takes the block's y axis to z, so the sign stands upright with its
  // width still along x.
  ApplyBlockTransformXRotation(face, kPi / 2.0);
  // Three thousandths of the larger side: a face of 600 by 800 gives 2.4. The face goes forward to
  // -y by this and the plate back to +y, leaving 4.8 between them so the two do not lie in one
  // plane.
  const double gap = flat.ok ? std::max(flat.Dx(), flat.Dy()) / 1000.0 * 3.0 : 0.0;
  face->setPosition(face->position() + VdGeVector3d(0.0, -gap, 0.0));
  const Extents upright = ExtentsOf(face);

  if (!backBlock.isNull()) {
    auto *plate = new VdDbBlockReference(VdGePoint3d(), backBlock);
    plate->setDatabaseDefaults(database);
    plate->setLayer(layer);
    plate->setColor(VdCmColor::fromTrueColor(uint32_t(control->BackColour)));
    const Extents backFlat = ExtentsOf(plate);
    VdGeVector3d k = plate->scaleFactors();
    // Stretches the plate to the face, each axis by itself: a face 600 wide and a plate 300 wide
    // give a factor of 2. An axis with a zero size keeps its factor, which avoids a division by
    // zero or a collapsed plate. This is done before the turn, while x and y still mean width and
    // height.
    if (flat.ok && backFlat.ok) {
      if (flat.Dx() != 0.0 && backFlat.Dx() != 0.0) k.x *= flat.Dx() / backFlat.Dx();
      if (flat.Dy() != 0.0 && backFlat.Dy() != 0.0) k.y *= flat.Dy() / backFlat.Dy();
    }
    plate->setScaleFactors(k);
    // Shape 3 uses the same triangle block as shape 2, with a further half turn about y.
    if (control->Shape == 3)
      ApplyBlockTransformXRotationYRotationZRotationAndTranslationXYZ(plate, kPi / 2.0, kPi, 0.0, VdGePoint3d());
    else
      ApplyBlockTransformXRotation(plate, kPi / 2.0);
    plate->setPosition(plate->position() + VdGeVector3d(0.0, gap, 0.0));
    const Extents behind = ExtentsOf(plate);
    // Centres the plate on the face in x and z, as the two blocks may have different origins. The
    // y shift is 0 to preserve the gap.
    if (upright.ok && behind.ok)
      plate->setPosition(plate->position() + VdGeVector3d(upright.Centre().x - behind.Centre().x, 0.0,
                                                         upright.Centre().z - behind.Centre().z));
    if (AppendToBlock(madeId, plate))
      plate->close();
    else
      delete plate;
  }
  if (AppendToBlock(madeId, face))
    face->close();
  else
    delete face;
  SetCADObjectIdfromObjectId(block, madeId);
  return 1;
}

// ---- handlers -------------------------------------------------------------------------------------------

int32_t HandleMaintainedSignContainerBlock(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                           double allowableErrorDistance, double allowableErrorAngle,
                                           Junction *junction, ControlEntity *record, VdDbDatabase *database,
                                           VdDbObject *owner, VdDbObjectId *id) {
  if (!control || !junction || !database || !owner || !id) return 1;
  const int32_t rule = Is3D(control) ? kLayerRuleTurnArrows : kLayerRulePlanSigns;
  const double z = GroundElevation(control, junction);
  // The ground elevation is added to the control's own height: a BasePoint.z of 100 over ground at
  // 2500 gives 2600.
  const VdGePoint3d at(control->BasePoint.x, control->BasePoint.y, control->BasePoint.z + z);
  VdDbBlockReference *container = nullptr;
  // A record whose object no longer opens falls to the else branch and gets a new container.
  if (record && !id->isNull() && vdbOpenObject(container, *id, VdOpenMode::kForRead) == Vd_eOk) {
    // Refreshed even if the container stays where it is, so the record carries the current ground
    // point.
    record->Flags = uint16_t(record->Flags | CONTROL_ElevationDatum);
    record->ElevationDatumPoint = control->ReferencePoint;
    const VdGePoint3d p = container->position();
    const double d = allowableErrorDistance;
    // Tested per axis, so z counts too: a container follows a change of the ground's elevation
    // under it even when its plan position is unchanged.
    const bool placed = std::fabs(p.x - at.x) <= d && std::fabs(p.y - at.y) <= d && std::fabs(p.z - at.z) <= d;
    // An object already in place is not opened for write, and one that refuses the upgrade is left
    // as it is until a later pass.
    if ((!placed || AngleApart(container->rotation(), control->Direction) > allowableErrorAngle) &&
        container->upgradeOpen() == Vd_eOk) {
      container->setPosition(at);
      container->setRotation(control->Direction);
      record->ReactorAttached = 1;
    }
    container->close();
    UpdateControlEntity(control, junction, &record, *id, 1);
  } else {
    VdDbObjectId layer;
    VdDbBlockTable *table = nullptr;
    if (SignLayer(control, database, junction, owner, rule, &layer) &&
        vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForWrite) == Vd_eOk) {
      // The container's definition starts empty; signs and posts are appended to it by their own
      // handlers.
      auto *block = new VdDbBlockTableRecord();
      VdDbObjectId blockId;
      std::u16string name;
      // The name is obtained and the record added during one opening of the table.
      GetTempBlockName(table, &name);
      const bool added = block->setName(name.c_str()) == Vd_eOk && table->add(blockId, block) == Vd_eOk;
      table->close();
      if (!added) {
        delete block;
      } else {
        block->close();
        auto *reference = new VdDbBlockReference(at, blockId);
        reference->setDatabaseDefaults(database);
        reference->setLayer(layer);
        reference->setRotation(control->Direction);
        VdDbObjectId made;
        if (InsertEntityIntoModelSpace(database, reference, &made) != 0) {
          delete reference;
        } else {
          // This call receives the address of record, which can be null on entry to this branch.
          // The flags, datum point and reactor mark therefore have to be written after it.
          UpdateControlEntity(control, junction, &record, made, 1);
          record->Flags = uint16_t(record->Flags | CONTROL_ElevationDatum | CONTROL_ControlledBy);
          record->ElevationDatumPoint = control->ReferencePoint;
          record->ReactorAttached = 1;
          // Added while the new reference is still open; the owner is then told of changes to the
          // container.
          reference->addPersistentReactor(owner->objectId());
          reference->close();
          *id = made;
          // Comes after the reference is closed, as it works from the id and opens model space for
          // write.
          MoveToTop(database, made);
          WatchSurface(junction, owner->objectId());
        }
      }
    }
  }
  AddProgressSteps(pass, 1);
  return 1;
}

int32_t HandleMaintainedSignBlockInsert(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                        double allowableErrorDistance, double allowableErrorAngle, Junction *junction,
                                        ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                        VdDbObjectId *id) {
  if (!control || !junction || !database || !owner || !id) return 1;
  const double d = allowableErrorDistance;
  const sPoint &position = control->SignPosition;
  VdDbBlockReference *sign = nullptr;
  if (record && !id->isNull() && vdbOpenObject(sign, *id, VdOpenMode::kForRead) == Vd_eOk) {
    // Compares the engine's position with the one stored at the last write. The stored point is
    // renewed only on a rewrite, so moves below the tolerance add up until they exceed it.
    const bool kept = (record->Flags & CONTROL_ElevationDatum) &&
                      std::fabs(record->ElevationDatumPoint.x - position.x) <= d &&
                      std::fabs(record->ElevationDatumPoint.y - position.y) <= d;
    const Extents e = ExtentsOf(sign);
    const bool turned = AngleApart(sign->rotation(), control->SignRotation) <= allowableErrorAngle;
    bool current = false;
    if (Is3D(control)) {
      // In 3D the plan position is judged through kept alone, and the height by the lowest point
      // against the base elevation. A Height of 0 accepts the present size, because the placing
      // function then uses its fallback scale.
      current = e.ok && (control->Height == 0.0 || std::fabs(e.Dz() - control->Height) <= d) && kept &&
                std::fabs(e.lower.z - control->SignBaseElevation) <= d && turned;
    } else {
      // Size and centre of the sign itself, not of the box around it once turned.
      const Extents block = BlockExtents(sign->blockTableRecord());
      const VdGeVector3d k = sign->scaleFactors();
      // A block 600 wide with k.x = 1.5 counts as 900 at any rotation. The absolute value allows
      // for mirrored references with negative factors.
      const double w = block.ok ? std::fabs(block.Dx() * k.x) : 0.0, h = block.ok ? std::fabs(block.Dy() * k.y) : 0.0;
      // The block's centre is carried through scale, rotation and position, giving the point that
      // UpdateFlyOutSignBlockLocationInContainerBlock puts on the sign position.
      const VdGePoint3d centre = sign->blockTransform().apply(block.Centre());
      current = e.ok && block.ok && std::fabs(w - std::fabs(control->Width)) <= d &&
                std::fabs(h - std::fabs(control->Height)) <= d && std::fabs(centre.x - position.x) <= d &&
                std::fabs(centre.y - position.y) <= d && kept && turned;
    }
    if (!current && sign->upgradeOpen() == Vd_eOk) {
      if (Is3D(control))
        Update3DSignBlockLocationInContainerBlock(control, junction, sign);
      else
        UpdateFlyOutSignBlockLocationInContainerBlock(control, sign);
      record->Flags = uint16_t(record->Flags | CONTROL_ElevationDatum);
      record->ElevationDatumPoint = position;
    }
    sign->close();
    UpdateControlEntity(control, junction, &record, *id, 1);
  } else if (control->Name && control->Name[0]) {
    const int32_t rule = Is3D(control) ? kLayerRuleTurnArrows : kLayerRulePlanSigns;
    VdDbObjectId container, layer;
    // The container of the same view must already exist, so its control has to be handled before
    // this one, in this pass or an earlier one.
    if (GetMaintainedSignContainerBlock(control, junction, control->SubPartCount, &container) == 1 &&
        SignLayer(control, database, junction, owner, rule, &layer)) {
      const VdDbObjectId block = SignBlock(control, database, junction, layer);
      if (!block.isNull()) {
        auto *reference = new VdDbBlockReference(VdGePoint3d(), block);
        reference->setDatabaseDefaults(database);
        reference->setLayer(layer);
        // Joined to the container first and placed afterwards; on failure the reference has no
        // owner and is deleted here.
        if (!AppendToBlock(container, reference)) {
          delete reference;
        } else {
          if (Is3D(control))
            Update3DSignBlockLocationInContainerBlock(control, junction, reference);
          else
            UpdateFlyOutSignBlockLocationInContainerBlock(control, reference);
          // The id is taken after the append, which is what gives the reference one, and before it
          // is closed.
          const VdDbObjectId made = reference->objectId();
          reference->close();
          UpdateControlEntity(control, junction, &record, made, 1);
          record->Flags = uint16_t(record->Flags | CONTROL_ElevationDatum);
          record->ElevationDatumPoint = position;
          *id = made;
        }
      }
    }
  }
  AddProgressSteps(pass, 1);
  return 1;
}

int32_t HandleMaintainedSignPost(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                 double allowableErrorDistance, Junction *junction, ControlEntity *record,
                                 VdDbDatabase *database, VdDbObject *owner, VdDbObjectId *id) {
  if (!control || !junction || !database || !owner || !id) return 1;
  const double h = control->PostHeight, r = control->PostRadius, d = allowableErrorDistance;
  // No cylinder can be built from a zero height or radius, but the step is still counted so that
  // the progress total comes out right.
  if (h == 0.0 || r == 0.0) {
    AddProgressSteps(pass, 1);
    return 1;
  }
  VdDb3dSolid *post = nullptr;
  bool remake = true;
  if (record && !id->isNull() && vdbOpenObject(post, *id, VdOpenMode::kForRead) == Vd_eOk) {
    const Extents e = ExtentsOf(post);
    post->close();
    // For a radius of 38 the box has to be 76 wide within the tolerance, and as high as
    // PostHeight.
    if (e.ok && std::fabs(e.Centre().x - control->PostBase.x) <= d && std::fabs(e.Dx() - 2.0 * r) <= d &&
        std::fabs(e.Dz() - h) <= d) {
      remake = false;
    } else {
      // A solid that no longer fits is erased and built anew rather than reshaped. The read
      // opening above was closed first so that it can be opened for write here.
      VdDbEntity *old = nullptr;
      const bool erased = vdbOpenObject(old, *id, VdOpenMode::kForWrite) == Vd_eOk && old->erase() == Vd_eOk;
      if (old) old->close();
      // A post that cannot go stays with its record, tried again next time, rather than stand twice.
      remake = erased;
    }
    // Reached with remake false for a post that fits and for one that could not be erased; both
    // stay tied to their record.
    if (!remake) UpdateControlEntity(control, junction, &record, *id, 1);
  }
  VdDbObjectId container, layer;
  // Posts go only into the 3D container, whatever view the control names.
  if (remake && GetMaintainedSignContainerBlock(control, junction, kSignView3D, &container) == 1 &&
      SignLayer(control, database, junction, owner, kLayerRuleTurnArrows, &layer)) {
    auto *solid = new VdDb3dSolid();
    // Equal radii at the base and the top make the frustum a plain cylinder.
    if (solid->createFrustum(h, r, r, r) != Vd_eOk) {
      delete solid;
    } else {
      solid->setDatabaseDefaults(database);
      solid->setLayer(layer);
      solid->setColor(VdCmColor::fromTrueColor(uint32_t(control->Colour)));
      // The cylinder is created centred on the origin, so it is raised by half its height to stand
      // on PostBase: with h = 2400 and a base z of 0 its centre goes to 1200.
      solid->transformBy(VdGeMatrix3d::translation(
          VdGeVector3d(control->PostBase.x, control->PostBase.y, control->PostBase.z + h / 2.0)));
      if (!AppendToBlock(container, solid)) {
        delete solid;
      } else {
        const VdDbObjectId made = solid->objectId();
        solid->close();
        UpdateControlEntity(control, junction, &record, made, 1);
        *id = made;
      }
    }
  }
  AddProgressSteps(pass, 1);
  return 1;
}
