/*
** The maintaining pass of a junction's controlled host objects (see HOST_MaintainControlled.h).
*/
#include "HOST/COMMON/HOST_MaintainControlled.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_MaintainCivil.h"
#include "HOST/COMMON/HOST_MaintainSigns.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_TEXT.h"
#include "inc/CADAlignmentControl.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The maintaining pass walks the engine's controlled objects for these two structure ids alone. A
// valid entity of another kind still has its records marked stale and swept.
constexpr int16_t kRoundaboutID = 1500;
constexpr int16_t kIntersectionID = 1506;
constexpr int16_t kControlEntityID = 124;
// Where the records of this pass are allocated, as the engine's memory log names them.
constexpr const char *kRecordSource = "..\\..\\HOST\\VRX\\MaintainControlled";
constexpr int32_t kRecordSourceLine = 172;
// The plot switch and the console flag of the shared block.
constexpr uint32_t kPlotSwitchOffset = 53232;
constexpr uint32_t kConsoleFlagOffset = 53236;
// Road-surface flags of a roundabout: the civil alignments are kept, and their geometry is the user's.
constexpr uint32_t kSurfaceCivilAlignments = 256;
constexpr uint32_t kSurfaceAlignmentsLocked = 512;
// The host's exclamation icon of a message box.
constexpr UINT kMessageExclamation = 0x30;
constexpr int32_t kProgressTextChars = 200;
// Counts the terminator, so a name copied with this limit keeps at most 259 characters. The
// caller's layerName buffer must hold 260.
constexpr int32_t kLayerNameChars = 260;
// The characters a layer name may not hold.
constexpr const char16_t *kLayerNameRemoved = u"`,:;=?*<>/\\|'\"";

bool IsJunction(const MelbrinCadEntity *entity) {
  return entity && (entity->Header.StructID == kRoundaboutID || entity->Header.StructID == kIntersectionID);
}

// The id of a record's object when it opens; else the null id.
VdDbObjectId OpenableId(const CADObjectIdentifier &identifier) {
  // Opening for read serves purely as a test. The object is closed again at once, so that the
  // caller can open it afterwards in the mode it needs.
  VdDbObjectId id;
  if (GetCADObjectId(&identifier, &id) != 1) return VdDbObjectId();
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return VdDbObjectId();
  object->close();
  return id;
}

// The record is unlinked before its memory goes, so the list does not point at freed memory. It
// owns its texts, which are released with it. A caller walking the list must have read the next
// record beforehand.
void FreeRecord(ControlEntity *record) {
  RemoveFromList(record);
  for (sChar **text : ControlEntityTexts(record))
    if (*text) {
      ReleaseMemory(*text, __FILE__, __LINE__);
      *text = nullptr;
    }
  ReleaseMemory(record, __FILE__, __LINE__);
}

int32_t VertexCount(const sPLine *polyline) {
  int32_t n = 0;
  for (auto *v = static_cast<const sPLineVertex *>(polyline->Vertices.Head); v; v = v->Next) ++n;
  return n;
}

// The difference of two angles, folded into 0..pi.
double AngleApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 2.0 * std::numbers::pi);
  return std::min(d, 2.0 * std::numbers::pi - d);
}

// The lightweight polyline agrees with the control within the tolerances.
bool PolylineUpToDate(const VdDbPolyline *polyline, const sPLine *control, double distance) {
  if (polyline->isClosed() != (control->Closed != 0)) return false;
  const std::vector<VdPolylineVertex> &vertices = polyline->vertices();
  if (int32_t(vertices.size()) != VertexCount(control)) return false;
  size_t i = 0;
  for (auto *v = control->GetFirstVertex(); v; v = v->Next, ++i) {
    const VdPolylineVertex &w = vertices[i];
    // Written as a negated "within tolerance", so that a coordinate that is not a number counts as
    // out of date; a test for "greater than" would let it pass.
    if (!(std::fabs(w.x - v->Point.x) <= distance && std::fabs(w.y - v->Point.y) <= distance &&
          std::fabs(w.bulge - v->Bulge) <= kAllowableErrorAngle))
      return false;
  }
  return true;
}

// The control's vertices as a lightweight polyline's, one progress step each.
std::vector<VdPolylineVertex> ControlVertices(const sPLine *control, VendrakMaintainedEntityData *pass) {
  std::vector<VdPolylineVertex> out;
  for (auto *v = control->GetFirstVertex(); v; v = v->Next) {
    VdPolylineVertex w;
    w.x = v->Point.x;
    w.y = v->Point.y;
    w.bulge = v->Bulge;
    out.push_back(w);
    AddProgressSteps(pass, 1);
  }
  return out;
}

// The turn arrow's block definition by its name and folders; null id when it cannot be had.
VdDbObjectId TurnArrowBlock(VdDbDatabase *database, const CADAlignmentControl *control) {
  CADObjectIdentifier block{};
  if (ValidateBlockCADID(database, control->BlockFolder, u"blocks", nullptr, control->Name, nullptr, nullptr, &block,
                         nullptr) != 1)
    return VdDbObjectId();
  VdDbObjectId id;
  GetCADObjectId(&block, &id);
  return id;
}

// The block definition's size along x and y (0 for a block that draws nothing).
void BlockSize(const VdDbObjectId &block, double *dx, double *dy) {
  VdGePoint3d lower, upper;
  *dx = *dy = 0.0;
  // Both sizes were set to 0 beforehand, so a block without extents leaves them 0 and
  // TurnArrowScale then falls back to a factor of 1 instead of dividing by zero.
  if (vdbBlockExtents(block, &lower, &upper) != Vd_eOk) return;
  *dx = upper.x - lower.x;
  *dy = upper.y - lower.y;
}

// Scales that give the block the control's width and length; a direction of no size keeps 1.
VdGeVector3d TurnArrowScale(const CADAlignmentControl *control, const VdDbObjectId &block) {
  double dx = 0.0, dy = 0.0;
  BlockSize(block, &dx, &dy);
  const ::LaneTurnArrowControl &a = control->LaneTurnArrowControl;
  return VdGeVector3d(dx != 0.0 ? a.Width / dx : 1.0, dy != 0.0 ? a.Length / dy : 1.0, 1.0);
}

// Everything that can refuse (owner, layer, name, block) is checked before the reference is
// allocated, so those early returns have nothing to release. A record passed in is reused with its
// number and keys; with null, UpdateControlEntity makes one and hands it back through the local
// pointer.
int32_t CreateTurnArrowBlockInDrawing(CADAlignmentControl *control, MelbrinCadEntity *entity, ControlEntity *record,
                                      VdDbDatabase *database, VdDbObject *owner, VdDbObjectId *id) {
  const VdDbEntity *ownerEntity = VdDbEntity::cast(owner);
  VdDbObjectId layer;
  if (!ownerEntity ||
      GetNewControlledEntityLayer(control, database, entity, ownerEntity->layerId(), kLayerRuleTurnArrows, &layer,
                                  nullptr) != 1)
    return -1;
  if (!control->Name || !control->Name[0]) return -1;
  const VdDbObjectId block = TurnArrowBlock(database, control);
  // What counts is that the drawing's block table knows the block by its name; the id found is not
  // used further.
  VdDbObjectId listed;
  if (block.isNull() || vdbFindRecord(database->blockTableId(), vdbRecordName(block).c_str(), &listed) != Vd_eOk)
    return -1;
  const ::LaneTurnArrowControl &a = control->LaneTurnArrowControl;
  auto *reference = new VdDbBlockReference(VdGePoint3d(a.Point.x, a.Point.y, a.Point.z), block);
  reference->setDatabaseDefaults(database);
  // Set after the database defaults, so that the rule's layer is the one that stands.
  reference->setLayer(layer);
  reference->setScaleFactors(TurnArrowScale(control, block));
  reference->setRotation(a.Angle);
  VdDbObjectId made;
  // This call leaves the reference open, which the reactor below needs, and so it is closed by
  // hand at the end. When the insertion fails the drawing has not taken the object over and it is
  // deleted here.
  if (InsertEntityIntoModelSpace(database, reference, &made) != 0) {
    delete reference;
    return -1;
  }
  UpdateControlEntity(control, entity, &record, made, 1);
  // The link is recorded on both sides: the record is flagged as controlled by its owner with a
  // reactor attached, and the arrow gets the owner's id as a persistent reactor.
  record->Flags = uint16_t(record->Flags | CONTROL_ControlledBy);
  record->ReactorAttached = 1;
  reference->addPersistentReactor(owner->objectId());
  reference->close();
  *id = made;
  return 1;
}

// Brings an arrow insert (open for read) to the control's place and size when it is off by more than
// the tolerances. True when it was written.
bool UpdateTurnArrow(VdDbBlockReference *reference, const CADAlignmentControl *control, double distance) {
  const ::LaneTurnArrowControl &a = control->LaneTurnArrowControl;
  const VdGePoint3d p = reference->position();
  double dx = 0.0, dy = 0.0;
  BlockSize(reference->blockTableRecord(), &dx, &dy);
  // The drawn size is the block's own size times the scale, taken absolute so that a mirrored
  // insert with a negative factor still compares with the control's positive width and length.
  const double w = std::fabs(dx * reference->scaleFactors().x), h = std::fabs(dy * reference->scaleFactors().y);
  const bool placed = std::fabs(p.x - a.Point.x) < distance && std::fabs(p.y - a.Point.y) < distance &&
                      std::fabs(p.z - a.Point.z) < distance;
  const bool turned = AngleApart(reference->rotation(), a.Angle) <= kAllowableErrorAngle;
  const bool sized = std::fabs(w - a.Width) <= distance && std::fabs(h - a.Length) <= distance;
  if (placed && turned && sized) return false;
  // The insert was opened for read, so an unchanged arrow costs no write. When it cannot be
  // upgraded it stays as it is, and the caller still confirms its record.
  if (reference->upgradeOpen() != Vd_eOk) return false;
  reference->setScaleFactors(TurnArrowScale(control, reference->blockTableRecord()));
  reference->setRotation(a.Angle);
  reference->setPosition(VdGePoint3d(a.Point.x, a.Point.y, a.Point.z));
  return true;
}

}  // namespace

// ---- arithmetic -------------------------------------------------------------------------------------------

int32_t ProgressPosition(int32_t stepsDone, int32_t totalSteps) {
  if (totalSteps <= 0) return -1;
  // Whole division rounds down: 3 steps of 8 give 150 / 8 = 18, which the meter shows as 36. The
  // clamp catches both a count beyond the total and a negative one.
  const int64_t position = int64_t(stepsDone) * 50 / int64_t(totalSteps);
  return int32_t(std::clamp<int64_t>(position, 0, 50));
}

void AddProgressSteps(VendrakMaintainedEntityData *pass, int32_t steps) {
  if (pass) UpdateHostProgressBar(ProgressOf(pass), steps);
}

// ---- progress services ----------------------------------------------------------------------------------

int32_t _impInitalizeHostProgressBar(VendrakProgressBarControlData *progress, const char16_t *text) {
  if (!progress) return 1;
  *progress = VendrakProgressBarControlData{};
  vdSetStatusBarProgressMeter(text ? text : u"", 0, 100);
  return 1;
}

int32_t _impInitalizeHostProgressBarFromResourceId(VendrakProgressBarControlData *progress, int32_t textID) {
  if (!progress) return 1;
  char16_t text[kProgressTextChars + 1] = {};
  // A text that cannot be loaded leaves an empty label, and the meter starts all the same.
  if (GetString(textID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr) < 0) text[0] = 0;
  text[kProgressTextChars] = 0;
  InitalizeHostProgressBar(progress, text);
  return 1;
}

int32_t _impUpdateHostProgressBar(VendrakProgressBarControlData *progress, int32_t steps) {
  if (!progress) return 1;
  progress->StepsDone = int32_t(int64_t(progress->StepsDone) + steps);
  const int32_t position = ProgressPosition(progress->StepsDone, progress->TotalSteps);
  // The host is called just when the position changes, so thousands of small steps cause at most
  // some fifty redraws. The steps are added up even while the total is unknown and the position is
  // -1.
  if (position >= 0 && position != progress->LastPosition) {
    progress->LastPosition = position;
    // The position runs from 0 to 50 and the meter was set up for 0 to 100, so the bar moves in
    // steps of two.
    vdSetStatusBarProgressMeterPos(position * 2);
  }
  return 1;
}

int32_t _impCloseHostProgressBar(VendrakProgressBarControlData *progress) {
  if (!progress) return 1;
  *progress = VendrakProgressBarControlData{};
  vdRestoreStatusBar();
  return 1;
}

// ---- records ---------------------------------------------------------------------------------------------

ControlEntity *FindControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID, int32_t subPartID,
                                 int32_t subPartCount, VdDbObjectId *id) {
  if (id) id->setNull();
  if (!entity) return nullptr;
  for (auto *r = static_cast<ControlEntity *>(entity->HostData.ControlEntities.Head); r; r = NextRecord(r)) {
    if (!(r->Flags & CONTROL_Controls) || !(r->Flags & CONTROL_HostObject)) continue;
    // The unique id is cut to 16 bits just as UpdateNamedControlEntity stores it; comparing the
    // full value would miss a record whose id is above 65535.
    if (r->Data != userData || r->ObjectType != uint16_t(uniqueID) || r->ObjectID != subPartID ||
        r->ObjectIndex != subPartCount)
      continue;
    if (id) *id = OpenableId(r->CADObjectID);
    return r;
  }
  return nullptr;
}

int32_t UpdateNamedControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID, int32_t subPartID,
                                 int32_t subPartCount, ControlEntity **record, const VdDbObjectId &id,
                                 int32_t deleteIfNotUsed) {
  if (!entity || !record) return -1;
  ControlEntity *r = *record;
  if (!r) {
    r = static_cast<ControlEntity *>(
        AllocateMemory(kControlEntityID, int32_t(sizeof(ControlEntity)), kRecordSource, kRecordSourceLine));
    if (!r) return -1;
    // The new number is one above the highest in the list, so records numbered 3, 7 and 5 are
    // followed by 8 and a gap is not filled. The search runs before the new record is linked in.
    uint16_t highest = 0;
    for (auto *e = static_cast<ControlEntity *>(entity->HostData.ControlEntities.Head); e; e = NextRecord(e))
      highest = std::max(highest, e->ID);
    AddToLList(r, &entity->HostData.ControlEntities);
    r->ID = uint16_t(highest + 1);
    // The keys and flags are written on a new record alone. An existing one keeps its own, so
    // deleteIfNotUsed has no effect on it.
    r->Data = userData;
    r->ObjectType = uint16_t(uniqueID);
    r->ObjectID = subPartID;
    r->ObjectIndex = subPartCount;
    r->Flags = deleteIfNotUsed ? kControlledRecordFlagsDeleteIfUnused : kControlledRecordFlags;
  }
  // Clearing the mark is what keeps the object: the sweep at the end of the pass erases objects
  // whose records are still stale.
  r->Stale = 0;
  SetCADObjectIdfromObjectId(&r->CADObjectID, id);
  *record = r;
  return 1;
}

int32_t UpdateControlEntity(const CADAlignmentControl *control, MelbrinCadEntity *entity, ControlEntity **record,
                            const VdDbObjectId &id, int32_t deleteIfNotUsed) {
  if (!control) return -1;
  return UpdateNamedControlEntity(entity, control->UserData, control->UniqueID, control->SubPartID,
                                  control->SubPartCount, record, id, deleteIfNotUsed);
}

// Works in three stages: the owner's layer when the style has none for the rule, else an existing
// layer of the style's name, else a new one. The owner's layer is put in *layer at the start, so
// after a later failure *layer still holds it although the answer is -1.
int32_t GetNewControlledEntityLayer(const CADAlignmentControl *control, VdDbDatabase *database,
                                    MelbrinCadEntity *entity, const VdDbObjectId &ownerLayer, int32_t layerRule,
                                    VdDbObjectId *layer, char16_t *layerName) {
  if (!control || !database || !entity || !layer) return -1;
  *layer = ownerLayer;
  StyleLayerProperties style{};
  if (GetStyleLayerProperties(entity, layerRule, &style, entity->HostData.Settings) != 1) {
    VdDbLayerTableRecord *owner = nullptr;
    if (vdbOpenObject(owner, ownerLayer, VdOpenMode::kForRead) != Vd_eOk) return -1;
    if (layerName) {
      const std::u16string &name = owner->getName();
      const size_t n = std::min<size_t>(name.size(), kLayerNameChars - 1);
      std::copy_n(name.begin(), n, layerName);
      layerName[n] = 0;
    }
    owner->close();
    return 1;
  }
  char16_t name[kStyleLayerNameChars];
  std::copy_n(style.LayerName, kStyleLayerNameChars, name);
  name[kStyleLayerNameChars - 1] = 0;
  RemoveCharacters(name, kLayerNameRemoved);
  // A name made up of nothing but forbidden characters ends up empty; layer "0", which a drawing
  // has by default, takes its place.
  if (!name[0]) std::copy_n(u"0", 2, name);
  if (layerName) {
    const size_t n = std::min<size_t>(std::char_traits<char16_t>::length(name), kLayerNameChars - 1);
    std::copy_n(name, n, layerName);
    layerName[n] = 0;
  }
  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForRead) != Vd_eOk) return -1;
  VdDbObjectId found;
  // A layer that exists is taken as it stands. The style's colour and its drawn switch are applied
  // to a newly made layer alone, so changes the user made to the layer survive.
  if (table->getAt(name, found) == Vd_eOk) {
    table->close();
    *layer = found;
    return 1;
  }
  if (table->upgradeOpen() != Vd_eOk) {
    table->close();
    return -1;
  }
  auto *record = new VdDbLayerTableRecord();
  bool made = record->setName(name) == Vd_eOk;
  if (made && !(style.PropertyFlags & STYLELAYER_Drawn)) {
    record->setIsOff(true);
    record->setIsFrozen(true);
  }
  // A style colour of -1 means none is given, and the new layer keeps its default colour.
  if (made && style.Colour != -1) record->setColor(VdCmColor::fromTrueColor(uint32_t(GetRGBColour(style.Colour))));
  made = made && table->add(found, record) == Vd_eOk;
  table->close();
  if (!made) {
    // A record the table did not accept still belongs to this function and is deleted. An accepted
    // one belongs to the drawing and may just be closed.
    delete record;
    return -1;
  }
  record->close();
  *layer = found;
  return 1;
}

// ---- handlers -------------------------------------------------------------------------------------------

int32_t HandleMaintainedPolyLine(CADAlignmentControl *control, VendrakMaintainedEntityData *pass, int32_t layerRule,
                                 double allowableErrorDistance, MelbrinCadEntity *entity, ControlEntity *record,
                                 int32_t subPartID, VdDbDatabase *database, VdDbObject *owner, VdDbObjectId *id) {
  if (!control || !control->Polyline || !entity || !database || !owner || !id) return 1;
  const int32_t savedSubPart = control->SubPartID;
  // The control carries the requested sub-part while it is worked on, so the record keys and the
  // extended data see the same number. The engine's value is put back before returning; an early
  // return added in between would leave the control changed.
  control->SubPartID = subPartID;
  const sPLine *line = control->Polyline;
  VdDbPolyline *polyline = nullptr;
  if (record && !id->isNull() && vdbOpenObject(polyline, *id, VdOpenMode::kForRead) == Vd_eOk) {
    if (!PolylineUpToDate(polyline, line, allowableErrorDistance) && polyline->upgradeOpen() == Vd_eOk) {
      polyline->setVertices(ControlVertices(line, pass));
      polyline->setClosed(line->Closed != 0);
    }
    polyline->close();
    // The record is confirmed even when the polyline could not be opened for writing. Otherwise
    // the sweep would try to erase an object that is still wanted.
    UpdateNamedControlEntity(entity, control->UserData, control->UniqueID, control->SubPartID,
                             control->SubPartCount, &record, *id, 0);
  } else {
    const VdDbEntity *ownerEntity = VdDbEntity::cast(owner);
    VdDbObjectId layer;
    if (ownerEntity && GetNewControlledEntityLayer(control, database, entity, ownerEntity->layerId(), layerRule,
                                                   &layer, nullptr) == 1) {
      auto *made = new VdDbPolyline();
      made->setDatabaseDefaults(database);
      made->setLayer(layer);
      made->setVertices(ControlVertices(line, pass));
      made->setClosed(line->Closed != 0);
      // Must come before the insertion, which closes the polyline.
      if (!made->isClosed()) AttachLQMKXData(control, made);
      VdDbObjectId madeId;
      if (InsertEntityIntoModelSpaceAndClose(database, made, &madeId) == 0) {
        UpdateNamedControlEntity(entity, control->UserData, control->UniqueID, control->SubPartID,
                                 control->SubPartCount, &record, madeId, 0);
        *id = madeId;
      }
    }
  }
  control->SubPartID = savedSubPart;
  return 1;
}

int32_t MaintainControlledLaneTurnArrow(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                        double allowableErrorDistance, MelbrinCadEntity *entity,
                                        ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                        VdDbObjectId *id) {
  if (!control || control->PartCode != kLaneTurnArrowPartCode || !entity || !database || !owner || !id) return -1;
  int32_t result = -1;
  VdDbBlockReference *reference = nullptr;
  if (record && !id->isNull() && vdbOpenObject(reference, *id, VdOpenMode::kForRead) == Vd_eOk) {
    char16_t name[kLayerNameChars] = {};
    GetBlockReferenceName(reference, name, kLayerNameChars);
    // The block's name tells one kind of arrow from another, compared without regard to case. A
    // different name means a new insert, while the same name needs at most a new place, turn and
    // size.
    if (WStrICmp(name, control->Name ? control->Name : u"") != 0) {
      // Closed before the same object is opened for write below, as an object open for read
      // elsewhere refuses that.
      reference->close();
      // The old insert must go first: one that cannot (a locked layer) stays with its record and is tried
      // again in the next pass, rather than leave two arrows in one lane.
      VdDbEntity *old = nullptr;
      const bool erased = vdbOpenObject(old, *id, VdOpenMode::kForWrite) == Vd_eOk && old->erase() == Vd_eOk;
      if (old) old->close();
      if (erased) {
        // Should this fail after the erase, the record stays stale and its object no longer opens.
        // The sweep then frees the record and the next pass starts afresh.
        result = CreateTurnArrowBlockInDrawing(control, entity, record, database, owner, id);
      } else {
        UpdateControlEntity(control, entity, &record, *id, 1);
      }
    } else {
      UpdateTurnArrow(reference, control, allowableErrorDistance);
      reference->close();
      UpdateControlEntity(control, entity, &record, *id, 1);
      result = 1;
    }
  } else {
    // No record is passed on, even if one was found, so a new one is made with the same keys. The
    // old one stays stale and the sweep removes it, together with its object if that still opens.
    result = CreateTurnArrowBlockInDrawing(control, entity, nullptr, database, owner, id);
  }
  AddProgressSteps(pass, 1);
  return result;
}

// ---- host services --------------------------------------------------------------------------------------

int32_t _impMaintainControlledSubEntity(void *object, int32_t, VendrakMaintainedEntityData *pass,
                                        CADAlignmentControl *control) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity || !entity->HostData.Settings || !control) return 1;
  VdDbObjectId ownerId;
  if (GetCADObjectId(&entity->HostData.HostEntityID, &ownerId) != 1) return 1;
  const double mm = MelbrinCadEntity::_1mm(entity);
  int32_t vertices = 0;
  if (const sPLine *line = control->Polyline) {
    // Head equal to tail means a single vertex, which makes no line. An empty list is turned away
    // as well.
    if (!line->Vertices.Head || line->Vertices.Head == line->Vertices.Tail) return 1;
    if (sPLineLength(line, nullptr) > 2.5 * MelbrinCadEntity::_1km(entity)) return 1;
    vertices = VertexCount(line);
  }
  if (pass && pass->Counting) {
    const int64_t steps = !control->Polyline ? 2 : control->Kind == CADCONTROL_Polyline ? vertices : int64_t(vertices) * 10;
    pass->TotalSteps = int32_t(std::clamp<int64_t>(int64_t(pass->TotalSteps) + steps, INT32_MIN, INT32_MAX));
    return 1;
  }
  VdDbObject *owner = nullptr;
  if (vdbOpenObject(owner, ownerId, VdOpenMode::kForRead) != Vd_eOk) return 1;
  VdDbDatabase *database = owner->database();
  const bool civil = IsDrawingAGeodrinDrawing(database);
  VdDbObjectId id;
  // Looked up in the making walk alone. The id is null when there is no record or its object does
  // not open, and the handlers then make the object anew.
  ControlEntity *record =
      FindControlEntity(entity, control->UserData, control->UniqueID, control->SubPartID, control->SubPartCount, &id);
  // The cast rests on the pass running the walk for junctions alone; the civil alignment branch
  // further checks for a roundabout before it reads the surface flags.
  auto *junction = static_cast<Junction *>(entity);
  switch (control->Kind) {
    case CADCONTROL_SignContainer:
      HandleMaintainedSignContainerBlock(control, pass, mm, kAllowableErrorAngle, junction, record, database, owner,
                                         &id);
      break;
    case CADCONTROL_SignPlate:
      HandleMaintainedSignBlockInsert(control, pass, mm, kAllowableErrorAngle, junction, record, database, owner, &id);
      break;
    case CADCONTROL_SignPost:
      HandleMaintainedSignPost(control, pass, mm, junction, record, database, owner, &id);
      break;
    case CADCONTROL_Polyline:
      HandleMaintainedPolyLine(control, pass, kLayerRulePolylines, mm, entity, record, control->SubPartID, database,
                               owner, &id);
      break;
    case CADCONTROL_Alignment:
      // When one of these conditions no longer holds, the alignment is not confirmed here, and a
      // record from an earlier pass is left stale for the sweep.
      if (entity->Header.StructID == kRoundaboutID && civil &&
          (junction->SurfaceConstruction.Flags & kSurfaceCivilAlignments)) {
        const int32_t locked = (junction->SurfaceConstruction.Flags & kSurfaceAlignmentsLocked) ? 1 : 0;
        HandleMaintainedAlignment(control, pass, mm, junction, locked, record, database, owner, &id);
        // Follows the alignment, because the corridor's baselines rest on it.
        HandleMaintainedCorridor(control, pass, mm, junction, database, owner);
      }
      break;
    case CADCONTROL_End:
      if (civil) {
        // The empty baselines go first, so that a rebuild works on the corridor as it will remain.
        DropOwnedCorridorEmptyBaselines(junction);
        RebuildOwnedCorridorIfUpdateDisabledAutoRebuild(junction);
      }
      break;
    case CADCONTROL_LaneTurnArrow:
      MaintainControlledLaneTurnArrow(control, pass, mm, entity, record, database, owner, &id);
      break;
    default:
      break;
  }
  owner->close();
  return 1;
}

int32_t _impMaintainControlledEntities(void *object, int32_t control) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity || control != 1) return -1;
  HostInterfaceData &host = entity->HostData;
  VdDbObjectId ownerId;
  // The busy mark refuses a nested pass, for instance one set off by the drawing changes this pass
  // makes itself.
  if (host.MaintainBusy || !host.Settings || GetCADObjectId(&host.HostEntityID, &ownerId) != 1) return -1;
  // Three switches in order of strength: a forced pass overrides and clears a pending skip, a skip
  // is used up by one call, and the status bit holds back passes for as long as it is set. The
  // last leaves UpdatePending untouched, so the request remains.
  if (host.ForceControlMaintenance) {
    host.ForceControlMaintenance = 0;
    host.SkipControlMaintenance = 0;
  } else if (host.SkipControlMaintenance) {
    host.SkipControlMaintenance = 0;
    host.UpdatePending = 0;
    return 1;
  } else if (host.StatusWord & HOSTSTATUS_NoControlMaintenance) {
    return 1;
  }
  host.MaintainBusy = 1;
  host.UpdatePending = 0;
  HourGlassCursorOn();
  VdTransactionManager *transactions = vdTransactionManager();
  const bool inTransaction = transactions && transactions->startTransaction() == Vd_eOk;
  int32_t result = -1;
  VendrakMaintainedEntityData pass{};
  try {
    // Mark and sweep: records start out stale, the handlers clear the mark on what the walk still
    // asks for, and what stays marked is erased below.
    for (auto *r = static_cast<ControlEntity *>(host.ControlEntities.Head); r; r = NextRecord(r)) r->Stale = 1;
    InitalizeHostProgressBarFromResourceId(ProgressOf(&pass), kTextMaintainProgress);
    if (IsJunction(entity)) {
      // The first walk just adds up the steps, so that the meter has its total before the second
      // walk makes or updates objects.
      pass.Counting = 1;
      MaintainJunctionContolledEntities(entity, control, &pass);
      pass.Counting = 0;
      MaintainJunctionContolledEntities(entity, control, &pass);
    }
    bool eraseFailed = false;
    for (auto *r = static_cast<ControlEntity *>(host.ControlEntities.Head); r;) {
      // Read before the record can be freed.
      ControlEntity *next = NextRecord(r);
      if (r->Stale && (r->Flags & CONTROL_Controls) && (r->Flags & 8)) {
        const VdDbObjectId id = OpenableId(r->CADObjectID);
        VdDbObject *gone = nullptr;
        // The object is already gone, for example erased by the user, so just the record is left
        // to remove.
        if (id.isNull()) {
          FreeRecord(r);
        } else if (vdbOpenObject(gone, id, VdOpenMode::kForWrite) == Vd_eOk && gone->erase() == Vd_eOk) {
          gone->close();
          FreeRecord(r);
        } else {
          if (gone) gone->close();
          // The record stays in the list, still stale. The next pass marks it again and retries
          // the erase unless the walk asks for the object once more.
          eraseFailed = true;
        }
      }
      r = next;
    }
    GlobalVariables *gv = gGlobals;
    const bool hostQuiet = gv && (GVInt32(gv, kPlotSwitchOffset) != 0 || GVInt32(gv, kConsoleFlagOffset) != 0);
    // Silences the messages of one pass and is then used up. The mark of the erase warning is left
    // as it was, so a failure that persists can still be reported later.
    if (host.QuietControlMaintenance) {
      host.QuietControlMaintenance = 0;
    } else if (!hostQuiet) {
      if (!eraseFailed) {
        // A pass without a failed erase arms the warning again; while failures go on, the user
        // sees it once.
        host.EraseWarningShown = 0;
      } else if (!host.EraseWarningShown) {
        host.EraseWarningShown = 1;
        DisplayMsgBox(nullptr, kTextEraseFailed, 0, kMessageExclamation, nullptr, nullptr);
      }
      if (pass.MessageKind && pass.MessageText)
        DisplayMsgBox(nullptr, kTextPassMessage, 0, kMessageExclamation, HostsCharText(pass.MessageText), nullptr);
    }
    // The text is released whether or not it was shown, since a quiet pass may carry one too.
    if (pass.MessageText) ReleaseMemory(pass.MessageText, __FILE__, __LINE__);
    pass.MessageText = nullptr;
    CloseHostProgressBar(ProgressOf(&pass));
    if (inTransaction) transactions->endTransaction();
    result = 1;
  } catch (...) {
    if (inTransaction) transactions->abortTransaction();
    result = -1;
  }
  HourGlassCursorOff();
  // Cleared a second time, because changes made during the pass may have set it again; left set,
  // it would ask for an update this pass has just done.
  host.UpdatePending = 0;
  host.MaintainBusy = 0;
  return result;
}
