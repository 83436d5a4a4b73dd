/*
** Ground surfaces (see OE_Surfaces.h): the dispatch by the identifier's cached kind, and the host
** surface measured by the host's projection onto it and the evaluation of the projected curve.
*/
#include "HOST/VRX/OE_Surfaces.h"

#include "HOST/VRX/OE_HostOps.h"
#include "HOST/VRX/OE_ObjectIds.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_3DMemory.h"
#include "db/DB_HostInterface.h"
#include "platform/vendrak/VdDbSurface.h"

#include <memory>
#include <vector>

namespace {

const VdGeVector3d kProjectionDirection{0, 0, 1};
const char16_t kCivilSurfaceDxfName[] = u"QURO_Surface";

// The entities a projection made, deleted with it.
struct Projected {
  std::vector<VdDbEntity *> entities;
  ~Projected() {
    for (VdDbEntity *entity : entities) delete entity;
  }
};

// The chosen surface identifier of the object, its kind identified when still unknown.
CADObjectIdentifier *ChosenSurface(MelbrinCadEntity *object, int32_t surface) {
  CADObjectIdentifier *identifier =
      surface == 0 ? &object->HostData.SurfaceCADObjectID : &object->HostData.EGSurfaceCADObjectID;
  if (identifier->ObjectType == CADOBJECT_None) IdentifySurfaceKind(identifier);
  return identifier;
}

// The host surface of the identifier, open for read (closed by the holder).
struct OpenSurface {
  VdDbSurface *surface = nullptr;
  explicit OpenSurface(const CADObjectIdentifier *identifier) {
    VdDbObjectId id;
    if (GetCADObjectId(identifier, &id) != 1 || vdbOpenObject(surface, id, VdOpenMode::kForRead) != Vd_eOk)
      surface = nullptr;
  }
  ~OpenSurface() {
    if (surface) surface->close();
  }
};

// The point of the surface below or above (x, y): 1 and *out, else 0.
int32_t ProjectPointOnToSurface(const VdDbSurface *surface, const sPoint *point, sPoint *out) {
  VdDbPoint probe(VdGePoint3d(point->x, point->y, 0.0));
  Projected projected;
  if (surface->projectOnToSurface(&probe, kProjectionDirection, &projected.entities) != Vd_eOk ||
      projected.entities.empty())
    return 0;
  const VdDbPoint *on = VdDbPoint::cast(projected.entities.front());
  if (!on) return 0;
  const VdGePoint3d p = on->position();
  *out = {p.x, p.y, p.z};
  return 1;
}

// count points of the curve at even parameters from start to end (count > 1); parameters the curve
// cannot evaluate are skipped. The number of points written.
int32_t SampleCurveByParameter(const VdDbCurve *curve, double start, double end, sPoint *points, int32_t count) {
  int32_t made = 0;
  for (int32_t k = 0; k < count; ++k) {
    VdGePoint3d p;
    if (curve->getPointAtParam(start + k * (end - start) / (count - 1), p) != Vd_eOk) continue;
    points[made++] = {p.x, p.y, p.z};
  }
  return made;
}

// The profile of the surface under the line start-end: the first projected piece sampled at up to
// maxCount points. The number of points written.
int32_t ProjectLineOnToSurface(const VdDbSurface *surface, const sPoint *start, const sPoint *end, sPoint *points,
                               int32_t maxCount) {
  if (maxCount <= 1) return 0;
  VdDbLine line(VdGePoint3d(start->x, start->y, start->z), VdGePoint3d(end->x, end->y, end->z));
  Projected projected;
  if (surface->projectOnToSurface(&line, kProjectionDirection, &projected.entities) != Vd_eOk ||
      projected.entities.empty())
    return 0;
  const VdDbCurve *curve = VdDbCurve::cast(projected.entities.front());
  double from = 0.0, to = 0.0;
  if (!curve || curve->getStartParam(from) != Vd_eOk || curve->getEndParam(to) != Vd_eOk) return 0;
  return SampleCurveByParameter(curve, from, to, points, maxCount);
}

int32_t GetHostSurfaceElevationAtPoint(const CADObjectIdentifier *identifier, const sPoint *point, double *height,
                                       double offset) {
  *height = 0.0;
  OpenSurface open(identifier);
  sPoint on{};
  if (!open.surface || ProjectPointOnToSurface(open.surface, point, &on) != 1) return -1;
  *height = on.z + offset;
  return 1;
}

int32_t GetHostSurfaceElevationsAtsPline(const CADObjectIdentifier *identifier, sPLine *polyline, double offset) {
  OpenSurface open(identifier);
  if (!open.surface) return -1;
  int32_t result = -1;
  for (sPLineVertex *v = polyline->GetFirstVertex(); v; v = v->NextVertex()) {
    sPoint on{};
    if (ProjectPointOnToSurface(open.surface, &v->Point, &on) != 1) continue;
    v->Point.z = on.z + offset;
    result = 1;
  }
  return result;
}

// Appends the profile of the open surface under start-end to profile: 1 when a point was appended.
int32_t AppendSurfaceProfile(const VdDbSurface *surface, const sPoint *start, const sPoint *end, sPLine *profile) {
  sPoint points[kSurfaceProfileSamples];
  const int32_t count = ProjectLineOnToSurface(surface, start, end, points, kSurfaceProfileSamples);
  int32_t result = -1;
  for (int32_t i = 0; i < count; ++i) {
    sPLineVertex *v = NewsPLineVertex(profile, __FILE__, __LINE__);
    if (!v) continue;
    v->Point = points[i];
    v->Bulge = 0.0;
    result = 1;
  }
  return result;
}

int32_t GetHostSurfaceProfile(const CADObjectIdentifier *identifier, const sPoint *start, const sPoint *end,
                              sPLine *profile) {
  OpenSurface open(identifier);
  if (!open.surface) return -1;
  return AppendSurfaceProfile(open.surface, start, end, profile);
}

// Every ground line from first on gets its cross section refilled, the surface opened once.
int32_t GetHostSurfaceProfiles(const CADObjectIdentifier *identifier, PathClearanceGroundLine *first) {
  OpenSurface open(identifier);
  if (!open.surface) return -1;
  int32_t result = -1;
  for (PathClearanceGroundLine *line = first; line; line = NextRecord(line)) {
    DropsPLineVertexList(&line->SurfaceCrossSection);
    if (AppendSurfaceProfile(open.surface, &line->StartPt, &line->EndPt, &line->SurfaceCrossSection) == 1) result = 1;
  }
  return result;
}

}  // namespace

int32_t IdentifySurfaceKind(CADObjectIdentifier *identifier) {
  VdDbObjectId id;
  VdDbObject *object = nullptr;
  if (!identifier || !identifier->Valid || GetCADObjectId(identifier, &id) != 1 ||
      vdbOpenObject(object, id, VdOpenMode::kForRead) != Vd_eOk)
    return -1;
  int32_t result = 1;
  if (VdDbSurface::cast(object))
    identifier->ObjectType = CADOBJECT_HostSurface;
  else if (IsEntityVendrakNamedDXFEntity(object->isA(), kCivilSurfaceDxfName, nullptr) == 1)
    identifier->ObjectType = CADOBJECT_CivilSurface;
  else
    result = -1;
  object->close();
  return result;
}

int32_t _impGetGroundElevationAtPoint(DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface,
                                      int32_t unused, sPoint *point, double *height, double offset, bool civil) {
  if (!object || !point || !height) return -1;
  CADObjectIdentifier *identifier = ChosenSurface(object, surface);
  switch (identifier->ObjectType) {
    case CADOBJECT_HostSurface:
      return GetHostSurfaceElevationAtPoint(identifier, point, height, offset);
    case CADOBJECT_CivilSurface:
      return GetGroundElevationAtPointGeodrin(settings, object, identifier, unused, point, height, offset, civil);
    default:
      return -1;
  }
}

int32_t _impGetGroundElevationsAtsPline(DrawingSettings *settings, MelbrinCadEntity *object, int32_t surface,
                                        sPLine *polyline, double offset, bool civil) {
  if (!object || !polyline) return -1;
  CADObjectIdentifier *identifier = ChosenSurface(object, surface);
  switch (identifier->ObjectType) {
    case CADOBJECT_HostSurface:
      return GetHostSurfaceElevationsAtsPline(identifier, polyline, offset);
    case CADOBJECT_CivilSurface:
      return GetGroundElevationsAtsPlineGeodrin(settings, object, identifier, polyline, offset, civil);
    default:
      return -1;
  }
}

int32_t _impGetElevationProfileFromSurface(MelbrinCadEntity *object, int32_t surface, sPoint *start, sPoint *end,
                                           sPLine *profile) {
  if (!object || !start || !end || !profile) return -1;
  CADObjectIdentifier *identifier = ChosenSurface(object, surface);
  switch (identifier->ObjectType) {
    case CADOBJECT_HostSurface:
      return GetHostSurfaceProfile(identifier, start, end, profile);
    case CADOBJECT_CivilSurface:
      return GetElevationProfileFromSurfaceGeodrin(object, identifier, start, end, profile);
    default:
      return -1;
  }
}

int32_t _impGetElevationProfilesFromSurface(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  if (!object || !first) return -1;
  CADObjectIdentifier *identifier = ChosenSurface(object, surface);
  switch (identifier->ObjectType) {
    case CADOBJECT_HostSurface:
      return GetHostSurfaceProfiles(identifier, first);
    case CADOBJECT_CivilSurface:
      return GetElevationProfilesFromSurfaceGeodrin(object, identifier, first);
    default:
      return -1;
  }
}
