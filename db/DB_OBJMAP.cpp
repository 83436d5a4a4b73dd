/*
** The object map (see DB_OBJMAP.h): node indexes, validation, adding, merging, copying and deleting
** nodes, the child walks and positions relative to a datum.
**
** The two node indexes are arrays of node pointers owned by the library record and freed with it
** (FreeObjectMapIndexes). Validation's row indexes live only for one validation.
**
** Sound behaviour where the tree is damaged: parent cycles are found without recursion and their nodes
** marked deleted; walks up the tree are bounded by the node count, walks down by
** kObjectTreeDepthLimit. Ids are compared, never subtracted: the 32-bit difference of ids far apart
** overflows and would break the sort and the bisection.
*/
#include "db/DB_OBJMAP.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_MAIN.h"
#include "db/DB_ROWS.h"
#include "platform/win/WinString.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

// GlobalVariables fields: the switch of the "can not find owned struct" diagnostic (the built-in
// defaults clear it) and the progress switch of long library operations.
constexpr uint32_t kObjectMapDiagnosticsOffset = 66832;
constexpr uint32_t kProgressOffset = 66872;

constexpr int16_t kFirstMappedStructID = STRUCTID_VehicleGroup;  // 101
constexpr int16_t kLastMappedStructID = STRUCTID_Linkage;        // 109

constexpr int32_t kNewNodeDirection = -2;
constexpr int32_t kNewNodeFeature = -102;
constexpr int32_t kFrontCouplingPosition = -2;
constexpr int32_t kFrontAxleGroupPosition = -1;

int32_t GlobalFlag(uint32_t offset) {
  GlobalVariables *gv = DBGlobals();
  return gv ? GVInt32(gv, offset) : 0;
}

ObjectMapEntry *FirstNode(const LibraryFileDetails *library) {
  return static_cast<ObjectMapEntry *>(library->ObjectMap.Head);
}

bool LinksCurrent(const LibraryFileDetails *library) {
  return library->ObjectMapStamp == library->CurrentIDCounter;
}
bool LinksUsable(const LibraryFileDetails *library) { return library->LinksForced || LinksCurrent(library); }

int32_t AbsoluteSize(int32_t size) { return size < 0 ? -size : size; }

// A parent as the walks take it: the root (null or any record of struct id 100) or a node.
struct ParentRef {
  bool valid;
  int32_t id;            // 0 for the root
  ObjectMapEntry *node;  // null for the root
};

ParentRef ResolveParent(void *parent) {
  if (!parent || RecordHeader(parent)->StructID == STRUCTID_LibraryFileDetails) return {true, 0, nullptr};
  if (RecordHeader(parent)->StructID == STRUCTID_ObjectMapEntry) {
    ObjectMapEntry *node = static_cast<ObjectMapEntry *>(parent);
    return {true, node->General.ID, node};
  }
  return {false, 0, nullptr};
}

ObjectMapEntry *FirstLinkedChild(const LibraryFileDetails *library, const ParentRef &parent) {
  return parent.node ? parent.node->FirstChild : library->RootFirstChild;
}

// The library a node belongs to: its head's library, else its owner when that is a library.
LibraryFileDetails *LibraryOfNode(const ObjectMapEntry *node) {
  if (node->General.Library) return node->General.Library;
  void *owner = node->Header.Owner;
  if (owner && RecordHeader(owner)->StructID == STRUCTID_LibraryFileDetails)
    return static_cast<LibraryFileDetails *>(owner);
  return nullptr;
}

// ---- Node indexes -----------------------------------------------------------------------------------

struct NodeIndex {
  int32_t &stamp;
  int32_t &count;
  ObjectMapEntry **&nodes;
};

NodeIndex IDIndexOf(LibraryFileDetails *library) {
  return {library->IDIndexStamp, library->IDIndexCount, library->IDIndex};
}
NodeIndex PreviousIDIndexOf(LibraryFileDetails *library) {
  return {library->PreviousIDIndexStamp, library->PreviousIDIndexCount, library->PreviousIDIndex};
}

int32_t NodeID(const ObjectMapEntry *node) { return node->General.ID; }
int32_t NodePreviousID(const ObjectMapEntry *node) { return node->General.PreviousID; }

void FreeNodeIndex(NodeIndex index) {
  std::free(index.nodes);
  index.nodes = nullptr;
  index.count = 0;
  index.stamp = 0;
}

// Rebuilds an index over the nodes that are not deleted (and, with nonZeroOnly, whose key is not 0),
// sorted by key; equal keys keep table order. An index that cannot be allocated stays empty and stale.
void RebuildNodeIndex(LibraryFileDetails *library, NodeIndex index, int32_t (*key)(const ObjectMapEntry *),
                      int32_t (*compare)(const ObjectMapEntry *, const ObjectMapEntry *), bool nonZeroOnly) {
  FreeNodeIndex(index);
  int32_t count = 0;
  for (ObjectMapEntry *node = FirstNode(library); node; node = NextRecord(node))
    if (!node->General.Deleted && (!nonZeroOnly || key(node) != 0)) ++count;
  index.nodes = static_cast<ObjectMapEntry **>(std::calloc(size_t(count) + 8, sizeof(ObjectMapEntry *)));
  if (!index.nodes) return;
  int32_t n = 0;
  for (ObjectMapEntry *node = FirstNode(library); node; node = NextRecord(node))
    if (!node->General.Deleted && (!nonZeroOnly || key(node) != 0)) index.nodes[n++] = node;
  // A table read from a file is nearly always in id order already: checking costs one pass, a merge
  // sort of hundreds of thousands of nodes many.
  const auto before = [compare](const ObjectMapEntry *a, const ObjectMapEntry *b) { return compare(a, b) < 0; };
  if (!std::is_sorted(index.nodes, index.nodes + n, before)) std::stable_sort(index.nodes, index.nodes + n, before);
  index.count = n;
  index.stamp = library->CurrentIDCounter;
}

ObjectMapEntry *SearchNodeIndex(NodeIndex index, int32_t (*key)(const ObjectMapEntry *), int32_t value) {
  if (!index.nodes) return nullptr;
  ObjectMapEntry **end = index.nodes + index.count;
  ObjectMapEntry **at = std::lower_bound(index.nodes, end, value,
                                         [key](const ObjectMapEntry *node, int32_t v) { return key(node) < v; });
  // A node deleted since the index was built is never found; an equal id further on may be.
  for (; at != end && key(*at) == value; ++at)
    if (!(*at)->General.Deleted) return *at;
  return nullptr;
}

ObjectMapEntry *FindInNodeIndex(LibraryFileDetails *library, NodeIndex index,
                                int32_t (*key)(const ObjectMapEntry *),
                                int32_t (*compare)(const ObjectMapEntry *, const ObjectMapEntry *), bool nonZeroOnly,
                                int32_t value) {
  bool current = index.nodes && index.stamp == library->CurrentIDCounter && LinksCurrent(library);
  if (!current) RebuildNodeIndex(library, index, key, compare, nonZeroOnly);
  return SearchNodeIndex(index, key, value);
}

// ---- Rows -------------------------------------------------------------------------------------------

// The table of the rows a node may map (and the features, whose use counters validation also resets).
LinkedList LibraryFileDetails::*TableOfStructID(int32_t structID) {
  switch (structID) {
    case STRUCTID_VehicleGroup: return &LibraryFileDetails::VehicleGroups;
    case STRUCTID_Vehicle: return &LibraryFileDetails::Vehicles;
    case STRUCTID_Unit: return &LibraryFileDetails::Units;
    case STRUCTID_Axle: return &LibraryFileDetails::Axles;
    case STRUCTID_AxleGroup: return &LibraryFileDetails::AxleGroups;
    case STRUCTID_Coupling: return &LibraryFileDetails::Couplings;
    case STRUCTID_Shape: return &LibraryFileDetails::Shapes;
    case STRUCTID_ShapeGroup: return &LibraryFileDetails::ShapeGroups;
    case STRUCTID_Linkage: return &LibraryFileDetails::Linkages;
    case STRUCTID_Feature: return &LibraryFileDetails::Features;
    default: return nullptr;
  }
}

// {row id, row} of the rows of one table that are not deleted, sorted by id (table order among equals).
class RowIndex {
 public:
  void Build(const LinkedList &table) {
    rows_.clear();
    last_ = 0;
    // Sized once: a vector grown by doubling would hold up to twice the rows' entries at the peak of a
    // large library's open.
    size_t live = 0;
    for (void *row = table.Head; row; row = RecordHeader(row)->Next) live += RowHead(row)->Deleted ? 0 : 1;
    rows_.reserve(live);
    for (void *row = table.Head; row; row = RecordHeader(row)->Next) {
      RowHead(row)->UseCounter = 0;
      if (!RowHead(row)->Deleted) rows_.emplace_back(RowHead(row)->ID, row);
    }
    const auto before = [](const Entry &a, const Entry &b) { return a.first < b.first; };
    if (!std::is_sorted(rows_.begin(), rows_.end(), before)) std::stable_sort(rows_.begin(), rows_.end(), before);
  }
  void *Find(int32_t id) const {
    // Nodes read from a file ask for the rows of a table mostly in table order: the row after the last
    // one found is tried before the search.
    const size_t next = last_ + 1;
    if (next < rows_.size() && rows_[next].first == id && rows_[last_].first < id) return rows_[last_ = next].second;
    auto at = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Entry &e, int32_t v) { return e.first < v; });
    if (at == rows_.end() || at->first != id) return nullptr;
    last_ = size_t(at - rows_.begin());
    return at->second;
  }

 private:
  using Entry = std::pair<int32_t, void *>;
  std::vector<Entry> rows_;
  mutable size_t last_ = 0;
};

// The ten row indexes of a validation, by struct id (101 to 109, and the features).
class ValidationRowIndexes {
 public:
  explicit ValidationRowIndexes(LibraryFileDetails *library) {
    for (int32_t structID = kFirstMappedStructID; structID <= kLastMappedStructID; ++structID)
      indexes_[structID - kFirstMappedStructID].Build(library->*TableOfStructID(structID));
    features_.Build(library->Features);
  }
  void *Find(int32_t structID, int32_t id) const {
    if (structID < kFirstMappedStructID || structID > kLastMappedStructID) return nullptr;
    return indexes_[structID - kFirstMappedStructID].Find(id);
  }

 private:
  RowIndex indexes_[kLastMappedStructID - kFirstMappedStructID + 1];
  RowIndex features_;
};

// A row's Position when it is a whole record of its kind (fixture or foreign rows may be shorter).
template <typename Row>
bool RowPositionIs(const void *row, int16_t structID, int32_t position) {
  if (!row || RecordHeader(row)->StructID != structID) return false;
  if (size_t(AbsoluteSize(RecordHeader(row)->AllocatedSize)) < sizeof(Row)) return false;
  return static_cast<const Row *>(row)->Position == position;
}

// ---- Validation -------------------------------------------------------------------------------------

// The please-wait progress of a validation: every 32nd item (items 1, 33, 65, ...) sets it to
// 40 + 60 x done / (total + 1) percent, while the progress switch of the block is on.
class ValidationProgress {
 public:
  explicit ValidationProgress(int64_t total) : on_(GlobalFlag(kProgressOffset) != 0), total_(total) {}
  void Step() {
    ++done_;
    if (on_ && (done_ - 1) % 32 == 0) UpdatePleaseWaitDialog(int32_t(40 + 60 * done_ / (total_ + 1)));
  }

 private:
  bool on_;
  int64_t total_;
  int64_t done_ = 0;
};

void ReportNodeWithoutRow(const ObjectMapEntry *node) {
  if (!GlobalFlag(kObjectMapDiagnosticsOffset)) return;
  char16_t text[256];
  WFormat(text, 256, u" OMID %4.4li Obj Type %li ID %li can not find owned struct", int32_t(node->General.ID),
          int32_t(node->ObjectStructID), int32_t(node->ObjectID));
  DisplayCADText(text);
}

// Every row that is not deleted marks deleted each later row with the same id and related struct id.
template <typename Row>
void RemoveDuplicateTaxonomyRows(const LinkedList &table) {
  for (Row *row = static_cast<Row *>(table.Head); row; row = NextRecord(row)) {
    if (row->General.Deleted) continue;
    for (Row *later = NextRecord(row); later; later = NextRecord(later))
      if (later->General.ID == row->General.ID && later->RelatedStructID == row->RelatedStructID)
        later->General.Deleted = 1;
  }
}

void PushFront(ObjectMapEntry *node, ObjectMapEntry **head) {
  node->NextSibling = *head;
  *head = node;
}

// Marks deleted every node whose parent links run into a loop (a node that is its own ancestor and
// every node below such a one); the rows they mapped lose the use the node gave them. Iterative, one
// pass over each node. Returns how many were marked. The id index is rebuilt (and left stale when a
// node was marked).
int32_t RemoveParentLoops(LibraryFileDetails *library) {
  enum : uint8_t { kUnseen = 0, kVisiting = 1, kSound = 2, kLoop = 3 };
  // The state of each node by its place in the id index (the nodes that are not deleted, sorted by id):
  // the one search that finds a parent also finds its state, with no table of addresses to sort and
  // search besides (a large library has hundreds of thousands of nodes).
  const NodeIndex index = IDIndexOf(library);
  RebuildNodeIndex(library, index, NodeID, CompareEntryIDs, false);
  if (!index.nodes) return 0;  // no memory for the index: nothing can be checked, nothing is marked
  ObjectMapEntry **const nodes = index.nodes;
  const int32_t count = index.count;
  // The place of the node that FindObjectMapStruct gives for id (the first of equal ids), or -1. Siblings
  // lie together, so the parent found last is tried before the search.
  int32_t lastParent = 0;
  auto placeOf = [nodes, count, &lastParent](int32_t id) -> int32_t {
    if (lastParent < count && nodes[lastParent]->General.ID == id &&
        (lastParent == 0 || nodes[lastParent - 1]->General.ID < id))
      return lastParent;
    ObjectMapEntry **at = std::lower_bound(nodes, nodes + count, id,
                                           [](const ObjectMapEntry *node, int32_t v) { return node->General.ID < v; });
    if (at == nodes + count || (*at)->General.ID != id) return -1;
    return lastParent = int32_t(at - nodes);
  };
  std::vector<uint8_t> states(size_t(count), kUnseen);
  std::vector<int32_t> path;
  std::vector<ObjectMapEntry *> loops;
  for (int32_t first = 0; first < count; ++first) {
    if (states[size_t(first)] != kUnseen) continue;
    path.clear();
    uint8_t result = kSound;
    for (int32_t at = first;;) {
      states[size_t(at)] = kVisiting;
      path.push_back(at);
      if (nodes[at]->ParentOMID == 0) break;
      const int32_t parent = placeOf(nodes[at]->ParentOMID);
      if (parent < 0) break;  // a missing parent ends the climb; the link pass leaves that node out
      const uint8_t known = states[size_t(parent)];
      if (known != kUnseen) {
        result = known == kVisiting ? uint8_t(kLoop) : known;
        break;
      }
      at = parent;
    }
    for (int32_t place : path) {
      states[size_t(place)] = result;
      if (result == kLoop) loops.push_back(nodes[place]);
    }
  }
  for (ObjectMapEntry *node : loops) {
    node->General.Deleted = 1;
    if (node->Object) --RowHead(node->Object)->UseCounter;
    node->Object = nullptr;
  }
  if (!loops.empty()) library->IDIndexStamp = 0;  // the index holds the nodes just deleted
  return int32_t(loops.size());
}

// The parent of node while the links are rebuilt in table order: the previous node's parent, else an
// ancestor of the previous node (nodes of one subtree lie together), else the id index.
ObjectMapEntry *FindParentForLinking(LibraryFileDetails *library, const ObjectMapEntry *node,
                                     ObjectMapEntry *previous, ObjectMapEntry *previousParent, int32_t nodeCount) {
  int32_t parentID = node->ParentOMID;
  if (previousParent && previousParent->General.ID == parentID) return previousParent;
  int32_t steps = 0;
  for (ObjectMapEntry *at = previous; at && steps <= nodeCount; at = at->Parent, ++steps)
    if (at->General.ID == parentID && !at->General.Deleted) return at;
  return FindObjectMapStruct(library, parentID);
}

// Step 5, part 1: child, parent and vehicle links in table order (each chain in reverse table order).
void LinkNodes(LibraryFileDetails *library, ValidationProgress &progress, int32_t nodeCount) {
  ObjectMapEntry *previous = nullptr, *previousParent = nullptr;
  for (ObjectMapEntry *node = FirstNode(library); node; node = NextRecord(node)) {
    progress.Step();
    if (node->General.Deleted) continue;
    ObjectMapEntry *parent = nullptr;
    if (node->ParentOMID != 0) {
      parent = FindParentForLinking(library, node, previous, previousParent, nodeCount);
      // A node whose parent does not exist stays out of every chain.
      if (!parent || parent == node) continue;
    }
    if (node->ObjectStructID == STRUCTID_Vehicle) {
      node->NextVehicle = library->FirstVehicleNode;
      library->FirstVehicleNode = node;
    }
    if (parent) {
      node->Parent = parent;
      PushFront(node, &parent->FirstChild);
    } else {
      PushFront(node, &library->RootFirstChild);
    }
    previous = node;
    previousParent = parent;
  }
}

// Step 5, part 2: every vertex block with a shape id and a number joins its shape's chain in ascending
// order of number; the shape's point total grows by the block's points.
void HangVertices(LibraryFileDetails *library, const ValidationRowIndexes &rows, ValidationProgress &progress) {
  Shape *previousShape = nullptr;
  Vertex *previousVertex = nullptr;
  for (Vertex *vertex = static_cast<Vertex *>(library->Vertices.Head); vertex; vertex = NextRecord(vertex)) {
    progress.Step();
    if (!vertex->ShapeID || !vertex->Number) continue;
    Shape *shape = nullptr;
    if (previousShape && previousShape->General.ID == vertex->ShapeID) {
      shape = previousShape;
    } else {
      Shape *next = previousShape ? NextRecord(previousShape) : static_cast<Shape *>(library->Shapes.Head);
      if (next && next->General.ID == vertex->ShapeID && !next->General.Deleted)
        shape = next;
      else
        // Sound behaviour: the lookup does not raise the shape's use counter. Counting vertex blocks as
        // users only when the shapes table is out of order would keep a shape alive after its last node
        // is deleted, depending on table order.
        shape = static_cast<Shape *>(rows.Find(STRUCTID_Shape, vertex->ShapeID));
    }
    if (!shape || size_t(AbsoluteSize(shape->Header.AllocatedSize)) < sizeof(Shape)) continue;
    shape->VertexCount += 1 + vertex->LastIndex;
    Vertex **link = &shape->FirstVertex;
    if (previousVertex && previousShape == shape && previousVertex->Number < vertex->Number)
      link = &previousVertex->NextVertex;
    while (*link && (*link)->Number <= vertex->Number) link = &(*link)->NextVertex;
    vertex->NextVertex = *link;
    *link = vertex;
    previousShape = shape;
    previousVertex = vertex;
  }
}

// ---- Walks ------------------------------------------------------------------------------------------

// Calls visit for every child of parent that is not deleted and has its parent id: along the child
// chain when the links are usable and the chain is set, else over the node table.
template <typename Visit>
void ForEachChild(LibraryFileDetails *library, const ParentRef &parent, Visit visit) {
  ObjectMapEntry *start = LinksUsable(library) ? FirstLinkedChild(library, parent) : nullptr;
  if (start) {
    for (ObjectMapEntry *node = start; node; node = node->NextSibling)
      if (!node->General.Deleted && node->ParentOMID == parent.id) visit(node);
  } else {
    for (ObjectMapEntry *node = FirstNode(library); node; node = NextRecord(node))
      if (!node->General.Deleted && node->ParentOMID == parent.id) visit(node);
  }
}

bool PassesFilters(const ObjectMapEntry *node, int32_t statusFilter, int32_t structID) {
  if (structID != 0 && node->ObjectStructID != structID) return false;
  return !statusFilter || node->ObjectStatus == kObjectStatusNormal;
}

const sChar *MappedName(const ObjectMapEntry *node) { return RowHead(node->Object)->Name; }

// Sorted-walk order: by name without case, equal names by descending record address.
bool SortsBefore(const ObjectMapEntry *a, const ObjectMapEntry *b) {
  int32_t c = CompairsChars(MappedName(a), MappedName(b));
  if (c != 0) return c < 0;
  return std::greater<const ObjectMapEntry *>()(a, b);
}

// ---- Deletion ---------------------------------------------------------------------------------------

void UnlinkFromChain(ObjectMapEntry *node, ObjectMapEntry **head, ObjectMapEntry *ObjectMapEntry::*next) {
  for (ObjectMapEntry **link = head; *link; link = &((*link)->*next)) {
    if (*link == node) {
      *link = node->*next;
      node->*next = nullptr;
      return;
    }
  }
}

int32_t DeleteObjectTreeChildren(LibraryFileDetails *library, ObjectMapEntry *node, int32_t level) {
  if (!node || node->General.Deleted) return 1;
  if (level > kObjectTreeDepthLimit) return -1;
  if (LinksCurrent(library)) {
    for (ObjectMapEntry *child = node->FirstChild; child;) {
      ObjectMapEntry *next = child->NextSibling;
      if (!child->General.Deleted && child != node) {
        int32_t status = DeleteObjectTreeChildren(library, child, level + 1);
        if (status != 1) return status;
      }
      child = next;
    }
  }
  for (ObjectMapEntry *child = FirstNode(library); child; child = NextRecord(child)) {
    if (child->General.Deleted || child == node || child->ParentOMID != node->General.ID) continue;
    int32_t status = DeleteObjectTreeChildren(library, child, level + 1);
    if (status != 1) return status;
  }
  if (LinksCurrent(library) && node->ObjectStructID == STRUCTID_Vehicle)
    UnlinkFromChain(node, &library->FirstVehicleNode, &ObjectMapEntry::NextVehicle);
  if (node->Object) SetRowUpdateStamps(library, node->Object, ROW_STAMP_RELEASE);
  // A node of a deleted subtree is deleted whatever its use count (a merge may have raised it).
  node->General.UseCounter = 1;
  SetRowUpdateStamps(library, node, ROW_STAMP_RELEASE);
  return 1;
}

}  // namespace

// ---- Interface --------------------------------------------------------------------------------------

int32_t CompareEntryIDs(const ObjectMapEntry *a, const ObjectMapEntry *b) {
  return a->General.ID < b->General.ID ? -1 : a->General.ID > b->General.ID ? 1 : 0;
}

int32_t CompareEntryPreviousIDs(const ObjectMapEntry *a, const ObjectMapEntry *b) {
  return a->General.PreviousID < b->General.PreviousID ? -1 : a->General.PreviousID > b->General.PreviousID ? 1 : 0;
}

ObjectMapEntry *FindObjectMapStruct(LibraryFileDetails *library, int32_t id) {
  if (!library) return nullptr;
  return FindInNodeIndex(library, IDIndexOf(library), NodeID, CompareEntryIDs, false, id);
}

ObjectMapEntry *FindPreviousIDObjectMapStruct(LibraryFileDetails *library, int32_t previousID) {
  if (!library || previousID == 0) return nullptr;
  return FindInNodeIndex(library, PreviousIDIndexOf(library), NodePreviousID, CompareEntryPreviousIDs, true,
                         previousID);
}

int32_t FreeObjectMapIndexes(LibraryFileDetails *library) {
  if (!library) return 1;
  FreeNodeIndex(IDIndexOf(library));
  FreeNodeIndex(PreviousIDIndexOf(library));
  return 1;
}

int32_t ValidateObjectMap(LibraryFileDetails *library) {
  if (!library) return -1;
  LARGE_INTEGER start{};
  QueryPerformanceCounter(&start);
  int32_t status = 1;
  bool relink = !LinksCurrent(library);
  int32_t nodeCount = CountLListElements(&library->ObjectMap);
  int64_t total = relink ? int64_t(CountLListElements(&library->Vertices)) + 2 * int64_t(nodeCount) : nodeCount;
  ValidationProgress progress(total);

  // 1-3: row indexes with use counters cleared; each node forgets its row (and its links, when they
  // are stale) and maps its row again; a node without one is deleted. One pass over the nodes: a large
  // library's nodes are spread over tens of megabytes, and every pass waits on memory.
  ValidationRowIndexes rows(library);
  for (ObjectMapEntry *node = FirstNode(library); node; node = NextRecord(node)) {
    node->General.UseCounter = 0;
    node->Object = nullptr;
    if (relink) node->Parent = node->NextSibling = node->FirstChild = node->NextVehicle = nullptr;
    progress.Step();
    if (node->General.Deleted) continue;
    if (node->ObjectStructID < kFirstMappedStructID || node->ObjectStructID > kLastMappedStructID) {
      status = -1;
    } else if (void *row = rows.Find(node->ObjectStructID, node->ObjectID)) {
      node->Object = row;
      ++RowHead(row)->UseCounter;
    }
    if (!node->Object) {
      node->General.Deleted = 1;
      ReportNodeWithoutRow(node);
    }
  }

  // 4: duplicate taxonomy rows.
  RemoveDuplicateTaxonomyRows<ObjectType>(library->Types);
  RemoveDuplicateTaxonomyRows<ObjectClassification>(library->Classifications);
  RemoveDuplicateTaxonomyRows<ObjectCategory>(library->Categories);

  // 5: links and vertex chains, when stale.
  if (relink) {
    library->ObjectMapStamp = library->CurrentIDCounter;
    library->RootFirstChild = nullptr;
    library->FirstVehicleNode = nullptr;
    library->IDIndexStamp = 0;
    library->PreviousIDIndexStamp = 0;
    for (Vertex *vertex = static_cast<Vertex *>(library->Vertices.Head); vertex; vertex = NextRecord(vertex))
      vertex->NextVertex = nullptr;
    for (Shape *shape = static_cast<Shape *>(library->Shapes.Head); shape; shape = NextRecord(shape)) {
      if (size_t(AbsoluteSize(shape->Header.AllocatedSize)) < sizeof(Shape)) continue;
      shape->FirstVertex = nullptr;
      shape->VertexCount = 0;
    }
    if (RemoveParentLoops(library) > 0) status = -1;
    LinkNodes(library, progress, nodeCount);
    HangVertices(library, rows, progress);
  }

  // 6: the row indexes go with `rows`.
  library->ValidationStartTime = uint32_t(start.QuadPart);
  return status;
}

int32_t ForceObjectMapRebuild(LibraryFileDetails *library) {
  if (!library) return -1;
  RemoveObjectMapCaches(library);
  return ValidateObjectMap(library);
}

int32_t OptionalObjectMapRebuild(LibraryFileDetails *library) {
  if (!library || LinksCurrent(library)) return 1;
  return ForceObjectMapRebuild(library);
}

int32_t RemoveObjectMapCaches(LibraryFileDetails *library) {
  if (!library) return 1;
  library->RootFirstChild = nullptr;
  library->FirstVehicleNode = nullptr;
  library->ObjectMapStamp = 0;
  library->IDIndexStamp = 0;
  library->PreviousIDIndexStamp = 0;
  return 1;
}

namespace {
// The node of row under parentID at order, appended to the node table with a new id.
ObjectMapEntry *NewObjectMapNode(LibraryFileDetails *library, int32_t parentID, int32_t order, void *row);
}  // namespace

ObjectMapEntry *AddObjectToObjectMap(LibraryFileDetails *library, void *parent, int32_t position, void *row) {
  if (!library || !parent || !row || library->AccessLevel != kLibraryFullAccess) return nullptr;
  ParentRef ref = ResolveParent(parent);
  if (!ref.valid) return nullptr;
  int32_t parentID = ref.id;
  int32_t order = 0;
  auto highestOrder = [library](int32_t id) {
    int32_t highest = 0;
    for (ObjectMapEntry *n = FirstNode(library); n; n = NextRecord(n))
      if (!n->General.Deleted && n->ParentOMID == id && n->ObjectOrder > highest) highest = n->ObjectOrder;
    return highest;
  };
  switch (position) {
    case OBJECT_MAP_LAST_CHILD: order = OrderAfter(highestOrder(parentID)); break;
    case OBJECT_MAP_FIRST_CHILD: order = 1; break;
    case OBJECT_MAP_BEFORE_NODE:
    case OBJECT_MAP_AFTER_NODE:
      if (!ref.node) return nullptr;
      parentID = ref.node->ParentOMID;
      order = OrderAfter(ref.node->ObjectOrder, position == OBJECT_MAP_AFTER_NODE ? 1 : 0);
      break;
    default: return nullptr;
  }
  // Appended after the last child, no sibling holds the place; elsewhere the siblings from it on move up.
  if (position != OBJECT_MAP_LAST_CHILD)
    for (ObjectMapEntry *n = FirstNode(library); n; n = NextRecord(n))
      if (!n->General.Deleted && n->ParentOMID == parentID && n->ObjectOrder >= order)
        n->ObjectOrder = OrderAfter(n->ObjectOrder);
  return NewObjectMapNode(library, parentID, order, row);
}

ObjectMapEntry *AppendObjectToObjectMapRoot(LibraryFileDetails *library, void *row, int32_t *order) {
  if (!library || !row || !order || library->AccessLevel != kLibraryFullAccess) return nullptr;
  if (*order == 0)
    for (ObjectMapEntry *n = FirstNode(library); n; n = NextRecord(n))
      if (!n->General.Deleted && n->ParentOMID == 0 && n->ObjectOrder > *order) *order = n->ObjectOrder;
  *order = OrderAfter(*order);
  return NewObjectMapNode(library, 0, *order, row);
}

namespace {

ObjectMapEntry *NewObjectMapNode(LibraryFileDetails *library, int32_t parentID, int32_t order, void *row) {
  auto *node = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
  if (!node) return nullptr;
  node->Header.Owner = library;
  AddToLList(node, &library->ObjectMap);
  SetRowUpdateStamps(library, node, ROW_STAMP_NEW);
  ++node->General.UseCounter;
  node->ParentOMID = parentID;
  node->ObjectStatus = kObjectStatusNormal;
  node->ObjectID = RowHead(row)->ID;
  node->ObjectStructID = RecordHeader(row)->StructID;
  node->ObjectOrder = order;
  node->Object = row;
  node->Direction = kNewNodeDirection;
  node->MyFeatureID = kNewNodeFeature;
  node->FromFeatureID = kNewNodeFeature;
  return node;
}

}  // namespace

ObjectMapEntry *GetUpdatedObjectMapEntry(LibraryFileDetails *library, const ObjectMapEntry *source, void *row,
                                         int32_t *id) {
  if (id) *id = 0;
  if (!library || !source) return nullptr;
  ObjectMapEntry *node = source->General.ID ? FindObjectMapStruct(library, source->General.ID) : nullptr;
  int32_t isNew = 0;
  if (!node) {
    void *parent = source->ParentOMID == 0 ? static_cast<void *>(library)
                                           : static_cast<void *>(FindObjectMapStruct(library, source->ParentOMID));
    node = AddObjectToObjectMap(library, parent, OBJECT_MAP_LAST_CHILD, row);
    if (!node) return nullptr;
    isNew = 1;
  }
  UpdateComponentHeaderStamps(library, &source->General, &node->General, isNew);
  node->DistanceX = source->DistanceX;
  node->DistanceY = source->DistanceY;
  node->DistanceZ = source->DistanceZ;
  node->Direction = source->Direction;
  node->MyFeatureID = source->MyFeatureID;
  node->FromFeatureID = source->FromFeatureID;
  node->FromOMID = source->FromOMID;
  node->LinkedToOMID = source->LinkedToOMID;
  node->AngleLimited = source->AngleLimited;
  node->Vertical = source->Vertical;
  node->Horizontal = source->Horizontal;
  node->Twist = source->Twist;
  node->ParentOMID = source->ParentOMID;
  if (source->ObjectOrder != 0) node->ObjectOrder = source->ObjectOrder;
  node->ObjectStatus = source->ObjectStatus;
  if (row) {
    node->ObjectID = RowHead(row)->ID;
    node->ObjectStructID = RecordHeader(row)->StructID;
    node->Object = row;
  } else {
    node->General.Deleted = 1;
    node->ObjectID = 0;
    node->ObjectStructID = 0;
    node->Object = nullptr;
  }
  if (id) *id = node->General.ID;
  return node;
}

int32_t CloneObjectMapEntry(const ObjectMapEntry *source, LibraryFileDetails *library, ObjectMapEntry **out) {
  if (out) *out = nullptr;
  if (!source || !library) return -1;
  auto *node = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
  if (!node) return -1;
  StructHeader header = node->Header;
  *node = *source;
  node->Header = header;
  node->Header.Owner = library;
  AddToLList(node, &library->ObjectMap);
  node->General.Library = library;
  node->General.PreviousID = source->General.ID;
  node->General.UserID = library->CurrentUserID;
  node->General.DateStamp = GetDateStamp();
  node->General.TimeStamp = GetTimeStamp();
  node->General.ID = ++library->CurrentIDCounter;
  node->Object = nullptr;
  node->Parent = node->NextSibling = node->FirstChild = node->NextVehicle = nullptr;
  if (out) *out = node;
  return 1;
}

ObjectMapEntry *GetNextChild(LibraryFileDetails *library, void *parent, ObjectMapEntry *previous) {
  if (!library) return nullptr;
  ParentRef ref = ResolveParent(parent);
  if (!ref.valid) return nullptr;
  if (!LinksUsable(library)) {
    for (ObjectMapEntry *node = previous ? NextRecord(previous) : FirstNode(library); node; node = NextRecord(node))
      if (!node->General.Deleted && node->ParentOMID == ref.id) return node;
    return nullptr;
  }
  // Deleted nodes are passed over here as in the table walk, so both walks give the same children.
  ObjectMapEntry *node = previous ? previous->NextSibling : FirstLinkedChild(library, ref);
  while (node && node->General.Deleted) node = node->NextSibling;
  return node;
}

ObjectMapEntry *GetNextOrderedChild(LibraryFileDetails *library, void *parent, int32_t statusFilter,
                                    int32_t structID, ObjectMapEntry *previous) {
  if (!library) return nullptr;
  ParentRef ref = ResolveParent(parent);
  if (!ref.valid) return nullptr;
  int32_t previousOrder = previous ? previous->ObjectOrder : 0;
  ObjectMapEntry *best = nullptr;
  ForEachChild(library, ref, [&](ObjectMapEntry *node) {
    if (!PassesFilters(node, statusFilter, structID) || node->ObjectOrder <= previousOrder) return;
    if (!best || node->ObjectOrder < best->ObjectOrder) best = node;
  });
  return best;
}

ObjectMapEntry *GetNextSortedChild(LibraryFileDetails *library, void *parent, int32_t statusFilter,
                                   int32_t structID, ObjectMapEntry *previous) {
  if (!library) return nullptr;
  ParentRef ref = ResolveParent(parent);
  if (!ref.valid) return nullptr;
  if (previous && !previous->Object) return nullptr;  // nothing sorts after a child without a row
  ObjectMapEntry *best = nullptr;
  ForEachChild(library, ref, [&](ObjectMapEntry *node) {
    if (node == previous || !node->Object || !PassesFilters(node, statusFilter, structID)) return;
    if (previous && !SortsBefore(previous, node)) return;
    if (!best || SortsBefore(node, best)) best = node;
  });
  return best;
}

ObjectMapEntry *GetParentLevelDetails(int32_t structID, ObjectMapEntry *node) {
  // Bounded by the node count (counted once the climb is longer than any sound tree): a damaged
  // library whose parent links loop cannot hold the caller.
  int32_t limit = -1;
  for (int32_t steps = 0; node; ++steps) {
    if (node->ObjectStructID == structID) return node;
    LibraryFileDetails *library = LibraryOfNode(node);
    if (steps >= kObjectTreeDepthLimit && limit < 0) limit = library ? CountLListElements(&library->ObjectMap) : 0;
    if (limit >= 0 && steps >= limit) return nullptr;
    if (library && !LinksCurrent(library)) ValidateObjectMap(library);
    node = node->Parent;
  }
  return nullptr;
}

int32_t CalcOffsetFromDatum(LibraryFileDetails *library, ObjectMapEntry *node, sPoint *offset, double factor) {
  if (!offset) return -1;
  *offset = sPoint{0.0, 0.0, 0.0};
  if (!node) return -1;
  auto add = [offset, factor](const ObjectMapEntry *n) {
    offset->x += n->DistanceX * factor;
    offset->y += n->DistanceY * factor;
    offset->z += n->DistanceZ * factor;
  };
  add(node);
  if (!library) return -1;
  int32_t lookups = 0;
  for (const ObjectMapEntry *at = node; at->FromOMID != at->General.ID;) {
    ObjectMapEntry *from = FindObjectMapStruct(library, at->FromOMID);
    if (!from) return -1;
    add(from);
    at = from;
    if (++lookups >= kDatumChainLookups) return -1;
  }
  return 1;
}

int32_t CalcOffsetFromSpineDatum(LibraryFileDetails *library, int32_t unitNodeID, ObjectMapEntry *node,
                                 sPoint *offset, double factor, const sPoint *adjustment) {
  int32_t status = CalcOffsetFromDatum(library, node, offset, factor);
  if (status == -1) return -1;
  // The unit's children in normal use: along its child chain when the links are current and the unit
  // node exists, else over the node table.
  ObjectMapEntry *unit = FindObjectMapStruct(library, unitNodeID);
  std::vector<ObjectMapEntry *> children;
  if (LinksCurrent(library) && unit) {
    for (ObjectMapEntry *child = unit->FirstChild; child; child = child->NextSibling)
      if (!child->General.Deleted && child->ObjectStatus == kObjectStatusNormal) children.push_back(child);
  } else {
    for (ObjectMapEntry *child = FirstNode(library); child; child = NextRecord(child))
      if (!child->General.Deleted && child->ParentOMID == unitNodeID && child->ObjectStatus == kObjectStatusNormal)
        children.push_back(child);
  }
  const ObjectMapEntry *reference = nullptr;
  for (ObjectMapEntry *child : children)
    if (child->ObjectStructID == STRUCTID_Coupling &&
        RowPositionIs<Coupling>(child->Object, STRUCTID_Coupling, kFrontCouplingPosition)) {
      reference = child;
      break;
    }
  if (!reference)
    for (ObjectMapEntry *child : children)
      if (child->ObjectStructID == STRUCTID_AxleGroup &&
          RowPositionIs<AxleGroup>(child->Object, STRUCTID_AxleGroup, kFrontAxleGroupPosition)) {
        reference = child;
        break;
      }
  if (reference) offset->x -= reference->DistanceX * factor;
  if (adjustment) {
    offset->x += factor * adjustment->x;
    offset->y += factor * adjustment->y;
    offset->z += factor * adjustment->z;
  }
  return status;
}

int32_t DeleteObjectTreeObject(LibraryFileDetails *library, int32_t id) {
  if (!library) return -1;
  // No rights (0) are refused like read only (1); read only gives way to EditAllowed.
  if (library->AccessLevel < 1 || (library->AccessLevel == 1 && !library->EditAllowed)) return -1;
  if (id < 1) return -1;
  ObjectMapEntry *node = FindObjectMapStruct(library, id);
  if (!node) return -1;
  if (!LinksCurrent(library)) ValidateObjectMap(library);
  if (node->General.Deleted) return -1;  // validation took it out of the tree (a parent loop)
  int32_t status = DeleteObjectTreeChildren(library, node, 1);
  // Only a node that was deleted leaves its parent's chain; a subtree that stopped part way keeps it.
  if (node->General.Deleted) {
    ObjectMapEntry **head = node->Parent ? &node->Parent->FirstChild : &library->RootFirstChild;
    UnlinkFromChain(node, head, &ObjectMapEntry::NextSibling);
  }
  ++library->ObjectMapStamp;
  ++library->CurrentIDCounter;
  library->Modified = 1;
  return status;
}
