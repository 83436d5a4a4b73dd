// Polylines built from arc chords, line steps, arc extensions and rectangles.
#include "dwg/DWG_PolylineEdit.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ConstructTest, ArcChordsAStepApart) {
  struct Case {
    sPoint direction, end;
    double endAngle;  // signed sweep from the start
  };
  const Case cases[] = {{Pt(0, 1), Pt(0, 10, 3), GEN_HALF_PI}, {Pt(0, -1), Pt(0, -10, 3), -GEN_HALF_PI}};
  for (const Case &c : cases) {
    const sPoint centre = Pt(0, 0), start = Pt(10, 0, 7);
    TestPLine out{{99, 99, 0, 0}};
    sPLineVertex *first = nullptr;
    ASSERT_TRUE(AddArcChordsTosPLine(&centre, &start, &c.end, &c.direction, 1.0, &out, 1e-6, false, &first));
    EXPECT_EQ(first, out.At(0));
    const int32_t n = out.Vertexes();
    EXPECT_EQ(n, 17);  // 16 chord points (arc length 15.7) and the end
    EXPECT_TRUE(Near3D(out.At(0)->Point, 10, 0, 0));
    EXPECT_TRUE(Near3D(out.GetLastVertex()->Point, c.end.x, c.end.y, 3, 0));
    const double chord = 2 * 10 * std::sin(0.05);
    for (int i = 0; i + 1 < n; ++i) {
      const sPLineVertex *v = out.At(i);
      EXPECT_NEAR(Distance2D(&v->Point, &centre), 10, 1e-9) << i;
      EXPECT_EQ(v->Bulge, 0);
      const double d = Distance2D(&v->Point, &v->Next->Point);
      if (i + 2 < n) EXPECT_NEAR(d, chord, 1e-9) << i;
      else EXPECT_LT(d, 1.0);
      // Every point turns the same way from the start.
      const double a = std::atan2(v->Point.y, v->Point.x);
      EXPECT_GE(a * c.endAngle, 0) << i;
    }
  }
}

TEST(ConstructTest, ArcChordsEdgeCases) {
  const sPoint centre = Pt(0, 0), start = Pt(10, 0), up = Pt(0, 1);
  const sPoint offCircle = Pt(0, 10.5);
  TestPLine out{{99, 99, 0, 0}};
  EXPECT_FALSE(AddArcChordsTosPLine(&centre, &start, &offCircle, &up, 1.0, &out, 0.1, false, nullptr));
  EXPECT_EQ(out.Vertexes(), 0);  // emptied first
  // An end off the circle by more than the step is never reached: the walk stops after one turn.
  EXPECT_FALSE(AddArcChordsTosPLine(&centre, &start, &offCircle, &up, 0.2, &out, 1.0, false, nullptr));
  // A step of no length would never arrive.
  const sPoint end = Pt(0, 10);
  EXPECT_FALSE(AddArcChordsTosPLine(&centre, &start, &end, &up, 0.0, &out, 1e-6, false, nullptr));
  // Appending keeps what is there; a chord point at the end gives way to the end itself.
  TestPLine kept{{-1, -1, 0, 0}};
  sPLineVertex *first = nullptr;
  const sPoint near = Pt(10 * std::cos(0.3), 10 * std::sin(0.3));
  ASSERT_TRUE(AddArcChordsTosPLine(&centre, &start, &near, &up, 1.0, &kept, 1e-6, true, &first));
  EXPECT_EQ(first, kept.At(1));
  EXPECT_EQ(kept.Vertexes(), 5);  // the old vertex, 0, 1, 2 and the end at arc length 3
  EXPECT_TRUE(Near2D(kept.GetLastVertex()->Point, near.x, near.y));
  EXPECT_GT(Distance2D(&kept.At(3)->Point, &near), 0.5);
  // The only chord point is the end itself: the handed-out first vertex is the end.
  TestPLine tiny;
  first = nullptr;
  ASSERT_TRUE(AddArcChordsTosPLine(&centre, &start, &start, &up, 1.0, &tiny, 1e-6, false, &first));
  EXPECT_EQ(tiny.Vertexes(), 1);
  EXPECT_EQ(first, tiny.At(0));
}

TEST(ConstructTest, LineSteps) {
  const sPoint from = Pt(0, 0, 2), to = Pt(10, 0, 5);
  TestPLine out;
  EXPECT_TRUE(AddLineStepPointsTosPLine(&from, &to, 3, &out, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 0, 2, 0}, {3, 0, 2, 0}, {6, 0, 2, 0}, {9, 0, 2, 0}, {10, 0, 5, 0}}));
  EXPECT_TRUE(AddLineStepPointsTosPLine(&from, &to, 5, &out, false));  // no repeated end
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 0, 2, 0}, {5, 0, 2, 0}, {10, 0, 5, 0}}));
  EXPECT_TRUE(AddLineStepPointsTosPLine(&from, &to, 10, &out, true));
  EXPECT_EQ(out.Vertexes(), 5);
  EXPECT_FALSE(AddLineStepPointsTosPLine(&from, &to, 11, &out, false));
  EXPECT_EQ(out.Vertexes(), 0);
  EXPECT_FALSE(AddLineStepPointsTosPLine(&from, &to, 0, &out, false));
  EXPECT_FALSE(AddLineStepPointsTosPLine(&from, &to, 3, nullptr, false));
  const sPoint diagonal = Pt(3, 4);
  EXPECT_TRUE(AddLineStepPointsTosPLine(&from, &diagonal, 2, &out, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, 0, 2, 0}, {1.2, 1.6, 2, 0}, {2.4, 3.2, 2, 0}, {3, 4, 0, 0}}));
}

TEST(ConstructTest, ExtendsAnEndAlongAnArcInItsSense) {
  const sPoint centre = Pt(0, 10), end = Pt(10, 10);
  // Arriving eastwards at (0, 0): anticlockwise about (0, 10), the short way to (10, 10).
  TestPLine east{{-5, 0, 0, 0}, {0, 0, 0, 0}};
  ASSERT_TRUE(ExtendsPLineEndAlongArc(&east, &end, &centre, 1.0));
  EXPECT_TRUE(Near2D(east.GetLastVertex()->Point, 10, 10));
  EXPECT_EQ(east.Vertexes(), 2 + 16);  // arc length 5 pi: 15 more chord points and the end
  for (const sPLineVertex *v = east.At(1); v; v = v->Next) {
    EXPECT_NEAR(Distance2D(&v->Point, &centre), 10, 1e-9);
    EXPECT_GE(v->Point.x, 0);
    if (v->Next) {
      EXPECT_LE(Distance2D(&v->Point, &v->Next->Point), 1.0 + 1e-12);
    }
  }
  // Arriving westwards: clockwise, round the far side.
  TestPLine west{{5, 0, 0, 0}, {0, 0, 0, 0}};
  ASSERT_TRUE(ExtendsPLineEndAlongArc(&west, &end, &centre, 1.0));
  EXPECT_TRUE(Near2D(west.GetLastVertex()->Point, 10, 10));
  EXPECT_LT(west.At(3)->Point.x, 0);
  EXPECT_GT(west.Vertexes(), 40);
  // The end off the circle, or no arriving segment.
  const sPoint off = Pt(12, 10);
  TestPLine p{{-5, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_FALSE(ExtendsPLineEndAlongArc(&p, &off, &centre, 1.0));
  TestPLine single{{0, 0, 0, 0}};
  EXPECT_FALSE(ExtendsPLineEndAlongArc(&single, &end, &centre, 1.0));
  EXPECT_EQ(p.Vertexes(), 2);
  EXPECT_EQ(single.Vertexes(), 1);
}

TEST(ConstructTest, RectangleOutline) {
  const sRect rect{Pt(0, 0), Pt(0, 0, 1), Pt(4, 0, 2), Pt(0, 3, 3), Pt(4, 3, 4)};
  sPLine out;
  ASSERT_TRUE(sPLineFromsRect(&rect, &out));
  EXPECT_TRUE(SameRows(RowsOf(out), {{0, 3, 3, 0}, {4, 3, 4, 0}, {4, 0, 2, 0}, {0, 0, 1, 0}, {0, 3, 3, 0}}));
  EXPECT_EQ(out.Closed, 1);
  EXPECT_EQ(out.GetFirstVertex()->Tag1, 0);
  EXPECT_EQ(out.GetFirstVertex()->UserPointer, nullptr);
  DropsPLineVertexList(&out);
  EXPECT_FALSE(sPLineFromsRect(&rect, nullptr));
  EXPECT_FALSE(sPLineFromsRect(nullptr, &out));
}

}  // namespace
