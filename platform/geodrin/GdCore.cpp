/*
** The civil stand-in's common part: its exception, the call record and test hook, the class registry
** (registered only when the host plays the civil edition) and the field passes over the two filers.
*/
#include "platform/geodrin/GdFields.h"

#include "platform/win/WinString.h"

#include <charconv>
#include <cstring>

// ---- errors, record, hook ------------------------------------------------------------------------------

GdException::GdException(std::u16string message, std::u16string source)
    : message_(std::move(message)), source_(std::move(source)), what_(Utf16ToUtf8(fullText())) {}

namespace {

// One state serves the whole program. The two failure triggers are independent of each other, and
// each one disarms itself once it has fired.
struct CallState {
  std::vector<GdCall> record;
  int32_t failAt = 0;  // calls left until the failing one (0: none)
  std::u16string failOperation;
};

// Built at its first use, so a caller that runs during static initialization finds it ready.
CallState &Calls() {
  static CallState state;
  return state;
}

}  // namespace

const std::vector<GdCall> &gdCallRecord() { return Calls().record; }
void gdClearCallRecord() { Calls().record.clear(); }
// The count starts with the next GdEnter: with n = 3 two calls pass, the third throws and later
// ones pass again. Zero or a negative n disarms the counter.
void gdFailNthCall(int32_t n) { Calls().failAt = n > 0 ? n : 0; }
// Stays armed while other operations run, until one with exactly this name is entered; null
// disarms it.
void gdFailNextCall(const char16_t *operation) { Calls().failOperation = operation ? operation : u""; }
void gdClearFailures() {
  Calls().failAt = 0;
  Calls().failOperation.clear();
}

// Leaves the call record alone: a call refused this way keeps the result it had, while one failed
// by the test hook reads "exception".
void GdThrow(const std::u16string &message) { throw GdException(message, u"Geodrin.Civil"); }

// The call is recorded before the failure is decided, so a call that the hook fails is in the
// record too. The setters enter before they change anything, so a failure forced at their entry
// leaves the object as it was. A null object is recorded as handle 0.
void GdEnter(const char16_t *operation, const VdDbObject *object, const std::u16string &arguments) {
  CallState &state = Calls();
  state.record.push_back(GdCall{operation, object ? object->handle() : 0, arguments, u""});
  bool fail = false;
  // Moves on every entry while armed, even if the named trigger fires on the same call; once it is
  // 0 the first test stops it from going negative.
  if (state.failAt > 0 && --state.failAt == 0) fail = true;
  if (!state.failOperation.empty() && state.failOperation == operation) {
    state.failOperation.clear();
    fail = true;
  }
  if (fail) {
    state.record.back().result = u"exception";
    throw GdException(std::u16string(u"Test failure of ") + operation + u".", u"Geodrin.TestHook");
  }
}

// The newest entry gets the result, so it has to be set before another operation is entered. With
// an empty record it is dropped.
void GdResult(const std::u16string &result) {
  if (!Calls().record.empty()) Calls().record.back().result = result;
}

// The object must not be null, since it is used right after GdEnter. The hook comes before the two
// state checks, so a refused write is still recorded and still counts for gdFailNthCall.
void GdWrite(VdDbObject *object, const char16_t *operation, const std::u16string &arguments) {
  GdEnter(operation, object, arguments);
  if (object->isErased()) GdThrow(u"The object was erased.");
  if (object->assertWriteEnabled() != Vd_eOk) GdThrow(u"The object is not open for write.");
}

// Gives the shortest text that reads back as the same double, whatever the locale: 12.5 becomes
// "12.5" and 3 becomes "3", but 100000 becomes "1e+05" because that is shorter. Code that compares
// recorded arguments must expect this form.
std::u16string GdNumber(double value) {
  char buffer[32];
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
  // error code is not looked at.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return Utf8ToUtf16(std::string_view(buffer, size_t(end - buffer)));
}

// ---- classes ----------------------------------------------------------------------------------------------

namespace {

struct ClassEntry {
  const char16_t *name, *parent, *dxfName;
  VdRxPseudoConstructor constructor;
};

// Bases before the classes derived from them; unregistering runs backwards.
const ClassEntry kClasses[] = {
    {u"GdDocument", u"VdDbObject", u"QURO_DOCUMENT", &GdDocument::pseudoConstructor},
    {u"GdSite", u"VdDbObject", u"QURO_SITE", &GdSite::pseudoConstructor},
    {u"GdStyle", u"VdDbObject", u"QURO_STYLE", &GdStyle::pseudoConstructor},
    {u"GdProfileView", u"VdDbObject", u"QURO_PROFILE_VIEW", &GdProfileView::pseudoConstructor},
    {u"GdAlignment", u"VdDbEntity", u"QURO_ALIGNMENT", &GdAlignment::pseudoConstructor},
    {u"GdProfile", u"VdDbEntity", u"QURO_PROFILE", &GdProfile::pseudoConstructor},
    {u"GdSurface", u"VdDbEntity", u"QURO_Surface", &GdSurface::pseudoConstructor},
    {u"GdCorridor", u"VdDbEntity", u"QURO_CORRIDOR", &GdCorridor::pseudoConstructor},
    {u"GdAssembly", u"VdDbEntity", u"QURO_ASSEMBLY", &GdAssembly::pseudoConstructor},
    {u"GdFeatureLine", u"VdDbEntity", u"QURO_FEATURE_LINE", &GdFeatureLine::pseudoConstructor},
    {u"GdAutoFeatureLine", u"GdFeatureLine", u"QURO_AUTO_FEATURE_LINE", &GdAutoFeatureLine::pseudoConstructor},
};
constexpr const char16_t *kClassAppName = u"Geodrin civil edition stand-in";

}  // namespace

// Looked up at each call instead of being kept, so the answer follows registering and
// unregistering.
VdRxClass *GdClassNamed(const char16_t *name) { return vdrxClassByName(name); }

void gdRegisterClasses() {
  VdDbEntity::desc();  // the host's own bases are registered on first use
  // Classes that are already there are skipped, so a repeated call, or one after a partial
  // unregistering, adds just the absent ones.
  for (const ClassEntry &c : kClasses)
    if (!vdrxClassByName(c.name))
      newVdRxClass(c.name, c.parent, 33, 4, 0, c.constructor, c.dxfName, kClassAppName);
}

bool gdUnregisterClasses() {
  bool all = true;
  // Counts from the last entry to the first, so GdAutoFeatureLine goes before its base
  // GdFeatureLine. A refusal is remembered but does not stop the loop.
  for (size_t i = std::size(kClasses); i-- > 0;)
    if (VdRxClass *cls = vdrxClassByName(kClasses[i].name); cls && deleteVdRxClass(cls) != Vd_eOk) all = false;
  return all;
}

// One absent class is enough for false; GdDocument::ensure relies on this before it makes a
// document.
bool gdClassesRegistered() {
  for (const ClassEntry &c : kClasses)
    if (!vdrxClassByName(c.name)) return false;
  return true;
}

// ---- field passes --------------------------------------------------------------------------------------

namespace {

// The drawing-file passes hand the field's name to the filer and ignore the group code; the DXF
// passes do the reverse. One fields() body can therefore serve all four.
class DwgOut : public GdFields {
 public:
  explicit DwgOut(VdDwgFiler *f) : f_(f) {}
  bool reading() const override { return false; }
  bool ok() const override { return f_->filerStatus() == VdFiler_Ok; }
  void fail() override {}
  size_t left() const override { return 0; }
  void real(const char16_t *n, int, double &v) override { f_->writeDouble(n, v); }
  void integer(const char16_t *n, int, int32_t &v) override { f_->writeInt32(n, v); }
  void flag(const char16_t *n, int, bool &v) override { f_->writeBool(n, v); }
  void text(const char16_t *n, int, std::u16string &v) override { f_->writeString(n, v); }
  void id(const char16_t *n, int, VdDbObjectId &v) override { f_->writeSoftPointerId(n, v); }
  void point(const char16_t *n, int, VdGePoint3d &v) override { f_->writePoint3d(n, v); }

 private:
  VdDwgFiler *f_;
};

// A failure reported by the field code sticks in failed_ and counts as much as one of the filer,
// so ok() stays false for the rest of the pass.
class DwgIn : public GdFields {
 public:
  explicit DwgIn(VdDwgFiler *f) : f_(f) {}
  bool reading() const override { return true; }
  bool ok() const override { return !failed_ && f_->filerStatus() == VdFiler_Ok; }
  void fail() override { failed_ = true; }
  size_t left() const override { return f_->values().size() - f_->position(); }
  void real(const char16_t *n, int, double &v) override { f_->readDouble(n, &v); }
  void integer(const char16_t *n, int, int32_t &v) override { f_->readInt32(n, &v); }
  void flag(const char16_t *n, int, bool &v) override { f_->readBool(n, &v); }
  void text(const char16_t *n, int, std::u16string &v) override { f_->readString(n, &v); }
  void id(const char16_t *n, int, VdDbObjectId &v) override { f_->readSoftPointerId(n, &v); }
  void point(const char16_t *n, int, VdGePoint3d &v) override { f_->readPoint3d(n, &v); }

 private:
  VdDwgFiler *f_;
  bool failed_ = false;
};

class DxfOut : public GdFields {
 public:
  explicit DxfOut(VdDxfFiler *f) : f_(f) {}
  bool reading() const override { return false; }
  bool ok() const override { return true; }
  void fail() override {}
  size_t left() const override { return 0; }
  void real(const char16_t *, int c, double &v) override { f_->writeDouble(c, v); }
  void integer(const char16_t *, int c, int32_t &v) override { f_->writeInt32(c, v); }
  void flag(const char16_t *, int c, bool &v) override { f_->writeBool(c, v); }
  void text(const char16_t *, int c, std::u16string &v) override { f_->writeString(c, v); }
  void id(const char16_t *, int c, VdDbObjectId &v) override { f_->writeObjectId(c, v); }
  void point(const char16_t *, int c, VdGePoint3d &v) override { f_->writePoint3d(c, v); }

 private:
  VdDxfFiler *f_;
};

class DxfIn : public GdFields {
 public:
  explicit DxfIn(VdDxfFiler *f) : f_(f) {}
  bool reading() const override { return true; }
  bool ok() const override { return !failed_ && f_->filerStatus() == VdDxf_Ok; }
  void fail() override { failed_ = true; }
  // The number of groups not yet read; the writing passes answer 0, as they have nothing to read.
  size_t left() const override { return f_->groups().size() - f_->position(); }
  void real(const char16_t *, int c, double &v) override { f_->readDouble(c, &v); }
  void integer(const char16_t *, int c, int32_t &v) override { f_->readInt32(c, &v); }
  void flag(const char16_t *, int c, bool &v) override { f_->readBool(c, &v); }
  void text(const char16_t *, int c, std::u16string &v) override { f_->readString(c, &v); }
  void id(const char16_t *, int c, VdDbObjectId &v) override { f_->readObjectId(c, &v); }
  void point(const char16_t *, int c, VdGePoint3d &v) override { f_->readPoint3d(c, &v); }

 private:
  VdDxfFiler *f_;
  bool failed_ = false;
};

}  // namespace

VdStatus GdDwgOut(VdDwgFiler *filer, void (*fields)(void *, GdFields &), void *object) {
  DwgOut out(filer);
  fields(object, out);
  return VdFilerResult(filer->filerStatus());
}

// Values are read straight into the object and the status is looked at once, after the pass, so an
// object whose reading failed may already hold some new values.
VdStatus GdDwgIn(VdDwgFiler *filer, void (*fields)(void *, GdFields &), void *object) {
  DwgIn in(filer);
  fields(object, in);
  return in.ok() ? Vd_eOk : Vd_eDwgFilerError;
}

VdStatus GdDxfOut(VdDxfFiler *filer, const char16_t *subclass, void (*fields)(void *, GdFields &), void *object) {
  // Group 100 is the DXF subclass marker. It has to come before the fields, because GdDxfIn looks
  // for it before it reads any.
  filer->writeString(100, subclass);
  DxfOut out(filer);
  fields(object, out);
  return Vd_eOk;
}

VdStatus GdDxfIn(VdDxfFiler *filer, const char16_t *subclass, void (*fields)(void *, GdFields &), void *object) {
  // Checked before the first field is read, so a wrong subclass leaves the object's fields
  // untouched.
  if (!filer->atSubclassData(subclass)) return Vd_eWrongSubclass;
  DxfIn in(filer);
  fields(object, in);
  return in.ok() ? Vd_eOk : Vd_eDwgFilerError;
}
