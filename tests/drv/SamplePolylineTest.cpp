// The example program's polyline file: the vertices read from blanks, commas and comments, and the
// files it refuses whole.
#include "examples/SamplePolyline.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

// Feeds small texts to ParseSamplePolyline and checks both what it returns and the vertex vector
// it leaves. One table covers the accepted separators and the refusals, a second test goes past
// the vertex limit, and the last one switches the process's numeric locale and must put it back
// for whatever runs next.
TEST(SamplePolyline, ReadsVerticesAndRefusesWhatIsNotOne) {
  struct Case {
    const char *name;
    std::string text;
    std::vector<SampleVertex> want;  // empty: refused
  };
  const Case cases[] = {
      {"commas, comments, blank and CRLF lines", "# x, y, bulge\r\n0, 0, 0\r\n\r\n  40,0,0.5\r\n-1e6 2.5e6 -1\n",
       {{0, 0, 0}, {40, 0, 0.5}, {-1e6, 2.5e6, -1}}},
      {"no end of line after the last", "1 2 0\n3 4 0", {{1, 2, 0}, {3, 4, 0}}},
      {"one vertex", "1 2 0\n", {}},
      {"empty", "", {}},
      {"two numbers", "1 2\n3 4 0\n", {}},
      {"four numbers", "1 2 0 9\n3 4 0\n", {}},
      {"not a number", "1 x 0\n3 4 0\n", {}},
      {"infinite", "1 inf 0\n3 4 0\n", {}},
      {"not a number at all", "nan 1 0\n3 4 0\n", {}},
      {"a decimal comma is a separator, leaving too many numbers", "1,5 2 0\n3 4 0\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The vector starts with one vertex of nines, so a refusal passes only if the parser clears
    // what the caller had in it.
    std::vector<SampleVertex> got{{9, 9, 9}};
    EXPECT_EQ(ParseSamplePolyline(c.text, &got), !c.want.empty());
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].x, c.want[i].x);
      EXPECT_EQ(got[i].y, c.want[i].y);
      EXPECT_EQ(got[i].bulge, c.want[i].bulge);
    }
  }
}

TEST(SamplePolyline, TooManyVerticesAreRefused) {
  std::string text;
  // The <= adds one line more than kMaxSampleVertices, the smallest count over the limit.
  for (size_t i = 0; i <= kMaxSampleVertices; ++i) text += "1 2 0\n";
  std::vector<SampleVertex> got;
  EXPECT_FALSE(ParseSamplePolyline(text, &got));
  EXPECT_TRUE(got.empty());
}

TEST(SamplePolyline, NumbersIgnoreTheLocale) {
  const char *was = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string returned here.
  const std::string kept = was ? was : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  std::vector<SampleVertex> got;
  EXPECT_TRUE(ParseSamplePolyline("0.5 1.25 0\n2 3 0.41421356237309503\n", &got));
  // Restored before the ASSERT below, which leaves the test on failure.
  std::setlocale(LC_NUMERIC, kept.c_str());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].x, 0.5);
  EXPECT_EQ(got[0].y, 1.25);
  EXPECT_EQ(got[1].bulge, 0.41421356237309503);
}

}  // namespace
