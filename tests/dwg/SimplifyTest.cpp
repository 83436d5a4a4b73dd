// Simplification of sampled polylines: coincident points, straight runs and chord runs on one circle.
#include "dwg/DWG_PolylineEdit.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// n points anticlockwise on the circle about c from angle a0 to a1 (both ends included).
void AddArcPoints(sPLine *pl, const sPoint &c, double r, double a0, double a1, int n, bool skipFirst) {
  for (int i = skipFirst ? 1 : 0; i < n; ++i) {
    const double a = a0 + (a1 - a0) * i / (n - 1);
    pl->Add(c.x + r * std::cos(a), c.y + r * std::sin(a), 0, 0, 0, nullptr);
  }
}

// The offset preparation's arguments.
int32_t Simplify(sPLine *pl, sPLineVertex *from = nullptr, sPLineVertex *to = nullptr, double maxArcAngle = 0) {
  return SimplifysPLine(pl, 0.01, 1.0, 0.0001, from, to, 0, maxArcAngle);
}

TEST(SimplifyTest, StraightRunsLoseTheirMiddles) {
  TestPLine three{{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_EQ(Simplify(&three), 1);
  EXPECT_TRUE(SameRows(three.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}}));
  // A spike runs out and straight back: its tip goes.
  TestPLine spike{{0, 0, 0, 0}, {10, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}};
  EXPECT_EQ(Simplify(&spike), 1);
  EXPECT_TRUE(SameRows(spike.Rows(), {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}}));
  // A vertex that starts an arc, or follows one, stays.
  TestPLine arc{{0, 0, 0, 0}, {5, 0, 0, 0.5}, {10, 0, 0, 0}, {15, 0, 0, 0}};
  EXPECT_EQ(DropsPLineCollinearVertices(&arc, 0.0001, arc.At(0), arc.At(3), 0), 0);
  // The span limit keeps a middle whose neighbours lie too far apart.
  TestPLine longRun{{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}, {12, 0, 0, 0}};
  EXPECT_EQ(DropsPLineCollinearVertices(&longRun, 0.0001, longRun.At(0), longRun.At(3), 10), 1);
  EXPECT_TRUE(SameRows(longRun.Rows(), {{0, 0, 0, 0}, {10, 0, 0, 0}, {12, 0, 0, 0}}));
  // The range's ends stay.
  TestPLine ranged{{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
  EXPECT_EQ(DropsPLineCollinearVertices(&ranged, 0.0001, ranged.At(1), ranged.At(3), 0), 1);
  EXPECT_EQ(ranged.Vertexes(), 4);
}

TEST(SimplifyTest, ChordsOnAQuarterCircleBecomeOneArc) {
  TestPLine pl;
  AddArcPoints(&pl, Pt(0, 0), 100, 0, GEN_HALF_PI, 50, false);
  EXPECT_EQ(Simplify(&pl), 48);
  EXPECT_TRUE(SameRows(pl.Rows(), {{100, 0, 0, std::tan(GEN_PI / 8)}, {0, 100, 0, 0}}, 1e-9));
  // Clockwise the bulge is negative.
  TestPLine cw;
  AddArcPoints(&cw, Pt(0, 0), 100, GEN_HALF_PI, 0, 50, false);
  EXPECT_EQ(Simplify(&cw), 48);
  EXPECT_TRUE(SameRows(cw.Rows(), {{0, 100, 0, -std::tan(GEN_PI / 8)}, {100, 0, 0, 0}}, 1e-9));
  // With an arc-angle limit the arc comes back in pieces: the count is net of them.
  TestPLine split;
  AddArcPoints(&split, Pt(0, 0), 100, 0, GEN_HALF_PI, 50, false);
  EXPECT_EQ(Simplify(&split, nullptr, nullptr, GEN_PI / 8), 45);
  ASSERT_EQ(split.Vertexes(), 5);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(split.At(i)->Bulge, std::tan(GEN_PI / 32), 1e-9);
  // The same in micrometres with the junction modules' arguments: nothing assumes a unit.
  TestPLine micro;
  AddArcPoints(&micro, Pt(0, 0), 1e8, 0, GEN_HALF_PI, 50, false);
  EXPECT_EQ(SimplifysPLine(&micro, 100000, 250000, std::sin(0.5 * GEN_PI / 180), nullptr, nullptr, 15000000, 0), 48);
  EXPECT_TRUE(SameRows(micro.Rows(), {{1e8, 0, 0, std::tan(GEN_PI / 8)}, {0, 1e8, 0, 0}}, 1e-6));
  // Three quarters of a circle: the end lies behind the start tangent.
  TestPLine major;
  AddArcPoints(&major, Pt(5, 5), 20, 0, 1.5 * GEN_PI, 80, false);
  EXPECT_EQ(Simplify(&major), 78);
  ASSERT_EQ(major.Vertexes(), 2);
  EXPECT_NEAR(major.At(0)->Bulge, std::tan(1.5 * GEN_PI / 4), 1e-9);
}

TEST(SimplifyTest, SampledLinesAndArcsStayOnTheResult) {
  // West straight, a quarter turn left of radius 50, north straight, a quarter turn right of radius 30.
  TestPLine pl;
  for (int i = 0; i <= 10; ++i) pl.Add(-50 + 5 * i, 0, 0, 0, 0, nullptr);
  AddArcPoints(&pl, Pt(0, 50), 50, -GEN_HALF_PI, 0, 30, true);
  for (int i = 1; i <= 8; ++i) pl.Add(50, 50 + 5 * i, 0, 0, 0, nullptr);
  for (int i = 1; i < 25; ++i) {
    const double a = GEN_PI - GEN_HALF_PI * i / 24;
    pl.Add(80 + 30 * std::cos(a), 90 + 30 * std::sin(a), 0, 0, 0, nullptr);
  }
  const std::vector<Row> samples = pl.Rows();
  const int32_t before = pl.Vertexes();
  const int32_t removed = Simplify(&pl);
  EXPECT_EQ(before - removed, pl.Vertexes());
  EXPECT_LE(pl.Vertexes(), 6);
  for (const Row &s : samples) {
    const sPoint p = Pt(s.x, s.y);
    double d = -1;
    MinDistanceTosPLine(&pl, &p, nullptr, &d, nullptr, nullptr, nullptr);
    EXPECT_LT(d, 1e-6) << s.x << " " << s.y;
  }
  EXPECT_NEAR(pl.At(1)->Bulge, std::tan(GEN_PI / 8), 1e-9);
}

TEST(SimplifyTest, ExistingArcsAreNotMerged) {
  // Chords on the circle of radius 10 about the origin, then an arc on another circle, then chords
  // on the first circle again: the arc must survive as it is.
  TestPLine pl;
  AddArcPoints(&pl, Pt(0, 0), 10, 0, 0.6, 7, false);
  pl.GetLastVertex()->Bulge = -0.2;
  AddArcPoints(&pl, Pt(0, 0), 10, 0.8, 1.4, 7, false);
  const int32_t removed = Simplify(&pl);
  EXPECT_EQ(removed, 10);
  ASSERT_EQ(pl.Vertexes(), 4);
  EXPECT_EQ(pl.At(1)->Bulge, -0.2);
  EXPECT_NEAR(pl.At(0)->Bulge, std::tan(0.6 / 4), 1e-9);
  EXPECT_NEAR(pl.At(2)->Bulge, std::tan(0.6 / 4), 1e-9);
}

TEST(SimplifyTest, CoincidentVerticesAndRanges) {
  // 0.005 after its predecessor with a duplicate tolerance of 0.01.
  // (The first point lies off the x axis so that the straight pass has nothing to do.)
  TestPLine dup{{0, 5, 0, 0}, {5, 0, 0, 0}, {5.005, 0, 0, 0}, {5, 5, 0, 0}};
  EXPECT_EQ(Simplify(&dup), 1);
  EXPECT_TRUE(SameRows(dup.Rows(), {{0, 5, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}}));
  TestPLine startsArc{{0, 5, 0, 0}, {5, 0, 0, 0}, {5.005, 0, 0, 0.5}, {5, 5, 0, 0}};
  EXPECT_EQ(Simplify(&startsArc), 0);
  EXPECT_EQ(startsArc.Vertexes(), 4);
  TestPLine isTo{{0, 5, 0, 0}, {5, 0, 0, 0}, {5.005, 0, 0, 0}};
  EXPECT_EQ(Simplify(&isTo), 0);
  EXPECT_EQ(isTo.Vertexes(), 3);
  // A closed polyline's repeated last point goes without being counted.
  TestPLine closed{{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0.001, 0, 0, 0}};
  closed.Closed = 1;
  EXPECT_EQ(Simplify(&closed), 0);
  EXPECT_EQ(closed.Vertexes(), 4);
  // A from or to vertex of another polyline: nothing.
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  TestPLine pl{{0, 0, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_EQ(Simplify(&pl, other.At(0), nullptr), 0);
  EXPECT_EQ(Simplify(&pl, nullptr, other.At(1)), 0);
  EXPECT_EQ(pl.Vertexes(), 3);
  EXPECT_EQ(Simplify(nullptr), 0);
  // Only the range is thinned.
  TestPLine ranged;
  for (int i = 0; i <= 6; ++i) ranged.Add(i, 0, 0, 0, 0, nullptr);
  EXPECT_EQ(Simplify(&ranged, ranged.At(2), ranged.At(5)), 2);
  EXPECT_TRUE(SameRows(ranged.Rows(), {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {5, 0, 0, 0}, {6, 0, 0, 0}}));
}

TEST(SimplifyTest, ReplacesARunWithAnArc) {
  TestPLine pl{{10, 0, 0, 0}, {0, 10, 0, 0}, {-10, 0, 0, 0}};
  const sPoint centre = Pt(0, 0), up = Pt(0, 1), down = Pt(0, -1);
  EXPECT_FALSE(ReplacesPLineRunWithArc(&pl, pl.At(0), pl.At(0), &centre, 10, &up));
  EXPECT_FALSE(ReplacesPLineRunWithArc(&pl, pl.At(2), pl.At(0), &centre, 10, &up));
  EXPECT_FALSE(ReplacesPLineRunWithArc(&pl, pl.At(0), pl.At(2), &centre, 0, &up));
  EXPECT_EQ(pl.Vertexes(), 3);
  EXPECT_TRUE(ReplacesPLineRunWithArc(&pl, pl.At(0), pl.At(2), &centre, 10, &up));
  EXPECT_TRUE(SameRows(pl.Rows(), {{10, 0, 0, 1}, {-10, 0, 0, 0}}));
  // The tangent points the other way: clockwise, the end behind it, three quarters of a circle.
  TestPLine q{{10, 0, 0, 0}, {0, -10, 0, 0}, {0, 10, 0, 0}};
  EXPECT_TRUE(ReplacesPLineRunWithArc(&q, q.At(0), q.At(2), &centre, 10, &down));
  EXPECT_NEAR(q.At(0)->Bulge, -std::tan(1.5 * GEN_PI / 4), 1e-12);
}

}  // namespace
