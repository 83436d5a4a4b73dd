// Database values, rounding, number texts (also under a decimal-comma locale), the format ring and
// elapsed-time texts.
#include "general/GEN_NUMBERS.h"

#include "platform/win/WinTime.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cmath>
#include <string>

namespace {

using u16 = std::u16string;

// Negative places round to the left of the point: -1250 at -2 is -12.5 hundreds, which goes to -13
// and so to -1300.
TEST(DatabaseValues, RoundingIsHalfAwayFromZero) {
  EXPECT_EQ(RoundDouble(2.5, 0), 3);
  EXPECT_EQ(RoundDouble(-2.5, 0), -3);
  EXPECT_DOUBLE_EQ(RoundDouble(1234.5, -2), 1200);
  EXPECT_DOUBLE_EQ(RoundDouble(-1250, -2), -1300);
  EXPECT_DOUBLE_EQ(RoundDouble(1.23456, 3), 1.235);
  EXPECT_DOUBLE_EQ(RoundDouble(1.5, 400), 1.5);  // finer than a double: unchanged, not NaN
  // 10^-400 underflows to 0, so plain scaling and dividing back would end in 0 / 0; the result has
  // to be 0.
  EXPECT_EQ(RoundDouble(5, -400), 0);
  EXPECT_TRUE(std::isnan(RoundDouble(NAN, 2)));

  EXPECT_EQ(DoubleToDBLong(-0.4, 1), 0);
  EXPECT_EQ(DoubleToDBLong(-0.5, 1), -1);
  EXPECT_EQ(DoubleToDBLong(0.5, 1), 1);
  EXPECT_EQ(DoubleToDBLong(0, 7), 0);
  // The value is multiplied by the scale before rounding: 1.2345 * 1000 = 1234.5, and the half
  // goes up to 1235.
  EXPECT_EQ(DoubleToDBLong(1.2345, 1000), 1235);
}

// DBValue drops the fraction where DoubleToDBLong rounds it. Products beyond 32 bits stop at the
// nearest limit instead of wrapping, and NaN becomes 0.
TEST(DatabaseValues, CutTowardZeroAndHeldWithin32Bits) {
  EXPECT_EQ(DBValue(1.9, 1), 1);
  EXPECT_EQ(DBValue(-1.9, 1), -1);
  EXPECT_EQ(DBValue(5, 0), 0);
  EXPECT_EQ(DBValue(1e12, 1), INT32_MAX);
  EXPECT_EQ(DBValue(-1e12, 1), INT32_MIN);
  EXPECT_EQ(DoubleToDBLong(NAN, 1), 0);
  EXPECT_DOUBLE_EQ(StdValue(3, 0.5), 1.5);
}

TEST(DatabaseValues, ScaleDecimals) {
  // The decimals come from log10(scale / 1000): 1000000 / 1000 gives 3, so 1.234567 is rounded to
  // 1.235. Angles divide by 100 instead.
  EXPECT_DOUBLE_EQ(DBLongToDouble(1234567, 1000000), 1.235);
  EXPECT_DOUBLE_EQ(DBLongToDouble(1234567, 1000), 1235);  // log10(1) = 0: whole units
  EXPECT_DOUBLE_EQ(DBLongToDouble(1234567, 100000), 12.35);
  EXPECT_DOUBLE_EQ(DBLongToDouble(1234567, 500000), 2.469);  // log10(500) has a fraction: 2 + 1 decimals
  EXPECT_DOUBLE_EQ(DBAngToDouble(123456, 1000), 123.5);      // base 100: one decimal
  EXPECT_DOUBLE_EQ(DBAngToDouble(123456, 10000), 12.35);

  int32_t digits = -1, decimals = -1;
  // 12345678 / 1000000 is 12.345678: two digits before the point, and three decimals from the
  // scale.
  DBLongPrecision(12345678, 1000000, &digits, &decimals);
  EXPECT_EQ(digits, 2);
  EXPECT_EQ(decimals, 3);
  // Either output can be left out: here the decimals pointer is null and the digits are still
  // written.
  DBLongPrecision(0, 1000000, &digits, nullptr);
  EXPECT_EQ(digits, 0);
  DBLongPrecision(5, 0, &digits, &decimals);  // no scale: no finite logarithm
  EXPECT_EQ(digits, 0);
  EXPECT_EQ(decimals, 0);
}

TEST(DatabaseValues, Angles) {
  EXPECT_EQ(DBAngle(M_PI), 180000);
  EXPECT_EQ(DBAngle(-M_PI / 2), -90000);
  // Stored angles are thousandths of a degree. 12.3456 degrees is 12345.6 of them and is cut, not
  // rounded, to 12345.
  EXPECT_EQ(DBAngleDeg(12.3456), 12345);
  EXPECT_DOUBLE_EQ(StdAngle(90000), M_PI / 2);
  EXPECT_DOUBLE_EQ(StdAngleDeg(12345), 12.345);
}

TEST(DatabaseValues, StringToDBLongReadsTheLeadingNumber) {
  EXPECT_EQ(StringToDBLong(u"  1.2345", 1000), 1235);
  // Reading stops at the first character that cannot continue the number, here the m, and -2.5
  // then rounds away from zero to -3.
  EXPECT_EQ(StringToDBLong(u"-2.5m", 1), -3);
  EXPECT_EQ(StringToDBLong(u"+7", 1), 7);
  EXPECT_EQ(StringToDBLong(u"1e3", 1), 1000);
  EXPECT_EQ(StringToDBLong(u"abc", 1), 0);
  EXPECT_EQ(StringToDBLong(nullptr, 1), 0);
  EXPECT_EQ(StringToDBLong(u"--5", 1), 0);
  // Only the first 111 characters are read.
  u16 longText = u"1" + u16(110, u'0') + u"5";
  // The 5 is the 112th character. Without it the number is 1e110 and the scale brings it to 1; had
  // it been read, the result would be 10.
  EXPECT_EQ(StringToDBLong(longText.c_str(), 1e-110), 1);
}

// The arguments after the value are the minimum width, the decimals (-1 gives six) and a flag that
// strips trailing zeros. Width pads on the left, so "-1.50" gains one space to reach 6.
TEST(NumberTexts, FormatDoubleWidthDecimalsAndZeros) {
  char16_t buf[64];
  EXPECT_EQ(u16(FormatDouble(2.0, 0, 3, 1, buf, 64)), u"2");
  EXPECT_EQ(u16(FormatDouble(2.0, 0, 3, 0, buf, 64)), u"2.000");
  EXPECT_EQ(u16(FormatDouble(-1.5, 6, 2, 0, buf, 64)), u" -1.50");
  EXPECT_EQ(u16(FormatDouble(2.5, 0, 3, 1, buf, 64)), u"2.5");
  EXPECT_EQ(u16(FormatDouble(1.0 / 3, 0, -1, 0, buf, 64)), u"0.333333");
  EXPECT_EQ(u16(FormatDouble(7.25, 8, -1, 0, buf, 64)), u"7.250000");
  EXPECT_EQ(u16(FormatDouble(1200, 0, 0, 1, buf, 64)), u"1200");
  EXPECT_EQ(buf, FormatDouble(1, 0, 0, 0, buf, 64));
  // A buffer of size 0 has no room even for the terminator, so null comes back.
  EXPECT_EQ(FormatDouble(1, 0, 0, 0, buf, 0), nullptr);
}

TEST(NumberTexts, LongTextsAreNotCutBelowTheRingBuffer) {
  // The longest "%f" text of a double (309 digits and 6 decimals) fits whole.
  u16 big = FormatDouble(-1.7976931348623157e308, 0, -1, 0, nullptr, 0);
  // Sign, 309 digits, point and 6 decimals make 317 characters. With a null buffer the text is
  // written to a ring string.
  EXPECT_EQ(big.size(), 1u + 309 + 1 + 6);
  EXPECT_EQ(big.substr(0, 6), u"-17976");
  // Only an absurd width or precision reaches the 1,023 characters of a ring buffer.
  EXPECT_EQ(u16(FormatDouble(1, 5000, 2, 0, nullptr, 0)).size(), kFormatStringChars - 1);
  // The cut leaves one place of the ring string for the terminator, hence kFormatStringChars - 1.
  EXPECT_EQ(u16(FormatDouble(1, 0, 100000, 0, nullptr, 0)).size(), kFormatStringChars - 1);
}

TEST(NumberTexts, IndependentOfADecimalCommaLocale) {
  const char *old = std::setlocale(LC_ALL, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that old points to.
  std::string saved = old ? old : "C";
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale missing";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5");  // the locale really writes a decimal comma
  char16_t buf[64];
  EXPECT_EQ(u16(FormatDouble(2.0, 0, 3, 0, buf, 64)), u"2.000");
  EXPECT_EQ(u16(FormatDouble(-1.5, 6, 2, 0, buf, 64)), u" -1.50");
  EXPECT_EQ(u16(FormatDouble(2.5, 0, 3, 1, buf, 64)), u"2.5");
  EXPECT_EQ(u16(DBLongToString(12345678, 1000000, buf, 64)), u"12.346");
  // A parser that followed the locale would stop at the point, read 1 and return 10.
  EXPECT_EQ(StringToDBLong(u"1.5", 10), 15);
  // The locale belongs to the whole process, so later tests would inherit it. The checks above are
  // EXPECTs, which do not return early, so a failure still reaches this line.
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(NumberTexts, RemoveZerosOnlyAfterAPoint) {
  struct Case { const char16_t *in, *out; } cases[] = {
      {u"1200", u"1200"}, {u"1200.000", u"1200"}, {u"2.500", u"2.5"}, {u"0.0", u"0"}, {u"", u""}};
  for (auto &c : cases) {
    char16_t buf[16];
    // RemoveZeros edits its argument in place, so each literal is first copied to a writable
    // buffer; the + 1 includes the terminator.
    std::char_traits<char16_t>::copy(buf, c.in, std::char_traits<char16_t>::length(c.in) + 1);
    EXPECT_EQ(u16(RemoveZeros(buf)), c.out);
  }
}

TEST(NumberTexts, DBLongToString) {
  char16_t buf[32];
  EXPECT_EQ(u16(DBLongToString(12345678, 1000000, buf, 32)), u"12.346");
  EXPECT_EQ(u16(DBLongToString(0, 1000000, buf, 32)), u"0.000");
  EXPECT_EQ(u16(DBLongToString(-500, 1000000, buf, 32)), u"-0.001");  // -0.0005 rounds away from zero
  // Here log10(1 / 1000) is -3, so the value is rounded to whole thousands: 1234567 becomes
  // 1235000.
  EXPECT_EQ(u16(DBLongToString(1234567, 1, buf, 32)), u"1235000");   // below the base: no decimals
  EXPECT_EQ(DBLongToString(1, 1, nullptr, 32), nullptr);
}

TEST(NumberTexts, CoordinatesLongsAndNames) {
  char16_t buf[64];
  EXPECT_EQ(u16(FormatXY(1, -2.5, 0, 2, 1, buf, 64)), u"1,-2.5");
  EXPECT_EQ(u16(FormatXYZ(1, 2, 3, 0, 1, 0, nullptr, 0)), u"1.0,2.0,3.0");
  sPoint p{1.25, 2.5, 3.75};
  EXPECT_EQ(u16(FormatSPointXY(&p, 0, 3, 1, buf, 64)), u"1.25,2.5");
  EXPECT_EQ(u16(FormatSPointXYZ(&p, 0, 2, 0, nullptr, 0)), u"1.25,2.50,3.75");
  EXPECT_EQ(u16(FormatSPointXY(nullptr, 0, 2, 0, buf, 64)), u"");
  // buf still held an earlier text, so this shows that a null point empties the caller's buffer as
  // well.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(u16(FormatSPointXYZ(nullptr, 0, 2, 0, nullptr, 0)), u"");
  // "100,200" needs eight places with its terminator; six leave room for five characters.
  char16_t small[6];
  EXPECT_EQ(u16(FormatXY(100, 200, 0, 0, 0, small, 6)), u"100,2");  // cut to the caller's buffer

  // The lowest 32-bit value is written as a subtraction because 2147483648 itself does not fit in
  // an int.
  EXPECT_EQ(u16(FormatLong(-2147483647 - 1, nullptr, 0)), u"-2147483648");
  EXPECT_EQ(u16(FormatDoubleUnits(2.5, u" m", 0, 2, 0, buf, 64)), u"2.50 m");
  EXPECT_EQ(u16(FormatSourceCodeFileNameChar("GEN_TEXT.cpp", nullptr, 0)), u"GEN_TEXT.cpp");
  EXPECT_EQ(u16(FormatSourceCodeFunctionNameChar(nullptr, buf, 64)), u"");
}

// The ring has 16 strings, so a text returned from it is lost at the sixteenth hand-out after its
// own. The test works from any position in the ring, which matters because earlier tests have
// already moved it.
TEST(FormatRing, SeventeenthHandOutIsTheFirstAndEachIsEmptied) {
  char16_t *first = NextFreeFormatString();
  // Without this mark the final check could pass on a string that was simply empty all along.
  first[0] = u'x';
  char16_t *seen[16] = {first};
  for (int i = 1; i < 16; ++i) {
    seen[i] = NextFreeFormatString();
    for (int j = 0; j < i; ++j) EXPECT_NE(seen[i], seen[j]);
  }
  EXPECT_EQ(NextFreeFormatString(), first);
  EXPECT_EQ(first[0], 0);
}

TEST(ElapsedTime, CounterIsMonotonicAndScaledToTenThousandths) {
  LARGE_INTEGER a, b, f;
  ASSERT_TRUE(QueryPerformanceCounter(&a));
  ASSERT_TRUE(QueryPerformanceFrequency(&f));
  ASSERT_TRUE(QueryPerformanceCounter(&b));
  EXPECT_GE(b.QuadPart, a.QuadPart);
  EXPECT_GT(f.QuadPart, 0);
  EXPECT_FALSE(QueryPerformanceCounter(nullptr));

  // Two seconds and a half ago: 25,000 ten-thousandths (give or take the time the call takes).
  int64_t start = a.QuadPart - f.QuadPart * 5 / 2;
  // The argument is an earlier counter reading, not a duration. The upper bound allows a full
  // second for a slow run.
  int64_t t = ThousandthSec(start);
  EXPECT_GE(t, 25000);
  EXPECT_LT(t, 25000 + 10000);
  // A very long interval does not overflow.
  EXPECT_GT(ThousandthSec(a.QuadPart - f.QuadPart * 86400LL * 365 * 100), 0);

  // The text shows seconds with four decimals. Time has moved on since the start was computed, so
  // only "2." is compared.
  u16 text = FormatedThousandthSecText(start);
  ASSERT_EQ(text.size(), 6u);  // "2.5xxx"
  EXPECT_EQ(text.substr(0, 2), u"2.");
}

}  // namespace
