// Memory of the visibility records: making and copying checks, cloning them with their junction (and
// through the entity head's copy), freeing, and the standards' copy, tidy-up, search and the checks'
// names.
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "db/DB_StandardObject.h"
#include "tests/viz/VisibilityFixture.h"

#include <cstring>
#include <string>

namespace {

class VisibilityMemoryTest : public VisibilityTest {
 protected:
  // The first check with two sight lines and an area at distinct places, an owned standard and its
  // transient references set, as a calculated check of a junction has them.
  MelbrinVisibility *AddFullCheck(Junction *j, int32_t id, const char16_t *name) {
    // Every check gets its own stretch of the x axis, 1e6 for ID 1 and 2e6 for ID 2, so a copy
    // that mixed up two checks would show in the coordinates.
    const double o = 1e6 * id;
    MelbrinVisibility *c = AddCheck(j, id, name, u"notes",
                                    {{{o, 0, 0}, {o + 5, 1, 0}}, {{o, 2, 0}, {o + 7, 3, 0}, {o + 9, 4, 0}}},
                                    {{{o, 0, 0}, {o + 4, 0, 0}, {o + 4, 4, 0}}});
    c->Type = 3;
    c->Subject.Point = {o, 1.5, 0};
    c->JunctionPtr = j;
    c->Arm = static_cast<JunctionArm *>(j->JunctionArms.Head);
    c->UnitFactor = 1000.0;
    void *standard = nullptr;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns a pointer.
    EXPECT_EQ(NewVisibilityStandard(&standard, STRUCTID_DesignStandard_Visibility, nullptr, __FILE__, __LINE__), 1);
    c->OwnedStandard = static_cast<DesignStandard_Visibility *>(standard);
    // Both pointers name the same record, but only OwnedStandard stands for ownership. That lets
    // the copy checks tell a reference that is kept from an ownership that is not passed on.
    c->Standard = c->OwnedStandard;
    return c;
  }

  // Walks both lists in step. Records and first vertices must be different objects with equal
  // contents, since a shared vertex chain would be released once with each list.
  static void ExpectSamePolylines(const LinkedList &a, const LinkedList &b) {
    auto *x = static_cast<DwgEntityPLine *>(a.Head);
    auto *y = static_cast<DwgEntityPLine *>(b.Head);
    for (; x && y; x = NextRecord(x), y = NextRecord(y)) {
      EXPECT_NE(x, y);
      EXPECT_EQ(y->Entity.Header.StructID, STRUCTID_DwgEntityPLine);
      EXPECT_EQ(x->PLine.Closed, y->PLine.Closed);
      const std::vector<sPoint> px = Points(x->PLine), py = Points(y->PLine);
      ASSERT_EQ(px.size(), py.size());
      for (size_t i = 0; i < px.size(); ++i) EXPECT_TRUE(px[i].x == py[i].x && px[i].y == py[i].y);
      EXPECT_NE(x->PLine.GetFirstVertex(), y->PLine.GetFirstVertex());
    }
    // Both walks must end together; a leftover on either side means the lists differ in length.
    EXPECT_EQ(x, nullptr);
    EXPECT_EQ(y, nullptr);
  }

  // The copy has its own texts and polylines, equal to the source's, and none of its transient links.
  static void ExpectDeepCopy(const MelbrinVisibility *from, const MelbrinVisibility *copy) {
    EXPECT_EQ(copy->Header.StructID, from->Header.StructID);
    EXPECT_EQ(copy->ID, from->ID);
    EXPECT_EQ(copy->Type, from->Type);
    EXPECT_EQ(copy->Flags, from->Flags);
    EXPECT_EQ(copy->Subject.Point.x, from->Subject.Point.x);
    EXPECT_EQ(Text(copy->Name), Text(from->Name));
    EXPECT_EQ(Text(copy->Notes), Text(from->Notes));
    // Equal text at different addresses: each record frees its own strings, so a shared pointer
    // would be freed twice.
    EXPECT_NE(copy->Name, from->Name);
    EXPECT_NE(copy->Notes, from->Notes);
    EXPECT_EQ(copy->JunctionPtr, nullptr);
    EXPECT_EQ(copy->Arm, nullptr);
    // Ownership stays with the source, otherwise freeing the copy would take the source's standard
    // with it. The plain reference on the next line still points to that same record.
    EXPECT_EQ(copy->OwnedStandard, nullptr);
    EXPECT_EQ(copy->Standard, from->Standard);  // the reference stays
    ExpectSamePolylines(from->SplayLineList, copy->SplayLineList);
    ExpectSamePolylines(from->VisibilityAreaList, copy->VisibilityAreaList);
  }
};

TEST_F(VisibilityMemoryTest, NewVisibilityMakesOnlyCheckKinds) {
  // Starts out non-null so that the refusal can be seen to clear the output.
  void *record = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(NewVisibility(&record, STRUCTID_DesignStandard_Visibility, nullptr, __FILE__, __LINE__), -1);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(NewVisibility(nullptr, STRUCTID_JunctionVisibility, nullptr, __FILE__, __LINE__), -1);

  for (int16_t id : {STRUCTID_Visibility, STRUCTID_JunctionVisibility}) {
    ASSERT_EQ(NewVisibility(&record, id, nullptr, nullptr, -1), 1);
    auto *check = static_cast<MelbrinVisibility *>(record);
    EXPECT_EQ(check->Header.StructID, id);
    // A negative line tags the record with the module's own source.
    EXPECT_NE(std::string(check->Header.SourceFile).find("VIZ_Memory"), std::string::npos);
    const auto *body = reinterpret_cast<const unsigned char *>(check) + sizeof(StructHeader);
    // Every byte after the header must be zero, so a new check has no stray pointers for the
    // release to follow. The assertion is fatal to stop at the first bad byte instead of reporting
    // each one.
    for (size_t i = 0; i < sizeof(MelbrinVisibility) - sizeof(StructHeader); ++i) ASSERT_EQ(body[i], 0) << i;
    EXPECT_EQ(check->SplayLineList.Head, nullptr);
    EXPECT_EQ(check->VisibilityAreaList.Head, nullptr);
    // Releases what the check holds, not the record itself, so the record has to be released
    // afterwards and in that order.
    EXPECT_EQ(ReleaseVisibility(check), 1);
    RELEASE_RECORD(check);
  }
  EXPECT_EQ(ReleaseVisibility(nullptr), -1);
}

TEST_F(VisibilityMemoryTest, CloneCopiesEveryCheckDeeplyAndFreeingItLeavesTheSource) {
  // The source has two bearings of its own, so its checks refer to an arm that doesn't belong to
  // the destination. This is why the copies must come out with no arm.
  JunctionRoundabout *from = NewRoundabout({.bearings = {0.0, 2.0}});
  JunctionRoundabout *to = NewRoundabout({});
  const char16_t *names[] = {u"FFL", u"ACV", u"PEV"};
  for (int32_t i = 0; i < 3; ++i) AddFullCheck(from, i + 1, names[i]);

  ASSERT_EQ(CloneVisibility(to, from), 1);
  // Fatal, because the loop below advances both lists together and relies on their having the same
  // length.
  ASSERT_EQ(CountLListElements(&to->HostData.Visibility), 3);
  auto *a = static_cast<MelbrinVisibility *>(from->HostData.Visibility.Head);
  for (auto *b = static_cast<MelbrinVisibility *>(to->HostData.Visibility.Head); b; b = NextRecord(b), a = NextRecord(a))
    ExpectDeepCopy(a, b);

  // Freeing the clone leaves the source whole (a shared chain would be freed twice under ASan).
  EXPECT_EQ(DropVisibility(to), 1);
  EXPECT_EQ(to->HostData.Visibility.Head, nullptr);
  ASSERT_EQ(CountLListElements(&from->HostData.Visibility), 3);
  auto *first = static_cast<MelbrinVisibility *>(from->HostData.Visibility.Head);
  EXPECT_EQ(Text(first->Name), u"FFL");
  EXPECT_EQ(CountLListElements(&first->SplayLineList), 2);
  EXPECT_EQ(Points(static_cast<DwgEntityPLine *>(first->SplayLineList.Tail)->PLine).size(), 3u);

  // The entity head's copy goes through the same record copy.
  HostInterfaceData copy{};
  ASSERT_EQ(CloneHostVisibilityLists(&copy, &from->HostData), 1);
  a = static_cast<MelbrinVisibility *>(from->HostData.Visibility.Head);
  for (auto *b = static_cast<MelbrinVisibility *>(copy.Visibility.Head); b; b = NextRecord(b), a = NextRecord(a))
    ExpectDeepCopy(a, b);
  EXPECT_EQ(DropVisibilityList(&copy.Visibility), 1);
  EXPECT_EQ(DropVisibilityList(nullptr), -1);
}

TEST_F(VisibilityMemoryTest, CloneRefusalsAndAFailedCopyKeepWhatTheDestinationHeld) {
  JunctionRoundabout *from = NewRoundabout({});
  JunctionRoundabout *to = NewRoundabout({});
  AddFullCheck(from, 1, u"FFL");
  AddFullCheck(from, 2, u"ACV");
  MelbrinVisibility *own = AddCheck(to, 9, u"own", u"");

  EXPECT_EQ(CloneVisibility(nullptr, from), -1);
  EXPECT_EQ(CloneVisibility(to, nullptr), -1);
  // An erased destination is refused by both the clone and the drop, and its list must come
  // through untouched.
  VisibilityDoubles::Erased().insert(to);
  EXPECT_EQ(CloneVisibility(to, from), -1);
  EXPECT_EQ(DropVisibility(to), -1);
  EXPECT_EQ(to->HostData.Visibility.Head, own);
  VisibilityDoubles::Erased().clear();

  // A record that is no check cannot be copied: the copies made so far go, the destination's own stays.
  auto *foreign = static_cast<JunctionVisibilityOption *>(
      ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption))));
  // Added at the tail, so two checks have already been copied when the third record fails. That
  // gives the clean-up something to undo.
  AddToLList(foreign, &from->HostData.Visibility);
  EXPECT_EQ(CloneVisibility(to, from), -1);
  EXPECT_EQ(to->HostData.Visibility.Head, own);
  // Head and tail are both checked: a tail left on one of the discarded copies would be a dangling
  // pointer, although the head looks right.
  EXPECT_EQ(to->HostData.Visibility.Tail, own);
  RemoveFromList(foreign);
  RELEASE_RECORD(foreign);

  // Without the failure the copies follow the destination's own check.
  ASSERT_EQ(CloneVisibility(to, from), 1);
  // The destination's own check plus two copies. Cloning appends and doesn't replace, so the head
  // is still the original one.
  EXPECT_EQ(CountLListElements(&to->HostData.Visibility), 3);
  EXPECT_EQ(to->HostData.Visibility.Head, own);
  EXPECT_EQ(DropVisibility(nullptr), -1);
}

// A standard list in the order given: (struct id, ID, tidy mark).
class VisibilityStandardTest : public VisibilityTest {
 protected:
  // One standard to build. The ID must be a single digit, because the name is made by adding it to
  // the character 0.
  struct Row {
    int16_t structID;
    int32_t id;
    bool marked;
  };
  // Records know their list by address: the list is filled where it lives.
  static void Make(LinkedList *list, std::initializer_list<Row> rows) {
    *list = LinkedList{};
    for (const Row &r : rows) {
      void *record = nullptr;
      EXPECT_EQ(NewVisibilityStandard(&record, r.structID, nullptr, __FILE__, __LINE__), 1);
      auto *s = static_cast<DesignStandard_Visibility *>(record);
      s->ID = r.id;
      // Bit 0x4 is the tidy mark. Bit 0x1 is set on every row to show that tidying leaves the
      // other bits alone.
      s->Flags = r.marked ? 0x4 | 0x1 : 0x1;
      CopyTosChar(__FILE__, __LINE__, &s->Name, (u"standard " + std::u16string(1, char16_t(u'0' + r.id))).c_str());
      AddToLList(s, list);
    }
  }
  static std::vector<int32_t> IDs(const LinkedList &list) {
    std::vector<int32_t> ids;
    for (auto *s = static_cast<DesignStandard_Visibility *>(list.Head); s; s = NextRecord(s)) ids.push_back(s->ID);
    return ids;
  }
};

// A kind of 0 matches any record, so ID 5 finds the 1650 one that comes first, while asking for
// 1651 passes over it to the second. ID 7 exists only as 1651, so asking for it as 1650 fails.
TEST_F(VisibilityStandardTest, FindTakesTheFirstOfTheIDAndKindAndStopsAtASelfLink) {
  LinkedList list;
  Make(&list, {{1650, 5, false}, {1651, 5, false}, {1651, 7, false}});
  auto *first = static_cast<DesignStandard_Visibility *>(list.Head);
  auto *second = NextRecord(first);
  const struct {
    int32_t id, structID, result;
    DesignStandard_Visibility *found;
  } cases[] = {{5, 0, 1, first}, {5, 1650, 1, first}, {5, 1651, 1, second}, {7, 1650, -1, nullptr}, {9, 0, -1, nullptr}};
  for (const auto &c : cases) {
    DesignStandard_Visibility *found = nullptr;
    EXPECT_EQ(FindVisibilityStandard(c.id, c.structID, &list, &found), c.result) << c.id << " " << c.structID;
    EXPECT_EQ(found, c.found) << c.id << " " << c.structID;
  }
  // The output pointer is optional: with null the call only answers whether the standard exists.
  EXPECT_EQ(FindVisibilityStandard(7, 0, &list, nullptr), 1);
  LinkedList empty{};
  EXPECT_EQ(FindVisibilityStandard(5, 0, &empty, nullptr), -1);
  EXPECT_EQ(FindVisibilityStandard(5, 0, nullptr, nullptr), -1);

  // A record linked to itself ends the walk instead of looping.
  void *kept = second->Header.Next;
  // ID 7 sits behind this record and can no longer be reached, so the search must give up with -1.
  // The linked record itself is still examined and found.
  second->Header.Next = second;
  EXPECT_EQ(FindVisibilityStandard(7, 0, &list, nullptr), -1);
  EXPECT_EQ(FindVisibilityStandard(5, 1651, &list, nullptr), 1);
  // Restored before the drop, which could not reach the third record otherwise.
  second->Header.Next = kept;
  EXPECT_EQ(DropVisibilityStandardList(&list), 1);
  EXPECT_EQ(list.Head, nullptr);
}

// The second argument picks the mode. With 0 every record stays and loses its mark, so 0x5 becomes
// 0x1; with 4 the records carrying the mark are freed and the others keep their order.
TEST_F(VisibilityStandardTest, TidyUpClearsTheMarksOrFreesTheMarked) {
  LinkedList list;
  Make(&list, {{1651, 1, false}, {1651, 2, true}, {1650, 3, false}, {1651, 4, true}});
  EXPECT_EQ(TidyUpVisibilityStandardList(&list, 0), 1);
  EXPECT_EQ(IDs(list), (std::vector<int32_t>{1, 2, 3, 4}));
  for (auto *s = static_cast<DesignStandard_Visibility *>(list.Head); s; s = NextRecord(s)) EXPECT_EQ(s->Flags, 0x1);

  // The first pass cleared all the marks, so the even IDs are marked again for the freeing pass.
  for (auto *s = static_cast<DesignStandard_Visibility *>(list.Head); s; s = NextRecord(s))
    if (s->ID % 2 == 0) s->Flags |= 0x4;
  EXPECT_EQ(TidyUpVisibilityStandardList(&list, 4), 1);
  EXPECT_EQ(IDs(list), (std::vector<int32_t>{1, 3}));
  // The old tail was freed, so the list must now end at ID 3, the one record of kind 1650.
  EXPECT_EQ(static_cast<DesignStandard_Visibility *>(list.Tail)->Header.StructID, 1650);
  EXPECT_EQ(TidyUpVisibilityStandardList(nullptr, 4), -1);
  DropVisibilityStandardList(&list);
}

TEST_F(VisibilityStandardTest, CopyGivesOwnTextsAndAForeignRecordFreesTheDestination) {
  LinkedList source;
  Make(&source, {{1651, 1, false}, {1650, 2, true}});
  auto *notes = static_cast<DesignStandard_Visibility *>(source.Head);
  CopyTosChar(__FILE__, __LINE__, &notes->Notes, u"kept");
  // Values in nested parts of the record, set to show that the copy takes these along with the
  // texts.
  notes->Subject.FixedHeight = 1050;
  notes->FieldOfVisionOffSide.Method = 3;

  LinkedList copy{};
  ASSERT_EQ(CopyVisibilityStandardList(&copy, &source), 1);
  EXPECT_EQ(IDs(copy), (std::vector<int32_t>{1, 2}));
  auto *c = static_cast<DesignStandard_Visibility *>(copy.Head);
  EXPECT_NE(c->Name, notes->Name);
  EXPECT_EQ(Text(c->Name), u"standard 1");
  EXPECT_EQ(Text(c->Notes), u"kept");
  EXPECT_EQ(c->Subject.FixedHeight, 1050);
  EXPECT_EQ(c->FieldOfVisionOffSide.Method, 3);
  EXPECT_EQ(NextRecord(c)->Header.StructID, 1650);
  // Leaves the list empty, so the same variable can serve as the destination of the next copy.
  DropVisibilityStandardList(&copy);

  LinkedList empty{};
  EXPECT_EQ(CopyVisibilityStandardList(&copy, &empty), 1);
  EXPECT_EQ(CopyVisibilityStandardList(nullptr, &source), -1);
  EXPECT_EQ(CopyVisibilityStandardList(&copy, nullptr), -1);

  // A foreign record in the source: the destination is freed; dropping the source only unlinks it.
  auto *foreign = ALLOCATE_RECORD(STRUCTID_JunctionVisibilityOption, int32_t(sizeof(JunctionVisibilityOption)));
  AddToLList(foreign, &source);
  LinkedList partial;
  Make(&partial, {{1651, 8, false}});
  // A failure empties the destination completely, including the record with ID 8 that it held
  // before. CloneVisibility differs here: it removes only its own copies.
  EXPECT_EQ(CopyVisibilityStandardList(&partial, &source), -1);
  EXPECT_EQ(partial.Head, nullptr);
  EXPECT_EQ(DropVisibilityStandard(static_cast<DesignStandard_Visibility *>(foreign)), -1);
  EXPECT_EQ(DropVisibilityStandardList(&source), 1);
  EXPECT_EQ(source.Head, nullptr);
  // The drop must take an unknown record off the list without freeing it, so the record no longer
  // names an owner and is still the caller's to release.
  EXPECT_EQ(RecordHeader(foreign)->OwnerList, nullptr);
  RELEASE_RECORD(foreign);  // still alive: ASan would report a second free
  EXPECT_EQ(DropVisibilityStandardList(nullptr), -1);
}

TEST_F(VisibilityMemoryTest, NameJoinsJunctionAndCheckWithinTheLength) {
  JunctionRoundabout *r = NewRoundabout({});
  // Twelve units long. With the dash and FFL the full name takes 16, so a length of 16 holds all
  // of it and 15 loses the last letter.
  CopyTosChar(__FILE__, __LINE__, &r->HostData.Title, u"Roundabout 1");
  MelbrinVisibility *c = AddCheck(r, 1, u"FFL", u"");
  const struct {
    const char16_t *checkName;
    int32_t length;
    std::u16string expected;
  } cases[] = {
      {u"FFL", 250, u"Roundabout 1-FFL"},
      {u"FFL", 5, u"Round"},
      {u"FFL", 16, u"Roundabout 1-FFL"},
      {u"FFL", 15, u"Roundabout 1-FF"},
      {u"A\U0001F697", 15, u"Roundabout 1-A"},  // never half of the pair
      {u"A\U0001F697", 16, u"Roundabout 1-A\U0001F697"},
  };
  for (const auto &k : cases) {
    CopyTosChar(__FILE__, __LINE__, &c->Name, k.checkName);
    // The length leaves out the terminator, so length + 1 units may be written. The extra one at
    // the end keeps its filler unless the function writes too far.
    std::vector<char16_t> out(size_t(k.length) + 2, u'#');
    ASSERT_EQ(GetVisibilityName(r, c, out.data(), k.length), 1);
    EXPECT_EQ(std::u16string(out.data()), k.expected) << k.length;
    EXPECT_EQ(out[size_t(k.length) + 1], u'#');  // nothing written beyond length + 1
  }
  // The joined name is cut at 250 units.
  CopyTosChar(__FILE__, __LINE__, &c->Name, std::u16string(400, u'x').c_str());
  std::vector<char16_t> big(600, u'#');
  ASSERT_EQ(GetVisibilityName(r, c, big.data(), 500), 1);
  EXPECT_EQ(std::u16string(big.data()).size(), 250u);
  // A pair astride the 250th unit is left out whole.
  CopyTosChar(__FILE__, __LINE__, &c->Name, (std::u16string(236, u'x') + u"\U0001F697").c_str());
  ASSERT_EQ(GetVisibilityName(r, c, big.data(), 500), 1);
  EXPECT_EQ(std::u16string(big.data()), u"Roundabout 1-" + std::u16string(236, u'x'));

  char16_t small[4];
  EXPECT_EQ(GetVisibilityName(nullptr, c, small, 3), -1);
  EXPECT_EQ(GetVisibilityName(r, nullptr, small, 3), -1);
  EXPECT_EQ(GetVisibilityName(r, c, nullptr, 3), -1);
  // A length of 0 is refused even with a valid buffer, in the same way as a null argument.
  EXPECT_EQ(GetVisibilityName(r, c, small, 0), -1);
}

}  // namespace
