// Corner fillets and the join arc from a polyline's end to a circle. The fillet's chords are a tenth of
// its radius, in every drawing unit.
#include "dwg/DWG_PolylineFillets.h"
#include "general/GEN_CIRCLES.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(FilletTest, RightAngleOfTwo100mLegsWithRadius10) {
  TestPLine P({{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 100, 0, 0}});
  ASSERT_TRUE(FilletsPLineCornerNearVertex(&P, P.At(1), 10.0));
  EXPECT_TRUE(Near2D(P.GetFirstVertex()->Point, 0, 0));
  EXPECT_TRUE(Near2D(P.GetLastVertex()->Point, 100, 100));
  // Every vertex between the ends lies on the fillet about (90, 10), from 10 before the corner to 10
  // after it, at most 1 apart.
  const sPoint centre = Pt(90, 10);
  const sPLineVertex *firstArc = P.GetFirstVertex()->Next;
  const sPLineVertex *lastArc = P.GetLastVertex()->Prev;
  EXPECT_TRUE(Near2D(firstArc->Point, 90, 0, 1e-9));
  EXPECT_TRUE(Near2D(lastArc->Point, 100, 10, 1e-9));
  int count = 0;
  for (const sPLineVertex *v = firstArc; v != P.GetLastVertex(); v = v->Next, ++count) {
    EXPECT_NEAR(Distance2D(&v->Point, &centre), 10.0, 1e-9);
    EXPECT_EQ(v->Bulge, 0.0);
    if (v != lastArc) {
      EXPECT_LE(Distance2D(&v->Point, &v->Next->Point), 1.0 + 1e-9);
    }
  }
  EXPECT_GE(count, 16) << "a quarter of 2 pi 10 at steps of 1";
}

// The same corner (and one of 60 degrees) drawn in metres, millimetres, feet and micrometres, turned and
// far out: the same number of vertices in every placement, each tangent point once (no two neighbours
// closer than a hundredth of the chord), and every vertex between the ends on the fillet.
TEST(FilletTest, TangentPointsAreOneVertexInEveryUnit) {
  struct Place {
    const char *name;
    double unit, turn, x, y;  // drawing units per metre, turn, move (metres)
  } const places[] = {{"m", 1, 0, 0, 0},          {"mm", 1e3, 0, 0, 0},          {"ft", 1 / 0.3048, 0, 0, 0},
                      {"um", 1e6, 0, 0, 0},       {"ft turned", 1 / 0.3048, 0.7, 0, 0},
                      {"m turned", 1, 2.2, 0, 0}, {"mm 10,000 km out", 1e3, -0.8, 7e6, -7e6},
                      {"ft 8,000 km out", 1 / 0.3048, 1.3, -5.6e6, 5.6e6}};
  const double c60 = std::cos(GEN_PI / 3), s60 = std::sin(GEN_PI / 3);
  struct Corner {
    const char *name;
    double ex, ey;    // the second leg's end; the legs meet at (100, 0)
    double cx, cy;    // the fillet's centre for radius 10
  } const corners[] = {{"right angle", 100, 100, 90, 10},
                       {"60 degrees", 100 + 100 * c60, 100 * s60, 100 - 10 * std::tan(GEN_PI / 6), 10}};
  for (const Corner &k : corners) {
    int expected = -1;
    for (const Place &at : places) {
      SCOPED_TRACE(::testing::Message() << k.name << ", " << at.name);
      auto put = [&](double x, double y) {
        const double c = std::cos(at.turn), s = std::sin(at.turn);
        return Row{at.unit * (at.x + c * x - s * y), at.unit * (at.y + s * x + c * y), 0, 0};
      };
      TestPLine P({put(0, 0), put(100, 0), put(k.ex, k.ey)});
      ASSERT_TRUE(FilletsPLineCornerNearVertex(&P, P.At(1), 10.0 * at.unit));
      if (expected < 0) expected = P.Vertexes();
      EXPECT_EQ(P.Vertexes(), expected);
      const Row centre = put(k.cx, k.cy);
      const sPoint c = Pt(centre.x, centre.y);
      for (const sPLineVertex *v = P.GetFirstVertex(); v->Next; v = v->Next) {
        EXPECT_GT(Distance2D(&v->Point, &v->Next->Point), 0.01 * at.unit) << "a vertex repeated";
        if (v != P.GetFirstVertex()) EXPECT_NEAR(Distance2D(&v->Point, &c) / at.unit, 10.0, 1e-6);
      }
    }
  }
}

TEST(FilletTest, CornerThatCannotBeFilletedIsLeftUnchanged) {
  struct Case {
    const char *name;
    int vertex;
    double radius;
  };
  const Case cases[] = {
      {"legs shorter than the tangent length", 1, 10.0},
      {"radius 0", 1, 0.0},
      {"negative radius", 1, -2.0},
      {"first vertex: no corner near it", 0, 1.0},
  };
  for (const Case &c : cases) {
    TestPLine P({{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}});
    const uint32_t before = sPLineCRC(&P);
    EXPECT_FALSE(FilletsPLineCornerNearVertex(&P, P.At(c.vertex), c.radius)) << c.name;
    EXPECT_EQ(sPLineCRC(&P), before) << c.name;
  }
  TestPLine P({{0, 0, 0, 0}, {5, 0, 0, 0}});
  EXPECT_FALSE(FilletsPLineCornerNearVertex(nullptr, P.At(0), 1.0));
  EXPECT_FALSE(FilletsPLineCornerNearVertex(&P, nullptr, 1.0));
}

// A corner turning 0.01 rad with radius 2: the fillet is shorter than one chord, so it is the chord
// between its tangent points, 2 tan(0.005) either side of the corner: each once, in every placement.
TEST(FilletTest, ShallowCornerIsTheChordBetweenItsTangentPoints) {
  struct Place {
    const char *name;
    double unit, turn, x, y;  // drawing units per metre, turn, move (metres)
  } const places[] = {{"m", 1, 0, 0, 0},           {"mm", 1e3, 0, 0, 0},          {"km", 1e-3, 0, 0, 0},
                      {"m turned", 1, -1.9, 0, 0}, {"mm 10,000 km out", 1e3, 0.7137, 1e7, 2.5e6},
                      {"m 10,000 km out", 1, -1.9, 1e7, 2.5e6}};
  const double turn = 0.01, along = 2.0 * std::tan(turn / 2.0);
  const double expected[4][2] = {{0, 0},
                                 {10 - along, 0},
                                 {10 + along * std::cos(turn), along * std::sin(turn)},
                                 {10 + 400 * std::cos(turn), 400 * std::sin(turn)}};
  for (const Place &at : places) {
    SCOPED_TRACE(at.name);
    const double c = std::cos(at.turn), s = std::sin(at.turn);
    auto put = [&](double x, double y) {
      return Row{at.unit * (at.x + c * x - s * y), at.unit * (at.y + s * x + c * y), 0, 0};
    };
    TestPLine P({put(expected[0][0], expected[0][1]), put(10, 0), put(expected[3][0], expected[3][1])});
    ASSERT_TRUE(FilletsPLineCornerNearVertex(&P, P.At(2), 2.0 * at.unit));
    ASSERT_EQ(P.Vertexes(), 4);
    int i = 0;
    for (const sPLineVertex *v = P.GetFirstVertex(); v; v = v->Next, ++i) {
      // Back in the design's frame, in metres.
      const double x = v->Point.x / at.unit - at.x, y = v->Point.y / at.unit - at.y;
      EXPECT_NEAR(c * x + s * y, expected[i][0], 1e-6) << "vertex " << i;
      EXPECT_NEAR(-s * x + c * y, expected[i][1], 1e-6) << "vertex " << i;
      EXPECT_EQ(v->Bulge, 0.0);
    }
  }
}

TEST(FilletTest, SharpestOfTheCandidatesIsFilleted) {
  // Given the vertex after the corner, the corner (its predecessor, deflection 90 degrees) is taken.
  TestPLine P({{0, 0, 0, 0}, {50, 0, 0, 0}, {50, 50, 0, 0}, {60, 60, 0, 0}});
  ASSERT_TRUE(FilletsPLineCornerNearVertex(&P, P.At(2), 5.0));
  const sPoint centre = Pt(45, 5);
  EXPECT_TRUE(Near2D(P.At(1)->Point, 45, 0, 1e-9));
  EXPECT_NEAR(Distance2D(&P.At(2)->Point, &centre), 5.0, 1e-9);
  EXPECT_TRUE(Near2D(P.GetLastVertex()->Point, 60, 60));
}

// The vertices the fillet puts at its tangent points stand on the arc's own ends but for rounding: in
// every scale and placement, turned either way, the fillet has one vertex at each end and as many
// vertices along it, no two of them together.
TEST(FilletTest, AFilletHasAsManyVerticesInEveryDrawing) {
  struct Case {
    const char *name;
    double scale, x, y;
  } cases[] = {{"metres", 1.0, 0.0, 0.0},       {"millimetres", 1000.0, 0.0, 0.0},   {"feet", 1.0 / 0.3048, 0.0, 0.0},
               {"moved 1,000 km", 1.0, 1e6, -7e5}, {"millimetres moved 400 km", 1000.0, -4e8, 1e8}, {"tenths", 0.1, 3.0, 5.0}};
  for (const double turn : {0.61, -0.61, 2.3}) {
    size_t reference = 0;
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", corner of " << turn << " rad");
      // Legs of 50 and 40 (in metres) about a corner at (50, 0), filleted at radius 15.
      const double k = c.scale;
      TestPLine P({{c.x, c.y, 0, 0},
                   {c.x + 50 * k, c.y, 0, 0},
                   {c.x + (50 + 40 * std::cos(turn)) * k, c.y + 40 * std::sin(turn) * k, 0, 0}});
      ASSERT_TRUE(FilletsPLineCornerNearVertex(&P, P.At(1), 15.0 * k));
      size_t n = 0;
      for (const sPLineVertex *v = P.GetFirstVertex(); v; v = v->Next, ++n)
        if (v->Next) EXPECT_GT(Distance2D(&v->Point, &v->Next->Point), 1e-6 * k) << "vertex " << n;
      if (&c == cases) reference = n;
      EXPECT_EQ(n, reference);
    }
  }
}

TEST(EndJoinArcTest, StraightContinuationTouchingTheCircle) {
  sPoint joinStart, arcMid, joinEnd;
  bool straight = false;
  // At the end: the line y = 0 continued touches the circle about (20, 5) of radius 5 at (20, 0).
  TestPLine P({{0, 0, 0, 0}, {10, 0, 0, 0}});
  ASSERT_TRUE(PolylineEndToCircleJoinArc(&P, false, Pt(20, 5), 5.0, nullptr, joinStart, arcMid, joinEnd, straight));
  EXPECT_TRUE(straight);
  EXPECT_TRUE(Near2D(joinStart, 10, 0));
  EXPECT_TRUE(Near2D(joinEnd, 20, 0));
  EXPECT_TRUE(Near2D(arcMid, 15, 0));
  // At the start the continuation runs backwards: the circle about (-10, 5) touches it at (-10, 0).
  ASSERT_TRUE(PolylineEndToCircleJoinArc(&P, true, Pt(-10, 5), 5.0, nullptr, joinStart, arcMid, joinEnd, straight));
  EXPECT_TRUE(straight);
  EXPECT_TRUE(Near2D(joinStart, 0, 0));
  EXPECT_TRUE(Near2D(joinEnd, -10, 0));
  EXPECT_TRUE(Near2D(arcMid, -5, 0));
}

TEST(EndJoinArcTest, ArcJoinIsTangentToTheEndAndTouchesTheCircle) {
  TestPLine P({{0, 0, 0, 0}, {10, 0, 0, 0}});
  struct Case {
    bool atStart;
    sPoint centre;
    double radius;
  };
  const Case cases[] = {{false, Pt(20, 10), 3.0}, {false, Pt(25, -8), 4.0}, {true, Pt(-15, 9), 2.0}};
  for (const Case &c : cases) {
    sPoint joinStart, arcMid, joinEnd;
    bool straight = true;
    ASSERT_TRUE(PolylineEndToCircleJoinArc(&P, c.atStart, c.centre, c.radius, nullptr, joinStart, arcMid, joinEnd,
                                           straight));
    EXPECT_FALSE(straight);
    EXPECT_NEAR(Distance2D(&joinEnd, &c.centre), c.radius, 1e-9);
    const sPoint pts[3] = {joinStart, arcMid, joinEnd};
    sPoint joinCentre;
    double joinRadius;
    ASSERT_TRUE(CircleFrom3Points(pts, &joinCentre, &joinRadius));
    // Tangent to the end segment: the join's centre lies on the end's normal.
    EXPECT_NEAR(joinCentre.x, joinStart.x, 1e-6);
    // Touching the circle: the centres lie the sum or the difference of the radii apart.
    const double apart = Distance2D(&joinCentre, &c.centre);
    EXPECT_TRUE(std::fabs(apart - (joinRadius + c.radius)) < 1e-6 ||
                std::fabs(apart - std::fabs(joinRadius - c.radius)) < 1e-6)
        << apart << " " << joinRadius;
  }
}

TEST(EndJoinArcTest, BadArgumentsGiveFalse) {
  TestPLine P({{0, 0, 0, 0}, {10, 0, 0, 0}});
  TestPLine single({{0, 0, 0, 0}});
  sPoint a, b, c;
  bool straight;
  EXPECT_FALSE(PolylineEndToCircleJoinArc(&P, false, Pt(20, 5), 0.0, nullptr, a, b, c, straight));
  EXPECT_FALSE(PolylineEndToCircleJoinArc(nullptr, false, Pt(20, 5), 5.0, nullptr, a, b, c, straight));
  EXPECT_FALSE(PolylineEndToCircleJoinArc(&single, false, Pt(20, 5), 5.0, nullptr, a, b, c, straight));
}

}  // namespace
