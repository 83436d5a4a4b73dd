/*
** The path entity ostrPathData and the path host services (see OE_Path.h).
*/
#include "HOST/VRX/OE_Path.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_Filer.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_Layers.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Settings.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadPaths.h"
#include "db/DB_RECORDS.h"
#include "db/DB_StandardObject.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_STATUS.h"
#include "rpt/RPT_REPHNDLR.h"
#include "general/GEN_VERSION.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/win/WinString.h"

#include <string>

namespace {

constexpr char16_t kPathSubclassMarker[] = u"ostrOstranePath";
constexpr char16_t kPathRecordKey[] = u"Path";
constexpr UINT kStyleError = 16;

PathHeader *PathOf(const ostrMelbrinGeneralEntity *entity) {
  return reinterpret_cast<PathHeader *>(entity->GetEngineRecord());
}

VdDbDatabase *CurrentDatabase() { return static_cast<VdDbDatabase *>(GetCurrentCADDwgDatabasePtr()); }

// Unlocks, turns on and thaws the layer when it is locked, off or frozen; regenerates the host graphics
// when it was off or frozen (a locked layer was shown all along).
void MakeLayerUsable(const VdDbObjectId &layerId) {
  VdDbLayerTableRecord *layer = nullptr;
  if (vdbOpenObject(layer, layerId, VdOpenMode::kForRead) != Vd_eOk) return;
  const bool hidden = layer->isOff() || layer->isFrozen();
  if ((hidden || layer->isLocked()) && layer->upgradeOpen() == Vd_eOk) {
    layer->setIsLocked(false);
    layer->setIsOff(false);
    layer->setIsFrozen(false);
  }
  layer->close();
  if (hidden) RegenCADGraphics();
}

// Puts a path entity (not yet in the drawing) on the layer of name in database: "BYLAYER", colour by
// layer, the database's line-type scale, its layers and line types bound, marked as being edited, the
// layer usable. False when no layer can be found or made.
bool PutOnPathLayer(ostrPathData *entity, PathHeader *path, VdDbDatabase *database, const std::u16string &name) {
  VdDbObjectId layer;
  if (CreatePathLayer(path, entity, &layer, name) != 1 || layer.isNull()) return false;
  entity->setLayer(layer);
  entity->setLinetype(u"BYLAYER");
  entity->setColorIndex(kVdColorByLayer);
  entity->setLinetypeScale(database->ltscale());
  PathObjCreateReportLayers(path, entity, 1);
  path->Editing = 1;
  MakeLayerUsable(layer);
  return true;
}

// Appends the entity to the current space and ties the record to it; the entity is closed. False (the
// entity still the caller's) when the drawing refuses it.
bool AppendPathEntity(ostrPathData *entity, PathHeader *path) {
  VdDbObjectId id;
  if (!InsertObjectIntoDrawing(entity, &id)) return false;
  SetCADObjectIdfromObject(&path->HostData.HostEntityID, entity);
  entity->close();
  return true;
}

// Discards an entity that never reached the drawing; keepRecord leaves the record to its caller.
void Discard(ostrPathData *entity, bool keepRecord) {
  if (keepRecord) entity->SetEngineRecord(nullptr);
  delete entity;
}

// The scale check of a creation: the text to ask (106 too short, 107 too long for the view), or 0.
int32_t ScaleQuestion(const PathHeader *path) {
  double viewSize = 0.0, gripSize = 0.0, twist = 0.0;
  int32_t pixels = 0, plan = 0;
  if (!path->SpineVehicle || GetHostCadViewDetails(&viewSize, &pixels, &plan, &gripSize, &twist) != 1) return 0;
  const double length = path->SpineVehicle->OverallLength;
  if (length < viewSize / 100.0) return kTextVehicleShortForScale;
  if (length > viewSize * 2.0 / 3.0) return kTextVehicleLongForScale;
  return 0;
}

void SendCreationWayPoint(const ObjectMapEntry *vehicle) {
  WaypointAttribute attributes[2] = {};
  WStrCpy(attributes[0].Name, 32, u"KPN.STANDARD");
  attributes[0].ValueType = WaypointText;
  const auto *row = static_cast<const Vehicle *>(vehicle->Object);
  if (row && row->General.Source) WStrCpy(attributes[0].Value.Text, 250, sCharPtr(row->General.Source));
  WStrCpy(attributes[1].Name, 32, u"KPN.OBJTYPE");
  attributes[1].ValueType = WaypointText;
  WStrCpy(attributes[1].Value.Text, 250, u"Vehicle");
  LogDesktopAnalyticsWayPoint(u"KPN.CREATEENTITY", u"KPN.CREATEENTITY_STATE", attributes, 2);
}

// The host object of a path record opened as T in mode; null without a record, an entity or a successful
// open.
template <typename T>
T *OpenPathObject(PathHeader *path, VdOpenMode mode) {
  VdDbObjectId id;
  T *object = nullptr;
  if (!path || GetPathObjectId(reinterpret_cast<MelbrinCadEntity *>(path), &id) != 1 ||
      vdbOpenObject(object, id, mode) != Vd_eOk)
    return nullptr;
  return object;
}

// Marks an entity (open for read) graphics-modified, upgraded for it and downgraded again.
void MarkGraphicsModified(VdDbEntity *entity) {
  if (entity->upgradeOpen() != Vd_eOk) return;
  entity->recordGraphicsModified();
  entity->downgradeOpen();
}

// The path's warning places: the first unit at the first calculated position and, when it stands
// elsewhere, at the last.
int32_t PathWarningPlaces(const MelbrinCadEntity *record, sPoint places[2]) {
  const auto *path = reinterpret_cast<const PathHeader *>(record);
  auto *first = static_cast<PathPoint *>(path->Points.Head);
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  if (!first) return 0;
  places[0] = PathPointUnits(first)[0].Point;
  if (!last || last == first) return 1;
  places[1] = PathPointUnits(last)[0].Point;
  const sPoint &a = places[0], &b = places[1];
  return a.x == b.x && a.y == b.y && a.z == b.z ? 1 : 2;
}

// Calls visit with every path record of the settings' entity list whose entity is not erased.
template <typename F>
void ForEachLivePath(DrawingSettings *settings, F &&visit) {
  for (auto *record = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); record; record = NextRecord(record))
    if (record->Header.StructID == STRUCTID_PathHeader && IsMelbrinCadEntityErased(record, 0) == 0)
      visit(reinterpret_cast<PathHeader *>(record));
}

}  // namespace

// ---- ostrPathData --------------------------------------------------------------------------------------

ostrPathData::ostrPathData() { SetDwgStructID(STRUCTID_DwgEntityOstranePath); }

ostrPathData::~ostrPathData() {
  if (PathHeader *path = GetPath()) {
    SetEngineRecord(nullptr);
    DropPath(&path);
  }
}

PathHeader *ostrPathData::GetPath() const { return PathOf(this); }

int32_t ostrPathData::CreatePathDataInDrawing(int32_t objectNumber, int32_t verticalClearance, VdDbDatabase *database) {
  if (GetPath()) return 1;
  PathHeader *path = nullptr;
  if (CreatePath(0, objectNumber, 1.0, verticalClearance, database, &path) == 1)
    SetEngineRecord(reinterpret_cast<MelbrinCadEntity *>(path));
  else if (path)
    DropPath(&path);
  return 1;
}

int32_t ostrPathData::GetLayerID(DoFuncData *context, VdDbObjectId *id) const {
  return GetPathLayerID(static_cast<PathHeader *>(context->CurrentObject), const_cast<ostrPathData *>(this),
                        context->Attributes, id);
}

int32_t ostrPathData::GetLineTypeID(DoFuncData *context, VdDbObjectId *id) const {
  return GetPathLineTypeID(static_cast<PathHeader *>(context->CurrentObject), const_cast<ostrPathData *>(this),
                           context->Attributes, id);
}

void ostrPathData::mlbDraw(DoFuncData *context, int32_t mode) const {
  PathHeader *path = GetPath();
  context->CurrentObject = path;
  if (!path) return;
  HostInterfaceData &host = path->HostData;
  if (path->SpineVehicle && path->Points.Head) {
    const uint8_t editing = path->Editing, temporary = host.NoNumber;
    if (mode == 1) {
      path->Editing = 1;
    } else if (mode == 0) {
      path->Editing = 0;
      host.NoNumber = 1;
    }
    ProcessReports(context);
    path->Editing = editing;
    host.NoNumber = temporary;
  }
  host.BeingDragged = 0;
  path->CurrentDragSection = nullptr;
}

const char16_t *ostrPathData::mlbGetDXFSubClassName() const { return kPathSubclassMarker; }

double ostrPathData::mlbGetMinSnapDistance() const {
  const PathHeader *path = GetPath();
  const auto *model = path ? static_cast<const PathModel *>(path->Models.Head) : nullptr;
  return model ? model->StorageIntervalInDU : 0.0;
}

void ostrPathData::mlbFileRead(ReadStreamDetails *stream, int32_t mode) {
  if (GetPath()) CheckIfChangedDrawing();
  else CreatePathDataInDrawing(0, 0, database());
  PathHeader *path = GetPath();
  if (!path) {
    ostrMelbrinGeneralEntity::mlbFileRead(stream, mode);
    return;
  }
  SetCADObjectIdfromObject(&path->HostData.HostEntityID, this);
  // A drawing's settings object is filed ahead of the paths made after it, so the pool refresh of its
  // reading meets no paths: a path read from a drawing file brings its vehicle into the pool itself.
  // (DXF files the settings object after the entities, and its pool is read over what came before.)
  if (ReadPathDetailsFromStream(stream, kPathRecordKey, path) == 1 && mode == 0 && !isErased())
    AddPathVehicleToPool(path->HostData.Settings, path);
}

void ostrPathData::mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const {
  PathHeader *path = GetPath();
  if (!path) {
    ostrMelbrinGeneralEntity::mlbFileWrite(stream, mode);
    return;
  }
  // The change mark reaches the drawing file once; a DXF export is no save of the drawing, so the mark
  // that the record writer clears comes back after one.
  const uint16_t mark = path->HostData.LinkedFlags & LINKED_ChangeMark;
  WritePathDetailsToStream(stream, kPathRecordKey, path);
  if (mode == 0) path->HostData.LinkedFlags &= uint16_t(~LINKED_ChangeMark);
  else path->HostData.LinkedFlags |= mark;
}

void ostrPathData::mlbJigCloneData(ostrMelbrinGeneralEntity *target) const {
  auto *copy = ostrPathData::cast(target);
  if (!copy || copy == this) return;
  if (PathHeader *old = copy->GetPath()) {
    copy->SetEngineRecord(nullptr);
    DropPath(&old);
  }
  PathHeader *path = GetPath();
  if (!path) return;
  PathHeader *made = nullptr;
  if (CreatePath(0, 0, 0.0, path->VerticalClearance, CurrentDatabase(), &made) != 1 || !made) {
    if (made) DropPath(&made);
    return;
  }
  copy->SetEngineRecord(reinterpret_cast<MelbrinCadEntity *>(made));
  ClonePathData(made, path, 1, 1, 0);
  made->HostData.EditedInDrag = 1;
  made->HostData.Preview = 1;
}

VdRxObject *ostrPathData::clone() const { return clone(0, 1, 0); }

ostrPathData *ostrPathData::clone(int32_t realCopy, int32_t copyMode, int32_t requiredObjects) const {
  auto *copy = new ostrPathData();
  copy->setLayer(layerId());
  copy->setLinetype(linetypeId());
  copy->setColorIndex(colorIndex());
  copy->setLinetypeScale(linetypeScale());
  PathHeader *path = GetPath();
  if (!path) return copy;
  copy->CreatePathDataInDrawing(0, 0, CurrentDatabase());
  PathHeader *made = copy->GetPath();
  if (!made) return copy;
  ClonePathData(made, path, copyMode, requiredObjects, 0);
  if (requiredObjects) {
    for (int32_t position = 1; position <= GetCountOfRequiredObjects(); ++position) {
      VdDbObjectId id;
      GetRequiredObject(position, &id);
      if (copy->AddRequiredObjectId(id) != position)
        debugPrintf(u"ostrPathData::clone required object %d moved\n", position);
    }
  }
  if (!realCopy) {
    made->HostData.EditedInDrag = 1;
    path->HostData.EditedInDrag = 0;
  } else {
    DropsChar(&made->BaseLayerName);
    SetUniqueObjectNumber(made);
    VdDbObjectId layer;
    if (CreatePathLayer(made, copy, &layer, GetPathLayerName(made, copy)) == 1 && !layer.isNull())
      copy->setLayer(layer);
  }
  PathObjCreateReportLayers(made, copy, realCopy ? 0 : 1);
  return copy;
}

// ---- Creation ------------------------------------------------------------------------------------------

int32_t CreatePathEntity(ostrPathData **made, PathHeader **out, ObjectMapEntry *vehicle, int32_t objectNumber,
                         int32_t verticalClearance, int32_t interactive) {
  if (made) *made = nullptr;
  if (out) *out = nullptr;
  DrawingSettings *settings = CurrentDrawingSettingsPtr();
  VdDbDatabase *database = CurrentDatabase();
  if (!made || !database || !vehicle) return -1;

  ostrPathData *entity = nullptr;
  PathHeader *path = nullptr;
  for (bool scaleAsked = false;;) {
    entity = new ostrPathData();
    entity->CreatePathDataInDrawing(objectNumber, verticalClearance, database);
    path = entity->GetPath();
    LibraryFileDetails *library = vehicle->General.Library;
    if (!path || SetPathVehicle(path, library, vehicle->General.ID) != 1) {
      if (interactive) DisplayMsgBox(nullptr, kTextVehicleNotSet, 0, kStyleError, nullptr, nullptr);
      Discard(entity, false);
      return -1;
    }
    if (!interactive || scaleAsked || !settings || !settings->AutoCheckScale) break;
    scaleAsked = true;
    const int32_t question = ScaleQuestion(path);
    // A confirmed scale leaves the drawing settings at the new one: the path is made again under it.
    if (question == 0 || ConfirmScale(settings, question) != 1) break;
    Discard(entity, false);
  }

  entity->setDatabaseDefaults(database);
  std::u16string name = GetPathLayerName(path, entity);
  if (interactive && settings && settings->LayeringPromptMode) {
    char16_t asked[kLayerNameChars] = {};
    WStrCpy(asked, kLayerNameChars, name.c_str());
    const int32_t answer = PromptForBaseLayerName(settings, asked);
    if (answer != 1 && answer != kServiceAbsent) {
      Discard(entity, false);
      return -1;
    }
    if (answer == 1 && name != asked) {
      name = asked;
      CopyTosChar(__FILE__, __LINE__, &path->BaseLayerName, asked);
    }
  }
  if (!PutOnPathLayer(entity, path, database, name)) {
    Discard(entity, false);
    return -1;
  }
  SendCreationWayPoint(vehicle);
  *made = entity;
  if (out) *out = path;
  return 1;
}

int32_t CreatePathObject(PathHeader **out, ObjectMapEntry *vehicle, int32_t objectNumber, int32_t verticalClearance,
                         int32_t interactive) {
  if (out) *out = nullptr;
  ostrPathData *entity = nullptr;
  PathHeader *path = nullptr;
  if (CreatePathEntity(&entity, &path, vehicle, objectNumber, verticalClearance, interactive) != 1) return -1;
  if (!AppendPathEntity(entity, path)) {
    Discard(entity, false);
    return -1;
  }
  if (out) *out = path;
  return 1;
}

int32_t _impCreatePathInDrawing(PathHeader **path, ObjectMapEntry *vehicle, int32_t objectNumber,
                                int32_t verticalClearance, int32_t interactive) {
  return CreatePathObject(path, vehicle, objectNumber, verticalClearance, interactive);
}

int32_t _impInsertPathIntoDrawing(PathHeader *path) {
  VdDbDatabase *database = CurrentDatabase();
  if (!path || !database) return 1;
  auto *entity = new ostrPathData();
  entity->SetEngineRecord(reinterpret_cast<MelbrinCadEntity *>(path));
  entity->CreatePathDataInDrawing(0, 0, database);
  entity->setDatabaseDefaults(database);
  if (!PutOnPathLayer(entity, path, database, GetPathLayerName(path, entity)) || !AppendPathEntity(entity, path)) {
    // The record was handed in, not made here: it outlives the entity that could not be placed.
    Discard(entity, true);
    return 1;
  }
  RecoverPathLayersAndLinetypes(path);
  return 1;
}

// ---- Editing and refreshing ------------------------------------------------------------------------------

int32_t _impOpenPathForEdit(PathHeader *path) {
  ostrPathData *entity = OpenPathEntity(path, VdOpenMode::kForRead);
  if (!entity) return 1;
  const VdDbObjectId layer = entity->layerId();
  entity->close();
  MakeLayerUsable(layer);
  if (path->Editing) return 1;
  path->Editing = 1;
  RedrawPath(path);
  FlushCADGraphics();
  SetPathStatusText(path, 1);
  return 1;
}

int32_t _impClosePathAfterEdit(PathHeader *path) {
  if (!path || !path->Editing) return 1;
  VdDbObject *entity = OpenPathObject<VdDbObject>(path, VdOpenMode::kForRead);
  if (!entity) return 1;
  entity->close();
  path->Editing = 0;
  RedrawPath(path);
  FlushCADGraphics();
  return 1;
}

int32_t _impWritePathToDrawing(PathHeader *path, int32_t write) {
  if (!write) return 1;
  CreateReportLayers(path);
  RedrawPath(path);
  return 1;
}

int32_t _impRedrawPath(PathHeader *path) {
  VdDbEntity *entity = OpenPathObject<VdDbEntity>(path, VdOpenMode::kForRead);
  if (!entity) return 1;
  VdDbBlockTableRecord *block = nullptr;
  if (entity->blockId().isNull()) {
    MarkGraphicsModified(entity);
  } else if (vdbOpenObject(block, entity->blockId(), VdOpenMode::kForRead) != Vd_eOk) {
    MarkGraphicsModified(entity);
  } else if (WStrICmp(block->getName().c_str(), u"*Model_Space") == 0 ||
             WStrICmp(block->getName().c_str(), u"*Paper_Space") == 0) {
    block->close();
    MarkGraphicsModified(entity);
    entity->draw();
  } else {
    // A path inside a block definition is seen through the block's references in model space.
    const VdDbObjectId modelSpace = entity->database()->modelSpaceId();
    for (const VdDbObjectId &referenceId : block->getBlockReferenceIds()) {
      VdDbBlockReference *reference = nullptr;
      if (vdbOpenObject(reference, referenceId, VdOpenMode::kForRead) != Vd_eOk) continue;
      if (reference->blockId() == modelSpace) MarkGraphicsModified(reference);
      reference->close();
    }
    block->close();
  }
  entity->close();
  return 1;
}

int32_t HighlightPath(PathHeader *path, int32_t on) {
  VdDbEntity *entity = OpenPathObject<VdDbEntity>(path, VdOpenMode::kForRead);
  if (!entity) return 1;
  if (on) entity->highlight();
  else entity->unhighlight();
  entity->close();
  return 1;
}

int32_t _impSavePathUndoData(PathHeader *path) {
  VdDbObject *object = OpenPathObject<VdDbObject>(path, VdOpenMode::kForWrite);
  if (!object) return 1;
  if (ostrPathData *entity = ostrPathData::cast(object)) entity->SaveUndoData();
  object->close();
  return 1;
}

// ---- Repair ----------------------------------------------------------------------------------------------

int32_t RecoverAllPathsLayersAndLinetypes(DrawingSettings *settings) {
  if (!settings) settings = CurrentDrawingSettingsPtr();
  if (!settings) return 1;
  ForEachLivePath(settings, [](PathHeader *path) { RecoverPathLayersAndLinetypes(path); });
  return 1;
}

int32_t _impRecoverPathLayersAndLinetypes(PathHeader *path) {
  VdDbObject *object = OpenPathObject<VdDbObject>(path, VdOpenMode::kForWrite);
  if (!object) return -1;
  int32_t result = -1;
  if (ostrPathData *entity = ostrPathData::cast(object)) {
    entity->RemoveAllRequiredObjects();
    ClearPathAttributeBindings(path);
    result = PathObjCreateReportLayers(path, entity, 1);
  }
  object->close();
  path->Editing = 0;
  WritePathToDrawing(path, 1);
  return result;
}

// ---- The drawing's vehicles ------------------------------------------------------------------------------

void AddPathVehicleToPool(DrawingSettings *settings, PathHeader *path) {
  if (!settings || !settings->VehiclePool || !path || !path->VehicleData || !path->SpineVehicle) return;
  for (ObjectMapEntry *entry : VehicleEntries(path->VehicleData)) {
    if (entry->General.ID != path->SpineVehicle->VehicleOMID || entry->General.Deleted != 0) continue;
    if (VehicleExists(entry, settings->VehiclePool, nullptr) <= 0)
      CopyObjectTreeObject(path->VehicleData, entry->General.ID, settings->VehiclePool, 0, -1, nullptr, 0, 0);
    return;
  }
}

void RefreshVehiclePool(DrawingSettings *settings) {
  if (!settings) return;
  ForEachLivePath(settings, [settings](PathHeader *path) { AddPathVehicleToPool(settings, path); });
}

void RegisterPathWatchedChangeWarning() { SetWatchedChangeWarningHook(STRUCTID_PathHeader, PathWarningPlaces); }
