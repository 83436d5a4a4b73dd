/*
** Purge, block definitions from block files, block names, external references, extents and the
** reporting-style refresh (see HOST_Blocks.h).
*/
#include "HOST/COMMON/HOST_Blocks.h"

#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_HostInterface.h"
#include "db/DB_RECORDS.h"
#include "general/GEN_FILES.h"
#include "inc/ExtractedData.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <memory>

namespace {

// ---- purge ----

// Resource texts of the purge.
constexpr int32_t kTextPathNotPurged = 426;
constexpr int32_t kTextParkingRowNotPurged = 427;
constexpr int32_t kTextSettingsNotPurged = 428;
constexpr int32_t kTextPurgeFailed = 429;
constexpr int32_t kTextPurged = 636;
constexpr int32_t kTextPurgedNote = 1064;
constexpr int32_t kTextJunctionNotPurged = 868;
constexpr int32_t kTextStandNotPurged = 869;
constexpr int32_t kMsgPurged = 41745;
constexpr int32_t kRunModeNoExplode = 2;

const char16_t kSettingsDictionary[] = u"MLB_PELORIN_DATA";
// IsOneOf gets the length of this list as a literal 5 in _impOstranePurge, so a name added here
// needs that count raised as well.
const char16_t *const kApplicationNames[] = {u"PELORINJUNCTION", u"PELORINAIRPORTSTAND", u"PELORINPARKINGROW",
                                             u"PELORINPATH", u"PELORINSETTINGS"};

// How purge treats an entity: the class of the system's own kind (when registered), the names its proxies
// carry, the text shown when it does not open, and whether its proxies are exploded.
struct PurgedKind {
  // Null marks a row that is recognised by its proxy names alone.
  const char16_t *className;
  // Unused slots are null and IsOneOf skips them. The size 3 is repeated in the ProxyNamed call of
  // PurgedKindOf.
  const char16_t *proxyNames[3];
  int32_t failureText;
  // Concerns proxies only: a real entity of the kind is exploded whenever exploding was asked for,
  // whatever this says.
  bool explodeProxy;
};
// Rows are tried from top to bottom and the first match wins. PurgedKindOf hands out pointers into
// this table, which stay valid because it is static.
const PurgedKind kPurgedKinds[] = {
    {u"ostrPathData", {u"OSTRANEPATHDATA", u"PELORINPATHDATA", u"PelorinPath"}, kTextPathNotPurged, true},
    {u"ostrParkingData", {u"OSTRANEPARKINGDATA", u"PELORINPARKINGDATA", u"PelorinParkingRow"}, kTextParkingRowNotPurged,
     true},
    {u"ostrJunction", {u"OSTRANEJUNCTION", u"PelorinJunction", nullptr}, kTextJunctionNotPurged, false},
    {u"ostrAirportStand", {u"OSTRANEAIRCRAFTSTAND", u"PELORINAIRCRAFTSTAND", u"PelorinAirportStand"},
     kTextStandNotPurged, false},
    // The base entity's proxies, treated as paths.
    {nullptr, {u"OstraneGeneralEntity", nullptr, nullptr}, kTextPathNotPurged, true},
};
const char16_t *const kSettingsProxyNames[] = {u"OSTRANESETTINGSDATA", u"PELORINSETTINGSDATA", u"PelorinSettings"};

// Compares without regard to case. An empty name matches nothing, so a proxy that lacks one of its
// two names cannot match by accident.
bool IsOneOf(const std::u16string &name, const char16_t *const *names, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (names[i] && !name.empty() && WStrICmp(name.c_str(), names[i]) == 0) return true;
  return false;
}

// Either name is enough, since a proxy carries both a class name and a DXF name and the tables
// hold spellings of both sorts in one list.
bool ProxyNamed(const VdProxyClassInfo &info, const char16_t *const *names, size_t count) {
  return IsOneOf(info.className, names, count) || IsOneOf(info.dxfName, names, count);
}

// The purged kind of the entity of id and whether it is a proxy; null for anything else. The class is
// known without opening the entity, so one held open elsewhere is still recognised (and then reported);
// a proxy is opened for read for the class it stands for.
const PurgedKind *PurgedKindOf(const VdDbObjectId &id, bool *proxy) {
  VdRxClass *cls = vdbObjectClass(id);
  *proxy = cls && cls->isDerivedFrom(VdDbProxyEntity::desc());
  // *proxy is already false here, because the test above checks cls first.
  if (!cls) return nullptr;
  VdProxyClassInfo info;
  if (*proxy) {
    VdDbProxyEntity *entity = nullptr;
    // Without its original class a proxy cannot be told apart from foreign ones, so it counts as
    // none of ours.
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) return nullptr;
    info = entity->originalClass();
    entity->close();
  }
  for (const PurgedKind &kind : kPurgedKinds) {
    if (*proxy) {
      if (ProxyNamed(info, kind.proxyNames, 3)) return &kind;
    } else if (kind.className) {
      // Null while the class is not registered; entities of that kind can then be recognised only
      // through their proxy names. Classes derived from the registered one count too.
      VdRxClass *ours = vdrxClassByName(kind.className);
      if (ours && cls->isDerivedFrom(ours)) return &kind;
    }
  }
  return nullptr;
}

// Explodes (when asked) and erases every program entity of the block; the pieces go to the end of the
// block, in reverse order. False when one did not open for write.
bool PurgeBlockTable(const VdDbObjectId &blockId, bool explode) {
  VdDbBlockTableRecord *block = nullptr;
  // A space that does not open counts as having nothing to purge, not as a failure.
  if (vdbOpenObject(block, blockId, VdOpenMode::kForRead) != Vd_eOk) return true;
  const std::vector<VdDbObjectId> ids = block->entities();  // a copy: explodes append to the block
  // Closed before the loop because the same record is opened for write again for each exploded
  // entity.
  block->close();
  // Without globals there is no run mode, and proxies follow their table row alone.
  const bool runModeKeepsProxies = gGlobals && gGlobals->RunMode == kRunModeNoExplode;
  bool ok = true;
  for (const VdDbObjectId &id : ids) {
    bool proxy = false;
    const PurgedKind *kind = PurgedKindOf(id, &proxy);
    if (!kind) continue;
    VdDbEntity *entity = nullptr;
    const VdStatus opened = vdbOpenObject(entity, id, VdOpenMode::kForWrite);
    if (opened == Vd_eWasErased) continue;  // gone already
    if (opened != Vd_eOk) {
      // The loop goes on after a failure, so the user gets one message for each entity that would
      // not open and the rest are still purged.
      DisplayCADMsg(kind->failureText, nullptr, nullptr);
      ok = false;
      continue;
    }
    // With exploding asked for, a real junction gives true, a junction proxy false, and a path
    // proxy true except under run mode 2, where it is false. Without it the result is false for
    // all, and entities are just erased.
    const bool explodeIt = explode && (!proxy || (kind->explodeProxy && !runModeKeepsProxies));
    std::vector<VdDbEntity *> pieces;
    // The block is opened last, only when there are pieces to add. If it does not open, the pieces
    // still belong to this function and are deleted below.
    if (explodeIt && entity->explode(&pieces) == Vd_eOk && !pieces.empty() &&
        vdbOpenObject(block, blockId, VdOpenMode::kForWrite) == Vd_eOk) {
      // Pieces A, B, C are appended as C, B, A. An accepted piece belongs to the drawing, so it is
      // closed and its slot set to null, which keeps the delete loop below from freeing it.
      for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
        VdDbObjectId pieceId;
        if (block->appendVdDbEntity(pieceId, *it) == Vd_eOk) {
          (*it)->close();
          *it = nullptr;
        }
      }
      block->close();
    }
    for (VdDbEntity *piece : pieces) delete piece;  // those the block did not take
    // Erased whether or not exploding worked or gave pieces; a failed explode does not make the
    // purge fail.
    entity->erase();
    entity->close();
  }
  return ok;
}

// A settings object of the system or a settings proxy: its settings marked not in use (so no lookup
// finds them again) and the object erased. False (text 428) when it does not open for write; true
// untouched for any other object.
bool PurgeSettingsObject(const VdDbObjectId &id, bool anyObject) {
  VdDbObject *object = nullptr;
  if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) return true;
  // Null when the settings class is not registered; the object can then still be recognised as a
  // settings proxy.
  VdRxClass *settingsClass = vdrxClassByName(u"ostrSettingsData");
  const bool settings = settingsClass && object->isKindOf(settingsClass);
  const VdDbProxyObject *proxy = VdDbProxyObject::cast(object);
  const bool settingsProxy = proxy && ProxyNamed(proxy->originalClass(), kSettingsProxyNames, 3);
  // All tests are finished before this close, and only their bool results are used afterwards,
  // since the object is reopened for write below and the proxy pointer is no longer valid to rely
  // on.
  object->close();
  if (!settings && !settingsProxy && !anyObject) return true;
  if (vdbOpenObject(object, id, VdOpenMode::kForWrite) != Vd_eOk) {
    DisplayCADMsg(kTextSettingsNotPurged, nullptr, nullptr);
    return false;
  }
  // The settings record is reached through the open object, so it is marked before the erase.
  // Proxies and other objects have no such record to mark and are only erased.
  DrawingSettings *record = nullptr;
  if (settings && SettingsOfSettingsObject(object, &record) == 1 && record) record->Detached = 1;
  object->erase();
  object->close();
  return true;
}

// Every entry of the dictionary purged (all of them when all is set, else the settings objects and
// proxies only).
bool PurgeDictionaryEntries(const VdDbObjectId &dictionaryId, bool all) {
  VdDbDictionary *dictionary = nullptr;
  if (vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead) != Vd_eOk) return true;
  // A copy of the entries, so the dictionary can be closed before the objects it lists are erased.
  const auto entries = dictionary->entries();
  dictionary->close();
  bool ok = true;
  // The call stands left of && so that it runs for each entry even after one has failed; swapping
  // the operands would stop the purge at the first failure.
  for (const auto &entry : entries) ok = PurgeSettingsObject(entry.second, all) && ok;
  return ok;
}

// Handles the top level of the drawing's named objects in three ways: a plain object goes only if
// it is a settings object or proxy, the system's own dictionary goes with all its contents, and
// any other dictionary loses just its settings entries. Dictionaries nested deeper are not
// searched.
bool PurgeNamedObjects(VdDbDatabase *database) {
  VdDbDictionary *named = nullptr;
  if (vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForRead) != Vd_eOk) return true;
  const auto entries = named->entries();
  // Closed here because the loop opens this same dictionary for write to remove a key; the loop
  // itself walks the copy.
  named->close();
  bool ok = true;
  for (const auto &[key, id] : entries) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    const bool isDictionary = VdDbDictionary::cast(object) != nullptr;
    // Closed before purging, as the helpers open the same id again themselves.
    object->close();
    if (!isDictionary) {
      ok = PurgeSettingsObject(id, false) && ok;
    } else if (WStrICmp(key.c_str(), kSettingsDictionary) == 0) {
      // If an entry could not be erased, the dictionary and its key stay, so the remaining entry
      // is still reachable for a later purge.
      if (!PurgeDictionaryEntries(id, true)) {
        ok = false;
        continue;
      }
      if (vdbOpenObject(object, id, VdOpenMode::kForWrite) == Vd_eOk) {
        object->erase();
        object->close();
      }
      // Erasing the dictionary object and removing its key from the parent are separate steps, so
      // the key is taken out here.
      if (vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForWrite) == Vd_eOk) {
        named->remove(key.c_str());
        named->close();
      }
    } else {
      ok = PurgeDictionaryEntries(id, false) && ok;
    }
  }
  return ok;
}

// ---- block files ----

std::u16string Text(const char16_t *text) { return text ? text : u""; }

// A block name that may become a file name: not empty, no folder separator, drive colon or "..".
bool IsSafeBlockFileName(const std::u16string &name) {
  return !name.empty() && name.find_first_of(u"/\\:") == std::u16string::npos &&
         name.find(u"..") == std::u16string::npos;
}

std::u16string Joined(const std::u16string &folder, const std::u16string &level) {
  // Two extra places, for a separator and the closing null: folder "C:\lib" (6) and level "sub"
  // (3) need 6 + 1 + 3 + 1 = 11.
  std::vector<char16_t> path(folder.size() + level.size() + 2, 0);
  WStrCpy(path.data(), path.size(), folder.c_str());
  AppendPathLevel(path.data(), path.size(), level.c_str());
  return path.data();
}

// True only if the identifier resolves to an id and that id opens as a block record.
// ValidateBlockCADID uses it both to keep a valid identifier and to check a newly found one.
bool IdIsBlock(const CADObjectIdentifier *identifier) {
  VdDbObjectId id;
  if (GetCADObjectId(identifier, &id) != 1) return false;
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, id, VdOpenMode::kForRead) != Vd_eOk) return false;
  block->close();
  return true;
}

// One name looked for: in the block table, else from the block files, plain and then stored.
bool FindOrLoadBlock(VdDbDatabase *database, const char16_t *firstFolder, const char16_t *subFolder,
                     const std::u16string &name, const char16_t *storedExtension, CADObjectIdentifier *identifier,
                     int32_t *found) {
  // ValidateBlockCADID may pass empty candidates, for example when there is no alternative name;
  // they are skipped here.
  if (name.empty()) return false;
  VdDbObjectId id;
  // The table is closed again before any file is inserted.
  if (vdbFindRecord(database->blockTableId(), name.c_str(), &id) != Vd_eOk &&
      !InsertFileBlock(database, firstFolder, subFolder, false, name.c_str(), storedExtension, &id) &&
      !InsertFileBlock(database, firstFolder, subFolder, true, name.c_str(), storedExtension, &id))
    return false;
  SetCADObjectIdfromObjectId(identifier, id);
  // Written on success only, so the caller must set its starting value.
  if (found) *found = 1;
  return true;
}

// Strips spaces only, not tabs, and leaves inner ones: "  Car A " becomes "Car A". Text of nothing
// but spaces becomes empty.
std::u16string Trimmed(std::u16string text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string::npos) return u"";
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

// The result points into the record itself, so it is valid only as long as the record is.
const char16_t *HostsCharText(const sChar *text) {
  return text ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(text) + sizeof(StructHeader)) : u"";
}

VdDbDatabase *SettingsCurrentDatabase(const DrawingSettings *settings) {
  void *database = settings ? settings->ParentDwgDatabase : nullptr;
  return database ? static_cast<VdDbDatabase *>(database) : vdbWorkingDatabase();
}

int32_t _impOstranePurge() {
  int32_t explode = 0;
  const int32_t answer = AskToPurgeDrawing(&explode);
  // Any other answer leaves before the drawing has been touched.
  if (answer != 1) return answer;
  VdDbDatabase *database = vdbWorkingDatabase();
  if (!database) return -1;
  bool ok = PurgeBlockTable(database->modelSpaceId(), explode != 0);
  // Paper space is purged even when model space had a failure, so one run reports the problems of
  // both.
  ok = PurgeBlockTable(database->paperSpaceId(), explode != 0) && ok;
  // The settings go only once both spaces succeeded; otherwise the entities left behind would lose
  // the settings kept for them in the drawing.
  if (ok) ok = PurgeNamedObjects(database);
  if (!ok) {
    DisplayCADMsg(kTextPurgeFailed, nullptr, nullptr);
    return -1;
  }
  // Taken by reference, so the erase below changes the database's own list and not a copy.
  std::vector<std::u16string> &applications = database->registeredApplications();
  std::erase_if(applications, [](const std::u16string &name) { return IsOneOf(name, kApplicationNames, 5); });
  DisplayCADMsg(kTextPurged, nullptr, nullptr);
  DisplayCADMsg(kTextPurgedNote, nullptr, nullptr);
  DisplayMsgBox(nullptr, kMsgPurged, 0, MB_ICONWARNING, nullptr, nullptr);
  // The byte is addressed by its offset from the start of the globals block, so kPurgedByteOffset
  // must follow any change in that layout. Runs that are declined or fail do not reach this line.
  if (gGlobals) reinterpret_cast<uint8_t *>(gGlobals)[kPurgedByteOffset] = 1;
  return 1;
}

int32_t _impGetBlockNamesFromDrawing(DrawingSettings *settings, LinkedList *list) {
  VdDbDatabase *database = SettingsCurrentDatabase(settings);
  // With nothing to read or nowhere to put the names the result is still 1, and the list simply
  // does not grow.
  if (!database || !list) return 1;
  VdDbBlockTable *table = nullptr;
  if (vdbOpenObject(table, database->blockTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  const std::vector<VdDbObjectId> ids = table->records();
  table->close();
  for (const VdDbObjectId &id : ids) {
    auto *record = static_cast<ExtractedData *>(
        AllocateMemory(STRUCTID_ExtractedData, int32_t(sizeof(ExtractedData)), __FILE__, __LINE__));
    // When memory runs out the list keeps the names added so far.
    if (!record) break;
    CopyTosChar(__FILE__, __LINE__, &record->Name, vdbRecordName(id).c_str());
    AddToLList(record, list);
  }
  return 1;
}

int32_t _impIsXRefDrawing(DrawingSettings *settings) {
  if (!settings) return 1;
  // Cleared before any early return, so a result from an earlier call cannot remain.
  settings->IsExternalReference = 0;
  VdDbDatabase *current = vdbWorkingDatabase();
  // Settings without a database of their own are taken to belong to the working one. The test
  // below then finds both equal and reports no external reference.
  VdDbDatabase *own = settings->DwgDatabase ? static_cast<VdDbDatabase *>(settings->DwgDatabase) : current;
  if (!current || own == current) return 1;
  VdDbBlockTable *table = nullptr;
  if (vdbOpenObject(table, current->blockTableId(), VdOpenMode::kForRead) != Vd_eOk) return 1;
  const std::vector<VdDbObjectId> ids = table->records();
  table->close();
  for (const VdDbObjectId &id : ids) {
    VdDbBlockTableRecord *block = nullptr;
    if (vdbOpenObject(block, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    // A reference whose database is not loaded cannot be compared with this drawing, and is
    // accepted as a match.
    const bool attached = (block->isFromExternalReference() || block->isFromOverlayReference()) &&
                          (block->xrefDatabase() == own || !block->xrefDatabase());
    const std::u16string name = block->getName();
    block->close();
    if (!attached) continue;
    // The size counts the closing null, hence the + 1. The first matching block decides, and the
    // search ends there.
    WStrCpy(settings->ExternalReferenceName, kDrawingSettingsLayerNameChars + 1, name.c_str());
    settings->IsExternalReference = 1;
    break;
  }
  return 1;
}

int32_t _impGetDrawingExtents(DrawingSettings *settings, sPoint *lower, sPoint *upper) {
  VdDbDatabase *database = SettingsCurrentDatabase(settings);
  VdGePoint3d extmin, extmax;
  // On failure neither output point is written. Either pointer may be null when the caller wants
  // just one corner.
  if (!database || vdbDrawingExtents(database, &extmin, &extmax) != Vd_eOk) return -1;
  if (lower) *lower = sPoint{extmin.x, extmin.y, extmin.z};
  if (upper) *upper = sPoint{extmax.x, extmax.y, extmax.z};
  return 1;
}

int32_t _impUpdateObjectsUsingStyleInDrawing(DrawingSettings *settings, ReportingStyle *style) {
  if (!settings || !style) return 1;
  for (auto *object = static_cast<MelbrinCadEntity *>(settings->EntityList.Head); object;
       object = NextRecord(object)) {
    // The kind is compared along with the id, so a style of another kind that has the same id
    // number does not match.
    if (object->Header.StructID != style->TypeID || object->HostData.ReportingStyleID != style->ID) continue;
    VdDbObjectId id;
    VdDbEntity *entity = nullptr;
    if (GetCADObjectId(&object->HostData.HostEntityID, &id) != 1 ||
        vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk)
      continue;  // erased or gone: left alone
    // The read open only proves that the host entity exists. It is closed at once so that it does
    // not stand in the way of opening the object for edit.
    entity->close();
    if (OpenMelbrinCadEntityForEdit(object) != 1) continue;
    ValidateMelbrinCadEntityLayers(object);
    InsertMelbrinCadEntityIntoDwgOrSaveUndoData(object);
  }
  // One flush after the loop covers all refreshed objects.
  _impFlushCADGraphics();
  return 1;
}

// ---- block definitions ----

int32_t ValidateBlockCADID(VdDbDatabase *database, const char16_t *firstFolder, const char16_t *subFolder,
                           const char16_t *suffix, const char16_t *blockName, const char16_t *alternativeName,
                           const char16_t *storedExtension, CADObjectIdentifier *identifier, int32_t *found) {
  if (!identifier) return 0;
  if (IdIsBlock(identifier)) return 1;
  // Cleared before the search, so an id that no longer leads to a block does not survive a failed
  // one.
  SetCADObjectIdfromObjectId(identifier, VdDbObjectId());
  if (!database) return 0;
  // Best match first. Block "Bus", suffix "_3D" and alternative "City Bus (12 m)" give "Bus_3D",
  // "Bus", "City Bus (12 m)" and "City Bus". Each name is tried in the table and in all folders
  // before the next one.
  std::vector<std::u16string> names;
  if (suffix && *suffix && blockName && *blockName) names.push_back(Text(blockName) + suffix);
  names.push_back(Text(blockName));
  names.push_back(Text(alternativeName));
  const std::u16string alternative = Text(alternativeName);
  if (const size_t bracket = alternative.rfind(u'('); bracket != std::u16string::npos)
    names.push_back(Trimmed(alternative.substr(0, bracket)));
  for (const std::u16string &name : names)
    if (FindOrLoadBlock(database, firstFolder, subFolder, name, storedExtension, identifier, found) &&
        IdIsBlock(identifier))
      return 1;
  // A candidate may have set the identifier and then failed the IdIsBlock check, so it is cleared
  // again.
  SetCADObjectIdfromObjectId(identifier, VdDbObjectId());
  return 0;
}

std::vector<std::u16string> BlockFileFolders(const char16_t *firstFolder, const char16_t *subFolder) {
  const std::u16string first = Text(firstFolder), sub = Text(subFolder);
  const std::u16string library1 = gGlobals ? Text(gGlobals->ProductLibraryFolder) : u"";
  const std::u16string library2 = gGlobals ? Text(gGlobals->SharedLibraryFolder) : u"";
  // With first folder F, sub-folder S and libraries L1 and L2 the list starts F, L1\S, L1, L1\S,
  // L2, L2\S. Repeats are not removed, and empty library folders are listed too;
  // InsertFileBlockFromDir turns an empty folder down.
  std::vector<std::u16string> folders;
  auto withSub = [&](const std::u16string &folder) {
    if (!sub.empty()) folders.push_back(Joined(folder, sub));
  };
  if (!first.empty()) {
    folders.push_back(first);
    withSub(library1);
  }
  for (const std::u16string &library : {library1, library2}) {
    folders.push_back(library);
    withSub(library);
  }
  if (gGlobals)
    for (auto *file = static_cast<LibraryFileDetails *>(gGlobals->LibraryFiles.Head); file; file = NextRecord(file)) {
      std::u16string folder = HostsCharText(file->FilePath);
      // Cuts at the last separator of either sort: "D:\lib\cars.x" gives "D:\lib". A path without
      // a separator gives an empty folder.
      const size_t cut = folder.find_last_of(u"/\\");
      folder = cut == std::u16string::npos ? std::u16string() : folder.substr(0, cut);
      folders.push_back(folder);
      withSub(folder);
    }
  return folders;
}

bool InsertFileBlock(VdDbDatabase *database, const char16_t *firstFolder, const char16_t *subFolder, bool storedForm,
                     const char16_t *blockName, const char16_t *storedExtension, VdDbObjectId *id) {
  // A file that exists but cannot be inserted does not end the search; the next folder is tried.
  for (const std::u16string &folder : BlockFileFolders(firstFolder, subFolder))
    if (InsertFileBlockFromDir(database, storedForm, folder.c_str(), blockName, storedExtension, id) == 1) return true;
  return false;
}

int32_t InsertFileBlockFromDir(VdDbDatabase *database, bool storedForm, const char16_t *folder,
                               const char16_t *blockName, const char16_t *storedExtension, VdDbObjectId *id) {
  if (id) id->setNull();
  const std::u16string name = Text(blockName);
  // Names come from drawings, libraries and standards files: none may lead out of the folder.
  if (!IsSafeBlockFileName(name) || !folder || !*folder) return 0;
  // The stored form needs an extension. Without one the ".dwg" file is looked for and read as it
  // is.
  const bool stored = storedForm && storedExtension && *storedExtension;
  const std::u16string path = Joined(folder, name + (stored ? Text(storedExtension) : std::u16string(u".dwg")));
  // A folder that happens to bear the file's name does not count as a block file.
  if (FileExists(path.c_str()) != 1 || DirExists(path.c_str()) == 1) return 0;
  if (!stored) return AddBlockToDrawing(database, id, name.c_str(), path.c_str()) == 1 ? 1 : 0;
  char16_t temporaryFolder[MAX_PATH], temporary[MAX_PATH];
  GetTempPathW(MAX_PATH, temporaryFolder);
  if (PlatformTempFileNameWithExtension(temporaryFolder, u"OST", u".dwg", temporary) == 0) return 0;
  // The copy must succeed before the insertion is tried. The result is kept in a variable so that
  // the temporary file can be deleted before returning.
  const bool inserted = BlockScrambleCopy(temporary, path.c_str()) == 1 &&
                        AddBlockToDrawing(database, id, name.c_str(), temporary) == 1;
  DeleteFileW(temporary);
  return inserted ? 1 : 0;
}

int32_t AddBlockToDrawing(VdDbDatabase *database, VdDbObjectId *id, const char16_t *blockName,
                          const char16_t *filePath) {
  if (id) id->setNull();
  VdDbDatabase *target = database ? database : vdbWorkingDatabase();
  if (!target || !blockName || !filePath) return -1;
  // A local database that lives only for this call: the file is read into it, its contents are
  // inserted into the target as a block, and it goes away on return.
  VdDbDatabase source(false);
  if (vdbReadDrawingFile(&source, filePath) != Vd_eOk) return -1;
  VdDbObjectId made;
  if (vdbInsertDatabaseAsBlock(target, blockName, &source, &made) != Vd_eOk) return -1;
  if (id) *id = made;
  return 1;
}

int32_t GetTempBlockName(const VdDbBlockTable *, std::u16string *name) {
  if (name) *name = u"*U";
  return 1;
}

int32_t BlockScrambleCopy(const char16_t *targetPath, const char16_t *sourcePath) {
  if (!targetPath || !sourcePath) return -1;
  std::unique_ptr<FILE, int (*)(FILE *)> source(_wfopen(sourcePath, u"rb"), &std::fclose);
  if (!source) return -1;
  std::unique_ptr<FILE, int (*)(FILE *)> target(_wfopen(targetPath, u"wb"), &std::fclose);
  if (!target) return -1;
  // Part of the file format and not just a buffer size: the scramble pattern starts again at each
  // chunk, so another value would make existing stored files unreadable.
  constexpr size_t kChunk = 4096;
  unsigned char buffer[kChunk];
  size_t read;
  while ((read = std::fread(buffer, 1, kChunk, source.get())) > 0) {
    // The index counts from the start of the chunk. At i = 0 the mask is 90, at i = 1 it is 121,
    // and at i = 6 it is 276 mod 256 = 20. XOR with the same mask twice restores the byte, so 0x41
    // at i = 0 becomes 0x1B and then 0x41 again.
    for (size_t i = 0; i < read; ++i) buffer[i] ^= static_cast<unsigned char>((0x5A + 31 * i) % 256);
    if (PlatformWriteFile(target.get(), buffer, read) != read) return -1;
  }
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here.
  if (std::ferror(source.get())) return -1;
  // Closing writes out the last buffered bytes and can fail, so its result counts. release() keeps
  // the smart pointer from closing the file a second time.
  return std::fclose(target.release()) == 0 ? 1 : -1;
}
