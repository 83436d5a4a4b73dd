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

// (high x 2^64 + low) / divisor and its remainder, for high < divisor (the quotient fits 64 bits):
// one hardware division where there is one, not the general 128-bit routine.
inline uint64_t Divide128(uint64_t high, uint64_t low, uint64_t divisor, uint64_t *remainder) {
#if defined(__x86_64__)
  uint64_t quotient;
  __asm__("divq %4" : "=a"(quotient), "=d"(*remainder) : "a"(low), "d"(high), "rm"(divisor));
  return quotient;
#else
  const unsigned __int128 n = (static_cast<unsigned __int128>(high) << 64) | low;
  *remainder = static_cast<uint64_t>(n % divisor);
  return static_cast<uint64_t>(n / divisor);
#endif
}

// Division of a two-word number by 10^k (1 <= k <= 19) without a hardware division: the divisor is
// normalized (shifted to its top bit) and multiplied by its precomputed reciprocal, with the two
// corrections that make quotient and remainder exact (Moeller and Granlund, "Improved division by
// invariant integers", 2011).
struct Pow10Divisor {
  uint64_t normalized;  // 10^k << shift
  uint64_t reciprocal;  // floor((2^128 - 1) / normalized) - 2^64
  int shift;
};
struct Pow10Divisors {
  Pow10Divisor at[20];
  constexpr Pow10Divisors() : at() {
    uint64_t power = 1;
    for (int k = 1; k < 20; ++k) {
      power *= 10;
      int shift = 0;
      while (!((power << shift) >> 63)) ++shift;
      const uint64_t normalized = power << shift;
      const unsigned __int128 all = ~static_cast<unsigned __int128>(0);
      at[k] = Pow10Divisor{normalized, static_cast<uint64_t>(all / normalized), shift};  // the 2^64 drops
    }
  }
};
inline constexpr Pow10Divisors kPow10Divisors{};

// (high x 2^64 + low) / d.normalized and its remainder, for high < d.normalized. The two corrections
// are taken by masks, not branches: which of them applies varies from number to number.
inline uint64_t DivideNormalized(uint64_t high, uint64_t low, const Pow10Divisor &d, uint64_t *remainder) {
  typedef unsigned __int128 u128;
  const u128 q = static_cast<u128>(d.reciprocal) * high + ((static_cast<u128>(high + 1) << 64) | low);
  uint64_t q1 = static_cast<uint64_t>(q >> 64);
  const uint64_t q0 = static_cast<uint64_t>(q);
  uint64_t r = low - q1 * d.normalized;
  const uint64_t over = 0 - static_cast<uint64_t>(r > q0);
  q1 += over;  // less one
  r += d.normalized & over;
  const uint64_t under = 0 - static_cast<uint64_t>(r >= d.normalized);
  q1 -= under;  // plus one
  r -= d.normalized & under;
  *remainder = r;
  return q1;
}

// Rounds q + (a fraction that is non-zero when sticky) x 2^exponent2 to the nearest double (a tie to
// the even mantissa); q has its top bit set. False where the result would leave the normal range,
// which the general routine then handles. Without branches on the digits: which way a number
// rounds is as good as random.
inline bool RoundTopBitToDouble(uint64_t q, bool sticky, int exponent2, double *value) {
  uint64_t mantissa = q >> 11;
  const uint64_t rest = q & 0x7FF, half = 0x400;
  mantissa += static_cast<uint64_t>(rest > half) |
              (static_cast<uint64_t>(rest == half) & (static_cast<uint64_t>(sticky) | (mantissa & 1)));
  const uint64_t carry = mantissa >> 53;  // rounded up to 2^53
  mantissa >>= carry;
  const int biased = exponent2 + 11 + static_cast<int>(carry) + 52 + 1023;  // of the double's leading bit
  if (biased < 1 || biased > 2046) return false;
  const uint64_t pattern = (static_cast<uint64_t>(biased) << 52) | (mantissa & ((1ull << 52) - 1));
  std::memcpy(value, &pattern, sizeof pattern);
  return true;
}

// The same for any q of at least 54 significant bits: its top 64 bits, the bits below them sticky.
inline bool RoundToDouble(unsigned __int128 q, bool sticky, int exponent2, double *value) {
  const uint64_t high = static_cast<uint64_t>(q >> 64);
  if (high == 0) {
    const uint64_t low = static_cast<uint64_t>(q);
    const int lead = __builtin_clzll(low);
    return RoundTopBitToDouble(low << lead, sticky, exponent2 - lead, value);
  }
  const int lead = __builtin_clzll(high);
  const unsigned __int128 shifted = q << lead;
  return RoundTopBitToDouble(static_cast<uint64_t>(shifted >> 64), sticky || static_cast<uint64_t>(shifted) != 0,
                             exponent2 + 64 - lead, value);
}

// The double nearest to digits x 10^exponent10 (negated when negative), exactly, for digits of up to
// 19 decimal digits and an exponent within 19 of zero: with at most 2^53 as digits and a power of
// ten up to 10^22 both operands are exact doubles and one multiplication or division rounds once;
// otherwise the digits, shifted to a full 64 bits, are multiplied or divided by the power of ten in
// 128-bit integers, the remainder kept as a sticky bit, and rounded once. False (value unchanged)
// for every other case, which the general routine then handles.
inline bool DecimalToDouble(uint64_t digits, int exponent10, bool negative, double *value) {
  static const uint64_t kPow10[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                      100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                      1000000000000ull, 10000000000000ull, 100000000000000ull,
                                      1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                      1000000000000000000ull, 10000000000000000000ull};
  static const double kExactPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  double result;
  if (digits == 0) {
    result = 0.0;
  } else if (digits <= (1ull << 53) && exponent10 >= -22 && exponent10 <= 22) {
    result = static_cast<double>(digits);
    result = exponent10 < 0 ? result / kExactPow10[-exponent10] : result * kExactPow10[exponent10];
  } else if (exponent10 >= -19 && exponent10 <= 19) {
    typedef unsigned __int128 u128;
    const int shift = __builtin_clzll(digits);
    const uint64_t full = digits << shift;  // digits x 2^shift, the top bit set
    if (exponent10 >= 0) {
      // full x 10^e has at least 64 significant bits and is exact.
      if (!RoundToDouble(static_cast<u128>(full) * kPow10[exponent10], false, -shift, &result)) return false;
    } else {
      // full x 2^64 (or 2^63, to keep the quotient within 64 bits) / 10^k, divided as
      // full x 2^(64 + s) / (10^k x 2^s): at least 64 bits of quotient, the remainder sticky.
      const Pow10Divisor &divisor = kPow10Divisors.at[-exponent10];
      const bool half = full >= divisor.normalized;
      uint64_t remainder = 0;
      const uint64_t quotient = DivideNormalized(full >> static_cast<int>(half),
                                                 (full << 63) & (0 - static_cast<uint64_t>(half)), divisor, &remainder);
      // The quotient has its top bit set: the dividend is at least 2^63 times the divisor.
      if (!RoundTopBitToDouble(quotient, remainder != 0, divisor.shift - shift - 64 + static_cast<int>(half), &result))
        return false;
    }
  } else {
    return false;
  }
  *value = negative ? -result : result;
  return true;
}

// The common short decimal forms without the general routine, exactly (DecimalToDouble): a "-" sign,
// up to 19 significant digits with or without a fraction, and an exponent that leaves the decimal
// exponent within 19 of zero. False (value unchanged) for every other text.
inline bool ToDoubleShort(const char *first, const char *last, double *value, const char **end) {
  const char *p = first;
  const bool negative = p < last && *p == '-';
  if (negative) ++p;
  uint64_t digits = 0;
  int significant = 0, exponent10 = 0;
  const char *start = p;
  for (; p < last && static_cast<unsigned>(*p - '0') < 10; ++p) {
    if (digits == 0 && *p == '0') continue;  // leading zeros
    if (++significant > 19) return false;
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p == start) return false;
  if (p < last && *p == '.') {
    const char *fraction = ++p;
    for (; p < last && static_cast<unsigned>(*p - '0') < 10; ++p) {
      --exponent10;
      if (digits == 0 && *p == '0') continue;
      if (++significant > 19) return false;
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p == fraction) return false;
  }
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool expNegative = false;
    if (p < last && (*p == '+' || *p == '-')) expNegative = *p++ == '-';
    const char *expStart = p;
    int e = 0;
    for (; p < last && static_cast<unsigned>(*p - '0') < 10; ++p) {
      if (e > 1000) return false;
      e = e * 10 + (*p - '0');
    }
    if (p == expStart) return false;
    exponent10 += expNegative ? -e : e;
  }
  if (!DecimalToDouble(digits, exponent10, negative, value)) return false;
  *end = p;
  return true;
}

// Converts a decimal number text (optional "-", digits, optional point and digits, optional
// exponent; also "inf" and "nan" as from_chars knows them). Returns the end of the number, or first
// when no number starts there (value then unchanged).
inline const char *ToDouble(const char *first, const char *last, double *value) {
  const char *end;
  if (ToDoubleShort(first, last, value, &end)) return end;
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
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0) return 0;  // subnormals: the general form
  const uint64_t mantissa = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  const int shift = 1075 - biased;  // |value| = mantissa / 2^shift
  if (shift <= 0) return 0;  // integers: the general form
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
    // digits < 2^117: its high half is below 10^19.
    uint64_t piece = 0;
    digits = Divide128(static_cast<uint64_t>(digits >> 64), static_cast<uint64_t>(digits), kPow10[19], &piece);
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
