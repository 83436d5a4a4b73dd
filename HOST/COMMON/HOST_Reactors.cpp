/*
** The host reactors, the document-lock services and the object-change service (see HOST_Reactors.h).
*/
#include "HOST/COMMON/HOST_Reactors.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HOST_Selection.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "inc/ParkingRecords.h"
#include "inc/WaypointAttribute.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

CEdReactor *pReactor = nullptr;
CSurfaceEdgeReactor *pSurfaceReactor = nullptr;

namespace {

// Struct ids of the program's objects.
constexpr int16_t kPathID = 203;
constexpr int16_t kParkingRowID = 1100;
constexpr int16_t kAirportStandID = 1420;
constexpr int16_t kRoundaboutID = 1500;
constexpr int16_t kIntersectionID = 1506;

// The bit of a roundabout's flag word that asks for its graphics to be refreshed at the next command
// start (the bit the calculation holds while it runs).
constexpr uint32_t kJunctionRefreshAtCommandStart = 0x100000;

// Kinds of ControlEntity records that stand for host objects of a junction, and their flag bits.
constexpr uint16_t kControlArmAlignment = 3000;
constexpr uint16_t kControlArmSignFirst = 4000;
constexpr uint16_t kControlArmSignLast = 4999;
constexpr uint16_t kControlTurnArrow = 5000;
constexpr uint16_t kControlOnSurface = 8;  // with CONTROL_ElevationDatum: a block put on the surface

// The bit of a section's requested drive flags that follows the polyline from its end.
constexpr uint32_t kDriveFromEnd = 64;
// The follow-point tolerance of a rebuilt vertical-clearance path.
constexpr double kFollowTolerance = 1.0;

// Whether the reactors react at all: a block, neither the plot switch nor the console core, and added.
bool ReactorsActive() {
  const GlobalVariables *gv = gGlobals;
  return gv && !gv->HostStartedWithPL && !gv->IsConsoleHost && pReactor;
}

// Sets bit 1 of the 16-bit counter and adds 2 (wrapping), at every command start and end.
void UpdateReactorCounter() {
  if (GlobalVariables *gv = gGlobals) gv->UpdatePassNumber = uint16_t((gv->UpdatePassNumber | 1u) + 2u);
}

// The settings of a host database: the first record in use whose database it is; null for none.
DrawingSettings *SettingsOfDatabase(const VdDbDatabase *database) {
  if (!gGlobals || !database) return nullptr;
  for (auto *s = static_cast<DrawingSettings *>(gGlobals->DrawingSettingsList.Head); s; s = NextRecord(s))
    if (!s->Detached && s->DwgDatabase == database) return s;
  return nullptr;
}

// A drawing holding data of a newer version, or attached to another as an external reference.
bool LeftAlone(const DrawingSettings *settings) {
  return settings->NewerDataReported != 0 || settings->IsExternalReference != 0;
}

// The settings the reactors may act on, or null.
DrawingSettings *DrawingToReactOn(const VdDbDatabase *database) {
  DrawingSettings *settings = SettingsOfDatabase(database);
  return settings && !LeftAlone(settings) ? settings : nullptr;
}

bool IsUndoCommand(const char16_t *name) {
  if (!name) return false;
  for (const char16_t *undo : {u"U", u"UNDO", u"REDO", u"MREDO"})
    if (WStrICmp(name, undo) == 0) return true;
  return false;
}

// The drawing's program objects, in list order.
std::vector<MelbrinCadEntity *> EntitiesOf(const DrawingSettings *settings) {
  std::vector<MelbrinCadEntity *> entities;
  for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next)
    entities.push_back(static_cast<MelbrinCadEntity *>(e));
  return entities;
}

bool IsErased(MelbrinCadEntity *entity) { return IsMelbrinCadEntityErased(entity, 0) == 1; }

// Every registered object kind, in registration order.
std::vector<DwgExternalEntityFunctions *> RegisteredKinds() {
  std::vector<DwgExternalEntityFunctions *> kinds;
  if (!gGlobals) return kinds;
  for (auto *k = static_cast<DwgExternalEntityFunctions *>(gGlobals->ExternalEntityFunctions.Head); k; k = NextRecord(k))
    kinds.push_back(k);
  return kinds;
}

DwgExternalEntityFunctions *KindOf(const MelbrinCadEntity *entity) {
  for (DwgExternalEntityFunctions *k : RegisteredKinds())
    if (k->DataStructID == uint32_t(entity->Header.StructID)) return k;
  return nullptr;
}

// The host object of an identifier as an id, or the null id.
VdDbObjectId ObjectIdOf(const CADObjectIdentifier &identifier) {
  VdDbObjectId id;
  if (GetCADObjectId(&identifier, &id) != 1) id.setNull();
  return id;
}

VdDbEntity *AsEntity(VdDbObject *object) { return object ? VdDbEntity::cast(object) : nullptr; }

// The write lock of a drawing's document (LockDrawingSettingsDocument with 1), released however the
// scope is left.
class DrawingDocumentLock {
 public:
  explicit DrawingDocumentLock(DrawingSettings *settings) : settings_(settings) {
    _impLockDrawingSettingsDocument(settings_, 1);
  }
  ~DrawingDocumentLock() { _impUnlockDrawingSettingsDocument(settings_); }
  DrawingDocumentLock(const DrawingDocumentLock &) = delete;
  DrawingDocumentLock &operator=(const DrawingDocumentLock &) = delete;

 private:
  DrawingSettings *settings_;
};

void FlushTransactionGraphics() {
  if (VdTransactionManager *manager = vdTransactionManager()) manager->flushGraphics();
}

// A host entity taken from notify to write for a change, put back to notify however the scope is left.
class NotifyUpgrade {
 public:
  explicit NotifyUpgrade(VdDbObject *object) : object_(object) {
    upgraded_ = object_ && object_->upgradeFromNotify() == Vd_eOk;
  }
  ~NotifyUpgrade() {
    if (upgraded_) object_->downgradeToNotify();
  }
  NotifyUpgrade(const NotifyUpgrade &) = delete;
  NotifyUpgrade &operator=(const NotifyUpgrade &) = delete;
  bool ok() const { return upgraded_; }
  void graphicsChanged() {
    if (VdDbEntity *entity = AsEntity(object_)) entity->recordGraphicsModified();
  }

 private:
  VdDbObject *object_;
  bool upgraded_ = false;
};

// The engine's hourglass cursor, shown for the rest of the scope.
struct HourGlass {
  HourGlass() { HourGlassCursorOn(); }
  ~HourGlass() { HourGlassCursorOff(); }
  HourGlass(const HourGlass &) = delete;
  HourGlass &operator=(const HourGlass &) = delete;
};

// A list of follow points read from a host object, freed however the scope is left.
struct FollowPoints {
  LinkedList list{};
  ~FollowPoints() {
    if (list.Head) ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
  }
};

// Reads the object's points (profileMode: in profile, else in plan with curves taken as they are).
bool ReadObjectPoints(const VdDbObject *object, int32_t profileMode, FollowPoints *points) {
  CADObjectIdentifier identifier{};
  if (SetCADObjectIdfromObject(&identifier, object) != 1) return false;
  return ExtractSelectedObjectData(&identifier, profileMode, 0, nullptr, &points->list, nullptr) == 1 &&
         points->list.Head != nullptr;
}

// ---- command start ---------------------------------------------------------------------------------

// Redraws every live roundabout that asked for it, inside a write lock of the current document.
void RefreshMarkedRoundabouts(DrawingSettings *settings) {
  std::vector<Junction *> marked;
  for (MelbrinCadEntity *e : EntitiesOf(settings))
    if (e->Header.StructID == kRoundaboutID && (static_cast<Junction *>(e)->Flags & kJunctionRefreshAtCommandStart) &&
        !IsErased(e))
      marked.push_back(static_cast<Junction *>(e));
  if (marked.empty() || vdDocLock(kVdDocWrite) != Vd_eOk) return;
  for (Junction *junction : marked) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, ObjectIdOf(junction->HostData.HostEntityID), VdOpenMode::kForWrite) != Vd_eOk) continue;
    junction->Flags &= ~kJunctionRefreshAtCommandStart;
    entity->recordGraphicsModified();
    entity->downgradeOpen();
    entity->draw();
    entity->close();
  }
  FlushTransactionGraphics();
  vdDocUnlock();
  vdUpdateDisplay();
}

// ---- command end -----------------------------------------------------------------------------------

// After undo or redo: nothing is updated; the owed undo notices are delivered.
void FinishUndo(DrawingSettings *settings) {
  settings->ControlledUpdatesPending = 0;
  for (MelbrinCadEntity *e : EntitiesOf(settings)) {
    HostInterfaceData &host = e->HostData;
    host.UpdatePassNumber = 0;
    host.UpdatePending = 0;
    host.DefersUpdates = 0;
    if (host.UndoNoticePending && !IsErased(e))
      if (DwgExternalEntityFunctions *kind = KindOf(e); kind && kind->NotifyChange) kind->NotifyChange(e, 2);
    host.UndoNoticePending = 0;
  }
  settings->UndoRunning = 0;
}

// Carries out the control updates the drawing's objects deferred during the command.
void RunPendingUpdates(DrawingSettings *settings) {
  settings->ControlledUpdatesPending = 0;
  DrawingDocumentLock lock(settings);
  for (MelbrinCadEntity *e : EntitiesOf(settings)) {
    HostInterfaceData &host = e->HostData;
    if (!host.UpdatePending || IsErased(e)) continue;
    host.UpdatePending = 0;
    host.DefersUpdates = 0;
    if (host.DeferredUpdateValue != 0) {
      UpdateControlEntities(e, host.DeferredUpdateValue, host.HasDeferredTransform ? &host.DeferredTransform : nullptr);
      host.DeferredUpdateValue = 0;
      host.HasDeferredTransform = 0;
    }
    MaintainControlledEntities(e, 1);
  }
}

bool SurfaceInUse(const DrawingSettings *settings, const VdDbObjectId &surface) {
  for (MelbrinCadEntity *e : EntitiesOf(settings)) {
    if (IsErased(e)) continue;
    if (ObjectIdOf(e->HostData.SurfaceCADObjectID) == surface || ObjectIdOf(e->HostData.EGSurfaceCADObjectID) == surface)
      return true;
  }
  return false;
}

// Drops every cached edge whose surface is gone or no live object stands on.
void CleanSurfaceEdges(DrawingSettings *settings) {
  for (auto *edge = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); edge;) {
    auto *next = NextRecord(edge);
    const VdDbObjectId id = ObjectIdOf(edge->SurfaceID);
    VdDbObject *surface = nullptr;
    bool keep = vdbOpenObject(surface, id, VdOpenMode::kForRead) == Vd_eOk;
    if (surface) surface->close();
    keep = keep && SurfaceInUse(settings, id);
    if (!keep) {
      DropsPLineVertexList(&edge->Edge);
      RemoveFromList(edge);
      ReleaseMemory(edge, __FILE__, __LINE__);
    }
    edge = next;
  }
}

// Watches the surface of every edge not watched yet (an edge whose surface does not open is marked
// all the same: it is not tried again).
void AttachSurfaceReactors(DrawingSettings *settings) {
  bool any = false;
  for (auto *edge = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); edge && !any; edge = NextRecord(edge))
    any = !edge->ReactorAttached;
  if (!any) return;
  DrawingDocumentLock lock(settings);
  for (auto *edge = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); edge; edge = NextRecord(edge)) {
    if (edge->ReactorAttached) continue;
    VdDbObject *surface = nullptr;
    if (vdbOpenObject(surface, ObjectIdOf(edge->SurfaceID), VdOpenMode::kForWrite) == Vd_eOk) {
      surface->addReactor(pSurfaceReactor);
      surface->close();
    }
    edge->ReactorAttached = 1;
  }
}

// ---- usage analytics ---------------------------------------------------------------------------------

// One way-point with an integer attribute per name, the largest count first (names in first-seen
// order among equal counts).
void LogCountsWayPoint(const char16_t *wayPoint, const std::vector<std::pair<std::u16string, int32_t>> &counts) {
  std::vector<std::pair<std::u16string, int32_t>> sorted = counts;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
  std::vector<WaypointAttribute> attributes;
  for (const auto &[name, count] : sorted) {
    WaypointAttribute a = WaypointTextAttribute(name.c_str(), nullptr);
    a.Value.Integer = count;
    a.ValueType = WaypointInteger;
    attributes.push_back(a);
  }
  const std::u16string state = std::u16string(wayPoint) + u"_STATE";
  LogDesktopAnalyticsWayPoint(wayPoint, state.c_str(), attributes.data(), int32_t(attributes.size()));
}

void Count(std::vector<std::pair<std::u16string, int32_t>> *counts, const std::u16string &name) {
  for (auto &entry : *counts)
    if (entry.first == name) {
      ++entry.second;
      return;
    }
  counts->emplace_back(name, 1);
}

const char16_t *KindName(int16_t structID) {
  switch (structID) {
    case kPathID: return u"Path";
    case kParkingRowID: return u"ParkingRow";
    case kAirportStandID: return u"AirportStand";
    case kRoundaboutID: return u"Roundabout";
    case kIntersectionID: return u"Intersection";
    default: return nullptr;
  }
}

// How many live objects of each kind the drawing holds.
void LogDrawingOpenStatistics(DrawingSettings *settings) {
  std::vector<std::pair<std::u16string, int32_t>> counts;
  for (MelbrinCadEntity *e : EntitiesOf(settings))
    if (const char16_t *name = KindName(e->Header.StructID); name && !IsErased(e)) Count(&counts, name);
  LogCountsWayPoint(u"KPN.DRAWINGOPEN", counts);
}

// The vehicle library, roundabout standard or parking standard an object uses (empty for none).
std::u16string LibraryOf(MelbrinCadEntity *e) {
  switch (e->Header.StructID) {
    case kPathID: {
      const LibraryFileDetails *library = reinterpret_cast<PathHeader *>(e)->VehicleData;
      return library ? HostsCharText(library->General.Name) : u"";
    }
    case kRoundaboutID:
    case kIntersectionID: {
      const JunctionStandard *standard = static_cast<Junction *>(e)->Standard;
      return standard ? HostsCharText(standard->Head.Name) : u"";
    }
    case kParkingRowID: {
      const ParkingLayoutStandard *standard = reinterpret_cast<ParkingRowDetails *>(e)->Standard;
      return standard ? HostsCharText(standard->Name) : u"";
    }
    default: return u"";
  }
}

// Which libraries and standards the drawing's live objects use, with how many use each.
void LogDrawingCloseLibraries(DrawingSettings *settings) {
  std::vector<std::pair<std::u16string, int32_t>> counts;
  for (MelbrinCadEntity *e : EntitiesOf(settings)) {
    if (IsErased(e)) continue;
    const std::u16string name = LibraryOf(e);
    if (!name.empty()) Count(&counts, name);
  }
  LogCountsWayPoint(u"KPN.DRAWINGCLOSE", counts);
}

// ---- object changes ----------------------------------------------------------------------------------

// A vertical-clearance path follows the changed polyline again and is recalculated.
int32_t PathFollowedObjectChanged(VdDbObject *entity, PathHeader *path, const VdDbObject *changed) {
  if (!path->VerticalClearance) return 1;
  NotifyUpgrade write(entity);
  if (!write.ok()) return -1;
  auto *section = static_cast<PathSection *>(path->Sections.Head);
  if (!section || !section->ControllingPLine.Vertices.Head) return -1;
  FollowPoints points;
  if (!ReadObjectPoints(changed, 1, &points)) return -1;
  DropsPLineVertexList(&section->ControllingPLine);
  CreateSectionVertexListUsingFollowPts(path, 0, (section->RequestedDriveFlags & kDriveFromEnd) ? 1 : 0,
                                        static_cast<FollowPts *>(points.list.Head),
                                        static_cast<FollowPts *>(points.list.Tail), kFollowTolerance);
  const int32_t result = RecalculatePath(path, nullptr, 0, 0, 0, 0);
  write.graphicsChanged();
  return result;
}

bool WatchesHostObject(const ControlEntity *control) {
  return (control->Flags & CONTROL_ControlledBy) && (control->Flags & CONTROL_HostObject);
}

// The surface moved under the junction: its sign blocks follow the ground where it gives an elevation.
void PutSignBlocksOnSurface(Junction *junction) {
  for (auto *c = static_cast<ControlEntity *>(junction->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    if (!(c->Flags & CONTROL_ElevationDatum) || !(c->Flags & kControlOnSurface)) continue;
    VdDbBlockReference *block = nullptr;
    if (vdbOpenObject(block, ObjectIdOf(c->CADObjectID), VdOpenMode::kForWrite) != Vd_eOk) continue;
    sPoint at = c->ElevationDatumPoint;
    double ground = 0.0;
    // Only an elevation the surface gave moves the block: off the surface the call leaves the z
    // adjustment (or a far-away default) behind, which would drop the block out of the drawing's range.
    if (GetGroundElevationAtPoint(junction->HostData.Settings, junction, 0, 0, &at, &ground, 0.0, false) == 1) {
      VdGePoint3d position = block->position();
      if (std::fabs(position.z - ground) > MelbrinCadEntity::_1mm(junction)) {
        position.z = ground;
        block->setPosition(position);
        c->MovedBySystem = 1;
      }
    }
    block->close();
  }
}

int32_t JunctionFollowedObjectChanged(VdDbObject *entity, Junction *junction, const VdDbObject *changed,
                                      int32_t *selfChange) {
  // What changes while the junction's own maintaining pass runs is the pass's doing, not the user's.
  if (junction->HostData.MaintainBusy) {
    if (selfChange) *selfChange = 1;
    return -1;
  }
  const VdDbObjectId changedId = changed->objectId();
  const VdDbObjectId surface = ObjectIdOf(junction->HostData.SurfaceCADObjectID);
  if (!surface.isNull() && surface == changedId) {
    PutSignBlocksOnSurface(junction);
    return -1;
  }
  bool self = false;
  ControlEntity *found = nullptr;
  for (auto *c = static_cast<ControlEntity *>(junction->HostData.ControlEntities.Head); c; c = NextRecord(c)) {
    if (!WatchesHostObject(c) || ObjectIdOf(c->CADObjectID) != changedId) continue;
    if (c->MovedBySystem) {
      c->MovedBySystem = 0;
      self = true;
    } else if (!found) {
      found = c;
    }
  }
  if (self) {
    if (selfChange) *selfChange = 1;
    return -1;
  }
  return found ? ProcessJunctionReactor(entity, changed, junction, found) : -1;
}

void MarkJunctionForUpdate(Junction *junction) {
  junction->HostData.UpdatePending = 1;
  if (DrawingSettings *settings = junction->HostData.Settings) settings->ControlledUpdatesPending = 1;
}

// An arm sign or turn arrow block moved: the move is tested, then applied.
int32_t SignOrArrowMoved(VdDbObject *entity, const VdDbObject *changed, Junction *junction, const ControlEntity *c) {
  const VdDbBlockReference *block = VdDbBlockReference::cast(changed);
  if (!block) return -1;
  const VdGePoint3d position = block->position();
  sPoint at{position.x, position.y, position.z};
  const bool arrow = c->ObjectType == kControlTurnArrow;
  auto update = [&](int32_t test) {
    return arrow ? UpdateJunctionArmTurnArrowLocation(junction, c->Data - 1, c->ObjectIndex, &at, 0, test)
                 : UpdateJunctionArmSignLocation(junction, c->Data, c->ObjectType, &at, block->rotation(), 0, test);
  };
  if (update(1) != 1) return 1;
  NotifyUpgrade write(entity);
  if (!write.ok()) return 1;
  const int32_t result = update(0);
  write.graphicsChanged();
  MarkJunctionForUpdate(junction);
  return result;
}

// An arm's road changed: every arm that road controls takes its new alignment, then the junction is
// recalculated.
int32_t ArmRoadChanged(VdDbObject *entity, const VdDbObject *changed, Junction *junction, ControlEntity *control) {
  FollowPoints points;
  if (!ReadObjectPoints(changed, 0, &points)) return -1;
  sPLine road;
  for (auto *p = static_cast<FollowPts *>(points.list.Head); p; p = NextRecord(p)) {
    sPLineVertex *vertex = NewsPLineVertex(&road, __FILE__, __LINE__);
    if (!vertex) break;
    vertex->Point = p->Point;
    vertex->Bulge = p->Bulge;
  }
  int32_t result = 1;
  if (UpdateJunctionArmAlignment(junction, control->Data, &road, 0, 1, 0) == 1) {
    NotifyUpgrade write(entity);
    if (write.ok()) {
      junction->HostData.DefersUpdates = 1;
      MarkJunctionForUpdate(junction);
      const VdDbObjectId changedId = changed->objectId();
      for (ControlEntity *c = control; c; c = NextRecord(c))
        if (WatchesHostObject(c) && ObjectIdOf(c->CADObjectID) == changedId)
          UpdateJunctionArmAlignment(junction, c->Data, &road, 0, 0, 0);
      result = RecalculateJunction(junction, 0);
      write.graphicsChanged();
    }
  }
  DropsPLineVertexList(&road);
  return result;
}

}  // namespace

// ---- the editor reactor -----------------------------------------------------------------------------

void CEdReactor::commandWillStart(const char16_t *commandName) {
  if (!ReactorsActive()) return;
  UpdateReactorCounter();
  if (commandName && std::u16string(commandName).find(u"EXPORT") != std::u16string::npos)
    exportStarted = exportRunning = 1;
  DrawingSettings *settings = DrawingToReactOn(vdbWorkingDatabase());
  if (!settings) return;
  if (IsUndoCommand(commandName)) {
    settings->UndoRunning = 1;
    for (MelbrinCadEntity *e : EntitiesOf(settings)) e->HostData.UndoNoticePending = 0;
    return;
  }
  if (commandName && WStrICmp(commandName, u"EXPLODE") == 0) settings->ExplodeRunning = 1;
  RefreshMarkedRoundabouts(settings);
}

void CEdReactor::commandEnded(const char16_t *commandName) {
  if (!ReactorsActive()) return;
  if (DrawingSettings *settings = DrawingToReactOn(vdbWorkingDatabase())) {
    settings->ExplodeRunning = 0;
    if (IsUndoCommand(commandName)) FinishUndo(settings);
    else if (settings->ControlledUpdatesPending) RunPendingUpdates(settings);
    CleanSurfaceEdges(settings);
    AttachSurfaceReactors(settings);
  }
  UpdateReactorCounter();
  exportStarted = exportRunning = 0;
}

void CEdReactor::commandCancelled(const char16_t *commandName) { commandEnded(commandName); }
void CEdReactor::commandFailed(const char16_t *commandName) { commandEnded(commandName); }

void CEdReactor::beginQuit() {
  if (!ReactorsActive()) return;
  for (DwgExternalEntityFunctions *k : RegisteredKinds())
    if (k->BeginQuit) k->BeginQuit(0);
}

void CEdReactor::quitWillStart() {
  if (!ReactorsActive()) return;
  for (DwgExternalEntityFunctions *k : RegisteredKinds())
    if (k->BeginQuit) k->BeginQuit(1);
}

void CEdReactor::beginDwgOpen(const char16_t *) {}

void CEdReactor::endDwgOpen(const char16_t *fileName, VdDbDatabase *database) {
  if (!ReactorsActive() || exportStarted || !fileName || !database) return;
  DrawingSettings *settings = DrawingToReactOn(database);
  if (!settings) return;
  if (!settings->StatisticsLogged) {
    settings->StatisticsLogged = 1;
    LogDrawingOpenStatistics(settings);
  }
  if (!settings->OpenNotified) {
    settings->OpenNotified = 1;
    for (DwgExternalEntityFunctions *k : RegisteredKinds())
      if (k->DrawingOpened) k->DrawingOpened(settings, fileName);
  }
}

void CEdReactor::dwgFileOpened(VdDbDatabase *database, const char16_t *fileName) { endDwgOpen(fileName, database); }

void CEdReactor::databaseToBeDestroyed(VdDbDatabase *database) {
  if (!ReactorsActive() || exportRunning) return;
  DrawingSettings *settings = DrawingToReactOn(database);
  if (!settings) return;
  const std::u16string file = HostsCharText(settings->HostDrawingPath);
  for (DwgExternalEntityFunctions *k : RegisteredKinds())
    if (k->DrawingToBeDestroyed) k->DrawingToBeDestroyed(settings, file.c_str());
  if (!settings->CloseLogged) {
    settings->CloseLogged = 1;
    LogDrawingCloseLibraries(settings);
  }
}

void CEdReactor::saveComplete(VdDbDatabase *database, const char16_t *fileName) {
  if (!ReactorsActive() || exportRunning || !fileName) return;
  DrawingSettings *settings = DrawingToReactOn(database);
  if (!settings) return;
  // File names are compared as the host's file system does, without case.
  const bool sameName = WStrICmp(fileName, HostsCharText(settings->HostDrawingPath)) == 0;
  for (DwgExternalEntityFunctions *k : RegisteredKinds()) {
    if (!sameName && k->DrawingSavedAs) k->DrawingSavedAs(settings, fileName);
    else if (k->DrawingSaved) k->DrawingSaved(settings, fileName);
  }
}

// ---- the surface reactor -----------------------------------------------------------------------------

void CSurfaceEdgeReactor::modified(const VdDbObject *dbObject) {
  if (!ReactorsActive() || !dbObject) return;
  DrawingSettings *settings = DrawingToReactOn(dbObject->database());
  if (!settings) return;
  const VdDbObjectId id = dbObject->objectId();
  for (auto *edge = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); edge; edge = NextRecord(edge))
    if (ObjectIdOf(edge->SurfaceID) == id) edge->Modified = 1;
}

void CSurfaceEdgeReactor::modifyUndone(const VdDbObject *dbObject) { modified(dbObject); }

// ---- adding and removing ---------------------------------------------------------------------------

int32_t AddDocReactor() {
  const GlobalVariables *gv = gGlobals;
  if (!gv || gv->HostStartedWithPL || gv->IsConsoleHost || pReactor) return 1;
  pReactor = new CEdReactor();
  pSurfaceReactor = new CSurfaceEdgeReactor();
  gGlobals->UpdatePassNumber = 1;
  if (VdEditor *editor = vdrxSysRegistryEditor(u"VdEditor")) editor->addReactor(pReactor);
  return 1;
}

int32_t RemoveDocReactor() {
  if (!pReactor) return 1;
  if (VdEditor *editor = vdrxSysRegistryEditor(u"VdEditor")) editor->removeReactor(pReactor);
  delete pReactor;
  delete pSurfaceReactor;  // leaves every surface it watched
  pReactor = nullptr;
  pSurfaceReactor = nullptr;
  return 1;
}

// ---- document locks ------------------------------------------------------------------------------------

namespace {

// The settings' drawing is the host's document (the stand-in host keeps one).
bool IsDocumentDrawing(const DrawingSettings *settings) {
  return settings && settings->DwgDatabase && settings->DwgDatabase == vdDocDatabase();
}

}  // namespace

int32_t _impLockDrawingSettingsDocument(DrawingSettings *settings, int32_t write) {
  if (!IsDocumentDrawing(settings)) return 1;
  vdDocMakeCurrent(false);
  vdDocLock(write ? kVdDocWrite : kVdDocRead);
  return 1;
}

int32_t _impUnlockDrawingSettingsDocument(DrawingSettings *settings) {
  if (!IsDocumentDrawing(settings)) return 1;
  FlushTransactionGraphics();
  vdUpdateDisplay();
  vdDocUnlock();
  vdDocMakeCurrent(true);
  return 1;
}

// ---- object changes --------------------------------------------------------------------------------------

int32_t _impVendrakObjectChangeReactor(void *entity, void *object, const void *changed, int32_t *selfChange) {
  if (selfChange) *selfChange = 0;
  MelbrinCadEntity *record = VoidIsValidMelbrinCadEntity(object);
  if (!record || !changed) return -1;
  HourGlass hourGlass;
  DrawingSettings *settings = record->HostData.Settings;
  if (settings && settings->UndoRunning) return 1;
  const GlobalVariables *gv = gGlobals;
  const bool fullHost = gv && !gv->IsConsoleHost && gv->RunMode != 1;
  auto *host = static_cast<VdDbObject *>(entity);
  const auto *changedObject = static_cast<const VdDbObject *>(changed);
  switch (record->Header.StructID) {
    case kPathID:
      return fullHost ? PathFollowedObjectChanged(host, reinterpret_cast<PathHeader *>(record), changedObject) : -1;
    case kRoundaboutID:
    case kIntersectionID:
      return fullHost ? JunctionFollowedObjectChanged(host, static_cast<Junction *>(record), changedObject, selfChange)
                      : -1;
    default: return -1;
  }
}

int32_t ProcessJunctionReactor(VdDbObject *entity, const VdDbObject *changed, Junction *junction,
                               ControlEntity *control) {
  if (!changed || !junction || !control) return -1;
  const uint16_t kind = control->ObjectType;
  if ((kind >= kControlArmSignFirst && kind <= kControlArmSignLast) || kind == kControlTurnArrow)
    return SignOrArrowMoved(entity, changed, junction, control);
  if (kind == kControlArmAlignment) return ArmRoadChanged(entity, changed, junction, control);
  return -1;
}
