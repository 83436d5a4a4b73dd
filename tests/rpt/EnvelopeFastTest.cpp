// The fast envelope against the classic one on driven paths of the factory vehicles, the one-sided trim
// under the final position, the walk's own-vertex rule on hand-built lines, and the diagnostic words
// (step limit, no edge sweep, the tracked-point drawing).
#include "EnvelopePathFixture.h"

#include "drv/DRV_SPINEVH.h"
#include "general/GEN_COLOUR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {

class EnvelopeFast : public EnvelopePath {
 protected:
  void SetUp() override {
    EnvelopePath::SetUp();
    EnvelopeStepLimit() = 0;
    EnvelopeDiagnosticFlags() = 0;
  }
  void TearDown() override {
    EnvelopeStepLimit() = 0;
    EnvelopeDiagnosticFlags() = 0;
    EnvelopePath::TearDown();
  }
  // The factory vehicles and the drives of the driven-path cases.
  static std::vector<VehicleCase> Vehicles() {
    return {
        {"rigid truck", [] { return MakeRigidTruck(); }, {8.6, 0.0}},
        {"tractor + semitrailer", [] { return MakeTractorSemitrailer(); }, {5.0, 12.0}},
        {"drawbar", [] { return MakeDrawbarCombination(); }, {8.6, 9.5}},
    };
  }
  static std::vector<DriveCase> Paths() {
    return {
        {"straight", {{0, 15.0, 0.0}}},
        {"turn left", {{0, 20.0, 0.45}}},
        {"turn right", {{0, 20.0, -0.45}}},
        {"S-bend", {{0, 10.0, 0.35}, {0, 10.0, -0.35}}},
        {"reverse", {{1, 8.0, 0.0}}},
        {"turn, then reverse", {{0, 8.0, 0.3}, {1, 4.0, 0.0}}},
    };
  }
  // The worst distance from a vertex of from to the line (or ring) to.
  static double Worst(const std::vector<sPoint> &from, const std::vector<sPoint> &to, bool closed) {
    double worst = 0.0;
    for (const sPoint &p : from) worst = std::max(worst, RingEdgeDistance(to, p, closed));
    return worst;
  }
  static size_t Nearest(const std::vector<sPoint> &line, const sPoint &p) {
    size_t best = 0;
    for (size_t i = 1; i < line.size(); ++i)
      if (std::hypot(line[i].x - p.x, line[i].y - p.y) < std::hypot(line[best].x - p.x, line[best].y - p.y)) best = i;
    return best;
  }
};

// Agreement: every vertex of one line within far of the other, closed outlines' areas within 2 %; a
// trimmed one-sided fast line is held against the classic line up to where the trim ends it.
TEST_F(EnvelopeFast, AgreesWithTheClassicEnvelopeOnDrivenPaths) {
  ForEachDrivenPath(Vehicles(), Paths(), [&](PathHeader *path) {
    const double L = Model(path)->StorageIntervalInDU;
    context->FullDetail = 1;
    for (int32_t dragging : {0, 1}) {
      SCOPED_TRACE(dragging ? "dragging" : "drawn");
      path->HostData.BeingDragged = uint8_t(dragging);
      const double far = (dragging ? 2.5 : 1.25) * L + 1e-9;
      for (const auto &run : Runs(path)) {
        const std::vector<sPoint> classic = EnvelopeOf(path, run, 0, 0), fast = EnvelopeOf(path, run, 0, 3);
        ASSERT_GE(fast.size(), 4u);
        EXPECT_LE(Worst(fast, classic, true), far);
        EXPECT_LE(Worst(classic, fast, true), far);
        const double a = std::fabs(RingArea(classic)), b = std::fabs(RingArea(fast));
        EXPECT_LT(std::fabs(a - b), 0.02 * a) << a << " " << b;
        const bool reverse = run.first->Direction == 1;
        for (int32_t sides : {1, 2}) {
          SCOPED_TRACE(sides);
          std::vector<sPoint> whole = EnvelopeOf(path, run, sides, 0), trimmed = EnvelopeOf(path, run, sides, 3);
          ASSERT_GE(trimmed.size(), 2u);
          if (sides == 1) {  // the right line is drawn from its last vertex back
            std::reverse(whole.begin(), whole.end());
            std::reverse(trimmed.begin(), trimmed.end());
          }
          EXPECT_LE(Worst(trimmed, whole, false), far);
          // The classic line up to the trimmed line's end (its start on a reverse run).
          const size_t cut = Nearest(whole, reverse ? trimmed.front() : trimmed.back());
          const std::vector<sPoint> part = reverse ? std::vector<sPoint>(whole.begin() + long(cut), whole.end())
                                                   : std::vector<sPoint>(whole.begin(), whole.begin() + long(cut) + 1);
          EXPECT_LE(Worst(part, trimmed, false), far);
        }
      }
    }
  });
}

// The lines both builders made on the driven paths of the agreement test when they were first accepted,
// each case's lines (every run, dragging off and on, both sides, right only, left only, in full detail)
// folded into a vertex count and a hash of the coordinates rounded to a micrometre. Any change of a line,
// a vertex more or less or one moved, shows here; reworking either builder for speed must leave them all.
// The reversing rows of the articulated vehicles were taken again when the unit ahead of a reversing
// unit came to be placed on the turn of the unit behind it: their paths, not the builders, changed.
// All rows were taken again when the builders came to enclose every footprint: the start sweeps the
// body edges and gives each point a vertex, as does the last step; full detail keeps every point; the
// selection keeps tight curves; the fast builder works from the run's origin with on-line distances and
// walks a point moving against its unit's travel the other way. Three fast rows (tractor and semitrailer
// straight, drawbar straight, drawbar turning then reversing) were taken again when the fast builder's
// first step came to sweep every body edge. The fast rows of the three paths that turn, then reverse
// (and then the drawbar's S-bend) were taken again when the fast builder came to sweep an edge with an
// end that stood out of the line (a body reversing or swinging across its own track). Two classic rows
// of the tractor and semitrailer (S-bend; turn, then reverse) were taken again when a vertex came to be
// moved to a point only where its old place stays on the line: each keeps two vertices more on a tight
// curve. Five classic rows (the rigid truck and the drawbar turning, then reversing; the tractor and
// semitrailer turning right and turning, then reversing; the drawbar's S-bend) were taken again when a
// point held by a vertex it moved out past came to take a vertex in the segment beyond, where it stood
// outside the line: each keeps two to six vertices more per side line set. Eight fast rows (the rigid
// truck's S-bend and turn, then reverse; the tractor and semitrailer turning left and right; the drawbar
// turning left, right, its S-bend and turn, then reverse) were taken again when a point alongside the
// segment it passes and outside it came to get a vertex of its own mid-run, not only at the last step.
// The classic row of the drawbar's S-bend was taken again when the classic edge sweep came to keep a
// vertex beyond the edge's ends that stands out of the line bridging its run: four vertices fewer (a kept
// vertex where the gap split had put vertices back). Nine classic rows were taken again when the closed
// classic outline came to be mended afterwards to enclose every footprint at every step: the vertices
// later steps had deleted come back as footprint corners and the points where a side line crossed a
// footprint (0 to 52 vertices more per path; the one-sided lines and the fast rows are unchanged).
// Four fast rows (the tractor and semitrailer and the drawbar, straight and reversing) were taken again
// when the fast builder's last step came to sweep the body edges again while they delete, and a point
// moving against the run's travel or sideways came to stay put where its walk ran off a line end metres
// away: 2 to 7 vertices more or fewer per path.
// Both rows of the tractor and semitrailer's turn, then reverse were taken again when a reverse by length
// came to be driven without steering the trailer towards a target the section has not got (the origin,
// 1,280 km from this path): 44 classic and 53 fast vertices fewer.
// Fifteen classic and six fast rows were taken again when the body points' selection came to break its
// ties (points of one edge sharing a coordinate) alike in every drawing unit, with the outermost point at
// each end of a unit's list (a trailer's list keeps its far corner of that edge last: jackknifed, it
// stands out on the other side), and the classic walk came to read a vertex abeam of a point, or on the line
// of its move, within the on-line distance: each vehicle's turns left and right now keep the same number
// of classic vertices (46 or 50 fewer on the right turn); every fast row with a reverse 46 to 60 vertices
// fewer; 51 to 109 classic vertices more on the semitrailer straight and reversing and the drawbar
// straight (track vertices abeam of a corner kept), up to 93 fewer on the other classic rows.
// Three rows' paths changed, not the builders: the drawbar's reverse and turn, then reverse, when a unit
// ahead that its rear coupling pulls (the truck, reversed by its trailer) came to follow its tractrix
// instead of the steady turn of the unit behind (classic 4 fewer and 38 more, fast 120 fewer and 30
// more); the tractor and semitrailer's turn, then reverse, when the steered unit's retry of a refused
// step of the leading unit came to stop at the length left, no longer overrunning the reverse's 4 m
// (classic 34 and fast 16 vertices fewer).
TEST_F(EnvelopeFast, BothBuildersStillDrawTheLinesFirstAcceptedOnDrivenPaths) {
  struct Lines {
    size_t count;
    uint64_t hash;
  };
  // Per vehicle and path in table order: classic (code 0), then fast (code 3).
  const Lines expected[][2] = {
      {{636, 0x9c6cc39c652ca36cull}, {408, 0x815e7b46a580d993ull}},
      {{686, 0x9f5f4d41e4c19119ull}, {636, 0xafb8b3028fc7fc1ull}},
      {{686, 0x9ae06b6a280128d0ull}, {636, 0xf89a93ae92efe6dcull}},
      {{700, 0x5a90b0178cb2ffc5ull}, {650, 0x3ae72472b67bcabaull}},
      {{444, 0xa63a3bd48a14ddceull}, {272, 0x584196110833c83ull}},
      {{784, 0x333b8257b991b4b9ull}, {754, 0xfd0ac63d6c2bb97aull}},
      {{1077, 0xe7a11a2114d4ffc7ull}, {722, 0x613f69d0db296a27ull}},
      {{874, 0xb97c8413982d0c85ull}, {794, 0xefc64aee9945d9ffull}},
      {{874, 0x71370f3bc2b0d1fdull}, {794, 0x678a0a978794efacull}},
      {{922, 0x5df43d79edaf32abull}, {750, 0x8c7c31dd25018bd0ull}},
      {{894, 0xe67e0669c39cc7e7ull}, {534, 0x9e97d76a1a138d81ull}},
      {{1256, 0xcd8ae47be4d9928dull}, {915, 0xbd571f935f956b63ull}},
      {{1072, 0x684348ccde0b8373ull}, {830, 0xf8ae9abc22f25638ull}},
      {{984, 0x50b247b580bd5e19ull}, {938, 0x1ce13190b2159f01ull}},
      {{984, 0x523d910bc642a025ull}, {938, 0x5fcc37e55ef1270aull}},
      {{1020, 0x9363bb24b27bce95ull}, {839, 0x757b720ba5741b04ull}},
      {{816, 0x1a7a0513cb15e6a9ull}, {460, 0xbfd25b2f96703b80ull}},
      {{1368, 0x779d9ea4e67d5429ull}, {1014, 0x270dd1787dfd7341ull}},
  };
  auto fold = [](Lines &into, const std::vector<sPoint> &line) {
    into.count += line.size();
    for (const sPoint &p : line)
      for (double c : {p.x, p.y}) {
        into.hash ^= uint64_t(std::llround(c * 1e6));
        into.hash *= 1099511628211ull;
      }
  };
  size_t index = 0;
  ForEachDrivenPath(Vehicles(), Paths(), [&](PathHeader *path) {
    ASSERT_LT(index, std::size(expected));
    context->FullDetail = 1;
    for (int32_t k = 0; k < 2; ++k) {
      Lines got{0, 14695981039346656037ull};
      for (int32_t dragging : {0, 1}) {
        path->HostData.BeingDragged = uint8_t(dragging);
        for (const auto &run : Runs(path))
          for (int32_t sides : {0, 1, 2}) fold(got, EnvelopeOf(path, run, sides, k == 0 ? 0 : 3));
      }
      SCOPED_TRACE(k == 0 ? "classic" : "fast");
      EXPECT_EQ(got.count, expected[index][k].count);
      EXPECT_EQ(got.hash, expected[index][k].hash) << std::hex << "0x" << got.hash << "ull";
    }
    ++index;
  });
  EXPECT_EQ(index, std::size(expected));
}

// A gap refilled over the vertices of the run it replaces: every depth from none to one split afresh
// (over the deepest laid in place), with no spare vertex, too few, just enough and too many, far from the
// origin and due west. The line holds a, the 2^depth - 1 points i / 2^depth of the way to b in order and
// b, nothing else; the spare vertices' marks are gone; the same points as a split of an empty gap, to
// the bit; the vertices handed back run from a to b.
TEST_F(EnvelopeFast, AGapRefilledOverTheOldRunHoldsExactlyTheSplitPoints) {
  const sPoint ends[][2] = {{{0, 0, 0}, {3, 4, 1}}, {{4.1e5, -2.7e5, 0}, {4.1e5 - 17.3, -2.7e5, 0}}};
  sPLine *line = &context->OutlineCache[2], *reference = &context->OutlineCache[3];
  for (const auto &end : ends)
    for (int32_t depth : {0, 1, 3, 6, kEnvelopeGapReusedDepth, kEnvelopeGapReusedDepth + 1})
      for (int32_t spare : {0, 1, 7, 63, 300}) {
        SCOPED_TRACE(std::to_string(depth) + " deep, " + std::to_string(spare) + " spare, from " +
                     std::to_string(end[0].x));
        const sPoint before{end[0].x - 1.0, end[0].y, 0.0}, after{end[1].x + 1.0, end[1].y, 0.0};
        std::vector<sPoint> points{before, end[0]};
        for (int32_t i = 0; i < spare; ++i) points.push_back(sPoint{end[0].x, end[0].y + 1.0 + i, 7.0});
        points.push_back(end[1]);
        points.push_back(after);
        FillLine(line, points);
        for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) v->Tag1 = 1;
        sPLineVertex *a = line->GetFirstVertex()->Next, *b = line->GetLastVertex()->Prev;
        sPLineVertex *placed[kEnvelopeGapMostParts + 1] = {};
        const int32_t parts = SplitEnvelopeGapOver(context.get(), 2, a, b, depth, placed);
        const int32_t n = depth < 1 ? 1 : 1 << depth;

        const std::vector<sPoint> got = LinePoints(*line);
        ASSERT_EQ(got.size(), size_t(n + 3));
        EXPECT_EQ(got.front().x, before.x);
        EXPECT_EQ(got.back().x, after.x);
        const double length = std::hypot(end[1].x - end[0].x, end[1].y - end[0].y);
        for (int32_t i = 0; i <= n; ++i) {
          const double t = double(i) / n;
          const sPoint want{end[0].x + t * (end[1].x - end[0].x), end[0].y + t * (end[1].y - end[0].y),
                            end[0].z + t * (end[1].z - end[0].z)};
          EXPECT_NEAR(got[size_t(i + 1)].x, want.x, 1e-9 * (1.0 + length)) << i;
          EXPECT_NEAR(got[size_t(i + 1)].y, want.y, 1e-9 * (1.0 + length)) << i;
          EXPECT_NEAR(got[size_t(i + 1)].z, want.z, 1e-12) << i;
        }
        for (sPLineVertex *v = a->Next; v != b; v = v->Next) EXPECT_EQ(v->Tag1, 0);

        FillLine(reference, {end[0], end[1]});
        SplitEnvelopeGap(context.get(), 3, reference->GetFirstVertex(), reference->GetLastVertex(), depth);
        const std::vector<sPoint> split = LinePoints(*reference);
        ASSERT_EQ(split.size(), size_t(n + 1));
        for (size_t i = 0; i < split.size(); ++i) {
          EXPECT_EQ(got[i + 1].x, split[i].x) << i;
          EXPECT_EQ(got[i + 1].y, split[i].y) << i;
          EXPECT_EQ(got[i + 1].z, split[i].z) << i;
        }

        if (depth > kEnvelopeGapReusedDepth) {
          EXPECT_EQ(parts, 0);
        } else {
          ASSERT_EQ(parts, n);
          sPLineVertex *v = a;
          for (int32_t i = 0; i <= n; ++i, v = v->Next) EXPECT_EQ(placed[i], v) << i;
        }
        DropsPLineVertexList(line);
        DropsPLineVertexList(reference);
      }
}

// Along the heading and to the left of it, from the placement.
sPoint Local(const Placement &at, const sPoint &p) {
  const double c = std::cos(at.heading), s = std::sin(at.heading), dx = p.x - at.at.x, dy = p.y - at.at.y;
  return sPoint{dx * c + dy * s, -dx * s + dy * c, 0.0};
}

// The net reads the positions of the body points it follows where each side's builder left them,
// instead of placing them again. Held against the net's own rule, worked out here: each side keeps its
// own selected points (side 2's come first among the followed points, side 3's after), one at each step
// in turn, at every step between the run's ends where the net does not hold the footprints closely as
// far as that side knows: side 2 (built first) skips the steps where one of its own points swung, side 3
// every step where a point of either side swung; in the order the steps come, drawn and dragged, each
// at the position the outline vertex has at that step less the run's first unit's start position, to
// the bit. A position read from the other list (the step before) or a step the net holds closely shows.
TEST_F(EnvelopeFast, TheNetReadsTheFollowedPointsWhereEachSideLeftThem) {
  ForEachDrivenPath(Vehicles(), Paths(), [&](PathHeader *path) {
    const auto runs = Runs(path);
    if (runs.size() != 1) return;
    for (int32_t dragging : {0, 1}) {
      SCOPED_TRACE(dragging ? "dragging" : "drawn");
      path->HostData.BeingDragged = uint8_t(dragging);
      EnvelopeOf(path, runs[0], 0, 3);  // the outlines and their selections, as an envelope draws
      PathPoint *start = runs[0].first->StartPoint;
      const int32_t direction = runs[0].first->Direction == 1 ? 1 : 0;
      context->SideSelection = 0;
      std::vector<PathPoint *> swung;
      std::vector<EnvelopeNetSample> kept[2];
      int32_t flag = 1;
      ASSERT_EQ(CalculateEnvelopeFast(context.get(), outlines, start, nullptr, 2, direction, &flag, &swung, nullptr,
                                      &kept[0]), 1);
      const std::vector<PathPoint *> swungFirst = swung;
      ASSERT_EQ(CalculateEnvelopeFast(context.get(), outlines, start, nullptr, 3, direction, &flag, &swung, nullptr,
                                      &kept[1], true), 1);
      DropsPLineVertexList(&context->OutlineCache[2]);
      DropsPLineVertexList(&context->OutlineCache[3]);
      const auto followed = EnvelopeNetPoints(outlines);
      ASSERT_GE(followed.size(), 4u);
      std::vector<PathPoint *> steps;
      for (PathPoint *p = NextEnvelopeStep(start, nullptr, dragging != 0); p; p = NextEnvelopeStep(p, nullptr, dragging != 0))
        steps.push_back(p);
      ASSERT_GE(steps.size(), 10u);
      steps.pop_back();  // the last step's footprint is held whole
      const sPoint origin = PathPointUnits(start)[0].Point;
      // Side 2's points are the first of the followed ones, as many as its selection holds.
      int32_t leftCount = 0;
      for (ShapePolyLineVertex *v = outlines->Selection[0].First; v; v = v->NextSelected[0]) leftCount += v->Owner ? 1 : 0;
      ASSERT_GT(leftCount, 0);
      ASSERT_LT(size_t(leftCount), followed.size());
      for (int32_t side : {0, 1}) {
        SCOPED_TRACE(side == 0 ? "side 2" : "side 3");
        const std::vector<PathPoint *> &heldAt = side == 0 ? swungFirst : swung;
        const size_t first = side == 0 ? 0 : size_t(leftCount), count = side == 0 ? size_t(leftCount) : followed.size() - first;
        size_t next = 0, read = 0, held = 0;  // held: steps the side leaves to the net's close hold
        for (PathPoint *at : steps) {
          if (std::find(heldAt.begin(), heldAt.end(), at) != heldAt.end()) {
            ++held;
            continue;
          }
          ASSERT_LT(read, kept[side].size());
          const EnvelopeNetSample &s = kept[side][read];
          const size_t point = first + next;
          ASSERT_EQ(s.at, at) << "sample " << read;
          ASSERT_EQ(s.point, int32_t(point)) << "sample " << read;
          sPoint p{};
          ASSERT_EQ(CalculateOutlineVertexPoint(at, followed[point].first, followed[point].second, &p), 1);
          EXPECT_TRUE(s.placed);
          EXPECT_EQ(s.position.x, p.x - origin.x) << "sample " << read;
          EXPECT_EQ(s.position.y, p.y - origin.y) << "sample " << read;
          ++read;
          next = (next + 1) % count;
        }
        EXPECT_EQ(read, kept[side].size());
        EXPECT_GT(read, held);
      }
    }
    path->HostData.BeingDragged = 0;
  });
}

// A 4 m x 1.8 m rectangle driven 20 m straight in 0.25 m steps: with one side drawn the fast line stops
// short of the final position's trailing corner, within far of it, where the classic line runs on over
// the final position; with both sides nothing is trimmed and the ring is the exact swept area.
TEST_F(EnvelopeFast, OneSideStopsShortOfTheFinalPositionBothSidesKeepEverything) {
  TestVehicle car = MakeCar();
  const double B = 4.0, W = 1.8, L = 0.25, far = 1.25 * L;
  struct Case {
    const char *name;
    int32_t direction;
    double trailing;       // the final position's trailing corner along the heading
    double classicExtent;  // where the classic line ends on that side
  } cases[] = {{"forward", 0, 20.0 - B, 20.0}, {"reverse", 1, -20.0, -20.0 - B}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Placement at = kPlacements[3];
    ReleaseShapeOutline(&outlines);
    PathHeader *path = RectanglePath(car, at, {{c.direction, 80}});
    report = AddEnvelopeReport(path);
    context->FullDetail = 1;
    const auto run = Runs(path)[0];
    auto extent = [&](const std::vector<sPoint> &line) {
      double lo = 1e300, hi = -1e300;
      for (const sPoint &p : line) lo = std::min(lo, Local(at, p).x), hi = std::max(hi, Local(at, p).x);
      return c.direction == 0 ? hi : lo;
    };
    for (int32_t sides : {1, 2}) {
      SCOPED_TRACE(sides);
      const std::vector<sPoint> fast = EnvelopeOf(path, run, sides, 3), classic = EnvelopeOf(path, run, sides, 0);
      ASSERT_GE(fast.size(), 2u);
      EXPECT_NEAR(extent(classic), c.classicExtent, 1e-9);
      const double end = extent(fast);
      if (c.direction == 0) {
        EXPECT_LE(end, c.trailing + 1e-9);
        EXPECT_GE(end, c.trailing - far - 1e-9);
      } else {
        EXPECT_GE(end, c.trailing - 1e-9);
        EXPECT_LE(end, c.trailing + far + 1e-9);
      }
      for (const sPoint &p : fast) EXPECT_LT(RingEdgeDistance(classic, p, false), 1e-8);
    }
    const std::vector<sPoint> ring = EnvelopeOf(path, run, 0, 3);
    EXPECT_NEAR(std::fabs(RingArea(ring)), (B + 20.0) * W, 1e-6 * (B + 20.0) * W);
  }
}

// One point's move on hand-built right-side lines (step 1 m, near 0.33, far 1.25): the walk stops at the
// first vertex ahead of the point; the point gets a vertex of its own where it stands strictly outside
// both segments at the stop vertex, or alongside the segment it passes (to the stop vertex) and outside
// it, and is attached to the stop vertex where it lies inside that segment. A point on the extension of
// the next segment beside the one it passes once was attached, left outside the line by 0.45 m. A new
// vertex goes before the stop vertex on a forward run and after it, towards the front of the line, on a
// reverse run.
TEST_F(EnvelopeFast, APointGetsAVertexWhereItStandsOutOfTheLineAtTheStop) {
  struct Case {
    const char *name;
    int32_t direction;
    std::vector<sPoint> line;
    size_t qVertex;
    sPoint q, e;
    size_t stop;
    int32_t newIndex;  // -1: no new vertex, e attached to the stop vertex
  } cases[] = {
      {"forward, outside", 0, {{0, -0.5, 0}, {1, -0.5, 0}, {2, 0, 0}, {2.2, 0.5, 0}}, 0, {0, -0.5, 0}, {2, -0.5, 0}, 2, 2},
      {"forward, on the next segment's extension, outside the one it passes", 0,
       {{0, -0.5, 0}, {1, -0.5, 0}, {2, 0, 0}, {2, 0.5, 0}}, 0, {0, -0.5, 0}, {2, -0.5, 0}, 2, 2},
      {"forward, inside the segment it passes", 0, {{0, -0.5, 0}, {1, -0.5, 0}, {2, -0.7, 0}, {2.2, -1, 0}}, 0,
       {0, -0.5, 0}, {2, -0.5, 0}, 2, -1},
      {"reverse, outside", 1, {{0.8, 0.5, 0}, {1, 0, 0}, {2, -0.5, 0}, {3, -0.5, 0}}, 3, {3, -0.5, 0}, {1, -0.5, 0}, 1, 2},
      {"reverse, on the previous segment's extension, outside the one it passes", 1,
       {{1, 0.5, 0}, {1, 0, 0}, {2, -0.5, 0}, {3, -0.5, 0}}, 3, {3, -0.5, 0}, {1, -0.5, 0}, 1, 2},
      {"reverse, inside the segment it passes", 1, {{0.8, -1, 0}, {1, -0.7, 0}, {2, -0.5, 0}, {3, -0.5, 0}}, 3,
       {3, -0.5, 0}, {1, -0.5, 0}, 1, -1},
  };
  const EnvelopeDistances d = EnvelopeDistancesFor(1.0, false);
  sPLine *line = &context->OutlineCache[3];
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FillLine(line, c.line);
    std::vector<sPLineVertex *> vertices;
    for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) vertices.push_back(v);
    EnvelopePointLocation q{}, e{};
    q.Position = c.q;
    e.Position = c.e;
    e.Partner = &q;
    q.Partner = &e;
    e.Reversing = q.Reversing = c.direction;
    // The vehicle heads along +x: the look-back point lies ahead in the motion.
    const double ahead = (c.direction == 0 ? 1.0 : -1.0) * d.FarSqrd;
    e.LookBack = sPoint{c.e.x + ahead, c.e.y, 0.0};
    AttachEnvelopePoint(&q, vertices[c.qVertex]);
    ASSERT_EQ(MoveEnvelopePointFast(context.get(), 3, c.direction, &e, d), 1);
    std::vector<sPoint> after = LinePoints(*line);
    if (c.newIndex < 0) {
      EXPECT_EQ(after.size(), c.line.size());
      EXPECT_EQ(e.Vertex, vertices[c.stop]);
    } else {
      ASSERT_EQ(after.size(), c.line.size() + 1);
      EXPECT_EQ(after[size_t(c.newIndex)].x, c.e.x);
      EXPECT_EQ(after[size_t(c.newIndex)].y, c.e.y);
      EXPECT_EQ(e.Vertex->Point.x, c.e.x);
      EXPECT_EQ(e.Vertex->Point.y, c.e.y);
    }
    for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next) v->UserPointer = nullptr;
    DropsPLineVertexList(line);
  }
}

// A point that moves no further than a billionth of the step length is still, whatever the step: it
// neither walks nor swings, and the line stays the start's. A run whose points creep back against its
// forward travel by a share of the step: at most a billionth nothing swings, at twice that every step does.
TEST_F(EnvelopeFast, APointThatMovesABillionthOfTheStepIsStill) {
  TestVehicle car = MakeCar();
  const struct {
    double step, move;  // step length and each point's move (metres)
    bool swings;
  } cases[] = {{0.25, 0.6e-9 * 0.25, false}, {0.25, 2.0e-9 * 0.25, true},
               {1.0, 0.8e-9, false},         {1.0, 2.0e-9, true},
               {4.0, 0.5e-9 * 4.0, false},   {0.01, 0.9e-9 * 0.01, false}};
  for (const auto &c : cases) {
    char name[64];
    std::snprintf(name, sizeof name, "step %g m, move %g of it", c.step, c.move / c.step);
    SCOPED_TRACE(name);
    PathHeader *&path = MakeRunPath(car, kPlacements[0], {{1, 12}}, c.move);
    Model(path)->StorageIntervalInDU = c.step;
    AddRectangle(0, 0.0, 4.0, 1.8);
    CountOutlineVertices(outlines);
    LayOutReference(path);
    const std::vector<sPoint> start = [&] {
      std::vector<PathPoint *> none;
      int32_t flag = 1;
      EXPECT_EQ(CalculateEnvelopeFast(context.get(), outlines, First(path), First(path), 2, 0, &flag, &none), 1);
      std::vector<sPoint> line = LinePoints(context->OutlineCache[2]);
      DropsPLineVertexList(&context->OutlineCache[2]);
      return line;
    }();
    std::vector<PathPoint *> swung;
    int32_t flag = 1;
    // Driven forward: the points' moves are against the run's travel.
    ASSERT_EQ(CalculateEnvelopeFast(context.get(), outlines, First(path), nullptr, 2, 0, &flag, &swung), 1);
    EXPECT_EQ(!swung.empty(), c.swings);
    if (!c.swings) {
      const std::vector<sPoint> line = LinePoints(context->OutlineCache[2]);
      ASSERT_EQ(line.size(), start.size());
      for (size_t i = 0; i < line.size(); ++i) {
        EXPECT_EQ(line[i].x, start[i].x) << "vertex " << i;
        EXPECT_EQ(line[i].y, start[i].y) << "vertex " << i;
      }
    }
    DropsPLineVertexList(&context->OutlineCache[2]);
    ReleaseShapeOutline(&outlines);
    DropPath(&path);
  }
}

// The step limit ends the calculation after that many steps with a partial line.
TEST_F(EnvelopeFast, TheStepLimitLeavesAPartialLine) {
  TestVehicle car = MakeCar();
  const Placement at = kPlacements[1];
  PathHeader *path = RectanglePath(car, at, {{0, 80}});
  report = AddEnvelopeReport(path);
  context->FullDetail = 1;
  const auto run = Runs(path)[0];
  for (const auto &[limit, front] : std::vector<std::pair<int32_t, double>>{{5, 5 * 0.25}, {0, 20.0}}) {
    EnvelopeStepLimit() = limit;
    double hi = -1e300;
    for (const sPoint &p : EnvelopeOf(path, run, 0, 3)) hi = std::max(hi, Local(at, p).x);
    EXPECT_NEAR(hi, front, 1e-9) << limit;
  }
}

// Flag 32 sweeps no body edge: on a turn the inner side keeps the vertices that the body's side edge
// passes over, so the outline is smaller than with the sweep.
TEST_F(EnvelopeFast, WithoutTheEdgeSweepTheBodySideDoesNotWipeTheInnerLine) {
  TestVehicle t = MakeRigidTruck();
  const double lengths[2] = {8.6, 0.0};
  PathHeader *&path = DrivenPath(t, {{0, 20.0, 0.5}}, lengths);
  ASSERT_EQ(driveStatus, 1);
  context->FullDetail = 1;
  const auto run = Runs(path)[0];
  const double swept = std::fabs(RingArea(EnvelopeOf(path, run, 0, 3)));
  EnvelopeDiagnosticFlags() = ENVDIAG_NoEdgeSweep;
  const double unswept = std::fabs(RingArea(EnvelopeOf(path, run, 0, 3)));
  EXPECT_LT(unswept, 0.95 * swept);
  EnvelopeDiagnosticFlags() = 0;
  EXPECT_EQ(std::fabs(RingArea(EnvelopeOf(path, run, 0, 3))), swept);
}

// Flag 128 (64) draws, at every step, each left (right) tracked point of the current list: the stroke
// from its vertex to it, the stroke of the vehicle's width onwards from its partner, a marker at its
// vertex (circle of w / 33 and a horizontal stroke) and at its position (a vertical stroke), and its
// number as a text of height w / 8 centred on it; each point in the next colour of the wheel, the
// style's colour restored after.
TEST_F(EnvelopeFast, TheDiagnosticFlagsDrawTheTrackedPointsOfTheirSide) {
  TestVehicle car = MakeCar();
  const Placement at = kPlacements[2];
  PathHeader *path = RectanglePath(car, at, {{0, 8}});
  report = AddEnvelopeReport(path);
  const double w = path->SpineVehicle->OverallWidth;
  ASSERT_GT(w, 0.0);
  EnvelopeStepLimit() = 1;
  EntityAttribDetails style{};
  style.Colour = 0x0000FF;
  struct Case {
    uint32_t flags;
    int32_t sides;
    bool drawn;
  } cases[] = {{ENVDIAG_DrawLeftPoints, 2, true}, {ENVDIAG_DrawRightPoints, 1, true},
               {ENVDIAG_DrawRightPoints, 2, false}, {ENVDIAG_DrawLeftPoints | ENVDIAG_NoEdgeSweep, 2, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags * 10 + c.sides);
    EnvelopeDiagnosticFlags() = c.flags;
    context->Attributes = &style;
    RecordedPrimitives().clear();
    gGlobals->UseNoneTrigEnvCode = 3;
    context->SideSelection = c.sides;
    StampPath(path);
    ASSERT_EQ(GenerateEnvelopeLines(context.get(), outlines, Runs(path)[0].first, nullptr, 2), 1);
    EXPECT_EQ(style.Colour, 0x0000FF);
    std::vector<RecordedPrimitive> texts, circles, strokes;
    for (const RecordedPrimitive &p : RecordedPrimitives()) {
      if (p.kind == DOFUNC_Text) texts.push_back(p);
      if (p.kind == DOFUNC_Circle) circles.push_back(p);
      if (p.kind == DOFUNC_Polyline && p.points.size() == 2) strokes.push_back(p);
    }
    if (!c.drawn) {
      EXPECT_TRUE(texts.empty());
      EXPECT_TRUE(circles.empty());
      continue;
    }
    const size_t n = texts.size();
    ASSERT_GE(n, 2u);
    ASSERT_EQ(circles.size(), 2 * n);
    ASSERT_EQ(strokes.size(), 4 * n);
    int32_t colour = 0x0000FF;
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(i);
      colour = NextRGBColourFromColourWheel(colour);
      const RecordedPrimitive &text = texts[i];
      EXPECT_EQ(text.text, std::u16string(1, char16_t(u'0' + i)));
      EXPECT_DOUBLE_EQ(text.height, w / 8.0);
      EXPECT_DOUBLE_EQ(text.width, w / 8.0 * 0.3);
      EXPECT_EQ(text.colour, colour);
      const sPoint centre{(text.position.x + text.corner.x) / 2.0, (text.position.y + text.corner.y) / 2.0, 0.0};
      // In drawing order: vertex -> position, the partner stroke, the vertex marker, the position marker.
      const RecordedPrimitive *s = &strokes[4 * i];
      EXPECT_NEAR(s[0].points[1].x, centre.x, 1e-6);
      EXPECT_NEAR(s[0].points[1].y, centre.y, 1e-6);
      EXPECT_NEAR(std::hypot(s[1].points[1].x - s[1].points[0].x, s[1].points[1].y - s[1].points[0].y), w, 1e-6);
      // The point moved one step along the heading: the partner stroke points that way.
      EXPECT_NEAR(std::atan2(s[1].points[1].y - s[1].points[0].y, s[1].points[1].x - s[1].points[0].x), at.heading,
                  1e-6);
      const double r = w / 33.0;
      for (int32_t k : {0, 1}) {
        const RecordedPrimitive &circle = circles[2 * i + size_t(k)];
        EXPECT_DOUBLE_EQ(circle.radius, r);
        EXPECT_EQ(circle.colour, colour);
        const sPoint &a = s[2 + k].points[0], &b = s[2 + k].points[1];
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 2 * r, 1e-9);
        EXPECT_NEAR(k == 0 ? b.y - a.y : b.x - a.x, 0.0, 1e-9);  // horizontal at the vertex, vertical at the point
        EXPECT_NEAR((a.x + b.x) / 2, circle.centre.x, 1e-9);
        EXPECT_NEAR((a.y + b.y) / 2, circle.centre.y, 1e-9);
      }
      EXPECT_NEAR(circles[2 * i + 1].centre.x, centre.x, 1e-6);
      EXPECT_NEAR(circles[2 * i].centre.x, s[0].points[0].x, 1e-9);
    }
  }
}

}  // namespace
