// Walks along a polyline, its ends, extents and chords, deflections and the order of vertices.
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// An L: 10 east, then 10 north. Length 20.
TestPLine *NewL() { return new TestPLine{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}}; }

// Checks that a walk from either end gives the point and the start vertex of its segment, and that
// a failed walk clears both outputs.
TEST(WalkTest, PointsAtADistanceFromEitherEnd) {
  std::unique_ptr<TestPLine> pl(NewL());
  struct Case {
    double distance;
    bool fromEnd;
    bool result;
    sPoint point;
    int segment;  // -1: none
  };
  // A distance that ends on the corner, 10 from the start, belongs to the segment that arrives
  // there, not to the one that leaves. The length 20 has a small slack: 5e-9 too much still gives
  // the end point, clamped to the vertex, while 5e-8 too much fails.
  const Case cases[] = {
      {0, false, true, Pt(0, 0), 0},      {5, false, true, Pt(5, 0), 0},  {10, false, true, Pt(10, 0), 0},
      {15, false, true, Pt(10, 5), 1},    {20, false, true, Pt(10, 10), 1}, {20.5, false, false, Pt(0, 0), -1},
      {20 + 5e-9, false, true, Pt(10, 10), 1}, {20 + 5e-8, false, false, Pt(0, 0), -1}, {20 + 5e-9, true, true, Pt(0, 0), 0},
      {0, true, true, Pt(10, 10), 1},     {5, true, true, Pt(10, 5), 1},  {15, true, true, Pt(5, 0), 0},
      {20, true, true, Pt(0, 0), 0},      {21, true, false, Pt(0, 0), -1},
  };
  for (const Case &c : cases) {
    // Both outputs start with values that no case expects on failure, so the checks below prove
    // that a failed walk writes a zero point and a null segment instead of leaving them alone.
    sPoint point = Pt(9, 9, 9);
    sPLineVertex *segment = pl->At(2);
    EXPECT_EQ(GetPointAtDistanceAlongsPLine(pl.get(), c.distance, &point, &segment, c.fromEnd), c.result)
        << c.distance << " " << c.fromEnd;
    EXPECT_TRUE(Near3D(point, c.point.x, c.point.y, 0)) << c.distance << " " << c.fromEnd;
    EXPECT_EQ(segment, c.segment < 0 ? nullptr : pl->At(c.segment)) << c.distance << " " << c.fromEnd;
  }
  // Along an arc: the anticlockwise semicircle (0, 0) -> (20, 0) passes through (10, -10).
  TestPLine arc{{0, 0, 0, 1}, {20, 0, 0, 0}};
  sPoint point;
  sPLineVertex *segment = nullptr;
  // The semicircle has radius 10 and length 10 pi, so 5 pi is its lowest point. A walk of 2.5 pi
  // from the far end covers 45 degrees back from (20, 0) about the centre (10, 0).
  EXPECT_TRUE(GetPointAtDistanceAlongsPLine(&arc, 5 * GEN_PI, &point, &segment, false));
  EXPECT_TRUE(Near2D(point, 10, -10));
  EXPECT_TRUE(GetPointAtDistanceAlongsPLine(&arc, 2.5 * GEN_PI, &point, &segment, true));
  EXPECT_TRUE(Near2D(point, 10 + 10 * std::sqrt(0.5), -10 * std::sqrt(0.5)));
  TestPLine single{{1, 1, 0, 0}};
  // One vertex makes no segment, so even the distance 0 fails, just as it does for a null
  // polyline.
  EXPECT_FALSE(GetPointAtDistanceAlongsPLine(&single, 0, &point, &segment, false));
  EXPECT_FALSE(GetPointAtDistanceAlongsPLine(nullptr, 0, &point, &segment, false));
}

TEST(WalkTest, ExtendedWalkContinuesAlongTheEndSegments) {
  std::unique_ptr<TestPLine> pl(NewL());
  sPoint point;
  sPLineVertex *segment = nullptr;
  // Starts as true, so the first walk, which stays inside the polyline, has to write false.
  bool beyond = true;
  EXPECT_TRUE(GetPointAtDistanceAlongsPLineExtended(pl.get(), 12, &point, &segment, &beyond, false));
  EXPECT_FALSE(beyond);
  EXPECT_TRUE(Near2D(point, 10, 2));
  pl->At(2)->Point.z = 4;  // the extension has z 0 whatever the end's height
  // The length is 20, so 25 runs 5 past (10, 10) along the last segment's heading, north. The
  // segment returned is still the last real one.
  EXPECT_TRUE(GetPointAtDistanceAlongsPLineExtended(pl.get(), 25, &point, &segment, &beyond, false));
  EXPECT_TRUE(beyond);
  EXPECT_TRUE(Near3D(point, 10, 15, 0));
  EXPECT_EQ(segment, pl->At(1));
  // Counted from the end, the same 25 passes the start by 5 and goes on west, against the first
  // segment's direction, with that first segment returned.
  EXPECT_TRUE(GetPointAtDistanceAlongsPLineExtended(pl.get(), 25, &point, &segment, &beyond, true));
  EXPECT_TRUE(beyond);
  EXPECT_TRUE(Near3D(point, -5, 0, 0));
  EXPECT_EQ(segment, pl->At(0));
}

// The signed distance is measured along the polyline from a point on the given segment: positive
// goes towards the end, negative towards the start.
TEST(WalkTest, WalksFromAPointOnASegment) {
  std::unique_ptr<TestPLine> pl(NewL());
  const sPoint from = Pt(3, 0);
  struct Case {
    double distance;
    bool result;
    sPoint point;
    int segment;
  };
  // From (3, 0) there are 3 units back to the start and 17 on to the end, and both limits still
  // succeed. The distance 9 uses 7 to reach the corner and the other 2 going north.
  const Case cases[] = {{4, true, Pt(7, 0), 0},  {-2, true, Pt(1, 0), 0}, {9, true, Pt(10, 2), 1},
                        {17, true, Pt(10, 10), 1}, {-3, true, Pt(0, 0), 0}, {-4, false, Pt(0, 0), -1},
                        {18, false, Pt(0, 0), -1}};
  for (const Case &c : cases) {
    sPoint point = Pt(0, 0);
    sPLineVertex *segment = nullptr;
    EXPECT_EQ(GetPointAtDistanceFromVertex(&from, pl->At(0), &c.distance, &point, &segment), c.result) << c.distance;
    // The points in the failing rows are placeholders, since the outputs are not checked after a
    // failure.
    if (!c.result) continue;
    EXPECT_TRUE(Near2D(point, c.point.x, c.point.y)) << c.distance;
    EXPECT_EQ(segment, pl->At(c.segment)) << c.distance;
  }
  // Backwards from the middle of the second segment onto the first.
  const sPoint up = Pt(10, 4);
  // Of the 6 units back, 4 lead down to the corner and 2 go west from it, which ends at (8, 0) on
  // the first segment.
  const double back = -6;
  sPoint point;
  sPLineVertex *segment = nullptr;
  EXPECT_TRUE(GetPointAtDistanceFromVertex(&up, pl->At(1), &back, &point, &segment));
  EXPECT_TRUE(Near2D(point, 8, 0));
  EXPECT_EQ(segment, pl->At(0));
}

// Here the distance is the straight line from the start point, not the length along the polyline.
// The cases cover both directions, the optional extension past an end and the optional wanted
// direction.
TEST(WalkTest, PointAtAChordDistance) {
  std::unique_ptr<TestPLine> pl(NewL());
  const sPLineVertex *segment = nullptr;
  sPoint point;
  bool extended = true;
  // Ahead on the same segment, never behind the start point.
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(5, 0), pl->At(0), 3.0, point, false, segment,
                                                                     nullptr, nullptr, false, &extended));
  EXPECT_TRUE(Near2D(point, 8, 0));
  EXPECT_EQ(segment, pl->At(0));
  EXPECT_FALSE(extended);
  // The same circle of radius 3 cuts the segment on both sides of (5, 0); the backward flag picks
  // (2, 0) instead of (8, 0). The last argument may be null when the caller does not need to know
  // about an extension.
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(5, 0), pl->At(0), 3.0, point, true, segment,
                                                                     nullptr, nullptr, false, nullptr));
  EXPECT_TRUE(Near2D(point, 2, 0));
  // On a later segment: the circle of radius 7 about (5, 0) cuts x = 10 at y = sqrt(24).
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(5, 0), pl->At(0), 7.0, point, false, segment,
                                                                     nullptr, nullptr, false, nullptr));
  EXPECT_TRUE(Near2D(point, 10, std::sqrt(24.0)));
  EXPECT_EQ(segment, pl->At(1));
  // Nothing within reach backwards, then the straight extension before the start.
  EXPECT_FALSE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(1, 0), pl->At(0), 3.0, point, true, segment,
                                                                      nullptr, nullptr, false, nullptr));
  // The start lies only 1 behind (1, 0), so a chord of 3 is reached only on the first segment's
  // line carried on to x = -2.
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(1, 0), pl->At(0), 3.0, point, true, segment,
                                                                     nullptr, nullptr, true, &extended));
  EXPECT_TRUE(Near2D(point, -2, 0));
  EXPECT_TRUE(extended);
  // A direction that the first point does not follow sends the search on to a later one.
  TestPLine zig{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {20, 10, 0, 0}};
  // The wanted direction is a preference, not a condition: when no later point qualifies, the
  // first one found is still returned with true.
  const sPoint north = Pt(0, 1);
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(6, 0), zig.At(0), 2.0, point, false, segment,
                                                                     &north, nullptr, false, nullptr));
  EXPECT_TRUE(Near2D(point, 8, 0));  // the walk found no later point at that distance
  // The first segment ends 2 from (8, 0), inside the radius of 5, so the circle first meets the
  // polyline on the northward segment, where 2 * 2 + y * y = 25. That point already follows the
  // wanted direction.
  EXPECT_TRUE(PointOnPolylineAtStraightLineDistanceFromExistingPoint(Pt(8, 0), zig.At(0), 5.0, point, false, segment,
                                                                     &north, nullptr, false, nullptr));
  EXPECT_TRUE(Near2D(point, 10, std::sqrt(21.0)));
  EXPECT_EQ(segment, zig.At(1));
}

TEST(WalkTest, EndsExtentsAndChords) {
  TestPLine arc{{0, 0, 1, 1}, {20, 0, 2, 0}, {25, 5, 3, 0}};
  sPoint p;
  EXPECT_TRUE(GetsPLineEndPoint(&arc, false, &p));
  EXPECT_TRUE(Near3D(p, 0, 0, 1));
  EXPECT_TRUE(GetsPLineEndPoint(&arc, true, &p));
  EXPECT_TRUE(Near3D(p, 25, 5, 3));
  // The semicircle leaves (0, 0) heading south; the last segment arrives heading north-east.
  EXPECT_TRUE(GetsPLineEndTangent(&arc, false, &p));
  EXPECT_TRUE(Near2D(p, 0, -1));
  EXPECT_TRUE(GetsPLineEndTangent(&arc, true, &p));
  EXPECT_TRUE(Near2D(p, std::sqrt(0.5), std::sqrt(0.5)));
  // A tangent needs a segment, so a single vertex is not enough for it, while an end point fails
  // on an empty polyline.
  TestPLine single{{1, 1, 0, 0}}, empty;
  EXPECT_FALSE(GetsPLineEndTangent(&single, true, &p));
  EXPECT_FALSE(GetsPLineEndPoint(&empty, true, &p));

  double minX, maxX, minY, maxY;
  sPLineVertex *atMinX, *atMaxX, *atMinY, *atMaxY;
  ASSERT_TRUE(GetsPLineExtents(&arc, &minX, &maxX, &minY, &maxY, &atMinX, &atMaxX, &atMinY, &atMaxY));
  EXPECT_NEAR(minX, 0, 1e-9);
  EXPECT_NEAR(maxX, 25, 1e-9);
  EXPECT_NEAR(minY, -10, 1e-9);  // the bottom of the arc, not a vertex
  EXPECT_NEAR(maxY, 5, 1e-9);
  EXPECT_EQ(atMinX, arc.At(0));
  EXPECT_EQ(atMaxX, arc.At(2));
  // The lowest point lies inside the arc, so the vertex reported is the one that starts the arc.
  // Extremes that fall on a vertex, such as the largest x, report that vertex itself.
  EXPECT_EQ(atMinY, arc.At(0));
  EXPECT_EQ(atMaxY, arc.At(2));
  // A bulged last vertex has no arc and contributes nothing.
  TestPLine open{{0, 0, 0, 0}, {5, 0, 0, 1}};
  // The largest x is 0 rather than 5 because the bulged last vertex is left out altogether, its
  // own position included. Outputs that are not wanted may be null.
  ASSERT_TRUE(GetsPLineExtents(&open, &minX, &maxX, nullptr, nullptr, nullptr, &atMaxX, nullptr, nullptr));
  EXPECT_EQ(maxX, 0);
  EXPECT_EQ(atMaxX, open.At(0));
  EXPECT_FALSE(GetsPLineExtents(&empty, &minX, &maxX, &minY, &maxY, nullptr, nullptr, nullptr, nullptr));

  TestPLine chords{{0, 0, 0, 0}, {3, 0, 0, 0}, {3, 5, 0, 0}};
  // Only neighbouring vertices are compared: the chords are 3 and 5, while the first and last
  // vertices are about 5.83 apart.
  EXPECT_EQ(MaximumDistance2PolylinePoints(&chords), 5);
  EXPECT_EQ(MaximumDistance2PolylinePoints(&single), 0);
  EXPECT_EQ(MaximumDistance2PolylinePoints(nullptr), 0);
}

TEST(WalkTest, DeflectionsAndSharpestVertex) {
  // The path turns left by a right angle at vertices 2 and 3, doubles back on itself at vertex 4,
  // and has vertices 5 and 6 at the same place to give a chord without length.
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {20, 10, 0, 0}, {10, 10, 0, 0},
               {20, 10, 0, 0}, {20, 10, 0, 0}, {30, 20, 0, 0}};
  struct Case {
    int vertex;
    double deflection;
  };
  // Deflections are unsigned angles from 0 to pi. The end vertices, which have a chord on one side
  // only, give 0.
  const Case cases[] = {{0, 0},           {1, 0},      {2, GEN_HALF_PI}, {3, GEN_HALF_PI},
                        {4, GEN_PI},      {5, 0},  // a zero-length chord leaves: no direction
                        {7, 0}};
  for (const Case &c : cases) EXPECT_NEAR(GetsPLineVertexDeflection(pl.At(c.vertex)), c.deflection, 1e-12) << c.vertex;

  sPLineVertex *sharpest = nullptr;
  double deflection = -1;
  EXPECT_TRUE(FindsPLineSharpestVertex(pl.At(2), 6, &sharpest, &deflection));  // 2..4 and 1, 0
  EXPECT_EQ(sharpest, pl.At(4));
  EXPECT_NEAR(deflection, GEN_PI, 1e-12);
  // With the smaller count the reversal at vertex 4 is out of reach, so the right angles at 2 and
  // 3 tie.
  EXPECT_TRUE(FindsPLineSharpestVertex(pl.At(2), 4, &sharpest, &deflection));  // 2, 3 and 1
  EXPECT_EQ(sharpest, pl.At(2));                                            // the first of two right angles
  // A search that meets no turn returns false and clears the vertex found by the call before it.
  EXPECT_FALSE(FindsPLineSharpestVertex(pl.At(0), 4, &sharpest, &deflection));  // 0, 1: straight
  EXPECT_EQ(sharpest, nullptr);
  EXPECT_FALSE(FindsPLineSharpestVertex(pl.At(2), 0, &sharpest, &deflection));

  sPLineVertex *turning = nullptr;
  // The three results fit a limit on the cosine of the turn, not on its angle: a right angle has
  // 0, which is below 0.5, and the reversal has -1, which is below -0.5 but not below -1.0. The
  // flag chooses the end from which the search starts.
  EXPECT_TRUE(FindsPLineTurningVertex(&pl, true, 0.5, &turning));
  EXPECT_EQ(turning, pl.At(2));
  EXPECT_TRUE(FindsPLineTurningVertex(&pl, false, -0.5, &turning));
  EXPECT_EQ(turning, pl.At(4));
  EXPECT_FALSE(FindsPLineTurningVertex(&pl, true, -1.0, &turning));
  EXPECT_EQ(turning, nullptr);
}

TEST(WalkTest, SegmentsTangentsAndCounts) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 1}, {30, 0, 0, 0}, {30, 10, 0, 0}};
  sPLineVertex *segment = nullptr;
  const sPoint onArc = Pt(20, -10), onLast = Pt(30, 4), off = Pt(5, 5);
  // A null second vertex lets the search run to the end of the polyline. With vertex 1 as the
  // limit, as tried below, the segment that starts at vertex 2 is not reached.
  EXPECT_TRUE(FindsPLineSegmentContainingPoint(pl.At(0), nullptr, &onArc, &segment));
  EXPECT_EQ(segment, pl.At(1));
  EXPECT_TRUE(FindsPLineSegmentContainingPoint(pl.At(0), nullptr, &onLast, &segment));
  EXPECT_EQ(segment, pl.At(2));
  EXPECT_FALSE(FindsPLineSegmentContainingPoint(pl.At(0), pl.At(1), &onLast, &segment));
  EXPECT_FALSE(FindsPLineSegmentContainingPoint(pl.At(0), nullptr, &off, &segment));
  EXPECT_EQ(segment, nullptr);

  sPoint in, out;
  EXPECT_TRUE(GetsPLineVertexTangents(pl.At(1), &in, &out));  // arriving east, leaving south on the arc
  EXPECT_TRUE(Near2D(in, 1, 0));
  EXPECT_TRUE(Near2D(out, 0, -1));
  // An end vertex has only one segment, so the tangents are taken at its inner neighbour. A
  // polyline of two vertices has no such neighbour and fails.
  EXPECT_TRUE(GetsPLineVertexTangents(pl.At(0), &in, &out));  // those meeting at vertex 1
  EXPECT_TRUE(Near2D(out, 0, -1));
  EXPECT_TRUE(GetsPLineVertexTangents(pl.At(3), &in, &out));  // those meeting at vertex 2
  EXPECT_TRUE(Near2D(in, 0, 1));
  EXPECT_TRUE(Near2D(out, 0, 1));
  TestPLine two{{0, 0, 0, 0}, {1, 0, 0, 0}};
  EXPECT_FALSE(GetsPLineVertexTangents(two.At(0), &in, &out));

  sPoint x;
  // The first segment stops at x = 10 and its line is carried on to x = 30, so it is the unbounded
  // lines that are intersected.
  EXPECT_TRUE(IntersectsPLineStraightSegments(pl.At(0), pl.At(2), &x));  // the lines meet beyond both
  EXPECT_TRUE(Near2D(x, 30, 0));
  EXPECT_FALSE(IntersectsPLineStraightSegments(pl.At(0), pl.At(1), &x));  // an arc
  EXPECT_FALSE(IntersectsPLineStraightSegments(pl.At(0), pl.At(3), &x));  // no segment
  TestPLine parallel{{0, 5, 0, 0}, {10, 5, 0, 0}};
  EXPECT_FALSE(IntersectsPLineStraightSegments(pl.At(0), parallel.At(0), &x));

  EXPECT_EQ(CountsPLineBulgedVertices(pl.At(0), nullptr), 1);
  // The second vertex is part of the range, as the next check shows: a range from vertex 1 to
  // itself counts its bulge.
  EXPECT_EQ(CountsPLineBulgedVertices(pl.At(0), pl.At(0)), 0);
  EXPECT_EQ(CountsPLineBulgedVertices(pl.At(1), pl.At(1)), 1);
}

TEST(WalkTest, OrderOfVerticesAndPoints) {
  std::unique_ptr<TestPLine> pl(NewL());
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  bool reversed = true;
  // A vertex has no order against itself here, so the call fails, whereas sPLineVerticesInOrder
  // below accepts equal vertices as being in order.
  EXPECT_FALSE(sPLineVerticesOrder(pl.get(), pl->At(1), pl->At(1), &reversed));
  EXPECT_TRUE(sPLineVerticesOrder(pl.get(), pl->At(0), pl->At(2), &reversed));
  EXPECT_FALSE(reversed);
  EXPECT_TRUE(sPLineVerticesOrder(pl.get(), pl->At(2), pl->At(1), &reversed));
  EXPECT_TRUE(reversed);
  EXPECT_FALSE(sPLineVerticesOrder(pl.get(), pl->At(0), other.At(1), &reversed));

  EXPECT_TRUE(sPLineVerticesInOrder(pl->At(0), pl->At(2)));
  EXPECT_TRUE(sPLineVerticesInOrder(pl->At(1), pl->At(1)));
  EXPECT_FALSE(sPLineVerticesInOrder(pl->At(2), pl->At(0)));
  EXPECT_FALSE(sPLineVerticesInOrder(pl->At(0), other.At(1)));
  // With stations the stored values decide, stale or not.
  EXPECT_FALSE(sPLineHasStations(pl.get()));
  // These stations run against the real order of the vertices, so the answers below can only come
  // from the stored values and not from a walk along the links.
  pl->At(1)->Station = 10;
  pl->At(2)->Station = 5;
  EXPECT_TRUE(sPLineHasStations(pl.get()));
  EXPECT_FALSE(sPLineVerticesInOrder(pl->At(1), pl->At(2)));
  EXPECT_TRUE(sPLineVerticesInOrder(pl->At(2), pl->At(1)));

  const sPoint p1 = Pt(7, 1), p2 = Pt(3, -1), p3 = Pt(11, 6);
  sPoint f1, f2;
  sPLineVertex *s1 = nullptr, *s2 = nullptr;
  // Both points are first projected onto the polyline, to (7, 0) and (3, 0). On a shared segment
  // their positions along it decide, so the first point given comes later and the order is
  // reversed.
  EXPECT_TRUE(GetsPLinePointsOrder(pl.get(), &p1, &p2, &reversed, &f1, &f2, &s1, &s2));  // one segment
  EXPECT_TRUE(reversed);
  EXPECT_TRUE(Near2D(f1, 7, 0));
  EXPECT_TRUE(Near2D(f2, 3, 0));
  EXPECT_EQ(s1, pl->At(0));
  EXPECT_TRUE(GetsPLinePointsOrder(pl.get(), &p2, &p1, &reversed, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(reversed);
  EXPECT_TRUE(GetsPLinePointsOrder(pl.get(), &p3, &p1, &reversed, &f1, &f2, &s1, &s2));  // two segments
  EXPECT_TRUE(reversed);
  EXPECT_EQ(s1, pl->At(1));
  EXPECT_EQ(s2, pl->At(0));

  sPoint e1, e2;
  EXPECT_TRUE(GetsPLineSectionEnds(pl.get(), &p1, &p3, &e1, &e2, &s1, &s2, &reversed));
  EXPECT_TRUE(Near2D(e1, 7, 0));
  EXPECT_TRUE(Near2D(e2, 10, 6));
  // A missing point is replaced by the polyline's own end on that side, here the start. The call
  // returns false but still fills both ends, so false does not mean that the outputs were left
  // alone.
  EXPECT_FALSE(GetsPLineSectionEnds(pl.get(), nullptr, &p3, &e1, &e2, &s1, &s2, &reversed));
  EXPECT_TRUE(Near2D(e1, 0, 0));
  EXPECT_TRUE(Near2D(e2, 11, 6));  // copied, not projected
  EXPECT_FALSE(GetsPLineSectionEnds(pl.get(), &p1, nullptr, &e1, &e2, &s1, &s2, &reversed));
  EXPECT_TRUE(Near2D(e1, 7, 1));
  EXPECT_TRUE(Near2D(e2, 10, 10));
}

}  // namespace
