/*
** The six custom classes of the object enabler, as the host registers them: the base entity
** ostrMelbrinGeneralEntity, the drawing-settings object ostrSettingsData, and the entities
** ostrAirportStand, ostrJunction, ostrParkingData and ostrPathData derived from the base. Here they are
** shells: their records, drawing and filing come with their own areas.
**
** Every class has the same family of class operations (desc, isA, cast, rxInit), written once as
** OstrClassFamily over the class's traits (name, parent, DXF name, proxy flags). The classes are
** exported: the host modules bind to them.
**
** Surprising on purpose: rxInit aborts the host ("Class mismatch", vdrx_abort) when another descriptor
** holds the class's name; the host's recorded abort returns, and the class then stays unregistered here.
*/
#pragma once
#include "inc/Export.h"
#include "platform/vendrak/VdDbObject.h"

// The application text every class carries: product, company and the maker's web address.
extern const char16_t kOstrClassAppName[];
constexpr int32_t kOstrClassDwgVersion = 33;
constexpr int32_t kOstrClassMaintenanceVersion = 4;
// Erase, colour, layer, line type, line-type scale, visibility, line weight and plot style may change on
// a proxy; neither transform nor cloning.
constexpr int32_t kOstrEntityProxyFlags = 893;

// The class operations of T (T::kClassName, T::kParentName, T::kDxfName, T::kProxyFlags).
template <typename T>
struct OstrClassFamily {
  // The descriptor; looked up by name once and then kept.
  static VdRxClass *desc() {
    if (!cached) cached = vdrxClassByName(T::kClassName);
    return cached;
  }
  // The object as a T when its class derives from T's, else null.
  static T *cast(const VdRxObject *object) {
    VdRxClass *cls = desc();
    return object && cls && object->isKindOf(cls) ? static_cast<T *>(const_cast<VdRxObject *>(object)) : nullptr;
  }
  // Registers the class (see the file comment); appNameHook is handed to the host as the class's
  // application-name change function.
  static void rxInit(VdRxAppNameChangeFunc appNameHook = nullptr) {
    VdRxClass *known = vdrxClassByName(T::kClassName);
    if (known) {
      if (known != cached) vdrx_abort(u"Class mismatch");
      return;
    }
    cached = newVdRxClass(T::kClassName, T::kParentName, kOstrClassDwgVersion, kOstrClassMaintenanceVersion,
                          T::kProxyFlags, &pseudoConstructor, T::kDxfName, kOstrClassAppName, appNameHook);
  }
  // Deletes the class from the host and forgets its descriptor. A class the host keeps (instances of it
  // still live) stays cached, so that registering again finds it as its own. The host's status.
  static int32_t unregister() {
    VdRxClass *cls = desc();
    if (!cls) return Vd_eInvalidInput;
    const int32_t status = deleteVdRxClass(cls);
    if (status == Vd_eOk) cached = nullptr;
    return status;
  }
  static VdRxObject *pseudoConstructor() { return new T(); }

  static inline VdRxClass *cached = nullptr;
};

// The class operations a custom class exports (defined out of line, so that they are exported), over
// its family.
#define OSTR_DECLARE_CLASS_MEMBERS(CLASS, NAME, PARENT, DXFNAME, PROXYFLAGS) \
 public:                                                                    \
  static constexpr const char16_t *kClassName = NAME;                       \
  static constexpr const char16_t *kParentName = PARENT;                    \
  static constexpr const char16_t *kDxfName = DXFNAME;                      \
  static constexpr int32_t kProxyFlags = PROXYFLAGS;                        \
  static VdRxClass *desc();                                                 \
  VdRxClass *isA() const override;                                          \
  static CLASS *cast(const VdRxObject *object);                             \
  static void rxInit();                                                     \
  static void rxInit(VdRxAppNameChangeFunc hook);

#define OSTR_DEFINE_CLASS_MEMBERS(CLASS)                                                                  \
  VdRxClass *CLASS::desc() { return OstrClassFamily<CLASS>::desc(); }                                     \
  VdRxClass *CLASS::isA() const { return OstrClassFamily<CLASS>::desc(); }                                \
  CLASS *CLASS::cast(const VdRxObject *object) { return OstrClassFamily<CLASS>::cast(object); }           \
  void CLASS::rxInit() { OstrClassFamily<CLASS>::rxInit(); }                                              \
  void CLASS::rxInit(VdRxAppNameChangeFunc hook) { OstrClassFamily<CLASS>::rxInit(hook); }

class OSTR_EXPORT ostrMelbrinGeneralEntity : public VdDbEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrMelbrinGeneralEntity, u"ostrMelbrinGeneralEntity", u"VdDbEntity",
                             u"OstraneGeneralEntity", kOstrEntityProxyFlags)
};

class OSTR_EXPORT ostrSettingsData : public VdDbObject {
  OSTR_DECLARE_CLASS_MEMBERS(ostrSettingsData, u"ostrSettingsData", u"VdDbObject", u"PelorinSettings", 0)
};

class OSTR_EXPORT ostrAirportStand : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrAirportStand, u"ostrAirportStand", u"ostrMelbrinGeneralEntity",
                             u"PelorinAirportStand", kOstrEntityProxyFlags)
};

class OSTR_EXPORT ostrJunction : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrJunction, u"ostrJunction", u"ostrMelbrinGeneralEntity", u"PelorinJunction",
                             kOstrEntityProxyFlags)
};

class OSTR_EXPORT ostrParkingData : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrParkingData, u"ostrParkingData", u"ostrMelbrinGeneralEntity",
                             u"PelorinParkingRow", kOstrEntityProxyFlags)
};

class OSTR_EXPORT ostrPathData : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrPathData, u"ostrPathData", u"ostrMelbrinGeneralEntity", u"PelorinPath",
                             kOstrEntityProxyFlags)
};

// rxInit of the six in registration order (base, settings, stand, junction, parking, path), then the
// host's class hierarchy is rebuilt.
void RegisterCustomEntityClasses();
// Deletes the six from the host: path, parking, junction, stand, settings, base.
void UnregisterCustomEntityClasses();
