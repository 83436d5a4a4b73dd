// The junction entity ostrJunction on the host stand-in: a four-arm roundabout and an intersection
// filed in both drawing forms and read back (records compared by their stored bytes, the DXF read by
// python3-ezdxf), a stored type the module cannot make, drag copies and copies with their required
// objects rebuilt from the copy's own style, drawing through the junction module's slot with both drag
// bytes set for a drag, and the watched-object warning at the junction's centre.
#include "HOST/VRX/OE_EntityServices.h"
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Settings.h"
#include "db/DB_FileReadJunctions.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_MAIN.h"
#include "platform/vendrak/VdDwgFiler.h"
#include "platform/vendrak/VdDxfFiler.h"
#include "platform/win/WinString.h"
#include "tests/db/StreamFixture.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/oe/EntityFixture.h"
#include "tests/vendrak/DxfCheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// The record as its binary stored form: equal bytes mean every stored field is equal.
Bytes StoredBytes(Junction *junction) {
  BinaryWriter writer;
  EXPECT_EQ(WriteJunctionDetailsToStream(&writer.ws, u"Junction", junction), 1);
  return writer.Finish();
}

class JunctionEntityTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    // The junction module's own kind 904 in place of the fixture's test kind.
    ReleaseListMemory(gGlobals->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&gGlobals->ExternalEntityFunctions);
    ASSERT_EQ(InitialiseJTNModule(64, 1802, -70792, block_.get()), 1);
    RegisterHostExportedFunctions();
  }
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    ShutDownJTN();
    EntityTest::TearDown();
  }

  // A four-arm roundabout far from the origin, its arms at odd bearings, in the working drawing.
  Junction *Roundabout() {
    RoundaboutPlan plan;
    plan.centre = {7.25e8, -3.5e8, 0.0};
    plan.bearings = {0.3, 1.9, 3.4, 5.0};
    Junction *junction = BuildRoundaboutThroughModule(database_.get(), nullptr, plan);
    EXPECT_NE(junction, nullptr);
    if (junction) CopyTosChar(SCHAR_TAG, &junction->HostData.Title, u"Ring & road");
    return junction;
  }
  Junction *Intersection() {
    Junction *junction = nullptr;
    CreateJunction(0, database_.get(), &junction, JUNCTION_Intersection, nullptr);
    EXPECT_NE(junction, nullptr);
    return junction;
  }
  // The junction as an entity of the drawing, through the entity save service; the entity owns it.
  VdDbObjectId Save(Junction *junction) {
    EXPECT_EQ(_impSaveMelbrinCadEntityToDrawing(junction), 1);
    VdDbObjectId id;
    EXPECT_EQ(GetMelbrinCadEntityObjectId(junction, &id), 1);
    return id;
  }
  // A junction entity outside any drawing, holding the junction when given.
  static std::unique_ptr<ostrJunction> Loose(Junction *junction) {
    auto entity = std::make_unique<ostrJunction>();
    entity->SetEngineRecord(junction);
    return entity;
  }
  static std::vector<VdDbObjectId> Junctions(VdDbDatabase &database) {
    VdDbBlockTableRecord *model = nullptr;
    EXPECT_EQ(vdbOpenObject(model, database.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> found;
    for (const VdDbObjectId &id : model ? model->entities() : std::vector<VdDbObjectId>{}) {
      ostrJunction *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      found.push_back(id);
      entity->close();
    }
    if (model) model->close();
    return found;
  }
};

TEST_F(JunctionEntityTest, BothFileFormsKeepEveryJunctionRecordAndSaveAgainToTheSameBytes) {
  // A drawing's settings hold the built-in styles, as a drawing's settings read from a file do.
  ASSERT_EQ(AddMissingDefaultReportStyles(settings_), 1);
  Junction *roundabout = Roundabout();
  ASSERT_NE(roundabout, nullptr);
  Junction *intersection = Intersection();
  const VdDbObjectId ids[2] = {Save(roundabout), Save(intersection)};
  // The records as the drawing holds them when it is saved (saving settles their style).
  const Bytes stored[2] = {StoredBytes(roundabout), StoredBytes(intersection)};

  // The binary file's entity: "Type" 20, then the record's data version.
  ostrJunction *entity = nullptr;
  ASSERT_EQ(vdbOpenObject(entity, ids[0], VdOpenMode::kForRead), Vd_eOk);
  VdDwgFiler filer(database_.get());
  ASSERT_EQ(entity->dwgOutFields(&filer), Vd_eOk);
  entity->close();
  const std::vector<VdFilerValue> &values = filer.values();
  const auto type = std::find_if(values.begin(), values.end(), [](const VdFilerValue &v) { return v.name == u"Type"; });
  ASSERT_NE(type, values.end());
  EXPECT_EQ(type->integer, JUNCTION_Roundabout);
  ASSERT_NE(type + 1, values.end());
  EXPECT_EQ((type + 1)->integer, kCurrentDataVersion);

  std::string dxf;
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  std::vector<uint8_t> dwg;
  ASSERT_EQ(database_->writeDwgBytes(&dwg), Vd_eOk);

  for (bool asDxf : {false, true}) {
    SCOPED_TRACE(asDxf ? "DXF" : "DWG");
    auto read = std::make_unique<VdDbDatabase>(false);
    vdbSetWorkingDatabase(read.get());
    ASSERT_EQ(asDxf ? read->readDxfText(dxf) : read->readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
    const std::vector<VdDbObjectId> found = Junctions(*read);
    ASSERT_EQ(found.size(), 2u);
    std::set<int16_t> kinds;
    for (const VdDbObjectId &id : found) {
      ostrJunction *opened = nullptr;
      ASSERT_EQ(vdbOpenObject(opened, id, VdOpenMode::kForRead), Vd_eOk);
      Junction *back = opened->GetJunction();
      ASSERT_NE(back, nullptr);
      EXPECT_EQ(opened->GetDwgStructID(), STRUCTID_DwgEntityOstraneJunction);
      const int16_t kind = back->Header.StructID;
      kinds.insert(kind);
      EXPECT_TRUE(StoredBytes(back) == stored[kind == STRUCTID_JunctionRoundabout ? 0 : 1]) << kind;
      EXPECT_NE(back->HostData.Settings, settings_) << "the record belongs to the opened drawing";
      VdDbObjectId named;
      ASSERT_EQ(GetCADObjectId(&back->HostData.HostEntityID, &named), 1);
      EXPECT_EQ(named, id);
      if (kind == STRUCTID_JunctionRoundabout) {
        EXPECT_EQ(std::u16string(sCharPtr(back->HostData.Title)), u"Ring & road");
        EXPECT_EQ(CountJunctionArmList(back), 4u);
      }
      opened->close();
    }
    EXPECT_EQ(kinds, (std::set<int16_t>{STRUCTID_JunctionRoundabout, STRUCTID_JunctionIntersection}));
    if (asDxf) {
      std::string again;
      ASSERT_EQ(read->writeDxfText(&again), Vd_eOk);
      EXPECT_TRUE(again == dxf) << "the reopened drawing saves to other DXF text";
    } else {
      std::vector<uint8_t> again;
      ASSERT_EQ(read->writeDwgBytes(&again), Vd_eOk);
      EXPECT_TRUE(again == dwg) << "the reopened drawing saves to other bytes";
    }
    vdbSetWorkingDatabase(database_.get());
  }

  // The independent reader: the class with its DXF name, each entity with the junction's subclass marker.
  const std::string python = PythonWithEzdxf();
  if (python.empty()) GTEST_SKIP() << "python3-ezdxf is not installed";
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("junction-" + std::to_string(::getpid()) + ".dxf");
  std::ofstream(file, std::ios::binary) << dxf;
  const std::string script =
      "import sys, ezdxf\n"
      "doc = ezdxf.readfile(sys.argv[1])\n"
      "print(' '.join(sorted(c.dxf.name for c in doc.classes if c.dxf.cpp_class_name == 'ostrJunction')))\n"
      "for e in doc.modelspace():\n"
      "    print(e.dxftype(), ' '.join(str(s[0].value) for s in e.xtags.subclasses[1:]))\n";
  const std::filesystem::path scriptFile = file.string() + ".py";
  std::ofstream(scriptFile) << script;
  std::string output;
  if (FILE *pipe = ::popen((python + " '" + scriptFile.string() + "' '" + file.string() + "' 2>&1").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << output;
  }
  std::filesystem::remove(file);
  std::filesystem::remove(scriptFile);
  EXPECT_EQ(output,
            "PelorinJunction\n"
            "PelorinJunction AcDbEntity ostrOstraneJunction\n"
            "PelorinJunction AcDbEntity ostrOstraneJunction\n");
}

TEST_F(JunctionEntityTest, AStoredTypeTheModuleCannotMakeFailsTheReadWithNothingMade) {
  auto source = Loose(Roundabout());
  for (int32_t type : {7, 22, -20}) {
    SCOPED_TRACE(type);
    // DWG: the "Type" value changed.
    VdDwgFiler out(database_.get());
    ASSERT_EQ(source->dwgOutFields(&out), Vd_eOk);
    std::vector<VdFilerValue> values = out.values();
    auto field = std::find_if(values.begin(), values.end(), [](const VdFilerValue &v) { return v.name == u"Type"; });
    ASSERT_NE(field, values.end());
    field->integer = type;
    VdDwgFiler in(database_.get());
    in.writeValues(values);
    in.rewind();
    ostrJunction fromDwg;
    EXPECT_EQ(fromDwg.dwgInFields(&in), Vd_eDwgFilerError);
    EXPECT_EQ(fromDwg.GetEngineRecord(), nullptr);

    // DXF: the group after the subclass marker changed.
    VdDxfFiler dxfOut(database_.get());
    ASSERT_EQ(source->dxfOutFields(&dxfOut), Vd_eOk);
    std::vector<VdDxfGroup> groups = dxfOut.groups();
    auto marker = std::find_if(groups.begin(), groups.end(), [](const VdDxfGroup &g) {
      return g.code == 100 && g.text == u"ostrOstraneJunction";
    });
    ASSERT_NE(marker, groups.end());
    ASSERT_NE(marker + 1, groups.end());
    ASSERT_EQ((marker + 1)->code, 90);
    (marker + 1)->text = Utf8ToUtf16(std::to_string(type));
    VdDxfFiler dxfIn(database_.get());
    dxfIn.setGroups(groups);
    ostrJunction fromDxf;
    EXPECT_EQ(fromDxf.dxfInFields(&dxfIn), Vd_eDwgFilerError);
    EXPECT_EQ(fromDxf.GetEngineRecord(), nullptr);
  }
  // An entity stored without a record still reads back as one without.
  ostrJunction empty, back;
  VdDwgFiler filer(database_.get());
  ASSERT_EQ(empty.dwgOutFields(&filer), Vd_eOk);
  filer.rewind();
  EXPECT_EQ(back.dwgInFields(&filer), Vd_eOk);
  EXPECT_EQ(back.GetEngineRecord(), nullptr);
  EXPECT_TRUE(filer.atEnd());
}

TEST_F(JunctionEntityTest, DragCopiesTakeADeepCopyWithBothJigBytesOrNone) {
  Junction *held = Intersection();
  // Without a record here: the target's record is dropped (the sanitizer checks it is freed).
  auto empty = Loose(nullptr);
  auto target = Loose(held);
  empty->mlbJigCloneData(target.get());
  EXPECT_EQ(target->GetEngineRecord(), nullptr);

  Junction *roundabout = Roundabout();
  auto source = Loose(roundabout);
  target->SetEngineRecord(Intersection());  // a record of the other type: replaced
  source->mlbJigCloneData(target.get());
  Junction *copy = target->GetJunction();
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, roundabout);
  EXPECT_EQ(copy->Header.StructID, STRUCTID_JunctionRoundabout);
  EXPECT_EQ(copy->HostData.EditedInDrag, 1);
  EXPECT_EQ(copy->HostData.Preview, 1);
  EXPECT_EQ(roundabout->HostData.EditedInDrag, 0);
  EXPECT_EQ(roundabout->HostData.Preview, 0);
  EXPECT_EQ(StoredBytes(copy), StoredBytes(roundabout));
  EXPECT_EQ(CountJunctionArmList(copy), 4u);
  EXPECT_NE(copy->JunctionArms.Head, roundabout->JunctionArms.Head) << "the arms are copies";
  // Only a junction entity takes a junction's drag copy.
  TestEntity other(nullptr);
  source->mlbJigCloneData(&other);
  EXPECT_EQ(other.GetEngineRecord(), nullptr);
}

TEST_F(JunctionEntityTest, CopiesKeepTheHostPropertiesAndRebuildRequiredObjectsFromTheirOwnStyle) {
  // Two styles: a prefix with the junction's number and an added name, and a name of its own.
  struct Case {
    int32_t style;
    const char16_t *prefix, *attributeLayer;
    bool numbered;
    const char16_t *expected;
  } cases[] = {{1001, u"RBT#-", u"+Kerbs", true, u"Kerbs"}, {1002, u"JN", u"Islands", false, u"Islands"}};
  for (const Case &c : cases) {
    auto *style = static_cast<ReportingStyle *>(ALLOCATE_RECORD(STRUCTID_ReportingStyle, int32_t(sizeof(ReportingStyle))));
    style->ID = c.style;
    style->TypeID = STRUCTID_JunctionRoundabout;
    CopyTosChar(SCHAR_TAG, &style->LayerNamePrefix, c.prefix);
    auto *a = static_cast<StyleAttrib *>(ALLOCATE_RECORD(STRUCTID_StyleAttrib, int32_t(sizeof(StyleAttrib))));
    a->ID = 10000;
    a->Flags = 1;
    CopyTosChar(SCHAR_TAG, &a->LayerName, c.attributeLayer);
    AddToLList(a, &style->Attributes);
    AddToLList(style, &settings_->ReportingStyles);
  }
  const VdDbObjectId source = Save(Roundabout());
  VdDbObjectId dashed, stale;
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"0", &stale), Vd_eOk);
  dashed = FindOrAddNamedTableRecord<VdDbLinetypeTable, VdDbLinetypeTableRecord>(database_->linetypeTableId(), u"DASHED");
  ASSERT_FALSE(dashed.isNull());
  VdDbObjectId settingsObject;
  ASSERT_EQ(FindDrawingSettingsObjectId(database_.get(), &settingsObject), 1);
  const VdDbObjectId continuous =
      FindOrAddNamedTableRecord<VdDbLinetypeTable, VdDbLinetypeTableRecord>(database_->linetypeTableId(), u"CONTINUOUS");

  for (const Case &c : cases) {
    SCOPED_TRACE(c.style);
    ostrJunction *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, source, VdOpenMode::kForWrite), Vd_eOk);
    Junction *junction = entity->GetJunction();
    junction->HostData.ReportingStyleID = c.style;
    // The style of the kind that comes first in the list is the entity's: this case's style first.
    auto *style = static_cast<ReportingStyle *>(settings_->ReportingStyles.Head);
    while (style && style->ID != c.style) style = NextRecord(style);
    ASSERT_NE(style, nullptr);
    if (settings_->ReportingStyles.Head != style) {
      RemoveFromList(style);
      InsertIntoLListBeforeNode(style, settings_->ReportingStyles.Head, &settings_->ReportingStyles);
    }
    entity->setLinetype(dashed);
    entity->setColorIndex(5);
    entity->setLinetypeScale(2.5);
    entity->RemoveAllRequiredObjects();
    entity->AddRequiredObjectId(continuous);  // a list the copy must not inherit
    const std::u16string layerName = (c.numbered ? u"RBT" + Utf8ToUtf16(std::to_string(junction->HostData.ID)) + u"-" : u"") +
                                     std::u16string(c.expected);
    std::unique_ptr<ostrJunction> copy(static_cast<ostrJunction *>(entity->clone()));
    const VdDbObjectId layer = entity->layerId();
    entity->close();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->layerId(), layer);
    EXPECT_EQ(copy->linetypeId(), dashed);
    EXPECT_EQ(copy->colorIndex(), 5);
    EXPECT_EQ(copy->linetypeScale(), 2.5);
    ASSERT_NE(copy->GetJunction(), nullptr);
    EXPECT_NE(copy->GetJunction(), junction);
    EXPECT_EQ(copy->GetJunction()->HostData.ReportingStyleID, c.style);
    VdDbObjectId styleLayer;
    ASSERT_EQ(vdbFindRecord(database_->layerTableId(), layerName.c_str(), &styleLayer), Vd_eOk) << Utf16ToUtf8(layerName);
    std::vector<VdDbObjectId> required;
    for (int32_t i = 1; i <= copy->GetCountOfRequiredObjects(); ++i) {
      VdDbObjectId id;
      ASSERT_EQ(copy->GetRequiredObject(i, &id), 1);
      required.push_back(id);
    }
    EXPECT_EQ(required, (std::vector<VdDbObjectId>{settingsObject, styleLayer, continuous}));
  }
}

// What the draw slot saw of the junction it was handed: its two drag bytes.
struct SeenJunctionDraw {
  uint8_t dragging, jigCopy;
};
std::vector<SeenJunctionDraw> gSeenDraws;
int32_t gDrawAnswer = 1;
int32_t RecordingDrawJunction(DoFuncData *, Junction *junction) {
  gSeenDraws.push_back({junction->HostData.Preview, junction->HostData.EditedInDrag});
  return gDrawAnswer;
}

TEST_F(JunctionEntityTest, DrawingSetsBothDragBytesForADragAndRestoresThemWhateverTheDrawAnswers) {
  Fill(SLOT_DrawJunction, &RecordingDrawJunction);
  Junction *junction = Intersection();
  auto entity = Loose(junction);
  struct Case {
    int32_t mode, answer;
    uint8_t before;
    SeenJunctionDraw inside;
  } cases[] = {{1, 1, 0, {1, 1}}, {1, -1, 0, {1, 1}}, {0, 1, 0, {0, 0}}, {0, -1, 1, {1, 1}}, {3, 1, 0, {0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer " << c.answer);
    gSeenDraws.clear();
    gDrawAnswer = c.answer;
    junction->HostData.Preview = junction->HostData.EditedInDrag = c.before;
    DoFuncData context{};
    entity->mlbDraw(&context, c.mode);
    ASSERT_EQ(gSeenDraws.size(), 1u);
    EXPECT_EQ(gSeenDraws[0].dragging, c.inside.dragging);
    EXPECT_EQ(gSeenDraws[0].jigCopy, c.inside.jigCopy);
    EXPECT_EQ(context.CurrentObject, junction);
    EXPECT_EQ(junction->HostData.Preview, c.before);
    EXPECT_EQ(junction->HostData.EditedInDrag, c.before);
  }
  // Without a record, or with the junction module gone, nothing is drawn.
  gSeenDraws.clear();
  DoFuncData context{};
  Loose(nullptr)->mlbDraw(&context, 1);
  gGlobals->JTNGone = 1;
  entity->mlbDraw(&context, 1);
  gGlobals->JTNGone = 0;
  EXPECT_TRUE(gSeenDraws.empty());
}

TEST_F(JunctionEntityTest, AWatchedObjectChangeWarnsAtTheJunctionsCentre) {
  for (bool roundabout : {true, false}) {
    SCOPED_TRACE(roundabout ? "roundabout" : "intersection");
    Junction *junction = roundabout ? Roundabout() : Intersection();
    junction->Location = {-4.5e8, 9.25e7, 3.0};
    const VdDbObjectId id = Save(junction);
    const VdDbObjectId watched = AddEntity();
    VdDbEntity *changed = nullptr;
    ASSERT_EQ(vdbOpenObject(changed, watched, VdOpenMode::kForRead), Vd_eOk);
    ostrJunction *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, id, VdOpenMode::kForWrite), Vd_eOk);
    entity->modified(changed);
    changed->close();
    const auto *warning = static_cast<WarningSymbol *>(junction->HostData.WarningSymbols.Head);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->Type, 10);
    EXPECT_EQ(NextRecord(warning), nullptr);
    EXPECT_EQ(warning->Location.x, junction->Location.x);
    EXPECT_EQ(warning->Location.y, junction->Location.y);
    entity->close();
  }
}

}  // namespace
