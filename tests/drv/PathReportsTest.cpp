// Reports fitted to a path's vehicle: outline sub-reports per pair of shape-group names with the spine
// unit of each shape group, service reports, safety boxes and elevation outlines only where the vehicle
// has what they report, completing a report read for a path, and the active graph or profile report.
// Expected ids come from the test vehicles' own nodes, never from the code under test.
#include "PathFixture.h"

#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_SHAPEGRP.h"

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int32_t kOutline = STRUCTID_SubReport_OutlineWithLoci;       // 506
constexpr int32_t kPlainOutline = STRUCTID_SubReport_OutlineWithoutLoci;  // 507
constexpr int32_t kLoad = -11;  // a shape-group type of the test's own: a load on the trailer

// One listed outline: the shape group's node id and its unit index.
struct Outline {
  int32_t id;
  int32_t unit;
  bool operator==(const Outline &) const = default;
};
// A sub-report as the tests compare it.
struct Item {
  int32_t kind;
  int32_t type;
  std::vector<Outline> outlines;
  std::vector<Outline> detailed;
  bool operator==(const Item &) const = default;
};
void PrintTo(const Item &i, std::ostream *os) {
  *os << "{" << i.kind << ", " << i.type << ", [";
  for (const Outline &o : i.outlines) *os << o.id << "@" << o.unit << " ";
  *os << "], [";
  for (const Outline &o : i.detailed) *os << o.id << "@" << o.unit << " ";
  *os << "]}";
}

std::vector<Outline> Listed(const int32_t *ids, const OutlineShapeGroup *groups) {
  std::vector<Outline> out;
  for (int32_t i = 0; i < kMaxOutlineIDs && ids[i]; ++i) {
    // A resolved entry must be the node of its id.
    if (groups[i].Entry) {
      EXPECT_EQ(groups[i].Entry->General.ID, ids[i]);
    }
    out.push_back({ids[i], groups[i].Entry ? groups[i].UnitIndex : -1});
  }
  return out;
}

std::vector<Item> Items(const MainReport *r) {
  std::vector<Item> items;
  for (auto *s = static_cast<const SubReport_Header *>(r->SubReports.Head); s; s = NextRecord(s)) {
    Item item{SubReportKind(s), s->ShapeGroupTypeID, {}, {}};
    if (const SubReportOutlineLists *l = SubReportOutlines(s)) {
      item.outlines = Listed(l->OutlineOMID, l->Outlines);
      item.detailed = Listed(l->DetailedOutlineOMID, l->DetailedOutlines);
    }
    items.push_back(item);
  }
  return items;
}

// A tractor and semitrailer whose two bodies carry the same names, with a detailed body outline on
// the tractor and a load on the trailer; ids of the shape groups kept.
struct FittingVehicle {
  TestVehicle t = MakeTractorSemitrailer();
  int32_t tractorBody = 0, trailerBody = 0, tractorDetailed = 0, trailerLoad = 0;

  FittingVehicle() {
    tractorBody = GroupOfShape(0);
    trailerBody = GroupOfShape(1);
    Name(tractorBody, u"Body", nullptr);
    Name(trailerBody, u"Body", nullptr);
    tractorDetailed = AddGroup(0, -13, u"Body");
    trailerLoad = AddGroup(1, kLoad, u"Load");
  }
  int32_t GroupOfShape(int32_t i) const { return t.Entry(t.shapes[size_t(i)])->ParentOMID; }
  void Name(int32_t group, const char16_t *name, const char16_t *groupName) const {
    auto *g = t.RowOf<ShapeGroup>(group);
    CopyTosChar(SCHAR_TAG, &g->Name, name);
    if (groupName) CopyTosChar(SCHAR_TAG, &g->Group, groupName);
    else DropsChar(&g->Group);
  }
  int32_t AddGroup(int32_t unit, int32_t type, const char16_t *name) {
    ShapeGroup *g = GetDefaultShapeGroup(t.library, type);
    ObjectMapEntry *node = HangRow(t, t.units[size_t(unit)], g, 0, 0);
    Name(node->General.ID, name, nullptr);
    return node->General.ID;
  }
  // An attribute of the type on the unit.
  void Attribute(int32_t unit, int32_t type) const {
    auto *u = t.RowOf<Unit>(t.units[size_t(unit)]);
    auto *a = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    a->Header.Owner = u;
    a->Data.ObjectAttribTypeID = type;
    AddToLList(a, &u->ObjectAttribs);
  }
};

class PathReportsTest : public PathTest {
 protected:
  void TearDown() override {
    while (list_.Head) {
      auto *r = static_cast<MainReport *>(list_.Head);
      ReleaseMainReport(&r);
    }
    EmptyMainReport(&block_->MissingSubReportSource);
    EmptyMainReport(BlockDefaultMainReport());
    PathTest::TearDown();
  }
  MainReport *NewReport() {
    auto *r = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
    AddToLList(r, &list_);
    return r;
  }
  // The drawing's kind of report: every kind once, with its settings, nothing fitted yet.
  MainReport *DrawingReport() {
    MainReport *r = NewReport();
    for (auto [kind, type] : {std::pair{506, -2}, {507, kLoad}, {506, -4}, {508, 0}, {512, 0}, {513, 0}, {514, 0},
                              {515, 0}, {516, 0}, {517, 0}}) {
      SubReport_Header *s = CreateSubReport(r, kind, type);
      s->Flags = 1;
      s->DiscreteOutlineFlags = uint32_t(kind * 10 - type);
      if (kind == STRUCTID_SubReport_ServiceReport) reinterpret_cast<SubReport_ServiceReport *>(s)->ObjectAttribTypeID = 12;
    }
    return r;
  }
  LinkedList list_{};
};

TEST_F(PathReportsTest, CopyMainReportFitsEveryKindToThePathsVehicle) {
  struct Case {
    const char *name;
    int32_t attributeType;  // on the trailer; 0 none
    int32_t vehicleType;    // 0 keeps the semitrailer's
    int32_t verticalClearance;
    bool service, safetyBox;
  };
  const Case cases[] = {
      {"plain", 0, 0, 0, false, false},
      {"service attribute of the type", 12, 0, 0, true, false},
      {"service attribute of a sub-type", 1203, 0, 0, true, false},
      {"another attribute", 1300, 0, 0, false, false},
      {"aircraft", 0, -5, 0, false, true},
      {"vertical clearance", 12, -5, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FittingVehicle v;
    if (c.attributeType) v.Attribute(1, c.attributeType);
    if (c.vehicleType) v.t.RowOf<Vehicle>(v.t.vehicle)->General.TypeID = c.vehicleType;
    PathHeader *&path = MakePath(v.t);
    path->VerticalClearance = c.verticalClearance;
    MainReport *source = DrawingReport();
    MainReport *copy = NewReport();
    ASSERT_EQ(CopyMainReport(0, nullptr, path, copy, source), 1);

    std::vector<Item> expected;
    if (c.verticalClearance) {
      expected = {{506, -4, {}, {}}, {508, 0, {}, {}}, {513, 0, {}, {}}};
    } else {
      // One body sub-report for both same-named bodies, units 0 and 1; the trailer, which has no
      // detailed outline, lends its body to the detailed list.
      expected = {{506, -2, {{v.tractorBody, 0}, {v.trailerBody, 1}}, {{v.tractorDetailed, 0}, {v.trailerBody, 1}}},
                  {507, kLoad, {{v.trailerLoad, 1}}, {}},
                  {508, 0, {}, {}},
                  {512, 0, {}, {}},
                  {513, 0, {}, {}}};
      if (c.service) expected.push_back({514, 0, {}, {}});
      if (c.safetyBox) expected.push_back({515, 0, {}, {}});
      expected.push_back({516, 0, {}, {}});
      expected.push_back({517, 0, {}, {}});
    }
    EXPECT_EQ(Items(copy), expected);
    // Each copy carries its source sub-report's settings.
    for (auto *s = static_cast<SubReport_Header *>(copy->SubReports.Head); s; s = NextRecord(s))
      EXPECT_EQ(s->DiscreteOutlineFlags, uint32_t(SubReportKind(s) * 10 - s->ShapeGroupTypeID)) << SubReportKind(s);

    // Completing the fitted report for the same path keeps it as it is: a path read back keeps what
    // it was given (also a service report on a vehicle that is no aircraft).
    ASSERT_EQ(AddMissingSubReports(nullptr, path, copy), 1);
    EXPECT_EQ(Items(copy), expected);
    DropPath(&path);
  }
}

TEST_F(PathReportsTest, OutlinesOfOtherNamesGetSubReportsOfTheirOwnAndKeepThemWhenCopiedAgain) {
  FittingVehicle v;
  v.Name(v.trailerBody, u"Body", u"Box");  // the same name, another group name
  PathHeader *&path = MakePath(v.t);
  MainReport *source = NewReport();
  SubReport_Header *body = CreateSubReport(source, kOutline, -2);
  body->DiscreteOutlineFlags = 5;
  MainReport *fitted = NewReport();
  ASSERT_EQ(CopyMainReport(0, nullptr, path, fitted, source), 1);
  const std::vector<Item> expected = {
      {506, -2, {{v.tractorBody, 0}}, {{v.tractorDetailed, 0}}},
      {506, -2, {{v.trailerBody, 1}}, {}},
  };
  ASSERT_EQ(Items(fitted), expected);
  EXPECT_EQ(NextRecord(static_cast<SubReport_Header *>(fitted->SubReports.Head))->DiscreteOutlineFlags, 5u)
      << "a new sub-report is a copy of the source's";

  // A path copy copies fitted reports: each outline keeps its own sub-report's settings, listed once.
  NextRecord(static_cast<SubReport_Header *>(fitted->SubReports.Head))->DiscreteOutlineFlags = 9;
  MainReport *again = NewReport();
  ASSERT_EQ(CopyMainReport(0, nullptr, path, again, fitted), 1);
  EXPECT_EQ(Items(again), expected);
  auto *first = static_cast<SubReport_Header *>(again->SubReports.Head);
  EXPECT_EQ(first->DiscreteOutlineFlags, 5u);
  EXPECT_EQ(NextRecord(first)->DiscreteOutlineFlags, 9u);
}

TEST_F(PathReportsTest, AnOutlinesUnitIsItsSpineUnitBehindADrawbar) {
  // The drawbar trailer's drawbar is a spine unit of its own in front of the trailer: spine units are
  // truck 0, drawbar 1, trailer 2.
  TestVehicle t = MakeDrawbarCombination();
  const int32_t truckBody = t.Entry(t.shapes[0])->ParentOMID;
  const int32_t trailerBody = t.Entry(t.shapes[1])->ParentOMID;
  PathHeader *&path = MakePath(t);
  ASSERT_EQ(PathUnitCount(path), 3);
  MainReport *source = NewReport();
  CreateSubReport(source, kPlainOutline, -2);
  MainReport *fitted = NewReport();
  ASSERT_EQ(CopyMainReport(0, nullptr, path, fitted, source), 1);
  EXPECT_EQ(Items(fitted), (std::vector<Item>{{507, -2, {{truckBody, 0}, {trailerBody, 2}}, {}}}));
}

TEST_F(PathReportsTest, AddMissingSubReportsResolvesCollectsAndPrunesForTheVehicle) {
  FittingVehicle v;
  const int32_t tailLift = v.AddGroup(1, -2, u"Tail lift");  // a body of other names on the trailer
  PathHeader *&path = MakePath(v.t);
  MainReport *read = NewReport();
  // As read from a stored path: ids only.
  SubReport_Header *body = CreateSubReport(read, kOutline, -2);
  SubReportOutlines(body)->OutlineOMID[0] = v.tractorBody;
  body->Flags = 1;
  SubReport_Header *load = CreateSubReport(read, kPlainOutline, kLoad);
  SubReportOutlines(load)->OutlineOMID[0] = -8;  // to be fitted anew
  SubReportOutlines(load)->OutlineOMID[1] = 4242;
  SubReportOutlines(load)->DetailedOutlineOMID[0] = 4243;
  CreateSubReport(read, kOutline, -12);  // no shape group of its type: freed
  CreateSubReport(read, kOutline, -4);   // elevation outlines on a plan path: freed
  CreateSubReport(read, STRUCTID_SubReport_SafetyBox, 0);  // no aircraft: freed
  SubReport_Header *service = CreateSubReport(read, STRUCTID_SubReport_ServiceReport, 0);
  reinterpret_cast<SubReport_ServiceReport *>(service)->ObjectAttribTypeID = 77;  // nothing of the type: freed
  CreateSubReport(read, STRUCTID_SubReport_Chassis, 0);
  path->CurrentReport = read;
  path->CurrentSubReport = service;

  // The missing-sub-report source: a plan path takes only what is not elevation.
  CreateSubReport(&block_->MissingSubReportSource, STRUCTID_SubReport_Symbols, 0)->Flags = 1;
  CreateSubReport(&block_->MissingSubReportSource, kPlainOutline, -4)->Flags = 1;

  ASSERT_EQ(AddMissingSubReports(nullptr, path, read), 1);
  // The body (with an outline) spreads the trailer's body, named as the tractor's, into itself and the
  // tail lift, named otherwise, into a new disabled copy.
  const std::vector<Item> expected = {
      {506, -2, {{v.tractorBody, 0}, {v.trailerBody, 1}}, {}},
      {507, kLoad, {{v.trailerLoad, 1}}, {}},
      {508, 0, {}, {}},
      {509, 0, {}, {}},
      {506, -2, {{tailLift, 1}}, {}},
  };
  EXPECT_EQ(Items(read), expected);
  auto *symbols = NextRecord(NextRecord(NextRecord(static_cast<SubReport_Header *>(read->SubReports.Head))));
  EXPECT_EQ(symbols->Flags & 1u, 0u) << "added disabled";
  EXPECT_EQ(static_cast<SubReport_Header *>(read->SubReports.Tail)->Flags & 1u, 0u) << "a spread copy is disabled";
  EXPECT_EQ(path->CurrentSubReport, nullptr) << "a freed sub-report is no longer the path's active one";

  // A vertical-clearance path takes only the elevation outlines of the source.
  path->VerticalClearance = 1;
  MainReport *profile = NewReport();
  ASSERT_EQ(AddMissingSubReports(nullptr, path, profile), 1);
  EXPECT_EQ(Items(profile), (std::vector<Item>{{507, -4, {}, {}}}));
}

TEST_F(PathReportsTest, AnOldReportReadIntoAPathHasItsBodyFittedToTheVehicle) {
  FittingVehicle v;
  PathHeader *&path = MakePath(v.t);
  auto old = std::make_unique<ReportDetails>();
  std::memset(static_cast<void *>(old.get()), 0, sizeof *old);
  old->BodyFlags = 1;
  MainReport *report = NewReport();
  ASSERT_EQ(CopyOldReportToMainReport(nullptr, path, report, old.get()), 1);
  // The body takes every body of the vehicle; the chassis keeps its marker id, unresolved.
  EXPECT_EQ(Items(report), (std::vector<Item>{{506, -2, {{v.tractorBody, 0}, {v.trailerBody, 1}}, {}},
                                              {508, 0, {{-7, -1}}, {}},
                                              {509, 0, {}, {}}}));
}

TEST_F(PathReportsTest, APathWithoutAVehicleIsRefused) {
  PathHeader bare{};
  MainReport *source = DrawingReport();
  MainReport *copy = NewReport();
  EXPECT_EQ(CopyMainReport(0, nullptr, &bare, copy, source), -1);
  EXPECT_EQ(copy->SubReports.Head, nullptr);
  EXPECT_EQ(AddMainReport(0, nullptr, &bare, &list_.Head, &list_.Tail, source), nullptr);
  EXPECT_EQ(CountLListElements(&list_), 2) << "nothing is left in the list";
  EXPECT_EQ(AddMissingSubReports(nullptr, &bare, copy), -1);
  EXPECT_EQ(SetActiveGraphOrProfileReport(nullptr, STRUCTID_SubReport_SteeringGraph), -1);
  TestVehicle car = MakeCar();
  PathHeader *&path = MakePath(car);
  EXPECT_EQ(SetActiveGraphOrProfileReport(path, STRUCTID_SubReport_Origin), -1);
  EXPECT_EQ(path->MainReports.Head, nullptr);
}

TEST_F(PathReportsTest, TheActiveGraphIsTheFirstDisabledOneOfAnActiveReportElseANewReport) {
  MainReport *defaults = BlockDefaultMainReport();
  InitialiseEmbeddedMainReport(defaults);
  CreateSubReport(defaults, kOutline, -2)->Flags = 1;
  CreateSubReport(defaults, STRUCTID_SubReport_SteeringGraph, 0);
  CreateSubReport(defaults, STRUCTID_SubReport_SteeringGraph, 0);
  TestVehicle car = MakeCar();
  PathHeader *&path = MakePath(car);

  // No active report: one is added, active, its first graph enabled and every other sub-report not.
  ASSERT_EQ(SetActiveGraphOrProfileReport(path, STRUCTID_SubReport_SteeringGraph), 1);
  auto *added = static_cast<MainReport *>(path->MainReports.Head);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Flags & 1u, 1u);
  auto *body = static_cast<SubReport_Header *>(added->SubReports.Head);
  ASSERT_EQ(SubReportKind(body), kOutline);
  EXPECT_EQ(body->Flags & 1u, 0u);
  SubReport_Header *graph = NextRecord(body);
  EXPECT_EQ(path->CurrentReport, added);
  EXPECT_EQ(path->CurrentSubReport, graph);
  EXPECT_EQ(graph->Flags & 1u, 1u);
  EXPECT_EQ(NextRecord(graph)->Flags & 1u, 0u);

  // The second graph of the active report is the first disabled one: enabled, no new report.
  ASSERT_EQ(SetActiveGraphOrProfileReport(path, STRUCTID_SubReport_SteeringGraph), 1);
  EXPECT_EQ(path->CurrentSubReport, NextRecord(graph));
  EXPECT_EQ(NextRecord(graph)->Flags & 1u, 1u);
  EXPECT_EQ(CountLListElements(&path->MainReports), 1);

  // No profile in the default to activate: refused, though the new report stays.
  EXPECT_EQ(SetActiveGraphOrProfileReport(path, STRUCTID_SubReport_Profile), -1);
  EXPECT_EQ(path->CurrentSubReport, NextRecord(graph));
}

}  // namespace
