/*
** The six custom classes of the object enabler, as the host registers them: the base entity
** ostrMelbrinGeneralEntity, the drawing-settings object ostrSettingsData, and the entities
** ostrAirportStand, ostrJunction, ostrParkingData and ostrPathData derived from the base.
**
** The base entity's own members are declared here with its class; OE_Entity.cpp, OE_EntityGrips.cpp and
** OE_EntityFiling.cpp define them. The settings object's members are defined in OE_Settings.cpp.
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
#include "platform/vendrak/VdDbGripData.h"
#include "platform/vendrak/VdDbObject.h"

#include <string>
#include <vector>

struct DoFuncData;
struct DrawingSettings;
struct DwgEntityGrip;
struct DwgExternalEntityFunctions;
struct EntityAttribDetails;
struct Junction;
struct MelbrinCadEntity;
struct AirportStand;
struct ParkingRowDetails;
struct PathHeader;
struct ReadStreamDetails;
struct sPoint;
struct WriteStreamDetails;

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

// The host entity that carries an engine record (MelbrinCadEntity) and answers the host's requests
// through it: drawing, snaps, grips and transforms by the record's kind (its DwgExternalEntityFunctions
// and the subclass's mlbDraw), its required host objects, its reaction to watched objects and its
// erasure with the objects it controls. Members are defined in OE_Entity.cpp and OE_EntityGrips.cpp.
class OSTR_EXPORT ostrMelbrinGeneralEntity : public VdDbEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrMelbrinGeneralEntity, u"ostrMelbrinGeneralEntity", u"VdDbEntity",
                             u"OstraneGeneralEntity", kOstrEntityProxyFlags)

 public:
  ostrMelbrinGeneralEntity();
  ~ostrMelbrinGeneralEntity() override;

  // ---- Host requests ----
  // World draw answers true (drawn) only for explode and proxy graphics, false otherwise so that the
  // host asks the viewport draw; true without a record.
  bool subWorldDraw(VdGiWorldDraw *worldDraw) override;
  void subViewportDraw(VdGiViewportDraw *viewportDraw) override;
  VdStatus subErase(bool erasing) override;
  void modified(const VdDbObject *dbObject) override;
  void subList(std::u16string *out) const override;
  VdStatus subGetOsnapPoints(int32_t mode, const VdGePoint3d &pickPoint, std::vector<VdGePoint3d> *points) const override;
  // Vd_eCannotScaleNonUniformly (136) for any scaling; the record is left as it was.
  VdStatus subTransformBy(const VdGeMatrix3d &transform) override;
  VdStatus subExplode(std::vector<VdDbEntity *> *entities) const override;
  VdStatus subGetGripPoints(std::vector<VdDbGripData *> *grips, double curViewUnitSize, int32_t gripSize,
                            const VdGeVector3d &curViewDir, int32_t bitFlags) const override;
  VdStatus subGetGripPoints(std::vector<VdGePoint3d> *points) const override;
  VdStatus subMoveGripPointsAt(const std::vector<VdDbGripData *> &grips, const VdGeVector3d &offset,
                               int32_t bitFlags) override;
  VdStatus subMoveGripPointsAt(const std::vector<int32_t> &indices, const VdGeVector3d &offset) override;
  void subGripStatus(int32_t status) override;

  // ---- Filing (OE_EntityFiling.cpp) ----
  // DWG: host data, the record as the kind writes it (mode 0) or a single 32-bit 0 without one, then
  // the required objects (count and hard pointers; the drawing's settings object always among them).
  // Reading also takes the older layouts of data versions 88,000 to 92,299. A record or required-object
  // block that cannot be read gives Vd_eDwgFilerError (301).
  // DXF: host data, group 100 with the kind's subclass marker, the record (mode 1) or a group 90 with 0;
  // no required objects and no object references.
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

  // ---- Operations of the kinds (the base: see each) ----
  // The host layer and line type of the attributes now drawn (context->Attributes); always 1, the
  // entity's own when nothing better is found.
  virtual int32_t GetLayerID(DoFuncData *context, VdDbObjectId *id) const;
  virtual int32_t GetLineTypeID(DoFuncData *context, VdDbObjectId *id) const;
  // Draws the record through the context: mode 0 normal, 1 dragging, 2 explode, 3 snap search. Base:
  // nothing.
  virtual void mlbDraw(DoFuncData *context, int32_t mode) const;
  virtual const char16_t *mlbGetDXFSubClassName() const;  // base: null
  virtual double mlbGetMinSnapDistance() const;           // base: 0
  // Reads (writes) the record through the stream; mode 0 DWG, 1 DXF. The kind's reader leaves the
  // data version it met in the stream (0: no record), its writer the version it wrote. The base reads
  // and writes the lone 32-bit 0 of an entity without record.
  virtual void mlbFileRead(ReadStreamDetails *stream, int32_t mode);
  virtual void mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const;
  // Gives a drag-tool copy its own copy of the record. Base: nothing.
  virtual void mlbJigCloneData(ostrMelbrinGeneralEntity *target) const;
  // The layer name of the attributes now drawn. Base: empty.
  virtual std::u16string mlbGetLayerName(DoFuncData *context) const;
  // Whether layers and line types resolve through the required objects. Base: 1.
  virtual int32_t mlbUseHardObjectPointers() const;

  // ---- Required objects (1-based positions; -1 stands for the entity's own layer) ----
  // -1 for the entity's own layer; the position when listed; else appended: the new count.
  int32_t AddRequiredObjectId(const VdDbObjectId &id);
  // 1..count: the listed id (a null entry: the own layer) and 1; -1: the own layer and 1; 0: -1 and id
  // unchanged; otherwise the null id and -1.
  int32_t GetRequiredObject(int32_t position, VdDbObjectId *id) const;
  int32_t ContainsRequiredObject(const VdDbObjectId &id) const;
  int32_t GetCountOfRequiredObjects() const;
  int32_t RemoveAllRequiredObjects();
  // The list anew: the layers (made when missing) and line types (an empty record when missing) that
  // the drawn attributes of the record's style need. Returns 1.
  int32_t AddStandardRequiredObjects();
  virtual void SetHardObjectPointers();  // base: nothing

  // ---- Other members ----
  // Stores the drawing-model type and its handler record; both cleared when none is registered.
  void SetDwgStructID(int32_t type);
  int32_t GetDwgStructID() const { return m_DwgStructID; }
  DwgExternalEntityFunctions *GetHandler() const { return m_Handler; }
  MelbrinCadEntity *GetEngineRecord() const { return m_EngineRecord; }
  // The record becomes the entity's (the subclass frees it); a record already held is not freed here.
  void SetEngineRecord(MelbrinCadEntity *record) { m_EngineRecord = record; }
  // Makes sure the working database has its settings (and settings object), then makes the record
  // belong to the drawing settings of the entity's database when it was moved between drawings.
  // Returns 1.
  int32_t CheckIfChangedDrawing();
  // Opens the entity for write with undo recorded (the host keeps the state before). 0 (the host's
  // success).
  int32_t SaveUndoData();
  // Explodes into the model space of the current drawing (last entity first). 2 when the entity cannot
  // be exploded, else 0.
  int32_t ExplodeIntoDrawing();

 protected:
  // Moves one engine grip of the record to its point plus offset through the kind.
  void MoveEngineGrip(DwgEntityGrip *grip, const VdGeVector3d &offset);
  // Runs the kind's draw with one of the host callbacks (world or viewport draw).
  void DrawForHost(VdGiWorldDraw *draw, VdGiViewportDraw *viewport);

  int32_t m_DwgStructID = 0;
  DwgExternalEntityFunctions *m_Handler = nullptr;
  MelbrinCadEntity *m_EngineRecord = nullptr;
  std::vector<VdDbObjectId> m_RequiredObjects;
};

// The drawing's one settings object: holds the drawing's DrawingSettings and files them with the
// drawing (OE_Settings.cpp). One reference on the record is the object's own.
class OSTR_EXPORT ostrSettingsData : public VdDbObject {
  OSTR_DECLARE_CLASS_MEMBERS(ostrSettingsData, u"ostrSettingsData", u"VdDbObject", u"PelorinSettings", 0)

 public:
  ostrSettingsData() = default;
  // An unpinned record loses its drawing (owning database cleared, detached) and the object's
  // reference is given back; the pointer is cleared either way.
  ~ostrSettingsData() override;

  // DWG: host data, the record as the stream layer writes it or a 32-bit 0 without one; writing clears
  // the record's changed flag. DXF: host data, group 100 "ostrOstraneSettings", the same; the changed
  // flag stays. Reading gives Vd_eDwgFilerError (301) for a record that does not read, Vd_eWrongSubclass
  // (52) for a DXF object without its subclass marker.
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

  // The record (null until read or created); the object open for read.
  DrawingSettings *GetSettingsPtr() const;
  // The object open for write: takes the DrawingSettings of its database (made when missing) and
  // returns them; a record already held is kept.
  DrawingSettings *SetSettingsPtr();
  // Opens the object for write with undo, so that the host saves it. The host's status.
  VdStatus ForceWrite();

 private:
  DrawingSettings *m_Settings = nullptr;
};

// An airport stand in the drawing: drawing-model type 902, engine record an AirportStand (struct id
// 1420), filed under "AirportStand". Members are defined in OE_Stand.cpp over the family's shared ones
// (OE_EntityFamily.h).
class OSTR_EXPORT ostrAirportStand : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrAirportStand, u"ostrAirportStand", u"ostrMelbrinGeneralEntity",
                             u"PelorinAirportStand", kOstrEntityProxyFlags)

 public:
  ostrAirportStand();
  // Drops the stand (DropAirportStand) when there is one.
  ~ostrAirportStand() override;

  AirportStand *GetAirportStand() const;

  // A new entity with a copy of the stand made by CloneAirportStand (renumbered when copyMode is not 0)
  // on this entity's layer, line type, colour and line-type scale, its required objects bound anew.
  // realCopy and requiredObjects are not used. The host's clone is (0, 1, 0).
  ostrAirportStand *clone(int32_t realCopy, int32_t copyMode, int32_t requiredObjects) const;
  VdRxObject *clone() const override;

  void mlbDraw(DoFuncData *context, int32_t mode) const override;
  const char16_t *mlbGetDXFSubClassName() const override;  // "ostrOstraneBoardingBridge"
  double mlbGetMinSnapDistance() const override;           // 0
  void mlbFileRead(ReadStreamDetails *stream, int32_t mode) override;
  void mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const override;
  void mlbJigCloneData(ostrMelbrinGeneralEntity *target) const override;
  // GetStandLayerName of the context's stand and attributes; empty when it names none.
  std::u16string mlbGetLayerName(DoFuncData *context) const override;
  int32_t mlbUseHardObjectPointers() const override;  // 0
  // Opened for write: AddStandardRequiredObjects.
  void SetHardObjectPointers() override;
};

// A roundabout or intersection in the drawing: drawing-model type 904, engine record a Junction (struct
// id 1500 roundabout, 1506 intersection), filed as its 32-bit "Type" (20 or 21) and then the record
// under "Junction". Members are defined in OE_Junction.cpp over the family's shared ones
// (OE_EntityFamily.h).
class OSTR_EXPORT ostrJunction : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrJunction, u"ostrJunction", u"ostrMelbrinGeneralEntity", u"PelorinJunction",
                             kOstrEntityProxyFlags)

 public:
  ostrJunction();
  // Drops the junction (DropJunction) when there is one.
  ~ostrJunction() override;

  Junction *GetJunction() const;

  // A new entity with a copy of the junction (a new record of its type in the current drawing, filled by
  // CloneJunction with copyMode and requiredObjects) on this entity's layer, line type, colour and
  // line-type scale, its required objects bound anew from the copy's own style. realCopy is not used.
  // The host's clone is (0, 1, 0).
  ostrJunction *clone(int32_t realCopy, int32_t copyMode, int32_t requiredObjects) const;
  VdRxObject *clone() const override;

  // Draws through the junction module's DrawJunction (its slot); nothing without a record.
  void mlbDraw(DoFuncData *context, int32_t mode) const override;
  const char16_t *mlbGetDXFSubClassName() const override;  // "ostrOstraneJunction"
  double mlbGetMinSnapDistance() const override;           // 0
  // A stored "Type" other than 20 or 21 fails the read with nothing made.
  void mlbFileRead(ReadStreamDetails *stream, int32_t mode) override;
  void mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const override;
  void mlbJigCloneData(ostrMelbrinGeneralEntity *target) const override;
  // GetJunctionLayerName of the context's object and attributes; empty when it names none.
  std::u16string mlbGetLayerName(DoFuncData *context) const override;
  int32_t mlbUseHardObjectPointers() const override;  // 0

  // Opened for write: AddStandardRequiredObjects.
  void SetHardObjectPointers() override;
};

// A parking row in the drawing: drawing-model type 901, engine record a ParkingRowDetails (struct id
// 1100), filed under "Row". Members are defined in OE_Parking.cpp over the family's shared ones
// (OE_EntityFamily.h).
class OSTR_EXPORT ostrParkingData : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrParkingData, u"ostrParkingData", u"ostrMelbrinGeneralEntity",
                             u"PelorinParkingRow", kOstrEntityProxyFlags)

 public:
  ostrParkingData();
  // Drops the row (DropParkingRow) when there is one.
  ~ostrParkingData() override;

  ParkingRowDetails *GetParkingRow() const;

  // A new entity with a copy of the row made by CloneParkingRow (edit copy = copyMode, renumber =
  // requiredObjects) on this entity's layer, line type, colour and line-type scale, its required objects
  // bound anew. realCopy is not used. The host's clone is (0, 1, 0): a drag copy is an edit copy that
  // keeps the row's number, and the source row stays out of the bay count while it lasts.
  ostrParkingData *clone(int32_t realCopy, int32_t copyMode, int32_t requiredObjects) const;
  VdRxObject *clone() const override;

  // Draws only a row that has its layout standard.
  void mlbDraw(DoFuncData *context, int32_t mode) const override;
  const char16_t *mlbGetDXFSubClassName() const override;  // "ostrOstraneParkingRow"
  double mlbGetMinSnapDistance() const override;           // 0
  void mlbFileRead(ReadStreamDetails *stream, int32_t mode) override;
  void mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const override;
  void mlbJigCloneData(ostrMelbrinGeneralEntity *target) const override;
  // GetParkingRowLayerName of the context's attributes; empty when it names none.
  std::u16string mlbGetLayerName(DoFuncData *context) const override;
  int32_t mlbUseHardObjectPointers() const override;  // 0

  // Opened for write: AddStandardRequiredObjects, then SetLayerAndLineTypeHardObjectPoiuters for every
  // attribute of the row's standard (its twelve own, and those of its safety zones, bay markings and
  // bay symbols).
  void SetHardObjectPointers() override;
  // Adds the layer (mlbGetLayerName of the attributes) and the line type (its description, CONTINUOUS
  // without one) to the required objects, each made with only its name when the drawing lacks it. An
  // attribute that names no layer adds only its line type. The context's Attributes is left at
  // attributes.
  void SetLayerAndLineTypeHardObjectPoiuters(DoFuncData *context, EntityAttribDetails *attributes);
};

// A vehicle path in the drawing: drawing-model type 900, engine record a PathHeader (struct id 203).
// Members are defined in OE_Path.cpp.
class OSTR_EXPORT ostrPathData : public ostrMelbrinGeneralEntity {
  OSTR_DECLARE_CLASS_MEMBERS(ostrPathData, u"ostrPathData", u"ostrMelbrinGeneralEntity", u"PelorinPath",
                             kOstrEntityProxyFlags)

 public:
  ostrPathData();
  // Drops the record (DropPath) when there is one.
  ~ostrPathData() override;

  // Without a record: makes one (CreatePath, not temporary) with the object number (0: a new unique
  // one), drawing scale 1.0 and the vertical-clearance switch, in database. Returns 1.
  int32_t CreatePathDataInDrawing(int32_t objectNumber, int32_t verticalClearance, VdDbDatabase *database);
  PathHeader *GetPath() const;

  // A copy on this entity's layer, line type, colour and line-type scale with a cloned record. realCopy
  // 0: a drag copy, which takes over the record's jig-copy flag; 1: a copy of its own with a new object
  // number on its own layer. copyMode and requiredObjects go to ClonePathData; requiredObjects also
  // copies the required-object list. The host's clone is (0, 1, 0).
  ostrPathData *clone(int32_t realCopy, int32_t copyMode, int32_t requiredObjects) const;
  VdRxObject *clone() const override;

  int32_t GetLayerID(DoFuncData *context, VdDbObjectId *id) const override;
  int32_t GetLineTypeID(DoFuncData *context, VdDbObjectId *id) const override;
  void mlbDraw(DoFuncData *context, int32_t mode) const override;
  const char16_t *mlbGetDXFSubClassName() const override;  // "ostrOstranePath"
  double mlbGetMinSnapDistance() const override;           // the step length of the path's model
  void mlbFileRead(ReadStreamDetails *stream, int32_t mode) override;
  void mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const override;
  void mlbJigCloneData(ostrMelbrinGeneralEntity *target) const override;
};

// Where a kind puts the warning that a watched host object changed: fills up to two places and answers
// how many (0: no warning). Each kind registers its own for its engine struct id (203, 1100, 1420,
// 1500, 1506); null removes it.
typedef int32_t (*WatchedChangeWarningHook)(const MelbrinCadEntity *record, sPoint places[2]);
void SetWatchedChangeWarningHook(int16_t structID, WatchedChangeWarningHook hook);
// The junction's warning: one at its centre, for roundabouts and intersections (OE_Junction.cpp).
void RegisterJunctionWatchedChangeWarning();

// rxInit of the six in registration order (base, settings, stand, junction, parking, path), then the
// host's class hierarchy is rebuilt.
void RegisterCustomEntityClasses();
// Deletes the six from the host: path, parking, junction, stand, settings, base.
void UnregisterCustomEntityClasses();

// The exports the host modules bind to by name (inc/ObjectEnablerExports.h; OE_Exports.cpp).
OSTR_EXPORT_C MelbrinCadEntity *ostrEntityEngineRecord(const VdDbObject *object);
OSTR_EXPORT_C int32_t ostrEntityRequiredObject(const VdDbObject *object, int32_t position, VdDbObjectId *id);
OSTR_EXPORT_C int32_t ostrEntitySetHardObjectPointers(VdDbObject *object);
OSTR_EXPORT_C int32_t ostrSettingsObjectSettings(const VdDbObject *object, DrawingSettings **settings);
OSTR_EXPORT_C VdDbObject *ostrPathEntityClone(const VdDbObject *object, int32_t realCopy, int32_t copyMode,
                                              int32_t requiredObjects);
