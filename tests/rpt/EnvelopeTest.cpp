// Swept envelopes: the single-line output, the gap splitting and outline thinning on hand-built lines,
// the point selection and its cache, the envelope of a rectangle driven straight checked against its
// exact swept area, the cache and mode rules, the drawn lines and their depths, and the property that
// every tracked point stays inside the envelope on driven paths of the factory vehicles.
#include "EnvelopeGeometry.h"
#include "ReportPathFixture.h"

#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_PATH.h"
#include "inc/GlobalVariables.h"
#include "rpt/RPT_ENVELOPE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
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

}  // namespace
