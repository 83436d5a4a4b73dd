/*
** The runtime class registry of the host stand-in, and the record of live objects by which class
** deletion is refused while instances exist. Everything runs on the host's main thread.
*/
#include "platform/vendrak/VdRxClass.h"

#include "platform/vendrak/VdDbTypes.h"

#include "platform/win/WinString.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>

namespace {

// Keeps the descriptors of the runtime classes, found by name in a linear search, while each
// VdRxObject enters and leaves a set of live objects through its constructor and destructor.
// Parents are stored as names and bound to pointers as classes arrive, so that isDerivedFrom and
// isKindOf can walk the links. deleteVdRxClass joins the two halves: it asks the live objects for
// their class before it lets a descriptor go. One Registry owns the descriptors and also holds the
// recorded abort messages.
struct Registry {
  std::vector<std::unique_ptr<VdRxClass>> classes;
  // Live objects, kept disguised so that the leak checker still sees an object nobody frees.
  std::unordered_set<uintptr_t> live;
  std::vector<std::u16string> aborts;
  bool recordAborts = false;
  int32_t builds = 0;
};

Registry &Reg() {
  static Registry *registry = new Registry();  // lives to the end: objects may outlive static destructors
  return *registry;
}

VdRxClass *Find(const std::u16string &name) {
  for (auto &cls : Reg().classes)
    if (cls->name() == name) return cls.get();
  return nullptr;
}

std::u16string Text(const char16_t *s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

namespace {
constexpr uintptr_t kDisguise = uintptr_t(0x5A5A5A5A5A5A5A5Aull);
// XOR with the same constant restores the pointer, which is how deleteVdRxClass gets back to the
// object.
uintptr_t Disguised(const VdRxObject *object) { return reinterpret_cast<uintptr_t>(object) ^ kDisguise; }
}  // namespace

VdRxObject::VdRxObject() { Reg().live.insert(Disguised(this)); }
VdRxObject::~VdRxObject() { Reg().live.erase(Disguised(this)); }

VdRxClass *VdRxObject::desc() {
  static VdRxClass *cls = VdRxRegisterHostClass(u"VdRxObject", u"", u"", nullptr);
  return cls;
}
VdRxClass *VdRxObject::isA() const { return desc(); }
bool VdRxObject::isKindOf(const VdRxClass *cls) const { return isA() && isA()->isDerivedFrom(cls); }

bool VdRxClass::isDerivedFrom(const VdRxClass *cls) const {
  // The chain is bounded: a parent loop (a class naming itself or a descendant) must not hang.
  const VdRxClass *c = this;
  // With only two classes registered, each the other's parent, the walk makes at most three steps
  // (0 to 2) and then answers false. A null cls matches nothing.
  for (size_t steps = 0; c && steps <= Reg().classes.size(); ++steps, c = c->parent_)
    if (c == cls) return true;
  return false;
}

VdRxObject *VdRxClass::create() const { return constructor_ ? constructor_() : nullptr; }

VdRxClass *newVdRxClass(const char16_t *className, const char16_t *parentClassName, int32_t dwgVersion,
                        int32_t maintenanceVersion, int32_t proxyFlags, VdRxPseudoConstructor constructor,
                        const char16_t *dxfName, const char16_t *appName, VdRxAppNameChangeFunc appNameHook) {
  if (!className || !*className || Find(className)) return nullptr;
  auto cls = std::make_unique<VdRxClass>();
  cls->name_ = className;
  cls->parentName_ = Text(parentClassName);
  cls->dxfName_ = Text(dxfName);
  cls->appName_ = Text(appName);
  cls->dwgVersion_ = dwgVersion;
  cls->maintenanceVersion_ = maintenanceVersion;
  cls->proxyFlags_ = proxyFlags;
  cls->constructor_ = constructor;
  cls->appNameHook_ = appNameHook;
  // An empty parent name finds nothing, because no class can be registered under an empty name. An
  // unknown parent leaves null until it is registered.
  cls->parent_ = Find(cls->parentName_);
  // Classes registered earlier that name this one as parent are bound now.
  for (auto &other : Reg().classes)
    if (!other->parent_ && other->parentName_ == cls->name_) other->parent_ = cls.get();
  // The move hands over ownership without moving the descriptor itself, so the parent pointers
  // just bound to it stay valid.
  Reg().classes.push_back(std::move(cls));
  return Reg().classes.back().get();
}

VdRxClass *VdRxRegisterHostClass(const char16_t *className, const char16_t *parentClassName, const char16_t *dxfName,
                                 VdRxPseudoConstructor constructor) {
  // A name already registered returns the existing descriptor unchanged, and the other arguments
  // are ignored.
  if (VdRxClass *known = Find(className)) return known;
  VdRxClass *cls = newVdRxClass(className, parentClassName, 0, 0, 0, constructor, dxfName, u"");
  cls->custom_ = false;
  return cls;
}

int32_t deleteVdRxClass(VdRxClass *cls) {
  Registry &reg = Reg();
  size_t at = 0;
  while (at < reg.classes.size() && reg.classes[at].get() != cls) ++at;
  // The search compares addresses and does not dereference cls, so a null or unregistered pointer
  // ends here.
  if (!cls || at == reg.classes.size()) return Vd_eInvalidInput;
  for (uintptr_t disguised : reg.live)
    if (reinterpret_cast<const VdRxObject *>(disguised ^ kDisguise)->isKindOf(cls)) return Vd_eClassInUse;
  // Children keep their parentName_, so registering that name again, or vdrxBuildClassHierarchy,
  // binds them once more. Without this reset their walk would follow a freed parent.
  for (auto &other : reg.classes)
    if (other->parent_ == cls) other->parent_ = nullptr;
  reg.classes.erase(reg.classes.begin() + ptrdiff_t(at));
  return 0;
}

VdRxClass *vdrxClassByName(const char16_t *className) { return className ? Find(className) : nullptr; }

void vdrxBuildClassHierarchy() {
  // Existing links are overwritten too, so a parent name that is not registered gives null.
  for (auto &cls : Reg().classes) cls->parent_ = Find(cls->parentName_);
  ++Reg().builds;
}

int32_t vdrxBuildClassHierarchyCount() { return Reg().builds; }

std::vector<VdRxClass *> vdrxClasses() {
  std::vector<VdRxClass *> out;
  for (auto &cls : Reg().classes) out.push_back(cls.get());
  return out;
}

void vdrx_abort(const char16_t *message) {
  const std::u16string text = Text(message);
  if (Reg().recordAborts) {
    Reg().aborts.push_back(text);
    return;
  }
  std::fprintf(stderr, "vdrx_abort: %s\n", Utf16ToUtf8(text).c_str());
  std::exit(3);
}

void VdRxRecordAborts(bool record) { Reg().recordAborts = record; }
const std::vector<std::u16string> &VdRxRecordedAborts() { return Reg().aborts; }
void VdRxClearRecordedAborts() { Reg().aborts.clear(); }
