// Offsets of closed outlines made as rings: the same result whatever vertex the outline starts at
// (corners, arc joins and loop cuts at the closing vertex made like any other), checked against the
// exact geometry of tests/dwg/OffsetReference.h, for the constant and the variable offset alike. Sides
// are named: a positive distance offsets to the RIGHT of travel, outward round an anticlockwise outline.
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "tests/dwg/OffsetReference.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using offsetref::IsOffsetOf;

TestPLine *MakePLine(TestPLine *pl, const std::vector<Row> &rows, bool closed) {
  for (const Row &r : rows) pl->Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
  pl->Closed = closed ? 1 : 0;
  return pl;
}

// The rows started at vertex `start` (each bulge stays with its vertex, so the outline is the same).
std::vector<Row> StartedAt(const std::vector<Row> &rows, size_t start) {
  std::vector<Row> rotated(rows.begin() + long(start), rows.end());
  rotated.insert(rotated.end(), rows.begin(), rows.begin() + long(start));
  return rotated;
}

// Whether the two offsets have the same vertices (point and bulge), in any order.
::testing::AssertionResult SameVertexSet(const std::vector<Row> &a, const std::vector<Row> &b, double tolerance) {
  if (a.size() != b.size()) return ::testing::AssertionFailure() << a.size() << " vertices against " << b.size();
  std::vector<bool> used(b.size(), false);
  for (const Row &p : a) {
    bool found = false;
    for (size_t i = 0; i < b.size() && !found; ++i) {
      found = !used[i] && std::fabs(p.x - b[i].x) <= tolerance && std::fabs(p.y - b[i].y) <= tolerance &&
              std::fabs(p.bulge - b[i].bulge) <= tolerance;
      if (found) used[i] = true;
    }
    if (!found)
      return ::testing::AssertionFailure() << "(" << p.x << ", " << p.y << ", bulge " << p.bulge << ") is not in both";
  }
  return ::testing::AssertionSuccess();
}

const double kHalf = 1.0;  // bulge of a half circle

// The outlines of the rotation table, all anticlockwise.
struct Outline {
  const char *name;
  std::vector<Row> rows;
  std::vector<double> distances;
};

std::vector<Row> Star(int points, double outer, double inner) {
  std::vector<Row> rows;
  const double bulges[3] = {0.15, -0.1, 0.0};
  for (int i = 0; i < 2 * points; ++i) {
    const double a = offsetref::kPi * i / points, r = i % 2 ? inner : outer;
    rows.push_back(Row{r * std::cos(a), r * std::sin(a), 0, bulges[i % 3]});
  }
  return rows;
}

std::vector<Outline> Outlines() {
  return {
      // A half disc of radius 5 on the x axis: the arc and the straight closing segment meet at corners.
      {"D", {{5, 0, 0, kHalf}, {-5, 0, 0, 0}}, {1, -1, 2.5}},
      // A rectangle with a half-circle bump of radius 1.5 below its bottom: offset inward by 1 the bottom
      // line misses the bump's offset circle and an arc join about (10, 0) leads to it.
      {"outline with an arc join",
       {{0, 0, 0, 0}, {10, 0, 0, kHalf}, {13, 0, 0, 0}, {13, 10, 0, 0}, {0, 10, 0, 0}},
       {-1, 1, 0.5}},
      // A square with a notch 1 wide and 3 deep in its bottom: outward by 1 the notch's offset folds and
      // its loop is cut, inward the notch widens.
      {"notched square",
       {{0, 0, 0, 0}, {4, 0, 0, 0}, {4, 3, 0, 0}, {5, 3, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0},
        {0, 10, 0, 0}},
       {1, -1, 0.75}},
      // Seven points, radii 30 and 15, edges bulged out, in or straight in turn.
      {"star with arcs", Star(7, 30, 15), {1.5, -1.5}},
  };
}

TEST(OffsetRingTest, EveryStartVertexGivesTheSameOffset) {
  for (const Outline &outline : Outlines()) {
    for (double d : outline.distances) {
      SCOPED_TRACE(::testing::Message() << outline.name << ", distance " << d
                                        << (d > 0 ? " (right, outward)" : " (left, inward)"));
      std::vector<Row> reference;
      double referenceArea = 0;
      for (size_t start = 0; start < outline.rows.size(); ++start) {
        SCOPED_TRACE(::testing::Message() << "started at vertex " << start);
        const std::vector<Row> rows = StartedAt(outline.rows, start);
        TestPLine source, out;
        MakePLine(&source, rows, true);
        ASSERT_TRUE(CreateOffsetsPline(&out, &source, d, true, false, false));
        ASSERT_NE(out.Closed, 0);
        const std::vector<Row> got = out.Rows();
        EXPECT_TRUE(IsOffsetOf(rows, true, got, true, d));
        const double area = offsetref::Area(got);
        if (start == 0) {
          reference = got;
          referenceArea = area;
          continue;
        }
        EXPECT_NEAR(area, referenceArea, 1e-9 * std::fabs(referenceArea));
        EXPECT_TRUE(SameVertexSet(got, reference, 1e-9));
        // The variable offset with the same distance at every vertex walks the same ring.
        std::vector<sPlineVariableOffsetPoint> table;
        for (sPLineVertex *v = source.GetFirstVertex(); v; v = v->Next) table.push_back({v, d, 0.0, 0});
        TestPLine variable;
        ASSERT_TRUE(CreateVariableOffsetsPline(&variable, &source, table.data(), int32_t(table.size()), true, false));
        EXPECT_NE(variable.Closed, 0);
        EXPECT_NEAR(offsetref::Area(variable.Rows()), referenceArea, 1e-9 * std::fabs(referenceArea));
      }
    }
  }
}

// The half disc {(5,0) bulge 1, (-5,0)} offset outward by 1 starts at its arc, whose first vertex is a
// real corner: the first offset arc must start at that corner. The offset is the arc of radius 6 down
// to the line y = -1, meeting it at (+-sqrt 35, -1).
TEST(OffsetRingTest, FirstSegmentAnArcFromACorner) {
  TestPLine source({{5, 0, 0, kHalf}, {-5, 0, 0, 0}}, true);
  TestPLine out;
  ASSERT_TRUE(CreateOffsetsPline(&out, &source, 1, true, false, false));
  const double root35 = std::sqrt(35.0);
  EXPECT_NEAR(offsetref::Area(out.Rows()), 36 * offsetref::kPi - (36 * std::acos(1.0 / 6.0) - root35), 1e-9);
  EXPECT_TRUE(SameRows(out.Rows(), {{root35, -1, 0, 7 / root35}, {-root35, -1, 0, 0}}, 1e-9));
  EXPECT_TRUE(IsOffsetOf(source.Rows(), true, out.Rows(), true, 1));
}

// The outline with the bump, started at (13, 0) (the closing corner then needs the arc join) and at
// (10, 0) (the first segment is the bump), offset inward by 1: the same as started at (0, 0).
TEST(OffsetRingTest, ArcJoinAtTheClosingCorner) {
  const std::vector<Row> rows = {{0, 0, 0, 0}, {10, 0, 0, kHalf}, {13, 0, 0, 0}, {13, 10, 0, 0}, {0, 10, 0, 0}};
  TestPLine plain, out;
  MakePLine(&plain, rows, true);
  ASSERT_TRUE(CreateOffsetsPline(&out, &plain, -1, true, false, false));
  const double area = offsetref::Area(out.Rows());
  EXPECT_NEAR(area, 89.607, 5e-4);
  for (size_t start : {1, 2}) {
    TestPLine source, started;
    MakePLine(&source, StartedAt(rows, start), true);
    ASSERT_TRUE(CreateOffsetsPline(&started, &source, -1, true, false, false));
    EXPECT_NEAR(offsetref::Area(started.Rows()), area, 1e-9 * area) << "started at vertex " << start;
    EXPECT_TRUE(IsOffsetOf(source.Rows(), true, started.Rows(), true, -1)) << "started at vertex " << start;
  }
}

// The notched square started at (5, 3), so that the notch's bottom is the closing segment, offset
// outward by 1: the fold across the closing vertex is cut and the offset is the 12 x 12 square.
TEST(OffsetRingTest, FoldAcrossTheClosingVertexIsCut) {
  TestPLine source(
      {{5, 3, 0, 0}, {5, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 0}, {4, 3, 0, 0}},
      true);
  TestPLine out;
  ASSERT_TRUE(CreateOffsetsPline(&out, &source, 1, true, false, false));
  EXPECT_NEAR(offsetref::Area(out.Rows()), 144, 1e-9);
  EXPECT_TRUE(IsOffsetOf(source.Rows(), true, out.Rows(), true, 1));
  // The walls' offsets cross where the right one starts, (5, -1): the cut leaves that vertex on the
  // bottom line, not a second one on top of it.
  EXPECT_TRUE(SameRows(out.Rows(), {{-1, -1, 0, 0}, {5, -1, 0, 0}, {11, -1, 0, 0}, {11, 11, 0, 0}, {-1, 11, 0, 0}}));
  // Without loop removal the fold stays, the slot with it.
  TestPLine folded;
  ASSERT_TRUE(CreateOffsetsPline(&folded, &source, 1, false, false, false));
  EXPECT_GT(std::fabs(offsetref::Area(folded.Rows()) - 144), 1);
}

// A table covering only part of a closed square offsets that part as an open section: vertices 1..2 of
// the square 0..10, travelled up its right side, offset right (outward) by 1.
TEST(OffsetRingTest, VariableTableOverPartOfAClosedSourceIsAnOpenSection) {
  TestPLine square({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 10, 0, 0}}, true);
  sPlineVariableOffsetPoint part[] = {{square.At(1), 1, 0, 0}, {square.At(2), 1, 0, 0}};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &square, part, 2, true, false));
  EXPECT_EQ(out.Closed, 0);
  EXPECT_TRUE(SameRows(out.Rows(), {{11, 0, 0, 0}, {11, 10, 0, 0}}));
  // From the first to the last vertex the table covers the ring: a closed offset, corners everywhere,
  // the distance changing along the closing segment from 2 at (0, 10) to 1 at (0, 0).
  sPlineVariableOffsetPoint whole[] = {{square.At(0), 1, 0, 0}, {square.At(3), 2, 0, 0}};
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &square, whole, 2, true, false));
  EXPECT_NE(out.Closed, 0);
  ASSERT_EQ(out.Vertexes(), 4);
  EXPECT_TRUE(Near2D(out.At(0)->Point, -1, -1, 1e-9));
  EXPECT_TRUE(Near2D(out.At(3)->Point, -2, 12, 1e-9));
}

// The last table vertex lies within 0.0001 of the source vertex before it: the walk ends there, at its
// own offset, instead of running on past it with offset 0.
TEST(OffsetRingTest, VariableWalkEndsAtALastTableVertexNextToItsPredecessor) {
  TestPLine source({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {10, 10.00005, 0, 0}, {20, 20, 0, 0}});
  sPlineVariableOffsetPoint table[] = {{source.At(0), 1, 0, 0}, {source.At(3), 1, 0, 0}};
  TestPLine out;
  ASSERT_TRUE(CreateVariableOffsetsPline(&out, &source, table, 2, true, false));
  EXPECT_TRUE(SameRows(out.Rows(), {{0, -1, 0, 0}, {11, -1, 0, 0}, {11, 10.00005, 0, 0}}, 1e-9));
}

}  // namespace
