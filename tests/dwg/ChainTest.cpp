// Joining drawing polylines into chains.
#include "dwg/DWG_PolylineChains.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// A list of polyline entities made as the drawing model makes them; whatever is still in the list, and
// any record the test hands back (a preferred polyline taken out of the list), is freed at the end.
struct EntityList {
  LinkedList List{};
  std::vector<DwgEntityPLine *> Held;

  EntityList() = default;
  EntityList(const EntityList &) = delete;
  EntityList &operator=(const EntityList &) = delete;
  ~EntityList() {
    while (List.Head) {
      auto *r = static_cast<DwgEntityPLine *>(List.Head);
      RemoveFromList(r);
      Free(r);
    }
    for (DwgEntityPLine *r : Held) Free(r);
  }
  static void Free(DwgEntityPLine *r) {
    DropsPLineVertexList(&r->PLine);
    ReleaseMemory(r, __FILE__, __LINE__);
  }

  DwgEntityPLine *Make(std::initializer_list<Row> rows) {
    auto *r = static_cast<DwgEntityPLine *>(
        AllocateMemory(STRUCTID_DwgEntityPLine, int32_t(sizeof(DwgEntityPLine)), __FILE__, __LINE__));
    for (const Row &row : rows) r->PLine.Add(row.x, row.y, row.z, row.bulge, 0, 0, nullptr);
    return r;
  }
  DwgEntityPLine *Add(std::initializer_list<Row> rows) {
    DwgEntityPLine *r = Make(rows);
    AddToLList(r, &List);
    return r;
  }
  int32_t Count() const { return CountLListElements(&List); }
  DwgEntityPLine *At(int index) const {
    void *r = List.Head;
    while (r && index-- > 0) r = RecordHeader(r)->Next;
    return static_cast<DwgEntityPLine *>(r);
  }
  bool Holds(const DwgEntityPLine *r) const {
    for (void *p = List.Head; p; p = RecordHeader(p)->Next)
      if (p == r) return true;
    return false;
  }
};

// ---- Chains in order -----------------------------------------------------------------------------

TEST(ChainTest, ChainGivenOutOfOrderBecomesOnePolylineInChainOrder) {
  EntityList l;
  // C, A, B: A's end on B's start, B's end on C's start; B and C start at the joint with their own z,
  // which is dropped in favour of the head's end point.
  DwgEntityPLine *c = l.Add({{20, 0, 7, 0}, {30, 0, 3, 0}});
  DwgEntityPLine *a = l.Add({{0, 0, 1, 0}, {10, 0, 2, 0}});
  DwgEntityPLine *b = l.Add({{10, 0, 9, 0.5}, {20, 0, 4, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, false, nullptr), 2);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.At(0), a);
  EXPECT_FALSE(l.Holds(b));
  EXPECT_FALSE(l.Holds(c));  // both freed: ASan reports any leak
  // The joint keeps the head's point and z; B's first-vertex bulge moves onto it.
  EXPECT_TRUE(SameRows(RowsOf(a->PLine), {{0, 0, 1, 0}, {10, 0, 2, 0.5}, {20, 0, 4, 0}, {30, 0, 3, 0}}));
}

TEST(ChainTest, ResultsOfEmptyAndInvalidCalls) {
  EXPECT_EQ(IntegratePolylinesList(nullptr, 1.0, true, nullptr), 0);
  EntityList empty;
  EXPECT_EQ(IntegratePolylinesList(&empty.List, 1.0, true, nullptr), 0);

  EntityList l;
  l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 1.0, true, nullptr), 0);  // one polyline
  l.Add({{10, 0, 0, 0}, {20, 0, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.0, false, nullptr), 0);
  EXPECT_EQ(IntegratePolylinesList(&l.List, -1.0, false, nullptr), 0);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_EQ(IntegratePolylinesList(&l.List, 1.0, false, nullptr), 1);
  EXPECT_EQ(l.Count(), 1);
}

TEST(ChainTest, EndsMeetOnlyStrictlyWithinTheTolerance) {
  const double t = 0.25;  // exact in binary, so that "exactly one tolerance apart" is exact too
  struct Case {
    double dx, dy;
    int32_t joined;
  } cases[] = {
      {0.5 * t, 0, 1}, {0, 0.5 * t, 1}, {0.99 * t, -0.99 * t, 1}, {t, 0, 0}, {0, t, 0}, {-t, 0, 0}, {1.5 * t, 0, 0},
  };
  for (const Case &c : cases) {
    EntityList l;
    l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
    l.Add({{10 + c.dx, c.dy, 0, 0}, {20, 5, 0, 0}});
    EXPECT_EQ(IntegratePolylinesList(&l.List, t, false, nullptr), c.joined) << c.dx << ", " << c.dy;
    EXPECT_EQ(l.Count(), 2 - c.joined);
  }
}

// ---- Reversal ------------------------------------------------------------------------------------

TEST(ChainTest, EndToEndJoinsOnlyWithReversalAndTurnsTheSecondRound) {
  {
    EntityList l;
    l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
    l.Add({{20, 0, 0, 0.25}, {15, 3, 0, 0}, {10, 0, 0, 0}});
    EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, false, nullptr), 0);
    EXPECT_EQ(l.Count(), 2);
  }
  EntityList l;
  DwgEntityPLine *a = l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
  l.Add({{20, 0, 0, 0.25}, {15, 3, 0, 0}, {10, 0, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, true, nullptr), 1);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.At(0), a);
  // Reversed, the arc from (20,0) to (15,3) runs from (15,3) to (20,0) turning the other way.
  EXPECT_TRUE(SameRows(RowsOf(a->PLine), {{0, 0, 0, 0}, {10, 0, 0, 0}, {15, 3, 0, -0.25}, {20, 0, 0, 0}}));
}

TEST(ChainTest, StartToStartJoinsInTheBackwardPass) {
  // Only start-to-start links: no forward chain start exists, the backward pass merges from the entry
  // without successor.
  EntityList l;
  DwgEntityPLine *a = l.Add({{10, 0, 0, 0}, {0, 0, 0, 0}});
  l.Add({{10, 0, 0, 0}, {20, 0, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, true, nullptr), 1);
  ASSERT_EQ(l.Count(), 1);
  const auto rows = RowsOf(l.At(0)->PLine);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].x, 10);
  EXPECT_TRUE((rows[0].x == 0 && rows[2].x == 20) || (rows[0].x == 20 && rows[2].x == 0));
  (void)a;
}

// ---- Preferred polyline --------------------------------------------------------------------------

TEST(ChainTest, PreferredPolylineInTheMiddleMergesItsChainFirst) {
  // H -> M -> C, and S also ends where C starts. Without a preferred polyline S comes first in the list
  // and takes C; with M preferred, M's chain is merged first, into its head H.
  auto build = [](EntityList &l, DwgEntityPLine **s, DwgEntityPLine **h, DwgEntityPLine **m, DwgEntityPLine **c) {
    *s = l.Add({{50, 10, 0, 0}, {20, 0, 0, 0}});
    *h = l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
    *m = l.Add({{10, 0, 0, 0}, {20, 0, 0, 0}});
    *c = l.Add({{20, 0, 0, 0}, {30, 0, 0, 0}});
  };
  {
    EntityList l;
    DwgEntityPLine *s, *h, *m, *c;
    build(l, &s, &h, &m, &c);
    EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, false, nullptr), 2);
    ASSERT_EQ(l.Count(), 2);
    EXPECT_TRUE(SameRows(RowsOf(s->PLine), {{50, 10, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}));
    EXPECT_TRUE(SameRows(RowsOf(h->PLine), {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}}));
  }
  EntityList l;
  DwgEntityPLine *s, *h, *m, *c;
  build(l, &s, &h, &m, &c);
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, false, m), 2);
  ASSERT_EQ(l.Count(), 2);
  EXPECT_TRUE(l.Holds(h));
  EXPECT_TRUE(l.Holds(s));
  EXPECT_FALSE(l.Holds(m));
  EXPECT_TRUE(SameRows(RowsOf(h->PLine), {{0, 0, 0, 0}, {10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0}}));
  EXPECT_TRUE(SameRows(RowsOf(s->PLine), {{50, 10, 0, 0}, {20, 0, 0, 0}}));
  // The preferred record left the list but is the caller's: it is not freed (ASan would report a read
  // of freed memory here otherwise).
  EXPECT_EQ(RecordHeader(m)->OwnerList, nullptr);
  EXPECT_EQ(m->Entity.Header.StructID, STRUCTID_DwgEntityPLine);
  l.Held.push_back(m);
}

TEST(ChainTest, LonePreferredPolylineStaysAsItIs) {
  EntityList l;
  DwgEntityPLine *p = l.Add({{0, 0, 0, 0.5}, {10, 0, 0, 0}});
  l.Add({{50, 50, 0, 0}, {60, 50, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, true, p), 0);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_TRUE(SameRows(RowsOf(p->PLine), {{0, 0, 0, 0.5}, {10, 0, 0, 0}}));
}

TEST(ChainTest, PreferredHeadReachedOnlyReversedIsTurnedRound) {
  // P's start meets Q's start: FindChainHead walks from P to Q, and Q heads the chain walked reversed.
  EntityList l;
  DwgEntityPLine *q = l.Add({{0, 0, 0, 0}, {-10, 0, 0, 0}});
  DwgEntityPLine *p = l.Add({{0, 0, 0, 0}, {10, 5, 0, 0}});
  EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, true, p), 1);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.At(0), q);
  EXPECT_TRUE(SameRows(RowsOf(q->PLine), {{-10, 0, 0, 0}, {0, 0, 0, 0}, {10, 5, 0, 0}}));
  l.Held.push_back(p);
}

// ---- Rings ---------------------------------------------------------------------------------------

TEST(ChainTest, RingStaysUnmergedWithoutPreferredAndMergesOnceFromThePreferred) {
  auto build = [](EntityList &l) {
    l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
    l.Add({{10, 0, 0, 0}, {5, 8, 0, 0}});
    l.Add({{5, 8, 0, 0}, {0, 0, 0, 0}});
  };
  for (bool reversal : {false, true}) {
    EntityList l;
    build(l);
    EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, reversal, nullptr), 0);
    EXPECT_EQ(l.Count(), 3);
  }
  for (bool reversal : {false, true}) {
    EntityList l;
    build(l);
    DwgEntityPLine *b = l.At(1);
    EXPECT_EQ(IntegratePolylinesList(&l.List, 0.01, reversal, b), 2);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.At(0), b);
    EXPECT_TRUE(SameRows(RowsOf(b->PLine), {{10, 0, 0, 0}, {5, 8, 0, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}}));
  }
}

TEST(ChainTest, RingWalksStopInTheChainer) {
  EntityList l;
  l.Add({{0, 0, 0, 0}, {10, 0, 0, 0}});
  l.Add({{10, 0, 0, 0}, {5, 8, 0, 0}});
  l.Add({{5, 8, 0, 0}, {0, 0, 0, 0}});
  cPolylineChainer chainer(&l.List);
  ASSERT_NE(chainer.BuildEntries(), nullptr);
  EXPECT_TRUE(chainer.FindLinks(0.01, false, nullptr));
  EXPECT_EQ(chainer.FindChainHead(2), 2);
  EXPECT_EQ(chainer.FindNextChainStart(-1, false), -1);
  EXPECT_EQ(chainer.FindNextChainStart(-1, true), -1);
  EXPECT_EQ(chainer.MergeChain(0, false), 2);
  EXPECT_EQ(chainer.ListCount(), 1);
  EXPECT_EQ(chainer.MergeChain(0, false), 0);  // already merged
  // The two absorbed records are out of the list; this test, not IntegratePolylinesList, frees them.
  for (int32_t i = 1; i < 3; ++i) l.Held.push_back(chainer.Entry(i)->Polyline);
}

// ---- Cells ---------------------------------------------------------------------------------------

TEST(ChainTest, CellsShareBoundaryEntriesAndTheEighteenthTakesTheRest) {
  struct Case {
    int n, group;
    std::vector<std::pair<int, int>> cells;  // first and last of the first cells, then of the last
  } cases[] = {
      {3, 3, {{0, 2}}},
      {9, 2, {{0, 2}, {2, 4}, {4, 6}, {6, 8}, {8, 8}}},
      {12, 3, {{0, 3}, {3, 6}, {6, 9}, {9, 11}}},
  };
  for (const Case &c : cases) {
    EntityList l;
    for (int i = 0; i < c.n; ++i) l.Add({{double(i), 0, 0, 0}, {i + 1.0, 0, 0, 0}});
    cPolylineChainer chainer(&l.List);
    ASSERT_NE(chainer.BuildEntries(), nullptr);
    PolylineChainCell cells[kPolylineChainCellCount];
    ASSERT_EQ(chainer.BuildCells(c.group, cells, kPolylineChainCellCount), int32_t(c.cells.size())) << c.n;
    for (size_t k = 0; k < c.cells.size(); ++k) {
      EXPECT_EQ(cells[k].First, c.cells[k].first) << c.n << " cell " << k;
      EXPECT_EQ(cells[k].Last, c.cells[k].second) << c.n << " cell " << k;
    }
    EXPECT_EQ(cells[0].Min.x, 0);
    EXPECT_EQ(cells[0].Max.x, c.cells[0].second + 1.0);
  }
  // 127 entries in groups of 127 / 16 = 7: 17 splits reach entry 119, the 18th cell takes 119 to 126.
  EntityList l;
  for (int i = 0; i < 127; ++i) l.Add({{double(i), 0, 0, 0}, {i + 1.0, 0, 0, 0}});
  cPolylineChainer chainer(&l.List);
  ASSERT_NE(chainer.BuildEntries(), nullptr);
  PolylineChainCell cells[kPolylineChainCellCount];
  ASSERT_EQ(chainer.BuildCells(7, cells, kPolylineChainCellCount), 18);
  for (int k = 1; k < 18; ++k) EXPECT_EQ(cells[k].First, cells[k - 1].Last);
  EXPECT_EQ(cells[17].First, 119);
  EXPECT_EQ(cells[17].Last, 126);
}

TEST(ChainTest, LongShuffledChainsJoinWhole) {
  // Every count from the small grouping (n / 4) through the counts whose 18 cells of n / 16 do not cover
  // the list. Ends that meet exactly lie in the boxes of both their cells, so no link is lost to the
  // grouping.
  for (int n : {8, 49, 50, 64, 100, 127, 200}) {
    EntityList l;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[size_t(i)] = i;
    std::mt19937 random{static_cast<uint32_t>(n)};
    std::shuffle(order.begin(), order.end(), random);
    auto point = [n](int i) {
      const double a = 2 * GEN_PI * i / (n + 1);
      return Pt(100 * std::cos(a), 100 * std::sin(a), 0);
    };
    DwgEntityPLine *first = nullptr;
    for (int i : order) {
      const sPoint s = point(i), e = point(i + 1);
      DwgEntityPLine *r = l.Add({{s.x, s.y, 0, 0}, {e.x, e.y, 0, 0}});
      if (i == 0) first = r;
    }
    EXPECT_EQ(IntegratePolylinesList(&l.List, 1e-6, false, nullptr), n - 1) << n;
    ASSERT_EQ(l.Count(), 1) << n;
    EXPECT_EQ(l.At(0), first);
    const auto rows = RowsOf(first->PLine);
    ASSERT_EQ(rows.size(), size_t(n + 1));
    for (int i = 0; i <= n; ++i) EXPECT_TRUE(Near2D(Pt(rows[size_t(i)].x, rows[size_t(i)].y), point(i).x, point(i).y));
  }
}

}  // namespace
