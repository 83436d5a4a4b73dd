// Point and polyline queries: projection and its fallbacks, heights, nearest points and vertices, the
// inside test, sides, nearness and the nearest points between two polylines.
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

// ---- Projection ------------------------------------------------------------------------------------

struct Straight : ::testing::Test {
  // Both segments lie on the x axis, so the foot of a point (x, y) is (x, 0), and vertex 1 is
  // shared by the two segments.
  TestPLine P{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}};
};

// The foot of (30, 5) would be at x = 30, 10 beyond the end, so plain projection fails. The
// fallback picks among the vertices that start a segment: (10, 0) wins although the end vertex
// (20, 0) is nearer.
TEST_F(Straight, BeyondTheEndThereIsNoFootButTheLastButOneVertex) {
  const sPoint q = Pt(30, 5);
  sPoint foot = Pt(99, 99);
  sPLineVertex *segment = nullptr;
  EXPECT_FALSE(ProjectPointOntosPLine(&P, &q, false, &foot, &segment, nullptr, nullptr));
  EXPECT_EQ(segment, nullptr);
  const sPLineVertex *near = nullptr;
  ASSERT_TRUE(ProjectPointOntoPolylineOrNearVertex(&P, q, false, foot, near, nullptr, nullptr));
  EXPECT_EQ(near, P.At(1));
  EXPECT_TRUE(Near2D(foot, 10, 0));
}

// The ends have a small tolerance: 5e-9 outside still counts as a foot, 1e-7 does not. An accepted
// foot is not pulled back to the end vertex; the expected x stays 20 + 5e-9, and the comparison at
// 1e-12 is fine enough to tell the two apart.
TEST_F(Straight, FeetOnVerticesAndJustOutsideTheEnds) {
  struct Case {
    const char *name;
    sPoint q;
    bool found;
    int segment;
    sPoint foot;
  };
  const Case cases[] = {
      {"on the first vertex", Pt(0, 0), true, 0, Pt(0, 0)},
      // An inner vertex is met first on the segment arriving at it; the walk stops there.
      {"on an inner vertex", Pt(10, 0), true, 0, Pt(10, 0)},
      {"mid segment", Pt(14, -3), true, 1, Pt(14, 0)},
      {"5e-9 past the end", Pt(20 + 5e-9, 3), true, 1, Pt(20 + 5e-9, 0)},
      {"1e-7 past the end", Pt(20 + 1e-7, 3), false, -1, Pt(0, 0)},
      {"5e-9 before the start", Pt(-5e-9, -3), true, 0, Pt(-5e-9, 0)},
  };
  for (const Case &c : cases) {
    sPoint foot;
    sPLineVertex *segment = nullptr;
    EXPECT_EQ(ProjectPointOntosPLine(&P, &c.q, false, &foot, &segment, nullptr, nullptr), c.found) << c.name;
    // Rows without a foot carry placeholders in segment and foot. They must be left here, because
    // At(-1) would give the first vertex, not null.
    if (!c.found) continue;
    EXPECT_EQ(segment, P.At(c.segment)) << c.name;
    EXPECT_TRUE(Near2D(foot, c.foot.x, c.foot.y, 1e-12)) << c.name;
  }
}

TEST(ProjectionTest, FirstFoundTakesTheFirstFootNotTheNearest) {
  // Three sides of a square, open on the left. The point (2, 9) has a foot on each: (2, 0) at
  // distance 9, (10, 9) at distance 8 and (2, 10) at distance 1. The third argument chooses
  // between the first in walking order and the nearest.
  TestPLine cup{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  const sPoint q = Pt(2, 9);
  sPoint foot;
  sPLineVertex *segment = nullptr;
  ASSERT_TRUE(ProjectPointOntosPLine(&cup, &q, true, &foot, &segment, nullptr, nullptr));
  EXPECT_EQ(segment, cup.At(0));
  EXPECT_TRUE(Near2D(foot, 2, 0));
  ASSERT_TRUE(ProjectPointOntosPLine(&cup, &q, false, &foot, &segment, nullptr, nullptr));
  EXPECT_EQ(segment, cup.At(2));
  EXPECT_TRUE(Near2D(foot, 2, 10));
  // A range from the second vertex; a first vertex of another polyline falls back to the first.
  ASSERT_TRUE(ProjectPointOntosPLine(&cup, &q, true, &foot, &segment, cup.At(1), nullptr));
  // Starting at the second vertex leaves out the bottom side, so the first foot met is (10, 9) on
  // the right side.
  EXPECT_EQ(segment, cup.At(1));
  TestPLine other{{0, 0, 0, 0}};
  ASSERT_TRUE(ProjectPointOntosPLine(&cup, &q, true, &foot, &segment, other.At(0), nullptr));
  EXPECT_EQ(segment, cup.At(0));
  EXPECT_FALSE(ProjectPointOntosPLine(nullptr, &q, true, &foot, &segment, nullptr, nullptr));
}

// The foot on an arc lies on the ray from the centre through the point, at the radius. For
// example, (3, 4) is 5 from the origin and is scaled by 10 / 5 to (6, 8), while (0, 20) is scaled
// by one half to (0, 10).
TEST(ProjectionTest, ArcsProjectThroughTheirCentre) {
  // The upper semicircle of radius 10 about the origin, then straight down from (-10, 0) to (-10, -10).
  TestPLine P{{10, 0, 0, 1}, {-10, 0, 0, 0}, {-10, -10, 0, 0}};
  struct Case {
    sPoint q;
    int segment;
    sPoint foot;
  };
  // (0, -3) projects onto the circle at (0, -10), off the arc: the straight segment takes it.
  const Case cases[] = {{Pt(0, 20), 0, Pt(0, 10)}, {Pt(3, 4), 0, Pt(6, 8)}, {Pt(0, -3), 1, Pt(-10, -3)}};
  for (const Case &c : cases) {
    sPoint foot;
    sPLineVertex *segment = nullptr;
    ASSERT_TRUE(ProjectPointOntosPLine(&P, &c.q, false, &foot, &segment, nullptr, nullptr)) << c.q.y;
    EXPECT_EQ(segment, P.At(c.segment)) << c.q.y;
    EXPECT_TRUE(Near2D(foot, c.foot.x, c.foot.y)) << c.q.y;
  }
}

TEST_F(Straight, BoxFormsSearchOnlyTheVerticesNearThePoint) {
  // The square of half-size 6 about (25, 2) holds (20, 0) alone: the range (10, 0) .. (20, 0).
  const sPoint q = Pt(25, 2);
  sPoint foot;
  sPLineVertex *segment = nullptr;
  // The foot at x = 25 is past the end of that range. This form then falls back to the vertex
  // starting the segment, while the range form below reports failure for the same point.
  ASSERT_TRUE(ProjectPointOntosPLineInBox(&P, &q, false, 6, &foot, &segment));
  EXPECT_EQ(segment, P.At(1));
  EXPECT_TRUE(Near2D(foot, 10, 0));
  EXPECT_FALSE(ProjectPointOntosPLineRangeInBox(&P, &q, false, 6, &foot, &segment));
  // The square about (15, 2) spans x from 9 to 21 and so holds both (10, 0) and (20, 0); the
  // segment between them has a true foot.
  const sPoint onIt = Pt(15, 2);
  ASSERT_TRUE(ProjectPointOntosPLineRangeInBox(&P, &onIt, false, 6, &foot, &segment));
  EXPECT_TRUE(Near2D(foot, 15, 0));
  // No vertex lies within 1 of (50, 50), which leaves neither a range to project on nor a vertex
  // to fall back to, so both forms fail.
  const sPoint far = Pt(50, 50);
  EXPECT_FALSE(ProjectPointOntosPLineInBox(&P, &far, false, 1, &foot, &segment));
  EXPECT_FALSE(ProjectPointOntosPLineRangeInBox(&P, &far, false, 1, &foot, &segment));
}

TEST(HeightTest, HeightsOnTheProjectedSegment) {
  TestPLine owner{{5, 3, 0, 0}, {15, 3, 0, 0}};
  // The target climbs from z = 0 to z = 10 over x = 0 to 10. The owner's vertex (5, 3) projects
  // halfway along it, which gives z = 5 when the sixth argument asks for the height and 0 when it
  // does not.
  TestPLine target{{0, 0, 0, 0}, {10, 0, 10, 0}};
  sPoint foot;
  ASSERT_TRUE(GetZOnsPLineAtProjectedPoint(&owner, owner.At(0), &target, nullptr, nullptr, true, &foot));
  EXPECT_TRUE(Near3D(foot, 5, 0, 5));
  ASSERT_TRUE(GetZOnsPLineAtProjectedPoint(&owner, owner.At(0), &target, nullptr, nullptr, false, &foot));
  EXPECT_TRUE(Near3D(foot, 5, 0, 0));
  // (15, 3) has no foot: the nearest vertex starting a segment, (0, 0, 0).
  ASSERT_TRUE(GetZOnsPLineAtProjectedPoint(&owner, owner.At(1), &target, nullptr, nullptr, true, &foot));
  EXPECT_TRUE(Near3D(foot, 0, 0, 0));
  // The vertex has to belong to the polyline passed first; one taken from the target is refused.
  EXPECT_FALSE(GetZOnsPLineAtProjectedPoint(&owner, target.At(0), &target, nullptr, nullptr, true, &foot));
  // Both target vertices are sqrt(34), about 5.83, from (5, 3), so a reach of 6 takes them in.
  // With a reach of 1 neither is near and the call fails.
  ASSERT_TRUE(GetZOnsPLineNearPoint(&owner, owner.At(0), &target, 6, true, &foot));
  EXPECT_TRUE(Near3D(foot, 5, 0, 5));
  EXPECT_FALSE(GetZOnsPLineNearPoint(&owner, owner.At(0), &target, 1, true, &foot));
}

TEST(NearestPointTest, LineListIgnoresBulgesAndInterpolatesZ) {
  // With its bulge counted, the first segment would be a semicircle dipping to (5, -5). The
  // expected point for (5, -3) is on the chord instead, at (5, 0, 5).
  TestPLine P{{0, 0, 0, 1}, {10, 0, 10, 0}, {10, 10, 20, 0}};
  struct Case {
    sPoint q;
    sPoint expected;
  };
  // Points beyond an end are held to the end vertex, as (12, 15) is to (10, 10, 20). Between the
  // ends z follows the share of the segment: (13, 4) lands 0.4 along the second one, so z = 10 +
  // 0.4 * 10 = 14.
  const Case cases[] = {{Pt(5, -3), Pt(5, 0, 5)}, {Pt(12, 15), Pt(10, 10, 20)}, {Pt(-3, -4), Pt(0, 0, 0)},
                        {Pt(13, 4), Pt(10, 4, 14)}};
  for (const Case &c : cases) {
    sPoint nearest;
    ASSERT_TRUE(NearestPointOnLineListToPoint(&P, c.q, nearest));
    EXPECT_TRUE(Near3D(nearest, c.expected.x, c.expected.y, c.expected.z)) << c.q.x << "," << c.q.y;
  }
  // One vertex makes no segment, so there is no nearest point even when the query sits on that
  // vertex.
  TestPLine single{{0, 0, 0, 0}};
  sPoint nearest;
  EXPECT_FALSE(NearestPointOnLineListToPoint(&single, Pt(0, 0), nearest));
  EXPECT_FALSE(NearestPointOnLineListToPoint(nullptr, Pt(0, 0), nearest));
}

TEST_F(Straight, NearestVertexWithAndWithoutADirection) {
  const sPLineVertex *vertex = nullptr;
  double distance = -1;
  ASSERT_TRUE(NearestVertexOnPolylineSection(Pt(12, 1), &P, nullptr, nullptr, nullptr, vertex, &distance));
  EXPECT_EQ(vertex, P.At(1));
  EXPECT_DOUBLE_EQ(distance, std::sqrt(5.0));
  // The direction is weighed against the run of the polyline, not against where a vertex lies from
  // the point. Both (10, 0) and (0, 0) are on the -x side of (12, 1), yet (-1, 0) finds nothing
  // because the polyline runs towards +x. The length 3 of the other direction shows that it need
  // not be a unit vector.
  const sPoint along = Pt(3, 0), against = Pt(-1, 0);
  ASSERT_TRUE(NearestVertexOnPolylineSection(Pt(19, 1), &P, nullptr, nullptr, &along, vertex, &distance));
  EXPECT_EQ(vertex, P.At(2));
  // Cleared so that the check after the failed call shows whether a vertex was written.
  vertex = nullptr;
  EXPECT_FALSE(NearestVertexOnPolylineSection(Pt(12, 1), &P, nullptr, nullptr, &against, vertex, &distance));
  EXPECT_EQ(vertex, nullptr);
  // A section: the search stays within it.
  ASSERT_TRUE(NearestVertexOnPolylineSection(Pt(19, 1), &P, P.At(0), P.At(1), nullptr, vertex, nullptr));
  // Vertex 2 is nearer to (19, 1) but lies outside the section from vertex 0 to vertex 1.
  EXPECT_EQ(vertex, P.At(1));
  TestPLine other{{0, 0, 0, 0}};
  // A section start from another polyline is an error here, whereas ProjectPointOntosPLine falls
  // back to the first vertex.
  EXPECT_FALSE(NearestVertexOnPolylineSection(Pt(19, 1), &P, other.At(0), nullptr, nullptr, vertex, nullptr));

  // (10, 5) is sqrt(125) from both ends, and a tie does not count as nearer to the start.
  const sPoint nearStart = Pt(4, 0), middle = Pt(10, 5);
  EXPECT_TRUE(sPLineStartNearerToPoint(&P, &nearStart));
  EXPECT_FALSE(sPLineStartNearerToPoint(&P, &middle));
  sPoint pts[4];
  // The last argument is the room in the buffer and the result is the number of points written:
  // three vertices give 3 with room for 4, and 2 with room for 2.
  EXPECT_EQ(GetPointsFromsPline(&P, pts, 4), 3);
  EXPECT_TRUE(Near2D(pts[2], 20, 0));
  EXPECT_EQ(GetPointsFromsPline(&P, pts, 2), 2);
  EXPECT_EQ(GetPointsFromsPline(&P, pts, 0), 0);
  EXPECT_EQ(GetPointsFromsPline(nullptr, pts, 4), 0);
}

// ---- Inside ----------------------------------------------------------------------------------------

TEST(InsideTest, SquaresRectanglesAndDiamonds) {
  // The square is closed by its flag and the diamond by repeating its first vertex, so the table
  // runs through both ways of closing an outline.
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  TestPLine diamond({{0, -10, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}, {-10, 0, 0, 0}, {0, -10, 0, 0}});
  struct Case {
    const sPLine *P;
    sPoint q;
    bool inside;
  };
  const Case cases[] = {
      {&square, Pt(5, 5), true},    {&square, Pt(-5, 10), false}, {&square, Pt(-5, 0), false},
      {&square, Pt(15, 5), false},  {&square, Pt(5, -1), false},  {&square, Pt(5, 11), false},
      // Straight below and above the corners: the outline turns back in x there.
      {&square, Pt(10, -5), false}, {&square, Pt(0, -5), false},  {&square, Pt(10, 15), false},
      {&square, Pt(0, 15), false},  {&diamond, Pt(10, -5), false}, {&diamond, Pt(0, 0), true},
      {&diamond, Pt(0, -11), false}, {&diamond, Pt(9, 0.5), true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PointWithinClosedPolyline(c.P, c.q), c.inside) << c.q.x << "," << c.q.y;
  // Without the flag the gap between the last and first vertex decides: 1e-5 leaves the outline
  // open, and then even its middle is not inside. The 5e-9 gap further down counts as closed.
  TestPLine open{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 1e-5, 0, 0}};
  EXPECT_FALSE(PointWithinClosedPolyline(&open, Pt(5, 5)));
  TestPLine nearly{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 5e-9, 0, 0}};
  EXPECT_TRUE(PointWithinClosedPolyline(&nearly, Pt(5, 5)));
  EXPECT_FALSE(PointWithinClosedPolyline(nullptr, Pt(5, 5)));
}

TEST(InsideTest, ClosedAndNearlyClosed) {
  struct Case {
    // The list does not own its rows. Their backing array lives as long as the table it
    // initialises, so a copy of the list kept beyond the test would dangle.
    std::initializer_list<Row> rows;
    bool flag;
    bool closed, byFlag;
  };
  // Either the flag or a tiny end gap closes a polyline, with the limit between 5e-9 and 5e-7. The
  // last row shows that two vertices are too few: the flag is set, yet both answers are false.
  const Case cases[] = {
      {{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 5e-9, 0, 0}}, false, true, false},
      {{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 5e-7, 0, 0}}, false, false, false},
      {{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 5, 0, 0}}, true, true, true},
      {{{0, 0, 0, 0}, {10, 0, 0, 0}, {0, 5, 0, 0}}, false, false, false},
      {{{0, 0, 0, 0}, {10, 0, 0, 0}}, true, false, false},
  };
  for (const Case &c : cases) {
    TestPLine P(c.rows, c.flag);
    // Starts as the opposite of the expected value, so a call that leaves it unwritten fails the
    // check.
    bool byFlag = !c.byFlag;
    EXPECT_EQ(sPLineIsClosedOrNearlyClosed(&P, &byFlag), c.closed);
    EXPECT_EQ(byFlag, c.byFlag);
  }
  // Extents count a bulged segment's arc: the lower semicircle of (0, 0) -> (10, 0) reaches y = -5.
  TestPLine P{{0, 0, 0, 1}, {10, 0, 0, 0}, {10, 3, 0, 0}};
  double minY, maxY;
  sPLineVertex *low = nullptr, *high = nullptr;
  ASSERT_TRUE(GetsPLineYExtents(&P, &minY, &maxY, &low, &high));
  EXPECT_NEAR(minY, -5, 1e-12);
  EXPECT_EQ(maxY, 3);
  // The lowest point (5, -5) is on the arc, where there is no vertex, so the vertex starting that
  // segment is reported.
  EXPECT_EQ(low, P.At(0));
  EXPECT_EQ(high, P.At(2));
  TestPLine empty;
  EXPECT_FALSE(GetsPLineYExtents(&empty, &minY, &maxY, nullptr, nullptr));
}

TEST(InsideTest, ArcOutlines) {
  // A circle of radius 10 from two semicircles, closed by the flag: the first runs below, the closing
  // one above.
  TestPLine circle({{-10, 0, 0, 1}, {10, 0, 0, 1}}, true);
  // A low box with a tall semicircle on top as its closing segment.
  TestPLine dome({{-10, 0, 0, 0}, {-10, -1, 0, 0}, {10, -1, 0, 0}, {10, 0, 0, 1}}, true);
  struct Case {
    const sPLine *P;
    sPoint q;
    bool inside;
  };
  // Several points separate the arcs from simpler shapes. (0, 5) is above every vertex of the dome
  // and inside it just because of the arc. (8, 8) is within the circle's bounding box but about
  // 11.3 from its centre, hence outside.
  const Case cases[] = {{&circle, Pt(0, 5), true},   {&circle, Pt(5, -8), true}, {&circle, Pt(0, 11), false},
                        {&circle, Pt(8, 8), false},  {&circle, Pt(11, 0.5), false}, {&dome, Pt(0, 5), true},
                        {&dome, Pt(0, -0.5), true},  {&dome, Pt(0, 11), false}, {&dome, Pt(9, 9), false},
                        {&dome, Pt(0, -2), false}};
  for (const Case &c : cases)
    EXPECT_EQ(PointWithinClosedPolyline(c.P, c.q), c.inside) << c.q.x << "," << c.q.y;
  // The ray crossings of single segments: a vertical straight segment never counts.
  EXPECT_EQ(SegmentRayCrossings(Pt(0, 0), Pt(0, 10), 0, Pt(0, -5), Pt(0, 20)), 0);
  // The direction of the segment makes no difference: this one and its reverse below each count
  // once.
  EXPECT_EQ(SegmentRayCrossings(Pt(0, 0), Pt(10, 0), 0, Pt(0, -5), Pt(0, 20)), 1);
  EXPECT_EQ(SegmentRayCrossings(Pt(10, 0), Pt(0, 0), 0, Pt(0, -5), Pt(0, 20)), 1);
  // The ray passes through the end at x = 10 and does not count. The even-odd rule of the random
  // test agrees: neither 10 > 10 nor 0 > 10 holds, so the segment does not straddle the ray.
  EXPECT_EQ(SegmentRayCrossings(Pt(10, 0), Pt(0, 0), 0, Pt(10, -5), Pt(10, 20)), 0);
  // At x = 5 the segment is at y = 5, so a ray starting at 6 has already passed it, while one
  // starting at 4 meets it.
  EXPECT_EQ(SegmentRayCrossings(Pt(0, 0), Pt(10, 10), 0, Pt(5, 6), Pt(5, 20)), 0);
  EXPECT_EQ(SegmentRayCrossings(Pt(0, 0), Pt(10, 10), 0, Pt(5, 4), Pt(5, 20)), 1);
  // The right-hand semicircle from (0, -10) to (0, 10) is met twice by the ray at x = 5.
  EXPECT_EQ(SegmentRayCrossings(Pt(0, -10), Pt(0, 10), 1, Pt(5, -20), Pt(5, 20)), 2);
  // The arc keeps to x between 0 and 10, so the ray at x = -5 misses it. The ray at x = 5 meets it
  // at y of about -8.66 and 8.66.
  EXPECT_EQ(SegmentRayCrossings(Pt(0, -10), Pt(0, 10), 1, Pt(-5, -20), Pt(-5, 20)), 0);
}

// Outlines of 3 to 25 random corners, which may cross themselves, are checked against a direct
// even-odd count. The same corners are closed by the flag, closed by repetition and walked
// backwards; the three must give the same answer for a point.
TEST(InsideTest, RandomOutlinesAgreeWithAnEvenOddCount) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  for (int round = 0; round < 12; ++round) {
    const int n = 3 + round * 2;
    std::vector<sPoint> outline;
    for (int i = 0; i < n; ++i) outline.push_back(Pt(coordinate(random), coordinate(random)));
    TestPLine byFlag, byRepeat, reversed;
    for (const sPoint &p : outline) byFlag.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
    byFlag.Closed = 1;
    for (const sPoint &p : outline) byRepeat.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
    byRepeat.Add(outline[0].x, outline[0].y, 0, 0, 0, 0, nullptr);
    for (int i = n - 1; i >= 0; --i) reversed.Add(outline[i].x, outline[i].y, 0, 0, 0, 0, nullptr);
    reversed.Closed = 1;
    for (int k = 0; k < 200; ++k) {
      const sPoint q = Pt(coordinate(random), coordinate(random));
      bool inside = false;
      // j trails i by one and starts at the last corner, so the closing edge is counted in the
      // first pass.
      for (int i = 0, j = n - 1; i < n; j = i++) {
        const sPoint &a = outline[i], &b = outline[j];
        // An edge counts when exactly one end is to the right of q and its height at q.x is above
        // q. The first condition also rules out vertical edges before the division by b.x - a.x.
        // For the edge (0, 0) to (10, 10) and q = (5, 4), the height is 5, so the state flips.
        if ((a.x > q.x) != (b.x > q.x) && a.y + (q.x - a.x) * (b.y - a.y) / (b.x - a.x) > q.y) inside = !inside;
      }
      EXPECT_EQ(PointWithinClosedPolyline(&byFlag, q), inside) << round << " " << k;
      EXPECT_EQ(PointWithinClosedPolyline(&byRepeat, q), inside) << round << " " << k;
      EXPECT_EQ(PointWithinClosedPolyline(&reversed, q), inside) << round << " " << k;
    }
  }
}

// ---- Sides and nearness ----------------------------------------------------------------------------

TEST(SideTest, SameSideCountsCrossingsNotTouches) {
  TestPLine roof{{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 0, 0, 0}};
  struct Case {
    const char *name;
    sPoint p1, p2;
    bool same;
  };
  // An even number of crossings means the same side: (2, 5) to (18, 5) crosses at (5, 5) and (15,
  // 5). The ridge belongs to two segments, so it has to count once when the line goes through it
  // and not at all when the line merely touches it.
  const Case cases[] = {
      {"touching the ridge", Pt(0, 10), Pt(20, 10), true},
      {"crossing once", Pt(5, 10), Pt(5, 0), false},
      {"crossing twice", Pt(2, 5), Pt(18, 5), true},
      {"through the ridge", Pt(10, 20), Pt(10, 5), false},
      {"missing it", Pt(0, 20), Pt(20, 20), true},
  };
  for (const Case &c : cases) EXPECT_EQ(TwoPointsOnSameSideOfPolyline(&roof, c.p1, c.p2), c.same) << c.name;
}

// Closed outlines: the closing edge of one closed by its flag is crossed like any other, and a corner
// touched at the first (and repeated last) vertex counts as the same corner touched elsewhere.
TEST(SideTest, SameSideOfClosedOutlines) {
  // In byFlag the edge from (0, 10) back to (0, 0) is implied by the flag, while closedRepeat
  // holds it as an ordinary segment. Both must give the same answers.
  TestPLine byFlag{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, closedRepeat{
      {0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 0, 0, 0}};
  byFlag.Closed = 1;
  // Inside to outside across the closing edge x = 0.
  EXPECT_FALSE(TwoPointsOnSameSideOfPolyline(&byFlag, Pt(5, 5), Pt(-5, 5)));
  EXPECT_FALSE(TwoPointsOnSameSideOfPolyline(&closedRepeat, Pt(5, 5), Pt(-5, 5)));
  EXPECT_TRUE(TwoPointsOnSameSideOfPolyline(&byFlag, Pt(-5, 5), Pt(-5, 15)));
  // Touching the corner (0, 0) from outside: the same answer at the first vertex and at an inner one.
  EXPECT_TRUE(TwoPointsOnSameSideOfPolyline(&closedRepeat, Pt(-5, 5), Pt(5, -5)));
  EXPECT_TRUE(TwoPointsOnSameSideOfPolyline(&closedRepeat, Pt(5, -5), Pt(15, 5)));  // corner (10, 0)
  EXPECT_TRUE(TwoPointsOnSameSideOfPolyline(&byFlag, Pt(-5, 5), Pt(5, -5)));
  // Through the corner from outside to inside.
  EXPECT_FALSE(TwoPointsOnSameSideOfPolyline(&closedRepeat, Pt(-5, -5), Pt(5, 5)));
}

TEST(SideTest, SideOfTravelAndNearness) {
  TestPLine A{{0, 0, 0, 0}, {20, 0, 0, 0}};
  TestPLine B{{0, 10, 0, 0}, {20, 10, 0, 0}};
  struct Case {
    sPoint q;
    int32_t side;
    int32_t nears;
  };
  // A runs towards +x, so the side reads 0 on the left, 2 on the right and 1 within the tolerance
  // 0.1. The last column is 1 for points between A and B or on A. (25, -3) shows that a point
  // beyond the end still gets a side.
  const Case cases[] = {{Pt(5, -1), 2, 0}, {Pt(5, 1), 0, 1}, {Pt(5, 0.01), 1, 1}, {Pt(5, 15), 0, 0},
                        {Pt(25, -3), 2, 0}};
  for (const Case &c : cases) {
    // -1 is none of the expected sides, so a result left unwritten is noticed.
    int32_t side = -1;
    ASSERT_TRUE(PointSideOfsPLine(&A, &c.q, 0, 0.1, &side));
    EXPECT_EQ(side, c.side) << c.q.x << "," << c.q.y;
    // Passing 30 in place of 0 must not change the side. It exceeds the distance from every query
    // to either end of A, the largest being about 25.2.
    ASSERT_TRUE(PointSideOfsPLine(&A, &c.q, 30, 0.1, &side));
    EXPECT_EQ(side, c.side) << c.q.x << "," << c.q.y;
    EXPECT_EQ(PointNearsPLines(&A, &B, &c.q, 0, 0.1), c.nears) << c.q.x << "," << c.q.y;
  }
  int32_t side = -1;
  TestPLine empty;
  EXPECT_FALSE(PointSideOfsPLine(&empty, &cases[0].q, 0, 0.1, &side));
  EXPECT_EQ(PointNearsPLines(&empty, &B, &cases[0].q, 0, 0.1), 0);
}

// ---- Nearest points between polylines --------------------------------------------------------------

TEST(PolylineNearPointsTest, CrossingPolylinesMeetAtTheirFirstIntersection) {
  TestPLine A{{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 0, 0, 0}};
  TestPLine B{{0, 5, 0, 0}, {20, 5, 0, 0}};
  sPoint nearA, nearB;
  double distance = -1;
  ASSERT_EQ(PolylineToPolylineNearPoints(&A, &B, nearA, nearB, distance, nullptr), 1);
  EXPECT_EQ(distance, 0);
  EXPECT_TRUE(Near2D(nearA, 5, 5));
  EXPECT_TRUE(Near2D(nearB, 5, 5));
  // The list starts with a stale vertex. The count of 2 after the call shows that the old content
  // is replaced, not added to.
  TestPLine list{{99, 99, 0, 0}};
  // With a list to fill, the result is the number of intersections, here (5, 5) and (15, 5).
  // Without one it is 1 for the first intersection.
  ASSERT_EQ(PolylineToPolylineNearPoints(&A, &B, nearA, nearB, distance, &list), 2);
  EXPECT_EQ(list.Vertexes(), 2);
  EXPECT_TRUE(Near2D(list.At(1)->Point, 15, 5));
  // A polyline measured against itself gives 0, the same as a null argument.
  EXPECT_EQ(PolylineToPolylineNearPoints(&A, &A, nearA, nearB, distance, nullptr), 0);
  EXPECT_EQ(PolylineToPolylineNearPoints(nullptr, &A, nearA, nearB, distance, nullptr), 0);
}

TEST(PolylineNearPointsTest, ApartPolylinesGiveTheirNearestPair) {
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  TestPLine arc{{10, 0, 0, 1}, {-10, 0, 0, 0}};
  struct Case {
    const char *name;
    const sPLine *A;
    std::initializer_list<Row> b;
    sPoint nearA, nearB;
    double distance;
  };
  // The straight pair is nearest at an end of B: (8, -4) lies 4 below the square's bottom side. In
  // the last row B is a semicircle of radius 5 about (25, 0), so the two arcs are nearest at their
  // ends (10, 0) and (20, 0).
  const Case cases[] = {
      {"straight pair", &square, {{3, -5, 0, 0}, {8, -4, 0, 0}}, Pt(8, 0), Pt(8, -4), 4},
      // Only the closing segment of the flag-closed square comes within 3.
      {"closing segment", &square, {{-3, 2, 0, 0}, {-3, 8, 0, 0}}, Pt(0, 2), Pt(-3, 2), 3},
      {"arc and straight", &arc, {{-5, 15, 0, 0}, {5, 15, 0, 0}}, Pt(0, 10), Pt(0, 15), 5},
      {"arc and arc", &arc, {{30, 0, 0, 1}, {20, 0, 0, 0}}, Pt(10, 0), Pt(20, 0), 10},
  };
  for (const Case &c : cases) {
    TestPLine B(c.b);
    sPoint nearA, nearB;
    double distance = -1;
    ASSERT_EQ(PolylineToPolylineNearPoints(c.A, &B, nearA, nearB, distance, nullptr), 1) << c.name;
    EXPECT_NEAR(distance, c.distance, 1e-9) << c.name;
    EXPECT_TRUE(Near2D(nearA, c.nearA.x, c.nearA.y)) << c.name;
    EXPECT_TRUE(Near2D(nearB, c.nearB.x, c.nearB.y)) << c.name;
  }
  // The last vertex of an open polyline starts no segment.
  TestPLine open{{0, 0, 0, 0}, {10, 0, 0, 0}};
  sPoint a, b;
  double d;
  EXPECT_FALSE(sPLineSegmentNearPoints(&open, &square, open.At(1), square.At(0), &a, &b, &d));
  // Vertex 3 is the last of the square, but its flag makes it start the closing segment, so it is
  // accepted.
  EXPECT_TRUE(sPLineSegmentNearPoints(&open, &square, open.At(0), square.At(3), &a, &b, &d));
}

// The nearest pair of the plain walk over every segment pair, the strictly nearer one winning: what the
// search must give however many pairs it passes by.
struct WalkResult {
  bool found = false;
  sPoint a{}, b{};
  double d = 0.0;
};
// Visits every vertex pair and relies on sPLineSegmentNearPoints returning false for a vertex that
// starts no segment. If no pair can be measured, found stays false.
WalkResult EveryPair(const sPLine &A, const sPLine &B) {
  WalkResult r;
  double best = DBL_MAX;
  for (const sPLineVertex *a = A.GetFirstVertex(); a; a = a->Next)
    for (const sPLineVertex *b = B.GetFirstVertex(); b; b = b->Next) {
      sPoint pa, pb;
      double d;
      // The strict comparison keeps the first of equal distances, in the order of A's vertices and
      // then B's. The assignment inside the braces updates best and fills d together.
      if (sPLineSegmentNearPoints(&A, &B, a, b, &pa, &pb, &d) && d < best) r = {true, pa, pb, best = d};
    }
  return r;
}

// The distance and points are compared exactly, not within a tolerance, so the search has to
// settle on the very pair that the walk settles on, ties included.
TEST(PolylineNearPointsTest, FarPairsPassedByLeaveTheNearestPairOfTheWalk) {
  std::mt19937 random(81);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Large offsets bring in rounding: doubles near 3.1e7 are about 3.7e-9 apart, so a shape at
  // scale 1e-3 with a gap of 1e-6 has that gap rounded away.
  const double origins[] = {0.0, 4.8e5, -3.1e7};
  // Counts both orders of a trial, so it can reach 1200. The final check keeps the skipping of
  // crossing pairs from quietly emptying the test.
  int apart = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const double scale = std::pow(10.0, -3.0 + 7.0 * unit(random));
    const double heading = 2.0 * std::numbers::pi * unit(random);
    // The two indices step through all nine pairs of origins in every nine trials.
    const double ox = origins[trial % 3], oy = -origins[(trial / 3) % 3];
    // Level rows of vertices (trial % 4 == 0) tie many pairs at one distance: the first must stay.
    const bool level = trial % 4 == 0;
    const double gap = trial % 5 == 0 ? 1e-6 : unit(random);
    // Lays n vertices in a strip with x from 0 to 10 and y from y0 to y0 + span, then rotates,
    // scales and shifts them. n must be at least 2, since level rows divide by n - 1.
    auto place = [&](sPLine *P, int n, double y0, double span) {
      for (int i = 0; i < n; ++i) {
        const double x = level ? 10.0 * i / (n - 1) : 10.0 * unit(random), y = y0 + (level ? 0.0 : span * unit(random));
        const double c = std::cos(heading), s = std::sin(heading);
        // One bulged segment now and then: such pairs are measured, never passed by.
        const double bulge = trial % 7 == 3 && i == n / 2 ? 0.2 : 0.0;
        P->Add(ox + scale * (c * x - s * y), oy + scale * (s * x + c * y), 0.0, bulge, 0, 0, nullptr);
      }
    };
    TestPLine A, B;
    // Now and then more segments than the search keeps boxes for.
    place(&A, 2 + int(unit(random) * (trial % 8 == 5 ? 120 : 40)), 0.0, 1.0);
    // A's vertices keep to y from 0 to 1 and B's start at 1 + gap, so straight segments stay in
    // separate strips. A bulge or rounding can still bring the two polylines together.
    place(&B, 2 + int(unit(random) * 12), 1.0 + gap, 1.0);
    // The flags close A in one trial of six and B in another, so closing segments take part in the
    // search too.
    A.Closed = trial % 6 == 1 ? 1 : 0;
    B.Closed = trial % 6 == 2 ? 1 : 0;
    // Both orders are run because the choice among tied pairs depends on which polyline is walked
    // first.
    for (const bool swapped : {false, true}) {
      const sPLine &P = swapped ? static_cast<const sPLine &>(B) : A, &Q = swapped ? static_cast<const sPLine &>(A) : B;
      TestPLine crossings;
      sPoint nearP{}, nearQ{};
      double distance = -1.0;
      const int32_t result = PolylineToPolylineNearPoints(&P, &Q, nearP, nearQ, distance, &crossings);
      // A filled list means that the polylines met and the result came from an intersection, which
      // the walk over segment pairs need not reproduce.
      if (crossings.GetFirstVertex()) continue;
      ++apart;
      const WalkResult walk = EveryPair(P, Q);
      ASSERT_EQ(result, walk.found ? 1 : 0) << trial << (swapped ? " swapped" : "");
      EXPECT_EQ(distance, walk.d) << trial << (swapped ? " swapped" : "");
      EXPECT_TRUE(nearP.x == walk.a.x && nearP.y == walk.a.y && nearQ.x == walk.b.x && nearQ.y == walk.b.y)
          << trial << (swapped ? " swapped" : "") << ": (" << nearP.x << ", " << nearP.y << ") against (" << walk.a.x
          << ", " << walk.a.y << ")";
    }
  }
  // Most cases lie apart (the crossing ones answer from their intersections).
  EXPECT_GT(apart, 900);
}

} // namespace
