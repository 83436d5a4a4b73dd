/*
** The engine's polyline offset (CreateOffsetsPline, with loop removal) against Clipper's polygon
** offset (ClipperLib::ClipperOffset of the polyclipping library) doing the same work, in one run.
**
** Shapes, each of 1,000 and of 100,000 vertices, built of teeth 1.2 wide and 0.5 high: a straight tip
** 0.1 wide, a flank rising at 45 degrees, a straight tip 0.1 wide, a flank falling at 45 degrees;
** the flanks are arcs of bulge 0.03 (about 7 degrees), the tips straight.
**   outline  closed and anticlockwise: the teeth round a circle, pointing outwards;
**   meander  open: the same teeth along a straight path up +y, pointing to +x.
** Cases: the outline offset outward by 0.05, inward by 0.05 and inward by 0.4 (every tip on that side
** folds back and its loop is cut); the meander offset by 0.05 and by 0.4 on both sides.
**
** Clipper at its default settings (ClipperOffset(): mitre limit 2, arc tolerance 0.25; no corner of
** these shapes is squared at that limit), mitre joins as the engine makes, on the same shapes with
** every arc cut into chords of sagitta at most 0.001 and scaled by 1,000,000 to integers, before
** timing: etClosedPolygon for the outline, etOpenButt for the meander. etOpenButt offsets an open path
** on both sides (a band round it), so there the engine makes both sides too: two offsets, right and
** left. Timed: the offsets of one case, the engine's into output polylines it empties first, Clipper's
** AddPath and Execute (whose union also resolves every overlap of the whole result).
**
** Freed memory is kept in the process (bench/BenchHeap.h), for both, so that no run pays for page faults that
** the previous run's release caused. Every case is run several times. After the Google Benchmark table the program prints per case the
** best CPU time of each, their ratio and, per routine, the growth of its best CPU time from 1,000 to
** 100,000 vertices against n log n (factor 166.7); the best, because the first run of a case pays for
** the page faults of its memory, and CPU time, because on a shared machine the wall time also counts
** the waits for a processor.
*/
#include "bench/BenchHeap.h"
#include "bench/BenchPLine.h"
#include "bench/BenchReporter.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBulge = 0.03;
constexpr double kSagitta = 0.001;
constexpr double kScale = 1000000.0;

// One tooth of the profile every kToothWidth along the baseline u, the profile's height v across it:
// a short straight bottom (kTip long), a slightly bulged flank up, a short straight top, a bulged
// flank down. The flanks rise at 45 degrees, so every tip turns by 90 degrees in two corners.
constexpr double kToothWidth = 1.2;
constexpr double kToothHeight = 0.5;
constexpr double kTip = 0.1;

// The (u, v, bulge) of vertex i (four per tooth).
void ToothVertex(int i, double *u, double *v, double *bulge) {
  const int tooth = i / 4, corner = i % 4;
  const double base = tooth * kToothWidth;
  static const double du[4] = {-kTip / 2, kTip / 2, kToothWidth / 2 - kTip / 2, kToothWidth / 2 + kTip / 2};
  *u = base + du[corner];
  *v = corner < 2 ? 0 : kToothHeight;
  *bulge = corner % 2 ? kBulge : 0;  // the flanks start at the odd corners
}

// Closed anticlockwise outline of n vertices (n / 4 teeth pointing outwards round a circle). It starts
// at the end of a bottom, so that the closing segment is that straight bottom.
void MakeOutline(int n, sPLine *out) {
  const double R = (n / 4) * kToothWidth / (2 * kPi);
  for (int i = 1; i <= n; ++i) {
    double u, v, bulge;
    ToothVertex(i, &u, &v, &bulge);
    const double a = u / R;
    out->Add((R + v) * std::cos(a), (R + v) * std::sin(a), 0, bulge, 0, nullptr);
  }
  out->Closed = 1;
}

// Open meander of n vertices: the same teeth along a path running up +y, pointing to +x (right).
void MakeMeander(int n, sPLine *out) {
  for (int i = 0; i < n; ++i) {
    double u, v, bulge;
    ToothVertex(i, &u, &v, &bulge);
    out->Add(v, u, 0, bulge, 0, nullptr);
  }
  out->GetLastVertex()->Bulge = 0;
}

// The source as Clipper's integer path: each arc cut into the fewest equal chords whose sagitta is at
// most kSagitta (a chord over the angle a of an arc of radius r stands r (1 - cos(a / 2)) off it).
ClipperLib::Path ToClipperPath(const sPLine &source, bool closed) {
  ClipperLib::Path path;
  auto add = [&](double x, double y) {
    path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(x * kScale)),
                                        ClipperLib::cInt(std::llround(y * kScale))));
  };
  for (const sPLineVertex *v = source.GetFirstVertex(); v; v = v->Next) {
    add(v->Point.x, v->Point.y);
    const sPLineVertex *w = v->Next ? v->Next : (closed ? source.GetFirstVertex() : nullptr);
    if (!w || v->Bulge == 0.0) continue;
    const double sweep = 4 * std::atan(v->Bulge);
    const double dx = w->Point.x - v->Point.x, dy = w->Point.y - v->Point.y;
    const double chord = std::hypot(dx, dy);
    const double r = chord / (2 * std::fabs(std::sin(sweep / 2)));
    const double cot = std::cos(sweep / 2) / std::sin(sweep / 2);
    const double cx = (v->Point.x + w->Point.x) / 2 - dy / 2 * cot, cy = (v->Point.y + w->Point.y) / 2 + dx / 2 * cot;
    const int pieces = int(std::ceil(std::fabs(sweep) / (2 * std::acos(1 - kSagitta / r))));
    const double start = std::atan2(v->Point.y - cy, v->Point.x - cx);
    for (int k = 1; k < pieces; ++k) {
      const double a = start + sweep * k / pieces;
      add(cx + r * std::cos(a), cy + r * std::sin(a));
    }
  }
  return path;
}

struct Case {
  std::string shape;  // outline or meander
  int n;
  std::string side;   // out, in, in-far; both, both-far
  double distance;    // the engine's: positive right of travel; both sides of the meander
};

struct Shape {
  OwnedPLine source;
  ClipperLib::Path path;
  bool closed = false;
};

std::map<std::string, Shape *> &Shapes() {
  static std::map<std::string, Shape *> shapes;
  return shapes;
}

Shape *ShapeFor(const std::string &shape, int n) {
  const std::string key = shape + "/" + std::to_string(n);
  Shape *&s = Shapes()[key];
  if (!s) {
    s = new Shape;
    s->closed = shape == "outline";
    if (s->closed) MakeOutline(n, &s->source);
    else MakeMeander(n, &s->source);
    s->path = ToClipperPath(s->source, s->closed);
  }
  return s;
}

std::string CaseName(const Case &c) { return c.shape + "/" + std::to_string(c.n) + "/" + c.side; }

void RunEngine(benchmark::State &state, Case c) {
  Shape *shape = ShapeFor(c.shape, c.n);
  OwnedPLine right, left;
  bool ok = true;
  for (auto _ : state) {
    ok = CreateOffsetsPline(&right, &shape->source, c.distance, true, false, false);
    // The open meander's band: its other side as well.
    if (!shape->closed) ok = CreateOffsetsPline(&left, &shape->source, -c.distance, true, false, false) && ok;
    benchmark::DoNotOptimize(right.Vertexes());
  }
  state.counters["in"] = shape->source.Vertexes();
  state.counters["out"] = right.Vertexes() + left.Vertexes();
  state.counters["ok"] = ok ? 1 : 0;
}

void RunClipper(benchmark::State &state, Case c) {
  Shape *shape = ShapeFor(c.shape, c.n);
  // The outline's outward offset is a positive delta; an open path is offset by |d| on both sides.
  const double delta = c.distance * kScale;
  ClipperLib::Paths solution;
  for (auto _ : state) {
    ClipperLib::ClipperOffset offset;
    offset.AddPath(shape->path, ClipperLib::jtMiter, shape->closed ? ClipperLib::etClosedPolygon : ClipperLib::etOpenButt);
    solution.clear();
    offset.Execute(solution, delta);
    benchmark::DoNotOptimize(solution.data());
  }
  size_t points = 0;
  for (const ClipperLib::Path &p : solution) points += p.size();
  state.counters["in"] = double(shape->path.size());
  state.counters["out"] = double(points);
  state.counters["paths"] = double(solution.size());
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  std::vector<Case> cases;
  for (int n : {1000, 100000}) {
    cases.push_back({"outline", n, "out", 0.05});
    cases.push_back({"outline", n, "in", -0.05});
    cases.push_back({"outline", n, "in-far", -0.4});
    cases.push_back({"meander", n, "both", 0.05});
    cases.push_back({"meander", n, "both-far", 0.4});
  }
  for (const Case &c : cases) {
    benchmark::RegisterBenchmark(("engine/" + CaseName(c)).c_str(), RunEngine, c)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(5);
    auto *clipper = benchmark::RegisterBenchmark(("clipper/" + CaseName(c)).c_str(), RunClipper, c)
                        ->Unit(benchmark::kMillisecond);
    // Clipper's large cases take seconds to minutes a run: three single runs each.
    if (c.n == 100000) clipper->Iterations(1)->Repetitions(3);
    else clipper->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto time = [&](const std::string &name) { return reporter.Best(name); };
  std::printf("\nBest CPU time of the runs per case (ms; ratio = engine / Clipper, below 1 the engine is faster):\n");
  std::printf("%-28s %12s %12s %10s\n", "case", "engine", "clipper", "ratio");
  for (const Case &c : cases) {
    const double e = time("engine/" + CaseName(c)), k = time("clipper/" + CaseName(c));
    if (e <= 0 && k <= 0) continue;
    std::printf("%-28s %12.3f %12.3f %10.5f\n", CaseName(c).c_str(), e * 1e3, k * 1e3, k > 0 ? e / k : 0.0);
  }
  const double nlogn = (100000.0 * std::log(100000.0)) / (1000.0 * std::log(1000.0));
  std::printf("\nGrowth of the best CPU time from 1,000 to 100,000 vertices (n log n gives %.1f):\n", nlogn);
  std::printf("%-22s %10s %10s\n", "case", "engine", "clipper");
  for (const Case &c : cases) {
    if (c.n != 1000) continue;
    const std::string small = c.shape + "/1000/" + c.side, large = c.shape + "/100000/" + c.side;
    const double e1 = time("engine/" + small), e2 = time("engine/" + large);
    const double k1 = time("clipper/" + small), k2 = time("clipper/" + large);
    if (e1 <= 0 || e2 <= 0 || k1 <= 0 || k2 <= 0) continue;
    std::printf("%-22s %10.1f %10.1f\n", (c.shape + "/" + c.side).c_str(), e2 / e1, k2 / k1);
  }
  std::printf("\nOn the meander both make both sides: Clipper's etOpenButt band, the engine's offsets right and left.\n");
  for (auto &entry : Shapes()) delete entry.second;
  benchmark::Shutdown();
  return 0;
}
