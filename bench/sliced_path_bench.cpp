/*
** The sliced vehicle path's slicing (CreateVehiclePathInCorridor, slices only) on lane edges of 0.4, 0.8
** and 1.6 km (the slicing takes edges of up to 2e9 database units, 2 km), step 1 m, against the same slicing with each foot searched over the whole other edge (no
** search window: back and ahead search lengths of 1e12), which gives the same slices on these edges.
**
** Edges: a lane along a centre line of straights and 45-degree bends of 100 m radius, left and right in
** turn, far from the origin (1e6, -1e6), with a lane drop every 500 m (the left edge comes in from two
** lanes to one over 50 m, and goes out again 250 m later); vertices every 5 m, arcs as chords; metres
** in a drawing of 1e-6 m per database unit. Timed: one slicing into an emptied record. Counters:
** `slices` the slices made, `slices/s` slices per second; the summary prints ns per slice, the
** windowed one staying flat across the lengths while the whole-edge one grows.
*/
#include "bench/BenchReporter.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_SlicedPath.h"
#include "dwg/DWG_DWGENTS.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kVertexSpacing = 5.0;
constexpr double kLane = 3.5;

// The two edges of a lane of the given length (metres).
struct Lane {
  DwgEntityPLine left{}, right{};
  explicit Lane(double length) {
    double x = 1e6, y = -1e6, heading = 0.0;
    // The centre line: 200 m straight, 45 degrees of 100 m radius, alternately left and right.
    const double arc = 100.0 * kPi / 4.0, pattern = 200.0 + arc;
    for (double s = 0.0; s <= length; s += kVertexSpacing) {
      const double inPattern = std::fmod(s, pattern);
      const int64_t turn = int64_t(s / pattern);
      // The left edge's offset: two lanes, dropping to one over 50 m from 0 to 50 of every 500 m and
      // widening again from 250 to 300.
      const double inDrop = std::fmod(s, 500.0);
      double wide = 1.0;
      if (inDrop < 50.0) wide = 1.0 - inDrop / 50.0;
      else if (inDrop < 250.0) wide = 0.0;
      else if (inDrop < 300.0) wide = (inDrop - 250.0) / 50.0;
      const double leftOffset = kLane / 2 + wide * kLane;
      const double nx = -std::sin(heading), ny = std::cos(heading);
      left.PLine.Add(x + leftOffset * nx, y + leftOffset * ny, 0.0, 0.0, 0, nullptr);
      right.PLine.Add(x - kLane / 2 * nx, y - kLane / 2 * ny, 0.0, 0.0, 0, nullptr);
      if (inPattern >= 200.0) heading += (turn % 2 ? -1.0 : 1.0) * kVertexSpacing / 100.0;
      x += kVertexSpacing * std::cos(heading);
      y += kVertexSpacing * std::sin(heading);
    }
  }
  ~Lane() {
    left.PLine.Drop();
    right.PLine.Drop();
  }
};

struct Slicing {
  HostInterfaceData host{};
  double step = 1.0;
  sPLine output;
  VehiclePathData record{};
  Slicing(bool whole) {
    host.DBUnitToDwgDistanceFactor = 1e-6;
    record.HostData = &host;
    record.StepLength = &step;
    record.Output = &output;
    record.Flags = kVehiclePathSlicesOnly;
    if (whole) record.BackSearch = record.ForwardSearch = 1e12;
  }
  ~Slicing() {
    ResetVehiclePathData(&record);
    output.Drop();
  }
  int32_t Run(Lane &lane) {
    ResetVehiclePathData(&record);
    return CreateVehiclePathInCorridor(&record, &lane.right, &lane.left);
  }
};

void Slice(benchmark::State &state, bool whole, double length) {
  Lane lane(length);
  Slicing slicing(whole);
  for (auto _ : state) {
    if (slicing.Run(lane) != 1) state.SkipWithError("no slices");
    benchmark::DoNotOptimize(slicing.record.Slices);
  }
  state.counters["slices"] = slicing.record.SliceCount;
  state.counters["slices/s"] = benchmark::Counter(double(slicing.record.SliceCount), benchmark::Counter::kIsIterationInvariantRate);
}

const double kLengths[3] = {400.0, 800.0, 1600.0};
const char *const kKm[3] = {"400m", "800m", "1600m"};
const char *const kSearch[2] = {"windowed", "whole_edge"};

// Whether both searches give the same slices (points equal within 1e-9 m).
bool SameSlices(double length, uint32_t *count) {
  Lane lane(length);
  Slicing windowed(false), whole(true);
  if (windowed.Run(lane) != 1 || whole.Run(lane) != 1) return false;
  *count = windowed.record.SliceCount;
  if (windowed.record.SliceCount != whole.record.SliceCount) return false;
  for (uint32_t k = 0; k < windowed.record.SliceCount; ++k) {
    const VehiclePathArray &a = windowed.record.Slices[k], &b = whole.record.Slices[k];
    if (std::hypot(a.A.x - b.A.x, a.A.y - b.A.y) > 1e-9 || std::hypot(a.B.x - b.B.x, a.B.y - b.B.y) > 1e-9) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  uint32_t counts[3] = {};
  bool same = true;
  for (int i = 0; i < 3; ++i) same = SameSlices(kLengths[i], &counts[i]) && same;
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 3; ++i)
      benchmark::RegisterBenchmark((std::string(kSearch[w]) + "_" + kKm[i]).c_str(), Slice, w == 1, kLengths[i])
          ->Unit(benchmark::kMillisecond);
  std::printf("same slices with and without the search window: %s\n", same ? "yes" : "NO");
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nns per slice     0.4 km    0.8 km    1.6 km\n");
  for (const char *name : kSearch) {
    std::printf("%-12s", name);
    for (int i = 0; i < 3; ++i) {
      const double seconds = reporter.Best(std::string(name) + "_" + kKm[i]);
      std::printf("%10.0f", counts[i] ? seconds * 1e9 / counts[i] : 0.0);
    }
    std::printf("\n");
  }
  return same ? 0 : 1;
}
