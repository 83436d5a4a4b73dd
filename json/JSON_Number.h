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

// As sprintf "%.17f": the full fixed-notation form with 17 decimals.
inline std::string Fixed17(double value) {
  char buf[FixedCapacity(17) + 1];
  return std::string(buf, FormatFixed(value, 17, buf));
}

}  // namespace jsonnum
}  // namespace kpn
