/*
** Vehicles and vehicle groups (see DB_VEHICLES.h): the two row kinds, VehicleExists and the copy of
** object subtrees between libraries.
**
** A subtree copy works in three passes over the destination: its entries' previous ids are cleared so
** that afterwards exactly the new entries carry one (the id of the entry they were copied from); the
** copy itself; then the references of the new entries are translated through those previous ids. The
** siblings that make room for the copy are marked before it and moved after it, so the copy's own
** entries are never moved.
*/
#include "db/DB_VEHICLES.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_COUPLING.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_UNITS.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinTime.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint32_t kUnnamedText = 10025;  // "(Unnamed)"
constexpr int32_t kRigidVehicle = -3;

// Two GUIDs name the same object only when both are given and equal: an empty GUID (the host's GUID
// service was absent when the row was made) names no object, so it never equals another.
bool SameGUID(const sChar *a, const sChar *b) {
  return sCharLen(a) > 0 && sCharLen(b) > 0 && CompairsChars(a, b) == 0;
}

// Backs FindMatchingVehicleID through kVehicleRowKind. Because SameGUID refuses empty texts, a
// vehicle without a GUID matches no row at all, not even a byte-for-byte equal one. Both rows are
// taken to live in the same library, so one library serves both sides of the taxonomy test.
bool VehicleRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const Vehicle *a = static_cast<const Vehicle *>(row);
  const Vehicle *b = static_cast<const Vehicle *>(record);
  return a->Flags == b->Flags && CompareComponentHeaderText(&a->General, &b->General) &&
         CompairsChars(a->IDCode, b->IDCode) == 0 && SameGUID(a->GUID, b->GUID) &&
         CompairsChars(a->LibraryIDCode, b->LibraryIDCode) == 0 && a->General.Status == b->General.Status &&
         ShortHeadTaxonomyMatch(library, a->General, library, b->General, STRUCTID_Vehicle);
}

// Leaves the GUID out on purpose of the callers: GetDefaultVehicleGroup gives its record a new
// GUID before searching, and would never find an equal group if the GUID counted.
bool VehicleGroupRowEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const VehicleGroup *a = static_cast<const VehicleGroup *>(row);
  const VehicleGroup *b = static_cast<const VehicleGroup *>(record);
  return CompareComponentHeaderText(&a->General, &b->General) && a->General.Status == b->General.Status &&
         ShortHeadTaxonomyMatch(library, a->General, library, b->General, STRUCTID_VehicleGroup);
}

// Gives the copy its own texts for the fields that only vehicles have. The texts in General are
// not touched here. A new text field in Vehicle has to be added both here and in DropVehicleData,
// or two rows would end up freeing one text.
void CloneVehicleData(void *copy, const void *source) {
  Vehicle *to = static_cast<Vehicle *>(copy);
  const Vehicle *from = static_cast<const Vehicle *>(source);
  CopyListStructsChars(SCHAR_TAG, &to->IDCode, from->IDCode);
  CopyListStructsChars(SCHAR_TAG, &to->LibraryIDCode, from->LibraryIDCode);
  CopyListStructsChars(SCHAR_TAG, &to->GUID, from->GUID);
  for (int32_t i = 0; i < kVehicleSummaryAttributeSlots; ++i)
    CopyListStructsChars(SCHAR_TAG, &to->SummaryAttributes[i].Text, from->SummaryAttributes[i].Text);
  // DropVehicleData releases OwnedBlock, so a pointer shared with the source would be released
  // twice. The block stays with the source row.
  to->OwnedBlock = nullptr;
}

// The GUID is the only text a group holds outside General, so it is the only one to copy here and
// to drop in DropVehicleGroupData.
void CloneVehicleGroupData(void *copy, const void *source) {
  CopyListStructsChars(SCHAR_TAG, &static_cast<VehicleGroup *>(copy)->GUID,
                       static_cast<const VehicleGroup *>(source)->GUID);
}

// Prefers the library noted in the entry's head and falls back on the record's owner. The owner is
// an untyped pointer, so its struct id is checked before it is used as a library. Null means that
// no library could be established, which VehicleExists answers with 0.
LibraryFileDetails *EntryLibrary(const ObjectMapEntry *entry) {
  if (!entry) return nullptr;
  if (entry->General.Library) return entry->General.Library;
  auto *owner = static_cast<LibraryFileDetails *>(entry->Header.Owner);
  return owner && owner->Header.StructID == STRUCTID_LibraryFileDetails ? owner : nullptr;
}

// A row may be shorter than its kind's record (a foreign or damaged row): only its head is its own then.
bool WholeRecord(const void *row, size_t size) {
  // The sign of AllocatedSize does not count here, only its magnitude: for a record of 300 bytes
  // both 400 and -400 are enough, while -200 is too short.
  int32_t allocated = RecordHeader(row)->AllocatedSize;
  return size_t(allocated < 0 ? -allocated : allocated) >= size;
}

ObjectMapEntry *FirstEntry(LibraryFileDetails *library) {
  return static_cast<ObjectMapEntry *>(library->ObjectMap.Head);
}

// The children of parent (a node, or null for the top level) that are not deleted, along the links
// when they are current, else over the node table.
std::vector<ObjectMapEntry *> ChildrenOf(LibraryFileDetails *library, ObjectMapEntry *parent) {
  // The result is a snapshot. Callers add nodes to the child chains while they go through it, and
  // when a library is copied into itself the new nodes must not turn up in the running loop.
  std::vector<ObjectMapEntry *> children;
  // GetNextChild takes the library record itself as the reference for the top level, so a null
  // parent is translated to it.
  void *ref = parent ? static_cast<void *>(parent) : static_cast<void *>(library);
  for (ObjectMapEntry *c = GetNextChild(library, ref, nullptr); c; c = GetNextChild(library, ref, c))
    children.push_back(c);
  return children;
}

// Copies the mapped row of entry into destination with the clone operation of its kind.
int32_t CloneMappedRow(LibraryFileDetails *source, const ObjectMapEntry *entry, LibraryFileDetails *destination,
                       void **copy, int32_t match, int32_t rename) {
  *copy = nullptr;
  // Only groups, vehicles and units take rename; the clones of the lower kinds have no such
  // parameter, so the value ends at the unit. Each case passes the caller's untyped slot on as a
  // pointer of its own kind.
  switch (entry->ObjectStructID) {
    case STRUCTID_VehicleGroup:
      return CloneVehicleGroup(static_cast<VehicleGroup *>(MappedRow(source, entry, kVehicleGroupRowKind)),
                               destination, reinterpret_cast<VehicleGroup **>(copy), match, rename);
    case STRUCTID_Vehicle:
      return CloneVehicle(static_cast<Vehicle *>(MappedRow(source, entry, kVehicleRowKind)), destination,
                          reinterpret_cast<Vehicle **>(copy), match, rename);
    case STRUCTID_Unit:
      return CloneUnit(static_cast<Unit *>(MappedRow(source, entry, kUnitRowKind)), destination,
                       reinterpret_cast<Unit **>(copy), match, rename);
    case STRUCTID_Axle:
      return CloneAxle(static_cast<Axle *>(MappedRow(source, entry, kAxleRowKind)), destination,
                       reinterpret_cast<Axle **>(copy), match);
    case STRUCTID_AxleGroup:
      return CloneAxleGroup(static_cast<AxleGroup *>(MappedRow(source, entry, kAxleGroupRowKind)), destination,
                            reinterpret_cast<AxleGroup **>(copy), match);
    case STRUCTID_Coupling:
      return CloneCoupling(static_cast<Coupling *>(MappedRow(source, entry, kCouplingRowKind)), destination,
                           reinterpret_cast<Coupling **>(copy), match);
    case STRUCTID_Shape:
      return CloneShape(static_cast<Shape *>(MappedRow(source, entry, kShapeRowKind)), destination,
                        reinterpret_cast<Shape **>(copy), match);
    case STRUCTID_ShapeGroup:
      return CloneShapeGroup(static_cast<ShapeGroup *>(MappedRow(source, entry, kShapeGroupRowKind)), destination,
                             reinterpret_cast<ShapeGroup **>(copy), match);
    case STRUCTID_Linkage:
      return CloneLinkage(static_cast<Linkage *>(MappedRow(source, entry, kLinkageRowKind)), destination,
                          reinterpret_cast<Linkage **>(copy), match);
    default: return -1;
  }
}

// The row an entry maps, whatever its kind (101 to 109), or null.
void *AnyMappedRow(LibraryFileDetails *library, const ObjectMapEntry *entry) {
  // The table is indexed by struct id minus that of the vehicle group, so its order must follow
  // the struct ids. Struct id 102 gives 102 - 101 = 1, the vehicle kind. A new kind needs its
  // place here, a case in CloneMappedRow and wider range checks.
  static const LibraryRowKind *const kinds[] = {&kVehicleGroupRowKind, &kVehicleRowKind, &kUnitRowKind,
                                                &kAxleRowKind,         &kAxleGroupRowKind, &kCouplingRowKind,
                                                &kShapeRowKind,        &kShapeGroupRowKind, &kLinkageRowKind};
  if (entry->ObjectStructID < STRUCTID_VehicleGroup || entry->ObjectStructID > STRUCTID_Linkage) return nullptr;
  return MappedRow(library, entry, *kinds[entry->ObjectStructID - STRUCTID_VehicleGroup]);
}

// Works depth first: clone the row, clone the node, hang the node in the destination's tree, then
// do the same for each child below the new node. The row comes first, so a failing row clone
// leaves no node behind. The parent must not lie in the subtree of entry when both libraries are
// the same; CopyObjectTreeObject makes sure of that before it calls.
int32_t CopyBranch(LibraryFileDetails *source, ObjectMapEntry *entry, LibraryFileDetails *destination,
                   ObjectMapEntry *parent, int32_t order, int32_t *id, int32_t match, int32_t rename, int32_t level) {
  if (id) *id = 0;
  if (!source || !entry || !destination) return -1;
  if (entry->ObjectStructID < STRUCTID_VehicleGroup || entry->ObjectStructID > STRUCTID_Linkage) return -1;
  if (!AnyMappedRow(source, entry)) return -1;
  // The top entry has level 1, so an entry at the limit itself is still copied and the one below
  // it is refused. This also ends the recursion when damaged links run in a circle.
  if (level > kObjectTreeDepthLimit) return -1;
  // Set only after the checks, so a refused entry does not mark the destination, but before the
  // clone, so a clone that fails does.
  destination->Modified = 1;
  void *copy = nullptr;
  int32_t status = CloneMappedRow(source, entry, destination, &copy, match, rename);
  if (status != 1) return status;
  if (!copy) return -1;
  // Only the top of a renamed copy gets a new name. With rename set, a vehicle becomes "Copy of"
  // its name, while its units are cloned with 0: they keep their names and may be matched to equal
  // rows again. Below a unit the value is passed on as it came.
  const int32_t childRename =
      entry->ObjectStructID == STRUCTID_VehicleGroup || entry->ObjectStructID == STRUCTID_Vehicle ? 0 : rename;

  ObjectMapEntry *node = nullptr;
  if (CloneObjectMapEntry(entry, destination, &node) != 1 || !node) return -1;
  node->DrivenCounter = 0;
  // A mark belongs to the sibling shift of CopyObjectTreeObject. Within one library the copied
  // entry may itself be a marked sibling, and its copy must not start out marked.
  node->ShiftMark = 0;
  if (parent) {
    // The relation is kept twice, as an id, which AncestorsMeet follows, and as pointers for the
    // chain walks; both must agree. Inserting at the front reverses the chain: children copied
    // with orders 1, 2, 3 hang as 3, 2, 1. ObjectOrder decides the sequence, not the place in the
    // chain.
    node->ParentOMID = parent->General.ID;
    node->Parent = parent;
    node->NextSibling = parent->FirstChild;
    parent->FirstChild = node;
  } else {
    node->ParentOMID = 0;
    node->NextSibling = destination->RootFirstChild;
    destination->RootFirstChild = node;
  }
  // The node maps the row that the clone handed back, which with match may be a row the
  // destination already held. Its id need not be the one the row has in the source.
  node->ObjectID = RowHead(copy)->ID;
  node->Object = copy;
  node->ObjectOrder = order;
  // VehicleEntries reads this chain instead of the node table while the object map is current, so
  // a new vehicle node has to be in it.
  if (node->ObjectStructID == STRUCTID_Vehicle) {
    node->NextVehicle = destination->FirstVehicleNode;
    destination->FirstVehicleNode = node;
  }

  // When source and destination are the same library, the steps above have just changed its map,
  // so it is brought up to date before the children are read from it.
  OptionalObjectMapRebuild(source);
  // Children in increasing order; equal orders keep the order of the child chain.
  std::vector<ObjectMapEntry *> children = ChildrenOf(source, entry);
  std::stable_sort(children.begin(), children.end(),
                   [](const ObjectMapEntry *a, const ObjectMapEntry *b) { return a->ObjectOrder < b->ObjectOrder; });
  // Children are numbered anew, so gaps close: source orders 2, 5, 9 become 1, 2, 3. A child that
  // fails does not stop its siblings and still uses up its number; if the second of three fails,
  // the others get 1 and 3.
  int32_t childOrder = 0;
  for (ObjectMapEntry *child : children)
    status = CopyBranch(source, child, destination, node, ++childOrder, nullptr, match, childRename, level + 1);
  // Set even when a child failed, so a nonzero id together with a status other than 1 means that
  // the top entry exists but its subtree is incomplete.
  if (id) *id = node->General.ID;
  return status;
}

// True when the walk from parentID up to the top level of library meets id (parentID and the final 0
// included). An id without a node ends the walk as if the top level were reached; a walk longer than
// the node count (a damaged tree) counts as meeting it.
bool AncestorsMeet(LibraryFileDetails *library, int32_t parentID, int32_t id) {
  // A sound walk looks at no more than every node once and then the final 0. With 3 nodes steps
  // starts at 4 and such a walk takes at most 4 passes; a circle is cut off on the sixth, when
  // steps has reached -1.
  int32_t steps = CountLListElements(&library->ObjectMap) + 1;
  for (int32_t at = parentID;; --steps) {
    // Tested before the end of the walk, so id 0 is met by every walk that gets there. Copying all
    // top-level objects of a library (source id 0) into that same library is therefore refused for
    // any parent.
    if (at == id) return true;
    if (at == 0) return false;
    if (steps < 0) return true;
    ObjectMapEntry *node = FindObjectMapStruct(library, at);
    at = node ? node->ParentOMID : 0;
  }
}

}  // namespace

// Carries what is particular to vehicles into the shared row functions FindRowStruct,
// FindMatchingRowID and CloneRow. The values are matched to the fields by position, so their order
// must stay that of LibraryRowKind.
const LibraryRowKind kVehicleRowKind = {
    STRUCTID_Vehicle, int32_t(sizeof(Vehicle)), &LibraryFileDetails::Vehicles, HEAD_FULL,
    STRUCTID_Vehicle, 0, VehicleRowEqual, CloneVehicleData, nullptr,
};

const LibraryRowKind kVehicleGroupRowKind = {
    STRUCTID_VehicleGroup, int32_t(sizeof(VehicleGroup)), &LibraryFileDetails::VehicleGroups, HEAD_FULL,
    STRUCTID_VehicleGroup, 0, VehicleGroupRowEqual, CloneVehicleGroupData, nullptr,
};

Vehicle *FindVehicleStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<Vehicle *>(FindRowStruct(library, kVehicleRowKind, id));
}

VehicleGroup *FindVehicleGroupStruct(LibraryFileDetails *library, int32_t id) {
  return static_cast<VehicleGroup *>(FindRowStruct(library, kVehicleGroupRowKind, id));
}

// Does not look for an equal row first, as GetDefaultVehicleGroup does: the new GUID, or an empty
// one, equals no other, so a search would find nothing.
Vehicle *GetDefaultVehicle(LibraryFileDetails *library) {
  if (!library) return nullptr;
  auto *vehicle = static_cast<Vehicle *>(ALLOCATE_RECORD(STRUCTID_Vehicle, int32_t(sizeof(Vehicle))));
  if (!vehicle) return nullptr;
  vehicle->Header.Owner = library;
  CoreStringTosChar(SCHAR_TAG, &vehicle->General.Name, kUnnamedText, nullptr, nullptr, nullptr, nullptr);
  GetsCharGUID(&vehicle->GUID);
  vehicle->General.CategoryID = -1;
  vehicle->General.ClassificationID = -1;
  vehicle->General.TypeID = kRigidVehicle;
  vehicle->General.Status = -1;
  SetRowUpdateStamps(library, vehicle, ROW_STAMP_NEW);
  ++vehicle->General.UseCounter;
  AddToLList(vehicle, &library->Vehicles);
  return vehicle;
}

VehicleGroup *GetDefaultVehicleGroup(LibraryFileDetails *library) {
  if (!library) return nullptr;
  auto *group = static_cast<VehicleGroup *>(ALLOCATE_RECORD(STRUCTID_VehicleGroup, int32_t(sizeof(VehicleGroup))));
  if (!group) return nullptr;
  group->Header.Owner = library;
  CoreStringTosChar(SCHAR_TAG, &group->General.Name, kUnnamedText, nullptr, nullptr, nullptr, nullptr);
  group->General.CategoryID = -1;
  group->General.ClassificationID = -1;
  group->General.TypeID = -1;
  group->General.Status = -1;
  GetsCharGUID(&group->GUID);
  // Searched before the new group is appended, so that it cannot find itself.
  if (VehicleGroup *equal = static_cast<VehicleGroup *>(FindMatchingRow(library, kVehicleGroupRowKind, group))) {
    // The texts go first, because the record holds the only pointers to them.
    DropVehicleGroupData(group);
    RELEASE_RECORD(group);
    ++equal->General.UseCounter;
    return equal;
  }
  SetRowUpdateStamps(library, group, ROW_STAMP_NEW);
  group->General.UseCounter = 1;
  AddToLList(group, &library->VehicleGroups);
  return group;
}

int32_t FindMatchingVehicleID(LibraryFileDetails *library, const Vehicle *vehicle) {
  return FindMatchingRowID(library, kVehicleRowKind, vehicle);
}

int32_t FindMatchingVehicleGroupID(LibraryFileDetails *library, const VehicleGroup *group) {
  return FindMatchingRowID(library, kVehicleGroupRowKind, group);
}

int32_t CloneVehicle(const Vehicle *source, LibraryFileDetails *destination, Vehicle **out, int32_t match,
                     int32_t rename) {
  // A local slot lets out be null. When out is given it is written on failure too, with null
  // unless CloneRow has set the slot.
  void *copy = nullptr;
  int32_t status = CloneRow(kVehicleRowKind, source, destination, &copy, match, rename);
  if (out) *out = static_cast<Vehicle *>(copy);
  return status;
}

int32_t CloneVehicleGroup(const VehicleGroup *source, LibraryFileDetails *destination, VehicleGroup **out,
                          int32_t match, int32_t rename) {
  void *copy = nullptr;
  int32_t status = CloneRow(kVehicleGroupRowKind, source, destination, &copy, match, rename);
  if (out) *out = static_cast<VehicleGroup *>(copy);
  return status;
}

// Each row is looked up in its own library, and the taxonomy test gets both libraries. The unit
// trees are walked last, so that costly comparison is made only for vehicles whose heads already
// agree.
bool VehiclesMatch(LibraryFileDetails *a, ObjectMapEntry *e, LibraryFileDetails *b, ObjectMapEntry *f) {
  if (!e || !f) return false;
  auto *v = static_cast<const Vehicle *>(MappedRow(a, e, kVehicleRowKind));
  auto *w = static_cast<const Vehicle *>(MappedRow(b, f, kVehicleRowKind));
  if (!v || !w) return false;
  if (!CompareComponentHeaderText(&v->General, &w->General) || v->General.Status != w->General.Status) return false;
  if (!ShortHeadTaxonomyMatch(a, v->General, b, w->General, STRUCTID_Vehicle)) return false;
  return ChildrenMatch(a, e, b, f, STRUCTID_Unit, UnitsMatch);
}

// Returns the first match in the order of VehicleEntries. If library is the entry's own library,
// the entry can be found as its own match.
int32_t VehicleExists(ObjectMapEntry *entry, LibraryFileDetails *library, int32_t *id) {
  LibraryFileDetails *own = EntryLibrary(entry);
  if (!entry || !own || !library) return 0;
  // Both maps must be current before the walks below follow their links. The rebuilds come after
  // the null checks, as own may be null for an entry without a library.
  OptionalObjectMapRebuild(own);
  OptionalObjectMapRebuild(library);
  for (ObjectMapEntry *candidate : VehicleEntries(library)) {
    if (VehiclesMatch(own, entry, library, candidate)) {
      if (id) *id = candidate->General.ID;
      return 1;
    }
  }
  return 0;
}

// The bare copy, starting at level 1. It does not check access rights, clear previous ids,
// translate references or move siblings; a caller that needs these steps uses
// CopyObjectTreeObject.
int32_t CopyObjectTreeBranch(LibraryFileDetails *source, ObjectMapEntry *entry, LibraryFileDetails *destination,
                             ObjectMapEntry *parent, int32_t order, int32_t *id, int32_t match, int32_t rename) {
  return CopyBranch(source, entry, destination, parent, order, id, match, rename, 1);
}

int32_t CopyObjectTreeObject(LibraryFileDetails *source, int32_t sourceID, LibraryFileDetails *destination,
                             int32_t parentID, int32_t order, int32_t *id, int32_t match, int32_t rename) {
  LARGE_INTEGER start{};
  QueryPerformanceCounter(&start);
  // Cleared before the checks, so a refused copy leaves 0 and not an old value of the caller.
  if (id) *id = 0;
  if (!source || !destination) return -1;
  // No rights (0) are refused like read only (1): neither may be written.
  if (destination->AccessLevel < 2) return -1;
  ObjectMapEntry *sourceEntry = nullptr;
  if (sourceID > 0 && !(sourceEntry = FindObjectMapStruct(source, sourceID))) return -1;
  ObjectMapEntry *parent = nullptr;
  if (parentID != 0 && !(parent = FindObjectMapStruct(destination, parentID))) return -1;
  // Into the object itself or below it (checked before anything of the destination changes).
  if (source == destination && AncestorsMeet(destination, parentID, sourceID)) return -1;

  // Goes over deleted entries too, since any leftover previous id would later pass for a new copy
  // and have its references rewritten.
  for (ObjectMapEntry *n = FirstEntry(destination); n; n = NextRecord(n)) n->General.PreviousID = 0;
  // An index built over the old previous ids no longer fits the cleared values, so its stamp is
  // reset with them.
  destination->PreviousIDIndexStamp = 0;
  OptionalObjectMapRebuild(source);
  OptionalObjectMapRebuild(destination);
  for (ObjectMapEntry *n = FirstEntry(destination); n; n = NextRecord(n)) {
    n->General.PreviousID = 0;
    n->ShiftMark = 0;
  }

  // The order of the first copy, and the siblings that make room for it.
  std::vector<ObjectMapEntry *> siblings = ChildrenOf(destination, parent);
  int32_t firstOrder = order;
  if (order != -1) {
    // Room is made only when the wanted order is in use. With siblings 1, 2, 3 and order 2,
    // siblings 2 and 3 are marked, the copy gets 2, and the marked ones become 3 and 4 at the end.
    // With siblings 1 and 3 and order 2 nothing is marked and the copy fills the gap.
    bool taken = std::any_of(siblings.begin(), siblings.end(),
                             [order](const ObjectMapEntry *s) { return s->ObjectOrder == order; });
    if (taken)
      for (ObjectMapEntry *s : siblings)
        if (s->ObjectOrder >= order) s->ShiftMark = 1;
  } else {
    // Without siblings this stays 0, and the first copy gets the order that follows 0.
    int32_t highest = 0;
    for (const ObjectMapEntry *s : siblings) highest = std::max<int32_t>(highest, s->ObjectOrder);
    firstOrder = OrderAfter(highest);
  }

  int32_t status = 1;
  int32_t copies = 0;
  if (sourceEntry) {
    status = CopyBranch(source, sourceEntry, destination, parent, firstOrder, id, match, rename, 1);
    copies = 1;
  } else if (sourceID == 0) {
    // The list is taken before the first copy is made. Consecutive orders are handed out from
    // firstOrder: three objects at order 4 get 4, 5 and 6. The first failure ends the loop, and
    // the copies made before it stay.
    for (ObjectMapEntry *top : ChildrenOf(source, nullptr)) {
      status = CopyBranch(source, top, destination, parent, OrderAfter(firstOrder, copies), id, match, rename, 1);
      ++copies;
      if (status != 1) break;
    }
  }

  RemoveObjectMapCaches(destination);
  ValidateObjectMap(destination);
  // References of the new entries: to the copy of what they named, or 0 outside the copied tree.
  for (ObjectMapEntry *n = FirstEntry(destination); n; n = NextRecord(n)) {
    // After the clearing above, a previous id of 0 marks an entry that was there before the copy;
    // its references are already right and must not change.
    if (n->General.Deleted || n->General.PreviousID == 0) continue;
    for (int32_t ObjectMapEntry::*ref : {&ObjectMapEntry::FromOMID, &ObjectMapEntry::LinkedToOMID}) {
      // 0 stands for no reference and must not be looked up, because all the older entries carry
      // the previous id 0.
      if (n->*ref == 0) continue;
      // Up to here the reference still holds an id of the source. If entry 7 was copied as entry
      // 40, a reference to 7 becomes 40; a reference to 99, which was not copied, becomes 0.
      ObjectMapEntry *copied = FindPreviousIDObjectMapStruct(destination, n->*ref);
      n->*ref = copied ? copied->General.ID : 0;
    }
  }
  if (order != -1)
    for (ObjectMapEntry *s : siblings)
      if (s->ShiftMark && !s->General.Deleted) {
        // Moving waits until now because the distance is the number of top-level objects handled:
        // with 3 of them, a sibling at order 2 goes to 5. Only moved siblings get an update stamp.
        s->ObjectOrder = OrderAfter(s->ObjectOrder, copies);
        SetRowUpdateStamps(destination, s, ROW_STAMP_UPDATE);
      }

  LARGE_INTEGER end{};
  QueryPerformanceCounter(&end);
  debugPrintf(u"Object Map copy %10li ticks", int32_t(end.QuadPart - start.QuadPart));
  ValidateObjectMap(destination);
  return status;
}

// The two ways may give different orders: CopyBranch puts new vehicles at the front of the chain,
// while the table is read from its head. Callers should not rely on one sequence.
std::vector<ObjectMapEntry *> VehicleEntries(LibraryFileDetails *library) {
  std::vector<ObjectMapEntry *> vehicles;
  if (!library) return vehicles;
  if (library->ObjectMapStamp == library->CurrentIDCounter) {
    // Bounded by the node count: the chain is derived state and never loops in a sound map.
    int32_t limit = CountLListElements(&library->ObjectMap);
    for (ObjectMapEntry *v = library->FirstVehicleNode; v && limit-- > 0; v = v->NextVehicle)
      if (!v->General.Deleted) vehicles.push_back(v);
  } else {
    for (ObjectMapEntry *n = FirstEntry(library); n; n = NextRecord(n))
      if (!n->General.Deleted && n->ObjectStructID == STRUCTID_Vehicle) vehicles.push_back(n);
  }
  return vehicles;
}

// Each call continues from the child found before it. A null parent gives an empty list here and
// is not read as the top level, as it is in ChildrenOf.
std::vector<ObjectMapEntry *> OrderedChildren(LibraryFileDetails *library, void *parent, int32_t structID) {
  std::vector<ObjectMapEntry *> children;
  if (!library || !parent) return children;
  for (ObjectMapEntry *c = GetNextOrderedChild(library, parent, 0, structID, nullptr); c;
       c = GetNextOrderedChild(library, parent, 0, structID, c))
    children.push_back(c);
  return children;
}

// Frees what hangs on the row but not the record, which the caller releases afterwards.
void DropVehicleData(void *vehicle) {
  if (!vehicle) return;
  Vehicle *v = static_cast<Vehicle *>(vehicle);
  DropComponentHeaderText(&v->General);
  // The fields below lie beyond General, so in a shorter row reading them would run past its
  // memory. The head texts are dropped before this test because a short row still has those.
  if (!WholeRecord(v, sizeof(Vehicle))) return;
  DropsChar(&v->IDCode);
  DropsChar(&v->LibraryIDCode);
  DropsChar(&v->GUID);
  for (VehicleSummaryAttribute &a : v->SummaryAttributes) DropsChar(&a.Text);
  RELEASE_RECORD(v->OwnedBlock);
  // The record outlives this call, so the pointer is cleared to keep a later drop from releasing
  // the block again.
  v->OwnedBlock = nullptr;
}

void DropVehicleGroupData(void *group) {
  if (!group) return;
  VehicleGroup *g = static_cast<VehicleGroup *>(group);
  DropComponentHeaderText(&g->General);
  // As for vehicles, a row too short for the full record has no GUID field to read.
  if (!WholeRecord(g, sizeof(VehicleGroup))) return;
  DropsChar(&g->GUID);
}
