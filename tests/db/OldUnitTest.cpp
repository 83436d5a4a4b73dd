// Conversion of old-format units: the axle split, tractors and trailers, outlines into rectangles and
// lines, the steering share and its linkages, and reuse of rows on a second conversion.
#include "VehicleTreeFixture.h"
#include "db/DB_OLDUNITS.h"
#include "db/DB_VERTICES.h"
#include "platform/win/WinString.h"

#include <initializer_list>

namespace {

// An outline vertex as the tests write it. A flag of 1 begins a new figure, so {0,0,0,1},
// {1,1,0,0}, {5.9,-2.9,7,1}, {3,3,0,0} holds two figures of two points. The coordinates are
// doubles because the conversion has to cut fractions off.
struct OldPoint {
  double x, y, z;
  int32_t flag;
};

// Builds old units, runs them through the conversion and finds the resulting entries by position
// code. The fixture owns the vertex chain through outline_; an old unit merely points into it, so
// the chain must outlive the conversion that reads it.
class OldUnitTest : public VehicleTreeTest {
 protected:
  void SetUp() override {
    VehicleTreeTest::SetUp();
    lib_ = NewLibrary();
  }
  void TearDown() override {
    // Tests that never call Outline arrive here with a null Head, because outline_ is
    // value-initialised.
    ReleaseListMemory(outline_.Head, nullptr, __FILE__, __LINE__);
    VehicleTreeTest::TearDown();
  }

  // An old unit with axles at the given positions (tracks 2 m plus the axle's index in micrometres, tyres
  // 1 m by 0.3 m).
  OldOstraneUnit Old(bool tractor, std::initializer_list<int32_t> positions, int32_t share = 0) {
    OldOstraneUnit old;
    // Zeroing leaves Outline null and OutlineKind 0, so a test that sets neither converts a unit
    // without an outline. The unused axle slots are zero as well.
    std::memset(&old, 0, sizeof old);
    WStrCpy(old.Name, kOldOstraneTextUnits, u"Old truck");
    WStrCpy(old.OwnerCode, kOldOstraneTextUnits, u"ACME");
    old.IsTractor = tractor ? 1 : 0;
    old.TurnRadius = 12000000;
    old.MaxSteeringAngle = 40000;
    old.FrontSteeringShare = share;
    old.LockToLockTime = 3500;
    old.FrontCouplingPosition = 8000000;
    old.RearCouplingOffset = 500000;
    old.AxleCount = int32_t(positions.size());
    int32_t i = 0;
    for (int32_t p : positions) {
      // Axles keep the order of the list, which need not be sorted. The track carries the index
      // (2000000 for the first, 2000001 for the second), which lets a test tell which input axle a
      // converted row came from. There is no bound check, so the list must fit the Axles array.
      old.Axles[i] = {p, 2000000 + i, 0, 1000000, 300000};
      ++i;
    }
    return old;
  }
  // The old outline: a chain of vertex records (freed at the end of the test).
  OldOstraneVertex *Outline(std::initializer_list<OldPoint> points) {
    // Releasing the previous chain first means one chain exists at a time. A unit still holding an
    // earlier result of this method must not be converted after the call.
    ReleaseListMemory(outline_.Head, nullptr, __FILE__, __LINE__);
    // Clears the head that still refers to the released records; with an empty point list the
    // method then returns null.
    InitalizeLList(&outline_);
    for (const OldPoint &p : points) {
      auto *v = static_cast<OldOstraneVertex *>(
          ALLOCATE_RECORD(STRUCTID_OldOstraneVertex, int32_t(sizeof(OldOstraneVertex))));
      v->X = p.x;
      v->Y = p.y;
      v->Z = p.z;
      v->FigureFlag = p.flag;
      AddToLList(v, &outline_);
    }
    return static_cast<OldOstraneVertex *>(outline_.Head);
  }
  // The children of a node with the given struct id, in object order.
  std::vector<ObjectMapEntry *> Of(ObjectMapEntry *parent, int32_t structID) { return Kids(lib_, parent, structID); }
  // Returns the first axle group whose row has the position: -1 is the front group, -2 the rear
  // one. Null means there is no such group, which the trailer test relies on.
  ObjectMapEntry *GroupAt(ObjectMapEntry *unit, int32_t position) {
    for (ObjectMapEntry *g : Of(unit, STRUCTID_AxleGroup))
      if (RowOf<AxleGroup>(g)->Position == position) return g;
    return nullptr;
  }
  // The codes differ from those of the groups: -2 is the front coupling and -3 the rear one, so -2
  // means front here but rear in GroupAt.
  ObjectMapEntry *CouplingAt(ObjectMapEntry *unit, int32_t position) {
    for (ObjectMapEntry *c : Of(unit, STRUCTID_Coupling))
      if (RowOf<Coupling>(c)->Position == position) return c;
    return nullptr;
  }
  // Collects the shapes of the unit's single body group in object order. A wrong group count is
  // reported without stopping, since a fatal assertion needs a void function; the empty check then
  // prevents indexing a missing group.
  std::vector<Shape *> BodyShapes(ObjectMapEntry *unit) {
    std::vector<Shape *> shapes;
    std::vector<ObjectMapEntry *> groups = Of(unit, STRUCTID_ShapeGroup);
    EXPECT_EQ(groups.size(), 1u);
    if (groups.empty()) return shapes;
    for (ObjectMapEntry *s : Of(groups[0], STRUCTID_Shape)) shapes.push_back(RowOf<Shape>(s));
    return shapes;
  }
  // The points of a line shape's blocks (one point each), in block order.
  std::vector<std::vector<int32_t>> Points(const Shape *shape) {
    std::vector<std::vector<int32_t>> points;
    for (const Vertex *b = shape->FirstVertex; b; b = b->NextVertex) {
      EXPECT_EQ(b->LastIndex, 0);
      // Block numbers start at 1 and follow the chain without gaps; points.size() is the number of
      // blocks already passed.
      EXPECT_EQ(b->Number, int16_t(points.size() + 1));
      const VertexPoint &p = VertexBlockPoints(b)[0];
      points.push_back({p.X, p.Y, p.Z});
    }
    return points;
  }

  LibraryFileDetails *lib_ = nullptr;
  LinkedList outline_{};
};

// Sorted from the front, the axles lie at 5000000, 1000000 and 0, with gaps of 4000000 and
// 1000000. The split falls in the larger gap, leaving one axle in front and two behind.
TEST_F(OldUnitTest, TractorAxlesSplitAtTheLargestGap) {
  OldOstraneUnit old = Old(true, {0, 5000000, 1000000});
  ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &old);
  ASSERT_NE(unit, nullptr);
  Unit *u = UnitRow(unit);
  EXPECT_EQ(Text(u->General.Name), u"Old truck");
  EXPECT_EQ(u->General.TypeID, -1);
  EXPECT_EQ(u->DatumID, -1);
  EXPECT_EQ(u->FrontAxle, 1);
  EXPECT_EQ(u->KerbTurnRadius, 12000000);
  EXPECT_EQ(u->KerbTurnBasis, -1);
  EXPECT_EQ(u->LockToLockTimeFwd, 3500);
  EXPECT_EQ(u->LockToLockTimeRev, 3500);
  // The first sum comes to 0 and the next to 5000000; the 4000000 in both is the gap at which the
  // axles split.
  EXPECT_EQ(u->EFAOffset, 1000000 - 5000000 + 4000000);
  EXPECT_EQ(u->ERAOffset, 1000000 + 4000000);
  EXPECT_EQ(u->Flags, 0);
  EXPECT_EQ(u->General.UseCounter, 1);
  // Looking both rows up by the ids stored in the unit checks the references as well as the texts.
  ObjectCategory *category = FindCategoryStruct(lib_, u->General.CategoryID);
  ObjectClassification *classification = FindClassificationStruct(lib_, u->General.ClassificationID);
  ASSERT_TRUE(category && classification);
  EXPECT_EQ(std::u16string(category->Text), u"Korvenet");
  EXPECT_EQ(category->RelatedStructID, 103);
  EXPECT_EQ(std::u16string(classification->Text), u"Korvenet");

  EXPECT_EQ(unit->ParentOMID, 0);
  EXPECT_EQ(unit->ObjectOrder, 1);
  // An entry that names itself in FromOMID is measured from nothing else. The unit does so, and so
  // does the entry serving as its datum.
  EXPECT_EQ(unit->FromOMID, unit->General.ID);
  EXPECT_EQ(unit->AngleLimited, 1);

  ObjectMapEntry *front = GroupAt(unit, -1), *rear = GroupAt(unit, -2);
  ASSERT_TRUE(front && rear);
  // These fixed ids hold only for the first conversion in a fresh library, so nothing may be
  // converted earlier in this test.
  EXPECT_EQ(front->General.ID, 1001) << "the group entries take the first two ids";
  EXPECT_EQ(rear->General.ID, 1002);
  EXPECT_EQ(front->FromOMID, front->General.ID) << "the front group is the datum";
  EXPECT_EQ(RowOf<AxleGroup>(front)->TotalAxles, 1);
  EXPECT_EQ(RowOf<AxleGroup>(rear)->TotalAxles, 2);
  EXPECT_EQ(rear->DistanceX, 4000000);
  EXPECT_EQ(rear->FromOMID, front->General.ID);
  std::vector<ObjectMapEntry *> frontAxles = Of(front, STRUCTID_Axle), rearAxles = Of(rear, STRUCTID_Axle);
  ASSERT_EQ(frontAxles.size(), 1u);
  ASSERT_EQ(rearAxles.size(), 2u);
  EXPECT_EQ(frontAxles[0]->Direction, -1);
  // Axle distances count backwards from the foremost axle of their own group, not from the front
  // of the unit: 1000000 - 1000000 = 0, then 1000000 - 0 = 1000000.
  EXPECT_EQ(rearAxles[0]->DistanceX, 0);
  EXPECT_EQ(rearAxles[1]->DistanceX, 1000000);
  EXPECT_EQ(rearAxles[1]->Direction, -2);
  EXPECT_EQ(RowOf<Axle>(frontAxles[0])->Track, 2000001) << "the axle of Position 5 m";
  EXPECT_EQ(RowOf<Axle>(frontAxles[0])->TotalWheels, 2);
  EXPECT_EQ(RowOf<Axle>(frontAxles[0])->WheelPlacement, -41);
  EXPECT_EQ(RowOf<Axle>(rearAxles[1])->Track, 2000000) << "the axle of Position 0";
  // The group's 4000000 plus the axle's own 1000000 within it.
  EXPECT_DOUBLE_EQ(PositionOf(lib_, rearAxles[1]), 5000000.0);

  ObjectMapEntry *fc = CouplingAt(unit, -2), *rc = CouplingAt(unit, -3);
  ASSERT_TRUE(fc && rc);
  EXPECT_EQ(fc->ObjectOrder, 1);
  EXPECT_EQ(fc->ObjectStatus, 65534);
  EXPECT_EQ(fc->FromOMID, front->General.ID);
  // Old positions grow towards the front while new distances grow towards the rear. With the datum
  // axle at 5000000, a coupling at 500000 ends up 4500000 behind it.
  EXPECT_EQ(rc->DistanceX, 5000000 - 500000);
  EXPECT_EQ(RowOf<Coupling>(fc)->General.UseCounter, 2);
  // One running order under the unit and its groups: coupling 1, front group 2, its axle 3, body 4,
  // rear group 5, its axles 6 and 7, rear coupling 8.
  EXPECT_EQ(front->ObjectOrder, 2);
  EXPECT_EQ(frontAxles[0]->ObjectOrder, 3);
  EXPECT_EQ(Of(unit, STRUCTID_ShapeGroup)[0]->ObjectOrder, 4);
  EXPECT_EQ(rear->ObjectOrder, 5);
  EXPECT_EQ(rearAxles[1]->ObjectOrder, 7);
  EXPECT_EQ(rc->ObjectOrder, 8);
}

// A tractor keeps both groups even when one axle leaves nothing to split: the front group stays
// empty and the rear takes the axle at distance 0. A trailer gets no front group, and both its
// axles go to the rear.
TEST_F(OldUnitTest, SingleAxleTractorAndTrailer) {
  OldOstraneUnit single = Old(true, {2000000});
  ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &single);
  ASSERT_NE(unit, nullptr);
  ObjectMapEntry *front = GroupAt(unit, -1), *rear = GroupAt(unit, -2);
  ASSERT_TRUE(front && rear);
  EXPECT_EQ(RowOf<AxleGroup>(front)->TotalAxles, 0);
  EXPECT_TRUE(Of(front, STRUCTID_Axle).empty());
  EXPECT_EQ(RowOf<AxleGroup>(rear)->TotalAxles, 1);
  EXPECT_EQ(Of(rear, STRUCTID_Axle).size(), 1u);
  EXPECT_EQ(rear->DistanceX, 0);

  OldOstraneUnit trailer = Old(false, {1000000, 2000000});
  unit = GetUnitBasedOnOldOstraneUnit(lib_, &trailer);
  ASSERT_NE(unit, nullptr);
  Unit *u = UnitRow(unit);
  EXPECT_EQ(u->General.TypeID, -2);
  EXPECT_EQ(u->DatumID, -2);
  EXPECT_EQ(u->FrontAxle, 0);
  EXPECT_EQ(GroupAt(unit, -1), nullptr);
  ObjectMapEntry *fc = CouplingAt(unit, -2);
  rear = GroupAt(unit, -2);
  ASSERT_TRUE(fc && rear);
  EXPECT_EQ(fc->FromOMID, fc->General.ID) << "the front coupling is the trailer's datum";
  // The tractor's front coupling has 65534 here, so the status depends on the kind of unit.
  EXPECT_EQ(fc->ObjectStatus, 65535);
  EXPECT_EQ(rear->FromOMID, fc->General.ID);
  // Measured from the front coupling back to the foremost axle, giving 6000000; the list order of
  // the axles does not matter.
  EXPECT_EQ(rear->DistanceX, 8000000 - 2000000);
  EXPECT_EQ(RowOf<AxleGroup>(rear)->General.TypeID, -23);
  EXPECT_EQ(RowOf<AxleGroup>(rear)->MaxSteeringAngle, 0);
  EXPECT_EQ(RowOf<AxleGroup>(rear)->TotalAxles, 2);
  EXPECT_EQ(Of(unit, STRUCTID_ShapeGroup)[0]->FromOMID, fc->General.ID);
}

// A figure becomes a rectangle (-41) only if it is closed, has axis-parallel sides, and ends on a
// flagged vertex or has outline kind 5. Otherwise each figure becomes a line (-42). When the
// rectangle test fails, a flagged last vertex starts a figure of its own, which is why the
// unclosed and slanted cases expect two lines from five points.
TEST_F(OldUnitTest, OutlinesBecomeRectanglesOrLines) {
  OldOstraneUnit old = Old(true, {4000000, 0});  // k = 1, g = 4 m, P(2) = 0
  const OldPoint rectangle[] = {
      {-1000000, 0, 0, 1}, {-1000000, 2500000, 0, 0}, {9000000, 2500000, 0, 0}, {9000000, 0, 0, 0}, {-1000000, 0, 0, 1}};
  struct Case {
    const char *what;
    std::vector<OldPoint> points;
    int32_t outlineKind;
    std::vector<int32_t> types;
  };
  const Case cases[] = {
      {"a closed axis-parallel figure ending on a flagged vertex", {rectangle, rectangle + 5}, 0, {-41}},
      {"the same ending unflagged", {rectangle[0], rectangle[1], rectangle[2], rectangle[3], {-1000000, 0, 0, 0}},
       0, {-42}},
      {"unflagged, but of outline kind 5", {rectangle[0], rectangle[1], rectangle[2], rectangle[3], {-1000000, 0, 0, 0}},
       5, {-41}},
      {"not closed", {rectangle[0], rectangle[1], rectangle[2], rectangle[3], {-1000000, 1, 0, 1}}, 0, {-42, -42}},
      {"a slanted side", {rectangle[0], {-900000, 2500000, 0, 0}, rectangle[2], rectangle[3], rectangle[4]}, 0,
       {-42, -42}},
      {"two figures", {{0, 0, 0, 1}, {1, 1, 0, 0}, {5.9, -2.9, 7, 1}, {3, 3, 0, 0}}, 0, {-42, -42}},
  };
  for (const Case &c : cases) {
    OldOstraneVertex *first = nullptr;
    // The first pass empties the old chain through Outline({}) and the later ones append to it.
    // The points come from a vector, which cannot be handed to Outline as an initializer list.
    for (size_t i = 0; i < c.points.size(); ++i) {
      // Rebuild the chain from the case's points.
      if (i == 0) Outline({});
      auto *v = static_cast<OldOstraneVertex *>(
          ALLOCATE_RECORD(STRUCTID_OldOstraneVertex, int32_t(sizeof(OldOstraneVertex))));
      v->X = c.points[i].x, v->Y = c.points[i].y, v->Z = c.points[i].z, v->FigureFlag = c.points[i].flag;
      AddToLList(v, &outline_);
      first = static_cast<OldOstraneVertex *>(outline_.Head);
    }
    old.Outline = first;
    old.OutlineKind = c.outlineKind;
    ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &old);
    ASSERT_NE(unit, nullptr) << c.what;
    std::vector<Shape *> shapes = BodyShapes(unit);
    std::vector<int32_t> types;
    for (Shape *s : shapes) types.push_back(s->General.TypeID);
    EXPECT_EQ(types, c.types) << c.what;
    std::vector<ObjectMapEntry *> entries = Of(Of(unit, STRUCTID_ShapeGroup)[0], STRUCTID_Shape);
    // Shapes are numbered from 1 inside their group, apart from the running order that the unit
    // shares with its axle groups.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i]->ObjectOrder, int32_t(i + 1)) << c.what;
    if (c.types == std::vector<int32_t>{-41}) {
      EXPECT_EQ(shapes[0]->Dim1, 10000000) << c.what;
      EXPECT_EQ(shapes[0]->Dim2, 2500000) << c.what;
      EXPECT_EQ(entries[0]->MyFeatureID, -61) << c.what;
      // Comes to 3000000: the rectangle's largest x less its length gives its smallest x,
      // -1000000, which is then shifted by g + P(2) = 4000000.
      EXPECT_EQ(entries[0]->DistanceX, 9000000 - 10000000 + 4000000 + 0) << c.what;
      EXPECT_EQ(shapes[0]->FirstVertex, nullptr) << c.what;
    } else {
      for (ObjectMapEntry *e : entries) {
        EXPECT_EQ(e->MyFeatureID, -81) << c.what;
        // Lines get just the shift g + P(2), since their points keep their own x values.
        EXPECT_EQ(e->DistanceX, 4000000) << c.what;
      }
    }
  }

  // The points of the lines: one block per point, truncated toward zero.
  OldOstraneUnit two = old;
  // Truncation and rounding down differ below zero: -1.9 must give -1 and -4.5 must give -4. The
  // flag on the third point splits the five into lines of two and three.
  two.Outline = Outline({{0, 0, 0, 1}, {1.9, -1.9, 0.5, 0}, {5.9, -2.9, 7, 1}, {3, 3, 0, 0}, {-4.5, 2, 1, 0}});
  ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &two);
  ASSERT_NE(unit, nullptr);
  std::vector<Shape *> lines = BodyShapes(unit);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Points(lines[0]), (std::vector<std::vector<int32_t>>{{0, 0, 0}, {1, -1, 0}}));
  EXPECT_EQ(Points(lines[1]), (std::vector<std::vector<int32_t>>{{5, -2, 7}, {3, 3, 0}, {-4, 2, 1}}));
  EXPECT_EQ(lines[1]->VertexCount, 3);
  ValidateObjectMap(lib_);
  // lines was collected before the map was validated, so this also needs the shape rows to stay
  // where they were.
  EXPECT_EQ(Points(lines[1]).size(), 3u) << "the chain a rebuilt map hangs is the same";
}

// The share runs from 1000, all steering in front, to 0, all at the rear. A group without steering
// has type -23, the others -21. Linkages appear for 750 and 500 but not for 300, where both groups
// steer unlinked.
TEST_F(OldUnitTest, SteeringShareDecidesGroupTypesAndLinkages) {
  struct Case {
    int32_t share;
    const char16_t *owner;
    int32_t frontType, frontAngle, rearType, rearAngle;
    // Each proportion is one group's share over the other's, times 1000 and truncated: 750 gives
    // 750 / 250 = 3000 in front and 250 / 750 = 333 at the rear.
    std::vector<int32_t> linkages;  // proportions, front then rear
  };
  const Case cases[] = {
      {1000, u"ACME", -21, -1, -23, -1, {}},
      {750, u"ACME", -21, -1, -21, 40000, {3000, 333}},
      {500, u"ACME", -21, 40000, -21, 40000, {1000, 1000}},
      {300, u"ACME", -21, 40000, -21, 40000, {}},
      {300, u"krvn", -21, 0, -21, 0, {}},
      {0, u"ACME", -23, 0, -21, 40000, {}},
  };
  for (const Case &c : cases) {
    OldOstraneUnit old = Old(true, {6000000, 1000000, 0}, c.share);
    WStrCpy(old.OwnerCode, kOldOstraneTextUnits, c.owner);
    ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &old);
    ASSERT_NE(unit, nullptr) << c.share;
    ObjectMapEntry *front = GroupAt(unit, -1), *rear = GroupAt(unit, -2);
    ASSERT_TRUE(front && rear) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(front)->General.TypeID, c.frontType) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(front)->MaxSteeringAngle, c.frontAngle) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(rear)->General.TypeID, c.rearType) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(rear)->MaxSteeringAngle, c.rearAngle) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(front)->General.CategoryID, -2) << c.share;
    EXPECT_EQ(RowOf<AxleGroup>(front)->General.ClassificationID, -2) << c.share;
    std::vector<int32_t> proportions;
    // Visiting front before rear gives the order the table expects, and a surplus linkage in
    // either group would show as an extra element.
    for (ObjectMapEntry *group : {front, rear})
      for (ObjectMapEntry *l : Of(group, STRUCTID_Linkage)) {
        Linkage *row = RowOf<Linkage>(l);
        proportions.push_back(row->Proportion);
        EXPECT_EQ(row->Basis, -1);
        EXPECT_EQ(row->Scope, -11);
        EXPECT_EQ(row->ProportionBasis, -2);
        EXPECT_EQ(row->IncrementType, -2);
      }
    EXPECT_EQ(proportions, c.linkages) << c.share;
    bool linked = !c.linkages.empty();
    // The two groups must point at each other, or both hold 0 when there is no linkage.
    EXPECT_EQ(front->LinkedToOMID, linked ? rear->General.ID : 0) << c.share;
    EXPECT_EQ(rear->LinkedToOMID, linked ? front->General.ID : 0) << c.share;
    if (linked) {
      // The front coupling has order 1 and the front group 2, so the linkage takes 3 and pushes
      // the axle back.
      EXPECT_EQ(Of(front, 0)[0]->ObjectOrder, 3) << "the front linkage comes before the axles";
    }
  }
}

TEST_F(OldUnitTest, ASecondConversionReusesAllButLinesAndEntries) {
  OldOstraneUnit old = Old(true, {6000000, 1000000, 0}, 750);
  // The fifth vertex closes the rectangle although it is flagged; the sixth then starts a line of
  // two points. One outline thus yields a shape that can be shared and one that cannot.
  old.Outline = Outline({{0, 0, 0, 1}, {0, 2, 0, 0}, {5, 2, 0, 0}, {5, 0, 0, 0}, {0, 0, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 0}});
  ObjectMapEntry *first = GetUnitBasedOnOldOstraneUnit(lib_, &old);
  ASSERT_NE(first, nullptr);
  auto counts = [this] {
    return std::vector<int32_t>{CountLListElements(&lib_->Units),       CountLListElements(&lib_->Couplings),
                                CountLListElements(&lib_->AxleGroups),  CountLListElements(&lib_->Axles),
                                CountLListElements(&lib_->Linkages),    CountLListElements(&lib_->ShapeGroups),
                                CountLListElements(&lib_->Shapes),      CountLListElements(&lib_->Categories),
                                CountLListElements(&lib_->Classifications), CountLListElements(&lib_->ObjectMap)};
  };
  std::vector<int32_t> once = counts();
  // Units 1, couplings 2, groups 2, axles 3, linkages 2, body 1, rectangle and line 2, the added
  // category and classification, 13 entries.
  EXPECT_EQ((std::vector<int32_t>{once[0], once[1], once[2], once[3], once[4], once[5], once[6], once[9]}),
            (std::vector<int32_t>{1, 2, 2, 3, 2, 1, 2, 13}));
  ObjectMapEntry *second = GetUnitBasedOnOldOstraneUnit(lib_, &old);
  ASSERT_NE(second, nullptr);
  std::vector<int32_t> twice = counts();
  std::vector<int32_t> expected = once;
  expected[6] += 1;   // a new line shape
  // Every object gets a new entry even when its row is reused: 1 + 2 + 2 + 3 + 2 + 1 + 2 = 13.
  expected[9] += 13;  // new entries
  EXPECT_EQ(twice, expected);
  EXPECT_EQ(second->Object, first->Object);
  // Each reuse adds one to the row's counter. Units begin at 1, groups and couplings at 2, hence 2
  // here and 3 below.
  EXPECT_EQ(UnitRow(first)->General.UseCounter, 2);
  EXPECT_EQ(RowOf<AxleGroup>(GroupAt(second, -1))->General.UseCounter, 3);
  EXPECT_EQ(RowOf<Coupling>(CouplingAt(second, -3))->General.UseCounter, 3);
  std::vector<Shape *> a = BodyShapes(first), b = BodyShapes(second);
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(a[0], b[0]) << "the rectangle is shared";
  EXPECT_NE(a[1], b[1]) << "lines never are";
  EXPECT_EQ(Points(b[1]).size(), 2u);
}

// Counts below and above the accepted range must be refused before an id or a unit row is taken,
// so the library stays as it was. The null call must also return null.
TEST_F(OldUnitTest, BadAxleCountsAndFullLengthTexts) {
  for (int32_t count : {0, -1, 21}) {
    OldOstraneUnit old = Old(true, {1000000});
    old.AxleCount = count;
    int32_t counter = lib_->CurrentIDCounter;
    EXPECT_EQ(GetUnitBasedOnOldOstraneUnit(lib_, &old), nullptr) << count;
    EXPECT_EQ(lib_->CurrentIDCounter, counter) << count;
    EXPECT_EQ(lib_->Units.Head, nullptr) << count;
  }
  EXPECT_EQ(GetUnitBasedOnOldOstraneUnit(nullptr, nullptr), nullptr);

  OldOstraneUnit old = Old(true, {1000000}, 300);
  // Filling every element leaves no terminator, so the conversion must stop at the field's length
  // instead of searching for one.
  for (char16_t &ch : old.Name) ch = u'N';
  for (char16_t &ch : old.OwnerCode) ch = u'K';
  ObjectMapEntry *unit = GetUnitBasedOnOldOstraneUnit(lib_, &old);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(Text(UnitRow(unit)->General.Name), std::u16string(250, u'N'));
  // With a share of 300 this angle would be 0 for the owner code krvn, so 40000 shows that the
  // unterminated code did not match it.
  EXPECT_EQ(RowOf<AxleGroup>(GroupAt(unit, -1))->MaxSteeringAngle, 40000);
}

}  // namespace
