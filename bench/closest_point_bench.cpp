/*
** The nearest computed point of a path under the cursor (ClosestPointOnPath, mode 5), which the path pick
** drag tool asks on every cursor sample, on a path of 10,000 points with two enabled steering graphs,
** beside a plain scan for the nearest front location over the same points (the floor: one distance per
** point and nothing else).
**
** The path winds far from the origin (1e6, -1e6), one unit per step, in one forward section. The graphs'
** boxes (given by bench services in the report module's slots, as the report module would give them)
** lie beside the path; the cursors are 1,000 fixed random points over the path and both boxes, so that
** about half the samples also measure the 10,000 graph lines of one graph. Counter `samples/s`: cursor
** samples per second.
*/
#include "HOST/VRX/VRX_PathPoints.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kPoints = 10000;
constexpr int kCursors = 1000;
constexpr double kOriginX = 1e6, kOriginY = -1e6;

// Each graph's box: 2,000 wide and 400 high beside the path, the first above it and the second below.
sPoint BoxCorner(const SubReport_SteeringGraph *graph, int corner) {
  const double x0 = graph->BasePoint.x, y0 = graph->BasePoint.y;
  const double xs[4] = {x0, x0 + 2000, x0 + 2000, x0}, ys[4] = {y0, y0, y0 + 400, y0 + 400};
  return sPoint{xs[corner], ys[corner], 0.0};
}
int32_t BenchCorners(PathHeader *, SubReport_Header *sub, sPoint *corners) {
  for (int i = 0; i < 4; ++i) corners[i] = BoxCorner(reinterpret_cast<SubReport_SteeringGraph *>(sub), i);
  return 1;
}
int32_t BenchZero(PathHeader *, SubReport_SteeringGraph *graph, sPoint *out) {
  *out = sPoint{graph->BasePoint.x + 20, graph->BasePoint.y + 200, 0.0};
  return 1;
}

template <typename T>
T *Zeroed(size_t size = sizeof(T)) {
  return static_cast<T *>(std::calloc(1, size));
}
void Append(LinkedList *list, StructHeader *item) {
  item->Prev = list->Tail;
  if (list->Tail) static_cast<StructHeader *>(list->Tail)->Next = item;
  else list->Head = item;
  list->Tail = item;
}
void FreeList(LinkedList *list) {
  for (void *item = list->Head; item;) {
    void *next = static_cast<StructHeader *>(item)->Next;
    std::free(item);
    item = next;
  }
}

struct BenchPath {
  PathHeader *path = Zeroed<PathHeader>();
  MainReport *report = Zeroed<MainReport>();
  std::vector<sPoint> cursors;
  BenchPath() {
    path->Header.StructID = STRUCTID_PathHeader;
    path->SpineVehicle = Zeroed<SpineVehicle>();
    path->SpineVehicle->OverallLength = 12.0;
    auto *section = Zeroed<PathSection>();
    Append(&path->Sections, &section->Header);
    double x = kOriginX, y = kOriginY, heading = 0.0;
    for (int i = 0; i < kPoints; ++i) {
      auto *point = Zeroed<PathPoint>(size_t(PathPointSize(1)));
      point->Section = i ? section : nullptr;
      point->FrontPathLocationPoint = sPoint{x, y, 0.0};
      point->RearPathLocationPoint = sPoint{x - 6 * std::cos(heading), y - 6 * std::sin(heading), 0.0};
      point->DistanceFromStartofPathInDU = i;
      Append(&path->Points, &point->Header);
      heading = 0.6 * std::sin(i / 300.0);
      x += std::cos(heading);
      y += std::sin(heading);
    }
    section->StartPoint = static_cast<PathPoint *>(path->Points.Head);
    report->Flags = 1;
    Append(&path->MainReports, &report->Header);
    for (double dy : {600.0, -1000.0}) {
      auto *graph = Zeroed<SubReport_SteeringGraph>();
      graph->Head.Header.StructID = STRUCTID_SubReport_SteeringGraph;
      graph->Head.Flags = 1;
      graph->BasePoint = sPoint{kOriginX + 1000, kOriginY + dy, 0.0};
      graph->ScaleX = 0.19;
      Append(&report->SubReports, &graph->Head.Header);
    }
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> along(0.0, 9000.0), across(-1000.0, 1000.0);
    for (int i = 0; i < kCursors; ++i) cursors.push_back(sPoint{kOriginX + along(rng), kOriginY + across(rng), 0.0});
  }
  ~BenchPath() {
    FreeList(&report->SubReports);
    FreeList(&path->MainReports);
    FreeList(&path->Points);
    FreeList(&path->Sections);
    std::free(path->SpineVehicle);
    std::free(path);
  }
};

BenchPath *gPath = nullptr;

void ClosestPoint(benchmark::State &state) {
  size_t k = 0;
  for (auto _ : state) {
    PathPoint *point = nullptr;
    ClosestPointOnPath(gPath->path, kClosestComputedPoint, 0, &gPath->cursors[k], nullptr, nullptr, &point);
    benchmark::DoNotOptimize(point);
    k = (k + 1) % gPath->cursors.size();
  }
  state.counters["samples/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void PlainScan(benchmark::State &state) {
  size_t k = 0;
  for (auto _ : state) {
    const sPoint &c = gPath->cursors[k];
    const PathPoint *best = nullptr;
    double bestDistance = 0.0;
    for (auto *p = static_cast<const PathPoint *>(gPath->path->Points.Head); p;
         p = static_cast<const PathPoint *>(p->Header.Next)) {
      const double d = std::hypot(p->FrontPathLocationPoint.x - c.x, p->FrontPathLocationPoint.y - c.y);
      if (!best || d < bestDistance) best = p, bestDistance = d;
    }
    benchmark::DoNotOptimize(best);
    k = (k + 1) % gPath->cursors.size();
  }
  state.counters["samples/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  GVSlot(gGlobals, 7136) = reinterpret_cast<void *>(&BenchCorners);
  GVSlot(gGlobals, 7144) = reinterpret_cast<void *>(&BenchZero);
  BenchPath path;
  gPath = &path;
  benchmark::RegisterBenchmark("closest_point_mode5", ClosestPoint);
  benchmark::RegisterBenchmark("plain_nearest_scan", PlainScan);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double closest = reporter.Best("closest_point_mode5"), plain = reporter.Best("plain_nearest_scan");
  std::printf("\n%d points, two graphs: ClosestPointOnPath %.0f samples/s, plain scan %.0f samples/s (%.1fx)\n",
              kPoints, closest > 0 ? 1.0 / closest : 0.0, plain > 0 ? 1.0 / plain : 0.0,
              closest > 0 ? closest / plain : 0.0);
  gGlobals = nullptr;
  return 0;
}
