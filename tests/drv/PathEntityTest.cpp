// The path kind in the drawing model, on a started engine: its registration, the refusals of its
// handlers, clone, base point, listing, plan extents (checked against the drawn primitives themselves,
// arcs sampled finely), the unit extents, the expansion into a drawing with its undo, and the
// outline-crossing warnings. The DXF of a driven path is written for the independent reader
// (check_path_dxf.py, run by ctest after this suite).
#include "examples/SamplePolyline.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_CROSSINGS.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_VertClear.h"
#include "drv/DRV_nfollow.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_DXFOUT.h"
#include "dwg/DWG_EXPLODE.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_UNDO.h"
#include "inc/CorridorData.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFolders.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedHostText.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

void InstallRecordedHostText() {
  GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
}

// A plan box filled point by point.
struct Box {
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  void Add(double x, double y) {
    minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
  }
  bool Empty() const { return maxX < minX; }
};

// The box of what a walk draws, worked out independently of the engine's own extents: arcs are
// sampled every 1/20000 of a turn (anticlockwise from start to end) and so lie inside the true box by at
// most r (1 - cos(pi / 20000)).
struct DrawnBox {
  Box box;
  int32_t made = 0;  // primitives an explode turns into entities
  static int32_t Take(DoFuncData *c) {
    auto *self = static_cast<DrawnBox *>(c->CallbackData);
    // Construction geometry that the drawing does not plot is not exploded, but still has extents.
    const int32_t makes = !(c->ConstructionGeometry && c->DrawingSettings && !c->DrawingSettings->PlotConstructionLines);
    auto arc = [self](const sPoint &centre, double r, double a, double b) {
      double sweep = std::fmod(b - a, 2 * kPi);
      if (sweep <= 0) sweep += 2 * kPi;
      const int32_t n = 20000;
      for (int32_t k = 0; k <= n; ++k) {
        const double t = a + sweep * k / n;
        self->box.Add(centre.x + r * std::cos(t), centre.y + r * std::sin(t));
      }
    };
    switch (c->Kind) {
      case DOFUNC_Arc:
        arc(c->ArcCentre, c->ArcRadius, c->ArcStartAngle, c->ArcEndAngle);
        self->made += makes;
        break;
      case DOFUNC_ArcSegment:
        arc(c->SegmentCentre, c->SegmentRadius, c->SegmentStartAngle, c->SegmentEndAngle);
        self->box.Add(c->SegmentCorner1.x, c->SegmentCorner1.y);
        self->box.Add(c->SegmentCorner2.x, c->SegmentCorner2.y);
        self->made += makes;
        break;
      case DOFUNC_Circle:
        self->box.Add(c->CircleCentre.x - c->CircleRadius, c->CircleCentre.y - c->CircleRadius);
        self->box.Add(c->CircleCentre.x + c->CircleRadius, c->CircleCentre.y + c->CircleRadius);
        self->made += makes;
        break;
      case DOFUNC_Polyline:
        if (c->Polyline && c->Polyline->GetFirstVertex()) {
          for (const sPLineVertex *v = c->Polyline->GetFirstVertex(); v; v = v->NextVertex())
            self->box.Add(v->Point.x, v->Point.y);
          self->made += makes;
        }
        break;
      case DOFUNC_Text:
        if (c->Text && c->Text[0]) self->made += makes;
        break;
      default:
        break;
    }
    c->Kind = DOFUNC_None;
    return 1;
  }
};

// A polyline of (x, y, bulge) vertices turned by angle about the origin and moved by offset.
struct Placement {
  const char *name;
  double x, y, angle;
};
std::u16string U16(int32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

// The example program's sample polyline.
std::vector<SampleVertex> SampleLine() {
  std::ifstream in(std::string(OSTR_FIXTURES_DIR) + "/../../examples/sample_path.txt", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<SampleVertex> line;
  EXPECT_TRUE(ParseSamplePolyline(text, &line));
  return line;
}

class PathEntityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = std::filesystem::temp_directory_path() /
               ("ostr-path-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(scratch_);
    PlatformSetKnownFolderRoot(scratch_.string());
    RecordedHostText::Lines().clear();
    ASSERT_EQ(StartUp(1, u"Test Host", InstallRecordedHostText, nullptr), 1);
    drawing_ = NewDwgDrawing(1);
    ASSERT_NE(drawing_, nullptr);
  }
  void TearDown() override {
    DropDwgDrawing(&drawing_);
    for (PathHeader *&p : loose_) DropPath(&p);
    ShutDown();
    PlatformSetKnownFolderRoot("");
    std::error_code ignored;
    std::filesystem::remove_all(scratch_, ignored);
  }
  DwgEntity *Model() { return &WorldViewPtr(drawing_)->Entity; }

  // A path of the vehicle in a metre drawing driven along the sample line placed by p, with the
  // drawing's reports, wrapped by a new path entity of the model.
  PathHeader *DrivenPath(const TestVehicle &t, const Placement &p = {"origin", 0, 0, 0}) {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(0, 0, 1.0, 0, drawing_, &path), 1);
    EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);  // with the drawing's reports, fitted
    // The start position lies on the placed line's start, heading along it.
    PathPoint *first = static_cast<PathPoint *>(path->Points.Head);
    UnitLocation *u = PathPointUnits(first);
    u[0].Point = sPoint{p.x, p.y, 0.0};
    for (int32_t i = 0; i <= PathUnitCount(path); ++i) u[i].Angle = std::remainder(p.angle + kPi, 2 * kPi);
    CalculateSpinePointsFromAngles(path, first, 1);
    sPLine line;
    const double c = std::cos(p.angle), s = std::sin(p.angle);
    for (const SampleVertex &v : SampleLine()) line.Add(p.x + c * v.x - s * v.y, p.y + s * v.x + c * v.y, 0.0, v.bulge, 0, nullptr);
    EXPECT_EQ(FollowsPLine(path, 1, 0, 0, 0, &line), 1);
    line.Drop();
    Wrap(path);
    return path;
  }
  // A path of the vehicle at its start position, without steps, wrapped.
  PathHeader *StandingPath(const TestVehicle &t) {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(0, 0, 1.0, 0, drawing_, &path), 1);
    EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
    Wrap(path);
    return path;
  }
  DwgExternalEntity *Wrap(PathHeader *path) {
    DwgExternalEntity *e = NewDwgExternalEntity(Model(), STRUCTID_DwgEntityOstranePath);
    e->MelbrinCadEntity = path;
    path->HostData.WrappingEntity = e;
    return e;
  }
  // A path kept outside any drawing entity; dropped by TearDown.
  PathHeader *LoosePath() {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(1, 0, 1.0, 0, drawing_, &path), 1);
    loose_.push_back(path);
    return path;
  }
  static DwgExternalEntityFunctions *Kind() { return FindExternalFuncFromID(STRUCTID_DwgEntityOstranePath); }
  static DrawnBox Drawn(PathHeader *path) {
    DrawnBox drawn;
    Kind()->DrawWithCallback(&drawn, nullptr, path->HostData.WrappingEntity, DrawnBox::Take);
    return drawn;
  }

  std::filesystem::path scratch_;
  DwgEntityDrawing *drawing_ = nullptr;
  std::vector<PathHeader *> loose_;
};

TEST_F(PathEntityTest, TheKindIsRegisteredOnceUnderBothIds) {
  // Start-up ran every module initialisation twice; one record all the same, also after one more.
  auto paths = [] {
    int32_t n = 0;
    for (auto *k = static_cast<DwgExternalEntityFunctions *>(gGlobals->ExternalEntityFunctions.Head); k;
         k = NextRecord(k))
      n += k->EntityType == 900u;
    return n;
  };
  EXPECT_EQ(paths(), 1);
  DwgExternalEntityFunctions *kind = FindExternalFuncFromID(900);
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(FindExternalFuncFromID(203), kind);
  EXPECT_EQ(kind->TypeNameTextID, 10529u);
  EXPECT_EQ(kind->DataStructID, 203u);
  EXPECT_EQ(RegisterPathEntityFunctions(), 1);
  EXPECT_EQ(paths(), 1);
  // What a path does not provide.
  EXPECT_EQ(kind->BuildLayerName, nullptr);
  EXPECT_EQ(kind->BeginQuit, nullptr);
  EXPECT_EQ(kind->NotifyChange, nullptr);
  EXPECT_EQ(kind->GripEditFinished, nullptr);
  EXPECT_EQ(kind->UpdateInfoDialogs, nullptr);
  EXPECT_EQ(kind->JunctionExtra, nullptr);
  EXPECT_EQ(kind->GripEditStopped(0), 1);
  EXPECT_EQ(GVSlot(gGlobals, SLOT_CalculatePathExtents), reinterpret_cast<void *>(&CalculatePathExtents));
  EXPECT_EQ(GVSlot(gGlobals, SLOT_CalculateSpineUnitExtents), reinterpret_cast<void *>(&CalculateSpineUnitExtents));
}

TEST_F(PathEntityTest, HandlersRefuseOtherKindsAndNull) {
  RecordedHostText::Lines().clear();
  DwgExternalEntity *row = NewDwgExternalEntity(Model(), 901);
  void *record = ALLOCATE_RECORD(1100, 256);
  DwgExternalEntityFunctions *k = Kind();
  DwgExternalEntity *target = NewDwgExternalEntity(Model(), 900);
  sPoint point{1, 2, 3};
  double v = 0;
  struct Case {
    const char *name;
    DwgExternalEntity *entity;
    void *record;
  };
  const Case cases[] = {{"parking row", row, record}, {"null", nullptr, nullptr}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(k->Drop(c.entity), -1);
    EXPECT_EQ(k->Clone(target, c.entity, 1234), -1);
    EXPECT_EQ(k->Clone(c.entity, target, 1234), -1);
    EXPECT_EQ(k->DrawWithCallback(nullptr, nullptr, c.entity, DrawnBox::Take), -1);
    EXPECT_EQ(k->DrawExtents(c.entity, &v, &v, &v, &v, DrawnBox::Take), -1);
    EXPECT_EQ(k->DrawAtPoint(c.entity, &point, 0, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              -1);
    EXPECT_EQ(k->DrawInView(c.entity, WorldViewPtr(drawing_), nullptr, 0, 0, 0, 0, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(k->DrawWithContext(c.entity, nullptr, DrawnBox::Take), -1);
    EXPECT_EQ(k->DrawWithParent(c.entity, DrawnBox::Take), -1);
    EXPECT_EQ(k->Explode(c.entity, 0, Model(), DrawnBox::Take), -1);
    EXPECT_EQ(k->List(c.record), -1);
    EXPECT_EQ(k->GetBasePoint(c.record, &point), -1);
    EXPECT_EQ(k->Transform(c.record, nullptr), -1);
    EXPECT_EQ(k->DefineGrips(c.record, 1.0, nullptr), -1);
    EXPECT_EQ(k->MoveGrip(c.record, nullptr, &point, nullptr), -1);
    EXPECT_EQ(k->IsControlledBy(c.record, nullptr), -1);
    EXPECT_EQ(k->UpdateFromController(nullptr, c.record, nullptr, 0), -1);
  }
  EXPECT_EQ(point.x, 1.0);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
  ReleaseMemory(record, __FILE__, __LINE__);
}

TEST_F(PathEntityTest, ClonePlainHasItsOwnVehicleCloneForEditingSharesIt) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *source = DrivenPath(t);
  DwgExternalEntity *from = source->HostData.WrappingEntity;
  struct Case {
    int32_t flag;
    bool shares;
  };
  for (const Case &c : {Case{1234, false}, Case{0, false}, Case{2, true}}) {
    SCOPED_TRACE(c.flag);
    DwgExternalEntity *to = NewDwgExternalEntity(Model(), 900);
    ASSERT_EQ(Kind()->Clone(to, from, c.flag), 1);
    auto *copy = static_cast<PathHeader *>(to->MelbrinCadEntity);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->HostData.WrappingEntity, to);
    EXPECT_EQ(CountLListElements(&copy->Sections), CountLListElements(&source->Sections));
    EXPECT_EQ(CountLListElements(&copy->Points), CountLListElements(&source->Points));
    if (c.shares) {
      EXPECT_EQ(copy->SpineVehicle, source->SpineVehicle);
      EXPECT_EQ(copy->RingNext, source);
      EXPECT_EQ(source->RingNext, copy);
      EXPECT_EQ(copy->Silent, 1);
      EXPECT_EQ(copy->HostData.EditedInDrag, 1);
      EXPECT_EQ(copy->HostData.Preview, 1);
    } else {
      EXPECT_NE(copy->SpineVehicle, source->SpineVehicle);
      EXPECT_EQ(copy->RingNext, copy);
      EXPECT_EQ(copy->Silent, 0);
      EXPECT_EQ(copy->HostData.Preview, 0);
    }
    DropDwgEntity(&to->Entity);
    EXPECT_EQ(source->RingNext, source);
  }
}

// A grip move draws the path as the edited copy is drawn and lets go of the report a graph or profile
// grip chose; the move itself is the grip module's.
TEST_F(PathEntityTest, GripMoveDrawsThePathAsEditedAndLetsGoOfTheChosenReport) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  struct Case {
    uint8_t edited;
  };
  for (const Case &c : {Case{1}, Case{0}}) {
    SCOPED_TRACE(int(c.edited));
    path->HostData.EditedInDrag = c.edited;
    path->HostData.Preview = path->HostData.BeingDragged = uint8_t(!c.edited);
    path->CurrentReport = static_cast<MainReport *>(path->MainReports.Head);
    path->CurrentSubReport = path->CurrentReport ? static_cast<SubReport_Header *>(path->CurrentReport->SubReports.Head) : nullptr;
    sPoint to{1, 2, 0};
    Kind()->MoveGrip(path, nullptr, &to, nullptr);
    EXPECT_EQ(path->HostData.Preview, c.edited);
    EXPECT_EQ(path->HostData.BeingDragged, c.edited);
    EXPECT_EQ(path->CurrentReport, nullptr);
    EXPECT_EQ(path->CurrentSubReport, nullptr);
  }
  path->HostData.EditedInDrag = path->HostData.Preview = path->HostData.BeingDragged = 0;
}

TEST_F(PathEntityTest, BasePointIsTheFirstPointsFrontLocation) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t, {"far west", -1e6, 2e6, kPi});
  sPoint base{7, 7, 7};
  EXPECT_EQ(Kind()->GetBasePoint(path, &base), 1);
  const sPoint want = static_cast<PathPoint *>(path->Points.Head)->FrontPathLocationPoint;
  EXPECT_EQ(base.x, want.x);
  EXPECT_EQ(base.y, want.y);
  EXPECT_NEAR(base.x, -1e6, 20.0);
  // Without a first point nothing is written.
  PathHeader *empty = LoosePath();
  sPoint kept{7, 8, 9};
  EXPECT_EQ(Kind()->GetBasePoint(empty, &kept), 1);
  EXPECT_EQ(kept.x, 7.0);
  EXPECT_EQ(kept.y, 8.0);
  EXPECT_EQ(kept.z, 9.0);
}

TEST_F(PathEntityTest, ListingHasSevenLinesWithoutTitleAndCommentNineWithThem) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  const std::u16string number = u"Path Number: " + U16(path->HostData.ID);
  RecordedHostText::Lines().clear();
  EXPECT_EQ(Kind()->List(path), 1);
  auto lines = RecordedHostText::Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], std::u16string(22, u' ') + number);
  int32_t sections = 0, steps = 0;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) ++sections, steps += s->TotalSteps;
  const struct {
    size_t line;
    std::u16string label;
    std::u16string value;
  } expect[] = {
      {2, u"Scale: 1DU =", u""},
      {3, u"Number of Maneuvers:", U16(sections)},
      {4, u"Number of Steps :", U16(steps)},
      {5, u"Path Length:", u""},
      {6, u"Path Status:", u""},
  };
  for (const auto &e : expect) {
    SCOPED_TRACE(e.line);
    // Every label is right-aligned in 34 characters, then a blank and the value.
    EXPECT_EQ(lines[e.line].substr(34 - e.label.size(), e.label.size()), e.label);
    EXPECT_EQ(lines[e.line][34], u' ');
    if (!e.value.empty()) {
      EXPECT_EQ(lines[e.line].substr(35), e.value);
    }
  }
  // A label or value that looks like a format is shown as it stands.
  CopyTosChar(__FILE__, __LINE__, &path->HostData.Title, u"%s %n %li");
  CopyTosChar(__FILE__, __LINE__, &path->HostData.Comment, u"100%");
  RecordedHostText::Lines().clear();
  EXPECT_EQ(ListPathDetails(path), 1);
  lines = RecordedHostText::Lines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[2].substr(35), u"%s %n %li");
  EXPECT_EQ(lines[3].substr(35), u"100%");
}

TEST_F(PathEntityTest, ExtentsHoldWhatThePathDrawsAtEveryPlacement) {
  TestVehicle t = MakeTractorSemitrailer();
  const Placement placements[] = {
      {"origin", 0, 0, 0}, {"far away", 1.5e6, -2.5e6, 0.3}, {"due west", -10, 5, kPi}, {"due south", 3, 4, -kPi / 2}};
  for (const Placement &p : placements) {
    SCOPED_TRACE(p.name);
    PathHeader *path = DrivenPath(t, p);
    sPoint min{}, max{};
    const int32_t status = CalculatePathExtents(path, 0, &min, &max);
    EXPECT_EQ(status, 1);
    const DrawnBox drawn = Drawn(path);
    ASSERT_FALSE(drawn.box.Empty());
    const double size = std::max(drawn.box.maxX - drawn.box.minX, drawn.box.maxY - drawn.box.minY);
    // The sampled arcs lie inside the true box by at most 1.3e-8 of their radius.
    const double tol = 1e-7 * size + 1e-9 * std::max(std::fabs(p.x), std::fabs(p.y));
    EXPECT_NEAR(min.x, drawn.box.minX, tol);
    EXPECT_NEAR(min.y, drawn.box.minY, tol);
    EXPECT_NEAR(max.x, drawn.box.maxX, tol);
    EXPECT_NEAR(max.y, drawn.box.maxY, tol);
    EXPECT_EQ(min.z, 0.0);
    EXPECT_EQ(max.z, 0.0);
    // The same through the slot, and with one output only.
    using Fn = int32_t (*)(PathHeader *, uint32_t, sPoint *, sPoint *);
    sPoint viaSlot{};
    EXPECT_EQ(reinterpret_cast<Fn>(GVSlot(gGlobals, SLOT_CalculatePathExtents))(path, 0, nullptr, &viaSlot), 1);
    EXPECT_EQ(viaSlot.x, max.x);
    EXPECT_EQ(viaSlot.y, max.y);
    // The drawing model's extents of the entity agree.
    double bx = 0, by = 0, cx = 0, cy = 0;
    DwgEntity *entity = &path->HostData.WrappingEntity->Entity;
    ASSERT_EQ(CalcDwgEntityListExtents(entity, 1, &bx, &by, &cx, &cy), 1);
    EXPECT_NEAR(bx, min.x, tol);
    EXPECT_NEAR(by, min.y, tol);
    EXPECT_NEAR(cx, max.x, tol);
    EXPECT_NEAR(cy, max.y, tol);
    DropDwgEntity(entity);
  }
}

TEST_F(PathEntityTest, ExtentsOfNothingAreZeroAndOfNoPathOne) {
  TestVehicle t = MakeTractorSemitrailer();
  // Nothing drawn: a path that has not moved, without path graphics and reports.
  PathHeader *path = StandingPath(t);
  path->Graphics.Flags = 0;
  while (auto *r = static_cast<MainReport *>(path->MainReports.Head)) ReleaseMainReport(&r);
  sPoint min{9, 9, 9}, max{9, 9, 9};
  CalculatePathExtents(path, 0, &min, &max);
  for (double v : {min.x, min.y, min.z, max.x, max.y, max.z}) EXPECT_EQ(v, 0.0);
  min = max = sPoint{9, 9, 9};
  EXPECT_EQ(CalculatePathExtents(nullptr, 0, &min, &max), 1);
  EXPECT_EQ(min.x, 0.0);
  EXPECT_EQ(max.y, 0.0);
  EXPECT_EQ(CalculatePathExtents(path, 0, nullptr, nullptr), 1);
}

TEST_F(PathEntityTest, SpineUnitExtentsFillEveryUnit) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  const int32_t n = path->SpineVehicle->NumberOfSpines;
  ASSERT_EQ(n, 2);
  for (int32_t i = 0; i < n; ++i) units[i].BodyLength = units[i].OverallLength = units[i].WheelBase = -1.0;
  using Fn = int32_t (*)(PathHeader *);
  EXPECT_EQ(reinterpret_cast<Fn>(GVSlot(gGlobals, SLOT_CalculateSpineUnitExtents))(path), 1);
  // The semitrailer's body is 13.6 m x 2.55 m; its tri-axle group lies 7.70 m behind the kingpin.
  EXPECT_NEAR(units[1].BodyLength, 13.6, 1e-9);
  EXPECT_NEAR(units[1].BodyWidth, 2.55, 1e-9);
  for (int32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    EXPECT_GT(units[i].BodyLength, 0.0);
    EXPECT_GE(units[i].OverallLength, units[i].BodyLength);
    EXPECT_GT(units[i].WheelBase, 0.0);
  }
  EXPECT_EQ(CalculateSpineUnitExtents(nullptr), -1);
  EXPECT_EQ(CalculateSpineUnitExtents(LoosePath()), 1);
}

TEST_F(PathEntityTest, ExpandingMakesOneEntityPerDrawnPrimitiveAndOneUndoRemovesThem) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  const DrawnBox drawn = Drawn(path);
  ASSERT_GT(drawn.made, 10);
  DwgEntityDrawing *target = NewDwgDrawing(1);
  DwgEntity *model = &WorldViewPtr(target)->Entity;
  ASSERT_EQ(ExpandDwgPathIntoDwgDrawing(path, 0, 0, model), 1);
  EXPECT_EQ(CountLListElements(DwgEntityList(model)), drawn.made);
  EXPECT_EQ(CountLListElements(&target->UndoList), drawn.made);
  for (DwgEntity *e = GetFirstSubDwgEntity(model); e; e = NextRecord(e)) {
    ASSERT_NE(DwgEntityAttribsOf(e), nullptr);
    EXPECT_NE(DwgEntityAttribsOf(e)->Layer, nullptr);
  }
  EXPECT_EQ(UndoLastCommand(target), drawn.made);
  EXPECT_EQ(CountLListElements(DwgEntityList(model)), 0);
  DropDwgDrawing(&target);
  EXPECT_EQ(ExpandDwgPathIntoDwgDrawing(nullptr, 0, 0, Model()), 1);
}

// The DXF of a driven path and what the independent reader must find in it: the entity count of an
// expansion and the path's extents. Written to OSTR_PATH_DXF_DIR when set (ctest's reader check).
// A path given a vehicle takes the drawing's reports fitted to it: one report for each of the
// drawing's, and the body outline of the first lists the body of each unit, as its own spine unit, in
// the path's own copy of the vehicle.
TEST_F(PathEntityTest, AVehicledPathTakesTheDrawingsReportsFittedToItsVehicle) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = StandingPath(t);
  const DrawingSettings *settings = path->HostData.Settings;
  ASSERT_GT(CountLListElements(&settings->MainReports), 0);
  EXPECT_EQ(CountLListElements(&path->MainReports), CountLListElements(&settings->MainReports));
  ASSERT_NE(path->VehicleData, t.library) << "a drawing's path has its own copy of the vehicle";

  const SubReport_Header *body = nullptr;
  for (auto *s = static_cast<const SubReport_Header *>(static_cast<MainReport *>(path->MainReports.Head)->SubReports.Head);
       s && !body; s = NextRecord(s))
    if (SubReportKind(s) == STRUCTID_SubReport_OutlineWithLoci && s->ShapeGroupTypeID == -2) body = s;
  ASSERT_NE(body, nullptr);
  const SubReportOutlineLists *l = SubReportOutlines(body);
  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  ASSERT_EQ(OutlineIDCount(l->OutlineOMID), 2);
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const ObjectMapEntry *entry = l->Outlines[i].Entry;
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->General.ID, l->OutlineOMID[i]);
    EXPECT_EQ(entry->Header.Owner, path->VehicleData);
    EXPECT_EQ(entry->ObjectStructID, STRUCTID_ShapeGroup);
    EXPECT_EQ(l->Outlines[i].UnitIndex, i);
    EXPECT_EQ(entry->ParentOMID, units[i].UnitOMID) << "the shape group of the unit at that index";
  }
}

TEST_F(PathEntityTest, DxfOfADrivenPathForTheIndependentReader) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t, {"turned", 250.0, -120.0, 0.7});
  sPoint min{}, max{};
  CalculatePathExtents(path, 0, &min, &max);
  DwgEntityDrawing *target = NewDwgDrawing(1);
  ExpandDwgPathIntoDwgDrawing(path, 0, 0, &WorldViewPtr(target)->Entity);
  const int32_t made = CountLListElements(DwgEntityList(&WorldViewPtr(target)->Entity));
  DropDwgDrawing(&target);
  ASSERT_GT(made, 0);

  const char *dir = std::getenv("OSTR_PATH_DXF_DIR");
  const std::filesystem::path folder = dir && dir[0] ? std::filesystem::path(dir) : scratch_;
  std::filesystem::create_directories(folder);
  const std::filesystem::path dxf = folder / "driven_path.dxf";
  drawing_->DXFFormat = 2;
  ASSERT_EQ(WriteDXF(drawing_, dxf.u16string().c_str()), 1);
  std::ofstream expected(folder / "driven_path.txt");
  expected.precision(17);
  expected << "count " << made << "\nbox " << min.x << " " << min.y << " " << max.x << " " << max.y << "\n";
}

TEST_F(PathEntityTest, CloseCrossingsGiveOneWarning) {
  PathHeader *path = LoosePath();
  path->HostData.DBUnitToDwgDistanceFactor = 1e-6;  // minimum spacing 0.5 m
  const OutlineCrossingRequest request{nullptr, nullptr, 7, 3, 1, 0, nullptr};
  struct Case {
    const char *name;
    double factor, second;
    int32_t warnings;
  };
  const Case cases[] = {
      {"0.4 m apart", 1e-6, 0.4, 1},
      {"0.6 m apart", 1e-6, 0.6, 2},
      {"exactly the spacing apart", 1e-6, 0.5, 2},
      {"factor 0 counts as 1", 0.0, 400000.0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ReleaseListMemory(path->HostData.WarningSymbols.Head, nullptr, __FILE__, __LINE__);
    path->HostData.WarningSymbols = LinkedList{};
    path->HostData.DBUnitToDwgDistanceFactor = c.factor;
    const sPoint a{1e6, -1e6, 0}, b{1e6 + c.second * 0.6, -1e6 + c.second * 0.8, 0};
    EXPECT_EQ(AddOutlineCrossingWarning(&request, path, &a), 1);
    EXPECT_EQ(AddOutlineCrossingWarning(&request, path, &b), 1);
    ASSERT_EQ(CountLListElements(&path->HostData.WarningSymbols), c.warnings);
    auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head);
    EXPECT_EQ(w->Type, 0);
    EXPECT_EQ(w->TestID, 7);
    EXPECT_EQ(w->CustomID1, 3);
    EXPECT_EQ(w->Location.x, a.x);
    EXPECT_EQ(w->Location.y, a.y);
  }
}

// Counts the runs of the template sub-report, then runs it.
int32_t gSubReportRuns = 0;
void *gRealProcessSubReport = nullptr;
int32_t CountingProcessSubReport(DoFuncData *c, void *e, int32_t f, MainReport *r, SubReport_Header *o,
                                 SubReport_Header *s) {
  ++gSubReportRuns;
  using Fn = int32_t (*)(DoFuncData *, void *, int32_t, MainReport *, SubReport_Header *, SubReport_Header *);
  return reinterpret_cast<Fn>(gRealProcessSubReport)(c, e, f, r, o, s);
}

TEST_F(PathEntityTest, CrossingsOfTheBodyOutlineAreMarkedOnTheLine) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  SubReport_Header *body = gGlobals->PreviewSubReports[0];
  ASSERT_NE(body, nullptr);
  const int32_t group = body->ShapeGroupTypeID;
  const uint32_t flags = body->DiscreteOutlineFlags, drawn = body->DiscreteOutlineAttributes.ReportFlags;
  const uint8_t rebuild = body->DiscreteOutlineAttributes.Rebuild;

  // The outlines come by the envelope walk, in the start-up mode (the fast algorithm).
  gGlobals->UseNoneTrigEnvCode = 3;
  // A line across the semitrailer at the start (it lies behind the kingpin, along -x).
  sPLine line;
  line.Add(-6.0, -10.0, 0.0, 0.0, 0, nullptr);
  line.Add(-6.0, 10.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(MarkPathOutlineCrossings(path, 5, 2, 0, 0, &line, nullptr), 1);
  const int32_t warnings = CountLListElements(&path->HostData.WarningSymbols);
  EXPECT_GE(warnings, 2);
  for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
    EXPECT_EQ(w->Type, 0);
    EXPECT_EQ(w->TestID, 5);
    EXPECT_EQ(w->CustomID1, 2);
    EXPECT_NEAR(w->Location.x, -6.0, 1e-9);
    // On a side of the semitrailer (2.55 m wide), which has barely begun to swing.
    EXPECT_NEAR(std::fabs(w->Location.y), 2.55 / 2, 0.01);
  }
  // A second run finds every crossing already marked.
  EXPECT_EQ(MarkPathOutlineCrossings(path, 5, 2, 0, 0, &line, nullptr), 1);
  EXPECT_EQ(CountLListElements(&path->HostData.WarningSymbols), warnings);
  // The template and the silent byte are as they were.
  EXPECT_EQ(body->ShapeGroupTypeID, group);
  EXPECT_EQ(body->DiscreteOutlineFlags, flags);
  EXPECT_EQ(body->DiscreteOutlineAttributes.ReportFlags, drawn);
  EXPECT_EQ(body->DiscreteOutlineAttributes.Rebuild, rebuild);
  EXPECT_EQ(path->Silent, 0);

  // A line of no vertices and no corridor change nothing.
  sPLine empty;
  EXPECT_EQ(MarkPathOutlineCrossings(path, 5, 2, 1, 0, &empty, nullptr), 1);
  EXPECT_EQ(MarkPathOutlineCrossings(path, 5, 2, 1, 0, nullptr, nullptr), 1);
  EXPECT_EQ(CountLListElements(&path->HostData.WarningSymbols), warnings);
  line.Drop();
}

// A corridor's kerbs (code indexes 1 and 2) crossed by the body outline give the same warnings as the
// line alone; its other feature lines, and kerbs clear of the vehicle, give none.
TEST_F(PathEntityTest, CrossingsOfACorridorsKerbsAreMarked) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = DrivenPath(t);
  gGlobals->UseNoneTrigEnvCode = 3;
  auto across = [](double x) {
    DwgEntityPLine *line = corridor_memory::NewPolyline();
    line->PLine.Add(x, -10.0, 0.0, 0.0, 0, nullptr);
    line->PLine.Add(x, 10.0, 0.0, 0.0, 0, nullptr);
    return line;
  };
  struct Case {
    const char *name;
    int32_t code;
    double x;
    bool warned;
  };
  const Case cases[] = {{"a near-side kerb across the semitrailer", 1, -6.0, true},
                        {"an off-side kerb across it", 2, -6.0, true},
                        {"a centre line across it", 0, -6.0, false},
                        {"a lane separator across it", 4, -6.0, false},
                        {"a kerb clear of the vehicle's start", 1, -60.0, false}};
  for (const Case &c : cases) {
    DropWarningSymbolList(&path->HostData.WarningSymbols);
    cCorridorData corridor;
    cBaseLine *b = corridor.AddBaseLine(nullptr, across(-200.0), -1, 0.0, 1.0);
    ASSERT_NE(b, nullptr);
    b->AddFeatureLine(c.code, across(c.x));
    EXPECT_EQ(MarkPathOutlineCrossings(path, 9, 4, 0, 0, nullptr, &corridor), 1);
    const int32_t warnings = CountLListElements(&path->HostData.WarningSymbols);
    EXPECT_EQ(warnings >= 2, c.warned) << c.name << " " << warnings;
    for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
      EXPECT_EQ(w->TestID, 9);
      EXPECT_NEAR(w->Location.x, c.x, 1e-9) << c.name;
    }
  }
}

// A vertical-clearance path marks "Vehicle Grounded" (test 23) where the body outline cuts the ground
// profile: a bump higher than the bus's ground clearance does, a level profile does not.
TEST_F(PathEntityTest, AProfileCuttingTheBodyGroundsTheVehicle) {
  TestVehicle t = MakeBus();
  gGlobals->UseNoneTrigEnvCode = 3;
  for (double height : {0.0, 1.5}) {
    PathHeader *path = nullptr;
    ASSERT_EQ(CreatePath(0, 0, 1.0, 1, drawing_, &path), 1);
    ASSERT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
    Wrap(path);
    LinkedList line{};
    for (double x = 0.0; x <= 40.0; x += 0.5) {
      auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
      f->Point = sPoint{x, std::fabs(x - 20.0) < 1.0 ? height * (1.0 - std::fabs(x - 20.0)) : 0.0, 0.0};
      AddToLList(f, &line);
    }
    auto *first = static_cast<FollowPts *>(line.Head), *last = static_cast<FollowPts *>(line.Tail);
    path->VerticalClearance = 1;
    ASSERT_EQ(PlacePathOnPickedLine(path, first, 0, 0), 1);
    EXPECT_EQ(VerticalClearancePointList(&path, nullptr, first, last, nullptr, nullptr), 1);
    int32_t grounded = 0;
    for (auto *w = static_cast<WarningSymbol *>(path->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      grounded += w->TestID == 23;
    if (height > 0.0) {
      EXPECT_GT(grounded, 0);
    } else {
      EXPECT_EQ(grounded, 0);
    }
    ReleaseListMemory(line.Head, nullptr, __FILE__, __LINE__);
  }
}

TEST_F(PathEntityTest, ConsecutiveSectionsOfOneDirectionRunOnce) {
  TestVehicle t = MakeTractorSemitrailer();
  // Only the directions of the sections matter here: they are made without steps.
  PathHeader *path = StandingPath(t);
  gRealProcessSubReport = GVSlot(gGlobals, SLOT_ProcessSubReport);
  GVSlot(gGlobals, SLOT_ProcessSubReport) = reinterpret_cast<void *>(&CountingProcessSubReport);
  sPLine line;
  line.Add(-6.0, -10.0, 0.0, 0.0, 0, nullptr);
  line.Add(-6.0, 10.0, 0.0, 0.0, 0, nullptr);
  struct Case {
    std::vector<int32_t> directions;
    int32_t runs;
  };
  const Case cases[] = {{{0}, 1}, {{0, 0, 0}, 1}, {{0, 1, 1}, 2}, {{0, 0, 1, 1, 0}, 3}, {{1, 0, 1, 1}, 3},
                        {{}, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.runs);
    while (path->Sections.Head) ReleasePathSection(static_cast<PathSection *>(path->Sections.Head));
    for (int32_t d : c.directions) CreatePathSection(path, static_cast<PathSection *>(path->Sections.Tail), nullptr)->Direction = d;
    gSubReportRuns = 0;
    EXPECT_EQ(MarkPathOutlineCrossings(path, 1, 1, 0, 1, &line, nullptr), 1);
    EXPECT_EQ(gSubReportRuns, c.runs);
  }
  GVSlot(gGlobals, SLOT_ProcessSubReport) = gRealProcessSubReport;
  line.Drop();
}

}  // namespace
