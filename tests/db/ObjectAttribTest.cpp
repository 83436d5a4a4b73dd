// Object attributes: deep copies with their height names, release, the one-sided list comparison and
// the built-in attribute-type tree.
#include "DBFixture.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_OBJATTRIB.h"

namespace {

// Checks who owns the texts of an attribute while it is copied, compared and dropped, then walks
// the static table of attribute types. NewAttrib returns a record that is in no list, so a test
// drops it itself; FillList stores copies, so the originals still need their own drop. Height
// names belong to an attribute just up to NumHeights, and a test that changes this count has to
// put the ownership right before it drops the record.
class ObjectAttribTest : public DBTest {
 protected:
  ObjectAttrib *NewAttrib(int32_t type, const char16_t *name) {
    auto *a = static_cast<ObjectAttrib *>(ALLOCATE_RECORD(STRUCTID_ObjectAttrib, int32_t(sizeof(ObjectAttrib))));
    a->Data.ObjectAttribTypeID = type;
    CopyTosChar(SCHAR_TAG, &a->Data.Name, name);
    CopyTosChar(SCHAR_TAG, &a->Data.Text, u"Label");
    a->Data.X = 1000;
    a->Data.NumHeights = 2;
    CopyTosChar(SCHAR_TAG, &a->Data.Heights[0].Name, u"Sill");
    CopyTosChar(SCHAR_TAG, &a->Data.Heights[1].Name, u"Top");
    // Values go into the eight entries although the count is 2: 100, 200 and so on to 800. A copy
    // that stopped at the count would lose those from 300 on.
    for (int32_t i = 0; i < kMaxObjectAttribHeights; ++i) a->Data.Heights[i].Value = 100 * (i + 1);
    return a;
  }
  // Fills list with copies of the given attributes; the caller drops it.
  static void FillList(LinkedList *list, std::initializer_list<const ObjectAttrib *> attribs) {
    // Copies are added because a record can hang in one list at a time, while the same attribute
    // is wanted in several.
    for (const ObjectAttrib *a : attribs) AddToLList(CopyObjectAttrib(a), list);
  }
  // Ends because DropObjectAttrib unlinks the record it frees, which moves Head on to the next
  // one.
  static void DropList(LinkedList *list) {
    while (list->Head) DropObjectAttrib(static_cast<ObjectAttrib *>(list->Head));
  }
};

TEST_F(ObjectAttribTest, CopyOwnsItsTextsAndTheUsedHeightNames) {
  ObjectAttrib *source = NewAttrib(10101, u"Door 1L");
  // NewAttrib fills Name and Text; with these two, the four texts compared below each have a
  // string of their own to copy.
  CopyTosChar(SCHAR_TAG, &source->Data.SubName, u"Main deck");
  CopyTosChar(SCHAR_TAG, &source->Data.Value, u"Open");
  source->Data.ExtraValue = 3;
  ObjectAttrib *copy = CopyObjectAttrib(source);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Header.StructID, STRUCTID_ObjectAttrib);
  EXPECT_EQ(copy->Header.OwnerList, nullptr) << "the copy is in no list";
  // Pointers to members let one loop check the four texts: the address must differ, the characters
  // must not.
  for (sChar *ObjectAttribData::*text :
       {&ObjectAttribData::Name, &ObjectAttribData::SubName, &ObjectAttribData::Value, &ObjectAttribData::Text}) {
    EXPECT_NE(copy->Data.*text, source->Data.*text);
    EXPECT_EQ(Text(copy->Data.*text), Text(source->Data.*text));
  }
  EXPECT_NE(copy->Data.Heights[0].Name, source->Data.Heights[0].Name);
  EXPECT_NE(copy->Data.Heights[1].Name, source->Data.Heights[1].Name);
  EXPECT_EQ(Text(copy->Data.Heights[1].Name), u"Top");
  for (int32_t i = 0; i < kMaxObjectAttribHeights; ++i) EXPECT_EQ(copy->Data.Heights[i].Value, 100 * (i + 1));
  EXPECT_TRUE(ObjectAttribsMatch(copy, source));
  // The source goes first on purpose: a name shared by both records would be gone when the copy is
  // read below.
  DropObjectAttrib(source);
  EXPECT_EQ(Text(copy->Data.Heights[0].Name), u"Sill") << "the copy outlives its source";
  DropObjectAttrib(copy);
  EXPECT_EQ(CopyObjectAttrib(nullptr), nullptr);
  EXPECT_EQ(DropObjectAttrib(nullptr), 1);
  EXPECT_EQ(DropObjectAttribData(nullptr), 1);
  // With null input the copy gives null and the two drops report 1, but copying the data block
  // reports -1.
  EXPECT_EQ(CopyObjectAttribData(nullptr, nullptr), -1);
}

TEST_F(ObjectAttribTest, HeightCountsOutsideZeroToEightTouchOnlyTheEightEntries) {
  for (int32_t numHeights : {-3, 0, 8, 12}) {
    ObjectAttrib *source = NewAttrib(10302, u"Fuel");
    source->Data.NumHeights = numHeights;
    // Entries 0 and 1 already have names from NewAttrib, so now the eight entries are named
    // whatever the count says.
    for (int32_t i = 2; i < kMaxObjectAttribHeights; ++i)
      CopyTosChar(SCHAR_TAG, &source->Data.Heights[i].Name, u"H");
    ObjectAttrib *copy = CopyObjectAttrib(source);
    // The count is clamped to 0 to 8: -3 gives 0 used names and 12 gives 8.
    int32_t used = numHeights < 0 ? 0 : (numHeights > 8 ? 8 : numHeights);
    for (int32_t i = 0; i < kMaxObjectAttribHeights; ++i) {
      if (i < used)
        EXPECT_NE(copy->Data.Heights[i].Name, nullptr) << numHeights << " " << i;
      else
        EXPECT_EQ(copy->Data.Heights[i].Name, nullptr) << "names beyond the count are not shared";
    }
    DropObjectAttrib(copy);
    // The source's names beyond its count are not the attribute's to free.
    for (int32_t i = used; i < kMaxObjectAttribHeights; ++i) DropsChar(&source->Data.Heights[i].Name);
    // The names past the count were released just above; this drop frees the used ones, so no name
    // is left over or freed twice.
    DropObjectAttrib(source);
  }
}

TEST_F(ObjectAttribTest, AttributesCompareEverythingButFlagsAndHeightCount) {
  ObjectAttrib *a = NewAttrib(10101, u"Door 1L");
  ObjectAttrib *b = CopyObjectAttrib(a);
  b->Data.Flags = 64;
  b->Data.NumHeights = 1;
  CopyTosChar(SCHAR_TAG, &b->Data.Name, u"DOOR 1l");
  EXPECT_TRUE(ObjectAttribsMatch(a, b)) << "flags, height count and letter case do not count";
  // Each row makes one difference on a fresh copy of a, so a failure names the one field that was
  // not compared.
  struct Change {
    const char *what;
    void (*apply)(ObjectAttribData &);
  };
  // Heights[7] lies past the count of 2 and still has to be compared. The last row takes a text
  // away instead of changing it, so a missing text must differ from "Label".
  const Change changes[] = {
      {"type", [](ObjectAttribData &d) { d.ObjectAttribTypeID = 10102; }},
      {"symbol", [](ObjectAttribData &d) { d.ObjectAttribSymbolID = 1; }},
      {"z", [](ObjectAttribData &d) { d.Z = 1; }},
      {"angle", [](ObjectAttribData &d) { d.Angle = 1; }},
      {"label y", [](ObjectAttribData &d) { d.TextY = 1; }},
      {"label flags", [](ObjectAttribData &d) { d.TextFlags = 1; }},
      {"label width", [](ObjectAttribData &d) { d.TextWidth = 1; }},
      {"16-bit value", [](ObjectAttribData &d) { d.ExtraValue = 1; }},
      {"last height value", [](ObjectAttribData &d) { d.Heights[7].Value = 1; }},
      {"height name", [](ObjectAttribData &d) { CopyTosChar(SCHAR_TAG, &d.Heights[1].Name, u"Bottom"); }},
      {"sub name", [](ObjectAttribData &d) { CopyTosChar(SCHAR_TAG, &d.SubName, u"Upper"); }},
      {"label", [](ObjectAttribData &d) { DropsChar(&d.Text); }},
  };
  for (const Change &c : changes) {
    ObjectAttrib *changed = CopyObjectAttrib(a);
    c.apply(changed->Data);
    EXPECT_FALSE(ObjectAttribsMatch(a, changed)) << c.what;
    DropObjectAttrib(changed);
  }
  DropObjectAttrib(a);
  b->Data.NumHeights = 2;  // its second height name is still its own
  DropObjectAttrib(b);
}

TEST_F(ObjectAttribTest, ListsMatchWhenTheFirstHoldsEveryAttributeOfTheSecond) {
  ObjectAttrib *door = NewAttrib(10101, u"Door");
  ObjectAttrib *fuel = NewAttrib(10302, u"Fuel");
  LinkedList doorAndFuel{}, fuelAndDoor{}, onlyDoor{};
  FillList(&doorAndFuel, {door, fuel});
  FillList(&fuelAndDoor, {fuel, door});
  FillList(&onlyDoor, {door});
  // The comparison takes the first record of a list, not the list itself, so an empty list is
  // passed as null.
  auto first = [](const LinkedList &l) { return static_cast<const ObjectAttrib *>(l.Head); };
  EXPECT_TRUE(ObjectAttribListsMatch(first(doorAndFuel), first(onlyDoor)));
  EXPECT_FALSE(ObjectAttribListsMatch(first(onlyDoor), first(doorAndFuel)));
  EXPECT_TRUE(ObjectAttribListsMatch(first(doorAndFuel), first(fuelAndDoor))) << "order does not count";
  EXPECT_TRUE(ObjectAttribListsMatch(nullptr, nullptr));
  EXPECT_FALSE(ObjectAttribListsMatch(nullptr, first(onlyDoor)));
  // Containment alone would accept this pair, as the second list has nothing the first could lack.
  // A filled list against an empty one is still refused, in both directions.
  EXPECT_FALSE(ObjectAttribListsMatch(first(onlyDoor), nullptr));
  DropObjectAttrib(static_cast<ObjectAttrib *>(onlyDoor.Head));
  EXPECT_EQ(onlyDoor.Head, nullptr) << "dropping unlinks the attribute from its list";
  DropList(&doorAndFuel);
  DropList(&fuelAndDoor);
  DropObjectAttrib(door);
  DropObjectAttrib(fuel);
}

TEST_F(ObjectAttribTest, AttributeTypeTree) {
  // The table has no stored length; a row with ID 0 ends it.
  int32_t rows = 0;
  while (kObjectAttribTypes[rows].ID != 0) ++rows;
  EXPECT_EQ(rows, 33);
  for (int32_t i = 0; i < rows; ++i) {
    const ObjectAttribType &row = kObjectAttribTypes[i];
    EXPECT_EQ(row.RecordKind, 122);
    // ParentID 0 marks a top row, for which there is no parent to look up.
    if (row.ParentID == 0) continue;
    const ObjectAttribType *parent = FindObjectAttribType(row.ParentID);
    ASSERT_NE(parent, nullptr) << row.ID;
    EXPECT_EQ(parent->Group, 1) << "every parent is a group row";
    // The pointer difference is the parent's index in the table. As it is below i, a single pass
    // from the start meets a parent before its children.
    EXPECT_LT(parent - kObjectAttribTypes, i) << "parents come before their children";
  }
  struct Case {
    int32_t id, parent, further;
    const char16_t *text;
  };
  const Case cases[] = {
      {10410, 104, -101, u"Baggage & cargo"},
      {10104, 101, 0, u"Upper deck passenger doors"},
      {104, 102, -104, u"Servicing vehicles"},
      {1, 0, 0, u"Aircraft"},
      {10412, 104, -104, u"Passenger"},
  };
  for (const Case &c : cases) {
    const ObjectAttribType *row = FindObjectAttribType(c.id);
    ASSERT_NE(row, nullptr) << c.id;
    EXPECT_EQ(row->ParentID, c.parent);
    EXPECT_EQ(row->FurtherID, c.further);
    char16_t text[64];
    // The size is passed in bytes, 128 for 64 characters of two bytes, not as a number of
    // characters.
    EXPECT_EQ(GetPNCoreString(row->TextID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(std::u16string(text), c.text);
  }
  EXPECT_EQ(FindObjectAttribType(99), nullptr);
  // 0 is the ID of the end row, and the search must not hand that row out as a match.
  EXPECT_EQ(FindObjectAttribType(0), nullptr);
}

}  // namespace
