// The fixture of the custom-entity tests: a zeroed block with the custom classes registered, a default
// drawing as the working database, and a test kind (drawing-model type 904, records of struct id 1506)
// whose handler record notes every call, with a subclass of the base entity that draws a line and a
// circle and lets each test see and steer what its draw gets.
#pragma once
#include "HOST/VRX/OE_Callbacks.h"
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_MATRIX.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdEditor.h"
#include "tests/oe/OeFixture.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TestKind {
  static constexpr int32_t kEntityType = 904;
  static constexpr int16_t kRecordID = 1506;

  struct Call {
    std::string what;
    void *record;
    double value;       // grip size, abort flag
    sPoint point;       // the new grip point
    DwgEntityGrip *grip;
    uint8_t transforming, jigCopy, dragging;
    int32_t gripsLeft;  // grips in the record's list when called
    double matrix03;    // the loaded matrix's row 0, column 3
  };
  static std::vector<Call> &Calls() {
    static std::vector<Call> calls;
    return calls;
  }
  static std::vector<sPoint> &GripPoints() {
    static std::vector<sPoint> points;
    return points;
  }
  static int32_t &GripGlyph() {  // glyph kind of new grips; not 0: with a guide line to (10, 2)
    static int32_t kind = 0;
    return kind;
  }
  static MelbrinCadEntity *&Watched() {  // the record the stop notice looks at
    static MelbrinCadEntity *record = nullptr;
    return record;
  }
  static std::u16string &LayerName() {
    static std::u16string name;
    return name;
  }
  static Call Note(const char *what, void *record) {
    Call c{what, record, 0, {}, nullptr, 0, 0, 0, 0, 0};
    if (auto *m = VoidIsValidMelbrinCadEntity(record)) {
      c.transforming = m->HostData.Transforming;
      c.jigCopy = m->HostData.EditedInDrag;
      c.dragging = m->HostData.Preview;
      c.gripsLeft = CountLListElements(&m->HostData.Grips.Grips);
    }
    return c;
  }

  static void Register() {
    DwgExternalEntityFunctions k{};
    k.EntityType = kEntityType;
    k.DataStructID = 1500;
    k.TypeNameTextID = 10780;
    k.BuildLayerName = [](void *, void *attribute, char16_t *name, int32_t) -> int32_t {
      std::u16string text = LayerName();
      if (attribute) text += u"-" + std::u16string(sCharPtr(static_cast<StyleAttrib *>(attribute)->LayerName));
      std::memcpy(name, text.c_str(), (text.size() + 1) * sizeof(char16_t));
      return 1;
    };
    k.List = [](void *record) -> int32_t {
      Calls().push_back(Note("list", record));
      return 1;
    };
    k.GetBasePoint = [](void *, sPoint *point) -> int32_t {
      *point = {7, 8, 9};
      return 1;
    };
    k.Transform = [](void *record, sMatrix *matrix) -> int32_t {
      Call c = Note("transform", record);
      c.matrix03 = matrix->Matrices[matrix->Top][3];
      Calls().push_back(c);
      return 1;
    };
    k.DefineGrips = [](void *record, double size, DwgEntityGripList *grips) -> int32_t {
      Call c = Note("define", record);
      c.value = size;
      Calls().push_back(c);
      uint32_t n = 0;
      for (const sPoint &p : GripPoints()) {
        DwgEntityGrip *g = NewDwgEntityGrip(grips, nullptr, 1, n++, &p, 0, u"grip");
        if (GripGlyph() == 0) continue;
        SetDwgEntityGripGlyph(g, GripGlyph(), 0.0);
        const sPoint anchor{10, 2, 0};
        SetDwgEntityGripAnchor(g, 2, &anchor);
      }
      return 1;
    };
    k.MoveGrip = [](void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) -> int32_t {
      Call c = Note("move", record);
      c.grip = grip;
      c.point = *point;
      Calls().push_back(c);
      return 1;
    };
    k.GripEditFinished = [](void *record, uint8_t flag) -> int32_t {
      Call c = Note("recalculate", record);
      c.value = flag;
      Calls().push_back(c);
      return 1;
    };
    k.GripEditStopped = [](int32_t) -> int32_t {
      Calls().push_back(Note("stopped", Watched()));
      return 1;
    };
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&k, __FILE__, __LINE__), 1);
  }

  static MelbrinCadEntity *NewRecord(DrawingSettings *settings) {
    // A whole intersection record: the standard objects drop it through the junction module.
    auto *r = static_cast<JunctionIntersection *>(ALLOCATE_RECORD(kRecordID, int32_t(sizeof(JunctionIntersection))));
    r->Type = JUNCTION_Intersection;
    r->HostData.Settings = settings;
    r->HostData.ID = 1;
    return r;
  }
  static void DropRecord(MelbrinCadEntity *record) {
    if (!record) return;
    DropHostInterfaceData(&record->HostData);
    RELEASE_RECORD(record);
  }
};

// What a draw of the test entity was handed.
struct SeenDraw {
  int32_t mode;
  double pixelSize, bestDistance;
  int32_t plotOutput, explodeMode, osnapMode;
  DoFuncCallback callback;
  uint8_t dragging, jigCopy;
};

class TestEntity : public ostrMelbrinGeneralEntity {
 public:
  explicit TestEntity(MelbrinCadEntity *record) {
    SetDwgStructID(TestKind::kEntityType);
    SetEngineRecord(record);
  }
  ~TestEntity() override { TestKind::DropRecord(GetEngineRecord()); }

  // Draws a line and a circle, changing the traits on the way; then the test's own step.
  void mlbDraw(DoFuncData *context, int32_t mode) const override {
    SeenDraw seen{mode, context->PixelSize, 0, context->PlotOutput, context->ExplodeMode, context->OsnapMode,
                  context->Callback, GetEngineRecord()->HostData.Preview, GetEngineRecord()->HostData.EditedInDrag};
    if (mode == 3) seen.bestDistance = static_cast<OsnapSearchDetails *>(context->CallbackData)->BestDistance;
    if (mode <= 1) static_cast<DrawCallbackData *>(context->CallbackData)->Draw->subEntityTraits().setColor(3);
    draws.push_back(seen);
    sPLine line{};
    line.Add(0, 0, 0, 0, 0, nullptr);
    line.Add(10, 0, 0, 0, 0, nullptr);
    context->Kind = DOFUNC_Polyline;
    context->Polyline = &line;
    context->Callback(context);
    DropsPLineVertexList(&line);
    context->Kind = DOFUNC_Circle;
    context->CircleCentre = {5, 5, 0};
    context->CircleRadius = 2;
    context->Callback(context);
    if (onDraw) onDraw(context, mode);
  }
  double mlbGetMinSnapDistance() const override { return minSnap; }
  std::u16string mlbGetLayerName(DoFuncData *) const override { return layerName; }

  mutable std::vector<SeenDraw> draws;
  std::function<void(DoFuncData *, int32_t)> onDraw;
  double minSnap = 0.0;
  std::u16string layerName;
};

class EntityTest : public DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    gGlobals->GlobalDrawLevel = 127;
    RegisterCustomEntityClasses();
    TestKind::Register();
    TestKind::Calls().clear();
    TestKind::GripPoints().clear();
    TestKind::GripGlyph() = 0;
    TestKind::Watched() = nullptr;
    TestKind::LayerName() = u"JTN";
    settings_ = AllocateDrawingSettings(database_.get(), 0);
    vdResetHostVariables();
  }
  void TearDown() override {
    vdbSetWorkingDatabase(nullptr);
    database_.reset();
    UnregisterCustomEntityClasses();
    ReleaseDrawingSettings(&settings_);
    ReleaseListMemory(gGlobals->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&gGlobals->ExternalEntityFunctions);
    DrawingTest::TearDown();
  }
  // A test entity with a new record in model space, closed.
  TestEntity *AddTestEntity(VdDbObjectId *id) {
    auto *entity = new TestEntity(TestKind::NewRecord(settings_));
    entity->setDatabaseDefaults(database_.get());
    EXPECT_TRUE(InsertObjectIntoDrawing(entity, id));
    SetCADObjectIdfromObject(&entity->GetEngineRecord()->HostData.HostEntityID, entity);
    entity->close();
    return entity;
  }
  // Opens the test entity (the host knows it by its base class).
  static VdStatus Open(TestEntity *entity, const VdDbObjectId &id, VdOpenMode mode) {
    ostrMelbrinGeneralEntity *opened = nullptr;
    const VdStatus status = vdbOpenObject(opened, id, mode);
    EXPECT_TRUE(status != Vd_eOk || opened == entity);
    return status;
  }
  template <typename F>
  void Fill(uint32_t slot, F *function) {
    const SlotEntry slots[] = {{slot, FunctionAddress(function)}};
    StoreSlots(gGlobals, slots);
  }

  DrawingSettings *settings_ = nullptr;
};
