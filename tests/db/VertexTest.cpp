// Vertex blocks of line shapes: capacity guards, lookup, the copy of a line's points by CloneShape
// (through the cached chain and through the vertex list), their write-back and their comparison with
// and without cached chains.
#include "DBFixture.h"
#include "db/DB_SHAPES.h"
#include "db/DB_VERTICES.h"

// Builds vertex blocks by hand in fresh libraries and checks how the library counts, finds,
// copies, replaces and compares them. The fixture appends blocks to a library's vertex list, and a
// separate step hangs them on their shapes, so that a test can run the same data from the bare
// list or from the cached chains. Results are read back by walking a shape's chain from
// FirstVertex through NextVertex. The exact comparison of coordinates declared first lets whole
// point vectors be compared at once.
static bool operator==(const VertexPoint &a, const VertexPoint &b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

namespace {

using Points = std::vector<VertexPoint>;

class VertexTest : public DBTest {
 protected:
  // A block of shapeID holding points, appended to library's vertex list.
  static Vertex *AddBlock(LibraryFileDetails *library, int32_t shapeID, int16_t number, const Points &points) {
    int32_t n = int32_t(points.size());
    // An empty point list still gets room for one point; LastIndex then becomes -1, which counts
    // as no points.
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(n ? n : 1)));
    block->Header.Owner = library;
    block->ShapeID = shapeID;
    block->Number = number;
    // LastIndex is the index of the last point, so 5 points give 4. The cast wraps for a count
    // beyond 16 bits, which is why the oversized block below gets its LastIndex set again before
    // it is counted.
    block->LastIndex = int16_t(n - 1);
    for (int32_t i = 0; i < n; ++i) VertexBlockPoints(block)[i] = points[i];
    AddToLList(block, &library->Vertices);
    return block;
  }
  static Shape *AddLine(LibraryFileDetails *library) {
    Shape *line = GetDefaultShape(library, -3, -5, -1);
    line->General.TypeID = -42;
    return line;
  }
  // The points of a shape's cached chain, in chain order.
  static Points ChainPoints(const Shape *shape) {
    Points out;
    for (const Vertex *v = shape->FirstVertex; v; v = v->NextVertex)
      for (int32_t i = 0; i < VertexBlockPointCount(v); ++i) out.push_back(VertexBlockPoints(v)[i]);
    return out;
  }
  // Hangs every block of the library on its shape, as the object-map rebuild does.
  static void CacheChains(LibraryFileDetails *library) {
    // Heads, counts and links are cleared before the first block is hung, so no chain starts from
    // something left behind by earlier caching.
    for (Shape *s = static_cast<Shape *>(library->Shapes.Head); s; s = NextRecord(s)) {
      s->FirstVertex = nullptr;
      s->VertexCount = 0;
    }
    for (Vertex *v = static_cast<Vertex *>(library->Vertices.Head); v; v = NextRecord(v)) v->NextVertex = nullptr;
    // Blocks are offered in list order, whatever their numbers, and a block whose ShapeID names no
    // shape here stays unhung.
    for (Vertex *v = static_cast<Vertex *>(library->Vertices.Head); v; v = NextRecord(v))
      for (Shape *s = static_cast<Shape *>(library->Shapes.Head); s; s = NextRecord(s))
        if (s->General.ID == v->ShapeID) HangVertexBlock(s, v);
    // Besides the chains, this stamp is what a cached run has in addition to a run from the list.
    library->ObjectMapStamp = library->CurrentIDCounter;
  }
};

TEST_F(VertexTest, ABlockNeverReadsBeyondItsAllocation) {
  LibraryFileDetails *lib = NewLibrary();
  Vertex *block = AddBlock(lib, 1001, 1, Points(5));
  EXPECT_GE(VertexBlockCapacity(block), 5);
  struct Case {
    int16_t lastIndex;
    int32_t count;
  };
  // The allocation may hold more than the 5 points asked for, so the limits are taken from the
  // real capacity. With a capacity of 5, LastIndex 4 counts 5 points, while 5 counts none: an
  // index outside the block gives 0 and is not cut down to the capacity.
  const int32_t capacity = VertexBlockCapacity(block);
  const Case cases[] = {{4, 5}, {0, 1}, {-1, 0}, {int16_t(capacity - 1), capacity}, {int16_t(capacity), 0},
                        {32767, 0}};
  for (const Case &c : cases) {
    block->LastIndex = c.lastIndex;
    EXPECT_EQ(VertexBlockPointCount(block), c.count) << c.lastIndex;
  }
  Vertex *empty = CreateVertexBlock(lib);
  ASSERT_NE(empty, nullptr);
  // A created block already counts one point, unlike an AddBlock block without points.
  EXPECT_EQ(VertexBlockCapacity(empty), 1);
  EXPECT_EQ(VertexBlockPointCount(empty), 1);
  EXPECT_EQ(empty->Header.Owner, lib);
  EXPECT_EQ(lib->Vertices.Tail, empty);
  EXPECT_EQ(CreateVertexBlock(nullptr), nullptr);

  Vertex *big = AddBlock(lib, 1002, 1, Points(kMaxVertexBlockPoints + 3));
  EXPECT_EQ(VertexBlockCapacity(big), kMaxVertexBlockPoints) << "16-bit LastIndex";
  big->LastIndex = 32767;
  EXPECT_EQ(VertexBlockPointCount(big), kMaxVertexBlockPoints);
}

TEST_F(VertexTest, FindVertexStructBySameShapeAndNumber) {
  LibraryFileDetails *lib = NewLibrary();
  // The two other blocks share one key field each with the wanted one, the shape or the number, so
  // a match on a single field would return the wrong block.
  AddBlock(lib, 1001, 1, {{1, 1, 0}});
  Vertex *second = AddBlock(lib, 1001, 2, {{2, 2, 0}});
  AddBlock(lib, 1002, 2, {{3, 3, 0}});
  Vertex key{};
  key.ShapeID = 1001;
  key.Number = 2;
  EXPECT_EQ(FindVertexStruct(lib, &key), second);
  key.Number = 3;
  EXPECT_EQ(FindVertexStruct(lib, &key), nullptr);
  EXPECT_EQ(FindVertexStruct(nullptr, &key), nullptr);
}

TEST_F(VertexTest, CloneShapeCopiesALinesBlocksInNumberOrder) {
  for (bool cached : {false, true}) {
    LibraryFileDetails *lib = NewLibrary();
    LibraryFileDetails *other = NewLibrary();
    Shape *line = AddLine(lib);
    int32_t id = line->General.ID;
    // Numbers go in as 3, 1, 2 with a foreign block between them, so copying in list order would
    // start with point 5 and fail.
    AddBlock(lib, id, 3, {{5, 5, 0}});
    AddBlock(lib, 999, 1, {{9, 9, 9}});
    AddBlock(lib, id, 1, {{1, 1, 0}, {2, 2, 0}});
    AddBlock(lib, id, 2, {{3, 3, 1}, {4, 4, 1}});
    if (cached) CacheChains(lib);
    Shape *copy = nullptr;
    EXPECT_EQ(CloneShape(line, other, &copy, 1), 1);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->VertexCount, 5) << cached;
    EXPECT_EQ(ChainPoints(copy), Points({{1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {4, 4, 1}, {5, 5, 0}})) << cached;
    int32_t blocks = 0;
    for (Vertex *v = static_cast<Vertex *>(other->Vertices.Head); v; v = NextRecord(v)) {
      EXPECT_EQ(v->ShapeID, copy->General.ID);
      EXPECT_EQ(v->Header.Owner, other);
      ++blocks;
    }
    EXPECT_EQ(blocks, 3);
    EXPECT_TRUE(VerticesMatch(lib, line, other, copy)) << cached;

    Shape *sameLibrary = nullptr;
    EXPECT_EQ(CloneShape(line, lib, &sameLibrary, 1), 1);
    ASSERT_NE(sameLibrary, nullptr);
    EXPECT_NE(sameLibrary, line) << "a line is never matched";
    EXPECT_EQ(sameLibrary->VertexCount, 5);
    // Four blocks were added and the clone adds three more, which makes 7; the foreign block is
    // not copied.
    EXPECT_EQ(CountLListElements(&lib->Vertices), 7);
    // Shutting down inside the loop lets the cached pass start from newly built libraries.
    ShutDownDatabase();
  }
}

TEST_F(VertexTest, VerticesMatchAgreesWithAndWithoutCachedChains) {
  struct Case {
    const char *what;
    std::vector<std::pair<int16_t, Points>> a, b;
    bool equal;
  };
  // Blocks pair up by number, not by place in the list. The additional point in the fourth case is
  // 0, 0, 0, so the difference must be found from the count and not from a coordinate that stands
  // out.
  const Case cases[] = {
      {"same blocks", {{1, {{1, 2, 3}, {4, 5, 6}}}, {2, {{7, 8, 9}}}}, {{1, {{1, 2, 3}, {4, 5, 6}}}, {2, {{7, 8, 9}}}},
       true},
      {"same blocks listed in another order", {{2, {{7, 8, 9}}}, {1, {{1, 2, 3}}}},
       {{1, {{1, 2, 3}}}, {2, {{7, 8, 9}}}}, true},
      {"a point differs in z", {{1, {{1, 2, 3}}}}, {{1, {{1, 2, 4}}}}, false},
      {"a point more", {{1, {{1, 2, 3}}}}, {{1, {{1, 2, 3}, {0, 0, 0}}}}, false},
      {"no points at all", {}, {}, true},
  };
  for (const Case &c : cases) {
    LibraryFileDetails *a = NewLibrary();
    LibraryFileDetails *b = NewLibrary();
    Shape *x = AddLine(a);
    Shape *y = AddLine(b);
    for (const auto &[number, points] : c.a) AddBlock(a, x->General.ID, number, points);
    for (const auto &[number, points] : c.b) AddBlock(b, y->General.ID, number, points);
    EXPECT_EQ(VerticesMatch(a, x, b, y), c.equal) << c.what << ", from the lists";
    EXPECT_EQ(VerticesMatch(b, y, a, x), c.equal) << c.what << ", from the lists, reversed";
    CacheChains(a);
    CacheChains(b);
    EXPECT_EQ(VerticesMatch(a, x, b, y), c.equal) << c.what << ", from the chains";
    ShutDownDatabase();
  }
  LibraryFileDetails *lib = NewLibrary();
  Shape *x = AddLine(lib);
  Shape *y = AddLine(lib);
  AddBlock(lib, x->General.ID, 1, {{1, 1, 1}});
  AddBlock(lib, y->General.ID, 1, {{1, 1, 1}});
  EXPECT_TRUE(VerticesMatch(lib, x, nullptr, y)) << "without a second library both are read in the first";
  // Both shapes now hold the points 1,1,1 and 2,2,2 in the same sequence, but y has them in two
  // blocks numbered 1 and x in blocks 1 and 2, so equal points alone do not make a match.
  AddBlock(lib, y->General.ID, 1, {{2, 2, 2}});
  AddBlock(lib, x->General.ID, 2, {{2, 2, 2}});
  EXPECT_FALSE(VerticesMatch(lib, x, nullptr, y)) << "every block of x needs a block of y of its number";
}

TEST_F(VertexTest, GetUpdatedVerticesReplacesTheShapesBlocksAndItsChain) {
  LibraryFileDetails *lib = NewLibrary();
  Shape *line = AddLine(lib);
  int32_t id = line->General.ID;
  AddBlock(lib, id, 1, {{1, 1, 1}, {2, 2, 2}});
  AddBlock(lib, 555, 1, {{7, 7, 7}});
  CacheChains(lib);
  // The chain must be filled before the update; otherwise the later checks could not tell a
  // replaced chain from one built for the first time.
  ASSERT_EQ(line->VertexCount, 2);

  LinkedList edited{};
  // These blocks get no owner, so the owner checked after the update must have been set on the
  // copies.
  auto add = [&edited](int32_t shapeID, int16_t number, const Points &points) {
    auto *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(int32_t(points.size()))));
    block->ShapeID = shapeID;
    block->Number = number;
    block->LastIndex = int16_t(points.size() - 1);
    for (size_t i = 0; i < points.size(); ++i) VertexBlockPoints(block)[i] = points[i];
    AddToLList(block, &edited);
  };
  add(42, 2, {{5, 5, 5}});
  add(43, 1, {{6, 6, 6}});
  add(42, 1, {{3, 3, 3}, {4, 4, 4}});
  // Shape 42 in the edited list supplies blocks 2 and 1, giving 1 + 2 = 3 points in number order;
  // the block of shape 43 is passed over.
  EXPECT_EQ(GetUpdatedVertices(lib, id, &edited, 42), 1);
  int32_t blocks = 0;
  for (Vertex *v = static_cast<Vertex *>(lib->Vertices.Head); v; v = NextRecord(v)) {
    if (v->ShapeID != id) continue;
    EXPECT_EQ(v->Header.Owner, lib);
    ++blocks;
  }
  EXPECT_EQ(blocks, 2) << "the old blocks are gone, the two blocks of shape 42 copied";
  EXPECT_EQ(line->VertexCount, 3);
  EXPECT_EQ(ChainPoints(line), Points({{3, 3, 3}, {4, 4, 4}, {5, 5, 5}})) << "the chain holds the new blocks";
  EXPECT_EQ(CountLListElements(&edited), 3) << "the given list is only read";
  // The update copied the blocks, so the edited list still belongs to the test and is released
  // here.
  ReleaseListMemory(edited.Head, nullptr, __FILE__, __LINE__);

  // Source and target are now one list, which changes while it serves as the source. The two
  // blocks of the line go, the block of 555 stays and its copy is added, leaving 2.
  EXPECT_EQ(GetUpdatedVertices(lib, id, &lib->Vertices, 555), 1) << "the library's own list as the source";
  EXPECT_EQ(ChainPoints(line), Points({{7, 7, 7}}));
  EXPECT_EQ(CountLListElements(&lib->Vertices), 2);
}

}  // namespace
