// Library rows: stamps, row ids, the release rule, matching of taxonomy rows, head texts and write-back
// of heads, and the shared clone and write-back rules on a small row kind of the test's own.
#include "DBFixture.h"
#include "clay/CLAY_SCHAR.h"
#include "platform/win/WinString.h"

namespace {

class RowsTest : public DBTest {};

TEST_F(RowsTest, StampsAreUTCDateAndMinuteWithTheSharedCounter) {
  struct Case {
    int32_t year, month, day, hour, minute, date, time;
  };
  // The date is year * 10000 + month * 100 + day. The time is hour and minute as HHMM times 10000
  // plus the counter, so 7:50 with the counter at 0 gives 750 * 10000 = 7500000.
  const Case cases[] = {
      {2017, 12, 4, 7, 50, 20171204, 7500000},
      {2000, 1, 1, 0, 0, 20000101, 0},
      {1999, 12, 31, 23, 59, 19991231, 23590000},
  };
  for (const Case &c : cases) {
    GVInt32(block(), kTimeStampCounterOffset) = 0;
    SetClock(c.year, c.month, c.day, c.hour, c.minute);
    EXPECT_EQ(GetDateStamp(), c.date);
    EXPECT_EQ(GetTimeStamp(), c.time);
    EXPECT_EQ(GetTimeStamp(), c.time + 1) << "two stamps in one minute differ by 1";
  }
  // The stored value is the one the next stamp takes. From 9899 the stamps end in 9899, 9900 and
  // 0, which leaves 1 behind. Staying below 10000 keeps the counter out of the digits of the
  // minute.
  GVInt32(block(), kTimeStampCounterOffset) = 9899;
  EXPECT_EQ(GetTimeStamp() % 10000, 9899);
  EXPECT_EQ(GetTimeStamp() % 10000, 9900);
  EXPECT_EQ(GetTimeStamp() % 10000, 0) << "after 9900 the counter starts again";
  EXPECT_EQ(GVInt32(block(), kTimeStampCounterOffset), 1);
}

TEST_F(RowsTest, NewRowTakesItsIdFromTheChangeCounter) {
  LibraryFileDetails *lib = NewLibrary(false);
  lib->CurrentUserID = 7;
  GeneralObject row{};
  EXPECT_EQ(SetRowUpdateStamps(lib, &row, ROW_STAMP_NEW), 1);
  // The library's counter stands at 1000 and is raised before it is used, so the first row gets
  // 1001. The row that brings its own id leaves the counter alone, and the next new row gets 1002.
  EXPECT_EQ(row.General.ID, 1001);
  EXPECT_EQ(row.General.Library, lib);
  EXPECT_EQ(row.General.UserID, 7);
  EXPECT_EQ(row.General.DateStamp, 20171204);
  EXPECT_EQ(row.General.TimeStamp / 10000, 750);
  GeneralObject kept{};
  kept.General.ID = 1500;
  EXPECT_EQ(SetRowUpdateStamps(lib, &kept, ROW_STAMP_NEW), 1);
  EXPECT_EQ(kept.General.ID, 1500) << "a row with an id keeps it";
  EXPECT_EQ(lib->CurrentIDCounter, 1001);
  GeneralObject next{};
  next.General.Library = lib;
  EXPECT_EQ(SetRowUpdateStamps(nullptr, &next, ROW_STAMP_NEW), 1) << "the row's own library serves";
  EXPECT_EQ(next.General.ID, 1002);
}

TEST_F(RowsTest, ReleaseLowersTheUseCountAndDeletesTheLastUse) {
  LibraryFileDetails *lib = NewLibrary(false);
  LibraryFileDetails *other = NewLibrary(false);
  struct Case {
    LibraryFileDetails *rowLibrary, *given;
    int16_t uses;
    int32_t mode, result;
    int16_t usesAfter;
    bool stamped, deleted;
  };
  // A release that is not the last one only lowers the count and leaves the stamps alone; the last
  // one also stamps the row and marks it deleted. An update stamps without touching the count. On
  // a release either library may be null, and the other then serves; two different libraries, or
  // none at all, give -1 and leave the row as it was.
  const Case cases[] = {
      {lib, lib, 3, ROW_STAMP_RELEASE, 1, 2, false, false},
      {lib, lib, 1, ROW_STAMP_RELEASE, 1, 0, true, true},
      {lib, nullptr, 2, ROW_STAMP_RELEASE, 1, 1, false, false},
      {nullptr, lib, 1, ROW_STAMP_RELEASE, 1, 0, true, true},
      {lib, lib, 3, ROW_STAMP_UPDATE, 1, 3, true, false},
      {other, lib, 1, ROW_STAMP_RELEASE, -1, 1, false, false},
      {other, lib, 1, ROW_STAMP_UPDATE, -1, 1, false, false},
      {nullptr, nullptr, 1, ROW_STAMP_RELEASE, -1, 1, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "uses " << c.uses << " mode " << c.mode);
    GeneralObject row{};
    row.General.Library = c.rowLibrary;
    row.General.ID = 1234;
    row.General.UseCounter = c.uses;
    EXPECT_EQ(SetRowUpdateStamps(c.given, &row, c.mode), c.result);
    EXPECT_EQ(row.General.UseCounter, c.usesAfter);
    EXPECT_EQ(row.General.DateStamp != 0, c.stamped);
    EXPECT_EQ(row.General.Deleted != 0, c.deleted);
    EXPECT_EQ(row.General.ID, 1234);
    // Releasing does not give a library to a row without one, unlike ROW_STAMP_NEW, which fills it
    // in.
    EXPECT_EQ(row.General.Library, c.rowLibrary);
  }
  EXPECT_EQ(SetRowUpdateStamps(lib, nullptr, ROW_STAMP_UPDATE), -1);
}

// The text lies inside the record, so the row can be returned by value and needs no dropping,
// unlike an ObjectType, whose text is a separate record. A positive id is only what the row
// carries from elsewhere; matching then goes by struct id and text.
ObjectCategory CategoryRow(int32_t id, int32_t structID, const char16_t *text) {
  ObjectCategory row{};
  row.General.ID = id;
  row.RelatedStructID = structID;
  WStrCpy(row.Text, kTaxonomyTextUnits, text);
  return row;
}

TEST_F(RowsTest, MatchingCategoryFindsTheBuiltInRowOrAddsOne) {
  LibraryFileDetails *lib = NewLibrary();
  const int32_t rows = CountLListElements(&lib->Categories);
  ObjectCategory tipper = CategoryRow(2000, 103, u"tipper (large)");
  EXPECT_EQ(GetMatchingCategoryID(lib, &tipper), -35) << "built-in rows take part like any other";
  EXPECT_EQ(CountLListElements(&lib->Categories), rows);
  EXPECT_EQ(lib->CurrentIDCounter, 1000);

  ObjectCategory wheels = CategoryRow(2000, 105, u"tipper (large)");
  // The same text under another struct id is a different category. The find call only reports 0,
  // while the get call goes on to add a row, with an id from the library's counter.
  EXPECT_EQ(FindMatchingCategoryID(lib, &wheels), 0);
  EXPECT_EQ(GetMatchingCategoryID(lib, &wheels), 1001);
  ASSERT_EQ(CountLListElements(&lib->Categories), rows + 1);
  auto *added = static_cast<ObjectCategory *>(lib->Categories.Tail);
  EXPECT_EQ(added->General.ID, 1001);
  EXPECT_EQ(added->RelatedStructID, 105);
  EXPECT_EQ(std::u16string(added->Text), u"tipper (large)");
  EXPECT_EQ(added->Header.Owner, lib);
  // An added taxonomy row carries its id, struct id and text but does not go through the row
  // stamps: library, use count and date stay unset.
  EXPECT_EQ(added->General.Library, nullptr);
  EXPECT_EQ(added->General.UseCounter, 0);
  EXPECT_EQ(added->General.DateStamp, 0);
  EXPECT_EQ(GetMatchingCategoryID(lib, &wheels), 1001) << "the added row is found the next time";

  added->General.Deleted = 1;
  EXPECT_EQ(GetMatchingCategoryID(lib, &wheels), 1002) << "a deleted row is never matched";
  ObjectCategory builtIn = CategoryRow(-7, 103, u"anything");
  // A negative id is handed back as it is; the text plays no part and need not be that of the
  // built-in row.
  EXPECT_EQ(GetMatchingCategoryID(lib, &builtIn), -7) << "built-in ids are the same everywhere";
  EXPECT_EQ(GetMatchingCategoryID(lib, nullptr), 0);
}

TEST_F(RowsTest, MatchingClassificationsAndTypes) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectClassification steered{};
  steered.General.ID = 1500;
  steered.RelatedStructID = 105;
  WStrCpy(steered.Text, kTaxonomyTextUnits, u"STEERED");
  EXPECT_EQ(GetMatchingClassificationID(lib, &steered), -2);
  steered.RelatedStructID = 0;
  EXPECT_EQ(GetMatchingClassificationID(lib, &steered), 1001);
  EXPECT_EQ(FindClassificationStruct(lib, 1001)->RelatedStructID, 0);
  EXPECT_EQ(FindClassificationStruct(lib, -1)->RelatedStructID, 0) << "the first row with the id";

  ObjectType rectangle{};
  rectangle.General.ID = 1700;
  rectangle.RelatedStructID = 107;
  CopyTosChar(SCHAR_TAG, &rectangle.Text, u"rectangle");
  EXPECT_EQ(GetMatchingTypeID(lib, &rectangle), -41);
  rectangle.RelatedStructID = 108;
  // Taxonomy kinds draw on one counter: 1001 went to the classification above, so the new type
  // gets 1002.
  EXPECT_EQ(GetMatchingTypeID(lib, &rectangle), 1002);
  ObjectType *added = FindTypeStruct(lib, 108, 1002);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(Text(added->Text), u"rectangle");
  EXPECT_NE(added->Text, rectangle.Text) << "the added row owns its text";
  EXPECT_EQ(FindTypeStruct(lib, 107, 1002), nullptr) << "types are looked up per struct id";

  // Null and an empty record are different texts.
  ObjectType untitled{};
  untitled.General.ID = 1800;
  untitled.RelatedStructID = 109;
  EXPECT_EQ(GetMatchingTypeID(lib, &untitled), 1003);
  // The text is filled first and emptied after, so that a record exists and is empty. The row
  // added as 1003 has a null text, hence the 0 below: no match, and nothing added.
  CopyTosChar(SCHAR_TAG, &untitled.Text, u"x");
  CopyTosChar(SCHAR_TAG, &untitled.Text, u"");
  EXPECT_EQ(FindMatchingTypeID(lib, &untitled), 0);
  DropsChar(&untitled.Text);
  DropsChar(&rectangle.Text);
}

TEST_F(RowsTest, TaxonomyIdsMatchAcrossLibraries) {
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  EXPECT_TRUE(CategoriesMatch(nullptr, -5, nullptr, -5)) << "equal built-in ids match without a library";
  EXPECT_FALSE(CategoriesMatch(a, -5, b, -6));

  ObjectCategory plough = CategoryRow(2000, 103, u"Snow plough");
  // The counters are set apart so that the same category gets 1005 in one library and 1009 in the
  // other. A match then has to come from the rows' struct ids and texts and not from equal ids.
  a->CurrentIDCounter = 1004;
  b->CurrentIDCounter = 1008;
  ASSERT_EQ(GetMatchingCategoryID(a, &plough), 1005);
  ASSERT_EQ(GetMatchingCategoryID(b, &plough), 1009);
  EXPECT_TRUE(CategoriesMatch(a, 1005, b, 1009));
  WStrCpy(FindCategoryStruct(b, 1009)->Text, kTaxonomyTextUnits, u"SNOW PLOUGH");
  EXPECT_TRUE(CategoriesMatch(a, 1005, b, 1009)) << "texts compare without case";
  FindCategoryStruct(b, 1009)->RelatedStructID = 105;
  EXPECT_FALSE(CategoriesMatch(a, 1005, b, 1009));
  EXPECT_FALSE(CategoriesMatch(a, 1005, b, 1010)) << "a missing row matches nothing";

  EXPECT_TRUE(ClassificationsMatch(a, -2, b, -2));
  EXPECT_FALSE(ClassificationsMatch(a, -1, b, -2));
  EXPECT_TRUE(TypesMatch(a, -41, b, -41, 107));
  ObjectType arc{};
  arc.General.ID = 2003;
  arc.RelatedStructID = 107;
  CopyTosChar(SCHAR_TAG, &arc.Text, u"Arc");
  ASSERT_EQ(GetMatchingTypeID(a, &arc), 1006);
  ASSERT_EQ(GetMatchingTypeID(b, &arc), 1010);
  EXPECT_TRUE(TypesMatch(a, 1006, b, 1010, 107));
  EXPECT_FALSE(TypesMatch(a, 1006, b, 1010, 108));
  DropsChar(&arc.Text);
}

TEST_F(RowsTest, GeneralDataCopiesCategoriesAndClassificationsOnly) {
  LibraryFileDetails *source = NewLibrary();
  LibraryFileDetails *destination = NewLibrary();
  const int32_t categories = CountLListElements(&destination->Categories);
  const int32_t classifications = CountLListElements(&destination->Classifications);
  const int32_t types = CountLListElements(&destination->Types);
  ObjectCategory plough = CategoryRow(2000, 103, u"Snow plough");
  ObjectCategory gone = CategoryRow(2001, 103, u"Gone");
  ObjectClassification tracked{};
  tracked.General.ID = 2002;
  tracked.RelatedStructID = 105;
  WStrCpy(tracked.Text, kTaxonomyTextUnits, u"Tracked");
  GetMatchingCategoryID(source, &plough);
  // The row is added and then marked deleted in the source, so it must stay behind when the others
  // are copied.
  FindCategoryStruct(source, GetMatchingCategoryID(source, &gone))->General.Deleted = 1;
  GetMatchingClassificationID(source, &tracked);
  ObjectType arc{};
  arc.RelatedStructID = 107;
  CopyTosChar(SCHAR_TAG, &arc.Text, u"Arc");
  GetMatchingTypeID(source, &arc);
  DropsChar(&arc.Text);

  EXPECT_EQ(CopyLibraryGeneralData(destination, source), 1);
  EXPECT_EQ(CountLListElements(&destination->Categories), categories + 1);
  EXPECT_EQ(CountLListElements(&destination->Classifications), classifications + 1);
  EXPECT_EQ(CountLListElements(&destination->Types), types);
  // Both new rows take their ids from the destination's counter, and 1001 before 1002 shows that
  // the categories are copied before the classifications.
  EXPECT_EQ(FindMatchingCategoryID(destination, &plough), 1001);
  EXPECT_EQ(FindMatchingClassificationID(destination, &tracked), 1002);
}

// A full head with every text set to name + index.
void FillHead(ComponentHeader *head, const char16_t *name) {
  // The order here sets the digit each text ends in: Name gets 0, Notes 3, PictureFilename 4 and
  // WebSite 7. Tests count on it when they expect Bus7 or Old4, so a text added in the middle
  // shifts those.
  sChar **texts[] = {&head->Name,  &head->Description, &head->Source, &head->Notes, &head->PictureFilename,
                     &head->PlanPictureFilename, &head->ElevationPictureFilename, &head->WebSite};
  for (int i = 0; i < 8; ++i) {
    std::u16string t = std::u16string(name) + char16_t(u'0' + i);
    CopyTosChar(SCHAR_TAG, texts[i], t.c_str());
  }
}

TEST_F(RowsTest, HeadTextsAreClonedCopiedComparedAndDropped) {
  ComponentHeader source{};
  FillHead(&source, u"Bus");
  ComponentHeader clone = source;  // a whole-record copy shares the source's texts
  // Without this step both heads would hold the same text records, and dropping the two of them at
  // the end would release those records twice.
  CloneComponentHeaderText(&clone, &source);
  EXPECT_NE(clone.Name, source.Name);
  EXPECT_NE(clone.WebSite, source.WebSite);
  EXPECT_EQ(Text(clone.WebSite), u"Bus7");
  EXPECT_TRUE(CompareComponentHeaderText(&clone, &source));

  ComponentHeader other{};
  FillHead(&other, u"BUS");
  EXPECT_TRUE(CompareComponentHeaderText(&other, &source)) << "texts compare without case";
  sChar *kept = other.Notes;
  FillHead(&other, u"Van");
  CopyComponentHeaderText(&other, &source);
  EXPECT_EQ(other.Notes, kept) << "copying reuses the records the head has";
  EXPECT_TRUE(CompareComponentHeaderText(&other, &source));

  CopyTosChar(SCHAR_TAG, &other.Source, u"x");
  CopyTosChar(SCHAR_TAG, &other.Source, u"");
  // bare borrows the texts of other and differs in Source alone, so the result rests on null
  // against empty. It owns nothing and is left out of the drops below.
  ComponentHeader bare = other;
  bare.Source = nullptr;
  EXPECT_FALSE(CompareComponentHeaderText(&bare, &other)) << "null and an empty record differ";

  DropComponentHeaderText(&other);
  DropComponentHeaderText(&clone);
  DropComponentHeaderText(&source);
  EXPECT_EQ(source.Name, nullptr);
  EXPECT_EQ(source.WebSite, nullptr);
}

TEST_F(RowsTest, HeadWriteBackCopiesWhatAnEditChanges) {
  LibraryFileDetails *lib = NewLibrary(false);
  lib->CurrentUserID = 9;
  ComponentHeader edited{};
  FillHead(&edited, u"New");
  edited.Deleted = 1;
  edited.ID = 5;
  edited.UseCounter = 7;
  edited.PreviousID = 6;
  edited.CategoryID = -2;
  edited.ClassificationID = -1;
  edited.TypeID = -4;
  edited.Status = 3;

  ComponentHeader row{};
  FillHead(&row, u"Old");
  CopyTosChar(SCHAR_TAG, &row.Description, u"NEW1");
  row.ID = 1001;
  row.UseCounter = 2;
  row.PreviousID = 44;
  EXPECT_EQ(UpdateComponentHeader(lib, &edited, &row, 0), 1);
  EXPECT_EQ(row.Library, lib);
  EXPECT_EQ(row.Deleted, 1);
  EXPECT_EQ(row.UserID, 9);
  EXPECT_EQ(row.DateStamp, 20171204);
  EXPECT_EQ(std::vector<int32_t>({row.ID, row.UseCounter, row.PreviousID}), std::vector<int32_t>({1001, 2, 44}));
  EXPECT_EQ(std::vector<int32_t>({row.CategoryID, row.ClassificationID, row.TypeID, row.Status}),
            std::vector<int32_t>({-2, -1, -4, 3}));
  EXPECT_EQ(Text(row.Name), u"New0");
  EXPECT_EQ(Text(row.Description), u"New1") << "a change of letter case is written back";
  EXPECT_EQ(Text(row.Source), u"New2");
  EXPECT_EQ(Text(row.Notes), u"New3");
  EXPECT_EQ(Text(row.PictureFilename), u"Old4") << "pictures and web site are not written back";
  EXPECT_EQ(Text(row.WebSite), u"Old7");

  ComponentHeader shortRow{};
  EXPECT_EQ(UpdateComponentHeaderIDs(lib, &edited, &shortRow, 1), 1);
  EXPECT_EQ(shortRow.Name, nullptr);
  EXPECT_EQ(shortRow.TypeID, -4);
  EXPECT_EQ(shortRow.UserID, 9);

  ComponentHeader node{};
  node.UseCounter = 1;
  EXPECT_EQ(UpdateComponentHeaderStamps(lib, &edited, &node, 0), 1);
  // The count goes from 1 to 2: it is raised by one, not copied from the edited head's 7. TypeID
  // stays 0 because this variant leaves the taxonomy ids alone.
  EXPECT_EQ(node.UseCounter, 2);
  EXPECT_EQ(node.Deleted, 1);
  EXPECT_EQ(node.Library, lib);
  EXPECT_EQ(node.TypeID, 0);

  CG from{1, 2, 3, 4, 5, -101}, to{};
  EXPECT_EQ(UpdateComponentCG(&from, &to, 0), 1);
  EXPECT_EQ(std::memcmp(&from, &to, sizeof(CG)), 0);
  DropComponentHeaderText(&edited);
  DropComponentHeaderText(&row);
}

// A row kind of the test's own: full head, weight block and one value, equal by texts, status,
// taxonomy and value. Each row's taxonomy ids are read in the row's own library.
struct TestRow {
  // The list header comes first and the head follows it directly. kTestKind gives an offset for
  // Load alone, so the shared code relies on the place of the head.
  StructHeader Header;
  ComponentHeader General;
  CG Load;
  int32_t Value;
};

bool TestRowsEqual(LibraryFileDetails *library, const void *row, const void *record) {
  const TestRow *a = static_cast<const TestRow *>(row);
  const TestRow *b = static_cast<const TestRow *>(record);
  // A record without a library is read in the library passed in. Ids, use counts and Load are not
  // compared, so rows that differ only in those count as equal.
  LibraryFileDetails *rowLibrary = a->General.Library ? a->General.Library : library;
  LibraryFileDetails *recordLibrary = b->General.Library ? b->General.Library : library;
  return a->Value == b->Value && a->General.Status == b->General.Status &&
         CompareComponentHeaderText(&a->General, &b->General) &&
         CategoriesMatch(rowLibrary, a->General.CategoryID, recordLibrary, b->General.CategoryID) &&
         ClassificationsMatch(rowLibrary, a->General.ClassificationID, recordLibrary, b->General.ClassificationID) &&
         TypesMatch(rowLibrary, a->General.TypeID, recordLibrary, b->General.TypeID, STRUCTID_Axle);
}

// Only the value is copied: head and weight block are written back by the shared code, which knows
// them from HEAD_FULL and the offset of Load in kTestKind.
void UpdateTestRow(LibraryFileDetails *, void *row, const void *edited, int32_t) {
  static_cast<TestRow *>(row)->Value = static_cast<const TestRow *>(edited)->Value;
}

// The kind borrows the Axles list and the axle struct id but has its own record size, so the
// records in that list are TestRow and must be read as such in these tests.
const LibraryRowKind kTestKind{STRUCTID_Axle, int32_t(sizeof(TestRow)), &LibraryFileDetails::Axles, HEAD_FULL,
                               STRUCTID_Axle, int32_t(offsetof(TestRow, Load)), TestRowsEqual, nullptr,
                               UpdateTestRow};

void DropTestRowTexts(LibraryFileDetails *lib) {
  for (TestRow *r = static_cast<TestRow *>(lib->Axles.Head); r; r = NextRecord(r))
    DropComponentHeaderText(&r->General);
}

class RowKindTest : public RowsTest {
 protected:
  // CreateRow links the row in and gives it its id; library, use count and contents are set here.
  // Category -5 is a built-in id, so it means the same in either library of a test.
  TestRow *AddRow(LibraryFileDetails *lib, const char16_t *name, int32_t value, int16_t uses) {
    auto *row = static_cast<TestRow *>(CreateRow(lib, kTestKind));
    FillHead(&row->General, name);
    row->General.Library = lib;
    row->General.UseCounter = uses;
    row->General.CategoryID = -5;
    row->Value = value;
    row->Load = CG{100, 1, 2, 3, 0, -101};
    return row;
  }
  void TearDown() override {
    // The texts are separate records hanging on the rows, so they are dropped while the libraries
    // and their rows are still in the block, before the base teardown.
    for (LibraryFileDetails *lib = static_cast<LibraryFileDetails *>(block()->LibraryFiles.Head); lib;
         lib = NextRecord(lib))
      DropTestRowTexts(lib);
    RowsTest::TearDown();
  }
};

TEST_F(RowKindTest, FindAndCreateFollowTheCounterAndSkipDeletedRows) {
  LibraryFileDetails *lib = NewLibrary();
  TestRow *a = AddRow(lib, u"A", 1, 1);
  TestRow *b = AddRow(lib, u"B", 2, 1);
  EXPECT_EQ(a->General.ID, 1001);
  EXPECT_EQ(b->General.ID, 1002);
  EXPECT_EQ(a->Header.Owner, lib);
  EXPECT_EQ(FindRowStruct(lib, kTestKind, 1002), b);
  EXPECT_EQ(FindMatchingRowID(lib, kTestKind, b), 1002);
  b->General.Deleted = 1;
  EXPECT_EQ(FindRowStruct(lib, kTestKind, 1002), nullptr);
  EXPECT_EQ(FindMatchingRowID(lib, kTestKind, b), 0);
  EXPECT_EQ(FindRowStruct(nullptr, kTestKind, 1001), nullptr);
}

TEST_F(RowKindTest, CloneIntoItsOwnLibraryWithMatchHandsOutTheSource) {
  LibraryFileDetails *lib = NewLibrary();
  TestRow *source = AddRow(lib, u"Axle", 7, 2);
  void *out = nullptr;
  // The last two arguments are the match and rename flags. The row itself is handed out, and its
  // PreviousID then names its own id, as a copy's would name its source.
  EXPECT_EQ(CloneRow(kTestKind, source, lib, &out, 1, 0), 1);
  EXPECT_EQ(out, source);
  EXPECT_EQ(source->General.PreviousID, source->General.ID);
  EXPECT_EQ(source->General.UseCounter, 2) << "a handed-out row keeps its use count";
  EXPECT_EQ(CountLListElements(&lib->Axles), 1);
}

TEST_F(RowKindTest, CloneWithRenameSkipsTheMatchAndNamesTheCopy) {
  LibraryFileDetails *lib = NewLibrary();
  TestRow *source = AddRow(lib, u"Bus", 7, 1);
  void *out = nullptr;
  // Rename wins over match: a copy is made even though the library holds an equal row. FillHead
  // made the name Bus0, so the copy is named Copy of Bus0, while its notes stay Bus3.
  EXPECT_EQ(CloneRow(kTestKind, source, lib, &out, 1, 1), 1);
  auto *copy = static_cast<TestRow *>(out);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(Text(copy->General.Name), u"Copy of Bus0");
  EXPECT_EQ(Text(source->General.Name), u"Bus0");
  EXPECT_EQ(Text(copy->General.Notes), u"Bus3");
  EXPECT_EQ(copy->General.ID, 1002);
  EXPECT_EQ(copy->General.CategoryID, -5);
  EXPECT_EQ(CountLListElements(&lib->Axles), 2);
}

TEST_F(RowKindTest, CloneIntoAnotherLibraryMakesANewRowWithTranslatedTaxonomy) {
  LibraryFileDetails *from = NewLibrary();
  LibraryFileDetails *to = NewLibrary();
  ObjectCategory plough = CategoryRow(2000, 103, u"Snow plough");
  TestRow *source = AddRow(from, u"Axle", 7, 3);
  source->General.CategoryID = GetMatchingCategoryID(from, &plough);
  source->General.ClassificationID = -2;
  source->General.Deleted = 0;
  // Starting at 1200 keeps the destination's ids apart from the source's, which lie just above
  // 1000, so an id carried over untranslated would show.
  to->CurrentIDCounter = 1200;
  to->CurrentUserID = 4;

  void *out = nullptr;
  EXPECT_EQ(CloneRow(kTestKind, source, to, &out, 0, 0), 1);
  auto *copy = static_cast<TestRow *>(out);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(to->Axles.Tail, copy);
  EXPECT_EQ(copy->Header.Owner, to);
  EXPECT_EQ(copy->General.Library, to);
  EXPECT_EQ(copy->General.PreviousID, source->General.ID);
  EXPECT_EQ(copy->General.UserID, 4);
  EXPECT_EQ(copy->General.DateStamp, 20171204);
  EXPECT_EQ(copy->General.UseCounter, 3) << "the use count comes with the copy";
  EXPECT_EQ(copy->Value, 7);
  EXPECT_EQ(copy->Load.Weight, 100);
  EXPECT_NE(copy->General.Name, source->General.Name);
  EXPECT_TRUE(CompareComponentHeaderText(&copy->General, &source->General));
  // The row takes its id first (1201); then its category is matched in the destination (added: 1202).
  EXPECT_EQ(copy->General.ID, 1201);
  EXPECT_EQ(copy->General.CategoryID, 1202);
  EXPECT_EQ(FindMatchingCategoryID(to, &plough), 1202);
  EXPECT_EQ(copy->General.ClassificationID, -2) << "built-in ids stay";

  // With the match flag the equal row of the destination is reused.
  void *again = nullptr;
  // The equal row is found although the category ids differ, 1002 in the source and 1202 in the
  // copy, because the comparison reads each id in its row's own library.
  EXPECT_EQ(CloneRow(kTestKind, source, to, &again, 1, 0), 1);
  EXPECT_EQ(again, copy);
  EXPECT_EQ(CountLListElements(&to->Axles), 1);
}

TEST_F(RowKindTest, WriteBackOfARowUsedOnceRewritesItInPlace) {
  LibraryFileDetails *lib = NewLibrary();
  TestRow *row = AddRow(lib, u"Axle", 7, 1);
  TestRow edited = *row;
  edited.General.Name = nullptr;
  // The record copy shares the row's texts. edited needs its own, or the renaming below would
  // change the row itself before the write-back, and dropping them at the end would take them from
  // the row.
  CloneComponentHeaderText(&edited.General, &row->General);
  CopyTosChar(SCHAR_TAG, &edited.General.Name, u"Renamed");
  edited.Value = 8;
  edited.Load.Weight = 250;

  int32_t id = 0;
  EXPECT_EQ(GetUpdatedRow(kTestKind, lib, &edited, &id), row);
  EXPECT_EQ(id, row->General.ID);
  EXPECT_EQ(CountLListElements(&lib->Axles), 1) << "no row is added";
  EXPECT_EQ(row->General.UseCounter, 1) << "the edited object still uses the row";
  EXPECT_EQ(Text(row->General.Name), u"Renamed");
  EXPECT_EQ(row->Value, 8);
  EXPECT_EQ(row->Load.Weight, 250);
  DropComponentHeaderText(&edited.General);

  EXPECT_EQ(GetUpdatedRow(kTestKind, lib, nullptr, &id), nullptr);
  EXPECT_EQ(id, 0);
}

TEST_F(RowKindTest, WriteBackOfASharedRowLeavesItAndTakesAnEqualOrNewRow) {
  LibraryFileDetails *lib = NewLibrary();
  TestRow *shared = AddRow(lib, u"Axle", 7, 3);
  TestRow *equal = AddRow(lib, u"Axle", 9, 1);
  TestRow edited{};
  // The copied head carries the shared row's id, which is how the write-back knows the row the
  // edit came from. Load stays zero, but TestRowsEqual does not look at it, so equal can still be
  // chosen.
  edited.General = shared->General;
  CloneComponentHeaderText(&edited.General, &shared->General);
  edited.Value = 9;

  int32_t id = 0;
  EXPECT_EQ(GetUpdatedRow(kTestKind, lib, &edited, &id), equal);
  EXPECT_EQ(id, equal->General.ID);
  EXPECT_EQ(shared->General.UseCounter, 2);
  EXPECT_EQ(shared->Value, 7);
  EXPECT_EQ(equal->General.UseCounter, 2);

  edited.Value = 10;
  // edited still bears the id of the shared row, so that row gives up another use, from 2 to 1.
  // Value 10 is in neither row, so a third is added, with id 1003 and a use count of 1.
  auto *fresh = static_cast<TestRow *>(GetUpdatedRow(kTestKind, lib, &edited, &id));
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(CountLListElements(&lib->Axles), 3);
  EXPECT_EQ(shared->General.UseCounter, 1);
  EXPECT_EQ(fresh->General.ID, 1003);
  EXPECT_EQ(id, 1003);
  EXPECT_EQ(fresh->General.UseCounter, 1);
  EXPECT_EQ(fresh->General.Library, lib);
  EXPECT_EQ(fresh->Value, 10);
  // The four written-back texts are the same in both heads; the picture names and web site, which
  // the new row does not get, make the difference.
  EXPECT_TRUE(CompareComponentHeaderText(&fresh->General, &shared->General) == false)
      << "a new row gets the four written-back texts only";
  EXPECT_EQ(Text(fresh->General.Name), u"Axle0");
  EXPECT_EQ(fresh->General.WebSite, nullptr);
  EXPECT_EQ(fresh->General.CategoryID, -5);
  DropComponentHeaderText(&edited.General);
}

}  // namespace
