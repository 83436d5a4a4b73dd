// Axles and axle groups: defaults by vehicle type and position, the default sizes of the path engine,
// the equality rules (used sub-axle spacings only, taxonomy read in the searched library) and the
// write-back of every own field.
#include "DBFixture.h"
#include "db/DB_AXLEGRPS.h"
#include "db/DB_AXLES.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJMAP.h"

#include <cstddef>
#include <cstring>

namespace {

// The tests follow one pattern: a default getter plants a row in a fresh library, CopyListStruct
// copies it into a record from ALLOCATE_RECORD that no library holds, one field of that probe is
// changed, and the library is asked for a match or a write-back. Such probes belong to the test
// and are given back with RELEASE_RECORD.
class AxleTest : public DBTest {};

// The bytes of a record from its CG block to the end of its last field: every own field of the kind.
template <typename T>
bool OwnFieldsEqual(const T *a, const T *b, int32_t T::*last) {
  // Starting at CG leaves out the General block, whose ID, library and use counter rightly differ
  // between a row and its copy.
  const char *from = reinterpret_cast<const char *>(&a->CG);
  // The + 1 steps over the field that last names, so that field is compared too. The caller must
  // pass the field declared last in the record; one added behind it would go unchecked until the
  // callers name it instead.
  size_t bytes = reinterpret_cast<const char *>(&(a->*last) + 1) - from;
  // The bytes are compared raw, so arrays in the range count in full and unused entries are not
  // excused.
  return std::memcmp(&a->CG, &b->CG, bytes) == 0;
}

TEST_F(AxleTest, DefaultAxleGroupByVehicleTypePositionAndSteering) {
  struct Case {
    int32_t vehicle, position, steered, type, category, classification;
  };
  // The first two rows differ in steered alone, which changes the type from -21 to -25. The tram
  // rows vary both position and steering, and still expect -22 with category and classification
  // -1.
  const Case cases[] = {
      {0, -1, 1, -21, -2, -2},    // a rigid vehicle's steered front group: Ackerman
      {0, -1, 0, -25, -2, -2},    // not steered at the front: drawbar with common axle pivot
      {-3, -2, 1, -23, -2, -2},   // rear: fixed
      {-18, -1, 1, -22, -1, -1},  // tram: guided bogie on rail wheels at any position
      {-18, -2, 0, -22, -1, -1},
      {-18, -7, 1, -22, -1, -1},
      {-5, -1, 0, -26, -2, -2},   // aircraft: nosewheel at the front
      {-5, -2, 1, -29, -2, -2},   // and fixed undercarriage elsewhere
      {-5, -9, 1, -29, -2, -2},
  };
  LibraryFileDetails *lib = NewLibrary();
  // A fresh library hands out 1001 first. Each case must use up exactly one ID, so the nine groups
  // run from 1001 to 1009; a default that made a further numbered record would shift the rest.
  int32_t expectedID = 1001;
  for (const Case &c : cases) {
    // The getter takes steering, position and vehicle, the reverse of the order in Case. All three
    // are plain integers, so a swap would compile without a word.
    AxleGroup *g = GetDefaultAxleGroup(lib, c.steered, c.position, c.vehicle);
    // An assertion, because the lines below read through g.
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->General.TypeID, c.type) << c.vehicle << " " << c.position << " " << c.steered;
    EXPECT_EQ(g->General.CategoryID, c.category);
    EXPECT_EQ(g->General.ClassificationID, c.classification);
    EXPECT_EQ(g->General.Status, -1);
    EXPECT_EQ(g->Position, c.position);
    EXPECT_EQ(g->TotalAxles, 1);
    EXPECT_EQ(g->Identical, 1);
    EXPECT_EQ(g->EvenlySpaced, 1);
    EXPECT_EQ(g->MaxSteeringAxle, 1);
    EXPECT_EQ(g->AngleLimited, 0);
    // The new row already counts one use. The write-back test relies on this, since a row used
    // once may be rewritten in place.
    EXPECT_EQ(g->General.UseCounter, 1);
    EXPECT_EQ(g->General.Library, lib);
    EXPECT_EQ(g->General.ID, expectedID++);
    EXPECT_EQ(g->General.DateStamp, 20171204);
    // The group is not just returned but stands at the end of the library's list.
    EXPECT_EQ(lib->AxleGroups.Tail, g);
  }
  // Without a library there is nowhere to file the row, so the answer is null.
  EXPECT_EQ(GetDefaultAxleGroup(nullptr, 1, -1, 0), nullptr);
}

TEST_F(AxleTest, DefaultAxleHasFourWheelsAtSpacingOnlyForUndercarriages) {
  struct Case {
    int32_t groupType, wheels, placement;
  };
  // Type 0 is no special case of its own and gets the same two wheels as -21. Only -33 and -29 in
  // this table change the wheel count and the placement.
  const Case cases[] = {{-33, 4, -46}, {-29, 4, -46}, {-26, 2, -41}, {-21, 2, -41}, {0, 2, -41}};
  LibraryFileDetails *lib = NewLibrary();
  for (const Case &c : cases) {
    Axle *a = GetDefaultAxle(lib, c.groupType);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->TotalWheels, c.wheels) << c.groupType;
    EXPECT_EQ(a->WheelPlacement, c.placement) << c.groupType;
    // The count stays at 2 for four-wheel axles as well, so by the matching rule a default axle
    // uses one spacing, entry 0.
    EXPECT_EQ(a->TotalSubaxles, 2);
    EXPECT_EQ(a->TotalBogieAxles, 1);
    EXPECT_EQ(a->General.TypeID, -23);
    EXPECT_EQ(a->General.CategoryID, -1);
    EXPECT_EQ(a->General.ClassificationID, -1);
    EXPECT_EQ(a->General.Status, -1);
    EXPECT_EQ(a->General.UseCounter, 1);
    // Comparing pointers shows that the getter returned the filed row itself, not a copy of it.
    EXPECT_EQ(FindAxleStruct(lib, a->General.ID), a);
  }
}

TEST_F(AxleTest, DefaultSizesTakeTheFirstApplicableRule) {
  struct Case {
    const char *what;
    // Each result is computed while the table is built, so the loop below only compares, and a
    // wrong value does not keep later rows from being checked.
    double result, expected;
  };
  // Two different diameters, so that a width rule working from the wrong one would show.
  const double d = 1000000, e = 2000000;
  // A second argument of -1 selects the rail rule before the type is looked at: type -26 gives
  // 470000 with it and 1240000 without. The usual width is a tenth of the diameter, 200000 for e,
  // capped at the diameter divided by the wheel count. With 4 wheels the cap is 500000 and has no
  // effect; with 12 it is about 166667 and wins. Rail spacing is twice the rail width, 2 * 63000 =
  // 126000 for d.
  const Case cases[] = {
      {"diameter nosewheel, single wheel doubles d", DefaultWheelDiameter(-26, -2, d, 1), 1240000},
      {"diameter nosewheel, two wheels", DefaultWheelDiameter(-26, -2, d, 2), 620000},
      {"diameter rail before nosewheel", DefaultWheelDiameter(-26, -1, d, 1), 470000},
      {"diameter undercarriage", DefaultWheelDiameter(-33, -5, d, 4), 100000},
      {"diameter other", DefaultWheelDiameter(-23, -2, d, 2), 350000},
      {"width four wheels", DefaultWheelWidth(-23, -2, e, 4), 200000},
      {"width twelve wheels capped", DefaultWheelWidth(-23, -2, e, 12), e / 12},
      {"width single wheel is d", DefaultWheelWidth(-23, -2, e, 1), e},
      {"width rail", DefaultWheelWidth(-23, -1, e, 2), e * 6.3 / 100},
      {"width nosewheel", DefaultWheelWidth(-26, -2, e, 2), 600000},
      {"width undercarriage", DefaultWheelWidth(-29, -5, e, 4), 80000},
      {"spacing rail", DefaultWheelSpacing(-26, -1, d), 2 * d * 6.3 / 100},
      {"spacing nosewheel", DefaultWheelSpacing(-26, -2, d), 600000},
      {"spacing undercarriage", DefaultWheelSpacing(-33, -2, d), 80000},
      {"spacing other", DefaultWheelSpacing(-21, -2, d), 200000},
      {"axle spacing rail whatever the type", DefaultAxleSpacing(-26, -1, d), 0.705 * d},
      {"axle spacing rail, undercarriage type", DefaultAxleSpacing(-33, -1, d), 0.705 * d},
      {"axle spacing nosewheel", DefaultAxleSpacing(-26, -2, d), 930000},
      {"axle spacing undercarriage", DefaultAxleSpacing(-29, -2, d), 150000},
      {"axle spacing other", DefaultAxleSpacing(-21, -2, d), 525000},
      {"sub-axle spacing", DefaultSubaxleSpacing(-26, -1, d), 1.1 * d},
      {"sub-axle spacing other", DefaultSubaxleSpacing(-23, -2, d), 1.1 * d},
  };
  // EXPECT_DOUBLE_EQ allows a few units in the last place, so factors such as 6.3 / 100 may be
  // multiplied in another order.
  for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.result, c.expected) << c.what;
  // A count of 0 must not reach the division for the cap.
  EXPECT_DOUBLE_EQ(DefaultWheelWidth(-23, -2, e, 0), 200000) << "no wheel count leaves the width uncapped";
}

TEST_F(AxleTest, AxlesCompareOnlyTheSubaxleSpacingsTheyUse) {
  struct Case {
    int32_t totalSubaxles, changedEntry;
    bool equal;
  };
  // A count of n uses n - 1 spacings. With 3 sub-axles a change in entry 1 breaks the match and
  // one in entry 2 does not. A count of 30 would ask for 29, but reading stops at 20, so entry 19
  // is the last that matters.
  const Case cases[] = {
      {3, 2, true},    // entries 0 and 1 used
      {3, 1, false},
      {1, 0, true},    // a single sub-axle uses none
      {0, 0, true},    // nor does a count of 0 or below
      {-4, 0, true},
      {30, 19, false},  // a count beyond 21 still reads at most 20 entries
  };
  LibraryFileDetails *lib = NewLibrary();
  Axle *row = GetDefaultAxle(lib, -21);
  // The probe is not added to lib, so a search cannot find the probe itself.
  Axle *probe = static_cast<Axle *>(ALLOCATE_RECORD(STRUCTID_Axle, int32_t(sizeof(Axle))));
  for (const Case &c : cases) {
    row->TotalSubaxles = c.totalSubaxles;
    // Every entry gets its own value, 1000, 2000 and so on, whatever the count says, so the unused
    // ones hold data that could be compared by mistake.
    for (int32_t i = 0; i < kMaxSubaxleSpacings; ++i) row->SubaxleSpacing[i] = 1000 * (i + 1);
    // The copy must come after the row is changed and before the probe is. It also undoes the
    // entry altered in the previous round.
    CopyListStruct(probe, row);
    probe->SubaxleSpacing[c.changedEntry] += 1;
    // The row is the one axle made in this library, so the answer is its ID or 0 for no match.
    EXPECT_EQ(FindMatchingAxleID(lib, probe), c.equal ? row->General.ID : 0)
        << c.totalSubaxles << " sub-axles, entry " << c.changedEntry;
  }
  // A fresh copy takes back the last table case, leaving the CG block as the single difference.
  CopyListStruct(probe, row);
  probe->CG.FromFeatureID = -101;
  EXPECT_EQ(FindMatchingAxleID(lib, probe), 0) << "the CG block counts";
  CopyListStruct(probe, row);
  // This is the field that closes the record, so the comparison has to run to its end.
  probe->BogiePivotOffset = 5;
  EXPECT_EQ(FindMatchingAxleID(lib, probe), 0);
  RELEASE_RECORD(probe);
}

TEST_F(AxleTest, MatchingReadsTheRecordsTaxonomyInTheSearchedLibrary) {
  LibraryFileDetails *lib = NewLibrary();
  LibraryFileDetails *other = NewLibrary();
  ObjectCategory wheels{};
  wheels.RelatedStructID = STRUCTID_AxleGroup;
  // The sizeof of the literal includes its terminating zero, which is copied along. The text has
  // to fit the array, as memcpy does not check.
  std::memcpy(wheels.Text, u"Tractor wheels", sizeof(u"Tractor wheels"));
  ObjectCategory plain = wheels;
  // The new text is two characters shorter, so an old "s" stays behind its terminator. That does
  // not matter as long as texts are compared up to the terminator.
  std::memcpy(plain.Text, u"Plain wheels", sizeof(u"Plain wheels"));
  int32_t inLib = GetMatchingCategoryID(lib, &wheels);
  // The rest of the test needs this collision. If the two ids differed, reading the taxonomy in
  // the wrong library could not be told from reading it in the right one.
  ASSERT_EQ(GetMatchingCategoryID(other, &plain), inLib) << "the same id names another category in other";
  AxleGroup *row = GetDefaultAxleGroup(lib, 1, -1, 0);
  row->General.CategoryID = inLib;
  AxleGroup *probe = static_cast<AxleGroup *>(ALLOCATE_RECORD(STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup))));
  CopyListStruct(probe, row);
  // Read in the probe's own library, the shared id would mean "Plain wheels" and the match would
  // fail.
  probe->General.Library = other;
  EXPECT_EQ(FindMatchingAxleGroupID(lib, probe), row->General.ID) << "the probe's id is read in lib";
  probe->General.CategoryID = -5;
  EXPECT_EQ(FindMatchingAxleGroupID(lib, probe), 0);
  CopyListStruct(probe, row);
  probe->SecondarySteeringFlags = 2;
  EXPECT_EQ(FindMatchingAxleGroupID(lib, probe), 0);
  CopyListStruct(probe, row);
  probe->AngleLimited = 1;
  EXPECT_EQ(FindMatchingAxleGroupID(lib, probe), 0);
  row->General.Deleted = 1;
  CopyListStruct(probe, row);
  // The copy brought the deletion mark along. Clearing it leaves a live probe whose one possible
  // partner is the deleted row.
  probe->General.Deleted = 0;
  EXPECT_EQ(FindMatchingAxleGroupID(lib, probe), 0) << "a deleted row is never found";
  RELEASE_RECORD(probe);
}

TEST_F(AxleTest, WriteBackRewritesEveryOwnFieldAndTheLoad) {
  LibraryFileDetails *lib = NewLibrary();
  Axle *axle = GetDefaultAxle(lib, -21);
  Axle *edited = static_cast<Axle *>(ALLOCATE_RECORD(STRUCTID_Axle, int32_t(sizeof(Axle))));
  CopyListStruct(edited, axle);
  int32_t *field = &edited->CG.Weight;
  // The fields from CG.Weight to BogiePivotOffset are filled as one run of 32-bit integers with
  // 7000, 7001 and so on. Distinct values reveal a field that is skipped or written to its
  // neighbour. The loop depends on the fields lying next to each other in that order.
  for (int32_t i = 0; field + i <= &edited->BogiePivotOffset; ++i) field[i] = 7000 + i;
  int32_t id = 0;
  // The edited copy still carries the row's ID, which is how the library knows the row to update.
  EXPECT_EQ(GetUpdatedAxle(lib, edited, &id), axle) << "a row used once is rewritten in place";
  EXPECT_EQ(id, axle->General.ID);
  EXPECT_TRUE(OwnFieldsEqual(axle, edited, &Axle::BogiePivotOffset));

  AxleGroup *group = GetDefaultAxleGroup(lib, 1, -1, 0);
  // Three uses stand for three owners sharing the row, which forbids changing it in place.
  group->General.UseCounter = 3;
  AxleGroup *editedGroup = static_cast<AxleGroup *>(ALLOCATE_RECORD(STRUCTID_AxleGroup, int32_t(sizeof(AxleGroup))));
  CopyListStruct(editedGroup, group);
  // Every value set from here on differs from the default checked above, for example TotalAxles 3
  // against 1 and Identical 0 against 1, so a field left out of the write-back would keep its
  // default and show up.
  editedGroup->CG = CG{1, 2, 3, 4, 5, -101};
  editedGroup->AngleLimited = 1;
  editedGroup->MaxSteeringAngle = 45000;
  editedGroup->Spacing = 1300000;
  editedGroup->DrawbarLength = 2;
  editedGroup->DrawbarArtAng = 3;
  editedGroup->PivotOffset = 4;
  editedGroup->PivotHeight = 5;
  editedGroup->SecondarySteeringFlags = 6;
  editedGroup->MaxSteeringSpeed = 7;
  editedGroup->MaxSteeringAxle = 2;
  editedGroup->TotalAxles = 3;
  editedGroup->Identical = 0;
  editedGroup->EvenlySpaced = 0;
  editedGroup->Position = -2;
  AxleGroup *written = GetUpdatedAxleGroup(lib, editedGroup, &id);
  ASSERT_NE(written, nullptr);
  EXPECT_NE(written, group) << "a shared row is left to its other users";
  // One use moves from the shared row to the new one: 3 becomes 2 and the new row starts at 1.
  EXPECT_EQ(group->General.UseCounter, 2);
  EXPECT_EQ(written->General.UseCounter, 1);
  EXPECT_EQ(written->General.TypeID, -21);
  EXPECT_TRUE(OwnFieldsEqual(written, editedGroup, &AxleGroup::SecondarySteeringFlags));
  // The old row kept its default values, so the search must pass over it and reach the new one.
  EXPECT_EQ(FindMatchingAxleGroupID(lib, editedGroup), written->General.ID);
  RELEASE_RECORD(edited);
  RELEASE_RECORD(editedGroup);
}

TEST_F(AxleTest, CloneCopiesTheWholeRowIntoAnotherLibrary) {
  LibraryFileDetails *lib = NewLibrary();
  LibraryFileDetails *other = NewLibrary();
  Axle *axle = GetDefaultAxle(lib, -29);
  axle->TotalSubaxles = 4;
  // Four sub-axles use entries 0 to 2, so this sets the last spacing in use.
  axle->SubaxleSpacing[2] = 1500000;
  axle->Track = 2500000;
  Axle *copy = nullptr;
  EXPECT_EQ(CloneAxle(axle, other, &copy, 1), 1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->General.Library, other);
  EXPECT_EQ(copy->General.PreviousID, axle->General.ID);
  EXPECT_TRUE(OwnFieldsEqual(copy, axle, &Axle::BogiePivotOffset));
  Axle *again = nullptr;
  // The result is 1 here too, so it does not tell a new row from a reused one; the pointer does.
  EXPECT_EQ(CloneAxle(axle, other, &again, 1), 1);
  EXPECT_EQ(again, copy) << "with the match flag an equal row is handed out";
  AxleGroup *group = GetDefaultAxleGroup(lib, 0, -2, -5);
  AxleGroup *groupCopy = nullptr;
  EXPECT_EQ(CloneAxleGroup(group, other, &groupCopy, 0), 1);
  ASSERT_NE(groupCopy, nullptr);
  EXPECT_TRUE(OwnFieldsEqual(groupCopy, group, &AxleGroup::SecondarySteeringFlags));
  EXPECT_EQ(FindAxleGroupStruct(other, groupCopy->General.ID), groupCopy);
}

}  // namespace

namespace {

// Two libraries with a unit each, the unit carrying an axle group with its axles and a linkage, built
// the same way so that the trees match until a test changes one.
class AxleTreeTest : public DBTest {
 protected:
  // The pointers lead into records held by lib. The axles stand in the order they were added,
  // which the tests rely on when they index them.
  struct Tree {
    LibraryFileDetails *lib;
    ObjectMapEntry *group;
    std::vector<ObjectMapEntry *> axles;
    ObjectMapEntry *linkage;
  };
  Tree Build(int32_t axleCount) {
    Tree t{NewLibrary(), nullptr, {}, nullptr};
    // The unit is made by hand as a bare GeneralObject, so its owner, library and ID have to be
    // set before it is listed and mapped.
    auto *unit = static_cast<GeneralObject *>(ALLOCATE_RECORD(STRUCTID_Unit, int32_t(sizeof(GeneralObject))));
    unit->Header.Owner = t.lib;
    unit->General.Library = t.lib;
    // Taking the ID from the library's counter keeps it apart from the IDs given to the default
    // rows made below.
    unit->General.ID = ++t.lib->CurrentIDCounter;
    AddToLList(unit, &t.lib->Units);
    ObjectMapEntry *unitEntry = AddObjectToObjectMap(t.lib, t.lib, 0, unit);
    t.group = AddObjectToObjectMap(t.lib, unitEntry, 0, GetDefaultAxleGroup(t.lib, 1, -1, 0));
    for (int32_t i = 0; i < axleCount; ++i) {
      Axle *axle = GetDefaultAxle(t.lib, -21);
      // Tracks of 2000000, 2000001 and so on keep the axles of one tree apart, so comparing them
      // in the wrong order fails.
      axle->Track = 2000000 + i;
      t.axles.push_back(AddObjectToObjectMap(t.lib, t.group, 0, axle));
      // The distance belongs to the map entry and not to the axle, so it is set once the entry
      // exists.
      t.axles.back()->DistanceX = 1000000 * i;
    }
    t.linkage = AddObjectToObjectMap(t.lib, t.group, 0, GetDefaultLinkage(t.lib, -1));
    return t;
  }
};

TEST_F(AxleTreeTest, AxleGroupsMatchWithTheirAxlesAndLinkagesInObjectOrder) {
  Tree a = Build(2);
  Tree b = Build(2);
  EXPECT_TRUE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group));
  EXPECT_TRUE(AxlesMatch(a.lib, a.axles[1], b.lib, b.axles[1]));
  EXPECT_FALSE(AxlesMatch(a.lib, a.axles[0], b.lib, b.axles[1])) << "another track and place";

  // Each change below is undone before the next, so every failed match has a single cause; the
  // true match further down proves that all were put back.
  static_cast<Axle *>(b.axles[1]->Object)->TyreWidth = 5;
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group)) << "an axle differs";
  static_cast<Axle *>(b.axles[1]->Object)->TyreWidth = 0;
  // The feature is a field of the map entry. The axle records stay equal and the placement alone
  // breaks the match.
  b.axles[0]->MyFeatureID = -41;
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group)) << "an axle is placed elsewhere";
  b.axles[0]->MyFeatureID = a.axles[0]->MyFeatureID;
  static_cast<Linkage *>(b.linkage->Object)->Speed = 3;
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group)) << "the linkage differs";
  static_cast<Linkage *>(b.linkage->Object)->Speed = 0;
  b.group->Direction = 0;
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group)) << "the group is placed elsewhere";
  b.group->Direction = a.group->Direction;
  EXPECT_TRUE(AxleGroupsMatch(a.lib, a.group, b.lib, b.group));

  Tree c = Build(3);
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, c.lib, c.group)) << "one axle more";
  // Asked both ways round, since a walk over the first group's axles alone would overlook an extra
  // one in the second.
  EXPECT_FALSE(AxleGroupsMatch(c.lib, c.group, a.lib, a.group));
  EXPECT_FALSE(AxleGroupsMatch(a.lib, a.group, b.lib, b.axles[0])) << "an entry of another kind";
}

}  // namespace
