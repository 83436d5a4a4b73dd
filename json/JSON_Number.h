/*
** Number texts of the JSON library, internal to it: scanning and formatting with a "." decimal point
** whatever the process locale or a stream's imbued locale, through std::from_chars/std::to_chars.
**
** Out-of-range texts follow the C library's strtod/strtoll: a double too large becomes an infinity
** of its sign, one too small a zero of its sign; an integer beyond 64 bits saturates.
*/
#pragma once
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

namespace kpn {
namespace jsonnum {

inline bool IsScanSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a decimal number text that std::from_chars found out of range: an infinity when its
// decimal magnitude is above the double range, else a zero; both with the text's sign.
inline double OutOfRangeDouble(const char *first, const char *last) {
  bool negative = first < last && *first == '-';
  if (negative) ++first;
  // Decimal position of the first significant digit, relative to the point.
  int64_t magnitude = 0;
  bool seenSignificant = false, afterPoint = false;
  const char *p = first;
  for (; p < last; ++p) {
    char c = *p;
    if (c == '.') {
      afterPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (!afterPoint) {
        if (seenSignificant || c != '0') {
          seenSignificant = true;
          ++magnitude;
        }
      } else if (!seenSignificant) {
        if (c == '0')
          --magnitude;
        else
          seenSignificant = true;
      }
    } else {
      break;
    }
  }
  int64_t exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool expNegative = false;
    if (p < last && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
    for (; p < last && *p >= '0' && *p <= '9'; ++p)
      if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
    if (expNegative) exponent = -exponent;
  }
  double result = magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return negative ? -result : result;
}

// Converts a decimal number text (optional "-", digits, optional point and digits, optional
// exponent; also "inf" and "nan" as from_chars knows them). Returns the end of the number, or first
// when no number starts there (value then unchanged).
inline const char *ToDouble(const char *first, const char *last, double *value) {
  std::from_chars_result r = std::from_chars(first, last, *value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    *value = OutOfRangeDouble(first, r.ptr);
  } else if (r.ec != std::errc()) {
    return first;
  }
  return r.ptr;
}

// Converts an optionally "-"-signed decimal integer. Returns the end of the number, or first when
// none starts there; *overflow tells that the digits do not fit 64 bits (value then saturated).
inline const char *ToInt64(const char *first, const char *last, int64_t *value, bool *overflow) {
  std::from_chars_result r = std::from_chars(first, last, *value, 10);
  *overflow = r.ec == std::errc::result_out_of_range;
  if (*overflow) {
    *value = (first < last && *first == '-') ? std::numeric_limits<int64_t>::min()
                                             : std::numeric_limits<int64_t>::max();
  } else if (r.ec != std::errc()) {
    return first;
  }
  return r.ptr;
}

// As sscanf "%lld" from a zero-terminated text: leading white space and a "+" or "-" sign, then
// digits; trailing bytes ignored; def when no number starts the text.
inline int64_t ScanInt64(const char *text, int64_t def) {
  if (!text) return def;
  while (IsScanSpace(*text)) ++text;
  const char *end = text + std::strlen(text);
  if (*text == '+' && text[1] != '-') ++text;
  int64_t value = def;
  bool overflow = false;
  if (ToInt64(text, end, &value, &overflow) == text) return def;
  return value;
}

// As sscanf "%lf" from a zero-terminated text, with a "." decimal point: leading white space and a
// sign, then a decimal number, "inf" or "nan"; trailing bytes ignored; def when none starts the text.
inline double ScanDouble(const char *text, double def) {
  if (!text) return def;
  while (IsScanSpace(*text)) ++text;
  const char *end = text + std::strlen(text);
  if (*text == '+' && text[1] != '-') ++text;
  double value = def;
  if (ToDouble(text, end, &value) == text) return def;
  return value;
}

// Writes the decimal text of value into buf (at least 21 bytes); returns its length.
inline size_t FormatInt64(int64_t value, char *buf) {
  return static_cast<size_t>(std::to_chars(buf, buf + 21, value).ptr - buf);
}

// Bytes needed for FormatFixed at this precision.
constexpr size_t FixedCapacity(int precision) { return 330u + static_cast<size_t>(precision); }

// As printf "%.*f" with a "." decimal point ("inf", "nan" as to_chars writes them). buf holds at
// least FixedCapacity(precision) bytes; a negative precision means 6, as printf takes it.
inline size_t FormatFixed(double value, int precision, char *buf) {
  if (precision < 0) precision = 6;
  std::to_chars_result r =
      std::to_chars(buf, buf + FixedCapacity(precision), value, std::chars_format::fixed, precision);
  return static_cast<size_t>(r.ptr - buf);
}

// FormatFixed for the common case, in 128-bit integer arithmetic: a finite, non-zero value with a
// fractional part, at a precision up to 19 (its digits value x 10^precision then fit 117 bits).
// Rounds exact halves to even, as printf does. Returns 0 (nothing written) when the case does not
// apply. *readsBack tells whether the text converts back to the same double: whether it lies within
// half a unit of the value's last place (a quarter unit below a power of two, where the next lower
// double is nearer; a tie goes to the even mantissa, as the conversion rounds).
inline size_t FormatFixedFast(double value, int precision, char *buf, bool *readsBack) {
  if (precision < 0 || precision > 19 || !std::isfinite(value) || value == 0.0) return 0;
  int exponent = 0;
  double fraction = std::frexp(std::fabs(value), &exponent);  // |value| = fraction x 2^exponent
  uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
  int shift = 53 - exponent;  // |value| = mantissa / 2^shift
  if (shift <= 0 || exponent < -1021) return 0;  // integers and subnormals: the general form
  static const uint64_t kPow10[20] = {1ull,
                                      10ull,
                                      100ull,
                                      1000ull,
                                      10000ull,
                                      100000ull,
                                      1000000ull,
                                      10000000ull,
                                      100000000ull,
                                      1000000000ull,
                                      10000000000ull,
                                      100000000000ull,
                                      1000000000000ull,
                                      10000000000000ull,
                                      100000000000000ull,
                                      1000000000000000ull,
                                      10000000000000000ull,
                                      100000000000000000ull,
                                      1000000000000000000ull,
                                      10000000000000000000ull};
  typedef unsigned __int128 u128;
  const u128 unit = kPow10[precision];  // one unit of the value's last place, in the units below
  u128 scaled = static_cast<u128>(mantissa) * unit;  // |value| x 10^precision x 2^shift, < 2^117
  u128 digits;
  u128 error;  // |text - value| x 10^precision x 2^shift
  bool below;  // the text lies below the value
  if (shift >= 118) {
    digits = 0;  // |value| x 10^precision is below 2^117 / 2^118, a half: rounds to 0
    error = scaled;
    below = true;
  } else {
    digits = scaled >> shift;
    u128 rest = scaled - (digits << shift);
    u128 half = static_cast<u128>(1) << (shift - 1);
    below = !(rest > half || (rest == half && (digits & 1)));
    if (!below) ++digits;
    error = below ? rest : (static_cast<u128>(1) << shift) - rest;
  }
  bool powerOfTwo = mantissa == (1ull << 52);
  u128 limit = (below && powerOfTwo) ? 4 * error : 2 * error;
  *readsBack = limit < unit || (limit == unit && (mantissa & 1) == 0);

  static const char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char reversed[48];
  int n = 0;
  // The digits in 64-bit pieces of 19 digits, least significant first, two digits per step.
  while (digits != 0) {
    uint64_t piece = static_cast<uint64_t>(digits % kPow10[19]);
    digits /= kPow10[19];
    int end = n + 19;
    for (; piece >= 10; piece /= 100) {
      const char *pair = kPairs + 2 * (piece % 100);
      reversed[n++] = pair[1];
      reversed[n++] = pair[0];
    }
    if (piece) reversed[n++] = static_cast<char>('0' + piece);
    if (digits != 0)
      while (n < end) reversed[n++] = '0';  // inner zeros of a piece that is not the highest
  }
  while (n < precision + 1) reversed[n++] = '0';  // at least one digit before the point
  char *p = buf;
  if (value < 0) *p++ = '-';
  for (int i = n - 1; i >= 0; --i) {
    *p++ = reversed[i];
    if (i == precision && precision > 0) *p++ = '.';
  }
  return static_cast<size_t>(p - buf);
}

// As sprintf "%.17f": the full fixed-notation form with 17 decimals.
inline std::string Fixed17(double value) {
  char buf[FixedCapacity(17) + 1];
  return std::string(buf, FormatFixed(value, 17, buf));
}

}  // namespace jsonnum
}  // namespace kpn
