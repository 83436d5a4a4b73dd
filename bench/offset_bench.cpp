/*
** The engine's polyline offset (CreateOffsetsPline, with loop removal) against Clipper's polygon
** offset (ClipperLib::ClipperOffset of the polyclipping library) on the same shapes, in one run.
**
** Shapes, each of 1,000 and of 100,000 vertices, their segments alternating straight and bulged
** (bulge 0.03, about 7 degrees of arc on a chord of about 1 unit):
**   outline  a closed anticlockwise wavy circle (a wave of amplitude 3 every 20 vertices);
**   meander  an open sine path (amplitude 10, wave length 40) along x.
** Cases: the outline offset outward by 0.5, inward by 0.5 and inward by 5 (past the curvature of the
** wave crests, so the walk folds back and its loops are cut); the meander offset right by 0.5, left
** by 0.5 and left by 6 (loops at the crests on that side).
**
** Clipper gets the same shapes with every arc turned into chords of at most 0.25 units of arc
** (sPLineRemoveBulges) and scaled by 1,000 to integers, before timing; mitre joins with a limit of 1,000
** times the distance (which never squares a corner of these shapes); etClosedPolygon for the outline and
** etOpenButt for the meander. etOpenButt builds both sides of an open path (a band round it), so on
** the meander Clipper makes about twice the offset the engine makes. Timed: one offset of one shape,
** the engine's into an output polyline it empties first, Clipper's AddPath and Execute.
**
** After the Google Benchmark table the program prints per case both times, their ratio and, per
** routine, the growth of its time from 1,000 to 100,000 vertices against n log n (factor 166.7).
*/
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"

#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kBulge = 0.03;
constexpr double kChordArc = 0.25;
constexpr double kScale = 1000.0;

// A polyline that frees its pool when it goes out of scope.
struct OwnedPLine : sPLine {
  OwnedPLine() = default;
  OwnedPLine(const OwnedPLine &) = delete;
  OwnedPLine &operator=(const OwnedPLine &) = delete;
  ~OwnedPLine() { Drop(); }
};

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

ClipperLib::Path ToClipperPath(const sPLine &source) {
  OwnedPLine chords;
  sPLineRemoveBulges(&source, &chords, kChordArc);
  ClipperLib::Path path;
  for (const sPLineVertex *v = chords.GetFirstVertex(); v; v = v->Next)
    path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::llround(v->Point.x * kScale)),
                                        ClipperLib::cInt(std::llround(v->Point.y * kScale))));
  return path;
}

struct Case {
  std::string shape;  // outline or meander
  int n;
  std::string side;   // out, in, in-far; right, left, left-far
  double distance;    // the engine's: positive right of travel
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
    if (shape == "outline") {
      MakeOutline(n, &s->source);
      s->closed = true;
    } else {
      MakeMeander(n, &s->source);
    }
    s->path = ToClipperPath(s->source);
  }
  return s;
}

std::string CaseName(const Case &c) { return c.shape + "/" + std::to_string(c.n) + "/" + c.side; }

void RunEngine(benchmark::State &state, Case c) {
  Shape *shape = ShapeFor(c.shape, c.n);
  OwnedPLine out;
  bool ok = true;
  for (auto _ : state) {
    ok = CreateOffsetsPline(&out, &shape->source, c.distance, true, false, false);
    benchmark::DoNotOptimize(out.Vertexes());
  }
  state.counters["in"] = shape->source.Vertexes();
  state.counters["out"] = out.Vertexes();
  state.counters["ok"] = ok ? 1 : 0;
}

void RunClipper(benchmark::State &state, Case c) {
  Shape *shape = ShapeFor(c.shape, c.n);
  // The outline's outward offset is a positive delta; an open path is offset by |d| on both sides.
  const double delta = (shape->closed ? c.distance : std::fabs(c.distance)) * kScale;
  ClipperLib::Paths solution;
  for (auto _ : state) {
    ClipperLib::ClipperOffset offset(1000.0, 0.25);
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

// Keeps the time of every run (the median when repetitions are asked for) beside the console output.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal (a reporter given to the library does not follow --benchmark_color).
  CollectingReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const double perUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
      seconds[run.run_name.str()] = run.GetAdjustedRealTime() / perUnit;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  std::vector<Case> cases;
  for (int n : {1000, 100000}) {
    cases.push_back({"outline", n, "out", 0.05});
    cases.push_back({"outline", n, "in", -0.05});
    cases.push_back({"outline", n, "in-far", -0.4});
    cases.push_back({"meander", n, "right", 0.05});
    cases.push_back({"meander", n, "left", -0.05});
    cases.push_back({"meander", n, "left-far", -0.4});
  }
  for (const Case &c : cases) {
    benchmark::RegisterBenchmark(("engine/" + CaseName(c)).c_str(), RunEngine, c)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("clipper/" + CaseName(c)).c_str(), RunClipper, c)->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  auto time = [&](const std::string &name) {
    auto it = reporter.seconds.find(name);
    return it == reporter.seconds.end() ? 0.0 : it->second;
  };
  std::printf("\nPer case (ms; ratio = engine / Clipper, below 1 the engine is faster):\n");
  std::printf("%-28s %12s %12s %8s\n", "case", "engine", "clipper", "ratio");
  for (const Case &c : cases) {
    const double e = time("engine/" + CaseName(c)), k = time("clipper/" + CaseName(c));
    if (e <= 0 && k <= 0) continue;
    std::printf("%-28s %12.3f %12.3f %8.3f\n", CaseName(c).c_str(), e * 1e3, k * 1e3, k > 0 ? e / k : 0.0);
  }
  const double nlogn = (100000.0 * std::log(100000.0)) / (1000.0 * std::log(1000.0));
  std::printf("\nGrowth from 1,000 to 100,000 vertices (n log n gives %.1f):\n", nlogn);
  std::printf("%-22s %10s %10s\n", "case", "engine", "clipper");
  for (const Case &c : cases) {
    if (c.n != 1000) continue;
    const std::string small = c.shape + "/1000/" + c.side, large = c.shape + "/100000/" + c.side;
    const double e1 = time("engine/" + small), e2 = time("engine/" + large);
    const double k1 = time("clipper/" + small), k2 = time("clipper/" + large);
    if (e1 <= 0 || e2 <= 0 || k1 <= 0 || k2 <= 0) continue;
    std::printf("%-22s %10.1f %10.1f\n", (c.shape + "/" + c.side).c_str(), e2 / e1, k2 / k1);
  }
  std::printf("\nThe meander's Clipper offset (etOpenButt) builds both sides of the path.\n");
  for (auto &entry : Shapes()) delete entry.second;
  benchmark::Shutdown();
  return 0;
}
