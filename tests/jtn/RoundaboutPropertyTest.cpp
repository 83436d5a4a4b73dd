// Random radial roundabouts built and recalculated through the module (3 to 8 arms 25 to 180 degrees
// apart, 1 to 3 lanes, inscribed circles of 25 to 80 m), turned, moved far from the origin, mirrored and
// drawn in micrometres, millimetres, metres and feet. Every accepted layout's give-way lines lie on the
// inscribed circle across their entries; a layout the arm-geometry check refuses fails with a warning on
// each arm that fails it; vehicle paths reach their exit arms or fail; fastest paths keep off the apron
// and give the same radii in every unit. The references are constructed here from the module's kerb
// polylines (sampled from their bulges), never through the module's own geometry helpers.
#include "tests/jtn/IslandGeometry.h"
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"
#include "tests/common/RecordedHostText.h"

#include "db/DB_HostInterface.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_CurveFitter.h"
#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Quantities.h"
#include "dwg/DWG_DWGENTS.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A layout drawn in metres before it is scaled and moved.
struct RandomLayout {
  RoundaboutPlan plan;
  std::vector<int32_t> entryLanes;
  std::vector<double> entryRadius, exitRadius;
  LayoutTransform transform;
};

RandomLayout MakeLayout(std::mt19937 &random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  RandomLayout l;
  const int32_t arms = 3 + int32_t(random() % 6);
  // Gaps of 25 to 180 degrees summing to a full turn.
  std::vector<double> gaps(size_t(arms), 25.0);
  double left = 360.0 - 25.0 * arms;
  while (left > 1e-9) {
    const size_t k = random() % size_t(arms);
    const double add = std::min({left, 155.0 - (gaps[k] - 25.0), 5.0 + 40.0 * u(random)});
    if (add <= 0.0) continue;
    gaps[k] += add;
    left -= add;
  }
  double bearing = 360.0 * u(random);
  for (double g : gaps) {
    l.plan.bearings.push_back(bearing * GEN_PI / 180.0);
    bearing += g;
  }
  const double R = 12.5 + 27.5 * u(random);
  int32_t lanes = 1 + int32_t(random() % 3);
  const double laneWidth = 4.5 + u(random);
  l.plan.apron = u(random) < 0.3 ? 0.0 : 1.0 + 2.0 * u(random);
  l.plan.insideOffset = 0.5;
  while (lanes > 1 && R - lanes * laneWidth - l.plan.apron - 0.5 < 4.0) --lanes;
  l.plan.laneWidths.assign(size_t(lanes), laneWidth);
  l.plan.islandDiameter = 2.0 * (R - lanes * laneWidth - l.plan.apron - 0.5);
  l.plan.curbOffset = 0.5;
  l.plan.laneWidth = 3.0 + 0.65 * u(random);
  l.plan.centreGap = 1.0 + u(random);
  for (int32_t i = 0; i < arms; ++i) {
    l.entryLanes.push_back(1 + int32_t(random() % 3));
    l.entryRadius.push_back(10.0 + 20.0 * u(random));
    l.exitRadius.push_back(15.0 + 25.0 * u(random));
  }
  // Drawings in micrometres, millimetres, metres and feet.
  static const double kFactors[] = {1.0, 1e-3, 1e-6, 1.0 / 304800.0};
  l.plan.factor = kFactors[random() % 4];
  l.transform.Rotation = 2.0 * GEN_PI * u(random);
  l.transform.Mirror = (random() % 2) == 1;
  // Up to a thousand kilometres off the origin.
  l.transform.Move = sPoint{(u(random) - 0.5) * 2e12 * l.plan.factor, (u(random) - 0.5) * 2e12 * l.plan.factor, 0.0};
  return l;
}

// Layouts typed with the round values designers type: inscribed circles of 30 to 150 m in half metres with
// 3 or 4 arms, at right angles, evenly spaced (symmetric) or at whole degrees; circulatory and arm lanes,
// the apron and the centre gap in whole and half metres; kerb radii in whole metres; drawn at a right
// angle or a whole degree, in whole kilometres off the origin.
RandomLayout MakeRoundLayout(std::mt19937 &random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto half = [&](double from, double to) { return from + 0.5 * std::floor(2.0 * (to - from) * u(random)); };
  RandomLayout l;
  const int32_t arms = 3 + int32_t(random() % 2);
  const double first = std::floor(360.0 * u(random));
  const int32_t spacing = int32_t(random() % 3);  // 0 even, 1 right angles, 2 whole degrees near even
  for (int32_t k = 0; k < arms; ++k) {
    double bearing = first + (spacing == 1 ? 90.0 : 360.0 / arms) * k;
    if (spacing == 2) bearing = first + std::floor(360.0 / arms * k + 20.0 * (u(random) - 0.5));
    l.plan.bearings.push_back(bearing * GEN_PI / 180.0);
  }
  const double R = half(30.0, 150.0) / 2.0;
  int32_t lanes = 1 + int32_t(random() % 3);
  const double laneWidth = half(4.0, 6.0);
  l.plan.apron = u(random) < 0.3 ? 0.0 : half(1.0, 3.0);
  l.plan.insideOffset = 0.5;
  while (lanes > 1 && R - lanes * laneWidth - l.plan.apron - 0.5 < 4.0) --lanes;
  l.plan.laneWidths.assign(size_t(lanes), laneWidth);
  l.plan.islandDiameter = 2.0 * (R - lanes * laneWidth - l.plan.apron - 0.5);
  l.plan.curbOffset = 0.5;
  l.plan.laneWidth = half(3.0, 4.0);
  l.plan.centreGap = half(1.0, 2.0);
  for (int32_t i = 0; i < arms; ++i) {
    l.entryLanes.push_back(1 + int32_t(random() % 3));
    l.entryRadius.push_back(std::floor(10.0 + 20.0 * u(random)));
    l.exitRadius.push_back(std::floor(15.0 + 25.0 * u(random)));
  }
  static const double kFactors[] = {1.0, 1e-3, 1e-6, 1.0 / 304800.0};
  l.plan.factor = kFactors[random() % 4];
  l.transform.Rotation = (random() % 2 ? 90.0 * double(random() % 4) : std::floor(360.0 * u(random))) * GEN_PI / 180.0;
  l.transform.Mirror = (random() % 2) == 1;
  // Whole kilometres, up to a thousand, off the origin.
  const double km = 1e9 * l.plan.factor;
  l.transform.Move = sPoint{std::floor(2000.0 * u(random) - 1000.0) * km, std::floor(2000.0 * u(random) - 1000.0) * km, 0.0};
  return l;
}

// The same layout drawn at another unit factor, moved to the same place in metres.
RandomLayout InUnit(const RandomLayout &base, double factor) {
  RandomLayout l = base;
  l.plan.factor = factor;
  l.transform.Move = sPoint{base.transform.Move.x / base.plan.factor * factor, base.transform.Move.y / base.plan.factor * factor, 0.0};
  return l;
}

// The polyline as points, arcs sampled from their bulges.
std::vector<sPoint> Points(const sPLine &line) { return SampledPolyline(line, 24); }

// An edge of the carriageway: its points and the side the carriageway lies on (+1 left of the points'
// direction, -1 right).
struct Edge {
  std::vector<sPoint> points;
  double inside = 1.0;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // the plan box of the points
};

// How far p lies outside the carriageway (0 inside): the nearest of the edges and the central island's
// circle (centre C, radius island) decides by its side; at a vertex of an edge the side is taken across
// the bisector of its two segments' normals. An edge whose nearest point is one of its open ends does
// not decide: the carriageway goes on past the far ends of the arms.
double Outside(const std::vector<Edge> &edges, const sPoint &C, double island, const sPoint &p) {
  double best = std::fabs(D(p, C) - island), side = D(p, C) - island;
  for (const Edge &e : edges) {
    if (e.points.size() < 2 ||
        std::hypot(std::max({e.x0 - p.x, 0.0, p.x - e.x1}), std::max({e.y0 - p.y, 0.0, p.y - e.y1})) >= best)
      continue;
    size_t i = 0;
    const sPoint n = NearestOnPoints(e.points, p, &i);
    const double d = D(n, p);
    if (d >= best || D(n, e.points.front()) == 0.0 || D(n, e.points.back()) == 0.0) continue;
    best = d;
    // The unit normal to the left of segment k.
    auto left = [&](size_t k) {
      const sPoint &a = e.points[k], &b = e.points[k + 1];
      const double l = D(a, b);
      return sPoint{-(b.y - a.y) / l, (b.x - a.x) / l, 0.0};
    };
    sPoint normal = left(i);
    if (D(n, e.points[i]) == 0.0) {
      const sPoint before = left(i - 1);
      normal = sPoint{normal.x + before.x, normal.y + before.y, 0.0};
    } else if (D(n, e.points[i + 1]) == 0.0) {
      const sPoint after = left(i + 1);
      normal = sPoint{normal.x + after.x, normal.y + after.y, 0.0};
    }
    side = ((p.x - n.x) * normal.x + (p.y - n.y) * normal.y) * e.inside;
  }
  return side < 0.0 ? best : 0.0;
}

// The carriageway of a recalculated roundabout as its kerb lines draw it, in chains with the carriageway
// on their side s (+1 for right-hand traffic: left): each entry's nearside kerb on to the kerb of the
// exit it meets, and out along that exit's kerb; each arm's splitter island: its exit's offside edge to
// the inscribed circle, along the circle to its entry's offside edge, and out along that edge.
std::vector<Edge> CarriagewayEdges(Junction *j, double s) {
  std::vector<Edge> edges;
  const sPoint C = j->Location;
  auto reversed = [](std::vector<sPoint> v) {
    std::reverse(v.begin(), v.end());
    return v;
  };
  std::vector<const JunctionArm *> arms;
  for (const JunctionArmSlot &slot : j->ArmTable)
    if (slot.Arm) arms.push_back(slot.Arm);
  for (const JunctionArm *a : arms) {
    const bool entry = !(a->Flags & ARM_NoEntry), exit = !(a->Flags & ARM_NoExit);
    if (entry) {
      Edge kerb{Points(a->CalculatedEntry.OuterDefinitionLine), s};
      const JunctionArm *met = nullptr;
      for (const JunctionArm *b : arms)
        if (!(b->Flags & ARM_NoExit) && !kerb.points.empty() && b->CalculatedExit.OuterDefinitionLine.GetLastVertex() &&
            D(b->CalculatedExit.OuterDefinitionLine.GetLastVertex()->Point, kerb.points.back()) < 1e-6 * D(kerb.points.back(), C))
          met = b;
      if (met)
        for (const sPoint &p : reversed(Points(met->CalculatedExit.OuterDefinitionLine))) kerb.points.push_back(p);
      edges.push_back(kerb);
    }
    if (exit && !entry) edges.push_back({Points(a->CalculatedExit.OuterDefinitionLine), -s});
    if (exit && entry) {
      Edge splitter{Points(a->CalculatedExit.InnerDefinitionLine), s};
      const sPoint from = a->ExitIntersect.IslandIntersect, to = a->EntryIntersect.IslandIntersect;
      const double r = D(from, C), a0 = std::atan2(from.y - C.y, from.x - C.x);
      const double sweep = std::remainder(std::atan2(to.y - C.y, to.x - C.x) - a0, 2.0 * GEN_PI);
      for (int k = 1; k < 32; ++k) {
        const double t = a0 + sweep * k / 32.0;
        splitter.points.push_back(sPoint{C.x + r * std::cos(t), C.y + r * std::sin(t), 0.0});
      }
      for (const sPoint &p : reversed(Points(a->CalculatedEntry.InnerDefinitionLine))) splitter.points.push_back(p);
      edges.push_back(splitter);
    } else if (entry) {
      edges.push_back({Points(a->CalculatedEntry.InnerDefinitionLine), -s});
    } else if (exit) {
      edges.push_back({Points(a->CalculatedExit.InnerDefinitionLine), s});
    }
  }
  // Repeated points make segments without a direction.
  for (Edge &e : edges) {
    e.points.erase(std::unique(e.points.begin(), e.points.end(),
                               [](const sPoint &a, const sPoint &b) { return D(a, b) == 0.0; }),
                   e.points.end());
    if (e.points.empty()) continue;
    e.x0 = e.x1 = e.points[0].x;
    e.y0 = e.y1 = e.points[0].y;
    for (const sPoint &q : e.points)
      e.x0 = std::min(e.x0, q.x), e.x1 = std::max(e.x1, q.x), e.y0 = std::min(e.y0, q.y), e.y1 = std::max(e.y1, q.y);
  }
  return edges;
}

}  // namespace

class RoundaboutPropertyTest : public StandardsTest {
 protected:
  // The layout built through the module, its arms given their lanes, kerb radii and blend points.
  Junction *Build(const RandomLayout &l) {
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, l.plan, l.transform);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    const double f = l.plan.factor;
    size_t i = 0;
    SetMarkingTestKerbsAndBlendPoints(j, l.plan, [&](JunctionArm *a) {
      a->EntryLanes = a->RoadApproachLanes = l.entryLanes[i];
      a->EntryLineRadius = l.entryRadius[i] * 1e6 * f;
      a->ExitLineRadius = l.exitRadius[i] * 1e6 * f;
      ++i;
    });
    return j;
  }
  static JunctionRoundabout *R(Junction *j) { return static_cast<JunctionRoundabout *>(j); }
  // The kerb checks' layouts: 40 random layouts of one seed, each recalculated in full; every one the
  // engine accepts is handed to check under its trace, and dropped after.
  template <class Check>
  void ForEachRecalculatedKerbLayout(Check check) {
    std::mt19937 random(1627);
    for (int32_t trial = 0; trial < 40; ++trial) {
      const RandomLayout l = MakeLayout(random);
      SCOPED_TRACE(testing::Message() << "layout " << trial << ": " << l.plan.bearings.size() << " arms, factor "
                                      << l.plan.factor << (l.transform.Mirror ? ", mirrored" : ""));
      Junction *j = Build(l);
      ASSERT_NE(j, nullptr);
      if (RecalculateJunction(j, 0x3FF) == 1) check(l, j);
      DropJunction(&j);
    }
  }
  static double Metre(const RandomLayout &l) { return 1e6 * l.plan.factor; }
  // Recalculated unchanged (with the stage mask), the junction gives every give-way point again within
  // the tolerance, and the same kerbs and fastest-path records (paths, radii, refused movements) to the
  // last bit: a pass reads what the user set, never what the previous pass left.
  static void ExpectTheSameGiveWayPointsRecalculated(Junction *j, int32_t mask, double tolerance) {
    auto kerbs = [j] {
      std::vector<sPoint> p;
      for (const JunctionArmSlot &slot : j->ArmTable)
        if (slot.Arm)
          for (const JunctionArmCalculatedSide *side : {&slot.Arm->CalculatedEntry, &slot.Arm->CalculatedExit})
            for (const sPLine *kerb : {&side->OuterDefinitionLine, &side->InnerDefinitionLine})
              for (const sPLineVertex *v = kerb->GetFirstVertex(); v; v = v->Next) p.push_back(sPoint{v->Point.x, v->Point.y, v->Bulge});
      return p;
    };
    // Per fastest-line record: the arms, the smallest radius, then the path's vertices and bulges.
    auto fastest = [j] {
      std::vector<double> r;
      for (const JunctionFastestLine &line : j->FastestLine) {
        r.insert(r.end(), {double(line.EntryArm), double(line.ExitArm), line.MinRadius, line.MaxSpeed});
        for (const sPLineVertex *v = line.Path.GetFirstVertex(); v; v = v->Next) r.insert(r.end(), {v->Point.x, v->Point.y, v->Bulge});
      }
      return r;
    };
    auto refused = [j] {
      std::vector<std::pair<uint32_t, uint32_t>> w;
      for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s; s = NextRecord(s))
        if (s->TestID == kWarningFastestLineOutside) w.push_back({uint32_t(s->CustomID1), uint32_t(s->CustomID2)});
      return w;
    };
    std::vector<sPoint> first;
    for (const JunctionArmSlot &slot : j->ArmTable)
      if (slot.Arm) first.push_back(slot.Arm->EntryIntersect.YieldIntersect), first.push_back(slot.Arm->ExitIntersect.YieldIntersect);
    const std::vector<sPoint> kerbs0 = kerbs();
    const std::vector<double> fastest0 = fastest();
    const auto refused0 = refused();
    j->CalculationState = 0;
    ASSERT_EQ(RecalculateJunction(j, mask), 1);
    size_t k = 0;
    for (const JunctionArmSlot &slot : j->ArmTable)
      if (slot.Arm) {
        EXPECT_LT(D(slot.Arm->EntryIntersect.YieldIntersect, first[k++]), tolerance) << slot.Arm->ArmIndex;
        EXPECT_LT(D(slot.Arm->ExitIntersect.YieldIntersect, first[k++]), tolerance) << slot.Arm->ArmIndex;
      }
    const std::vector<sPoint> kerbs1 = kerbs();
    ASSERT_EQ(kerbs1.size(), kerbs0.size()) << "kerb vertices";
    for (k = 0; k < kerbs0.size(); ++k)
      if (kerbs1[k].x != kerbs0[k].x || kerbs1[k].y != kerbs0[k].y || kerbs1[k].z != kerbs0[k].z) {
        ADD_FAILURE() << "kerb vertex " << k << " moved by " << D(kerbs1[k], kerbs0[k]);
        break;
      }
    EXPECT_EQ(refused(), refused0) << "refused movements";
    const std::vector<double> fastest1 = fastest();
    ASSERT_EQ(fastest1.size(), fastest0.size()) << "fastest-line records";
    for (k = 0; k < fastest0.size(); ++k)
      if (fastest1[k] != fastest0[k]) {
        ADD_FAILURE() << "fastest-line value " << k << ": " << fastest0[k] << " then " << fastest1[k];
        break;
      }
  }
  // Fastest paths from 30 m before to 30 m after the circle, every offset the given metres (the island's
  // from the apron's edge), radii over 20 m chords.
  static void SetFastestPathSettings(Junction *j, double metre, double offset) {
    JunctionVehiclePathSettings &p = j->VehiclePathSettings;
    p.StartDistanceFromIntersect = p.EndDistanceFromIntersect = 30.0 * metre;
    p.StartOffset = p.EndOffset = p.EntryOffset = p.ExitOffset = p.IslandOffset = offset * metre;
    p.RadiusCalculationLength = 20.0 * metre;
    p.CalculationType = 2;
  }

  // The arms in the ordered table whose entry or exit mouth reaches farther from its island intersect
  // than 1.1 times the inscribed radius with the kerb offset (the arm-geometry check's own measure), or
  // whose entry has no give-way line.
  static std::vector<int32_t> ArmsWithUnusableMouths(Junction *j) {
    std::vector<int32_t> arms;
    const double reach = 1.1 * (R(j)->InscribedCircleRadius() + j->CurbOffset);
    for (const JunctionArmSlot &slot : j->ArmTable) {
      const JunctionArm *a = slot.Arm;
      if (!a) break;
      const bool entry = !(a->Flags & ARM_NoEntry), exit = !(a->Flags & ARM_NoExit);
      if ((entry && D(a->EntryIntersect.IslandIntersect, a->EntryIntersect.PointB) > reach) ||
          (exit && D(a->ExitIntersect.IslandIntersect, a->ExitIntersect.PointB) > reach) ||
          (entry && !a->CalculatedEntry.YieldLine.GetFirstVertex()))
        arms.push_back(int32_t(a->ArmIndex));
    }
    return arms;
  }
};

// The fastest-path properties in two suites of their own, each a process of its own under ctest, so that
// the long random runs share the cores: the constraint lines and the radii, and the fitted paths against
// the carriageway.
class FastestPathPropertyTest : public RoundaboutPropertyTest {};
class FastestPathCorridorPropertyTest : public RoundaboutPropertyTest {
 protected:
  void ExpectStoredWithinItsCorridor(int32_t layout, int32_t in, int32_t out);
  // Layout, entry arm, exit arm, fault: 'r' refused with a corridor of room, 'd' a different radius or
  // outcome in another drawing.
  using Fault = std::tuple<int32_t, int32_t, int32_t, char>;
  // The layout's fastest paths in every drawing: the movements that break either rule of the corridor
  // check below go to found; stored and refused count the first drawing's movements.
  void CompareFastestPathsInEveryDrawing(const RandomLayout &base, int32_t trial, std::set<Fault> &found, int32_t &stored,
                                         int32_t &refused);
  // The movement's outer constraint line crosses itself nowhere, in every drawing of the layout.
  void ExpectOuterLineCrossingItselfNowhere(int32_t layout, int32_t in, int32_t out);
};

// Give-way lines: from the entry's island intersect along the inscribed circle to the entry's nearside
// kerb, never round the circle past it. Refused layouts: a failure and a warning at each failing arm.
TEST_F(RoundaboutPropertyTest, GiveWayLinesLieOnTheCircleAndRefusedLayoutsNameTheirArms) {
  std::mt19937 random(162);
  int32_t accepted = 0, refused = 0;
  for (int32_t trial = 0; trial < 60; ++trial) {
    const RandomLayout l = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ": " << l.plan.bearings.size() << " arms, R "
                                    << l.plan.islandDiameter / 2.0 + l.plan.apron + 0.5 +
                                           l.plan.laneWidths.size() * l.plan.laneWidths[0]
                                    << " m, factor " << l.plan.factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    // The geometry alone: no fastest lines, strips, signs, markings, checks, visibility or surface lines.
    const int32_t result = RecalculateJunction(j, 0x3FF);
    const double m = Metre(l);
    const sPoint C = j->Location;
    const double Rc = R(j)->InscribedCircleRadius();
    const std::vector<int32_t> unusable = ArmsWithUnusableMouths(j);
    if (!unusable.empty()) {
      ++refused;
      EXPECT_LT(result, 0) << "a layout the arm-geometry check refuses is not reported as recalculated";
      for (int32_t arm : unusable) {
        bool warned = false;
        for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
          warned = warned || (w->Type == 0 && w->CustomID1 == arm);
        EXPECT_TRUE(warned) << "arm " << arm << " fails the check without a warning";
      }
      DropJunction(&j);
      continue;
    }
    EXPECT_EQ(result, 1);
    ++accepted;
    for (const JunctionArmSlot &slot : j->ArmTable) {
      const JunctionArm *a = slot.Arm;
      if (!a) break;
      if (a->Flags & (ARM_NoEntry | ARM_CalculationFailed)) continue;
      SCOPED_TRACE(testing::Message() << "arm " << a->ArmIndex);
      const std::vector<sPoint> yield = Points(a->CalculatedEntry.YieldLine);
      ASSERT_GE(yield.size(), 2u) << "kerb vertices " << [&] {
        int n = 0;
        for (const sPLineVertex *v = a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex(); v; v = v->Next) ++n;
        return n;
      }() << " flags " << a->Flags << " angle " << a->CalculatedEntry.YieldLineAngle;
      const std::vector<sPoint> kerb = Points(a->CalculatedEntry.OuterDefinitionLine);
      double worst = 0.0;
      for (const sPoint &p : yield) worst = std::max(worst, std::fabs(D(p, C) - Rc));
      EXPECT_LT(worst, 1.5 * m) << "off the inscribed circle";
      for (const sPLineVertex *v = a->CalculatedEntry.YieldLine.GetFirstVertex(); v; v = v->Next)
        EXPECT_LT(std::fabs(D(v->Point, C) - Rc), 0.001 * m) << "a vertex off the inscribed circle";
      const sPoint I = a->EntryIntersect.IslandIntersect;
      EXPECT_LT(D(yield.front(), I), 0.001 * m);
      // The reference end, turning from I with the entry's kerb side (anticlockwise for right-hand
      // traffic): the kerb's first point on the circle (within a centimetre: the kerb curve touches the
      // circle and then runs round it), the line ending on the kerb there; a kerb joined to the next exit
      // outside the circle: the turn of its point nearest the circle within half a turn.
      const double dir = l.transform.Mirror ? -1.0 : 1.0, a0 = std::atan2(I.y - C.y, I.x - C.x);
      auto turn = [&](const sPoint &p) {
        double t = std::fmod(dir * (std::atan2(p.y - C.y, p.x - C.x) - a0), 2.0 * GEN_PI);
        return t < 0.0 ? t + 2.0 * GEN_PI : t;
      };
      double reach = -1.0, nearest = 1e300, nearestTurn = -1.0;
      for (size_t k = 0; k < kerb.size(); ++k) {
        const double t = turn(kerb[k]);
        if (t <= 0.0 || t >= GEN_PI) continue;
        const double gap = D(kerb[k], C) - Rc;
        const bool crossed = k > 0 && (D(kerb[k - 1], C) - Rc) * gap <= 0.0;
        if ((crossed || std::fabs(gap) <= 0.01 * m) && (reach < 0.0 || t < reach)) reach = t;
        if (std::fabs(gap) < nearest) nearest = std::fabs(gap), nearestTurn = t;
      }
      const double end = turn(yield.back());
      if (reach >= 0.0) {
        EXPECT_LT(DistanceToPoints(kerb, yield.back()), 0.01 * m) << "ends off the kerb";
        EXPECT_GT(end * Rc, reach * Rc - 0.3 * m) << "stops short of the kerb";
        EXPECT_LT(end * Rc, reach * Rc + 0.6 * m) << "runs on past where the kerb reaches the circle";
      } else {
        ASSERT_GE(nearestTurn, 0.0);
        EXPECT_NEAR(end * Rc, nearestTurn * Rc, 0.3 * m) << "ends elsewhere than the kerb comes nearest";
      }
    }
    DropJunction(&j);
  }
  EXPECT_GT(accepted, 10);
  EXPECT_GT(refused, 0);
}

// Vehicle paths on accepted layouts: each movement either fails, leaving no path, or ends on its exit arm
// beyond the mouth, inside the carriageway its kerb lines bound (and off the central island). A movement
// refused for leaving the carriageway says so, with a place outside the carriageway by the amount given.
// Thirty layouts in five blocks of six, one block per case.
class VehiclePathBlockTest : public RoundaboutPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(VehiclePathBlockTest, VehiclePathsReachTheirExitOrFail) {
  std::mt19937 random(1620);
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  int32_t built = 0, refused = 0;
  for (int32_t trial = 0; trial < 6 * (GetParam() + 1); ++trial) {
    const RandomLayout l = MakeLayout(random);
    if (trial < 6 * GetParam()) continue;
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    if (RecalculateJunction(j, 0) != 1) {
      DropJunction(&j);
      continue;
    }
    const double m = Metre(l);
    const sPoint C = j->Location;
    const double island = R(j)->CentreIslandDiameter / 2.0;
    const int32_t arms = int32_t(l.plan.bearings.size());
    const std::vector<Edge> edges = CarriagewayEdges(j, l.transform.Mirror ? -1.0 : 1.0);
    for (int32_t k = 0; k < 3; ++k) {
      const int32_t in = 1 + int32_t(random() % uint32_t(arms)), out = 1 + int32_t(random() % uint32_t(arms));
      if (in == out) continue;
      SCOPED_TRACE(testing::Message() << in << " -> " << out);
      sPLine path;
      JunctionPathData q = LinkedDriveRequest(j, in, out, &path);
      RecordedHostText::Lines().clear();
      const int32_t result = JunctionCalculateVehiclePath(&q);
      if (result != 1) {
        EXPECT_EQ(result, -1);
        EXPECT_EQ(path.GetFirstVertex(), nullptr) << "a failed movement leaves no path";
        EXPECT_EQ(RecordedHostText::Lines().size(), 1u) << "a failed movement says why";
        for (const std::u16string &line : RecordedHostText::Lines()) {
          int a = 0, b = 0, c = 0, d = 0;
          double by = 0.0, x = 0.0, y = 0.0;
          if (Utf16ToUtf8(line).find("leaves the carriageway") == std::string::npos) {
            ASSERT_EQ(std::sscanf(Utf16ToUtf8(line).c_str(), "Vehicle path from arm %d lane %d to arm %d lane %d refused: ",
                                  &a, &b, &c, &d),
                      4)
                << Utf16ToUtf8(line);
            EXPECT_EQ(a, in);
            EXPECT_EQ(c, out);
            continue;
          }
          ASSERT_EQ(std::sscanf(Utf16ToUtf8(line).c_str(),
                                "Vehicle path from arm %d lane %d to arm %d lane %d refused: it leaves the "
                                "carriageway by %lf m at %lf, %lf",
                                &a, &b, &c, &d, &by, &x, &y),
                    7)
              << Utf16ToUtf8(line);
          EXPECT_EQ(a, in);
          EXPECT_EQ(c, out);
          EXPECT_EQ(b + d, 0);
          ++refused;
          // The place named, in drawing units, lies outside by the amount named (in metres).
          EXPECT_NEAR(Outside(edges, C, island, sPoint{x, y, 0.0}) / m, by, 0.02) << x << ", " << y;
          EXPECT_GT(by, 0.01);
        }
        continue;
      }
      ++built;
      const std::vector<sPoint> p = Points(path);
      ASSERT_GE(p.size(), 2u);
      // The end: outside the inscribed circle, nearest the exit arm's bearing.
      const sPoint &end = p.back();
      EXPECT_GT(D(end, C), R(j)->InscribedCircleRadius());
      const double endAngle = std::atan2(end.y - C.y, end.x - C.x);
      int32_t nearest = 0;
      double best = 1e300;
      for (int32_t a = 0; a < arms; ++a) {
        const double b = l.transform.Bearing(l.plan.bearings[size_t(a)]);
        const double d = std::fabs(std::remainder(endAngle - b, 2.0 * GEN_PI));
        if (d < best) {
          best = d;
          nearest = a + 1;
        }
      }
      EXPECT_EQ(nearest, out) << "the path ends beside another arm";
      double closest = 1e300;
      for (const sPoint &point : p) closest = std::min(closest, D(point, C));
      EXPECT_GT(closest, island - 0.01 * m) << "over the central island";
      double worst = 0.0;
      sPoint where{};
      for (size_t k = 0; k + 1 < p.size(); ++k)
        for (int t = 0; t < 4; ++t) {
          const sPoint x{p[k].x + (p[k + 1].x - p[k].x) * t / 4.0, p[k].y + (p[k + 1].y - p[k].y) * t / 4.0, 0.0};
          const double out = Outside(edges, C, island, x);
          if (out > worst) worst = out, where = x;
        }
      EXPECT_LT(worst, 0.05 * m) << "leaves the carriageway by " << worst / m << " m at " << (where.x - C.x) / m
                                 << ", " << (where.y - C.y) / m;
      path.Drop();
    }
    DropJunction(&j);
  }
  std::printf("%d built, %d refused for leaving the carriageway\n", built, refused);
  EXPECT_GT(built, 5);
  // The refusals each block makes. The third block refuses none since a corridor's nearside edge stops
  // short of the splitter islands of the arms it passes: its movements are built, and keep to the
  // carriageway by the edges above.
  const int32_t kRefused[] = {1, 1, 0, 1, 1};
  EXPECT_EQ(refused, kRefused[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P(Blocks, VehiclePathBlockTest, testing::Range(0, 5));

// The inner constraint line of every movement keeps the island offset off the truck apron, measured from
// the apron's edge or from the island alike: an offset from the island that ends on the apron is taken
// from the apron's edge instead. Every unit and orientation.
TEST_F(FastestPathPropertyTest, FastestPathInnerLinesKeepOffTheApron) {
  std::mt19937 random(16200);
  int32_t lines = 0;
  for (int32_t trial = 0; trial < 16; ++trial) {
    RandomLayout l = MakeLayout(random);
    l.plan.apron = 2.0 + 1.0 * (trial % 3);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    JunctionVehiclePathSettings &p = j->VehiclePathSettings;
    p.IslandOffset = 1.5 * m;
    p.CalculationType = trial % 2 == 0 ? 2 : 0;
    if (RecalculateJunction(j, 0x3FF) != 1) {
      DropJunction(&j);
      continue;
    }
    const sPoint C = j->Location;
    const double island = R(j)->CentreIslandDiameter / 2.0, apron = island + R(j)->ApronWidth;
    FastestPathOffsets o{};
    const uint32_t n = uint32_t(l.plan.bearings.size());
    for (uint32_t in = 0; in < n; ++in)
      for (uint32_t out = 0; out < n; ++out) {
        JunctionArm *a = j->ArmTable[in].Arm, *b = j->ArmTable[out].Arm;
        if (in == out || !a || !b) continue;
        GetFastestPathOffsets(j, a, b, &o);
        DwgEntityPLine *line = BuildFastestPathInnerLine(j, a, b, 5.0 * GetArmCurbWidth(j, a));
        if (!line) continue;
        ++lines;
        double closest = 1e300;
        for (const sPLineVertex *v = line->PLine.GetFirstVertex(); v; v = v->Next) closest = std::min(closest, D(v->Point, C));
        EXPECT_GT(closest, apron + o.IslandOffset - 0.001 * m) << in << " -> " << out;
        DropDwgEntity(&line->Entity);
      }
    DropJunction(&j);
  }
  EXPECT_GT(lines, 20);
}

// The inner constraint line of every movement keeps the start and end offsets from the splitter-island
// kerbs of its entry and its exit, round the ends of those kerbs where the line leaves for the island
// circle and where the two kerbs end close together (arms 25 degrees apart, whose offset lines cross
// before the island). Distances are taken between the polylines both ways (vertex to segment), with a
// two-hundredth of the offset for the chords of the arc the line takes round a kerb's end. Every unit
// and orientation.
TEST_F(FastestPathPropertyTest, FastestPathInnerLinesKeepTheirOffsetFromTheSplitterIslands) {
  std::mt19937 random(777);
  int32_t lines = 0;
  // The plan distance between two point lists taken as straight segments.
  auto apart = [](const std::vector<sPoint> &a, const std::vector<sPoint> &b) {
    double d = 1e300;
    for (const sPoint &p : a) d = std::min(d, DistanceToPoints(b, p));
    for (const sPoint &p : b) d = std::min(d, DistanceToPoints(a, p));
    return d;
  };
  for (int32_t trial = 0; trial < 6; ++trial) {
    const RandomLayout l = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor << (l.transform.Mirror ? ", mirrored" : ""));
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    SetFastestPathSettings(j, Metre(l), 1.5);
    if (RecalculateJunction(j, 0x3FF) != 1) {
      DropJunction(&j);
      continue;
    }
    const uint32_t n = uint32_t(l.plan.bearings.size());
    for (uint32_t in = 0; in < n; ++in)
      for (uint32_t out = 0; out < n; ++out) {
        JunctionArm *a = j->ArmTable[in].Arm, *b = j->ArmTable[out].Arm;
        if (in == out || !a || !b) continue;
        FastestPathOffsets o{};
        GetFastestPathOffsets(j, a, b, &o);
        DwgEntityPLine *line = BuildFastestPathInnerLine(j, a, b, 5.0 * GetArmCurbWidth(j, a));
        if (!line) continue;
        ++lines;
        const std::vector<sPoint> p = Points(line->PLine);
        EXPECT_GT(apart(p, Points(a->CalculatedEntry.InnerDefinitionLine)), o.StartOffset * (1.0 - 1.0 / 200.0))
            << a->ArmIndex << " -> " << b->ArmIndex << ": the entry's splitter island";
        EXPECT_GT(apart(p, Points(b->CalculatedExit.InnerDefinitionLine)), o.EndOffset * (1.0 - 1.0 / 200.0))
            << a->ArmIndex << " -> " << b->ArmIndex << ": the exit's splitter island";
        DropDwgEntity(&line->Entity);
      }
    DropJunction(&j);
  }
  EXPECT_GT(lines, 40);
}

// The outer constraint line of every movement keeps the entry and exit offsets (cut to the room
// available) from every outer kerb all along: out on the arms, in the mouths and round the circle, across
// the corners where an entry's kerb meets an exit's and where it joins the circle. Every unit and
// orientation.
TEST_F(FastestPathPropertyTest, FastestPathOuterLinesKeepTheirOffsetFromTheKerbs) {
  std::mt19937 random(16202);
  int32_t lines = 0;
  for (int32_t trial = 0; trial < 6; ++trial) {
    const RandomLayout l = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.5);
    if (RecalculateJunction(j, 0x3FF) != 1) {
      DropJunction(&j);
      continue;
    }
    const sPoint C = j->Location;
    // The kerbs' points in runs of 16, each with its plan box, so that a point measured is taken only
    // against the runs that may lie within the offset of it.
    struct Run {
      std::vector<sPoint> points;
      double x0, y0, x1, y1;
    };
    std::vector<Run> kerbs;
    for (const JunctionArmSlot &slot : j->ArmTable) {
      if (!slot.Arm) break;
      for (const sPLine *kerb : {(slot.Arm->Flags & ARM_NoEntry) ? nullptr : &slot.Arm->CalculatedEntry.OuterDefinitionLine,
                                 (slot.Arm->Flags & ARM_NoExit) ? nullptr : &slot.Arm->CalculatedExit.OuterDefinitionLine}) {
        if (!kerb) continue;
        const std::vector<sPoint> p = Points(*kerb);
        for (size_t k = 0; k + 1 < p.size(); k += 15) {
          Run run{std::vector<sPoint>(p.begin() + std::ptrdiff_t(k), p.begin() + std::ptrdiff_t(std::min(k + 16, p.size()))),
                  p[k].x, p[k].y, p[k].x, p[k].y};
          for (const sPoint &q : run.points)
            run.x0 = std::min(run.x0, q.x), run.y0 = std::min(run.y0, q.y), run.x1 = std::max(run.x1, q.x),
            run.y1 = std::max(run.y1, q.y);
          kerbs.push_back(run);
        }
      }
    }
    const uint32_t n = uint32_t(l.plan.bearings.size());
    for (uint32_t in = 0; in < n; ++in)
      for (uint32_t out = 0; out < n; ++out) {
        JunctionArm *a = j->ArmTable[in].Arm, *b = j->ArmTable[out].Arm;
        if (in == out || !a || !b) continue;
        FastestPathOffsets o{};
        GetFastestPathOffsets(j, a, b, &o);
        DwgEntityPLine *line = BuildFastestPathOuterLine(j, a, b, 5.0 * GetArmCurbWidth(j, a));
        if (!line) continue;
        ++lines;
        const std::vector<sPoint> p = Points(line->PLine);
        const double offset = std::min(o.EntryOffset, o.ExitOffset);
        double nearest = 1e300;
        sPoint where{};
        for (size_t k = 0; k + 1 < p.size(); ++k)
          for (int t = 0; t < 4; ++t) {
            const sPoint x{p[k].x + (p[k + 1].x - p[k].x) * t / 4.0, p[k].y + (p[k + 1].y - p[k].y) * t / 4.0, 0.0};
            for (const Run &kerb : kerbs) {
              if (x.x < kerb.x0 - offset || x.x > kerb.x1 + offset || x.y < kerb.y0 - offset || x.y > kerb.y1 + offset)
                continue;
              if (const double d = DistanceToPoints(kerb.points, x); d < nearest) nearest = d, where = x;
            }
          }
        // A centimetre for the kerb arcs taken here as chords.
        EXPECT_GT(nearest, offset - 0.01 * m) << in << " -> " << out << " at " << (where.x - C.x) / m << ", " << (where.y - C.y) / m;
        DropDwgEntity(&line->Entity);
      }
    DropJunction(&j);
  }
  EXPECT_GT(lines, 40);
}

// The constraint lines of every movement of one layout drawn in metres, millimetres and feet (turned and
// moved off the origin alike): the same vertices, the same length within a billionth. Where the walk back
// from the exit's island vertex ends level with a kerb vertex, both kerb segments meeting there are as
// near; the start of the outer line must not depend on which one rounding favours.
TEST_F(FastestPathPropertyTest, FastestPathConstraintLinesAreTheSameInEveryUnit) {
  std::mt19937 random(16201);
  int32_t compared = 0;
  for (int32_t trial = 0; trial < 3; ++trial) {
    const RandomLayout base = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << base.plan.bearings.size() << " arms");
    const double factors[] = {1e-6, 1e-3, 1.0 / 304800.0};
    std::vector<std::pair<int32_t, double>> reference;
    for (int32_t v = 0; v < 3; ++v) {
      RandomLayout l = base;
      l.plan.factor = factors[v];
      const double metre = 1e6 * l.plan.factor;
      l.transform = LayoutTransform{base.transform.Rotation, {300.0 * metre, -200.0 * metre, 0.0}, base.transform.Mirror};
      Junction *j = Build(l);
      ASSERT_NE(j, nullptr);
      const double m = Metre(l);
      SetFastestPathSettings(j, m, 1.5);
      std::vector<std::pair<int32_t, double>> lines;
      if (RecalculateJunction(j, 0x3FF) == 1) {
        const uint32_t n = uint32_t(l.plan.bearings.size());
        for (uint32_t in = 0; in < n; ++in)
          for (uint32_t out = 0; out < n; ++out) {
            JunctionArm *a = j->ArmTable[in].Arm, *b = j->ArmTable[out].Arm;
            if (in == out || !a || !b) continue;
            const double step = 5.0 * GetArmCurbWidth(j, a);
            for (DwgEntityPLine *line :
                 {BuildFastestPathInnerLine(j, a, b, step), BuildFastestPathOuterLine(j, a, b, step)}) {
              int32_t count = 0;
              double length = 0.0;
              for (const sPLineVertex *x = line ? line->PLine.GetFirstVertex() : nullptr; x; x = x->Next, ++count)
                if (x->Next) length += D(x->Point, x->Next->Point);
              lines.push_back({count, length / m});
              if (line) DropDwgEntity(&line->Entity);
            }
          }
      }
      if (v == 0) {
        reference = lines;
      } else {
        ASSERT_EQ(lines.size(), reference.size()) << "factor " << l.plan.factor;
        for (size_t k = 0; k < lines.size(); ++k, ++compared) {
          EXPECT_EQ(lines[k].first, reference[k].first) << "factor " << l.plan.factor << ", line " << k;
          EXPECT_NEAR(lines[k].second, reference[k].second, 1e-9 * reference[k].second)
              << "factor " << l.plan.factor << ", line " << k;
        }
      }
      DropJunction(&j);
    }
  }
  EXPECT_GT(compared, 40);
}

// Two layouts worked by hand. Four arms at 0, 60, 180 and 270 degrees round a 34 m inscribed circle, one
// 3.5 m lane each, kerb radii 20 m in and 30 m out: arm 1's entry kerb meets arm 2's exit kerb 6 m outside
// the circle, and arm 1's give-way line still runs along the circle across its entry only (about 5.4 m, the
// turn to where that kerb comes nearest the circle), a second pass giving every give-way point again.
// Five arms round a 37.07 m circle: the path from arm 5 to arm 3 ends on arm 3 or fails.
TEST_F(RoundaboutPropertyTest, GiveWayLinesAndAPathOnLayoutsWorkedByHand) {
  RandomLayout l;
  l.plan.bearings = {0.0, 60.0 * GEN_PI / 180.0, GEN_PI, 270.0 * GEN_PI / 180.0};
  l.plan.laneWidths = {4.5};
  l.entryLanes.assign(4, 1);
  l.entryRadius.assign(4, 20.0);
  l.exitRadius.assign(4, 30.0);
  Junction *j = Build(l);
  ASSERT_NE(j, nullptr);
  ASSERT_EQ(RecalculateJunction(j, 0x3FF), 1);
  const sPoint C = j->Location;
  const double Rc = R(j)->InscribedCircleRadius();
  EXPECT_NEAR(Rc, 17e6, 1e-3);
  JunctionArm *arm1 = FindJunctionArmByIndex(j, 1, true);
  ASSERT_NE(arm1, nullptr);
  EXPECT_TRUE(arm1->CrossoverFound);
  const std::vector<sPoint> yield = Points(arm1->CalculatedEntry.YieldLine);
  ASSERT_GE(yield.size(), 2u);
  double length = 0.0, off = 0.0;
  for (size_t k = 0; k < yield.size(); ++k) {
    off = std::max(off, std::fabs(D(yield[k], C) - Rc));
    if (k > 0) length += D(yield[k - 1], yield[k]);
  }
  EXPECT_LT(off, 0.01e6);
  // The kerb comes nearest the circle on the radial through the crossover arc's centre: there it ends.
  double nearest = 1e300;
  sPoint apex{};
  for (const sPoint &p : Points(arm1->CalculatedEntry.OuterDefinitionLine))
    if (D(p, C) < nearest) nearest = D(p, C), apex = p;
  EXPECT_GT(nearest - Rc, 5e6) << "the kerbs meet well outside the circle";
  const double sweep = std::fabs(std::remainder(std::atan2(apex.y - C.y, apex.x - C.x) -
                                                    std::atan2(yield.front().y - C.y, yield.front().x - C.x),
                                                2.0 * GEN_PI));
  EXPECT_NEAR(length, sweep * Rc, 0.3e6);
  EXPECT_LT(length, 6.5e6);
  ExpectTheSameGiveWayPointsRecalculated(j, 0x3FF, 1.0);
  DropJunction(&j);

  RandomLayout five;
  for (double b : {-8.9, 81.9, 129.4, 225.4, 286.5}) five.plan.bearings.push_back(b * GEN_PI / 180.0);
  five.plan.laneWidths = {18.535 - 12.5};
  five.entryLanes.assign(5, 1);
  five.entryRadius.assign(5, 16.4);
  five.exitRadius.assign(5, 15.8);
  j = Build(five);
  ASSERT_NE(j, nullptr);
  const int32_t result = RecalculateJunction(j, 0x3FF);
  if (result == 1) {
    sPLine path;
    JunctionPathData q = LinkedDriveRequest(j, 5, 3, &path);
    if (JunctionCalculateVehiclePath(&q) == 1) {
      ASSERT_NE(path.GetLastVertex(), nullptr);
      const sPoint end = path.GetLastVertex()->Point;
      EXPECT_GT(D(end, j->Location), R(j)->InscribedCircleRadius());
      EXPECT_LT(std::fabs(std::remainder(std::atan2(end.y - j->Location.y, end.x - j->Location.x) - 129.4 * GEN_PI / 180.0,
                                         2.0 * GEN_PI)),
                0.5);
    } else {
      EXPECT_EQ(path.GetFirstVertex(), nullptr);
    }
    path.Drop();
  } else {
    EXPECT_EQ(result, kArmGeometryUnusable);
  }
  DropJunction(&j);
}

// The fastest paths of one layout drawn in metres, millimetres and feet (turned and moved off the origin
// alike), and in metres turned a further 1.234 radians: the same smallest radius for every movement,
// within a billionth (rounding leaves differences below a million millionth). Eight layouts in four
// blocks of two, one block per case.
class FastestPathUnitBlockTest : public FastestPathPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(FastestPathUnitBlockTest, FastestPathRadiiAreTheSameInEveryUnit) {
  std::mt19937 random(16201);
  int32_t compared = 0;
  for (int32_t trial = 0; trial < 2 * (GetParam() + 1); ++trial) {
    const RandomLayout base = MakeLayout(random);
    if (trial < 2 * GetParam()) continue;
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << base.plan.bearings.size() << " arms");
    const double factors[] = {1e-6, 1e-3, 1.0 / 304800.0, 1e-6};
    const LayoutTransform turned{base.transform.Rotation, {300.0, -200.0, 0.0}, base.transform.Mirror};
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> reference;
    for (int32_t v = 0; v < 4; ++v) {
      SCOPED_TRACE(testing::Message() << "variant " << v);
      RandomLayout l = base;
      l.plan.factor = factors[v];
      l.transform = turned;
      if (v == 3) l.transform.Rotation += 1.234;
      l.transform.Move.x *= 1e6 * l.plan.factor;
      l.transform.Move.y *= 1e6 * l.plan.factor;
      Junction *j = Build(l);
      ASSERT_NE(j, nullptr);
      const double m = Metre(l);
      SetFastestPathSettings(j, m, 1.5);
      const int32_t result = RecalculateJunction(j, 0x3F6);
      std::vector<std::pair<std::pair<uint32_t, uint32_t>, double>> radii;
      if (result == 1)
        for (const JunctionFastestLine &line : j->FastestLine)
          if (line.Path.GetFirstVertex())
            radii.push_back({{j->ArmTable[line.EntryArm].Arm->ArmIndex, j->ArmTable[line.ExitArm].Arm->ArmIndex},
                             line.MinRadius / m});
      std::sort(radii.begin(), radii.end());
      if (v == 0) {
        reference = radii;
      } else {
        ASSERT_EQ(radii.size(), reference.size());
        for (size_t k = 0; k < radii.size(); ++k) {
          EXPECT_EQ(radii[k].first, reference[k].first);
          EXPECT_NEAR(radii[k].second, reference[k].second, 1e-9 * reference[k].second)
              << radii[k].first.first << " -> " << radii[k].first.second;
          ++compared;
        }
      }
      DropJunction(&j);
    }
  }
  std::printf("%d radii compared\n", compared);
  EXPECT_GT(compared, 2);
}

INSTANTIATE_TEST_SUITE_P(Blocks, FastestPathUnitBlockTest, testing::Range(0, 4));

// Fastest paths on random layouts, each offset 1 m and the island's taken from the apron's edge: every
// stored path keeps off the island and apron, its entry's and exit's splitter islands, those of the arms it
// passes and the nearside kerbs by the offset and stays inside the carriageway, or the movement is refused with a warning naming
// both arms and has no path. The carriageway is built here from the junction's centre, island and apron
// radii and its kerb polylines. A second recalculation of the unchanged junction gives the same give-way
// points, kerbs and fastest paths.
TEST_F(FastestPathCorridorPropertyTest, FastestPathsKeepOffTheIslandAndInsideTheCarriagewayOrAreRefused) {
  std::mt19937 random(777);
  int32_t stored = 0, refused = 0;
  for (int32_t trial = 0; trial < 6; ++trial) {
    const RandomLayout l = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.0);
    if (RecalculateJunction(j, 0x3F6) != 1) {
      DropJunction(&j);
      continue;
    }
    const sPoint C = j->Location;
    const double apron = R(j)->CentreIslandDiameter / 2.0 + R(j)->ApronWidth;
    // Every kerb, with the arm side it bounds: its splitter island (inner) or its nearside (outer).
    struct Kerb {
      std::vector<sPoint> points;
      const JunctionArm *arm;
      int32_t slot;
      bool exit, outer;
    };
    std::vector<Kerb> kerbs;
    int32_t arms = 0;
    for (const JunctionArmSlot &slot : j->ArmTable) {
      if (!slot.Arm) break;
      for (const bool exit : {false, true}) {
        const JunctionArmCalculatedSide &side = exit ? slot.Arm->CalculatedExit : slot.Arm->CalculatedEntry;
        for (const bool outer : {true, false}) {
          const sPLine &kerb = outer ? side.OuterDefinitionLine : side.InnerDefinitionLine;
          if (kerb.GetFirstVertex()) kerbs.push_back({Points(kerb), slot.Arm, arms, exit, outer});
        }
      }
      ++arms;
    }
    std::vector<std::pair<int32_t, int32_t>> built;
    for (const JunctionFastestLine &line : j->FastestLine) {
      if (!line.Path.GetFirstVertex()) continue;
      ++stored;
      const JunctionArm *entry = j->ArmTable[line.EntryArm].Arm, *exit = j->ArmTable[line.ExitArm].Arm;
      const int32_t in = entry->ArmIndex, out = exit->ArmIndex;
      built.push_back({in, out});
      SCOPED_TRACE(testing::Message() << in << " -> " << out);
      FastestPathOffsets o{};
      GetFastestPathOffsets(j, entry, exit, &o);
      const std::vector<sPoint> path = Points(line.Path);
      double island = 1e300;
      for (const sPoint &q : path) island = std::min(island, D(q, C));
      // The offset within the corridor's 10 cm and the chords of the island arc the path is fitted to.
      EXPECT_GT(island, apron + 1.0 * m - 0.2 * m) << "onto the apron or the island";
      // The kerbs the constraint lines are offset from keep their offsets, within the corridor's 10 cm and
      // 2 cm for the chords of the kerb arcs and of the path: the entry's and the exit's splitter islands
      // and every nearside kerb; the ring's offset to the splitter islands of the arms passed, whose ends
      // the outer constraint line rounds. Inside the carriageway, with at least half the offset, to the
      // splitter islands of the arms not passed.
      std::vector<bool> passed(size_t(arms), false);
      for (int32_t k = (line.EntryArm + 1) % arms; k != line.ExitArm; k = (k + 1) % arms) passed[size_t(k)] = true;
      const double slack = 0.12 * m;
      for (const Kerb &k : kerbs) {
        const bool own = !k.outer && ((k.arm == entry && !k.exit) || (k.arm == exit && k.exit));
        const double wanted = k.outer                  ? std::min(o.EntryOffset, o.ExitOffset) - slack
                              : own                    ? (k.exit ? o.EndOffset : o.StartOffset) - slack
                              : passed[size_t(k.slot)] ? 1.0 * m - slack
                                                       : 0.5 * m;
        double nearest = 1e300;
        for (const sPoint &q : path) nearest = std::min(nearest, DistanceToPoints(k.points, q));
        EXPECT_GT(nearest, wanted) << (k.outer ? "nearside" : "splitter-island") << " kerb of arm " << k.arm->ArmIndex
                                   << (k.exit ? " exit" : " entry");
      }
    }
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w)) {
      if (w->TestID != kWarningFastestLineOutside) continue;
      ++refused;
      EXPECT_EQ(std::count(built.begin(), built.end(), std::make_pair(int32_t(w->CustomID1), int32_t(w->CustomID2))), 0)
          << "a refused movement " << w->CustomID1 << " -> " << w->CustomID2 << " still has a path";
    }
    ExpectTheSameGiveWayPointsRecalculated(j, 0x3F6, 1e-6 * m);
    DropJunction(&j);
  }
  // Measured on these six layouts: 50 movements stored and 24 refused, nearly every refused one with
  // constraint lines that cross (no room between the kerb and island offsets); before chords across a
  // notch of the corridor were led round it, U-turns whose corridor had room were refused as well.
  EXPECT_GE(stored, 50);
  EXPECT_LE(refused, 24);
}

// Whether the segments p-q and r-t cross, their ends strictly on either side of the other's line.
bool SegmentsCross(const sPoint &p, const sPoint &q, const sPoint &r, const sPoint &t) {
  auto side = [](const sPoint &o, const sPoint &a, const sPoint &b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  return side(p, q, r) * side(p, q, t) < 0.0 && side(r, t, p) * side(r, t, q) < 0.0;
}

// The drawings a layout's fastest paths are compared in: 0 to 3 in metres, millimetres, feet and
// micrometres where the layout lies; 4 in metres turned and moved far off; 5 in metres with the junction
// at the origin, where coordinates are small and round off differently, and its first arm due east.
constexpr int32_t kDrawings = 6;
RandomLayout InDrawing(const RandomLayout &base, int32_t drawing) {
  const double factors[kDrawings] = {1e-6, 1e-3, 1.0 / 304800.0, 1.0, 1e-6, 1e-6};
  RandomLayout l = InUnit(base, factors[drawing]);
  if (drawing == 4) {
    l.transform.Rotation += 2.345;
    l.transform.Move = sPoint{-4.1e5, 7.3e5, 0.0};
  } else if (drawing == 5) {
    l.transform.Rotation = base.transform.Mirror ? base.plan.bearings[0] : -base.plan.bearings[0];
    l.transform.Move = sPoint{0.0, 0.0, 0.0};
  }
  return l;
}

// The layout of the given index among the designer layouts the fastest-path checks draw (seed 17401).
RandomLayout DesignerLayout(int32_t index) {
  std::mt19937 random(17401);
  RandomLayout l;
  for (int32_t t = 0; t <= index; ++t) l = MakeLayout(random);
  return l;
}

// The extended area of designer layouts (the outline of the road-surface kerb lines moved out by 1.5 m)
// in every drawing: the same within a millionth, and grown from the kerbs' own area by between half and
// 1.1 times 1.5 m times the kerbs' length (concave corners take a little off a strip 1.5 m wide, mitres
// add a little). Each kerb line steps back where an arm's entry kerb overruns the next exit kerb; the
// offset stopped there in metre drawings, and put vertices kilometres off in others. The layouts' count
// is QUANTITY_LAYOUTS when set (16 by default).
// The layouts (QUANTITY_LAYOUTS, 16 by default) in eight blocks, one block per case.
constexpr int32_t kExtendedAreaBlocks = 8;
class ExtendedAreaBlockTest : public RoundaboutPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(ExtendedAreaBlockTest, ExtendedAreaIsTheKerbOutlineMovedOutInEveryDrawing) {
  const char *count = std::getenv("QUANTITY_LAYOUTS");
  const int32_t layouts = count ? std::max(1, std::atoi(count)) : 16;
  const int32_t from = layouts * GetParam() / kExtendedAreaBlocks, to = layouts * (GetParam() + 1) / kExtendedAreaBlocks;
  std::mt19937 random(17401);
  for (int32_t trial = 0; trial < to; ++trial) {
    const RandomLayout base = MakeLayout(random);
    if (trial < from) continue;
    double reference = 0.0;
    for (int32_t v = 0; v < kDrawings; ++v) {
      SCOPED_TRACE(testing::Message() << "layout " << trial << ", drawing " << v);
      const RandomLayout l = InDrawing(base, v);
      Junction *j = Build(l);
      ASSERT_NE(j, nullptr);
      const double m = Metre(l);
      if (RecalculateJunction(j, JCALC_SkipRadiusAndDisplay | JCALC_DropFastestLines) != 1) {
        EXPECT_EQ(v, 0) << "refused in one drawing only";
        DropJunction(&j);
        break;
      }
      ASSERT_EQ(CalculateRoundaboutQuantities(j), 1);
      const double kerbs = GetJunctionQuantity(j, QID_TotalArea, QUANTITYREAD_Amount) / (m * m);
      const double extended = GetJunctionQuantity(j, QID_ExtendedArea, QUANTITYREAD_Amount) / (m * m);
      const double strip = 1.5 * GetJunctionQuantity(j, QID_NearsideKerb, QUANTITYREAD_Amount) / m;
      EXPECT_GT(extended - kerbs, 0.5 * strip);
      EXPECT_LT(extended - kerbs, 1.1 * strip);
      if (v == 0) reference = extended;
      EXPECT_NEAR(extended, reference, 1e-6 * reference);
      DropJunction(&j);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExtendedAreaBlockTest, testing::Range(0, kExtendedAreaBlocks));

// Designer layouts (3 to 8 arms spaced unevenly, 1 to 3 lanes, flared entries, inscribed circles of 25 to
// 80 m, offsets 1.5 m) drawn in metres, millimetres, feet and micrometres, in metres turned and moved far
// off, and in metres at the origin with an arm due east: the same movements are refused in every drawing
// and every stored movement has the same smallest radius within a millionth. Every refused movement's corridor is closed, by the test's own
// geometry: its constraint lines cross, or come nearer each other than 0.5 m somewhere. The layouts'
// count is FASTEST_PATH_LAYOUTS when set (8 by default). The movements that still break either rule are
// listed below, each by its layout, arms and fault, and must be exactly those: one mended drops out of the
// list, a new one fails.
void FastestPathCorridorPropertyTest::CompareFastestPathsInEveryDrawing(const RandomLayout &base, int32_t trial,
                                                                       std::set<Fault> &found, int32_t &stored,
                                                                       int32_t &refused) {
  SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << base.plan.bearings.size() << " arms, inscribed radius "
                                  << base.plan.islandDiameter / 2.0 + base.plan.apron + 0.5 + base.plan.laneWidths.size() * base.plan.laneWidths[0]);
  std::map<std::pair<int32_t, int32_t>, double> reference;
  std::set<std::pair<int32_t, int32_t>> referenceRefused;
  for (int32_t v = 0; v < kDrawings; ++v) {
    SCOPED_TRACE(testing::Message() << "drawing " << v);
    const RandomLayout l = InDrawing(base, v);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.5);
    if (RecalculateJunction(j, 0x3F6) != 1) {
      EXPECT_EQ(v, 0) << "refused in one drawing only";
      DropJunction(&j);
      break;
    }
    std::map<std::pair<int32_t, int32_t>, double> radii;
    std::set<std::pair<int32_t, int32_t>> refusedHere;
    for (const JunctionFastestLine &line : j->FastestLine)
      if (line.Path.GetFirstVertex())
        radii[{j->ArmTable[line.EntryArm].Arm->ArmIndex, j->ArmTable[line.ExitArm].Arm->ArmIndex}] = line.MinRadius / m;
    for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
      if (w->TestID == kWarningFastestLineOutside) refusedHere.insert({w->CustomID1, w->CustomID2});
    if (v == 0) {
      reference = radii;
      referenceRefused = refusedHere;
      stored += int32_t(radii.size());
      refused += int32_t(refusedHere.size());
      for (const auto &[in, out] : refusedHere) {
        SCOPED_TRACE(testing::Message() << "refused " << in << " -> " << out);
        JunctionArm *entry = FindJunctionArmByIndex(j, in, true), *exit = FindJunctionArmByIndex(j, out, true);
        ASSERT_TRUE(entry && exit);
        const double step = 5.0 * GetArmCurbWidth(j, entry);
        DwgEntityPLine *inner = BuildFastestPathInnerLine(j, entry, exit, step);
        DwgEntityPLine *outer = inner ? BuildFastestPathOuterLine(j, entry, exit, step) : nullptr;
        ASSERT_TRUE(inner && outer);
        const std::vector<sPoint> a = Points(inner->PLine), b = Points(outer->PLine);
        bool crossed = false;
        for (size_t i = 0; i + 1 < a.size() && !crossed; ++i)
          for (size_t k = 0; k + 1 < b.size() && !crossed; ++k) crossed = SegmentsCross(a[i], a[i + 1], b[k], b[k + 1]);
        double gap = 1e300;
        for (const sPoint &q : a) gap = std::min(gap, DistanceToPoints(b, q));
        for (const sPoint &q : b) gap = std::min(gap, DistanceToPoints(a, q));
        if (!crossed && !(gap < 0.5 * m)) {
          found.insert({trial, in, out, 'r'});
          std::printf("layout %d: %d -> %d refused with the constraint lines %.3f m apart, not crossing\n", trial, in, out, gap / m);
        }
        DropDwgEntity(&inner->Entity);
        DropDwgEntity(&outer->Entity);
      }
    } else {
      std::set<std::pair<int32_t, int32_t>> movements;
      for (const auto &[movement, radius] : reference) movements.insert(movement);
      for (const auto &[movement, radius] : radii) movements.insert(movement);
      for (const auto &movement : referenceRefused) movements.insert(movement);
      for (const auto &movement : refusedHere) movements.insert(movement);
      for (const auto &movement : movements) {
        const double a = reference.count(movement) ? reference[movement] : 0.0, b = radii.count(movement) ? radii[movement] : 0.0;
        if (std::fabs(a - b) <= 1e-6 * a && referenceRefused.count(movement) == refusedHere.count(movement)) continue;
        found.insert({trial, movement.first, movement.second, 'd'});
        std::printf("layout %d, drawing %d: %d -> %d radius %.6f m against %.6f m (0: refused)\n", trial, v, movement.first,
                    movement.second, b, a);
      }
    }
    DropJunction(&j);
  }
}

// The layouts from FASTEST_PATH_FIRST (0 by default) up to FASTEST_PATH_LAYOUTS (8 by default), in eight
// blocks, one block per case.
constexpr int32_t kFastestPathBlocks = 8;
class FastestPathBlockTest : public FastestPathCorridorPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(FastestPathBlockTest, RefusedMovementsHaveClosedCorridorsAndRadiiAreTheSameInEveryDrawing) {
  const char *count = std::getenv("FASTEST_PATH_LAYOUTS");
  const int32_t layouts = count ? std::max(1, std::atoi(count)) : 8;
  // FASTEST_PATH_FIRST skips the layouts before it, so that a long run can be split across processes.
  const char *first = std::getenv("FASTEST_PATH_FIRST");
  const int32_t skipped = first ? std::clamp(std::atoi(first), 0, layouts) : 0;
  const int32_t from = skipped + (layouts - skipped) * GetParam() / kFastestPathBlocks;
  const int32_t to = skipped + (layouts - skipped) * (GetParam() + 1) / kFastestPathBlocks;
  // Checked over layouts 0 to 6,047: none.
  const std::set<Fault> known;
  std::set<Fault> found;
  std::mt19937 random(17401);
  int32_t stored = 0, refused = 0;
  for (int32_t trial = 0; trial < to; ++trial) {
    const RandomLayout base = MakeLayout(random);
    if (trial < from) continue;
    CompareFastestPathsInEveryDrawing(base, trial, found, stored, refused);
  }
  std::printf("layouts %d to %d: %d movements stored, %d refused\n", from, to - 1, stored, refused);
  // Layouts 3 and 4 store no movement in the first drawing; every block with another layout stores some.
  bool storing = false;
  for (int32_t trial = from; trial < to; ++trial) storing = storing || (trial != 3 && trial != 4);
  if (storing) EXPECT_GT(stored, 0);
  std::set<Fault> expected;
  for (const Fault &f : known)
    if (std::get<0>(f) >= from && std::get<0>(f) < to) expected.insert(f);
  EXPECT_EQ(found, expected) << "the movements refused with room or differing between drawings are not those listed";
}

INSTANTIATE_TEST_SUITE_P(Blocks, FastestPathBlockTest, testing::Range(0, kFastestPathBlocks));

// The round-valued layouts (circles up to 150 m, 3 and 4 arms, right angles and symmetric spacing, whole
// and half metres) under the same two rules, in blocks of three layouts, one block per case: every
// refused movement's corridor is closed, and every movement has the same outcome and smallest radius in
// every drawing.
class RoundFastestPathBlockTest : public FastestPathCorridorPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(RoundFastestPathBlockTest, RefusedMovementsHaveClosedCorridorsAndRadiiAreTheSameInEveryDrawing) {
  std::set<Fault> found;
  int32_t stored = 0, refused = 0;
  for (int32_t trial = 3 * GetParam(); trial < 3 * (GetParam() + 1) && !HasFatalFailure(); ++trial) {
    std::mt19937 random(uint32_t(18307 + trial));
    CompareFastestPathsInEveryDrawing(MakeRoundLayout(random), trial, found, stored, refused);
  }
  RecordProperty("stored", stored);
  RecordProperty("refused", refused);
  EXPECT_GT(stored, 0);
  EXPECT_EQ(found, std::set<Fault>{}) << "movements refused with room or differing between drawings";
}

INSTANTIATE_TEST_SUITE_P(RoundBlocks, RoundFastestPathBlockTest, testing::Range(0, 4));

// A layout of the designer layouts above (five arms round a 35 m circle) whose entry kerb, walked back to
// where the outer constraint line starts, ends a hair from a vertex of the offset kerb: the line started a
// vertex earlier in a micrometre drawing than in metres, millimetres and feet. The constraint lines of
// every movement are the same in every drawing, vertex for vertex, to a millionth of the circle's radius.
TEST_F(FastestPathCorridorPropertyTest, ConstraintLinesStartingAtAKerbVertexAreTheSameInEveryUnit) {
  const RandomLayout base = DesignerLayout(57);
  std::vector<std::vector<sPoint>> reference;
  double radius = 0.0;
  for (const double factor : {1e-6, 1e-3, 1.0 / 304800.0, 1.0}) {
    SCOPED_TRACE(testing::Message() << "factor " << factor);
    const RandomLayout l = InUnit(base, factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.5);
    ASSERT_EQ(RecalculateJunction(j, 0x3F6), 1);
    radius = R(j)->InscribedCircleRadius() / m;
    std::vector<std::vector<sPoint>> lines;
    for (const JunctionArmSlot &in : j->ArmTable)
      for (const JunctionArmSlot &out : j->ArmTable) {
        if (!in.Arm || !out.Arm || in.Arm == out.Arm) continue;
        const double step = 5.0 * GetArmCurbWidth(j, in.Arm);
        for (const bool outer : {false, true}) {
          DwgEntityPLine *line = outer ? BuildFastestPathOuterLine(j, in.Arm, out.Arm, step) : BuildFastestPathInnerLine(j, in.Arm, out.Arm, step);
          std::vector<sPoint> points;
          if (line) {
            // In metres from the junction's centre.
            for (const sPoint &p : Points(line->PLine)) points.push_back(sPoint{(p.x - j->Location.x) / m, (p.y - j->Location.y) / m, 0.0});
            DropDwgEntity(&line->Entity);
          }
          lines.push_back(points);
        }
      }
    DropJunction(&j);
    if (reference.empty()) {
      reference = lines;
      continue;
    }
    ASSERT_EQ(lines.size(), reference.size());
    for (size_t k = 0; k < lines.size(); ++k) {
      ASSERT_EQ(lines[k].size(), reference[k].size()) << "line " << k;
      for (size_t i = 0; i < lines[k].size(); ++i)
        ASSERT_LT(std::hypot(lines[k][i].x - reference[k][i].x, lines[k][i].y - reference[k][i].y), 1e-6 * radius)
            << "line " << k << ", vertex " << i;
    }
  }
}

// Designer layouts of the property test above whose fits were decided by rounding, which differs with the
// drawing's unit, position and turn. Layout 57 (five arms round a 35 m circle): a chord of the fit ends on
// an anchor held off a vertex of the outer constraint line, and whether that vertex counted as lying
// between the chord's ends was left to rounding, so the fit took a different notch in a micrometre drawing
// and its through movements got 17.96 m against 17.24 m. Layout 11: a chord between two anchors pushed
// the clearance off an island arc's vertices has two vertices of the arc between them as far from it
// but for the pushes, and which of them held the next anchor was left to rounding: 5 -> 4 got 10.641 m in
// millimetres and micrometres against 10.583 m in metres and feet. Layout 45: an anchor held off a
// corner of a constraint line went off along the normal of whichever of the corner's two
// segments the nearest-point search kept, which rounding chose differently with the junction at the
// origin (4 -> 3: 12.799 m against 12.748 m). Layout 49: the outer constraint line folds back on itself
// at a vertex an anchor is held off, where the two segments' normals cancel and a direction taken across
// them is rounding's (3 -> 4 went 33.603 m or 33.660 m by the drawing). Layouts 209, 247 and 273: the
// outer constraint line ran out and straight back over its own vertices where the kerb's offset
// vertices passed one another, a spike or zigzag of no width whose sides the fit told apart by rounding:
// 209's 4 -> 6 got 20.557 m in micrometres against 20.350 to 20.353 m, 247's 3 -> 4 was refused in every
// drawing with 0.566 m of room in its corridor, and 273's 5 -> 1 was stored (18.222 m) only in micrometres
// and in metres at the origin. Every drawing unit, turn and move gives the same radii.
struct AnchorAtVertexCase {
  int32_t layout;
  std::vector<std::pair<int32_t, int32_t>> movements;  // that must be stored
};
// One layout per case: each recalculates it with its fastest paths in every drawing.
class FastestPathAnchorAtVertexTest : public FastestPathCorridorPropertyTest,
                                      public ::testing::WithParamInterface<AnchorAtVertexCase> {};

TEST_P(FastestPathAnchorAtVertexTest, RadiiAreTheSameInEveryUnit) {
  const AnchorAtVertexCase &c = GetParam();
  SCOPED_TRACE(testing::Message() << "layout " << c.layout);
  const RandomLayout base = DesignerLayout(c.layout);
  std::map<std::pair<int32_t, int32_t>, double> reference;
  for (int32_t v = 0; v < kDrawings; ++v) {
    SCOPED_TRACE(testing::Message() << "drawing " << v);
    const RandomLayout l = InDrawing(base, v);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.5);
    ASSERT_EQ(RecalculateJunction(j, 0x3F6), 1);
    std::map<std::pair<int32_t, int32_t>, double> radii;
    for (const JunctionFastestLine &line : j->FastestLine)
      if (line.Path.GetFirstVertex())
        radii[{j->ArmTable[line.EntryArm].Arm->ArmIndex, j->ArmTable[line.ExitArm].Arm->ArmIndex}] = line.MinRadius / m;
    DropJunction(&j);
    for (const auto &movement : c.movements) ASSERT_TRUE(radii.count(movement)) << movement.first << " -> " << movement.second;
    if (reference.empty()) {
      reference = radii;
      continue;
    }
    ASSERT_EQ(radii.size(), reference.size());
    for (const auto &[movement, radius] : reference)
      EXPECT_NEAR(radii[movement], radius, 1e-6 * radius) << movement.first << " -> " << movement.second;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FastestPathAnchorAtVertexTest,
                         ::testing::Values(AnchorAtVertexCase{57, {{1, 3}, {3, 1}}},
                                           AnchorAtVertexCase{11, {{5, 4}, {2, 1}, {1, 5}}},
                                           AnchorAtVertexCase{45, {{4, 3}}}, AnchorAtVertexCase{49, {{3, 4}}},
                                           AnchorAtVertexCase{209, {{4, 6}}}, AnchorAtVertexCase{247, {{3, 4}}},
                                           AnchorAtVertexCase{273, {{5, 1}}}));

// The corridors of every movement of random layouts, fitted as the stage fits them (clearance half a
// micrometre, lead-in a metre, 10 cm tolerance, offsets 1.5 m): no fit of these small islands needs more
// anchors than the fitter's arrays first hold. The outer constraint line is a kerb offset point by point,
// finely stepped and a little wavy; an anchor on every vertex of it that poked past a chord filled the
// fitter's first fifty on many movements.
TEST_F(FastestPathCorridorPropertyTest, FastestPathFitsDoNotRunOutOfAnchors) {
  std::mt19937 random(16201);
  int32_t fitted = 0;
  for (int32_t trial = 0; trial < 2; ++trial) {
    const RandomLayout l = MakeLayout(random);
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms");
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l), u = JunctionUnitFactor(j);
    SetFastestPathSettings(j, m, 1.5);
    const JunctionFastestLineFixedData &fixed = j->FastestLineFixedData;
    if (RecalculateJunction(j, 0x3F6) == 1)
      for (const JunctionArmSlot &in : j->ArmTable)
        for (const JunctionArmSlot &out : j->ArmTable) {
          if (!in.Arm || !out.Arm || in.Arm == out.Arm) continue;
          SCOPED_TRACE(testing::Message() << in.Arm->ArmIndex << " -> " << out.Arm->ArmIndex);
          const double step = 5.0 * GetArmCurbWidth(j, in.Arm);
          DwgEntityPLine *inner = BuildFastestPathInnerLine(j, in.Arm, out.Arm, step);
          DwgEntityPLine *outer = inner ? BuildFastestPathOuterLine(j, in.Arm, out.Arm, step) : nullptr;
          if (inner && outer) {
            cSplineFitter fitter(u);
            fitter.SetInput(&outer->PLine, &inner->PLine, step, 0.5 * u, m);
            fitter.Tolerance = 0.1 * m;
            fitter.Fit(2, fixed.GammaX, fixed.GammaY, fixed.Tension);
            EXPECT_LT(fitter.AnchorCount, kFitterInitialCapacity);
            EXPECT_FALSE(fitter.Full);
            ++fitted;
          }
          if (inner) DropDwgEntity(&inner->Entity);
          if (outer) DropDwgEntity(&outer->Entity);
        }
    DropJunction(&j);
  }
  EXPECT_GT(fitted, 20);
}

// Whether p lies inside the closed outline (even-odd rule).
static bool InsideOutline(const std::vector<sPoint> &outline, const sPoint &p) {
  bool inside = false;
  for (size_t i = 0, k = outline.size() - 1; i < outline.size(); k = i++) {
    const sPoint &a = outline[i], &b = outline[k];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x)) inside = !inside;
  }
  return inside;
}

// The movement in -> out of the designer layout (counted as above) is stored, in a micrometre and a
// metre drawing with the same radius, and its path keeps within the corridor between its constraint
// lines (the closed outline of the two, built here) to the corridor's 10 cm.
void FastestPathCorridorPropertyTest::ExpectStoredWithinItsCorridor(int32_t layout, int32_t in, int32_t out) {
  SCOPED_TRACE(testing::Message() << "layout " << layout << ": " << in << " -> " << out);
  const RandomLayout base = DesignerLayout(layout);
  double reference = 0.0;
  for (const double factor : {1e-6, 1.0}) {
    SCOPED_TRACE(testing::Message() << "factor " << factor);
    const RandomLayout l = InUnit(base, factor);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l);
    SetFastestPathSettings(j, m, 1.5);
    ASSERT_EQ(RecalculateJunction(j, 0x3F6), 1);
    JunctionArm *entry = FindJunctionArmByIndex(j, in, true), *exit = FindJunctionArmByIndex(j, out, true);
    ASSERT_TRUE(entry && exit);
    const JunctionFastestLine *stored = nullptr;
    for (const JunctionFastestLine &line : j->FastestLine)
      if (line.Path.GetFirstVertex() && j->ArmTable[line.EntryArm].Arm == entry && j->ArmTable[line.ExitArm].Arm == exit) stored = &line;
    if (!stored) {
      ADD_FAILURE() << "refused";
      DropJunction(&j);
      continue;
    }
    const double step = 5.0 * GetArmCurbWidth(j, entry);
    DwgEntityPLine *inner = BuildFastestPathInnerLine(j, entry, exit, step);
    DwgEntityPLine *outer = inner ? BuildFastestPathOuterLine(j, entry, exit, step) : nullptr;
    ASSERT_TRUE(inner && outer);
    // The corridor: along the outer line and back along the inner one.
    std::vector<sPoint> outline = Points(outer->PLine);
    const std::vector<sPoint> a = Points(inner->PLine);
    outline.insert(outline.end(), a.rbegin(), a.rend());
    double worst = 0.0;
    for (const sPoint &q : Points(stored->Path))
      if (!InsideOutline(outline, q)) worst = std::max(worst, DistanceToPoints(outline, q) / m);
    EXPECT_LE(worst, 0.1) << "the path leaves its corridor";
    if (reference == 0.0) reference = stored->MinRadius / m;
    EXPECT_NEAR(stored->MinRadius / m, reference, 1e-6 * reference);
    DropDwgEntity(&inner->Entity);
    DropDwgEntity(&outer->Entity);
    DropJunction(&j);
  }
}

void FastestPathCorridorPropertyTest::ExpectOuterLineCrossingItselfNowhere(int32_t layout, int32_t in, int32_t out) {
  const RandomLayout base = DesignerLayout(layout);
  for (int32_t v = 0; v < kDrawings; ++v) {
    SCOPED_TRACE(testing::Message() << "layout " << layout << ": " << in << " -> " << out << ", drawing " << v);
    const RandomLayout l = InDrawing(base, v);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    SetFastestPathSettings(j, Metre(l), 1.5);
    ASSERT_EQ(RecalculateJunction(j, 0x3F6), 1);
    JunctionArm *entry = FindJunctionArmByIndex(j, in, true), *exit = FindJunctionArmByIndex(j, out, true);
    ASSERT_TRUE(entry && exit);
    DwgEntityPLine *outer = BuildFastestPathOuterLine(j, entry, exit, 5.0 * GetArmCurbWidth(j, entry));
    ASSERT_NE(outer, nullptr);
    EXPECT_FALSE(island_reference::RingCrossesItself(Points(outer->PLine), false));
    DropDwgEntity(&outer->Entity);
    DropJunction(&j);
  }
}

// Movements of the designer layouts above whose corridor doubles back round the kerb corner between the
// entry and the next arm's exit, and then runs on narrow between the constraint lines: the fit took the
// anchors round the corner out of their order along the corridor and its curve zigzagged across the
// corner, so the movement was refused although its constraint lines never come nearer each other than
// 0.55 to 0.64 m.
TEST_F(FastestPathCorridorPropertyTest, MovementsRoundATightKerbCornerIntoANarrowCorridorAreStored) {
  struct Case {
    int32_t layout, in, out;
  };
  const Case cases[] = {
      {1, 4, 5},  // 8 arms round a 19.5 m circle, 0.581 m of room
      {6, 1, 2},  // 6 arms round a 27.9 m circle, 0.556 m of room
      {10, 3, 4},
      {27, 7, 1},
  };
  for (const Case &c : cases) ExpectStoredWithinItsCorridor(c.layout, c.in, c.out);
}

// Movements whose curve, held inside the corridor where it left it, went on leaving it, and which were
// refused although their constraint lines never cross and leave room. Held at each place one at a time,
// 679 6 -> 3's curve went on cutting as deep (0.52 m of room); held at places many anchors apart
// together, 762 1 -> 3's did, and is stored by holding them one at a time. In 877 2 -> 4 (0.60 m of
// room) and 679 6 -> 8 (1.24 m) a curve held just inside one side swung out of the other: held midway
// across, it stays inside. 713 5 -> 2 (1.81 m of room) only just left its corridor and cut a little
// deeper for three rounds before it was held inside.
TEST_F(FastestPathCorridorPropertyTest, MovementsWhoseCurveLeavesTheCorridorAgainAsItIsHeldAreStored) {
  struct Case {
    int32_t layout, in, out;
  };
  const Case cases[] = {{679, 6, 3}, {762, 1, 3}, {679, 6, 8}, {877, 2, 4}, {713, 5, 2}};
  for (const Case &c : cases) ExpectStoredWithinItsCorridor(c.layout, c.in, c.out);
}

// Movements to the next arm round the hairpin the kerb corner between the entry and that arm's exit makes
// of the outer constraint line, through a channel 0.52 to 0.65 m wide between the constraint lines. The
// anchor the fit made on the far leg of the hairpin lay as near the chord before the one it was made for,
// was put between that chord's anchors, and led the curve round the corner and back across it: they were
// refused, however the curve was held.
TEST_F(FastestPathCorridorPropertyTest, MovementsRoundTheKerbHairpinToTheNextArmAreStored) {
  struct Case {
    int32_t layout, in, out;
  };
  const Case cases[] = {{342, 5, 6}, {3450, 6, 7}, {5571, 5, 1}, {5597, 4, 5}};
  for (const Case &c : cases) ExpectStoredWithinItsCorridor(c.layout, c.in, c.out);
}

// Movements past kerbs that nearly meet on the circle: each kerb runs round to their middle, so ends in a
// piece a few hundredths of a millimetre long, which the kerb offsets of the constraint lines passed over
// in a metre drawing and kept in a micrometre one. The radius differed between the two: 1762 5 -> 6
// (the entry kerb's piece) 12.079 m against 12.086 m, 2124 2 -> 4 (the exit kerb's) 18.168 m against
// 19.874 m.
TEST_F(FastestPathCorridorPropertyTest, MovementsPastKerbsThatNearlyMeetHaveTheSameRadiusInEveryUnit) {
  struct Case {
    int32_t layout, in, out;
  };
  const Case cases[] = {{1762, 5, 6}, {2124, 2, 4}};
  for (const Case &c : cases) ExpectStoredWithinItsCorridor(c.layout, c.in, c.out);
}

// A movement whose fit pushes an anchor off a vertex of the island's constraint line along the segment
// that runs on from it, so that the anchor lies on the line: whether the chords ending and starting there
// crossed the line at it was left to rounding, and the fit laid other anchors round the island in a metre
// drawing than in a micrometre one or in metres turned and moved. 5363 2 -> 1 had a radius of 24.088 m
// in the first and 24.509 m in the others.
TEST_F(FastestPathCorridorPropertyTest, AnAnchorLyingOnItsLineHasTheSameRadiusInEveryUnit) {
  ExpectStoredWithinItsCorridor(5363, 2, 1);
}

// Kerb lines of accepted layouts, measured on the polylines: each side's offside kerb curve (the island
// arc ending its inner line, its vertices on the circle of the side's island centre and radius) starts
// tangent to the side's offside edge and touches the circle of the lane edge it joins, and each entry
// kerb ends where the next arm's exit kerb ends.
TEST_F(RoundaboutPropertyTest, OffsideKerbCurvesTouchTheirEdgesAndNeighbouringKerbsMeet) {
  int32_t accepted = 0;
  ForEachRecalculatedKerbLayout([&](const RandomLayout &l, Junction *j) {
    if (!ArmsWithUnusableMouths(j).empty()) return;
    ++accepted;
    const double m = Metre(l);
    const sPoint C = j->Location;
    const double Rc = R(j)->InscribedCircleRadius();
    // The radius of the inner edge of the n outermost circulatory lanes.
    auto laneEdge = [&](int32_t n) {
      double r = (l.plan.islandDiameter / 2.0 + l.plan.apron + l.plan.insideOffset) * m;
      for (int32_t k = 0; k + n < int32_t(l.plan.laneWidths.size()); ++k) r += l.plan.laneWidths[size_t(k)] * m;
      return r;
    };
    std::vector<JunctionArm *> arms;
    for (const JunctionArmSlot &slot : j->ArmTable)
      if (slot.Arm) arms.push_back(slot.Arm);
    for (size_t i = 0; i < arms.size(); ++i) {
      JunctionArm *a = arms[i];
      SCOPED_TRACE(testing::Message() << "arm " << a->ArmIndex);
      for (const bool exit : {false, true}) {
        if (a->Flags & (exit ? ARM_NoExit : ARM_NoEntry)) continue;
        SCOPED_TRACE(exit ? "exit" : "entry");
        const sPoint o = (exit ? a->ExitIntersect : a->EntryIntersect).IslandCentre;
        const double rho = exit ? a->ExitIslandRadius : a->EntryIslandRadius;
        const std::vector<sPoint> p = Points((exit ? a->CalculatedExit : a->CalculatedEntry).InnerDefinitionLine);
        ASSERT_GE(p.size(), 3u);
        // The arc: the vertices on the circle at the end of the line, from vertex k. A point of the edge
        // a step before the tangent point lies farther off the circle by thousands of times the margin.
        size_t k = p.size() - 1;
        ASSERT_LT(std::fabs(D(p[k], o) - rho), 1e-9 * rho) << "the line ends off the island circle";
        while (k > 0 && std::fabs(D(p[k - 1], o) - rho) < 1e-9 * rho) --k;
        ASSERT_GT(k, 0u) << "no edge before the arc";
        if (k == p.size() - 1) {
          ADD_FAILURE() << "the arc leaves its circle before its end";
          continue;
        }
        // The edge's segment before the arc: the centre lies the radius from its line, and it runs along
        // the arc's tangent where the arc starts.
        const sPoint &e = p[k - 1], &t = p[k];
        const double ux = (t.x - e.x) / D(e, t), uy = (t.y - e.y) / D(e, t);
        EXPECT_NEAR(std::fabs((o.x - e.x) * uy - (o.y - e.y) * ux), rho, 0.001 * m) << "the arc is off the edge";
        const double along = std::fabs((t.x - o.x) * ux + (t.y - o.y) * uy) / rho;
        EXPECT_LT(std::asin(std::min(1.0, along)) * 180.0 / GEN_PI, 0.01) << "a kink where the arc leaves the edge";
        // The circle touches the lane edge, unless the edge reaches the inscribed circle before touching
        // it could: the circle then touches the edge where the edge ends and stays clear of the lanes.
        const double clear = D(o, C) - rho - laneEdge(exit ? a->ExitLanes : a->EntryLanes);
        if (D(t, C) > Rc + a->RoadCentreGapWidth / 2.0 + 0.001 * m)
          EXPECT_NEAR(clear, 0.0, 0.001 * m) << "the arc misses the lane edge";
        else
          EXPECT_GT(clear, -0.001 * m) << "the arc cuts into the lanes";
      }
      // The entry's kerb meets the next arm's exit kerb.
      JunctionArm *b = arms[(i + 1) % arms.size()];
      if ((a->Flags & ARM_NoEntry) || (b->Flags & ARM_NoExit) || arms.size() < 2) continue;
      const sPLineVertex *ea = a->CalculatedEntry.OuterDefinitionLine.GetLastVertex(),
                         *eb = b->CalculatedExit.OuterDefinitionLine.GetLastVertex();
      ASSERT_TRUE(ea && eb);
      EXPECT_LT(D(ea->Point, eb->Point), 1e-6 * Rc) << "the kerbs are apart";
    }
  });
  EXPECT_GT(accepted, 10);
}

// Nearside kerb curves of accepted layouts, measured on the polylines: each side's kerb arc (the run of
// the outer line's vertices on the circle of its centre and the side's kerb radius) starts at the arc's
// first point, tangent to the edge before it, and its circle touches the inscribed circle; a side where
// no such arc was built is named by its arm's tangential-point warning.
TEST_F(RoundaboutPropertyTest, NearsideKerbCurvesStartTangentToTheirEdgesOrTheArmIsWarned) {
  int32_t checked = 0, warned = 0;
  ForEachRecalculatedKerbLayout([&](const RandomLayout &l, Junction *j) {
    const double m = Metre(l), mm = 0.001 * m;
    const sPoint C = j->Location;
    const double Rc = R(j)->InscribedCircleRadius();
    for (const JunctionArmSlot &slot : j->ArmTable) {
      const JunctionArm *a = slot.Arm;
      if (!a) break;
      SCOPED_TRACE(testing::Message() << "arm " << a->ArmIndex);
      for (const bool exit : {false, true}) {
        if (a->Flags & (exit ? ARM_NoExit : ARM_NoEntry)) continue;
        SCOPED_TRACE(exit ? "exit" : "entry");
        const JunctionArmIntersect &x = exit ? a->ExitIntersect : a->EntryIntersect;
        const double rho = exit ? a->ExitLineRadius : a->EntryLineRadius;
        bool listed = false;
        for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
          listed = listed || (w->TestID == (exit ? 33 : 23) && w->CustomID1 == int16_t(a->ArmIndex));
        if (listed) {
          ++warned;
          continue;
        }
        ++checked;
        const sPoint K = x.LineCentre;
        EXPECT_NEAR(D(K, C), Rc + rho, mm) << "the kerb circle misses the inscribed circle";
        // The arc's start: the given first point, on the circle, and a vertex of the line.
        const sPoint &t = x.OuterArcPoints[0];
        if (x.AdditionalLanes) continue;
        EXPECT_NEAR(D(t, K), rho, mm) << "the arc starts off its circle";
        const std::vector<sPoint> p = Points((exit ? a->CalculatedExit : a->CalculatedEntry).OuterDefinitionLine);
        size_t k = 0;
        while (k < p.size() && D(p[k], t) > 1e-9 * Rc) ++k;
        // A crossover cut before the arc leaves none of it.
        if (k == p.size() && D(x.OuterArcPoints[1], x.LineIntersect) > 1e-9 * Rc) continue;
        ASSERT_LT(k, p.size()) << "the arc's start is not on the line";
        ASSERT_GT(k, 0u) << "no edge before the arc";
        // The edge's segment before it runs along the circle's tangent there.
        const sPoint &e = p[k - 1];
        const double ux = (t.x - e.x) / D(e, t), uy = (t.y - e.y) / D(e, t);
        EXPECT_NEAR(std::fabs((K.x - e.x) * uy - (K.y - e.y) * ux), rho, mm) << "the arc is off the edge";
        const double along = std::fabs((t.x - K.x) * ux + (t.y - K.y) * uy) / rho;
        EXPECT_LT(std::asin(std::min(1.0, along)) * 180.0 / GEN_PI, 0.01) << "a kink where the arc leaves the edge";
        // Its next vertices lie on the circle, up to its end (the inscribed circle, or where a crossover
        // takes over).
        for (size_t i = k + 1; i < p.size(); ++i) {
          EXPECT_NEAR(D(p[i], K), rho, mm) << "the arc leaves its circle at vertex " << i;
          if (D(p[i], x.OuterArcPoints[1]) <= 1e-9 * Rc) break;
        }
      }
    }
  });
  EXPECT_GT(checked, 100);
}

// Crossover arcs of recalculated layouts, measured on the polylines: where an entry kerb meets the next
// exit kerb with an arc, the arc's circle has the crossover radius and touches both kerbs at the arc's
// ends, each end a vertex of its kerb and the kerb's segment before it along the circle's tangent. An
// entry whose crossover could not be fitted is named by its arm's tangential-point warning, and its kerb
// and the next exit's end where they cross: each is the kerb as the entry and exit stage built it (built
// again here once every arm is measured), cut at one point that lies on both, with nothing added.
TEST_F(RoundaboutPropertyTest, CrossoverArcsAreTangentToBothKerbsOrTheArmIsWarned) {
  int32_t checked = 0, warned = 0, cornered = 0;
  ForEachRecalculatedKerbLayout([&](const RandomLayout &l, Junction *j) {
    const double mm = 0.001 * Metre(l), Rc = R(j)->InscribedCircleRadius();
    std::vector<JunctionArm *> arms;
    for (const JunctionArmSlot &slot : j->ArmTable)
      if (slot.Arm) arms.push_back(slot.Arm);
    // The vertices of a kerb, their bulges in z.
    auto vertices = [](const sPLine &line) {
      std::vector<sPoint> v;
      for (const sPLineVertex *x = line.GetFirstVertex(); x; x = x->Next) v.push_back(sPoint{x->Point.x, x->Point.y, x->Bulge});
      return v;
    };
    struct Corner {
      uint32_t a, b;
      std::vector<sPoint> entry, exit;
    };
    std::vector<Corner> corners;
    for (size_t i = 0; i < arms.size() && arms.size() > 1; ++i) {
      const JunctionArm *a = arms[i], *b = arms[(i + 1) % arms.size()];
      if (!a->CrossoverFound) continue;
      SCOPED_TRACE(testing::Message() << "arm " << a->ArmIndex);
      bool listed = false;
      for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
        listed = listed || (w->TestID == 23 && w->CustomID1 == int16_t(a->ArmIndex));
      if (listed) ++warned;
      if (!a->CrossoverArcBuilt) {
        if (listed)
          corners.push_back({uint32_t(i), uint32_t((i + 1) % arms.size()), vertices(a->CalculatedEntry.OuterDefinitionLine),
                             vertices(b->CalculatedExit.OuterDefinitionLine)});
        continue;
      }
      ++checked;
      // The crossover radius: the smaller of the entry's radii, then of that and the exit's line radius,
      // each kept to a tenth of the line radius it is taken against.
      const double rA = std::max(std::min(a->EntryExitRadius, a->EntryLineRadius), a->EntryLineRadius / 10.0);
      const double r = std::max(std::min(rA, b->ExitLineRadius), b->ExitLineRadius / 10.0);
      const sPoint X = a->EntryExitArcCentre;
      const struct {
        const char *kerb;
        sPoint t;
        const sPLine *line;
      } ends[] = {{"entry", a->EntryIntersect.OuterArcPoints[1], &a->CalculatedEntry.OuterDefinitionLine},
                  {"next exit", a->EntryIntersect.FurtherPoint, &b->CalculatedExit.OuterDefinitionLine}};
      for (const auto &end : ends) {
        SCOPED_TRACE(end.kerb);
        const sPoint &t = end.t;
        EXPECT_NEAR(D(X, t), r, mm) << "the arc's end is off its circle";
        const std::vector<sPoint> p = Points(*end.line);
        size_t k = 0;
        while (k < p.size() && D(p[k], t) > 1e-9 * Rc) ++k;
        if (k == p.size() || k == 0) {
          ADD_FAILURE() << "the arc's end is not on the kerb after a piece of it";
          continue;
        }
        const sPoint &e = p[k - 1];
        const double ux = (t.x - e.x) / D(e, t), uy = (t.y - e.y) / D(e, t);
        EXPECT_NEAR(std::fabs((X.x - e.x) * uy - (X.y - e.y) * ux), r, mm) << "the circle is off the kerb";
        const double along = std::fabs((t.x - X.x) * ux + (t.y - X.y) * uy) / r;
        EXPECT_LT(std::asin(std::min(1.0, along)) * 180.0 / GEN_PI, 0.01) << "a kink where the arc leaves the kerb";
      }
    }
    if (corners.empty()) return;
    // The kerbs as the entry and exit stage builds them, before any join.
    for (const Corner &c : corners) {
      arms[c.a]->CalculationFlags &= ~kArmCalcEntryLines;
      arms[c.b]->CalculationFlags &= ~kArmCalcExitLines;
    }
    ASSERT_EQ(CalculateArmEntriesAndExits(j, uint32_t(arms.size())), 1);
    for (const Corner &c : corners) {
      SCOPED_TRACE(testing::Message() << "warned arm " << arms[c.a]->ArmIndex);
      ++cornered;
      const struct {
        const char *kerb;
        const std::vector<sPoint> &joined;
        std::vector<sPoint> built;
      } kerbs[] = {{"entry", c.entry, vertices(arms[c.a]->CalculatedEntry.OuterDefinitionLine)},
                   {"next exit", c.exit, vertices(arms[c.b]->CalculatedExit.OuterDefinitionLine)}};
      ASSERT_FALSE(c.entry.empty() || c.exit.empty());
      const sPoint corner = c.entry.back();
      EXPECT_LT(D(c.exit.back(), corner), 1e-9 * Rc) << "the kerbs end apart";
      for (const auto &kerb : kerbs) {
        SCOPED_TRACE(kerb.kerb);
        const size_t n = kerb.joined.size();
        ASSERT_GE(n, 2u);
        ASSERT_GE(kerb.built.size(), n) << "the kerb runs on past its own end";
        for (size_t k = 0; k + 1 < n; ++k)
          if (D(kerb.joined[k], kerb.built[k]) != 0.0) {
            ADD_FAILURE() << "vertex " << k << " of " << n << " is not the kerb's: " << D(kerb.joined[k], kerb.built[k]) / mm
                          << " mm off";
            break;
          }
        // The straight piece of the kerb the corner cuts.
        const sPoint &p = kerb.built[n - 2], &q = kerb.built[n - 1];
        ASSERT_EQ(p.z, 0.0) << "an arc piece";
        const double ux = q.x - p.x, uy = q.y - p.y, l = std::hypot(ux, uy);
        const double t = ((corner.x - p.x) * ux + (corner.y - p.y) * uy) / (l * l);
        EXPECT_LT(std::fabs((corner.x - p.x) * uy - (corner.y - p.y) * ux) / l, 1e-9 * Rc) << "the corner is off the kerb";
        EXPECT_TRUE(t > -1e-9 && t < 1.0 + 1e-9) << "the corner is off the kerb's piece";
      }
    }
  });
  EXPECT_GT(checked, 10);
  EXPECT_GT(warned, 0);
  EXPECT_GT(cornered, 0);
}

// Fastest paths pass the splitter islands of the arms between their entry and their exit where those
// islands' kerbs end at the inscribed circle: every stored path keeps the asked offset (1.5 m), within
// 12 cm for the corridor and the kerb arcs taken as chords, from both kerbs of every such island, or the
// movement is refused. The arms passed are those after the entry in the ordered table, round to the
// exit. Two of one seed's layouts where straight joins of the outer constraint line cut across island
// ends: one mirrored in micrometres, one in millimetres, both turned and far off the origin.
TEST_F(FastestPathCorridorPropertyTest, FastestPathsKeepTheirOffsetFromTheSplitterIslandsTheyPassOrAreRefused) {
  std::mt19937 random(777);
  int32_t passing = 0;
  for (int32_t trial = 0; trial <= 12; ++trial) {
    const RandomLayout l = MakeLayout(random);
    if (trial != 9 && trial != 12) continue;
    SCOPED_TRACE(testing::Message() << "layout " << trial << ", " << l.plan.bearings.size() << " arms, factor "
                                    << l.plan.factor << (l.transform.Mirror ? ", mirrored" : ""));
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    const double m = Metre(l), offset = 1.5;
    SetFastestPathSettings(j, m, offset);
    ASSERT_EQ(RecalculateJunction(j, 0x3F6), 1);
    int32_t n = 0;
    while (n < kJunctionArmSlots && j->ArmTable[n].Arm) ++n;
    for (const JunctionFastestLine &line : j->FastestLine) {
      if (!line.Path.GetFirstVertex()) continue;
      const std::vector<sPoint> path = Points(line.Path);
      for (int32_t k = (line.EntryArm + 1) % n; k != line.ExitArm; k = (k + 1) % n) {
        const JunctionArm *a = j->ArmTable[k].Arm;
        for (const sPLine *kerb : {(a->Flags & ARM_NoEntry) ? nullptr : &a->CalculatedEntry.InnerDefinitionLine,
                                   (a->Flags & ARM_NoExit) ? nullptr : &a->CalculatedExit.InnerDefinitionLine}) {
          if (!kerb || !kerb->GetFirstVertex()) continue;
          ++passing;
          // Both ways round: the path's points to the kerb, and the kerb's (its end among them) to the path.
          const std::vector<sPoint> island = Points(*kerb);
          double nearest = 1e300;
          for (const sPoint &q : path) nearest = std::min(nearest, DistanceToPoints(island, q));
          for (const sPoint &q : island) nearest = std::min(nearest, DistanceToPoints(path, q));
          EXPECT_GT(nearest, (offset - 0.12) * m)
              << j->ArmTable[line.EntryArm].Arm->ArmIndex << " -> " << j->ArmTable[line.ExitArm].Arm->ArmIndex
              << " passing arm " << a->ArmIndex << (kerb == &a->CalculatedEntry.InnerDefinitionLine ? " entry" : " exit")
              << " at " << nearest / m << " m";
        }
      }
    }
    DropJunction(&j);
  }
  EXPECT_GT(passing, 20);
}

// Layout 1787: arms 4 and 5 lie so close that the mouth of one overlaps the other's on the ring the outer
// constraint line takes round the circulatory carriageway. The line stepped back along the ring between
// them and, kept off the passed splitter island there, crossed itself. In every drawing the outer line
// of the movement past them crosses itself nowhere.
TEST_F(FastestPathCorridorPropertyTest, TheOuterLinePastArmsWhoseMouthsOverlapDoesNotCrossItself) {
  ExpectOuterLineCrossingItselfNowhere(1787, 3, 6);
  ExpectStoredWithinItsCorridor(1787, 3, 6);
}

// Movements whose entry kerb bends away from the corridor more tightly than the offset: the offset pieces
// either side of the bend overran one another, and the outer constraint line went on, back and on again
// across itself in a loop a few tenths of a metre long. In every drawing the outer line crosses itself
// nowhere, and the movement is stored within its corridor.
// One movement and one of the two checks per case.
struct TightBendMovement {
  int32_t layout, in, out;
};

class TightKerbBendTest : public FastestPathCorridorPropertyTest,
                          public testing::WithParamInterface<std::tuple<TightBendMovement, bool>> {};

TEST_P(TightKerbBendTest, OuterLinesRoundTightKerbBendsDoNotLoop) {
  const auto &[c, stored] = GetParam();
  if (stored) ExpectStoredWithinItsCorridor(c.layout, c.in, c.out);
  else ExpectOuterLineCrossingItselfNowhere(c.layout, c.in, c.out);
}

// 4586 7 -> 1 was fitted round a bend of 9.5 m against the looping line; its least radius is 18.1 m.
INSTANTIATE_TEST_SUITE_P(Movements, TightKerbBendTest,
                         testing::Combine(testing::Values(TightBendMovement{21, 1, 2}, TightBendMovement{58, 3, 4},
                                                          TightBendMovement{194, 3, 6}, TightBendMovement{4586, 7, 1}),
                                          testing::Bool()));

// Designer layouts (as above) in metres turned and moved far off: no constraint line of any movement,
// U-turns included, crosses itself. The layouts' count is FASTEST_PATH_LINE_LAYOUTS when set (24 by
// default: the first layout whose outer lines looped before is 21), in four blocks, one block per case.
constexpr int32_t kConstraintLineBlocks = 4;
class ConstraintLineBlockTest : public FastestPathCorridorPropertyTest, public testing::WithParamInterface<int32_t> {};

TEST_P(ConstraintLineBlockTest, NoConstraintLineCrossesItself) {
  const char *count = std::getenv("FASTEST_PATH_LINE_LAYOUTS");
  const int32_t layouts = count ? std::max(1, std::atoi(count)) : 24;
  const int32_t from = layouts * GetParam() / kConstraintLineBlocks, to = layouts * (GetParam() + 1) / kConstraintLineBlocks;
  std::mt19937 random(17401);
  int32_t lines = 0;
  for (int32_t trial = 0; trial < to; ++trial) {
    SCOPED_TRACE(testing::Message() << "layout " << trial);
    const RandomLayout generated = MakeLayout(random);
    if (trial < from) continue;
    const RandomLayout l = InDrawing(generated, 4);
    Junction *j = Build(l);
    ASSERT_NE(j, nullptr);
    SetFastestPathSettings(j, Metre(l), 1.5);
    if (RecalculateJunction(j, 0x3F6) != 1) {
      DropJunction(&j);
      continue;
    }
    for (const JunctionArmSlot &a : j->ArmTable)
      for (const JunctionArmSlot &b : j->ArmTable) {
        if (!a.Arm || !b.Arm) continue;
        const double step = 5.0 * GetArmCurbWidth(j, a.Arm);
        for (const bool outer : {false, true}) {
          DwgEntityPLine *line = outer ? BuildFastestPathOuterLine(j, a.Arm, b.Arm, step) : BuildFastestPathInnerLine(j, a.Arm, b.Arm, step);
          if (!line) continue;
          ++lines;
          EXPECT_FALSE(island_reference::RingCrossesItself(Points(line->PLine), false))
              << a.Arm->ArmIndex << " -> " << b.Arm->ArmIndex << (outer ? " outer" : " inner") << " line";
          DropDwgEntity(&line->Entity);
        }
      }
    DropJunction(&j);
  }
  EXPECT_GT(lines, 20 * (to - from));
}

INSTANTIATE_TEST_SUITE_P(Blocks, ConstraintLineBlockTest, testing::Range(0, kConstraintLineBlocks));
