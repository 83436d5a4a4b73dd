/*
** The path engine's stepping against the physical limit of the same work.
**
** engine: the factory's car (1 spine unit), tractor and semitrailer (2), rigid truck with drawbar
** trailer (3) and road train (4) drive a path of 50 m sections with a smooth steering programme inside
** the lock (section k asks for 0.08 sin(2 pi k / 8) radians, reached at the model's lock rate), at a
** storage interval of 0.25 m, through CalculateClassicSectionSteps: 0.5, 1 and 2 km (2,000, 4,000
** and 8,000 steps). Timed: stepping every section from the start point; untimed: giving the points
** back before each run.
**
** tractrix: a minimal integrator written here follows the same centre line (unit 0's steered-axle
** track, taken from the engine's points before timing) and moves every unit by the exact chord tractrix
** step (unit 0's cut-in behind its steered axle, each further unit's cut-in behind its coupling, the
** cut-ins of the start point), storing the same positions and headings per step and unit in a
** preallocated array. That is the least any stepper has to do.
**
** Both report steps per second and ns per step per unit. After the table the program prints per
** vehicle and length the best CPU time per step and unit of each, their ratio, and the engine's ns per
** step at 0.5 and 2 km against 1 km (a cost linear in the path's length gives 1.00).
*/
#include "bench/BenchPath.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_LIST.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "inc/GlobalVariables.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSectionLength = 50.0;
constexpr double kAmplitude = 0.08;

struct BenchVehicle {
  const char *name;
  TestVehicle (*make)();
};
const BenchVehicle kVehicles[] = {
    {"car", MakeCar},
    {"semitrailer", MakeTractorSemitrailer},
    {"drawbar", [] { return MakeDrawbarCombination(); }},
    {"roadtrain", MakeRoadTrain},
};
const double kLengthsKm[] = {0.5, 1.0, 2.0};

// One driven path of a vehicle: the block, the vehicle's library and the path with its sections.
struct Drive {
  explicit Drive(const BenchVehicle &v, double km) {
    std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
    gGlobals = block.get();
    InitialiseDBModule(64, 1802, -70792, block.get());
    vehicle = v.make();
    path = NewBenchPath(vehicle);
    const int32_t sections = int32_t(km * 1000.0 / kSectionLength + 0.5);
    for (int32_t k = 0; k < sections; ++k) {
      PathSection *s = CreatePathSection(path, nullptr, nullptr);
      s->Command = 2;
      s->RequestedLengthInDU = kSectionLength;
      s->RequestedSteeringAngle = kAmplitude * std::sin(2.0 * kPi * k / 8.0);
    }
  }
  ~Drive() {
    DropPath(&path);
    ReleasePathPointPools();
    vehicle = TestVehicle();
    ShutDownDatabase();
    gGlobals = nullptr;
  }
  // Gives every point after the start back.
  void Reset() { PathDropLocationDetails(path, static_cast<PathSection *>(path->Sections.Head)); }
  // Steps every section; the number of steps, -1 when a section failed.
  int64_t Run() {
    int64_t steps = 0;
    for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
      if (CalculateClassicSectionSteps(path, s, 0) != 1) return -1;
      steps += s->TotalSteps;
    }
    return steps;
  }

  std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  TestVehicle vehicle;
  PathHeader *path = nullptr;
};

std::string Name(const char *kind, const BenchVehicle &v, double km) {
  char text[64];
  std::snprintf(text, sizeof text, "%s/%s/%.1fkm", kind, v.name, km);
  return text;
}

// Steps per second (items) and the CPU time per step and unit (printed with its SI prefix, n for ns).
void Report(benchmark::State &state, int64_t steps, int32_t units) {
  state.SetItemsProcessed(state.iterations() * steps);
  state.counters["units"] = units;
  state.counters["per_step_unit"] =
      benchmark::Counter(double(steps) * units, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunEngine(benchmark::State &state, const BenchVehicle &v, double km) {
  Drive drive(v, km);
  int64_t steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    drive.Reset();
    state.ResumeTiming();
    steps = drive.Run();
    if (steps < 0) {
      state.SkipWithError("a section failed");
      return;
    }
  }
  Report(state, steps, PathUnitCount(drive.path));
}

// The exact chord tractrix: the unit at angle (pointing rearwards) whose reference point, k behind the
// followed point, never slides sideways while the followed point moves straight from p to q.
double Tractrix(double angle, double k, const sPoint &p, const sPoint &q) {
  const double dx = q.x - p.x, dy = q.y - p.y;
  const double s = std::sqrt(dx * dx + dy * dy);
  if (s == 0.0 || k <= 0.0) return angle;
  const double chord = std::atan2(dy, dx);
  const double phi = std::remainder(chord - (angle + kPi), 2.0 * kPi);
  const double after = 2.0 * std::atan(std::tan(phi / 2.0) * std::exp(-s / k));
  return chord - after - kPi;
}

struct Pose {
  double x, y, angle;
};

void RunTractrix(benchmark::State &state, const BenchVehicle &v, double km) {
  Drive drive(v, km);
  const int64_t steps = drive.Run();
  const int32_t units = PathUnitCount(drive.path);
  const SpineUnit *spine = SpineVehicleUnits(drive.path->SpineVehicle);
  // The centre line and the start of every unit, from the engine's points.
  std::vector<sPoint> axle;
  auto *first = static_cast<PathPoint *>(drive.path->Points.Head);
  for (PathPoint *p = first; p; p = NextRecord(p)) {
    const UnitLocation &u = PathPointUnits(p)[0];
    axle.push_back(sPoint{u.Point.x + spine[0].EFSteeredAxleOffset * std::cos(u.Angle),
                          u.Point.y + spine[0].EFSteeredAxleOffset * std::sin(u.Angle), 0.0});
  }
  std::vector<double> cutin(units), coupling(units), start(units);
  for (int32_t i = 0; i < units; ++i) {
    cutin[i] = PathPointUnits(first)[i].EFCutInPtOffset - (i == 0 ? spine[0].EFSteeredAxleOffset : 0.0);
    coupling[i] = spine[i].RearCouplingOffset;
    start[i] = PathPointUnits(first)[i].Angle;
  }
  std::vector<Pose> out(size_t(steps + 1) * size_t(units));
  std::vector<sPoint> hitch(units);
  for (auto _ : state) {
    std::vector<double> angle = start;
    sPoint from = axle[0];
    for (int32_t i = 0; i < units; ++i) hitch[i] = PathPointUnits(first)[i].Point;
    for (int64_t k = 1; k <= steps; ++k) {
      Pose *row = out.data() + size_t(k) * size_t(units);
      const sPoint to = axle[size_t(k)];
      angle[0] = Tractrix(angle[0], cutin[0], from, to);
      double c = std::cos(angle[0]), s = std::sin(angle[0]);
      sPoint datum{to.x - spine[0].EFSteeredAxleOffset * c, to.y - spine[0].EFSteeredAxleOffset * s, 0.0};
      row[0] = Pose{datum.x, datum.y, angle[0]};
      from = to;
      sPoint next{datum.x + coupling[0] * c, datum.y + coupling[0] * s, 0.0};
      for (int32_t i = 1; i < units; ++i) {
        angle[i] = Tractrix(angle[i], cutin[i], hitch[i], next);
        hitch[i] = next;
        row[i] = Pose{next.x, next.y, angle[i]};
        c = std::cos(angle[i]);
        s = std::sin(angle[i]);
        next = sPoint{next.x + coupling[i] * c, next.y + coupling[i] * s, 0.0};
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  Report(state, steps, units);
}

}  // namespace

int main(int argc, char **argv) {
  for (const BenchVehicle &v : kVehicles) {
    for (double km : kLengthsKm) {
      benchmark::RegisterBenchmark(Name("engine", v, km).c_str(), RunEngine, v, km)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(3);
      benchmark::RegisterBenchmark(Name("tractrix", v, km).c_str(), RunTractrix, v, km)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(3);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nBest CPU time per step and unit (ns; ratio = engine / tractrix):\n");
  std::printf("%-24s %6s %10s %10s %8s\n", "case", "units", "engine", "tractrix", "ratio");
  for (const BenchVehicle &v : kVehicles) {
    Drive drive(v, kLengthsKm[0]);
    const int32_t units = PathUnitCount(drive.path);
    for (double km : kLengthsKm) {
      const double steps = km * 1000.0 / 0.25;
      const double e = reporter.Best(Name("engine", v, km)) / steps / units * 1e9;
      const double t = reporter.Best(Name("tractrix", v, km)) / steps / units * 1e9;
      if (e <= 0.0 || t <= 0.0) continue;
      char name[48];
      std::snprintf(name, sizeof name, "%s/%.1fkm", v.name, km);
      std::printf("%-24s %6d %10.1f %10.1f %8.2f\n", name, units, e, t, e / t);
    }
  }
  std::printf("\nEngine ns per step at 0.5 and 2 km against 1 km (linear cost gives 1.00):\n");
  std::printf("%-14s %8s %8s\n", "vehicle", "0.5km", "2km");
  for (const BenchVehicle &v : kVehicles) {
    const double half = reporter.Best(Name("engine", v, 0.5)) / 2000.0;
    const double one = reporter.Best(Name("engine", v, 1.0)) / 4000.0;
    const double two = reporter.Best(Name("engine", v, 2.0)) / 8000.0;
    if (half <= 0.0 || one <= 0.0 || two <= 0.0) continue;
    std::printf("%-14s %8.2f %8.2f\n", v.name, half / one, two / one);
  }
  benchmark::Shutdown();
  return 0;
}
