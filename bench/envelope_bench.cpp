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
** After the table the program prints, in ms per 1,000 path steps, every figure side by side with the
** ratios and whether each target is met: fast at least 10 x faster than classic at 10 km; fast at least
** 10 x faster than the faster union; fast's cost at 10 km within 1.5 x its cost at 1 km. The area ratio
** envelope / union (Clipper's) is a check column, not a target. The heap is held steady for every
** algorithm and peer alike (bench/BenchHeap.h), and every case is warmed up untimed and then timed five
** times, its best CPU time kept: a single run on a shared machine moves by a third.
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
#include "rpt/RPT_MAIN.h"
#include "rpt/RPT_SHPOUTLN.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>
#include <polyclipping/clipper.hpp>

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
const int kRepetitions = 5;
const double kWarmUpSeconds = 0.1;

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

// The classic (code 0) or fast (code 3) envelope, computed afresh.
void RunEnvelope(benchmark::State &state, Course *c, bool dragging, int32_t code) {
  gGlobals->UseNoneTrigEnvCode = code;
  c->path->HostData.BeingDragged = dragging ? 1 : 0;
  for (auto _ : state) {
    StampPath(c->path);
    if (c->Envelope() != 1) state.SkipWithError("envelope failed");
  }
  Report(state, *c);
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

void RunClipper(benchmark::State &state, Course *c, bool dragging) {
  benchmark::DoNotOptimize(ClipperUnion(c, dragging));  // the warm-up
  for (auto _ : state) benchmark::DoNotOptimize(ClipperUnion(c, dragging));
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
  GeosUnion(geos, c, dragging);  // the warm-up
  for (auto _ : state)
    if (!GeosUnion(geos, c, dragging)) state.SkipWithError("GEOS union failed");
  GEOS_finish_r(geos);
  Report(state, *c);
}

double MsPer1000(const CollectingReporter &r, const std::string &name, const Course &c) {
  const double seconds = r.Best(name);
  return seconds > 0.0 ? seconds * 1000.0 / (double(c.Steps()) / 1000.0) : 0.0;
}

const char *Met(bool met) { return met ? "met" : "MISSED"; }

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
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
      Course *c = course.get();
      Courses()[CourseName(v, km)] = std::move(course);
      for (bool dragging : {false, true}) {
        // Every case is warmed up untimed first (caches, the pinned heap's pages, the envelope pools)
        // and then timed kRepetitions times: both algorithms alike, as many iterations as the library
        // needs; the unions one iteration each, after one untimed union of their own.
        for (int32_t code : {0, 3})
          benchmark::RegisterBenchmark(Name(code == 0 ? "classic" : "fast", v, km, dragging).c_str(), RunEnvelope, c,
                                       dragging, code)
              ->Unit(benchmark::kMillisecond)
              ->MinWarmUpTime(kWarmUpSeconds)
              ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(Name("clipper", v, km, dragging).c_str(), RunClipper, c, dragging)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(Name("geos", v, km, dragging).c_str(), RunGeos, c, dragging)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark(Name("cached", v, km, dragging).c_str(), RunCached, c, dragging)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nBest CPU time in ms per 1,000 path steps (drag: every second point used); cached: us per redraw;\n"
              "cls/fast = classic / fast, uni/fast = the faster union / fast, area e/u = envelope / Clipper's union:\n");
  std::printf("%-22s %-5s %9s %9s %9s %9s %9s %9s %9s %9s\n", "course", "mode", "classic", "fast", "clipper", "geos",
              "cached", "cls/fast", "uni/fast", "area e/u");
  for (const BenchVehicle &v : kVehicles)
    for (double km : kLengthsKm)
      for (bool dragging : {false, true}) {
        Course &c = *Courses()[CourseName(v, km)];
        const double classic = MsPer1000(reporter, Name("classic", v, km, dragging), c);
        const double fast = MsPer1000(reporter, Name("fast", v, km, dragging), c);
        const double clipper = MsPer1000(reporter, Name("clipper", v, km, dragging), c);
        const double geos = MsPer1000(reporter, Name("geos", v, km, dragging), c);
        const double cached = reporter.Best(Name("cached", v, km, dragging)) * 1e6;
        if (fast <= 0.0) continue;
        const double unionBest = clipper > 0.0 && (geos <= 0.0 || clipper < geos) ? clipper : geos;
        gGlobals->UseNoneTrigEnvCode = 3;
        c.path->HostData.BeingDragged = dragging ? 1 : 0;
        StampPath(c.path);
        c.Envelope();
        const double areaRatio = c.EnvelopeArea() / ClipperUnion(&c, dragging);
        std::printf("%-22s %-5s %9.3f %9.3f %9.3f %9.3f %9.3f %9.1f %9.1f %9.4f\n", CourseName(v, km).c_str(),
                    dragging ? "drag" : "draw", classic, fast, clipper, geos, cached, classic / fast,
                    unionBest / fast, areaRatio);
      }

  std::printf("\nTargets:\n");
  for (const BenchVehicle &v : kVehicles)
    for (bool dragging : {false, true}) {
      Course &one = *Courses()[CourseName(v, 1.0)], &ten = *Courses()[CourseName(v, 10.0)];
      const double fast1 = MsPer1000(reporter, Name("fast", v, 1.0, dragging), one);
      const double fast10 = MsPer1000(reporter, Name("fast", v, 10.0, dragging), ten);
      const double classic10 = MsPer1000(reporter, Name("classic", v, 10.0, dragging), ten);
      const double clipper10 = MsPer1000(reporter, Name("clipper", v, 10.0, dragging), ten);
      const double geos10 = MsPer1000(reporter, Name("geos", v, 10.0, dragging), ten);
      if (fast1 <= 0.0 || fast10 <= 0.0) continue;
      const double union10 = clipper10 > 0.0 && (geos10 <= 0.0 || clipper10 < geos10) ? clipper10 : geos10;
      const char *mode = dragging ? "drag" : "draw";
      std::printf("%-12s %-5s classic / fast at 10 km %8.1f (>= 10) %-6s  union / fast at 10 km %8.1f (>= 10) %-6s"
                  "  fast 10 km / 1 km %5.2f (<= 1.5) %s\n",
                  v.name, mode, classic10 / fast10, Met(classic10 / fast10 >= 10.0), union10 / fast10,
                  Met(union10 / fast10 >= 10.0), fast10 / fast1, Met(fast10 / fast1 <= 1.5));
    }
  Courses().clear();
  ReleasePathPointPools();
  ShutDownDatabase();
  gGlobals = nullptr;
  benchmark::Shutdown();
  return 0;
}
