/*
** Host services shared by the host modules (see HOST_Services.h).
*/
#include "HOST/COMMON/HOST_Services.h"

#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "HOST/COMMON/HOST_Utilities.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostExplode.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/StructIDs.h"
#include "inc/GlobalVariables.h"
#include "inc/WaypointAttribute.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbSurface.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The drawing the engine works on, else the host's working one.
VdDbDatabase *CurrentDatabase() {
  void *current = GetCurrentCADDwgDatabasePtr();
  return current ? static_cast<VdDbDatabase *>(current) : vdbWorkingDatabase();
}

int32_t *UndoDepth() { return gGlobals ? &GVInt32(gGlobals, kUndoDepthOffset) : nullptr; }

std::u16string HostText(const char16_t *name) {
  VdHostVariable value;
  if (vdGetHostVariable(name, &value) != Vd_eOk || value.type != VdHostVariableType::kText) return u"";
  return value.text;
}

// The leading decimal digits of text as a number (0 when none), stopping before an overflow.
int32_t LeadingNumber(const char16_t *text) {
  int32_t value = 0;
  for (; text && *text >= u'0' && *text <= u'9'; ++text) {
    if (value > (INT32_MAX - 9) / 10) break;
    value = value * 10 + (*text - u'0');
  }
  return value;
}

// A user-interface text with a line break after it.
std::u16string UIText(int32_t id, int32_t maxChars) {
  std::u16string buffer(size_t(maxChars) + 1, u'\0');
  if (GetString(id, buffer.data(), int32_t(buffer.size() * sizeof(char16_t)), nullptr, nullptr, nullptr,
                nullptr) < 0)
    buffer[0] = 0;
  return std::u16string(buffer.c_str());
}


// The analytics registration: -1 before the first attempt, 0 after a failed one, 1 registered.
int32_t gAnalyticsRegistration = -1;

bool AnalyticsAvailable() {
  if (gAnalyticsRegistration == -1) {
    gAnalyticsRegistration = 0;
    if (vdAnalyticsIsInitialised()) {
      const std::u16string config =
          WFormatString(u"%lsQPI\\QPIConfig.xml", gGlobals ? gGlobals->ModuleFolder : u"");
      if (vdAnalyticsRegisterAddIn(config.c_str())) gAnalyticsRegistration = 1;
    }
  }
  return gAnalyticsRegistration == 1 && vdAnalyticsIsInitialised();
}

}  // namespace

// ---- text and status ------------------------------------------------------------------------------------

int32_t _impDisplayCADText(const char16_t *text) {
  if (!text) return 1;
  if (gGlobals && GVInt32(gGlobals, kQuietTextOffset) != 0) return 1;
  const size_t length = WStrLen(text);
  // Printed as it stands: a per-cent sign is a character, never a format.
  if (text[0] != u'\n') vdCommandLineText(u"\n");
  vdCommandLineText(text);
  if (length > 0 && text[length - 1] != u'\n') vdCommandLineText(u"\n");
  return 1;
}

int32_t _impFlushCADDisplayTextBuffer() {
  vdRedisplayPrompt();
  return 1;
}

int32_t _impDisplayCADStatus(int32_t area, const char16_t *text) {
  if (!text || !*text) vdSetStatusText(-5, u"");
  else vdSetStatusText(area, text);
  return 1;
}

// ---- graphics ------------------------------------------------------------------------------------------------

int32_t _impFlushCADGraphics() {
  if (VdTransactionManager *manager = vdTransactionManager()) manager->flushGraphics();
  vdUpdateDisplay();
  return 1;
}

int32_t _impFlushCADTempGraphics() { return _impFlushCADGraphics(); }

int32_t _impDropCADTempGraphics() {
  vdRedrawView();
  return 1;
}

int32_t _impRegenCADGraphics() {
  _impExecuteCommandInHost(u"._REGEN");
  return _impFlushCADGraphics();
}

// ---- undo groups -------------------------------------------------------------------------------------------

int32_t _impStartUndoBlock() {
  _impEndUndoBlock();
  return _impMarkSubCommandForUndo(0);
}

int32_t _impEndUndoBlock() {
  int32_t *depth = UndoDepth();
  if (!depth) return 1;
  VdTransactionManager *manager = vdTransactionManager();
  for (; *depth > 0 && manager; --*depth) manager->endTransaction();
  *depth = 0;
  return 1;
}

int32_t _impMarkSubCommandForUndo(int32_t) {
  int32_t *depth = UndoDepth();
  VdTransactionManager *manager = vdTransactionManager();
  if (!depth || !manager) return 1;
  if (*depth != 0) {
    manager->endTransaction();
    --*depth;
  }
  manager->startTransaction();
  manager->startTransaction();
  *depth += 2;
  return 1;
}

int32_t _impSubCommandUndo() {
  int32_t *depth = UndoDepth();
  VdTransactionManager *manager = vdTransactionManager();
  if (!depth || !manager || *depth <= 2) {
    DisplayCADText(UIText(406, 500).c_str());
    return -1;
  }
  vdSetPickFirst({});
  manager->abortTransaction();
  manager->abortTransaction();
  manager->startTransaction();
  --*depth;
  return 1;
}

// ---- host details ----------------------------------------------------------------------------------------

int32_t _impSetHostVersionAndSerialNumbers() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  const std::u16string version = HostText(u"VENDRAKVER");
  WStrCpy(gv->HostVersionText, sizeof gv->HostVersionText / sizeof gv->HostVersionText[0], version.c_str());
  const size_t stop = version.find(u'.');
  if (stop != std::u16string::npos) {
    gv->HostMajorVersion = LeadingNumber(version.c_str());
    gv->HostMinorVersion = LeadingNumber(version.c_str() + stop + 1);
  }
  return 1;
}

int32_t _impGetHOSTCADDetails(char16_t *text, int32_t *release) {
  _impSetHostVersionAndSerialNumbers();
  if (release) *release = 0;
  const std::u16string version = HostText(u"VENDRAKVER");
  const char16_t *productKey = vdProductKey();
  std::u16string releaseText = u"Unknown";
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char16_t value[128] = {};
    DWORD type = 0, size = sizeof value;  // 256 bytes
    if (RegQueryValueExW(key, u"Release", nullptr, &type, reinterpret_cast<BYTE *>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ) {
      value[127] = 0;
      releaseText = value;
    }
    RegCloseKey(key);
  }
  const std::u16string details =
      WFormatString(u"Vendrak Version (VendrakVer): %ls\nVendrak Release: %ls\nVendrak Reg Key: %ls", version.c_str(),
                    releaseText.c_str(), productKey);
  if (text) WStrCpy(text, kHostCadDetailsChars, details.c_str());
  if (release) {
    std::u16string lower = details;
    for (char16_t &c : lower) c = WCharToLower(c);
    const size_t at = lower.find(u"vendrak-");
    if (at != std::u16string::npos) {
      const char16_t *code = lower.c_str() + at + 8;
      if (*code >= u'a' && *code <= u'z') *release = (*code - 96) * 10000 + LeadingNumber(code + 1);
      else if (*code >= u'0' && *code <= u'9') *release = LeadingNumber(code);
    }
  }
  return 1;
}

void *_impGetHostDocumentWindow() { return vdDocWindow(); }

int32_t _impGetHostCadViewDetails(double *viewSize, int32_t *screenHeight, int32_t *planView, double *gripSize,
                                  double *viewTwist) {
  VdHostVariable size, screen, direction, grip, twist;
  vdGetHostVariable(u"VIEWSIZE", &size);
  vdGetHostVariable(u"SCREENSIZE", &screen);
  vdGetHostVariable(u"VIEWDIR", &direction);
  vdGetHostVariable(u"GRIPSIZE", &grip);
  vdGetHostVariable(u"VIEWTWIST", &twist);
  if (viewSize) *viewSize = size.real;
  if (screenHeight) *screenHeight = int32_t(screen.point.y);
  if (planView) *planView = (direction.point.x == 0.0 && direction.point.y == 0.0) ? 1 : 0;
  if (gripSize) {
    *gripSize = screen.point.x != 0.0 ? size.real / screen.point.x : 0.0;
    if (grip.integer != 0) *gripSize *= grip.integer;
  }
  if (viewTwist) *viewTwist = twist.real;
  return 1;
}

// ---- relay ---------------------------------------------------------------------------------------------------

int32_t SendToVENDRAK(const char16_t *text) {
  return vdDocSendString(text, true, false, true) == Vd_eOk ? 1 : -1;
}

int32_t _impExecuteOstraneCommandInHost(int32_t group, int32_t subCommand) {
  // The drive commands run as commands of their own, so that the host starts them afresh.
  struct Posted {
    int32_t subCommand;
    const char16_t *text;
  };
  static const Posted kPosted[] = {
      {1100, u"_quroDriveAuto "},
      {1105, u"_quroDriveFollow "},
      {1111, u"_quroDriveGuided "},
      {1102, u"_quroDriveManual "},
  };
  if (group == 10)
    for (const Posted &posted : kPosted)
      if (posted.subCommand == subCommand) {
        SendToVENDRAK(posted.text);
        return 1;
      }
  return CommandHandler(group, subCommand, 0.0);
}

// ---- program entities ----------------------------------------------------------------------------------

namespace {

// The shared steps of delete and explode: the record checked (0: not a record, leave it), the
// sub-command marked for undo, the host entity opened for write and checked to be a program entity
// (-1 otherwise, nothing left open); 1 with the entity open.
int32_t OpenProgramEntity(MelbrinCadEntity **entity, int32_t subCommand, VdDbEntity **opened) {
  MelbrinCadEntity *record = entity ? VoidIsValidMelbrinCadEntity(*entity) : nullptr;
  if (!record) return 0;
  _impMarkSubCommandForUndo(subCommand);
  VdDbObjectId id;
  if (GetCADObjectId(&record->HostData.HostEntityID, &id) != 1) return -1;
  VdDbEntity *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForWrite) != Vd_eOk) return -1;
  if (!IsOfClass(object, kProgramEntityClass, nullptr)) {
    object->close();
    return -1;
  }
  *opened = object;
  return 1;
}

// Erases and closes the opened entity, clears the caller's pointer and refreshes the graphics.
int32_t EraseProgramEntity(MelbrinCadEntity **entity, VdDbEntity *object) {
  object->erase();
  object->close();
  *entity = nullptr;
  _impDropCADTempGraphics();
  _impFlushCADGraphics();
  return 1;
}

}  // namespace

int32_t _impDeleteMelbrinCadEntity(MelbrinCadEntity **entity) {
  VdDbEntity *object = nullptr;
  const int32_t opened = OpenProgramEntity(entity, 4020, &object);
  if (opened != 1) return opened == 0 ? 1 : -1;
  return EraseProgramEntity(entity, object);
}

int32_t _impExplodeMelbrinCadEntity(MelbrinCadEntity **entity) {
  VdDbEntity *object = nullptr;
  const int32_t opened = OpenProgramEntity(entity, 4030, &object);
  if (opened != 1) return opened == 0 ? 1 : -1;
  if (ExplodeEntityIntoModelSpace(object, CurrentDatabase()) != Vd_eOk) {
    object->close();
    return -1;
  }
  return EraseProgramEntity(entity, object);
}

namespace {

// The layer a copy's record asks for: a path's from its own drawn attribute (its bound layer forgotten,
// so that the name is derived afresh), any other kind's from its kind's layer-name function. Empty when
// none answers. The record's host identifier is cleared meanwhile, so that nothing is looked up on the
// entity it was copied from.
std::u16string CopyLayerName(MelbrinCadEntity *record) {
  const CADObjectIdentifier kept = record->HostData.HostEntityID;
  std::memset(&record->HostData.HostEntityID, 0, sizeof record->HostData.HostEntityID);
  char16_t name[kLayerNameChars + 1] = {};
  if (record->Header.StructID == STRUCTID_PathHeader) {
    auto *path = reinterpret_cast<PathHeader *>(record);
    EntityAttribDetails *attribute = &path->Graphics.PathAttributes.Attribute[0];
    attribute->LayerNumber = 0;
    GetLayerName(record->HostData.Settings, path, nullptr, nullptr, attribute, name);
  } else if (DwgExternalEntityFunctions *kind = FindExternalFuncFromID(GetDwgEntityStructIDforMelbrinCadEntity(record));
             kind && kind->BuildLayerName) {
    if (kind->BuildLayerName(record, nullptr, name, 0) != 1) name[0] = 0;
  }
  name[kLayerNameChars] = 0;
  record->HostData.HostEntityID = kept;
  return name;
}

// The hyperlink a copy carries, by the kind of its record; null for other kinds.
const char16_t *CopyHyperlinkName(int32_t structID) {
  struct Link {
    int32_t structID;
    const char16_t *name;
  };
  static const Link kLinks[] = {
      {203, u"Path"}, {1100, u"ParkingRow"}, {1420, u"AircraftStand"}, {1500, u"Junction"}, {1506, u"Junction"},
  };
  for (const Link &link : kLinks)
    if (link.structID == structID) return link.name;
  return nullptr;
}

}  // namespace

int32_t _impCopyMelbrinCadEntity(MelbrinCadEntity **copy, MelbrinCadEntity *entity, int32_t newLayer) {
  if (copy) *copy = nullptr;
  MelbrinCadEntity *record = VoidIsValidMelbrinCadEntity(entity);
  VdDbObjectId id;
  if (!copy || !record || GetCADObjectId(&record->HostData.HostEntityID, &id) != 1) return -1;
  VdDbEntity *source = nullptr;
  if (vdbOpenObject(source, id, VdOpenMode::kForRead) != Vd_eOk) return -1;
  VdDbDatabase *database = source->database() ? source->database() : CurrentDatabase();
  VdDbEntity *clone = IsOfClass(source, kProgramEntityClass, nullptr) ? VdDbEntity::cast(source->clone()) : nullptr;
  MelbrinCadEntity *made = nullptr;
  // A clone without its record is no copy: it goes, and the failure is reported.
  if (!clone || EngineRecordOfEntity(clone, &made) != 1 || !made) {
    source->close();
    delete clone;
    return -1;
  }
  // The host's clone of a path is the copy a drag works on, and marks it so; a copy placed in the
  // drawing is an object of its own, whose grips and linked updates must not act as on a drag copy.
  made->HostData.EditedInDrag = 0;
  if (newLayer) {
    SetUniqueObjectNumber(made);
    std::u16string name = CopyLayerName(made);
    if (!name.empty()) {
      CleanCopyLayerName(name.data());
      name.resize(WStrLen(name.c_str()));
      VdDbObjectId layer;
      if (CreateVendrakLayer(name.c_str(), database, &layer)) clone->setLayer(layer);
    }
  }
  source->close();
  *copy = made;
  SetEntityHardObjectPointers(clone);
  VdDbObjectId cloneId;
  if (InsertEntityIntoModelSpace(database, clone, &cloneId) != 0) {
    // Never in the drawing: the clone goes with its record.
    *copy = nullptr;
    delete clone;
    return -1;
  }
  SetCADObjectIdfromObjectId(&made->HostData.HostEntityID, cloneId);
  if (const char16_t *link = CopyHyperlinkName(made->Header.StructID)) AddHyperTextLinkToEntity(clone, link);
  clone->close();
  return 1;
}

void CleanCopyLayerName(char16_t *name) {
  if (!name || !*name) return;
  constexpr std::u16string_view kRemoved = u"`,:;=?*<>/\\|'\"";
  char16_t *out = name;
  for (const char16_t *in = name; *in; ++in)
    if (kRemoved.find(*in) == std::u16string_view::npos) *out++ = *in;
  *out = 0;
  if (!*name) WStrCpy(name, 2, u"0");
}

// ---- surfaces --------------------------------------------------------------------------------------------

int32_t _impPickSurface(DrawingSettings *, CADObjectIdentifier *identifier) {
  // Without an identifier nothing can be picked; the failure is reported as such.
  if (!identifier) return -1;
  std::memset(identifier, 0, sizeof *identifier);
  const std::u16string prompt = UIText(41316, 500) + u"\n";
  const std::u16string retry = UIText(41317, 500) + u"\n";
  for (;;) {
    VdDbObjectId picked;
    const int32_t status = vdedEntSel(prompt.c_str(), &picked, nullptr);
    if (status == kVdRtNone) {
      vdCommandLineText(retry.c_str());
      continue;
    }
    if (status != kVdRtNorm) return 0;
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, picked, VdOpenMode::kForRead) != Vd_eOk) continue;
    uint16_t kind = CADOBJECT_None;
    if (entity->isA()->isDerivedFrom(VdDbSurface::desc())) kind = CADOBJECT_HostSurface;
    else if (IsOfClass(entity, nullptr, u"QURO_Surface")) kind = CADOBJECT_CivilSurface;
    if (kind != CADOBJECT_None) {
      SetCADObjectIdfromObjectId(identifier, picked);
      identifier->ObjectType = kind;
    } else {
      vdCommandLineText(retry.c_str());
    }
    entity->close();
    if (kind != CADOBJECT_None) return 1;
  }
}

// ---- repair ------------------------------------------------------------------------------------------------

namespace {

// Erases the object of id when orphaned says so, upgraded to write for the erase alone. 1 when erased.
template <typename Orphaned>
int32_t EraseWhenOrphaned(const VdDbObjectId &id, Orphaned orphaned) {
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return 0;
  int32_t erased = 0;
  if (orphaned(object) && object->upgradeOpen() == Vd_eOk) {
    erased = object->erase() == Vd_eOk ? 1 : 0;
    object->downgradeOpen();
  }
  object->close();
  return erased;
}

std::vector<VdDbObjectId> SpaceEntities(const VdDbObjectId &spaceId) {
  VdDbBlockTableRecord *space = nullptr;
  if (spaceId.isNull() || vdbOpenObject(space, spaceId, VdOpenMode::kForRead) != Vd_eOk) return {};
  std::vector<VdDbObjectId> ids = space->entities();
  space->close();
  return ids;
}

// The entries of the dictionary and of the dictionaries directly inside it.
std::vector<VdDbObjectId> DictionaryObjects(const VdDbObjectId &dictionaryId, bool descend) {
  VdDbDictionary *dictionary = nullptr;
  if (vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead) != Vd_eOk) return {};
  std::vector<VdDbObjectId> ids;
  std::vector<VdDbObjectId> inner;
  for (const auto &entry : dictionary->entries()) {
    ids.push_back(entry.second);
    if (descend) inner.push_back(entry.second);
  }
  dictionary->close();
  for (const VdDbObjectId &id : inner) {
    VdDbDictionary *child = nullptr;
    if (vdbOpenObject(child, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    child->close();
    for (const VdDbObjectId &entry : DictionaryObjects(id, false)) ids.push_back(entry);
  }
  return ids;
}

}  // namespace

int32_t OstraneRepair() {
  VdDbDatabase *database = CurrentDatabase();
  if (!database) return -1;
  int32_t erased = 0;
  // Only an answer of the engine module says that a record is missing; without it nothing is erased.
  const auto recordless = [](VdDbObject *object) {
    MelbrinCadEntity *record = nullptr;
    return IsOfClass(object, kProgramEntityClass, nullptr) && EngineRecordOfEntity(object, &record) == 1 && !record;
  };
  for (const VdDbObjectId &space : {database->modelSpaceId(), database->paperSpaceId()})
    for (const VdDbObjectId &id : SpaceEntities(space)) erased += EraseWhenOrphaned(id, recordless);
  const auto settingless = [](VdDbObject *object) {
    DrawingSettings *settings = nullptr;
    return SettingsOfSettingsObject(object, &settings) == 1 && !settings;
  };
  for (const VdDbObjectId &id : DictionaryObjects(database->namedObjectsDictionaryId(), true))
    erased += EraseWhenOrphaned(id, settingless);
  if (erased > 0) _impFlushCADGraphics();
  return 1;
}

// ---- usage analytics ------------------------------------------------------------------------------------

int32_t _impStartupDesktopAnalytics() { return AnalyticsAvailable() ? 1 : -1; }

int32_t _impShutdownDesktopAnalytics() {
  if (!AnalyticsAvailable()) return -1;
  vdAnalyticsUnregisterAddIn();
  gAnalyticsRegistration = 0;
  return 1;
}

int32_t _impLogDesktopAnalyticsCommandStart(int32_t, int32_t, const char16_t *groupName,
                                            const char16_t *subCommandName, int32_t *id) {
  if (id) *id = 0;
  if (!AnalyticsAvailable()) return -1;
  const int32_t started = vdAnalyticsCommandStart(groupName, subCommandName);
  if (id) *id = started;
  return started > 0 ? 1 : -1;
}

int32_t _impLogDesktopAnalyticsCommandEnd(int32_t id) {
  if (!AnalyticsAvailable()) return -1;
  return vdAnalyticsCommandEnd(id) ? 1 : -1;
}

namespace {
// The text of a field of chars characters, ended by its first 0 or by the field's end.
std::u16string BoundedText(const char16_t *field, size_t chars) {
  size_t n = 0;
  while (n < chars && field[n]) ++n;
  return std::u16string(field, n);
}
}  // namespace

int32_t _impLogDesktopAnalyticsWayPoint(const char16_t *name, const char16_t *state,
                                        const WaypointAttribute *attributes, int32_t count) {
  if (!AnalyticsAvailable()) return -1;
  // Every attribute goes to the host with its name and value (the host's list takes values as text).
  std::vector<VdAnalyticsAttribute> list;
  for (int32_t i = 0; attributes && i < count; ++i) {
    const WaypointAttribute &a = attributes[i];
    std::u16string value;
    switch (a.ValueType) {
      case WaypointText: value = BoundedText(a.Value.Text, 250); break;
      case WaypointBool: value = a.Value.Flag ? u"true" : u"false"; break;
      case WaypointInteger: value = WFormatString(u"%d", a.Value.Integer); break;
      case WaypointDouble: value = WFormatString(u"%g", a.Value.Number); break;
      default: break;
    }
    list.push_back(VdAnalyticsAttribute{BoundedText(a.Name, 32), value});
  }
  return vdAnalyticsWayPoint(name, state, list) ? 1 : -1;
}

void ResetDesktopAnalyticsRegistration() { gAnalyticsRegistration = -1; }
