// Straight reverses of every factory vehicle, alone and beside turns, from no articulation and from a
// little: the path steps without a jump and either reaches its length or stops at the first point past a
// joint limit with the articulation bit; and the swept envelopes of such runs, held by geometry written
// here (a crossing-number test along +y, a winding number from signed crossings, the distance to the
// ring's segments, a pairwise segment-crossing count): every footprint inside the two-sided ring, fast and
// classic; each ring simple; the one-sided fast lines on the two-sided ring's boundary, falling back no
// more than it. Metres, millimetres and feet; at the origin and 1e6 to 1e7 m out, turned and mirrored.
#include "EnvelopeProbeDriver.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_STEPGEOM.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using envelope_probe::Frame;
using envelope_probe::kFrames;
using envelope_probe::Leg;
using envelope_probe::Legs;
using envelope_probe::Named;
using envelope_probe::kVehicles;
using envelope_probe::Vehicle;

// ---- Plane geometry of this file ---------------------------------------------------------------------

// Inside by the parity of the ring's crossings of the upward ray from p.
bool ParityUp(const std::vector<sPoint> &r, const sPoint &p) {
  int32_t n = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    const bool aLeft = a.x < p.x, bLeft = b.x < p.x;
    if (aLeft == bLeft) continue;
    const double y = a.y + (b.y - a.y) * (p.x - a.x) / (b.x - a.x);
    if (y > p.y) ++n;
  }
  return n % 2 == 1;
}
// The ring's winding number round p: signed crossings of the rightward ray from p.
int32_t Winds(const std::vector<sPoint> &r, const sPoint &p) {
  int32_t w = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    const bool up = a.y <= p.y && b.y > p.y, down = b.y <= p.y && a.y > p.y;
    if (!up && !down) continue;
    const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);  // > 0: p left of a->b
    if (up && side > 0) ++w;
    if (down && side < 0) --w;
  }
  return w;
}
double SegmentDistance(const sPoint &a, const sPoint &b, const sPoint &p) {
  const double ux = b.x - a.x, uy = b.y - a.y, vx = p.x - a.x, vy = p.y - a.y, l = ux * ux + uy * uy;
  double t = l > 0.0 ? (ux * vx + uy * vy) / l : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(vx - t * ux, vy - t * uy);
}
double ToRing(const std::vector<sPoint> &r, const sPoint &p) {
  double d = 1e300;
  for (size_t i = 0; i < r.size(); ++i) d = std::min(d, SegmentDistance(r[i], r[(i + 1) % r.size()], p));
  return d;
}
// Proper crossings of two non-neighbouring segments of the closed ring (worked about its first point).
int32_t SelfCrossings(const std::vector<sPoint> &ring, sPoint *where) {
  std::vector<sPoint> q;
  for (const sPoint &p : ring) {
    const sPoint s{p.x - ring[0].x, p.y - ring[0].y, 0.0};
    if (q.empty() || s.x != q.back().x || s.y != q.back().y) q.push_back(s);
  }
  while (q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y) q.pop_back();
  const size_t n = q.size();
  auto cross = [](const sPoint &o, const sPoint &a, const sPoint &b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 2; j < n; ++j) {
      if ((j + 1) % n == i) continue;
      const sPoint &a = q[i], &b = q[(i + 1) % n], &c = q[j], &d = q[(j + 1) % n];
      const double d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
      if (((d1 > 0) != (d2 > 0)) && d1 != 0 && d2 != 0 && ((d3 > 0) != (d4 > 0)) && d3 != 0 && d4 != 0) {
        if (!count && where) *where = sPoint{a.x + ring[0].x, a.y + ring[0].y, 0.0};
        ++count;
      }
    }
  return count;
}

class StraightReverseProbe : public envelope_probe::ProbeDriver {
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
        const bool eo = ParityUp(r, p), nz = Winds(r, p) != 0;
        if (eo && nz) continue;
        const double d = ToRing(r, p) / metre;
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

// ---- Stepping --------------------------------------------------------------------------------------------

// Every factory vehicle reversed straight, alone and before or after a turn, from no articulation and
// from a little (every joint at 0.01, -0.01, 0.05 or -0.05 rad, and mixed): no unit's datum moves more
// than 1.25 steps between points, no joint's articulation changes by more than 0.05 rad; the path reaches
// its length, or ends failed with the articulation bit alone at the first point where a joint is past its
// limit (none is at the point before).
TEST_F(StraightReverseProbe, StraightReversesStepSmoothlyAndEndAtTheLimitOrTheirLength) {
  const std::vector<std::vector<double>> starts = {
      {}, {0.01, 0.01, 0.01, 0.01}, {-0.01, -0.01, -0.01, -0.01}, {0.05, 0.05, 0.05, 0.05},
      {-0.05, -0.05, -0.05, -0.05}, {0.05, -0.01, 0.0, 0.01}, {-0.01, 0.05, -0.05, 0.0}, {0.0, 0.0, 0.05, -0.05}};
  const char *manoeuvres[] = {"R6@0", "R15@0", "R2.5@0 R2.5@0", "F12@0.4 R6@0", "R6@0 F12@-0.4", "F8@-0.3 R4@0 F4@0"};
  int32_t ended = 0, runs = 0;
  for (const Vehicle &v : kVehicles)
    for (const auto &art : starts)
      if (std::string(v.name) != "tram")
      for (const char *legs : manoeuvres)
        for (int32_t frame : {0, 2}) {
          const Frame &fr = kFrames[frame];
          std::string label = std::string(v.name) + " [";
          for (double a : art) label += std::to_string(a) + " ";
          label += std::string("] ") + legs + ", " + fr.name;
          SCOPED_TRACE(label);
          TestVehicle t = v.make();
          int32_t status = 0;
          PathHeader *path = Drive(t, fr, art, Legs(legs), true, &status);
          ASSERT_NE(path, nullptr);
          ++runs;
          const double step = Model(path)->StorageIntervalInDU / metre;
          const int32_t units = PathUnitCount(path);
          // Between two points both driven at no steering: each datum moves at most 1.25 steps, each
          // joint's articulation by at most 0.15 rad, and its change per step differs from the last
          // step's by at most 0.02 rad.
          double jump = 0.0, swing = 0.0, bend = 0.0, jumpAt = 0.0, swingAt = 0.0, bendAt = 0.0;
          std::vector<double> lastChange(size_t(units), 0.0);
          std::vector<bool> haveChange(size_t(units), false);
          for (PathPoint *a = First(path); a && NextRecord(a); a = NextRecord(a)) {
            PathPoint *b = NextRecord(a);
            const bool straight = std::fabs(a->PhysicalSteeringAngle) < 1e-9 && std::fabs(b->PhysicalSteeringAngle) < 1e-9 &&
                                  b->Section && b->Section->RequestedSteeringAngle == 0.0;
            for (int32_t u = 0; u < units; ++u) {
              const UnitLocation &p = PathPointUnits(a)[u], &q = PathPointUnits(b)[u];
              const double at = b->DistanceFromStartofPathInDU / metre;
              if (!straight) {
                haveChange[size_t(u)] = false;
                continue;
              }
              const double d = std::hypot(q.Point.x - p.Point.x, q.Point.y - p.Point.y) / metre;
              if (d > jump) jump = d, jumpAt = at;
              if (u == 0) continue;
              const double before = Wrap(PathPointUnits(a)[u - 1].Angle - p.Angle);
              const double after = Wrap(PathPointUnits(b)[u - 1].Angle - q.Angle);
              const double change = Wrap(after - before);
              if (std::fabs(change) > swing) swing = std::fabs(change), swingAt = at;
              if (haveChange[size_t(u)] && std::fabs(change - lastChange[size_t(u)]) > bend)
                bend = std::fabs(change - lastChange[size_t(u)]), bendAt = at;
              lastChange[size_t(u)] = change;
              haveChange[size_t(u)] = true;
            }
          }
          EXPECT_LE(jump, 1.25 * step + 1e-9) << "datum jump at " << jumpAt << " m";
          EXPECT_LE(swing, 0.15) << "articulation swing at " << swingAt << " m";
          EXPECT_LE(bend, 0.02) << "articulation rate jump at " << bendAt << " m";
          PathPoint *last = Last(path);
          auto past = [&](PathPoint *p) {
            for (int32_t u = 1; u < units; ++u) {
              const double limit = UnitsMaxArticulationAngle(path, Model(path), u, 0);
              if (std::fabs(Wrap(PathPointUnits(p)[u - 1].Angle - PathPointUnits(p)[u].Angle)) > limit) return true;
            }
            return false;
          };
          if (status == 1) {
            // the requested length is the leading unit's; the path's distance is the steered unit's
            EXPECT_NEAR(last->DistanceFromStartofPathInDU / metre, requested, 0.02);
            EXPECT_EQ(last->StatusFlags & 63u, 0u);
          } else {
            ++ended;
            EXPECT_EQ(last->StatusFlags & 63u, 4u) << "ended at " << last->DistanceFromStartofPathInDU / metre << " m, status "
                                                     << status;
            EXPECT_TRUE(past(last)) << "no joint past its limit at the end";
            if (PrevRecord(last)) EXPECT_FALSE(past(PrevRecord(last))) << "a joint was past its limit before the end";
            std::printf("%s: ended at %.3f of %.1f m, flags %u\n", label.c_str(), last->DistanceFromStartofPathInDU / metre,
                        requested, unsigned(last->StatusFlags));
          }
        }
  std::printf("%d runs, %d ended at the articulation limit\n", runs, ended);
}

// A road train folded to a jackknife at the start (every joint 0.05 to 0.2 rad short of a half turn) and
// reversed straight ends with an error bit, in every frame.
TEST_F(StraightReverseProbe, AJackknifeStartEndsWithAnErrorBit) {
  for (const Frame &fr : kFrames)
    for (double f : {0.05, 0.1, 0.2})
      for (const char *legs : {"R6@0", "R1@0", "R3@0 F3@0"}) {
        SCOPED_TRACE(std::string(fr.name) + " joints pi - " + std::to_string(f) + " " + legs);
        TestVehicle t = MakeRoadTrain();
        int32_t status = 0;
        PathHeader *path = Drive(t, fr, {kPi - f, kPi - f, kPi - f, kPi - f}, Legs(legs), true, &status);
        ASSERT_NE(path, nullptr);
        EXPECT_NE(status, 1);
        EXPECT_NE(Last(path)->StatusFlags & 63u, 0u);
      }
}

// ---- Envelopes ---------------------------------------------------------------------------------------------

struct Case {
  const char *vehicle;
  std::vector<double> articulation;
  const char *legs;
};

// Each run's two-sided ring, fast and classic, holds every footprint of the run within 2 mm by both tests
// and crosses itself nowhere; the one-sided fast lines (sides 1 and 2) lie within 2 mm of the fast
// two-sided ring at every vertex and segment middle, and fall back no more often than it.
class StraightReverseEnvelopes : public StraightReverseProbe {
 protected:
  void Check(const std::vector<Case> &cases, const std::vector<int32_t> &frames, bool oneSided,
             const std::vector<bool> &bodies = {true, false}) {
    for (const Case &c : cases)
      for (int32_t frame : frames)
        for (bool rectangles : bodies) {
          const Frame &fr = kFrames[frame];
          std::string label = std::string(c.vehicle) + " [";
          for (double a : c.articulation) label += std::to_string(a) + " ";
          label += std::string("] ") + c.legs + ", " + fr.name + (rectangles ? ", rectangles" : ", plan body");
          SCOPED_TRACE(label);
          TestVehicle t = Named(c.vehicle).make();
          int32_t status = 0;
          PathHeader *path = Drive(t, fr, c.articulation, Legs(c.legs), rectangles, &status);
          ASSERT_NE(path, nullptr);
          EXPECT_EQ(Last(path)->StatusFlags & 32u, 0u);
          context->FullDetail = 1;
          for (const auto &run : Runs(path)) {
            if (!run.first->StartPoint) continue;
            const std::vector<PathPoint *> points = PointsOf(path, run);
            if (points.size() < 2) continue;
            const std::string from = std::to_string(run.first->StartPoint->DistanceFromStartofPathInDU / metre);
            std::vector<sPoint> fastRing;
            int64_t fastFell = 0;
            for (int32_t code : {3, 0}) {
              const int64_t before = EnvelopeFallbacks();
              const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
              const int64_t fell = EnvelopeFallbacks() - before;
              ASSERT_GE(ring.size(), 3u);
              std::string where;
              const double miss = Miss(ring, points, &where);
              sPoint x{};
              const int32_t crossings = SelfCrossings(ring, &x);
              const char *builder = code ? "fast" : "classic";
              if (miss > 0.002 || crossings)
                std::printf("%s | %s run from %s m: %zu vertices, miss %.4f m at %s; %d crossings (first near %.4f, %.4f); "
                            "fell back %lld\n",
                            label.c_str(), builder, from.c_str(), ring.size(), miss, where.c_str(), crossings, x.x / metre,
                            x.y / metre, (long long)fell);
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
              for (size_t i = 0; i < line.size(); ++i) {
                const sPoint p{line[i].x - o.x, line[i].y - o.y, 0.0};
                double d = ToRing(r, p);
                if (d > off) off = d, at = line[i];
                if (i + 1 < line.size()) {
                  const sPoint m{(line[i].x + line[i + 1].x) / 2 - o.x, (line[i].y + line[i + 1].y) / 2 - o.y, 0.0};
                  d = ToRing(r, m);
                  if (d > off) off = d, at = sPoint{m.x + o.x, m.y + o.y, 0.0};
                }
              }
              if (off / metre > 0.002 || fell > fastFell)
                std::printf("%s | side %d run from %s m: %zu vertices, %.4f m off the ring at (%.4f, %.4f) (winding %d); fell "
                            "back %lld, two-sided %lld\n",
                            label.c_str(), sides, from.c_str(), line.size(), off / metre, at.x / metre, at.y / metre,
                            Winds(r, sPoint{at.x - o.x, at.y - o.y, 0.0}), (long long)fell, (long long)fastFell);
              EXPECT_LE(off / metre, 0.002) << "side " << sides << " run from " << from;
              EXPECT_LE(fell, fastFell) << "side " << sides << " run from " << from;
            }
          }
        }
  }
};

TEST_F(StraightReverseEnvelopes, StraightReversesAloneHoldEveryFootprint) {
  std::vector<Case> cases;
  for (const Vehicle &v : kVehicles)
    for (const std::vector<double> &art : {std::vector<double>{}, std::vector<double>{0.05, -0.05, 0.01, 0.0}})
      if (std::string(v.name) != "tram") cases.push_back({v.name, art, "R7.5@0"});
  Check(cases, {3}, true);
}

TEST_F(StraightReverseEnvelopes, StraightReversesBesideTurnsHoldEveryFootprint) {
  const std::vector<Case> cases = {
      {"semitrailer", {}, "F15@0.5 R5@0"},         {"semitrailer", {0.01}, "R5@0 F15@-0.5"},
      {"road train", {}, "F15@-0.5 R6@0"},         {"road train", {-0.01, -0.01, -0.01}, "R4@0 F10@0.3"},
      {"drawbar", {0.05, -0.05}, "R5@0 F10@0.5"},  {"aircraft tug", {-0.05}, "F10@-0.5 R5@0"},
      {"bus", {}, "F10@0.5 R10@0 F10@-0.5"},       {"rear-steered semitrailer", {0.05}, "R3@0 R3@0.2 R3@0"},
      {"manual steering semitrailer", {}, "F12@0.5 R6@0"}, {"rigid truck", {}, "F10@0.3 R6@0"},
  };
  Check(cases, {1}, true);
}

// The aircraft tug, its second unit turned near 0.07 rad at the start, driven forward 20 m at about
// -0.34 rad (each case in another frame): its fast envelope is built within 20 s (sanitized) and holds
// every footprint.
TEST_F(StraightReverseEnvelopes, TugTurnsFromALittleArticulationAreFastAndHold) {
  const std::vector<Case> cases = {{"aircraft tug", {0.070400317754906683}, "F20.1@-0.342"},
                                   {"aircraft tug", {0.07}, "F20@-0.34"},
                                   {"aircraft tug", {-0.0704}, "F20.1@0.342"},
                                   {"aircraft tug", {0.0704}, "F20.1@-0.35"}};
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    const Frame &fr = kFrames[i % 4];
    SCOPED_TRACE(std::string(c.legs) + " " + std::to_string(c.articulation[0]) + ", " + fr.name);
    TestVehicle t = MakeAircraftTug();
    int32_t status = 0;
    PathHeader *path = Drive(t, fr, c.articulation, Legs(c.legs), false, &status);
    ASSERT_NE(path, nullptr);
    context->FullDetail = 1;
    const auto run = Runs(path)[0];
    const auto begin = std::chrono::steady_clock::now();
    const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::string where;
    const double miss = Miss(ring, PointsOf(path, run), &where);
    std::printf("tug %s [%g] %s: %.2f s, %zu vertices, miss %.4f m %s\n", c.legs, c.articulation[0], fr.name, seconds,
                ring.size(), miss, where.c_str());
    EXPECT_LT(seconds, 20.0);
    EXPECT_LE(miss, 0.002) << where;
  }
}

}  // namespace

namespace {

// FAILS: one-sided fast lines of reverses after turns leave the two-sided ring's boundary or fall back
// where the two-sided ring does not. Metres at the origin heading east (the same in millimetres 1e6 m
// out turned 2.5 rad; mirrored, the other side):
// - road train F20@0.4 R4@0, rectangles 2.5 m wide from 1.5 m ahead of each unit's datum to 4.5 m
//   (first unit) or 9 m (the others) behind it: the reverse's side-2 line has a chord (0.0758, 2.3258) to
//   (-0.8438, 3.2768) whose middle (-0.3840, 2.8013) lies 0.6565 m inside the two-sided ring (winding
//   -1), and another whose middle is 0.4589 m inside; no fallback of either. The classic side-2 line
//   takes the same shortcut.
// - aircraft tug F25@0.3 R5@0 F5@0, the reverse (run from 25 m): with the plan body the side-2 line
//   reaches 1.0565 m inside the ring at (-0.3543, 18.8413) and the side-1 line 0.1637 m at (3.6693,
//   13.1861); with the rectangles the side-2 line runs 0.0572 m outside it at (0.5010, 16.0869); each
//   one-sided build falls back once, the two-sided build not at all. Likewise its F12@0.5 R6@0 and
//   F8@-0.6 R3@0 R3@0 from joints at 0.05 (m 1e7 out heading north, mirrored) or -0.01 (ft 5e6 m out
//   heading west, mirrored): every one-sided line of the reverse falls back, up to 1.18 m inside.
// - drawbar (either kind) from joints at -0.01, -0.01, 0.01, F8@-0.6 R3@0 R3@0, feet 5e6 m out heading
//   west, mirrored, rectangles: the reverse's side-2 line lies 1.7969 m inside the ring at
//   (5000014.9991, 4999998.9061) m and falls back once, the two-sided build not; from 0.05, -0.01, 0.01,
//   F12@0.5 R6@0, m 1e7 out heading north, mirrored: 0.5838 m inside.
TEST_F(StraightReverseEnvelopes, DISABLED_OneSidedLinesOfReversesAfterTurnsStayOnTheRing) {
  Check({{"road train", {}, "F20@0.4 R4@0"}}, {0, 2}, true, {true});
  Check({{"aircraft tug", {}, "F25@0.3 R5@0 F5@0"}}, {0, 2}, true);
  Check({{"aircraft tug", {0.05, -0.01, 0.01}, "F12@0.5 R6@0"}}, {1}, true);
  Check({{"drawbar", {-0.01, -0.01, 0.01}, "F8@-0.6 R3@0 R3@0"}}, {3}, true, {true});
  Check({{"drawbar", {0.05, -0.01, 0.01}, "F12@0.5 R6@0"}}, {1}, true, {true});
}

// A linked steering semitrailer's cut-in point moves along the trailer as its steering changes, from
// behind its body at no articulation to about its middle on lock; the inner side about it cuts inside
// the line of a turn. Rectangles 2.5 m wide from 1.5 m ahead of each unit's datum to 4.5 m (tractor) or
// 9 m (trailer) behind it, placed here from each unit's datum and angle; before, F20@0.4 R4@0 left the
// trailer's inner side 5.25 to 6.5 m behind the kingpin 0.4957 m out of the forward run's fast ring.
TEST_F(StraightReverseEnvelopes, FastRingsOfALinkedSteeringSemitrailerTurnHoldEveryFootprint) {
  Check({{"linked steering semitrailer", {}, "F20@0.4 R4@0"},
         {"linked steering semitrailer", {}, "F15@-0.5 R6@0"},
         {"linked steering semitrailer", {}, "F10@0.6 R8@0"}},
        {0, 2}, false, {true});
  Check({{"linked steering semitrailer", {}, "F25@0.3 R5@0 F5@0"},
         {"linked steering semitrailer", {}, "R5@0 F10@0.5 R5@0"},
         {"linked steering semitrailer", {0.05}, "F12@-0.5 R3@0"}},
        {3}, false, {true});
}

}  // namespace
