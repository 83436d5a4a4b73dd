// The centre line between two polylines. Without a drawing the unit length is 1 drawing unit.
#include "dwg/DWG_PolylineClearance.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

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
