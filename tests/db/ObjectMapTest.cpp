// The object map: adding nodes and their orders, the child walks with stale and current links,
// positions relative to a datum, validation, merging, copying and deletion, and damaged trees.
#include "DBFixture.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_OBJMAP.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds object trees in a library held in memory and checks how nodes keep their place. A node
// names its parent by ParentOMID and its row by struct id and ObjectID; ValidateObjectMap turns
// these numbers into pointers and stamps them with CurrentIDCounter. New rows and added nodes
// raise the counter, which makes the links stale, and walks then search the table until the next
// validation. Add uses AddObjectToObjectMap, while Node writes the record itself and so can leave
// cycles or missing parents. TableOf picks the list for a row, SpareRows for other kinds.
LinkedList LibraryFileDetails::*TableOf(int16_t structID) {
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
    default: return &LibraryFileDetails::SpareRows;
  }
}

// Receives the library's progress calls. The functions are static because the block's slots hold
// plain addresses without an object.
struct ProgressCalls {
  static std::vector<int32_t> &Positions() {
    // The vector outlives a single test, so whoever reads it has to clear it first.
    static std::vector<int32_t> positions;
    return positions;
  }
  static int32_t Show(HWND, const char16_t *, const char16_t *, int32_t) { return 1; }
  static int32_t Update(int32_t position) {
    Positions().push_back(position);
    return 1;
  }
};

class ObjectMapTest : public DBTest {
 protected:
  void SetUp() override {
    DBTest::SetUp();
    lib_ = NewLibrary(false);
  }

  // The size of a fixture row: the whole record of the kinds built so far (closing the library reads
  // their own fields), else the head only.
  static int32_t KindSize(int16_t structID) {
    switch (structID) {
      case STRUCTID_Axle: return int32_t(sizeof(Axle));
      case STRUCTID_AxleGroup: return int32_t(sizeof(AxleGroup));
      case STRUCTID_Coupling: return int32_t(sizeof(Coupling));
      case STRUCTID_Shape: return int32_t(sizeof(Shape));
      case STRUCTID_ShapeGroup: return int32_t(sizeof(ShapeGroup));
      case STRUCTID_Linkage: return int32_t(sizeof(Linkage));
      default: return int32_t(sizeof(GeneralObject));
    }
  }
  // A fixture row of the library, of the kind's size unless a size is given.
  void *Row(int16_t structID, int32_t size = 0, LibraryFileDetails *lib = nullptr) {
    if (!lib) lib = lib_;
    void *row = ALLOCATE_RECORD(structID, size ? size : KindSize(structID));
    RecordHeader(row)->Owner = lib;
    RowHead(row)->Library = lib;
    // Raising the counter gives the row an id of its own and also makes existing links stale,
    // since their stamp no longer equals the counter.
    RowHead(row)->ID = ++lib->CurrentIDCounter;
    AddToLList(row, &(lib->*TableOf(structID)));
    return row;
  }
  ObjectMapEntry *Add(void *parent, int32_t position, int16_t structID) {
    // The row is made before the call starts, so it takes one id and the node takes a later one.
    return AddObjectToObjectMap(lib_, parent, position, Row(structID));
  }
  // A node made by hand (as a reader or a damaged file would leave it), mapping a new row.
  ObjectMapEntry *Node(int32_t id, int32_t parentID, int16_t structID = STRUCTID_Unit) {
    auto *node = static_cast<ObjectMapEntry *>(ALLOCATE_RECORD(STRUCTID_ObjectMapEntry, int32_t(sizeof(ObjectMapEntry))));
    node->Header.Owner = lib_;
    node->General.Library = lib_;
    node->General.ID = id;
    // The parent id is stored unchecked: it may name a missing node, a later one or the node
    // itself.
    node->ParentOMID = parentID;
    node->ObjectStructID = structID;
    node->ObjectStatus = kObjectStatusNormal;
    // Struct ids outside the mapped range get no row and keep ObjectID 0. The Object pointer is
    // not set in either case; tying it is left to validation.
    if (structID >= STRUCTID_VehicleGroup && structID <= STRUCTID_Linkage) node->ObjectID = RowHead(Row(structID))->ID;
    AddToLList(node, &lib_->ObjectMap);
    return node;
  }

  using Walk = ObjectMapEntry *(*)(LibraryFileDetails *, void *, int32_t, int32_t, ObjectMapEntry *);
  // A null previous child starts the walk and each result is passed back to get the next. The cap
  // of 100 ends the loop if a faulty walk goes in circles, so the test fails instead of hanging.
  std::vector<ObjectMapEntry *> Children(Walk walk, void *parent, int32_t filter = 0, int32_t structID = 0) {
    std::vector<ObjectMapEntry *> out;
    for (ObjectMapEntry *c = walk(lib_, parent, filter, structID, nullptr); c && out.size() < 100;
         c = walk(lib_, parent, filter, structID, c))
      out.push_back(c);
    return out;
  }
  // GetNextChild takes no filter and no struct id, so it does not fit Walk and needs a loop of its
  // own, with the same cap.
  std::vector<ObjectMapEntry *> AllChildren(void *parent) {
    std::vector<ObjectMapEntry *> out;
    for (ObjectMapEntry *c = GetNextChild(lib_, parent, nullptr); c && out.size() < 100; c = GetNextChild(lib_, parent, c))
      out.push_back(c);
    return out;
  }
  std::vector<int32_t> Orders(const std::vector<ObjectMapEntry *> &nodes) {
    std::vector<int32_t> orders;
    for (ObjectMapEntry *n : nodes) orders.push_back(n->ObjectOrder);
    return orders;
  }
  // Links may be followed while the two numbers are equal; one new id is enough to end that.
  bool Current() const { return lib_->ObjectMapStamp == lib_->CurrentIDCounter; }

  LibraryFileDetails *lib_ = nullptr;
};

// Orders past the 16-bit range (a parent of more than 32,767 children) go on counting, and an order
// read from a file at the largest value there is stays there: neither wraps to a negative place.
TEST_F(ObjectMapTest, OrdersNeverWrap) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  struct Case {
    int32_t stored;    // the order of the parent's one child, as a file may hold it
    int32_t position;  // where the new node goes
    int32_t added, moved;  // the new node's order and the stored child's afterwards
  };
  // Placed before a child of order 32767, the new node takes 32767 and the child moves to 32768.
  // At the largest value nothing can move up, so both nodes end with the same order.
  const Case cases[] = {
      {32767, OBJECT_MAP_LAST_CHILD, 32768, 32767},     {32767, OBJECT_MAP_FIRST_CHILD, 1, 32768},
      {32767, OBJECT_MAP_BEFORE_NODE, 32767, 32768},    {32767, OBJECT_MAP_AFTER_NODE, 32768, 32767},
      {kLargest, OBJECT_MAP_LAST_CHILD, kLargest, kLargest}, {kLargest, OBJECT_MAP_BEFORE_NODE, kLargest, kLargest},
      {kLargest, OBJECT_MAP_AFTER_NODE, kLargest, kLargest}, {kLargest - 1, OBJECT_MAP_BEFORE_NODE, kLargest - 1, kLargest},
  };
  for (const Case &c : cases) {
    // A new parent for each case keeps the stored child its one child, so orders from earlier
    // cases have no effect.
    ObjectMapEntry *parent = Add(lib_, OBJECT_MAP_LAST_CHILD, STRUCTID_Vehicle);
    ObjectMapEntry *child = Add(parent, OBJECT_MAP_LAST_CHILD, STRUCTID_Unit);
    // The order is written directly, as reaching it through Add would take that many children.
    child->ObjectOrder = c.stored;
    const bool sibling = c.position == OBJECT_MAP_BEFORE_NODE || c.position == OBJECT_MAP_AFTER_NODE;
    // For the two sibling positions the second argument is the node to stand next to, not the
    // parent.
    ObjectMapEntry *added = Add(sibling ? static_cast<void *>(child) : parent, c.position, STRUCTID_Unit);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ObjectOrder, c.added) << c.stored << " " << c.position;
    EXPECT_EQ(child->ObjectOrder, c.moved) << c.stored << " " << c.position;
  }
}

TEST_F(ObjectMapTest, NewNodesTakeTheirOrderAndMoveLaterSiblings) {
  ObjectMapEntry *parent = Add(lib_, OBJECT_MAP_LAST_CHILD, STRUCTID_Vehicle);
  ASSERT_NE(parent, nullptr);
  // A node placed directly under the library has no parent node, which is stored as ParentOMID 0.
  EXPECT_EQ(parent->ParentOMID, 0);
  EXPECT_EQ(parent->ObjectOrder, 1);
  ObjectMapEntry *a = Add(parent, OBJECT_MAP_LAST_CHILD, STRUCTID_Unit);
  ObjectMapEntry *b = Add(parent, OBJECT_MAP_LAST_CHILD, STRUCTID_Unit);
  ObjectMapEntry *c = Add(parent, OBJECT_MAP_LAST_CHILD, STRUCTID_Unit);
  EXPECT_EQ(Orders({a, b, c}), (std::vector<int32_t>{1, 2, 3}));
  ObjectMapEntry *first = Add(parent, OBJECT_MAP_FIRST_CHILD, STRUCTID_Unit);
  // Taking the first place moves a, b and c from 1, 2, 3 to 2, 3, 4.
  EXPECT_EQ(Orders({first, a, b, c}), (std::vector<int32_t>{1, 2, 3, 4}));
  // a now has order 2: -2 takes its place, -3 the place after it.
  ObjectMapEntry *before = Add(a, OBJECT_MAP_BEFORE_NODE, STRUCTID_Unit);
  EXPECT_EQ(Orders({first, before, a, b, c}), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  ObjectMapEntry *after = Add(a, OBJECT_MAP_AFTER_NODE, STRUCTID_Unit);
  // The new node takes 4, one past a, and just the siblings behind that place move: b goes from 4
  // to 5 and c from 5 to 6.
  EXPECT_EQ(Orders({first, before, a, after, b, c}), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  // The call was given a, yet the new node hangs under a's parent and not under a.
  EXPECT_EQ(after->ParentOMID, parent->General.ID);

  // A new node: next id of the counter, one use, normal status, mapped to its row.
  EXPECT_EQ(after->General.ID, lib_->CurrentIDCounter);
  EXPECT_EQ(after->General.UseCounter, 1);
  EXPECT_EQ(after->General.Library, lib_);
  EXPECT_EQ(after->ObjectStatus, 65535);
  EXPECT_EQ(after->ObjectStructID, STRUCTID_Unit);
  EXPECT_EQ(after->ObjectID, RowHead(after->Object)->ID);
  EXPECT_EQ(after->Direction, -2);
  EXPECT_EQ(after->MyFeatureID, -102);
  EXPECT_EQ(after->FromFeatureID, -102);
  EXPECT_EQ(after->FromOMID, 0);
  EXPECT_FALSE(Current()) << "a new row makes the links stale";
}

TEST_F(ObjectMapTest, AddingIsRefusedWithoutRightsOrAPlace) {
  ObjectMapEntry *node = Add(lib_, OBJECT_MAP_LAST_CHILD, STRUCTID_Vehicle);
  void *row = Row(STRUCTID_Unit);
  // This row has no node. Passed as a parent, it is a valid record that is neither the library nor
  // a node.
  void *stranger = Row(STRUCTID_Unit);
  struct Case {
    const char *what;
    void *parent;
    int32_t position;
    void *row;
    int32_t access;
  };
  // One input is wrong in each case and the rest would be accepted, so a refusal can be traced to
  // that input. Position 1 is none of the four known places, and the library itself has no
  // siblings.
  const Case cases[] = {
      {"read only", node, 0, row, 1},
      {"no rights", node, 0, row, 0},
      {"no parent", nullptr, 0, row, 3},
      {"no row", node, 0, nullptr, 3},
      {"unknown position", node, 1, row, 3},
      {"sibling of the root", lib_, -2, row, 3},
      {"parent of another kind", stranger, 0, row, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    lib_->AccessLevel = c.access;
    EXPECT_EQ(AddObjectToObjectMap(lib_, c.parent, c.position, c.row), nullptr);
  }
  // Full rights come back first, so that the null library is the one reason left for the next
  // refusal.
  lib_->AccessLevel = 3;
  EXPECT_EQ(AddObjectToObjectMap(nullptr, node, 0, row), nullptr);
  // The one element is the node from the start of the test: no refused call left a node behind in
  // the table.
  EXPECT_EQ(CountLListElements(&lib_->ObjectMap), 1);
}

TEST_F(ObjectMapTest, ChildWalksFindTheSameChildrenWithStaleAndCurrentLinks) {
  ObjectMapEntry *vehicle = Add(lib_, 0, STRUCTID_Vehicle);
  ObjectMapEntry *c1 = Add(vehicle, 0, STRUCTID_AxleGroup);
  ObjectMapEntry *c2 = Add(vehicle, 0, STRUCTID_AxleGroup);
  ObjectMapEntry *c3 = Add(vehicle, 0, STRUCTID_Shape);
  ObjectMapEntry *c4 = Add(vehicle, 0, STRUCTID_AxleGroup);
  // Status 0 hides c2 from walks with filter 1, while walks with filter 0 still return it.
  c2->ObjectStatus = 0;
  Add(c1, 0, STRUCTID_Axle);  // a grandchild is no child
  struct Case {
    int32_t filter, structID;
    std::vector<ObjectMapEntry *> expected;
  };
  const std::vector<Case> cases = {
      {0, 0, {c1, c2, c3, c4}},
      {1, 0, {c1, c3, c4}},
      {0, STRUCTID_AxleGroup, {c1, c2, c4}},
      {1, STRUCTID_AxleGroup, {c1, c4}},
  };
  // The first round searches the table because the new rows left the links stale; the second
  // follows the links made by validation.
  for (bool validate : {false, true}) {
    if (validate) {
      ASSERT_EQ(ValidateObjectMap(lib_), 1);
    }
    // In the first round this also shows that no earlier walk in the test has validated the map by
    // itself.
    EXPECT_EQ(Current(), validate);
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << "validated " << validate << " filter " << c.filter << " struct " << c.structID);
      EXPECT_EQ(Children(GetNextOrderedChild, vehicle, c.filter, c.structID), c.expected);
    }
    std::vector<ObjectMapEntry *> all = AllChildren(vehicle);
    // Table order while stale, the reverse of it along the links.
    const std::vector<ObjectMapEntry *> tableOrder{c1, c2, c3, c4}, linkOrder{c4, c3, c2, c1};
    EXPECT_EQ(all, validate ? linkOrder : tableOrder);
    EXPECT_EQ(AllChildren(lib_), std::vector<ObjectMapEntry *>{vehicle});
  }

  // With current links the walk follows them: a node taken out of the table is still found.
  RemoveFromList(c4);
  EXPECT_EQ(Children(GetNextOrderedChild, vehicle, 1), (std::vector<ObjectMapEntry *>{c1, c3, c4}));
  // A stamp of 0 does not equal the counter, so the walk goes back to the table and misses c4.
  lib_->ObjectMapStamp = 0;
  EXPECT_EQ(Children(GetNextOrderedChild, vehicle, 1), (std::vector<ObjectMapEntry *>{c1, c3}));
  // LinksForced makes the walk use the links although the stamp says they are stale, and c4 is
  // found again.
  lib_->LinksForced = 1;
  EXPECT_EQ(Children(GetNextOrderedChild, vehicle, 1), (std::vector<ObjectMapEntry *>{c1, c3, c4}));
  // c4 has to be back in the table, both for the table walk below and so that closing the library
  // finds it.
  AddToLList(c4, &lib_->ObjectMap);

  // A node added without validation is found through the table walk.
  lib_->LinksForced = 0;
  ObjectMapEntry *late = Add(vehicle, 0, STRUCTID_AxleGroup);
  EXPECT_EQ(Children(GetNextOrderedChild, vehicle, 1, STRUCTID_AxleGroup), (std::vector<ObjectMapEntry *>{c1, c4, late}));
  EXPECT_EQ(GetNextOrderedChild(lib_, Row(STRUCTID_Unit), 0, 0, nullptr), nullptr) << "a parent that is no node";
}

TEST_F(ObjectMapTest, SortedWalkOrdersByNameWithoutCaseThenByDescendingAddress) {
  ObjectMapEntry *group = Add(lib_, 0, STRUCTID_VehicleGroup);
  std::vector<ObjectMapEntry *> kids;
  // "Same" and "same" are equal without case, which leaves their order to the second rule, the
  // address.
  for (const char16_t *name : {u"beta", u"Same", u"Alpha", u"same", u"gamma"}) {
    ObjectMapEntry *kid = Add(group, 0, STRUCTID_Vehicle);
    // The name belongs to the row, not to the node, so the sorted walk has to go through Object to
    // read it.
    CopyTosChar(SCHAR_TAG, &RowHead(kid->Object)->Name, name);
    kids.push_back(kid);
  }
  ObjectMapEntry *rowless = Add(group, 0, STRUCTID_Vehicle);
  // Without a row there is no name to sort by, and the walk leaves the node out.
  rowless->Object = nullptr;
  // Which of the two lies higher is up to the allocator, so the expected order is worked out from
  // the actual addresses.
  ObjectMapEntry *sameHigh = kids[1] > kids[3] ? kids[1] : kids[3];
  ObjectMapEntry *sameLow = kids[1] > kids[3] ? kids[3] : kids[1];
  std::vector<ObjectMapEntry *> expected{kids[2], kids[0], kids[4], sameHigh, sameLow};
  EXPECT_EQ(Children(GetNextSortedChild, group), expected);
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  // Validation found the row again through ObjectID and set the pointer, so it has to be cleared a
  // second time.
  rowless->Object = nullptr;
  EXPECT_EQ(Children(GetNextSortedChild, group), expected);
  kids[4]->ObjectStatus = 0;
  EXPECT_EQ(Children(GetNextSortedChild, group, 1), (std::vector<ObjectMapEntry *>{kids[2], kids[0], sameHigh, sameLow}));
  // The vehicle rows of this fixture are heads without the fields of a whole record, so the test
  // releases the names it gave them itself.
  for (void *row = lib_->Vehicles.Head; row; row = RecordHeader(row)->Next) DropComponentHeaderText(RowHead(row));
}

TEST_F(ObjectMapTest, OffsetFromDatumSumsTheChainAndStopsAtTwentyLookups) {
  ObjectMapEntry *a = Node(11, 0), *b = Node(12, 0), *c = Node(13, 0);
  // The chain runs from a to b to c. A node that names itself is the datum, and c's own distance
  // is still part of the sum.
  a->FromOMID = 12, b->FromOMID = 13, c->FromOMID = 13;
  a->DistanceX = 1, a->DistanceY = 2, a->DistanceZ = 3;
  b->DistanceX = 10, b->DistanceY = 20, b->DistanceZ = 30;
  c->DistanceX = 100, c->DistanceY = 200, c->DistanceZ = 300;
  // The nines must not show up in the result: the call has to clear the point before it adds.
  sPoint p{9, 9, 9};
  EXPECT_EQ(CalcOffsetFromDatum(lib_, a, &p, 0.5), 1);
  // (1 + 10 + 100) * 0.5 = 55.5, so the scale applies to the whole sum.
  EXPECT_DOUBLE_EQ(p.x, 55.5);
  EXPECT_DOUBLE_EQ(p.y, 111.0);
  EXPECT_DOUBLE_EQ(p.z, 166.5);

  // Chains of n links, each node 1 along x: up to 19 lookups reach the datum.
  for (int32_t links : {19, 20, 21}) {
    SCOPED_TRACE(links);
    std::vector<ObjectMapEntry *> chain;
    // Ids start at 19000, 20000 and 21000, so the three chains do not share a node.
    for (int32_t i = 0; i <= links; ++i) chain.push_back(Node(1000 * links + i, 0));
    for (int32_t i = 0; i <= links; ++i) {
      chain[i]->DistanceX = 1;
      // The min makes the last node name itself and so become the datum.
      chain[i]->FromOMID = chain[std::min(i + 1, links)]->General.ID;
    }
    EXPECT_EQ(CalcOffsetFromDatum(lib_, chain[0], &p, 2.0), links < 20 ? 1 : -1);
    // 19 links mean 20 nodes and x = 40. With 20 links the 21 nodes give 42 but the datum is not
    // confirmed in time, and with 21 links the sum stops at the same 42.
    EXPECT_DOUBLE_EQ(p.x, 2.0 * std::min(links + 1, 21)) << "the sum so far stays";
  }

  c->FromOMID = 999;  // a missing node on the chain
  EXPECT_EQ(CalcOffsetFromDatum(lib_, a, &p, 1.0), -1);
  // The three nodes are added, 1 + 10 + 100, before the lookup of 999 fails; a caller must check
  // the result and not the point.
  EXPECT_DOUBLE_EQ(p.x, 111.0);
  EXPECT_EQ(CalcOffsetFromDatum(lib_, nullptr, &p, 1.0), -1);
  // A null node fails too, but the point has been cleared by then and no longer holds 111.
  EXPECT_DOUBLE_EQ(p.x, 0.0);
  EXPECT_EQ(CalcOffsetFromDatum(nullptr, a, &p, 1.0), -1);
}

TEST_F(ObjectMapTest, SpineDatumIsTheFrontCouplingElseTheFrontAxleGroup) {
  struct Case {
    int32_t couplingPosition;
    uint16_t couplingStatus;
    double expectedX;
  };
  // The shape lies at 1000 and the adjustment adds 5. Measured from the coupling at 300 that gives
  // 705 * 2 = 1410, and from the axle group at 700 it gives 305 * 2 = 610.
  const Case cases[] = {
      {-2, 65535, (1000 - 300 + 5) * 2.0},  // the active front coupling
      {-3, 65535, (1000 - 700 + 5) * 2.0},  // a rear coupling: the front axle group
      {-2, 65534, (1000 - 700 + 5) * 2.0},  // a coupling not in normal use does not count
  };
  ObjectMapEntry *unit = Add(lib_, 0, STRUCTID_Unit);
  // The unit names itself as its datum, which ends the chain that starts at the shape.
  unit->FromOMID = unit->General.ID;
  auto *coupling = static_cast<Coupling *>(Row(STRUCTID_Coupling, int32_t(sizeof(Coupling))));
  ObjectMapEntry *couplingNode = AddObjectToObjectMap(lib_, unit, 0, coupling);
  couplingNode->DistanceX = 300;
  auto *rear = static_cast<AxleGroup *>(Row(STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup))));
  // This group is added before the front one, so taking the first axle group found would give 50
  // instead of 700.
  rear->Position = -2;
  AddObjectToObjectMap(lib_, unit, 0, rear)->DistanceX = 50;
  auto *front = static_cast<AxleGroup *>(Row(STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup))));
  front->Position = -1;
  AddObjectToObjectMap(lib_, unit, 0, front)->DistanceX = 700;
  ObjectMapEntry *shape = Add(unit, 0, STRUCTID_Shape);
  shape->FromOMID = unit->General.ID;
  shape->DistanceX = 1000;
  shape->DistanceY = 40;
  const sPoint adjustment{5, 1, 2};
  for (bool validate : {false, true}) {
    if (validate) {
      ASSERT_EQ(ValidateObjectMap(lib_), 1);
    }
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << "validated " << validate << " coupling " << c.couplingPosition);
      // Position and status change on the same records in each case. Neither touches the id
      // counter, so the links stay current through the second round.
      coupling->Position = c.couplingPosition;
      couplingNode->ObjectStatus = c.couplingStatus;
      sPoint p{};
      EXPECT_EQ(CalcOffsetFromSpineDatum(lib_, unit->General.ID, shape, &p, 2.0, &adjustment), 1);
      EXPECT_DOUBLE_EQ(p.x, c.expectedX);
      // (40 + 1) * 2 = 82 for y and (0 + 2) * 2 = 4 for z: the datum has no offset in these two
      // directions.
      EXPECT_DOUBLE_EQ(p.y, 82.0);
      EXPECT_DOUBLE_EQ(p.z, 4.0);
    }
  }
  // No node has the id 4242, so the shape's own chain breaks and the call fails although the unit
  // still has its coupling and axle groups.
  shape->FromOMID = 4242;
  sPoint p{};
  EXPECT_EQ(CalcOffsetFromSpineDatum(lib_, unit->General.ID, shape, &p, 2.0, &adjustment), -1);
}

TEST_F(ObjectMapTest, ValidationReTiesRowsAndMarksNodesWithoutRowsDeleted) {
  GVInt32(block(), 66832) = 1;  // the diagnostic is on
  ObjectMapEntry *vehicle = Add(lib_, 0, STRUCTID_Vehicle);
  ObjectMapEntry *unit = Add(vehicle, 0, STRUCTID_Unit);
  ObjectMapEntry *sharing = Add(vehicle, 0, STRUCTID_Unit);
  sharing->ObjectID = unit->ObjectID;  // two nodes, one row
  ObjectMapEntry *lost = Node(7, vehicle->General.ID, STRUCTID_Axle);
  lost->ObjectID = 777;
  ObjectMapEntry *typed = Node(8, vehicle->General.ID, STRUCTID_ObjectType);
  void *deletedRow = Row(STRUCTID_Axle);
  // The row is still in its table, but a node that maps a deleted row is treated like one whose
  // row does not exist.
  RowHead(deletedRow)->Deleted = 1;
  ObjectMapEntry *onDeleted = Node(9, vehicle->General.ID, STRUCTID_Axle);
  onDeleted->ObjectID = RowHead(deletedRow)->ID;

  EXPECT_EQ(ValidateObjectMap(lib_), -1) << "struct id 110 is no mapped row";
  // Validation reports the bad struct id but carries on to the end, so the links are usable even
  // after -1.
  EXPECT_TRUE(Current());
  EXPECT_EQ(typed->General.Deleted, 1);
  EXPECT_EQ(lost->General.Deleted, 1);
  EXPECT_EQ(onDeleted->General.Deleted, 1);
  EXPECT_EQ(unit->General.Deleted, 0);
  EXPECT_EQ(sharing->Object, unit->Object);
  // The row's counter is rebuilt from the nodes that map it, two here, and decides later whether a
  // deletion may take the row along.
  EXPECT_EQ(RowHead(unit->Object)->UseCounter, 2);
  EXPECT_EQ(RowHead(vehicle->Object)->UseCounter, 1);
  // The counter of a node is 1 when it is added and goes to 0 here, unlike that of its row.
  EXPECT_EQ(vehicle->General.UseCounter, 0);
  EXPECT_EQ(lib_->FirstVehicleNode, vehicle);
  // Deleted nodes are left out of the links, so of the five children just these two remain.
  EXPECT_EQ(AllChildren(vehicle), (std::vector<ObjectMapEntry *>{sharing, unit}));
  EXPECT_EQ(unit->Parent, vehicle);
  // One line each for the missing row, the struct id 110 and the deleted row.
  ASSERT_EQ(DBHostText::Lines().size(), 3u);
  EXPECT_EQ(DBHostText::Lines()[0], u" OMID 0007 Obj Type 104 ID 777 can not find owned struct");
  EXPECT_EQ(DBHostText::Lines()[1], u" OMID 0008 Obj Type 110 ID 0 can not find owned struct");

  // A current map keeps its links; only the rows are recounted.
  GVInt32(block(), 66832) = 0;
  // This time the result is 1, since the three bad nodes are already marked deleted. The count
  // stays at 2 and does not grow to 4, so counting starts again from zero.
  EXPECT_EQ(ValidateObjectMap(lib_), 1);
  EXPECT_EQ(RowHead(unit->Object)->UseCounter, 2);
  EXPECT_EQ(DBHostText::Lines().size(), 3u);
  EXPECT_EQ(ValidateObjectMap(nullptr), -1);
}

TEST_F(ObjectMapTest, ValidationRemovesLaterDuplicateTaxonomyRows) {
  ASSERT_EQ(AddDefaultTypes(lib_), 1);
  ASSERT_EQ(AddDefaultCategories(lib_), 1);
  ASSERT_EQ(AddDefaultClassifications(lib_), 1);
  auto *copy = static_cast<ObjectType *>(ALLOCATE_RECORD(STRUCTID_ObjectType, int32_t(sizeof(ObjectType))));
  // The default types already hold struct id 107 with id -41. The copy joins the list after them,
  // which makes it the later of the two.
  copy->General.ID = -41;
  copy->RelatedStructID = 107;
  AddToLList(copy, &lib_->Types);
  auto *other = static_cast<ObjectType *>(ALLOCATE_RECORD(STRUCTID_ObjectType, int32_t(sizeof(ObjectType))));
  other->General.ID = -41;
  other->RelatedStructID = 108;  // same id, another struct id: kept
  AddToLList(other, &lib_->Types);
  auto *category = static_cast<ObjectCategory *>(ALLOCATE_RECORD(STRUCTID_ObjectCategory, int32_t(sizeof(ObjectCategory))));
  category->General.ID = -1;
  // The same rule holds for categories: a default with this struct id and id comes earlier in the
  // list, so this row has to go.
  category->RelatedStructID = 105;
  AddToLList(category, &lib_->Categories);
  EXPECT_EQ(ValidateObjectMap(lib_), 1);
  EXPECT_EQ(copy->General.Deleted, 1);
  EXPECT_EQ(other->General.Deleted, 0);
  EXPECT_EQ(category->General.Deleted, 1);
  EXPECT_EQ(FindTypeStruct(lib_, 107, -41)->General.Deleted, 0) << "the first row stays";
  int32_t deleted = 0;
  // The count over the whole list shows that no default type was taken for a duplicate.
  for (ObjectType *t = static_cast<ObjectType *>(lib_->Types.Head); t; t = NextRecord(t)) deleted += t->General.Deleted;
  EXPECT_EQ(deleted, 1);
}

TEST_F(ObjectMapTest, ValidationHangsVertexBlocksOnTheirShapesInOrder) {
  auto *a = static_cast<Shape *>(Row(STRUCTID_Shape, int32_t(sizeof(Shape))));
  // Shape b gets no node, so its vertices must be attached even though nothing in the tree uses
  // it.
  auto *b = static_cast<Shape *>(Row(STRUCTID_Shape, int32_t(sizeof(Shape))));
  AddObjectToObjectMap(lib_, lib_, 0, a);
  auto addBlock = [this](int32_t shapeID, int16_t number, int16_t lastIndex) {
    // A Vertex already has room for one point, so lastIndex more are added: a last index of 4
    // makes a block of five points.
    auto *v = static_cast<Vertex *>(
        ALLOCATE_RECORD(STRUCTID_Vertex, int32_t(sizeof(Vertex) + sizeof(VertexPoint) * lastIndex)));
    v->Header.Owner = lib_;
    v->ShapeID = shapeID;
    v->Number = number;
    v->LastIndex = lastIndex;
    AddToLList(v, &lib_->Vertices);
    return v;
  };
  // B's blocks first: A is then found through the index, not as the next shape of the table.
  Vertex *b1 = addBlock(b->General.ID, 1, 4);
  // The blocks of a are added as 2, 1, 3, so the order expected below must come from Number and
  // not from the table.
  Vertex *a2 = addBlock(a->General.ID, 2, 1);
  Vertex *a1 = addBlock(a->General.ID, 1, 0);
  Vertex *a3 = addBlock(a->General.ID, 3, 2);
  // A block numbered 0 is not hung on the shape, and its one point is missing from the count of 6
  // below.
  Vertex *unnumbered = addBlock(a->General.ID, 0, 0);
  // No shape has the id 999, so this block stays outside any chain, and validation still reports
  // success.
  Vertex *lost = addBlock(999, 1, 0);
  a->VertexCount = 50;  // stale caches are cleared
  EXPECT_EQ(ValidateObjectMap(lib_), 1);
  EXPECT_EQ(a->FirstVertex, a1);
  EXPECT_EQ(a1->NextVertex, a2);
  EXPECT_EQ(a2->NextVertex, a3);
  EXPECT_EQ(a3->NextVertex, nullptr);
  // The count adds LastIndex + 1 for each linked block and so replaces the stale 50 set above.
  EXPECT_EQ(a->VertexCount, 1 + 2 + 3);
  EXPECT_EQ(b->FirstVertex, b1);
  EXPECT_EQ(b->VertexCount, 5);
  EXPECT_EQ(unnumbered->NextVertex, nullptr);
  EXPECT_EQ(lost->NextVertex, nullptr);
  EXPECT_EQ(a->General.UseCounter, 1) << "only the node counts as a use of the shape";
  EXPECT_EQ(b->General.UseCounter, 0);
}

TEST_F(ObjectMapTest, ValidationReportsProgressWhileTheProgressFieldIsSet) {
  // The slots are untyped, so the functions have to match the signatures the library calls them
  // with; the compiler cannot check this.
  GVSlot(block(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&ProgressCalls::Show);
  GVSlot(block(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&ProgressCalls::Update);
  ProgressCalls::Positions().clear();
  for (int i = 0; i < 40; ++i) Add(lib_, 0, STRUCTID_VehicleGroup);
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  EXPECT_TRUE(ProgressCalls::Positions().empty()) << "the progress field is off";
  GVInt32(block(), 66872) = 1;
  // Without the reset the map would count as current after the first validation, and the second
  // would skip the work on the links.
  lib_->ObjectMapStamp = 0;
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  // 80 items (40 nodes twice): items 1, 33 and 65 of a total of 80.
  EXPECT_EQ(ProgressCalls::Positions(), (std::vector<int32_t>{40, 64, 88}));
  ProgressCalls::Positions().clear();
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  // With half the items just numbers 1 and 33 report, as a 65th is not reached.
  EXPECT_EQ(ProgressCalls::Positions(), (std::vector<int32_t>{41, 88})) << "a current map: 40 items in all";
}

TEST_F(ObjectMapTest, CachesAreDroppedAndRebuiltOnDemand) {
  ObjectMapEntry *vehicle = Add(lib_, 0, STRUCTID_Vehicle);
  EXPECT_EQ(OptionalObjectMapRebuild(lib_), 1);
  EXPECT_TRUE(Current());
  EXPECT_EQ(lib_->RootFirstChild, vehicle);
  EXPECT_EQ(FindObjectMapStruct(lib_, vehicle->General.ID), vehicle);
  // The id index has its own stamp, and the lookup above brought it up to date.
  EXPECT_EQ(lib_->IDIndexStamp, lib_->CurrentIDCounter);
  // Removing the caches clears both stamps along with the pointers, so nothing can go on following
  // links that are gone.
  EXPECT_EQ(RemoveObjectMapCaches(lib_), 1);
  EXPECT_EQ(lib_->RootFirstChild, nullptr);
  EXPECT_EQ(lib_->FirstVehicleNode, nullptr);
  EXPECT_EQ(lib_->ObjectMapStamp, 0);
  EXPECT_EQ(lib_->IDIndexStamp, 0);
  EXPECT_EQ(FindObjectMapStruct(lib_, vehicle->General.ID), vehicle) << "a stale map rebuilds the index";
  EXPECT_EQ(lib_->ObjectMapStamp, 0) << "a search never changes the map stamp";
  EXPECT_EQ(OptionalObjectMapRebuild(lib_), 1);
  EXPECT_EQ(lib_->FirstVehicleNode, vehicle);
  // The map is current at this point, so this is a rebuild that the optional call would not need
  // to make.
  EXPECT_EQ(ForceObjectMapRebuild(lib_), 1);
  EXPECT_EQ(lib_->FirstVehicleNode, vehicle);
  // A null library is accepted by the optional call, which reports 1, but is an error for the
  // forced one.
  EXPECT_EQ(OptionalObjectMapRebuild(nullptr), 1);
  EXPECT_EQ(ForceObjectMapRebuild(nullptr), -1);
}

TEST_F(ObjectMapTest, IdsFarApartAreSortedAndFound) {
  // The distance from -2000000000 to 2000000000 is 4000000000, more than 32 bits can hold with a
  // sign. A comparison by subtraction would wrap and sort these ids wrongly.
  const int32_t ids[] = {2000000000, -2000000000, 5, -7, 1000000, 2147483647, -2147483647};
  for (int32_t id : ids) {
    ObjectMapEntry *node = Node(id, 0);
    // With the same number in both fields, one list of ids tests both indexes.
    node->General.PreviousID = id;
  }
  Node(42, 0)->General.Deleted = 1;
  for (int32_t id : ids) {
    SCOPED_TRACE(id);
    ObjectMapEntry *found = FindObjectMapStruct(lib_, id);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->General.ID, id);
    ASSERT_NE(FindPreviousIDObjectMapStruct(lib_, id), nullptr);
    EXPECT_EQ(FindPreviousIDObjectMapStruct(lib_, id)->General.PreviousID, id);
  }
  EXPECT_EQ(FindObjectMapStruct(lib_, 42), nullptr) << "a deleted node is never found";
  EXPECT_EQ(FindObjectMapStruct(lib_, 6), nullptr);
  // The deleted node 42 was given no previous id, and a search for 0 must not return it.
  EXPECT_EQ(FindPreviousIDObjectMapStruct(lib_, 0), nullptr);
  const ObjectMapEntry *low = FindObjectMapStruct(lib_, -2000000000), *high = FindObjectMapStruct(lib_, 2000000000);
  // The comparisons give exactly -1, 0 or 1, not just a sign.
  EXPECT_EQ(CompareEntryIDs(low, high), -1);
  EXPECT_EQ(CompareEntryIDs(high, low), 1);
  EXPECT_EQ(CompareEntryIDs(low, low), 0);
  EXPECT_EQ(CompareEntryPreviousIDs(high, low), 1);
}

TEST_F(ObjectMapTest, CloneIsFoundBySourceIdAndMergeRewritesOrAddsNodes) {
  LibraryFileDetails *other = NewLibrary(false);
  // The number differs from the source's side, so the check below shows that the clone takes its
  // user from the target library.
  other->CurrentUserID = 7;
  ObjectMapEntry *source = Add(lib_, 0, STRUCTID_Vehicle);
  source->DistanceX = 123;
  source->ObjectOrder = 4;
  // Validation fills the source's pointers, so the null checks below prove that the clone does not
  // carry over links into another library.
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  ObjectMapEntry *copy = nullptr;
  ASSERT_EQ(CloneObjectMapEntry(source, other, &copy), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->General.ID, other->CurrentIDCounter);
  // The target library has given out no id yet and starts counting at 1001; the source's id
  // survives as PreviousID.
  EXPECT_EQ(copy->General.ID, 1001);
  EXPECT_EQ(copy->General.PreviousID, source->General.ID);
  EXPECT_EQ(copy->General.UserID, 7);
  EXPECT_EQ(copy->General.Library, other);
  EXPECT_EQ(copy->Header.Owner, other);
  EXPECT_EQ(copy->DistanceX, 123);
  EXPECT_EQ(copy->ObjectOrder, 4);
  EXPECT_EQ(copy->Object, nullptr);
  EXPECT_EQ(copy->NextSibling, nullptr);
  EXPECT_EQ(FindPreviousIDObjectMapStruct(other, source->General.ID), copy);
  EXPECT_EQ(CloneObjectMapEntry(nullptr, other, &copy), -1);
  // A failed clone clears the output, so the pointer from the earlier call cannot be mistaken for
  // a new node.
  EXPECT_EQ(copy, nullptr);

  // Merging back: the node of the same id is rewritten in place.
  ObjectMapEntry edited = *source;
  edited.DistanceY = 55;
  edited.ObjectOrder = 0;  // 0 keeps the order
  edited.ObjectStatus = 65534;
  void *newRow = Row(STRUCTID_Vehicle);
  int32_t id = 0;
  EXPECT_EQ(GetUpdatedObjectMapEntry(lib_, &edited, newRow, &id), source);
  EXPECT_EQ(id, source->General.ID);
  EXPECT_EQ(source->DistanceY, 55);
  EXPECT_EQ(source->ObjectOrder, 4);
  EXPECT_EQ(source->ObjectStatus, 65534);
  EXPECT_EQ(source->Object, newRow);
  // The mapped id follows the row passed in, not the one stored in edited, which still names the
  // old row.
  EXPECT_EQ(source->ObjectID, RowHead(newRow)->ID);

  // A node of unknown id is added under the node its ParentOMID names; without a row it is deleted.
  edited.General.ID = 5555;
  edited.ParentOMID = source->General.ID;
  edited.ObjectOrder = 9;
  ObjectMapEntry *added = GetUpdatedObjectMapEntry(lib_, &edited, Row(STRUCTID_Unit), &id);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, source);
  EXPECT_EQ(id, added->General.ID);
  EXPECT_EQ(added->ParentOMID, source->General.ID);
  // The order from the edited node is kept as it is, although this is the first child and would
  // otherwise get 1.
  EXPECT_EQ(added->ObjectOrder, 9);
  EXPECT_EQ(added->ObjectStructID, STRUCTID_Unit);
  // The node is passed as its own edited version, so the missing row is the one change.
  ObjectMapEntry *rowless = GetUpdatedObjectMapEntry(lib_, added, nullptr, &id);
  EXPECT_EQ(rowless, added);
  EXPECT_EQ(added->General.Deleted, 1);
  EXPECT_EQ(added->ObjectID, 0);
  EXPECT_EQ(added->Object, nullptr);
  edited.ParentOMID = 4444;  // no such parent
  EXPECT_EQ(GetUpdatedObjectMapEntry(lib_, &edited, Row(STRUCTID_Unit), &id), nullptr);
  // When the merge fails, the id is set to 0 and does not keep the value of the previous call.
  EXPECT_EQ(id, 0);
}

TEST_F(ObjectMapTest, DeletingAVehicleDeletesItsSubtreeAndKeepsSharedRows) {
  ObjectMapEntry *group = Add(lib_, 0, STRUCTID_VehicleGroup);
  void *sharedShape = Row(STRUCTID_Shape, int32_t(sizeof(Shape)));
  std::vector<ObjectMapEntry *> first, second;
  // Both subtrees are built alike and stored in one fixed order, so index 0 is the vehicle, 1 the
  // unit and 5 the shape in the checks below.
  for (std::vector<ObjectMapEntry *> *nodes : {&first, &second}) {
    ObjectMapEntry *vehicle = Add(group, 0, STRUCTID_Vehicle);
    ObjectMapEntry *unit = Add(vehicle, 0, STRUCTID_Unit);
    ObjectMapEntry *axleGroup = Add(unit, 0, STRUCTID_AxleGroup);
    ObjectMapEntry *axle = Add(axleGroup, 0, STRUCTID_Axle);
    ObjectMapEntry *shapeGroup = Add(unit, 0, STRUCTID_ShapeGroup);
    ObjectMapEntry *shape = AddObjectToObjectMap(lib_, shapeGroup, 0, sharedShape);
    *nodes = {vehicle, unit, axleGroup, axle, shapeGroup, shape};
  }
  ASSERT_EQ(ValidateObjectMap(lib_), 1);
  EXPECT_EQ(RowHead(sharedShape)->UseCounter, 2);
  int32_t counter = lib_->CurrentIDCounter;
  EXPECT_EQ(DeleteObjectTreeObject(lib_, first[0]->General.ID), 1);
  for (ObjectMapEntry *node : first) {
    EXPECT_EQ(node->General.Deleted, 1);
    // The shared shape is left out here, as the second subtree still uses it; its counter drops
    // from 2 to 1 instead.
    if (node->Object != sharedShape) {
      EXPECT_EQ(RowHead(node->Object)->Deleted, 1);
    }
  }
  for (ObjectMapEntry *node : second) {
    EXPECT_EQ(node->General.Deleted, 0);
    EXPECT_EQ(RowHead(node->Object)->Deleted, 0);
  }
  EXPECT_EQ(RowHead(sharedShape)->UseCounter, 1);
  // The deletion takes one id from the counter, however many nodes go. The map is stamped again
  // with the new value, or the links would be stale now.
  EXPECT_EQ(lib_->CurrentIDCounter, counter + 1);
  EXPECT_TRUE(Current()) << "the links stay current";
  EXPECT_EQ(lib_->Modified, 1);
  EXPECT_EQ(lib_->FirstVehicleNode, second[0]);
  // The chain of vehicles is kept up as well: the deleted vehicle is gone from its start, and the
  // second has none behind it.
  EXPECT_EQ(second[0]->NextVehicle, nullptr);
  EXPECT_EQ(AllChildren(group), std::vector<ObjectMapEntry *>{second[0]});
  // The search climbs from the shape node through its parents to the first of the wanted kind, and
  // gives null if the root comes first.
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_VehicleGroup, second[5]), group);
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_Unit, second[5]), second[1]);
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_Linkage, second[5]), nullptr);
  // Deleting the second one also deletes the shape.
  EXPECT_EQ(DeleteObjectTreeObject(lib_, second[0]->General.ID), 1);
  // The counter was down to 1, so this deletion removes the last use and the row goes with it.
  EXPECT_EQ(RowHead(sharedShape)->Deleted, 1);
  EXPECT_EQ(DeleteObjectTreeObject(lib_, second[0]->General.ID), -1) << "no node has that id any more";
}

TEST_F(ObjectMapTest, DeletingNeedsRightsAndAnExistingNode) {
  struct Case {
    int32_t access, editAllowed, expected;
  };
  // Level 0 is refused even with EditAllowed, level 1 depends on EditAllowed, and level 3 does not
  // need it.
  const Case cases[] = {{0, 0, -1}, {0, 1, -1}, {1, 0, -1}, {1, 1, 1}, {3, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "access " << c.access << " edit " << c.editAllowed);
    // The last round may have left lower rights, under which the node for this case could not be
    // added.
    lib_->AccessLevel = 3;
    ObjectMapEntry *node = Add(lib_, 0, STRUCTID_VehicleGroup);
    lib_->AccessLevel = c.access;
    lib_->EditAllowed = c.editAllowed;
    EXPECT_EQ(DeleteObjectTreeObject(lib_, node->General.ID), c.expected);
    EXPECT_EQ(node->General.Deleted, c.expected == 1 ? 1 : 0);
  }
  lib_->AccessLevel = 3;
  // 0 stands for the library as a parent and names no node, so the whole tree cannot be deleted
  // this way.
  EXPECT_EQ(DeleteObjectTreeObject(lib_, 0), -1);
  EXPECT_EQ(DeleteObjectTreeObject(lib_, 98765), -1);
  EXPECT_EQ(DeleteObjectTreeObject(nullptr, 1), -1);
}

TEST_F(ObjectMapTest, ParentLoopsAreTakenOutOfTheTree) {
  ObjectMapEntry *a = Node(101, 102), *b = Node(102, 101);  // a two-node cycle
  ObjectMapEntry *below = Node(103, 101);                   // hangs below the cycle
  ObjectMapEntry *self = Node(104, 104);                    // its own parent
  ObjectMapEntry *sound = Node(105, 0);
  ObjectMapEntry *child = Node(106, 105);
  ObjectMapEntry *orphan = Node(107, 999);                  // its parent does not exist
  ObjectMapEntry *orphanChild = Node(108, 107);

  // Walks on the damaged map return before and after validation.
  EXPECT_EQ(GetNextChild(lib_, a, nullptr), b);
  EXPECT_EQ(GetNextOrderedChild(lib_, a, 0, 0, nullptr), nullptr) << "orders are 0";
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_Vehicle, below), nullptr);
  EXPECT_TRUE(Current()) << "the climb validated the library";
  EXPECT_EQ(a->General.Deleted, 1);

  // The climb has already marked nodes as deleted. The flags and the stamp are reset so that the
  // direct call below starts from the same damaged tree.
  for (ObjectMapEntry *n : {a, b, below, self, sound, child, orphan, orphanChild}) n->General.Deleted = 0;
  lib_->ObjectMapStamp = 0;
  EXPECT_EQ(ValidateObjectMap(lib_), -1);
  // Node 103 is in no cycle itself but can reach the root just through one, so it goes too.
  for (ObjectMapEntry *n : {a, b, below, self}) EXPECT_EQ(n->General.Deleted, 1) << n->General.ID;
  // A missing parent is not a loop: the orphan and its child keep their records but are not
  // reached from the root.
  for (ObjectMapEntry *n : {sound, child, orphan, orphanChild}) EXPECT_EQ(n->General.Deleted, 0) << n->General.ID;
  EXPECT_EQ(AllChildren(lib_), std::vector<ObjectMapEntry *>{sound});
  EXPECT_EQ(AllChildren(sound), std::vector<ObjectMapEntry *>{child});
  EXPECT_EQ(orphan->Parent, nullptr);
  EXPECT_EQ(GetNextChild(lib_, a, nullptr), nullptr);
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_Vehicle, below), nullptr);
  EXPECT_EQ(DeleteObjectTreeObject(lib_, a->General.ID), -1);
  EXPECT_EQ(DeleteObjectTreeObject(lib_, sound->General.ID), 1);
  EXPECT_EQ(child->General.Deleted, 1);

  // Parent links that loop while the map counts as current: the climb still ends.
  ObjectMapEntry *x = Node(201, 0), *y = Node(202, 0);
  // Setting the stamp by hand makes the map look current, so the climb trusts the links and has no
  // validation to protect it.
  lib_->ObjectMapStamp = lib_->CurrentIDCounter;
  x->Parent = y;
  y->Parent = x;
  EXPECT_EQ(GetParentLevelDetails(STRUCTID_Vehicle, x), nullptr);
  // The false links are cleared so that the steps below do not run into the loop.
  x->Parent = y->Parent = nullptr;

  // A node mapping its own id through a stale map: deleting it validates first and refuses.
  ObjectMapEntry *late = Node(301, 301);
  EXPECT_FALSE(Current());
  EXPECT_EQ(DeleteObjectTreeObject(lib_, late->General.ID), -1);
  EXPECT_EQ(late->General.Deleted, 1);
}

// The loop search keys its states by the id index: a table out of id order, and ids held twice (the
// parent id names the first of them, as FindObjectMapStruct finds it), give the same verdicts.
TEST_F(ObjectMapTest, ParentLoopsAreFoundInAnyTableOrder) {
  ObjectMapEntry *below = Node(508, 502);                 // under the cycle, listed first
  ObjectMapEntry *a = Node(503, 502), *b = Node(502, 503);  // a two-node cycle, ids descending
  ObjectMapEntry *sound = Node(501, 0);
  ObjectMapEntry *twinA = Node(506, 501);                 // the first node of id 506: under the sound one
  ObjectMapEntry *twinB = Node(506, 507);                 // the second of id 506 ...
  ObjectMapEntry *twinChild = Node(507, 506);             // ... under which this one hangs, through the first
  ObjectMapEntry *late = Node(504, 0);
  EXPECT_EQ(ValidateObjectMap(lib_), -1);
  for (ObjectMapEntry *n : {below, a, b}) EXPECT_EQ(n->General.Deleted, 1) << n->General.ID;
  // 507 climbs to the first 506, then to 501 and the root. Had its parent id meant the second 506,
  // these two would form a cycle and be deleted.
  for (ObjectMapEntry *n : {sound, twinA, twinB, twinChild, late}) EXPECT_EQ(n->General.Deleted, 0) << n->General.ID;
  EXPECT_EQ(FindObjectMapStruct(lib_, 506), twinA);
  // 502 was in the cycle and is deleted, so the index no longer returns it.
  EXPECT_EQ(FindObjectMapStruct(lib_, 502), nullptr);
  EXPECT_EQ(FindObjectMapStruct(lib_, 504), late);
}

TEST_F(ObjectMapTest, DeepSubtreesStopAtTheDepthLimitWithoutExhaustingTheStack) {
  for (int32_t levels : {kObjectTreeDepthLimit, 10000}) {
    SCOPED_TRACE(levels);
    int32_t base = levels * 10;
    std::vector<ObjectMapEntry *> chain;
    // Each node hangs under the one before it, so the tree is as deep as the chain is long, with
    // the first node at the root.
    for (int32_t i = 0; i < levels; ++i) chain.push_back(Node(base + i, i == 0 ? 0 : base + i - 1));
    // The climb from the deepest node passes nothing but units and reaches the root. It also
    // validates the map, so the deletion starts with current links.
    EXPECT_EQ(GetParentLevelDetails(STRUCTID_Vehicle, chain.back()), nullptr);
    EXPECT_TRUE(Current());
    int32_t expected = levels > kObjectTreeDepthLimit ? -1 : 1;
    EXPECT_EQ(DeleteObjectTreeObject(lib_, chain.front()->General.ID), expected);
    // Looking at both ends shows that a refusal leaves the subtree whole; it must not stop halfway
    // with the upper part deleted.
    EXPECT_EQ(chain.front()->General.Deleted, expected == 1 ? 1 : 0);
    EXPECT_EQ(chain.back()->General.Deleted, expected == 1 ? 1 : 0);
    if (expected == 1) {
      EXPECT_EQ(RowHead(chain.back()->Object)->Deleted, 1);
    }
  }
  // One level more than the limit is refused as a whole.
  std::vector<ObjectMapEntry *> chain;
  // The <= makes one node more than the limit, the smallest chain that has to be refused.
  for (int32_t i = 0; i <= kObjectTreeDepthLimit; ++i) chain.push_back(Node(900000 + i, i == 0 ? 0 : 900000 + i - 1));
  EXPECT_EQ(DeleteObjectTreeObject(lib_, chain.front()->General.ID), -1);
  EXPECT_EQ(chain.front()->General.Deleted, 0);
  // The two children are the tops of the refused chains, the one of 10000 nodes and this one; the
  // chain at the limit was deleted.
  EXPECT_EQ(AllChildren(lib_).size(), 2u) << "the refused chain keeps its place";
}

}  // namespace
