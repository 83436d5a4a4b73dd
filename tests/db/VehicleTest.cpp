// Vehicles and vehicle groups: defaults, matching and clone; whether a vehicle exists in another
// library; and the copy of object subtrees between libraries (orders, refusals, reuse of equal rows,
// translated references).
#include "VehicleTreeFixture.h"
#include "clay/CLAY_STUBS.h"
#include "platform/win/WinString.h"

namespace {

int32_t gGUIDs = 0;
// Stands in for the host's GUID service and gives a new text on each call, so two default rows
// differ in GUID unless a test sets them equal. The counter runs on from test to test, so no test
// may rely on a particular number.
int32_t CountingGUID(sChar **guid) {
  char16_t text[40];
  WFormat(text, 40, u"{GUID-%li}", int32_t(++gGUIDs));
  CopyTosChar(SCHAR_TAG, guid, text);
  return 1;
}

class VehicleTest : public VehicleTreeTest {
 protected:
  // The slot is filled after the base set-up, so this function is the one in force when a test
  // starts. Tests that need a host without the service set the slot to null themselves.
  void SetUp() override {
    VehicleTreeTest::SetUp();
    GVSlot(block(), SLOT_GetsCharGUID) = reinterpret_cast<void *>(&CountingGUID);
  }
  // A parent node with children (axle groups) at the given orders.
  static ObjectMapEntry *ParentWithOrders(LibraryFileDetails *lib, std::vector<int16_t> orders,
                                          std::vector<ObjectMapEntry *> *children) {
    // AddAxleGroup gives each child an order of its own, which is then overwritten, so gaps such
    // as {1, 7} can be set up. The children come back in creation order, and Orders reads them in
    // that sequence whatever their place in the tree.
    ObjectMapEntry *unit = AddUnit(lib, AddVehicle(lib));
    for (int16_t o : orders) {
      ObjectMapEntry *c = AddAxleGroup(lib, unit, -2);
      c->ObjectOrder = o;
      children->push_back(c);
    }
    return unit;
  }
  static std::vector<int32_t> Orders(const std::vector<ObjectMapEntry *> &entries) {
    std::vector<int32_t> orders;
    for (ObjectMapEntry *e : entries) orders.push_back(e->ObjectOrder);
    return orders;
  }
  // The live entry of lib copied from the entry previousID (the copy's own previous id).
  static ObjectMapEntry *CopiedFrom(LibraryFileDetails *lib, int32_t previousID) {
    // Returns the first live entry with that previous id, or null. Deleted entries stay in the
    // list and could carry the same previous id, so they are skipped.
    for (auto *n = static_cast<ObjectMapEntry *>(lib->ObjectMap.Head); n; n = NextRecord(n))
      if (!n->General.Deleted && n->General.PreviousID == previousID) return n;
    return nullptr;
  }
};

TEST_F(VehicleTest, DefaultVehicleAndTheOneDefaultGroup) {
  LibraryFileDetails *lib = NewLibrary();
  Vehicle *v = GetDefaultVehicle(lib);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->General.ID, 1001);
  EXPECT_EQ(Text(v->General.Name), u"(Unnamed)");
  EXPECT_EQ(v->General.TypeID, -3);
  EXPECT_EQ(v->General.CategoryID, -1);
  EXPECT_EQ(v->General.ClassificationID, -1);
  EXPECT_EQ(v->General.Status, -1);
  EXPECT_EQ(v->General.UseCounter, 1);
  EXPECT_EQ(v->General.Library, lib);
  EXPECT_FALSE(Text(v->GUID).empty());
  EXPECT_EQ(lib->Vehicles.Tail, v);

  VehicleGroup *g = GetDefaultVehicleGroup(lib);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->General.UseCounter, 1);
  EXPECT_EQ(g->General.TypeID, -1);
  // The counting service gives every call a new GUID, so reuse here shows that the GUID is left
  // out when groups are compared. The second request adds a use to the same row and no row to the
  // list.
  VehicleGroup *again = GetDefaultVehicleGroup(lib);
  EXPECT_EQ(again, g) << "an equal group is reused, whatever its GUID";
  EXPECT_EQ(g->General.UseCounter, 2);
  EXPECT_EQ(CountLListElements(&lib->VehicleGroups), 1);

  GVSlot(block(), SLOT_GetsCharGUID) = nullptr;
  Vehicle *noGUID = GetDefaultVehicle(lib);
  EXPECT_EQ(noGUID->GUID, nullptr) << "without the host's GUID service the GUID stays empty";
}

TEST_F(VehicleTest, MatchingAndCloneOfVehicles) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  Vehicle *v = GetDefaultVehicle(a);
  CopyTosChar(SCHAR_TAG, &v->General.Name, u"Bus");
  CopyTosChar(SCHAR_TAG, &v->IDCode, u"B1");
  // The text sits behind a pointer inside an array element, so copying the array alone would leave
  // both vehicles with the same string. The checks below compare the text and the pointer
  // separately for this reason.
  v->SummaryAttributes[0] = {16, 2, 1, 0, nullptr};
  CopyTosChar(SCHAR_TAG, &v->SummaryAttributes[0].Text, u"n/a");
  v->OwnedBlock = ALLOCATE_RECORD(STRUCTID_PointBuffer, 16);

  Vehicle *copy = nullptr;
  ASSERT_EQ(CloneVehicle(v, b, &copy, 1, 1), 1);
  EXPECT_EQ(Text(copy->General.Name), u"Copy of Bus");
  EXPECT_EQ(Text(copy->GUID), Text(v->GUID)) << "a renamed copy keeps the GUID";
  EXPECT_NE(copy->GUID, v->GUID);
  EXPECT_NE(copy->IDCode, v->IDCode);
  EXPECT_EQ(Text(copy->SummaryAttributes[0].Text), u"n/a");
  EXPECT_NE(copy->SummaryAttributes[0].Text, v->SummaryAttributes[0].Text);
  // The block belongs to the source row. The copy starts without one, so the two rows never
  // release the same memory.
  EXPECT_EQ(copy->OwnedBlock, nullptr);
  EXPECT_EQ(copy->General.PreviousID, v->General.ID);

  Vehicle *plain = nullptr;
  // Without the rename flag the name stays "Bus", so this row can match v. The earlier copy is
  // called "Copy of Bus" and is passed over although it was added first.
  ASSERT_EQ(CloneVehicle(v, b, &plain, 0, 0), 1);
  EXPECT_EQ(FindMatchingVehicleID(b, v), plain->General.ID);
  Vehicle *reused = nullptr;
  ASSERT_EQ(CloneVehicle(v, b, &reused, 1, 0), 1);
  EXPECT_EQ(reused, plain);
  // Once plain differs, the answer is 0. This also confirms that the renamed copy does not match.
  // The field is set back before the GUID is changed, so that each check tests one difference.
  plain->Flags = 4;
  EXPECT_EQ(FindMatchingVehicleID(b, v), 0) << "Flags take part";
  plain->Flags = 0;
  CopyTosChar(SCHAR_TAG, &plain->GUID, u"{other}");
  EXPECT_EQ(FindMatchingVehicleID(b, v), 0) << "the GUID takes part";

  VehicleGroup *g = GetDefaultVehicleGroup(a);
  VehicleGroup *gc = nullptr;
  ASSERT_EQ(CloneVehicleGroup(g, b, &gc, 0, 0), 1);
  EXPECT_EQ(Text(gc->GUID), Text(g->GUID));
  EXPECT_NE(gc->GUID, g->GUID);
  gc->IsNotes = 1;
  EXPECT_EQ(FindMatchingVehicleGroupID(b, g), gc->General.ID) << "IsNotes and GUID do not take part";
}

// Until the object enabler supplies GUIDs the service answers -11 and vehicles keep an empty GUID;
// such vehicles are not thereby one object.
TEST_F(VehicleTest, EmptyGUIDsNeverMatch) {
  GVSlot(block(), SLOT_GetsCharGUID) = nullptr;
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  Vehicle *v = GetDefaultVehicle(a);
  Vehicle *w = GetDefaultVehicle(b);
  ASSERT_EQ(sCharLen(v->GUID), 0);
  EXPECT_EQ(FindMatchingVehicleID(b, v), 0) << "two empty GUIDs";
  // v still has a null GUID while w now has a text of length 0. The two forms count as the same
  // missing GUID, and neither can match.
  CopyTosChar(SCHAR_TAG, &w->GUID, u"");
  EXPECT_EQ(FindMatchingVehicleID(b, v), 0) << "a null and an empty GUID";
  Vehicle *copy = nullptr;
  // The match flag is on, yet a second row is added to b. Reuse depends on a match, and two
  // vehicles without a GUID do not have one.
  ASSERT_EQ(CloneVehicle(v, b, &copy, 1, 0), 1);
  EXPECT_NE(copy, w) << "no reuse of a row that only looks the same";
  EXPECT_EQ(CountLListElements(&b->Vehicles), 2);
  // b now holds w and the copy made above, whose GUID is empty. Only w can match, and its GUID
  // differs from v's in letter case alone.
  CopyTosChar(SCHAR_TAG, &v->GUID, u"{same}");
  CopyTosChar(SCHAR_TAG, &w->GUID, u"{SAME}");
  EXPECT_EQ(FindMatchingVehicleID(b, v), w->General.ID) << "given GUIDs still compare, without case";
}

TEST_F(VehicleTest, AVehicleExistsWhenItsTreeIsTheSame) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *pool = NewLibrary();
  TractorTree t = AddTractor(a);
  ObjectMapEntry *trailer = AddUnit(a, t.vehicle, false);
  AddCoupling(a, trailer, -2);
  // The start value -7 shows that the output id is left alone when no vehicle is found, so a
  // caller must test the return value before using it.
  int32_t id = -7;
  EXPECT_EQ(VehicleExists(t.vehicle, pool, &id), 0);
  EXPECT_EQ(id, -7);

  int32_t copyID = 0;
  ASSERT_EQ(CopyObjectTreeObject(a, t.vehicle->General.ID, pool, 0, -1, &copyID, 1, 0), 1);
  ObjectMapEntry *copy = FindObjectMapStruct(pool, copyID);
  ASSERT_NE(copy, nullptr);
  Vehicle *row = RowOf<Vehicle>(copy);
  // FindMatchingVehicleID counts the GUID and Flags, and VehicleExists does not: it looks for the
  // same vehicle by its tree, not for a row that could be reused. The three fields are changed
  // together, so one match clears them all.
  CopyTosChar(SCHAR_TAG, &row->GUID, u"{another}");
  CopyTosChar(SCHAR_TAG, &row->IDCode, u"X9");
  row->Flags = 8;
  EXPECT_EQ(VehicleExists(t.vehicle, pool, &id), 1) << "GUID, IDCode and Flags do not count";
  EXPECT_EQ(id, copyID);

  // A unit that differs: not the same vehicle.
  std::vector<ObjectMapEntry *> units = Kids(pool, copy, STRUCTID_Unit);
  ASSERT_EQ(units.size(), 2u);
  Unit *secondUnit = RowOf<Unit>(units[1]);
  // The change is in the second unit, so comparing the first unit alone would miss it. Setting
  // 4000, the default, back makes the trees equal again and shows that nothing else had changed.
  secondUnit->LockToLockTimeFwd = 1;
  EXPECT_EQ(VehicleExists(t.vehicle, pool, &id), 0);
  secondUnit->LockToLockTimeFwd = 4000;
  EXPECT_EQ(VehicleExists(t.vehicle, pool, &id), 1);

  // A vehicle without units matches only a vehicle without units.
  ObjectMapEntry *bare = AddVehicle(a);
  // The only vehicle in the pool so far has two units, so the bare one finds nothing until an
  // equally bare one is added.
  EXPECT_EQ(VehicleExists(bare, pool, &id), 0);
  ObjectMapEntry *bareCopy = AddVehicle(pool);
  EXPECT_EQ(VehicleExists(bare, pool, &id), 1);
  EXPECT_EQ(id, bareCopy->General.ID);
}

TEST_F(VehicleTest, InsertOrdersOfACopy) {
  struct Case {
    const char *what;
    std::vector<int16_t> orders;
    int32_t insertAt;
    int32_t copyOrder;
    std::vector<int32_t> after;
  };
  // An insert moves the later children up only when the order is taken: at 3, {1, 2, 3, 4} becomes
  // {1, 2, 4, 5}, while {1, 2, 4} has a gap there and stays as it is. -1 appends after the highest
  // order, not after the number of children, so {1, 7} gives 8 and not 3.
  const Case cases[] = {
      {"into a taken order", {1, 2, 3, 4}, 3, 3, {1, 2, 4, 5}},
      {"into a free order", {1, 2, 4}, 3, 3, {1, 2, 4}},
      {"appended", {1, 7}, -1, 8, {1, 7}},
      {"appended to none", {}, -1, 1, {}},
  };
  for (const Case &c : cases) {
    LibraryFileDetails *source = NewLibrary();
    LibraryFileDetails *dest = NewLibrary();
    TractorTree t = AddTractor(source);
    std::vector<ObjectMapEntry *> children;
    ObjectMapEntry *parent = ParentWithOrders(dest, c.orders, &children);
    int32_t id = 0;
    ASSERT_EQ(CopyObjectTreeObject(source, t.rear->General.ID, dest, parent->General.ID, c.insertAt, &id, 0, 0), 1)
        << c.what;
    ObjectMapEntry *copy = FindObjectMapStruct(dest, id);
    ASSERT_NE(copy, nullptr) << c.what;
    EXPECT_EQ(copy->ObjectOrder, c.copyOrder) << c.what;
    EXPECT_EQ(copy->ParentOMID, parent->General.ID) << c.what;
    EXPECT_EQ(Orders(children), c.after) << c.what;
    EXPECT_EQ(Kids(dest, copy, STRUCTID_Axle).size(), 1u) << c.what << ": the axle comes with its group";
  }
}

TEST_F(VehicleTest, CopyWithinOneLibraryAndItsRefusals) {
  LibraryFileDetails *lib = NewLibrary();
  std::vector<ObjectMapEntry *> children;
  ObjectMapEntry *parent = ParentWithOrders(lib, {1, 2, 3, 4}, &children);
  int32_t id = 0;
  // The source is itself one of the children that move. It is copied from order 4 to order 2, so
  // the old 2, 3 and 4 become 3, 4 and 5 and the source ends at 5.
  ASSERT_EQ(CopyObjectTreeObject(lib, children[3]->General.ID, lib, parent->General.ID, 2, &id, 0, 0), 1);
  EXPECT_EQ(FindObjectMapStruct(lib, id)->ObjectOrder, 2);
  EXPECT_EQ(Orders(children), (std::vector<int32_t>{1, 3, 4, 5}));

  TractorTree t = AddTractor(lib);
  // Taken before the refused calls, so that a call which used up an ID or added an entry before
  // giving up would show in the checks after the loop.
  int32_t counter = lib->CurrentIDCounter;
  int32_t nodes = CountLListElements(&lib->ObjectMap);
  struct Refusal {
    const char *what;
    LibraryFileDetails *source;
    int32_t sourceID, parentID;
  };
  // The first two cases would put the copy inside the tree being copied. The third would add to
  // the very list of top-level objects it is copying.
  const Refusal refusals[] = {
      {"under one of its own units", lib, t.vehicle->General.ID, t.unit->General.ID},
      {"under itself", lib, t.unit->General.ID, t.unit->General.ID},
      {"every top-level object into its own library", lib, 0, 0},
      {"a missing object", lib, 99999, 0},
      {"a missing parent", lib, t.unit->General.ID, 99999},
  };
  for (const Refusal &r : refusals) {
    EXPECT_EQ(CopyObjectTreeObject(r.source, r.sourceID, lib, r.parentID, -1, &id, 0, 0), -1) << r.what;
    // id still held the result of the successful copy above, so this shows that a refusal sets the
    // output to 0 and does not leave an old ID behind.
    EXPECT_EQ(id, 0) << r.what;
  }
  EXPECT_EQ(lib->CurrentIDCounter, counter) << "a refusal changes nothing";
  EXPECT_EQ(CountLListElements(&lib->ObjectMap), nodes);

  LibraryFileDetails *other = NewLibrary();
  // The access level of the destination decides here. The source library and object are the same
  // kind that copied without trouble before.
  for (int32_t level : {1, 0}) {
    other->AccessLevel = level;
    EXPECT_EQ(CopyObjectTreeObject(lib, t.vehicle->General.ID, other, 0, -1, &id, 0, 0), -1) << level;
  }
  EXPECT_EQ(other->ObjectMap.Head, nullptr);
}

TEST_F(VehicleTest, CopyReusesEqualRowsAndTranslatesReferences) {
  LibraryFileDetails *source = NewLibrary();
  LibraryFileDetails *pool = NewLibrary();
  TractorTree t = AddTractor(source);
  TractorTree other = AddTractor(source);
  t.rear->LinkedToOMID = t.front->General.ID;          // inside the copied tree
  t.front->LinkedToOMID = other.front->General.ID;     // outside it
  Axle *poolAxle = GetDefaultAxle(pool, -23);

  int32_t id = 0;
  // The match flag is on, so equal rows of the pool can be used again, and renaming is off. Parent
  // 0 puts the unit at the top level of the pool.
  ASSERT_EQ(CopyObjectTreeObject(source, t.unit->General.ID, pool, 0, -1, &id, 1, 0), 1);
  ObjectMapEntry *unit = FindObjectMapStruct(pool, id);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->FromOMID, unit->General.ID) << "the unit stays its own anchor";
  ObjectMapEntry *front = CopiedFrom(pool, t.front->General.ID);
  ObjectMapEntry *rear = CopiedFrom(pool, t.rear->General.ID);
  ObjectMapEntry *body = CopiedFrom(pool, t.body->General.ID);
  ASSERT_TRUE(front && rear && body);
  // The source IDs mean nothing in the pool, so anchors and links must be translated to the new
  // entries. The front group was its own anchor and stays so, while the rear group and the body
  // point at the new front group.
  EXPECT_EQ(front->FromOMID, front->General.ID);
  EXPECT_EQ(rear->FromOMID, front->General.ID);
  EXPECT_EQ(body->FromOMID, front->General.ID);
  EXPECT_EQ(rear->LinkedToOMID, front->General.ID);
  EXPECT_EQ(front->LinkedToOMID, 0) << "a reference leaving the copied tree";
  // The distance is resolved through the copied anchors, so a wrong translation of FromOMID would
  // show here even if DistanceX was copied correctly.
  EXPECT_DOUBLE_EQ(PositionOf(pool, rear), 3000000.0);

  // Both axles are equal to the pool's own axle row: it is used, its previous id the source's.
  std::vector<ObjectMapEntry *> axles = Kids(pool, front, STRUCTID_Axle);
  ASSERT_EQ(axles.size(), 1u);
  EXPECT_EQ(axles[0]->ObjectID, poolAxle->General.ID);
  EXPECT_EQ(axles[0]->Object, poolAxle);
  EXPECT_EQ(poolAxle->General.PreviousID, RowOf<Axle>(Kids(source, t.rear, STRUCTID_Axle)[0])->General.ID);
  // The axle entries under the front and the rear group both map the one row the pool already had.
  // No axle row is added, and the two entries make up its use count of 2.
  EXPECT_EQ(CountLListElements(&pool->Axles), 1);
  EXPECT_EQ(poolAxle->General.UseCounter, 2) << "validation counts the entries that map it";
  EXPECT_EQ(pool->Modified, 1);
}

TEST_F(VehicleTest, CopyOfEveryTopLevelObject) {
  LibraryFileDetails *source = NewLibrary();
  LibraryFileDetails *dest = NewLibrary();
  AddTractor(source);
  ObjectMapEntry *group = Hang(source, source, GetDefaultVehicleGroup(source));
  AddVehicle(source, -3, group);
  AddTractor(dest);
  // Source ID 0 stands for all top-level objects, which is allowed here because the destination is
  // another library. The output id may be null, and the last argument asks for renaming.
  ASSERT_EQ(CopyObjectTreeObject(source, 0, dest, 0, -1, nullptr, 0, 1), 1);
  // After the source's map is rebuilt its top-level list runs in reverse table order.
  std::vector<ObjectMapEntry *> top = Kids(dest, dest);
  std::vector<int32_t> structs;
  for (ObjectMapEntry *e : top) structs.push_back(e->ObjectStructID);
  // The tractor vehicle already in dest keeps order 1 and the copies are appended as 2 and 3. The
  // vehicle group, struct 101, comes before the vehicle, struct 102, although it was added to the
  // source later.
  EXPECT_EQ(Orders(top), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(structs, (std::vector<int32_t>{102, 101, 102}));
  ObjectMapEntry *copiedGroup = top[1];
  EXPECT_EQ(Text(RowOf<VehicleGroup>(copiedGroup)->General.Name), u"Copy of (Unnamed)");
  std::vector<ObjectMapEntry *> inGroup = Kids(dest, copiedGroup);
  // Renaming reaches only the objects copied to the top level. The vehicle in the group and the
  // unit in the vehicle come along as children and keep their names.
  ASSERT_EQ(inGroup.size(), 1u);
  EXPECT_EQ(Text(RowOf<Vehicle>(inGroup[0])->General.Name), u"(Unnamed)") << "no rename below a vehicle group";
  ObjectMapEntry *vehicle = top[2];
  EXPECT_EQ(Text(RowOf<Vehicle>(vehicle)->General.Name), u"Copy of (Unnamed)");
  EXPECT_EQ(Text(RowOf<Unit>(Kids(dest, vehicle, STRUCTID_Unit)[0])->General.Name), u"(Unnamed)")
      << "no rename below a vehicle";
}

}  // namespace
