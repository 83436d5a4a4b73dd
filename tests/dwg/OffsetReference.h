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
#include <string>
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

// The kind of a rough line: each vertex up to `aside` metres to either side of a base line, steps of
// `shortest` to `longest` metres along it. With a `bend` (1/m, positive turning left) the base line is a
// circle and about half the segments are arcs of it (bulged by its turning over the step), the rest chords.
struct RoughShape {
  double aside, shortest, longest, bend;
};
// The steps of 0.5 to 1.5 cm with 0.3 mm of roughness that the rough-line trials began with.
constexpr RoughShape kFineRoughness{3e-4, 0.005, 0.015, 0.0};

// A densely stepped, slightly rough line of a property trial: m units to the metre (engine units on even
// trials, millimetres on odd ones), a random heading, a start 67 m, 10 km or 1000 km out at a random
// bearing, 200 vertices stepped and pushed aside as the shape says, rounded to the micrometre; heading
// due west when asked. Along is where the step after the last vertex would end (on a bent line, its
// length along the base circle).
struct RoughLine {
  double m, heading, along;
  sPoint start;
};
template <typename Line>
RoughLine MakeRoughLine(int trial, std::mt19937 &random, Line &line, const RoughShape &shape = kFineRoughness,
                        bool west = false) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RoughLine r{};
  r.m = trial % 2 ? 1e3 : 1e6;
  r.heading = (unit(random) * 2.0 - 1.0) * kPi;
  if (west) r.heading = kPi;
  const double reach = r.m * std::array{67.0, 1e4, 1e6}[(trial / 2) % 3];
  const double where = unit(random) * 2.0 * kPi;
  r.start = sPoint{reach * std::cos(where), reach * std::sin(where), 0.0};
  const double m = r.m, bend = shape.bend / m;
  auto round = [m](double v) { return std::round(v / (1e-6 * m)) * (1e-6 * m); };
  double previous = 0.0;
  for (int i = 0; i < 200; ++i) {
    const double side = (unit(random) * 2.0 - 1.0) * shape.aside * m;
    // The base line's point and direction at the length along it.
    const double h = r.heading + bend * r.along;
    const double bx = bend == 0.0 ? r.along * std::cos(h) : (std::sin(h) - std::sin(r.heading)) / bend;
    const double by = bend == 0.0 ? r.along * std::sin(h) : (std::cos(r.heading) - std::cos(h)) / bend;
    const double ux = std::cos(h), uy = std::sin(h);
    if (bend != 0.0 && i > 0 && unit(random) < 0.5)
      line.GetLastVertex()->Bulge = std::tan(bend * (r.along - previous) / 4.0);
    line.Add(round(r.start.x + bx - side * uy), round(r.start.y + by + side * ux), 0, 0, 0, nullptr);
    previous = r.along;
    r.along += m * (shape.shortest + (shape.longest - shape.shortest) * unit(random));
  }
  return r;
}

// What an offset of a rough line does wrong, judged on the source and the offset moved by -origin (so
// that the plan geometry above is exact enough far out), with the distance going linearly by length from
// `from` at the source's start to `to` at its end (signed, positive RIGHT of travel):
// - backwards: consecutive offset vertices whose step runs against the source where it is nearest;
// - nearer: an offset vertex or segment middle nearer the source than the distance wanted anywhere within
//   twice the distance along (to a millionth), or on the wrong side; farther: one beyond 1.01 times it;
// - off (only when the distance is constant): an offset vertex neither the distance from the source nor
//   the distance from the line or circle of a source segment within reach (to a millionth): every vertex
//   of a mitred, cut or met offset lies on the offset of some segment;
// - ends: an end of the offset not square off the source's end segment at the distance there, unless
//   that square point lies nearer the source than the distance and the end lies at the distance near it.
struct RoughOffsetFaults {
  int backwards = 0, nearer = 0, farther = 0, off = 0, ends = 0;
  std::string first;  // where the first fault of each kind lies, for the failure message
};
inline RoughOffsetFaults RoughOffsetFaultsOf(const sPLine &source, const sPLine &offset, const sPoint &origin,
                                             double from, double to) {
  auto relative = [&origin](const sPLine &line) {
    std::vector<Row> rows;
    for (const sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next)
      rows.push_back(Row{v->Point.x - origin.x, v->Point.y - origin.y, 0, v->Bulge});
    return rows;
  };
  const std::vector<Segment> src = SegmentsOf(relative(source), false);
  const std::vector<Row> out = relative(offset);
  RoughOffsetFaults faults;
  if (src.empty() || out.empty()) {
    ++faults.ends;
    faults.first = "no offset";
    return faults;
  }
  std::vector<double> stations{0.0};
  for (const Segment &s : src) {
    const double chord = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
    const double half = 2.0 * std::atan(std::fabs(s.bulge));
    stations.push_back(stations.back() + (s.bulge == 0 ? chord : chord * half / std::sin(half)));
  }
  const double total = stations.back(), reach = 2.0 * std::max(std::fabs(from), std::fabs(to));
  auto wanted = [&](double station) { return std::fabs(from + (to - from) * std::clamp(station, 0.0, total) / total); };
  const double tolerance = 1e-6;
  auto note = [&](int *count, const char *what, size_t i, double at) {
    if (*count == 0)
      faults.first += std::string(what) + " at offset vertex " + std::to_string(i) + " of " +
                      std::to_string(out.size()) + ", " + std::to_string(at) + " along the source of " +
                      std::to_string(total) + "; ";
    ++*count;
  };
  size_t index = 0;
  auto check = [&](double x, double y) {
    const Nearest near = NearestOn(src, false, x, y);
    const double station = stations[near.segment] + near.t * (stations[near.segment + 1] - stations[near.segment]);
    const double least = std::min(wanted(station - reach), wanted(station + reach));
    const double most = std::max(wanted(station - reach), wanted(station + reach));
    double px, py;
    PointAt(src[near.segment], near.t, &px, &py);
    const double cross = near.tx * (y - py) - near.ty * (x - px);
    if (near.distance < least * (1.0 - tolerance) || (from > 0 ? cross > 0 : cross < 0))
      note(&faults.nearer, "nearer", index, station);
    if (near.distance > most * 1.01) note(&faults.farther, "farther", index, station);
    return near;
  };
  for (size_t i = 0; i < out.size(); ++i) {
    index = i;
    const Nearest near = check(out[i].x, out[i].y);
    if (from == to && std::fabs(near.distance - std::fabs(from)) > tolerance * std::fabs(from)) {
      bool onCarrier = false;
      for (size_t k = 0; k < src.size() && !onCarrier; ++k)
        onCarrier = std::fabs(CarrierDistance(src[k], out[i].x, out[i].y) - std::fabs(from)) <=
                        tolerance * std::fabs(from) &&
                    NearestOn(std::vector<Segment>{src[k]}, false, out[i].x, out[i].y).distance <=
                        1.01 * std::fabs(from);
      if (!onCarrier) note(&faults.off, "off", i, near.distance);
    }
    if (i + 1 == out.size()) break;
    const Segment piece{out[i].x, out[i].y, out[i + 1].x, out[i + 1].y, out[i].bulge};
    double mx, my;
    PointAt(piece, 0.5, &mx, &my);
    const Nearest middle = check(mx, my);
    if ((out[i + 1].x - out[i].x) * middle.tx + (out[i + 1].y - out[i].y) * middle.ty <= 0.0)
      note(&faults.backwards, "backwards", i, stations[middle.segment]);
  }
  // Square ends: the start moved by the distance along the right normal of the first segment's start,
  // the end along that of the last segment's end. Where that square point lies nearer the rest of the
  // source than the distance, the end cannot be there: it lies at the distance from the source instead,
  // within twice the distance of the source's end along it.
  auto endFits = [&](const Row &end, double sx, double sy, double d, bool atStart) {
    if (std::hypot(end.x - sx, end.y - sy) <= tolerance * std::fabs(d)) return true;
    if (NearestOn(src, false, sx, sy).distance >= std::fabs(d) * (1.0 - tolerance)) return false;
    const Nearest near = NearestOn(src, false, end.x, end.y);
    const double station = stations[near.segment] + near.t * (stations[near.segment + 1] - stations[near.segment]);
    const double least = std::min(wanted(station - reach), wanted(station + reach));
    const double most = std::max(wanted(station - reach), wanted(station + reach));
    return near.distance >= least * (1.0 - tolerance) && near.distance <= most * (1.0 + tolerance) &&
           (atStart ? station <= reach : station >= total - reach);
  };
  double tx, ty;
  TangentAt(src.front(), 0.0, &tx, &ty);
  if (!endFits(out.front(), src.front().x0 + ty * from, src.front().y0 - tx * from, from, true))
    note(&faults.ends, "start not square", 0, 0.0);
  TangentAt(src.back(), 1.0, &tx, &ty);
  if (!endFits(out.back(), src.back().x1 + ty * to, src.back().y1 - tx * to, to, false))
    note(&faults.ends, "end not square", out.size() - 1, total);
  return faults;
}

// No fault of any kind (off is only judged at a constant distance), the first of each named on failure.
inline void ExpectNoRoughOffsetFaults(const RoughOffsetFaults &faults) {
  SCOPED_TRACE(faults.first);
  EXPECT_EQ(faults.ends, 0);
  EXPECT_EQ(faults.backwards, 0);
  EXPECT_EQ(faults.nearer, 0);
  EXPECT_EQ(faults.farther, 0);
  EXPECT_EQ(faults.off, 0);
}

}  // namespace offsetref
