// Version texts, build dates, version comparison and the debug trace counters.
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct VersionTextCase {
  int32_t build, beta, debug, stamp;
  const char16_t *expected;
};

TEST(BuildVersionNumber, FlagsAndStampShapeTheText) {
  // Minor and build numbers take at least two digits, so 2 gives 02 and 0 gives 00; the stamp
  // takes at least six, and a stamp of 0 drops the brackets. Build 0 adds Dev unless the debug
  // flag is set.
  const VersionTextCase cases[] = {
      {800, 0, 0, 20171204, u"18.02.800(20171204)"},
      {0, 0, 0, 20171204, u"18.02.00(20171204) Dev"},
      {800, 1, 0, 20171204, u"18.02.800Beta(20171204)"},
      {800, 0, 1, 20171204, u"18.02.800(20171204) Debug"},
      {0, 0, 1, 20171204, u"18.02.00(20171204) Debug"},  // Debug wins over Dev
      {800, 0, 0, 42, u"18.02.800(000042)"},
      {800, 0, 0, 0, u"18.02.800"},
  };
  for (const auto &c : cases) {
    char16_t text[250];
    BuildVersionNumber(18, 2, c.build, c.beta, c.debug, c.stamp, text, 250);
    EXPECT_EQ(std::u16string(text), c.expected) << c.build << " " << c.beta << " " << c.debug << " " << c.stamp;
  }
}

TEST(BuildVersionNumber, CutToTheGivenSize) {
  char16_t text[6];
  // Six units hold five characters and the terminator, so the cut falls just before the second
  // dot.
  BuildVersionNumber(18, 2, 800, 0, 0, 20171204, text, 6);
  EXPECT_EQ(std::u16string(text), u"18.02");
}

TEST(GetBuildDate, CompilerDateTexts) {
  // The date is year * 10000 + month * 100 + day; the day may be padded with a second blank.
  EXPECT_EQ(GetBuildDate(u"Dec  4 2017"), 20171204);
  EXPECT_EQ(GetBuildDate(u"Jan 31 2020"), 20200131);
  // An unknown month counts as 0 while day and year are still read: 20200000 + 31.
  EXPECT_EQ(GetBuildDate(u"Foo 31 2020"), 20200031);
  EXPECT_EQ(GetBuildDate(u"dec  4 2017"), 20170004);  // the month names are case-sensitive
  EXPECT_EQ(GetBuildDate(nullptr), 0);
  // With day and year missing only the month is left, 12 * 100.
  EXPECT_EQ(GetBuildDate(u"Dec"), 1200);
}

TEST(GetBuildDate, HugeNumbersDoNotOverflow) {
  // Held within 32 bits per field; the result is only required not to crash under the sanitizer.
  GetBuildDate(u"Dec 99999999999999999999 99999999999999999999999");
  SUCCEED();
}

// The flag is 1 when the suffix decided the order and 0 when the numbers did or the texts are
// equal. Parts compare as numbers, so 7.10 is above 7.9, and letter case does not count.
struct CompareCase {
  const char16_t *a, *b;
  int32_t expected, flag;
};

TEST(CompareVersions, NumbersThenSuffixes) {
  const CompareCase cases[] = {
      {u"7.1", u"7.10", -1, 0},  {u"7.10", u"7.9", 1, 0},   {u"7.2b", u"7.2a", 1, 1},
      {u"7.2a", u"7.2b", -1, 1}, {u"7.2", u"7.2a", -1, 1},  {u"7.2a", u"7.2", 1, 1},
      {u"7.2", u"7.2", 0, 0},    {u"8.0", u"7.9z", 1, 0},   {u"7.2.B", u"7.2.a", 1, 1},
      {u"7.2.x", u"7.2.X", 0, 0}, {u"7", u"7.0", 0, 0},     {u"6", u"7", -1, 0},
      {u"7.2.1.9", u"7.2.1", 0, 0},  // the third part ends at the next "."
  };
  for (const auto &c : cases) {
    // A start value that no case expects shows up a flag that was never written.
    int32_t flag = -5;
    EXPECT_EQ(CompareVersions(c.a, c.b, &flag), c.expected) << std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a));
    EXPECT_EQ(flag, c.flag);
  }
}

TEST(CompareVersions, NullTextsAndNullFlag) {
  EXPECT_EQ(CompareVersions(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(CompareVersions(u"1.0", nullptr, nullptr), 1);
}

TEST(GetSVNDeatils, EmptiesTheTextAndReturnsOne) {
  char16_t text[] = u"r1234";
  EXPECT_EQ(GetSVNDeatils(text), 1);
  EXPECT_EQ(text[0], 0);
  EXPECT_EQ(GetSVNDeatils(nullptr), 1);
}

class DebugTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    block_ = std::make_unique<GlobalVariables>();
    // Clears the block so that both counters start at zero; the cast to void tells the compiler
    // that writing raw bytes over the class is intended.
    std::memset(static_cast<void *>(block_.get()), 0, sizeof(GlobalVariables));
    gGlobals = block_.get();
  }
  // The global does not own the block. It is reset before block_ frees the memory, and the test
  // without a block relies on finding it null.
  void TearDown() override { gGlobals = nullptr; }
  // Reads by byte offset and not by member name, so a counter that moves inside the block makes
  // the tests fail.
  int32_t At(size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char *>(block_.get()) + offset, 4);
    return v;
  }
  std::unique_ptr<GlobalVariables> block_;
};

TEST_F(DebugTraceTest, IndentCountsAtItsOffsetAndNeverGoesNegative) {
  // 0 steps the indent back and 1 steps it in; stepping back from zero stays at zero.
  debugPrintfIndent(0);
  EXPECT_EQ(At(69968), 0);
  debugPrintfIndent(1);
  debugPrintfIndent(1);
  EXPECT_EQ(At(69968), 2);
  debugPrintfIndent(0);
  EXPECT_EQ(At(69968), 1);
}

TEST_F(DebugTraceTest, SuppressionCountsAtItsOffsetAndStopsAtZero) {
  // On takes off one level of suppression and Off adds one, so the calls nest: after two Offs a
  // single On leaves one level.
  debugPrintfOn();
  EXPECT_EQ(At(69972), 0);
  debugPrintfOff();
  debugPrintfOff();
  EXPECT_EQ(At(69972), 2);
  debugPrintfOn();
  EXPECT_EQ(At(69972), 1);
}

TEST(DebugTrace, NothingWithoutABlock) {
  ASSERT_EQ(gGlobals, nullptr);
  debugPrintfIndent(1);
  debugPrintfOff();
  debugPrintfOn();
  debugPrintf(u"%i", 1);
  EnableDebugMessaging();
  // The switch works without a block, so it is not kept there.
  EXPECT_TRUE(DebugMessagingEnabled());
}

}  // namespace
