// Sign records and standards: copies own their texts and signs (ASan after freeing the source), an
// allocation failure in the middle of a copy, list copies and tidying of the standards, identifiers from
// the 16-bit counter (steps of 2, and the wrap), the location look-up and the re-link after a junction copy.
#include "tests/jtn/StandardsFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "jtn/JTN_Signage.h"

#include <string>
#include <vector>

namespace {

std::u16string Text(const sChar *s) { return sCharPtr(s); }

// T is deduced with its const, so the same helper walks a const list and a mutable one. The cast
// is unchecked: the caller must name the record type the list really holds.
template <typename T>
T *NextOf(T *record) {
  return static_cast<T *>(record->Header.Next);
}

// Fills all seven texts, so that a copy which shared or lost even one of them shows up in the copy
// test. The sign comes back in no list; the caller has to put it into one or drop it.
MelbrinSignage *NewSign(const char16_t *name, const char16_t *block) {
  MelbrinSignage *s = nullptr;
  if (NewSignage(&s, STRUCTID_Signage, nullptr, __FILE__, __LINE__) != 1) return nullptr;
  CopyTosChar(SCHAR_TAG, &s->Name, name);
  CopyTosChar(SCHAR_TAG, &s->BlockName, block);
  CopyTosChar(SCHAR_TAG, &s->Notes, u"notes");
  CopyTosChar(SCHAR_TAG, &s->Reference, u"ref");
  CopyTosChar(SCHAR_TAG, &s->ExtendedName, u"extended");
  CopyTosChar(SCHAR_TAG, &s->ExtraText, u"extra");
  CopyTosChar(SCHAR_TAG, &s->BlockFolder, u"folder");
  return s;
}

DesignStandard_Signage *NewSignStandard(const char16_t *name, uint32_t flags) {
  DesignStandard_Signage *s = nullptr;
  if (NewSignageStandard(&s, STRUCTID_DesignStandard_Signage, nullptr, __FILE__, __LINE__) != 1) return nullptr;
  CopyTosChar(SCHAR_TAG, &s->Name, name);
  CopyTosChar(SCHAR_TAG, &s->BlockName, u"block");
  s->Flags = flags;
  return s;
}

// The signs go into the new location's list in the order given and belong to it from then on, so a
// caller drops only the location or the list holding it.
DesignStandard_SignageLocation *NewLocationStandard(const char16_t *name, uint32_t flags,
                                                    std::vector<DesignStandard_Signage *> signs) {
  DesignStandard_SignageLocation *l = nullptr;
  if (NewSignageLocationStandard(&l, STRUCTID_DesignStandard_SignageLocation, nullptr, __FILE__, __LINE__) != 1)
    return nullptr;
  CopyTosChar(SCHAR_TAG, &l->Name, name);
  l->Flags = flags;
  for (auto *s : signs) AddToLList(s, &l->Signs);
  return l;
}

// Collected from the head onwards, so a comparison with the result checks the order of the signs
// as well as which ones are there.
std::vector<std::u16string> Names(const LinkedList &list) {
  std::vector<std::u16string> names;
  for (auto *s = static_cast<const DesignStandard_Signage *>(list.Head); s; s = NextOf(s)) names.push_back(Text(s->Name));
  return names;
}

}  // namespace

class SignageRecordsTest : public StandardsTest {
 protected:
  // A test stopped by a failed ASSERT may leave the allocation limit set. Lifting it here, before
  // the base class clears up, keeps it from failing allocations in the tests that follow.
  void TearDown() override {
    SetSignageAllocationFailureAfter(-1);
    StandardsTest::TearDown();
  }
  // Takes identifiers from the junction's own counter, the location first and then its signs in
  // order: with the counter at 0 a post with one sign gets 2 and the sign 4. An armIndex of 0
  // stands for a post on no arm. The Linked pointers are not set here; tests that need them set
  // them or check that the code under test does.
  MelbrinSignageLocation *AddLocation(Junction *j, int32_t armIndex, std::vector<MelbrinSignage *> signs) {
    MelbrinSignageLocation *l = nullptr;
    if (NewSignageLocation(&l, STRUCTID_JunctionSignageLocation, nullptr, __FILE__, __LINE__) != 1) return nullptr;
    l->UniqueID = NextSignageID(j);
    l->SubEntityID = armIndex;
    CopyTosChar(SCHAR_TAG, &l->Name, u"post");
    CopyTosChar(SCHAR_TAG, &l->Reference, u"post ref");
    for (auto *s : signs) {
      s->UniqueID = NextSignageID(j);
      s->LocationID = l->UniqueID;
      AddToLList(s, &l->Signs);
    }
    AddToLList(l, &j->Signage.Locations);
    return l;
  }
};

TEST_F(SignageRecordsTest, CopiesOwnTheirTextsAndSignsAndKeepTheirStandard) {
  DesignStandard_Signage *standard = NewSignStandard(u"std", 0);
  MelbrinSignage *sign = NewSign(u"Give Way", u"GW601");
  // The sign only points to its standard. The copy below must hold the same pointer, not a clone,
  // and dropping either location must leave the standard alive.
  sign->Standard = standard;
  sign->StandardID = 77;
  sign->Width = 1.5;
  MelbrinSignageLocation *location = nullptr;
  ASSERT_EQ(NewSignageLocation(&location, STRUCTID_JunctionSignageLocation, nullptr, nullptr, -1), 1);
  CopyTosChar(SCHAR_TAG, &location->Name, u"post");
  location->SignageConfig.LateralOffset = 2.5;
  location->StandardID = 9;
  AddToLList(sign, &location->Signs);

  MelbrinSignageLocation *copy = nullptr;
  ASSERT_EQ(NewSignageLocation(&copy, STRUCTID_JunctionSignageLocation, location, __FILE__, __LINE__), 1);
  EXPECT_EQ(copy->Header.OwnerList, nullptr);
  EXPECT_EQ(copy->StandardID, 9u);
  EXPECT_EQ(copy->SignageConfig.LateralOffset, 2.5);
  ASSERT_EQ(CountLListElements(&copy->Signs), 1);
  auto *signCopy = static_cast<MelbrinSignage *>(copy->Signs.Head);
  EXPECT_NE(signCopy, sign);
  // The copied sign has to name the copy's list as its owner. A header taken over from the source
  // would still point into the source location, which is dropped just below.
  EXPECT_EQ(signCopy->Header.OwnerList, &copy->Signs);
  EXPECT_EQ(signCopy->Standard, standard);
  EXPECT_EQ(signCopy->StandardID, 77u);
  DropSignageLocation(location, __FILE__, __LINE__);  // the source and its texts are gone
  EXPECT_EQ(Text(copy->Name), u"post");
  for (auto [text, want] : std::vector<std::pair<sChar *, std::u16string>>{
           {signCopy->Name, u"Give Way"}, {signCopy->BlockName, u"GW601"}, {signCopy->Notes, u"notes"},
           {signCopy->Reference, u"ref"}, {signCopy->ExtendedName, u"extended"}, {signCopy->ExtraText, u"extra"},
           {signCopy->BlockFolder, u"folder"}})
    EXPECT_EQ(Text(text), want);
  EXPECT_EQ(signCopy->Width, 1.5);
  DropSignageLocation(copy, __FILE__, __LINE__);
  // Dropped once and last, after both locations that had a sign pointing to it; neither of those
  // drops frees it.
  DropSignageStandard(standard, __FILE__, __LINE__);

  // A null argument is answered with -1 by the create and drop functions alike.
  EXPECT_EQ(NewSignage(nullptr, STRUCTID_Signage, nullptr, nullptr, -1), -1);
  EXPECT_EQ(NewSignageLocation(nullptr, STRUCTID_JunctionSignageLocation, nullptr, nullptr, -1), -1);
  EXPECT_EQ(DropSignage(nullptr, nullptr, -1), -1);
  EXPECT_EQ(DropSignageLocation(nullptr, nullptr, -1), -1);
}

TEST_F(SignageRecordsTest, AnAllocationFailureInTheMiddleOfACopyLeavesNothingBehind) {
  MelbrinSignageLocation *location = nullptr;
  ASSERT_EQ(NewSignageLocation(&location, STRUCTID_JunctionSignageLocation, nullptr, nullptr, -1), 1);
  // Three signs and their location make four counted allocations, so the limits 0 to 3 below fail
  // the location, then the first, second and third sign. A limit of 4 would let the copy succeed.
  for (int i = 0; i < 3; ++i) AddToLList(NewSign(u"s", u"b"), &location->Signs);
  // Texts are not counted: the location record, then its three signs; fail at each of them in turn.
  for (int32_t allowed = 0; allowed < 4; ++allowed) {
    SetSignageAllocationFailureAfter(allowed);
    // Starts as a non-null junk address, so that the null found afterwards proves the failed call
    // cleared the pointer itself.
    MelbrinSignageLocation *copy = reinterpret_cast<MelbrinSignageLocation *>(0x1);
    EXPECT_EQ(NewSignageLocation(&copy, STRUCTID_JunctionSignageLocation, location, nullptr, -1), -1) << allowed;
    EXPECT_EQ(copy, nullptr);
  }
  SetSignageAllocationFailureAfter(-1);
  DropSignageLocation(location, nullptr, -1);  // LeakSanitizer tells of anything a failed copy kept
}

TEST_F(SignageRecordsTest, StandardListCopiesAndTidying) {
  DesignStandard_JunctionSignage block{};
  // Three signs for three cases: no flag, tidy-up alone, and tidy-up with mandatory. Only "a" is
  // left after tidying, so the mandatory bit does not keep a sign that is marked for tidying.
  AddToLList(NewLocationStandard(u"keep", 0,
                                 {NewSignStandard(u"a", 0), NewSignStandard(u"b", kSignageStandardTidyUp),
                                  NewSignStandard(u"c", kSignageStandardTidyUp | kSignageStandardMandatory)}),
             &block.Locations);
  // The location itself is marked and its signs are not: it goes as a whole and takes "d" and "e"
  // with it.
  AddToLList(NewLocationStandard(u"drop", kSignageStandardTidyUp, {NewSignStandard(u"d", 0), NewSignStandard(u"e", 0)}),
             &block.Locations);
  // Carries a flag bit other than the tidy-up one, which must neither get the location removed nor
  // be cleared by the tidying.
  AddToLList(NewLocationStandard(u"keep too", 0x8, {NewSignStandard(u"f", 0)}), &block.Locations);
  block.Flags = 5;

  // A deep copy first: it survives the tidying of its source.
  DesignStandard_JunctionSignage copy{};
  ASSERT_EQ(CloneSignageStandard(&copy, &block), 1);
  EXPECT_EQ(copy.Flags, 5u);
  ASSERT_EQ(CountLListElements(&copy.Locations), 3);

  ASSERT_EQ(TidyUpSignageStandard(&block), 1);
  ASSERT_EQ(CountLListElements(&block.Locations), 2);
  auto *first = static_cast<DesignStandard_SignageLocation *>(block.Locations.Head);
  EXPECT_EQ(Text(first->Name), u"keep");
  EXPECT_EQ(Names(first->Signs), (std::vector<std::u16string>{u"a"}));
  auto *second = NextOf(first);
  EXPECT_EQ(Text(second->Name), u"keep too");
  EXPECT_EQ(second->Flags, 0x8u);
  EXPECT_EQ(Names(second->Signs), (std::vector<std::u16string>{u"f"}));

  // The second row is the one just tidied out of the source. Finding it here with both its signs
  // shows that the copy shares no records with the source.
  auto *copied = NextOf(static_cast<DesignStandard_SignageLocation *>(copy.Locations.Head));
  EXPECT_EQ(Text(copied->Name), u"drop");
  EXPECT_EQ(Names(copied->Signs), (std::vector<std::u16string>{u"d", u"e"}));
  EXPECT_EQ(TidyUpSignageStandard(nullptr), -1);

  // A record of another kind in a standard list is left alone by the drop functions.
  MelbrinSignage *stranger = NewSign(u"x", u"y");
  // The casts hand a sign record to the two functions for standards. Had either of them freed it,
  // the DropSignage after them would free it a second time, which ASan reports.
  DropSignageStandard(reinterpret_cast<DesignStandard_Signage *>(stranger), nullptr, -1);
  DropSignageLocationStandard(reinterpret_cast<DesignStandard_SignageLocation *>(stranger), nullptr, -1);
  DropSignage(stranger, nullptr, -1);

  // A copy that runs out of memory drops what it had copied.
  DesignStandard_JunctionSignage failed{};
  // The list being copied holds nine records, three locations and six signs, so a limit of three
  // stops the copy partway with some records already made.
  SetSignageAllocationFailureAfter(3);
  EXPECT_EQ(CloneSignageStandard(&failed, &copy), -1);
  EXPECT_EQ(failed.Locations.Head, nullptr);
  SetSignageAllocationFailureAfter(-1);

  // The blocks are plain local structs with no junction or standard to clear them up, so their
  // lists are dropped by hand.
  DropSignageLocationStandardList(&block.Locations, nullptr, -1);
  DropSignageLocationStandardList(&copy.Locations, nullptr, -1);
  EXPECT_EQ(block.Locations.Head, nullptr);
}

TEST_F(SignageRecordsTest, IdentifiersStepByTwoAndPassOverTheOnesStillHeldAfterAWrap) {
  Junction *j = NewJunction();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(NextSignageID(j), 2u);
  EXPECT_EQ(NextSignageID(j), 4u);
  EXPECT_EQ(NextSignageID(j), 6u);

  // Records holding 2 and 4 (a location with one sign); the counter about to wrap.
  j->Signage.NextID = 0;
  MelbrinSignageLocation *l = AddLocation(j, 0, {NewSign(u"s", u"b")});
  ASSERT_EQ(l->UniqueID, 2u);
  j->Signage.NextID = 0xFFFC;
  // 0xFFFC + 2 still fits into 16 bits. The next step gives 0x10000, which wraps to 0; that is
  // passed over, then 2 (the location) and 4 (its sign), and 6 is the first one free.
  EXPECT_EQ(NextSignageID(j), 0xFFFEu);
  EXPECT_EQ(NextSignageID(j), 6u) << "0 is no identifier, 2 and 4 are held";
  // The counter keeps the identifier last issued, not the next one to try.
  EXPECT_EQ(j->Signage.NextID, 6u);
  EXPECT_EQ(NextSignageID(nullptr), 0u);
  DropJunction(&j);
}

TEST_F(SignageRecordsTest, AJunctionCopyRelinksItsLocationsAndTheLookUpFindsThemByIdentifier) {
  Junction *source = NewJunction();
  // An arm ahead of the one used, so that a re-link which simply took the first arm would be
  // caught by the ArmIndex check.
  NewArm(source, 1);
  JunctionArm *arm2 = NewArm(source, 2);
  MelbrinSignageLocation *onArm = AddLocation(source, 2, {NewSign(u"a", u"A"), NewSign(u"b", u"B")});
  MelbrinSignageLocation *free = AddLocation(source, 0, {});
  // Links into the source, so that a pointer carried over unchanged into the copy would be
  // noticed.
  onArm->LinkedArm = arm2;
  onArm->LinkedJunction = source;

  Junction *target = NewJunction();
  ASSERT_EQ(CloneJunction(target, source, nullptr, nullptr, 1), 1);
  ASSERT_EQ(CountLListElements(&target->Signage.Locations), 2);
  auto *copy = static_cast<MelbrinSignageLocation *>(target->Signage.Locations.Head);
  EXPECT_EQ(copy->LinkedJunction, target);
  EXPECT_EQ(copy->EntityID, uint32_t(target->HostData.ID));
  ASSERT_NE(copy->LinkedArm, nullptr);
  EXPECT_NE(copy->LinkedArm, arm2) << "the target's own arm";
  EXPECT_EQ(copy->LinkedArm->ArmIndex, 2);
  // The signs' links were never set in the source, so the values found here must come from the
  // re-link and not from copying.
  for (auto *s = static_cast<MelbrinSignage *>(copy->Signs.Head); s; s = NextOf(s)) {
    EXPECT_EQ(s->LinkedLocation, copy);
    EXPECT_EQ(s->LinkedArm, copy->LinkedArm);
    EXPECT_EQ(s->LinkedJunction, target);
  }
  // The second location has arm index 0, which matches no arm, so its link stays null.
  EXPECT_EQ(NextOf(copy)->LinkedArm, nullptr);

  // The look-up: by identifier, of the arm when one is given; links filled in.
  EXPECT_EQ(FindSignageLocation(source, nullptr, free->UniqueID), free);
  EXPECT_EQ(FindSignageLocation(source, arm2, onArm->UniqueID), onArm);
  // The identifier exists but its location is on no arm: giving an arm narrows the search instead
  // of merely hinting at it.
  EXPECT_EQ(FindSignageLocation(source, arm2, free->UniqueID), nullptr);
  EXPECT_EQ(FindSignageLocation(source, nullptr, 0), nullptr);
  EXPECT_EQ(FindSignageLocation(source, nullptr, 1000), nullptr);
  // Cleared on purpose, so that the junction found in the result can only have been filled in by
  // the look-up.
  free->LinkedJunction = nullptr;
  EXPECT_EQ(FindSignageLocation(source, nullptr, free->UniqueID)->LinkedJunction, source);

  EXPECT_EQ(CloneJunctionSignage(target, nullptr), -1);
  EXPECT_EQ(DropJunctionSignage(target), 1);
  EXPECT_EQ(target->Signage.Locations.Head, nullptr);
  EXPECT_EQ(DropJunctionSignage(nullptr), -1);
  DropJunction(&source);
  DropJunction(&target);
}

TEST_F(SignageRecordsTest, AStandardCopyCarriesItsSignStandardsAndADroppedStandardLeavesNoLinks) {
  JunctionStandard *original = NewRoundaboutStandard(Pool(), nullptr, u"original");
  ASSERT_NE(original, nullptr);
  DesignStandard_SignageLocation *row = NewLocationStandard(u"post", 0x8, {NewSignStandard(u"plate", 0)});
  // These identifiers tie a junction's records to the rows: the location and sign made below carry
  // 3 and 4 as their StandardID, and setting the standard turns those numbers into pointers.
  row->ID = 3;
  static_cast<DesignStandard_Signage *>(row->Signs.Head)->ID = 4;
  AddToLList(row, &original->Signage.Locations);
  original->Signage.Flags = 9;
  JunctionStandard *copy = NewJunctionStandard(Pool(), 0, nullptr, nullptr, original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Signage.Flags, 9u);
  ASSERT_EQ(CountLListElements(&copy->Signage.Locations), 1);
  auto *copiedRow = static_cast<DesignStandard_SignageLocation *>(copy->Signage.Locations.Head);
  EXPECT_NE(copiedRow, row);
  EXPECT_EQ(Names(copiedRow->Signs), (std::vector<std::u16string>{u"plate"}));

  // A junction of the original with a location and plate linked to its rows.
  Junction *j = NewJunction();
  MelbrinSignage *sign = NewSign(u"s", u"b");
  MelbrinSignageLocation *l = AddLocation(j, 0, {sign});
  l->StandardID = 3;
  sign->StandardID = 4;
  ASSERT_EQ(SetJunctionStandard(j, original), 1);
  EXPECT_EQ(l->Standard, row);
  EXPECT_EQ(sign->Standard, static_cast<DesignStandard_Signage *>(row->Signs.Head));
  // Dropped while the junction still uses it. The pointers must be cleared, but the StandardIDs
  // stay, and setting the copy afterwards finds its rows by the same 3 and 4.
  ASSERT_EQ(DropJunctionStandard(&original), 1);
  EXPECT_EQ(l->Standard, nullptr) << "no link to freed rows";
  EXPECT_EQ(sign->Standard, nullptr);
  ASSERT_EQ(SetJunctionStandard(j, copy), 1);
  // Holds only if the copied row kept its identifier, since the link is found through StandardID
  // 3.
  EXPECT_EQ(l->Standard, copiedRow);
  DropJunction(&j);
}
