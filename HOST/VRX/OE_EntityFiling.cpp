/*
** Filing of the base custom entity ostrMelbrinGeneralEntity (OE_Classes.h) to the host's DWG and DXF
** filers: the host data, then the engine record through the host-filer back-end (OE_Filer.h), then in
** DWG the required objects.
**
** Surprising on purpose:
**   - Records of data versions 88,000 to 92,299 (absolute value: a beta build writes its version
**     negated) are followed by an older layout of object references, read by the rules of
**     kOldLayoutRules; the notice about such drawings is shown once per drawing.
**   - DXF carries no required objects and no object references; peers read that layout. A DXF round
**     trip so clears identifiers, and layers are tied again by name.
**   - A record written with data version 0 (a kind that files no record yet) ends the entity's data in
**     both directions, so its drawing still reads back.
**   - The drawing's settings object is looked up, never created, while filing: objects are being read
**     or written, and a dictionary made then could replace one not yet read.
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Filer.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Settings.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadCommon.h"
#include "db/DB_HostInterface.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int32_t kTextOldDrawingNotice = 777;
constexpr int32_t kNoticeChars = 1024;

// What an older record layout holds after the record.
enum class OldLayoutPart {
  SurfacePointer,           // a 32-bit flag; when not 0 a hard pointer to the record's first surface
  ControlledEntityPairs,    // 32-bit positions k, each with a hard pointer when the record's
                            // controlled-entity list has a k-th entry; ended by k = 0
  DroppedPointerAndValue,   // a 32-bit flag, a hard pointer when it is not 0, and a 32-bit value;
                            // all read and dropped
};

struct OldLayoutRule {
  int64_t from, to;  // |data version|, both included
  OldLayoutPart part;
};

// In reading order.
constexpr OldLayoutRule kOldLayoutRules[] = {
    {88000, 92299, OldLayoutPart::SurfacePointer},
    {90100, 92299, OldLayoutPart::ControlledEntityPairs},
    {88000, 90099, OldLayoutPart::DroppedPointerAndValue},
};
// From this version on the dropped block comes with the notice about older drawings.
constexpr int64_t kOldDrawingNoticeFrom = 89500;

bool Ok(VdFilerStatus status) { return status == VdFiler_Ok; }

VdDbDatabase *FilingDatabase(const VdDbObject *object, VdDbDatabase *filerDatabase) {
  return object->database() ? object->database() : filerDatabase;
}

// The old-drawing notice (user-interface text 777) on the host's text channel, once per drawing.
void ShowOldDrawingNotice(DrawingSettings *settings) {
  if (settings && settings->OldDrawingNoticeShown) return;
  char16_t notice[kNoticeChars] = {};
  GetString(kTextOldDrawingNotice, notice, int32_t(sizeof notice), nullptr, nullptr, nullptr, nullptr);
  if (notice[0] == 0) return;
  if (settings) settings->OldDrawingNoticeShown = 1;
  DisplayCADText(notice);
}

ControlEntity *ControlledEntityAt(HostInterfaceData *host, int32_t position) {
  if (!host || position < 1) return nullptr;
  auto *link = static_cast<ControlEntity *>(host->ControlEntities.Head);
  for (int32_t i = 1; link && i < position; ++i) link = NextRecord(link);
  return link;
}

// Reads one part of an older layout; false when the filer fails.
bool ReadOldLayoutPart(VdDwgFiler *filer, OldLayoutPart part, int64_t version, MelbrinCadEntity *record,
                       bool hardPointers) {
  HostInterfaceData *host = record ? &record->HostData : nullptr;
  int32_t flag = 0;
  VdDbObjectId id;
  switch (part) {
    case OldLayoutPart::SurfacePointer:
      if (!Ok(filer->readInt32(u"SurfaceFlag", &flag))) return false;
      if (flag == 0) return true;
      if (!Ok(filer->readHardPointerId(u"Surface", &id))) return false;
      if (host) SetCADObjectIdfromObjectId(&host->SurfaceCADObjectID, id);
      return true;
    case OldLayoutPart::ControlledEntityPairs:
      // Every pass reads at least one value, so the run ends with the filer's data at the latest.
      for (;;) {
        int32_t position = 0;
        if (!Ok(filer->readInt32(u"Position", &position))) return false;
        if (position == 0) return true;
        ControlEntity *link = ControlledEntityAt(host, position);
        if (!link) continue;
        if (!Ok(filer->readHardPointerId(u"ControlledEntity", &id))) return false;
        SetCADObjectIdfromObjectId(&link->CADObjectID, id);
      }
    case OldLayoutPart::DroppedPointerAndValue: {
      if (version >= kOldDrawingNoticeFrom && hardPointers) ShowOldDrawingNotice(host ? host->Settings : nullptr);
      int32_t dropped = 0;
      if (!Ok(filer->readInt32(u"Flag", &flag))) return false;
      if (flag != 0 && !Ok(filer->readHardPointerId(u"Dropped", &id))) return false;
      return Ok(filer->readInt32(u"Dropped", &dropped));
    }
  }
  return false;
}

}  // namespace

// The base has no record of its own: it reads the lone 32-bit 0 that stands for none.
void ostrMelbrinGeneralEntity::mlbFileRead(ReadStreamDetails *stream, int32_t) {
  int32_t version = 0;
  if (ReadLongFromStream(stream, u"DataVersion", &version) == STREAM_OK) stream->DataVersion = version;
}

// A kind that files no record of its own stores none: the lone 32-bit 0.
void ostrMelbrinGeneralEntity::mlbFileWrite(WriteStreamDetails *stream, int32_t) const {
  WriteLongToStream(stream, u"DataVersion", 0);
}

VdStatus ostrMelbrinGeneralEntity::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(filer); s != Vd_eOk) return s;
  if (!m_EngineRecord) {
    filer->writeInt32(u"DataVersion", 0);
    return VdFilerResult(filer->filerStatus());
  }
  HostFilerWriteStream filed(filer);
  mlbFileWrite(&filed.stream, 0);
  // A record that could not be written whole fails the save rather than leave an unreadable entity.
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  // Data version 0 (a kind that stores no record) ends the entity's data, as it does for the reader.
  if (filed.stream.DataVersion == 0) return VdFilerResult(filer->filerStatus());

  std::vector<VdDbObjectId> required;
  required.reserve(m_RequiredObjects.size() + 1);
  for (const VdDbObjectId &id : m_RequiredObjects) required.push_back(id.isNull() ? layerId() : id);
  VdDbObjectId settingsId;
  if (FindDrawingSettingsObjectId(FilingDatabase(this, filer->database()), &settingsId) == 1 &&
      std::find(m_RequiredObjects.begin(), m_RequiredObjects.end(), settingsId) == m_RequiredObjects.end())
    required.push_back(settingsId);
  filer->writeInt32(u"RequiredObjectCount", int32_t(required.size()));
  for (const VdDbObjectId &id : required) filer->writeHardPointerId(u"RequiredObject", id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrMelbrinGeneralEntity::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbEntity::dwgInFields(filer); s != Vd_eOk) return s;
  HostFilerReadStream filed(filer);
  mlbFileRead(&filed.stream, 0);
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  if (filed.stream.DataVersion == 0) return VdFilerResult(filer->filerStatus());

  const int64_t version = StreamDataVersion(&filed.stream);
  const bool hardPointers = mlbUseHardObjectPointers() != 0;
  for (const OldLayoutRule &rule : kOldLayoutRules)
    if (version >= rule.from && version <= rule.to &&
        !ReadOldLayoutPart(filer, rule.part, version, m_EngineRecord, hardPointers))
      return Vd_eDwgFilerError;

  RemoveAllRequiredObjects();
  int32_t count = 0;
  if (!Ok(filer->readInt32(u"RequiredObjectCount", &count))) return Vd_eDwgFilerError;
  // A damaged count never drives a loop: each pointer is one more value of the filer.
  if (count < 0 || size_t(count) > filer->values().size() - filer->position()) return Vd_eDwgFilerError;
  for (int32_t i = 0; i < count; ++i) {
    VdDbObjectId id;
    if (!Ok(filer->readHardPointerId(u"RequiredObject", &id))) return Vd_eDwgFilerError;
    AddRequiredObjectId(id);
  }
  VdDbObjectId settingsId;
  if (FindDrawingSettingsObjectId(FilingDatabase(this, filer->database()), &settingsId) == 1)
    AddRequiredObjectId(settingsId);
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrMelbrinGeneralEntity::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(filer); s != Vd_eOk) return s;
  if (const char16_t *marker = mlbGetDXFSubClassName()) filer->writeString(100, marker);
  if (!m_EngineRecord) {
    filer->writeInt32(90, 0);
    return VdFilerResult(filer->filerStatus());
  }
  HostFilerWriteStream filed(filer);
  mlbFileWrite(&filed.stream, 1);
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  return VdFilerResult(filer->filerStatus());
}

VdStatus ostrMelbrinGeneralEntity::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbEntity::dxfInFields(filer); s != Vd_eOk) return s;
  const char16_t *marker = mlbGetDXFSubClassName();
  if (marker && !filer->atSubclassData(marker)) return Vd_eDwgFilerError;
  HostFilerReadStream filed(filer);
  mlbFileRead(&filed.stream, 1);
  if (filed.stream.Status != STREAM_OK) return Vd_eDwgFilerError;
  return VdFilerResult(filer->filerStatus());
}
