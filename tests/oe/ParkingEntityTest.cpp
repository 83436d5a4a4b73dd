// The parking-row entity ostrParkingData on the host stand-in: a laid-out row filed in both drawing
// forms and read back (its standard re-linked from the drawing's pool), its required objects (every
// layer and line type its standard's attributes name, made when missing), drag copies as edit copies
// kept out of the bay count, and a row without its standard drawing nothing.
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Settings.h"
#include "clay/CLAY_LINETYPE.h"
#include "db/DB_MAIN.h"
#include "inc/StructIDs.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MAIN.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"
#include "platform/win/WinString.h"
#include "tests/oe/EntityFixture.h"

#include <set>

namespace {

// The tests build an engine-side parking row, join it to an ostrParkingData entity of the
// fixture's drawing and compare the two through the entity's calls. AddRow supplies the row for
// each test and needs the standard that SetUp makes in the drawing's pool. Entities are opened
// through the host and closed again, while the row pointer is used throughout. gStatus carries the
// text sent to the status-line slot back to the comparisons, because the slot takes a plain
// function that cannot capture a test's variables.
std::u16string gStatus;

class ParkingEntityTest : public EntityTest {
 protected:
  // The base runs first because block_ and settings_ come from it. A failed ASSERT here makes
  // GoogleTest skip the test body, so the tests may rely on standard_ being non-null; TearDown
  // still runs.
  void SetUp() override {
    EntityTest::SetUp();
    // Both modules get the same zeroed block, the one gGlobals points at.
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block_.get()), 1);
    ASSERT_EQ(InitialisePRKModule(64, 1802, -70792, block_.get()), 1);
    RegisterHostExportedFunctions();
    ASSERT_NE(settings_->ParkingStandardPool, nullptr);
    standard_ = NewParkingLayoutStandard(settings_->ParkingStandardPool, nullptr, settings_, nullptr);
    ASSERT_NE(standard_, nullptr);
  }
  // The drawing goes first, while the parking and database modules are still up for the records
  // its entities hold. The base then finds database_ already empty, which reset accepts. The
  // null-block calls come last and withdraw the block given in SetUp, before the fixture frees it.
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    ShutDownParking();
    ShutDownDatabase();
    EntityTest::TearDown();
    InitialiseDBModule(0, 0, 0, nullptr);
    InitialisePRKModule(0, 0, 0, nullptr);
  }
  // A straight two-sided row of 48 m in a metre drawing, laid out, as an entity of the model space.
  ParkingRowDetails *AddRow(VdDbObjectId *id, sPoint origin = {1e6, -2e6, 0}) {
    // Entity and record are made apart and joined by SetEngineRecord only after the row is laid
    // out. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    auto *entity = new ostrParkingData();
    ParkingRowDetails *row = nullptr;
    EXPECT_EQ(CreateParkingRow(0, database_.get(), &row), 1);
    SetParkingRowStandardDefaults(row, standard_);
    // Set before RecalcParkingRow so that the layout works with it: at 1e-6 a database distance of
    // 2,500,000 is 2.5 drawing units.
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->HostData.LayeringConvention = 1;
    // Two vertices make one straight segment; with the default origin they lie at x = 1,000,000
    // and x = 1,000,048.
    for (double x : {0.0, 48.0}) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = sPoint{origin.x + x, origin.y, 0};
      v->IslandDataFlags = 0;
    }
    EXPECT_EQ(RecalcParkingRow(row), 1);
    entity->SetEngineRecord(reinterpret_cast<MelbrinCadEntity *>(row));
    entity->setDatabaseDefaults(database_.get());
    EXPECT_TRUE(InsertObjectIntoDrawing(entity, id));
    // The entity has an object id only once it is in the drawing, so the record learns it after
    // the insertion, and before close, after which the entity pointer must not be used.
    SetCADObjectIdfromObject(&row->HostData.HostEntityID, entity);
    entity->close();
    return row;
  }
  // Gathers the ids of the rows by trying to open each model-space entity as ostrParkingData; an
  // entity of another class fails to open and is passed over. If model space itself cannot be
  // opened, the list is empty.
  static std::vector<VdDbObjectId> RowEntities(VdDbDatabase &database) {
    VdDbBlockTableRecord *model = nullptr;
    EXPECT_EQ(vdbOpenObject(model, database.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> rows;
    for (const VdDbObjectId &id : model ? model->entities() : std::vector<VdDbObjectId>{}) {
      ostrParkingData *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      rows.push_back(id);
      entity->close();
    }
    if (model) model->close();
    return rows;
  }
  // Made in the settings' pool by SetUp and not freed through this pointer.
  ParkingLayoutStandard *standard_ = nullptr;
};

TEST_F(ParkingEntityTest, ARowSurvivesBothFileFormsWithItsStandardRelinked) {
  VdDbObjectId id;
  ParkingRowDetails *row = AddRow(&id);
  // The bay count and the first bay's corner are taken before filing, as the values both reopened
  // rows must match.
  const int32_t bays = CountLListElements(&row->Bays);
  ASSERT_GT(bays, 0);
  const auto *firstBay = static_cast<ParkingBayDetails *>(row->Bays.Head);
  const sPoint corner = firstBay->Ends[0].Point;
  // The settings go into the drawing before either form is written, since the reopened drawing
  // needs a standard in its own pool for the row to link to.
  ASSERT_EQ(_impWriteDrawingSettingsToDrawing(settings_), 1);

  std::string dxf;
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  EXPECT_NE(dxf.find("PelorinParkingRow"), std::string::npos);
  EXPECT_NE(dxf.find("ostrOstraneParkingRow"), std::string::npos);
  std::vector<uint8_t> dwg;
  ASSERT_EQ(database_->writeDwgBytes(&dwg), Vd_eOk);

  for (bool asDxf : {false, true}) {
    SCOPED_TRACE(asDxf ? "DXF" : "DWG");
    auto read = std::make_unique<VdDbDatabase>(false);
    // The drawing being read must be the working one while its entities and settings are rebuilt.
    vdbSetWorkingDatabase(read.get());
    ASSERT_EQ(asDxf ? read->readDxfText(dxf) : read->readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
    const std::vector<VdDbObjectId> found = RowEntities(*read);
    ASSERT_EQ(found.size(), 1u);
    ostrParkingData *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, found[0], VdOpenMode::kForRead), Vd_eOk);
    ParkingRowDetails *copy = entity->GetParkingRow();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, row);
    EXPECT_EQ(CountLListElements(&copy->Bays), bays);
    ASSERT_NE(copy->Bays.Head, nullptr);
    // Exact equality is meant: coordinates in the millions must come back unrounded, from the DXF
    // text too.
    EXPECT_EQ(static_cast<ParkingBayDetails *>(copy->Bays.Head)->Ends[0].Point.x, corner.x);
    EXPECT_EQ(static_cast<ParkingBayDetails *>(copy->Bays.Head)->Ends[0].Point.y, corner.y);
    DrawingSettings *opened = copy->HostData.Settings;
    ASSERT_NE(opened, nullptr);
    // Different settings show that the copy belongs to the reopened drawing; the standard is then
    // matched by ID, as its address differs as well.
    EXPECT_NE(opened, settings_);
    ASSERT_NE(copy->Standard, nullptr);
    EXPECT_EQ(copy->Standard->File, opened->ParkingStandardPool) << "the standard of the reopened drawing's pool";
    EXPECT_EQ(copy->Standard->ID, standard_->ID);
    entity->close();
    // Put back before read is destroyed at the end of the pass, or the working database would be a
    // dangling pointer.
    vdbSetWorkingDatabase(database_.get());
  }
}

// The layers and line types the standard's attributes name, worked out here from its fields.
std::set<std::u16string> LinetypesOf(ParkingLayoutStandard *s) {
  std::set<std::u16string> names;
  auto add = [&names](const EntityAttribDetails &a) {
    char16_t name[521] = {};
    // An attribute without a line type, with one that gives no description or with an empty name
    // counts as CONTINUOUS. The set folds repeats, so twelve attributes without a line type add
    // one name.
    names.insert(a.LineType && GetLineTypeDescription(a.LineType, name, 521) == 1 && name[0] ? name : u"CONTINUOUS");
  };
  for (const EntityAttribDetails *a :
       {&s->BayNumberAttribs, &s->CurbBayNumberAttribs, &s->WheelStopAttribs, &s->ParkingMeterAttribs,
        &s->SafetyPostAttribs, &s->PrivacyPostAttribs, &s->EndIslandDataAttribs, &s->BendIslandDataAttribs,
        &s->FlowDirectionAttribs, &s->AsleWidthAttribs, &s->RowDefinitionLineAttribs, &s->LotBoundaryLineAttribs})
    add(*a);
  for (auto *z = static_cast<ParkingLayoutStandardSafetyZone *>(s->SafetyZones.Head); z; z = NextRecord(z))
    add(z->SafetyZoneAttribs);
  for (auto *m = static_cast<ParkingLayoutStandardBayMarking *>(s->BayMarkings.Head); m; m = NextRecord(m))
    for (const EntityAttribDetails *a :
         {&m->GlobalAttribs, &m->SidelineAttribs, &m->BaselineAttribs, &m->EntranceLineAttribs, &m->TBarAttribs})
      add(*a);
  for (auto *b = static_cast<ParkingLayoutStandardBaySymbol *>(s->BaySymbols.Head); b; b = NextRecord(b)) {
    add(b->SymbolAttribs);
    add(b->TextAttribs);
  }
  return names;
}

TEST_F(ParkingEntityTest, RequiredObjectsHoldEveryLayerAndLineTypeOfTheStandardMadeWhenMissing) {
  VdDbObjectId id;
  ParkingRowDetails *row = AddRow(&id);
  // One line type the drawing lacks: the required objects make it with only its name.
  LineTypeDetails dashed{};
  // Only the header and the name are filled in, which is all the required objects need to make the
  // record.
  dashed.Header.StructID = STRUCTID_LineTypeDetails;
  WStrCpy(dashed.Name, kLineTypeNameChars, u"ROWDASH");
  standard_->RowDefinitionLineAttribs.LineType = &dashed;
  VdDbObjectId missing;
  // Proves the line type is absent beforehand; otherwise finding it later would not show that it
  // was made.
  ASSERT_NE(vdbFindRecord(database_->linetypeTableId(), u"ROWDASH", &missing), Vd_eOk);
  // Worked out after ROWDASH is attached to the standard, so the expected set includes it.
  const std::set<std::u16string> linetypes = LinetypesOf(standard_);
  ostrParkingData *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  entity->SetHardObjectPointers();
  std::set<std::u16string> layers, types;
  // Positions run from 1 up to and including the count.
  for (int32_t position = 1; position <= entity->GetCountOfRequiredObjects(); ++position) {
    VdDbObjectId required;
    ASSERT_EQ(entity->GetRequiredObject(position, &required), 1);
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, required, VdOpenMode::kForRead), Vd_eOk);
    if (auto *layer = VdDbLayerTableRecord::cast(object)) layers.insert(layer->getName());
    if (auto *type = VdDbLinetypeTableRecord::cast(object)) types.insert(type->getName());
    object->close();
  }
  entity->close();
  // dashed lives on this function's stack while the standard lives until TearDown, so the pointer
  // is cleared before the function ends.
  standard_->RowDefinitionLineAttribs.LineType = nullptr;
  // Equality works both ways: a missing line type fails, and so does one the standard does not
  // name. The layers below are only checked for presence.
  EXPECT_EQ(types, linetypes);
  EXPECT_TRUE(types.count(u"ROWDASH"));
  // Layering convention 1 names a layer for every element the standard draws.
  for (const char16_t *name : {u"Bays", u"BayNumbers", u"BayKerbNumbers", u"BayWheelStops", u"BaySafetyPosts",
                               u"BayPrivacyPosts", u"BaySymbols", u"RowDefinitionLines", u"RowAisleWidthLines",
                               u"RowFlowDirection"})
    EXPECT_TRUE(layers.count(name)) << Utf16ToUtf8(name);
  for (const std::u16string &name : layers) {
    VdDbObjectId layer;
    EXPECT_EQ(vdbFindRecord(database_->layerTableId(), name.c_str(), &layer), Vd_eOk);
  }
  EXPECT_NE(row, nullptr);
}

TEST_F(ParkingEntityTest, ADragCopyIsAnEditCopyAndTheSourceLeavesTheBayCount) {
  VdDbObjectId id;
  ParkingRowDetails *row = AddRow(&id);
  // A number set by hand shows whether a copy carries it over or takes a new one.
  row->HostData.ID = 4;
  ostrParkingData *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  // The clone is not in the drawing, so the test owns it and deletes it below.
  auto *copy = static_cast<ostrParkingData *>(entity->clone());
  entity->close();
  ASSERT_NE(copy, nullptr);
  ParkingRowDetails *edit = copy->GetParkingRow();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->HostData.ID, 4) << "a drag copy keeps the row's number";
  EXPECT_EQ(edit->CopySource, row);
  EXPECT_EQ(row->CurrentEditCopy, edit);
  EXPECT_EQ(CountLListElements(&edit->Bays), CountLListElements(&row->Bays));
  EXPECT_GT(copy->GetCountOfRequiredObjects(), 0);

  // While the copy lasts the source is not counted among the drawing's bays (another row's status
  // line shows them); after it, it is again.
  VdDbObjectId otherId;
  // The second row lies 100,000 units below the first. It has no edit copy, so its own bays are
  // counted throughout.
  ParkingRowDetails *other = AddRow(&otherId, {1e6, -2.1e6, 0});
  const int32_t n = CountLListElements(&row->Bays);
  ASSERT_EQ(CountLListElements(&other->Bays), n);
  // The plus sign turns the lambda into the plain function pointer the slot needs.
  Fill(SLOT_DisplayCADStatus, +[](int32_t, const char16_t *text) -> int32_t {
    gStatus = text ? text : u"";
    return 1;
  });
  auto expected = [n](int32_t total) {
    return u"Bays in row " + Utf8ToUtf16(std::to_string(n)) + u", bays in drawing " + Utf8ToUtf16(std::to_string(total));
  };
  EXPECT_EQ(ShowParkingBayCount(other), 1);
  // Two rows are in the drawing but the total is n: the source is left out while it has an edit
  // copy, and the copy is not counted either. With 16 bays a row the text ends in 16 now and in 32
  // after the delete.
  EXPECT_EQ(gStatus, expected(n));
  delete copy;
  EXPECT_EQ(row->CurrentEditCopy, nullptr);
  EXPECT_EQ(ShowParkingBayCount(other), 1);
  EXPECT_EQ(gStatus, expected(2 * n));

  // A jig copy gets (1, 1): an edit copy with a new number, both drag bytes set; from an entity
  // without a record the target is left without one.
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  ostrParkingData jig;
  entity->mlbJigCloneData(&jig);
  entity->close();
  ASSERT_NE(jig.GetParkingRow(), nullptr);
  EXPECT_EQ(jig.GetParkingRow()->HostData.EditedInDrag, 1);
  EXPECT_EQ(jig.GetParkingRow()->HostData.Preview, 1);
  EXPECT_NE(jig.GetParkingRow()->HostData.ID, 4);
  ostrParkingData empty;
  // jig still holds the record from the call above, so this also shows that an old record is
  // removed.
  empty.mlbJigCloneData(&jig);
  EXPECT_EQ(jig.GetParkingRow(), nullptr);
}

TEST_F(ParkingEntityTest, ARowDrawsOnlyWithItsStandard) {
  VdDbObjectId id;
  ParkingRowDetails *row = AddRow(&id);
  ostrParkingData *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  int32_t primitives = 0;
  // Counts what the row draws. The lambda must not capture, so it reaches the counter through
  // CallbackData.
  auto count = [](DoFuncData *context) -> int32_t {
    ++*static_cast<int32_t *>(context->CallbackData);
    context->Kind = 0;
    return 1;
  };
  // The pass with the standard comes first and must draw something, which shows that the zero of
  // the second pass is due to the missing standard.
  for (bool withStandard : {true, false}) {
    SCOPED_TRACE(withStandard);
    ParkingLayoutStandard *kept = row->Standard;
    if (!withStandard) row->Standard = nullptr;
    primitives = 0;
    auto context = std::make_unique<DoFuncData>();
    context->Callback = count;
    context->CallbackData = &primitives;
    row->HostData.Preview = 0;
    entity->mlbDraw(context.get(), 1);
    EXPECT_EQ(row->HostData.Preview, 0) << "the drag bytes are restored";
    EXPECT_EQ(primitives > 0, withStandard);
    // The standard is linked again before the next pass and before the drawing is taken down.
    row->Standard = kept;
  }
  entity->close();
}

}  // namespace
