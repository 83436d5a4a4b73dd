// The object protocol of the host stand-in: the open rules and their statuses, transient names,
// persistent reactors, per-command undo, runtime classes, entity properties, symbol tables and the
// geometry values.
#include "tests/vendrak/VendrakTestDrawing.h"

#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

class ObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test classes are registered before the first entity of theirs is made and appended.
    RegisterTestClasses();
    a_ = Append(&db_, new VdTestEntity());
    b_ = Append(&db_, new VdTestEntity());
  }
  VdDbDatabase db_;
  VdDbObjectId a_, b_;
};

// The open rules: the first open(s) stay open while the last one is asked.
TEST_F(ObjectTest, OpenRulesGiveTheHostStatuses) {
  struct Case {
    const char *name;
    std::vector<VdOpenMode> first;
    VdOpenMode then;
    VdStatus expected;
  };
  using M = VdOpenMode;
  const Case cases[] = {
      {"read beside read", {M::kForRead}, M::kForRead, Vd_eOk},
      {"read of an object open for write", {M::kForWrite}, M::kForRead, Vd_eWasOpenForWrite},
      {"write of an object open for read", {M::kForRead}, M::kForWrite, Vd_eWasOpenForRead},
      {"write of an object open for notify", {M::kForNotify}, M::kForWrite, Vd_eWasOpenForNotify},
      {"write of an object open for write", {M::kForWrite}, M::kForWrite, Vd_eWasOpenForWrite},
      {"second notify", {M::kForNotify}, M::kForNotify, Vd_eWasOpenForNotify},
      {"read beside notify", {M::kForNotify}, M::kForRead, Vd_eOk},
  };
  for (const Case &c : cases) {
    std::vector<VdDbObject *> opened;
    // The first opens are kept in a list and stay open, as the status of the last open depends on
    // them.
    for (M mode : c.first) {
      VdDbObject *o = nullptr;
      ASSERT_EQ(vdbOpenObject(o, a_, mode), Vd_eOk) << c.name;
      opened.push_back(o);
    }
    VdDbObject *o = nullptr;
    EXPECT_EQ(vdbOpenObject(o, a_, c.then), c.expected) << c.name;
    if (o) opened.push_back(o);
    // The pointer is set exactly when the open succeeds, so it can be tested in place of the
    // status.
    EXPECT_EQ(o != nullptr, c.expected == Vd_eOk) << c.name;
    for (VdDbObject *open : opened) EXPECT_EQ(open->close(), Vd_eOk) << c.name;
    EXPECT_FALSE(opened.front()->isReadEnabled()) << c.name << ": every open ended by one close";
  }

  // 256 readers; the 257th is refused.
  std::vector<VdDbObject *> readers;
  // One object is opened as often as the limit allows, and each open counts as a reader of its own
  // that needs its own close.
  for (int i = 0; i < kVdMaxReaders; ++i) {
    VdDbObject *o = nullptr;
    ASSERT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForRead), Vd_eOk) << i;
    readers.push_back(o);
  }
  VdDbObject *extra = nullptr;
  EXPECT_EQ(vdbOpenObject(extra, a_, VdOpenMode::kForRead), Vd_eAtMaxReaders);
  // An upgrade beside another reader is refused; the only reader may upgrade.
  EXPECT_EQ(readers.front()->upgradeOpen(), Vd_eWasOpenForRead);
  // Reader 0 is left out, so one reader remains and its upgrade no longer disturbs anybody.
  for (size_t i = 1; i < readers.size(); ++i) readers[i]->close();
  EXPECT_EQ(readers.front()->upgradeOpen(), Vd_eOk);
  EXPECT_TRUE(readers.front()->isWriteEnabled());
  // A downgrade turns the write open into one read open, so a single close is still owed. The
  // close after that one finds nothing open and says so.
  EXPECT_EQ(readers.front()->downgradeOpen(), Vd_eOk);
  EXPECT_EQ(readers.front()->readerCount(), 1);
  EXPECT_EQ(readers.front()->close(), Vd_eOk);
  EXPECT_EQ(readers.front()->close(), Vd_eNotOpen);

  // Erased objects open only when asked for.
  VdDbObject *o = nullptr;
  ASSERT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(o->erase(), Vd_eOk);
  o->close();
  EXPECT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForRead), Vd_eWasErased);
  EXPECT_EQ(o, nullptr);
  // The last argument asks for erased objects as well. The erase has only marked the object, so it
  // can still be opened and looked at.
  ASSERT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForRead, true), Vd_eOk);
  EXPECT_TRUE(o->isErased());
  o->close();
  // A null id, a wrong class.
  EXPECT_EQ(vdbOpenObject(o, VdDbObjectId(), VdOpenMode::kForRead), Vd_eNullObjectId);
  VdDbCircle *circle = nullptr;
  EXPECT_EQ(vdbOpenObject(circle, b_, VdOpenMode::kForRead), Vd_eNotThatKindOfClass);
  // Opening for write doubles as a check: had the refused open left a reader behind, this would
  // fail with the status for an object open for read.
  ASSERT_EQ(vdbOpenObject(o, b_, VdOpenMode::kForWrite), Vd_eOk) << "the refused open left nothing open";
  o->close();
}

TEST_F(ObjectTest, TransientNamesResolveUntilPurgeOrAnotherOpening) {
  VdsName name;
  ASSERT_EQ(vdbGetVdsName(name, a_), Vd_eOk);
  // A name is a pair, the serial number of the database opening and the handle within it. The
  // serial is what ties it to one opening, as handles repeat when a drawing is read again.
  EXPECT_EQ(name[0], db_.serial());
  EXPECT_EQ(name[1], a_.handle);
  VdDbObjectId id;
  EXPECT_EQ(vdbGetObjectId(id, name), Vd_eOk);
  EXPECT_EQ(id, a_);
  VdDbObject *o = nullptr;
  ASSERT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForWrite), Vd_eOk);
  o->erase();
  o->close();
  EXPECT_EQ(vdbGetObjectId(id, name), Vd_eOk) << "an erased object still resolves";
  // Purging removes the object itself where the erase only marked it. From here on the name fails,
  // and so does an open that asks for erased objects.
  EXPECT_EQ(db_.purge(a_), Vd_eOk);
  EXPECT_EQ(vdbGetObjectId(id, name), Vd_eKeyNotFound);
  EXPECT_TRUE(id.isNull());
  EXPECT_EQ(vdbOpenObject(o, a_, VdOpenMode::kForRead, true), Vd_eKeyNotFound);

  // The same drawing read again: names of the first opening do not resolve in it.
  VdsName other;
  vdbGetVdsName(other, b_);
  std::vector<uint8_t> bytes;
  ASSERT_EQ(db_.writeDwgBytes(&bytes), Vd_eOk);
  VdDbDatabase again(false);
  ASSERT_EQ(again.readDwgBytes(bytes.data(), bytes.size()), Vd_eOk);
  EXPECT_TRUE(again.holdsHandle(b_.handle));
  // The reread drawing holds the same handle under a new serial, so the old name cannot hit the
  // new object by chance.
  EXPECT_NE(other[0], again.serial());
  uint64_t closedSerial;
  {
    VdDbDatabase gone;
    closedSerial = gone.serial();
  }
  const VdsName closed = {closedSerial, 1};
  EXPECT_EQ(vdbGetObjectId(id, closed), Vd_eKeyNotFound) << "the database was closed";
}

TEST_F(ObjectTest, PersistentReactorsHearOfChangesOnly) {
  // B watches A.
  VdDbObject *a = nullptr;
  ASSERT_EQ(vdbOpenObject(a, a_, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(a->addPersistentReactor(b_), Vd_eOk);
  EXPECT_EQ(a->addPersistentReactor(b_), Vd_eOk);
  EXPECT_EQ(a->persistentReactors().size(), 1u) << "added once";
  a->close();
  // Copies out what B has recorded and closes it again, so that B is not left open when the next
  // change of A has to reach it.
  auto notified = [&] {
    VdTestEntity *b = nullptr;
    EXPECT_EQ(vdbOpenObject(b, b_, VdOpenMode::kForRead), Vd_eOk);
    std::vector<uint64_t> list = b->notifiedBy;
    int32_t count = b->count;
    b->close();
    return std::make_pair(list, count);
  };
  EXPECT_TRUE(notified().first.empty()) << "adding a reactor is no change of A's data for B";

  // A read-only close tells nobody; a changed A tells B once.
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, a_, VdOpenMode::kForRead), Vd_eOk);
  entity->close();
  EXPECT_TRUE(notified().first.empty());
  ASSERT_EQ(vdbOpenObject(entity, a_, VdOpenMode::kForWrite), Vd_eOk);
  // Two changes are made under one open. They are reported together when the object is closed, so
  // B gains one entry, not two.
  entity->setColorIndex(5);
  entity->setLineWeight(50);
  entity->close();
  EXPECT_EQ(notified().first, std::vector<uint64_t>{a_.handle});

  // B upgraded from notify changes itself.
  VdTestEntity *b = nullptr;
  ASSERT_EQ(vdbOpenObject(b, b_, VdOpenMode::kForWrite), Vd_eOk);
  // From here on B changes its own count while it is being told, which needs an upgrade from the
  // notify open it is reached through.
  b->changeItselfWhenNotified = true;
  b->close();
  ASSERT_EQ(vdbOpenObject(entity, a_, VdOpenMode::kForWrite), Vd_eOk);
  entity->setColorIndex(6);
  EXPECT_EQ(entity->downgradeOpen(), Vd_eOk) << "a downgrade tells the reactors as a close does";
  EXPECT_EQ(notified().second, 1);
  EXPECT_EQ(entity->close(), Vd_eOk);
  // One entry came from the earlier close and one from the downgrade. The last close ended a plain
  // read and added none.
  EXPECT_EQ(notified().first.size(), 2u);

  // An erased reactor is skipped.
  ASSERT_EQ(vdbOpenObject(b, b_, VdOpenMode::kForWrite), Vd_eOk);
  b->erase();
  b->close();
  ASSERT_EQ(vdbOpenObject(entity, a_, VdOpenMode::kForWrite), Vd_eOk);
  entity->setColorIndex(7);
  entity->close();
  VdTestEntity *erased = nullptr;
  // B is erased, so it has to be asked for as such. Its list still has two entries, which shows
  // that the third change of A passed it by.
  ASSERT_EQ(vdbOpenObject(erased, b_, VdOpenMode::kForRead, true), Vd_eOk);
  EXPECT_EQ(erased->notifiedBy.size(), 2u);
  erased->close();
}

TEST_F(ObjectTest, UndoOfACommandRestoresDataAndErasesWhatItMade) {
  // Changes between the start and the end of a command are undone as one step. The two entities of
  // the setup were appended before it, so undo leaves them in place.
  db_.startCommand();
  VdTestEntity *a = nullptr;
  ASSERT_EQ(vdbOpenObject(a, a_, VdOpenMode::kForWrite), Vd_eOk);
  // The fields below are written directly and not through a setter that could announce the change,
  // so the write is announced here before the first of them is touched.
  a->assertWriteEnabled();
  a->count = 7;
  a->label = u"changed";
  a->setColorIndex(1);
  a->close();
  ASSERT_EQ(vdbOpenObject(a, a_, VdOpenMode::kForWrite), Vd_eOk);
  a->count = 8;  // a second open in the same command keeps the first image
  a->close();
  VdDbObject *b = nullptr;
  ASSERT_EQ(vdbOpenObject(b, b_, VdOpenMode::kForWrite), Vd_eOk);
  b->erase();
  b->close();
  // Appended within the command, so undoing it has to take the circle out again.
  const VdDbObjectId made = Append(&db_, new VdDbCircle(VdGePoint3d(1, 2, 3), 4));
  db_.endCommand();

  EXPECT_EQ(db_.undoLastCommand(), Vd_eOk);
  ASSERT_EQ(vdbOpenObject(a, a_, VdOpenMode::kForRead), Vd_eOk);
  // The value is 0, from before the command, and not 7, which is what the second open found. An
  // image taken at each open would give 7 here.
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->label, u"");
  EXPECT_EQ(a->colorIndex(), kVdColorByLayer);
  a->close();
  ASSERT_EQ(vdbOpenObject(b, b_, VdOpenMode::kForRead), Vd_eOk) << "the erase is undone";
  b->close();
  // The circle is marked as erased and not removed, so its id remains known and the status differs
  // from that of an unknown handle.
  EXPECT_EQ(vdbOpenObject(b, made, VdOpenMode::kForRead), Vd_eWasErased) << "what the command made is erased";
  // One command was recorded and is now used up.
  EXPECT_EQ(db_.undoLastCommand(), Vd_eNothingToUndo);
}

TEST(VdDbObject, CloneGoesThroughTheFilerAndStaysOutsideTheDatabase) {
  VdDbDatabase db;
  auto *arc = new VdDbArc(VdGePoint3d(1, 2, 3), 4, 0.5, 1.5);
  const VdDbObjectId id = Append(&db, arc);
  // The arc is opened again because it was closed on being appended, and setting the colour needs
  // a write open.
  ASSERT_EQ(vdbOpenObject(arc, id, VdOpenMode::kForWrite), Vd_eOk);
  arc->setColor(VdCmColor::fromTrueColor(0x00010203));
  // The caller owns the copy. It lies outside the database, so it is neither opened nor closed and
  // is freed by its owner.
  std::unique_ptr<VdRxObject> copy(arc->clone());
  arc->close();
  const VdDbArc *twin = VdDbArc::cast(copy.get());
  ASSERT_NE(twin, nullptr);
  EXPECT_EQ(twin->database(), nullptr);
  EXPECT_EQ(twin->center(), VdGePoint3d(1, 2, 3));
  EXPECT_EQ(twin->endAngle(), 1.5);
  EXPECT_EQ(twin->color(), VdCmColor::fromTrueColor(0x00010203));
  // The layer id is carried over as it is, so the copy still points into the database of the
  // original although it has none of its own.
  EXPECT_EQ(twin->layerId(), db.clayer());
}

TEST(VdDbDatabase, ClosingDeletesEntitiesFirstWhileLookupsWork) {
  RegisterTestClasses();
  // The counter is static and keeps its value between tests, so it starts from zero here.
  VdTestEntity::lookupsFromDestructor = 0;
  {
    // The database is destroyed at the end of this scope, and both entities with it. Each adds one
    // to the counter when its lookup from the destructor works, so 2 means that the database could
    // still be asked at that time.
    VdDbDatabase db;
    Append(&db, new VdTestEntity());
    Append(&db, new VdTestEntity());
  }
  EXPECT_EQ(VdTestEntity::lookupsFromDestructor, 2);
}

TEST(VdRxClass, RegistrationHierarchyAndAbort) {
  VdDbRegisterHostClasses();
  // The numbers are the DWG version, the maintenance version and the proxy flags, as the getters
  // show further down.
  VdRxClass *base = newVdRxClass(u"VdTestBase", u"VdDbEntity", 33, 4, 893, nullptr, u"VDTESTBASE", u"app");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(newVdRxClass(u"VdTestBase", u"VdDbObject", 1, 1, 0, nullptr, u"OTHER", u""), nullptr) << "taken name";
  // A child registered before its parent binds once the parent comes.
  VdRxClass *child = newVdRxClass(u"VdTestLeaf", u"VdTestMiddle", 33, 4, 0, nullptr, u"VDTESTLEAF", u"");
  // The parent is named but not registered yet, so the link stays null without the registration
  // failing.
  EXPECT_EQ(child->myParent(), nullptr);
  VdRxClass *middle = newVdRxClass(u"VdTestMiddle", u"VdTestBase", 33, 4, 0, nullptr, u"VDTESTMIDDLE", u"");
  // Registering the missing class ties the waiting child to it at once, with no call to build the
  // hierarchy.
  EXPECT_EQ(child->myParent(), middle);
  const int32_t builds = vdrxBuildClassHierarchyCount();
  vdrxBuildClassHierarchy();
  EXPECT_EQ(vdrxBuildClassHierarchyCount(), builds + 1);
  // Building the hierarchy again may be done at any time after that; it counts up and keeps the
  // links already made.
  EXPECT_EQ(child->myParent(), middle);
  // The chain runs from the leaf over the middle and the base to VdDbEntity, so this checks the
  // late link together with those above it.
  EXPECT_TRUE(child->isDerivedFrom(VdDbEntity::desc()));
  EXPECT_TRUE(child->isDerivedFrom(VdDbObject::desc()));
  EXPECT_FALSE(base->isDerivedFrom(child));
  EXPECT_EQ(vdrxClassByName(u"VdTestMiddle"), middle);
  EXPECT_EQ(base->proxyFlags(), 893);
  EXPECT_EQ(base->dwgVersion(), 33);
  EXPECT_EQ(base->maintenanceVersion(), 4);
  EXPECT_EQ(base->dxfName(), u"VDTESTBASE");
  EXPECT_TRUE(base->isCustom());
  EXPECT_FALSE(VdDbCircle::desc()->isCustom());
  EXPECT_EQ(VdDbCircle::desc()->dxfName(), u"CIRCLE");
  // Classes are registered for the whole process, so they are taken out again, from the leaf to
  // the base so that no class loses its parent while it is still there.
  for (VdRxClass *cls : {child, middle, base}) EXPECT_EQ(deleteVdRxClass(cls), Vd_eOk);
  EXPECT_EQ(vdrxClassByName(u"VdTestBase"), nullptr);

  // Host classes: isA, isKindOf, cast.
  VdDbCircle circle;
  EXPECT_EQ(circle.isA(), VdDbCircle::desc());
  EXPECT_TRUE(circle.isKindOf(VdDbEntity::desc()));
  EXPECT_FALSE(circle.isKindOf(VdDbArc::desc()));
  EXPECT_EQ(VdDbEntity::cast(&circle), &circle);
  // A cast to an unrelated class gives null, so callers can use it as a test of the kind.
  EXPECT_EQ(VdDbArc::cast(&circle), nullptr);

  // With recording on, an abort is noted and control comes back to the caller, which lets the test
  // look at the message. The switch is global, so it is turned off again at the end.
  VdRxRecordAborts(true);
  vdrx_abort(u"Class mismatch");
  ASSERT_EQ(VdRxRecordedAborts().size(), 1u);
  EXPECT_EQ(VdRxRecordedAborts().front(), u"Class mismatch");
  VdRxClearRecordedAborts();
  VdRxRecordAborts(false);
}

TEST(VdDbDatabase, TablesNamesLayersLinetypesAndBlocks) {
  VdDbDatabase db;
  VdDbLayerTable *layers = nullptr;
  ASSERT_EQ(vdbOpenObject(layers, db.layerTableId(), VdOpenMode::kForWrite), Vd_eOk);
  // Refused names: empty, 260 characters, and each refused character.
  VdDbLayerTableRecord probe;
  EXPECT_EQ(probe.setName(u""), Vd_eInvalidName);
  EXPECT_EQ(probe.setName(std::u16string(260, u'a').c_str()), Vd_eInvalidName);
  // 259 characters pass and 260 do not, which puts the limit between the two.
  EXPECT_EQ(probe.setName(std::u16string(259, u'a').c_str()), Vd_eOk);
  for (char16_t c : std::u16string(u"`,:;=?*<>/\\|'\"")) {
    // The character stands between two letters, so the refusal is due to the character and not to
    // its place at an end of the name.
    const char16_t name[] = {u'A', c, u'B', 0};
    EXPECT_EQ(probe.setName(name), Vd_eInvalidName) << char(c);
  }
  auto *layer = new VdDbLayerTableRecord();
  layer->setName(u"Kerbs");
  VdDbObjectId kerbs;
  ASSERT_EQ(layers->add(kerbs, layer), Vd_eOk);
  // The record was given nothing but a name, so these values are filled in by the host.
  EXPECT_EQ(layer->color(), VdCmColor::fromIndex(7));
  EXPECT_EQ(layer->lineWeight(), kVdLnWtByLwDefault);
  EXPECT_EQ(layer->linetypeObjectId(), db.continuousLinetype());
  layer->close();
  auto *same = new VdDbLayerTableRecord();
  same->setName(u"KERBS");
  VdDbObjectId id;
  EXPECT_EQ(layers->add(id, same), Vd_eDuplicateKey) << "names compare without case";
  // The table took nothing over from the refused add, so the record still belongs to the test.
  delete same;
  EXPECT_EQ(layers->getAt(u"kErBs", id), Vd_eOk);
  EXPECT_EQ(id, kerbs);
  // A new database already has one layer, the one named 0, so the added layer comes second.
  ASSERT_EQ(layers->records().size(), 2u);
  EXPECT_EQ(layers->records()[1], kerbs) << "table order";
  layers->close();

  // Line types from the host's own file.
  EXPECT_EQ(db.loadLineTypeFile(u"hidden", u"vendrak.lin"), Vd_eOk);
  // Loading looks for the name in the table without regard to case, so a second load does not
  // replace the line type.
  EXPECT_EQ(db.loadLineTypeFile(u"HIDDEN", u"vendrak.lin"), Vd_eDuplicateKey);
  EXPECT_EQ(db.loadLineTypeFile(u"NOSUCH", u"vendrak.lin"), Vd_eKeyNotFound);
  VdDbLinetypeTable *linetypes = nullptr;
  ASSERT_EQ(vdbOpenObject(linetypes, db.linetypeTableId(), VdOpenMode::kForRead), Vd_eOk);
  VdDbLinetypeTableRecord *hidden = nullptr;
  ASSERT_EQ(linetypes->getAt(u"Hidden", id), Vd_eOk);
  linetypes->close();
  ASSERT_EQ(vdbOpenObject(hidden, id, VdOpenMode::kForRead), Vd_eOk);
  // A positive number is the length of a dash and a negative one that of a gap.
  EXPECT_EQ(hidden->dashes(), (std::vector<double>{0.25, -0.125}));
  hidden->close();

  // Entity defaults and encodings.
  VdDbCircle *circle = new VdDbCircle(VdGePoint3d(0, 0, 0), 1);
  const VdDbObjectId circleId = Append(&db, circle);
  ASSERT_EQ(vdbOpenObject(circle, circleId, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(circle->layer(), u"0");
  EXPECT_EQ(circle->linetype(), u"BYLAYER");
  EXPECT_EQ(circle->colorIndex(), kVdColorByLayer);
  EXPECT_EQ(circle->lineWeight(), kVdLnWtByLayer);
  EXPECT_EQ(circle->setColorIndex(257), Vd_eInvalidInput);
  EXPECT_EQ(circle->setLineWeight(212), Vd_eInvalidInput);
  EXPECT_EQ(circle->setLineWeight(kVdLnWtByBlock), Vd_eOk);
  EXPECT_EQ(circle->setColor(VdCmColor::fromTrueColor(0x00112233)), Vd_eOk);
  EXPECT_EQ(circle->color().rgb, 0x00112233u);
  // The layer is found by name without regard to case, and what is stored is its id. This is why
  // the listing below prints Kerbs, as the record spells it.
  EXPECT_EQ(circle->setLayer(u"kerbs"), Vd_eOk);
  EXPECT_EQ(circle->layerId(), kerbs);
  EXPECT_EQ(circle->setLayer(u"none"), Vd_eKeyNotFound);
  EXPECT_EQ(circle->list(), u"Class: VdDbCircle\nHandle: " +
                                Utf8ToUtf16([&] {
                                  char b[32];
                                  // The listing shows the handle in upper case hexadecimal without
                                  // leading zeros, so the expected text is built the same way.
                                  std::snprintf(b, sizeof b, "%llX", (unsigned long long)circleId.handle);
                                  return std::string(b);
                                }()) +
                                u"\nLayer: Kerbs\n");
  circle->highlight();
  circle->unhighlight();
  circle->close();
  // One entry comes from switching the highlight on and one from switching it off, in that order.
  ASSERT_EQ(db.highlightRecord().size(), 2u);
  EXPECT_EQ(db.highlightRecord()[0], std::make_pair(circleId.handle, true));
  // A closed object refuses changes.
  EXPECT_EQ(circle->setColorIndex(1), Vd_eNotOpenForWrite);

  // Blocks: the references of a block; a sort-entities table only on request.
  VdDbBlockTable *blocks = nullptr;
  ASSERT_EQ(vdbOpenObject(blocks, db.blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *block = new VdDbBlockTableRecord();
  block->setName(u"Sign");
  VdDbObjectId sign;
  ASSERT_EQ(blocks->add(sign, block), Vd_eOk);
  block->close();
  EXPECT_TRUE(blocks->has(u"*MODEL_SPACE"));
  blocks->close();
  const VdDbObjectId ref1 = Append(&db, new VdDbBlockReference(VdGePoint3d(1, 0, 0), sign));
  // This reference goes into paper space. The block reports it along with the one in model space,
  // while the draw order of model space further down leaves it out.
  const VdDbObjectId ref2 = Append(&db, new VdDbBlockReference(VdGePoint3d(2, 0, 0), sign), db.paperSpaceId());
  ASSERT_EQ(vdbOpenObject(block, sign, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(block->getBlockReferenceIds(), (std::vector<VdDbObjectId>{ref1, ref2}));
  block->close();
  VdDbBlockTableRecord *model = nullptr;
  ASSERT_EQ(vdbOpenObject(model, db.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  // Asking without the wish to create gives a plain not found and adds nothing, as the null id
  // after it confirms.
  EXPECT_EQ(model->getSortentsTable(id, false), Vd_eKeyNotFound);
  EXPECT_TRUE(model->sortentsTableId().isNull());
  // Creating the table changes the block record, so the read open is upgraded first.
  ASSERT_EQ(model->upgradeOpen(), Vd_eOk);
  ASSERT_EQ(model->getSortentsTable(id, true), Vd_eOk);
  model->close();
  VdDbSortentsTable *order = nullptr;
  ASSERT_EQ(vdbOpenObject(order, id, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(order->getFullDrawOrder(), (std::vector<VdDbObjectId>{circleId, ref1}));
  // The top is the end of the list: what comes last is drawn last and so lies over the others.
  order->moveToTop({circleId});
  EXPECT_EQ(order->getFullDrawOrder(), (std::vector<VdDbObjectId>{ref1, circleId}));
  order->close();
}

TEST(VdGeMatrix3d, ScaleIsExactlyOneForRotationsAndNotForScalings) {
  // The fixed seed makes a failing case come back on each run, and the index in the message then
  // names it.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> any(-1e6, 1e6), angle(-10, 10);
  for (int i = 0; i < 200; ++i) {
    // The axis is far from unit length, so the rotation has to normalise it; otherwise the scale
    // would grow with the axis.
    const VdGeVector3d axis(any(random), any(random), any(random));
    const VdGePoint3d center(any(random), any(random), any(random));
    const VdGeMatrix3d m = VdGeMatrix3d::rotation(angle(random), axis, center) *
                           VdGeMatrix3d::translation(VdGeVector3d(any(random), any(random), any(random)));
    // Compared without a tolerance on purpose. The products carry rounding errors, yet the scale
    // of a rigid motion must come out as 1.0 exactly.
    EXPECT_EQ(m.scale(), 1.0) << i;
  }
  EXPECT_EQ(VdGeMatrix3d::scaling(2.0, VdGePoint3d(5, 5, 0)).scale(), 2.0);
  // The counterpart: a true scaling as small as one part in 1e9 must not be rounded away to 1.
  EXPECT_NE(VdGeMatrix3d::scaling(1.0 + 1e-9, VdGePoint3d()).scale(), 1.0);
  // Row-major, translation in column 4.
  const VdGeMatrix3d t = VdGeMatrix3d::translation(VdGeVector3d(1, 2, 3));
  EXPECT_EQ(t.entry[0][3], 1.0);
  EXPECT_EQ(t.entry[2][3], 3.0);
  EXPECT_EQ(t.apply(VdGePoint3d(1, 1, 1)), VdGePoint3d(2, 3, 4));
  // A quarter turn about z moves +x to +y.
  const VdGePoint3d p = VdGeMatrix3d::rotation(M_PI / 2, VdGeVector3d(0, 0, 1), VdGePoint3d()).apply(VdGePoint3d(1, 0, 0));
  EXPECT_NEAR(p.x, 0.0, 1e-15);
  EXPECT_NEAR(p.y, 1.0, 1e-15);
}

TEST(VdDbSpline, LengthsAndPointsAlongTheCurve) {
  // Degree 1 is the chord polygon: lengths and points at a distance are exact, far from the origin too.
  const VdGeVector3d far(-4.0e6, 3.0e5, 0.0);
  VdDbSpline chords(1, {VdGePoint3d(0, 0, 0) + far, VdGePoint3d(3, 4, 0) + far, VdGePoint3d(3, 10, 0) + far});
  double end = 0.0, length = 0.0, param = 0.0;
  VdGePoint3d point;
  ASSERT_EQ(chords.getEndParam(end), Vd_eOk);
  ASSERT_EQ(chords.getDistAtParam(end, length), Vd_eOk);
  // The first chord is 5 long, from 3 and 4, and the second is 6, which makes 11.
  EXPECT_NEAR(length, 11.0, 1e-12);
  // Distance 8 uses up the first chord of 5 and goes 3 along the second, from (3, 4) to (3, 7).
  ASSERT_EQ(chords.getPointAtDist(8.0, point), Vd_eOk);
  // Near 4e6 neighbouring doubles lie about 5e-10 apart, so the tolerance is wider here than for
  // the length.
  EXPECT_NEAR(point.x - far.x, 3.0, 1e-8);
  EXPECT_NEAR(point.y - far.y, 7.0, 1e-8);
  // 11.5 lies past the total length of 11. It is refused and not cut back to the end, and the
  // parameter past the end is treated alike.
  EXPECT_EQ(chords.getParamAtDist(11.5, param), Vd_eInvalidInput);
  EXPECT_EQ(chords.getPointAtParam(end + 0.5, point), Vd_eInvalidInput);

  // A quadratic arch: its length against a fine chord polygon of the curve written out by hand
  // ((1-t)^2 P0 + 2t(1-t) P1 + t^2 P2 on one span).
  VdDbSpline arch(2, {{0, 0, 0}, {5, 10, 0}, {10, 0, 0}});
  // The three control points put into the formula: x is 2t(1-t) times 5 plus t squared times 10,
  // which comes to 10t, and y is 2t(1-t) times 10.
  auto at = [](double t) { return VdGePoint3d(10 * t, 20 * t * (1 - t), 0); };
  double reference = 0.0;
  for (int i = 1; i <= 100000; ++i) reference += at(i / 100000.0).distanceTo(at((i - 1) / 100000.0));
  ASSERT_EQ(arch.getEndParam(end), Vd_eOk);
  ASSERT_EQ(arch.getDistAtParam(end, length), Vd_eOk);
  EXPECT_NEAR(length, reference, 1e-7);
  ASSERT_EQ(arch.getPointAtDist(length / 2, point), Vd_eOk);  // symmetric: the middle is the top
  EXPECT_NEAR(point.x, 5.0, 1e-9);
  EXPECT_NEAR(point.y, 5.0, 1e-9);
  EXPECT_TRUE(arch.isPlanar());
  EXPECT_FALSE(arch.isClosed());

  // Knots that are not clamped, or too few, are refused and leave the spline as it was.
  EXPECT_EQ(arch.set(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 1, 1, 1, 1}), Vd_eInvalidInput);
  // Three points of degree 2 need 3 + 2 + 1 = 6 knots, and these are five.
  EXPECT_EQ(arch.set(2, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 0, 1, 1}), Vd_eInvalidInput);
  // Degree 3 needs at least four control points, and three are given.
  EXPECT_EQ(arch.set(3, {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}}, {0, 0, 0, 0, 1, 1, 1}), Vd_eInvalidInput);
  EXPECT_EQ(arch.controlPoints().size(), 3u);
  // The first three points lie in the plane z = 0 and the fourth is raised above it.
  EXPECT_FALSE(VdDbSpline(3, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}).isPlanar());
}

TEST(VdDbMText, ActualHeightCountsItsLines) {
  VdDbMText text;
  ASSERT_EQ(text.setTextHeight(3.0), Vd_eOk);
  EXPECT_EQ(text.setTextHeight(0.0), Vd_eInvalidInput);
  // The refused zero has left the height at 3, and a text without contents still measures one
  // line.
  EXPECT_DOUBLE_EQ(text.actualHeight(), 3.0);
  ASSERT_EQ(text.setContents(u"Row A\\Pbays 1-20\nend"), Vd_eOk);
  // Both the \P code and a plain line feed start a new line, so there are three. The first counts
  // its own height and each further one 5/3 of it: 3 times (1 + 10/3) is 13.
  EXPECT_DOUBLE_EQ(text.actualHeight(), 3.0 * (1.0 + 2.0 * 5.0 / 3.0));
  EXPECT_EQ(text.textHeight(), 3.0);
}

}  // namespace
