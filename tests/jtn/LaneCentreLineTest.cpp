// Lane centre lines on roundabouts built and recalculated through the module, turned, moved far from the
// origin, mirrored for left-hand traffic and at several drawing-unit factors: lanes out of range, a
// one-lane entry midway between its definition lines and ending on the give-way line, exit lines running
// outwards, the lanes of a two-lane entry side by side, and lane 1 beside an additional lane starting
// level with lane 0's nearside edge, every lane of flared entries and exits marked or listed pinched (also
// beside an additional lane), and the centre lines of lanes whose lines are measured from the offside.
// Distances to the lines are taken on arcs sampled here, not through the polyline library.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "db/DB_WarningSymbols.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Lanes.h"
#include "jtn/JTN_TurnArrows.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Layout = ScaledLayout;
const auto &kLayouts = kScaledLayouts;

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::vector<sPoint> Sampled(const sPLine &line) { return SampledPolyline(line, 1000); }
sPoint Nearest(const std::vector<sPoint> &line, const sPoint &p) { return NearestOnPoints(line, p); }
double Distance(const std::vector<sPoint> &line, const sPoint &p) { return DistanceToPoints(line, p); }
std::vector<sPoint> Points(const sPLine &line) { return PolylinePoints(line); }

}  // namespace

class LaneCentreLineTest : public StandardsTest {
 protected:
  // Three arms with kerb radii, built through the module and recalculated; perArm before.
  Junction *Build(const Layout &layout, const std::function<void(JunctionArm *)> &perArm = nullptr) {
    return BuildThreeArmMarkingRoundabout(Key(1), layout, &plan_, nullptr, perArm);
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }

  RoundaboutPlan plan_;
};

TEST_F(LaneCentreLineTest, OneLaneEntriesAndExitsRunMidwayToTheirEnds) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout);
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      SCOPED_TRACE(arm->ArmIndex);
      sPLine line;
      const sPoint junk{1, 2, 3};
      // Out of range: false, and whatever was in the line is gone.
      for (int32_t lane : {-1, 1}) {
        line.Add(&junk, 0.0, 0, 0, nullptr);
        EXPECT_FALSE(JunctionLaneCentreLine(j, arm, lane, false, &line)) << lane;
        EXPECT_EQ(line.GetFirstVertex(), nullptr);
      }
      EXPECT_FALSE(JunctionLaneCentreLine(nullptr, arm, 0, false, &line));
      EXPECT_FALSE(JunctionLaneCentreLine(j, nullptr, 0, false, &line));

      for (bool exit : {false, true}) {
        SCOPED_TRACE(exit);
        const JunctionArmCalculatedSide &side = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        ASSERT_TRUE(JunctionLaneCentreLine(j, arm, 0, exit, &line));
        const std::vector<sPoint> centre = Points(line);
        ASSERT_GE(centre.size(), 2u);
        const std::vector<sPoint> outer = Sampled(side.OuterDefinitionLine), inner = Sampled(side.InnerDefinitionLine);
        // Midway: away from the finishing vertex each point is as far from one edge as from the other.
        for (size_t i = 0; i + 1 < centre.size(); ++i) {
          const size_t k = exit ? i + 1 : i;  // the exit's finishing vertex is first
          const double a = Distance(outer, centre[k]), b = Distance(inner, centre[k]);
          EXPECT_NEAR(a, b, 0.05 * (a + b)) << k;
          EXPECT_NEAR(a + b, U(3.5), U(1.0)) << k;
        }
        if (!exit) {
          EXPECT_LT(Distance(Sampled(side.YieldLine), centre.back()), U(0.001)) << "ends on the give-way line";
        } else {
          const sPoint &island = arm->ExitIntersect.IslandIntersect;
          EXPECT_LT(D(centre.front(), island), D(centre.back(), island)) << "runs outwards";
          // The first point on the island line (the segment from IslandIntersect to PointB).
          const double cross = (arm->ExitIntersect.PointB.x - island.x) * (centre.front().y - island.y) -
                               (arm->ExitIntersect.PointB.y - island.y) * (centre.front().x - island.x);
          EXPECT_LT(std::fabs(cross) / D(arm->ExitIntersect.PointB, island), U(0.001));
        }
      }
      line.Drop();
    }
  }
}

TEST_F(LaneCentreLineTest, TwoEntryLanesLieSideBySideAndLaneOneBesideAnAdditionalLaneStartsLevel) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, [this](JunctionArm *a) {
      if (a->ArmIndex == 1) a->EntryLanes = a->RoadApproachLanes = 2;
      if (a->ArmIndex == 2) {
        a->EntryAdditionalLaneLength = U(25.0);
        a->EntryTaperLaneLength = U(10.0);
        a->LaneTurnArrows.OffsetFromIntersect = U(10.0);
      }
    });
    ASSERT_NE(j, nullptr);
    JunctionArm *two = FindJunctionArmByIndex(j, 1, false), *extra = FindJunctionArmByIndex(j, 2, false);
    ASSERT_TRUE(two && extra);
    sPLine lane0, lane1, lane2;
    ASSERT_TRUE(JunctionLaneCentreLine(j, two, 0, false, &lane0));
    ASSERT_TRUE(JunctionLaneCentreLine(j, two, 1, false, &lane1));
    EXPECT_FALSE(JunctionLaneCentreLine(j, two, 2, false, &lane2));
    // Lane 0 next to the nearside edge, lane 1 next to the offside edge, a lane width apart.
    const std::vector<sPoint> outer = Sampled(two->CalculatedEntry.OuterDefinitionLine);
    const std::vector<sPoint> l1 = Sampled(lane1);
    const sPoint mid0 = Points(lane0)[Points(lane0).size() / 2];
    EXPECT_LT(Distance(outer, mid0), Distance(outer, Nearest(l1, mid0)));
    EXPECT_NEAR(Distance(l1, mid0), U(3.5), U(0.5));

    ASSERT_EQ(extra->EntryIntersect.AdditionalLanes, 1);
    ASSERT_TRUE(JunctionLaneCentreLine(j, extra, 1, false, &lane1));
    ASSERT_TRUE(JunctionLaneCentreLine(j, extra, 0, false, &lane0));
    // Lane 1 is the offside lane of two: its nearside edge is the lane line (Lane[0]), its offside edge the
    // inner definition line, cut where the lane line starts, so the centre line starts on the cross line
    // from the lane line's first point to its foot on the inner line.
    const sPoint a0 = extra->CalculatedEntry.Lane[0].LaneMarkingLine.GetFirstVertex()->Point;
    const sPoint foot = Nearest(Sampled(extra->CalculatedEntry.InnerDefinitionLine), a0);
    const sPoint start = lane1.GetFirstVertex()->Point;
    const double cross = (foot.x - a0.x) * (start.y - a0.y) - (foot.y - a0.y) * (start.x - a0.x);
    EXPECT_LT(std::fabs(cross) / D(foot, a0), U(0.01)) << "lane 1 starts level with its nearside edge";
    EXPECT_TRUE(JunctionLaneCentreLine(j, extra, 0, true, &lane2)) << "the exit takes its own lines";
    lane0.Drop();
    lane1.Drop();
    lane2.Drop();
  }
}

TEST_F(LaneCentreLineTest, AnEntryFlaredFromOneLaneToTwoHasBothCentreLines) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, [](JunctionArm *a) {
      if (a->ArmIndex != 1) return;
      a->EntryLanes = 2;
      a->RoadApproachLanes = 1;
    });
    ASSERT_NE(j, nullptr);
    JunctionArm *arm = FindJunctionArmByIndex(j, 1, false);
    ASSERT_NE(arm, nullptr);
    const JunctionArmCalculatedSide &side = arm->CalculatedEntry;
    const std::vector<sPoint> outer = Sampled(side.OuterDefinitionLine);
    const std::vector<sPoint> divider = Sampled(side.Lane[0].LaneMarkingLine);
    const std::vector<sPoint> inner = Sampled(side.InnerDefinitionLine);
    const std::vector<sPoint> *edges[2][2] = {{&outer, &divider}, {&divider, &inner}};
    for (int32_t lane : {0, 1}) {
      SCOPED_TRACE(lane);
      sPLine line;
      ASSERT_TRUE(JunctionLaneCentreLine(j, arm, lane, false, &line));
      const std::vector<sPoint> centre = Points(line);
      ASSERT_GE(centre.size(), 2u);
      // Midway between the lane's edges at every point but the one finishing on the give-way line.
      for (size_t i = 0; i + 1 < centre.size(); ++i) {
        const double a = Distance(*edges[lane][0], centre[i]), b = Distance(*edges[lane][1], centre[i]);
        EXPECT_NEAR(a, b, 0.05 * (a + b) + U(0.01)) << i;
      }
      EXPECT_LT(Distance(Sampled(side.YieldLine), centre.back()), U(0.001)) << "ends on the give-way line";
      line.Drop();
    }
  }
}

// Flared entries, more entry lanes than road lanes feeding them (the entry narrower at its yield line
// than its lanes are wide among them): every divider of the entry is drawn, or its lane is listed as
// pinched on the junction with the arm's number. Random lane counts and widths, every layout.
TEST_F(LaneCentreLineTest, EveryDividerOfAFlaredEntryIsDrawnOrListedPinched) {
  std::mt19937 random(1632030);
  std::uniform_int_distribution<int> lanes(2, 4);
  std::uniform_real_distribution<double> width(3.0, 3.75);
  for (int trial = 0; trial < 6; ++trial) {
    const Layout &layout = kLayouts[size_t(trial) % std::size(kScaledLayouts)];
    const int entry = trial == 0 ? 3 : lanes(random);
    const int road = trial == 0 ? 1 : std::uniform_int_distribution<int>(1, entry - 1)(random);
    const double w = trial == 0 ? 3.5 : width(random);
    SCOPED_TRACE(testing::Message() << "entry lanes " << entry << " from " << road << ", " << w << " m");
    Junction *j = Build(layout, [&](JunctionArm *a) {
      a->EntryLanes = entry;
      a->RoadApproachLanes = road;
      a->EntryLaneWidth = a->RoadApproachLaneWidth = U(w);
    });
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      for (int k = 0; k + 1 < entry; ++k) {
        if (arm->CalculatedEntry.Lane[k].LaneMarkingLine.GetFirstVertex()) continue;
        bool listed = false;
        for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s && !listed; s = NextRecord(s))
          listed = s->TestID == 3 && s->CustomID1 == arm->ArmIndex && s->CustomID2 == k + 1;
        EXPECT_TRUE(listed) << "arm " << arm->ArmIndex << " divider " << k;
      }
    }
  }
}

// A flared entry that holds its lanes at its yield line (the line at least 95 % of their widths long,
// measured here on the sampled line) has every divider, lane centre line and turn arrow: each divider ends
// on the yield line with its lanes on either side of it at least 95 % of their width along the line from
// the entry kerb; an entry that does not hold them is listed pinched. The worked cases (3 and 4 entry
// lanes of 3.5 m from one road lane, entry kerb radii 30/20 m, and 5 lanes of 3.75 m, which the yield line
// cannot hold) at every layout, then random roundabouts:
// arms, bearings, lane counts and widths, kerb radii, turned, far from the origin, mm, m and feet.
TEST_F(LaneCentreLineTest, EveryLaneOfAFlaredEntryIsMarkedWhereItsYieldLineHoldsItsLanes) {
  struct Case {
    std::vector<double> bearings;
    int entry, road;
    double width, islandRadius, lineRadius;
  };
  std::vector<Case> cases;
  for (int entry : {3, 4}) cases.push_back({{0.3, GEN_PI, 4.6}, entry, 1, 3.5, 30.0, 20.0});
  cases.push_back({{0.3, GEN_PI, 4.6}, 5, 1, 3.75, 30.0, 20.0});  // 18.75 m of lanes, a 17.3 m yield line
  const size_t worked = cases.size();
  std::mt19937 random(1631080);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
  for (int trial = 0; trial < 8; ++trial) {
    const int arms = std::uniform_int_distribution<int>(3, 4)(random);
    std::vector<double> bearings;
    const double start = uniform(0.0, 2.0 * GEN_PI);
    for (int a = 0; a < arms; ++a) bearings.push_back(start + 2.0 * GEN_PI * (a + uniform(-0.1, 0.1)) / arms);
    const int entry = std::uniform_int_distribution<int>(2, 4)(random);
    cases.push_back({bearings, entry, std::uniform_int_distribution<int>(1, entry - 1)(random), uniform(3.0, 3.75),
                     uniform(25.0, 40.0), uniform(15.0, 30.0)});
  }
  int held = 0, pinched = 0;
  for (size_t c = 0; c < cases.size(); ++c) {
    const Case &k = cases[c];
    for (size_t l = 0; l < std::size(kLayouts); ++l) {
      if (c >= worked && l != c % std::size(kLayouts)) continue;  // the random cases take one layout each
      const Layout &layout = kLayouts[l];
      SCOPED_TRACE(testing::Message() << "case " << c << " layout " << l << ": " << k.entry << " lanes from " << k.road
                                      << ", " << k.width << " m, kerb radii " << k.islandRadius << "/" << k.lineRadius);
      plan_ = RoundaboutPlan{};
      plan_.bearings = k.bearings;
      plan_.factor = layout.factor;
      plan_.islandDiameter = 30.0;
      plan_.laneWidths = {5.0, 5.0};
      Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
      ASSERT_NE(j, nullptr);
      PrepareRoundaboutCalculation(j);
      SetMarkingTestKerbsAndBlendPoints(j, plan_, [&](JunctionArm *a) {
        a->EntryLanes = k.entry;
        a->RoadApproachLanes = k.road;
        a->EntryLaneWidth = a->RoadApproachLaneWidth = U(k.width);
        a->EntryIslandRadius = U(k.islandRadius);
        a->EntryLineRadius = U(k.lineRadius);
        a->Flags2 |= 0x100;  // the turn arrows shown
      });
      ASSERT_EQ(RecalculateJunction(j, 0), 1);
      for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
        SCOPED_TRACE(testing::Message() << "arm " << arm->ArmIndex);
        ASSERT_FALSE(arm->Flags & ARM_CalculationFailed);
        const JunctionArmCalculatedSide &side = arm->CalculatedEntry;
        bool listed = false;
        for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
          listed = listed || (w->TestID == 3 && w->CustomID1 == arm->ArmIndex);
        // The yield line from the kerb: its end nearer the nearside edge first.
        std::vector<sPoint> yield = Sampled(side.YieldLine);
        ASSERT_GE(yield.size(), 2u);
        const std::vector<sPoint> outer = Sampled(side.OuterDefinitionLine);
        if (Distance(outer, yield.back()) < Distance(outer, yield.front())) std::reverse(yield.begin(), yield.end());
        std::vector<double> along{0.0};
        for (size_t i = 1; i < yield.size(); ++i) along.push_back(along.back() + D(yield[i - 1], yield[i]));
        const double w = U(k.width);
        if (along.back() < 0.95 * k.entry * w) {
          EXPECT_TRUE(listed) << "a yield line of " << along.back() / U(1.0) << " m";
          ++pinched;
          continue;
        }
        ++held;
        EXPECT_FALSE(listed);
        // Each divider ends on the yield line, its lanes on either side of it.
        double previous = 0.0;
        for (int d = 0; d + 1 < k.entry; ++d) {
          SCOPED_TRACE(testing::Message() << "divider " << d);
          const std::vector<sPoint> divider = Points(side.Lane[d].LaneMarkingLine);
          ASSERT_GE(divider.size(), 2u);
          size_t segment = 0;
          const sPoint end = NearestOnPoints(yield, divider.back(), &segment);
          EXPECT_LT(D(end, divider.back()), U(0.001));
          const double t = along[segment] + D(yield[segment], end);
          EXPECT_GE(t - previous, 0.95 * w) << "the lane before it, along the yield line";
          previous = t;
        }
        EXPECT_GE(along.back() - previous, 0.95 * w) << "the offside lane, along the yield line";
        // Every lane's centre line and arrow, the arrows one to a lane across the entry.
        std::vector<sPoint> arrows;
        for (int lane = 0; lane < k.entry; ++lane) {
          sPLine centre;
          EXPECT_TRUE(JunctionLaneCentreLine(j, arm, lane, false, &centre)) << "centre line " << lane;
          EXPECT_GE(Points(centre).size(), 2u) << "centre line " << lane;
          centre.Drop();
          sPoint box[5]{};
          EXPECT_TRUE(GetLaneTurnArrowBox(j, arm, lane, box)) << "arrow " << lane;
          arrows.push_back(box[0]);
        }
        for (size_t a = 0; a + 1 < arrows.size(); ++a) EXPECT_GT(D(arrows[a], arrows[a + 1]), 0.5 * w) << a;
      }
    }
  }
  EXPECT_GE(held, 8) << "entries that hold their lanes";
  EXPECT_GE(pinched, 12) << "entries that do not";
}


// Random roundabouts, flared exits and entries (more lanes at the mouth than the road brings), some with an
// additional lane: 3 to 6 arms, 1 to 4 lanes, inscribed diameters 30 to 80 m, turned, far from the origin,
// mirrored, in mm, m and feet. Every lane line of either side is drawn (its ends a metre apart or more) or
// its lane is listed pinched on that side of the arm, and so is every lane without a centre line. A flared
// exit whose mouth (the straight line from the island intersect to the kerb) holds its lanes, at least 95 %
// of their widths long, has every divider, each ending on the mouth with its lanes on either side of it at
// least 95 % of their width along the mouth from the kerb, none of it past the mouth, and every centre line.
TEST_F(LaneCentreLineTest, EveryLaneOfAFlaredExitOrEntryIsMarkedOrListedPinched) {
  std::mt19937 random(1634001);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
  auto integer = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(random); };
  int heldExits = 0, built = 0, drawnFlared = 0;
  for (int trial = 0; trial < 9; ++trial) {
    const Layout &layout = kLayouts[size_t(trial) % std::size(kScaledLayouts)];
    const int arms = integer(3, 6);
    const double inscribed = uniform(30.0, 80.0);
    const bool additional = trial % 3 == 2;
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": " << arms << " arms, inscribed " << inscribed << " m");
    plan_ = RoundaboutPlan{};
    const double start = uniform(0.0, 2.0 * GEN_PI);
    for (int a = 0; a < arms; ++a) plan_.bearings.push_back(start + 2.0 * GEN_PI * (a + uniform(-0.1, 0.1)) / arms);
    plan_.factor = layout.factor;
    plan_.laneWidths = {5.0, 5.0};
    plan_.islandDiameter = inscribed - 2.0 * (plan_.apron + plan_.insideOffset + 10.0);
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan_, [&](JunctionArm *a) {
      a->ExitLanes = integer(1, 4);
      a->RoadExitLanes = integer(1, a->ExitLanes);
      a->EntryLanes = integer(1, 4);
      a->RoadApproachLanes = integer(1, a->EntryLanes);
      a->ExitLaneWidth = a->RoadExitLaneWidth = U(uniform(3.0, 3.75));
      a->EntryLaneWidth = a->RoadApproachLaneWidth = U(uniform(3.0, 3.75));
      a->ExitIslandRadius = U(uniform(25.0, 50.0));
      a->ExitLineRadius = U(uniform(15.0, 40.0));
      if (additional) {
        (integer(0, 1) ? a->ExitAdditionalLaneLength : a->EntryAdditionalLaneLength) = U(25.0);
        a->EntryTaperLaneLength = a->ExitTaperLaneLength = U(10.0);
      }
    });
    // Six arms on the smallest circles leave no room for some of them: that is said, not drawn.
    if (RecalculateJunction(j, 0) != 1) continue;
    ++built;
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      if (arm->Flags & ARM_CalculationFailed) continue;
      for (bool exit : {false, true}) {
        SCOPED_TRACE(testing::Message() << "arm " << arm->ArmIndex << (exit ? " exit" : " entry"));
        const JunctionArmCalculatedSide &side = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        const JunctionArmIntersect &rec = exit ? arm->ExitIntersect : arm->EntryIntersect;
        const int n = (exit ? arm->ExitLanes : arm->EntryLanes) + rec.AdditionalLanes;
        auto listed = [&](int lane) {
          for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
            if (w->TestID == 3 && w->CustomID1 == arm->ArmIndex && w->CustomID2 == lane &&
                (Str(w->EntitySubName1) == u"Exit") == exit)
              return true;
          return false;
        };
        for (int k = 0; k + 1 < n; ++k) {
          const std::vector<sPoint> line = Points(side.Lane[k].LaneMarkingLine);
          EXPECT_TRUE((line.size() >= 2 && D(line.front(), line.back()) >= U(1.0)) || listed(k + 1)) << "divider " << k;
        }
        // A lane's two lines, as the pinch list numbers them (lines beside an additional lane counted
        // from the offside).
        auto bounds = [&](int lane) {
          return rec.AdditionalLanes > 0 ? listed(n - lane) || listed(n - lane - 1) : listed(lane) || listed(lane + 1);
        };
        for (int lane = 0; lane < n; ++lane) {
          sPLine centre;
          const bool ok = JunctionLaneCentreLine(j, arm, lane, exit, &centre) && Points(centre).size() >= 2;
          centre.Drop();
          EXPECT_TRUE(ok || bounds(lane)) << "centre line " << lane;
        }
        // A flared exit whose mouth holds its lanes.
        const int road = exit ? arm->RoadExitLanes : 0;
        const double w = arm->ExitLaneWidth;
        const sPoint &I = rec.IslandIntersect, &B = rec.PointB;
        const double mouth = D(I, B);
        if (!exit || rec.AdditionalLanes > 0 || n <= road || mouth < 0.95 * n * w) continue;
        ++heldExits;
        auto cross = [&](const sPoint &p) { return ((B.x - I.x) * (p.y - I.y) - (B.y - I.y) * (p.x - I.x)) / mouth; };
        const double armSide = cross(Points(side.InnerDefinitionLine).front());
        double previous = 0.0;
        int before = -1;  // the divider before, -1 for the kerb
        for (int k = 0; k + 1 < n; ++k) {
          SCOPED_TRACE(testing::Message() << "divider " << k);
          const std::vector<sPoint> divider = Points(side.Lane[k].LaneMarkingLine);
          // A lane the exit holds at its width nowhere short of its mouth is listed (above).
          if (divider.size() < 2) continue;
          ++drawnFlared;
          EXPECT_LT(std::fabs(cross(divider.back())), U(0.001)) << "ends on the mouth";
          for (const sPoint &p : divider)
            EXPECT_GT(cross(p) * armSide, -U(0.001) * std::fabs(armSide)) << "past the mouth";
          const double fromKerb = D(B, divider.back());
          EXPECT_GE(fromKerb - previous, 0.95 * w * (k - before)) << "the lanes before it, along the mouth";
          previous = fromKerb;
          before = k;
        }
        EXPECT_GE(mouth - previous, 0.95 * w * (n - 1 - before)) << "the offside lanes, along the mouth";
        for (int lane = 0; lane < n; ++lane) {
          sPLine centre;
          EXPECT_TRUE(JunctionLaneCentreLine(j, arm, lane, true, &centre) || bounds(lane)) << "centre line " << lane;
          centre.Drop();
        }
      }
    }
  }
  EXPECT_GE(built, 8) << "roundabouts built";
  EXPECT_GE(heldExits, 8) << "flared exits whose mouth holds their lanes";
  EXPECT_GE(drawnFlared, 20) << "their dividers drawn";
}

// Flared entries that also have an additional lane: every lane has its centre line or is listed pinched on
// the entry, and the nearside lane and the offside lane lie midway between the two lines that bound them
// over the length where both exist (the nearside lane's offside line may start only a few metres before
// the give-way line, where the flare first has room for it). Entries of 2 lanes from 1 with a 25 m
// additional lane and a 10 m taper, the arrows 50 m out, at every layout; then random lane counts, widths
// and lengths, the arrows inside the additional lane, on its taper or beyond, one layout each.
TEST_F(LaneCentreLineTest, EveryLaneOfAFlaredEntryWithAnAdditionalLaneHasItsCentreLineOrIsListedPinched) {
  struct Case {
    int entry, road;
    double width, additional, taper, offset;
    size_t layout;
  };
  std::vector<Case> cases;
  for (size_t l = 0; l < std::size(kLayouts); ++l) cases.push_back({2, 1, 3.5, 25.0, 10.0, 50.0, l});
  std::mt19937 random(1634101);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
  for (size_t l = 0; l < std::size(kLayouts); ++l) {
    const int entry = std::uniform_int_distribution<int>(2, 3)(random);
    const double additional = uniform(20.0, 30.0), taper = uniform(5.0, 15.0);
    // The arrows inside the additional lane, on its taper, or beyond both, in turn.
    const double offset = l % 3 == 0   ? uniform(5.0, additional - 1.0)
                          : l % 3 == 1 ? uniform(additional + 1.0, additional + taper - 1.0)
                                       : uniform(additional + taper + 1.0, 60.0);
    // Lanes narrow enough for the 12.5 m from the island to the inscribed circle to take the additional one.
    const double width = entry == 2 ? uniform(3.0, 3.75) : uniform(3.0, 3.1);
    cases.push_back({entry, std::uniform_int_distribution<int>(1, entry - 1)(random), width, additional, taper, offset, l});
  }
  int checked = 0;
  for (const Case &k : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << k.layout << ": " << k.entry << " lanes from " << k.road << ", "
                                    << k.width << " m, additional " << k.additional << " m, taper " << k.taper
                                    << " m, arrows " << k.offset << " m out");
    Junction *j = Build(kLayouts[k.layout], [&](JunctionArm *a) {
      a->EntryLanes = k.entry;
      a->RoadApproachLanes = k.road;
      a->EntryLaneWidth = a->RoadApproachLaneWidth = U(k.width);
      a->EntryAdditionalLaneLength = U(k.additional);
      a->EntryTaperLaneLength = U(k.taper);
      a->LaneTurnArrows.OffsetFromIntersect = U(k.offset);
    });
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      SCOPED_TRACE(testing::Message() << "arm " << arm->ArmIndex);
      ASSERT_EQ(arm->EntryIntersect.AdditionalLanes, 1);
      const JunctionArmCalculatedSide &side = arm->CalculatedEntry;
      const int n = k.entry + 1;
      // Beside an additional lane the lines are counted from the offside: lane i lies between Lane[n - i - 1]
      // (the outer definition line for lane 0) and Lane[n - i - 2] (the inner definition line for the last).
      auto bound = [&](int line) {
        return line < 0 ? &side.InnerDefinitionLine
                        : line > n - 2 ? &side.OuterDefinitionLine : &side.Lane[line].LaneMarkingLine;
      };
      auto listed = [&](int lane) {
        for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
          if (w->TestID == 3 && w->CustomID1 == arm->ArmIndex && w->CustomID2 == lane &&
              Str(w->EntitySubName1) != u"Exit")
            return true;
        return false;
      };
      for (int lane = 0; lane < n; ++lane) {
        SCOPED_TRACE(testing::Message() << "lane " << lane);
        sPLine line;
        const bool ok = JunctionLaneCentreLine(j, arm, lane, false, &line);
        const std::vector<sPoint> centre = Points(line);
        line.Drop();
        if (!ok || centre.size() < 2) {
          EXPECT_TRUE(listed(n - lane) || listed(n - lane - 1)) << "no centre line and not listed";
          continue;
        }
        EXPECT_LT(Distance(Sampled(side.YieldLine), centre.back()), U(0.001)) << "ends on the give-way line";
        if (lane != 0 && lane != n - 1) continue;
        ++checked;
        const std::vector<sPoint> nearside = Sampled(*bound(n - lane - 1)), offside = Sampled(*bound(n - lane - 2));
        // Midway at every point but the one finishing on the give-way line.
        for (size_t i = 0; i + 1 < centre.size(); ++i) {
          const double a = Distance(nearside, centre[i]), b = Distance(offside, centre[i]);
          EXPECT_NEAR(a, b, 0.05 * (a + b) + U(0.01)) << i;
          EXPECT_LT(a + b, U(1.3 * k.width)) << i;
        }
      }
    }
  }
  EXPECT_GE(checked, 2 * 3 * int(std::size(kLayouts))) << "nearside lanes and offside lanes checked";
}

// Lane lines measured from the offside (the arm options for the entry and for the exit): divider k starts
// k + 1 lane widths from the offside edge (the inner definition line) and keeps its share of the width
// across the side; each lane's centre line lies between the two lines that bound it across the side,
// lane 0 next to the nearside edge, at every layout. Three lanes, so that measuring from either edge
// differs; a plain arm beside them for comparison.
TEST_F(LaneCentreLineTest, LaneLinesMeasuredFromTheOffsideStartTheirLanesFromTheOffsideEdge) {
  constexpr uint32_t kEntryFromOffside = 0x10000, kExitFromOffside = 0x80000;
  constexpr int n = 3;
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, [](JunctionArm *a) {
      a->EntryLanes = a->RoadApproachLanes = a->ExitLanes = a->RoadExitLanes = n;
      if (a->ArmIndex != 1) a->Flags |= kEntryFromOffside | kExitFromOffside;
    });
    ASSERT_NE(j, nullptr);
    const double w = U(3.5);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      for (bool exit : {false, true}) {
        SCOPED_TRACE(testing::Message() << "arm " << arm->ArmIndex << (exit ? " exit" : " entry"));
        const JunctionArmCalculatedSide &side = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        const std::vector<sPoint> outer = Sampled(side.OuterDefinitionLine), inner = Sampled(side.InnerDefinitionLine);
        const bool offside = arm->ArmIndex != 1;
        for (int k = 0; k + 1 < n; ++k) {
          const std::vector<sPoint> divider = Points(side.Lane[k].LaneMarkingLine);
          ASSERT_GE(divider.size(), 2u) << k;
          // Where the side is as wide as its lanes, far up the arm.
          const double lanesFromInner = offside ? k + 1 : n - k - 1;
          EXPECT_NEAR(Distance(inner, divider.front()), lanesFromInner * w, U(0.05)) << k;
          EXPECT_NEAR(Distance(outer, divider.front()), (n - lanesFromInner) * w, U(0.05)) << k;
        }
        for (int lane = 0; lane < n; ++lane) {
          sPLine line;
          ASSERT_TRUE(JunctionLaneCentreLine(j, arm, lane, exit, &line)) << lane;
          const std::vector<sPoint> centre = Points(line);
          line.Drop();
          ASSERT_GE(centre.size(), 2u);
          // Its share of the width across the side, from the nearside edge, away from its finishing vertex.
          double worst = 0.0;
          for (size_t i = 0; i + 1 < centre.size(); ++i) {
            const sPoint &p = centre[exit ? i + 1 : i];
            const double a = Distance(outer, p), b = Distance(inner, p);
            worst = std::max(worst, std::fabs(a / (a + b) - (lane + 0.5) / n));
          }
          EXPECT_LT(worst, 0.05) << "lane " << lane;
        }
      }
    }
  }
}
