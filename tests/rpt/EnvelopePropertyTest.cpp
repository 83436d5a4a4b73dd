// Swept envelopes against an independent reference: every factory vehicle, with its plan-body outlines,
// driven through manoeuvres (named ones and random ones: articulated starts, direction changes, short
// last steps; near the origin and 1e6 away, turned; in metres and in millimetres). At every stored step
// used, every footprint point (corners and eight points along each edge) lies inside the closed envelope
// (even-odd test) or within 1 mm of it in full detail, within the thinning distance when thinned, in both
// algorithms, drawn and dragged; the envelope's area lies within the swept slivers above Clipper's union
// of the footprints; moved and turned copies of the stored points give the moved and turned envelope.
#include "EnvelopePathFixture.h"

#include "drv/DRV_CUTIN.h"

#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Leg {
  int32_t direction;  // 0 forward, 1 reverse
  double metres;
  double steering;
};
struct Manoeuvre {
  std::string name;
  std::vector<double> articulation;  // start angle of unit k against unit k - 1, from k = 1
  std::vector<Leg> legs;
};

struct Vehicle {
  const char *name;
  TestVehicle (*make)();
};
const Vehicle kVehicles[] = {
    {"car", [] { return MakeCar(); }},
    {"rear-steered car", [] { return MakeRearSteeredCar(); }},
    {"rigid truck", [] { return MakeRigidTruck(); }},
    {"bus", [] { return MakeBus(); }},
    {"semitrailer", [] { return MakeTractorSemitrailer(); }},
    {"rear-steered semitrailer", [] { return MakeRearSteeredTractorSemitrailer(); }},
    {"drawbar", [] { return MakeDrawbarCombination(); }},
    {"drawbar, fixed axles", [] { return MakeDrawbarCombination(-32); }},
    {"tram", [] { return MakeTram(); }},
    {"aircraft tug", [] { return MakeAircraftTug(); }},
    {"aircraft", [] { return MakeAircraft(); }},
    {"road train", [] { return MakeRoadTrain(); }},
    {"linked steering semitrailer", [] { return MakeLinkedSteeringSemitrailer(); }},
    {"manual steering semitrailer", [] { return MakeManualSecondarySteeringSemitrailer(); }},
};
const Vehicle *VehicleNamed(const std::string &name) {
  for (const Vehicle &v : kVehicles)
    if (name == v.name) return &v;
  return nullptr;
}

// A ring's extent: the diagonal of its bounding box.
double Extent(const std::vector<sPoint> &ring) {
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const sPoint &p : ring) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  return std::hypot(x1 - x0, y1 - y0);
}

// A ring's signed area, taken about its first point (far from the origin the products lose the digits).
double AreaAbout(const std::vector<sPoint> &ring) {
  std::vector<sPoint> about;
  for (const sPoint &p : ring) about.push_back(sPoint{p.x - ring[0].x, p.y - ring[0].y, 0.0});
  return RingArea(about);
}

// The even-odd inside test of a ring with its edges sorted into horizontal bands, so that a test reads
// only the edges that span the point's band (the envelopes have thousands of vertices, and every
// footprint point at every step is tested).
class BandedRing {
 public:
  explicit BandedRing(const std::vector<sPoint> &ring) : ring_(ring) {
    if (ring.empty()) return;
    y0_ = y1_ = ring[0].y;
    for (const sPoint &p : ring) y0_ = std::min(y0_, p.y), y1_ = std::max(y1_, p.y);
    bands_.resize(std::max<size_t>(1, ring.size() / 4));
    height_ = (y1_ - y0_) / double(bands_.size());
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const double lo = std::min(ring[i].y, ring[j].y), hi = std::max(ring[i].y, ring[j].y);
      for (size_t b = Band(lo); b <= Band(hi); ++b) bands_[b].push_back(i);
    }
  }
  // The winding number of the ring round p (non-zero: inside), from the edges of p's band.
  int32_t Winding(const sPoint &p) const {
    if (ring_.empty() || p.y < y0_ || p.y > y1_) return 0;
    int32_t w = 0;
    for (size_t i : bands_[Band(p.y)]) {
      const sPoint &a = ring_[i == 0 ? ring_.size() - 1 : i - 1], &b = ring_[i];
      const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
      if (a.y <= p.y && b.y > p.y && side > 0.0) ++w;
      if (a.y > p.y && b.y <= p.y && side < 0.0) --w;
    }
    return w;
  }
  bool Inside(const sPoint &p) const {
    if (ring_.empty() || p.y < y0_ || p.y > y1_) return false;
    bool in = false;
    for (size_t i : bands_[Band(p.y)]) {
      const sPoint &a = ring_[i], &b = ring_[i == 0 ? ring_.size() - 1 : i - 1];
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
  }

 private:
  size_t Band(double y) const {
    if (!(height_ > 0.0)) return 0;
    return std::min(bands_.size() - 1, size_t(std::max(0.0, (y - y0_) / height_)));
  }
  const std::vector<sPoint> &ring_;
  std::vector<std::vector<size_t>> bands_;
  double y0_ = 0.0, y1_ = 0.0, height_ = 0.0;
};

// The winding number of ring round p (non-zero: inside, also where a lap driven twice winds twice).
int32_t Winding(const std::vector<sPoint> &ring, const sPoint &p) {
  int32_t w = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
    const double side = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
    if (a.y <= p.y && b.y > p.y && side > 0.0) ++w;
    if (a.y > p.y && b.y <= p.y && side < 0.0) --w;
  }
  return w;
}

// The worst miss of each algorithm (metres, beyond the thinning distance).
struct Worst {
  double classic = 0.0, fast = 0.0;
};

class EnvelopeProperty : public EnvelopePath {
 protected:
  void TearDown() override {
    Forget();
    EnvelopePath::TearDown();
  }
  // The path, its outlines and its report go.
  void Forget() {
    ReleaseShapeOutline(&outlines);
    context->SubReport = context->EnvelopeSubReport = nullptr;
    if (own) DropPath(&own);
  }
  // t driven through m from at, in drawing units of factor (1e-6: metres; 1e-3: millimetres), with the
  // plan-body outlines of its shapes on an outline report; null when the path engine cannot drive it.
  // With recalculation the path is kept also when it ends at an error point, and the recalculation's
  // status goes there.
  PathHeader *Drive(const TestVehicle &t, double factor, const Placement &at, const Manoeuvre &m,
                    int32_t *recalculation = nullptr) {
    Forget();
    if (CreatePath(1, 0, 1.0, 0, nullptr, &own) != 1 || !own) return nullptr;
    own->HostData.DBUnitToDwgDistanceFactor = factor;
    if (SetPathVehicle(own, t.library, t.vehicle) != 1) return nullptr;
    const double metre = 1e6 * factor;
    PathSection *first = Place(own, at, m.legs[0].steering);
    PathPoint *start = First(own);
    UnitLocation *u = PathPointUnits(start);
    const int32_t units = PathUnitCount(own);
    for (int32_t k = 1; k <= units; ++k) {
      const double a = k < units && size_t(k - 1) < m.articulation.size() ? m.articulation[size_t(k - 1)] : 0.0;
      u[k].Angle = Wrap(u[k - 1].Angle + a);
    }
    CalculateCutInOffsets(own, start);
    CalculateSpinePointsFromAngles(own, start, 1);
    for (size_t i = 0; i < m.legs.size(); ++i) {
      PathSection *s = i == 0 ? first : CreatePathSection(own, nullptr, nullptr);
      s->Command = 2;
      s->Direction = m.legs[i].direction;
      s->RequestedLengthInDU = m.legs[i].metres * metre;
      s->RequestedSteeringAngle = m.legs[i].steering;
    }
    const int32_t status = RecalculatePath(own, first, 0, 0, 0, 0);
    if (recalculation) *recalculation = status;
    else if (status != 1) return nullptr;
    report = AddEnvelopeReport(own);
    std::vector<ObjectMapEntry *> groups;
    for (int32_t shape : t.shapes) groups.push_back(t.Entry(shape)->Parent);
    groups.push_back(nullptr);
    if (GetShapeOutLine(own, context->SubReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                        &outlines) != 1 || !outlines)
      return nullptr;
    return own;
  }
  // The path points a run's envelope steps through (every second one while dragging, as it does).
  static std::vector<PathPoint *> Stepped(PathHeader *path, std::pair<PathSection *, PathSection *> run, bool dragging) {
    PathPoint *stop = run.second ? run.second->StartPoint : Last(path);
    std::vector<PathPoint *> out{run.first->StartPoint};
    for (PathPoint *p = run.first->StartPoint; p != stop && NextRecord(p);) {
      p = NextRecord(p);
      if (dragging && p != stop && NextRecord(p)) p = NextRecord(p);
      out.push_back(p);
    }
    return out;
  }
  // The body footprints at point: each outline polyline of three or more vertices, placed (a polygon,
  // closed).
  std::vector<std::vector<sPoint>> Footprints(PathPoint *point) {
    std::vector<std::vector<sPoint>> out;
    for (void *r = outlines->Records.Head; r; r = RecordHeader(r)->Next) {
      if (RecordHeader(r)->StructID != STRUCTID_ShapePolyLine) continue;
      auto *polyline = static_cast<ShapePolyLine *>(r);
      std::vector<sPoint> ring;
      for (int32_t i = 0; i < polyline->VertexCount; ++i) {
        sPoint p{};
        if (CalculateOutlineVertexPoint(point, polyline, i, &p) == 1) ring.push_back(p);
      }
      if (ring.size() >= 3) out.push_back(ring);
    }
    return out;
  }
  // Corners and eight points along every edge (the closing one too).
  static std::vector<sPoint> Samples(const std::vector<sPoint> &ring) {
    std::vector<sPoint> out;
    for (size_t i = 0; i < ring.size(); ++i) {
      const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
      for (int32_t k = 0; k < 9; ++k)
        out.push_back(sPoint{a.x + (b.x - a.x) * k / 9.0, a.y + (b.y - a.y) * k / 9.0, 0.0});
    }
    return out;
  }
  // The worst miss of a footprint point over the steps (every one of them); *where names its step.
  double WorstMiss(const std::vector<sPoint> &ring, const std::vector<PathPoint *> &steps, std::string *where) {
    const BandedRing banded(ring);
    double worst = 0.0;
    for (size_t k = 0; k < steps.size(); ++k)
      for (const auto &footprint : Footprints(steps[k]))
        for (const sPoint &p : Samples(footprint)) {
          if (banded.Inside(p)) continue;
          const double miss = RingEdgeDistance(ring, p);
          if (miss > worst) {
            worst = miss;
            *where = "step " + std::to_string(k) + " of " + std::to_string(steps.size() - 1);
          }
        }
    return worst;
  }
  // Clipper's union of the footprints at the steps, its area (holes negative), coordinates taken from
  // origin at scale per drawing unit.
  double UnionArea(const std::vector<PathPoint *> &steps, const sPoint &origin, double scale) {
    ClipperLib::Paths all;
    for (PathPoint *p : steps)
      for (const auto &footprint : Footprints(p)) {
        if (footprint.size() < 3) continue;
        ClipperLib::Path ring;
        for (const sPoint &q : footprint)
          ring.emplace_back(ClipperLib::cInt(std::llround((q.x - origin.x) * scale)),
                            ClipperLib::cInt(std::llround((q.y - origin.y) * scale)));
        all.push_back(ring);
      }
    ClipperLib::Clipper clipper;
    clipper.AddPaths(all, ClipperLib::ptSubject, true);
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0.0;
    for (const ClipperLib::Path &ring : solution) area += ClipperLib::Area(ring);
    return area / (scale * scale);
  }

  // Every check of one driven manoeuvre (named name): in each algorithm, drawn and dragged, in full
  // detail and thinned, every footprint point at every step inside or within 1 mm (plus the thinning
  // distance when thinned); the figures it found go to worst.
  void CheckManoeuvre(PathHeader *path, double factor, bool withArea, const std::string &name, Worst *worst) {
    const double metre = 1e6 * factor, L = Model(path)->StorageIntervalInDU;
    for (const auto &run : Runs(path))
      for (int32_t code : {0, 3})
        for (int32_t dragging : {0, 1})
          for (int32_t full : {1, 0}) {
            const std::string label = name + ": " + (code ? "fast" : "classic") + (dragging ? ", dragged" : ", drawn") +
                                      (full ? ", full detail" : ", thinned") + ", run from " +
                                      std::to_string(run.first->StartPoint->DistanceFromStartofPathInDU / metre) + " m";
            path->HostData.BeingDragged = uint8_t(dragging);
            context->FullDetail = full;
            const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
            ASSERT_GE(ring.size(), 3u) << label;
            const std::vector<PathPoint *> steps = Stepped(path, run, dragging);
            std::string where;
            const double miss = WorstMiss(ring, steps, &where) / metre;
            const double thinning = full ? 0.0 : L / 3.0 / metre;
            EXPECT_LE(miss, 0.001 + thinning) << label << ", " << where;
            double &w = code ? worst->fast : worst->classic;
            w = std::max(w, miss - thinning);
            if (getenv("ENVELOPE_PROPERTY_LOG"))
              std::printf("%s | %.4f m at %s\n", label.c_str(), miss - thinning, where.c_str());
            if (withArea && full && !dragging) {
              // Never less than the union of the footprints at the steps (the envelope also bridges the
              // slivers the body sweeps between two steps, which that union leaves out).
              const double u = UnionArea(steps, ring[0], 1e4 / metre), e = std::fabs(AreaAbout(ring));
              EXPECT_GE(e / u, 1.0 - 1e-6) << label << ": area " << e << ", union " << u;
            }
          }
    path->HostData.BeingDragged = 0;
  }

  struct NamedManoeuvre {
    const char *vehicle;
    Manoeuvre m;
  };
  // Drives each case near the origin and turned far from it, in metres: body(path, case).
  template <typename Body>
  void DriveEach(const std::vector<NamedManoeuvre> &cases, Body body) {
    for (const NamedManoeuvre &c : cases) {
      SCOPED_TRACE(std::string(c.vehicle) + ": " + c.m.name);
      TestVehicle t = VehicleNamed(c.vehicle)->make();
      for (const Placement &at : {kPlacements[0], kPlacements[3]}) {
        PathHeader *path = Drive(t, 1e-6, at, c.m);
        ASSERT_NE(path, nullptr);
        body(path, c);
      }
    }
  }

  PathHeader *own = nullptr;
};

// The manoeuvres the faults were found with: articulated starts (also after a direction change) and
// runs whose last step is short.
TEST_F(EnvelopeProperty, NamedManoeuvresKeepEveryFootprintInside) {
  const std::vector<NamedManoeuvre> cases = {
      {"semitrailer", {"starts 0.4 rad articulated, 10 m straight", {0.4}, {{0, 10.0, 0.0}}}},
      {"semitrailer", {"starts 0.2 rad articulated, 10 m straight", {0.2}, {{0, 10.0, 0.0}}}},
      {"semitrailer", {"starts -0.3 rad articulated, reverses 8 m", {-0.3}, {{1, 8.0, 0.0}}}},
      {"semitrailer", {"reverse 15 m then forward 10 m", {}, {{1, 15.0, 0.15}, {0, 10.0, 0.0}}}},
      {"road train", {"reverse 8 m then forward 15 m", {}, {{1, 8.0, 0.1}, {0, 15.0, 0.0}}}},
      {"car", {"10.04 m at -0.3 rad", {}, {{0, 10.04, -0.3}}}},
      {"rigid truck", {"15.05 m at -0.3 rad", {}, {{0, 15.05, -0.3}}}},
      {"bus", {"12.03 m at -0.3 rad", {}, {{0, 12.03, -0.3}}}},
      {"semitrailer", {"20.02 m at -0.3 rad", {}, {{0, 20.02, -0.3}}}},
  };
  DriveEach(cases, [&](PathHeader *path, const NamedManoeuvre &c) {
    Worst worst;
    CheckManoeuvre(path, 1e-6, false, std::string(c.vehicle) + ": " + c.m.name, &worst);
  });
}

// Runs that come back over their own track (loops of more than a turn at full lock, figures of eight):
// the closed classic outline then crosses itself and its earlier lines run through later footprints.
// Every footprint point at every step lies where the outline winds round it (non-zero winding: a lap
// driven twice winds twice) or within 1 mm of it; and every point of the outline (its vertices and three
// points along each edge) lies within a step of the edge of a footprint at some step and inside none of
// the footprints within 10 m of travel of that step by more than 1 mm: an earlier line rerouted round a
// later footprint runs through the footprints next to that one. Mending the outline against every
// footprint wherever it lay did so (0.88 m off for the car, 1.25 m for the rigid truck, up to 6,309
// vertices where 977 hold).
TEST_F(EnvelopeProperty, RunsThatComeBackOverTheirTrackKeepTheirEarlierLines) {
  const std::vector<NamedManoeuvre> cases = {
      {"car", {"two and a half laps at full lock", {}, {{0, 70.0, 0.6}}}},
      {"car", {"figure of eight", {}, {{0, 30.0, 0.6}, {0, 30.0, -0.6}}}},
      {"rigid truck", {"a lap and a third at full lock", {}, {{0, 70.0, 0.6}}}},
      {"rigid truck", {"figure of eight", {}, {{0, 60.0, 0.6}, {0, 60.0, -0.6}}}},
  };
  // How far p lies inside the polygon f (0 outside it).
  auto depth = [](const std::vector<sPoint> &f, const sPoint &p) {
    return InsideRing(f, p) ? RingEdgeDistance(f, p) : 0.0;
  };
  DriveEach(cases, [&](PathHeader *path, const NamedManoeuvre &c) {
    const double L = Model(path)->StorageIntervalInDU;
    context->FullDetail = 1;
    for (const auto &run : Runs(path)) {
      const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 0);
      ASSERT_GE(ring.size(), 3u);
      const std::vector<PathPoint *> steps = Stepped(path, run, false);
      std::vector<std::vector<std::vector<sPoint>>> footprints;
      for (PathPoint *p : steps) footprints.push_back(Footprints(p));
      double miss = 0.0;
      for (const auto &at : footprints)
        for (const auto &f : at)
          for (const sPoint &p : Samples(f))
            if (Winding(ring, p) == 0) miss = std::max(miss, RingEdgeDistance(ring, p));
      const int32_t window = int32_t(std::ceil(10.0 / L));
      double detour = 0.0;
      for (size_t i = 0; i < ring.size(); ++i)
        for (int32_t s = 0; s < 4; ++s) {
          const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
          const sPoint q{a.x + (b.x - a.x) * s / 4.0, a.y + (b.y - a.y) * s / 4.0, 0.0};
          double best = 1e300;  // the least depth in the footprints about a step whose edge q lies on
          for (size_t j = 0; j < footprints.size() && best > 0.001; ++j) {
            bool on = false;
            for (const auto &f : footprints[j]) on = on || RingEdgeDistance(f, q) <= L;
            if (!on) continue;
            double deepest = 0.0;
            const size_t from = j > size_t(window) ? j - size_t(window) : 0;
            for (size_t k = from; k < footprints.size() && k <= j + size_t(window); ++k)
              for (const auto &f : footprints[k]) deepest = std::max(deepest, depth(f, q));
            best = std::min(best, deepest);
          }
          detour = std::max(detour, best);
        }
      if (getenv("ENVELOPE_PROPERTY_LOG"))
        std::printf("%s, %s: %zu vertices, miss %.4f m, detour %.4f m\n", c.vehicle, c.m.name.c_str(), ring.size(),
                    miss, detour);
      EXPECT_LE(miss, 0.001);
      EXPECT_LE(detour, 0.001);
    }
  });
}

// Tight turns near full lock (0.5 to 0.6 rad) for every articulated factory vehicle, both ways: a turn
// that ends the run (the last footprint on lock), then a straight after it, then a reverse after it (the
// run ends at the change of direction), and turns driven on until the vehicle over-articulates (the path
// ends at its error point); placed far from the origin and turned. Every footprint point (corners and
// eight points along each edge) at every point of every run lies where the closed envelope winds round
// it (non-zero winding) or within 2 mm of it, in both algorithms, in full detail. The fast envelope left
// out the tractor's inner side of the last footprint (0.95 m for the semitrailer and the road train 25 m
// at 0.5 rad) and the trailer's start (2.44 m for the semitrailer 30 m at 0.55 rad, 1.26 m for the
// semitrailer and 1.24 m for the road train driven into an error).
// Both envelopes of every run are checked, the reverse after the turn too. One case a turn and way:
// all of them took most of a minute.
struct TightTurn {
  const char *name;
  std::vector<Leg> legs;
  double sign;     // +1 left, -1 right
  bool intoError;  // driven on until some vehicle over-articulates
};
class TightTurns : public EnvelopeProperty, public ::testing::WithParamInterface<TightTurn> {};

TEST_P(TightTurns, KeepEveryFootprintInsideAtTheEndAndIntoAnErrorPoint) {
  const TightTurn &turn = GetParam();
  const double metre = 1.0;  // drawing units of factor 1e-6
  int32_t checked = 0, errors = 0;
  Worst worst;
  for (const Vehicle &v : kVehicles) {
    {
      TestVehicle probe = v.make();
      PathHeader *path = Drive(probe, 1e-6, kPlacements[0], Manoeuvre{"", {}, {{0, 1.0, 0.0}}});
      const bool articulated = path && PathUnitCount(path) >= 2;
      Forget();
      if (!articulated) continue;
    }
    Manoeuvre m{std::string(v.name) + ", " + turn.name + (turn.sign > 0 ? " left" : " right"), {}, turn.legs};
    for (Leg &l : m.legs) l.steering *= turn.sign;
    SCOPED_TRACE(m.name);
    TestVehicle t = v.make();
    int32_t status = 0;
    PathHeader *path = Drive(t, 1e-6, kPlacements[3], m, &status);
    ASSERT_NE(path, nullptr);
    const bool errored = (Last(path)->StatusFlags & 63) != 0;
    if (getenv("ENVELOPE_PROPERTY_LOG"))
      std::printf("%s: recalculation %d, last point flags %d, %.2f m\n", m.name.c_str(), status,
                  Last(path)->StatusFlags, Last(path)->DistanceFromStartofPathInDU);
    errors += errored ? 1 : 0;
    context->FullDetail = 1;
    for (const auto &run : Runs(path)) {
      if (!run.first->StartPoint) continue;
      const std::vector<PathPoint *> steps = Stepped(path, run, false);
      for (int32_t code : {0, 3}) {
        const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
        ASSERT_GE(ring.size(), 3u);
        const BandedRing banded(ring);
        double miss = 0.0;
        std::string where;
        for (size_t k = 0; k < steps.size(); ++k)
          for (const auto &f : Footprints(steps[k]))
            for (const sPoint &p : Samples(f))
              if (banded.Winding(p) == 0 && RingEdgeDistance(ring, p) > miss) {
                miss = RingEdgeDistance(ring, p);
                where = "step " + std::to_string(k) + " of " + std::to_string(steps.size() - 1);
              }
        const std::string label = std::string(code ? "fast" : "classic") + ", run from " +
                                  std::to_string(run.first->StartPoint->DistanceFromStartofPathInDU / metre) + " m";
        EXPECT_LE(miss, 0.002) << label << ", " << where;
        (code ? worst.fast : worst.classic) = std::max(code ? worst.fast : worst.classic, miss);
        if (getenv("ENVELOPE_PROPERTY_LOG"))
          std::printf("  %s: %zu vertices, miss %.4f m at %s\n", label.c_str(), ring.size(), miss, where.c_str());
        ++checked;
      }
    }
  }
  if (turn.intoError) EXPECT_GT(errors, 0);
  std::printf("tight turns, %s %s: %d envelopes, %d runs into an error point; worst miss %.4f mm classic, %.4f mm "
              "fast\n",
              turn.name, turn.sign > 0 ? "left" : "right", checked, errors, worst.classic * 1e3, worst.fast * 1e3);
}

// Both ways round each turn, in one suite: ctest runs its cases in shards.
std::vector<TightTurn> TightTurnCases() {
  const std::vector<TightTurn> turns = {
      {"30 m at 0.55", {{0, 30.0, 0.55}}, 1.0, false},
      {"25 m at 0.5", {{0, 25.0, 0.5}}, 1.0, false},
      {"30 m at 0.55, 20 m straight", {{0, 30.0, 0.55}, {0, 20.0, 0.0}}, 1.0, false},
      {"30 m at 0.55, reverse 10 m", {{0, 30.0, 0.55}, {1, 10.0, 0.0}}, 1.0, false},
      {"80 m at 0.6 into an error", {{0, 80.0, 0.6}}, 1.0, true},
  };
  std::vector<TightTurn> cases;
  for (const TightTurn &t : turns)
    for (double sign : {1.0, -1.0}) {
      cases.push_back(t);
      cases.back().sign = sign;
    }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Turns, TightTurns, ::testing::ValuesIn(TightTurnCases()));

// The runs the fast envelope's misses were found with, near the origin heading east (placement 0) or far
// from it and turned (placement 3): the tractor's inner side of the last footprint on lock lay up to 1 m
// outside (the line ran from the trailer's front corner back across the cab), also where a straight or a
// reverse follows; a run driven into an error point lost its start (the trailer's rear corner 2.44 m out
// for the semitrailer, the last trailer's 1.24 m for the road train); the rear-steered semitrailer lost
// 0.13 m of its last footprint at its error point on lock, the aircraft tug 1.65 m of its last one at its error point; the
// reverse after the turn lost 46 mm of a footprint of the semitrailer's and 0.83 m of the road train's
// last; the linked steering semitrailer 3.5 mm of a footprint in the straight after its turn. Every
// footprint at every point of each run, forward and reverse, lies where the fast envelope winds round it
// or within 2 mm of it.
TEST_F(EnvelopeProperty, FastEnvelopesOnLockAndIntoAnErrorKeepEveryFootprintInside) {
  const struct {
    const char *vehicle;
    std::vector<Leg> legs;
    int32_t recalculation;  // 1, or -1 where the run ends at its error point
    int32_t placement = 0;
  } cases[] = {
      {"semitrailer", {{0, 30.0, 0.55}}, 1},
      {"semitrailer", {{0, 25.0, -0.55}}, 1},
      {"semitrailer", {{0, 40.0, 0.5}}, 1},
      {"semitrailer", {{0, 30.0, 0.52}}, 1},
      {"road train", {{0, 30.0, 0.5}}, 1},
      {"road train", {{0, 20.0, 0.55}}, 1},
      {"semitrailer", {{0, 30.0, 0.55}, {0, 20.0, 0.0}}, 1},
      {"semitrailer", {{0, 30.0, 0.55}, {1, 10.0, 0.0}}, 1},
      {"semitrailer", {{0, 45.0, 0.55}}, -1},
      {"road train", {{0, 30.0, 0.6}}, -1},
      {"rear-steered semitrailer", {{0, 30.0, 0.55}}, -1, 3},
      {"aircraft tug", {{0, 80.0, 0.6}}, -1, 3},
      {"semitrailer", {{0, 30.0, 0.55}, {1, 10.0, 0.0}}, 1, 3},
      {"semitrailer", {{0, 30.0, -0.55}, {1, 10.0, 0.0}}, 1, 3},
      {"road train", {{0, 30.0, 0.55}, {1, 10.0, 0.0}}, -1, 3},
      {"linked steering semitrailer", {{0, 30.0, 0.55}, {0, 20.0, 0.0}}, 1, 3},
  };
  for (const auto &c : cases) {
    std::string name = c.vehicle;
    for (const Leg &l : c.legs)
      name += std::string(l.direction ? ", R" : ", F") + std::to_string(l.metres) + " at " + std::to_string(l.steering);
    name += ", placement " + std::to_string(c.placement);
    SCOPED_TRACE(name);
    TestVehicle t = VehicleNamed(c.vehicle)->make();
    int32_t status = 0;
    PathHeader *path = Drive(t, 1e-6, kPlacements[c.placement], Manoeuvre{name, {}, c.legs}, &status);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(status, c.recalculation);
    context->FullDetail = 1;
    for (const auto &run : Runs(path)) {
      if (!run.first->StartPoint) continue;
      const std::vector<PathPoint *> steps = Stepped(path, run, false);
      const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
      const BandedRing banded(ring);
      double miss = 0.0;
      size_t at = 0;
      for (size_t k = 0; k < steps.size(); ++k)
        for (const auto &f : Footprints(steps[k]))
          for (const sPoint &p : Samples(f))
            if (banded.Winding(p) == 0 && RingEdgeDistance(ring, p) > miss) miss = RingEdgeDistance(ring, p), at = k;
      EXPECT_LE(miss, 0.002) << "step " << at << " of " << steps.size() - 1;
    }
  }
}

// Random manoeuvres of every factory vehicle: a start that may be articulated, one to three legs of
// random direction, length (ending on a short step) and steering; placed near the origin or 1e6 away,
// at a random heading, in metres or millimetres.
TEST_F(EnvelopeProperty, RandomManoeuvresKeepEveryFootprintInside) {
  std::mt19937 random(20261214u);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int32_t driven = 0, tried = 0;
  Worst worst;
  for (const Vehicle &v : kVehicles)
    for (int32_t k = 0; k < 2; ++k) {
      Manoeuvre m;
      m.name = std::string(v.name) + " #" + std::to_string(k);
      if (unit(random) < 0.6)
        for (int32_t a = 0; a < 3; ++a) m.articulation.push_back((unit(random) - 0.5) * 0.8);
      const int32_t legs = 1 + int32_t(unit(random) * 3.0);
      for (int32_t i = 0; i < legs; ++i) {
        const int32_t direction = unit(random) < 0.3 ? 1 : 0;
        const double metres = 0.25 * std::floor(12.0 + unit(random) * 40.0) + 0.005 + unit(random) * 0.2;
        m.legs.push_back({direction, direction ? metres / 2.0 : metres, (unit(random) - 0.5) * 0.9});
      }
      const double factor = k == 0 ? 1e-6 : 1e-3;
      Placement at{{0.0, 0.0, 0.0}, (unit(random) - 0.5) * 2.0 * kPi};
      if (unit(random) < 0.5) at.at = sPoint{1e6 * (unit(random) - 0.5), 1e6 * (unit(random) - 0.5), 0.0};
      std::string described;
      char where[128];
      for (double a : m.articulation) {
        std::snprintf(where, sizeof where, " articulated %.17g", a);
        described += where;
      }
      for (const Leg &l : m.legs) {
        std::snprintf(where, sizeof where, ", %s %.17g m at %.17g", l.direction ? "reverse" : "forward", l.metres,
                      l.steering);
        described += where;
      }
      std::snprintf(where, sizeof where, ", from (%.17g, %.17g) heading %.17g", at.at.x, at.at.y, at.heading);
      described += where;
      SCOPED_TRACE(m.name + (factor == 1e-3 ? ", millimetres" : ", metres") + described);
      TestVehicle t = v.make();
      ++tried;
      PathHeader *path = Drive(t, factor, at, m);
      if (!path) continue;  // a manoeuvre the vehicle cannot drive (a jackknife, say)
      ++driven;
      CheckManoeuvre(path, factor, true, m.name, &worst);
    }
  EXPECT_GE(driven, tried * 2 / 3);
  std::printf("random manoeuvres: %d of %d driven; worst miss (beyond the thinning) %.4f mm classic, %.4f mm fast\n",
              driven, tried, worst.classic * 1e3, worst.fast * 1e3);
}

// The same stored points moved (by 0.25 m, 1,000 m, 1e6) and turned give the envelope moved and turned:
// every vertex of one within 1e-9 of the extent of the other's ring and the areas within 1e-9, in both
// algorithms, drawn and dragged, in full detail and thinned.
TEST_F(EnvelopeProperty, MovedAndTurnedCopiesGiveTheMovedAndTurnedEnvelope) {
  const struct {
    const char *vehicle;
    Manoeuvre m;
  } cases[] = {
      {"semitrailer", {"left turn after 0.3 rad articulated", {0.3}, {{0, 14.0, 0.35}}}},
      {"road train", {"S-bend, reverse", {}, {{0, 12.0, 0.3}, {0, 10.0, -0.3}, {1, 6.0, 0.0}}}},
      {"car", {"full lock", {}, {{0, 9.0, 0.6}}}},
  };
  struct Motion {
    const char *name;
    double dx, dy, turn;
  } motions[] = {
      {"moved by 0.25 m", 0.25, 0.0, 0.0},      {"moved by 1,000 m", 1000.0, -1000.0, 0.0},
      {"moved by 1e6", -1e6, 7e5, 0.0},         {"turned a quarter", 0.0, 0.0, kPi / 2.0},
      {"turned and moved", 3e5, 2e5, 2.1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.vehicle) + ": " + c.m.name);
    TestVehicle t = VehicleNamed(c.vehicle)->make();
    PathHeader *path = Drive(t, 1e-6, kPlacements[0], c.m);
    ASSERT_NE(path, nullptr);
    const int32_t units = PathUnitCount(path) + 1;
    std::vector<UnitLocation> stored;
    for (PathPoint *p = First(path); p; p = NextRecord(p))
      for (int32_t i = 0; i < units; ++i) stored.push_back(PathPointUnits(p)[i]);
    auto place = [&](const Motion &m) {  // the stored points, turned about the origin, then moved
      const double cs = std::cos(m.turn), sn = std::sin(m.turn);
      size_t k = 0;
      for (PathPoint *p = First(path); p; p = NextRecord(p))
        for (int32_t i = 0; i < units; ++i, ++k) {
          UnitLocation &u = PathPointUnits(p)[i];
          u = stored[k];
          u.Point = sPoint{cs * stored[k].Point.x - sn * stored[k].Point.y + m.dx,
                           sn * stored[k].Point.x + cs * stored[k].Point.y + m.dy, stored[k].Point.z};
          u.Angle = m.turn == 0.0 ? stored[k].Angle : Wrap(stored[k].Angle + m.turn);
        }
    };
    for (int32_t code : {0, 3})
      for (int32_t dragging : {0, 1})
        for (int32_t full : {1, 0})
          for (size_t r = 0; r < Runs(path).size(); ++r) {
            SCOPED_TRACE(std::string(code ? "fast" : "classic") + (dragging ? ", dragged" : ", drawn") +
                         (full ? ", full detail" : ", thinned") + ", run " + std::to_string(r));
            path->HostData.BeingDragged = uint8_t(dragging);
            context->FullDetail = full;
            place(Motion{"", 0.0, 0.0, 0.0});
            const std::vector<sPoint> here = EnvelopeOf(path, Runs(path)[r], 0, code);
            ASSERT_GE(here.size(), 3u);
            const double tolerance = 1e-9 * Extent(here);
            for (const Motion &m : motions) {
              SCOPED_TRACE(m.name);
              place(m);
              const std::vector<sPoint> there = EnvelopeOf(path, Runs(path)[r], 0, code);
              const double cs = std::cos(m.turn), sn = std::sin(m.turn);
              std::vector<sPoint> expected;
              for (const sPoint &p : here)
                expected.push_back(sPoint{cs * p.x - sn * p.y + m.dx, sn * p.x + cs * p.y + m.dy, 0.0});
              double worst = 0.0;
              for (const sPoint &p : there) worst = std::max(worst, RingEdgeDistance(expected, p));
              for (const sPoint &p : expected) worst = std::max(worst, RingEdgeDistance(there, p));
              EXPECT_LE(worst, tolerance);
              EXPECT_NEAR(AreaAbout(there), AreaAbout(here), 1e-9 * std::fabs(AreaAbout(here)));
            }
          }
    place(Motion{"", 0.0, 0.0, 0.0});
    path->HostData.BeingDragged = 0;
  }
}


// ---- Straight runs, one-sided lines and rings that cross themselves ------------------------------------

// Whether two segments cross: each one's ends lie strictly on either side of the other's line, further
// than eps from it (touching at a point or running along each other is no crossing).
bool SegmentsCross(const sPoint &p, const sPoint &q, const sPoint &r, const sPoint &s, double eps) {
  auto side = [eps](const sPoint &a, const sPoint &b, const sPoint &c) {
    const double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > 0.0)) return 0;
    const double d = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / length;
    return d > eps ? 1 : (d < -eps ? -1 : 0);
  };
  const int32_t a = side(r, s, p), b = side(r, s, q), c = side(p, q, r), d = side(p, q, s);
  return a * b < 0 && c * d < 0;
}

// The number of pairs of edges of the closed ring that cross (edges sorted by their lowest x, each
// tried against those that overlap it in x); *where names the first.
int32_t SelfCrossings(const std::vector<sPoint> &ring, double eps, std::string *where) {
  const size_t n = ring.size();
  std::vector<std::pair<double, size_t>> byX;
  for (size_t i = 0; i < n; ++i) byX.push_back({std::min(ring[i].x, ring[(i + 1) % n].x), i});
  std::sort(byX.begin(), byX.end());
  int32_t crossings = 0;
  for (size_t a = 0; a < n; ++a) {
    const size_t i = byX[a].second;
    const double reach = std::max(ring[i].x, ring[(i + 1) % n].x);
    for (size_t b = a + 1; b < n && byX[b].first <= reach; ++b) {
      const size_t j = byX[b].second;
      if ((i + 1) % n == j || (j + 1) % n == i) continue;
      if (!SegmentsCross(ring[i], ring[(i + 1) % n], ring[j], ring[(j + 1) % n], eps)) continue;
      if (crossings++ == 0 && where) {
        char text[160];
        std::snprintf(text, sizeof text, "edges %zu and %zu of %zu cross near (%.3f, %.3f)", i, j, n, ring[i].x, ring[i].y);
        *where = text;
      }
    }
  }
  return crossings;
}

// How far p lies on the outer side of the open line (outer: the side where sign of the cross product is
// outer), measured to its nearest point; 0 where it lies on the inner side or where that nearest point
// is an end of the line (the line stops there: beyond it lies the body's final place or its start).
double OuterSideDistance(const std::vector<sPoint> &line, const sPoint &p, int32_t outer) {
  double best = 1e300, signedOut = 0.0;
  for (size_t i = 0; i + 1 < line.size(); ++i) {
    const sPoint &a = line[i], &b = line[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    if (!(len2 > 0.0)) continue;
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    const double u = std::clamp(t, 0.0, 1.0);
    const double distance = std::hypot(a.x + u * dx - p.x, a.y + u * dy - p.y);
    if (distance >= best) continue;
    best = distance;
    if ((u == 0.0 && i == 0) || (u == 1.0 && i + 2 == line.size())) {
      signedOut = 0.0;  // nearest at an end of the line
      continue;
    }
    // At a vertex the outer normals of both segments at it are summed.
    auto normal = [&](const sPoint &c, const sPoint &e) {
      const double l = std::hypot(e.x - c.x, e.y - c.y);
      return l > 0.0 ? sPoint{outer * -(e.y - c.y) / l, outer * (e.x - c.x) / l, 0.0} : sPoint{};
    };
    sPoint nrm = normal(a, b);
    const sPoint *vertex = nullptr;
    if (u == 0.0) vertex = &a, nrm = sPoint{nrm.x + normal(line[i - 1], a).x, nrm.y + normal(line[i - 1], a).y, 0.0};
    if (u == 1.0) vertex = &b, nrm = sPoint{nrm.x + normal(b, line[i + 2]).x, nrm.y + normal(b, line[i + 2]).y, 0.0};
    const sPoint &from = vertex ? *vertex : a;
    const double along = (p.x - from.x) * nrm.x + (p.y - from.y) * nrm.y;
    signedOut = along > 0.0 ? distance : 0.0;
  }
  return signedOut;
}

// How far out along the ray through p in the direction out the polyline (closed: a ring) reaches, measured
// from p: the largest (q - p) . out of its points q on the line through p along out. The line's points are
// taken in the frame of that line (along: the run's axis, across: out). A line that does not pass that
// line reaches nowhere (-1e300); one whose end lies within reach before or beyond p along the axis is
// read as if it passed p's line at that end.
double Reach(const std::vector<sPoint> &line, bool closed, const sPoint &p, const sPoint &axis, const sPoint &out,
             double reach, const std::vector<size_t> *only = nullptr) {
  double best = -1e300;
  const size_t n = line.size(), edges = only ? only->size() : (closed ? n : n - 1);
  // Within a billionth of the reach of p's line along the axis counts as on it: the coordinates' rounding.
  const double on = 1e-9 * std::max(reach, std::hypot(p.x, p.y) * 1e-6);
  auto along = [&](const sPoint &q) {
    const double s = (q.x - p.x) * axis.x + (q.y - p.y) * axis.y;
    return std::fabs(s) <= on ? 0.0 : s;
  };
  auto across = [&](const sPoint &q) { return (q.x - p.x) * out.x + (q.y - p.y) * out.y; };
  for (size_t k = 0; k < edges; ++k) {
    const size_t i = only ? (*only)[k] : k;
    const sPoint &a = line[i], &b = line[(i + 1) % n];
    const double sa = along(a), sb = along(b);
    if (sa == sb) {
      if (sa == 0.0) best = std::max({best, across(a), across(b)});
      continue;
    }
    if ((sa > 0.0 && sb > 0.0) || (sa < 0.0 && sb < 0.0)) continue;
    const double t = sa / (sa - sb);
    best = std::max(best, across(a) + t * (across(b) - across(a)));
  }
  if (!closed && n > 0)
    for (const sPoint *end : {&line.front(), &line.back()})
      if (std::fabs(along(*end)) <= reach) best = std::max(best, across(*end));
  return best;
}

// The edges of an open line filed by the stretch of the axis they span (with a margin), so that the line
// across the axis through a point meets only the edges of its stretch: the lines have hundreds of
// vertices, and every sample of every footprint asks.
class AxisIndex {
 public:
  AxisIndex(const std::vector<sPoint> &line, const sPoint &axis) {
    for (const sPoint &p : line) along_.push_back(p.x * axis.x + p.y * axis.y);
    if (along_.size() < 2) return;
    low_ = *std::min_element(along_.begin(), along_.end());
    const double high = *std::max_element(along_.begin(), along_.end());
    margin_ = 1e-6 * (high - low_) + 1e-9 * (std::fabs(low_) + std::fabs(high));
    edges_.resize(along_.size());
    width_ = std::max((high - low_) / double(edges_.size()), 1e-300);
    for (size_t i = 0; i + 1 < along_.size(); ++i) {
      const double a = std::min(along_[i], along_[i + 1]), b = std::max(along_[i], along_[i + 1]);
      for (size_t k = Slot(a - margin_), last = Slot(b + margin_); k <= last; ++k) edges_[k].push_back(i);
    }
  }
  const std::vector<size_t> &Edges(const sPoint &p, const sPoint &axis) const {
    static const std::vector<size_t> none;
    return edges_.empty() ? none : edges_[Slot(p.x * axis.x + p.y * axis.y)];
  }

 private:
  size_t Slot(double s) const {
    return std::min(edges_.size() - 1, size_t(std::max(0.0, std::floor((s - low_) / width_))));
  }
  std::vector<double> along_;
  std::vector<std::vector<size_t>> edges_;
  double low_ = 0.0, width_ = 1.0, margin_ = 0.0;
};

// How far the one-sided line leaves the outer side of a footprint uncovered at the footprint's sample
// points: at each, the footprint's own outermost point across the run's axis (out: the line's side) on
// the line through the sample, against the line's outermost point there: how far the line falls short of
// it, or its distance from the line where that is less. Past the line's ends (beyond tolerance) the line
// covers nothing. Sample points within [leftFrom, leftTo] along the axis are not asked.
double Uncovered(const std::vector<sPoint> &line, const AxisIndex &index, const std::vector<sPoint> &footprint,
                 const sPoint &axis, const sPoint &out, double tolerance, double leftFrom = 1e300,
                 double leftTo = -1e300) {
  double worst = 0.0;
  for (size_t i = 0; i < footprint.size(); ++i) {
    const sPoint &a = footprint[i], &b = footprint[(i + 1) % footprint.size()];
    for (int32_t k = 0; k < 9; ++k) {
      const sPoint p{a.x + (b.x - a.x) * k / 9.0, a.y + (b.y - a.y) * k / 9.0, 0.0};
      const double along = p.x * axis.x + p.y * axis.y;
      if (along >= leftFrom && along <= leftTo) continue;
      const double side = std::max(0.0, Reach(footprint, true, p, axis, out, tolerance));
      const sPoint q{p.x + side * out.x, p.y + side * out.y, 0.0};
      const double lineReach = Reach(line, false, q, axis, out, tolerance, &index.Edges(q, axis));
      if (-lineReach > worst) worst = std::max(worst, std::min(-lineReach, RingEdgeDistance(line, q, false)));
    }
  }
  return worst;
}

struct StraightCase {
  const char *name;
  double articulation;  // of every unit against the one before it at the start
  std::vector<Leg> legs;
  bool oneSided = false;  // the one-sided lines are held too
};
// Exactly straight runs (steering 0), forward and reverse, from no articulation and from a little, alone
// and before and after turns.
const std::vector<StraightCase> kStraightCases = {
    {"F10@0", 0.0, {{0, 10.0, 0.0}}, true},
    {"R6@0", 0.0, {{1, 6.0, 0.0}}, true},
    {"R4.5@0", 0.0, {{1, 4.5, 0.0}}, true},
    {"R3@0 R3@0", 0.0, {{1, 3.0, 0.0}, {1, 3.0, 0.0}}, true},
    {"F10@0 from 0.05 rad articulated", 0.05, {{0, 10.0, 0.0}}},
    {"R6@0 from -0.05 rad articulated", -0.05, {{1, 6.0, 0.0}}},
    {"F12@0.3 F10@0", 0.0, {{0, 12.0, 0.3}, {0, 10.0, 0.0}}},
    {"F10@0 F12@-0.3", 0.0, {{0, 10.0, 0.0}, {0, 12.0, -0.3}}},
    {"F12@0.3 R6@0", 0.0, {{0, 12.0, 0.3}, {1, 6.0, 0.0}}},
    {"R6@0 R20@-0.5", 0.0, {{1, 6.0, 0.0}, {1, 20.0, -0.5}}},
    {"R6@0 F12@0.3", 0.0, {{1, 6.0, 0.0}, {0, 12.0, 0.3}}},
};

class EnvelopeChecks : public EnvelopeProperty {
 protected:
  // The worst miss of a footprint point (corners and eight points along each edge) of every step of the
  // run against the closed ring, by the non-zero winding test and by the even-odd test, each beyond the
  // ring's edges; *where names its step and test.
  static double RingMiss(const std::vector<sPoint> &ring, const std::vector<std::vector<std::vector<sPoint>>> &steps,
                         std::string *where) {
    const BandedRing banded(ring);
    double worst = 0.0;
    for (size_t k = 0; k < steps.size(); ++k)
      for (const auto &f : steps[k])
        for (const sPoint &p : Samples(f)) {
          const bool winding = banded.Winding(p) != 0, evenOdd = banded.Inside(p);
          if (winding && evenOdd) continue;
          const double miss = RingEdgeDistance(ring, p);
          if (miss > worst) {
            worst = miss;
            *where = std::string(winding ? "even-odd" : "winding") + " at step " + std::to_string(k) + " of " +
                     std::to_string(steps.size() - 1);
          }
        }
    return worst;
  }
  // Every check of the runs of path, both builders: the closed ring holds every footprint within 2 mm by
  // both tests and crosses itself nowhere; with oneSided, each one-sided line (right and left) has no
  // footprint point further than 2 mm on its outer side (a kerbside line of a run that swings may fold
  // back on itself: only a straight one is held so).
  void CheckRuns(PathHeader *path, const std::string &name, bool oneSided) {
    const double metre = 1e6 * 1e-6;
    context->FullDetail = 1;
    for (const auto &run : Runs(path)) {
      if (!run.first->StartPoint) continue;
      std::vector<std::vector<std::vector<sPoint>>> steps;
      for (PathPoint *p : Stepped(path, run, false)) steps.push_back(Footprints(p));
      for (int32_t code : {0, 3}) {
        const std::string label = name + ", " + (code ? "fast" : "classic") + ", run from " +
                                  std::to_string(run.first->StartPoint->DistanceFromStartofPathInDU / metre) + " m";
        const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
        ASSERT_GE(ring.size(), 3u) << label;
        std::string where;
        EXPECT_LE(RingMiss(ring, steps, &where), 0.002 * metre) << label << ": " << where;
        std::string crossing;
        EXPECT_EQ(SelfCrossings(ring, 1e-9 * metre, &crossing), 0) << label << ": " << crossing;
        for (int32_t sides : {1, 2}) {
          if (!oneSided) break;
          const std::vector<sPoint> line = EnvelopeOf(path, run, sides, code);
          ASSERT_GE(line.size(), 2u) << label;
          // The outer side is the one the footprints keep off: most of their points lie on the other.
          int32_t left = 0, right = 0;
          for (const auto &at : steps)
            for (const auto &f : at)
              for (const sPoint &p : f) {
                const double d = OuterSideDistance(line, p, 1);
                (d > 0.0 ? left : right) += 1;
              }
          const int32_t outer = left < right ? 1 : -1;
          double worst = 0.0;
          size_t at = 0;
          for (size_t k = 0; k < steps.size(); ++k)
            for (const auto &f : steps[k])
              for (const sPoint &p : Samples(f))
                if (const double d = OuterSideDistance(line, p, outer); d > worst) worst = d, at = k;
          EXPECT_LE(worst, 0.002 * metre) << label << ", " << (sides == 1 ? "right" : "left") << " line only, step "
                                          << at << " of " << steps.size() - 1;
          // And the line runs along the whole run: it covers the outer side of every footprint (across the
          // run's axis, the first unit's at the start). The fast line alone stops where the final position
          // begins, within a step and a quarter of it: that stretch is the drawn vehicle's own outline (the
          // preview beside the vehicle), so there only the classic line is held to it.
          const double angle = PathPointUnits(run.first->StartPoint)[0].Angle;
          const sPoint axis{std::cos(angle), std::sin(angle), 0.0};
          // The line's side of the axis through the first footprints' middle.
          sPoint middle{};
          size_t count = 0;
          for (const auto &f : steps[0])
            for (const sPoint &p : f) middle.x += p.x, middle.y += p.y, ++count;
          middle = sPoint{middle.x / double(count), middle.y / double(count), 0.0};
          double leftOf = 0.0;
          for (const sPoint &v : line) leftOf += axis.x * (v.y - middle.y) - axis.y * (v.x - middle.x);
          const double sign = leftOf > 0.0 ? 1.0 : -1.0;
          const sPoint out{-sign * axis.y, sign * axis.x, 0.0};
          const AxisIndex index(line, axis);
          double leftFrom = 1e300, leftTo = -1e300;
          if (code != 0 && steps.size() > 1) {
            auto centre = [&](const std::vector<sPoint> &f) {
              sPoint c{};
              for (const sPoint &p : f) c.x += p.x / double(f.size()), c.y += p.y / double(f.size());
              return c;
            };
            const sPoint c1 = centre(steps.back()[0]), c0 = centre(steps[steps.size() - 2][0]);
            const double far = 1.25 * std::hypot(c1.x - c0.x, c1.y - c0.y);
            for (const auto &f : steps.back())
              for (const sPoint &p : f) {
                const double along = p.x * axis.x + p.y * axis.y;
                leftFrom = std::min(leftFrom, along - far), leftTo = std::max(leftTo, along + far);
              }
          }
          double uncovered = 0.0;
          at = 0;
          for (size_t k = 0; k < steps.size(); ++k)
            for (const auto &f : steps[k])
              if (const double u = Uncovered(line, index, f, axis, out, 0.002 * metre, leftFrom, leftTo); u > uncovered)
                uncovered = u, at = k;
          EXPECT_LE(uncovered, 0.002 * metre) << label << ", " << (sides == 1 ? "right" : "left")
                                    << " line only leaves a footprint's side uncovered at step " << at << " of "
                                    << steps.size() - 1;
        }
      }
    }
  }
  // Drives name's vehicle through c from placement, the articulation given to every unit; a path that
  // ends at an error point (a vehicle that cannot go on) is kept as far as it was driven.
  PathHeader *DriveCase(const char *vehicle, const StraightCase &c, int32_t placement, TestVehicle *t) {
    *t = VehicleNamed(vehicle)->make();
    int32_t status = 0;
    return Drive(*t, 1e-6, kPlacements[placement], Manoeuvre{c.name, std::vector<double>(4, c.articulation), c.legs},
                 &status);
  }
};

// A vehicle and the straight cases it drives: those alone or those with turns.
struct StraightSet {
  const char *vehicle;
  bool withTurns;
  // 0 every case of the set; 1 those with one-sided lines driven forward, 3 those driven in reverse, 2
  // the others.
  int32_t part = 0;
};
class StraightRuns : public EnvelopeChecks, public ::testing::WithParamInterface<StraightSet> {};

// The cases of the set, near the origin heading east or far from it and turned (in turn).
TEST_P(StraightRuns, HoldEveryFootprintInOneSimpleRingAndOnTheInnerSideOfEachLine) {
  const char *vehicle = GetParam().vehicle;
  int32_t placement = 0;
  for (const StraightCase &c : kStraightCases) {
    if ((c.legs.size() > 1 && c.legs[0].steering != c.legs[1].steering) != GetParam().withTurns) continue;
    // A case of the other part keeps its place in turn.
    const int32_t part = !c.oneSided ? 2 : (c.legs[0].direction == 0 ? 1 : 3);
    if (GetParam().part != 0 && GetParam().part != part) {
      placement = placement == 0 ? 3 : 0;
      continue;
    }
    SCOPED_TRACE(std::string(vehicle) + ": " + c.name);
    TestVehicle t;
    PathHeader *path = DriveCase(vehicle, c, placement, &t);
    if (!path) {
      ADD_FAILURE() << "the path engine cannot drive it";
      continue;
    }
    CheckRuns(path, std::string(vehicle) + ": " + c.name, c.oneSided);
    placement = placement == 0 ? 3 : 0;
  }
}

// Two suites a vehicle (its straight runs alone, and before and after turns): each takes seconds.
INSTANTIATE_TEST_SUITE_P(Car, StraightRuns, ::testing::Values(StraightSet{"car", false}));
INSTANTIATE_TEST_SUITE_P(CarWithTurns, StraightRuns, ::testing::Values(StraightSet{"car", true}));
INSTANTIATE_TEST_SUITE_P(RearSteeredCar, StraightRuns, ::testing::Values(StraightSet{"rear-steered car", false}));
INSTANTIATE_TEST_SUITE_P(RearSteeredCarWithTurns, StraightRuns, ::testing::Values(StraightSet{"rear-steered car", true}));
INSTANTIATE_TEST_SUITE_P(RigidTruck, StraightRuns, ::testing::Values(StraightSet{"rigid truck", false}));
INSTANTIATE_TEST_SUITE_P(RigidTruckWithTurns, StraightRuns, ::testing::Values(StraightSet{"rigid truck", true}));
INSTANTIATE_TEST_SUITE_P(Bus, StraightRuns, ::testing::Values(StraightSet{"bus", false}));
INSTANTIATE_TEST_SUITE_P(BusWithTurns, StraightRuns, ::testing::Values(StraightSet{"bus", true}));
INSTANTIATE_TEST_SUITE_P(Semitrailer, StraightRuns, ::testing::Values(StraightSet{"semitrailer", false}));
INSTANTIATE_TEST_SUITE_P(SemitrailerWithTurns, StraightRuns, ::testing::Values(StraightSet{"semitrailer", true}));
INSTANTIATE_TEST_SUITE_P(RearSteeredSemitrailer, StraightRuns, ::testing::Values(StraightSet{"rear-steered semitrailer", false}));
INSTANTIATE_TEST_SUITE_P(RearSteeredSemitrailerWithTurns, StraightRuns, ::testing::Values(StraightSet{"rear-steered semitrailer", true}));
INSTANTIATE_TEST_SUITE_P(Drawbar, StraightRuns, ::testing::Values(StraightSet{"drawbar", false}));
INSTANTIATE_TEST_SUITE_P(DrawbarWithTurns, StraightRuns, ::testing::Values(StraightSet{"drawbar", true}));
INSTANTIATE_TEST_SUITE_P(DrawbarFixedAxles, StraightRuns, ::testing::Values(StraightSet{"drawbar, fixed axles", false}));
INSTANTIATE_TEST_SUITE_P(DrawbarFixedAxlesWithTurns, StraightRuns, ::testing::Values(StraightSet{"drawbar, fixed axles", true}));
INSTANTIATE_TEST_SUITE_P(Tram, StraightRuns, ::testing::Values(StraightSet{"tram", false}));
INSTANTIATE_TEST_SUITE_P(TramWithTurns, StraightRuns, ::testing::Values(StraightSet{"tram", true}));
// The aircraft's and the tug's straight runs alone in three suites each (the one-sided lines' cover of
// their many outlines is measured point by point).
INSTANTIATE_TEST_SUITE_P(AircraftTugOneSidedForward, StraightRuns, ::testing::Values(StraightSet{"aircraft tug", false, 1}));
INSTANTIATE_TEST_SUITE_P(AircraftTugOneSidedReverse, StraightRuns, ::testing::Values(StraightSet{"aircraft tug", false, 3}));
INSTANTIATE_TEST_SUITE_P(AircraftTugArticulated, StraightRuns, ::testing::Values(StraightSet{"aircraft tug", false, 2}));
INSTANTIATE_TEST_SUITE_P(AircraftTugWithTurns, StraightRuns, ::testing::Values(StraightSet{"aircraft tug", true}));
INSTANTIATE_TEST_SUITE_P(AircraftOneSidedForward, StraightRuns, ::testing::Values(StraightSet{"aircraft", false, 1}));
INSTANTIATE_TEST_SUITE_P(AircraftOneSidedReverse, StraightRuns, ::testing::Values(StraightSet{"aircraft", false, 3}));
INSTANTIATE_TEST_SUITE_P(AircraftArticulated, StraightRuns, ::testing::Values(StraightSet{"aircraft", false, 2}));
INSTANTIATE_TEST_SUITE_P(AircraftWithTurns, StraightRuns, ::testing::Values(StraightSet{"aircraft", true}));
INSTANTIATE_TEST_SUITE_P(RoadTrain, StraightRuns, ::testing::Values(StraightSet{"road train", false}));
INSTANTIATE_TEST_SUITE_P(RoadTrainWithTurns, StraightRuns, ::testing::Values(StraightSet{"road train", true}));
INSTANTIATE_TEST_SUITE_P(LinkedSteeringSemitrailer, StraightRuns, ::testing::Values(StraightSet{"linked steering semitrailer", false}));
INSTANTIATE_TEST_SUITE_P(LinkedSteeringSemitrailerWithTurns, StraightRuns, ::testing::Values(StraightSet{"linked steering semitrailer", true}));
INSTANTIATE_TEST_SUITE_P(ManualSteeringSemitrailer, StraightRuns, ::testing::Values(StraightSet{"manual steering semitrailer", false}));
INSTANTIATE_TEST_SUITE_P(ManualSteeringSemitrailerWithTurns, StraightRuns, ::testing::Values(StraightSet{"manual steering semitrailer", true}));

// The runs whose rings wound twice round part of the swept area (a reverse at constant steering; a
// straight reverse into a tight one; three legs on lock; a straight reverse after a turn on lock), near
// the origin heading east and far from it turned: every ring simple and holding every footprint by both
// tests, and the hatch of each ring covering at least the union of the footprints (Clipper's): its
// lines' lengths times their spacing.
struct WoundCase {
  const char *vehicle;
  StraightCase c;
  int32_t placement;
};
class WoundRings : public EnvelopeChecks, public ::testing::WithParamInterface<WoundCase> {};

TEST_P(WoundRings, AreOneSimpleOuterBoundaryAndTheirHatchFillsIt) {
  const WoundCase &k = GetParam();
  const std::string name = std::string(k.vehicle) + ": " + k.c.name + ", placement " + std::to_string(k.placement);
  TestVehicle t = VehicleNamed(k.vehicle)->make();
  int32_t status = 0;
  PathHeader *path = Drive(t, 1e-6, kPlacements[k.placement], Manoeuvre{k.c.name, {}, k.c.legs}, &status);
  ASSERT_NE(path, nullptr);
  CheckRuns(path, name, false);
  report->EnvelopeFlags |= 8;
  report->EnvelopeHatchSpacing = 100000;  // 0.1 m
  for (const auto &run : Runs(path))
    for (int32_t code : {0, 3}) {
      const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, code);
      const CachedEnvelopeLine *hatch = Line(report, 0, 1);
      ASSERT_NE(hatch, nullptr);
      const std::vector<sPoint> h = LinePoints(hatch->Line);
      double covered = 0.0;
      for (size_t i = 0; i + 1 < h.size(); i += 2) covered += std::hypot(h[i + 1].x - h[i].x, h[i + 1].y - h[i].y);
      covered *= 0.1;
      const double u = UnionArea(Stepped(path, run, false), ring[0], 1e4);
      EXPECT_GE(covered, 0.98 * u) << name << ", " << (code ? "fast" : "classic") << ": hatched " << covered
                                   << " m2, union " << u << " m2";
    }
  report->EnvelopeFlags &= ~8u;
}

INSTANTIATE_TEST_SUITE_P(Semitrailer, WoundRings,
                         ::testing::Values(WoundCase{"semitrailer", {"R30@-0.3", 0.0, {{1, 30.0, -0.3}}}, 0},
                                           WoundCase{"semitrailer", {"R30@-0.3", 0.0, {{1, 30.0, -0.3}}}, 3}));
INSTANTIATE_TEST_SUITE_P(Bus, WoundRings,
                         ::testing::Values(WoundCase{"bus", {"R6@0 R20@-0.5", 0.0, {{1, 6.0, 0.0}, {1, 20.0, -0.5}}}, 0},
                                           WoundCase{"bus", {"R6@0 R20@-0.5", 0.0, {{1, 6.0, 0.0}, {1, 20.0, -0.5}}}, 3}));
INSTANTIATE_TEST_SUITE_P(SemitrailerThreeLegs, WoundRings,
                         ::testing::Values(WoundCase{"semitrailer",
                                                     {"R35.9@-0.607 R31.5@0 F33.8@-0.463", 0.0,
                                                      {{1, 35.9, -0.607}, {1, 31.5, 0.0}, {0, 33.8, -0.463}}},
                                                     3}));
INSTANTIATE_TEST_SUITE_P(RoadTrain, WoundRings,
                         ::testing::Values(WoundCase{"road train", {"F27@0.55 R9@0", 0.0, {{0, 27.0, 0.55}, {1, 9.0, 0.0}}}, 0}));

// One-sided fast lines of reverses after a turn on lock: the road train, whose two-sided fast lines
// leave the final footprint out and are made to enclose it, and the tractor-semitrailer, whose left line
// ran out across the tractor and back. The two-sided ring holds every footprint without falling back;
// each one-sided line falls back no more than it does, and lies on that ring's outer boundary: every
// vertex and the middle of every segment within 2 mm of it (no detour into what the body sweeps), and
// reaches along it about as far as the classic line of its side (its ends within a step and a quarter of
// that line).
TEST_F(EnvelopeChecks, OneSidedFastLinesHoldWhatTheRunHolds) {
  const struct {
    const char *vehicle, *name;
    std::vector<Leg> legs;
  } cases[] = {{"road train", "F27@0.55 R6@0", {{0, 27.0, 0.55}, {1, 6.0, 0.0}}},
               {"semitrailer", "F30@0.55 R10@0", {{0, 30.0, 0.55}, {1, 10.0, 0.0}}}};
  for (const auto &c : cases)
    for (int32_t placement : {0, 3}) {
      SCOPED_TRACE(std::string(c.vehicle) + " " + c.name + ", placement " + std::to_string(placement));
      TestVehicle t = VehicleNamed(c.vehicle)->make();
      int32_t status = 0;
      PathHeader *path = Drive(t, 1e-6, kPlacements[placement], Manoeuvre{c.name, {}, c.legs}, &status);
      ASSERT_NE(path, nullptr);
      context->FullDetail = 1;
      const auto run = Runs(path).at(1);
      std::vector<std::vector<std::vector<sPoint>>> steps;
      for (PathPoint *p : Stepped(path, run, false)) steps.push_back(Footprints(p));
      const int64_t before = EnvelopeFallbacks();
      const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
      EXPECT_EQ(EnvelopeFallbacks(), before);
      std::string where;
      EXPECT_LE(RingMiss(ring, steps, &where), 0.002) << where;
      const double reach = 1.25 * Model(path)->StorageIntervalInDU;
      for (int32_t sides : {1, 2}) {
        SCOPED_TRACE(sides == 1 ? "right line only" : "left line only");
        const std::vector<sPoint> classic = EnvelopeOf(path, run, sides, 0);
        const int64_t counted = EnvelopeFallbacks();
        const std::vector<sPoint> fast = EnvelopeOf(path, run, sides, 3);
        EXPECT_EQ(EnvelopeFallbacks(), counted);
        ASSERT_GE(fast.size(), 2u);
        double off = 0.0;
        for (size_t i = 0; i < fast.size(); ++i) {
          off = std::max(off, RingEdgeDistance(ring, fast[i]));
          if (i + 1 < fast.size()) {
            const sPoint middle{(fast[i].x + fast[i + 1].x) / 2, (fast[i].y + fast[i + 1].y) / 2, 0.0};
            off = std::max(off, RingEdgeDistance(ring, middle));
          }
        }
        EXPECT_LE(off, 0.002);
        EXPECT_LE(RingEdgeDistance(classic, fast.front(), false), reach);
        EXPECT_LE(RingEdgeDistance(classic, fast.back(), false), reach);
      }
    }
}

// Runs whose fast side lines leave the final footprint out by up to 1.3 m (a tug reversing straight then
// turning forward on 0.5 rad, a rear-steered semitrailer reversing straight after a turn, the road train
// the same): the envelope drawn in fast mode stays fast (no fallback) and holds every footprint of the
// run, by both tests, near the origin heading east and far from it turned.
TEST_F(EnvelopeChecks, FastRunsThatLoseTheFinalFootprintHoldItWithoutFallingBack) {
  const struct {
    const char *vehicle;
    std::vector<Leg> legs;
    size_t run;
  } cases[] = {
      {"aircraft tug", {{1, 6.0, 0.0}, {0, 10.0, 0.5}}, 1},
      {"rear-steered semitrailer", {{0, 20.0, 0.5}, {1, 10.0, 0.0}}, 0},
      {"rear-steered semitrailer", {{0, 20.0, 0.5}, {1, 10.0, 0.0}}, 1},
      {"road train", {{0, 27.0, 0.55}, {1, 9.0, 0.0}}, 1},
  };
  for (const auto &c : cases)
    for (int32_t placement : {0, 3}) {
      std::string name = c.vehicle;
      for (const Leg &l : c.legs)
        name += std::string(l.direction ? ", R" : ", F") + std::to_string(l.metres) + "@" + std::to_string(l.steering);
      SCOPED_TRACE(name + ", run " + std::to_string(c.run) + ", placement " + std::to_string(placement));
      TestVehicle t = VehicleNamed(c.vehicle)->make();
      int32_t status = 0;
      PathHeader *path = Drive(t, 1e-6, kPlacements[placement], Manoeuvre{name, {}, c.legs}, &status);
      ASSERT_NE(path, nullptr);
      context->FullDetail = 1;
      const auto run = Runs(path).at(c.run);
      std::vector<std::vector<std::vector<sPoint>>> steps;
      for (PathPoint *p : Stepped(path, run, false)) steps.push_back(Footprints(p));
      const int64_t before = EnvelopeFallbacks();
      const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
      EXPECT_EQ(EnvelopeFallbacks(), before);
      std::string where;
      EXPECT_LE(RingMiss(ring, steps, &where), 0.002) << where;
    }
}

// Runs whose side lines cross each other where the body swings back across its track (the left line of
// the reverse doubles back on itself beside the tractor): the closed outline is the outer boundary of
// the lines, and the net holds the footprints against what is drawn. The fast envelope holds every
// footprint, by both tests, and is the fast builder's own (no fallback), in full detail and thinned;
// near the origin heading east and far from it turned.
TEST_F(EnvelopeChecks, FastLinesThatCrossEachOtherStayFastWhereTheirOuterRingHoldsEveryFootprint) {
  const struct {
    const char *vehicle;
    std::vector<Leg> legs;
    size_t run;
  } cases[] = {
      {"semitrailer", {{0, 30.0, 0.55}, {1, 15.0, 0.0}}, 1},
  };
  for (const auto &c : cases)
    for (int32_t placement : {0, 3}) {
      std::string name = c.vehicle;
      for (const Leg &l : c.legs)
        name += std::string(l.direction ? ", R" : ", F") + std::to_string(l.metres) + "@" + std::to_string(l.steering);
      SCOPED_TRACE(name + ", run " + std::to_string(c.run) + ", placement " + std::to_string(placement));
      TestVehicle t = VehicleNamed(c.vehicle)->make();
      int32_t status = 0;
      PathHeader *path = Drive(t, 1e-6, kPlacements[placement], Manoeuvre{name, {}, c.legs}, &status);
      ASSERT_NE(path, nullptr);
      const auto run = Runs(path).at(c.run);
      std::vector<std::vector<std::vector<sPoint>>> steps;
      for (PathPoint *p : Stepped(path, run, false)) steps.push_back(Footprints(p));
      for (int32_t full : {1, 0}) {
        context->FullDetail = full;
        const int64_t before = EnvelopeFallbacks();
        const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
        EXPECT_EQ(EnvelopeFallbacks(), before) << (full ? "full detail" : "thinned");
        std::string where;
        EXPECT_LE(RingMiss(ring, steps, &where), full ? 0.002 : 0.002 + Model(path)->StorageIntervalInDU / 3.0) << where;
      }
    }
}

// Articulated starts: a unit's corner beside its hitch lies in line with the next unit's side while the
// vehicle is straight, so the point selection does not follow it, and articulated it stands out of the
// line that bridges the two units. Runs that start so (a tram that cannot move at all, reversing on from
// 0.3 rad at each hitch; the same one way and the other): the envelope drawn in fast mode holds every
// footprint, by both tests, near the origin heading east and far from it turned. (With the trailers' far
// front corners tracked, which a jackknife needs, these starts still go to the classic builder.)
TEST_F(EnvelopeChecks, ArticulatedStartsHoldTheUntrackedCornersBesideTheHitches) {
  const struct {
    const char *vehicle;
    std::vector<double> articulation;
    std::vector<Leg> legs;
  } cases[] = {
      {"tram", {0.3, 0.3}, {{1, 1.69, 0.0}}},
      {"tram", {-0.3, -0.3}, {{1, 1.69, 0.0}}},
      {"tram", {0.28, 0.32}, {{0, 1.5, 0.0}}},
  };
  for (const auto &c : cases)
    for (int32_t placement : {0, 3}) {
      std::string name = c.vehicle;
      for (double a : c.articulation) name += " " + std::to_string(a);
      for (const Leg &l : c.legs)
        name += std::string(l.direction ? ", R" : ", F") + std::to_string(l.metres) + "@" + std::to_string(l.steering);
      SCOPED_TRACE(name + ", placement " + std::to_string(placement));
      TestVehicle t = VehicleNamed(c.vehicle)->make();
      int32_t status = 0;
      PathHeader *path = Drive(t, 1e-6, kPlacements[placement], Manoeuvre{name, c.articulation, c.legs}, &status);
      ASSERT_NE(path, nullptr);
      context->FullDetail = 1;
      for (const auto &run : Runs(path)) {
        if (!run.first->StartPoint) continue;
        std::vector<std::vector<std::vector<sPoint>>> steps;
        for (PathPoint *p : Stepped(path, run, false)) steps.push_back(Footprints(p));
        const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
        std::string where;
        EXPECT_LE(RingMiss(ring, steps, &where), 0.002) << where;
      }
    }
}

}  // namespace

