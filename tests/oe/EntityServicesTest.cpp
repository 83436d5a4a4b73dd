// The base entity's erasure with its controlled objects and its reaction to watched objects, and the
// object enabler's entity services, on a drawing of the host stand-in with the test kind.
#include "HOST/VRX/OE_EntityServices.h"
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Settings.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_styles.h"
#include "inc/StructIDs.h"
#include "platform/win/WinString.h"
#include "tests/oe/EntityFixture.h"

#include <deque>

namespace {

// Keeps two of the recorder's six arguments, the text and the style, because the tests tell the
// question from the failure report by these: 1076 with style 36 against 1084 with style 48.
struct Box {
  int32_t textID;
  UINT style;
};
std::vector<Box> gBoxes;
// Answers are consumed from the front, one per box. With {6} queued, the first box gets 6 and a
// second box already falls back to the default in RecordBox.
std::deque<int32_t> gAnswers;

// Takes the place of the message box service in its slot. It is a plain function, so its state has
// to be global. An empty queue answers 7, the answer that leaves controlled objects in the
// drawing, so a box that a test did not foresee erases nothing but still shows up in gBoxes.
int32_t RecordBox(HWND, int32_t textID, int32_t, UINT style, const char16_t *, const char16_t *) {
  gBoxes.push_back({textID, style});
  if (gAnswers.empty()) return 7;
  const int32_t answer = gAnswers.front();
  gAnswers.pop_front();
  return answer;
}

// An entity that refuses to be erased and counts the tries.
class StubbornEntity : public VdDbEntity {
 public:
  // Overrides the erase hook without calling the base, so the object stays unerased whichever way
  // the flag points. The count shows how often the erase of the controlling entity came back to
  // it.
  VdStatus subErase(bool) override {
    ++tries;
    return Vd_eNotApplicable;
  }
  int32_t tries = 0;
};

class ControlledEraseTest : public EntityTest {
 protected:
  // The box list and the answers are globals that outlive a test. Without clearing them, an unused
  // answer of one test would reply to the first box of the next.
  void SetUp() override {
    EntityTest::SetUp();
    gBoxes.clear();
    gAnswers.clear();
    Fill(SLOT_DisplayMsgBox, RecordBox);
    entity_ = AddTestEntity(&entityId_);
  }
  // Links the entity to an object with the flags.
  void Control(const VdDbObjectId &object, uint16_t flags) {
    // Builds the link as an engine record and hangs it on the entity's own list, where the erase
    // finds it. The flag values used here differ in their lowest bit: 0x9 and 0xF have it and
    // their objects are to be erased, while 14 (0xE) lacks it and its object is left alone.
    auto *link = static_cast<ControlEntity *>(ALLOCATE_RECORD(STRUCTID_ControlEntity, int32_t(sizeof(ControlEntity))));
    link->Flags = flags;
    SetCADObjectIdfromObjectId(&link->CADObjectID, object);
    AddToLList(link, &entity_->GetEngineRecord()->HostData.ControlEntities);
  }
  // The last argument of the open admits erased objects; without it an erased object could not be
  // asked. An object that cannot be opened also gives false, so false means "not known to be
  // erased" rather than "present".
  bool Erased(const VdDbObjectId &id) {
    VdDbObject *object = nullptr;
    if (vdbOpenObject(object, id, VdOpenMode::kForRead, true) != Vd_eOk) return false;
    const bool erased = object->isErased();
    object->close();
    return erased;
  }
  // Opens without admitting erased objects, so the entity must be alive: a test that erases twice
  // has to bring it back in between. A failed ASSERT here leaves only this helper, not the calling
  // test.
  void EraseEntity() {
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, entityId_, VdOpenMode::kForWrite), Vd_eOk);
    EXPECT_EQ(object->erase(), Vd_eOk);
    object->close();
  }
  // Reads the record through the plain pointer without opening the entity, which also works after
  // the erase because an erased entity keeps its record and its links.
  int32_t Links() { return CountLListElements(&entity_->GetEngineRecord()->HostData.ControlEntities); }

  TestEntity *entity_ = nullptr;
  VdDbObjectId entityId_;
};

// Runs the same erase twice with opposite answers. With 7 only the entity goes and both links
// stay. After it is brought back, 6 takes the controlled object too and drops its link, so the
// count falls from 2 to 1 and the watched object's link remains.
TEST_F(ControlledEraseTest, TheUserDecidesWhetherControlledObjectsGoToo) {
  const VdDbObjectId controlled = AddEntity(), watched = AddEntity();
  Control(controlled, 0x9);
  Control(watched, 14);  // a watched object is never erased with the entity
  gAnswers = {7};
  EraseEntity();
  // ASSERT rather than EXPECT, because the next lines index the first box and would read past an
  // empty vector.
  ASSERT_EQ(gBoxes.size(), 1u);
  EXPECT_EQ(gBoxes[0].textID, 1076);
  EXPECT_EQ(gBoxes[0].style, 36u);
  EXPECT_TRUE(Erased(entityId_));
  EXPECT_FALSE(Erased(controlled));
  EXPECT_EQ(Links(), 2);

  VdDbObject *object = nullptr;
  // The entity is erased at this point, so the open must admit erased objects. erase(false)
  // reverses the erase; without it EraseEntity could not open the entity for the second round.
  ASSERT_EQ(vdbOpenObject(object, entityId_, VdOpenMode::kForWrite, true), Vd_eOk);
  object->erase(false);
  object->close();
  gAnswers = {6};
  EraseEntity();
  EXPECT_EQ(gBoxes.size(), 2u);
  EXPECT_TRUE(Erased(controlled));
  EXPECT_FALSE(Erased(watched));
  EXPECT_EQ(Links(), 1);
}

// Consenting once starts a bounded loop: the refusing object is tried 17 times, then a second box
// reports it. That box finds the answer queue empty and gets 7, which changes nothing. The entity
// itself is still erased, and the link to the object that stayed is kept.
TEST_F(ControlledEraseTest, AnObjectThatWillNotGoIsTriedSeventeenTimesThenReported) {
  auto *stubborn = new StubbornEntity();
  VdDbObjectId stubbornId;
  ASSERT_TRUE(InsertObjectIntoDrawing(stubborn, &stubbornId));
  stubborn->close();
  Control(stubbornId, 0xF);
  gAnswers = {6};
  EraseEntity();
  EXPECT_EQ(stubborn->tries, 17);
  ASSERT_EQ(gBoxes.size(), 2u);
  EXPECT_EQ(gBoxes[1].textID, 1084);
  EXPECT_EQ(gBoxes[1].style, 48u);
  EXPECT_TRUE(Erased(entityId_));
  EXPECT_EQ(Links(), 1);
}

// Three separate conditions silence the erase, and a row switches on exactly one of them. Silence
// covers both boxes, the question and the failure report, but not the work: the controlled object
// still goes without being asked about, and the stubborn one still gets its 17 tries.
TEST_F(ControlledEraseTest, SilentHostsAndConfirmedErasesAskAndTellNothing) {
  struct Case {
    int32_t pl, console;
    uint8_t confirmed;
  } cases[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case &c : cases) {
    // Turns the row into a readable number for failure messages: 100, 10 and 1 for the three rows.
    SCOPED_TRACE(c.pl * 100 + c.console * 10 + c.confirmed);
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, entityId_, VdOpenMode::kForWrite, true), Vd_eOk);
    // From the second row on, the entity is still erased from the row before, so it is revived
    // first. In the first row it is alive already, and the call has nothing to reverse.
    object->erase(false);
    object->close();
    // All three switches are written in every round, zeros included, so that the condition of the
    // previous row does not silence the current one.
    gGlobals->HostStartedWithPL = c.pl;
    gGlobals->IsConsoleHost = c.console;
    entity_->GetEngineRecord()->HostData.EraseConfirmed = c.confirmed;
    const VdDbObjectId controlled = AddEntity();
    Control(controlled, 0x9);
    auto *stubborn = new StubbornEntity();
    VdDbObjectId stubbornId;
    ASSERT_TRUE(InsertObjectIntoDrawing(stubborn, &stubbornId));
    stubborn->close();
    Control(stubbornId, 0x9);
    EraseEntity();
    EXPECT_TRUE(gBoxes.empty());
    EXPECT_TRUE(Erased(controlled));
    EXPECT_EQ(stubborn->tries, 17);
    // The confirmation counts for one erase only. The last row sets it to 1 and finds it back at
    // 0; in the other rows it was 0 from the start.
    EXPECT_EQ(entity_->GetEngineRecord()->HostData.EraseConfirmed, 0);
    // The link to the stubborn object survives the erase. If it stayed on the list, the next round
    // would work on the stubborn object of this round as well as its own.
    DropControlEntityList(&entity_->GetEngineRecord()->HostData.ControlEntities);
  }
}

// The switch sits in the drawing's settings and stops the reaction before the question: no box
// appears and the controlled object stays, although its flags ask for the erase. The entity's own
// erase still succeeds, as EraseEntity checks.
TEST_F(ControlledEraseTest, SuspendedReactionsLeaveControlledObjectsAlone) {
  const VdDbObjectId controlled = AddEntity();
  Control(controlled, 0x9);
  settings_->SuspendEraseReactions = 1;
  EraseEntity();
  EXPECT_TRUE(gBoxes.empty());
  EXPECT_FALSE(Erased(controlled));
}

// A warning hook that fills both places and returns how many it wrote. The array holds two points,
// so 2 is the largest count it may give. The differing x values let the test see that the first
// place becomes the head of the symbol list.
int32_t TwoPlaces(const MelbrinCadEntity *, sPoint places[2]) {
  places[0] = {100, 200, 0};
  places[1] = {300, 200, 0};
  return 2;
}
// One of two ways for the host to claim a change: a non-zero return value. FlaggedByHost uses the
// other one, returning 0 but setting the out flag. The reaction has to respect both.
int32_t HandledByHost(void *, void *, const void *, int32_t *) { return 1; }
int32_t FlaggedByHost(void *, void *, const void *, int32_t *handled) {
  *handled = 1;
  return 0;
}

class WatchedObjectTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    // The test kind's records are intersections: each test places the warning itself.
    SetWatchedChangeWarningHook(TestKind::kRecordID, nullptr);
    entity_ = AddTestEntity(&entityId_);
    watched_ = AddEntity();
    VdDbObject *object = nullptr;
    EXPECT_EQ(vdbOpenObject(object, watched_, VdOpenMode::kForWrite), Vd_eOk);
    // Registers the entity with the watched object. This is the connection that carries a later
    // change of the watched object to the entity; without it ChangeWatched would have no effect on
    // the warnings.
    object->addPersistentReactor(entityId_);
    object->close();
  }
  // The hook is set per record kind, not per drawing, so it would outlast this fixture. Clearing
  // it here keeps TwoPlaces from placing warnings in tests that run later.
  void TearDown() override {
    SetWatchedChangeWarningHook(TestKind::kRecordID, nullptr);
    EntityTest::TearDown();
  }
  // Makes a real change and closes the object, after which the entity has reacted. The colour is
  // raised before use, giving 2, then 3 and so on, so that no call sets the value already there.
  void ChangeWatched() {
    VdDbEntity *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, watched_, VdOpenMode::kForWrite), Vd_eOk);
    object->setColorIndex(++colour_);
    object->close();
  }
  // Walks the entity's symbol list and counts type 10 alone, so symbols of another type would not
  // disturb the result. An empty list has a null head and gives 0.
  int32_t Warnings() {
    int32_t n = 0;
    for (auto *s = static_cast<WarningSymbol *>(entity_->GetEngineRecord()->HostData.WarningSymbols.Head); s;
         s = NextRecord(s))
      n += s->Type == 10;
    return n;
  }
  TestEntity *entity_ = nullptr;
  VdDbObjectId entityId_, watched_;
  int16_t colour_ = 1;
};

// The reaction is a toggle. The first change finds no hook and leaves 0 warnings, the second adds
// one symbol per place, which makes 2, and the third removes both. The graphics count must rise
// with the second change, since the entity has to be redrawn to show the symbols.
TEST_F(WatchedObjectTest, TwoChangesAddTheWarningAndTakeItAway) {
  ChangeWatched();
  EXPECT_EQ(Warnings(), 0);  // the kind puts no warning anywhere
  SetWatchedChangeWarningHook(TestKind::kRecordID, TwoPlaces);
  const int32_t marked = entity_->graphicsModifiedCount();
  ChangeWatched();
  EXPECT_EQ(Warnings(), 2);
  auto *first = static_cast<WarningSymbol *>(entity_->GetEngineRecord()->HostData.WarningSymbols.Head);
  EXPECT_EQ(first->Location.x, 100);
  EXPECT_GT(entity_->graphicsModifiedCount(), marked);
  ChangeWatched();
  EXPECT_EQ(Warnings(), 0);
}

// Because the reaction toggles, the count is checked after every single change: two unwanted
// reactions would cancel out and pass unnoticed at the end. The closing change, with nothing in
// its way, must add the two warnings, which proves that the set-up could react all along.
TEST_F(WatchedObjectTest, TheHostOrSuspensionStopsTheReaction) {
  SetWatchedChangeWarningHook(TestKind::kRecordID, TwoPlaces);
  Fill(SLOT_VendrakObjectChangeReactor, HandledByHost);
  ChangeWatched();
  EXPECT_EQ(Warnings(), 0);
  Fill(SLOT_VendrakObjectChangeReactor, FlaggedByHost);
  ChangeWatched();
  EXPECT_EQ(Warnings(), 0);
  // Empties the host's slot, so that in the next step only the suspension switch can hold the
  // reaction back.
  const SlotEntry none[] = {{SLOT_VendrakObjectChangeReactor, nullptr}};
  StoreSlots(gGlobals, none);
  settings_->SuspendObjectReactions = 1;
  ChangeWatched();
  EXPECT_EQ(Warnings(), 0);
  settings_->SuspendObjectReactions = 0;
  ChangeWatched();
  EXPECT_EQ(Warnings(), 2);
}

// The services reach each other through their slots, as the engine reaches them.
class ServicesTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    RegisterHostExportedFunctions();
  }
  // The order matters. Entities release the records, then the drawing is destroyed, and only then
  // are the records freed. An entity still holding its record would take it along when the drawing
  // goes, and DropRecord would then free it a second time.
  void TearDown() override {
    SetObjectEnablerTextChannel(nullptr, nullptr);
    // The test's records stay its own: the junction entities they were saved as let go of them first.
    for (MelbrinCadEntity *r : records_) {
      VdDbObjectId id;
      ostrMelbrinGeneralEntity *entity = nullptr;
      // Passes over records that have no entity, and entities that can no longer be opened, such
      // as a purged one. Erased entities are admitted, since they may still hold their record. The
      // id is looked up first, so the open gets a valid one.
      if (GetMelbrinCadEntityObjectId(r, &id) != 1 || vdbOpenObject(entity, id, VdOpenMode::kForWrite, true) != Vd_eOk)
        continue;
      if (entity->GetEngineRecord() == r) entity->SetEngineRecord(nullptr);
      entity->close();
    }
    // The working database is cleared before the drawing is destroyed, so that it does not go on
    // pointing at a freed drawing.
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    for (MelbrinCadEntity *r : records_) TestKind::DropRecord(r);
    EntityTest::TearDown();
  }
  // The fixture owns the record and frees it in TearDown; callers must not. The returned pointer
  // stays good when more records are added, because the vector holds pointers.
  MelbrinCadEntity *Record() {
    records_.push_back(TestKind::NewRecord(settings_));
    return records_.back();
  }
  // The drawing's style 1000 of the test kind, made for the record on first use.
  ReportingStyle *Style(MelbrinCadEntity *record) {
    // Assigns the style to the record on every call, also when the style exists already. The
    // lookup takes the head of the list without comparing IDs, so it relies on this helper being
    // the one that adds styles. Repeated calls return the same style and its attributes pile up.
    record->HostData.ReportingStyleID = 1000;
    if (settings_->ReportingStyles.Head) return static_cast<ReportingStyle *>(settings_->ReportingStyles.Head);
    auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    style->ID = 1000;
    style->TypeID = TestKind::kRecordID;
    AddToLList(style, &settings_->ReportingStyles);
    return style;
  }
  // Appends in call order, which the required objects test depends on: Origin is added before
  // Extents and has to come out before it. Bit 0 of the flags marks an attribute as drawn. The
  // layer name is copied into the record, so the caller's text need not last.
  static StyleAttrib *Attribute(ReportingStyle *style, int32_t id, uint16_t flags, const char16_t *layer, uint32_t rgb) {
    auto *a = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
    a->ID = id;
    a->Flags = flags;
    a->RGB = rgb;
    CopyTosChar(__FILE__, __LINE__, &a->LayerName, layer);
    AddToLList(a, &style->Attributes);
    return a;
  }
  std::vector<MelbrinCadEntity *> records_;
};

// The first save makes the layer and the entity; the second must find the same entity through its
// record. Equal counts of model space entities before and after show that no duplicate was made,
// and the last place in the draw order shows that it was brought forward.
TEST_F(ServicesTest, ANewRecordBecomesAnEntityOnItsKindsLayer) {
  MelbrinCadEntity *record = Record();
  // An unusual scale, so that finding 2.5 on the entity proves that it was taken from the drawing
  // and is not a default.
  database_->setLtscale(2.5);
  VdDbObjectId none;
  // Confirms that the layer is missing beforehand; otherwise finding it later would not show that
  // the save made it.
  ASSERT_NE(vdbFindRecord(database_->layerTableId(), u"JTN", &none), Vd_eOk);
  EXPECT_EQ(_impSaveMelbrinCadEntityToDrawing(record), 1);
  VdDbObjectId id;
  ASSERT_EQ(GetMelbrinCadEntityObjectId(record, &id), 1);
  ostrJunction *junction = nullptr;
  ASSERT_EQ(vdbOpenObject(junction, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(junction->layer(), u"JTN");
  EXPECT_EQ(junction->linetype(), u"BYLAYER");
  EXPECT_EQ(junction->colorIndex(), 256);
  EXPECT_EQ(junction->linetypeScale(), 2.5);
  EXPECT_EQ(junction->GetEngineRecord(), record);
  EXPECT_EQ(junction->GetDwgStructID(), 904);
  junction->close();

  // Saved again: the same entity, refreshed and brought to the top of the existing draw order.
  VdDbBlockTableRecord *model = nullptr;
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  VdDbObjectId sortents;
  // The second argument creates the draw order table. It has to exist before the second save,
  // which reorders an existing table.
  ASSERT_EQ(model->getSortentsTable(sortents, true), Vd_eOk);
  model->close();
  // Added after the junction, so this entity would lie on top of it. Without such a rival the
  // junction would be last anyway and the reordering would prove nothing.
  const VdDbObjectId later = AddEntity();
  gGlobals->CurrentSettings.ForceEntitiesToTopOnUpdate = 1;
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  const size_t count = model->entities().size();
  model->close();
  EXPECT_EQ(_impSaveMelbrinCadEntityToDrawing(record), 1);
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(model->entities().size(), count);
  model->close();
  VdDbSortentsTable *table = nullptr;
  ASSERT_EQ(vdbOpenObject(table, sortents, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(table->getFullDrawOrder().back(), id);
  table->close();
  ASSERT_EQ(vdbOpenObject(junction, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(junction->graphicsModifiedCount(), 1);
  junction->close();
  (void)later;
  // The result is 1 here too although nothing was saved, so a result of 1 alone does not prove
  // that an entity exists.
  EXPECT_EQ(_impSaveMelbrinCadEntityToDrawing(settings_), 1);  // not an engine object: nothing
}

// The second argument decides only the case in between, an entity that exists but is held open.
// With 0 it counts as erased, with 1 it does not. A record without an entity, and one whose entity
// was purged, count as erased.
TEST_F(ServicesTest, ErasedTestCountsBusyEntitiesOnlyWhenAsked) {
  MelbrinCadEntity *record = Record();
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 0), 1);  // no entity yet
  _impSaveMelbrinCadEntityToDrawing(record);
  VdDbObjectId id;
  ASSERT_EQ(GetMelbrinCadEntityObjectId(record, &id), 1);
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 0), 0);
  VdDbObject *held = nullptr;
  // Keeps the entity open for writing while the next two checks run, which stops the service from
  // opening it.
  ASSERT_EQ(vdbOpenObject(held, id, VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 0), 1);
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 1), 0);
  held->erase();
  // The record is the test's: it outlives the entity purged below.
  static_cast<ostrMelbrinGeneralEntity *>(held)->SetEngineRecord(nullptr);
  held->close();
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 1), 1);
  ASSERT_EQ(database_->purge(id), Vd_eOk);
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 0), 1);
  EXPECT_EQ(_impIsMelbrinCadEntityErased(record, 1), 1);
}

// Attributes with ID -1000 describe a layer instead of drawing on one, and they are matched by
// layer name. Origin's entry is not drawn, so JTN-Origin is made switched off. The entry with the
// empty name colours the base layer JTN, which stays on even though that entry is not drawn
// either.
TEST_F(ServicesTest, ValidationMakesTheStyleLayersOffOrOnByTheirNamedAttribute) {
  MelbrinCadEntity *record = Record();
  const auto attribute = [this](int32_t id, uint16_t flags, const char16_t *layer, uint32_t rgb) {
    Attribute(Style(records_.back()), id, flags, layer, rgb);
  };
  attribute(10000, 1, u"Origin", 0);              // drawn, asks for a layer of its own
  attribute(10100, 0, u"Extents", 0);             // not drawn: no layer
  attribute(-1000, 0, u"Origin", 0x0000FF);       // the origin layer's properties: not drawn
  attribute(-1000, 0, u"", 0x00FF00);             // the base layer's properties: not drawn

  EXPECT_EQ(_impValidateMelbrinCadEntityLayers(record), 1);
  struct Case {
    const char16_t *name;
    bool exists, off;
    uint32_t rgb;
  } cases[] = {{u"JTN", true, false, 0x00FF00}, {u"JTN-Origin", true, true, 0x0000FF}, {u"JTN-Extents", false, false, 0}};
  for (const Case &c : cases) {
    VdDbObjectId layerId;
    // Compares the lookup with the expected presence, so a layer made by mistake fails just like a
    // missing one. Extents must be absent because its only attribute is not drawn.
    ASSERT_EQ(vdbFindRecord(database_->layerTableId(), c.name, &layerId) == Vd_eOk, c.exists);
    if (!c.exists) continue;
    VdDbLayerTableRecord *layer = nullptr;
    ASSERT_EQ(vdbOpenObject(layer, layerId, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(layer->isOff(), c.off);
    EXPECT_EQ(layer->color(), VdCmColor::fromTrueColor(c.rgb));
    EXPECT_EQ(layer->lineWeight(), kVdLnWtByLwDefault);
    layer->close();
  }
  // Layers made: the record was saved into the drawing.
  VdDbObjectId id;
  EXPECT_EQ(GetMelbrinCadEntityObjectId(record, &id), 1);
}

// Separates two roles of a line type. The one on the drawn attribute, HIDDEN, is merely loaded
// into the drawing. The one on the -1000 entry, DASHED, is loaded and also becomes the line type
// of JTN-Origin.
TEST_F(ServicesTest, ValidationLoadsTheLineTypesOfTheStyleLayers) {
  MelbrinCadEntity *record = Record();
  // The attributes keep plain pointers to these locals, so both must stay alive through the
  // validation call.
  LineTypeDetails dashed{}, hidden{};
  WStrCpy(dashed.Name, kLineTypeNameChars, u"DASHED");
  WStrCpy(hidden.Name, kLineTypeNameChars, u"HIDDEN");
  Attribute(Style(record), 10000, 1, u"Origin", 0)->LineType = &hidden;  // drawn: its line type is loaded
  Attribute(Style(record), -1000, 1, u"Origin", 0)->LineType = &dashed;  // the origin layer's line type
  VdDbObjectId none;
  ASSERT_NE(vdbFindRecord(database_->linetypeTableId(), u"DASHED", &none), Vd_eOk);
  ASSERT_NE(vdbFindRecord(database_->linetypeTableId(), u"HIDDEN", &none), Vd_eOk);

  EXPECT_EQ(_impValidateMelbrinCadEntityLayers(record), 1);
  VdDbObjectId dashedId, hiddenId, layerId;
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"DASHED", &dashedId), Vd_eOk);
  EXPECT_EQ(vdbFindRecord(database_->linetypeTableId(), u"HIDDEN", &hiddenId), Vd_eOk);
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"JTN-Origin", &layerId), Vd_eOk);
  VdDbLayerTableRecord *layer = nullptr;
  ASSERT_EQ(vdbOpenObject(layer, layerId, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(layer->linetypeObjectId(), dashedId);
  layer->close();
}

// One service with two outcomes. A record without an entity is saved; for a record that has one,
// the entity's state is recorded for undo and no second entity appears.
TEST_F(ServicesTest, InsertOrUndoSavesANewRecordAndRecordsUndoOfAnExistingOne) {
  MelbrinCadEntity *record = Record();
  EXPECT_EQ(_impInsertMelbrinCadEntityIntoDwgOrSaveUndoData(record), 1);
  VdDbObjectId id;
  ASSERT_EQ(GetMelbrinCadEntityObjectId(record, &id), 1);
  VdDbBlockTableRecord *model = nullptr;
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  const size_t count = model->entities().size();
  model->close();

  // The command starts after the first save, so undoing it takes back the colour change alone and
  // leaves the entity in the drawing. Colour 4 returns to 256.
  database_->startCommand();
  EXPECT_EQ(_impInsertMelbrinCadEntityIntoDwgOrSaveUndoData(record), 1);
  VdDbEntity *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  entity->setColorIndex(4);
  entity->close();
  database_->endCommand();
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(model->entities().size(), count);
  model->close();
  EXPECT_EQ(database_->undoLastCommand(), Vd_eOk);
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->colorIndex(), 256);
  entity->close();
}

// The entity is opened for reading on purpose: SaveUndoData has to raise it to write access
// itself, and the colour can be set only because it did. Success is 0 here, unlike the services
// that answer 1.
TEST_F(ServicesTest, SaveUndoDataLetsUndoBringTheEntityBack) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  database_->startCommand();
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(entity->SaveUndoData(), 0);
  EXPECT_TRUE(entity->isWriteEnabled());
  entity->setColorIndex(3);
  entity->close();
  database_->endCommand();
  EXPECT_EQ(database_->undoLastCommand(), Vd_eOk);
  EXPECT_EQ(entity->colorIndex(), 256);
}

// Mode 2 is the draw made for exploding, and its callback data carries the status back. A failing
// status gives 2. The final count is compared with the one taken before both attempts, so a total
// of count + 2 also shows that the failed attempt added nothing.
TEST_F(ServicesTest, AnEntityThatCannotBeExplodedGivesTwo) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  entity->onDraw = [](DoFuncData *context, int32_t mode) {
    if (mode == 2) static_cast<ExplodeCallbackData *>(context->CallbackData)->Status = Vd_eNotApplicable;
  };
  VdDbBlockTableRecord *model = nullptr;
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  const size_t count = model->entities().size();
  model->close();
  EXPECT_EQ(entity->ExplodeIntoDrawing(), 2);
  entity->onDraw = nullptr;
  EXPECT_EQ(entity->ExplodeIntoDrawing(), 0);  // the line and the circle of the test draw
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
  EXPECT_EQ(model->entities().size(), count + 2);
  model->close();
}

// The list is rebuilt from the style: settings object first, then the layers of the drawn
// attributes in style order, then the line type. Two drawn attributes and one parked give 1 + 2 +
// 1 = 4 entries.
TEST_F(ServicesTest, StandardRequiredObjectsAreTheStyleLayersAndLineTypes) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  ReportingStyle *style = Style(entity->GetEngineRecord());
  Attribute(style, 10000, 1, u"Origin", 0);
  StyleAttrib *noLineType = Attribute(style, 10100, 1, u"Extents", 0);
  noLineType->AttribFlags = 0x10;
  Attribute(style, 10101, 0, u"Parked", 0);  // not drawn: nothing
  ASSERT_EQ(Open(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  // Puts a foreign entry on the list beforehand, so that the count of 4 further down proves that
  // the old list was cleared, not extended.
  entity->AddRequiredObjectId(AddEntity());
  EXPECT_EQ(entity->AddStandardRequiredObjects(), 1);
  VdDbObjectId origin, extents, continuous;
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"JTN-Origin", &origin), Vd_eOk);
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"JTN-Extents", &extents), Vd_eOk);
  ASSERT_EQ(vdbFindRecord(database_->linetypeTableId(), u"CONTINUOUS", &continuous), Vd_eOk);
  // The earlier list is gone; the drawing's settings object (made for it) leads.
  VdDbObjectId settingsObject;
  ASSERT_EQ(FindDrawingSettingsObjectId(database_.get(), &settingsObject), 1);
  ASSERT_EQ(entity->GetCountOfRequiredObjects(), 4);
  VdDbObjectId got;
  const VdDbObjectId expected[] = {settingsObject, origin, extents, continuous};
  for (int32_t i = 0; i < 4; ++i) {
    entity->GetRequiredObject(i + 1, &got);
    EXPECT_EQ(got, expected[i]) << i;
  }

  // Drawing resolves the layer and line type through the positions, and by name when a position fails.
  EntityAttribDetails attributes{};
  // These numbers are positions in the list just built, counted from 1: 3 is JTN-Extents and 4 is
  // CONTINUOUS.
  attributes.LayerNumber = 3;
  attributes.LineTypeObject = 4;
  DoFuncData context{};
  context.Attributes = &attributes;
  EXPECT_EQ(entity->GetLayerID(&context, &got), 1);
  EXPECT_EQ(got, extents);
  EXPECT_EQ(entity->GetLineTypeID(&context, &got), 1);
  EXPECT_EQ(got, continuous);
  // Position 4 exists but is no layer, so the lookup turns to the layer name and finds JTN-Origin.
  // It also resets the stored position to 0. The next call therefore starts without a position,
  // and with an unknown name it ends at the entity's own layer.
  attributes.LayerNumber = 4;  // a line type, not a layer
  entity->layerName = u"JTN-Origin";
  EXPECT_EQ(entity->GetLayerID(&context, &got), 1);
  EXPECT_EQ(got, origin);
  EXPECT_EQ(attributes.LayerNumber, 0);
  entity->layerName = u"missing";
  EXPECT_EQ(entity->GetLayerID(&context, &got), 1);
  EXPECT_EQ(got, entity->layerId());
  context.Attributes = nullptr;
  EXPECT_EQ(entity->GetLineTypeID(&context, &got), 1);
  EXPECT_EQ(got, entity->linetypeId());
  entity->close();
}

// A record belongs to a drawing in two ways, by its counted settings reference and by its place in
// that drawing's entity list. The check has to move both, and calling it again must change
// nothing.
TEST_F(ServicesTest, ARecordMovedBetweenDrawingsTakesTheNewDrawingsSettings) {
  VdDbObjectId id;
  TestEntity *entity = AddTestEntity(&id);
  VdDbDatabase other(true);
  DrawingSettings *elsewhere = AllocateDrawingSettings(&other, 0);
  MelbrinCadEntity *record = entity->GetEngineRecord();
  // A second reference on the settings of the same drawing, beside the one held in elsewhere. The
  // move gives this one back, which leaves the counter at 1.
  record->HostData.Settings = AllocateDrawingSettings(&other, 0);  // the record's own reference
  AddToLList(record, &elsewhere->EntityList);
  EXPECT_EQ(entity->CheckIfChangedDrawing(), 1);
  EXPECT_EQ(record->HostData.Settings, settings_);
  EXPECT_EQ(record->Header.Owner, settings_);
  EXPECT_EQ(settings_->EntityList.Head, record);
  EXPECT_EQ(elsewhere->EntityList.Head, nullptr);
  EXPECT_EQ(entity->CheckIfChangedDrawing(), 1);  // nothing more to change
  EXPECT_EQ(settings_->EntityList.Head, record);
  EXPECT_EQ(elsewhere->UsedCounter, 1);  // the record gave its reference back
  // Undoes what the check did, so that the fixture gets its record back as it was: off the list,
  // the reference taken by the move released, and the plain pointer restored. The last reference
  // to the other drawing's settings is released before that drawing goes out of scope.
  RemoveFromList(record);
  ReleaseDrawingSettings(&record->HostData.Settings);
  record->HostData.Settings = settings_;
  ReleaseDrawingSettings(&elsewhere);
}

}  // namespace
