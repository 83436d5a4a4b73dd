/*
** Path records and their lifecycle: ControllingObjectData's copy and drop, the point pools, and the
** operations that create a path, give it a vehicle, add and remove models and sections, and free it.
**
** Every record is allocated under the source tag "drv/DRV_PATH". Points never come from the memory
** manager one by one: PathPointPool hands them out of 512-point blocks kept per unit count in the
** block's PathPointPools list, and takes them (or whole runs of them) back. A point always returns to
** the pool of its own unit count, so a path whose vehicle changes strands nothing.
**
** Surprising on purpose:
** - Giving a path a vehicle first gives back every point it had (they were sized for the old vehicle)
**   and leaves its sections unstepped and new; their recalculation is the caller's next step.
** - Dropping a section does not free the path's clearance results: it marks them outdated, as every
**   edit does.
*/
#include "drv/DRV_PATH.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_STEPGEOM.h"
#include "db/DB_StandardObject.h"
#include "general/GEN_LINES.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char *kSource = "drv/DRV_PATH";

// Struct id of a chassis sub-report, and the shape-group type whose sub-reports a vertical-clearance
// path shows.
constexpr int16_t kChassisSubReport = 508;
constexpr int32_t kProfileShapeGroupType = -4;

// The unit count of a pooled point, from the size its header carries.
int32_t PointUnitCount(const PathPoint *point) {
  // The magnitude is taken because the stored size may be negative.
  const int32_t size = point->Header.AllocatedSize < 0 ? -point->Header.AllocatedSize : point->Header.AllocatedSize;
  // A point carries one UnitLocation more than its path has units, hence the -1: a point of 3
  // units holds 4 locations, so the division gives 4 and the result is 3. Reading the count from
  // the point, not from the path's vehicle, lets points go back even after that vehicle has gone.
  return (size - int32_t(sizeof(PathPoint))) / int32_t(sizeof(UnitLocation)) - 1;
}

// Cuts the points after point (all points when point is null) out of the path's list and gives them
// back, spliced per pool.
void ReturnPointsAfter(PathHeader *path, PathPoint *point) {
  PathPoint *run = point ? NextRecord(point) : static_cast<PathPoint *>(path->Points.Head);
  if (!run) return;
  if (point) {
    // The list gets its new end before the links of the cut run are rewritten, so the path never
    // reaches a point that is already in a pool.
    point->Header.Next = nullptr;
    path->Points.Tail = point;
  } else {
    InitalizeLList(&path->Points);
  }
  // Runs of one size go back in one splice; a point of another size goes to its own pool.
  while (run) {
    PathPoint *first = run;
    // The raw size is compared, so neighbours of equal size form one splice. Sizes A A B give two
    // returns: the two A points together, then the B point.
    const int32_t size = first->Header.AllocatedSize;
    PathPoint *last = first;
    for (;;) {
      last->Header.OwnerList = nullptr;
      last->Header.Prev = nullptr;
      auto *next = static_cast<PathPoint *>(last->Header.Next);
      if (!next || next->Header.AllocatedSize != size) break;
      last = next;
    }
    // The next run is read before the link is cut below; the pool then overwrites that same link
    // with its own free list.
    run = static_cast<PathPoint *>(last->Header.Next);
    last->Header.Next = nullptr;
    PathPointPool(FindPathPointBufferHolder(PointUnitCount(first)), 0, 0, 0, first);
  }
}

// The calculated steering modes belong to the model and go before its record. Sections that still
// name this model are not touched, so the caller drops or re-homes them.
void FreeModel(PathModel *model) {
  for (CalculatedModelMode *&mode : model->CalculatedSteering) {
    RELEASE_RECORD(mode);
    mode = nullptr;
  }
  RemoveFromList(model);
  RELEASE_RECORD(model);
}

// Frees what the section owns and its record, but not its points: these stay in the path's list,
// and the caller cuts them before or after.
void FreeSection(PathSection *section) {
  ReleasePathSectionContents(section);
  RemoveFromList(section);
  RELEASE_RECORD(section);
}

PathModel *FirstModel(PathHeader *path) { return static_cast<PathModel *>(path->Models.Head); }

// CreatePath stores the same settings in both places; the owner serves when the host data holds
// none.
DrawingSettings *PathSettings(PathHeader *path) {
  return path->HostData.Settings ? path->HostData.Settings : static_cast<DrawingSettings *>(path->Header.Owner);
}

// SetHostDataDrawingScaleData through its slot of the standard objects; -11 while nobody fills it.
int32_t CallSetHostDataDrawingScaleData(PathHeader *path, uint8_t noNumber, int32_t number, DrawingSettings *settings,
                                        double scale) {
  using Fn = int32_t (*)(void *, uint8_t, int32_t, DrawingSettings *, double);
  // The slot is looked up anew on each call, and nothing is called once the globals are missing or
  // marked gone. CreatePath treats every result but 1 alike and fills in the number itself.
  GlobalVariables *gv = gGlobals;
  if (!gv || gv->DBGone) return -11;
  auto fn = reinterpret_cast<Fn>(GVSlot(gv, SLOT_SetHostDataDrawingScaleData));
  return fn ? fn(path, noNumber, number, settings, scale) : -11;
}

// A vehicle change leaves no point of the old size: every point goes back and the sections wait to be
// stepped again.
void ForgetPoints(PathHeader *path) {
  ReturnPointsAfter(path, nullptr);
  // The working point floats outside the Points list, so the cut above does not reach it.
  if (path->WorkingPoint) ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
    // The old start point now lies in a pool and may be handed to another path, so no section may
    // keep it.
    s->StartPoint = nullptr;
    s->TotalSteps = 0;
    s->TotalLengthInDU = 0.0;
    s->StatusFlags = 2;
  }
}

// The point values a copy carries over; the units' working values are left behind.
void CopyPointValues(PathHeader *path, PathPoint *to, PathPoint *from) {
  to->StepLengthInDU = from->StepLengthInDU;
  to->DistanceFromStartofPathInDU = from->DistanceFromStartofPathInDU;
  to->StatusFlags = from->StatusFlags;
  to->PhysicalSteeringAngle = from->PhysicalSteeringAngle;
  to->VirtualSteeringAngle = from->VirtualSteeringAngle;
  to->VirtualSecondarySteeringAngle = from->VirtualSecondarySteeringAngle;
  to->DriveModeUsed = from->DriveModeUsed;
  to->FrontPathLocationPoint = from->FrontPathLocationPoint;
  to->RearPathLocationPoint = from->RearPathLocationPoint;
  // Both points bound the copy, since they can come from pools of different unit counts. With 2
  // units in the target and 3 in the source, entries is 3 and locations 0 to 2 are copied. The
  // loop below also stops at the path's own unit count.
  const int32_t entries = std::min(PointUnitCount(to), PointUnitCount(from)) + 1;
  UnitLocation *t = PathPointUnits(to);
  const UnitLocation *f = PathPointUnits(from);
  for (int32_t i = 0; i < entries && i <= PathUnitCount(path); ++i) {
    t[i].Point = f[i].Point;
    t[i].Angle = f[i].Angle;
    t[i].EFCutInPtOffset = f[i].EFCutInPtOffset;
    std::memcpy(t[i].AxleHeightAdjustment, f[i].AxleHeightAdjustment, sizeof t[i].AxleHeightAdjustment);
    t[i].FrontBogieAngle = f[i].FrontBogieAngle;
    t[i].RearBogieAngle = f[i].RearBogieAngle;
  }
}

// Copies the request and the totals, but neither StartPoint nor Model, because those point at
// records of the source path. CreatePathSection links the new section to its model, and
// ClonePathData sets its start point.
void CopySectionValues(PathSection *to, const PathSection *from) {
  to->Command = from->Command;
  to->StopFlags = from->StopFlags;
  to->StatusFlags = from->StatusFlags;
  to->Direction = from->Direction;
  to->DriveMode = from->DriveMode;
  to->RequestedRearSteering = from->RequestedRearSteering;
  to->RequestedLengthInDU = from->RequestedLengthInDU;
  to->RequestedSteeringAngle = from->RequestedSteeringAngle;
  to->RequestedBearing = from->RequestedBearing;
  to->RequestedRadius = from->RequestedRadius;
  to->RequestedUnitA = from->RequestedUnitA;
  to->RequestedUnitB = from->RequestedUnitB;
  to->RequestedUnitAngle = from->RequestedUnitAngle;
  to->RequestedPoint = from->RequestedPoint;
  to->RequestedDriveFlags = from->RequestedDriveFlags;
  to->RequestedSideOverturnInDU = from->RequestedSideOverturnInDU;
  to->RequestedSideOverturnGripPoint = from->RequestedSideOverturnGripPoint;
  to->RequestedSideOverturnGripLineAngle = from->RequestedSideOverturnGripLineAngle;
  to->RequestedForwardOverturnInDU = from->RequestedForwardOverturnInDU;
  to->RequestedForwardOverturnGripPoint = from->RequestedForwardOverturnGripPoint;
  to->RequestedForwardOverturnGripLineAngle = from->RequestedForwardOverturnGripLineAngle;
  to->TotalSteps = from->TotalSteps;
  to->TotalLengthInDU = from->TotalLengthInDU;
  to->ControllingPLineStartOffset = from->ControllingPLineStartOffset;
  to->ControllingPLineEndOffset = from->ControllingPLineEndOffset;
  // The options, the controlling line and the two texts go through copy functions because
  // ReleasePathSectionContents drops them for each section; two sections sharing one pointer would
  // drop it twice.
  CopyControllingObjectData(&to->ControllingObjectData, &from->ControllingObjectData);
  CopyListStructsPline(&to->ControllingPLine, &from->ControllingPLine, kSource, __LINE__, false);
  CopysChars(SCHAR_TAG, &to->Title, from->Title);
  CopysChars(SCHAR_TAG, &to->Comment, from->Comment);
}

// Empties a path that is to receive a copy: points, sections, models, graphics, reports, its place in a
// vehicle ring and its clearance results.
void EmptyPath(PathHeader *path) {
  ReturnPointsAfter(path, nullptr);
  ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  while (path->Sections.Head) FreeSection(static_cast<PathSection *>(path->Sections.Head));
  while (path->Models.Head) FreeModel(static_cast<PathModel *>(path->Models.Head));
  ReleasePathGraphics(&path->Graphics);
  while (path->MainReports.Head) {
    auto *report = static_cast<MainReport *>(path->MainReports.Head);
    ReleaseMainReport(&report);
  }
  path->CurrentReport = nullptr;
  path->CurrentSubReport = nullptr;
  // Only this path's tie to the vehicle ends here when others share it; alone in its ring, the
  // path drops the vehicle itself.
  LeaveSharedSpineVehicle(path);
  DropPathClearanceData(path);
}

// The head of source copied into destination's, destination keeping what makes it itself: its drawing,
// its temporary flag (a temporary copy never owns a library) and its wrapping entity.
void CloneHead(PathHeader *destination, PathHeader *source) {
  HostInterfaceData &d = destination->HostData;
  DrawingSettings *settings = d.Settings;
  const uint8_t temporary = d.NoNumber;
  const int32_t id = d.ID;
  DwgExternalEntity *wrapping = d.WrappingEntity;
  // The wrapping entity is taken out before the drop, so the drop does not see it; it is put back
  // at the end.
  d.WrappingEntity = nullptr;
  DropHostInterfaceData(&d);
  CloneHostInterfaceData(&d, &source->HostData);
  d.Settings = settings;
  d.NoNumber = temporary;
  // A temporary path keeps its own number. Any other takes over the source's number here, and
  // ClonePathData assigns a new one afterwards when asked to.
  if (temporary) d.ID = id;
  d.WrappingEntity = wrapping;
}

// Decides whether a copy joins the source's vehicle ring. A temporary destination shares as soon
// as either path has a wrapping entity, whatever shareVehicle says. Otherwise sharing must be
// requested, and then either neither path is wrapped or both are, with entities of the same owner;
// one wrapped path alone gets a copy of the vehicle.
bool SharesVehicle(PathHeader *d, PathHeader *s, int32_t shareVehicle) {
  const DwgExternalEntity *dw = d->HostData.WrappingEntity, *sw = s->HostData.WrappingEntity;
  if (d->HostData.NoNumber && (dw || sw)) return true;
  if (!shareVehicle) return false;
  if (!dw && !sw) return true;
  return dw && sw && dw->Entity.Header.Owner == sw->Entity.Header.Owner;
}

// destination's own library with a copy of source's vehicle, and a copy of source's spine vehicle whose
// units point into it. The library copy's code (1 when it succeeded).
int32_t CopyVehicle(PathHeader *destination, PathHeader *source) {
  SpineVehicle *from = source->SpineVehicle;
  // A source without a vehicle counts as success and leaves the destination without one too.
  if (!from) return 1;
  int32_t result = CreateLibraryDatabaseInMemory(nullptr, -1, nullptr, &destination->VehicleData);
  // The copy gets a new id in the new library; CopyObjectTreeObject receives id by address to
  // report it, and the spine vehicle takes it over below.
  int32_t id = from->VehicleOMID;
  if (result == 1 && destination->VehicleData)
    result = CopyObjectTreeObject(source->VehicleData, from->VehicleOMID, destination->VehicleData, 0, -1, &id, 0, 0);
  else if (result == 1)
    result = -1;
  // The spine vehicle is cloned even when the library copy failed, so the first error code
  // survives: a failed clone answers -1 only when the library step had succeeded.
  if (CloneSpineVehicle(from, &destination->SpineVehicle) != 1) return result == 1 ? -1 : result;
  SpineVehicle *v = destination->SpineVehicle;
  v->Library = destination->VehicleData;
  v->VehicleOMID = id;
  // The map is rebuilt before the lookups below search it.
  if (destination->VehicleData) OptionalObjectMapRebuild(destination->VehicleData);
  for (int32_t i = 0; i < PathUnitCount(destination); ++i) {
    SpineUnit &unit = SpineVehicleUnits(v)[i];
    // A cloned unit still carries the id it had in the source library. The copied entry is found
    // by that previous id, then both the pointer and the id are switched to the new library. A
    // unit without a match gets a null entry and keeps the old id.
    ObjectMapEntry *copied =
        destination->VehicleData ? FindPreviousIDObjectMapStruct(destination->VehicleData, unit.UnitOMID) : nullptr;
    unit.UnitEntry = copied;
    if (copied) unit.UnitOMID = copied->General.ID;
  }
  return result;
}

}  // namespace

void ReleasePathModel(PathModel *model) { FreeModel(model); }
void ReleasePathSection(PathSection *section) { FreeSection(section); }

// ---- ControllingObjectData ---------------------------------------------------------------------------

int32_t CopyControllingObjectData(ControllingObjectData *destination, const ControllingObjectData *source) {
  if (!destination || !source) return -1;
  if (destination == source) return 1;
  // The whole struct is copied as bytes, which would overwrite the destination's own string
  // pointer and make both structs own the source's. The pointer is therefore set aside and
  // restored, and CopysChars then copies the text. The destination's Options must be null or a
  // valid string on entry.
  sChar *options = destination->Options;
  std::memcpy(static_cast<void *>(destination), source, sizeof *destination);
  destination->Options = options;
  CopysChars(SCHAR_TAG, &destination->Options, source->Options);
  // A non-empty source text that did not arrive is reported as -1, although the plain values have
  // been copied by then. An empty source text is not an error.
  return sCharLen(source->Options) > 0 && !destination->Options ? -1 : 1;
}

int32_t DropControllingObjectData(ControllingObjectData *data) {
  if (!data) return -1;
  DropsChar(&data->Options);
  // Clearing everything leaves the struct as an empty one, ready to be filled again or dropped
  // once more.
  std::memset(static_cast<void *>(data), 0, sizeof *data);
  return 1;
}

// ---- Pools -------------------------------------------------------------------------------------------

PathPoint *PathPointPool(PathPointBufferHolder *holder, int32_t pop, int32_t zero, int32_t header, PathPoint *run) {
  // One function serves both directions: with pop it hands out one point, without it takes back
  // run, a chain linked by Next. A run must already be out of its path's list and hold only points
  // of this holder's size, since its links and size are not checked here.
  if (!holder) return nullptr;
  const int32_t size = PathPointSize(holder->UnitCount);
  if (!pop) {
    if (!run) return nullptr;
    // The walk finds the end for the splice and the count for FreeCount, so giving back costs one
    // pass over the run.
    PathPoint *last = run;
    int32_t count = 1;
    while (last->Header.Next) {
      last = static_cast<PathPoint *>(last->Header.Next);
      ++count;
    }
    // The whole run goes in front of the free list, so the points returned last are handed out
    // first.
    last->Header.Next = holder->FreeList;
    holder->FreeList = run;
    holder->FreeCount += count;
    return nullptr;
  }
  if (!holder->FreeList) {
    // One allocation holds the block header followed by all its points. Single points are never
    // freed; their memory goes when ReleasePathPointPools releases the blocks.
    auto *block = static_cast<PointBuffer *>(
        AllocateMemory(STRUCTID_PointBuffer, int32_t(sizeof(PointBuffer)) + kPointsPerBuffer * size, kSource, __LINE__));
    if (!block) return nullptr;
    block->PointSize = size;
    block->Header.Owner = holder;
    AddToLList(block, &holder->Buffers);
    char *first = reinterpret_cast<char *>(block) + sizeof(PointBuffer);
    // Running from the last point to the first leaves the free list in address order: the point at
    // index 0 is pushed last and so handed out first.
    for (int32_t i = kPointsPerBuffer - 1; i >= 0; --i) {
      auto *p = reinterpret_cast<PathPoint *>(first + size_t(i) * size_t(size));
      p->Header.Next = holder->FreeList;
      holder->FreeList = p;
    }
    holder->FreeCount += kPointsPerBuffer;
  }
  PathPoint *point = holder->FreeList;
  holder->FreeList = static_cast<PathPoint *>(point->Header.Next);
  --holder->FreeCount;
  // The clear comes after the free-list link has been read and before the header is written, since
  // it wipes both.
  if (zero) std::memset(static_cast<void *>(point), 0, size_t(size));
  // These links are reset even without a clear, because Next still points into the free list and
  // would drag free points along when this one is given back.
  point->Header.Next = nullptr;
  point->Header.Prev = nullptr;
  point->Header.OwnerList = nullptr;
  // The size written here is what PointUnitCount reads later; it decides to which pool the point
  // returns.
  if (header) {
    point->Header.StructID = STRUCTID_PathPoint;
    point->Header.Self = point;
    point->Header.SourceFile = kSource;
    point->Header.SourceLine = __LINE__;
    point->Header.AllocatedSize = size;
  }
  return point;
}

// Finds the pool of a unit count or creates it on first use. Null comes back without globals, for
// fewer than one unit or when the allocation fails; PathPointPool accepts that null and then does
// nothing.
PathPointBufferHolder *FindPathPointBufferHolder(int32_t units) {
  GlobalVariables *gv = gGlobals;
  if (!gv || units < 1) return nullptr;
  for (auto *h = static_cast<PathPointBufferHolder *>(gv->PathPointPools.Head); h; h = NextRecord(h))
    if (h->UnitCount == units) return h;
  auto *holder = static_cast<PathPointBufferHolder *>(
      AllocateMemory(STRUCTID_PathPointBufferHolder, int32_t(sizeof(PathPointBufferHolder)), kSource, __LINE__));
  if (!holder) return nullptr;
  holder->UnitCount = units;
  AddToLList(holder, &gv->PathPointPools);
  return holder;
}

// Releases the blocks of every pool, then the pools. Every point handed out and every PointPool
// kept in a path is invalid afterwards, so paths must be dropped first.
void ReleasePathPointPools() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  for (auto *h = static_cast<PathPointBufferHolder *>(gv->PathPointPools.Head); h; h = NextRecord(h)) {
    ReleaseListMemory(h->Buffers.Head, nullptr, kSource, __LINE__);
    InitalizeLList(&h->Buffers);
  }
  ReleaseListMemory(gv->PathPointPools.Head, nullptr, kSource, __LINE__);
  InitalizeLList(&gv->PathPointPools);
}

void ReturnPathPoint(PathHeader *, PathPoint *point) {
  if (!point) return;
  // A floating point such as the working point has no owner list and must not be unlinked.
  if (point->Header.OwnerList) RemoveFromList(point);
  // The pool takes everything reachable through Next as one run, so a single point must end at
  // itself.
  point->Header.Next = nullptr;
  PathPointPool(FindPathPointBufferHolder(PointUnitCount(point)), 0, 0, 0, point);
}

namespace {

// A point from the pool of the path's unit count (units >= 1), cleared as PathPointPool's zero says.
PathPoint *PopPathPoint(PathHeader *path, int32_t units, int32_t zero) {
  // The pool is remembered in the path to spare the search, and looked up again when the vehicle's
  // unit count has changed.
  if (!path->PointPool || path->PointPool->UnitCount != units) path->PointPool = FindPathPointBufferHolder(units);
  return PathPointPool(path->PointPool, 1, zero, 1, nullptr);
}

// Appends a popped point (or null) to the path's points as a point of section.
PathPoint *LinkPathPoint(PathHeader *path, PathSection *section, PathPoint *point) {
  if (!point) return nullptr;
  AddToLList(point, &path->Points);
  // The owner tells SetPathStartSettingsFromPathPoint which path a point belongs to.
  point->Header.Owner = path;
  point->Section = section;
  // A point without a section, as the path's start point is, takes the first model.
  point->Model = section ? section->Model : FirstModel(path);
  if (section) {
    // A section that has no start yet takes its first linked point as one. Sections made by
    // CreatePathSection normally start on the last point of the section before.
    if (!section->StartPoint) section->StartPoint = point;
    point->SavedSectionFlags = section->StatusFlags;
  }
  return point;
}

}  // namespace

PathPoint *GetFreeFloatingPathPoint(PathHeader *path) {
  const int32_t units = PathUnitCount(path);
  // A path without a vehicle has no units, hence no point size to ask for.
  return units < 1 ? nullptr : PopPathPoint(path, units, 1);
}

PathPoint *GetFreePathPoint(PathHeader *path, PathSection *section) {
  return LinkPathPoint(path, section, GetFreeFloatingPathPoint(path));
}

PathPoint *GetFreePathPointWithCutIn(PathHeader *path, PathSection *section) {
  PathPoint *point = GetFreePathPoint(path, section);
  if (point) CalculateCutInOffsets(path, point);
  return point;
}

PathPoint *GetFreePathPointForStep(PathHeader *path, PathSection *section) {
  const int32_t units = PathUnitCount(path);
  // The previous point is read before the new one is linked, since the new one then becomes the
  // tail. A path without a start point has nothing to step from and gives null.
  auto *last = units < 1 ? nullptr : static_cast<PathPoint *>(path->Points.Tail);
  if (!last) return nullptr;
  // No clear of the whole point (most of whose bytes the copy below writes again, and a clear of the
  // head alone compiles to a string store slow to start): the pool writes the header, LinkPathPoint the
  // links, model and section, the positions are copied below and the remaining fields are cleared one
  // by one. A new field of PathPoint must join them.
  static_assert(sizeof(PathPoint) == 184, "clear every new PathPoint field here");
  // With zero as 0 the point still holds the bytes of its last use, outside the header and links.
  PathPoint *point = PopPathPoint(path, units, 0);
  if (!point) return nullptr;
  point->StatusFlags = 0;
  point->SavedSectionFlags = 0;
  point->StepLengthInDU = 0.0;
  point->PhysicalSteeringAngle = 0.0;
  point->VirtualSteeringAngle = 0.0;
  point->VirtualSecondarySteeringAngle = 0.0;
  point->DriveModeUsed = 0;
  LinkPathPoint(path, section, point);
  // All units + 1 locations are taken over, so the step begins where the last one ended.
  std::memcpy(static_cast<void *>(PathPointUnits(point)), PathPointUnits(last), size_t(units + 1) * sizeof(UnitLocation));
  point->FrontPathLocationPoint = last->FrontPathLocationPoint;
  point->RearPathLocationPoint = last->RearPathLocationPoint;
  point->DistanceFromStartofPathInDU = last->DistanceFromStartofPathInDU;
  // The last point's place on the ground does not hold for the new step.
  for (int32_t u = 0; u <= units; ++u) {
    UnitLocation &location = PathPointUnits(point)[u];
    location.Slope = location.Tilt = location.Elevation = 0.0;
  }
  // The offsets are calculated last, when the point's model and unit positions are in place.
  CalculateCutInOffsets(path, point);
  return point;
}

// ---- Paths -------------------------------------------------------------------------------------------

int32_t CreatePath(uint8_t temporary, int32_t objectNumber, double drawingScale, int32_t verticalClearance,
                   void *drawingKey, PathHeader **out) {
  if (!out) return -1;
  auto *path = static_cast<PathHeader *>(AllocateMemory(STRUCTID_PathHeader, int32_t(sizeof(PathHeader)), kSource, __LINE__));
  *out = path;
  if (!path) return -1;
  // DropPath gives these settings back with ReleaseDrawingSettings once the path has left their
  // entity list.
  DrawingSettings *settings = AllocateDrawingSettings(drawingKey, 0);
  path->HostData.Settings = settings;
  path->Header.Owner = settings;
  path->VerticalClearance = verticalClearance ? 1 : 0;
  SetPathGraphicsAttribTypeFlags(&path->Graphics);
  // A path alone is a ring of one, pointing at itself; LeaveSharedSpineVehicle recognises a sole
  // user by that.
  path->RingNext = path->RingPrevious = path;
  if (settings) AddToLList(path, &settings->EntityList);
  if (CallSetHostDataDrawingScaleData(path, temporary, temporary ? -1 : objectNumber, settings, drawingScale) != 1) {
    // Without the standard objects' binding the path is still its drawing's, with the number it was
    // given (or none) and the default scale.
    path->HostData.NoNumber = temporary;
    path->HostData.ID = temporary ? -1 : objectNumber;
  }
  std::memset(static_cast<void *>(&path->ControllingObjectData), 0, sizeof path->ControllingObjectData);
  return 1;
}

// Takes the path off its vehicle. In a ring of A, B and C, B leaving links A to C and the vehicle
// stays for them; the last path left drops it. The library is closed only for a path that is not
// temporary, since a temporary one merely points at a library it was given.
int32_t LeaveSharedSpineVehicle(PathHeader *path) {
  if (!path) return -1;
  if (!path->RingNext || path->RingNext == path) {
    DropSpineVehicle(&path->SpineVehicle);
    if (!path->HostData.NoNumber && path->VehicleData) CloseLibraryDatabase(nullptr, &path->VehicleData);
  } else {
    path->RingPrevious->RingNext = path->RingNext;
    path->RingNext->RingPrevious = path->RingPrevious;
  }
  // The path ends as a ring of one without vehicle or library, so a second call finds nothing more
  // to release.
  path->RingNext = path->RingPrevious = path;
  path->SpineVehicle = nullptr;
  path->VehicleData = nullptr;
  return 1;
}

// Replaces the vehicle: the old points and vehicle go, the new one is built, then the working
// point, a model and a start point are made for its unit count. Sections stay but are not stepped
// again here. On failure the old vehicle is already gone.
int32_t SetPathVehicle(PathHeader *path, LibraryFileDetails *library, int32_t vehicleOMID) {
  if (!path) return -1;
  DrawingSettings *settings = PathSettings(path);
  // Without a library the vehicle is taken from the drawing's pool.
  if (!library && settings) library = settings->VehiclePool;
  ForgetPoints(path);
  // Clearance results keep the unit bodies for the next check: they belong to the vehicle they were built
  // for.
  DropPathClearanceData(path);
  LeaveSharedSpineVehicle(path);
  const uint8_t temporary = path->HostData.NoNumber;
  int32_t id = vehicleOMID;
  if (temporary) {
    // A temporary path uses the given library directly, so that library must outlive the path's
    // use of it.
    path->VehicleData = library;
    if (library) OptionalObjectMapRebuild(library);
  } else {
    if (CreateLibraryDatabaseInMemory(nullptr, -1, nullptr, &path->VehicleData) != 1 || !path->VehicleData) return -1;
    // The path gets its own copy of the vehicle, and id changes to the copy's id, which the build
    // below needs in place of vehicleOMID.
    const int32_t copied = CopyObjectTreeObject(library, vehicleOMID, path->VehicleData, 0, -1, &id, 0, 0);
    if (copied != 1) {
      LeaveSharedSpineVehicle(path);
      // A negative code is passed on; any other result that is not 1, such as 0, becomes -1 so
      // that it cannot pass for success.
      return copied < 0 ? copied : -1;
    }
  }
  const int32_t built = BuildSpineVehicle(temporary, path->VehicleData, id, path->HostData.DBUnitToDwgDistanceFactor, 0,
                                          &path->SpineVehicle, nullptr, path->HostData.DrivingConvention);
  if (built != 1) {
    LeaveSharedSpineVehicle(path);  // alone in its ring: the failed build and the own library go
    return built;
  }
  if (settings) {
    CopyPathGraphics(0, settings, &path->Graphics, &settings->DefaultPathGraphicSettings);
    for (auto *t = static_cast<MainReport *>(settings->MainReports.Head); t; t = NextRecord(t)) {
      MainReport *report = AddMainReport(0, settings, path, &path->MainReports.Head, &path->MainReports.Tail, t);
      if (!report || !path->VerticalClearance) continue;
      for (auto *s = static_cast<SubReport_Header *>(report->SubReports.Head); s; s = NextRecord(s)) {
        // For a vertical-clearance path, bit 0 is cleared in chassis sub-reports and set in those
        // of the profile shape group; the others keep what the drawing's report gave them.
        if (s->Header.StructID == kChassisSubReport)
          s->Flags &= ~1u;
        else if (s->ShapeGroupTypeID == kProfileShapeGroupType)
          s->Flags |= 1u;
      }
    }
  }
  // The points can be made only now, because their size depends on the unit count of the vehicle
  // just built.
  path->WorkingPoint = GetFreeFloatingPathPoint(path);
  if (path->WorkingPoint) path->WorkingPoint->Header.Owner = path;
  PathModel *model = CreatePathModel(path, nullptr);
  if (!model || !path->WorkingPoint) return -1;
  PathPoint *first = GetFreePathPoint(path, nullptr);
  if (!first) return -1;
  first->Model = FirstModel(path);
  UnitLocation *units = PathPointUnits(first);
  // One angle for all units, with the closing entry included, lays the vehicle out straight;
  // CalculateSpinePointsFromAngles below turns the angles into positions.
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) units[i].Angle = GEN_PI;
  // ForgetPoints cleared the start of every section. The first one gets the new start point; the
  // later ones stay without until they are stepped.
  if (auto *section = static_cast<PathSection *>(path->Sections.Head)) section->StartPoint = first;
  // The model's least turning radius is measured from the start point's cut-in offsets: they come first,
  // else a vehicle whose datum is its steered axle is placed with a radius of 0.
  CalculateCutInOffsets(path, first);
  CalculateModelValues(path, model);
  CalculateSpinePointsFromAngles(path, first, 1);
  return 1;
}

PathModel *CreatePathModel(PathHeader *path, const PathModel *settings) {
  if (!path) return nullptr;
  auto *model = static_cast<PathModel *>(AllocateMemory(STRUCTID_PathModel, int32_t(sizeof(PathModel)), kSource, __LINE__));
  if (!model) return nullptr;
  // Settings come from the given model, else from the path's last model, else from the drawing's
  // defaults. The last model is read before the new one is added, or it would be found as its own
  // source.
  const PathModel *from = settings ? settings : static_cast<const PathModel *>(path->Models.Tail);
  DrawingSettings *drawing = PathSettings(path);
  if (!from && drawing) from = &drawing->DefaultModelSettings;
  model->Header.Owner = path;
  AddToLList(model, &path->Models);
  if (from) CopyModelSettings(model, from);
  CalculateModelValues(path, model);
  return model;
}

// Without after the section is appended at the path's end. With after it is inserted behind it,
// either splitting it at splitPoint, whose later steps stay in place, or, without a split point,
// dropping the steps from after's start onwards.
PathSection *CreatePathSection(PathHeader *path, PathSection *after, PathPoint *splitPoint) {
  if (!path) return nullptr;
  auto *section = static_cast<PathSection *>(AllocateMemory(STRUCTID_PathSection, int32_t(sizeof(PathSection)), kSource, __LINE__));
  if (!section) return nullptr;
  section->Header.Owner = path;
  if (!after) {
    // The tail is read before the section joins the list, where it becomes the tail itself.
    auto *previous = static_cast<PathSection *>(path->Sections.Tail);
    AddToLList(section, &path->Sections);
    section->Model = static_cast<PathModel *>(path->Models.Tail);
    // A model's FirstSection marks where it takes effect; the dropping functions use it to decide
    // when the model goes too.
    if (section->Model && !section->Model->FirstSection) section->Model->FirstSection = section;
    // Neighbouring sections share a point: the last point of one is the start of the next.
    section->StartPoint = PathLastPoint(path);
    section->StatusFlags = 2;
    if (previous && (previous->StatusFlags & 64)) {
      // Flag 64 passes on from a section to those after it: 66 is 64 with the 2 of a new section.
      // Such a section has no start, as the path does not reach it.
      section->StatusFlags = 66;
      section->StartPoint = nullptr;
    }
    section->RequestedRearSteering = previous ? previous->RequestedRearSteering : 0.0;
    section->Command = 0;
  } else {
    InsertIntoListAfterNode(section, after, &path->Sections.Head, &path->Sections.Tail);
    section->Model = after->Model;
    // The new section takes over the target point of the one it follows, as it now ends where that
    // one used to.
    section->RequestedPoint = after->RequestedPoint;
    if (splitPoint) {
      section->StartPoint = splitPoint;
      UnitLocation *units = PathPointUnits(splitPoint);
      // The earlier section now aims at the split point: location 0, or with Direction 1 the
      // closing location behind the last unit.
      after->RequestedPoint = units[after->Direction == 1 ? PathUnitCount(path) : 0].Point;
    } else {
      // The new section is already in the list, so this call resets it together with after and
      // leaves it without a start point. Its status is set afterwards, because the call writes
      // that as well.
      PathDropLocationDetails(path, after);
    }
    section->StatusFlags = 2;
    section->RequestedRearSteering = after->RequestedRearSteering;
    section->Command = 1;
    section->StopFlags = 4;
  }
  section->RequestedDriveFlags = 0;
  section->RequestedLengthInDU = 0.0;
  section->RequestedUnitA = section->RequestedUnitB = 0;
  section->ModeFlag = 1;
  if (PathSection *previous = PrevRecord(section)) {
    // Only bit 64 is inherited, so 2 becomes 66 behind a section that has it and stays 2
    // otherwise.
    section->StatusFlags |= previous->StatusFlags & 64;
    section->Direction = previous->Direction;
    section->DriveMode = previous->DriveMode;
  } else {
    section->Direction = 0;
    section->DriveMode = 1;
  }
  return section;
}

// Takes the steps of section and of everything after it away but keeps the sections and their
// requests. Section keeps its start point, from which it can be stepped again; the later ones lose
// theirs, since those points have gone back to the pool.
int32_t PathDropLocationDetails(PathHeader *path, PathSection *section) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  PathPoint *start = section->StartPoint;
  if (start && start != PathLastPoint(path)) ReturnPointsAfter(path, start);
  uint32_t status = 0;
  PathPoint *last = PathLastPoint(path);
  PathSection *previous = PrevRecord(section);
  // 64 is set when the section has no start, or when the point the path now ends on has one of the
  // low six status bits. Only those count: a point status of 5 gives 5 & 63 = 5 and sets it, while
  // 64 & 63 = 0 does not.
  if (!start || (last && (last->StatusFlags & 0x3F)))
    status = 64;
  else if (previous && (previous->StatusFlags & 64))
    status = 64;
  for (PathSection *s = section; s; s = NextRecord(s)) {
    s->StatusFlags = status;
    s->TotalSteps = 0;
    s->TotalLengthInDU = 0.0;
    if (s != section) s->StartPoint = nullptr;
  }
  return 1;
}

int32_t ReleasePathSectionContents(PathSection *section) {
  if (!section) return -1;
  DropsPLineVertexList(&section->ControllingPLine);
  DropsChar(&section->Comment);
  DropsChar(&section->Title);
  DropControllingObjectData(&section->ControllingObjectData);
  return 1;
}

// Removes one section and, with it, the steps from the previous section's start onwards, as every
// later step depends on them. Unless recalculate is set, the caller must step the path again.
int32_t PathDropSection(PathHeader *path, PathSection *section, int32_t recalculate) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  MarkPathClearanceDataOutdated(path);
  PathModel *model = section->Model;
  PathSection *next = NextRecord(section);
  PathSection *previous = PrevRecord(section);
  if (model && model->FirstSection == section) {
    // A model used by the next section too lives on and begins there. Otherwise it goes with its
    // only section, except for the path's first model, which stays because points without a
    // section refer to it.
    if (next && next->Model == model) {
      model->FirstSection = next;
    } else if (model != FirstModel(path)) {
      FreeModel(model);
    } else {
      model->FirstSection = nullptr;
    }
  }
  ReleasePathSectionContents(section);
  // Starting from the previous section also gives that one's own steps back, which is why the
  // recalculation below begins there. Without a previous section only the path's first point
  // remains.
  if (previous) PathDropLocationDetails(path, previous);
  else ReturnPointsAfter(path, PathFirstPoint(path));
  RemoveFromList(section);
  RELEASE_RECORD(section);
  if (!previous) {
    auto *first = static_cast<PathSection *>(path->Sections.Head);
    if (first) {
      // The new first section must start on the path's first point, the only one left; its old
      // start was given back above.
      first->StartPoint = PathFirstPoint(path);
      PathDropLocationDetails(path, first);
    }
    if (PathPoint *p = PathFirstPoint(path)) p->Model = FirstModel(path);
  }
  if (recalculate) RecalculatePath(path, previous ? previous : static_cast<PathSection *>(path->Sections.Head), 0, 0, 0, 0);
  return 1;
}

// Drops section and all after it, together with their points. The start point of section stays,
// since it is the last point of the section before or the path's first point.
int32_t PathDropSectionToEnd(PathHeader *path, PathSection *section) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  PathDropLocationDetails(path, section);
  // Without a start point the call above cut nothing. The remaining points then end with the
  // previous section's, or with the first point when there is no previous section.
  if (!section->StartPoint) ReturnPointsAfter(path, PrevRecord(section) ? PathLastPoint(path) : PathFirstPoint(path));
  // The first model is kept, so its link to the section about to be freed must go.
  if (!PrevRecord(section) && FirstModel(path)) FirstModel(path)->FirstSection = nullptr;
  while (section) {
    PathSection *next = NextRecord(section);
    PathModel *model = section->Model;
    // Ownership is worked out before the section is freed, since its fields cannot be read
    // afterwards; the model follows once its section is gone.
    const bool ownsModel = model && model->FirstSection == section && model != FirstModel(path);
    FreeSection(section);
    if (ownsModel) FreeModel(model);
    section = next;
  }
  return 1;
}

int32_t DropPath(PathHeader **pp) {
  if (!pp || !*pp) return -1;
  PathHeader *path = *pp;
  *pp = nullptr;
  // The settings are fetched before the host data that holds them is dropped, because the release
  // near the end still needs them.
  DrawingSettings *settings = PathSettings(path);
  // The wrapping entity is detached first, so that dropping the host data does not reach it.
  path->HostData.WrappingEntity = nullptr;
  DropHostInterfaceData(&path->HostData);
  ReturnPointsAfter(path, nullptr);
  ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  while (path->Sections.Head) FreeSection(static_cast<PathSection *>(path->Sections.Head));
  while (path->Models.Head) FreeModel(FirstModel(path));
  DropPathClearanceData(path);
  DropControllingObjectData(&path->ControllingObjectData);
  DropsChar(&path->BaseLayerName);
  ReleasePathGraphics(&path->Graphics);
  while (path->MainReports.Head) {
    auto *report = static_cast<MainReport *>(path->MainReports.Head);
    ReleaseMainReport(&report);
  }
  LeaveSharedSpineVehicle(path);
  // The path leaves the drawing's entity list before the settings that hold this list are
  // released.
  RemoveFromList(path);
  ReleaseDrawingSettings(&settings);
  RELEASE_RECORD(path);
  return 1;
}

// ---- Stamps ------------------------------------------------------------------------------------------

int64_t NextChangeStamp(int64_t last) {
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  return now.QuadPart > last ? now.QuadPart : last + 1;
}

void StampPath(PathHeader *path) {
  if (!path) return;
  path->RecalculationStamp = NextChangeStamp(path->RecalculationStamp);
  ++path->HostData.UpdateCounter;
}

// ---- Copies --------------------------------------------------------------------------------------------

int32_t ClonePathData(PathHeader *destination, PathHeader *source, int32_t copySections, int32_t shareVehicle,
                      int32_t newNumber) {
  // Copying a path onto itself is refused, since the destination is emptied before anything is
  // read from the source.
  if (!destination || !source || destination == source) return -1;
  PathHeader *d = destination;
  EmptyPath(d);
  // Paths of different drawings are only reported; the copy goes on and uses the destination's
  // settings.
  if (PathSettings(d) != PathSettings(source)) debugPrintf(u"DRV\\PATH Clonepathdata---> We have a problem....");
  ClonePathClearanceData(d, source);
  CloneHead(d, source);
  if (newNumber) SetUniqueObjectNumber(d);
  d->VerticalClearance = source->VerticalClearance;
  CopyControllingObjectData(&d->ControllingObjectData, &source->ControllingObjectData);

  int32_t result = 1;
  if (SharesVehicle(d, source, shareVehicle)) {
    // The copy joins the ring right behind the source: a ring of S and T becomes S, copy, T.
    // EmptyPath has left the copy alone in its own ring, which this needs.
    d->RingNext = source->RingNext;
    d->RingPrevious = source;
    // The old neighbour is linked back first, while source->RingNext still names it.
    source->RingNext->RingPrevious = d;
    source->RingNext = d;
    d->SpineVehicle = source->SpineVehicle;
    d->VehicleData = source->VehicleData;
  } else {
    // A failed vehicle copy does not stop the rest; its code is returned at the end.
    result = CopyVehicle(d, source);
  }

  DrawingSettings *settings = PathSettings(d);
  int32_t reportIndex = 0;
  for (auto *r = static_cast<MainReport *>(source->MainReports.Head); r; r = NextRecord(r), ++reportIndex) {
    MainReport *copy = AddMainReport(0, settings, d, &d->MainReports.Head, &d->MainReports.Tail, r);
    if (!copy || r != source->CurrentReport) continue;
    d->CurrentReport = copy;
    auto *sub = static_cast<SubReport_Header *>(copy->SubReports.Head);
    // Both sub-report lists are walked in step, so the current sub-report is found by its
    // position.
    for (auto *t = static_cast<SubReport_Header *>(r->SubReports.Head); t && sub; t = NextRecord(t), sub = NextRecord(sub))
      if (t == source->CurrentSubReport) d->CurrentSubReport = sub;
  }

  d->WorkingPoint = GetFreeFloatingPathPoint(d);
  if (d->WorkingPoint) d->WorkingPoint->Header.Owner = d;
  CopyPathGraphics(0, settings, &d->Graphics, &source->Graphics);

  // Each model is copied together with its own sections before the next one, because
  // CreatePathSection gives a new section the path's last model.
  for (auto *m = static_cast<PathModel *>(source->Models.Head); m; m = NextRecord(m)) {
    PathModel *model = CreatePathModel(d, m);
    if (!model) return -1;
    if (m == source->Models.Head) {
      if (PathPoint *from = PathFirstPoint(source)) {
        PathPoint *first = GetFreePathPoint(d, nullptr);
        if (!first) return -1;
        CopyPointValues(d, first, from);
        // The model was created before the path had a start point; its values are calculated again
        // now that this point and its cut-in offsets are there.
        CalculateModelValues(d, model);
      }
      // Without sections the copy consists of the first model and the start point.
      if (!copySections) break;
    }
    for (auto *s = static_cast<PathSection *>(source->Sections.Head); s; s = NextRecord(s)) {
      if (s->Model != m) continue;
      PathPoint *start = PathLastPoint(d);
      PathSection *section = CreatePathSection(d, nullptr, nullptr);
      if (!section) return -1;
      CopySectionValues(section, s);
      // A section that was not stepped in the source stays without a start point in the copy.
      section->StartPoint = s->StartPoint ? start : nullptr;
      // The start point itself belongs to the section before, so the copy begins with the point
      // after it and stops at the first one of another section.
      for (PathPoint *p = s->StartPoint ? NextRecord(s->StartPoint) : nullptr; p && p->Section == s; p = NextRecord(p)) {
        PathPoint *point = GetFreePathPoint(d, section);
        if (!point) return -1;
        point->SavedSectionFlags = section->StatusFlags;
        CopyPointValues(d, point, p);
      }
    }
  }
  // This is 1, or the code of a vehicle copy that failed although the other data was copied.
  return result;
}

// ---- Trimming ----------------------------------------------------------------------------------------

namespace {

constexpr int32_t kBogieMark = -1;

// Direction 1 is reverse: the path is then followed by the rear location point, else by the front
// one.
const sPoint &SectionLocationPoint(const PathPoint *point, int32_t direction) {
  return direction == 1 ? point->RearPathLocationPoint : point->FrontPathLocationPoint;
}

// The section's steps and length counted again from its points after its start point.
void RecountSection(PathSection *section) {
  section->TotalSteps = 0;
  section->TotalLengthInDU = 0.0;
  for (PathPoint *p = section->StartPoint ? NextRecord(section->StartPoint) : nullptr; p; p = NextRecord(p)) {
    // The walk runs to the path's end, passing over the points of other sections.
    if (p->Section != section) continue;
    ++section->TotalSteps;
    section->TotalLengthInDU += p->StepLengthInDU;
  }
  // The request is set to the length really left, so stepping the section again does not bring the
  // trimmed part back.
  section->RequestedLengthInDU = section->TotalLengthInDU;
}

// The guide point of a guided section at point: the leading (or trailing) bogie unit's guide. False
// without a bogie unit.
bool GuidePoint(PathHeader *path, PathPoint *point, int32_t direction, bool leading, sPoint *out) {
  const int32_t units = PathUnitCount(path);
  if (units < 1) return false;
  const SpineUnit *u = SpineVehicleUnits(path->SpineVehicle);
  auto bogie = [&](int32_t i) { return u[i].AxleClassificationFront == kBogieMark || u[i].AxleClassificationRear == kBogieMark; };
  // Leading forwards and trailing in reverse take the first bogie unit from the front, preferring its
  // front set; the other two the last from the rear, preferring its rear set.
  const bool fromFront = leading == (direction != 1);
  int32_t found = -1;
  // With 3 units the search looks at 0, 1, 2 from the front or 2, 1, 0 from the rear and stops at
  // the first bogie unit.
  for (int32_t k = 0; k < units; ++k) {
    const int32_t i = fromFront ? k : units - 1 - k;
    if (bogie(i)) {
      found = i;
      break;
    }
  }
  if (found < 0) return false;
  const SpineUnit &unit = u[found];
  double offset;
  // The preferred axle set counts only when it is itself marked as a bogie; otherwise the unit's
  // other set, which made it match, gives the offset.
  if (fromFront) offset = unit.AxleClassificationFront == kBogieMark ? unit.FrontGuidOffset : unit.RearGuidOffset;
  else offset = unit.AxleClassificationRear == kBogieMark ? unit.RearGuidOffset : unit.FrontGuidOffset;
  const UnitLocation &loc = PathPointUnits(point)[found];
  *out = PointAlong(loc.Point, offset, loc.Angle);
  return true;
}

// Cuts the section's controlling line where the vehicle now ends (atEnd) or starts.
void CutControllingLine(PathHeader *path, PathSection *section, PathPoint *point, bool atEnd) {
  sPLine &line = section->ControllingPLine;
  // Only commands 9 and 10 are cut here: 9 is measured at a bogie guide point, 10 at the path
  // location point.
  if (!line.Vertices.Head || (section->Command != 9 && section->Command != 10)) return;
  sPoint at;
  if (section->Command == 9) {
    if (!GuidePoint(path, point, section->Direction, atEnd, &at)) return;
  } else {
    at = SectionLocationPoint(point, section->Direction);
  }
  sPLineVertex *segment = FindNearestPLineSegment(static_cast<sPLineVertex *>(line.Vertices.Head), &at);
  // A line of fewer than two vertices has no segment and is left as it is.
  if (!segment || !segment->Next) return;
  if (atEnd) {
    // With vertices V0 to V3 and V1-V2 as the nearest segment, a cut at the end moves V2 to the
    // new place and drops V3, while a cut at the start moves V1 and drops V0.
    sPLineVertex *end = segment->Next;
    end->Point = at;
    while (end->Next) DropsPLineVertex(end->Next);
  } else {
    segment->Point = at;
    while (segment->Prev) DropsPLineVertex(segment->Prev);
  }
}

void FinishTrim(PathHeader *path) {
  StampPath(path);
  SetPathStatusText(path, 0);
}

}  // namespace

// Returns the vertex that begins the nearest segment, or null when there is no point or no
// segment. Squared distances suffice, as they are only compared.
sPLineVertex *FindNearestPLineSegment(sPLineVertex *first, const sPoint *point) {
  if (!point) return nullptr;
  sPLineVertex *best = nullptr;
  double nearest = 0.0;
  for (sPLineVertex *v = first; v && v->Next; v = v->Next) {
    const double d = DistanceToLine2DSQRD(&v->Point, &v->Next->Point, 1, point);
    // On a tie the later segment wins, for instance when the point lies exactly on the vertex that
    // two segments share.
    if (!best || d <= nearest) {
      best = v;
      nearest = d;
    }
  }
  return best;
}

// Cuts the path behind point, which stays as the last one. The undo data is saved before anything
// changes, and the sections after point's own go first.
int32_t DeleteToEndOfPath(PathHeader *path, PathPoint *point, uint8_t saveUndo) {
  if (!path || !point) return 1;
  if (saveUndo) SavePathUndoData(path);
  PathSection *section = point->Section;
  if (section) {
    if (PathSection *next = NextRecord(section)) PathDropSectionToEnd(path, next);
  } else if (point == PathFirstPoint(path) && path->Sections.Head) {
    PathDropSectionToEnd(path, static_cast<PathSection *>(path->Sections.Head));
  }
  MarkPathClearanceDataOutdated(path);
  // Point may have been the end all along, or become it when the later sections went; its section
  // is then complete and keeps its request.
  if (point == PathLastPoint(path)) {
    FinishTrim(path);
    return 1;
  }
  ReturnPointsAfter(path, point);
  if (section) {
    // The target moves to the new end, the rear or front location by direction, so that the
    // shortened section ends here when it is stepped again.
    section->RequestedPoint = SectionLocationPoint(point, section->Direction);
    RecountSection(section);
    section->StatusFlags = 0;
    CutControllingLine(path, section, point, true);
  }
  FinishTrim(path);
  return 1;
}

// Adapts the reports to a start moved by shift, with distance of path cut off. A null shift leaves
// the base points alone, and a distance of 0 leaves the discrete offsets.
int32_t ShiftPathReportsForNewStart(PathHeader *path, const sPoint *shift, double distance) {
  if (!path) return -1;
  const double factor = path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  // Discrete offsets are whole database units, so the drawing distance is divided by the factor
  // and cut to a whole number: 10.5 at a factor of 0.5 gives 21.
  const auto cut = int32_t(distance / factor);
  for (auto *r = static_cast<MainReport *>(path->MainReports.Head); r; r = NextRecord(r)) {
    for (auto *sub = static_cast<SubReport_Header *>(r->SubReports.Head); sub; sub = NextRecord(sub)) {
      sPoint *base = nullptr;
      if (sub->Header.StructID == STRUCTID_SubReport_Profile) {
        auto *profile = reinterpret_cast<SubReport_Profile *>(sub);
        // Only a base point whose flag 8 is set follows the start.
        if (profile->DisplayFlags & 8) base = &profile->BasePoint;
      } else if (sub->Header.StructID == STRUCTID_SubReport_SteeringGraph) {
        auto *graph = reinterpret_cast<SubReport_SteeringGraph *>(sub);
        if (graph->DisplayFlags & 8) base = &graph->BasePoint;
      }
      // The base point goes back by as much as the start moves on, so start and base point added
      // together give the same place as before.
      if (shift && base) *base = sPoint{base->x - shift->x, base->y - shift->y, base->z - shift->z};
      if (distance == 0.0) continue;
      for (auto *o = static_cast<SubReportDiscreteOffset *>(sub->DiscreteOffsets.Head); o;) {
        auto *next = NextRecord(o);
        // With a cut of 21, an offset of 30 becomes 9, while one of 21 or less lies on or before
        // the new start and is removed.
        if (o->DiscreteOffset > cut) {
          o->DiscreteOffset -= cut;
        } else {
          RemoveFromList(o);
          RELEASE_RECORD(o);
        }
        o = next;
      }
    }
  }
  return 1;
}

// Gives the path's first point the position and steering of point, which may belong to another
// path. Units are copied whole when both paths have the same vehicle, else only angles are taken
// and the positions worked out anew.
int32_t SetPathStartSettingsFromPathPoint(PathHeader *path, PathPoint *point) {
  if (!path || !point) return 1;
  PathPoint *first = PathFirstPoint(path);
  if (!first || first == point) return 1;
  auto *other = static_cast<PathHeader *>(point->Header.Owner);
  const int32_t units = PathUnitCount(path);
  UnitLocation *to = PathPointUnits(first);
  const UnitLocation *from = PathPointUnits(point);
  if (other && other != path && other->SpineVehicle != path->SpineVehicle) {
    to[0].Point = from[0].Point;
    const int32_t theirs = PathUnitCount(other);
    double angle = to[0].Angle;
    for (int32_t i = 0; i < units; ++i) {
      // Units beyond the other vehicle's count repeat its last angle: with 3 units here and 2
      // there, unit 2 takes the angle of unit 1.
      if (i < theirs) angle = from[i].Angle;
      to[i].Angle = angle;
    }
    CalculateSpinePointsFromAngles(path, first, 1);
    // The steering edit recalculates only when the steering changes, but the start has moved either
    // way: without it the path's steps would still begin where the old start was.
    const double steering = first->PhysicalSteeringAngle;
    PathCommand(path, 61, 0, point->PhysicalSteeringAngle, 0.0, 0.0, 0.0, nullptr);
    if (first->PhysicalSteeringAngle == steering) RecalculatePath(path, nullptr, 1, 0, 0, 0);
    return 1;
  }
  first->PhysicalSteeringAngle = point->PhysicalSteeringAngle;
  first->VirtualSteeringAngle = point->VirtualSteeringAngle;
  first->VirtualSecondarySteeringAngle = point->VirtualSecondarySteeringAngle;
  first->StatusFlags = point->StatusFlags;
  first->FrontPathLocationPoint = point->FrontPathLocationPoint;
  first->RearPathLocationPoint = point->RearPathLocationPoint;
  // Here the vehicle is the same, so both points hold units + 1 locations. Nothing is
  // recalculated; the steps after the first point are left to the caller.
  std::memcpy(static_cast<void *>(to), from, sizeof(UnitLocation) * size_t(units + 1));
  return 1;
}

// Makes point the path's first point and drops what lies before it. Sections and models in front
// go, point's own section is shortened, and the distances count from the new start.
int32_t DeleteFromStartOfPath(PathHeader *path, PathPoint *point, uint8_t saveUndo) {
  if (!path || !point || !PrevRecord(point) || point == PathFirstPoint(path)) return 1;
  if (saveUndo) SavePathUndoData(path);
  MarkPathClearanceDataOutdated(path);
  PathPoint *first = PathFirstPoint(path);
  const sPoint shift{point->FrontPathLocationPoint.x - first->FrontPathLocationPoint.x,
                     point->FrontPathLocationPoint.y - first->FrontPathLocationPoint.y,
                     point->FrontPathLocationPoint.z - first->FrontPathLocationPoint.z};
  // The reports are shifted first, while the point still holds its distance from the old start;
  // that is set to 0 further down.
  ShiftPathReportsForNewStart(path, &shift, point->DistanceFromStartofPathInDU);
  PathSection *section = point->Section;
  if (section) {
    // Cutting at the last point leaves no step. The first point takes over its state, and
    // everything behind the first is deleted; the undo data has been saved already, hence the 0.
    if (point == PathLastPoint(path)) {
      SetPathStartSettingsFromPathPoint(path, point);
      return DeleteToEndOfPath(path, PathFirstPoint(path), 0);
    }
    if (PathSection *previous = PrevRecord(section)) {
      // The path itself holds the controlling object data that applies at its start; the section
      // that used to end before the remaining one hands its own over before it is freed.
      CopyControllingObjectData(&path->ControllingObjectData, &previous->ControllingObjectData);
      while (path->Sections.Head != section) FreeSection(static_cast<PathSection *>(path->Sections.Head));
    }
    // Models are freed from the front until the one of the remaining section is first; the check
    // above makes sure there is something in front of it.
    if (section->Model && section->Model != FirstModel(path)) {
      while (FirstModel(path) && FirstModel(path) != section->Model) FreeModel(FirstModel(path));
    }
    if (section->Model) section->Model->FirstSection = section;
    // A start point has no section and no step length; DeleteToEndOfPath recognises the start by
    // its missing section.
    point->Section = nullptr;
    section->StartPoint = point;
    point->StepLengthInDU = 0.0;
    // Counting needs the new start point set above, as it adds up only the points after it.
    RecountSection(section);
    // The base is kept apart because the loop changes the point it comes from: with a base of 40,
    // points at 40 and 42.5 become 0 and 2.5.
    const double base = point->DistanceFromStartofPathInDU;
    for (PathPoint *p = point; p; p = NextRecord(p)) p->DistanceFromStartofPathInDU -= base;
    point->DistanceFromStartofPathInDU = 0.0;
    CutControllingLine(path, section, point, false);
  }
  // The points before point go back; point becomes the first.
  PathPoint *run = PathFirstPoint(path);
  if (run != point) {
    // The point before is read while the link back still exists; it becomes the end of the run
    // that is given back.
    PathPoint *before = PrevRecord(point);
    path->Points.Head = point;
    point->Header.Prev = nullptr;
    before->Header.Next = nullptr;
    for (PathPoint *p = run; p; p = NextRecord(p)) {
      p->Header.OwnerList = nullptr;
      p->Header.Prev = nullptr;
    }
    // The run goes back in one splice to the pool of its first point's size, which relies on all
    // points of a path having the same size.
    PathPointPool(FindPathPointBufferHolder(PointUnitCount(run)), 0, 0, 0, run);
  }
  point->Model = FirstModel(path);
  // The start point's offsets are calculated again once it has the path's first model.
  CalculateCutInOffsets(path, point);
  FinishTrim(path);
  return 1;
}

int32_t PathUndo(PathHeader *path, int32_t distance) {
  if (!path) return 1;
  // The distance is given in database units and the path is measured in drawing units; a factor of
  // 0 counts as 1.
  const double factor = path->HostData.DBUnitToDwgDistanceFactor != 0.0 ? path->HostData.DBUnitToDwgDistanceFactor : 1.0;
  double remaining = distance * factor;
  PathPoint *p = PathLastPoint(path);
  while (p && PrevRecord(p) && remaining > 0.0) {
    remaining -= PrevRecord(p)->StepLengthInDU;
    p = PrevRecord(p);
  }
  // An empty path gives a null point here, and DeleteToEndOfPath then returns before saving undo
  // data.
  return DeleteToEndOfPath(path, p, 1);
}
// The extents of the units' shapes belong to the shape outlines, which are built later; until then the
// extents the spine vehicle holds stay as they are.
