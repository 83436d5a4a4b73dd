/*
** UTF-16 helpers and the UTF-16 printf-style formatter of the Windows layer.
** Floating-point text comes from std::to_chars, so it is the "C" locale's whatever the process locale.
*/
#include "platform/win/WinString.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

// Bounded string routines, locale-independent case folding, UTF-8/UTF-16 conversion and a
// printf-style formatter, working on char16_t units. The two UTF-8 decoders share DecodeUtf8Char
// and PutUtf16, so malformed bytes turn into U+FFFD the same way in either. In the formatter,
// WFormatV parses a directive into a Spec and takes its argument, and the Emit functions write the
// result through a Sink. The Sink goes on counting what it cannot store, which lets WFormatString
// measure first and write second. Nothing is remembered between calls.
size_t WStrLen(const char16_t *s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A null src leaves an empty text. With dstChars 4, "abcdef" is stored as "abc": the loop stops at
// i = 3, which keeps the last slot for the terminator.
char16_t *WStrCpy(char16_t *dst, size_t dstChars, const char16_t *src) {
  if (!dst || dstChars == 0) return dst;
  size_t i = 0;
  if (src)
    for (; i + 1 < dstChars && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

size_t WStrCutLength(const char16_t *s, size_t length, size_t limit) {
  if (length <= limit) return length;
  // A high surrogate as the last kept unit would lose its partner. With limit 3 and s[2] = 0xD83D
  // the answer is 2; an ordinary unit there gives 3.
  return limit > 0 && s[limit - 1] >= 0xD800 && s[limit - 1] <= 0xDBFF ? limit - 1 : limit;
}

char16_t *WStrCat(char16_t *dst, size_t dstChars, const char16_t *src) {
  if (!dst || dstChars == 0) return dst;
  size_t n = 0;
  while (n < dstChars && dst[n]) ++n;
  if (n >= dstChars) {  // unterminated destination: terminate it rather than run off its end
    dst[dstChars - 1] = 0;
    return dst;
  }
  WStrCpy(dst + n, dstChars - n, src);
  return dst;
}

// Null compares equal to an empty text. The result is the difference of the first unlike units, so
// order is by UTF-16 unit and not by code point.
int WStrCmp(const char16_t *a, const char16_t *b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && *a == *b) ++a, ++b;
  return int(*a) - int(*b);
}

int WStrNICmp(const char16_t *a, const char16_t *b, size_t n) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (size_t i = 0; i < n; ++i) {
    char16_t ca = WCharToLower(a[i]), cb = WCharToLower(b[i]);
    if (ca != cb) return int(ca) - int(cb);
    // Equal here, so both texts end together. If just one had ended, the line above would already
    // have returned; neither text is read past its terminator.
    if (!ca) return 0;
  }
  return 0;
}

int WStrICmp(const char16_t *a, const char16_t *b) { return WStrNICmp(a, b, SIZE_MAX); }

// Case pairs outside ASCII: Latin-1, Latin Extended-A, Greek and Cyrillic. Enough for the names of
// vehicles, layers and files the engine compares; anything else compares by code point.
char16_t WCharToLower(char16_t c) {
  // The ASCII answer comes first and ends here, so the tables below concern only 0x80 and up.
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // These two have partners outside the block's neighbour pairing: 0x130 folds to plain ASCII i,
    // 0x178 to 0xFF in Latin-1. They must be tested before the parity rules.
    if (c == 0x130) return u'i';
    if (c == 0x178) return 0xFF;
    // Upper and lower case are neighbours in this block, but in these two runs the capital is the
    // odd code (0x139 pairs with 0x13A), while elsewhere it is the even one (0x100 with 0x101).
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? char16_t(c + 1) : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? c : char16_t(c + 1);
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  return c;
}

// Not a strict inverse of WCharToLower: 0x130 lowers to i, which raises to I, and 0x131 raises to
// I, which lowers to i. Comparisons should therefore fold both sides in the same direction.
char16_t WCharToUpper(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x131) return u'I';
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c & 1) ? char16_t(c - 1) : c;
  }
  // 0x3C2, the final sigma, is left alone because the matching slot 0x3A2 holds no capital.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 32);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  return c;
}

bool WCharIsAlpha(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  if (c >= 0x370 && c <= 0x3FF) return c != 0x37E && c != 0x387;
  if (c >= 0x400 && c <= 0x52F) return !(c >= 0x482 && c <= 0x489);
  return WCharToLower(c) != c || WCharToUpper(c) != c;
}

bool WCharIsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool WCharIsSpace(char16_t c) { return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0xA0; }

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits. For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written below as F0 9F 98 80. The extra ++i skips the half already used.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // A half without its partner has no UTF-8 form, so the replacement character takes its
      // place.
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// Errors consume a single byte, so the caller resumes at the next one and a valid character after
// a broken lead byte is not swallowed. E2 82 AC gives 2, then 0x82, then 0x20AC, and returns 3.
size_t DecodeUtf8Char(const unsigned char *s, size_t avail, uint32_t *cp) {
  unsigned char c = s[0];
  int extra;
  uint32_t v;
  if (c < 0x80) { *cp = c; return 1; }
  if ((c & 0xE0) == 0xC0) { v = c & 0x1F; extra = 1; }
  else if ((c & 0xF0) == 0xE0) { v = c & 0x0F; extra = 2; }
  else if ((c & 0xF8) == 0xF0) { v = c & 0x07; extra = 3; }
  else { *cp = 0xFFFD; return 1; }
  for (int k = 1; k <= extra; ++k) {
    // The length test must come before s[k] is read, since a sequence cut off at the end of the
    // input has no byte there.
    if (size_t(k) >= avail || (s[k] & 0xC0) != 0x80) { *cp = 0xFFFD; return 1; }
    v = (v << 6) | (s[k] & 0x3F);
  }
  // The smallest code point that needs this many continuation bytes. C0 80 decodes to 0, below
  // 0x80, and is rejected as an overlong form; its two bytes yield two U+FFFD.
  static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (v < kMin[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) { *cp = 0xFFFD; return 1; }
  *cp = v;
  return size_t(extra) + 1;
}

namespace {

// Appends a code point as one or two UTF-16 units.
template <typename Put>
void PutUtf16(uint32_t cp, Put put) {
  if (cp >= 0x10000) {
    // The inverse of the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
    // D83D and lower ten bits 0x200 give DE00.
    cp -= 0x10000;
    put(char16_t(0xD800 + (cp >> 10)));
    put(char16_t(0xDC00 + (cp & 0x3FF)));
  } else {
    put(char16_t(cp));
  }
}

}  // namespace

size_t Utf8ToUtf16Buffer(char16_t *dst, size_t cap, const char *src) {
  if (!dst || cap == 0) return 0;
  const unsigned char *s = reinterpret_cast<const unsigned char *>(src ? src : "");
  size_t n = std::strlen(reinterpret_cast<const char *>(s)), len = 0, i = 0;
  while (i < n) {
    uint32_t cp;
    size_t used = DecodeUtf8Char(s + i, n - i, &cp);
    size_t units = cp >= 0x10000 ? 2 : 1;
    // Room is needed for the whole character and the terminator. It stops rather than skips, so
    // the result is a true prefix: with cap 3, an "a" followed by a surrogate pair stores just
    // "a".
    if (len + units + 1 > cap) break;
    PutUtf16(cp, [&](char16_t u) { dst[len++] = u; });
    i += used;
  }
  dst[len] = 0;
  return len;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s.data());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    i += DecodeUtf8Char(p + i, s.size() - i, &cp);
    PutUtf16(cp, [&](char16_t u) { out += u; });
  }
  return out;
}

namespace {

// Accumulates formatted output into a bounded buffer while counting the full length.
struct Sink {
  char16_t *buf;
  size_t cap;
  size_t len = 0;
  void put(char16_t c) {
    // One slot stays free for the terminator that WFormatV writes at the end. A null buf stores
    // nothing, yet len still grows.
    if (buf && len + 1 < cap) buf[len] = c;
    ++len;
  }
  void pad(size_t n, char16_t c) { while (n--) put(c); }
};

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  // -1 means no precision was given, which differs from an explicit 0: that one empties a zero
  // integer and cuts text to nothing.
  int precision = -1;
};

// Writes a number's narrow text with the sign handling, zero padding and width of printf.
void EmitNumber(Sink &out, const Spec &sp, bool negative, std::string_view prefix, std::string_view digits,
                bool allowZeroPad) {
  std::string head;
  if (negative) head = "-";
  else if (sp.plus) head = "+";
  else if (sp.space) head = " ";
  head += prefix;
  size_t body = head.size() + digits.size();
  size_t fill = sp.width > 0 && size_t(sp.width) > body ? size_t(sp.width) - body : 0;
  if (sp.left) {
    for (char c : head) out.put(char16_t(c));
    for (char c : digits) out.put(char16_t(c));
    out.pad(fill, u' ');
  } else if (sp.zero && allowZeroPad) {
    // Zeros go between the sign or prefix and the digits: "%+06d" of 42 has a body of 3 and a fill
    // of 3, giving "+00042". The left flag is tested earlier and so overrides zero padding.
    for (char c : head) out.put(char16_t(c));
    out.pad(fill, u'0');
    for (char c : digits) out.put(char16_t(c));
  } else {
    out.pad(fill, u' ');
    for (char c : head) out.put(char16_t(c));
    for (char c : digits) out.put(char16_t(c));
  }
}

// Precision cuts first, then width pads what remains: "%-5.3s" of "abcdef" gives "abc" and two
// spaces. Both count UTF-16 units, and the zero flag has no effect on text.
void EmitText(Sink &out, const Spec &sp, std::u16string_view text) {
  size_t n = text.size();
  if (sp.precision >= 0 && size_t(sp.precision) < n) n = size_t(sp.precision);
  size_t fill = sp.width > 0 && size_t(sp.width) > n ? size_t(sp.width) - n : 0;
  if (!sp.left) out.pad(fill, u' ');
  for (size_t i = 0; i < n; ++i) out.put(text[i]);
  if (sp.left) out.pad(fill, u' ');
}

void EmitInteger(Sink &out, const Spec &sp, bool isSigned, int64_t sv, uint64_t uv, int base, bool upper, bool alt) {
  bool negative = isSigned && sv < 0;
  // Negating in unsigned arithmetic keeps the lowest int64_t valid, where -sv would overflow.
  uint64_t mag = isSigned ? (negative ? uint64_t(0) - uint64_t(sv) : uint64_t(sv)) : uv;
  char tmp[32];
  auto res = std::to_chars(tmp, tmp + sizeof tmp, mag, base);
  std::string digits(tmp, res.ptr);
  if (upper)
    for (char &c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
  if (sp.precision >= 0) {
    if (sp.precision == 0 && mag == 0) digits.clear();
    while (digits.size() < size_t(sp.precision)) digits.insert(digits.begin(), '0');
  }
  std::string prefix;
  // Zero gets no prefix. Kept apart from the digits so that padding falls behind it: "%#06x" of
  // 255 gives "0x00ff".
  if (alt && mag != 0) prefix = base == 16 ? (upper ? "0X" : "0x") : (base == 8 ? "0" : "");
  // A given precision switches zero padding off, as in printf: "%06.3d" of 7 is three spaces and
  // "007".
  EmitNumber(out, sp, negative, prefix, digits, sp.precision < 0);
}

void EmitFloat(Sink &out, const Spec &sp, double v, char conv) {
  bool upper = conv == 'F' || conv == 'E' || conv == 'G';
  // Infinities and NaN are settled before any digits are made, and are padded with spaces even
  // under the zero flag. A NaN is written without a minus sign.
  if (v != v || v == __builtin_inf() || v == -__builtin_inf()) {
    std::string t = v != v ? "nan" : "inf";
    if (upper) for (char &c : t) c = char(std::toupper(static_cast<unsigned char>(c)));
    EmitNumber(out, sp, std::signbit(v) && v == v, "", t, false);
    return;
  }
  int precision = sp.precision < 0 ? 6 : sp.precision;
  std::chars_format fmt = std::chars_format::fixed;
  char lc = char(std::tolower(static_cast<unsigned char>(conv)));
  if (lc == 'e') fmt = std::chars_format::scientific;
  else if (lc == 'g') fmt = std::chars_format::general;
  if (lc == 'g' && precision == 0) precision = 1;
  // The longest fixed text of a double is about 310 digits before the point plus the precision.
  std::string digits(400 + size_t(precision), '\0');
  double mag = std::fabs(v);
  auto res = std::to_chars(digits.data(), digits.data() + digits.size(), mag, fmt, precision);
  if (res.ec != std::errc()) {
    digits = "?";
  } else {
    digits.resize(size_t(res.ptr - digits.data()));
  }
  // The # flag wants a point even with no decimals. It belongs before the exponent: "%#.0e" of 5
  // turns "5e+00" into "5.e+00".
  if (sp.alt && digits.find('.') == std::string::npos && lc != 'g') {
    size_t e = digits.find('e');
    digits.insert(e == std::string::npos ? digits.size() : e, ".");
  }
  if (upper)
    for (char &c : digits) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The digits came from the absolute value, so the sign is added here; signbit also catches
  // negative zero, which prints as "-0.000000".
  EmitNumber(out, sp, std::signbit(v), "", digits, true);
}

}  // namespace

int WFormatV(char16_t *buf, size_t bufChars, const char16_t *fmt, va_list args) {
  Sink out{buf, bufChars};
  if (!fmt) fmt = u"";
  for (const char16_t *p = fmt; *p; ++p) {
    if (*p != u'%') {
      out.put(*p);
      continue;
    }
    // Remembers the percent sign so that an unknown directive can be copied out whole.
    const char16_t *start = p++;
    if (*p == u'%') {
      out.put(u'%');
      continue;
    }
    Spec sp;
    // Leading zeros are taken as flags before the width is read, so "%05d" means zero padding with
    // width 5.
    for (;; ++p) {
      if (*p == u'-') sp.left = true;
      else if (*p == u'+') sp.plus = true;
      else if (*p == u' ') sp.space = true;
      else if (*p == u'0') sp.zero = true;
      else if (*p == u'#') sp.alt = true;
      else break;
    }
    if (*p == u'*') {
      sp.width = va_arg(args, int);
      // A negative width argument means left alignment with the positive width: -6 acts like
      // "%-6d".
      if (sp.width < 0) { sp.left = true; sp.width = -sp.width; }
      ++p;
    } else {
      while (WCharIsDigit(*p)) sp.width = sp.width * 10 + (*p++ - u'0');
    }
    if (*p == u'.') {
      ++p;
      sp.precision = 0;
      if (*p == u'*') {
        // A negative argument stays negative, which the Emit functions treat as no precision
        // given.
        sp.precision = va_arg(args, int);
        ++p;
      } else {
        while (WCharIsDigit(*p)) sp.precision = sp.precision * 10 + (*p++ - u'0');
      }
    }
    int size = 0;  // 0 int, 1 long (32 bits), 2 64 bits, 3 size_t, -1 short, -2 narrow text
    if (*p == u'h') { size = -1; ++p; if (*p == u'h') ++p; }
    else if (*p == u'l') { size = 1; ++p; if (*p == u'l') { size = 2; ++p; } }
    else if (*p == u'I' && p[1] == u'6' && p[2] == u'4') { size = 2; p += 3; }
    else if (*p == u'z') { size = 3; ++p; }
    char16_t conv = *p;
    switch (conv) {
      case u'd':
      case u'i': {
        // The type read must match what the caller passed, or later arguments are misread too. %ld
        // takes 32 bits here, like plain %d.
        int64_t v = size == 2 ? int64_t(va_arg(args, long long))
                  : size == 3 ? int64_t(va_arg(args, ptrdiff_t))
                              : int64_t(va_arg(args, int32_t));
        // Short arguments arrive promoted to int, so the value is narrowed again: 65535 under
        // "%hd" prints -1.
        if (size == -1) v = int16_t(v);
        EmitInteger(out, sp, true, v, 0, 10, false, false);
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        uint64_t v = size == 2 ? uint64_t(va_arg(args, unsigned long long))
                   : size == 3 ? uint64_t(va_arg(args, size_t))
                               : uint64_t(va_arg(args, uint32_t));
        if (size == -1) v = uint16_t(v);
        int base = conv == u'u' ? 10 : conv == u'o' ? 8 : 16;
        EmitInteger(out, sp, false, 0, v, base, conv == u'X', sp.alt);
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
        EmitFloat(out, sp, va_arg(args, double), char(conv));
        break;
      case u'c': {
        char16_t c = char16_t(va_arg(args, int));
        // A fresh Spec drops the precision, which would otherwise cut the character away in
        // "%.0c".
        EmitText(out, Spec{sp.left, false, false, false, false, sp.width, -1}, std::u16string_view(&c, 1));
        break;
      }
      case u's':
      case u'S': {
        if (size == -1) {
          const char *s = va_arg(args, const char *);
          std::u16string w = Utf8ToUtf16(s ? s : "(null)");
          EmitText(out, sp, w);
        } else {
          const char16_t *s = va_arg(args, const char16_t *);
          // The view is built by searching for the terminator, so the argument must be terminated
          // even when a precision limits what is written.
          EmitText(out, sp, s ? std::u16string_view(s) : std::u16string_view(u"(null)"));
        }
        break;
      }
      case u'p': {
        Spec ps = sp;
        ps.alt = false;
        EmitInteger(out, ps, false, 0, uint64_t(reinterpret_cast<uintptr_t>(va_arg(args, void *))), 16, false, false);
        break;
      }
      default:
        // Unknown directive: written as it stands, consuming no argument.
        for (const char16_t *q = start; q <= p && *q; ++q) out.put(*q);
        // The format ended inside the directive. Stepping back lets the loop's ++p land on the
        // terminator instead of passing it.
        if (!*p) --p;
        break;
    }
  }
  // When the text was cut, the terminator takes the last slot, which Sink left free.
  if (buf && bufChars > 0) buf[out.len < bufChars ? out.len : bufChars - 1] = 0;
  return int(out.len);
}

int WFormat(char16_t *buf, size_t bufChars, const char16_t *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = WFormatV(buf, bufChars, fmt, args);
  va_end(args);
  return n;
}

std::u16string WFormatString(const char16_t *fmt, ...) {
  va_list args, copy;
  va_start(args, fmt);
  // Measuring uses up an argument list, so the first pass runs on a copy and the second on the
  // original.
  va_copy(copy, args);
  int n = WFormatV(nullptr, 0, fmt, copy);
  va_end(copy);
  // The extra unit is for the terminator; with exactly n units the Sink would drop the last
  // character. The final resize removes it again.
  std::u16string out(size_t(n) + 1, u'\0');
  WFormatV(out.data(), out.size(), fmt, args);
  va_end(args);
  out.resize(size_t(n));
  return out;
}
