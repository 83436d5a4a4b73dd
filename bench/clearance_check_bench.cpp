/*
** The 3D clearance check (CheckPathClearance without the wait dialog: set-up, ground, elevations and the
** analysis) of the factory's drawbar combination, each unit a box body (its underside 0.3 m up, 2.5 m
** high, 0.9 of the unit's length and width, bottom and top in four slabs each), driven at 1 m steps
** along a gentle weave of 250, 500 and 1,000 m (about as many points) over an undulating analytic ground
** (three crossed sine waves, slopes of a few per cent) given through the four surface slots, far from the
** origin in a metre drawing.
**
** Peer, in the same run on the 1,000-point path: the same analysis without the reach pruning (every top
** and bottom face at every point against every ground line), whose profiles must equal the pruned ones.
** Targets: the pruned run at least 10 times faster than the peer, and linear in the path's length (time
** per point within 10 % at 250, 500 and 1,000 points). The summary prints ms per run and microseconds
** per point (medians over the counted rounds, with their lowest and highest), the ratios, and the
** statistics of a pruned run of the 1,000-point path.
**
** Usage: bench_clearance_check [--rounds=N] [Google Benchmark options]
*/
#include "bench/BenchHeap.h"
#include "bench/BenchPath.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/win/WinTime.h"
#include "tests/fixtures/test_vehicles/TestVehicles.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSectionLength = 50.0;
constexpr int kRounds = 3;
const int kPoints[] = {250, 500, 1000};
const sPoint kOrigin{4.8e5, -2.6e5, 0.0};

// ---- The ground ------------------------------------------------------------------------------------------

double GroundZ(double x, double y) {
  const double u = x - kOrigin.x, v = y - kOrigin.y;
  return 0.25 * std::sin(2 * kPi * u / 60.0) + 0.15 * std::sin(2 * kPi * v / 45.0) + 0.04 * std::sin(2 * kPi * (u + v) / 17.0);
}
int32_t AtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *p, double *height, double offset, bool) {
  *height = GroundZ(p->x, p->y) + offset;
  return 1;
}
int32_t AtPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) v->Point.z = GroundZ(v->Point.x, v->Point.y) + offset;
  return 1;
}
int32_t Profile(MelbrinCadEntity *, int32_t, sPoint *start, sPoint *end, sPLine *profile) {
  for (int32_t k = 0; k < 100; ++k) {
    const double t = k / 99.0;
    const double x = start->x + t * (end->x - start->x), y = start->y + t * (end->y - start->y);
    profile->Add(x, y, GroundZ(x, y), 0.0, 0, nullptr);
  }
  return 1;
}
int32_t Profiles(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  for (PathClearanceGroundLine *l = first; l; l = NextRecord(l)) {
    DropsPLineVertexList(&l->SurfaceCrossSection);
    Profile(object, surface, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection);
  }
  return 1;
}

// ---- The course ------------------------------------------------------------------------------------------

// A box body for every unit, each face in the unit's own coordinates (x rearwards from its datum).
bool GiveBoxBodies(PathHeader *path) {
  DropPathClearanceData(path);
  auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
  if (!data) return false;
  data->Header.Owner = path;
  path->ClearanceData = data;
  const SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  int32_t counter = 0;
  for (int32_t u = 0; u < PathUnitCount(path); ++u) {
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    if (!body) return false;
    body->UnitNo = int16_t(u);
    AddToLList(body, &data->UnitBodies);
    const SpineUnit &unit = units[u];
    const double c = unit.OverallLength / 2 + std::min(unit.OverallMinX, 0.0);
    const double x0 = c - 0.45 * unit.OverallLength, x1 = c + 0.45 * unit.OverallLength;
    const double y0 = -0.45 * unit.OverallWidth, y1 = 0.45 * unit.OverallWidth, z0 = 0.3, z1 = 2.8;
    auto face = [&](int16_t side, sPoint a, sPoint b, sPoint c2, sPoint d) {
      const sPoint corners[4] = {a, b, c2, d};
      return AddBodyFace(path, body, nullptr, &counter, side, corners) == 1;
    };
    for (int32_t k = 0; k < 4; ++k) {
      const double from = x0 + (x1 - x0) * k / 4, to = x0 + (x1 - x0) * (k + 1) / 4;
      if (!face(BODYFACE_Bottom, {from, y0, z0}, {from, y1, z0}, {to, y1, z0}, {to, y0, z0}) ||
          !face(BODYFACE_Top, {from, y0, z1}, {from, y1, z1}, {to, y1, z1}, {to, y0, z1}))
        return false;
    }
    if (!face(BODYFACE_Right, {x0, y0, z0}, {x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}) ||
        !face(BODYFACE_Left, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}))
      return false;
  }
  return true;
}

// The drawbar combination driven points - 1 metres at 1 m steps along a weave, its surface set.
struct Course {
  TestVehicle vehicle = MakeDrawbarCombination();
  PathHeader *path = nullptr;
  int32_t points = 0;
  explicit Course(int target) {
    path = NewBenchPath(vehicle);
    if (!path) return;
    auto *model = static_cast<PathModel *>(path->Models.Head);
    model->StorageInterval = 1000000;
    CalculateModelValues(path, model);
    if (PlacePathStartAtPoint(path, &kOrigin, 0.0) != 1) return;
    const double length = target - 1;
    for (double done = 0.0; done < length - 1e-9; done += kSectionLength) {
      PathSection *s = CreatePathSection(path, nullptr, nullptr);
      s->Command = 2;
      s->RequestedLengthInDU = std::min(kSectionLength, length - done);
      s->RequestedSteeringAngle = 0.03 * std::sin(2.0 * kPi * done / 400.0);
      if (CalculateClassicSectionSteps(path, s, 0) != 1) return;
    }
    points = CountLListElements(&path->Points);
    path->HostData.SurfaceCADObjectID.Valid = 1;
    path->HostData.SurfaceCADObjectID.Payload[0] = 1;
    // The report question after the run is not a cost of the check.
    path->Graphics.Flags |= 1u;
    path->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    for (int32_t u = 0; u < PathUnitCount(path); ++u) {
      SpineUnit &unit = SpineVehicleUnits(path->SpineVehicle)[u];
      unit.DefaultBodyAmountAboveCoupling = unit.DefaultBodyAmountBelowCoupling = 0;
    }
    if (!GiveBoxBodies(path)) points = 0;
  }
  ~Course() { DropPath(&path); }
  int32_t Check(bool pruned) {
    SetClearanceReachPruning(pruned);
    const int32_t result = CheckPathClearance(path, 0);
    SetClearanceReachPruning(true);
    return result;
  }
};

std::map<int, std::unique_ptr<Course>> &Courses() {
  static std::map<int, std::unique_ptr<Course>> courses;
  return courses;
}

std::string CaseName(bool pruned, int points) {
  return std::string(pruned ? "pruned_" : "unpruned_") + std::to_string(points);
}

void RunCheck(benchmark::State &state, Course *course, bool pruned) {
  for (auto _ : state)
    if (course->Check(pruned) != 1) state.SkipWithError("the check failed");
  state.counters["points"] = course->points;
}

// ---- The peer's profiles ----------------------------------------------------------------------------------

using ProfileSet = std::vector<std::vector<std::pair<double, double>>>;

ProfileSet Taken(PathHeader *path) {
  ProfileSet taken;
  for (auto *l = static_cast<PathClearanceGroundLine *>(path->ClearanceData->GroundLines.Head); l; l = NextRecord(l))
    for (const sPLine *profile : {&l->VehicleBottomProfile, &l->VehicleTopProfile}) {
      taken.emplace_back();
      for (const sPLineVertex *v = profile->GetFirstVertex(); v; v = v->Next) taken.back().emplace_back(v->Point.x, v->Point.y);
    }
  return taken;
}

// How many profiles differ (vertex for vertex, within 1e-9 m) between the pruned and the unpruned run;
// -1 when a run failed.
int Differing(Course *course, size_t *compared) {
  if (course->Check(false) != 1) return -1;
  const ProfileSet plain = Taken(course->path);
  if (course->Check(true) != 1) return -1;
  const ProfileSet pruned = Taken(course->path);
  *compared = plain.size();
  if (plain.size() != pruned.size()) return int(std::max(plain.size(), pruned.size()));
  int differing = 0;
  for (size_t k = 0; k < plain.size(); ++k) {
    bool same = plain[k].size() == pruned[k].size();
    for (size_t v = 0; same && v < plain[k].size(); ++v)
      same = std::fabs(plain[k][v].first - pruned[k][v].first) <= 1e-9 && std::fabs(plain[k][v].second - pruned[k][v].second) <= 1e-9;
    differing += same ? 0 : 1;
  }
  return differing;
}

void PrintStatistics() {
  const ClearanceStatistics s = GetClearanceStatistics();
  std::printf("statistics of a pruned run, 1,000 points: path points %lld, AB lines %lld, bodies %lld, bottom faces %lld, "
              "top faces %lld, bottom-face tests %lld (worst case %lld), hits %lld\n",
              (long long)s.PathPoints, (long long)s.ABLines, (long long)s.Bodies, (long long)s.BottomFaces,
              (long long)s.TopFaces, (long long)s.BottomFaceTests, (long long)(s.BottomFaces * s.ABLines * s.PathPoints),
              (long long)s.BottomFaceHits);
}

// Where a pruned run of each course spends its time, stage by stage: the lowest of five rounds over the
// courses in the order the benchmark runs them (a guide to the hot spots on a busy machine, not a figure).
void PrintStages() {
  static const char *const kStages[CSTAGE_Count] = {"drop",     "create",  "bodies", "lines",    "ground",   "profiles",
                                                    "elevations", "slices", "edges",  "grounding", "contours"};
  std::printf("ms per stage of a pruned run (lowest of 5):");
  for (const char *name : kStages) std::printf(" %s", name);
  std::printf("\n");
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  const double ms = frequency.QuadPart > 0 ? 1e3 / double(frequency.QuadPart) : 0.0;
  std::map<int, std::vector<double>> lowest;
  for (int round = 0; round <= 5; ++round)
    for (int points : kPoints) {
      if (Courses()[points]->Check(true) != 1 || round == 0) continue;
      const ClearanceStatistics s = GetClearanceStatistics();
      std::vector<double> &l = lowest.try_emplace(points, CSTAGE_Count, 1e300).first->second;
      for (int32_t k = 0; k < CSTAGE_Count; ++k) l[k] = std::min(l[k], ms * uint32_t(s.StageTicks[k]));
    }
  for (const auto &[points, l] : lowest) {
    std::printf("  %4d points:", points);
    for (double t : l) std::printf(" %.2f", t);
    std::printf("\n");
  }
  // The peer differs from the pruned run in the slices alone.
  if (Courses()[1000]->Check(false) == 1) {
    const ClearanceStatistics s = GetClearanceStatistics();
    std::printf("  unpruned, 1000 points, one run:");
    for (int32_t ticks : s.StageTicks) std::printf(" %.2f", ms * uint32_t(ticks));
    std::printf("\n");
  }
}

void PrintSummary(const CollectingReporter &reporter, int rounds) {
  std::printf("\nMedians over %d counted round(s), lowest-highest in brackets\n", rounds);
  std::printf("%-22s %24s %26s\n", "case", "ms per run", "us per point");
  for (bool pruned : {true, false})
    for (int points : kPoints) {
      const std::string name = CaseName(pruned, points);
      if (!reporter.rounds.count(name)) continue;
      const int n = Courses()[points]->points;
      const Spread run = reporter.OverRounds({name}, [](const std::vector<double> &s) { return s[0]; }).Scaled(1e3);
      const Spread point = run.Scaled(1e3 / n);
      std::printf("%-22s %24s %26s\n", name.c_str(), MedianAndRange(run, 1).c_str(), MedianAndRange(point, 2).c_str());
    }
  const Spread speedup = reporter.OverRounds({CaseName(false, 1000), CaseName(true, 1000)},
                                             [](const std::vector<double> &s) { return s[1] > 0 ? s[0] / s[1] : 0.0; });
  std::printf("unpruned / pruned at 1,000 points: %s (target at least 10)\n", MedianAndRange(speedup, 1).c_str());
  for (int points : {250, 500}) {
    const double k = double(Courses()[1000]->points) / Courses()[points]->points;
    const Spread perPoint = reporter.OverRounds({CaseName(true, points), CaseName(true, 1000)},
                                                [k](const std::vector<double> &s) { return s[1] > 0 ? s[0] * k / s[1] : 0.0; });
    std::printf("pruned time per point at %d / at 1,000 points: %s (target 0.9 to 1.1)\n", points, MedianAndRange(perPoint, 3).c_str());
  }
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  const int rounds = TakeRoundsArgument(&argc, argv, kRounds);
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  InitialiseDBModule(64, 1802, -70792, block.get());
  GVSlot(block.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);
  GVSlot(block.get(), SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&AtPline);
  GVSlot(block.get(), SLOT_GetElevationProfileFromSurface) = reinterpret_cast<void *>(&Profile);
  GVSlot(block.get(), SLOT_GetElevationProfilesFromSurface) = reinterpret_cast<void *>(&Profiles);
  block->HostCapabilityBits = 1;
  for (int points : kPoints) {
    auto course = std::make_unique<Course>(points);
    if (course->points < 2) {
      std::fprintf(stderr, "the %d-point course could not be driven\n", points);
      return 1;
    }
    Courses()[points] = std::move(course);
  }
  size_t compared = 0;
  const int differing = Differing(Courses()[1000].get(), &compared);
  std::printf("course points: %d, %d, %d\n", Courses()[250]->points, Courses()[500]->points, Courses()[1000]->points);
  if (differing < 0) {
    std::fprintf(stderr, "a check of the 1,000-point course failed\n");
    return 1;
  }
  std::printf("profiles with and without the reach pruning: %s (%d of %zu differ)\n", differing == 0 ? "same" : "DIFFERENT",
              differing, compared);
  PrintStatistics();
  PrintStages();
  // Every round runs the pruned cases, then the peer; round 0 is the warm-up.
  for (int round = 0; round <= rounds; ++round)
    for (bool pruned : {true, false})
      for (int points : kPoints) {
        if (!pruned && points != 1000) continue;
        benchmark::RegisterBenchmark(CaseName(pruned, points).c_str(), RunCheck, Courses()[points].get(), pruned)
            ->ArgName("round")
            ->Arg(round)
            ->Iterations(pruned ? 3 : 1)
            ->Unit(benchmark::kMillisecond);
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter, rounds);
  Courses().clear();
  ReleasePathPointPools();
  ShutDownDatabase();
  gGlobals = nullptr;
  benchmark::Shutdown();
  return differing == 0 ? 0 : 1;
}
