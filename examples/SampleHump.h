/*
** The ground of the example programs' 3D clearance check: level ground at z = 0 with a hump across the
** x axis, a smooth crest (a cosine) of kHumpHeight over kHumpLength along x centred on x = kHumpAt,
** running in y without end (metres). The four functions are the surface services as a host offers them
** through the engine's block (the height at a point, the heights along a polyline, the profile along
** a line, the profiles of a list of ground lines), answering for every object and surface.
*/
#pragma once
#include "clay/CLAY_LIST.h"
#include "drv/DRV_3DMemory.h"
#include "dwg/DWG_pline.h"

#include <cmath>
#include <cstdint>

struct DrawingSettings;
struct MelbrinCadEntity;

constexpr double kHumpAt = 20.0;
constexpr double kHumpLength = 10.0;
constexpr double kHumpHeight = 0.6;
// Points of a profile along a line, as the host's surface gives them.
constexpr int32_t kHumpProfileSamples = 100;

inline double HumpZ(double x, double /*y*/) {
  const double u = (x - kHumpAt) / (kHumpLength / 2);
  if (!(std::fabs(u) < 1.0)) return 0.0;
  return kHumpHeight * (1.0 + std::cos(3.14159265358979323846 * u)) / 2;
}

inline int32_t HumpElevationAtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *point, double *height,
                                    double offset, bool) {
  *height = HumpZ(point->x, point->y) + offset;
  return 1;
}

inline int32_t HumpElevationsAtsPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) v->Point.z = HumpZ(v->Point.x, v->Point.y) + offset;
  return 1;
}

// Appends the profile from start to end (evenly spaced samples, world coordinates with z on the ground).
inline int32_t HumpProfile(MelbrinCadEntity *, int32_t, sPoint *start, sPoint *end, sPLine *profile) {
  for (int32_t k = 0; k < kHumpProfileSamples; ++k) {
    const double t = double(k) / (kHumpProfileSamples - 1);
    const double x = start->x + t * (end->x - start->x), y = start->y + t * (end->y - start->y);
    profile->Add(x, y, HumpZ(x, y), 0.0, 0, nullptr);
  }
  return 1;
}

// Refills the cross section of every ground line from first to the end of its list.
inline int32_t HumpProfiles(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  for (PathClearanceGroundLine *l = first; l; l = NextRecord(l)) {
    DropsPLineVertexList(&l->SurfaceCrossSection);
    HumpProfile(object, surface, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection);
  }
  return 1;
}
