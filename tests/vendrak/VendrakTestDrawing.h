// Small test classes of the host stand-in's tests (a custom entity and a custom object, registered
// once per test program) and a drawing that holds one entity of every host kind and of the custom one.
#pragma once
#include "platform/vendrak/VdDbCurveEntities.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A custom entity: a point, a count and a label; it counts the notifications it receives and, when
// asked, changes itself from the notification. Its saving can be made to fail.
class VdTestEntity : public VdDbEntity {
 public:
  // Looks the class up by name at each call instead of keeping the pointer, so a call made before
  // registration does not fix a null for later. RegisterTestClasses relies on null meaning not yet
  // registered.
  static VdRxClass *desc() { return vdrxClassByName(u"VdTestEntity"); }
  VdRxClass *isA() const override { return desc(); }
  static VdRxObject *make() { return new VdTestEntity(); }
  // Gives null for a null object or one of another class. The const is cast away, so the caller
  // must respect how the object was opened.
  static VdTestEntity *cast(const VdRxObject *o) {
    return o && o->isKindOf(desc()) ? static_cast<VdTestEntity *>(const_cast<VdRxObject *>(o)) : nullptr;
  }

  VdGePoint3d point;
  int32_t count = 0;
  std::u16string label;
  // Handles in order of arrival, one per notification; an object that notifies twice appears
  // twice.
  std::vector<uint64_t> notifiedBy;
  bool changeItselfWhenNotified = false;
  // Shared by all instances in the test program, so a test that sets it must clear it again or
  // later saves fail too.
  static inline bool failSaving = false;
  // Destructors that still found the drawing's named-object dictionary.
  static inline int lookupsFromDestructor = 0;

  ~VdTestEntity() override {
    VdDbDictionary *named = nullptr;
    // An entity that was not added to a drawing has no database and is not counted. The dictionary
    // is closed again at once, since the destructor may run while the drawing is still in use.
    if (database() && vdbOpenObject(named, database()->namedObjectsDictionaryId(), VdOpenMode::kForRead) == Vd_eOk) {
      ++lookupsFromDestructor;
      named->close();
    }
  }

  void modified(const VdDbObject *object) override {
    notifiedBy.push_back(object->handle());
    // The handle is recorded first, so a notification counts even when the upgrade is refused. The
    // change needs the upgrade from notify to write before assertWriteEnabled, and the downgrade
    // gives the notify state back to the caller; it runs only after a successful upgrade.
    if (changeItselfWhenNotified && upgradeFromNotify() == Vd_eOk) {
      assertWriteEnabled();
      ++count;
      downgradeToNotify();
    }
  }
  VdStatus dwgOutFields(VdDwgFiler *f) const override {
    // Fails before the base class writes anything, so not even part of this entity's record
    // reaches the filer.
    if (failSaving) return Vd_eDwgFilerError;
    if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
    f->writePoint3d(u"Point", point);
    f->writeInt32(u"Count", count);
    f->writeString(u"Label", label);
    // The three writes are not checked one by one; the filer's status afterwards tells whether any
    // of them failed.
    return f->filerStatus() == VdFiler_Ok ? Vd_eOk : Vd_eDwgFilerError;
  }
  // Reads in the order dwgOutFields writes: base fields, point, count, label. A field added to one
  // must be added to the other at the same place.
  VdStatus dwgInFields(VdDwgFiler *f) override {
    if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
    f->readPoint3d(u"Point", &point);
    f->readInt32(u"Count", &count);
    f->readString(u"Label", &label);
    return f->filerStatus() == VdFiler_Ok ? Vd_eOk : Vd_eDwgFilerError;
  }
  VdStatus dxfOutFields(VdDxfFiler *f) const override {
    if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
    // Group 100 marks where this class's own data begins, after the base fields. dxfInFields looks
    // for the same name, so the two strings must stay equal.
    f->writeString(100, u"VdTestEntityData");
    f->writePoint3d(10, point);
    f->writeInt32(90, count);
    f->writeString(300, label);
    return Vd_eOk;
  }
  VdStatus dxfInFields(VdDxfFiler *f) override {
    if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
    // Without the marker the method stops before reading, and point, count and label keep their
    // values.
    if (!f->atSubclassData(u"VdTestEntityData")) return Vd_eWrongSubclass;
    f->readPoint3d(10, &point);
    f->readInt32(90, &count);
    f->readString(300, &label);
    return f->filerStatus() == VdDxf_Ok ? Vd_eOk : Vd_eDwgFilerError;
  }
  void subList(std::u16string *out) const override {
    // The base listing comes first and the label is added to it. Point and count are not added
    // here, so a test that cares about them should check the fields.
    VdDbEntity::subList(out);
    *out += u"Label: " + label + u"\n";
  }
};

// A custom object with one number.
class VdTestObject : public VdDbObject {
 public:
  static VdRxClass *desc() { return vdrxClassByName(u"VdTestObject"); }
  VdRxClass *isA() const override { return desc(); }
  static VdRxObject *make() { return new VdTestObject(); }
  static VdTestObject *cast(const VdRxObject *o) {
    return o && o->isKindOf(desc()) ? static_cast<VdTestObject *>(const_cast<VdRxObject *>(o)) : nullptr;
  }
  double value = 0.0;
  VdStatus dwgOutFields(VdDwgFiler *f) const override {
    if (VdStatus s = VdDbObject::dwgOutFields(f); s != Vd_eOk) return s;
    f->writeDouble(u"Value", value);
    return Vd_eOk;
  }
  // The base fields must be read first, as they were written first; a failure there returns before
  // value is touched.
  VdStatus dwgInFields(VdDwgFiler *f) override {
    if (VdStatus s = VdDbObject::dwgInFields(f); s != Vd_eOk) return s;
    f->readDouble(u"Value", &value);
    return f->filerStatus() == VdFiler_Ok ? Vd_eOk : Vd_eDwgFilerError;
  }
  VdStatus dxfOutFields(VdDxfFiler *f) const override {
    if (VdStatus s = VdDbObject::dxfOutFields(f); s != Vd_eOk) return s;
    f->writeString(100, u"VdTestObjectData");
    f->writeDouble(140, value);
    return Vd_eOk;
  }
  VdStatus dxfInFields(VdDxfFiler *f) override {
    if (VdStatus s = VdDbObject::dxfInFields(f); s != Vd_eOk) return s;
    // The same marker rule as in VdTestEntity, with this class's own name.
    if (!f->atSubclassData(u"VdTestObjectData")) return Vd_eWrongSubclass;
    f->readDouble(140, &value);
    return f->filerStatus() == VdDxf_Ok ? Vd_eOk : Vd_eDwgFilerError;
  }
};

// Registers the two test classes (once).
inline void RegisterTestClasses() {
  // Each class is checked by itself, so repeated calls register nothing twice and a class that is
  // already there does not block the other.
  if (!VdTestEntity::desc())
    newVdRxClass(u"VdTestEntity", u"VdDbEntity", 33, 4, 893, &VdTestEntity::make, u"VDTESTENTITY", u"VdTest app");
  if (!VdTestObject::desc())
    newVdRxClass(u"VdTestObject", u"VdDbObject", 33, 4, 0, &VdTestObject::make, u"VDTESTOBJECT", u"VdTest app");
}

// Appends entity to the block (model space when null) of db and closes it; its id.
inline VdDbObjectId Append(VdDbDatabase *db, VdDbEntity *entity, VdDbObjectId block = VdDbObjectId()) {
  VdDbBlockTableRecord *record = nullptr;
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns an id.
  EXPECT_EQ(vdbOpenObject(record, block.isNull() ? db->modelSpaceId() : block, VdOpenMode::kForWrite), Vd_eOk);
  // Runs after the caller has filled the entity. Properties that must differ from the drawing's
  // defaults are best set after Append, as BuildEveryKind does for the custom entity.
  entity->setDatabaseDefaults(db);
  VdDbObjectId id;
  EXPECT_EQ(record->appendVdDbEntity(id, entity), Vd_eOk);
  // The caller's pointer is closed from here on; later changes must open the entity again through
  // the returned id.
  entity->close();
  record->close();
  return id;
}

// Adds a layer of name with a colour and line type; its id.
inline VdDbObjectId AddLayer(VdDbDatabase *db, const char16_t *name, VdCmColor color, const char16_t *linetype) {
  VdDbLayerTable *table = nullptr;
  EXPECT_EQ(vdbOpenObject(table, db->layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *layer = new VdDbLayerTableRecord();
  EXPECT_EQ(layer->setName(name), Vd_eOk);
  layer->setColor(color);
  VdDbObjectId id;
  EXPECT_EQ(table->add(id, layer), Vd_eOk);
  VdDbLinetypeTable *linetypes = nullptr;
  VdDbObjectId lt;
  EXPECT_EQ(vdbOpenObject(linetypes, db->linetypeTableId(), VdOpenMode::kForRead), Vd_eOk);
  // Finds a line type already in the drawing and loads nothing, so the caller must load it first.
  linetypes->getAt(linetype, lt);
  linetypes->close();
  // The layer is still open for writing after add, so the line type can be set before it is
  // closed.
  layer->setLinetypeObjectId(lt);
  layer->close();
  table->close();
  return id;
}

// A drawing with one entity of every host kind, a block with a reference to it, the custom entity and
// object, a second layer with a loaded line type, and a control character and non-ASCII text.
inline void BuildEveryKind(VdDbDatabase *db) {
  RegisterTestClasses();
  // Must come before AddLayer, which looks DASHED up by name.
  EXPECT_EQ(db->loadLineTypeFile(u"DASHED", u"vendrak.lin"), Vd_eOk);
  // The low byte is red, so 0x336699 means red 0x99, green 0x66 and blue 0x33. The name has
  // letters outside ASCII to test the text encoding.
  const VdDbObjectId roads = AddLayer(db, u"Roads \u00c4\u03a9", VdCmColor::fromTrueColor(0x00336699), u"DASHED");
  // ExpectHeaderOfEveryKind compares these header values and the current layer's name; change both
  // functions together.
  db->setAngbase(0.5);
  db->setAngdir(true);
  db->setLtscale(2.5);
  EXPECT_EQ(db->setClayer(roads), Vd_eOk);
  // 1000000.1 has no exact binary form, so a text format that writes too few digits would change
  // it.
  Append(db, new VdDbLine(VdGePoint3d(1.5, -2.25, 0), VdGePoint3d(1e6 + 0.1, 2e6, 3)));
  Append(db, new VdDbPoint(VdGePoint3d(-7, 8, 9)));
  Append(db, new VdDbCircle(VdGePoint3d(10, 20, 0), 5.5));
  Append(db, new VdDbArc(VdGePoint3d(0, 0, 0), 2, 0.1, 2.0));
  auto *pline = new VdDbPolyline();
  // The last three numbers of the first vertex all differ, so two of them swapped in a filer would
  // show.
  pline->setVertices({{0, 0, 0.5, 0.1, 0.2}, {10, 0, 0, 0, 0}, {10, 10, -1, 0.3, 0.3}});
  pline->setClosed(true);
  pline->setElevation(2.5);
  // The id is kept for two later uses: as the custom entity's reactor and as the entity moved to
  // the top of the draw order.
  const VdDbObjectId plineId = Append(db, pline);
  auto *poly3d = new VdDb3dPolyline();
  poly3d->appendVertex(VdGePoint3d(0, 0, 0));
  poly3d->appendVertex(VdGePoint3d(1, 2, 3));
  poly3d->appendVertex(VdGePoint3d(4, 5, 6));
  Append(db, poly3d);
  Append(db, new VdDbSpline(2, {{0, 0, 0}, {5, 8, 0}, {12, -3, 0}, {20, 4, 0}}));
  auto *poly2d = new VdDb2dPolyline();
  poly2d->setElevation(1.25);
  // Each of the four vertices has a different type, so a filer that drops or mixes up the types is
  // noticed.
  poly2d->appendVertex({0, 0, 0.5, Vd2dVertexType::k2dVertex});
  poly2d->appendVertex({6, 0, 0, Vd2dVertexType::k2dSplineFitVertex});
  poly2d->appendVertex({6, 6, 0, Vd2dVertexType::k2dSplineCtlVertex});
  poly2d->appendVertex({0, 6, -0.25, Vd2dVertexType::k2dCurveFitVertex});
  poly2d->setClosed(true);
  Append(db, poly2d);
  auto *mtext = new VdDbMText();
  mtext->setLocation(VdGePoint3d(7, 8, 0));
  // The doubled backslash puts a backslash and a P into the contents, not a line break.
  mtext->setContents(u"Row A\\Pbays 1-20 \u00e9");
  mtext->setTextHeight(2.0);
  mtext->setRotation(0.25);
  Append(db, mtext);
  auto *text = new VdDbText();
  text->setPosition(VdGePoint3d(3, 4, 0));
  // DXF writes control characters with a caret, so a real caret and a real newline in one string
  // check that the two are not confused on reading.
  text->setTextString(u"Bay 1^2\nnext \u00e9\u6771");
  text->setHeight(2.5);
  text->setRotation(0.3);
  text->setWidthFactor(0.8);
  text->setOblique(0.1);
  Append(db, text);
  auto *hatch = new VdDbHatch();
  hatch->setPattern(u"SOLID", 1.0, 0.0);
  hatch->setElevation(1.0);
  hatch->appendLoop(VdHatchLoop{{{0, 0, 0, 0, 0}, {5, 0, 0, 0, 0}, {5, 5, 0.4, 0, 0}, {0, 5, 0, 0, 0}}});
  Append(db, hatch);
  // The second hatch also sets the associative flag and the style, which the solid one leaves at
  // their defaults.
  auto *pattern = new VdDbHatch();
  pattern->setPattern(u"ANSI31", 2.0, 0.5);
  pattern->setAssociative(true);
  pattern->setHatchStyle(VdDbHatch::kOuter);
  pattern->appendLoop(VdHatchLoop{{{20, 0, 0, 0, 0}, {25, 0, 0, 0, 0}, {25, 5, 0, 0, 0}}});
  Append(db, pattern);

  // A block with a circle, and a reference to it.
  VdDbBlockTable *blocks = nullptr;
  EXPECT_EQ(vdbOpenObject(blocks, db->blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *block = new VdDbBlockTableRecord();
  block->setName(u"Marker");
  VdDbObjectId blockId;
  EXPECT_EQ(blocks->add(blockId, block), Vd_eOk);
  // Append opens the block record for writing itself, so it is closed here first.
  block->close();
  blocks->close();
  Append(db, new VdDbCircle(VdGePoint3d(0, 0, 0), 1), blockId);
  auto *ref = new VdDbBlockReference(VdGePoint3d(50, 60, 0), blockId);
  ref->setRotation(1.0);
  ref->setScaleFactors(VdGeVector3d(2, 2, 2));
  Append(db, ref);

  auto *custom = new VdTestEntity();
  custom->point = VdGePoint3d(123.25, -4, 0.5);
  custom->count = 42;
  custom->label = u"custom \u2713";
  const VdDbObjectId customId = Append(db, custom);
  // Append has closed the entity, so it is opened again by id. Layer, colour and line weight are
  // set now, where setDatabaseDefaults can no longer replace them.
  VdDbEntity *onRoads = nullptr;
  EXPECT_EQ(vdbOpenObject(onRoads, customId, VdOpenMode::kForWrite), Vd_eOk);
  onRoads->setLayer(roads);
  onRoads->setColorIndex(3);
  onRoads->setLineWeight(35);
  // Gives the drawing a reference from one entity to another, which must still point to the
  // polyline after reading.
  onRoads->addPersistentReactor(plineId);
  onRoads->close();

  VdDbDictionary *named = nullptr;
  EXPECT_EQ(vdbOpenObject(named, db->namedObjectsDictionaryId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *folder = new VdDbDictionary();
  VdDbObjectId folderId, objectId;
  // The folder goes into the named-object dictionary before it receives its own entry, so each
  // owner is in the drawing before its content. Closing then runs from the innermost outwards.
  EXPECT_EQ(named->setAt(u"MLB_TEST_DATA", folder, folderId), Vd_eOk);
  auto *object = new VdTestObject();
  object->value = 0.1;
  EXPECT_EQ(folder->setAt(u"Settings", object, objectId), Vd_eOk);
  object->close();
  folder->close();
  named->close();

  VdDbBlockTableRecord *model = nullptr;
  EXPECT_EQ(vdbOpenObject(model, db->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId sortents;
  EXPECT_EQ(model->getSortentsTable(sortents, true), Vd_eOk);
  model->close();
  VdDbSortentsTable *order = nullptr;
  EXPECT_EQ(vdbOpenObject(order, sortents, VdOpenMode::kForWrite), Vd_eOk);
  // The polyline was the fifth entity appended. Moving it to the top makes the draw order differ
  // from the append order, so losing the table would be visible.
  order->moveToTop({plineId});
  order->close();
}

// The header values BuildEveryKind sets.
inline void ExpectHeaderOfEveryKind(VdDbDatabase *db) {
  // 0.5 and 2.5 are exact in binary, so plain equality is enough, with no tolerance.
  EXPECT_EQ(db->angbase(), 0.5);
  EXPECT_TRUE(db->angdir());
  EXPECT_EQ(db->ltscale(), 2.5);
  VdDbLayerTableRecord *layer = nullptr;
  // ASSERT works here because the function returns nothing, but it leaves only this function; the
  // calling test goes on.
  ASSERT_EQ(vdbOpenObject(layer, db->clayer(), VdOpenMode::kForRead), Vd_eOk);
  // Compared by name, because the id returned by AddLayer belongs to the database that was built,
  // not to one read back.
  EXPECT_EQ(layer->getName(), u"Roads \u00c4\u03a9");
  layer->close();
}

// The listing of every entity of model space, in order.
inline std::u16string ListModelSpace(VdDbDatabase *db) {
  std::u16string out;
  VdDbBlockTableRecord *model = nullptr;
  // An empty result can mean an empty model space or one that could not be opened, so two empty
  // listings being equal proves little.
  if (vdbOpenObject(model, db->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) return out;
  for (const VdDbObjectId &id : model->entities()) {
    VdDbEntity *entity = nullptr;
    // An entity that cannot be opened is left out without a failure; it shows up only as a
    // difference from another listing.
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    out += entity->list();
    entity->close();
  }
  model->close();
  return out;
}
