// Areas of closed polylines with arcs, and the station cache of the vertices.
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The check inside only records a failure, since a function that returns a value cannot use an
// ASSERT, so the caller still gets a number. That number starts at -1 to tell an unwritten result
// from a computed one.
double AreaOf(const sPLine &pl) {
  double area = -1;
  EXPECT_TRUE(PolylineArea(&pl, &area));
  return area;
}

// Each case builds a polyline from its rows and compares both the return value and the stored
// area. Clockwise loops expect the same positive area as anticlockwise ones, so the direction does
// not show in the sign.
TEST(AreaTest, SquaresCirclesAndOpenPolylines) {
  struct Case {
    const char *name;
    std::vector<Row> rows;
    // Sets the Closed flag. The "repeated" cases leave it false and close the loop by ending on
    // the first point again.
    bool closed;
    bool result;
    double area;
  };
  // A bulge is the tangent of a quarter of the arc's angle, so 1 is a half circle. Two of them
  // over a chord of 2 make a disc of radius 1 and area pi. The bay runs from (3, 4) to (1, 4),
  // again radius 1, and takes pi / 2 from the square's 16.
  const Case cases[] = {
      {"anticlockwise, flag", {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}, true, true, 1},
      {"clockwise, flag", {{0, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {1, 0, 0, 0}}, true, true, 1},
      {"anticlockwise, repeated", {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}}, false, true, 1},
      {"clockwise, repeated", {{5, 5, 0, 0}, {5, 6, 0, 0}, {6, 6, 0, 0}, {6, 5, 0, 0}, {5, 5, 0, 0}}, false, true, 1},
      {"two half circles", {{-1, 0, 0, 1}, {1, 0, 0, 1}}, true, true, GEN_PI},
      {"two half circles clockwise", {{-1, 3, 0, -1}, {1, 3, 0, -1}}, true, true, GEN_PI},
      // A square with a half-circle bay cut into its top edge (a clockwise arc on an anticlockwise loop).
      {"square less a bay", {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 4, 0, 0}, {3, 4, 0, -1}, {1, 4, 0, 0}, {0, 4, 0, 0}},
       true, true, 16 - GEN_PI / 2},
      {"open", {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}}, false, false, 0},
      {"empty", {}, true, false, 0},
  };
  for (const Case &c : cases) {
    TestPLine pl;
    for (const Row &r : c.rows) pl.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
    pl.Closed = c.closed;
    // Starting at -1 makes the open and empty cases prove something: they expect 0, so the
    // function has to write its result even when it returns false.
    double area = -1;
    EXPECT_EQ(PolylineArea(&pl, &area), c.result) << c.name;
    EXPECT_NEAR(area, c.area, 1e-12) << c.name;
  }
  double area = -1;
  EXPECT_FALSE(PolylineArea(nullptr, &area));
}

TEST(AreaTest, IndependentOfDirectionAndStartVertex) {
  const std::vector<Row> rows = {{0, 0, 0, 0.3}, {8, -1, 0, 0}, {10, 4, 0, -0.4}, {6, 9, 0, 0}, {1, 6, 0, 0.2}};
  TestPLine pl;
  for (const Row &r : rows) pl.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
  pl.Closed = 1;
  const double area = AreaOf(pl);
  // Keeps the comparisons below from passing on areas that are all zero.
  EXPECT_GT(area, 40);
  TestPLine reversed;
  CopyListStructsPline(&reversed, &pl, __FILE__, __LINE__, false);
  // A bulge belongs to the vertex where its segment starts. Reversing therefore has to hand it to
  // the segment's other end and change its sign, or the area would differ.
  ASSERT_EQ(ReversesPLine(&reversed), 1);
  EXPECT_NEAR(AreaOf(reversed), area, 1e-9);
  for (size_t start = 1; start < rows.size(); ++start) {
    TestPLine rotated;
    for (size_t i = 0; i < rows.size(); ++i) {
      // The index wraps, so start 2 gives rows 2, 3, 4, 0, 1. Each bulge travels with its vertex,
      // and the closing segment differs from one rotation to the next.
      const Row &r = rows[(start + i) % rows.size()];
      rotated.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
    }
    rotated.Closed = 1;
    EXPECT_NEAR(AreaOf(rotated), area, 1e-9) << start;
  }
  // The 64-gon of sPLineFromCircle, closed either way.
  for (bool closed : {true, false}) {
    TestPLine circle;
    const sPoint centre = Pt(3, -2);
    ASSERT_EQ(sPLineFromCircle(&circle, &centre, 5, 64, closed), 1);
    // The polygon is 64 triangles of area r * r * sin(2 pi / 64) / 2, about 78.41 in total. That
    // is less than the disc's 78.54 because the sides are chords without bulge.
    EXPECT_NEAR(AreaOf(circle), 32 * 25 * std::sin(GEN_TWO_PI / 64), 1e-9) << closed;
  }
}

TEST(AreaTest, SegmentTerms) {
  TestPLine pl{{2, 1, 0, 0}, {0, 3, 0, 1}, {2, 3, 0, 0}};
  // The last argument is the y that heights are measured from. From (2, 1) to (0, 3) with
  // reference 1 the heights are 0 and 2 and the step left is 2, giving +2. Leftward steps above
  // the reference count as positive.
  EXPECT_NEAR(PolylineSegmentArea(pl.At(0), pl.At(1), 1.0), (2 - 0) * (0 + 2) / 2.0, 1e-12);
  // Anticlockwise half circle of radius 1: the half disc is added to the (zero) trapezoid term.
  EXPECT_NEAR(PolylineSegmentArea(pl.At(1), pl.At(2), 3.0), -2 * 0 + GEN_PI / 2, 1e-12);
  // Without an end vertex there is no segment, so the term is 0.
  EXPECT_EQ(PolylineSegmentArea(pl.At(2), nullptr, 0.0), 0);
}

// Vertices at x = 0, 3 and 7.
struct StationTest : ::testing::Test {
  // The segments are 3 and 4 long, 7 in all. Googletest builds a new fixture for each test, so
  // vertices moved or inserted in one test do not reach the next.
  TestPLine pl{{0, 0, 0, 0}, {3, 0, 0, 0}, {7, 0, 0, 0}};
};

TEST_F(StationTest, StationsAreComputedOnceAndThenTrusted) {
  double s = -1;
  EXPECT_TRUE(GetsPLineVertexStation(&pl, pl.At(2), &s));  // all 0: recomputed
  EXPECT_EQ(s, 7);
  EXPECT_EQ(pl.At(1)->Station, 3);
  // Moving a vertex leaves the cache valid: the old value is returned.
  pl.At(2)->Point.x = 9;
  EXPECT_TRUE(GetsPLineVertexStation(&pl, pl.At(2), &s));
  EXPECT_EQ(s, 7);
  // A new vertex with station 0 fails the test for itself only.
  sPLineVertex *added = pl.Add(12, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(GetsPLineVertexStation(&pl, pl.At(2), &s));
  EXPECT_EQ(s, 7);
  // The added vertex's own zero station forces a recalculation of the line. That also picks up the
  // vertex moved to x = 9, so the stations become 0, 3, 9 and 12.
  EXPECT_TRUE(GetsPLineVertexStation(&pl, added, &s));
  EXPECT_EQ(s, 12);
  EXPECT_EQ(pl.At(2)->Station, 9);
  EXPECT_TRUE(ClearsPLineStations(&pl));
  EXPECT_FALSE(sPLineHasStations(&pl));

  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  // A vertex of another polyline is refused, and the output is set to 0 instead of keeping the 12
  // from before.
  EXPECT_FALSE(GetsPLineVertexStation(&pl, other.At(1), &s));
  EXPECT_EQ(s, 0);
  pl.At(1)->Station = -1;
  EXPECT_FALSE(GetsPLineVertexStoredStation(&pl, pl.At(1), &s));
  // The stored station comes back as it stands, 2.5, although the vertex lies 3 along the line.
  // This getter refuses a negative value but does not measure.
  pl.At(1)->Station = 2.5;
  EXPECT_TRUE(GetsPLineVertexStoredStation(&pl, pl.At(1), &s));
  EXPECT_EQ(s, 2.5);
  EXPECT_FALSE(CalcsPLineStations(nullptr));
}

TEST_F(StationTest, DistancesAndVerticesAtDistances) {
  double d = 0;
  // Null vertices stand for the first and the last one, so this is the whole length.
  EXPECT_TRUE(GetsPLineDistanceBetweenVertices(&pl, nullptr, nullptr, &d));
  EXPECT_EQ(d, 7);
  // The distance is signed, to minus from: 3 - 7 = -4.
  EXPECT_TRUE(GetsPLineDistanceBetweenVertices(&pl, pl.At(2), pl.At(1), &d));
  EXPECT_EQ(d, -4);
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  EXPECT_FALSE(GetsPLineDistanceBetweenVertices(&pl, other.At(0), nullptr, &d));

  struct Case {
    int start;
    double distance;
    bool result;
    int vertex;
    double remainder;
  };
  // The result is the first vertex at or past the target in the direction of travel, and the
  // remainder is how far it lies beyond. From station 0 by 4 the target is 4, so vertex 2 at 7
  // with 3 left over. From 7 by -5 the target is 2, so vertex 0 with 2 left over. Targets 8 and -1
  // fall off the ends and fail.
  const Case cases[] = {{0, 4, true, 2, 3},    {0, 3, true, 1, 0},  {0, 0, true, 0, 0},  {2, -4, true, 1, 0},
                        {2, -5, true, 0, 2},   {1, 0.5, true, 2, 3.5}, {0, 8, false, -1, 0}, {1, -4, false, -1, 0}};
  for (const Case &c : cases) {
    sPLineVertex *v = nullptr;
    double remainder = -1;
    EXPECT_EQ(FindsPLineVertexAtDistance(&pl, pl.At(c.start), c.distance, &v, &remainder), c.result)
        << c.start << " " << c.distance;
    EXPECT_EQ(v, c.vertex < 0 ? nullptr : pl.At(c.vertex)) << c.start << " " << c.distance;
    if (c.result) {
      EXPECT_NEAR(remainder, c.remainder, 1e-12) << c.start << " " << c.distance;
    }
  }
}

TEST_F(StationTest, SectionsAtStationsBecomeVertices) {
  sPLineVertex *v = nullptr;
  ASSERT_TRUE(GetsPLineSectionAtStations(&pl, pl.At(0), 5, 1e-6, &v));
  EXPECT_TRUE(Near2D(v->Point, 5, 0));
  EXPECT_EQ(v->Station, 5);
  EXPECT_EQ(pl.Vertexes(), 4);
  // Backwards from the end, onto the vertex at 3 (within the tolerance).
  ASSERT_TRUE(GetsPLineSectionAtStations(&pl, pl.At(3), -3.9, 0.5, &v));
  EXPECT_EQ(v, pl.At(1));
  ASSERT_TRUE(GetsPLineSectionAtStations(&pl, pl.At(3), -6, 1e-6, &v));
  EXPECT_TRUE(Near2D(v->Point, 1, 0));
  EXPECT_EQ(v->Station, 1);
  // Station 20 lies beyond the end at 7. The pointer still held the last section, so the null
  // shows that a failure clears it.
  EXPECT_FALSE(GetsPLineSectionAtStations(&pl, pl.At(0), 20, 1e-6, &v));
  EXPECT_EQ(v, nullptr);
}

TEST_F(StationTest, StationOfAPoint) {
  const sPoint mid = Pt(5, 1);
  double s = -1;
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &mid, &s, nullptr, false), 1);
  EXPECT_NEAR(s, 5, 1e-12);
  // With the last argument true the station counts back from the end: 7 - 5 = 2.
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &mid, &s, nullptr, true), 1);
  EXPECT_NEAR(s, 2, 1e-12);
  const sPoint on = Pt(4, 0);
  // Naming a vertex does not move the origin: the point at x = 4 has station 4, not its distance
  // of 1 from that vertex.
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &on, &s, pl.At(1), false), 1);
  EXPECT_NEAR(s, 4, 1e-12);
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &on, &s, pl.At(1), true), 1);
  EXPECT_NEAR(s, 3, 1e-12);
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &on, &s, other.At(0), false), 0);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(GetPointOnPolylineStation(nullptr, &on, &s, nullptr, false), 0);
  // Along an arc: a quarter of the half circle of radius 10.
  TestPLine arc{{0, 0, 0, 1}, {20, 0, 0, 0}};
  // The arc's centre is (10, 0), so the foot is (10, -10), a quarter turn from the start: 10 * pi
  // / 2 = 5 pi.
  const sPoint below = Pt(10, -12);
  EXPECT_EQ(GetPointOnPolylineStation(&arc, &below, &s, nullptr, false), 1);
  EXPECT_NEAR(s, 5 * GEN_PI, 1e-9);
}

TEST_F(StationTest, VertexStationFromItsPredecessor) {
  // The first vertex has no predecessor to measure from, so the call fails and its station is 0.
  EXPECT_FALSE(CalcsPLineVertexStation(&pl, pl.At(0)));
  EXPECT_EQ(pl.At(0)->Station, 0);
  // Vertex 1 has no station yet. Adding 4 to its zero would give 4, so the 7 shows that the
  // predecessor's station is worked out too.
  EXPECT_TRUE(CalcsPLineVertexStation(&pl, pl.At(2)));
  EXPECT_EQ(pl.At(2)->Station, 7);
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  EXPECT_FALSE(CalcsPLineVertexStation(&pl, other.At(1)));
}

// Stations along arcs are arc lengths: a lower semicircle of radius 10 from (0, 0) to (20, 0), then 10
// straight on. Chord lengths would put the second vertex at 20 instead of 10 pi.
TEST(StationArcTest, StationsDistancesAndSectionsFollowTheArc) {
  TestPLine pl{{0, 0, 0, 1}, {20, 0, 0, 0}, {30, 0, 0, 0}};
  const double half = 10 * GEN_PI;
  double s = -1;
  ASSERT_TRUE(GetsPLineVertexStation(&pl, pl.At(2), &s));
  EXPECT_NEAR(s, half + 10, 1e-9);
  EXPECT_NEAR(pl.At(1)->Station, half, 1e-9);
  double d = 0;
  EXPECT_TRUE(GetsPLineDistanceBetweenVertices(&pl, pl.At(2), pl.At(0), &d));
  EXPECT_NEAR(d, -(half + 10), 1e-9);
  sPLineVertex *v = nullptr;
  double remainder = -1;
  // The target lies 2 into the straight part, which is 10 long, so the next vertex is 8 further
  // on.
  EXPECT_TRUE(FindsPLineVertexAtDistance(&pl, pl.At(0), half + 2, &v, &remainder));
  EXPECT_EQ(v, pl.At(2));
  EXPECT_NEAR(remainder, 8, 1e-9);
  // The station of a point beside the arc is the arc length to its foot.
  const sPoint outside = Pt(10 + 20 * std::cos(-GEN_PI / 4), 20 * std::sin(-GEN_PI / 4));
  EXPECT_EQ(GetPointOnPolylineStation(&pl, &outside, &s, nullptr, false), 1);
  EXPECT_NEAR(s, 0.75 * half, 1e-9);
  // A section at a quarter of the way round becomes a vertex on the arc, each half a quarter circle.
  ASSERT_TRUE(GetsPLineSectionAtStations(&pl, pl.At(0), half / 2, 1e-6, &v));
  EXPECT_TRUE(Near2D(v->Point, 10, -10, 1e-9));
  EXPECT_NEAR(v->Station, half / 2, 1e-9);
  // Splitting halves the angle, not the bulge: 1 becomes tan(pi / 8), about 0.414, on both parts.
  EXPECT_NEAR(pl.At(0)->Bulge, std::tan(GEN_PI / 8), 1e-12);
  EXPECT_NEAR(v->Bulge, std::tan(GEN_PI / 8), 1e-12);
  // The split must not change the total length. The old last vertex has moved to index 3.
  ASSERT_TRUE(CalcsPLineStations(&pl));
  EXPECT_NEAR(pl.At(3)->Station, half + 10, 1e-9);
}

}  // namespace
