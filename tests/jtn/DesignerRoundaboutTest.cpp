// Roundabouts typed in as designers type them (round lengths, arms at whole and right angles, symmetric
// layouts, arms almost over one another, large circles with few arms), recalculated in full in eight
// drawings: metres at the origin; millimetres; feet; metres turned 157.3 degrees and moved (6.1e5,
// -2.9e5) m; millimetres turned -101.7 degrees and moved (-2.6e6, 4.4e5) m; mirrored for left-hand
// traffic and turned 63.1 degrees; feet turned 12.9 degrees and moved (1.9e6, 2.2e6) m; micrometres
// (a million units to the metre). Every figure is
// the same in each drawing; an arm that cannot be used is named while the others are built; every
// movement of a large roundabout gets its fastest path.
#include "tests/jtn/ArmLayoutFixture.h"

#include "jtn/JTN_FastestPath.h"
#include "jtn/JTN_Quantities.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinString.h"
#include "tests/common/RecordedHostText.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

double D(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The distance from the point to the polyline's chords.
double DistanceToChords(const sPLine &line, const sPoint &p) {
  double best = -1.0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &a = v->Point, &b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    const double d = std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
    if (best < 0.0 || d < best) best = d;
  }
  return best;
}

// The vertex of the polyline nearest to the point.
const sPLineVertex *NearestVertexTo(const sPLine &line, const sPoint &p) {
  const sPLineVertex *best = nullptr;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
    if (!best || D(v->Point, p) < D(best->Point, p)) best = v;
  return best;
}

double ChordLengthTo(const sPLine &line, const sPLineVertex *to) {
  double along = 0.0;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v != to && v->Next; v = v->Next)
    along += D(v->Point, v->Next->Point);
  return along;
}

class DesignerArmRefusalTest : public DesignerRoundaboutTest {};
class DesignerFastestPathTest : public DesignerRoundaboutTest {};
class DesignerVehiclePathTest : public DesignerRoundaboutTest {};

// An arm with an additional lane of a round length: the lane reaches full width at the first vertex of
// the offside edge its length back from the island vertex, where the outer line comes nearest that
// vertex, and its taper starts at the first vertex the taper's length further back, the road's width
// beside it; the flare length, entry figures, give-way lines and path radii are the same in each
// drawing. Four radial arms at right angles round a 41.3 m circle, the first with a lane whose length is
// or is not a whole number of the edge's steps; and four arms round a 35 m circle whose second arm has
// tighter kerbs, its edge bending by a hair at the full-width vertex, so that the point of the outer line
// there has a nearest place on the edge on either side of the vertex, a centimetre before it and after it.
struct AdditionalLaneCase {
  const char *name;
  double icd;
  std::vector<double> bearings;
  size_t arm;
  double entryRadius, exitRadius, lane, taper;
};

void PrintTo(const AdditionalLaneCase &c, std::ostream *os) { *os << c.name; }

class RoundAdditionalLaneTest : public DesignerRoundaboutTest, public testing::WithParamInterface<AdditionalLaneCase> {};

TEST_P(RoundAdditionalLaneTest, TheLaneReachesFullWidthItsLengthBackInEveryDrawing) {
  const AdditionalLaneCase &c = GetParam();
  SCOPED_TRACE(c.name);
  DrawnLayout l = Radial(c.icd, c.bearings);
  DrawnArm &laned = l.arms[c.arm];
  laned.entryRadius = c.entryRadius;
  laned.exitRadius = c.exitRadius;
  laned.additionalLane = c.lane;
  laned.taper = c.taper;
  const double road = laned.approachLanes * laned.laneWidth;
  const int32_t index = int32_t(c.arm) + 1;
  const DrawingReport r = InEveryDrawing(l, 0, [&c, road, index](Junction *j, JunctionArm *a, double m) {
    if (a->ArmIndex != index) return;
    JunctionArmIntersect &e = a->EntryIntersect;
    ASSERT_EQ(e.AdditionalLanes, 1);
    ASSERT_NE(e.IslandVertex, nullptr);
    const sPLine &edge = a->CalculatedEntry.ExtendedInnerLine;
    // Walked back along the edge's chords from the island vertex: the lane's full width at the first vertex
    // the lane's length reaches, the taper's start at the first vertex the taper's length reaches from
    // there (a length met to the last few digits is reached).
    const sPLineVertex *full = nullptr, *start = nullptr;
    double along = 0.0, fullAlong = 0.0;
    for (const sPLineVertex *v = e.IslandVertex; v && v->Prev; v = v->Prev) {
      along += D(v->Point, v->Prev->Point) / m;
      if (!full && along >= c.lane * (1.0 - 1e-9)) {
        full = v->Prev;
        fullAlong = along;
      } else if (full && along - fullAlong >= c.taper * (1.0 - 1e-9)) {
        start = v->Prev;
        break;
      }
    }
    ASSERT_NE(full, nullptr);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(NearestVertexTo(edge, e.AdditionalLanePoint), full) << "where the lane reaches full width";
    EXPECT_LT(DistanceToChords(a->CalculatedEntry.OuterDefinitionLine, e.AdditionalLanePoint) / m, 1e-6) << "on the outer line";
    // Square to the edge there: on the bisector of the edge's two chords at the vertex, as far from the
    // line of each.
    ASSERT_TRUE(full->Prev && full->Next);
    auto fromLine = [&](const sPoint &a, const sPoint &b) {
      return std::fabs((b.x - a.x) * (e.AdditionalLanePoint.y - a.y) - (b.y - a.y) * (e.AdditionalLanePoint.x - a.x)) / D(a, b) / m;
    };
    EXPECT_NEAR(fromLine(full->Prev->Point, full->Point), fromLine(full->Point, full->Next->Point), 1e-6)
        << "square to the edge at the full-width vertex";
    EXPECT_EQ(NearestVertexTo(edge, e.TaperLanePoint), start) << "where the taper starts";
    EXPECT_NEAR(D(e.TaperLanePoint, start->Point) / m, road, 1e-6) << "the road's width beside the taper's start";
    // The taper's grip dragged: the length along the edge out from the full-width vertex to the dragged
    // point's place on it; nothing on the circle's side of that vertex.
    const double taper = along - fullAlong;
    const sPoint beside = start->Next->Point, mid{(start->Point.x + beside.x) / 2.0, (start->Point.y + beside.y) / 2.0, 0.0};
    const struct {
      const char *name;
      sPoint drag;
      double expected;
    } drags[] = {{"to the taper's start", start->Point, taper},
                 {"midway along the next chord in", mid, taper - D(start->Point, beside) / m / 2.0},
                 {"to the full-width vertex", full->Point, 0.0},
                 {"towards the circle", full->Next->Point, 0.0}};
    for (const auto &d : drags) {
      double length = -1.0;
      ASSERT_EQ(MoveArmTaperLaneGrip(j, &e, &length, &a->CalculatedEntry.InnerDefinitionLine, &d.drag), 1) << d.name;
      EXPECT_NEAR(length / m, d.expected, 1e-6) << d.name;
    }
  });
  EXPECT_EQ(r.result, 1);
  ASSERT_EQ(r.figures.size(), 4u);
  EXPECT_GT(r.figures.at(index)[4], 0.0) << "a flare length";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RoundAdditionalLaneTest,
    testing::Values(AdditionalLaneCase{"30 m", 41.3, {0.0, 90.0, 180.0, 270.0}, 0, 20.0, 30.0, 30.0, 15.0},
                    AdditionalLaneCase{"27 m", 41.3, {0.0, 90.0, 180.0, 270.0}, 0, 20.0, 30.0, 27.0, 15.0},
                    AdditionalLaneCase{"31.3 m", 41.3, {0.0, 90.0, 180.0, 270.0}, 0, 20.0, 30.0, 31.3, 15.0},
                    AdditionalLaneCase{"24.75 m", 41.3, {0.0, 90.0, 180.0, 270.0}, 0, 20.0, 30.0, 24.75, 15.0},
                    AdditionalLaneCase{"20 m on tighter kerbs", 35.0, {329.0, 59.0, 149.0, 239.0}, 1, 15.0, 25.0, 20.0, 15.0}));

// An arm drawn almost over its neighbour (their alignments meeting the circle within a metre, or a
// degree apart) is refused with the text that says it is too near the next one, on the warning list
// under its own number; the pass answers the failure, and the other three arms are still built with
// every movement between them.
TEST_F(DesignerArmRefusalTest, AnArmDrawnAlmostOverAnotherIsNamedAndTheOthersBuilt) {
  struct Case {
    const char *name;
    double bearing, offset;
  } cases[] = {{"0.5 m apart", 130.0, -0.2}, {"0.9 m apart", 130.0, -0.6}, {"1.3 m apart", 130.0, -1.0},
               {"a degree apart", 131.0, 0.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DrawnLayout l = Radial(39.6, {10.0, 130.0, c.bearing, 250.0});
    l.arms[1].offset = 0.3;
    l.arms[2].offset = c.offset;
    const DrawingReport r = InEveryDrawing(l);
    EXPECT_EQ(r.result, kArmGeometryUnusable);
    ASSERT_EQ(r.refused.size(), 1u);
    const auto [arm, text] = *r.refused.begin();
    EXPECT_EQ(text, kTextArmTooNearNext);
    EXPECT_EQ(r.warnings.count({kTextArmTooNearNext, arm, 0}), 1u);
    for (const auto &w : r.warnings) EXPECT_NE(std::get<0>(w), kWarningInvalidArm) << "a refusal without its reason";
    EXPECT_EQ(r.figures.size(), 3u);
    std::vector<int32_t> built;
    for (const auto &[a, figures] : r.figures) built.push_back(a);
    for (int32_t from : built)
      for (int32_t to : built)
        if (from != to)
          EXPECT_TRUE(r.movements.count({from, to}) || r.warnings.count({kWarningFastestLineOutside, from, to}))
              << from << " -> " << to;
  }
}

// An arm refused for crowding its neighbour stops nothing else: the three arms that take part are built
// with every movement between them, while the refused arm keeps its warning and the pass its answer.
TEST_F(DesignerArmRefusalTest, ARefusedArmLeavesTheOtherArmsAndTheirMovementsBuilt) {
  const DrawingReport r = InEveryDrawing(Radial(40.5, {30.0, 120.0, 128.0, 250.0}));
  EXPECT_EQ(r.result, kArmGeometryUnusable);
  ASSERT_EQ(r.refused.size(), 1u);
  EXPECT_EQ(r.refused.begin()->second, kTextArmTooNearNext);
  EXPECT_EQ(r.warnings.count({kTextArmTooNearNext, r.refused.begin()->first, 0}), 1u);
  EXPECT_EQ(r.figures.size(), 3u);
  EXPECT_EQ(r.movements.size(), 6u);
  for (const auto &[movement, radius] : r.movements) EXPECT_GT(radius, 0.0) << movement.first << " -> " << movement.second;
}

// An arm drawn 75 to 86 degrees from its radial comes nearest the centre inside its drawn part, 6 m
// past where it meets the circle. Added without a picked blend point, it blends where its drawn approach
// crosses the circle of four times the inscribed radius and kerb offset (80 m), not on the lead-out
// beyond its drawn end; the arm it would then have met the circle beside was refused as too near it in
// some drawings and not in others. In every drawing the four arms are built.
class SkewedArmTest : public DesignerRoundaboutTest, public testing::WithParamInterface<double> {};

TEST_P(SkewedArmTest, BlendsOnItsDrawnApproachInEveryDrawing) {
  const double skew = GetParam(), icd = 40.0, R = icd / 2.0 - 0.5, snap = 4.0 * (R + 0.5);
  DrawnLayout l = Radial(icd, {0.0, 90.0, 180.0, 270.0});
  l.arms[1].skew = skew;
  // Along the drawn line from where it meets the circle (inwards positive): its far end 160 m back, and
  // its crossing with the snap circle on that side.
  const double s = skew * kDegree, back = R * std::cos(s) - std::sqrt(snap * snap - std::pow(R * std::sin(s), 2.0));
  const double farRadius = std::hypot(R + 160.0 * std::cos(s), 160.0 * std::sin(s));
  const DrawingReport r = InEveryDrawing(l, 0, [&](Junction *j, JunctionArm *a, double m) {
    if (a->ArmIndex != 2) return;
    EXPECT_NEAR(D(a->BlendPoint, j->Location) / m, snap, 1e-6);
    const sPLineVertex *far = nullptr;
    for (const sPLineVertex *v = a->Alignment.GetFirstVertex(); v; v = v->Next)
      if (std::fabs(D(v->Point, j->Location) / m - farRadius) < 1e-6) far = v;
    ASSERT_NE(far, nullptr) << "the drawn far end";
    EXPECT_NEAR(D(a->BlendPoint, far->Point) / m, back + 160.0, 1e-6) << "on the drawn approach";
  });
  EXPECT_EQ(r.result, 1);
  EXPECT_TRUE(r.refused.empty());
  EXPECT_EQ(r.figures.size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Skews, SkewedArmTest, testing::Values(75.0, 78.5, 85.5));

// A movement asked of the module: its answer, the path's points and the lines the user is shown.
struct AskedMovement {
  int32_t result = 0;
  size_t points = 0;
  std::vector<std::string> lines;
};

AskedMovement AskMovement(Junction *j, int32_t in, int32_t out, bool withOutput = true) {
  AskedMovement asked;
  sPLine path;
  JunctionPathData q = LinkedDriveRequest(j, in, out, withOutput ? &path : nullptr);
  RecordedHostText::Lines().clear();
  asked.result = JunctionCalculateVehiclePath(&q);
  for (const sPLineVertex *v = path.GetFirstVertex(); v; v = v->Next) ++asked.points;
  for (const std::u16string &line : RecordedHostText::Lines()) asked.lines.push_back(Utf16ToUtf8(line));
  path.Drop();
  return asked;
}

std::string Refusal(int32_t in, int32_t out, const std::string &why) {
  return "Vehicle path from arm " + std::to_string(in) + " lane 0 to arm " + std::to_string(out) + " lane 0 refused: " + why;
}

// While an arm is refused (crowding its neighbour, and so out of the arm table; or with an entry mouth
// that cannot be used, and so still in it), every vehicle path between two arms that take part is built,
// without a word, and every path into or out of the refused arm is refused with a line naming it. The
// paths between built arms were refused as a whole. The exit kerb of the arm after the unusable entry was
// joined to that entry's kerb, so that its mouth point lay 12 m outside the circle and the paths into it,
// though they ran out along it, were refused as not reaching it. That kerb (of the arm `carried`) is
// carried round as past an arm without an entry, to the inscribed circle, and those paths are built too
// (unreached: an arm whose paths in are still refused).
TEST_F(DesignerArmRefusalTest, VehiclePathsBetweenBuiltArmsAreBuiltWhileAnArmIsRefused) {
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  struct Case {
    const char *name;
    DrawnLayout layout;
    int32_t refused, unreached, carried;
  };
  const DrawnLayout eight = EightArms();
  const Case cases[] = {{"an arm crowding the next", Radial(40.5, {30.0, 120.0, 128.0, 250.0}), 2, 0, 0},
                        {"an entry mouth that cannot be used", eight, 2, 0, 3}};
  for (const Case &c : cases)
    for (const DesignerDrawing &drawing : {kDesignerDrawings[0], kDesignerDrawings[4]}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << drawing.name);
      const DrawnLayout l = InDrawing(c.layout, drawing);
      const double m = 1e6 * l.factor;
      Junction *j = Make(l);
      ASSERT_NE(j, nullptr);
      j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
      ASSERT_EQ(RecalculateJunction(j, 0), kArmGeometryUnusable);
      ASSERT_EQ(CountRefusedArms(j), 1u);
      ASSERT_TRUE(FindJunctionArmByIndex(j, c.refused, false)->Flags & kArmLeftOut);
      if (c.carried) {
        // The kerb's nearest point to the centre, its arcs sampled: on the inscribed circle, to the chords
        // of its arcs (it lay 12 m outside).
        const JunctionArm *a = FindJunctionArmByIndex(j, c.carried, false);
        double nearest = 1e300;
        for (const sPoint &p : SampledPolyline(a->CalculatedExit.OuterDefinitionLine, 16))
          nearest = std::min(nearest, D(p, j->Location));
        EXPECT_NEAR(nearest / m, static_cast<JunctionRoundabout *>(j)->InscribedCircleRadius() / m, 0.05);
      }
      const int32_t n = int32_t(l.arms.size());
      for (int32_t in = 1; in <= n; ++in)
        for (int32_t out = 1; out <= n; ++out) {
          if (in == out) continue;
          SCOPED_TRACE(testing::Message() << in << " -> " << out);
          const AskedMovement asked = AskMovement(j, in, out);
          if (in == c.refused || out == c.refused) {
            EXPECT_EQ(asked.result, -1);
            EXPECT_EQ(asked.points, 0u);
            EXPECT_EQ(asked.lines, std::vector<std::string>{Refusal(in, out, "arm " + std::to_string(c.refused) + " cannot be used")});
            continue;
          }
          if (out == c.unreached) {
            EXPECT_EQ(asked.result, -1);
            EXPECT_EQ(asked.lines, std::vector<std::string>{Refusal(in, out, "the path does not reach the exit arm")});
            continue;
          }
          EXPECT_EQ(asked.result, 1);
          EXPECT_GT(asked.points, 1u);
          EXPECT_EQ(asked.lines, std::vector<std::string>{});
        }
      DropJunction(&j);
    }
}

// A movement the roundabout cannot give is refused with a line that names the movement and, where an
// arm is at fault, the arm: an arm with no entry, one with no exit, an arm number the roundabout does not
// have, no junction, no polyline for the path. The movements the two one-way arms still allow are built.
// Each of these answered -1 without a word.
TEST_F(DesignerArmRefusalTest, EveryRefusedMovementNamesItsReason) {
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  Junction *j = Make(Radial(40.0, {0.0, 90.0, 180.0, 270.0}));
  ASSERT_NE(j, nullptr);
  const double m = 1e6 * j->HostData.DBUnitToDwgDistanceFactor;
  j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
  FindJunctionArmByIndex(j, 2, false)->Flags |= ARM_NoEntry;
  FindJunctionArmByIndex(j, 3, false)->Flags |= ARM_NoExit;
  ASSERT_EQ(RecalculateJunction(j, 0), 1);
  struct Case {
    int32_t in, out;
    bool junction, output;
    int32_t result;
    std::vector<std::string> lines;
  } cases[] = {
      {2, 1, true, true, -1, {Refusal(2, 1, "arm 2 has no entry")}},
      {1, 3, true, true, -1, {Refusal(1, 3, "arm 3 has no exit")}},
      {2, 3, true, true, -1, {Refusal(2, 3, "arm 2 has no entry")}},
      {9, 1, true, true, -1, {Refusal(9, 1, "the roundabout has no arm 9")}},
      {1, 9, true, true, -1, {Refusal(1, 9, "the roundabout has no arm 9")}},
      {1, 2, false, true, -1, {Refusal(1, 2, "the junction is not a roundabout")}},
      {1, 2, true, false, -1, {Refusal(1, 2, "no polyline was given for the path")}},
      {1, 2, true, true, 1, {}},
      {3, 1, true, true, 1, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out);
    const AskedMovement asked = AskMovement(c.junction ? j : nullptr, c.in, c.out, c.output);
    EXPECT_EQ(asked.result, c.result);
    EXPECT_EQ(asked.points > 1, c.result == 1);
    EXPECT_EQ(asked.lines, c.lines);
  }
  DropJunction(&j);
}

// Large roundabouts with three arms far apart: every movement gets its fastest path, each clear of the
// central island, with the same smallest radius in every drawing.
TEST_F(DesignerFastestPathTest, EveryMovementOfALargeRoundaboutWithFewArmsHasItsFastestPath) {
  struct Case {
    const char *name;
    DrawnLayout layout;
  };
  DrawnLayout two = Radial(100.0, {7.0, 127.0, 247.0});
  two.circulatoryLanes = {5.0, 5.0};
  for (DrawnArm &a : two.arms) a.entryLanes = a.approachLanes = a.exitLanes = 2, a.entryRadius = 15.0, a.exitRadius = 25.0;
  const Case cases[] = {{"ICD 100 m, two lanes", two}, {"ICD 90 m, one lane", Radial(90.0, {0.0, 110.0, 250.0})}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const DrawingReport r = InEveryDrawing(c.layout);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.movements.size(), 6u);
    for (const auto &w : r.warnings)
      EXPECT_NE(std::get<0>(w), kWarningFastestLineOutside) << std::get<1>(w) << " -> " << std::get<2>(w);
  }
}

// An eight-arm roundabout as a designer lays one out (arms skewed from their radials and beside them,
// curved approaches, one additional lane, splitter islands): the same entry angles, flare lengths,
// give-way lines and path radii in every drawing. The eighth arm's additional lane starts where the point
// of its kerb nearest the lane's full-width point lies; the kerb bends towards that point there, with a
// foot on either side of a vertex as near but for rounding, and the entry radius R of that arm was 33.37 m
// in some drawings and 32.94 m in others.
// Drawn with each curved approach as 24 and as 30 points, half of the drawings per case.
class EightArmLayoutTest : public DesignerRoundaboutTest,
                           public testing::WithParamInterface<std::tuple<int32_t, int32_t>> {};

TEST_P(EightArmLayoutTest, GivesTheSameFiguresInEveryDrawing) {
  DrawnLayout l = EightArms();
  l.approachPoints = std::get<0>(GetParam());
  const DrawingReport r = InEveryDrawing(l, 0, nullptr, std::get<1>(GetParam()));
  // Drawn this way the second arm's entry mouth cannot be used: it is named, and the others are built.
  EXPECT_EQ(r.result, kArmGeometryUnusable);
  EXPECT_EQ(r.refused, (std::map<int32_t, int32_t>{{2, kTextArmEntryMouthUnusable}}));
  EXPECT_EQ(r.warnings.count({kTextArmEntryMouthUnusable, 2, 0}), 1u);
  EXPECT_EQ(r.figures.size(), 7u);
}

INSTANTIATE_TEST_SUITE_P(ApproachPoints, EightArmLayoutTest, testing::Combine(testing::Values(24, 30), testing::Values(1, 2)));

// A seven-arm roundabout with curved approaches drawn as one arc segment each, additional lanes and
// splitter islands: every vehicle path between two arms is either built or refused with a line that says
// why, naming the movement; none fails without a word.
TEST_F(DesignerVehiclePathTest, EveryFailedVehiclePathSaysWhy) {
  GVSlot(block(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
  DrawnLayout l;
  l.icd = 56.2;
  l.circulatoryLanes = {5.0, 5.0};
  l.bulgedApproaches = l.splitterIslands = true;
  AddTypedArms(l,
               {{155.59, 2, 1, -2.97, 0.0, 18.0, -601.7},
                {213.58, 1, 1, 4.73, 0.0, -7.98, 374.6},
                {256.89, 1, 1, 0.47, 0.0, -3.35, -280.0},
                {302.31, 2, 1, -0.23, 31.6, 18.41, 0.0},
                {353.78, 2, 1, 3.16, 44.1, -14.79, 0.0},
                {45.71, 1, 1, -3.87, 0.0, 16.83, 0.0},
                {101.19, 2, 1, 4.35, 0.0, -2.16, -322.0}},
               11.9, 32.5);
  int32_t failed = 0;
  for (const DesignerDrawing &drawing : {kDesignerDrawings[0], kDesignerDrawings[4]}) {
    SCOPED_TRACE(drawing.name);
    const DrawnLayout placed = InDrawing(l, drawing);
    const double m = 1e6 * placed.factor;
    Junction *j = Make(placed);
    ASSERT_NE(j, nullptr);
    j->VehiclePathSettings = JunctionVehiclePathSettings{20.0 * m, 20.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 1.0 * m, 20.0 * m, 0};
    ASSERT_EQ(RecalculateJunction(j, 0), 1);
    for (int32_t in = 1; in <= 7; ++in)
      for (int32_t out = 1; out <= 7; ++out) {
        if (in == out) continue;
        SCOPED_TRACE(testing::Message() << in << " -> " << out);
        sPLine path;
        JunctionPathData q = LinkedDriveRequest(j, in, out, &path);
        RecordedHostText::Lines().clear();
        const int32_t result = JunctionCalculateVehiclePath(&q);
        if (result == 1) {
          EXPECT_TRUE(RecordedHostText::Lines().empty());
          path.Drop();
          continue;
        }
        ++failed;
        EXPECT_EQ(path.GetFirstVertex(), nullptr);
        ASSERT_EQ(RecordedHostText::Lines().size(), 1u) << "a failed path says why";
        const std::string line = Utf16ToUtf8(RecordedHostText::Lines()[0]);
        const std::string named = "Vehicle path from arm " + std::to_string(in) + " lane 0 to arm " + std::to_string(out) +
                                  " lane 0 refused: ";
        EXPECT_EQ(line.rfind(named, 0), 0u) << line;
      }
    DropJunction(&j);
  }
  RecordProperty("failed", failed);
}

// A four-arm layout with every blend point picked on its alignment 180 m from the centre (beyond the
// circle inside which a pick is moved out): the figures are the same in every drawing, with every movement
// built. The fastest paths from the third arm started up to 8 micrometres apart in the drawings moved far
// out, and that arm's R1 (210.93 m) differed by 7e-6 of itself: the constraint lines of those paths start
// at a corner of the offset kerb where two of its chords turn by a thousandth of a radian, and the corner
// met as the crossing of the offset chords slid along the kerb by a thousand times the kerb's rounding.
// The same layout without picks, and with splitter islands and the curved approach drawn as one arc
// segment, once gave the last arm an R1 of 104.304 m in metres and 104.347 m in the other drawings.
struct PickedLayout {
  const char *name;
  double pick;
  bool islandsAndArc;
};

class PickedBlendPointLayoutTest : public DesignerRoundaboutTest,
                                   public testing::WithParamInterface<std::tuple<PickedLayout, int32_t>> {};

TEST_P(PickedBlendPointLayoutTest, GiveTheSameFiguresInEveryDrawing) {
  DrawnLayout l;
  l.icd = 62.4;
  l.circulatoryLanes = {5.0, 5.0};
  const PickedLayout &picked = std::get<0>(GetParam());
  SCOPED_TRACE(picked.name);
  l.splitterIslands = l.bulgedApproaches = picked.islandsAndArc;
  struct Arm {
    double bearing;
    int32_t in, out;
    double offset, lane, skew, approach;
  } arms[] = {{356.39, 2, 1, 0.0, 0.0, -3.8, -405.9}, {88.32, 2, 1, 3.65, 0.0, -11.98, 0.0},
              {163.15, 2, 1, -4.96, 0.0, -9.39, 0.0}, {251.07, 1, 1, -0.88, 22.0, -18.51, 0.0}};
  for (const Arm &a : arms) {
    DrawnArm d{a.bearing, a.offset, a.skew, a.approach, a.in, a.in, a.out};
    d.entryRadius = 20.0;
    d.exitRadius = 15.7;
    d.additionalLane = a.lane;
    d.blendPick = picked.pick;
    l.arms.push_back(d);
  }
  const DrawingReport r = InEveryDrawing(l, 0, nullptr, std::get<1>(GetParam()));
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.figures.size(), 4u);
  EXPECT_EQ(r.movements.size(), 12u);
}

// Each layout with half of the drawings per case.
INSTANTIATE_TEST_SUITE_P(Picks, PickedBlendPointLayoutTest,
                         testing::Combine(testing::Values(PickedLayout{"picked 180 m out", 180.0, false},
                                                          PickedLayout{"none picked", 0.0, false},
                                                          PickedLayout{"picked, with islands and one-arc approach", 180.0, true},
                                                          PickedLayout{"none picked, with islands and one-arc approach", 0.0, true}),
                                          testing::Values(1, 2)));

}  // namespace

