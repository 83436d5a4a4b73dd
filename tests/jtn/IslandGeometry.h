// Independent plane references for the splitter-island and crossing tests: polylines with bulges
// tessellated by their own arc maths, distances to segments, shoelace areas and a brute-force test for
// crossing segments.
#pragma once
#include "dwg/DWG_pline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace island_reference {

inline double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The polyline's points with each bulged segment replaced by `steps` chords of its arc.
inline std::vector<sPoint> Tessellate(const sPLine &line, int steps = 24) {
  std::vector<sPoint> out;
  for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) {
    out.push_back(sPoint{v->Point.x, v->Point.y, 0.0});
    const sPLineVertex *next = v->Next ? v->Next : (line.Closed ? line.GetFirstVertex() : nullptr);
    if (!next || v->Bulge == 0.0) continue;
    const sPoint p = v->Point, q = next->Point;
    const double theta = 4.0 * std::atan(v->Bulge), chord = Dist(p, q);
    if (chord == 0.0) continue;
    const double mx = (p.x + q.x) / 2.0, my = (p.y + q.y) / 2.0;
    const double ux = (q.x - p.x) / chord, uy = (q.y - p.y) / chord;
    const double d = chord / 2.0 / std::tan(theta / 2.0);
    const sPoint c{mx - uy * d, my + ux * d, 0.0};
    const double r = Dist(c, p), a0 = std::atan2(p.y - c.y, p.x - c.x);
    for (int i = 1; i < steps; ++i) {
      const double a = a0 + theta * i / steps;
      out.push_back(sPoint{c.x + r * std::cos(a), c.y + r * std::sin(a), 0.0});
    }
  }
  return out;
}

inline double DistToSegment(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
  t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

inline double DistToPoints(const std::vector<sPoint> &points, const sPoint &p) {
  double best = INFINITY;
  for (size_t i = 0; i + 1 < points.size(); ++i) best = std::min(best, DistToSegment(p, points[i], points[i + 1]));
  if (points.size() == 1) best = Dist(points[0], p);
  return best;
}

// Signed shoelace area of the ring (anticlockwise positive); the closing segment is implied.
inline double Area(const std::vector<sPoint> &ring) {
  // Relative to the first point, so that far coordinates keep their precision.
  double a = 0.0;
  if (ring.empty()) return 0.0;
  const sPoint o = ring[0];
  for (size_t i = 0; i < ring.size(); ++i) {
    const sPoint &p = ring[i], &q = ring[(i + 1) % ring.size()];
    a += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
  }
  return a / 2.0;
}

inline double Cross(const sPoint &o, const sPoint &a, const sPoint &b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// True when two non-neighbouring segments of the ring cross properly (each strictly separates the other's
// ends, measured relative to the segment lengths so that far coordinates do not matter). Not closed, the
// points are an open line: no segment runs from the last back to the first.
inline bool RingCrossesItself(const std::vector<sPoint> &ring, bool closed = true) {
  const size_t n = ring.size();
  const size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
  for (size_t i = 0; i < segments; ++i) {
    const sPoint &a = ring[i], &b = ring[(i + 1) % n];
    const double la = Dist(a, b);
    if (la == 0.0) continue;
    for (size_t j = i + 2; j < segments; ++j) {
      if ((j + 1) % n == i) continue;
      const sPoint &c = ring[j], &d = ring[(j + 1) % n];
      // Segments whose boxes are apart cannot cross.
      if (std::max(c.x, d.x) < std::min(a.x, b.x) || std::min(c.x, d.x) > std::max(a.x, b.x) ||
          std::max(c.y, d.y) < std::min(a.y, b.y) || std::min(c.y, d.y) > std::max(a.y, b.y))
        continue;
      const double lc = Dist(c, d);
      if (lc == 0.0) continue;
      const double eps = 1e-9;
      const double d1 = Cross(a, b, c) / la, d2 = Cross(a, b, d) / la, d3 = Cross(c, d, a) / lc, d4 = Cross(c, d, b) / lc;
      const double tol = eps * (la + lc);
      if (((d1 > tol && d2 < -tol) || (d1 < -tol && d2 > tol)) && ((d3 > tol && d4 < -tol) || (d3 < -tol && d4 > tol)))
        return true;
    }
  }
  return false;
}

}  // namespace island_reference
