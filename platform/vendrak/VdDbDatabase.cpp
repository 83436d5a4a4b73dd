/*
** The drawing database of the host stand-in: object table, header values, symbol tables and their
** records, dictionaries, sort-entities tables, line-type loading and per-command undo.
*/
#include "platform/vendrak/VdDbDatabase.h"

#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

VD_DEFINE_MEMBERS(VdDbSymbolTableRecord, VdDbObject, u"")
VD_DEFINE_MEMBERS(VdDbSymbolTable, VdDbObject, u"")
VD_DEFINE_MEMBERS(VdDbLayerTableRecord, VdDbSymbolTableRecord, u"LAYER")
VD_DEFINE_MEMBERS(VdDbLayerTable, VdDbSymbolTable, u"TABLE")
VD_DEFINE_MEMBERS(VdDbLinetypeTableRecord, VdDbSymbolTableRecord, u"LTYPE")
VD_DEFINE_MEMBERS(VdDbLinetypeTable, VdDbSymbolTable, u"TABLE")
VD_DEFINE_MEMBERS(VdDbBlockTableRecord, VdDbSymbolTableRecord, u"BLOCK_RECORD")
VD_DEFINE_MEMBERS(VdDbBlockTable, VdDbSymbolTable, u"TABLE")
VD_DEFINE_MEMBERS(VdDbSortentsTable, VdDbObject, u"SORTENTSTABLE")
VD_DEFINE_MEMBERS(VdDbDictionary, VdDbObject, u"DICTIONARY")

namespace {

constexpr size_t kMaxSymbolNameChars = 259;

std::map<uint64_t, VdDbDatabase *> &OpenDatabases() {
  static auto *open = new std::map<uint64_t, VdDbDatabase *>();
  return *open;
}

uint64_t g_nextSerial = 1;
VdDbDatabase *g_working = nullptr;

bool SameName(const std::u16string &a, const char16_t *b) { return b && WStrICmp(a.c_str(), b) == 0; }

// Reads a count of values that follow, bounded by what the filer has left.
bool ReadCount(VdDwgFiler *filer, const char16_t *name, size_t perItem, size_t *count) {
  int32_t n = 0;
  if (filer->readInt32(name, &n) != VdFiler_Ok || n < 0) return false;
  if (size_t(n) * perItem > filer->values().size() - filer->position()) return false;
  *count = size_t(n);
  return true;
}

// The host's own line-type file "vendrak.lin": a name line "*NAME,description" and a pattern line
// "A,dash,gap,...".
const char kVendrakLin[] =
    "*BORDER,Border __ __ . __ __ . __ __ . __ __ . __ __ .\n"
    "A,.5,-.25,.5,-.25,0,-.25\n"
    "*CENTER,Center ____ _ ____ _ ____ _ ____ _ ____ _ ____\n"
    "A,1.25,-.25,.25,-.25\n"
    "*DASHDOT,Dash dot __ . __ . __ . __ . __ . __ . __ . __\n"
    "A,.5,-.25,0,-.25\n"
    "*DASHED,Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _\n"
    "A,.5,-.25\n"
    "*DIVIDE,Divide ____ . . ____ . . ____ . . ____ . . ____\n"
    "A,.5,-.25,0,-.25,0,-.25\n"
    "*DOT,Dot . . . . . . . . . . . . . . . . . . . . . . . .\n"
    "A,0,-.25\n"
    "*HIDDEN,Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __\n"
    "A,.25,-.125\n"
    "*PHANTOM,Phantom ______  __  __  ______  __  __  ______\n"
    "A,1.25,-.25,.25,-.25,.25,-.25\n";

struct LinDefinition {
  std::u16string name, description;
  std::vector<double> dashes;
};

std::vector<LinDefinition> ParseLin(const std::string &text) {
  std::vector<LinDefinition> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '*') {
      const size_t comma = line.find(',');
      LinDefinition d;
      d.name = Utf8ToUtf16(line.substr(1, comma == std::string::npos ? std::string::npos : comma - 1));
      if (comma != std::string::npos) d.description = Utf8ToUtf16(line.substr(comma + 1));
      out.push_back(std::move(d));
    } else if (line[0] == 'A' && !out.empty()) {
      size_t p = line.find(',');
      while (p != std::string::npos) {
        const size_t q = line.find(',', p + 1);
        std::string field = line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1);
        std::string normal = (!field.empty() && field[0] == '.') ? "0" + field
                             : (field.size() > 1 && field[0] == '-' && field[1] == '.') ? "-0" + field.substr(1)
                                                                                        : field;
        double v = 0;
        auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), v);
        if (ec == std::errc() && ptr == normal.data() + normal.size()) out.back().dashes.push_back(v);
        p = q;
      }
    }
  }
  return out;
}

}  // namespace

// ---- symbol names ---------------------------------------------------------------------------------

bool VdDbIsValidSymbolName(const char16_t *name) {
  if (!name || !*name) return false;
  const size_t length = WStrLen(name);
  if (length > kMaxSymbolNameChars) return false;
  static const char16_t kRefused[] = u"`,:;=?*<></\\|'\"";
  for (const char16_t *c = name; *c; ++c)
    for (const char16_t *r = kRefused; *r; ++r)
      if (*c == *r) return false;
  return true;
}

VdStatus VdDbSymbolTableRecord::setName(const char16_t *name) {
  const bool anonymousBlock = name && isKindOf(VdDbBlockTableRecord::desc()) && WStrICmp(name, u"*U") == 0;
  if (!anonymousBlock && !VdDbIsValidSymbolName(name)) return Vd_eInvalidName;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  name_ = name;
  return Vd_eOk;
}

VdStatus VdDbSymbolTableRecord::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(u"Name", name_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSymbolTableRecord::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  filer->readString(u"Name", &name_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSymbolTableRecord::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbSymbolTableRecord");
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSymbolTableRecord::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  return filer->atSubclassData(u"AcDbSymbolTableRecord") ? Vd_eOk : Vd_eWrongSubclass;
}

// ---- symbol tables --------------------------------------------------------------------------------

VdRxClass *VdDbSymbolTable::recordClass() const { return VdDbSymbolTableRecord::desc(); }
VdRxClass *VdDbLayerTable::recordClass() const { return VdDbLayerTableRecord::desc(); }
VdRxClass *VdDbLinetypeTable::recordClass() const { return VdDbLinetypeTableRecord::desc(); }
VdRxClass *VdDbBlockTable::recordClass() const { return VdDbBlockTableRecord::desc(); }

VdStatus VdDbSymbolTable::getAt(const char16_t *name, VdDbObjectId &id, bool getErased) const {
  id.setNull();
  if (!name) return Vd_eInvalidInput;
  for (const VdDbObjectId &recordId : records_) {
    VdDbSymbolTableRecord *record = nullptr;
    if (vdbOpenObject(record, recordId, VdOpenMode::kForRead, getErased) != Vd_eOk) continue;
    const bool match = SameName(record->getName(), name);
    record->close();
    if (match) {
      id = recordId;
      return Vd_eOk;
    }
  }
  return Vd_eKeyNotFound;
}

bool VdDbSymbolTable::has(const char16_t *name) const {
  VdDbObjectId id;
  return getAt(name, id) == Vd_eOk;
}

VdStatus VdDbSymbolTable::add(VdDbObjectId &id, VdDbSymbolTableRecord *record) {
  id.setNull();
  if (!record || record->database()) return Vd_eInvalidInput;
  if (!database() || !isWriteEnabled()) return Vd_eNotOpenForWrite;
  if (!record->isKindOf(recordClass())) return Vd_eNotThatKindOfClass;
  if (record->getName().empty()) return Vd_eInvalidName;
  if (isKindOf(VdDbBlockTable::desc()) && SameName(record->getName(), u"*U")) {
    int32_t n = 1;
    while (has((u"*U" + WFormatString(u"%d", n)).c_str())) ++n;
    record->name_ = u"*U" + WFormatString(u"%d", n);
  }
  if (has(record->getName().c_str())) return Vd_eDuplicateKey;
  if (VdStatus s = database()->addVdDbObject(id, record, objectId()); s != Vd_eOk) return s;
  assertWriteEnabled();
  records_.push_back(id);
  return Vd_eOk;
}

VdStatus VdDbSymbolTable::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeInt32(u"Count", int32_t(records_.size()));
  for (const VdDbObjectId &id : records_) filer->writeHardPointerId(u"Record", id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSymbolTable::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  size_t count = 0;
  if (!ReadCount(filer, u"Count", 1, &count)) return Vd_eDwgFilerError;
  std::vector<VdDbObjectId> records(count);
  for (VdDbObjectId &id : records) filer->readHardPointerId(u"Record", &id);
  if (filer->filerStatus() != VdFiler_Ok) return Vd_eDwgFilerError;
  records_ = std::move(records);
  return Vd_eOk;
}

// ---- layers ---------------------------------------------------------------------------------------

VdStatus VdDbLayerTableRecord::setIsOff(bool off) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  off_ = off;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setIsFrozen(bool frozen) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  frozen_ = frozen;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setIsLocked(bool locked) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  locked_ = locked;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setIsHidden(bool hidden) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  hidden_ = hidden;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setColor(const VdCmColor &color) {
  if (!color.isTrueColor && (color.index < 1 || color.index > 255)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  color_ = color;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setLinetypeObjectId(const VdDbObjectId &id) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  linetypeId_ = id;
  return Vd_eOk;
}

VdStatus VdDbLayerTableRecord::setLineWeight(int16_t weight) {
  if (weight < kVdLnWtByLwDefault || weight > kVdLnWtMax) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  lineWeight_ = weight;
  return Vd_eOk;
}

void VdDbLayerTableRecord::subAddedToDatabase() {
  if (linetypeId_.isNull()) linetypeId_ = database()->continuousLinetype();
}

VdStatus VdDbLayerTableRecord::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeUInt8(u"Flags", uint8_t((off_ ? 1 : 0) | (frozen_ ? 2 : 0) | (locked_ ? 4 : 0) | (hidden_ ? 8 : 0)));
  filer->writeInt32(u"Color", color_.encoded());
  filer->writeHardPointerId(u"Linetype", linetypeId_);
  filer->writeInt16(u"LineWeight", uint16_t(lineWeight_));
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbLayerTableRecord::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dwgInFields(filer); s != Vd_eOk) return s;
  uint8_t flags = 0;
  int32_t color = 0;
  uint16_t weight = 0;
  filer->readUInt8(u"Flags", &flags);
  filer->readInt32(u"Color", &color);
  filer->readHardPointerId(u"Linetype", &linetypeId_);
  filer->readInt16(u"LineWeight", &weight);
  off_ = flags & 1;
  frozen_ = flags & 2;
  locked_ = flags & 4;
  hidden_ = flags & 8;
  color_ = VdCmColor::decoded(color);
  lineWeight_ = int16_t(weight);
  return VdFilerResult(filer->filerStatus());
}

std::u16string vdbRecordName(const VdDbObjectId &recordId) {
  VdDbSymbolTableRecord *record = nullptr;
  if (vdbOpenObject(record, recordId, VdOpenMode::kForRead, true) != Vd_eOk) return u"";
  std::u16string name = record->getName();
  record->close();
  return name;
}

VdStatus vdbFindRecord(const VdDbObjectId &tableId, const char16_t *name, VdDbObjectId *id) {
  id->setNull();
  VdDbSymbolTable *table = nullptr;
  if (VdStatus s = vdbOpenObject(table, tableId, VdOpenMode::kForRead); s != Vd_eOk) return s;
  const VdStatus s = table->getAt(name, *id);
  table->close();
  return s;
}

VdStatus VdDbLayerTableRecord::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbLayerTableRecord");
  filer->writeString(2, getName());
  filer->writeInt16(70, int16_t((frozen_ ? 1 : 0) | (locked_ ? 4 : 0)));
  // An index colour; a layer that is off has its colour negated.
  const int16_t index = color_.isTrueColor ? 7 : color_.index;
  filer->writeInt16(62, off_ ? int16_t(-index) : index);
  if (color_.isTrueColor) filer->writeInt32(420, color_.dxfTrueColor());
  filer->writeString(6, vdbRecordName(linetypeId_));
  filer->writeInt16(370, lineWeight_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbLayerTableRecord::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbLayerTableRecord")) return Vd_eWrongSubclass;
  std::u16string name, linetype;
  int16_t flags = 0, index = 0, weight = 0;
  filer->readString(2, &name);
  filer->readInt16(70, &flags);
  filer->readInt16(62, &index);
  VdCmColor color = VdCmColor::fromIndex(int16_t(index < 0 ? -index : index));
  if (filer->nextCodeIs(420)) {
    int32_t rgb = 0;
    filer->readInt32(420, &rgb);
    color = VdCmColor::fromDxfTrueColor(rgb);
  }
  filer->readString(6, &linetype);
  filer->readInt16(370, &weight);
  if (filer->filerStatus() != VdDxf_Ok || !VdDbIsValidSymbolName(name.c_str())) return Vd_eDwgFilerError;
  VdDbObjectId linetypeId;
  if (!filer->database() || vdbFindRecord(filer->database()->linetypeTableId(), linetype.c_str(), &linetypeId) != Vd_eOk)
    return Vd_eDwgFilerError;
  setNameForFile(name);
  off_ = index < 0;
  frozen_ = flags & 1;
  locked_ = flags & 4;
  color_ = color;
  linetypeId_ = linetypeId;
  lineWeight_ = weight;
  return Vd_eOk;
}

// ---- line types -----------------------------------------------------------------------------------

VdStatus VdDbLinetypeTableRecord::setComments(const char16_t *text) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  comments_ = text ? text : u"";
  return Vd_eOk;
}

VdStatus VdDbLinetypeTableRecord::setDashes(const std::vector<double> &dashes) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  dashes_ = dashes;
  return Vd_eOk;
}

double VdDbLinetypeTableRecord::patternLength() const {
  double sum = 0;
  for (double d : dashes_) sum += d < 0 ? -d : d;
  return sum;
}

VdStatus VdDbLinetypeTableRecord::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(u"Comments", comments_);
  filer->writeInt32(u"DashCount", int32_t(dashes_.size()));
  for (double d : dashes_) filer->writeDouble(u"Dash", d);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbLinetypeTableRecord::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dwgInFields(filer); s != Vd_eOk) return s;
  filer->readString(u"Comments", &comments_);
  size_t count = 0;
  if (!ReadCount(filer, u"DashCount", 1, &count)) return Vd_eDwgFilerError;
  dashes_.assign(count, 0.0);
  for (double &d : dashes_) filer->readDouble(u"Dash", &d);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbLinetypeTableRecord::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbLinetypeTableRecord");
  filer->writeString(2, getName());
  filer->writeInt16(70, 0);
  filer->writeString(3, comments_);
  filer->writeInt16(72, 65);
  filer->writeInt16(73, int16_t(dashes_.size()));
  filer->writeDouble(40, patternLength());
  for (double d : dashes_) {
    filer->writeDouble(49, d);
    filer->writeInt16(74, 0);
  }
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbLinetypeTableRecord::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbLinetypeTableRecord")) return Vd_eWrongSubclass;
  std::u16string name, comments;
  int16_t flags = 0, align = 0, count = 0, kind = 0;
  double length = 0;
  filer->readString(2, &name);
  filer->readInt16(70, &flags);
  filer->readString(3, &comments);
  filer->readInt16(72, &align);
  filer->readInt16(73, &count);
  filer->readDouble(40, &length);
  // Each dash is two more groups.
  if (count < 0 || size_t(count) * 2 > filer->groups().size() - filer->position()) return Vd_eDwgFilerError;
  std::vector<double> dashes(size_t(count), 0.0);
  for (double &d : dashes) {
    filer->readDouble(49, &d);
    filer->readInt16(74, &kind);
  }
  if (filer->filerStatus() != VdDxf_Ok || !VdDbIsValidSymbolName(name.c_str())) return Vd_eDwgFilerError;
  setNameForFile(name);
  comments_ = comments;
  dashes_ = std::move(dashes);
  return Vd_eOk;
}

// ---- blocks ---------------------------------------------------------------------------------------

VdStatus VdDbBlockTableRecord::appendVdDbEntity(VdDbObjectId &id, VdDbEntity *entity) {
  id.setNull();
  if (!entity || entity->database()) return Vd_eInvalidInput;
  if (!database() || !isWriteEnabled()) return Vd_eNotOpenForWrite;
  if (VdStatus s = database()->addVdDbObject(id, entity, objectId()); s != Vd_eOk) return s;
  assertWriteEnabled();
  entities_.push_back(id);
  return Vd_eOk;
}

std::vector<VdDbObjectId> VdDbBlockTableRecord::getBlockReferenceIds() const {
  std::vector<VdDbObjectId> out;
  if (!database()) return out;
  for (uint64_t handle : database()->handles()) {
    const VdDbBlockReference *ref = VdDbBlockReference::cast(database()->objectAt(handle));
    if (ref && !ref->isErased() && ref->blockTableRecord() == objectId()) out.push_back(ref->objectId());
  }
  return out;
}

bool VdDbBlockTableRecord::isLayout() const {
  return SameName(getName(), u"*Model_Space") || SameName(getName(), u"*Paper_Space");
}

VdStatus VdDbBlockTableRecord::getSortentsTable(VdDbObjectId &id, bool create) {
  id = sortentsId_;
  if (!id.isNull()) return Vd_eOk;
  if (!create) return Vd_eKeyNotFound;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  auto *table = new VdDbSortentsTable();
  if (VdStatus s = database()->addVdDbObject(id, table, objectId()); s != Vd_eOk) {
    delete table;
    return s;
  }
  table->close();
  sortentsId_ = id;
  return Vd_eOk;
}

void VdDbBlockTableRecord::subAddedToDatabase() {
  if (!beginHandle_) beginHandle_ = database()->takeHandle();
  if (!endHandle_) endHandle_ = database()->takeHandle();
}

VdStatus VdDbBlockTableRecord::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeInt64(u"BeginHandle", int64_t(beginHandle_));
  filer->writeInt64(u"EndHandle", int64_t(endHandle_));
  filer->writeSoftPointerId(u"Sortents", sortentsId_);
  filer->writeInt32(u"Count", int32_t(entities_.size()));
  for (const VdDbObjectId &id : entities_) filer->writeHardPointerId(u"Entity", id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbBlockTableRecord::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dwgInFields(filer); s != Vd_eOk) return s;
  int64_t begin = 0, end = 0;
  filer->readInt64(u"BeginHandle", &begin);
  filer->readInt64(u"EndHandle", &end);
  filer->readSoftPointerId(u"Sortents", &sortentsId_);
  size_t count = 0;
  if (!ReadCount(filer, u"Count", 1, &count)) return Vd_eDwgFilerError;
  entities_.assign(count, VdDbObjectId());
  for (VdDbObjectId &id : entities_) filer->readHardPointerId(u"Entity", &id);
  beginHandle_ = uint64_t(begin);
  endHandle_ = uint64_t(end);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbBlockTableRecord::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbSymbolTableRecord::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbBlockTableRecord");
  filer->writeString(2, getName());
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbBlockTableRecord::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbSymbolTableRecord::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbBlockTableRecord")) return Vd_eWrongSubclass;
  std::u16string name;
  filer->readString(2, &name);
  if (filer->filerStatus() != VdDxf_Ok || name.empty() || name.size() > kMaxSymbolNameChars) return Vd_eDwgFilerError;
  setNameForFile(name);
  return Vd_eOk;
}

// ---- sort-entities tables -------------------------------------------------------------------------

std::vector<VdDbObjectId> VdDbSortentsTable::getFullDrawOrder() const {
  std::vector<VdDbObjectId> out;
  VdDbBlockTableRecord *block = nullptr;
  if (vdbOpenObject(block, ownerId(), VdOpenMode::kForRead) != Vd_eOk) return order_;
  const std::vector<VdDbObjectId> &all = block->entities();
  for (const VdDbObjectId &id : order_)
    if (std::find(all.begin(), all.end(), id) != all.end()) out.push_back(id);
  std::vector<VdDbObjectId> rest;
  for (const VdDbObjectId &id : all)
    if (std::find(order_.begin(), order_.end(), id) == order_.end()) rest.push_back(id);
  block->close();
  // Entities never placed are drawn in block order, before the ones placed explicitly.
  rest.insert(rest.end(), out.begin(), out.end());
  return rest;
}

VdStatus VdDbSortentsTable::moveToTop(const std::vector<VdDbObjectId> &ids) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  std::vector<VdDbObjectId> full = getFullDrawOrder();
  for (const VdDbObjectId &id : ids) {
    full.erase(std::remove(full.begin(), full.end(), id), full.end());
    full.push_back(id);
  }
  order_ = full;
  return Vd_eOk;
}

VdStatus VdDbSortentsTable::moveToBottom(const std::vector<VdDbObjectId> &ids) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  std::vector<VdDbObjectId> full = getFullDrawOrder();
  for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
    full.erase(std::remove(full.begin(), full.end(), *it), full.end());
    full.insert(full.begin(), *it);
  }
  order_ = full;
  return Vd_eOk;
}

VdStatus VdDbSortentsTable::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeInt32(u"Count", int32_t(order_.size()));
  for (const VdDbObjectId &id : order_) filer->writeSoftPointerId(u"Entity", id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSortentsTable::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  size_t count = 0;
  if (!ReadCount(filer, u"Count", 1, &count)) return Vd_eDwgFilerError;
  order_.assign(count, VdDbObjectId());
  for (VdDbObjectId &id : order_) filer->readSoftPointerId(u"Entity", &id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSortentsTable::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbSortentsTable");
  filer->writeObjectId(330, ownerId());
  // Each entity with its sort handle: the position in the order.
  for (size_t i = 0; i < order_.size(); ++i) {
    filer->writeObjectId(331, order_[i]);
    filer->writeHandle(5, i + 1);
  }
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbSortentsTable::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbSortentsTable")) return Vd_eWrongSubclass;
  VdDbObjectId block;
  filer->readObjectId(330, &block);
  std::vector<VdDbObjectId> order;
  while (filer->nextCodeIs(331) && filer->filerStatus() == VdDxf_Ok) {
    VdDbObjectId id;
    VdDxfGroup sortHandle;
    filer->readObjectId(331, &id);
    if (filer->readGroup(&sortHandle) != VdDxf_Ok || sortHandle.code != 5) return Vd_eDwgFilerError;
    order.push_back(id);
  }
  if (filer->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  order_ = std::move(order);
  return Vd_eOk;
}

// ---- dictionaries ---------------------------------------------------------------------------------

VdStatus VdDbDictionary::getAt(const char16_t *key, VdDbObjectId &id) const {
  id.setNull();
  for (const auto &[name, entry] : entries_)
    if (SameName(name, key)) {
      id = entry;
      return Vd_eOk;
    }
  return Vd_eKeyNotFound;
}

bool VdDbDictionary::has(const char16_t *key) const {
  VdDbObjectId id;
  return getAt(key, id) == Vd_eOk;
}

VdStatus VdDbDictionary::setAt(const char16_t *key, VdDbObject *object, VdDbObjectId &id) {
  id.setNull();
  if (!key || !*key || !object) return Vd_eInvalidInput;
  if (!database() || !isWriteEnabled()) return Vd_eNotOpenForWrite;
  if (!object->database()) {
    if (VdStatus s = database()->addVdDbObject(id, object, objectId()); s != Vd_eOk) return s;
  } else {
    if (object->database() != database()) return Vd_eInvalidInput;
    id = object->objectId();
  }
  assertWriteEnabled();
  for (auto &[name, entry] : entries_)
    if (SameName(name, key)) {
      VdDbObject *old = nullptr;
      if (entry != id && vdbOpenObject(old, entry, VdOpenMode::kForWrite) == Vd_eOk) {
        old->erase();
        old->close();
      }
      entry = id;
      return Vd_eOk;
    }
  entries_.emplace_back(key, id);
  return Vd_eOk;
}

VdStatus VdDbDictionary::remove(const char16_t *key) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (SameName(it->first, key)) {
      entries_.erase(it);
      return Vd_eOk;
    }
  return Vd_eKeyNotFound;
}

VdStatus VdDbDictionary::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeInt32(u"Count", int32_t(entries_.size()));
  for (const auto &[name, id] : entries_) {
    filer->writeString(u"Key", name);
    filer->writeHardPointerId(u"Entry", id);
  }
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbDictionary::dwgInFields(VdDwgFiler *filer) {
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  size_t count = 0;
  if (!ReadCount(filer, u"Count", 2, &count)) return Vd_eDwgFilerError;
  std::vector<std::pair<std::u16string, VdDbObjectId>> entries(count);
  for (auto &[name, id] : entries) {
    filer->readString(u"Key", &name);
    filer->readHardPointerId(u"Entry", &id);
  }
  if (filer->filerStatus() != VdFiler_Ok) return Vd_eDwgFilerError;
  entries_ = std::move(entries);
  return Vd_eOk;
}

VdStatus VdDbDictionary::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbDictionary");
  filer->writeInt16(281, 1);
  for (const auto &[name, id] : entries_) {
    filer->writeString(3, name);
    filer->writeObjectId(350, id);
  }
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbDictionary::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  if (!filer->atSubclassData(u"AcDbDictionary")) return Vd_eWrongSubclass;
  int16_t cloning = 0;
  filer->readInt16(281, &cloning);
  std::vector<std::pair<std::u16string, VdDbObjectId>> entries;
  while (filer->nextCodeIs(3) && filer->filerStatus() == VdDxf_Ok) {
    std::pair<std::u16string, VdDbObjectId> entry;
    filer->readString(3, &entry.first);
    filer->readObjectId(350, &entry.second);
    entries.push_back(std::move(entry));
  }
  if (filer->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  entries_ = std::move(entries);
  return Vd_eOk;
}

// ---- the database ---------------------------------------------------------------------------------

VdDbDatabase *vdbWorkingDatabase() { return g_working; }
void vdbSetWorkingDatabase(VdDbDatabase *database) { g_working = database; }

VdDbDatabase::VdDbDatabase(bool buildDefault) : serial_(g_nextSerial++) {
  VdDbRegisterHostClasses();
  OpenDatabases()[serial_] = this;
  if (buildDefault) buildDefaultDrawing();
}

VdDbDatabase::~VdDbDatabase() {
  clear();
  OpenDatabases().erase(serial_);
  if (g_working == this) g_working = nullptr;
}

VdDbDatabase *VdDbDatabase::fromSerial(uint64_t serial) {
  auto it = OpenDatabases().find(serial);
  return it == OpenDatabases().end() ? nullptr : it->second;
}

void VdDbDatabase::clear() {
  // Entities first, then the rest; each slot empties only after its object is gone, so lookups of the
  // objects still there keep working from the destructors.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto it = objects_.begin(); it != objects_.end();) {
      VdDbObject *object = it->second;
      if ((pass == 0) != (VdDbEntity::cast(object) != nullptr)) {
        ++it;
        continue;
      }
      delete object;
      it = objects_.erase(it);
    }
  }
  namedObjects_ = layerTable_ = linetypeTable_ = blockTable_ = clayer_ = VdDbObjectId();
  undo_.clear();
  current_ = CommandUndo();
}

VdDbObject *VdDbDatabase::objectAt(uint64_t handle) const {
  auto it = objects_.find(handle);
  return it == objects_.end() ? nullptr : it->second;
}

bool VdDbDatabase::holdsHandle(uint64_t handle) const { return objects_.count(handle) != 0; }

bool VdDbDatabase::holdsLiveHandle(uint64_t handle) const {
  const VdDbObject *object = objectAt(handle);
  return object && !object->isErased();
}

VdStatus VdDbDatabase::fillObject(VdDbObject *object, VdDwgFiler *filer) {
  object->writer_ = true;
  const VdStatus s = object->dwgInFields(filer);
  object->writer_ = object->modified_ = false;
  return s;
}

VdStatus VdDbDatabase::fillObject(VdDbObject *object, VdDxfFiler *filer) {
  object->writer_ = true;
  const VdStatus s = object->dxfInFields(filer);
  object->writer_ = object->modified_ = false;
  return s;
}

VdStatus VdDbDatabase::getVdDbObjectId(VdDbObjectId &id, uint64_t handle) const {
  id.setNull();
  if (!holdsHandle(handle)) return Vd_eKeyNotFound;
  id = VdDbObjectId{serial_, handle};
  return Vd_eOk;
}

std::vector<uint64_t> VdDbDatabase::handles() const {
  std::vector<uint64_t> out;
  out.reserve(objects_.size());
  for (const auto &entry : objects_) out.push_back(entry.first);
  return out;
}

VdStatus VdDbDatabase::addVdDbObject(VdDbObjectId &id, VdDbObject *object, const VdDbObjectId &owner) {
  id.setNull();
  if (!object || object->database_) return Vd_eInvalidInput;
  const uint64_t handle = handseed_++;
  object->database_ = this;
  object->handle_ = handle;
  object->ownerId_ = owner;
  object->writer_ = true;
  object->modified_ = false;
  objects_[handle] = object;
  id = object->objectId();
  object->subAddedToDatabase();
  recordCreated(object);
  return Vd_eOk;
}

VdStatus VdDbDatabase::insertObject(VdDbObject *object, uint64_t handle) {
  if (!object || handle == 0 || holdsHandle(handle)) return Vd_eBadDrawingFile;
  object->database_ = this;
  object->handle_ = handle;
  objects_[handle] = object;
  if (handle >= handseed_) handseed_ = handle + 1;
  return Vd_eOk;
}

VdStatus VdDbDatabase::purge(const VdDbObjectId &id) {
  if (id.serial != serial_) return Vd_eInvalidInput;
  VdDbObject *object = objectAt(id.handle);
  if (!object) return Vd_eKeyNotFound;
  if (!object->isErased()) return Vd_eInvalidInput;
  if (object->isReadEnabled()) return object->writer_ ? Vd_eWasOpenForWrite : Vd_eWasOpenForRead;
  objects_.erase(id.handle);
  delete object;
  return Vd_eOk;
}

VdStatus VdDbDatabase::setClayer(const VdDbObjectId &layer) {
  VdDbLayerTableRecord *record = nullptr;
  if (VdStatus s = vdbOpenObject(record, layer, VdOpenMode::kForRead); s != Vd_eOk) return s;
  record->close();
  clayer_ = layer;
  return Vd_eOk;
}

namespace {

VdDbObjectId RecordOf(const VdDbObjectId &table, const char16_t *name) {
  VdDbObjectId id;
  vdbFindRecord(table, name, &id);
  return id;
}

}  // namespace

VdDbObjectId VdDbDatabase::modelSpaceId() const { return RecordOf(blockTable_, u"*Model_Space"); }
VdDbObjectId VdDbDatabase::paperSpaceId() const { return RecordOf(blockTable_, u"*Paper_Space"); }
VdDbObjectId VdDbDatabase::byLayerLinetype() const { return RecordOf(linetypeTable_, u"BYLAYER"); }
VdDbObjectId VdDbDatabase::continuousLinetype() const { return RecordOf(linetypeTable_, u"CONTINUOUS"); }

void VdDbDatabase::buildDefaultDrawing() {
  auto addRoot = [this](VdDbObject *object) {
    VdDbObjectId id;
    addVdDbObject(id, object);
    object->close();
    return id;
  };
  // The roots are made outside any command: they are never undone. Line types come before layers,
  // whose new records take "CONTINUOUS".
  namedObjects_ = addRoot(new VdDbDictionary());
  linetypeTable_ = addRoot(new VdDbLinetypeTable());
  layerTable_ = addRoot(new VdDbLayerTable());
  blockTable_ = addRoot(new VdDbBlockTable());
  auto addRecords = [](const VdDbObjectId &tableId, VdRxClass *cls, std::initializer_list<const char16_t *> names) {
    VdDbSymbolTable *table = nullptr;
    vdbOpenObject(table, tableId, VdOpenMode::kForWrite);
    VdDbObjectId id, first;
    for (const char16_t *name : names) {
      auto *record = VdDbSymbolTableRecord::cast(cls->create());
      record->name_ = name;
      table->add(id, record);
      record->close();
      if (first.isNull()) first = id;
    }
    table->close();
    return first;
  };
  addRecords(linetypeTable_, VdDbLinetypeTableRecord::desc(), {u"BYBLOCK", u"BYLAYER", u"CONTINUOUS"});
  clayer_ = addRecords(layerTable_, VdDbLayerTableRecord::desc(), {u"0"});
  addRecords(blockTable_, VdDbBlockTableRecord::desc(), {u"*Model_Space", u"*Paper_Space"});
}

VdStatus VdDbDatabase::loadLineTypeFile(const char16_t *name, const char16_t *fileName) {
  if (!name || !*name || !fileName) return Vd_eInvalidInput;
  std::string text;
  if (WStrICmp(fileName, u"vendrak.lin") == 0) {
    text = kVendrakLin;
  } else {
    FILE *file = _wfopen(fileName, u"rb");
    if (!file) return Vd_eFileAccess;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
  }
  const bool all = WStrCmp(name, u"*") == 0;
  VdDbLinetypeTable *table = nullptr;
  if (VdStatus s = vdbOpenObject(table, linetypeTable_, VdOpenMode::kForWrite); s != Vd_eOk) return s;
  bool found = false, loaded = false;
  for (const LinDefinition &d : ParseLin(text)) {
    if (!all && WStrICmp(d.name.c_str(), name) != 0) continue;
    found = true;
    if (table->has(d.name.c_str()) || !VdDbIsValidSymbolName(d.name.c_str())) continue;
    auto *record = new VdDbLinetypeTableRecord();
    record->setName(d.name.c_str());
    record->setComments(d.description.c_str());
    record->setDashes(d.dashes);
    VdDbObjectId id;
    if (table->add(id, record) != Vd_eOk) {
      delete record;
      continue;
    }
    record->close();
    loaded = true;
  }
  table->close();
  return loaded ? Vd_eOk : found ? Vd_eDuplicateKey : Vd_eKeyNotFound;
}

// ---- undo -----------------------------------------------------------------------------------------

void VdDbDatabase::startCommand() {
  inCommand_ = true;
  current_ = CommandUndo();
}

void VdDbDatabase::endCommand() {
  if (!inCommand_) return;
  inCommand_ = false;
  if (!current_.images.empty() || !current_.created.empty()) {
    undo_.push_back(std::move(current_));
    redo_.clear();
  }
  current_ = CommandUndo();
}

void VdDbDatabase::recordImageInto(CommandUndo &frame, VdDbObject *object) {
  const uint64_t handle = object->handle();
  if (std::find(frame.created.begin(), frame.created.end(), handle) != frame.created.end()) return;
  for (const UndoImage &image : frame.images)
    if (image.handle == handle) return;
  VdDwgFiler filer(this);
  if (object->dwgOutFields(&filer) != Vd_eOk) return;
  frame.images.push_back(UndoImage{handle, filer.bytes(), object->isErased()});
}

void VdDbDatabase::recordUndoImage(VdDbObject *object) {
  if (inCommand_) recordImageInto(current_, object);
  if (!transactions_.empty()) recordImageInto(transactions_.back(), object);
}

void VdDbDatabase::recordCreated(VdDbObject *object) {
  if (inCommand_) current_.created.push_back(object->handle());
  if (!transactions_.empty()) transactions_.back().created.push_back(object->handle());
}

void VdDbDatabase::restore(const CommandUndo &frame) {
  for (auto it = frame.images.rbegin(); it != frame.images.rend(); ++it) {
    VdDbObject *object = objectAt(it->handle);
    if (!object || object->isReadEnabled()) continue;
    VdDwgFiler filer(this);
    if (filer.setBytes(it->bytes.data(), it->bytes.size()) != VdFiler_Ok) continue;
    fillObject(object, &filer);
    object->erased_ = it->erased;
    object->notifyModifyUndone();
  }
  for (uint64_t handle : frame.created) {
    VdDbObject *object = objectAt(handle);
    if (object && !object->isReadEnabled()) {
      object->erased_ = true;
      object->notifyModifyUndone();
    }
  }
}

VdDbDatabase::CommandUndo VdDbDatabase::imagesNow(const CommandUndo &frame) {
  CommandUndo now;
  for (const UndoImage &image : frame.images)
    if (VdDbObject *object = objectAt(image.handle)) recordImageInto(now, object);
  for (uint64_t handle : frame.created)
    if (VdDbObject *object = objectAt(handle)) recordImageInto(now, object);
  return now;
}

VdStatus VdDbDatabase::undoLastCommand() {
  if (inCommand_) endCommand();
  if (undo_.empty()) return Vd_eNothingToUndo;
  CommandUndo command = std::move(undo_.back());
  undo_.pop_back();
  redo_.push_back(imagesNow(command));
  restore(command);
  return Vd_eOk;
}

VdStatus VdDbDatabase::redoLastUndo() {
  if (inCommand_) endCommand();
  if (redo_.empty()) return Vd_eNothingToUndo;
  CommandUndo undone = std::move(redo_.back());
  redo_.pop_back();
  undo_.push_back(imagesNow(undone));
  restore(undone);
  return Vd_eOk;
}

void VdDbDatabase::startTransactionFrame() { transactions_.emplace_back(); }

bool VdDbDatabase::endTransactionFrame() {
  if (transactions_.empty()) return false;
  CommandUndo inner = std::move(transactions_.back());
  transactions_.pop_back();
  if (transactions_.empty()) return true;
  CommandUndo &outer = transactions_.back();
  // The outer frame keeps its own (older) image of an object both changed.
  for (UndoImage &image : inner.images) {
    const uint64_t handle = image.handle;
    const bool known = std::find(outer.created.begin(), outer.created.end(), handle) != outer.created.end() ||
                       std::any_of(outer.images.begin(), outer.images.end(),
                                   [handle](const UndoImage &held) { return held.handle == handle; });
    if (!known) outer.images.push_back(std::move(image));
  }
  outer.created.insert(outer.created.end(), inner.created.begin(), inner.created.end());
  return true;
}

bool VdDbDatabase::abortTransactionFrame() {
  if (transactions_.empty()) return false;
  CommandUndo frame = std::move(transactions_.back());
  transactions_.pop_back();
  restore(frame);
  return true;
}
