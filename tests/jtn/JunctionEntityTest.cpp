// The junction kind of the drawing model (its record, refusals, clones, base point, recalculation), the
// transforms of a junction, and the blend-point drag. Transforms are checked against the test's own
// rotation of every point, vertex and direction it filled, at random orientations far from the origin.
#include "JunctionFixture.h"

#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_MATRIX.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Passed to StartUp as its callback. It puts the recording function into the host's text slot, so
// text meant for the host's display goes to RecordedHostText instead.
void InstallRecordedHostText() {
  GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
}

// The engine started as the host starts it, with one drawing of the drawing model.
class JunctionKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep the folder apart from that of another test or
    // of a second run at the same time.
    scratch_ = std::filesystem::temp_directory_path() /
               ("ostr-jtn-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);
    // The known-folder root is redirected before the engine starts, so a folder looked up during
    // start-up already resolves below the scratch folder.
    PlatformSetKnownFolderRoot(scratch_.string());
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs;
    // drawing_ is then still null from its initialiser.
    ASSERT_EQ(StartUp(1, u"Test Host", InstallRecordedHostText, nullptr), 1);
    drawing_ = NewDwgDrawing(1);
    ASSERT_NE(drawing_, nullptr);
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the drawing is dropped while the engine still runs, and the scratch
    // folder goes last, once nothing should be writing to it.
    DropDwgDrawing(&drawing_);
    ShutDown();
    PlatformSetKnownFolderRoot("");
    std::error_code ignored;
    // The overload with an error code reports a failed removal instead of throwing, so leftovers
    // on disk cannot fail a test.
    std::filesystem::remove_all(scratch_, ignored);
  }
  // The entity of the drawing's world view, used by these tests as the parent for whatever belongs
  // to the model.
  DwgEntity *Model() { return &WorldViewPtr(drawing_)->Entity; }
  static DwgExternalEntityFunctions *Kind() { return FindExternalFuncFromID(STRUCTID_DwgEntityOstraneJunction); }
  // A junction of the drawing wrapped by a new junction entity of its model.
  Junction *Wrapped(int32_t type) {
    // The link is made both ways: the entity points to the junction and the junction's HostData
    // points back. The tests reach the entity through that back pointer. EXPECT is used because
    // ASSERT cannot appear in a function that returns a value.
    Junction *j = nullptr;
    EXPECT_EQ(CreateJunction(0, drawing_, &j, type, nullptr), 1);
    DwgExternalEntity *e = NewDwgExternalEntity(Model(), STRUCTID_DwgEntityOstraneJunction);
    e->MelbrinCadEntity = j;
    j->HostData.WrappingEntity = e;
    return j;
  }

  std::filesystem::path scratch_;
  DwgEntityDrawing *drawing_ = nullptr;
};

TEST_F(JunctionKindTest, TheRecordIsRegisteredOnceAndServesIntersectionsToo) {
  int32_t records = 0;
  // Walks the registry itself rather than calling Kind(), because a lookup by ID returns one
  // record and would hide a duplicate. Each comparison adds 0 or 1, so a second registration would
  // give 2.
  for (auto *k = static_cast<DwgExternalEntityFunctions *>(gGlobals->ExternalEntityFunctions.Head); k; k = NextRecord(k))
    records += k->EntityType == STRUCTID_DwgEntityOstraneJunction;
  EXPECT_EQ(records, 1) << "the start-up runs every initialisation twice";
  DwgExternalEntityFunctions *k = Kind();
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->Header.StructID, STRUCTID_DwgExternalEntityFunctions);
  EXPECT_EQ(k->EntityType, 904u);
  EXPECT_EQ(k->DataStructID, 1500u);
  EXPECT_EQ(k->TypeNameTextID, 10780u);
  EXPECT_EQ(k->GripEditStopped(0), 1);
  EXPECT_EQ(k->JunctionExtra(), -1);

  // One record serves both junction types, so the base point is asked of each. The output starts
  // at (9, 9, 9), which means a handler that returned 1 without writing would fail. The
  // coordinates are whole numbers a double holds exactly, hence the exact comparisons.
  for (int32_t type : {JUNCTION_Roundabout, JUNCTION_Intersection}) {
    SCOPED_TRACE(type);
    Junction *j = Wrapped(type);
    j->Location = sPoint{-3.5e7, 2.25e6, 417.0};
    sPoint base{9, 9, 9};
    ASSERT_EQ(GetMelbrinCadEntityBasePoint(j, &base), 1);
    EXPECT_EQ(base.x, -3.5e7);
    EXPECT_EQ(base.y, 2.25e6);
    EXPECT_EQ(base.z, 417.0);
  }
}

TEST_F(JunctionKindTest, EveryHandlerRefusesAPathAndNull) {
  DwgExternalEntity *pathEntity = NewDwgExternalEntity(Model(), STRUCTID_DwgEntityOstranePath);
  // The test allocates this record itself and keeps ownership: it detaches and releases it at the
  // end.
  void *pathRecord = ALLOCATE_RECORD(STRUCTID_PathHeader, 512);
  pathEntity->MelbrinCadEntity = pathRecord;
  Junction *junction = Wrapped(JUNCTION_Roundabout);
  DwgExternalEntity *junctionEntity = junction->HostData.WrappingEntity;
  DwgExternalEntityFunctions *k = Kind();
  sPoint point{1, 2, 3};
  double v = 0;
  char16_t name[kDoFuncLayerNameChars] = u"x";
  sMatrix m;
  MatrixInit(&m);
  // A zeroed grip stands for grip 0. The refused calls and the accepted MoveGrip further down use
  // the same one.
  DwgEntityGrip grip{};
  // Some handlers take the wrapping entity and others the record inside it, so each case carries
  // both forms of the same wrong argument.
  struct Case {
    const char *name;
    DwgExternalEntity *entity;
    void *record;
  };
  for (const Case &c : {Case{"path", pathEntity, pathRecord}, Case{"null", nullptr, nullptr}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(k->Drop(c.entity), -1);
    // The target comes first and the source second. A valid junction entity stands on the other
    // side each time, so the refusal can only come from the wrong argument.
    EXPECT_EQ(k->Clone(junctionEntity, c.entity, 1234), -1);
    EXPECT_EQ(k->Clone(c.entity, junctionEntity, 1234), -1);
    EXPECT_EQ(k->DrawWithCallback(nullptr, nullptr, c.entity, nullptr), -1);
    EXPECT_EQ(k->DrawExtents(c.entity, &v, &v, &v, &v, nullptr), -1);
    EXPECT_EQ(k->DrawAtPoint(c.entity, &point, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(k->DrawInView(c.entity, WorldViewPtr(drawing_), nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(k->DrawWithContext(c.entity, nullptr, nullptr), -1);
    EXPECT_EQ(k->DrawWithParent(c.entity, nullptr), -1);
    EXPECT_EQ(k->Explode(c.entity, 0, Model(), nullptr), -1);
    EXPECT_EQ(k->BuildLayerName(c.record, nullptr, name, 0), -1);
    EXPECT_EQ(k->List(c.record), -1);
    EXPECT_EQ(k->NotifyChange(c.record, 2), -1);
    EXPECT_EQ(k->GetBasePoint(c.record, &point), -1);
    EXPECT_EQ(k->Transform(c.record, &m), -1);
    EXPECT_EQ(k->DefineGrips(c.record, 1.0, nullptr), -1);
    EXPECT_EQ(k->MoveGrip(c.record, &grip, &point, nullptr), -1);
    EXPECT_EQ(k->GripEditFinished(c.record, 1), -1);
  }
  // The refused GetBasePoint calls must leave their output alone. The value also matters below,
  // where MoveGrip takes this point as its destination and the location is expected at (1, 2).
  EXPECT_EQ(point.x, 1.0);
  EXPECT_EQ(pathEntity->MelbrinCadEntity, pathRecord) << "a refused drop frees nothing";
  // The same handlers take the junction: a roundabout without arms draws its circles.
  EXPECT_EQ(k->DrawWithCallback(nullptr, nullptr, junctionEntity, nullptr), 1);
  EXPECT_EQ(k->List(junction), 1);
  // No grip list is passed here, so the handler has to fall back on a list of its own choosing;
  // the next check says which.
  EXPECT_EQ(k->DefineGrips(junction, 1.0, nullptr), 1);
  EXPECT_NE(junction->HostData.Grips.Grips.Head, nullptr) << "the junction's own list gets the grips";
  // Grip 0 moves the whole roundabout to the point (z 0).
  EXPECT_EQ(k->MoveGrip(junction, &grip, &point, nullptr), 1);
  EXPECT_EQ(junction->Location.x, 1.0);
  EXPECT_EQ(junction->Location.y, 2.0);
  // The record is detached before it is released, so the entity, which stays in the model until
  // the drawing is dropped, does not keep a pointer to freed memory.
  pathEntity->MelbrinCadEntity = nullptr;
  ReleaseMemory(pathRecord, __FILE__, __LINE__);
}

// A primitive callback that counts what it is handed.
int32_t CountPrimitive(DoFuncData *context) {
  // CallbackData is the pointer the test gave to the draw call, here the address of its int32_t
  // counter.
  ++*static_cast<int32_t *>(context->CallbackData);
  return 1;
}

TEST_F(JunctionKindTest, DrawingWideWalksKeepTheOtherEntitiesOfADrawingWithAJunction) {
  // Every draw walk of a roundabout without arms draws its inscribed and kerb circles at least.
  Junction *alone = Wrapped(JUNCTION_Roundabout);
  DwgExternalEntity *entity = alone->HostData.WrappingEntity;
  int32_t primitives = 0;
  double v = 0.0;
  // The counter travels as the callback data. It comes first in DrawWithCallback but after the
  // entity in DrawWithContext, and it is reset between the two so that each walk must reach two
  // primitives by itself.
  EXPECT_EQ(Kind()->DrawWithCallback(&primitives, nullptr, entity, CountPrimitive), 1);
  EXPECT_GE(primitives, 2);
  primitives = 0;
  EXPECT_EQ(Kind()->DrawWithContext(entity, &primitives, CountPrimitive), 1);
  EXPECT_GE(primitives, 2);
  EXPECT_EQ(Kind()->DrawWithParent(entity, nullptr), 1);
  EXPECT_EQ(Kind()->DrawExtents(entity, &v, &v, &v, &v, nullptr), 1);
  // Removes the first junction from the model, so that the extents below depend only on the
  // entities added next.
  DropDwgEntity(&entity->Entity);

  // The model and a block each hold a line, a junction and another line.
  DwgEntityBlock *block = NewDwgBlock(drawing_);
  CopyTosChar(SCHAR_TAG, &block->BlockName, u"WithJunction");
  auto line = [](DwgEntity *parent, sPoint a, sPoint b) {
    DwgEntityLine *l = NewDwgLine(parent);
    l->StartPt = a;
    l->EndPt = b;
  };
  auto junctionIn = [](DwgEntity *parent, DwgEntityDrawing *drawing) {
    Junction *j = nullptr;
    EXPECT_EQ(CreateJunction(0, drawing, &j, JUNCTION_Roundabout, nullptr), 1);
    j->Location = sPoint{500.0, 500.0, 0.0};
    // Circles of 10 and 12 about the centre, nothing larger.
    auto *r = static_cast<JunctionRoundabout *>(j);
    // With island, apron and inside offset at zero, the single 10 wide lane alone gives the
    // inscribed radius: 0 + 10 = 10. The kerb offset of 2 then gives the outer circle of 12.
    r->CentreIslandDiameter = r->ApronWidth = r->InsideLaneOffset = 0.0;
    r->CirculatoryLanes = 1;
    r->CirculatoryLaneWidths[0] = 10.0;
    r->CurbOffset = 2.0;
    DwgExternalEntity *e = NewDwgExternalEntity(parent, STRUCTID_DwgEntityOstraneJunction);
    e->MelbrinCadEntity = j;
    j->HostData.WrappingEntity = e;
  };
  // The junction is added between the two lines, so a walk that gave up at the junction would lose
  // a line that lies beyond it.
  for (DwgEntity *parent : {Model(), &block->Entity}) {
    line(parent, {-10.0, -20.0, 0.0}, {0.0, 0.0, 0.0});
    junctionIn(parent, drawing_);
    line(parent, {100.0, 100.0, 0.0}, {110.0, 120.0, 0.0});
  }
  auto countLines = [](const LinkedList &list) {
    int32_t lines = 0;
    for (auto *e = static_cast<DwgEntity *>(list.Head); e; e = NextRecord(e)) lines += e->Header.StructID == STRUCTID_DwgEntityLine;
    return lines;
  };

  // Extents: both lines count, and the junction's kerb circle.
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  // The minimum comes from the first line's start at (-10, -20). The maximum is the junction's
  // kerb circle: centre 500 plus radius 12 gives 512 on both axes.
  EXPECT_EQ(CalcDwgEntityListExtents(static_cast<DwgEntity *>(WorldViewPtr(drawing_)->Entities.Head), 4, &minX, &minY,
                                     &maxX, &maxY),
            1);
  EXPECT_EQ(minX, -10.0);
  EXPECT_EQ(minY, -20.0);
  EXPECT_EQ(maxX, 512.0);
  EXPECT_EQ(maxY, 512.0);

  // Explode of an insert of the block: both of its lines arrive in the model.
  DwgEntityBlockInsert *insert = NewDwgBlockInsert(Model());
  insert->Block = block;
  insert->InsertPoint = sPoint{1000.0, 0.0, 0.0};
  // The scales are set to 1 so that the block's contents arrive at their own size, shifted only by
  // the insert point.
  insert->ScaleX = insert->ScaleY = insert->ScaleZ = 1.0;
  EXPECT_EQ(ExplodeDwgEntityIntoDrawing(Model(), &insert->Entity, 0), 1);
  // Two lines were in the model already and the block contributes two more: 2 + 2 = 4. The DXF
  // check below relies on this explode having run first.
  EXPECT_EQ(countLines(WorldViewPtr(drawing_)->Entities), 4);

  // DXF output: every line of the model is written.
  const std::filesystem::path file = scratch_ / "WithJunction.dxf";
  ASSERT_EQ(WriteDXF(drawing_, Utf8ToUtf16(file.string()).c_str()), 1);
  std::ifstream in(file);
  int32_t written = 0;
  bool inEntities = false;
  for (std::string row; std::getline(in, row);) {
    // getline removes only the line feed, so a file with CR LF endings would leave a carriage
    // return that breaks the comparisons below.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    // Counting is limited to the ENTITIES section, because the block definition has LINE entities
    // of its own that may be written in another section.
    if (row == "ENTITIES") inEntities = true;
    if (row == "ENDSEC") inEntities = false;
    // Adds 0 or 1. The whole row must equal LINE, so longer entity names that merely contain the
    // word do not count.
    written += inEntities && row == "LINE";
  }
  EXPECT_EQ(written, 4);
}

TEST_F(JunctionKindTest, ClonesCopyTheStateForEditingOnlyWhenAsked) {
  Junction *source = Wrapped(JUNCTION_Roundabout);
  DwgExternalEntity *from = source->HostData.WrappingEntity;
  // An arbitrary non-zero mark, so that a clone which copied the state (7) can be told from one
  // which did not (0).
  from->Attribs.ImportedData = 7;
  source->Location = sPoint{5e6, -4e6, 12.0};
  const int32_t number = source->HostData.ID;
  struct Case {
    int32_t mode;
    uint16_t state;
    uint8_t dragged;
  };
  // Mode 1234 copies the state without marking a drag, mode 2 copies it and also sets the drag and
  // preview marks, and mode 0 does neither. The junction itself is copied in each mode.
  for (const Case &c : {Case{1234, 7, 0}, Case{2, 7, 1}, Case{0, 0, 0}}) {
    SCOPED_TRACE(c.mode);
    DwgExternalEntity *to = NewDwgExternalEntity(Model(), STRUCTID_DwgEntityOstraneJunction);
    ASSERT_EQ(Kind()->Clone(to, from, c.mode), 1);
    auto *copy = static_cast<Junction *>(to->MelbrinCadEntity);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy, source);
    EXPECT_EQ(to->Attribs.ImportedData, c.state);
    EXPECT_EQ(copy->HostData.EditedInDrag, c.dragged);
    EXPECT_EQ(copy->HostData.Preview, c.dragged);
    // The copy keeps the source's ID, yet its back pointer must name the new entity. A plain
    // memberwise copy would leave it pointing to the source's entity.
    EXPECT_EQ(copy->HostData.ID, number);
    EXPECT_EQ(copy->HostData.WrappingEntity, to);
    EXPECT_EQ(copy->Type, JUNCTION_Roundabout);
    EXPECT_EQ(copy->Location.x, 5e6);
    // Cloning must not re-link the source, or later edits of the original would reach the wrong
    // entity.
    EXPECT_EQ(source->HostData.WrappingEntity, from);
    // Dropping the copy's entity frees its junction (the address sanitizer sees to the rest).
    EXPECT_EQ(DropDwgEntity(&to->Entity), 1);
  }
}

TEST_F(JunctionKindTest, RecalculationFollowsTheCapacityLink) {
  struct Case {
    const char *name;
    int32_t type;
    uint32_t arcady;
    uint32_t arcadyAfter;
    bool recalculated;
  };
  // In the held-back case the flags go from 0x8000F01 to 0x1000F01: bit 0x8000000 is gone, bit
  // 0x1000000 has been gained, and the low part 0xF01 is unchanged. The plain linked case ends as
  // it began.
  const Case cases[] = {
      {"unlinked roundabout", JUNCTION_Roundabout, 0xF00, 0xF00, false},
      // The recalculation sends a roundabout not changed since sent (0x1000000) and then clears 0x8000000
      // and 0x10000000, so a linked one marked changed by the handler is not sent, a held-back one is.
      {"linked roundabout", JUNCTION_Roundabout, 0xF01, 0xF01, true},
      {"linked, held back", JUNCTION_Roundabout, 0x8000F01, 0x1000F01, true},
      {"intersection", JUNCTION_Intersection, 0, 0, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Junction *j = Wrapped(c.type);
    // Only a roundabout has ArcadyFlags. An intersection is a different record, so the cast must
    // stay behind the type check.
    if (c.type == JUNCTION_Roundabout) static_cast<JunctionRoundabout *>(j)->ArcadyFlags = c.arcady;
    // The seed 0x25 differs from both recalculated results, 0x20 for a roundabout and 0 for an
    // intersection, so an untouched state cannot pass for a recalculated one.
    j->CalculationState = 0x25;
    const uint16_t before = j->HostData.UpdateCounter;
    EXPECT_EQ(Kind()->GripEditFinished(j, 1), 1);
    EXPECT_EQ(j->HostData.UpdateCounter - before, c.recalculated ? 1 : 0);
    // Recalculated from nothing: a roundabout ends with its (armless) surface construction current.
    const uint32_t after = c.type == JUNCTION_Roundabout ? 0x20u : 0u;
    EXPECT_EQ(j->CalculationState, c.recalculated ? after : 0x25u);
    if (c.type == JUNCTION_Roundabout) {
      EXPECT_EQ(static_cast<JunctionRoundabout *>(j)->ArcadyFlags, c.arcadyAfter);
    }
  }
}

// ---- Transforms ----

// Everything of a junction that moves with it, filled with random values and remembered, so that the
// test can say where each must go.
struct Movables {
  // These are pointers into the live junction, not copies, so a Movables must not be read after
  // its junction is dropped. Entry i of each list matches entry i of its snapshot list.
  std::vector<sPoint *> points;
  std::vector<sPLine *> lines;
  std::vector<double *> angles;      // directions, any range
  std::vector<double *> fullAngles;  // directions kept in [0, 2 pi)
  // Snapshots.
  std::vector<sPoint> pointValues;
  std::vector<std::vector<sPoint>> lineValues;
  std::vector<double> angleValues, fullAngleValues;

  // Call it once everything is registered and filled, because values changed afterwards would be
  // compared against stale snapshots. Clearing first lets it be called again without the lists
  // getting out of step.
  void Take() {
    pointValues.clear();
    lineValues.clear();
    angleValues.clear();
    fullAngleValues.clear();
    for (sPoint *p : points) pointValues.push_back(*p);
    for (sPLine *l : lines) lineValues.push_back(Vertices(l));
    for (double *a : angles) angleValues.push_back(*a);
    for (double *a : fullAngles) fullAngleValues.push_back(*a);
  }
  // Copies the points out of the vertex chain, so the snapshot stays valid even if a transform
  // rebuilds the vertices.
  static std::vector<sPoint> Vertices(const sPLine *l) {
    std::vector<sPoint> v;
    for (sPLineVertex *x = l->GetFirstVertex(); x; x = x->Next) v.push_back(x->Point);
    return v;
  }
};

class JunctionTransformTest : public JunctionTest {
 protected:
  void TearDown() override {
    // These junctions are freed here, before the base fixture's own teardown runs.
    for (Junction *j : dropped_) DropJunction(&j);
    JunctionTest::TearDown();
  }

  // A four-arm roundabout about centre with every movable part filled; freed by DropJunction.
  JunctionRoundabout *Dressed(const sPoint &centre, std::mt19937_64 &random, Movables *m) {
    RoundaboutPlan plan;
    plan.centre = centre;
    plan.bearings = {0.3, 1.9, 3.4, 5.0};
    plan.calculatedLines = true;
    JunctionRoundabout *r = NewRoundabout(plan);
    // Ownership passes to dropped_, whose members TearDown frees with DropJunction.
    ForgetRoundabout(r);
    dropped_.push_back(r);
    // Offsets reach 8e7 either side of a centre that the tests place 1e7 from the origin, so
    // coordinates can approach 9e7. Heights are scaled down by 1000, to within 8e4.
    std::uniform_real_distribution<double> offset(-8e7, 8e7), direction(-kPi, kPi);
    auto point = [&](sPoint *p) {
      *p = sPoint{centre.x + offset(random), centre.y + offset(random), offset(random) / 1000.0};
      m->points.push_back(p);
    };
    // The three vertices are appended to whatever the line already holds. The snapshot is taken
    // later and so covers old and new vertices alike.
    auto line = [&](sPLine *l) {
      for (int i = 0; i < 3; ++i) l->Add(centre.x + offset(random), centre.y + offset(random), 0.0, 0.0, 0, nullptr);
      m->lines.push_back(l);
    };
    auto angle = [&](double *a) {
      *a = direction(random);
      m->angles.push_back(a);
    };
    auto grip = [&](JunctionGrip *g) {
      point(&g->Point);
      point(&g->Associate);
      angle(&g->Angle);
    };
    // The symbol is linked into the junction's list, so it belongs to the junction from then on
    // and is not freed separately here.
    auto warning = [&](LinkedList *list) {
      auto *w = static_cast<WarningSymbol *>(ALLOCATE_RECORD(STRUCTID_WarningSymbol, int32_t(sizeof(WarningSymbol))));
      AddToLList(w, list);
      for (sPoint *p : {&w->Location, &w->Associate, &w->DisplayLocation, &w->GripLocation}) point(p);
    };
    auto polylineRecord = [&](LinkedList *list) {
      DwgEntityPLine *record = NewUnlinkedPolylineRecord();
      AddToLList(record, list);
      line(&record->PLine);
    };

    // The location is registered but not randomised, because the quarter-turn test relies on it
    // being the centre it passed in.
    m->points.push_back(&r->Location);
    warning(&r->HostData.WarningSymbols);
    warning(&r->WarningSymbols);
    warning(&r->RoundaboutWarningSymbols);
    // Slots far apart in each array are filled, so a transform loop that stops early leaves a
    // value behind. The same is done below for calculation lines, lanes and stripes.
    for (JunctionFastestLine *f : {&r->FastestLine[0], &r->FastestLine[31], &r->TraceLine[0], &r->TraceLine[15]}) {
      line(&f->Path);
      point(&f->MinRadiusPoint);
      point(&f->MinRadiusCentre);
    }
    polylineRecord(&r->VehicleConflictPathList);
    polylineRecord(&r->VehicleConflictTangentList);
    line(&r->CalculationLines[0]);
    line(&r->CalculationLines[31]);
    grip(&r->CrownLines.Primary.Grip);
    grip(&r->CrownLines.Secondary.Grip);
    grip(&r->SurfaceConstruction.CrossfallGrip);
    angle(&r->SurfaceConstruction.CrossfallDirection);
    for (int32_t slot = 0; slot < 4; ++slot) {
      JunctionArmSurfaceConstruction &s = r->SurfaceConstruction.Arms[slot];
      line(&s.ArmConstructionAlignment);
      line(&s.ArmConstructionSlipLaneIslandCrownLine[2]);
      m->fullAngles.push_back(&r->ArmTable[slot].RotationAngle);
    }
    line(&r->SurfaceConstruction.Arms[9].ArmConstructionOuterKerbLine);  // a slot without an arm
    for (int32_t i = 0; i < 3; ++i)
      SetJunctionDimension(r, 4, &r->Location, &r->FastestLine[0].MinRadiusPoint, 1.0, nullptr, 0);

    for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      // This angle is calculated, not random, so that after a turn the stored value can be
      // compared with a fresh calculation for the same arm.
      arm->IntersectAngle = CalcArmIntersectAngle(r, arm);
      m->fullAngles.push_back(&arm->IntersectAngle);
      // Blend angle, alignments, intersect point and blend point keep the values the fixture built
      // and are only registered. The lines and points filled with random values follow below.
      m->fullAngles.push_back(&arm->BlendPointAngle);
      for (sPLine *l : {&arm->Alignment, &arm->AdjustedAlignment}) m->lines.push_back(l);
      for (sPoint *p : {&arm->IntersectPoint, &arm->BlendPoint}) m->points.push_back(p);
      for (JunctionArmCalculatedSide *side : {&arm->CalculatedEntry, &arm->CalculatedExit}) {
        for (sPLine *l : {&side->InnerDefinitionLine, &side->OuterDefinitionLine}) m->lines.push_back(l);
        for (sPLine *l : {&side->ShortInnerLine, &side->YieldLine, &side->ExtendedInnerLine, &side->CentreLine,
                          &side->OuterCurbLine, &side->SlipLaneInnerDefinitionLine, &side->SlipLaneOuterDefinitionLine,
                          &side->SlipLaneIslandCurbLine})
          line(l);
        for (sPoint *p : {&side->SLPointA, &side->SLPointAC, &side->SLPointTS, &side->SLPointTE, &side->SLPointMerge,
                          &side->SLJoinArcCentre, &side->SLMiddleArcCentre})
          point(p);
        for (JunctionArmLane *lane : {&side->Lane[0], &side->Lane[15], &side->SlipLaneLane[1]}) {
          line(&lane->CalculatedAlignment);
          line(&lane->LaneMarkingLine);
          point(&lane->IntersectPoint);
          angle(&lane->IntersectAngle);
        }
      }
      // The flag declares the splitter island present, as its lines and points are filled next.
      arm->Flags |= ARM_SplitterIsland;
      JunctionIsland &island = arm->SplitterIsland;
      for (JunctionIslandArc *arc : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) line(&arc->KerbLine);
      for (sPLine &l : island.ConstructionLines) line(&l);
      line(&island.KerbLine0);
      line(&island.KerbLine1);
      for (JunctionIslandArcGroup &g : island.ArcGroups)
        for (sPoint *p : {&g.TangentPointA, &g.TangentPointB, &g.Centre}) point(p);
      line(&island.Crossing.OuterLine);
      line(&island.Crossing.InnerLine);
      for (sPoint &p : island.Crossing.IntersectPoint) point(&p);
      for (sPoint &p : island.Crossing.RefugePoint) point(&p);
      for (JunctionArmCrossing *c : {&arm->EntryCrossing, &arm->ExitCrossing}) {
        line(&c->InnerLine);
        line(&c->OuterLine);
        for (sPoint *p : {&c->InnerGripPoint, &c->OuterGripPoint, &c->AngleGripPoint}) point(p);
      }
      for (JunctionArmStripes *s : {&arm->EntryRumbleStrip, &arm->EntrySpeedStriping}) {
        line(&s->StripeAlignment[0]);
        line(&s->StripeAlignment[63]);
      }
      for (JunctionArmIntersect *x : {&arm->EntryIntersect, &arm->ExitIntersect}) {
        for (sPoint *p : {&x->IslandIntersect, &x->IslandCentre, &x->PointB, &x->PointF1, &x->PointH1, &x->LineCentre,
                          &x->LineIntersect, &x->YieldIntersect, &x->ReferencePoint[0], &x->ReferencePoint[3],
                          &x->InnerArcPoints[1], &x->OuterArcPoints[0], &x->FurtherPoint, &x->AdditionalLanePoint,
                          &x->TaperLanePoint, &x->Flare.Centre, &x->Flare.ArcStart, &x->Flare.ArcMid,
                          &x->Flare.ArcEnd, &x->CrownCrossingPoint})
          point(p);
        angle(&x->AngleFromPointF);
        angle(&x->CentreLineTangent);
        grip(&x->AdditionalLaneGrip);
        grip(&x->TaperLaneGrip);
      }
      point(&arm->EntryExitArcCentre);
      point(&arm->DeviationPoint);
      angle(&arm->DeviationPointAngle);
      for (JunctionPathRadius &p : arm->HUDValues.PathRadius)
        for (sPoint *q : {&p.Centre, &p.Point, &p.DisplayCentre}) point(q);
      for (JunctionOffsetGrip &g : arm->OffsetGrips) grip(&g.Grip);
      for (JunctionFractionGrip &g : arm->FractionGrips) grip(&g.Grip);
    }
    // Must stay last: each fill above has to be finished before the snapshot is taken.
    m->Take();
    return r;
  }

  static sPoint Far(std::mt19937_64 &random) {
    // The point lies on a circle of 1e7 about the origin at a random bearing, so both signs and
    // mixed sizes of x and y turn up.
    std::uniform_real_distribution<double> bearing(-kPi, kPi);
    const double b = bearing(random);
    return sPoint{1e7 * std::cos(b), 1e7 * std::sin(b), 250.0};
  }
  // The rigid matrix x' = R(a) x + t, and its inverse, written out element by element.
  static void Rigid(sMatrix *m, double a, const sPoint &t) {
    MatrixInit(m);
    const double c = std::cos(a), s = std::sin(a);
    MatrixLoad(m, c, -s, 0, t.x, s, c, 0, t.y, 0, 0, 1, t.z, 0, 0, 0, 1);
  }
  static void RigidInverse(sMatrix *m, double a, const sPoint &t) {
    MatrixInit(m);
    const double c = std::cos(a), s = std::sin(a);
    // The inverse uses the transposed rotation and the translation -R(a)^T t. For a quarter turn
    // with t = (10, 0), the forward matrix takes (1, 0) to (10, 1). Here the translation is (0,
    // 10), and (10, 1) goes back to (1, -10 + 10) = (1, 0).
    MatrixLoad(m, c, s, 0, -(c * t.x + s * t.y), -s, c, 0, -(-s * t.x + c * t.y), 0, 0, 1, -t.z, 0, 0, 0, 1);
  }
  // The tolerance is relative with a floor of 1: values up to 1 may differ by 1e-9, while at 1e7 a
  // difference of 0.01 is allowed. A fixed tiny tolerance would fail on rounding at these
  // coordinates.
  static bool Near(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); }
  // remainder brings the difference into [-pi, pi], so 0.1 and 0.1 + 2 pi count as the same
  // direction.
  static bool SameDirection(double a, double b) { return std::fabs(std::remainder(a - b, 2 * kPi)) <= 1e-9; }

  // Every remembered value against where f says it must be now.
  template <typename PointMap, typename AngleMap>
  static void ExpectMoved(const Movables &m, PointMap where, AngleMap turned) {
    for (size_t i = 0; i < m.points.size(); ++i) {
      const sPoint want = where(m.pointValues[i]), got = *m.points[i];
      EXPECT_TRUE(Near(got.x, want.x) && Near(got.y, want.y) && Near(got.z, want.z))
          << "point " << i << ": " << got.x << " " << got.y << " " << got.z << " want " << want.x << " " << want.y;
    }
    for (size_t i = 0; i < m.lines.size(); ++i) {
      const std::vector<sPoint> now = Movables::Vertices(m.lines[i]);
      // The sizes must agree before the loop indexes both lists with k. A mismatch leaves only
      // this function; the calling test carries on.
      ASSERT_EQ(now.size(), m.lineValues[i].size()) << "line " << i;
      for (size_t k = 0; k < now.size(); ++k) {
        const sPoint want = where(m.lineValues[i][k]);
        EXPECT_TRUE(Near(now[k].x, want.x) && Near(now[k].y, want.y) && Near(now[k].z, want.z)) << "line " << i << "." << k;
      }
    }
    for (size_t i = 0; i < m.angles.size(); ++i)
      EXPECT_TRUE(SameDirection(*m.angles[i], turned(m.angleValues[i]))) << "angle " << i;
    for (size_t i = 0; i < m.fullAngles.size(); ++i) {
      const double a = *m.fullAngles[i];
      // These angles are checked twice: the stored number must lie in [0, 2 pi), and it must also
      // name the right direction. SameDirection alone would accept a value left unwrapped after
      // the turn.
      EXPECT_TRUE(a >= 0.0 && a < 2 * kPi) << "full angle " << i << " " << a;
      EXPECT_TRUE(SameDirection(a, turned(m.fullAngleValues[i]))) << "full angle " << i;
    }
  }

  std::vector<Junction *> dropped_;
};

TEST_F(JunctionTransformTest, AQuarterTurnAboutTheCentreTurnsEverythingAndKeepsTheCentre) {
  std::mt19937_64 random(88);
  for (int run = 0; run < 4; ++run) {
    Movables m;
    const sPoint c = Far(random);
    JunctionRoundabout *r = Dressed(c, random, &m);
    const double before = r->JunctionArms.Head ? static_cast<JunctionArm *>(r->JunctionArms.Head)->IntersectAngle : 0;
    // The pivot passed in is the junction's own location, which is itself among the points being
    // turned. If it shifted partway, the points handled later would turn about the wrong centre.
    ASSERT_EQ(RotateJunction(r, &r->Location, kPi / 2), 1);
    // (x, y) about c turned a quarter anticlockwise: (c.x - (y - c.y), c.y + (x - c.x)).
    ExpectMoved(
        m, [&](const sPoint &p) { return sPoint{c.x - (p.y - c.y), c.y + (p.x - c.x), p.z}; },
        [](double a) { return a + kPi / 2; });
    EXPECT_TRUE(Near(r->Location.x, c.x) && Near(r->Location.y, c.y)) << "the centre stays";
    auto *first = static_cast<JunctionArm *>(r->JunctionArms.Head);
    EXPECT_TRUE(SameDirection(first->IntersectAngle, before + kPi / 2));
    // Calculated anew after the turn, so a stored angle that was not carried along with the arm
    // would show.
    EXPECT_NEAR(first->IntersectAngle, CalcArmIntersectAngle(r, first), 1e-9) << "the stored angle still names the arm";
  }
}

TEST_F(JunctionTransformTest, AnyRigidMatrixThenItsInverseRestoresEverything) {
  std::mt19937_64 random(1788);
  std::uniform_real_distribution<double> turn(-kPi, kPi);
  for (int run = 0; run < 6; ++run) {
    Movables m;
    JunctionRoundabout *r = Dressed(Far(random), random, &m);
    const double a = turn(random);
    sPoint t = Far(random);
    // The height shift is given its own value, of opposite sign to the 250 that Far supplies, so z
    // is tested apart from the plan movement.
    t.z = -31.5;
    sMatrix forward, back;
    Rigid(&forward, a, t);
    RigidInverse(&back, a, t);
    ASSERT_EQ(TransformJunction(r, &forward), 1);
    // The forward move itself, by the test's own arithmetic.
    const double c = std::cos(a), s = std::sin(a);
    ExpectMoved(
        m, [&](const sPoint &p) { return sPoint{c * p.x - s * p.y + t.x, s * p.x + c * p.y + t.y, p.z + t.z}; },
        [&](double angle) { return angle + a; });
    // The snapshots are not retaken between the two moves, so the second comparison is against the
    // values from before the forward move. A part skipped by both transforms would pass here,
    // which is why the forward move is checked by itself first.
    ASSERT_EQ(TransformJunction(r, &back), 1);
    ExpectMoved(m, [](const sPoint &p) { return p; }, [](double angle) { return angle; });
  }
}

TEST_F(JunctionTransformTest, AMoveShiftsEveryPointByTheVectorAndTurnsNothing) {
  std::mt19937_64 random(7);
  Movables m;
  JunctionRoundabout *r = Dressed(Far(random), random, &m);
  // The start point is unrelated to the junction, since only the difference counts: (-25000012,
  // 3750007, 40) is added to each point.
  const sPoint from{12.0, -7.0, 1.0}, to{-2.5e7, 3.75e6, 41.0};
  ASSERT_EQ(MoveJunction(r, &from, &to), 1);
  ExpectMoved(
      m, [&](const sPoint &p) { return sPoint{p.x + to.x - from.x, p.y + to.y - from.y, p.z + to.z - from.z}; },
      [](double a) { return a; });
  EXPECT_EQ(MoveJunction(r, nullptr, &to), -1);
  EXPECT_EQ(RotateJunction(nullptr, &to, 1.0), -1);
  sMatrix identity;
  MatrixInit(&identity);
  EXPECT_EQ(TransformJunction(r, nullptr), -1);
  r->Type = 7;
  EXPECT_EQ(TransformJunction(r, &identity), -1) << "neither roundabout nor intersection";
  // The type is put back because TearDown still has to drop this junction as the roundabout it is.
  r->Type = JUNCTION_Roundabout;
}

// ---- The blend point ----

TEST_F(JunctionTest, ABlendPointDraggedBeyondTheOuterCircleStopsOnIt) {
  std::mt19937_64 random(112);
  std::uniform_real_distribution<double> bearing(-kPi, kPi);
  for (int run = 0; run < 8; ++run) {
    RoundaboutPlan plan;
    const double b = bearing(random);
    plan.centre = sPoint{1e7 * std::cos(b), 1e7 * std::sin(b), 0.0};
    // One arm at a random bearing; each run also has its own centre 1e7 from the origin.
    plan.bearings = {bearing(random)};
    JunctionRoundabout *r = NewRoundabout(plan);
    r->OuterRadius = Units(plan, 60.0);
    auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head);
    // Both words start with their low bits set, so the checks below show exactly which ones the
    // drag clears: 0xFF keeps only 0x40, and 0x3F loses 0x01 and 0x04 to become 0x3A.
    arm->CalculationFlags = 0xFF;
    r->CalculationState = 0x3F;
    const double a = plan.bearings[0];
    // A drag 200 m out along the arm, a little to its side.
    const sPoint drag = Along(Along(r->Location, Units(plan, 200.0), a), Units(plan, 2.0), a + kPi / 2);
    ASSERT_EQ(AdjustJunctionArmBlendPoint(r, arm, &drag), 1);
    const double d = std::hypot(arm->BlendPoint.x - r->Location.x, arm->BlendPoint.y - r->Location.y);
    // The drag is 200 out and 2 aside, about 200.01 from the centre. Pulled in to 60 it is still
    // about 0.6 aside, and moving it onto the alignment leaves about 59.997, hence the tolerance
    // of 0.1.
    EXPECT_NEAR(d, Units(plan, 60.0), Units(plan, 0.1)) << "pulled onto the outer circle, then onto the alignment";
    // The expected angle may pass 2 pi or be negative, so the difference is wrapped before it is
    // compared with zero.
    EXPECT_NEAR(std::remainder(arm->BlendPointAngle - (a + kPi), 2 * kPi), 0.0, 1e-9) << "the alignment runs inwards";
    EXPECT_NE(arm->Flags & ARM_BlendPointPlaced, 0u);
    EXPECT_EQ(arm->CalculationFlags, 64u);
    EXPECT_EQ(r->CalculationState, 0x3Au);
    // Each run frees its roundabout before the next one is built.
    DropRoundabout(r);
  }
  EXPECT_EQ(AdjustJunctionArmBlendPoint(nullptr, nullptr, nullptr), -1);
}

}  // namespace
