// Vehicle paths through roundabouts built and recalculated through the module, turned, moved far from the
// origin, mirrored for left-hand traffic and at several drawing-unit factors, and the two lookups between
// plan points and lanes. Distances, sides and radii are measured here on the polylines' own vertices and
// on arcs sampled from their bulges, not through the polyline library.
#include "tests/jtn/JunctionFixture.h"
#include "tests/jtn/StandardsFixture.h"
#include "tests/common/RecordedHostText.h"

#include "clay/CLAY_LIST.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_VehiclePath.h"
#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Layout = ScaledLayout;
const Layout kLayouts[] = {
    {1.0, {0.0, {0.0, 0.0, 0.0}, false}},
    {1.0, {2.3, {1e9, -1e9, 0.0}, false}},
    {0.001, {-1.1, {-1e6, 1e6, 0.0}, true}},
    {0.3048, {GEN_PI, {3e8, 3e8, 0.0}, true}},
    {1.0, {GEN_PI / 2.0, {-4e8, 0.0, 0.0}, false}},
};

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
sPoint AtRadiusOf(const sPoint &c, double r, double angle) {
  return sPoint{c.x + r * std::cos(angle), c.y + r * std::sin(angle), 0.0};
}

std::vector<sPoint> Sampled(const sPLine &line) { return SampledPolyline(line, 200); }

// From p to the infinite line through the polyline's first two vertices.
double FromFirstSegmentLine(const sPLine &line, const sPoint &p) {
  const sPoint a = line.GetFirstVertex()->Point, b = line.GetFirstVertex()->Next->Point;
  return std::fabs((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / D(a, b);
}

// +1 when p lies left of the line where the line passes nearest to it, -1 right, 0 on it.
int Side(const std::vector<sPoint> &line, const sPoint &p) {
  size_t i = 0;
  NearestOnPoints(line, p, &i);
  const sPoint &a = line[i], &b = line[i + 1];
  const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
  return cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
}

// The anticlockwise sweep from direction a to direction b, [0, 2 pi).
double Anticlockwise(double a, double b) {
  double d = std::fmod(b - a, 2.0 * GEN_PI);
  return d < 0.0 ? d + 2.0 * GEN_PI : d;
}

int32_t CountedRadius(const sPLine &line, const sPoint &centre, double radius, double tolerance) {
  int32_t n = 0;
  for (const sPoint &p : PolylinePoints(line)) n += std::fabs(D(p, centre) - radius) < tolerance ? 1 : 0;
  return n;
}

int32_t gCallbackCalls = 0;
double gCallbackSeen = 0.0;
double gCallbackAnswer = 0.0;
int32_t RadiusCallback(VehiclePathData *record) {
  // The corridor routine asks too, after the ring: the first call is the ring's.
  if (++gCallbackCalls > 1 || !record->InnerTurnRadius) return 0;
  gCallbackSeen = *record->InnerTurnRadius;
  *record->InnerTurnRadius = gCallbackAnswer;
  return 1;
}
int32_t ParameterCallbackMark(VehiclePathData *) { return 1; }

}  // namespace

class VehiclePathTest : public StandardsTest {
 protected:
  // Arms at the bearings with kerb radii, built through the module and recalculated; perArm before.
  Junction *Build(const Layout &layout, std::vector<double> bearings, std::vector<double> lanes = {5.0, 5.0},
                  const std::function<void(JunctionArm *)> &perArm = nullptr, double centreGap = 1.0,
                  double island = 30.0) {
    plan_ = RoundaboutPlan{};
    plan_.bearings = std::move(bearings);
    plan_.factor = layout.factor;
    plan_.islandDiameter = island;
    plan_.blendDistance = blend_;
    plan_.laneWidths = std::move(lanes);
    plan_.centreGap = centreGap;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
    EXPECT_NE(j, nullptr);
    if (!j) return nullptr;
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan_, perArm);
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    for (auto *a = static_cast<JunctionArm *>(j->JunctionArms.Head); a; a = NextRecord(a))
      EXPECT_FALSE(a->Flags & ARM_CalculationFailed) << a->ArmIndex;
    mirror_ = layout.transform.Mirror;
    return j;
  }
  double U(double metres) const { return metres * 1e6 * (plan_.factor == 0.0 ? 1.0 : plan_.factor); }
  // +1 right-hand traffic, -1 left-hand.
  double S() const { return mirror_ ? -1.0 : 1.0; }

  // The movement with its corridor lines kept in the junction's trace lines 0 (A) and 1 (B).
  int32_t Drive(Junction *j, int32_t entryArm, int32_t entryLane, int32_t exitArm, int32_t exitLane, sPLine *out,
                VehiclePathCallback radius = nullptr) {
    j->TraceFlags |= kTraceLinesOn;
    ClearJunctionTraceLines(j);
    JunctionPathData q{};
    q.Output = out;
    q.Junction = j;
    q.EntryArm = entryArm;
    q.EntryLane = entryLane;
    q.ExitArm = exitArm;
    q.ExitLane = exitLane;
    q.TraceRequest = 1;
    q.TurnRadiusCallback = radius;
    // As the linked drive asks for it.
    q.WindowSlices = 30;
    q.Flags = kVehiclePathCorners | kVehiclePathNoJumpSmoothing;
    GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
    const int32_t result = JunctionCalculateVehiclePath(&q);
    EXPECT_EQ(q.Slices, nullptr) << "the slices are freed with the call";
    EXPECT_EQ(q.InnerTurnRadius, nullptr) << "the seventh value is restored";
    return result;
  }
  // The last movement was refused as one that leaves the carriageway, and said so.
  static bool RefusedOffTheCarriageway(int32_t entryArm, int32_t exitArm) {
    const std::u16string head = u"Vehicle path from arm " + Utf8ToUtf16(std::to_string(entryArm)) + u" lane ";
    const std::u16string middle = u" to arm " + Utf8ToUtf16(std::to_string(exitArm)) + u" lane ";
    const auto &lines = RecordedHostText::Lines();
    return lines.size() == 1 && lines[0].rfind(head, 0) == 0 && lines[0].find(middle) != std::u16string::npos &&
           lines[0].find(u" refused: it leaves the carriageway by ") != std::u16string::npos;
  }
  static bool RefusedShortOfTheExit(int32_t entryArm, int32_t exitArm) {
    const std::u16string whole = u"Vehicle path from arm " + Utf8ToUtf16(std::to_string(entryArm)) + u" lane 0 to arm " +
                                 Utf8ToUtf16(std::to_string(exitArm)) + u" lane 0 refused: the path does not reach the exit arm";
    return RecordedHostText::Lines() == std::vector<std::u16string>{whole};
  }
  static const sPLine &TraceA(Junction *j) { return j->TraceLine[0].Path; }
  static const sPLine &TraceB(Junction *j) { return j->TraceLine[1].Path; }
  static double LaneRadius(const JunctionRoundabout *r, int32_t k) {
    double radius = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
    for (int32_t i = 0; i < k && i < 4; ++i) radius += r->CirculatoryLaneWidths[i];
    return radius;
  }

  RoundaboutPlan plan_;
  bool mirror_ = false;
  double blend_ = 40.0;  // metres from the inscribed circle to each arm's blend point
};

TEST_F(VehiclePathTest, RecordHelpersKeepTheValueCallbackAndEmptyTheWorkLists) {
  JunctionPathData q{};
  double value = 3.0;
  sPLine out;
  q.LateralOffset = &value;
  q.Output = &out;
  q.Flags = 9;
  q.SliceCount = 4;
  q.ParameterCallback = ParameterCallbackMark;
  q.TurnRadiusCallback = RadiusCallback;
  q.Origin = sPoint{1, 2, 3};
  EXPECT_EQ(InitVehiclePathData(&q), &q);
  EXPECT_EQ(q.ParameterCallback, &ParameterCallbackMark);
  EXPECT_EQ(q.LateralOffset, nullptr);
  EXPECT_EQ(q.Output, nullptr);
  EXPECT_EQ(q.TurnRadiusCallback, nullptr);
  EXPECT_EQ(q.Flags, 0u);
  EXPECT_EQ(q.SliceCount, 0u);
  EXPECT_EQ(q.Origin.x, 0.0);
  EXPECT_EQ(InitVehiclePathData(nullptr), nullptr);

  PathHeader path{};
  int dummy = 0;
  for (LinkedList *list : {&path.MainReports, &path.Models, &path.Sections, &path.Points}) list->Head = list->Tail = &dummy;
  EXPECT_EQ(InitJunctionPathWorkLists(&path), &path);
  for (LinkedList *list : {&path.MainReports, &path.Models, &path.Sections, &path.Points}) {
    EXPECT_EQ(list->Head, nullptr);
    EXPECT_EQ(list->Tail, nullptr);
  }
  EXPECT_EQ(InitJunctionPathWorkLists(nullptr), nullptr);

  RoundaboutPlan plan;
  auto *r = static_cast<JunctionRoundabout *>(BuildRoundaboutThroughModule(Key(1), nullptr, plan));
  ASSERT_NE(r, nullptr);
  r->PathTest.Value7 = 12.5;
  q.Junction = r;
  EXPECT_EQ(GetJunctionPathValue(&q), 12.5);
  q.Junction = nullptr;
  EXPECT_EQ(GetJunctionPathValue(&q), 0.0);
  EXPECT_EQ(GetJunctionPathValue(nullptr), 0.0);
}

TEST_F(VehiclePathTest, CirculatoryLaneRadiusStopsAtTheInscribedCircleAndEndRadiusFindsTheArc) {
  RoundaboutPlan plan;
  plan.islandDiameter = 20.0;
  plan.apron = 2.0;
  plan.insideOffset = 0.5;
  plan.laneWidths = {4.0, 5.0, 6.0, 3.0, 7.0};
  plan.factor = 0.001;
  auto *r = static_cast<JunctionRoundabout *>(BuildRoundaboutThroughModule(Key(1), nullptr, plan));
  ASSERT_NE(r, nullptr);
  auto Units = [](const RoundaboutPlan &p, double metres) { return metres * 1e6 * p.factor; };
  const double base = Units(plan, 12.5);
  struct Case {
    int32_t k;
    double expected;
  } cases[] = {{0, 0.0}, {1, 4.0}, {2, 9.0}, {3, 15.0}, {4, 18.0}, {5, 18.0}, {9, 18.0}};
  for (const Case &c : cases) EXPECT_NEAR(CirculatoryLaneRadius(r, c.k), base + Units(plan, c.expected), 1e-6) << c.k;
  r->CirculatoryLanes = 1;
  EXPECT_NEAR(CirculatoryLaneRadius(r, 3), base + Units(plan, 4.0), 1e-6) << "one lane counted";
  r->CirculatoryLanes = 0;
  EXPECT_NEAR(CirculatoryLaneRadius(r, 3), base + Units(plan, 4.0), 1e-6) << "no lanes count as one";
  EXPECT_EQ(CirculatoryLaneRadius(nullptr, 1), 0.0);

  // An arc of known centre and radius, at several scales and far off.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const double scale = std::pow(10.0, -3.0 + 6.0 * unit(random));
    const sPoint c{(unit(random) - 0.5) * 1e9, (unit(random) - 0.5) * 1e9, 0.0};
    const double radius = scale * (1.0 + 100.0 * unit(random)), a0 = 2.0 * GEN_PI * unit(random);
    const double sense = unit(random) < 0.5 ? -1.0 : 1.0;
    sPLine arc;
    for (int i = 0; i <= 20; ++i) {
      const double a = a0 + sense * i * 0.05;
      arc.Add(c.x + radius * std::cos(a), c.y + radius * std::sin(a), 0.0, 0.0, 0, nullptr);
    }
    for (double d : {0.0, radius * 0.1}) {
      sPoint centre{};
      const double found = PolylineEndRadius(&arc, d, &centre);
      EXPECT_NEAR(found, radius, radius * 1e-3) << trial;
      EXPECT_NEAR(D(centre, c), 0.0, radius * 1e-3) << trial;
    }
    arc.Drop();
  }
  sPLine straight;
  straight.Add(0, 0, 0, 0, 0, nullptr);
  straight.Add(1, 0, 0, 0, 0, nullptr);
  straight.Add(2, 0, 0, 0, 0, nullptr);
  sPoint untouched{5, 5, 5};
  EXPECT_EQ(PolylineEndRadius(&straight, 0.0, &untouched), 0.0);
  EXPECT_EQ(untouched.x, 5.0);
  straight.Drop();
}

// Lane edges of one-, two- and three-lane entries and exits: each edge where the lane rules put it,
// measured from the two kerb lines at the far end and at the mouth.
TEST_F(VehiclePathTest, LaneEdgesLieAtWholeLanesFromTheKerbs) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    for (int32_t lanes : {1, 2, 3}) {
      SCOPED_TRACE(lanes);
      for (bool fromOffside : {false, true}) {
        Junction *j = Build(layout, {0.3, GEN_PI, 4.6}, {5.0, 5.0}, [&](JunctionArm *a) {
          a->EntryLanes = a->ExitLanes = a->RoadApproachLanes = a->RoadExitLanes = lanes;
          if (fromOffside) a->Flags |= (1u << 16) | (1u << 19);
        });
        ASSERT_NE(j, nullptr);
        for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
          for (bool exit : {false, true}) {
            SCOPED_TRACE(exit);
            const JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
            const JunctionArmIntersect &I = exit ? arm->ExitIntersect : arm->EntryIntersect;
            const std::vector<sPoint> inner = Sampled(L.ExtendedInnerLine), outer = Sampled(L.OuterDefinitionLine);
            const double w = exit ? arm->ExitLaneWidth : arm->EntryLaneWidth;
            const double s = S() * (exit ? -1.0 : 1.0);
            for (int32_t k = 0; k < lanes; ++k) {
              SCOPED_TRACE(k);
              sPLine A, B;
              ASSERT_TRUE(BuildLaneEdgeLines(j, &L, &I, k, fromOffside ? 2 : 1, w, lanes, 0.0, 0.0, w, lanes, s, 0.0,
                                             0.0, 0.0, 0.0, &A, &B));
              const sPoint farA = A.GetFirstVertex()->Point, farB = B.GetFirstVertex()->Point;
              // From the nearside kerb: lane k's offside edge lanes - k lanes away, its nearside edge one less.
              EXPECT_NEAR(FromFirstSegmentLine(L.OuterDefinitionLine, farA), (lanes - k) * w, U(0.01));
              EXPECT_NEAR(FromFirstSegmentLine(L.OuterDefinitionLine, farB), (lanes - k - 1) * w, U(0.01));
              EXPECT_NEAR(FromFirstSegmentLine(L.ExtendedInnerLine, farA), k * w, U(0.01));
              // Near the mouth (the control vertex nearest the island intersect) the same.
              const sPoint mouthA = NearestOnPoints(PolylinePoints(A), I.IslandIntersect);
              if (k == 0) {
                EXPECT_LT(DistanceToPoints(inner, mouthA), U(0.01));
              }
              if (k == lanes - 1) {
                for (const sPoint &p : PolylinePoints(B))
                  EXPECT_LT(DistanceToPoints(outer, p), U(0.01)) << "the kerb itself";
              }
              A.Drop();
              B.Drop();
            }
            sPLine A, B;
            EXPECT_FALSE(BuildLaneEdgeLines(j, &L, &I, -1, 1, w, lanes, 0, 0, w, lanes, s, 0, 0, 0, 0, &A, &B));
            EXPECT_FALSE(BuildLaneEdgeLines(j, &L, &I, 0, 1, w, 0, 0, 0, w, lanes, s, 0, 0, 0, 0, &A, &B));
            EXPECT_EQ(A.GetFirstVertex(), nullptr);
          }
        }
      }
    }
  }
}

// Random movements of three- to six-arm roundabouts: the vehicle line is built and lies between its two
// corridor lines, which run from the entry's far end to the exit's far end.
TEST_F(VehiclePathTest, TheVehicleLineLiesBetweenItsCorridorLines) {
  std::mt19937 random(109);
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    for (int32_t arms = 3; arms <= 6; ++arms) {
      SCOPED_TRACE(arms);
      std::vector<double> bearings;
      for (int32_t i = 0; i < arms; ++i) bearings.push_back(0.2 + 2.0 * GEN_PI * i / arms + 0.1 * (i % 2));
      Junction *j = Build(layout, bearings, {5.0, 5.0}, [&](JunctionArm *a) {
        if (a->ArmIndex == 2) a->EntryLanes = a->RoadApproachLanes = 2;
        if (a->ArmIndex == 3) a->ExitLanes = a->RoadExitLanes = 2;
      });
      ASSERT_NE(j, nullptr);
      for (int trial = 0; trial < 6; ++trial) {
        const int32_t in = 1 + int32_t(random() % arms), out = 1 + int32_t(random() % arms);
        const int32_t inLane = int32_t(random() % 2), outLane = int32_t(random() % 2);
        SCOPED_TRACE(testing::Message() << in << "/" << inLane << " -> " << out << "/" << outLane);
        sPLine line;
        ASSERT_EQ(Drive(j, in, inLane, out, outLane, &line), 1);
        const std::vector<sPoint> A = Sampled(TraceA(j)), B = Sampled(TraceB(j));
        ASSERT_GE(A.size(), 2u);
        ASSERT_GE(B.size(), 2u);
        const std::vector<sPoint> path = PolylinePoints(line);
        ASSERT_GE(path.size(), 10u);
        int32_t outside = 0;
        for (const sPoint &p : path) {
          // The offside edge lies towards the island: left of travel for right-hand traffic.
          const int a = Side(A, p), b = Side(B, p);
          if (a != -int(S()) || b != int(S())) ++outside;
        }
        EXPECT_EQ(outside, 0) << "of " << path.size();
        // The corridor starts on the entry arm and ends on the exit arm, far from the centre.
        JunctionArm *entry = FindJunctionArmByIndex(j, in, true), *exit = FindJunctionArmByIndex(j, out, true);
        EXPECT_LT(D(A.front(), entry->CalculatedEntry.ExtendedInnerLine.GetFirstVertex()->Point), U(8.0));
        EXPECT_LT(D(A.back(), exit->CalculatedExit.ExtendedInnerLine.GetFirstVertex()->Point), U(8.0));
        line.Drop();
      }
    }
  }
}

// A single-lane movement circulates in lane CirculatoryLanes - 1 - trunc((|a| - 3.3) / 0.7): the ring
// arc of its A line lies on that lane's inner edge; a U-turn touches the ring at one point; a first exit
// (turn below 90 degrees) gets no ring arc; the radius callback sees the radius and may enlarge it.
TEST_F(VehiclePathTest, OneLaneMovementsCirculateInTheLaneTheirTurnGives) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.0, GEN_PI / 2.0, GEN_PI, 3.0 * GEN_PI / 2.0}, {5.0, 5.0, 5.0});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double tolerance = U(0.001);
    for (int32_t out = 1; out <= 4; ++out) {
      SCOPED_TRACE(out);
      sPLine line;
      ASSERT_EQ(Drive(j, 1, 0, out, 0, &line), 1);
      const sPLine &A = TraceA(j);
      // The turn measured here: from arm 1's bearing to the exit's, with the traffic, less the
      // entry-to-exit offset of the lanes, and a U-turn a whole turn.
      const double b1 = layout.transform.Bearing(0.0), b2 = layout.transform.Bearing((out - 1) * GEN_PI / 2.0);
      const double with = S() > 0.0 ? Anticlockwise(b1, b2) : Anticlockwise(b2, b1);
      if (out == 1) {
        // A U-turn: the innermost lane; its touch points lie less than 300 degrees apart here, so the ring
        // arc runs between them (the one-touch case has a test of its own).
        EXPECT_GT(CountedRadius(A, r->Location, LaneRadius(r, 0), tolerance), 3);
      } else if (with < GEN_PI / 2.0 + 0.01) {
        for (int32_t k = 0; k < 3; ++k) EXPECT_LE(CountedRadius(A, r->Location, LaneRadius(r, k), tolerance), 1) << k;
      } else {
        // Straight on (about pi): trunc((a - 3.3) / 0.7) is 0 or less: the outer lane; right turn (about
        // 3 pi / 2, a ~ 4.2..4.7): one lane in.
        const int32_t c = with < 3.5 ? 2 : 1;
        EXPECT_GT(CountedRadius(A, r->Location, LaneRadius(r, c), tolerance), 3) << c;
        for (const sPoint &p : PolylinePoints(A)) EXPECT_GT(D(p, r->Location), LaneRadius(r, c) - U(0.5));
      }
      line.Drop();
    }
    // The radius callback: sees the lane radius through the seventh value; a larger answer is taken, a
    // smaller one is not.
    const double straightOn = LaneRadius(r, 2);
    for (double answer : {straightOn + U(1.0), straightOn - U(1.0)}) {
      gCallbackCalls = 0;
      gCallbackAnswer = answer;
      sPLine line;
      ASSERT_EQ(Drive(j, 1, 0, 3, 0, &line, RadiusCallback), 1);
      EXPECT_GE(gCallbackCalls, 1);
      EXPECT_NEAR(gCallbackSeen, straightOn, 1e-6);
      const double used = std::max(answer, straightOn);
      EXPECT_GT(CountedRadius(TraceA(j), r->Location, used, tolerance), 3) << answer;
      line.Drop();
    }
  }
}

// The ring arc of an A line never turns more than 300 degrees: beyond that the line touches the ring at
// one point. A large island with a narrow ring brings the touch points of U-turns and long turns close.
TEST_F(VehiclePathTest, ATurnOfMoreThan300DegreesTouchesTheRingOnce) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.0, 1.2, 2.4, 3.6, 4.8}, {4.0}, nullptr, 1.0, 90.0);
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double R = LaneRadius(r, 0), tolerance = U(0.001);
    int32_t once = 0, arcs = 0;
    for (int32_t in = 1; in <= 5; ++in) {
      for (int32_t out = 1; out <= 5; ++out) {
        SCOPED_TRACE(testing::Message() << in << " -> " << out);
        sPLine line;
        // A movement whose vehicle line would cut across a splitter island or a kerb is refused; its
        // corridor's A line is measured all the same. The U-turns of this narrow ring are refused for
        // their vehicle lines' ends: back on the entry's side of the arm, not on its exit lane (they were
        // refused for crossing the splitter island on their way there).
        if (Drive(j, in, 0, out, 0, &line) != 1) {
          if (in == out) EXPECT_TRUE(RefusedShortOfTheExit(in, out));
          else EXPECT_TRUE(RefusedOffTheCarriageway(in, out));
        }
        std::vector<sPoint> on;
        for (const sPoint &p : PolylinePoints(TraceA(j)))
          if (std::fabs(D(p, r->Location) - R) < tolerance) on.push_back(p);
        if (on.size() == 1) {
          ++once;
        } else if (on.size() > 1) {
          ++arcs;
          const double a0 = std::atan2(on.front().y - r->Location.y, on.front().x - r->Location.x);
          const double a1 = std::atan2(on.back().y - r->Location.y, on.back().x - r->Location.x);
          const double sweep = S() > 0.0 ? Anticlockwise(a0, a1) : Anticlockwise(a1, a0);
          EXPECT_LE(sweep, 300.0 * GEN_PI / 180.0 + 1e-9);
        }
        line.Drop();
      }
    }
    EXPECT_GT(once, 0);
    EXPECT_GT(arcs, 0);
  }
}

// A U-turn from lane 0 on an arm without a central reserve keeps the two ends of the A line w / 300
// apart; with a reserve they lie the reserve apart.
TEST_F(VehiclePathTest, AUTurnWithoutCentralReserveKeepsItsALinesApart) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    for (double gap : {0.0, 1.0}) {
      Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0}, nullptr, gap);
      ASSERT_NE(j, nullptr);
      JunctionArm *arm = FindJunctionArmByIndex(j, 2, true);
      sPLine line;
      ASSERT_EQ(Drive(j, 2, 0, 2, 0, &line), 1) << gap;
      const sPLine &A = TraceA(j);
      const double apart = D(A.GetFirstVertex()->Point, A.GetLastVertex()->Point);
      // The entry's leg stays in its own lane: a lane from the entry's nearside kerb at the far end.
      EXPECT_LT(FromFirstSegmentLine(arm->CalculatedEntry.OuterDefinitionLine, A.GetFirstVertex()->Point),
                arm->EntryLaneWidth + U(1e-6));
      if (gap == 0.0) {
        EXPECT_NEAR(apart, GetArmCurbWidth(j, arm) / 300.0, U(1e-6));
      } else {
        EXPECT_NEAR(apart, U(gap), U(0.01));
      }
      line.Drop();
    }
  }
}

// An entry and an exit whose nearside kerbs end at one point, both on their last lanes: the B line is the
// kerb itself.
TEST_F(VehiclePathTest, ASharedKerbIsFollowed) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0});
    ASSERT_NE(j, nullptr);
    JunctionArm *entry = FindJunctionArmByIndex(j, 1, true), *exit = FindJunctionArmByIndex(j, 2, true);
    // The kerb from the entry to the next exit along the traffic, made one line with a common end point.
    sPLine &in = entry->CalculatedEntry.OuterDefinitionLine, &out = exit->CalculatedExit.OuterDefinitionLine;
    const sPoint meet = NearestOnPoints(PolylinePoints(out), in.GetLastVertex()->Point);
    out.GetLastVertex()->Point = in.GetLastVertex()->Point;
    (void)meet;
    sPLine line;
    ASSERT_EQ(Drive(j, 1, 0, 2, 0, &line), 1);
    const std::vector<sPoint> kerbIn = Sampled(in), kerbOut = Sampled(out);
    for (const sPoint &p : PolylinePoints(TraceB(j)))
      EXPECT_LT(std::min(DistanceToPoints(kerbIn, p), DistanceToPoints(kerbOut, p)), U(0.01));
    line.Drop();
  }
}

TEST_F(VehiclePathTest, RefusalsLeaveTheOutputAsItWas) {
  const Layout &layout = kLayouts[0];
  Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0});
  ASSERT_NE(j, nullptr);
  sPLine out;
  const sPoint mark{1, 2, 3};
  out.Add(&mark, 0.0, 0, 0, nullptr);
  struct Case {
    int32_t in, out;
    uint32_t flags;  // put on arm 1
  } cases[] = {{9, 2, 0}, {1, 9, 0}, {0, 2, 0}, {1, 2, ARM_NoEntry}, {2, 1, ARM_NoExit}, {1, 2, ARM_CalculationFailed}};
  JunctionArm *one = FindJunctionArmByIndex(j, 1, true);
  for (const Case &c : cases) {
    one->Flags |= c.flags;
    JunctionPathData q{};
    q.Output = &out;
    q.Junction = j;
    q.EntryArm = c.in;
    q.ExitArm = c.out;
    EXPECT_EQ(JunctionCalculateVehiclePath(&q), -1) << c.in << " " << c.out;
    EXPECT_EQ(out.Vertexes(), 1);
    one->Flags &= ~c.flags;
  }
  JunctionPathData q{};
  q.Junction = j;
  q.EntryArm = 1;
  q.ExitArm = 2;
  EXPECT_EQ(JunctionCalculateVehiclePath(&q), -1) << "no output";
  EXPECT_EQ(JunctionCalculateVehiclePath(nullptr), -1);
  q.Output = &out;
  q.Junction = nullptr;
  EXPECT_EQ(JunctionCalculateVehiclePath(&q), -1);
  out.Drop();
}

// A movement whose exit lane lines cannot be made has no corridor into the exit: the path would stop at
// the give-way line, so the call fails and leaves the output as it was. The same movement is built once
// the line is back.
TEST_F(VehiclePathTest, AMovementWithoutExitLinesFails) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0});
    ASSERT_NE(j, nullptr);
    JunctionArm *exit = FindJunctionArmByIndex(j, 2, true);
    ASSERT_NE(exit, nullptr);
    sPLine kept;
    CopysPline(&kept, &exit->CalculatedExit.ExtendedInnerLine, __FILE__, __LINE__, false, nullptr, nullptr);
    DropsPLineVertexList(&exit->CalculatedExit.ExtendedInnerLine);
    sPLine out;
    const sPoint mark{1, 2, 3};
    out.Add(&mark, 0.0, 0, 0, nullptr);
    EXPECT_EQ(Drive(j, 1, 0, 2, 0, &out), -1);
    EXPECT_EQ(out.Vertexes(), 1);
    CopysPline(&exit->CalculatedExit.ExtendedInnerLine, &kept, __FILE__, __LINE__, false, nullptr, nullptr);
    kept.Drop();
    EXPECT_EQ(Drive(j, 1, 0, 2, 0, &out), 1);
    out.Drop();
  }
}

// The test path's request: slice limit 30, the centre as origin, the option bits, the set values by
// pointer, a spine vehicle of the test length; the calculation runs it and frees everything (ASan).
TEST_F(VehiclePathTest, TheTestPathHandsOnTheJunctionsTestSettings) {
  const Layout &layout = kLayouts[1];
  Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0});
  ASSERT_NE(j, nullptr);
  JunctionPathTestSettings &t = j->PathTest;
  t = JunctionPathTestSettings{};
  t.Value1 = -2.0;
  t.Value2 = 0.0;
  t.Value3 = 0.5;
  t.VehicleLength = U(16.5);
  t.Value4 = U(0.5);
  t.Value5 = -1.0;
  t.Value6 = 0.3;
  t.Value7 = 4.0;
  t.EntryArm = 1;
  t.ExitArm = 3;
  struct Case {
    uint32_t trace;
    uint32_t flags;
  } cases[] = {{0, 1}, {1u << 21, 0}, {1u << 22, 3}, {(1u << 27) | (1u << 21), 8}, {(1u << 22) | (1u << 27), 11}};
  for (const Case &c : cases) {
    j->TraceFlags = kTraceLinesOn | c.trace;
    ClearJunctionTraceLines(j);
    JunctionPathData q{};
    ASSERT_TRUE(PrepareTestVehiclePath(j, &q));
    EXPECT_EQ(q.Flags, c.flags) << c.trace;
    EXPECT_EQ(q.WindowSlices, 30);
    EXPECT_EQ(q.Junction, j);
    EXPECT_EQ(q.Origin.x, j->Location.x);
    EXPECT_EQ(q.Origin.y, j->Location.y);
    EXPECT_EQ(q.CornerCutPercent, &t.Value1) << "non-zero";
    EXPECT_EQ(q.AngularRateFactor, nullptr) << "not positive";
    EXPECT_EQ(q.LateralOffset, &t.Value3) << "always";
    EXPECT_EQ(q.StepLength, &t.Value4);
    EXPECT_EQ(q.InnerTurnRadius, nullptr) << "not positive";
    EXPECT_EQ(q.WidthChangeLimit, &t.Value6);
    EXPECT_EQ(q.LookAheadFraction, &t.Value8);
    EXPECT_EQ(q.LookBackFraction, &t.Value9);
    ASSERT_NE(q.JunctionValueCallback, nullptr);
    EXPECT_EQ(q.JunctionValueCallback(&q), 4.0);
    ASSERT_NE(q.Path, nullptr);
    ASSERT_NE(q.Path->SpineVehicle, nullptr);
    EXPECT_EQ(q.Path->SpineVehicle->OverallLength, U(16.5));
    EXPECT_EQ(q.Output, &j->TraceLine[0].Path);
    EXPECT_EQ(q.LinePointsTrace, &j->TraceLine[1].Path);
    EXPECT_EQ(q.SlicesOutline, &j->TraceLine[2].Path);
    EXPECT_EQ(q.EntryArm, 1);
    EXPECT_EQ(q.ExitArm, 3);
    ReleaseTestVehiclePath(&q);
    EXPECT_EQ(q.Path, nullptr);
  }
  // Without trace lines there is no output: nothing is built and nothing is kept.
  j->TraceFlags = 0;
  JunctionPathData q{};
  ASSERT_TRUE(PrepareTestVehiclePath(j, &q));
  EXPECT_EQ(q.Output, nullptr);
  ReleaseTestVehiclePath(&q);
  // Run by the calculation: the path lands in the first trace line.
  j->TraceFlags = kTraceLinesOn | kTraceTestVehiclePath;
  t.Value4 = 0.0;
  t.Value6 = 0.0;
  j->CalculationState = 0;
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  EXPECT_GE(j->TraceLine[0].Path.Vertexes(), 10);
  EXPECT_EQ(CalculateTestVehiclePath(nullptr), 1);
}

// ---- Positions ----

TEST_F(VehiclePathTest, PositionsOnTheCirculatoryCarriageway) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    // Without arms: between the island and the inscribed circle widened by the tolerance.
    plan_ = RoundaboutPlan{};
    plan_.factor = layout.factor;
    plan_.laneWidths = {4.0, 5.0};
    mirror_ = layout.transform.Mirror;
    auto *bare = static_cast<JunctionRoundabout *>(BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform));
    ASSERT_NE(bare, nullptr);
    const sPoint &c = bare->Location;
    const double t = U(0.3);
    // island radius 10 + apron 2 = 12; lanes from 12 to 16 and 16 to 21; inscribed radius 21.5.
    struct Case {
      double radius;
      int32_t result, lane;
    } cases[] = {{11.0, -1, 0}, {12.0 - 0.2, 1, 0}, {13.0, 1, 0}, {17.0, 1, 1}, {21.7, 1, 1}, {21.9, -1, 0}};
    for (const Case &k : cases) {
      for (double bearing : {0.3, 2.0, -2.9}) {
        const sPoint p{c.x + U(k.radius) * std::cos(bearing), c.y + U(k.radius) * std::sin(bearing), 0.0};
        int32_t arm = 7, lane = 7;
        double direction = 0.0, mouth = -5.0;
        sPoint at{};
        EXPECT_EQ(FindPositionInJunction(bare, &p, t, false, &arm, &lane, &mouth, &at, &direction, nullptr), k.result)
            << k.radius;
        if (k.result != 1) {
          EXPECT_EQ(arm, 7);
          continue;
        }
        EXPECT_EQ(arm, -1);
        EXPECT_EQ(lane, k.lane) << k.radius;
        EXPECT_EQ(mouth, -5.0) << "no arms: no mouth distance";
        EXPECT_NEAR(D(at, c), U(k.lane == 0 ? 14.0 : 18.5), U(1e-6));
        EXPECT_NEAR(std::remainder(std::atan2(at.y - c.y, at.x - c.x) - bearing, 2.0 * GEN_PI), 0.0, 1e-9);
        EXPECT_NEAR(std::remainder(direction - bearing - S() * GEN_PI / 2.0, 2.0 * GEN_PI), 0.0, 1e-9);
        EXPECT_GT(direction, -GEN_PI);
        EXPECT_LE(direction, GEN_PI);
        EXPECT_EQ(FindPositionInJunction(bare, &p, t, false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
      }
    }

    // With arms: a point between two arms just beyond the last lane takes the last lane; a point on the
    // island none; the mouth distance runs back against the traffic to the nearest entry's mouth.
    Junction *j = Build(layout, {0.0, 2.0, 4.0}, {5.0, 5.0});
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    const double R = r->InscribedCircleRadius();
    const double between = layout.transform.Bearing(1.0);
    const sPoint beyond = AtRadiusOf(r->Location, R + U(0.1), between);
    int32_t arm = 0, lane = 0;
    double mouth = 0.0;
    EXPECT_EQ(FindPositionInJunction(j, &beyond, U(0.2), false, &arm, &lane, &mouth, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(arm, -1);
    EXPECT_EQ(lane, 1);
    EXPECT_GT(mouth, 0.0);
    const sPoint island = AtRadiusOf(r->Location, U(5.0), between);
    EXPECT_EQ(FindPositionInJunction(j, &island, 0.0, false, &arm, &lane, nullptr, nullptr, nullptr, nullptr), -1);
    // An invalid arm geometry: 0.
    JunctionArm *one = FindJunctionArmByIndex(j, 1, true);
    const sPoint kept = one->EntryIntersect.PointB;
    one->EntryIntersect.PointB.x += 10.0 * R;
    EXPECT_EQ(FindPositionInJunction(j, &beyond, 0.0, false, &arm, &lane, nullptr, nullptr, nullptr, nullptr), 0);
    one->EntryIntersect.PointB = kept;
    EXPECT_EQ(FindPositionInJunction(nullptr, &beyond, 0.0, false, &arm, &lane, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(FindPositionInJunction(j, nullptr, 0.0, false, &arm, &lane, nullptr, nullptr, nullptr, nullptr), -1);
  }
}

// Round trip: every lane of every entry and exit, 5 to 50 m back from the mouth: the position of the point
// FindVehiclePointInJunction gives is that arm and lane, on the arm, with the travel direction of the
// side; a point beyond the arm's far ends is none.
TEST_F(VehiclePathTest, LanePointsAndPositionsRoundTrip) {
  blend_ = 80.0;  // arms longer than the 50 m walked back
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.3, 1.9, GEN_PI, 4.6}, {5.0, 5.0}, [](JunctionArm *a) {
      if (a->ArmIndex == 1) a->EntryLanes = a->RoadApproachLanes = 2;
      if (a->ArmIndex == 3) a->EntryLanes = a->ExitLanes = a->RoadApproachLanes = a->RoadExitLanes = 3;
    });
    ASSERT_NE(j, nullptr);
    auto *r = static_cast<JunctionRoundabout *>(j);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      for (bool exit : {false, true}) {
        SCOPED_TRACE(testing::Message() << arm->ArmIndex << (exit ? " exit" : " entry"));
        const int32_t lanes = exit ? arm->EffectiveTotalExitLanes(r, false) : arm->EffectiveTotalEntryLanes(false);
        const double inbound = layout.transform.Bearing(arm->ArmIndex == 1 ? 0.3 : arm->ArmIndex == 2 ? 1.9
                                                        : arm->ArmIndex == 3 ? GEN_PI : 4.6) + GEN_PI;
        for (int32_t lane = 0; lane < lanes; ++lane) {
          for (double metres = 5.0; metres <= 50.0; metres += 5.0) {
            sPoint p{};
            double direction = 0.0;
            ASSERT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, uint32_t(lane), exit, U(metres), 0.0, &p, &direction), 1)
                << lane << " " << metres;
            int32_t foundArm = 0, foundLane = -1;
            double towards = 0.0;
            ASSERT_EQ(FindPositionInJunction(j, &p, 0.0, exit, &foundArm, &foundLane, nullptr, nullptr, &towards, nullptr), 1)
                << lane << " " << metres;
            EXPECT_EQ(foundArm, arm->ArmIndex) << lane << " " << metres;
            EXPECT_EQ(foundLane, lane) << metres;
            // Entries drive inwards, exits outwards, near the alignment's direction.
            const double travel = exit ? inbound + GEN_PI : inbound;
            EXPECT_LT(std::fabs(std::remainder(towards - travel, 2.0 * GEN_PI)), 0.5) << metres;
          }
        }
        // A point 0.1 m beyond the nearside kerb, 20 m back: on the arm only with a tolerance, which widens
        // the lanes outwards.
        {
          sPoint p{};
          ASSERT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, uint32_t(lanes - 1), exit, U(20.0), 0.0, &p, nullptr), 1);
          const JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
          const sPoint kerb = NearestOnPoints(Sampled(L.OuterDefinitionLine), p);
          const sPoint beyond{kerb.x + (kerb.x - p.x) * U(0.1) / D(kerb, p), kerb.y + (kerb.y - p.y) * U(0.1) / D(kerb, p),
                              0.0};
          int32_t foundArm = 0, foundLane = -1;
          EXPECT_EQ(FindPositionInJunction(j, &beyond, 0.0, exit, &foundArm, &foundLane, nullptr, nullptr, nullptr, nullptr), -1);
          EXPECT_EQ(FindPositionInJunction(j, &beyond, U(0.3), exit, &foundArm, &foundLane, nullptr, nullptr, nullptr, nullptr), 1);
          EXPECT_EQ(foundArm, arm->ArmIndex);
          EXPECT_EQ(foundLane, lanes - 1);
        }
        // A lane the side lacks is refused, not clamped.
        sPoint p{7, 7, 7};
        EXPECT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, uint32_t(lanes), exit, U(10.0), 0.0, &p, nullptr), -1);
        EXPECT_EQ(p.x, 7.0);
        // Beyond the far ends of the arm's lines: none.
        const JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        const sPoint far = L.ExtendedInnerLine.GetFirstVertex()->Point, kerb = L.OuterDefinitionLine.GetFirstVertex()->Point;
        const sPoint mid{(far.x + kerb.x) / 2.0, (far.y + kerb.y) / 2.0, 0.0};
        const sPoint outside = AtRadiusOf(mid, U(20.0), inbound + GEN_PI);
        int32_t foundArm = 99;
        EXPECT_EQ(FindPositionInJunction(j, &outside, 0.0, exit, &foundArm, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
        EXPECT_EQ(foundArm, 99);
      }
    }
  }
}

TEST_F(VehiclePathTest, LanePointsAtTheMouthAndTheFarEnd) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.3, GEN_PI, 4.6}, {5.0}, [](JunctionArm *a) {
      if (a->ArmIndex == 2) a->Flags |= ARM_NoEntry;
    });
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      for (bool exit : {false, true}) {
        SCOPED_TRACE(testing::Message() << arm->ArmIndex << (exit ? " exit" : " entry"));
        const JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        const JunctionArmIntersect &I = exit ? arm->ExitIntersect : arm->EntryIntersect;
        sPoint p{};
        if (!exit && (arm->Flags & ARM_NoEntry)) {
          EXPECT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, 0.0, 0.0, &p, nullptr), -1);
          continue;
        }
        ASSERT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, 0.0, 0.0, &p, nullptr), 1);
        // On the mouth line, midway between the lane's two kerb lines.
        const double cross = (I.PointB.x - I.IslandIntersect.x) * (p.y - I.IslandIntersect.y) -
                             (I.PointB.y - I.IslandIntersect.y) * (p.x - I.IslandIntersect.x);
        EXPECT_LT(std::fabs(cross) / D(I.PointB, I.IslandIntersect), U(0.01));
        // Inside the mouth, well clear of its ends.
        const double mouth = D(I.PointB, I.IslandIntersect);
        EXPECT_GT(D(p, I.IslandIntersect), 0.2 * mouth);
        EXPECT_GT(D(p, I.PointB), 0.2 * mouth);
        // Farther than the centre line is long: the centre at the far end.
        ASSERT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, U(10000.0), 0.0, &p, nullptr), 1);
        const sPoint far = L.ExtendedInnerLine.GetFirstVertex()->Point, kerb = L.OuterDefinitionLine.GetFirstVertex()->Point;
        EXPECT_LT(D(p, sPoint{(far.x + kerb.x) / 2.0, (far.y + kerb.y) / 2.0, 0.0}), U(0.01));
      }
    }
    sPoint p{7, 7, 7};
    EXPECT_EQ(FindVehiclePointInJunction(j, 0, 0, false, 0.0, 0.0, &p, nullptr), -1);
    EXPECT_EQ(p.x, j->Location.x);
    EXPECT_EQ(p.y, j->Location.y);
    EXPECT_EQ(FindVehiclePointInJunction(j, 9, 0, false, 0.0, 0.0, &p, nullptr), -1);
    EXPECT_EQ(FindVehiclePointInJunction(j, 1, 0, false, 0.0, 0.0, nullptr, nullptr), -1);
    EXPECT_EQ(FindVehiclePointInJunction(nullptr, 1, 0, false, 0.0, 0.0, &p, nullptr), -1);
  }
}

// A lane whose edges cannot be made, or whose centre line never reaches the mouth line, has no lane
// point: refused with the point untouched, not answered with the mouth's mid point or a point far beyond
// the lane.
TEST_F(VehiclePathTest, LanePointsRefusedWithoutALaneToFollow) {
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    Junction *j = Build(layout, {0.3, GEN_PI, 4.6}, {5.0});
    ASSERT_NE(j, nullptr);
    for (auto *arm = static_cast<JunctionArm *>(j->JunctionArms.Head); arm; arm = NextRecord(arm)) {
      for (bool exit : {false, true}) {
        SCOPED_TRACE(testing::Message() << arm->ArmIndex << (exit ? " exit" : " entry"));
        JunctionArmCalculatedSide &L = exit ? arm->CalculatedExit : arm->CalculatedEntry;
        JunctionArmIntersect &I = exit ? arm->ExitIntersect : arm->EntryIntersect;
        sPoint p{7, 7, 7};
        ASSERT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, U(5.0), 0.0, &p, nullptr), 1);
        // The mouth line moved 5 km out along the arm, beyond the lane's far end.
        const JunctionArmIntersect kept = I;
        const sPoint mouth{(I.IslandIntersect.x + I.PointB.x) / 2.0, (I.IslandIntersect.y + I.PointB.y) / 2.0, 0.0};
        const double out = std::atan2(mouth.y - j->Location.y, mouth.x - j->Location.x);
        for (sPoint *q : {&I.IslandIntersect, &I.PointB}) *q = AtRadiusOf(*q, U(5000.0), out);
        p = sPoint{7, 7, 7};
        for (double distance : {0.0, U(5.0)}) {
          EXPECT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, distance, 0.0, &p, nullptr), -1);
          EXPECT_EQ(p.x, 7.0);
        }
        I = kept;
        // The nearside kerb gone: no lane edges.
        sPLine kerb;
        CopysPline(&kerb, &L.OuterDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
        DropsPLineVertexList(&L.OuterDefinitionLine);
        EXPECT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, U(5.0), 0.0, &p, nullptr), -1);
        EXPECT_EQ(p.x, 7.0);
        CopysPline(&L.OuterDefinitionLine, &kerb, __FILE__, __LINE__, false, nullptr, nullptr);
        kerb.Drop();
        EXPECT_EQ(FindVehiclePointInJunction(j, arm->ArmIndex, 0, exit, U(5.0), 0.0, &p, nullptr), 1);
      }
    }
  }
}

// Full spiral markings (204/107) on every exit, road markings on: the spiral builders shape the A line
// (it differs from the ordinary builders' with the markings switched off), and the vehicle line stays
// between the corridor lines.
TEST_F(VehiclePathTest, SpiralMarkingsGuideTheOffsideEdge) {
  JunctionStandard *standard = NewRoundaboutStandard(Pool());
  ASSERT_NE(standard, nullptr);
  DesignStandard_Linage *row = nullptr;
  ASSERT_EQ(NewLinageStandard(&row, nullptr, __FILE__, __LINE__), 1);
  row->Type = 204;
  row->SubType = 107;
  row->ID = 1;
  row->Flags = 0x2;
  CopyTosChar(SCHAR_TAG, &row->Name, u"spiral");
  AddToLList(row, &standard->Linage.Markings);
  for (const Layout &layout : kLayouts) {
    SCOPED_TRACE(layout.transform.Rotation);
    plan_ = RoundaboutPlan{};
    plan_.bearings = {0.3, GEN_PI, 4.6};
    plan_.factor = layout.factor;
    plan_.islandDiameter = 30.0;
    plan_.laneWidths = {5.0, 4.0};
    mirror_ = layout.transform.Mirror;
    Junction *j = BuildRoundaboutThroughModule(Key(1), nullptr, plan_, layout.transform);
    ASSERT_NE(j, nullptr);
    PrepareRoundaboutCalculation(j);
    SetMarkingTestKerbsAndBlendPoints(j, plan_, [](JunctionArm *a) {
      a->Flags2 |= 0x10;
      if (a->ArmIndex == 2) a->EntryLanes = a->RoadApproachLanes = 2;
    });
    j->Flags2 |= 0x10;
    ASSERT_EQ(SetJunctionStandard(j, standard), 1);
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    int32_t guided = 0, movements = 0, refused = 0;
    for (int32_t in = 1; in <= 3; ++in) {
      for (int32_t out = 1; out <= 3; ++out) {
        for (int32_t lane = 0; lane < (in == 2 ? 2 : 1); ++lane) {
          SCOPED_TRACE(testing::Message() << in << "/" << lane << " -> " << out);
          JunctionArm *exit = FindJunctionArmByIndex(j, out, true);
          const LinagePLine *g = GetSpiralReferenceLine(FindArmSpiralMarking(j, exit, 204, 107));
          ASSERT_NE(g, nullptr);
          sPLine line;
          if (Drive(j, in, lane, out, 0, &line) != 1) {
            // A movement refused for running over the central island or a kerb says so.
            if (RefusedOffTheCarriageway(in, out)) ++refused;
            line.Drop();
            continue;
          }
          ++movements;
          const std::vector<sPoint> A = Sampled(TraceA(j)), B = Sampled(TraceB(j));
          int32_t outside = 0;
          for (const sPoint &p : PolylinePoints(line))
            outside += Side(A, p) != -int(S()) || Side(B, p) != int(S()) ? 1 : 0;
          EXPECT_EQ(outside, 0);
          // The same movement with the markings switched off: the ordinary builders.
          const std::vector<sPoint> spiralA = PolylinePoints(TraceA(j));
          j->Flags2 &= ~0x10u;
          sPLine plain;
          ASSERT_EQ(Drive(j, in, lane, out, 0, &plain), 1) << Utf16ToUtf8(RecordedHostText::Lines().empty() ? u"" : RecordedHostText::Lines()[0]);
          j->Flags2 |= 0x10u;
          const std::vector<sPoint> ordinaryA = PolylinePoints(TraceA(j));
          bool same = spiralA.size() == ordinaryA.size();
          for (size_t i = 0; same && i < spiralA.size(); ++i) same = D(spiralA[i], ordinaryA[i]) == 0.0;
          guided += same ? 0 : 1;
          plain.Drop();
          line.Drop();
        }
      }
    }
    EXPECT_GE(movements + refused, 10);
    EXPECT_GT(guided, 0) << "of " << movements;
  }
}
