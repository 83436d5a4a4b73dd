/*
** Civil-edition surfaces: ground elevations at points and along polylines with the nearest-boundary
** fallback, surface profiles between two points, the surface list, names and rebuilds (see
** CIVIL_Interop.h).
**
** The boundary vertices of a surface (every vertex with an edge that only one triangle holds) are walked
** once per drawing and kept in a CachedSurfaceEdge of the drawing settings; later off-surface points only
** search that list.
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_3DMemory.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_pline.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "inc/VendrakMaintainedEntityData.h"
#include "platform/win/WinString.h"

#include <cmath>
#include <vector>

namespace {

// The snap distance of the profile ends: 5 mm in the entity's drawing units.
constexpr double kProfileSnapDbUnits = 5000.0;

DrawingSettings *SettingsFor(DrawingSettings *settings, const MelbrinCadEntity *object) {
  if (settings) return settings;
  return object ? object->HostData.Settings : nullptr;
}

bool IsVerticalClearancePath(const MelbrinCadEntity *object) {
  return object && object->Header.StructID == STRUCTID_PathHeader &&
         reinterpret_cast<const PathHeader *>(object)->VerticalClearance != 0;
}

double ProfileSnap(const MelbrinCadEntity *object) {
  const double factor = object ? object->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return (factor == 0.0 ? 1.0 : factor) * kProfileSnapDbUnits;
}

double PlanDistance(double ax, double ay, double bx, double by) { return std::hypot(ax - bx, ay - by); }

// The surface of the identifier opened (erased ones too, so that an erased surface is told apart).
struct OpenedSurface {
  explicit OpenedSurface(const CADObjectIdentifier *identifier)
      : id(CivilIdOf(identifier)), surface(id, VdOpenMode::kForRead, true) {}
  // An erased surface clears the caller's identifier, so that the engine stops using it.
  bool Usable(CADObjectIdentifier *identifier) const {
    if (!surface.ok()) return false;
    if (surface->isErased()) {
      if (identifier) *identifier = CADObjectIdentifier{};
      return false;
    }
    return true;
  }
  VdDbObjectId id;
  CivilOpen<GdSurface> surface;
};

// The surface's own elevation at (x, y); false off the triangles.
bool OnSurface(const GdSurface *surface, double x, double y, double *z) {
  try {
    *z = surface->findElevationAtXY(x, y);
    return std::isfinite(*z);
  } catch (const GdException &) {
    return false;  // the civil model's way of saying the point is off the surface
  }
}

CachedSurfaceEdge *CachedEdgeOf(DrawingSettings *settings, const VdDbObjectId &surface) {
  for (auto *edge = static_cast<CachedSurfaceEdge *>(settings->CachedSurfaceEdges.Head); edge; edge = NextRecord(edge))
    if (CivilIdOf(&edge->SurfaceID) == surface) return edge;
  auto *edge = static_cast<CachedSurfaceEdge *>(
      AllocateMemory(STRUCTID_CachedSurfaceEdge, int32_t(sizeof(CachedSurfaceEdge)), __FILE__, __LINE__));
  if (!edge) return nullptr;
  SetCADObjectIdfromObjectId(&edge->SurfaceID, surface);
  edge->SurfaceID.ObjectType = CADOBJECT_CivilSurface;
  edge->Modified = 1;
  AddToList(edge, &settings->CachedSurfaceEdges.Head, &settings->CachedSurfaceEdges.Tail);
  return edge;
}

struct HourGlass {
  HourGlass() { HourGlassCursorOn(); }
  ~HourGlass() { HourGlassCursorOff(); }
};

// The status bar's progress meter of a long load (through the host's slots: the full host shows it, the
// console host has none); closed when it goes.
constexpr int32_t kLoadingSurfaceText = 41326;
struct LoadMeter {
  VendrakProgressBarControlData meter{};
  LoadMeter() { InitalizeHostProgressBarFromResourceId(&meter, kLoadingSurfaceText); }
  ~LoadMeter() { CloseHostProgressBar(&meter); }
};

// Fills the edge with the surface's boundary vertices (each once), showing the progress over the
// surface's vertices. False when the civil model failed (logged; the record still needs loading).
bool LoadSurfaceEdge(CachedSurfaceEdge *edge, const GdSurface *surface) {
  HourGlass wait;
  LoadMeter progress;
  DropsPLineVertexList(&edge->Edge);
  try {
    const int32_t count = surface->vertexCount();
    progress.meter.TotalSteps = count;
    for (int32_t v = 0; v < count; ++v) {
      UpdateHostProgressBar(&progress.meter, 1);
      bool boundary = false;
      for (const GdTinEdge &e : surface->edgesOf(v)) boundary = boundary || e.triangles == 1;
      if (!boundary) continue;
      const VdGePoint3d p = surface->vertexAt(v);
      if (!AppendVertex(&edge->Edge, p.x, p.y, p.z)) {
        DropsPLineVertexList(&edge->Edge);
        return false;
      }
    }
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);
    DropsPLineVertexList(&edge->Edge);
    return false;
  }
  edge->Modified = 0;
  return true;
}

// Step 3 of an elevation: 1 found (height = z + offset), 0 off the surface without any boundary vertex,
// -1 off the surface with the fallback not used or not loadable; height -10000.0 unless found.
int32_t ElevationAt(DrawingSettings *settings, const VdDbObjectId &surfaceId, const GdSurface *surface, double x,
                    double y, double offset, bool neverUseNearestEdge, double *height) {
  double z = 0.0;
  if (OnSurface(surface, x, y, &z)) {
    *height = z + offset;
    return 1;
  }
  *height = kOffSurfaceElevation;
  if (!settings || gGlobals->NeverUseNearSurfaceZWhenOffSurface != 0 || neverUseNearestEdge) return -1;
  CachedSurfaceEdge *edge = CachedEdgeOf(settings, surfaceId);
  if (!edge || (edge->Modified && !LoadSurfaceEdge(edge, surface))) return -1;
  const sPLineVertex *nearest = nullptr;
  double best = 0.0;
  for (const sPLineVertex *v = edge->Edge.GetFirstVertex(); v; v = v->Next) {
    const double d = PlanDistance(v->Point.x, v->Point.y, x, y);
    if (!nearest || d < best) {
      nearest = v;
      best = d;
    }
  }
  if (!nearest) return 0;
  *height = nearest->Point.z + offset;
  return 1;
}

// The profile from a to b: a, the surface's samples between, b; ends within snap of a sample replace it.
void LocalGetSurfaceProfile(const GdSurface *surface, const sPoint &a, const sPoint &b, double snap, sPLine *profile) {
  DropsPLineVertexList(profile);
  double za = 0.0, zb = 0.0;
  if (!OnSurface(surface, a.x, a.y, &za)) za = kOffSurfaceElevation;
  if (!OnSurface(surface, b.x, b.y, &zb)) zb = kOffSurfaceElevation;
  AppendVertex(profile, a.x, a.y, za);
  std::vector<VdGePoint3d> samples;
  try {
    samples = surface->sampleElevations(VdGePoint3d{a.x, a.y, 0.0}, VdGePoint3d{b.x, b.y, 0.0});
  } catch (const GdException &error) {
    HandleDotNETException(__FILE__, __LINE__, true, error);  // the sampling ends; what was read stands
  }
  for (size_t i = 0; i < samples.size(); ++i) {
    if (i == 0 && PlanDistance(samples[i].x, samples[i].y, a.x, a.y) <= snap) continue;
    AppendVertex(profile, samples[i].x, samples[i].y, samples[i].z);
  }
  sPLineVertex *last = profile->GetLastVertex();
  if (last && last != profile->GetFirstVertex() && PlanDistance(last->Point.x, last->Point.y, b.x, b.y) <= snap) {
    last->Point.x = b.x;
    last->Point.y = b.y;
    last->Point.z = zb;
  } else {
    AppendVertex(profile, b.x, b.y, zb);
  }
}

}  // namespace

int32_t _impGetGroundElevationAtPointGeodrin(DrawingSettings *settings, MelbrinCadEntity *object,
                                             CADObjectIdentifier *surface, int32_t, sPoint *point, double *height,
                                             double offset, bool neverUseNearestEdge) {
  if (height) *height = offset;
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    if (!point || !object || !height || IsVerticalClearancePath(object)) return -1;
    OpenedSurface opened(surface);
    if (!opened.Usable(surface)) return -1;
    const int32_t found = ElevationAt(SettingsFor(settings, object), opened.id, opened.surface.get(), point->x,
                                      point->y, offset, neverUseNearestEdge, height);
    return found == 1 ? 1 : -1;
  });
}

int32_t _impGetGroundElevationsAtsPlineGeodrin(DrawingSettings *settings, MelbrinCadEntity *object,
                                               CADObjectIdentifier *surface, sPLine *polyline, double offset,
                                               bool neverUseNearestEdge) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    if (!polyline || !object || IsVerticalClearancePath(object)) return -1;
    OpenedSurface opened(surface);
    if (!opened.Usable(surface)) return -1;
    if (!polyline->GetFirstVertex()) return 1;
    DrawingSettings *s = SettingsFor(settings, object);
    for (sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->Next)
      ElevationAt(s, opened.id, opened.surface.get(), v->Point.x, v->Point.y, offset, neverUseNearestEdge,
                  &v->Point.z);
    return 1;
  });
}

int32_t _impGetElevationProfileFromSurfaceGeodrin(MelbrinCadEntity *object, CADObjectIdentifier *surface,
                                                  sPoint *start, sPoint *end, sPLine *profile) {
  if (profile) DropsPLineVertexList(profile);
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    if (!object || !start || !end || !profile) return -1;
    OpenedSurface opened(surface);
    if (!opened.Usable(surface)) return -1;
    LocalGetSurfaceProfile(opened.surface.get(), *start, *end, ProfileSnap(object), profile);
    return 1;
  });
}

int32_t _impGetElevationProfilesFromSurfaceGeodrin(MelbrinCadEntity *object, CADObjectIdentifier *surface,
                                                   PathClearanceGroundLine *first) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    if (!object || !first) return -1;
    OpenedSurface opened(surface);
    if (!opened.Usable(surface)) return -1;
    const double snap = ProfileSnap(object);
    for (PathClearanceGroundLine *line = first; line; line = NextRecord(line))
      LocalGetSurfaceProfile(opened.surface.get(), line->StartPt, line->EndPt, snap, &line->SurfaceCrossSection);
    return 1;
  });
}

int32_t GetSurfaceName(const CADObjectIdentifier *identifier, char16_t *name, int32_t capacity) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdSurface> surface(CivilIdOf(identifier));
    if (!surface.ok() || !name || capacity <= 0) return -1;
    WStrCpy(name, size_t(capacity), surface->name().c_str());
    return 1;
  });
}

int32_t _impListOfSurfacesGeodrin(DrawingSettings *settings, LinkedList *list, bool dropListFirst) {
  if (list && dropListFirst) DropNamedCadObjectLList(list);
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    if (!list) return -1;
    CivilOpen<GdDocument> document(CivilDocumentOf(CivilSettingsDatabase(settings)));
    if (!document.ok()) return 1;
    const std::vector<VdDbObjectId> surfaces = document->surfaces();
    for (auto it = surfaces.rbegin(); it != surfaces.rend(); ++it) {
      CivilOpen<GdSurface> surface(*it);
      if (surface.ok()) AppendNamedCadObject(list, surface->name(), *it, CADOBJECT_CivilSurface);
    }
    return 1;
  });
}

int32_t RebuildSurface(const CADObjectIdentifier *identifier) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdSurface> surface(CivilIdOf(identifier), VdOpenMode::kForWrite);
    if (!surface.ok()) return -1;
    surface->rebuild();
    return 1;
  });
}

int32_t DoesSurfaceNeedRebuilding(const CADObjectIdentifier *identifier) {
  return RunCivilRead(__FILE__, __LINE__, -1, [&]() -> int32_t {
    CivilOpen<GdSurface> surface(CivilIdOf(identifier));
    return surface.ok() && (surface->isOutOfDate() || surface->isReferenceStale()) ? 1 : -1;
  });
}

int32_t _impRebuildSurfaces(MelbrinCadEntity *object) {
  if (!IsCivilHost() || !object) return -1;
  const CADObjectIdentifier &finished = object->HostData.SurfaceCADObjectID;
  const CADObjectIdentifier &existing = object->HostData.EGSurfaceCADObjectID;
  RebuildSurface(&finished);
  if (CivilIdOf(&existing) != CivilIdOf(&finished)) RebuildSurface(&existing);
  return 1;
}

int32_t _impDoSurfacesNeedRebuilding(MelbrinCadEntity *object) {
  if (!IsCivilHost() || !object) return -1;
  const CADObjectIdentifier &finished = object->HostData.SurfaceCADObjectID;
  const CADObjectIdentifier &existing = object->HostData.EGSurfaceCADObjectID;
  if (CivilIdOf(&existing) != CivilIdOf(&finished) && DoesSurfaceNeedRebuilding(&existing) == 1) return 1;
  return DoesSurfaceNeedRebuilding(&finished);
}
