/*
** Swept envelopes: the fast algorithm against the classic one and against a polygon union of the body
** footprints.
**
** The factory's rigid truck (1 spine unit), tractor and semitrailer (2) and rigid truck with drawbar
** trailer (3) drive, once and outside the timing, a winding course of 25 m sections (straight, left
** turn, straight, right turn, at a steering of 0.2 radians) at a storage interval of 0.25 m: 1 km and
** 10 km (4,000 and 40,000 steps). Their plan-body outlines are the outline sub-report's.
**
** Timed, each while not dragging and while dragging (every second point, as the envelope does):
**   classic, fast: the run's envelope through DrawSubReportEnvelopes with the path stamped afresh (the
**     cache misses), in the mode UseNoneTrigEnvCode chooses, both with the same iteration policy;
**   clipper, geos: the union of the body footprints: every outline placed at every step used with
**     CalculateOutlineVertexPoint (the envelope's own placement work), then one ClipperLib::Clipper
**     (ctUnion, pftNonZero) or GEOSUnaryUnion_r over all footprints;
**   cached: a redraw of the unchanged path (the cache hits).
**
** The cases run in rounds (bench/BenchReporter.h): a warm-up round 0 left out of the figures, then
** kRounds counted ones (--rounds=N). A round takes every course in turn and times its five cases one
** after the other, fast first in odd rounds and last in even ones, so that each ratio is taken between
** cases that ran seconds apart on the same machine. Both algorithms run as many iterations as fill
** kCaseSeconds, the unions one each, the cached redraw as many as fill kCachedSeconds.
**
** After the table the program prints, in ms per 1,000 path steps, the median of every case over the
** rounds and, per round, the ratios with their median, lowest and highest, and whether each target is
** met (by the median): fast at least 10 x faster than classic at 10 km; fast at least 10 x faster than
** the faster union (the faster in that round); fast's cost at 10 km within 1.5 x its cost at 1 km. The
** area ratio envelope / union (Clipper's) is a check column, not a target. Beside it, per course, how
** many of the timed fast runs the after-build net sent back to the classic builder, and the net's cost
** as a share of a fast build (the least of nine builds with it against the least of nine without, taken
** in turn). The heap is held steady for every algorithm and peer alike (bench/BenchHeap.h). Without the
** unions (--benchmark_filter='^(classic|fast|cached)/') a run takes a fraction of the time.
*/
#include "bench/BenchHeap.h"
#include "bench/BenchPath.h"
#include "bench/BenchReporter.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_DRAW.h"
#include "rpt/RPT_ENVELOPE.h"
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kSectionLength = 25.0;
constexpr double kSteering = 0.2;
constexpr double kClipperScale = 1000.0;  // Clipper's integer units: millimetres
const double kLengthsKm[] = {1.0, 10.0};
const int kRounds = 5;
const double kCaseSeconds = 0.3;
const double kCachedSeconds = 0.05;

struct BenchVehicle {
  const char *name;
  TestVehicle (*make)();
};
const BenchVehicle kVehicles[] = {
    {"rigid", [] { return MakeRigidTruck(); }},
    {"semitrailer", MakeTractorSemitrailer},
    {"drawbar", [] { return MakeDrawbarCombination(); }},
};

int32_t Accept(DoFuncData *) { return 1; }

// One driven path with its outline sub-report, its plan-body outlines and a drawing context.
struct Course {
  Course(const BenchVehicle &v, double km) {
    vehicle = v.make();
    path = NewBenchPath(vehicle);
    const double steering[4] = {0.0, kSteering, 0.0, -kSteering};
    const int32_t sections = int32_t(km * 1000.0 / kSectionLength + 0.5);
    for (int32_t k = 0; k < sections; ++k) {
      PathSection *s = CreatePathSection(path, nullptr, nullptr);
      s->Command = 2;
      s->RequestedLengthInDU = kSectionLength;
      s->RequestedSteeringAngle = steering[k % 4];
    }
    driveStatus = RecalculatePath(path, static_cast<PathSection *>(path->Sections.Head), 0, 0, 0, 0);
    ok = driveStatus == 1;
    for (auto *p = static_cast<PathPoint *>(path->Points.Head); p; p = NextRecord(p)) ++points;

    auto *report = static_cast<MainReport *>(ALLOCATE_RECORD(STRUCTID_MainReport, int32_t(sizeof(MainReport))));
    report->Flags = 1;
    AddToLList(report, &path->MainReports);
    subReport = CreateSubReport(report, STRUCTID_SubReport_OutlineWithLoci, -2);
    envelopes = SubReportEnvelopeDetails(subReport);
    envelopes->EnvelopeAttributes.ReportFlags = 1;
    // The plan body of every shape group of the vehicle, as the outline sub-report outlines it for the
    // envelope.
    std::vector<ObjectMapEntry *> groups;
    for (int32_t shape : vehicle.shapes) groups.push_back(vehicle.Entry(shape)->Parent);
    groups.push_back(nullptr);
    ok = ok && GetShapeOutLine(path, subReport, nullptr, 0, 0, 0, OUTLINE_PlanBody, 1, groups.data(), nullptr,
                               &outlines) == 1;
    for (void *r = outlines ? outlines->Records.Head : nullptr; r; r = RecordHeader(r)->Next)
      if (RecordHeader(r)->StructID == STRUCTID_ShapePolyLine) bodies.push_back(static_cast<ShapePolyLine *>(r));
    ok = ok && !bodies.empty();

    context = std::make_unique<DoFuncData>();
    context->Callback = Accept;
    context->AttributeSet = &attributes;
    context->CurrentObject = path;
    context->SubReport = context->EnvelopeSubReport = subReport;
    context->SectionRangeStart = path->Sections.Head;
  }
  ~Course() {
    ReleaseReportMemory(context.get());
    ReleaseShapeOutline(&outlines);
    DropPath(&path);
    vehicle = TestVehicle();
  }
  int64_t Steps() const { return points - 1; }
  // The envelope of the whole (forward) run; the status of the draw.
  int32_t Envelope() {
    return DrawSubReportEnvelopes(context.get(), outlines, static_cast<PathSection *>(path->Sections.Head), nullptr);
  }
  // The area of the cached envelope ring.
  double EnvelopeArea() const {
    for (auto *l = static_cast<CachedEnvelopeLine *>(envelopes->CachedEnvelopeLines.Head); l; l = NextRecord(l))
      if (l->LineKind == 0 && !l->Hatch) {
        double a = 0.0;
        for (const sPLineVertex *v = l->Line.GetFirstVertex(); v; v = v->Next) {
          const sPLineVertex *w = v->Next ? v->Next : l->Line.GetFirstVertex();
          a += v->Point.x * w->Point.y - w->Point.x * v->Point.y;
        }
        return std::fabs(a) / 2.0;
      }
    return 0.0;
  }
  // The footprints of every step used (every second point while dragging), placed as the envelope
  // places its points: calls footprint(points, count) per outline polyline and step.
  template <typename F>
  void Footprints(bool dragging, F &&footprint) {
    std::vector<sPoint> placed;
    auto *last = static_cast<PathPoint *>(path->Points.Tail);
    for (auto *p = static_cast<PathPoint *>(path->Points.Head); p;) {
      for (ShapePolyLine *body : bodies) {
        placed.resize(size_t(body->VertexCount));
        for (int32_t i = 0; i < body->VertexCount; ++i) CalculateOutlineVertexPoint(p, body, i, &placed[size_t(i)]);
        footprint(placed);
      }
      if (p == last) break;
      p = NextRecord(p);
      if (dragging && p != last) p = NextRecord(p);
    }
  }

  TestVehicle vehicle;
  PathHeader *path = nullptr;
  SubReport_Header *subReport = nullptr;
  SubReportEnvelopes *envelopes = nullptr;
  ShapeOutlines *outlines = nullptr;
  std::vector<ShapePolyLine *> bodies;
  std::unique_ptr<DoFuncData> context;
  ReportAttribDetails attributes{};
  int64_t points = 0;
  int32_t driveStatus = 0;
  bool ok = false;
};

std::map<std::string, std::unique_ptr<Course>> &Courses() {
  static std::map<std::string, std::unique_ptr<Course>> courses;
  return courses;
}

std::string CourseName(const BenchVehicle &v, double km) {
  char text[48];
  std::snprintf(text, sizeof text, "%s/%.0fkm", v.name, km);
  return text;
}
std::string Name(const char *kind, const BenchVehicle &v, double km, bool dragging) {
  return std::string(kind) + "/" + CourseName(v, km) + (dragging ? "/drag" : "/draw");
}

void Report(benchmark::State &state, const Course &c) {
  state.counters["steps"] = double(c.Steps());
  state.SetItemsProcessed(state.iterations() * c.Steps());
}

// The fast runs of each course and mode and how many of them the after-build net sent back to the
// classic builder.
struct Fallbacks {
  int64_t runs = 0, fellBack = 0;
};
std::map<std::pair<const Course *, bool>, Fallbacks> &FastFallbacks() {
  static std::map<std::pair<const Course *, bool>, Fallbacks> counts;
  return counts;
}

// The classic (code 0) or fast (code 3) envelope, computed afresh.
void RunEnvelope(benchmark::State &state, Course *c, bool dragging, int32_t code) {
  gGlobals->UseNoneTrigEnvCode = code;
  c->path->HostData.BeingDragged = dragging ? 1 : 0;
  const int64_t before = EnvelopeFallbacks();
  int64_t runs = 0;
  for (auto _ : state) {
    StampPath(c->path);
    if (c->Envelope() != 1) state.SkipWithError("envelope failed");
    ++runs;
  }
  if (code == 3) {
    Fallbacks &f = FastFallbacks()[{c, dragging}];
    f.runs += runs;
    f.fellBack += EnvelopeFallbacks() - before;
  }
  Report(state, *c);
}

// The share of a fast envelope that its after-build net takes, in per cent: the least of kNetBuilds fast
// builds with the net against the least of as many without it (a step limit beyond the run's steps
// builds the same line and skips the net), the two taken in turn: on a busy machine five of one after
// five of the other read the load's drift as the net's cost, either way.
constexpr int kNetBuilds = 9;
double NetShare(Course &c, bool dragging) {
  gGlobals->UseNoneTrigEnvCode = 3;
  c.path->HostData.BeingDragged = dragging ? 1 : 0;
  auto once = [&](int32_t limit) {
    EnvelopeStepLimit() = limit;
    StampPath(c.path);
    const auto began = std::chrono::steady_clock::now();
    c.Envelope();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    EnvelopeStepLimit() = 0;
    return seconds;
  };
  double without = 1e300, with = 1e300;
  for (int k = 0; k < kNetBuilds; ++k) {
    without = std::min(without, once(INT32_MAX));
    with = std::min(with, once(0));
  }
  return without > 0.0 ? (with - without) / without * 100.0 : 0.0;
}

// The redraw of an unchanged path: the envelope comes from the cache.
void RunCached(benchmark::State &state, Course *c, bool dragging) {
  gGlobals->UseNoneTrigEnvCode = 3;
  c->path->HostData.BeingDragged = dragging ? 1 : 0;
  StampPath(c->path);
  c->Envelope();
  for (auto _ : state)
    if (c->Envelope() != 1) state.SkipWithError("envelope failed");
  Report(state, *c);
}

// Clipper's union of the footprints; its area (outer rings positive, holes negative) in square metres.
double ClipperUnion(Course *c, bool dragging) {
  ClipperLib::Paths footprints;
  const sPoint origin = PathPointUnits(static_cast<PathPoint *>(c->path->Points.Head))[0].Point;
  c->Footprints(dragging, [&](const std::vector<sPoint> &points) {
    ClipperLib::Path ring;
    ring.reserve(points.size());
    for (const sPoint &p : points)
      ring.emplace_back(ClipperLib::cInt(std::llround((p.x - origin.x) * kClipperScale)),
                        ClipperLib::cInt(std::llround((p.y - origin.y) * kClipperScale)));
    footprints.push_back(std::move(ring));
  });
  ClipperLib::Clipper clipper;
  clipper.AddPaths(footprints, ClipperLib::ptSubject, true);
  ClipperLib::Paths solution;
  clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  double area = 0.0;
  for (const ClipperLib::Path &ring : solution) area += ClipperLib::Area(ring);
  return area / (kClipperScale * kClipperScale);
}

// The area of Clipper's last union by course and dragging, for the check column: the summary need not
// make the union again.
std::map<std::pair<const Course *, bool>, double> &UnionAreas() {
  static std::map<std::pair<const Course *, bool>, double> areas;
  return areas;
}

void RunClipper(benchmark::State &state, Course *c, bool dragging) {
  double area = 0.0;
  for (auto _ : state) benchmark::DoNotOptimize(area = ClipperUnion(c, dragging));
  UnionAreas()[{c, dragging}] = area;
  Report(state, *c);
}

void GeosMessage(const char *, void *) {}

// GEOS's union of the footprints; false when it fails.
bool GeosUnion(GEOSContextHandle_t geos, Course *c, bool dragging) {
  std::vector<GEOSGeometry *> polygons;
  c->Footprints(dragging, [&](const std::vector<sPoint> &points) {
    if (points.size() < 3) return;
    const bool closed = points.front().x == points.back().x && points.front().y == points.back().y;
    const unsigned n = unsigned(points.size() + (closed ? 0 : 1));
    GEOSCoordSequence *sequence = GEOSCoordSeq_create_r(geos, n, 2);
    for (unsigned i = 0; i < n; ++i) {
      const sPoint &p = points[i % points.size()];
      GEOSCoordSeq_setXY_r(geos, sequence, i, p.x, p.y);
    }
    GEOSGeometry *shell = GEOSGeom_createLinearRing_r(geos, sequence);
    if (shell) polygons.push_back(GEOSGeom_createPolygon_r(geos, shell, nullptr, 0));
  });
  GEOSGeometry *all =
      GEOSGeom_createCollection_r(geos, GEOS_GEOMETRYCOLLECTION, polygons.data(), unsigned(polygons.size()));
  GEOSGeometry *united = GEOSUnaryUnion_r(geos, all);
  if (united) GEOSGeom_destroy_r(geos, united);
  GEOSGeom_destroy_r(geos, all);
  return united != nullptr;
}

void RunGeos(benchmark::State &state, Course *c, bool dragging) {
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSContext_setErrorMessageHandler_r(geos, GeosMessage, nullptr);
  for (auto _ : state)
    if (!GeosUnion(geos, c, dragging)) state.SkipWithError("GEOS union failed");
  GEOS_finish_r(geos);
  Report(state, *c);
}

// Seconds per run as ms per 1,000 path steps of c.
double MsPerThousandSteps(const Course &c) { return 1000.0 / (double(c.Steps()) / 1000.0); }

const char *Met(bool met) { return met ? "met" : "MISSED"; }

// The union cases of the course that ran, with the fast one last: their per-round ratio is the faster
// union's time over fast's.
Spread UnionOverFast(const CollectingReporter &r, const BenchVehicle &v, double km, bool dragging) {
  std::vector<std::string> names;
  for (const char *peer : {"clipper", "geos"})
    if (r.rounds.count(Name(peer, v, km, dragging))) names.push_back(Name(peer, v, km, dragging));
  if (names.empty()) return Spread();
  names.push_back(Name("fast", v, km, dragging));
  return r.OverRounds(names, [](const std::vector<double> &t) {
    return *std::min_element(t.begin(), t.end() - 1) / t.back();
  });
}

const char *const kCases[] = {"fast", "classic", "clipper", "geos", "cached"};
const size_t kCaseCount = sizeof kCases / sizeof *kCases;

void RegisterCase(const char *kind, Course *c, const BenchVehicle &v, double km, bool dragging, int round) {
  const std::string name = Name(kind, v, km, dragging);
  benchmark::internal::Benchmark *b;
  if (std::strcmp(kind, "cached") == 0)
    b = benchmark::RegisterBenchmark(name.c_str(), RunCached, c, dragging)
            ->MinTime(kCachedSeconds)
            ->Unit(benchmark::kMicrosecond);
  else if (std::strcmp(kind, "clipper") == 0)
    b = benchmark::RegisterBenchmark(name.c_str(), RunClipper, c, dragging)->Iterations(1);
  else if (std::strcmp(kind, "geos") == 0)
    b = benchmark::RegisterBenchmark(name.c_str(), RunGeos, c, dragging)->Iterations(1);
  else
    b = benchmark::RegisterBenchmark(name.c_str(), RunEnvelope, c, dragging, std::strcmp(kind, "fast") == 0 ? 3 : 0)
            ->MinTime(kCaseSeconds);
  if (std::strcmp(kind, "cached") != 0) b->Unit(benchmark::kMillisecond);
  b->ArgName("round")->Arg(round);
}

void PrintSummary(const CollectingReporter &r, int rounds) {
  std::printf("\nMedian CPU time over the %d rounds after the warm-up, in ms per 1,000 path steps (drag: every second\n"
              "point used); cached: us per redraw. Ratios taken within each round, their median and lowest-highest:\n"
              "cls/fast = classic / fast, uni/fast = the faster union / fast; area e/u = envelope / Clipper's union;\n"
              "fell back: the fast runs the after-build net sent to the classic builder, of all fast runs timed;\n"
              "net: the net's cost as a share of a fast build (least of nine with it against nine without, in turn):\n",
              rounds);
  std::printf("%-17s %-4s %8s %7s %8s %8s %7s %15s %17s %8s %11s %6s\n", "course", "mode", "classic", "fast", "clipper",
              "geos", "cached", "cls/fast", "uni/fast", "area e/u", "fell back", "net");
  for (const BenchVehicle &v : kVehicles)
    for (double km : kLengthsKm)
      for (bool dragging : {false, true}) {
        Course &c = *Courses()[CourseName(v, km)];
        const Spread fast = r.RoundTimes(Name("fast", v, km, dragging)).Scaled(MsPerThousandSteps(c));
        if (fast.count == 0) continue;
        const Spread classic = r.RoundTimes(Name("classic", v, km, dragging)).Scaled(MsPerThousandSteps(c));
        const Spread clipper = r.RoundTimes(Name("clipper", v, km, dragging)).Scaled(MsPerThousandSteps(c));
        const Spread geos = r.RoundTimes(Name("geos", v, km, dragging)).Scaled(MsPerThousandSteps(c));
        const double cached = r.RoundTimes(Name("cached", v, km, dragging)).median * 1e6;
        const Spread classicOverFast = r.RoundRatio(Name("classic", v, km, dragging), Name("fast", v, km, dragging));
        const Spread unionOverFast = UnionOverFast(r, v, km, dragging);
        gGlobals->UseNoneTrigEnvCode = 3;
        c.path->HostData.BeingDragged = dragging ? 1 : 0;
        StampPath(c.path);
        c.Envelope();
        // 0 when Clipper's union was filtered out.
        auto area = UnionAreas().find({&c, dragging});
        const double areaRatio = area != UnionAreas().end() ? c.EnvelopeArea() / area->second : 0.0;
        const Fallbacks &f = FastFallbacks()[{&c, dragging}];
        char fellBack[32];
        std::snprintf(fellBack, sizeof fellBack, "%lld/%lld", static_cast<long long>(f.fellBack),
                      static_cast<long long>(f.runs));
        const double net = NetShare(c, dragging);
        std::printf("%-17s %-4s %8.3f %7.3f %8.3f %8.3f %7.3f %15s %17s %8.4f %11s %5.1f%%\n", CourseName(v, km).c_str(),
                    dragging ? "drag" : "draw", classic.median, fast.median, clipper.median, geos.median, cached,
                    MedianAndRange(classicOverFast, 1).c_str(), MedianAndRange(unionOverFast, 1).c_str(), areaRatio,
                    fellBack, net);
      }

  std::printf("\nTargets (by the median of the rounds; lowest-highest beside it):\n");
  double spreadClassic = 0, spreadUnion = 0, spreadGrowth = 0;
  int printed = 0;
  for (const BenchVehicle &v : kVehicles)
    for (bool dragging : {false, true}) {
      Course &one = *Courses()[CourseName(v, 1.0)], &ten = *Courses()[CourseName(v, 10.0)];
      const double steps = double(one.Steps()) / double(ten.Steps());
      const Spread growth = r.OverRounds({Name("fast", v, 10.0, dragging), Name("fast", v, 1.0, dragging)},
                                         [steps](const std::vector<double> &t) { return t[0] / t[1] * steps; });
      const Spread classic = r.RoundRatio(Name("classic", v, 10.0, dragging), Name("fast", v, 10.0, dragging));
      const Spread unions = UnionOverFast(r, v, 10.0, dragging);
      if (growth.count == 0 && classic.count == 0 && unions.count == 0) continue;
      ++printed;
      spreadClassic = std::max(spreadClassic, classic.PerCent());
      spreadUnion = std::max(spreadUnion, unions.PerCent());
      spreadGrowth = std::max(spreadGrowth, growth.PerCent());
      std::printf("%-11s %-4s classic / fast at 10 km %14s (>= 10) %-6s  union / fast at 10 km %16s (>= 10) %-6s"
                  "  fast 10 km / 1 km %15s (<= 1.5) %s\n",
                  v.name, dragging ? "drag" : "draw", MedianAndRange(classic, 1).c_str(), Met(classic.median >= 10.0),
                  MedianAndRange(unions, 1).c_str(), Met(unions.median >= 10.0), MedianAndRange(growth, 2).c_str(),
                  Met(growth.count > 0 && growth.median <= 1.5));
    }
  if (printed == 0) return;
  std::printf("\nLargest spread of a target's ratio over the rounds ((highest - lowest) / median): classic / fast "
              "%.1f %%, union / fast %.1f %%, fast 10 km / 1 km %.1f %%\n",
              spreadClassic, spreadUnion, spreadGrowth);
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  const int rounds = TakeRoundsArgument(&argc, argv, kRounds);
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  InitialiseDBModule(64, 1802, -70792, block.get());
  for (const BenchVehicle &v : kVehicles)
    for (double km : kLengthsKm) {
      auto course = std::make_unique<Course>(v, km);
      if (!course->ok) {
        std::fprintf(stderr, "%s: the course could not be driven (status %d, %zu body outlines)\n",
                     CourseName(v, km).c_str(), course->driveStatus, course->bodies.size());
        return 1;
      }
      Courses()[CourseName(v, km)] = std::move(course);
    }
  // Every round takes the courses in turn and each course's cases one after the other, fast first in
  // odd rounds (and in the warm-up) and last in even ones.
  for (int round = 0; round <= rounds; ++round)
    for (const BenchVehicle &v : kVehicles)
      for (double km : kLengthsKm)
        for (bool dragging : {false, true})
          for (size_t k = 0; k < kCaseCount; ++k)
            RegisterCase(kCases[round % 2 == 0 && round > 0 ? (k + 1) % kCaseCount : k],
                         Courses()[CourseName(v, km)].get(), v, km, dragging, round);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, rounds);
  Courses().clear();
  ReleasePathPointPools();
  ShutDownDatabase();
  gGlobals = nullptr;
  benchmark::Shutdown();
  return 0;
}
