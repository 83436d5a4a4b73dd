// Text utilities: in-place editing, search, the INI escape form, UTF-8 conversions and Scramble.
#include "general/GEN_TEXT.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using u16 = std::u16string;

// A writable copy of a text with room to spare, for the in-place routines.
struct Buf {
  // The zero-filled vector holds size + extra + 1 units, so the copied text is terminated without
  // further work: seven characters with the default extra give 24 units.
  explicit Buf(const u16 &s, size_t extra = 16) : data(s.size() + extra + 1, u'\0') {
    std::copy(s.begin(), s.end(), data.begin());
  }
  char16_t *p() { return data.data(); }
  // Reads up to the first zero only, so whatever a shortening routine leaves behind its new
  // terminator does not take part in a comparison.
  u16 str() const { return u16(data.data()); }
  std::vector<char16_t> data;
};

// ---- editing ----

TEST(TextEditing, TrimmingFamily) {
  Buf a(u"  a b  ");
  Trim(a.p());
  EXPECT_EQ(a.str(), u"a b");
  Buf tab(u"\ta\t");
  Trim(tab.p());  // blanks only: a tab stays
  EXPECT_EQ(tab.str(), u"\ta\t");
  Trim(nullptr);

  Buf b(u"abcdef");
  TrimLeft(b.p(), 2);
  EXPECT_EQ(b.str(), u"cdef");
  TrimLeft(b.p(), 0);
  EXPECT_EQ(b.str(), u"cdef");
  // The count 99 is far beyond the four characters left; the text then becomes empty.
  TrimLeft(b.p(), 99);
  EXPECT_EQ(b.str(), u"");

  Buf c(u" \t\r\n x ");
  // The result tells whether anything was removed. The first call takes the blank, tab, carriage
  // return and line feed in front of x, the second finds x at the front and returns false.
  EXPECT_TRUE(StripLeadingSpaces(c.p()));
  EXPECT_EQ(c.str(), u"x ");
  EXPECT_FALSE(StripLeadingSpaces(c.p()));
  Buf blanks(u"    ");
  EXPECT_TRUE(StripLeadingSpaces(blanks.p()));
  EXPECT_EQ(blanks.str(), u"");
  EXPECT_FALSE(StripLeadingSpaces(blanks.p()));
  EXPECT_FALSE(StripLeadingSpaces(nullptr));
}

TEST(TextEditing, DirTrimCutsBlanksLineEndAndSeparators) {
  // The tail mixes two backslashes, a slash, a blank and a line feed, so cutting goes on until
  // none of these kinds stands at the end. The backslash after C: is inside the text and stays.
  Buf a(u"  C:\\Data\\\\/ \n");
  EXPECT_EQ(DirTrim(a.p()), a.p());
  EXPECT_EQ(a.str(), u"C:\\Data");
  EXPECT_EQ(DirTrim(nullptr), nullptr);
}

TEST(TextEditing, LineEnds) {
  Buf a(u"x\r\n");
  RemoveTrailingCRLFs(a.p());
  // Of the pair only the line feed goes; the carriage return in front of it stays.
  EXPECT_EQ(a.str(), u"x\r");

  // At most one of each kind is taken, in either order: \r\n and \n\r vanish whole, while \n\n
  // keeps one line feed.
  struct Case { const char16_t *in, *out; } cases[] = {
      {u"x\r\n", u"x"}, {u"x\n\r", u"x"}, {u"x\n\n", u"x\n"}, {u"x\r", u"x"}, {u"x", u"x"}, {u"", u""}};
  for (auto &c : cases) {
    Buf b(c.in);
    size_t len = u16(c.in).size();
    // The returned pointer is the place of the old terminator, not the new end: for x\r\n it is
    // three units on although one character is left.
    EXPECT_EQ(RemoveSingleTrailingCRLFs(b.p()), b.p() + len);
    EXPECT_EQ(b.str(), c.out);
  }
}

TEST(TextEditing, StripCharsFromEndTakesTheFirstMatchingEntryWithoutCase) {
  // The list is tried from left to right after the text has been trimmed. Without that first trim
  // the blank and line feed behind .DWG would keep the entry from matching at the end.
  struct Case { const char16_t *text, *list, *out; } cases[] = {
      {u" Plan.DWG \n", u".dxf,.dwg", u"Plan"},
      {u"Plan.dwg", u".dwg,g", u"Plan"},           // the first match only
      {u"Plan.dwg", u",.dwg", u"Plan.dwg"},        // an empty entry ends the list
      {u"ab", u"xab,ab", u""},                     // a longer entry never matches
      {u"road x", u"X", u"road"},                  // trimmed again after the cut
  };
  for (auto &c : cases) {
    Buf b(c.text);
    StripCharsFromEnd(b.p(), c.list);
    EXPECT_EQ(b.str(), c.out);
  }
}

TEST(TextEditing, InitCapFollowsLetters) {
  Buf a(u"MAIN st-JOHN's");
  // Any non-letter starts a new word, so the hyphen gives John a capital and the apostrophe gives
  // one to the s.
  EXPECT_EQ(u16(InitCap(a.p())), u"Main St-John'S");
  Buf b(u"\u00e9COLE \u0434\u041e\u041c");  // letters beyond ASCII fold too
  EXPECT_EQ(u16(InitCap(b.p())), u"\u00c9cole \u0414\u043e\u043c");
}

TEST(TextEditing, RemovingCharactersAndSubstrings) {
  Buf a(u"a-b-c\u20ac-d");
  RemoveCharacters(a.p(), u"-");
  EXPECT_EQ(a.str(), u"abc\u20acd");
  Buf b(u"R&D && co");
  RemoveAmpersands(b.p());
  // Only the ampersands go, so the two blanks that stood around the pair now stand side by side.
  EXPECT_EQ(b.str(), u"RD  co");

  Buf c(u"aabb");
  // Taking out the inner ab of aabb joins a new ab, which has to go too; a single pass from left
  // to right would leave it behind.
  RemoveSubStr(c.p(), u"ab");
  EXPECT_EQ(c.str(), u"");
  Buf d(u"xabyab");
  RemoveSubStr(d.p(), u"ab");
  EXPECT_EQ(d.str(), u"xy");
}

TEST(TextEditing, ReplaceCharReplacesEveryOccurrence) {
  Buf a(u"a.b.c");
  ReplaceChar(a.p(), u".", u"/");
  EXPECT_EQ(a.str(), u"a/b/c");
  Buf b(u"abab");
  // Each match changes just its first character, to the first of the new text: abab becomes xbab,
  // then xbxb. The length stays the same, so no spare room is needed.
  ReplaceChar(b.p(), u"ab", u"x");
  EXPECT_EQ(b.str(), u"xbxb");
  Buf same(u"aaa");
  ReplaceChar(same.p(), u"a", u"a");  // would never end: left alone
  EXPECT_EQ(same.str(), u"aaa");
}

TEST(TextEditing, ReplaceSubStringFirstOccurrenceOnlyAndAlwaysTerminated) {
  // Eleven characters, 20 spare and the terminator make 32 units, the width passed below. The
  // buffer must be at least that wide, since the rest of the width gets zeroed.
  Buf a(u"one two one", 20);
  EXPECT_EQ(ReplaceSubString(a.p(), 32, u"one", u"three"), 1);
  EXPECT_EQ(a.str(), u"three two one");

  Buf b(u"abc");
  // A null replacement deletes the match.
  EXPECT_EQ(ReplaceSubString(b.p(), 8, u"b", nullptr), 1);
  EXPECT_EQ(b.str(), u"ac");
  // A search text that does not occur is no error: the result is still 1 and the text stays. The
  // -1 is for a null text and for a null or empty search text.
  EXPECT_EQ(ReplaceSubString(b.p(), 8, u"zz", u"y"), 1);
  EXPECT_EQ(b.str(), u"ac");

  // Width 6: the result is cut to 5 characters, terminated, and the rest of the width zeroed.
  std::vector<char16_t> c = {u'a', u'X', u'b', 0, u'#', u'#', u'#'};
  // Uncut the text would be a12345b, seven characters. Here a1234 fills c[0] to c[4] and the
  // terminator takes c[5], the last unit of the width.
  EXPECT_EQ(ReplaceSubString(c.data(), 6, u"X", u"12345"), 1);
  EXPECT_EQ(u16(c.data()), u"a1234");
  EXPECT_EQ(c[5], 0);
  EXPECT_EQ(c[6], u'#');  // nothing beyond the width

  EXPECT_EQ(ReplaceSubString(nullptr, 8, u"a", u"b"), -1);
  EXPECT_EQ(ReplaceSubString(b.p(), 8, u"", u"b"), -1);
  EXPECT_EQ(ReplaceSubString(b.p(), 8, nullptr, u"b"), -1);
}

TEST(TextEditing, InsertTextBeforeKeepsTheWholeOldText) {
  u16 old(300, u'o');
  Buf a(old, 20);
  InsertTextBefore(a.p(), a.data.size(), u"P", u": ");
  EXPECT_EQ(a.str(), u"P: " + old);
  Buf empty(u"");
  InsertTextBefore(empty.p(), empty.data.size(), u"P", u": ");
  // With no old text to set apart, the separator is left out as well.
  EXPECT_EQ(empty.str(), u"P");
  char16_t small[6] = u"abc";
  // Six units hold five characters and the terminator, so xy-abc loses its c.
  InsertTextBefore(small, 6, u"xy", u"-");
  EXPECT_EQ(u16(small), u"xy-ab");
}

TEST(TextEditing, CatAndJoinAreBounded) {
  char16_t d[8];
  EXPECT_EQ(u16(CatStrings(u"abc", u"def", d, 8)), u"abcdef");
  EXPECT_EQ(u16(CatStrings(u"abcd", u"efgh", d, 8)), u"abcdefg");
  char16_t self[16] = u"ab";
  // The destination is also the first source, so its old text has to survive until it has been
  // joined.
  EXPECT_EQ(u16(CatStrings(self, u"cd", self, 16)), u"abcd");

  char16_t j[10] = u"zz";
  // A null argument is skipped and does not end the list, so b, c and d still arrive. The third
  // argument 0 starts afresh over zz; the 1 in the next call appends to abcd, up to nine
  // characters.
  EXPECT_EQ(u16(JoinStrings(j, 10, 0, u"a", nullptr, u"b", u"c", nullptr, u"d")), u"abcd");
  EXPECT_EQ(u16(JoinStrings(j, 10, 1, u"efghijk")), u"abcdefghi");
  EXPECT_EQ(JoinStrings(nullptr, 10, 0, u"a"), nullptr);
}

// ---- tests and search ----

TEST(TextSearch, CommentsWideCharactersAndCaseInsensitiveSearch) {
  EXPECT_EQ(IsCommentLine(u"// x"), 1);
  EXPECT_EQ(IsCommentLine(u" // x"), 0);
  EXPECT_EQ(IsCommentLine(u"/"), 0);
  EXPECT_EQ(IsCommentLine(nullptr), 0);

  // U+00FF is the last character that counts as narrow and U+0100 the first wide one.
  EXPECT_EQ(TCharContainsUnicodeChars(u"\u00ff"), 0);
  EXPECT_EQ(TCharContainsUnicodeChars(u"a\u0100"), 1);
  EXPECT_EQ(TCharContainsUnicodeChars(nullptr), 0);

  const char16_t *text = u"Kerb Line";
  // The result points into the searched text itself, five characters on, not into a folded copy.
  EXPECT_EQ(strstr_ci(text, u"LINE"), text + 5);
  EXPECT_EQ(strstr_ci(text, u"kErB"), text);
  EXPECT_EQ(strstr_ci(text, u""), text);
  EXPECT_EQ(strstr_ci(text, u"Lines"), nullptr);
  EXPECT_EQ(strstr_ci(text, nullptr), nullptr);
  // An empty text finds nothing, not even the empty search text that a filled one matches at its
  // start.
  EXPECT_EQ(strstr_ci(u"", u""), nullptr);
  const char16_t *cyr = u"\u0434\u043e\u043c";
  EXPECT_EQ(strstr_ci(cyr, u"\u041e\u041c"), cyr + 1);
}

// ---- INI escape form ----

TEST(IniEscape, TableOfEscapesAndTheirReversal) {
  // The ampersand is doubled, characters up to U+00FF stay, and higher ones become an ampersand
  // and four places of hex, filled with blanks on the left: U+0100 gives "& 100".
  struct Case { const char16_t *plain, *escaped; } cases[] = {
      {u"a&b", u"a&&b"},
      {u"\u00dc", u"\u00dc"},
      {u"\u20ac", u"&20ac"},
      {u"\u0100", u"& 100"},
      {u"x\uffffy&", u"x&ffffy&&"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(u16(TcharToAsciiHex(c.plain)), c.escaped);
    EXPECT_EQ(u16(AsciiHexToTchar(c.escaped)), c.plain);
  }
  const char16_t *plain = u"no escape needed \u00e9";
  // Pointers are compared here: with nothing to escape the caller's own text comes back, so the
  // result lives no longer than that text.
  EXPECT_EQ(TcharToAsciiHex(plain), plain);  // stands as it is, not copied
  EXPECT_EQ(AsciiHexToTchar(plain), plain);
  EXPECT_EQ(TcharToAsciiHex(nullptr), nullptr);
  EXPECT_EQ(AsciiHexToTchar(nullptr), nullptr);
}

TEST(IniEscape, DecodingOddAmpersands) {
  // After the ampersand come blanks, then hex digits, in at most four places. In "R&D Dept" the
  // next four are D, blank, D and e, all of the right kinds, but a blank behind a digit makes it
  // no escape.
  struct Case { const char16_t *in, *out; } cases[] = {
      {u"x&", u"x"},
      {u"&4", u"\u0004"},
      {u"& 4", u"\u0004"},
      {u"R&D Dept", u"R&D Dept"},      // not blanks and hex digits: kept as written
      {u"Tom & Jerry", u"Tom & Jerry"},
      {u"a&20acb", u"a\u20acb"},        // four characters at most
      {u"&    x", u"&    x"},          // blanks only are no number
  };
  // The message shows three units of the input; the shortest inputs are two characters and a
  // terminator, so the range stays inside the literal.
  for (auto &c : cases) EXPECT_EQ(u16(AsciiHexToTchar(c.in)), c.out) << std::string(c.in, c.in + 3);
}

TEST(IniEscape, LongTextIsCutBeforeAnEscapeNeverInsideOne) {
  // 20,477 plain characters then a wide one: its five-character escape does not fit in the 20,479.
  u16 text(20477, u'a');
  text += u'\u20ac';
  text += u"tail";
  u16 escaped = TcharToAsciiHex(text.c_str());
  // The tail is missing too: nothing is written after the first escape that does not fit, although
  // two characters of room remain.
  EXPECT_EQ(escaped, u16(20477, u'a'));
  u16 decoded = AsciiHexToTchar(escaped.c_str());
  EXPECT_EQ(decoded, escaped);
}

// ---- conversions ----

TEST(Utf8Conversions, RoundTripThroughSharedAndCallerBuffers) {
  const u16 text = u"Stra\u00dfe \u20ac \U0001F697";
  // A null buffer selects the shared one, so narrow has to be read before another such call writes
  // there.
  const char *narrow = TCHARtochar(nullptr, 0, text.c_str());
  // The literal is split before the e because a hex escape takes every hex digit that follows it.
  // The text covers UTF-8 sequences of one, two, three and four bytes.
  EXPECT_STREQ(narrow, "Stra\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x9a\x97");
  char16_t wide[64];
  EXPECT_EQ(u16(chartoTCHAR(wide, 64, narrow)), text);
  EXPECT_EQ(u16(chartoTCHAR(nullptr, 0, "\xc3\xa9")), u"\u00e9");
  EXPECT_EQ(u16(chartoTCHAR(wide, 64, "a\xff" "b\xc3")), u"a\ufffdb\ufffd");  // invalid bytes become U+FFFD
}

TEST(Utf8Conversions, CutOnACharacterBoundary) {
  char narrow[5];
  TCHARtochar(narrow, 5, u"ab\u20ac");  // the euro's three bytes do not fit after "ab"
  EXPECT_STREQ(narrow, "ab");
  char16_t wide[3];
  // Three units leave one place between the a and the terminator, and the pair needs two.
  chartoTCHAR(wide, 3, "a\xf0\x9f\x9a\x97");  // a surrogate pair does not fit after "a"
  EXPECT_EQ(u16(wide), u"a");
}

TEST(Utf8Conversions, OneBytePerCharacterForm) {
  // Each UTF-8 byte gets a 16-bit character of its own: U+00E9 is C3 A9 and so becomes U+00C3
  // U+00A9.
  EXPECT_EQ(u16(TCHARtoUTF8(nullptr, 0, u"\u00e9")), u"\u00c3\u00a9");
  EXPECT_EQ(u16(TCHARtoUTF8(nullptr, 0, nullptr)), u"");
  char16_t out[16];
  EXPECT_EQ(u16(TCHARtoUTF8(out, 16, u"\u20ac")), u"\u00e2\u0082\u00ac");
  EXPECT_EQ(u16(UTF8toTCHAR(out, 16, u"\u00e2\u0082\u00ac")), u"\u20ac");

  char16_t untouched[4] = u"abc";
  // U+0100 cannot be a byte, so the text is not in this form. The empty result is then not the
  // caller's buffer, which keeps its old text; callers must use the returned pointer.
  EXPECT_EQ(u16(UTF8toTCHAR(untouched, 4, u"\u00c3\u0100")), u"");
  EXPECT_EQ(u16(untouched), u"abc");
  EXPECT_EQ(u16(UTF8toTCHAR(nullptr, 0, nullptr)), u"");
}

TEST(Utf8Conversions, SharedBuffersSurviveConcurrentUse) {
  // Callers on other threads use the caller-buffer forms; the locks keep the shared ones consistent.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < 200; ++i) {
        char16_t out[32];
        TCHARtoUTF8(out, 32, u"\u00e9\u20ac");
        UTF8toTCHAR(out, 32, u"\u00c3\u00a9");
        TCHARtochar(nullptr, 0, u"x");
        chartoTCHAR(nullptr, 0, "y");
      }
    });
  for (auto &th : threads) th.join();
  // No text is compared, since another thread may have written to a shared buffer in between.
  SUCCEED();
}

TEST(ScrambleText, ThereAndBackGivesTheSource) {
  // Holds the first and last characters of the table, ! and ~, and three from outside it: the
  // blank, U+00E9 and U+20AC.
  const u16 source = u"Licence: ABC-123 ~ !\u00e9\u20ac";
  char16_t there[64], back[64];
  Scramble(true, source.c_str(), there, 64);
  EXPECT_NE(u16(there), source);
  EXPECT_EQ(there[8], u' ');  // outside the table: unchanged
  // The 94 characters from 0x21 on turn by 47: L is 0x4C, place 43, which moves to place 90, the
  // character 0x7B. As 47 is half of 94, the same step again leads back.
  EXPECT_EQ(there[0], char16_t(0x21 + (u'L' - 0x21 + 47) % 94));
  Scramble(false, there, back, 64);
  EXPECT_EQ(u16(back), source);
}

}  // namespace
