// Swept envelopes: the single-line output, the gap splitting and outline thinning on hand-built lines,
// the point selection, its ties in every drawing unit and its cache, the envelope of a rectangle driven straight checked against its
// exact swept area, the cache and mode rules, the drawn lines and their depths, and the property that
// every tracked point stays inside the envelope on driven paths of the factory vehicles.
#include "EnvelopeGeometry.h"
#include "EnvelopePathFixture.h"
#include "ReportPathFixture.h"

#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_ENVELOPE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

struct XY {
  double x, y;
};

// ---- Single-line output ---------------------------------------------------------------------------

TEST(SingleLine, CombinesTheLinesAndOffsetsThemSideways) {
  struct Case {
    const char *name;
    std::vector<sPoint> forward, backward;
    int32_t offset, closed;
    double d;
    std::vector<sPoint> expected;
  };
  const double r = std::sqrt(0.5);
  const std::vector<Case> cases = {
      {"both, no offset", {{0, 0, 1}, {1, 0, 1}}, {{0, 1, 2}, {1, 1, 2}}, 0, 0, 0.0,
       {{0, 0, 1}, {1, 0, 1}, {1, 1, 2}, {0, 1, 2}}},
      {"backward only, no offset: its own order", {}, {{0, 0, 5}, {2, 0, 5}}, 0, 0, 0.0, {{0, 0, 5}, {2, 0, 5}}},
      {"backward only, offset: reversed, to the left, z 0", {}, {{0, 0, 5}, {2, 0, 5}}, 1, 0, 1.0,
       {{2, -1, 0}, {0, -1, 0}}},
      {"single vertex moves towards -x", {{3, 4, 7}}, {}, 1, 0, 2.0, {{1, 4, 0}}},
      {"open corner on the bisector", {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}, {}, 1, 0, 1.0,
       {{0, 1, 0}, {2 - r, r, 0}, {1, 2, 0}}},
      // A closed diamond run anticlockwise: every vertex moves inwards along its corner's bisector.
      {"closed: the first and last use the closing segment", {{0, -1, 0}, {1, 0, 0}}, {{-1, 0, 0}, {0, 1, 0}}, 1, 1,
       0.5, {{0, -0.5, 0}, {0.5, 0, 0}, {0, 0.5, 0}, {-0.5, 0, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DoFuncData context{};
    context.Callback = RecordPrimitive;
    RecordedPrimitives().clear();
    FillLine(&context.FirstLine, c.forward);
    FillLine(&context.SecondLine, c.backward);
    context.OffsetLines = c.offset;
    context.LineOffset = c.d;
    context.Closed = c.closed;
    EXPECT_EQ(DrawSingleLine(&context, 1, nullptr, nullptr), 1);
    ASSERT_EQ(RecordedPrimitives().size(), 1u);
    EXPECT_EQ(RecordedPrimitives()[0].closed, c.closed);
    const std::vector<sPoint> &got = RecordedPrimitives()[0].points;
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, c.expected[i].x, 1e-12) << i;
      EXPECT_NEAR(got[i].y, c.expected[i].y, 1e-12) << i;
      EXPECT_EQ(got[i].z, c.expected[i].z) << i;
    }
    EXPECT_EQ(context.OutlineCache[1].GetFirstVertex(), nullptr);
    DropsPLineVertexList(&context.FirstLine);
    DropsPLineVertexList(&context.SecondLine);
  }
  DoFuncData empty{};
  empty.Callback = RecordPrimitive;
  RecordedPrimitives().clear();
  EXPECT_EQ(DrawSingleLine(&empty, 0, nullptr, nullptr), 1);
  EXPECT_TRUE(RecordedPrimitives().empty());
}

TEST(SingleLine, BuildsInTheTargetAndMovesTheCursorUpToTheLimit) {
  DoFuncData context{};
  context.Callback = RecordPrimitive;
  FillLine(&context.FirstLine, {{0, 0, 0}, {1, 0, 0}});
  sPLine targets[2];
  sPLine *cursor = &targets[0];
  EXPECT_EQ(DrawSingleLine(&context, 0, &cursor, &targets[1]), 1);
  EXPECT_EQ(cursor, &targets[1]);
  EXPECT_EQ(targets[0].Vertexes(), 2);
  EXPECT_EQ(DrawSingleLine(&context, 0, &cursor, &targets[1]), 1);
  EXPECT_EQ(cursor, &targets[1]);
  EXPECT_EQ(targets[1].Vertexes(), 2);
  for (sPLine &t : targets) DropsPLineVertexList(&t);
  DropsPLineVertexList(&context.FirstLine);
  RecordedPrimitives().clear();
}

// The offset single line against plane geometry worked out here: every point moves by exactly the
// offset, square to the mean of its two directions (the unit tangents' sum) and to the left of it for a
// positive offset. Random lines at every heading (due west among them), at several scales, at and far
// from the origin; a closed ring gives the same points wherever it starts, and run the other way with
// the offset negated it gives them in reverse order.
TEST(SingleLine, OffsetPointsMoveSquareToTheMeanDirectionAtAnyPlaceScaleStartAndOrder) {
  std::mt19937 rng(20261214);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto offsetLine = [](const std::vector<sPoint> &points, bool closed, double d) {
    DoFuncData context{};
    context.Callback = RecordPrimitive;
    RecordedPrimitives().clear();
    FillLine(&context.FirstLine, points);
    context.OffsetLines = 1;
    context.LineOffset = d;
    context.Closed = closed ? 1 : 0;
    EXPECT_EQ(DrawSingleLine(&context, 0, nullptr, nullptr), 1);
    DropsPLineVertexList(&context.FirstLine);
    std::vector<sPoint> got = RecordedPrimitives().size() == 1 ? RecordedPrimitives()[0].points : std::vector<sPoint>{};
    RecordedPrimitives().clear();
    return got;
  };
  const auto tangent = [](const sPoint &a, const sPoint &b) {
    const double dx = b.x - a.x, dy = b.y - a.y, len = std::hypot(dx, dy);
    return XY{dx / len, dy / len};
  };
  for (const double scale : {1e-3, 1.0, 1e3, 1e5}) {
    for (const double far : {0.0, 1e6, -3e7}) {
      for (int trial = 0; trial < 24; ++trial) {
        const bool closed = trial % 2 == 1;
        // Trial 0 and 1 head due west, where the direction's angle jumps from +pi to -pi.
        double heading = trial < 2 ? GEN_PI : (unit(rng) * 2.0 - 1.0) * GEN_PI;
        const size_t n = 3 + size_t(unit(rng) * 6);
        std::vector<sPoint> points{{far + scale * unit(rng), far - scale * unit(rng), 0.0}};
        // Turns stay well short of a half turn, so that every mean direction is well defined: an open
        // line turns under 120 degrees a vertex, a closed ring is a jittered regular polygon run either
        // way round (its first side heading due west in trial 1).
        if (!closed) {
          for (size_t i = 1; i < n; ++i) {
            const double len = scale * (0.2 + 1.8 * unit(rng));
            points.push_back({points.back().x + len * std::cos(heading), points.back().y + len * std::sin(heading), 0.0});
            heading += (unit(rng) * 2.0 - 1.0) * GEN_PI * 2.0 / 3.0;
          }
        } else {
          points.clear();
          const double sense = unit(rng) < 0.5 ? -1.0 : 1.0, r = scale * (0.5 + unit(rng));
          const double step = sense * GEN_TWO_PI / double(n);
          // The side from corner 0 to corner 1 heads along the corners' mean angle + pi/2 (x sense).
          const double a0 = trial == 1 ? GEN_PI - sense * GEN_HALF_PI - step / 2.0 : heading;
          for (size_t i = 0; i < n; ++i) {
            const double a = a0 + step * (double(i) + (i == 0 || i == 1 ? 0.0 : 0.3 * (unit(rng) - 0.5)));
            points.push_back({far + r * std::cos(a), far + r * std::sin(a), 0.0});
          }
        }
        const double d = (unit(rng) < 0.5 ? -1.0 : 1.0) * scale * (0.05 + 0.45 * unit(rng));
        SCOPED_TRACE(::testing::Message() << "scale " << scale << " far " << far << " trial " << trial);
        const std::vector<sPoint> got = offsetLine(points, closed, d);
        ASSERT_EQ(got.size(), n);
        const double tol = 1e-12 * std::fabs(d) + 64 * 2.2e-16 * (std::fabs(far) + 4.0 * scale);
        for (size_t i = 0; i < n; ++i) {
          const bool first = i == 0, last = i + 1 == n;
          const XY in = first ? (closed ? tangent(points[n - 1], points[0]) : tangent(points[0], points[1]))
                              : tangent(points[i - 1], points[i]);
          const XY out = last ? (closed ? tangent(points[i], points[0]) : in) : tangent(points[i], points[i + 1]);
          const XY mean{in.x + out.x, in.y + out.y};
          const double meanLen = std::hypot(mean.x, mean.y);
          const XY u{got[i].x - points[i].x, got[i].y - points[i].y};
          EXPECT_NEAR(std::hypot(u.x, u.y), std::fabs(d), tol) << i;
          EXPECT_NEAR((u.x * mean.x + u.y * mean.y) / meanLen, 0.0, tol) << i;
          EXPECT_NEAR((mean.x * u.y - mean.y * u.x) / meanLen, d, tol) << i;
          EXPECT_EQ(got[i].z, 0.0) << i;
        }
        if (!closed) continue;
        for (size_t start = 1; start < n; ++start) {
          std::vector<sPoint> turned(points.begin() + long(start), points.end());
          turned.insert(turned.end(), points.begin(), points.begin() + long(start));
          const std::vector<sPoint> again = offsetLine(turned, true, d);
          ASSERT_EQ(again.size(), n);
          for (size_t i = 0; i < n; ++i) {
            EXPECT_NEAR(again[i].x, got[(start + i) % n].x, tol) << start << " " << i;
            EXPECT_NEAR(again[i].y, got[(start + i) % n].y, tol) << start << " " << i;
          }
        }
        const std::vector<sPoint> reversed(points.rbegin(), points.rend());
        const std::vector<sPoint> back = offsetLine(reversed, true, -d);
        ASSERT_EQ(back.size(), n);
        for (size_t i = 0; i < n; ++i) {
          EXPECT_NEAR(back[i].x, got[n - 1 - i].x, tol) << i;
          EXPECT_NEAR(back[i].y, got[n - 1 - i].y, tol) << i;
        }
      }
    }
  }
}

// ---- Gaps and thinning -------------------------------------------------------------------------------

TEST(EnvelopeGap, LongGapsAreCutIntoEqualParts) {
  const EnvelopeDistances d = EnvelopeDistancesFor(0.25, false);
  EXPECT_DOUBLE_EQ(d.Near, 0.0825);
  EXPECT_DOUBLE_EQ(d.Far, 0.3125);
  EXPECT_DOUBLE_EQ(EnvelopeDistancesFor(0.25, true).Far, 0.625);
  struct Case {
    double gap;
    int32_t added;
  } cases[] = {{1.2, 1}, {2.5, 3}, {3.5, 7}, {1.0, 0}, {0.5, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.gap);
    DoFuncData context{};
    sPLine &line = context.OutlineCache[2];
    const double x0 = 5.0e5, y0 = -3.0e5;  // far from the origin, running due west
    FillLine(&line, {{x0, y0, 2.0}, {x0 - c.gap * d.Far, y0, 6.0}});
    FillEnvelopeGap(&context, 2, line.GetFirstVertex(), line.GetLastVertex(), d);
    const std::vector<sPoint> p = LinePoints(line);
    ASSERT_EQ(int32_t(p.size()), c.added + 2);
    for (size_t i = 0; i < p.size(); ++i) {
      const double t = double(i) / double(p.size() - 1);
      EXPECT_NEAR(p[i].x, x0 - t * c.gap * d.Far, 1e-9);
      EXPECT_NEAR(p[i].z, 2.0 + 4.0 * t, 1e-12);
    }
    DropsPLineVertexList(&line);
  }
}

// A point that creeps along a gentle curve (a corner slowing to rest) moves its line vertex a little at
// every step: each old place lies within the slack (0.004 of the step) of the next chord, yet 20 moves along
// an arc of 5 m radius through 8 cm leave the chord from the first vertex 4 mm off the first places. Every
// place the point held stays within the slack of the line, in metres and millimetres, turned, far from the
// origin.
TEST(EnvelopeVertex, APointCreepingAlongACurveLeavesEveryOldPlaceWithinTheSlack) {
  struct Case {
    const char *name;
    double unit;     // drawing units per metre
    double heading;  // the arc's start direction
    sPoint at;       // the arc's start, metres
  } cases[] = {
      {"metres", 1.0, 0.0, {0.0, 0.0, 0.0}},
      {"millimetres, turned", 1000.0, 2.0, {3.0, -7.0, 0.0}},
      {"metres, 1e6 away, turned back", 1.0, -2.5, {1e6, -1e6, 0.0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const double step = 0.25 * c.unit, slack = 0.004 * step, radius = 5.0 * c.unit, turn = 0.004;
    const EnvelopeDistances d = EnvelopeDistancesFor(step, false);
    const double ca = std::cos(c.heading), sa = std::sin(c.heading);
    // The place at angle t along the arc, which bends to the right of its start direction.
    auto place = [&](double t) {
      const double along = radius * std::sin(t), aside = -radius * (1.0 - std::cos(t));
      return sPoint{c.at.x * c.unit + along * ca - aside * sa, c.at.y * c.unit + along * sa + aside * ca, 0.0};
    };
    std::vector<sPoint> places;
    for (int32_t k = 1; k <= 20; ++k) places.push_back(place(turn * k));
    DoFuncData context{};
    sPLine &line = context.OutlineCache[3];
    FillLine(&line, {place(0.0), places[0]});
    EnvelopePointLocation e{};
    e.Position = places[0];
    AttachEnvelopePoint(&e, line.GetLastVertex());
    for (size_t k = 1; k < places.size(); ++k) {
      e.Position = places[k];
      ASSERT_NE(TakeEnvelopeVertex(&context, 3, &e, e.Vertex, 1, d), nullptr);
    }
    const std::vector<sPoint> after = LinePoints(line);
    EXPECT_EQ(after.back().x, places.back().x);
    EXPECT_EQ(after.back().y, places.back().y);
    for (size_t k = 0; k < places.size(); ++k)
      EXPECT_LE(RingEdgeDistance(after, places[k], false), slack * (1.0 + 1e-6)) << "place " << k;
    for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) v->UserPointer = nullptr;
    DropsPLineVertexList(&line);
  }
}

TEST(EnvelopeOutline, ThinningMergesCollinearRunsAndFullDetailKeepsAll) {
  sPLine left, right;
  // A left side of 0.1 steps along y = 1 with one vertex 0.01 off the line, a right side back along y = -1.
  std::vector<sPoint> l, r;
  for (int32_t i = 0; i <= 40; ++i) l.push_back({0.1 * i, i == 20 ? 1.01 : 1.0, 0.0});
  for (int32_t i = 0; i <= 40; ++i) r.push_back({0.1 * i, -1.0, 0.0});
  FillLine(&left, l);
  FillLine(&right, r);
  const double t = 0.25 / 3.0;
  CachedEnvelopeLine line{};
  BuildEnvelopeOutline(&line, &left, &right, 1, 1, t);
  EXPECT_EQ(line.Line.Vertexes(), 82);
  EXPECT_TRUE(line.Line.IsClosed());
  BuildEnvelopeOutline(&line, &left, &right, 1, 0, t);
  const std::vector<sPoint> thin = LinePoints(line.Line);
  // Two collinear runs and the 1 cm bump (beyond t/15) kept; the corners across the ends stay.
  ASSERT_GE(thin.size(), 4u);
  EXPECT_LE(thin.size(), 8u);
  for (size_t i = 1; i < thin.size(); ++i) EXPECT_GT(std::hypot(thin[i].x - thin[i - 1].x, thin[i].y - thin[i - 1].y), t);
  EXPECT_NEAR(std::fabs(RingArea(thin)), 8.0, 0.05);
  BuildEnvelopeOutline(&line, &left, nullptr, 0, 0, t);
  EXPECT_FALSE(line.Line.IsClosed());
  EXPECT_EQ(line.Line.Closed, 0);
  DropsPLineVertexList(&line.Line);
  DropsPLineVertexList(&left);
  DropsPLineVertexList(&right);
}

// The points a thinned or a full outline must never lose: full detail keeps a last point 4 cm past the
// one before (a short last step's body); thinning never merges a point that turns back along the line
// (the tip of a side line that doubles back stays), in any direction and far from the origin.
TEST(EnvelopeOutline, NeitherFullDetailNorThinningDropsTheEndOfALine) {
  const double t = 0.25 / 3.0;
  for (const double turn : {0.0, 2.3, -1.1})
    for (const sPoint &at : {sPoint{0.0, 0.0, 0.0}, sPoint{-4.0e5, 7.0e5, 0.0}}) {
      SCOPED_TRACE(std::to_string(turn) + " turned, from " + std::to_string(at.x));
      const double c = std::cos(turn), s = std::sin(turn);
      auto place = [&](double x, double y) { return sPoint{at.x + c * x - s * y, at.y + s * x + c * y, 0.0}; };
      sPLine left, right;
      CachedEnvelopeLine line{};
      // Full detail: a step of 0.25 then a last one of 0.04.
      std::vector<sPoint> l, r;
      for (int32_t i = 0; i <= 16; ++i) l.push_back(place(0.25 * i, 1.0));
      l.push_back(place(4.04, 1.0));
      for (int32_t i = 0; i <= 16; ++i) r.push_back(place(0.25 * i, -1.0));
      FillLine(&left, l);
      FillLine(&right, r);
      BuildEnvelopeOutline(&line, &left, &right, 1, 1, t);
      std::vector<sPoint> ring = LinePoints(line.Line);
      ASSERT_EQ(ring.size(), 35u);
      EXPECT_NEAR(ring[17].x, l.back().x, 1e-9);
      EXPECT_NEAR(ring[17].y, l.back().y, 1e-9);
      // Thinned: out along y = 1 to x = 4, then back along the same line to x = 3 (a line that doubles
      // back); the tip at x = 4 stays.
      l.clear();
      for (int32_t i = 0; i <= 40; ++i) l.push_back(place(0.1 * i, 1.0));
      for (int32_t i = 1; i <= 10; ++i) l.push_back(place(4.0 - 0.1 * i, 1.0));
      FillLine(&left, l);
      BuildEnvelopeOutline(&line, &left, nullptr, 0, 0, t);
      ring = LinePoints(line.Line);
      double reach = 0.0;
      for (const sPoint &p : ring) reach = std::max(reach, c * (p.x - at.x) + s * (p.y - at.y));
      EXPECT_NEAR(reach, 4.0, 1e-6);
      DropsPLineVertexList(&line.Line);
      DropsPLineVertexList(&left);
      DropsPLineVertexList(&right);
    }
}

TEST(EnvelopeStamp, RisesWhileTheCounterStandsStill) {
  const int64_t ahead = int64_t(1) << 62;  // far beyond the counter
  EXPECT_EQ(NextChangeStamp(ahead), ahead + 1);
  EXPECT_EQ(NextChangeStamp(NextChangeStamp(ahead)), ahead + 2);
  EXPECT_GT(NextChangeStamp(0), 0);
}

TEST(EnvelopeSelection, UnitListsAreBoundedByTheirCount) {
  EnvelopePointLocation *freeChain = nullptr;
  EnvelopePointLocation *block = AllocateEnvelopePoints(8, &freeChain);
  ASSERT_NE(block, nullptr);
  std::vector<EnvelopePointLocation *> heads(41, nullptr);
  EnvelopePointLocation *a = TakeEnvelopePoint(&freeChain), *b = TakeEnvelopePoint(&freeChain);
  a->UnitIndex = 39;
  b->UnitIndex = 40;
  EXPECT_EQ(InsertEnvelopePointSorted(2, heads.data(), 41, a, nullptr), 1);
  EXPECT_EQ(heads[40], a);
  EXPECT_EQ(InsertEnvelopePointSorted(2, heads.data(), 41, b, nullptr), -1);
  RELEASE_RECORD(block);
}

TEST(EnvelopeSelection, SortsByXThenBySideAndLinksEdgesForwards) {
  EnvelopePointLocation *freeChain = nullptr;
  EnvelopePointLocation *block = AllocateEnvelopePoints(8, &freeChain);
  for (int32_t side : {2, 3}) {
    std::vector<EnvelopePointLocation *> heads(32, nullptr);
    const XY at[] = {{1, 0}, {0, 1}, {1, 1}, {0, -1}};
    std::vector<EnvelopePointLocation *> made;
    for (const XY &p : at) {
      EnvelopePointLocation *e = TakeEnvelopePoint(&freeChain);
      e->Position = {p.x, p.y, 0};
      InsertEnvelopePointSorted(side, heads.data(), 32, e, made.empty() ? nullptr : made.back());
      made.push_back(e);
    }
    std::vector<double> ys;
    for (EnvelopePointLocation *e = heads[1]; e; e = e->SortedNext) ys.push_back(e->Position.x * 10 + e->Position.y);
    EXPECT_EQ(ys, side == 2 ? std::vector<double>({1, -1, 11, 10}) : std::vector<double>({-1, 1, 10, 11}));
    EXPECT_EQ(made[1]->EdgeLink[0], made[0]);  // (0,1) -> (1,0): the smaller x links
    EXPECT_EQ(made[1]->EdgeLink[1], made[2]);
    EXPECT_EQ(made[3]->EdgeLink[0], made[2]);  // (0,-1) -> (1,1)
    EXPECT_EQ(made[2]->EdgeLink[0], nullptr);
    EXPECT_EQ(made[0]->EdgeLink[0], nullptr);
    for (EnvelopePointLocation *e : made) {
      e->SortedNext = freeChain;
      freeChain = e;
    }
  }
  RELEASE_RECORD(block);
}

// Body edges across the vehicle share their x in the selection's frame: a trailer's front and rear edges
// with their corners and a point between, a tractor's narrower ones. Read from the outlines' polar form
// each drawing unit rounds those x its own way; the selection is the same in metres, millimetres, feet
// and micrometres, and each side's list starts and ends with a point on that side's outer edge.
TEST_F(EnvelopePath, SelectionBreaksTiesAlikeInEveryUnitWithTheOuterPointsAtTheEnds) {
  struct Edges {
    const char *name;
    double front, rear, width;  // metres along the unit (rearwards) and across it
  };
  const Edges shapes[] = {{"trailer", 2.85, 16.45, 2.55}, {"tractor", -1.4, 1.6, 2.5}, {"square", 0.0, 2.0, 2.0}};
  const double units[] = {1.0, 1e3, 1.0 / 0.3048, 1e6};
  TestVehicle car = MakeCar();
  for (const Edges &shape : shapes)
    for (int32_t side : {2, 3}) {
      SCOPED_TRACE(std::string(shape.name) + ", side " + std::to_string(side));
      std::vector<int32_t> reference;
      for (double metre : units) {
        SCOPED_TRACE(metre);
        PathHeader *&path = MakeRunPath(car, kPlacements[0], {{0, 4}}, 0.25 * metre, metre * 1e-6);
        Model(path)->StorageIntervalInDU = 0.25 * metre;
        AddEnvelopeReport(path);
        const double f = shape.front * metre, r = shape.rear * metre, h = shape.width / 2.0 * metre;
        const OutlineXY ring[] = {{f, -h}, {f, 0.0}, {f, h}, {r, h}, {r, 0.0}, {r, -h}, {f, -h}};
        outlines = NewShapeOutlines();
        ASSERT_EQ(AddOutlinePoints(outlines, 0, 0, nullptr, -1, -1, ring, 7, true), 1);
        CountOutlineVertices(outlines);
        const std::vector<std::pair<ShapePolyLine *, int32_t>> chosen = SelectNow(path, side, 0.01 * metre);
        ASSERT_GE(chosen.size(), 2u);
        std::vector<int32_t> indexes;
        for (const auto &v : chosen) indexes.push_back(v.second);
        if (reference.empty()) reference = indexes;
        EXPECT_EQ(indexes, reference);
        const double outer = side == 2 ? h : -h;
        EXPECT_NEAR(At(path->WorkingPoint, chosen.front()).y, outer, 1e-9 * metre);
        EXPECT_NEAR(At(path->WorkingPoint, chosen.back()).y, outer, 1e-9 * metre);
        context->SubReport = context->EnvelopeSubReport = nullptr;
        ReleaseShapeOutline(&outlines);
        DropPath(&path);
      }
    }
}

}  // namespace
