// Wide-string records: capacity reuse, appends, comparisons and multi-language parts.
#include "BlockFixture.h"
#include "clay/CLAY_SCHAR.h"

#include <string>

namespace {

// Follows wide-string records through copying, appending, padding, comparing and picking a
// language. The writing functions take the address of the caller's pointer, since they may reuse
// the record, replace it or free it and set the pointer to null; a second pointer to the same
// record is good only until the next write. The reading functions accept null as an empty text.
// Picking the user's language also needs the block, which holds the language number.
std::u16string Text(const sChar *s) { return sCharPtr(s); }

TEST(sCharTest, CapacityDecidesReuse) {
  sChar *s = nullptr;
  CopyTosChar(SCHAR_TAG, &s, u"abc");
  ASSERT_NE(s, nullptr);
  // Three characters get a record with room for 5, so a short text can grow a little in place.
  EXPECT_EQ(s->Header.AllocatedSize, 80);
  EXPECT_EQ(sCharCapacity(s), 5);
  sChar *first = s;
  CopyTosChar(SCHAR_TAG, &s, u"abcde");
  EXPECT_EQ(s, first) << "5 characters fit";
  EXPECT_EQ(Text(s), u"abcde");
  // Six characters no longer fit. Only text and capacity are checked, since a replacement may lie
  // at the same address.
  CopyTosChar(SCHAR_TAG, &s, u"abcdef");
  EXPECT_EQ(Text(s), u"abcdef");
  EXPECT_GE(sCharCapacity(s), 6);
  CopyTosChar(SCHAR_TAG, &s, u"");
  ASSERT_NE(s, nullptr) << "an empty text keeps the record";
  EXPECT_EQ(sCharLen(s), 0);
  // Null frees the record, while the empty text above keeps it.
  CopyTosChar(SCHAR_TAG, &s, nullptr);
  EXPECT_EQ(s, nullptr);
  CopyTosChar(SCHAR_TAG, &s, u"");
  EXPECT_EQ(s, nullptr) << "an empty text on a null pointer stays null";
}

TEST(sCharTest, NullReadsAsEmpty) {
  EXPECT_EQ(sCharLen(nullptr), 0);
  EXPECT_EQ(Text(nullptr), u"");
  char16_t buf[8] = u"junk";
  EXPECT_EQ(std::u16string(CopyFromsChar(buf, 8, nullptr)), u"");
}

TEST(sCharTest, AppendsGrowOrFree) {
  sChar *s = nullptr;
  AddTosChar(SCHAR_TAG, &s, u"");
  EXPECT_EQ(s, nullptr);
  AddTosChar(SCHAR_TAG, &s, u"ab");
  AddTosChar(SCHAR_TAG, &s, u"cd");
  EXPECT_EQ(Text(s), u"abcd");
  AddTosChar(SCHAR_TAG, &s, u"efghijkl");
  EXPECT_EQ(Text(s), u"abcdefghijkl");
  // This leaves an empty record and not a null pointer, so the append below has something to free.
  CopyTosChar(SCHAR_TAG, &s, u"");
  AddTosChar(SCHAR_TAG, &s, u"");
  EXPECT_EQ(s, nullptr) << "an empty append to an empty record frees it";
}

TEST(sCharTest, TrailingSpaces) {
  // The count is the number of trailing spaces wanted, not the number to add: "a " has one and
  // gets two more for 3, and "a   " stays as it is.
  const struct { const char16_t *before; int32_t count; const char16_t *after; } cases[] = {
      {u"a ", 3, u"a   "}, {u"a   ", 3, u"a   "}, {u"ab", 0, u"ab"}, {u"  ", 3, u"   "},
  };
  for (auto c : cases) {
    sChar *s = nullptr;
    CopyTosChar(SCHAR_TAG, &s, c.before);
    AddSpacesTosChar(SCHAR_TAG, &s, c.count);
    EXPECT_EQ(Text(s), c.after);
    DropsChar(&s);
  }
  // An empty record is not padded, unlike the text of two spaces above.
  sChar *empty = nullptr;
  CopyTosChar(SCHAR_TAG, &empty, u"x");
  CopyTosChar(SCHAR_TAG, &empty, u"");
  AddSpacesTosChar(SCHAR_TAG, &empty, 3);
  EXPECT_EQ(sCharLen(empty), 0);
  DropsChar(&empty);
}

TEST(sCharTest, ComparisonsIgnoreCaseAndOrderNulls) {
  sChar *a = nullptr, *b = nullptr;
  CopyTosChar(SCHAR_TAG, &a, u"Kerb Line");
  CopyTosChar(SCHAR_TAG, &b, u"KERB line");
  EXPECT_EQ(CompairsChars(a, b), 0);
  // A null sorts behind any text, so it gives 1 on the left and -1 on the right.
  EXPECT_EQ(CompairsChars(nullptr, b), 1);
  EXPECT_EQ(CompairsChars(a, nullptr), -1);
  EXPECT_EQ(CompairsChars(nullptr, nullptr), 0);
  // The English part ends at the first bar. "Kerb" and "kerb" match there, while the whole texts
  // differ in their translations.
  CopyTosChar(SCHAR_TAG, &b, u"Kerb|fr-FRBordure");
  CopyTosChar(SCHAR_TAG, &a, u"kerb|de-DEBordstein");
  EXPECT_NE(CompairsChars(a, b), 0);
  EXPECT_EQ(CompairEnglishsChars(a, b), 0);
  sChar *copy = nullptr;
  CopysChars(SCHAR_TAG, &copy, a);
  EXPECT_EQ(Text(copy), Text(a));
  EXPECT_NE(copy, a);
  DropsChar(&a);
  DropsChar(&b);
  DropsChar(&copy);
}

TEST(sCharTest, CopyFromCutsToTheBuffer) {
  sChar *s = nullptr;
  CopyTosChar(SCHAR_TAG, &s, u"abcdef");
  // The size includes the terminator, so 4 leaves room for three characters.
  char16_t buf[4];
  EXPECT_EQ(std::u16string(CopyFromsChar(buf, 4, s)), u"abc");
  DropsChar(&s);
}

class MultiLanguageTest : public BlockTest {};

TEST_F(MultiLanguageTest, PicksThePartOfTheCurrentLanguage) {
  sChar *s = nullptr;
  CopyTosChar(SCHAR_TAG, &s, u"Car|fr-FRVoiture|de-DEAuto");
  // Each part after a bar starts with a five-character language tag, which is not part of the
  // result. Languages 0 and 5 match neither tag here and get the leading text.
  const struct { int32_t language; const char16_t *expected; } cases[] = {
      {2, u"Voiture"}, {4, u"Auto"}, {0, u"Car"}, {5, u"Car"}};
  char16_t buf[64];
  for (auto c : cases) {
    GVInt32(block(), 43680) = c.language;
    EXPECT_EQ(std::u16string(ExtractUsersLanguageTextFromsChar(s, buf, 64)), c.expected) << c.language;
  }
  EXPECT_EQ(std::u16string(ExtractEnglishTextFromsChar(s, buf, 64)), u"Car");
  EXPECT_EQ(std::u16string(ExtractEnglishTextFromsChar(nullptr, buf, 64)), u"");
  // Even without a buffer the result is an empty text and not null, so it can be used directly.
  EXPECT_EQ(std::u16string(ExtractEnglishTextFromsChar(s, nullptr, 64)), u"");
  GVInt32(block(), 43680) = 2;
  char16_t small[4];
  EXPECT_EQ(std::u16string(ExtractUsersLanguageTextFromsChar(s, small, 4)), u"Voi") << "a long part is cut, never overrun";
  CopyTosChar(SCHAR_TAG, &s, u"Plain");
  EXPECT_EQ(std::u16string(ExtractEnglishTextFromsChar(s, buf, 64)), u"Plain");
  DropsChar(&s);
}

}  // namespace
