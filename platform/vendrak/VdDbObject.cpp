/*
** Drawing objects of the host stand-in: the open and close protocol, persistent reactors, the base
** filing of objects and entities, and transient names.
*/
#include "platform/vendrak/VdDbObject.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <memory>

// Lets several callers share one pointer to a drawing object under an open and close protocol, and
// files its data. vdbOpenObject turns an id into the object and counts a reader or sets the write
// or notify flag. Setters such as setLayer pass through assertWriteEnabled, which marks the object
// changed; ending the write through endWrite then tells the persistent reactors and after them the
// transient ones. Undo images are asked for as a write begins, before the caller can alter
// anything. The filing methods write and read their fields in one matching order, base class
// first, and clone is built on that round trip.
VD_DEFINE_MEMBERS(VdDbObject, VdRxObject, u"")
VD_DEFINE_MEMBERS(VdDbEntity, VdDbObject, u"")

VdDbObject::~VdDbObject() = default;

namespace {

// The transient reactors of every object, in the order added.
std::vector<std::pair<VdDbObjectId, VdDbObjectReactor *>> &TransientReactors() {
  // One list serves all objects and is built on first use. It holds plain pointers and does not
  // own the reactors.
  static std::vector<std::pair<VdDbObjectId, VdDbObjectReactor *>> reactors;
  return reactors;
}

}  // namespace

VdDbObjectReactor::~VdDbObjectReactor() {
  // Drops the reactor's entries for every object at once, so no later notification calls through a
  // pointer to a deleted reactor.
  std::erase_if(TransientReactors(), [this](const auto &entry) { return entry.second == this; });
}
void VdDbObjectReactor::modified(const VdDbObject *) {}
void VdDbObjectReactor::modifyUndone(const VdDbObject *) {}

VdStatus VdDbObject::addReactor(VdDbObjectReactor *reactor) {
  if (!reactor) return Vd_eInvalidInput;
  // Entries are keyed by object id, and objects outside a database all share the null id, so they
  // could not be told apart in the list.
  if (!database_) return Vd_eNotInDatabase;
  if (!writer_) return Vd_eNotOpenForWrite;
  const VdDbObjectId id = objectId();
  for (const auto &entry : TransientReactors())
    if (entry.first == id && entry.second == reactor) return Vd_eOk;
  TransientReactors().emplace_back(id, reactor);
  return Vd_eOk;
}

VdStatus VdDbObject::removeReactor(VdDbObjectReactor *reactor) {
  // No write open is needed here, unlike in addReactor, so a reactor can detach itself from inside
  // its own callback.
  const VdDbObjectId id = objectId();
  const size_t removed = std::erase_if(
      TransientReactors(), [&](const auto &entry) { return entry.first == id && entry.second == reactor; });
  return removed ? Vd_eOk : Vd_eKeyNotFound;
}

std::vector<VdDbObjectReactor *> VdDbObject::transientReactors() const {
  std::vector<VdDbObjectReactor *> found;
  if (!database_) return found;
  const VdDbObjectId id = objectId();
  for (const auto &entry : TransientReactors())
    if (entry.first == id) found.push_back(entry.second);
  return found;
}

namespace {

// Calls tell on each transient reactor of object still added when its turn comes.
template <typename Tell>
void TellTransientReactors(const VdDbObject *object, Tell tell) {
  // The loop walks a copy because a callback may add or remove reactors and so change the shared
  // list. Looking the reactor up again before its call skips one that an earlier callback removed
  // or deleted; one added during the round is not told until the next.
  const std::vector<VdDbObjectReactor *> reactors = object->transientReactors();
  for (VdDbObjectReactor *reactor : reactors) {
    const std::vector<VdDbObjectReactor *> now = object->transientReactors();
    if (std::find(now.begin(), now.end(), reactor) != now.end()) tell(reactor);
  }
}

}  // namespace

void VdDbObject::notifyModifyUndone() const {
  TellTransientReactors(this, [this](VdDbObjectReactor *r) { r->modifyUndone(this); });
}

VdDbObjectId VdDbObject::objectId() const {
  return database_ ? VdDbObjectId{database_->serial(), handle_} : VdDbObjectId{};
}

VdStatus VdDbObject::setOwnerId(const VdDbObjectId &owner) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  ownerId_ = owner;
  return Vd_eOk;
}

VdStatus VdDbObject::assertWriteEnabled() {
  // An object without a database passes without any open, which lets a new object or a clone be
  // filled by its setters. Setting modified_ is what makes endWrite notify, so a setter that gets
  // this far counts as a change even if it stores the same value.
  if (database_ && !writer_) return Vd_eNotOpenForWrite;
  modified_ = true;
  return Vd_eOk;
}

void VdDbObject::notifyReactors() {
  // Copied because writer_ is already off: a reactor may reopen this object for write and change
  // the list while the loop runs.
  const std::vector<VdDbObjectId> reactors = reactors_;
  for (const VdDbObjectId &id : reactors) {
    VdDbObject *reactor = nullptr;
    if (vdbOpenObject(reactor, id, VdOpenMode::kForNotify) != Vd_eOk) continue;  // erased, missing or busy
    reactor->modified(this);
    if (reactor->writer_) reactor->endWrite();  // upgraded from notify and not downgraded again
    reactor->notify_ = false;
  }
  TellTransientReactors(this, [this](VdDbObjectReactor *r) { r->modified(this); });
}

VdStatus VdDbObject::endWrite() {
  // Both flags go down before anyone is told. With writer_ off, a reactor can open this object to
  // read its new state. With modified_ off, a later upgradeOpen or upgradeFromNotify starts from
  // an unchanged state, as neither of them clears the flag itself.
  writer_ = false;
  if (modified_) {
    modified_ = false;
    notifyReactors();
  }
  return Vd_eOk;
}

VdStatus VdDbObject::close() {
  // The write comes first because an object upgraded from notify carries both flags: this close
  // ends the write, and the notify open stays until it is ended in turn.
  if (writer_) return endWrite();
  if (readers_ > 0) {
    --readers_;
    return Vd_eOk;
  }
  if (notify_) {
    notify_ = false;
    return Vd_eOk;
  }
  return Vd_eNotOpen;
}

VdStatus VdDbObject::upgradeOpen() {
  if (writer_) return Vd_eOk;
  if (readers_ == 0) return Vd_eNotOpen;
  // The single reader is taken to be the caller. With a second one, the upgrade would let data
  // change under somebody still reading it.
  if (readers_ > 1) return Vd_eWasOpenForRead;
  if (notify_) return Vd_eWasOpenForNotify;
  // The read open is traded for the write open, so the caller still owes just one close().
  readers_ = 0;
  writer_ = true;
  if (database_) database_->recordUndoImage(this);
  return Vd_eOk;
}

VdStatus VdDbObject::downgradeOpen() {
  if (!writer_) return Vd_eNotOpen;
  // The reactors run before the new read is counted, so the object then has neither this write nor
  // this read on it.
  endWrite();
  ++readers_;
  return Vd_eOk;
}

VdStatus VdDbObject::upgradeFromNotify() {
  if (!notify_ || writer_) return Vd_eNotOpen;
  if (readers_ > 0) return Vd_eWasOpenForRead;
  // notify_ stays set beside writer_, which is what lets downgradeToNotify end the write and fall
  // back to the notify open.
  writer_ = true;
  if (database_) database_->recordUndoImage(this);
  return Vd_eOk;
}

VdStatus VdDbObject::downgradeToNotify() {
  if (!writer_ || !notify_) return Vd_eNotOpen;
  return endWrite();
}

VdStatus VdDbObject::erase(bool erasing) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  // Asking for the state the object is already in succeeds without calling subErase. The object
  // has been marked changed by then, so closing it notifies its reactors all the same.
  if (erased_ == erasing) return Vd_eOk;
  // The slot still sees the old erased_ value, and a refusal leaves that value in place.
  if (VdStatus s = subErase(erasing); s != Vd_eOk) return s;
  erased_ = erasing;
  return Vd_eOk;
}

VdStatus VdDbObject::subErase(bool) { return Vd_eOk; }

// Watching is no change of the object's data: attaching or removing a reactor notifies nobody (a
// reactor that heard of its own attachment would react to a change that never happened).
VdStatus VdDbObject::addPersistentReactor(const VdDbObjectId &reactor) {
  if (reactor.isNull()) return Vd_eNullObjectId;
  // Tests writer_ directly, since assertWriteEnabled would also set modified_ and make the close
  // notify.
  if (database_ && !writer_) return Vd_eNotOpenForWrite;
  if (!hasPersistentReactor(reactor)) reactors_.push_back(reactor);
  return Vd_eOk;
}

VdStatus VdDbObject::removePersistentReactor(const VdDbObjectId &reactor) {
  if (database_ && !writer_) return Vd_eNotOpenForWrite;
  auto it = std::find(reactors_.begin(), reactors_.end(), reactor);
  if (it == reactors_.end()) return Vd_eKeyNotFound;
  reactors_.erase(it);
  return Vd_eOk;
}

bool VdDbObject::hasPersistentReactor(const VdDbObjectId &reactor) const {
  return std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end();
}

void VdDbObject::modified(const VdDbObject *) {}

VdStatus VdDbObject::setXData(const char16_t *appName, const std::vector<XDataItem> &items) {
  if (!appName || !*appName) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  auto it = std::find_if(xdata_.begin(), xdata_.end(),
                         [appName](const auto &entry) { return WStrICmp(entry.first.c_str(), appName) == 0; });
  // The old entry is removed, not overwritten, so new items go to the end under the new spelling:
  // with entries A and B, setting "a" leaves B and a. An empty list stops after the removal.
  if (it != xdata_.end()) xdata_.erase(it);
  if (!items.empty()) xdata_.emplace_back(appName, items);
  return Vd_eOk;
}

std::vector<VdDbObject::XDataItem> VdDbObject::xData(const char16_t *appName) const {
  for (const auto &entry : xdata_)
    if (appName && WStrICmp(entry.first.c_str(), appName) == 0) return entry.second;
  return {};
}

VdStatus VdDbObject::addHyperlink(const char16_t *name) {
  if (!name) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  hyperlinks_.emplace_back(name);
  return Vd_eOk;
}

VdStatus VdDbObject::dwgOutFields(VdDwgFiler *filer) const {
  filer->writeSoftPointerId(u"Owner", ownerId_);
  // The count goes ahead of the ids, because dwgInFields has to know how many to read.
  filer->writeInt32(u"ReactorCount", int32_t(reactors_.size()));
  for (const VdDbObjectId &id : reactors_) filer->writeSoftPointerId(u"Reactor", id);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbObject::dwgInFields(VdDwgFiler *filer) {
  VdDbObjectId owner;
  int32_t count = 0;
  filer->readSoftPointerId(u"Owner", &owner);
  filer->readInt32(u"ReactorCount", &count);
  // Bounded by what is left: each reactor is one more value.
  if (count < 0 || size_t(count) > filer->values().size() - filer->position()) return Vd_eDwgFilerError;
  // Sized only after the check above. With 10 values and the position at 2, 8 are left, so a count
  // of 9 has already been refused and a bad count cannot ask for a huge allocation.
  std::vector<VdDbObjectId> reactors(static_cast<size_t>(count));
  for (VdDbObjectId &id : reactors) filer->readSoftPointerId(u"Reactor", &id);
  if (filer->filerStatus() != VdFiler_Ok) return Vd_eDwgFilerError;
  // Stored only once every read has succeeded, so a failed read leaves the old owner and reactors.
  ownerId_ = owner;
  reactors_ = std::move(reactors);
  return Vd_eOk;
}

VdStatus VdDbObject::dxfOutFields(VdDxfFiler *filer) const {
  filer->writeHandle(5, handle_);
  // Reactors and owner both use group 330, so the enclosing 102 groups are what tells them apart.
  // The block is left out when there are no reactors, and dxfInFields accepts that by looking
  // ahead for a 102.
  if (!reactors_.empty()) {
    filer->writeString(102, u"{ACAD_REACTORS");
    for (const VdDbObjectId &id : reactors_) filer->writeObjectId(330, id);
    filer->writeString(102, u"}");
  }
  filer->writeObjectId(330, ownerId_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbObject::dxfInFields(VdDxfFiler *filer) {
  VdDxfGroup handle;
  // The handle group has to come first, but its value is not taken over: the object keeps the
  // handle it has.
  if (filer->readGroup(&handle) != VdDxf_Ok || handle.code != 5) return Vd_eDwgFilerError;
  std::vector<VdDbObjectId> reactors;
  VdDxfGroup open;
  if (filer->nextCodeIs(102)) {
    filer->readGroup(&open);
    if (open.text != u"{ACAD_REACTORS") return Vd_eDwgFilerError;
    while (filer->nextCodeIs(330)) {
      VdDbObjectId id;
      filer->readObjectId(330, &id);
      reactors.push_back(id);
    }
    std::u16string close;
    if (filer->readString(102, &close) != VdDxf_Ok || close != u"}") return Vd_eDwgFilerError;
  }
  VdDbObjectId owner;
  filer->readObjectId(330, &owner);
  if (filer->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  ownerId_ = owner;
  reactors_ = std::move(reactors);
  return Vd_eOk;
}

VdRxObject *VdDbObject::clone() const {
  // isA() gives the run-time class and the filing calls are virtual, so a derived entity is copied
  // as itself with the data it files. On a failure the unique_ptr deletes the half-filled copy; on
  // success the caller owns the result.
  std::unique_ptr<VdRxObject> copy(isA()->create());
  VdDbObject *object = VdDbObject::cast(copy.get());
  if (!object) return nullptr;
  VdDwgFiler filer(database_);
  if (dwgOutFields(&filer) != Vd_eOk) return nullptr;
  // Reading has to start again from the first value written.
  filer.rewind();
  if (object->dwgInFields(&filer) != Vd_eOk) return nullptr;
  return copy.release();
}

VdCmColor VdCmColor::decoded(int32_t word) {
  // Bit 24 marks a true colour: 0x010000FF gives rgb 0x0000FF, which is red in BBGGRR order.
  // Without that bit the low 16 bits are the index, so 256 comes back as 256.
  if (uint32_t(word) & 0x01000000u) return fromTrueColor(uint32_t(word) & 0xFFFFFFu);
  return fromIndex(int16_t(word));
}

std::u16string VdDbEntity::layer() const { return vdbRecordName(layerId_); }

std::u16string VdDbEntity::linetype() const { return vdbRecordName(linetypeId_); }

VdStatus VdDbEntity::setLayer(const VdDbObjectId &layer) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  layerId_ = layer;
  return Vd_eOk;
}

namespace {

VdDbDatabase *DatabaseOf(const VdDbObject *object, VdDbDatabase *given) {
  // A given database wins, then the object's own, then the working one, so an entity not yet added
  // can still look up names. Null comes back only when the working database is the last resort and
  // there is none.
  return given ? given : object->database() ? object->database() : vdbWorkingDatabase();
}

}  // namespace

VdStatus VdDbEntity::setLayer(const char16_t *layerName) {
  VdDbDatabase *db = DatabaseOf(this, nullptr);
  if (!db) return Vd_eNotInDatabase;
  VdDbObjectId id;
  // The name is resolved before the entity is touched, so an unknown layer neither changes it nor
  // marks it changed.
  if (VdStatus s = vdbFindRecord(db->layerTableId(), layerName, &id); s != Vd_eOk) return s;
  return setLayer(id);
}

VdStatus VdDbEntity::setLinetype(const VdDbObjectId &linetype) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  linetypeId_ = linetype;
  return Vd_eOk;
}

VdStatus VdDbEntity::setLinetype(const char16_t *linetypeName) {
  VdDbDatabase *db = DatabaseOf(this, nullptr);
  if (!db) return Vd_eNotInDatabase;
  VdDbObjectId id;
  if (VdStatus s = vdbFindRecord(db->linetypeTableId(), linetypeName, &id); s != Vd_eOk) return s;
  return setLinetype(id);
}

VdStatus VdDbEntity::setColorIndex(int16_t index) {
  if (index < 0 || index > 256) return Vd_eInvalidInput;
  return setColor(VdCmColor::fromIndex(index));
}

VdStatus VdDbEntity::setColor(const VdCmColor &color) {
  // The index range is tested only when the index is in use; a true colour passes whatever its
  // index holds.
  if (!color.isTrueColor && (color.index < 0 || color.index > 256)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  color_ = color;
  return Vd_eOk;
}

VdStatus VdDbEntity::setLinetypeScale(double scale) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales;
  // scale <= 0.0 would let NaN through.
  if (!(scale > 0.0)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  linetypeScale_ = scale;
  return Vd_eOk;
}

VdStatus VdDbEntity::setLineWeight(int16_t weight) {
  if (weight < kVdLnWtByLwDefault || weight > kVdLnWtMax) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  lineWeight_ = weight;
  return Vd_eOk;
}

void VdDbEntity::setDatabaseDefaults(VdDbDatabase *database) {
  VdDbDatabase *db = DatabaseOf(this, database);
  // With no database to take defaults from, or without write access, this returns silently and all
  // fields stay as they were. One write check covers the direct assignments below.
  if (!db || assertWriteEnabled() != Vd_eOk) return;
  layerId_ = db->clayer();
  linetypeId_ = db->byLayerLinetype();
  color_ = VdCmColor::fromIndex(kVdColorByLayer);
  linetypeScale_ = db->ltscale();
  lineWeight_ = kVdLnWtByLayer;
}

VdStatus VdDbEntity::highlight() const {
  // Works on a const entity and under a read open, because highlighted_ is mutable and the object
  // is not marked changed. Each call adds an entry to the database's list, even when the state
  // stays the same.
  highlighted_ = true;
  if (database()) database()->highlights_.push_back({handle(), true});
  return Vd_eOk;
}

VdStatus VdDbEntity::unhighlight() const {
  highlighted_ = false;
  if (database()) database()->highlights_.push_back({handle(), false});
  return Vd_eOk;
}

VdStatus VdDbEntity::recordGraphicsModified(bool modified) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  // Passing false leaves the counter alone, yet the object has already been marked changed above.
  if (modified) ++graphicsModified_;
  return Vd_eOk;
}

bool VdDbEntity::subWorldDraw(VdGiWorldDraw *) { return true; }
void VdDbEntity::subViewportDraw(VdGiViewportDraw *) {}

void VdDbEntity::subList(std::u16string *out) const {
  *out += u"Class: " + isA()->name() + u"\n";
  *out += WFormatString(u"Handle: %llX\n", static_cast<unsigned long long>(handle()));
  *out += u"Layer: " + layer() + u"\n";
}

VdStatus VdDbEntity::subTransformBy(const VdGeMatrix3d &) { return Vd_eNotApplicable; }
VdStatus VdDbEntity::subExplode(std::vector<VdDbEntity *> *) const { return Vd_eNotApplicable; }
VdStatus VdDbEntity::subGetGripPoints(std::vector<VdGePoint3d> *) const { return Vd_eOk; }
VdStatus VdDbEntity::subMoveGripPointsAt(const std::vector<int32_t> &, const VdGeVector3d &) { return Vd_eOk; }
VdStatus VdDbEntity::subGetOsnapPoints(int32_t, const VdGePoint3d &, std::vector<VdGePoint3d> *) const { return Vd_eOk; }

VdStatus VdDbEntity::transformBy(const VdGeMatrix3d &transform) {
  // The mark is set before the slot runs, so a transform refused with Vd_eNotApplicable still
  // leads to a notification on close.
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  return subTransformBy(transform);
}

std::u16string VdDbEntity::list() const {
  std::u16string out;
  subList(&out);
  return out;
}

VdStatus VdDbEntity::dwgOutFields(VdDwgFiler *filer) const {
  if (VdStatus s = VdDbObject::dwgOutFields(filer); s != Vd_eOk) return s;
  filer->writeHardPointerId(u"Layer", layerId_);
  filer->writeHardPointerId(u"Linetype", linetypeId_);
  filer->writeInt32(u"Color", color_.encoded());
  filer->writeDouble(u"LinetypeScale", linetypeScale_);
  // Negative weights survive the trip through the unsigned type: -1 is written as 65535 and turned
  // back into -1 by dwgInFields.
  filer->writeInt16(u"LineWeight", uint16_t(lineWeight_));
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbEntity::dwgInFields(VdDwgFiler *filer) {
  // The base fields have to be read first, and the rest in the order dwgOutFields wrote them.
  if (VdStatus s = VdDbObject::dwgInFields(filer); s != Vd_eOk) return s;
  int32_t color = 0;
  uint16_t weight = 0;
  filer->readHardPointerId(u"Layer", &layerId_);
  filer->readHardPointerId(u"Linetype", &linetypeId_);
  filer->readInt32(u"Color", &color);
  filer->readDouble(u"LinetypeScale", &linetypeScale_);
  filer->readInt16(u"LineWeight", &weight);
  color_ = VdCmColor::decoded(color);
  lineWeight_ = int16_t(weight);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbEntity::dxfOutFields(VdDxfFiler *filer) const {
  if (VdStatus s = VdDbObject::dxfOutFields(filer); s != Vd_eOk) return s;
  filer->writeString(100, u"AcDbEntity");
  filer->writeString(8, layer());
  filer->writeString(6, linetype());
  filer->writeInt16(62, colorIndex());
  // Group 62 is written in either case, as 256 for a true colour, and group 420 follows only when
  // there is one. The byte order is swapped on the way out: blue, held as 0x00FF0000, is written
  // as 0x000000FF.
  if (color_.isTrueColor) filer->writeInt32(420, color_.dxfTrueColor());
  filer->writeInt16(370, lineWeight_);
  filer->writeDouble(48, linetypeScale_);
  return VdFilerResult(filer->filerStatus());
}

VdStatus VdDbEntity::dxfInFields(VdDxfFiler *filer) {
  if (VdStatus s = VdDbObject::dxfInFields(filer); s != Vd_eOk) return s;
  std::u16string layerName, linetypeName;
  int16_t index = 0, weight = 0;
  double scale = 1.0;
  if (!filer->atSubclassData(u"AcDbEntity")) return Vd_eWrongSubclass;
  filer->readString(8, &layerName);
  filer->readString(6, &linetypeName);
  filer->readInt16(62, &index);
  VdCmColor color = VdCmColor::fromIndex(index);
  // An optional true colour replaces the index just read.
  if (filer->nextCodeIs(420)) {
    int32_t rgb = 0;
    filer->readInt32(420, &rgb);
    color = VdCmColor::fromDxfTrueColor(rgb);
  }
  filer->readInt16(370, &weight);
  filer->readDouble(48, &scale);
  if (filer->filerStatus() != VdDxf_Ok) return Vd_eDwgFilerError;
  VdDbDatabase *db = filer->database();
  VdDbObjectId layerId, linetypeId;
  // DXF carries names where the entity holds ids, so the filer needs a database in which both
  // records exist. The lookups fill locals, and on failure the layer, line type, colour, weight
  // and scale stay as they were.
  if (!db || vdbFindRecord(db->layerTableId(), layerName.c_str(), &layerId) != Vd_eOk ||
      vdbFindRecord(db->linetypeTableId(), linetypeName.c_str(), &linetypeId) != Vd_eOk)
    return Vd_eDwgFilerError;
  layerId_ = layerId;
  linetypeId_ = linetypeId;
  color_ = color;
  lineWeight_ = weight;
  linetypeScale_ = scale;
  return Vd_eOk;
}

VdRxClass *vdbObjectClass(const VdDbObjectId &id) {
  VdDbDatabase *db = id.isNull() ? nullptr : VdDbDatabase::fromSerial(id.serial);
  VdDbObject *object = db ? db->objectAt(id.handle) : nullptr;
  return object ? object->isA() : nullptr;
}

namespace {
// The host refuses to open an entity on a locked layer for write.
bool OnLockedLayer(VdDbDatabase *db, const VdDbObject *object) {
  const VdDbEntity *entity = VdDbEntity::cast(object);
  // A layer id from another database counts as not locked, because its handle would name some
  // unrelated object in db.
  if (!entity || entity->layerId().isNull() || entity->layerId().serial != db->serial()) return false;
  // Fetched straight from the database without an open, so a layer that is open for write
  // elsewhere can still be tested.
  const VdDbLayerTableRecord *layer = VdDbLayerTableRecord::cast(db->objectAt(entity->layerId().handle));
  return layer && layer->isLocked();
}
}  // namespace

VdStatus vdbOpenObject(VdDbObject *&obj, const VdDbObjectId &id, VdOpenMode mode, bool openErased) {
  // Cleared first and set only at the end, so every refusal leaves the caller with null and the
  // object's open state untouched.
  obj = nullptr;
  if (id.isNull()) return Vd_eNullObjectId;
  VdDbDatabase *db = VdDbDatabase::fromSerial(id.serial);
  VdDbObject *object = db ? db->objectAt(id.handle) : nullptr;
  if (!object) return Vd_eKeyNotFound;
  if (object->erased_ && !openErased) return Vd_eWasErased;
  switch (mode) {
    case VdOpenMode::kForRead:
      if (object->writer_) return Vd_eWasOpenForWrite;
      if (object->readers_ >= kVdMaxReaders) return Vd_eAtMaxReaders;
      ++object->readers_;
      break;
    case VdOpenMode::kForWrite:
      if (object->writer_) return Vd_eWasOpenForWrite;
      if (object->notify_) return Vd_eWasOpenForNotify;
      if (object->readers_ > 0) return Vd_eWasOpenForRead;
      if (OnLockedLayer(db, object)) return Vd_eOnLockedLayer;
      object->writer_ = true;
      // Only changes made during this open should notify. The undo image is asked for next, while
      // the data is still as it was before the write.
      object->modified_ = false;
      db->recordUndoImage(object);
      break;
    case VdOpenMode::kForNotify:
      if (object->notify_) return Vd_eWasOpenForNotify;
      object->notify_ = true;
      break;
  }
  obj = object;
  return Vd_eOk;
}

VdStatus vdbGetVdsName(VdsName name, const VdDbObjectId &id) {
  // Cleared before the test, so a null id leaves a zero name and not an old one.
  name[0] = name[1] = 0;
  if (id.isNull()) return Vd_eNullObjectId;
  name[0] = id.serial;
  name[1] = id.handle;
  return Vd_eOk;
}

VdStatus vdbGetObjectId(VdDbObjectId &id, const VdsName name) {
  id.setNull();
  // A zero handle is a null name whatever the serial holds, and it is told apart from a name that
  // no longer resolves.
  if (name[1] == 0) return Vd_eNullObjectId;
  VdDbDatabase *db = VdDbDatabase::fromSerial(name[0]);
  if (!db || !db->holdsHandle(name[1])) return Vd_eKeyNotFound;
  id = VdDbObjectId{name[0], name[1]};
  return Vd_eOk;
}
