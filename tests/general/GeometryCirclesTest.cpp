// Circles, tangents and fillets: three-point circles, outer common tangents, corner fillets and the
// bulges that make segments join tangentially.
#include "general/GEN_CIRCLES.h"

#include "general/GEN_ARCS.h"
#include "GeometryExpect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = GEN_PI;

TEST(GeometryCircles, CircleThroughThreePoints) {
  const sPoint pts[3] = {Pt(0, 0), Pt(1, 1), Pt(2, 0)};
  sPoint centre;
  double r = 0;
  ASSERT_TRUE(CircleFrom3Points(pts, &centre, &r));
  EXPECT_TRUE(Near3D(centre, 1, 0, 0));
  EXPECT_DOUBLE_EQ(r, 1);
  EXPECT_TRUE(CircleFrom3Points(pts, &centre, nullptr));
  const sPoint straight[3] = {Pt(0, 0), Pt(1, 0), Pt(3, 0)};
  EXPECT_FALSE(CircleFrom3Points(straight, &centre, &r));
  EXPECT_FALSE(CircleFrom3Points(nullptr, &centre, &r));
  EXPECT_FALSE(CircleFrom3Points(pts, nullptr, &r));

  sPoint c = Pt(1, 1), p = Pt(4, 5, 3), out;
  ASSERT_TRUE(ProjectPointOntoCircle(&c, 10, &p, &out));
  EXPECT_TRUE(Near3D(out, 7, 9, 0));
  sPoint nearCentre = Pt(1 + 1e-10, 1);
  EXPECT_FALSE(ProjectPointOntoCircle(&c, 10, &nearCentre, &out));
}

TEST(GeometryCircles, OuterCommonTangents) {
  sPoint c1 = Pt(0, 0), c2 = Pt(10, 0);
  sPoint t1[2], t2[2];
  ASSERT_TRUE(TwoCirclesTangentPoints(&c1, 1, &c2, 3, t1, t2));
  EXPECT_TRUE(Near2D(t1[0], -0.2, std::sqrt(0.96), 1e-12));
  EXPECT_TRUE(Near2D(t1[1], 9.4, 3 * std::sqrt(0.96), 1e-12));
  EXPECT_TRUE(Near2D(t2[0], -0.2, -std::sqrt(0.96), 1e-12));
  EXPECT_TRUE(Near2D(t2[1], 9.4, -3 * std::sqrt(0.96), 1e-12));
  // Either order of the circles: the first point of each pair stays on circle 1, and each line
  // touches both circles (perpendicular to both radii).
  ASSERT_TRUE(TwoCirclesTangentPoints(&c2, 3, &c1, 1, t1, t2));
  for (const sPoint *t : {t1, t2}) {
    EXPECT_NEAR(Distance2D(&t[0], &c2), 3, 1e-12);
    EXPECT_NEAR(Distance2D(&t[1], &c1), 1, 1e-12);
    double lx = t[1].x - t[0].x, ly = t[1].y - t[0].y;
    EXPECT_NEAR(lx * (t[0].x - c2.x) + ly * (t[0].y - c2.y), 0, 1e-9);
    EXPECT_NEAR(lx * (t[1].x - c1.x) + ly * (t[1].y - c1.y), 0, 1e-9);
  }
  // Equal radii: circle 1 counts as the large one, so the first tangent is the one below.
  ASSERT_TRUE(TwoCirclesTangentPoints(&c1, 2, &c2, 2, t1, t2));
  EXPECT_TRUE(Near2D(t1[0], 0, -2, 1e-12));
  EXPECT_TRUE(Near2D(t1[1], 10, -2, 1e-12));
  EXPECT_TRUE(Near2D(t2[0], 0, 2, 1e-12));
  EXPECT_TRUE(Near2D(t2[1], 10, 2, 1e-12));
  EXPECT_FALSE(TwoCirclesTangentPoints(&c1, 1, &c1, 3, t1, t2));    // concentric
  sPoint inside = Pt(1, 0);
  EXPECT_FALSE(TwoCirclesTangentPoints(&c1, 5, &inside, 1, t1, t2));  // strictly inside
  EXPECT_FALSE(TwoCirclesTangentPoints(&c1, -1, &c2, 3, t1, t2));
  EXPECT_FALSE(TwoCirclesTangentPoints(&c1, 1, &c2, 3, t1, nullptr));
}

TEST(GeometryCircles, CornerFilletOfAGivenRadius) {
  sPoint a = Pt(-10, 0), corner = Pt(0, 0), left = Pt(0, 10), right = Pt(0, -10), centre, t1, mid, t2;
  ASSERT_TRUE(ArcFromIntersectingLinesAndRadius(&corner, &a, &left, 2, &centre, &t1, &mid, &t2));
  EXPECT_TRUE(Near3D(centre, -2, 2, 0, 1e-12));
  EXPECT_TRUE(Near2D(t1, -2, 0, 1e-12));
  EXPECT_TRUE(Near2D(t2, 0, 2, 1e-12));
  EXPECT_TRUE(Near2D(mid, -2 + std::sqrt(2.0), 2 - std::sqrt(2.0), 1e-12));
  ASSERT_TRUE(ArcFromIntersectingLinesAndRadius(&corner, &a, &right, 2, &centre, nullptr, nullptr, &t2));
  EXPECT_TRUE(Near2D(centre, -2, -2, 1e-12));  // a right turn
  EXPECT_TRUE(Near2D(t2, 0, -2, 1e-12));
  sPoint straightOn = Pt(10, 0), bisector;
  IntersectingLinesBisectVector(&a, &corner, &straightOn, &bisector);
  EXPECT_TRUE(Near3D(bisector, 0, 0, 0));
  EXPECT_FALSE(ArcFromIntersectingLinesAndRadius(&corner, &a, &straightOn, 2, &centre, &t1, &mid, &t2));
  IntersectingLinesBisectVector(&a, &corner, &left, &bisector);
  EXPECT_TRUE(Near3D(bisector, -std::sqrt(0.5), std::sqrt(0.5), 0, 1e-12));
}

TEST(GeometryCircles, FilletBetweenTwoRaysIsTangentAtTheNearerPoint) {
  // Along +x to the meeting point (0, 0), then up +y through (0, 5): (0, 5) is nearer.
  sPoint p1 = Pt(-10, 0), d1 = Pt(1, 0), p2 = Pt(0, 5), d2 = Pt(0, 1), centre, t1, mid, t2;
  double r = 0;
  int32_t first = -1;
  ASSERT_TRUE(ArcFrom2PointVectorsUsingSmallestRad(&p1, &d1, &p2, &d2, &centre, &r, &t1, &mid, &t2, &first));
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(Near2D(centre, -5, 5, 1e-6));
  EXPECT_NEAR(r, 5, 1e-6);
  EXPECT_TRUE(Near2D(t1, -5, 0, 1e-6));
  EXPECT_TRUE(Near2D(t2, 0, 5, 1e-12));
  EXPECT_TRUE(Near2D(mid, -5 + 5 * std::sqrt(0.5), 5 - 5 * std::sqrt(0.5), 1e-6));
  // Now p1 is the nearer one.
  sPoint p1Near = Pt(-2, 0), p2Far = Pt(0, 8);
  ASSERT_TRUE(ArcFrom2PointVectorsUsingSmallestRad(&p1Near, &d1, &p2Far, &d2, &centre, &r, &t1, nullptr, &t2, &first));
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(Near2D(centre, -2, 2, 1e-6));
  EXPECT_TRUE(Near2D(t1, -2, 0, 1e-12));
  EXPECT_TRUE(Near2D(t2, 0, 2, 1e-6));
  // Parallel rays, and a second ray pointing back at the meeting point.
  sPoint p2Parallel = Pt(0, 5);
  EXPECT_FALSE(ArcFrom2PointVectorsUsingSmallestRad(&p1, &d1, &p2Parallel, &d1, &centre, &r, &t1, &mid, &t2, &first));
  sPoint down = Pt(0, -1);
  EXPECT_FALSE(ArcFrom2PointVectorsUsingSmallestRad(&p1, &d1, &p2, &down, &centre, &r, &t1, &mid, &t2, &first));
}

TEST(GeometryCircles, TangentialBulgeFollowsTheReferenceSize) {
  // a -> b straight along +x, then b -> c = b + (1, 1): the tangential arc is a quarter circle.
  sPoint a = Pt(-1, 0), b = Pt(0, 0), c = Pt(1, 1), mid;
  double bulge = 0;
  ASSERT_TRUE(MakePolylineBulgeSegmentTangential(&a, 0.0, &b, 0.1, &c, 0, &bulge, &mid));
  EXPECT_NEAR(bulge, std::tan(kPi / 8), 1e-9);
  EXPECT_TRUE(Near2D(mid, std::sqrt(0.5), 1 - std::sqrt(0.5), 1e-9));  // on the circle about (0, 1)
  // A reference of the other sign keeps its sign and takes the major value: the documented cusp.
  ASSERT_TRUE(MakePolylineBulgeSegmentTangential(&a, 0.0, &b, -3.0, &c, 0, &bulge, nullptr));
  EXPECT_NEAR(bulge, -std::tan(3 * kPi / 8), 1e-8);
  // Reverse: a -> b is rebuilt to arrive along the start of b -> c.
  sPoint ra = Pt(-1, -1), rc = Pt(1, 0);
  ASSERT_TRUE(MakePolylineBulgeSegmentTangential(&ra, -0.1, &b, 0.0, &rc, 1, &bulge, nullptr));
  EXPECT_NEAR(bulge, -std::tan(kPi / 8), 1e-9);
  sPoint centre;
  double r;
  ASSERT_TRUE(CircleFromsPLineSegmentEndPointsAndBulge(&ra, &b, bulge, &centre, &r));
  EXPECT_TRUE(Near2D(centre, 0, -1, 1e-9));  // tangent to +x at b
  // After an arc: the end tangent of the quarter circle (0, 0) -> (1, 1) about (0, 1) is +y.
  // Turning right from there to (2, 2) is the clockwise quarter about (2, 1).
  sPoint next = Pt(2, 2);
  ASSERT_TRUE(MakePolylineBulgeSegmentTangential(&b, std::tan(kPi / 8), &c, -0.5, &next, 0, &bulge, nullptr));
  EXPECT_NEAR(bulge, -std::tan(kPi / 8), 1e-9);
  ASSERT_TRUE(CircleFromsPLineSegmentEndPointsAndBulge(&c, &next, bulge, &centre, &r));
  EXPECT_TRUE(Near2D(centre, 2, 1, 1e-9));
  // Already straight on: no circle, bulge 0 and the chord's mid point.
  sPoint straightOn = Pt(1, 0);
  ASSERT_TRUE(MakePolylineBulgeSegmentTangential(&a, 0.0, &b, 0.2, &straightOn, 0, &bulge, &mid));
  EXPECT_EQ(bulge, 0);
  EXPECT_TRUE(Near2D(mid, 0.5, 0));
}

TEST(GeometryCircles, ConcentricArcTakesTheNearerSizeAndTheSign) {
  // The upper half of the unit circle, anticlockwise from (1, 0) to (-1, 0).
  sPoint s = Pt(1, 0), e = Pt(-1, 0), p = Pt(1, 0), q = Pt(0, 1), qOff = Pt(0, 1.001);
  double bulge = 0;
  ASSERT_TRUE(ConcentricArcThroughTwoPointsBulge(&s, &e, 1.0, &p, &q, &bulge, 1));
  EXPECT_NEAR(bulge, std::tan(kPi / 8), 1e-12);
  ASSERT_TRUE(ConcentricArcThroughTwoPointsBulge(&e, &s, -1.0, &p, &q, &bulge, 1));
  EXPECT_NEAR(bulge, -std::tan(kPi / 8), 1e-12);
  // Against a three-quarter arc of the same circle the major value is nearer.
  sPoint south = Pt(0, -1);
  ASSERT_TRUE(ConcentricArcThroughTwoPointsBulge(&s, &south, std::tan(3 * kPi / 8), &p, &q, &bulge, 1));
  EXPECT_NEAR(bulge, std::tan(3 * kPi / 8), 1e-9);
  EXPECT_FALSE(ConcentricArcThroughTwoPointsBulge(&s, &e, 1.0, &p, &qOff, &bulge, 1));
  EXPECT_FALSE(ConcentricArcThroughTwoPointsBulge(&s, &e, 0.0, &p, &q, &bulge, 0));
}

// The same arc in metres, millimetres, feet and micrometres, turned and moved up to 10,000 km: a point
// put on its circle through a sine and a cosine is on it in every drawing, and a point 0.05 mm off a 12 m
// radius is off it in every drawing.
TEST(GeometryCircles, ConcentricArcJudgesTheSameDistanceAlikeInEveryUnit) {
  struct Drawing {
    const char *name;
    double perMetre, turn, x, y;  // units per metre, turn (radians), move (metres)
  };
  const Drawing drawings[] = {{"m", 1.0, 0.0, 0.0, 0.0},          {"mm", 1e3, 0.0, 0.0, 0.0},
                              {"ft", 1.0 / 0.3048, 1.1, 0.0, 0.0}, {"um", 1e6, 0.0, 0.0, 0.0},
                              {"m far", 1.0, -2.2, 1e7, 0.0},      {"um far", 1e6, 0.7, -7.1e6, 7.1e6}};
  for (const Drawing &d : drawings) {
    SCOPED_TRACE(d.name);
    const double c = std::cos(d.turn), sn = std::sin(d.turn);
    auto at = [&](double x, double y) {
      return Pt((d.x + c * x - sn * y) * d.perMetre, (d.y + sn * x + c * y) * d.perMetre);
    };
    // A half circle of radius 12 m about the origin of the figure, anticlockwise from (12, 0).
    const sPoint s = at(12, 0), e = at(-12, 0), p = at(12, 0);
    const double a = 1.0;  // radians along the arc
    const sPoint on = at(12 * std::cos(a), 12 * std::sin(a));
    const sPoint off = at(12.00005 * std::cos(a), 12.00005 * std::sin(a));
    double bulge = 0;
    ASSERT_TRUE(ConcentricArcThroughTwoPointsBulge(&s, &e, 1.0, &p, &on, &bulge, 1));
    EXPECT_NEAR(bulge, std::tan(a / 4), 1e-6);
    EXPECT_FALSE(ConcentricArcThroughTwoPointsBulge(&s, &e, 1.0, &p, &off, &bulge, 1));
  }
}

} // namespace
