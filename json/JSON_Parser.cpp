/*
** The JSON push parser (internal) and its front end kpn::JsonParser (exported).
**
** The parser checks each byte with one lookup in the state table below, except inside runs that the
** table would take without a change (the plain bytes of a string, the digits of a number, white
** space between values), which are taken at once. It collects the text of each scalar in a parse
** buffer (built-in 3,500 bytes, doubled on the heap when a scalar is longer) and keeps the open
** containers on a mode stack (built-in 128 entries, doubled when deeper). Values are reported at the
** byte that ends them; structural bytes are never collected.
**
** The grammar is RFC 8259 in full: the start state takes every value a member may hold, so a lone
** number, string or keyword is a whole text (a number or keyword still open at the end is reported by
** JSON_parser_end), and a zero may take an exponent (0e1). An integer beyond 64 bits is reported as a
** double. Numbers ignore the process locale. A closing bracket that does not match is refused before
** its end event goes out, so a receiver never sees an end without a container.
*/
#include "json/JSON_Parser.h"

#include "json/JSON_Escape.h"
#include "json/JSON_Number.h"
#include "json/JSON_Reader.h"
#include "json/JSON_TextScan.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <memory>

namespace kpn {

namespace {

using jsonscan::DigitRun;
using jsonscan::IsDigit;
using jsonscan::PlainStringRun;

const signed char XX = -1;  // rejected

// Character classes.
enum {
  C_SPACE,  // space
  C_WHITE,  // tab, line feed, carriage return
  C_LCURB,  // {
  C_RCURB,  // }
  C_LSQRB,  // [
  C_RSQRB,  // ]
  C_COLON,  // :
  C_COMMA,  // ,
  C_QUOTE,  // "
  C_BACKS,  // backslash
  C_SLASH,  // /
  C_PLUS,   // +
  C_MINUS,  // -
  C_POINT,  // .
  C_STAR,   // *
  C_ZERO,   // 0
  C_DIGIT,  // 1 to 9
  C_LOW_A,
  C_LOW_B,
  C_LOW_C,
  C_LOW_D,
  C_LOW_E,
  C_LOW_F,
  C_LOW_L,
  C_LOW_N,
  C_LOW_R,
  C_LOW_S,
  C_LOW_T,
  C_LOW_U,
  C_ABCDF,  // A B C D F
  C_E,      // E
  C_ETC,    // every other printable byte, 127, and every byte from 128 up
  NR_CLASSES
};

// Class of each byte below 128; XX for the control bytes rejected in every state.
const signed char kAsciiClass[128] = {
    XX,      XX,      XX,      XX,      XX,      XX,      XX,      XX,
    XX,      C_WHITE, C_WHITE, XX,      XX,      C_WHITE, XX,      XX,
    XX,      XX,      XX,      XX,      XX,      XX,      XX,      XX,
    XX,      XX,      XX,      XX,      XX,      XX,      XX,      XX,

    C_SPACE, C_ETC,   C_QUOTE, C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,
    C_ETC,   C_ETC,   C_STAR,  C_PLUS,  C_COMMA, C_MINUS, C_POINT, C_SLASH,
    C_ZERO,  C_DIGIT, C_DIGIT, C_DIGIT, C_DIGIT, C_DIGIT, C_DIGIT, C_DIGIT,
    C_DIGIT, C_DIGIT, C_COLON, C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,

    C_ETC,   C_ABCDF, C_ABCDF, C_ABCDF, C_ABCDF, C_E,     C_ABCDF, C_ETC,
    C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,
    C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_ETC,
    C_ETC,   C_ETC,   C_ETC,   C_LSQRB, C_BACKS, C_RSQRB, C_ETC,   C_ETC,

    C_ETC,   C_LOW_A, C_LOW_B, C_LOW_C, C_LOW_D, C_LOW_E, C_LOW_F, C_ETC,
    C_ETC,   C_ETC,   C_ETC,   C_ETC,   C_LOW_L, C_ETC,   C_LOW_N, C_ETC,
    C_ETC,   C_ETC,   C_LOW_R, C_LOW_S, C_LOW_T, C_LOW_U, C_ETC,   C_ETC,
    C_ETC,   C_ETC,   C_ETC,   C_LCURB, C_ETC,   C_RCURB, C_ETC,   C_ETC,
};

// States.
enum {
  GO,  // start
  OK,  // after a value
  OB,  // after {
  KE,  // after , in an object
  CO,  // after a key
  VA,  // value expected
  AR,  // after [
  ST,  // inside a string
  ES,  // after a backslash
  U1,  // \u and 1, 2, 3 hex digits expected
  U2,
  U3,
  U4,  // fourth hex digit expected
  MI,  // after -
  ZE,  // after a leading 0
  IN,  // in integer digits
  FR,  // in fraction digits
  E1,  // after the exponent letter
  E2,  // after the exponent sign
  E3,  // in exponent digits
  T1,  // after t, tr, tru
  T2,
  T3,
  F1,  // after f, fa, fal, fals
  F2,
  F3,
  F4,
  N1,  // after n, nu, nul
  N2,
  N3,
  C1,  // after a / that opens a comment
  C2,  // inside a comment
  C3,  // after * in a comment
  FX,  // after a decimal point
  D1,  // after a high surrogate
  D2,  // after its backslash
  NF,  // in a non-finite number
  NR_STATES
};

// Next state (0 and up), action (-2 to -23, see JSON_parser_char) or XX per state and class. The
// start state takes what the value state takes, and a leading zero takes an exponent (-15).
const signed char kStateTransitionTable[NR_STATES][NR_CLASSES] = {
/*           sp  wh   {   }   [   ]   :   ,   "  \\   /   +   -   .   *   0 1-9   a   b   c   d   e   f   l   n   r   s   t   u ABF   E etc */
    /*  0 GO */ {  0,  0, -6, XX, -5, XX, XX, XX,-17, XX,-10, XX,-18, XX, XX,-19,-20, XX, XX, XX, XX, XX,-12, XX,-14, XX, XX,-13, XX, XX, XX, XX},
    /*  1 OK */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX,-10, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /*  2 OB */ {  2,  2, XX, -9, XX, XX, XX, XX,-17, XX,-10, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /*  3 KE */ {  3,  3, XX, XX, XX, XX, XX, XX,-17, XX,-10, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /*  4 CO */ {  4,  4, XX, XX, XX, XX, -2, XX, XX, XX,-10, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /*  5 VA */ {  5,  5, -6, XX, -5, XX, XX, XX,-17, XX,-10, XX,-18, XX, XX,-19,-20, XX, XX, XX, XX, XX,-12, XX,-14, XX, XX,-13, XX, XX, XX, XX},
    /*  6 AR */ {  6,  6, -6, XX, -5, -7, XX, XX,-17, XX,-10, XX,-18, XX, XX,-19,-20, XX, XX, XX, XX, XX,-12, XX,-14, XX, XX,-13, XX, XX, XX, XX},
    /*  7 ST */ {  7, XX,  7,  7,  7,  7,  7,  7, -4,-21,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7},
    /*  8 ES */ { XX, XX, XX, XX, XX, XX, XX, XX,  7,  7,  7, XX, XX, XX, XX, XX, XX, XX,  7, XX, XX, XX,  7, XX,  7,  7, XX,  7,  9, XX, XX, XX},
    /*  9 U1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 10, 10, 10, 10, 10, 10, 10, 10, XX, XX, XX, XX, XX, XX, 10, 10, XX},
    /* 10 U2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 11, 11, 11, 11, 11, 11, 11, 11, XX, XX, XX, XX, XX, XX, 11, 11, XX},
    /* 11 U3 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 12, 12, 12, 12, 12, 12, 12, 12, XX, XX, XX, XX, XX, XX, 12, 12, XX},
    /* 12 U4 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX,-22,-22,-22,-22,-22,-22,-22,-22, XX, XX, XX, XX, XX, XX,-22,-22, XX},
    /* 13 MI */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 14, 15, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 14 ZE */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX,-10, XX, XX,-16, XX, XX, XX, XX, XX, XX, XX,-15, XX, XX, XX, XX, XX, XX, XX, XX,-15, XX},
    /* 15 IN */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX,-10, XX, XX,-16, XX, 15, 15, XX, XX, XX, XX,-15, XX, XX, XX, XX, XX, XX, XX, XX,-15, XX},
    /* 16 FR */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX,-10, XX, XX, XX, XX, 16, 16, XX, XX, XX, XX, 17, XX, XX, XX, XX, XX, XX, XX, XX, 17, XX},
    /* 17 E1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 18, 18, XX, XX, 19, 19, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 18 E2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 19, 19, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 19 E3 */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX, XX, XX, XX, XX, XX, 19, 19, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 20 T1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 21, XX, XX, XX, XX, XX, XX},
    /* 21 T2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 22, XX, XX, XX},
    /* 22 T3 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX,  1, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 23 F1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 24, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 24 F2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 25, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 25 F3 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 26, XX, XX, XX, XX, XX},
    /* 26 F4 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX,  1, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 27 N1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 28, XX, XX, XX},
    /* 28 N2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 29, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 29 N3 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX,  1, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 30 C1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, 31, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 31 C2 */ { 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 32, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
    /* 32 C3 */ { 31, 31, 31, 31, 31, 31, 31, 31, 31, 31,-11, 31, 31, 31, 32, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31, 31},
    /* 33 FX */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX, XX, XX, XX, XX, XX, 16, 16,-23,-23,-23,-23, 17,-23,-23,-23,-23,-23,-23,-23,-23, 17,-23},
    /* 34 D1 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, 35, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX},
    /* 35 D2 */ { XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX, XX,  9, XX, XX, XX},
    /* 36 NF */ {  1,  1, XX, -8, XX, -7, XX, -3, XX, XX, XX, XX, XX, XX, XX, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36, 36},
};

// Modes on the stack.
enum { MODE_ARRAY = 1, MODE_DONE = 2, MODE_KEY = 3, MODE_OBJECT = 4 };

// Error kind of a byte that its class or the table rejects, by the state it met.
int RejectionKind(int state, int cls) {
  switch (state) {
    case GO:
      return (cls == C_RCURB || cls == C_RSQRB) ? JSON_E_UNBALANCED_COLLECTION : JSON_E_INVALID_CHAR;
    case OB:
    case KE:
      return JSON_E_EXPECTED_KEY;
    case CO:
      return JSON_E_EXPECTED_COLON;
    case AR:
      return JSON_E_UNBALANCED_COLLECTION;
    case U1:
    case U2:
    case U3:
    case U4:
    case D1:
    case D2:
      return JSON_E_INVALID_UNICODE_SEQUENCE;
    case MI:
    case ZE:
    case IN:
    case FR:
    case E1:
    case E2:
    case E3:
      return JSON_E_INVALID_NUMBER;
    case T1:
    case T2:
    case T3:
    case F1:
    case F2:
    case F3:
    case F4:
    case N1:
    case N2:
    case N3:
      return JSON_E_INVALID_KEYWORD;
    default:
      return JSON_E_INVALID_CHAR;
  }
}

inline int Reject(JSON_parser_struct *jc, int kind) {
  jc->error = static_cast<signed char>(kind);
  return 0;
}

// Opens a container level. Limited depth: error kind 6 when as many containers as the depth are open
// (the bottom entry, mode done, is no container). The stack doubles when full (error kind 10 when
// that allocation fails).
bool GrowModeStack(JSON_parser_struct *jc) {
  int capacity = jc->stack_capacity * 2;
  signed char *grown = static_cast<signed char *>(jc->malloc(static_cast<size_t>(capacity)));
  if (!grown) return Reject(jc, JSON_E_OUT_OF_MEMORY);
  std::memcpy(grown, jc->stack, static_cast<size_t>(jc->stack_capacity));
  if (jc->stack != jc->static_stack) jc->free(jc->stack);
  jc->stack = grown;
  jc->stack_capacity = capacity;
  return true;
}

inline bool PushMode(JSON_parser_struct *jc, int mode) {
  if (jc->depth >= 0 && jc->top >= jc->depth) return Reject(jc, JSON_E_NESTING_DEPTH_REACHED);
  int next = jc->top + 1;
  if (next >= jc->stack_capacity && !GrowModeStack(jc)) return false;
  jc->stack[next] = static_cast<signed char>(mode);
  jc->top = next;
  return true;
}

// Closes a level: only when the top holds the expected mode.
inline bool PopMode(JSON_parser_struct *jc, int mode) {
  if (jc->top < 0 || jc->stack[jc->top] != mode) return false;
  jc->top -= 1;
  return true;
}

inline int TopMode(const JSON_parser_struct *jc) { return jc->top >= 0 ? jc->stack[jc->top] : 0; }

// Makes room for extra more bytes and the terminating zero, doubling the capacity (error kind 10 when
// that allocation fails).
bool GrowParseBuffer(JSON_parser_struct *jc, size_t extra) {
  size_t capacity = jc->parse_buffer_capacity;
  while (jc->parse_buffer_count + extra + 1 > capacity) capacity *= 2;
  char *grown = static_cast<char *>(jc->malloc(capacity));
  if (!grown) return Reject(jc, JSON_E_OUT_OF_MEMORY);
  std::memcpy(grown, jc->parse_buffer, jc->parse_buffer_count + 1);
  if (jc->parse_buffer != jc->static_parse_buffer) jc->free(jc->parse_buffer);
  jc->parse_buffer = grown;
  jc->parse_buffer_capacity = capacity;
  return true;
}

inline bool AppendByte(JSON_parser_struct *jc, char c) {
  if (jc->parse_buffer_count + 2 > jc->parse_buffer_capacity && !GrowParseBuffer(jc, 1)) return false;
  jc->parse_buffer[jc->parse_buffer_count++] = c;
  jc->parse_buffer[jc->parse_buffer_count] = '\0';
  return true;
}

inline void DropLastByte(JSON_parser_struct *jc) {
  jc->parse_buffer[--jc->parse_buffer_count] = '\0';
}

inline void ClearParseBuffer(JSON_parser_struct *jc) {
  jc->parse_buffer_count = 0;
  jc->parse_buffer[0] = '\0';
}

inline bool Emit(JSON_parser_struct *jc, int type, const JsonValue *value) {
  return !jc->callback || jc->callback(jc->ctx, type, value) != 0;
}

// Hands the value collected in the buffer to the callback (a callback that returns 0 rejects the
// text, without an error kind), then empties the buffer. Trailing white space of a number is ignored.
bool ReportPendingValue(JSON_parser_struct *jc) {
  if (jc->callback && jc->type != JSON_T_NONE) {
    JsonValue value;
    const JsonValue *argument = nullptr;
    int type = jc->type;
    const char *first = jc->parse_buffer;
    const char *last = first + jc->parse_buffer_count;
    if (type == JSON_T_INTEGER || type == JSON_T_FLOAT) {
      while (last > first && jsonnum::IsScanSpace(last[-1])) --last;
      bool overflow = false;
      if (type == JSON_T_INTEGER) {
        jsonnum::ToInt64(first, last, &value.vu.integer_value, &overflow);
        // An integer beyond 64 bits keeps its magnitude as a double rather than saturating.
        if (overflow) type = JSON_T_FLOAT;
      }
      if (type == JSON_T_FLOAT) {
        if (jc->handle_floats_manually) {
          value.vu.str.value = first;
          value.vu.str.length = static_cast<size_t>(last - first);
        } else {
          value.vu.float_value = 0.0;
          jsonnum::ToDouble(first, last, &value.vu.float_value);
        }
      }
      argument = &value;
    } else if (type == JSON_T_STRING) {
      value.vu.str.value = jc->parse_buffer;
      value.vu.str.length = jc->parse_buffer_count;
      argument = &value;
    }
    if (!jc->callback(jc->ctx, type, argument)) return false;
  }
  ClearParseBuffer(jc);
  return true;
}

// Replaces the \uXXXX at the end of the buffer by the UTF-8 of its code point; a high surrogate is
// kept pending until its low half follows. False for a low surrogate without its high half, or a
// high one followed by anything but a low one.
bool DecodeUnicodeEscape(JSON_parser_struct *jc) {
  const char *hex = jc->parse_buffer + jc->parse_buffer_count - 4;
  uint32_t unit = 0;
  for (int i = 0; i < 4; ++i) unit = unit * 16 + static_cast<uint32_t>(jsonesc::HexDigit(hex[i]));
  jc->parse_buffer_count -= 6;
  uint32_t cp;
  if (jc->utf16_high_surrogate) {
    if (unit < 0xDC00 || unit > 0xDFFF) return false;
    cp = 0x10000 + ((jc->utf16_high_surrogate & 0x3FFu) << 10) + (unit & 0x3FFu);
    jc->utf16_high_surrogate = 0;
  } else if (unit >= 0xD800 && unit <= 0xDBFF) {
    jc->utf16_high_surrogate = static_cast<uint16_t>(unit);
    jc->parse_buffer[jc->parse_buffer_count] = '\0';
    return true;
  } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
    return false;
  } else {
    cp = unit;
  }
  size_t n = jsonesc::EncodeUtf8(cp, jc->parse_buffer + jc->parse_buffer_count);
  jc->parse_buffer_count += n;
  jc->parse_buffer[jc->parse_buffer_count] = '\0';
  return true;
}

// Resolves the byte after a backslash in place of the backslash already in the buffer; \u is put
// back whole for DecodeUnicodeEscape.
bool ResolveEscape(JSON_parser_struct *jc, int c) {
  jc->escaped = 0;
  DropLastByte(jc);
  if (c == 'u') return AppendByte(jc, '\\') && AppendByte(jc, 'u');
  char resolved = jsonesc::ResolveSimpleEscape(static_cast<char>(c));
  if (!resolved) return Reject(jc, JSON_E_INVALID_ESCAPE_SEQUENCE);
  return AppendByte(jc, resolved);
}

// Runs one of the structural actions (-2 to -10) of the state table; their byte is not collected.
int DoAction(JSON_parser_struct *jc, int action) {
  switch (action) {
    case -2:  // : after a key
      if (!PopMode(jc, MODE_KEY) || !PushMode(jc, MODE_OBJECT)) return 0;
      jc->state = VA;
      return 1;
    case -3:  // , after a value
      if (!ReportPendingValue(jc)) return 0;
      switch (TopMode(jc)) {
        case MODE_ARRAY:
          jc->type = JSON_T_NONE;
          jc->state = VA;
          return 1;
        case MODE_OBJECT:
          PopMode(jc, MODE_OBJECT);
          PushMode(jc, MODE_KEY);
          jc->type = JSON_T_NONE;
          jc->state = KE;
          return 1;
        default:
          return 0;
      }
    case -4:  // closing quote
      switch (TopMode(jc)) {
        case MODE_KEY: {
          jc->type = JSON_T_NONE;
          jc->state = CO;
          if (jc->callback) {
            JsonValue value;
            value.vu.str.value = jc->parse_buffer;
            value.vu.str.length = jc->parse_buffer_count;
            if (!jc->callback(jc->ctx, JSON_T_KEY, &value)) return 0;
          }
          ClearParseBuffer(jc);
          return 1;
        }
        case MODE_ARRAY:
        case MODE_OBJECT:
        case MODE_DONE:  // a string as the whole text
          if (!ReportPendingValue(jc)) return 0;
          jc->type = JSON_T_NONE;
          jc->state = OK;
          return 1;
        default:
          return 0;
      }
    case -5:  // [
      if (!Emit(jc, JSON_T_ARRAY_BEGIN, nullptr) || !PushMode(jc, MODE_ARRAY)) return 0;
      jc->state = AR;
      return 1;
    case -6:  // {
      if (!Emit(jc, JSON_T_OBJECT_BEGIN, nullptr) || !PushMode(jc, MODE_KEY)) return 0;
      jc->state = OB;
      return 1;
    case -7:  // ]
    case -8:  // }
      if (!ReportPendingValue(jc)) return 0;
      // The level is closed before the end event goes out, so that an unbalanced bracket never
      // reaches the receiver as an end it has no container for.
      if (!PopMode(jc, action == -7 ? MODE_ARRAY : MODE_OBJECT))
        return Reject(jc, JSON_E_UNBALANCED_COLLECTION);
      if (!Emit(jc, action == -7 ? JSON_T_ARRAY_END : JSON_T_OBJECT_END, nullptr)) return 0;
      jc->type = JSON_T_NONE;
      jc->state = OK;
      return 1;
    case -9:  // } right after {
      ClearParseBuffer(jc);
      if (!PopMode(jc, MODE_KEY) || !Emit(jc, JSON_T_OBJECT_END, nullptr)) return 0;
      jc->state = OK;
      return 1;
    case -10:  // / opening a comment
      if (!jc->allow_comments) return 0;
      if (!ReportPendingValue(jc)) return 0;
      jc->before_comment_state = (jc->state == ZE || jc->state == IN || jc->state == FR)
                                     ? static_cast<signed char>(OK)
                                     : jc->state;
      jc->type = JSON_T_NONE;
      jc->state = C1;
      jc->comment = 1;
      return 1;
    default:
      return 0;
  }
}

// Appends count bytes at once (error kind 10 when the buffer cannot grow).
inline bool AppendBytes(JSON_parser_struct *jc, const unsigned char *bytes, size_t count) {
  if (jc->parse_buffer_count + count + 1 > jc->parse_buffer_capacity && !GrowParseBuffer(jc, count))
    return false;
  std::memcpy(jc->parse_buffer + jc->parse_buffer_count, bytes, count);
  jc->parse_buffer_count += count;
  jc->parse_buffer[jc->parse_buffer_count] = '\0';
  return true;
}

// Class of every byte: the table above below 128, other characters from 128 up.
struct ByteClassTable {
  signed char cls[256];
  ByteClassTable() {
    for (int c = 0; c < 256; ++c) cls[c] = c < 128 ? kAsciiClass[c] : static_cast<signed char>(C_ETC);
  }
};
const ByteClassTable kByteClass;

// Byte kinds of the runs that FeedBytes takes without the state table, and the run each state takes.
enum : unsigned char { RUN_NONE = 0, RUN_STRING = 1, RUN_DIGIT = 2, RUN_SPACE = 4 };

struct RunTable {
  unsigned char kind[256];
  unsigned char byState[NR_STATES];
  RunTable() {
    for (int c = 0; c < 256; ++c) {
      // Inside a string every byte but the quote, the backslash and the control bytes stays put.
      kind[c] = (c >= 32 && c != '"' && c != '\\') ? RUN_STRING : RUN_NONE;
      if (c >= '0' && c <= '9') kind[c] |= RUN_DIGIT;
    }
    kind[static_cast<unsigned char>(' ')] |= RUN_SPACE;
    kind[static_cast<unsigned char>('\t')] |= RUN_SPACE;
    kind[static_cast<unsigned char>('\n')] |= RUN_SPACE;
    kind[static_cast<unsigned char>('\r')] |= RUN_SPACE;
    for (int s = 0; s < NR_STATES; ++s) byState[s] = RUN_NONE;
    byState[ST] = RUN_STRING;
    for (int s : {IN, FR, E3}) byState[s] = RUN_DIGIT;
    // White space between values; only while no value is being collected (after a keyword it is).
    for (int s : {GO, OK, OB, KE, CO, VA, AR}) byState[s] = RUN_SPACE;
  }
};
const RunTable kRuns;

// Scans a number of the standard form from bytes[i] (jsonscan::ScanStandardNumber). True when it ends
// before count: *end is the byte after it, *state the table's state there (ZE, IN, FR or E3) and
// *isFloat whether it has a fraction or an exponent. False for anything else (a lenient form such as
// "1." or "1.#INF", an incomplete exponent, the end of the block), which the table then takes byte by
// byte.
inline bool ScanNumber(const unsigned char *bytes, size_t i, size_t count, size_t *end, int *state,
                       bool *isFloat) {
  jsonscan::NumberForm form;
  if (!jsonscan::ScanStandardNumber(bytes, i, count, end, &form)) return false;
  static const int kStates[] = {ZE, IN, FR, E3};
  *state = kStates[form];
  *isFloat = form == jsonscan::NUMBER_Fraction || form == jsonscan::NUMBER_Exponent;
  return true;
}

// Feeds count bytes and returns how many were accepted (count, or the position of the rejected
// byte, after which the parser is not fed again).
//
// Per byte: its class (control bytes are rejected in every state); the parse buffer (an escape is
// resolved; inside a comment nothing is collected, outside a value white space is not); then one
// lookup in the state table, whose negative entries are the actions of DoAction. Runs that the table
// would take byte by byte without an action or a change of state are taken at once with the same
// effect: the plain bytes of a string, the digits of a number, white space between values. The hot
// fields live in locals and are written back around every action.
size_t FeedBytes(JSON_parser_struct *jc, const unsigned char *bytes, size_t count) {
  int state = jc->state;
  int type = jc->type;
  bool comment = jc->comment != 0;
  bool plain = !jc->escaped && !comment;  // the byte is collected by the ordinary rule
  size_t i = 0;
  while (i < count) {
    unsigned char run = kRuns.byState[state];
    if (run != RUN_NONE && (run != RUN_SPACE || type == JSON_T_NONE) && plain) {
      size_t start = i;
      if (run == RUN_STRING)
        i = PlainStringRun(bytes, i, count);
      else if (run == RUN_DIGIT)
        i = DigitRun(bytes, i, count);
      while (i < count && (kRuns.kind[bytes[i]] & run)) ++i;
      if (i > start) {
        jc->current_char = bytes[i - 1];
        if (run != RUN_SPACE && !AppendBytes(jc, bytes + start, i - start)) {
          jc->state = static_cast<signed char>(state);
          return start;
        }
        if (i == count) break;
      }
    }
    int c = bytes[i];
    int cls = kByteClass.cls[c];
    if (cls < 0) {
      jc->current_char = c;
      jc->state = static_cast<signed char>(state);
      Reject(jc, RejectionKind(state, cls));
      return i;
    }
    int next;
    if (!plain) {
      // Inside a comment nothing is collected; after a backslash the escape is resolved first.
      if (jc->escaped && !ResolveEscape(jc, c)) {
        jc->current_char = c;
        jc->state = static_cast<signed char>(state);
        return i;
      }
      next = kStateTransitionTable[state][cls];
      if (next >= 0) {
        state = next;
        plain = !comment;
        ++i;
        continue;
      }
    } else {
      next = kStateTransitionTable[state][cls];
      if (next >= 0) {
        if ((type != JSON_T_NONE || (cls != C_SPACE && cls != C_WHITE)) && !AppendByte(jc, static_cast<char>(c))) {
          jc->state = static_cast<signed char>(state);
          return i;
        }
        state = next;
        ++i;
        continue;
      }
    }
    jc->current_char = c;
    if (next == XX) {
      jc->state = static_cast<signed char>(state);
      Reject(jc, RejectionKind(state, cls));
      return i;
    }
    // The actions that start or continue a value collect their byte and change only the state and
    // the kind; they are taken here. The structural ones (-2 to -10) do not collect their byte.
    if (next <= -18 && next >= -20) {
      // A number: a whole standard number followed by another byte in this block is taken at once,
      // as the table would take it byte by byte (and to the same state).
      size_t end = 0;
      int numberState = 0;
      bool isFloat = false;
      if (ScanNumber(bytes, i, count, &end, &numberState, &isFloat)) {
        if (!AppendBytes(jc, bytes + i, end - i)) {
          jc->state = static_cast<signed char>(state);
          return i;
        }
        jc->current_char = bytes[end - 1];
        state = numberState;
        type = jc->type = isFloat ? JSON_T_FLOAT : JSON_T_INTEGER;
        i = end;
        continue;
      }
    }
    int nextType = type;
    switch (next) {
      case -12: nextType = JSON_T_FALSE; state = F1; break;
      case -13: nextType = JSON_T_TRUE; state = T1; break;
      case -14: nextType = JSON_T_NULL; state = N1; break;
      case -15: nextType = JSON_T_FLOAT; state = E1; break;
      case -16: nextType = JSON_T_FLOAT; state = FX; break;  // the decimal point is "." already
      case -18: nextType = JSON_T_INTEGER; state = MI; break;
      case -19: nextType = JSON_T_INTEGER; state = ZE; break;
      case -20: nextType = JSON_T_INTEGER; state = IN; break;
      case -21: jc->escaped = 1; plain = false; state = ES; break;
      case -22: state = -1; break;  // decoded below, once the digit is collected
      case -23: nextType = JSON_T_NULL; state = NF; break;  // a non-finite form such as 1.#INF
      case -17:  // opening quote
        ClearParseBuffer(jc);
        type = jc->type = JSON_T_STRING;
        state = ST;
        ++i;
        continue;
      case -11:  // / closing a comment
        state = jc->before_comment_state;
        jc->comment = 0;
        comment = false;
        plain = true;
        ++i;
        continue;
      default:
        jc->state = static_cast<signed char>(state);
        if (!DoAction(jc, next)) return i;
        state = jc->state;
        type = jc->type;
        comment = next == -10;  // only -10 opens a comment
        plain = !comment;
        ++i;
        continue;
    }
    if (!AppendByte(jc, static_cast<char>(c))) {
      jc->state = static_cast<signed char>(state < 0 ? U4 : state);
      return i;
    }
    if (state < 0) {  // -22: the fourth hex digit of \uXXXX
      if (!DecodeUnicodeEscape(jc)) {
        jc->state = U4;
        Reject(jc, JSON_E_INVALID_UNICODE_SEQUENCE);
        return i;
      }
      state = jc->utf16_high_surrogate ? D1 : ST;
    }
    type = jc->type = static_cast<signed char>(nextType);
    ++i;
  }
  jc->state = static_cast<signed char>(state);
  return count;
}

// Turns parser events into calls on the deserializer given as context; never stops the parse.
int DispatchJsonEvent(void *ctx, int type, const JsonValue *value) {
  IJsonDeserializer *target = static_cast<IJsonDeserializer *>(ctx);
  switch (type) {
    case JSON_T_OBJECT_BEGIN:
      target->beginObject();
      break;
    case JSON_T_KEY:
      target->objectKey(value->vu.str.value);
      break;
    case JSON_T_OBJECT_END:
      target->endObject();
      break;
    case JSON_T_ARRAY_BEGIN:
      target->beginArray();
      break;
    case JSON_T_ARRAY_END:
      target->endArray();
      break;
    case JSON_T_NULL:
      target->nullValue();
      break;
    case JSON_T_STRING:
      target->stringValue(value->vu.str.value);
      break;
    case JSON_T_INTEGER:
      target->integerValue(value->vu.integer_value);
      break;
    case JSON_T_FLOAT:
      target->doubleValue(value->vu.float_value);
      break;
    case JSON_T_TRUE:
      target->boolValue(true);
      break;
    case JSON_T_FALSE:
      target->boolValue(false);
      break;
    default:
      break;
  }
  return 1;
}

}  // namespace

// ---- push parser -------------------------------------------------------------------------------------

void InitJsonParserConfig(JsonParserConfig *config) {
  std::memset(config, 0, sizeof *config);
  config->depth = 127;
  config->malloc = std::malloc;
  config->free = std::free;
}

JSON_parser_struct *NewJsonParser(const JsonParserConfig *config) {
  JsonParserConfig defaults;
  if (!config) {
    InitJsonParserConfig(&defaults);
    config = &defaults;
  }
  void *(*allocate)(size_t) = std::malloc;
  void (*release)(void *) = std::free;
  if (config->malloc && config->free) {
    allocate = config->malloc;
    release = config->free;
  }
  JSON_parser_struct *jc = static_cast<JSON_parser_struct *>(allocate(sizeof(JSON_parser_struct)));
  if (!jc) return nullptr;
  std::memset(static_cast<void *>(jc), 0, sizeof *jc);
  jc->malloc = allocate;
  jc->free = release;
  jc->callback = config->callback;
  jc->ctx = config->callback_ctx;
  jc->allow_comments = config->allow_comments != 0;
  jc->handle_floats_manually = config->handle_floats_manually != 0;
  int depth = config->depth == 0 ? 1 : config->depth;
  jc->depth = depth < 0 ? -1 : depth;
  jc->decimal_point = '.';
  jc->top = -1;
  if (!ResetJsonParser(jc)) {
    DeleteJsonParser(jc);
    return nullptr;
  }
  return jc;
}

void DeleteJsonParser(JSON_parser_struct *jc) {
  if (!jc) return;
  if (jc->stack && jc->stack != jc->static_stack) jc->free(jc->stack);
  if (jc->parse_buffer && jc->parse_buffer != jc->static_parse_buffer) jc->free(jc->parse_buffer);
  jc->free(jc);
}

// The mode stack starts in the built-in area whatever the depth and doubles only when a text nests
// deeper, so a limited depth costs no allocation up front.
int ResetJsonParser(JSON_parser_struct *jc) {
  jc->state = GO;
  jc->before_comment_state = GO;
  jc->type = JSON_T_NONE;
  jc->escaped = 0;
  jc->comment = 0;
  jc->error = JSON_E_NONE;
  jc->utf16_high_surrogate = 0;
  jc->top = -1;
  if (!jc->stack) {
    jc->stack = jc->static_stack;
    jc->stack_capacity = kJsonModeStackBuiltIn;
  }
  if (!jc->parse_buffer) {
    jc->parse_buffer = jc->static_parse_buffer;
    jc->parse_buffer_capacity = kJsonParseBufferBuiltIn;
  }
  if (!PushMode(jc, MODE_DONE)) return 0;
  ClearParseBuffer(jc);
  return 1;
}

int JSON_parser_char(JSON_parser_struct *jc, int next_char) {
  if (next_char < 0 || next_char > 255) return Reject(jc, JSON_E_INVALID_CHAR);
  unsigned char byte = static_cast<unsigned char>(next_char);
  return FeedBytes(jc, &byte, 1) == 1;
}

size_t JSON_parser_chars(JSON_parser_struct *jc, const char *bytes, size_t count) {
  return FeedBytes(jc, reinterpret_cast<const unsigned char *>(bytes), count);
}

int JSON_parser_end(JSON_parser_struct *jc) {
  switch (jc->state) {
    case GO:
    case OK:
      break;
    // A number still open can only be the whole text: inside a container the mode is no "done".
    case ZE:
    case IN:
    case FR:
    case E3:
    case FX:
    case NF:
      break;
    default:
      return Reject(jc, JSON_E_UNBALANCED_COLLECTION);
  }
  if (TopMode(jc) != MODE_DONE) return Reject(jc, JSON_E_UNBALANCED_COLLECTION);
  if (!ReportPendingValue(jc)) return 0;
  jc->type = JSON_T_NONE;
  PopMode(jc, MODE_DONE);
  return 1;
}

int JsonParserErrorKind(const JSON_parser_struct *jc) { return jc->error; }

bool IsJsonWhiteSpaceText(const char *text) {
  if (!text) return false;
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r') return false;
  return true;
}

JSON_parser_struct *NewFrontEndJsonParser(IJsonDeserializer *target) {
  JsonParserConfig config;
  InitJsonParserConfig(&config);
  config.callback = target ? DispatchJsonEvent : nullptr;
  config.callback_ctx = target;
  config.depth = kJsonFrontEndDepth;
  config.allow_comments = 1;
  config.handle_floats_manually = 0;
  return NewJsonParser(&config);
}

// ---- front end -----------------------------------------------------------------------------------------

namespace {

const size_t kChunkBytes = 65536;

struct ParserDeleter {
  void operator()(JSON_parser_struct *jc) const { DeleteJsonParser(jc); }
};
using ParserPtr = std::unique_ptr<JSON_parser_struct, ParserDeleter>;

// One parse of the front end: counts the bytes fed and words the two error texts.
class FrontEndRun {
 public:
  FrontEndRun(IJsonDeserializer *target, std::string *error)
      : jc_(NewFrontEndJsonParser(target)), error_(error) {}

  bool ready() const { return jc_ != nullptr; }

  bool Feed(const char *bytes, size_t count) {
    size_t accepted = FeedBytes(jc_.get(), reinterpret_cast<const unsigned char *>(bytes), count);
    if (accepted < count) {
      if (error_) *error_ = "JSON_parser_char: syntax error, byte " + std::to_string(fed_ + accepted);
      return false;
    }
    fed_ += count;
    return true;
  }

  bool End() {
    if (JSON_parser_end(jc_.get())) return true;
    if (error_) *error_ = "JSON_parser_end: syntax error";
    return false;
  }

 private:
  ParserPtr jc_;
  std::string *error_;
  uint64_t fed_ = 0;
};

inline bool StartsWithByteOrderMark(const char *bytes, size_t count) {
  return count >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
         static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF;
}

}  // namespace

// A read error of the file gives false, not the end of the text: a document cut short by it could
// otherwise pass as complete.
bool JsonParser::FromFile(FILE *file, IJsonDeserializer *target, std::string *error) {
  if (!file) return false;
  FrontEndRun run(target, error);
  if (!run.ready()) return false;
  std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
  bool first = true;
  for (;;) {
    size_t n = std::fread(chunk.get(), 1, kChunkBytes, file);
    if (n == 0) break;
    size_t skip = (first && n >= 4 && StartsWithByteOrderMark(chunk.get(), n)) ? 3 : 0;
    first = false;
    if (!run.Feed(chunk.get() + skip, n - skip)) return false;
  }
  if (std::ferror(file)) return false;
  return run.End();
}

// As FromFile; a stream that goes bad while reading gives false.
bool JsonParser::FromStream(std::istream &in, IJsonDeserializer *target, std::string *error) {
  if (!in.good()) return false;
  FrontEndRun run(target, error);
  if (!run.ready()) return false;
  std::unique_ptr<char[]> chunk(new char[kChunkBytes]);
  bool first = true;
  for (;;) {
    in.read(chunk.get(), static_cast<std::streamsize>(kChunkBytes));
    size_t n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    size_t skip = (first && n >= 4 && StartsWithByteOrderMark(chunk.get(), n)) ? 3 : 0;
    first = false;
    if (!run.Feed(chunk.get() + skip, n - skip)) return false;
    if (!in.good()) break;
  }
  if (in.bad()) return false;
  return run.End();
}

bool JsonParser::FromString(const char *text, IJsonDeserializer *target, std::string *error) {
  if (!text || !*text) return false;
  FrontEndRun run(target, error);
  if (!run.ready()) return false;
  size_t length = std::strlen(text);
  size_t skip = StartsWithByteOrderMark(text, length) ? 3 : 0;
  if (!run.Feed(text + skip, length - skip)) return false;
  return run.End();
}

}  // namespace kpn
