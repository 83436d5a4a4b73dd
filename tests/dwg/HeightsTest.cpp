// Heights of polyline vertices and the vector constructions of vertical arcs.
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineWalks.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

TEST(HeightsTest, MostFrequentAndCommonValues) {
  struct Case {
    std::vector<double> values;
    double expected;
  };
  const Case cases[] = {{{1, 2, 2, 3}, 2}, {{1, 2, 3}, 1}, {{4}, 4}, {{3, 1, 1, 3, 3}, 3}, {{7, 5, 5, 7}, 7}};
  for (const Case &c : cases)
    EXPECT_EQ(MostFrequentValue(c.values.data(), static_cast<int32_t>(c.values.size())), c.expected) << c.values[0];
  const double one = 9;
  EXPECT_EQ(MostFrequentValue(&one, 0), 9);
  EXPECT_EQ(MostFrequentValue(nullptr, 3), 0);

  TestPLine pl{{0, 0, 5, 0}, {1, 0, 5, 0}, {2, 0, 7, 0}};
  EXPECT_TRUE(SetsPLineZToCommonValue(&pl));
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 5, 0}, {1, 0, 5, 0}, {2, 0, 5, 0}}));
  // Only the first ten vertices vote.
  TestPLine many;
  for (int i = 0; i < 10; ++i) many.Add(i, 0, 1, 0, 0, nullptr);
  for (int i = 10; i < 30; ++i) many.Add(i, 0, 2, 0, 0, nullptr);
  EXPECT_TRUE(SetsPLineZToCommonValue(&many));
  EXPECT_EQ(many.GetLastVertex()->Point.z, 1);
  EXPECT_TRUE(SetsPLineZ(&many, -3));
  EXPECT_EQ(many.At(17)->Point.z, -3);
  EXPECT_FALSE(SetsPLineZ(nullptr, 1));
  EXPECT_FALSE(SetsPLineZToCommonValue(nullptr));
}

TEST(HeightsTest, InterpolatesByStation) {
  TestPLine pl{{0, 0, 0, 0}, {3, 0, 9, 0}, {7, 0, 9, 0}, {7, 3, 9, 0}, {10, 3, 13, 0}};
  EXPECT_TRUE(InterpolatesPLineZBetweenVertices(&pl, nullptr, nullptr));
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {3, 0, 3, 0}, {7, 0, 7, 0}, {7, 3, 10, 0}, {10, 3, 13, 0}}));
  pl.At(2)->Point.z = 0;
  EXPECT_TRUE(InterpolatesPLineZBetweenVertices(&pl, pl.At(1), pl.At(3)));
  EXPECT_NEAR(pl.At(2)->Point.z, 7, 1e-12);
  // a after b: false, nothing changes.
  const std::vector<Row> before = pl.Rows();
  EXPECT_FALSE(InterpolatesPLineZBetweenVertices(&pl, pl.At(3), pl.At(1)));
  EXPECT_FALSE(InterpolatesPLineZBetweenVertices(&pl, pl.At(2), pl.At(2)));
  TestPLine other{{0, 0, 0, 0}, {1, 0, 0, 0}};
  EXPECT_FALSE(InterpolatesPLineZBetweenVertices(&pl, other.At(0), pl.At(1)));
  EXPECT_EQ(pl.Rows().size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(pl.Rows()[i].z, before[i].z) << i;
  // Two vertices at one station: no length to spread the rise over.
  TestPLine flat{{0, 0, 1, 0}, {0, 0, 5, 0}, {4, 0, 2, 0}};
  EXPECT_FALSE(InterpolatesPLineZBetweenVertices(&flat, flat.At(0), flat.At(1)));
  EXPECT_TRUE(SameRows(flat.Rows(), {{0, 0, 1, 0}, {0, 0, 5, 0}, {4, 0, 2, 0}}));
}

TEST(HeightsTest, AlignsASectionToAReference) {
  TestPLine reference{{0, 0, 1, 0}, {5, 0, 2, 0}, {10, 0, 3, 0}, {15, 0, 4, 0}};
  TestPLine pl{{0, 0, 0, 0}, {5, 0, 0, 0}, {7, 0.1, 0, 0}, {10, 0, 0, 0}, {15, 0, 0, 0}};
  sPLineVertex *a = pl.At(0), *b = pl.At(3);
  EXPECT_TRUE(AlignsPLineSectionToReference(&reference, &pl, 1e-3, &a, &b, nullptr, nullptr));
  // In lockstep for the first two, then the nearest reference vertex within the section.
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 1, 0}, {5, 0, 2, 0}, {7, 0.1, 2, 0}, {10, 0, 3, 0}, {15, 0, 0, 0}}));
  // Ends made at points: new vertices with the reference's heights.
  TestPLine q{{0, 1, 0, 0}, {15, 1, 0, 0}};
  sPLineVertex *qa = nullptr, *qb = nullptr;
  const sPoint pa = Pt(4.9, 3), pb = Pt(10.1, -3);
  EXPECT_TRUE(AlignsPLineSectionToReference(&reference, &q, 1e-3, &qa, &qb, &pa, &pb));
  EXPECT_TRUE(SameRows(q.Rows(), {{0, 1, 0, 0}, {4.9, 1, 2, 0}, {10.1, 1, 3, 0}, {15, 1, 0, 0}}));
  sPLineVertex *none = nullptr;
  EXPECT_FALSE(AlignsPLineSectionToReference(&reference, &q, 1e-3, &none, &qb, nullptr, nullptr));
}

TEST(HeightsTest, ProjectsVerticesOntoAGradeAndASphere) {
  // Grade line (0, 0, 0) -> (10, 0, 5); beyond it a sphere of radius 100 about (10, 0, -95).
  const sPoint lineStart = Pt(0, 0, 0), gradeStart = Pt(0, 0, 0), gradeEnd = Pt(10, 0, 5);
  const sPoint sphere = Pt(10, 0, -95), north = Pt(0, 1), east = Pt(1, 0);
  TestPLine pl{{2, -5, 0, 0}, {10, -5, 0, 0}, {12, -5, 0, 0}, {14, -5, 0, 0}};
  EXPECT_TRUE(IntersectsPLineVerticesAlongDirection(&pl, pl.At(0), pl.At(3), &lineStart, &gradeStart, &gradeEnd,
                                                    100, &sphere, &north));
  EXPECT_NEAR(pl.At(0)->Point.z, 1, 1e-12);
  EXPECT_NEAR(pl.At(1)->Point.z, 5, 1e-12);
  EXPECT_NEAR(pl.At(2)->Point.z, -95 + std::sqrt(10000 - 4), 1e-9);
  EXPECT_NEAR(pl.At(3)->Point.z, -95 + std::sqrt(10000 - 16), 1e-9);
  // The same figure turned to run due north: the grade shares its rise by plan length, not by x.
  const sPoint northStart = Pt(0, 0, 0), northEnd = Pt(0, 10, 5), northSphere = Pt(0, 10, -95), west = Pt(-1, 0);
  TestPLine up{{5, 2, 0, 0}, {5, 10, 0, 0}, {5, 12, 0, 0}};
  EXPECT_TRUE(IntersectsPLineVerticesAlongDirection(&up, up.At(0), up.At(2), &northStart, &northStart, &northEnd, 100,
                                                    &northSphere, &west));
  EXPECT_NEAR(up.At(0)->Point.z, 1, 1e-12);
  EXPECT_NEAR(up.At(1)->Point.z, 5, 1e-12);
  EXPECT_NEAR(up.At(2)->Point.z, -95 + std::sqrt(10000 - 4), 1e-9);
  // Rays parallel to the grade line leave every vertex.
  TestPLine flat{{2, -5, 7, 0}};
  EXPECT_FALSE(IntersectsPLineVerticesAlongDirection(&flat, flat.At(0), flat.At(0), &lineStart, &gradeStart,
                                                     &gradeEnd, 100, &sphere, &east));
  EXPECT_EQ(flat.At(0)->Point.z, 7);
  EXPECT_FALSE(IntersectsPLineVerticesAlongDirection(&flat, pl.At(0), flat.At(0), &lineStart, &gradeStart, &gradeEnd,
                                                     100, &sphere, &north));
}

TEST(HeightsTest, SphereAndVerticalRotation) {
  const sPoint centre = Pt(0, 0, 0), point = Pt(3, 0, 99), above = Pt(3, 0, 10), outside = Pt(6, 0);
  sPoint out;
  EXPECT_TRUE(PointOnSphereNearer(&point, &centre, 5, &above, &out));
  EXPECT_TRUE(Near3D(out, 3, 0, 4));
  EXPECT_TRUE(PointOnSphereNearer(&point, &centre, 5, nullptr, &out));
  EXPECT_TRUE(Near3D(out, 3, 0, -4));
  const sPoint level = Pt(3, 0, 0);
  EXPECT_TRUE(PointOnSphereNearer(&point, &centre, 5, &level, &out));  // a tie: the lower
  EXPECT_TRUE(Near3D(out, 3, 0, -4));
  EXPECT_FALSE(PointOnSphereNearer(&outside, &centre, 5, nullptr, &out));

  const sPoint east = Pt(2, 0, 0), rising = Pt(0, 3, 4);
  EXPECT_TRUE(Near3D(*RotatesVectorInVerticalPlane(&out, &east, GEN_HALF_PI), 0, 0, -1));
  EXPECT_TRUE(Near3D(*RotatesVectorInVerticalPlane(&out, &east, 0), 1, 0, 0));
  EXPECT_TRUE(Near3D(*RotatesVectorInVerticalPlane(&out, &rising, GEN_HALF_PI), 0, 0.8, -0.6));
}

TEST(HeightsTest, VerticalCircles) {
  const sPoint a = Pt(0, 0, 0), b = Pt(10, 0, -2);
  double radius = 0;
  EXPECT_TRUE(RadiusOfTangentCircle3D(&a, 0, &b, &radius));
  // A hair short of the circle through b (radius 26), so that b lies outside it.
  EXPECT_LT(radius, 26.0);
  EXPECT_GT(radius, 26.0 - 1e-7);
  EXPECT_FALSE(RadiusOfTangentCircle3D(&a, 0, &a, &radius));

  sPoint centre, tangent, axis, normal, direction;
  // b on the straight line at the grade: no curve needed.
  const sPoint onGrade = Pt(10, 0, 0.5);
  EXPECT_FALSE(Tangent3DArcBetweenLines(&a, 0.05, 100, &onGrade, &centre, &tangent, &axis, &normal, &direction));
  EXPECT_FALSE(Tangent3DArcBetweenLines(&a, 0.0, 0, &b, &centre, &tangent, &axis, &normal, &direction));
  const sPoint overhead = Pt(0, 0, 5);
  EXPECT_FALSE(Tangent3DArcBetweenLines(&a, 0.0, 10, &overhead, &centre, &tangent, &axis, &normal, &direction));
  // A crest: level out of a, b below. The arc bends down; its tangent point sees b along a tangent.
  struct Case {
    sPoint b;
    double grade;
  };
  const Case cases[] = {{Pt(100, 0, -10), 0.0}, {Pt(0, 100, 10), -0.05}, {Pt(60, 80, 20), 0.0}};
  for (const Case &c : cases) {
    ASSERT_TRUE(Tangent3DArcBetweenLines(&a, c.grade, 100, &c.b, &centre, &tangent, &axis, &normal, &direction));
    EXPECT_NEAR(Distance(&tangent, &centre), 100, 1e-9);
    const sPoint toTangent = Pt(tangent.x - centre.x, tangent.y - centre.y, tangent.z - centre.z);
    const sPoint toB = Pt(c.b.x - tangent.x, c.b.y - tangent.y, c.b.z - tangent.z);
    EXPECT_NEAR(sPointDotProduct(&toTangent, &toB), 0, 1e-6);
    EXPECT_NEAR(Distance(&a, &centre), 100, 1e-9);
    EXPECT_NEAR(sPointMagnitude(&direction), 1, 1e-12);
    EXPECT_NEAR(sPointDotProduct(&direction, &normal), 0, 1e-12);
    // The normal at a points away from the centre; the centre lies on b's side of the grade line.
    const sPoint toCentre = Pt(centre.x - a.x, centre.y - a.y, centre.z - a.z);
    EXPECT_NEAR(sPointDotProduct(&normal, &toCentre), -100, 1e-9);
    const double gradeAtB = direction.z / std::hypot(direction.x, direction.y);
    const double rise = (c.b.z - a.z) / std::hypot(c.b.x - a.x, c.b.y - a.y);
    EXPECT_EQ(centre.z < a.z, rise < gradeAtB) << c.b.x;
  }
}

}  // namespace
