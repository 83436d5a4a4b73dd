/*
** The smooth join between two directed end points (see JTN_SplineJoin.h). The curve is the shared
** B-spline of the geometry library; its sampled points are appended as plain vertices. The sampler
** stores the end point one place beyond its count, so the points are read from its array directly.
*/
#include "jtn/JTN_SplineJoin.h"

#include "general/GEN_POINTS.h"
#include "general/GEN_SPLINE.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kDefaultTension = 0.35;
}  // namespace

int32_t BuildSplineJoinPolyline(sPLine *polyline, double scale, double step, const sPoint *start,
                                double startDirection, const sPoint *end, double endDirection,
                                const double *tension, sPLine *marker1, sPLine *marker2) {
  if (!polyline || !start || !end || !(step > 0.0)) return -1;
  const double t = tension ? *tension : kDefaultTension;
  const double d = Distance2D(start, end);
  if (!(d > step)) return -1;
  sPoint control[6];
  control[0] = *start;
  VectorEnd(start, step, startDirection, &control[1]);
  VectorEnd(start, d * t, startDirection, &control[2]);
  VectorEnd(end, -d * t, endDirection, &control[3]);
  VectorEnd(end, -step, endDirection, &control[4]);
  control[5] = *end;
  const int32_t count = int32_t(std::min(d / step, 1e6));
  cBezierSpline curve(scale);
  if (!curve.MakeSpline(count, control, 6, -1) || !curve.Points) return -1;
  for (int32_t i = 0; i < count; ++i) {
    const sPoint &p = curve.Points[i];
    polyline->Add(p.x, p.y, p.z, 0.0, 0, nullptr);
  }
  if (marker1) {
    marker1->Add(&control[0], 0.0, 0, 0, nullptr);
    marker1->Add(&control[2], 0.0, 0, 0, nullptr);
  }
  if (marker2) {
    marker2->Add(&control[5], 0.0, 0, 0, nullptr);
    marker2->Add(&control[3], 0.0, 0, 0, nullptr);
  }
  return 1;
}
