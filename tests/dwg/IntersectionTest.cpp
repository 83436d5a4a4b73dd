// Polyline intersections: polyline with polyline, segment, circle and three-point arc, the near-point
// forms, the run boxes of the polyline search, and the choice of one point among intersections.
#include "dwg/DWG_PolyLineIntersections.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

struct Hit {
  double x, y;
  int tag1, tag2;
};

std::vector<Hit> Hits(const sPLine &result) {
  std::vector<Hit> hits;
  for (const sPLineVertex *v = result.GetFirstVertex(); v; v = v->Next)
    hits.push_back(Hit{v->Point.x, v->Point.y, v->Tag1, v->Tag2});
  return hits;
}

::testing::AssertionResult SameHits(const sPLine &result, std::initializer_list<Hit> expected) {
  std::vector<Hit> got = Hits(result);
  if (got.size() != expected.size())
    return ::testing::AssertionFailure() << got.size() << " points, expected " << expected.size();
  size_t i = 0;
  for (const Hit &e : expected) {
    const Hit &g = got[i];
    if (std::fabs(g.x - e.x) > 1e-9 || std::fabs(g.y - e.y) > 1e-9 || g.tag1 != e.tag1 || g.tag2 != e.tag2)
      return ::testing::AssertionFailure() << "point " << i << " is (" << g.x << ", " << g.y << ") tags " << g.tag1
                                           << "/" << g.tag2 << ", expected (" << e.x << ", " << e.y << ") tags "
                                           << e.tag1 << "/" << e.tag2;
    ++i;
  }
  return ::testing::AssertionSuccess();
}

int32_t Intersect(sPLine *result, const sPLine &a, const sPLine &b, int32_t maxCount = 0) {
  return Intersect2sPLines(result, &a, &b, nullptr, nullptr, false, nullptr, nullptr, false, maxCount);
}

// True when p lies on the segment starting at v (straight), within 1e-9.
bool OnStraightSegment(const sPLineVertex *v, const sPoint &p) {
  const sPoint &s = v->Point, &e = v->Next->Point;
  const double cross = (e.x - s.x) * (p.y - s.y) - (e.y - s.y) * (p.x - s.x);
  const double len = std::hypot(e.x - s.x, e.y - s.y);
  const double dot = (p.x - s.x) * (e.x - s.x) + (p.y - s.y) * (e.y - s.y);
  return std::fabs(cross) / len < 1e-9 && dot >= -1e-9 && dot <= len * len + 1e-9;
}

// A zig-zag A crossing a two-segment B three times.
struct ZigZags : ::testing::Test {
  TestPLine A{{0, 0, 1, 0}, {10, 10, 2, 0}, {20, 0, 3, 0}, {30, 10, 4, 0}};
  TestPLine B{{-5, 5, 7, 0}, {12, 5, 8, 0}, {35, 5, 9, 0}};
  TestPLine result;
};

// ---- Polyline against polyline ---------------------------------------------------------------------

TEST_F(ZigZags, OnePointPerCrossingTaggedWithItsSegments) {
  ASSERT_EQ(Intersect(&result, A, B), 3);
  EXPECT_TRUE(SameHits(result, {{5, 5, 0, 0}, {15, 5, 1, 1}, {25, 5, 2, 1}}));
  // z is that of the A segment's start; the user pointer stays null.
  EXPECT_EQ(result.At(1)->Point.z, 2);
  EXPECT_EQ(result.At(1)->UserPointer, nullptr);
  for (const sPLineVertex *p = result.GetFirstVertex(); p; p = p->Next) {
    sPLineVertex *segA = nullptr, *segB = nullptr;
    ASSERT_TRUE(GetIntersectionSegmentVertices(p, &A, &B, &segA, &segB));
    EXPECT_TRUE(OnStraightSegment(segA, p->Point));
    EXPECT_TRUE(OnStraightSegment(segB, p->Point));
  }
}

TEST_F(ZigZags, SwappedPolylinesGiveTheSamePointsWithTagsSwapped) {
  TestPLine swapped;
  ASSERT_EQ(Intersect(&swapped, B, A), 3);
  EXPECT_TRUE(SameHits(swapped, {{5, 5, 0, 0}, {15, 5, 1, 1}, {25, 5, 1, 2}}));
}

TEST_F(ZigZags, ReverseRangesFindTheSamePointsInWalkOrder) {
  ASSERT_EQ(Intersect2sPLines(&result, &A, &B, nullptr, nullptr, true, nullptr, nullptr, false, 0), 3);
  EXPECT_TRUE(SameHits(result, {{25, 5, 2, 1}, {15, 5, 1, 1}, {5, 5, 0, 0}}));
}

TEST_F(ZigZags, MaxCountStopsAtTheFirstPointInDiscoveryOrder) {
  ASSERT_EQ(Intersect(&result, A, B, 1), 1);
  EXPECT_TRUE(SameHits(result, {{5, 5, 0, 0}}));
}

TEST(Intersect2sPLinesTest, MaxCountCountsDistinctPoints) {
  // 13 crossings on a 14-vertex zigzag, cut into runs that share their boundary segments: a search
  // stopped at n still reports at least n.
  sPLine zigzag, line, result;
  for (int32_t i = 0; i <= 12; ++i) zigzag.Add(i * 1.0, i % 2 ? 0.01 : -0.01, 0.0, 0.0, 0, nullptr);
  zigzag.Add(100.0, 0.01, 0.0, 0.0, 0, nullptr);
  line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  line.Add(100.0, 0.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(Intersect(&result, zigzag, line), 13);
  for (int32_t limit : {5, 11, 13}) {
    result.Drop();
    const int32_t found = Intersect(&result, zigzag, line, limit);
    EXPECT_GE(found, limit);
    EXPECT_EQ(result.Vertexes(), found) << "the points left are the points counted";
  }
  zigzag.Drop();
  line.Drop();
  result.Drop();
}

TEST_F(ZigZags, RangesLimitTheSegmentsSearched) {
  // A from its second vertex: the segments starting at (10, 10) and (20, 0).
  ASSERT_EQ(Intersect2sPLines(&result, &A, &B, A.At(1), nullptr, false, nullptr, nullptr, false, 0), 2);
  EXPECT_TRUE(SameHits(result, {{15, 5, 1, 1}, {25, 5, 2, 1}}));
  // A range ending at a vertex with a successor searches that vertex's segment too.
  TestPLine ranged;
  ASSERT_EQ(Intersect2sPLines(&ranged, &A, &B, A.At(0), A.At(1), false, nullptr, nullptr, false, 0), 2);
  EXPECT_TRUE(SameHits(ranged, {{5, 5, 0, 0}, {15, 5, 1, 1}}));
}

TEST_F(ZigZags, InvalidArgumentsGiveZeroAndLeaveTheResult) {
  TestPLine other{{0, 0, 0, 0}, {1, 1, 0, 0}};
  TestPLine single{{0, 0, 0, 0}};
  EXPECT_EQ(Intersect2sPLines(nullptr, &A, &B, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(Intersect2sPLines(&result, nullptr, &B, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(Intersect2sPLines(&result, &A, &B, other.At(0), nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(Intersect2sPLines(&result, &A, &B, nullptr, nullptr, false, nullptr, other.At(1), false, 0), 0);
  EXPECT_EQ(Intersect2sPLines(&result, &A, &B, A.At(3), nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(Intersect(&result, single, B), 0);
  EXPECT_EQ(Intersect2sPLines(&A, &A, &B, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_EQ(result.Vertexes(), 0);
  EXPECT_EQ(A.Vertexes(), 4);
}

TEST(Intersect2sPLinesTest, SpecialMeetings) {
  struct Case {
    const char *name;
    std::initializer_list<Row> a, b;
    std::vector<sPoint> expected;
  };
  const double quarter = std::tan(GEN_PI / 8);
  const Case cases[] = {
      // B passes through the vertex (10, 10) of A: found on both A segments, kept once.
      {"crossing at a vertex of A", {{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 0, 0, 0}}, {{10, 0, 0, 0}, {10, 20, 0, 0}},
       {Pt(10, 10)}},
      {"collinear overlap sharing an end", {{0, 0, 0, 0}, {10, 0, 0, 0}}, {{10, 0, 0, 0}, {5, 0, 0, 0}}, {Pt(10, 0)}},
      {"collinear overlap without a shared end", {{0, 0, 0, 0}, {10, 0, 0, 0}}, {{2, 0, 0, 0}, {8, 0, 0, 0}}, {}},
      // B's line runs through A's end (2, 2) but B stops short of it: no meeting.
      {"line of B through an end of A", {{0, 0, 0, 0}, {2, 2, 0, 0}}, {{1, 1.5, 0, 0}, {1.5, 1.75, 0, 0}}, {}},
      // Quarter arcs of the circle of radius 10 about the origin.
      {"arcs of one circle end to end", {{10, 0, 0, quarter}, {0, 10, 0, 0}}, {{0, 10, 0, quarter}, {-10, 0, 0, 0}},
       {}},
      {"overlapping arcs of one circle", {{10, 0, 0, 2 * quarter / (1 - quarter * quarter)}, {-10, 0, 0, 0}},
       {{0, 10, 0, quarter}, {-10, 0, 0, 0}}, {}},
      // The upper semicircle of radius 10 touched at its top, anticlockwise and clockwise.
      {"tangent to an anticlockwise arc", {{10, 0, 0, 1}, {-10, 0, 0, 0}}, {{-5, 10, 0, 0}, {5, 10, 0, 0}},
       {Pt(0, 10)}},
      {"tangent to a clockwise arc", {{-10, 0, 0, -1}, {10, 0, 0, 0}}, {{-5, 10, 0, 0}, {5, 10, 0, 0}}, {Pt(0, 10)}},
      {"straight A tangent to arc B", {{-5, 10, 0, 0}, {5, 10, 0, 0}}, {{-10, 0, 0, -1}, {10, 0, 0, 0}}, {Pt(0, 10)}},
      // A semicircle crossed by a chord-parallel line: two points, both on the arc.
      {"line crossing an arc twice", {{10, 0, 0, 1}, {-10, 0, 0, 0}}, {{-20, 6, 0, 0}, {20, 6, 0, 0}},
       {Pt(-8, 6), Pt(8, 6)}},
      // Two semicircles of radius 10 whose centres lie 10 apart.
      {"arc crossing arc", {{10, 0, 0, 1}, {-10, 0, 0, 0}}, {{20, 0, 0, 1}, {0, 0, 0, 0}},
       {Pt(5, std::sqrt(75.0))}},
  };
  for (const Case &c : cases) {
    TestPLine a(c.a), b(c.b), result;
    EXPECT_EQ(Intersect(&result, a, b), int32_t(c.expected.size())) << c.name;
    std::vector<Hit> hits = Hits(result);
    ASSERT_EQ(hits.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < hits.size(); ++i)
      EXPECT_TRUE(Near2D(Pt(hits[i].x, hits[i].y), c.expected[i].x, c.expected[i].y, 1e-6)) << c.name << " " << i;
  }
}

TEST(Intersect2sPLinesTest, SelfModeFindsCrossingsButNeverNeighbours) {
  TestPLine eight{{0, 0, 0, 0}, {10, 10, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
  TestPLine result;
  const int32_t n = Intersect(&result, eight, eight);
  ASSERT_GE(n, 1);
  ASSERT_LE(n, 2);
  for (const Hit &h : Hits(result)) {
    EXPECT_TRUE(Near2D(Pt(h.x, h.y), 5, 5));
    EXPECT_TRUE((h.tag1 == 0 && h.tag2 == 2) || (h.tag1 == 2 && h.tag2 == 0));
  }
  TestPLine simple{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  TestPLine none;
  EXPECT_EQ(Intersect(&none, simple, simple), 0);
  EXPECT_EQ(none.Vertexes(), 0);
}

// A polyline ending on the inside of another's segment, or with a vertex exactly on it, meets it there
// whichever polyline comes first; the point is the vertex itself, once.
TEST(Intersect2sPLinesTest, EndsAndVerticesOnTheOtherPolylineInEitherOrder) {
  std::mt19937_64 random(2807);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int found = 0, tried = 0;
  for (double base : {0.0, 1e3, 1e6, 1e7}) {
    for (int round = 0; round < 50; ++round) {
      const sPoint a1 = Pt(base + 100 * unit(random), base + 100 * unit(random));
      const sPoint a2 = Pt(base + 100 * unit(random), base + 100 * unit(random));
      const double t = 0.1 + 0.8 * unit(random);
      const sPoint on = Pt(a1.x + t * (a2.x - a1.x), a1.y + t * (a2.y - a1.y));
      const sPoint away = Pt(base + 100 * unit(random), base + 100 * unit(random));
      TestPLine a{{a1.x, a1.y, 0, 0}, {a2.x, a2.y, 0, 0}};
      TestPLine ending{{away.x, away.y, 0, 0}, {on.x, on.y, 0, 0}};
      TestPLine through{{away.x, away.y, 0, 0}, {on.x, on.y, 0, 0}, {2 * on.x - away.x, 2 * on.y - away.y, 0, 0}};
      for (const TestPLine *b : {&ending, &through}) {
        TestPLine ab, ba;
        ++tried;
        if (Intersect(&ab, a, *b) == 1 && Intersect(&ba, *b, a) == 1 && Near2D(ab.At(0)->Point, on.x, on.y, 0) &&
            Near2D(ba.At(0)->Point, on.x, on.y, 0))
          ++found;
      }
      // The line of IntersectsPLineAndLine through the vertex: one point, classified as passing through.
      TestPLine lineHits;
      ++tried;
      if (IntersectsPLineAndLine(&lineHits, &through, a1, a2, true, nullptr, nullptr) == 1 &&
          Near2D(lineHits.At(0)->Point, on.x, on.y, 0) && lineHits.At(0)->Tag1 == 1)
        ++found;
    }
  }
  EXPECT_EQ(found, tried);
}

// Hundreds of crossings, each met from both segments at a shared vertex: every repeat goes, however far
// apart the copies lie in discovery order.
TEST(Intersect2sPLinesTest, RepeatsAmongManyPointsAreDropped) {
  TestPLine comb, bar;
  // A comb whose teeth cross a bar exactly at their vertices on it: each crossing is met twice.
  for (int i = 0; i < 400; ++i) {
    comb.Add(i, 0, 0, 0, 0, nullptr);
    comb.Add(i + 0.5, i % 2 ? 5.0 : -5.0, 0, 0, 0, nullptr);
  }
  bar.Add(-1, 0, 0, 0, 0, nullptr);
  bar.Add(500, 0, 0, 0, 0, nullptr);
  TestPLine result;
  EXPECT_EQ(Intersect(&result, comb, bar), 400);
  EXPECT_EQ(result.Vertexes(), 400);
  TestPLine lines;
  EXPECT_EQ(IntersectsPLineAndLine(&lines, &comb, Pt(-1, 0), Pt(500, 0), false, nullptr, nullptr), 400);
}

TEST(Intersect2sPLinesTest, RandomStraightPolylinesMatchABruteForcePairTest) {
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> coordinate(0.0, 100.0);
  auto orient = [](const sPoint &a, const sPoint &b, const sPoint &c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  const int sizes[][2] = {{2, 2}, {3, 9}, {7, 20}, {20, 55}, {55, 130}, {130, 8}};
  for (const auto &size : sizes) {
    for (int round = 0; round < 4; ++round) {
      TestPLine a, b;
      for (int i = 0; i < size[0]; ++i) a.Add(coordinate(random), coordinate(random), 0, 0, 0, 0, nullptr);
      for (int i = 0; i < size[1]; ++i) b.Add(coordinate(random), coordinate(random), 0, 0, 0, 0, nullptr);
      int expected = 0;
      for (const sPLineVertex *s = a.GetFirstVertex(); s->Next; s = s->Next)
        for (const sPLineVertex *t = b.GetFirstVertex(); t->Next; t = t->Next)
          if (orient(s->Point, s->Next->Point, t->Point) * orient(s->Point, s->Next->Point, t->Next->Point) < 0 &&
              orient(t->Point, t->Next->Point, s->Point) * orient(t->Point, t->Next->Point, s->Next->Point) < 0)
            ++expected;
      TestPLine ab, ba, reversed;
      ASSERT_EQ(Intersect(&ab, a, b), expected) << size[0] << "x" << size[1];
      ASSERT_EQ(Intersect(&ba, b, a), expected);
      ASSERT_EQ(Intersect2sPLines(&reversed, &a, &b, nullptr, nullptr, true, nullptr, nullptr, true, 0), expected);
      // Every point lies on the two segments its tags name, and (B, A) has it with the tags swapped.
      for (const sPLineVertex *p = ab.GetFirstVertex(); p; p = p->Next) {
        sPLineVertex *segA = nullptr, *segB = nullptr;
        ASSERT_TRUE(GetIntersectionSegmentVertices(p, &a, &b, &segA, &segB));
        EXPECT_TRUE(OnStraightSegment(segA, p->Point));
        EXPECT_TRUE(OnStraightSegment(segB, p->Point));
        int matches = 0;
        for (const sPLineVertex *q = ba.GetFirstVertex(); q; q = q->Next)
          if (q->Tag1 == p->Tag2 && q->Tag2 == p->Tag1 && Near2D(q->Point, p->Point.x, p->Point.y, 1e-9)) ++matches;
        EXPECT_EQ(matches, 1);
      }
    }
  }
}

TEST(Intersect2sPLinesTest, PositionsPast32767CannotBeResolved) {
  // A straight run along y = 0 of 33,001 vertices one unit apart; B crosses it at x = 100.5 and at
  // x = 32,800.5.
  TestPLine a;
  for (int i = 0; i <= 33000; ++i) a.Add(i, 0, 0, 0, 0, 0, nullptr);
  TestPLine b{{100.5, -1, 0, 0}, {100.5, 1, 0, 0}, {32800.5, 1, 0, 0}, {32800.5, -1, 0, 0}};
  TestPLine result;
  ASSERT_EQ(Intersect(&result, a, b), 2);
  EXPECT_TRUE(SameHits(result, {{100.5, 0, 100, 0}, {32800.5, 0, -1, 2}}));
  sPLineVertex *segA = nullptr, *segB = nullptr;
  ASSERT_TRUE(GetIntersectionSegmentVertices(result.At(0), &a, &b, &segA, &segB));
  EXPECT_EQ(segA->Point.x, 100);
  EXPECT_EQ(segB, b.At(0));
  EXPECT_FALSE(GetIntersectionSegmentVertices(result.At(1), &a, &b, &segA, &segB));
  EXPECT_EQ(segA, nullptr);
  EXPECT_EQ(segB, nullptr);
}

TEST(Intersect2sPLinesTest, TagsResolveOnlyWithinTheirPolylines) {
  TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}}, b{{5, -5, 0, 0}, {5, 5, 0, 0}};
  TestPLine points{{0, 0, 0, 0}};
  sPLineVertex *segA = nullptr, *segB = nullptr;
  struct Case {
    int16_t tag1, tag2;
    bool resolves;
  };
  const Case cases[] = {{0, 0, true}, {1, 0, true}, {2, 0, false}, {0, 2, false}, {-1, 0, false}, {0, -3, false}};
  for (const Case &c : cases) {
    points.At(0)->Tag1 = c.tag1;
    points.At(0)->Tag2 = c.tag2;
    EXPECT_EQ(GetIntersectionSegmentVertices(points.At(0), &a, &b, &segA, &segB), c.resolves) << c.tag1 << c.tag2;
  }
  EXPECT_FALSE(GetIntersectionSegmentVertices(nullptr, &a, &b, &segA, &segB));
  EXPECT_EQ(GetsPLineVertexAtIndex(&a, 1), a.At(1));
  EXPECT_EQ(GetsPLineVertexAtIndex(&a, 2), nullptr);
  EXPECT_EQ(GetsPLineVertexAtIndex(&a, -1), nullptr);
  EXPECT_EQ(GetsPLineVertexAtIndex(nullptr, 0), nullptr);
  SetsPLineVertexTag1(a.At(1), 7);
  EXPECT_EQ(GetsPLineVertexTag1(a.At(1)), 7);
  EXPECT_EQ(GetsPLineVertexTag1(nullptr), 0);
  SetsPLineVertexTag1(nullptr, 7);
}

// ---- Runs and boxes --------------------------------------------------------------------------------

TEST(SectionBoxTest, SectionSizesAndRuns) {
  struct Case {
    int vertices;
    int size;
    int sections;
    int lastFirst;  // position of the first vertex of the last run
  };
  const Case cases[] = {{2, 2, 1, 0}, {5, 5, 1, 0}, {6, 2, 3, 4}, {20, 5, 4, 15}, {21, 5, 4, 15},
                        {49, 12, 4, 36}, {55, 3, 18, 51}, {400, 25, 16, 375}, {1000, 63, 16, 945}};
  for (const Case &c : cases) {
    TestPLine pl;
    for (int i = 0; i < c.vertices; ++i) pl.Add(i, i % 2, 0, 0, 0, 0, nullptr);
    const int32_t s = sPLineSectionSize(c.vertices, 16);
    EXPECT_EQ(s, c.size) << c.vertices;
    sPLineSectionBox boxes[kPLineSectionBoxCount];
    const int32_t n = BuildsPLineSectionBoxes(pl.GetFirstVertex(), pl.GetLastVertex(), false, s, boxes);
    ASSERT_EQ(n, c.sections) << c.vertices;
    EXPECT_EQ(boxes[0].First, pl.At(0));
    for (int i = 0; i + 1 < n; ++i) {
      EXPECT_EQ(boxes[i].Last, pl.At((i + 1) * s)) << c.vertices << " run " << i;
      EXPECT_EQ(boxes[i + 1].First, boxes[i].Last);
    }
    EXPECT_EQ(boxes[n - 1].First, pl.At(c.lastFirst)) << c.vertices;
    EXPECT_EQ(boxes[n - 1].Last, pl.GetLastVertex());
    // Backwards the runs mirror the forward ones.
    const int32_t back = BuildsPLineSectionBoxes(pl.GetLastVertex(), pl.GetFirstVertex(), true, s, boxes);
    EXPECT_EQ(back, c.sections);
    EXPECT_EQ(boxes[0].First, pl.GetLastVertex());
    EXPECT_EQ(boxes[back - 1].Last, pl.GetFirstVertex());
  }
}

TEST(SectionBoxTest, BoxesHoldTheirArcs) {
  // A new box is empty.
  const sPLineSectionBox fresh;
  EXPECT_EQ(fresh.First, nullptr);
  EXPECT_EQ(fresh.Min.x, DBL_MAX);
  EXPECT_EQ(fresh.Max.y, -DBL_MAX);
  struct Case {
    double b;
    sPoint min, max;
  };
  // Chord (0, 0) -> (10, 0); an anticlockwise arc lies to the right of it (below), a clockwise one above.
  const Case cases[] = {{0, Pt(0, 0), Pt(10, 0)},
                        {0.5, Pt(0, -2.5), Pt(10, 0)},
                        {-1, Pt(0, 0), Pt(10, 5)},
                        {2, Pt(-5, -10), Pt(15, 0)}};
  for (const Case &c : cases) {
    sPoint min, max;
    BulgeSegmentBox(Pt(0, 0), Pt(10, 0), c.b, &min, &max);
    EXPECT_TRUE(Near2D(min, c.min.x, c.min.y)) << c.b;
    EXPECT_TRUE(Near2D(max, c.max.x, c.max.y)) << c.b;
  }
  // A run box takes the arc's box for a bulged vertex, the point for a straight one.
  TestPLine pl{{0, 0, 0, 1}, {10, 0, 0, 0}, {10, 3, 0, 0}};
  sPLineSectionBox box;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) ExtendsPLineSectionBox(&box, v);
  EXPECT_TRUE(Near2D(box.Min, 0, -5));
  EXPECT_TRUE(Near2D(box.Max, 10, 3));
  // Pair classes: straight/straight 1, straight/arc 2, arc/straight 3, arc/arc 4, apart 0.
  TestPLine far{{100, 100, 0, 0}, {101, 100, 0, 0}};
  TestPLine arcs{{0, -1, 0, 0.5}, {10, -1, 0, 0}};
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(1), pl.At(1)), 1);
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(1), pl.At(0)), 2);
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(0), pl.At(1)), 3);
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(0), arcs.At(0)), 4);
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(1), far.At(0)), 0);
  EXPECT_EQ(ClassifysPLineSegmentPair(pl.At(2), pl.At(1)), 0);
}

// ---- Polyline against segment ----------------------------------------------------------------------

TEST(IntersectsPLineAndLineTest, ClassificationAtVerticesAndArcs) {
  // A roof: up to the ridge (10, 10) and down again.
  TestPLine roof{{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 0, 0, 0}};
  struct Case {
    const char *name;
    sPoint p1, p2;
    std::vector<Hit> expected;
  };
  const Case cases[] = {
      {"through the ridge", Pt(10, 20), Pt(10, -5), {{10, 10, 1, 0}}},
      {"touching the ridge", Pt(0, 10), Pt(20, 10), {{10, 10, 2, 0}}},
      {"inside a segment", Pt(0, 5), Pt(5, 0), {{2.5, 2.5, 0, 0}}},
      {"through both ends", Pt(-5, 0), Pt(25, 0), {{0, 0, 0, 0}, {20, 0, 0, 0}}},
  };
  for (const Case &c : cases) {
    TestPLine result;
    ASSERT_EQ(IntersectsPLineAndLine(&result, &roof, c.p1, c.p2, true, nullptr, nullptr),
              int32_t(c.expected.size()))
        << c.name;
    std::vector<Hit> hits = Hits(result);
    for (size_t i = 0; i < hits.size(); ++i) {
      EXPECT_TRUE(Near2D(Pt(hits[i].x, hits[i].y), c.expected[i].x, c.expected[i].y)) << c.name;
      EXPECT_EQ(hits[i].tag1, c.expected[i].tag1) << c.name;
      EXPECT_NE(result.At(int(i))->UserPointer, nullptr) << c.name;
    }
  }
  // Without classification: tags 0 and no user pointer on straight segments; z of p1.
  TestPLine plain;
  ASSERT_EQ(IntersectsPLineAndLine(&plain, &roof, Pt(10, 20, 4), Pt(10, -5), false, nullptr, nullptr), 1);
  EXPECT_EQ(plain.At(0)->Tag1, 0);
  EXPECT_EQ(plain.At(0)->UserPointer, nullptr);
  EXPECT_EQ(plain.At(0)->Point.z, 4);
  // The user pointer names the segment the point lies on.
  TestPLine mid;
  ASSERT_EQ(IntersectsPLineAndLine(&mid, &roof, Pt(15, 0), Pt(15, 10), true, nullptr, nullptr), 1);
  EXPECT_EQ(mid.At(0)->UserPointer, roof.At(1));

  // The upper semicircle of radius 10: a chord-parallel line crosses it twice, the top line touches it.
  TestPLine arc{{10, 0, 0, 1}, {-10, 0, 0, 0}};
  TestPLine crossing, touching;
  ASSERT_EQ(IntersectsPLineAndLine(&crossing, &arc, Pt(-20, 6), Pt(20, 6), true, nullptr, nullptr), 2);
  EXPECT_EQ(crossing.At(0)->Tag1, 1);
  EXPECT_EQ(crossing.At(1)->Tag1, 1);
  EXPECT_EQ(crossing.At(0)->UserPointer, arc.At(0));
  ASSERT_EQ(IntersectsPLineAndLine(&touching, &arc, Pt(-20, 10), Pt(20, 10), true, nullptr, nullptr), 1);
  EXPECT_EQ(touching.At(0)->Tag1, 2);
  EXPECT_TRUE(Near2D(touching.At(0)->Point, 0, 10, 1e-6));
}

TEST(IntersectsPLineAndLineTest, TheClosedFlagAddsNoSegment) {
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  TestPLine result;
  EXPECT_EQ(IntersectsPLineAndLine(&result, &square, Pt(-5, 5), Pt(5, 5), false, nullptr, nullptr), 0);
  EXPECT_EQ(IntersectsPLineAndLine(&result, &square, Pt(-5, 5), Pt(15, 5), false, nullptr, nullptr), 1);
  EXPECT_TRUE(Near2D(result.At(0)->Point, 10, 5));
  // A last vertex that repeats the first makes the closing segment explicit.
  TestPLine repeated{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 0, 0, 0}};
  TestPLine both;
  EXPECT_EQ(IntersectsPLineAndLine(&both, &repeated, Pt(-5, 5), Pt(15, 5), false, nullptr, nullptr), 2);
  EXPECT_EQ(IntersectsPLineAndLine(&both, nullptr, Pt(-5, 5), Pt(15, 5), false, nullptr, nullptr), 0);
}

TEST(IntersectsPLineAndLineTest, ASegmentStoppingShortOfTheLineMeetsNothing) {
  // The polyline's segment points at the end (2, 2) of the line but stops at (1.5, 1.75).
  TestPLine shortOf{{1, 1.5, 0, 0}, {1.5, 1.75, 0, 0}};
  TestPLine result;
  EXPECT_EQ(IntersectsPLineAndLine(&result, &shortOf, Pt(0, 0), Pt(2, 2), true, nullptr, nullptr), 0);
  // Reaching the line's end it meets it there.
  TestPLine reaching{{1, 1.5, 0, 0}, {2, 2, 0, 0}};
  ASSERT_EQ(IntersectsPLineAndLine(&result, &reaching, Pt(0, 0), Pt(2, 2), true, nullptr, nullptr), 1);
  EXPECT_TRUE(Near2D(result.At(0)->Point, 2, 2));
}

// ---- Near-point forms ------------------------------------------------------------------------------

TEST_F(ZigZags, NearPointFormsSearchTheVertexRangesInTheSquare) {
  const sPoint centre = Pt(15, 5);
  // Half-size 6: A's vertices (10, 10) and (20, 0) lie inside, B's (12, 5) alone (widened to all of B).
  ASSERT_EQ(Intersect2sPLinesNearPoint(&result, &A, &B, &centre, 6), 2);
  EXPECT_TRUE(SameHits(result, {{15, 5, 1, 1}, {25, 5, 2, 1}}));
  // Half-size 3 holds no vertex of A, although a segment of A crosses the square.
  TestPLine none;
  EXPECT_EQ(Intersect2sPLinesNearPoint(&none, &A, &B, &centre, 3), 0);
  for (double half : {0.0, -1.0}) {
    EXPECT_EQ(Intersect2sPLinesNearPoint(&none, &A, &B, &centre, half), 0);
    EXPECT_EQ(IntersectsPLineAndLineNearPoint(&none, &A, Pt(0, 5), Pt(30, 5), false, &centre, half), 0);
  }
  EXPECT_EQ(none.Vertexes(), 0);
  TestPLine line;
  ASSERT_EQ(IntersectsPLineAndLineNearPoint(&line, &A, Pt(0, 5), Pt(30, 5), false, &centre, 6), 2);
  EXPECT_TRUE(Near2D(line.At(0)->Point, 15, 5));
}

TEST(VertexRangeInBoxTest, FirstAndLastInsideAndTheWideningOfOne) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}, {40, 0, 0, 0}};
  struct Case {
    double minX, maxX;
    bool found;
    int first, last;
  };
  const Case cases[] = {{5, 25, true, 1, 2}, {10, 30, true, 1, 3}, {15, 25, true, 1, 3},
                        {35, 45, true, 3, 4}, {-5, 5, true, 0, 1}, {11, 19, false, -1, -1}};
  for (const Case &c : cases) {
    const sPoint upperLeft = Pt(c.minX, 1), lowerRight = Pt(c.maxX, -1);
    sPLineVertex *first = nullptr, *last = nullptr;
    EXPECT_EQ(GetsPLineVertexRangeInBox(&pl, &upperLeft, &lowerRight, &first, &last), c.found) << c.minX;
    EXPECT_EQ(first, c.found ? pl.At(c.first) : nullptr) << c.minX;
    EXPECT_EQ(last, c.found ? pl.At(c.last) : nullptr) << c.minX;
  }
}

// ---- Polyline against circle and three-point arc ---------------------------------------------------

TEST(IntersectsPLineAndCircleTest, StraightAndBulgedSegments) {
  // A square of side 20 about the origin and a circle of radius 10 * sqrt(2) through its corners.
  TestPLine square{{-10, -10, 3, 0}, {10, -10, 0, 0}, {10, 10, 0, 0}};
  TestPLine result;
  ASSERT_EQ(IntersectsPLineAndCircle(&result, &square, Pt(0, 0), 12, nullptr, nullptr), 4);
  const double h = std::sqrt(144.0 - 100.0);
  EXPECT_TRUE(Near3D(result.At(0)->Point, -h, -10, 3));
  EXPECT_TRUE(Near2D(result.At(1)->Point, h, -10));
  EXPECT_TRUE(Near2D(result.At(2)->Point, 10, -h));
  EXPECT_EQ(result.At(0)->UserPointer, square.At(0));
  EXPECT_EQ(result.At(2)->UserPointer, square.At(1));
  // Through the corner (10, -10): found on both segments, kept once.
  TestPLine corner;
  EXPECT_EQ(IntersectsPLineAndCircle(&corner, &square, Pt(0, 0), std::sqrt(200.0), nullptr, nullptr), 3);
  // The upper semicircle of radius 10 against a circle of radius 10 about (10, 0): one point on the arc.
  TestPLine arc{{10, 0, 0, 1}, {-10, 0, 0, 0}};
  TestPLine onArc;
  ASSERT_EQ(IntersectsPLineAndCircle(&onArc, &arc, Pt(10, 0), 10, nullptr, nullptr), 1);
  EXPECT_TRUE(Near3D(onArc.At(0)->Point, 5, std::sqrt(75.0), 0));
  TestPLine other{{0, 0, 0, 0}};
  EXPECT_EQ(IntersectsPLineAndCircle(&onArc, &arc, Pt(10, 0), 10, other.At(0), nullptr), 0);
}

TEST(IntersectsPLineAnd3PointArcTest, OnlyPointsOnTheArcCount) {
  // The line y = 0 meets the circle of radius 10 at (-10, 0) and (10, 0); the arc over the top from
  // (-10, 0) through (0, 10) to (10, 0) keeps both (its chord), the arc through (0, -10) ... keeps both
  // too, the arc from (0, 10) through (10, 0) to (0, -10) keeps only (10, 0).
  TestPLine line{{-20, 0, 0, 0}, {20, 0, 0, 0}};
  struct Case {
    sPoint p1, p2, p3;
    int32_t count;
  };
  const Case cases[] = {{Pt(-10, 0), Pt(0, 10), Pt(10, 0), 2},
                        {Pt(0, 10), Pt(10, 0), Pt(0, -10), 1},
                        {Pt(0, 10), Pt(-10, 0), Pt(0, -10), 1},
                        {Pt(6, 8), Pt(8, 6), Pt(10, 0), 1},
                        {Pt(6, 8), Pt(0, 10), Pt(-6, 8), 0},
                        {Pt(0, 0), Pt(1, 1), Pt(2, 2), 0}};
  for (const Case &c : cases) {
    TestPLine result;
    EXPECT_EQ(IntersectsPLineAnd3PointArc(&result, &line, c.p1, c.p2, c.p3, nullptr, nullptr), c.count)
        << c.p2.x << "," << c.p2.y;
    EXPECT_EQ(result.Vertexes(), c.count);
  }
  EXPECT_TRUE(PointOnThreePointArcSide(Pt(-10, 0), Pt(0, 10), Pt(10, 0), Pt(0, 0)));
  EXPECT_FALSE(PointOnThreePointArcSide(Pt(-10, 0), Pt(0, 10), Pt(10, 0), Pt(0, -1)));
  sPoint min, max;
  ThreePointArcExtents(Pt(10, 0), Pt(0, 10), Pt(-10, 0), Pt(0, 0), 10, &min, &max);
  EXPECT_TRUE(Near2D(min, -10, 0));
  EXPECT_TRUE(Near2D(max, 10, 10));
}

// ---- Choosing one point ----------------------------------------------------------------------------

TEST(NearestIntersectPointTest, OnlyTheFirstFourPointsAreRead) {
  int tags[6];
  TestPLine list;
  const double xs[6] = {10, 8, 9, 7, 0, 1};
  for (int i = 0; i < 6; ++i) list.Add(xs[i], 0, 0, 0, 0, 0, &tags[i]);
  const sPoint origin = Pt(0, 0);
  sPoint out;
  sPLineVertex *vertex = nullptr;
  ASSERT_TRUE(FindNearestIntersectPointInList(&list, 6, &origin, &out, &vertex));
  EXPECT_TRUE(Near2D(out, 7, 0));
  EXPECT_EQ(static_cast<void *>(vertex), &tags[3]);
  ASSERT_TRUE(FindNearestIntersectPointInList(&list, 2, &origin, &out, nullptr));
  EXPECT_TRUE(Near2D(out, 8, 0));
  EXPECT_FALSE(FindNearestIntersectPointInList(&list, 0, &origin, &out, nullptr));
  EXPECT_FALSE(FindNearestIntersectPointInList(nullptr, 6, &origin, &out, nullptr));
  TestPLine empty;
  EXPECT_FALSE(FindNearestIntersectPointInList(&empty, 6, &origin, &out, nullptr));
}

TEST(NearestIntersectPointTest, ToVectorTakesTheBestAlignedPointElseTheFirst) {
  int tag = 0;
  TestPLine list{{5, 5, 0, 0}, {-5, 0, 0, 0}, {3, 0, 0, 0}, {10, 1, 0, 0}, {100, 0, 0, 0}};
  list.At(2)->UserPointer = &tag;
  const sPoint origin = Pt(0, 0);
  struct Case {
    sPoint direction;
    int32_t count;
    sPoint expected;
  };
  const Case cases[] = {{Pt(2, 0), 6, Pt(3, 0)},     {Pt(2, 0), 2, Pt(5, 5)},  {Pt(-1, 0), 4, Pt(-5, 0)},
                        {Pt(0, -1), 4, Pt(5, 5)},    {Pt(1, 1), 4, Pt(5, 5)},  {Pt(10, 1), 6, Pt(10, 1)}};
  for (const Case &c : cases) {
    sPoint out = Pt(9, 9);
    sPLineVertex *vertex = list.At(0);
    ASSERT_TRUE(FindNearestIntersectPointInListToVector(&list, c.count, &origin, &c.direction, &out, &vertex));
    EXPECT_TRUE(Near2D(out, c.expected.x, c.expected.y)) << c.direction.x << "," << c.direction.y;
    EXPECT_EQ(vertex, nullptr);
  }
  sPoint out = Pt(9, 9);
  sPLineVertex *vertex = list.At(0);
  const sPoint east = Pt(1, 0);
  EXPECT_FALSE(FindNearestIntersectPointInListToVector(&list, 0, &origin, &east, &out, &vertex));
  EXPECT_TRUE(Near3D(out, 0, 0, 0));
  EXPECT_EQ(vertex, nullptr);
  EXPECT_FALSE(FindNearestIntersectPointInListToVector(nullptr, 4, &origin, &east, &out, &vertex));
}

TEST(NearestIntersectPointTest, PolylineOrItsExtendedEndSegments) {
  // An L: (0, 0) -> (10, 0) -> (10, 10).
  TestPLine ell{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}};
  struct Case {
    const char *name;
    sPoint l1, l2;
    bool found;
    sPoint expected;
  };
  const sPoint reference = Pt(10, 12);
  const Case cases[] = {
      // Meets the polyline twice; the point nearer the reference wins.
      {"on the polyline", Pt(5, -5), Pt(15, 5), true, Pt(10, 0)},
      {"nearer the reference", Pt(0, -2), Pt(14, 12), true, Pt(10, 8)},
      // Misses it: the last segment's line x = 10 is met at y = 20.
      {"last segment extended", Pt(0, 20), Pt(5, 20), true, Pt(10, 20)},
      // Parallel to the last segment: the first segment's line y = 0 is met at x = -5.
      {"first segment extended", Pt(-5, 5), Pt(-5, 8), true, Pt(-5, 0)},
  };
  for (const Case &c : cases) {
    sPoint out = Pt(99, 99);
    EXPECT_EQ(IntersectLineAndPolylineOrExtendedPolylineEndSegment(&ell, &c.l1, &c.l2, &reference, &out), c.found)
        << c.name;
    if (c.found) {
      EXPECT_TRUE(Near2D(out, c.expected.x, c.expected.y)) << c.name;
    }
  }
  // A straight polyline and a line parallel to it: nothing meets.
  TestPLine straight{{0, 0, 0, 0}, {10, 0, 0, 0}};
  const sPoint l1 = Pt(0, 5), l2 = Pt(10, 5);
  sPoint out;
  EXPECT_FALSE(IntersectLineAndPolylineOrExtendedPolylineEndSegment(&straight, &l1, &l2, &reference, &out));
  EXPECT_FALSE(IntersectLineAndPolylineOrExtendedPolylineEndSegment(nullptr, &l1, &l2, &reference, &out));
}

} // namespace
