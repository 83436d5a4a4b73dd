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
** - RecalculatePath, ClonePathData and CalculateSpineUnitExtents below stand in for the path commands,
**   path cloning and the shape extents, which are built later.
*/
#include "drv/DRV_PATH.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_VEHICLES.h"
#include "drv/DRV_MODEL.h"
#include "drv/DRV_SPINEVH.h"
#include "drv/DRV_STEPGEOM.h"
#include "general/GEN_POINTS.h"
#include "inc/GlobalVariables.h"

#include <cstring>

namespace {

constexpr const char *kSource = "drv/DRV_PATH";

// Struct id of a chassis sub-report, and the shape-group type whose sub-reports a vertical-clearance
// path shows.
constexpr int16_t kChassisSubReport = 508;
constexpr int32_t kProfileShapeGroupType = -4;

// The unit count of a pooled point, from the size its header carries.
int32_t PointUnitCount(const PathPoint *point) {
  const int32_t size = point->Header.AllocatedSize < 0 ? -point->Header.AllocatedSize : point->Header.AllocatedSize;
  return (size - int32_t(sizeof(PathPoint))) / int32_t(sizeof(UnitLocation)) - 1;
}

// Cuts the points after point (all points when point is null) out of the path's list and gives them
// back, spliced per pool.
void ReturnPointsAfter(PathHeader *path, PathPoint *point) {
  PathPoint *run = point ? NextRecord(point) : static_cast<PathPoint *>(path->Points.Head);
  if (!run) return;
  if (point) {
    point->Header.Next = nullptr;
    path->Points.Tail = point;
  } else {
    InitalizeLList(&path->Points);
  }
  // Runs of one size go back in one splice; a point of another size goes to its own pool.
  while (run) {
    PathPoint *first = run;
    const int32_t size = first->Header.AllocatedSize;
    PathPoint *last = first;
    for (;;) {
      last->Header.OwnerList = nullptr;
      last->Header.Prev = nullptr;
      auto *next = static_cast<PathPoint *>(last->Header.Next);
      if (!next || next->Header.AllocatedSize != size) break;
      last = next;
    }
    run = static_cast<PathPoint *>(last->Header.Next);
    last->Header.Next = nullptr;
    PathPointPool(FindPathPointBufferHolder(PointUnitCount(first)), 0, 0, 0, first);
  }
}

void FreeModel(PathModel *model) {
  for (CalculatedModelMode *&mode : model->CalculatedSteering) {
    RELEASE_RECORD(mode);
    mode = nullptr;
  }
  RemoveFromList(model);
  RELEASE_RECORD(model);
}

void FreeSection(PathSection *section) {
  ReleasePathSectionContents(section);
  RemoveFromList(section);
  RELEASE_RECORD(section);
}

PathModel *FirstModel(PathHeader *path) { return static_cast<PathModel *>(path->Models.Head); }
PathPoint *LastPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Tail); }
PathPoint *FirstPoint(PathHeader *path) { return static_cast<PathPoint *>(path->Points.Head); }

DrawingSettings *PathSettings(PathHeader *path) {
  return path->HostData.Settings ? path->HostData.Settings : static_cast<DrawingSettings *>(path->Header.Owner);
}

// SetHostDataDrawingScaleData through its slot of the standard objects; -11 while nobody fills it.
int32_t CallSetHostDataDrawingScaleData(PathHeader *path, uint8_t noNumber, int32_t number, DrawingSettings *settings,
                                        double scale) {
  using Fn = int32_t (*)(void *, uint8_t, int32_t, DrawingSettings *, double);
  GlobalVariables *gv = gGlobals;
  if (!gv || gv->DBGone) return -11;
  auto fn = reinterpret_cast<Fn>(GVSlot(gv, SLOT_SetHostDataDrawingScaleData));
  return fn ? fn(path, noNumber, number, settings, scale) : -11;
}

// A vehicle change leaves no point of the old size: every point goes back and the sections wait to be
// stepped again.
void ForgetPoints(PathHeader *path) {
  ReturnPointsAfter(path, nullptr);
  if (path->WorkingPoint) ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  for (auto *s = static_cast<PathSection *>(path->Sections.Head); s; s = NextRecord(s)) {
    s->StartPoint = nullptr;
    s->TotalSteps = 0;
    s->TotalLengthInDU = 0.0;
    s->StatusFlags = 2;
  }
}

}  // namespace

void ReleasePathModel(PathModel *model) { FreeModel(model); }
void ReleasePathSection(PathSection *section) { FreeSection(section); }

// ---- ControllingObjectData ---------------------------------------------------------------------------

int32_t CopyControllingObjectData(ControllingObjectData *destination, const ControllingObjectData *source) {
  if (!destination || !source) return -1;
  if (destination == source) return 1;
  sChar *options = destination->Options;
  std::memcpy(static_cast<void *>(destination), source, sizeof *destination);
  destination->Options = options;
  CopysChars(SCHAR_TAG, &destination->Options, source->Options);
  return sCharLen(source->Options) > 0 && !destination->Options ? -1 : 1;
}

int32_t DropControllingObjectData(ControllingObjectData *data) {
  if (!data) return -1;
  DropsChar(&data->Options);
  std::memset(static_cast<void *>(data), 0, sizeof *data);
  return 1;
}

// ---- Pools -------------------------------------------------------------------------------------------

PathPoint *PathPointPool(PathPointBufferHolder *holder, int32_t pop, int32_t zero, int32_t header, PathPoint *run) {
  if (!holder) return nullptr;
  const int32_t size = PathPointSize(holder->UnitCount);
  if (!pop) {
    if (!run) return nullptr;
    PathPoint *last = run;
    int32_t count = 1;
    while (last->Header.Next) {
      last = static_cast<PathPoint *>(last->Header.Next);
      ++count;
    }
    last->Header.Next = holder->FreeList;
    holder->FreeList = run;
    holder->FreeCount += count;
    return nullptr;
  }
  if (!holder->FreeList) {
    auto *block = static_cast<PointBuffer *>(
        AllocateMemory(STRUCTID_PointBuffer, int32_t(sizeof(PointBuffer)) + kPointsPerBuffer * size, kSource, __LINE__));
    if (!block) return nullptr;
    block->PointSize = size;
    block->Header.Owner = holder;
    AddToLList(block, &holder->Buffers);
    char *first = reinterpret_cast<char *>(block) + sizeof(PointBuffer);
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
  if (zero) std::memset(static_cast<void *>(point), 0, size_t(size));
  point->Header.Next = nullptr;
  point->Header.Prev = nullptr;
  point->Header.OwnerList = nullptr;
  if (header) {
    point->Header.StructID = STRUCTID_PathPoint;
    point->Header.Self = point;
    point->Header.SourceFile = kSource;
    point->Header.SourceLine = __LINE__;
    point->Header.AllocatedSize = size;
  }
  return point;
}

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
  if (point->Header.OwnerList) RemoveFromList(point);
  point->Header.Next = nullptr;
  PathPointPool(FindPathPointBufferHolder(PointUnitCount(point)), 0, 0, 0, point);
}

PathPoint *GetFreeFloatingPathPoint(PathHeader *path) {
  const int32_t units = PathUnitCount(path);
  if (units < 1) return nullptr;
  if (!path->PointPool || path->PointPool->UnitCount != units) path->PointPool = FindPathPointBufferHolder(units);
  return PathPointPool(path->PointPool, 1, 1, 1, nullptr);
}

PathPoint *GetFreePathPoint(PathHeader *path, PathSection *section) {
  PathPoint *point = GetFreeFloatingPathPoint(path);
  if (!point) return nullptr;
  AddToLList(point, &path->Points);
  point->Header.Owner = path;
  point->Section = section;
  point->Model = section ? section->Model : FirstModel(path);
  if (section) {
    if (!section->StartPoint) section->StartPoint = point;
    point->SavedSectionFlags = section->StatusFlags;
  }
  return point;
}

PathPoint *GetFreePathPointWithCutIn(PathHeader *path, PathSection *section) {
  PathPoint *point = GetFreePathPoint(path, section);
  if (point) CalculateCutInOffsets(path, point);
  return point;
}

// ---- Paths -------------------------------------------------------------------------------------------

int32_t CreatePath(uint8_t temporary, int32_t objectNumber, double drawingScale, int32_t verticalClearance,
                   void *drawingKey, PathHeader **out) {
  if (!out) return -1;
  auto *path = static_cast<PathHeader *>(AllocateMemory(STRUCTID_PathHeader, int32_t(sizeof(PathHeader)), kSource, __LINE__));
  *out = path;
  if (!path) return -1;
  DrawingSettings *settings = AllocateDrawingSettings(drawingKey, 0);
  path->HostData.Settings = settings;
  path->Header.Owner = settings;
  path->VerticalClearance = verticalClearance ? 1 : 0;
  SetPathGraphicsAttribTypeFlags(&path->Graphics);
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

int32_t LeaveSharedSpineVehicle(PathHeader *path) {
  if (!path) return -1;
  if (!path->RingNext || path->RingNext == path) {
    DropSpineVehicle(&path->SpineVehicle);
    if (!path->HostData.NoNumber && path->VehicleData) CloseLibraryDatabase(nullptr, &path->VehicleData);
  } else {
    path->RingPrevious->RingNext = path->RingNext;
    path->RingNext->RingPrevious = path->RingPrevious;
  }
  path->RingNext = path->RingPrevious = path;
  path->SpineVehicle = nullptr;
  path->VehicleData = nullptr;
  return 1;
}

int32_t SetPathVehicle(PathHeader *path, LibraryFileDetails *library, int32_t vehicleOMID) {
  if (!path) return -1;
  DrawingSettings *settings = PathSettings(path);
  if (!library && settings) library = settings->VehiclePool;
  ForgetPoints(path);
  LeaveSharedSpineVehicle(path);
  const uint8_t temporary = path->HostData.NoNumber;
  int32_t id = vehicleOMID;
  if (temporary) {
    path->VehicleData = library;
    if (library) OptionalObjectMapRebuild(library);
  } else {
    if (CreateLibraryDatabaseInMemory(nullptr, -1, nullptr, &path->VehicleData) != 1 || !path->VehicleData) return -1;
    const int32_t copied = CopyObjectTreeObject(library, vehicleOMID, path->VehicleData, 0, -1, &id, 0, 0);
    if (copied != 1) {
      LeaveSharedSpineVehicle(path);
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
        if (s->Header.StructID == kChassisSubReport)
          s->Flags &= ~1u;
        else if (s->ShapeGroupTypeID == kProfileShapeGroupType)
          s->Flags |= 1u;
      }
    }
  }
  path->WorkingPoint = GetFreeFloatingPathPoint(path);
  if (path->WorkingPoint) path->WorkingPoint->Header.Owner = path;
  PathModel *model = CreatePathModel(path, nullptr);
  if (!model || !path->WorkingPoint) return -1;
  PathPoint *first = GetFreePathPoint(path, nullptr);
  if (!first) return -1;
  first->Model = FirstModel(path);
  UnitLocation *units = PathPointUnits(first);
  for (int32_t i = 0; i <= PathUnitCount(path); ++i) units[i].Angle = GEN_PI;
  if (auto *section = static_cast<PathSection *>(path->Sections.Head)) section->StartPoint = first;
  CalculateModelValues(path, model);
  CalculateCutInOffsets(path, first);
  CalculateSpinePointsFromAngles(path, first, 1);
  return 1;
}

PathModel *CreatePathModel(PathHeader *path, const PathModel *settings) {
  if (!path) return nullptr;
  auto *model = static_cast<PathModel *>(AllocateMemory(STRUCTID_PathModel, int32_t(sizeof(PathModel)), kSource, __LINE__));
  if (!model) return nullptr;
  const PathModel *from = settings ? settings : static_cast<const PathModel *>(path->Models.Tail);
  DrawingSettings *drawing = PathSettings(path);
  if (!from && drawing) from = &drawing->DefaultModelSettings;
  model->Header.Owner = path;
  AddToLList(model, &path->Models);
  if (from) CopyModelSettings(model, from);
  CalculateModelValues(path, model);
  return model;
}

PathSection *CreatePathSection(PathHeader *path, PathSection *after, PathPoint *splitPoint) {
  if (!path) return nullptr;
  auto *section = static_cast<PathSection *>(AllocateMemory(STRUCTID_PathSection, int32_t(sizeof(PathSection)), kSource, __LINE__));
  if (!section) return nullptr;
  section->Header.Owner = path;
  if (!after) {
    auto *previous = static_cast<PathSection *>(path->Sections.Tail);
    AddToLList(section, &path->Sections);
    section->Model = static_cast<PathModel *>(path->Models.Tail);
    if (section->Model && !section->Model->FirstSection) section->Model->FirstSection = section;
    section->StartPoint = LastPoint(path);
    section->StatusFlags = 2;
    if (previous && (previous->StatusFlags & 64)) {
      section->StatusFlags = 66;
      section->StartPoint = nullptr;
    }
    section->RequestedRearSteering = previous ? previous->RequestedRearSteering : 0.0;
    section->Command = 0;
  } else {
    InsertIntoListAfterNode(section, after, &path->Sections.Head, &path->Sections.Tail);
    section->Model = after->Model;
    section->RequestedPoint = after->RequestedPoint;
    if (splitPoint) {
      section->StartPoint = splitPoint;
      UnitLocation *units = PathPointUnits(splitPoint);
      after->RequestedPoint = units[after->Direction == 1 ? PathUnitCount(path) : 0].Point;
    } else {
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
    section->StatusFlags |= previous->StatusFlags & 64;
    section->Direction = previous->Direction;
    section->DriveMode = previous->DriveMode;
  } else {
    section->Direction = 0;
    section->DriveMode = 1;
  }
  return section;
}

int32_t PathDropLocationDetails(PathHeader *path, PathSection *section) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  PathPoint *start = section->StartPoint;
  if (start && start != LastPoint(path)) ReturnPointsAfter(path, start);
  uint32_t status = 0;
  PathPoint *last = LastPoint(path);
  PathSection *previous = PrevRecord(section);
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

int32_t PathDropSection(PathHeader *path, PathSection *section, int32_t recalculate) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  DropPathClearanceData(path);
  PathModel *model = section->Model;
  PathSection *next = NextRecord(section);
  PathSection *previous = PrevRecord(section);
  if (model && model->FirstSection == section) {
    if (next && next->Model == model) {
      model->FirstSection = next;
    } else if (model != FirstModel(path)) {
      FreeModel(model);
    } else {
      model->FirstSection = nullptr;
    }
  }
  ReleasePathSectionContents(section);
  if (previous) PathDropLocationDetails(path, previous);
  else ReturnPointsAfter(path, FirstPoint(path));
  RemoveFromList(section);
  RELEASE_RECORD(section);
  if (!previous) {
    auto *first = static_cast<PathSection *>(path->Sections.Head);
    if (first) {
      first->StartPoint = FirstPoint(path);
      PathDropLocationDetails(path, first);
    }
    if (PathPoint *p = FirstPoint(path)) p->Model = FirstModel(path);
  }
  if (recalculate) RecalculatePath(path, previous ? previous : static_cast<PathSection *>(path->Sections.Head));
  return 1;
}

int32_t PathDropSectionToEnd(PathHeader *path, PathSection *section) {
  if (!path) return -1;
  if (!section) section = static_cast<PathSection *>(path->Sections.Head);
  if (!section) return 1;
  PathDropLocationDetails(path, section);
  if (!section->StartPoint) ReturnPointsAfter(path, PrevRecord(section) ? LastPoint(path) : FirstPoint(path));
  if (!PrevRecord(section) && FirstModel(path)) FirstModel(path)->FirstSection = nullptr;
  while (section) {
    PathSection *next = NextRecord(section);
    PathModel *model = section->Model;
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
  DrawingSettings *settings = PathSettings(path);
  path->HostData.WrappingEntity = nullptr;
  DropHostInterfaceData(&path->HostData);
  ReturnPointsAfter(path, nullptr);
  ReturnPathPoint(path, path->WorkingPoint);
  path->WorkingPoint = nullptr;
  while (path->Sections.Head) FreeSection(static_cast<PathSection *>(path->Sections.Head));
  while (path->Models.Head) FreeModel(FirstModel(path));
  DropPathClearanceData(path);
  DropControllingObjectData(&path->ControllingObjectData);
  ReleasePathGraphics(&path->Graphics);
  while (path->MainReports.Head) {
    auto *report = static_cast<MainReport *>(path->MainReports.Head);
    ReleaseMainReport(&report);
  }
  LeaveSharedSpineVehicle(path);
  RemoveFromList(path);
  ReleaseDrawingSettings(&settings);
  RELEASE_RECORD(path);
  return 1;
}

// ---- Stand-ins -----------------------------------------------------------------------------------------

// Re-stepping a path needs the path commands and steppers; until they exist nothing is re-stepped.
int32_t RecalculatePath(PathHeader *, PathSection *) { return 1; }
// Cloning a path is built with the path trimming; until then nothing is copied and the caller hears
// that the service is absent.
int32_t ClonePathData(PathHeader *, PathHeader *, int32_t, int32_t, int32_t) { return -11; }
// The extents of the units' shapes belong to the shape outlines, which are built later; until then the
// extents the spine vehicle holds stay as they are.
int32_t CalculateSpineUnitExtents(PathHeader *) { return 1; }
