// Swept envelopes on paths: the envelope of a rectangle driven straight against its exact swept area,
// the point selection and its cache, the cache and mode rules, the drawn lines with their depths,
// offsets and hatches, and the property that every tracked point stays inside the envelope on driven
// paths of the factory vehicles.
#include "EnvelopePathFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_ENVELOPE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {


// A 4 m x 2 m rectangle driven 20 m in 0.25 m steps (far from the origin, due east and due west).
TEST_F(EnvelopePath, ARectangleDrivenStraightSweepsItsExactArea) {
  TestVehicle car = MakeCar();
  const double B = 4.0, W = 2.0, L = 0.25;
  for (double heading : {0.0, kPi}) {
    SCOPED_TRACE(heading);
    const Placement at{{3.0e5, -7.0e5, 0.0}, heading};
    PathHeader *path = MakeRunPath(car, at, {{0, 80}}, L);
    Model(path)->StorageIntervalInDU = L;
    ReleaseShapeOutline(&outlines);
    AddRectangle(0, 0.0, B, W);
    CountOutlineVertices(outlines);
    SubReportEnvelopes *e = AddEnvelopeReport(path);
    const double c = std::cos(heading), s = std::sin(heading);
    auto local = [&](const sPoint &p) {  // along the travel and to the left of it, from the start datum
      const double dx = p.x - at.at.x, dy = p.y - at.at.y;
      return sPoint{dx * c + dy * s, -dx * s + dy * c, 0.0};
    };
    for (int32_t full : {1, 0}) {
      context->FullDetail = full;
      context->SideSelection = 2;
      ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
      const std::vector<sPoint> left = LinePoints(Line(e)->Line);
      ASSERT_GE(left.size(), 2u);
      for (const sPoint &p : left) EXPECT_NEAR(local(p).y, W / 2, 1e-9);
      EXPECT_NEAR(local(left.front()).x, -B, 1e-9);
      EXPECT_NEAR(local(left.back()).x, 20.0, 1e-9);
      if (full)
        for (size_t i = 1; i < left.size(); ++i)
          if (local(left[i]).x > 0.0) {
            EXPECT_GE(local(left[i]).x - local(left[i - 1]).x, 0.33 * L - 1e-9);
          }
      context->SideSelection = 0;
      ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
      CachedEnvelopeLine *ring = nullptr;
      for (auto *l = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); l; l = NextRecord(l))
        if (l->Sides == 0 && l->LineKind == 0 && !l->Hatch) ring = l;
      ASSERT_NE(ring, nullptr);
      EXPECT_TRUE(ring->Line.IsClosed());
      EXPECT_NEAR(std::fabs(RingArea(LinePoints(ring->Line))), (B + 20.0) * W, 1e-6 * (B + 20.0) * W);
      EXPECT_LT(RingArea(LinePoints(ring->Line)), 0.0);  // clockwise: forward along the left, back along the right
      StampPath(path);                            // the next draw computes afresh
    }
  }
}

// Reversing adds at the front of the line; a vehicle that does not move leaves the start's line; a run
// without a step length fails and stays cached empty.
TEST_F(EnvelopePath, ReverseRunsGrowTheFrontAndStillPointsChangeNothing) {
  TestVehicle car = MakeCar();
  const double B = 4.0, W = 2.0, L = 0.25;
  struct Case {
    const char *name;
    int32_t direction;
    double step;
    double from, to;  // expected extent of the left line along the heading
  } cases[] = {{"reverse 20 m", 1, L, -B - 20.0, 0.0}, {"standing still", 0, 0.0, -B, 0.0}};
  const Placement at{{-4.0e5, 9.0e5, 0.0}, 2.0};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *&path = MakeRunPath(car, at, {{c.direction, 80}}, c.step);
    Model(path)->StorageIntervalInDU = L;
    ReleaseShapeOutline(&outlines);
    // Standing still: two single points (no edges to sweep), so only the still-point rule acts.
    if (c.step == 0.0) {
      AddSinglePoint(0, 0.0, W / 2);
      AddSinglePoint(0, B, W / 2);
    } else {
      AddRectangle(0, 0.0, B, W);
    }
    CountOutlineVertices(outlines);
    SubReportEnvelopes *e = AddEnvelopeReport(path);
    context->SideSelection = 2;
    context->FullDetail = 1;
    ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
    const std::vector<sPoint> left = LinePoints(Line(e)->Line);
    ASSERT_GE(left.size(), 2u);
    const double cs = std::cos(at.heading), sn = std::sin(at.heading);
    std::vector<double> along;
    for (const sPoint &p : left) {
      const double dx = p.x - at.at.x, dy = p.y - at.at.y;
      along.push_back(dx * cs + dy * sn);
      EXPECT_NEAR(std::fabs(-dx * sn + dy * cs), W / 2, 1e-8);
    }
    EXPECT_NEAR(along.front(), c.from, 1e-8);
    EXPECT_NEAR(along.back(), c.to, 1e-8);
    EXPECT_TRUE(std::is_sorted(along.begin(), along.end()));
    if (c.step == 0.0) {
      EXPECT_EQ(left.size(), 17u);  // the start's line: 4 m cut into 16 parts
    }
    context->SubReport = context->EnvelopeSubReport = nullptr;
    ReleaseShapeOutline(&outlines);
    DropPath(&path);
  }
  PathHeader *path = MakeRunPath(car, at, {{0, 4}}, L);
  Model(path)->StorageIntervalInDU = 0.0;
  AddRectangle(0, 0.0, B, W);
  CountOutlineVertices(outlines);
  SubReportEnvelopes *e = AddEnvelopeReport(path);
  EXPECT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), -1);
  ASSERT_EQ(Lines(e), 1);
  EXPECT_EQ(Line(e)->Line.Vertexes(), 0);
  EXPECT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);  // cached, empty
}

TEST_F(EnvelopePath, SelectionKeepsTheOuterPointsAndIsCachedPerSide) {
  TestVehicle car = MakeCar();
  PathHeader *path = MakeRunPath(car, kPlacements[0], {{0, 4}}, 0.25);
  Model(path)->StorageIntervalInDU = 0.25;
  AddEnvelopeReport(path);
  // Single points only: no edges. Along x 0 .. 3 with a bump at 1 and a near twin of the point at 2.
  AddSinglePoint(0, 0.0, 0.5);
  AddSinglePoint(0, 1.0, 0.9);
  AddSinglePoint(0, 2.0, 0.5);
  AddSinglePoint(0, 2.0005, 0.5);
  AddSinglePoint(0, 3.0, 0.2);
  AddSinglePoint(0, 1.5, -0.9);
  CountOutlineVertices(outlines);
  LayOutReference(path);
  PathPoint *ref = path->WorkingPoint;
  for (int32_t side : {2, 3}) {
    SCOPED_TRACE(side);
    const std::vector<std::pair<ShapePolyLine *, int32_t>> first = SelectNow(path, side, 0.01);
    EXPECT_EQ(lastFlag, 0);
    // Independent expectation: sorted by x, the ends kept, an interior point kept only when it stands out
    // of both neighbours towards the side; the near twin goes.
    ASSERT_GE(first.size(), 2u);
    std::vector<double> xs;
    for (const auto &v : first) xs.push_back(At(ref, v).x);
    EXPECT_TRUE(std::is_sorted(xs.begin(), xs.end()));
    EXPECT_NEAR(xs.front(), -3.0, 1e-9);
    EXPECT_NEAR(xs.back(), 0.0, 1e-9);
    const double sign = side == 2 ? 1.0 : -1.0;
    for (size_t i = 1; i + 1 < first.size(); ++i) {
      const double y = sign * At(ref, first[i]).y;
      EXPECT_TRUE(y > sign * At(ref, first[i - 1]).y || y > sign * At(ref, first[i + 1]).y);
    }
    for (size_t i = 1; i < first.size(); ++i) EXPECT_GT(std::fabs(xs[i] - xs[i - 1]), 0.01);
    EXPECT_EQ(Selected(side), first);  // the cache holds the same list
    EXPECT_EQ(SelectNow(path, side, 0.01), first);
  }
  EXPECT_EQ(SelectNow(path, 2, 0.01).size(), Selected(2).size());
}

// Outlines that name 40 units on a vehicle of one: the points of units the vehicle lacks, and those beyond
// the unit lists, are never tracked; nothing is written out of bounds (the sanitizers watch).
TEST_F(EnvelopePath, OutlinesOfManyUnitsAreSafe) {
  TestVehicle car = MakeCar();
  PathHeader *path = MakeRunPath(car, kPlacements[2], {{0, 8}}, 0.25);
  Model(path)->StorageIntervalInDU = 0.25;
  AddEnvelopeReport(path);
  for (int32_t unit = 0; unit < 40; ++unit) AddRectangle(unit, 0.0, 2.0, 1.0);
  CountOutlineVertices(outlines);
  for (int32_t side : {2, 3})
    for (const auto &v : SelectNow(path, side, 0.01)) EXPECT_LT(v.first->Head.UnitIndex, PathUnitCount(path));
  context->SideSelection = 0;
  EXPECT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
}

TEST_F(EnvelopePath, TheChassisDropsInteriorPointsOnTheFarSide) {
  TestVehicle car = MakeCar();
  PathHeader *path = MakeRunPath(car, kPlacements[0], {{0, 4}}, 0.25);
  Model(path)->StorageIntervalInDU = 0.25;
  AddEnvelopeReport(path, STRUCTID_SubReport_Chassis);
  const double ys[] = {-0.4, 0.3, -0.6, 0.2, -0.5};
  for (int32_t i = 0; i < 5; ++i) AddSinglePoint(0, double(i), ys[i]);
  CountOutlineVertices(outlines);
  LayOutReference(path);
  for (int32_t side : {2, 3}) {
    SCOPED_TRACE(side);
    const auto chosen = SelectNow(path, side, 0.01);
    std::vector<double> got;
    for (const auto &v : chosen) got.push_back(At(path->WorkingPoint, v).y);
    // Both ends whatever their y; between them only the points on this side of the centre line.
    std::vector<double> all;
    for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next)
      all.push_back(At(path->WorkingPoint, {static_cast<ShapePolyLine *>(r), 0}).y);
    size_t expected = 2;
    for (size_t i = 1; i + 1 < all.size(); ++i) expected += (side == 2 ? all[i] : -all[i]) > 0.0;
    ASSERT_EQ(got.size(), expected);
    EXPECT_TRUE(got.front() == all.front() || got.front() == all.back());
    EXPECT_TRUE(got.back() == all.front() || got.back() == all.back());
    for (size_t i = 1; i + 1 < got.size(); ++i) EXPECT_GT(side == 2 ? got[i] : -got[i], 0.0);
  }
}

std::u16string &LastTraceLine() {
  static std::u16string line;
  return line;
}
bool TracedCached() {
  const std::u16string &l = LastTraceLine();
  return l.size() >= 6 && l.compare(l.size() - 6, 6, u"Cached") == 0;
}

TEST_F(EnvelopePath, TheCacheComputesOnceUntilThePathChanges) {
  TestVehicle car = MakeCar();
  PathHeader *path = RectanglePath(car, kPlacements[1], {{0, 12}});
  SubReportEnvelopes *e = AddEnvelopeReport(path);
  // Each draw traces how its lines came: computed, or from the cache.
  SetDebugTraceSink([](const char16_t *line) { LastTraceLine() = line; });
  struct Unset {
    ~Unset() { SetDebugTraceSink(nullptr); }
  } unset;
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
  EXPECT_FALSE(LastTraceLine().empty());
  EXPECT_FALSE(TracedCached()) << std::string(LastTraceLine().begin(), LastTraceLine().end());
  CachedEnvelopeLine *base = Line(e);
  ASSERT_NE(base, nullptr);
  const std::vector<sPoint> made = LinePoints(base->Line);
  EXPECT_EQ(e->CacheStamp, uint64_t(path->RecalculationStamp));
  // A marker line of another run: kept while the stamp stands.
  auto *marker = static_cast<CachedEnvelopeLine *>(ALLOCATE_RECORD(STRUCTID_CachedEnvelopeLine, int32_t(sizeof(CachedEnvelopeLine))));
  *marker = CachedEnvelopeLine{marker->Header, path, 0, 1, -5.0, -4.0, 0, 0, 0, 0, 0, sPLine(), 0, 0};
  AddToLList(marker, &e->CachedEnvelopeLines);
  DropsPLineVertexList(&base->Line);  // a recomputation would refill it
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
  EXPECT_TRUE(TracedCached());
  EXPECT_EQ(Line(e), base);
  EXPECT_EQ(base->Line.Vertexes(), 0);
  EXPECT_EQ(Lines(e), 2);
  // A line of another path in the list frees every line.
  PathHeader other{};
  marker->Path = &other;
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
  EXPECT_EQ(Lines(e), 1);
  EXPECT_EQ(LinePoints(Line(e)->Line).size(), made.size());
  // A new stamp frees them too.
  base = Line(e);
  DropsPLineVertexList(&base->Line);
  StampPath(path);
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
  EXPECT_FALSE(TracedCached());
  EXPECT_EQ(Lines(e), 1);
  EXPECT_EQ(LinePoints(Line(e)->Line).size(), made.size());
  EXPECT_EQ(e->CacheStamp, uint64_t(path->RecalculationStamp));
}

// The key holds every input of the outline: a line thinned, or made while dragging, is never served
// for a draw that asks otherwise, and each comes back from the cache for its own draw.
TEST_F(EnvelopePath, TheCacheNeverServesALineOfOtherDetailOrDragging) {
  TestVehicle truck = MakeRigidTruck();
  const double lengths[2] = {8.6, 0.0};
  PathHeader *&path = DrivenPath(truck, {{0, 12.0, 0.4}}, lengths);
  ASSERT_EQ(driveStatus, 1);
  const auto run = Runs(path)[0];
  for (int32_t code : {0, 3}) {
    SCOPED_TRACE(code);
    // Each variant alone on a fresh stamp: the outline it must get.
    std::vector<std::vector<sPoint>> alone;
    for (int32_t variant = 0; variant < 4; ++variant) {
      context->FullDetail = variant & 1;
      path->HostData.BeingDragged = uint8_t(variant >> 1);
      StampPath(path);
      alone.push_back(EnvelopeOf(path, run, 0, code));
    }
    EXPECT_NE(alone[0].size(), alone[1].size());  // thinning drops vertices
    // All four on one stamp, twice over: each draw gets its own outline.
    StampPath(path);
    for (int32_t pass = 0; pass < 2; ++pass)
      for (int32_t variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(pass * 10 + variant);
        context->FullDetail = variant & 1;
        path->HostData.BeingDragged = uint8_t(variant >> 1);
        gGlobals->UseNoneTrigEnvCode = code;
        context->SideSelection = 0;
        RecordedPrimitives().clear();
        ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, run.first, run.second), 1);
        ASSERT_EQ(RecordedPrimitives().size(), 1u);  // the outline drawn
        EXPECT_EQ(RecordedPrimitives()[0].points.size(), alone[size_t(variant)].size());
      }
    EXPECT_EQ(Lines(report), 4);
  }
  path->HostData.BeingDragged = 0;
}

TEST_F(EnvelopePath, TheSettingChoosesTheModeWhileDraggingOrNot) {
  TestVehicle car = MakeCar();
  PathHeader *path = RectanglePath(car, kPlacements[0], {{0, 6}});
  SubReportEnvelopes *e = AddEnvelopeReport(path);
  const uint32_t expected[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};  // [code][dragging]
  for (int32_t code = 0; code < 4; ++code)
    for (int32_t dragging = 0; dragging < 2; ++dragging) {
      SCOPED_TRACE(code * 10 + dragging);
      gGlobals->UseNoneTrigEnvCode = code;
      path->HostData.BeingDragged = uint8_t(dragging);
      StampPath(path);
      ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), nullptr), 1);
      ASSERT_NE(Line(e), nullptr);
      EXPECT_EQ(Line(e)->Mode, expected[code][dragging]);
    }
  path->HostData.BeingDragged = 0;
}

TEST_F(EnvelopePath, LinesAreDrawnAtTheirRanksWithOffsetsAndHatches) {
  TestVehicle car = MakeCar();
  // Forward 3 m, then reverse 2 m.
  PathHeader *path = RectanglePath(car, kPlacements[3], {{0, 12}, {1, 8}}, 1e-6);
  SubReportEnvelopes *e = AddEnvelopeReport(path);
  context->Callback = RecordWithDepth;
  context->SubReportRank = 2;
  e->EnvelopeOffset1 = 500000;  // +0.5 m
  e->EnvelopeOffset2 = -300000;
  e->EnvelopeOffset1Attributes.ReportFlags = e->EnvelopeOffset2Attributes.ReportFlags = 1;
  struct Case {
    int32_t section;
    int32_t code;  // direction code
  } cases[] = {{0, 0}, {1, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.section);
    RecordedPrimitives().clear();
    Depths().clear();
    ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, c.section), SectionAt(path, c.section + 1)), 1);
    ASSERT_EQ(RecordedPrimitives().size(), 3u);
    // Ranks by offset: -0.3 (line 2) 0, the envelope 1, +0.5 (line 1) 2.
    const int32_t levels[3] = {1, 2, 0};
    double areas[3];
    for (int32_t k = 0; k < 3; ++k) {
      EXPECT_EQ(Depths()[k].use, 1);
      EXPECT_EQ(Depths()[k].level, levels[k] + 12 + c.code);
      EXPECT_EQ(RecordedPrimitives()[k].closed, 1) << k << " " << RecordedPrimitives()[k].points.size();
      areas[k] = std::fabs(RingArea(RecordedPrimitives()[k].points));
    }
    EXPECT_GT(areas[1], areas[0]);  // a positive offset lies outside
    EXPECT_LT(areas[2], areas[0]);
    EXPECT_EQ(RecordedPrimitives()[0].colour, c.code ? 0x00AA00 : 0x00FF00);  // the run's own style
    EXPECT_EQ(context->UseFillLevel, 0);
  }
  // An offset of 0 draws nothing for its line.
  e->EnvelopeOffset2 = 0;
  RecordedPrimitives().clear();
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), SectionAt(path, 1)), 1);
  EXPECT_EQ(RecordedPrimitives().size(), 2u);

  // Hatch of the envelope, turned by 90 degrees on the reverse run with bit 64; none on an open line.
  e->EnvelopeOffset1Attributes.ReportFlags = e->EnvelopeOffset2Attributes.ReportFlags = 0;
  e->EnvelopeFlags = 8 | 64;
  e->EnvelopeHatchAngle = 30000;
  e->EnvelopeHatchSpacing = 100000;
  for (const Case &c : cases) {
    RecordedPrimitives().clear();
    ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, c.section), SectionAt(path, c.section + 1)), 1);
    CachedEnvelopeLine *hatch = nullptr;
    for (auto *l = static_cast<CachedEnvelopeLine *>(e->CachedEnvelopeLines.Head); l; l = NextRecord(l))
      if (l->Hatch && l->StartDistance == SectionAt(path, c.section)->StartPoint->DistanceFromStartofPathInDU) hatch = l;
    ASSERT_NE(hatch, nullptr);
    EXPECT_EQ(hatch->HatchAngle, c.code ? 120000 : 30000);
    EXPECT_GT(hatch->Line.Vertexes(), 2);
    EXPECT_GT(RecordedPrimitives().size(), 2u);
  }
  context->SideSelection = 2;
  RecordedPrimitives().clear();
  ASSERT_EQ(DrawSubReportEnvelopes(context.get(), outlines, SectionAt(path, 0), SectionAt(path, 1)), 1);
  ASSERT_EQ(RecordedPrimitives().size(), 1u);
  EXPECT_EQ(RecordedPrimitives()[0].closed, 0);
}

// Side lines that cut into the body (dents into both sides mid-run, the start's rear corner and the final
// position's front corner cut off) are mended to the swept rectangle exactly: every footprint at every
// step inside or on the ring and the area the rectangle's, near the origin and far from it, turned.
TEST_F(EnvelopePath, EnclosingMendsSideLinesThatCutIntoTheBody) {
  TestVehicle car = MakeCar();
  const double B = 4.0, W = 2.0, L = 0.25;
  for (const Placement &at : {Placement{{0.0, 0.0, 0.0}, 0.0}, Placement{{3.0e5, -7.0e5, 0.0}, 2.2}}) {
    SCOPED_TRACE(at.heading);
    PathHeader *&path = MakeRunPath(car, at, {{0, 80}}, L);
    Model(path)->StorageIntervalInDU = L;
    ReleaseShapeOutline(&outlines);
    AddRectangle(0, 0.0, B, W);
    CountOutlineVertices(outlines);
    AddEnvelopeReport(path);
    const double c = std::cos(at.heading), s = std::sin(at.heading);
    auto place = [&](double x, double y) {  // along the travel and to the left of it, from the start datum
      return sPoint{at.at.x + x * c - y * s, at.at.y + x * s + y * c, 0.0};
    };
    FillLine(&context->OutlineCache[2], {place(-4.0, 1.0), place(10.0, 0.3), place(19.0, 1.0), place(20.0, 0.2)});
    FillLine(&context->OutlineCache[3], {place(-3.0, -1.0), place(5.0, -0.4), place(20.0, -1.0)});
    ASSERT_EQ(EncloseEnvelopeFootprints(context.get(), outlines, First(path), nullptr), 1);
    std::vector<sPoint> ring = LinePoints(context->OutlineCache[2]);
    const std::vector<sPoint> right = LinePoints(context->OutlineCache[3]);
    ring.insert(ring.end(), right.rbegin(), right.rend());
    std::vector<sPoint> about;  // the area taken about the first point: far out the products lose the digits
    for (const sPoint &p : ring) about.push_back(sPoint{p.x - ring[0].x, p.y - ring[0].y, 0.0});
    EXPECT_NEAR(RingArea(about), -(B + 20.0) * W, 1e-9 * (B + 20.0) * W);
    double worst = 0.0;
    for (PathPoint *p = First(path); p; p = NextRecord(p)) {
      const double x = p->DistanceFromStartofPathInDU;
      for (const sPoint &q : {place(x - B, -1.0), place(x, -1.0), place(x, 1.0), place(x - B, 1.0), place(x - B / 2, 1.0),
                              place(x, 0.0), place(x - B / 2, -1.0), place(x - B, 0.0)})
        if (!InsideRing(ring, q)) worst = std::max(worst, RingEdgeDistance(ring, q));
    }
    EXPECT_LE(worst, 1e-6);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    ReleaseShapeOutline(&outlines);
    DropPath(&path);
  }
}

// The property: at every path point the calculation steps through, every tracked point lies inside the
// closed envelope or within near of it (near + L/3 with thinning), with either algorithm.
TEST_F(EnvelopePath, EveryTrackedPointStaysInsideTheEnvelopeOnDrivenPaths) {
  const std::vector<VehicleCase> vehicles = {
      {"car", [] { return MakeCar(); }, {4.0, 0.0}},
      {"rigid truck", [] { return MakeRigidTruck(); }, {8.6, 0.0}},
      {"tractor + semitrailer", [] { return MakeTractorSemitrailer(); }, {5.0, 12.0}},
      {"drawbar", [] { return MakeDrawbarCombination(); }, {8.6, 9.5}},
  };
  const std::vector<DriveCase> paths = {
      {"straight", {{0, 10.0, 0.0}}},
      {"full lock", {{0, 12.0, 0.6}}},
      {"S-bend", {{0, 6.0, 0.35}, {0, 6.0, -0.35}}},
      {"reverse", {{1, 6.0, 0.0}}},
      {"forward then reverse", {{0, 6.0, 0.3}, {1, 3.0, 0.0}}},
  };
  ForEachDrivenPath(vehicles, paths, [&](PathHeader *path) {
    const double L = Model(path)->StorageIntervalInDU;
    ASSERT_GT(L, 0.0);
    for (int32_t code : {0, 3})
      for (int32_t dragging : {0, 1})
        for (int32_t full : {1, 0}) {
          SCOPED_TRACE(code * 100 + dragging * 10 + full);
          path->HostData.BeingDragged = uint8_t(dragging);
          context->FullDetail = full;
          const double tolerance = (dragging ? 0.75 : 0.33) * L + (full ? 0.0 : L / 3.0) + 1e-9;
          for (const auto &run : Runs(path)) {
            const std::vector<sPoint> outline = EnvelopeOf(path, run, 0, code);
            ASSERT_GE(outline.size(), 4u);
            PathPoint *stop = run.second ? run.second->StartPoint : Last(path);
            std::vector<PathPoint *> stepped{run.first->StartPoint};
            for (PathPoint *p = run.first->StartPoint; p != stop && NextRecord(p);) {
              p = NextRecord(p);
              if (dragging && p != stop && NextRecord(p)) p = NextRecord(p);
              stepped.push_back(p);
            }
            double worst = 0.0;
            for (int32_t side : {2, 3})
              for (const auto &tracked : Selected(side))
                for (PathPoint *p : stepped) {
                  const sPoint at = At(p, tracked);
                  if (!InsideRing(outline, at)) worst = std::max(worst, RingEdgeDistance(outline, at));
                }
            EXPECT_LE(worst, tolerance) << "run from " << run.first->StartPoint->DistanceFromStartofPathInDU;
          }
        }
  });
}

}  // namespace
