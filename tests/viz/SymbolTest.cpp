// The visibility symbols against independent constructions at random directions and sizes far from the
// origin: the sight cone, the car and its rounded rectangles (shoelace area of the chorded corners),
// and the arc steps of a polyline.
#include "HOST/VRX/OE_DoFuncData.h"
#include "tests/common/RecordedPrimitives.h"
#include "viz/VIZ_Draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Frame {  // the local frame of a symbol: x along its direction, y to its left
  sPoint origin;
  double a;
  sPoint Local(const sPoint &p) const {
    const double dx = p.x - origin.x, dy = p.y - origin.y;
    return {dx * std::cos(a) + dy * std::sin(a), -dx * std::sin(a) + dy * std::cos(a), 0.0};
  }
  sPoint World(double x, double y) const {
    return {origin.x + x * std::cos(a) - y * std::sin(a), origin.y + x * std::sin(a) + y * std::cos(a), 0.0};
  }
};

double AngleDifference(double x, double y) { return std::remainder(x - y, 2 * kPi); }

// Coordinates a million units out carry their own rounding: a position is good to a few units in the
// last place of the coordinates, plus a relative error of the symbol's size; an angle or a length
// derived from positions over the symbol's size inherits that.
double PositionTolerance(const sPoint &p, double size) { return 1e-14 * (std::fabs(p.x) + std::fabs(p.y)) + 1e-12 * size; }

void ExpectNearPoint(const sPoint &p, const sPoint &q, double tolerance, const char *what) {
  EXPECT_NEAR(p.x, q.x, tolerance) << what;
  EXPECT_NEAR(p.y, q.y, tolerance) << what;
}

class VisibilitySymbolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RecordedPrimitives().clear();
    StopRecordingAfter() = -1;
    context_.Callback = &RecordPrimitive;
  }
  void TearDown() override {
    for (sPLine &l : context_.OutlineCache) DropsPLineVertexList(&l);
  }
  // Random symbols: a direction anywhere round the circle, a size from millimetres to tens of metres
  // (in metre drawings and millimetre ones), a place up to a million units from the origin.
  struct Case {
    sPoint p;
    double a, size;
  };
  std::vector<Case> Cases() {
    std::mt19937 random(20171204);
    std::uniform_real_distribution<double> angle(-kPi, kPi), place(-1e6, 1e6), exponent(-3.0, 4.5);
    std::vector<Case> cases{{{0, 0, 0}, kPi, 2.0}, {{1e6, 1e6, 0}, kPi / 2, 2300.0}};  // due west, due north
    for (int i = 0; i < 40; ++i) cases.push_back({{place(random), place(random), 0}, angle(random), std::pow(10.0, exponent(random))});
    return cases;
  }
  DoFuncData context_{};
};

TEST_F(VisibilitySymbolTest, ConeHasItsApexBehindThePointAndTwoArcs) {
  for (const Case &c : Cases()) {
    RecordedPrimitives().clear();
    const double w = c.size, s = 0.8 * c.size;
    ASSERT_EQ(DrawVisibilityConeSymbol(&context_, &c.p, c.a, w, s), 1);
    const auto &drawn = RecordedPrimitives();
    ASSERT_EQ(drawn.size(), 3u);
    const Frame f{c.p, c.a};
    const double tol = PositionTolerance(c.p, c.size), angleTol = 1e-12 + 4 * tol / s;
    const sPoint apex = f.World(-s, 0), left = f.World(0, w / 2), right = f.World(0, -w / 2);

    EXPECT_EQ(drawn[0].kind, DOFUNC_Polyline);
    EXPECT_EQ(drawn[0].closed, 0);
    ASSERT_EQ(drawn[0].points.size(), 3u);
    ExpectNearPoint(drawn[0].points[0], left, tol, "left end");
    ExpectNearPoint(drawn[0].points[1], apex, tol, "apex");
    ExpectNearPoint(drawn[0].points[2], right, tol, "right end");

    // The arc of radius s about the apex, anticlockwise from the right side to the left, its middle
    // straight ahead of the apex.
    const RecordedPrimitive &arc = drawn[1];
    EXPECT_EQ(arc.kind, DOFUNC_Arc);
    ExpectNearPoint(arc.centre, apex, tol, "arc centre");
    EXPECT_NEAR(arc.radius, s, 4 * tol);
    const double half = std::atan2(w / 2, s);
    EXPECT_NEAR(AngleDifference(arc.startAngle, c.a - half), 0.0, angleTol);
    EXPECT_NEAR(AngleDifference(arc.endAngle, c.a + half), 0.0, angleTol);
    ExpectNearPoint(arc.arcPoints[0], f.World(-s + s * std::cos(half), -s * std::sin(half)), tol, "arc start");
    ExpectNearPoint(arc.arcPoints[1], f.World(0, 0), tol, "arc middle");
    ExpectNearPoint(arc.arcPoints[2], f.World(-s + s * std::cos(half), s * std::sin(half)), tol, "arc end");

    // The lens arc about 1.15 s ahead of the apex through the two points at a third of the width.
    const RecordedPrimitive &lens = drawn[2];
    const double third = std::atan2(w / 3, s);
    const sPoint e1{-s + s * std::cos(third), s * std::sin(third), 0}, centre{0.15 * s, 0, 0};
    const double radius = std::hypot(e1.x - centre.x, e1.y - centre.y);
    ExpectNearPoint(lens.centre, f.World(centre.x, centre.y), tol, "lens centre");
    EXPECT_NEAR(lens.radius, radius, 4 * tol);
    EXPECT_NEAR(AngleDifference(lens.startAngle, c.a + std::atan2(e1.y, e1.x - centre.x)), 0.0, 4 * tol / radius);
    EXPECT_NEAR(AngleDifference(lens.endAngle, c.a - std::atan2(e1.y, e1.x - centre.x)), 0.0, 4 * tol / radius);
    ExpectNearPoint(lens.arcPoints[1], f.World(centre.x - radius, 0), tol, "lens middle");
  }
  RecordedPrimitives().clear();
  const sPoint p{1, 2, 0};
  EXPECT_EQ(DrawVisibilityConeSymbol(&context_, &p, 0.0, 0.0, 3.0), 1);
  EXPECT_EQ(DrawVisibilityConeSymbol(&context_, &p, 0.0, 3.0, 0.0), 1);
  EXPECT_EQ(DrawVisibilityConeSymbol(&context_, nullptr, 0.0, 3.0, 3.0), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
}

TEST_F(VisibilitySymbolTest, CarPiecesLieInsideItsBodyBehindThePoint) {
  for (const Case &c : Cases()) {
    RecordedPrimitives().clear();
    const double W = c.size, L = 2.6 * c.size;
    ASSERT_EQ(DrawVisibilityVehicleSymbol(&context_, &c.p, c.a, W), 1);
    const auto &drawn = RecordedPrimitives();
    ASSERT_EQ(drawn.size(), 4u);
    const Frame f{c.p, c.a};
    const double tol = PositionTolerance(c.p, c.size);
    for (size_t piece = 0; piece < drawn.size(); ++piece) {
      EXPECT_EQ(drawn[piece].kind, DOFUNC_Polyline);
      EXPECT_EQ(drawn[piece].closed, 1);
      double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
      for (const sPoint &p : drawn[piece].points) {
        const sPoint l = f.Local(p);
        minX = std::min(minX, l.x), maxX = std::max(maxX, l.x);
        minY = std::min(minY, l.y), maxY = std::max(maxY, l.y);
      }
      EXPECT_GE(minX, -L - tol) << piece;
      EXPECT_LE(maxX, tol) << piece;
      EXPECT_GE(minY, -W / 2 - tol) << piece;
      EXPECT_LE(maxY, W / 2 + tol) << piece;
      if (piece == 0) {  // the body is the whole L x W
        EXPECT_NEAR(minX, -L, tol);
        EXPECT_NEAR(maxX, 0.0, tol);
        EXPECT_NEAR(maxY - minY, W, tol);
      }
    }
    // The windscreen's front edge is the car's width, 0.25 L back from the front.
    const sPoint front = f.Local(drawn[2].points[0]), other = f.Local(drawn[2].points[1]);
    EXPECT_NEAR(front.x, -0.25 * L, tol);
    EXPECT_NEAR(std::fabs(front.y - other.y), W, tol);
  }
  // No car once the walk is stopped.
  RecordedPrimitives().clear();
  context_.Aborted = 1;
  const sPoint p{0, 0, 0};
  EXPECT_EQ(DrawVisibilityVehicleSymbol(&context_, &p, 0.0, 2.0), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
}

TEST_F(VisibilitySymbolTest, RoundedRectangleAreaIsThatOfNineChordsPerCorner) {
  for (const Case &c : Cases()) {
    RecordedPrimitives().clear();
    const double W = c.size, L = 1.7 * c.size, r = W / 5;
    ASSERT_EQ(DrawRoundedRectangle(&context_, &c.p, c.a, W, L, r), 1);
    const auto &drawn = RecordedPrimitives();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].closed, 1);
    ASSERT_EQ(drawn[0].points.size(), 40u);  // 4 corners of 9 chords and the 4 side ends
    // Shoelace about the first vertex, so that a million units of offset do not swamp the area.
    const std::vector<sPoint> &v = drawn[0].points;
    double twice = 0.0;
    for (size_t i = 1; i + 1 < v.size(); ++i)
      twice += (v[i].x - v[0].x) * (v[i + 1].y - v[0].y) - (v[i + 1].x - v[0].x) * (v[i].y - v[0].y);
    const double expected = L * W - 4 * r * r + 18 * r * r * std::sin(10 * kPi / 180);
    const double tol = PositionTolerance(c.p, c.size);
    EXPECT_NEAR(-twice / 2, expected, 1e-9 * expected + 2 * (L + W) * tol);  // clockwise
    // Its front edge runs through the point, the start r short of the front right corner.
    const Frame f{c.p, c.a};
    const sPoint start = f.Local(v[0]);
    EXPECT_NEAR(start.x, 0.0, tol);
    EXPECT_NEAR(start.y, -(W / 2 - r), tol);
  }
  EXPECT_TRUE(context_.OutlineCache[0].GetFirstVertex() == nullptr);
  // A negative radius is a square corner: the four corners alone.
  RecordedPrimitives().clear();
  const sPoint p{10, 20, 0};
  ASSERT_EQ(DrawRoundedRectangle(&context_, &p, 0.0, 2.0, 4.0, -1.0), 1);
  const std::vector<sPoint> corners = RecordedPrimitives()[0].points;
  ASSERT_EQ(corners.size(), 4u);
  ExpectNearPoint(corners[0], {10, 19, 0}, 1e-12, "front right");
  ExpectNearPoint(corners[1], {6, 19, 0}, 1e-12, "back right");
  ExpectNearPoint(corners[2], {6, 21, 0}, 1e-12, "back left");
  ExpectNearPoint(corners[3], {10, 21, 0}, 1e-12, "front left");
}

TEST_F(VisibilitySymbolTest, ArcStepsAreWholeTenDegrees) {
  const struct {
    double sweepDegrees;
    int32_t added;
  } cases[] = {{-90, 9}, {9.99, 0}, {-9.99, 0}, {10, 1}, {-10, 1}, {95, 9}, {360, 36}, {0, 0}};
  for (const auto &k : cases) {
    sPLine line;
    const sPoint start{-3e5, 7e5, 0};
    const double a = 2.1, r = 12.5, sweep = k.sweepDegrees * kPi / 180;
    line.Add(&start, 0.0, 0, 0, nullptr);
    EXPECT_EQ(AppendArcToPolyline(&line, a, r, sweep), k.added) << k.sweepDegrees;
    ASSERT_EQ(line.Vertexes(), k.added + 1);
    const sPoint centre{start.x - r * std::cos(a), start.y - r * std::sin(a), 0};
    int32_t i = 0;
    for (const sPLineVertex *v = line.GetFirstVertex()->Next; v; v = v->Next) {
      ++i;
      const double at = a + i * sweep / k.added;
      ExpectNearPoint(v->Point, {centre.x + r * std::cos(at), centre.y + r * std::sin(at), 0}, 1e-9, "arc vertex");
    }
    if (k.added > 0) {
      const sPoint last = line.GetLastVertex()->Point;
      ExpectNearPoint(last, {centre.x + r * std::cos(a + sweep), centre.y + r * std::sin(a + sweep), 0}, 1e-9, "arc end");
    }
    DropsPLineVertexList(&line);
  }
  sPLine empty;
  EXPECT_EQ(AppendArcToPolyline(&empty, 0.0, 1.0, kPi), 0);
  EXPECT_EQ(AppendArcToPolyline(nullptr, 0.0, 1.0, kPi), 0);
}

}  // namespace
