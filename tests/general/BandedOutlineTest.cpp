// The banded outline: winding round points and nearness of edges, and segments held against it, checked
// against a winding number and distances of the test's own over every edge, for long rings lying along x
// and along y, a ring that winds twice, in m, mm and ft, turned, mirrored and far from the origin.
#include "general/GEN_BANDEDOUTLINE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Ring = std::vector<sPoint>;

sPoint P(double x, double y) { return sPoint{x, y, 0.0}; }

// The winding number of the ring round p, by the sum of the angles its edges turn through.
int32_t Winding(const Ring &r, const sPoint &p) {
  double turned = 0.0;
  for (size_t i = 0; i < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    turned += std::atan2((a.x - p.x) * (b.y - p.y) - (a.y - p.y) * (b.x - p.x),
                         (a.x - p.x) * (b.x - p.x) + (a.y - p.y) * (b.y - p.y));
  }
  return int32_t(std::lround(turned / (2.0 * M_PI)));
}

double Nearest(const Ring &r, const sPoint &p) {
  double best = 1e300;
  for (size_t i = 0; i < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    const double ex = b.x - a.x, ey = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * ex + (p.y - a.y) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * ex - p.x, a.y + t * ey - p.y));
  }
  return best;
}

// A swept strip 100 long and 3 wide along x with a notch 0.2 wide cut 2 deep into its top at x = 50, a
// stub 1 long and 0.5 wide out of its bottom at x = 20: the kind of ring two side lines make.
Ring Strip() {
  return {P(0, 0),    P(20, 0),   P(20, -1),  P(20.5, -1), P(20.5, 0), P(100, 0), P(100, 3),
          P(50.1, 3), P(50.1, 1), P(49.9, 1), P(49.9, 3),  P(0, 3)};
}
// A ring that goes twice round a 10 by 10 square, the second time a little inside the first, then
// crosses itself to a lobe: winding 2 in most of the square.
Ring Twice() {
  return {P(0, 0), P(10, 0), P(10, 10), P(0, 10), P(0.5, 0.5), P(9.5, 0.5), P(9.5, 9.5), P(0.5, 9.5), P(12, 12), P(14, 11)};
}

struct Frame {
  std::string name;
  double unit;    // metres per drawing unit
  double angle;   // turned by
  bool mirrored;  // y negated first
  double far;     // moved by (far, -far / 2), in drawing units
};

sPoint Placed(const Frame &f, const sPoint &p) {
  const double x = p.x / f.unit, y = (f.mirrored ? -p.y : p.y) / f.unit;
  const double c = std::cos(f.angle), s = std::sin(f.angle);
  return P(c * x - s * y + f.far, s * x + c * y - f.far / 2.0);
}

const Frame kFrames[] = {
    {"metres", 1.0, 0.0, false, 0.0},
    {"millimetres", 0.001, 0.0, false, 0.0},
    {"feet turned 90 degrees", 0.3048, M_PI / 2.0, false, 0.0},
    {"metres turned 30 degrees, mirrored", 1.0, M_PI / 6.0, true, 0.0},
    {"metres 10,000 km out, turned 200 degrees", 1.0, 200.0 * M_PI / 180.0, false, 1e7},
};

TEST(BandedOutline, PointsLeftOutOrHeldInsideAreThoseOfWindingZeroOrNotAndNoEdgeNear) {
  for (const Ring &shape : {Strip(), Twice()})
    for (const Frame &f : kFrames) {
      SCOPED_TRACE(f.name);
      Ring ring;
      for (const sPoint &p : shape) ring.push_back(Placed(f, p));
      const double tolerance = 0.05 / f.unit;
      const BandedOutline outline(ring, 0.25 / f.unit);
      ASSERT_TRUE(outline.Usable());
      int32_t out = 0, in = 0;
      for (double x = -1.03; x < 101.0; x += 0.37)
        for (double y = -2.01; y < 14.0; y += 0.13) {
          const sPoint p = Placed(f, P(x, y));
          const double near = Nearest(ring, p);
          if (std::fabs(near - tolerance) < 1e-6 * tolerance) continue;  // on the tolerance's edge
          const bool expected = Winding(ring, p) == 0 && near > tolerance;
          ASSERT_EQ(outline.LeavesOut(p, tolerance), expected) << "at (" << x << ", " << y << ")";
          // Held inside further than the tolerance: wound round (once or twice) and no edge near.
          ASSERT_EQ(outline.HoldsInside(p, tolerance), Winding(ring, p) != 0 && near > tolerance)
              << "at (" << x << ", " << y << ")";
          (expected ? out : in) += 1;
        }
      EXPECT_GT(out, 0);
      EXPECT_GT(in, 0);
    }
}

// A segment across the notch, sampled coarser than the notch is wide, is left out where it crosses it:
// the pieces between its crossings with the ring are held each at its middle. One along the strip's
// inside is held; one through the stub out of the strip's bottom and back is held (the stub is inside).
TEST(BandedOutline, SegmentsAreHeldBetweenTheirCrossings) {
  struct Case {
    sPoint a, b;
    bool leftOut;
  } cases[] = {
      {P(41.3, 2), P(61.3, 2), true},   // across the notch (0.2 wide) between samples 5 apart
      {P(40, 0.5), P(60, 0.5), false},  // below the notch, inside
      {P(20.25, 1), P(20.25, -0.9), false},  // into the stub
      {P(20.25, 1), P(20.25, -1.5), true},   // out through the stub's end
      {P(41.3, 3), P(61.3, 3), true},        // along the top, through the notch's corners
      {P(49.9, 3), P(50.1, 1), true},        // corner to corner across the notch
  };
  for (const Frame &f : kFrames) {
    SCOPED_TRACE(f.name);
    Ring ring;
    for (const sPoint &p : Strip()) ring.push_back(Placed(f, p));
    const BandedOutline outline(ring, 0.25 / f.unit);
    for (const Case &c : cases) {
      const sPoint a = Placed(f, c.a), b = Placed(f, c.b);
      EXPECT_EQ(outline.LeavesOut(a, b, 5.0 / f.unit, 0.01 / f.unit, 2), c.leftOut)
          << "(" << c.a.x << ", " << c.a.y << ") to (" << c.b.x << ", " << c.b.y << ")";
    }
  }
}

TEST(BandedOutline, FewerThanThreePointsAnswerNothing) {
  const BandedOutline outline({P(0, 0), P(1, 0)}, 0.25);
  EXPECT_FALSE(outline.Usable());
  EXPECT_FALSE(outline.LeavesOut(P(5, 5), 0.01));
}

}  // namespace
