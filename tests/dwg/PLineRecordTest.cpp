// The polyline record: the vertex pool, members, copies, joins, reversal, circles, transforms, the
// check sum and the text dump.
#include "dwg/DWG_pline.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CRC32.h"
#include "general/GEN_MATRIX.h"
#include "platform/win/WinString.h"
#include "tests/dwg/PLineTestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Steps along the chain through the record headers, 0 being the first block. An index past the end
// gives null, so callers check BlockCount before they use the result.
sPLineVertexBuffer *Block(const sPLine &pl, int index) {
  void *b = pl.Blocks.Head;
  while (b && index-- > 0) b = RecordHeader(b)->Next;
  return static_cast<sPLineVertexBuffer *>(b);
}

// ---- Vertex pool ----

TEST(PLinePoolTest, VerticesComeFromBlocksOf180InSlotOrder) {
  TestPLine pl;
  std::vector<sPLineVertex *> vs;
  // One vertex more than a block of 180 holds, so the last call has to open a second block.
  for (int i = 0; i < 181; ++i) vs.push_back(NewsPLineVertex(&pl, __FILE__, __LINE__));
  ASSERT_EQ(BlockCount(pl), 2);
  sPLineVertexBuffer *first = Block(pl, 0), *second = Block(pl, 1);
  EXPECT_EQ(first->Header.StructID, STRUCTID_sPLineVertexBuffer);
  for (int i = 0; i < 180; ++i) ASSERT_EQ(vs[i], &first->Vertices[i]) << i;
  EXPECT_EQ(vs[180], &second->Vertices[0]);
  EXPECT_EQ(pl.Vertexes(), 181);
  EXPECT_EQ(pl.GetLastVertex(), vs[180]);
  // One vertex from each block: both carry the polyline and its one vertex list as owners,
  // whichever block their slot is in.
  for (sPLineVertex *v : {vs[0], vs[180]}) {
    EXPECT_EQ(v->StructID, STRUCTID_sPLineVertex);
    EXPECT_EQ(v->Owner, &pl);
    EXPECT_EQ(v->OwnerList, &pl.Vertices);
  }
}

TEST(PLinePoolTest, DroppedVerticesAreReusedAndTheBlocksGoWithTheLastVertex) {
  TestPLine pl;
  std::vector<sPLineVertex *> vs;
  for (int i = 0; i < 181; ++i) vs.push_back(NewsPLineVertex(&pl, __FILE__, __LINE__));
  // A non-zero tag, so that the zeroing of the reused slot shows.
  vs[7]->Tag1 = 5;
  DropsPLineVertex(vs[7]);
  EXPECT_EQ(pl.Vertexes(), 180);
  sPLineVertex *again = NewsPLineVertex(&pl, __FILE__, __LINE__);
  EXPECT_EQ(again, vs[7]);  // the free list hands the dropped slot out first, zeroed
  EXPECT_EQ(again->Tag1, 0);
  // Slot order and list order part here: the reused slot is the eighth of the first block, yet its
  // vertex is appended as the last of the polyline.
  EXPECT_EQ(pl.GetLastVertex(), again);
  vs[7] = again;

  pl.Closed = 1;
  // Drops 180 of the 181 vertices. The first block holds no live vertex by the end, but both
  // blocks have to stay until the last vertex goes.
  for (size_t i = 0; i + 1 < vs.size(); ++i) {
    DropsPLineVertex(vs[i]);
    ASSERT_EQ(BlockCount(pl), 2) << i;  // nothing goes back to the heap while a vertex is left
  }
  DropsPLineVertex(vs.back());
  EXPECT_EQ(pl.Blocks.Head, nullptr);
  EXPECT_EQ(pl.Blocks.Tail, nullptr);
  EXPECT_EQ(pl.FreeList, nullptr);
  EXPECT_EQ(pl.Vertices.Head, nullptr);
  EXPECT_EQ(pl.Closed, 1);  // only the whole-list drop clears the flag

  // Taking a vertex after the blocks were freed shows that no stale free list or block pointer is
  // followed: a new block is made and its first slot used.
  sPLineVertex *fresh = NewsPLineVertex(&pl, __FILE__, __LINE__);
  ASSERT_EQ(BlockCount(pl), 1);
  EXPECT_EQ(fresh, &Block(pl, 0)->Vertices[0]);
  EXPECT_EQ(DropsPLineVertex(nullptr), 1);
  EXPECT_EQ(DropsPLineVertexList(nullptr), 1);
  // Unlike the drop of single vertices above, this also resets Closed, so a caller that empties a
  // polyline to refill it has to set the flag again.
  EXPECT_EQ(DropsPLineVertexList(&pl), 1);
  EXPECT_EQ(pl.Closed, 0);
  EXPECT_EQ(pl.Vertices.Head, nullptr);
  EXPECT_EQ(pl.Blocks.Head, nullptr);
}

TEST(PLinePoolTest, InsertedAndVectorVertices) {
  TestPLine pl;
  EXPECT_EQ(NewsPLineVertex(nullptr, __FILE__, __LINE__), nullptr);
  // The length and direction are measured from the last vertex. In an empty polyline there is
  // none, so both are ignored and the vertex lands on the origin.
  sPLineVertex *origin = NewsPLineVertexFromVector(&pl, 5.0, 1.0, __FILE__, __LINE__);
  EXPECT_TRUE(Near3D(origin->Point, 0, 0, 0));  // nothing to start from
  origin->Point = Pt(1, 2, 3);
  // Five units at pi/2 radians from (1, 2, 3): x stays 1, y becomes 2 + 5 = 7, and z is taken over
  // from the last vertex.
  sPLineVertex *up = NewsPLineVertexFromVector(&pl, 5.0, GEN_HALF_PI, __FILE__, __LINE__);
  EXPECT_TRUE(Near3D(up->Point, 1, 7, 3));
  // A null anchor inserts before the first vertex, any other anchor inserts right behind itself.
  // The order becomes front, origin, middle, up.
  sPLineVertex *front = NewsPLineInsertedVertex(&pl, nullptr, __FILE__, __LINE__);
  sPLineVertex *middle = NewsPLineInsertedVertex(&pl, origin, __FILE__, __LINE__);
  EXPECT_EQ(pl.At(0), front);
  EXPECT_EQ(pl.At(1), origin);
  EXPECT_EQ(pl.At(2), middle);
  EXPECT_EQ(pl.At(3), up);
  EXPECT_EQ(middle->PreviousVertex(), origin);
  EXPECT_EQ(middle->NextVertex(), up);
  EXPECT_EQ(NewsPLineInsertedVertex(nullptr, nullptr, __FILE__, __LINE__), nullptr);
}

// The blocks' capacities in chain order, each checked to be chained both ways and to hold only the
// polyline's slots.
std::vector<int32_t> Capacities(const sPLine &pl) {
  std::vector<int32_t> out;
  void *previous = nullptr;
  for (void *b = pl.Blocks.Head; b; b = RecordHeader(b)->Next) {
    EXPECT_EQ(RecordHeader(b)->Prev, previous);
    EXPECT_EQ(RecordHeader(b)->StructID, STRUCTID_sPLineVertexBuffer);
    out.push_back(static_cast<sPLineVertexBuffer *>(b)->Capacity);
    previous = b;
  }
  // Also holds for an empty chain, where the loop does not run and the tail has to be null as
  // well.
  EXPECT_EQ(pl.Blocks.Tail, previous);
  return out;
}

TEST(PLinePoolTest, AFirstBlockSizedToItsNeedThenBlocksOf180) {
  struct Case {
    int32_t reserve, take;
    std::vector<int32_t> capacities;
  };
  // Reserve is the size asked for, take the number of vertices then created. With 1 and 182 the
  // first block holds one vertex and the second 180, so the 182nd opens a third. Zero, negative
  // and huge requests fall back to an ordinary block of 180.
  const Case cases[] = {
      {6, 6, {6}},          // the reader's six-vertex polyline: one block of six
      {6, 7, {6, 180}},     // one more vertex goes to an ordinary block
      {1, 182, {1, 180, 180}},
      {180, 181, {180, 180}},
      {2000000000, 3, {180}},  // a count from a file never buys more than an ordinary block
      {0, 3, {180}},
      {-5, 3, {180}},
  };
  for (const Case &c : cases) {
    TestPLine pl;
    EXPECT_EQ(ReservesPLineVertices(&pl, c.reserve, __FILE__, __LINE__), 1) << c.reserve;
    std::vector<sPLineVertex *> vs;
    for (int i = 0; i < c.take; ++i) vs.push_back(NewsPLineVertex(&pl, __FILE__, __LINE__));
    EXPECT_EQ(Capacities(pl), c.capacities) << c.reserve << " " << c.take;
    // Slots in ascending order, block after block, every one a fresh vertex of this polyline.
    size_t at = 0;
    // Walks slots and vertices in step. The bound on the vertex index ends the walk inside the
    // last block, whose remaining slots have not been handed out.
    for (void *b = pl.Blocks.Head; b; b = RecordHeader(b)->Next) {
      auto *block = static_cast<sPLineVertexBuffer *>(b);
      for (int32_t i = 0; i < block->Capacity && at < vs.size(); ++i, ++at) {
        ASSERT_EQ(vs[at], &block->Vertices[i]) << c.reserve << " vertex " << at;
        EXPECT_EQ(vs[at]->Owner, &pl);
      }
    }
    // Without this check a chain with too few slots would end the walk early and pass unnoticed.
    EXPECT_EQ(at, vs.size());
    EXPECT_EQ(pl.Vertexes(), c.take);
    EXPECT_EQ(pl.GetLastVertex(), vs.back());
  }
}

TEST(PLinePoolTest, ReservingLeavesAPolylineWithABlockAlone) {
  TestPLine pl;
  EXPECT_EQ(ReservesPLineVertices(nullptr, 6, __FILE__, __LINE__), -1);
  EXPECT_EQ(ReservesPLineVertices(&pl, 4, __FILE__, __LINE__), 1);
  // The second request succeeds but changes nothing: the capacity stays 4 rather than growing to
  // 100. Reserving makes no vertices either, so the vertex list stays empty while a block exists.
  EXPECT_EQ(ReservesPLineVertices(&pl, 100, __FILE__, __LINE__), 1);  // it has its block already
  EXPECT_EQ(Capacities(pl), std::vector<int32_t>{4});
  EXPECT_EQ(pl.Vertices.Head, nullptr);
  // A reserved polyline that never takes a vertex still frees its block (the leak check would tell).
  DropsPLineVertexList(&pl);
  EXPECT_EQ(pl.Blocks.Head, nullptr);
}

TEST(PLinePoolTest, DroppedSlotsOfASizedBlockComeBackBeforeANewBlock) {
  TestPLine pl;
  ReservesPLineVertices(&pl, 4, __FILE__, __LINE__);
  std::vector<sPLineVertex *> vs;
  // Fills the reserved block exactly, with x from 0 to 3, so that a further vertex can come only
  // from a dropped slot or a new block.
  for (int i = 0; i < 4; ++i) vs.push_back(pl.Add(i, 0, 0, 0, 0, nullptr));
  DropsPLineVertex(vs[1]);
  DropsPLineVertex(vs[2]);
  // Last dropped, first handed out again; only then does the polyline need a block of 180.
  EXPECT_EQ(NewsPLineVertex(&pl, __FILE__, __LINE__), vs[2]);
  EXPECT_EQ(NewsPLineVertex(&pl, __FILE__, __LINE__), vs[1]);
  EXPECT_EQ(Capacities(pl), std::vector<int32_t>{4});
  // The free list is empty again and the four slots are in use, which is the moment a second block
  // becomes necessary.
  sPLineVertex *grown = NewsPLineVertex(&pl, __FILE__, __LINE__);
  EXPECT_EQ(Capacities(pl), (std::vector<int32_t>{4, 180}));
  EXPECT_EQ(grown, &static_cast<sPLineVertexBuffer *>(pl.Blocks.Tail)->Vertices[0]);
  // The vertices at x = 0 and x = 3 survived. The two reused slots and the grown one follow them,
  // zeroed, in the order they were taken.
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 0, 0}, {3, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  // Emptied one by one, it gives every block back; the next vertex starts an ordinary block.
  while (pl.GetFirstVertex()) DropsPLineVertex(pl.GetFirstVertex());
  EXPECT_EQ(pl.Blocks.Head, nullptr);
  EXPECT_EQ(pl.FreeList, nullptr);
  // The size of 4 reserved earlier is not remembered once its block is gone.
  NewsPLineVertex(&pl, __FILE__, __LINE__);
  EXPECT_EQ(Capacities(pl), std::vector<int32_t>{180});
}

// Slots are not cleared when a block is made: whatever the heap left there must not show through.
TEST(PLinePoolTest, SlotsHandedOutLaterAreSetUpWhateverTheyHeld) {
  TestPLine pl;
  sPLineVertex *first = NewsPLineVertex(&pl, __FILE__, __LINE__);
  auto *block = static_cast<sPLineVertexBuffer *>(pl.Blocks.Head);
  // Fills the unused slots with a non-zero pattern. Slot 0 is skipped because it already holds a
  // live vertex whose links must survive.
  std::memset(&block->Vertices[1], 0xA5, sizeof(sPLineVertex) * (kPLineVertexBufferCount - 1));
  for (int i = 1; i < kPLineVertexBufferCount; ++i) {
    // These slots have not been used before, so they come straight from the block and not from the
    // free list. Each field has to be set on this path too, or the 0xA5 pattern would show in one
    // of the checks below.
    sPLineVertex *v = NewsPLineVertex(&pl, __FILE__, __LINE__);
    ASSERT_EQ(v, &block->Vertices[i]);
    EXPECT_EQ(v->StructID, STRUCTID_sPLineVertex);
    EXPECT_EQ(v->OwnerList, &pl.Vertices);
    EXPECT_EQ(v->Next, nullptr);
    EXPECT_EQ(v->Prev, i == 1 ? first : &block->Vertices[i - 1]);
    EXPECT_EQ(v->Owner, &pl);
    EXPECT_TRUE(Near3D(v->Point, 0, 0, 0));
    EXPECT_EQ(v->Bulge, 0.0);
    EXPECT_EQ(v->UserPointer, nullptr);
    EXPECT_EQ(v->Tag1, 0);
    EXPECT_EQ(v->Tag2, 0);
    EXPECT_EQ(v->Station, 0.0);
  }
  EXPECT_EQ(pl.Vertexes(), kPLineVertexBufferCount);
  EXPECT_EQ(BlockCount(pl), 1);
}

TEST(PLinePoolTest, CopiesTakeAFirstBlockOfTheirOwnSize) {
  TestPLine source{{0, 0, 0, 0}, {1, 0, 0, 0.5}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
  TestPLine whole, part;
  ASSERT_EQ(CopyListStructsPline(&whole, &source, __FILE__, __LINE__, false), 1);
  EXPECT_EQ(Capacities(whole), std::vector<int32_t>{6});
  EXPECT_TRUE(SameRows(whole.Rows(), {{0, 0, 0, 0}, {1, 0, 0, 0.5}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0},
                                      {5, 0, 0, 0}}));
  // Both ends are included, so vertices 1 to 3 make three, and the first block is sized to three
  // rather than to the six of the source.
  ASSERT_EQ(CopysPline(&part, &source, __FILE__, __LINE__, false, source.At(1), source.At(3)), 1);
  EXPECT_EQ(Capacities(part), std::vector<int32_t>{3});
  EXPECT_TRUE(SameRows(part.Rows(), {{1, 0, 0, 0.5}, {2, 0, 0, 0}, {3, 0, 0, 0}}));
  // A copy grows past its own size like any polyline, and reverses (new vertices before old) too.
  EXPECT_EQ(AppendsPLine(&part, &source, 0), 1);
  // Three vertices plus six appended: the block of three is full, so the six go to one ordinary
  // block.
  EXPECT_EQ(Capacities(part), (std::vector<int32_t>{3, 180}));
  EXPECT_EQ(ReversesPLine(&whole), 1);
  // The six reversed vertices are made while the six old ones still fill the sized block, so they
  // need a block of their own.
  EXPECT_EQ(Capacities(whole), (std::vector<int32_t>{6, 180}));
  // A bulge describes the segment that starts at its vertex. The 0.5 on x = 1 bent the segment
  // from 1 to 2; reversed, that segment starts at x = 2 and turns the other way, hence -0.5 there.
  EXPECT_TRUE(SameRows(whole.Rows(), {{5, 0, 0, 0}, {4, 0, 0, 0}, {3, 0, 0, 0}, {2, 0, 0, -0.5}, {1, 0, 0, 0},
                                      {0, 0, 0, 0}}));
}

// ---- Members ----

TEST(PLineMemberTest, ShapeQueries) {
  struct Case {
    const char *name;
    std::vector<Row> rows;
    bool closedFlag;
    bool isALine, isClosed, hasBulges;
  };
  // Two vertices are enough for a line. The flag closes two vertices only if there is a bulge,
  // since two straight segments enclose nothing. Without the flag the ends have to meet in x, y
  // and z. HasBulges looks at the last vertex too, even where an open polyline has no segment for
  // it.
  const Case cases[] = {
      {"empty", {}, true, false, false, false},
      {"one vertex with the flag", {{0, 0, 0, 0}}, true, false, false, false},
      {"two straight with the flag", {{0, 0, 0, 0}, {10, 0, 0, 0}}, true, true, false, false},
      {"two with a bulge and the flag", {{0, 0, 0, 0.5}, {10, 0, 0, 0}}, true, true, true, true},
      {"bulge only on the last", {{0, 0, 0, 0}, {10, 0, 0, 0.5}}, false, true, false, true},
      {"three open", {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}}, false, true, false, false},
      {"three with the flag", {{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}}, true, true, true, false},
      {"ends meet", {{0, 0, 1, 0}, {10, 0, 0, 0}, {0, 0, 1, 0}}, false, true, true, false},
      {"ends meet in plan only", {{0, 0, 1, 0}, {10, 0, 0, 0}, {0, 0, 2, 0}}, false, true, false, false},
  };
  for (const Case &c : cases) {
    TestPLine pl;
    for (const Row &r : c.rows) pl.Add(r.x, r.y, r.z, r.bulge, 0, nullptr);
    pl.Closed = c.closedFlag;
    EXPECT_EQ(pl.Vertexes(), int32_t(c.rows.size())) << c.name;
    EXPECT_EQ(pl.IsALine(), c.isALine) << c.name;
    EXPECT_EQ(pl.IsClosed(), c.isClosed) << c.name;
    EXPECT_EQ(pl.HasBulges(), c.hasBulges) << c.name;
  }
}

TEST(PLineMemberTest, AddCopyAndBelonging) {
  TestPLine a, b;
  int user = 0;
  sPLineVertex *v = a.Add(1, 2, 3, 0.25, 4, 5, &user);
  EXPECT_TRUE(Near3D(v->Point, 1, 2, 3));
  EXPECT_EQ(v->Bulge, 0.25);
  EXPECT_EQ(v->Tag1, 4);
  EXPECT_EQ(v->Tag2, 5);
  EXPECT_EQ(v->UserPointer, &user);
  // The shorter overload takes a single tag and leaves the second at 0.
  EXPECT_EQ(a.Add(1, 2, 3, 0, 7, nullptr)->Tag2, 0);
  const sPoint p = Pt(6, 7, 8);
  EXPECT_TRUE(Near3D(a.Add(&p, 0, 0, 0, nullptr)->Point, 6, 7, 8));
  // A null point adds nothing, as the count of three below confirms.
  EXPECT_EQ(a.Add(nullptr, 0, 0, 0, nullptr), nullptr);
  EXPECT_EQ(a.Vertexes(), 3);

  // Add has no parameter for the station, so it is set by hand to see whether Copy carries it.
  v->Station = 12.5;
  sPLineVertex *w = b.Add(0, 0, 0, 0, 0, 0, nullptr);
  // Copies the contents of v into w. The last argument decides whether the user pointer comes
  // along; without it the target keeps its null.
  sPLineVertex::Copy(w, v, false);
  EXPECT_TRUE(Near3D(w->Point, 1, 2, 3));
  EXPECT_EQ(w->Bulge, 0.25);
  EXPECT_EQ(w->Tag1, 4);
  EXPECT_EQ(w->Tag2, 5);
  EXPECT_EQ(w->Station, 12.5);
  EXPECT_EQ(w->UserPointer, nullptr);
  EXPECT_EQ(w->Owner, &b);  // list fields stay
  EXPECT_EQ(w->Next, nullptr);
  sPLineVertex::Copy(w, v, true);
  EXPECT_EQ(w->UserPointer, &user);

  // Belonging goes by the polyline a vertex sits in, not by equal contents: w now matches v in its
  // values but is still a vertex of b.
  EXPECT_TRUE(a.VertexBelongs(v));
  EXPECT_FALSE(a.VertexBelongs(w));
  EXPECT_FALSE(a.VertexBelongs(nullptr));
  TestPLine empty;
  EXPECT_FALSE(empty.VertexBelongs(v));
}

TEST(PLineMemberTest, ARecordCopySharesTheVerticesUntilZappedOrDeepCopied) {
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0.5}};
  pl.At(0)->Tag1 = 3;
  pl.At(1)->Station = 10;
  int user = 0;
  pl.At(1)->UserPointer = &user;

  sPLine shallow;
  std::memcpy(static_cast<void *>(&shallow), &pl, sizeof(sPLine));  // as CopyListStruct copies a record
  EXPECT_EQ(shallow.GetFirstVertex(), pl.GetFirstVertex());
  // The copy holds pl's own pointers at this point. Releasing them before copying would free
  // vertices that pl still uses, so this function must not be called on a destination that owns
  // vertices: they would leak.
  EXPECT_EQ(CopyListStructsPline(&shallow, &pl, __FILE__, __LINE__, false), 1);  // zeroes, never releases
  EXPECT_NE(shallow.GetFirstVertex(), pl.GetFirstVertex());
  EXPECT_TRUE(SameRows(RowsOf(shallow), {{0, 0, 0, 0}, {10, 0, 0, 0.5}}));
  EXPECT_EQ(shallow.GetFirstVertex()->Tag1, 3);
  EXPECT_EQ(shallow.GetLastVertex()->Station, 10);
  EXPECT_EQ(shallow.GetLastVertex()->UserPointer, nullptr);
  // The owner has to be the new record; an owner copied from the source would tie the new vertices
  // to pl.
  EXPECT_EQ(shallow.GetFirstVertex()->Owner, &shallow);
  // Releases the blocks the deep copy made. pl has its own and is copied again below.
  shallow.Drop();

  std::memcpy(static_cast<void *>(&shallow), &pl, sizeof(sPLine));
  shallow.Zap();  // the original keeps its vertices; freeing both would be a double free
  EXPECT_EQ(shallow.GetFirstVertex(), nullptr);
  EXPECT_EQ(pl.Vertexes(), 2);

  sPLine deep;
  pl.Closed = 1;
  EXPECT_EQ(CopyListStructsPline(&deep, &pl, __FILE__, __LINE__, true), 1);
  EXPECT_EQ(deep.Closed, 1);
  EXPECT_EQ(deep.GetLastVertex()->UserPointer, &user);
  deep.Drop();
  EXPECT_EQ(CopyListStructsPline(nullptr, &pl, __FILE__, __LINE__, true), -1);
  // A null source counts as an empty one and succeeds; only a null destination is refused.
  EXPECT_EQ(CopyListStructsPline(&deep, nullptr, __FILE__, __LINE__, true), 1);
  EXPECT_EQ(deep.GetFirstVertex(), nullptr);
  EXPECT_EQ(CopyListStructsPline(&pl, &pl, __FILE__, __LINE__, true), 1);  // onto itself: unchanged
  EXPECT_EQ(pl.Vertexes(), 2);
}

// ---- Copies, appends and joins ----

TEST(PLineCopyTest, CopysPlineCopiesARunOfVertices) {
  TestPLine src{{0, 0, 0, 0}, {1, 0, 0, 0.1}, {2, 0, 0, 0.2}, {3, 0, 0, 0}};
  src.Closed = 1;
  src.At(1)->Tag2 = 9;
  TestPLine dst{{50, 50, 0, 0}};
  // Both given vertices are included, and what the destination held before is replaced.
  EXPECT_EQ(CopysPline(&dst, &src, __FILE__, __LINE__, false, src.At(1), src.At(2)), 1);
  EXPECT_TRUE(SameRows(dst.Rows(), {{1, 0, 0, 0.1}, {2, 0, 0, 0.2}}));
  EXPECT_EQ(dst.Closed, 1);  // also for a part
  EXPECT_EQ(dst.At(0)->Tag2, 9);

  // The walk starts at x = 2 and does not meet the end vertex, so it runs to the last vertex and
  // gives 2 and 3.
  EXPECT_EQ(CopysPline(&dst, &src, __FILE__, __LINE__, false, src.At(2), src.At(1)), 1);  // to before from
  EXPECT_TRUE(SameRows(dst.Rows(), {{2, 0, 0, 0.2}, {3, 0, 0, 0}}));
  EXPECT_EQ(CopysPline(&dst, &src, __FILE__, __LINE__, false, nullptr, nullptr), 1);
  EXPECT_EQ(dst.Vertexes(), 4);

  TestPLine other{{7, 7, 0, 0}};
  // A vertex of another polyline is refused as either end. A null source fails in the same way
  // when a vertex is given, since that vertex cannot belong to it.
  EXPECT_EQ(CopysPline(&dst, &src, __FILE__, __LINE__, false, other.At(0), nullptr), -1);
  EXPECT_EQ(CopysPline(&dst, &src, __FILE__, __LINE__, false, nullptr, other.At(0)), -1);
  EXPECT_EQ(CopysPline(&dst, nullptr, __FILE__, __LINE__, false, other.At(0), nullptr), -1);
  EXPECT_EQ(dst.Vertexes(), 4);  // refused before anything was dropped
  EXPECT_EQ(CopysPline(nullptr, &src, __FILE__, __LINE__, false, nullptr, nullptr), -1);
  // With no vertices named, a null source is copied as an empty polyline, so the destination is
  // emptied.
  EXPECT_EQ(CopysPline(&dst, nullptr, __FILE__, __LINE__, false, nullptr, nullptr), 1);
  EXPECT_EQ(dst.Vertexes(), 0);
  // The start vertex is ignored here: source and destination are the same, and the four vertices
  // stay.
  EXPECT_EQ(CopysPline(&src, &src, __FILE__, __LINE__, false, src.At(1), nullptr), 1);  // onto itself
  EXPECT_EQ(src.Vertexes(), 4);
}

TEST(PLineCopyTest, AppendForwardsAndReversedKeepsTheArcs) {
  TestPLine src{{0, 0, 0, 0.5}, {10, 0, 0, 0}, {10, 10, 1, 0.3}};
  TestPLine fwd{{-5, 0, 0, 0}};
  fwd.Closed = 1;
  // Appending forwards copies the last vertex with its bulge of 0.3 and leaves the destination's
  // own Closed flag as it was.
  EXPECT_EQ(AppendsPLine(&fwd, &src, 0), 1);
  EXPECT_TRUE(SameRows(fwd.Rows(), {{-5, 0, 0, 0}, {0, 0, 0, 0.5}, {10, 0, 0, 0}, {10, 10, 1, 0.3}}));
  EXPECT_EQ(fwd.Closed, 1);

  TestPLine rev;
  EXPECT_EQ(AppendsPLine(&rev, &src, 1), 1);
  // The 0.5 moves to the other end of its segment, (10, 0), and changes sign. The 0.3 would bend a
  // closing segment, which an appended run does not have, so it is left out.
  EXPECT_TRUE(SameRows(rev.Rows(), {{10, 10, 1, 0}, {10, 0, 0, -0.5}, {0, 0, 0, 0}}));
  // The arc runs the other way round the same circle: the same mid point.
  sPoint m1, m2;
  ASSERT_TRUE(BulgeArcMidPoint(&src.At(0)->Point, &src.At(1)->Point, 0.5, &m1, nullptr, nullptr));
  ASSERT_TRUE(BulgeArcMidPoint(&rev.At(1)->Point, &rev.At(2)->Point, -0.5, &m2, nullptr, nullptr));
  EXPECT_TRUE(Near2D(m2, m1.x, m1.y));
  // Bulges of equal size and opposite sign sweep equally long arcs, so the length is a second
  // check on the moved bulge.
  EXPECT_NEAR(sPLineLength(&rev, nullptr), sPLineLength(&src, nullptr) , 1e-9);

  TestPLine empty;
  // Onto itself, null on either side, and an empty source: each returns 1 and adds nothing, as the
  // two counts of 3 show.
  for (auto [d, s] : {std::pair<sPLine *, sPLine *>{&src, &src}, {nullptr, &src}, {&rev, nullptr}, {&rev, &empty}})
    EXPECT_EQ(AppendsPLine(d, s, 1), 1);
  EXPECT_EQ(src.Vertexes(), 3);
  EXPECT_EQ(rev.Vertexes(), 3);
}

TEST(PLineCopyTest, AppendSectionCopiesUpToButNotIncludingTheEnd) {
  TestPLine src{{0, 0, 0, 0}, {1, 0, 0, 0.1}, {2, 0, 0, 0.2}, {3, 0, 0, 0.3}};
  struct Case {
    int from, to;  // -1: default
    int32_t result;
    std::vector<double> xs;
  };
  // The end is compared only after a step has been taken, so equal ends do not give an empty
  // section but run on through the last vertex: from 2 to 2 copies x = 2 and x = 3. An end that
  // lies before the start gives -1 and leaves the destination empty.
  const Case cases[] = {
      {-1, -1, 1, {0, 1, 2}},  // all but the last
      {1, 3, 1, {1, 2}},
      {2, 2, 1, {2, 3}},  // the same vertex: from there to the last
      {3, 1, -1, {}},     // cannot be reached walking forwards
      {-1, 0, 1, {0, 1, 2, 3}},  // from the first to itself: to the last
  };
  for (const Case &c : cases) {
    TestPLine dst;
    const int32_t r = AppendsPLineSection(&dst, &src, c.from < 0 ? nullptr : src.At(c.from), c.to < 0 ? nullptr : src.At(c.to));
    EXPECT_EQ(r, c.result) << c.from << " " << c.to;
    std::vector<double> xs;
    for (const Row &row : dst.Rows()) xs.push_back(row.x);
    EXPECT_EQ(xs, c.xs) << c.from << " " << c.to;
  }
  TestPLine dst, other{{9, 9, 0, 0}}, empty;
  // Refused with -1: a start from another polyline, a source that is also the destination, an
  // empty source and a null destination. AppendsPLine returns 1 in the last three cases.
  EXPECT_EQ(AppendsPLineSection(&dst, &src, other.At(0), nullptr), -1);
  EXPECT_EQ(AppendsPLineSection(&src, &src, nullptr, nullptr), -1);
  EXPECT_EQ(AppendsPLineSection(&dst, &empty, nullptr, nullptr), -1);
  EXPECT_EQ(AppendsPLineSection(nullptr, &src, nullptr, nullptr), -1);
  EXPECT_EQ(dst.Vertexes(), 0);
}

TEST(PLineCopyTest, PrependAndJoin) {
  TestPLine dst{{100, 0, 0, 0}};
  TestPLine src{{0, 0, 0, 0.5}, {10, 0, 0, 0}};
  // The source goes in front in its own order; it is not reversed by being inserted ahead of the
  // first vertex.
  EXPECT_EQ(PrependsPLine(&dst, &src), 1);
  EXPECT_TRUE(SameRows(dst.Rows(), {{0, 0, 0, 0.5}, {10, 0, 0, 0}, {100, 0, 0, 0}}));
  EXPECT_EQ(PrependsPLine(&dst, &dst), 1);
  EXPECT_EQ(dst.Vertexes(), 3);

  TestPLine joined{{-5, 0, 0, 0}};
  // Set so that the drop at the end of the join can be seen to clear it.
  src.Closed = 1;
  // The first flag appends the source reversed, the second drops it afterwards. The arc from (0,
  // 0) to (10, 0) therefore starts at (10, 0) with -0.5.
  EXPECT_EQ(JoinsPLines(&joined, &src, 1, 1), 1);
  EXPECT_TRUE(SameRows(joined.Rows(), {{-5, 0, 0, 0}, {10, 0, 0, -0.5}, {0, 0, 0, 0}}));
  EXPECT_EQ(src.Vertexes(), 0);  // dropped afterwards
  EXPECT_EQ(src.Closed, 0);
  EXPECT_EQ(src.Blocks.Head, nullptr);

  TestPLine kept{{1, 1, 0, 0}};
  EXPECT_EQ(JoinsPLines(&joined, &kept, 0, 0), 1);
  EXPECT_EQ(kept.Vertexes(), 1);
  EXPECT_EQ(joined.Vertexes(), 4);
  EXPECT_EQ(JoinsPLines(&joined, &joined, 0, 1), 1);  // the same polyline: nothing, not even the drop
  EXPECT_EQ(joined.Vertexes(), 4);
  // A null destination skips the drop as well, so a failed join does not lose the source's
  // vertices.
  EXPECT_EQ(JoinsPLines(nullptr, &kept, 0, 1), 1);
  EXPECT_EQ(kept.Vertexes(), 1);
}

// ---- Reversing ----

TEST(PLineReverseTest, ClosingArcKeepsItsShapeTurningTheOtherWay) {
  // The 0.4 on the last vertex bends the closing segment from (10, 10) back to (0, 0), a segment
  // that exists only because Closed is set.
  TestPLine pl{{0, 0, 1, 0}, {10, 0, 2, 0}, {10, 10, 3, 0.4}};
  pl.Closed = 1;
  int user = 0;
  // Fills the extra fields so that the checks after the reversal can tell reset values from
  // carried ones.
  for (sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) {
    v->Tag1 = 1;
    v->Tag2 = 2;
    v->Station = 3;
    v->UserPointer = &user;
  }
  sPoint before;
  ASSERT_TRUE(BulgeArcMidPoint(&pl.At(2)->Point, &pl.At(0)->Point, 0.4, &before, nullptr, nullptr));
  EXPECT_EQ(ReversesPLine(&pl), 1);
  // The closing segment now leaves from (0, 0), the new last vertex, and so its bulge sits there
  // as -0.4.
  EXPECT_TRUE(SameRows(pl.Rows(), {{10, 10, 3, 0}, {10, 0, 2, 0}, {0, 0, 1, -0.4}}));
  sPoint after;  // the closing segment now runs from the new last vertex to the new first
  ASSERT_TRUE(BulgeArcMidPoint(&pl.At(2)->Point, &pl.At(0)->Point, pl.At(2)->Bulge, &after, nullptr, nullptr));
  EXPECT_TRUE(Near2D(after, before.x, before.y));
  for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) {
    EXPECT_EQ(v->Tag1, 0);
    EXPECT_EQ(v->Tag2, 0);
    EXPECT_EQ(v->Station, 0.0);
    EXPECT_EQ(v->UserPointer, nullptr);
    EXPECT_EQ(v->Owner, &pl);
  }
  // A second reversal restores points and bulges. Tags, stations and user pointers are gone for
  // good, so callers that need them have to save them first.
  EXPECT_EQ(ReversesPLine(&pl), 1);
  EXPECT_TRUE(SameRows(pl.Rows(), {{0, 0, 1, 0}, {10, 0, 2, 0}, {10, 10, 3, 0.4}}));
  EXPECT_EQ(pl.Closed, 1);
}

TEST(PLineReverseTest, OpenSingleAndEmptyPolylines) {
  TestPLine open{{0, 0, 0, 0.2}, {10, 0, 0, 0.3}, {20, 0, 0, 0.9}};
  EXPECT_EQ(ReversesPLine(&open), 1);
  // The bulges move to the other ends of their segments: 0.3 to x = 20 and 0.2 to x = 10, both
  // negated. The 0.9 has no segment in an open polyline and is lost.
  EXPECT_TRUE(SameRows(open.Rows(), {{20, 0, 0, -0.3}, {10, 0, 0, -0.2}, {0, 0, 0, 0}}));

  TestPLine single{{1, 2, 3, 0.5}};
  single.Closed = 1;
  EXPECT_EQ(ReversesPLine(&single), 1);
  // The closing segment of a single vertex starts and ends on that vertex, so the bulge stays
  // there with its sign changed.
  EXPECT_TRUE(SameRows(single.Rows(), {{1, 2, 3, -0.5}}));

  TestPLine empty;
  empty.Closed = 1;
  EXPECT_EQ(ReversesPLine(&empty), 1);
  EXPECT_EQ(empty.Vertices.Head, nullptr);
  EXPECT_EQ(empty.Blocks.Head, nullptr);
  // Nothing is dropped from an empty polyline, so its flag survives.
  EXPECT_EQ(empty.Closed, 1);
  EXPECT_EQ(ReversesPLine(nullptr), 1);
}

TEST(PLineReverseTest, NewVerticesAreTakenBeforeTheOldOnesReturn) {
  TestPLine pl;
  // 100 vertices fit one block, but 100 old and 100 new ones exceed its 180 slots.
  for (int i = 0; i < 100; ++i) pl.Add(i, 0, 0, 0, 0, 0, nullptr);
  ASSERT_EQ(BlockCount(pl), 1);
  EXPECT_EQ(ReversesPLine(&pl), 1);
  EXPECT_EQ(BlockCount(pl), 2);  // 200 slots were in use at once
  EXPECT_EQ(pl.Vertexes(), 100);
  EXPECT_EQ(pl.GetFirstVertex()->Point.x, 99);
  EXPECT_EQ(pl.GetLastVertex()->Point.x, 0);
  // The old vertices went to the front of the free list, old first vertex first.
  EXPECT_EQ(pl.FreeList, &static_cast<sPLineVertexBuffer *>(pl.Blocks.Head)->Vertices[0]);
}

// ---- Circles and transforms ----

TEST(PLineCircleTest, AtLeastSixteenPointsClosedOrRepeatingTheFirst) {
  const sPoint centre = Pt(5, -3, 2);
  struct Case {
    int32_t count;
    bool closed;
    int32_t vertices, points;
  };
  // A count of 5 is raised to 16. Open circles get one extra vertex that repeats the first, hence
  // 17 vertices on 16 different points. A count of 20 is used as it is.
  for (const Case &c : {Case{5, true, 16, 16}, Case{5, false, 17, 16}, Case{20, true, 20, 20}}) {
    TestPLine pl;
    EXPECT_EQ(sPLineFromCircle(&pl, &centre, 4.0, c.count, c.closed), 1);
    EXPECT_EQ(pl.Vertexes(), c.vertices);
    EXPECT_EQ(pl.Closed, c.closed ? 1 : 0);
    int k = 0;
    for (const sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next, ++k) {
      // The remainder brings vertex 16 of an open circle back to angle 0. With 16 points the step
      // is pi/8.
      const double a = (k % c.points) * GEN_TWO_PI / c.points;
      EXPECT_TRUE(Near3D(v->Point, 5 + 4 * std::cos(a), -3 + 4 * std::sin(a), 2, 1e-12)) << c.count << " " << k;
      EXPECT_EQ(v->Bulge, 0.0);
    }
    if (!c.closed) {
      // Compared without a tolerance, as the end has to repeat the start exactly. In doubles the
      // sine of 2 pi is about -2.4e-16 and not 0, so a freshly computed end could differ in the
      // last digits.
      EXPECT_EQ(pl.GetLastVertex()->Point.x, pl.GetFirstVertex()->Point.x);
      EXPECT_EQ(pl.GetLastVertex()->Point.y, pl.GetFirstVertex()->Point.y);
    }
  }
  TestPLine kept{{0, 0, 0, 0}};
  EXPECT_EQ(sPLineFromCircle(&kept, &centre, 1.0, 0, true), 1);
  // One vertex that was there plus 16, the count of 0 having been raised to the minimum.
  EXPECT_EQ(kept.Vertexes(), 17);  // not emptied first
  EXPECT_EQ(sPLineFromCircle(nullptr, &centre, 1.0, 0, true), 1);
  EXPECT_EQ(sPLineFromCircle(&kept, nullptr, 1.0, 0, true), 1);
  EXPECT_EQ(kept.Vertexes(), 17);
}

TEST(PLineTransformTest, MovesPointsAndKeepsBulges) {
  TestPLine pl{{0, 0, 0, 0.5}, {10, 0, 1, 0}};
  sMatrix m;
  MatrixInit(&m);
  MatrixTranslate(&m, 1, 2, 3);
  EXPECT_EQ(TransformsPLine(&m, &pl), 1);
  // The translation is added to each point, z included: 1 + 3 = 4. A bulge is a ratio of sagitta
  // to half chord, so moving the arc does not change it.
  EXPECT_TRUE(SameRows(pl.Rows(), {{1, 2, 3, 0.5}, {11, 2, 4, 0}}));
  EXPECT_EQ(TransformsPLine(&m, nullptr), 1);
}

// The middle of the arc from p to q with the given bulge, from the bulge's own definition: the
// sagitta is bulge x half the chord, on the right of the chord for an anticlockwise (positive) arc.
sPoint ArcMiddle(const sPoint &p, const sPoint &q, double bulge) {
  // For (0, 0) to (2, 0) with bulge 1: chord 2, s = 1, middle (1, -1), below the chord. A bulge of
  // 0 gives the chord's midpoint. The two points must differ, as the result is divided by the
  // chord.
  const double dx = q.x - p.x, dy = q.y - p.y, chord = std::hypot(dx, dy);
  const double s = bulge * chord / 2.0;
  return {(p.x + q.x) / 2.0 + s * dy / chord, (p.y + q.y) / 2.0 - s * dx / chord, 0.0};
}

TEST(PLineTransformTest, ArcsKeepTheirMiddlesUnderTurnsScalesAndMirrors) {
  {  // the plain case: a semicircle below the chord mirrored in x stays below it
    TestPLine pl{{0, 0, 0, 1}, {2, 0, 0, 0}};
    sMatrix m;
    MatrixInit(&m);
    MatrixScale(&m, -1, 1, 1);
    TransformsPLine(&m, &pl);
    // The ends are now (0, 0) and (-2, 0). Only a bulge of -1 puts the middle at (-1, -1); an
    // unchanged 1 would put it at (-1, 1), on the wrong side.
    const sPoint mid = ArcMiddle(pl.At(0)->Point, pl.At(1)->Point, pl.At(0)->Bulge);
    EXPECT_NEAR(mid.x, -1, 1e-12);
    EXPECT_NEAR(mid.y, -1, 1e-12);
    MatrixFinish(&m);
  }
  struct Case {
    const char *name;
    double turn, sx, sy;
    bool mirrors;
  };
  // The two scales have equal size in each case, because an unequal scale would turn circles into
  // ellipses, which no bulge can describe. A single negative scale mirrors and has to flip the
  // bulges; two of them amount to a half turn and must not.
  const Case cases[] = {
      {"turn", 0.7, 1, 1, false},          {"scale", 0, 3.5, 3.5, false},      {"mirror in x", 0, -1, 1, true},
      {"mirror in y", 0, 1, -1, true},      {"mirror and turn", 2.1, -1, 1, true}, {"both mirrors", 0.4, -2, -2, false},
      {"due west", GEN_PI, 1, 1, false},    {"scaled mirror", -1.3, 0.25, -0.25, true},
  };
  // A fixed seed repeats the same polylines in each run, so a failure can be reproduced.
  std::mt19937 random(4021);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const Case &c : cases)
    for (double far : {0.0, 1e5, -3e6})
      for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(::testing::Message() << c.name << " far " << far << " trial " << trial);
        TestPLine pl;
        const int n = 2 + trial % 5;
        for (int i = 0; i < n; ++i) {
          // Every third segment straight, the rest arcs up to a little past a semicircle either way.
          const double bulge = i % 3 == 2 ? 0.0 : 1.2 * unit(random);
          // Each x strays at most 50 from its place and the places are 120 apart, so two vertices
          // are at least 20 apart and ArcMiddle does not divide by zero.
          pl.Add(far + 50 * unit(random) + 120 * i, far + 50 * unit(random), 0.0, bulge, 0, 0, nullptr);
        }
        pl.Closed = trial % 2;
        std::vector<sPoint> middles;
        for (sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) {
          // An open polyline has no segment after its last vertex: the target is null and no
          // middle is recorded.
          const sPLineVertex *to = v->Next ? v->Next : (pl.Closed ? pl.GetFirstVertex() : nullptr);
          if (to) middles.push_back(ArcMiddle(v->Point, to->Point, v->Bulge));
        }
        sMatrix m;
        MatrixInit(&m);
        // A turn about a point near the polyline combined with a scale. The expected middles and
        // the polyline go through this same matrix, so the comparison does not depend on the order
        // in which the steps combine.
        MatrixXYRotateAboutRad(&m, c.turn, far + 11, far - 7, 0);
        MatrixTranslate(&m, far + 3, far - 5, 0);
        MatrixScale(&m, c.sx, c.sy, 1);
        MatrixTranslate(&m, -far - 3, -far + 5, 0);
        // Checks the mirror test on its own, so a wrong bulge sign can be traced either to it or
        // to the transform.
        EXPECT_EQ(MatrixMirrorsPlan(&m), c.mirrors);
        // Transforming the old middles as plain points gives the expected result without using any
        // bulge arithmetic of the code under test.
        for (sPoint &mid : middles) MatrixTransformPt(&m, &mid);
        ASSERT_EQ(TransformsPLine(&m, &pl), 1);
        MatrixFinish(&m);
        size_t k = 0;
        // Rounding grows with the coordinates, so the tolerance does too: 1e-6 near the origin and
        // about 0.003 at 3e6.
        const double tol = 1e-9 * (std::fabs(far) + 1000);
        for (sPLineVertex *v = pl.GetFirstVertex(); v; v = v->Next) {
          const sPLineVertex *to = v->Next ? v->Next : (pl.Closed ? pl.GetFirstVertex() : nullptr);
          if (!to) continue;
          const sPoint got = ArcMiddle(v->Point, to->Point, v->Bulge);
          EXPECT_NEAR(got.x, middles[k].x, tol) << "segment " << k;
          EXPECT_NEAR(got.y, middles[k].y, tol) << "segment " << k;
          // Counts segments and not vertices, in step with how the middles were collected.
          ++k;
        }
      }
}

// ---- Check sum ----

TEST(PLineCrcTest, KnownValuesAndWhatCounts) {
  TestPLine empty;
  EXPECT_EQ(sPLineCRC(&empty), 0x2144DF1Cu);  // the four zero bytes of the flag
  EXPECT_EQ(sPLineCRC(nullptr), 0u);
  TestPLine pl{{0, 0, 0, 0}, {10, 0, 0, 0}};
  // This value and the next differ only by the flag, so they also show that closing a polyline
  // changes its sum.
  EXPECT_EQ(sPLineCRC(&pl), 0x0EBBD33Bu);
  pl.Closed = 1;
  EXPECT_EQ(sPLineCRC(&pl), 0x6B864B19u);
  const uint32_t base = sPLineCRC(&pl);
  // Tags, station and user pointer stay out of the sum. An address in it would make the sum differ
  // from run to run.
  pl.At(0)->Tag1 = 7;
  pl.At(1)->Tag2 = 8;
  pl.At(1)->Station = 10;
  pl.At(0)->UserPointer = &pl;
  EXPECT_EQ(sPLineCRC(&pl), base);
  pl.At(1)->Point.z = 0.5;
  EXPECT_NE(sPLineCRC(&pl), base);
  // Put back so that the last difference is due to the bulge alone.
  pl.At(1)->Point.z = 0;
  pl.At(1)->Bulge = 0.1;  // the bulge of the closing segment counts
  EXPECT_NE(sPLineCRC(&pl), base);
}

TEST(PLineCrcTest, IsTheCrcOfTheFlagAndTheLittleEndianDoubles) {
  TestPLine pl{{1.5, -2.25, 3e10, 0.75}, {-1e-7, 42, 0, -1}};
  // A flag other than 1 shows that the stored number itself is summed and not reduced to 0 or 1.
  pl.Closed = 5;
  std::vector<uint8_t> bytes = {5, 0, 0, 0};
  for (const Row &r : pl.Rows())
    for (double d : {r.x, r.y, r.z, r.bulge}) {
      uint64_t bits;
      std::memcpy(&bits, &d, 8);
      // Shifting takes the lowest byte first whatever the machine's byte order: 1.5 gives six zero
      // bytes, then F8 and 3F. Together with the flag that makes 4 + 2 x 4 x 8 = 68 bytes.
      for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(bits >> (8 * i)));
    }
  EXPECT_EQ(sPLineCRC(&pl), CalcCRC32(bytes.data(), int32_t(bytes.size())));
}

// ---- Text dump ----

class PLineWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files.
    dir_ = std::filesystem::temp_directory_path() / ("pline_write_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::u16string Path(const char *name) const { return Utf8ToUtf16((dir_ / name).string()); }
  std::string Read(const char *name) const {
    // A file that cannot be opened reads as empty text, which then fails the comparison with the
    // expected lines.
    std::ifstream in(dir_ / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::filesystem::path dir_;
};

TEST_F(PLineWriteTest, FormatsWithADecimalPointWhateverTheLocale) {
  TestPLine pl{{1, 2, 3, 0.5}, {-10.25, 0, 1e3, 0}};
  // Takes the first of these locales that is installed; they write a decimal comma. If none is,
  // the locale stays as it was and the test checks the plain format only.
  for (const char *locale : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE"})
    if (std::setlocale(LC_ALL, locale)) break;
  // The flags are append, space as separator, and points without bulges. Results are kept in
  // variables so that the locale is restored before any check runs.
  const bool comma = WritePolylineToFile(&pl, Path("c.txt").c_str(), false, false, false);
  const bool space = WritePolylineToFile(&pl, Path("s.txt").c_str(), false, true, false);
  const bool points = WritePolylineToFile(&pl, Path("p.txt").c_str(), false, false, true);
  const bool spacePoints = WritePolylineToFile(&pl, Path("sp.txt").c_str(), false, true, true);
  std::setlocale(LC_ALL, "C");
  EXPECT_TRUE(comma && space && points && spacePoints);
  // Coordinates are right-aligned in 20 characters and the bulge in 16, each with 12 decimals. The
  // separator comes between the fields, not after the last one.
  EXPECT_EQ(Read("c.txt"),
            "      1.000000000000,      2.000000000000,      3.000000000000,  0.500000000000\n"
            "    -10.250000000000,      0.000000000000,   1000.000000000000,  0.000000000000\n");
  EXPECT_EQ(Read("s.txt"),
            "      1.000000000000       2.000000000000       3.000000000000   0.500000000000\n"
            "    -10.250000000000       0.000000000000    1000.000000000000   0.000000000000\n");
  EXPECT_EQ(Read("p.txt"),
            "      1.000000000000,      2.000000000000,      3.000000000000\n"
            "    -10.250000000000,      0.000000000000,   1000.000000000000\n");
  EXPECT_EQ(Read("sp.txt"),
            "      1.000000000000       2.000000000000       3.000000000000\n"
            "    -10.250000000000       0.000000000000    1000.000000000000\n");
}

// The closing counter lives for the whole process: this is the only test that appends.
TEST_F(PLineWriteTest, AppendingNumbersEachPolylineAndOverwritingDoesNot) {
  TestPLine a{{1, 2, 3, 0.5}}, b{{4, 5, 6, 0}};
  // Appending creates the file if it is not there. Each call ends with a closing line that carries
  // the counter, 0 and then 1.
  EXPECT_TRUE(WritePolylineToFile(&a, Path("a.txt").c_str(), true, false, true));
  EXPECT_TRUE(WritePolylineToFile(&b, Path("a.txt").c_str(), true, false, true));
  EXPECT_EQ(Read("a.txt"),
            "      1.000000000000,      2.000000000000,      3.000000000000\nEndOfPolyline 0\n"
            "      4.000000000000,      5.000000000000,      6.000000000000\nEndOfPolyline 1\n");
  // Overwriting replaces both earlier polylines and writes no closing line, so such a file holds
  // coordinates only.
  EXPECT_TRUE(WritePolylineToFile(&b, Path("a.txt").c_str(), false, false, true));
  EXPECT_EQ(Read("a.txt"), "      4.000000000000,      5.000000000000,      6.000000000000\n");

  TestPLine empty;
  // Refused before the file is opened: the check at the end finds no e.txt. A missing directory is
  // a failure too and is not created.
  EXPECT_FALSE(WritePolylineToFile(&empty, Path("e.txt").c_str(), false, false, false));
  EXPECT_FALSE(WritePolylineToFile(nullptr, Path("e.txt").c_str(), false, false, false));
  EXPECT_FALSE(WritePolylineToFile(&a, nullptr, false, false, false));
  EXPECT_FALSE(WritePolylineToFile(&a, Path("missing/e.txt").c_str(), true, false, false));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "e.txt"));
}

}  // namespace
