/*
** Drawing settings (see CLAY_SETTINGS.h): the records of the block's list (offset 53248), their life
** cycle by reference count, the copy from the template, and the copy and comparison of model settings.
**
** External references: a drawing allocated as an external reference of a parent that has no record
** yet borrows the current drawing's record, and takes a reference on it like any other holder. When the
** parent's record is made, each waiting child gives the borrowed reference back and takes one on the
** parent instead. So a child always holds exactly one reference on the record it points at, and freeing
** it never lowers a count it did not raise.
**
** Records of other subsystems that the settings create or free are reached through the small
** functions of the anonymous namespace below; those whose owners have not landed yet say so.
*/
#include "clay/CLAY_SETTINGS.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_styles.h"
#include "db/DB_DBFILE.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

namespace {

LinkedList *SettingsList() { return gGlobals ? &gGlobals->DrawingSettingsList : nullptr; }

// ---- Records of other subsystems --------------------------------------------------------------------
// The three standards pools, the default parking zone and the report records are made and freed by
// their own subsystems. Until those land, nothing is created for a new drawing (the pools stay null,
// which the release order already treats as "not present").

// The drawing's in-memory vehicle library: an unnamed library of kind -1 (a drawing's pool).
LibraryFileDetails *CreateVehiclePool() {
  LibraryFileDetails *pool = nullptr;
  return CreateLibraryDatabaseInMemory(nullptr, -1, nullptr, &pool) == 1 ? pool : nullptr;
}
void CloseVehiclePool(LibraryFileDetails **library) { CloseLibraryDatabase(nullptr, library); }

// The parking and boarding-bridge pools named "Pool" (text 10884). The junction pool is made on first
// need (JunctionStandardPoolOf), so that a drawing without junctions stores none.
void CreateStandardsPools(DrawingSettings *settings) {
  char16_t name[64];
  GetPNCoreString(10884, name, int32_t(sizeof name), nullptr, nullptr, nullptr, nullptr);
  settings->ParkingStandardPool = NewParkingLayoutStandardFile(settings, name);
  settings->BoardingBridgePool = NewBoardingBridgeLibraryFile(settings, nullptr);
}
void DropStandardsPools(DrawingSettings *settings) {
  DropParkingLayoutStandardFile(&settings->ParkingStandardPool);
  DropBoardingBridgeLibraryFile(&settings->BoardingBridgePool);
  DropJunctionStandardFile(&settings->JunctionStandardPool);
}

// The default parking zone takes its id from the vehicle pool's counter.
void AddDefaultParkingLayoutZone(DrawingSettings *settings) { NewParkingLayoutZone(settings); }

// The drawing's engine objects. Each kind frees itself through its own drop function; until those land
// a standard object frees what its head owns and its record, and any other record is freed whole.
void DropEntity(void *entity) {
  switch (RecordHeader(entity)->StructID) {
    case STRUCTID_ParkingRowDetails: {
      auto *row = static_cast<ParkingRowDetails *>(entity);
      DropParkingRow(&row);
      return;
    }
    case STRUCTID_AirportStand:
      DropAirportStandData(static_cast<AirportStand *>(entity));
      break;
    case STRUCTID_JunctionRoundabout:
    case STRUCTID_JunctionIntersection: {
      auto *junction = static_cast<Junction *>(entity);
      DropJunction(&junction);
      return;
    }
    case STRUCTID_PathHeader:
      DropHostInterfaceData(&static_cast<MelbrinCadEntity *>(entity)->HostData);
      break;
    default:
      break;
  }
  RemoveFromList(entity);
  RELEASE_RECORD(entity);
}

// Main reports own sub-reports, texts and shape outlines, freed by the report definitions.
void ReleaseMainReports(DrawingSettings *settings) {
  while (settings->MainReports.Head) {
    auto *report = static_cast<MainReport *>(settings->MainReports.Head);
    ReleaseMainReport(&report);
  }
}


// A list of records that own nothing of their own (further records): freed whole.
void ReleasePlainList(LinkedList *list) {
  ReleaseListMemory(list->Head, nullptr, __FILE__, __LINE__);
  list->Head = list->Tail = nullptr;
}

// ---- Allocation --------------------------------------------------------------------------------------

DrawingSettings *FindLiveRecord(void *key) {
  LinkedList *list = SettingsList();
  if (!list) return nullptr;
  for (auto *s = static_cast<DrawingSettings *>(list->Head); s; s = NextRecord(s))
    if (!s->Detached && s->DwgDatabase == key) return s;
  return nullptr;
}

// A record of the list whose parent drawing is that of parent and which does not hold parent yet.
DrawingSettings *FindWaitingChild(DrawingSettings *parent) {
  for (auto *s = static_cast<DrawingSettings *>(SettingsList()->Head); s; s = NextRecord(s))
    if (s != parent && !s->Detached && !s->Released && s->ParentDwgDatabase == parent->DwgDatabase &&
        s->ParentSettings != parent)
      return s;
  return nullptr;
}

void FreeRecord(DrawingSettings *s) {
  s->Released = 1;
  DropScriptCommands(s);
  ReleaseDrawingSettings(&s->ParentSettings);
  ReleaseMainReports(s);
  EmptyMainReport(&s->DefaultMainReportSettings);
  DropAnimations(s);
  DropAnimationViews(s);
  for (void *e = s->EntityList.Head, *next = nullptr; e; e = next) {
    next = RecordHeader(e)->Next;
    DropEntity(e);
  }
  s->EntityList.Head = s->EntityList.Tail = nullptr;
  ReleasePlainList(&s->FurtherRecords);
  ReleasePlainList(&s->AnimationChangedLayers);
  DropJunctionGeometry(s);
  DropsChar(&s->ArcadySettings.FilePath);
  for (sChar *&text : s->ArcadySettings.Texts) DropsChar(&text);
  ReleaseLineWeights(s);
  ReleaseLayers(s);
  DropParkingLayoutZones(s);
  if (s->VehiclePool) CloseVehiclePool(&s->VehiclePool);
  if (s->SecondLibrary) CloseVehiclePool(&s->SecondLibrary);
  ReleaseModelSettings(&s->DefaultModelSettings);
  ReleasePathGraphics(&s->DefaultPathGraphicSettings);
  ReleaseLineTypes(s);
  DropDrawingSettingsPolyLines(s);
  DropCachedSurfaceEdges(s);
  DropStandardsPools(s);
  DropReportStylesList(&s->ReportingStyles);
  // The two surface names are texts of the record as well; freed with it so that none is lost.
  DropsChar(&s->SurfaceName);
  DropsChar(&s->EGSurfaceName);
  DropsChar(&s->DwgFilePath);
  DropsChar(&s->DwgFileName);
  DropsChar(&s->HostDrawingPath);
  DropsChar(&s->HostDrawingName);
  RemoveFromList(s);
  RELEASE_RECORD(s);
}

}  // namespace

DrawingSettings *FindDrawingSettings(void *key) { return FindLiveRecord(key); }

DrawingSettings *AllocateDrawingSettings(void *key, int32_t linkParent) {
  LinkedList *list = SettingsList();
  if (!list) return nullptr;
  if (!key) key = GetCurrentCADDwgDatabasePtr();
  if (DrawingSettings *found = FindLiveRecord(key)) {
    ++found->UsedCounter;
    return found;
  }

  auto *details = static_cast<DrawingSettings *>(
      ALLOCATE_RECORD(STRUCTID_DrawingSettings, int32_t(sizeof(DrawingSettings))));
  if (!details) {
    debugPrintf(u"AllocateDrawingSettings FAILED !!!");
    return nullptr;
  }
  details->CreationStamp = uint32_t(std::clock());
  AddToLList(details, list);
  GetLoadedLineWeights(details);
  GetLoadedLineTypes(details);
  CopyDrawingSettings(details, &gGlobals->TemplateDrawingSettings);
  CreateStandardsPools(details);

  details->DwgDatabase = key;
  details->ParentDwgDatabase = linkParent ? GetCurrentCADDwgDatabasePtr() : key;
  if (details->ParentDwgDatabase == details->DwgDatabase) {
    // Every waiting child gives back what it borrowed and holds the new parent instead. Giving a record
    // back may free records of the list, so the search starts again after each child, and the child is
    // held by a reference of its own meanwhile.
    while (DrawingSettings *child = FindWaitingChild(details)) {
      ++child->UsedCounter;
      ReleaseDrawingSettings(&child->ParentSettings);
      child->ParentSettings = AllocateDrawingSettings(key, 0);
      ReleaseDrawingSettings(&child);
    }
  } else {
    if (FindLiveRecord(details->ParentDwgDatabase)) {
      details->ParentSettings = AllocateDrawingSettings(details->ParentDwgDatabase, 0);
    } else {
      // Borrowed until the parent's record is made; the reference taken here is given back then.
      DrawingSettings *current = CurrentDrawingSettingsPtr();
      if (current && current != details && !current->Released) {
        ++current->UsedCounter;
        details->ParentSettings = current;
      }
    }
    IsXRefDrawing(details);
  }

  details->VehiclePool = CreateVehiclePool();
  AddDefaultParkingLayoutZone(details);
  ++details->UsedCounter;
  debugPrintf(u"AllocateDrawingSettings Details->UsedCounter = %li", details->UsedCounter);
  return details;
}

int32_t ReleaseDrawingSettings(DrawingSettings **settings) {
  if (!settings || !*settings || (*settings)->Released) return 1;
  DrawingSettings *s = *settings;
  debugPrintf(u"ReleaseDrawingSettings Details->UsedCounter = %li", s->UsedCounter);
  --s->UsedCounter;
  *settings = nullptr;
  if (s->UsedCounter < 1 && s->Pinned == 0) FreeRecord(s);
  return 1;
}

// ---- Copies ------------------------------------------------------------------------------------------

int32_t DropParkingLayoutZone(ParkingLayoutZone **zone) {
  if (!zone || !*zone) return 1;
  DropsChar(&(*zone)->Name);
  RemoveFromList(*zone);
  RELEASE_RECORD(*zone);
  *zone = nullptr;
  return 1;
}

int32_t DropParkingLayoutZones(DrawingSettings *settings) {
  if (!settings) return 1;
  while (settings->ParkingLayoutZones.Head) {
    auto *zone = static_cast<ParkingLayoutZone *>(settings->ParkingLayoutZones.Head);
    DropParkingLayoutZone(&zone);
  }
  settings->ParkingLayoutZones.Tail = nullptr;
  return 1;
}

int32_t CopyDrawingSettings(DrawingSettings *d, const DrawingSettings *s) {
  if (!d || !s) return -1;
  if (d == s) return 1;
  d->VersionData = s->VersionData;
  d->VehicleLabelHeight = s->VehicleLabelHeight;
  d->PathLabelHeight = s->PathLabelHeight;
  d->LibraryUnits = s->LibraryUnits;
  d->LibraryAngularUnits = s->LibraryAngularUnits;
  d->LibrarySpeedUnits = s->LibrarySpeedUnits;
  d->LibraryTimeUnits = s->LibraryTimeUnits;
  d->LibraryFifthUnits = s->LibraryFifthUnits;
  d->ReportingUnits = s->ReportingUnits;
  d->ReportingAngularUnits = s->ReportingAngularUnits;
  d->ReportingSpeedUnits = s->ReportingSpeedUnits;
  d->ReportingTimeUnits = s->ReportingTimeUnits;
  d->ReportingFifthUnits = s->ReportingFifthUnits;
  d->UseHostDrawingSettings = s->UseHostDrawingSettings;
  d->DrawingUnits = s->DrawingUnits;
  d->UnitsPerDrawingUnit = s->UnitsPerDrawingUnit;
  d->PlotConstructionLines = s->PlotConstructionLines;
  d->AutoCheckScale = s->AutoCheckScale;
  d->PromptScale = s->PromptScale;
  d->SkipScaleChecks = s->SkipScaleChecks;
  d->LevelNumber = s->LevelNumber;
  d->LayeringConvention = s->LayeringConvention;
  d->LayeringPromptMode = s->LayeringPromptMode;
  d->UseLayerPrefix = s->UseLayerPrefix;
  std::memcpy(d->LayerPrefix, s->LayerPrefix, sizeof d->LayerPrefix);
  std::memcpy(d->AnimationLayerName, s->AnimationLayerName, sizeof d->AnimationLayerName);
  std::memcpy(d->MelbrinPathBaseLayerName, s->MelbrinPathBaseLayerName, sizeof d->MelbrinPathBaseLayerName);
  d->DrivingConvention = s->DrivingConvention;
  d->AnimationSetViewAngle = s->AnimationSetViewAngle;
  d->AnimationSetViewOnlyWhenNotDefined = s->AnimationSetViewOnlyWhenNotDefined;
  d->AnimationViewAngle = s->AnimationViewAngle;
  d->AnimationRevertOnClose = s->AnimationRevertOnClose;
  d->AnimationPerspectiveMode = s->AnimationPerspectiveMode;
  d->AnimationImageStyle = s->AnimationImageStyle;
  d->AnimationHideAllLayersDuringAnimation = s->AnimationHideAllLayersDuringAnimation;
  d->AnimationEnableAccelerationAndDeceleration = s->AnimationEnableAccelerationAndDeceleration;
  d->AnimationAccelerateAtStartOfPath = s->AnimationAccelerateAtStartOfPath;
  d->AnimationDecelerateAtEndOfPath = s->AnimationDecelerateAtEndOfPath;
  d->AnimationAccelerateAndDecelerateAtPauses = s->AnimationAccelerateAndDecelerateAtPauses;
  d->AnimationRateOfAcceleration = s->AnimationRateOfAcceleration;
  d->AnimationRateOfDeceleration = s->AnimationRateOfDeceleration;
  d->Animation3DBlocks = s->Animation3DBlocks;
  d->SurfaceConstructionFlags = s->SurfaceConstructionFlags;
  d->SignageSolution = s->SignageSolution;
  d->LinageSolution = s->LinageSolution;
  std::memcpy(d->ProjectTitle, s->ProjectTitle, sizeof d->ProjectTitle);
  std::memcpy(d->ProjectNotes, s->ProjectNotes, sizeof d->ProjectNotes);

  CopyModelSettings(&d->DefaultModelSettings, &s->DefaultModelSettings);
  CopyMainReport(1, d, nullptr, &d->DefaultMainReportSettings, &s->DefaultMainReportSettings);
  CopyPathGraphics(1, d, &d->DefaultPathGraphicSettings, &s->DefaultPathGraphicSettings);
  for (auto *report = static_cast<const MainReport *>(s->MainReports.Head); report; report = NextRecord(report))
    AddMainReport(1, d, nullptr, &d->MainReports.Head, &d->MainReports.Tail, report);

  for (auto *lt = static_cast<const LineTypeDetails *>(s->LineTypes.Head); lt; lt = NextRecord(lt))
    FindMatchingLineTypeInList(&d->LineTypes, lt);

  DropParkingLayoutZones(d);
  for (auto *zone = static_cast<const ParkingLayoutZone *>(s->ParkingLayoutZones.Head); zone;
       zone = NextRecord(zone)) {
    auto *copy = static_cast<ParkingLayoutZone *>(
        ALLOCATE_RECORD(STRUCTID_ParkingLayoutZone, int32_t(sizeof(ParkingLayoutZone))));
    if (!copy) break;
    RecordHeader(copy)->Owner = d;
    copy->ID = zone->ID;
    CopysChars(SCHAR_TAG, &copy->Name, zone->Name);
    AddToLList(copy, &d->ParkingLayoutZones);
  }

  DropReportStylesList(&d->ReportingStyles);
  CopyReportStylesList(&d->ReportingStyles, &s->ReportingStyles);
  // A copied attribute still points at the source's line-type and line-weight entries, which die with
  // the source; it is given the destination's own entries instead, so no attribute outlives its entry.
  for (auto *style = static_cast<ReportingStyle *>(d->ReportingStyles.Head); style; style = NextRecord(style)) {
    for (auto *a = static_cast<StyleAttrib *>(style->Attributes.Head); a; a = NextRecord(a)) {
      if (a->LineType) a->LineType = FindMatchingLineTypeInList(&d->LineTypes, a->LineType);
      if (a->LineWeightEntry) a->LineWeightEntry = FindMatchingLineWeight(d, uint32_t(a->LineWeight));
    }
  }
  return 1;
}

// Polyline records (drawing-model polylines): each owns the vertices of its sPLine.
int32_t DropCachedSurfaceEdges(DrawingSettings *settings) {
  if (!settings) return 1;
  for (auto *e = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); e; e = NextRecord(e))
    DropsPLineVertexList(&e->Edge);
  ReleaseListMemory(settings->CachedSurfaceEdges.Head, nullptr, __FILE__, __LINE__);
  settings->CachedSurfaceEdges.Head = settings->CachedSurfaceEdges.Tail = nullptr;
  return 1;
}

int32_t DropDrawingSettingsPolyLines(DrawingSettings *settings) {
  if (!settings) return 1;
  for (auto *p = static_cast<DwgEntityPLine *>(settings->PolyLines.Head); p; p = NextRecord(p))
    DropsPLineVertexList(&p->PLine);
  ReleaseListMemory(settings->PolyLines.Head, nullptr, __FILE__, __LINE__);
  settings->PolyLines.Head = settings->PolyLines.Tail = nullptr;
  return 1;
}

// ---- Script commands and animations -------------------------------------------------------------------

int32_t DropScriptCommands(DrawingSettings *settings) {
  if (!settings) return 1;
  ReleasePlainList(&settings->ScriptCommands);
  // A waiting run's next line was one of them: it has none now, never a freed one.
  settings->ScriptNextCommand = nullptr;
  return 1;
}

int32_t DropAnimationPath(AnimationPath **path) {
  if (!path || !*path) return 1;
  AnimationPath *p = *path;
  ReleasePlainList(&p->AnimationDelays);
  ReleasePlainList(&p->AnimationSubReports);
  ReleasePlainList(&p->InsertedObjects);
  ReleasePlainList(&p->ChangedLayers);
  RemoveFromList(p);
  RELEASE_RECORD(p);
  *path = nullptr;
  return 1;
}

int32_t DropAnimation(Animation **animation) {
  if (!animation || !*animation) return 1;
  Animation *a = *animation;
  ReleasePlainList(&a->AnimationCommands);
  while (a->AnimationPaths.Head) {
    auto *p = static_cast<AnimationPath *>(a->AnimationPaths.Head);
    DropAnimationPath(&p);
  }
  auto *owner = static_cast<DrawingSettings *>(RecordHeader(a)->Owner);
  if (owner && RecordHeader(owner)->StructID == STRUCTID_DrawingSettings && owner->CurrentAnimation == a)
    owner->CurrentAnimation = nullptr;
  RemoveFromList(a);
  RELEASE_RECORD(a);
  *animation = nullptr;
  return 1;
}

int32_t DropAnimations(DrawingSettings *settings) {
  if (!settings) return 1;
  while (settings->Animations.Head) {
    auto *a = static_cast<Animation *>(settings->Animations.Head);
    DropAnimation(&a);
  }
  settings->Animations.Tail = nullptr;
  settings->CurrentAnimation = nullptr;
  return 1;
}

int32_t DropAnimationView(AnimationView **view) {
  if (!view || !*view) return 1;
  DropsChar(&(*view)->Name);
  RemoveFromList(*view);
  RELEASE_RECORD(*view);
  *view = nullptr;
  return 1;
}

int32_t DropAnimationViews(DrawingSettings *settings) {
  if (!settings) return 1;
  while (settings->AnimationViews.Head) {
    auto *v = static_cast<AnimationView *>(settings->AnimationViews.Head);
    DropAnimationView(&v);
  }
  settings->AnimationViews.Tail = nullptr;
  return 1;
}

// ---- Model settings ----------------------------------------------------------------------------------

namespace {

// Every settings field of a model, in stored order, applied to a and b alike. OneOffOverrideFlags is
// handled by the callers: it is copied by a rule of its own.
template <typename ModelA, typename ModelB, typename Visit>
void VisitModelSettings(ModelA &a, ModelB &b, Visit &&visit) {
  visit(a.LimitSteeringMode, b.LimitSteeringMode);
  visit(a.LimitSteeringLockRatePercent, b.LimitSteeringLockRatePercent);
  visit(a.LimitSteeringPercent, b.LimitSteeringPercent);
  visit(a.LimitSteeringAngle, b.LimitSteeringAngle);
  visit(a.LimitSteeringRadius, b.LimitSteeringRadius);
  visit(a.LimitSteeringRadiusBasis, b.LimitSteeringRadiusBasis);
  visit(a.LimitArticMode, b.LimitArticMode);
  visit(a.LimitArticPercent, b.LimitArticPercent);
  visit(a.LimitArticAngle, b.LimitArticAngle);
  visit(a.StorageInterval, b.StorageInterval);
  visit(a.MaxDriveToError, b.MaxDriveToError);
  visit(a.MaxPathSectionLength, b.MaxPathSectionLength);
  visit(a.MaxOverturnAngle, b.MaxOverturnAngle);
  for (int i = 0; i < 2; ++i) {
    visit(a.PathUnitOffsetType[i], b.PathUnitOffsetType[i]);
    visit(a.PathUnitNumber[i], b.PathUnitNumber[i]);
    visit(a.PathUnitOffsetX[i], b.PathUnitOffsetX[i]);
    visit(a.PathUnitOffsetY[i], b.PathUnitOffsetY[i]);
    visit(a.PathUnitOffsetZ[i], b.PathUnitOffsetZ[i]);
    visit(a.PathUnitOffsetLeft[i], b.PathUnitOffsetLeft[i]);
    visit(a.PathUnitOffsetRight[i], b.PathUnitOffsetRight[i]);
    visit(a.PathUnitOffsetDirection[i], b.PathUnitOffsetDirection[i]);
    visit(a.PathUnitOffsetTypePosition[i], b.PathUnitOffsetTypePosition[i]);
    auto &sa = a.SteeringAndPathUnitOffset[i];
    auto &sb = b.SteeringAndPathUnitOffset[i];
    visit(sa.SelectedMode, sb.SelectedMode);
    visit(sa.SpeedInUnits, sb.SpeedInUnits);
    visit(sa.SpeedUnits, sb.SpeedUnits);
    visit(sa.LtoLDistanceInUnits, sb.LtoLDistanceInUnits);
    visit(sa.LtoLUnits, sb.LtoLUnits);
  }
  visit(a.NonDirectionalOverrideFlags, b.NonDirectionalOverrideFlags);
  visit(a.DirectionalOverrideFlags, b.DirectionalOverrideFlags);
  visit(a.ForwardOverrideFlags, b.ForwardOverrideFlags);
  visit(a.ReverseOverrideFlags, b.ReverseOverrideFlags);
  visit(a.FirstParckedUnit, b.FirstParckedUnit);
  visit(a.LimitForDynamics, b.LimitForDynamics);
  visit(a.DynamicsReference, b.DynamicsReference);
  visit(a.DynamicsContext, b.DynamicsContext);
  visit(a.DynamicsFlags, b.DynamicsFlags);
  visit(a.DynamicsSideFrictionFactor, b.DynamicsSideFrictionFactor);
  visit(a.DynamicsSuperElevation, b.DynamicsSuperElevation);
  visit(a.DynamicsMinSpeed, b.DynamicsMinSpeed);
  visit(a.DynamicsMinRadius, b.DynamicsMinRadius);
  visit(a.DynamicsRadiusOffset, b.DynamicsRadiusOffset);
}

template <typename T>
bool SettingEqual(const T &a, const T &b) {
  if constexpr (std::is_floating_point_v<T>)
    return !std::isnan(a) && !std::isnan(b) && a == b;
  else
    return a == b;
}

}  // namespace

int32_t CopyModelSettings(PathModel *destination, const PathModel *source) {
  if (!destination || !source) return -1;
  if (destination == source) return 1;
  VisitModelSettings(*destination, *source, [](auto &d, const auto &s) { d = s; });
  destination->OneOffOverrideFlags =
      RecordHeader(destination)->Owner == RecordHeader(source)->Owner ? 0 : source->OneOffOverrideFlags;
  return 1;
}

int32_t CompareModelSettings(const PathModel *a, const PathModel *b) {
  if (!a || !b) return 0;
  if (a->OneOffOverrideFlags != b->OneOffOverrideFlags) return 0;
  bool equal = true;
  VisitModelSettings(*a, *b, [&equal](const auto &x, const auto &y) { equal = equal && SettingEqual(x, y); });
  return equal ? 1 : 0;
}

int32_t ReleaseModelSettings(PathModel *) { return 1; }
