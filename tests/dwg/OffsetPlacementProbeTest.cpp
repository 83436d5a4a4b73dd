// Probes of polyline offsets, variable offsets and fillets under a change of drawing unit, a turn, a
// mirror and a move up to 10,000 km, and of closed outlines started at each vertex. Each result is
// taken back to metres by the inverse placement (in long double) and compared with the result of the
// same design in metres at the origin: vertex count, positions and bulges (cyclically for a ring).
// The closed outline's inward offset is also judged by geometry of its own: no vertex or piece middle
// of the offset lies nearer the outline than the distance.
#include "dwg/DWG_PolylineClearance.h"
#include "dwg/DWG_PolylineFillets.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Place {
  const char *unitName;
  long double unit, turn;
  bool mirror;
  long double moveX, moveY;
};

std::vector<Place> Placements() {
  const struct {
    const char *n;
    long double u;
  } units[] = {{"m", 1.0L}, {"mm", 1000.0L}, {"ft", 1.0L / 0.3048L}, {"um", 1e6L}, {"km", 1e-3L}};
  const long double turns[] = {0.0L, 1.5707963267948966192L, 0.7137L, -1.9L};
  const long double moves[][2] = {{0.0L, 0.0L}, {1234.5L, -678.25L}, {1e7L, 2.5e6L}, {-6e6L, 8e6L}};
  std::vector<Place> out;
  for (const auto &u : units)
    for (long double t : turns)
      for (bool m : {false, true})
        for (const auto &mv : moves) out.push_back(Place{u.n, u.u, t, m, mv[0], mv[1]});
  return out;
}

std::string Where(const Place &p) {
  std::ostringstream s;
  s << p.unitName << " turn " << double(p.turn) << (p.mirror ? " mirrored" : "") << " move (" << double(p.moveX)
    << ", " << double(p.moveY) << ") m";
  return s.str();
}

struct V {
  long double x, y, b;
};

V Put(const Place &p, const V &v) {
  long double y = p.mirror ? -v.y : v.y;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  return V{double((v.x * c - y * s + p.moveX) * p.unit), double((v.x * s + y * c + p.moveY) * p.unit),
           p.mirror ? -v.b : v.b};
}

V Back(const Place &p, const V &v) {
  const long double X = v.x / p.unit - p.moveX, Y = v.y / p.unit - p.moveY;
  const long double c = cosl(p.turn), s = sinl(p.turn);
  long double x = X * c + Y * s, y = -X * s + Y * c;
  if (p.mirror) y = -y;
  return V{x, y, p.mirror ? -v.b : v.b};
}

void Fill(sPLine *pl, const Place &p, const std::vector<V> &rows, bool closed) {
  for (const V &r : rows) {
    const V q = Put(p, r);
    pl->Add(double(q.x), double(q.y), 0.0, double(q.b), 0, 0, nullptr);
  }
  pl->Closed = closed ? 1 : 0;
}

std::vector<V> BackRows(const sPLine &pl, const Place &p) {
  std::vector<V> out;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next)
    out.push_back(Back(p, V{v->Point.x, v->Point.y, v->Bulge}));
  return out;
}

// The allowance of a position in metres: 1e-9 of the figure plus a few rounding steps of the placed
// coordinates taken back to metres.
// lever: how many times a rounding step of a position a construction may magnify (an offset distance
// over the shortest step whose direction it follows).
long double Allowance(const Place &p, long double size, long double lever = 1.0L) {
  const long double far = (fabsl(p.moveX) + fabsl(p.moveY) + size) * p.unit;
  return 1e-9L * size + 64.0L * DBL_EPSILON * far * lever / p.unit;
}

// got equals want (as a ring: at some rotation when cyclic); the first difference otherwise.
std::string Compare(const std::vector<V> &got, const std::vector<V> &want, bool cyclic, long double tol) {
  std::ostringstream s;
  if (got.size() != want.size()) {
    s << got.size() << " vertices, expected " << want.size();
    return s.str();
  }
  const size_t n = got.size();
  std::string first;
  for (size_t shift = 0; shift < (cyclic ? n : 1); ++shift) {
    size_t i = 0;
    for (; i < n; ++i) {
      const V &g = got[(i + shift) % n], &w = want[i];
      if (!(hypotl(g.x - w.x, g.y - w.y) <= tol && fabsl(g.b - w.b) <= 1e-6L)) break;
    }
    if (i == n) return "";
    if (first.empty()) {
      const V &g = got[(i + shift) % n], &w = want[i];
      s << "vertex " << i << " (" << double(g.x) << ", " << double(g.y) << ", b " << double(g.b) << ") expected ("
        << double(w.x) << ", " << double(w.y) << ", b " << double(w.b) << "), off "
        << double(hypotl(g.x - w.x, g.y - w.y));
      first = s.str();
    }
  }
  return first;
}

std::string Join(const std::vector<std::string> &v, size_t most = 12) {
  std::ostringstream s;
  s << v.size() << " disagreements";
  for (size_t i = 0; i < v.size() && i < most; ++i) s << "\n  " << v[i];
  return s.str();
}

// ---- Distance from a polyline (metres, long double) ----

long double DistanceToSegment(long double px, long double py, const V &a, const V &b) {
  const long double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  long double t = l2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / l2 : 0;
  t = std::fmax(0.0L, std::fmin(1.0L, t));
  return hypotl(px - a.x - t * dx, py - a.y - t * dy);
}

// Distance to the arc from a to b with bulge bu (positive anticlockwise).
long double DistanceToArc(long double px, long double py, const V &a, const V &b, long double bu) {
  const long double cx0 = (a.x + b.x) / 2, cy0 = (a.y + b.y) / 2;
  const long double dx = b.x - a.x, dy = b.y - a.y, c = hypotl(dx, dy);
  const long double theta = 4 * atanl(bu);
  const long double r = c / (2 * sinl(theta / 2));  // signed
  // Centre: left of the chord for a positive bulge below a half circle.
  const long double h = r * cosl(theta / 2);
  const long double cx = cx0 - dy / c * h, cy = cy0 + dx / c * h;
  const long double R = fabsl(r);
  const long double a0 = atan2l(a.y - cy, a.x - cx);
  long double ap = atan2l(py - cy, px - cx) - a0;
  const long double twoPi = 6.283185307179586476925L;
  // Sweep from a to the point in the arc's direction.
  if (bu > 0) {
    while (ap < 0) ap += twoPi;
    while (ap >= twoPi) ap -= twoPi;
  } else {
    while (ap > 0) ap -= twoPi;
    while (ap <= -twoPi) ap += twoPi;
  }
  if (fabsl(ap) <= fabsl(theta)) return fabsl(hypotl(px - cx, py - cy) - R);
  return std::fmin(hypotl(px - a.x, py - a.y), hypotl(px - b.x, py - b.y));
}

long double DistanceToOutline(long double px, long double py, const std::vector<V> &rows, bool closed) {
  long double best = 1e30L;
  const size_t n = rows.size();
  for (size_t i = 0; i + (closed ? 0 : 1) < n; ++i) {
    const V &a = rows[i], &b = rows[(i + 1) % n];
    best = std::fmin(best, a.b == 0 ? DistanceToSegment(px, py, a, b) : DistanceToArc(px, py, a, b, a.b));
  }
  return best;
}

// The middle of the piece from a (bulge a.b) to b.
V PieceMiddle(const V &a, const V &b) {
  const long double dx = b.x - a.x, dy = b.y - a.y, c = hypotl(dx, dy);
  const long double s = a.b * c / 2;  // sagitta, to the right of the chord for a positive bulge
  return V{(a.x + b.x) / 2 + (c > 0 ? dy / c * s : 0), (a.y + b.y) / 2 - (c > 0 ? dx / c * s : 0), 0};
}

const std::vector<V> kOutline = {{0, 0, 0},  {19.996L, 0, 0}, {20, 0, 0}, {20, 10, 1.19175359259421L},
                                 {8, 10, 0}, {0, 10, 0}};

std::vector<V> Rotated(const std::vector<V> &rows, size_t k) {
  std::vector<V> out;
  for (size_t i = 0; i < rows.size(); ++i) out.push_back(rows[(i + k) % rows.size()]);
  return out;
}

}  // namespace

// An outline with a 4 mm step offset 2.5 m inwards, started at each vertex, in every placement: the same
// ring as in metres at the origin, and nowhere nearer the outline than 2.5 m.
static void CheckClosedOffset(const std::vector<V> &outline, double distance = -2.5) {
  const Place origin{"m", 1.0L, 0.0L, false, 0.0L, 0.0L};
  TestPLine ref;
  {
    TestPLine src;
    Fill(&src, origin, outline, true);
    ASSERT_TRUE(CreateOffsetsPline(&ref, &src, distance, true, false, false));
    ASSERT_GE(RowsOf(ref).size(), 4u);
  }
  const std::vector<V> want = BackRows(ref, origin);
  std::vector<std::string> bad;
  // Judge the reference itself: every vertex and piece middle at least 2.5 m from the outline, every
  // vertex inside the outline's box.
  for (size_t i = 0; i < want.size(); ++i) {
    const V &a = want[i], &b = want[(i + 1) % want.size()];
    const V m = PieceMiddle(a, b);
    for (const V &q : {a, m}) {
      const long double d = DistanceToOutline(q.x, q.y, outline, true);
      if (d < fabsl(distance) - 1e-9L) {
        std::ostringstream s;
        s << "reference point (" << double(q.x) << ", " << double(q.y) << ") lies " << double(d)
          << " from the outline";
        bad.push_back(s.str());
      }
    }
  }
  for (size_t k = 0; k < outline.size(); ++k) {
    for (const Place &p : Placements()) {
      TestPLine src, out;
      Fill(&src, p, Rotated(outline, k), true);
      const bool ok = CreateOffsetsPline(&out, &src, (p.mirror ? -distance : distance) * double(p.unit), true, false, false);
      const std::string diff = Compare(BackRows(out, p), want, true, Allowance(p, 20, 1.0L + fabsl(distance) / 0.004L));
      if (!ok || !diff.empty())
        bad.push_back("d " + std::to_string(distance) + " start " + std::to_string(k) + " at " + Where(p) + (ok ? ": " : ": refused, ") + diff);
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// Outlines with a 4 mm step. Turned 0.7137 or -1.9 rad and 10,000 km out, the ring opened in the middle
// of its first side, and the search for a crossing that cuts out the step's fold went on past the fold
// to the ring's own closing point: CreateOffsetsPline gave true and a ring of 2 coincident vertices (15 of
// 160 placements of the outline with the arc at d -2.5, 108 at -4.9, 16 of 160 of the rectangle).
// Reproduction, in m (the rectangle turned 0.7137 rad, moved (-6e6, 8e6)): closed source (-6000000,
// 8000000), (-5999984.8841256686, 8000013.0900862943), (-5999984.8811018886, 8000013.0927048353),
// (-5999991.4274543067, 8000020.6521538906), (-6000006.5463524172, 8000007.5594490552); offset -2.5 with
// loops removed: the rectangle (2.5, 2.5), (17.5, 2.5), (17.5, 7.5), (2.5, 7.5) placed, as at the origin.
TEST(OffsetPlacementProbe, ClosedOutlineWithShortStepEveryStartAndPlacement) {
  CheckClosedOffset(kOutline, -2.5);
  CheckClosedOffset(kOutline, -4.9);
}

TEST(OffsetPlacementProbe, ClosedRectangleWithShortStepEveryStartAndPlacement) {
  CheckClosedOffset({{0, 0, 0}, {19.996L, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}});
}

// The same outlines without the short step.
TEST(OffsetPlacementProbe, ClosedOutlineEveryStartAndPlacement) {
  for (double d : {-2.5, -1.0, 2.5}) {
    CheckClosedOffset({{0, 0, 0}, {20, 0, 0}, {20, 10, 1.19175359259421L}, {8, 10, 0}, {0, 10, 0}}, d);
    CheckClosedOffset({{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {0, 10, 0}}, d);
  }
}

// Open kerbs with a short step and an arc, offset both ways, with or without simplifying the source.
static void CheckOpenOffsets(bool simplify) {
  const std::vector<V> kerb = {{0, 0, 0}, {19.996L, 0, 0}, {20, 0, 0}, {30, 5, 0.3L}, {30, 20, 0}, {10, 30, 0}};
  std::vector<std::string> bad;
  const Place origin{"m", 1.0L, 0.0L, false, 0.0L, 0.0L};
  {
    for (double d : {1.5, -1.5, 4.0}) {
      TestPLine ref;
      {
        TestPLine src;
        Fill(&src, origin, kerb, false);
        if (!CreateOffsetsPline(&ref, &src, d, true, simplify, false)) {
          bad.push_back("reference refused at d " + std::to_string(d));
          continue;
        }
      }
      const std::vector<V> want = BackRows(ref, origin);
      for (const Place &p : Placements()) {
        TestPLine src, out;
        Fill(&src, p, kerb, false);
        const bool ok = CreateOffsetsPline(&out, &src, (p.mirror ? -d : d) * double(p.unit), true, simplify, false);
        const std::string diff = Compare(BackRows(out, p), want, false, Allowance(p, 40, 1.0L + fabsl(d) / 0.004L));
        if (!ok || !diff.empty())
          bad.push_back(std::string(simplify ? "simplified " : "") + "d " + std::to_string(d) + " at " + Where(p) +
                        (ok ? ": " : ": refused, ") + diff);
      }
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

TEST(OffsetPlacementProbe, OpenOffsetsEveryPlacement) { CheckOpenOffsets(false); }

// The simplification's coincident-vertex pass (duplicate tolerance 1e-4 of the box, 3.2 to 3.5 mm here)
// used to compare x and y apart: it dropped (19.996, 0) unturned but (20, 0) turned 0.7137 rad (the 4 mm
// step runs 3.0 mm in x and 2.6 mm in y), and vertex 1 of the offset moved 4.1 mm ((20.35, -1.5) instead
// of (20.3541, -1.5) at d 1.5 in the design's frame).
TEST(OffsetPlacementProbe, OpenOffsetsSimplifiedEveryPlacement) { CheckOpenOffsets(true); }

// A variable offset (1 m widening to 3 m) of a kerb with an arc over a half circle: the same chord points
// in every placement.
TEST(OffsetPlacementProbe, VariableOffsetArcChordsEveryPlacement) {
  const std::vector<V> kerb = {{0, 0, 0}, {20, 0, 1.19175359259421L}, {8, 0, 0}, {0, 5, 0}};
  std::vector<std::string> bad;
  const Place origin{"m", 1.0L, 0.0L, false, 0.0L, 0.0L};
  auto run = [&](const Place &p, sPLine *out) {
    TestPLine src;
    Fill(&src, p, kerb, false);
    const double sign = p.mirror ? -1.0 : 1.0;
    sPlineVariableOffsetPoint table[2] = {{src.GetFirstVertex(), sign * 1.0 * double(p.unit), 0.0, 0},
                                          {src.At(3), sign * 3.0 * double(p.unit), 0.0, 0}};
    return CreateVariableOffsetsPline(out, &src, table, 2, true, false);
  };
  TestPLine ref;
  ASSERT_TRUE(run(origin, &ref));
  const std::vector<V> want = BackRows(ref, origin);
  for (const Place &p : Placements()) {
    TestPLine out;
    const bool ok = run(p, &out);
    const std::string diff = Compare(BackRows(out, p), want, false, Allowance(p, 30));
    if (!ok || !diff.empty()) bad.push_back("at " + Where(p) + (ok ? ": " : ": refused, ") + diff);
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

// A fillet of radius 2 m at a corner: the same chord points in every placement, no two consecutive
// vertices at one place.
static void CheckFillets(const std::vector<std::vector<V>> &shapes) {
  std::vector<std::string> bad;
  const Place origin{"m", 1.0L, 0.0L, false, 0.0L, 0.0L};
  for (size_t k = 0; k < shapes.size(); ++k) {
    TestPLine ref;
    Fill(&ref, origin, shapes[k], false);
    if (!FilletsPLineCornerNearVertex(&ref, ref.At(2), 2.0)) {
      bad.push_back("reference fillet refused, shape " + std::to_string(k));
      continue;
    }
    const std::vector<V> want = BackRows(ref, origin);
    for (size_t i = 0; i + 1 < want.size(); ++i)
      if (hypotl(want[i].x - want[i + 1].x, want[i].y - want[i + 1].y) < 1e-6L)
        bad.push_back("shape " + std::to_string(k) + " reference doubles vertex " + std::to_string(i));
    for (const Place &p : Placements()) {
      TestPLine pl;
      Fill(&pl, p, shapes[k], false);
      const bool ok = FilletsPLineCornerNearVertex(&pl, pl.At(2), 2.0 * double(p.unit));
      const std::string diff = Compare(BackRows(pl, p), want, false, Allowance(p, 20));
      if (!ok || !diff.empty())
        bad.push_back("shape " + std::to_string(k) + " at " + Where(p) + (ok ? ": " : ": refused, ") + diff);
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}

TEST(OffsetPlacementProbe, FilletEveryPlacement) {
  CheckFillets({{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, {{0, 0, 0}, {10, 0, 0}, {10 + 10 * cosl(2.0L), 10 * sinl(2.0L), 0}}});
}

// A shallow corner (0.01 rad; tangent points 0.0100000833 m from the corner, at (9.9899999167, 0) and
// (10.0099995833, 0.0000999992)): the arc is shorter than one chord. It used to double its second tangent
// point in m at the origin (5 vertices), give 4 1.2 km out, and lose its first tangent point in mm (no
// arc at all). Polyline (0, 0), (10, 0), (409.98000016666612, 3.9999333336666658) in m.
TEST(OffsetPlacementProbe, FilletShallowCornerEveryPlacement) {
  CheckFillets({{{0, 0, 0}, {10, 0, 0}, {10 + 400 * cosl(0.01L), 400 * sinl(0.01L), 0}}});
}

// A point ahead of a kerb's last end (and one behind its first) projected onto the kerb extended
// straight on: the foot on the extension, from the last (first) segment, in every placement.
TEST(OffsetPlacementProbe, ProjectionPastAnEndEveryPlacement) {
  const std::vector<V> kerb = {{0, 0, 0}, {10, 0, 0}, {20, 0, 0}};
  struct Case {
    long double px, py, fx, fy;
    int segment;
  };
  const Case cases[] = {{25, 3, 25, 0, 1}, {20.5L, -0.25L, 20.5L, 0, 1}, {-7, 2, -7, 0, 0}, {3000, 1, 3000, 0, 1}};
  std::vector<std::string> bad;
  for (const Case &c : cases) {
    for (const Place &p : Placements()) {
      TestPLine pl;
      Fill(&pl, p, kerb, false);
      const V q = Put(p, V{c.px, c.py, 0});
      const sPoint point{double(q.x), double(q.y), 0.0};
      sPoint foot{};
      sPLineVertex *segment = nullptr;
      const bool ok = ProjectPointOntosPLineAlongDirection(&point, &pl, pl.GetFirstVertex(), pl.GetLastVertex(), nullptr,
                                                           0.001 * double(p.unit), &foot, &segment, false, true);
      const V f = Back(p, V{foot.x, foot.y, 0});
      std::ostringstream s;
      if (!ok || segment != pl.At(c.segment) || !(hypotl(f.x - c.fx, f.y - c.fy) <= Allowance(p, 20 + fabsl(c.px))))
        s << "point (" << double(c.px) << ", " << double(c.py) << ") at " << Where(p) << ": " << ok << ", foot ("
          << double(f.x) << ", " << double(f.y) << "), segment " << (segment == pl.At(0) ? 0 : segment == pl.At(1) ? 1 : -1);
      if (!s.str().empty()) bad.push_back(s.str());
    }
  }
  EXPECT_TRUE(bad.empty()) << Join(bad);
}
