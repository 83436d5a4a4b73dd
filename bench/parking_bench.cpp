/*
** Parking row layout: RecalcParkingRow of a straight row of 170 bays on its own, and of the same row in a
** drawing of 200 such rows, where every layout also counts the numbered bays of the whole drawing for the
** status line (as it does on every drag sample). The peer is the row alone: after the table the program
** prints the best CPU time of each case and their ratio.
*/
#include "bench/BenchReporter.h"

#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_UNITS.h"
#include "inc/GlobalVariables.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <cstdio>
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

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double alone = reporter.Best("RowAlone"), drawing = reporter.Best("RowIn200RowDrawing");
  if (alone > 0 && drawing > 0)
    std::printf("\nRecalcParkingRow of a %d-bay row: alone %.1f us, in a drawing of %d rows %.1f us (%.2f x)\n",
                kBays, alone * 1e6, kRows, drawing * 1e6, drawing / alone);
  benchmark::Shutdown();
  return 0;
}
