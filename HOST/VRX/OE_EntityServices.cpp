/*
** The object enabler's entity services and the layer creation they share with the base entity (see
** OE_EntityServices.h).
*/
#include "HOST/VRX/OE_EntityServices.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_Layers.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Settings.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_MAIN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"

namespace {

// The attribute's host line weight through its line-weight entry, found once and kept in it.
int16_t HostLineWeightOfStyleAttrib(DrawingSettings *settings, StyleAttrib *attribute) {
  // The entry found is stored on the attribute, so later calls skip the search. When nothing
  // matches, the entry stays null, the search runs again on the next call, and the default weight
  // is returned.
  if (!attribute->LineWeightEntry)
    attribute->LineWeightEntry = FindMatchingLineWeight(settings, uint32_t(attribute->LineWeight));
  return attribute->LineWeightEntry ? int16_t(attribute->LineWeightEntry->HostLineWeight) : int16_t(kVdLnWtByLwDefault);
}

bool HasLayer(VdDbDatabase *database, const char16_t *name) {
  // The id is only needed for the call; the status alone gives the answer.
  VdDbObjectId id;
  return vdbFindRecord(database->layerTableId(), name, &id) == Vd_eOk;
}

// A new host entity of the record's class, its type and handler set.
ostrMelbrinGeneralEntity *NewEntityFor(const MelbrinCadEntity *record) {
  ostrMelbrinGeneralEntity *entity = nullptr;
  // Roundabouts and intersections share one host class. A struct id outside this list gives null,
  // and the save then ends without adding anything to the drawing.
  switch (record->Header.StructID) {
    case STRUCTID_PathHeader: entity = new ostrPathData(); break;
    case STRUCTID_ParkingRowDetails: entity = new ostrParkingData(); break;
    case STRUCTID_AirportStand: entity = new ostrAirportStand(); break;
    case STRUCTID_JunctionRoundabout:
    case STRUCTID_JunctionIntersection: entity = new ostrJunction(); break;
    default: return nullptr;
  }
  entity->SetDwgStructID(GetDwgEntityStructIDforMelbrinCadEntity(record));
  return entity;
}

// The named-layer attribute of the style (negative id) whose name equals name, with case.
StyleAttrib *NamedLayerAttrib(ReportingStyle *style, const char16_t *name) {
  if (!style) return nullptr;
  // A missing layer name compares as empty text. Asking for "" therefore finds the first
  // negative-id attribute that has no name.
  for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a))
    if (a->ID < 0 && WStrCmp(a->LayerName ? sCharPtr(a->LayerName) : u"", name) == 0) return a;
  return nullptr;
}

}  // namespace

ReportingStyle *FindEntityReportingStyle(const MelbrinCadEntity *record) {
  if (!record) return nullptr;
  const HostInterfaceData &host = record->HostData;
  // The record's own pointer is used only without settings or a style id. Once the list is
  // searched, a miss gives null and does not fall back to that pointer.
  if (!host.Settings || host.ReportingStyleID == 0) return host.ReportingStylePtr;
  // Either test ends the walk, so list order decides. With style id 7 and a list holding id 3 of
  // the record's struct id, then id 7, the answer is id 3.
  for (auto *s = static_cast<ReportingStyle *>(host.Settings->ReportingStyles.Head); s; s = NextRecord(s))
    if (s->ID == host.ReportingStyleID || s->TypeID == record->Header.StructID) return s;
  return nullptr;
}

std::u16string EntityKindLayerName(MelbrinCadEntity *record, StyleAttrib *attribute) {
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(record));
  if (!kind || !kind->BuildLayerName) return {};
  char16_t name[kDoFuncLayerNameChars] = {};
  // Only an answer of 1 counts as a name. The buffer starts zeroed and its last unit is cleared
  // afterwards, so the text ends inside the array even when the kind fills it completely.
  if (kind->BuildLayerName(record, attribute, name, 0) != 1) return {};
  name[kDoFuncLayerNameChars - 1] = 0;
  return name;
}

bool StyleAttribNeedsLayer(const StyleAttrib *attribute) {
  // Both conditions must hold: bit 0 of the flags, and a nonzero create-layer flag for the
  // attribute's id.
  return attribute && (attribute->Flags & 1) && GetReportStyleAttribCreateLayerFlag(attribute->ID) != 0;
}

int32_t CreateEntityLayer(VdDbDatabase *database, MelbrinCadEntity *record, int32_t keepOn, ReportingStyle *style,
                          StyleAttrib *attribute, const char16_t *layerName, VdDbObjectId *layerId) {
  MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(record);
  if (!object || !database || !layerName) return 1;
  DrawingSettings *settings = object->HostData.Settings;
  if (!style) style = object->HostData.ReportingStylePtr;
  // A style found through the record's style id replaces even the one passed in. The argument, or
  // the record's own pointer, remains only without settings, without a style id or without a
  // match.
  if (settings && object->HostData.ReportingStyleID != 0)
    if (ReportingStyle *found = FindEntityReportingStyle(object)) style = found;
  // A null attribute, as used for the base layer, searches for the empty name. If the style has no
  // such entry, properties is null and the new layer keeps the values it was constructed with.
  StyleAttrib *properties =
      NamedLayerAttrib(style, attribute && attribute->LayerName ? sCharPtr(attribute->LayerName) : u"");

  VdDbLayerTable *table = nullptr;
  if (vdbOpenObject(table, database->layerTableId(), VdOpenMode::kForWrite) != Vd_eOk) return 1;
  auto *layer = new VdDbLayerTableRecord();
  VdDbObjectId added;
  // Until the table accepts the layer, this function owns it and must delete it on failure. After
  // a successful add it is only closed, as at the end of the function.
  if (layer->setName(layerName) != Vd_eOk || table->add(added, layer) != Vd_eOk) {
    delete layer;
    table->close();
    return 1;
  }
  if (layerId) *layerId = added;
  if (properties) {
    // The layer goes off only when both tests agree. With keepOn 0, flags of 2 turn it off and
    // flags of 3 leave it on; with keepOn 1 it stays on whatever the flags are.
    layer->setIsOff(keepOn == 0 && (properties->Flags & 1) == 0);
    layer->setColor(VdCmColor::fromTrueColor(properties->RGB));
    VdDbObjectId linetype;
    if (properties->LineType && FindOrLoadLineType(database, properties->LineType, &linetype, 1) == 1)
      layer->setLinetypeObjectId(linetype);
    layer->setLineWeight(HostLineWeightOfStyleAttrib(settings, properties));
  }
  layer->close();
  table->close();
  return 1;
}

int32_t _impSaveMelbrinCadEntityToDrawing(void *record) {
  MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(record);
  if (!object) return 1;
  VdDbObjectId id;
  // A record that already has a host entity is not inserted again: its controlled entities are
  // maintained, it moves to the top of the draw order, and its graphics are marked as changed. The
  // rest of the function handles a first save.
  if (GetMelbrinCadEntityObjectId(object, &id) == 1) {
    MaintainControlledEntities(object, 1);
    MoveToTopOfDrawOrder(id);
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForWrite) == Vd_eOk) {
      entity->recordGraphicsModified();
      entity->close();
    }
    return 1;
  }
  auto *database = static_cast<VdDbDatabase *>(_impGetCurrentCADDwgDatabasePtr());
  ostrMelbrinGeneralEntity *entity = database ? NewEntityFor(object) : nullptr;
  if (!entity) return 1;
  // The defaults go on before the layer, line type, colour and scale set below, so that those
  // later values are the ones that last.
  entity->setDatabaseDefaults(database);
  entity->SetEngineRecord(object);
  // A path's layer comes from the path layer templates, without a base chosen earlier; the other kinds
  // name theirs.
  std::u16string name;
  if (object->Header.StructID == STRUCTID_PathHeader) {
    auto *path = reinterpret_cast<PathHeader *>(object);
    DropsChar(&path->BaseLayerName);
    char16_t pathLayer[kLayerNameChars];
    name = LocalGetLayerName(nullptr, nullptr, path, nullptr, nullptr, nullptr, pathLayer);
  } else {
    name = EntityKindLayerName(object, nullptr);
  }
  if (!name.empty()) {
    VdDbObjectId layer;
    // CreateEntityLayer answers 1 even on failure, so the id tells whether there is a layer to
    // use. If it is still null, the entity keeps the layer it has.
    if (vdbFindRecord(database->layerTableId(), name.c_str(), &layer) != Vd_eOk)
      CreateEntityLayer(database, object, 1, nullptr, nullptr, name.c_str(), &layer);
    if (!layer.isNull()) entity->setLayer(layer);
  }
  entity->setLinetype(u"BYLAYER");
  entity->setColorIndex(kVdColorByLayer);
  entity->setLinetypeScale(database->ltscale());
  VdDbObjectId added;
  if (!InsertObjectIntoDrawing(entity, &added)) {
    // The record stays the engine's: the entity that could not be placed lets go of it first.
    entity->SetEngineRecord(nullptr);
    delete entity;
    return 1;
  }
  // The record must learn its host entity's id while the entity pointer is still open. After the
  // close, only the id in added is used.
  SetCADObjectIdfromObject(&object->HostData.HostEntityID, entity);
  entity->close();
  MoveToTopOfDrawOrder(added);
  _impWriteDrawingSettingsToDrawing(object->HostData.Settings);
  return 1;
}

int32_t _impOpenMelbrinCadEntityForEdit(void *record) {
  VdDbObjectId id;
  ostrMelbrinGeneralEntity *entity = nullptr;
  // The open is tried only when the record has an id. The entity must be open for write before its
  // undo data is saved.
  if (GetMelbrinCadEntityObjectId(record, &id) != 1 || vdbOpenObject(entity, id, VdOpenMode::kForWrite) != Vd_eOk)
    return 1;
  entity->SaveUndoData();
  entity->close();
  return 1;
}

int32_t _impIsMelbrinCadEntityErased(void *record, int32_t countBusyAsPresent) {
  VdDbObjectId id;
  if (GetMelbrinCadEntityObjectId(record, &id) != 1) return 1;
  VdDbObject *object = nullptr;
  // The last argument lets an erased object open too, so that isErased can answer for it.
  const VdStatus opened = vdbOpenObject(object, id, VdOpenMode::kForRead, true);
  if (opened == Vd_eOk) {
    const bool erased = object->isErased();
    object->close();
    return erased ? 1 : 0;
  }
  const bool busy = opened == Vd_eAtMaxReaders || opened == Vd_eWasOpenForWrite || opened == Vd_eWasOpenForNotify;
  // An object already open for write gives 0 with countBusyAsPresent set and 1 without it. Any
  // other refusal gives 1 either way.
  return countBusyAsPresent && busy ? 0 : 1;
}

int32_t _impInsertMelbrinCadEntityIntoDwgOrSaveUndoData(void *record) {
  MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(record);
  if (!object) return 1;
  VdDbObjectId id;
  // A record with a host entity gets undo data; one without is saved as new. The layers are
  // checked after either step, so for a new record the base layer has usually been made by the
  // save.
  if (GetMelbrinCadEntityObjectId(object, &id) == 1 && !id.isNull())
    OpenMelbrinCadEntityForEdit(object);
  else
    SaveMelbrinCadEntityToDrawing(object);
  ValidateMelbrinCadEntityLayers(object);
  return 1;
}

int32_t _impValidateMelbrinCadEntityLayers(void *record) {
  MelbrinCadEntity *object = VoidIsValidMelbrinCadEntity(record);
  if (!object) return 1;
  VdDbDatabase *database = GetCurrentCADDwgDatabaseFromDrawingSettings(object->HostData.Settings);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(object));
  if (!database || !kind || !kind->BuildLayerName) return 1;
  ReportingStyle *style = FindEntityReportingStyle(object);
  const std::u16string base = EntityKindLayerName(object, nullptr);
  if (base.empty()) return 1;
  bool created = false;
  // Creates a layer only when its name is missing from the table. One successful creation sets
  // created, and later calls cannot clear it.
  const auto create = [&](int32_t keepOn, StyleAttrib *attribute, const std::u16string &name) {
    if (HasLayer(database, name.c_str())) return;
    VdDbObjectId layer;
    CreateEntityLayer(database, object, keepOn, style, attribute, name.c_str(), &layer);
    created = created || !layer.isNull();
  };
  // The base layer is made with keepOn 1, so it is never created off. Attribute layers below pass
  // 0 and follow their style's flags.
  create(1, nullptr, base);
  if (style) {
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
      if (!StyleAttribNeedsLayer(a)) continue;
      const std::u16string name = EntityKindLayerName(object, a);
      if (!name.empty()) create(0, a, name);
      VdDbObjectId linetype;
      // The line type is looked up even when the layer already exists or has no name, and a
      // failure does not stop the loop.
      FindOrLoadLineType(database, a->LineType, &linetype, 1);
    }
  }
  // The record is saved again only if a layer was added. For a record that has its host entity,
  // this save takes the refresh path and inserts nothing.
  if (created) {
    SaveMelbrinCadEntityToDrawing(object);
    FlushCADGraphics();
  }
  return 1;
}
