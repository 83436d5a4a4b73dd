/*
** The DWG filer of the host stand-in: typed values in memory, and their byte layout in drawing files.
*/
#include "platform/vendrak/VdDwgFiler.h"

#include "platform/vendrak/VdBytes.h"
#include "platform/vendrak/VdDbDatabase.h"

#include <cstring>
#include <utility>

namespace {

// A null name becomes an empty one here, because building a std::u16string from a null pointer is
// undefined behaviour.
std::u16string NameOf(const char16_t *name) { return name ? std::u16string(name) : std::u16string(); }

// Fills in only the kind and the name. Each write method then sets the one payload member that
// goes with that kind, and the read methods and bytes() pick the member by kind in the same way.
VdFilerValue Value(VdFilerKind kind, const char16_t *name) {
  VdFilerValue value;
  value.kind = kind;
  value.name = NameOf(name);
  return value;
}

// Stands in the length field of a text that was null, so that null and empty (length 0) stay
// distinct through bytes() and setBytes().
constexpr uint32_t kNullTextLength = 0xFFFFFFFFu;

}  // namespace

// Every write method ends here. Values go on at the end and next_ stays put, so a filer can be
// written and then read from its start without a rewind. The result is always VdFiler_Ok.
VdFilerStatus VdDwgFiler::append(VdFilerValue value) {
  // The request must be logged first: the next line moves the value away, and its name with it.
  requests_.push_back(VdFilerRequest{true, value.kind, value.name});
  values_.push_back(std::move(value));
  return VdFiler_Ok;
}

// status_ keeps the first failure until rewind() or setBytes() resets it, while the caller gets
// the status of its own call. After a wrong kind and then an end of data, status_ still says wrong
// kind.
VdFilerStatus VdDwgFiler::fail(VdFilerStatus status) {
  if (status_ == VdFiler_Ok) status_ = status;
  return status;
}

// The single step behind the typed reads. Only the order and the kind must match; the name is
// logged and never compared. On a mismatch or at the end it returns null and leaves next_ alone,
// so the same value can be asked for again as another kind. The pointer goes into values_ and is
// good only until that vector changes.
const VdFilerValue *VdDwgFiler::take(VdFilerKind kind, const char16_t *name, VdFilerStatus *why) {
  // Logged before the check, so requests_ also shows the reads that failed.
  requests_.push_back(VdFilerRequest{false, kind, NameOf(name)});
  *why = next_ >= values_.size() ? VdFiler_EndOfData
         : values_[next_].kind != kind ? VdFiler_WrongKind
                                        : VdFiler_Ok;
  if (*why != VdFiler_Ok) {
    fail(*why);
    return nullptr;
  }
  return &values_[next_++];
}

VdFilerStatus VdDwgFiler::writeInt32(const char16_t *name, int32_t value) {
  VdFilerValue v = Value(VdFilerKind::Int32, name);
  v.integer = value;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeInt16(const char16_t *name, uint16_t value) {
  VdFilerValue v = Value(VdFilerKind::Int16, name);
  // The value is unsigned, so 0xFFFF is held as 65535 and not as -1; setBytes() widens it the same
  // way.
  v.integer = value;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeInt64(const char16_t *name, int64_t value) {
  VdFilerValue v = Value(VdFilerKind::Int64, name);
  v.integer = value;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeUInt8(const char16_t *name, uint8_t value) {
  VdFilerValue v = Value(VdFilerKind::UInt8, name);
  v.integer = value;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeDouble(const char16_t *name, double value) {
  VdFilerValue v = Value(VdFilerKind::Double, name);
  v.real = value;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeString(const char16_t *name, const char16_t *text) {
  VdFilerValue v = Value(VdFilerKind::String, name);
  if (text) v.text = text;
  // The text alone can't tell null from empty, so the flag carries the difference.
  v.nullText = !text;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeBool(const char16_t *name, bool value) {
  VdFilerValue v = Value(VdFilerKind::Bool, name);
  v.integer = value ? 1 : 0;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeBytes(const char16_t *name, const void *data, size_t length) {
  VdFilerValue v = Value(VdFilerKind::Bytes, name);
  // Null data or a zero length still appends a value, with no bytes in it, which keeps later reads
  // in step. Unlike for text, null isn't remembered.
  if (data && length) v.bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + length);
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writePoint3d(const char16_t *name, const VdGePoint3d &point) {
  VdFilerValue v = Value(VdFilerKind::Point3d, name);
  v.point = point;
  return append(std::move(v));
}

// Only the handle is stored, not the serial of its database. With no database set there is nothing
// to check against, and the handle is kept as given.
VdFilerStatus VdDwgFiler::writePointer(VdFilerKind kind, const char16_t *name, const VdDbObjectId &id) {
  VdFilerValue v = Value(kind, name);
  // An id of another database, or of an object purged since, is written as the null id.
  const bool known = !database_ || (id.serial == database_->serial() && database_->holdsHandle(id.handle));
  v.integer = known ? int64_t(id.handle) : 0;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeHardPointerId(const char16_t *name, const VdDbObjectId &id) {
  return writePointer(VdFilerKind::HardPointer, name, id);
}

VdFilerStatus VdDwgFiler::writeSoftPointerId(const char16_t *name, const VdDbObjectId &id) {
  return writePointer(VdFilerKind::SoftPointer, name, id);
}

VdFilerStatus VdDwgFiler::writeObjectRef(const char16_t *name, const VdObjectRef &ref) {
  VdFilerValue v = Value(VdFilerKind::ObjectRef, name);
  v.ref = ref;
  return append(std::move(v));
}

// The pattern of the typed reads: on failure the output is set to a zero or empty value instead of
// being left as it was, so callers need the status to tell a stored 0 from a failed read. A null
// output pointer is accepted, and the value is still consumed.
VdFilerStatus VdDwgFiler::readInt32(const char16_t *name, int32_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Int32, name, &why);
  if (value) *value = v ? int32_t(v->integer) : 0;
  return why;
}

VdFilerStatus VdDwgFiler::readInt16(const char16_t *name, uint16_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Int16, name, &why);
  if (value) *value = v ? uint16_t(v->integer) : 0;
  return why;
}

VdFilerStatus VdDwgFiler::readInt64(const char16_t *name, int64_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Int64, name, &why);
  if (value) *value = v ? v->integer : 0;
  return why;
}

VdFilerStatus VdDwgFiler::readUInt8(const char16_t *name, uint8_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::UInt8, name, &why);
  if (value) *value = v ? uint8_t(v->integer) : 0;
  return why;
}

VdFilerStatus VdDwgFiler::readDouble(const char16_t *name, double *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Double, name, &why);
  if (value) *value = v ? v->real : 0.0;
  return why;
}

VdFilerStatus VdDwgFiler::readString(const char16_t *name, std::u16string *text, bool *wasNull) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::String, name, &why);
  if (text) *text = v ? v->text : std::u16string();
  // A failed read also reports null, so this flag means something only when the status is
  // VdFiler_Ok.
  if (wasNull) *wasNull = v ? v->nullText : true;
  return why;
}

VdFilerStatus VdDwgFiler::readBool(const char16_t *name, bool *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Bool, name, &why);
  if (value) *value = v && v->integer != 0;
  return why;
}

VdFilerStatus VdDwgFiler::readBytes(const char16_t *name, std::vector<uint8_t> *data) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Bytes, name, &why);
  if (data) *data = v ? v->bytes : std::vector<uint8_t>();
  return why;
}

VdFilerStatus VdDwgFiler::readPoint3d(const char16_t *name, VdGePoint3d *point) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Point3d, name, &why);
  if (point) *point = v ? v->point : VdGePoint3d();
  return why;
}

// A stored handle of 0 reads back as a default id with VdFiler_Ok. Any other handle must be held
// by the current database, so without a database it fails with VdFiler_UnknownHandle. The serial
// comes from the reading database, which ties the id to that one.
VdFilerStatus VdDwgFiler::readPointer(VdFilerKind kind, const char16_t *name, VdDbObjectId *id) {
  VdFilerStatus why;
  // take() moves next_ on before the handle is checked, so the old position is kept for the
  // failure case.
  const size_t at = next_;
  const VdFilerValue *v = take(kind, name, &why);
  VdDbObjectId out;
  if (v && v->integer != 0) {
    const uint64_t handle = uint64_t(v->integer);
    if (database_ && database_->holdsHandle(handle)) {
      out = VdDbObjectId{database_->serial(), handle};
    } else {
      next_ = at;  // a failed read does not move on
      why = fail(VdFiler_UnknownHandle);
    }
  }
  if (id) *id = out;
  return why;
}

VdFilerStatus VdDwgFiler::readHardPointerId(const char16_t *name, VdDbObjectId *id) {
  return readPointer(VdFilerKind::HardPointer, name, id);
}

VdFilerStatus VdDwgFiler::readSoftPointerId(const char16_t *name, VdDbObjectId *id) {
  return readPointer(VdFilerKind::SoftPointer, name, id);
}

VdFilerStatus VdDwgFiler::readObjectRef(const char16_t *name, VdObjectRef *ref) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::ObjectRef, name, &why);
  if (ref) *ref = v ? v->ref : VdObjectRef{};
  return why;
}

// Copies what is left without checking kinds, logs each value as a read request and leaves the
// position at the end. The start iterator relies on next_ never passing values_.size().
std::vector<VdFilerValue> VdDwgFiler::readRemaining() {
  std::vector<VdFilerValue> rest(values_.begin() + ptrdiff_t(next_), values_.end());
  for (const VdFilerValue &v : rest) requests_.push_back(VdFilerRequest{false, v.kind, v.name});
  next_ = values_.size();
  return rest;
}

// Appends the values as they are. Pointer handles are not checked against the database here, as
// writePointer() does; that happens when they are read.
void VdDwgFiler::writeValues(const std::vector<VdFilerValue> &values) {
  for (const VdFilerValue &v : values) append(v);
}

// Keeps the values, but drops the whole request log, including the entries for writes.
void VdDwgFiler::rewind() {
  next_ = 0;
  status_ = VdFiler_Ok;
  requests_.clear();
}

// A count above the present size is ignored, as resize would otherwise add default values. The
// position is pulled back with the end: with 5 values and next_ at 4, truncate(2) leaves next_ at
// 2. The request log is untouched.
void VdDwgFiler::truncate(size_t count) {
  if (count < values_.size()) values_.resize(count);
  if (next_ > values_.size()) next_ = values_.size();
}

// Each value is one kind byte followed by a payload whose size depends on the kind. The text "ab"
// takes 1 + 4 + 4 = 9 bytes. Names are not stored, so they come back empty from setBytes(). Any
// change to a case here needs the same change there.
std::vector<uint8_t> VdDwgFiler::bytes() const {
  std::vector<uint8_t> out;
  for (const VdFilerValue &v : values_) {
    out.push_back(uint8_t(v.kind));
    switch (v.kind) {
      case VdFilerKind::Int32: VdPutLE(&out, uint64_t(v.integer), 4); break;
      case VdFilerKind::Int16: VdPutLE(&out, uint64_t(v.integer), 2); break;
      case VdFilerKind::UInt8:
      case VdFilerKind::Bool: VdPutLE(&out, uint64_t(v.integer), 1); break;
      case VdFilerKind::Int64:
      case VdFilerKind::HardPointer:
      case VdFilerKind::SoftPointer: VdPutLE(&out, uint64_t(v.integer), 8); break;
      case VdFilerKind::Double: VdPutDouble(&out, v.real); break;
      case VdFilerKind::Point3d:
        VdPutDouble(&out, v.point.x);
        VdPutDouble(&out, v.point.y);
        VdPutDouble(&out, v.point.z);
        break;
      case VdFilerKind::String:
        VdPutLE(&out, v.nullText ? kNullTextLength : uint32_t(v.text.size()), 4);
        for (char16_t c : v.text) VdPutLE(&out, c, 2);
        break;
      case VdFilerKind::Bytes:
        VdPutLE(&out, uint32_t(v.bytes.size()), 4);
        out.insert(out.end(), v.bytes.begin(), v.bytes.end());
        break;
      // No length is written, since setBytes() reads a fixed kVdObjectRefBytes.
      case VdFilerKind::ObjectRef: out.insert(out.end(), v.ref.begin(), v.ref.end()); break;
    }
  }
  return out;
}

// Parses into a local list and takes it over only if all of the input was good. On bad data the
// filer ends up empty, without its earlier values or those parsed so far. Null data counts as
// empty input and succeeds with no values.
VdFilerStatus VdDwgFiler::setBytes(const uint8_t *data, size_t length) {
  std::vector<VdFilerValue> values;
  VdByteReader in{data, data ? length : 0};
  while (in.ok && in.left > 0) {
    VdFilerValue v;
    v.kind = VdFilerKind(in.Take(1));
    switch (v.kind) {
      // The cast to int32_t restores the sign: four 0xFF bytes give -1, not 4294967295.
      case VdFilerKind::Int32: v.integer = int32_t(in.Take(4)); break;
      case VdFilerKind::Int16: v.integer = uint16_t(in.Take(2)); break;
      case VdFilerKind::UInt8: v.integer = uint8_t(in.Take(1)); break;
      case VdFilerKind::Bool: v.integer = in.Take(1) != 0; break;
      case VdFilerKind::Int64:
      case VdFilerKind::HardPointer:
      case VdFilerKind::SoftPointer: v.integer = int64_t(in.Take(8)); break;
      case VdFilerKind::Double: v.real = in.Double(); break;
      case VdFilerKind::Point3d:
        v.point.x = in.Double();
        v.point.y = in.Double();
        v.point.z = in.Double();
        break;
      case VdFilerKind::String: {
        const uint32_t count = uint32_t(in.Take(4));
        v.nullText = count == kNullTextLength;
        if (!v.nullText) {
          // Checked before the resize, so a false count can't cause a huge allocation. Dividing
          // avoids the overflow that count * 2 could have in 32 bits. With 10 bytes left, a count
          // of 5 passes and 6 is refused.
          if (count > in.left / 2) {
            in.ok = false;
            break;
          }
          v.text.resize(count);
          for (uint32_t i = 0; i < count; ++i) v.text[i] = char16_t(in.Take(2));
        }
        break;
      }
      case VdFilerKind::Bytes: {
        const uint32_t count = uint32_t(in.Take(4));
        if (const uint8_t *at = in.Block(count)) v.bytes.assign(at, at + count);
        break;
      }
      case VdFilerKind::ObjectRef:
        if (const uint8_t *at = in.Block(kVdObjectRefBytes)) std::memcpy(v.ref.data(), at, kVdObjectRefBytes);
        break;
      // A kind byte with no case has no known payload size, so the next value can't be found and
      // parsing stops.
      default: in.ok = false;
    }
    // Keeps a value that was cut short out of the list.
    if (in.ok) values.push_back(std::move(v));
  }
  values_.clear();
  requests_.clear();
  next_ = 0;
  status_ = VdFiler_Ok;
  // The status was reset just above, so fail() records this error and not one from before the
  // call.
  if (!in.ok) return fail(VdFiler_BadData);
  values_ = std::move(values);
  return VdFiler_Ok;
}
