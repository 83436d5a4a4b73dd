// Independent plan geometry for the envelope tests: a polyline's points, a ring's signed area (shoelace,
// anticlockwise positive), the even-odd inside test and the distance to a ring's edges.
#pragma once
#include "dwg/DWG_pline.h"

#include <algorithm>
#include <cmath>
#include <vector>

inline void FillLine(sPLine *line, const std::vector<sPoint> &points) {
  DropsPLineVertexList(line);
  for (const sPoint &p : points) line->Add(&p, 0.0, 0, 0, nullptr);
}
inline std::vector<sPoint> LinePoints(const sPLine &line) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) out.push_back(v->Point);
  return out;
}
inline double RingArea(const std::vector<sPoint> &p) {
  double a = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const sPoint &u = p[i], &w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return a / 2.0;
}
inline bool InsideRing(const std::vector<sPoint> &ring, const sPoint &p) {
  bool in = false;
  for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
    const sPoint &a = ring[i], &b = ring[j];
    if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
  }
  return in;
}
// The distance from p to the edges of a ring, or of an open line (closed false).
inline double RingEdgeDistance(const std::vector<sPoint> &ring, const sPoint &p, bool closed = true) {
  double best = 1e300;
  if (ring.size() == 1) return std::hypot(ring[0].x - p.x, ring[0].y - p.y);
  for (size_t i = 0; i + (closed ? 0 : 1) < ring.size(); ++i) {
    const sPoint &a = ring[i], &b = ring[(i + 1) % ring.size()];
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y));
  }
  return best;
}
