// kpn::DomWriterJson and kpn::JsonUtils: layout, numbers that read back exactly, escaping, stream
// state, files, and independence of the process and stream locales.
#include "json/JSON_Dom.h"
#include "json/JSON_Number.h"
#include "json/JSON_Reader.h"
#include "json/JSON_Writer.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using kpn::Dom;
using kpn::DomWriterJson;
using kpn::JsonUtils;

// A failed parse is recorded with the reader's error text, but the Dom is returned all the same,
// so the calling test carries on.
Dom Parsed(const char *text) {
  Dom d;
  std::string error;
  EXPECT_TRUE(kpn::DomReaderJson::FromString(d, text, &error)) << error;
  return d;
}

// The precision counts digits after the decimal point, not significant digits: 2.5 at 3 is written
// as 2.500.
std::string Write(const Dom &d, const std::string &indent, const std::string &newline, int precision = 17) {
  std::ostringstream out;
  EXPECT_TRUE(DomWriterJson::ToStream(out, d, DomWriterJson::Settings{indent, newline}, precision));
  return out.str();
}

// Integers ignore the precision. A double is printed with that many decimals when this text parses
// back to the same double, otherwise with the digits that reading back needs. Negative zero loses
// its sign, NaN and infinities become null because JSON has no number for them, and a null C
// string becomes an empty JSON string.
TEST(DomWriterTest, ScalarsAndNumbers) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    Dom value;
    int precision;
    const char *expected;
  } cases[] = {
      {Dom(), 17, "null"},
      {Dom(true), 17, "true"},
      {Dom(false), 17, "false"},
      {Dom(-5), 17, "-5"},
      {Dom(INT64_MIN), 17, "-9223372036854775808"},
      {Dom(0.1), 17, "0.10000000000000001"},
      {Dom(-0.0), 17, "0.00000000000000000"},
      {Dom(0.0), 3, "0.000"},
      {Dom(2.5), 3, "2.500"},
      {Dom(-1234.5), 1, "-1234.5"},
      {Dom(1.5), 0, "1.5"},      // "2" would not read back
      {Dom(1.0), 0, "1"},
      {Dom(0.1), 5, "0.10000"},
      {Dom(0.123456), 3, "0.123456"},  // "0.123" would not read back
      {Dom(1.0 / 304800), 17, "3.2808398950131235e-06"},  // the fixed form would not read back
      {Dom(5e-324), 17, "5e-324"},
      {Dom(std::numeric_limits<double>::quiet_NaN()), 17, "null"},
      {Dom(inf), 17, "null"},
      {Dom(-inf), 17, "null"},
      {Dom("a\"b\\c/d\x01\x7F\xC3\xA9\b\f\n\r\t"), 17, "\"a\\\"b\\\\c/d\\u0001\\u007F\xC3\xA9\\b\\f\\n\\r\\t\""},
      {Dom(static_cast<const char *>(nullptr)), 17, "\"\""},
      {Dom::Object(), 17, "{}"},
      {Dom::Array(), 17, "[]"},
  };
  for (const Case &c : cases) EXPECT_EQ(Write(c.value, "\t", "\r\n", c.precision), c.expected);
  // A large value keeps its full fixed form, which reads back.
  char printed[400];
  std::snprintf(printed, sizeof printed, "%.2f", 1e300);
  EXPECT_EQ(Write(Dom(1e300), "", "", 2), printed);
}

// An array stays on one line as long as it holds scalars alone; a container among its elements,
// even an empty one, puts each element on its own line. So [1, 2, 3] is one line while [1, {}]
// takes four. The indent is repeated once per depth, and empty containers are just {} or [].
TEST(DomWriterTest, Layout) {
  Dom sample = Parsed("{\"a\": 1, \"b\": [1, 2], \"c\": {}}");
  struct Case {
    Dom value;
    const char *indent, *newline;
    const char *expected;
  } cases[] = {
      {sample, "\t", "\r\n", "{\r\n\t\"a\": 1,\r\n\t\"b\": [ 1, 2 ],\r\n\t\"c\": {}\r\n}"},
      {sample, "", "\n", "{\n\"a\": 1,\n\"b\": [ 1, 2 ],\n\"c\": {}\n}"},
      {Parsed("[1, {}]"), "\t", "\r\n", "[\r\n\t1,\r\n\t{}\r\n]"},
      {Parsed("[1, 2, 3]"), "\t", "\r\n", "[ 1, 2, 3 ]"},
      {Parsed("{\"o\": {\"list\": [true, null, \"x\"], \"deep\": [[]]}}"), "  ", "\n",
       "{\n  \"o\": {\n    \"list\": [ true, null, \"x\" ],\n    \"deep\": [\n      []\n    ]\n  }\n}"},
      {Parsed("{\"a\\\"\\u0001\": 1}"), "", "", "{\"a\\\"\\u0001\": 1}"},
  };
  for (const Case &c : cases) EXPECT_EQ(Write(c.value, c.indent, c.newline), c.expected);

  std::ostringstream viaOperator;
  viaOperator << sample;
  EXPECT_EQ(viaOperator.str(), Write(sample, "\t", "\r\n"));
  EXPECT_EQ(sample.ToJson("\t", "\r\n"), Write(sample, "\t", "\r\n"));
}

TEST(DomWriterTest, DoublesReadBackExactly) {
  std::mt19937_64 random(20240611);
  Dom values;
  double fixed[] = {0.1, 1.0 / 3, 1.0 / 304800, 123456.789, 1e-300, 5e-324, 2.2250738585072014e-308,
                    1.7976931348623157e308, 0.5, 0.25, 1024.0, 1e22, 9007199254740993.0, -7.0e-7};
  for (double d : fixed) values.append(Dom(d));
  for (int i = 0; i < 2000; ++i) {
    uint64_t bits = random();
    double d;
    // Copying random bits reaches the whole exponent range, subnormals too. Patterns with all
    // exponent bits set are NaN or infinity; they are left out because they would be written as
    // null.
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.append(Dom(d));
    // The shift by 11 leaves 53 bits, which a double holds exactly, and the power of two runs from
    // -80 to 19, so these values stay below 2^72.
    values.append(Dom(std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(random() % 100) - 80)));
  }
  for (int precision : {0, 3, 17, 25}) {
    Dom back = Parsed(Write(values, "", "", precision).c_str());
    ASSERT_EQ(back.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(back[i].asDouble(), values[i].asDouble()) << "precision " << precision << ": " << values[i].asDouble();
    }
  }
}

// The number rule against printf and strtod: the fixed form at the precision when it reads back as
// the same double, else a text that reads back with the fewest significant digits. Run after other
// documents, so that a formatter reading past its own text meets stale digits.
TEST(DomWriterTest, NumberRuleOverEveryPrecision) {
  Write(Parsed("[1.2345678901234567e-300, 98765432109876543210, 3.3333333333333335e+123]"), "", "", 17);
  const double values[] = {1e-320, -1e-320, 5e-324, -5e-324, 2.2250738585072009e-308, 2.2250738585072014e-308,
                           4.9406564584124654e-320, 1.7976931348623157e308, -1.7976931348623157e308, 0.1, 1.0 / 3,
                           1.0 / 304800, 123456.789, 1e22, 1e23, 9007199254740993.0, 0.5, 1e-5, 2.5e-16, 6.02214076e23,
                           -7e-7, 1.0000000000000002, 4503599627370495.5, 1e-7};
  for (double value : values) {
    // The fewest significant digits that read back, by printf's exponent form and strtod.
    int fewest = 1;
    // %.*e takes the digits after the first one, hence fewest - 1. The loop can end at 17
    // untested, since 17 significant digits identify any double. For 0.1 it stops at 1, because
    // 1e-01 already parses to the same value.
    for (char e[64]; fewest < 17; ++fewest) {
      std::snprintf(e, sizeof e, "%.*e", fewest - 1, value);
      if (std::strtod(e, nullptr) == value) break;
    }
    for (int precision = 1; precision <= 40; ++precision) {
      const std::string written = Write(Dom(value), "", "", precision);
      std::vector<char> fixed(400 + precision);
      std::snprintf(fixed.data(), fixed.size(), "%.*f", precision, value);
      SCOPED_TRACE(written + " at precision " + std::to_string(precision));
      // Once the fixed form reads back, the writer must give printf's text to the byte, trailing
      // zeros included. 1e-5 takes this branch from precision 5 on; below that its fixed form is
      // all zeros and the shortest form is due.
      if (std::strtod(fixed.data(), nullptr) == value) {
        EXPECT_EQ(written, fixed.data());
        continue;
      }
      char *end = nullptr;
      EXPECT_EQ(std::strtod(written.c_str(), &end), value);
      // strtod ignores what follows a number, so a matching value alone would not reveal extra
      // characters.
      EXPECT_EQ(*end, '\0');
      int digits = 0;
      bool leading = true;
      // Zeros before the first nonzero digit are passed over, later ones count, and the exponent
      // is cut off. For 1e-7 at precision 1 a text like 1.0e-07 would count 2 and fail against the
      // 1 expected.
      for (char c : written) {
        if (c == 'e' || c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (c != '0') leading = false;
        if (!leading) ++digits;
      }
      EXPECT_EQ(digits, fewest);
    }
  }
}

// The fast formatter returns 0 when it declines a value: the table rows must be accepted, while
// declined random values are skipped. Whenever it does answer, its text must equal the general
// one's, and readsBack must tell whether that text parses to the same double.
TEST(DomWriterTest, FastFixedFormMatchesTheGeneralOne) {
  // Exact halves round to even, as printf does.
  struct Case {
    double value;
    int precision;
    const char *expected;
  } cases[] = {{0.5, 0, "0"}, {1.5, 0, "2"}, {2.5, 0, "2"}, {-2.5, 0, "-2"}, {0.125, 2, "0.12"},
               {0.375, 2, "0.38"}, {1e-20, 19, "0.0000000000000000000"}, {0.1, 17, "0.10000000000000001"}};
  for (const Case &c : cases) {
    char fast[400], general[400];
    bool readsBack = false;
    size_t n = kpn::jsonnum::FormatFixedFast(c.value, c.precision, fast, &readsBack);
    ASSERT_NE(n, 0u);
    EXPECT_EQ(std::string(fast, n), c.expected);
    EXPECT_EQ(std::string(general, kpn::jsonnum::FormatFixed(c.value, c.precision, general)), c.expected);
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    double d = std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 140) - 130);
    int precision = static_cast<int>(random() % 20);
    char fast[400], general[400];
    bool readsBack = false;
    size_t n = kpn::jsonnum::FormatFixedFast(d, precision, fast, &readsBack);
    if (n == 0) continue;
    size_t m = kpn::jsonnum::FormatFixed(d, precision, general);
    ASSERT_EQ(std::string(fast, n), std::string(general, m)) << d << " at " << precision;
    double back = 0;
    kpn::jsonnum::ToDouble(general, general + m, &back);
    ASSERT_EQ(readsBack, back == d) << d << " at " << precision;
  }
}

// The stream's own precision of 4 and scientific notation must not shape the number. Afterwards
// the precision is as the caller left it, but the float notation is now fixed, a side effect that
// later users of the stream will see.
TEST(DomWriterTest, StreamStateAndSettings) {
  std::ostringstream out;
  out.precision(4);
  out.setf(std::ios::scientific, std::ios::floatfield);
  EXPECT_TRUE(DomWriterJson::ToStream(out, Dom(0.5), DomWriterJson::Settings{"\t", "\n"}, 17));
  EXPECT_EQ(out.str(), "0.50000000000000000");
  EXPECT_EQ(out.precision(), 4);
  EXPECT_EQ(out.flags() & std::ios::floatfield, std::ios::fixed);

  std::ostringstream bad;
  bad.setstate(std::ios::badbit);
  EXPECT_FALSE(DomWriterJson::ToStream(bad, Parsed("[1]"), DomWriterJson::Settings{"", ""}, 17));
  EXPECT_EQ(bad.str(), "");
}

TEST(DomWriterTest, NumbersIgnoreTheProcessAndStreamLocales) {
  // A later setlocale call may overwrite the returned text, so the name is copied before the
  // switch.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh makes the locale de_DE.UTF-8";
  std::ostringstream out;
  // This locale uses a decimal comma and groups thousands with points, so a number formatted
  // through it would come out as 2,50 or 1.234.567.
  out.imbue(std::locale("de_DE.UTF-8"));
  Dom d = Parsed("[2.5, 1234567, \"3.25\"]");
  bool ok = DomWriterJson::ToStream(out, d, DomWriterJson::Settings{"", ""}, 2);
  double scanned = d[size_t{2}].asDouble();
  std::string asText = Dom(0.5).asString();
  // The process locale is shared by all tests in the program, so the results are gathered in
  // locals first and compared only after the old locale is back.
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(ok);
  EXPECT_EQ(out.str(), "[ 2.50, 1234567, \"3.25\" ]");
  EXPECT_EQ(scanned, 3.25);
  EXPECT_EQ(asText, "0.50000000000000000");
}

TEST(DomWriterTest, FilesStartWithTheByteOrderMarkAndReadBack) {
  // The process id keeps test programs running at the same time out of each other's directory,
  // which the entry count below depends on.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kpn_writer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = dir.string() + "/out.json";
  Dom d = Parsed("{\"a\": [1, 2.5], \"t\": \"\xC3\xA9\"}");
  EXPECT_TRUE(d.ToJsonFile(Utf8ToUtf16(path).c_str(), "\t", "\r\n", 17));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, "\xEF\xBB\xBF" + Write(d, "\t", "\r\n"));
  Dom back;
  EXPECT_TRUE(back.FromJsonFile(Utf8ToUtf16(path).c_str()));
  EXPECT_EQ(back, d);

  // Writing again replaces the file; nothing is left beside it.
  EXPECT_TRUE(DomWriterJson::ToFilename(Utf8ToUtf16(path), Dom(1), DomWriterJson::Settings{"", ""}, 17));
  std::ifstream again(path, std::ios::binary);
  // The literal is split because a 1 directly after \xBF would be read as one more hex digit of
  // that escape.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), "\xEF\xBB\xBF" "1");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

  // An empty name and a missing parent directory both give false; the writer does not create the
  // directory.
  EXPECT_FALSE(DomWriterJson::ToFilename(u"", d, DomWriterJson::Settings{"", ""}, 17));
  EXPECT_FALSE(d.ToJsonFile(Utf8ToUtf16(dir.string() + "/missing/out.json").c_str(), "", "", 17));
  std::filesystem::remove_all(dir);
}

// Two writers of one path at once: each writes through a temporary file of its own, so every write
// succeeds, the file always holds one whole document, and no temporary file is left.
TEST(DomWriterTest, ConcurrentWritersOfOnePathNeverMeet) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kpn_writers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::u16string path = Utf8ToUtf16(dir.string() + "/shared.json");
  // The values run from 0 to 19999 in one document and from 100000 to 119999 in the other, so a
  // file mixing the two would equal neither in the comparison after the joins.
  Dom documents[2];
  for (int w = 0; w < 2; ++w)
    for (int i = 0; i < 20000; ++i) documents[w].append(Dom(w * 100000 + i));
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&, w] {
      for (int i = 0; i < 40; ++i)
        if (!DomWriterJson::ToFilename(path, documents[w], DomWriterJson::Settings{"", ""}, 17)) ++failures;
    });
  // Both threads must be done before the directory is examined, or a temporary file still in use
  // could be counted.
  for (std::thread &writer : writers) writer.join();
  EXPECT_EQ(failures.load(), 0);
  Dom back;
  EXPECT_TRUE(back.FromJsonFile(path.c_str()));
  EXPECT_TRUE(back == documents[0] || back == documents[1]);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(dir);
}

TEST(JsonUtilsTest, EscapingAndItsReverse) {
  struct Case {
    const char *text, *escaped;
  } escapes[] = {
      {"plain", "plain"},
      {"", ""},
      {"q\"b\\s/", "q\\\"b\\\\s/"},
      {"\b\t\n\f\r", "\\b\\t\\n\\f\\r"},
      {"\x01\x1F\x7F", "\\u0001\\u001F\\u007F"},
      {"\xC3\xA9\xFF", "\xC3\xA9\xFF"},
  };
  for (const Case &c : escapes) {
    EXPECT_EQ(JsonUtils::EscapedString(c.text), c.escaped);
    std::ostringstream out;
    JsonUtils::WriteEscapedString(out, c.text);
    EXPECT_EQ(out.str(), c.escaped);
  }
  Case unescapes[] = {
      {"a\\nb\\tc", "a\nb\tc"},
      {"\\\"\\/\\\\\\b\\f\\r", "\"/\\\b\f\r"},
      {"trailing\\", "trailing"},
      {"\\u0041", "\\u0041"},
      {"\\q", "\\q"},
      {"no escapes", "no escapes"},
  };
  for (const Case &c : unescapes) {
    EXPECT_EQ(JsonUtils::UnescapedString(c.text), c.escaped);
    std::ostringstream out;
    JsonUtils::WriteUnescapedString(out, c.text);
    EXPECT_EQ(out.str(), c.escaped);
  }
  EXPECT_EQ(JsonUtils::EscapedString(nullptr), "");
  EXPECT_EQ(JsonUtils::UnescapedString(nullptr), "");

  // Random texts of every length up to a few thousand bytes (plain runs longer and shorter than the
  // blocks the writer takes at once, escapes at every offset), against a byte-by-byte reference, as
  // strings, as keys and as values of a written document.
  auto reference = [](const std::string &text) {
    std::string expected;
    // The byte is taken as unsigned, since a negative char from a UTF-8 sequence would pass the
    // test for values below 0x20.
    for (unsigned char c : text) {
      char buf[8];
      if (c == '"' || c == '\\') {
        expected += '\\';
        expected += static_cast<char>(c);
      } else if (c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
        expected += '\\';
        expected += "btn?fr"[c - '\b'];
      } else if (c < 0x20 || c == 0x7F) {
        std::snprintf(buf, sizeof buf, "\\u%04X", c);
        expected += buf;
      } else {
        expected += static_cast<char>(c);
      }
    }
    return expected;
  };
  std::mt19937 random(145);
  for (int round = 0; round < 300; ++round) {
    const size_t length = round < 100 ? static_cast<size_t>(round) : random() % 3000;
    // On average one byte in escapeEvery is drawn from 1 to 255, the rest are letters. At 1 the
    // whole text is such bytes, at 40 longer plain runs appear. Zero is never drawn, because
    // c_str() would end the text there.
    const int escapeEvery = 1 + static_cast<int>(random() % 40);
    std::string text;
    for (size_t i = 0; i < length; ++i)
      text.push_back(static_cast<char>(random() % escapeEvery == 0 ? static_cast<unsigned char>(1 + random() % 255)
                                                                   : static_cast<unsigned char>('a' + random() % 26)));
    const std::string expected = reference(text);
    ASSERT_EQ(JsonUtils::EscapedString(text.c_str()), expected) << round;
    std::ostringstream out;
    JsonUtils::WriteEscapedString(out, text.c_str());
    ASSERT_EQ(out.str(), expected) << round;
    Dom d;
    d[text] = Dom(text);
    ASSERT_EQ(Write(d, "", ""), "{\"" + expected + "\": \"" + expected + "\"}") << round;
  }

  // Texts whose zero byte is the last byte before a page that cannot be read, of every length up to
  // 40 with an escape at every offset: the writer finds a text's end in the pass that escapes it and
  // must not read past that page's end (a read there stops the test).
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char *>(pages) + page, page, PROT_NONE), 0);
  char *const pageEnd = static_cast<char *>(pages) + page;
  for (size_t length = 0; length <= 40; ++length)
    for (size_t at = 0; at <= length; ++at) {
      std::string text(length, 'p');
      // When at equals length no byte is replaced, which leaves a plain text. Otherwise at % 5
      // picks a quote, a backslash, a newline, 0x01 or 0x7F.
      if (at < length) text[at] = "\"\\\n\x01\x7F"[at % 5];
      // With the terminator at pageEnd - 1, a text of 40 bytes starts at pageEnd - 41, so the
      // alignment of the start also changes with the length.
      char *start = pageEnd - length - 1;
      std::memcpy(start, text.c_str(), length + 1);
      std::ostringstream out;
      JsonUtils::WriteEscapedString(out, start);
      ASSERT_EQ(out.str(), reference(text)) << length << " " << at;
    }
  munmap(pages, 2 * page);
}

}  // namespace
