/*
** Following a long alignment: the time per kilometre of the follow by targets a segment length apart
** (mode 1, an editable chain of drive-to-point sections, merged afterwards) and of the polyline follower
** (one follow section), on straight and curved alignments of 1, 5, 10 and 50 km.
**
** The factory's bus starts at the alignment's start, turned along it, on a path of 0.25 m steps and
** 250 m sections at 2 m/s with speed-dependent steering (bench/BenchPath.h); the follow settings are the
** built-in ones (targets 2.5 m apart, 0.5 m tolerance, forward, merged). The curved alignment is a chain
** of arcs of radius 400 m and 200 m long, turning left and right in turn. Timed: FollowPointList alone;
** untimed: making and placing the path and dropping it afterwards, and one follow before the three
** timed ones (the point pools warm). A case whose follow does not answer 1 is reported as an error.
**
** After the table the program prints, per kind and alignment, the best CPU time per kilometre and its
** ratio to the 1 km figure (a cost linear in the length gives 1.00).
*/
#include "bench/BenchPath.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr double kArcRadius = 400.0;
constexpr double kArcLength = 200.0;
const double kLengthsKm[] = {1.0, 5.0, 10.0, 50.0};

struct Kind {
  const char *name;
  int32_t editable;  // 1: mode 1 targets; 0: the polyline follower
};
const Kind kKinds[] = {{"mode1", 1}, {"pline", 0}};
const char *const kShapes[] = {"straight", "curved"};

// The block, the bus, the alignment and a path placed at its start.
struct Follow {
  Follow(const Kind &kind, bool curved, double km) {
    std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
    gGlobals = block.get();
    InitialiseDBModule(64, 1802, -70792, block.get());
    EngineSettings &s = block->CurrentSettings;
    s.FollowMode = 1;
    s.FollowSegmentLength = 2500000;
    s.FollowMinSegmentLength = 500000;
    s.FollowDirection = 2;
    s.FollowOptimisePoints = 1;
    s.FollowPreTurn = 1;
    s.FollowEditablePath = kind.editable;
    vehicle = MakeBus();
    const double length = km * 1000.0;
    if (!curved) {
      Add({0.0, 0.0, 0.0}, 0.0);
      Add({length, 0.0, 0.0}, 0.0);
    } else {
      // Arcs of kArcLength on kArcRadius, left and right in turn: each turns by the same angle, so the
      // alignment runs on along the x axis.
      const double turn = kArcLength / kArcRadius;
      const double chord = 2.0 * kArcRadius * std::sin(turn / 2.0);
      const int32_t arcs = int32_t(length / kArcLength + 0.5);
      double heading = -turn / 2.0;
      sPoint p{0.0, 0.0, 0.0};
      for (int32_t k = 0; k < arcs; ++k) {
        const double sign = k % 2 ? -1.0 : 1.0;
        Add(p, sign * std::tan(turn / 4.0));
        const double through = heading + sign * turn / 2.0;
        p = sPoint{p.x + chord * std::cos(through), p.y + chord * std::sin(through), 0.0};
        heading += sign * turn;
      }
      Add(p, 0.0);
    }
  }
  ~Follow() {
    DropPath(&path);
    ReleaseListMemory(line.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line);
    ReleasePathPointPools();
    vehicle = TestVehicle();
    ShutDownDatabase();
    gGlobals = nullptr;
  }
  void Add(const sPoint &p, double bulge) {
    auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
    f->Point = p;
    f->Bulge = bulge;
    AddToLList(f, &line);
  }
  FollowPts *Head() { return static_cast<FollowPts *>(line.Head); }
  FollowPts *Tail() { return static_cast<FollowPts *>(line.Tail); }
  // A fresh path at the alignment's start, turned along it.
  void Place() {
    DropPath(&path);
    path = NewBenchPath(vehicle);
    PlacePathOnPickedLine(path, Head(), 0, 0);
  }
  int32_t Run() { return FollowPointList(&path, nullptr, Head(), Tail(), nullptr); }

  std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  TestVehicle vehicle;
  LinkedList line{};
  PathHeader *path = nullptr;
};

std::string Name(const Kind &kind, const char *shape, double km) {
  char text[64];
  std::snprintf(text, sizeof text, "%s/%s/%gkm", kind.name, shape, km);
  return text;
}

void RunFollow(benchmark::State &state, const Kind &kind, bool curved, double km) {
  Follow follow(kind, curved, km);
  // One follow before timing fills the point pools, so that every length is timed on warm pools rather
  // than the longest ones paying for first touching their memory.
  follow.Place();
  follow.Run();
  for (auto _ : state) {
    state.PauseTiming();
    follow.Place();
    state.ResumeTiming();
    if (follow.Run() != 1) {
      state.SkipWithError("the follow did not answer 1");
      return;
    }
  }
  state.counters["km"] = km;
}

}  // namespace

int main(int argc, char **argv) {
  for (const Kind &kind : kKinds)
    for (int32_t shape = 0; shape < 2; ++shape)
      for (double km : kLengthsKm)
        benchmark::RegisterBenchmark(Name(kind, kShapes[shape], km).c_str(), RunFollow, kind, shape == 1, km)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nBest CPU time per km (ms) and its ratio to 1 km (linear cost gives 1.00):\n");
  std::printf("%-16s %10s %10s %10s %10s %8s %8s %8s\n", "case", "1km", "5km", "10km", "50km", "5km", "10km", "50km");
  for (const Kind &kind : kKinds) {
    for (const char *shape : kShapes) {
      double perKm[4];
      for (int32_t i = 0; i < 4; ++i) perKm[i] = reporter.Best(Name(kind, shape, kLengthsKm[i])) / kLengthsKm[i] * 1e3;
      if (perKm[0] <= 0.0) continue;
      char name[48];
      std::snprintf(name, sizeof name, "%s/%s", kind.name, shape);
      std::printf("%-16s %10.1f %10.1f %10.1f %10.1f %8.2f %8.2f %8.2f\n", name, perKm[0], perKm[1], perKm[2], perKm[3],
                  perKm[1] / perKm[0], perKm[2] / perKm[0], perKm[3] / perKm[0]);
    }
  }
  benchmark::Shutdown();
  return 0;
}
