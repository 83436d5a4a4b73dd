/*
** The roundabout recalculation (RecalculateRoundabout: the geometry pipeline with its kerbs, joins, yield
** lines, fastest paths, capacity-model values and road-surface construction lines) against a GEOS peer
** (its C API, the libgeos-dev package) that does the floor of the kerb stage: the same offset curves of
** every arm's adjusted alignment (the offside and nearside edges of the entry and of the exit) intersected
** with the same circles (the inscribed circle and the circle of the kerb centres), in one run.
**
** Fixtures: roundabouts of 4, 8 and 12 straight radial arms, a 20 m island for 4 and 8 arms (inscribed
** circle 35 m across) and an 80 m island for 12 (95 m across), arms 200 m long with their blend points 140 m
** out (beyond the fastest paths' starts 50 m out, so that every movement's path is built), the fastest path
** of every entry with its entry path radius, no levels set, database units at factor 1 (1 m = 1e6), centred
** far from the origin (at 1e9). The junction holds 32 fastest paths: all 12 movements of 4 arms are fitted,
** and of the 56 and 132 movements of 8 and 12 arms the first 32 in the arm table's order, the rest left over
** with the warning that says so; every movement fitted is stored. Twelve arms on a 60 m island (75 m across) leave each
** entry a mouth of about 5 m between its splitter island's end and the corner where its kerb meets the
** neighbouring exit's, with that corner reaching across the inner constraint line's straight run from the
** splitter island's end to the island: all but the 12 movements to the next arm were refused there, though
** a path 1.5 m off every kerb and the island runs round that corner (the lines cross, not the corridor). An
** 8-arm roundabout on the 12-arm island (8wide, full pass with and without fastest paths) compares the
** fastest paths' cost per movement of 8 and 12 arms on movements of the same size. Passes:
**   full       every arm's calculation bits cleared and the geometry marked stale (a pass after an edit);
**   nosurface  the same with the road-surface lines left out (flags 0x202);
**   drag       the full pass with the junction's drag-state byte set, as during a grip drag (no surface
**              lines, no capacity-model values).
** The full and drag passes run again with the fastest paths switched off (/nofastest, flags 0x9), and the
** program prints the fastest paths stored and the movements fitted, each pass with them against the same
** pass without them, and the fastest paths' cost per movement fitted at 8 arms, and at 8 and 12 arms on the
** same island; it fails its run when a pass timed with fastest paths stored none.
** The peer's alignments are the engine's own adjusted alignments of the same fixture, built before the
** timing. After the Google Benchmark table the program prints per case the best CPU time of each, their
** ratio, the surface lines' share of a full pass, whether every 8-arm pass stays below 50 ms and whether
** the 8-arm drag pass stays below 1/30 s.
*/
#include "HOST/VRX/OE_Dimensions.h"
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "db/DB_WarningSymbols.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_FastestPath.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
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

// A full pass, the same without the road-surface lines (flags 0x202), or a pass during a drag; each with
// the fastest paths or with them switched off (flags 0x9: dropped instead of computed, as the pipeline's
// own switch has it, which leaves out the entry path radius as well).
enum class Pass { Full, NoSurface, Drag };
struct Case {
  int arms;
  Pass pass;
  bool fastest = true;
  bool wide = false;  // on the 12-arm roundabout's island whatever the arms
};
std::string CaseName(const Case &c) {
  return std::to_string(c.arms) + (c.wide ? "wide" : "") +
         (c.pass == Pass::Drag ? "/drag" : c.pass == Pass::Full ? "/full" : "/nosurface") + (c.fastest ? "" : "/nofastest");
}

// The central island's diameter: 20 m for 4 and 8 arms, 80 m for 12 (and for the wide 8-arm case).
double IslandDiameter(int arms, bool wide) { return arms > 8 || wide ? 80.0 : 20.0; }
// The inscribed circle's diameter: the island with the apron (2 m), the lane's inside offset (0.5 m) and
// the circulatory lane (5 m) either side.
double InscribedDiameter(int arms, bool wide) { return IslandDiameter(arms, wide) + 2.0 * (2.0 + 0.5 + 5.0); }

// A roundabout of n radial arms; the ordered table built by the pipeline itself.
JunctionRoundabout *NewRoundabout(int arms, bool wide) {
  auto *r = static_cast<JunctionRoundabout *>(
      ALLOCATE_RECORD(STRUCTID_JunctionRoundabout, int32_t(sizeof(JunctionRoundabout))));
  r->Type = JUNCTION_Roundabout;
  r->HostData.DBUnitToDwgDistanceFactor = 1.0;
  r->HostData.DrivingConvention = kDriveRightHand;
  r->Location = sPoint{kBase, kBase, 0.0};
  r->CentreIslandDiameter = IslandDiameter(arms, wide) * kMetre;
  r->ApronWidth = 2.0 * kMetre;
  r->InsideLaneOffset = 0.5 * kMetre;
  r->CirculatoryLanes = 1;
  r->CirculatoryLaneWidths[0] = 5.0 * kMetre;
  r->CurbOffset = 0.5 * kMetre;
  // The fastest paths of every entry, 50 m out and kept 1.5 m off the kerbs and the island, with the
  // entry path radius measured, as a designer's roundabout has them.
  JunctionVehiclePathSettings &paths = r->VehiclePathSettings;
  paths.StartDistanceFromIntersect = paths.EndDistanceFromIntersect = 50.0 * kMetre;
  paths.StartOffset = paths.EndOffset = paths.EntryOffset = paths.ExitOffset = paths.IslandOffset = 1.5 * kMetre;
  paths.RadiusCalculationLength = 20.0 * kMetre;
  r->HUDData.Flags2 |= 0x30;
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
    const sPoint far = along(R + 200.0 * kMetre), in = along(R - 10.0 * kMetre);
    arm->Alignment.Add(&far, 0.0, 0, 0, nullptr);
    arm->Alignment.Add(&in, 0.0, 0, 0, nullptr);
    arm->BlendPoint = along(R + 140.0 * kMetre);
    arm->BlendPointAngle = std::fmod(b + kPi, 2.0 * kPi);
    AddToLList(arm, &r->JunctionArms);
  }
  r->BaseArmIndex = 1;
  return r;
}

// One pass of the pipeline as after an edit (full, with or without the surface lines) or during a drag.
int32_t RunPass(JunctionRoundabout *r, const Case &c) {
  r->CalculationState &= ~kCalcGeometryCurrent;
  r->HostData.EditedInDrag = c.pass == Pass::Drag ? 1 : 0;
  for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) a->CalculationFlags = 0;
  return RecalculateRoundabout(r, (c.pass == Pass::NoSurface ? 0x202 : 0) | (c.fastest ? 0 : 0x9));
}

// The fastest paths stored, and the movements fitted (stored, or refused for leaving their corridor).
void CountFastestPaths(Junction *j, int32_t *stored, int32_t *fitted) {
  *stored = 0;
  for (const JunctionFastestLine &line : j->FastestLine) *stored += line.Path.GetFirstVertex() ? 1 : 0;
  *fitted = *stored;
  for (auto *w = static_cast<WarningSymbol *>(j->HostData.WarningSymbols.Head); w; w = NextRecord(w))
    *fitted += w->TestID == kWarningFastestLineOutside ? 1 : 0;
}

void RunEngine(benchmark::State &state, Case c) {
  JunctionRoundabout *r = NewRoundabout(c.arms, c.wide);
  if (RunPass(r, c) != 1) state.SkipWithError("the fixture does not calculate");
  for (auto _ : state) benchmark::DoNotOptimize(RunPass(r, c));
  int32_t kerbs = 0;
  for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a))
    kerbs += (a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex() ? 1 : 0) +
             (a->CalculatedExit.OuterDefinitionLine.GetFirstVertex() ? 1 : 0);
  state.counters["kerbs"] = kerbs;
  int32_t stored = 0, fitted = 0;
  CountFastestPaths(r, &stored, &fitted);
  state.counters["fastest"] = stored;
  state.counters["fitted"] = fitted;
  Junction *j = r;
  DropJunction(&j);
}

void GeosMessage(const char *, void *) {}

void RunPeer(benchmark::State &state, Case c) {
  // The engine's adjusted alignments of the same fixture, and the radii of the same circles.
  JunctionRoundabout *r = NewRoundabout(c.arms, c.wide);
  RunPass(r, c);
  struct ArmData {
    std::vector<sPoint> alignment;
    double gap, width, entryLine, exitLine;
  };
  std::vector<ArmData> arms;
  for (auto *a = static_cast<JunctionArm *>(r->JunctionArms.Head); a; a = NextRecord(a)) {
    ArmData d{{}, a->RoadCentreGapWidth / 2.0, a->EntryLaneWidth, a->EntryLineRadius, a->ExitLineRadius};
    for (const sPLineVertex *v = a->AdjustedAlignment.GetFirstVertex(); v; v = v->Next) d.alignment.push_back(v->Point);
    arms.push_back(d);
  }
  const sPoint C = r->Location;
  const double R = r->InscribedCircleRadius();
  Junction *j = r;
  DropJunction(&j);

  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSContext_setErrorMessageHandler_r(geos, GeosMessage, nullptr);
  auto circle = [&](double radius) {
    GEOSGeometry *centre = GEOSGeom_createPointFromXY_r(geos, C.x, C.y);
    // Quadrant segments giving chords about as long as the engine's 300 mm arc steps.
    const int quadrant = std::max(8, int(radius * kPi / 2.0 / (0.3 * kMetre)));
    GEOSGeometry *disc = GEOSBuffer_r(geos, centre, radius, quadrant);
    GEOSGeometry *ring = GEOSBoundary_r(geos, disc);
    GEOSGeom_destroy_r(geos, centre);
    GEOSGeom_destroy_r(geos, disc);
    return ring;
  };
  int32_t crossings = 0;
  for (auto _ : state) {
    crossings = 0;
    GEOSGeometry *inscribed = circle(R);
    for (const ArmData &a : arms) {
      GEOSCoordSequence *sequence = GEOSCoordSeq_create_r(geos, unsigned(a.alignment.size()), 2);
      for (size_t i = 0; i < a.alignment.size(); ++i)
        GEOSCoordSeq_setXY_r(geos, sequence, unsigned(i), a.alignment[i].x, a.alignment[i].y);
      GEOSGeometry *line = GEOSGeom_createLineString_r(geos, sequence);
      // Entry (right of travel: negative in GEOS) and exit (left), offside and nearside edges.
      for (const double side : {-1.0, 1.0}) {
        GEOSGeometry *kerbCentres = circle(R + (side < 0 ? a.entryLine : a.exitLine));
        for (const double offset : {a.gap, a.gap + a.width}) {
          GEOSGeometry *edge = GEOSOffsetCurve_r(geos, line, side * offset, 8, GEOSBUF_JOIN_ROUND, 5.0);
          if (!edge) continue;
          for (GEOSGeometry *ring : {inscribed, kerbCentres}) {
            GEOSGeometry *x = GEOSIntersection_r(geos, edge, ring);
            if (x) {
              crossings += GEOSGetNumGeometries_r(geos, x);
              GEOSGeom_destroy_r(geos, x);
            }
          }
          GEOSGeom_destroy_r(geos, edge);
        }
        GEOSGeom_destroy_r(geos, kerbCentres);
      }
      GEOSGeom_destroy_r(geos, line);
    }
    GEOSGeom_destroy_r(geos, inscribed);
    benchmark::DoNotOptimize(crossings);
  }
  state.counters["crossings"] = crossings;
  GEOS_finish_r(geos);
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  auto block = std::make_unique<GlobalVariables>();
  std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
  gGlobals = block.get();
  GVSlot(gGlobals, SLOT_SetDimension) = reinterpret_cast<void *>(&_impSetDimension);
  GVSlot(gGlobals, SLOT_ClearDimension) = reinterpret_cast<void *>(&_impClearDimension);
  GVSlot(gGlobals, SLOT_SetDimensionArray) = reinterpret_cast<void *>(&_impSetDimensionArray);
  GVSlot(gGlobals, SLOT_ClearDimensionArray) = reinterpret_cast<void *>(&_impClearDimensionArray);

  std::vector<Case> cases;
  for (int arms : {4, 8, 12})
    for (Pass pass : {Pass::Full, Pass::NoSurface, Pass::Drag})
      for (bool fastest : {true, false})
        if (fastest || pass != Pass::NoSurface) cases.push_back({arms, pass, fastest});
  // The 8-arm full pass again on the 12-arm roundabout's island: the fastest paths' cost per movement of
  // 8 and 12 arms compared on movements of the same size.
  for (bool fastest : {true, false}) cases.push_back({8, Pass::Full, fastest, true});
  for (const Case &c : cases) {
    benchmark::RegisterBenchmark(("engine/" + CaseName(c)).c_str(), RunEngine, c)->Unit(benchmark::kMillisecond)->Repetitions(5);
    // The peer's floor is the same for every pass of a fixture.
    if (c.pass == Pass::Full && c.fastest && !c.wide)
      benchmark::RegisterBenchmark(("geos/" + CaseName(c)).c_str(), RunPeer, c)->Unit(benchmark::kMillisecond)->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nBest CPU time of the runs per case (ms per pass; ratio = engine / GEOS kerb floor):\n");
  std::printf("%-23s %10s %10s %8s %7s %8s %7s\n", "case", "engine", "geos", "ratio", "kerbs", "fastest", "fitted");
  bool failed = false;
  for (const Case &c : cases) {
    const std::string name = CaseName(c), peer = std::to_string(c.arms) + "/full";
    const double e = reporter.Best("engine/" + name), g = reporter.Best("geos/" + peer);
    if (e <= 0) continue;
    const double stored = reporter.Counter("engine/" + name, "fastest"), fitted = reporter.Counter("engine/" + name, "fitted");
    // A pass that times fastest paths must have built some: else it measures the pass without them.
    if (c.fastest && !(stored > 0)) failed = true;
    char ratio[32] = "-", geos[32] = "-";
    if (g > 0) std::snprintf(geos, sizeof geos, "%.3f", g * 1e3), std::snprintf(ratio, sizeof ratio, "%.2f", e / g);
    std::printf("%-23s %10.3f %10s %8s %7.0f %8.0f %7.0f\n", name.c_str(), e * 1e3, geos, ratio,
                reporter.Counter("engine/" + name, "kerbs"), stored, fitted);
  }
  std::printf("\nThe road-surface lines' share of a full pass (full - nosurface) / full:\n");
  for (int arms : {4, 8, 12}) {
    const std::string n = std::to_string(arms);
    const double full = reporter.Best("engine/" + n + "/full"), bare = reporter.Best("engine/" + n + "/nosurface");
    if (full > 0 && bare > 0) std::printf("  %2d arms: %.0f %%\n", arms, 100.0 * (full - bare) / full);
  }
  std::printf("\nFastest paths on against off (same roundabout, same run):\n");
  for (int arms : {4, 8, 12})
    for (const char *pass : {"full", "drag"}) {
      const std::string n = std::to_string(arms) + "/" + pass;
      const double on = reporter.Best("engine/" + n), off = reporter.Best("engine/" + n + "/nofastest");
      if (on > 0 && off > 0)
        std::printf("  %-9s %9.3f ms against %8.3f ms: %5.2f times%s\n", n.c_str(), on * 1e3, off * 1e3, on / off,
                    arms == 8 ? (on <= 3.0 * off ? " (at most 3: met)" : " (at most 3: NOT met)") : "");
    }
  // The fastest paths' own share of a pass per movement fitted, 12 arms against 8 on the same island (and
  // the 8-arm fixture's own figure beside them).
  auto perMovement = [&](const std::string &n) {
    const double on = reporter.Best("engine/" + n + "/full"), off = reporter.Best("engine/" + n + "/full/nofastest");
    const double fitted = reporter.Counter("engine/" + n + "/full", "fitted");
    return on > 0 && off > 0 && fitted > 0 ? (on - off) / fitted : -1.0;
  };
  const double per8 = perMovement("8"), per8wide = perMovement("8wide"), per12 = perMovement("12");
  if (per8 > 0 && per8wide > 0 && per12 > 0)
    std::printf("  fastest paths per movement fitted: %.3f ms at 8 arms (ICD %.0f m), %.3f ms at 8 arms and %.3f ms at\n"
                "  12 arms (ICD %.0f m): 12 against 8 on the same island %.2f (%s)\n",
                per8 * 1e3, InscribedDiameter(8, false), per8wide * 1e3, per12 * 1e3, InscribedDiameter(12, false),
                per12 / per8wide, per12 <= per8wide ? "no worse than linear" : "WORSE than linear");
  double slowest8 = 0.0;
  for (const char *pass : {"full", "nosurface", "drag"})
    slowest8 = std::max(slowest8, reporter.Best(std::string("engine/8/") + pass));
  if (slowest8 > 0)
    std::printf("8 arms, slowest pass: %.3f ms, %s 50 ms\n", slowest8 * 1e3, slowest8 < 0.05 ? "below" : "NOT below");
  const double drag8 = reporter.Best("engine/8/drag");
  if (drag8 > 0)
    std::printf("8-arm drag pass: %.3f ms, %s 1/30 s\n", drag8 * 1e3, drag8 < 1.0 / 30.0 ? "below" : "NOT below");
  if (failed) std::printf("FAILED: a pass timed with fastest paths stored none\n");
  gGlobals = nullptr;
  benchmark::Shutdown();
  return failed ? 1 : 0;
}
