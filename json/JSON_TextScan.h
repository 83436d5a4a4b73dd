/*
** Byte runs of JSON text, internal to the library: where a plain string run or a run of digits ends,
** sixteen bytes at a time where SSE2 is there. Shared by the push parser and the scanner, which take
** such runs at once instead of byte by byte.
*/
#pragma once
#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kpn {
namespace jsonscan {

// Position of the first byte from i on that ends a plain string run (a quote, a backslash or a
// control byte), or count; sixteen bytes at a time where SSE2 is there.
inline size_t PlainStringRun(const unsigned char *bytes, size_t i, size_t count) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  for (; i + 16 <= count; i += 16) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
    __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, backslash)),
                                _mm_cmpeq_epi8(_mm_min_epu8(block, control), block));
    int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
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

}  // namespace jsonscan
}  // namespace kpn
