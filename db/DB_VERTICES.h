/*
** Vertex blocks (struct id 116): the points of line shapes. Every block lies in its library's vertex
** list and names its shape by ShapeID; a shape's chain (Shape::FirstVertex, blocks in ascending Number)
** and point total (Shape::VertexCount) are caches of that list.
**
** Points are micrometres. A block's points follow its record (VertexBlockPoints); a block never reads
** past its allocation: a LastIndex outside 0..capacity - 1 counts as an empty block.
*/
#pragma once
#include "db/DB_RECORDS.h"

#include <cstdint>

// Points the block's allocation holds (at most 32768).
int32_t VertexBlockCapacity(const Vertex *block);
// LastIndex + 1, or 0 when LastIndex does not fit the block's capacity.
int32_t VertexBlockPointCount(const Vertex *block);

// An empty one-point block (ShapeID, Number and LastIndex 0), owner the library, appended to its
// vertex list. Null without a library or memory.
Vertex *CreateVertexBlock(LibraryFileDetails *library);
// The first block of library with block's ShapeID and Number, or null.
Vertex *FindVertexStruct(LibraryFileDetails *library, const Vertex *block);
// A whole copy of block with its points: owner library, ShapeID newShapeID, chain link cleared,
// appended to library's vertex list. Null without a block, library or memory.
Vertex *CloneVertexBlock(const Vertex *block, LibraryFileDetails *library, int32_t newShapeID);
// Inserts block into shape's chain by ascending Number (after blocks of an equal Number) and adds its
// points to the shape's total.
void HangVertexBlock(Shape *shape, Vertex *block);
// Replaces the points of shape newShapeID in library by copies of the blocks of vertices whose ShapeID
// is oldShapeID: the library's blocks of newShapeID are unlinked and freed first. The cached chain of
// the shape row with id newShapeID is rebuilt from the copies. Returns 1.
int32_t GetUpdatedVertices(LibraryFileDetails *library, int32_t newShapeID, const LinkedList *vertices,
                           int32_t oldShapeID);
// True when the points of shape x (of library a) and shape y (of library b, or a when b is null) are
// the same. With both chains cached: equal totals and equal points along both chains. Otherwise from
// the vertex lists: equal point counts, and for every block of x a block of y of the same Number and
// LastIndex with equal points.
bool VerticesMatch(LibraryFileDetails *a, const Shape *x, LibraryFileDetails *b, const Shape *y);
