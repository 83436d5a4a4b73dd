// Exact plan geometry of polylines with bulges for checking offsets against: the distance from a point
// to a polyline with its nearest point and the direction of travel there, points along a segment, the
// enclosed area and a crossing test. Written from the definition of a bulge (tan of a quarter of the
// included angle, positive anticlockwise, stored on the segment's start vertex) and sharing no code
// with the engine, so that it can judge the engine's offsets.
#pragma once
#include "tests/dwg/PLineTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace offsetref {

constexpr double kPi = 3.141592653589793;

// One segment of a polyline: from (x0, y0) to (x1, y1) with the bulge.
struct Segment {
  double x0, y0, x1, y1, bulge;
};

// The segments of the rows, with the closing one of a closed polyline; segments without length go.
inline std::vector<Segment> SegmentsOf(const std::vector<Row> &rows, bool closed) {
  std::vector<Segment> segments;
  const size_t n = rows.size();
  for (size_t i = 0; i + 1 < n || (closed && i < n && n > 1); ++i) {
    const Row &a = rows[i], &b = rows[(i + 1) % n];
    if (a.x != b.x || a.y != b.y) segments.push_back(Segment{a.x, a.y, b.x, b.y, a.bulge});
  }
  return segments;
}

// The circle of an arc segment: centre, radius, angle of the start seen from the centre and the signed
// included angle (positive anticlockwise).
struct Circle {
  double cx, cy, r, start, sweep;
};

inline Circle CircleOf(const Segment &s) {
  const double sweep = 4 * std::atan(s.bulge);
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double chord = std::hypot(dx, dy);
  // The centre lies cot(sweep / 2) half-chords left of the chord's middle (right for a negative cot).
  const double cot = std::cos(sweep / 2) / std::sin(sweep / 2);
  Circle c;
  c.cx = (s.x0 + s.x1) / 2 - dy / 2 * cot;
  c.cy = (s.y0 + s.y1) / 2 + dx / 2 * cot;
  c.r = chord / (2 * std::fabs(std::sin(sweep / 2)));
  c.start = std::atan2(s.y0 - c.cy, s.x0 - c.cx);
  c.sweep = sweep;
  return c;
}

// The point at the fraction t (0..1) of the segment, by length.
inline void PointAt(const Segment &s, double t, double *x, double *y) {
  if (s.bulge == 0) {
    *x = s.x0 + t * (s.x1 - s.x0);
    *y = s.y0 + t * (s.y1 - s.y0);
    return;
  }
  const Circle c = CircleOf(s);
  *x = c.cx + c.r * std::cos(c.start + t * c.sweep);
  *y = c.cy + c.r * std::sin(c.start + t * c.sweep);
}

// The unit direction of travel at the fraction t of the segment.
inline void TangentAt(const Segment &s, double t, double *tx, double *ty) {
  if (s.bulge == 0) {
    const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    *tx = (s.x1 - s.x0) / length;
    *ty = (s.y1 - s.y0) / length;
    return;
  }
  const Circle c = CircleOf(s);
  const double a = c.start + t * c.sweep, sense = c.sweep > 0 ? 1 : -1;
  *tx = -sense * std::sin(a);
  *ty = sense * std::cos(a);
}

// Where a point lies against a polyline: its distance, the segment and fraction of the nearest point,
// and the direction of travel there (at a vertex between two segments the mean of both directions).
struct Nearest {
  double distance = 1e300;
  size_t segment = 0;
  double t = 0;
  double tx = 0, ty = 0;
  bool corner = false;  // the nearest point is a vertex between two segments
};

inline Nearest NearestOn(const std::vector<Segment> &segments, bool closed, double px, double py) {
  Nearest best;
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment &s = segments[i];
    double t;
    if (s.bulge == 0) {
      const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
      t = std::clamp(((px - s.x0) * dx + (py - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    } else {
      const Circle c = CircleOf(s);
      // The angle of the point from the start, in the arc's sense: on the arc when within its sweep,
      // else the nearer end.
      double along = std::atan2(py - c.cy, px - c.cx) - c.start;
      if (c.sweep < 0) along = -along;
      along = std::fmod(std::fmod(along, 2 * kPi) + 2 * kPi, 2 * kPi);
      if (along <= std::fabs(c.sweep)) {
        t = along / std::fabs(c.sweep);
      } else {
        const double d0 = std::hypot(px - s.x0, py - s.y0), d1 = std::hypot(px - s.x1, py - s.y1);
        t = d0 <= d1 ? 0 : 1;
      }
    }
    double x, y;
    if (t == 0) {
      x = s.x0, y = s.y0;
    } else if (t == 1) {
      x = s.x1, y = s.y1;
    } else {
      PointAt(s, t, &x, &y);
    }
    const double distance = std::hypot(px - x, py - y);
    if (distance < best.distance) {
      best.distance = distance;
      best.segment = i;
      best.t = t;
    }
  }
  // The direction of travel there; at a vertex the mean of the arriving and the leaving direction.
  const size_t n = segments.size();
  const Segment &s = segments[best.segment];
  TangentAt(s, best.t, &best.tx, &best.ty);
  const bool hasOther = best.t == 0 ? (closed || best.segment > 0) : best.t == 1 && (closed || best.segment + 1 < n);
  if (hasOther) {
    const Segment &other = segments[best.t == 0 ? (best.segment + n - 1) % n : (best.segment + 1) % n];
    double ox, oy;
    TangentAt(other, best.t == 0 ? 1 : 0, &ox, &oy);
    best.tx += ox;
    best.ty += oy;
    best.corner = true;
  }
  return best;
}

// The distance from the point to the carrier of a segment: the infinite line of a straight one, the
// whole circle of an arc.
inline double CarrierDistance(const Segment &s, double px, double py) {
  if (s.bulge != 0) {
    const Circle c = CircleOf(s);
    return std::fabs(std::hypot(px - c.cx, py - c.cy) - c.r);
  }
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  return std::fabs((px - s.x0) * dy - (py - s.y0) * dx) / std::hypot(dx, dy);
}

// The area enclosed (positive anticlockwise): the polygon of the vertices and each arc's cap.
inline double Area(const std::vector<Row> &rows) {
  double area = 0;
  for (const Segment &s : SegmentsOf(rows, true)) {
    area += (s.x0 * s.y1 - s.x1 * s.y0) / 2;
    if (s.bulge != 0) {
      const Circle c = CircleOf(s);
      area += c.r * c.r / 2 * (c.sweep - std::sin(c.sweep));
    }
  }
  return area;
}

// Whether two segments of the polyline, other than neighbours, cross: arcs are cut into chords of at
// most 2.5 degrees first. *where receives a point of the first crossing found.
inline bool SelfCrosses(const std::vector<Row> &rows, bool closed, double *wx = nullptr, double *wy = nullptr) {
  std::vector<double> xs, ys;
  const std::vector<Segment> segments = SegmentsOf(rows, closed);
  for (const Segment &s : segments) {
    const int pieces = s.bulge == 0 ? 1 : std::max(1, int(std::ceil(std::fabs(4 * std::atan(s.bulge)) / (kPi / 72))));
    for (int k = 0; k < pieces; ++k) {
      double x, y;
      PointAt(s, double(k) / pieces, &x, &y);
      xs.push_back(x);
      ys.push_back(y);
    }
  }
  if (segments.empty()) return false;
  xs.push_back(segments.back().x1);
  ys.push_back(segments.back().y1);
  const size_t m = xs.size() - 1;  // chords
  auto side = [&](size_t a, size_t b, size_t c) {
    return (xs[b] - xs[a]) * (ys[c] - ys[a]) - (ys[b] - ys[a]) * (xs[c] - xs[a]);
  };
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = i + 2; j < m; ++j) {
      if (closed && i == 0 && j == m - 1) continue;
      if (side(i, i + 1, j) * side(i, i + 1, j + 1) < 0 && side(j, j + 1, i) * side(j, j + 1, i + 1) < 0) {
        if (wx) *wx = xs[i];
        if (wy) *wy = ys[i];
        return true;
      }
    }
  }
  return false;
}

// Whether the point lies |d| from the source on the side the sign of d says (RIGHT of travel for
// d > 0), within the tolerance. Where the nearest source point is a corner and the point lies farther
// from it, the offsets of the two segments are carried on until they meet (a mitre of two lines, the
// meeting point of a line and a circle or of two circles): the point then lies |d| from the carrier
// of one of the two segments.
inline ::testing::AssertionResult LiesAtOffset(const std::vector<Segment> &source, bool closed, double px, double py,
                                               double d, double tolerance) {
  const Nearest near = NearestOn(source, closed, px, py);
  double off = std::fabs(near.distance - std::fabs(d));
  if (near.corner && near.distance > std::fabs(d)) {
    const size_t n = source.size();
    const Segment &other = source[near.t == 0 ? (near.segment + n - 1) % n : (near.segment + 1) % n];
    off = std::min({off, std::fabs(CarrierDistance(source[near.segment], px, py) - std::fabs(d)),
                    std::fabs(CarrierDistance(other, px, py) - std::fabs(d))});
  }
  double x, y;
  PointAt(source[near.segment], near.t, &x, &y);
  const double cross = near.tx * (py - y) - near.ty * (px - x);
  if (off > tolerance || (d > 0 ? cross > 0 : cross < 0))
    return ::testing::AssertionFailure() << "(" << px << ", " << py << ") lies " << near.distance
                                         << " from the source, " << (cross < 0 ? "right" : "left")
                                         << " of travel; expected " << std::fabs(d) << (d > 0 ? " right" : " left");
  return ::testing::AssertionSuccess();
}

// Every vertex of the offset and points at a quarter, half and three quarters of every segment (arcs
// included) lie at the offset of the source (LiesAtOffset), and the offset does not cross itself.
inline ::testing::AssertionResult IsOffsetOf(const std::vector<Row> &source, bool sourceClosed,
                                             const std::vector<Row> &offset, bool offsetClosed, double d,
                                             double tolerance = 1e-6) {
  const std::vector<Segment> from = SegmentsOf(source, sourceClosed);
  const std::vector<Segment> pieces = SegmentsOf(offset, offsetClosed);
  for (const Segment &s : pieces) {
    for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      double x, y;
      PointAt(s, t, &x, &y);
      ::testing::AssertionResult result = LiesAtOffset(from, sourceClosed, x, y, d, tolerance);
      if (!result) return result;
    }
  }
  double x, y;
  if (SelfCrosses(offset, offsetClosed, &x, &y))
    return ::testing::AssertionFailure() << "the offset crosses itself near (" << x << ", " << y << ")";
  return ::testing::AssertionSuccess();
}

// A densely stepped, slightly rough line of a property trial: m units to the metre (engine units on even
// trials, millimetres on odd ones), a random heading, a start 67 m, 10 km or 1000 km out at a random
// bearing, steps of 0.5 to 1.5 cm, each vertex up to 0.3 mm aside, rounded to the micrometre. Along is
// where the step after the last vertex would end.
struct RoughLine {
  double m, heading, along;
  sPoint start;
};
template <typename Line>
RoughLine MakeRoughLine(int trial, std::mt19937 &random, Line &line) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RoughLine r{};
  r.m = trial % 2 ? 1e3 : 1e6;
  r.heading = (unit(random) * 2.0 - 1.0) * kPi;
  const double reach = r.m * std::array{67.0, 1e4, 1e6}[(trial / 2) % 3];
  const double where = unit(random) * 2.0 * kPi;
  r.start = sPoint{reach * std::cos(where), reach * std::sin(where), 0.0};
  const double ux = std::cos(r.heading), uy = std::sin(r.heading), m = r.m;
  auto round = [m](double v) { return std::round(v / (1e-6 * m)) * (1e-6 * m); };
  for (int i = 0; i < 200; ++i) {
    const double side = (unit(random) * 2.0 - 1.0) * 3e-4 * m;
    line.Add(round(r.start.x + r.along * ux - side * uy), round(r.start.y + r.along * uy + side * ux), 0, 0, 0, nullptr);
    r.along += 0.01 * m * (0.5 + unit(random));
  }
  return r;
}

}  // namespace offsetref
