// The polyline and Lines forms: what "Details" says about the vertices, the round trip, the forms of old
// data, and lists of polylines read into the two record kinds.
#include "tests/db/StreamFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DWGENTS.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Checks the polyline stream form from both sides: polylines built in memory are written and their
// bytes measured, and hand-made or written bytes are read back through small windows or cut short.
// "Details" comes first and decides which fields follow, so the tests compare its value with the
// exact byte count, and check that a good read leaves no bytes over. The helpers build vertices,
// turn them back into comparable values and free lists of either record kind. Polylines and lists
// are dropped by the tests themselves.
constexpr int32_t kVersion = 180147;

// The member order is that of the brace lists in the cases; the tags default to 0 so that most
// vertices can leave them out.
struct V {
  double x, y, z, bulge;
  int16_t tag1 = 0, tag2 = 0;
};

// Appends to what the polyline already holds, so the callers pass a fresh one.
void Fill(sPLine *p, const std::vector<V> &vertices, bool closed) {
  for (const V &v : vertices) p->Add(v.x, v.y, v.z, v.bulge, v.tag1, v.tag2, nullptr);
  p->Closed = closed ? 1 : 0;
}

std::vector<V> Vertices(const sPLine &p) {
  std::vector<V> out;
  for (const sPLineVertex *v = p.GetFirstVertex(); v; v = v->NextVertex())
    out.push_back({v->Point.x, v->Point.y, v->Point.z, v->Bulge, v->Tag1, v->Tag2});
  return out;
}

// The inverse of Long for the first four bytes, lowest byte first; the buffer must hold at least
// four.
int32_t FirstLong(const Bytes &b) { return int32_t(uint32_t(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24)); }

Bytes Long(int32_t v) { return LE(uint32_t(v), 4); }

// The flag must match the struct id the list was read with (true for 710), since it picks the type
// each record is cast to.
void DropLines(LinkedList *list, bool plain) {
  void *record = list->Head;
  while (record) {
    // The link lives in the record's header, so it is fetched before the record is released.
    void *next = RecordHeader(record)->Next;
    // The vertices are separate from the record and have to go while the record still exists.
    DropsPLineVertexList(plain ? &static_cast<sPLineRecord *>(record)->PLine : &static_cast<DwgEntityPLine *>(record)->PLine);
    RELEASE_RECORD(record);
    record = next;
  }
  list->Head = list->Tail = nullptr;
}

}  // namespace

TEST(StreamPolyline, DetailsDescribeTheVertices) {
  // NaN is unequal even to itself, so two NaN heights do not count as a common z and are expected
  // per vertex: 8 + 2 * 24 = 56 bytes.
  const double nan = std::nan("");
  struct Case {
    std::vector<V> vertices;
    bool closed;
    bool userData;
    // In these cases 0x1 is closed, 0x100 bulges, 0x200 a z per vertex, 0x400 one common z, 0x800
    // the first tag and 0x1000 the second. A z or bulge adds 8 bytes to a vertex's 16, a tag 2.
    // All-zero heights set no bit.
    int32_t details;
    size_t bytes;  // Details, CommonZ?, Vertexes, the vertex fields
  } cases[] = {
      {{{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 1, 0, 0}}, true, false, 0x1, 8 + 3 * 16},
      {{{0, 0, 5, 0}, {1, 0, 5, 0}, {1, 1, 5, 0}}, false, false, 0x400, 16 + 3 * 16},
      {{{0, 0, 5, 0}}, false, false, 0x400, 16 + 16},
      {{{0, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 0, 0}}, false, false, 0x200, 8 + 3 * 24},
      {{{0, 0, 0, 0}, {1, 0, 0, 0.5}}, false, false, 0x100, 8 + 2 * 24},
      {{{0, 0, nan, 0}, {1, 0, nan, 0}}, false, false, 0x200, 8 + 2 * 24},
      {{{0, 0, 0, 0, 3, 0}, {1, 0, 0, 0}}, false, true, 0x800, 8 + 2 * 18},
      {{{0, 0, 0, 0, 3, 4}, {1, 0, 0, 0}}, false, false, 0x0, 8 + 2 * 16},  // tags only on request
      {{{0, 0, 0, 0, 0, 4}}, true, true, 0x1001, 8 + 18},
      {{}, true, true, 0x1, 8},
  };
  for (const Case &c : cases) {
    sPLine p;
    Fill(&p, c.vertices, c.closed);
    BinaryWriter w;
    EXPECT_EQ(WritesPLineToStream(&w.ws, u"P", &p, c.userData), 1);
    // Bytes may still sit in the stream buffer until Finish flushes it, so the sink is read only
    // through this call.
    const Bytes bytes = w.Finish();
    EXPECT_EQ(FirstLong(bytes), c.details);
    EXPECT_EQ(bytes.size(), c.bytes) << c.details;
    if (c.details & 0x400) {
      EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.begin() + 12), DoubleBytes(5.0));
    }
    p.Drop();
  }
  WriteStreamDetails ws;
  // With a good status at the start, the -1 must come from the null polyline and not from an
  // earlier failure.
  ws.Status = 1;
  EXPECT_EQ(WritesPLineToStream(&ws, u"P", nullptr, false), -1);
}

TEST(StreamPolyline, RoundTripWithDistanceFactor) {
  sPLine p;
  Fill(&p, {{0, 0, 1, 0.25, 7, -2}, {10, 0, 2, 0, 0, 0}, {10, 10, 3, -1, 0, 9}}, true);
  BinaryWriter w;
  // The writing and reading factors are reciprocal powers of two, so the coordinates come back
  // without rounding and can be compared exactly.
  w.ws.DistanceFactor = 0.5;
  WritesPLineToStream(&w.ws, u"P", &p, true);
  // Two longs and three vertices of 36 bytes make 116 bytes, handed out as 23 windows of 5 and one
  // of 1. No double fits in a window, so each is pieced together across refills.
  BinaryReader r(w.Finish(), kVersion, 5);
  r.rs.DistanceFactor = 2.0;
  sPLine q;
  EXPECT_EQ(ReadsPLineFromStream(&r.rs, u"P", &q), 1);
  EXPECT_EQ(r.Remaining(), 0u);
  EXPECT_EQ(q.Closed, 1);
  // The stored count sizes the polyline's one pool block.
  ASSERT_EQ(CountLListElements(&q.Blocks), 1);
  EXPECT_EQ(static_cast<const sPLineVertexBuffer *>(q.Blocks.Head)->Capacity, 3);
  const std::vector<V> a = Vertices(p), b = Vertices(q);
  // Stops the test before the loop could index past a short result.
  ASSERT_EQ(b.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(b[i].x, a[i].x);
    EXPECT_EQ(b[i].z, a[i].z);
    EXPECT_EQ(b[i].bulge, a[i].bulge) << "bulges are not scaled";
    EXPECT_EQ(b[i].tag1, a[i].tag1);
    EXPECT_EQ(b[i].tag2, a[i].tag2);
  }
  p.Drop();
  q.Drop();
}

TEST(StreamPolyline, FormsOfOldData) {
  const Bytes vertex = Concat({DoubleBytes(1), DoubleBytes(2), DoubleBytes(3), DoubleBytes(0.5)});
  struct Case {
    int32_t version;
    Bytes bytes;
    uint8_t closed;
    size_t vertices;
    int16_t tag1;
  } cases[] = {
      // Before 90001 "Details" is only a closed flag; z and bulges are always there.
      {90000, Concat({Long(7), Long(1), vertex}), 1, 1, 0},
      {90000, Concat({Long(0), Long(1), vertex}), 0, 1, 0},
      // Before 92500 the tag bits mean nothing.
      {92499, Concat({Long(0x1801), Long(1), DoubleBytes(1), DoubleBytes(2)}), 1, 1, 0},
      {92500, Concat({Long(0x1801), Long(1), DoubleBytes(1), DoubleBytes(2), LE(6, 2), LE(8, 2)}), 1, 1, 6},
      {kVersion, Concat({Long(0x400), DoubleBytes(4), Long(1), DoubleBytes(1), DoubleBytes(2)}), 0, 1, 0},
  };
  for (const Case &c : cases) {
    BinaryReader r(c.bytes, c.version);
    sPLine p;
    EXPECT_EQ(ReadsPLineFromStream(&r.rs, u"P", &p), 1) << c.version;
    // Nothing left over proves that the right form was chosen: taking the 92500 row without its
    // tags would leave 4 bytes.
    EXPECT_EQ(r.Remaining(), 0u) << c.version;
    EXPECT_EQ(p.Closed, c.closed);
    // An empty polyline would have no first vertex to look at below.
    ASSERT_EQ(size_t(p.Vertexes()), c.vertices);
    EXPECT_EQ(p.GetFirstVertex()->Tag1, c.tag1);
    if (c.version == kVersion) {
      EXPECT_EQ(p.GetFirstVertex()->Point.z, 4.0) << "CommonZ";
    }
    p.Drop();
  }
}

TEST(StreamPolyline, DamagedCountsFail) {
  sPLine p;
  // A negative count is refused although the data before it is well formed.
  BinaryReader negative(Concat({Long(0), Long(-1)}), kVersion);
  EXPECT_EQ(ReadsPLineFromStream(&negative.rs, u"P", &p), -1);
  // With "Details" 0 a vertex is only x and y. The three doubles give one whole vertex (1, 2) and
  // the x of a second, where the data ends.
  BinaryReader huge(Concat({Long(0), Long(INT32_MAX), DoubleBytes(1), DoubleBytes(2), DoubleBytes(3)}), kVersion);
  EXPECT_EQ(ReadsPLineFromStream(&huge.rs, u"P", &p), -1) << "the count ends with the data";
  EXPECT_EQ(p.Vertexes(), 1) << "the whole vertices read are kept";
  EXPECT_EQ(p.Closed, 0);
  p.Drop();
}

TEST(StreamLines, ListsOfPolylines) {
  LinkedList written{};
  for (int i = 0; i < 2; ++i) {
    auto *e = static_cast<DwgEntityPLine *>(ALLOCATE_RECORD(STRUCTID_DwgEntityPLine, sizeof(DwgEntityPLine)));
    // The two polylines differ in x and in Closed, so the reads below can tell the second from the
    // first. The tags are there to show that the list form leaves them out.
    Fill(&e->PLine, {{double(i), 0, 0, 0, 5, 5}, {double(i), 1, 0, 0}}, i == 1);
    AddToLList(e, &written);
  }
  BinaryWriter w;
  EXPECT_EQ(WriteLinesToStream(&w.ws, u"L", &written), 1);
  EXPECT_EQ(WriteLinesToStream(&w.ws, u"L", nullptr), 1) << "nothing for a null list";
  const Bytes bytes = w.Finish();
  EXPECT_EQ(FirstLong(bytes), 2);
  // The count takes 4 bytes and each polyline 8 + 32, together 84; the call with the null list
  // added not even a count.
  EXPECT_EQ(bytes.size(), 4 + 2 * (8 + 2 * 16)) << "no user data";

  // Id 0 gives the same record kind as 834; 710 gives the plain polyline record.
  for (int32_t id : {0, 834, 710}) {
    BinaryReader r(bytes, kVersion);
    LinkedList read{};
    EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", &read, id), 1);
    ASSERT_EQ(CountLListElements(&read), 2);
    const bool plain = id == 710;
    auto *second = RecordHeader(read.Head)->Next;
    EXPECT_EQ(RecordHeader(second)->StructID, plain ? 710 : 834);
    const sPLine &p = plain ? static_cast<sPLineRecord *>(second)->PLine : static_cast<DwgEntityPLine *>(second)->PLine;
    EXPECT_EQ(p.Closed, 1);
    EXPECT_EQ(p.GetFirstVertex()->Point.x, 1.0);
    DropLines(&read, plain);
  }
  {
    BinaryReader r(bytes, kVersion);
    LinkedList read{};
    EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", &read, 1100), 1);
    EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", nullptr, 834), 1);
    // No refill has happened, so the window is empty and all 84 bytes are still in the source.
    EXPECT_EQ(r.Remaining(), bytes.size()) << "nothing read for another struct id or a null list";
  }
  {
    // The second polyline ends early: it is not added, and nothing leaks.
    BinaryReader r(Bytes(bytes.begin(), bytes.end() - 3), kVersion);
    LinkedList read{};
    // The missing 3 bytes belong to the last y of the second polyline, so the first is complete
    // and stays in the list despite the -1.
    EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", &read, 834), -1);
    EXPECT_EQ(CountLListElements(&read), 1);
    DropLines(&read, false);
  }
  {
    BinaryReader r(Long(-2), kVersion);
    LinkedList read{};
    EXPECT_EQ(ReadLinesFromStream(&r.rs, u"L", &read, 834), -1);
  }
  DropLines(&written, false);
}
