// Probes of the kernel's segment meetings and side test under a change of drawing unit, a turn, a
// mirror and a move up to 10,000 km. Each figure is designed in metres with its answer known by
// construction; the placed coordinates are formed in long double and rounded once, and every expected
// meeting point is recomputed in long double from the rounded coordinates the kernel sees, so only
// the kernel's own decisions and arithmetic are judged.
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Place {
  const char *unitName;
  long double unit;  // drawing units per metre
  long double turn;  // radians
  bool mirror;       // y -> -y before the turn
  long double moveX, moveY;  // metres, after the turn
};

std::vector<Place> Placements() {
  const struct {
    const char *n;
    long double u;
  } units[] = {{"m", 1.0L}, {"mm", 1000.0L}, {"ft", 1.0L / 0.3048L}, {"um", 1e6L}, {"km", 1e-3L}};
  const long double turns[] = {0.0L, 1.5707963267948966192L, 0.5235987755982988731L, 0.7137L, 2.5L, -1.9L};
  const long double moves[][2] = {{0.0L, 0.0L}, {1234.5L, -678.25L}, {1e7L, 2.5e6L}, {-6e6L, 8e6L}};
  std::vector<Place> out;
  for (const auto &u : units)
    for (long double t : turns)
      for (bool m : {false, true})
        for (const auto &mv : moves) out.push_back(Place{u.n, u.u, t, m, mv[0], mv[1]});
  return out;
}

sPoint Put(const Place &p, long double x, long double y) {
  if (p.mirror) y = -y;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  const long double X = (x * c - y * s + p.moveX) * p.unit, Y = (x * s + y * c + p.moveY) * p.unit;
  return sPoint{double(X), double(Y), 0.0};
}

long double PutAngle(const Place &p, long double a) { return (p.mirror ? -a : a) + p.turn; }

std::string Where(const Place &p) {
  std::ostringstream s;
  s << p.unitName << " turn " << double(p.turn) << (p.mirror ? " mirrored" : "") << " move (" << double(p.moveX)
    << ", " << double(p.moveY) << ") m";
  return s.str();
}

long double Mag(std::initializer_list<sPoint> ps) {
  long double m = 0.0L;
  for (const sPoint &q : ps) m = std::fmax(m, std::fmax(fabsl(q.x), fabsl(q.y)));
  return m;
}

// The meeting point of the lines through the rounded points, in long double; false when exactly parallel.
bool Meet(const sPoint &a1, const sPoint &a2, const sPoint &b1, const sPoint &b2, long double *x, long double *y,
          long double *sine) {
  const long double dx = (long double)a2.x - a1.x, dy = (long double)a2.y - a1.y;
  const long double ex = (long double)b2.x - b1.x, ey = (long double)b2.y - b1.y;
  const long double det = dx * ey - dy * ex;
  if (det == 0.0L) return false;
  const long double t = (((long double)b1.x - a1.x) * ey - ((long double)b1.y - a1.y) * ex) / det;
  *x = a1.x + t * dx;
  *y = a1.y + t * dy;
  *sine = fabsl(det) / (hypotl(dx, dy) * hypotl(ex, ey));
  return true;
}

// A pair of segments in metres with the designed answer: meets (within both, or at the shared end)
// and where.
struct Pair {
  const char *name;
  long double a1x, a1y, a2x, a2y, b1x, b1y, b2x, b2y;
  bool meets;      // the designed answer: the segments meet (a crossing, a T, a touch of ends)
  bool parallel;   // the lines are parallel (no meeting point of the lines)
  long double mx, my;  // where they meet, when they do
};

const long double kTiny = 3e-4L;  // 0.3 mm, and 3e-4 rad

std::vector<Pair> Pairs() {
  std::vector<Pair> v;
  // Two 0.3 mm segments crossing at their middles at 3e-4 rad.
  {
    const long double h = kTiny / 2, c = cosl(kTiny), s = sinl(kTiny);
    v.push_back({"nearly parallel crossing", 0, 0, kTiny, 0, h - h * c, -h * s, h + h * c, h * s, true, false, h, 0});
  }
  // T-junctions: a stem ending exactly on a bar 1 m long, at 90 degrees, 0.01 rad and 3e-4 rad.
  for (long double alpha : {1.5707963267948966192L, 0.01L, kTiny}) {
    const long double len = 0.5L;
    v.push_back({alpha > 1 ? "T square" : (alpha > 0.001L ? "T at 0.01 rad" : "T at 3e-4 rad"), 0, 0, 1, 0,
                 0.5L - len * cosl(alpha), -len * sinl(alpha), 0.5L, 0, true, false, 0.5L, 0});
  }
  // The same shallow stem 0.3 mm long.
  v.push_back({"T 0.3 mm stem at 3e-4 rad", 0, 0, 1, 0, 0.5L - kTiny * cosl(kTiny), -kTiny * sinl(kTiny), 0.5L, 0,
               true, false, 0.5L, 0});
  // Ends touching: at a right angle, nearly straight on, nearly folded back.
  v.push_back({"touch square", 0, 0, 1, 0, 1, 0, 1, 1, true, false, 1, 0});
  v.push_back({"touch straight on", 0, 0, 1, 0, 1, 0, 1 + cosl(kTiny), sinl(kTiny), true, false, 1, 0});
  v.push_back({"touch folded back", 0, 0, 1, 0, 1, 0, 1 - cosl(kTiny), sinl(kTiny), true, false, 1, 0});
  // Parallel and collinear pairs.
  v.push_back({"parallel 1 m apart", 0, 0, 2, 0, 0, 1, 2, 1, false, true, 0, 0});
  v.push_back({"collinear overlapping", 0, 0, 2, 0, 1, 0, 3, 0, false, true, 0, 0});
  v.push_back({"collinear touching", 0, 0, 1, 0, 1, 0, 2, 0, true, true, 1, 0});
  return v;
}

struct Placed {
  sPoint a1, a2, b1, b2;
  long double size;  // the shorter segment's length in drawing units
};

Placed PutPair(const Place &p, const Pair &q) {
  Placed r{Put(p, q.a1x, q.a1y), Put(p, q.a2x, q.a2y), Put(p, q.b1x, q.b1y), Put(p, q.b2x, q.b2y), 0};
  r.size = std::fmin(hypotl((long double)r.a2.x - r.a1.x, (long double)r.a2.y - r.a1.y),
                     hypotl((long double)r.b2.x - r.b1.x, (long double)r.b2.y - r.b1.y));
  return r;
}

// Whether got lies where the meeting point of the rounded inputs lies: 1e-9 of the figure plus the
// rounding of the coordinates over the sine of the angle of the lines.
bool PointAgrees(const sPoint &got, const Placed &s, const sPoint &designed, long double *off, long double *tol) {
  long double x, y, sine;
  if (!Meet(s.a1, s.a2, s.b1, s.b2, &x, &y, &sine)) {
    x = designed.x;
    y = designed.y;
    sine = 1.0L;
  }
  const long double m = Mag({s.a1, s.a2, s.b1, s.b2});
  *tol = 1e-9L * s.size + 16.0L * DBL_EPSILON * m / std::fmax(sine, 1e-3L);
  *off = hypotl(got.x - x, got.y - y);
  return *off <= *tol;
}

std::string Fmt(long double v) {
  std::ostringstream s;
  s.precision(17);
  s << double(v);
  return s.str();
}

// Runs one kernel meeting over every pair, placement and argument order; returns the disagreements.
// call(a1, a2, b1, b2, &out) -> code; codeMeet/codeNot: the code the designed answer asks for.
template <class F>
std::vector<std::string> Sweep(const char *what, F call, int codeMeet, int codeNot, int codeParallelTouch,
                               bool checkPoint, const char *only = nullptr) {
  std::vector<std::string> bad;
  for (const Pair &q : Pairs()) {
    if (only && std::string(q.name) != only) continue;
    for (const Place &p : Placements()) {
      const Placed s = PutPair(p, q);
      const sPoint designed = Put(p, q.mx, q.my);
      for (int order = 0; order < 2; ++order) {
        sPoint out{0, 0, 0};
        const int code = order == 0 ? call(s.a1, s.a2, s.b1, s.b2, &out) : call(s.b1, s.b2, s.a1, s.a2, &out);
        const int want = q.meets ? (q.parallel ? codeParallelTouch : codeMeet) : codeNot;
        std::ostringstream why;
        if (code != want) {
          why << what << " " << q.name << (order ? " (B first)" : "") << " at " << Where(p) << ": code " << code
              << ", expected " << want;
        } else if (checkPoint && q.meets) {
          long double off, tol;
          if (!PointAgrees(out, s, designed, &off, &tol))
            why << what << " " << q.name << (order ? " (B first)" : "") << " at " << Where(p) << ": point off by "
                << Fmt(off) << " (allowed " << Fmt(tol) << ")";
        }
        if (!why.str().empty()) bad.push_back(why.str());
      }
    }
  }
  return bad;
}

std::string Join(const std::vector<std::string> &v, size_t most = 12) {
  std::ostringstream s;
  s << v.size() << " disagreements";
  for (size_t i = 0; i < v.size() && i < most; ++i) s << "\n  " << v[i];
  return s.str();
}

int Intersect2D(const sPoint &a1, const sPoint &a2, const sPoint &b1, const sPoint &b2, sPoint *out) {
  return Intersect2Lines2D(&a1, &a2, &b1, &b2, out);
}
int WithinLength(const sPoint &a1, const sPoint &a2, const sPoint &b1, const sPoint &b2, sPoint *out) {
  return LinesIntersectWithinLength(&a1, &a2, &b1, &b2, out);
}
int SlopeForm(const sPoint &a1, const sPoint &a2, const sPoint &b1, const sPoint &b2, sPoint *out) {
  return LinesIntersect(&a1, &a2, &b1, &b2, out);
}

}  // namespace

// ---- Segment meetings: crossings, touches and parallel pairs ----

TEST(KernelPlacementProbe, Intersect2Lines2DCrossingsTouchesAndParallelPairs) {
  std::vector<std::string> bad;
  for (const char *n : {"nearly parallel crossing", "T square", "T at 0.01 rad", "touch square", "touch straight on",
                        "touch folded back", "parallel 1 m apart", "collinear overlapping", "collinear touching"}) {
    auto b = Sweep("Intersect2Lines2D", Intersect2D, 2, 0, 2, true, n);
    bad.insert(bad.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

TEST(KernelPlacementProbe, LinesIntersectWithinLengthCrossingsTouchesAndParallelPairs) {
  std::vector<std::string> bad;
  for (const char *n : {"nearly parallel crossing", "T square", "T at 0.01 rad", "touch square", "touch straight on",
                        "touch folded back", "parallel 1 m apart", "collinear overlapping"}) {
    auto b = Sweep("LinesIntersectWithinLength", WithinLength, 1, 0, 0, true, n);
    bad.insert(bad.end(), b.begin(), b.end());
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// A shallow T: a stem ending exactly on the bar at 3e-4 rad. Turned, the stem's end is rounded up to
// half a unit in the last place off the bar's line, which moves the meeting point along the stem by
// that over the sine (3e-4): beyond the length rule at the stem's end, which is measured along the
// segment rather than off the other one.
// Once failed (142 of 960 cases, both argument orders, also 1.2 km out in um, mm and km). Reproduction, in m:
//   bar  A (-6000000, 8000000)-(-5999999.2440550942, 8000000.6546352422)
//   stem B (-5999999.9999017874, 7999999.9998866227)-(-5999999.6220275471, 8000000.3273176206)
//   B's end lies 3.5e-10 m off A's line (0.4 of a rounding step there), the lines meet 1.17e-6 m
//   beyond it along B (the length rule there: 8.05e-8 m).
//   Intersect2Lines2D(A, B) and (B, A) give 1, expected 2; LinesIntersectWithinLength gives 0, expected 1.
//   The same T unturned, or turned 0.7137 rad at the origin, gives 2 and 1.
TEST(KernelPlacementProbe, ShallowTIntersect2Lines2D) {
  std::vector<std::string> bad = Sweep("Intersect2Lines2D", Intersect2D, 2, 0, 2, true, "T at 3e-4 rad");
  auto b = Sweep("Intersect2Lines2D", Intersect2D, 2, 0, 2, true, "T 0.3 mm stem at 3e-4 rad");
  bad.insert(bad.end(), b.begin(), b.end());
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

TEST(KernelPlacementProbe, ShallowTLinesIntersectWithinLength) {
  std::vector<std::string> bad = Sweep("LinesIntersectWithinLength", WithinLength, 1, 0, 0, true, "T at 3e-4 rad");
  auto b = Sweep("LinesIntersectWithinLength", WithinLength, 1, 0, 0, true, "T 0.3 mm stem at 3e-4 rad");
  bad.insert(bad.end(), b.begin(), b.end());
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// The slope form: every non-parallel pair meets (1) where the lines meet, parallel pairs give 0.
// Once failed (70 of 1440 cases). Reproductions, in m:
//   (1) Two 0.3 mm segments crossing at 3e-4 rad, turned 90 degrees, 10,000 km out:
//       A (10000000, 2500000)-(10000000, 2500000.0003), B (10000000.000000045, 2500000)-(9999999.9999999553,
//       2500000.0003): LinesIntersect gives 0 (both taken for vertical: a run in x of 9e-8 m is within
//       the 1e-14 magnitude term, 1e-7 m), expected 1 at (10000000, 2500000.00015); at the origin it gives 1.
//   (2) Two segments touching end to end at a right angle, turned 90 degrees and mirrored at the origin:
//       A (0, 0)-(8.3337429185208788e-20, 1), B (8.3337429185208788e-20, 1)-(1, 1): LinesIntersect gives 1
//       at (4.17e-20, 0), a whole metre from the meeting point (0, 1) (A's mid x lies outside B's x range by
//       4e-20, so y is left 0); Intersect2Lines2D gives (8.3e-20, 1).
TEST(KernelPlacementProbe, LinesIntersectSlopeForm) {
  std::vector<std::string> bad;
  for (const Pair &q : Pairs()) {
    for (const Place &p : Placements()) {
      const Placed s = PutPair(p, q);
      for (int order = 0; order < 2; ++order) {
        sPoint out{0, 0, 0};
        const int code = order == 0 ? SlopeForm(s.a1, s.a2, s.b1, s.b2, &out) : SlopeForm(s.b1, s.b2, s.a1, s.a2, &out);
        const int want = q.parallel ? 0 : 1;
        std::ostringstream why;
        if (code != want) {
          why << "LinesIntersect " << q.name << (order ? " (B first)" : "") << " at " << Where(p) << ": code " << code
              << ", expected " << want;
        } else if (want == 1) {
          long double off, tol;
          if (!PointAgrees(out, s, Put(p, q.mx, q.my), &off, &tol))
            why << "LinesIntersect " << q.name << (order ? " (B first)" : "") << " at " << Where(p)
                << ": point off by " << Fmt(off) << " (allowed " << Fmt(tol) << ")";
        }
        if (!why.str().empty()) bad.push_back(why.str());
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// Bearing lines from two points 1 m apart across, at 3e-4 rad to one another, and at a right angle.
TEST(KernelPlacementProbe, BearingMeetings) {
  std::vector<std::string> bad;
  struct B {
    const char *name;
    long double p1x, p1y, a1, p2x, p2y, a2, mx, my;
  };
  const long double t = kTiny;
  // From (0,0) along 0 and from (0,1) along -t: they meet at x = 1 / tan t.
  const B cases[] = {{"right angle", 0, 0, 0, 5, -3, 1.5707963267948966192L, 5, 0},
                     {"3e-4 rad", 0, 0, 0, 0, 1, -t, 1 / tanl(t), 0},
                     {"3e-4 rad 0.3 mm apart", 0, 0, 0, 0, kTiny, -t, kTiny / tanl(t), 0}};
  for (const B &c : cases) {
    for (const Place &p : Placements()) {
      const sPoint p1 = Put(p, c.p1x, c.p1y), p2 = Put(p, c.p2x, c.p2y);
      const double a1 = double(PutAngle(p, c.a1)), a2 = double(PutAngle(p, c.a2));
      sPoint out{0, 0, 0};
      const int code = CalcBearingsIntersectionPt(&p1, a1, &p2, a2, &out);
      // The lines through the rounded points along the rounded angles.
      long double x, y, sine;
      const sPoint f1{p1.x + cos(a1), p1.y + sin(a1), 0}, f2{p2.x + cos(a2), p2.y + sin(a2), 0};
      const long double d1x = cosl(a1), d1y = sinl(a1), d2x = cosl(a2), d2y = sinl(a2);
      const long double det = d1x * d2y - d1y * d2x;
      const long double tt = (((long double)p2.x - p1.x) * d2y - ((long double)p2.y - p1.y) * d2x) / det;
      x = p1.x + tt * d1x;
      y = p1.y + tt * d1y;
      sine = fabsl(det);
      (void)f1;
      (void)f2;
      const long double m = std::fmax(Mag({p1, p2}), std::fmax(fabsl(x), fabsl(y)));
      const long double size = hypotl(c.mx - c.p1x, c.my - c.p1y) * p.unit;
      const long double tol = 1e-9L * size + 16.0L * DBL_EPSILON * m / sine;
      const long double off = hypotl(out.x - x, out.y - y);
      if (code != 0 || !(off <= tol))
        bad.push_back(std::string("CalcBearingsIntersectionPt ") + c.name + " at " + Where(p) + ": code " +
                      std::to_string(code) + " off " + Fmt(off) + " allowed " + Fmt(tol));
      sPoint out2{0, 0, 0}, out3{0, 0, 0};
      PtAndAngleIntersection(&p1, a1, &p2, a2, &out2);
      const long double off2 = hypotl(out2.x - x, out2.y - y);
      if (!(off2 <= tol))
        bad.push_back(std::string("PtAndAngleIntersection ") + c.name + " at " + Where(p) + ": off " + Fmt(off2) +
                      " allowed " + Fmt(tol));
      const sPoint d1{cos(a1), sin(a1), 0}, d2{cos(a2), sin(a2), 0};
      const bool met = Intersect2LinesPointVec2D(&p1, &d1, &p2, &d2, &out3);
      const long double off3 = hypotl(out3.x - x, out3.y - y);
      if (!met || !(off3 <= tol))
        bad.push_back(std::string("Intersect2LinesPointVec2D ") + c.name + " at " + Where(p) + ": " +
                      std::to_string(met) + " off " + Fmt(off3) + " allowed " + Fmt(tol));
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// ---- The side of a point ----

// Points exactly on a line (on it in the design, rounded once when placed) are on it, for both
// argument orders of the line.
TEST(KernelPlacementProbe, SideOfLineOnTheLine) {
  std::vector<std::string> bad;
  struct L {
    const char *name;
    long double len;  // metres; the line runs from (0,0) along (3,4)/5
  };
  const L lines[] = {{"50 m", 50}, {"1 m", 1}, {"5 cm", 0.05L}, {"0.3 mm", kTiny}};
  for (const L &l : lines) {
    const long double ux = 0.6L, uy = 0.8L;
    for (const Place &p : Placements()) {
      const sPoint a = Put(p, 0, 0), b = Put(p, ux * l.len, uy * l.len);
      // Points on the line: its middle, a quarter, and beyond the end.
      for (long double f : {0.5L, 0.25L, 1.75L, -0.5L}) {
        const sPoint c = Put(p, ux * l.len * f, uy * l.len * f);
        const int s1 = SideOfLine(&a, &b, &c), s2 = SideOfLine(&b, &a, &c);
        if (s1 != 0 || s2 != 0)
          bad.push_back(std::string("SideOfLine ") + l.name + " on at " + Fmt(f) + " at " + Where(p) + ": " +
                        std::to_string(s1) + " / " + std::to_string(s2));
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// Points 1e-6 of the segment off a line (and at least eight rounding steps off) are on their side, for
// both argument orders of the line.
// Once failed (240 cases: the 5 cm line 10,000 km out, every unit, turn and mirror). Reproduction, in m:
//   a (10000000, 2500000), b (10000000.03, 2500000.04), c (10000000.01499996, 2500000.02000003) (as
//   doubles: c lies 4.99e-8 m left of a-b, 27 rounding steps there): SideOfLine(a, b, c) = SideOfLine(b, a,
//   c) = 0, expected 1 and -1. The band's magnitude term (1e-14 of 1e7 m, 1e-7 m) is 45 rounding steps wide; near the
//   origin the same figure gives 1 and -1.
TEST(KernelPlacementProbe, SideOfLineVisiblyOff) {
  std::vector<std::string> bad;
  struct L {
    const char *name;
    long double len;  // metres; the line runs from (0,0) along (3,4)/5
  };
  const L lines[] = {{"50 m", 50}, {"1 m", 1}, {"5 cm", 0.05L}, {"0.3 mm", kTiny}};
  for (const L &l : lines) {
    const long double ux = 0.6L, uy = 0.8L;
    for (const Place &p : Placements()) {
      const sPoint a = Put(p, 0, 0), b = Put(p, ux * l.len, uy * l.len);
      // Points 1e-6 of the segment left (in the design) of its middle, where that is at least eight
      // rounding steps of the coordinates.
      for (long double side : {1.0L, -1.0L}) {
        const long double off = side * 1e-6L * l.len;
        const sPoint c = Put(p, ux * l.len * 0.5L - uy * off, uy * l.len * 0.5L + ux * off);
        if (fabsl(off) * p.unit < 8.0L * DBL_EPSILON * Mag({a, b, c})) continue;
        // Its true side from the rounded coordinates.
        const long double cross = ((long double)b.x - a.x) * ((long double)c.y - a.y) -
                                  ((long double)c.x - a.x) * ((long double)b.y - a.y);
        const int want = cross > 0 ? 1 : -1;
        const int s1 = SideOfLine(&a, &b, &c), s2 = SideOfLine(&b, &a, &c);
        if (s1 != want || s2 != -want)
          bad.push_back(std::string("SideOfLine ") + l.name + " 1e-6 off at " + Where(p) + ": " + std::to_string(s1) +
                        " / " + std::to_string(s2) + ", expected " + std::to_string(want) + " / " +
                        std::to_string(-want) + " (distance off " + Fmt(fabsl(off) * p.unit) + ", unit step " +
                        Fmt(DBL_EPSILON * Mag({a, b, c})) + ")");
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// The side of a target against a bearing line: a target 20 m ahead and 2 micrometres (1e-7 of the way)
// to one side of it, far more than the coordinates' rounding anywhere here, is on that side.
TEST(KernelPlacementProbe, SideOfBearingTargetSlightlyOff) {
  std::vector<std::string> bad;
  for (const Place &p : Placements()) {
    for (long double side : {1.0L, -1.0L, 0.05L, -0.05L}) {
      const sPoint o = Put(p, 0, 0);
      const double a = double(PutAngle(p, 0));
      const sPoint c = Put(p, 20, side * 2e-6L);
      const long double cross = cosl(a) * ((long double)c.y - o.y) - sinl(a) * ((long double)c.x - o.x);
      const int want = cross > 0 ? 1 : -1;
      const int got = SideOfBearing(&o, a, &c);
      if (got != want)
        bad.push_back(std::string("SideOfBearing at ") + Where(p) + ": " + std::to_string(got) + ", expected " +
                      std::to_string(want) + " (target " + Fmt(2e-6L * p.unit) + " off over " + Fmt(20 * p.unit) +
                      ", unit step " + Fmt(DBL_EPSILON * Mag({o, c})) + ")");
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}


// A 5 cm stem square to a 1 m bar, ending short of it: by a micrometre (ten times the length rule's
// magnitude term 10,000 km out, 1e-14 of 1e7 m) it falls short in every placement; by 1e-11 m (within
// the rule's share of the stem, 1e-9 of 5 cm, anywhere) it meets the bar, whichever is given first.
// Between the two the answer is the length rule's: a stem 50 nm short (1e-6 of it) meets the bar 10,000
// km out, where the coordinates' magnitude term is 100 nm, and falls short near the origin; the same in
// every unit, as the rule is relative to the coordinates' magnitude.
TEST(KernelPlacementProbe, StemShortOfTheBarByTheLengthRule) {
  std::vector<std::string> bad;
  const struct {
    const char *name;
    long double gap;
    bool meets;
  } stems[] = {{"stem a micrometre short", 1e-6L, false}, {"stem 1e-11 m short", 1e-11L, true}};
  for (const auto &stem : stems) {
    const Pair q{stem.name, 0, 0, 1, 0, 0.5L, -0.05L, 0.5L, -stem.gap, stem.meets, false, 0.5L, 0};
    for (const Place &p : Placements()) {
      const Placed s = PutPair(p, q);
      for (int order = 0; order < 2; ++order) {
        sPoint out{};
        const int c1 = order ? Intersect2D(s.b1, s.b2, s.a1, s.a2, &out) : Intersect2D(s.a1, s.a2, s.b1, s.b2, &out);
        const int c2 = order ? WithinLength(s.b1, s.b2, s.a1, s.a2, &out) : WithinLength(s.a1, s.a2, s.b1, s.b2, &out);
        const int want1 = stem.meets ? 2 : 1, want2 = stem.meets ? 1 : 0;
        if (c1 != want1 || c2 != want2)
          bad.push_back(std::string(stem.name) + (order ? " (stem first)" : "") + " at " + Where(p) +
                        ": Intersect2Lines2D " + std::to_string(c1) + " (expected " + std::to_string(want1) +
                        "), LinesIntersectWithinLength " + std::to_string(c2) + " (expected " +
                        std::to_string(want2) + ")");
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}
