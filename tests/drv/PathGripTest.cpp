// Path grips: which handles a path carries and where, what dragging each one does to the path, the
// usage way-point of a move, and the rigid transforms of a path; on factory vehicles driven by the
// target solver and drawn once by the report processor (which caches the nose and tow-line outlines).
#include "tests/rpt/ReportPathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_GRIPS.h"
#include "drv/DRV_PATHCMD.h"
#include "dwg/DWG_MAIN.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_MATRIX.h"
#include "inc/StructIDs.h"
#include "platform/win/WinAnalytics.h"
#include "platform/win/WinKeyState.h"
#include "rpt/RPT_GRAPH.h"
#include "rpt/RPT_REPHNDLR.h"

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kTol = 1e-9;

struct GripSeen {
  int32_t type;
  int32_t index;
  sPoint at;
  const DwgEntityGrip *grip;
};

void ExpectNear(const sPoint &got, const sPoint &want, double tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

// p turned about c by a in plan.
sPoint Turned(const sPoint &p, const sPoint &c, double a) {
  const double dx = p.x - c.x, dy = p.y - c.y;
  return sPoint{c.x + dx * std::cos(a) - dy * std::sin(a), c.y + dx * std::sin(a) + dy * std::cos(a), p.z};
}

// The path kind's transform and base point, as the drawing model reaches them for a move of the whole
// path (the first point's front path location point is the base point).
int32_t TransformHandler(void *record, sMatrix *m) { return TransformPath(static_cast<PathHeader *>(record), m); }
int32_t BasePointHandler(void *record, sPoint *point) {
  auto *p = static_cast<PathPoint *>(static_cast<PathHeader *>(record)->Points.Head);
  if (p) *point = p->FrontPathLocationPoint;
  return 1;
}

class PathGripTest : public ReportPathTest {
 protected:
  void SetUp() override {
    ReportPathTest::SetUp();
    gGlobals->RunMode = 4;  // the full host's
    gGlobals->IsConsoleHost = 0;
    gGlobals->CurrentSettings.AutoDriveMinFakeGripDistance = 2000000;
    gGlobals->TowLineSwitch = 1;
    GVSlot(block_.get(), SLOT_CalculateOutlineVertexPoint) = reinterpret_cast<void *>(&CalculateOutlineVertexPoint);
    GVSlot(block_.get(), SLOT_CalcSubReportCorners) = reinterpret_cast<void *>(&CalcSubReportCorners);
    GVSlot(block_.get(), SLOT_LogDesktopAnalyticsWayPoint) = reinterpret_cast<void *>(&RecordAnalyticsWayPoint);
    RecordedWayPoints().clear();
    PlatformReleaseAllKeys();
    DwgExternalEntityFunctions kind{};
    kind.EntityType = 900;
    kind.DataStructID = STRUCTID_PathHeader;
    kind.Transform = &TransformHandler;
    kind.GetBasePoint = &BasePointHandler;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&kind, __FILE__, __LINE__), 1);
  }
  void TearDown() override {
    PlatformReleaseAllKeys();
    RecordedWayPoints().clear();
    ReleaseListMemory(gGlobals->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&gGlobals->ExternalEntityFunctions);
    ReportPathTest::TearDown();
  }

  // t's path placed at `at`, driven by the target solver through targets given in the travel frame of
  // the placement (x ahead, y to the left), every section checked; full-host capability.
  PathHeader *&Driven(const TestVehicle &t, const Placement &at, const std::vector<sPoint> &targets) {
    PathHeader *&p = MakePath(t);
    Place(p, at);
    p->SpineVehicle->SpineVehicleCapability |= 1;
    for (const sPoint &local : targets) {
      const sPoint w = World(at, local);
      EXPECT_EQ(PathCommand(p, 97, 0, 0.0, w.x, w.y, 0.0, nullptr), 1);
    }
    for (auto *s = static_cast<PathSection *>(p->Sections.Head); s; s = NextRecord(s))
      EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);
    return p;
  }
  static sPoint World(const Placement &at, const sPoint &local) {
    return Turned(sPoint{at.at.x + local.x, at.at.y + local.y, 0.0}, at.at, at.heading);
  }
  // Draws once with the nose and tow line switched on, so that their outlines are cached.
  void DrawOnce(PathHeader *path) {
    PathGraphicDetails &g = path->Graphics;
    g.Flags = 1;
    g.NoseAttributes.ReportFlags |= 1;
    g.TowLineAttributes.ReportFlags |= 1;
    context->EngineRecord = reinterpret_cast<MelbrinCadEntity *>(path);
    context->CurrentObject = path;
    context->SectionRangeStart = path->Sections.Head;
    ASSERT_EQ(ProcessReports(context.get()), 1);
  }
  static std::vector<GripSeen> Grips(PathHeader *path) {
    std::vector<GripSeen> out;
    for (auto *g = static_cast<DwgEntityGrip *>(path->HostData.Grips.Grips.Head); g; g = NextRecord(g))
      out.push_back({int32_t(g->GripType), int32_t(g->GripIndex), g->Point, g});
    return out;
  }
  static std::vector<GripSeen> OfType(const std::vector<GripSeen> &all, int32_t type) {
    std::vector<GripSeen> out;
    for (const GripSeen &g : all)
      if (g.type == type) out.push_back(g);
    return out;
  }
  static std::vector<int32_t> Indices(const std::vector<GripSeen> &all, int32_t type) {
    std::vector<int32_t> out;
    for (const GripSeen &g : OfType(all, type)) out.push_back(g.index);
    return out;
  }
  static std::multiset<int32_t> Types(const std::vector<GripSeen> &all) {
    std::multiset<int32_t> out;
    for (const GripSeen &g : all) out.insert(g.type);
    return out;
  }
  // Moves the first grip of type and index to `to`.
  static void Move(PathHeader *path, int32_t type, int32_t index, const sPoint &to) {
    DefinePathGrips(path, 0.0, nullptr);
    for (const GripSeen &g : Grips(path))
      if (g.type == type && g.index == index) {
        // The grip goes with the list the move may rebuild: a copy is moved.
        DwgEntityGrip copy = *g.grip;
        EXPECT_EQ(MovePathGrip(path, &copy, &to), 1);
        EXPECT_EQ(path->Silent, 0);
        return;
      }
    ADD_FAILURE() << "no grip " << type << "/" << index;
  }
  MainReport *Report(PathHeader *path) {
    auto *r = static_cast<MainReport *>(AllocateMemory(STRUCTID_MainReport, int32_t(sizeof(MainReport)), __FILE__, __LINE__));
    r->Flags = 1;
    AddToLList(r, &path->MainReports);
    return r;
  }
  SubReport_SteeringGraph *Graph(MainReport *r, const sPoint &base, double rotation) {
    auto *g = reinterpret_cast<SubReport_SteeringGraph *>(CreateSubReport(r, STRUCTID_SubReport_SteeringGraph, 0));
    g->Head.Flags = 1;
    g->DisplayFlags = 16 | 32;
    g->BasePoint = base;
    g->Rotation = rotation;
    g->Width = 20.0;
    g->Height = 10.0;
    g->ScaleX = 1.0;
    g->ScaleY = 0.1;
    return g;
  }
  static int32_t SectionCount(PathHeader *p) { return Count(p->Sections); }

  MainReport *reports_[2] = {};  // reports of the test's path, freed with it
};

TEST_F(PathGripTest, GripNamesAndShortBuffers) {
  const struct {
    int32_t type;
    const char16_t *name;
  } cases[] = {{0, u"MovePointGrip"},           {16, u"MoveInitialLocationGrip"}, {19, u"RearSteeringRemoveGrip"},
               {9, u"AdjustGraphGrip"},         {20, u"None"},                    {-1, u"None"}};
  for (const auto &c : cases) {
    char16_t buffer[40] = u"junk";
    EXPECT_EQ(GetPathGripName(c.type, buffer, 40), buffer);
    EXPECT_EQ(std::u16string(buffer), c.name) << c.type;
  }
  char16_t small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  GetPathGripName(0, small, 4);
  EXPECT_EQ(std::u16string(small), u"Mov");
  EXPECT_EQ(small[4], u'x');  // nothing written past the size
}

TEST_F(PathGripTest, ObjectEnablerOnlyAndVerticalClearancePathsGetFewGrips) {
  TestVehicle t = MakeTractorSemitrailer();
  // A one-point path: only the move grip at unit 0's datum, without anchor.
  PathHeader *&single = MakePath(t);
  Place(single, kPlacements[1]);
  single->SpineVehicle->SpineVehicleCapability |= 1;
  gGlobals->RunMode = 1;
  ASSERT_EQ(DefinePathGrips(single, 0.0, nullptr), 1);
  std::vector<GripSeen> g = Grips(single);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].type, 0);
  ExpectNear(g[0].at, Loc(First(single), 0).Point);
  EXPECT_EQ(g[0].grip->AnchorKind, 0);

  // A driven path: move and trims only, in the object-enabler run mode and in the console core.
  PathHeader *driven = Driven(t, kPlacements[2], {{30.0, 0.0, 0.0}});
  Report(driven);  // freed with the path
  for (int32_t console : {0, 1}) {
    gGlobals->RunMode = console ? 4 : 1;
    gGlobals->IsConsoleHost = console;
    DefinePathGrips(driven, 0.0, nullptr);
    EXPECT_EQ(Types(Grips(driven)), (std::multiset<int32_t>{0, 13, 14})) << console;
  }

  // A vertical-clearance path in the full host: move, trims and the report grips.
  gGlobals->RunMode = 4;
  gGlobals->IsConsoleHost = 0;
  driven->VerticalClearance = 1;
  MainReport *r = static_cast<MainReport *>(driven->MainReports.Head);
  auto *profile = reinterpret_cast<SubReport_Profile *>(CreateSubReport(r, STRUCTID_SubReport_Profile, 0));
  profile->Head.Flags = 1;
  profile->BasePoint = sPoint{5.0, 6.0, 0.0};
  DefinePathGrips(driven, 0.0, nullptr);
  g = Grips(driven);
  EXPECT_EQ(Types(g), (std::multiset<int32_t>{0, 13, 14, -8}));
  ExpectNear(OfType(g, -8)[0].at, profile->BasePoint);
  // Placed from the path's start: the origin is relative to unit 0's datum there.
  profile->DisplayFlags |= 8;
  DefinePathGrips(driven, 0.0, nullptr);
  const sPoint start = Loc(First(driven), 0).Point;
  ExpectNear(OfType(Grips(driven), -8)[0].at, sPoint{start.x + 5.0, start.y + 6.0, 0.0});
}

TEST_F(PathGripTest, AOneUnitVehicleHasOneHeadingGripAboutItsDatum) {
  TestVehicle t = MakeCar();
  PathHeader *p = Driven(t, kPlacements[3], {{20.0, 0.0, 0.0}});
  DefinePathGrips(p, 0.0, nullptr);
  const std::vector<GripSeen> heading = OfType(Grips(p), 1);
  ASSERT_EQ(heading.size(), 1u);
  EXPECT_EQ(heading[0].index, 1);
  const DwgEntityGripDimension &d = heading[0].grip->Dimensions[0];
  EXPECT_EQ(d.DimensionID, 7u);
  ExpectNear(d.Point, Loc(First(p), 0).Point);
  EXPECT_DOUBLE_EQ(d.Angle, kPi);
  EXPECT_EQ(d.Lower, 0.0);
  EXPECT_EQ(d.Upper, 0.0);
  ExpectNear(heading[0].at, Loc(First(p), 1).Point);
}

TEST_F(PathGripTest, ADrivenSemitrailerCarriesItsHandles) {
  TestVehicle t = MakeTractorSemitrailer();
  for (const Placement &at : kPlacements) {
    SCOPED_TRACE(at.heading);
    PathHeader *&p = Driven(t, at, {sPoint{30.0, 0.5, 0.0}, sPoint{60.0, 6.0, 0.0}});
    ASSERT_EQ(SectionCount(p), 2);
    DrawOnce(p);
    ASSERT_EQ(DefinePathGrips(p, 0.0, nullptr), 1);
    const std::vector<GripSeen> g = Grips(p);
    PathPoint *p0 = First(p), *pn = Last(p);
    const SpineUnit &tractor = Unit(p, 0), &trailer = Unit(p, 1);
    const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
    const double heading = at.heading;  // travel direction at the start
    const sPoint datum = Loc(p0, 0).Point;

    // Start: 16 on the datum, 0 a quarter of the axle offset ahead, anchored on the datum.
    ASSERT_EQ(OfType(g, 16).size(), 1u);
    ExpectNear(OfType(g, 16)[0].at, datum);
    ASSERT_EQ(OfType(g, 0).size(), 1u);
    ExpectNear(OfType(g, 0)[0].at, Along(datum, 0.25 * tractor.EFAxleOffset, heading));
    ExpectNear(OfType(g, 0)[0].grip->AnchorPoint, datum);
    EXPECT_EQ(OfType(g, 0)[0].grip->AnchorKind, 1);

    // Trims: 8 steps to the left of the location points at either end (both sections forward).
    ASSERT_EQ(OfType(g, 13).size(), 1u);
    ExpectNear(OfType(g, 13)[0].at, Along(p0->FrontPathLocationPoint, 8.0 * step, heading + kPi + kPi / 2.0));
    const double endHeading = Loc(pn, 0).Angle;
    ASSERT_EQ(OfType(g, 14).size(), 1u);
    ExpectNear(OfType(g, 14)[0].at, Along(pn->FrontPathLocationPoint, 8.0 * step, endHeading + kPi / 2.0));

    // Unit headings 1 and 2; 2 turns about the kingpin within the trailer's limit.
    EXPECT_EQ(Indices(g, 1), (std::vector<int32_t>{1, 2}));
    const DwgEntityGripDimension &d2 = OfType(g, 1)[1].grip->Dimensions[0];
    ExpectNear(d2.Point, Loc(p0, 1).Point);
    EXPECT_NEAR(d2.Angle, Loc(p0, 0).Angle, kTol);
    EXPECT_DOUBLE_EQ(d2.Upper, trailer.MaxArticulationAngle);
    EXPECT_DOUBLE_EQ(d2.Lower, -trailer.MaxArticulationAngle);

    // Steering at the nose: ahead of the steered axle along the travel direction.
    ASSERT_EQ(OfType(g, 2).size(), 1u);
    const sPoint nose = OfType(g, 2)[0].at;
    const sPoint axle = Along(datum, tractor.EFSteeredAxleOffset, Loc(p0, 0).Angle);
    EXPECT_GT((nose.x - axle.x) * std::cos(heading) + (nose.y - axle.y) * std::sin(heading), 0.0);

    // Drive-on grips at a clean end: bearing at the drag line's far end, arc seven eighths along it.
    EXPECT_EQ(Indices(g, 4), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Indices(g, 3), (std::vector<int32_t>{0, 1}));
    ShapePolyLine *forward = static_cast<ShapePolyLine *>(p->Graphics.TowLineAttributes.Outlines->Records.Head);
    sPoint q0, q1;
    ASSERT_EQ(CalculateOutlineVertexPoint(pn, forward, 0, &q0), 1);
    ASSERT_EQ(CalculateOutlineVertexPoint(pn, forward, 1, &q1), 1);
    ExpectNear(OfType(g, 4)[0].at, q1);
    ExpectNear(OfType(g, 3)[0].at, sPoint{q0.x + 0.875 * (q1.x - q0.x), q0.y + 0.875 * (q1.y - q0.y), 0.0});
    // The forward bearing grip lies ahead of the tractor at the end.
    EXPECT_GT((q1.x - pn->FrontPathLocationPoint.x) * std::cos(endHeading + kPi) +
                  (q1.y - pn->FrontPathLocationPoint.y) * std::sin(endHeading + kPi),
              0.0);

    // Targets of both sections, with insert grips on the long ones, sharing their index.
    EXPECT_EQ(Indices(g, 6), (std::vector<int32_t>{0, 1}));
    for (int32_t i : {0, 1}) ExpectNear(OfType(g, 6)[i].at, SectionAt(p, i)->RequestedPoint);
    EXPECT_EQ(Indices(g, 7), (std::vector<int32_t>{0, 1}));
    // The second section's insert grip lies at its middle step.
    PathSection *second = SectionAt(p, 1);
    PathPoint *mid = second->StartPoint;
    for (int32_t k = 0; k < second->TotalSteps / 2; ++k) mid = NextRecord(mid);
    ExpectNear(OfType(g, 7)[1].at, mid->FrontPathLocationPoint);
    // No unit steers secondarily: no 18 or 19.
    EXPECT_TRUE(OfType(g, 18).empty());
    EXPECT_TRUE(OfType(g, 19).empty());
    EXPECT_TRUE(OfType(g, 5).empty());

    // A longer shortest-insert distance: none; a storage interval of 0: none either.
    gGlobals->CurrentSettings.AutoDriveMinFakeGripDistance = 2000000000;
    DefinePathGrips(p, 0.0, nullptr);
    EXPECT_TRUE(OfType(Grips(p), 7).empty());
    gGlobals->CurrentSettings.AutoDriveMinFakeGripDistance = 2000000;
    static_cast<PathModel *>(p->Models.Head)->StorageInterval = 0;
    DefinePathGrips(p, 0.0, nullptr);
    EXPECT_TRUE(OfType(Grips(p), 7).empty());
    EXPECT_EQ(OfType(Grips(p), 6).size(), 2u);

    // An error on the last point: no drive-on grips.
    pn->StatusFlags |= 4;
    DefinePathGrips(p, 0.0, nullptr);
    EXPECT_TRUE(OfType(Grips(p), 3).empty());
    EXPECT_TRUE(OfType(Grips(p), 4).empty());
    DropPath(&p);
  }
}

TEST_F(PathGripTest, GraphGripsAreNumberedOverAllReports) {
  TestVehicle t = MakeCar();
  PathHeader *p = Driven(t, kPlacements[0], {{20.0, 0.0, 0.0}});
  reports_[0] = Report(p);
  reports_[1] = Report(p);
  Graph(reports_[0], {100.0, 50.0, 0.0}, 0.0);
  Graph(reports_[0], {200.0, 50.0, 0.0}, 0.5);
  Graph(reports_[1], {300.0, -50.0, 0.0}, -1.0);
  DefinePathGrips(p, 0.0, nullptr);
  const std::vector<GripSeen> g = Grips(p);
  std::vector<int32_t> adjust = Indices(g, -9);
  for (int32_t i : Indices(g, 9)) adjust.push_back(i);
  std::sort(adjust.begin(), adjust.end());
  EXPECT_EQ(adjust, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(Indices(g, -9), (std::vector<int32_t>{0, 4, 8}));
  EXPECT_EQ(Indices(g, 10), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Indices(g, 11), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  // The third graph's grips stand on its own corners.
  auto *third = reinterpret_cast<SubReport_Header *>(static_cast<SubReport_Header *>(reports_[1]->SubReports.Head));
  sPoint c[4];
  ASSERT_EQ(CalcSubReportCorners(p, third, c), 1);
  ExpectNear(OfType(g, -9)[2].at, c[0]);
  ExpectNear(OfType(g, 9)[8].at, c[1]);  // index 11: base plus height
  ExpectNear(OfType(g, 10)[4].at, sPoint{(c[0].x + c[3].x) / 2.0, (c[0].y + c[3].y) / 2.0, 0.0});
  ExpectNear(OfType(g, 11)[5].at, sPoint{0.75 * c[0].x + 0.25 * c[1].x, 0.75 * c[0].y + 0.25 * c[1].y, 0.0});
  // A report switched off gives no grips and no numbers.
  reports_[0]->Flags = 0;
  DefinePathGrips(p, 0.0, nullptr);
  EXPECT_EQ(Indices(Grips(p), -9), (std::vector<int32_t>{0}));
}

TEST_F(PathGripTest, GraphMovesResizeAndRotate) {
  TestVehicle t = MakeCar();
  PathHeader *p = Driven(t, kPlacements[0], {{20.0, 0.0, 0.0}});
  reports_[0] = Report(p);
  Graph(reports_[0], {100.0, 50.0, 0.0}, 0.0);
  SubReport_SteeringGraph *second = Graph(reports_[0], {200.0, 50.0, 0.0}, 0.4);
  const sPoint base = second->BasePoint;
  const double w = second->Width, h = second->Height, theta = second->Rotation;
  // The opposite corner (index 4 + 2) dragged past the base corner by (-3 w / 2, -2 h) in the graph's frame.
  DefinePathGrips(p, 0.0, nullptr);
  const GripSeen corner = OfType(Grips(p), 9)[4];  // graph 1, role 2
  ASSERT_EQ(corner.index, 6);
  const double lx = -1.5 * w, ly = -2.0 * h;
  Move(p, 9, 6, sPoint{corner.at.x + lx * std::cos(theta) - ly * std::sin(theta),
                       corner.at.y + lx * std::sin(theta) + ly * std::cos(theta), 0.0});
  EXPECT_NEAR(second->Width, 0.5 * w, 1e-9);
  EXPECT_NEAR(second->Height, h, 1e-9);
  EXPECT_EQ(second->DisplayFlags & 48u, 48u);
  ExpectNear(second->BasePoint, Along(Along(base, -0.5 * w, theta), -h, theta + kPi / 2.0));
  EXPECT_EQ(p->CurrentSubReport, &second->Head);
  EXPECT_EQ(p->CurrentReport, reports_[0]);
  // The first graph did not move.
  auto *first = reinterpret_cast<SubReport_SteeringGraph *>(reports_[0]->SubReports.Head);
  ExpectNear(first->BasePoint, sPoint{100.0, 50.0, 0.0});

  // Rotations of the second graph (indices 2, 3): towards the point, and snapped to 45 degrees.
  sPoint c[4];
  ASSERT_EQ(CalcSubReportCorners(p, &second->Head, c), 1);
  const sPoint towards = Along(c[0], 7.0, 0.3);
  Move(p, 10, 2, towards);
  EXPECT_NEAR(second->Rotation, 0.3, 1e-9);
  Move(p, 10, 3, towards);
  EXPECT_NEAR(second->Rotation, 0.3 - kPi / 2.0, 1e-9);
  for (double a : {0.3, 1.0, -2.9, 2.5}) {
    ASSERT_EQ(CalcSubReportCorners(p, &second->Head, c), 1);
    Move(p, 11, 2, Along(c[0], 7.0, a));
    EXPECT_NEAR(std::remainder(second->Rotation, kPi / 4.0), 0.0, 1e-9) << a;
    // Within one step of the unsnapped angle (the snap leans towards zero below it).
    EXPECT_LT(std::fabs(std::remainder(second->Rotation - a, 2.0 * kPi)), kPi / 4.0) << a;
  }
}

TEST_F(PathGripTest, TargetGripsMoveMergeDropAndInsert) {
  TestVehicle t = MakeTractorSemitrailer();
  const Placement at = kPlacements[1];
  struct Case {
    const char *name;
    int32_t type, index;
    int32_t onto;  // -1 the start, 0.. a section's target, 99 a free point
    int32_t sections;
  } cases[] = {
      {"first target onto the start drops its section", 6, 0, -1, 2},
      {"target onto the next target merges them", 6, 0, 1, 2},
      {"insert grip near its own target only moves it", 7, 1, 1, 3},
      {"insert grip elsewhere inserts a section", 7, 1, 99, 4},
      {"target to a free point moves it", 6, 1, 99, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *&p = Driven(t, at, {sPoint{25.0, 0.5, 0.0}, sPoint{50.0, 1.5, 0.0}, sPoint{75.0, 4.0, 0.0}});
    ASSERT_EQ(SectionCount(p), 3);
    const double step = SectionAt(p, 0)->Model->StorageIntervalInDU;
    sPoint to;
    if (c.onto == -1) to = Loc(First(p), 0).Point;
    else if (c.onto == 99) to = World(at, sPoint{45.0, -5.0, 0.0});
    else to = SectionAt(p, c.onto)->RequestedPoint;
    to.x += 0.5 * step;  // near, not on it
    p->HostData.BeingDragged = 1;
    Move(p, c.type, c.index, to);
    EXPECT_EQ(SectionCount(p), c.sections);
    // Whatever was done, the moved-to point is now a target of the path (the start aside).
    if (c.onto != -1) {
      bool found = false;
      for (auto *s = static_cast<PathSection *>(p->Sections.Head); s; s = NextRecord(s))
        found = found || Dist(s->RequestedPoint, to) < 1e-9;
      EXPECT_TRUE(found);
    }
    EXPECT_EQ(p->HostData.BeingDragged, 1);  // no modifier: left to the drag tool
    for (auto *s = static_cast<PathSection *>(p->Sections.Head); s; s = NextRecord(s))
      EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);
    DropPath(&p);
  }
}

TEST_F(PathGripTest, ASideOverturnDraggedAcrossItsLineBecomesZero) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *p = Driven(t, kPlacements[2], {{30.0, 0.0, 0.0}});
  PathSection *s = SectionAt(p, 0);
  const double a = 0.7;
  s->RequestedSideOverturnGripPoint = sPoint{10.0, 20.0, 0.0};
  s->RequestedSideOverturnGripLineAngle = a;
  for (uint32_t left : {0u, 32u}) {
    SCOPED_TRACE(left);
    s->RequestedDriveFlags = 8 | left;
    s->RequestedSideOverturnInDU = 1.5;
    // The grip stands where the request puts it: 1.5 to the request's side, half the vehicle along.
    DefinePathGrips(p, 0.0, nullptr);
    const sPoint grip = OfType(Grips(p), 5)[0].at;
    const double side = left ? 1.0 : -1.0;
    ExpectNear(grip, Along(Along(s->RequestedSideOverturnGripPoint, 1.5 * side, a + kPi / 2.0),
                           p->SpineVehicle->OverallLength / 2.0, a));
    // Dragged 1 further out: 2.5; dragged across the line: 0, never negative.
    Move(p, 5, 0, Along(grip, 1.0, a + side * kPi / 2.0));
    EXPECT_NEAR(s->RequestedSideOverturnInDU, 2.5, 1e-9);
    s->RequestedDriveFlags = 8 | left;  // the solver's own flags aside, the request stays
    DefinePathGrips(p, 0.0, nullptr);
    ASSERT_EQ(OfType(Grips(p), 5).size(), 1u);
    Move(p, 5, 0, Along(OfType(Grips(p), 5)[0].at, 4.0, a - side * kPi / 2.0));
    EXPECT_EQ(s->RequestedSideOverturnInDU, 0.0);
  }
}

TEST_F(PathGripTest, ModifierKeysChooseWhatTheMoveGripMoves) {
  TestVehicle t = MakeTractorSemitrailer();
  const Placement at = kPlacements[3];
  const sPoint delta{3.0, -2.0, 0.0};
  struct Case {
    bool alt, ctrl;
    bool startMoves, targetsMove, recalculated;
  } cases[] = {
      {false, false, true, true, false},
      {true, false, false, true, true},
      {false, true, true, false, true},
      {true, true, true, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.alt << c.ctrl);
    PathHeader *&p = Driven(t, at, {{30.0, 0.0, 0.0}});
    const sPoint start = Loc(First(p), 0).Point, target = SectionAt(p, 0)->RequestedPoint;
    const sPoint end = Loc(Last(p), 0).Point;
    const int32_t steps = SectionAt(p, 0)->TotalSteps;
    p->HostData.BeingDragged = 1;
    PlatformSetKeyDown(kVK_MENU, c.alt);
    PlatformSetKeyDown(kVK_CONTROL, c.ctrl);
    DefinePathGrips(p, 0.0, nullptr);
    const sPoint from = OfType(Grips(p), 0)[0].at;
    Move(p, 0, 0, sPoint{from.x + delta.x, from.y + delta.y, 0.0});
    const sPoint moved{delta.x, delta.y, 0.0}, none{0.0, 0.0, 0.0};
    const sPoint &ds = c.startMoves ? moved : none, &dt = c.targetsMove ? moved : none;
    ExpectNear(Loc(First(p), 0).Point, sPoint{start.x + ds.x, start.y + ds.y, 0.0});
    ExpectNear(SectionAt(p, 0)->RequestedPoint, sPoint{target.x + dt.x, target.y + dt.y, 0.0});
    if (!c.recalculated) {
      // Moved rigidly: the last point went with it, nothing stepped anew.
      ExpectNear(Loc(Last(p), 0).Point, sPoint{end.x + delta.x, end.y + delta.y, 0.0});
      EXPECT_EQ(SectionAt(p, 0)->TotalSteps, steps);
    } else {
      // Re-driven: the path still reaches its target from its start.
      EXPECT_LE(Dist(Last(p)->FrontPathLocationPoint, SectionAt(p, 0)->RequestedPoint),
                SectionAt(p, 0)->Model->MaxDriveToErrorInDU + 1e-9);
    }
    EXPECT_EQ(p->HostData.BeingDragged, 0);
    PlatformReleaseAllKeys();
    DropPath(&p);
  }
}

TEST_F(PathGripTest, AltAndCtrlMoveTheWholePathForAGraphGrip) {
  TestVehicle t = MakeCar();
  PathHeader *p = Driven(t, kPlacements[0], {{20.0, 0.0, 0.0}});
  reports_[0] = Report(p);
  SubReport_SteeringGraph *g = Graph(reports_[0], {100.0, 50.0, 0.0}, 0.0);
  const double width = g->Width;
  const sPoint start = Loc(First(p), 0).Point, end = Loc(Last(p), 0).Point;
  PlatformSetKeyDown(kVK_MENU, true);
  PlatformSetKeyDown(kVK_CONTROL, true);
  DefinePathGrips(p, 0.0, nullptr);
  const sPoint from = OfType(Grips(p), 9)[0].at;  // the width grip
  Move(p, 9, 1, sPoint{from.x + 4.0, from.y + 1.0, 0.0});
  ExpectNear(Loc(First(p), 0).Point, sPoint{start.x + 4.0, start.y + 1.0, 0.0});
  ExpectNear(Loc(Last(p), 0).Point, sPoint{end.x + 4.0, end.y + 1.0, 0.0});
  EXPECT_EQ(g->Width, width);
}

TEST_F(PathGripTest, HeadingSteeringAndDriveOnGrips) {
  // A one-unit heading grip turns the whole vehicle.
  TestVehicle car = MakeCar();
  PathHeader *p = Driven(car, kPlacements[1], {{20.0, 0.0, 0.0}});
  DefinePathGrips(p, 0.0, nullptr);
  const sPoint datum = Loc(First(p), 0).Point;
  const sPoint rear = OfType(Grips(p), 1)[0].at;
  const sPoint to = Turned(rear, datum, 0.2);
  Move(p, 1, 1, to);
  EXPECT_NEAR(Loc(First(p), 0).Angle, Wrap(kPlacements[1].heading + kPi + 0.2), 1e-9);
  ExpectNear(Loc(First(p), 0).Point, datum);

  // Steering: the nose grip dragged sideways steers towards it, within the lock.
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *q = Driven(semi, kPlacements[0], {{30.0, 0.0, 0.0}});
  DrawOnce(q);
  DefinePathGrips(q, 0.0, nullptr);
  const sPoint nose = OfType(Grips(q), 2)[0].at;
  Move(q, 2, 1, sPoint{nose.x, nose.y + 0.5, 0.0});
  EXPECT_GT(First(q)->PhysicalSteeringAngle, 0.0);  // the point went left: steering left
  EXPECT_LT(First(q)->PhysicalSteeringAngle, kPi / 2.0);

  // The reverse drive-on bearing grip of a forward path appends a reverse section to the new point.
  // Reversing with a trailer reaches its point within centimetres: a 10 mm tolerance.
  static_cast<PathModel *>(q->Models.Head)->MaxDriveToError = 10000;
  CalculateModelValues(q, static_cast<PathModel *>(q->Models.Head));
  DrawOnce(q);
  DefinePathGrips(q, 0.0, nullptr);
  const sPoint bearing = OfType(Grips(q), 4)[1].at;
  const sPoint back{bearing.x - 10.0, bearing.y - 1.0, 0.0};
  const int32_t before = SectionCount(q);
  Move(q, 4, 1, back);
  ASSERT_EQ(SectionCount(q), before + 1);
  PathSection *last = static_cast<PathSection *>(q->Sections.Tail);
  EXPECT_EQ(last->Direction, 1);
  EXPECT_EQ(last->Command, 4);
  ExpectNear(last->RequestedPoint, back);
  EXPECT_EQ(last->StatusFlags & kSectionFailed, 0u);
  EXPECT_LE(Dist(Last(q)->RearPathLocationPoint, back), 0.01);
  EXPECT_EQ(q->CurrentDragSection, last);
}

TEST_F(PathGripTest, TrimGripsCutAtTheNearestPoint) {
  TestVehicle t = MakeTractorSemitrailer();
  for (int32_t type : {13, 14}) {
    SCOPED_TRACE(type);
    PathHeader *&p = Driven(t, kPlacements[4], {{30.0, 0.0, 0.0}});
    // The point nearest to a spot beside the 40th step, worked out here.
    PathPoint *k = First(p);
    for (int32_t i = 0; i < 40; ++i) k = NextRecord(k);
    const sPoint beside = Along(k->FrontPathLocationPoint, 0.4, kPlacements[4].heading + kPi / 2.0);
    const sPoint kept = k->FrontPathLocationPoint;
    const int32_t points = Count(p->Points);
    Move(p, type, 0, beside);
    if (type == 13) {
      ExpectNear(First(p)->FrontPathLocationPoint, kept);
      EXPECT_EQ(Count(p->Points), points - 40);
    } else {
      ExpectNear(Last(p)->FrontPathLocationPoint, kept);
      EXPECT_EQ(Count(p->Points), 41);
    }
    DropPath(&p);
  }
}

TEST_F(PathGripTest, ManualSecondarySteeringIsSetToPassNearestThePointAndCleared) {
  TestVehicle t = MakeManualSecondarySteeringSemitrailer();
  PathHeader *p = Driven(t, kPlacements[0], {{40.0, 0.5, 0.0}, {80.0, 3.0, 0.0}});
  ASSERT_EQ(SectionCount(p), 2);
  ASSERT_EQ(Count(p->Models), 1);
  DefinePathGrips(p, 0.0, nullptr);
  std::vector<GripSeen> g = Grips(p);
  EXPECT_EQ(Indices(g, 18), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(OfType(g, 19).empty());

  // Grip 18 of the second section dragged 0.6 to the right of the trailer's track.
  const sPoint aim{OfType(g, 18)[1].at.x, OfType(g, 18)[1].at.y - 0.6, 0.0};
  Move(p, 18, 2, aim);
  PathSection *second = SectionAt(p, 1);
  ASSERT_EQ(Count(p->Models), 2);
  EXPECT_NE(second->Model, SectionAt(p, 0)->Model);
  EXPECT_EQ(second->Model->FirstSection, second);
  EXPECT_TRUE(second->Model->NonDirectionalOverrideFlags & 4u);
  const double found = second->RequestedRearSteering;
  EXPECT_GE(found, 0.0);
  EXPECT_LE(found, 1.0);

  // Reference: the rear steering track of the recalculated path, for several values, passes no nearer
  // to the aim than it does for the value found.
  const int32_t r = 1;
  auto nearest = [&](double value) {
    second->RequestedRearSteering = value;
    RecalculatePath(p, second, 1, 0, 0, 0);
    double best = 1e300;
    for (PathPoint *q = NextRecord(second->StartPoint); q && q->Section == second; q = NextRecord(q))
      best = std::min(best, Dist(Along(Loc(q, r).Point, Unit(p, r).EFAxleOffset, Loc(q, r).Angle), aim));
    return best;
  };
  const double atFound = nearest(found);
  for (double v : {0.0, 0.25, 0.5, 0.75, 1.0}) EXPECT_LE(atFound, nearest(v) + 1e-6) << v;
  nearest(found);

  // Now grip 19 is there; moving it clears the manual steering and the equal models merge back.
  DefinePathGrips(p, 0.0, nullptr);
  g = Grips(p);
  EXPECT_EQ(Indices(g, 19), (std::vector<int32_t>{2}));
  Move(p, 19, 2, OfType(g, 19)[0].at);
  EXPECT_EQ(Count(p->Models), 1);
  EXPECT_EQ(SectionAt(p, 1)->Model, SectionAt(p, 0)->Model);
  EXPECT_FALSE(SectionAt(p, 0)->Model->NonDirectionalOverrideFlags & 4u);
}

TEST_F(PathGripTest, OneWayPointPerMoveOutsideDragTools) {
  TestVehicle t = MakeCar();
  PathHeader *p = Driven(t, kPlacements[0], {{20.0, 0.0, 0.0}});
  reports_[0] = Report(p);
  Graph(reports_[0], {100.0, 50.0, 0.0}, 0.0);
  PlatformSetKeyDown(kVK_CONTROL, true);
  Move(p, -9, 0, sPoint{90.0, 40.0, 0.0});
  ASSERT_EQ(RecordedWayPoints().size(), 1u);
  const RecordedWayPoint &w = RecordedWayPoints()[0];
  EXPECT_EQ(w.WayPoint, u"KPN.GRIP");
  EXPECT_EQ(w.State, u"KPN.GRIP_STATE");
  ASSERT_EQ(w.Attributes.size(), 5u);
  const struct {
    const char16_t *name;
    int32_t kind;
    const char16_t *text;
    bool flag;
  } want[] = {{u"KPN.GRIPTYPE", 1, u"GripMove", false},
              {u"KPN.MENUKEYDOWN", 2, nullptr, false},
              {u"KPN.CONTROLKEYDOWN", 2, nullptr, true},
              {u"KPN.GRIPNAME", 1, u"AdjustGraphGrip", false},
              {u"KPN.OBJECTTYPE", 1, u"SweptPath", false}};
  for (size_t i = 0; i < 5; ++i) {
    const WaypointAttribute &a = w.Attributes[i];
    EXPECT_EQ(std::u16string(a.Name), want[i].name);
    EXPECT_EQ(a.ValueType, want[i].kind);
    if (want[i].text) EXPECT_EQ(std::u16string(a.Value.Text), want[i].text);
    else EXPECT_EQ(a.Value.Flag, want[i].flag) << i;
  }
  // Inside a drag-tool edit: none, and the silent byte is the edited byte only during the move.
  p->HostData.EditedInDrag = 1;
  Move(p, -9, 0, sPoint{80.0, 40.0, 0.0});
  EXPECT_EQ(RecordedWayPoints().size(), 1u);
  // With the service absent the move still happens.
  p->HostData.EditedInDrag = 0;
  GVSlot(block_.get(), SLOT_LogDesktopAnalyticsWayPoint) = nullptr;
  auto *g = reinterpret_cast<SubReport_SteeringGraph *>(reports_[0]->SubReports.Head);
  const sPoint base = g->BasePoint;
  Move(p, -9, 0, sPoint{base.x + 1.0, base.y, 0.0});
  EXPECT_NEAR(g->BasePoint.x, base.x + 1.0, 1e-9);
  EXPECT_EQ(RecordedWayPoints().size(), 1u);
}

TEST_F(PathGripTest, ARotationTurnsEveryPositionAndDirection) {
  TestVehicle t = MakeTractorSemitrailer();
  const Placement at = kPlacements[1];
  PathHeader *p = Driven(t, at, {{30.0, 0.5, 0.0}, {60.0, 6.0, 0.0}});
  PathSection *s = SectionAt(p, 0);
  s->RequestedForwardOverturnGripPoint = sPoint{3.0, 4.0, 0.0};
  s->RequestedForwardOverturnGripLineAngle = 0.25;
  const int32_t n = PathUnitCount(p);
  // Before: every stored point, location point and target, and the unit angles.
  std::vector<sPoint> before;
  std::vector<double> angles;
  for (PathPoint *q = First(p); q; q = NextRecord(q)) {
    for (int32_t u = 0; u <= n; ++u) {
      before.push_back(Loc(q, u).Point);
      angles.push_back(Loc(q, u).Angle);
    }
    before.push_back(q->FrontPathLocationPoint);
    before.push_back(q->RearPathLocationPoint);
  }
  for (PathSection *x = s; x; x = NextRecord(x)) before.push_back(x->RequestedPoint);
  before.push_back(s->RequestedForwardOverturnGripPoint);
  const int64_t stamp = p->RecalculationStamp;
  p->ClearanceData = static_cast<PathClearanceData *>(
      AllocateMemory(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData)), __FILE__, __LINE__));
  ASSERT_NE(p->ClearanceData, nullptr);

  const sPoint centre{-12.0, 7.0, 0.0};
  sMatrix m;
  MatrixInit(&m);
  MatrixXYRotateAboutRad(&m, kPi / 2.0, centre.x, centre.y, 0.0);
  ASSERT_EQ(TransformPath(p, &m), 1);
  MatrixFinish(&m);

  size_t i = 0, a = 0;
  for (PathPoint *q = First(p); q; q = NextRecord(q)) {
    for (int32_t u = 0; u <= n; ++u, ++a) {
      ExpectNear(Loc(q, u).Point, Turned(before[i++], centre, kPi / 2.0), 1e-7);
      const double want = u == n ? angles[a] : Wrap(angles[a] + kPi / 2.0);
      EXPECT_NEAR(Loc(q, u).Angle, want, 1e-12) << u;
      EXPECT_GE(Loc(q, u).Angle, -kPi);
      EXPECT_LE(Loc(q, u).Angle, kPi);
    }
    ExpectNear(q->FrontPathLocationPoint, Turned(before[i++], centre, kPi / 2.0), 1e-7);
    ExpectNear(q->RearPathLocationPoint, Turned(before[i++], centre, kPi / 2.0), 1e-7);
  }
  for (PathSection *x = s; x; x = NextRecord(x)) ExpectNear(x->RequestedPoint, Turned(before[i++], centre, kPi / 2.0), 1e-7);
  ExpectNear(s->RequestedForwardOverturnGripPoint, Turned(before[i++], centre, kPi / 2.0), 1e-7);
  EXPECT_NEAR(s->RequestedForwardOverturnGripLineAngle, 0.25 + kPi / 2.0, 1e-12);
  EXPECT_GT(p->RecalculationStamp, stamp);
  EXPECT_EQ(p->ClearanceData->Incomplete, 1);
  // The grips stand on the turned path: the move grip at the turned datum.
  DefinePathGrips(p, 0.0, nullptr);
  ExpectNear(OfType(Grips(p), 16)[0].at, Loc(First(p), 0).Point);
  ExpectNear(OfType(Grips(p), 6)[0].at, SectionAt(p, 0)->RequestedPoint);
}

TEST_F(PathGripTest, ATranslationKeepsADrawbarTrailerStoppedMidTurn) {
  TestVehicle t = MakeDrawbarCombination();
  for (const Placement &at : kPlacements) {
    PathHeader *&p = Driven(t, at, {{25.0, 9.0, 0.0}});
    const int32_t n = PathUnitCount(p);
    std::vector<double> angles;
    for (PathPoint *q = First(p); q; q = NextRecord(q))
      for (int32_t u = 0; u <= n; ++u) angles.push_back(Loc(q, u).Angle);
    sMatrix m;
    MatrixInit(&m);
    MatrixTranslate(&m, 1.0e5, -3.0e5, 0.0);
    TransformPath(p, &m);
    size_t a = 0;
    for (PathPoint *q = First(p); q; q = NextRecord(q))
      for (int32_t u = 0; u <= n; ++u, ++a) EXPECT_NEAR(Loc(q, u).Angle, angles[a], 1e-12) << u;
    DropPath(&p);
  }
}

TEST_F(PathGripTest, PlacingTheStartTurnsTheVehicleAndStraightensTheWheels) {
  TestVehicle t = MakeTractorSemitrailer();
  for (const Placement &at : kPlacements) {
    PathHeader *&p = MakePath(t);
    Place(p, at, 0.1);
    const sPoint target{at.at.x + 17.0, at.at.y - 4.0, 0.0};
    const double bearing = Wrap(at.heading + 2.0);
    ASSERT_EQ(PlacePathStartAtPoint(p, &target, bearing), 1);
    PathPoint *p0 = First(p);
    for (int32_t u = 0; u < PathUnitCount(p); ++u) EXPECT_NEAR(Loc(p0, u).Angle, Wrap(bearing + kPi), 1e-9) << u;
    EXPECT_EQ(p0->PhysicalSteeringAngle, 0.0);
    // The base point (front path location point) is the target moved by the forward location offset.
    const CalculatedModelMode *f = static_cast<PathModel *>(p->Models.Head)->CalculatedSteering[0];
    ExpectNear(p0->FrontPathLocationPoint,
               Along(target, f->PathLocationPointLength, bearing + kPi + f->PathLocationPointXYAngle), 1e-7);
    DropPath(&p);
  }
}

}  // namespace
