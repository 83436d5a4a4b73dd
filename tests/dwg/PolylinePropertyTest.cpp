// Property tests of the polyline queries at base points from the origin to 1e7 and in every direction:
// point-in-outline for outlines with arcs against a densified outline, polyline intersections in both
// argument orders against a brute-force search with its own long double segment tests, and closed
// polylines that must not meet themselves at their closing point.
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using LD = long double;
constexpr LD kPi = 3.141592653589793238462643383279502884L;

struct Seg {
  sPoint s, e;
  double b;
};

std::vector<Seg> SegmentsOf(const sPLine &pl, bool closeByFlag) {
  std::vector<Seg> segs;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v && v->Next; v = v->Next)
    segs.push_back({v->Point, v->Next->Point, v->Bulge});
  if (closeByFlag) segs.push_back({pl.GetLastVertex()->Point, pl.GetFirstVertex()->Point, pl.GetLastVertex()->Bulge});
  return segs;
}

// The circle of an arc segment in long double: centre and radius, start angle and signed sweep.
struct Circle {
  LD cx, cy, r, a0, sweep;
};

Circle CircleOf(const Seg &g) {
  const LD dx = LD(g.e.x) - g.s.x, dy = LD(g.e.y) - g.s.y;
  const LD c = std::sqrt(dx * dx + dy * dy);
  const LD theta = 4 * std::atan(LD(g.b));
  // The centre lies on the chord's bisector, at (h / tan(theta / 2)) along the left normal.
  const LD h = c / 2, off = h / std::tan(theta / 2);
  Circle k;
  k.cx = g.s.x + dx / 2 - dy / c * off;
  k.cy = g.s.y + dy / 2 + dx / c * off;
  k.r = std::sqrt((g.s.x - k.cx) * (g.s.x - k.cx) + (g.s.y - k.cy) * (g.s.y - k.cy));
  k.a0 = std::atan2(g.s.y - k.cy, g.s.x - k.cx);
  k.sweep = theta;
  return k;
}

// Where along the arc (0 at its start, 1 at its end) the circle point at angle a lies; outside [0, 1]
// when it is off the arc.
LD ArcFraction(const Circle &k, LD a) {
  LD t = std::fmod((a - k.a0) * (k.sweep > 0 ? 1 : -1), 2 * kPi);
  if (t < 0) t += 2 * kPi;
  const LD f = t / std::fabs(k.sweep);
  // Points just before the start come out near 2 pi.
  return f > 1 && t > kPi + std::fabs(k.sweep) / 2 ? (t - 2 * kPi) / std::fabs(k.sweep) : f;
}

// Base points: the origin, 1e3, 1e6, 1e7 and four random ones up to 1e7.
std::vector<double> Bases(std::mt19937_64 &rng) {
  std::uniform_real_distribution<double> any(0, 1e7);
  std::vector<double> bases = {0, 1e3, 1e6, 1e7};
  for (int i = 0; i < 4; ++i) bases.push_back(any(rng));
  return bases;
}

// ---- Point in outline ----

// The outline as straight pieces: each arc cut into `pieces` chords (its ends kept exactly).
std::vector<sPoint> Densified(const std::vector<Seg> &segs, int pieces) {
  std::vector<sPoint> pts;
  for (const Seg &g : segs) {
    pts.push_back(g.s);
    if (g.b == 0) continue;
    const Circle k = CircleOf(g);
    for (int i = 1; i < pieces; ++i) {
      const LD a = k.a0 + k.sweep * i / pieces;
      pts.push_back(Pt(double(k.cx + k.r * std::cos(a)), double(k.cy + k.r * std::sin(a))));
    }
  }
  return pts;
}

bool InsideDensified(const std::vector<sPoint> &pts, const sPoint &q) {
  bool inside = false;
  for (size_t i = 0; i < pts.size(); ++i) {
    const sPoint &a = pts[i], &b = pts[(i + 1) % pts.size()];
    if ((a.y > q.y) == (b.y > q.y)) continue;
    const LD x = a.x + (LD(q.y) - a.y) * (LD(b.x) - a.x) / (LD(b.y) - a.y);
    if (x > q.x) inside = !inside;
  }
  return inside;
}

// The plan distance from q to the true outline.
LD DistanceToOutline(const std::vector<Seg> &segs, const sPoint &q) {
  LD best = 1e300L;
  for (const Seg &g : segs) {
    const LD ds = std::hypot(LD(q.x) - g.s.x, LD(q.y) - g.s.y), de = std::hypot(LD(q.x) - g.e.x, LD(q.y) - g.e.y);
    best = std::min({best, ds, de});
    if (g.b == 0) {
      const LD dx = LD(g.e.x) - g.s.x, dy = LD(g.e.y) - g.s.y, l2 = dx * dx + dy * dy;
      const LD t = ((LD(q.x) - g.s.x) * dx + (LD(q.y) - g.s.y) * dy) / l2;
      if (t > 0 && t < 1) best = std::min(best, std::fabs((LD(q.y) - g.s.y) * dx - (LD(q.x) - g.s.x) * dy) / std::sqrt(l2));
    } else {
      const Circle k = CircleOf(g);
      const LD f = ArcFraction(k, std::atan2(q.y - k.cy, q.x - k.cx));
      if (f >= 0 && f <= 1) best = std::min(best, std::fabs(std::hypot(q.x - k.cx, q.y - k.cy) - k.r));
    }
  }
  return best;
}

// A star-shaped outline about the base: n corners at random radii, some segments bulged either way.
void RandomOutline(std::mt19937_64 &rng, double bx, double by, double size, std::vector<Row> *rows) {
  std::uniform_int_distribution<int> count(3, 9);
  std::uniform_real_distribution<double> radius(0.4 * size, size), jitter(-0.3, 0.3), bulge(-0.6, 0.6), coin(0, 1);
  const int n = count(rng);
  rows->clear();
  for (int i = 0; i < n; ++i) {
    const double a = 2 * GEN_PI * (i + 0.5 + jitter(rng)) / n, r = radius(rng);
    rows->push_back({bx + r * std::cos(a), by + r * std::sin(a), 0, coin(rng) < 0.6 ? bulge(rng) : 0.0});
  }
}

TEST(PolylineProperty, PointInOutlineWithArcs) {
  std::mt19937_64 rng(2804);
  std::uniform_real_distribution<double> unit(0, 1);
  int checked = 0;
  for (double base : Bases(rng)) {
    for (int shape = 0; shape < 12; ++shape) {
      const double size = shape % 3 == 0 ? 0.05 : (shape % 3 == 1 ? 10 : 500);
      std::vector<Row> rows;
      if (shape % 4 == 0) {
        // A stadium, its straight sides along a compass direction (exact for the axis-aligned ones).
        const double w = 2 * size, h = size;
        const bool upright = shape % 8 == 0;
        if (!upright)
          rows = {{base, base, 0, 0}, {base + w, base, 0, 1}, {base + w, base + h, 0, 0}, {base, base + h, 0, 1}};
        else
          rows = {{base, base, 0, 1}, {base + h, base, 0, 0}, {base + h, base + w, 0, 1}, {base, base + w, 0, 0}};
      } else {
        RandomOutline(rng, base, base, size, &rows);
      }
      const int n = int(rows.size());
      // The reference answers, once per shape: where the outline starts and how it is closed do not
      // change it.
      std::vector<Seg> segs;
      for (int i = 0; i < n; ++i) {
        const Row &r = rows[i], &next = rows[(i + 1) % n];
        segs.push_back({Pt(r.x, r.y), Pt(next.x, next.y), r.bulge});
      }
      const std::vector<sPoint> dense = Densified(segs, 2048);
      double loX = 1e300, hiX = -1e300, loY = 1e300, hiY = -1e300;
      for (const sPoint &p : dense) {
        loX = std::min(loX, p.x), hiX = std::max(hiX, p.x), loY = std::min(loY, p.y), hiY = std::max(hiY, p.y);
      }
      std::vector<sPoint> queries;
      for (int i = 0; i < 12; ++i)
        queries.push_back(Pt(loX + (hiX - loX) * (1.2 * unit(rng) - 0.1), loY + (hiY - loY) * (1.2 * unit(rng) - 0.1)));
      // Straight above and below and beside every vertex, and on the vertices' x and y crossed.
      for (const Row &a : rows) {
        queries.push_back(Pt(a.x, loY + (hiY - loY) * unit(rng)));
        queries.push_back(Pt(loX + (hiX - loX) * unit(rng), a.y));
        for (const Row &c : rows) queries.push_back(Pt(a.x, c.y));
      }
      std::vector<std::pair<sPoint, bool>> expected;
      for (const sPoint &q : queries)
        // Points on the outline, or closer to it than the chords stray from the arcs, have no sure answer.
        if (DistanceToOutline(segs, q) >= 2e-6 * size + 1e-13 * base) expected.push_back({q, InsideDensified(dense, q)});
      for (int startAt = 0; startAt < n; ++startAt) {
        for (bool byFlag : {true, false}) {
          TestPLine pl;
          for (int i = 0; i < n; ++i) {
            const Row &r = rows[(startAt + i) % n];
            pl.Add(r.x, r.y, 0, r.bulge, 0, nullptr);
          }
          if (byFlag)
            pl.Closed = 1;
          else
            pl.Add(rows[startAt].x, rows[startAt].y, 0, 0, 0, nullptr);
          for (const auto &[q, inside] : expected) {
            ++checked;
            EXPECT_EQ(PointWithinClosedPolyline(&pl, q), inside)
                << "base " << base << " shape " << shape << " start " << startAt << " by flag " << byFlag
                << " query (" << q.x - base << ", " << q.y - base << ") from the base";
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// The stadium of the report: its point (0, 1) lies on the x of two vertices and inside.
TEST(PolylineProperty, StadiumQueriedOnAVertexX) {
  TestPLine stadium{{0, 0, 0, 0}, {10, 0, 0, 1}, {10, 2, 0, 0}, {0, 2, 0, 1}, {0, 0, 0, 0}};
  EXPECT_TRUE(PointWithinClosedPolyline(&stadium, Pt(0, 1)));
  EXPECT_TRUE(PointWithinClosedPolyline(&stadium, Pt(10, 1)));
  EXPECT_TRUE(PointWithinClosedPolyline(&stadium, Pt(-0.5, 1)));
  EXPECT_FALSE(PointWithinClosedPolyline(&stadium, Pt(-1.5, 1)));
  EXPECT_FALSE(PointWithinClosedPolyline(&stadium, Pt(10, 3)));
}

// ---- Intersections ----

struct RefPoint {
  LD x, y;
  bool sure;  // false near an end of a segment or at a near tangency: may be found or not
};

// The brute-force reference: every segment pair, met in long double by its own tests.
void MeetReference(const Seg &a, const Seg &b, LD tol, std::vector<RefPoint> *out) {
  auto nearEnd = [&](LD x, LD y) {
    for (const sPoint *p : {&a.s, &a.e, &b.s, &b.e})
      if (std::hypot(x - p->x, y - p->y) < 1e3L * tol) return true;
    return false;
  };
  if (a.b == 0 && b.b == 0) {
    const LD dx = LD(a.e.x) - a.s.x, dy = LD(a.e.y) - a.s.y, ex = LD(b.e.x) - b.s.x, ey = LD(b.e.y) - b.s.y;
    const LD det = dx * ey - dy * ex;
    if (det == 0) return;
    const LD wx = LD(b.s.x) - a.s.x, wy = LD(b.s.y) - a.s.y;
    const LD t = (wx * ey - wy * ex) / det, u = (wx * dy - wy * dx) / det;
    const LD x = a.s.x + t * dx, y = a.s.y + t * dy;
    const LD slackA = 1e3L * tol / std::hypot(dx, dy), slackB = 1e3L * tol / std::hypot(ex, ey);
    if (t < -slackA || t > 1 + slackA || u < -slackB || u > 1 + slackB) return;
    out->push_back({x, y, !nearEnd(x, y)});
    return;
  }
  // Reduce to circle points and test them on both segments.
  std::vector<std::pair<LD, LD>> candidates;
  bool tangent = false;
  if (a.b != 0 && b.b != 0) {
    const Circle p = CircleOf(a), q = CircleOf(b);
    const LD dx = q.cx - p.cx, dy = q.cy - p.cy, d = std::hypot(dx, dy);
    if (d == 0 || d > p.r + q.r || d < std::fabs(p.r - q.r)) return;
    const LD along = (d * d + p.r * p.r - q.r * q.r) / (2 * d);
    const LD h = std::sqrt(std::max(LD(0), p.r * p.r - along * along));
    tangent = h < 1e-6L * (p.r + q.r);
    candidates.push_back({p.cx + along * dx / d - h * dy / d, p.cy + along * dy / d + h * dx / d});
    candidates.push_back({p.cx + along * dx / d + h * dy / d, p.cy + along * dy / d - h * dx / d});
  } else {
    const Seg &line = a.b == 0 ? a : b, &arc = a.b == 0 ? b : a;
    const Circle k = CircleOf(arc);
    const LD dx = LD(line.e.x) - line.s.x, dy = LD(line.e.y) - line.s.y, l = std::hypot(dx, dy);
    const LD ux = dx / l, uy = dy / l, wx = k.cx - line.s.x, wy = k.cy - line.s.y;
    const LD across = wy * ux - wx * uy, along = wx * ux + wy * uy;
    if (std::fabs(across) > k.r) return;
    const LD half = std::sqrt(k.r * k.r - across * across);
    tangent = half < 1e-6L * k.r;
    candidates.push_back({line.s.x + (along - half) * ux, line.s.y + (along - half) * uy});
    candidates.push_back({line.s.x + (along + half) * ux, line.s.y + (along + half) * uy});
  }
  auto onSegment = [&](const Seg &g, LD x, LD y) {
    if (g.b == 0) {
      const LD dx = LD(g.e.x) - g.s.x, dy = LD(g.e.y) - g.s.y, l2 = dx * dx + dy * dy;
      const LD t = ((x - g.s.x) * dx + (y - g.s.y) * dy) / l2, slack = 1e3L * tol / std::sqrt(l2);
      return t >= -slack && t <= 1 + slack;
    }
    const Circle k = CircleOf(g);
    const LD f = ArcFraction(k, std::atan2(y - k.cy, x - k.cx)), slack = 1e3L * tol / (k.r * std::fabs(k.sweep));
    return f >= -slack && f <= 1 + slack;
  };
  for (const auto &[x, y] : candidates)
    if (onSegment(a, x, y) && onSegment(b, x, y)) out->push_back({x, y, !tangent && !nearEnd(x, y)});
}

std::vector<sPoint> PointsOf(const sPLine &pl) {
  std::vector<sPoint> pts;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) pts.push_back(v->Point);
  return pts;
}

bool Has(const std::vector<sPoint> &pts, LD x, LD y, double tol) {
  for (const sPoint &p : pts)
    if (std::fabs(p.x - x) <= tol && std::fabs(p.y - y) <= tol) return true;
  return false;
}

// A random walk of n vertices from the base, some segments bulged, inside a square of the size.
void RandomWalk(std::mt19937_64 &rng, double base, double size, int n, TestPLine *pl) {
  std::uniform_real_distribution<double> unit(0, 1), bulge(-1.2, 1.2);
  for (int i = 0; i < n; ++i)
    pl->Add(base + size * unit(rng), base + size * unit(rng), 0, unit(rng) < 0.4 ? bulge(rng) : 0.0, 0, nullptr);
  pl->GetLastVertex()->Bulge = 0;
}

TEST(PolylineProperty, IntersectionsInBothOrdersMatchBruteForce) {
  std::mt19937_64 rng(2805);
  std::uniform_real_distribution<double> unit(0, 1);
  int checked = 0;
  for (double base : Bases(rng)) {
    for (int round = 0; round < 10; ++round) {
      const double size = round % 2 ? 100 : 0.5;
      TestPLine a, b;
      RandomWalk(rng, base, size, 8 + round, &a);
      RandomWalk(rng, base, size, 6 + round, &b);
      // Vertices of B placed on A: on a straight segment's interior, on an arc, and on A's vertex.
      for (sPLineVertex *v = a.GetFirstVertex(); v && v->Next; v = v->Next) {
        const double t = unit(rng);
        sPoint on;
        if (v->Bulge == 0) {
          on = Pt(v->Point.x + t * (v->Next->Point.x - v->Point.x), v->Point.y + t * (v->Next->Point.y - v->Point.y));
        } else {
          const Circle k = CircleOf({v->Point, v->Next->Point, v->Bulge});
          const LD angle = k.a0 + k.sweep * t;
          on = Pt(double(k.cx + k.r * std::cos(angle)), double(k.cy + k.r * std::sin(angle)));
        }
        b.Add(on.x, on.y, 0, 0, 0, nullptr);
        b.Add(base + size * unit(rng), base + size * unit(rng), 0, 0, 0, nullptr);
      }
      b.Add(a.At(2)->Point.x, a.At(2)->Point.y, 0, 0, 0, nullptr);
      b.Add(base - size, base - size, 0, 0, 0, nullptr);

      TestPLine ab, ba;
      Intersect2sPLines(&ab, &a, &b, nullptr, nullptr, false, nullptr, nullptr, false, 0);
      Intersect2sPLines(&ba, &b, &a, nullptr, nullptr, false, nullptr, nullptr, false, 0);
      const std::vector<sPoint> got = PointsOf(ab), gotReversed = PointsOf(ba);
      const double tol = 1e-9 * size + 1e-13 * base * 100;
      // The same set either way round.
      EXPECT_EQ(got.size(), gotReversed.size()) << "base " << base << " round " << round;
      for (const sPoint &p : got) EXPECT_TRUE(Has(gotReversed, p.x, p.y, tol)) << "base " << base << " round " << round;
      for (const sPoint &p : gotReversed) EXPECT_TRUE(Has(got, p.x, p.y, tol)) << "base " << base << " round " << round;
      // Every sure reference point is found, every point found is a reference point.
      std::vector<RefPoint> ref;
      for (const Seg &sa : SegmentsOf(a, false))
        for (const Seg &sb : SegmentsOf(b, false)) MeetReference(sa, sb, 1e-13L * std::max(base, 1.0), &ref);
      for (const RefPoint &r : ref) {
        if (!r.sure) continue;
        ++checked;
        EXPECT_TRUE(Has(got, r.x, r.y, tol)) << "missed (" << double(r.x - base) << ", " << double(r.y - base)
                                             << ") from base " << base << " round " << round;
      }
      for (const sPoint &p : got) {
        bool known = false;
        for (const RefPoint &r : ref) known = known || (std::fabs(p.x - r.x) <= tol && std::fabs(p.y - r.y) <= tol);
        EXPECT_TRUE(known) << "extra (" << p.x - base << ", " << p.y - base << ") from base " << base << " round "
                           << round;
      }
      // The placed vertices lie on A and are found from both sides.
      const std::vector<Seg> segsA = SegmentsOf(a, false);
      for (const sPLineVertex *v = b.GetFirstVertex()->Next; v; v = v->Next) {
        if (DistanceToOutline(segsA, v->Point) > 1e-13 * std::max(base, 1.0) * 10) continue;
        EXPECT_TRUE(Has(got, v->Point.x, v->Point.y, tol)) << "vertex on A missed, base " << base;
        EXPECT_TRUE(Has(gotReversed, v->Point.x, v->Point.y, tol)) << "vertex on A missed, base " << base;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

// Closed polylines, started at every vertex, do not meet themselves where they close.
TEST(PolylineProperty, NoCrossingAtTheClosingPoint) {
  std::mt19937_64 rng(2806);
  std::uniform_real_distribution<double> bulge(0.05, 0.4);
  for (double base : Bases(rng)) {
    for (int n : {3, 4, 8, 13}) {
      // A convex outline anticlockwise, its arcs bulging outward (clockwise arcs, negative bulge).
      std::vector<Row> rows;
      for (int i = 0; i < n; ++i) {
        const double a = 2 * GEN_PI * i / n;
        rows.push_back({base + 50 * std::cos(a), base + 50 * std::sin(a), 0, i % 2 ? -bulge(rng) : 0.0});
      }
      for (int startAt = 0; startAt < n; ++startAt) {
        TestPLine pl;
        for (int i = 0; i <= n; ++i) {
          const Row &r = rows[(startAt + i) % n];
          pl.Add(r.x, r.y, 0, i == n ? 0.0 : r.bulge, 0, nullptr);
        }
        TestPLine self;
        EXPECT_EQ(Intersect2sPLines(&self, &pl, &pl, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0)
            << "base " << base << " n " << n << " start " << startAt;
        EXPECT_FALSE(RemovesPLineSelfLoop(&pl, nullptr, nullptr)) << "base " << base << " n " << n;
        EXPECT_EQ(pl.Vertexes(), n + 1);
      }
    }
  }
}

}  // namespace
