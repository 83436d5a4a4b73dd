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
*/
#include "bench/BenchHeap.h"
#include "bench/BenchPLine.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_pline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kVertices = 2000;
constexpr double kBase = 1e6;
constexpr double kSize = 1000.0;
constexpr double kStep = 1200.0;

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

void BM_Intersect2sPLines_straight(benchmark::State &state) { Intersect(state, 0.0); }
void BM_Intersect2sPLines_arcs(benchmark::State &state) { Intersect(state, 0.4); }

BENCHMARK(BM_Intersect2sPLines_straight)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Intersect2sPLines_arcs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
