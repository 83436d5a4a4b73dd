// The host's ground surface for 3D clearance tests, answered from a function of plan position that the
// test states once (and computes its expected gaps from): elevations at points and along polylines, and
// profiles sampled evenly along each ground line.
#pragma once

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_MAIN.h"

#include <functional>
#include <memory>

namespace ground_stub {

inline std::function<double(double, double)> gGroundZ;
inline int32_t gProfileSteps = 80;

inline int32_t AtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *p, double *height,
                       double offset, bool) {
  *height = gGroundZ(p->x, p->y) + offset;
  return 1;
}
inline int32_t AtPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex())
    v->Point.z = gGroundZ(v->Point.x, v->Point.y) + offset;
  return 1;
}
inline int32_t Profile(MelbrinCadEntity *, int32_t, sPoint *start, sPoint *end, sPLine *profile) {
  for (int32_t k = 0; k <= gProfileSteps; ++k) {
    const double t = double(k) / gProfileSteps;
    const double x = start->x + t * (end->x - start->x), y = start->y + t * (end->y - start->y);
    profile->Add(x, y, gGroundZ(x, y), 0.0, 0, nullptr);
  }
  return 1;
}
inline int32_t Profiles(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  for (PathClearanceGroundLine *l = first; l; l = NextRecord(l)) {
    DropsPLineVertexList(&l->SurfaceCrossSection);
    Profile(object, surface, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection);
  }
  return 1;
}

// The ground function, the profiles' number of steps, and the four callbacks in the host's block.
template <typename Block>
void Install(Block *block, std::function<double(double, double)> ground, int32_t profileSteps) {
  gGroundZ = std::move(ground);
  gProfileSteps = profileSteps;
  GVSlot(block, SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);
  GVSlot(block, SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&AtPline);
  GVSlot(block, SLOT_GetElevationProfileFromSurface) = reinterpret_cast<void *>(&Profile);
  GVSlot(block, SLOT_GetElevationProfilesFromSurface) = reinterpret_cast<void *>(&Profiles);
}

}  // namespace ground_stub
