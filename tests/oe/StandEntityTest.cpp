// The airport-stand entity ostrAirportStand on the host stand-in: a stand with a bridge and a stand line
// filed in both drawing forms and read back draws the same primitives, each on its part's layer of the
// stand's style; its required objects hold no layer while the stand has no style; copies renumber and
// drag copies carry both drag bytes.
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Settings.h"
#include "db/DB_MAIN.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_DRAW.h"
#include "pbb/PBB_MAIN.h"
#include "pbb/PBB_MEMORY.h"
#include "tests/common/RecordedPrimitives.h"
#include "tests/oe/EntityFixture.h"

#include <cmath>

namespace {

class StandEntityTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block_.get()), 1);
    ASSERT_EQ(InitialisePBBModule(64, 1802, -70792, block_.get()), 1);
    RegisterHostExportedFunctions();
    ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  }
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    ShutDownPBB();
    ShutDownDatabase();
    EntityTest::TearDown();
    InitialiseDBModule(0, 0, 0, nullptr);
    InitialisePBBModule(0, 0, 0, nullptr);
  }
  // A stand of a metre drawing far from the origin: a two-leg bridge and a stand line with a stop point,
  // as an entity of the model space.
  AirportStand *AddStand(VdDbObjectId *id) {
    auto *entity = new ostrAirportStand();
    AirportStand *stand = nullptr;
    EXPECT_EQ(CreateAirportStand(0, database_.get(), &stand), 1);
    stand->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    stand->Location = sPoint{2e6, -1e6, 0};
    BoardingBridgeDefinition def{};
    def.Header.StructID = STRUCTID_BoardingBridgeDefinition;
    for (int32_t i = 0; i < 2; ++i) {
      BoardingBridgeLeg *leg = NewBoardingBridgeLeg(&def);
      leg->ParkedLength = (10 + 5 * i) * 1000000;
      leg->ParkedHorizontalAngle = 30000 * i;
      leg->TunnelWidth = 2500000 - 500000 * i;
      leg->RotundaDiamater = 4000000 * (1 - i);
    }
    const sPoint at{2e6 + 5, -1e6 + 20, 0};
    AirportStandBoardingBridge shape{};
    shape.CillAngle = -1.2;
    EXPECT_NE(AddBoardingBridgeToStand(stand, &shape, &def, &at), nullptr);
    DropBoardingBridgeDefinitionData(&def);
    auto *line = static_cast<AirportStandCentreLine *>(ALLOCATE_RECORD(STRUCTID_AirportStandCentreLine, int32_t(sizeof(AirportStandCentreLine))));
    AddToLList(line, &stand->CentreLines);
    line->Head.Location = sPoint{2e6 + 30, -1e6 + 40, 0};
    line->Angle = -1.9;
    line->Length = 50;
    auto *stop = static_cast<AirportStandStopPoint *>(ALLOCATE_RECORD(STRUCTID_AirportStandStopPoint, int32_t(sizeof(AirportStandStopPoint))));
    AddToLList(stop, &line->StopPoints);
    stop->Offset = 20;
    CopyTosChar(SCHAR_TAG, &stop->Head.Name, u"Code C");
    entity->SetEngineRecord(reinterpret_cast<MelbrinCadEntity *>(stand));
    entity->setDatabaseDefaults(database_.get());
    EXPECT_TRUE(InsertObjectIntoDrawing(entity, id));
    SetCADObjectIdfromObject(&stand->HostData.HostEntityID, entity);
    entity->close();
    return stand;
  }
  static std::vector<RecordedPrimitive> Drawn(const ostrAirportStand *entity) {
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    auto context = std::make_unique<DoFuncData>();
    context->Callback = RecordPrimitive;
    entity->mlbDraw(context.get(), 0);
    return RecordedPrimitives();
  }
  static std::vector<VdDbObjectId> StandEntities(VdDbDatabase &database) {
    VdDbBlockTableRecord *model = nullptr;
    EXPECT_EQ(vdbOpenObject(model, database.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> stands;
    for (const VdDbObjectId &id : model ? model->entities() : std::vector<VdDbObjectId>{}) {
      ostrAirportStand *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      stands.push_back(id);
      entity->close();
    }
    if (model) model->close();
    return stands;
  }
};

// Kind, attributes' style, points and text of two drawings, primitive by primitive.
void ExpectSameDrawing(const std::vector<RecordedPrimitive> &a, const std::vector<RecordedPrimitive> &b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a[i].kind, b[i].kind);
    EXPECT_EQ(a[i].attribType, b[i].attribType);
    EXPECT_EQ(a[i].layer, b[i].layer);
    EXPECT_EQ(a[i].text, b[i].text);
    EXPECT_EQ(a[i].radius, b[i].radius);
    ASSERT_EQ(a[i].points.size(), b[i].points.size());
    for (size_t k = 0; k < a[i].points.size(); ++k) {
      EXPECT_EQ(a[i].points[k].x, b[i].points[k].x);
      EXPECT_EQ(a[i].points[k].y, b[i].points[k].y);
    }
  }
}

TEST_F(StandEntityTest, AStandSurvivesBothFileFormsAndDrawsTheSameOnItsLayers) {
  VdDbObjectId id;
  AirportStand *stand = AddStand(&id);
  ostrAirportStand *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForRead), Vd_eOk);
  const std::vector<RecordedPrimitive> original = Drawn(entity);
  EXPECT_EQ(entity->mlbGetLayerName(nullptr), u"");
  entity->close();
  ASSERT_GT(original.size(), 10u);
  // The style's prefix "STAND#" for the stand's number, then the part's own layer.
  const std::u16string prefix = u"STAND" + std::u16string(1, char16_t(u'0' + stand->HostData.ID));
  ASSERT_LT(stand->HostData.ID, 10);
  for (const RecordedPrimitive &p : original) {
    const bool bridge = p.attribType == 10101, line = p.attribType >= 10200 && p.attribType <= 10203;
    EXPECT_EQ(p.layer, prefix + (bridge ? u"_BRIDGES" : line ? u"_STAND_LINES" : u"")) << p.attribType;
  }
  ASSERT_EQ(_impWriteDrawingSettingsToDrawing(settings_), 1);

  std::string dxf;
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  EXPECT_NE(dxf.find("PelorinAirportStand"), std::string::npos);
  EXPECT_NE(dxf.find("ostrOstraneBoardingBridge"), std::string::npos);
  std::vector<uint8_t> dwg;
  ASSERT_EQ(database_->writeDwgBytes(&dwg), Vd_eOk);

  for (bool asDxf : {false, true}) {
    SCOPED_TRACE(asDxf ? "DXF" : "DWG");
    auto read = std::make_unique<VdDbDatabase>(false);
    vdbSetWorkingDatabase(read.get());
    ASSERT_EQ(asDxf ? read->readDxfText(dxf) : read->readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
    const std::vector<VdDbObjectId> found = StandEntities(*read);
    ASSERT_EQ(found.size(), 1u);
    ostrAirportStand *opened = nullptr;
    ASSERT_EQ(vdbOpenObject(opened, found[0], VdOpenMode::kForRead), Vd_eOk);
    AirportStand *copy = opened->GetAirportStand();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, stand);
    EXPECT_EQ(opened->GetDwgStructID(), 902);
    ExpectSameDrawing(Drawn(opened), original);
    opened->close();
    vdbSetWorkingDatabase(database_.get());
  }
}

TEST_F(StandEntityTest, RequiredObjectsHoldNoLayerAndCopiesRenumber) {
  VdDbObjectId id;
  AirportStand *stand = AddStand(&id);
  stand->HostData.ID = 4;
  ostrAirportStand *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  entity->SetHardObjectPointers();
  ASSERT_GT(entity->GetCountOfRequiredObjects(), 0);
  for (int32_t position = 1; position <= entity->GetCountOfRequiredObjects(); ++position) {
    VdDbObjectId required;
    ASSERT_EQ(entity->GetRequiredObject(position, &required), 1);
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, required, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_EQ(VdDbLayerTableRecord::cast(object), nullptr) << "position " << position;
    object->close();
  }

  // The host's copy renumbers (its copy mode 1 is CloneAirportStand's renumber flag); a drag copy too,
  // with both drag bytes set and so drawing only grips.
  auto *copy = static_cast<ostrAirportStand *>(entity->clone());
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->GetAirportStand(), nullptr);
  EXPECT_NE(copy->GetAirportStand()->HostData.ID, 4);
  EXPECT_EQ(copy->GetAirportStand()->Location.x, stand->Location.x);
  ostrAirportStand jig;
  entity->mlbJigCloneData(&jig);
  entity->close();
  ASSERT_NE(jig.GetAirportStand(), nullptr);
  EXPECT_EQ(jig.GetAirportStand()->HostData.EditedInDrag, 1);
  EXPECT_EQ(jig.GetAirportStand()->HostData.Preview, 1);
  EXPECT_NE(jig.GetAirportStand()->HostData.ID, 4);
  EXPECT_TRUE(Drawn(&jig).empty());
  ostrAirportStand empty;
  empty.mlbJigCloneData(&jig);
  EXPECT_EQ(jig.GetAirportStand(), nullptr);
  EXPECT_TRUE(Drawn(&empty).empty());
  delete copy;
}

TEST_F(StandEntityTest, TheHostTurnsAStandAndOffersItsGrips) {
  constexpr double kQuarter = 1.5707963267948966;
  VdDbObjectId id;
  AirportStand *stand = AddStand(&id);
  const sPoint location = stand->Location;
  auto *line = static_cast<AirportStandCentreLine *>(stand->CentreLines.Head);
  const sPoint lineAt = line->Head.Location;
  const double lineAngle = line->Angle;
  ostrAirportStand *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
  // A quarter turn about a point 100 m east of the stand: (x, y) -> centre + (-(y - cy), x - cx).
  const VdGePoint3d centre{location.x + 100, location.y, 0};
  EXPECT_EQ(entity->transformBy(VdGeMatrix3d::rotation(kQuarter, {0, 0, 1}, centre)), Vd_eOk);
  EXPECT_NEAR(stand->Location.x, centre.x, 1e-6);
  EXPECT_NEAR(stand->Location.y, centre.y - 100, 1e-6);
  EXPECT_NEAR(line->Head.Location.x, centre.x - (lineAt.y - centre.y), 1e-6);
  EXPECT_NEAR(line->Head.Location.y, centre.y + (lineAt.x - centre.x), 1e-6);
  EXPECT_NEAR(std::remainder(line->Angle - lineAngle - kQuarter, 4 * kQuarter), 0, 1e-12);
  // Its grips: the stand move first, at the stand's origin, then the bridge, its legs and the line's.
  std::vector<VdGePoint3d> points;
  EXPECT_EQ(entity->subGetGripPoints(&points), Vd_eOk);
  ASSERT_GE(points.size(), 6u);
  EXPECT_EQ(points[0].x, stand->Location.x);
  EXPECT_EQ(points[0].y, stand->Location.y);
  entity->close();
}

}  // namespace
