/*
** The drawing-settings object (see OE_Settings.h): the ostrSettingsData members and its filing, finding
** or creating a drawing's settings, and the two host services.
**
** The refresh of a drawing's vehicle pool from the vehicles of its paths belongs to the path entity
** (OE_Path.cpp).
*/
#include "HOST/VRX/OE_Settings.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Filer.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Path.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadSettings.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <string>

const char16_t kSettingsDictionaryName[] = u"MLB_PELORIN_DATA";
const char16_t kSettingsEntryName[] = u"DrawingSettings";
const char16_t kSettingsSubclassMarker[] = u"ostrOstraneSettings";

namespace {

constexpr int32_t kMsgSettingsDictionaryAdded = 101;
// Data versions whose settings object carries a surface flag and pointer after the record.
constexpr int64_t kOldLayoutFrom = 88000;
constexpr int64_t kOldLayoutTo = 92299;
// How close to a whole number of thousandths of a degree an angle counts as that number.
constexpr double kWholeThousandthTolerance = 1e-6;

// Radians as whole thousandths of a degree (see the file comment of OE_Settings.h); bounded to 32 bits.
int32_t ThousandthsOfDegree(double radians) {
  const double value = radians * 180000.0 / std::numbers::pi;
  if (!std::isfinite(value)) return 0;
  const double whole = std::round(value);
  const double kept = std::fabs(value - whole) <= kWholeThousandthTolerance ? whole : std::trunc(value);
  constexpr double kLimit = double(std::numeric_limits<int32_t>::max());
  return int32_t(std::fmax(-kLimit, std::fmin(kLimit, kept)));
}

// The id under key in the dictionary of dictionaryId; false when the dictionary does not open or has
// no such entry.
bool DictionaryEntry(const VdDbObjectId &dictionaryId, const char16_t *key, VdDbObjectId *id) {
  VdDbDictionary *dictionary = nullptr;
  if (vdbOpenObject(dictionary, dictionaryId, VdOpenMode::kForRead) != Vd_eOk) return false;
  const bool found = dictionary->getAt(key, *id) == Vd_eOk;
  dictionary->close();
  return found;
}

// The settings entry of the drawing, opened for read when it is a settings object (the caller closes
// it). *unreadable is set when the entry is some other object.
ostrSettingsData *OpenSettingsEntry(const VdDbObjectId &entryId, bool *unreadable) {
  VdDbObject *entry = nullptr;
  if (vdbOpenObject(entry, entryId, VdOpenMode::kForRead) != Vd_eOk) return nullptr;
  if (auto *holder = ostrSettingsData::cast(entry)) return holder;
  *unreadable = true;
  entry->close();
  return nullptr;
}

// Adds what the drawing lacks of dictionary and settings object; the settings object is returned open
// for read. Null when the dictionaries do not open for write, or when the entry is there but is no
// settings object (*unreadable set then).
ostrSettingsData *CreateSettingsEntry(VdDbDatabase *database, bool *unreadable) {
  VdDbDictionary *named = nullptr;
  if (vdbOpenObject(named, database->namedObjectsDictionaryId(), VdOpenMode::kForWrite) != Vd_eOk) return nullptr;
  VdDbDictionary *data = nullptr;
  VdDbObjectId dataId;
  if (named->getAt(kSettingsDictionaryName, dataId) != Vd_eOk) {
    DisplayCADMsg(kMsgSettingsDictionaryAdded, nullptr, nullptr);
    FlushCADDisplayTextBuffer();
    data = new VdDbDictionary();
    if (named->setAt(kSettingsDictionaryName, data, dataId) != Vd_eOk) {
      delete data;
      data = nullptr;
    }
  } else if (vdbOpenObject(data, dataId, VdOpenMode::kForWrite) != Vd_eOk) {
    data = nullptr;
  }
  named->close();
  if (!data) return nullptr;

  ostrSettingsData *holder = nullptr;
  VdDbObjectId entryId;
  if (data->getAt(kSettingsEntryName, entryId) == Vd_eOk) {
    holder = OpenSettingsEntry(entryId, unreadable);
  } else {
    auto *made = new ostrSettingsData();
    if (data->setAt(kSettingsEntryName, made, entryId) == Vd_eOk) {
      made->SetSettingsPtr();
      RefreshVehiclePool(made->GetSettingsPtr());
      made->downgradeOpen();
      holder = made;
    } else {
      delete made;
    }
  }
  data->close();
  return holder;
}

// The part of a path after its last "\" or "/".
std::u16string FileNamePart(const std::u16string &path) {
  const size_t at = path.find_last_of(u"\\/");
  return at == std::u16string::npos ? path : path.substr(at + 1);
}

// What the settings take from the drawing that holds them.
void TakeDrawingValues(DrawingSettings *record, VdDbDatabase *database) {
  record->AngleDirection = database->angdir() ? 1 : 0;
  record->AngleBaseRadians = database->angbase();
  record->AngleBase = ThousandthsOfDegree(database->angbase());
  if (GetCurrentCADDwgDatabaseFromDrawingSettings(record) != GetOwningCADDwgDatabaseFromDrawingSettings(record))
    return;
  const std::u16string &path = database->fileName();
  // Asked for on nearly every engine request: the texts are made again only when the name changed.
  if (record->HostDrawingPath && path == sCharPtr(record->HostDrawingPath)) return;
  CopyTosChar(SCHAR_TAG, &record->HostDrawingPath, path.c_str());
  CopyTosChar(SCHAR_TAG, &record->HostDrawingName, FileNamePart(path).c_str());
}

// A detached record stays detached only while another record of the same drawing is detached too.
void ReviewDetached(DrawingSettings *record, VdDbDatabase *database) {
  if (!record->Detached || !gGlobals) return;
  for (auto *s = static_cast<DrawingSettings *>(gGlobals->DrawingSettingsList.Head); s; s = NextRecord(s))
    if (s != record && s->DwgDatabase == database && s->Detached) return;
  record->Detached = 0;
}

}  // namespace

// ---- The class ----------------------------------------------------------------------------------------

ostrSettingsData::~ostrSettingsData() {
  if (m_Settings && m_Settings->Pinned == 0) {
    m_Settings->DwgDatabase = nullptr;
    m_Settings->Detached = 1;
    ReleaseDrawingSettings(&m_Settings);
  }
  m_Settings = nullptr;
}

DrawingSettings *ostrSettingsData::GetSettingsPtr() const { return m_Settings; }

DrawingSettings *ostrSettingsData::SetSettingsPtr() {
  if (!m_Settings && assertWriteEnabled() == Vd_eOk) m_Settings = AllocateDrawingSettings(database(), 0);
  return m_Settings;
}

VdStatus ostrSettingsData::ForceWrite() {
  if (!isWriteEnabled()) {
    if (VdStatus s = upgradeOpen(); s != Vd_eOk) return s;
  }
  return assertWriteEnabled();
}

VdStatus ostrSettingsData::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  if (!m_Settings) {
    filer->writeInt32(u"DataVersion", 0);
    return VdFilerResult(filer->filerStatus());
  }
  HostFilerWriteStream filed(filer);
  // A record that could not be written whole fails the save rather than leave an unreadable object.
  if (WriteDrawingSettingsToStream(&filed.stream, kSettingsEntryName, m_Settings, 0) != STREAM_OK) return Vd_eDwgFilerError;
  m_Settings->SettingsChanged = 0;
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrSettingsData::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  if (!SetSettingsPtr()) return Vd_eDwgFilerError;
  HostFilerReadStream filed(filer);
  ReadDrawingSettingsFromStream(&filed.stream, kSettingsEntryName, m_Settings, 0);
  // A lone 0 read whole is an object saved without a record: the drawing's settings stay as they are.
  if (filed.stream.DataVersion == 0 && filer->filerStatus() == VdFiler_Ok) return Vd_eOk;
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  const int64_t version = StreamDataVersion(&filed.stream);
  if (version >= kOldLayoutFrom && version <= kOldLayoutTo) {
    int32_t hasSurface = 0;
    if (filer->readInt32(u"SurfaceFlag", &hasSurface) != VdFiler_Ok) return Vd_eDwgFilerError;
    if (hasSurface != 0) {
      VdDbObjectId surface;
      if (filer->readSoftPointerId(u"Surface", &surface) != VdFiler_Ok) return Vd_eDwgFilerError;
      SetCADObjectIdfromObjectId(&m_Settings->SurfaceCADObjectID, surface);
    }
  }
  RefreshVehiclePool(m_Settings);
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrSettingsData::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, kSettingsSubclassMarker);
  if (!m_Settings) {
    filer->writeInt32(90, 0);
    return VdFilerResult(filer->filerStatus());
  }
  HostFilerWriteStream filed(filer);
  if (WriteDrawingSettingsToStream(&filed.stream, kSettingsEntryName, m_Settings, 0) != STREAM_OK) return Vd_eDwgFilerError;
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrSettingsData::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(kSettingsSubclassMarker)) return Vd_eWrongSubclass;
  if (!SetSettingsPtr()) return Vd_eDwgFilerError;
  HostFilerReadStream filed(filer);
  ReadDrawingSettingsFromStream(&filed.stream, kSettingsEntryName, m_Settings, 0);
  if (filed.stream.DataVersion == 0 && filer->filerStatus() == VdDxf_Ok) return Vd_eOk;
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  return VdFilerResult(filer->filerStatus());
}

// ---- Finding the settings -----------------------------------------------------------------------------

int32_t FindDrawingSettingsObjectId(VdDbDatabase *database, VdDbObjectId *objectId) {
  if (!objectId) return -1;
  objectId->setNull();
  VdDbObjectId dataId, entryId;
  if (!database || !DictionaryEntry(database->namedObjectsDictionaryId(), kSettingsDictionaryName, &dataId) ||
      !DictionaryEntry(dataId, kSettingsEntryName, &entryId) ||
      IsObjectIdVendrakNamedDXFEntity(entryId, nullptr, ostrSettingsData::kClassName) != 1)
    return -1;
  *objectId = entryId;
  return 1;
}

DrawingSettings *GetDrawingSettingsFromDatabase(VdDbDatabase *database, VdDbObjectId *objectId) {
  if (objectId) objectId->setNull();
  if (!database) database = vdbWorkingDatabase();
  if (!database) return nullptr;

  bool unreadable = false;
  ostrSettingsData *holder = nullptr;
  VdDbObjectId dataId, entryId;
  if (DictionaryEntry(database->namedObjectsDictionaryId(), kSettingsDictionaryName, &dataId) &&
      DictionaryEntry(dataId, kSettingsEntryName, &entryId))
    holder = OpenSettingsEntry(entryId, &unreadable);
  if (!holder) holder = CreateSettingsEntry(database, &unreadable);

  DrawingSettings *record = nullptr;
  if (holder) {
    record = holder->GetSettingsPtr();
    if (!record && holder->upgradeOpen() == Vd_eOk) {
      record = holder->SetSettingsPtr();
      holder->downgradeOpen();
    }
    if (record) {
      TakeDrawingValues(record, database);
      if (objectId) *objectId = holder->objectId();
    }
    holder->close();
  }
  if (!record) {
    // Tied to no object. The drawing's one reference is taken once, not again on every request.
    record = FindDrawingSettings(database);
    if (!record) record = AllocateDrawingSettings(database, 0);
    if (!record) return nullptr;
  }
  record->SettingsUnreadable = unreadable ? 1 : 0;
  ReviewDetached(record, database);
  return record;
}

// ---- Host services ------------------------------------------------------------------------------------

DrawingSettings *_impCurrentDrawingSettingsPtr() {
  VdDbDatabase *database = vdbWorkingDatabase();
  return database ? GetDrawingSettingsFromDatabase(database, nullptr) : nullptr;
}

int32_t _impWriteDrawingSettingsToDrawing(DrawingSettings *settings) {
  if (!settings) return 1;
  VdDbDatabase *database = GetCurrentCADDwgDatabaseFromDrawingSettings(settings);
  VdDbObjectId holderId;
  if (!database || GetDrawingSettingsFromDatabase(database, &holderId) != settings || holderId.isNull()) return 1;
  ostrSettingsData *holder = nullptr;
  if (vdbOpenObject(holder, holderId, VdOpenMode::kForWrite) != Vd_eOk) return 1;
  holder->assertWriteEnabled();
  settings->SettingsChanged = 0;
  holder->close();
  return 1;
}
