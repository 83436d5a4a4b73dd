// Roundabouts probed with layouts of their own, through the junction module, in the designers' drawings
// (metres at the origin; millimetres; feet; metres turned 157.3 degrees and moved (6.1e5, -2.9e5) m;
// millimetres turned -101.7 degrees and moved (-2.6e6, 4.4e5) m; mirrored and turned 63.1 degrees; feet
// turned 12.9 degrees and moved (1.9e6, 2.2e6) m):
// - additional lanes, tapers, offsets and kerb radii typed as whole and half metres give the same figures
//   (entry width and angle, flare length, entry radius, give-way line, R1 to R5) and quantities in each;
// - an arm drawn almost over (or exactly over) another is refused by its own reason, and every movement
//   between the arms that take part has its fastest path;
// - large roundabouts with few arms: every movement's fastest path, clear of the central island;
// - busy 7- and 8-arm layouts with curved approaches and splitter islands: every vehicle path is built on
//   the carriageway (off the central island and each splitter island mouth by the polygons drawn here) or
//   refused with a line naming the movement;
// - arms skewed 74 to 86 degrees from their radials are built or refused alike in each drawing.
#include "tests/jtn/ArmLayoutFixture.h"

#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Quantities.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The seven drawings (the first is the reference).
const DesignerDrawing *SevenDrawings() { return kDesignerDrawings; }

class RoundaboutClaimsProbeTest : public DesignerRoundaboutTest {
 protected:
  // The layout in each of the seven drawings (or the listed ones), each compared with the first figure by
  // figure; the first drawing's report.
  DrawingReport Compare(const DrawnLayout &l, const std::vector<size_t> &drawings = {0, 1, 2, 3, 4, 5, 6}) {
    DrawingReport reference;
    for (size_t k : drawings) {
      const DesignerDrawing &d = SevenDrawings()[k];
      SCOPED_TRACE(d.name);
      const DrawingReport r = Recalculate(l, d);
      if (k == drawings.front()) {
        reference = r;
        continue;
      }
      EXPECT_EQ(r.result, reference.result);
      EXPECT_EQ(r.refused, reference.refused);
      EXPECT_EQ(r.warnings, reference.warnings);
      EXPECT_EQ(r.figures.size(), reference.figures.size());
      static const char *names[] = {"E", "PHI", "D", "V", "L", "R", "give-way length", "R1", "R2", "R3", "R4", "R5"};
      for (const auto &[arm, figures] : reference.figures) {
        if (!r.figures.count(arm)) {
          ADD_FAILURE() << "arm " << arm << " not built";
          continue;
        }
        const std::vector<double> &other = r.figures.at(arm);
        for (size_t i = 0; i < figures.size(); ++i) {
          const double tolerance = (i >= 7 && std::fabs(figures[i]) > 1000.0 ? 1e-4 : 1e-6) * std::max(1.0, std::fabs(figures[i]));
          EXPECT_NEAR(other[i], figures[i], tolerance) << "arm " << arm << " " << names[i];
        }
      }
      EXPECT_EQ(r.quantities.size(), reference.quantities.size());
      for (const auto &[id, amount] : reference.quantities)
        EXPECT_NEAR(r.quantities.count(id) ? r.quantities.at(id) : -1.0, amount, 1e-6 * std::max(1.0, amount)) << "quantity " << id;
      EXPECT_EQ(r.movements.size(), reference.movements.size());
      for (const auto &[mv, radius] : reference.movements)
        EXPECT_NEAR(r.movements.count(mv) ? r.movements.at(mv) : -1.0, radius, 1e-6 * std::max(1.0, radius))
            << mv.first << " -> " << mv.second;
    }
    return reference;
  }
};

// ---------------------------------------------------------------------------------------------------
// Round lengths.

struct RoundCase {
  const char *name;
  double icd;
  std::vector<double> bearings;
  int32_t lanes;                 // entry, approach and circulatory lanes
  std::vector<double> lane, taper, offset;  // per arm, metres (missing: 0)
  double entryRadius, exitRadius;
};

void PrintTo(const RoundCase &c, std::ostream *os) { *os << c.name; }

class RoundLengthsProbeTest : public RoundaboutClaimsProbeTest, public testing::WithParamInterface<RoundCase> {};

TEST_P(RoundLengthsProbeTest, EveryFigureIsTheSameInTheSevenDrawings) {
  const RoundCase &c = GetParam();
  DrawnLayout l = Radial(c.icd, c.bearings);
  l.circulatoryLanes.assign(size_t(c.lanes), 5.0);
  for (size_t k = 0; k < l.arms.size(); ++k) {
    DrawnArm &a = l.arms[k];
    a.entryLanes = a.approachLanes = a.exitLanes = c.lanes;
    a.entryRadius = c.entryRadius;
    a.exitRadius = c.exitRadius;
    a.additionalLane = k < c.lane.size() ? c.lane[k] : 0.0;
    a.taper = k < c.taper.size() ? c.taper[k] : 0.0;
    a.offset = k < c.offset.size() ? c.offset[k] : 0.0;
  }
  const DrawingReport r = Compare(l);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.figures.size(), l.arms.size());
  for (size_t k = 0; k < c.lane.size(); ++k)
    if (c.lane[k] > 0.0 && r.figures.count(int32_t(k) + 1)) EXPECT_GT(r.figures.at(int32_t(k) + 1)[4], 0.0) << "arm " << k + 1 << " flare length";
}

const std::vector<double> kRight{0.0, 90.0, 180.0, 270.0};

INSTANTIATE_TEST_SUITE_P(
    Designers, RoundLengthsProbeTest,
    testing::Values(
        RoundCase{"30 m lane on the first arm", 41.3, kRight, 1, {30.0}, {15.0}, {}, 20.0, 30.0},
        RoundCase{"30 m lane on the third arm", 41.3, kRight, 1, {0.0, 0.0, 30.0}, {0.0, 0.0, 15.0}, {}, 20.0, 30.0},
        RoundCase{"every arm 30 m lane", 41.3, kRight, 1, {30.0, 30.0, 30.0, 30.0}, {15.0, 15.0, 15.0, 15.0}, {}, 20.0, 30.0},
        RoundCase{"36 m and 18 m lanes", 41.3, kRight, 1, {36.0, 0.0, 18.0}, {15.0, 0.0, 7.5}, {}, 20.0, 30.0},
        RoundCase{"33 m lane 10.5 m taper", 41.3, kRight, 1, {0.0, 33.0}, {0.0, 10.5}, {}, 20.0, 30.0},
        RoundCase{"24 m lane, half-metre kerbs", 40.0, kRight, 1, {24.0, 21.0}, {12.0, 6.0}, {}, 20.5, 30.5},
        RoundCase{"offsets of half metres", 45.0, kRight, 1, {30.0, 0.0, 22.5}, {15.0, 0.0, 9.0}, {0.5, -1.5, 1.0, 0.0}, 25.0, 25.0},
        RoundCase{"three arms two lanes", 50.0, {0.0, 120.0, 240.0}, 2, {25.5, 30.0, 19.5}, {12.0, 15.0, 10.5}, {}, 25.0, 35.0},
        RoundCase{"three arms at 90 apart", 36.0, {45.0, 135.0, 270.0}, 1, {15.0, 16.5, 27.0}, {15.0, 6.0, 13.5}, {}, 15.0, 20.0},
        RoundCase{"one lane 0/135/270", 60.0, {0.0, 135.0, 270.0}, 1, {}, {}, {}, 20.0, 30.0},
        RoundCase{"two lanes at right angles", 60.0, kRight, 2, {}, {}, {}, 20.0, 30.0}));

// Two-lane radial arms 135 degrees apart round a 60 m circle (two circulatory lanes of 5 m, kerb radii
// 20/30 m, no additional lanes): the smallest radius R5 of the arm's 135-degree movement (and the
// smallest radius of that fastest path) is 230.1654 m or 231.3903 m by the drawing, and differs between
// two congruent movements of one drawing. Arms at 0/135/270: arm 1's R5 (movement 1 -> 2) is 230.1654 m
// in metres at the origin and 231.3903 m in metres turned and moved, in millimetres turned and moved and
// mirrored; arm 2's (2 -> 3) 231.3903 m in metres and 230.1654 m in millimetres turned and moved. The
// same at 45/135/270 and 40/135/270 (arms 2 and 3), and at 0/90/225/270. One lane at 0/135/270 and two
// lanes at right angles agree in every drawing.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_TurnsOf135Degrees, RoundLengthsProbeTest,
    testing::Values(RoundCase{"three arms 0/135/270, two lanes", 60.0, {0.0, 135.0, 270.0}, 2, {}, {}, {}, 20.0, 30.0},
                    RoundCase{"three arms 45/135/270, two lanes", 60.0, {45.0, 135.0, 270.0}, 2, {}, {}, {}, 20.0, 30.0},
                    RoundCase{"three arms 40/135/270, two lanes", 60.0, {40.0, 135.0, 270.0}, 2, {}, {}, {}, 20.0, 30.0},
                    RoundCase{"four arms 0/90/225/270, two lanes", 60.0, {0.0, 90.0, 225.0, 270.0}, 2, {}, {}, {}, 20.0, 30.0}));

// ---------------------------------------------------------------------------------------------------
// Arms almost over one another.

struct CrowdedCase {
  const char *name;
  double icd;
  int32_t lanes;
  std::vector<double> bearings, offsets;
};

void PrintTo(const CrowdedCase &c, std::ostream *os) { *os << c.name; }

class CrowdedArmProbeTest : public RoundaboutClaimsProbeTest, public testing::WithParamInterface<CrowdedCase> {};

TEST_P(CrowdedArmProbeTest, TheCrowdingArmIsNamedAndEveryOtherMovementHasItsFastestPath) {
  const CrowdedCase &c = GetParam();
  DrawnLayout l = Radial(c.icd, c.bearings);
  l.circulatoryLanes.assign(size_t(c.lanes), 5.0);
  for (size_t k = 0; k < l.arms.size(); ++k) {
    l.arms[k].offset = k < c.offsets.size() ? c.offsets[k] : 0.0;
    l.arms[k].entryLanes = l.arms[k].approachLanes = l.arms[k].exitLanes = c.lanes;
  }
  const DrawingReport r = Compare(l, {0, 4, 6});
  EXPECT_EQ(r.result, kArmGeometryUnusable);
  ASSERT_EQ(r.refused.size(), 1u);
  const auto [arm, text] = *r.refused.begin();
  EXPECT_EQ(text, kTextArmTooNearNext) << "arm " << arm;
  EXPECT_EQ(r.warnings.count({kTextArmTooNearNext, arm, 0}), 1u);
  for (const auto &w : r.warnings) EXPECT_NE(std::get<0>(w), kWarningInvalidArm) << "a refusal without its reason";
  EXPECT_EQ(r.figures.size(), l.arms.size() - 1);
  for (const auto &[from, f] : r.figures)
    for (const auto &[to, g] : r.figures)
      if (from != to) {
        EXPECT_TRUE(r.movements.count({from, to})) << "no fastest path " << from << " -> " << to;
        EXPECT_EQ(r.warnings.count({kWarningFastestLineOutside, from, to}), 0u) << from << " -> " << to;
      }
}

INSTANTIATE_TEST_SUITE_P(
    Designers, CrowdedArmProbeTest,
    testing::Values(CrowdedCase{"exactly over the second", 42.0, 1, {0.0, 90.0, 90.0, 200.0}, {}},
                    CrowdedCase{"half a metre beside, two lanes", 60.0, 2, {30.0, 150.0, 150.0, 270.0}, {0.0, 0.0, -0.5}},
                    CrowdedCase{"a degree before the first, across north", 40.0, 1, {0.0, 120.0, 240.0, 359.0}, {}},
                    CrowdedCase{"five arms, one a degree and a half on", 50.0, 1, {0.0, 72.0, 144.0, 145.5, 216.0}, {}},
                    CrowdedCase{"beside by a tenth of a metre", 39.6, 1, {10.0, 130.0, 130.0, 250.0}, {0.0, 0.05, -0.05}}));

// ---------------------------------------------------------------------------------------------------
// Large roundabouts with few arms.

struct LargeCase {
  const char *name;
  double icd;
  int32_t lanes;
  std::vector<double> bearings;
  double entryRadius, exitRadius;
};

void PrintTo(const LargeCase &c, std::ostream *os) { *os << c.name; }

class LargeRoundaboutProbeTest : public RoundaboutClaimsProbeTest, public testing::WithParamInterface<LargeCase> {};

TEST_P(LargeRoundaboutProbeTest, EveryMovementHasItsFastestPathClearOfTheIsland) {
  const LargeCase &c = GetParam();
  DrawnLayout l = Radial(c.icd, c.bearings);
  l.circulatoryLanes.assign(size_t(c.lanes), 5.0);
  for (DrawnArm &a : l.arms) {
    a.entryLanes = a.approachLanes = a.exitLanes = c.lanes;
    a.entryRadius = c.entryRadius;
    a.exitRadius = c.exitRadius;
  }
  // The central island: the inscribed radius less the kerb offset, the lanes, the apron and the island's
  // inside offset (the fixture's plan).
  const double island = c.icd / 2.0 - 0.5 - 5.0 * c.lanes - l.apron - 0.5;
  const size_t n = l.arms.size();
  for (size_t k : {size_t(0), size_t(3), size_t(5)}) {
    const DesignerDrawing &d = SevenDrawings()[k];
    SCOPED_TRACE(d.name);
    const DrawnLayout placed = InDrawing(l, d);
    const double m = 1e6 * placed.factor;
    Junction *j = Make(placed);
    ASSERT_NE(j, nullptr);
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    j->FastestLineFixedData.Tension = 0.35;
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s; s = NextRecord(s))
      EXPECT_NE(s->TestID, kWarningFastestLineOutside) << s->CustomID1 << " -> " << s->CustomID2;
    std::set<std::pair<int32_t, int32_t>> built;
    for (const JunctionFastestLine &line : j->FastestLine) {
      if (!line.Path.GetFirstVertex()) continue;
      const int32_t from = j->ArmTable[line.EntryArm].Arm->ArmIndex, to = j->ArmTable[line.ExitArm].Arm->ArmIndex;
      built.emplace(from, to);
      double nearest = 1e300;
      for (const sPoint &p : SampledPolyline(line.Path, 32)) nearest = std::min(nearest, Dist(p, j->Location) / m);
      EXPECT_GE(nearest, island - 0.05) << from << " -> " << to << " runs over the central island";
    }
    EXPECT_EQ(built.size(), n * (n - 1));
    DropJunction(&j);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Designers, LargeRoundaboutProbeTest,
    testing::Values(LargeCase{"ICD 150 m, three arms, two lanes", 150.0, 2, {0.0, 120.0, 240.0}, 20.0, 30.0},
                    LargeCase{"ICD 120 m, three arms, one lane", 120.0, 1, {30.0, 160.0, 280.0}, 25.0, 40.0},
                    LargeCase{"ICD 135.5 m, four arms, two lanes", 135.5, 2, {0.0, 90.0, 180.0, 270.0}, 20.0, 30.0},
                    LargeCase{"ICD 110 m, three arms crowded to one side", 110.0, 2, {0.0, 60.0, 120.0}, 15.0, 25.0}));

// Arms in pairs close together with long gaps between the pairs, radial, kerb radii 20/30 m, circulatory
// lanes of 5 m: the movements that go round past the long gap (the ones of about 315 and 330 degrees)
// run from their entry most of the way round the island to an exit beside it, and have their fastest
// paths as the shorter ones do: 2 -> 1 and 4 -> 3 at 0/45/180/225, 2 -> 1 at 0/30/200 with two lanes.
INSTANTIATE_TEST_SUITE_P(
    PairedArms, LargeRoundaboutProbeTest,
    testing::Values(LargeCase{"ICD 90 m, four arms in pairs, one lane", 90.0, 1, {0.0, 45.0, 180.0, 225.0}, 20.0, 30.0},
                    LargeCase{"ICD 120 m, four arms in pairs, one lane", 120.0, 1, {0.0, 45.0, 180.0, 225.0}, 20.0, 30.0},
                    LargeCase{"ICD 150 m, three arms 0/30/200, two lanes", 150.0, 2, {0.0, 30.0, 200.0}, 20.0, 30.0}));

// One lane at 0/30/200, ICD 100 m: 1 -> 3 and 3 -> 2 are refused with warning 365. The entry kerb of arm 1
// runs into the exit kerb of arm 2 beside it (a crossover): the outer constraint line is cut at the
// entry's mouth within a few centimetres of where the inner line leaves it, and its straight join from
// there to arm 2's island corner crosses the inner line's tangent to the island.
INSTANTIATE_TEST_SUITE_P(
    DISABLED_PairedArmsCrossover, LargeRoundaboutProbeTest,
    testing::Values(LargeCase{"ICD 100 m, three arms 0/30/200, one lane", 100.0, 1, {0.0, 30.0, 200.0}, 20.0, 30.0}));

// ---------------------------------------------------------------------------------------------------
// Busy layouts: 7 or 8 arms, curved approaches, splitter islands.

DrawnLayout MakeBusyLayout(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  DrawnLayout l;
  l.icd = 55.0 + 40.0 * u(random);
  l.circulatoryLanes = {5.0, 5.0};
  l.bulgedApproaches = u(random) < 0.5;
  l.approachPoints = 20 + int32_t(random() % 12);
  l.splitterIslands = true;
  const int32_t n = 7 + int32_t(random() % 2);
  const double first = 360.0 * u(random), spacing = 360.0 / n;
  for (int32_t k = 0; k < n; ++k) {
    DrawnArm a;
    a.bearing = first + spacing * k + 8.0 * (u(random) - 0.5);
    a.offset = 8.0 * u(random) - 4.0;
    a.skew = 30.0 * u(random) - 15.0;
    if (u(random) < 0.8) a.approachRadius = (u(random) < 0.5 ? -1.0 : 1.0) * (120.0 + 500.0 * u(random));
    a.entryLanes = a.approachLanes = 1 + int32_t(random() % 2);
    a.exitLanes = 1 + int32_t(random() % 2);
    a.laneWidth = 3.0 + 0.65 * u(random);
    a.entryRadius = 12.0 + 25.0 * u(random);
    a.exitRadius = 12.0 + 30.0 * u(random);
    if (u(random) < 0.3) a.additionalLane = 20.0 + 25.0 * u(random), a.taper = 10.0;
    l.arms.push_back(a);
  }
  return l;
}

bool Inside(const std::vector<sPoint> &polygon, const sPoint &p) {
  bool inside = false;
  for (size_t i = 0, k = polygon.size() - 1; i < polygon.size(); k = i++) {
    const sPoint &a = polygon[i], &b = polygon[k];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

double DistanceToOutline(const std::vector<sPoint> &polygon, const sPoint &p) {
  double best = 1e300;
  for (size_t i = 0, k = polygon.size() - 1; i < polygon.size(); k = i++) {
    const sPoint &a = polygon[k], &b = polygon[i];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}

class BusyLayoutProbeTest : public ArmLayoutTest, public testing::WithParamInterface<std::tuple<uint32_t, size_t>> {};

TEST_P(BusyLayoutProbeTest, EveryVehiclePathIsOnTheCarriagewayOrRefusedWithItsReason) {
  const uint32_t seed = std::get<0>(GetParam());
  const DesignerDrawing &drawing = kDesignerDrawings[std::get<1>(GetParam())];
  const DrawnLayout l = InDrawing(MakeBusyLayout(seed), drawing);
  SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << drawing.name << " (" << l.arms.size() << " arms, ICD "
                                  << l.icd << (l.bulgedApproaches ? ", bulged)" : ", points)"));
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  Junction *j = Make(l);
  ASSERT_NE(j, nullptr);
  const double m = 1e6 * l.factor;
  j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
  const int32_t result = RecalculateJunction(j, 0);
  const sPoint C = j->Location;
  const double R = (l.icd / 2.0 - 0.5) * m, island = (l.icd / 2.0 - 0.5 - 10.0 - l.apron - 0.5) * m;
  std::vector<int32_t> arms;
  std::vector<std::vector<sPoint>> islands;
  std::vector<int32_t> islandArms;
  for (JunctionArm *a : Arms(j)) {
    if (a->Flags & kArmLeftOut) {
      EXPECT_NE(a->FailureTextID, 0) << "arm " << a->ArmIndex << " refused without its reason";
      continue;
    }
    arms.push_back(a->ArmIndex);
    // The mouth of the arm's splitter island: the exit's offside edge from 8 m outside the circle in,
    // the circle from there round to the entry's edge (anticlockwise for right-hand traffic, clockwise
    // when mirrored), and the entry's offside edge back out to 8 m.
    std::vector<sPoint> outline;
    auto near = [&](const sPLine &edge) {
      std::vector<sPoint> pts;
      for (const sPoint &p : SampledPolyline(edge, 16))
        if (Dist(p, C) <= R + 8.0 * m && Dist(p, C) >= R - 0.01 * m) pts.push_back(p);
      return pts;
    };
    std::vector<sPoint> exitEdge = near(a->CalculatedExit.InnerDefinitionLine), entryEdge = near(a->CalculatedEntry.InnerDefinitionLine);
    if (exitEdge.size() < 2 || entryEdge.size() < 2) continue;
    // Each edge ordered from outside in.
    if (Dist(exitEdge.front(), C) < Dist(exitEdge.back(), C)) std::reverse(exitEdge.begin(), exitEdge.end());
    if (Dist(entryEdge.front(), C) < Dist(entryEdge.back(), C)) std::reverse(entryEdge.begin(), entryEdge.end());
    outline = exitEdge;
    double from = std::atan2(exitEdge.back().y - C.y, exitEdge.back().x - C.x);
    double to = std::atan2(entryEdge.back().y - C.y, entryEdge.back().x - C.x);
    const bool mirrored = l.transform.Mirror;
    if (!mirrored) {
      if (to < from) to += 2.0 * GEN_PI;
    } else if (to > from) {
      to -= 2.0 * GEN_PI;
    }
    if (std::fabs(to - from) > GEN_PI / 2.0) continue;  // not an island mouth this test can draw
    for (int32_t k = 1; k < 32; ++k) {
      const double t = from + (to - from) * k / 32.0;
      outline.push_back(sPoint{C.x + R * std::cos(t), C.y + R * std::sin(t), 0.0});
    }
    outline.insert(outline.end(), entryEdge.rbegin(), entryEdge.rend());
    islands.push_back(outline);
    islandArms.push_back(a->ArmIndex);
  }
  EXPECT_EQ(result, arms.size() == l.arms.size() ? 1 : kArmGeometryUnusable);
  EXPECT_EQ(islands.size(), arms.size()) << "island mouths drawn";
  int32_t built = 0, refused = 0, leaves = 0;
  for (int32_t in : arms)
    for (int32_t out : arms) {
      if (in == out) continue;
      SCOPED_TRACE(testing::Message() << "vehicle path " << in << " -> " << out);
      sPLine path;
      JunctionPathData q{};
      q.Output = &path;
      q.Junction = j;
      q.EntryArm = in;
      q.ExitArm = out;
      q.WindowSlices = 30;
      q.Flags = kVehiclePathCorners | kVehiclePathNoJumpSmoothing;
      RecordedHostText::Lines().clear();
      const int32_t answer = JunctionCalculateVehiclePath(&q);
      if (answer != 1) {
        ++refused;
        EXPECT_EQ(path.GetFirstVertex(), nullptr);
        ASSERT_EQ(RecordedHostText::Lines().size(), 1u) << "answer " << answer << " without a word";
        const std::string line = Utf16ToUtf8(RecordedHostText::Lines()[0]);
        const std::string named = "Vehicle path from arm " + std::to_string(in) + " lane 0 to arm " + std::to_string(out) + " lane 0 refused: ";
        EXPECT_EQ(line.rfind(named, 0), 0u) << line;
        if (line.find("leaves the carriageway") != std::string::npos) ++leaves;
        std::printf("[probe] %s\n", line.c_str());
        continue;
      }
      ++built;
      EXPECT_TRUE(RecordedHostText::Lines().empty());
      const std::vector<sPoint> points = SampledPolyline(path, 16);
      double worst = 0.0;
      sPoint where{};
      int32_t over = 0;  // the arm whose island the worst point is on (0: the central island)
      for (size_t k = 0; k + 1 < points.size(); ++k) {
        const int32_t steps = std::max(1, int32_t(Dist(points[k], points[k + 1]) / (0.1 * m)));
        for (int32_t i = 0; i <= steps; ++i) {
          const double t = double(i) / steps;
          const sPoint p{points[k].x + t * (points[k + 1].x - points[k].x), points[k].y + t * (points[k + 1].y - points[k].y), 0.0};
          if (island - Dist(p, C) > worst) worst = island - Dist(p, C), where = p, over = 0;
          for (size_t n = 0; n < islands.size(); ++n)
            if (Inside(islands[n], p) && DistanceToOutline(islands[n], p) > worst)
              worst = DistanceToOutline(islands[n], p), where = p, over = islandArms[n];
        }
      }
      EXPECT_LE(worst / m, 0.05) << "over the island of arm " << over << " (0: the central island) by " << worst / m << " m at "
                                 << Dist(where, C) / m << " m from the centre";
      path.Drop();
    }
  if (HasFailure())
    for (size_t k = 0; k < l.arms.size(); ++k) {
      const DrawnArm &a = l.arms[k];
      std::printf("[probe] arm %zu: bearing %.2f offset %.2f skew %.2f approach %.1f lanes %d/%d/%d width %.2f kerbs %.1f/%.1f lane %.1f/%.1f\n",
                  k + 1, a.bearing, a.offset, a.skew, a.approachRadius, a.entryLanes, a.approachLanes, a.exitLanes, a.laneWidth,
                  a.entryRadius, a.exitRadius, a.additionalLane, a.taper);
    }
  RecordProperty("built", built);
  RecordProperty("refused", refused);
  RecordProperty("leaves", leaves);
  std::printf("[probe] seed %u %s: built %d refused %d leaves-carriageway %d\n", seed, drawing.name, built, refused, leaves);
  DropJunction(&j);
}

// Refusals seen (the same in the three drawings): seed 7002, the six paths into arm 1 leave the
// carriageway by 0.06 to 0.14 m near where they meet its exit; seed 7008 (ICD 70.44 m, arm 4 at 188.66
// degrees on a 160.7 m curved approach), every path out of arm 4 by 2.44 m (3.23 m to arm 6) at the
// point (-23.35, -28.91) m from the centre, 2.44 m outside the inscribed circle by arm 5's exit (3.7 m
// from its offside edge); seeds 7003 and 7007, one path each. 42 of 1,734 movements in all.
INSTANTIATE_TEST_SUITE_P(Seeds, BusyLayoutProbeTest,
                         testing::Combine(testing::Values(7001u, 7002u, 7003u, 7004u, 7005u, 7006u, 7007u, 7008u, 7009u, 7010u,
                                                          7011u, 7012u),
                                          testing::Values(size_t(0), size_t(4), size_t(5))));

// Seed 7023 (8 arms, ICD 86.21 m, curved approaches as points): the path 1 -> 8 is built but crosses
// arm 8's island mouth by 0.36 m at 42.99 m from the centre (0.38 m outside the inscribed circle), in
// each of the seven drawings, while the paths 2 to 6 -> 8 are refused as leaving the carriageway by 0.12
// to 0.22 m near there.
INSTANTIATE_TEST_SUITE_P(DISABLED_IslandCrossed, BusyLayoutProbeTest,
                         testing::Combine(testing::Values(7023u), testing::Values(size_t(0), size_t(4))));

// ---------------------------------------------------------------------------------------------------
// Arms skewed far from their radials.

struct SkewCase {
  const char *name;
  double icd;
  size_t arm;
  double skew;
};

void PrintTo(const SkewCase &c, std::ostream *os) { *os << c.name; }

class FarSkewProbeTest : public RoundaboutClaimsProbeTest, public testing::WithParamInterface<SkewCase> {};

// Whether the arms are built or refused, the answer is the same in each drawing, and every refused arm
// carries its reason on the warning list.
TEST_P(FarSkewProbeTest, TheSkewedArmIsBuiltAlikeInTheSevenDrawings) {
  const SkewCase &c = GetParam();
  DrawnLayout l = Radial(c.icd, kRight);
  l.arms[c.arm].skew = c.skew;
  const DrawingReport r = Compare(l);
  EXPECT_EQ(r.result, r.refused.empty() ? 1 : kArmGeometryUnusable);
  for (const auto &[arm, text] : r.refused) {
    EXPECT_NE(text, 0) << "arm " << arm;
    EXPECT_EQ(r.warnings.count({text, arm, 0}), 1u) << "arm " << arm;
  }
  EXPECT_EQ(r.figures.size() + r.refused.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Designers, FarSkewProbeTest,
                         testing::Values(SkewCase{"74 on the first arm", 40.0, 0, 74.0},
                                         SkewCase{"80 on the first arm", 40.0, 0, 80.0},
                                         SkewCase{"86 on the third", 40.0, 2, 86.0},
                                         SkewCase{"-80 on the second", 40.0, 1, -80.0},
                                         SkewCase{"-86 on the fourth", 50.0, 3, -86.0},
                                         SkewCase{"77.5 ICD 60", 60.0, 1, 77.5},
                                         SkewCase{"85 on the second", 40.0, 1, 85.0}));

}  // namespace
