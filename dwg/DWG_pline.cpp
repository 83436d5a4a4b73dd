/*
** The polyline record sPLine: its vertex pool, the basic operations, the check sum and text dump, the
** bulge maths of vertices and the measures along a polyline (see DWG_pline.h for the conventions).
**
** The pool: a polyline owns blocks of 180 vertices (sPLineVertexBuffer; a first block may be sized to
** the polyline's need) chained in its block list. Fresh slots are handed out from the last block in
** ascending order and touched only then; dropped vertices chain through their Next field on the free
** list and are handed out again before any fresh slot. A vertex is never freed
** alone; the blocks go when the polyline becomes empty. Operations that rebuild a polyline in place
** (reverse, offset, arc densifying) take the new vertices before they hand the old ones back, so a
** failed allocation can put the old chain back untouched.
*/
#include "dwg/DWG_pline.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_DWGENTS.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_CRC32.h"
#include "general/GEN_MATRIX.h"
#include "general/GEN_PLANE.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Closings written by WritePolylineToFile in append mode, for the life of the module.
int32_t gEndOfPolylineCount = 0;

// The polyline must not be null here. The callers test the result for null to recognise an empty
// polyline.
sPLineVertex *First(const sPLine *polyline) { return polyline->GetFirstVertex(); }
sPLineVertex *Last(const sPLine *polyline) { return polyline->GetLastVertex(); }

// The tests run left to right, so null and empty polylines give false without being read further.
// True means that there is at least one segment to measure.
bool HasTwoVertices(const sPLine *polyline) {
  return polyline && polyline->Vertices.Head && First(polyline)->Next;
}

// A new pool block with room for capacity vertices, appended to the polyline's block list. Only its
// header and counts are written: the slots are set up one by one as they are handed out.
sPLineVertexBuffer *NewBlock(sPLine *polyline, int32_t capacity, const char *file, int32_t line) {
  // The block is only as large as the slots asked for, so a block reserved for 3 vertices ends
  // after the third. A slot may therefore be touched only at an index below Capacity, whatever
  // length the record declares for its array.
  const int32_t bytes = int32_t(offsetof(sPLineVertexBuffer, Vertices) + size_t(capacity) * sizeof(sPLineVertex));
  auto *block = static_cast<sPLineVertexBuffer *>(
      AllocateUnclearedMemory(STRUCTID_sPLineVertexBuffer, bytes, file, line));
  if (!block) return nullptr;
  block->Capacity = capacity;
  // The memory arrives uncleared, so both counts must be written before the block is used. Handed
  // is the number of slots given out and at the same time the index of the next fresh one.
  block->Handed = 0;
  AddToLList(block, &polyline->Blocks);
  return block;
}

// A zeroed vertex from the pool, its id and owner set, in no list yet; null when a block is needed and
// cannot be allocated (nothing changed then). Dropped vertices come back first (the free list), then
// the untouched slots of the last block in ascending order: only the last block can have any, since a
// block is added only when the free list is empty and the last block is full.
sPLineVertex *TakeVertex(sPLine *polyline, const char *file, int32_t line) {
  // A vertex on the free list keeps its successor in Next, so the list head has to move on before
  // the fields are reset below.
  sPLineVertex *vertex = polyline->FreeList;
  if (vertex) {
    polyline->FreeList = vertex->Next;
  } else {
    auto *block = static_cast<sPLineVertexBuffer *>(polyline->Blocks.Tail);
    // A block with Capacity 180 and Handed 179 still gives its last slot. The next call finds
    // Handed at 180 and adds a block.
    if (!block || block->Handed >= block->Capacity) {
      block = NewBlock(polyline, kPLineVertexBufferCount, file, line);
      if (!block) return nullptr;
    }
    vertex = &block->Vertices[block->Handed++];
  }
  // Field by field: a memset of the whole record compiles to a string store whose start-up cost
  // dominated the envelope builders, which take and drop vertices by the million.
  vertex->StructID = STRUCTID_sPLineVertex;
  // A recycled slot still carries its former values and a fresh one holds uncleared memory.
  // Callers such as AppendCopy set only some fields and count on zero in the rest, so a field
  // added to the record needs its own line here.
  vertex->OwnerList = nullptr;
  vertex->Next = vertex->Prev = nullptr;
  vertex->Owner = polyline;
  vertex->Point = sPoint{};
  vertex->Bulge = 0.0;
  vertex->UserPointer = nullptr;
  vertex->Tag1 = vertex->Tag2 = 0;
  vertex->Station = 0.0;
  return vertex;
}

// Puts a detached chain of vertices (first along Next) on the front of the free list, in chain order.
void ReturnChainToFreeList(sPLine *polyline, sPLineVertex *first) {
  if (!first) return;
  // The walk does two jobs: it strips the list membership from each vertex and finds the end of
  // the chain, where the present free list is hooked on. The cost grows with the chain, not with
  // the free list.
  sPLineVertex *tail = first;
  for (;;) {
    tail->OwnerList = nullptr;
    tail->Prev = nullptr;
    if (!tail->Next) break;
    tail = tail->Next;
  }
  tail->Next = polyline->FreeList;
  polyline->FreeList = first;
}

// Drops the vertices appended after keepLast (all of them when it is null): undoes a failed append.
void DropVerticesAfter(sPLine *polyline, const sPLineVertex *keepLast) {
  while (polyline->Vertices.Tail && polyline->Vertices.Tail != keepLast) DropsPLineVertex(Last(polyline));
}

// A copy of point and bulge appended to the polyline.
sPLineVertex *AppendCopy(sPLine *polyline, const sPoint &point, double bulge) {
  // Tags, user pointer and station stay zero as TakeVertex left them. The operations built on this
  // helper (append, prepend aside, reverse, offset, sub-polyline) therefore carry over geometry
  // only.
  sPLineVertex *vertex = NewsPLineVertex(polyline, __FILE__, __LINE__);
  if (vertex) {
    vertex->Point = point;
    vertex->Bulge = bulge;
  }
  return vertex;
}

// The end of the vertex's segment: the next vertex, the first for the last vertex when the closed flag
// is set, else none.
const sPLineVertex *SegmentEnd(const sPLine *polyline, const sPLineVertex *vertex) {
  // With a single vertex and the closed flag set, the segment ends at its own start and has no
  // length. Only the flag counts here: first and last vertices that merely coincide do not make a
  // closing segment.
  if (vertex->Next) return vertex->Next;
  return polyline->Closed ? First(polyline) : nullptr;
}

// In radians from -pi to pi, anticlockwise from the x axis; two equal points give 0. Callers that
// need a single turn pass the result through modAngle.
double Bearing(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }

// Plan length of the segment s -> e with bulge b: r times the swept angle of CalcPLineBulgeArc.
double SegmentLength(const sPoint &s, const sPoint &e, double b) {
  // A straight segment has no centre or radius, so it must not reach the arc calculation.
  if (b == 0.0) return Distance2D(&s, &e);
  sPoint centre;
  double r, a0, a1;
  int32_t anticlockwise = 0;
  CalcPLineBulgeArc(&s, &e, b, &centre, &r, &a0, &a1, 0, &anticlockwise);
  // The angle between is measured anticlockwise from a0 to a1, so a clockwise arc covers the rest
  // of the circle. From a0 = pi/2 clockwise to a1 = 0 the function gives 3pi/2 and the arc is the
  // remaining pi/2.
  double sweep = ClockWiseAngleBetween(a0, a1);
  return anticlockwise ? r * sweep : r * (GEN_TWO_PI - sweep);
}

// Shifting instead of copying memory fixes the byte order on every machine, which keeps the check
// sum comparable: 0x0102 in 4 bytes becomes 02 01 00 00.
void PutLittleEndian(uint8_t *out, uint64_t value, int32_t bytes) {
  for (int32_t i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

}  // namespace

// ---- Members ---------------------------------------------------------------------------------------

void sPLineVertex::Copy(sPLineVertex *destination, const sPLineVertex *source, bool copyUserPointer) {
  // List links, owner and pool membership are left alone, so the destination may already stand in
  // a polyline. Without copyUserPointer it keeps the user pointer it had.
  if (!destination || !source) return;
  destination->Bulge = source->Bulge;
  destination->Point = source->Point;
  destination->Tag1 = source->Tag1;
  destination->Tag2 = source->Tag2;
  if (copyUserPointer) destination->UserPointer = source->UserPointer;
  destination->Station = source->Station;
}

// Null means that the pool could not grow; the polyline then has the vertices it had before.
sPLineVertex *sPLine::Add(double x, double y, double z, double bulge, int16_t tag1, int16_t tag2,
                          void *userPointer) {
  sPLineVertex *vertex = NewsPLineVertex(this, __FILE__, __LINE__);
  if (!vertex) return nullptr;
  vertex->Point = sPoint{x, y, z};
  vertex->Bulge = bulge;
  vertex->Tag1 = tag1;
  vertex->Tag2 = tag2;
  vertex->UserPointer = userPointer;
  return vertex;
}

sPLineVertex *sPLine::Add(double x, double y, double z, double bulge, int16_t tag1, void *userPointer) {
  return Add(x, y, z, bulge, tag1, 0, userPointer);
}

// A null point adds nothing and returns null, which looks to the caller just like a failed
// allocation.
sPLineVertex *sPLine::Add(const sPoint *point, double bulge, int16_t tag1, int16_t tag2, void *userPointer) {
  if (!point) return nullptr;
  return Add(point->x, point->y, point->z, bulge, tag1, tag2, userPointer);
}

int32_t sPLine::Vertexes() const { return CountLListElements(&Vertices); }

// Tells whether there are two or more vertices; neither their positions nor their bulges are
// looked at.
bool sPLine::IsALine() const { return Vertices.Head && Vertices.Head != Vertices.Tail; }

// Every vertex is tested, also the last one of an open polyline, whose bulge shapes no segment.
// The comparison with zero is exact.
bool sPLine::HasBulges() const {
  for (const sPLineVertex *v = GetFirstVertex(); v; v = v->Next)
    if (v->Bulge != 0.0) return true;
  return false;
}

// Stricter than the Closed flag in one case and wider in another. Two vertices joined by straight
// segments enclose nothing and are refused even with the flag set, while two arcs can form a full
// circle and pass.
bool sPLine::IsClosed() const {
  const sPLineVertex *first = GetFirstVertex();
  const sPLineVertex *last = GetLastVertex();
  if (!first || first == last) return false;
  if (first->Next == last && first->Bulge == 0.0 && last->Bulge == 0.0) return false;
  if (Closed) return true;
  // Without the flag, the ends must agree exactly in x, y and z; a gap of 1e-12 leaves the
  // polyline open.
  return first->Point.x == last->Point.x && first->Point.y == last->Point.y && first->Point.z == last->Point.z;
}

// Compares the list that both vertices name as their owner instead of searching the chain, so the
// cost does not depend on the vertex count. An empty polyline owns no vertex and gives false.
bool sPLine::VertexBelongs(const sPLineVertex *vertex) const {
  const sPLineVertex *first = GetFirstVertex();
  return vertex && first && vertex->OwnerList == first->OwnerList;
}

void sPLine::Drop() { DropsPLineVertexList(this); }

// ---- Vertex pool -----------------------------------------------------------------------------------

sPLineVertex *NewsPLineVertex(sPLine *polyline, const char *file, int32_t line) {
  if (!polyline) return nullptr;
  // The vertex is taken from the pool before it is linked, so a failed allocation leaves the
  // vertex list as it was. File and line go through to the allocator.
  sPLineVertex *vertex = TakeVertex(polyline, file, line);
  if (vertex) AddToLList(vertex, &polyline->Vertices);
  return vertex;
}

// With a null predecessor the vertex goes to the front, which PrependsPLine relies on for its
// first copy. A predecessor that is given must belong to this polyline; that is not checked.
sPLineVertex *NewsPLineInsertedVertex(sPLine *polyline, sPLineVertex *after, const char *file, int32_t line) {
  if (!polyline) return nullptr;
  sPLineVertex *vertex = TakeVertex(polyline, file, line);
  if (vertex) InsertIntoListAfterNode(vertex, after, &polyline->Vertices.Head, &polyline->Vertices.Tail);
  return vertex;
}

sPLineVertex *NewsPLineVertexFromVector(sPLine *polyline, double distance, double angle, const char *file,
                                        int32_t line) {
  if (!polyline) return nullptr;
  // The old last vertex must be read before the new one is appended, since afterwards Last would
  // return the new vertex itself.
  const sPLineVertex *last = Last(polyline);
  sPLineVertex *vertex = NewsPLineVertex(polyline, file, line);
  // From a last vertex at (1, 0), distance 2 and angle pi/2 give (1, 2). In a polyline that was
  // empty there is nothing to measure from and the vertex stays at the origin.
  if (vertex && last) VectorEnd(&last->Point, distance, angle, &vertex->Point);
  return vertex;
}

int32_t ReservesPLineVertices(sPLine *polyline, int32_t count, const char *file, int32_t line) {
  if (!polyline) return -1;
  // Only a polyline without blocks is given one. TakeVertex draws fresh slots from the last block
  // alone, so adding a block behind a partly used one would strand the slots left in it.
  if (polyline->Blocks.Head || count < 1) return 1;
  // For 500 vertices this reserves one block of 180, and TakeVertex adds the later blocks as they
  // are needed. For 4 vertices it saves the memory of the other 176.
  return NewBlock(polyline, std::min(count, kPLineVertexBufferCount), file, line) ? 1 : -1;
}

int32_t DropsPLineVertex(sPLineVertex *vertex) {
  if (!vertex) return 1;
  // Unlinking comes first because it needs the neighbours, and Next is overwritten below to serve
  // the free list.
  RemoveFromList(vertex);
  sPLine *owner = vertex->Owner;
  // A vertex without an owner has no pool to go back to and is only unlinked.
  if (!owner) return 1;
  vertex->Prev = nullptr;
  vertex->Next = owner->FreeList;
  owner->FreeList = vertex;
  // When the last vertex goes, the blocks go with it, and so does the memory of the vertex just
  // dropped: no pointer to any vertex of the polyline may be used afterwards. The free list lies
  // inside those blocks and has to be cleared with them. The Closed flag is kept, unlike in
  // DropsPLineVertexList.
  if (!owner->Vertices.Head) {
    ReleaseListMemory(owner->Blocks.Head, nullptr, __FILE__, __LINE__);
    owner->Blocks = LinkedList{};
    owner->FreeList = nullptr;
  }
  return 1;
}

int32_t DropsPLineVertexList(sPLine *polyline) {
  if (!polyline) return 1;
  // The blocks hold all vertices, so releasing them ends the whole chain without visiting it. The
  // reset that follows also clears the Closed flag, and callers that want it kept set it again
  // afterwards.
  ReleaseListMemory(polyline->Blocks.Head, nullptr, __FILE__, __LINE__);
  *polyline = sPLine();
  return 1;
}

// ---- Copying, joining and reversing ----------------------------------------------------------------

int32_t CopyListStructsPline(sPLine *destination, const sPLine *source, const char *file, int32_t line,
                             bool copyUserPointers) {
  // The destination is overwritten without releasing anything, so it must own no blocks: a fresh
  // record, or a plain structure copy whose pointers still belong to another polyline. CopysPline
  // is the one for a destination with vertices of its own.
  if (!destination) return -1;
  // Onto itself the zeroing below would orphan the vertices being copied: nothing to do.
  if (destination == source) return 1;
  *destination = sPLine();
  if (!source) return 1;
  destination->Closed = source->Closed;
  if (ReservesPLineVertices(destination, source->Vertexes(), file, line) != 1) return -1;
  for (const sPLineVertex *v = First(source); v; v = v->Next) {
    sPLineVertex *copy = NewsPLineVertex(destination, file, line);
    if (!copy) {
      // Dropping also resets the Closed flag, so a failed copy ends as an empty polyline and not
      // as a shortened one.
      DropsPLineVertexList(destination);
      return -1;
    }
    sPLineVertex::Copy(copy, v, copyUserPointers);
  }
  return 1;
}

int32_t CopysPline(sPLine *destination, const sPLine *source, const char *file, int32_t line,
                   bool copyUserPointers, const sPLineVertex *from, const sPLineVertex *to) {
  if (!destination) return -1;
  // Both range checks stand before the destination is dropped, so a refused vertex leaves its old
  // content untouched. With a null source, any given vertex is refused.
  if (from && !(source && source->VertexBelongs(from))) return -1;
  if (to && !(source && source->VertexBelongs(to))) return -1;
  // Onto itself, dropping the destination first would lose the very vertices to be copied.
  if (destination == source) return 1;
  DropsPLineVertexList(destination);
  if (!source) return 1;
  // The flag is taken over for a partial range too. A caller that copies part of a closed polyline
  // gets a closed one, with a closing segment between the ends of the part.
  destination->Closed = source->Closed;
  const sPLineVertex *start = from ? from : First(source);
  const sPLineVertex *stop = to ? to : Last(source);
  // The range is counted first so that the reserved block fits it. Both ends are included, and
  // equal ends give one vertex. When the stop vertex lies before the start, the walk does not meet
  // it and runs to the end: of A B C D, from C to B yields C and D.
  int32_t count = 0;
  for (const sPLineVertex *v = start; v; v = v->Next) {
    ++count;
    if (v == stop) break;
  }
  if (ReservesPLineVertices(destination, count, file, line) != 1) return -1;
  for (const sPLineVertex *v = start; v; v = v->Next) {
    sPLineVertex *copy = NewsPLineVertex(destination, file, line);
    if (!copy) {
      DropsPLineVertexList(destination);
      return -1;
    }
    sPLineVertex::Copy(copy, v, copyUserPointers);
    if (v == stop) break;
  }
  return 1;
}

int32_t AppendsPLine(sPLine *destination, const sPLine *source, uint8_t reverse) {
  // Nothing to append counts as success, and so does appending a polyline to itself, which would
  // otherwise lengthen the chain being walked without end.
  if (!destination || !source || destination == source || !First(source)) return 1;
  // Marks the state to return to: on failure everything behind this vertex is dropped again. It is
  // null for an empty destination, and then all vertices go.
  const sPLineVertex *keepLast = Last(destination);
  if (!reverse) {
    for (const sPLineVertex *v = First(source); v; v = v->Next)
      if (!AppendCopy(destination, v->Point, v->Bulge)) {
        DropVerticesAfter(destination, keepLast);
        return -1;
      }
  } else {
    // A bulge is kept at the start vertex of its segment. Walking backwards, the segment leaving v
    // is the one that used to arrive there, so its bulge comes from the previous vertex with the
    // sign turned. A(0.5) B(0) C becomes C(0) B(-0.5) A(0); a bulge on the source's last vertex is
    // not carried over.
    for (const sPLineVertex *v = Last(source); v; v = v->Prev)
      if (!AppendCopy(destination, v->Point, v->Prev ? -v->Prev->Bulge : 0.0)) {
        DropVerticesAfter(destination, keepLast);
        return -1;
      }
  }
  return 1;
}

int32_t AppendsPLineSection(sPLine *destination, const sPLine *source, const sPLineVertex *from,
                            const sPLineVertex *to) {
  // Here an empty source or a missing argument is an error, whereas AppendsPLine treats the same
  // cases as nothing to do.
  if (!destination || !source || destination == source || !First(source)) return -1;
  if ((from && !source->VertexBelongs(from)) || (to && !source->VertexBelongs(to))) return -1;
  const sPLineVertex *start = from ? from : First(source);
  const sPLineVertex *stop = to ? to : Last(source);
  if (start == stop) {
    stop = nullptr;  // from the vertex to the last one, inclusive
  } else {
    // The stop vertex is searched for before anything is appended, so a stop that lies before the
    // start is refused with the destination unchanged.
    const sPLineVertex *v = start;
    while (v && v != stop) v = v->Next;
    if (!v) return -1;
  }
  const sPLineVertex *keepLast = Last(destination);
  // The stop vertex itself is left out: of A B C D, from B to D appends B and C. That holds for
  // the default stop as well, so with both ends null the last vertex is not appended.
  for (const sPLineVertex *v = start; v && v != stop; v = v->Next)
    if (!AppendCopy(destination, v->Point, v->Bulge)) {
      DropVerticesAfter(destination, keepLast);
      return -1;
    }
  return 1;
}

int32_t PrependsPLine(sPLine *destination, const sPLine *source) {
  if (!destination || !source || destination == source || !First(source)) return 1;
  // The rollback drops vertices from the head until it meets this one. For an empty destination it
  // is null and the loop empties the list.
  const sPLineVertex *oldFirst = First(destination);
  sPLineVertex *previous = nullptr;
  for (const sPLineVertex *v = First(source); v; v = v->Next) {
    // Each copy goes in behind the one before it, which keeps the source's order. Inserting every
    // copy at the front would turn it round.
    sPLineVertex *copy = NewsPLineInsertedVertex(destination, previous, __FILE__, __LINE__);
    if (!copy) {
      while (destination->Vertices.Head && destination->Vertices.Head != oldFirst) DropsPLineVertex(First(destination));
      return -1;
    }
    copy->Point = v->Point;
    copy->Bulge = v->Bulge;
    previous = copy;
  }
  return 1;
}

int32_t JoinsPLines(sPLine *destination, sPLine *source, int32_t reverse, int32_t dropSource) {
  if (!destination || !source || destination == source) return 1;
  // Remembered before appending, because a source without vertices is not dropped and so keeps its
  // own Closed flag.
  const bool hadVertices = First(source) != nullptr;
  int32_t result = AppendsPLine(destination, source, reverse ? 1 : 0);
  if (result != 1) return result;
  // The source is emptied only after the append has succeeded, so a failure loses no vertices on
  // either side.
  if (dropSource && hadVertices) DropsPLineVertexList(source);
  return 1;
}

int32_t ReversesPLine(sPLine *polyline) {
  if (!polyline || !First(polyline)) return 1;
  // Detaching the chain empties the vertex list but not the blocks, so the old vertices stay
  // readable through Prev while new ones are taken from the same pool.
  const LinkedList old = polyline->Vertices;
  polyline->Vertices = LinkedList{};
  const auto *oldFirst = static_cast<const sPLineVertex *>(old.Head);
  const auto *oldLast = static_cast<const sPLineVertex *>(old.Tail);
  // For a closed triangle A(a) B(b) C(c) the result is C(-b) B(-a) A(-c): each bulge moves to the
  // vertex where its segment now begins. On an open polyline the new last vertex gets 0.
  for (const sPLineVertex *v = oldLast; v; v = v->Prev) {
    double bulge = 0.0;
    if (v->Prev) bulge = -v->Prev->Bulge;
    else if (polyline->Closed) bulge = -oldLast->Bulge;  // the closing segment now starts here
    if (!AppendCopy(polyline, v->Point, bulge)) {
      // The old vertices have not been altered so far, so handing back the new ones and restoring
      // head and tail brings back the former polyline.
      ReturnChainToFreeList(polyline, First(polyline));
      polyline->Vertices = old;
      return -1;
    }
  }
  // From here on, pointers a caller held to the old vertices refer to free slots that the next
  // insertion reuses.
  ReturnChainToFreeList(polyline, const_cast<sPLineVertex *>(oldFirst));
  return 1;
}

// ---- Whole-polyline operations ---------------------------------------------------------------------

int32_t sPLineFromCircle(sPLine *polyline, const sPoint *centre, double radius, int32_t pointCount, bool closed) {
  if (!polyline || !centre) return 1;
  // Fewer than 16 points are raised to 16, which also keeps the division below clear of zero and
  // negative counts.
  const int32_t n = std::max(pointCount, int32_t(16));
  const double step = GEN_TWO_PI / n;
  const sPLineVertex *keepLast = Last(polyline);
  double angle = 0.0;
  // The open form gets one vertex more than the closed form, repeating the first: with n = 16
  // there are 17 vertices against 16.
  for (int32_t i = 0; i <= n; ++i) {
    if (i == n && closed) break;
    sPLineVertex *vertex = NewsPLineVertex(polyline, __FILE__, __LINE__);
    if (!vertex) {
      DropVerticesAfter(polyline, keepLast);
      return -1;
    }
    // The repeated vertex uses angle 0 and not the sum of 16 steps, whose rounding would leave a
    // gap. The ends then agree exactly, as IsClosed demands.
    VectorEnd(centre, radius, i == n ? 0.0 : angle, &vertex->Point);
    angle += step;
  }
  // The flag applies to the whole polyline, including vertices it held before the call.
  if (closed) polyline->Closed = 1;
  return 1;
}

int32_t TransformsPLine(const sMatrix *matrix, sPLine *polyline) {
  if (!polyline) return 1;
  // A bulge has no unit and depends only on the swept angle, so moves and turns leave it valid.
  // The extents of a surrounding entity are not updated here; TransformDwgEntity does that after
  // this call.
  for (sPLineVertex *v = First(polyline); v; v = v->Next) MatrixTransformPt(matrix, &v->Point);
  // A bulge is signed by the turn of its arc; a mirror reverses every turn, and the points alone do not.
  if (MatrixMirrorsPlan(matrix))
    for (sPLineVertex *v = First(polyline); v; v = v->Next) v->Bulge = -v->Bulge;
  return 1;
}

// Covers the closed flag and, for each vertex in order, x, y, z and bulge. Tags, user pointers and
// stations do not enter, so changing only those leaves the sum as it was. An empty polyline gives
// the sum of its flag alone, not the 0 of a null one.
uint32_t sPLineCRC(const sPLine *polyline) {
  if (!polyline) return 0;
  uint32_t state = 0xFFFFFFFFu;
  uint8_t flag[4];
  PutLittleEndian(flag, polyline->Closed, 4);
  uint32_t crc = UpdateCRC32(&state, flag, 4);
  for (const sPLineVertex *v = First(polyline); v; v = v->Next) {
    uint8_t bytes[32];
    const double values[4] = {v->Point.x, v->Point.y, v->Point.z, v->Bulge};
    for (int32_t i = 0; i < 4; ++i) {
      uint64_t bits;
      // The bit pattern is summed, not the value, so 0.0 and -0.0 give different sums although
      // they compare equal.
      std::memcpy(&bits, &values[i], sizeof bits);
      PutLittleEndian(bytes + 8 * i, bits, 8);
    }
    crc = UpdateCRC32(&state, bytes, 32);
  }
  return crc;
}

bool WritePolylineToFile(const sPLine *polyline, const char16_t *path, bool append, bool spaceSeparated,
                         bool pointsOnly) {
  // Tested before the file is opened, so an empty polyline neither creates a file nor wipes an
  // existing one.
  if (!polyline || !path || !First(polyline)) return false;
  std::FILE *file = std::fopen(Utf16ToUtf8(path).c_str(), append ? "a" : "w");
  if (!file) return false;
  bool written = true;
  for (const sPLineVertex *v = First(polyline); v && written; v = v->Next) {
    const sPoint &p = v->Point;
    std::u16string text;
    if (spaceSeparated)
      text = pointsOnly ? WFormatString(u"%20.12f %20.12f %20.12f\n", p.x, p.y, p.z)
                        : WFormatString(u"%20.12f %20.12f %20.12f %16.12f\n", p.x, p.y, p.z, v->Bulge);
    else
      text = pointsOnly ? WFormatString(u"%20.12f,%20.12f,%20.12f\n", p.x, p.y, p.z)
                        : WFormatString(u"%20.12f,%20.12f,%20.12f,%16.12f\n", p.x, p.y, p.z, v->Bulge);
    // Flushing after each line makes a write error show at the vertex it concerns and end the
    // loop. The lines written up to then stay in the file.
    written = std::fputs(Utf16ToUtf8(text).c_str(), file) >= 0 && std::fflush(file) == 0;
  }
  if (written && append) {
    // The number counts the closings written since the program started, across all files, and
    // moves on only when the line was written.
    written = std::fputs(Utf16ToUtf8(WFormatString(u"EndOfPolyline %d\n", gEndOfPolylineCount)).c_str(), file) >= 0;
    if (written) ++gEndOfPolylineCount;
  }
  // Closing may report a write error of its own, so its result counts too. It runs after a failed
  // write as well, which keeps the file from staying open.
  if (std::fclose(file) != 0) written = false;
  return written;
}

// ---- Bulge and arc maths ---------------------------------------------------------------------------

int32_t Calc3PointBulge(const sPoint *start, const sPoint *mid, const sPoint *end, int32_t doIt, double *bulge) {
  // Zeroed before the checks, so every early return leaves a straight segment. The return value is
  // 1 in those cases too and does not tell them apart.
  if (bulge) *bulge = 0.0;
  if (!doIt || !start || !mid || !end || !bulge) return 1;
  if (Distance2D(start, mid) == 0.0 || Distance2D(mid, end) == 0.0) return 1;
  // The centre lies where the perpendicular bisectors of the two chords meet, so each needs its
  // midpoint and a direction a quarter turn from its chord.
  sPoint m1{(start->x + mid->x) / 2.0, (start->y + mid->y) / 2.0, 0.0};
  sPoint m2{(mid->x + end->x) / 2.0, (mid->y + end->y) / 2.0, 0.0};
  sPoint centre;
  PtAndAngleIntersection(&m1, modAngle(Bearing(*start, *mid) - GEN_HALF_PI), &m2,
                         modAngle(Bearing(*mid, *end) - GEN_HALF_PI), &centre);
  // Tells on which side of the chord the middle point lies. Below pi it is on the left, so the arc
  // turns clockwise and the end angle must not exceed the start angle; otherwise it turns
  // anticlockwise.
  const double ang = ClockWiseAngleBetween(Bearing(*start, *end), Bearing(*start, *mid));
  double a0 = Bearing(centre, *start);
  double a1 = Bearing(centre, *end);
  if (ang < GEN_PI) {
    if (a1 > a0) a0 += GEN_TWO_PI;
  } else if (a0 > a1) {
    a1 += GEN_TWO_PI;
  }
  // A bulge is the tangent of a quarter of the swept angle. For (1, 0), (0, 1), (-1, 0) the centre
  // is the origin, a0 is 0 and a1 is pi, so q is pi/4 and the bulge 1.
  const double q = (a1 - a0) / 4.0;
  // Near a full turn the tangent grows without limit, so the bulge is left at 0.
  if (std::fabs(std::fabs(q) - GEN_HALF_PI) < 1e-9) return 1;  // a full turn (radians, no unit)
  *bulge = std::tan(q);
  return 1;
}

// Makes the segment to end leave the vertex along the direction in which the previous segment
// arrives. That direction depends on the previous vertex's bulge, so a chain has to be worked from
// front to back.
int32_t CalcVertexBulge(sPLineVertex *vertex, int32_t doIt, const sPoint *end) {
  if (!vertex) return 1;
  vertex->Bulge = 0.0;
  if (!doIt || !end || Distance2D(&vertex->Point, end) == 0.0) return 1;
  // Without a previous vertex the segment starts along the x axis.
  double arrival = 0.0;
  if (const sPLineVertex *previous = vertex->Prev) {
    if (previous->Bulge != 0.0) {
      sPoint centre;
      double r, a0, a1;
      int32_t anticlockwise = 0;
      CalcPLineBulgeArc(&previous->Point, &vertex->Point, previous->Bulge, &centre, &r, &a0, &a1, 0,
                        &anticlockwise);
      // The tangent at the end of an arc is a quarter turn from the radius there, to the side
      // given by the arc's sense.
      arrival = modAngle(a1 + (anticlockwise ? GEN_HALF_PI : -GEN_HALF_PI));
    } else {
      arrival = Bearing(previous->Point, vertex->Point);
    }
  }
  const double chord = Bearing(vertex->Point, *end);
  const double ang = ClockWiseAngleBetween(chord, arrival);
  sPoint mid{(vertex->Point.x + end->x) / 2.0, (vertex->Point.y + end->y) / 2.0, 0.0};
  sPoint centre;
  // The centre must lie on the normal to the arrival direction through the vertex and on the
  // perpendicular bisector of the chord. Arriving at (0, 0) along the x axis with the end at (1,
  // 1), the two lines meet at (0, 1).
  PtAndAngleIntersection(&vertex->Point, arrival + GEN_HALF_PI, &mid, modAngle(chord - GEN_HALF_PI), &centre);
  double a0 = Bearing(centre, vertex->Point);
  double a1 = Bearing(centre, *end);
  if (ang < GEN_PI) {
    if (a1 > a0) a0 += GEN_TWO_PI;
  } else if (a0 > a1) {
    a1 += GEN_TWO_PI;
  }
  // In that example a0 is -pi/2 and a1 is 0, so the swept angle is pi/2 and the bulge tan(pi/8),
  // about 0.414.
  vertex->Bulge = std::tan((a1 - a0) / 4.0);
  return 1;
}

int32_t Calc2PointCentreBulge(const sPoint *p0, const sPoint *p1, const sPoint *centre, int32_t sense,
                              double *bulge) {
  // Zeroed first, so a missing point or a sense of 0 yields a straight segment.
  if (bulge) *bulge = 0.0;
  if (!sense || !p0 || !p1 || !centre || !bulge) return 1;
  const double a0 = LineAngle(centre, p0);
  const double a1 = LineAngle(centre, p1);
  double theta = 0.0;
  if (a0 > a1) theta = a0 - a1 - GEN_TWO_PI;
  else if (a0 < a1) theta = a0 - a1 + GEN_TWO_PI;
  *bulge = std::tan(theta / 4.0);
  return 1;
}

int32_t CalcArcCentre(const sPLineVertex *vertex, const sPLineVertex *next, sPoint *centre, double *radius) {
  // A straight segment has no centre, so -1 comes back with the outputs untouched. The end vertex
  // is passed in, which lets a caller measure a closing segment by giving the first vertex.
  if (!vertex || !next || vertex->Bulge == 0.0) return -1;
  sPoint c;
  double r, a0, a1;
  CalcPLineBulgeArc(&vertex->Point, &next->Point, vertex->Bulge, &c, &r, &a0, &a1, 0, nullptr);
  if (centre) *centre = c;
  if (radius) *radius = r;
  return 1;
}

double GetBulgeAngleFromVertex(const sPLineVertex *vertex) {
  if (!vertex || vertex->Bulge == 0.0) return 0.0;
  // Half the swept angle, which is also the angle between the chord and the tangent at either end.
  // Added to the chord's bearing it gives the direction at the arc's end, subtracted the one at
  // its start. A half circle of bulge 1 from (0, 0) to (2, 0) starts at -pi/2 and ends at pi/2.
  return 2.0 * std::atan(vertex->Bulge);
}

// ---- Measures and nearest points -------------------------------------------------------------------

double sPLineVertexLength(const sPLine *polyline, const sPLineVertex *vertex) {
  if (!polyline || !vertex) return 0.0;
  const sPLineVertex *end = SegmentEnd(polyline, vertex);
  // The last vertex of an open polyline starts no segment. The walks along a polyline count on
  // this 0 and need no special case for it.
  if (!end) return 0.0;
  return SegmentLength(vertex->Point, end->Point, vertex->Bulge);
}

double sPLineLength(const sPLine *polyline, const sPLineVertex *from) {
  if (!polyline) return 0.0;
  double length = 0.0;
  // Whole segments are summed from the given vertex onwards; with the closed flag set, the closing
  // segment is included through the last vertex.
  for (const sPLineVertex *v = from ? from : First(polyline); v; v = v->Next)
    length += sPLineVertexLength(polyline, v);
  return length;
}

int32_t GetPointOnsPLineVertex(const sPLine *polyline, const sPLineVertex *vertex, double distance, int32_t extend,
                               sPoint *point, double *direction) {
  // Outputs are cleared on failure, so a caller that ignores the result reads zeros and not
  // uncleared memory.
  auto fail = [&]() {
    if (point) *point = sPoint{0.0, 0.0, 0.0};
    if (direction) *direction = 0.0;
    return -1;
  };
  if (!HasTwoVertices(polyline)) return fail();
  const sPLineVertex *v = vertex ? vertex : First(polyline);
  const sPLineVertex *e = SegmentEnd(polyline, v);
  sPoint p;
  double angle;
  if (!e) {
    // Beyond the open end, along the end tangent of the last segment.
    const sPLineVertex *previous = v->Prev;
    // Without extend, the last vertex of an open polyline is refused even at distance 0, since no
    // segment begins there.
    if (!extend || !previous) return fail();
    if (previous->Bulge == 0.0) {
      angle = Bearing(previous->Point, v->Point);
    } else {
      sPoint centre;
      double r, a0, a1;
      int32_t anticlockwise = 0;
      CalcPLineBulgeArc(&previous->Point, &v->Point, previous->Bulge, &centre, &r, &a0, &a1, 0, &anticlockwise);
      angle = a1 + (anticlockwise ? GEN_HALF_PI : -GEN_HALF_PI);
    }
    VectorEnd(&v->Point, distance, angle, &p);
  } else if (v->Bulge == 0.0) {
    // The distance is not held to the segment's length. A negative one lands before its start,
    // which GetPointAlongOnsPLine uses for positions off the front.
    angle = Bearing(v->Point, e->Point);
    VectorEnd(&v->Point, distance, angle, &p);
  } else {
    sPoint centre;
    double r, a0, a1;
    int32_t anticlockwise = 0;
    CalcPLineBulgeArc(&v->Point, &e->Point, v->Bulge, &centre, &r, &a0, &a1, 0, &anticlockwise);
    // Arc length over radius is the angle to turn: on a radius of 2, a distance of pi turns by
    // pi/2. The test for r keeps a degenerate arc from dividing by zero.
    const double turn = (distance == 0.0 || r == 0.0) ? 0.0 : distance / r;
    const double at = anticlockwise ? a0 + turn : a0 - turn;
    VectorEnd(&centre, r, at, &p);  // the centre's z: 0
    angle = at + (anticlockwise ? GEN_HALF_PI : -GEN_HALF_PI);
  }
  if (point) *point = p;
  if (direction) *direction = modAngle(angle);
  return 1;
}

int32_t GetMidPointOnsPLineVertex(const sPLine *polyline, const sPLineVertex *vertex, sPoint *point,
                                  double *direction) {
  if (!HasTwoVertices(polyline)) return -1;
  const sPLineVertex *v = vertex ? vertex : First(polyline);
  // For the last vertex of an open polyline the length is 0 and extending is off, so the call
  // fails and clears the outputs. The check above returns without touching them.
  return GetPointOnsPLineVertex(polyline, v, sPLineVertexLength(polyline, v) / 2.0, 0, point, direction);
}

int32_t GetPointAlongOnsPLine(sPLine *polyline, sPLineVertex *vertex, double startOffset, int32_t extend,
                              int32_t /*unused*/, double distance, sPLineVertex **vertexOut,
                              double *segmentDistanceOut, sPoint *point, double *direction) {
  if (!point || !HasTwoVertices(polyline)) return -1;
  sPLineVertex *v = vertex ? vertex : First(polyline);
  if (!v) return -1;
  // A closed polyline has no free end to run beyond. The walks below follow Next and Prev only and
  // do not wrap round from last to first or back.
  if (polyline->Closed) extend = 0;
  sPLineVertex *at = nullptr;
  double along = 0.0;
  if (distance < 0.0) {
    const double back = -distance;
    if (startOffset >= back) {
      at = v;
      along = startOffset - back;
    } else {
      // What remains to go back once the start of v is reached. With segments of length 10, an
      // offset of 3 on the second and a distance of -5, the rest is 2, and the position is 8 along
      // the first segment.
      double rest = back - startOffset;
      for (sPLineVertex *w = v->Prev; w && !at; w = w->Prev) {
        const double length = sPLineVertexLength(polyline, w);
        if (length >= rest) {
          at = w;
          along = length - rest;
        } else {
          rest -= length;
        }
      }
      if (!at) {
        // Off the start: on the extension of the first segment.
        if (vertexOut) *vertexOut = nullptr;
        // A null vertex with a negative distance tells the caller that the position lies before
        // the first vertex. GetSubDwgPLine can pass that pair on as a start.
        if (segmentDistanceOut) *segmentDistanceOut = -rest;
        return GetPointOnsPLineVertex(polyline, First(polyline), -rest, extend, point, direction);
      }
    }
  } else {
    const double length = sPLineVertexLength(polyline, v);
    // A position exactly at a segment's end stays with that segment and is not reported as
    // distance 0 on the next one.
    if (length - startOffset >= distance) {
      at = v;
      along = startOffset + distance;
    } else {
      // On a segment of 10 with an offset of 3, a distance of 12 uses up 7 and leaves 5 for the
      // segments that follow.
      double rest = distance - (length - startOffset);
      for (sPLineVertex *w = v->Next; w && !at; w = w->Next) {
        const double l = sPLineVertexLength(polyline, w);
        if (l >= rest) {
          at = w;
          along = rest;
        } else {
          rest -= l;
        }
      }
      if (!at) {
        if (vertexOut) *vertexOut = nullptr;
        if (segmentDistanceOut) *segmentDistanceOut = rest;
        return GetPointOnsPLineVertex(polyline, Last(polyline), rest, extend, point, direction);
      }
    }
  }
  if (vertexOut) *vertexOut = at;
  if (segmentDistanceOut) *segmentDistanceOut = along;
  return GetPointOnsPLineVertex(polyline, at, along, extend, point, direction);
}

int32_t GetSubDwgPLine(DwgEntityPLine *source, sPLineVertex *vertex, double startOffset, double toStart,
                       double length, sPLineVertex **endVertex, double *endSegmentDistance,
                       DwgEntityPLine *destination) {
  // Written as a negated comparison so that a length that is not a number is refused as well.
  if (!source || !destination || !First(&source->PLine) || !(length > 0.0)) return -1;
  sPLine *from = &source->PLine;
  sPLine *to = &destination->PLine;
  // The destination is emptied before the source is read, so the two must be different entities.
  // This also clears its closed flag: the piece is open even when cut from a closed polyline.
  DropsPLineVertexList(to);
  sPLineVertex *va = nullptr, *vb = nullptr;
  double sa = 0.0, sb = 0.0;
  sPoint a, b;
  int32_t result = GetPointAlongOnsPLine(from, vertex, startOffset, 0, 0, toStart, &va, &sa, &a, nullptr);
  // The second walk starts where the first ended. When the start lies before the first vertex, va
  // is null and sa negative, which this call reads as an offset from the first vertex: sa = -2 and
  // length 5 end 3 along the first segment.
  if (result == 1) result = GetPointAlongOnsPLine(from, va, sa, 0, 0, length, &vb, &sb, &b, nullptr);
  // Written before the result is tested, so the caller sees how far the walk came even when it
  // failed.
  if (endVertex) *endVertex = vb;
  if (endSegmentDistance) *endSegmentDistance = sb;
  if (result != 1) return result;

  auto pointAt = [&](const sPLineVertex *w, double d) {
    sPoint p{0.0, 0.0, 0.0};
    GetPointOnsPLineVertex(from, w, d, 0, &p, nullptr);
    return p;
  };
  // A failed allocation empties the destination, so no partial piece is left behind.
  auto append = [&](const sPoint &p, double bulge) {
    if (AppendCopy(to, p, bulge)) return true;
    DropsPLineVertexList(to);
    return false;
  };

  double bulge = 0.0;
  // A cut arc sweeps less than the whole one, so its bulge cannot be copied: half of a half circle
  // has 0.414 and not 1. It is worked out anew from the start, the middle of the part that is kept
  // and its end.
  if (va && va->Bulge != 0.0 && SegmentEnd(from, va)) {
    // Start and end lie on the same segment, so the arc runs between the two cut points and the
    // loop below is skipped.
    if (va == vb) {
      const sPoint mid = pointAt(va, (sa + sb) / 2.0);
      Calc3PointBulge(&a, &mid, &b, 1, &bulge);
    } else if (va->Next) {
      const sPoint mid = pointAt(va, (sa + sPLineVertexLength(from, va)) / 2.0);
      Calc3PointBulge(&a, &mid, &va->Next->Point, 1, &bulge);
    }
  }
  if (!append(a, bulge)) return -1;

  if (va != vb) {
    // Appends the vertices after the start up to and including the one whose segment holds the end
    // point. With straight segments of 10 from A through B to C, a start at 3 and a length of 12
    // give the points at 3, B at 10 and 15.
    for (sPLineVertex *w = va ? va->Next : First(from); w; w = w->Next) {
      bulge = 0.0;
      if (w->Bulge != 0.0 && SegmentEnd(from, w)) {
        // The segment holding the end is cut at sb, so its middle point is at half of that and not
        // at half the segment.
        if (w == vb) {
          const sPoint mid = pointAt(w, sb / 2.0);
          Calc3PointBulge(&w->Point, &mid, &b, 1, &bulge);
        } else if (w->Next) {
          sPoint mid{0.0, 0.0, 0.0};
          GetMidPointOnsPLineVertex(from, w, &mid, nullptr);
          Calc3PointBulge(&w->Point, &mid, &w->Next->Point, 1, &bulge);
        }
      }
      if (!append(w->Point, bulge)) return -1;
      if (w == vb) break;
    }
  }
  // The end point starts no segment and has no bulge. Only the vertices are filled in here; the
  // destination entity's other fields stay as they were.
  if (!append(b, 0.0)) return -1;
  return 1;
}

namespace {

// The running best of a nearest-point search.
struct NearestCandidate {
  // Must be set before the first offer, since every distance is measured from it. The pointer is
  // kept, not the point, so the caller's point has to outlive the search.
  const sPoint *query;
  // Until this is set the first offer is accepted at any distance, which saves a starting value
  // for distanceSquared.
  bool found = false;
  double distanceSquared = 0.0;
  sPoint point{0.0, 0.0, 0.0};
  const sPLineVertex *vertex = nullptr;
  // Plan length from the start of the search to the best point, arcs measured along the curve.
  double along = 0.0;
  double direction = 0.0;

  // Stores without comparing. MinDistanceTosPLineBetweenVertex calls it directly to begin with its
  // start vertex.
  void Take(const sPoint &p, double d2, const sPLineVertex *v, double a, double dir) {
    found = true;
    distanceSquared = d2;
    point = p;
    vertex = v;
    along = a;
    direction = dir;
  }
  // A vertex wins ties, so that of equally near vertices the later one is kept.
  void OfferVertex(const sPLineVertex *v, double a, double dir) {
    const double d2 = Distance2DSQRD(query, &v->Point);
    if (!found || d2 <= distanceSquared) Take(v->Point, d2, v, a, dir);
  }
  // A point on a segment must be strictly nearer.
  void OfferFoot(const sPoint &p, const sPLineVertex *v, double a, double dir) {
    const double d2 = Distance2DSQRD(query, &p);
    if (!found || d2 < distanceSquared) Take(p, d2, v, a, dir);
  }
  void Write(sPoint *nearest, double *distance, sPLineVertex **vertexOut, double *alongOut,
             double *directionOut) const {
    if (nearest) *nearest = point;
    // Candidates are compared by squared distance, and the root is taken once for the winner.
    if (distance) *distance = std::sqrt(distanceSquared);
    if (vertexOut) *vertexOut = const_cast<sPLineVertex *>(vertex);
    if (alongOut) *alongOut = along;
    if (directionOut) *directionOut = direction;
  }
};

// The plan foot of q on the line s-e and whether it lies on the segment (ends included, with the
// 1e-11 slack of the segment intersection test). False for a segment of no plan length.
bool FootOnSegment(const sPoint &s, const sPoint &e, const sPoint &q, sPoint *foot) {
  const double dx = e.x - s.x, dy = e.y - s.y;
  const double l2 = dx * dx + dy * dy;
  if (l2 == 0.0) return false;
  // The share of the segment at which the foot lies. For (0, 0) to (10, 0) and the point (3, 4), t
  // is 30 / 100 = 0.3 and the foot (3, 0). The foot is written even when it falls outside the
  // segment.
  const double t = ((q.x - s.x) * dx + (q.y - s.y) * dy) / l2;
  // Weighted so that t = 0 and t = 1 give the end points exactly.
  *foot = sPoint{(1.0 - t) * s.x + t * e.x, (1.0 - t) * s.y + t * e.y, 0.0};
  // Judged by the parameter, not by the foot's coordinates: far from the origin the rounding of a foot on
  // a segment parallel to an axis leaves its constant coordinate off by more than any absolute slack.
  const double slack = 1e-11;
  return t >= -slack && t <= 1.0 + slack;
}

}  // namespace

// Each segment offers the foot of the point if it falls on the segment, else its start vertex. Its
// end needs no offer of its own, because the next segment offers that vertex or a foot at least as
// near.
int32_t MinDistanceTosPLine(const sPLine *polyline, const sPoint *point, sPoint *nearest, double *distance,
                            sPLineVertex **vertex, double *along, double *direction) {
  // A point that is not a number has no nearest point: answering with some vertex would pass for a result.
  if (!polyline || !point || !First(polyline) || !std::isfinite(point->x) || !std::isfinite(point->y)) return -1;
  NearestCandidate best;
  best.query = point;
  double runningAlong = 0.0;
  for (const sPLineVertex *v = First(polyline); v; v = v->Next) {
    const sPLineVertex *e = SegmentEnd(polyline, v);
    const sPLineVertex *previous = v->Prev;
    if (!e) {
      // The last vertex of an open polyline takes the direction in which the previous segment
      // arrives, corrected by that segment's bulge. A single vertex has no direction and gives 0.
      const double dir =
          previous ? Bearing(previous->Point, v->Point) + GetBulgeAngleFromVertex(previous) : 0.0;
      best.OfferVertex(v, runningAlong, dir);
    } else if (v->Bulge == 0.0) {
      sPoint foot;
      if (FootOnSegment(v->Point, e->Point, *point, &foot))
        best.OfferFoot(foot, v, runningAlong + Distance2D(&v->Point, &foot), Bearing(v->Point, e->Point));
      else
        best.OfferVertex(v, runningAlong,
                         previous ? Bearing(previous->Point, v->Point) : Bearing(v->Point, e->Point));
    } else {
      sPoint centre;
      double r, a0, a1;
      int32_t anticlockwise = 0;
      CalcPLineBulgeArc(&v->Point, &e->Point, v->Bulge, &centre, &r, &a0, &a1, 0, &anticlockwise);
      // The nearest point of a circle lies on the ray from its centre through the query point, so
      // the arc contains it exactly when that bearing falls between the arc's ends. The range is
      // read anticlockwise, hence the swapped limits for a clockwise arc.
      const double phi = Bearing(centre, *point);
      const bool inside = anticlockwise ? ClockWiseAngleInside(a0, a1, phi) : ClockWiseAngleInside(a1, a0, phi);
      if (inside) {
        const sPoint foot{centre.x + r * std::cos(phi), centre.y + r * std::sin(phi), 0.0};
        // Measured from the arc's start in its own sense. With r = 5, a0 = 0 and an anticlockwise
        // arc, phi = pi/2 adds 5 * pi/2, about 7.85, to the length before this segment.
        const double sweep = anticlockwise ? ClockWiseAngleBetween(a0, phi) : ClockWiseAngleBetween(phi, a0);
        best.OfferFoot(foot, v, runningAlong + r * sweep, phi + (anticlockwise ? GEN_HALF_PI : -GEN_HALF_PI));
      } else {
        const double dir = previous ? Bearing(previous->Point, v->Point) + GetBulgeAngleFromVertex(previous)
                                    : Bearing(v->Point, e->Point) - GetBulgeAngleFromVertex(v);
        best.OfferVertex(v, runningAlong, dir);
      }
    }
    // Added only after the offers, which need the length up to the segment's start.
    runningAlong += sPLineVertexLength(polyline, v);
  }
  best.Write(nearest, distance, vertex, along, direction);
  return 1;
}

// Searches from start to end along Next without a polyline, so a closing segment is not looked at.
// A null end, or one that does not follow start, lets the walk run to the last vertex.
int32_t MinDistanceTosPLineBetweenVertex(sPLineVertex *start, sPLineVertex *end, const sPoint *point,
                                         sPoint *nearest, double *distance, sPLineVertex **vertex, double *along,
                                         double *direction) {
  if (!start || !point || !std::isfinite(point->x) || !std::isfinite(point->y)) return -1;
  NearestCandidate best;
  best.query = point;
  // The start vertex is the first candidate, so there is an answer even when start equals end and
  // no segment is walked. Its direction is 0 then.
  best.Take(start->Point, Distance2DSQRD(point, &start->Point), start, 0.0, 0.0);
  double runningAlong = 0.0;
  for (sPLineVertex *v = start; v && v != end && v->Next; v = v->Next) {
    sPLineVertex *e = v->Next;
    const sPLineVertex *previous = v->Prev;
    const double chord = Distance2D(&v->Point, &e->Point);
    const double bearing = Bearing(v->Point, e->Point);
    // Flatter arcs are treated as their chord. The height of an arc is half the chord times the
    // bulge, so at 1e-4 a chord of 100 is off by 0.005.
    const bool arc = std::fabs(v->Bulge) > 1e-4;  // a bulge, without a unit
    double segmentLength = chord;
    if (arc) {
      segmentLength = BulgeArcLength(&v->Point, &e->Point, v->Bulge);
      sPoint centre;
      double r = 0.0;
      bool footTaken = false;
      // A segment whose ends coincide in plan has no usable centre and falls through to the offers
      // of its two ends.
      if (chord > 0.0 && CalcArcCentre(v, e, &centre, &r) == 1) {
        const sPoint chordEnd{centre.x + e->Point.x - v->Point.x, centre.y + e->Point.y - v->Point.y, 0.0};
        // The line from the centre through the point must separate the arc's ends. The next test
        // asks that the point lies on the ends' side of the parallel to the chord through the
        // centre. For an arc of less than half a turn, both together mean that the ray meets the
        // arc.
        const bool between = SideOfLine(&centre, point, &v->Point) * SideOfLine(&centre, point, &e->Point) < 0;
        const bool arcSide = SideOfLine(&centre, &chordEnd, point) == SideOfLine(&centre, &chordEnd, &v->Point);
        if (between && arcSide) {
          const double phi = Bearing(centre, *point);
          const sPoint foot{centre.x + r * std::cos(phi), centre.y + r * std::sin(phi), 0.0};
          const double fromV = Bearing(centre, v->Point);
          const double sweep = v->Bulge > 0.0 ? ClockWiseAngleBetween(fromV, phi) : ClockWiseAngleBetween(phi, fromV);
          // The vertex reported is the nearer end of the segment, whereas MinDistanceTosPLine
          // reports the segment's start. The length along is still measured from the start.
          best.OfferFoot(foot, NearersPLineVertex(point, v, e), runningAlong + r * sweep,
                         phi + (v->Bulge > 0.0 ? GEN_HALF_PI : -GEN_HALF_PI));
          footTaken = true;
        }
      }
      if (!footTaken) {
        const double dir = previous ? Bearing(previous->Point, v->Point) + GetBulgeAngleFromVertex(previous)
                                    : bearing - GetBulgeAngleFromVertex(v);
        best.OfferVertex(v, runningAlong, dir);
        // Both ends are offered because the walk stops at the end vertex, whose own segment is not
        // visited to offer it. Of two equally near ends the later offer wins.
        best.OfferVertex(e, runningAlong + segmentLength, bearing + GetBulgeAngleFromVertex(v));
      }
    } else {
      sPoint foot;
      if (FootOnSegment(v->Point, e->Point, *point, &foot)) {
        best.OfferFoot(foot, NearersPLineVertex(point, v, e), runningAlong + Distance2D(&v->Point, &foot), bearing);
      } else {
        best.OfferVertex(v, runningAlong, previous ? Bearing(previous->Point, v->Point) : bearing);
        best.OfferVertex(e, runningAlong + chord, bearing);
      }
    }
    runningAlong += segmentLength;
  }
  best.Write(nearest, distance, vertex, along, direction);
  return 1;
}

// Without a point there is no answer. With one vertex missing the other is returned, which may be
// null too, and equal distances choose the first.
sPLineVertex *NearersPLineVertex(const sPoint *point, sPLineVertex *a, sPLineVertex *b) {
  if (!point) return nullptr;
  if (!a) return b;
  if (!b) return a;
  return Distance2DSQRD(point, &a->Point) <= Distance2DSQRD(point, &b->Point) ? a : b;
}

// A failed search and a point too far away both give -1. The length along is written whenever the
// search succeeds, even if the point is beyond the tolerance; a distance equal to the tolerance
// counts as on.
int32_t PointIsOnsPLine(const sPLine *polyline, const sPoint *point, double tolerance, double *along) {
  double distance = 0.0;
  if (MinDistanceTosPLine(polyline, point, nullptr, &distance, nullptr, along, nullptr) == 1 &&
      distance <= tolerance)
    return 1;
  return -1;
}

// ---- Shape operations ------------------------------------------------------------------------------

double sPLineVertexBisectorAngle(const sPLineVertex *previous, const sPLineVertex *vertex,
                                 const sPLineVertex *next, double *halfDeflection) {
  if (!vertex) return 0.0;
  double mean = 0.0;
  double half = 0.0;
  // Arriving at bearing 0 and leaving at pi/2 gives a mean of pi/4, a half deflection of -pi/4 up
  // to a whole turn, and pi/2 more, 3pi/4, as the result. Only the chords enter, not the bulges.
  // At an open end the single segment's bearing is the mean and the half deflection is 0.
  if (previous && next) {
    const double a1 = Bearing(previous->Point, vertex->Point);
    const double a2 = Bearing(vertex->Point, next->Point);
    mean = MidAngle(a1, a2);
    half = modAngle(a1 - mean);
  } else if (next) {
    mean = Bearing(vertex->Point, next->Point);
  } else if (previous) {
    mean = Bearing(previous->Point, vertex->Point);
  }
  if (halfDeflection) *halfDeflection = half;
  return modAngle(mean + GEN_HALF_PI);
}

namespace {

// The shared frame of the operations that rebuild a polyline from a source that may be the destination
// itself: the destination's old chain is detached (in place) or dropped (otherwise) before rebuilding,
// and on success the detached chain goes to the free list; on a failed allocation the detached chain is
// put back (in place) or the destination emptied.
class Rebuild {
 public:
  Rebuild(sPLine *destination, const sPLine *source) : destination_(destination), inPlace_(destination == source) {
    // The constructor empties the destination's vertex list in either case, so an operation must
    // read first, last and the closed flag of its source beforehand and set the destination's flag
    // afterwards.
    if (!inPlace_) DropsPLineVertexList(destination_);
    // In place, the old vertices stay linked to each other and inside the pool's blocks, so the
    // rebuild can walk them while appending. Otherwise the list has just been dropped and this is
    // empty.
    old_ = destination_->Vertices;
    destination_->Vertices = LinkedList{};
  }
  // Each successful path must end here: only this call gives the detached vertices back to the
  // pool for reuse.
  int32_t Finish() {
    if (inPlace_) ReturnChainToFreeList(destination_, static_cast<sPLineVertex *>(old_.Head));
    return 1;
  }
  int32_t Fail() {
    if (inPlace_) {
      // The new vertices go back first, and then the old head and tail return; the old vertices
      // were only read in the meantime.
      ReturnChainToFreeList(destination_, First(destination_));
      destination_->Vertices = old_;
    } else {
      DropsPLineVertexList(destination_);
    }
    return -1;
  }

 private:
  sPLine *destination_;
  bool inPlace_;
  LinkedList old_{};
};

}  // namespace

int32_t OffsetsPLine(sPLine *destination, const sPLine *source, double offset) {
  if (!destination || !source) return 1;
  const sPLineVertex *first = First(source);
  const sPLineVertex *last = Last(source);
  const uint8_t closed = source->Closed;
  Rebuild rebuild(destination, source);
  destination->Closed = closed;
  // With fewer than two vertices there is no direction to shift along, so the points are copied
  // unchanged, as for an offset of 0.
  const bool shift = offset != 0.0 && first && first != last;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    sPoint p = v->Point;
    if (shift) {
      // On a closed polyline the neighbours wrap round, so the first and last corners are mitred
      // like the others. On an open one the end vertices move square to their single segment.
      const sPLineVertex *previous = v->Prev ? v->Prev : (closed ? last : nullptr);
      const sPLineVertex *next = v->Next ? v->Next : (closed ? first : nullptr);
      double half = 0.0;
      const double normal = sPLineVertexBisectorAngle(previous, v, next, &half);
      const double c = std::cos(half);
      // Where the polyline turns back on itself the mitre has no finite length: the vertex then moves
      // by the plain offset along its mitre normal instead of flying off.
      VectorEnd(&v->Point, std::fabs(c) < 1e-9 ? offset : offset / c, normal, &p);  // c: a cosine
    }
    if (!AppendCopy(destination, p, v->Bulge)) return rebuild.Fail();
  }
  return rebuild.Finish();
}

int32_t sPLineRemoveBulges(const sPLine *source, sPLine *destination, double maxArcLength) {
  // A limit that is zero, negative or not a number changes nothing, and neither does an empty
  // source: the destination keeps its content and the result is 1.
  if (!source || !destination || !First(source) || !(maxArcLength > 0.0)) return 1;
  const sPLineVertex *first = First(source);
  const uint8_t closed = source->Closed;
  Rebuild rebuild(destination, source);
  destination->Closed = closed;
  for (const sPLineVertex *v = first; v; v = v->Next) {
    // Straight segments keep their vertex with its tags, though not its user pointer. The last
    // vertex is copied the same way, so the bulge of a closing segment is kept and not divided.
    if (v->Bulge == 0.0 || !v->Next) {
      if (!destination->Add(&v->Point, v->Bulge, v->Tag1, v->Tag2, nullptr)) return rebuild.Fail();
      continue;
    }
    sPoint centre;
    double radius = 0.0;
    if (!CircleFromsPLineSegmentEndPointsAndBulge(&v->Point, &v->Next->Point, v->Bulge, &centre, &radius))
      continue;  // an arc of no length contributes no vertex
    const double r = std::fabs(radius);
    const double theta = 4.0 * std::atan(std::fabs(v->Bulge));
    // The arc length divided by the limit and rounded up, so no piece is longer than the limit. A
    // quarter circle of radius 10 is about 15.7 long; with a limit of 5 it becomes 4 pieces of
    // pi/8 each.
    const double count = std::ceil(theta * r / maxArcLength);
    const double dx = v->Point.x - centre.x, dy = v->Point.y - centre.y;
    const double d = std::sqrt(dx * dx + dy * dy);
    // The arc cosine gives only angles from 0 to pi, so the sign comes from dy below. The clamp
    // catches a quotient that rounding has pushed just beyond 1, for which the arc cosine is
    // undefined.
    double start = d > 0.0 ? std::acos(std::clamp(dx / d, -1.0, 1.0)) : 0.0;
    if (dy < 0.0) start = -start;
    const double step = (v->Bulge < 0.0 ? -theta : theta) / count;
    // The points begin at the arc's start and stop one step short of its end, which the next
    // vertex supplies. They take the start vertex's height and have no tags.
    for (int64_t k = 0; double(k) < count; ++k) {
      // Each angle is worked out from k and not by adding up steps, so rounding does not build up
      // along a finely divided arc.
      const double a = start + double(k) * step;
      if (!destination->Add(centre.x + r * std::cos(a), centre.y + r * std::sin(a), v->Point.z, 0.0, 0, 0, nullptr))
        return rebuild.Fail();
    }
  }
  return rebuild.Finish();
}
