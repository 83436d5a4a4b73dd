// Standard objects: kinds, binding and numbering, fixed lengths, links and their update passes, deep
// copies and transforms, on bare heads in one drawing.
#include "StandardObjectFixture.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_WarningSymbols.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_MATRIX.h"
#include "inc/ParkingRecords.h"

#include <cmath>
#include <memory>
#include <utility>

namespace {

// A handler set for one drawing-model kind that records what the update pass asks of it.
struct RecordingKind {
  // The pointers are kept only to be compared by identity; tests never follow the recorded link,
  // so it may be freed after the call.
  struct Call {
    void *controller;
    void *controlled;
    void *link;
    int32_t value;
  };
  std::vector<Call> updates;
  std::vector<void *> transforms;
  std::vector<int32_t> nestedResults;  // what UpdateControlEntities answered inside the handler
  // Handed back by Update; at 0 the pass marks the controlled object with LINKED_UpdateFailed.
  int32_t updateResult = 1;
  // Answer of IsControlledBy; at 0 the pass treats the link as rejected and removes it on both
  // sides.
  int32_t linkCheck = 1;
  // Read only inside Register, so a test has to set it before registering the kind; setting it
  // later has no effect.
  bool withLinkCheck = false;
  bool nested = false;  // the handler updates what the controlled object controls in turn

  // Handlers are plain function pointers with no context argument, so what they record has to sit
  // in one static object. It outlives each test, which is why StandardObjectLinkTest resets it in
  // SetUp.
  static RecordingKind &Get() {
    static RecordingKind kind;
    return kind;
  }
  static int32_t Update(void *controller, void *controlled, void *link, int32_t value) {
    // Recorded before any nested pass, so updates lists the outer call first. nestedResults fills
    // the other way round, because an inner pass has to return before the outer one has an answer.
    Get().updates.push_back({controller, controlled, link, value});
    if (Get().nested) Get().nestedResults.push_back(UpdateControlEntities(controlled, value, nullptr));
    return Get().updateResult;
  }
  static int32_t Transform(void *record, sMatrix *) {
    Get().transforms.push_back(record);
    return 1;
  }
  static int32_t IsControlledBy(void *, void *) { return Get().linkCheck; }

  // Handlers not set here stay null through the value initialisation. A failing ASSERT leaves only
  // this function, not the test that called it, so that test would run on without the kind.
  static void Register(uint32_t entityType, uint32_t dataStructID) {
    DwgExternalEntityFunctions k{};
    k.EntityType = entityType;
    k.DataStructID = dataStructID;
    k.UpdateFromController = &Update;
    k.Transform = &Transform;
    if (Get().withLinkCheck) k.IsControlledBy = &IsControlledBy;
    ASSERT_EQ(RegisterDwgExternalEntityFunctions(&k, __FILE__, __LINE__), 1);
  }
};

// Compares the whole flags value, not a mask: a link that carries further bits besides those asked
// for is not counted.
int32_t CountLinks(const MelbrinCadEntity *object, uint16_t flags) {
  int32_t n = 0;
  for (auto *l = static_cast<ControlEntity *>(object->HostData.ControlEntities.Head); l; l = NextRecord(l))
    n += l->Flags == flags ? 1 : 0;
  return n;
}

// New links go to the tail, so this is the oldest link still in the list, or null when the object
// has none.
ControlEntity *FirstLink(const MelbrinCadEntity *object) {
  return static_cast<ControlEntity *>(object->HostData.ControlEntities.Head);
}

class StandardObjectLinkTest : public StandardObjectTest {
 protected:
  void SetUp() override {
    StandardObjectTest::SetUp();
    // Clears the calls and switches left by the test before; the handler registrations themselves
    // go with the block's function list in the base TearDown.
    RecordingKind::Get() = RecordingKind();
  }
};

}  // namespace

// The mapping is not one to one. Struct IDs 1500 and 1506 both give kind 904, while 904 gives back
// only 1500, so a round trip turns an intersection's ID into a roundabout's. Unknown IDs give 0 in
// both directions.
TEST_F(StandardObjectTest, KindsMapBetweenStructIDsAndDrawingModelKinds) {
  const struct {
    int32_t structID, dwgKind;
  } records[] = {{203, 900}, {1100, 901}, {1420, 902}, {1500, 904}, {1506, 904}, {999, 0}, {0, 0}};
  for (const auto &c : records) {
    EXPECT_EQ(GetDwgEntityStructIDforMelbrinCadEntityStructID(c.structID), c.dwgKind) << c.structID;
    StructHeader head{};
    head.StructID = int16_t(c.structID);
    EXPECT_EQ(GetDwgEntityStructIDforMelbrinCadEntity(&head), c.dwgKind) << c.structID;
    // An object is valid exactly when its struct ID has a drawing-model kind; 999 and 0 have none
    // and give null.
    EXPECT_EQ(VoidIsValidMelbrinCadEntity(&head) != nullptr, c.dwgKind != 0) << c.structID;
  }
  const struct {
    int16_t dwgKind;
    int32_t structID;
  } entities[] = {{900, 203}, {901, 1100}, {902, 1420}, {904, 1500}, {999, 0}};
  // One intersection head stands behind every entity below, even those of kinds 900 to 902. The
  // lookups judge the entity's kind and do not compare it with the struct ID of the object it
  // points to.
  MelbrinCadEntity *junction = NewObject(STRUCTID_JunctionIntersection, 1);
  for (const auto &c : entities) {
    DwgExternalEntity entity{};
    entity.Entity.Header.StructID = c.dwgKind;
    entity.MelbrinCadEntity = junction;
    EXPECT_EQ(GetMelbrinCadEntityStructIDforDwgEntity(&entity.Entity), c.structID) << c.dwgKind;
    // A second argument of 0 accepts any known kind; for the unknown kind 999 the result is null
    // although the entity does hold an object pointer.
    EXPECT_EQ(GetMelbrinCadEntityformDwgEntity(&entity.Entity, 0), c.structID ? junction : nullptr) << c.dwgKind;
  }
  DwgExternalEntity entity{};
  entity.Entity.Header.StructID = STRUCTID_DwgEntityOstraneJunction;
  entity.MelbrinCadEntity = junction;
  // The filter is matched against the struct ID that the entity's kind maps to. The head is an
  // intersection, yet asking for 1500 returns it and asking for 1506 does not.
  EXPECT_EQ(GetMelbrinCadEntityformDwgEntity(&entity.Entity, 1500), junction);
  EXPECT_EQ(GetMelbrinCadEntityformDwgEntity(&entity.Entity, 1506), nullptr) << "904 answers to 1500 only";
}

TEST_F(StandardObjectTest, NumbersAreTheLowestFreeOfTheStructIDAndErasedObjectsGiveTheirsBack) {
  MelbrinCadEntity *paths[] = {NewObject(203, 1), NewObject(203, 2), NewObject(203, 3)};
  Erase(paths[1]);
  // Number 0 marks an object not numbered yet. It is already in the entity list while its own
  // number is being searched for.
  MelbrinCadEntity *path = NewObject(203, 0);
  MelbrinCadEntity *roundabout = NewObject(1500, 0);
  MelbrinCadEntity *intersection = NewObject(1506, 0);
  // With no number given and numbering allowed, binding picks the number itself. Paths 1 and 3 are
  // live and 2 is erased, so the new path gets 2; the other two struct IDs have no earlier objects
  // and start at 1.
  for (MelbrinCadEntity *o : {path, roundabout, intersection}) ASSERT_EQ(SetHostDataDrawingScaleData(o, 0, 0, settings_, 0.0), 1);
  EXPECT_EQ(path->HostData.ID, 2);
  EXPECT_EQ(roundabout->HostData.ID, 1);
  EXPECT_EQ(intersection->HostData.ID, 1) << "roundabouts and intersections are numbered apart";
  EXPECT_EQ(MelbrinCadEntityExistsInDrawing(settings_, 1506), 1);
  EXPECT_EQ(MelbrinCadEntityExistsInDrawing(settings_, 1420), 0);
  EXPECT_EQ(FindMelbrinCadEntityByNumber(settings_, nullptr, 203, 2), path) << "the erased path 2 is passed over";
  // The second argument names an object to leave out of the search. With the new path left out,
  // the only other path 2 is the erased one, so nothing is found.
  EXPECT_EQ(FindMelbrinCadEntityByNumber(settings_, path, 203, 2), nullptr);
  EXPECT_EQ(IsMelbrinCadEntityActive(paths[1]), 0);
  EXPECT_EQ(IsMelbrinCadEntityActive(paths[0]), 1);

  // NoNumber wins over a given number: 5 is dropped and the ID becomes -1. Without it a nonzero
  // number is taken as it stands, with no search, so 7 stays 7 though 2 is free.
  const struct {
    uint8_t noNumber;
    int32_t number, expected;
  } binds[] = {{1, 5, -1}, {1, 0, -1}, {0, 7, 7}};
  for (const auto &c : binds) {
    ASSERT_EQ(SetHostDataDrawingScaleData(path, c.noNumber, c.number, settings_, 0.0), 1);
    EXPECT_EQ(path->HostData.ID, c.expected) << int(c.noNumber) << " " << c.number;
    EXPECT_EQ(path->HostData.NoNumber, c.noNumber);
  }

  // Without a host nothing counts as erased: path 2 holds its number again.
  GVSlot(block(), SLOT_IsMelbrinCadEntityErased) = nullptr;
  // The path comes in holding 7 from the last row above and is numbered afresh: 1, 2 and 3 are now
  // all taken, so it gets 4.
  ASSERT_EQ(SetUniqueObjectNumber(path), 1);
  EXPECT_EQ(path->HostData.ID, 4);
  EXPECT_EQ(IsMelbrinCadEntityActive(paths[1]), 1);

  // Only a header, with no host data behind it, so both calls have to check the struct ID before
  // reading further. They answer -1, not 0.
  StructHeader other{};
  other.StructID = 999;
  EXPECT_EQ(SetUniqueObjectNumber(&other), -1);
  EXPECT_EQ(SetHostDataDrawingScaleData(&other, 0, 0, settings_, 0.0), -1);
}

TEST_F(StandardObjectTest, BindingTakesTheDrawingsSettingsAndScale) {
  settings_->DrivingConvention = 1;
  settings_->LevelNumber = 12;
  settings_->SurfaceCADObjectID.Valid = 1;
  MelbrinCadEntity *path = NewObject(203, 0);
  // Cleared so that the owner check at the end can pass only if binding itself sets it.
  path->Header.Owner = nullptr;
  // In a metre drawing the distance factor is the unit factor times 1e-6: a scale of 1000 gives
  // 1000 and 1e-3, and 1000 units per drawing unit give 1/1000 and 1e-9. A scale of 0.0 means none
  // was given, and the drawing's own settings decide.
  const struct {
    int32_t hostKind;
    double unitsPerDrawingUnit, scale, unitToDU, distanceFactor;
  } cases[] = {
      {1, 1.0, 0.0, 1.0, 1e-6},       // a metre drawing at scale 1
      {1, 1.0, 1000.0, 1000.0, 1e-3},  // drawn at 1:1000 of it
      {1, 0.0, 0.0, 1.0, 1e-6},        // no scale counts as 1, never infinite lengths
      {5, 1000.0, 0.0, 1e-3, 1e-9},    // per master unit: the absent host service gives 1
  };
  for (const auto &c : cases) {
    block()->HostKind = c.hostKind;
    settings_->UnitsPerDrawingUnit = c.unitsPerDrawingUnit;
    settings_->DrawingUnitsPerMasterUnit = 0.0;
    ASSERT_EQ(SetHostDataDrawingScaleData(path, 0, 3, settings_, c.scale), 1);
    EXPECT_DOUBLE_EQ(path->HostData.UnitToDUFactor, c.unitToDU) << c.hostKind << " " << c.scale;
    EXPECT_DOUBLE_EQ(path->HostData.DBUnitToDwgDistanceFactor, c.distanceFactor) << c.hostKind << " " << c.scale;
  }
  EXPECT_EQ(path->Header.Owner, settings_);
  EXPECT_EQ(path->HostData.DrivingConvention, 1);
  EXPECT_EQ(path->HostData.LevelNumber, 12);
  EXPECT_EQ(path->HostData.SurfaceCADObjectID.Valid, 1);
  EXPECT_EQ(path->HostData.DrawingUnits, metres_);
}

// Each length is a fixed number of database units times the object's factor: 1 mm is 1000 units
// and 1 m is 1000000. With a factor of 1e-6 that makes 0.001 and 1.0.
TEST_F(StandardObjectTest, FixedLengthsAreInTheObjectsDrawingUnits) {
  MelbrinCadEntity *path = NewObject(203, 1);
  const struct {
    MelbrinCadEntity *object;
    double factor, mm, cm10, cm50, m;
  } cases[] = {
      {path, 1e-6, 0.001, 0.1, 0.5, 1.0},
      {path, 0.001, 1.0, 100.0, 500.0, 1000.0},
      {path, 0.0, 1000.0, 100000.0, 500000.0, 1000000.0},  // a factor of 0 counts as 1
      {nullptr, 0.0, 1.0, 100.0, 500.0, 1000.0},
  };
  for (const auto &c : cases) {
    // The null row sets the factor on the path too, but the calls below are given null and do not
    // see it.
    path->HostData.DBUnitToDwgDistanceFactor = c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1mm(c.object), c.mm) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_10cm(c.object), c.cm10) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_50cm(c.object), c.cm50) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1m(c.object), c.m) << c.factor;
  }
}

TEST_F(StandardObjectLinkTest, LinkingRecordsOneLinkOnEachSide) {
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(1500, 4), *c = NewObject(203, 2);
  // The first argument controls the second. The link returned is the one in the controlled
  // object's list, which is why it names a by type and number.
  ControlEntity *back = LinkMelbrinCadEntities(a, b, 0);
  ASSERT_NE(back, nullptr);
  // Linking the same pair again finds the existing link and returns it; neither list grows, as the
  // counts below show.
  EXPECT_EQ(LinkMelbrinCadEntities(a, b, 0), back);
  EXPECT_EQ(CountLinks(a, CONTROL_Controls), 1);
  EXPECT_EQ(CountLinks(b, CONTROL_ControlledBy), 1);
  // A link names the other object by struct ID and number, not by pointer, so objects need their
  // numbers before they are linked.
  EXPECT_EQ(FirstLink(a)->ObjectType, 1500);
  EXPECT_EQ(FirstLink(a)->ObjectID, 4);
  EXPECT_EQ(back->ObjectType, 203);
  EXPECT_EQ(back->ObjectID, 1);
  EXPECT_EQ(StandInEntityHost::Get().opened, std::vector<void *>{a}) << "the controlling object is opened once";

  ASSERT_NE(LinkMelbrinCadEntities(c, b, 1), nullptr);
  EXPECT_EQ(c->HostData.ControlEntities.Head, nullptr) << "one-way: only the back link";
  EXPECT_EQ(CountLinks(b, CONTROL_ControlledBy), 2);
  // Link IDs are counted within each object's own list: this is the second link on b and gets 2,
  // whichever object it leads to.
  EXPECT_EQ(static_cast<ControlEntity *>(b->HostData.ControlEntities.Tail)->ID, 2);

  StructHeader other{};
  other.StructID = 999;
  EXPECT_EQ(LinkMelbrinCadEntities(&other, b, 0), nullptr);
}

TEST_F(StandardObjectLinkTest, HostObjectLinksAreNumberedOnceEach) {
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(203, 2);
  // Takes link number 1 on a. Links to host objects share the same numbering, so the first of them
  // below gets 2.
  LinkMelbrinCadEntities(a, b, 0);
  CADObjectIdentifier surface{}, empty{};
  surface.Valid = 1;
  surface.Payload[0] = 7;
  EXPECT_EQ(GetControllingObjectIDFromCADObjectID(a, &surface), 2);
  // The same identifier finds the link made by the call before, so no second one is added.
  EXPECT_EQ(GetControllingObjectIDFromCADObjectID(a, &surface), 2);
  EXPECT_EQ(static_cast<ControlEntity *>(a->HostData.ControlEntities.Tail)->Flags, 13);
  // An identifier whose Valid is 0 names nothing, so no link is made and the answer is 0, the
  // number no link carries.
  EXPECT_EQ(GetControllingObjectIDFromCADObjectID(a, &empty), 0);
  EXPECT_EQ(GetControllingObjectIDFromCADObjectID(nullptr, &surface), 0);
  surface.Payload[0] = 8;
  EXPECT_EQ(GetControllingObjectIDFromCADObjectID(a, &surface), 3);
}

// Link numbers are stored with the object: after a stored 65535, new links take the lowest free
// numbers rather than wrap to 0, which names no link.
TEST_F(StandardObjectLinkTest, LinkNumbersAfterTheLastStoredOneAreTheLowestFree) {
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(203, 2), *c = NewObject(203, 3);
  LinkMelbrinCadEntities(a, b, 0);
  LinkMelbrinCadEntities(a, c, 0);
  ASSERT_EQ(CountLinks(a, CONTROL_Controls), 2);
  FirstLink(a)->ID = 65535;  // as read from a drawing; the second link keeps 2
  CADObjectIdentifier surface{};
  surface.Valid = 1;
  // The list holds 65535 and 2 at the start. Payload 7 takes 1, 8 skips the used 2 and takes 3, 7
  // is found again as 1, and 9 takes 4.
  const std::pair<uint8_t, int32_t> expected[] = {{7, 1}, {8, 3}, {7, 1}, {9, 4}};
  for (const auto &[payload, number] : expected) {
    surface.Payload[0] = payload;
    EXPECT_EQ(GetControllingObjectIDFromCADObjectID(a, &surface), number) << int(payload);
  }
}

TEST_F(StandardObjectLinkTest, AnUpdateReachesEachControlledObjectOnce) {
  RecordingKind::Register(STRUCTID_DwgEntityOstranePath, STRUCTID_PathHeader);
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(203, 2);
  ControlEntity *back = LinkMelbrinCadEntities(a, b, 0);
  // Drops whatever was recorded during linking, so that the check below sees only the saves of the
  // update pass.
  StandInEntityHost::Get().saved.clear();

  EXPECT_EQ(UpdateControlEntities(a, 42, nullptr), 1);
  ASSERT_EQ(RecordingKind::Get().updates.size(), 1u);
  const RecordingKind::Call &call = RecordingKind::Get().updates[0];
  EXPECT_EQ(call.controller, a);
  EXPECT_EQ(call.controlled, b);
  // The handler is given the controlled object's back link, not the link in the controller's list.
  EXPECT_EQ(call.link, back);
  EXPECT_EQ(call.value, 42);
  // The mask keeps the two bits under test, visited and failed, apart from other flags in the
  // field.
  EXPECT_EQ(b->HostData.LinkedFlags & 3, LINKED_Visited);
  EXPECT_EQ(StandInEntityHost::Get().saved, std::vector<void *>{b});

  RecordingKind::Get().updateResult = 0;
  // A handler that fails does not fail the pass, which still returns 1; the failure shows only in
  // the controlled object's flags.
  EXPECT_EQ(UpdateControlEntities(a, 1, nullptr), 1);
  EXPECT_EQ(b->HostData.LinkedFlags & 3, LINKED_Visited | LINKED_UpdateFailed) << "a failed update is recorded";

  auto matrix = std::make_unique<sMatrix>();
  MatrixInit(matrix.get());
  EXPECT_EQ(UpdateControlEntities(a, 1, matrix.get()), 1);
  EXPECT_EQ(RecordingKind::Get().transforms, std::vector<void *>{b}) << "with a matrix the kind transforms";
  // Still the two calls made without a matrix: a pass with one calls Transform in place of Update.
  EXPECT_EQ(RecordingKind::Get().updates.size(), 2u);

  // Sets one flag at a time and clears it again, so each is shown to block by itself. A blocked
  // pass still returns 1, as there is no error to report.
  for (uint8_t HostInterfaceData::*blocker : {&HostInterfaceData::NoNumber, &HostInterfaceData::UpdateBlocked1,
                                              &HostInterfaceData::UpdateBlocked2}) {
    a->HostData.*blocker = 1;
    EXPECT_EQ(UpdateControlEntities(a, 1, nullptr), 1);
    a->HostData.*blocker = 0;
  }
  EXPECT_EQ(RecordingKind::Get().updates.size(), 2u) << "a blocked object updates nothing";
}

// Three links from a, each unusable for its own reason: the controlled object is erased, its back
// link is missing, or the kind's link check refuses it. One pass has to clear them all without
// calling the update handler.
TEST_F(StandardObjectLinkTest, StaleAndRejectedLinksAreRemoved) {
  RecordingKind::Get().withLinkCheck = true;
  RecordingKind::Register(STRUCTID_DwgEntityOstranePath, STRUCTID_PathHeader);
  MelbrinCadEntity *a = NewObject(203, 1), *gone = NewObject(203, 2), *oneWay = NewObject(203, 3),
                   *rejecting = NewObject(203, 4);
  LinkMelbrinCadEntities(a, gone, 0);
  LinkMelbrinCadEntities(a, oneWay, 0);
  // Empties only the controlled side; a still holds its link to oneWay, which is the half-link the
  // pass has to find.
  DropControlEntityList(&oneWay->HostData.ControlEntities);  // no back link
  LinkMelbrinCadEntities(a, rejecting, 0);
  Erase(gone);
  RecordingKind::Get().linkCheck = 0;

  EXPECT_EQ(UpdateControlEntities(a, 1, nullptr), 1);
  EXPECT_EQ(a->HostData.ControlEntities.Head, nullptr);
  EXPECT_EQ(rejecting->HostData.ControlEntities.Head, nullptr) << "a rejected link goes on both sides";
  EXPECT_TRUE(RecordingKind::Get().updates.empty());
}

TEST_F(StandardObjectLinkTest, IntersectionsReachTheJunctionHandlers) {
  // Registered with the roundabout's struct ID, yet the intersection below is reached, since both
  // struct IDs map to the junction kind.
  RecordingKind::Register(STRUCTID_DwgEntityOstraneJunction, STRUCTID_JunctionRoundabout);
  MelbrinCadEntity *path = NewObject(203, 1), *intersection = NewObject(1506, 1);
  LinkMelbrinCadEntities(path, intersection, 0);
  EXPECT_EQ(UpdateControlEntities(path, 5, nullptr), 1);
  ASSERT_EQ(RecordingKind::Get().updates.size(), 1u);
  EXPECT_EQ(RecordingKind::Get().updates[0].controlled, intersection);
}

// The pass on a updates b, whose handler starts a pass on b; that updates a, whose handler starts
// a second pass on a. This last one meets an object already being updated and returns -1, and
// without that stop the handlers would recurse without end. The pass on b then returns 1, giving
// the results -1 and 1 in that order.
TEST_F(StandardObjectLinkTest, ACycleOfControlStopsAtTheFirstObjectMetTwice) {
  RecordingKind::Get().nested = true;
  RecordingKind::Register(STRUCTID_DwgEntityOstranePath, STRUCTID_PathHeader);
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(203, 2);
  LinkMelbrinCadEntities(a, b, 0);
  LinkMelbrinCadEntities(b, a, 0);

  EXPECT_EQ(UpdateControlEntities(a, 9, nullptr), 1);
  const auto &updates = RecordingKind::Get().updates;
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].controlled, b) << "B is updated once";
  EXPECT_EQ(updates[1].controlled, a);
  EXPECT_EQ(RecordingKind::Get().nestedResults, (std::vector<int32_t>{-1, 1})) << "A's update from B stops";
}

TEST_F(StandardObjectLinkTest, ADeferringObjectKeepsTheUpdateForLater) {
  // The kind is registered so that the empty transforms list below means the call was held back,
  // not that there was no handler to call.
  RecordingKind::Register(STRUCTID_DwgEntityOstranePath, STRUCTID_PathHeader);
  MelbrinCadEntity *a = NewObject(203, 1), *b = NewObject(203, 2);
  LinkMelbrinCadEntities(a, b, 0);
  a->HostData.DefersUpdates = 1;
  auto matrix = std::make_unique<sMatrix>();
  MatrixInit(matrix.get());
  MatrixTranslate(matrix.get(), 3.0, 4.0, 0.0);

  EXPECT_EQ(UpdateControlEntities(a, 17, matrix.get()), 1);
  EXPECT_TRUE(RecordingKind::Get().transforms.empty());
  // The deferred work is kept on the controlling object, with its value and matrix, and the
  // drawing is flagged too, so pending updates can be noticed from the settings record.
  EXPECT_EQ(a->HostData.UpdatePending, 1);
  EXPECT_EQ(a->HostData.DeferredUpdateValue, 17);
  EXPECT_EQ(a->HostData.HasDeferredTransform, 1);
  EXPECT_EQ(settings_->ControlledUpdatesPending, 1);
  // Shows that the matrix itself was stored and not just the flag: moving (1, 1) by (3, 4) gives
  // (4, 5).
  sPoint p{1.0, 1.0, 0.0};
  MatrixTransformPt(&a->HostData.DeferredTransform, &p);
  EXPECT_DOUBLE_EQ(p.x, 4.0);
  EXPECT_DOUBLE_EQ(p.y, 5.0);
}

// The source gets a record in each kind of list and text in the records that own strings. A copy
// that shared any of these pointers would show up either as an equal address or as damaged source
// data once the copy is dropped.
TEST_F(StandardObjectTest, ACloneOwnsEverythingAndDroppingItLeavesTheSourceIntact) {
  MelbrinCadEntity *source = NewObject(203, 1), *target = NewObject(203, 2);
  HostInterfaceData &host = source->HostData;
  CopyTosChar(SCHAR_TAG, &host.Title, u"Path one");
  CopyTosChar(SCHAR_TAG, &host.StatusText, u"ok");
  const sPoint at{1.0, 2.0, 0.0};
  for (int16_t test : {1, 2})
    ASSERT_EQ(AddWarningSymbol(&host.WarningSymbols, 0, test, 0, 0, u"Arm", nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, &at, nullptr, &host, nullptr),
              1);
  // The source is the controlled side here, so the link returned lies in the source's own list and
  // is cloned with it.
  ControlEntity *link = LinkMelbrinCadEntities(target, source, 0);
  CopyTosChar(SCHAR_TAG, &link->Options, u"options");
  CopyTosChar(SCHAR_TAG, &link->ObjectGUID, u"{guid}");
  NewDwgEntityGrip(&host.Grips, nullptr, 1, 0, &at, 0, u"first");
  // ActiveGrip points into the object's own grip list. The clone has to point at its own copy of
  // the second grip, or dropping either object would leave the other with a dangling pointer.
  host.ActiveGrip = NewDwgEntityGrip(&host.Grips, nullptr, 1, 1, &at, 0, u"second");
  host.ActiveGrip->Colour = 0x00FF00;
  auto *exception = static_cast<AuditException *>(ALLOCATE_RECORD(STRUCTID_AuditException, int32_t(sizeof(AuditException))));
  CopyTosChar(SCHAR_TAG, &exception->Comments, u"accepted");
  AddToLList(exception, &host.AuditExceptions);
  AddToLList(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, 96), &host.PlainRecords);
  host.CopyPassive = 1;

  auto copy = std::make_unique<MelbrinCadEntity>();
  ASSERT_EQ(CloneHostInterfaceData(&copy->HostData, &host), 1);
  HostInterfaceData &c = copy->HostData;
  EXPECT_EQ(c.UpdateBlocked1, 1) << "a copy of a copy-passive object takes no part in updates";
  EXPECT_NE(c.Title, host.Title);
  EXPECT_EQ(Text(c.Title), u"Path one");
  EXPECT_EQ(CountLListElements(&c.WarningSymbols), 2);
  EXPECT_NE(c.WarningSymbols.Head, host.WarningSymbols.Head);
  auto *linkCopy = static_cast<ControlEntity *>(c.ControlEntities.Head);
  ASSERT_NE(linkCopy, nullptr);
  EXPECT_NE(linkCopy->Options, link->Options);
  EXPECT_EQ(Text(linkCopy->ObjectGUID), u"{guid}");
  ASSERT_NE(c.ActiveGrip, nullptr);
  EXPECT_NE(c.ActiveGrip, host.ActiveGrip);
  EXPECT_EQ(c.ActiveGrip->GripIndex, 1u);
  EXPECT_EQ(c.ActiveGrip->Colour, 0x00FF00);
  EXPECT_EQ(Text(c.ActiveGrip->Tooltip), u"second");
  ASSERT_NE(c.AuditExceptions.Head, nullptr);
  EXPECT_EQ(Text(static_cast<AuditException *>(c.AuditExceptions.Head)->Comments), u"accepted");
  EXPECT_EQ(CountLListElements(&c.PlainRecords), 1);
  EXPECT_NE(c.PlainRecords.Head, host.PlainRecords.Head);

  // The copy is in no drawing's entity list, so TearDown would not reach it and it has to be
  // dropped here. The checks that follow read the source's strings and lists after the copy's are
  // freed.
  DropHostInterfaceData(&c);
  EXPECT_EQ(Text(host.Title), u"Path one");
  EXPECT_EQ(CountLListElements(&host.WarningSymbols), 2);
  EXPECT_EQ(Text(static_cast<WarningSymbol *>(host.WarningSymbols.Head)->EntityName), u"Arm");
  EXPECT_EQ(Text(link->Options), u"options");
  EXPECT_EQ(Text(host.ActiveGrip->Tooltip), u"second");
  EXPECT_EQ(Text(exception->Comments), u"accepted");
}

TEST_F(StandardObjectTest, TransformsMoveSymbolPointsAndControllingData) {
  MelbrinCadEntity *path = NewObject(203, 1);
  const sPoint at{1.0, 0.0, 0.0}, associate{2.0, 0.0, 0.0};
  WarningSymbol *symbol = nullptr;
  AddWarningSymbol(&path->HostData.WarningSymbols, 0, 1, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &at, &associate, &path->HostData, &symbol);
  // Set by hand so that all three points start at (1, 0) and can share one expected result.
  symbol->DisplayLocation = symbol->GripLocation = at;
  auto matrix = std::make_unique<sMatrix>();
  MatrixInit(matrix.get());
  // A quarter turn about the origin takes (1, 0) to (0, 1) and the associate point (2, 0) to (0,
  // 2). The tolerance is needed because the cosine of the rounded angle is not exactly 0.
  MatrixXYRotateAboutRad(matrix.get(), GEN_PI / 2.0, 0.0, 0.0, 0.0);
  ASSERT_EQ(TransformHostInterfaceData(&path->HostData, matrix.get(), 0), 1);
  for (const sPoint *p : {&symbol->Location, &symbol->DisplayLocation, &symbol->GripLocation}) {
    EXPECT_NEAR(p->x, 0.0, 1e-12);
    EXPECT_NEAR(p->y, 1.0, 1e-12);
  }
  EXPECT_NEAR(symbol->Associate.y, 2.0, 1e-12);

  // Flag 1 turns the direction in Value and moves the point, flag 2 moves the point alone. ID 0
  // marks unused data, which stays as it is even with both flags set.
  const struct {
    uint16_t id, flags;
    double angle, x, y;
  } cases[] = {
      {1, 1, GEN_PI / 2.0, 0.0, 1.0},  // direction and point
      {1, 2, 0.0, 0.0, 1.0},           // point only
      {1, 0, 0.0, 1.0, 0.0},           // neither
      {0, 3, 0.0, 1.0, 0.0},           // inactive data
  };
  for (const auto &c : cases) {
    ControllingObjectData data{};
    data.ID = c.id;
    data.Flags = c.flags;
    data.Point = at;
    ASSERT_EQ(TransformControllingObjectData(matrix.get(), &data), 1);
    EXPECT_NEAR(data.Value, c.angle, 1e-12) << c.id << " " << c.flags;
    EXPECT_NEAR(data.Point.x, c.x, 1e-12) << c.id << " " << c.flags;
    EXPECT_NEAR(data.Point.y, c.y, 1e-12) << c.id << " " << c.flags;
  }
}

TEST_F(StandardObjectTest, TheSlotsHoldTheirServicesAfterStartUp) {
  // Slots are byte offsets 8 apart, and the range includes both ends. The loop catches only an
  // empty slot; the two checks after it compare the address actually stored.
  for (uint32_t slot = SLOT_DropWarningSymbol; slot <= SLOT_GetDwgEntityStructIDforMelbrinCadEntity; slot += 8)
    EXPECT_NE(GVSlot(block(), slot), nullptr) << slot;
  EXPECT_EQ(GVSlot(block(), SLOT_SetHostDataDrawingScaleData), reinterpret_cast<void *>(&SetHostDataDrawingScaleData));
  EXPECT_EQ(GVSlot(block(), SLOT_CloneHostDataGripList), reinterpret_cast<void *>(&CloneHostDataGripList));
}

TEST_F(StandardObjectTest, DroppingAnObjectFreesItThroughItsKind) {
  // A whole parking row, holding its reference on the drawing as the parking module's rows do.
  auto *parkingRow = static_cast<ParkingRowDetails *>(
      ALLOCATE_RECORD(STRUCTID_ParkingRowDetails, int32_t(sizeof(ParkingRowDetails))));
  parkingRow->Header.Owner = settings_;
  parkingRow->HostData.Settings = settings_;
  parkingRow->HostData.ID = 1;
  AddToLList(parkingRow, &settings_->EntityList);
  // One of the two references stands for the row, so a correct drop leaves 1 and the settings
  // record remains for TearDown to release.
  settings_->UsedCounter = 2;
  void *row = parkingRow;
  const sPoint at{};
  auto *head = static_cast<MelbrinCadEntity *>(row);
  AddWarningSymbol(&head->HostData.WarningSymbols, 0, 1, 0, 0, u"Bay", nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &at, nullptr, &head->HostData, nullptr);
  // Takes the address of the pointer so that it can be cleared once the record is freed. The row
  // must also leave the entity list, or TearDown would walk onto freed memory and release it
  // again.
  ASSERT_EQ(DropMelbrinCadEntityData(&row), 1);
  EXPECT_EQ(row, nullptr);
  EXPECT_EQ(settings_->EntityList.Head, nullptr) << "the row left its drawing";
  EXPECT_EQ(settings_->UsedCounter, 1) << "and gave its reference back";

  StructHeader other{};
  other.StructID = 999;
  void *record = &other;
  // The result is 1 here too, so a caller can tell that nothing was freed only by the pointer
  // keeping its value. The record lies on the stack and must not reach the record allocator.
  EXPECT_EQ(DropMelbrinCadEntityData(&record), 1);
  EXPECT_EQ(record, &other) << "not a standard object: left alone";
  EXPECT_EQ(DropMelbrinCadEntityData(nullptr), 1);
}
