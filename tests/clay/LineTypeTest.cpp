// Line-type entries: display names, matching and appending, named and standard lookups.
#include "UnitsFixture.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

namespace {

// Checks how line-type entries are shown, matched and looked up, on a list the test owns and on
// the block's list. The entries Entry builds on the stack serve as search keys, while the lookups
// return records held by the list, so the tests compare pointers to tell a found entry from an
// appended one. Matching appends when nothing fits. The named and standard lookups only search, so
// entries have to be matched in first.
LineTypeDetails Entry(int32_t number, const char16_t *name) {
  LineTypeDetails lt{};
  lt.StandardNumber = number;
  WStrCpy(lt.Name, kLineTypeNameChars, name);
  return lt;
}

using LineTypeTest = UnitsBlockTest;

// A non-zero number decides the text and the entry's own name is ignored, so 3 with "ignored"
// gives DASHED. Numbers without a name of their own, here 7 and -1, read as CONTINUOUS. Only
// number 0 shows the stored name, even an empty one.
TEST_F(LineTypeTest, DescriptionByStandardNumberOrOwnName) {
  const struct { int32_t number; const char16_t *name, *expected; } cases[] = {
      {1, u"x", u"CONTINUOUS"}, {2, u"", u"DOT"},   {3, u"ignored", u"DASHED"}, {7, u"", u"CONTINUOUS"},
      {-1, u"", u"CONTINUOUS"}, {0, u"Hidden2", u"Hidden2"}, {0, u"", u""},
  };
  char16_t buffer[40];
  for (auto c : cases) {
    LineTypeDetails lt = Entry(c.number, c.name);
    EXPECT_EQ(GetLineTypeDescription(&lt, buffer, 40), 1);
    EXPECT_EQ(Text(buffer), Text(c.expected)) << c.number;
  }
  LineTypeDetails dashed = Entry(3, u"");
  // The capacity counts the terminator, so 4 leaves room for three characters.
  GetLineTypeDescription(&dashed, buffer, 4);
  EXPECT_EQ(Text(buffer), u"DAS");
  EXPECT_EQ(GetLineTypeDescription(nullptr, buffer, 40), -1);
  EXPECT_EQ(Text(buffer), u"");
}

TEST_F(LineTypeTest, MatchingOnTheBlockListAppendsOnceThenFinds) {
  LinkedList *list = BlockLineTypeList();
  ASSERT_EQ(reinterpret_cast<char *>(list) - reinterpret_cast<char *>(block()), 52136);
  LineTypeDetails hidden = Entry(0, u"HIDDEN");
  LineTypeDetails *added = FindMatchingLineType(nullptr, &hidden);
  ASSERT_NE(added, nullptr);
  EXPECT_NE(added, &hidden);
  EXPECT_EQ(added->Header.StructID, STRUCTID_LineTypeDetails);
  EXPECT_EQ(Text(added->Name), u"HIDDEN");
  // Names compare without regard to case, so this key finds the entry added as HIDDEN.
  LineTypeDetails lower = Entry(0, u"hidden");
  EXPECT_EQ(FindMatchingLineType(nullptr, &lower), added);
  EXPECT_EQ(CountLListElements(list), 1);
  // Another number is another entry; a null line type matches number 0 with an empty name.
  LineTypeDetails numbered = Entry(2, u"hidden");
  EXPECT_NE(FindMatchingLineType(nullptr, &numbered), added);
  LineTypeDetails *empty = FindMatchingLineType(nullptr, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->StandardNumber, 0);
  EXPECT_EQ(Text(empty->Name), u"");
  EXPECT_EQ(FindMatchingLineType(nullptr, nullptr), empty);
  EXPECT_EQ(CountLListElements(list), 3);
}

TEST_F(LineTypeTest, NamedLookupUsesTheDisplayName) {
  LinkedList list{};
  LineTypeDetails dashed = Entry(3, u"");
  LineTypeDetails center = Entry(0, u"Center");
  LineTypeDetails *d = FindMatchingLineTypeInList(&list, &dashed);
  LineTypeDetails *c = FindMatchingLineTypeInList(&list, &center);
  EXPECT_EQ(FindNamedLineTypeInList(&list, u"dashed"), d);
  EXPECT_EQ(FindNamedLineTypeInList(&list, u"CENTER"), c);
  EXPECT_EQ(FindNamedLineTypeInList(&list, u"DOT"), nullptr);
  EXPECT_EQ(FindNamedLineTypeInList(&list, nullptr), nullptr);
  // A null block argument stands for the current block, whose list never received the dashed
  // entry.
  EXPECT_EQ(FindNamedLineType(nullptr, u"dashed"), nullptr) << "the block's list is another list";
  ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
}

TEST_F(LineTypeTest, StandardLookupFallsBackToContinuous) {
  EXPECT_EQ(FindStandardLineType(nullptr, 9), nullptr);
  LineTypeDetails dot = Entry(2, u"");
  LineTypeDetails continuous = Entry(1, u"");
  LineTypeDetails *d = FindMatchingLineType(nullptr, &dot);
  // The fallback needs an entry numbered 1 in the list. With only number 2 there, the lookup
  // returns null and creates nothing.
  EXPECT_EQ(FindStandardLineType(nullptr, 9), nullptr);
  LineTypeDetails *c = FindMatchingLineType(nullptr, &continuous);
  EXPECT_EQ(FindStandardLineType(nullptr, 9), c);
  EXPECT_EQ(FindStandardLineType(nullptr, 2), d);
}

TEST_F(LineTypeTest, NoBlockNoList) {
  gGlobals = nullptr;
  LineTypeDetails dot = Entry(2, u"");
  EXPECT_EQ(FindMatchingLineType(nullptr, &dot), nullptr);
  EXPECT_EQ(FindStandardLineType(nullptr, 2), nullptr);
  // The block is put back before the fixture's teardown runs.
  gGlobals = block();
}

}  // namespace
