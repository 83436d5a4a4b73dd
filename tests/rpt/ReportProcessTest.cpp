// Report processing and path graphics: draw levels, the section range while dragging, the path's own
// graphics item by item (told apart by their colours), the drag marker, overturn grip lines against
// lines worked out here, ranks of sub-reports, outline caches kept and rebuilt, and the built-in preview
// reports chosen by their flag words.
#include "ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_SHAPEGRP.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_REPHNDLR.h"
#include "rpt/RPT_drawAtbs.h"

#include <cmath>
#include <functional>
#include <set>
#include <vector>

namespace {

// Colours of the path-graphics items, one each.
constexpr int32_t kPathColour = 0x01, kErroredColour = 0x02, kTowColour = 0x03, kSectionColour = 0x04,
                  kModelColour = 0x05, kNoseColour = 0x06, kDiscreteColour = 0x07;

// The sub-report and rank current at each primitive.
struct Drawn {
  SubReport_Header *subReport;
  int32_t rank;
};
std::vector<Drawn> &DrawnSubReports() {
  static std::vector<Drawn> drawn;
  return drawn;
}
int32_t RecordWithSubReport(DoFuncData *c) {
  DrawnSubReports().push_back({c->SubReport, c->SubReportRank});
  return RecordPrimitive(c);
}

class ReportProcess : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    DrawnSubReports().clear();
    context->Callback = RecordWithSubReport;
    gGlobals->TowLineSwitch = 1;  // as the start-up sets it
  }
  void TearDown() override {
    EmptyMainReport(&gGlobals->PreviewReport);
    for (SubReport_Header *&p : gGlobals->PreviewSubReports) p = nullptr;
    ReportPathTest::TearDown();
  }
  // Colours every path-graphics record and switches the path graphics on (Flags bit 0); drawn lists
  // the records whose ReportFlags get bit 0.
  static void Graphics(PathHeader *path, std::initializer_list<ReportAttribDetails PathGraphicDetails::*> drawn) {
    PathGraphicDetails &g = path->Graphics;
    const std::pair<ReportAttribDetails PathGraphicDetails::*, int32_t> colours[] = {
        {&PathGraphicDetails::PathAttributes, kPathColour},       {&PathGraphicDetails::ErroredPathAttributes, kErroredColour},
        {&PathGraphicDetails::TowLineAttributes, kTowColour},     {&PathGraphicDetails::SectionMarkerAttributes, kSectionColour},
        {&PathGraphicDetails::ModelMarkerAttributes, kModelColour}, {&PathGraphicDetails::NoseAttributes, kNoseColour},
    };
    for (auto [member, colour] : colours) {
      (g.*member).Attribute[0].Colour = (g.*member).Attribute[1].Colour = colour;
      (g.*member).ReportFlags = 0;
    }
    for (auto member : drawn) (g.*member).ReportFlags |= 1;
    g.Flags = 1;
  }
  int32_t Draw(PathHeader *path) {
    RecordedPrimitives().clear();
    DrawnSubReports().clear();
    context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
    context->CurrentObject = path;
    return ProcessReports(context.get());
  }
  static std::multiset<int32_t> Colours() {
    std::multiset<int32_t> out;
    for (const RecordedPrimitive &p : RecordedPrimitives()) out.insert(p.colour);
    return out;
  }
  static MainReport *AddReport(PathHeader *path) {
    auto *r = static_cast<MainReport *>(AllocateMemory(STRUCTID_MainReport, int32_t(sizeof(MainReport)), __FILE__, __LINE__));
    r->Flags = 1;
    AddToLList(r, &path->MainReports);
    return r;
  }
  // A shown sub-report drawn at the start of the path in the discrete colour.
  static SubReport_Header *AddShown(MainReport *report, int32_t kind, int32_t shapeGroupType, uint32_t positions = 0x100) {
    SubReport_Header *s = CreateSubReport(report, kind, shapeGroupType);
    s->Flags = 1;
    s->DiscreteOutlineFlags = positions;
    s->DiscreteOutlineAttributes.ReportFlags = 1;
    s->DiscreteOutlineAttributes.Attribute[0].Colour = s->DiscreteOutlineAttributes.Attribute[1].Colour = kDiscreteColour;
    return s;
  }
};

TEST_F(ReportProcess, PathLineOnlyWhenNothingElseIsDrawn) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[1], {{0, 3}, {0, 2}}, 1.0);
  // Nothing drawn and the graphics switched off: the bare path line through every point.
  Graphics(path, {});
  path->Graphics.Flags = 0;
  EXPECT_EQ(CountPathDrawnItems(path), 0);
  ASSERT_EQ(Draw(path), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 1u);
  EXPECT_EQ(RecordedPrimitives()[0].colour, kPathColour);
  EXPECT_EQ(RecordedPrimitives()[0].points.size(), 6u);
  EXPECT_EQ(path->Graphics.PathAttributes.ReportFlags, 0u);  // put back
  EXPECT_EQ(context->PathGraphicsMark, 0);
}

TEST_F(ReportProcess, PathGraphicsItemByItem) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[2], {{0, 3}, {0, 3, 1}}, 1.0);
  path->SpineVehicle->SpineVehicleCapability |= 1;
  Graphics(path, {&PathGraphicDetails::PathAttributes, &PathGraphicDetails::ErroredPathAttributes,
                  &PathGraphicDetails::TowLineAttributes, &PathGraphicDetails::SectionMarkerAttributes,
                  &PathGraphicDetails::ModelMarkerAttributes, &PathGraphicDetails::NoseAttributes});
  ASSERT_EQ(Draw(path), 1);
  std::multiset<int32_t> c = Colours();
  EXPECT_EQ(c.count(kPathColour), 1u);
  EXPECT_EQ(c.count(kErroredColour), 0u);
  EXPECT_GT(c.count(kTowColour), 0u);
  EXPECT_GT(c.count(kSectionColour), 0u);
  EXPECT_GT(c.count(kModelColour), 0u);  // the second section opens a second model
  EXPECT_GT(c.count(kNoseColour), 0u);
  const size_t sectionMarkers = c.count(kSectionColour);

  // An error bit on the last point: the errored line instead of the tow line; markers and nose stay.
  Last(path)->StatusFlags |= 4;
  ASSERT_EQ(Draw(path), 1);
  c = Colours();
  EXPECT_EQ(c.count(kErroredColour), 1u);
  EXPECT_EQ(c.count(kTowColour), 0u);
  EXPECT_EQ(c.count(kSectionColour), sectionMarkers);
  EXPECT_GT(c.count(kModelColour), 0u);
  EXPECT_GT(c.count(kNoseColour), 0u);
  Last(path)->StatusFlags = 0;

  // Section markers are left out while the path is dragged; model markers are drawn.
  path->HostData.BeingDragged = 1;
  ASSERT_EQ(Draw(path), 1);
  c = Colours();
  EXPECT_EQ(c.count(kSectionColour), 0u);
  EXPECT_GT(c.count(kModelColour), 0u);
  path->HostData.BeingDragged = 0;

  // Draw level from the block: 0 draws nothing; 127 everything.
  ASSERT_EQ(Draw(path), 1);
  c = Colours();
  context->UseGlobalDrawLevel = 1;
  gGlobals->GlobalDrawLevel = 0;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  gGlobals->GlobalDrawLevel = 127;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(Colours(), c);
  // Level 1 alone: the path line, no tow line, markers or nose.
  gGlobals->GlobalDrawLevel = 1;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(Colours(), (std::multiset<int32_t>{kPathColour}));
  context->UseGlobalDrawLevel = 0;

  // The stop flag ends the walk with 0.
  StopRecordingAfter() = 1;
  EXPECT_EQ(Draw(path), 0);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
}

TEST_F(ReportProcess, DragMarkerAloneInItsColour) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[3], {{0, 3}}, 1.0);
  Graphics(path, {&PathGraphicDetails::PathAttributes, &PathGraphicDetails::NoseAttributes});
  path->DragMarkerLocation = PathPointUnits(Last(path))[0].Point;
  const std::pair<int32_t, int32_t> cases[] = {{1, 0xFFFF00}, {2, 0xFF00FF}, {3, 0x0000FF}, {4, 0x0000FF}};
  for (auto [kind, colour] : cases) {
    path->DragMarkerKind = kind;
    ASSERT_EQ(Draw(path), 1);
    ASSERT_FALSE(RecordedPrimitives().empty()) << kind;
    for (const RecordedPrimitive &p : RecordedPrimitives()) EXPECT_EQ(p.colour, colour) << kind;
  }
  path->DragMarkerKind = 0;
}

// Overturn grip lines: the line of the vehicle's length along the grip-line angle and, with a sideways
// distance, the same line moved by it at the angle less pi/2 (the side negated by 32, the forward
// request negated without it).
TEST_F(ReportProcess, OverturnGripLines) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[1], {{0, 2}}, 1.0);
  PathSection *s = SectionAt(path, 0);
  context->CurrentObject = path;
  const double length = path->SpineVehicle->OverallLength;
  struct Case {
    uint32_t flags;
    double side, forward;
    int32_t lines;
    double movedBy;  // of the second line, at the angle less pi/2
  };
  const Case cases[] = {
      {8, 0.0, 0.0, 1, 0.0},  {8, 2.0, 0.0, 2, 2.0},  {8 | 32, 2.0, 0.0, 2, -2.0},
      {4, 0.0, 3.0, 2, -3.0}, {4 | 32, 0.0, 3.0, 2, 3.0},
  };
  const sPoint grip{1.0e6 + 3.0, -2.0e6 + 1.0, 0.0};
  const double angle = 2.5;
  for (const Case &c : cases) {
    s->RequestedDriveFlags = c.flags;
    s->RequestedSideOverturnGripPoint = s->RequestedForwardOverturnGripPoint = grip;
    s->RequestedSideOverturnGripLineAngle = s->RequestedForwardOverturnGripLineAngle = angle;
    s->RequestedSideOverturnInDU = c.side;
    s->RequestedForwardOverturnInDU = c.forward;
    RecordedPrimitives().clear();
    ASSERT_EQ(DrawPathOverturnGripLines(context.get()), 1);
    ASSERT_EQ(int32_t(RecordedPrimitives().size()), c.lines) << c.flags;
    const std::vector<sPoint> &first = RecordedPrimitives()[0].points;
    ASSERT_EQ(first.size(), 2u);
    EXPECT_NEAR(first[0].x, grip.x, 1e-9);
    EXPECT_NEAR(first[1].x, grip.x + length * std::cos(angle), 1e-9);
    EXPECT_NEAR(first[1].y, grip.y + length * std::sin(angle), 1e-9);
    if (c.lines == 2) {
      const std::vector<sPoint> &second = RecordedPrimitives()[1].points;
      const double side = angle - kPi / 2.0;
      EXPECT_NEAR(second[0].x, grip.x + c.movedBy * std::cos(side), 1e-9) << c.flags;
      EXPECT_NEAR(second[0].y, grip.y + c.movedBy * std::sin(side), 1e-9) << c.flags;
      EXPECT_NEAR(second[1].x - second[0].x, first[1].x - first[0].x, 1e-9);
      EXPECT_NEAR(second[1].y - second[0].y, first[1].y - first[0].y, 1e-9);
    }
  }
  // Through the path graphics: tow-line flags 0x300 draw the outline at the end and the grip lines.
  path->SpineVehicle->SpineVehicleCapability |= 1;
  Graphics(path, {&PathGraphicDetails::TowLineAttributes});
  path->Graphics.TowLineAttributes.ReportFlags |= 0x300;
  s->RequestedDriveFlags = 8;
  s->RequestedSideOverturnInDU = 0.0;
  ASSERT_EQ(Draw(path), 1);
  int32_t twoPointLines = 0, others = 0;
  for (const RecordedPrimitive &p : RecordedPrimitives()) {
    if (p.colour != kTowColour) continue;
    const bool grip = p.points.size() == 2 && std::fabs(p.points[0].x - 1.0e6 - 3.0) < 1e-9;
    twoPointLines += grip;
    others += !grip;
  }
  EXPECT_EQ(twoPointLines, 1);
  EXPECT_GT(others, 0);
}

// While dragging only the current drag section and the one after it are drawn.
TEST_F(ReportProcess, SectionRangeWhileDragging) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[4], {{0, 2}, {0, 2}, {0, 2}, {0, 2}, {0, 2}}, 1.0);
  Graphics(path, {&PathGraphicDetails::PathAttributes});
  path->HostData.BeingDragged = 1;
  struct Case {
    int32_t current;
    int32_t end;                 // -1 none
    int32_t firstPoint, points;  // the path line
  };
  const Case cases[] = {{1, 3, 2, 5}, {4, -1, 8, 3}, {0, 2, 0, 5}};
  for (const Case &c : cases) {
    path->CurrentDragSection = SectionAt(path, c.current);
    ASSERT_EQ(Draw(path), 1);
    EXPECT_EQ(context->SectionRangeStart, SectionAt(path, c.current));
    EXPECT_EQ(context->SectionRangeEnd, c.end < 0 ? nullptr : SectionAt(path, c.end));
    ASSERT_EQ(RecordedPrimitives().size(), 1u);
    const std::vector<sPoint> &line = RecordedPrimitives()[0].points;
    ASSERT_EQ(int32_t(line.size()), c.points);
    EXPECT_NEAR(line[0].x, PointAt(path, c.firstPoint)->FrontPathLocationPoint.x, 1e-9);
    EXPECT_EQ(path->CurrentDragSection, SectionAt(path, c.current));  // kept between draws
  }
  // A drag section not among the path's sections draws nothing.
  PathSection stranger{};
  path->CurrentDragSection = &stranger;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
  // Outside a drag the current drag section is cleared.
  path->HostData.BeingDragged = 0;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(path->CurrentDragSection, nullptr);
  EXPECT_EQ(context->SectionRangeStart, SectionAt(path, 0));
}

TEST_F(ReportProcess, GripsOnlyInADragTool) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 2}}, 1.0);
  Graphics(path, {&PathGraphicDetails::PathAttributes});
  path->HostData.EditedInDrag = 1;
  path->HostData.GripsOnly = 1;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());  // the path has no grips defined
  path->HostData.GripsOnly = 0;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
}

TEST_F(ReportProcess, DrawOrderValuesAndRanks) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 2}}, 1.0);
  MainReport *report = AddReport(path);
  struct Case {
    int32_t kind, shapeGroupType, value;
  };
  const Case values[] = {
      {506, -2, -10900}, {506, -8, -11200}, {507, -23, -11600}, {506, -1, -10100}, {506, 7, -15007},
      {508, 0, -600},    {509, 0, -500},    {510, 0, -200},     {511, 0, -300},    {512, 0, -100},
      {513, 0, -400},    {514, 0, -700},    {515, 0, -800},     {516, 0, -850},    {517, 0, -550},
  };
  for (const Case &c : values) {
    SubReport_Header *s = CreateSubReport(report, c.kind, c.shapeGroupType);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(GetSubReportDrawOrderValue(s), c.value) << c.kind << " " << c.shapeGroupType;
    RemoveFromList(s);
    ReleaseSubReport(&s);
  }
  // Ranks count the shown sub-reports of higher value: symbols (-500) above the body outline (-10900)
  // above the outline -8 (-11200), which the car has no group for and so draws nothing; a hidden one
  // does not count.
  SubReport_Header *body = AddShown(report, 506, -2);
  AddShown(report, 507, -8);
  SubReport_Header *symbols = AddShown(report, 509, 0, 0x200);
  AddShown(report, 512, 0)->Flags = 0;
  ASSERT_EQ(Draw(path), 1);
  std::set<std::pair<SubReport_Header *, int32_t>> ranks;
  for (const Drawn &d : DrawnSubReports())
    if (d.subReport) ranks.insert({d.subReport, d.rank});
  EXPECT_EQ(ranks, (std::set<std::pair<SubReport_Header *, int32_t>>{{body, 1}, {symbols, 0}}));
  // A hidden main report draws nothing of its sub-reports.
  report->Flags = 0;
  ASSERT_EQ(Draw(path), 1);
  for (const Drawn &d : DrawnSubReports()) EXPECT_EQ(d.subReport, nullptr);
}

// A sub-report handed over without its main report (the slot allows it: a hidden report is then not
// asked about) draws as it does with one, ranked first.
TEST_F(ReportProcess, ASubReportWithoutItsMainReport) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[2], {{0, 2}}, 1.0);
  MainReport *report = AddReport(path);
  SubReport_Header *body = AddShown(report, 506, -2);
  auto drawn = [&](MainReport *owner) {
    RecordedPrimitives().clear();
    DrawnSubReports().clear();
    context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
    context->CurrentObject = path;
    context->DrawLevel = 127;
    EXPECT_EQ(ProcessSubReport(context.get(), nullptr, 1, owner, nullptr, body), 1);
    std::vector<sPoint> points = DrawnPoints();
    for (const Drawn &d : DrawnSubReports()) EXPECT_EQ(d.rank, 0);
    ReleaseReportMemory(context.get());
    return points;
  };
  const std::vector<sPoint> with = drawn(report);
  ASSERT_FALSE(with.empty());
  const std::vector<sPoint> without = drawn(nullptr);
  ASSERT_EQ(without.size(), with.size());
  for (size_t i = 0; i < with.size(); ++i) EXPECT_LT(Dist(with[i], without[i]), 1e-12);
}

// Outline caches: a second draw reuses them (the loci are rebuilt every time); a new library change
// counter, other option flags or the no-reuse switch rebuild them.
TEST_F(ReportProcess, OutlineCachesKeptAndRebuilt) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[2], {{0, 4}}, 1.0);
  MainReport *report = AddReport(path);
  SubReport_Header *body = AddShown(report, 506, -2);
  SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
  e->LociAttributes.ReportFlags = 1;
  constexpr int32_t kMark = -77;
  ASSERT_EQ(Draw(path), 1);
  const std::vector<RecordedPrimitive> first = RecordedPrimitives();
  ASSERT_FALSE(first.empty());
  ShapeOutlines *discrete = body->DiscreteOutlineAttributes.Outlines;
  ASSERT_NE(discrete, nullptr);
  ASSERT_NE(e->LociAttributes.Outlines, nullptr);
  auto mark = [&] {
    body->DiscreteOutlineAttributes.Outlines->MaxVertexCount = kMark;
    e->LociAttributes.Outlines->MaxVertexCount = kMark;
  };
  mark();
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(body->DiscreteOutlineAttributes.Outlines->MaxVertexCount, kMark);
  EXPECT_NE(e->LociAttributes.Outlines->MaxVertexCount, kMark);
  ASSERT_EQ(RecordedPrimitives().size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(RecordedPrimitives()[i].points.size(), first[i].points.size());

  struct Change {
    const char *what;
    std::function<void()> apply, undo;
  };
  const Change changes[] = {
      {"library", [&] { ++path->VehicleData->CurrentIDCounter; }, [] {}},
      {"options", [&] { body->DiscreteOutlineFlags |= 2; }, [&] { body->DiscreteOutlineFlags &= ~2u; }},
      {"no reuse", [&] { context->NoOutlineReuse = 1; }, [&] { context->NoOutlineReuse = 0; }},
  };
  for (const Change &c : changes) {
    mark();
    c.apply();
    ASSERT_EQ(Draw(path), 1);
    EXPECT_NE(body->DiscreteOutlineAttributes.Outlines->MaxVertexCount, kMark) << c.what;
    c.undo();
  }
}

// The built-in preview reports, chosen by the flag words of the path (else of the block).
TEST_F(ReportProcess, BuiltInPreviewReports) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[1], {{0, 3}}, 1.0);
  Graphics(path, {&PathGraphicDetails::PathAttributes});
  MainReport *preview = &gGlobals->PreviewReport;
  InitialiseEmbeddedMainReport(preview);
  preview->Flags = 1;
  SubReport_Header *body = AddShown(preview, 506, -2);
  SubReport_Header *chassis = AddShown(preview, 508, 0);
  SubReport_Header *profile = AddShown(preview, 511, 0, 64);
  reinterpret_cast<SubReport_Profile *>(profile)->DisplayFlags = 1;  // the vehicle profile with its dimensions
  reinterpret_cast<SubReport_Profile *>(profile)->DimentionTextHeight = 300000;
  reinterpret_cast<SubReport_Profile *>(profile)->DetailsTextHeight = 500000;
  gGlobals->PreviewSubReports[0] = body;
  gGlobals->PreviewSubReports[2] = chassis;
  gGlobals->PreviewSubReports[14] = profile;
  path->HostData.Preview = 1;
  auto drawnSet = [] {
    std::set<SubReport_Header *> out;
    for (const Drawn &d : DrawnSubReports()) out.insert(d.subReport);
    return out;
  };
  struct Case {
    uint32_t path1, path2, block1, block2;
    std::set<SubReport_Header *> drawn;  // null: the path graphics
  };
  const Case cases[] = {
      {0, 0, 0x1, 0, {body, nullptr}},                      // the block's words
      {0x4, 0, 0x1, 0, {chassis, nullptr}},                  // the path's own words
      {0x4005, 0, 0, 0, {profile, nullptr}},                 // 0x4000: the profile alone
      {0x4000, 0x2, 0, 0, {profile, nullptr}},               // and again, simplified
      {0x1, 0x1, 0, 0, {body, nullptr}},                     // word 2 0x1: the path graphics first
  };
  for (const Case &c : cases) {
    path->PreviewFlags[0] = c.path1;
    path->PreviewFlags[1] = c.path2;
    gGlobals->PreviewReportFlags[0] = c.block1;
    gGlobals->PreviewReportFlags[1] = c.block2;
    ASSERT_EQ(Draw(path), 1);
    EXPECT_EQ(drawnSet(), c.drawn) << c.path1 << " " << c.block1;

    EXPECT_EQ(reinterpret_cast<SubReport_Profile *>(profile)->DisplayFlags, 1);
  }
  // A drag marker or the reports-suppressed byte leaves only the whiskers and the path graphics.
  path->PreviewFlags[0] = 0x7;
  path->ReportsSuppressed = 1;
  path->HostData.EditedInDrag = 1;  // kept inside a drag tool
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(drawnSet(), (std::set<SubReport_Header *>{nullptr}));
  path->ReportsSuppressed = 0;
  path->HostData.EditedInDrag = 0;
  path->DragMarkerKind = 1;
  path->DragMarkerLocation = PathPointUnits(Last(path))[0].Point;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(drawnSet(), (std::set<SubReport_Header *>{nullptr}));
  path->DragMarkerKind = 0;
  // Outside a drag tool the reports-suppressed byte is cleared.
  path->ReportsSuppressed = 1;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(path->ReportsSuppressed, 0);
  // What the body outline's call changes (its discrete flags, the preview clearance as its first
  // envelope offset) is put back also when the walk is stopped in the middle.
  SubReportEnvelopes *e = SubReportEnvelopeDetails(body);
  const uint32_t discrete = body->DiscreteOutlineFlags, offsetFlags = e->EnvelopeOffset1Attributes.ReportFlags;
  const int32_t offset = e->EnvelopeOffset1;
  gGlobals->PreviewClearanceOffset = 500000;
  path->PreviewFlags[0] = 0x1;
  StopRecordingAfter() = 1;
  EXPECT_EQ(Draw(path), 0);
  EXPECT_EQ(body->DiscreteOutlineFlags, discrete);
  EXPECT_EQ(e->EnvelopeOffset1Attributes.ReportFlags, offsetFlags);
  EXPECT_EQ(e->EnvelopeOffset1, offset);
  gGlobals->PreviewClearanceOffset = 0;
}

}  // namespace

namespace {

// The shape-group entries below a library unit, in order.
std::vector<ObjectMapEntry *> UnitShapeGroups(const TestVehicle &t, int32_t unit) {
  std::vector<ObjectMapEntry *> out;
  ObjectMapEntry *u = t.Entry(unit);
  for (ObjectMapEntry *g = GetNextOrderedChild(t.library, u, 1, STRUCTID_ShapeGroup, nullptr); g;
       g = GetNextOrderedChild(t.library, u, 1, STRUCTID_ShapeGroup, g))
    out.push_back(g);
  return out;
}
// The resolved array as (entry, unit index) pairs.
std::vector<std::pair<ObjectMapEntry *, int32_t>> Resolved(const OutlineShapeGroup *array) {
  std::vector<std::pair<ObjectMapEntry *, int32_t>> out;
  for (int32_t i = 0; array[i].Entry; ++i) out.push_back({array[i].Entry, array[i].UnitIndex});
  return out;
}

// Shape groups resolved per library unit: a drawbar trailer's two spine units take its groups once (at
// the later one); without ids a -2 sub-report takes the -13 groups as its detailed outline, and a unit
// with only one of the two kinds uses it for both.
TEST_F(ReportProcess, ShapeGroupsResolvedOncePerLibraryUnit) {
  TestVehicle t = MakeDrawbarCombination();
  ObjectMapEntry *detailed = HangRow(t, t.units[0], GetDefaultShapeGroup(t.library, -13), 0, 0);
  ASSERT_NE(detailed, nullptr);
  PathHeader *path = MakeRunPath(t, kPlacements[1], {{0, 2}}, 1.0);
  ASSERT_EQ(PathUnitCount(path), 3);  // truck, drawbar, trailer
  MainReport *report = AddReport(path);
  SubReport_Header *body = AddShown(report, 506, -2);
  ASSERT_EQ(Draw(path), 1);
  const std::vector<ObjectMapEntry *> truck = UnitShapeGroups(t, t.units[0]), trailer = UnitShapeGroups(t, t.units[1]);
  ASSERT_EQ(truck.size(), 2u);
  ASSERT_EQ(trailer.size(), 1u);
  ObjectMapEntry *truckBody = truck[0] == detailed ? truck[1] : truck[0];
  const SubReportOutlineLists *lists = SubReportOutlines(body);
  using Pairs = std::vector<std::pair<ObjectMapEntry *, int32_t>>;
  EXPECT_EQ(Resolved(lists->Outlines), (Pairs{{trailer[0], 2}, {truckBody, 0}}));
  EXPECT_EQ(Resolved(lists->DetailedOutlines), (Pairs{{trailer[0], 2}, {detailed, 0}}));

  // Named ids: only those groups, none copied across; the body's higher ZOrder ranks it first among
  // equal values.
  SubReport_Header *named = AddShown(report, 506, -2);
  SubReportOutlines(named)->OutlineOMID[0] = truckBody->General.ID;
  static_cast<ShapeGroup *>(truckBody->Object)->ZOrder = 5;
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(Resolved(SubReportOutlines(named)->Outlines), (Pairs{{truckBody, 0}}));
  EXPECT_TRUE(Resolved(SubReportOutlines(named)->DetailedOutlines).empty());
  EXPECT_EQ(GetSubReportShapeGroupOrder(context.get(), named), 5);
  EXPECT_EQ(GetSubReportShapeGroupOrder(context.get(), body), 0);
  std::set<std::pair<SubReport_Header *, int32_t>> ranks;
  for (const Drawn &d : DrawnSubReports())
    if (d.subReport) ranks.insert({d.subReport, d.rank});
  EXPECT_EQ(ranks, (std::set<std::pair<SubReport_Header *, int32_t>>{{named, 0}, {body, 1}}));
}

// Spaced outlines with SpacedOutlineFlags bit value 64 are spaced NominalDistance thousandths of the
// vehicle's overall length apart: 500 on a 12,000,000 vehicle gives 6,000,000.
TEST_F(ReportProcess, SpacedByTheVehicleLength) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 24}}, 1.0e6);
  path->SpineVehicle->OverallLength = 12.0e6;
  MainReport *report = AddReport(path);
  SubReport_Header *symbols = CreateSubReport(report, 509, 0);
  symbols->Flags = 1;
  symbols->SpacedOutlineFlags = 64;
  symbols->SpacedOutlineNominalDistance = 500;
  symbols->SpacedOutlineAttributes.ReportFlags = 1;
  ASSERT_EQ(Draw(path), 1);
  std::vector<sPoint> firsts;
  for (const RecordedPrimitive &p : RecordedPrimitives())
    if (!p.points.empty()) firsts.push_back(p.points[0]);
  ASSERT_EQ(firsts.size() % 4, 0u);  // at 24, 18, 12 and 6 million, walking back
  ASSERT_FALSE(firsts.empty());
  const size_t each = firsts.size() / 4;
  for (size_t i = each; i < firsts.size(); ++i) {
    EXPECT_NEAR(firsts[i - each].x - firsts[i].x, 6.0e6, 1e-3) << i;
    EXPECT_NEAR(firsts[i - each].y - firsts[i].y, 0.0, 1e-3) << i;
  }
}

}  // namespace

namespace {

// The outline hook hands a dragged path to the user-interface service (absent here: -11) with the
// outline value marked for the call and put back after; 0 or 1234 draw as usual.
TEST_F(ReportProcess, OutlineHookWhileDragged) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 2}}, 1.0);
  Graphics(path, {&PathGraphicDetails::PathAttributes});
  path->HostData.BeingDragged = 1;
  gGlobals->OutlineHook = 1;
  path->OutlineValue = 5;
  EXPECT_EQ(Draw(path), -11);
  EXPECT_TRUE(RecordedPrimitives().empty());
  EXPECT_EQ(path->OutlineValue, 5);
  for (int16_t value : {int16_t(0), int16_t(1234)}) {
    path->OutlineValue = value;
    EXPECT_EQ(Draw(path), 1);
    EXPECT_EQ(RecordedPrimitives().size(), 1u);
  }
  gGlobals->OutlineHook = 0;
  path->OutlineValue = 5;
  EXPECT_EQ(Draw(path), 1);
  EXPECT_EQ(RecordedPrimitives().size(), 1u);
}

}  // namespace

// Labels are kept apart within one report only: the walker empties the context's placed labels after
// each sub-report it draws (a list left behind would push the next report's labels away, and leak).
TEST_F(ReportProcess, PlacedLabelsEmptiedAfterEachReport) {
  TestVehicle t = MakeCar();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 2}}, 1.0);
  AddShown(AddReport(path), 506, -2);
  auto *box = static_cast<TextBox *>(AllocateMemory(STRUCTID_TextBox, int32_t(sizeof(TextBox)), __FILE__, __LINE__));
  AddToLList(box, &context->PlacedLabels);
  ASSERT_EQ(Draw(path), 1);
  EXPECT_EQ(context->PlacedLabels.Head, nullptr);
  EXPECT_EQ(CountLListElements(&context->PlacedLabels), 0);
}
