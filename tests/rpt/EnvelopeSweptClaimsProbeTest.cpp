// Swept envelopes of factory vehicles held by geometry written here: each unit's footprint (its plan body,
// and a rectangle placed here from the unit's datum and angle) at every path point of a run, every corner
// and eight points along each edge, inside the closed envelope by an even-odd test AND a nonzero-winding
// test, or within 2 mm of its edges; each ring free of crossings between its own segments. Straight
// reverses from no articulation and a little, turns on lock, reverses after turns; in metres,
// millimetres and feet, near the origin and turned 10,000 km out, mirrored.
#include "EnvelopePathFixture.h"

#include "drv/DRV_CUTIN.h"
#include "rpt/RPT_HATCH.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Leg {
  int32_t direction;  // 0 forward, 1 reverse
  double metres, steering;
};
// "R6@0 F10@0.5": 6 m reverse at 0 rad, then 10 m forward at 0.5 rad.
std::vector<Leg> Legs(const std::string &text) {
  std::vector<Leg> out;
  std::istringstream in(text);
  std::string w;
  while (in >> w) {
    const size_t at = w.find('@');
    out.push_back({w[0] == 'R' ? 1 : 0, std::stod(w.substr(1, at - 1)), std::stod(w.substr(at + 1))});
  }
  return out;
}

struct Vehicle {
  const char *name;
  TestVehicle (*make)();
};
const Vehicle kAll[] = {
    {"car", [] { return MakeCar(); }},
    {"rigid truck", [] { return MakeRigidTruck(); }},
    {"bus", [] { return MakeBus(); }},
    {"semitrailer", [] { return MakeTractorSemitrailer(); }},
    {"rear-steered semitrailer", [] { return MakeRearSteeredTractorSemitrailer(); }},
    {"drawbar", [] { return MakeDrawbarCombination(); }},
    {"drawbar, fixed axles", [] { return MakeDrawbarCombination(-32); }},
    {"aircraft tug", [] { return MakeAircraftTug(); }},
    {"road train", [] { return MakeRoadTrain(); }},
    {"linked steering semitrailer", [] { return MakeLinkedSteeringSemitrailer(); }},
    {"manual steering semitrailer", [] { return MakeManualSecondarySteeringSemitrailer(); }},
};
const Vehicle &Named(const std::string &n) {
  for (const Vehicle &v : kAll)
    if (n == v.name) return v;
  return kAll[0];
}

// ---- Own plane geometry -------------------------------------------------------------------------------

bool EvenOdd(const std::vector<sPoint> &r, const sPoint &p) {
  bool in = false;
  for (size_t i = 0, j = r.size() - 1; i < r.size(); j = i++)
    if ((r[i].y > p.y) != (r[j].y > p.y)) {
      const double x = r[i].x + (r[j].x - r[i].x) * (p.y - r[i].y) / (r[j].y - r[i].y);
      if (p.x < x) in = !in;
    }
  return in;
}
int32_t WindingNumber(const std::vector<sPoint> &r, const sPoint &p) {
  int32_t w = 0;
  for (size_t i = 0; i < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    const double c = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y && b.y > p.y && c > 0) ++w;
    if (a.y > p.y && b.y <= p.y && c < 0) --w;
  }
  return w;
}
double EdgeDistance(const std::vector<sPoint> &r, const sPoint &p, bool closed = true) {
  double best = 1e300;
  for (size_t i = 0; i + (closed ? 0 : 1) < r.size(); ++i) {
    const sPoint &a = r[i], &b = r[(i + 1) % r.size()];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}
// Proper crossings between non-adjacent segments of the closed ring (coordinates about its first point).
int32_t Crossings(const std::vector<sPoint> &ring, std::string *first) {
  std::vector<sPoint> r;
  for (const sPoint &p : ring) r.push_back(sPoint{p.x - ring[0].x, p.y - ring[0].y, 0.0});
  // drop repeated points
  std::vector<sPoint> q;
  for (const sPoint &p : r)
    if (q.empty() || p.x != q.back().x || p.y != q.back().y) q.push_back(p);
  while (q.size() > 1 && q.front().x == q.back().x && q.front().y == q.back().y) q.pop_back();
  const size_t n = q.size();
  auto orient = [](const sPoint &a, const sPoint &b, const sPoint &c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  };
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    const sPoint &a = q[i], &b = q[(i + 1) % n];
    const double ax0 = std::min(a.x, b.x), ax1 = std::max(a.x, b.x), ay0 = std::min(a.y, b.y), ay1 = std::max(a.y, b.y);
    for (size_t j = i + 2; j < n; ++j) {
      if (i == 0 && j == n - 1) continue;
      const sPoint &c = q[j], &d = q[(j + 1) % n];
      if (std::max(c.x, d.x) < ax0 || std::min(c.x, d.x) > ax1 || std::max(c.y, d.y) < ay0 || std::min(c.y, d.y) > ay1)
        continue;
      const double o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
      if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) {
        if (count == 0 && first) {
          char buf[200];
          std::snprintf(buf, sizeof buf, "segments %zu and %zu of %zu at (%.4f, %.4f)", i, j, n, a.x + ring[0].x,
                        a.y + ring[0].y);
          *first = buf;
        }
        ++count;
      }
    }
  }
  return count;
}
std::vector<sPoint> Samples(const std::vector<sPoint> &f) {
  std::vector<sPoint> out;
  for (size_t i = 0; i < f.size(); ++i) {
    const sPoint &a = f[i], &b = f[(i + 1) % f.size()];
    for (int32_t k = 0; k < 9; ++k) out.push_back(sPoint{a.x + (b.x - a.x) * k / 9.0, a.y + (b.y - a.y) * k / 9.0, 0.0});
  }
  return out;
}

struct Result {
  double evenOddMiss = 0.0, windingMiss = 0.0;  // metres
  std::string where;
  int32_t crossings = 0;
  std::string crossing;
  size_t vertices = 0;
};

class EnvelopeSweptClaims : public EnvelopePath {
 protected:
  void TearDown() override {
    Forget();
    EnvelopePath::TearDown();
  }
  void Forget() {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
  }
  // t driven through legs from at with the start articulation (unit k against k - 1), drawing units of
  // factor; mirror negates steering, articulation and turns the heading the other way. rectangles: the
  // envelope is of rectangles placed here, else of the plan body.
  PathHeader *Drive(const TestVehicle &t, double factor, Placement at, const std::vector<double> &articulation,
                    std::vector<Leg> legs, bool mirror, bool rectangles, int32_t *status) {
    Forget();
    if (CreatePath(1, 0, 1.0, 0, nullptr, &own) != 1 || !own) return nullptr;
    own->HostData.DBUnitToDwgDistanceFactor = factor;
    if (SetPathVehicle(own, t.library, t.vehicle) != 1) return nullptr;
    metre = 1e6 * factor;
    const double m = mirror ? -1.0 : 1.0;
    if (mirror) at.heading = -at.heading;
    for (Leg &l : legs) l.steering *= m;
    PathSection *first = Place(own, at, legs[0].steering);
    PathPoint *start = First(own);
    UnitLocation *u = PathPointUnits(start);
    const int32_t units = PathUnitCount(own);
    for (int32_t k = 1; k <= units; ++k) {
      const double a = k < units && size_t(k - 1) < articulation.size() ? m * articulation[size_t(k - 1)] : 0.0;
      u[k].Angle = Wrap(u[k - 1].Angle + a);
    }
    CalculateCutInOffsets(own, start);
    CalculateSpinePointsFromAngles(own, start, 1);
    for (size_t i = 0; i < legs.size(); ++i) {
      PathSection *s = i == 0 ? first : CreatePathSection(own, nullptr, nullptr);
      s->Command = 2;
      s->Direction = legs[i].direction;
      s->RequestedLengthInDU = legs[i].metres * metre;
      s->RequestedSteeringAngle = legs[i].steering;
    }
    *status = RecalculatePath(own, first, 0, 0, 0, 0);
    report = AddEnvelopeReport(own);
    rects.clear();
    if (rectangles) {
      for (int32_t k = 0; k < units; ++k) {
        const double x0 = -1.0 * metre, x1 = (k == 0 ? 5.0 : 8.0) * metre, w = 2.5 * metre;
        AddRectangle(k, x0, x1, w);
        rects.push_back({k, x0, x1, w});
      }
      CountOutlineVertices(outlines);
    } else {
      std::vector<ObjectMapEntry *> groups;
      for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
      groups.push_back(nullptr);
      if (GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                          &outlines) != 1 || !outlines)
        return nullptr;
    }
    return own;
  }
  // Footprints at point: own rectangles placed by the unit's datum and angle (x along the angle, which
  // points rearwards), or the plan body's polylines placed by the report's vertex placement.
  std::vector<std::vector<sPoint>> Footprints(PathPoint *point) {
    std::vector<std::vector<sPoint>> out;
    if (!rects.empty()) {
      for (const Rect &r : rects) {
        const UnitLocation &l = PathPointUnits(point)[r.unit];
        const double c = std::cos(l.Angle), s = std::sin(l.Angle);
        std::vector<sPoint> f;
        for (auto [x, y] : {std::pair{r.x0, -r.w / 2}, {r.x1, -r.w / 2}, {r.x1, r.w / 2}, {r.x0, r.w / 2}})
          f.push_back(sPoint{l.Point.x + x * c - y * s, l.Point.y + x * s + y * c, 0.0});
        out.push_back(f);
      }
      return out;
    }
    for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next) {
      if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
      auto *pl = static_cast<ShapePolyLine *>(r);
      std::vector<sPoint> ring;
      for (int32_t i = 0; i < pl->VertexCount; ++i) {
        sPoint p{};
        if (CalculateOutlineVertexPoint(point, pl, i, &p) == 1) ring.push_back(p);
      }
      if (ring.size() >= 3) out.push_back(ring);
    }
    return out;
  }
  static std::vector<PathPoint *> Points(PathHeader *path, std::pair<PathSection *, PathSection *> run) {
    PathPoint *stop = run.second ? run.second->StartPoint : Last(path);
    std::vector<PathPoint *> out{run.first->StartPoint};
    for (PathPoint *p = run.first->StartPoint; p != stop && NextRecord(p);) out.push_back(p = NextRecord(p));
    return out;
  }
  Result Hold(const std::vector<sPoint> &ring, const std::vector<PathPoint *> &steps) {
    Result r;
    r.vertices = ring.size();
    for (size_t k = 0; k < steps.size(); ++k)
      for (const auto &f : Footprints(steps[k]))
        for (const sPoint &p : Samples(f)) {
          const bool eo = EvenOdd(ring, p), nz = WindingNumber(ring, p) != 0;
          if (eo && nz) continue;
          const double d = EdgeDistance(ring, p) / metre;
          if (!eo && d > r.evenOddMiss) r.evenOddMiss = d, r.where = "step " + std::to_string(k) + "/" + std::to_string(steps.size() - 1);
          if (!nz && d > r.windingMiss) r.windingMiss = d, r.where = "step " + std::to_string(k) + "/" + std::to_string(steps.size() - 1);
        }
    r.crossings = Crossings(ring, &r.crossing);
    return r;
  }

  struct Rect {
    int32_t unit;
    double x0, x1, w;
  };
  std::vector<Rect> rects;
  PathHeader *own = nullptr;
  double metre = 1.0;
};

struct Frame {
  const char *name;
  double factor;
  Placement at;
  bool mirror;
};
const Frame kFrames[] = {
    {"m", 1e-6, {{0.0, 0.0, 0.0}, 0.0}, false},
    {"m far turned", 1e-6, {{7.0e6, -7.0e6, 0.0}, 2.2}, false},
    {"mm turned mirrored", 1e-3, {{3.0e8, 9.0e9, 0.0}, -1.1}, true},
    {"ft far", 1e-6 / 0.3048, {{-2.0e7, 3.2e7, 0.0}, kPi / 2}, false},
    {"m mirrored", 1e-6, {{0.0, 0.0, 0.0}, kPi}, true},
};

struct Case {
  const char *vehicle;
  std::vector<double> articulation;
  const char *legs;
};

class Probe : public EnvelopeSweptClaims {
 public:
  void Run(const std::vector<Case> &cases, bool checkCrossings, const std::vector<int32_t> &frames = {0, 1, 2, 3, 4},
           const std::vector<bool> &bodies = {false, true}) {
    for (const Case &c : cases)
      for (int32_t frame : frames)
        for (bool rectangles : bodies) {
          const Frame &fr = kFrames[frame];
          std::string art;
          for (double a : c.articulation) art += std::to_string(a) + " ";
          const std::string label = std::string(c.vehicle) + " [" + art + "] " + c.legs + ", " + fr.name +
                                    (rectangles ? ", rectangles" : ", plan body");
          SCOPED_TRACE(label);
          TestVehicle t = Named(c.vehicle).make();
          int32_t status = 0;
          PathHeader *path = Drive(t, fr.factor, fr.at, c.articulation, Legs(c.legs), fr.mirror, rectangles, &status);
          ASSERT_NE(path, nullptr);
          // a reverse may legitimately end at an articulation error; never at a unit that could not be placed
          EXPECT_TRUE(status == 1 || (Last(path)->StatusFlags & 32u) == 0) << status << " " << Last(path)->StatusFlags;
          context->FullDetail = 1;
          for (const auto &run : Runs(path)) {
            if (!run.first->StartPoint) continue;
            const auto steps = Points(path, run);
            for (int32_t code : {0, 3}) {
              const int64_t before = EnvelopeFallbacks();
              const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
              const int64_t fell = EnvelopeFallbacks() - before;
              const Result r = Hold(ring, steps);
              const std::string what = std::string(code ? "fast" : "classic") + " run from " +
                                       std::to_string(run.first->StartPoint->DistanceFromStartofPathInDU / metre);
              if (getenv("PROBE_LOG") || r.evenOddMiss > 0.002 || r.windingMiss > 0.002 || (checkCrossings && r.crossings))
                std::printf("%s | %s: %zu v, eo %.4f nz %.4f at %s, crossings %d %s, fallback %lld\n", label.c_str(),
                            what.c_str(), r.vertices, r.evenOddMiss, r.windingMiss, r.where.c_str(), r.crossings,
                            r.crossing.c_str(), (long long)fell);
              EXPECT_LE(r.evenOddMiss, 0.002) << what << " " << r.where;
              EXPECT_LE(r.windingMiss, 0.002) << what << " " << r.where;
              if (checkCrossings) EXPECT_EQ(r.crossings, 0) << what << " " << r.crossing;
              if (checkCrossings) {
                // the hatch of the ring (about its first point) covers its area: scan lengths x spacing
                std::vector<sPoint> about;
                for (const sPoint &p : ring) about.push_back(sPoint{p.x - ring[0].x, p.y - ring[0].y, 0.0});
                sPLine boundary, hatch;
                FillLine(&boundary, about);
                const double spacing = 0.02 * metre;
                ASSERT_EQ(HatchsPLine(&hatch, &boundary, nullptr, 0.37, spacing), 1);
                const std::vector<sPoint> h = LinePoints(hatch);
                double covered = 0.0;
                for (size_t i = 0; i + 1 < h.size(); i += 2) covered += std::hypot(h[i + 1].x - h[i].x, h[i + 1].y - h[i].y);
                covered *= spacing;
                double area = 0.0;
                for (size_t i = 0; i < about.size(); ++i) {
                  const sPoint &a = about[i], &b = about[(i + 1) % about.size()];
                  area += (a.x * b.y - b.x * a.y) / 2;
                }
                const double cm2 = covered / metre / metre, am2 = std::fabs(area) / metre / metre;
                if (getenv("PROBE_LOG") || std::fabs(cm2 - am2) > 0.01 * am2)
                  std::printf("  hatch covers %.3f m2 of %.3f m2\n", cm2, am2);
                EXPECT_NEAR(cm2, am2, 0.01 * am2) << what << " hatch";
                DropsPLineVertexList(&boundary);
                DropsPLineVertexList(&hatch);
              }
              if (code) fallbacks += fell, fastRuns += 1;
            }
          }
        }
  }
  int64_t fallbacks = 0, fastRuns = 0;
};

TEST_F(Probe, StraightReversesOfArticulatedVehiclesHoldTheWholeBody) {
  std::vector<Case> cases;
  for (const char *v : {"semitrailer", "rear-steered semitrailer", "drawbar"})
    for (const char *legs : {"R4.5@0", "R3@0 R3@0"})
      for (const std::vector<double> &art : {std::vector<double>{}, std::vector<double>{0.05, 0.05}})
        cases.push_back({v, art, legs});
  cases.push_back({"semitrailer", {}, "R10@0"});
  cases.push_back({"road train", {}, "R6@0"});
  cases.push_back({"road train", {}, "R3@0 R3@0"});
  Run(cases, false, {2}, {false});
}

// One ring per run, no crossings, and its hatch covers its area (within 1 %).
TEST_F(Probe, EnvelopesAreSimpleRingsTheirHatchCoveringThem) {
  const std::vector<Case> cases = {
      {"semitrailer", {}, "R30@-0.3"},
      {"semitrailer", {}, "R35.9@-0.607 R31.5@0 F33.8@-0.463"},
      {"bus", {}, "R6@0 R20@-0.5"},
  };
  Run(cases, true, {1}, {false});
}

// The turns then reverses the fast builder lost footprints on: held, no fallback.
TEST_F(Probe, FastEnvelopesOfTurnsThenReversesHoldWithoutFallingBack) {
  const std::vector<Case> cases = {
      {"aircraft tug", {}, "R6@0 F10@0.5"},
      {"rear-steered semitrailer", {}, "F20@0.5 R10@0"},
      {"road train", {}, "F27@0.55 R9@0"},
  };
  Run(cases, false, {2}, {false});
  EXPECT_EQ(fallbacks, 0);
}

// A road train reversing straight from a start where each unit is turned further against the one ahead
// (0.05 rad each: unit angles pi, pi - 0.05, pi - 0.10, pi - 0.15) is driven without a jump: no datum
// moves more than 1.25 step lengths (0.3125 m) between two points. Reversed 6 m it ends there without an
// error; reversed 20 m its articulation grows until a joint passes its limit, and it ends at that point
// with the over-articulation flag (4) and nothing else.
TEST_F(Probe, AJackknifingReverseEndsAtTheArticulationLimitWithoutAJump) {
  for (const Frame &fr : kFrames)
    for (double turn : {0.05, 0.04, 0.03})
      for (const char *legs : {"R6@0", "R20@0"}) {
        SCOPED_TRACE(std::string(fr.name) + " turn " + std::to_string(turn) + " " + legs);
        const bool far = std::string(legs) == "R20@0";
        TestVehicle t = MakeRoadTrain();
        int32_t status = 0;
        PathHeader *path = Drive(t, fr.factor, fr.at, {-turn, -turn, -turn, -turn}, Legs(legs), fr.mirror, true, &status);
        ASSERT_NE(path, nullptr);
        std::printf("%s turn %.2f %s: status %d, last flags %u at %.3f m, units %d\n", fr.name, turn, legs, status,
                    unsigned(Last(path)->StatusFlags), Last(path)->DistanceFromStartofPathInDU / metre,
                    PathUnitCount(path));
        EXPECT_EQ(status, far ? -1 : 1);
        EXPECT_EQ(Last(path)->StatusFlags & 63u, far ? 4u : 0u);
        double jump = 0.0;
        for (PathPoint *a = First(path); a && NextRecord(a); a = NextRecord(a))
          for (int32_t u = 0; u < PathUnitCount(path); ++u)
            jump = std::max(jump, Dist(PathPointUnits(a)[u].Point, PathPointUnits(NextRecord(a))[u].Point) / metre);
        EXPECT_LE(jump, 0.3125);
      }
}


// Legitimate manoeuvres of every factory vehicle (tight forward turns at full lock, reverses at moderate
// steering) never end at a unit that could not be placed; where one ends at an error it is the
// articulation limit (flag 4).
TEST_F(Probe, LegitimateManoeuvresAreNotRefused) {
  for (const Vehicle &v : kAll)
    for (const char *legs : {"F20@0.6", "F15@-0.6", "R8@0.15", "R8@-0.2", "F20@0.5 R6@0.1", "F10@0 R10@0"})
      for (int32_t frame : {0, 2}) {
        const Frame &fr = kFrames[frame];
        TestVehicle t = v.make();
        int32_t status = 0;
        PathHeader *path = Drive(t, fr.factor, fr.at, {}, Legs(legs), fr.mirror, true, &status);
        ASSERT_NE(path, nullptr);
        const uint32_t flags = Last(path)->StatusFlags;
        EXPECT_EQ(flags & 32u, 0u) << v.name << " " << legs << " " << fr.name;
        if (status != 1) EXPECT_EQ(flags & 4u, 4u) << v.name << " " << legs << " " << fr.name;
      }
}

// The drawbar combination with fixed axles, its second unit turned 0.2 rad against the truck at the
// start, driven forward at 0.1 and 0.13 rad, in metres at the origin heading east and in millimetres
// turned and mirrored far out; rectangles 2.5 m wide on the truck (1 m ahead of its datum to 5 m behind)
// and on the second unit (1 m ahead to 8 m behind). The second unit swings back in line, turning against
// its articulation, and its side beside its axle sweeps the inner edge: at 5.25 m of F8@0.1 the point
// (-3.6185, -1.2582) of that side lay 8.2 mm outside the fast ring, with no fallback.
TEST_F(Probe, FastEnvelopeOfAnArticulatedDrawbarStartHoldsEveryFootprint) {
  for (const char *legs : {"F8@0.1", "F8@0.13", "F6@0.13"})
    for (int32_t frame : {0, 2}) {
      const Frame &fr = kFrames[frame];
      SCOPED_TRACE(std::string(legs) + ", " + fr.name);
      TestVehicle t = MakeDrawbarCombination(-32);
      int32_t status = 0;
      PathHeader *path = Drive(t, fr.factor, fr.at, {0.2}, Legs(legs), fr.mirror, true, &status);
      ASSERT_NE(path, nullptr);
      ASSERT_EQ(status, 1);
      context->FullDetail = 1;
      const auto run = Runs(path)[0];
      const int64_t before = EnvelopeFallbacks();
      const Result r = Hold(EnvelopeOf(path, run, 0, 3), Points(path, run));
      EXPECT_EQ(EnvelopeFallbacks() - before, 0);
      EXPECT_LE(r.evenOddMiss, 0.002) << r.where;
      EXPECT_LE(r.windingMiss, 0.002) << r.where;
    }
}

// FAILS (by 0.4 mm): the linked steering semitrailer, its trailer turned -0.03 rad at the start,
// reversed 3 m then 3 m at 0 rad (one run), metres at the origin heading east, plan body: the fast ring
// leaves a footprint point 2.4 mm out at step 26 of 41 (classic 0.2 mm); the same in millimetres, feet,
// far, turned and mirrored. R6@0 from -0.03 or 0.03: 1.1 mm.
TEST_F(Probe, DISABLED_FastEnvelopeOfALinkedSemitrailerStraightReverseHolds) {
  Run({{"linked steering semitrailer", {-0.03}, "R3@0 R3@0"}}, false, {0, 2}, {false});
}

// A fast one-sided line is a part of the classic one-sided line of its side (both trimmed under the
// final position), within the agreement distance of 1.25 steps: the tractor-semitrailer driven 30 m at
// 0.55 rad then reversed 10 m at 0 rad, metres at the origin heading east, plan body (its reverse's left
// line ran out to (-2.563, 13.285) across the tractor and back, 4.90 m off); the rear-steered
// semitrailer F20@0.5 R10@0 with rectangles (1 m ahead to 5 m behind the tractor's datum, to 8 m behind
// the trailer's, 2.5 m wide), whose forward run's left line was 2.06 m off; the tractor-semitrailer's
// reverse with those rectangles, whose left line, mended round the final footprint, once ran on round
// the whole ring (7.33 m off).
TEST_F(Probe, OneSidedFastLinesLieOnTheClassicLines) {
  const struct {
    const char *vehicle, *legs;
    bool rectangles;
  } cases[] = {{"semitrailer", "F30@0.55 R10@0", false},
               {"semitrailer", "F30@0.55 R10@0", true},
               {"rear-steered semitrailer", "F20@0.5 R10@0", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.vehicle) + " " + c.legs);
    TestVehicle t = Named(c.vehicle).make();
    int32_t status = 0;
    PathHeader *path = Drive(t, 1e-6, kFrames[0].at, {}, Legs(c.legs), false, c.rectangles, &status);
    ASSERT_NE(path, nullptr);
    context->FullDetail = 1;
    const double far = 1.25 * Model(path)->StorageIntervalInDU / metre + 1e-9;
    for (const auto &run : Runs(path))
      for (int32_t sides : {1, 2}) {
        const std::vector<sPoint> classic = EnvelopeOf(path, run, sides, 0), fast = EnvelopeOf(path, run, sides, 3);
        double off = 0.0;
        for (const sPoint &p : fast) off = std::max(off, EdgeDistance(classic, p, false) / metre);
        EXPECT_LE(off, far) << "run from " << run.first->StartPoint->DistanceFromStartofPathInDU / metre << " m, side "
                            << sides;
      }
  }
}

// FAILS: a road train reversing straight from a little articulation is refused after a metre or two,
// while every joint is still within 0.11 rad: the next step swings the tractor over a radian and moves
// its datum 3.7 m, and the path ends there with the bit of a unit that could not be placed (flags 288).
// Metres at the origin heading east, R6@0: the first joint at 0.05 rad (the others straight) stops at
// 1.165 m (joints 0.018, 0.015, 0.011 rad there; the next step swings the tractor 1.22 rad); each joint at
// 0.01 rad stops at 2.25 m (0.108 rad); the second and third joints at 0.05 rad, R4.5@0, stop at 1.00 m
// (0.085 rad). Also at -0.03 rad on the first joint. With no articulation it reverses 6 m.
TEST_F(Probe, DISABLED_ARoadTrainReversesStraightFromALittleArticulation) {
  const std::vector<std::vector<double>> starts = {{0.05, 0.0, 0.0}, {0.01, 0.01, 0.01}, {0.05, 0.05, 0.0}, {-0.03}};
  for (const auto &a : starts)
    for (int32_t frame : {0, 2}) {
      const Frame &fr = kFrames[frame];
      SCOPED_TRACE(std::to_string(a[0]) + ", " + fr.name);
      TestVehicle t = MakeRoadTrain();
      int32_t status = 0;
      PathHeader *path = Drive(t, fr.factor, fr.at, a, Legs("R6@0"), fr.mirror, true, &status);
      ASSERT_NE(path, nullptr);
      EXPECT_EQ(status, 1);
      EXPECT_EQ(Last(path)->StatusFlags & 63u, 0u);
    }
}

// Random manoeuvres (one to three legs of 2 to 25 m at up to 0.6 rad, forward or reverse, from up to
// 0.15 rad of articulation), each in one frame: rings without crossings, hatched over their area,
// holding every footprint.
TEST_F(Probe, RandomManoeuvresAreSimpleRingsHoldingEveryFootprint) {
  std::mt19937 rng(uint32_t(getenv("PROBE_SEED") ? atoi(getenv("PROBE_SEED")) : 191));
  std::uniform_real_distribution<double> len(2.0, 25.0), steer(-0.6, 0.6), art(-0.15, 0.15);
  std::uniform_int_distribution<int> pick(0, int(std::size(kAll)) - 1), legs(1, 3), dir(0, 1);
  const int32_t n = getenv("PROBE_COUNT") ? atoi(getenv("PROBE_COUNT")) : 4;
  for (int32_t i = 0; i < n; ++i) {
    std::string t;
    const int k = legs(rng);
    for (int j = 0; j < k; ++j) {
      char b[64];
      std::snprintf(b, sizeof b, "%s%.1f@%.3f ", dir(rng) ? "R" : "F", len(rng), steer(rng));
      t += b;
    }
    const Vehicle &v = kAll[pick(rng)];
    const double a = art(rng);
    if (getenv("PROBE_LOG")) std::printf("case %d: %s [%g] %s\n", i, v.name, a, t.c_str());
    Run({{v.name, {a}, t.c_str()}}, true, {i % 5}, {i % 2 == 1});
  }
}

// Runs that come back over their own track (laps at full lock, figures of eight): one ring, no crossings,
// its hatch over its area, every footprint held.
TEST_F(Probe, RunsComingBackOverTheirTrackAreSimpleRings) {
  Run({{"car", {}, "F70@0.6"}, {"car", {}, "F30@0.6 F30@-0.6"}, {"rigid truck", {}, "F60@0.6 F60@-0.6"},
       {"semitrailer", {}, "F60@0.5"}},
      true, {0}, {false});
}

// The aircraft tug, its second unit turned 0.0704 rad at the start, driven forward 20.1 m at -0.342 rad,
// plan body, in full detail: the repair of a fast run left short once took minutes (every footprint
// rerouted the ring round its corners from a fold of the line, and the net then read a ring of tens of
// thousands of vertices). Its fast envelope holds every footprint; the same in metres at the origin,
// feet far out and millimetres turned and mirrored.
TEST_F(Probe, FastEnvelopeOfATugTurnHoldsEveryFootprint) {
  for (int32_t frame : {0, 3, 2}) {
    const Frame &fr = kFrames[frame];
    SCOPED_TRACE(fr.name);
    TestVehicle t = MakeAircraftTug();
    int32_t status = 0;
    PathHeader *path = Drive(t, fr.factor, fr.at, {0.070400317754906683}, Legs("F20.1@-0.342"), fr.mirror, false, &status);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(status, 1);
    context->FullDetail = 1;
    const auto run = Runs(path)[0];
    const int64_t before = EnvelopeFallbacks();
    const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
    const Result r = Hold(ring, Points(path, run));
    std::printf("%s: %zu vertices, eo %.4f nz %.4f at %s, fallbacks %lld\n", fr.name, r.vertices, r.evenOddMiss,
                r.windingMiss, r.where.c_str(), (long long)(EnvelopeFallbacks() - before));
    EXPECT_LE(r.evenOddMiss, 0.002) << r.where;
    EXPECT_LE(r.windingMiss, 0.002) << r.where;
  }
}

}  // namespace
