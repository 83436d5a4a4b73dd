/*
** Standard objects: recognising them, the map to drawing-model kinds, binding, numbering, deep copies,
** links and their update passes, transforms and fixed lengths (see DB_StandardObject.h).
**
** Each kind is dropped by its own module: paths by the path engine's DropPath, parking rows by the
** parking module's DropParkingRow, stands by DropAirportStand, junctions by the junction module's
** DropJunction.
*/
#include "db/DB_StandardObject.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_IDS.h"
#include "general/GEN_MATRIX.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "prk/PRK_MEMORY.h"
#include "pbb/PBB_MEMORY.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// A drawing without a drawing unit counts as metres: internal units (micrometres) per metre.
constexpr double kMetreFactor = 1000000.0;
// The host kind whose drawing scale is given per master unit.
constexpr int32_t kHostKindMasterUnits = 5;

// Serialise the link tables: one lock around linking, one around update passes. Both are recursive, so
// that a kind's handler may link or update from inside a pass.
std::recursive_mutex gLinkLock;
std::recursive_mutex gUpdateLock;
// Whether an update pass is running; saved and restored by nested passes.
bool gUpdatePassRunning = false;

// The engine struct ids of the drawing-model kinds, and back.
struct KindRow {
  int32_t structID;
  int32_t dwgKind;
};
constexpr KindRow kKinds[] = {
    {STRUCTID_PathHeader, STRUCTID_DwgEntityOstranePath},
    {STRUCTID_ParkingRowDetails, STRUCTID_DwgEntityOstraneParkingRow},
    {STRUCTID_AirportStand, STRUCTID_DwgEntityOstraneAirportStand},
    {STRUCTID_JunctionRoundabout, STRUCTID_DwgEntityOstraneJunction},
    {STRUCTID_JunctionIntersection, STRUCTID_DwgEntityOstraneJunction},
};

bool IsErased(MelbrinCadEntity *object) { return IsMelbrinCadEntityErasedInHost(object) != 0; }

// Same host object: the host layer decides; without it the identifiers are compared as they stand.
bool SameCADObject(const CADObjectIdentifier *a, const CADObjectIdentifier *b) {
  const int32_t same = CompairCADObjectIds(a, b);
  if (same != kServiceAbsent) return same != 0;
  return std::memcmp(a, b, sizeof *a) == 0;
}

void CopyCADObject(CADObjectIdentifier *destination, const CADObjectIdentifier *source) {
  if (CopyCADObjectId(destination, source) == kServiceAbsent) std::memcpy(destination, source, sizeof *source);
}

// The link of the list with any of the flag bits that names the object (struct id and number).
ControlEntity *FindLink(const LinkedList &links, uint16_t flagBits, const MelbrinCadEntity *object) {
  for (auto *link = static_cast<ControlEntity *>(links.Head); link; link = NextRecord(link))
    if ((link->Flags & flagBits) && link->ObjectType == uint16_t(object->Header.StructID) &&
        link->ObjectID == object->HostData.ID)
      return link;
  return nullptr;
}

// A new link appended to the list; null when memory runs out or every link number is held.
ControlEntity *AppendLink(LinkedList *links, uint16_t flags) {
  const uint16_t number = NextLinkNumber(*links);
  if (number == 0) return nullptr;
  auto *link = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, int32_t(sizeof(ControlEntity))));
  if (!link) return nullptr;
  link->ID = number;
  link->Flags = flags;
  AddToLList(link, links);
  return link;
}

ControlEntity *AppendLinkTo(LinkedList *links, uint16_t flags, const MelbrinCadEntity *object) {
  ControlEntity *link = AppendLink(links, flags);
  if (link) {
    link->ObjectType = uint16_t(object->Header.StructID);
    link->ObjectID = object->HostData.ID;
  }
  return link;
}

void DropLink(ControlEntity *link) {
  if (!link) return;
  RemoveFromList(link);
  for (sChar **text : ControlEntityTexts(link)) DropsChar(text);
  RELEASE_RECORD(link);
}

// The drawing scale of the settings: UnitsPerDrawingUnit, per master unit under the host kind that
// counts in master units.
double DrawingScale(DrawingSettings *settings) {
  if (!settings) return 1.0;
  if (gGlobals && gGlobals->HostKind == kHostKindMasterUnits) {
    if (settings->DrawingUnitsPerMasterUnit == 0.0)
      settings->DrawingUnitsPerMasterUnit = CurrentDrawingUORPerMasterUnit();
    if (settings->DrawingUnitsPerMasterUnit == 0.0) return 1.0;
    return settings->UnitsPerDrawingUnit / settings->DrawingUnitsPerMasterUnit;
  }
  return settings->UnitsPerDrawingUnit;
}

// The drawing scale of an object drawn at scale (0: the drawing's own).
double ObjectDrawingScale(DrawingSettings *settings, double scale) {
  double drawingScale = DrawingScale(settings);
  if (scale != 0.0) drawingScale /= scale;
  // A zero or broken scale would make every length of the object infinite: such a drawing counts as
  // drawn at 1.
  if (drawingScale == 0.0 || !std::isfinite(drawingScale)) drawingScale = 1.0;
  return drawingScale;
}

}  // namespace

// One above the highest link number of the list. Link numbers are stored with the object, so the
// highest may already be 65535, where one more would wrap to 0 (no link): then the lowest number no
// link holds, or 0 when every number is held.
uint16_t NextLinkNumber(const LinkedList &links) {
  constexpr uint32_t kLastLinkNumber = 0xFFFF;
  uint32_t highest = 0;
  for (auto *link = static_cast<const ControlEntity *>(links.Head); link; link = NextRecord(link))
    highest = std::max<uint32_t>(highest, link->ID);
  if (highest < kLastLinkNumber) return uint16_t(highest + 1);
  cLowestFreeIDs numbers{int32_t(kLastLinkNumber)};
  for (auto *link = static_cast<const ControlEntity *>(links.Head); link; link = NextRecord(link))
    numbers.Hold(link->ID);
  return uint16_t(numbers.Take());
}

double DrawingDistanceFactor(DrawingSettings *settings, double scale) {
  const double unitFactor =
      settings && settings->DrawingUnits && settings->DrawingUnits->Factor > 0.0 ? settings->DrawingUnits->Factor
                                                                                 : kMetreFactor;
  return 1.0 / (ObjectDrawingScale(settings, scale) * unitFactor);
}

// ---- Recognising and mapping -------------------------------------------------------------------------

MelbrinCadEntity *VoidIsValidMelbrinCadEntity(const void *record) {
  if (!record) return nullptr;
  auto *entity = static_cast<MelbrinCadEntity *>(const_cast<void *>(record));
  return GetDwgEntityStructIDforMelbrinCadEntityStructID(entity->Header.StructID) ? entity : nullptr;
}

int32_t IsMelbrinCadEntityActive(void *object) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  return entity && !IsErased(entity) ? 1 : 0;
}

int32_t GetDwgEntityStructIDforMelbrinCadEntityStructID(int32_t structID) {
  for (const KindRow &row : kKinds)
    if (row.structID == structID) return row.dwgKind;
  return 0;
}

int32_t GetDwgEntityStructIDforMelbrinCadEntity(const void *object) {
  return object ? GetDwgEntityStructIDforMelbrinCadEntityStructID(RecordHeader(object)->StructID) : 0;
}

int32_t GetMelbrinCadEntityStructIDforDwgEntity(const DwgEntity *entity) {
  if (!entity) return 0;
  // The first row of a kind answers, so the junction kind gives the roundabout.
  for (const KindRow &row : kKinds)
    if (row.dwgKind == entity->Header.StructID) return row.structID;
  return 0;
}

void *GetMelbrinCadEntityformDwgEntity(const DwgEntity *entity, int32_t structID) {
  const int32_t carried = GetMelbrinCadEntityStructIDforDwgEntity(entity);
  if (!carried || (structID != 0 && structID != carried)) return nullptr;
  return reinterpret_cast<const DwgExternalEntity *>(entity)->MelbrinCadEntity;
}

// ---- Objects of a drawing ----------------------------------------------------------------------------

int32_t MelbrinCadEntityExistsInDrawing(DrawingSettings *settings, int32_t structID) {
  if (!settings) return 0;
  for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(e);
    if (entity && (structID == 0 || entity->Header.StructID == structID) && !IsErased(entity)) return 1;
  }
  return 0;
}

MelbrinCadEntity *FindMelbrinCadEntityByNumber(DrawingSettings *settings, const void *skip, int32_t structID,
                                               int32_t number) {
  if (!settings) return nullptr;
  for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
    MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(e);
    if (!entity || e == skip || (structID != 0 && entity->Header.StructID != structID)) continue;
    if (entity->HostData.ID == number && !IsErased(entity)) return entity;
  }
  return nullptr;
}

int32_t DropMelbrinCadEntityData(void **object) {
  if (!object || !VoidIsValidMelbrinCadEntity(*object)) return 1;
  switch (RecordHeader(*object)->StructID) {
    case STRUCTID_PathHeader: return DropPath(reinterpret_cast<PathHeader **>(object));
    case STRUCTID_ParkingRowDetails: return DropParkingRow(reinterpret_cast<ParkingRowDetails **>(object));
    case STRUCTID_AirportStand: return DropAirportStand(reinterpret_cast<AirportStand **>(object));
    default: return DropJunction(reinterpret_cast<Junction **>(object));
  }
}

// ---- Binding and numbering ---------------------------------------------------------------------------

int32_t SetHostDataDrawingScaleData(void *object, uint8_t noNumber, int32_t number, DrawingSettings *settings,
                                    double scale) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity) return -1;
  HostInterfaceData &host = entity->HostData;
  host.Settings = settings;
  entity->Header.Owner = settings;
  host.NoNumber = noNumber;
  if (settings) {
    host.SurfaceFlags = int32_t(settings->SurfaceFlags);
    host.SurfaceCADObjectID = settings->SurfaceCADObjectID;
    host.EGSurfaceCADObjectID = settings->EGSurfaceCADObjectID;
    host.DrivingConvention = uint16_t(settings->DrivingConvention);
    host.DrawingUnits = settings->DrawingUnits;
    host.LayeringConvention = uint16_t(settings->LayeringConvention);
    host.LevelNumber = settings->LevelNumber;
  }
  host.UnitToDUFactor = 1.0 / ObjectDrawingScale(settings, scale);
  host.DBUnitToDwgDistanceFactor = DrawingDistanceFactor(settings, scale);
  if (noNumber)
    host.ID = -1;
  else if (number != 0)
    host.ID = number;
  else
    SetUniqueObjectNumber(entity);
  return 1;
}

int32_t SetUniqueObjectNumber(void *object) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity) return -1;
  // One walk collects the numbers taken; the lowest free one from 1 is the object's.
  cLowestFreeIDs numbers;
  if (DrawingSettings *settings = entity->HostData.Settings) {
    for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
      MelbrinCadEntity *other = VoidIsValidMelbrinCadEntity(e);
      if (!other || other == entity || other->Header.StructID != entity->Header.StructID) continue;
      if (!IsErased(other)) numbers.Hold(other->HostData.ID);
    }
  }
  entity->HostData.ID = numbers.Take();
  return 1;
}

// ---- Copies ------------------------------------------------------------------------------------------

int32_t CloneHostVisibilityLists(HostInterfaceData *destination, const HostInterfaceData *source) {
  if (!destination || !source) return -1;
  destination->Visibility = LinkedList{};
  for (void *v = source->Visibility.Head; v; v = RecordHeader(v)->Next) {
    void *copy = nullptr;
    if (NewVisibility(&copy, RecordHeader(v)->StructID, v, __FILE__, __LINE__) != 1 || !copy) {
      DropVisibilityList(&destination->Visibility);
      return -1;
    }
    AddToLList(copy, &destination->Visibility);
  }
  return 1;
}

int32_t CopyPlainRecordList(LinkedList *destination, const LinkedList *source) {
  if (!destination || !source) return -1;
  for (const void *r = source->Head; r; r = RecordHeader(r)->Next) {
    const StructHeader *header = RecordHeader(r);
    void *copy = ALLOCATE_RECORD(header->StructID, std::abs(header->AllocatedSize));
    if (!copy) return -1;
    CopyListStruct(copy, r);
    AddToLList(copy, destination);
  }
  return 1;
}

int32_t CloneControlEntityList(LinkedList *destination, const LinkedList *source) {
  return CopyRecordListWithTexts(destination, source, STRUCTID_ControlEntity, &ControlEntityTexts);
}

int32_t CloneHostDataGripList(HostInterfaceData *destination, const HostInterfaceData *source) {
  if (!destination || !source || destination == source) return 1;
  ReleaseMelbrinCadEntityGripList(destination);
  for (auto *grip = static_cast<const DwgEntityGrip *>(source->Grips.Grips.Head); grip; grip = NextRecord(grip)) {
    DwgEntityGrip *copy = NewDwgEntityGrip(&destination->Grips, grip->Owner, grip->GripType, grip->GripIndex,
                                           &grip->Point, grip->TooltipTextID, sCharPtr(grip->Tooltip));
    if (!copy) break;
    // The remaining fields as they stand; the copy keeps its own header and tooltip.
    const StructHeader header = copy->Header;
    sChar *tooltip = copy->Tooltip;
    const int32_t textID = copy->TooltipTextID;
    std::memcpy(static_cast<void *>(copy), grip, sizeof *copy);
    copy->Header = header;
    copy->Tooltip = tooltip;
    copy->TooltipTextID = textID;
    if (grip == source->ActiveGrip) destination->ActiveGrip = copy;
  }
  destination->Grips.Changed = source->Grips.Changed;
  destination->GripSetting = source->GripSetting;
  return 1;
}

int32_t CloneHostInterfaceData(HostInterfaceData *destination, const HostInterfaceData *source) {
  if (!destination || !source || destination == source) return 1;
  std::memcpy(static_cast<void *>(destination), source, sizeof *destination);
  // Nothing of the source's may stay shared: every owned part starts empty and is copied anew.
  destination->AuditExceptions = LinkedList{};
  destination->WarningSymbols = LinkedList{};
  destination->PlainRecords = LinkedList{};
  destination->VisibilityOptions = LinkedList{};
  destination->ControlEntities = LinkedList{};
  destination->Grips.Grips = LinkedList{};
  destination->ActiveGrip = nullptr;
  destination->OwnDrawing = nullptr;
  sChar **texts[] = {&destination->Title,       &destination->Comment,   &destination->Draftsman,
                     &destination->Description, &destination->ExtraText, &destination->StatusText};
  const sChar *const sources[] = {source->Title,       source->Comment,   source->Draftsman,
                                  source->Description, source->ExtraText, source->StatusText};
  for (size_t i = 0; i < std::size(texts); ++i) {
    *texts[i] = nullptr;
    CopysChars(SCHAR_TAG, texts[i], sources[i]);
  }
  CloneHostVisibilityLists(destination, source);
  CopyPlainRecordList(&destination->PlainRecords, &source->PlainRecords);
  CopyPlainRecordList(&destination->VisibilityOptions, &source->VisibilityOptions);
  CloneHostDataGripList(destination, source);
  if (CloneAuditExceptionList(&destination->AuditExceptions, &source->AuditExceptions) == kServiceAbsent)
    CopyAuditExceptionList(&destination->AuditExceptions, &source->AuditExceptions);
  CloneWarningSymbolList(&destination->WarningSymbols, &source->WarningSymbols);
  CloneControlEntityList(&destination->ControlEntities, &source->ControlEntities);
  if (source->CopyPassive) destination->UpdateBlocked1 = 1;
  return 1;
}

// ---- Links between objects ---------------------------------------------------------------------------

int32_t GetControllingObjectIDFromCADObjectID(void *object, const CADObjectIdentifier *identifier) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity || !identifier || !identifier->Valid) return 0;
  LinkedList &links = entity->HostData.ControlEntities;
  for (auto *link = static_cast<ControlEntity *>(links.Head); link; link = NextRecord(link))
    if ((link->Flags & CONTROL_Controls) && SameCADObject(&link->CADObjectID, identifier)) return link->ID;
  ControlEntity *link = AppendLink(&links, CONTROL_Controls | CONTROL_HostObject);
  if (!link) return 0;
  CopyCADObject(&link->CADObjectID, identifier);
  return link->ID;
}

ControlEntity *LinkMelbrinCadEntities(void *controlling, void *controlled, int32_t oneWay) {
  MelbrinCadEntity *from = VoidIsValidMelbrinCadEntity(controlling);
  MelbrinCadEntity *to = VoidIsValidMelbrinCadEntity(controlled);
  if (!from || !to) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(gLinkLock);
  if (!oneWay && !FindLink(from->HostData.ControlEntities, CONTROL_Controls, to)) {
    OpenMelbrinCadEntityForEdit(from);
    AppendLinkTo(&from->HostData.ControlEntities, CONTROL_Controls, to);
    SaveMelbrinCadEntityToDrawing(from);
  }
  if (ControlEntity *back = FindLink(to->HostData.ControlEntities, CONTROL_ControlledBy, from)) return back;
  return AppendLinkTo(&to->HostData.ControlEntities, CONTROL_ControlledBy, from);
}

int32_t UpdateControlEntities(void *object, int32_t updateValue, sMatrix *matrix) {
  MelbrinCadEntity *entity = VoidIsValidMelbrinCadEntity(object);
  if (!entity) return 1;
  HostInterfaceData &host = entity->HostData;
  if (host.NoNumber || host.UpdateBlocked1 || host.UpdateBlocked2) return 1;
  DrawingSettings *settings = host.Settings;
  if (!settings || !host.ControlEntities.Head) return 1;
  bool controls = false;
  for (auto *link = static_cast<ControlEntity *>(host.ControlEntities.Head); link && !controls; link = NextRecord(link))
    controls = (link->Flags & CONTROL_Controls) != 0;
  if (!controls) return 1;

  std::lock_guard<std::recursive_mutex> lock(gUpdateLock);
  if (gUpdatePassRunning && (host.LinkedFlags & LINKED_Visited)) return -1;
  if (host.DefersUpdates) {
    settings->ControlledUpdatesPending = 1;
    host.UpdatePending = 1;
    host.DeferredUpdateValue = updateValue;
    if (matrix) {
      host.DeferredTransform = *matrix;
      host.HasDeferredTransform = 1;
    }
    return 1;
  }

  const bool outerPass = !gUpdatePassRunning;
  if (outerPass)
    for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next)
      if (MelbrinCadEntity *other = VoidIsValidMelbrinCadEntity(e)) other->HostData.LinkedFlags &= uint16_t(~LINKED_Visited);
  gUpdatePassRunning = true;
  host.LinkedFlags |= LINKED_Visited;

  // A handler may link or unlink while the pass runs (a nested pass removes stale back links, also
  // from this object's list), so each link is marked when taken and the walk looks for the next
  // unmarked link from the head each time, instead of holding on to a successor that may be gone.
  for (auto *link = static_cast<ControlEntity *>(host.ControlEntities.Head); link; link = NextRecord(link)) link->Mark = 0;
  const uint16_t passNumber = gGlobals ? gGlobals->UpdatePassNumber : 0;
  for (;;) {
    auto *link = static_cast<ControlEntity *>(host.ControlEntities.Head);
    while (link && link->Mark) link = NextRecord(link);
    if (!link) break;
    link->Mark = 1;
    if (!(link->Flags & CONTROL_Controls) || (link->Flags & CONTROL_HostObject)) continue;
    MelbrinCadEntity *target = FindMelbrinCadEntityByNumber(settings, entity, link->ObjectType, link->ObjectID);
    if (!target) {
      DropLink(link);
      continue;
    }
    HostInterfaceData &targetHost = target->HostData;
    if (passNumber != 0 && passNumber == targetHost.UpdatePassNumber) continue;
    DwgExternalEntityFunctions *kind = FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(target));
    if (!kind || (!kind->UpdateFromController && !kind->Transform)) continue;
    ControlEntity *back = FindLink(targetHost.ControlEntities, CONTROL_ControlledBy, entity);
    if (!back) {
      DropLink(link);
      continue;
    }
    OpenMelbrinCadEntityForEdit(target);
    if (kind->IsControlledBy && kind->IsControlledBy(target, back) != 1) {
      DropLink(back);
      DropLink(link);
      SaveMelbrinCadEntityToDrawing(target);
      continue;
    }
    int32_t result = -1;
    if (matrix) {
      if (kind->Transform) result = kind->Transform(target, matrix);
    } else if (kind->UpdateFromController) {
      result = kind->UpdateFromController(entity, target, back, updateValue);
    }
    targetHost.LinkedFlags |= result == 1 ? uint16_t(LINKED_Visited) : uint16_t(LINKED_Visited | LINKED_UpdateFailed);
    SaveMelbrinCadEntityToDrawing(target);
  }
  gUpdatePassRunning = !outerPass;
  return 1;
}

// ---- Transforms --------------------------------------------------------------------------------------

int32_t TransformHostInterfaceData(HostInterfaceData *host, sMatrix *matrix, int32_t) {
  if (!host || !matrix) return 1;
  for (auto *symbol = static_cast<WarningSymbol *>(host->WarningSymbols.Head); symbol; symbol = NextRecord(symbol)) {
    MatrixTransformPt(matrix, &symbol->Associate);
    MatrixTransformPt(matrix, &symbol->Location);
    MatrixTransformPt(matrix, &symbol->DisplayLocation);
    MatrixTransformPt(matrix, &symbol->GripLocation);
  }
  return 1;
}

int32_t TransformControllingObjectData(sMatrix *matrix, ControllingObjectData *data) {
  if (!matrix || !data || data->ID == 0) return 1;
  if (data->Flags & 0x1) MatrixTransformAngle(matrix, &data->Point, &data->Value);
  if (data->Flags & 0x3) MatrixTransformPt(matrix, &data->Point);
  return 1;
}

