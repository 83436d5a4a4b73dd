/*
** The host's drawing database: the object table by handle, the drawing's header values, the
** named-object dictionary and dictionaries, the layer, line-type and block tables with their records
** (with "*Model_Space" and "*Paper_Space"), sort-entities tables, per-command undo, and saving and
** reading the drawing as the stand-in's binary file and as DXF.
**
** Surprising on purpose:
** - Handles come from the database's seed and are never reused. Every database (made or read) takes a
**   new serial; ids and transient names carry it.
** - Symbol-table names are found without case and kept in table order. A name that is empty, longer
**   than 259 characters, or holds any of ` , : ; = ? * < > / \ | ' or a double quote is refused.
** - Closing a database deletes its entities first, then the other objects; lookups keep working while
**   the entities' destructors run.
** - A sort-entities table exists only once asked for with creation allowed.
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

struct VdByteReader;
struct VdDxfGroup;

class VdDbSymbolTableRecord : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbSymbolTableRecord);

 public:
  const std::u16string &getName() const { return name_; }
  // Vd_eInvalidName for a name the tables refuse (see above).
  VdStatus setName(const char16_t *name);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 protected:
  // A name read from a file, checked by the reader.
  void setNameForFile(const std::u16string &name) { name_ = name; }

 private:
  friend class VdDbDatabase;
  friend class VdDbSymbolTable;  // numbers anonymous blocks
  std::u16string name_;
};

// True when the tables accept name.
bool VdDbIsValidSymbolName(const char16_t *name);

class VdDbSymbolTable : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbSymbolTable);

 public:
  // The record of that name (without case); erased records only with getErased.
  VdStatus getAt(const char16_t *name, VdDbObjectId &id, bool getErased = false) const;
  bool has(const char16_t *name) const;
  // Adds record (named, of this table's record class) to the database and the table; the record stays
  // open for write. The table must be open for write. A block named "*U" becomes the anonymous block
  // "*U<n>", n the smallest number not in use. Vd_eInvalidName, Vd_eDuplicateKey,
  // Vd_eNotThatKindOfClass or Vd_eNotOpenForWrite refuse it (the record is then the caller's).
  VdStatus add(VdDbObjectId &id, VdDbSymbolTableRecord *record);
  // The record ids in table order.
  const std::vector<VdDbObjectId> &records() const { return records_; }
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  // The class of this table's records.
  virtual VdRxClass *recordClass() const;

 private:
  friend class VdDbDatabase;
  std::vector<VdDbObjectId> records_;
};

class VdDbLayerTableRecord : public VdDbSymbolTableRecord {
  VD_DECLARE_MEMBERS(VdDbLayerTableRecord);

 public:
  bool isOff() const { return off_; }
  VdStatus setIsOff(bool off);
  bool isFrozen() const { return frozen_; }
  VdStatus setIsFrozen(bool frozen);
  bool isLocked() const { return locked_; }
  VdStatus setIsLocked(bool locked);
  // Hidden from the layer lists (the binary form files it; DXF has no place for it).
  bool isHidden() const { return hidden_; }
  VdStatus setIsHidden(bool hidden);
  VdCmColor color() const { return color_; }
  VdStatus setColor(const VdCmColor &color);
  VdDbObjectId linetypeObjectId() const { return linetypeId_; }
  VdStatus setLinetypeObjectId(const VdDbObjectId &id);
  int16_t lineWeight() const { return lineWeight_; }
  VdStatus setLineWeight(int16_t weight);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;
  void subAddedToDatabase() override;

 private:
  bool off_ = false, frozen_ = false, locked_ = false, hidden_ = false;
  VdCmColor color_ = VdCmColor::fromIndex(7);
  VdDbObjectId linetypeId_;  // null until added: then "CONTINUOUS"
  int16_t lineWeight_ = kVdLnWtByLwDefault;
};

class VdDbLayerTable : public VdDbSymbolTable {
  VD_DECLARE_MEMBERS(VdDbLayerTable);

 public:
  VdRxClass *recordClass() const override;
};

class VdDbLinetypeTableRecord : public VdDbSymbolTableRecord {
  VD_DECLARE_MEMBERS(VdDbLinetypeTableRecord);

 public:
  const std::u16string &comments() const { return comments_; }
  VdStatus setComments(const char16_t *text);
  // Dash lengths: positive a dash, negative a gap, 0 a dot.
  const std::vector<double> &dashes() const { return dashes_; }
  VdStatus setDashes(const std::vector<double> &dashes);
  double patternLength() const;
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::u16string comments_;
  std::vector<double> dashes_;
};

class VdDbLinetypeTable : public VdDbSymbolTable {
  VD_DECLARE_MEMBERS(VdDbLinetypeTable);

 public:
  VdRxClass *recordClass() const override;
};

class VdDbBlockTableRecord : public VdDbSymbolTableRecord {
  VD_DECLARE_MEMBERS(VdDbBlockTableRecord);

 public:
  // The block's base point (kept in memory only: the stand-in's files place blocks at the origin).
  const VdGePoint3d &origin() const { return origin_; }
  void setOrigin(const VdGePoint3d &origin) { origin_ = origin; }
  // The drawing unit of the drawing the block came from (the host's unit codes: 0 unitless, 1 inches,
  // 2 feet, 4 millimetres, 6 metres ...); kept in memory only, as the origin.
  int16_t blockInsertUnits() const { return insertUnits_; }
  void setBlockInsertUnits(int16_t units) { insertUnits_ = units; }
  // Adds entity to the database and this block (open for write); the entity stays open for write.
  VdStatus appendVdDbEntity(VdDbObjectId &id, VdDbEntity *entity);
  // The entity ids in the order appended.
  const std::vector<VdDbObjectId> &entities() const { return entities_; }
  // Every block reference of the database that refers to this block, in handle order.
  std::vector<VdDbObjectId> getBlockReferenceIds() const;
  bool isLayout() const;  // "*Model_Space" or "*Paper_Space"
  // The block's sort-entities table; made (block open for write) only when create is set.
  VdStatus getSortentsTable(VdDbObjectId &id, bool create);
  VdDbObjectId sortentsTableId() const { return sortentsId_; }
  // Handles of the block's begin and end markers in DXF.
  uint64_t beginHandle() const { return beginHandle_; }
  uint64_t endHandle() const { return endHandle_; }
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;
  void subAddedToDatabase() override;
  // An external reference: a block attached from another drawing, as an overlay or not, with that
  // drawing's database while it is loaded (null otherwise). Kept in memory only.
  bool isFromExternalReference() const { return xref_ != 0; }
  bool isFromOverlayReference() const { return xref_ == 2; }
  VdDbDatabase *xrefDatabase() const { return xrefDatabase_; }
  void setExternalReference(bool overlay, VdDbDatabase *database) {
    xref_ = overlay ? 2 : 1;
    xrefDatabase_ = database;
  }

 private:
  friend class VdDbDatabase;
  int32_t xref_ = 0;  // 0 none, 1 attached, 2 overlay
  VdDbDatabase *xrefDatabase_ = nullptr;
  std::vector<VdDbObjectId> entities_;
  VdDbObjectId sortentsId_;
  uint64_t beginHandle_ = 0, endHandle_ = 0;
  VdGePoint3d origin_;
  int16_t insertUnits_ = 0;
};

class VdDbBlockTable : public VdDbSymbolTable {
  VD_DECLARE_MEMBERS(VdDbBlockTable);

 public:
  VdRxClass *recordClass() const override;
};

// The draw order of a block's entities: the first drawn first.
class VdDbSortentsTable : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbSortentsTable);

 public:
  VdDbObjectId blockId() const { return ownerId(); }
  // The block's entities in draw order (those not placed explicitly in block order, after).
  std::vector<VdDbObjectId> getFullDrawOrder() const;
  VdStatus moveToTop(const std::vector<VdDbObjectId> &ids);
  VdStatus moveToBottom(const std::vector<VdDbObjectId> &ids);
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::vector<VdDbObjectId> order_;
};

class VdDbDictionary : public VdDbObject {
  VD_DECLARE_MEMBERS(VdDbDictionary);

 public:
  // Entries are found without case and kept in the order added.
  VdStatus getAt(const char16_t *key, VdDbObjectId &id) const;
  bool has(const char16_t *key) const;
  // Puts object under key (adding it to the database when it is not in one; it stays open for write
  // then). The dictionary must be open for write. An existing entry of that key is replaced (the old
  // object is erased). Vd_eInvalidInput for an empty key.
  VdStatus setAt(const char16_t *key, VdDbObject *object, VdDbObjectId &id);
  VdStatus remove(const char16_t *key);
  int32_t numEntries() const { return int32_t(entries_.size()); }
  const std::vector<std::pair<std::u16string, VdDbObjectId>> &entries() const { return entries_; }
  VdStatus dwgOutFields(VdDwgFiler *filer) const override;
  VdStatus dwgInFields(VdDwgFiler *filer) override;
  VdStatus dxfOutFields(VdDxfFiler *filer) const override;
  VdStatus dxfInFields(VdDxfFiler *filer) override;

 private:
  std::vector<std::pair<std::u16string, VdDbObjectId>> entries_;
};

class VdDbDatabase {
 public:
  // With buildDefaultDrawing: the tables, layer "0", line types "BYBLOCK", "BYLAYER", "CONTINUOUS",
  // "*Model_Space", "*Paper_Space" and the named-object dictionary. Without: empty, to read a file into.
  explicit VdDbDatabase(bool buildDefaultDrawing = true);
  ~VdDbDatabase();
  VdDbDatabase(const VdDbDatabase &) = delete;
  VdDbDatabase &operator=(const VdDbDatabase &) = delete;

  uint64_t serial() const { return serial_; }
  // The open database of that serial, or null.
  static VdDbDatabase *fromSerial(uint64_t serial);

  // Adds object (not in a database) under a new handle; it stays open for write. Owner optional.
  VdStatus addVdDbObject(VdDbObjectId &id, VdDbObject *object, const VdDbObjectId &owner = VdDbObjectId::kNull);
  // The object of a handle as it stands, without opening it (null when none): for the stand-in's own
  // checks, never for changes.
  VdDbObject *objectAt(uint64_t handle) const;
  // True while an object of that handle exists (erased or not); the second only when not erased.
  bool holdsHandle(uint64_t handle) const;
  bool holdsLiveHandle(uint64_t handle) const;
  VdStatus getVdDbObjectId(VdDbObjectId &id, uint64_t handle) const;
  // Removes an erased object for good; its id and transient name no longer resolve. The object must be
  // erased and closed.
  VdStatus purge(const VdDbObjectId &id);
  // Every handle in use, ascending.
  std::vector<uint64_t> handles() const;
  uint64_t handseed() const { return handseed_; }
  // A handle taken from the seed for a part that is not an object (DXF markers, vertices).
  uint64_t takeHandle() { return handseed_++; }

  // Header values.
  double angbase() const { return angbase_; }
  void setAngbase(double radians) { angbase_ = radians; }
  bool angdir() const { return angdir_; }  // true: clockwise
  void setAngdir(bool clockwise) { angdir_ = clockwise; }
  bool orthomode() const { return orthomode_; }  // drags keep to the axes (not played by the stand-in)
  void setOrthomode(bool on) { orthomode_ = on; }
  VdDbObjectId clayer() const { return clayer_; }
  VdStatus setClayer(const VdDbObjectId &layer);
  double ltscale() const { return ltscale_; }
  void setLtscale(double scale) { ltscale_ = scale; }
  // The current space: model space unless paper space was made current.
  VdDbObjectId currentSpaceId() const { return paperSpaceCurrent_ ? paperSpaceId() : modelSpaceId(); }
  void setCurrentSpace(bool paperSpace) { paperSpaceCurrent_ = paperSpace; }
  const std::u16string &fileName() const { return fileName_; }

  VdDbObjectId namedObjectsDictionaryId() const { return namedObjects_; }
  VdDbObjectId layerTableId() const { return layerTable_; }
  VdDbObjectId linetypeTableId() const { return linetypeTable_; }
  VdDbObjectId blockTableId() const { return blockTable_; }
  VdDbObjectId modelSpaceId() const;
  VdDbObjectId paperSpaceId() const;
  VdDbObjectId byLayerLinetype() const;
  VdDbObjectId continuousLinetype() const;

  // Loads line type name ("*" for all) from a line-type file: "vendrak.lin" is the host's own short
  // file; any other path is read from disk in the same form. Vd_eOk when at least one was loaded;
  // Vd_eDuplicateKey when it is loaded already; Vd_eKeyNotFound; Vd_eFileAccess.
  VdStatus loadLineTypeFile(const char16_t *name, const char16_t *fileName);

  // Per-command undo: begin and end a command; undo the last ended command (images restored, objects it
  // made erased); redo the last command undone (the state undo replaced put back), until a command that
  // changes something ends. Vd_eNothingToUndo when there is none; objects still open are left as they
  // are. The transient reactors of every object put back hear modifyUndone.
  void startCommand();
  void endCommand();
  bool inCommand() const { return inCommand_; }
  VdStatus undoLastCommand();
  VdStatus redoLastUndo();

  // Transactions (the manager of VdHostSession.h keeps one frame per open transaction here): start a
  // frame; end the innermost (its images pass to the frame around it); abort the innermost (images put
  // back, objects made inside erased). False when no frame is open.
  void startTransactionFrame();
  bool endTransactionFrame();
  bool abortTransactionFrame();
  int32_t transactionDepth() const { return int32_t(transactions_.size()); }
  void dropTransactionFrames() { transactions_.clear(); }

  // The registered application names (the application table), in order.
  std::vector<std::u16string> &registeredApplications() { return regApps_; }
  const std::vector<std::u16string> &registeredApplications() const { return regApps_; }

  // Highlights asked for (entity handle, on).
  const std::vector<std::pair<uint64_t, bool>> &highlightRecord() const { return highlights_; }

  // The stand-in's binary drawing file and DXF. Saving writes a temporary file beside path and renames
  // it over path, so a failed save leaves the old file as it was. Reading needs a database made without
  // the default drawing. Vd_eOk, Vd_eFileAccess, Vd_eBadDrawingFile, or the first object's failure.
  VdStatus saveAs(const char16_t *path);
  VdStatus readDwgFile(const char16_t *path);
  VdStatus dxfOut(const char16_t *path);
  VdStatus dxfIn(const char16_t *path);
  // The same on bytes in memory (for the fuzz targets and tests).
  VdStatus writeDwgBytes(std::vector<uint8_t> *bytes) const;
  VdStatus readDwgBytes(const uint8_t *data, size_t length);
  VdStatus writeDxfText(std::string *text) const;
  VdStatus readDxfText(const std::string &text);

 private:
  friend class VdDbObject;
  friend class VdDbEntity;
  friend VdStatus vdbOpenObject(VdDbObject *&, const VdDbObjectId &, VdOpenMode, bool);
  // Fills an object from a filer as if open for write, without notifying anyone (reading, undo).
  VdStatus fillObject(VdDbObject *object, VdDwgFiler *filer);
  VdStatus fillObject(VdDbObject *object, VdDxfFiler *filer);
  // The roots and header values after a file was read; false when the drawing lacks one of its roots.
  bool bindRootsAfterReading(const std::u16string &clayerName);
  // Puts an object under a given handle (reading a file).
  VdStatus insertObject(VdDbObject *object, uint64_t handle);
  void recordUndoImage(VdDbObject *object);
  void recordCreated(VdDbObject *object);
  // An object's extended data and hyperlinks in the binary file and in DXF (groups 1001 and 1000).
  static void putXData(const VdDbObject *object, std::vector<uint8_t> *bytes);
  bool takeXData(VdDbObject *object, VdByteReader *in);
  static void writeXDataGroups(const VdDbObject *object, VdDxfFiler *filer);
  bool takeXDataGroups(VdDbObject *object, std::vector<VdDxfGroup> *groups);
  struct CommandUndo;
  void recordImageInto(CommandUndo &frame, VdDbObject *object);
  void restore(const CommandUndo &frame);
  // Images of the objects frame touches as they stand now (those it made among them), to go back to.
  CommandUndo imagesNow(const CommandUndo &frame);
  void buildDefaultDrawing();
  // Empties the database (deleting entities first, then the rest).
  void clear();

  struct UndoImage {
    uint64_t handle;
    std::vector<uint8_t> bytes;
    bool erased;
  };
  struct CommandUndo {
    std::vector<UndoImage> images;
    std::vector<uint64_t> created;
  };

  uint64_t serial_;
  std::map<uint64_t, VdDbObject *> objects_;
  uint64_t handseed_ = 1;
  double angbase_ = 0.0;
  bool angdir_ = false;
  bool orthomode_ = false;
  VdDbObjectId clayer_;
  double ltscale_ = 1.0;
  bool paperSpaceCurrent_ = false;
  std::u16string fileName_;
  VdDbObjectId namedObjects_, layerTable_, linetypeTable_, blockTable_;
  bool inCommand_ = false;
  CommandUndo current_;
  std::vector<CommandUndo> undo_;
  std::vector<CommandUndo> redo_;
  std::vector<CommandUndo> transactions_;
  std::vector<std::u16string> regApps_;
  std::vector<std::pair<uint64_t, bool>> highlights_;
};

// The host application's working database (null when none); the database's destructor clears it.
VdDbDatabase *vdbWorkingDatabase();
void vdbSetWorkingDatabase(VdDbDatabase *database);

// ---- Drawings read aside, blocks made from them, extents ----
// Reads the drawing file at path into database (made without the default drawing), telling the
// stand-in's binary form from DXF by the content, whatever the extension. The database does not become
// the working one. Vd_eOk, Vd_eFileAccess, Vd_eBadDrawingFile or the reader's failure.
VdStatus vdbReadDrawingFile(VdDbDatabase *database, const char16_t *path);
// Inserts the model space of source as the block name of target: a new block record ("*U" for an
// anonymous one) holding copies of source's model-space entities, cloned through the filer, on layers
// and line types of the same names in target (missing layers are made). Block references of source
// are not brought over. *blockId the new record. Vd_eOk, Vd_eDuplicateKey for a name in use,
// Vd_eInvalidName, Vd_eInvalidInput.
VdStatus vdbInsertDatabaseAsBlock(VdDbDatabase *target, const char16_t *name, VdDbDatabase *source,
                                  VdDbObjectId *blockId);
// The host variables EXTMIN and EXTMAX: the extents of what the model space draws. An empty drawing
// gives (1e20, 1e20, 1e20) and (-1e20, -1e20, -1e20), as the host has them.
VdStatus vdbDrawingExtents(VdDbDatabase *database, VdGePoint3d *extmin, VdGePoint3d *extmax);
// The extents of a block definition's entities in the block's own coordinates (a reference at the
// origin, scale 1, no turn). Vd_eNotApplicable for a block that draws nothing, else the block's open
// status.
VdStatus vdbBlockExtents(const VdDbObjectId &block, VdGePoint3d *lower, VdGePoint3d *upper);
