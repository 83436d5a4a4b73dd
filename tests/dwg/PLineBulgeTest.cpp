// Bulge and arc maths of polyline vertices: bulges from three points, from a vertex's arrival, from two
// points and a centre, arc centres and bulge angles.
#include "dwg/DWG_pline.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bulge is the tangent of a quarter of the swept angle. A quarter circle sweeps pi/2, so its
// bulge is tan(pi/8), about 0.414; a semicircle gives tan(pi/4) = 1.
const double kQuarterBulge = std::tan(GEN_PI / 8);

TEST(PLineBulgeTest, ThreePointBulges) {
  // About 7.071: (h, h) lies at 45 degrees on the circle of radius 10, halfway along the quarter
  // arc.
  const double h = 10 / std::sqrt(2.0);
  struct Case {
    const char *name;
    sPoint start, mid, end;
    double bulge;
    double tol;
  };
  const Case cases[] = {
      {"anticlockwise semicircle", Pt(10, 0), Pt(0, 10), Pt(-10, 0), 1, 1e-12},
      {"clockwise semicircle", Pt(-10, 0), Pt(0, 10), Pt(10, 0), -1, 1e-12},
      {"anticlockwise quarter", Pt(10, 0), Pt(h, h), Pt(0, 10), kQuarterBulge, 1e-12},
      {"clockwise three quarters", Pt(10, 0), Pt(-10, 0), Pt(0, 10), -std::tan(3 * GEN_PI / 8), 1e-12},
      {"start equals end: a full circle", Pt(10, 0), Pt(-10, 0), Pt(10, 0), 0, 0},
      {"collinear: the centre lies far away", Pt(0, 0), Pt(5, 0), Pt(10, 0), 0, 1e-6},
      {"mid on start", Pt(0, 0), Pt(0, 0), Pt(10, 0), 0, 0},
      {"mid on end", Pt(0, 0), Pt(10, 0), Pt(10, 0), 0, 0},
  };
  for (const Case &c : cases) {
    // No case expects 99, so a bulge left unwritten fails the comparison.
    double bulge = 99;
    EXPECT_EQ(Calc3PointBulge(&c.start, &c.mid, &c.end, 1, &bulge), 1) << c.name;
    EXPECT_NEAR(bulge, c.bulge, c.tol) << c.name;
  }
  const Case &semi = cases[0];
  double bulge = 99;
  // With the flag 0 the same three points that gave 1 give a straight segment.
  EXPECT_EQ(Calc3PointBulge(&semi.start, &semi.mid, &semi.end, 0, &bulge), 1);
  EXPECT_EQ(bulge, 0);
  bulge = 99;
  EXPECT_EQ(Calc3PointBulge(nullptr, &semi.mid, &semi.end, 1, &bulge), 1);
  EXPECT_EQ(bulge, 0);
  EXPECT_EQ(Calc3PointBulge(&semi.start, &semi.mid, &semi.end, 1, nullptr), 1);
}

TEST(PLineBulgeTest, VertexBulgeContinuesTheArrivalDirection) {
  // The first vertex arrives along +X: the arc to (10, 10) turns anticlockwise about (0, 10).
  TestPLine first{{0, 0, 0, 0}};
  const sPoint end = Pt(10, 10);
  // The chord to (10, 10) stands at pi/4 and the arrival at 0. An arc sweeps twice the angle
  // between tangent and chord, here pi/2, hence tan(pi/8).
  EXPECT_EQ(CalcVertexBulge(first.At(0), 1, &end), 1);
  EXPECT_NEAR(first.At(0)->Bulge, kQuarterBulge, 1e-12);

  TestPLine straight{{-10, 0, 0, 0}, {0, 0, 0, 0}};
  EXPECT_EQ(CalcVertexBulge(straight.At(1), 1, &end), 1);
  EXPECT_NEAR(straight.At(1)->Bulge, kQuarterBulge, 1e-12);

  // An anticlockwise quarter about (-10, 0) arrives at the origin heading +Y; on to (10, 10) the arc
  // turns clockwise about (10, 0).
  TestPLine arc{{-10, -10, 0, kQuarterBulge}, {0, 0, 0, 0}};
  // Arrival pi/2, chord pi/4: the difference is -pi/4, the sweep -pi/2, the bulge -tan(pi/8).
  EXPECT_EQ(CalcVertexBulge(arc.At(1), 1, &end), 1);
  EXPECT_NEAR(arc.At(1)->Bulge, -kQuarterBulge, 1e-12);

  arc.At(1)->Bulge = 0.7;
  EXPECT_EQ(CalcVertexBulge(arc.At(1), 0, &end), 1);
  EXPECT_EQ(arc.At(1)->Bulge, 0);
  arc.At(1)->Bulge = 0.7;
  // Differs from the vertex in z alone: no distance in plan means no chord to bend, so the bulge
  // becomes 0.
  const sPoint same = Pt(0, 0, 5);
  EXPECT_EQ(CalcVertexBulge(arc.At(1), 1, &same), 1);
  EXPECT_EQ(arc.At(1)->Bulge, 0);
  EXPECT_EQ(CalcVertexBulge(nullptr, 1, &end), 1);
}

TEST(PLineBulgeTest, TwoPointCentreBulgeSweepsTheLongWay) {
  const sPoint c = Pt(0, 0), a = Pt(10, 0), b = Pt(0, 10);
  double bulge = 99;
  EXPECT_EQ(Calc2PointCentreBulge(&a, &b, &c, 1, &bulge), 1);
  EXPECT_NEAR(bulge, std::tan(3 * GEN_PI / 8), 1e-12);  // theta = 0 - pi/2 + 2 pi
  // Swapped points and a negative sweep: pi/2 - 0 - 2 pi = -3 pi/2, a quarter of which is -3 pi/8.
  EXPECT_EQ(Calc2PointCentreBulge(&b, &a, &c, -4, &bulge), 1);  // only tested against 0
  EXPECT_NEAR(bulge, -std::tan(3 * GEN_PI / 8), 1e-12);
  // Equal points count as no sweep, not as a full turn.
  EXPECT_EQ(Calc2PointCentreBulge(&a, &a, &c, 1, &bulge), 1);
  EXPECT_EQ(bulge, 0);
  bulge = 99;
  EXPECT_EQ(Calc2PointCentreBulge(&a, &b, &c, 0, &bulge), 1);
  EXPECT_EQ(bulge, 0);
  EXPECT_EQ(Calc2PointCentreBulge(&a, &b, nullptr, 1, &bulge), 1);
  EXPECT_EQ(bulge, 0);
}

TEST(PLineBulgeTest, ArcCentreAndBulgeAngle) {
  TestPLine pl{{10, 0, 0, 1}, {-10, 0, 0, 0}, {-20, 0, 0, 0}};
  sPoint centre = Pt(99, 99);
  double radius = 0;
  // The chord is 20, and radius = chord x (1 + bulge^2) / (4 x |bulge|) = 20 x 2 / 4 = 10. At a
  // semicircle the centre is the chord's middle.
  EXPECT_EQ(CalcArcCentre(pl.At(0), pl.At(1), &centre, &radius), 1);
  EXPECT_TRUE(Near2D(centre, 0, 0));
  EXPECT_NEAR(radius, 10, 1e-12);
  pl.At(0)->Bulge = -1;  // clockwise: the same centre, a positive radius
  EXPECT_EQ(CalcArcCentre(pl.At(0), pl.At(1), &centre, nullptr), 1);
  EXPECT_TRUE(Near2D(centre, 0, 0));
  centre = Pt(99, 99);
  radius = 7;
  EXPECT_EQ(CalcArcCentre(pl.At(1), pl.At(2), &centre, &radius), -1);  // straight: nothing written
  EXPECT_TRUE(Near2D(centre, 99, 99));
  EXPECT_EQ(radius, 7);
  EXPECT_EQ(CalcArcCentre(nullptr, pl.At(1), &centre, &radius), -1);

  pl.At(0)->Bulge = 1;
  // The angle is twice the arctangent of the bulge, half the sweep: 2 x pi/4 = pi/2 for a
  // semicircle.
  EXPECT_NEAR(GetBulgeAngleFromVertex(pl.At(0)), GEN_HALF_PI, 1e-15);
  EXPECT_EQ(GetBulgeAngleFromVertex(pl.At(1)), 0);
  EXPECT_EQ(GetBulgeAngleFromVertex(nullptr), 0);
}

}  // namespace
