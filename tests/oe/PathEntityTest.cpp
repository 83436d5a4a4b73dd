// The path entity and the path host services on a drawing of the host stand-in, with paths of the
// fixture factory's bus: creation through the slot (scale check, base-layer prompt, way-point), edit
// open and close, redraws inside and outside blocks, copies, the layer repair, the watched-object
// warning, the vehicle pool and filing.
#include "HOST/VRX/OE_Layers.h"
#include "HOST/VRX/OE_Main.h"
#include "HOST/VRX/OE_Path.h"
#include "HOST/VRX/OE_Settings.h"
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_PATH.h"
#include "inc/StructIDs.h"
#include "inc/WaypointAttribute.h"
#include "platform/win/WinString.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdSvg.h"
#include "tests/oe/EntityFixture.h"
#include "tests/vendrak/DxfCheck.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Test doubles of the host-module and user-interface services a creation reaches.
struct Doubles {
  double viewSize = 0.0;
  // What ViewDetails returns: 1 for success; the scale test sets -11 to play a view that cannot be
  // asked.
  int32_t viewResult = 1;
  std::deque<int32_t> scaleAnswers;  // empty: not confirmed
  std::vector<int32_t> scaleQuestions;
  std::optional<std::u16string> promptedName;  // null: the prompt is cancelled
  std::vector<int32_t> boxes;
  std::vector<std::u16string> wayPoints;
  // Text of the KPN.OBJTYPE attribute from the latest way-point that carried one.
  std::u16string objectType;
  int32_t redraws = 0, regens = 0, reportLayers = 0;
} gDoubles;

// The height is written even when viewResult reports a failure, so a caller that ignored the
// result would use it and the test would notice. The other outputs are left alone.
int32_t ViewDetails(double *viewHeight, int32_t *, int32_t *, double *, double *) {
  *viewHeight = gDoubles.viewSize;
  return gDoubles.viewResult;
}
// Each question is recorded and uses up one answer. With a single 1 queued, a second question
// would get 0 and also appear in scaleQuestions, which is how asking twice shows up.
int32_t AskScale(void *, int32_t textID) {
  gDoubles.scaleQuestions.push_back(textID);
  if (gDoubles.scaleAnswers.empty()) return 0;
  const int32_t answer = gDoubles.scaleAnswers.front();
  gDoubles.scaleAnswers.pop_front();
  return answer;
}
// Returning 0 stands for a cancelled prompt and leaves the name as it was; otherwise the answer is
// written into the caller's buffer of kLayerNameChars characters.
int32_t AskBaseLayer(DrawingSettings *, char16_t *name) {
  if (!gDoubles.promptedName) return 0;
  WStrCpy(name, kLayerNameChars, gDoubles.promptedName->c_str());
  return 1;
}
int32_t Box(HWND, int32_t textID, int32_t, UINT, const char16_t *, const char16_t *) {
  gDoubles.boxes.push_back(textID);
  return 1;
}
int32_t WayPoint(const char16_t *wayPoint, const char16_t *, const WaypointAttribute *attributes, int32_t count) {
  gDoubles.wayPoints.push_back(wayPoint);
  for (int32_t i = 0; i < count; ++i)
    if (std::u16string(attributes[i].Name) == u"KPN.OBJTYPE") gDoubles.objectType = attributes[i].Value.Text;
  return 1;
}
int32_t CountRedraw(PathHeader *) {
  ++gDoubles.redraws;
  return 1;
}
int32_t CountRegen() {
  ++gDoubles.regens;
  return 1;
}
// Returns a failure on purpose: WritePathToDrawing is expected to report 1 all the same.
int32_t CountReportLayers(PathHeader *) {
  ++gDoubles.reportLayers;
  return -1;
}

// Adds the database module, the doubles and a bus to the entity fixture. A test usually makes its
// path with Create, then opens the entity by the id kept in the record, and swaps single slots for
// counting doubles once the path exists. gDoubles is shared by the plain functions in the slots
// and is made fresh for each test.
class PathEntityTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    ASSERT_EQ(InitialiseDBModule(64, 1802, -70792, block_.get()), 1);
    RegisterHostExportedFunctions();
    gDoubles = Doubles{};
    // The doubles go in after RegisterHostExportedFunctions, so that the registration cannot put
    // other functions over them.
    Fill(SLOT_GetHostCadViewDetails, ViewDetails);
    Fill(SLOT_ConfirmScale, AskScale);
    Fill(SLOT_DisplayMsgBox, Box);
    Fill(SLOT_LogDesktopAnalyticsWayPoint, WayPoint);
    Fill(SLOT_RegenCADGraphics, CountRegen);
    settings_->LayeringConvention = 4;
    settings_->AutoCheckScale = 1;
    // The # stands for the path's number with at least two digits: path 5 goes on P05, path 9 on
    // P09.
    WStrCpy(settings_->MelbrinPathBaseLayerName, kDrawingSettingsLayerNameChars, u"P#");
    bus_ = MakeBus();
  }
  // The order matters: the drawing with its paths goes first, then the bus, the settings and the
  // point pools the paths drew on, and then the database module. Only after the base has finished
  // is the module given a null block.
  void TearDown() override {
    SetObjectEnablerTextChannel(nullptr, nullptr);
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    // Assigning an empty vehicle releases the bus now, while the database module is still up, not
    // later when the fixture object is destroyed.
    bus_ = TestVehicle();
    ReleaseDrawingSettings(&settings_);
    ReleasePathPointPools();
    ShutDownDatabase();
    EntityTest::TearDown();
    InitialiseDBModule(0, 0, 0, nullptr);
  }
  ObjectMapEntry *BusEntry() { return bus_.Entry(bus_.vehicle); }
  // A path made through the service slot, as the engine makes it.
  PathHeader *Create(int32_t interactive, int32_t *result = nullptr, int32_t objectNumber = 5) {
    // A non-null dummy that is never dereferenced. If the service fails, it has to write null over
    // it, and the tests can tell that from a pointer left untouched.
    PathHeader *path = reinterpret_cast<PathHeader *>(1);
    const int32_t status = CreatePathInDrawing(&path, BusEntry(), objectNumber, 0, interactive);
    if (result) *result = status;
    return path;
  }
  // Reads the id stored in the record, so it works only for a path whose entity has been put in a
  // drawing.
  static VdDbObjectId EntityId(PathHeader *path) {
    VdDbObjectId id;
    EXPECT_EQ(GetPathObjectId(reinterpret_cast<MelbrinCadEntity *>(path), &id), 1);
    return id;
  }
  // Null when the entity cannot be opened. The caller must close what it gets, since an entity
  // left open for writing blocks later opens.
  ostrPathData *Open(PathHeader *path, VdOpenMode mode) {
    ostrPathData *entity = nullptr;
    EXPECT_EQ(vdbOpenObject(entity, EntityId(path), mode), Vd_eOk);
    return entity;
  }
  std::u16string LayerOf(PathHeader *path) {
    ostrPathData *entity = Open(path, VdOpenMode::kForRead);
    const std::u16string name = entity ? entity->layer() : u"";
    if (entity) entity->close();
    return name;
  }
  // The path entities of the database's model space.
  static std::vector<VdDbObjectId> PathEntities(VdDbDatabase &database) {
    // As the id is opened as ostrPathData, entities of other classes fail and are skipped; a model
    // space that will not open gives an empty list.
    VdDbBlockTableRecord *model = nullptr;
    EXPECT_EQ(vdbOpenObject(model, database.modelSpaceId(), VdOpenMode::kForRead), Vd_eOk);
    std::vector<VdDbObjectId> paths;
    for (const VdDbObjectId &id : model ? model->entities() : std::vector<VdDbObjectId>{}) {
      ostrPathData *entity = nullptr;
      if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
      paths.push_back(id);
      entity->close();
    }
    if (model) model->close();
    return paths;
  }
  int32_t PathEntitiesInModelSpace() { return int32_t(PathEntities(*database_).size()); }
  // The layer must already exist. An ASSERT that fails here leaves only this helper, not the
  // calling test.
  void SetLayerState(const std::u16string &name, bool locked, bool off, bool frozen) {
    VdDbObjectId id;
    ASSERT_EQ(vdbFindRecord(database_->layerTableId(), name.c_str(), &id), Vd_eOk);
    VdDbLayerTableRecord *layer = nullptr;
    ASSERT_EQ(vdbOpenObject(layer, id, VdOpenMode::kForWrite), Vd_eOk);
    layer->setIsLocked(locked);
    layer->setIsOff(off);
    layer->setIsFrozen(frozen);
    layer->close();
  }
  // Another calculated position after the first, with the first unit moved by dx.
  static void AddPosition(PathHeader *path, double dx) {
    auto *first = static_cast<PathPoint *>(path->Points.Head);
    auto *section = static_cast<PathSection *>(path->Sections.Tail);
    // A path that has not been driven may have no section yet, and the new point needs one.
    if (!section) section = CreatePathSection(path, nullptr, nullptr);
    ASSERT_NE(section, nullptr);
    PathPoint *point = GetFreePathPoint(path, section);
    ASSERT_NE(point, nullptr);
    // Copies one location more than the path has units, so every unit starts where it stood in the
    // first position. Then only the first unit's point moves: with dx = 25 its x is 25 greater and
    // the rest is unchanged.
    std::memcpy(PathPointUnits(point), PathPointUnits(first), sizeof(UnitLocation) * (PathUnitCount(path) + 1));
    PathPointUnits(point)[0].Point.x += dx;
  }

  TestVehicle bus_;
};

// ---- Creation -------------------------------------------------------------------------------------------

TEST_F(PathEntityTest, CreationPutsTheEntityOnItsLayerBoundAndMarked) {
  int32_t result = 0;
  PathHeader *path = Create(1, &result);
  ASSERT_EQ(result, 1);
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(path->HostData.ID, 5);
  EXPECT_EQ(PathEntitiesInModelSpace(), 1);
  ostrPathData *entity = Open(path, VdOpenMode::kForRead);
  ASSERT_NE(entity, nullptr);
  EXPECT_EQ(entity->GetPath(), path);
  // Template P# with Create's default number 5.
  EXPECT_EQ(entity->layer(), u"P05");
  EXPECT_EQ(entity->linetype(), u"BYLAYER");
  EXPECT_EQ(entity->colorIndex(), kVdColorByLayer);
  EXPECT_GT(entity->GetCountOfRequiredObjects(), 0);
  // The path line is bound to its layer and line type among the required objects.
  EntityAttribDetails &line = path->Graphics.PathAttributes.Attribute[0];
  VdDbObjectId bound;
  EXPECT_EQ(GetPathLayerID(path, entity, &line, &bound), 1);
  EXPECT_EQ(vdbRecordName(bound), u"P05");
  EXPECT_EQ(GetPathLineTypeID(path, entity, &line, &bound), 1);
  entity->close();
  // Creation leaves the path marked as being edited, so tests that need an unmarked path clear
  // Editing themselves.
  EXPECT_EQ(path->Editing, 1);
  EXPECT_EQ(gDoubles.wayPoints, std::vector<std::u16string>{u"KPN.CREATEENTITY"});
  EXPECT_EQ(gDoubles.objectType, u"Vehicle");
}

TEST_F(PathEntityTest, ScaleCheckAsksAtMostOnceByTheVehicleLength) {
  // Made without interaction, so it raises no question; it only supplies the vehicle length from
  // which the view sizes below are worked out.
  PathHeader *probe = Create(0);
  ASSERT_NE(probe, nullptr);
  const double length = probe->SpineVehicle->OverallLength;
  ASSERT_GT(length, 0.0);
  struct Case {
    const char *name;
    double viewSize;
    std::deque<int32_t> answers;
    std::vector<int32_t> asked;
  } cases[] = {
      {"short for the view", length * 200.0, {}, {106}},
      {"short, confirmed: made again without asking", length * 200.0, {1}, {106}},
      {"long for the view", length, {}, {107}},
      {"long, confirmed", length, {1}, {107}},
      {"between the bounds", length * 10.0, {}, {}},
  };
  // The view height is measured in vehicle lengths: at 200 lengths question 106 is asked, at 1
  // length question 107, at 10 lengths none. Answered or not, the path is made and the result is
  // 1.
  for (const Case &c : cases) {
    gDoubles.viewSize = c.viewSize;
    gDoubles.scaleAnswers = c.answers;
    gDoubles.scaleQuestions.clear();
    int32_t result = 0;
    PathHeader *path = Create(1, &result, 0);
    EXPECT_EQ(result, 1) << c.name;
    EXPECT_NE(path, nullptr) << c.name;
    // The confirmed cases matter most here: the path is made a second time, yet the list still
    // holds one question.
    EXPECT_EQ(gDoubles.scaleQuestions, c.asked) << c.name;
  }
  // Without the view size nothing is asked; without interaction neither.
  gDoubles.scaleQuestions.clear();
  gDoubles.viewSize = length * 200.0;
  // The height alone would raise question 106, so silence shows that the failed result was
  // respected.
  gDoubles.viewResult = -11;
  Create(1, nullptr, 0);
  gDoubles.viewResult = 1;
  // The view works again here, so only the missing interaction can explain that nothing is asked.
  Create(0, nullptr, 0);
  EXPECT_TRUE(gDoubles.scaleQuestions.empty());
}

TEST_F(PathEntityTest, BaseLayerPromptNamesCancelsOrIsPassedOver) {
  settings_->LayeringPromptMode = 1;
  struct Case {
    const char *name;
    bool fillPrompt;
    std::optional<std::u16string> answer;
    int32_t result;
    const char16_t *layer;
  } cases[] = {
      {"a name given", true, u"MINE", 1, u"MINE"},
      {"the built name kept", true, u"P05", 1, u"P05"},
      {"cancelled", true, std::nullopt, -1, nullptr},
      {"no user interface: the built name", false, std::nullopt, 1, u"P05"},
  };
  for (const Case &c : cases) {
    // Storing a null address empties the slot, which is how the last case plays a host without a
    // user interface.
    const SlotEntry slots[] = {{SLOT_PromptForBaseLayerName, c.fillPrompt ? FunctionAddress(AskBaseLayer) : nullptr}};
    StoreSlots(gGlobals, slots);
    gDoubles.promptedName = c.answer;
    // Counted anew in each pass, because the paths of the earlier cases stay in the drawing.
    const int32_t before = PathEntitiesInModelSpace();
    int32_t result = 0;
    PathHeader *path = Create(1, &result);
    EXPECT_EQ(result, c.result) << c.name;
    // A cancelled prompt gives -1 and a null path, and must leave no entity behind.
    if (!c.layer) {
      EXPECT_EQ(path, nullptr) << c.name;
      EXPECT_EQ(PathEntitiesInModelSpace(), before) << c.name;
      continue;
    }
    ASSERT_NE(path, nullptr) << c.name;
    EXPECT_EQ(LayerOf(path), c.layer) << c.name;
    // Only a changed name becomes the path's own base.
    const bool changed = std::u16string(c.layer) != u"P05";
    // Accepting the built name P05 stores nothing, so the path goes on following the template;
    // MINE is stored as its own base.
    EXPECT_EQ(path->BaseLayerName != nullptr, changed) << c.name;
    // The elements' layers start with the base: the chosen one, else the template's.
    char16_t element[kLayerNameChars];
    LocalGetLayerName(nullptr, nullptr, path, nullptr, nullptr, &path->Graphics.PathAttributes.Attribute[0], element);
    EXPECT_EQ(std::u16string(element), c.layer) << c.name;
  }
}

TEST_F(PathEntityTest, AVehicleThatCannotBeSetShowsTheBoxOnlyWhenInteractive) {
  // A copy of the bus entry with an ID the library does not hold, so setting the vehicle fails
  // after creation has begun.
  ObjectMapEntry missing = *BusEntry();
  missing.General.ID = 987654;
  for (int32_t interactive : {1, 0}) {
    gDoubles.boxes.clear();
    PathHeader *path = reinterpret_cast<PathHeader *>(1);
    EXPECT_EQ(CreatePathInDrawing(&path, &missing, 0, 0, interactive), -1);
    EXPECT_EQ(path, nullptr);
    // The result is -1 either way; box 108 appears only for the interactive call.
    EXPECT_EQ(gDoubles.boxes, interactive ? std::vector<int32_t>{108} : std::vector<int32_t>{});
  }
  EXPECT_EQ(PathEntitiesInModelSpace(), 0);
}

// ---- Editing and redrawing ------------------------------------------------------------------------------

TEST_F(PathEntityTest, OpeningTwiceRedrawsOnceAndClosingAnUnmarkedPathDoesNothing) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  // Put in after Create so that redraws made during the creation are not counted.
  Fill(SLOT_RedrawPath, CountRedraw);
  // Creation set the mark; it is cleared so that the first close meets an unmarked path and must
  // do nothing.
  path->Editing = 0;
  EXPECT_EQ(ClosePathAfterEdit(path), 1);
  EXPECT_EQ(gDoubles.redraws, 0);
  EXPECT_EQ(OpenPathForEdit(path), 1);
  EXPECT_EQ(OpenPathForEdit(path), 1);
  // The second open finds the path already marked and adds no redraw. The close then adds one,
  // making two, and a further close adds none.
  EXPECT_EQ(gDoubles.redraws, 1);
  EXPECT_EQ(path->Editing, 1);
  EXPECT_EQ(ClosePathAfterEdit(path), 1);
  EXPECT_EQ(path->Editing, 0);
  EXPECT_EQ(gDoubles.redraws, 2);
  EXPECT_EQ(ClosePathAfterEdit(path), 1);
  EXPECT_EQ(gDoubles.redraws, 2);
}

TEST_F(PathEntityTest, OpeningMakesTheLayerUsableRegeneratingOnlyWhenItWasHidden) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  struct Case {
    const char *name;
    bool locked, off, frozen;
    int32_t regens;
  } cases[] = {
      {"locked only", true, false, false, 0},
      {"frozen", false, false, true, 1},
      {"off", false, true, false, 1},
      {"locked, off and frozen", true, true, true, 1},
      {"usable already", false, false, false, 0},
  };
  for (const Case &c : cases) {
    SetLayerState(u"P05", c.locked, c.off, c.frozen);
    gDoubles.regens = 0;
    // Each pass needs an unmarked path, since opening a marked one may skip the layer work under
    // test.
    path->Editing = 0;
    EXPECT_EQ(OpenPathForEdit(path), 1) << c.name;
    // A locked layer is still displayed, so unlocking it needs no regeneration. A layer both off
    // and frozen costs one regeneration, not two.
    EXPECT_EQ(gDoubles.regens, c.regens) << c.name;
    VdDbLayerTableRecord *layer = nullptr;
    VdDbObjectId id;
    ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"P05", &id), Vd_eOk);
    ASSERT_EQ(vdbOpenObject(layer, id, VdOpenMode::kForRead), Vd_eOk);
    EXPECT_FALSE(layer->isLocked() || layer->isOff() || layer->isFrozen()) << c.name;
    layer->close();
  }
}

TEST_F(PathEntityTest, RedrawMarksTheEntityInASpaceAndTheModelSpaceReferencesOfItsBlock) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  const VdDbObjectId id = EntityId(path);
  // Opens for read so that taking the count does not alter it; -1 stands for an entity that could
  // not be opened.
  auto marks = [](const VdDbObjectId &of) {
    VdDbEntity *entity = nullptr;
    EXPECT_EQ(vdbOpenObject(entity, of, VdOpenMode::kForRead), Vd_eOk);
    const int32_t n = entity ? entity->graphicsModifiedCount() : -1;
    if (entity) entity->close();
    return n;
  };
  const int32_t before = marks(id);
  EXPECT_EQ(RedrawPath(path), 1);
  EXPECT_EQ(marks(id), before + 1);

  // The same path moved into a block with one reference in model space and one in paper space.
  VdDbBlockTable *blocks = nullptr;
  ASSERT_EQ(vdbOpenObject(blocks, database_->blockTableId(), VdOpenMode::kForWrite), Vd_eOk);
  auto *block = new VdDbBlockTableRecord();
  block->setName(u"PATHS");
  VdDbObjectId blockId;
  // The new block record stays open after add and is used below; it is closed once the path is
  // inside it.
  ASSERT_EQ(blocks->add(blockId, block), Vd_eOk);
  blocks->close();
  PathHeader *inner = nullptr;
  // Built by hand because Create places its path in model space. The record's entity id is set
  // after the append, as RedrawPath has to find the entity through it.
  auto *entity = new ostrPathData();
  entity->CreatePathDataInDrawing(0, 0, database_.get());
  inner = entity->GetPath();
  ASSERT_EQ(SetPathVehicle(inner, bus_.library, bus_.vehicle), 1);
  entity->setDatabaseDefaults(database_.get());
  VdDbObjectId innerId;
  ASSERT_EQ(block->appendVdDbEntity(innerId, entity), Vd_eOk);
  SetCADObjectIdfromObject(&inner->HostData.HostEntityID, entity);
  entity->close();
  block->close();
  auto append = [&](const VdDbObjectId &space) {
    VdDbBlockTableRecord *owner = nullptr;
    EXPECT_EQ(vdbOpenObject(owner, space, VdOpenMode::kForWrite), Vd_eOk);
    VdDbObjectId refId;
    auto *reference = new VdDbBlockReference(VdGePoint3d(1, 2, 0), blockId);
    EXPECT_EQ(owner->appendVdDbEntity(refId, reference), Vd_eOk);
    reference->close();
    owner->close();
    return refId;
  };
  const VdDbObjectId inModel = append(database_->modelSpaceId());
  const VdDbObjectId inPaper = append(database_->paperSpaceId());
  const int32_t innerBefore = marks(innerId), modelBefore = marks(inModel), paperBefore = marks(inPaper);
  EXPECT_EQ(RedrawPath(inner), 1);
  // An entity inside a block is seen only through references to it, so the redraw marks the
  // reference in model space instead. The one in paper space keeps its count.
  EXPECT_EQ(marks(innerId), innerBefore);
  EXPECT_EQ(marks(inModel), modelBefore + 1);
  EXPECT_EQ(marks(inPaper), paperBefore);
}

TEST_F(PathEntityTest, WritingWithSwitchZeroChangesNothing) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  Fill(SLOT_RedrawPath, CountRedraw);
  Fill(SLOT_CreateReportLayers, CountReportLayers);
  EXPECT_EQ(WritePathToDrawing(path, 0), 1);
  // The sum is zero only if both counts are, as neither can go below zero.
  EXPECT_EQ(gDoubles.redraws + gDoubles.reportLayers, 0);
  EXPECT_EQ(WritePathToDrawing(path, 1), 1);
  EXPECT_EQ(gDoubles.redraws, 1);
  EXPECT_EQ(gDoubles.reportLayers, 1);
}

TEST_F(PathEntityTest, HighlightAndUndoDataReachTheEntity) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  ASSERT_NE(GVSlot(gGlobals, SLOT_HighlightPath), nullptr);
  using Highlight = int32_t (*)(PathHeader *, int32_t);
  // Called through the slot, as the engine calls it, so the registration is tested along with the
  // function.
  auto highlight = reinterpret_cast<Highlight>(GVSlot(gGlobals, SLOT_HighlightPath));
  EXPECT_EQ(highlight(path, 1), 1);
  EXPECT_EQ(highlight(path, 0), 1);
  // The record keeps the calls in order, first highlighted and then not, each with the entity's
  // handle.
  const std::vector<std::pair<uint64_t, bool>> expected{{EntityId(path).handle, true}, {EntityId(path).handle, false}};
  EXPECT_EQ(database_->highlightRecord(), expected);
  // Undo data: the entity's state before the change comes back.
  database_->startCommand();
  // The undo data must be saved between startCommand and endCommand, so that it belongs to the
  // command undoLastCommand takes back.
  EXPECT_EQ(SavePathUndoData(path), 1);
  database_->endCommand();
  EXPECT_EQ(database_->undoLastCommand(), Vd_eOk);
}

// ---- Copies -----------------------------------------------------------------------------------------------

TEST_F(PathEntityTest, DragCopyTakesTheJigFlagAndARealCopyItsOwnNumberAndLayer) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  ostrPathData *entity = Open(path, VdOpenMode::kForRead);
  ASSERT_NE(entity, nullptr);
  // Set on the source to show that the flag moves: the clone ends up with it and the source is
  // reset to 0.
  path->HostData.EditedInDrag = 1;

  // The arguments tell the copies apart: (0, 1, 1) gives a drag copy that stays on the source's
  // layer, (1, 1, 0) a real copy with a new number and the layer that goes with it. Neither is in
  // the drawing, so the test owns both.
  std::unique_ptr<ostrPathData> drag(entity->clone(0, 1, 1));
  ASSERT_NE(drag->GetPath(), nullptr);
  EXPECT_NE(drag->GetPath(), path);
  EXPECT_EQ(drag->GetPath()->HostData.EditedInDrag, 1);
  EXPECT_EQ(path->HostData.EditedInDrag, 0);
  EXPECT_EQ(drag->layerId(), entity->layerId());
  EXPECT_EQ(drag->GetCountOfRequiredObjects(), entity->GetCountOfRequiredObjects());

  std::unique_ptr<ostrPathData> real(entity->clone(1, 1, 0));
  ASSERT_NE(real->GetPath(), nullptr);
  const int32_t number = real->GetPath()->HostData.ID;
  EXPECT_NE(number, path->HostData.ID);
  char16_t expected[16];
  // At least two digits, as in the template: number 6 gives P06 and number 12 gives P12.
  WFormat(expected, 16, u"P%.2li", number);
  EXPECT_EQ(vdbRecordName(real->layerId()), expected);

  // The host's own clone is a drag copy with the vehicle copied.
  std::unique_ptr<VdRxObject> hostCopy(entity->clone());
  auto *asPath = ostrPathData::cast(hostCopy.get());
  ASSERT_NE(asPath, nullptr);
  EXPECT_EQ(asPath->GetPath()->HostData.EditedInDrag, 1);

  // The drag-tool copy: a record of its own with both jig flags.
  auto target = std::make_unique<ostrPathData>();
  entity->mlbJigCloneData(target.get());
  ASSERT_NE(target->GetPath(), nullptr);
  EXPECT_NE(target->GetPath(), path);
  EXPECT_EQ(target->GetPath()->HostData.EditedInDrag, 1);
  EXPECT_EQ(target->GetPath()->HostData.Preview, 1);
  EXPECT_EQ(PathUnitCount(target->GetPath()), PathUnitCount(path));
  entity->close();
}

// ---- Repair ---------------------------------------------------------------------------------------------

TEST_F(PathEntityTest, RecoveringLayersClearsEveryPositionAndBindsAnew) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  EntityAttribDetails &line = path->Graphics.PathAttributes.Attribute[0];
  EntityAttribDetails &reverse = path->Graphics.PathAttributes.Attribute[1];
  EntityAttribDetails &nose = path->Graphics.NoseAttributes.Attribute[0];
  // Positions that no longer fit the list of required objects, given to three elements in two
  // attribute groups, so a repair that missed a group would leave one of them behind.
  line.LayerNumber = 40;
  reverse.LineTypeObject = 41;
  nose.LayerNumber = 42;
  // A layer missing from the drawing comes back.
  {
    ostrPathData *entity = Open(path, VdOpenMode::kForWrite);
    // With the list emptied, the count checked below can only come from the repair.
    entity->RemoveAllRequiredObjects();
    entity->close();
  }
  EXPECT_EQ(RecoverPathLayersAndLinetypes(path), 1);
  EXPECT_EQ(path->Editing, 0);
  ostrPathData *entity = Open(path, VdOpenMode::kForRead);
  const int32_t count = entity->GetCountOfRequiredObjects();
  EXPECT_GT(count, 0);
  for (EntityAttribDetails *a : {&line, &reverse, &nose}) {
    // After the repair, a position must lie within the new list; the stale 40, 41 and 42 may not
    // survive.
    EXPECT_LE(a->LayerNumber, count);
    EXPECT_LE(a->LineTypeObject, count);
  }
  VdDbObjectId bound;
  EXPECT_EQ(GetPathLayerID(path, entity, &line, &bound), 1);
  EXPECT_EQ(vdbRecordName(bound), u"P05");
  entity->close();

  // A record without an entity.
  PathHeader *loose = nullptr;
  // This record was never placed, so the repair has no entity to work on and returns -1. It
  // remains the test's, and DropPath releases it.
  ASSERT_EQ(CreatePath(0, 0, 1.0, 0, database_.get(), &loose), 1);
  EXPECT_EQ(RecoverPathLayersAndLinetypes(loose), -1);
  DropPath(&loose);
}

std::vector<PathHeader *> gRecovered;
// Stands in for the repair of a single path and only notes which one it was given.
int32_t NoteRecovery(PathHeader *path) {
  gRecovered.push_back(path);
  return 1;
}

TEST_F(PathEntityTest, TheDrawingWideRepairVisitsEveryLivePath) {
  PathHeader *kept = Create(0, nullptr, 1);
  PathHeader *erased = Create(0, nullptr, 2);
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(erased, nullptr);
  ostrPathData *entity = Open(erased, VdOpenMode::kForWrite);
  ASSERT_NE(entity, nullptr);
  // Erasing leaves the entity in the drawing marked as erased, so the drawing-wide repair has to
  // pass over it by itself.
  entity->erase();
  entity->close();
  Fill(SLOT_RecoverPathLayersAndLinetypes, NoteRecovery);
  using RecoverAll = int32_t (*)(DrawingSettings *);
  auto recoverAll = reinterpret_cast<RecoverAll>(GVSlot(gGlobals, SLOT_RecoverAllPathsLayersAndLinetypes));
  ASSERT_NE(recoverAll, nullptr);
  gRecovered.clear();
  EXPECT_EQ(recoverAll(nullptr), 1);  // the current drawing's
  // Exactly one entry: the erased path is left out and the live one is visited once.
  EXPECT_EQ(gRecovered, std::vector<PathHeader *>{kept});
}

TEST_F(PathEntityTest, InsertingARecordPlacesItAndAFailedPlaceLeavesTheRecordToTheCaller) {
  PathHeader *path = nullptr;
  // A record only, with no entity; number 9 should lead to layer P09 once it is placed.
  ASSERT_EQ(CreatePath(0, 9, 1.0, 0, database_.get(), &path), 1);
  ASSERT_EQ(SetPathVehicle(path, bus_.library, bus_.vehicle), 1);
  EXPECT_EQ(InsertPathIntoDrawing(path), 1);
  EXPECT_EQ(LayerOf(path), u"P09");
  EXPECT_EQ(PathEntitiesInModelSpace(), 1);

  // Convention 5 names no layer: no entity, the record stays the caller's.
  PathHeader *unplaced = nullptr;
  ASSERT_EQ(CreatePath(0, 10, 1.0, 0, database_.get(), &unplaced), 1);
  unplaced->HostData.LayeringConvention = 5;
  // The result is 1 even though nothing was placed, so a caller cannot tell from it whether the
  // record now has an entity.
  EXPECT_EQ(InsertPathIntoDrawing(unplaced), 1);
  EXPECT_EQ(PathEntitiesInModelSpace(), 1);
  EXPECT_EQ(unplaced->HostData.ID, 10);
  DropPath(&unplaced);
}

// ---- Watched objects and the vehicle pool ------------------------------------------------------------------

TEST_F(PathEntityTest, AWatchedChangeTogglesWarningsAtTheFirstAndLastPositions) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  // Gives the path a last position 25 units from its first, so the two warnings fall on different
  // points.
  AddPosition(path, 25.0);
  const VdDbObjectId watched = AddEntity();
  {
    VdDbObject *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, watched, VdOpenMode::kForWrite), Vd_eOk);
    // The path's entity becomes a persistent reactor of the watched one and is told of its changes
    // from then on.
    object->addPersistentReactor(EntityId(path));
    object->close();
  }
  // While this is set, changes to watched objects are not answered, so it has to be 0 for the
  // warnings to appear.
  settings_->SuspendObjectReactions = 0;
  const sPoint first = PathPointUnits(static_cast<PathPoint *>(path->Points.Head))[0].Point;
  // Each call uses a new colour so that the object really changes; the path is notified when the
  // object is closed.
  auto change = [&](int16_t colour) {
    VdDbEntity *object = nullptr;
    ASSERT_EQ(vdbOpenObject(object, watched, VdOpenMode::kForWrite), Vd_eOk);
    object->setColorIndex(colour);
    object->close();
  };
  change(3);
  std::vector<sPoint> at;
  // Only symbols of type 10 are collected, in list order: the first position, then the last.
  for (auto *s = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); s; s = NextRecord(s))
    if (s->Type == 10) at.push_back(s->Location);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[0].x, first.x);
  EXPECT_EQ(at[1].x, first.x + 25.0);
  change(4);
  // The second change takes the warnings away again, which leaves the list empty for the next
  // step.
  EXPECT_EQ(path->HostData.WarningSymbols.Head, nullptr);

  // A path that stands still gets one warning.
  auto *last = static_cast<PathPoint *>(path->Points.Tail);
  // Moves the last position onto the first. The third change switches the warnings on again, and
  // two equal points give one symbol.
  PathPointUnits(last)[0].Point = first;
  change(5);
  EXPECT_EQ(CountLListElements(&path->HostData.WarningSymbols), 1);
}

TEST_F(PathEntityTest, TheVehiclePoolTakesTheVehicleOfAPathOnce) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  DrawingSettings *settings = path->HostData.Settings;
  ASSERT_NE(settings->VehiclePool, nullptr);
  // Creating a path does not in itself put its vehicle in the pool; the refresh does.
  EXPECT_EQ(VehicleExists(BusEntry(), settings->VehiclePool, nullptr), 0);
  RefreshVehiclePool(settings);
  EXPECT_EQ(VehicleExists(BusEntry(), settings->VehiclePool, nullptr), 1);
  const size_t vehicles = VehicleEntries(settings->VehiclePool).size();
  RefreshVehiclePool(settings);
  // A second refresh finds the vehicle already there and adds no duplicate.
  EXPECT_EQ(VehicleEntries(settings->VehiclePool).size(), vehicles);
}

TEST_F(PathEntityTest, ADrawingOpenedWithAPathGetsItsVehicleIntoThePool) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  DrawingSettings *settings = path->HostData.Settings;
  // The pool lacks the vehicle when the drawing is written, so finding it after the read shows
  // that opening the drawing added it.
  ASSERT_EQ(VehicleExists(BusEntry(), settings->VehiclePool, nullptr), 0);
  std::vector<uint8_t> dwg;
  ASSERT_EQ(database_->writeDwgBytes(&dwg), Vd_eOk);

  auto read = std::make_unique<VdDbDatabase>(false);
  vdbSetWorkingDatabase(read.get());
  ASSERT_EQ(read->readDwgBytes(dwg.data(), dwg.size()), Vd_eOk);
  DrawingSettings *opened = CurrentDrawingSettingsPtr();
  ASSERT_NE(opened, nullptr);
  ASSERT_NE(opened, settings);
  EXPECT_EQ(CountLListElements(&opened->EntityList), 1);
  EXPECT_EQ(VehicleExists(BusEntry(), opened->VehiclePool, nullptr), 1);
  EXPECT_EQ(VehicleEntries(opened->VehiclePool).size(), 1u);
  // Restored before read is destroyed, so that the working database does not point at a freed
  // drawing.
  vdbSetWorkingDatabase(database_.get());
}

// ---- Saving ------------------------------------------------------------------------------------------------

TEST_F(PathEntityTest, SavingARecordNamesItsLayerFromTheTemplateAndForgetsAChosenBase) {
  PathHeader *path = nullptr;
  ASSERT_EQ(CreatePath(0, 7, 1.0, 0, database_.get(), &path), 1);
  ASSERT_EQ(SetPathVehicle(path, bus_.library, bus_.vehicle), 1);
  // A base name of its own, which a successful save must drop in favour of the template's P07.
  CopyTosChar(__FILE__, __LINE__, &path->BaseLayerName, u"OLD");
  // A space that refuses the entity leaves the record to the engine, untouched.
  VdDbBlockTableRecord *model = nullptr;
  // Holding model space open for writing keeps the save from opening it. The save still returns 1,
  // so the checks look at the record and the drawing instead.
  ASSERT_EQ(vdbOpenObject(model, database_->modelSpaceId(), VdOpenMode::kForWrite), Vd_eOk);
  EXPECT_EQ(SaveMelbrinCadEntityToDrawing(path), 1);
  model->close();
  EXPECT_EQ(path->HostData.ID, 7);
  EXPECT_EQ(PathEntitiesInModelSpace(), 0);
  // With model space closed again, the same record can be saved, which shows that the failed
  // attempt did not use it up.
  EXPECT_EQ(SaveMelbrinCadEntityToDrawing(path), 1);
  EXPECT_EQ(path->BaseLayerName, nullptr);
  EXPECT_EQ(LayerOf(path), u"P07");
}

TEST_F(PathEntityTest, APathSurvivesBothFileForms) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  AddPosition(path, 12.5);
  path->HostData.LinkedFlags |= LINKED_ChangeMark;
  const int32_t points = CountLListElements(&path->Points);

  std::string dxf;
  ASSERT_EQ(database_->writeDxfText(&dxf), Vd_eOk);
  // The DXF is written first because writing the DWG clears the change mark; in the other order
  // this check would fail.
  EXPECT_NE(path->HostData.LinkedFlags & LINKED_ChangeMark, 0) << "a DXF export keeps the change mark";
  EXPECT_NE(dxf.find("ostrOstranePath"), std::string::npos);
  std::vector<uint8_t> dwg;
  ASSERT_EQ(database_->writeDwgBytes(&dwg), Vd_eOk);
  EXPECT_EQ(path->HostData.LinkedFlags & LINKED_ChangeMark, 0);

  // The DXF as an independent reader sees it: one path entity, its layer in the table, no faults.
  if (const std::string python = PythonWithEzdxf(); !python.empty()) {
    // Runs only where a Python with ezdxf is found; elsewhere this part is skipped and the rest of
    // the test still runs.
    const std::filesystem::path file = folder_ / "path.dxf", expected = folder_ / "expected.txt";
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the checker reads it. The same holds for the expected list.
    std::ofstream(file, std::ios::binary) << dxf;
    std::ofstream(expected) << "audit\ncount * 1\nvalue * 0 dxftype() PelorinPath\nlayer P05\n";
    std::string output;
    EXPECT_EQ(RunDxfChecker(python, file, expected, &output), 0) << output;
  }

  for (bool asDxf : {false, true}) {
    auto read = std::make_unique<VdDbDatabase>(false);
    vdbSetWorkingDatabase(read.get());
    ASSERT_EQ(asDxf ? read->readDxfText(dxf) : read->readDwgBytes(dwg.data(), dwg.size()), Vd_eOk) << asDxf;
    const std::vector<VdDbObjectId> found = PathEntities(*read);
    ASSERT_EQ(found.size(), 1u) << asDxf;
    ostrPathData *entity = nullptr;
    ASSERT_EQ(vdbOpenObject(entity, found[0], VdOpenMode::kForRead), Vd_eOk);
    ASSERT_NE(entity->GetPath(), nullptr) << asDxf;
    EXPECT_EQ(entity->GetPath()->HostData.ID, 5) << asDxf;
    // Counted before writing, so the position added by hand has to come back as well.
    EXPECT_EQ(CountLListElements(&entity->GetPath()->Points), points) << asDxf;
    EXPECT_EQ(entity->layer(), u"P05") << asDxf;
    entity->close();
    vdbSetWorkingDatabase(database_.get());
  }
}

}  // namespace

namespace {

TEST_F(PathEntityTest, ADrivenPathDrawsThroughTheEntityOntoItsLayer) {
  PathHeader *path = Create(0);
  ASSERT_NE(path, nullptr);
  // A second position, so that the path has a stretch to draw.
  AddPosition(path, 25.0);
  VdDbObjectId layer;
  ASSERT_EQ(vdbFindRecord(database_->layerTableId(), u"P05", &layer), Vd_eOk);
  ostrPathData *entity = Open(path, VdOpenMode::kForRead);
  ASSERT_NE(entity, nullptr);
  // Set beforehand to show that one draw through the entity uses it up: it must be 0 afterwards.
  path->HostData.BeingDragged = 1;
  VdGiRecording recording;
  vdgiDrawEntity(entity, &recording, nullptr);
  entity->close();
  int32_t onLayer = 0;
  // Each comparison adds 0 or 1, so this counts the primitives on P05; those on other layers are
  // allowed.
  for (const VdGiPrimitive &p : recording.primitives) onLayer += p.traits.layer == layer;
  EXPECT_GT(onLayer, 0);
  // The draw's own state is put back; the drag state does not outlive it.
  EXPECT_EQ(path->Editing, 1);
  EXPECT_EQ(path->HostData.NoNumber, 0);
  EXPECT_EQ(path->HostData.BeingDragged, 0);

  // The drawing's picture (the host's SVGOUT) shows the path: one element for each primitive its
  // model space draws, and at least the path's own.
  const std::filesystem::path svgFile = folder_ / "path.svg";
  ASSERT_EQ(vdSvgOut(database_.get(), svgFile.u16string().c_str()), Vd_eOk);
  std::ifstream in(svgFile, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int32_t elements = 0;
  // Each tag includes its trailing space so that only the complete element name matches. The
  // search resumes one character on, so every element is counted once.
  for (const char *tag : {"<polyline ", "<polygon ", "<circle ", "<path ", "<text "})
    for (size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) ++elements;
  VdGiRecording modelSpace;
  ASSERT_EQ(vdgiRegenerate(database_->modelSpaceId(), &modelSpace), Vd_eOk);
  // The regenerated model space is the measure: a primitive the picture drops, or splits into
  // several elements, breaks the equality.
  EXPECT_EQ(elements, int32_t(modelSpace.primitives.size()));
  EXPECT_GE(elements, onLayer);
}

}  // namespace
