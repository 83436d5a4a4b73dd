/*
** Drawing objects of the host: VdDbObject (owner, persistent reactors, open state, filing) and
** VdDbEntity (layer, line type, colour, line-type scale, line weight, and the host's virtual slots for
** drawing, listing, transforming, exploding, grips and object snaps), and the open and close protocol.
**
** The open rules (statuses of VdDbTypes.h):
** - read beside read is allowed up to 256 readers (the 257th gets 82); read of an object open for write
**   gets 83; write of an object open for read gets 84, of one open for notify 86, of one open for write
**   83; an erased object opens only when erased ones are asked for (else 80). Notify beside read is
**   allowed; a second notify gets 86. upgradeOpen needs the caller to be the only reader (84).
** - An object is given out as the same pointer to every opener; each open is ended by one close().
** - Closing or downgrading a changed object (any setter, erase, or assertWriteEnabled while open for
**   write) opens each persistent reactor for notify, in the order added, and calls its modified();
**   erased or missing reactors are skipped. A read-only close notifies nobody.
** - The first write open of an object during a command keeps a DWG-filer image of it for undo.
** - Transient reactors (VdDbObjectReactor) are kept by the host beside the objects, never filed: told
**   modified() after the persistent reactors when a changed object is closed or downgraded, and
**   modifyUndone() when undo or redo puts the object back. A reactor deleted leaves every object.
**
** Colours: 256 by layer, 0 by block, 1-255 an index, or a true colour 0x00BBGGRR. Line weights: -3 the
** default, -2 by block, -1 by layer, 0-211 hundredths of a millimetre.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"
#include "platform/vendrak/VdGeometry.h"
#include "platform/vendrak/VdRxClass.h"

#include <string>
#include <vector>

class VdDbDatabase;
class VdDbObject;
class VdDwgFiler;
class VdDxfFiler;
class VdGiWorldDraw;
class VdGiViewportDraw;
class VdDbGripData;

class VdDbObjectReactor {
 public:
  virtual ~VdDbObjectReactor();
  virtual void modified(const VdDbObject *dbObject);
  virtual void modifyUndone(const VdDbObject *dbObject);
};

class VdDbObject : public VdRxObject {
  VD_DECLARE_MEMBERS(VdDbObject);

 public:
  VdDbObject() = default;
  ~VdDbObject() override;

  VdDbObjectId objectId() const;
  uint64_t handle() const { return handle_; }
  VdDbDatabase *database() const { return database_; }
  VdDbObjectId ownerId() const { return ownerId_; }
  VdStatus setOwnerId(const VdDbObjectId &owner);

  // Open state.
  bool isReadEnabled() const { return readers_ > 0 || writer_ || notify_; }
  bool isWriteEnabled() const { return writer_; }
  bool isNotifyEnabled() const { return notify_; }
  int32_t readerCount() const { return readers_; }
  // Marks the object changed; Vd_eNotOpenForWrite when it is not open for write (objects not yet in a
  // database are always writable).
  VdStatus assertWriteEnabled();
  bool isModified() const { return modified_; }
  // Ends one open (write first, then a read, then notify); Vd_eNotOpen when it was not open.
  VdStatus close();
  VdStatus upgradeOpen();
  VdStatus downgradeOpen();
  VdStatus upgradeFromNotify();
  VdStatus downgradeToNotify();

  VdStatus erase(bool erasing = true);
  bool isErased() const { return erased_; }

  VdStatus addPersistentReactor(const VdDbObjectId &reactor);
  VdStatus removePersistentReactor(const VdDbObjectId &reactor);
  bool hasPersistentReactor(const VdDbObjectId &reactor) const;
  const std::vector<VdDbObjectId> &persistentReactors() const { return reactors_; }
  // Transient reactors: adding one needs the object open for write and in a database
  // (Vd_eNotOpenForWrite, Vd_eNotInDatabase; Vd_eInvalidInput for null); adding it twice keeps one.
  // Removing one not added gives Vd_eKeyNotFound.
  VdStatus addReactor(VdDbObjectReactor *reactor);
  VdStatus removeReactor(VdDbObjectReactor *reactor);
  std::vector<VdDbObjectReactor *> transientReactors() const;
  // Tells the transient reactors that undo or redo put the object back.
  void notifyModifyUndone() const;
  // Extended data: the items (group code, text) of one registered application, which replace what the
  // object held for it (an empty list removes it). Setting needs the object open for write. Names
  // without case.
  struct XDataItem {
    int16_t code = 1000;
    std::u16string text;
    friend bool operator==(const XDataItem &a, const XDataItem &b) { return a.code == b.code && a.text == b.text; }
  };
  VdStatus setXData(const char16_t *appName, const std::vector<XDataItem> &items);
  std::vector<XDataItem> xData(const char16_t *appName) const;
  // Named hyperlinks (the host's hyperlink collection); adding needs the object open for write.
  VdStatus addHyperlink(const char16_t *name);
  const std::vector<std::u16string> &hyperlinks() const { return hyperlinks_; }

  // Called on a persistent reactor (open for notify) when an object it watches changed.
  virtual void modified(const VdDbObject *dbObject);

  // Filing. Derived classes file their base's data first.
  virtual VdStatus dwgOutFields(VdDwgFiler *filer) const;
  virtual VdStatus dwgInFields(VdDwgFiler *filer);
  virtual VdStatus dxfOutFields(VdDxfFiler *filer) const;
  virtual VdStatus dxfInFields(VdDxfFiler *filer);
  // A new object of the same class with the same data, made through the DWG filer (not in a database).
  virtual VdRxObject *clone() const;

  // Called when an erase is asked (before the state changes); a status other than Vd_eOk refuses it.
  virtual VdStatus subErase(bool erasing);
  // Called once the object belongs to a database (handles of its own parts may be taken then).
  virtual void subAddedToDatabase() {}

 private:
  friend class VdDbDatabase;
  friend VdStatus vdbOpenObject(VdDbObject *&, const VdDbObjectId &, VdOpenMode, bool);
  VdStatus endWrite();
  void notifyReactors();

  VdDbDatabase *database_ = nullptr;
  uint64_t handle_ = 0;
  VdDbObjectId ownerId_;
  std::vector<VdDbObjectId> reactors_;
  std::vector<std::pair<std::u16string, std::vector<XDataItem>>> xdata_;
  std::vector<std::u16string> hyperlinks_;
  bool erased_ = false;
  int32_t readers_ = 0;
  bool writer_ = false;
  bool notify_ = false;
  bool modified_ = false;
};

// The host's colour of an entity or layer.
struct VdCmColor {
  int16_t index = kVdColorByLayer;  // used when not a true colour
  bool isTrueColor = false;
  uint32_t rgb = 0;                 // 0x00BBGGRR when a true colour
  static VdCmColor fromIndex(int16_t index) { return VdCmColor{index, false, 0}; }
  static VdCmColor fromTrueColor(uint32_t bbggrr) { return VdCmColor{0, true, bbggrr & 0xFFFFFFu}; }
  // One 32-bit word for filing: the index, or 0x01000000 | rgb for a true colour.
  int32_t encoded() const { return isTrueColor ? int32_t(0x01000000u | rgb) : index; }
  static VdCmColor decoded(int32_t word);
  // DXF keeps true colours as 0x00RRGGBB (group 420); the host holds 0x00BBGGRR.
  int32_t dxfTrueColor() const { return int32_t(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF)); }
  static VdCmColor fromDxfTrueColor(int32_t rrggbb) {
    const uint32_t v = uint32_t(rrggbb);
    return fromTrueColor(((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF));
  }
  friend bool operator==(const VdCmColor &a, const VdCmColor &b) {
    return a.isTrueColor == b.isTrueColor && (a.isTrueColor ? a.rgb == b.rgb : a.index == b.index);
  }
};

class VdDbEntity : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbEntity);

 public:
  VdDbEntity() = default;

  VdDbObjectId blockId() const { return ownerId(); }
  VdDbObjectId layerId() const { return layerId_; }
  std::u16string layer() const;
  VdStatus setLayer(const VdDbObjectId &layer);
  // By name, looked up (without case) in the layer table of the entity's database.
  VdStatus setLayer(const char16_t *layerName);
  VdDbObjectId linetypeId() const { return linetypeId_; }
  std::u16string linetype() const;
  VdStatus setLinetype(const VdDbObjectId &linetype);
  VdStatus setLinetype(const char16_t *linetypeName);
  // The colour index (256 by layer, 0 by block); for a true colour the index the entity had before.
  int16_t colorIndex() const { return color_.isTrueColor ? int16_t(kVdColorByLayer) : color_.index; }
  VdStatus setColorIndex(int16_t index);
  VdCmColor color() const { return color_; }
  VdStatus setColor(const VdCmColor &color);
  double linetypeScale() const { return linetypeScale_; }
  VdStatus setLinetypeScale(double scale);
  int16_t lineWeight() const { return lineWeight_; }
  VdStatus setLineWeight(int16_t weight);
  // Layer: the current layer of database; line type "BYLAYER"; colour 256; the database's line-type
  // scale; line weight by layer.
  void setDatabaseDefaults(VdDbDatabase *database = nullptr);

  // Highlighting is recorded by the database (entity handle and on or off), nothing is shown.
  VdStatus highlight() const;
  VdStatus unhighlight() const;
  bool isHighlighted() const { return highlighted_; }
  // Marks the graphics changed; counted so that tests can see it.
  VdStatus recordGraphicsModified(bool modified = true);
  int32_t graphicsModifiedCount() const { return graphicsModified_; }

  // The host's slots. The base draws nothing and answers true; lists its class, handle and layer; and
  // refuses transform and explode with Vd_eNotApplicable; no grips, no snaps.
  virtual bool subWorldDraw(VdGiWorldDraw *worldDraw);
  virtual void subViewportDraw(VdGiViewportDraw *viewportDraw);
  virtual void subList(std::u16string *out) const;
  virtual VdStatus subTransformBy(const VdGeMatrix3d &transform);
  virtual VdStatus subExplode(std::vector<VdDbEntity *> *entities) const;
  virtual VdStatus subGetGripPoints(std::vector<VdGePoint3d> *points) const;
  virtual VdStatus subMoveGripPointsAt(const std::vector<int32_t> &indices, const VdGeVector3d &offset);
  virtual VdStatus subGetOsnapPoints(int32_t mode, const VdGePoint3d &pickPoint, std::vector<VdGePoint3d> *points) const;
  // Grips in grip-data form (the caller owns the grip data it gets), their move, and the end of a grip
  // edit (VdDbGripData.h). The base: no grips, nothing moves, nothing to do.
  virtual VdStatus subGetGripPoints(std::vector<VdDbGripData *> *grips, double curViewUnitSize, int32_t gripSize,
                                    const VdGeVector3d &curViewDir, int32_t bitFlags) const;
  virtual VdStatus subMoveGripPointsAt(const std::vector<VdDbGripData *> &grips, const VdGeVector3d &offset,
                                       int32_t bitFlags);
  virtual void subGripStatus(int32_t status);

  // The host's entry points over the slots (transform needs the entity open for write).
  VdStatus transformBy(const VdGeMatrix3d &transform);
  VdStatus explode(std::vector<VdDbEntity *> *entities) const { return subExplode(entities); }
  std::u16string list() const;
  // The host's immediate draw: a recorded regeneration of this entity (vdgiImmediateDraws, VdGi.h).
  VdStatus draw() const;
  // The entity's 3D extents in its owner's coordinates: block references through their transform (their
  // block's entities, nested references and solids included), solids by their ends, circles exactly (an
  // ellipse once transformed), arcs by 256 chords, everything else by the points it draws.
  // Vd_eNotApplicable when it draws nothing (lower and upper are left alone then).
  VdStatus getGeomExtents(VdGePoint3d *lower, VdGePoint3d *upper) const;

  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  VdDbObjectId layerId_;
  VdDbObjectId linetypeId_;
  VdCmColor color_;
  double linetypeScale_ = 1.0;
  int16_t lineWeight_ = kVdLnWtByLayer;
  mutable bool highlighted_ = false;
  int32_t graphicsModified_ = 0;
};

// A filer's status (0 ok) as an object's filing status.
inline VdStatus VdFilerResult(int32_t filerStatus) { return filerStatus == 0 ? Vd_eOk : Vd_eDwgFilerError; }

// The id of the record of name (without case) in the symbol table tableId; Vd_eKeyNotFound or the
// table's open status otherwise. And the name of a record (empty when it does not open).
VdStatus vdbFindRecord(const VdDbObjectId &tableId, const char16_t *name, VdDbObjectId *id);
std::u16string vdbRecordName(const VdDbObjectId &recordId);

// Opens the object of id. Vd_eNullObjectId, Vd_eKeyNotFound (no such object: database closed, handle
// unknown, purged), or a status of the open rules above; obj is null on failure.
VdStatus vdbOpenObject(VdDbObject *&obj, const VdDbObjectId &id, VdOpenMode mode, bool openErased = false);
// The same, refusing (Vd_eNotThatKindOfClass) an object that is not a T; nothing stays open then.
template <typename T>
VdStatus vdbOpenObject(T *&obj, const VdDbObjectId &id, VdOpenMode mode, bool openErased = false) {
  VdDbObject *object = nullptr;
  obj = nullptr;
  VdStatus status = vdbOpenObject(object, id, mode, openErased);
  if (status != Vd_eOk) return status;
  obj = T::cast(object);
  if (!obj) {
    object->close();
    return Vd_eNotThatKindOfClass;
  }
  return Vd_eOk;
}

// The class of the object of id without opening it (it may be open elsewhere in any mode, or erased);
// null when the id does not resolve.
VdRxClass *vdbObjectClass(const VdDbObjectId &id);

// Transient names: the name of an id, and the id of a name while its database is open and the object is
// not purged (erased objects still resolve). Vd_eOk, Vd_eNullObjectId or Vd_eKeyNotFound.
VdStatus vdbGetVdsName(VdsName name, const VdDbObjectId &id);
VdStatus vdbGetObjectId(VdDbObjectId &id, const VdsName name);
