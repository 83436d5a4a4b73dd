// The UTF-16 formatter and text helpers of the Windows layer.
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(WFormatTest, DirectivesAsPrintfWritesThem) {
  EXPECT_EQ(WFormatString(u"%ls-%s", u"ab", u"cd"), u"ab-cd");
  EXPECT_EQ(WFormatString(u"%hs", "n\xc3\xa9"), u"n\u00e9");
  EXPECT_EQ(WFormatString(u"%li %d %i", int32_t(-7), 12, -3), u"-7 12 -3");
  EXPECT_EQ(WFormatString(u"[%5d][%-5d][%05d][%+d]", 42, 42, -42, 5), u"[   42][42   ][-0042][+5]");
  EXPECT_EQ(WFormatString(u"%x %X %#x %o %u", 255u, 255u, 255u, 8u, 4000000000u), u"ff FF 0xff 10 4000000000");
  EXPECT_EQ(WFormatString(u"%lld %I64d", -5000000000LL, 5000000000LL), u"-5000000000 5000000000");
  EXPECT_EQ(WFormatString(u"%f %.2f %8.3f %-8.1f|", 1.5, 2.345, -1.5, 3.25), u"1.500000 2.35   -1.500 3.2     |");
  EXPECT_EQ(WFormatString(u"%g %g %g %.3g", 0.0001, 1e20, 100.0, 3.14159), u"0.0001 1e+20 100 3.14");
  EXPECT_EQ(WFormatString(u"%e", 12345.678), u"1.234568e+04");
  EXPECT_EQ(WFormatString(u"%06.6i", 42), u"000042");
  EXPECT_EQ(WFormatString(u"%*d|%.*f", 4, 7, 1, 2.25), u"   7|2.2");
  EXPECT_EQ(WFormatString(u"%c%c 100%%", u'o', u'k'), u"ok 100%");
  EXPECT_EQ(WFormatString(u"%.3ls|%4ls", u"abcdef", u"x"), u"abc|   x");
  EXPECT_EQ(WFormatString(u"%ls", static_cast<const char16_t *>(nullptr)), u"(null)");
  EXPECT_EQ(WFormatString(u"%q"), u"%q") << "an unknown directive stays as written";
}

TEST(WFormatTest, DecimalPointIgnoresTheProcessLocale) {
  const char *commaLocales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "C.UTF-8"};
  for (const char *name : commaLocales)
    if (std::setlocale(LC_ALL, name)) break;
  EXPECT_EQ(WFormatString(u"%.2f %g", 1.5, 0.25), u"1.50 0.25");
  std::setlocale(LC_ALL, "C");
}

TEST(WFormatTest, CutsSafelyAndReportsTheFullLength) {
  char16_t buf[5];
  EXPECT_EQ(WFormat(buf, 5, u"%ls", u"abcdefgh"), 8);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  EXPECT_EQ(WFormat(nullptr, 0, u"%d", 12345), 5);
}

TEST(WStrTest, BoundedCopiesAndCaseFolding) {
  char16_t buf[4];
  EXPECT_EQ(std::u16string(WStrCpy(buf, 4, u"abcdef")), u"abc");
  WStrCpy(buf, 4, u"a");
  EXPECT_EQ(std::u16string(WStrCat(buf, 4, u"bcdef")), u"abc");
  EXPECT_EQ(WStrICmp(u"Stra\u00dfe \u00c9T\u00c9", u"stra\u00dfe \u00e9t\u00e9"), 0);
  EXPECT_EQ(WStrICmp(u"\u0410\u0411", u"\u0430\u0431"), 0);
  EXPECT_LT(WStrICmp(u"abc", u"ABD"), 0);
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
  EXPECT_EQ(Utf8ToUtf16("a\xff" "b"), u"a\ufffdb");
  EXPECT_EQ(Utf8ToUtf16("\xc3"), u"\ufffd");
  EXPECT_EQ(Utf8ToUtf16("\xc0\xaf"), u"\ufffd\ufffd") << "overlong forms are not decoded";
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}

}  // namespace
