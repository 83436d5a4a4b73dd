/*
** The object map: the tree of ObjectMapEntry nodes that puts a library's flat row tables together
** (vehicle groups, vehicles, units and the axle groups, couplings, shapes and linkages below them).
**
** A node names its parent by id (ParentOMID, 0 for the root, which is the library itself) and the row
** it stands for by id and struct id. Everything else the map keeps is derived and tied to the library's
** change counter: the child, sibling, parent and vehicle links are current while the map stamp equals
** CurrentIDCounter, and the two sorted indexes (by id, by previous id) while their own stamps do. Any
** new or restamped row advances the counter; ValidateObjectMap rebuilds the links, the indexes rebuild
** themselves on the next search. While the links are stale the child walks read the node table
** instead, so they find the same children either way (only the order of equal candidates differs).
**
** The map works on the row head alone (ComponentHeader at the same offset in every row), so it needs
** nothing of a row kind but its table; it reads beyond the head only the vertex caches of shapes and
** the Position of couplings and axle groups.
**
** A damaged tree cannot hang the engine: every walk up the parent links stops after as many steps as
** the library has nodes, every walk down a subtree stops at kObjectTreeDepthLimit levels, and
** validation takes nodes whose parent links run into a loop out of the tree.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "general/GEN_POINTS.h"

#include <cstdint>

// Levels of a subtree that a walk down the tree enters at most (the top node is level 1).
constexpr int32_t kObjectTreeDepthLimit = 64;
// Lookups of CalcOffsetFromDatum along a FromOMID chain; taking the last one fails.
constexpr int32_t kDatumChainLookups = 20;

// The place steps after order among siblings. Orders are read from files, so the largest one may be
// stored already: the place stays there rather than wrap.
inline int32_t OrderAfter(int32_t order, int32_t steps = 1) {
  const int64_t place = int64_t(order) + steps;
  return place > INT32_MAX ? INT32_MAX : int32_t(place);
}

// Positions of AddObjectToObjectMap.
enum ObjectMapPosition : int32_t {
  OBJECT_MAP_LAST_CHILD = 0,       // appended after the parent's children
  OBJECT_MAP_FIRST_CHILD = -1,     // first child of the parent
  OBJECT_MAP_BEFORE_NODE = -2,     // sibling of a node (not the root), in its place
  OBJECT_MAP_AFTER_NODE = -3,      // sibling of a node, just after it
};

// Re-ties every node to its row (rows' use counters recounted; a node without a row is marked
// deleted), removes duplicate taxonomy rows and, when the map stamp is stale, rebuilds the links and
// the shapes' vertex chains. Nodes whose parent links run into a loop (with the nodes below them) are
// marked deleted and kept out of the links; a node whose parent is missing stays out of them.
// 1, or -1 when a node maps a struct id outside 101 to 109, a loop was found or there is no library.
int32_t ValidateObjectMap(LibraryFileDetails *library);
// Clears the links, both index stamps and the map stamp, then validates. The validation's status.
int32_t ForceObjectMapRebuild(LibraryFileDetails *library);
// 1 at once for a null library or a current map; else as ForceObjectMapRebuild.
int32_t OptionalObjectMapRebuild(LibraryFileDetails *library);
// Clears the root and vehicle chain heads, the map stamp and both index stamps. Returns 1.
int32_t RemoveObjectMapCaches(LibraryFileDetails *library);

// The node with this id that is not deleted, or null.
ObjectMapEntry *FindObjectMapStruct(LibraryFileDetails *library, int32_t id);
// The node that is not deleted and was copied from the node previousID (0 never matches), or null.
ObjectMapEntry *FindPreviousIDObjectMapStruct(LibraryFileDetails *library, int32_t previousID);

// A new node for row (any library row of struct id 101 to 109) under parent: the library record (or
// any record of struct id 100) for the root, else a node. position is an ObjectMapPosition; -2 and -3
// need a node. Later siblings move one place down. The node gets the next id of the change counter,
// use counter 1, status 65535, Direction -2 and features -102. Null when the library, parent or row is
// missing, the library's AccessLevel is not 3, or the parent or position is not one of the above.
ObjectMapEntry *AddObjectToObjectMap(LibraryFileDetails *library, void *parent, int32_t position, void *row);
// AddObjectToObjectMap at OBJECT_MAP_LAST_CHILD of the root, for a reader that appends many top-level
// rows in turn and adds no other top-level node between them: *order (0 before the first) carries the
// place of the last one appended, so the node table is walked for the first only and a long list is
// read in linear time. Returns the node, or null.
ObjectMapEntry *AppendObjectToObjectMapRoot(LibraryFileDetails *library, void *row, int32_t *order);
// Merges source (a node of another library) into library: the node of the same id is rewritten, or a
// new one is made under the node source->ParentOMID names. row (null allowed) becomes the mapped row;
// without one the node is marked deleted. *id (optional) receives the node's id, or 0. The node, or
// null when there is none and none could be made.
ObjectMapEntry *GetUpdatedObjectMapEntry(LibraryFileDetails *library, const ObjectMapEntry *source, void *row,
                                         int32_t *id);
// A new node of library with every field of source, its previous id source's ID, the next id of the
// change counter, stamped now; mapped row and links cleared. *out (optional) receives it. 1, or -1
// without a source or library or when no record can be made.
int32_t CloneObjectMapEntry(const ObjectMapEntry *source, LibraryFileDetails *library, ObjectMapEntry **out);

// The walks over a parent's children (parent null, a record of struct id 100 or a node; previous null
// for the first). Deleted nodes are never returned.
// The next child along the links, or in table order while they are stale.
ObjectMapEntry *GetNextChild(LibraryFileDetails *library, void *parent, ObjectMapEntry *previous);
// The child with the smallest ObjectOrder above previous's (the first met among equal ones), mapping
// structID (any when 0) and, with statusFilter, of status 65535. Each order value is visited once.
ObjectMapEntry *GetNextOrderedChild(LibraryFileDetails *library, void *parent, int32_t statusFilter,
                                    int32_t structID, ObjectMapEntry *previous);
// The child, with the same filters, whose mapped row's Name (without case) comes next after
// previous's; children without a mapped row are passed over; equal names come in descending order of
// their record addresses, so every child is visited once.
ObjectMapEntry *GetNextSortedChild(LibraryFileDetails *library, void *parent, int32_t statusFilter,
                                   int32_t structID, ObjectMapEntry *previous);
// The nearest node from node upwards (node included) that maps structID, validating a stale library on
// the way; null at the root.
ObjectMapEntry *GetParentLevelDetails(int32_t structID, ObjectMapEntry *node);

// The position of node relative to its datum, in library units times factor: the sum of the offsets
// of node and every node along its FromOMID chain, the datum included. 1 when a datum was reached; -1
// without a node or library, for a missing node on the chain or when the 20th lookup is taken; the
// sum so far stays in *offset (zero without a node).
int32_t CalcOffsetFromDatum(LibraryFileDetails *library, ObjectMapEntry *node, sPoint *offset, double factor);
// CalcOffsetFromDatum, then x less the DistanceX (times factor) of the unit's reference: its first
// child in normal use mapping a front coupling (Position -2), else a front axle group (Position -1);
// then plus factor times adjustment (null: none). unitNodeID names the unit's node. The first step's
// status (its -1 returned at once).
int32_t CalcOffsetFromSpineDatum(LibraryFileDetails *library, int32_t unitNodeID, ObjectMapEntry *node,
                                 sPoint *offset, double factor, const sPoint *adjustment);

// Deletes the node id with its subtree: every node is marked deleted and its row released (a row used
// by another node stays). The map stays current (stamp and counter advance together) and the library is
// marked modified. 1; -1 when the library may not be edited (AccessLevel 0, or 1 without
// EditAllowed), the id is below 1, no node has it (also when validation takes it out of a parent
// loop), or the subtree is deeper than kObjectTreeDepthLimit levels: the walk then stops at the first
// such branch, whose nodes all stay, and the node keeps its place.
int32_t DeleteObjectTreeObject(LibraryFileDetails *library, int32_t id);

// Index comparators: -1, 0 or 1 by ID or by previous id of two node pointers (never a difference,
// which overflows for ids far apart).
int32_t CompareEntryIDs(const ObjectMapEntry *a, const ObjectMapEntry *b);
int32_t CompareEntryPreviousIDs(const ObjectMapEntry *a, const ObjectMapEntry *b);

// Frees both node indexes of a library (its close). Returns 1.
int32_t FreeObjectMapIndexes(LibraryFileDetails *library);
