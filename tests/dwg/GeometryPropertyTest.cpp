// Property tests of the bulge and circle constructions against an independent long double computation,
// at base points from the origin to 1e7 and for every direction of travel: the eight compass directions
// exactly and random ones. The references use only the input points (as stored doubles) and long double
// arithmetic, never the engine's helpers.
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_PLANE.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using LD = long double;
constexpr LD kPi = 3.141592653589793238462643383279502884L;

struct Dir {
  double x, y;  // not normalised: the compass ones are exact
};

// The eight compass directions exactly, each also turned a hair either way (where slopes are at their
// worst), then random ones.
std::vector<Dir> Directions(std::mt19937_64 &rng, int randomCount) {
  std::vector<Dir> dirs = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
  for (int k = 0; k < 8; ++k)
    for (double hair : {1e-10, -1e-9}) dirs.push_back({std::cos(k * GEN_PI / 4 + hair), std::sin(k * GEN_PI / 4 + hair)});
  std::uniform_real_distribution<double> angle(-GEN_PI, GEN_PI);
  for (int i = 0; i < randomCount; ++i) {
    const double a = angle(rng);
    dirs.push_back({std::cos(a), std::sin(a)});
  }
  return dirs;
}

std::vector<double> Bases(std::mt19937_64 &rng) {
  std::vector<double> bases = {0.0, 1e3, 1e6, 1e7};
  std::uniform_real_distribution<double> any(0.0, 1e7);
  for (int i = 0; i < 4; ++i) bases.push_back(any(rng));
  return bases;
}

sPoint Along(const sPoint &from, const Dir &d, double length) {
  const double n = std::hypot(d.x, d.y);
  return Pt(from.x + d.x / n * length, from.y + d.y / n * length);
}

// d turned anticlockwise by a.
Dir Turned(const Dir &d, double a) {
  return {d.x * std::cos(a) - d.y * std::sin(a), d.x * std::sin(a) + d.y * std::cos(a)};
}

// The circumcentre of three points in long double.
void ReferenceCentre(const sPoint &p1, const sPoint &p2, const sPoint &p3, LD *cx, LD *cy) {
  const LD bx = LD(p2.x) - p1.x, by = LD(p2.y) - p1.y;
  const LD qx = LD(p3.x) - p1.x, qy = LD(p3.y) - p1.y;
  const LD d = 2 * (bx * qy - by * qx);
  const LD b2 = bx * bx + by * by, q2 = qx * qx + qy * qy;
  *cx = p1.x + (qy * b2 - by * q2) / d;
  *cy = p1.y + (bx * q2 - qx * b2) / d;
}

// The bulge of the arc from p1 through p2 to p3, from the long double centre.
LD ReferenceBulge(const sPoint &p1, const sPoint &p2, const sPoint &p3) {
  LD cx, cy;
  ReferenceCentre(p1, p2, p3, &cx, &cy);
  const LD a1 = std::atan2(p1.y - cy, p1.x - cx), a2 = std::atan2(p2.y - cy, p2.x - cx);
  const LD a3 = std::atan2(p3.y - cy, p3.x - cx);
  auto ccw = [](LD from, LD to) {
    LD s = std::fmod(to - from, 2 * kPi);
    return s < 0 ? s + 2 * kPi : s;
  };
  const LD sweep = ccw(a1, a3);
  const LD theta = ccw(a1, a2) < sweep ? sweep : sweep - 2 * kPi;
  return std::tan(theta / 4);
}

// The size of the rounding a computation on coordinates of this magnitude carries, relative to `length`.
double Rounding(double scale, double length) { return 1e-13 * std::fmax(scale, 1.0) / length; }

TEST(GeometryProperty, VertexBulgeOfTangentArcs) {
  std::mt19937_64 rng(2801);
  std::uniform_real_distribution<double> turn(0.05, 0.9 * GEN_PI), length(5.0, 200.0), bulge(-0.8, 0.8);
  for (double base : Bases(rng)) {
    for (const Dir &d : Directions(rng, 8)) {
      for (int k = 0; k < 6; ++k) {
        const double phi = (k % 2 ? -1 : 1) * turn(rng);
        const double previousBulge = k < 3 ? 0.0 : bulge(rng);
        // The arrival direction at V is d; a previous arc leaves P turned back by half its sweep.
        const sPoint v = Pt(base, base * 0.5);
        const double halfSweep = 2 * std::atan(previousBulge);
        const sPoint p = Along(v, Turned(d, -halfSweep), -length(rng));
        const sPoint e = Along(v, Turned(d, phi), length(rng));
        TestPLine pl{{p.x, p.y, 0, previousBulge}, {v.x, v.y, 0, 0}};
        ASSERT_EQ(CalcVertexBulge(pl.At(1), 1, &e), 1);
        // Reference: the arrival tangent from the stored points, and the tangent-chord angle.
        const LD chordIn = std::atan2(LD(v.y) - p.y, LD(v.x) - p.x);
        const LD arrival = chordIn + 2 * std::atan(LD(previousBulge));
        const LD ux = std::cos(arrival), uy = std::sin(arrival);
        const LD ex = LD(e.x) - v.x, ey = LD(e.y) - v.y;
        const LD angle = std::atan2(ux * ey - uy * ex, ux * ex + uy * ey);
        const LD expected = std::tan(angle / 2);
        const double tol = 1e-12 + Rounding(base, std::hypot(double(ex), double(ey))) * (1 + double(expected * expected));
        EXPECT_NEAR(pl.At(1)->Bulge, double(expected), tol)
            << "base " << base << " direction (" << d.x << ", " << d.y << ") turn " << phi << " previous bulge "
            << previousBulge;
      }
    }
  }
}

TEST(GeometryProperty, ThreePointBulgesAndCentres) {
  std::mt19937_64 rng(2802);
  std::uniform_real_distribution<double> turn(0.15, 2.9), length(5.0, 200.0);
  for (double base : Bases(rng)) {
    for (const Dir &d : Directions(rng, 8)) {
      for (int k = 0; k < 6; ++k) {
        // Start and mid along the direction exactly; the end turned either way.
        const sPoint p1 = Pt(base, base);
        const sPoint p2 = Along(p1, d, length(rng));
        const double psi = (k % 2 ? -1 : 1) * turn(rng);
        const sPoint p3 = Along(p2, Turned(d, psi), length(rng));
        LD cx, cy;
        ReferenceCentre(p1, p2, p3, &cx, &cy);
        const double r = double(std::hypot(cx - p1.x, cy - p1.y));
        const double chord = std::fmin(Distance2D(&p1, &p2), Distance2D(&p2, &p3));
        const double centreTol = 1e-12 * r + Rounding(base, chord) * r / std::fabs(std::sin(psi)) * 10;
        const LD expected = ReferenceBulge(p1, p2, p3);
        const double bulgeTol = 1e-12 + centreTol / chord * (1 + double(expected * expected));
        auto where = [&] {
          return ::testing::Message() << "base " << base << " direction (" << d.x << ", " << d.y << ") turn " << psi;
        };

        double bulge = 0;
        Calc3PointBulge(&p1, &p2, &p3, 1, &bulge);
        EXPECT_NEAR(bulge, double(expected), bulgeTol) << where();
        ASSERT_TRUE(ThreePointArcBulgeValue(&p1, &p2, &p3, &bulge)) << where();
        EXPECT_NEAR(bulge, double(expected), bulgeTol) << where();
        sPoint centre;
        double radius = 0, start = 0, end = 0;
        ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&p1, &p2, &p3, &centre, &radius, &start, &end, &bulge));
        EXPECT_NEAR(bulge, double(expected), bulgeTol) << where();

        Circle3PCenter(&p1, &p2, &p3, &centre);
        EXPECT_NEAR(centre.x, double(cx), centreTol) << where();
        EXPECT_NEAR(centre.y, double(cy), centreTol) << where();
        const sPoint pts[3] = {p1, p2, p3};
        ASSERT_TRUE(CircleFrom3Points(pts, &centre, &radius));
        EXPECT_NEAR(centre.x, double(cx), centreTol) << where();
        EXPECT_NEAR(centre.y, double(cy), centreTol) << where();

        // The circle through p1 and p3 that touches the direction d at p3.
        const double tangent = std::atan2(d.y, d.x);
        Circle2PAndTangentCenter(&p1, &p3, tangent, &centre);
        const LD nx = -std::sin(LD(tangent)), ny = std::cos(LD(tangent));
        const LD wx = LD(p1.x) - p3.x, wy = LD(p1.y) - p3.y;
        const LD rho = (wx * wx + wy * wy) / (2 * (nx * wx + ny * wy));
        const double chord13 = Distance2D(&p1, &p3);
        const double tangentTol = 1e-12 * std::fabs(double(rho)) +
                                  Rounding(base, chord13) * std::fabs(double(rho)) * 10 * (1 + std::fabs(double(rho)) / chord13);
        EXPECT_NEAR(centre.x, double(p3.x + rho * nx), tangentTol) << where();
        EXPECT_NEAR(centre.y, double(p3.y + rho * ny), tangentTol) << where();
      }
    }
  }
}

// Semicircles either way round: their centre lies on the chord, so nothing may hang on its side.
TEST(GeometryProperty, SemicirclesBothWays) {
  std::mt19937_64 rng(2803);
  std::uniform_real_distribution<double> radius(1.0, 500.0);
  for (double base : Bases(rng)) {
    for (const Dir &d : Directions(rng, 8)) {
      for (double sense : {1.0, -1.0}) {
        const double r = radius(rng);
        const sPoint p1 = Pt(base, base);
        const sPoint p3 = Along(p1, d, 2 * r);
        const sPoint mid = Pt((p1.x + p3.x) / 2, (p1.y + p3.y) / 2);
        // sense 1: p2 right of the chord, an anticlockwise arc (bulge +1).
        const sPoint p2 = Along(mid, Turned(d, -sense * GEN_PI / 2), r);
        const double tol = 1e-9 + Rounding(base, r) * 10;
        double bulge = 0;
        ASSERT_TRUE(ThreePointArcBulgeValue(&p1, &p2, &p3, &bulge));
        EXPECT_NEAR(bulge, sense, tol) << base << " (" << d.x << ", " << d.y << ")";
        sPoint centre;
        double rr = 0, start = 0, end = 0;
        ASSERT_TRUE(ThreePointArcCentreRadiusAngles(&p1, &p2, &p3, &centre, &rr, &start, &end, &bulge));
        EXPECT_NEAR(bulge, sense, tol) << base << " (" << d.x << ", " << d.y << ")";
        // Start to end runs anticlockwise through the half that holds p2.
        const double a2 = LineAngle(&centre, &p2);
        EXPECT_EQ(ClockWiseAngleInside(start, end, modAngle(a2)), 1) << base << " (" << d.x << ", " << d.y << ")";
        Calc3PointBulge(&p1, &p2, &p3, 1, &bulge);
        EXPECT_NEAR(bulge, sense, tol) << base << " (" << d.x << ", " << d.y << ")";
      }
    }
  }
}

// Faults found by hand, one case each.
TEST(GeometryProperty, ArrivingDueWestAndChordsNearHorizontal) {
  // Arriving due west at (100, 0), on to (95, 5): a quarter turn to the right over the chord.
  TestPLine pl{{110, 0, 0, 0}, {100, 0, 0, 0}};
  const sPoint end = Pt(95, 5);
  CalcVertexBulge(pl.At(1), 1, &end);
  EXPECT_NEAR(pl.At(1)->Bulge, -std::tan(GEN_PI / 8), 1e-12);
  // A start-mid chord 1e-10 rad off horizontal, far from the origin: the bisector is within 1e-10 of
  // vertical, where slopes lose everything.
  const sPoint p1 = Pt(1e6, 1e6), p2 = Pt(1e6 + 100, 1e6 + 1e-8), p3 = Pt(1e6 + 150, 1e6 + 50);
  double bulge = 0;
  Calc3PointBulge(&p1, &p2, &p3, 1, &bulge);
  EXPECT_NEAR(bulge, double(ReferenceBulge(p1, p2, p3)), 1e-9);
  sPoint out;
  PtAndAngleIntersection(&p1, 3 * GEN_PI / 2, &p2, 0.0, &out);  // unreduced angle: due south
  EXPECT_TRUE(Near2D(out, 1e6, 1e6 + 1e-8, 1e-9));
}

}  // namespace
