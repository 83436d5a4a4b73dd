// Splitter islands of roundabouts built and recalculated through the module, checked by plane geometry
// worked out here: every kerb line of every island is a simple outline with positive area (no stretch of
// it retraced, so no kerb of no width runs out along the arm), the arm-island quantities equal the length
// and the area of the kerb lines the drawing shows, the road surface holds those kerb lines whole (closed
// or not, as drawn), and no outline of the road markings has zero width.
// The layouts are radial and uneven (3 to 8 arms, one or two lanes each way, with and without crossings
// and refuges, central gaps of 0 to 3 m, the gap that leaves the nose's offsets no room among them),
// turned, mirrored for left-hand traffic, moved far from the origin and drawn at several unit factors;
// and the four-arm layout of the roundabout example, worked as a fixed case.
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Islands.h"
#include "jtn/JTN_Quantities.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace island_reference;

namespace {

// The island bits under which the drawing shows no kerb outline (too narrow, invalid, stale).
constexpr uint32_t kIslandNotDrawn = kIslandTooNarrow | kIslandInvalid | kIslandStaleBit;

// Length of a polyline from its bulges (the closing segment counted when it is closed).
double ExactLength(const sPLine &line) {
  double length = 0.0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    const sPLineVertex *next = v->Next ? v->Next : (line.Closed ? line.GetFirstVertex() : nullptr);
    if (!next || next == v) continue;
    const double chord = Dist(v->Point, next->Point);
    if (v->Bulge == 0.0 || chord == 0.0) {
      length += chord;
      continue;
    }
    const double theta = std::fabs(4.0 * std::atan(v->Bulge));
    length += chord / (2.0 * std::sin(theta / 2.0)) * theta;
  }
  return length;
}

// Area enclosed by a polyline taken as closed: the shoelace of its vertices (relative to the first, so
// that far coordinates keep their precision) and each arc's segment between chord and arc.
double ExactClosedArea(const sPLine &line) {
  const sPLineVertex *first = line.GetFirstVertex();
  if (!first) return 0.0;
  const sPoint o = first->Point;
  double twice = 0.0, arcs = 0.0;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    const sPLineVertex *next = v->Next ? v->Next : first;
    const sPoint p{v->Point.x - o.x, v->Point.y - o.y, 0.0}, q{next->Point.x - o.x, next->Point.y - o.y, 0.0};
    twice += p.x * q.y - q.x * p.y;
    // An arc on the closing segment counts only when the line says it is closed.
    if (v->Bulge == 0.0 || (!v->Next && !line.Closed)) continue;
    const double chord = Dist(v->Point, next->Point);
    if (chord == 0.0) continue;
    const double theta = std::fabs(4.0 * std::atan(v->Bulge)), r = chord / (2.0 * std::sin(theta / 2.0));
    arcs += (v->Bulge > 0.0 ? 1.0 : -1.0) * r * r / 2.0 * (theta - std::sin(theta));
  }
  return std::fabs(twice / 2.0 + arcs);
}

// The ring of a polyline (arcs by chords), without a last point that repeats the first and without
// zero-length steps.
std::vector<sPoint> Ring(const sPLine &line, double tol) {
  std::vector<sPoint> out;
  for (const sPoint &p : Tessellate(line, 24))
    if (out.empty() || Dist(out.back(), p) > tol) out.push_back(p);
  while (out.size() > 1 && Dist(out.front(), out.back()) <= tol) out.pop_back();
  return out;
}

// The first segment of the ring whose ends and middle all lie on other segments, not its neighbours (a
// stretch gone over twice, out and back or twice the same way), or -1. Such a stretch bounds nothing. The
// neighbours are left out so that the two sides of a sharp nose, which meet at a small angle, are not
// taken for one line.
int32_t RetracedSegment(const std::vector<sPoint> &ring, double tol) {
  const size_t n = ring.size();
  const auto onOther = [&](size_t i, const sPoint &p) {
    for (size_t j = 0; j < n; ++j) {
      if (j == i || (j + 1) % n == i || (i + 1) % n == j) continue;
      if (DistToSegment(p, ring[j], ring[(j + 1) % n]) <= tol) return true;
    }
    return false;
  };
  for (size_t i = 0; i < n; ++i) {
    const sPoint &a = ring[i], &b = ring[(i + 1) % n];
    if (Dist(a, b) <= 2.0 * tol) continue;
    const sPoint mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0};
    if (onOther(i, a) && onOther(i, mid) && onOther(i, b)) return int32_t(i);
  }
  return -1;
}

// Why the closed line is not a true outline, or empty: fewer than three points, a retraced stretch, two
// of its segments crossing, or no area.
std::string OutlineFault(const sPLine &line, double metre) {
  const double tol = 1e-6 * metre;
  const std::vector<sPoint> ring = Ring(line, tol);
  if (ring.size() < 3) return "fewer than three points";
  if (const int32_t i = RetracedSegment(ring, tol); i >= 0) {
    const sPoint &p = ring[size_t(i)];
    return "segment " + std::to_string(i) + " of " + std::to_string(ring.size()) + " retraced at (" +
           std::to_string(p.x / metre) + ", " + std::to_string(p.y / metre) + ") m";
  }
  if (RingCrossesItself(ring)) return "crosses itself";
  if (!(std::fabs(Area(ring)) > tol * metre)) return "no area";
  return "";
}

JunctionArm *NextArm(JunctionArm *a) { return static_cast<JunctionArm *>(a->Header.Next); }

// One layout of the property: the plan, the transform and what each arm carries.
struct IslandLayout {
  RoundaboutPlan plan;
  LayoutTransform transform;
  std::vector<int32_t> entryLanes, exitLanes;
  bool crossings = false;
  uint32_t refuge = 0;  // the island crossing's type: 0 none, 1 straight, 2 meeting
  double entryOffset = 6.0, exitOffset = 6.0, width = 4.0;
};

IslandLayout RandomIslandLayout(std::mt19937 &random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  IslandLayout l;
  const int32_t arms = 3 + int32_t(random() % 6);
  // Radial (equal gaps) or uneven (gaps of at least 30 degrees summing to a full turn).
  std::vector<double> gaps(size_t(arms), 360.0 / arms);
  if (random() % 2) {
    std::vector<double> w(static_cast<size_t>(arms), 0.0);
    double sum = 0.0;
    for (double &x : w) sum += (x = 0.2 + u(random));
    for (size_t i = 0; i < gaps.size(); ++i) gaps[i] = 30.0 + (360.0 - 30.0 * arms) * w[i] / sum;
  }
  double bearing = 360.0 * u(random);
  for (double g : gaps) {
    l.plan.bearings.push_back(bearing * GEN_PI / 180.0);
    bearing += g;
  }
  const int32_t lanes = 1 + int32_t(random() % 2);
  l.plan.laneWidths.assign(size_t(lanes), 4.5 + u(random));
  l.plan.apron = u(random) < 0.3 ? 0.0 : 1.0 + u(random);
  l.plan.islandDiameter = 12.0 + 2.0 * arms + 30.0 * u(random);
  l.plan.laneWidth = 3.0 + 0.65 * u(random);
  l.plan.blendDistance = 60.0 + 60.0 * u(random);
  // A quarter of the layouts take the gap that the nose's offsets (0.5 m each side, no radius) fill
  // exactly; the others any gap from none to 3 m.
  l.plan.centreGap = random() % 4 == 0 ? 1.0 : 3.0 * u(random);
  for (int32_t i = 0; i < arms; ++i) {
    l.entryLanes.push_back(1 + int32_t(random() % 2));
    l.exitLanes.push_back(1 + int32_t(random() % 2));
  }
  l.crossings = random() % 3 != 0;
  l.refuge = l.crossings ? uint32_t(random() % 3) : 0u;
  l.entryOffset = 2.0 + 8.0 * u(random);
  l.exitOffset = l.refuge == 2 ? l.entryOffset : 2.0 + 8.0 * u(random);
  l.width = 2.0 + 3.0 * u(random);
  static const double kFactors[] = {1.0, 1e-3, 1e-6, 1.0 / 304800.0};
  l.plan.factor = kFactors[random() % 4];
  l.transform.Rotation = 2.0 * GEN_PI * u(random);
  l.transform.Mirror = (random() % 2) == 1;
  l.transform.Move = sPoint{(u(random) - 0.5) * 2e11 * l.plan.factor, (u(random) - 0.5) * 2e11 * l.plan.factor, 0.0};
  return l;
}

// The roundabout example's layout: four one-lane arms due east, north, west and south, an inscribed
// circle of 40 m, 3.5 m lanes and a 1 m central gap, a splitter island on every arm, zebra crossings 6 m
// out and 4 m wide over each entry and exit with a straight refuge (0.5 m kerbs, 0.3 m corners) or none.
IslandLayout ExampleLayout(bool crossings) {
  IslandLayout l;
  l.plan.factor = 1e-6;
  l.plan.bearings = {0.0, GEN_HALF_PI, GEN_PI, 1.5 * GEN_PI};
  l.plan.islandDiameter = 24.0;  // 12 + 2 apron + 0.5 inside + 5 lane + 0.5 kerb = 20 m inscribed radius
  l.plan.blendDistance = 100.0;
  l.entryLanes = l.exitLanes = {1, 1, 1, 1};
  l.crossings = crossings;
  l.refuge = crossings ? 1u : 0u;
  return l;
}

class SplitterIslandPropertyTest : public StandardsTest {
 protected:
  void SetUp() override {
    StandardsTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
    // The splitter outline and the hatched central reservation with the island as its hole.
    for (uint32_t type : {103u, 104u}) {
      DesignStandard_Linage *row = nullptr;
      NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
      row->Type = type;
      row->ID = type;
      row->Flags = 0x2;
      CopyTosChar(SCHAR_TAG, &row->Name, u"reservation");
      AddToLList(row, &standard_->Linage.Markings);
    }
  }

  // The layout built through the module with a splitter island on every arm, recalculated, and its road
  // surface built (which measures the quantities); null when the module refuses it.
  Junction *Build(const IslandLayout &l) {
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, l.plan, l.transform);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    const double metre = 1e6 * l.plan.factor;
    size_t i = 0;
    SetMarkingTestKerbsAndBlendPoints(j, l.plan, [&](JunctionArm *a) {
      a->EntryLanes = a->RoadApproachLanes = l.entryLanes[i];
      a->ExitLanes = a->RoadExitLanes = l.exitLanes[i];
      ++i;
      a->Flags |= ARM_SplitterIsland;
      if (!l.crossings) return;
      a->Flags |= ARM_PedestrianCrossing;
      const double offsets[2] = {l.entryOffset, l.exitOffset};
      int32_t k = 0;
      for (JunctionArmCrossing *c : {&a->EntryCrossing, &a->ExitCrossing}) {
        c->Type = 1;
        c->Offset = offsets[k++] * metre;
        c->Width = l.width * metre;
        c->Angle = 0.0;
      }
      JunctionArmIslandCrossing &refuge = a->SplitterIsland.Crossing;
      refuge.Type = l.refuge;
      refuge.KerbOffset = 0.5 * metre;
      refuge.EntryCornerRadius = 0.3 * metre;
    });
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    // The stages the islands, their markings and the quantities do not need are left out.
    RecalculateJunction(j, JCALC_SkipRadiusAndDisplay | JCALC_SkipArcady | JCALC_DropFastestLines | JCALC_SkipStripes |
                               JCALC_SkipSignage | JCALC_SkipExceptionList | JCALC_SkipVisibility);
    // The quantities are measured only when the arms' intersections allow the road surface.
    measured_ = BuildSurfaceConstructionLines(j, 0) == 1;
    return j;
  }

  // Every drawn island kerb line a true outline; the arm-island quantities those of the drawn kerbs; every
  // closed marking line a true outline too. Returns the number of kerb lines checked.
  int32_t CheckIslandsAndMarkings(Junction *j, double metre) const {
    int32_t kerbs = 0;
    double length = 0.0, area = 0.0;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextArm(a)) {
      const JunctionIsland &island = a->SplitterIsland;
      if (a->Flags & (ARM_Deleted | ARM_CalculationFailed)) continue;
      if (!(a->Flags & ARM_SplitterIsland) || (island.Flags & kIslandNotDrawn)) continue;
      for (const sPLine *line : {&island.KerbLine0, &island.KerbLine1}) {
        if (!line->GetFirstVertex()) continue;
        ++kerbs;
        length += ExactLength(*line);
        area += ExactClosedArea(*line);
        EXPECT_EQ(OutlineFault(*line, metre), "")
            << "arm " << a->ArmIndex << (line == &island.KerbLine0 ? " KerbLine0" : " KerbLine1") << ", island flags "
            << std::hex << island.Flags << ", refuge flags " << island.Crossing.Flags << std::dec;
      }
    }
    if (measured_) {
      EXPECT_NEAR(GetJunctionQuantity(j, QID_ArmIslandKerb, 10), length, 1e-9 * length + 1e-6 * metre);
      EXPECT_NEAR(GetJunctionQuantity(j, QID_ArmIslandArea, 10), area, 1e-6 * area + 1e-6 * metre * metre);
      // The road surface holds each island's kerbs as the drawing does: the same vertices, closed or not.
      for (const JunctionArmSurfaceConstruction &slot : static_cast<JunctionRoundabout *>(j)->SurfaceConstruction.Arms) {
        if (!slot.Arm || slot.SplitterIslandKerbLineCount == 0) continue;
        const JunctionIsland &island = slot.Arm->SplitterIsland;
        const sPLine *drawn[2] = {&island.KerbLine0, &island.KerbLine1};
        for (int32_t k = 0; k < 2; ++k) {
          const sPLine &copy = slot.ArmConstructionSplitterIslandKerbLine[k];
          SCOPED_TRACE(testing::Message() << "arm " << slot.Arm->ArmIndex << " surface kerb " << k);
          EXPECT_EQ(copy.Closed != 0, drawn[k]->Closed != 0);
          const sPLineVertex *v = copy.GetFirstVertex(), *w = drawn[k]->GetFirstVertex();
          for (; v && w; v = v->Next, w = w->Next) {
            EXPECT_EQ(Dist(v->Point, w->Point), 0.0);
            EXPECT_EQ(v->Bulge, w->Bulge);
          }
          EXPECT_TRUE(!v && !w) << "vertex counts differ";
        }
      }
    }
    for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m))
      for (auto *line = static_cast<LinagePLine *>(m->Lines.Head); line; line = NextRecord(line))
        if (line->pLine.Closed || (line->Flags & (LINAGELINE_Hatched | LINAGELINE_Hole)))
          EXPECT_EQ(OutlineFault(line->pLine, metre), "") << "marking " << m->Type << " of arm " << m->SubEntityID;
    return kerbs;
  }

  JunctionStandard *standard_ = nullptr;
  bool measured_ = false;
};

TEST_F(SplitterIslandPropertyTest, TheExampleLayoutsIslandKerbsAreOutlinesWithoutASpurAlongTheArm) {
  for (const bool crossings : {true, false}) {
    SCOPED_TRACE(crossings ? "crossings with refuges" : "no crossings");
    const IslandLayout l = ExampleLayout(crossings);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double metre = 1e6 * l.plan.factor;
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextArm(a)) {
      SCOPED_TRACE(a->ArmIndex);
      const JunctionIsland &island = a->SplitterIsland;
      ASSERT_EQ(island.Flags & kIslandNotDrawn, 0u);
      // With crossings the refuge cuts the island in two closed pieces; without, one outline.
      ASSERT_TRUE(island.KerbLine0.GetFirstVertex());
      EXPECT_EQ(island.KerbLine1.GetFirstVertex() != nullptr, crossings);
      // The reservation is 1 m wide and the nose is offset 0.5 m from each inner line: the island has no
      // width along it, so it ends where its sides meet, not at the blend point 117.5 m out.
      EXPECT_FALSE(island.Flags & kIslandOpenNose);
      for (const sPLine *line : {&island.KerbLine0, &island.KerbLine1}) {
        if (!line->GetFirstVertex()) continue;
        EXPECT_EQ(OutlineFault(*line, metre), "");
        for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next)
          EXPECT_LT(Dist(v->Point, j->Location), 40.0 * metre);
      }
    }
    DropJunction(&j);
  }
}

TEST_F(SplitterIslandPropertyTest, TheExampleLayoutsIslandQuantitiesMeasureTheDrawnKerbs) {
  for (const bool crossings : {true, false}) {
    SCOPED_TRACE(crossings ? "crossings with refuges" : "no crossings");
    const IslandLayout l = ExampleLayout(crossings);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double metre = 1e6 * l.plan.factor;
    ASSERT_TRUE(measured_);
    EXPECT_EQ(CheckIslandsAndMarkings(j, metre), crossings ? 8 : 4);
    // Each island is a few metres long and a few wide: its kerb is tens of metres, not two hundred.
    EXPECT_LT(GetJunctionQuantity(j, QID_ArmIslandKerb, 10), 4 * 60.0 * metre);
    EXPECT_GT(GetJunctionQuantity(j, QID_ArmIslandArea, 10), 4 * 5.0 * metre * metre);
    DropJunction(&j);
  }
}

TEST_F(SplitterIslandPropertyTest, TheExampleLayoutsReservationHatchingHasNoOutlineOfZeroWidth) {
  const IslandLayout l = ExampleLayout(true);
  Junction *j = Build(l);
  ASSERT_NE(j, nullptr);
  const double metre = 1e6 * l.plan.factor;
  int32_t outlines = 0;
  for (auto *m = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); m; m = NextRecord(m)) {
    if (m->Type != 104) continue;
    for (auto *line = static_cast<LinagePLine *>(m->Lines.Head); line; line = NextRecord(line)) {
      ++outlines;
      EXPECT_TRUE(line->pLine.Closed);
      EXPECT_EQ(OutlineFault(line->pLine, metre), "") << "arm " << m->SubEntityID;
    }
  }
  EXPECT_EQ(outlines, 8);  // the hatched reservation and the island's hole, on each arm
  DropJunction(&j);
}

// The number of layouts comes from SPLITTER_ISLAND_PROPERTY_LAYOUTS when set (a long run), else 24.
TEST_F(SplitterIslandPropertyTest, EveryIslandKerbIsAnOutlineAndTheQuantitiesMeasureIt) {
  const char *count = std::getenv("SPLITTER_ISLAND_PROPERTY_LAYOUTS");
  const int32_t layouts = count ? std::max(1, std::atoi(count)) : 24;
  std::mt19937 random(179);
  int32_t built = 0, kerbs = 0;
  for (int32_t trial = 0; trial < layouts; ++trial) {
    const IslandLayout l = RandomIslandLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ": " << l.plan.bearings.size() << " arms, gap "
                                    << l.plan.centreGap << " m, " << (l.crossings ? "crossings" : "no crossings")
                                    << ", refuge " << l.refuge << ", factor " << l.plan.factor
                                    << (l.transform.Mirror ? ", mirrored" : ""));
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const int32_t checked = CheckIslandsAndMarkings(j, 1e6 * l.plan.factor);
    built += checked > 0;
    kerbs += checked;
    DropJunction(&j);
    if (HasFailure()) break;
  }
  // Most layouts give islands to check.
  EXPECT_GT(built, layouts / 2);
  std::printf("%d of %d layouts with islands, %d kerb lines checked\n", int(built), int(layouts), int(kerbs));
}

}  // namespace
