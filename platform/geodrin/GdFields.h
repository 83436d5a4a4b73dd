/*
** Inside the civil stand-in: one pass over a civil object's fields that writes or reads them through the
** DWG or the DXF filer, so that each class names its fields once (fields(GdFields &)) and files itself
** both ways. Also the call record and the write check every civil call goes through.
**
** Counts of lists are bounded by the values left in the filer (every item holds at least one), so a bad
** drawing cannot make a reader allocate without end.
*/
#pragma once
#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <string>
#include <vector>

class GdFields {
 public:
  virtual ~GdFields() = default;
  virtual bool reading() const = 0;
  virtual bool ok() const = 0;
  virtual void fail() = 0;
  virtual size_t left() const = 0;
  virtual void real(const char16_t *name, int code, double &value) = 0;
  virtual void integer(const char16_t *name, int code, int32_t &value) = 0;
  virtual void flag(const char16_t *name, int code, bool &value) = 0;
  virtual void text(const char16_t *name, int code, std::u16string &value) = 0;
  virtual void id(const char16_t *name, int code, VdDbObjectId &value) = 0;
  virtual void point(const char16_t *name, int code, VdGePoint3d &value) = 0;

  // A list: its count, then each item through each(item).
  template <typename T, typename F>
  void list(const char16_t *name, std::vector<T> &items, F each) {
    int32_t count = int32_t(items.size());
    integer(name, 90, count);
    if (reading()) {
      if (!ok() || count < 0 || size_t(count) > left()) {
        fail();
        items.clear();
        return;
      }
      items.assign(size_t(count), T{});
    }
    for (T &item : items) {
      if (!ok()) return;
      each(item);
    }
  }
  void texts(const char16_t *name, std::vector<std::u16string> &items) {
    list(name, items, [&](std::u16string &t) { text(name, 1, t); });
  }
  void ids(const char16_t *name, std::vector<VdDbObjectId> &items) {
    list(name, items, [&](VdDbObjectId &i) { id(name, 340, i); });
  }
  void points(const char16_t *name, std::vector<VdGePoint3d> &items) {
    list(name, items, [&](VdGePoint3d &p) { point(name, 10, p); });
  }
};

// The four filings of a class over its fields (defined in GdCore.cpp).
VdStatus GdDwgOut(VdDwgFiler *filer, void (*fields)(void *, GdFields &), void *object);
VdStatus GdDwgIn(VdDwgFiler *filer, void (*fields)(void *, GdFields &), void *object);
VdStatus GdDxfOut(VdDxfFiler *filer, const char16_t *subclass, void (*fields)(void *, GdFields &), void *object);
VdStatus GdDxfIn(VdDxfFiler *filer, const char16_t *subclass, void (*fields)(void *, GdFields &), void *object);

#define GD_DEFINE_FILING(CLASS, BASE)                                                                       \
  VdStatus CLASS::dwgOutFields(VdDwgFiler *f) const {                                                      \
    if (VdStatus s = BASE::dwgOutFields(f); s != Vd_eOk) return s;                                         \
    return GdDwgOut(f, [](void *o, GdFields &x) { static_cast<CLASS *>(o)->fields(x); },                   \
                    const_cast<CLASS *>(this));                                                             \
  }                                                                                                         \
  VdStatus CLASS::dwgInFields(VdDwgFiler *f) {                                                             \
    if (VdStatus s = BASE::dwgInFields(f); s != Vd_eOk) return s;                                          \
    return GdDwgIn(f, [](void *o, GdFields &x) { static_cast<CLASS *>(o)->fields(x); }, this);             \
  }                                                                                                         \
  VdStatus CLASS::dxfOutFields(VdDxfFiler *f) const {                                                      \
    if (VdStatus s = BASE::dxfOutFields(f); s != Vd_eOk) return s;                                         \
    return GdDxfOut(f, u## #CLASS, [](void *o, GdFields &x) { static_cast<CLASS *>(o)->fields(x); },      \
                    const_cast<CLASS *>(this));                                                             \
  }                                                                                                         \
  VdStatus CLASS::dxfInFields(VdDxfFiler *f) {                                                             \
    if (VdStatus s = BASE::dxfInFields(f); s != Vd_eOk) return s;                                          \
    return GdDxfIn(f, u## #CLASS, [](void *o, GdFields &x) { static_cast<CLASS *>(o)->fields(x); }, this); \
  }

VdRxClass *GdClassNamed(const char16_t *name);

#define GD_DEFINE_MEMBERS(CLASS)                                                                       \
  VdRxClass *CLASS::desc() { return GdClassNamed(u## #CLASS); }                                        \
  VdRxClass *CLASS::isA() const { return desc(); }                                                     \
  VdRxObject *CLASS::pseudoConstructor() { return new CLASS(); }                                       \
  CLASS *CLASS::cast(const VdRxObject *object) {                                                       \
    VdRxClass *cls = desc();                                                                           \
    return object && cls && object->isKindOf(cls) ? static_cast<CLASS *>(const_cast<VdRxObject *>(object)) \
                                                  : nullptr;                                           \
  }

// Records a civil call and applies the test hook (which throws).
void GdEnter(const char16_t *operation, const VdDbObject *object, const std::u16string &arguments = u"");
// Sets the result of the last recorded call.
void GdResult(const std::u16string &result);
// GdEnter, then the write check: throws for an erased object or one not open for write; marks it changed.
void GdWrite(VdDbObject *object, const char16_t *operation, const std::u16string &arguments = u"");
[[noreturn]] void GdThrow(const std::u16string &message);
// A number in shortest round-trip form, for the record.
std::u16string GdNumber(double value);

// An object opened for the length of a civil call; throws (unknown id) when it does not open as a T.
template <typename T>
class GdOpen {
 public:
  GdOpen(const VdDbObjectId &id, VdOpenMode mode) {
    if (vdbOpenObject(object_, id, mode) != Vd_eOk) GdThrow(u"The object id is unknown or does not open.");
  }
  ~GdOpen() {
    if (object_) object_->close();
  }
  GdOpen(const GdOpen &) = delete;
  GdOpen &operator=(const GdOpen &) = delete;
  T *operator->() const { return object_; }
  T *get() const { return object_; }

 private:
  T *object_ = nullptr;
};

// Names of civil objects compare without case (ASCII letters).
bool GdSameName(const std::u16string &a, const std::u16string &b);

// The fingerprint's CRC-32 over values in a fixed little-endian byte order.
class GdFingerPrint {
 public:
  void add(double value);
  void add(int32_t value);
  void add(const std::u16string &text);
  void add(const VdGePoint3d &p) {
    add(p.x);
    add(p.y);
    add(p.z);
  }
  int32_t value() const { return int32_t(~state_); }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};
