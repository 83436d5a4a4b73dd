/*
** Saving and reading a drawing database: the stand-in's binary drawing file and DXF.
**
** Binary file: "VDWG", u32 format 1, a u32-length-prefixed run of header values (DWG filer layout), the
** handles (u64) of the named-object dictionary and the line-type, layer and block tables, the custom
** classes (name, DXF name, application text, proxy flags, entity flag), then every object: class name,
** handle, owner handle, flags (1 erased) and its u32-length-prefixed DWG filer data. Texts are u32
** counts of UTF-16 units. All numbers little-endian.
**
** DXF: HEADER, CLASSES, TABLES (LTYPE, LAYER, BLOCK_RECORD; APPID when an application is registered or an
** object carries a hyperlink), BLOCKS, ENTITIES (model and paper space),
** OBJECTS (the named-object dictionary first), EOF; erased objects are left out.
**
** Reading makes every object first (so that every handle resolves), then fills them in file order; any
** failure empties the database again and answers Vd_eBadDrawingFile. Counts, lengths and handles are
** bounded by what is left of the file.
*/
#include "platform/vendrak/VdBytes.h"
#include "platform/vendrak/VdDb3dEntities.h"
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// Turns a whole database into one block of bytes or DXF text and back, with the file access kept
// in two small helpers. Both writers build their full output in memory before a file is touched.
// Both readers need an empty database: they put new objects into the object table, remember where
// each one's data lie, fill them in a second pass, and let bindRootsAfterReading check the result.
// They share the table, the root ids, the handle seed and the registered applications. The writer
// and reader of a format depend on the same order of fields, so a change to one needs its twin.
constexpr char kMagic[4] = {'V', 'D', 'W', 'G'};
constexpr uint32_t kFormat = 1;
// The smallest object record: an empty class name's count, handle, owner, flags and data length,
// 25 bytes together. With 1000 bytes left, a count above 40 is refused before the loop starts.
constexpr size_t kMinObjectRecordBytes = 4 + 8 + 8 + 1 + 4;
// Three empty texts of 4 bytes each, the proxy flags and the entity flag: 17 bytes.
constexpr size_t kMinClassRecordBytes = 4 + 4 + 4 + 4 + 1;

void PutText(std::vector<uint8_t> *out, const std::u16string &text) {
  // The count is in UTF-16 units, not bytes, so "LINE" takes 4 + 8 = 12 bytes.
  VdPutLE(out, text.size(), 4);
  for (char16_t c : text) VdPutLE(out, c, 2);
}

// A text of the file: a u32 count of UTF-16 units, bounded by what is left.
std::u16string TakeText(VdByteReader *in) {
  const uint64_t count = in->Take(4);
  // Checked before the string is made, so a damaged count cannot ask for more memory than the file
  // could fill. Clearing ok passes the failure on to the caller, since an empty text alone is a
  // valid result.
  if (!in->ok || count > in->left / 2) {
    in->ok = false;
    return {};
  }
  std::u16string text(size_t(count), u'\0');
  for (char16_t &c : text) c = char16_t(in->Take(2));
  return text;
}

// A null class answers false, so callers may pass the result of a failed lookup.
bool IsEntityClass(const VdRxClass *cls) { return cls && cls->isDerivedFrom(VdDbEntity::desc()); }

// The per-object flag that extended data and hyperlinks follow the object's body in the binary file.
constexpr uint8_t kObjectHasXData = 2;
// The DXF application of hyperlinks, as the host writes them.
constexpr const char16_t *kHyperlinkApp = u"PE_URL";

}  // namespace

// Extended data and hyperlinks in the binary file: u32 application count, each its name, a u32 item
// count and the items (u16 code, text); then a u32 hyperlink count and the names. Counts are bounded by
// what is left of the file.
void VdDbDatabase::putXData(const VdDbObject *object, std::vector<uint8_t> *bytes) {
  // The counts are written even when zero, because takeXData reads both lists whenever the
  // object's flag is set.
  VdPutLE(bytes, object->xdata_.size(), 4);
  for (const auto &[app, items] : object->xdata_) {
    PutText(bytes, app);
    VdPutLE(bytes, items.size(), 4);
    for (const VdDbObject::XDataItem &item : items) {
      VdPutLE(bytes, uint16_t(item.code), 2);
      PutText(bytes, item.text);
    }
  }
  VdPutLE(bytes, object->hyperlinks_.size(), 4);
  for (const std::u16string &link : object->hyperlinks_) PutText(bytes, link);
}

// Called in the first pass, since these data follow the object's body and the next record begins
// where they end. False means the file is to be refused; the object may then hold part of its
// data.
bool VdDbDatabase::takeXData(VdDbObject *object, VdByteReader *in) {
  const uint64_t apps = in->Take(4);
  // An application takes at least 8 bytes, its name's count and its item count.
  if (!in->ok || apps > in->left / 8) return false;
  for (uint64_t a = 0; a < apps && in->ok; ++a) {
    std::u16string app = TakeText(in);
    const uint64_t count = in->Take(4);
    // An item takes at least 6 bytes, its code and its text's count. An empty application name is
    // refused as well.
    if (!in->ok || count > in->left / 6 || app.empty()) return false;
    std::vector<VdDbObject::XDataItem> items(static_cast<size_t>(count));
    for (VdDbObject::XDataItem &item : items) {
      item.code = int16_t(in->Take(2));
      item.text = TakeText(in);
    }
    // The binary file has no list of applications, so the names are registered again from the
    // objects that carry them, once for each name.
    if (!vdIsApplicationRegistered(this, app.c_str())) regApps_.push_back(app);
    object->xdata_.emplace_back(std::move(app), std::move(items));
  }
  const uint64_t links = in->Take(4);
  // A hyperlink takes at least the 4 bytes of its count.
  if (!in->ok || links > in->left / 4) return false;
  for (uint64_t k = 0; k < links && in->ok; ++k) object->hyperlinks_.push_back(TakeText(in));
  return in->ok;
}

void VdDbDatabase::writeXDataGroups(const VdDbObject *object, VdDxfFiler *filer) {
  for (const auto &[app, items] : object->xdata_) {
    filer->writeString(1001, app);
    for (const VdDbObject::XDataItem &item : items) filer->writeString(1000, item.text);
  }
  // The application name is repeated for each link, so two links become four groups: 1001, 1000,
  // 1001, 1000. takeXDataGroups turns each 1000 group under that name into one hyperlink.
  for (const std::u16string &link : object->hyperlinks_) {
    filer->writeString(1001, kHyperlinkApp);
    filer->writeString(1000, link);
  }
}

// Divides an object's groups into its own, which stay in groups, and its extended data, which go
// to the object. The application named by the last 1001 group decides where the following groups
// belong. On false some groups have already been moved out, so the caller must give the object up,
// as readDxfText does.
bool VdDbDatabase::takeXDataGroups(VdDbObject *object, std::vector<VdDxfGroup> *groups) {
  std::vector<VdDxfGroup> kept;
  std::u16string app;
  for (VdDxfGroup &group : *groups) {
    if (group.code == 1001) {
      app = group.text;
      if (app.empty()) return false;
      // Hyperlinks have their own list on the object, so their application gets neither an entry
      // in the extended data nor a registration.
      if (app != kHyperlinkApp) {
        if (!vdIsApplicationRegistered(this, app.c_str())) regApps_.push_back(app);
        object->xdata_.emplace_back(app, std::vector<VdDbObject::XDataItem>{});
      }
    } else if (group.code > 1001 && group.code <= 1071 && !app.empty()) {
      if (app == kHyperlinkApp) {
        if (group.code == 1000) object->hyperlinks_.push_back(group.text);
      } else {
        // The last entry is the one opened by the latest 1001 group, because a new application
        // name adds its entry at once.
        object->xdata_.back().second.push_back({group.code, group.text});
      }
    } else if (group.code == 1000 && !app.empty()) {
      if (app == kHyperlinkApp) object->hyperlinks_.push_back(group.text);
      else object->xdata_.back().second.push_back({1000, group.text});
    } else {
      if (!app.empty()) return false;  // the object's own groups come before its extended data
      kept.push_back(std::move(group));
    }
  }
  *groups = std::move(kept);
  return true;
}

// Writes bytes to a temporary file beside path, then renames it over path. The old file stays whole
// until the rename.
VdStatus VdWriteFileReplacing(const char16_t *path, const void *data, size_t length) {
  if (!path || !*path) return Vd_eInvalidInput;
  std::u16string folder(path);
  // The temporary file goes into the target's own folder, so the rename stays on one volume; a
  // bare file name means the current folder.
  const size_t slash = folder.find_last_of(u"/\\");
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash + 1);
  char16_t temp[MAX_PATH];
  // With 0 as the number, the call picks a unique name and creates the file, which is why a
  // failure further down must delete it.
  if (GetTempFileNameW(folder.c_str(), u"vdw", 0, temp) == 0) return Vd_eFileAccess;
  FILE *file = _wfopen(temp, u"wb");
  bool ok = file != nullptr;
  // A short write or a failed commit stops the replacement, so a full disk does not cost the user
  // the old file.
  if (ok) ok = std::fwrite(data, 1, length, file) == length && PlatformCommitFile(file) == 0;
  // Closing can still fail while writing out buffered data, so its result counts too. It has to
  // come before the rename, as Windows does not normally move a file that is open this way.
  if (file && std::fclose(file) != 0) ok = false;
  if (ok) ok = MoveFileExW(temp, path, MOVEFILE_REPLACE_EXISTING);
  if (!ok) DeleteFileW(temp);
  return ok ? Vd_eOk : Vd_eFileAccess;
}

// Appends to bytes rather than replacing its contents, so callers pass an empty string. An empty
// file succeeds with nothing added; after a read error, part of the file may have been added.
bool VdReadWholeFile(const char16_t *path, std::string *bytes) {
  FILE *file = path ? _wfopen(path, u"rb") : nullptr;
  if (!file) return false;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->append(buffer, n);
  // fread gives 0 both at the end of the file and on an error; this tells the two apart.
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

namespace {

// The classes a file must describe: custom ones and those proxies stand for, by class name.
std::map<std::u16string, std::pair<VdProxyClassInfo, bool>> FileClasses(const std::vector<const VdDbObject *> &objects) {
  std::map<std::u16string, std::pair<VdProxyClassInfo, bool>> out;
  for (const VdDbObject *object : objects) {
    const bool proxy = VdDbProxyEntity::cast(object) || VdDbProxyObject::cast(object);
    // Built-in classes need no description, as a reader finds them by name among the registered
    // classes.
    if (!proxy && !object->isA()->isCustom()) continue;
    const VdProxyClassInfo info = VdDbClassInfoOf(object);
    // Objects of one class write the same key, so a class appears once, and the map puts the
    // classes in order of name. The flag tells a reader which kind of proxy to make.
    out[info.className] = {info, VdDbEntity::cast(object) != nullptr};
  }
  return out;
}

}  // namespace

// ---- binary file ----------------------------------------------------------------------------------

VdStatus VdDbDatabase::writeDwgBytes(std::vector<uint8_t> *bytes) const {
  // Room for the fixed head first: GCC 12 otherwise warns about the first insert into an empty vector.
  bytes->clear();
  bytes->reserve(64);
  bytes->insert(bytes->end(), kMagic, kMagic + 4);
  VdPutLE(bytes, kFormat, 4);
  // The filer wants a database it could change, although writing only reads from it.
  VdDwgFiler header(const_cast<VdDbDatabase *>(this));
  // readDwgBytes reads these values back in this order and refuses a header with values left over,
  // so an added value must be added there too.
  header.writeDouble(u"ANGBASE", angbase_);
  header.writeBool(u"ANGDIR", angdir_);
  header.writeHardPointerId(u"CLAYER", clayer_);
  header.writeDouble(u"LTSCALE", ltscale_);
  header.writeBool(u"PaperSpaceCurrent", paperSpaceCurrent_);
  header.writeInt64(u"HANDSEED", int64_t(handseed_));
  const std::vector<uint8_t> headerBytes = header.bytes();
  VdPutLE(bytes, headerBytes.size(), 4);
  bytes->insert(bytes->end(), headerBytes.begin(), headerBytes.end());
  // The order is fixed: roots[0] to roots[3] in readDwgBytes are taken by position.
  for (const VdDbObjectId &root : {namedObjects_, linetypeTable_, layerTable_, blockTable_}) VdPutLE(bytes, root.handle, 8);

  std::vector<const VdDbObject *> objects;
  // Erased objects are written too and carry a flag; the DXF writer leaves them out.
  for (const auto &entry : objects_) objects.push_back(entry.second);
  const auto classes = FileClasses(objects);
  VdPutLE(bytes, classes.size(), 4);
  for (const auto &[name, cls] : classes) {
    PutText(bytes, cls.first.className);
    PutText(bytes, cls.first.dxfName);
    PutText(bytes, cls.first.appName);
    VdPutLE(bytes, uint32_t(cls.first.proxyFlags), 4);
    VdPutLE(bytes, cls.second ? 1 : 0, 1);
  }
  VdPutLE(bytes, objects.size(), 4);
  for (const VdDbObject *object : objects) {
    VdDwgFiler filer(const_cast<VdDbDatabase *>(this));
    // A failure leaves bytes half filled; saveAs then returns before it opens a file.
    if (VdStatus s = object->dwgOutFields(&filer); s != Vd_eOk) return s;
    if (filer.filerStatus() != VdFiler_Ok) return Vd_eDwgFilerError;
    const std::vector<uint8_t> data = filer.bytes();
    // The same name FileClasses used as its key, so a reader without the class can find its
    // description and make a proxy.
    PutText(bytes, VdDbClassInfoOf(object).className);
    VdPutLE(bytes, object->handle(), 8);
    // An owner that is not in this database is written as 0, since the reader refuses a nonzero
    // owner it cannot find.
    VdPutLE(bytes, holdsHandle(object->ownerId().handle) ? object->ownerId().handle : 0, 8);
    const bool xdata = !object->xdata_.empty() || !object->hyperlinks_.empty();
    // The two flags combine: an erased object with hyperlinks is written as 3.
    VdPutLE(bytes, (object->isErased() ? 1 : 0) | (xdata ? kObjectHasXData : 0), 1);
    VdPutLE(bytes, data.size(), 4);
    bytes->insert(bytes->end(), data.begin(), data.end());
    // These bytes come after the body and are not part of the length written above.
    if (xdata) putXData(object, bytes);
  }
  return Vd_eOk;
}

// Works on an empty database only. An object's reader may refer to handles that come later in the
// file, so the first pass makes the objects and the second fills them.
VdStatus VdDbDatabase::readDwgBytes(const uint8_t *data, size_t length) {
  if (!objects_.empty()) return Vd_eInvalidInput;
  // A null pointer is treated as an empty file, which then fails at the magic.
  VdByteReader in{data, data ? length : 0};
  const uint8_t *magic = in.Block(4);
  if (!magic || std::memcmp(magic, kMagic, 4) != 0 || in.Take(4) != kFormat) return Vd_eBadDrawingFile;
  const size_t headerLength = size_t(in.Take(4));
  const uint8_t *headerBytes = in.Block(headerLength);
  uint64_t roots[4];
  for (uint64_t &root : roots) root = in.Take(8);
  const uint64_t classCount = in.Take(4);
  // Dividing what is left, rather than multiplying the count, leaves no room for overflow.
  if (!in.ok || classCount > in.left / kMinClassRecordBytes) return Vd_eBadDrawingFile;
  std::map<std::u16string, std::pair<VdProxyClassInfo, bool>> classes;
  for (uint64_t i = 0; i < classCount && in.ok; ++i) {
    VdProxyClassInfo info;
    info.className = TakeText(&in);
    info.dxfName = TakeText(&in);
    info.appName = TakeText(&in);
    info.proxyFlags = int32_t(in.Take(4));
    const bool entity = in.Take(1) != 0;
    // Keyed by class name, as object records give that name; the DXF reader keys its map by DXF
    // name instead.
    classes[info.className] = {info, entity};
  }
  const uint64_t objectCount = in.Take(4);
  if (!in.ok || objectCount > in.left / kMinObjectRecordBytes) return Vd_eBadDrawingFile;

  // The data pointer leads into the caller's buffer, not to a copy, so that buffer must last until
  // the second pass is over.
  struct Pending {
    VdDbObject *object;
    uint64_t owner;
    const uint8_t *data;
    size_t length;
  };
  std::vector<Pending> pending;
  bool ok = true;
  // Pass 1: every object, under its handle.
  for (uint64_t i = 0; i < objectCount && ok; ++i) {
    const std::u16string className = TakeText(&in);
    const uint64_t handle = in.Take(8), owner = in.Take(8);
    const uint8_t flags = uint8_t(in.Take(1));
    const size_t size = size_t(in.Take(4));
    const uint8_t *body = in.Block(size);
    // The extended data are read after the object is made (below); a file of an object without them
    // reads as before.
    if (!in.ok) {
      ok = false;
      break;
    }
    VdDbObject *object = nullptr;
    const VdRxClass *cls = vdrxClassByName(className.c_str());
    // A registered class is preferred. A proxy is made only when no class of that name is
    // registered or it creates nothing, and only if the file describes the class; an unknown name
    // refuses the file.
    if (VdRxObject *made = cls ? cls->create() : nullptr) {
      object = VdDbObject::cast(made);
      if (!object) delete made;
    } else if (auto known = classes.find(className); known != classes.end()) {
      if (known->second.second) {
        auto *proxy = new VdDbProxyEntity();
        proxy->setOriginalClass(known->second.first);
        object = proxy;
      } else {
        auto *proxy = new VdDbProxyObject();
        proxy->setOriginalClass(known->second.first);
        object = proxy;
      }
    }
    // Until insertObject succeeds the object still belongs to this loop and is deleted here;
    // afterwards the database holds it, and the failures below leave it to clear().
    if (!object || insertObject(object, handle) != Vd_eOk) {
      delete object;
      ok = false;
      break;
    }
    object->erased_ = (flags & 1) != 0;
    // Reading goes on directly behind the body, so skipping this for a flagged object would put
    // the next record at the wrong place.
    if ((flags & kObjectHasXData) && !takeXData(object, &in)) {
      ok = false;
      break;
    }
    pending.push_back(Pending{object, owner, body, size});
  }
  // Bytes left over after the last object refuse the file.
  ok = ok && in.ok && in.left == 0;
  // Pass 2: fill every object, handles resolving against the whole table.
  for (const Pending &p : pending) {
    if (!ok) break;
    VdDwgFiler filer(this);
    // An object must use up its record exactly. Too few values and left-over values both mean that
    // the data do not match the class.
    ok = filer.setBytes(p.data, p.length) == VdFiler_Ok && fillObject(p.object, &filer) == Vd_eOk &&
         filer.atEnd() && (p.owner == 0 || holdsHandle(p.owner));
    // Handles are stored without a serial, so the owner's id is made with the serial of this
    // opening.
    if (ok) p.object->ownerId_ = p.owner ? VdDbObjectId{serial_, p.owner} : VdDbObjectId{};
  }
  VdDwgFiler header(this);
  int64_t seed = 0;
  if (ok) {
    ok = headerBytes && header.setBytes(headerBytes, headerLength) == VdFiler_Ok;
    header.readDouble(u"ANGBASE", &angbase_);
    header.readBool(u"ANGDIR", &angdir_);
    header.readHardPointerId(u"CLAYER", &clayer_);
    header.readDouble(u"LTSCALE", &ltscale_);
    header.readBool(u"PaperSpaceCurrent", &paperSpaceCurrent_);
    header.readInt64(u"HANDSEED", &seed);
    ok = ok && header.filerStatus() == VdFiler_Ok && header.atEnd();
  }
  if (ok) {
    namedObjects_ = VdDbObjectId{serial_, roots[0]};
    linetypeTable_ = VdDbObjectId{serial_, roots[1]};
    layerTable_ = VdDbObjectId{serial_, roots[2]};
    blockTable_ = VdDbObjectId{serial_, roots[3]};
    // The seed is only ever raised here, so a low value in the file cannot bring back handles
    // already in use.
    if (uint64_t(seed) > handseed_) handseed_ = uint64_t(seed);
    // No layer name is passed, because the header has given the current layer as an id.
    ok = bindRootsAfterReading(u"");
  }
  if (!ok) {
    // Objects made so far, filled or not, are thrown away together, and the seed starts again from
    // 1.
    clear();
    handseed_ = 1;
    return Vd_eBadDrawingFile;
  }
  return Vd_eOk;
}

// The common last step of both readers, run once the objects are filled and the root ids set. It
// checks that the roots and table records are of the right classes, settles the current layer and
// lifts the handle seed. False makes the reader empty the database.
bool VdDbDatabase::bindRootsAfterReading(const std::u16string &clayerName) {
  // An id passes only with this database's serial, an object behind its handle, and that object of
  // the wanted class.
  auto is = [this](const VdDbObjectId &id, VdRxClass *cls) {
    const VdDbObject *object = objectAt(id.handle);
    return id.serial == serial_ && object && object->isKindOf(cls);
  };
  if (!is(namedObjects_, VdDbDictionary::desc()) || !is(linetypeTable_, VdDbLinetypeTable::desc()) ||
      !is(layerTable_, VdDbLayerTable::desc()) || !is(blockTable_, VdDbBlockTable::desc()))
    return false;
  // Every record of a table must be of the table's record class.
  for (const VdDbObjectId &tableId : {linetypeTable_, layerTable_, blockTable_}) {
    const VdDbSymbolTable *table = VdDbSymbolTable::cast(objectAt(tableId.handle));
    // The cast above cannot give null, since the tables have just been checked. Code that later
    // casts a record to its class relies on this loop.
    for (const VdDbObjectId &record : table->records())
      if (!is(record, table->recordClass())) return false;
  }
  // A drawing without both spaces is refused, as the DXF writer takes their entities without a
  // test.
  if (modelSpaceId().isNull() || paperSpaceId().isNull()) return false;
  if (!clayerName.empty()) {
    const VdDbSymbolTable *layers = VdDbSymbolTable::cast(objectAt(layerTable_.handle));
    // The result is not looked at, because the check that follows covers a name that was not
    // found.
    layers->getAt(clayerName.c_str(), clayer_);
  }
  // A current layer that does not resolve is replaced by the first layer of the table; a table
  // without layers refuses the drawing.
  if (!is(clayer_, VdDbLayerTableRecord::desc())) {
    const VdDbSymbolTable *layers = VdDbSymbolTable::cast(objectAt(layerTable_.handle));
    if (layers->records().empty()) return false;
    clayer_ = layers->records().front();
  }
  // The map is ordered by handle, so its last key is the highest in use. With highest handle 47
  // and a seed of 32, the seed becomes 48, and new objects do not collide with old ones.
  if (!objects_.empty() && objects_.rbegin()->first >= handseed_) handseed_ = objects_.rbegin()->first + 1;
  return true;
}

// The bytes are complete before the file is replaced, and the database takes the new name only
// after that has worked, so a failed save leaves both the old file and the old name.
VdStatus VdDbDatabase::saveAs(const char16_t *path) {
  std::vector<uint8_t> bytes;
  if (VdStatus s = writeDwgBytes(&bytes); s != Vd_eOk) return s;
  if (VdStatus s = VdWriteFileReplacing(path, bytes.data(), bytes.size()); s != Vd_eOk) return s;
  fileName_ = path;
  return Vd_eOk;
}

VdStatus VdDbDatabase::readDwgFile(const char16_t *path) {
  std::string bytes;
  // A file that cannot be read answers differently from one whose contents are wrong, and the
  // database is not touched.
  if (!VdReadWholeFile(path, &bytes)) return Vd_eFileAccess;
  VdStatus s = readDwgBytes(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
  if (s == Vd_eOk) fileName_ = path;
  return s;
}

// ---- DXF ------------------------------------------------------------------------------------------

namespace {

void Section(VdDxfFiler *f, const char16_t *name) {
  f->writeString(0, u"SECTION");
  f->writeString(2, name);
}

void EndSection(VdDxfFiler *f) { f->writeString(0, u"ENDSEC"); }

// The DXF name an object is written under.
std::u16string DxfNameOf(const VdDbObject *object) { return VdDbClassInfoOf(object).dxfName; }

}  // namespace

// Collects the groups in one filer and turns them into text at the very end, so text keeps its old
// value when an object fails to write.
VdStatus VdDbDatabase::writeDxfText(std::string *text) const {
  auto *self = const_cast<VdDbDatabase *>(this);
  VdDxfFiler f(self);
  // The application table names every application whose extended data an object carries (the
  // hyperlinks' own among them), as readers expect. Its handles follow the drawing's own; the seed
  // written lies past them, and reading the table gives them back.
  std::vector<std::u16string> apps = regApps_;
  // One live object with a hyperlink is enough to need the application's name, so the search ends
  // there.
  for (const auto &entry : objects_)
    if (!entry.second->isErased() && !entry.second->hyperlinks_.empty()) {
      if (!vdIsApplicationRegistered(this, kHyperlinkApp)) apps.emplace_back(kHyperlinkApp);
      break;
    }
  const uint64_t appTable = handseed_;
  Section(&f, u"HEADER");
  f.writeString(9, u"$ACADVER");
  f.writeString(1, u"AC1021");
  f.writeString(9, u"$HANDSEED");
  // With seed 100 and two applications, the table gets handle 100, its records 101 and 102, and
  // the seed written is 103. Without applications the seed is written as it stands.
  f.writeHandle(5, apps.empty() ? handseed_ : handseed_ + apps.size() + 1);
  f.writeString(9, u"$ANGBASE");
  f.writeDouble(50, VdDxfDegreesFromRadians(angbase_));
  f.writeString(9, u"$ANGDIR");
  f.writeInt16(70, angdir_ ? 1 : 0);
  f.writeString(9, u"$CLAYER");
  // DXF names the current layer instead of giving its handle; layer "0" stands in when the id does
  // not lead to a layer.
  const VdDbLayerTableRecord *clayer = VdDbLayerTableRecord::cast(objectAt(clayer_.handle));
  f.writeString(8, clayer ? clayer->getName() : u"0");
  f.writeString(9, u"$LTSCALE");
  f.writeDouble(40, ltscale_);
  f.writeString(9, u"$TILEMODE");
  // The variable is 1 when model space is current, the reverse of the member.
  f.writeInt16(70, paperSpaceCurrent_ ? 0 : 1);
  EndSection(&f);

  std::vector<const VdDbObject *> live;
  for (const auto &entry : objects_)
    if (!entry.second->isErased()) live.push_back(entry.second);
  Section(&f, u"CLASSES");
  for (const auto &[name, cls] : FileClasses(live)) {
    int32_t count = 0;
    // Proxies count under the class they are written as, because the same class information is
    // compared.
    for (const VdDbObject *object : live) count += VdDbClassInfoOf(object).className == name;
    f.writeString(0, u"CLASS");
    // readDxfText takes these seven groups by position and refuses a CLASS with another number of
    // them, so neither their order nor their count may change alone.
    f.writeString(1, cls.first.dxfName);
    f.writeString(2, cls.first.className);
    f.writeString(3, cls.first.appName);
    f.writeInt32(90, cls.first.proxyFlags);
    f.writeInt32(91, count);
    f.writeInt16(280, 0);
    f.writeInt16(281, cls.second ? 1 : 0);
  }
  EndSection(&f);

  Section(&f, u"TABLES");
  const std::pair<const char16_t *, VdDbObjectId> tables[] = {
      {u"LTYPE", linetypeTable_}, {u"LAYER", layerTable_}, {u"BLOCK_RECORD", blockTable_}};
  for (const auto &[name, tableId] : tables) {
    const VdDbSymbolTable *table = VdDbSymbolTable::cast(objectAt(tableId.handle));
    if (!table) return Vd_eBadDrawingFile;
    std::vector<const VdDbObject *> records;
    // Erased records are dropped before the count is written, so the 70 group agrees with the
    // records that follow.
    for (const VdDbObjectId &id : table->records())
      if (const VdDbObject *r = objectAt(id.handle); r && !r->isErased()) records.push_back(r);
    f.writeString(0, u"TABLE");
    f.writeString(2, name);
    f.writeHandle(5, table->handle());
    f.writeObjectId(330, VdDbObjectId());
    f.writeString(100, u"AcDbSymbolTable");
    f.writeInt16(70, int16_t(records.size()));
    for (const VdDbObject *record : records) {
      // The table's name doubles as the type of its records, and the reader compares it with the
      // record class's DXF name.
      f.writeString(0, name);
      if (VdStatus s = record->dxfOutFields(&f); s != Vd_eOk) return s;
    }
    f.writeString(0, u"ENDTAB");
  }
  // No objects stand behind this table, so its groups are written by hand, with the handles set
  // aside above.
  if (!apps.empty()) {
    f.writeString(0, u"TABLE");
    f.writeString(2, u"APPID");
    f.writeHandle(5, appTable);
    f.writeObjectId(330, VdDbObjectId());
    f.writeString(100, u"AcDbSymbolTable");
    f.writeInt16(70, int16_t(apps.size()));
    for (size_t i = 0; i < apps.size(); ++i) {
      f.writeString(0, u"APPID");
      // Records take the handles after the table's own, in list order; the reader relies on the
      // run having no gaps when it restores the seed.
      f.writeHandle(5, appTable + 1 + i);
      f.writeHandle(330, appTable);
      f.writeString(100, u"AcDbSymbolTableRecord");
      f.writeString(100, u"AcDbRegAppTableRecord");
      f.writeString(2, apps[i]);
      f.writeInt16(70, 0);
    }
    f.writeString(0, u"ENDTAB");
  }
  EndSection(&f);

  const VdDbObjectId model = modelSpaceId(), paper = paperSpaceId();
  // Writes the live entities of one block in the block's order, each followed by its extended
  // data. It serves both the BLOCKS and the ENTITIES section, and the block must not be null.
  auto writeEntities = [&](const VdDbBlockTableRecord *block) -> VdStatus {
    for (const VdDbObjectId &id : block->entities()) {
      const VdDbObject *entity = objectAt(id.handle);
      if (!entity || entity->isErased()) continue;
      f.writeString(0, DxfNameOf(entity));
      if (VdStatus s = entity->dxfOutFields(&f); s != Vd_eOk) return s;
      writeXDataGroups(entity, &f);
    }
    return Vd_eOk;
  };
  Section(&f, u"BLOCKS");
  const VdDbSymbolTable *blocks = VdDbSymbolTable::cast(objectAt(blockTable_.handle));
  for (const VdDbObjectId &id : blocks->records()) {
    const VdDbBlockTableRecord *block = VdDbBlockTableRecord::cast(objectAt(id.handle));
    if (!block || block->isErased()) continue;
    // The id given here is that of the block's table record, by which the reader finds the block
    // the entities belong to.
    f.writeMarkerHead(u"BLOCK", block->beginHandle(), id, u"0");
    f.writeString(100, u"AcDbBlockBegin");
    f.writeString(2, block->getName());
    // An anonymous block ("*U<n>") says so in its flags, as the host writes it.
    f.writeInt16(70, int16_t(block->getName().rfind(u"*U", 0) == 0 ? 1 : 0));
    f.writePoint3d(10, VdGePoint3d());
    f.writeString(3, block->getName());
    f.writeString(1, u"");
    // The two spaces appear here as empty blocks, since their entities go into the ENTITIES
    // section; writing them in both would give two objects the same handle.
    if (id != model && id != paper)
      if (VdStatus s = writeEntities(block); s != Vd_eOk) return s;
    f.writeMarkerHead(u"ENDBLK", block->endHandle(), id, u"0");
    f.writeString(100, u"AcDbBlockEnd");
  }
  EndSection(&f);

  Section(&f, u"ENTITIES");
  // Reading keeps the order within each space, because entities join their block as they come in
  // the file.
  for (const VdDbObjectId &space : {model, paper})
    if (VdStatus s = writeEntities(VdDbBlockTableRecord::cast(objectAt(space.handle))); s != Vd_eOk) return s;
  EndSection(&f);

  Section(&f, u"OBJECTS");
  std::vector<const VdDbObject *> others;
  // The reader takes the first object of this section as the named-object dictionary, so it is put
  // in front and skipped in the loop.
  others.push_back(objectAt(namedObjects_.handle));
  for (const VdDbObject *object : live) {
    // Entities, tables and table records have been written in the sections above.
    if (object == others.front() || VdDbEntity::cast(object) || VdDbSymbolTable::cast(object) ||
        VdDbSymbolTableRecord::cast(object))
      continue;
    others.push_back(object);
  }
  for (const VdDbObject *object : others) {
    f.writeString(0, DxfNameOf(object));
    if (VdStatus s = object->dxfOutFields(&f); s != Vd_eOk) return s;
  }
  EndSection(&f);
  f.writeString(0, u"EOF");
  // One check at the end covers the groups written directly to the filer, whose calls above are
  // not tested one by one.
  if (f.filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  *text = VdDxfGroupsToText(f.groups());
  return Vd_eOk;
}

namespace {

// One object's run of groups: from its "0" group (not included) to the next.
struct Run {
  std::u16string type;
  size_t first, end;  // groups [first, end)
};

}  // namespace

// Cuts the groups into runs, walks the runs by section to make the objects, then fills them once
// the handles can be resolved. A section, table or block in the wrong place clears ok, which stops
// the walk and in the end empties the database.
VdStatus VdDbDatabase::readDxfText(const std::string &text) {
  if (!objects_.empty()) return Vd_eInvalidInput;
  std::vector<VdDxfGroup> groups;
  if (!VdDxfTextToGroups(text, &groups)) return Vd_eBadDrawingFile;

  // Split into runs at every "0" group; VERTEX and SEQEND runs join the run before them.
  std::vector<Run> runs;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (groups[i].code != 0) {
      // A group before the first 0 group belongs to nothing and refuses the text.
      if (runs.empty()) return Vd_eBadDrawingFile;
      continue;
    }
    // A polyline reads its vertices itself, so their groups must stay inside its run instead of
    // starting new objects.
    if ((groups[i].text == u"VERTEX" || groups[i].text == u"SEQEND") && !runs.empty()) continue;
    if (!runs.empty()) runs.back().end = i;
    // The end is first set to the end of the text and pulled back when the next run starts. For
    // SECTION at 0, a name at 1, LINE at 2 with groups 3 and 4, and ENDSEC at 5, the runs are [1,
    // 2), [3, 5) and [6, 6).
    runs.push_back(Run{groups[i].text, i + 1, groups.size()});
  }

  std::map<std::u16string, std::pair<VdProxyClassInfo, bool>> classes;  // by DXF name
  std::map<std::u16string, VdDxfGroup> header;
  struct Pending {
    VdDbObject *object;
    size_t first, end;
    uint64_t block;  // an entity's block (its owner), 0 for other objects
  };
  std::vector<Pending> pending;
  bool ok = true;
  // Empty means outside a section; together with table, inAppTable and currentBlock it is the
  // state of the walk.
  std::u16string section;
  VdDbSymbolTable *table = nullptr;
  VdDbBlockTableRecord *currentBlock = nullptr;
  bool firstObject = true;
  // The application table: no objects of its own, its names registered.
  bool inAppTable = false;
  uint64_t appTable = 0, appRecords = 0;
  // Gives null past the end of the run, so a short run is noticed instead of reading into the next
  // object.
  auto groupAt = [&](const Run &r, size_t k) -> const VdDxfGroup * {
    return r.first + k < r.end ? &groups[r.first + k] : nullptr;
  };
  // The handle counts only as the first group of the run; otherwise the answer is 0.
  auto handleOf = [&](const Run &r) -> uint64_t {
    const VdDxfGroup *g = groupAt(r, 0);
    return g && g->code == 5 ? uint64_t(g->integer) : 0;
  };
  auto ownerOf = [&](const Run &r) -> uint64_t {
    for (size_t k = r.first; k < r.end; ++k)
      if (groups[k].code == 330) {
        // The owner is the 330 after any reactor block.
        if (k > r.first && groups[k - 1].code == 102 && groups[k - 1].text == u"{ACAD_REACTORS") {
          while (k < r.end && groups[k].code != 102) ++k;
          continue;
        }
        return uint64_t(groups[k].integer);
      }
    return 0;
  };
  // Takes charge of the object: it is deleted here when the database does not accept it. A null
  // object counts as a failure, so the result of makeObject can be passed in directly.
  auto adopt = [&](VdDbObject *object, const Run &r, uint64_t block) {
    if (!object || insertObject(object, handleOf(r)) != Vd_eOk) {
      delete object;
      return false;
    }
    pending.push_back(Pending{object, r.first, r.end, block});
    return true;
  };
  // Chooses the class for a run. A name from the CLASSES section comes first, then POLYLINE, then
  // the built-in classes. The entity argument says what the section may hold, so a class of the
  // other kind gives null and refuses the text.
  auto makeObject = [&](const Run &r, bool entity) -> VdDbObject * {
    const std::u16string &dxfName = r.type;
    auto custom = classes.find(dxfName);
    if (custom != classes.end()) {
      const VdRxClass *cls = vdrxClassByName(custom->second.first.className.c_str());
      if (VdRxObject *made = cls ? cls->create() : nullptr) {
        if (VdDbObject *object = VdDbObject::cast(made); object && IsEntityClass(cls) == entity) return object;
        delete made;
        return nullptr;
      }
      // The class is not registered or creates nothing, so the file's own entity flag decides
      // which proxy is made.
      if (custom->second.second != entity) return nullptr;
      if (entity) {
        auto *proxy = new VdDbProxyEntity();
        proxy->setOriginalClass(custom->second.first);
        return proxy;
      }
      auto *proxy = new VdDbProxyObject();
      proxy->setOriginalClass(custom->second.first);
      return proxy;
    }
    // 2D and 3D polylines and polygon meshes share their DXF name: the run's subclass marker tells them
    // apart.
    if (entity && dxfName == u"POLYLINE") {
      // A polyline with neither marker is taken as a 3D one.
      for (size_t k = r.first; k < r.end; ++k) {
        if (groups[k].code == 100 && groups[k].text == u"AcDb2dPolyline") return new VdDb2dPolyline();
        if (groups[k].code == 100 && groups[k].text == u"AcDbPolygonMesh") return new VdDbPolygonMesh();
      }
      return new VdDb3dPolyline();
    }
    for (const VdRxClass *cls : vdrxClasses())
      if (!cls->isCustom() && cls->dxfName() == dxfName && IsEntityClass(cls) == entity) {
        VdRxObject *made = cls->create();
        if (VdDbObject *object = VdDbObject::cast(made)) return object;
        delete made;
        return nullptr;
      }
    return nullptr;
  };

  for (size_t i = 0; i < runs.size() && ok; ++i) {
    const Run &r = runs[i];
    if (r.type == u"SECTION") {
      const VdDxfGroup *name = groupAt(r, 0);
      // Sections do not nest: the one before must have been closed.
      ok = section.empty() && name && name->code == 2;
      if (ok) section = name->text;
      // The header's variables follow in the same run: pairs of a 9 group and its value.
      for (size_t k = r.first + 1; ok && section == u"HEADER" && k < r.end; k += 2) {
        // The loop steps two groups at a time, so a name without a value, or a value where a name
        // should be, refuses the text. A repeated variable keeps its last value.
        ok = groups[k].code == 9 && k + 1 < r.end;
        if (ok) header[groups[k].text] = groups[k + 1];
      }
      continue;
    }
    if (r.type == u"ENDSEC") {
      // Tested before the name is cleared; an open table, application table or block at this point
      // means its end is missing.
      ok = !section.empty() && !table && !inAppTable && !currentBlock;
      section.clear();
      continue;
    }
    if (r.type == u"EOF") {
      // Nothing may follow EOF, and a section still open there refuses the text.
      ok = section.empty() && i + 1 == runs.size();
      break;
    }
    if (section == u"HEADER") {
      ok = false;  // the header holds no objects
    } else if (section == u"CLASSES") {
      ok = r.type == u"CLASS" && r.end - r.first == 7;
      if (ok) {
        // The class name is the second group and the DXF name the first, so the first two are
        // swapped on the way in.
        VdProxyClassInfo info{groups[r.first + 1].text, groups[r.first].text, groups[r.first + 2].text,
                              int32_t(groups[r.first + 3].integer)};
        classes[info.dxfName] = {info, groups[r.first + 6].integer != 0};
      }
    } else if (section == u"TABLES") {
      if (r.type == u"TABLE" && groupAt(r, 0) && groupAt(r, 0)->text == u"APPID") {
        // Tested ahead of the ordinary tables. A second application table is refused, because
        // appTable is nonzero after the first.
        ok = !table && !inAppTable && !appTable && groupAt(r, 1) && groupAt(r, 1)->code == 5;
        inAppTable = ok;
        if (ok) appTable = uint64_t(groupAt(r, 1)->integer);
      } else if (inAppTable) {
        ok = r.type == u"APPID" || r.type == u"ENDTAB";
        // ENDTAB ends the application table here, so the ordinary ENDTAB branch, which wants an
        // open table, is not reached for it.
        inAppTable = r.type == u"APPID";
        const VdDxfGroup *name = nullptr;
        for (size_t k = r.first; ok && inAppTable && k < r.end; ++k)
          if (groups[k].code == 2) name = &groups[k];
        if (ok && inAppTable) {
          ok = name && !name->text.empty();
          // The hyperlink application is not registered: writeDxfText adds its name whenever an
          // object needs it.
          if (ok && name->text != kHyperlinkApp && !vdIsApplicationRegistered(this, name->text.c_str()))
            regApps_.push_back(name->text);
          // Counted even when the name is not registered, since the record used up a handle that
          // the seed check at the end must allow for.
          ++appRecords;
        }
      } else if (r.type == u"TABLE") {
        const VdDxfGroup *name = groupAt(r, 0);
        ok = !table && name && name->code == 2;
        if (!ok) break;
        // A table of another name yields null and refuses the text.
        VdDbSymbolTable *made = name->text == u"LTYPE"        ? static_cast<VdDbSymbolTable *>(new VdDbLinetypeTable())
                                : name->text == u"LAYER"      ? static_cast<VdDbSymbolTable *>(new VdDbLayerTable())
                                : name->text == u"BLOCK_RECORD" ? static_cast<VdDbSymbolTable *>(new VdDbBlockTable())
                                                              : nullptr;
        const VdDxfGroup *h = groupAt(r, 1);
        // The handle must be the second group, right behind the name, as writeDxfText puts it. The
        // table is inserted directly and not kept for the second pass, so its remaining groups are
        // not read.
        ok = made && h && h->code == 5 && insertObject(made, uint64_t(h->integer)) == Vd_eOk;
        if (!ok) {
          delete made;
          break;
        }
        table = made;
        VdDbObjectId &root = name->text == u"LTYPE" ? linetypeTable_ : name->text == u"LAYER" ? layerTable_ : blockTable_;
        root = table->objectId();
      } else if (r.type == u"ENDTAB") {
        ok = table != nullptr;
        table = nullptr;
      } else {
        // A record must be of the type of the open table, so a layer inside the line-type table is
        // refused.
        ok = table && r.type == table->recordClass()->dxfName();
        VdRxObject *made = ok ? table->recordClass()->create() : nullptr;
        ok = ok && adopt(VdDbObject::cast(made), r, 0);
        // Records join their table at once, in file order, while their contents wait for the
        // second pass.
        if (ok) table->records_.push_back(pending.back().object->objectId());
      }
    } else if (section == u"BLOCKS") {
      if (r.type == u"BLOCK") {
        ok = !currentBlock;
        // The block is found through its owner, a block record made from the TABLES section, so
        // that section has to come first.
        currentBlock = ok ? VdDbBlockTableRecord::cast(objectAt(ownerOf(r))) : nullptr;
        ok = currentBlock != nullptr;
        if (ok) currentBlock->beginHandle_ = handleOf(r);
      } else if (r.type == u"ENDBLK") {
        // The end must name the same block as the beginning.
        ok = currentBlock && ownerOf(r) == currentBlock->handle();
        if (ok) currentBlock->endHandle_ = handleOf(r);
        currentBlock = nullptr;
      } else {
        // Entities inside a block are tied to the open block, whatever owner they give; the second
        // pass compares the two.
        ok = currentBlock && adopt(makeObject(r, true), r, currentBlock->handle());
      }
    } else if (section == u"ENTITIES") {
      // No block is open here, so the owner group decides between model and paper space.
      ok = adopt(makeObject(r, true), r, ownerOf(r));
    } else if (section == u"OBJECTS") {
      ok = adopt(makeObject(r, false), r, 0);
      if (ok && firstObject) namedObjects_ = pending.back().object->objectId();
      firstObject = false;
    } else {
      ok = false;  // groups outside any section
    }
  }
  // A text that ends without EOF is refused, even if its sections were complete.
  ok = ok && !runs.empty() && runs.back().type == u"EOF" && section.empty();

  // Pass 2: fill in file order; entities join their blocks.
  VdDxfFiler filer(this);
  for (const Pending &p : pending) {
    if (!ok) break;
    // A copy, as takeXDataGroups moves groups out of the list it is given.
    std::vector<VdDxfGroup> own(groups.begin() + ptrdiff_t(p.first), groups.begin() + ptrdiff_t(p.end));
    // Has to come before the filling: the object reads its own groups and must end exactly at the
    // last one, so extended data left in would fail it.
    ok = takeXDataGroups(p.object, &own);
    filer.setGroups(std::move(own));
    ok = ok && fillObject(p.object, &filer) == Vd_eOk && filer.atEnd() && filer.filerStatus() == VdDxf_Ok;
    if (ok && VdDbEntity::cast(p.object)) {
      VdDbBlockTableRecord *block = VdDbBlockTableRecord::cast(objectAt(p.block));
      // The owner the object has read must be the block the first pass found, so an entity cannot
      // be listed in one block and owned by another.
      ok = block && p.object->ownerId().handle == p.block;
      if (ok) block->entities_.push_back(p.object->objectId());
    }
  }
  if (ok) {
    auto value = [&](const char16_t *name) -> const VdDxfGroup * {
      auto it = header.find(name);
      return it == header.end() ? nullptr : &it->second;
    };
    // A variable that is absent or has a value of another kind is passed over, and the member
    // stays as it was.
    if (const VdDxfGroup *g = value(u"$ANGBASE"); g && g->code == 50) angbase_ = VdDxfRadiansFromDegrees(g->real);
    if (const VdDxfGroup *g = value(u"$ANGDIR"); g && g->code == 70) angdir_ = g->integer != 0;
    if (const VdDxfGroup *g = value(u"$LTSCALE"); g && g->code == 40) ltscale_ = g->real;
    if (const VdDxfGroup *g = value(u"$TILEMODE"); g && g->code == 70) paperSpaceCurrent_ = g->integer == 0;
    if (const VdDxfGroup *g = value(u"$HANDSEED"); g && g->code == 5) handseed_ = uint64_t(g->integer);
    // Undoes the handles set aside for the application table: with table 100 and two records, a
    // seed of 103 goes back to 100, so saving and reading again does not push the seed up. Another
    // seed is kept.
    if (appTable && handseed_ == appTable + appRecords + 1) handseed_ = appTable;
    const VdDxfGroup *clayer = value(u"$CLAYER");
    // Without a usable current-layer variable, layer "0" is looked for. This comes after the seed
    // is set, because it may have to raise it.
    ok = bindRootsAfterReading(clayer && clayer->code == 8 ? clayer->text : u"0");
  }
  if (!ok) {
    clear();
    handseed_ = 1;
    return Vd_eBadDrawingFile;
  }
  return Vd_eOk;
}

// Unlike saveAs, this leaves the database's file name alone.
VdStatus VdDbDatabase::dxfOut(const char16_t *path) {
  std::string text;
  if (VdStatus s = writeDxfText(&text); s != Vd_eOk) return s;
  return VdWriteFileReplacing(path, text.data(), text.size());
}

VdStatus VdDbDatabase::dxfIn(const char16_t *path) {
  std::string text;
  if (!VdReadWholeFile(path, &text)) return Vd_eFileAccess;
  VdStatus s = readDxfText(text);
  // The database takes the name only when the text has been read completely.
  if (s == Vd_eOk) fileName_ = path;
  return s;
}
