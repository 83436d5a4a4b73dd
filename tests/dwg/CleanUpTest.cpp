// Clean-up of computed polylines: duplicates, spikes, reversals, short segments, pushing out of a
// circle and self-loops.
#include "dwg/DWG_PolylineCleanUp.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// ---- Duplicates ------------------------------------------------------------------------------------

TEST(DuplicatesTest, RepeatedPointsGoButArcsStay) {
  // The rows are x, y, z and bulge. The first three share a plan position and differ in z alone,
  // so z does not count in the comparison. The first of the run survives with its z of 0.
  TestPLine three{{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 2, 0}, {10, 0, 0, 0}};
  EXPECT_EQ(RemovesPLineDuplicateVertices(&three, 1e-6), 2);
  EXPECT_TRUE(SameRows(three.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}}));

  // The second vertex carries the bulge of the arc to (10, 0). Dropping it as a repeat would turn
  // that arc into a straight segment.
  TestPLine arc{{0, 0, 0, 0}, {0, 0, 0, 0.5}, {10, 0, 0, 0}};
  EXPECT_EQ(RemovesPLineDuplicateVertices(&arc, 1e-6), 0);
  EXPECT_EQ(arc.Vertexes(), 3);

  // The tolerance is strict, in x and in y separately.
  TestPLine close{{0, 0, 0, 0}, {5e-7, -5e-7, 0, 0}, {1e-6 + 5e-7, 0, 0, 0}, {10, 0, 0, 0}};
  // Only the second vertex goes, being 5e-7 off in each axis. The third lies 1.5e-6 in x from the
  // kept first vertex, beyond the tolerance.
  EXPECT_EQ(RemovesPLineDuplicateVertices(&close, 1e-6), 1);
  EXPECT_TRUE(SameRows(close.Rows(), {{0, 0, 0, 0}, {1e-6 + 5e-7, 0, 0, 0}, {10, 0, 0, 0}}));
  EXPECT_EQ(RemovesPLineDuplicateVertices(nullptr, 1e-6), 0);
}

TEST(DuplicatesTest, CoincidentVerticesKeepTheToVertex) {
  TestPLine pl{{0, 0, 0, 0}, {0.005, 0, 0, 0}, {10, 0, 0, 0}, {10.005, 0, 0, 0}};
  // Both short steps are 0.005 against 0.01, but they end differently: the vertex at 0.005 is
  // dropped, while the one at 10.005 stays because it ends the range.
  EXPECT_EQ(DropsPLineCoincidentVertices(&pl, 0.01, pl.GetFirstVertex(), pl.GetLastVertex()), 1);
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {10.005, 0, 0, 0}}));

  // With the closed flag a last vertex repeating the first goes too, uncounted; not when it is an arc.
  TestPLine closed({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 0.001, 0, 0}}, true);
  // The result is 0 although the polyline shrinks from 4 vertices to 3, so the return value alone
  // does not tell whether it changed. The vertex that goes is the one passed as the end of the
  // range, so a caller has to fetch the last vertex again.
  EXPECT_EQ(DropsPLineCoincidentVertices(&closed, 0.01, closed.GetFirstVertex(), closed.GetLastVertex()), 0);
  EXPECT_EQ(closed.Vertexes(), 3);
  TestPLine arcClosed({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 0.001, 0, 0.3}}, true);
  DropsPLineCoincidentVertices(&arcClosed, 0.01, arcClosed.GetFirstVertex(), arcClosed.GetLastVertex());
  EXPECT_EQ(arcClosed.Vertexes(), 4);

  TestPLine other{{0, 0, 0, 0}};
  // A range start belonging to another polyline, or a null one, is refused with 0. The pair at 10
  // and 10.005 is still there to show that nothing was dropped.
  EXPECT_EQ(DropsPLineCoincidentVertices(&pl, 0.01, other.At(0), pl.GetLastVertex()), 0);
  EXPECT_EQ(DropsPLineCoincidentVertices(&pl, 0.01, nullptr, pl.GetLastVertex()), 0);
  EXPECT_EQ(pl.Vertexes(), 3);
}

// A step is judged by its length, whatever its direction: 4 mm against a tolerance of 3.3 mm stays at
// every turn (turned 0.7137 rad it runs 3.0 mm in x and 2.6 mm in y), 3 mm goes at every turn.
TEST(DuplicatesTest, CoincidentVerticesByPlanDistanceAtEveryTurn) {
  struct Case {
    double step;
    int dropped;
  } const cases[] = {{0.004, 0}, {0.003, 1}};
  for (const Case &k : cases) {
    // At 45 degrees the 4 mm step runs only 2.83 mm along each axis. A test of x and y separately
    // against 3.3 mm would wrongly drop it there, though not at turn 0.
    for (double turn : {0.0, 0.7137, std::atan(1.0), -1.9}) {
      SCOPED_TRACE(::testing::Message() << "step " << k.step << ", turn " << turn);
      const double c = std::cos(turn), s = std::sin(turn);
      auto put = [&](double x, double y) { return Row{c * x - s * y, s * x + c * y, 0, 0}; };
      // The short step sits between the second and third vertices. The far fourth vertex keeps it
      // away from the end of the range, where the end vertex has its own rule.
      TestPLine pl{put(0, 0), put(20 - k.step, 0), put(20, 0), put(20, 10)};
      EXPECT_EQ(DropsPLineCoincidentVertices(&pl, 0.0033, pl.GetFirstVertex(), pl.GetLastVertex()), k.dropped);
      EXPECT_EQ(pl.Vertexes(), 4 - k.dropped);
    }
  }
}

// ---- Spikes and reversals --------------------------------------------------------------------------

TEST(SpikeTest, TurnsOfMoreThanAbout175Degrees) {
  struct Case {
    double turnDegrees;
    bool spike;
  };
  // The 174 and 176 degree cases bracket the limit, so a change of the threshold by more than a
  // degree or so shows up here.
  const Case cases[] = {{90, false}, {170, false}, {174, false}, {176, true}, {180, true}};
  for (const Case &c : cases) {
    const double a = c.turnDegrees * GEN_PI / 180;
    // The line arrives eastwards at (10, 0) and leaves at angle a, so the turn at the middle
    // vertex equals the tabled angle.
    TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {10 + 5 * std::cos(a), 5 * std::sin(a), 0, 0}};
    EXPECT_EQ(FindsPLineSpikeVertex(pl.GetFirstVertex()), c.spike ? pl.At(1) : nullptr) << c.turnDegrees;
  }
  // 10 m east and straight back: the turning vertex is the spike; the search starts after `from`.
  TestPLine back{{0, 0, 0, 0}, {10, 0, 0, 0}, {3, 0, 0, 0}, {3, 5, 0, 0}};
  EXPECT_EQ(FindsPLineSpikeVertex(back.At(0)), back.At(1));
  // Starting from the spike itself, the next candidate is (3, 0), where the line turns from west
  // to north by 90 degrees, so nothing is found.
  EXPECT_EQ(FindsPLineSpikeVertex(back.At(1)), nullptr);
  EXPECT_EQ(RemovesPLineSpikes(&back), 1);
  EXPECT_TRUE(SameRows(back.Rows(), {{0, 0, 0, 0}, {3, 0, 0, 0}, {3, 5, 0, 0}}));
}

TEST(SpikeTest, RemovalSearchesBackForSpikesItCreates) {
  // Each removal leaves a new spike one vertex earlier.
  TestPLine nested{{0, 0, 0, 0}, {10, 0, 0, 0}, {12, 0, 0, 0}, {11, 0, 0, 0}, {-5, 0, 0, 0}};
  // By x, 12 goes first (10, 12, 11), then 11 (10, 11, -5), then 10 (0, 10, -5). The last of these
  // lies behind the point of removal, so a walk that only went forward would leave it.
  EXPECT_EQ(RemovesPLineSpikes(&nested), 3);
  EXPECT_TRUE(SameRows(nested.Rows(), {{0, 0, 0, 0}, {-5, 0, 0, 0}}));
  EXPECT_EQ(RemovesPLineSpikes(nullptr), 0);

  TestPLine both{{0, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {3, 0, 0, 0}, {3, 5, 0, 0}};
  // The repeated start goes as a duplicate and (10, 0) as a spike. The result tells whether
  // anything changed, so the second call on the cleaned line gives false.
  EXPECT_TRUE(RemovesPLineDuplicatesAndSpikes(&both));
  EXPECT_TRUE(SameRows(both.Rows(), {{0, 0, 0, 0}, {3, 0, 0, 0}, {3, 5, 0, 0}}));
  EXPECT_FALSE(RemovesPLineDuplicatesAndSpikes(&both));
  EXPECT_FALSE(RemovesPLineDuplicatesAndSpikes(nullptr));
}

TEST(ReversalTest, SharpStraightReversalsLoseTheirReturnVertex) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}, {5, 0.5, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
  // Null range ends stand for the whole polyline. The line turns back by about 174.3 degrees at
  // (10, 0) and forward again at (5, 0.5). Here the return vertex (5, 0.5) goes and the outer one
  // stays, whereas spike removal drops the vertex at the tip.
  EXPECT_TRUE(RemovesPLineReversals(&pl, nullptr, nullptr));
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}));
  EXPECT_FALSE(RemovesPLineReversals(&pl, nullptr, nullptr));

  struct Case {
    const char *name;
    // An initializer_list only refers to its elements. They live as long as the array of cases it
    // is initialised in, so a copy of the list must not outlive that array.
    std::initializer_list<Row> rows;
  };
  const Case kept[] = {
      {"the return vertex ends the range", {{0, 0, 0, 0}, {10, 0, 0, 0}, {5, 0.5, 0, 0}}},
      {"an arc in the triple", {{0, 0, 0, 0}, {10, 0, 0, 0.2}, {5, 0.5, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}},
      {"a turn of 150 degrees", {{0, 0, 0, 0}, {10, 0, 0, 0}, {10 - 5 * std::cos(GEN_PI / 6), 2.5, 0, 0}, {0, 9, 0, 0}}},
  };
  for (const Case &c : kept) {
    TestPLine p(c.rows);
    const int32_t before = p.Vertexes();
    EXPECT_FALSE(RemovesPLineReversals(&p, nullptr, nullptr)) << c.name;
    EXPECT_EQ(p.Vertexes(), before) << c.name;
  }
  TestPLine other{{0, 0, 0, 0}};
  EXPECT_FALSE(RemovesPLineReversals(&pl, other.At(0), nullptr));
  EXPECT_FALSE(RemovesPLineReversals(nullptr, nullptr, nullptr));
}

// ---- Short segments --------------------------------------------------------------------------------

TEST(ShortSegmentTest, ThreeVerticesLoseOnlyAShortEnd) {
  TestPLine fromStart{{0, 0, 0, 0}, {0.1, 0, 0, 0}, {10, 0, 0, 0}};
  // The third argument picks the end to work from, here the start. The first segment is 0.1 long
  // against a minimum of 1, so the start vertex goes and the line now begins at (0.1, 0).
  EXPECT_TRUE(RemovesPLineShortSegments(&fromStart, 1, true, false));
  EXPECT_TRUE(SameRows(fromStart.Rows(), {{0.1, 0, 0, 0}, {10, 0, 0, 0}}));
  TestPLine longEnd{{0, 0, 0, 0}, {0.1, 0, 0, 0}, {10, 0, 0, 0}};
  const sPoint centre = Pt(0, 0);
  // Working from the end, the segment examined is 9.9 long and nothing is removed, yet the result
  // is true. True therefore does not mean that the polyline changed.
  EXPECT_TRUE(RemovesPLineShortEndSegments(&longEnd, 1, false, false, &centre, 5));
  EXPECT_EQ(longEnd.Vertexes(), 3);
  TestPLine fromEnd{{0, 0, 0, 0}, {9.9, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_TRUE(RemovesPLineShortEndSegments(&fromEnd, 1, false, false, &centre, 5));
  EXPECT_TRUE(SameRows(fromEnd.Rows(), {{0, 0, 0, 0}, {9.9, 0, 0, 0}}));
  TestPLine two{{0, 0, 0, 0}, {0.1, 0, 0, 0}};
  // With two vertices a short segment is left alone, since removing an end would leave a single
  // point. The call still returns true; only the null polyline gives false.
  EXPECT_TRUE(RemovesPLineShortSegments(&two, 1, true, false));
  EXPECT_EQ(two.Vertexes(), 2);
  EXPECT_FALSE(RemovesPLineShortSegments(nullptr, 1, true, false));
  EXPECT_FALSE(RemovesPLineShortEndSegments(nullptr, 1, true, false, &centre, 5));
}

TEST(ShortSegmentTest, ShortSegmentsAreBridgedByAMidPoint) {
  // Two short segments, each followed by a vertex standing 1 above the line.
  std::initializer_list<Row> rows = {{0, 0, 0, 0},    {0.1, 0, 0, 0}, {5, 1, 3, 0.4}, {10, 0, 0, 0},
                                     {10.1, 0, 0, 0}, {15, 1, 0, 0},  {20, 0, 0, 0},  {30, 0, 0, 0}};
  TestPLine all(rows), once(rows);
  // For the first short segment (0.1, 0) goes and (5, 1) moves to (5, 0), midway between (0, 0)
  // and (10, 0). It keeps its z of 3 but loses its bulge. The second is treated alike: (10.1, 0)
  // goes and (15, 1) moves to (15, 0).
  EXPECT_TRUE(RemovesPLineShortSegments(&all, 1, true, false));
  EXPECT_TRUE(SameRows(all.Rows(),
                       {{0, 0, 0, 0}, {5, 0, 3, 0}, {10, 0, 0, 0}, {15, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}));
  // The last argument stops the work after the first short segment, so the one from 10 to 10.1
  // remains.
  EXPECT_TRUE(RemovesPLineShortSegments(&once, 1, true, true));
  EXPECT_TRUE(SameRows(once.Rows(), {{0, 0, 0, 0},
                                     {5, 0, 3, 0},
                                     {10, 0, 0, 0},
                                     {10.1, 0, 0, 0},
                                     {15, 1, 0, 0},
                                     {20, 0, 0, 0},
                                     {30, 0, 0, 0}}));
  // From the end the walk runs backwards.
  TestPLine backwards{{0, 0, 0, 0}, {10, 0, 0, 0}, {15, 1, 0, 0}, {19.9, 0, 0, 0}, {20, 0, 0, 0}};
  // The short segment is 19.9 to 20. The end vertex stays, (19.9, 0) goes, and (15, 1) moves
  // midway between (20, 0) and (10, 0).
  EXPECT_TRUE(RemovesPLineShortSegments(&backwards, 1, false, true));
  EXPECT_TRUE(SameRows(backwards.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {15, 0, 0, 0}, {20, 0, 0, 0}}));
  // On the arc about (5, -5) through (0, 0) and (10, 0) the moved vertex goes to the arc's top.
  TestPLine onArc{{0, 0, 0, 0}, {0.1, 0, 0, 0}, {5, 1, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  const sPoint centre = Pt(5, -5);
  // The radius is about 7.07. The midpoint (5, 0) of the neighbours is carried out from the centre
  // onto the circle, giving y = -5 + 7.07 = 2.07.
  EXPECT_TRUE(RemovesPLineShortEndSegments(&onArc, 1, true, true, &centre, 5 * std::sqrt(2.0)));
  EXPECT_TRUE(SameRows(onArc.Rows(), {{0, 0, 0, 0}, {5, -5 + 5 * std::sqrt(2.0), 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}));
}

// ---- Pushing out of a circle -----------------------------------------------------------------------

TEST(PushOutTest, VerticesInsideGoToTheBoundaryPlusClearance) {
  const sPoint centre = Pt(0, 0);
  const double h = 10 / std::sqrt(2.0);
  std::initializer_list<Row> rows = {{5, 0, 7, 0}, {0, -3, 0, 0.5}, {20, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}};
  TestPLine all(rows);
  // Vertices move along the ray from the centre and keep z and bulge, so (1, 1) lands at (h, h)
  // with h about 7.07. A vertex on the centre has no such direction and stays where it is.
  PushsPLineOutOfCircle(&centre, 10, &all, 0, false);
  EXPECT_TRUE(SameRows(all.Rows(), {{10, 0, 7, 0}, {0, -10, 0, 0.5}, {20, 0, 0, 0}, {h, h, 0, 0}, {0, 0, 0, 0}}));
  TestPLine first(rows);
  // With the last argument set, the walk ends at the first vertex already outside, here (20, 0),
  // so (1, 1) behind it is not moved.
  PushsPLineOutOfCircle(&centre, 10, &first, 0, true);
  EXPECT_TRUE(SameRows(first.Rows(), {{10, 0, 7, 0}, {0, -10, 0, 0.5}, {20, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 0, 0}}));
  TestPLine clear(rows);
  // The target radius is 10 + 2 = 12, and (20, 0) is already beyond it.
  PushsPLineOutOfCircle(&centre, 10, &clear, 2, false);
  EXPECT_TRUE(Near2D(clear.At(0)->Point, 12, 0));
  EXPECT_TRUE(Near2D(clear.At(2)->Point, 20, 0));
  // No radius or a negative clearance: nothing moves.
  TestPLine untouched(rows);
  PushsPLineOutOfCircle(&centre, 0, &untouched, 0, false);
  PushsPLineOutOfCircle(&centre, 10, &untouched, -1, false);
  PushsPLineOutOfCircle(nullptr, 10, &untouched, 0, false);
  EXPECT_TRUE(SameRows(untouched.Rows(), rows));
}

// ---- Self-loops ------------------------------------------------------------------------------------

TEST(SelfLoopTest, AFigureOfEightLosesItsLoopOnce) {
  TestPLine eight{{0, 0, 0, 0}, {10, 10, 0, 0}, {10, 0, 0, 0}, {0, 10, 0, 0}};
  // The first and third segments cross at (5, 5). That point replaces the two vertices of the
  // loop, (10, 10) and (10, 0), and the line left has no crossing for a second call to find.
  EXPECT_TRUE(RemovesPLineSelfLoop(&eight, nullptr, nullptr));
  EXPECT_TRUE(SameRows(eight.Rows(), {{0, 0, 0, 0}, {5, 5, 0, 0}, {0, 10, 0, 0}}));
  EXPECT_FALSE(RemovesPLineSelfLoop(&eight, nullptr, nullptr));

  // A loop in the middle: the first segment is crossed by the fourth at (5, 0).
  TestPLine hook{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 5, 0, 0}, {5, 5, 0, 0}, {5, -5, 0, 0}, {20, -5, 0, 0}};
  // The three vertices between the crossing segments, (10, 0), (10, 5) and (5, 5), give way to the
  // single point (5, 0).
  EXPECT_TRUE(RemovesPLineSelfLoop(&hook, nullptr, nullptr));
  EXPECT_TRUE(SameRows(hook.Rows(), {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, -5, 0, 0}, {20, -5, 0, 0}}));

  TestPLine simple{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}};
  EXPECT_FALSE(RemovesPLineSelfLoop(&simple, nullptr, nullptr));
  // Closed by repeating its first point: the first and last segments join there, they do not cross.
  TestPLine square{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 0, 0, 0}};
  // If the shared corner counted as a crossing, the whole square would be taken for a loop and cut
  // away.
  EXPECT_FALSE(RemovesPLineSelfLoop(&square, nullptr, nullptr));
  EXPECT_EQ(square.Vertexes(), 5);
  EXPECT_EQ(simple.Vertexes(), 4);
  EXPECT_FALSE(RemovesPLineSelfLoop(nullptr, nullptr, nullptr));
}

} // namespace
