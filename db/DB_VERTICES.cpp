/*
** Vertex blocks (see DB_VERTICES.h): capacity guards, creation, copies, write-back and comparison of
** the points of line shapes.
**
** Replacing a shape's blocks frees blocks that the shape's cached chain points at; the chain of that
** shape is therefore rebuilt from the new blocks at once, so no cache is ever left pointing at freed
** blocks.
*/
#include "db/DB_VERTICES.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <cstring>

namespace {

int32_t AbsoluteSize(int32_t size) { return size < 0 ? -size : size; }

bool SamePoint(const VertexPoint &a, const VertexPoint &b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

// Points of every block of library's vertex list that belongs to shapeID.
int32_t CountShapePoints(LibraryFileDetails *library, int32_t shapeID) {
  int32_t total = 0;
  for (Vertex *v = static_cast<Vertex *>(library->Vertices.Head); v; v = NextRecord(v))
    if (v->ShapeID == shapeID) total += VertexBlockPointCount(v);
  return total;
}

Vertex *FindBlock(LibraryFileDetails *library, int32_t shapeID, int32_t number) {
  for (Vertex *v = static_cast<Vertex *>(library->Vertices.Head); v; v = NextRecord(v))
    if (v->ShapeID == shapeID && v->Number == number) return v;
  return nullptr;
}

// Walks the points of a cached chain, block by block.
struct ChainCursor {
  const Vertex *block;
  int32_t index;
  // The next point, or null at the end of the chain.
  const VertexPoint *Next() {
    while (block && index >= VertexBlockPointCount(block)) {
      block = block->NextVertex;
      index = 0;
    }
    return block ? &VertexBlockPoints(block)[index++] : nullptr;
  }
};

bool CachedChainsMatch(const Shape *x, const Shape *y) {
  if (x->VertexCount != y->VertexCount) return false;
  ChainCursor cx{x->FirstVertex, 0};
  ChainCursor cy{y->FirstVertex, 0};
  for (;;) {
    const VertexPoint *p = cx.Next();
    const VertexPoint *q = cy.Next();
    if (!p || !q) return !p && !q;
    if (!SamePoint(*p, *q)) return false;
  }
}

bool ListedBlocksMatch(LibraryFileDetails *a, const Shape *x, LibraryFileDetails *b, const Shape *y) {
  int32_t idX = x->General.ID;
  int32_t idY = y->General.ID;
  if (CountShapePoints(a, idX) != CountShapePoints(b, idY)) return false;
  for (Vertex *v = static_cast<Vertex *>(a->Vertices.Head); v; v = NextRecord(v)) {
    if (v->ShapeID != idX) continue;
    const Vertex *w = FindBlock(b, idY, v->Number);
    if (!w || w->LastIndex != v->LastIndex) return false;
    int32_t n = VertexBlockPointCount(v);
    if (VertexBlockPointCount(w) != n) return false;
    const VertexPoint *p = VertexBlockPoints(v);
    const VertexPoint *q = VertexBlockPoints(w);
    for (int32_t i = 0; i < n; ++i)
      if (!SamePoint(p[i], q[i])) return false;
  }
  return true;
}

}  // namespace

int32_t VertexBlockCapacity(const Vertex *block) {
  if (!block) return 0;
  int32_t bytes = AbsoluteSize(block->Header.AllocatedSize) - int32_t(sizeof(Vertex));
  if (bytes <= 0) return 0;
  int32_t capacity = bytes / int32_t(sizeof(VertexPoint));
  return capacity > kMaxVertexBlockPoints ? kMaxVertexBlockPoints : capacity;
}

int32_t VertexBlockPointCount(const Vertex *block) {
  if (!block || block->LastIndex < 0 || block->LastIndex >= VertexBlockCapacity(block)) return 0;
  return block->LastIndex + 1;
}

Vertex *CreateVertexBlock(LibraryFileDetails *library) {
  if (!library) return nullptr;
  Vertex *block = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, VertexBlockSize(1)));
  if (!block) return nullptr;
  block->Header.Owner = library;
  AddToLList(block, &library->Vertices);
  return block;
}

Vertex *FindVertexStruct(LibraryFileDetails *library, const Vertex *block) {
  if (!library || !block) return nullptr;
  return FindBlock(library, block->ShapeID, block->Number);
}

Vertex *CloneVertexBlock(const Vertex *block, LibraryFileDetails *library, int32_t newShapeID) {
  if (!block || !library) return nullptr;
  Vertex *copy = static_cast<Vertex *>(ALLOCATE_RECORD(STRUCTID_Vertex, AbsoluteSize(block->Header.AllocatedSize)));
  if (!copy) return nullptr;
  CopyListStruct(copy, block);
  copy->Header.Owner = library;
  copy->ShapeID = newShapeID;
  copy->NextVertex = nullptr;
  AddToLList(copy, &library->Vertices);
  return copy;
}

void HangVertexBlock(Shape *shape, Vertex *block) {
  Vertex **link = &shape->FirstVertex;
  while (*link && (*link)->Number <= block->Number) link = &(*link)->NextVertex;
  block->NextVertex = *link;
  *link = block;
  shape->VertexCount += VertexBlockPointCount(block);
}

int32_t GetUpdatedVertices(LibraryFileDetails *library, int32_t newShapeID, const LinkedList *vertices,
                           int32_t oldShapeID) {
  if (!library) return 1;
  for (Vertex *v = static_cast<Vertex *>(library->Vertices.Head); v;) {
    Vertex *next = NextRecord(v);
    if (v->ShapeID == newShapeID) {
      RemoveFromList(v);
      RELEASE_RECORD(v);
    }
    v = next;
  }
  // Sound behaviour: the shape's cached chain pointed at the blocks just freed; it is rebuilt below.
  for (Shape *s = static_cast<Shape *>(library->Shapes.Head); s; s = NextRecord(s)) {
    if (s->General.ID != newShapeID) continue;
    s->FirstVertex = nullptr;
    s->VertexCount = 0;
  }
  if (!vertices) return 1;
  Shape *shape = static_cast<Shape *>(library->Shapes.Head);
  while (shape && shape->General.ID != newShapeID) shape = NextRecord(shape);
  // When vertices is the library's own list the copies join it; they carry newShapeID, so the walk
  // passes over them (and with equal ids the old blocks are gone already).
  for (Vertex *v = static_cast<Vertex *>(vertices->Head); v; v = NextRecord(v)) {
    if (v->ShapeID != oldShapeID) continue;
    Vertex *copy = CloneVertexBlock(v, library, newShapeID);
    if (!copy) break;
    if (shape) HangVertexBlock(shape, copy);
  }
  return 1;
}

bool VerticesMatch(LibraryFileDetails *a, const Shape *x, LibraryFileDetails *b, const Shape *y) {
  if (!x || !y) return false;
  if (x->FirstVertex && y->FirstVertex) return CachedChainsMatch(x, y);
  if (!b) b = a;
  if (!a) return false;
  return ListedBlocksMatch(a, x, b, y);
}
