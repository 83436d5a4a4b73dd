// The quantities of a roundabout against references worked out here: closed-form circle and annulus areas
// for a roundabout without arms, a shoelace sum over a finely sampled outline for the kerb lines of
// the arms (turned, far from the origin, with arms left out of the outline, mirrored for left-hand
// traffic), the list on the host text channel with and without unit rates, the table readers and the
// report's guard against starting itself again.
#include "tests/common/RecordedHostText.h"
#include "tests/jtn/JunctionFixture.h"

#include "jtn/JTN_Quantities.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;

class QuantitiesTest : public JunctionTest {
 protected:
  void SetUp() override {
    JunctionTest::SetUp();
    GVSlot(gGlobals, SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
  }
  void TearDown() override {
    for (JunctionRoundabout *r : made_)
      for (JunctionArmSurfaceConstruction &slot : r->SurfaceConstruction.Arms) {
        slot.ArmConstructionOuterKerbLine.Drop();
        for (sPLine &line : slot.ArmConstructionSplitterIslandKerbLine) line.Drop();
        for (sPLine &line : slot.ArmConstructionSlipLaneIslandKerbLine) line.Drop();
      }
    for (uint32_t id : {100u, 200u, 401u}) FindJunctionQuantity(id)->Rate = 0;
    SetJunctionQuantitySurfaceBuild(nullptr);
    JunctionTest::TearDown();
  }

  // A metre drawing (factor 1e-6): one database unit is one metre.
  JunctionRoundabout *Metres(RoundaboutPlan plan) {
    plan.factor = 1e-6;
    JunctionRoundabout *r = NewRoundabout(plan);
    made_.push_back(r);
    return r;
  }

  static RoundaboutPlan Plain() {
    RoundaboutPlan plan;
    plan.islandDiameter = 30.0;
    plan.apron = 2.0;
    plan.insideOffset = 0.0;
    plan.laneWidths = {5.0};
    plan.curbOffset = 0.5;
    return plan;
  }

  static std::vector<std::string> Listed() {
    std::vector<std::string> lines;
    for (const std::u16string &line : RecordedHostText::Lines()) lines.emplace_back(line.begin(), line.end());
    return lines;
  }

  std::vector<JunctionRoundabout *> made_;
};

sPoint At(const sPoint &centre, double radius, double angle) {
  return sPoint{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle), 0.0};
}

// Shoelace area of a polygon.
double Shoelace(const std::vector<sPoint> &p) {
  double twice = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const sPoint &a = p[i], &b = p[(i + 1) % p.size()];
    twice += (a.x - p[0].x) * (b.y - p[0].y) - (b.x - p[0].x) * (a.y - p[0].y);
  }
  return std::fabs(twice) / 2.0;
}

TEST_F(QuantitiesTest, ARoundaboutWithoutArmsListsItsCirclesAndRings) {
  JunctionRoundabout *r = Metres(Plain());
  ASSERT_EQ(ListJunction(r), 1);
  const std::vector<std::string> expected{
      "Area of Roundel Island = 706.858",       // pi 15^2
      "Length of Roundel Island Curb = 94.248",  // 2 pi 15
      "Area of Roundel Apron = 201.062",        // pi (17^2 - 15^2)
      "Length of Roundel Apron Curb = 106.814",  // 2 pi 17
      "Area of Arm Islands = 0.000",
      "Length of Arm Island Curbs = 0.000",
      "Area of Arm Offside = 0.000",
      "Length of Armg Offide Curbs = 0.000",
      "Area of Blacktop = 682.511",             // pi (22.5^2 - 17^2)
      "Length of Nearside Curbs = 141.372",     // 2 pi 22.5
      "Total Area = 1590.431",                  // pi 22.5^2
      "Extended Total Area = 1809.557",         // pi 24^2
      "Average Change in Elevation = 0.000",
  };
  EXPECT_EQ(Listed(), expected);
  EXPECT_NEAR(GetJunctionQuantity(r, 400, 10), kPi * 22.5 * 22.5, 1e-9);

  // An apron of half a millimetre is none; the inscribed circle shrinks with it.
  RoundaboutPlan plan = Plain();
  plan.apron = 0.0005;
  JunctionRoundabout *narrow = Metres(plan);
  RecordedHostText::Lines().clear();
  ASSERT_EQ(ListJunction(narrow), 1);
  const std::vector<std::string> lines = Listed();
  ASSERT_EQ(lines.size(), 13u);
  EXPECT_EQ(lines[2], "Area of Roundel Apron = 0.000");
  EXPECT_EQ(lines[3], "Length of Roundel Apron Curb = 0.000");
  const double outer = 15.0 + 0.0005 + 5.0 + 0.5;
  EXPECT_NEAR(GetJunctionQuantity(narrow, 300, 10), kPi * outer * outer - kPi * 15.0 * 15.0, 1e-9);
  EXPECT_NEAR(GetJunctionQuantity(narrow, 401, 11), kPi * (outer + 1.5) * (outer + 1.5), 1e-9);
}

TEST_F(QuantitiesTest, UnitRatesGiveCostsAndATotal) {
  JunctionRoundabout *r = Metres(Plain());
  FindJunctionQuantity(100)->Rate = 2;
  ASSERT_EQ(ReportJunctionQuantities(r), 1);
  std::vector<std::string> lines = Listed();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "Area of Roundel Island = 706.858 estimated cost = 1413.72");
  EXPECT_EQ(lines[1], "Length of Roundel Island Curb = 94.248");
  EXPECT_EQ(lines[13], "Total estimated cost = 1413.72");

  FindJunctionQuantity(401)->Rate = 3;
  RecordedHostText::Lines().clear();
  ASSERT_EQ(ReportJunctionQuantities(r), 1);
  lines = Listed();
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[11], "Extended Total Area = 1809.557 estimated cost = 5428.67");
  EXPECT_EQ(lines[13], "Total estimated cost = 6842.39");
  EXPECT_NEAR(GetJunctionQuantity(r, 401, 30), 3.0 * kPi * 24.0 * 24.0, 1e-9);
  EXPECT_EQ(GetJunctionQuantity(r, 401, 20), 3.0);
}

TEST_F(QuantitiesTest, TheListMeasuresTheRoundaboutItLists) {
  JunctionRoundabout *a = Metres(Plain());
  RoundaboutPlan other = Plain();
  other.islandDiameter = 40.0;
  JunctionRoundabout *b = Metres(other);
  ASSERT_EQ(CalculateRoundaboutQuantities(b), 1);
  EXPECT_NEAR(GetJunctionQuantity(a, 100, 10), kPi * 400.0, 1e-9);  // the table holds b
  ASSERT_EQ(ListJunction(a), 1);
  ASSERT_FALSE(Listed().empty());
  EXPECT_EQ(Listed()[0], "Area of Roundel Island = 706.858");

  // An intersection has no quantities to list; no junction or another kind is refused.
  a->Type = JUNCTION_Intersection;
  RecordedHostText::Lines().clear();
  EXPECT_EQ(ListJunction(a), 1);
  EXPECT_TRUE(Listed().empty());
  EXPECT_EQ(CalculateRoundaboutQuantities(a), -1);
  EXPECT_EQ(OuterKerbArea(a, 0.0), 0.0);
  EXPECT_EQ(ListJunction(nullptr), -1);
  EXPECT_EQ(CalculateJunctionQuantities(nullptr), -1);
}

TEST_F(QuantitiesTest, TableReadersLabelsAndKinds) {
  JunctionRoundabout *r = Metres(Plain());
  ASSERT_EQ(CalculateRoundaboutQuantities(r), 1);
  FindJunctionQuantity(200)->Rate = 7;
  const struct {
    uint32_t id;
    int32_t kind;
    double value;
  } reads[] = {{101, 10, 30.0 * kPi}, {101, 11, 30.0 * kPi}, {200, 20, 7.0}, {200, 30, 0.0},
               {100, 20, 0.0},        {100, 12, 0.0},        {100, 0, 0.0},  {999, 10, 0.0}, {0, 10, 0.0}};
  for (const auto &c : reads) EXPECT_NEAR(GetJunctionQuantity(r, c.id, c.kind), c.value, 1e-9) << c.id << " " << c.kind;
  EXPECT_EQ(FindJunctionQuantity(0), nullptr);
  EXPECT_EQ(FindJunctionQuantity(102), nullptr);

  const struct {
    uint32_t id;
    int32_t kind;
    std::u16string label;
  } labels[] = {{100, 2, u"Area of Roundel Island"}, {211, 1, u"Length of Armg Offide Curbs"},
                {401, 2, u"Extended Total Area"},    {501, 3, u"Average Change in Elevation"},
                {999, 0, u"999"},                    {0, 0, u"0"}};
  for (const auto &c : labels) {
    char16_t buffer[64];
    EXPECT_EQ(std::u16string(GetJunctionQuantityLabel(c.id, buffer, 64)), c.label) << c.id;
    EXPECT_EQ(GetJunctionQuantityKind(c.id), c.kind) << c.id;
  }
  // A number takes at most half the buffer; a label is cut to the buffer.
  char16_t small[5];
  EXPECT_EQ(std::u16string(GetJunctionQuantityLabel(12345, small, 5)), u"1");
  EXPECT_EQ(std::u16string(GetJunctionQuantityLabel(100, small, 5)), u"Area");
  EXPECT_EQ(std::u16string(GetJunctionQuantityLabel(100, nullptr, 5)), u"");
}

// The kerb lines of three arms at the given bearings round a centre: from the mouth of an arm out, in to
// the inscribed circle, round it on an arc to the next arm, and out along that arm again.
struct KerbPlan {
  sPoint centre;
  double radius;
  double bearings[3];
  bool clockwise;
};

std::vector<sPoint> KerbLine(const KerbPlan &k, int32_t i, std::vector<sPoint> *samples, double *length) {
  const double s = k.clockwise ? -1.0 : 1.0;
  const double from = k.bearings[i] + s * 0.3, to = k.bearings[(i + 1) % 3] - s * 0.3;
  double sweep = to - from;
  if (!k.clockwise) while (sweep <= 0.0) sweep += 2.0 * kPi;
  if (k.clockwise) while (sweep >= 0.0) sweep -= 2.0 * kPi;
  const sPoint p0 = At(k.centre, k.radius + 8.0, k.bearings[i] + s * 0.15), p1 = At(k.centre, k.radius, from);
  const sPoint p2 = At(k.centre, k.radius, to), p3 = At(k.centre, k.radius + 8.0, k.bearings[(i + 1) % 3] - s * 0.15);
  samples->push_back(p0);
  const int32_t n = 20000;
  for (int32_t j = 0; j <= n; ++j) samples->push_back(At(k.centre, k.radius, from + sweep * j / n));
  samples->push_back(p3);
  *length += std::hypot(p1.x - p0.x, p1.y - p0.y) + k.radius * std::fabs(sweep) + std::hypot(p3.x - p2.x, p3.y - p2.y);
  return {p0, p1, p2, p3};
}

TEST_F(QuantitiesTest, OuterKerbOutlineMatchesAShoelaceReference) {
  const struct {
    sPoint centre;
    double turn;
    bool mirrored;
    uint32_t leftOut;  // flags of the first arm
  } cases[] = {{{0.0, 0.0, 0.0}, 0.0, false, 0},
               {{-48213.5, 91077.25, 0.0}, 2.4, false, 0},
               {{7.0e5, -3.0e5, 0.0}, -1.1, true, 0},
               {{120.0, 80.0, 0.0}, 0.5, false, 0x1000},
               {{120.0, 80.0, 0.0}, 0.5, true, ARM_NoEntry}};
  for (const auto &c : cases) {
    const double s = c.mirrored ? -1.0 : 1.0;
    RoundaboutPlan plan = Plain();
    plan.centre = c.centre;
    plan.bearings = {c.turn, c.turn + s * 2.0, c.turn + s * 4.2};
    JunctionRoundabout *r = Metres(plan);
    if (c.mirrored) r->HostData.DrivingConvention = kDriveLeftHand;
    r->ArmTable[0].Arm->Flags |= c.leftOut;
    const KerbPlan k{c.centre, r->InscribedCircleRadius() + r->CurbOffset, {plan.bearings[0], plan.bearings[1], plan.bearings[2]},
                     c.mirrored};
    std::vector<sPoint> outline;
    double kerbs = 0.0;
    for (int32_t i = 0; i < 3; ++i) {
      std::vector<sPoint> samples;
      const std::vector<sPoint> v = KerbLine(k, i, &samples, &kerbs);
      sPLine &line = r->SurfaceConstruction.Arms[i].ArmConstructionOuterKerbLine;
      double sweep = (plan.bearings[(i + 1) % 3] - s * 0.3) - (plan.bearings[i] + s * 0.3);
      if (!c.mirrored) while (sweep <= 0.0) sweep += 2.0 * kPi;
      if (c.mirrored) while (sweep >= 0.0) sweep -= 2.0 * kPi;
      line.Add(&v[0], 0.0, 0, 0, nullptr);
      line.Add(&v[1], std::tan(sweep / 4.0), 0, 0, nullptr);
      line.Add(&v[2], 0.0, 0, 0, nullptr);
      line.Add(&v[3], 0.0, 0, 0, nullptr);
      if (!(i == 0 && c.leftOut)) outline.insert(outline.end(), samples.begin(), samples.end());
    }
    // The islands: an open triangle measured as closed (its length stays open), a closed rectangle.
    sPLine &triangle = r->SurfaceConstruction.Arms[0].ArmConstructionSplitterIslandKerbLine[1];
    const sPoint t0 = At(c.centre, 40.0, 0.2), t1 = At(t0, 6.0, 1.0), t2 = At(t0, 4.0, 1.0 + kPi / 2.0);
    for (const sPoint &p : {t0, t1, t2}) triangle.Add(&p, 0.0, 0, 0, nullptr);
    sPLine &rectangle = r->SurfaceConstruction.Arms[2].ArmConstructionSlipLaneIslandKerbLine[2];
    const sPoint q0 = At(c.centre, 60.0, -0.7), q1 = At(q0, 2.0, 0.3), q2 = At(q1, 6.0, 0.3 + kPi / 2.0),
                 q3 = At(q0, 6.0, 0.3 + kPi / 2.0);
    for (const sPoint &p : {q0, q1, q2, q3}) rectangle.Add(&p, 0.0, 0, 0, nullptr);
    rectangle.Closed = 1;

    const double reference = Shoelace(outline);
    EXPECT_NEAR(OuterKerbArea(r, 0.0), reference, 1e-6 * reference) << c.turn;
    ASSERT_EQ(CalculateRoundaboutQuantities(r), 1);
    EXPECT_NEAR(GetJunctionQuantity(r, 400, 10), reference, 1e-6 * reference) << c.turn;
    EXPECT_NEAR(GetJunctionQuantity(r, 301, 10), kerbs, 1e-9 * kerbs) << c.turn;
    EXPECT_NEAR(GetJunctionQuantity(r, 200, 10), 12.0 + 12.0, 1e-6) << c.turn;
    EXPECT_NEAR(GetJunctionQuantity(r, 201, 10), 6.0 + std::hypot(6.0, 4.0) + 16.0, 1e-6) << c.turn;
    EXPECT_NEAR(GetJunctionQuantity(r, 300, 10), reference - 24.0 - kPi * (17.0 * 17.0), 1e-6 * reference) << c.turn;
  }
}

TEST_F(QuantitiesTest, ExtendedAreaOffsetsTheKerbsOutwardsOnEitherSideOfTheRoad) {
  for (bool mirrored : {false, true}) {
    RoundaboutPlan plan = Plain();
    plan.centre = sPoint{3500.0, -1200.0, 0.0};
    const double s = mirrored ? -1.0 : 1.0;
    plan.bearings = {0.4, 0.4 + s * kPi / 2.0, 0.4 + s * kPi, 0.4 + s * 1.5 * kPi};
    JunctionRoundabout *r = Metres(plan);
    if (mirrored) r->HostData.DrivingConvention = kDriveLeftHand;
    const double R = 30.0;
    for (int32_t i = 0; i < 4; ++i) {
      sPLine &line = r->SurfaceConstruction.Arms[i].ArmConstructionOuterKerbLine;
      const sPoint a = At(plan.centre, R, plan.bearings[i]), b = At(plan.centre, R, plan.bearings[(i + 1) % 4]);
      line.Add(&a, s * std::tan(kPi / 8.0), 0, 0, nullptr);
      line.Add(&b, 0.0, 0, 0, nullptr);
    }
    ASSERT_EQ(CalculateRoundaboutQuantities(r), 1);
    EXPECT_NEAR(GetJunctionQuantity(r, 400, 10), kPi * R * R, 1e-6) << mirrored;
    EXPECT_NEAR(GetJunctionQuantity(r, 401, 10), kPi * (R + 1.5) * (R + 1.5), 1e-6) << mirrored;
    EXPECT_NEAR(GetJunctionQuantity(r, 301, 10), 2.0 * kPi * R, 1e-9) << mirrored;
  }
}

// A road-surface kerb line is the entry kerb followed by the next arm's exit kerb, both stepped in short
// chords, and the two overrun each other where they meet: here the first runs a centimetre on past the
// vertex the second starts from. The offset stopped at that step back, so every kerb line stood unmoved in
// the outline and the extended area was the kerbs' own (in millimetre drawings a step back a hair off
// straight put a vertex kilometres off instead). The step is left out: the area is that of the chord
// polygon moved out by 1.5 m, less the corners the outline cuts where one arm's line ends and the next
// begins.
TEST_F(QuantitiesTest, ExtendedAreaOffsetsKerbsThatOverrunWhereTheyMeet) {
  const int32_t chords = 157;  // per arm
  const double R = 30.0, d = 1.5, turn = 2.0 * kPi / (4 * chords);
  for (bool mirrored : {false, true}) {
    RoundaboutPlan plan = Plain();
    plan.centre = sPoint{-6.2e5, 4.4e5, 0.0};
    const double s = mirrored ? -1.0 : 1.0;
    plan.bearings = {-0.3, -0.3 + s * kPi / 2.0, -0.3 + s * kPi, -0.3 + s * 1.5 * kPi};
    JunctionRoundabout *r = Metres(plan);
    if (mirrored) r->HostData.DrivingConvention = kDriveLeftHand;
    for (int32_t i = 0; i < 4; ++i) {
      sPLine &line = r->SurfaceConstruction.Arms[i].ArmConstructionOuterKerbLine;
      for (int32_t k = 0; k <= chords; ++k) {
        const sPoint p = At(plan.centre, R, plan.bearings[i] + s * k * turn);
        if (k == chords / 2 + 1) {
          const sPoint at = line.GetLastVertex()->Point, before = line.GetLastVertex()->Prev->Point;
          const sPoint on{at.x + (at.x - before.x) / 30.0, at.y + (at.y - before.y) / 30.0, 0.0};
          line.Add(&on, 0.0, 0, 0, nullptr);
          line.Add(&at, 0.0, 0, 0, nullptr);
        }
        line.Add(&p, 0.0, 0, 0, nullptr);
      }
    }
    const double apothem = R * std::cos(turn / 2.0), half = std::tan(turn / 2.0);
    const double polygon = 4 * chords * R * R * std::sin(turn) / 2.0;
    const double moved = 4 * chords * (apothem + d) * (apothem + d) * half - 4 * d * d * half * half * std::sin(turn) / 2.0;
    ASSERT_EQ(CalculateRoundaboutQuantities(r), 1);
    EXPECT_NEAR(GetJunctionQuantity(r, 400, 10), polygon, 1e-6 * polygon) << mirrored;
    EXPECT_NEAR(GetJunctionQuantity(r, 401, 10), moved, 1e-6 * moved) << mirrored;
  }
}

int32_t gInnerReport = 0;
int32_t gBuilds = 0;
int32_t ReportFromInsideTheBuild(Junction *junction, int32_t mode) {
  ++gBuilds;
  EXPECT_EQ(mode, 0);
  gInnerReport = ReportJunctionQuantities(junction);
  return 1;
}

TEST_F(QuantitiesTest, AReportStartedFromInsideItsSurfaceBuildIsRefused) {
  RoundaboutPlan plan = Plain();
  plan.bearings = {1.0};
  JunctionRoundabout *r = Metres(plan);  // an arm without kerb lines: no nearside kerb measured
  SetJunctionQuantitySurfaceBuild(&ReportFromInsideTheBuild);
  gBuilds = 0;
  gInnerReport = 0;
  EXPECT_EQ(ReportJunctionQuantities(r), 1);
  EXPECT_EQ(gBuilds, 1);
  EXPECT_EQ(gInnerReport, -1);
  EXPECT_EQ(Listed().size(), 13u);  // the outer report alone wrote
  // No kerb line is built: the outline is the kerb circle of 22.5 m.
  EXPECT_NEAR(GetJunctionQuantity(r, 400, 10), kPi * 22.5 * 22.5, 1e-9);
  EXPECT_EQ(GetJunctionQuantity(r, 301, 10), 0.0);
  // Once the surface is current the report builds nothing; a later report runs again.
  r->CalculationState |= kCalcSurfaceCurrent;
  EXPECT_EQ(ReportJunctionQuantities(r), 1);
  EXPECT_EQ(gBuilds, 1);
}

}  // namespace
