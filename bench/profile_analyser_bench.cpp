/*
** The profile analyser (AddData and GetProfileLine under one key) on 1,000, 10,000 and 100,000 random
** segments, min and max profile, against the lower and upper envelopes of the same segments by CGAL
** (CGAL::lower_envelope_2 / upper_envelope_2 with Arr_segment_traits_2 over the exact-constructions
** kernel, the libcgal-dev package), in one run.
**
** Segments: starts spread evenly over a width of n / 10 (so that the number of segments over a station
** stays the same at every n), lengths 0.5 to 5, heights 0 to 100 at both ends, far from the origin
** (x from 1e5). Timed: the analyser made, every segment added, the outline traced, the analyser freed;
** CGAL's envelope of the same segments (its input list built before timing). Counter `segments/s`.
** After the table the program prints per case the best CPU time of each, segments per second, the
** largest height difference between the two outlines at 100,000 stations (stations within 1e-6 of a
** vertex of either outline left out; inf when one covers a station the other does not), and the growth of
** the analyser's best time from 1,000 to 100,000 segments against n log n (factor 166.7).
*/
#include "bench/BenchReporter.h"
#include "drv/DRV_ProfileAnalyser.h"

#include <benchmark/benchmark.h>

#include <CGAL/Arr_segment_traits_2.h>
#include <CGAL/Envelope_diagram_1.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/envelope_2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_exact_constructions_kernel;
using Traits = CGAL::Arr_segment_traits_2<Kernel>;
using Diagram = CGAL::Envelope_diagram_1<Traits>;

struct Seg {
  double x1, y1, x2, y2;
};

const std::vector<Seg> &Segments(int64_t n) {
  static std::map<int64_t, std::vector<Seg>> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  std::mt19937_64 rng(uint64_t(n) * 7919u);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  std::vector<Seg> segs;
  for (int64_t i = 0; i < n; ++i) {
    const double x = 1e5 + u01(rng) * double(n) / 10.0, length = 0.5 + 4.5 * u01(rng);
    segs.push_back({x, 100.0 * u01(rng), x + length, 100.0 * u01(rng)});
  }
  return cache[n] = segs;
}

// A traced outline as (x, y) vertices with the gap flags of the analyser's tags.
struct Outline {
  std::vector<double> x, y;
  std::vector<bool> gapBefore;
};

Outline AnalyserOutline(const std::vector<Seg> &segs, uint32_t mode) {
  ProfileAnalyser *a = NewProfileAnalyser();
  SetProfileAnalyserMode(a, mode);
  for (const Seg &s : segs) {
    const sPoint p{s.x1, s.y1, 0.0}, q{s.x2, s.y2, 0.0};
    AddData(a, 1, &p, &q, 1, 0, 0);
  }
  sPLine line;
  GetProfileLine(a, 1, &line);
  Outline o;
  int16_t tag = 0;
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
    o.gapBefore.push_back(!o.x.empty() && v->Tag1 != tag && v->Tag1 != 0);
    o.x.push_back(v->Point.x);
    o.y.push_back(v->Point.y);
    tag = v->Tag1;
  }
  line.Drop();
  FreeProfileAnalyser(a);
  return o;
}

std::list<Traits::Curve_2> CgalInput(const std::vector<Seg> &segs) {
  std::list<Traits::Curve_2> curves;
  for (const Seg &s : segs) curves.emplace_back(Kernel::Point_2(s.x1, s.y1), Kernel::Point_2(s.x2, s.y2));
  return curves;
}

// CGAL's envelope as an outline: each non-empty edge from its left to its right vertex.
Outline CgalOutline(const std::list<Traits::Curve_2> &curves, uint32_t mode) {
  Diagram diagram;
  if (mode == PROFILE_Min) CGAL::lower_envelope_2(curves.begin(), curves.end(), diagram);
  else CGAL::upper_envelope_2(curves.begin(), curves.end(), diagram);
  Outline o;
  bool gap = false;
  for (auto e = diagram.leftmost(); e != diagram.rightmost(); e = e->right()->right()) {
    if (e->is_empty()) {
      gap = true;
      continue;
    }
    const auto &c = e->curve();
    const Kernel::Line_2 line = c.line();
    for (int end = 0; end < 2; ++end) {
      const double x = CGAL::to_double((end ? e->right() : e->left())->point().x());
      const double y = CGAL::to_double(line.y_at_x((end ? e->right() : e->left())->point().x()));
      o.gapBefore.push_back(gap && !o.x.empty());
      gap = false;
      o.x.push_back(x);
      o.y.push_back(y);
    }
  }
  return o;
}

// The outline's height at x (between two vertices), or false where it has no stretch.
bool HeightAt(const Outline &o, double x, double *y) {
  const auto b = size_t(std::upper_bound(o.x.begin(), o.x.end(), x) - o.x.begin());
  if (b == 0 || b == o.x.size() || o.gapBefore[b] || o.x[b] <= o.x[b - 1]) return false;
  const size_t a = b - 1;
  *y = o.y[a] + (o.y[b] - o.y[a]) * (x - o.x[a]) / (o.x[b] - o.x[a]);
  return true;
}

double LargestDifference(const Outline &a, const Outline &b, double lo, double hi) {
  std::vector<double> vertices(a.x);
  vertices.insert(vertices.end(), b.x.begin(), b.x.end());
  std::sort(vertices.begin(), vertices.end());
  double worst = 0.0;
  for (int32_t k = 0; k < 100000; ++k) {
    const double x = lo + (hi - lo) * (k + 0.5) / 100000.0;
    // Stations within 1e-6 of a vertex are left out: ten times the analyser's tolerance here (1e-12 of the
    // largest coordinate; events that close count as one).
    const double near = 1e-6;
    auto it = std::lower_bound(vertices.begin(), vertices.end(), x);
    if ((it != vertices.end() && *it - x < near) || (it != vertices.begin() && x - *(it - 1) < near)) continue;
    double ya = 0.0, yb = 0.0;
    const bool ha = HeightAt(a, x, &ya), hb = HeightAt(b, x, &yb);
    if (ha != hb) return INFINITY;  // one covers a station the other does not
    if (ha) worst = std::max(worst, std::fabs(ya - yb));
  }
  return worst;
}

void Analyser(benchmark::State &state, int64_t n, uint32_t mode) {
  const std::vector<Seg> &segs = Segments(n);
  for (auto _ : state) {
    Outline o = AnalyserOutline(segs, mode);
    benchmark::DoNotOptimize(o.x.data());
  }
  state.counters["segments/s"] = benchmark::Counter(double(segs.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Cgal(benchmark::State &state, int64_t n, uint32_t mode) {
  const std::vector<Seg> &segs = Segments(n);
  const std::list<Traits::Curve_2> curves = CgalInput(segs);
  for (auto _ : state) {
    Outline o = CgalOutline(curves, mode);
    benchmark::DoNotOptimize(o.x.data());
  }
  state.counters["segments/s"] = benchmark::Counter(double(segs.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

std::string CaseName(const char *who, int64_t n, uint32_t mode) {
  return std::string(who) + (mode == PROFILE_Min ? "_min_" : "_max_") + std::to_string(n);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  const int64_t sizes[] = {1000, 10000, 100000};
  for (int64_t n : sizes)
    for (uint32_t mode : {1u, 2u}) {
      benchmark::RegisterBenchmark(CaseName("analyser", n, mode).c_str(), Analyser, n, mode)
          ->Unit(benchmark::kMillisecond)->Repetitions(3);
      benchmark::RegisterBenchmark(CaseName("cgal", n, mode).c_str(), Cgal, n, mode)
          ->Unit(benchmark::kMillisecond)->Repetitions(3);
    }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nProfile analyser against CGAL's envelopes (best CPU time of 3 repetitions)\n");
  std::printf("%-9s %-4s %12s %14s %12s %14s %12s\n", "segments", "mode", "analyser ms", "analyser seg/s", "CGAL ms",
              "CGAL seg/s", "largest diff");
  for (int64_t n : sizes) {
    for (uint32_t mode : {1u, 2u}) {
      const double ta = reporter.Best(CaseName("analyser", n, mode)), tc = reporter.Best(CaseName("cgal", n, mode));
      const std::vector<Seg> &segs = Segments(n);
      double lo = 1e300, hi = -1e300;
      for (const Seg &s : segs) lo = std::min(lo, s.x1), hi = std::max(hi, s.x2);
      const double diff = LargestDifference(AnalyserOutline(segs, mode), CgalOutline(CgalInput(segs), mode), lo, hi);
      std::printf("%-9lld %-4s %12.3f %14.0f %12.3f %14.0f %12.3g\n", static_cast<long long>(n), mode == 1 ? "min" : "max",
                  ta * 1e3, ta > 0 ? n / ta : 0.0, tc * 1e3, tc > 0 ? n / tc : 0.0, diff);
    }
  }
  for (uint32_t mode : {1u, 2u}) {
    const double small = reporter.Best(CaseName("analyser", 1000, mode)), large = reporter.Best(CaseName("analyser", 100000, mode));
    std::printf("analyser %s: 1,000 to 100,000 segments x%.1f (n log n: x166.7)\n", mode == 1 ? "min" : "max",
                small > 0 ? large / small : 0.0);
  }
  return 0;
}
