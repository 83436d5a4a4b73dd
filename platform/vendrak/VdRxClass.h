/*
** Runtime classes of the host: each object class has a descriptor (name, parent, DXF name, application
** text, drawing-format version and maintenance release, proxy flags, pseudo-constructor, optional
** application-name hook) kept in one process-wide registry by name.
**
** Surprising on purpose:
** - A class names its parent; the pointer is bound as soon as both are registered (and again by
**   vdrxBuildClassHierarchy), so classes may be registered in any order.
** - newVdRxClass refuses a name that is taken (null); deleteVdRxClass refuses a class while instances of
**   it (or of a class derived from it) are alive.
** - vdrx_abort stops the process (message on stderr, exit status 3) unless recording is switched on,
**   as tests do: then the message is kept and the call returns.
*/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class VdRxClass;

// The root of every object the runtime classes describe.
class VdRxObject {
 public:
  VdRxObject();
  virtual ~VdRxObject();
  VdRxObject(const VdRxObject &) = delete;
  VdRxObject &operator=(const VdRxObject &) = delete;

  static VdRxClass *desc();
  virtual VdRxClass *isA() const;
  bool isKindOf(const VdRxClass *cls) const;
};

using VdRxPseudoConstructor = VdRxObject *(*)();
using VdRxAppNameChangeFunc = void (*)(const VdRxClass *cls, std::u16string &newAppName, int saveVersion);

class VdRxClass {
 public:
  const std::u16string &name() const { return name_; }
  const std::u16string &parentName() const { return parentName_; }
  const std::u16string &dxfName() const { return dxfName_; }
  const std::u16string &appName() const { return appName_; }
  int32_t dwgVersion() const { return dwgVersion_; }
  int32_t maintenanceVersion() const { return maintenanceVersion_; }
  int32_t proxyFlags() const { return proxyFlags_; }
  VdRxAppNameChangeFunc appNameChangeFunc() const { return appNameHook_; }
  VdRxClass *myParent() const { return parent_; }
  // True when this class is cls or derives from it.
  bool isDerivedFrom(const VdRxClass *cls) const;
  // A new instance through the pseudo-constructor (null without one).
  VdRxObject *create() const;
  // The host's own classes are built in; classes made by newVdRxClass are custom (filed in CLASSES).
  bool isCustom() const { return custom_; }

 private:
  friend VdRxClass *newVdRxClass(const char16_t *, const char16_t *, int32_t, int32_t, int32_t, VdRxPseudoConstructor,
                                 const char16_t *, const char16_t *, VdRxAppNameChangeFunc);
  friend VdRxClass *VdRxRegisterHostClass(const char16_t *, const char16_t *, const char16_t *, VdRxPseudoConstructor);
  friend int32_t deleteVdRxClass(VdRxClass *);
  friend void vdrxBuildClassHierarchy();
  std::u16string name_, parentName_, dxfName_, appName_;
  int32_t dwgVersion_ = 0, maintenanceVersion_ = 0, proxyFlags_ = 0;
  VdRxPseudoConstructor constructor_ = nullptr;
  VdRxAppNameChangeFunc appNameHook_ = nullptr;
  VdRxClass *parent_ = nullptr;
  bool custom_ = true;
};

// Registers a class; null when the name is empty or taken. The parent is bound now when it is known.
VdRxClass *newVdRxClass(const char16_t *className, const char16_t *parentClassName, int32_t dwgVersion,
                        int32_t maintenanceVersion, int32_t proxyFlags, VdRxPseudoConstructor constructor,
                        const char16_t *dxfName, const char16_t *appName, VdRxAppNameChangeFunc appNameHook = nullptr);
// Removes and frees a class. Vd_eOk; Vd_eInvalidInput for an unknown class; Vd_eClassInUse while any
// instance of it or of a derived class lives (the class stays).
int32_t deleteVdRxClass(VdRxClass *cls);
// The class of that name (exact case), or null.
VdRxClass *vdrxClassByName(const char16_t *className);
// Binds every class to its parent by name. Counted, so tests can see that it ran.
void vdrxBuildClassHierarchy();
int32_t vdrxBuildClassHierarchyCount();
// Every registered class, in registration order.
std::vector<VdRxClass *> vdrxClasses();

// Stops the process with the message, or records it (see above) and returns.
void vdrx_abort(const char16_t *message);
void VdRxRecordAborts(bool record);
const std::vector<std::u16string> &VdRxRecordedAborts();
void VdRxClearRecordedAborts();

// For the host's own classes (built-in, not custom): registers once, returns the descriptor.
VdRxClass *VdRxRegisterHostClass(const char16_t *className, const char16_t *parentClassName, const char16_t *dxfName,
                                 VdRxPseudoConstructor constructor);

// The declarations every host class carries: its descriptor, isA and pseudo-constructor.
#define VD_DECLARE_MEMBERS(CLASS) \
 public:                          \
  static VdRxClass *desc();       \
  VdRxClass *isA() const override; \
  static VdRxObject *pseudoConstructor(); \
  static CLASS *cast(const VdRxObject *object)

// Definitions for a host class registered on first use, with its parent and DXF name.
#define VD_DEFINE_MEMBERS(CLASS, PARENT, DXFNAME)                                                      \
  VdRxClass *CLASS::desc() {                                                                           \
    static VdRxClass *cls = (PARENT::desc(), VdRxRegisterHostClass(u## #CLASS, u## #PARENT, DXFNAME,   \
                                                                   &CLASS::pseudoConstructor));        \
    return cls;                                                                                        \
  }                                                                                                    \
  VdRxClass *CLASS::isA() const { return desc(); }                                                     \
  VdRxObject *CLASS::pseudoConstructor() { return new CLASS(); }                                       \
  CLASS *CLASS::cast(const VdRxObject *object) {                                                       \
    return object && object->isKindOf(desc()) ? static_cast<CLASS *>(const_cast<VdRxObject *>(object)) \
                                              : nullptr;                                               \
  }
