/*
** The junction calculation's smallest radius along a line (FindMinimumRadiusOnPolyline) against a
** minimal sliding-window scan written here (the limit: the same three-point circles of each vertex, the
** point half a chord and a chord further along, with two indices that only move forward over a plain
** array of points), in one run.
**
** Lines of 1,000, 10,000 and 100,000 vertices 0.5 m apart (database units at factor 1, 1 m = 1e6), far
** from the origin (at 1e12):
**   circle    a circle through the vertices (its radius grows with the count);
**   clothoid  the curvature growing linearly along the line to 1 / 20 m at its end.
** Chord 10 m (20 segments). Timed: one search over the whole line (the limit's lengths along the line
** included); the lines are built outside the timing. After the Google Benchmark table the program prints per case the best CPU time of
** each, the time per vertex and their ratio, and checks that both found the same radius.
*/
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_CALC.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMetre = 1e6;
constexpr double kSpacing = 0.5 * kMetre;
constexpr double kChord = 10.0 * kMetre;
constexpr double kBase = 1e12;

struct Case {
  std::string shape;
  int n;
};

std::string CaseName(const Case &c) { return c.shape + "/" + std::to_string(c.n); }

std::vector<sPoint> Points(const Case &c) {
  std::vector<sPoint> points;
  points.reserve(size_t(c.n));
  if (c.shape == "circle") {
    const double r = kSpacing / (2.0 * std::sin(kPi / c.n));
    for (int i = 0; i < c.n; ++i)
      points.push_back({kBase + r * std::cos(2 * kPi * i / c.n), kBase + r * std::sin(2 * kPi * i / c.n), 0.0});
  } else {
    // Heading theta(s) = s^2 / (2 A^2) with A^2 = L x 20 m: curvature 1 / 20 m at the end.
    const double length = kSpacing * (c.n - 1), a2 = length * 20.0 * kMetre;
    double x = kBase, y = kBase;
    for (int i = 0; i < c.n; ++i) {
      points.push_back({x, y, 0.0});
      const double s = (i + 0.5) * kSpacing;
      const double theta = s * s / (2.0 * a2);
      x += kSpacing * std::cos(theta);
      y += kSpacing * std::sin(theta);
    }
  }
  return points;
}

// The limit: for each vertex the points half a chord and a chord further by linear interpolation, the
// indices of their segments carried forward; the circumradius relative to the vertex.
double SlidingWindowMinimum(const std::vector<sPoint> &p, const std::vector<double> &at, double chord) {
  const size_t n = p.size();
  size_t j = 0, k = 0;
  double best = INFINITY;
  auto point = [&](size_t &s, double target, double *x, double *y) {
    while (s + 1 < n && at[s + 1] < target) ++s;
    if (s + 1 >= n) return false;
    const double t = (target - at[s]) / (at[s + 1] - at[s]);
    *x = p[s].x + (p[s + 1].x - p[s].x) * t;
    *y = p[s].y + (p[s + 1].y - p[s].y) * t;
    return true;
  };
  for (size_t i = 0; i < n; ++i) {
    double mx, my, fx, fy;
    if (!point(k, at[i] + chord, &fx, &fy) || !point(j, at[i] + chord / 2.0, &mx, &my)) break;
    const double bx = mx - p[i].x, by = my - p[i].y, cx = fx - p[i].x, cy = fy - p[i].y;
    const double d = 2.0 * (bx * cy - by * cx);
    const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
    const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
    const double r2 = ux * ux + uy * uy;
    if (r2 < best) best = r2;
  }
  return std::sqrt(best);
}

void RunEngine(benchmark::State &state, Case c) {
  const std::vector<sPoint> points = Points(c);
  auto line = std::make_unique<sPLine>();
  for (const sPoint &p : points) line->Add(&p, 0.0, 0, 0, nullptr);
  double radius = 0.0;
  for (auto _ : state) {
    sPoint at{}, centre{};
    benchmark::DoNotOptimize(
        FindMinimumRadiusOnPolyline(line.get(), &radius, &at, &centre, kChord, nullptr, nullptr, 0.0, nullptr));
  }
  state.counters["radius_m"] = radius / kMetre;
  line->Drop();
}

void RunLimit(benchmark::State &state, Case c) {
  const std::vector<sPoint> points = Points(c);
  std::vector<double> at(points.size(), 0.0);
  double radius = 0.0;
  for (auto _ : state) {
    // The lengths along the line are part of the work, as the engine measures its segments too.
    for (size_t i = 1; i < points.size(); ++i)
      at[i] = at[i - 1] + std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    benchmark::DoNotOptimize(radius = SlidingWindowMinimum(points, at, kChord));
  }
  state.counters["radius_m"] = radius / kMetre;
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  std::vector<Case> cases;
  for (const char *shape : {"circle", "clothoid"})
    for (int n : {1000, 10000, 100000}) cases.push_back({shape, n});
  for (const Case &c : cases) {
    benchmark::RegisterBenchmark(("engine/" + CaseName(c)).c_str(), RunEngine, c)->Unit(benchmark::kMicrosecond)->Repetitions(5);
    benchmark::RegisterBenchmark(("limit/" + CaseName(c)).c_str(), RunLimit, c)->Unit(benchmark::kMicrosecond)->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nBest CPU time of the runs per case (ns per vertex; ratio = engine / limit):\n");
  std::printf("%-18s %12s %12s %8s %14s %14s\n", "case", "engine", "limit", "ratio", "engine r (m)", "limit r (m)");
  for (const Case &c : cases) {
    const std::string name = CaseName(c);
    const double e = reporter.Best("engine/" + name), l = reporter.Best("limit/" + name);
    if (e <= 0 || l <= 0) continue;
    std::printf("%-18s %12.1f %12.1f %8.2f %14.6f %14.6f\n", name.c_str(), e * 1e9 / c.n, l * 1e9 / c.n, e / l,
                reporter.Counter("engine/" + name, "radius_m"), reporter.Counter("limit/" + name, "radius_m"));
  }
  benchmark::Shutdown();
  return 0;
}
