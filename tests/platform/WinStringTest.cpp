// The UTF-16 formatter and text helpers of the Windows layer.
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <iterator>
#include <random>
#include <string>

namespace {

// Each expectation packs several directives into one call, so a conversion that takes an argument
// of the wrong size also spoils those after it.
TEST(WFormatTest, DirectivesAsPrintfWritesThem) {
  EXPECT_EQ(WFormatString(u"%ls-%s", u"ab", u"cd"), u"ab-cd");
  EXPECT_EQ(WFormatString(u"%hs", "n\xc3\xa9"), u"n\u00e9");
  // %li takes a 32-bit argument, as long is on Windows, even where the host's own long has 64
  // bits.
  EXPECT_EQ(WFormatString(u"%li %d %i", int32_t(-7), 12, -3), u"-7 12 -3");
  // The sign counts towards the width: %05d of -42 puts two zeros between the sign and the digits
  // to fill five places.
  EXPECT_EQ(WFormatString(u"[%5d][%-5d][%05d][%+d]", 42, 42, -42, 5), u"[   42][42   ][-0042][+5]");
  EXPECT_EQ(WFormatString(u"%x %X %#x %o %u", 255u, 255u, 255u, 8u, 4000000000u), u"ff FF 0xff 10 4000000000");
  EXPECT_EQ(WFormatString(u"%lld %I64d", -5000000000LL, 5000000000LL), u"-5000000000 5000000000");
  // The double nearest 2.345 lies just above it and rounds up, while 3.25 is an exact tie and goes
  // to the even digit, 3.2.
  EXPECT_EQ(WFormatString(u"%f %.2f %8.3f %-8.1f|", 1.5, 2.345, -1.5, 3.25), u"1.500000 2.35   -1.500 3.2     |");
  EXPECT_EQ(WFormatString(u"%g %g %g %.3g", 0.0001, 1e20, 100.0, 3.14159), u"0.0001 1e+20 100 3.14");
  EXPECT_EQ(WFormatString(u"%e", 12345.678), u"1.234568e+04");
  EXPECT_EQ(WFormatString(u"%06.6i", 42), u"000042");
  // Each star takes its int before the value it shapes: 4 is the width for 7, and 1 the precision
  // for 2.25.
  EXPECT_EQ(WFormatString(u"%*d|%.*f", 4, 7, 1, 2.25), u"   7|2.2");
  EXPECT_EQ(WFormatString(u"%c%c 100%%", u'o', u'k'), u"ok 100%");
  EXPECT_EQ(WFormatString(u"%.3ls|%4ls", u"abcdef", u"x"), u"abc|   x");
  EXPECT_EQ(WFormatString(u"%ls", static_cast<const char16_t *>(nullptr)), u"(null)");
  EXPECT_EQ(WFormatString(u"%q"), u"%q") << "an unknown directive stays as written";
}

TEST(WFormatTest, DecimalPointIgnoresTheProcessLocale) {
  const char *commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  // setlocale returns null for a locale that isn't installed, so the loop stops at the first one
  // the machine has.
  for (const char *name : commaLocales)
    if (std::setlocale(LC_ALL, name)) break;
  EXPECT_EQ(WFormatString(u"%.2f %g", 1.5, 0.25), u"1.50 0.25");
  // The locale belongs to the whole process, so it is put back for later tests; EXPECT_EQ doesn't
  // return on failure, so this line still runs.
  std::setlocale(LC_ALL, "C");
}

TEST(WFormatTest, CutsSafelyAndReportsTheFullLength) {
  char16_t buf[5];
  // The size includes the terminator: five units hold four characters, yet the result counts all
  // eight.
  EXPECT_EQ(WFormat(buf, 5, u"%ls", u"abcdefgh"), 8);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(WFormat(nullptr, 0, u"%d", 12345), 5);
}

TEST(WStrTest, BoundedCopiesAndCaseFolding) {
  char16_t buf[4];
  EXPECT_EQ(std::u16string(WStrCpy(buf, 4, u"abcdef")), u"abc");
  WStrCpy(buf, 4, u"a");
  // The size is that of the whole buffer, not the room left: after "a" only two more units and the
  // terminator fit.
  EXPECT_EQ(std::u16string(WStrCat(buf, 4, u"bcdef")), u"abc");
  EXPECT_EQ(WStrICmp(u"Stra\u00dfe \u00c9T\u00c9", u"stra\u00dfe \u00e9t\u00e9"), 0);
  EXPECT_EQ(WStrICmp(u"\u0410\u0411", u"\u0430\u0431"), 0);
  EXPECT_LT(WStrICmp(u"abc", u"ABD"), 0);
  // Six units reach just past the space to the "l"; the texts first differ at the seventh, "i"
  // against "A".
  EXPECT_EQ(WStrNICmp(u"KERB line", u"kerb LANE", 6), 0);
  EXPECT_EQ(WCharToUpper(u'\u00ff'), u'\u0178');
  EXPECT_EQ(WCharToLower(u'\u0178'), u'\u00ff');
  EXPECT_TRUE(WCharIsAlpha(u'\u00e9'));
  EXPECT_FALSE(WCharIsAlpha(u'\u00d7'));
  EXPECT_FALSE(WCharIsAlpha(u'3'));
}

TEST(Utf8Test, RoundTripsAndReplacesInvalidInput) {
  std::u16string text = u"Ma\u00dfe \u20ac \U0001F697";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  // The literal is split because "b" is a hex digit and would otherwise join the \xff escape.
  EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), u"a\ufffdb");
  EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\ufffd");
  EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\ufffd\ufffd") << "overlong forms are not decoded";
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

TEST(WStrCutLengthTest, CutsAtTheLimitButNeverInsideASurrogatePair) {
  struct Case {
    std::u16string text;
    size_t limit;
    size_t cut;
  } cases[] = {
      {u"abc", 3, 3},                 // fits exactly
      {u"abc", 5, 3},                 // fits with room
      {u"abcdef", 4, 4},              // plain cut
      {u"ab\U0001F600cd", 3, 2},     // the pair would straddle the cut: it goes whole
      {u"ab\U0001F600cd", 4, 4},     // the pair ends at the cut
      {u"ab\U0001F600cd", 2, 2},     // the cut falls before the pair
      {u"ab\U0001F600", 4, 4},       // a text of the limit's length ending in a pair keeps it
      {u"\U0001F600", 1, 0},         // nothing fits
      {u"abc", 0, 0},
      {u"", 0, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WStrCutLength(c.text.data(), c.text.size(), c.limit), c.cut) << Utf16ToUtf8(c.text) << " " << c.limit;
}

TEST(WStrCutLengthTest, EveryCutOfMixedTextIsWholeCharacters) {
  // The reference: a cut prefix that holds whole characters survives a UTF-8 round trip unchanged, and
  // the cut gives up at most the one unit a pair would have lost.
  std::mt19937 random(7);
  // The pieces take one to four bytes in UTF-8; the last two are surrogate pairs in UTF-16.
  const std::u16string pieces[] = {u"a", u"\u00e9", u"\u20ac", u"\U0001F697", u"\U00010348"};
  for (int trial = 0; trial < 200; ++trial) {
    std::u16string text;
    for (int n = int(random() % 12); n > 0; --n) text += pieces[random() % std::size(pieces)];
    for (size_t limit = 0; limit <= text.size() + 1; ++limit) {
      const size_t cut = WStrCutLength(text.data(), text.size(), limit);
      ASSERT_LE(cut, limit);
      ASSERT_LE(cut, text.size());
      // The one is added to cut because subtracting it from an unsigned zero would wrap. With a
      // pair at units 2 and 3 and a limit of 3, cut is 2 and 2 + 1 still reaches 3.
      ASSERT_GE(cut + 1, std::min(limit, text.size()));
      const std::u16string prefix = text.substr(0, cut);
      // Half a pair left at the end would come back as U+FFFD and differ from the prefix.
      ASSERT_EQ(Utf8ToUtf16(Utf16ToUtf8(prefix)), prefix) << Utf16ToUtf8(text) << " " << limit;
    }
  }
}

}  // namespace
