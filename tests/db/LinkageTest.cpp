// Linkages: defaults, matching with types of struct id 109, and write-back.
#include "DBFixture.h"
#include "db/DB_LINKAGES.h"
#include "db/DB_OBJMAP.h"

namespace {

// Builds linkage rows in small libraries and checks what counts as the same linkage. A default row
// is made first, then a detached probe copied from it is changed field by field, and at last its
// values are written back into the row. Type rows are added to a library's Types list by hand, so
// two libraries can hold one id with different texts. That separates the two comparisons:
// FindMatchingLinkageID searches within one library, while LinkagesMatch takes a node from each of
// two.
class LinkageTest : public DBTest {};

TEST_F(LinkageTest, DefaultLinkageTakesTheGivenType) {
  LibraryFileDetails *lib = NewLibrary();
  // No type row is added here for 1005, so the default row has to store the id as it was given.
  for (int32_t type : {-1, 1005}) {
    Linkage *k = GetDefaultLinkage(lib, type);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->General.TypeID, type);
    EXPECT_EQ(k->General.CategoryID, -1);
    EXPECT_EQ(k->General.ClassificationID, -1);
    EXPECT_EQ(k->General.Status, -1);
    EXPECT_EQ(k->Basis, -2);
    EXPECT_EQ(k->Scope, -11);
    EXPECT_EQ(k->Speed, 0);
    EXPECT_EQ(k->Angle, 0);
    EXPECT_EQ(k->Proportion, 1000);
    EXPECT_EQ(k->ProportionBasis, -2);
    EXPECT_EQ(k->IncrementType, -2);
    EXPECT_EQ(k->General.UseCounter, 1);
    EXPECT_EQ(FindLinkageStruct(lib, k->General.ID), k);
  }
}

TEST_F(LinkageTest, MatchingComparesUserTypesByTheirText) {
  LibraryFileDetails *lib = NewLibrary();
  ObjectType type{};
  type.RelatedStructID = STRUCTID_Linkage;
  CopyTosChar(SCHAR_TAG, &type.Text, u"Rear steer");
  int32_t first = GetMatchingTypeID(lib, &type);
  CopyTosChar(SCHAR_TAG, &type.Text, u"REAR STEER");
  ObjectType *second = static_cast<ObjectType *>(ALLOCATE_RECORD(STRUCTID_ObjectType, int32_t(sizeof(ObjectType))));
  // The id is set by hand so that the probe can name this type below.
  second->General.ID = 1900;
  second->RelatedStructID = STRUCTID_Linkage;
  CopyTosChar(SCHAR_TAG, &second->Text, u"Front steer");
  AddToLList(second, &lib->Types);
  // The local type is no list record, so its text has to be released here.
  DropsChar(&type.Text);

  Linkage *row = GetDefaultLinkage(lib, first);
  Linkage *probe = static_cast<Linkage *>(ALLOCATE_RECORD(STRUCTID_Linkage, int32_t(sizeof(Linkage))));
  CopyListStruct(probe, row);
  EXPECT_EQ(FindMatchingLinkageID(lib, probe), row->General.ID);
  probe->General.TypeID = 1900;
  EXPECT_EQ(FindMatchingLinkageID(lib, probe), 0) << "another type text";
  // The type goes back first, so that Proportion, 500 against the default 1000, is the one
  // difference left.
  probe->General.TypeID = first;
  probe->Proportion = 500;
  EXPECT_EQ(FindMatchingLinkageID(lib, probe), 0);

  probe->Basis = -1;
  probe->Speed = 3;
  probe->Angle = 4;
  probe->IncrementType = -3;
  probe->ProportionBasis = -3;
  probe->Scope = -12;
  int32_t id = 0;
  // The probe no longer matches row by its values, so getting row back shows an update in place
  // instead of a second linkage.
  EXPECT_EQ(GetUpdatedLinkage(lib, probe, &id), row);
  EXPECT_EQ(std::vector<int32_t>({row->Basis, row->Scope, row->Speed, row->Angle, row->Proportion,
                                  row->ProportionBasis, row->IncrementType}),
            std::vector<int32_t>({-1, -12, 3, 4, 500, -3, -3}));
  Linkage *copy = nullptr;
  // Cloning into the library that already holds the linkage hands back that same row.
  EXPECT_EQ(CloneLinkage(row, lib, &copy, 1), 1);
  EXPECT_EQ(copy, row);
  // The probe was never put in a list, so closing the library would not release it.
  RELEASE_RECORD(probe);
}

TEST_F(LinkageTest, TreeComparisonTakesTypeIdsAsNumbers) {
  struct Case {
    int32_t typeA, typeB;
    bool equal;
  };
  // Library a's type 1005 reads "Rear steer", b's 1005 "Front steer" and b's 1006 "Rear steer".
  const Case cases[] = {{1005, 1005, true}, {1005, 1006, false}, {-1, -1, true}};
  LibraryFileDetails *a = NewLibrary();
  LibraryFileDetails *b = NewLibrary();
  auto addType = [](LibraryFileDetails *lib, int32_t id, const char16_t *text) {
    auto *t = static_cast<ObjectType *>(ALLOCATE_RECORD(STRUCTID_ObjectType, int32_t(sizeof(ObjectType))));
    t->General.ID = id;
    t->RelatedStructID = STRUCTID_Linkage;
    CopyTosChar(SCHAR_TAG, &t->Text, text);
    AddToLList(t, &lib->Types);
  };
  addType(a, 1005, u"Rear steer");
  addType(b, 1005, u"Front steer");
  addType(b, 1006, u"Rear steer");
  for (const Case &c : cases) {
    // The first pair matches on 1005 although the texts differ, and the second pair fails on 1005
    // against 1006 although both read "Rear steer".
    ObjectMapEntry *e = AddObjectToObjectMap(a, a, 0, GetDefaultLinkage(a, c.typeA));
    ObjectMapEntry *f = AddObjectToObjectMap(b, b, 0, GetDefaultLinkage(b, c.typeB));
    EXPECT_EQ(LinkagesMatch(a, e, b, f), c.equal) << c.typeA << " " << c.typeB;
  }
}

}  // namespace
