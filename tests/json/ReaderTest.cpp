// kpn::DomReaderJson: documents read into existing values, repeated keys, refused inputs and files.
#include "json/JSON_Dom.h"
#include "json/JSON_Number.h"
#include "json/JSON_Reader.h"
#include "platform/win/WinString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using kpn::Dom;
using kpn::DomReaderJson;

// Compact text of a value, for comparisons that show key order.
std::string Text(const Dom &d) { return d.ToJson("", ""); }

Dom Parsed(const char *text) {
  Dom d;
  std::string error;
  EXPECT_TRUE(DomReaderJson::FromString(d, text, &error)) << error;
  return d;
}

TEST(DomReaderTest, DocumentsAreReadIntoTheExistingValue) {
  struct Case {
    const char *target;  // JSON of the value read into, or null for a null value
    const char *text;
    const char *expected;
  } cases[] = {
      {"{\"b\":2}", "{\"a\":1}", "{\"b\": 2,\"a\": 1}"},
      {"[1,2]", "{\"a\":1}", "{\"a\": 1}"},                       // an array target is replaced
      {"[1,2]", "[3]", "[ 1, 2, 3 ]"},                            // ... unless the text is an array
      {"\"text\"", "{\"a\":1}", "{\"a\": 1}"},
      {"{\"b\":2}", "5", "5"},                                     // a lone scalar is the whole text
      {"[1]", "\"s\"", "\"s\""},
      {nullptr, "{\"a\":1,\"a\":2}", "{\"a\": 2}"},
      {nullptr, "{\"a\":{\"x\":1},\"a\":{\"y\":2}}", "{\"a\": {\"x\": 1,\"y\": 2}}"},
      {nullptr, "{\"a\":{\"x\":1},\"a\":[5]}", "{\"a\": [ 5 ]}"},
      {nullptr, "{\"a\":[1],\"a\":2}", "{\"a\": [ 1, 2 ]}"},
      // The repeated array key is finished by its value: b stays a member beside a.
      {nullptr, "{\"a\":[1],\"a\":2,\"b\":3}", "{\"a\": [ 1, 2 ],\"b\": 3}"},
      {nullptr, "{\"a\":[1],\"a\":{\"y\":1},\"b\":3}", "{\"a\": [1,{\"y\": 1}],\"b\": 3}"},
      {nullptr, "{\"a\":[1],\"a\":[2],\"b\":3}", "{\"a\": [1,[ 2 ]],\"b\": 3}"},
      {nullptr, "{\"o\":{\"a\":1,\"b\":[]},\"o\":{\"b\":{},\"a\":2}}", "{\"o\": {\"a\": 2,\"b\": [{}]}}"},
      {"{\"m\":{\"k\":1}}", "{\"m\":{\"j\":2},\"n\":null}", "{\"m\": {\"k\": 1,\"j\": 2},\"n\": null}"},
      {nullptr, "[{},[],{\"a\":[]},\"\",0,-0.5,true,null]", "[{},[],{\"a\": []},\"\",0,-0.50000000000000000,true,null]"},
  };
  for (const Case &c : cases) {
    Dom target = c.target ? Parsed(c.target) : Dom();
    std::string error;
    EXPECT_TRUE(DomReaderJson::FromString(target, c.text, &error)) << c.text << ": " << error;
    EXPECT_EQ(Text(target), c.expected) << c.text;
  }
}

TEST(DomReaderTest, RepeatedKeysFindTheFirstMemberInLargeObjects) {
  // Large objects are searched through an index; the results must be those of a plain search.
  std::string text = "{";
  for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k5\":\"again\",\"k150\":{\"x\":1},\"k199\":[],\"k199\":7,\"last\":true}";
  Dom read = Parsed(text.c_str());
  EXPECT_EQ(read.size(), 201u);
  EXPECT_EQ(read.objects()[5].first, "k5");
  EXPECT_EQ(read["k5"].asString(), "again");
  EXPECT_TRUE(read["k150"].isObject());
  EXPECT_EQ(Text(read["k199"]), "[ 7 ]");
  EXPECT_EQ(read.objects().back().first, "last");

  // The same into an object that already holds members, some of them repeated in the text.
  Dom target;
  for (int i = 0; i < 100; i += 2) target["k" + std::to_string(i)] = "old";
  target.objects().emplace_back("k0", Dom("second k0"));
  EXPECT_TRUE(DomReaderJson::FromString(target, text.c_str(), nullptr));
  EXPECT_EQ(target.size(), 202u);
  EXPECT_EQ(target.objects()[0].first, "k0");
  EXPECT_EQ(target.objects()[0].second.asInt(), 0);
  EXPECT_EQ(target.objects()[50].second.asString(), "second k0") << "the second k0 is never addressed";
  EXPECT_EQ(target["k1"].asInt(), 1);
  EXPECT_EQ(target["k5"].asString(), "again");
}

TEST(DomReaderTest, FailuresLeaveNullOrTheTargetUnchanged) {
  // A syntax error leaves null, not a half-built document.
  std::string big = "{\"keep\":1,\"list\":[";
  for (int i = 0; i < 1000; ++i) big += std::to_string(i) + ",";
  big += "}";
  Dom target = Parsed("{\"before\":true}");
  std::string error;
  EXPECT_FALSE(DomReaderJson::FromString(target, big.c_str(), &error));
  EXPECT_TRUE(target.isNull());
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte " + std::to_string(big.size() - 1));

  // Refused inputs change nothing and say nothing.
  const Dom before = Parsed("{\"keep\":[1,2]}");
  struct Refused {
    const char *what;
    std::function<bool(Dom &, std::string *)> read;
  } refused[] = {
      {"null text", [](Dom &d, std::string *e) { return DomReaderJson::FromString(d, nullptr, e); }},
      {"empty text", [](Dom &d, std::string *e) { return DomReaderJson::FromString(d, "", e); }},
      {"bad stream",
       [](Dom &d, std::string *e) {
         std::istringstream in("[1]");
         in.setstate(std::ios::failbit);
         return DomReaderJson::FromStream(d, in, e);
       }},
      {"empty path", [](Dom &d, std::string *e) { return DomReaderJson::FromFilename(d, u"", e); }},
      {"missing file",
       [](Dom &d, std::string *e) { return DomReaderJson::FromFilename(d, u"/nonexistent/dir/x.json", e); }},
  };
  for (const Refused &r : refused) {
    Dom d = before;
    std::string message = "untouched";
    EXPECT_FALSE(r.read(d, &message)) << r.what;
    EXPECT_EQ(d, before) << r.what;
    EXPECT_EQ(message, "untouched") << r.what;
  }

  // White space (or a comment) only succeeds and changes nothing.
  Dom d = before;
  EXPECT_TRUE(DomReaderJson::FromString(d, " \r\n\t/* nothing */ ", &error));
  EXPECT_EQ(d, before);
}

TEST(DomReaderTest, StreamsConveniencesAndCallerDrivenReceivers) {
  std::istringstream in("\xEF\xBB\xBF{\"a\": [1, 2.5, \"x\"]}");
  Dom fromStream;
  EXPECT_TRUE(DomReaderJson::FromStream(fromStream, in, nullptr));
  EXPECT_EQ(Text(fromStream), "{\"a\": [ 1, 2.50000000000000000, \"x\" ]}");

  std::istringstream again("[true]");
  EXPECT_EQ(Text(Dom::FromJson(again)), "[ true ]");
  std::string error;
  EXPECT_TRUE(Dom::FromJson("[1,", &error).isNull());
  EXPECT_EQ(error, "JSON_parser_end: syntax error");
  std::istringstream viaOperator("{\"b\": null}");
  Dom target = Parsed("{\"a\": 1}");
  viaOperator >> target;
  EXPECT_EQ(Text(target), "{\"a\": 1,\"b\": null}");

  // A string holding an escaped zero byte is cut there.
  EXPECT_EQ(Parsed("[\"ab\\u0000cd\"]")[size_t{0}].asString(), "ab");

  Dom built;
  std::unique_ptr<kpn::IJsonDeserializer> receiver(DomReaderJson::CreateDeserializer(built));
  receiver->beginObject();
  receiver->objectKey("n");
  receiver->integerValue(-4);
  receiver->objectKey("list");
  receiver->beginArray();
  receiver->doubleValue(0.5);
  receiver->boolValue(false);
  receiver->stringValue("a text longer than fifteen bytes");
  receiver->nullValue();
  receiver->endArray();
  receiver->endObject();
  // Events beyond the document are ignored rather than trusted.
  receiver->endObject();
  receiver->integerValue(1);
  EXPECT_EQ(Text(built), "{\"n\": -4,\"list\": [ 0.50000000000000000, false, \"a text longer than fifteen bytes\", null ]}");
}

class DomReaderFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kpn_reader_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::u16string Write(const std::string &name, const std::string &bytes) {
    std::string path = dir_.string() + "/" + name;  // UTF-8 on this system
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToUtf16(path);
  }
  std::filesystem::path dir_;
};

TEST_F(DomReaderFileTest, ReadsWholeFilesAsText) {
  Dom d;
  EXPECT_TRUE(DomReaderJson::FromFilename(d, Write("plain.json", "{\"a\": [1]}"), nullptr));
  EXPECT_EQ(Text(d), "{\"a\": [ 1 ]}");

  Dom withMark;
  EXPECT_TRUE(withMark.FromJsonFile(Write("d\xC3\xA9j\xC3\xA0.json", "\xEF\xBB\xBF[\"\xC3\xA9\"]").c_str()));
  EXPECT_EQ(withMark[size_t{0}].asString(), "\xC3\xA9");

  // A zero byte ends the text.
  Dom cut;
  EXPECT_TRUE(DomReaderJson::FromFilename(cut, Write("zero.json", std::string("[1]\0garbage", 11)), nullptr));
  EXPECT_EQ(Text(cut), "[ 1 ]");

  Dom unchanged = Parsed("[7]");
  EXPECT_FALSE(DomReaderJson::FromFilename(unchanged, Write("empty.json", ""), nullptr));
  EXPECT_EQ(Text(unchanged), "[ 7 ]");

  std::string error;
  Dom broken = Parsed("[7]");
  EXPECT_FALSE(DomReaderJson::FromFilename(broken, Write("broken.json", "\xEF\xBB\xBF{x}"), &error));
  EXPECT_TRUE(broken.isNull());
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte 1");
}

TEST(DomReaderTest, NestingWithinTheLimitIsRead) {
  const int limit = 1000;
  std::string ok = std::string(limit, '[') + "1" + std::string(limit, ']');
  Dom deep;
  EXPECT_TRUE(DomReaderJson::FromString(deep, ok.c_str(), nullptr));
  const Dom *inner = &deep;
  int levels = 0;
  while (inner->isArray()) {
    inner = &(*inner)[size_t{0}];
    ++levels;
  }
  EXPECT_EQ(levels, limit);
  EXPECT_EQ(inner->asInt(), 1);
  Dom copy = deep;
  EXPECT_EQ(copy, deep);
  EXPECT_EQ(Text(Parsed(Text(deep).c_str())), Text(deep));

  std::string tooDeep = "[" + ok + "]";
  std::string error;
  EXPECT_FALSE(DomReaderJson::FromString(deep, tooDeep.c_str(), &error));
  EXPECT_TRUE(deep.isNull());
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte 1000");
}

}  // namespace

// A whole text in memory goes through the direct scanner where it can; whatever the text, the result
// is the push parser's: the same success, error text and document as reading it as a stream of chunks.
TEST(DomReaderTest, WholeTextsReadAsTheStreamParserReadsThem) {
  std::vector<std::string> texts = {
      "{\"a\": [1, -0, 0e1, 2.5E-3, 1e400, -1e-400, 99999999999999999999, -9223372036854775808], \"b\": {}}",
      "[\"\\u00e9\\ud83d\\ude00\\/\\\"\\\\\\b\\f\\n\\r\\t\", \"a\\u0000b\", {\"k\\u0000x\": 1, \"k\": 2}]",
      "{\"k\": 1, \"k\": 2}", "{\"k\": [1], \"k\": 2, \"m\": 3}", "[1.]", "[1.e5]", "[1.#INF]", "[01]",
      "[1,]", "{\"a\":1,}", "[1 /* c */, 2]", "[1e5/**/]", "  [ true , false , null ]  ", "[truex]",
      "[nul]", "\"lone\"", "42", "", " ", "[\"tab\there\"]", "[\"\\ud800\"]", "[\"\\udc00\"]",
      "[\"\\ud800\\u0041\"]", "[\"\\uZZZZ\"]", "[\"\\x\"]", "[1] x", "[1] /* end */", "{\"a\" 1}", "]",
      "\xEF\xBB\xBF{\"bom\": true}", "[\"caf\xC3\xA9 \x7F\"]", "{\"\": {\"\": []}}", "[-]", "[--1]", "[1e]",
      "[1e+]", "{\"a\":{\"b\":[{\"c\":[[],{}]}]}}",
  };
  // Objects large enough for the key index, with and without a repeated key.
  std::string wide = "{", repeated = "{";
  for (int i = 0; i < 300; ++i) {
    wide += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
    repeated += (i ? ",\"m" : "\"m") + std::to_string(i % 200) + "\":" + std::to_string(i);
  }
  texts.push_back(wide + "}");
  texts.push_back(repeated + "}");
  // Large objects inside large objects: a key repeated in the outer one after the inner one closed,
  // and one repeated in the inner one only.
  std::string inner = "{", innerRepeated = "{";
  for (int i = 0; i < 40; ++i) {
    inner += (i ? ",\"n" : "\"n") + std::to_string(i) + "\":" + std::to_string(i);
    innerRepeated += (i ? ",\"n" : "\"n") + std::to_string(i % 35) + "\":" + std::to_string(i);
  }
  inner += "}";
  innerRepeated += "}";
  std::string outer = "{";
  for (int i = 0; i < 40; ++i) outer += "\"m" + std::to_string(i) + "\":" + (i == 30 ? inner : std::to_string(i)) + ",";
  texts.push_back(outer + "\"m3\":" + inner + "}");
  texts.push_back(outer + "\"inner\":" + innerRepeated + ",\"last\":" + inner + "}");
  // Keys too long for a string's own buffer in containers already closed when the text turns out
  // bad (released with the read); a key repeated only once its escape is decoded; long texts whose
  // escapes lie between runs of every length, one cut at an escaped zero byte.
  texts.push_back("{\"a key longer than sixteen bytes\":{\"an escaped long key \\u00e9\\n\":\"an escaped \\t text\",\"b\\u0062\":[1]},\"x\":01}");
  texts.push_back("{\"k\\u00e9\":\"v\\u00e8\",\"an escaped long key \\u00e9\\n\":\"\\u00e7\",\"z\":[\"\\n\"]}");
  texts.push_back(wide + ",\"m\\u0031\":1}");
  texts.push_back(wide + ",\"\\u006d299x\":1}");
  std::string runs = "[\"", cut;
  for (int i = 0; i < 400; ++i) runs += std::string(i % 37, 'a' + i % 26) + (i % 3 ? "\\n" : "\\u00e9");
  cut = runs + "\\u0000tail\"]";
  texts.push_back(runs + "\"]");
  texts.push_back(cut);
  std::string deep;
  for (int depth : {1000, 1001}) {
    deep.assign(depth, '[');
    texts.push_back(deep + std::string(depth, ']'));
  }
  for (const std::string &text : texts) {
    Dom whole, streamed;
    std::string wholeError, streamedError;
    bool wholeOk = kpn::DomReaderJson::FromString(whole, text.c_str(), &wholeError);
    std::istringstream in(text);
    bool streamedOk = kpn::DomReaderJson::FromStream(streamed, in, &streamedError);
    if (text.empty()) {
      EXPECT_FALSE(wholeOk);
      continue;
    }
    EXPECT_EQ(wholeOk, streamedOk) << text;
    EXPECT_EQ(wholeError, streamedError) << text;
    EXPECT_EQ(Text(whole), Text(streamed)) << text;
  }
}


namespace {

uint64_t Bits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// A number text read whole (the scanner), as a stream (the push parser) and by the conversion itself
// gives the double strtod gives, bit for bit.
void ExpectReadAsStrtod(const std::string &number) {
  SCOPED_TRACE(number);
  const uint64_t expected = Bits(std::strtod(number.c_str(), nullptr));
  double direct = -1.0;
  kpn::jsonnum::ToDouble(number.data(), number.data() + number.size(), &direct);
  EXPECT_EQ(Bits(direct), expected);
  const std::string text = "[" + number + "]";
  Dom whole = Parsed(text.c_str());
  Dom streamed;
  std::istringstream in(text);
  ASSERT_TRUE(DomReaderJson::FromStream(streamed, in, nullptr));
  // Integers stay integers; only the double readings are compared.
  if (whole[size_t(0)].isDouble()) {
    EXPECT_EQ(Bits(whole[size_t(0)].asDouble()), expected);
  }
  if (streamed[size_t(0)].isDouble()) {
    EXPECT_EQ(Bits(streamed[size_t(0)].asDouble()), expected);
  }
}

}  // namespace

// Every double reads back bit for bit, whatever route its text takes: every precision of printf's
// three forms for values at every scale, random digit strings of up to 20 digits at every decimal
// exponent near the short forms' limits, and the texts on either side of a rounding tie.
TEST(DomReaderTest, DecimalTextsReadExactlyAsStrtod) {
  std::mt19937_64 rng(145);
  std::vector<double> values = {0.1, 0.2, 0.3, 1.0 / 3, 2.0 / 3, 123456.789, 9007199254740993.0, 4503599627370495.5,
                                1e22, 1e23, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308, 0.5, 1e-7};
  for (int i = 0; i < 300; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, int(rng() % 13) - 6));
  }
  char buf[512];
  for (double value : values)
    for (double v : {value, -value}) {
      for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
        ExpectReadAsStrtod(buf);
        std::snprintf(buf, sizeof buf, "%.*g", precision, v);
        ExpectReadAsStrtod(buf);
      }
      if (std::fabs(v) < 1e20 && std::fabs(v) > 1e-20)
        for (int precision = 0; precision <= 25; ++precision) {
          std::snprintf(buf, sizeof buf, "%.*f", precision, v);
          ExpectReadAsStrtod(buf);
        }
    }
  for (int i = 0; i < 3000; ++i) {
    std::string digits = std::to_string(1 + rng() % 9);
    const int count = 1 + int(rng() % 20);
    while (int(digits.size()) < count) digits += char('0' + rng() % 10);
    const int point = int(rng() % (digits.size() + 1));
    std::string number = (rng() & 1 ? "-" : "") + digits.substr(0, point) + (point ? "" : "0") +
                         (point < int(digits.size()) ? "." + digits.substr(point) : "");
    if (rng() & 1) number += "e" + std::to_string(int(rng() % 61) - 30);
    ExpectReadAsStrtod(number);
  }
  // Halfway between two doubles, and a hair either side: the ties go to the even mantissa.
  for (const char *number : {"9007199254740993", "9007199254740993.0000000001", "9007199254740992.9999999999",
                             "9007199254740995", "1.00000000000000011102230246251565404236316680908203125",
                             "0.30000000000000004", "1e-19", "9999999999999999999e-19", "18446744073709551615",
                             "1.8446744073709551615e19", "-0.0", "0e-5", "123456789012345678.9e-3"})
    ExpectReadAsStrtod(number);
}

// A document read whole keeps its lists and texts in one arena: values moved or copied out of it live
// on after it is cleared, reassigned or destroyed; changes made in place (owned values put into the
// arena's lists, lists grown within it, long keys) are released with it (ASan's leak check).
TEST(DomReaderTest, ValuesOutliveTheDocumentTheyCameFrom) {
  const std::string longText = "a text longer than a value holds in itself";
  const std::string source = "{\"list\": [1, \"" + longText + "\", {\"k\": [2, null]}], \"a key longer than fifteen\": \"" +
                             longText + "\", \"o\": {\"x\": \"" + longText + "\"}}";
  const std::string expected = Text(Parsed(source.c_str()));
  Dom moved, copied, taken, changed, text, exchanged(longText + "!");
  {
    Dom doc = Parsed(source.c_str());
    copied = doc;  // a deep copy of the whole
    const Dom &readOnly = doc;
    taken = readOnly["o"];  // a copy of a part, read without changing the document
    moved = std::move(doc["list"]);
    EXPECT_TRUE(doc["list"].isNull());
    text = std::move(doc["o"]["x"]);  // a long text alone
    // An owned value moved into the arena, and the arena's old value out into the source.
    doc["a key longer than fifteen"] = std::move(exchanged);
    EXPECT_EQ(exchanged.asString(), longText);
    Dom again = Parsed(source.c_str());
    Dom second = std::move(again);  // the arena goes with the root
    EXPECT_EQ(Text(second), expected);
    std::swap(second["o"], second["list"]);  // within one document
    EXPECT_EQ(second["o"].size(), 3u);
    changed = Parsed(source.c_str());
    changed["o"]["y"] = longText;                 // the object's list grows in the arena
    changed["list"].append(Dom(longText));        // so does the array's
    changed["list"][size_t(0)] = Dom(longText);   // an owned text in an arena slot
    changed["list"][size_t(2)]["k"].remove(size_t(0));
    changed.objects().emplace_back(longText, Parsed(source.c_str()));  // a long key and a whole document
    second = Dom();  // cleared
    doc.toArray();   // made another kind
  }
  EXPECT_EQ(Text(copied), expected);
  EXPECT_EQ(Text(taken), "{\"x\": \"" + longText + "\"}");
  EXPECT_EQ(Text(moved), "[1,\"" + longText + "\",{\"k\": [ 2, null ]}]");
  EXPECT_EQ(text.asString(), longText);
  EXPECT_EQ(changed["o"]["y"].asString(), longText);
  EXPECT_EQ(changed["list"].size(), 4u);
  EXPECT_EQ(changed["list"][size_t(0)].asString(), longText);
  EXPECT_EQ(Text(changed["list"][size_t(2)]), "{\"k\": [ null ]}");
  EXPECT_EQ(Text(changed[longText]), expected);
  EXPECT_EQ(changed["a key longer than fifteen"].asString(), longText);
  // A document read into a document read whole merges into it.
  Dom merged = Parsed(("{\"a\": [1], \"b\": \"" + longText + "\"}").c_str());
  ASSERT_TRUE(DomReaderJson::FromString(merged, "{\"c\": 3, \"a\": 2}", nullptr));
  EXPECT_EQ(Text(merged), "{\"a\": [ 1, 2 ],\"b\": \"" + longText + "\",\"c\": 3}");
  // A text that fails after the whole value was read leaves the target null, nothing kept.
  Dom failed;
  EXPECT_FALSE(DomReaderJson::FromString(failed, ("[\"" + longText + "\", [1]] x").c_str(), nullptr));
  EXPECT_TRUE(failed.isNull());
  // Documents made, taken apart and dropped on 300 short-lived threads.
  for (int t = 0; t < 300; ++t)
    std::thread([&] {
      Dom d = Parsed(source.c_str());
      Dom part = std::move(d["o"]);
      d = Dom();
      EXPECT_EQ(part["x"].asString(), longText);
    }).join();
}

namespace {

// One text of the escaped-zero family: what it is, and what the document must hold.
struct ZeroCase {
  std::string text;
  bool valid;
  std::string key, value;  // the member's, each cut at its first zero byte
};

// The letters of a string, none a hexadecimal digit, so that a broken escape stays broken.
std::string Letters(size_t count, size_t from) {
  std::string s(count, ' ');
  for (size_t i = 0; i < count; ++i) s[i] = char('k' + (from + i) % 16);
  return s;
}

}  // namespace

// Strings holding an escaped zero byte at every position of lengths up to 20 and of lengths around each
// power of two up to 256, and at positions around each block size of the document's store (and of the
// decoding buffer behind it) up to 4 K in lengths around each power of two up to 64 K, as keys, values
// and elements, read whole and as a stream. Each gives its text cut at the zero (never a size or an
// allocation made from a pointer into a buffer that has since moved); a broken escape in the same place
// is rejected. Where python3 is at hand, its json module accepts and rejects the same texts and reads the
// same texts up to the zero.
TEST(DomReaderTest, EscapedZeroBytesAtEveryPositionAndLength) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 20; ++n) lengths.push_back(n);
  for (size_t block = 32; block <= (64u << 10); block *= 2)
    for (size_t n : {block - 1, block, block + 1}) lengths.push_back(n);
  std::vector<ZeroCase> cases;
  for (size_t length : lengths) {
    std::vector<size_t> positions;
    if (length <= 300) {
      for (size_t p = 0; p <= length; ++p) positions.push_back(p);
    } else {
      for (size_t p : {size_t(0), size_t(1), size_t(15), size_t(16), length / 2, length - 1, length})
        positions.push_back(p);
      for (size_t block = 128; block < length && block <= 4096; block *= 2)
        for (size_t p : {block - 1, block, block + 1}) positions.push_back(p);
    }
    for (size_t p : positions) {
      const std::string before = Letters(p, 0), after = Letters(length - p, p);
      const std::string zeroed = before + "\\u0000" + after, broken = before + "\\u00" + after;
      cases.push_back({"{\"k\":\"" + zeroed + "\"}", true, "k", before});
      cases.push_back({"{\"k\":\"" + broken + "\"}", false, "", ""});
      // As a key and as two elements of an array: every position of the short ones, a few of the long.
      if (length <= 300 || p == 0 || p == 256 || p == length) {
        cases.push_back({"{\"" + zeroed + "\":\"v\\u00e9\"}", true, before, "v\xC3\xA9"});
        cases.push_back({"{\"a\":[\"" + zeroed + "\",\"" + after + "\\u0000" + before + "\"]}", true, "a",
                         before + "|" + after});
      }
    }
  }
  for (const ZeroCase &c : cases) {
    Dom whole, streamed;
    const bool wholeOk = DomReaderJson::FromString(whole, c.text.c_str(), nullptr);
    std::istringstream in(c.text);
    const bool streamedOk = DomReaderJson::FromStream(streamed, in, nullptr);
    ASSERT_EQ(wholeOk, c.valid) << c.text.substr(0, 80);
    ASSERT_EQ(streamedOk, c.valid) << c.text.substr(0, 80);
    if (!c.valid) continue;
    for (const Dom *d : {&whole, &streamed}) {
      ASSERT_EQ(d->size(), 1u) << c.text.substr(0, 80);
      ASSERT_TRUE(d->has(c.key)) << c.text.substr(0, 80);
      const Dom &member = (*d)[c.key];
      const std::string got = member.isArray() ? member[size_t(0)].asString() + "|" + member[size_t(1)].asString()
                                               : member.asString();
      ASSERT_EQ(got, c.value) << c.text.substr(0, 80);
    }
  }
  // The same texts through Python's json: one line each, the text and what it must give.
  const std::string python = "python3";
  if (std::system((python + " -c 'import json' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3 is not installed: the texts were not checked against its json module";
  std::string pattern = (std::filesystem::temp_directory_path() / "ostr_json_zero_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path folder = pattern;
  const std::filesystem::path list = folder / "texts.txt", script = folder / "check.py";
  {
    std::ofstream out(list, std::ios::binary);
    for (const ZeroCase &c : cases) out << c.text << '\t' << (c.valid ? 1 : 0) << '\t' << c.key << '\t' << c.value << '\n';
    std::ofstream py(script);
    py << "import json, sys\n"
          "bad = 0\n"
          "for n, line in enumerate(open(sys.argv[1], encoding='utf-8')):\n"
          "    text, valid, key, value = line.rstrip('\\n').split('\\t')\n"
          "    try:\n"
          "        doc = json.loads(text)\n"
          "    except ValueError:\n"
          "        doc = None\n"
          "    if (doc is not None) != (valid == '1'):\n"
          "        bad += 1; print('acceptance differs on line', n + 1)\n"
          "        continue\n"
          "    if doc is None:\n"
          "        continue\n"
          "    cut = lambda s: s.split('\\0')[0]\n"
          "    (k, v), = doc.items()\n"
          "    got = cut(v[0]) + '|' + cut(v[1]) if isinstance(v, list) else cut(v)\n"
          "    if cut(k) != key or got != value:\n"
          "        bad += 1; print('value differs on line', n + 1)\n"
          "print('differences', bad)\n";
  }
  const std::string command = python + " " + script.string() + " " + list.string() + " 2>&1";
  std::string output;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  std::filesystem::remove_all(folder);
  EXPECT_EQ(output, "differences 0\n");
}
