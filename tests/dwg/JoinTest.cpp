// Joining two polylines end to start: the fixed order of the join-point tests, the builders that trim
// or extend at the join point, and the end and segment accessors.
#include "dwg/DWG_PolylineJoins.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinTest, EndsThatMeetAndEndsThatAnExtensionBridges) {
  struct Case {
    const char *name;
    std::initializer_list<Row> a, b;
    double extension;
    std::initializer_list<Row> expected;
  };
  const Case cases[] = {
      {"A ends where B starts: the joint once",
       {{0, 0, 0, 0}, {5, 0, 0, 0}}, {{5, 0, 0, 0}, {5, 5, 0, 0}}, 1,
       {{0, 0, 0, 0}, {5, 0, 0, 0}, {5, 5, 0, 0}}},
      {"A 2 short of B, extension 2: A's extension ends at B's start",
       {{0, 0, 0, 0}, {8, 0, 0, 0}}, {{10, 0, 0, 0}, {20, 0, 0, 0}}, 2,
       {{0, 0, 0, 0}, {8, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}},
      // Extension 5 overshoots B's start: the projection of the extension's far end onto B is the join
      // point, so A runs on straight through B's start and continues along B.
      {"A 2 short of B, extension 5",
       {{0, 0, 0, 0}, {8, 0, 0, 0}}, {{10, 0, 0, 0}, {20, 0, 0, 0}}, 5,
       {{0, 0, 0, 0}, {8, 0, 0, 0}, {13, 0, 0, 0}, {20, 0, 0, 0}}},
      {"B's start extension reaches back to A's end",
       {{0, 0, 0, 0}, {8, 0, 0, 0}}, {{8, 3, 0, 0}, {8, 10, 0, 0}}, 3,
       {{0, 0, 0, 0}, {8, 0, 0, 0}, {8, 3, 0, 0}, {8, 10, 0, 0}}},
      {"the two extensions cross",
       {{0, 0, 0, 0}, {8, 0, 0, 0}}, {{10, 2, 0, 0}, {10, 10, 0, 0}}, 5,
       {{0, 0, 0, 0}, {8, 0, 0, 0}, {10, 0, 0, 0}, {10, 2, 0, 0}, {10, 10, 0, 0}}},
  };
  for (const Case &c : cases) {
    TestPLine A(c.a), B(c.b), out;
    EXPECT_EQ(JoinsPLinesWithFillet(&out, &A, &B, c.extension, 0.1), 1) << c.name;
    EXPECT_TRUE(SameRows(out.Rows(), c.expected)) << c.name;
  }
}

TEST(JoinTest, ArcsCrossingNearBsStartAreTrimmedAtTheCrossing) {
  // A dips below the x axis on an anticlockwise arc; B rises across it on a clockwise arc.
  TestPLine A({{0, 0, 0, 0.3}, {10, 0, 0, 0}});
  TestPLine B({{8, -4, 0, -0.2}, {8.5, 6, 0, 0}});
  TestPLine out;
  ASSERT_EQ(JoinsPLinesWithFillet(&out, &A, &B, 1.0, 0.1), 1);
  ASSERT_EQ(out.Vertexes(), 3);
  const sPLineVertex *first = out.At(0), *X = out.At(1);
  EXPECT_TRUE(Near2D(first->Point, 0, 0));
  EXPECT_TRUE(Near2D(out.At(2)->Point, 8.5, 6));
  const sPLineVertex *a = A.At(0), *b = B.At(0);
  EXPECT_TRUE(PointLiesOnBulgeCircle(&a->Point, &a->Next->Point, a->Bulge, &X->Point));
  EXPECT_TRUE(PointLiesOnBulgeCircle(&b->Point, &b->Next->Point, b->Bulge, &X->Point));
  // Both pieces are the trimmed arcs: their mid points lie on the arcs they come from.
  sPoint s, mid, e;
  ASSERT_TRUE(ThreePointArcFromBulgeVertex(first, &s, &mid, &e));
  EXPECT_TRUE(PointLiesOnBulgeArc(&a->Point, &a->Next->Point, a->Bulge, &mid));
  ASSERT_TRUE(ThreePointArcFromBulgeVertex(X, &s, &mid, &e));
  EXPECT_TRUE(PointLiesOnBulgeArc(&b->Point, &b->Next->Point, b->Bulge, &mid));
  EXPECT_GT(first->Bulge, 0.0);
  EXPECT_LT(first->Bulge, 0.3);
  EXPECT_LT(X->Bulge, 0.0);
}

TEST(JoinTest, NearMissJoinsWhereAPassesBsOffset) {
  // A comes within half the tolerance of B without touching it; nothing earlier in the order applies.
  const double t = 0.2;
  TestPLine A({{2, 5, 0, 0}, {5, 0.5 * t, 0, 0}, {8, 5, 0, 0}});
  TestPLine B({{0, 0, 0, 0}, {10, 0, 0, 0}});
  sPoint X;
  bool onA = false, onB = false;
  ASSERT_EQ(FindsPLinesJoinPoint(&X, &onA, &onB, &A, &B, 1.0, t), 1);
  EXPECT_TRUE(onA && onB);
  // Where A's first segment crosses the offset line y = t.
  const double x = 2 + 3 * (5 - t) / (5 - 0.5 * t);
  EXPECT_TRUE(Near2D(X, x, t, 1e-9));
  TestPLine out;
  ASSERT_EQ(JoinsPLinesWithFillet(&out, &A, &B, 1.0, t), 1);
  EXPECT_TRUE(SameRows(out.Rows(), {{2, 5, 0, 0}, {x, t, 0, 0}, {10, 0, 0, 0}}, 1e-9));
}

TEST(JoinTest, OutputThatIsAnInputIsRefusedAndNothingChanges) {
  TestPLine A({{0, 0, 0, 0}, {5, 0, 0, 0}});
  TestPLine B({{5, 0, 0, 0}, {5, 5, 0, 0}});
  const uint32_t a = sPLineCRC(&A), b = sPLineCRC(&B);
  EXPECT_EQ(JoinsPLinesWithFillet(&A, &A, &B, 1, 0.1), 0);
  EXPECT_EQ(JoinsPLinesWithFillet(&B, &A, &B, 1, 0.1), 0);
  EXPECT_EQ(sPLineCRC(&A), a);
  EXPECT_EQ(sPLineCRC(&B), b);
  EXPECT_EQ(JoinsPLinesWithFillet(nullptr, &A, &B, 1, 0.1), 0);
}

TEST(JoinTest, NoJoinPointLeavesTheOutputEmpty) {
  TestPLine A({{0, 0, 0, 0}, {5, 0, 0, 0}});
  TestPLine B({{0, 50, 0, 0}, {5, 60, 0, 0}});
  TestPLine out({{1, 1, 0, 0}, {2, 2, 0, 0}});
  EXPECT_EQ(JoinsPLinesWithFillet(&out, &A, &B, 1, 0.1), 0);
  EXPECT_EQ(out.Vertexes(), 0);
}

TEST(JoinTest, EndExtensions) {
  // A quarter circle anticlockwise from (10, 0) to (0, 10): tangent +y at the start, -x at the end.
  TestPLine P({{10, 0, 0, std::tan(GEN_PI / 8)}, {0, 10, 0, 0}});
  TestPLine ext;
  ASSERT_EQ(MakesPLineEndExtension(&ext, &P, 3, true), 1);
  EXPECT_TRUE(SameRows(ext.Rows(), {{10, -3, 0, 0}, {10, 0, 0, 0}}));
  ASSERT_EQ(MakesPLineEndExtension(&ext, &P, 3, false), 1);
  EXPECT_TRUE(SameRows(ext.Rows(), {{0, 10, 0, 0}, {-3, 10, 0, 0}}));
  TestPLine single({{1, 1, 0, 0}});
  EXPECT_EQ(MakesPLineEndExtension(&ext, &single, 3, false), 0);
  EXPECT_EQ(MakesPLineEndExtension(&ext, nullptr, 3, false), 0);
}

TEST(JoinTest, NearestSegmentToPoint) {
  TestPLine P({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}});
  struct Case {
    const char *name;
    sPoint q;
    int segment;  // -1: none
    sPoint nearest;
  };
  const Case cases[] = {
      {"first vertex within the tolerance", Pt(0.05, 0.05), 0, Pt(0, 0)},
      {"last vertex within the tolerance: its predecessor", Pt(10.05, 9.95), 1, Pt(10, 10)},
      {"foot on the first segment", Pt(4, -3), 0, Pt(4, 0)},
      {"foot on the second segment", Pt(13, 6), 1, Pt(10, 6)},
      {"beyond both ends of every segment", Pt(-5, -5), -1, Pt(0, 0)},
  };
  for (const Case &c : cases) {
    sPoint nearest{0, 0, 0};
    double d = -1;
    const sPLineVertex *s = NearestsPLineSegmentToPoint(&P, &c.q, 0.1, &nearest, &d);
    if (c.segment < 0) {
      EXPECT_EQ(s, nullptr) << c.name;
      continue;
    }
    EXPECT_EQ(s, P.At(c.segment)) << c.name;
    EXPECT_TRUE(Near2D(nearest, c.nearest.x, c.nearest.y)) << c.name;
    EXPECT_NEAR(d, Distance2D(&nearest, &c.q), 1e-12) << c.name;
  }
}

TEST(JoinTest, EndAndSegmentAccessors) {
  TestPLine empty, single({{1, 2, 3, 0}}), P({{0, 0, 0, 0.5}, {4, 0, 0, 0}, {4, 4, 0, 0}});
  sPoint p{9, 9, 9};
  EXPECT_EQ(GetsPLineFirstPoint(&empty, &p), 0);
  EXPECT_EQ(GetsPLineFirstPoint(&single, &p), 0);
  EXPECT_TRUE(Near3D(p, 1, 2, 3)) << "the lone point is still given";
  EXPECT_EQ(GetsPLineLastPoint(&single, &p), 0);
  EXPECT_EQ(GetsPLineFirstPoint(&P, &p), 1);
  EXPECT_TRUE(Near2D(p, 0, 0));
  EXPECT_EQ(GetsPLineLastPoint(&P, &p), 1);
  EXPECT_TRUE(Near2D(p, 4, 4));

  EXPECT_TRUE(GetsPLineVertexPointByIndex(&p, &P, 1));
  EXPECT_TRUE(Near2D(p, 4, 0));
  EXPECT_FALSE(GetsPLineVertexPointByIndex(&p, &P, 3));
  EXPECT_FALSE(GetsPLineVertexPointByIndex(&p, &P, -1));

  sPoint s, e;
  double b = 7;
  EXPECT_FALSE(GetsPLineFirstSegment(&single, &s, &e, &b));
  ASSERT_TRUE(GetsPLineFirstSegment(&P, &s, &e, &b));
  EXPECT_TRUE(Near2D(s, 0, 0) && Near2D(e, 4, 0));
  EXPECT_EQ(b, 0.5);
  ASSERT_TRUE(GetsPLineLastSegment(&P, &s, &e, &b));
  EXPECT_TRUE(Near2D(s, 4, 0) && Near2D(e, 4, 4));
  EXPECT_EQ(b, 0.0);
}

}  // namespace
