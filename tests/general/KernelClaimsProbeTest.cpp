// Kernel decisions judged by geometry of the test's own: figures drawn in metres with round values
// (whole and half metres, right angles, a T, an L, parallel and collinear pieces), whose answers are
// known by construction, placed in m, mm, ft, um and km, turned, mirrored and moved up to 10,000 km,
// and asked in both argument orders and with each segment reversed. A figure whose answer the
// coordinates' rounding could decide is not in the tables: every answer here is plain in every
// placement.
#include "general/GEN_BANDEDOUTLINE.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Placing {
  const char *unit;
  long double perMetre, turn;
  bool mirror;
  long double moveX, moveY;  // metres
};

std::vector<Placing> Placings() {
  const struct {
    const char *n;
    long double u;
  } units[] = {{"m", 1.0L}, {"mm", 1000.0L}, {"ft", 1.0L / 0.3048L}, {"um", 1e6L}, {"km", 1e-3L}};
  const long double turns[] = {0.0L, 1.5707963267948966192L, 0.5235987755982988731L, 0.7137L, -1.9L};
  const long double moves[][2] = {{0.0L, 0.0L}, {1234.5L, -678.25L}, {1e7L, 2.5e6L}, {-6e6L, 8e6L}};
  std::vector<Placing> out;
  for (const auto &u : units)
    for (long double t : turns)
      for (bool m : {false, true})
        for (const auto &mv : moves) out.push_back(Placing{u.n, u.u, t, m, mv[0], mv[1]});
  return out;
}

sPoint Put(const Placing &p, long double x, long double y) {
  if (p.mirror) y = -y;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  return sPoint{double((x * c - y * s + p.moveX) * p.perMetre), double((x * s + y * c + p.moveY) * p.perMetre), 0.0};
}

// Back to the figure's metres.
void Back(const Placing &p, const sPoint &q, long double *x, long double *y) {
  const long double X = q.x / p.perMetre - p.moveX, Y = q.y / p.perMetre - p.moveY;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  *x = X * c + Y * s;
  *y = -X * s + Y * c;
  if (p.mirror) *y = -*y;
}

std::string Where(const Placing &p) {
  std::ostringstream s;
  s << p.unit << " turn " << double(p.turn) << (p.mirror ? " mirrored" : "") << " at (" << double(p.moveX) << ", "
    << double(p.moveY) << ") m";
  return s.str();
}

struct XY {
  long double x, y;
};

// Two segments and their answer: code of the segment meeting (0 parallel, 1 the lines meet off a
// segment, 2 within both), whether they cross with an end on the other counting (meets) or not (apart),
// and where they meet.
struct Pair {
  const char *name;
  XY a1, a2, b1, b2;
  int code;
  bool meets, apart;
  XY at;
  bool plainSides;  // each end's side of the other's line is plain to the length rule in every placement
};

const Pair kPairs[] = {
    {"right-angle cross", {0, 0}, {10, 0}, {5, -5}, {5, 5}, 2, true, true, {5, 0}, true},
    {"T: stem ends on the bar", {0, 0}, {10, 0}, {5, 0}, {5, 5}, 2, true, false, {5, 0}, true},
    {"L: shared end", {0, 0}, {10, 0}, {10, 0}, {10, 5}, 2, true, false, {10, 0}, true},
    {"diagonal T, half metres", {0, 0}, {10, 10}, {5, 5}, {5.5, 4.5}, 2, true, false, {5, 5}, true},
    {"stem 1 cm short", {0, 0}, {10, 0}, {5, 0.01}, {5, 5}, 1, false, false, {5, 0}, true},
    {"stem 1 um short", {0, 0}, {10, 0}, {5, 1e-6}, {5, 5}, 1, false, false, {5, 0}, true},
    {"stem 1 um through", {0, 0}, {10, 0}, {5, -1e-6}, {5, 5}, 2, true, true, {5, 0}, true},
    {"lines meet beyond both", {0, 0}, {10, 0}, {12, 1}, {12, 5}, 1, false, false, {12, 0}, true},
    {"parallel 1 m apart", {0, 0}, {10, 0}, {0, 1}, {10, 1}, 0, false, false, {0, 0}, true},
    {"nearly parallel (1e-6 rad) crossing", {0, 0}, {100, 0}, {0, -5e-5}, {100, 5e-5}, 2, true, true, {50, 0}, true},
    {"0.3 mm pieces at 3e-4 rad",
     {0, 0},
     {3e-4L, 0},
     {1.5e-4L - 1.5e-4L * 0.99999995500000033750L, -1.5e-4L * 2.9999999550000002025e-4L},
     {1.5e-4L + 1.5e-4L * 0.99999995500000033750L, 1.5e-4L * 2.9999999550000002025e-4L},
     2,
     true,
     true,
     {1.5e-4L, 0},
     // its ends lie 45 nm off the other's line: within the length rule's magnitude term far out
     false},
    {"3 mm pieces at 3e-4 rad",
     {0, 0},
     {3e-3L, 0},
     {1.5e-3L - 1.5e-3L * 0.99999995500000033750L, -1.5e-3L * 2.9999999550000002025e-4L},
     {1.5e-3L + 1.5e-3L * 0.99999995500000033750L, 1.5e-3L * 2.9999999550000002025e-4L},
     2,
     true,
     true,
     {1.5e-3L, 0},
     true},
};

TEST(KernelClaimsProbe, SegmentMeetingsAgreeInEveryPlacementAndOrder) {
  for (const Placing &pl : Placings())
    for (const Pair &f : kPairs) {
      const sPoint a1 = Put(pl, f.a1.x, f.a1.y), a2 = Put(pl, f.a2.x, f.a2.y);
      const sPoint b1 = Put(pl, f.b1.x, f.b1.y), b2 = Put(pl, f.b2.x, f.b2.y);
      const long double lenA = hypotl(f.a2.x - f.a1.x, f.a2.y - f.a1.y), lenB = hypotl(f.b2.x - f.b1.x, f.b2.y - f.b1.y);
      const long double shorter = std::fmin(lenA, lenB);
      const long double sine = f.code ? fabsl((f.a2.x - f.a1.x) * (f.b2.y - f.b1.y) - (f.a2.y - f.a1.y) * (f.b2.x - f.b1.x)) /
                                            (lenA * lenB)
                                      : 1.0L;
      // The meeting point lies within a millionth of the shorter piece, widened by what the rounding of
      // the placed ends (eps of the placement's magnitude) moves it along a piece at this angle.
      const long double far = (fabsl(pl.moveX) + fabsl(pl.moveY) + 100.0L);
      const long double tol = 1e-6L * shorter + 8.0L * DBL_EPSILON * far / sine;
      const sPoint *orders[8][4] = {{&a1, &a2, &b1, &b2}, {&a2, &a1, &b1, &b2}, {&a1, &a2, &b2, &b1},
                                    {&a2, &a1, &b2, &b1}, {&b1, &b2, &a1, &a2}, {&b2, &b1, &a1, &a2},
                                    {&b1, &b2, &a2, &a1}, {&b2, &b1, &a2, &a1}};
      for (int k = 0; k < 8; ++k) {
        const sPoint *p = orders[k][0], *q = orders[k][1], *r = orders[k][2], *s = orders[k][3];
        const std::string at = std::string(f.name) + ", order " + std::to_string(k) + ", " + Where(pl);
        sPoint out{};
        const int32_t code = Intersect2Lines2D(p, q, r, s, &out);
        EXPECT_EQ(code, f.code) << "Intersect2Lines2D: " << at;
        if (code == 2 && f.code == 2) {
          long double x, y;
          Back(pl, out, &x, &y);
          EXPECT_LE(hypotl(x - f.at.x, y - f.at.y), tol) << "Intersect2Lines2D point: " << at;
        }
        sPoint within{};
        EXPECT_EQ(LinesIntersectWithinLength(p, q, r, s, &within), f.code == 2 ? 1 : 0)
            << "LinesIntersectWithinLength: " << at;
        sPoint meet{};
        EXPECT_EQ(LinesIntersect(p, q, r, s, &meet), f.code == 0 ? 0 : 1) << "LinesIntersect: " << at;
        if (f.code != 0) {
          long double x, y;
          Back(pl, meet, &x, &y);
          EXPECT_LE(hypotl(x - f.at.x, y - f.at.y), tol) << "LinesIntersect point: " << at;
        }
        // The caller's band: the length rule of the shorter piece at the figure's magnitude.
        const double band = LengthTolerance(double(shorter * pl.perMetre), PlanMagnitude({p, q, r, s}));
        if (!f.plainSides) continue;
        EXPECT_EQ(SegmentsCross(p, q, r, s, SegmentTie::Meets, band), f.meets) << "SegmentsCross Meets: " << at;
        EXPECT_EQ(SegmentsCross(p, q, r, s, SegmentTie::Apart, band), f.apart) << "SegmentsCross Apart: " << at;
      }
    }
}

// A line and a point with its side (1 left, -1 right, 0 on the line) in the figure's own sense.
struct Side {
  const char *name;
  XY a, b, c;
  int side;
};

const Side kSides[] = {
    {"1 m left of a 10 m line", {0, 0}, {10, 0}, {5, 1}, 1},
    {"1 m right of a 10 m line", {0, 0}, {10, 0}, {5, -1}, -1},
    {"on the middle of a 10 m line", {0, 0}, {10, 0}, {5, 0}, 0},
    {"on a whole-metre diagonal", {0, 0}, {10, 10}, {3, 3}, 0},
    {"on the line 10 m beyond its end", {0, 0}, {10, 0}, {20, 0}, 0},
    {"1e-13 of the length off", {0, 0}, {10, 0}, {5, 1e-12}, 0},
    {"1e-7 of the length off", {0, 0}, {10, 0}, {5, 1e-6}, 1},
    {"1e-7 m off a 0.3 mm line", {0, 0}, {3e-4L, 0}, {1.5e-4L, -1e-7L}, -1},
    {"1 um off a 5 cm bar", {0, 0}, {0.05, 0}, {0.025, 1e-6}, 1},
};

TEST(KernelClaimsProbe, SideOfLineAgreesInEveryPlacementBothSenses) {
  for (const Placing &pl : Placings())
    for (const Side &f : kSides) {
      const sPoint a = Put(pl, f.a.x, f.a.y), b = Put(pl, f.b.x, f.b.y), c = Put(pl, f.c.x, f.c.y);
      const int expected = pl.mirror ? -f.side : f.side;
      const std::string at = std::string(f.name) + ", " + Where(pl);
      EXPECT_EQ(SideOfLine(&a, &b, &c), expected) << at;
      EXPECT_EQ(SideOfLine(&b, &a, &c), -expected) << "reversed: " << at;
      if (expected != 0) {
        EXPECT_EQ(SideOfDirection(&a, b.x - a.x, b.y - a.y, &c, 0.0), expected) << "SideOfDirection: " << at;
      }
    }
}

// Two legs meeting at a corner, rounded with a radius: the tangent points, the centre and the sweep.
struct Corner {
  const char *name;
  XY a1, corner, b2;
  long double radius;
  XY ta, tb, centre;
  long double sweep;
};

const Corner kCorners[] = {  // (tangent points, centre and sweep by construction)
    {"right-angle left turn", {0, 0}, {10, 0}, {10, 10}, 2, {8, 0}, {10, 2}, {8, 2}, 1.5707963267948966192L},
    {"right-angle right turn", {0, 0}, {10, 0}, {10, -10}, 2, {8, 0}, {10, -2}, {8, -2}, -1.5707963267948966192L},
    {"fillet takes both whole legs", {0, 0}, {2, 0}, {2, 2}, 2, {0, 0}, {2, 2}, {0, 2}, 1.5707963267948966192L},
    {"half turn of a right angle, 45 deg", {0, 0}, {10, 0}, {20, 10}, 5, {10 - 5 * 0.41421356237309504880L, 0},
     {10 + 5 * 0.41421356237309504880L * 0.70710678118654752440L, 5 * 0.41421356237309504880L * 0.70710678118654752440L},
     {10 - 5 * 0.41421356237309504880L, 5}, 0.78539816339744830962L},
    {"shallow corner, 1e-3 rad, radius 100 m", {0, 0}, {10, 0}, {10 + 10 * cosl(1e-3L), 10 * sinl(1e-3L)}, 100,
     {10 - 100 * tanl(5e-4L), 0}, {10 + 100 * tanl(5e-4L) * cosl(1e-3L), 100 * tanl(5e-4L) * sinl(1e-3L)},
     {10 - 100 * tanl(5e-4L), 100}, 1e-3L},
};

TEST(KernelClaimsProbe, LineFilletAgreesInEveryPlacement) {
  for (const Placing &pl : Placings())
    for (const Corner &f : kCorners) {
      const sPoint a1 = Put(pl, f.a1.x, f.a1.y), b2 = Put(pl, f.b2.x, f.b2.y);
      sPoint a2 = Put(pl, f.corner.x, f.corner.y), b1 = a2, centre{};
      double start = 0.0, sweep = 0.0;
      const std::string at = std::string(f.name) + ", " + Where(pl);
      ASSERT_EQ(LineFillet(&a1, &a2, &b1, &b2, double(f.radius * pl.perMetre), &centre, &start, &sweep), 1) << at;
      const long double tol = 1e-6L * f.radius;
      long double x, y;
      Back(pl, a2, &x, &y);
      EXPECT_LE(hypotl(x - f.ta.x, y - f.ta.y), tol) << "first tangent point: " << at;
      Back(pl, b1, &x, &y);
      EXPECT_LE(hypotl(x - f.tb.x, y - f.tb.y), tol) << "second tangent point: " << at;
      Back(pl, centre, &x, &y);
      EXPECT_LE(hypotl(x - f.centre.x, y - f.centre.y), tol) << "centre: " << at;
      EXPECT_NEAR(sweep, double(pl.mirror ? -f.sweep : f.sweep), 1e-6) << "sweep: " << at;
    }
}

// Two positions of a figure 10 m across: a share 1e-10 of its size apart they are one, 1e-7 apart two.
TEST(KernelClaimsProbe, PlanPointsCoincideAgreesInEveryPlacement) {
  const struct {
    XY d;
    bool one;
  } cases[] = {{{1e-9L, 0}, true}, {{0, -1e-9L}, true}, {{7e-10L, 7e-10L}, true},
               {{1e-6L, 0}, false}, {{0, 1e-6L}, false}, {{-8e-7L, 6e-7L}, false}};
  for (const Placing &pl : Placings())
    for (const auto &c : cases) {
      const sPoint a = Put(pl, 3, 4), b = Put(pl, 3 + c.d.x, 4 + c.d.y);
      EXPECT_EQ(PlanPointsCoincide(&a, &b, double(10 * pl.perMetre)), c.one)
          << "offset (" << double(c.d.x) << ", " << double(c.d.y) << ") m, " << Where(pl);
      EXPECT_EQ(PlanPointsCoincide(&b, &a, double(10 * pl.perMetre)), c.one)
          << "swapped, offset (" << double(c.d.x) << ", " << double(c.d.y) << ") m, " << Where(pl);
    }
}

// Segments through a 10 m square's corners: whether the outline leaves a point of the segment out.
TEST(KernelClaimsProbe, BandedOutlineSegmentsThroughCornersAgreeInEveryPlacement) {
  const XY ring[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const struct {
    const char *name;
    XY a, b;
    bool leavesOut;
  } cases[] = {
      {"corner to opposite corner", {0, 0}, {10, 10}, false},
      {"corner to corner along an edge", {0, 0}, {10, 0}, false},
      {"through two corners, ends outside", {-5, -5}, {15, 15}, true},
      {"touching one corner from outside", {-5, 5}, {5, -5}, true},
      {"corner to the middle", {10, 0}, {5, 5}, false},
      {"corner to outside past the opposite corner", {0, 0}, {20, 20}, true},
  };
  for (const Placing &pl : Placings()) {
    std::vector<sPoint> r;
    for (const XY &v : ring) r.push_back(Put(pl, v.x, v.y));
    for (int start = 0; start < 4; ++start)
      for (bool reversed : {false, true}) {
        std::vector<sPoint> rr;
        for (int i = 0; i < 4; ++i) rr.push_back(r[reversed ? (start + 4 - i) % 4 : (start + i) % 4]);
        BandedOutline outline(rr, double(1 * pl.perMetre));
        for (const auto &c : cases) {
          const sPoint a = Put(pl, c.a.x, c.a.y), b = Put(pl, c.b.x, c.b.y);
          const double tol = double(1e-6L * pl.perMetre);
          const std::string at = std::string(c.name) + ", ring from " + std::to_string(start) +
                                 (reversed ? " reversed, " : ", ") + Where(pl);
          EXPECT_EQ(outline.LeavesOut(a, b, double(100 * pl.perMetre), tol, 1), c.leavesOut) << at;
          EXPECT_EQ(outline.LeavesOut(b, a, double(100 * pl.perMetre), tol, 1), c.leavesOut) << "swapped: " << at;
        }
      }
  }
}

// A stem ending 50 nm short of a 5 cm bar: the coordinates show the gap in every placement (about 27
// rounding steps of a coordinate 10,000 km out), so the stem lies wholly on one side of the bar and does
// not meet it. Near the origin all agree. At (1e7, 2.5e6) m and (-6e6, 8e6) m, in every unit, turn and
// mirror, SideOfLine puts the stem's end on its side while Intersect2Lines2D (either order) gives 2 and
// LinesIntersectWithinLength 1. In m, unturned: bar (10000000, 2500000)-(10000000.05, 2500000), stem
// (10000000.025, 2500000.00000005)-(10000000.025, 2500000.05): SideOfLine 1, Intersect2Lines2D 2 (the
// length rule's 1e-14 of the magnitude is 100 nm there; the orientation band about 3 nm).
TEST(KernelClaimsProbe, ShortStemOffAShortBarSideAndMeetingAgree) {
  for (const Placing &pl : Placings()) {
    const sPoint a = Put(pl, 0, 0), b = Put(pl, 0.05L, 0);
    const sPoint s1 = Put(pl, 0.025L, 50e-9L), s2 = Put(pl, 0.025L, 0.05L);
    const std::string at = Where(pl);
    const int left = pl.mirror ? -1 : 1;
    EXPECT_EQ(SideOfLine(&a, &b, &s1), left) << "stem end side: " << at;
    sPoint out{};
    EXPECT_EQ(Intersect2Lines2D(&a, &b, &s1, &s2, &out), 1) << "bar first: " << at;
    EXPECT_EQ(Intersect2Lines2D(&s1, &s2, &a, &b, &out), 1) << "stem first: " << at;
    EXPECT_EQ(LinesIntersectWithinLength(&a, &b, &s1, &s2, &out), 0) << "within length: " << at;
  }
}

} // namespace
