// The clean-up after the offset walk: loops cut out where the offset folds back on itself, end segments
// that run against the source dropped, and the offsets of closed sources made as closed rings. Sides are named for
// every case: a positive distance offsets to the RIGHT of the direction of travel.
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kQuarter = std::tan(GEN_PI / 8);

double AreaOf(const sPLine &pl) {
  double area = 0;
  EXPECT_TRUE(PolylineArea(&pl, &area));
  return area;
}

// A U open at the top, travelled down its left leg, along the bottom (1 wide) and up a right leg that
// leans outwards. Offset left by 1 (into the U) the bottom's offset runs backwards and the slanted
// leg's offset crosses the left leg's offset at (1, 52 / sqrt(104)).
TEST(OffsetLoopTest, NarrowUIsCutAtTheCrossing) {
  TestPLine source{{0, 10, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {3, 10, 0, 0}, {3, 20, 0, 0}};
  const double tx = 2 / std::sqrt(104.0), ty = 10 / std::sqrt(104.0);
  const double crossingY = tx + 5 * ty;
  const double cornerY = tx + (1 + ty) / tx * ty;  // the slanted offset at x = 2
  TestPLine loop;
  EXPECT_TRUE(CreateOffsetsPline(&loop, &source, -1, false, false, false));
  EXPECT_TRUE(SameRows(loop.Rows(),
                       {{1, 10, 0, 0}, {1, 1, 0, 0}, {1 - ty + (1 - tx) / ty * tx, 1, 0, 0}, {2, cornerY, 0, 0},
                        {2, 20, 0, 0}},
                       1e-9));
  TestPLine cut;
  EXPECT_TRUE(CreateOffsetsPline(&cut, &source, -1, true, false, false));
  EXPECT_TRUE(SameRows(cut.Rows(), {{1, 10, 0, 0}, {1, crossingY, 0, 0}, {2, cornerY, 0, 0}, {2, 20, 0, 0}}, 1e-9));
  // Offset right (outside) nothing folds: one vertex per source vertex.
  TestPLine outside;
  EXPECT_TRUE(CreateOffsetsPline(&outside, &source, 1, true, false, false));
  EXPECT_EQ(outside.Vertexes(), 5);
}

// Teeth along +x pointing up (+y), segments alternating straight and slightly bulged: short straight
// tips (0.1 wide) between flanks at 45 degrees. Offset by 0.4 to either side every tip on that side
// folds back; each fold is cut, so no offset vertex stays nearer the source than the distance.
TEST(OffsetLoopTest, EveryFoldOfATeethRowIsCut) {
  TestPLine teeth;
  const int count = 40;
  for (int i = 0; i < count; ++i) {
    const double du[4] = {-0.05, 0.05, 0.55, 0.65};
    teeth.Add(1.2 * (i / 4) + du[i % 4], i % 4 < 2 ? 0 : 0.5, 0, i % 2 ? 0.03 : 0, 0, nullptr);
  }
  teeth.GetLastVertex()->Bulge = 0;
  for (double d : {0.4, -0.4}) {
    SCOPED_TRACE(d > 0 ? "right (below, the bottom tips fold)" : "left (above, the top tips fold)");
    TestPLine out;
    ASSERT_TRUE(CreateOffsetsPline(&out, &teeth, d, true, false, false));
    // One vertex fewer per folding tip inside the row (9; two dropped, one inserted at the crossing).
    EXPECT_EQ(out.Vertexes(), count - 9);
    // The ends stay square off the end tips, 0.4 from them: the tip the row ends (right) or starts
    // (left) with is shorter than its corner's offset falls behind, so that end lies nearer the flank.
    const sPLineVertex *first = teeth.GetFirstVertex(), *last = teeth.GetLastVertex();
    EXPECT_TRUE(Near2D(out.GetFirstVertex()->Point, first->Point.x, first->Point.y - d, 1e-12));
    EXPECT_TRUE(Near2D(out.GetLastVertex()->Point, last->Point.x, last->Point.y - d, 1e-12));
    for (const sPLineVertex *v = out.GetFirstVertex()->Next; v->Next; v = v->Next) {
      double distance = 0;
      ASSERT_EQ(MinDistanceTosPLine(&teeth, &v->Point, nullptr, &distance, nullptr, nullptr, nullptr), 1);
      EXPECT_GE(distance, 0.4 - 1e-9) << "(" << v->Point.x << ", " << v->Point.y << ")";
    }
    TestPLine folded;
    ASSERT_TRUE(CreateOffsetsPline(&folded, &teeth, d, false, false, false));
    EXPECT_EQ(folded.Vertexes(), count);
  }
}

// Hand-made offsets for RemoveOffsetLoop: a run a..b whose loop closes where a later segment crosses
// the candidate (0,0)->a. Crossings at a or at b do not count.
TEST(OffsetLoopTest, RemoveOffsetLoopCutsOnlyInsideTheRun) {
  struct Case {
    const char *name;
    std::initializer_list<Row> offset;
    int32_t result, removed;
    std::initializer_list<Row> expected;
  };
  const Case cases[] = {
      {"crossing inside the candidate",
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {6, -2, 0, 0}, {6, -1, 0, 0}, {0, 1, 0, 0}, {0, 5, 0, 0}},
       1,
       2,
       {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 1, 0, 0}, {0, 5, 0, 0}}},
      {"crossing at the run's start",
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {6, -2, 0, 0}, {6, -1, 0, 0}, {2, 1, 0, 0}, {0, 5, 0, 0}},
       0,
       0,
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {6, -2, 0, 0}, {6, -1, 0, 0}, {2, 1, 0, 0}, {0, 5, 0, 0}}},
      {"crossing at the run's end",
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, -2, 0, 0}, {2, 0, 0, 0}, {2, 3, 0, 0}, {-1, 3, 0, 0}},
       0,
       0,
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, -2, 0, 0}, {2, 0, 0, 0}, {2, 3, 0, 0}, {-1, 3, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestPLine offset(c.offset);
    sOffsetLoopPair pairs[2] = {{offset.At(1), offset.At(3)}, {offset.At(2), offset.At(5)}};
    int32_t removed = -7;
    EXPECT_EQ(RemoveOffsetLoop(&offset, offset.At(1), offset.At(3), 1.0, pairs, 2, &removed), c.result);
    EXPECT_EQ(removed, c.removed);
    EXPECT_TRUE(SameRows(offset.Rows(), c.expected, 1e-12));
    if (c.result == 1) {
      // The dropped vertices are cleared from the pair list.
      EXPECT_EQ(pairs[0].Start, nullptr);
      EXPECT_EQ(pairs[0].End, nullptr);
      EXPECT_EQ(pairs[1].Start, nullptr);
      EXPECT_EQ(pairs[1].End, offset.At(3));
    }
  }
  // Refusals: the same vertex, b before a, a vertex of another polyline, no pair list.
  TestPLine offset{{0, 0, 0, 0}, {4, 0, 0, 0}, {6, -2, 0, 0}, {6, -1, 0, 0}, {0, 1, 0, 0}};
  TestPLine other{{0, 0, 0, 0}};
  sOffsetLoopPair pair{nullptr, nullptr};
  int32_t removed = 5;
  EXPECT_EQ(RemoveOffsetLoop(&offset, offset.At(1), offset.At(1), 1.0, &pair, 1, &removed), 0);
  EXPECT_EQ(removed, 0);
  EXPECT_EQ(RemoveOffsetLoop(&offset, offset.At(3), offset.At(1), 1.0, &pair, 1, &removed), 0);
  EXPECT_EQ(RemoveOffsetLoop(&offset, other.At(0), offset.At(1), 1.0, &pair, 1, &removed), 0);
  EXPECT_EQ(RemoveOffsetLoop(&offset, offset.At(1), offset.At(3), 1.0, nullptr, 0, &removed), 0);
  EXPECT_EQ(offset.Vertexes(), 5);
}

// The walk back for a crossed candidate gives up beyond 8 d from a after more than 20 failed candidates,
// but only when at least 101 vertices run from a to the end of the offset.
TEST(OffsetLoopTest, LoopSearchLimits) {
  for (int tail : {10, 100}) {
    SCOPED_TRACE(::testing::Message() << tail << " vertices after the crossing segment");
    TestPLine offset;
    for (int x = 0; x <= 29; ++x) offset.Add(x, 0, 0, 0, 0, nullptr);  // a is (29,0)
    offset.Add(30, -0.5, 0, 0, 0, nullptr);
    offset.Add(29, -1, 0, 0, 0, nullptr);  // b: its segment crosses y = 0 only at (0.5, 0)
    for (int i = 0; i < tail; ++i) offset.Add(-28, 1 + i, 0, 0, 0, nullptr);
    sPLineVertex *a = offset.At(29), *b = offset.At(31);
    sOffsetLoopPair pair{a, b};
    int32_t removed = 0;
    const int32_t result = RemoveOffsetLoop(&offset, a, b, 1.0, &pair, 1, &removed);
    if (tail == 100) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(offset.Vertexes(), 32 + tail);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(removed, 30);  // (1,0) .. b dropped (31), the crossing inserted
      EXPECT_TRUE(Near2D(offset.At(1)->Point, 0.5, 0, 1e-12));
      EXPECT_TRUE(Near2D(offset.At(2)->Point, -28, 1, 1e-12));
    }
  }
}

// An arc candidate: the lower half circle (-5,0) -> (5,0) about the origin, crossed at (0,-5) by the
// straight segment (3,-8) -> (-3,-2) after b. The cut keeps the quarter of the arc up to the crossing.
TEST(OffsetLoopTest, ArcCandidatesAreTrimmedAtTheCrossing) {
  TestPLine offset{{-5, 0, 0, 1}, {5, 0, 0, 0}, {3, -8, 0, 0}, {-3, -2, 0, 0}, {-3, 5, 0, 0}};
  sPLineVertex *s = nullptr, *e = nullptr;
  sPoint x;
  ASSERT_TRUE(FindArcCrossingAhead(offset.At(2), 2, offset.At(0), offset.At(1), &s, &e, &x));
  EXPECT_EQ(s, offset.At(2));
  EXPECT_EQ(e, offset.At(3));
  EXPECT_TRUE(Near2D(x, 0, -5));
  // FindSegmentCrossingAhead forwards by the candidate's kind.
  s = e = nullptr;
  ASSERT_TRUE(FindSegmentCrossingAhead(offset.At(2), 2, offset.At(0), offset.At(1), &s, &e, &x));
  EXPECT_TRUE(Near2D(x, 0, -5));
  EXPECT_FALSE(FindSegmentCrossingAhead(offset.At(3), 2, offset.At(1), offset.At(2), &s, &e, &x));

  sOffsetLoopPair pair{offset.At(1), offset.At(2)};
  int32_t removed = 0;
  EXPECT_EQ(RemoveOffsetLoop(&offset, offset.At(1), offset.At(2), 2, &pair, 1, &removed), 1);
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(SameRows(offset.Rows(), {{-5, 0, 0, kQuarter}, {0, -5, 0, 0}, {-3, -2, 0, 0}, {-3, 5, 0, 0}}, 1e-9));

  // Arc against arc: the major arc (4,-11) -> (-4,-11) about (0,-8) meets the candidate's circle at
  // (3,-4) and (-3,-4); the first found, (3,-4), lies on both arcs.
  TestPLine arcs{{-5, 0, 0, 1}, {5, 0, 0, 0}, {4, -11, 0, 2}, {-4, -11, 0, 0}};
  ASSERT_TRUE(FindArcCrossingAhead(arcs.At(2), 2, arcs.At(0), arcs.At(1), &s, &e, &x));
  EXPECT_EQ(s, arcs.At(2));
  EXPECT_TRUE(Near2D(x, 3, -4, 1e-9));
  // A straight candidate against that arc: (0,-20) -> (0,-1) meets its circle first at (0,-13), which
  // is off the arc, then at (0,-3) on it.
  const sPoint line[2] = {Pt(0, -20), Pt(0, -1)};
  ASSERT_TRUE(FindLineCrossingAhead(arcs.At(2), 2, line, &s, &e, &x));
  EXPECT_TRUE(Near2D(x, 0, -3, 1e-9));
  // Beyond 8 d from b nothing is searched.
  EXPECT_FALSE(FindLineCrossingAhead(arcs.At(1), 0.5, line, &s, &e, &x));
}

TEST(OffsetLoopTest, ClearLoopPairVertexIsAlwaysFalse) {
  TestPLine pl{{0, 0, 0, 0}, {1, 0, 0, 0}};
  sOffsetLoopPair pairs[2] = {{pl.At(0), pl.At(1)}, {pl.At(1), pl.At(0)}};
  EXPECT_FALSE(ClearLoopPairVertex(pl.At(1), pairs, 2));
  EXPECT_EQ(pairs[0].Start, pl.At(0));
  EXPECT_EQ(pairs[0].End, nullptr);
  EXPECT_EQ(pairs[1].Start, nullptr);
  EXPECT_EQ(pairs[1].End, pl.At(0));
  EXPECT_FALSE(ClearLoopPairVertex(pl.At(0), nullptr, 2));
}

// The last (first) source segment short against the distance, offset into the corner: its offset lies
// nearer the other segment than the distance, all of it, so the offset ends (starts) where the other
// segment's offset first comes within the distance of the end vertex, on the circle of the distance
// about it, not on the end segment's square end.
TEST(OffsetLoopTest, EndsStayAtTheDistanceWhereEndSegmentsAreShort) {
  const double half3 = std::sqrt(3.0) / 2.0;
  TestPLine atEnd{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0.5, 0, 0}};
  TestPLine out;
  EXPECT_TRUE(CreateOffsetsPline(&out, &atEnd, -1, true, false, false));  // left: inside the turn
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 1, 0, 0}, {10 - half3, 1, 0, 0}}, 1e-9));
  TestPLine atStart{{0, 0.5, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_TRUE(CreateOffsetsPline(&out, &atStart, -1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{half3, 1, 0, 0}, {10, 1, 0, 0}}, 1e-9));
  // A short last segment turning left by atan(1/2): the offset line y = 1 ends 1 from its end (10.1, 0.05).
  TestPLine bent{{0, 0, 0, 0}, {10, 0, 0, 0}, {10.1, 0.05, 0, 0}};
  EXPECT_TRUE(CreateOffsetsPline(&out, &bent, -1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 1, 0, 0}, {10.1 - std::sqrt(1 - 0.95 * 0.95), 1, 0, 0}}, 1e-9));
  // The same figures far out and due west (turned by pi about a far point): the same ends, turned.
  const double fx = 3.0e8 + 0.25, fy = -2.0e8;
  TestPLine west{{fx, fy, 0, 0}, {fx - 10, fy, 0, 0}, {fx - 10, fy - 0.5, 0, 0}};
  EXPECT_TRUE(CreateOffsetsPline(&out, &west, -1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{fx, fy - 1, 0, 0}, {fx - 10 + half3, fy - 1, 0, 0}}, 1e-6));
  // Mirrored (the short segment turning right), offset right: inside the turn again.
  TestPLine mirrored{{0, 0, 0, 0}, {10, 0, 0, 0}, {10.1, -0.05, 0, 0}};
  EXPECT_TRUE(CreateOffsetsPline(&out, &mirrored, 1, true, false, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, -1, 0, 0}, {10.1 - std::sqrt(1 - 0.95 * 0.95), -1, 0, 0}}, 1e-9));
  // Directly: both ends at once; an arc next to the end is never judged.
  TestPLine source{{0, 0, 0, 0}, {1, 0, 0, 0}, {9, 0, 0, 0}, {10, 0, 0, 0}};
  TestPLine offset{{2, 1, 0, 0}, {1, 1, 0, 0}, {9, 1, 0, 0}, {8, 1, 0, 0}};
  EXPECT_EQ(TrimOffsetReversedEnds(&offset, source.GetFirstVertex(), source.GetLastVertex()), 2);
  EXPECT_TRUE(SameRows(offset.Rows(), {{2, 1, 0, 0}, {8, 1, 0, 0}}));
  TestPLine arcEnd{{0, 0, 0, 0}, {9, 1, 0, 0.5}, {8, 1, 0, 0}};
  EXPECT_EQ(TrimOffsetReversedEnds(&arcEnd, source.GetFirstVertex(), source.GetLastVertex()), 0);
  EXPECT_EQ(TrimOffsetReversedEnds(nullptr, source.GetFirstVertex(), source.GetLastVertex()), 0);
}

TEST(OffsetLoopTest, ClosedSourcesGiveClosedOffsets) {
  struct Case {
    const char *name;
    std::initializer_list<Row> source;
    bool closedFlag;
    double distance;
    std::initializer_list<Row> expected;
    double area;
  };
  const double chordHalf = std::sqrt(35.0);
  const Case cases[] = {
      // Anticlockwise square: right of travel is outside.
      {"square, right (outside)",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}},
       true,
       1,
       {{-1, -1, 0, 0}, {11, -1, 0, 0}, {11, 11, 0, 0}, {-1, 11, 0, 0}},
       144},
      {"square, left (inside)",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}},
       true,
       -1,
       {{1, 1, 0, 0}, {9, 1, 0, 0}, {9, 9, 0, 0}, {1, 9, 0, 0}},
       64},
      // Clockwise square: right of travel is inside.
      {"clockwise square, right (inside)",
       {{0, 0, 0, 0}, {0, 10, 0, 0}, {10, 10, 0, 0}, {10, 0, 0, 0}},
       true,
       1,
       {{1, 1, 0, 0}, {1, 9, 0, 0}, {9, 9, 0, 0}, {9, 1, 0, 0}},
       64},
      // The last point repeats the first (closed by its points, not its flag): one corner there, as at
      // every other vertex.
      {"square repeating its first point, right (outside)",
       {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 0, 0, 0}},
       false,
       1,
       {{-1, -1, 0, 0}, {11, -1, 0, 0}, {11, 11, 0, 0}, {-1, 11, 0, 0}},
       144},
      // An anticlockwise circle of two half circles, radius 5.
      {"circle, right (outside)", {{5, 0, 0, 1}, {-5, 0, 0, 1}}, true, 1, {{6, 0, 0, 1}, {-6, 0, 0, 1}}, 36 * GEN_PI},
      {"circle, left (inside)", {{5, 0, 0, 1}, {-5, 0, 0, 1}}, true, -1, {{4, 0, 0, 1}, {-4, 0, 0, 1}}, 16 * GEN_PI},
      // A D: straight along the x axis, closed by a half circle above it. The closing offset arc (radius
      // 6 from (sqrt 35, -1) back to (-sqrt 35, -1)) is the major one.
      {"D with an arc closing segment, right (outside)",
       {{-5, 0, 0, 0}, {5, 0, 0, 1}},
       true,
       1,
       {{-chordHalf, -1, 0, 0}, {chordHalf, -1, 0, 7 / chordHalf}},
       36 * GEN_PI - (36 * std::acos(1.0 / 6.0) - chordHalf)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestPLine source(c.source, c.closedFlag);
    TestPLine out;
    EXPECT_TRUE(CreateOffsetsPline(&out, &source, c.distance, true, false, false));
    EXPECT_NE(out.Closed, 0);
    EXPECT_TRUE(SameRows(out.Rows(), c.expected, 1e-9));
    EXPECT_NEAR(AreaOf(out), c.area, 1e-9);
  }
}

// A closed outline offset by nothing is refused (an open one gives its copy); an outline offset inward
// past its middle turns inside out and has no offset.
TEST(OffsetLoopTest, ClosedSourcesThatHaveNoOffset) {
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  TestPLine out;
  EXPECT_FALSE(CreateOffsetsPline(&out, &square, 0, true, false, false));
  EXPECT_EQ(out.Closed, 0);
  EXPECT_FALSE(CreateOffsetsPline(&out, &square, -6, true, false, false));  // left: inside
  EXPECT_EQ(out.Closed, 0);
  EXPECT_FALSE(CreateOffsetsPline(&out, &square, -6, false, false, false));
  EXPECT_TRUE(CreateOffsetsPline(&out, &square, 6, true, false, false));  // right: outside
  EXPECT_NEAR(AreaOf(out), 22 * 22, 1e-9);
  // A circle of radius 5 offset inward by 6: no offset circle.
  TestPLine circle({{5, 0, 0, 1}, {-5, 0, 0, 1}}, true);
  EXPECT_FALSE(CreateOffsetsPline(&out, &circle, -6, true, false, false));
}

}  // namespace
