// The JSON push parser and its front end: a conformance table run byte by byte and in bulk, error
// kinds and positions, the front-end messages, byte-order marks, nesting depth and locale independence.
#include "json/JSON_Parser.h"
#include "json/JSON_Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kpn;

// Events as text: [ ] { } k:key s:text i:int d:double n t f, separated by spaces. Texts are taken
// with their length, so an escaped zero byte shows.
int RecordEvent(void *ctx, int type, const JsonValue *value) {
  // Events are added to the string passed as the context, so it must outlive the parser.
  std::string &out = *static_cast<std::string *>(ctx);
  if (!out.empty()) out += ' ';
  char buf[64];
  switch (type) {
    case JSON_T_ARRAY_BEGIN: out += '['; break;
    case JSON_T_ARRAY_END: out += ']'; break;
    case JSON_T_OBJECT_BEGIN: out += '{'; break;
    case JSON_T_OBJECT_END: out += '}'; break;
    case JSON_T_INTEGER:
      std::snprintf(buf, sizeof buf, "i:%lld", static_cast<long long>(value->vu.integer_value));
      out += buf;
      break;
    case JSON_T_FLOAT:
      std::snprintf(buf, sizeof buf, "d:%.17g", value->vu.float_value);
      out += buf;
      break;
    case JSON_T_NULL: out += 'n'; break;
    case JSON_T_TRUE: out += 't'; break;
    case JSON_T_FALSE: out += 'f'; break;
    case JSON_T_STRING:
    case JSON_T_KEY:
      out += type == JSON_T_KEY ? "k:" : "s:";
      // The length decides how much is taken; the terminator checked below is an extra promise of
      // the parser and may not be the first zero byte.
      out.append(value->vu.str.value, value->vu.str.length);
      EXPECT_EQ(value->vu.str.value[value->vu.str.length], '\0') << "texts are zero-terminated";
      break;
    default: out += '?';
  }
  // A nonzero reply tells the parser to go on; 0 would stop it.
  return 1;
}

// What one parse came to: the recorded events, and for a refused text where and why it was
// refused.
struct Outcome {
  bool ok;
  std::string events;
  long failAt;  // position of the rejected byte; -1 when JSON_parser_end refused the text
  int kind;
};

// Sets up a parser with the front end's depth limit and with comments allowed. The caller owns the
// result and must delete it.
JSON_parser_struct *NewRecordingParser(std::string *events) {
  JsonParserConfig config;
  InitJsonParserConfig(&config);
  config.callback = RecordEvent;
  config.callback_ctx = events;
  config.depth = kJsonFrontEndDepth;
  config.allow_comments = 1;
  return NewJsonParser(&config);
}

// Feeds the text and notes the first refusal. failAt stays at -2 as long as nothing was refused,
// so a text is accepted when it still holds -2 at the end. For [1,] the bytes 0 to 2 pass and the
// bracket at 3 is refused, giving 3; for [1 all bytes pass and the end refuses, giving -1.
Outcome Parse(const std::string &text, bool bytewise) {
  Outcome o{true, "", -2, 0};
  JSON_parser_struct *jc = NewRecordingParser(&o.events);
  if (bytewise) {
    for (size_t i = 0; i < text.size() && o.failAt == -2; ++i)
      if (!JSON_parser_char(jc, static_cast<unsigned char>(text[i]))) o.failAt = static_cast<long>(i);
  } else {
    // The bulk call returns how many bytes it took, which is also the position of the refused
    // byte.
    size_t accepted = JSON_parser_chars(jc, text.data(), text.size());
    if (accepted < text.size()) o.failAt = static_cast<long>(accepted);
  }
  // The end is asked for just when all bytes were taken. It also completes a number at top level,
  // which has no following byte to finish it.
  if (o.failAt == -2 && !JSON_parser_end(jc)) o.failAt = -1;
  if (o.failAt != -2) o.ok = false;
  // The kind is stored in the parser, so it must be read before the parser is deleted.
  o.kind = JsonParserErrorKind(jc);
  DeleteJsonParser(jc);
  return o;
}

// One row of a table. An accepted text is checked for its events and a refused one for position
// and kind; the fields of the other outcome are not looked at.
struct ConformanceCase {
  std::string text;
  bool ok;
  std::string events;  // when accepted
  long failAt;         // when rejected
  int kind;
};

// Every case is run byte by byte and in bulk, which must agree.
void RunCases(const std::vector<ConformanceCase> &cases) {
  for (const ConformanceCase &c : cases) {
    SCOPED_TRACE("text: " + c.text);
    for (bool bytewise : {true, false}) {
      SCOPED_TRACE(bytewise ? "byte by byte" : "in bulk");
      Outcome o = Parse(c.text, bytewise);
      EXPECT_EQ(o.ok, c.ok);
      if (c.ok) {
        EXPECT_EQ(o.events, c.events);
        EXPECT_EQ(o.kind, JSON_E_NONE);
      } else {
        EXPECT_EQ(o.failAt, c.failAt);
        EXPECT_EQ(o.kind, c.kind);
      }
    }
  }
}

// A text may be a single scalar. A number is not known to be complete until something follows it,
// so 5 is reported by the end, while -12 with a trailing space can be finished by the space. The
// sign of a negative zero is kept, and exponents beyond the range of a double give infinity or
// zero instead of an error.
TEST(JsonParserTest, AcceptsRfc8259TextsIncludingTopLevelScalars) {
  RunCases({
      {"[]", true, "[ ]", 0, 0},
      {"{}", true, "{ }", 0, 0},
      {" { \"a\" : [ 1 , { \"b\" : null } ] } ", true, "{ k:a [ i:1 { k:b n } ] }", 0, 0},
      {"5", true, "i:5", 0, 0},
      {"-12 ", true, "i:-12", 0, 0},
      {"1.5", true, "d:1.5", 0, 0},
      {"\"x\"", true, "s:x", 0, 0},
      {"true", true, "t", 0, 0},
      {"false /* c */", true, "f", 0, 0},
      {"null", true, "n", 0, 0},
      {"0e1", true, "d:0", 0, 0},
      {"-0E+2", true, "d:-0", 0, 0},
      {"[0e1,0.5E-1]", true, "[ d:0 d:0.050000000000000003 ]", 0, 0},
      {"[9223372036854775807,-9223372036854775808]", true,
       "[ i:9223372036854775807 i:-9223372036854775808 ]", 0, 0},
      // Beyond 64 bits an integer keeps its magnitude as a double.
      {"[9223372036854775808,-9223372036854775809]", true,
       "[ d:9.2233720368547758e+18 d:-9.2233720368547758e+18 ]", 0, 0},
      {"[1e400,-1e400,1e-400]", true, "[ d:inf d:-inf d:0 ]", 0, 0},
      {"[true,false,null,\"\"]", true, "[ t f n s: ]", 0, 0},
      {"{\"\":1}", true, "{ k: i:1 }", 0, 0},
  });
}

// These texts are outside the JSON standard but accepted: comments, a decimal point without digits
// after it, and printed forms of infinity and NaN, which arrive as null. An empty or blank text is
// also fine for the push parser and gives no events, whereas JsonParser::FromString refuses an
// empty one.
TEST(JsonParserTest, KeepsItsExtensions) {
  RunCases({
      {"", true, "", 0, 0},
      {" \t\r\n", true, "", 0, 0},
      {"/* only a comment */", true, "", 0, 0},
      {"[1.]", true, "[ d:1 ]", 0, 0},
      {"[1.e2]", true, "[ d:100 ]", 0, 0},
      {"1.", true, "d:1", 0, 0},
      {"[1.#INF00, -1.#IND]", true, "[ n n ]", 0, 0},
      {"[1/*c*/,2]", true, "[ i:1 i:2 ]", 0, 0},
      {"{/*a*/\"k\"/*b*/:/*c*/1.5/*d*/}", true, "{ k:k d:1.5 }", 0, 0},
      {"[true/**/,null]", true, "[ t n ]", 0, 0},
  });
}

// The position is that of the byte at which the text can no longer be valid, not where the faulty
// item began. In {"a":1,} that is the brace at 7. A lone low surrogate is refused at its fourth
// hex digit, 7, and a high surrogate at the following byte, 8, where its partner should start.
// Texts that merely stop too early have no such byte; the end refuses them, with one kind for all
// of these rows.
TEST(JsonParserTest, RejectsInvalidTextsAtTheOffendingByteWithItsKind) {
  RunCases({
      {"{\"a\":1,}", false, "", 7, JSON_E_EXPECTED_KEY},  // trailing comma in an object
      {"[1,]", false, "", 3, JSON_E_INVALID_CHAR},         // trailing comma in an array
      {"[-]", false, "", 2, JSON_E_INVALID_NUMBER},
      {"[01]", false, "", 2, JSON_E_INVALID_NUMBER},
      {"[1e5/*c*/]", false, "", 4, JSON_E_INVALID_NUMBER},  // no comment right after an exponent
      {"[1e]", false, "", 3, JSON_E_INVALID_NUMBER},
      {"[tru]", false, "", 4, JSON_E_INVALID_KEYWORD},
      {"[nul,1]", false, "", 4, JSON_E_INVALID_KEYWORD},
      {"[\"a\tb\"]", false, "", 3, JSON_E_INVALID_CHAR},  // raw tab inside a string
      {"[\"a\nb\"]", false, "", 3, JSON_E_INVALID_CHAR},
      {"[\x01]", false, "", 1, JSON_E_UNBALANCED_COLLECTION},
      {"[1,\x7F]", false, "", 3, JSON_E_INVALID_CHAR},
      {"[\"\\x\"]", false, "", 3, JSON_E_INVALID_ESCAPE_SEQUENCE},
      {"[\"\\uDC00\"]", false, "", 7, JSON_E_INVALID_UNICODE_SEQUENCE},  // lone low surrogate
      {"[\"\\uD83Dx\"]", false, "", 8, JSON_E_INVALID_UNICODE_SEQUENCE},
      {"[\"\\uD83D\\u0041\"]", false, "", 13, JSON_E_INVALID_UNICODE_SEQUENCE},
      {"[\"\\u00G0\"]", false, "", 6, JSON_E_INVALID_UNICODE_SEQUENCE},
      {"[1}", false, "", 2, JSON_E_UNBALANCED_COLLECTION},
      {"{\"a\":1]", false, "", 6, JSON_E_UNBALANCED_COLLECTION},
      {"]", false, "", 0, JSON_E_UNBALANCED_COLLECTION},
      {"x", false, "", 0, JSON_E_INVALID_CHAR},
      {"{1:2}", false, "", 1, JSON_E_EXPECTED_KEY},
      {"{\"a\" 1}", false, "", 5, JSON_E_EXPECTED_COLON},
      {"[1,2] x", false, "", 6, JSON_E_INVALID_CHAR},
      {"[1][2]", false, "", 3, JSON_E_INVALID_CHAR},
      {"1 2", false, "", 2, JSON_E_INVALID_CHAR},
      {"[/ 1]", false, "", 2, JSON_E_INVALID_CHAR},
      // Incomplete texts are refused by the end.
      {"[1", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"{\"a\":", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"tru", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"-", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"1e", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"\"open", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
      {"/* open", false, "", -1, JSON_E_UNBALANCED_COLLECTION},
  });
}

// Escapes become UTF-8, and a surrogate pair becomes one character: D83D and DE00 combine to
// 1F600, which takes four bytes. Bytes above 7F are copied without a check, so even 80 and FF,
// which are not valid UTF-8 here, pass through. An escaped zero stays inside the text, which is
// why that expected string is given with its length of 9.
TEST(JsonParserTest, DecodesEscapesAndPassesRawBytesThrough) {
  RunCases({
      {"[\"\\u00E9\"]", true, "[ s:\xC3\xA9 ]", 0, 0},
      {"[\"\\u0041\\u07FF\\uFFFF\"]", true, "[ s:A\xDF\xBF\xEF\xBF\xBF ]", 0, 0},
      {"[\"\\uD83D\\uDE00\"]", true, "[ s:\xF0\x9F\x98\x80 ]", 0, 0},
      {"[\"\\ud83d\\ude00x\"]", true, "[ s:\xF0\x9F\x98\x80x ]", 0, 0},
      {"[\"a\\\"b\\\\c\\/d\\b\\f\\n\\r\\t\"]", true, "[ s:a\"b\\c/d\b\f\n\r\t ]", 0, 0},
      {"[\"\xC3\xA9\x80\xFF\"]", true, "[ s:\xC3\xA9\x80\xFF ]", 0, 0},
      {std::string("[\"a\\u0000b\"]"), true, std::string("[ s:a\0b ]", 9), 0, 0},
      {"{\"k\\n\":\"v\"}", true, "{ k:k\n s:v }", 0, 0},
  });
}

TEST(JsonParserTest, LongScalarsGrowTheBufferAndLongRunsAreTheSameInBulk) {
  std::string longText(10000, 'x');
  // Two characters in the middle become an escape, so a long run has to stop, decode and resume:
  // 5000 letters, a line break, then 4998 letters.
  longText[5000] = '\\';
  longText[5001] = 'n';
  // A number of 401 digits, past the range of a double, so it comes out as infinity once it has
  // passed through the growing buffer.
  std::string digits = "1" + std::string(400, '0');
  RunCases({
      {"[\"" + longText + "\"]", true, "[ s:" + longText.substr(0, 5000) + "\n" + longText.substr(5002) + " ]", 0, 0},
      {"[" + digits + ".5]", true, "[ d:inf ]", 0, 0},
  });
}

TEST(JsonParserTest, RunsStopAtTheExactByteWhereverItFallsInABlock) {
  // Strings and digits are scanned in blocks; a stop byte at any offset must be found there.
  for (size_t at = 0; at < 40; ++at) {
    std::string text = "[\"" + std::string(40, 'a') + "\"]";
    // The bracket and the quote take the first two bytes, so offset at within the run is byte 2 +
    // at of the text.
    text[2 + at] = '\t';
    for (bool bytewise : {true, false}) {
      Outcome o = Parse(text, bytewise);
      EXPECT_EQ(o.failAt, static_cast<long>(2 + at)) << at;
    }
    std::string quoted = "[\"" + std::string(40, 'b') + "\"]";
    quoted[2 + at] = '"';
    // The early quote closes the string properly, so the refusal comes one byte later, where a
    // comma or bracket was needed.
    EXPECT_EQ(Parse(quoted, false).failAt, static_cast<long>(3 + at)) << "the byte after the early quote";
    std::string digits = "[1" + std::string(40, '7') + "]";
    digits[2 + at] = 'x';
    EXPECT_EQ(Parse(digits, false).failAt, static_cast<long>(2 + at)) << at;
    // At offset 39 the comma would stand right before the closing bracket and be refused as a
    // trailing comma, so the last offset is left out.
    if (at < 39) {  // a comma splits the digits into two numbers
      digits[2 + at] = ',';
      Outcome split = Parse(digits, false);
      EXPECT_TRUE(split.ok) << at;
      // Integers and doubles are both recorded with one colon, so two colons mean two numbers,
      // even where a part is too long for 64 bits and arrives as a double.
      EXPECT_EQ(std::count(split.events.begin(), split.events.end(), ':'), 2) << split.events;
    }
  }
}

TEST(JsonParserTest, NestingStopsAfterTheFrontEndLimit) {
  // The depths lie around 127, the default of a fresh configuration, to show that the front end's
  // larger limit is the one in force.
  for (int depth : {127, 128, 129, 1000}) {
    std::string text = std::string(depth, '[') + std::string(depth, ']');
    EXPECT_TRUE(Parse(text, false).ok) << depth;
  }
  std::string tooDeep = std::string(kJsonFrontEndDepth + 1, '[') + std::string(kJsonFrontEndDepth + 1, ']');
  for (bool bytewise : {true, false}) {
    Outcome o = Parse(tooDeep, bytewise);
    EXPECT_FALSE(o.ok);
    // Positions count from 0, so the first bracket beyond the limit stands at the position equal
    // to the limit.
    EXPECT_EQ(o.failAt, kJsonFrontEndDepth);
    EXPECT_EQ(o.kind, JSON_E_NESTING_DEPTH_REACHED);
  }
  std::string objects;
  // The loop runs one past the limit. Objects must count toward the depth just as arrays do.
  for (int i = 0; i <= kJsonFrontEndDepth; ++i) objects += "{\"a\":";
  EXPECT_EQ(Parse(objects, false).kind, JSON_E_NESTING_DEPTH_REACHED);

  // A million brackets fail cleanly through the front end.
  std::string error;
  // With a null deserialiser the text is just checked. The parse stops at the first bracket too
  // deep, so the rest of the million is never reached.
  EXPECT_FALSE(JsonParser::FromString(std::string(1000000, '[').c_str(), nullptr, &error));
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte 1000");
}

TEST(JsonParserTest, ConfigurationOfThePushParser) {
  JsonParserConfig config;
  InitJsonParserConfig(&config);
  EXPECT_EQ(config.depth, 127);
  EXPECT_EQ(config.allow_comments, 0);
  std::string events;
  config.callback = RecordEvent;
  config.callback_ctx = &events;

  // Comments are refused unless allowed; the depth limit counts containers.
  config.depth = 2;
  JSON_parser_struct *jc = NewJsonParser(&config);
  const char text[] = "[[1]]/**/";
  EXPECT_EQ(JSON_parser_chars(jc, text, 5), 5u);
  // The same parser goes on where the first call stopped. After the finished array it takes none
  // of the new bytes, since the slash would begin a comment.
  EXPECT_EQ(JSON_parser_chars(jc, text + 5, 1), 0u);
  EXPECT_EQ(events, "[ [ i:1 ] ]");
  DeleteJsonParser(jc);

  jc = NewJsonParser(&config);
  // With a depth of 2 the third bracket is refused, so two bytes are taken.
  EXPECT_EQ(JSON_parser_chars(jc, "[[[", 3), 2u);
  EXPECT_EQ(JsonParserErrorKind(jc), JSON_E_NESTING_DEPTH_REACHED);
  DeleteJsonParser(jc);

  // Floats left to the caller arrive as their text.
  struct FloatText {
    static int Record(void *ctx, int type, const JsonValue *value) {
      // In this mode a float event carries the text member of the union, so float_value must not
      // be read.
      if (type == JSON_T_FLOAT) *static_cast<std::string *>(ctx) = std::string(value->vu.str.value, value->vu.str.length);
      return 1;
    }
  };
  std::string floatText;
  // The configuration is filled with defaults again, so the depth of 2 set above does not carry
  // over.
  InitJsonParserConfig(&config);
  config.callback = FloatText::Record;
  config.callback_ctx = &floatText;
  config.handle_floats_manually = 1;
  jc = NewJsonParser(&config);
  EXPECT_EQ(JSON_parser_chars(jc, "[1.50e3 ]", 9), 9u);
  EXPECT_TRUE(JSON_parser_end(jc));
  // The text arrives as written, with its trailing zero and exponent, not rebuilt from a double.
  EXPECT_EQ(floatText, "1.50e3");
  DeleteJsonParser(jc);

  // A callback that returns 0 stops the parse.
  struct Stop {
    // Gives 0 for an integer and 1 for other events.
    static int Record(void *, int type, const JsonValue *) { return type != JSON_T_INTEGER; }
  };
  InitJsonParserConfig(&config);
  config.callback = Stop::Record;
  jc = NewJsonParser(&config);
  // The number at byte 6 is reported when the comma at byte 7 ends it. The callback then says
  // stop, so the comma counts as refused and 7 bytes were taken.
  EXPECT_EQ(JSON_parser_chars(jc, "[true,1,2]", 10), 7u);
  DeleteJsonParser(jc);

  EXPECT_TRUE(IsJsonWhiteSpaceText(" \t\r\n"));
  EXPECT_TRUE(IsJsonWhiteSpaceText(""));
  EXPECT_FALSE(IsJsonWhiteSpaceText(" x"));
  EXPECT_FALSE(IsJsonWhiteSpaceText(nullptr));
}

// Positions count from the first byte after a skipped mark: [x] fails at byte 1 with the mark or
// without it. A text refused by the end has no position in its message.
TEST(JsonParserTest, FrontEndMessagesCountBytesAfterTheByteOrderMark) {
  struct Case {
    const char *text;
    bool ok;
    const char *message;
  } cases[] = {
      {"\xEF\xBB\xBF[x]", false, "JSON_parser_char: syntax error, byte 1"},
      {"[x]", false, "JSON_parser_char: syntax error, byte 1"},
      {"\xEF\xBB\xBF{\"a\":1}", true, ""},
      {"\xEF\xBB\xBF", true, ""},  // a text: the mark is skipped whatever follows
      {"[1,2", false, "JSON_parser_end: syntax error"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_EQ(JsonParser::FromString(c.text, nullptr, &error), c.ok) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
  }
  std::string error = "untouched";
  // An empty or null text fails without a message, so a caller has to go by the reply and not by
  // the error text.
  EXPECT_FALSE(JsonParser::FromString("", nullptr, &error));
  EXPECT_FALSE(JsonParser::FromString(nullptr, nullptr, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_FALSE(JsonParser::FromString("[x]", nullptr, nullptr));  // no error text wanted

  // Streams and files skip the mark only in a first chunk of at least 4 bytes.
  std::istringstream bomOnly("\xEF\xBB\xBF");
  // With three bytes the mark is not skipped but parsed, so its first byte, at position 0, is the
  // error.
  EXPECT_FALSE(JsonParser::FromStream(bomOnly, nullptr, &error));
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte 0");
  std::istringstream withBom("\xEF\xBB\xBF[1, 2]");
  EXPECT_TRUE(JsonParser::FromStream(withBom, nullptr, &error));
  std::istringstream bad("[1]");
  // A stream that has already failed is refused before anything is read from it, and the error
  // text is left as it was.
  bad.setstate(std::ios::failbit);
  error = "untouched";
  EXPECT_FALSE(JsonParser::FromStream(bad, nullptr, &error));
  EXPECT_EQ(error, "untouched");

  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite("\xEF\xBB\xBF", 1, 3, file);
  // Writing moved the file position to the end; the parser reads from the current position.
  std::rewind(file);
  EXPECT_FALSE(JsonParser::FromFile(file, nullptr, &error));
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte 0");
  std::fclose(file);
  EXPECT_FALSE(JsonParser::FromFile(nullptr, nullptr, &error));
}

TEST(JsonParserTest, FrontEndReadsLargeInputsInChunks) {
  // Over 64 KB, with values straddling the chunk boundaries.
  std::string text = "\xEF\xBB\xBF[";
  // The numbers have differing lengths, so chunk boundaries fall at different places within them,
  // and a number cut in two must be put together again.
  for (int i = 0; i < 30000; ++i) text += (i ? "," : "") + std::to_string(i * 7) + ".25";
  text += "]";
  std::string error;
  std::istringstream in(text);
  EXPECT_TRUE(JsonParser::FromStream(in, nullptr, &error)) << error;
  FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::fputs("x", file);  // one bad byte at the very end
  std::rewind(file);
  EXPECT_FALSE(JsonParser::FromFile(file, nullptr, &error));
  // The extra byte stands at text.size() in the file, and the three bytes of the mark are not
  // counted. The position must therefore be summed over all chunks, not taken within the last one.
  EXPECT_EQ(error, "JSON_parser_char: syntax error, byte " + std::to_string(text.size() - 3));
  std::fclose(file);
}

// C functions such as strtod expect the decimal separator of the current locale. Under a locale
// with a comma they would stop at the point and read 2.5 as 2.
TEST(JsonParserTest, NumbersIgnoreACommaDecimalLocale) {
  struct Doubles {
    static int Record(void *ctx, int type, const JsonValue *value) {
      if (type == JSON_T_FLOAT) static_cast<std::vector<double> *>(ctx)->push_back(value->vu.float_value);
      return 1;
    }
  };
  std::vector<double> values;
  JsonParserConfig config;
  InitJsonParserConfig(&config);
  config.callback = Doubles::Record;
  config.callback_ctx = &values;
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "scripts/setup.sh makes the locale de_DE.UTF-8";
  // Makes sure the comma is really in force; otherwise the test would pass without showing
  // anything.
  EXPECT_EQ(*std::localeconv()->decimal_point, ',');
  JSON_parser_struct *jc = NewJsonParser(&config);
  const char text[] = "[2.5, 1e-1, -0.125]";
  // The size minus 1 leaves out the literal's zero byte. The outcome is kept in a variable and
  // checked after the locale has been put back.
  bool ok = JSON_parser_chars(jc, text, sizeof text - 1) == sizeof text - 1 && JSON_parser_end(jc);
  DeleteJsonParser(jc);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_TRUE(ok);
  EXPECT_EQ(values, (std::vector<double>{2.5, 0.1, -0.125}));
}

}  // namespace
