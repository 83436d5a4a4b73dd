/*
** Driving by dragging (the full host's path drag tool, DragDriveCommand's ostrPathDragJig) on a
** tractor-semitrailer path of 1,000 points in 20 sections, beside stepping the same last section alone
** with the path engine (the floor: a new section created, stepped to the cursor by the click-drive command
** and dropped, without the drag copy, the reset to the drag start, the handlers, the dialog keys or the
** status text).
**
** The delivered engine and user-interface modules are loaded in this process, as the host loads them; the
** vehicle (a tractor of 3.80 m wheelbase with its fifth wheel 4.45 m behind the front axle and a
** semitrailer with its axle group 7.70 m behind the kingpin) is hung into an in-memory library through
** the engine's library slots, placed at the origin heading east and driven by 20 picks along a winding
** route, each section ending on the next multiple of 50 points. The drag samples are host-stand-in script
** lines: a timed pass opens the drag tool, moves the cursor 100 times between two points about one section
** ahead of the path's end and ends with Enter, which leaves the path as it was; every sample is one
** tentative last section.
** Before timing, the drag's last tentative section and the floor's section to the same cursor must agree
** (sections, points and end point, exactly). Counter `samples/s`. The program prints both rates and their
** ratio after the table.
*/
#include "HOST/COMMON/HOST_Services.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_PathDragJig.h"
#include "HOST/VRX/VRX_PathPositionJig.h"
#include "bench/BenchHeap.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_RECORDS.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr int32_t kMicrometre = 1000;  // library units per millimetre
constexpr int32_t kSections = 20;
constexpr int32_t kPointsPerSection = 50;
constexpr int32_t kSamplesPerPass = 100;
constexpr double kPi = 3.14159265358979323846;

typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
typedef int32_t (*StatusTextFn)(PathHeader *, int32_t);

template <typename Fn>
Fn Slot(uint32_t offset) {
  return reinterpret_cast<Fn>(GVSlot(gGlobals, offset));
}

int32_t Count(const LinkedList &list) {
  int32_t n = 0;
  for (auto *s = static_cast<StructHeader *>(list.Head); s; s = static_cast<StructHeader *>(s->Next)) ++n;
  return n;
}
UnitLocation &Front(PathHeader *path) { return PathPointUnits(static_cast<PathPoint *>(path->Points.Tail))[0]; }

// A path's extent: its sections, points and the front of its last point.
struct PathExtent {
  int32_t sections = 0, points = 0;
  sPoint front{};
  bool operator==(const PathExtent &o) const {
    return sections == o.sections && points == o.points && front.x == o.front.x && front.y == o.front.y;
  }
};
PathExtent ExtentOf(PathHeader *path) {
  return path->Points.Tail ? PathExtent{Count(path->Sections), Count(path->Points), Front(path).Point} : PathExtent{};
}

// What the drag tool drew last: the drag copy at its last status text.
PathExtent gTentative;
StatusTextFn gEngineStatusText = nullptr;
int32_t WatchingStatusText(PathHeader *path, int32_t display) {
  if (path && path->HostData.EditedInDrag && path->Silent) gTentative = ExtentOf(path);
  return gEngineStatusText(path, display);
}
int32_t BenchGetString(int32_t id, char16_t *buffer, int32_t bytes, const char16_t *, const char16_t *,
                       const char16_t *, const char16_t *) {
  WStrCpy(buffer, size_t(bytes / 2), WFormatString(u"Text%d", id).c_str());
  return 1;
}

// The in-memory library and the vehicle hung into it node by node (sizes in micrometres).
struct Library {
  LibraryFileDetails *library = nullptr;
  ObjectMapEntry *vehicleNode = nullptr, *unitNode = nullptr, *datumNode = nullptr;
  int32_t vehicleType = 0;

  ObjectMapEntry *Hang(void *parent, void *row, int32_t from, int32_t dx) {
    auto add = Slot<ObjectMapEntry *(*)(LibraryFileDetails *, void *, int32_t, void *)>(8344);
    ObjectMapEntry *node = add(library, parent, 0, row);
    node->FromOMID = from ? from : node->General.ID;
    node->DistanceX = dx;
    return node;
  }
  ObjectMapEntry *Part(void *row, int32_t dx) {
    ObjectMapEntry *node = Hang(unitNode, row, datumNode ? datumNode->General.ID : 0, datumNode ? dx : 0);
    if (!datumNode) datumNode = node;
    return node;
  }
  void AddUnit(int32_t unitType, int32_t datum) {
    auto *unit = Slot<Unit *(*)(LibraryFileDetails *, int32_t)>(8320)(library, unitType == -1 ? 1 : 0);
    unit->General.TypeID = unitType;
    unit->DatumID = datum;
    unit->KerbTurnRadius = 5300 * kMicrometre;
    unitNode = Hang(vehicleNode, unit, 0, 0);
    unitNode->Horizontal = 90000;
    datumNode = nullptr;
  }
  void AddGroup(int32_t position, int32_t type, int32_t dx, int32_t steering) {
    auto *group = Slot<AxleGroup *(*)(LibraryFileDetails *, int32_t, int32_t, int32_t)>(8048)(library, 1, position,
                                                                                              vehicleType);
    group->General.TypeID = type;
    group->AngleLimited = steering ? 1 : 0;
    group->MaxSteeringAngle = steering;
    group->EvenlySpaced = 0;
    ObjectMapEntry *groupNode = Part(group, dx);
    auto *axle = Slot<Axle *(*)(LibraryFileDetails *, int32_t)>(8032)(library, type);
    axle->Track = 1550 * kMicrometre;
    axle->TyreDiameter = 650 * kMicrometre;
    axle->TyreWidth = 205 * kMicrometre;
    axle->TotalWheels = 2;
    Hang(groupNode, axle, groupNode->General.ID, 0);
  }
  void AddCoupling(int32_t position, int32_t type, int32_t dx) {
    auto *coupling = Slot<Coupling *(*)(LibraryFileDetails *, int32_t, int32_t)>(8304)(library, 0, position);
    coupling->General.TypeID = type;
    coupling->General.Status = -1;
    Part(coupling, dx)->DistanceZ = 1200 * kMicrometre;
  }
  ObjectMapEntry *MakeTractorSemitrailer() {
    vehicleType = -2;
    auto *vehicle = Slot<Vehicle *(*)(LibraryFileDetails *)>(8328)(library);
    vehicle->General.TypeID = vehicleType;
    CopyTosChar(SCHAR_TAG, &vehicle->General.Name, u"Tractor with semitrailer");
    ObjectMapEntry *combination = vehicleNode = Hang(library, vehicle, 0, 0);
    AddUnit(-1, -1);
    AddGroup(-1, -21, 0, 40000);
    AddGroup(-2, -23, 3800 * kMicrometre, 0);
    AddCoupling(-3, -2, 4450 * kMicrometre);
    AddUnit(-2, -2);
    AddCoupling(-2, -2, 0);
    AddGroup(-2, -23, 7700 * kMicrometre, 0);
    return combination;
  }
};

// A script line for p, a drag sample (~x,y) or a pick, carrying every bit of the coordinates.
std::u16string At(const sPoint &p, bool sample) {
  char text[96];
  std::snprintf(text, sizeof text, "%s%.17g,%.17g", sample ? "~" : "", p.x, p.y);
  return Utf8ToUtf16(text);
}
// The point distance ahead of the path's end, turned by turn from its heading and offset aside (a unit's
// angle points from its front to its back).
sPoint Ahead(PathHeader *path, double distance, double turn, double aside = 0.0) {
  const UnitLocation &end = Front(path);
  const double a = end.Angle + kPi + turn;
  return sPoint{end.Point.x + distance * std::cos(a) - aside * std::sin(a),
                end.Point.y + distance * std::sin(a) + aside * std::cos(a), 0.0};
}

PathHeader *gPath = nullptr;
sPoint gCursor[2];

void DragSamples(benchmark::State &state) {
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamplesPerPass; ++i) vdPromptAnswers().push_back(At(gCursor[i % 2], true));
    vdPromptAnswers().push_back(u"");
    benchmark::DoNotOptimize(RunPathDragJig(gPath, kDragClick));
  }
  state.counters["samples/s"] =
      benchmark::Counter(double(kSamplesPerPass), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: the same last section created, stepped to the cursor and dropped, by the path engine alone.
PathExtent StepLastSection(const sPoint &cursor, bool keepExtent) {
  PathSection *section = CreatePathSection(gPath, nullptr, nullptr);
  PathExtent extent;
  if (!section) return extent;
  section->Direction = 0;
  PathCommand(gPath, 96, 0, 0.0, cursor.x, cursor.y, cursor.z, section);
  if (keepExtent) extent = ExtentOf(gPath);
  PathDropSectionToEnd(gPath, section);
  return extent;
}

void EngineFloor(benchmark::State &state) {
  for (auto _ : state) {
    for (int32_t i = 0; i < kSamplesPerPass; ++i) StepLastSection(gCursor[i % 2], false);
    benchmark::ClobberMemory();
  }
  state.counters["samples/s"] =
      benchmark::Counter(double(kSamplesPerPass), benchmark::Counter::kIsIterationInvariantRate);
}

// The path: placed at the origin heading east, then one pick a section along a winding route, each
// section reaching the next multiple of 50 points.
bool BuildPath(ObjectMapEntry *vehicle) {
  vdPromptAnswers().push_back(u"0,0");
  vdPromptAnswers().push_back(u"<0");
  if (PositionVehicleCommand(&gPath, vehicle, kDragClick) != 1 || !gPath) return false;
  double spacing = 0.0;
  for (int32_t k = 1; k <= kSections; ++k) {
    const int32_t points = Count(gPath->Points);
    const double step = spacing > 0 ? spacing : 0.25;
    const double turn = (k % 4 < 2 ? 1 : -1) * 12.0 * kPi / 180.0;
    vdPromptAnswers().push_back(At(Ahead(gPath, (k * kPointsPerSection - points) * step, turn), false));
    vdPromptAnswers().push_back(u"");
    if (RunPathDragJig(gPath, kDragClick) != 1 || Count(gPath->Sections) != k) return false;
    const auto *first = static_cast<PathPoint *>(gPath->Points.Head);
    const auto *last = static_cast<PathPoint *>(gPath->Points.Tail);
    const int32_t now = Count(gPath->Points);
    if (now > 1) spacing = (last->DistanceFromStartofPathInDU - first->DistanceFromStartofPathInDU) / (now - 1);
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  PinBenchHeap();
  benchmark::Initialize(&argc, argv);
  PlatformSetModuleSearchFolder(OSTR_BIN_DIR);
  vdSetCommandLineEcho(false);
  VdRxModule *engine = vdrxLoadModule(u"ostr220_VDX.vdx");
  auto handshake =
      engine ? reinterpret_cast<HandshakeFn>(GetProcAddress(engine->handle, "DLLSettingsPointer")) : nullptr;
  if (!handshake || handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &gGlobals) != 1) {
    std::fprintf(stderr, "the engine module did not load from %s\n", OSTR_BIN_DIR);
    return 1;
  }
  HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
  auto init = ui ? reinterpret_cast<InitFn>(GetProcAddress(ui, "InitialisePNModule")) : nullptr;
  if (!init || init(kSystemSize, kInterfaceVersion, kBlockCheckValue, gGlobals) != 1) {
    std::fprintf(stderr, "the user-interface module did not load from %s\n", OSTR_BIN_DIR);
    return 1;
  }
  reinterpret_cast<UIControlResetFn>(GetProcAddress(ui, UI_CONTROL_RESET))();
  GVSlot(gGlobals, 16) = reinterpret_cast<void *>(&BenchGetString);
  GVInt32(gGlobals, 43660) &= ~(2 | 16);  // no option dialogs
  Library library;
  if (vdDocNew() != Vd_eOk ||
      Slot<int32_t (*)(HWND, int32_t, const char16_t *, LibraryFileDetails **)>(7976)(nullptr, LIBRARY_KIND_POOL,
                                                                                     nullptr, &library.library) != 1) {
    std::fprintf(stderr, "no drawing or library\n");
    return 1;
  }
  int status = 0;
  if (!BuildPath(library.MakeTractorSemitrailer())) {
    std::fprintf(stderr, "the path could not be driven\n");
    status = 1;
  }
  const PathExtent built = status ? PathExtent{} : ExtentOf(gPath);
  if (!status && (built.sections != kSections || built.points != kSections * kPointsPerSection)) {
    std::fprintf(stderr, "the path has %d sections and %d points, not %d and %d\n", built.sections, built.points,
                 kSections, kSections * kPointsPerSection);
    status = 1;
  }
  if (!status) {
    const double length = static_cast<PathPoint *>(gPath->Points.Tail)->DistanceFromStartofPathInDU;
    const double spacing = length / (built.points - 1);
    gCursor[0] = Ahead(gPath, kPointsPerSection * spacing, 10.0 * kPi / 180.0, 1.0);
    gCursor[1] = Ahead(gPath, kPointsPerSection * spacing, -8.0 * kPi / 180.0, -1.0);
    // The drag's last tentative section and the floor's section to the same cursor agree, and neither
    // leaves the path changed.
    gEngineStatusText = Slot<StatusTextFn>(7432);
    GVSlot(gGlobals, 7432) = reinterpret_cast<void *>(&WatchingStatusText);
    vdPromptAnswers().push_back(At(gCursor[0], true));
    vdPromptAnswers().push_back(At(gCursor[1], true));
    vdPromptAnswers().push_back(u"");
    const int32_t dragged = RunPathDragJig(gPath, kDragClick);
    GVSlot(gGlobals, 7432) = reinterpret_cast<void *>(gEngineStatusText);
    const PathExtent tentative = gTentative;
    const PathExtent afterDrag = ExtentOf(gPath);
    const PathExtent engine = StepLastSection(gCursor[1], true);
    std::printf("Path: %d sections, %d points; last section to the cursor: drag %d sections, %d points, end "
                "(%.6f, %.6f); engine %d sections, %d points, end (%.6f, %.6f)\n",
                built.sections, built.points, tentative.sections, tentative.points, tentative.front.x,
                tentative.front.y, engine.sections, engine.points, engine.front.x, engine.front.y);
    const PathExtent afterEngine = ExtentOf(gPath);
    if (dragged != 1 || !(tentative == engine) || tentative.sections != built.sections + 1 ||
        tentative.points <= built.points || !(afterDrag == built) || !(afterEngine == built)) {
      std::fprintf(stderr, "the drag and the path engine disagree\n");
      status = 1;
    }
  }
  if (!status) {
    benchmark::RegisterBenchmark("drag_drive", DragSamples);
    benchmark::RegisterBenchmark("engine_last_section", EngineFloor);
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!(ExtentOf(gPath) == built)) {
      std::fprintf(stderr, "the timed runs changed the path\n");
      status = 1;
    }
    const double drag = reporter.Best("drag_drive"), alone = reporter.Best("engine_last_section");
    std::printf("\n%d points in %d sections, a tractor with semitrailer: drag %.0f samples/s, path engine alone "
                "%.0f samples/s (a sample takes %.2fx the engine's time)\n",
                built.points, built.sections, drag > 0 ? kSamplesPerPass / drag : 0.0,
                alone > 0 ? kSamplesPerPass / alone : 0.0, alone > 0 ? drag / alone : 0.0);
  }
  _impEndUndoBlock();
  Slot<int32_t (*)(HWND, LibraryFileDetails **)>(8008)(nullptr, &library.library);
  vdDocClose();
  vdPromptAnswers().clear();
  gGlobals = nullptr;
  vdrxUnloadModules();
  FreeLibrary(ui);
  benchmark::Shutdown();
  return status;
}
