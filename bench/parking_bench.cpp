/*
** Parking row layout: RecalcParkingRow of a straight row of 170 bays on its own, and of the same row in a
** drawing of 200 such rows, where every layout also counts the numbered bays of the whole drawing for the
** status line (as it does on every drag sample). The peer is the row alone: after the table the program
** prints the best CPU time of each case and their ratio.
**
** Then the scaling of long rows: layout (RecalcParkingRow) and drawing (DrawParkingRow into a context
** that only counts its primitives) of rows of 1,000, 10,000 and 100,000 bays (both sides) on three kerbs:
** straight (segments of 1 km meeting at 2-degree corners), tangent (1 km straights joined by tangent arcs
** of 500 m radius) and curved (arcs of 1 km radius turning 0.5 rad each way in turn). Each figure is the
** best wall time of many runs (200 at 1,000 bays, 20 at 10,000, 5 at 100,000), per bay; then the time per
** bay at 100,000 bays over that at 1,000. Last, a 2 km straight kerb in one segment and cut into 512
** collinear segments, laid out (best of 50).
*/
#include "bench/BenchReporter.h"

#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_UNITS.h"
#include "inc/GlobalVariables.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 200;
constexpr int kBays = 170;
void *const kDrawing = reinterpret_cast<void *>(uintptr_t(0x1000));

int32_t NotErased(void *, int32_t) { return 0; }
void *CurrentDatabase() { return kDrawing; }

struct Drawing {
  std::unique_ptr<GlobalVariables> Block;
  DrawingSettings *Settings = nullptr;
  ParkingLayoutStandard *Standard = nullptr;
  std::vector<ParkingRowDetails *> Rows;
};

// A metre drawing's row of kBays bays on side 0, 1 m to spare, kRows metres apart.
ParkingRowDetails *NewRow(Drawing &d, int index) {
  ParkingRowDetails *row = nullptr;
  if (CreateParkingRow(0, kDrawing, &row) != 1) return nullptr;
  SetParkingRowStandardDefaults(row, d.Standard);
  row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
  row->Sides[1].Enabled = 0;
  for (double x : {0.0, kBays * 2.4 + 1}) {
    ParkingVertexDetails *v = CreateParkingVertexDetails(row);
    v->Point = {x, index * 20.0, 0};
    v->IslandDataFlags = 0;
  }
  return row;
}

std::unique_ptr<Drawing> MakeDrawing(int rows) {
  auto d = std::make_unique<Drawing>();
  d->Block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(d->Block.get()), 0, sizeof(GlobalVariables));
  gGlobals = d->Block.get();
  GVSlot(gGlobals, SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&NotErased);
  GVSlot(gGlobals, SLOT_GetCurrentCADDwgDatabasePtr) = reinterpret_cast<void *>(&CurrentDatabase);
  CreateUnitsList();
  CreateDefaultLineTypes();
  d->Settings = AllocateDrawingSettings(kDrawing, 0);
  d->Standard = NewParkingLayoutStandard(d->Settings->ParkingStandardPool, nullptr, d->Settings, nullptr);
  for (int i = 0; i < rows; ++i) {
    d->Rows.push_back(NewRow(*d, i));
    RecalcParkingRow(d->Rows.back());
  }
  return d;
}

void Recalc(benchmark::State &state, int rows) {
  std::unique_ptr<Drawing> d = MakeDrawing(rows);
  ParkingRowDetails *row = d->Rows.front();
  for (auto _ : state) benchmark::DoNotOptimize(RecalcParkingRow(row));
  if (CountLListElements(&row->Bays) != kBays) state.SkipWithError("the row did not lay 170 bays");
  // The drawing is left to the process's end: its rows and settings are freed with it.
}

void RowAlone(benchmark::State &state) { Recalc(state, 1); }
void RowIn200RowDrawing(benchmark::State &state) { Recalc(state, kRows); }

BENCHMARK(RowAlone)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(RowIn200RowDrawing)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// ---- Scaling of long rows ----------------------------------------------------------------------------

int32_t CountPrimitive(DoFuncData *context) {
  ++*static_cast<int64_t *>(context->CallbackData);
  context->Kind = 0;
  return 1;
}

enum class KerbKind { Straight, Tangent, Curved };
const char *KerbName(KerbKind k) { return k == KerbKind::Straight ? "straight" : k == KerbKind::Tangent ? "tangent" : "curved"; }

// A row of about `bays` bays (both sides) on a kerb of the kind.
ParkingRowDetails *LongRow(Drawing &d, KerbKind kind, int bays) {
  ParkingRowDetails *row = nullptr;
  if (CreateParkingRow(0, kDrawing, &row) != 1) return nullptr;
  SetParkingRowStandardDefaults(row, d.Standard);
  row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
  row->HostData.DrivingConvention = 1;
  const double length = bays / 2 * 2.4 + 1;
  double x = 0, y = 0, heading = 0, laid = 0;
  auto add = [&](double bulge) {
    ParkingVertexDetails *v = CreateParkingVertexDetails(row);
    v->Point = {x, y, 0};
    v->Bulge = bulge;
    v->IslandDataFlags = 0;
  };
  for (int i = 0; laid < length; ++i) {
    if (kind == KerbKind::Curved || (kind == KerbKind::Tangent && i % 2 == 1)) {
      const double radius = kind == KerbKind::Curved ? 1000 : 500, turn = (i / (kind == KerbKind::Curved ? 1 : 2)) % 2 ? -0.5 : 0.5;
      const double sweep = std::min(std::fabs(turn), (length - laid) / radius) * (turn > 0 ? 1 : -1);
      add(std::tan(sweep / 4));
      const double cx = x - radius * std::sin(heading) * (sweep > 0 ? 1 : -1);
      const double cy = y + radius * std::cos(heading) * (sweep > 0 ? 1 : -1);
      const double a = std::atan2(y - cy, x - cx) + sweep;
      x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
      heading += sweep;
      laid += radius * std::fabs(sweep);
    } else {
      if (kind == KerbKind::Straight && i > 0) heading += (i % 2 ? 2 : -2) * 3.141592653589793 / 180;
      const double step = std::min(1000.0, length - laid);
      add(0);
      x += step * std::cos(heading), y += step * std::sin(heading);
      laid += step;
    }
  }
  add(0);
  return row;
}

// The best of `runs` wall times: on a shared machine the least disturbed run.
double BestSeconds(const std::function<void()> &run, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void PrintScaling() {
  std::unique_ptr<Drawing> d = MakeDrawing(0);
  std::printf("\nLong rows, time per bay (best of many runs):\n");
  std::printf("  %-9s %8s %14s %14s\n", "kerb", "bays", "layout us/bay", "draw us/bay");
  for (KerbKind kind : {KerbKind::Straight, KerbKind::Tangent, KerbKind::Curved}) {
    double first[2] = {0, 0}, last[2] = {0, 0};
    for (int bays : {1000, 10000, 100000}) {
      ParkingRowDetails *row = LongRow(*d, kind, bays);
      if (!row) return;
      // As many runs for each size as 100,000 bays' worth, at least five.
      const int runs = std::max(5, 200000 / bays);
      const double layout = BestSeconds([&] { RecalcParkingRow(row); }, runs);
      int64_t primitives = 0;
      const double draw = BestSeconds([&] {
        auto context = std::make_unique<DoFuncData>();
        context->Callback = CountPrimitive;
        context->CallbackData = &primitives;
        DrawParkingRow(row, context.get());
      }, runs);
      const double n = double(CountLListElements(&row->Bays));
      const double perBay[2] = {layout / n * 1e6, draw / n * 1e6};
      if (bays == 1000) first[0] = perBay[0], first[1] = perBay[1];
      last[0] = perBay[0], last[1] = perBay[1];
      std::printf("  %-9s %8.0f %14.3f %14.3f\n", KerbName(kind), n, perBay[0], perBay[1]);
      DropParkingRow(&row);
    }
    std::printf("  %-9s 100,000 over 1,000 bays: layout %.2f x, drawing %.2f x\n", KerbName(kind), last[0] / first[0],
                last[1] / first[1]);
  }
  // 2 km of straight kerb in one segment and in 512.
  double times[2] = {0, 0};
  int32_t counts[2] = {0, 0};
  for (int cut : {0, 1}) {
    ParkingRowDetails *row = nullptr;
    if (CreateParkingRow(0, kDrawing, &row) != 1) return;
    SetParkingRowStandardDefaults(row, d->Standard);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    const int segments = cut ? 512 : 1;
    for (int i = 0; i <= segments; ++i) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = {2000.0 * i / segments, 0, 0};
      v->IslandDataFlags = 0;
    }
    times[cut] = BestSeconds([&] { RecalcParkingRow(row); }, 50);
    counts[cut] = CountLListElements(&row->Bays);
    DropParkingRow(&row);
  }
  std::printf("2 km straight kerb: 1 segment %d bays %.2f ms, 512 segments %d bays %.2f ms (%.2f x)\n", int(counts[0]),
              times[0] * 1e3, int(counts[1]), times[1] * 1e3, times[1] / times[0]);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double alone = reporter.Best("RowAlone"), drawing = reporter.Best("RowIn200RowDrawing");
  if (alone > 0 && drawing > 0)
    std::printf("\nRecalcParkingRow of a %d-bay row: alone %.1f us, in a drawing of %d rows %.1f us (%.2f x)\n",
                kBays, alone * 1e6, kRows, drawing * 1e6, drawing / alone);
  PrintScaling();
  benchmark::Shutdown();
  return 0;
}
