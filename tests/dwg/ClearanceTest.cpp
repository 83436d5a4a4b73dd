// Keeping one polyline at a clearance on one side of another. Without a drawing the unit length is 1
// drawing unit.
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineClearance.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Signed plan distance of p from the straight reference through a with direction (unit) d: positive on
// the left.
double LeftOf(const sPoint &a, const sPoint &d, const sPoint &p) { return d.x * (p.y - a.y) - d.y * (p.x - a.x); }

TEST(ClearanceTest, LineBesideAStraightReferenceIsPushedToTheRequiredSide) {
  struct Case {
    double y;          // the moved line's offset (negative: right of the reference)
    double distance, nearDistance;
    bool side;
    bool changed;
    double expectedY;
  } cases[] = {
      {-1, 2, 0, false, true, -2},   // 1 m right, kept 2 m right
      {-1, 2, 0, true, true, 2},     // 1 m right, taken across to 2 m left
      {-3, 2, 0, false, false, -3},  // already clear
      {-2, 2, 2, true, true, 2},     // wrong side at the distance, within twice the near distance
      {-2, 2, 1, true, false, -2},   // wrong side at the distance, not within twice the near distance
      {1.5, 2, 0, true, true, 2},    // on the left, pushed out on the left
      {0, 2, 0, false, true, -2},    // on the reference: out along the right normal
      {0, 2, 0, true, true, 2},      // on the reference: out along the left normal
      {0.5, 0, 1, false, true, 0},   // distance 0: within the near distance, onto the reference
      {0.5, 0, 0.25, false, false, 0.5},
  };
  for (const Case &c : cases) {
    TestPLine reference{{0, 0, 0, 0}, {50, 0, 0, 0}, {100, 0, 0, 0}};
    TestPLine moved{{10, c.y, 5, 0}, {40, c.y, 5, 0}, {90, c.y, 5, 0}};
    EXPECT_EQ(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, c.distance, c.nearDistance, c.side),
              c.changed)
        << c.y << " " << c.side;
    const double z = c.changed ? 0 : 5;  // pushed vertices lose their z
    EXPECT_TRUE(SameRows(moved.Rows(), {{10, c.expectedY, z, 0}, {40, c.expectedY, z, 0}, {90, c.expectedY, z, 0}}))
        << c.y << " " << c.side;
  }
}

TEST(ClearanceTest, VerticesOnASlantedReferenceGoOutAlongItsNormal) {
  // On a slanted reference the feet differ from the vertices by rounding only; the vertices still count
  // as lying on the reference and go out along its normal, not along the rounding error.
  const double a = 0.3;
  const sPoint d = Pt(std::cos(a), std::sin(a));
  TestPLine reference{{0, 0, 0, 0}, {200 * d.x, 200 * d.y, 0, 0}};
  TestPLine moved;
  for (int i = 1; i < 20; ++i) moved.Add(d.x * 10 * i, d.y * 10 * i, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, 2, 0, false));
  int i = 1;
  for (const sPLineVertex *v = moved.GetFirstVertex(); v; v = v->Next, ++i)
    EXPECT_TRUE(Near2D(v->Point, d.x * 10 * i + 2 * d.y, d.y * 10 * i - 2 * d.x)) << i;
}

TEST(ClearanceTest, InvalidArgumentsChangeNothing) {
  TestPLine reference{{0, 0, 0, 0}, {100, 0, 0, 0}};
  TestPLine moved{{10, -1, 0, 0}, {90, -1, 0, 0}};
  TestPLine single{{10, -1, 0, 0}};
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(nullptr, &moved, 2, 0, false));
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(&reference, nullptr, 2, 0, false));
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(&reference, &reference, 2, 0, false));
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(&reference, &single, 2, 0, false));
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(&single, &moved, 2, 0, false));
  EXPECT_TRUE(SameRows(moved.Rows(), {{10, -1, 0, 0}, {90, -1, 0, 0}}));
}

TEST(ClearanceTest, PushThatFoldsTheLineCutsItsLoop) {
  // A curl P1 -> P2 -> P3 -> P4 whose way back (P4 -> P5) crosses P1 -> P2. Pushing P1, whose next
  // segment but one runs against its own, raises the fold: the loop between the first and last pushed
  // vertices is cut at the crossing (P2 moves there, P3 and P4 go). No turn reaches 160 degrees, so the
  // reversal clean-up leaves the curl alone.
  auto curl = [](TestPLine &p) {
    for (const Row &r : std::initializer_list<Row>{
             {0, -1, 0, 0}, {20, -1, 0, 0}, {30, -6, 0, 0}, {26, -10, 0, 0}, {18, -7, 0, 0}, {40, -1.5, 0, 0},
             {60, -1, 0, 0}})
      p.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
  };
  TestPLine reference{{0, 0, 0, 0}, {100, 0, 0, 0}};
  TestPLine moved;
  curl(moved);
  TestPLine crossings;
  ASSERT_GT(Intersect2sPLines(&crossings, &moved, &moved, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  crossings.Drop();

  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, 2, 0, false));
  EXPECT_EQ(Intersect2sPLines(&crossings, &moved, &moved, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  // P1 -> P2 is y = -2 - 0.4 (x - 20) after the push; P4 -> P5 is y = -7 + 5 (x - 18) / 22.
  const double x = (13 + 90.0 / 22) / (0.4 + 5.0 / 22);
  EXPECT_TRUE(SameRows(moved.Rows(), {{0, -2, 0, 0}, {20, -2, 0, 0}, {x, -2 - 0.4 * (x - 20), 0, 0}, {40, -2, 0, 0},
                                      {60, -2, 0, 0}}));

  // The same curl, 20 further on, after a spike whose tip (10,-1) is the first vertex pushed: the
  // reversal clean-up drops the tip, which was remembered as the start of the changed range. The loop
  // search then starts at the polyline's start instead of refusing a range that no longer exists, and
  // the loop is still cut.
  TestPLine spiked;
  for (const Row &r : std::initializer_list<Row>{{0, -5, 0, 0}, {30, -5, 0, 0}, {10, -1, 0, 0}, {40, -1, 0, 0},
                                                 {50, -6, 0, 0}, {46, -10, 0, 0}, {38, -7, 0, 0}, {60, -1.5, 0, 0},
                                                 {80, -1, 0, 0}})
    spiked.Add(r.x, r.y, r.z, r.bulge, 0, 0, nullptr);
  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &spiked, 2, 0, false));
  EXPECT_EQ(Intersect2sPLines(&crossings, &spiked, &spiked, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0);
  EXPECT_TRUE(SameRows(spiked.Rows(), {{0, -5, 0, 0}, {30, -5, 0, 0}, {40, -2, 0, 0}, {x + 20, -2 - 0.4 * (x - 20), 0, 0},
                                       {60, -2, 0, 0}, {80, -2, 0, 0}}));

  // Nothing within 0.5: nothing moves, the curl stays.
  TestPLine untouched;
  curl(untouched);
  EXPECT_FALSE(SetPolylineMinDistanceToOtherPolyline(&reference, &untouched, 0.5, 0, false));
  EXPECT_EQ(untouched.Vertexes(), 7);
}

TEST(ClearanceTest, VertexEndingAnArcKeepsItsPlace) {
  TestPLine reference{{0, 0, 0, 0}, {100, 0, 0, 0}};
  // The arc from (40,-1) to (60,-1) bulges away from the reference; (60,-1) ends it and stays.
  TestPLine moved{{10, -1, 0, 0}, {40, -1, 0, 0.2}, {60, -1, 0, 0}, {90, -1, 0, 0}};
  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, 2, 0, false));
  EXPECT_TRUE(SameRows(moved.Rows(), {{10, -2, 0, 0}, {40, -2, 0, 0.2}, {60, -1, 0, 0}, {90, -2, 0, 0}}));
}

TEST(ClearanceTest, VertexPastTheReferenceEndIsPushedFromItsExtension) {
  TestPLine reference{{0, 0, 0, 0}, {100, 0, 0, 0}};
  TestPLine moved{{90, -1, 0, 0}, {105, -1, 0, 0}};
  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, 2, 0, false));
  EXPECT_TRUE(SameRows(moved.Rows(), {{90, -2, 0, 0}, {105, -2, 0, 0}}));
}

TEST(ClearanceTest, VertexOutsideACornerIsPushedFromTheCornerVertex) {
  // The reference turns left by 26.6 degrees at (50,0). (52,-8) has no foot on either segment, so the
  // second pass pushes it 10 away from the corner vertex, along the line from the corner to it.
  TestPLine reference{{0, 0, 0, 0}, {50, 0, 0, 0}, {100, 25, 0, 0}};
  TestPLine moved{{30, -20, 0, 0}, {52, -8, 0, 0}, {80, -20, 0, 0}};
  EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, 10, 0, false));
  const double s = 10 / std::sqrt(68.0);
  EXPECT_TRUE(SameRows(moved.Rows(), {{30, -20, 0, 0}, {50 + 2 * s, -8 * s, 0, 0}, {80, -20, 0, 0}}));
}

TEST(ClearanceTest, StraightFixturesKeepTheDistanceOnTheRequiredSide) {
  // Property: on a straight reference (straight in plan, several vertices), every vertex of a moved
  // polyline running the same way, on the required side or less than the distance on the wrong one,
  // ends at least the distance away on the required side.
  std::mt19937 random(17);
  std::uniform_real_distribution<double> offset(-5.5, 5.5), angle(-0.6, 0.6), step(0.5, 4.0), unit(0.0, 1.0);
  for (int trial = 0; trial < 200; ++trial) {
    const double a = angle(random);
    const sPoint d = Pt(std::cos(a), std::sin(a));
    const sPoint origin = Pt(offset(random) * 10, offset(random) * 10);
    TestPLine reference;
    const int referenceVertices = 2 + trial % 70;
    for (int i = 0; i < referenceVertices; ++i) {
      const double t = 200.0 * i / (referenceVertices - 1);
      reference.Add(origin.x + d.x * t, origin.y + d.y * t, 1, 0, 0, 0, nullptr);
    }
    const double distance = 1 + (trial % 4) * 0.5;
    const double nearDistance = 3;
    const bool side = trial % 2 == 1;
    const double required = side ? 1.0 : -1.0;  // the sign of the left offset on the required side
    TestPLine moved;
    for (double t = 5 + step(random); t < 195; t += step(random)) {
      double o = unit(random) < 0.5 ? required * 5.5 * unit(random) : -required * 0.999 * distance * unit(random);
      if (trial % 7 == 0) o = 0.0;
      moved.Add(origin.x + d.x * t - d.y * o, origin.y + d.y * t + d.x * o, 2, 0, 0, 0, nullptr);
    }
    SetPolylineMinDistanceToOtherPolyline(&reference, &moved, distance, nearDistance, side);
    for (const sPLineVertex *v = moved.GetFirstVertex(); v; v = v->Next) {
      const double left = LeftOf(origin, d, v->Point);
      if (side) EXPECT_GE(left, distance - 1e-9) << trial;
      else EXPECT_LE(left, -distance + 1e-9) << trial;
    }
  }
}

TEST(ClearanceTest, SectionBoxesGrowAndOverlapWhenTouching) {
  sPLineSectionBox a, b;
  a.Min = Pt(0, 0);
  a.Max = Pt(1, 1);
  b.Min = Pt(2, 0);
  b.Max = Pt(3, 1);
  EXPECT_FALSE(SectionBoxesOverlap(a, b));
  GrowsPLineSectionBoxes(&a, 1, 0.5);
  EXPECT_TRUE(Near2D(a.Min, -0.5, -0.5));
  EXPECT_TRUE(Near2D(a.Max, 1.5, 1.5));
  EXPECT_FALSE(SectionBoxesOverlap(a, b));
  GrowsPLineSectionBoxes(&b, 1, 0.5);
  EXPECT_TRUE(SectionBoxesOverlap(a, b));  // 1.5 meets 1.5
  EXPECT_TRUE(SectionBoxesOverlap(b, a));
}

TEST(ClearanceTest, SectionsAreQuartersBelowFiftyVerticesAndAtMostTwentySix) {
  struct Case {
    int vertices, sections, firstLast;
  } cases[] = {
      {2, 1, 1}, {5, 1, 4}, {7, 3, 2}, {8, 4, 2}, {49, 4, 12}, {50, 25, 2}, {59, 26, 2}, {60, 20, 3}, {100, 25, 4}, {1000, 24, 42},
  };
  for (const Case &c : cases) {
    TestPLine p;
    for (int i = 0; i < c.vertices; ++i) p.Add(i, i % 2, 0, 0, 0, 0, nullptr);
    sPLineSectionBox boxes[kClearanceSectionBoxCount];
    ASSERT_EQ(BuildsPLineClearanceSectionBoxes(&p, boxes), c.sections) << c.vertices;
    EXPECT_EQ(boxes[0].First, p.At(0));
    EXPECT_EQ(boxes[0].Last, p.At(c.firstLast)) << c.vertices;
    EXPECT_EQ(boxes[c.sections - 1].Last, p.GetLastVertex());
    for (int k = 1; k < c.sections; ++k) EXPECT_EQ(boxes[k].First, boxes[k - 1].Last);
    // 59 vertices in runs of 2 would need 29: the 26th takes vertices 50 to 58.
    if (c.vertices == 59) {
      EXPECT_EQ(boxes[25].First, p.At(50));
    }
  }
}

TEST(ClearanceTest, ProjectionAlongDirectionTakesOnlyFeetRunningTheSameWay) {
  // A hairpin: the point lies between the two legs; only the leg running along the direction counts.
  TestPLine p{{0, 0, 0, 0}, {100, 0, 0, 0}, {100, 10, 0, 0}, {0, 10, 0, 0}};
  const sPoint point = Pt(50, 7);
  const sPoint east = Pt(1, 0), west = Pt(-1, 0);
  sPoint foot;
  sPLineVertex *segment = nullptr;
  ASSERT_TRUE(ProjectPointOntosPLineAlongDirection(&point, &p, nullptr, nullptr, &east, 1.0, &foot, &segment, false,
                                                   false));
  EXPECT_TRUE(Near2D(foot, 50, 0));
  EXPECT_EQ(segment, p.At(0));
  ASSERT_TRUE(ProjectPointOntosPLineAlongDirection(&point, &p, nullptr, nullptr, &west, 1.0, &foot, &segment, false,
                                                   false));
  EXPECT_TRUE(Near2D(foot, 50, 10));
  EXPECT_EQ(segment, p.At(2));
  // Without a direction the nearest foot wins; firstFound takes the first met.
  ASSERT_TRUE(ProjectPointOntosPLineAlongDirection(&point, &p, nullptr, nullptr, nullptr, 1.0, &foot, &segment, false,
                                                   false));
  EXPECT_TRUE(Near2D(foot, 50, 10));
  ASSERT_TRUE(ProjectPointOntosPLineAlongDirection(&point, &p, nullptr, nullptr, nullptr, 1.0, &foot, &segment, true,
                                                   false));
  EXPECT_TRUE(Near2D(foot, 50, 0));
}

TEST(ClearanceTest, ProjectionPastAnEndUsesTheExtensionOnlyWhenAsked) {
  TestPLine p{{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}};
  const sPoint east = Pt(1, 0);
  struct Case {
    sPoint point;
    bool extend, givenRange;
    bool found;
    double footX;
    int segment;
  } cases[] = {
      {Pt(35, -3), true, true, true, 35, 1},    // past the last vertex: along the last segment
      {Pt(-7, 2), true, true, true, -7, 0},     // before the first: back along the first segment
      {Pt(35, -3), false, true, false, 0, 0},   // not asked
      {Pt(35, -3), true, false, false, 0, 0},   // asked, but no range given
      {Pt(20.5, -3), true, true, true, 20.5, 1},  // within the unit length of the end: on the segment
  };
  for (const Case &c : cases) {
    sPoint foot{};
    sPLineVertex *segment = nullptr;
    sPLineVertex *first = c.givenRange ? p.At(0) : nullptr;
    sPLineVertex *last = c.givenRange ? p.At(2) : nullptr;
    EXPECT_EQ(ProjectPointOntosPLineAlongDirection(&c.point, &p, first, last, &east, 1.0, &foot, &segment, false,
                                                   c.extend),
              c.found)
        << c.point.x;
    if (c.found) {
      EXPECT_TRUE(Near2D(foot, c.footX, 0)) << c.point.x;
      EXPECT_EQ(segment, p.At(c.segment)) << c.point.x;
    }
  }
  // Ends 1 drawing unit apart or less are not extended.
  TestPLine shortLine{{0, 0, 0, 0}, {1, 0, 0, 0}};
  const sPoint far = Pt(5, -1);
  EXPECT_FALSE(ProjectPointOntosPLineAlongDirection(&far, &shortLine, shortLine.At(0), shortLine.At(1), &east, 1.0,
                                                    nullptr, nullptr, false, true));
}

// The extension past an end reaches any point ahead of it, in every drawing unit: points 15 m and 150 m
// past the end of a 20 m reference drawn in metres, millimetres, feet and micrometres (the unit length
// 1 m in each) have their feet on the end's tangent line; ends 1 m apart are not extended in any unit.
TEST(ClearanceTest, ProjectionPastAnEndIsTheSameInEveryUnit) {
  const sPoint east = Pt(1, 0);
  for (double unit : {1.0, 1000.0, 1 / 0.3048, 1e6}) {
    SCOPED_TRACE(unit);
    TestPLine p{{0, 0, 0, 0}, {10 * unit, 0, 0, 0}, {20 * unit, 0, 0, 0}};
    for (double along : {35.0, 170.0}) {
      const sPoint point = Pt(along * unit, -3 * unit);
      sPoint foot{};
      sPLineVertex *segment = nullptr;
      ASSERT_TRUE(ProjectPointOntosPLineAlongDirection(&point, &p, p.At(0), p.At(2), &east, unit, &foot, &segment,
                                                       false, true))
          << along;
      EXPECT_TRUE(Near2D(foot, along * unit, 0, 1e-9 * along * unit)) << along;
      EXPECT_EQ(segment, p.At(1)) << along;
    }
    TestPLine shortLine{{0, 0, 0, 0}, {unit, 0, 0, 0}};
    const sPoint far = Pt(5 * unit, -unit);
    EXPECT_FALSE(ProjectPointOntosPLineAlongDirection(&far, &shortLine, shortLine.At(0), shortLine.At(1), &east, unit,
                                                      nullptr, nullptr, false, true));
  }
}

}  // namespace
