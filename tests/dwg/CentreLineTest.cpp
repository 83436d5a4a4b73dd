// The centre line between two polylines. Without a drawing the unit length is 1 drawing unit.
#include "dwg/DWG_PolylineClearance.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

TEST(CentreLineTest, ParallelLinesFourMetresApartGiveTheLineTwoFromEach) {
  TestPLine a{{0, 0, 5, 0}, {10, 0, 5, 0}, {20, 0, 5, 0}};
  TestPLine b{{0, 4, 3, 0}, {20, 4, 3, 0}};
  TestPLine centre;
  EXPECT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
  // One point per vertex of the walked polyline (A), z 0.
  EXPECT_TRUE(SameRows(centre.Rows(), {{0, 2, 0, 0}, {10, 2, 0, 0}, {20, 2, 0, 0}}));
  // Exchanged, B is walked.
  EXPECT_TRUE(CentrePolylineOf2Polylines(&b, &a, &centre));
  EXPECT_TRUE(SameRows(centre.Rows(), {{0, 2, 0, 0}, {20, 2, 0, 0}}));
}

TEST(CentreLineTest, WalksTheOtherPolylineWhenTheFirstStartsOutsideIt) {
  // A starts 50 before B: its first vertex has no foot on B's first segment, B's first vertex has one on
  // A's, so B is walked against A.
  TestPLine a{{-50, 0, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  TestPLine b{{0, 4, 0, 0}, {20, 4, 0, 0}};
  TestPLine centre;
  EXPECT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
  EXPECT_TRUE(SameRows(centre.Rows(), {{0, 2, 0, 0}, {20, 2, 0, 0}}));
}

TEST(CentreLineTest, ConcentricArcsGiveTheMiddleRadius) {
  const double q = std::tan(GEN_PI / 8);  // a quarter circle
  TestPLine a{{10, 0, 0, q}, {0, 10, 0, q}, {-10, 0, 0, 0}};
  TestPLine b{{14, 0, 0, 1}, {-14, 0, 0, 0}};  // one half circle
  TestPLine centre;
  EXPECT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
  EXPECT_TRUE(SameRows(centre.Rows(), {{12, 0, 0, 0}, {0, 12, 0, 0}, {-12, 0, 0, 0}}, 1e-9));
}

TEST(CentreLineTest, NoStartGivesFalseAndAnEmptyCentre) {
  TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}};
  TestPLine b{{100, 4, 0, 0}, {110, 4, 0, 0}};
  TestPLine centre{{1, 1, 1, 0}, {2, 2, 2, 0}};  // emptied first
  EXPECT_FALSE(CentrePolylineOf2Polylines(&a, &b, &centre));
  EXPECT_EQ(centre.Vertexes(), 0);
  EXPECT_EQ(BlockCount(centre), 0);

  EXPECT_FALSE(CentrePolylineOf2Polylines(nullptr, &b, &centre));
  EXPECT_FALSE(CentrePolylineOf2Polylines(&a, nullptr, &centre));
  EXPECT_FALSE(CentrePolylineOf2Polylines(&a, &b, nullptr));
}

TEST(CentreLineTest, AShortLineStartingOffTheOutsideOfABendStartsAtTheBend) {
  // B bends at (0, 0) from along +x to along -y; A's first point (2, 2) lies off the outside of the bend,
  // square to neither of B's segments there, and B's first vertex is square to no segment of A.
  TestPLine b{{-20, 0, 0, 0}, {0, 0, 0, 0}, {0, -20, 0, 0}};
  TestPLine a{{2, 2, 0, 0}, {4, -10, 0, 0}, {4, -18, 0, 0}};
  TestPLine centre;
  ASSERT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
  // Walking A from the bend on: its first point, square to no segment, is passed over.
  EXPECT_TRUE(SameRows(centre.Rows(), {{2, -10, 0, 0}, {2, -18, 0, 0}}, 1e-9));
  // A line beside the other's first vertex still has no start.
  TestPLine before{{-22, 2, 0, 0}, {-30, 2, 0, 0}};
  EXPECT_FALSE(CentrePolylineOf2Polylines(&before, &b, &centre));
}

TEST(CentreLineTest, StartSegmentIsSoughtAmongTheOpeningSegmentsOnly) {
  // B's first vertex projects onto A's fourth segment only. A has 18 vertices, so 18 / 6 = 3: the
  // first four segments of the other polyline are tried.
  TestPLine a;
  for (int i = 0; i < 18; ++i) a.Add(-40.0 + 10 * i, 0, 0, 0, 0, 0, nullptr);
  TestPLine b{{-5, 4, 0, 0}, {100, 4, 0, 0}};
  sPLineVertex *segment = nullptr;
  EXPECT_TRUE(FindsPLineStartSegment(&b, &a, 3, &segment));
  EXPECT_EQ(segment, a.At(3));
  EXPECT_FALSE(FindsPLineStartSegment(&b, &a, 2, &segment));
  EXPECT_EQ(segment, nullptr);
  // Within the unit length of a segment end counts (strictly).
  TestPLine near{{-0.5, 4, 0, 0}, {100, 4, 0, 0}};
  TestPLine line{{0, 0, 0, 0}, {10, 0, 0, 0}};
  EXPECT_TRUE(FindsPLineStartSegment(&near, &line, 0, &segment));
  TestPLine off{{-1, 4, 0, 0}, {100, 4, 0, 0}};
  EXPECT_FALSE(FindsPLineStartSegment(&off, &line, 0, &segment));
}

// The plan distance from p to the nearest point of a polyline of straight segments.
double DistanceTo(const TestPLine &line, const sPoint &p) {
  double best = INFINITY;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint a = v->Point, b = v->Next->Point;
    const double l2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    const double t = std::clamp(((p.x - a.x) * (b.x - a.x) + (p.y - a.y) * (b.y - a.y)) / l2, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * (b.x - a.x) - p.x, a.y + t * (b.y - a.y) - p.y));
  }
  return best;
}

TEST(CentreLineTest, AShortLineBesideTheMiddleOfALongOneGetsItsCentreLine) {
  // A long, densely divided line (a kerb of 40 vertices) and a short one of 7 beside its middle, parallel
  // or opening out like a flared entry: neither starts beside the other's opening sixth. Every centre
  // point lies midway between the two, in either argument order, at any turn and far from the origin.
  for (double turn : {0.0, 0.8, GEN_PI, -2.2})
    for (double far : {0.0, 3e5})
      for (double taper : {0.0, 0.05})
        for (bool exchanged : {false, true}) {
          SCOPED_TRACE(::testing::Message() << turn << " " << far << " " << taper << " " << exchanged);
          auto at = [&](double u, double v) {
            return sPoint{far + u * std::cos(turn) - v * std::sin(turn), far + u * std::sin(turn) + v * std::cos(turn),
                          0};
          };
          TestPLine lng, shrt;
          for (int i = 0; i < 40; ++i) {
            const sPoint p = at(2.0 * i, 0.002 * i * i);
            lng.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
          }
          for (int i = 0; i < 7; ++i) {
            const double u = 40.0 + 4.0 * i;
            const sPoint p = at(u, 0.002 * (u / 2) * (u / 2) + 3.5 + taper * 4.0 * i);
            shrt.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
          }
          TestPLine centre;
          ASSERT_TRUE(exchanged ? CentrePolylineOf2Polylines(&lng, &shrt, &centre)
                                : CentrePolylineOf2Polylines(&shrt, &lng, &centre));
          ASSERT_GE(centre.Vertexes(), 7);
          for (const sPLineVertex *v = centre.GetFirstVertex(); v; v = v->Next) {
            const double a = DistanceTo(lng, v->Point), b = DistanceTo(shrt, v->Point);
            EXPECT_NEAR(a, b, 0.01 * (a + b));
            EXPECT_GT(a + b, 3.4);
          }
        }
}

TEST(CentreLineTest, AShortLineBesidePartOfALongOneAtRandomTurnsScalesAndPlaces) {
  // The short line lies beside a random stretch of the long one (its start beyond the long line's
  // opening sixth, its end short of the long line's end), on a random side, at random turns including
  // the four axes, at two scales, near and far from the origin in any direction, in both argument orders:
  // every centre point lies midway between the two, and the short line moved past the long one's end
  // (beside no part of it) gives no centre line at all.
  std::mt19937 random(61216);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    const double turn = trial < 4 ? trial * GEN_PI / 2.0 : (unit(random) * 2.0 - 1.0) * GEN_PI;
    const double scale = trial % 2 ? 20.0 : 1.0;
    const double farAngle = unit(random) * 2.0 * GEN_PI, far = (trial / 2) % 2 ? 4e5 : 0.0;
    const double side = unit(random) < 0.5 ? 1.0 : -1.0;
    const int from = 10 + int(unit(random) * 15);  // the long line's segment the short one starts beside
    const double gap = (3.0 + 2.0 * unit(random)) * side;
    auto at = [&](double u, double v) {
      return sPoint{far * std::cos(farAngle) + scale * (u * std::cos(turn) - v * std::sin(turn)),
                    far * std::sin(farAngle) + scale * (u * std::sin(turn) + v * std::cos(turn)), 0};
    };
    auto curve = [](double u) { return 0.002 * (u / 2) * (u / 2); };
    TestPLine lng, shrt, clear;
    for (int i = 0; i < 40; ++i) {
      const sPoint p = at(2.0 * i, curve(2.0 * i));
      lng.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
    }
    for (int i = 0; i < 6; ++i) {
      const double u = 2.0 * from + 1.0 + 3.0 * i;
      const sPoint p = at(u, curve(u) + gap), q = at(100.0 + 3.0 * i, curve(78.0) + gap);
      shrt.Add(p.x, p.y, 0, 0, 0, 0, nullptr);
      clear.Add(q.x, q.y, 0, 0, 0, 0, nullptr);
    }
    for (bool exchanged : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "turn " << turn << " scale " << scale << " far " << far << " from "
                                        << from << " gap " << gap << " exchanged " << exchanged);
      TestPLine centre;
      ASSERT_TRUE(exchanged ? CentrePolylineOf2Polylines(&lng, &shrt, &centre)
                            : CentrePolylineOf2Polylines(&shrt, &lng, &centre));
      ASSERT_GE(centre.Vertexes(), 6);
      for (const sPLineVertex *v = centre.GetFirstVertex(); v; v = v->Next) {
        const double a = DistanceTo(lng, v->Point), b = DistanceTo(shrt, v->Point);
        EXPECT_NEAR(a, b, 0.01 * (a + b));
        EXPECT_GT(a + b, 0.9 * std::fabs(gap) * scale);
      }
      EXPECT_FALSE(exchanged ? CentrePolylineOf2Polylines(&lng, &clear, &centre)
                             : CentrePolylineOf2Polylines(&clear, &lng, &centre));
      EXPECT_EQ(centre.Vertexes(), 0);
    }
  }
}

TEST(CentreLineTest, VerticesPastTheOtherEndFallBackAfterThreeFailures) {
  // Vertices 30, 40 and 50 have no foot on B; the fourth in a row falls back to B's nearest vertex that
  // starts a segment (its first), the next counts as a failure again.
  TestPLine a;
  for (int i = 0; i < 8; ++i) a.Add(10.0 * i, 0, 0, 0, 0, 0, nullptr);
  TestPLine b{{0, 4, 0, 0}, {20, 4, 0, 0}};
  TestPLine centre;
  EXPECT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
  EXPECT_TRUE(SameRows(centre.Rows(), {{0, 2, 0, 0}, {10, 2, 0, 0}, {20, 2, 0, 0}, {30, 2, 0, 0}}));
}

TEST(CentreLineTest, FarJumpOfFortySegmentsIsAFalseMatch) {
  // B: its first segment beside A, then 44 short segments climbing far away that A's vertices do not
  // project onto, then a long segment across at height y. A foot there lies 45 segments ahead; it is a
  // false match when farther than 10,000 unit lengths from B's first vertex.
  struct Case {
    double y;
    size_t points;
  } cases[] = {{2e6, 2}, {5000, 4}};
  for (const Case &c : cases) {
    TestPLine a{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}};
    TestPLine b{{0, 4, 0, 0}, {10, 4, 0, 0}};
    for (int i = 0; i < 44; ++i) b.Add(10, 1e6 + i, 0, 0, 0, 0, nullptr);
    b.Add(0, c.y, 0, 0, 0, 0, nullptr);
    b.Add(100, c.y, 0, 0, 0, 0, nullptr);
    TestPLine centre;
    EXPECT_TRUE(CentrePolylineOf2Polylines(&a, &b, &centre));
    const auto rows = centre.Rows();
    ASSERT_EQ(rows.size(), c.points) << c.y;
    EXPECT_TRUE(Near2D(Pt(rows[1].x, rows[1].y), 10, 2));
    if (c.points == 4) {
      EXPECT_TRUE(Near2D(Pt(rows[2].x, rows[2].y), 20, c.y / 2));
    }
  }
}

}  // namespace
