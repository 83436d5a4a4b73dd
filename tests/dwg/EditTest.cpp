// Making points vertices, trimming, replacing, splitting arcs and joining polylines.
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Every one of n + 1 points spread evenly along `shape` lies on `other` within tol.
::testing::AssertionResult SameShape(const sPLine &shape, const sPLine &other, int n, double tol = 1e-9) {
  // The check runs one way: samples of `shape` are measured against `other`, so an `other` that
  // covers more ground still passes. Tests that need equal shapes call it twice with the arguments
  // swapped.
  const double length = sPLineLength(&shape, nullptr);
  for (int i = 0; i <= n; ++i) {
    sPoint p;
    sPLineVertex *segment = nullptr;
    // The samples run from distance 0 to the full length, so both ends of the polyline have to
    // count as lying on it.
    if (!GetPointAtDistanceAlongsPLine(&shape, length * i / n, &p, &segment, false))
      return ::testing::AssertionFailure() << "no point at " << length * i / n;
    double d = -1;
    MinDistanceTosPLine(&other, &p, nullptr, &d, nullptr, nullptr, nullptr);
    if (d > tol) return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") is " << d << " off";
  }
  return ::testing::AssertionSuccess();
}

TEST(EditTest, AddsAVertexOnlyWhenNew) {
  TestPLine pl;
  // `near` is 0.05 off in x and in y but 6 off in z, so the 0.1 case below holds only if z takes
  // no part in the comparison.
  const sPoint a = Pt(1, 2, 3), near = Pt(1.05, 1.95, 9);
  sPLineVertex *first = AddsPLineVertexIfNew(&pl, &a, 0.5, 0.1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(SameRows(pl.Rows(), {{1, 2, 3, 0.5}}));
  EXPECT_EQ(AddsPLineVertexIfNew(&pl, &near, 0, 0.1), first);  // within: unchanged
  EXPECT_NE(AddsPLineVertexIfNew(&pl, &near, 0, 0.05), first);  // the y step is not strictly below
  EXPECT_NE(AddsPLineVertexIfNew(&pl, &near, 0, 0), nullptr);   // tolerance 0 always appends
  // The first vertex plus two copies of `near`: the second copy went in although it sits exactly
  // on the one before, because a distance of 0 is not below a tolerance of 0.
  EXPECT_EQ(pl.Vertexes(), 3);
  EXPECT_EQ(AddsPLineVertexIfNew(nullptr, &a, 0, 1), nullptr);
  EXPECT_EQ(AddsPLineVertexIfNew(&pl, nullptr, 0, 1), nullptr);
}

TEST(EditTest, InsertsAtAPointOfAStraightSegment) {
  // Supplies a vertex that is valid in itself but belongs to another list, for the case with
  // segment -1.
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  struct Case {
    sPoint point;
    int segment;    // -1: a vertex of another polyline
    int expected;   // the index of the vertex returned afterwards; -1 null
    int vertexes;   // the count afterwards
  };
  const Case cases[] = {
      {Pt(0.5, 0), 0, 0, 3},  // half the tolerance from the start: the start, nothing added
      {Pt(9.5, 0), 0, 1, 3},  // near the end: the end vertex
      {Pt(4, 0, 7), 0, 1, 4}, // a new vertex between
      {Pt(4, 1), 0, -1, 3},   // off the segment
      {Pt(10, 5), 2, -1, 3},  // the last vertex starts no segment
      {Pt(0.5, 0), -1, -1, 3},
  };
  for (const Case &c : cases) {
    // Built afresh for each case, because an insertion changes the list in place and shifts the
    // later indexes.
    TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
    sPLineVertex *segment = c.segment < 0 ? other.At(0) : pl.At(c.segment);
    sPLineVertex *v = InsertsPLineVertexAtPoint(&pl, segment, &c.point, 1.0);
    // `expected` is looked up after the call. Index 1 is therefore the old end vertex for (9.5, 0)
    // but the new vertex for (4, 0), and the vertex count tells the two apart.
    EXPECT_EQ(v, c.expected < 0 ? nullptr : pl.At(c.expected)) << c.point.x << " " << c.point.y;
    EXPECT_EQ(pl.Vertexes(), c.vertexes) << c.point.x << " " << c.point.y;
  }
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}};
  const sPoint p = Pt(4, 0, 7);
  InsertsPLineVertexAtPoint(&pl, pl.At(0), &p, 1.0);
  // The new vertex takes its z of 7 from the given point; interpolating along the segment would
  // have given 0.
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {4, 0, 7, 0}, {10, 0, 0, 0}}));
}

TEST(EditTest, InsertingOnAnArcKeepsTheShape) {
  // The anticlockwise half circle (0, 0) -> (20, 0) through (10, -10), between two straights.
  TestPLine pl{{-5, 0, 0, 0}, {0, 0, 0, 1}, {20, 0, 0, 0}, {25, 0, 0, 0}};
  TestPLine original;
  // The copy has to be taken before the insertion, which edits `pl` itself and leaves nothing to
  // compare with.
  CopyListStructsPline(&original, &pl, __FILE__, __LINE__, false);
  const sPoint mid = Pt(10, -10, 2);
  sPLineVertex *v = InsertsPLineVertexAtPoint(&pl, pl.At(1), &mid, 1e-6);
  ASSERT_EQ(v, pl.At(2));
  // A bulge is the tangent of a quarter of the arc's angle. The half circle has tan(45°) = 1; cut
  // in the middle, each quarter circle gets tan(22.5°), about 0.414.
  const double quarter = std::tan(GEN_PI / 8);
  EXPECT_TRUE(SameRows(pl.Rows(), {{-5, 0, 0, 0}, {0, 0, 0, quarter}, {10, -10, 2, quarter}, {20, 0, 0, 0}, {25, 0, 0, 0}}));
  EXPECT_TRUE(SameShape(original, pl, 200));
  EXPECT_TRUE(SameShape(pl, original, 200));
  // An arbitrary point of a clockwise major arc.
  TestPLine major{{0, 0, 0, -2.5}, {6, 0, 0, 0}};
  TestPLine before;
  CopyListStructsPline(&before, &major, __FILE__, __LINE__, false);
  sPoint p;
  sPLineVertex *segment = nullptr;
  ASSERT_TRUE(GetPointAtDistanceAlongsPLine(&major, 7.3, &p, &segment, false));
  ASSERT_NE(InsertsPLineVertexAtPoint(&major, major.At(0), &p, 1e-6), nullptr);
  EXPECT_EQ(major.Vertexes(), 3);
  // Both pieces have to stay negative: a lost sign would turn that piece anticlockwise and bow it
  // to the other side of its chord.
  EXPECT_LT(major.At(0)->Bulge, 0);
  EXPECT_LT(major.At(1)->Bulge, 0);
  EXPECT_TRUE(SameShape(before, major, 300));
  EXPECT_TRUE(SameShape(major, before, 300));
  // The shape checks compare positions only; equal lengths also rule out a piece that runs over
  // the same ground twice.
  EXPECT_NEAR(sPLineLength(&major, nullptr), sPLineLength(&before, nullptr), 1e-9);
}

TEST(EditTest, InsertsAtTheNearestAndProjectedPoints) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  CalcsPLineStations(&pl);
  const sPoint p = Pt(4, 1);
  // The last argument asks for the stations to be brought up to date, which is why the new vertex
  // reads 4 here, while the call below passes false and its vertex stays at 0.
  sPLineVertex *v = InsertsPLineVertexAtNearestPoint(&pl, &p, 1e-6, nullptr, true);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(Near2D(v->Point, 4, 0));
  EXPECT_EQ(v->Station, 4);
  // From a later first vertex only the later segments count.
  const sPoint q = Pt(6, 2);
  // After the first insertion At(2) is (10, 0). The segment along y = 0 is nearer to (6, 2), at
  // distance 2, but lies before that vertex, so the result is (10, 2) at distance 4.
  v = InsertsPLineVertexAtNearestPoint(&pl, &q, 1e-6, pl.At(2), false);
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(Near2D(v->Point, 10, 2));
  EXPECT_EQ(v->Station, 0);

  TestPLine cut{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  const sPoint a = Pt(2, 1), b = Pt(11, 6);
  // The first point cuts away what comes before its foot, the second what comes after. The feet
  // are (2, 0) and (10, 6), so (0, 0), (10, 10) and (0, 10) go.
  EXPECT_TRUE(InsertsPLineVertexAtProjectedPoint(&cut, &a, &b, 1e-6));
  EXPECT_TRUE(SameRows(cut.Rows(), {{2, 0, 0, 0}, {10, 0, 0, 0}, {10, 6, 0, 0}}));
  TestPLine half{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  // A null point leaves its end of the polyline alone.
  EXPECT_TRUE(InsertsPLineVertexAtProjectedPoint(&half, nullptr, &b, 1e-6));
  EXPECT_TRUE(SameRows(half.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 6, 0, 0}}));
  const sPoint far = Pt(30, 30);
  // `half` now ends at (10, 6). The perpendiculars from (30, 30) meet its two lines at (30, 0) and
  // (10, 30), both beyond the segments, so there is no foot to cut at.
  EXPECT_FALSE(InsertsPLineVertexAtProjectedPoint(&half, &far, nullptr, 1e-6));
}

TEST(EditTest, TrimsAndDropsRuns) {
  // Each call allocates a new polyline, which the blocks below take over in a unique_ptr. The x of
  // a vertex equals its original index, so the remaining rows show directly which ones were
  // dropped.
  auto fresh = [] { return new TestPLine{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}; };
  TestPLine other{{0, 0, 0, 0}};
  {
    std::unique_ptr<TestPLine> pl(fresh());
    // The two named vertices are kept and everything outside them goes.
    EXPECT_TRUE(DropsPLineVerticesBetween(pl.get(), pl->At(1), pl->At(3)));
    EXPECT_TRUE(SameRows(pl->Rows(), {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}}));
  }
  {
    std::unique_ptr<TestPLine> pl(fresh());
    // Cutting the front away up to vertex 3 takes vertex 1 with it, so no end is left to cut
    // behind and vertex 4 survives.
    EXPECT_TRUE(DropsPLineVerticesBetween(pl.get(), pl->At(3), pl->At(1)));  // reversed: only the front
    EXPECT_TRUE(SameRows(pl->Rows(), {{3, 0, 0, 0}, {4, 0, 0, 0}}));
    EXPECT_FALSE(DropsPLineVerticesBetween(pl.get(), other.At(0), nullptr));
    EXPECT_EQ(pl->Vertexes(), 2);
  }
  {
    std::unique_ptr<TestPLine> pl(fresh());
    // Here the named vertices are themselves part of what is dropped, unlike in the calls above.
    EXPECT_TRUE(DropsPLineVertexRange(pl.get(), pl->At(1), pl->At(2)));
    EXPECT_TRUE(SameRows(pl->Rows(), {{0, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}}));
    EXPECT_FALSE(DropsPLineVertexRange(pl.get(), pl->At(2), pl->At(0)));  // last before first
    EXPECT_EQ(pl->Vertexes(), 3);
    // Null bounds stand for the first and the last vertex, so this empties the list; repeated on
    // the empty list it reports false.
    EXPECT_TRUE(DropsPLineVertexRange(pl.get(), nullptr, nullptr));
    EXPECT_EQ(pl->Vertexes(), 0);
    EXPECT_EQ(BlockCount(*pl), 0);
    EXPECT_FALSE(DropsPLineVertexRange(pl.get(), nullptr, nullptr));
  }
  {
    std::unique_ptr<TestPLine> pl(fresh());
    EXPECT_TRUE(DropsPLineVerticesAfter(pl.get(), pl->At(2)));
    // Vertex 2 is already the last one, so nothing follows it and the result is false.
    EXPECT_FALSE(DropsPLineVerticesAfter(pl.get(), pl->At(2)));
    EXPECT_FALSE(DropsPLineVerticesAfter(pl.get(), other.At(0)));
    EXPECT_TRUE(DropsPLineLastVertex(pl.get()));
    EXPECT_TRUE(DropsPLineVertexIfMember(pl.get(), pl->At(0)));
    EXPECT_FALSE(DropsPLineVertexIfMember(pl.get(), other.At(0)));
    // Vertices 0, 1 and 2 were left; dropping the last and then the first leaves vertex 1.
    EXPECT_TRUE(SameRows(pl->Rows(), {{1, 0, 0, 0}}));
    EXPECT_EQ(other.Vertexes(), 1);
  }
}

TEST(EditTest, ReplacesASection) {
  TestPLine section{{5, 5, 1, 0.5}, {6, 6, 2, 0}};
  TestPLine pl{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  // Both bounds stay in place and only what lies between them is exchanged. The section's vertices
  // are copied, so `section` can be used again below.
  EXPECT_TRUE(ReplacesPLineSection(&pl, pl.At(0), pl.At(3), &section));
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {5, 5, 1, 0.5}, {6, 6, 2, 0}, {3, 0, 0, 0}}));
  TestPLine empty;
  // False does not mean unchanged here: with nothing to put in, (5, 5) has still been removed.
  EXPECT_FALSE(ReplacesPLineSection(&pl, pl.At(0), pl.At(2), &empty));  // the vertex between still goes
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {6, 6, 2, 0}, {3, 0, 0, 0}}));
  EXPECT_FALSE(ReplacesPLineSection(&pl, pl.At(2), pl.At(0), &section));  // to before from: no change
  EXPECT_FALSE(ReplacesPLineSection(&pl, section.At(0), pl.At(2), &section));
  EXPECT_FALSE(ReplacesPLineSection(&pl, pl.At(0), pl.At(2), &pl));
  // The refused calls, with bounds in reverse, a foreign bound and the polyline as its own
  // section, left the list as it was.
  EXPECT_EQ(pl.Vertexes(), 3);
}

TEST(EditTest, CopiesTheSectionBetweenTwoPoints) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 10, 0}, {20, 0, 20, 0}, {30, 0, 30, 0}};
  const sPoint a = Pt(5, 1), b = Pt(25, -1);
  TestPLine out;
  sPLineVertex *first = nullptr;
  EXPECT_TRUE(CopysPLineSectionBetweenPoints(&pl, &a, &b, 6, 1e-6, &out, &first));
  // The feet get their z from the segments, 5 and 25, and not from the given points.
  EXPECT_TRUE(SameRows(out.Rows(), {{5, 0, 5, 0}, {10, 0, 10, 0}, {20, 0, 20, 0}, {25, 0, 25, 0}}));
  EXPECT_EQ(first, out.At(0));
  // Appending to what out holds, the start foot merged with its last vertex.
  TestPLine more{{5, 0, 99, 0}};
  // The foot (5, 0) is within 0.5 of the last vertex of `more` although their z values are 94
  // apart, so it is not added again: one vertex held plus three new ones make 4.
  EXPECT_TRUE(CopysPLineSectionBetweenPoints(&pl, &a, &b, 6, 0.5, &more, &first));
  EXPECT_EQ(first, more.At(0));
  EXPECT_EQ(more.Vertexes(), 4);
  // Both points on one segment: the walk never meets the end's segment.
  const sPoint c = Pt(12, 1), d = Pt(18, 1);
  TestPLine same;
  EXPECT_FALSE(CopysPLineSectionBetweenPoints(&pl, &c, &d, 6, 1e-6, &same, &first));
  EXPECT_GT(same.Vertexes(), 0);  // what was added stays
  // A foot on an arc is refused.
  TestPLine arc{{0, 0, 0, 0}, {10, 0, 0, 0.5}, {20, 0, 0, 0}};
  // The arc dips 2.5 below its chord, to (15, -2.5), so this point lies close to it. The start
  // point has its foot on the straight segment, which leaves the arc as the reason for the
  // refusal.
  const sPoint onArc = Pt(15, -2);
  TestPLine none;
  EXPECT_FALSE(CopysPLineSectionBetweenPoints(&arc, &a, &onArc, 6, 1e-6, &none, &first));
}

TEST(EditTest, SplitsLongArcs) {
  struct Case {
    double bulge, maxAngle;
    int32_t pieces;
    std::vector<double> angles;  // of the pieces
  };
  // Full pieces of the maximum angle come first and the last piece takes the rest. Bulge 1 is an
  // angle of pi; pi / 0.4 pi = 2.5, hence 3 pieces with 0.2 pi left over. An arc already within
  // the limit counts as 1 piece.
  const Case cases[] = {
      {1, GEN_HALF_PI, 2, {GEN_HALF_PI, GEN_HALF_PI}},
      {1, 0.4 * GEN_PI, 3, {0.4 * GEN_PI, 0.4 * GEN_PI, 0.2 * GEN_PI}},
      {-1, 0.4 * GEN_PI, 3, {-0.4 * GEN_PI, -0.4 * GEN_PI, -0.2 * GEN_PI}},
      {std::tan(1.5 * GEN_PI / 4), 0.5, 10, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 1.5 * GEN_PI - 4.5}},
      {0.5, GEN_PI, 1, {4 * std::atan(0.5)}},
  };
  for (const Case &c : cases) {
    TestPLine pl{{0, 0, 5, c.bulge}, {10, 0, 5, 0}};
    TestPLine original;
    CopyListStructsPline(&original, &pl, __FILE__, __LINE__, false);
    EXPECT_EQ(SplitsPLineArcSegment(&pl, pl.At(0), c.maxAngle), c.pieces) << c.bulge << " " << c.maxAngle;
    ASSERT_EQ(pl.Vertexes(), c.pieces + 1);
    // Four times the arc tangent of the bulge gives back the signed angle of the piece.
    for (int i = 0; i < c.pieces; ++i) EXPECT_NEAR(4 * std::atan(pl.At(i)->Bulge), c.angles[i], 1e-9) << i;
    // The inserted vertices have z 0 even though both ends of the arc are at z 5.
    for (int i = 1; i < c.pieces; ++i) EXPECT_EQ(pl.At(i)->Point.z, 0);
    EXPECT_TRUE(SameShape(original, pl, 100));
    EXPECT_TRUE(SameShape(pl, original, 100));
  }
  TestPLine pl{{0, 0, 0, 1}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  TestPLine other{{0, 0, 0, 1}, {10, 0, 0, 0}};
  // Refusals return 0, which keeps them apart from the 1 of an arc that needed no split. A limit
  // of zero or of a full turn is refused.
  EXPECT_EQ(SplitsPLineArcSegment(&pl, pl.At(0), 0), 0);
  EXPECT_EQ(SplitsPLineArcSegment(&pl, pl.At(0), GEN_TWO_PI), 0);
  EXPECT_EQ(SplitsPLineArcSegment(&pl, pl.At(1), 0.1), 0);  // straight
  EXPECT_EQ(SplitsPLineArcSegment(&pl, other.At(0), 0.1), 0);
  EXPECT_EQ(pl.Vertexes(), 3);
}

// A tiny maximum angle is bounded: the piece count neither overflows nor walks billions of vertices.
TEST(EditTest, SplittingAnArcIntoTinyPiecesIsBounded) {
  TestPLine pl{{0, 0, 0, 1}, {10, 0, 0, 0}};
  // Unbounded, pi / 1e-12 would be about 3.1e12 pieces, far beyond what an int32_t holds.
  const int32_t pieces = SplitsPLineArcSegment(&pl, pl.At(0), 1e-12);
  EXPECT_GT(pieces, 1);
  EXPECT_LE(pieces, 100000);
  EXPECT_EQ(pl.Vertexes(), pieces + 1);
  EXPECT_TRUE(Near2D(pl.GetLastVertex()->Point, 10, 0, 1e-9));
  // This needs the bounded pieces to share the arc evenly. Pieces of 1e-12 with the whole rest in
  // the last one would leave this vertex close to (0, 0).
  EXPECT_TRUE(Near2D(pl.At(pieces / 2)->Point, 5, -5, 1e-6));  // half way round the lower semicircle
}

TEST(EditTest, JoinsAtACrossing) {
  TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}};
  TestPLine b{{5, -5, 0, 0}, {5, 5, 0, 0}};
  // The first polyline is cut behind the crossing, the second before it, and the rest of the
  // second is appended to the first. The crossing appears once in the result.
  EXPECT_TRUE(JoinsPLinesAtIntersection(&a, &b, 1e-6));
  EXPECT_TRUE(SameRows(a.Rows(), {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}}));
  EXPECT_TRUE(SameRows(b.Rows(), {{5, 0, 0, 0}, {5, 5, 0, 0}}));
  TestPLine apart{{0, 10, 0, 0}, {10, 10, 0, 0}};
  TestPLine c{{5, -5, 0, 0}, {5, 5, 0, 0}};
  // `c` reaches only up to y = 5 while `apart` runs at y = 10; both have to come through the
  // failure uncut.
  EXPECT_FALSE(JoinsPLinesAtIntersection(&apart, &c, 1e-6));
  EXPECT_EQ(apart.Vertexes(), 2);
  EXPECT_EQ(c.Vertexes(), 2);

  sPoint x;
  sPLineVertex *sa = nullptr, *sb = nullptr;
  TestPLine d{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  TestPLine e{{5, -5, 0, 0}, {5, 5, 0, 0}};
  EXPECT_TRUE(GetFirstIntersectionOf2sPLines(&d, &e, &x, &sa, &sb));
  EXPECT_TRUE(Near2D(x, 5, 0));
  // The segments are reported by their start vertices.
  EXPECT_EQ(sa, d.At(0));
  EXPECT_EQ(sb, e.At(0));
  EXPECT_FALSE(GetFirstIntersectionOf2sPLines(&apart, &e, &x, &sa, &sb));
  // `sa` still held a vertex of `d` from the call before, so a miss has to clear it.
  EXPECT_EQ(sa, nullptr);
}

TEST(EditTest, JoinsWhereEndsMeet) {
  TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}};
  TestPLine b{{10, 10, 0, 0.5}, {10, 0, 0, 0}};
  TestPLine out{{99, 99, 0, 0}};
  sPLineVertex *join = nullptr;
  EXPECT_TRUE(JoinsPLinesIfEndsMeet(&a, &b, 1e-3, &out, &join));
  // `b` ends where `a` ends, so it is appended backwards. Its bulge moves to the vertex that now
  // starts the arc and changes sign, and the old content of `out` is gone.
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 0, 0, 0}, {10, 0, 0, -0.5}, {10, 10, 0, 0}}));
  // `join` is the last vertex before the part that came from `b`. Here the shared point was merged
  // and `b`'s part starts at index 1; below, both ends are kept and it starts at index 2.
  EXPECT_EQ(join, out.At(0));
  // Ends within the tolerance but not the same point: both kept.
  TestPLine c{{10, 10, 0, 0}, {10.0005, 0, 0, 0}};
  EXPECT_TRUE(JoinsPLinesIfEndsMeet(&a, &c, 1e-3, &out, &join));
  EXPECT_EQ(out.Vertexes(), 4);
  EXPECT_EQ(join, out.At(1));
  TestPLine d{{10, 10, 0, 0}, {10, 1, 0, 0}};
  // The closest ends are 1 apart, a thousand times the tolerance.
  EXPECT_FALSE(JoinsPLinesIfEndsMeet(&a, &d, 1e-3, &out, &join));
  // The output may not be one of the inputs, since filling it would destroy what is being read.
  EXPECT_FALSE(JoinsPLinesIfEndsMeet(&a, &b, 1e-3, &a, &join));
  EXPECT_EQ(a.Vertexes(), 2);
}

}  // namespace
