// Polyline operations judged by geometry of the test's own: outlines drawn in metres with round values
// (whole metres, right angles, half circles), whose offsets, crossings and clean-ups are known by
// construction, placed in m, mm, ft, um and km, turned, mirrored and moved up to 10,000 km, each ring
// started at every vertex and drawn in both senses. The results are taken back to metres and compared
// with the designed ones: vertex count exactly, positions within a millionth of the figure.
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineClearance.h"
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

struct Placing {
  const char *unit;
  long double perMetre, turn;
  bool mirror;
  long double moveX, moveY;  // metres
};

std::vector<Placing> Placings() {
  const struct {
    const char *n;
    long double u;
  } units[] = {{"m", 1.0L}, {"mm", 1000.0L}, {"ft", 1.0L / 0.3048L}, {"um", 1e6L}, {"km", 1e-3L}};
  const long double turns[] = {0.0L, 1.5707963267948966192L, 0.5235987755982988731L, 0.7137L, -1.9L};
  const long double moves[][2] = {{0.0L, 0.0L}, {1234.5L, -678.25L}, {1e7L, 2.5e6L}, {-6e6L, 8e6L}};
  std::vector<Placing> out;
  for (const auto &u : units)
    for (long double t : turns)
      for (bool m : {false, true})
        for (const auto &mv : moves) out.push_back(Placing{u.n, u.u, t, m, mv[0], mv[1]});
  return out;
}

std::string Where(const Placing &p) {
  std::ostringstream s;
  s << p.unit << " turn " << double(p.turn) << (p.mirror ? " mirrored" : "") << " at (" << double(p.moveX) << ", "
    << double(p.moveY) << ") m";
  return s.str();
}

// A vertex in the figure's metres: position and bulge (positive anticlockwise).
struct V {
  long double x, y, b;
};

void Fill(sPLine *pl, const Placing &p, const std::vector<V> &rows, bool closed) {
  const long double c = cosl(p.turn), s = sinl(p.turn);
  for (const V &r : rows) {
    const long double y = p.mirror ? -r.y : r.y;
    pl->Add(double((r.x * c - y * s + p.moveX) * p.perMetre), double((r.x * s + y * c + p.moveY) * p.perMetre), 0.0,
            double(p.mirror ? -r.b : r.b), 0, 0, nullptr);
  }
  pl->Closed = closed ? 1 : 0;
}

std::vector<V> Back(const sPLine &pl, const Placing &p) {
  const long double c = cosl(p.turn), s = sinl(p.turn);
  std::vector<V> out;
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) {
    const long double X = v->Point.x / p.perMetre - p.moveX, Y = v->Point.y / p.perMetre - p.moveY;
    const long double y = -X * s + Y * c;
    out.push_back(V{X * c + Y * s, p.mirror ? -y : y, p.mirror ? -v->Bulge : v->Bulge});
  }
  return out;
}

// The ring read from vertex `start`, in the given sense: reversed, each arc's bulge moves to the vertex
// that now starts it and changes sign.
std::vector<V> Ring(const std::vector<V> &ring, size_t start, bool reversed) {
  const size_t n = ring.size();
  std::vector<V> out;
  for (size_t i = 0; i < n; ++i) {
    if (!reversed) {
      out.push_back(ring[(start + i) % n]);
    } else {
      const size_t k = (start + n - i) % n, before = (k + n - 1) % n;
      out.push_back(V{ring[k].x, ring[k].y, -ring[before].b});
    }
  }
  return out;
}

// got equals want, as a ring at some rotation when cyclic; the first difference otherwise.
std::string Differs(const std::vector<V> &got, const std::vector<V> &want, bool cyclic, long double tol) {
  std::ostringstream s;
  if (got.size() != want.size()) {
    s << got.size() << " vertices, expected " << want.size() << ":";
    for (const V &g : got) s << " (" << double(g.x) << ", " << double(g.y) << ", b " << double(g.b) << ")";
    return s.str();
  }
  const size_t n = got.size();
  for (size_t shift = 0; shift < (cyclic ? n : 1); ++shift) {
    size_t i = 0;
    while (i < n && hypotl(got[(i + shift) % n].x - want[i].x, got[(i + shift) % n].y - want[i].y) <= tol &&
           fabsl(got[(i + shift) % n].b - want[i].b) <= 1e-6L)
      ++i;
    if (i == n) return "";
  }
  for (const V &g : got) s << " (" << double(g.x) << ", " << double(g.y) << ", b " << double(g.b) << ")";
  return s.str();
}

// A 20 m by 10 m outline whose right end is a half circle of 5 m about (20, 5), anticlockwise.
const std::vector<V> kRound = {{0, 0, 0}, {20, 0, 1}, {20, 10, 0}, {0, 10, 0}};

// Inward offsets of the outline (the left of its anticlockwise travel) at designer distances, the ring
// started at every vertex and drawn both ways: the designed ring, or a failure where none is left.
TEST(OffsetClaimsProbe, InwardOffsetsOfARoundEndedOutlineEveryStartSenseAndPlacement) {
  const struct {
    long double inward;
    bool formed;
    std::vector<V> ring;  // anticlockwise, from its lower left corner
  } cases[] = {
      {1, true, {{1, 1, 0}, {20, 1, 1}, {20, 9, 0}, {1, 9, 0}}},
      {2.5, true, {{2.5, 2.5, 0}, {20, 2.5, 1}, {20, 7.5, 0}, {2.5, 7.5, 0}}},
      {4.5, true, {{4.5, 4.5, 0}, {20, 4.5, 1}, {20, 5.5, 0}, {4.5, 5.5, 0}}},
      {6, false, {}},
  };
  for (const Placing &pl : Placings())
    for (const auto &c : cases)
      for (size_t start = 0; start < kRound.size(); ++start)
        for (bool reversed : {false, true})
          for (bool simplify : {false, true}) {
            TestPLine source, offset;
            Fill(&source, pl, Ring(kRound, start, reversed), true);
            // Positive is right of travel: inward is left of the anticlockwise ring, right of the
            // clockwise one; a mirror turns the drawing's sense.
            const long double sign = (reversed ? 1 : -1) * (pl.mirror ? -1 : 1);
            const bool ok =
                CreateOffsetsPline(&offset, &source, double(sign * c.inward * pl.perMetre), true, simplify, false);
            const std::string at = "inward " + std::to_string(double(c.inward)) + " from vertex " +
                                   std::to_string(start) + (reversed ? " clockwise" : "") +
                                   (simplify ? " simplified" : "") + ", " + Where(pl);
            EXPECT_EQ(ok, c.formed) << at;
            if (!ok || !c.formed) continue;
            EXPECT_EQ(Differs(Back(offset, pl), Ring(c.ring, 0, reversed), true, 1e-5L), "") << at;
          }
}

// A U of a straight, a half circle and a straight, offset to each side and drawn both ways: the joins
// are tangent, so the offset has the source's four vertices.
TEST(OffsetClaimsProbe, OpenOffsetsOfAUEverySenseAndPlacement) {
  const std::vector<V> u = {{0, 0, 0}, {10, 0, 1}, {10, 10, 0}, {0, 10, 0}};
  const struct {
    long double right;  // of the U's travel as designed
    std::vector<V> line;
  } cases[] = {
      {1, {{0, -1, 0}, {10, -1, 1}, {10, 11, 0}, {0, 11, 0}}},
      {-1, {{0, 1, 0}, {10, 1, 1}, {10, 9, 0}, {0, 9, 0}}},
      {-4.5, {{0, 4.5, 0}, {10, 4.5, 1}, {10, 5.5, 0}, {0, 5.5, 0}}},
  };
  for (const Placing &pl : Placings())
    for (const auto &c : cases)
      for (bool reversed : {false, true}) {
        std::vector<V> src = u, want = c.line;
        if (reversed) {
          // drawn from its other end: the right side of travel is the designed left
          src = Ring(u, u.size() - 1, true);
          src.back().b = 0;
          want = Ring(c.line, c.line.size() - 1, true);
          want.back().b = 0;
        }
        TestPLine source, offset;
        Fill(&source, pl, src, false);
        const long double sign = (reversed ? -1 : 1) * (pl.mirror ? -1 : 1);
        const std::string at = "right " + std::to_string(double(c.right)) + (reversed ? " drawn back" : "") + ", " +
                               Where(pl);
        ASSERT_TRUE(CreateOffsetsPline(&offset, &source, double(sign * c.right * pl.perMetre), true, false, false))
            << at;
        EXPECT_EQ(Differs(Back(offset, pl), want, false, 1e-5L), "") << at;
      }
}

// Crossings of the round-ended outline (closed by repeating its first point) with straight lines
// through its corners and its arc's ends, both argument orders, the ring started at every corner.
TEST(OffsetClaimsProbe, OutlineCrossingsThroughCornersEveryStartAndPlacement) {
  const struct {
    const char *name;
    V a, b;
    std::vector<V> points;
  } cases[] = {
      {"diagonal through the lower left corner", {-5, -5, 0}, {15, 15, 0}, {{0, 0, 0}, {10, 10, 0}}},
      {"upright through both ends of the arc", {20, -5, 0}, {20, 15, 0}, {{20, 0, 0}, {20, 10, 0}}},
      {"across the middle", {-5, 5, 0}, {30, 5, 0}, {{0, 5, 0}, {25, 5, 0}}},
      {"upright through two corners", {0, -5, 0}, {0, 15, 0}, {{0, 0, 0}, {0, 10, 0}}},
  };
  for (const Placing &pl : Placings())
    for (const auto &c : cases)
      for (size_t start = 0; start < kRound.size(); ++start) {
        std::vector<V> ring = Ring(kRound, start, false);
        ring.push_back(V{ring[0].x, ring[0].y, 0});
        TestPLine outline, line;
        Fill(&outline, pl, ring, false);
        Fill(&line, pl, {c.a, c.b}, false);
        for (bool outlineFirst : {true, false}) {
          TestPLine found;
          const sPLine *A = outlineFirst ? static_cast<sPLine *>(&outline) : &line;
          const sPLine *B = outlineFirst ? static_cast<sPLine *>(&line) : &outline;
          Intersect2sPLines(&found, A, B, nullptr, nullptr, false, nullptr, nullptr, false, 0);
          std::vector<V> got = Back(found, pl);
          for (V &g : got) g.b = 0;
          // in the order along the line
          if (got.size() == 2 && hypotl(got[0].x - c.points[0].x, got[0].y - c.points[0].y) >
                                     hypotl(got[1].x - c.points[0].x, got[1].y - c.points[0].y))
            std::swap(got[0], got[1]);
          EXPECT_EQ(Differs(got, c.points, false, 1e-5L), "")
              << c.name << ", ring from " << start << (outlineFirst ? "" : ", line first") << ", " << Where(pl);
        }
      }
}

// A line folding straight back along itself and a line with a small loop: the clean-up leaves the
// line that goes on, the same in every placement.
TEST(OffsetClaimsProbe, FoldBacksAndLoopsEveryPlacement) {
  for (const Placing &pl : Placings()) {
    {
      TestPLine line;
      Fill(&line, pl, {{0, 0, 0}, {10, 0, 0}, {6, 0, 0}, {20, 0, 0}}, false);
      DropFoldBacks(&line, double(1e-3L * pl.perMetre));
      EXPECT_EQ(Differs(Back(line, pl), {{0, 0, 0}, {6, 0, 0}, {20, 0, 0}}, false, 1e-5L), "")
          << "fold back, " << Where(pl);
    }
    {
      TestPLine line;
      Fill(&line, pl, {{0, 0, 0}, {10, 0, 0}, {9, 1, 0}, {9, -1, 0}, {20, 0, 0}}, false);
      DropLoops(&line, double(5 * pl.perMetre));
      EXPECT_EQ(Differs(Back(line, pl), {{0, 0, 0}, {9, 0, 0}, {9, -1, 0}, {20, 0, 0}}, false, 1e-5L), "")
          << "loop, " << Where(pl);
    }
  }
}

} // namespace

namespace {

// A 20 m by 10 m outline with a 1 m wide tab standing 6 m out of its top side, and one with a 1 m wide
// slot cut 6 m into it, anticlockwise.
const std::vector<V> kTab = {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {11, 10, 0},
                             {11, 16, 0}, {10, 16, 0}, {10, 10, 0}, {0, 10, 0}};
const std::vector<V> kSlot = {{0, 0, 0}, {20, 0, 0}, {20, 10, 0}, {11, 10, 0},
                              {11, 4, 0}, {10, 4, 0}, {10, 10, 0}, {0, 10, 0}};

// The least plan distance from the point to the straight ring.
long double DistanceToRing(const V &p, const std::vector<V> &ring) {
  long double best = 1e300L;
  for (size_t i = 0; i < ring.size(); ++i) {
    const V &a = ring[i], &b = ring[(i + 1) % ring.size()];
    const long double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const long double t = std::fmax(0.0L, std::fmin(1.0L, ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2));
    best = std::fmin(best, hypotl(p.x - a.x - t * dx, p.y - a.y - t * dy));
  }
  return best;
}

// The ring without its vertices where it runs straight on between two straight pieces.
std::vector<V> Corners(const std::vector<V> &ring) {
  std::vector<V> out;
  const size_t n = ring.size();
  for (size_t i = 0; i < n; ++i) {
    const V &a = ring[(i + n - 1) % n], &v = ring[i], &b = ring[(i + 1) % n];
    const long double cross = (v.x - a.x) * (b.y - v.y) - (v.y - a.y) * (b.x - v.x);
    const long double dot = (v.x - a.x) * (b.x - v.x) + (v.y - a.y) * (b.y - v.y);
    const bool straightOn = a.b == 0 && v.b == 0 && fabsl(cross) <= 1e-9L * hypotl(v.x - a.x, v.y - a.y) *
                                                                     hypotl(b.x - v.x, b.y - v.y) && dot > 0;
    if (!straightOn) out.push_back(v);
  }
  return out;
}

struct Inward {
  long double inward;
  bool formed;
  std::vector<V> ring;  // anticlockwise
};

void CheckInward(const std::vector<V> &outline, const char *name, const std::vector<Inward> &cases) {
  for (const Placing &pl : Placings())
    for (const auto &c : cases)
      for (size_t start = 0; start < outline.size(); ++start)
        for (bool reversed : {false, true}) {
          TestPLine source, offset;
          Fill(&source, pl, Ring(outline, start, reversed), true);
          const long double sign = (reversed ? 1 : -1) * (pl.mirror ? -1 : 1);
          const bool ok = CreateOffsetsPline(&offset, &source, double(sign * c.inward * pl.perMetre), true, false, false);
          const std::string at = std::string(name) + " inward " + std::to_string(double(c.inward)) + " from vertex " +
                                 std::to_string(start) + (reversed ? " clockwise" : "") + ", " + Where(pl);
          const std::vector<V> got = Back(offset, pl);
          EXPECT_EQ(ok, c.formed) << at << ":" << Differs(got, {}, false, 0);
          if (!ok) continue;
          // No vertex of an offset that was formed lies nearer the outline than the distance.
          for (const V &g : got)
            EXPECT_GE(double(DistanceToRing(g, outline)), double(c.inward) - 1e-5)
                << at << ": (" << double(g.x) << ", " << double(g.y) << ")";
          if (c.formed) EXPECT_EQ(Differs(Corners(got), Ring(c.ring, 0, reversed), true, 1e-5L), "") << at;
        }
}

// The tab is narrower than twice the distance: its offset folds and the loop is cut where the tab's
// side meets the top side's offset. (The cut leaves a vertex on the ring's straight top, at the side
// the walk meets first: (11 - d, 10 - d) anticlockwise, (10 + d, 10 - d) clockwise; the ring's corners
// are compared.)
TEST(OffsetClaimsProbe, InwardOffsetsOfAnOutlineWithANarrowTabEveryStartSenseAndPlacement) {
  CheckInward(kTab, "tab",
              {{0.25, true, {{0.25, 0.25, 0}, {19.75, 0.25, 0}, {19.75, 9.75, 0}, {10.75, 9.75, 0}, {10.75, 15.75, 0},
                             {10.25, 15.75, 0}, {10.25, 9.75, 0}, {0.25, 9.75, 0}}},
               {1, true, {{1, 1, 0}, {19, 1, 0}, {19, 9, 0}, {1, 9, 0}}},
               {3, true, {{3, 3, 0}, {17, 3, 0}, {17, 7, 0}, {3, 7, 0}}}});
}

TEST(OffsetClaimsProbe, InwardOffsetsOfAnOutlineWithASlotEveryStartSenseAndPlacement) {
  CheckInward(kSlot, "slot",
              {{1, true, {{1, 1, 0}, {19, 1, 0}, {19, 9, 0}, {12, 9, 0}, {12, 3, 0}, {9, 3, 0}, {9, 9, 0}, {1, 9, 0}}},
               {1.5, true, {{1.5, 1.5, 0}, {18.5, 1.5, 0}, {18.5, 8.5, 0}, {12.5, 8.5, 0}, {12.5, 2.5, 0}, {8.5, 2.5, 0},
                            {8.5, 8.5, 0}, {1.5, 8.5, 0}}}});
}

// Deeper than the slot's floor leaves, what lies at the distance inside the outline is no single ring:
// at 3 m two squares (3..7 and 14..17 by 3..7), at 5.1 m nothing. The loop cuts of the walk leave a ring
// that crosses the outline or keeps pieces of the slot's offset 1 m from it; such a ring is no offset.
TEST(OffsetClaimsProbe, InwardOffsetsPastASlotFloorFailEveryStartSenseAndPlacement) {
  CheckInward(kSlot, "slot", {{3, false, {}}, {5.1, false, {}}});
  // The variable offset, here at one distance at every vertex, walks alike.
  for (const Placing &pl : Placings())
    for (long double inward : {3.0L, 5.1L})
      for (bool reversed : {false, true}) {
        TestPLine source, offset;
        Fill(&source, pl, Ring(kSlot, 0, reversed), true);
        const long double sign = (reversed ? 1 : -1) * (pl.mirror ? -1 : 1);
        std::vector<sPlineVariableOffsetPoint> table;
        for (sPLineVertex *v = source.GetFirstVertex(); v; v = v->Next)
          table.push_back(sPlineVariableOffsetPoint{v, double(sign * inward * pl.perMetre), 0.0, 0});
        EXPECT_FALSE(CreateVariableOffsetsPline(&offset, &source, table.data(), int32_t(table.size()), true, false))
            << "variable, inward " << double(inward) << (reversed ? " clockwise, " : ", ") << Where(pl);
      }
}

// At 4.9 m a 0.2 m square left of the slot is all that is 4.9 m inside the outline. The walk's loop cuts
// do not find it (the offset is refused, no longer a wrong ring reported formed).
TEST(OffsetClaimsProbe, DISABLED_InwardOffsetToTheOnePieceLeftPastASlotFloor) {
  CheckInward(kSlot, "slot", {{4.9, true, {{4.9, 4.9, 0}, {5.1, 4.9, 0}, {5.1, 5.1, 0}, {4.9, 5.1, 0}}}});
}

// A stem ending 0.5 um short of a 10 m bar (the coordinates 10,000 km out show the gap as some 270
// rounding steps) meets it nowhere. Near the origin no point is found; at (1e7, 2.5e6) m and
// (-6e6, 8e6) m, in every unit and turn, Intersect2sPLines (both orders) and IntersectsPLineAndLine give
// one point: m, unturned: bar (10000000, 2500000)-(10000010, 2500000), stem (10000005, 2500000.0000005)-
// (10000005, 2500005).
TEST(OffsetClaimsProbe, StemShortOfABarMeetsItNowhereInEveryPlacement) {
  for (const Placing &pl : Placings()) {
    TestPLine bar, stem, found, found2, found3;
    Fill(&bar, pl, {{0, 0, 0}, {10, 0, 0}}, false);
    Fill(&stem, pl, {{5, 0.5e-6L, 0}, {5, 5, 0}}, false);
    EXPECT_EQ(Intersect2sPLines(&found, &bar, &stem, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0)
        << Where(pl);
    EXPECT_EQ(Intersect2sPLines(&found2, &stem, &bar, nullptr, nullptr, false, nullptr, nullptr, false, 0), 0)
        << "stem first, " << Where(pl);
    EXPECT_EQ(IntersectsPLineAndLine(&found3, &bar, stem.GetFirstVertex()->Point, stem.GetFirstVertex()->Next->Point,
                                     false, nullptr, nullptr),
              0)
        << "with the line, " << Where(pl);
  }
}

} // namespace

namespace {

// A line kept 2 m left of a straight reference: the vertices nearer than that, or across it, go to 2 m;
// the one 3 m off stays.
TEST(OffsetClaimsProbe, ClearanceFromAStraightReferenceEveryPlacement) {
  for (const Placing &pl : Placings()) {
    TestPLine reference, moved;
    Fill(&reference, pl, {{0, 0, 0}, {100, 0, 0}}, false);
    Fill(&moved, pl, {{0, 1, 0}, {25, 0.5, 0}, {50, -0.5, 0}, {75, 3, 0}, {100, 1, 0}}, false);
    // left of the reference as designed: the drawing's right when mirrored
    EXPECT_TRUE(SetPolylineMinDistanceToOtherPolyline(&reference, &moved, double(2 * pl.perMetre),
                                                      double(1 * pl.perMetre), !pl.mirror))
        << Where(pl);
    EXPECT_EQ(Differs(Back(moved, pl), {{0, 2, 0}, {25, 2, 0}, {50, 2, 0}, {75, 3, 0}, {100, 2, 0}}, false, 1e-5L), "")
        << Where(pl);
  }
}

} // namespace
