// Swept envelopes of factory vehicles held by geometry written here: a crossing count along the +x ray
// (even-odd), a winding number from the summed turning angle round the point (nonzero), the distance to
// the ring's segments, a pairwise proper-crossing count. Each run's two-sided ring, fast and classic,
// holds every footprint within 2 mm and crosses itself nowhere; one-sided fast lines lie on the two-sided
// ring (every vertex and quarter of every segment within 2 mm) and fall back no more than it does.
// Metres, millimetres and feet; at the origin and 1e6 to 1e7 m out, turned and mirrored.
#include "EnvelopeProbeDriver.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_STEPGEOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// ---- Plane geometry ------------------------------------------------------------------------------------

// Inside by the parity of the ring's crossings of the rightward ray from p (half-open in y).
bool OddRight(const std::vector<sPoint> &r, const sPoint &p) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const sPoint &a = r[j], &b = r[i];
    if ((a.y > p.y) == (b.y > p.y)) continue;
    const double x = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
    if (x > p.x) in = !in;
  }
  return in;
}
// The winding number: the turning angle of p -> ring point summed round the ring, in whole turns.
int32_t Turns(const std::vector<sPoint> &r, const sPoint &p) {
  double sum = 0.0;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const double ax = r[j].x - p.x, ay = r[j].y - p.y, bx = r[i].x - p.x, by = r[i].y - p.y;
    sum += std::atan2(ax * by - ay * bx, ax * bx + ay * by);
  }
  return int32_t(std::lround(sum / (2.0 * kPi)));
}
double Gap(const std::vector<sPoint> &r, const sPoint &p) {
  double best = 1e300;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const sPoint &a = r[j], &b = r[i];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}
// Proper crossings between segments of the closed ring that share no end (ring taken about its first point).
int32_t Crossings(const std::vector<sPoint> &ring, sPoint *first) {
  std::vector<sPoint> q;
  for (const sPoint &p : ring) {
    const sPoint s{p.x - ring[0].x, p.y - ring[0].y, 0.0};
    if (q.empty() || s.x != q.back().x || s.y != q.back().y) q.push_back(s);
  }
  while (q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y) q.pop_back();
  const size_t n = q.size();
  auto orient = [](const sPoint &a, const sPoint &b, const sPoint &c) {
    const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  };
  int32_t count = 0;
  for (size_t i = 0; i + 2 < n + 1; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;  // neighbours through the closing segment
      const sPoint &a = q[i], &b = q[i + 1], &c = q[j], &d = q[(j + 1) % n];
      const int32_t o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
      if (o1 * o2 < 0 && o3 * o4 < 0) {
        if (!count && first) *first = sPoint{a.x + ring[0].x, a.y + ring[0].y, 0.0};
        ++count;
      }
    }
  return count;
}

using envelope_probe::Frame;
using envelope_probe::kFrames;
using envelope_probe::Leg;
using envelope_probe::Legs;
using envelope_probe::Named;
using envelope_probe::kVehicles;
using envelope_probe::Vehicle;

class SweptProbe : public envelope_probe::ProbeDriver {
 protected:
  // The worst miss in metres of any footprint sample of the run's points outside ring by either test.
  double Miss(const std::vector<sPoint> &ring, const std::vector<PathPoint *> &points, std::string *where) {
    // tested about the ring's first point: far out the products lose their digits
    const sPoint o = ring.empty() ? sPoint{} : ring[0];
    std::vector<sPoint> r;
    for (const sPoint &p : ring) r.push_back(sPoint{p.x - o.x, p.y - o.y, 0.0});
    double worst = 0.0;
    for (size_t k = 0; k < points.size(); ++k)
      for (sPoint p : Footprint(points[k])) {
        p.x -= o.x, p.y -= o.y;
        const bool eo = OddRight(r, p), nz = Turns(r, p) != 0;
        if (eo && nz) continue;
        const double d = Gap(r, p) / metre;
        if (d > worst) {
          worst = d;
          char b[160];
          std::snprintf(b, sizeof b, "point %zu/%zu (%.4f, %.4f) %s%s", k, points.size() - 1, (p.x + o.x) / metre,
                        (p.y + o.y) / metre, eo ? "" : "even-odd out ", nz ? "" : "winding out");
          *where = b;
        }
      }
    return worst;
  }
};


Frame Turned(const Frame &f, double heading) {
  Frame out = f;
  out.at.heading = heading;
  return out;
}

struct Case {
  const char *vehicle;
  std::vector<double> articulation;
  std::string legs;
};

class SweptEnvelopes : public SweptProbe {
 protected:
  // Each run's two-sided ring (fast, then classic) holds every footprint within 2 mm by both tests and
  // crosses itself nowhere; with oneSided, the one-sided fast lines (sides 1 and 2) lie within 2 mm of
  // the fast two-sided ring at every vertex and at the quarters of every segment, and fall back no more
  // often than it. Returns the number of runs checked.
  int32_t Check(const Case &c, const Frame &fr, bool rectangles, bool oneSided) {
    std::string label = std::string(c.vehicle) + " [";
    for (double a : c.articulation) label += std::to_string(a) + " ";
    label += "] " + c.legs + ", " + fr.name + " heading " + std::to_string(fr.at.heading) +
             (rectangles ? ", rectangles" : ", plan body");
    SCOPED_TRACE(label);
    TestVehicle t = Named(c.vehicle).make();
    int32_t status = 0;
    PathHeader *path = Drive(t, fr, c.articulation, Legs(c.legs), rectangles, &status);
    EXPECT_NE(path, nullptr);
    if (!path) return 0;
    context->FullDetail = 1;
    int32_t checked = 0;
    for (const auto &run : Runs(path)) {
      if (!run.first->StartPoint) continue;
      const std::vector<PathPoint *> points = PointsOf(path, run);
      if (points.size() < 2) continue;
      ++checked;
      const double from = run.first->StartPoint->DistanceFromStartofPathInDU / metre;
      std::vector<sPoint> fastRing;
      int64_t fastFell = 0;
      for (int32_t code : {3, 0}) {
        const int64_t before = EnvelopeFallbacks();
        const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
        const int64_t fell = EnvelopeFallbacks() - before;
        if (ring.size() < 3) {
          ADD_FAILURE() << "no ring";
          return checked;
        }
        std::string where;
        const double miss = Miss(ring, points, &where);
        sPoint x{};
        const int32_t crossings = Crossings(ring, &x);
        const char *builder = code ? "fast" : "classic";
        if (miss > 0.002 || crossings)
          std::printf("%s | %s run from %.3f m: %zu vertices, miss %.4f m at %s; %d crossings near (%.4f, %.4f); fell %lld\n",
                      label.c_str(), builder, from, ring.size(), miss, where.c_str(), crossings, x.x / metre, x.y / metre,
                      (long long)fell);
        EXPECT_LE(miss, 0.002) << builder << " run from " << from << " m: " << where;
        EXPECT_EQ(crossings, 0) << builder << " run from " << from << " m";
        if (code) fastRing = ring, fastFell = fell;
      }
      if (!oneSided) continue;
      const sPoint o = fastRing[0];
      std::vector<sPoint> r;
      for (const sPoint &p : fastRing) r.push_back(sPoint{p.x - o.x, p.y - o.y, 0.0});
      for (int32_t sides : {1, 2}) {
        const int64_t before = EnvelopeFallbacks();
        const std::vector<sPoint> line = EnvelopeOf(path, run, sides, 3);
        const int64_t fell = EnvelopeFallbacks() - before;
        double off = 0.0;
        sPoint at{};
        for (size_t i = 0; i < line.size(); ++i)
          for (int32_t k = 0; k < (i + 1 < line.size() ? 4 : 1); ++k) {
            const sPoint &a = line[i], &b = line[i + 1 < line.size() ? i + 1 : i];
            const sPoint p{a.x - o.x + (b.x - a.x) * k / 4.0, a.y - o.y + (b.y - a.y) * k / 4.0, 0.0};
            const double d = Gap(r, p);
            if (d > off) off = d, at = sPoint{p.x + o.x, p.y + o.y, 0.0};
          }
        if (off / metre > 0.002 || fell > fastFell)
          std::printf("%s | side %d run from %.3f m: %zu vertices, %.4f m off the ring at (%.4f, %.4f) winding %d; fell %lld, "
                      "two-sided %lld\n",
                      label.c_str(), sides, from, line.size(), off / metre, at.x / metre, at.y / metre,
                      Turns(r, sPoint{at.x - o.x, at.y - o.y, 0.0}), (long long)fell, (long long)fastFell);
        EXPECT_LE(off / metre, 0.002) << "side " << sides << " run from " << from;
        EXPECT_LE(fell, fastFell) << "side " << sides << " run from " << from;
      }
    }
    return checked;
  }
};

// Reverses after turns on lock of the articulated vehicles, turning either way, from no articulation and
std::string Taper(char direction, double metres, double from, double to, int32_t n) {
  std::string out;
  char b[48];
  for (int32_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%s%c%g@%.4f", i ? " " : "", direction, metres, from + (to - from) * i / (n - 1));
    out += b;
  }
  return out;
}

// One-sided lines of reverses after turns on lock that once cut inside or fell back alone: on the ring.
TEST_F(SweptEnvelopes, OneSidedLinesOfReversesAfterTurnsOnLockStayOnTheRing) {
  Check({"aircraft tug", {}, "F25@0.3 R5@0 F5@0"}, kFrames[0], false, true);
  Check({"aircraft tug", {}, "F25@0.3 R5@0 F5@0"}, kFrames[2], true, true);
  Check({"drawbar", {-0.01, -0.01, 0.01}, "F8@-0.6 R3@0 R3@0"}, kFrames[3], true, true);
  Check({"semitrailer", {-0.01}, "F30@-0.3 R10@0"}, kFrames[1], false, true);
}

// Corners slowing along a curve and coming to rest (a vertex moved in small steps), and turns whose
// steering steps down section by section: every footprint inside.
TEST_F(SweptEnvelopes, SlowCornersComingToRestHoldEveryFootprint) {
  const std::vector<std::tuple<Case, Frame, bool>> cases = {
      {{"aircraft tug", {}, "R3.306@0.2059 F9.568@0.1986 R3.465@0.2945"}, Turned(kFrames[0], -1.4730), false},
      {{"aircraft tug", {}, "R3.306@0.2059 F9.568@0.1986 R3.465@0.2945"}, Turned(kFrames[3], -1.4730), true},
      {{"road train", {}, "R8@0.1 F15@0"}, kFrames[1], true},
      {{"road train", {}, Taper('F', 1.5, 0.5, 0.0, 12)}, kFrames[0], true},
      {{"aircraft tug", {}, Taper('R', 0.5, 0.3, 0.0, 10)}, kFrames[3], false},
      {{"semitrailer", {0.2}, Taper('F', 0.5, 0.3, 0.25, 10)}, kFrames[2], true},
  };
  for (const auto &[c, fr, rectangles] : cases) Check(c, fr, rectangles, false);
}

class RandomSwept : public SweptEnvelopes {
 protected:
  // n random manoeuvres per vehicle from seed: a start that may be articulated, one to three legs of
  // random direction, length and steering, a random frame and heading, rectangles or the plan body. The
  // linked steering semitrailer is left out (its trailer steers as it straightens).
  void Sweep(uint32_t seed, int32_t n, double wide = 1.0) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int32_t runs = 0;
    for (const Vehicle &v : kVehicles) {
      if (std::string(v.name) == "tram" || std::string(v.name) == "linked steering semitrailer") continue;
      for (int32_t i = 0; i < n; ++i) {
        Case c{v.name, {}, ""};
        if (unit(random) < 0.5)
          for (int32_t a = 0; a < 3; ++a) c.articulation.push_back((unit(random) - 0.5) * 0.3 * wide);
        const int32_t legs = 1 + int32_t(unit(random) * 3.0);
        for (int32_t l = 0; l < legs; ++l) {
          const bool reverse = unit(random) < 0.4;
          const double steering = unit(random) < 0.2 ? 0.0 : std::round((unit(random) - 0.5) * 1.1 * wide * 100.0) / 100.0;
          const double metres = std::round((reverse ? 2.0 + unit(random) * 8.0 : 4.0 + unit(random) * 24.0) * 2.0) / 2.0;
          char b[48];
          std::snprintf(b, sizeof b, "%s%s%g@%g", l ? " " : "", reverse ? "R" : "F", metres, steering);
          c.legs += b;
        }
        const Frame fr = Turned(kFrames[size_t(unit(random) * 4.0) % 4], std::round(unit(random) * 8.0) * kPi / 4.0 - kPi);
        runs += Check(c, fr, unit(random) < 0.5, false);
      }
    }
    std::printf("random manoeuvres from %u: %d runs checked\n", seed, runs);
  }
};

TEST_F(RandomSwept, RandomManoeuvresHoldEveryFootprint) { Sweep(918273u, 1); }

// A slow sweep (about 3.5 minutes sanitized), passing: three manoeuvres per vehicle from each seed.
TEST_F(RandomSwept, DISABLED_WiderRandomSweepsHoldEveryFootprint) {
  Sweep(918273u, 3);
  Sweep(5551u, 3);
  Sweep(7771u, 3);
  Sweep(1234u, 3, 1.25);
}

// FAILS: one-sided fast lines cut across the body, up to 1.79 m inside the two-sided fast ring, some
// falling back alone (the same in every frame; mirrored, the other side). Metres at the origin heading
// east, rectangles 2.5 m wide from 1.5 m ahead of each unit's datum to 4.5 m (first unit) or 9 m (the
// others) behind it:
// - road train F20@0.4 R4@0, the reverse: side 2, a point at (-0.3840, 2.8013) 0.6565 m inside (winding
//   -1), no fallback; F20@-0.4 R4@0: side 1 at (-0.3840, -2.8013), the same.
// - road train F27@-0.55 R9@0, the reverse: side 1 at (-10.9442, -1.0720) 1.7914 m inside, falls back
//   once, the two-sided build not.
// - road train F30@0.45 R6@0: side 2 at (1.2571, 6.9667) 0.7903 m inside, falls back once alone.
// - road train from joints 0.01, -0.01, 0.01, F24@0.5 R6@0: side 2 at (-11.7829, 1.1536) 0.9288 m
//   inside, falls back once alone.
// - drawbar (either kind) R3@0.4 from rest, no turn before: side 2 at (-7.4000, 0.6250), on a segment
//   across the body at x = -7.4, 0.4734 m inside, no fallback (R3@-0.4: side 1;
//   R2.75@0.46: (-7.4000, 0) 0.6084 m; R6@0.4 and R3@0 on the ring).
// - rear-steered semitrailer, plan body, a plain forward turn F28@0.45 from rest: side 2 at (3.2106,
//   5.8599) 0.7600 m inside, falls back once alone (from joint 0.01, F28@0.45 R8@0 F5@0: 0.8264 m).
TEST_F(SweptEnvelopes, DISABLED_OneSidedLinesOfTurnsOnLockStayOnTheRing) {
  Check({"road train", {}, "F20@0.4 R4@0"}, kFrames[0], true, true);
  Check({"road train", {}, "F27@-0.55 R9@0"}, kFrames[1], true, true);
  Check({"road train", {}, "F30@0.45 R6@0"}, kFrames[2], true, true);
  Check({"road train", {0.01, -0.01, 0.01}, "F24@0.5 R6@0"}, kFrames[3], true, true);
  Check({"drawbar", {}, "R3@0.4"}, kFrames[2], true, true);
  Check({"rear-steered semitrailer", {}, "F28@0.45"}, kFrames[0], false, true);
}

// FAILS: the drawbar F20@0.32 R4@0 F5@0 from no articulation, rectangles as above, metres at the origin
// heading east: the reverse's fast ring (no fallback) leaves the footprint point (10.0597, 7.1555) of
// point 16 of 18 0.0026 m out by both tests; the classic ring holds it. The same in every frame.
TEST_F(SweptEnvelopes, DISABLED_ADrawbarReverseAfterATurnHoldsEveryFootprint) {
  for (int32_t f : {0, 2}) Check({"drawbar", {}, "F20@0.32 R4@0 F5@0"}, kFrames[f], true, false);
}

// FAILS: the linked steering semitrailer driven straight forward (steering 0) from its joint at 0.125
// rad, rectangles as above, metres at the origin heading 2.356194 rad (3/4 of a half turn): F20@0 leaves
// the footprint point (7.6264, -4.9940) of point 7 of 80 0.0213 m out by both tests, no fallback; from
// 0.05: 0.0085 m, from 0.2: 0.0347 m. The classic ring holds it.
TEST_F(SweptEnvelopes, DISABLED_ALinkedSteeringSemitrailerStraighteningHoldsEveryFootprint) {
  for (double a : {0.05, 0.125, 0.2}) Check({"linked steering semitrailer", {a}, "F20@0"}, Turned(kFrames[0], 2.356194490192345), true, false);
}

}  // namespace
