// The junction records: byte-copyable by construction, the inscribed radius, the unit functions, the
// junction test and the visibility options that the entity head copies and frees.
#include "db/DB_StandardObject.h"
#include "tests/jtn/JunctionFixture.h"

#include <type_traits>

// Junctions and arms are copied byte for byte before their owned parts are copied anew.
template <typename... Records>
constexpr bool AllTriviallyCopyable = (std::is_trivially_copyable_v<Records> && ...);
// The fold is true only when every listed type passes, so one record gaining a destructor, a copy
// constructor of its own or a virtual function stops the build. The list is kept by hand: a new
// record that is copied as bytes has to be added here.
static_assert(AllTriviallyCopyable<
              Junction, JunctionRoundabout, JunctionIntersection, JunctionArm, JunctionArmSlot, JunctionFastestLine,
              JunctionMarker, JunctionGrip, JunctionFractionGrip, JunctionOffsetGrip, JunctionVehiclePathSettings,
              JunctionSurfaceConstruction, JunctionArmSurfaceConstruction, JunctionDesignVehicle,
              JunctionDesignVehicleList, JunctionArmCalculatedSide, JunctionArmLane, JunctionArmIntersect,
              JunctionIsland, JunctionIslandArcGroup, JunctionArmIslandCrossing, JunctionArmCrossing,
              JunctionArmStripes, JunctionArmLaneTurnArrows, JunctionArmSlipLane, JunctionArmHUDValues,
              JunctionHUDValue, JunctionPathRadius, JunctionSignage, JunctionLinage, JunctionVisibilityOption,
              cHeadUpDisplay, cHeadUpDisplayCell, cLeaderLine>);

// The fixed part of each expected radius is 20 / 2 + 2 + 0.5 = 12.5 m; the rest is the sum of the
// lane widths counted. Lane counts below 1 are taken as 1 and counts above 4 as 4.
TEST_F(JunctionTest, InscribedRadiusCountsOneToFourLanes) {
  RoundaboutPlan plan;
  plan.islandDiameter = 20.0;
  plan.apron = 2.0;
  plan.insideOffset = 0.5;
  JunctionRoundabout *r = NewRoundabout(plan);
  // Unequal widths make each sum (1, 3, 6, 10, 15, 21 m) point to one lane count. All six are
  // filled, so counting a fifth lane would give 15 instead of 10.
  for (int32_t i = 0; i < 6; ++i) r->CirculatoryLaneWidths[i] = (i + 1) * 1e6;  // 1 m, 2 m, .. 6 m
  const struct {
    int32_t lanes;
    double metres;
  } cases[] = {{0, 12.5 + 1}, {-3, 12.5 + 1}, {1, 12.5 + 1}, {3, 12.5 + 6}, {4, 12.5 + 10}, {6, 12.5 + 10}};
  for (const auto &c : cases) {
    r->CirculatoryLanes = c.lanes;
    EXPECT_DOUBLE_EQ(r->InscribedCircleRadius(), c.metres * 1e6) << c.lanes << " lanes";
  }
}

TEST_F(JunctionTest, UnitFunctionsFollowTheDrawingUnitFactor) {
  MelbrinCadEntity head{};
  const struct {
    const MelbrinCadEntity *entity;
    double factor;
    double cm, tenM, hundredM, km;
  } cases[] = {
      {nullptr, 0.0, 10.0, 10000.0, 100000.0, 1000000.0},  // no entity: millimetres
      {&head, 0.0, 10000.0, 10000000.0, 100000000.0, 1000000000.0},  // factor 0 counts as 1
      {&head, 1.0, 10000.0, 10000000.0, 100000000.0, 1000000000.0},
      {&head, 1e-6, 0.01, 10.0, 100.0, 1000.0},
      {&head, 2.5, 25000.0, 25000000.0, 250000000.0, 2500000000.0},
  };
  for (const auto &c : cases) {
    // The rows point at this same head, so the factor must be set before the calls below; the null
    // row never reads it.
    head.HostData.DBUnitToDwgDistanceFactor = c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1cm(c.entity), c.cm) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_10m(c.entity), c.tenM) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_100m(c.entity), c.hundredM) << c.factor;
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1km(c.entity), c.km) << c.factor;
    // The siblings agree: 1 km is a thousand metres, 10 m a thousand centimetres.
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_1km(c.entity), 1000.0 * MelbrinCadEntity::_1m(c.entity));
    EXPECT_DOUBLE_EQ(MelbrinCadEntity::_10m(c.entity), 1000.0 * MelbrinCadEntity::_1cm(c.entity));
  }
}

// The ids 1501 and 1504 lie beside or between the two accepted ones, so a range check in place of
// an exact match would fail here.
TEST_F(JunctionTest, JunctionObjectsAreRoundaboutsAndIntersectionsOnly) {
  StructHeader header{};
  const struct {
    int16_t id;
    bool junction;
  } cases[] = {{1500, true}, {1506, true}, {1501, false}, {203, false}, {1504, false}, {0, false}};
  for (const auto &c : cases) {
    header.StructID = c.id;
    EXPECT_EQ(IsJunctionObject(&header), c.junction) << c.id;
    // Only a bare header stands behind the pointer, so the check has to decide from StructID
    // without reading further into a junction.
    EXPECT_EQ(IsValidJunction(&header, false), c.junction ? 1 : 0) << c.id;
  }
  EXPECT_FALSE(IsJunctionObject(nullptr));
  EXPECT_EQ(IsValidJunction(nullptr, true), 0);
  // A junction is a standard object: its head starts the record, as every standard object's does.
  JunctionRoundabout *r = NewRoundabout({});
  // The addresses are equal only while the entity head is the base at offset zero. Code that
  // receives a record as void * relies on that to read the head without adjusting the pointer.
  EXPECT_EQ(static_cast<void *>(static_cast<MelbrinCadEntity *>(r)), static_cast<void *>(r));
  EXPECT_EQ(VoidIsValidMelbrinCadEntity(r), static_cast<MelbrinCadEntity *>(r));
}

namespace {
// The host slot takes a plain function, which cannot capture anything, so the test and
// ReportErased share this static list. It outlives a test and has to be emptied again.
std::vector<void *> &ErasedObjects() {
  static std::vector<void *> erased;
  return erased;
}
int32_t ReportErased(void *object, int32_t) {
  for (void *e : ErasedObjects())
    if (e == object) return 1;
  return 0;
}
}  // namespace

TEST_F(JunctionTest, ValidJunctionAsksTheHostOnlyWhenTold) {
  JunctionRoundabout *r = NewRoundabout({});
  // The slot holds an untyped pointer, so the compiler does not check that the signature of
  // ReportErased matches the one it is called with.
  GVSlot(gGlobals, SLOT_IsMelbrinCadEntityErased) = reinterpret_cast<void *>(&ReportErased);
  ErasedObjects() = {r};
  EXPECT_EQ(IsValidJunction(r, false), 1);
  EXPECT_EQ(IsValidJunction(r, true), 0);
  // The list holds raw addresses; an entry left behind could match a later junction allocated at
  // the same place.
  ErasedObjects().clear();
  EXPECT_EQ(IsValidJunction(r, true), 1);
}

TEST_F(JunctionTest, DragStateIsEitherByte) {
  JunctionRoundabout *r = NewRoundabout({});
  EXPECT_FALSE(IsJunctionBeingDragged(r));
  r->HostData.EditedInDrag = 1;
  EXPECT_TRUE(IsJunctionBeingDragged(r));
  // Cleared so that Preview alone has to give the next answer.
  r->HostData.EditedInDrag = 0;
  r->HostData.Preview = 1;
  EXPECT_TRUE(IsJunctionBeingDragged(r));
  EXPECT_FALSE(IsJunctionBeingDragged(nullptr));
}

// Levels 0, 1, 2 get the indices 10, 11, 12 and Active 0, 1, 0, so a clone that is out of order or
// misses a field shows up in the comparison.
TEST_F(JunctionTest, VisibilityOptionsAreCopiedAndFreedWithTheHead) {
  JunctionRoundabout *r = NewRoundabout({});
  for (int32_t level : {0, 1, 2}) {
    auto *option = static_cast<JunctionVisibilityOption *>(
        ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption))));
    option->ItemLevel = level;
    option->ItemIndex = 10 + level;
    option->Active = uint8_t(level & 1);
    AddToLList(option, &r->HostData.VisibilityOptions);
  }
  HostInterfaceData copy{};
  ASSERT_EQ(CloneHostInterfaceData(&copy, &r->HostData), 1);
  // Stops the test on a wrong count, because the loop below is bounded by the copy alone and steps
  // through the original without a null check.
  ASSERT_EQ(CountLListElements(&copy.VisibilityOptions), 3);
  auto *a = static_cast<JunctionVisibilityOption *>(r->HostData.VisibilityOptions.Head);
  for (auto *b = static_cast<JunctionVisibilityOption *>(copy.VisibilityOptions.Head); b; b = NextRecord(b)) {
    // A shared record would be freed once with the copy and again with the junction.
    EXPECT_NE(a, b);
    EXPECT_EQ(b->Header.StructID, STRUCTID_JunctionVisibilityOption);
    EXPECT_EQ(b->ItemLevel, a->ItemLevel);
    EXPECT_EQ(b->ItemIndex, a->ItemIndex);
    EXPECT_EQ(b->Active, a->Active);
    a = NextRecord(a);
  }
  // The copy is a local head that the fixture does not know of, so its cloned options must be
  // freed here.
  DropHostInterfaceData(&copy);
  EXPECT_EQ(copy.VisibilityOptions.Head, nullptr);
  // The junction's own options go with its head in the fixture's teardown (the leak check sees them).
}
