/*
** The engine's polyline-to-polyline intersection (Intersect2sPLines) on two random polylines of 2,000
** vertices each, about 400,000 crossings: every result point made, tagged and its repeats dropped.
**
** Polylines: random walks of 2,000 vertices in a 1,000-unit square whose corner lies at 1e6 (a drawing
** far from its origin), each step uniform in a box of 1,200 units (reflected at the square's sides), the
** same fixed seeds every run. Cases:
**   straight  every segment straight;
**   arcs      four segments in ten bulged (bulge uniform in -0.5 to 0.5), the rest straight.
** Timed: one search into an empty result polyline, and emptying the result afterwards (outside the
** timing). The counter `crossings` is the number of points found. The heap is held steady
** (bench/BenchHeap.h), so that no run pays for page faults the previous run's release caused.
**
** The cases run in rounds (bench/BenchReporter.h): a warm-up round 0 left out of the figures, then
** kRounds counted ones (--rounds=N), straight first in odd rounds and arcs first in even ones. After the
** table the program prints each case's median CPU time over the rounds with the lowest and highest.
*/
#include "bench/BenchHeap.h"
#include "bench/BenchPLine.h"
#include "bench/BenchReporter.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_pline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kVertices = 2000;
constexpr double kBase = 1e6;
constexpr double kSize = 1000.0;
constexpr double kStep = 1200.0;
const int kRounds = 5;
const double kCaseSeconds = 0.2;

void RandomPolyline(uint64_t seed, double arcShare, sPLine *pl) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0), step(-kStep / 2, kStep / 2), bulge(-0.5, 0.5);
  // Reflected into [0, kSize].
  auto inside = [](double u) {
    u = std::fmod(std::fabs(u), 2 * kSize);
    return u > kSize ? 2 * kSize - u : u;
  };
  double x = kSize * unit(rng), y = kSize * unit(rng);
  for (int i = 0; i < kVertices; ++i) {
    const double b = i + 1 < kVertices && unit(rng) < arcShare ? bulge(rng) : 0.0;
    pl->Add(kBase + x, kBase + y, 0.0, b, 0, 0, nullptr);
    x = inside(x + step(rng));
    y = inside(y + step(rng));
  }
}

void Intersect(benchmark::State &state, double arcShare) {
  OwnedPLine a, b, result;
  RandomPolyline(28001, arcShare, &a);
  RandomPolyline(28002, arcShare, &b);
  int32_t crossings = 0;
  for (auto _ : state) {
    crossings = Intersect2sPLines(&result, &a, &b, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    benchmark::DoNotOptimize(crossings);
    state.PauseTiming();
    DropsPLineVertexList(&result);
    state.ResumeTiming();
  }
  state.counters["crossings"] = crossings;
}

struct Case {
  const char *name;
  double arcShare;
};
const Case kCases[] = {{"straight", 0.0}, {"arcs", 0.4}};

void RegisterRounds(int rounds) {
  for (int round = 0; round <= rounds; ++round)
    for (int k = 0; k < 2; ++k) {
      const Case &c = kCases[round % 2 ? k : 1 - k];
      benchmark::RegisterBenchmark((std::string("Intersect2sPLines/") + c.name).c_str(), Intersect, c.arcShare)
          ->ArgName("round")
          ->Arg(round)
          ->MinTime(kCaseSeconds)
          ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  const int rounds = TakeRoundsArgument(&argc, argv, kRounds);
  RegisterRounds(rounds);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nMedian CPU time per search over the %d rounds after the warm-up, with the lowest and highest\n"
              "(spread = (highest - lowest) / median):\n",
              rounds);
  std::printf("%-10s %10s %19s %8s %10s\n", "case", "median ms", "lowest-highest ms", "spread", "crossings");
  for (const Case &c : kCases) {
    const std::string name = std::string("Intersect2sPLines/") + c.name;
    const Spread t = reporter.RoundTimes(name);
    if (t.count == 0) continue;
    const Spread ms = t.Scaled(1e3);
    std::printf("%-10s %10.1f %19s %7.1f%% %10.0f\n", c.name, ms.median, Range(ms, 1).c_str(), ms.PerCent(),
                reporter.Counter(name, "crossings"));
  }
  benchmark::Shutdown();
  return 0;
}
