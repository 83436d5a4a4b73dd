/*
** The base custom entity ostrMelbrinGeneralEntity (OE_Classes.h): its required host objects, drawing,
** snaps, transformation, listing, explode, erasure with the objects it controls and its reaction to
** watched host objects. Grips are in OE_EntityGrips.cpp.
**
** Surprising on purpose:
**   - The snap reach starts at the cube of the kind's minimum snap distance, not its square.
**   - An erase of controlled objects is tried in up to 17 passes before the user is told.
**   - The host matrix is loaded into the engine's matrix stack row by row.
*/
#include "HOST/VRX/OE_Callbacks.h"
#include "HOST/COMMON/HostExplode.h"
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_EntityServices.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Settings.h"

#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_LINES.h"
#include "general/GEN_MATRIX.h"
#include "platform/vendrak/VdGi.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>

namespace {

// The constructor reserves room for this many ids, and AddRequiredObjectId reserves as many again
// each time the list is full.
constexpr size_t kRequiredObjectsGrowth = 8;
// A link needs both bits, 0x9 in all; a link with only 0x1 or only 0x8 keeps its object when the
// controller is erased.
constexpr uint16_t kControlledErasedWithController = 0x1 | 0x8;
constexpr int32_t kErasePasses = 17;
constexpr int16_t kWatchedObjectChangedWarning = 10;
constexpr int32_t kMsgEraseControlledQuestion = 1076;
constexpr int32_t kMsgEraseControlledFailed = 1084;
constexpr UINT kStyleYesNoQuestion = 36;
constexpr UINT kStyleExclamation = 48;
constexpr int32_t kAnswerYes = 6;

// Runs parallel to kHookStructIDs: slot i belongs to the struct id at index i, so a new id needs
// both arrays and the loop bound in HookSlot to grow together. A null slot means that no hook is
// set.
WatchedChangeWarningHook gWarningHooks[5] = {};
constexpr int16_t kHookStructIDs[5] = {203, 1100, 1420, 1500, 1506};

// Returns the slot's address rather than the hook, so that SetWatchedChangeWarningHook can write
// through it and modified can read it. An id that is not listed gives null, and both callers then
// go without a hook.
WatchedChangeWarningHook *HookSlot(int16_t structID) {
  for (size_t i = 0; i < 5; ++i)
    if (kHookStructIDs[i] == structID) return &gWarningHooks[i];
  return nullptr;
}

VdGePoint3d ToHost(const sPoint &p) { return {p.x, p.y, p.z}; }

// An entity that is not yet in a drawing has no database of its own, so the working one stands in.
// The result can still be null, which is why the callers test it.
VdDbDatabase *DatabaseOrWorking(const VdDbObject *object) {
  return object->database() ? object->database() : vdbWorkingDatabase();
}

// The controlled objects erased with their controller: both flag bits set and the object there.
bool IsErasedWithController(const ControlEntity *link) {
  // Compares with the whole mask instead of testing for a nonzero result, since 0x1 & 0x9 is
  // nonzero although one bit is missing.
  if ((link->Flags & kControlledErasedWithController) != kControlledErasedWithController) return false;
  VdDbObjectId id;
  VdDbObject *object = nullptr;
  // The open is only a probe. An object that cannot be opened for reading counts as not there, so
  // subErase does not ask the user about it.
  if (GetCADObjectId(&link->CADObjectID, &id) != 1 || vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk)
    return false;
  object->close();
  return true;
}

// Unlinks first, while the record's list pointers are still valid, then frees the texts and last
// the record itself. The caller's pointer is dead afterwards, so a loop must read the next link
// before calling this.
void DropControlEntity(ControlEntity *link) {
  RemoveFromList(link);
  for (sChar **text : ControlEntityTexts(link)) DropsChar(text);
  RELEASE_RECORD(link);
}

// One pass over the controlled objects: erased ones leave the list. False when an erase failed.
bool EraseControlledObjectsPass(LinkedList *links) {
  bool allErased = true;
  for (auto *link = static_cast<ControlEntity *>(links->Head); link;) {
    // Read before the erase, because DropControlEntity releases link.
    ControlEntity *next = NextRecord(link);
    if ((link->Flags & kControlledErasedWithController) == kControlledErasedWithController) {
      VdDbObjectId id;
      VdDbObject *object = nullptr;
      // An id that cannot be resolved is turned into Vd_eKeyNotFound, so it is handled like an
      // object already gone: the link stays in the list, but it does not count as a failure and
      // causes no further pass.
      const VdStatus opened = GetCADObjectId(&link->CADObjectID, &id) == 1
                                  ? vdbOpenObject(object, id, VdOpenMode::kForWrite)
                                  : Vd_eKeyNotFound;
      if (opened == Vd_eOk) {
        const VdStatus erased = object->erase();
        // Closed whether or not the erase succeeded; left open, the object would be held against
        // the next pass.
        object->close();
        if (erased == Vd_eOk)
          DropControlEntity(link);
        else
          allErased = false;
      } else if (opened != Vd_eWasErased && opened != Vd_eKeyNotFound) {
        allErased = false;  // held open elsewhere: tried again
      }
    }
    link = next;
  }
  return allErased;
}

// With hard object pointers, the required object at *position when it opens as a T; else the position
// is forgotten (0). False when *id was not set.
template <typename T>
bool RequiredObjectAs(const ostrMelbrinGeneralEntity *entity, int32_t *position, VdDbObjectId *id) {
  // Position 0 means that nothing is listed, and a kind that returns 0 from
  // mlbUseHardObjectPointers skips the list altogether. In both cases the caller goes on to look
  // up by name.
  if (!entity->mlbUseHardObjectPointers() || *position == 0) return false;
  VdDbObjectId required;
  T *record = nullptr;
  // Opening as a T proves that the object exists and has the right class. Position -1 resolves to
  // the entity's own layer, so it passes for a layer record and fails for a line type.
  if (entity->GetRequiredObject(*position, &required) == 1 &&
      vdbOpenObject(record, required, VdOpenMode::kForRead) == Vd_eOk) {
    record->close();
    *id = required;
    return true;
  }
  *position = 0;
  // The position now reads 0 in the caller's attributes, so later calls with the same attributes
  // go straight to the lookup by name. *id still holds the default that the caller put there.
  return false;
}

// A zeroed walk context for the record with a host callback and the callback's own record.
DoFuncData WalkContext(MelbrinCadEntity *record, DoFuncCallback callback, void *callbackData) {
  // The context holds only a pointer to callbackData, so the caller's record must live until
  // mlbDraw has returned.
  DoFuncData context{};
  context.Callback = callback;
  context.CallbackData = callbackData;
  context.EngineRecord = record;
  return context;
}

// *id becomes the record of that name in the table when there is one.
void FindInTable(const VdDbObjectId &table, const std::u16string &name, VdDbObjectId *id) {
  // Looks up into a local id so that a failed search leaves the caller's default in *id.
  VdDbObjectId found;
  if (vdbFindRecord(table, name.c_str(), &found) == Vd_eOk) *id = found;
}

}  // namespace

// A later hook for the same id replaces the earlier one, and null removes it. Ids outside
// kHookStructIDs are ignored without notice.
void SetWatchedChangeWarningHook(int16_t structID, WatchedChangeWarningHook hook) {
  if (WatchedChangeWarningHook *slot = HookSlot(structID)) *slot = hook;
}

ostrMelbrinGeneralEntity::ostrMelbrinGeneralEntity() { m_RequiredObjects.reserve(kRequiredObjectsGrowth); }

ostrMelbrinGeneralEntity::~ostrMelbrinGeneralEntity() = default;

// ---- Operations of the kinds ------------------------------------------------------------------------

void ostrMelbrinGeneralEntity::mlbDraw(DoFuncData *, int32_t) const {}
const char16_t *ostrMelbrinGeneralEntity::mlbGetDXFSubClassName() const { return nullptr; }
// Zero stands for no limit: subGetOsnapPoints then starts its search at 1e38.
double ostrMelbrinGeneralEntity::mlbGetMinSnapDistance() const { return 0.0; }
void ostrMelbrinGeneralEntity::mlbJigCloneData(ostrMelbrinGeneralEntity *) const {}
// An empty name makes GetLayerID keep the entity's own layer.
std::u16string ostrMelbrinGeneralEntity::mlbGetLayerName(DoFuncData *) const { return {}; }
int32_t ostrMelbrinGeneralEntity::mlbUseHardObjectPointers() const { return 1; }
void ostrMelbrinGeneralEntity::SetHardObjectPointers() {}

// The layer is settled in three steps: the entity's own layer is the default, a required object
// listed in the attributes wins at once, and otherwise the name given by the kind is looked up. A
// name missing from the layer table leaves the default. The result is 1 in every case, so it does
// not tell which step succeeded.
int32_t ostrMelbrinGeneralEntity::GetLayerID(DoFuncData *context, VdDbObjectId *id) const {
  if (!id) return 1;
  *id = layerId();
  if (!m_EngineRecord || !context || !context->Attributes) return 1;
  if (RequiredObjectAs<VdDbLayerTableRecord>(this, &context->Attributes->LayerNumber, id)) return 1;
  const std::u16string name = mlbGetLayerName(context);
  VdDbDatabase *database = DatabaseOrWorking(this);
  if (database && !name.empty()) FindInTable(database->layerTableId(), name, id);
  return 1;
}

// Works like GetLayerID, with the entity's own line type as the default, but takes the name from
// the attributes and so does not need an engine record.
int32_t ostrMelbrinGeneralEntity::GetLineTypeID(DoFuncData *context, VdDbObjectId *id) const {
  if (!id) return 1;
  *id = linetypeId();
  if (!context || !context->Attributes) return 1;
  const EntityAttribDetails *attributes = context->Attributes;
  if (RequiredObjectAs<VdDbLinetypeTableRecord>(this, &context->Attributes->LineTypeObject, id)) return 1;
  std::u16string name = attributes->LineType && attributes->LineType->Name[0] ? attributes->LineType->Name : u"CONTINUOUS";
  const DrawingSettings *settings = m_EngineRecord ? m_EngineRecord->HostData.Settings : nullptr;
  // The records of an external reference carry its name as a prefix: with the reference SITE,
  // DASHED is looked up as SITE|DASHED. CONTINUOUS is left without a prefix, whatever its case.
  if (WStrICmp(name.c_str(), u"CONTINUOUS") != 0 && settings && settings->IsExternalReference)
    name = std::u16string(settings->ExternalReferenceName) + u"|" + name;
  VdDbDatabase *database = DatabaseOrWorking(this);
  if (database) FindInTable(database->linetypeTableId(), name, id);
  return 1;
}

// ---- Required objects -------------------------------------------------------------------------------

int32_t ostrMelbrinGeneralEntity::AddRequiredObjectId(const VdDbObjectId &id) {
  // Here -1 is a usable position, not a failure: GetRequiredObject turns it back into the entity's
  // layer. Because the layer is not stored, the position follows the entity when its layer
  // changes.
  if (id == layerId()) return -1;
  // A listed id gives its old position, so duplicates never enter the list. The search comes
  // before assertWriteEnabled, so asking for a known id needs no write access.
  const auto at = std::find(m_RequiredObjects.begin(), m_RequiredObjects.end(), id);
  if (at != m_RequiredObjects.end()) return int32_t(at - m_RequiredObjects.begin()) + 1;
  assertWriteEnabled();
  if (m_RequiredObjects.size() == m_RequiredObjects.capacity())
    m_RequiredObjects.reserve(m_RequiredObjects.size() + kRequiredObjectsGrowth);
  m_RequiredObjects.push_back(id);
  // Positions count from 1, which leaves 0 free to mean none: the first id stored returns 1.
  return int32_t(m_RequiredObjects.size());
}

int32_t ostrMelbrinGeneralEntity::GetRequiredObject(int32_t position, VdDbObjectId *id) const {
  // Position 0 leaves *id untouched, whereas a position outside the list sets it to null below.
  // With three entries, position 4 gives -1 and a null id.
  if (!id || position == 0) return -1;
  if (position == -1) {
    *id = layerId();
    return 1;
  }
  if (position < 1 || position > int32_t(m_RequiredObjects.size())) {
    id->setNull();
    return -1;
  }
  // Position 1 is index 0. A listed id that is null falls back to the entity's layer and still
  // counts as success.
  const VdDbObjectId &listed = m_RequiredObjects[size_t(position) - 1];
  *id = listed.isNull() ? layerId() : listed;
  return 1;
}

int32_t ostrMelbrinGeneralEntity::ContainsRequiredObject(const VdDbObjectId &id) const {
  // Looks at the stored ids only, so the entity's own layer, for which AddRequiredObjectId gives
  // -1, is reported as 0.
  return std::find(m_RequiredObjects.begin(), m_RequiredObjects.end(), id) != m_RequiredObjects.end() ? 1 : 0;
}

int32_t ostrMelbrinGeneralEntity::GetCountOfRequiredObjects() const { return int32_t(m_RequiredObjects.size()); }

int32_t ostrMelbrinGeneralEntity::RemoveAllRequiredObjects() {
  // Positions handed out before this call no longer hold, and whoever keeps them must get new
  // ones. An empty list needs no write access.
  if (!m_RequiredObjects.empty()) assertWriteEnabled();
  m_RequiredObjects.clear();
  return 1;
}

int32_t ostrMelbrinGeneralEntity::AddStandardRequiredObjects() {
  // The list is rebuilt from nothing in a fixed order: the settings object, then the layers of the
  // style's attributes, then their line types. Since a position is a place in this list, changing
  // the order changes what each position means.
  RemoveAllRequiredObjects();
  VdDbDatabase *database = DatabaseOrWorking(this);
  VdDbObjectId settingsObject;
  // Added before the engine record is tested, so an entity without a record still refers to the
  // drawing's settings object.
  if (database && GetDrawingSettingsFromDatabase(database, &settingsObject) && !settingsObject.isNull())
    AddRequiredObjectId(settingsObject);
  MelbrinCadEntity *record = m_EngineRecord;
  if (!record || !record->HostData.Settings) return 1;
  ReportingStyle *style = FindEntityReportingStyle(record);
  if (!style || !database) return 1;
  for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
    if (!StyleAttribNeedsLayer(a)) continue;
    const std::u16string name = EntityKindLayerName(record, a);
    if (name.empty()) continue;
    VdDbObjectId layer;
    // A layer missing from the drawing is created here. If the id is still null after that, the
    // attribute is passed over. Attributes that share a layer share one entry, because
    // AddRequiredObjectId returns the existing position.
    if (vdbFindRecord(database->layerTableId(), name.c_str(), &layer) != Vd_eOk)
      CreateEntityLayer(database, record, 0, style, a, name.c_str(), &layer);
    if (!layer.isNull()) AddRequiredObjectId(layer);
  }
  // A second walk rather than more work in the first, so that the line types follow all the
  // layers.
  for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
    // An attribute with either bit of 0x30 set has its layer listed above but gets no line type.
    if (!StyleAttribNeedsLayer(a) || (a->AttribFlags & 0x30) != 0) continue;
    const char16_t *name = a->LineType && a->LineType->Name[0] ? a->LineType->Name : u"CONTINUOUS";
    const VdDbObjectId linetype =
        FindOrAddNamedTableRecord<VdDbLinetypeTable, VdDbLinetypeTableRecord>(database->linetypeTableId(), name);
    if (!linetype.isNull()) AddRequiredObjectId(linetype);
  }
  return 1;
}

// ---- Other members ----------------------------------------------------------------------------------

void ostrMelbrinGeneralEntity::SetDwgStructID(int32_t type) {
  // For an unknown type both members are cleared together, so a nonzero m_DwgStructID implies a
  // handler. Members that call through m_Handler test it for null.
  m_Handler = FindExternalFuncFromID(type);
  m_DwgStructID = m_Handler ? type : 0;
}

int32_t ostrMelbrinGeneralEntity::CheckIfChangedDrawing() {
  GetDrawingSettingsFromDatabase(vdbWorkingDatabase(), nullptr);
  MelbrinCadEntity *record = m_EngineRecord;
  VdDbDatabase *database = this->database();
  if (!record || !database) return 1;
  // A reference to the record's own pointer, so releasing and assigning settings below changes the
  // record itself.
  DrawingSettings *&settings = record->HostData.Settings;
  if (GetOwningCADDwgDatabaseFromDrawingSettings(settings) == database) return 1;
  // Got before anything is released: when it fails, the record stays whole in its old drawing's
  // list.
  DrawingSettings *moved = AllocateDrawingSettings(database, 0);
  if (!moved) return 1;
  // Out of the old drawing's list first: releasing its settings may free what they still hold.
  if (RecordHeader(record)->OwnerList) RemoveFromList(record);
  ReleaseDrawingSettings(&settings);
  // The settings pointer, the header's owner and the list membership move together, so that all
  // three name the same drawing when the method ends.
  settings = moved;
  record->Header.Owner = moved;
  AddToLList(record, &moved->EntityList);
  return 1;
}

int32_t ostrMelbrinGeneralEntity::SaveUndoData() {
  if (!isWriteEnabled()) upgradeOpen();
  return Vd_eOk;
}

int32_t ostrMelbrinGeneralEntity::ExplodeIntoDrawing() {
  return ExplodeEntityIntoModelSpace(this, static_cast<VdDbDatabase *>(_impGetCurrentCADDwgDatabasePtr()));
}

// ---- Drawing ----------------------------------------------------------------------------------------

void ostrMelbrinGeneralEntity::DrawForHost(VdGiWorldDraw *draw, VdGiViewportDraw *viewport) {
  // Both callers have checked m_EngineRecord. A null viewport means a world draw; otherwise draw
  // and viewport are the same object.
  HostInterfaceData &host = m_EngineRecord->HostData;
  // The traits are put back after the walk, so that what the callback sets for a primitive does
  // not carry over into what the host draws next.
  const VdGiTraits traits = draw->subEntityTraits().all();
  // These flags live in the engine record and outlast this draw, so their old values are kept and
  // restored at the end instead of being set to 0.
  const uint8_t savedDragging = host.Preview, savedJigCopy = host.EditedInDrag;
  const bool dragging = draw->isDragging();
  if (dragging) {
    host.Preview = 1;
    if (viewport) host.EditedInDrag = 1;
  }
  DrawCallbackData callbackData{draw, this};
  DoFuncData context = WalkContext(m_EngineRecord, viewport ? HostDoViewportDraw : HostDoWorldDraw, &callbackData);
  if (viewport && dragging) {
    VdGePoint2d pixels;
    viewport->viewport().getNumPixelsInUnitSquare(VdGePoint3d(), pixels);
    // The host gives pixels per drawing unit and the context wants the reverse: 4 pixels per unit
    // give 0.25. A count of 0 leaves PixelSize at 0 and avoids the division.
    if (pixels.x != 0.0) context.PixelSize = 1.0 / std::fabs(pixels.x);
  }
  const VdGiRegenType regen = draw->regenType();
  context.PlotOutput = draw->context()->isPlotGeneration() || draw->context()->isPostScriptOut() ||
                       regen == kVdGiForExplode || regen == kVdGiSaveWorldDrawForProxy;
  // The second argument tells the kind what the walk is for: 0 for a plain draw, 1 for dragging, 2
  // from subExplode and 3 from the snap search.
  mlbDraw(&context, dragging ? 1 : 0);
  draw->subEntityTraits().setAll(traits);
  host.Preview = savedDragging;
  if (viewport) host.EditedInDrag = savedJigCopy;
}

bool ostrMelbrinGeneralEntity::subWorldDraw(VdGiWorldDraw *worldDraw) {
  if (!m_EngineRecord || !worldDraw) return true;
  const VdGiRegenType regen = worldDraw->regenType();
  // Only an explode or the saving of proxy graphics is drawn here. Other regenerations return
  // false with nothing drawn, which leaves them to subViewportDraw.
  if (regen != kVdGiForExplode && regen != kVdGiSaveWorldDrawForProxy) return false;
  DrawForHost(worldDraw, nullptr);
  return true;
}

void ostrMelbrinGeneralEntity::subViewportDraw(VdGiViewportDraw *viewportDraw) {
  // Passed twice on purpose: the second argument selects the viewport callback and allows the
  // pixel size to be worked out.
  if (m_EngineRecord && viewportDraw) DrawForHost(viewportDraw, viewportDraw);
}

VdStatus ostrMelbrinGeneralEntity::subExplode(std::vector<VdDbEntity *> *entities) const {
  if (!m_EngineRecord) return Vd_eOk;
  // The callback reports through Status, which starts at 0 and becomes the result once the walk is
  // over.
  ExplodeCallbackData callbackData{entities, this, 0};
  DoFuncData context = WalkContext(m_EngineRecord, HostDoExplode, &callbackData);
  context.ExplodeMode = 1;
  mlbDraw(&context, 2);
  return VdStatus(callbackData.Status);
}

void ostrMelbrinGeneralEntity::subList(std::u16string *out) const {
  VdDbEntity::subList(out);
  if (m_EngineRecord && m_Handler && m_Handler->List) m_Handler->List(m_EngineRecord);
}

// ---- Snaps ------------------------------------------------------------------------------------------

VdStatus ostrMelbrinGeneralEntity::subGetOsnapPoints(int32_t mode, const VdGePoint3d &pickPoint,
                                                     std::vector<VdGePoint3d> *points) const {
  enum { kEnd = 1, kMid = 2, kCentre = 3, kInsertion = 7, kPerpendicular = 8, kNearest = 10 };
  // Other modes, centre among them, end with Vd_eOk and no points, as does a global draw level of
  // 0.
  const bool allowed = mode == kEnd || mode == kMid || mode == kInsertion || mode == kPerpendicular || mode == kNearest;
  if (!m_EngineRecord || !points || !allowed || !gGlobals || gGlobals->GlobalDrawLevel == 0) return Vd_eOk;
  // The insertion point comes straight from the handler, without a walk. A kind that has no
  // GetBasePoint offers none.
  if (mode == kInsertion) {
    sPoint base{};
    if (m_Handler && m_Handler->GetBasePoint && m_Handler->GetBasePoint(m_EngineRecord, &base) == 1)
      points->push_back(ToHost(base));
    return Vd_eOk;
  }
  OsnapSearchDetails search{};
  search.Entity = this;
  search.PickPoint = {pickPoint.x, pickPoint.y, pickPoint.z};
  const double reach = mlbGetMinSnapDistance();
  // A minimum distance of 3 starts the search at 27, and one of 0.5 at 0.125. A kind without a
  // minimum starts at 1e38, so distance hardly limits it.
  search.BestDistance = reach > 0.0 ? reach * reach * reach : 1e38;
  DoFuncData context = WalkContext(m_EngineRecord, HostDoOsnap, &search);
  context.OsnapMode = 1;
  // The ordinary drawing walk serves as the search: its primitives go to HostDoOsnap, and the
  // switch below reads what was found from search.
  mlbDraw(&context, 3);

  const bool towards = mode == kPerpendicular || mode == kNearest;
  const sPoint &pick = search.PickPoint;
  // Goes from the centre towards the pick by the radius: with centre (0,0), radius 5 and pick
  // (10,0) the point is (5,0). A pick exactly on the centre has no direction; a circle then
  // returns its centre, while an arc takes angle 0, which is what atan2 gives for (0,0).
  const auto pointTowardsPick = [&](bool centreWhenOnIt) {
    if (centreWhenOnIt && pick.x == search.Centre.x && pick.y == search.Centre.y) return search.Centre;
    sPoint on{};
    VectorEnd(&search.Centre, search.Radius, std::atan2(pick.y - search.Centre.y, pick.x - search.Centre.x), &on);
    return on;
  };
  switch (search.FoundKind) {
    // A found point is returned as it is, whichever of the remaining modes was asked for.
    case OSNAP_Point:
      points->push_back(ToHost(search.Point1));
      break;
    case OSNAP_Line:
      // Point1 and Point3 are the two ends. Point2 is not used for a line; for an arc it holds the
      // middle.
      if (mode == kEnd) {
        points->push_back(ToHost(search.Point1));
        points->push_back(ToHost(search.Point3));
      } else if (mode == kMid) {
        points->push_back(ToHost({(search.Point1.x + search.Point3.x) / 2, (search.Point1.y + search.Point3.y) / 2,
                                  (search.Point1.z + search.Point3.z) / 2}));
      } else if (towards) {
        sPoint foot{};
        int32_t within = 0;
        NearestPointOnLine(&search.Point1, &search.Point3, 0, &pick, &foot, &within);
        // No point is offered when NearestPointOnLine leaves within at 0.
        if (within) points->push_back(ToHost(foot));
      }
      break;
    case OSNAP_Arc:
      if (mode == kEnd) {
        points->push_back(ToHost(search.Point1));
        points->push_back(ToHost(search.Point3));
      } else if (mode == kMid) {
        points->push_back(ToHost(search.Point2));
      } else if (towards) {
        points->push_back(ToHost(pointTowardsPick(false)));
      }
      break;
    case OSNAP_Circle:
      // A circle has no ends, so end mode yields nothing, and its middle is taken to be the
      // centre.
      if (mode == kMid)
        points->push_back(ToHost(search.Centre));
      else if (towards)
        points->push_back(ToHost(pointTowardsPick(true)));
      break;
    default:
      break;
  }
  return Vd_eOk;
}

// ---- Transformation ---------------------------------------------------------------------------------

VdStatus ostrMelbrinGeneralEntity::subTransformBy(const VdGeMatrix3d &transform) {
  if (!m_EngineRecord) return Vd_eOk;
  // Refused before the record is touched. The status speaks of non-uniform scaling, but a uniform
  // scale of 2 is refused as well.
  if (transform.scale() != 1.0) return Vd_eCannotScaleNonUniformly;
  sMatrix matrix;
  MatrixInit(&matrix);
  for (int32_t row = 0; row < 4; ++row)
    for (int32_t column = 0; column < 4; ++column) MatrixLoadRC(&matrix, row, column, transform.entry[row][column]);
  if (m_Handler && m_Handler->Transform) {
    HostInterfaceData &host = m_EngineRecord->HostData;
    // Set only while the handler runs, so that code reached from it can tell a transformation from
    // another change.
    host.Transforming = 1;
    m_Handler->Transform(m_EngineRecord, &matrix);
    host.ChangeStamp = gGlobals ? gGlobals->CommandCounter : 0;
    host.Transforming = 0;
  }
  return Vd_eOk;
}

// ---- Erase ------------------------------------------------------------------------------------------

VdStatus ostrMelbrinGeneralEntity::subErase(bool erasing) {
  MelbrinCadEntity *record = m_EngineRecord;
  const DrawingSettings *settings = record ? record->HostData.Settings : nullptr;
  const bool suspended = settings && (settings->SuspendObjectReactions || settings->SuspendEraseReactions);
  // Bringing an erased entity back also takes this way out, and the controlled objects are then
  // left alone.
  if (!erasing || !record || suspended) return VdDbEntity::subErase(erasing);
  HostInterfaceData &host = record->HostData;
  bool any = false;
  // Stops at the first match: it only decides whether there is anything to ask about, so a
  // controller whose objects are all gone is erased without a question.
  for (auto *link = static_cast<ControlEntity *>(host.ControlEntities.Head); link && !any; link = NextRecord(link))
    any = IsErasedWithController(link);
  if (any) {
    // Silent suppresses both the question and the failure message, not the erase of the controlled
    // objects.
    const bool silent = host.EraseConfirmed || (gGlobals && (gGlobals->HostStartedWithPL || gGlobals->IsConsoleHost));
    if (silent || DisplayMsgBox(nullptr, kMsgEraseControlledQuestion, 0, kStyleYesNoQuestion, nullptr, nullptr) ==
                      kAnswerYes) {
      bool allErased = false;
      // Erased objects have left the list, so a further pass tries only what remains. With three
      // links and one object held open, the first pass erases two and the next retries the third.
      // The loop ends with the first pass that has no failure.
      for (int32_t pass = 0; pass < kErasePasses && !allErased; ++pass)
        allErased = EraseControlledObjectsPass(&host.ControlEntities);
      if (!allErased && !silent)
        DisplayMsgBox(nullptr, kMsgEraseControlledFailed, 0, kStyleExclamation, nullptr, nullptr);
    }
  }
  // A confirmation holds for one erase. Answering No spares the controlled objects only; the
  // entity itself is still erased below.
  host.EraseConfirmed = 0;
  return VdDbEntity::subErase(erasing);
}

// ---- Watched objects --------------------------------------------------------------------------------

void ostrMelbrinGeneralEntity::modified(const VdDbObject *dbObject) {
  MelbrinCadEntity *record = m_EngineRecord;
  if (isErased() || !database() || !record || !dbObject || dbObject->isErased()) return;
  HostInterfaceData &host = record->HostData;
  if (host.Settings && host.Settings->SuspendObjectReactions) return;
  int32_t handled = 0;
  // Either sign from the reactor, a result of 1 or the handled flag, means that the change is
  // dealt with and no warning is touched.
  if (VendrakObjectChangeReactor(this, record, dbObject, &handled) == 1 || handled) return;

  bool warned = false;
  for (auto *s = static_cast<WarningSymbol *>(host.WarningSymbols.Head); s && !warned; s = NextRecord(s))
    warned = s->Type == kWatchedObjectChangedWarning;
  // Write access comes before any change to the warning list. If it is refused, the reaction ends
  // with the list as it was.
  if (!isWriteEnabled() && upgradeFromNotify() != Vd_eOk) return;
  if (!warned) {
    sPoint places[2] = {};
    const WatchedChangeWarningHook *hook = HookSlot(record->Header.StructID);
    // Clamped to the size of places, so a hook that returns 3 gets two symbols and a negative
    // result none. Without a hook the count is 0.
    const int32_t count = hook && *hook ? std::clamp((*hook)(record, places), 0, 2) : 0;
    for (int32_t i = 0; i < count; ++i)
      AddWarningSymbol(&host.WarningSymbols, kWatchedObjectChangedWarning, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &places[i], nullptr, &host, nullptr);
    FixupWarningSymbolPosition(record, &host.WarningSymbols, &host.Grips);
  } else {
    for (auto *s = static_cast<WarningSymbol *>(host.WarningSymbols.Head); s;) {
      // Read before the symbol is dropped, because DropWarningSymbol is given the address of s.
      WarningSymbol *next = NextRecord(s);
      if (s->Type == kWatchedObjectChangedWarning) {
        RemoveFromList(s);
        DropWarningSymbol(&s);
      }
      s = next;
    }
  }
  // Reached after symbols were added or removed, so that the host draws the entity again.
  recordGraphicsModified();
}
