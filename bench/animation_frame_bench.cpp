/*
** Frames of the 3D animation of a driven path (the full-host module's animation services as the player
** calls them: start frame, draw or move, finish frame) for a ten-axle vehicle over 500 frames, beside
** building the same frames' transform matrices alone (the floor: the rotations and translation of every
** reference at every frame, without the drawing, the wheel positions or the transactions).
**
** The vehicle: a tractor of three axles and two trailers of three and four axles, two wheels an axle (20
** wheel and 3 body references), hand-made as the path engine would hold it; its units follow a quarter
** circle of 200 m radius far from the origin in 500 points. The path engine's wheel and ground services
** are bench stand-ins in their slots (the wheel centre half the track beside the axle; flat ground).
** The references are made by a first frame before timing; a timed run plays the 500 frames, moving
** every reference. Counter `frames/s`. The program prints both rates and their ratio after the table.
*/
#include "HOST/COMMON/HOST_BlockTransforms.h"
#include "HOST/VRX/VRX_3DBody.h"
#include "HOST/VRX/VRX_Animate3D.h"
#include "bench/BenchReporter.h"
#include "clay/CLAY_SETTINGS.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdHostSession.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 500;
constexpr int kAxlesPerUnit[] = {3, 3, 4};
constexpr int kUnits = 3;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadius = 200e6, kUnitSpacing = 13e6;  // micrometres
constexpr double kCentreX = 4e11, kCentreY = -3e11;

void *Allocate(int16_t id, int32_t size, const char *, int32_t) {
  auto *record = static_cast<StructHeader *>(std::calloc(1, size_t(size)));
  record->StructID = id;
  record->Self = record;
  record->AllocatedSize = size;
  return record;
}
int32_t ReleaseList(void *first, void (*)(void *), const char *, int32_t) {
  while (first) {
    void *next = static_cast<StructHeader *>(first)->Next;
    std::free(first);
    first = next;
  }
  return 1;
}
void Append(LinkedList *list, StructHeader *item) {
  item->OwnerList = list;
  item->Prev = list->Tail;
  if (list->Tail) static_cast<StructHeader *>(list->Tail)->Next = item;
  else list->Head = item;
  list->Tail = item;
}

// The wheel service: the pivot at the axle's offset, the wheel centre half the track aside (wheel 1 left,
// 2 right), in the unit's frame and in the drawing.
int32_t WheelInfo(PathPoint *point, SpineVehicle *, const SpineAxle *axle, int32_t unitIndex, int32_t, int32_t,
                  int32_t wheel, double *angle, sPoint *points, PathHeader *, int32_t) {
  const UnitLocation &l = PathPointUnits(point)[unitIndex];
  const double side = wheel == 1 ? -axle->Track / 2 : axle->Track / 2;
  points[0] = axle->Offset;
  points[1] = sPoint{0, side, 0};
  const double c = std::cos(l.Angle), s = std::sin(l.Angle);
  points[2] = sPoint{l.Point.x + c * axle->Offset.x, l.Point.y + s * axle->Offset.x, 0};
  points[3] = sPoint{points[2].x - s * side, points[2].y + c * side, 0};
  *angle = 0.0;
  return 1;
}
int32_t FlatGround(PathHeader *, bool, PathPoint *) { return 1; }

struct BenchAnimation {
  std::unique_ptr<GlobalVariables> block = std::make_unique<GlobalVariables>();
  std::unique_ptr<VdDbDatabase> database;
  DrawingSettings *settings = static_cast<DrawingSettings *>(std::calloc(1, sizeof(DrawingSettings)));
  PathHeader *path = static_cast<PathHeader *>(std::calloc(1, sizeof(PathHeader)));
  PathSection *section = static_cast<PathSection *>(std::calloc(1, sizeof(PathSection)));
  AnimationPath *animated = static_cast<AnimationPath *>(std::calloc(1, sizeof(AnimationPath)));
  std::vector<PathPoint *> points;

  BenchAnimation() {
    std::memset(static_cast<void *>(block.get()), 0, sizeof(GlobalVariables));
    gGlobals = block.get();
    GVSlot(gGlobals, SLOT_AllocateMemory) = reinterpret_cast<void *>(&Allocate);
    GVSlot(gGlobals, SLOT_ReleaseListMemory) = reinterpret_cast<void *>(&ReleaseList);
    GVSlot(gGlobals, 7664) = reinterpret_cast<void *>(&WheelInfo);
    GVSlot(gGlobals, 7848) = reinterpret_cast<void *>(&FlatGround);
    database = std::make_unique<VdDbDatabase>();
    vdbSetWorkingDatabase(database.get());
    vdResetHostSession();
    settings->Animation3DBlocks = 2;
    settings->DwgDatabase = database.get();
    auto *v = static_cast<SpineVehicle *>(std::calloc(1, size_t(SpineVehicleSize(kUnits))));
    v->NumberOfSpines = kUnits;
    v->DBUToDUFactor = 1.0;
    for (int u = 0; u < kUnits; ++u) {
      SpineUnit &unit = SpineVehicleUnits(v)[u];
      unit.UnitType = -3;
      unit.BodyMaxX = 12e6;
      unit.BodyMinY = -1.25e6;
      unit.BodyMaxY = 1.25e6;
      unit.TotalAxlesFront = kAxlesPerUnit[u];
      for (int a = 0; a < kAxlesPerUnit[u]; ++a) {
        SpineAxle &axle = unit.FrontAxles[a + 1];  // axle tables count from 1
        axle.Offset = sPoint{2e6 + 1.4e6 * a, 0, 0};
        axle.Type = -1;
        axle.Track = 2e6;
        axle.TotalWheels = 2;
        axle.TyreDiameter = 1e6;
        axle.TyreWidth = 0.3e6;
      }
    }
    path->SpineVehicle = v;
    path->HostData.Settings = settings;
    Append(&path->Sections, &section->Header);
    animated->Path = path;
    // The front unit on the quarter circle, each following unit a spacing behind along the circle.
    for (int f = 0; f < kFrames; ++f) {
      auto *p = static_cast<PathPoint *>(std::calloc(1, size_t(PathPointSize(kUnits))));
      for (int u = 0; u <= kUnits; ++u) {
        const double t = 0.5 * kPi * f / (kFrames - 1) - u * kUnitSpacing / kRadius;
        UnitLocation &l = PathPointUnits(p)[u];
        l.Point = sPoint{kCentreX + kRadius * std::cos(t), kCentreY + kRadius * std::sin(t), 0};
        l.Angle = t - 0.5 * kPi;  // rearwards along the circle
      }
      points.push_back(p);
    }
    Frame(points[0]);  // the references made
  }
  ~BenchAnimation() {
    _impDrop3dAnimatedPath(animated, 1);
    std::free(animated);
    for (PathPoint *p : points) std::free(p);
    std::free(section);
    std::free(path->SpineVehicle);
    std::free(path);
    std::free(settings);
    vdbSetWorkingDatabase(nullptr);
    database.reset();
    gGlobals = nullptr;
  }
  void Frame(PathPoint *point) {
    animated->CurrentPoint = point;
    _impStartAnimationFrame();
    _impDrawOrMove3dAnimatedPath(animated, 0, 0);
    _impFinishAnimationFrame(nullptr, 0);
  }
  int References() const {
    int n = 0;
    for (auto *o = static_cast<InsertedAnimationObjectData *>(animated->InsertedObjects.Head); o;
         o = static_cast<InsertedAnimationObjectData *>(o->Header.Next))
      ++n;
    return n;
  }
};

BenchAnimation *gAnimation = nullptr;

void PlayFrames(benchmark::State &state) {
  for (auto _ : state)
    for (PathPoint *p : gAnimation->points) gAnimation->Frame(p);
  state.counters["frames/s"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

// The same references' transforms at every frame, composed as the frames compose them (the wheels by the
// x-y-z form, the bodies by the XYZ form), from the unit locations and the references' placements.
void MatricesAlone(benchmark::State &state) {
  for (auto _ : state) {
    for (PathPoint *p : gAnimation->points) {
      for (auto *o = static_cast<InsertedAnimationObjectData *>(gAnimation->animated->InsertedObjects.Head); o;
           o = static_cast<InsertedAnimationObjectData *>(o->Header.Next)) {
        const UnitLocation &l = PathPointUnits(p)[o->UnitIndex];
        const double a = l.Angle + (o->Flipped ? kPi : 0.0);
        const VdGePoint3d at(l.Point.x + o->Distance * std::cos(l.Angle + o->AngleOffset),
                             l.Point.y + o->Distance * std::sin(l.Angle + o->AngleOffset), l.Elevation);
        VdGeMatrix3d m;
        if (o->Axle) XRotationYRotationZRotationAndTranslationTransform(m, l.Tilt, o->RollAngle, a, at);
        else XRotationYRotationZRotationAndTranslationTransformXYZ(m, l.Tilt, l.Slope, a, at);
        benchmark::DoNotOptimize(m);
      }
    }
  }
  state.counters["frames/s"] = benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  BenchAnimation animation;
  gAnimation = &animation;
  benchmark::RegisterBenchmark("animation_frames", PlayFrames)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("matrices_alone", MatricesAlone)->Unit(benchmark::kMillisecond);
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double frames = reporter.Best("animation_frames"), matrices = reporter.Best("matrices_alone");
  std::printf("\nten axles, %d references, %d frames: %.0f frames/s, matrices alone %.0f frames/s (%.1fx)\n",
              animation.References(), kFrames, frames > 0 ? kFrames / frames : 0.0,
              matrices > 0 ? kFrames / matrices : 0.0, matrices > 0 ? frames / matrices : 0.0);
  gAnimation = nullptr;
  return 0;
}
