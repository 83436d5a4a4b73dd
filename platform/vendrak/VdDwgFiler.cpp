/*
** The in-memory DWG filer of the host stand-in.
*/
#include "platform/vendrak/VdDwgFiler.h"

#include <utility>

namespace {

std::u16string NameOf(const char16_t *name) { return name ? std::u16string(name) : std::u16string(); }

VdFilerValue Value(VdFilerKind kind, const char16_t *name) {
  VdFilerValue value;
  value.kind = kind;
  value.name = NameOf(name);
  return value;
}

}  // namespace

VdFilerStatus VdDwgFiler::append(VdFilerValue value) {
  requests_.push_back(VdFilerRequest{true, value.kind, value.name});
  values_.push_back(std::move(value));
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::fail(VdFilerStatus status) {
  if (status_ == VdFiler_Ok) status_ = status;
  return status;
}

const VdFilerValue *VdDwgFiler::take(VdFilerKind kind, const char16_t *name, VdFilerStatus *why) {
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
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeBool(const char16_t *name, bool value) {
  VdFilerValue v = Value(VdFilerKind::Bool, name);
  v.integer = value ? 1 : 0;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::writeObjectRef(const char16_t *name, const VdObjectRef &ref) {
  VdFilerValue v = Value(VdFilerKind::ObjectRef, name);
  v.ref = ref;
  return append(std::move(v));
}

VdFilerStatus VdDwgFiler::readInt32(const char16_t *name, int32_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Int32, name, &why);
  if (!v) return why;
  if (value) *value = int32_t(v->integer);
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readInt16(const char16_t *name, uint16_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Int16, name, &why);
  if (!v) return why;
  if (value) *value = uint16_t(v->integer);
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readUInt8(const char16_t *name, uint8_t *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::UInt8, name, &why);
  if (!v) return why;
  if (value) *value = uint8_t(v->integer);
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readDouble(const char16_t *name, double *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Double, name, &why);
  if (!v) return why;
  if (value) *value = v->real;
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readString(const char16_t *name, std::u16string *text) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::String, name, &why);
  if (!v) return why;
  if (text) *text = v->text;
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readBool(const char16_t *name, bool *value) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::Bool, name, &why);
  if (!v) return why;
  if (value) *value = v->integer != 0;
  return VdFiler_Ok;
}

VdFilerStatus VdDwgFiler::readObjectRef(const char16_t *name, VdObjectRef *ref) {
  VdFilerStatus why;
  const VdFilerValue *v = take(VdFilerKind::ObjectRef, name, &why);
  if (!v) return why;
  if (ref) *ref = v->ref;
  return VdFiler_Ok;
}

void VdDwgFiler::rewind() {
  next_ = 0;
  status_ = VdFiler_Ok;
  requests_.clear();
}

void VdDwgFiler::truncate(size_t count) {
  if (count < values_.size()) values_.resize(count);
  if (next_ > values_.size()) next_ = values_.size();
}
