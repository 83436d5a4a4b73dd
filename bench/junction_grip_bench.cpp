/*
** One mouse move of a roundabout grip drag, as the host does it: a drag copy of the roundabout (the deep
** copy the junction kind's clone handler makes), the grip moved on the copy (MoveJunctionGrip: the drag
** handler, and the recalculation when the handler asks for one) and the copy's grips defined again
** (DefineJunctionGrips), the copy dropped; beside the drag copy alone in the same run.
**
** Fixtures: roundabouts of 4 and 8 straight radial arms (inscribed radius 17.5 m), arms 100 m long,
** database units at factor 1 (1 m = 1e6), centred far from the origin (at 1e9), calculated once before
** the timing. Grip families: centre (the island radius, grip 1/2), arm (the blend point of the first
** arm, grip 112), crossfall (grip 10, which recalculates nothing of the arms' stages already current),
** table (the junction's display table, grip 310, never recalculated). Each mouse move drags the grip a
** little further than the last. After the Google Benchmark table the program prints per case the best
** CPU time of a move and of the copy alone, and whether the move stays within 1/60 s (a screen refresh).
*/
#include "HOST/VRX/OE_Dimensions.h"
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_gengrip.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Grips.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMetre = 1e6;
constexpr double kBase = 1e9;

struct Family {
  const char *name;
  uint32_t grip, sub;
  double distance;  // metres of the drag point from the centre
  double bearing;
};
const Family kFamilies[] = {{"centre", 1, 2, 8.0, 0.4}, {"arm", 112, 0, 60.0, 0.05},
                            {"crossfall", 10, 0, 6.0, 1.0}, {"table", 310, 0, 40.0, 2.0}};

JunctionRoundabout *NewRoundabout(int arms) {
  auto *r = static_cast<JunctionRoundabout *>(
      ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
  r->Type = JUNCTION_Roundabout;
  r->HostData.DBUnitToDwgDistanceFactor = 1.0;
  r->HostData.DrivingConvention = kDriveRightHand;
  r->Location = sPoint{kBase, kBase, 0.0};
  r->CentreIslandDiameter = 20.0 * kMetre;
  r->ApronWidth = 2.0 * kMetre;
  r->InsideLaneOffset = 0.5 * kMetre;
  r->CirculatoryLanes = 1;
  r->CirculatoryLaneWidths[0] = 5.0 * kMetre;
  r->CurbOffset = 0.5 * kMetre;
  const double R = r->InscribedCircleRadius();
  for (int i = 0; i < arms; ++i) {
    const double b = 2.0 * kPi * i / arms;
    auto *arm = static_cast<JunctionArm *>(ALLOCATE_RECORD(STRUCTID_JunctionArm, int32_t(sizeof(JunctionArm))));
    arm->Header.Owner = r;
    arm->ArmIndex = i + 1;
    arm->CurbWidth = 300.0;
    arm->EntryLanes = arm->ExitLanes = arm->RoadApproachLanes = arm->RoadExitLanes = 1;
    arm->EntryLaneWidth = arm->ExitLaneWidth = arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = 3.5 * kMetre;
    arm->RoadCentreGapWidth = 1.0 * kMetre;
    arm->EntryIslandRadius = 30.0 * kMetre;
    arm->ExitIslandRadius = 40.0 * kMetre;
    arm->EntryLineRadius = 20.0 * kMetre;
    arm->ExitLineRadius = 30.0 * kMetre;
    arm->EntryExitRadius = 15.0 * kMetre;
    arm->Flags |= ARM_BlendPointPlaced;
    auto along = [&](double d) { return sPoint{r->Location.x + d * std::cos(b), r->Location.y + d * std::sin(b), 0.0}; };
    const sPoint far = along(R + 100.0 * kMetre), in = along(R - 10.0 * kMetre);
    arm->Alignment.Add(&far, 0.0, 0, 0, nullptr);
    arm->Alignment.Add(&in, 0.0, 0, 0, nullptr);
    arm->BlendPoint = along(R + 40.0 * kMetre);
    arm->BlendPointAngle = std::fmod(b + kPi, 2.0 * kPi);
    AddToLList(arm, &r->JunctionArms);
  }
  r->BaseArmIndex = 1;
  r->HUDData.Display.Anchors[0].Active = 1;
  return r;
}

// The drag copy the clone handler makes: a deep copy marked as dragged.
Junction *DragCopy(Junction *from) {
  auto *copy = static_cast<Junction *>(
      ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
  copy->Type = from->Type;
  void *const plain = reinterpret_cast<void *>(1);
  if (CloneJunction(copy, from, plain, plain, 0) != 1) {
    DropJunction(&copy);
    return nullptr;
  }
  copy->HostData.EditedInDrag = copy->HostData.Preview = 1;
  return copy;
}

void RunMove(benchmark::State &state, int arms, Family family) {
  JunctionRoundabout *r = NewRoundabout(arms);
  if (RecalculateJunction(r, 0) != 1) state.SkipWithError("the fixture does not calculate");
  DwgEntityGrip grip{};
  grip.GripType = family.grip;
  grip.GripIndex = family.sub;
  DwgEntityGripList grips{};
  int32_t step = 0, defined = 0;
  for (auto _ : state) {
    Junction *copy = DragCopy(r);
    if (!copy) {
      state.SkipWithError("no drag copy");
      break;
    }
    const double d = (family.distance + 0.01 * (step++ % 100)) * kMetre;
    const sPoint to{r->Location.x + d * std::cos(family.bearing), r->Location.y + d * std::sin(family.bearing), 0.0};
    benchmark::DoNotOptimize(MoveJunctionGrip(copy, &grip, &to));
    ReleaseDwgEntityGripList(&grips);
    DefineJunctionGrips(copy, &grips);
    defined = 0;
    for (void *g = grips.Grips.Head; g; g = RecordHeader(g)->Next) ++defined;
    DropJunction(&copy);
  }
  state.counters["grips"] = defined;
  ReleaseDwgEntityGripList(&grips);
  Junction *j = r;
  DropJunction(&j);
}

void RunCopy(benchmark::State &state, int arms) {
  JunctionRoundabout *r = NewRoundabout(arms);
  if (RecalculateJunction(r, 0) != 1) state.SkipWithError("the fixture does not calculate");
  for (auto _ : state) {
    Junction *copy = DragCopy(r);
    benchmark::DoNotOptimize(copy);
    DropJunction(&copy);
  }
  Junction *j = r;
  DropJunction(&j);
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  gGlobals->HostKind = 2;
  GVSlot(gGlobals, SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
  GVSlot(gGlobals, SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
  GVSlot(gGlobals, SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
  GVSlot(gGlobals, SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);

  for (int arms : {4, 8}) {
    const std::string n = std::to_string(arms);
    benchmark::RegisterBenchmark(("copy/" + n).c_str(), RunCopy, arms)->Unit(benchmark::kMillisecond)->Repetitions(3);
    for (const Family &f : kFamilies)
      benchmark::RegisterBenchmark(("move/" + n + "/" + f.name).c_str(), RunMove, arms, f)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(3);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nBest CPU time of the runs (ms per mouse move; the drag copy alone beside it):\n");
  std::printf("%-6s %-10s %10s %10s %7s %s\n", "arms", "family", "move", "copy", "grips", "within 1/60 s");
  for (int arms : {4, 8}) {
    const std::string n = std::to_string(arms);
    const double copy = reporter.Best("copy/" + n);
    for (const Family &f : kFamilies) {
      const std::string name = "move/" + n + "/" + f.name;
      const double move = reporter.Best(name);
      if (move <= 0 || copy <= 0) continue;
      std::printf("%-6d %-10s %10.3f %10.3f %7.0f %s\n", arms, f.name, move * 1e3, copy * 1e3,
                  reporter.Counter(name, "grips"), move < 1.0 / 60.0 ? "yes" : "NO");
    }
  }
  gGlobals = nullptr;
  benchmark::Shutdown();
  return 0;
}
