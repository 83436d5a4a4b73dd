// The built-in rows of a new library (taxonomy tables and default users) and the built-in type texts.
#include "DBFixture.h"
#include "clay/CLAY_SCHAR.h"

namespace {

// Compares what a new library is filled with against literal expectations. For each table the
// tests check the total count and then a few rows by position, chosen largely where the related
// struct id changes and at the ends, so that a missing, extra or moved row shows up. The same ids
// recur under different struct ids, which is why rows and type texts are looked up by both. The
// user test fixes the clock first, because users, unlike the table rows, carry stamps.
class TaxonomyTablesTest : public DBTest {};

// Row n of a table: id, struct id and text.
struct TableRowCase {
  // Zero-based, so the last row of a table of 96 is 95.
  int n;
  int32_t id, structID;
  const char16_t *text;
};

// The text function is passed in because the row types hold their text differently; everything
// else is read the same way from each type.
template <typename Row>
void ExpectRows(LibraryFileDetails *lib, const LinkedList &list, int count, const std::vector<TableRowCase> &cases,
                std::u16string (*text)(const Row *)) {
  // A failed ASSERT leaves only this helper, so the calling test goes on to its next table.
  ASSERT_EQ(CountLListElements(&list), count);
  for (const TableRowCase &c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << c.n);
    Row *row = RowAt<Row>(list, c.n);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->General.ID, c.id);
    EXPECT_EQ(row->RelatedStructID, c.structID);
    EXPECT_EQ(text(row), c.text);
    EXPECT_EQ(row->Header.Owner, lib);
    EXPECT_EQ(row->General.Library, lib);
    EXPECT_EQ(row->General.UseCounter, 0);
    EXPECT_EQ(row->General.DateStamp, 0) << "built-in rows carry no stamps";
  }
}

// For rows whose Text converts to a string directly.
template <typename Row>
std::u16string HeldText(const Row *row) {
  return row->Text;
}
// For rows whose Text has to go through sCharPtr first.
template <typename Row>
std::u16string RowsChar(const Row *row) {
  return sCharPtr(row->Text);
}

TEST_F(TaxonomyTablesTest, NewLibraryHoldsTheBuiltInTablesInOrder) {
  LibraryFileDetails *lib = NewLibrary();
  ExpectRows<ObjectClassification>(lib, lib->Classifications, 3,
                                   {{0, -1, 0, u"(Unspecified)"}, {1, -1, 105, u"Guided"}, {2, -2, 105, u"Steered"}},
                                   HeldText<ObjectClassification>);
  // Ids start again for each struct id: row 0 is -1 under 0 and row 90 is -1 under 105.
  ExpectRows<ObjectCategory>(lib, lib->Categories, 96,
                             {{0, -1, 0, u"(Unspecified)"},
                              {1, -2, 103, u"Passenger Car (Small)"},
                              {8, -30, 103, u"Articulated Vehicle Tractor (Large Sleeper Cab)"},
                              {33, -35, 103, u"Tipper (Large)"},
                              {89, -95, 103, u"Aircraft Tug (Type 3)"},
                              {90, -1, 105, u"Rail wheels"},
                              {95, -6, 105, u"Go-kart wheels"}},
                             HeldText<ObjectCategory>);
  ExpectRows<ObjectType>(lib, lib->Types, 68,
                         {{0, -1, 101, u"(Unspecified)"},
                          {1, -4, 102, u"Passenger car"},
                          {17, -19, 102, u"Helicopter"},
                          {18, -1, 103, u"Tractor (with driver controlled steering)"},
                          {24, -21, 105, u"Ackerman (axles fixed, wheels turn)"},
                          {34, -1, 106, u"Generic"},
                          {38, -2, 108, u"Body outline (plan)"},
                          {52, -41, 107, u"Rectangle"},
                          {67, -61, 107, u"Wing mirror"}},
                         RowsChar<ObjectType>);
  ExpectRows<Feature>(lib, lib->Features, 12,
                      {{0, -1, 103, u"Front Primary Axle 1"},
                       {4, -41, 104, u"At ends of axle"},
                       {7, -101, 0, u"Center of Gravity"},
                       {11, -124, 109, u"Rear Coupling"}},
                      RowsChar<Feature>);
  EXPECT_EQ(lib->CurrentIDCounter, 1000) << "built-in rows take no ids from the counter";
  EXPECT_EQ(Text(FindFeatureStruct(lib, -2)->Text), u"Front Coupling");
  // Passenger car has id -4 too, under 102, so the id alone would not name one row.
  EXPECT_EQ(FindTypeStruct(lib, 106, -4)->General.ID, -4);
  // A null library is refused with -1.
  EXPECT_EQ(AddDefaultTypes(nullptr), -1);
}

TEST_F(TaxonomyTablesTest, TypeTextComesFromTheBuiltInTable) {
  struct Case {
    int32_t typeID, structID, result, textID;
    const char16_t *text;
  };
  const Case cases[] = {
      {-41, 0, 1, 10090, u"Rectangle"},
      {-1, 103, 1, 10027, u"Tractor (with driver controlled steering)"},
      {-1, 0, 1, 10092, u"(Unspecified)"},
      {-2, 105, -1, 0, nullptr},  // -2 is not an axle-group type
      {-22, 105, 1, 10031, u"Bogie (common axle pivot)"},
      {-99, 0, -1, 0, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << c.typeID << "/" << c.structID);
    // The buffer and textID start with known values, so a failed lookup can be seen to leave both
    // as they were.
    char16_t buffer[64] = u"untouched";
    int32_t textID = 0;
    // The size is passed in bytes: 128 for these 64 units.
    EXPECT_EQ(GetTypeText(c.typeID, c.structID, buffer, int32_t(sizeof buffer), &textID), c.result);
    EXPECT_EQ(textID, c.textID);
    EXPECT_EQ(std::u16string(buffer), c.text ? c.text : u"untouched");
  }
  char16_t small[5];
  // Ten bytes hold five units, four letters and the zero. The call still succeeds when the text is
  // cut, and the text id pointer may be null.
  EXPECT_EQ(GetTypeText(-41, 0, small, 10, nullptr), 1);
  EXPECT_EQ(std::u16string(small), u"Rect") << "the size is in bytes, the zero included";
  int32_t textID = 0;
  // Without a buffer the call still finds the row and gives its text id.
  EXPECT_EQ(GetTypeText(-19, 102, nullptr, 0, &textID), 1);
  EXPECT_EQ(textID, 10767);
}

TEST_F(TaxonomyTablesTest, DefaultUsersAreTheMakerAndTheAnonymousUser) {
  for (int32_t reduced : {0, 1}) {
    SCOPED_TRACE(reduced);
    // The stamps come from this clock: 2018, 3, 9 becomes 20180309, and 12:05 becomes 1205 in the
    // leading digits of the time stamp. The digits below are divided away before comparing.
    SetClock(2018, 3, 9, 12, 5);
    LinkedList users{};
    // Only the address matters; it is compared with each row's Owner.
    int owner = 0;
    ASSERT_EQ(AddDefaultUserToUsersTable(&users.Head, &users.Tail, &owner, reduced), 1);
    ASSERT_EQ(CountLListElements(&users), 2);
    User *maker = RowAt<User>(users, 0);
    User *anonymous = RowAt<User>(users, 1);
    struct Expect {
      User *user;
      int32_t id;
      const char16_t *name;
      int32_t level;
    };
    // The reduced flag lowers just the anonymous user, from level 3 to 1; the other user keeps 3.
    for (const Expect &e : {Expect{maker, -1, u"KRVN", 3}, Expect{anonymous, 1, u"", reduced ? 1 : 3}}) {
      EXPECT_EQ(e.user->General.ID, e.id);
      EXPECT_EQ(e.user->General.UserID, e.id);
      EXPECT_EQ(Text(e.user->General.Name), e.name);
      EXPECT_EQ(e.user->AccessLevel, e.level);
      EXPECT_EQ(e.user->Password, nullptr);
      EXPECT_EQ(e.user->General.Library, nullptr);
      EXPECT_EQ(e.user->Header.Owner, &owner);
      EXPECT_EQ(e.user->General.DateStamp, 20180309);
      EXPECT_EQ(e.user->General.TimeStamp / 10000, 1205);
    }
    // The name compared as empty above is really a null pointer, not an allocated empty text.
    EXPECT_EQ(anonymous->General.Name, nullptr);
    // The users start without a password, so texts are added here to give the release something to
    // free.
    CopyTosChar(SCHAR_TAG, &anonymous->Password, u"secret");
    CopyTosChar(SCHAR_TAG, &anonymous->General.Notes, u"notes");
    // The first user is the head of the list, so passing it releases the second one as well.
    EXPECT_EQ(ReleaseUserList(maker), 1);  // frees the texts and passwords too (leak-checked)
  }
  EXPECT_EQ(AddDefaultUserToUsersTable(nullptr, nullptr, nullptr, 0), -1);
}

}  // namespace
