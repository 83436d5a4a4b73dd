// The example program's polyline file: what it reads and what it refuses whole.
#include "examples/SamplePolyline.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

// Each text goes to ParseSamplePolyline, and both its answer and the vector it leaves behind are
// checked. One table of cases serves two tests, first under the locale already in force and then
// under a German one, through a shared check that takes an empty vertex list to mean refusal. The
// third test builds its text in a loop, so that it meets the vertex limit exactly and then passes
// it by one line.
struct ReadCase {
  const char *name;
  std::string text;
  std::vector<SampleVertex> vertices;  // empty: refused
};

std::vector<ReadCase> ReadCases() {
  return {
      {"blanks", "0 0 0\n40 0 0.5\n", {{0, 0, 0}, {40, 0, 0.5}}},
      {"commas and tabs", "0,0,0\n\t40 ,\t0, -0.25\n", {{0, 0, 0}, {40, 0, -0.25}}},
      {"crlf, comments and blank lines", "# path\r\n\r\n  1e6 -2e5 0\r\n# between\r\n1000040 -200000 1\r\n",
       {{1e6, -2e5, 0}, {1000040, -200000, 1}}},
      {"no final line end", "0 0 0\n-3.5 7.25 0", {{0, 0, 0}, {-3.5, 7.25, 0}}},
      {"mixed separators and exponents", "# x, y, bulge\r\n0, 0, 0\r\n\r\n  40,0,0.5\r\n-1e6 2.5e6 -1\n",
       {{0, 0, 0}, {40, 0, 0.5}, {-1e6, 2.5e6, -1}}},
      {"fractions and a full-precision bulge", "0.5 1.25 0\n2 3 0.41421356237309503\n",
       {{0.5, 1.25, 0}, {2, 3, 0.41421356237309503}}},
      {"one vertex", "0 0 0\n", {}},
      {"nothing", "", {}},
      {"only comments", "# a\n# b\n", {}},
      {"two values", "0 0 0\n1 2\n", {}},
      {"four values", "0 0 0\n1 2 3 4\n", {}},
      {"a word", "0 0 0\n1 two 0\n", {}},
      {"a comment after the values", "0 0 0\n1 2 0 # end\n", {}},
      {"a decimal comma (read as four values)", "0 0 0\n1,5 2 0\n", {}},
      {"infinity", "0 0 0\ninf 2 0\n", {}},
      {"not a number", "0 0 0\n1 nan 0\n", {}},
      {"too large for a double", "0 0 0\n1e400 2 0\n", {}},
  };
}

void ExpectRead(const ReadCase &c) {
  // Starts with a stray vertex, so a refusal has to clear the vector and a good read has to
  // replace it, not append.
  std::vector<SampleVertex> got{{9, 9, 9}};
  const bool read = ParseSamplePolyline(c.text, &got);
  EXPECT_EQ(read, !c.vertices.empty()) << c.name;
  // A failed ASSERT returns from this function alone: the loop cannot index past the shorter
  // vector, and the caller goes on to the next case.
  ASSERT_EQ(got.size(), c.vertices.size()) << c.name;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, c.vertices[i].x) << c.name << " vertex " << i;
    EXPECT_EQ(got[i].y, c.vertices[i].y) << c.name << " vertex " << i;
    EXPECT_EQ(got[i].bulge, c.vertices[i].bulge) << c.name << " vertex " << i;
  }
}

TEST(SamplePolyline, ReadsTheFileOrRefusesItWhole) {
  for (const ReadCase &c : ReadCases()) ExpectRead(c);
}

TEST(SamplePolyline, ReadsTheSameUnderADecimalCommaLocale) {
  // A number reader that follows this locale would take "1,5 2 0" as three values and accept it.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale missing";
  for (const ReadCase &c : ReadCases()) ExpectRead(c);
  // The locale belongs to the whole process, so it is put back for the tests that run later.
  std::setlocale(LC_ALL, "C");
}

TEST(SamplePolyline, RefusesMoreVerticesThanItsLimit) {
  std::string text;
  for (size_t i = 0; i < kMaxSampleVertices; ++i) text += std::to_string(i) + " 0 0\n";
  std::vector<SampleVertex> got;
  ASSERT_TRUE(ParseSamplePolyline(text, &got));
  EXPECT_EQ(got.size(), kMaxSampleVertices);
  EXPECT_EQ(got.back().x, double(kMaxSampleVertices - 1));
  text += "1 1 0\n";
  // The vector is still full from the read above, so finding it empty shows that the refusal
  // cleared it.
  EXPECT_FALSE(ParseSamplePolyline(text, &got));
  EXPECT_TRUE(got.empty());
}

}  // namespace
