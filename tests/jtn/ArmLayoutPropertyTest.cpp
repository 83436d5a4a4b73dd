// Random roundabouts with arms drawn as designers draw them (3 to 8 arms at uneven spacing, alignments up to
// 5 m beside their radials and up to 20 degrees skewed from them, straight and curved approaches, 1 and 2
// lanes, flared entries, inscribed circles of 26 to 80 m, kerb radii of 10 to 60 m), each recalculated in
// metres at the origin, turned and moved far off in metres, mirrored in millimetres and turned in feet.
// Every arm (all alignments cross the circle) is intersected on the circle; the pass fails exactly when an
// arm is refused, and each refused arm is named; each give-way line ends at its entry kerb or its arm
// carries the warning with the distance; every figure and warning is the same in each drawing.
// ARM_LAYOUT_CASES sets the number of layouts (default 50) and ARM_LAYOUT_FIRST the first layout's number,
// so that a long run can be split.
#include "tests/jtn/ArmLayoutFixture.h"

#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

int32_t EnvCount(const char *name, int32_t fallback) {
  const char *text = std::getenv(name);
  return text && *text ? std::max(0, std::atoi(text)) : fallback;
}

DrawnLayout MakeDrawnLayout(std::mt19937 &random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  DrawnLayout l;
  l.icd = 26.0 + 54.0 * u(random);
  const int32_t ring = l.icd >= 40.0 && u(random) < 0.5 ? 2 : 1;
  l.circulatoryLanes.assign(size_t(ring), 4.5 + u(random));
  l.apron = 3.0 * u(random);
  const double R = l.icd / 2.0 - 0.5;
  double width = 0.0;
  for (double w : l.circulatoryLanes) width += w;
  // A central island of at least 2 m across.
  l.apron = std::min(l.apron, std::max(0.0, R - width - 0.5 - 1.0));
  // Gaps of at least 20 degrees and uneven, summing to a full turn.
  const int32_t n = 3 + int32_t(random() % 6);
  std::vector<double> weights(static_cast<size_t>(n), 0.0);
  double total = 0.0;
  for (double &w : weights) total += (w = 0.2 + u(random));
  const double spare = 360.0 - 20.0 * n;
  double bearing = 360.0 * u(random);
  for (int32_t k = 0; k < n; ++k) {
    DrawnArm a;
    a.bearing = bearing;
    bearing += 20.0 + spare * weights[size_t(k)] / total;
    a.offset = 10.0 * u(random) - 5.0;
    a.skew = 40.0 * u(random) - 20.0;
    if (u(random) < 0.4) a.approachRadius = (u(random) < 0.5 ? -1.0 : 1.0) * (80.0 + 320.0 * u(random));
    a.entryLanes = 1 + int32_t(random() % 2);
    a.approachLanes = 1 + int32_t(random() % uint32_t(a.entryLanes));  // fewer approach lanes: a flared entry
    a.exitLanes = 1 + int32_t(random() % 2);
    a.laneWidth = 3.0 + 0.65 * u(random);
    a.entryRadius = 10.0 + 50.0 * u(random);
    a.exitRadius = 10.0 + 50.0 * u(random);
    l.arms.push_back(a);
  }
  return l;
}

// Roundabouts typed with the round values designers type: inscribed circles of 30 to 150 m in half metres
// with 3 or 4 arms, at right angles or evenly spaced (symmetric layouts) or at whole degrees, offsets in
// half metres, skews in whole degrees (often none), lane widths, kerb radii, additional lanes and tapers
// in whole and half metres.
DrawnLayout MakeRoundLayout(std::mt19937 &random) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  auto half = [&](double from, double to) { return from + 0.5 * std::floor(2.0 * (to - from) * u(random)); };
  DrawnLayout l;
  l.icd = half(30.0, 150.0);
  const int32_t ring = l.icd >= 40.0 && u(random) < 0.5 ? 2 : 1;
  l.circulatoryLanes.assign(size_t(ring), half(4.0, 6.0));
  l.apron = 2.0;
  const int32_t n = 3 + int32_t(random() % 2);
  const double first = std::floor(360.0 * u(random));
  const int32_t spacing = int32_t(random() % 3);  // 0 even, 1 right angles (or even), 2 whole degrees
  for (int32_t k = 0; k < n; ++k) {
    DrawnArm a;
    if (spacing == 2) a.bearing = first + std::floor(360.0 / n * k + 20.0 * (u(random) - 0.5));
    else a.bearing = first + (spacing == 1 ? 90.0 : 360.0 / n) * k;
    a.offset = u(random) < 0.5 ? 0.0 : half(-3.0, 3.0);
    a.skew = u(random) < 0.5 ? 0.0 : std::floor(30.0 * u(random)) - 15.0;
    a.entryLanes = 1 + int32_t(random() % 2);
    a.approachLanes = 1 + int32_t(random() % uint32_t(a.entryLanes));
    a.exitLanes = 1 + int32_t(random() % 2);
    a.laneWidth = half(3.0, 4.0);
    a.entryRadius = half(10.0, 40.0);
    a.exitRadius = half(10.0, 40.0);
    if (u(random) < 0.4) {
      a.additionalLane = half(10.0, 40.0);
      a.taper = std::floor(5.0 + 15.0 * u(random));
    }
    l.arms.push_back(a);
  }
  return l;
}


// Crowded roundabouts: 7 or 8 arms round circles of 55 to 90 m with two circulatory lanes, most with
// curved approaches drawn as one bulged segment or as 24 to 30 points, skewed and set beside their
// radials, and one arm drawn almost over the next: their straight radial alignments meet the circle 0.2
// to 1.3 m apart beside one another, or 1 to 3 degrees apart. The pair's first arm is returned in near.
// Without the pair (pair false) the generator draws the same kind of layout with its n arms about evenly
// round the circle, none crowding another.
DrawnLayout MakeCrowdedLayout(std::mt19937 &random, size_t &near, bool pair = true) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  DrawnLayout l;
  l.icd = 55.0 + 35.0 * u(random);
  l.circulatoryLanes = {5.0, 5.0};
  l.bulgedApproaches = u(random) < 0.5;
  l.approachPoints = 24 + int32_t(random() % 7);
  l.splitterIslands = u(random) < 0.5;
  const int32_t n = 7 + int32_t(random() % 2);
  // n - 1 places about evenly round the circle; the crowded arm is added just after place `near`.
  near = random() % size_t(n - 1);
  const double first = 360.0 * u(random), spacing = 360.0 / (pair ? n - 1 : n);
  const bool beside = u(random) < 0.5;
  for (int32_t k = 0; k < (pair ? n - 1 : n); ++k) {
    DrawnArm a;
    a.bearing = first + spacing * k + 6.0 * (u(random) - 0.5);
    a.offset = 6.0 * u(random) - 3.0;
    a.skew = 24.0 * u(random) - 12.0;
    if (u(random) < 0.7) a.approachRadius = (u(random) < 0.5 ? -1.0 : 1.0) * (150.0 + 450.0 * u(random));
    a.entryLanes = a.approachLanes = 1 + int32_t(random() % 2);
    a.laneWidth = 3.0 + 0.65 * u(random);
    a.entryRadius = 15.0 + 20.0 * u(random);
    a.exitRadius = 15.0 + 25.0 * u(random);
    l.arms.push_back(a);
    if (pair && size_t(k) == near) {
      // The pair: straight and radial but for the offset that sets the second beside the first.
      DrawnArm &p = l.arms.back();
      p.offset = p.skew = p.approachRadius = 0.0;
      DrawnArm q = p;
      if (beside) q.offset = -(0.2 + 1.1 * u(random));  // clockwise of the first: behind it going round
      else q.bearing = p.bearing - (1.0 + 2.0 * u(random));
      std::swap(l.arms.back(), q);
      l.arms.push_back(q);
    }
  }
  return l;
}

// What one recalculation reports, in metres and degrees, per arm by its number.
struct Report {
  int32_t result = 0;
  std::map<int32_t, std::vector<double>> figures;
  std::vector<std::tuple<int32_t, int32_t, int32_t>> warnings;  // test, arm, sub-identifier
};

class ArmLayoutPropertyTest : public ArmLayoutTest {
 protected:
  // Recalculates the layout and checks it on its own; the report for the comparison of drawings.
  Report RecalculateAndCheck(const DrawnLayout &l) {
    Report report;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return report;
    report.result = RecalculateJunction(j, kFiguresOnly);
    const double m = 1e6 * l.factor, R = Rb(j)->InscribedCircleRadius();
    bool anyRefused = false;
    for (JunctionArm *a : Arms(j)) {
      SCOPED_TRACE(testing::Message() << "arm " << a->ArmIndex);
      // Every drawn alignment crosses the circle: none is refused for missing it.
      EXPECT_NE(a->FailureTextID, kTextArmMissesCircle);
      if (a->Flags & kArmLeftOut) {
        anyRefused = true;
        const int32_t test = a->FailureTextID ? a->FailureTextID : kWarningInvalidArm;
        EXPECT_EQ(Warnings(j, test, a->ArmIndex).size(), 1u) << "the refused arm is named, text " << a->FailureTextID;
        report.figures[a->ArmIndex] = {-1.0, double(a->FailureTextID)};
        continue;
      }
      EXPECT_NEAR(D(a->IntersectPoint, j->Location), R, 1e-9 * R);
      if (report.result != 1) continue;
      const double gap = GiveWayGap(a) / m;
      EXPECT_GE(gap, 0.0) << "a give-way line and a kerb";
      const std::vector<const WarningSymbol *> w = Warnings(j, kWarningEntryYieldLineShort, a->ArmIndex);
      if (gap > 0.06) {
        EXPECT_EQ(w.size(), 1u) << "the line stops " << gap << " m short of its kerb";
        if (!w.empty()) EXPECT_NEAR(w[0]->ActualValue, gap, 0.01);
      } else if (gap < 0.04) {
        EXPECT_TRUE(w.empty()) << "the line reaches its kerb (" << gap << " m)";
      }
      const JunctionArmHUDValues &h = a->HUDValues;
      double yield = 0.0;
      for (const sPLineVertex *v = a->CalculatedEntry.YieldLine.GetFirstVertex(); v && v->Next; v = v->Next)
        yield += D(v->Point, v->Next->Point);
      report.figures[a->ArmIndex] = {h.E, h.PHI, h.D, h.V, h.L, h.R, double(a->ConflictMethodUsed), yield / m,
                                     D(a->EntryIntersect.IslandIntersect, a->ExitIntersect.IslandIntersect) / m};
    }
    // The pass fails exactly when an arm is refused (or a mouth is unusable, each named by its own text).
    if (anyRefused) EXPECT_EQ(report.result, kArmGeometryUnusable);
    if (report.result == 1) EXPECT_TRUE(IsRoundaboutArmGeometryValid(j));
    else EXPECT_FALSE(IsRoundaboutArmGeometryValid(j)) << "result " << report.result;
    for (auto *s = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); s; s = NextRecord(s))
      report.warnings.emplace_back(s->TestID, s->CustomID1, s->CustomID2);
    std::sort(report.warnings.begin(), report.warnings.end());
    DropJunction(&j);
    return report;
  }

  // Layout number `index` of the generator in each drawing, compared with its first drawing; counts it as
  // built or failed there.
  void CheckLayoutInEveryDrawing(int32_t index, int32_t &built, int32_t &failed,
                                 DrawnLayout (*make)(std::mt19937 &) = MakeDrawnLayout) {
    std::mt19937 random(uint32_t(91730 + index));
    const DrawnLayout base = make(random);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double turn = 2.0 * GEN_PI * u(random), far = 1e6 * (u(random) - 0.5);  // metres, up to 500 km
    struct Variant {
      double factor;
      LayoutTransform t;
    } variants[] = {{1e-6, {}},
                    {1e-6, {turn, {far * 1.0, -far * 0.7, 0.0}, false}},
                    {1e-3, {-turn, {4e3 * 1e3, 9e3 * 1e3, 0.0}, true}},
                    {1.0 / 304800.0, {turn + 1.0, {-2e3 / 0.3048, 7e3 / 0.3048, 0.0}, false}}};
    Report reference;
    for (size_t v = 0; v < std::size(variants); ++v) {
      SCOPED_TRACE(testing::Message() << "layout " << index << " (" << base.arms.size() << " arms, ICD " << base.icd
                                      << "), drawing " << v);
      DrawnLayout l = base;
      l.factor = variants[v].factor;
      l.transform = variants[v].t;
      // The moves are metres: in database units of the drawing.
      l.transform.Move.x *= 1e6 * l.factor;
      l.transform.Move.y *= 1e6 * l.factor;
      const Report r = RecalculateAndCheck(l);
      if (HasFatalFailure()) return;
      if (v == 0) {
        reference = r;
        ++(r.result == 1 ? built : failed);
        continue;
      }
      EXPECT_EQ(r.result, reference.result);
      EXPECT_EQ(r.warnings, reference.warnings);
      // Compared arm by arm where both drawings built it; a layout that differs goes on to the next, so
      // that a long run reports every such layout.
      EXPECT_EQ(r.figures.size(), reference.figures.size());
      for (const auto &[arm, figures] : reference.figures) {
        const auto found = r.figures.find(arm);
        if (found == r.figures.end() || found->second.size() != figures.size()) {
          ADD_FAILURE() << "arm " << arm << " is reported differently";
          continue;
        }
        const std::vector<double> &other = found->second;
        for (size_t k = 0; k < figures.size(); ++k)
          EXPECT_NEAR(other[k], figures[k], 1e-6 * std::max(1.0, std::fabs(figures[k])))
              << "arm " << arm << ", figure " << k;
      }
    }
  }
};

// Layouts of the generator that once reported a figure differently in one drawing: 204, 254 and 364 (an
// entry kerb with a step of a fraction of a millimetre between long ones lost its effective flare length
// in metres, e.g. layout 204's arm 3, whose kerb has a 0.135 mm step); 269, 1042, 1114, 2083, 2576 and
// 2825 (micrometres of flare length or give-way line in the mirrored millimetre drawing 9,000 km out, e.g.
// 37 um of layout 1042's arm 6: a crossover arc touching the next exit kerb micrometres from one of its
// vertices ended at that vertex, and the flare's half-width lines, which meet at a shallow angle, were
// met at a vertex near their crossing); 3582 and 5547 (up to 0.0006 degrees of entry angle there: points
// of the entry centre line were taken half way to a kerb vertex next to the kerb's nearest point).
// Layouts once reported differently in some drawing, one per case: each is built in every drawing.
class ArmLayoutOnceReportedTest : public ArmLayoutPropertyTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ArmLayoutOnceReportedTest, AgreesInEveryDrawing) {
  int32_t built = 0, failed = 0;
  CheckLayoutInEveryDrawing(GetParam(), built, failed);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ArmLayoutOnceReportedTest,
                         ::testing::Values(204, 254, 364, 269, 1042, 1114, 2083, 2576, 2825, 3582, 5547));

// The layouts in blocks, one block per case, so that the blocks spread over the test runs.
constexpr int32_t kLayoutBlocks = 10;
class ArmLayoutBlockTest : public ArmLayoutPropertyTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ArmLayoutBlockTest, ArmsAsDrawnAreBuiltOrRefusedByNameAndTheirFiguresFollowNoDrawing) {
  const int32_t first = EnvCount("ARM_LAYOUT_FIRST", 0), cases = EnvCount("ARM_LAYOUT_CASES", 50);
  const int32_t from = first + cases * GetParam() / kLayoutBlocks;
  const int32_t to = first + cases * (GetParam() + 1) / kLayoutBlocks;
  int32_t built = 0, failed = 0;
  for (int32_t index = from; index < to && !HasFatalFailure(); ++index) CheckLayoutInEveryDrawing(index, built, failed);
  // Both outcomes occur among the default layouts, some built in every block.
  RecordProperty("built", built);
  RecordProperty("failed", failed);
  std::printf("%d layouts built, %d failed\n", built, failed);
  std::fflush(stdout);
  if (to - from >= 5) {
    EXPECT_GT(built, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ArmLayoutBlockTest, ::testing::Range(0, kLayoutBlocks));

// The round-valued layouts in blocks of six, one block per case.
class RoundArmLayoutBlockTest : public ArmLayoutPropertyTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(RoundArmLayoutBlockTest, RoundValuesAreBuiltOrRefusedByNameAndTheirFiguresFollowNoDrawing) {
  int32_t built = 0, failed = 0;
  for (int32_t index = 6 * GetParam(); index < 6 * (GetParam() + 1) && !HasFatalFailure(); ++index)
    CheckLayoutInEveryDrawing(index, built, failed, MakeRoundLayout);
  RecordProperty("built", built);
  RecordProperty("failed", failed);
}

INSTANTIATE_TEST_SUITE_P(RoundBlocks, RoundArmLayoutBlockTest, ::testing::Range(0, 2));


// Crowded layouts recalculated in full in the designers' eight drawings: the same figures, warnings,
// refusals, quantities and fastest paths in each. Of the pair drawn almost over one another one arm is
// refused as too near the next; every refused arm is named by its own reason on the warning list, the
// others are built with every movement between them given its fastest path or a warning naming it (up to
// the junction's 32 fastest lines, past which the junction is warned).
class CrowdedArmLayoutTest : public DesignerRoundaboutTest, public testing::WithParamInterface<int32_t> {};

TEST_P(CrowdedArmLayoutTest, TheArmDrawnOverAnotherIsNamedAndTheOthersAreBuiltAlikeInEveryDrawing) {
  std::mt19937 random(uint32_t(46051 + GetParam()));
  size_t near = 0;
  const DrawnLayout l = MakeCrowdedLayout(random, near);
  SCOPED_TRACE(testing::Message() << "layout " << GetParam() << " (" << l.arms.size() << " arms, ICD " << l.icd
                                  << (l.bulgedApproaches ? ", bulged" : ", points ") << l.approachPoints << ")");
  const DrawingReport r = InEveryDrawing(l);
  ASSERT_FALSE(r.refused.empty());
  EXPECT_EQ(r.result, kArmGeometryUnusable);
  // The arms of the pair are numbered near + 1 and near + 2 in the order they were added.
  const int32_t first = int32_t(near) + 1, second = first + 1;
  EXPECT_TRUE((r.refused.count(first) && r.refused.at(first) == kTextArmTooNearNext) ||
              (r.refused.count(second) && r.refused.at(second) == kTextArmTooNearNext))
      << "neither arm of the pair is refused as too near";
  for (const auto &[arm, text] : r.refused) {
    EXPECT_NE(text, 0) << "arm " << arm << " refused without its reason";
    EXPECT_EQ(r.warnings.count({text, arm, 0}), 1u) << "arm " << arm << " named with text " << text;
  }
  for (const auto &w : r.warnings) EXPECT_NE(std::get<0>(w), kWarningInvalidArm) << "a refusal without its reason";
  EXPECT_EQ(r.figures.size() + r.refused.size(), l.arms.size());
  // The junction holds 32 fastest lines: with seven arms built (42 movements) the movements past them are
  // left out under the junction's own warning, the 32 lines all kept.
  const size_t movements = r.figures.size() * (r.figures.size() - 1);
  const bool limited = r.warnings.count({kWarningFastestLinesLimited, 0, 0}) == 1;
  EXPECT_EQ(limited, movements > size_t(kJunctionFastestLines)) << movements << " movements";
  size_t named = 0;
  for (const auto &[from, f] : r.figures)
    for (const auto &[to, g] : r.figures)
      if (from != to) named += r.movements.count({from, to}) + r.warnings.count({kWarningFastestLineOutside, from, to});
  if (limited) EXPECT_EQ(r.movements.size(), size_t(kJunctionFastestLines));
  else EXPECT_EQ(named, movements) << "movements built or named";
}

// The same crowded layouts in the first drawing: every vehicle path between two built arms is built or
// refused with a line naming it.
TEST_P(CrowdedArmLayoutTest, EveryVehiclePathBetweenBuiltArmsIsBuiltOrNamed) {
  std::mt19937 random(uint32_t(46051 + GetParam()));
  size_t near = 0;
  const DrawnLayout l = MakeCrowdedLayout(random, near);
  SCOPED_TRACE(testing::Message() << "layout " << GetParam() << " (" << l.arms.size() << " arms, ICD " << l.icd
                                  << (l.bulgedApproaches ? ", bulged" : ", points ") << l.approachPoints << ")");
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  DrawnLayout first0 = l;
  first0.factor = kDesignerDrawings[0].factor;
  Junction *j = Make(first0);
  ASSERT_NE(j, nullptr);
  const double m = 1e6 * first0.factor;
  j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
  EXPECT_EQ(RecalculateJunction(j, 0), kArmGeometryUnusable);
  std::vector<int32_t> built;
  for (JunctionArm *a : Arms(j))
    if (!(a->Flags & kArmLeftOut)) built.push_back(a->ArmIndex);
  EXPECT_EQ(built.size() + CountRefusedArms(j), l.arms.size());
  for (int32_t in : built)
    for (int32_t out : built) {
      if (in == out) continue;
      SCOPED_TRACE(testing::Message() << "vehicle path " << in << " -> " << out);
      sPLine path;
      JunctionPathData q = LinkedDriveRequest(j, in, out, &path);
      RecordedHostText::Lines().clear();
      if (JunctionCalculateVehiclePath(&q) == 1) {
        EXPECT_NE(path.GetFirstVertex(), nullptr);
        EXPECT_TRUE(RecordedHostText::Lines().empty());
        path.Drop();
        continue;
      }
      EXPECT_EQ(path.GetFirstVertex(), nullptr);
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u) << "a failed path says why";
      const std::string line = Utf16ToUtf8(RecordedHostText::Lines()[0]);
      const std::string named = "Vehicle path from arm " + std::to_string(in) + " lane 0 to arm " + std::to_string(out) + " lane 0 refused: ";
      EXPECT_EQ(line.rfind(named, 0), 0u) << line;
    }
  DropJunction(&j);
}

INSTANTIATE_TEST_SUITE_P(Layouts, CrowdedArmLayoutTest, testing::Range(0, 4));

// Busy layouts: the crowded generator's 7 and 8 arms about evenly round the circle, none crowding another
// (an arm whose mouth cannot be used is still refused). Every vehicle path between two built arms is
// built, or refused with a line naming it; a built path ends on its exit arm's lane: outside the inscribed circle, between the exit's offside
// edge and its kerb (the distances to the two, sampled here from the exit's lines, add up to no more
// than the width between them there). Paths into arms on curved approaches were refused as not reaching
// their exit although they ran out along it.
class BusyArmLayoutTest : public ArmLayoutTest, public testing::WithParamInterface<int32_t> {};

TEST_P(BusyArmLayoutTest, EveryVehiclePathEndsOnItsExitLaneOrIsNamed) {
  std::mt19937 random(uint32_t(46051 + GetParam()));
  size_t near = 0;
  DrawnLayout l = MakeCrowdedLayout(random, near, false);
  SCOPED_TRACE(testing::Message() << "layout " << GetParam() << " (" << l.arms.size() << " arms, ICD " << l.icd
                                  << (l.bulgedApproaches ? ", bulged" : ", points ") << l.approachPoints << ")");
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  Junction *j = Make(l);
  ASSERT_NE(j, nullptr);
  const double m = 1e6 * l.factor;
  j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
  const int32_t result = RecalculateJunction(j, 0);
  std::vector<int32_t> arms;
  for (JunctionArm *a : Arms(j))
    if (!(a->Flags & kArmLeftOut)) arms.push_back(a->ArmIndex);
  EXPECT_EQ(result, arms.size() == l.arms.size() ? 1 : kArmGeometryUnusable);
  const sPoint C = j->Location;
  const double R = Rb(j)->InscribedCircleRadius();
  int32_t built = 0;
  for (int32_t in : arms)
    for (int32_t out : arms) {
      if (in == out) continue;
      SCOPED_TRACE(testing::Message() << "vehicle path " << in << " -> " << out);
      sPLine path;
      JunctionPathData q = LinkedDriveRequest(j, in, out, &path);
      RecordedHostText::Lines().clear();
      if (JunctionCalculateVehiclePath(&q) != 1) {
        EXPECT_EQ(path.GetFirstVertex(), nullptr);
        ASSERT_EQ(RecordedHostText::Lines().size(), 1u) << "a failed path says why";
        const std::string line = Utf16ToUtf8(RecordedHostText::Lines()[0]);
        const std::string named = "Vehicle path from arm " + std::to_string(in) + " lane 0 to arm " + std::to_string(out) + " lane 0 refused: ";
        EXPECT_EQ(line.rfind(named, 0), 0u) << line;
        EXPECT_EQ(line.find("does not reach the exit arm"), std::string::npos) << line;
        continue;
      }
      ++built;
      EXPECT_TRUE(RecordedHostText::Lines().empty());
      ASSERT_NE(path.GetLastVertex(), nullptr);
      const sPoint end = path.GetLastVertex()->Point;
      const JunctionArm *exit = FindJunctionArmByIndex(j, out, false);
      const std::vector<sPoint> kerb = SampledPolyline(exit->CalculatedExit.OuterDefinitionLine, 16);
      const std::vector<sPoint> edge = SampledPolyline(exit->CalculatedExit.InnerDefinitionLine, 16);
      const double toKerb = DistanceToPoints(kerb, end), toEdge = DistanceToPoints(edge, end);
      const double width = DistanceToPoints(edge, NearestOnPoints(kerb, end));
      EXPECT_GT(D(end, C), R) << "the path ends inside the circle";
      EXPECT_LE(toKerb + toEdge, width + 0.05 * m)
          << "the path ends " << toKerb / m << " m from the exit kerb and " << toEdge / m << " m from its edge, "
          << width / m << " m apart";
      path.Drop();
    }
  RecordProperty("built", built);
  DropJunction(&j);
}

// Layouts 4 and 7 had paths into arms on curved approaches refused; in 13 and 24 an arm is refused.
INSTANTIATE_TEST_SUITE_P(Layouts, BusyArmLayoutTest, testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 13, 24));

// Whether the point lies inside the polygon (closed from its last point back to its first).
bool InsidePolygon(const std::vector<sPoint> &polygon, const sPoint &p) {
  bool inside = false;
  for (size_t i = 0, k = polygon.size() - 1; i < polygon.size(); k = i++) {
    const sPoint &a = polygon[i], &b = polygon[k];
    if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

// Busy layouts whose arms sit close round the circle, a kerb end of one a few degrees before the next
// arm's splitter island: the nearside edge of a movement's corridor ran from the kerb end along its
// tangent to the ring, across that island, and paths past it or into the next arm were refused as leaving
// the carriageway (ten movements by 0.5 to 0.9 m in the first layout, thirty by up to 2.1 m in the
// second). Every movement is built, and each path, its segments walked every 10 cm, keeps off every
// splitter island where it meets the circle (bounded by the arm's two offside edges and the inscribed
// circle between them) and off the central island, within the 5 cm that chords of the kerbs may take.
class BusyLayoutCarriagewayTest : public ArmLayoutTest, public testing::WithParamInterface<int32_t> {};

TEST_P(BusyLayoutCarriagewayTest, EveryMovementIsBuiltOnTheCarriageway) {
  std::mt19937 random(uint32_t(46051 + GetParam()));
  size_t near = 0;
  const DrawnLayout l = MakeCrowdedLayout(random, near, false);
  SCOPED_TRACE(testing::Message() << "layout " << GetParam() << " (" << l.arms.size() << " arms, ICD " << l.icd << ")");
  Junction *j = Make(l);
  ASSERT_NE(j, nullptr);
  const double m = 1e6 * l.factor;
  j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  const sPoint C = j->Location;
  const double R = Rb(j)->InscribedCircleRadius(), island = Rb(j)->CentreIslandDiameter / 2.0;
  // Each splitter island near the circle: the exit's offside edge in from 10 m beyond the circle, the
  // circle (right-hand traffic: anticlockwise) from the exit's island point to the entry's, and the
  // entry's offside edge back out. (Further out the two edges end at different lengths, and the island's
  // closing side would cut across a lane.)
  const auto NearRing = [&](const sPLine &edge) {
    std::vector<sPoint> points;
    for (const sPoint &p : SampledPolyline(edge, 16))
      if (D(p, C) <= R + 10.0 * m) points.push_back(p);
    return points;
  };
  std::vector<std::vector<sPoint>> islands;
  std::vector<int32_t> arms;
  for (JunctionArm *a : Arms(j)) {
    arms.push_back(a->ArmIndex);
    std::vector<sPoint> outline = NearRing(a->CalculatedExit.InnerDefinitionLine);
    const double from = std::atan2(a->ExitIntersect.IslandIntersect.y - C.y, a->ExitIntersect.IslandIntersect.x - C.x);
    double to = std::atan2(a->EntryIntersect.IslandIntersect.y - C.y, a->EntryIntersect.IslandIntersect.x - C.x);
    if (to < from) to += 2.0 * GEN_PI;
    for (int32_t k = 0; k <= 64; ++k) {
      const double t = from + (to - from) * k / 64.0;
      outline.push_back(sPoint{C.x + R * std::cos(t), C.y + R * std::sin(t), 0.0});
    }
    const std::vector<sPoint> entry = NearRing(a->CalculatedEntry.InnerDefinitionLine);
    outline.insert(outline.end(), entry.rbegin(), entry.rend());
    islands.push_back(outline);
  }
  ASSERT_EQ(arms.size(), l.arms.size());
  for (int32_t in : arms)
    for (int32_t out : arms) {
      if (in == out) continue;
      SCOPED_TRACE(testing::Message() << "vehicle path " << in << " -> " << out);
      sPLine path;
      JunctionPathData q = LinkedDriveRequest(j, in, out, &path);
      ASSERT_EQ(JunctionCalculateVehiclePath(&q), 1);
      const std::vector<sPoint> points = SampledPolyline(path, 16);
      double worst = 0.0;
      sPoint where{};
      for (size_t k = 0; k + 1 < points.size(); ++k) {
        const int32_t steps = std::max(1, int32_t(D(points[k], points[k + 1]) / (0.1 * m)));
        for (int32_t i = 0; i < steps; ++i) {
          const double t = double(i) / steps;
          const sPoint p{points[k].x + t * (points[k + 1].x - points[k].x), points[k].y + t * (points[k + 1].y - points[k].y), 0.0};
          double over = std::max(0.0, island - D(p, C));
          for (const std::vector<sPoint> &outline : islands)
            if (InsidePolygon(outline, p)) over = std::max(over, DistanceToPoints(outline, p));
          if (over > worst) worst = over, where = p;
        }
      }
      EXPECT_LE(worst, 0.05 * m) << "over an island by " << worst / m << " m at " << (where.x - C.x) / m << ", "
                                 << (where.y - C.y) / m;
      path.Drop();
    }
  DropJunction(&j);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BusyLayoutCarriagewayTest, testing::Values(0, 21));

// Layouts of both generators recalculated in full in the designers' eight drawings: every figure (entry
// width, angle, flare length, give-way line, R1 to R5), quantity, warning and fastest path the same in
// each, one layout and half of the drawings per case.
class DesignerDrawingsLayoutTest : public DesignerRoundaboutTest,
                                   public testing::WithParamInterface<std::tuple<int32_t, int32_t>> {};

TEST_P(DesignerDrawingsLayoutTest, EveryFigureIsTheSameInTheEightDrawings) {
  const auto [layout, half] = GetParam();
  std::mt19937 random(uint32_t(91730 + layout / 2));
  const DrawnLayout l = layout % 2 ? MakeRoundLayout(random) : MakeDrawnLayout(random);
  SCOPED_TRACE(testing::Message() << (layout % 2 ? "round layout " : "layout ") << layout / 2 << " ("
                                  << l.arms.size() << " arms, ICD " << l.icd << "), drawings half " << half);
  const DrawingReport r = InEveryDrawing(l, 0, nullptr, half);
  for (const auto &[arm, text] : r.refused) EXPECT_EQ(r.warnings.count({text ? text : kWarningInvalidArm, arm, 0}), 1u) << arm;
  EXPECT_EQ(r.figures.size() + r.refused.size(), l.arms.size());
}

INSTANTIATE_TEST_SUITE_P(Layouts, DesignerDrawingsLayoutTest, testing::Combine(testing::Range(0, 8), testing::Values(1, 2)));

}  // namespace
