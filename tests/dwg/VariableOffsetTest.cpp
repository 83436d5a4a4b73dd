// Variable offsets: the distance interpolated by length between table vertices, the section between
// the first and last table vertex, arcs over a half circle as chord points, fillets at marked corners
// and the table's failure cases. A positive offset lies to the RIGHT of the direction of travel.
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "general/GEN_ARCS.h"
#include "tests/dwg/OffsetReference.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

sPlineVariableOffsetPoint Element(sPLineVertex *v, double offset, double radius = 0.0) {
  return sPlineVariableOffsetPoint{v, offset, radius, 0};
}

TEST(VariableOffsetTest, StraightTwoVertexSourceRunsFromOneOffsetToTheOther) {
  TestPLine source({{0, 0, 0, 0}, {10, 0, 0, 0}});
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1), Element(source.At(1), 3)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, -1, 0, 0}, {10, -3, 0, 0}}));
}

TEST(VariableOffsetTest, OnlyTheSectionBetweenFirstAndLastTableVertexIsOffset) {
  // A left turn at (20, 0): offset 1 to the right is the outside, met at the mitre point.
  TestPLine source({{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {20, 10, 0, 0}, {20, 20, 0, 0}});
  // Given out of polyline order: the table is sorted along the source.
  sPlineVariableOffsetPoint table[] = {Element(source.At(3), 1), Element(source.At(1), 1)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{10, -1, 0, 0}, {21, -1, 0, 0}, {21, 10, 0, 0}}));
}

TEST(VariableOffsetTest, InnerVerticesOfACollinearSourceTakeTheOffsetInterpolatedByLength) {
  // A source along the unit direction u with uneven vertex spacing; offsets given at the ends only.
  const double ux = 0.6, uy = 0.8;
  const double along[] = {0, 2, 5, 5.5, 12};
  TestPLine source;
  for (double s : along) source.Add(s * ux, s * uy, 0, 0, 0, 0, nullptr);
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), -1), Element(source.At(4), 5)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  ASSERT_EQ(out.Vertexes(), 5);
  int i = 0;
  for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next, ++i) {
    const double expected = -1 + along[i] * 6 / 12;
    // The right normal of u is (uy, -ux).
    EXPECT_TRUE(Near2D(v->Point, along[i] * ux + expected * uy, along[i] * uy - expected * ux, 1e-9)) << i;
  }
}

TEST(VariableOffsetTest, OneOffsetAtEveryVertexEqualsTheConstantOffset) {
  // Loop-free polylines of straight segments, turning both ways.
  const std::vector<std::vector<Row>> sources = {
      {{0, 0, 0, 0}, {10, 0, 0, 0}, {15, 8, 0, 0}, {25, 8, 0, 0}, {30, 0, 0, 0}},
      {{0, 0, 0, 0}, {0, 10, 0, 0}, {-7, 14, 0, 0}, {-7, 30, 0, 0}},
  };
  for (const auto &rows : sources) {
    for (double d : {1.5, -0.75}) {
      TestPLine source;
      for (const Row &r : rows) source.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
      std::vector<sPlineVariableOffsetPoint> table;
      for (sPLineVertex *v = source.GetFirstVertex(); v; v = v->Next) table.push_back(Element(v, d));
      TestPLine variable, constant;
      ASSERT_TRUE(CreateVariableOffsetsPline(&variable, &source, table.data(), int32_t(table.size()), true, false));
      ASSERT_TRUE(CreateOffsetsPline(&constant, &source, d, true, false, false));
      const std::vector<Row> got = variable.Rows(), want = constant.Rows();
      ASSERT_EQ(got.size(), want.size()) << "distance " << d;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << i;
        EXPECT_NEAR(got[i].bulge, want[i].bulge, 1e-9) << i;
      }
    }
  }
}

TEST(VariableOffsetTest, LoopOfANarrowUIsCutAsInTheConstantOffset) {
  // Offset into a U 1 wide by 1: the bottom's offset runs backwards and its loop is cut out.
  TestPLine source({{0, 10, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {3, 10, 0, 0}, {3, 20, 0, 0}});
  std::vector<sPlineVariableOffsetPoint> table;
  for (sPLineVertex *v = source.GetFirstVertex(); v; v = v->Next) table.push_back(Element(v, -1));
  TestPLine variable, constant;
  ASSERT_TRUE(CreateVariableOffsetsPline(&variable, &source, table.data(), int32_t(table.size()), true, false));
  ASSERT_TRUE(CreateOffsetsPline(&constant, &source, -1, true, false, false));
  EXPECT_EQ(variable.Vertexes(), 4);
  EXPECT_EQ(sPLineCRC(&variable), sPLineCRC(&constant));
}

TEST(VariableOffsetTest, ArcOverAHalfCircleBecomesChordPointsStepByStep) {
  // 270 degrees anticlockwise of radius 10 about (0, 0), from (10, 0) to (0, -10): the right side is the
  // outside, so the offset radius runs from 11 to 12.
  const double bulge = std::tan(1.5 * GEN_PI / 4);
  TestPLine source({{10, 0, 0, bulge}, {0, -10, 0, 0}});
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1), Element(source.At(1), 2)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  // A chord point every tenth of a radian: 1.5 pi = 4.71 radians.
  EXPECT_EQ(out.Vertexes(), 2 + 47);
  const sPoint centre = Pt(0, 0);
  double previous = 0.0;
  int i = 0;
  for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next, ++i) {
    EXPECT_EQ(v->Bulge, 0.0);
    const double r = Distance2D(&v->Point, &centre);
    EXPECT_GE(r, 11 - 1e-9);
    EXPECT_LE(r, 12 + 1e-9);
    if (i > 0) {
      EXPECT_GT(r, previous) << "the offset grows at every step, vertex " << i;
    }
    previous = r;
  }
  EXPECT_TRUE(Near2D(out.GetFirstVertex()->Point, 11, 0));
  EXPECT_TRUE(Near2D(out.GetLastVertex()->Point, 0, -12));
}

// The same arc of 270 degrees, its offsets going from 1 m to 2 m, drawn in metres, millimetres, feet,
// micrometres and kilometres, turned and far out: the same chord points in every unit, each between 11 m
// and 12 m from the centre.
TEST(VariableOffsetTest, ChordPointsOfAnArcAreTheSameInEveryUnit) {
  struct Place {
    const char *name;
    double unit, turn, x, y;  // drawing units per metre, turn, move (metres)
  } const places[] = {{"m", 1, 0, 0, 0},    {"mm", 1e3, 0, 0, 0},       {"ft", 1 / 0.3048, 0, 0, 0},
                      {"um", 1e6, 0, 0, 0}, {"km", 1e-3, 0, 0, 0},      {"mm turned", 1e3, 2.2, 0, 0},
                      {"m 10,000 km out", 1, -0.8, 7e6, -7e6}, {"um 10,000 km out", 1e6, 1.3, -1e7, 0}};
  const double bulge = std::tan(1.5 * GEN_PI / 4);
  for (const Place &at : places) {
    SCOPED_TRACE(at.name);
    auto put = [&](double x, double y, double b) {
      const double c = std::cos(at.turn), s = std::sin(at.turn);
      return Row{at.unit * (at.x + c * x - s * y), at.unit * (at.y + s * x + c * y), 0, b};
    };
    TestPLine source({put(10, 0, bulge), put(0, -10, 0)});
    sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1 * at.unit), Element(source.At(1), 2 * at.unit)};
    TestPLine out;
    ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
    EXPECT_EQ(out.Vertexes(), 2 + 47);
    const Row c = put(0, 0, 0);
    const sPoint centre = Pt(c.x, c.y);
    for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) {
      const double r = Distance2D(&v->Point, &centre) / at.unit;
      EXPECT_GE(r, 11 - 1e-6);
      EXPECT_LE(r, 12 + 1e-6);
    }
  }
}

TEST(VariableOffsetTest, HalfCircleOrLessStaysOneArc) {
  // A quarter circle of radius 10, offsets equal: the offset arc of radius 11 on one vertex.
  TestPLine source({{10, 0, 0, std::tan(GEN_PI / 8)}, {0, 10, 0, 0}});
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1), Element(source.At(1), 1)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{11, 0, 0, std::tan(GEN_PI / 8)}, {0, 11, 0, 0}}, 1e-9));
}

// A right-angle left turn at (20, 0); offset 1 puts the offset corner at (21, -1).
struct VariableOffsetCornerTest : ::testing::Test {
  TestPLine source{{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 20, 0, 0}};
};

TEST_F(VariableOffsetCornerTest, FilletAtTheCornerVertexReplacesTheCornerByChordPoints) {
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1), Element(source.At(1), 1, 2.0),
                                       Element(source.At(2), 1)};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 3, true, false));
  EXPECT_EQ(table[1].FilletMade, 1);
  EXPECT_TRUE(Near2D(out.GetFirstVertex()->Point, 0, -1));
  EXPECT_TRUE(Near2D(out.GetLastVertex()->Point, 21, 20));
  // The fillet of radius 2 about (19, 1) runs from (19, -1) to (21, 1); the corner itself is gone.
  const sPoint centre = Pt(19, 1), corner = Pt(21, -1);
  int onArc = 0;
  for (const sPLineVertex *v = out.GetFirstVertex()->Next; v != out.GetLastVertex(); v = v->Next) {
    EXPECT_NEAR(Distance2D(&v->Point, &centre), 2.0, 1e-6);
    EXPECT_GT(Distance2D(&v->Point, &corner), 0.5);
    EXPECT_EQ(v->UserPointer, nullptr);
    ++onArc;
  }
  EXPECT_GE(onArc, 10);
}

TEST_F(VariableOffsetCornerTest, SecondFlagChangesNothing) {
  sPlineVariableOffsetPoint a[] = {Element(source.At(0), 1), Element(source.At(1), 2, 2.0), Element(source.At(2), 3)};
  sPlineVariableOffsetPoint b[] = {Element(source.At(0), 1), Element(source.At(1), 2, 2.0), Element(source.At(2), 3)};
  TestPLine outA, outB;
  const bool resultA = CreateVariableOffsetsPline(&outA, &source, a, 3, true, false);
  const bool resultB = CreateVariableOffsetsPline(&outB, &source, b, 3, true, true);
  EXPECT_EQ(resultA, resultB);
  EXPECT_EQ(sPLineCRC(&outA), sPLineCRC(&outB));
  EXPECT_EQ(a[1].FilletMade, b[1].FilletMade);
}

TEST(VariableOffsetTest, MadeFlagsGoBackInPolylineOrderToTheElementsWithARadius) {
  // Two left turns: at (20, 0) a radius 2 fits, at (20, 5) a radius 1000 does not (the legs are short).
  TestPLine source({{0, 0, 0, 0}, {20, 0, 0, 0}, {20, 5, 0, 0}, {0, 5, 0, 0}});
  sPlineVariableOffsetPoint ordered[] = {Element(source.At(0), -1), Element(source.At(1), -1, 2.0),
                                         Element(source.At(2), -1, 1000.0), Element(source.At(3), -1)};
  TestPLine out;
  CreateVariableOffsetsPline(&out, &source, ordered, 4, true, false);
  EXPECT_EQ(ordered[1].FilletMade, 1);
  EXPECT_EQ(ordered[2].FilletMade, 0);
  // The same table in reverse: the markers' flags (1, 0) land on the elements with a radius in table
  // order, that is on the wrong ones.
  sPlineVariableOffsetPoint reversed[] = {ordered[3], ordered[2], ordered[1], ordered[0]};
  for (auto &e : reversed) e.FilletMade = 7;
  TestPLine out2;
  CreateVariableOffsetsPline(&out2, &source, reversed, 4, true, false);
  EXPECT_EQ(reversed[1].FilletMade, 1) << "the radius-1000 element gets the first marker's flag";
  EXPECT_EQ(reversed[2].FilletMade, 0);
  EXPECT_EQ(reversed[0].FilletMade, 7) << "elements without a radius are not written";
  EXPECT_EQ(sPLineCRC(&out), sPLineCRC(&out2));
}

TEST(VariableOffsetTest, InvalidTablesGiveFalseWithAnEmptyOutput) {
  TestPLine source({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}});
  TestPLine other({{0, 0, 0, 0}, {5, 5, 0, 0}});
  struct Case {
    const char *name;
    std::vector<sPlineVariableOffsetPoint> table;
  };
  const Case cases[] = {
      {"vertex not in the source", {Element(source.At(0), 1), Element(other.At(1), 1)}},
      {"vertex given twice", {Element(source.At(0), 1), Element(source.At(4), 1), Element(source.At(0), 2)}},
      {"no length between table vertices", {Element(source.At(1), 1), Element(source.At(3), 1)}},
  };
  for (const Case &c : cases) {
    TestPLine out({{7, 7, 0, 0}, {8, 8, 0, 0}});
    std::vector<sPlineVariableOffsetPoint> table = c.table;
    EXPECT_FALSE(CreateVariableOffsetsPline(&out, &source, table.data(), int32_t(table.size()), true, false))
        << c.name;
    EXPECT_EQ(out.Vertexes(), 0) << c.name;
  }
}

TEST(VariableOffsetTest, BadArgumentsLeaveTheOutputUntouched) {
  TestPLine source({{0, 0, 0, 0}, {10, 0, 0, 0}});
  sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1), Element(source.At(1), 1)};
  TestPLine out({{7, 7, 0, 0}});
  EXPECT_FALSE(CreateVariableOffsetsPline(nullptr, &source, table, 2, true, false));
  EXPECT_FALSE(CreateVariableOffsetsPline(&out, nullptr, table, 2, true, false));
  EXPECT_FALSE(CreateVariableOffsetsPline(&out, &source, nullptr, 2, true, false));
  EXPECT_FALSE(CreateVariableOffsetsPline(&out, &source, table, 1, true, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{7, 7, 0, 0}}));
}

// An arc over a half circle (270 degrees anticlockwise, radius 10 m) keeps one arc for equal offsets
// (1 m: the concentric arc of radius 11 m, the source's bulge) and is refused as one arc when its offsets
// differ, by 50 micrometres as by a metre, in every drawing unit, turned and far out.
TEST(VariableOffsetTest, AnArcOverAHalfCircleIsOneArcOnlyForEqualOffsetsInEveryUnit) {
  struct Place {
    const char *name;
    double unit, turn, x, y;  // drawing units per metre, turn, move (metres)
  } const places[] = {{"m", 1, 0, 0, 0},        {"mm", 1e3, 0, 0, 0},           {"ft", 1 / 0.3048, 0, 0, 0},
                      {"um", 1e6, 0, 0, 0},     {"km", 1e-3, 0, 0, 0},          {"mm turned", 1e3, 2.2, 0, 0},
                      {"m 10,000 km out", 1, -0.8, 7e6, -7e6}, {"um 10,000 km out", 1e6, 1.3, -1e7, 0}};
  const double bulge = std::tan(1.5 * GEN_PI / 4);
  for (const Place &at : places) {
    auto put = [&](double x, double y, double b) {
      const double c = std::cos(at.turn), s = std::sin(at.turn);
      return Row{at.unit * (at.x + c * x - s * y), at.unit * (at.y + s * x + c * y), 0, b};
    };
    for (double second : {1.0, 1.00005, 2.0}) {
      SCOPED_TRACE(::testing::Message() << at.name << ", offsets 1 and " << second);
      TestPLine source({put(10, 0, bulge), put(0, -10, 0)});
      sPlineVariableOffsetPoint table[] = {Element(source.At(0), 1 * at.unit), Element(source.At(1), second * at.unit)};
      cPLineVariableOffset record(&source, table, 2, false);
      ASSERT_TRUE(record.SortTable());
      ASSERT_TRUE(record.AssignOffsets());
      const Row s = put(11, 0, 0), e = put(0, -10 - second, 0);
      double got = 0.0;
      const bool one = record.ArcBulge(source.At(0), source.At(1), Pt(s.x, s.y), Pt(e.x, e.y), &got);
      EXPECT_EQ(one, second == 1.0);
      if (one) EXPECT_NEAR(got, bulge, 1e-9);
    }
  }
}

TEST(VariableOffsetTest, RecordSortsAndMapsTheTable) {
  TestPLine source({{0, 0, 0, 0}, {4, 0, 0, 0}, {10, 0, 0, 0}});
  sPlineVariableOffsetPoint table[] = {Element(source.At(2), 10), Element(source.At(0), 0)};
  cPLineVariableOffset record(&source, table, 2, false);
  ASSERT_TRUE(record.SortTable());
  EXPECT_EQ(record.FirstVertex(), source.At(0));
  EXPECT_EQ(record.LastVertex(), source.At(2));
  EXPECT_EQ(record.GetTableVertex(2), nullptr);
  EXPECT_EQ(record.DistinctCount, 3);
  ASSERT_TRUE(record.AssignOffsets());
  EXPECT_DOUBLE_EQ(record.GetOffset(source.At(1)), 4.0);
  EXPECT_DOUBLE_EQ(record.GetOffset(source.At(2)), 10.0);
  EXPECT_EQ(record.GetOffset(nullptr), 0.0);
}

}  // namespace

// Nearly collinear, densely stepped lines (steps of about 0.3 m, sideways jitter up to 1 mm, rounded to
// the micrometre) in three length units, at every heading and far from the origin, offset by a distance growing or
// shrinking along them: the offset keeps a vertex per source vertex, never steps back along the line,
// and each lies the distance interpolated by length from the source (to a millionth of it).
TEST(VariableOffsetTest, NearlyStraightDenselySteppedLinesOffsetWithoutZigzag) {
  std::mt19937 random(1632027);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 72; ++trial) {
    // Engine units (micrometres), metres and millimetres to the metre.
    const double m = std::array{1e6, 1.0, 1e3}[trial % 3];
    const double heading = (unit(random) * 2.0 - 1.0) * GEN_PI;
    const double reach = m * std::array{67.0, 1e4, 1e6}[(trial / 3) % 3];
    const double where = unit(random) * 2.0 * GEN_PI;
    const sPoint start{reach * std::cos(where), reach * std::sin(where), 0.0};
    const double jitter = m * std::array{0.0, 1e-9, 1e-3}[(trial / 9) % 3];
    const double sign = trial % 2 ? -1.0 : 1.0;
    const double o1 = sign * 0.5 * m * (1.0 + 3.0 * unit(random)), o2 = sign * 0.5 * m * (1.0 + 3.0 * unit(random));
    SCOPED_TRACE(testing::Message() << "heading " << heading << " reach " << reach << " offsets " << o1 << " "
                                    << o2 << " jitter " << jitter);
    const double ux = std::cos(heading), uy = std::sin(heading);
    TestPLine source;
    double along = 0.0;
    for (int i = 0; i < 100; ++i) {
      const double side = (unit(random) * 2.0 - 1.0) * jitter;
      auto round = [m](double v) { return std::round(v / (1e-6 * m)) * (1e-6 * m); };
      source.Add(round(start.x + along * ux - side * uy), round(start.y + along * uy + side * ux), 0, 0, 0, 0,
                 nullptr);
      along += 0.3 * m * (0.5 + unit(random));
    }
    sPlineVariableOffsetPoint table[] = {Element(source.GetFirstVertex(), o1), Element(source.GetLastVertex(), o2)};
    TestPLine out;
    EXPECT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
    ASSERT_EQ(out.Vertexes(), source.Vertexes());
    // The length along the source to each vertex, and in all, relative to the start in long double.
    std::vector<long double> stations{0.0L};
    for (const sPLineVertex *v = source.GetFirstVertex(); v->Next; v = v->Next)
      stations.push_back(stations.back() + std::hypot((long double)v->Next->Point.x - v->Point.x,
                                                      (long double)v->Next->Point.y - v->Point.y));
    long double previous = -INFINITY;
    int backwards = 0, away = 0;
    size_t i = 0;
    const sPLineVertex *s = source.GetFirstVertex();
    for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next, s = s->Next, ++i) {
      const double wanted = std::fabs(o1 + double(stations[i] / stations.back()) * (o2 - o1));
      // From the lines of the two source segments meeting at its vertex, exactly.
      const long double px = (long double)v->Point.x - start.x, py = (long double)v->Point.y - start.y;
      for (const sPLineVertex *a : {static_cast<const sPLineVertex *>(s->Prev), s->Next ? s : nullptr}) {
        if (!a) continue;
        const long double ax = (long double)a->Point.x - start.x, ay = (long double)a->Point.y - start.y;
        const long double dx = (long double)a->Next->Point.x - a->Point.x, dy = (long double)a->Next->Point.y - a->Point.y;
        const long double gap = std::fabs((px - ax) * dy - (py - ay) * dx) / std::hypot(dx, dy);
        if (std::fabs(double(gap) - wanted) > 1e-6 * wanted) ++away;
      }
      const long double at = px * ux + py * uy;
      if (!(at > previous)) ++backwards;
      previous = at;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(away, 0);
  }
}

// Densely stepped lines a little rough at every heading (due west among them) and far out: steps of 0.5
// to 1.5 cm with vertices up to 0.3 mm aside, offset by a distance going from 0.5 to 1 m or back; steps of
// 5 to 50 cm with vertices up to 1 mm aside, straight or along a gentle circle in arcs and chords, offset
// by a distance going from 1.5 to 3.5 m or back, and along the circle from 7 to 10.3 m. Every fold the
// steps make goes, without a jump across the line, and the ends stay square off the source's end
// segments at their distances. Away from the
// ends of the fine lines no vertex steps back, none lies nearer the source than the smaller distance nor
// farther than the larger one and the corners' mitres; on the rougher lines the same holds all along,
// judged where each point lies along the source.
TEST(VariableOffsetTest, DenselySteppedRoughLinesLoseEveryFoldWithoutJumps) {
  std::mt19937 random(1632029);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    const int kind = trial < 24 ? 0 : 1 + (trial - 24) / 12;
    const offsetref::RoughShape shape =
        kind == 0 ? offsetref::kFineRoughness
                  : offsetref::RoughShape{1e-3, 0.05, 0.5, kind >= 2 ? (unit(random) < 0.5 ? -1.0 : 1.0) / 40.0 : 0.0};
    TestPLine source;
    const offsetref::RoughLine line = offsetref::MakeRoughLine(trial, random, source, shape, trial % 24 == 5);
    const double m = line.m, along = line.along;
    const sPoint start = line.start;
    const double sign = (trial / 6) % 2 ? -1.0 : 1.0, grow = (trial / 12) % 2 ? -1.0 : 1.0;
    const double small = std::array{0.5, 1.5, 1.5, 7.0}[kind], large = std::array{1.0, 3.5, 3.5, 10.3}[kind];
    const double o1 = sign * m * ((small + large) / 2 - (large - small) / 2 * grow);
    const double o2 = sign * m * ((small + large) / 2 + (large - small) / 2 * grow);
    const double ux = std::cos(line.heading), uy = std::sin(line.heading);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " heading " << line.heading << " offsets " << o1 << " "
                                    << o2);
    sPlineVariableOffsetPoint table[] = {Element(source.GetFirstVertex(), o1), Element(source.GetLastVertex(), o2)};
    TestPLine out;
    CreateVariableOffsetsPline(&out, &source, table, 2, true, false);
    const offsetref::RoughOffsetFaults faults = offsetref::RoughOffsetFaultsOf(source, out, start, o1, o2);
    if (kind > 0) {
      offsetref::ExpectNoRoughOffsetFaults(faults);
      continue;
    }
    SCOPED_TRACE(faults.first);
    EXPECT_EQ(faults.ends, 0);
    const double margin = 2.0 * m, end = along - 0.02 * m - margin;
    long double previous = -INFINITY;
    int backwards = 0, nearer = 0, farther = 0;
    for (const sPLineVertex *v = out.GetFirstVertex(); v; v = v->Next) {
      const long double px = (long double)v->Point.x - start.x, py = (long double)v->Point.y - start.y;
      const long double at = px * ux + py * uy;
      if (at < margin || at > end) continue;
      if (!(at > previous)) ++backwards;
      previous = at;
      long double gap = INFINITY;
      for (const sPLineVertex *s = source.GetFirstVertex(); s->Next; s = s->Next) {
        const long double ax = (long double)s->Point.x - start.x, ay = (long double)s->Point.y - start.y;
        const long double dx = (long double)s->Next->Point.x - s->Point.x, dy = (long double)s->Next->Point.y - s->Point.y;
        const long double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0L, 1.0L);
        gap = std::min(gap, std::hypot(ax + t * dx - px, ay + t * dy - py));
      }
      if (double(gap) < 0.5 * m * (1.0 - 1e-6)) ++nearer;
      if (double(gap) > 1.0 * m * 1.01) ++farther;
    }
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(nearer, 0);
    EXPECT_EQ(farther, 0);
  }
}
