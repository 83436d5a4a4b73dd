/*
** Byte runs of JSON text, internal to the library: where a plain string run or a run of digits ends,
** sixteen bytes at a time where SSE2 is there. Shared by the push parser and the scanner, which take
** such runs at once instead of byte by byte.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kpn {
namespace jsonscan {

#if defined(__SSE2__)
// The bytes of a block that end a plain string run (a quote, a backslash or a control byte), as a
// mask of bits, the first byte lowest.
inline unsigned PlainStringStops(__m128i block) {
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                              _mm_cmpeq_epi8(_mm_min_epu8(block, control), block));
  return static_cast<unsigned>(_mm_movemask_epi8(stop));
}
#endif

// Position of the first byte from i on that ends a plain string run (a quote, a backslash or a
// control byte), or count; sixteen bytes at a time where SSE2 is there.
inline size_t PlainStringRun(const unsigned char *bytes, size_t i, size_t count) {
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    unsigned mask = PlainStringStops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  return i;  // the rest byte by byte
}

// Position of the first byte from i on that is no decimal digit, or count; sixteen bytes at a time
// where SSE2 is there.
inline size_t DigitRun(const unsigned char *bytes, size_t i, size_t count) {
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  for (; i + 16 <= count; i += 16) {
    __m128i offset = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i)), zero);
    __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);  // byte - '0' is 0 to 9
    int mask = ~_mm_movemask_epi8(digit) & 0xFFFF;
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
#endif
  return i;  // the rest byte by byte
}

inline bool IsDigit(unsigned char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// The value of eight digit values (0 to 9, one a byte, the first at the lowest address) in a few word
// operations.
inline uint64_t CombineEightDigits(uint64_t v) {
  v = v * 10 + (v >> 8);  // pairs of digits in every other byte
  const uint64_t mask = 0x000000FF000000FFull;
  return static_cast<uint32_t>(((v & mask) * 0x000F424000000064ull + ((v >> 16) & mask) * 0x0000271000000001ull) >> 32);
}

// Reads the decimal digits from p on into *digits (ten times it plus each digit, wrapping beyond 19
// digits); returns where they end. Where eight bytes are there they are read as one word: all eight
// at once when they are digits, else the digits before the first other byte (on little-endian
// machines; elsewhere one by one).
inline const unsigned char *AccumulateDigits(const unsigned char *p, const unsigned char *end, uint64_t *digits) {
  uint64_t d = *digits;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  static const uint32_t kPow10[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
  while (end - p >= 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    const uint64_t values = v - 0x3030303030303030ull;
    // The top bit of every byte that is no digit; below the first such byte no borrow or carry
    // crosses a byte, so the lowest marked byte is the first that is no digit.
    const uint64_t others = ((v + 0x4646464646464646ull) | values) & 0x8080808080808080ull;
    if (others == 0) {
      d = d * 100000000u + CombineEightDigits(values);
      p += 8;
      continue;
    }
    const int n = __builtin_ctzll(others) >> 3;  // digits before the first other byte
    if (n > 0) {
      d = d * kPow10[n] + CombineEightDigits(values << (64 - 8 * n));  // as eight digits, leading zeros
      p += n;
    }
    *digits = d;
    return p;
  }
#endif
  for (; p < end && IsDigit(*p); ++p) d = d * 10 + static_cast<unsigned>(*p - '0');
  *digits = d;
  return p;
}

// Where a standard number -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)? ends, and its form there.
enum NumberForm { NUMBER_Zero, NUMBER_Integer, NUMBER_Fraction, NUMBER_Exponent };

// Scans a number of the standard form from bytes[i]. True when it ends before count (*end: the byte
// after it); false for anything else, the end of the bytes included, since a number is only complete
// at the byte that follows it.
inline bool ScanStandardNumber(const unsigned char *bytes, size_t i, size_t count, size_t *end, NumberForm *form) {
  size_t j = i;
  if (j < count && bytes[j] == '-') ++j;
  if (j >= count || !IsDigit(bytes[j])) return false;
  NumberForm at;
  if (bytes[j] == '0') {
    ++j;
    at = NUMBER_Zero;
  } else {
    j = DigitRun(bytes, j + 1, count);
    while (j < count && IsDigit(bytes[j])) ++j;
    at = NUMBER_Integer;
  }
  if (j < count && bytes[j] == '.') {
    if (j + 1 >= count || !IsDigit(bytes[j + 1])) return false;
    j = DigitRun(bytes, j + 2, count);
    while (j < count && IsDigit(bytes[j])) ++j;
    at = NUMBER_Fraction;
  }
  if (j < count && (bytes[j] == 'e' || bytes[j] == 'E')) {
    size_t k = j + 1;
    if (k < count && (bytes[k] == '+' || bytes[k] == '-')) ++k;
    if (k >= count || !IsDigit(bytes[k])) return false;
    j = k + 1;
    while (j < count && IsDigit(bytes[j])) ++j;
    at = NUMBER_Exponent;
  }
  if (j >= count) return false;
  *end = j;
  *form = at;
  return true;
}

}  // namespace jsonscan
}  // namespace kpn
