/*
** The JSON push parser and its front end kpn::JsonParser.
**
** The push parser (JSON_parser_struct and the plain functions below) is internal to the library: a
** table-driven state machine fed one byte at a time, which checks the text against RFC 8259 plus a
** few extensions (/ * * / comments, "1." and "1.e5", non-finite forms such as 1.#INF that read as
** null, a text of only white space or comments) and reports values to a callback as events.
** kpn::JsonParser (exported) feeds it from a FILE*, a stream or a text and turns its events into
** calls on a kpn::IJsonDeserializer.
**
** Numbers are converted with a "." decimal point whatever the process locale. The front end allows
** at most kJsonFrontEndDepth nested containers, because the values built from a document are
** destroyed, copied, compared and written recursively, one stack frame per level.
*/
#pragma once
#include "inc/Export.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>

namespace kpn {

class Dom;
class IJsonDeserializer;

// ---- push parser (internal) ---------------------------------------------------------------------------

// Event kinds handed to the callback; 0 is also "no value being collected".
enum JsonEventType {
  JSON_T_NONE = 0,
  JSON_T_ARRAY_BEGIN = 1,
  JSON_T_ARRAY_END = 2,
  JSON_T_OBJECT_BEGIN = 3,
  JSON_T_OBJECT_END = 4,
  JSON_T_INTEGER = 5,
  JSON_T_FLOAT = 6,
  JSON_T_NULL = 7,
  JSON_T_TRUE = 8,
  JSON_T_FALSE = 9,
  JSON_T_STRING = 10,
  JSON_T_KEY = 11,
};

enum JsonParseError {
  JSON_E_NONE = 0,
  JSON_E_INVALID_CHAR = 1,
  JSON_E_INVALID_KEYWORD = 2,
  JSON_E_INVALID_ESCAPE_SEQUENCE = 3,
  JSON_E_INVALID_UNICODE_SEQUENCE = 4,
  JSON_E_INVALID_NUMBER = 5,
  JSON_E_NESTING_DEPTH_REACHED = 6,
  JSON_E_UNBALANCED_COLLECTION = 7,
  JSON_E_EXPECTED_KEY = 8,
  JSON_E_EXPECTED_COLON = 9,
  JSON_E_OUT_OF_MEMORY = 10,
};

// The argument of an event: the integer (5), the double (6, or its text when floats are left to
// the caller), the text of a string or key (10, 11; zero-terminated, valid during the call only).
struct JsonValue {
  union {
    int64_t integer_value;
    double float_value;
    struct {
      const char *value;
      size_t length;
    } str;
  } vu;
};

// Returns non-zero to go on; 0 rejects the text.
typedef int (*JsonParserCallback)(void *ctx, int type, const JsonValue *value);

struct JsonParserConfig {
  JsonParserCallback callback;
  void *callback_ctx;
  int depth;  // nested containers allowed; below 1 unlimited (0 is taken as 1)
  int allow_comments;
  int handle_floats_manually;  // floats reach the callback as their text
  void *(*malloc)(size_t);
  void (*free)(void *);
};

// No callback, depth 127, comments off, floats converted, the standard allocation functions.
void InitJsonParserConfig(JsonParserConfig *config);

const int kJsonModeStackBuiltIn = 128;
const size_t kJsonParseBufferBuiltIn = 3500;
// Nested containers the front end allows; one more is error kind 6.
const int kJsonFrontEndDepth = 1000;

struct JSON_parser_struct {
  JsonParserCallback callback;
  void *ctx;
  signed char state;
  signed char before_comment_state;
  signed char type;  // event kind of the value being collected, 0 when none
  unsigned char escaped;
  unsigned char comment;
  unsigned char allow_comments;
  unsigned char handle_floats_manually;
  signed char error;
  char decimal_point;  // always "."; numbers ignore the process locale
  uint16_t utf16_high_surrogate;
  int current_char;
  int depth;  // -1 unlimited
  int top;    // index of the top of the mode stack, -1 when empty
  int stack_capacity;
  signed char *stack;
  char *parse_buffer;
  size_t parse_buffer_capacity;
  size_t parse_buffer_count;
  signed char static_stack[kJsonModeStackBuiltIn];
  char static_parse_buffer[kJsonParseBufferBuiltIn];
  void *(*malloc)(size_t);
  void (*free)(void *);
};

// Null config: the defaults. Returns null when an allocation fails; free with DeleteJsonParser.
JSON_parser_struct *NewJsonParser(const JsonParserConfig *config);
void DeleteJsonParser(JSON_parser_struct *jc);
// Back to the start of a text; 0 only when the mode stack cannot be set up.
int ResetJsonParser(JSON_parser_struct *jc);
// Feeds one byte (0 to 255): non-zero while the text is acceptable, 0 when it is rejected (the
// parser is then not fed again; JsonParserErrorKind tells why).
int JSON_parser_char(JSON_parser_struct *jc, int next_char);
// Feeds count bytes as JSON_parser_char would one by one; returns how many were accepted (count,
// or the position of the rejected byte).
size_t JSON_parser_chars(JSON_parser_struct *jc, const char *bytes, size_t count);
// Declares the end of the text: non-zero when a complete text (or none, only white space and
// comments) was read; reports a top-level number or keyword still pending.
int JSON_parser_end(JSON_parser_struct *jc);
int JsonParserErrorKind(const JSON_parser_struct *jc);
// True when every byte of the zero-terminated text is a space, tab, line feed or carriage return.
bool IsJsonWhiteSpaceText(const char *text);

// The parser the front end uses: events go to target (none when null), comments allowed, floats
// converted, at most kJsonFrontEndDepth nested containers. Null when an allocation fails.
JSON_parser_struct *NewFrontEndJsonParser(IJsonDeserializer *target);

// Reads a whole text of length bytes (no byte-order mark) into target, which must be null, when the
// text keeps to the strict part of the grammar that the direct scanner takes (json/JSON_Scanner.cpp);
// false otherwise, with target null again, for the push parser to read it.
bool ScanJsonText(Dom &target, const char *text, size_t length);

// ---- front end (exported) -----------------------------------------------------------------------------

// Parses a whole JSON text into the events of a deserializer (null: only checks the text). A UTF-8
// byte-order mark at the start is skipped. On a rejected byte the error text is
// "JSON_parser_char: syntax error, byte N", N the 0-based position of that byte after the mark; on
// an incomplete text "JSON_parser_end: syntax error". error may be null.
class OSTR_EXPORT JsonParser {
 public:
  // Reads the open file in chunks of 64 KB; false at once for a null file.
  static bool FromFile(FILE *file, IJsonDeserializer *target, std::string *error);
  // Reads the stream in chunks of 64 KB; false at once, no message, when it is not good.
  static bool FromStream(std::istream &in, IJsonDeserializer *target, std::string *error);
  // Parses the zero-terminated text; false at once, no message, for a null or empty text.
  static bool FromString(const char *text, IJsonDeserializer *target, std::string *error);
};

}  // namespace kpn
