/*
** Text utilities: in-place editing, case-insensitive search, the INI escape form and UTF-8 conversions.
**
** Owns the three shared buffers (escape, narrow, wide), each a static array behind its own lock. The
** conversions allocate nothing: they work in those buffers or the caller's. Routines that use the
** narrow and the wide buffer together lock the wide one first.
*/
#include "general/GEN_TEXT.h"

#include "platform/win/WinString.h"

#include <cstring>
#include <mutex>
#include <string>

namespace {

char16_t gConversionBuffer[kTextConversionBufferChars];
char gNarrowBuffer[kTextConversionBufferChars];
char16_t gWideBuffer[kTextConversionBufferChars];
std::mutex PNCriticalSectionConvertionBuffer;
std::mutex PNCriticalSectionTCHARtocharBuffer;
std::mutex PNCriticalSectionchartoTCHARBuffer;

const char16_t kEmptyText[1] = {0};

bool IsCRLF(char16_t c) { return c == u'\r' || c == u'\n'; }
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
int HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  return (c | 0x20) - u'a' + 10;
}

// Removes count characters at pos, terminator included in the move.
void CutAt(char16_t *text, size_t pos, size_t count) {
  size_t len = WStrLen(text);
  if (pos >= len) return;
  if (count > len - pos) count = len - pos;
  std::memmove(text + pos, text + pos + count, (len - pos - count + 1) * sizeof(char16_t));
}

void TrimTrailingCRLFOnce(char16_t *text) {
  size_t len = WStrLen(text);
  if (len && IsCRLF(text[len - 1])) text[len - 1] = 0;
}

bool CharsEqualNoCase(char16_t textChar, char16_t searchedChar) {
  return textChar == searchedChar || textChar == WCharToLower(searchedChar) || textChar == WCharToUpper(searchedChar);
}

// ---- UTF-8 codecs over fixed buffers ----

// Writes the UTF-8 form of src into dst (cap bytes, cap >= 1), whole characters only, terminated.
// Unpaired surrogates become U+FFFD. Returns the number of bytes written.
size_t EncodeUtf8(char *dst, size_t cap, const char16_t *src) {
  size_t len = 0;
  for (size_t i = 0; src && src[i]; ++i) {
    uint32_t cp = src[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    unsigned char bytes[4];
    size_t n;
    if (cp < 0x80) {
      bytes[0] = static_cast<unsigned char>(cp);
      n = 1;
    } else if (cp < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 2;
    } else if (cp < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      n = 4;
    }
    if (len + n + 1 > cap) break;
    for (size_t k = 0; k < n; ++k) dst[len++] = static_cast<char>(bytes[k]);
  }
  dst[len] = 0;
  return len;
}

// Decodes the UTF-8 text src into dst (cap characters, cap >= 1), whole characters only, terminated.
// Each byte that does not start a valid, shortest-form sequence becomes U+FFFD.
size_t DecodeUtf8(char16_t *dst, size_t cap, const char *src) { return Utf8ToUtf16Buffer(dst, cap, src); }

}  // namespace

// ---- In-place editing -------------------------------------------------------------------------------

void Trim(char16_t *text) {
  if (!text) return;
  size_t len = WStrLen(text);
  while (len && text[len - 1] == u' ') text[--len] = 0;
  size_t lead = 0;
  while (text[lead] == u' ') ++lead;
  if (lead) CutAt(text, 0, lead);
}

void TrimLeft(char16_t *text, int32_t count) {
  if (!text || count <= 0) return;
  CutAt(text, 0, size_t(count));
}

bool StripLeadingSpaces(char16_t *text) {
  if (!text || !text[0] || text[0] > 0x20) return false;
  size_t lead = 0;
  while (text[lead] >= 0x01 && text[lead] <= 0x20) ++lead;
  CutAt(text, 0, lead);
  return true;
}

char16_t *DirTrim(char16_t *text) {
  if (!text || !text[0]) return text;
  Trim(text);
  TrimTrailingCRLFOnce(text);
  Trim(text);
  size_t len = WStrLen(text);
  while (len && IsSeparator(text[len - 1])) text[--len] = 0;
  Trim(text);
  return text;
}

void RemoveTrailingCRLFs(char16_t *text) {
  if (text) TrimTrailingCRLFOnce(text);
}

char16_t *RemoveSingleTrailingCRLFs(char16_t *text) {
  if (!text) return nullptr;
  size_t len = WStrLen(text);
  char16_t *formerEnd = text + len;
  if (len && IsCRLF(text[len - 1])) {
    char16_t last = text[--len];
    text[len] = 0;
    char16_t other = last == u'\n' ? u'\r' : u'\n';
    if (len && text[len - 1] == other) text[len - 1] = 0;
  }
  return formerEnd;
}

char16_t *StripCharsFromEnd(char16_t *text, const char16_t *endings) {
  if (!text || !text[0]) return text;
  Trim(text);
  TrimTrailingCRLFOnce(text);
  Trim(text);
  size_t len = WStrLen(text);
  const char16_t *entry = endings ? endings : u"";
  while (*entry && *entry != u',') {
    const char16_t *end = entry;
    while (*end && *end != u',') ++end;
    size_t n = size_t(end - entry);
    if (n <= len && WStrNICmp(text + len - n, entry, n) == 0) {
      text[len - n] = 0;
      break;
    }
    if (!*end) break;
    entry = end + 1;
  }
  Trim(text);
  return text;
}

char16_t *InitCap(char16_t *text) {
  if (!text) return text;
  bool previousIsLetter = false;
  for (char16_t *p = text; *p; ++p) {
    bool letter = WCharIsAlpha(*p);
    if (letter) *p = previousIsLetter ? WCharToLower(*p) : WCharToUpper(*p);
    previousIsLetter = letter;
  }
  return text;
}

char16_t *RemoveCharacters(char16_t *text, const char16_t *set) {
  if (!text || !set || !set[0]) return text;
  size_t out = 0;
  for (size_t i = 0; text[i]; ++i) {
    bool drop = false;
    for (const char16_t *s = set; *s; ++s)
      if (*s == text[i]) drop = true;
    if (!drop) text[out++] = text[i];
  }
  text[out] = 0;
  return text;
}

char16_t *RemoveAmpersands(char16_t *text) { return RemoveCharacters(text, u"&"); }

char16_t *RemoveSubStr(char16_t *text, const char16_t *sub) {
  if (!text || !sub || !sub[0]) return text;
  std::u16string_view pattern(sub);
  for (;;) {
    std::u16string_view t(text);
    if (t.empty()) break;
    size_t pos = t.find(pattern);
    if (pos == std::u16string_view::npos) break;
    CutAt(text, pos, pattern.size());
  }
  return text;
}

char16_t *ReplaceChar(char16_t *text, const char16_t *searched, const char16_t *replacement) {
  if (!text || !text[0] || !searched || !searched[0] || !replacement || !replacement[0]) return text;
  // Equal first characters would leave the occurrence in place for ever.
  if (replacement[0] == searched[0]) return text;
  std::u16string_view pattern(searched);
  for (;;) {
    size_t pos = std::u16string_view(text).find(pattern);
    if (pos == std::u16string_view::npos) break;
    text[pos] = replacement[0];
  }
  return text;
}

int32_t ReplaceSubString(char16_t *text, uint32_t width, const char16_t *searched, const char16_t *replacement) {
  if (!text || !searched || !searched[0] || width == 0) return -1;
  std::u16string_view t(text);
  size_t pos = t.find(std::u16string_view(searched));
  if (pos == std::u16string_view::npos) return 1;
  std::u16string result(t.substr(0, pos));
  if (replacement) result += replacement;
  result += t.substr(pos + WStrLen(searched));
  // The result always stays terminated: at most width - 1 characters, the rest of width zeroed.
  size_t n = result.size() < width - 1 ? result.size() : width - 1;
  std::memcpy(text, result.data(), n * sizeof(char16_t));
  for (size_t i = n; i < width; ++i) text[i] = 0;
  return 1;
}

char16_t *InsertTextBefore(char16_t *text, size_t textChars, const char16_t *prefix, const char16_t *separator) {
  if (!text || textChars == 0) return text;
  // The whole old text is kept: it is held in full, not in a fixed local buffer.
  std::u16string old(text, WStrLen(text));
  std::u16string result = prefix ? prefix : u"";
  if (!old.empty()) {
    if (separator) result += separator;
    result += old;
  }
  WStrCpy(text, textChars, result.c_str());
  return text;
}

char16_t *CatStrings(const char16_t *first, const char16_t *second, char16_t *destination, size_t destChars) {
  if (!destination || destChars == 0) return destination;
  // first may be the destination itself, so it is taken before the destination is written.
  std::u16string result = first ? first : u"";
  if (second) result += second;
  WStrCpy(destination, destChars, result.c_str());
  return destination;
}

char16_t *JoinStrings(char16_t *destination, size_t destChars, uint8_t append, const char16_t *t1,
                      const char16_t *t2, const char16_t *t3, const char16_t *t4, const char16_t *t5,
                      const char16_t *t6) {
  if (!destination || destChars == 0) return destination;
  if (!append) destination[0] = 0;
  for (const char16_t *t : {t1, t2, t3, t4, t5, t6})
    if (t) WStrCat(destination, destChars, t);
  return destination;
}

// ---- Tests and search -------------------------------------------------------------------------------

int32_t IsCommentLine(const char16_t *line) { return line && line[0] == u'/' && line[1] == u'/' ? 1 : 0; }

int32_t TCharContainsUnicodeChars(const char16_t *text) {
  for (const char16_t *p = text; p && *p; ++p)
    if (*p > 0xFF) return 1;
  return 0;
}

const char16_t *strstr_ci(const char16_t *text, const char16_t *searched) {
  if (!searched || !text || !text[0]) return nullptr;
  for (const char16_t *start = text; *start; ++start) {
    size_t k = 0;
    while (searched[k] && start[k] && CharsEqualNoCase(start[k], searched[k])) ++k;
    if (!searched[k]) return start;
    if (!start[k]) return nullptr;  // the rest of the text is shorter than searched
  }
  return nullptr;
}

char16_t *strstr_ci(char16_t *text, const char16_t *searched) {
  return const_cast<char16_t *>(strstr_ci(static_cast<const char16_t *>(text), searched));
}

// ---- INI escape form --------------------------------------------------------------------------------

const char16_t *TcharToAsciiHex(const char16_t *text) {
  if (!text) return nullptr;
  bool needed = false;
  for (const char16_t *p = text; *p && !needed; ++p) needed = *p == u'&' || *p > 0xFF;
  if (!needed) return text;
  std::lock_guard<std::mutex> lock(PNCriticalSectionConvertionBuffer);
  size_t len = 0;
  for (const char16_t *p = text; *p; ++p) {
    char16_t unit[6];
    size_t n;
    if (*p == u'&') {
      unit[0] = unit[1] = u'&';
      n = 2;
    } else if (*p > 0xFF) {
      n = size_t(WFormat(unit, 6, u"&%4x", uint32_t(*p)));
    } else {
      unit[0] = *p;
      n = 1;
    }
    // Cut before an escape that would not fit whole: half an escape would decode as something else.
    if (len + n + 1 > kTextConversionBufferChars) break;
    for (size_t k = 0; k < n; ++k) gConversionBuffer[len++] = unit[k];
  }
  gConversionBuffer[len] = 0;
  return gConversionBuffer;
}

const char16_t *AsciiHexToTchar(const char16_t *text) {
  if (!text) return nullptr;
  bool hasAmpersand = false;
  for (const char16_t *p = text; *p && !hasAmpersand; ++p) hasAmpersand = *p == u'&';
  if (!hasAmpersand) return text;
  std::lock_guard<std::mutex> lock(PNCriticalSectionConvertionBuffer);
  size_t len = 0;
  const size_t cap = kTextConversionBufferChars - 1;
  auto put = [&](char16_t c) {
    if (len < cap) gConversionBuffer[len++] = c;
  };
  for (size_t i = 0; text[i] && len < cap;) {
    if (text[i] != u'&') {
      put(text[i++]);
      continue;
    }
    if (!text[i + 1]) break;  // a final "&" is dropped
    if (text[i + 1] == u'&') {
      put(u'&');
      i += 2;
      continue;
    }
    // Up to four characters: decoded only when they are blanks followed by at least one hex digit.
    // Anything else was not written by the escaping (a hand-written "R&D Dept"), so it stays as it is.
    size_t n = 0;
    while (n < 4 && text[i + 1 + n]) ++n;
    size_t k = 0;
    while (k < n && text[i + 1 + k] == u' ') ++k;
    bool valid = k < n;
    uint32_t value = 0;
    for (size_t j = k; j < n && valid; ++j) {
      char16_t c = text[i + 1 + j];
      if (!IsHexDigit(c)) valid = false;
      else value = value * 16 + uint32_t(HexValue(c));
    }
    if (valid) {
      put(char16_t(value));
    } else {
      for (size_t j = 0; j <= n; ++j) put(text[i + j]);
    }
    i += n + 1;
  }
  gConversionBuffer[len] = 0;
  return gConversionBuffer;
}

// ---- Conversions ------------------------------------------------------------------------------------

char *TCHARtochar(char *destination, size_t destBytes, const char16_t *text) {
  if (destination) {
    if (destBytes == 0) return destination;
    EncodeUtf8(destination, destBytes, text);
    return destination;
  }
  std::lock_guard<std::mutex> lock(PNCriticalSectionTCHARtocharBuffer);
  EncodeUtf8(gNarrowBuffer, kTextConversionBufferChars, text);
  return gNarrowBuffer;
}

char16_t *chartoTCHAR(char16_t *destination, size_t destChars, const char *text) {
  std::lock_guard<std::mutex> lock(PNCriticalSectionchartoTCHARBuffer);
  if (destination) {
    if (destChars) DecodeUtf8(destination, destChars, text);
    return destination;
  }
  DecodeUtf8(gWideBuffer, kTextConversionBufferChars, text);
  return gWideBuffer;
}

const char16_t *TCHARtoUTF8(char16_t *destination, size_t destChars, const char16_t *text) {
  if (!text) return kEmptyText;
  std::lock_guard<std::mutex> wideLock(PNCriticalSectionchartoTCHARBuffer);
  std::lock_guard<std::mutex> narrowLock(PNCriticalSectionTCHARtocharBuffer);
  char16_t *out = destination ? destination : gWideBuffer;
  size_t cap = destination ? destChars : kTextConversionBufferChars;
  if (cap == 0) return out;
  // The narrow form is cut to what the destination holds, on a character boundary.
  size_t narrowCap = cap < kTextConversionBufferChars ? cap : kTextConversionBufferChars;
  size_t n = EncodeUtf8(gNarrowBuffer, narrowCap, text);
  for (size_t i = 0; i < n; ++i) out[i] = char16_t(static_cast<unsigned char>(gNarrowBuffer[i]));
  out[n] = 0;
  return out;
}

const char16_t *UTF8toTCHAR(char16_t *destination, size_t destChars, const char16_t *text) {
  if (!text || TCharContainsUnicodeChars(text)) return kEmptyText;
  std::lock_guard<std::mutex> wideLock(PNCriticalSectionchartoTCHARBuffer);
  std::lock_guard<std::mutex> narrowLock(PNCriticalSectionTCHARtocharBuffer);
  size_t n = 0;
  while (text[n] && n + 1 < kTextConversionBufferChars) {
    gNarrowBuffer[n] = static_cast<char>(text[n]);
    ++n;
  }
  if (text[n]) {
    // Cut: drop a sequence left incomplete, so the cut falls on a character boundary.
    size_t lead = n;
    while (lead > 0 && n - lead < 3 && (static_cast<unsigned char>(gNarrowBuffer[lead - 1]) & 0xC0) == 0x80) --lead;
    if (lead > 0) {
      unsigned char c = static_cast<unsigned char>(gNarrowBuffer[lead - 1]);
      size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
      if (n - (lead - 1) < need) n = lead - 1;
    }
  }
  gNarrowBuffer[n] = 0;
  char16_t *out = destination ? destination : gWideBuffer;
  size_t cap = destination ? destChars : kTextConversionBufferChars;
  if (cap) DecodeUtf8(out, cap, gNarrowBuffer);
  return out;
}

// ---- Obfuscation ------------------------------------------------------------------------------------

void Scramble(bool direction, const char16_t *source, char16_t *destination, size_t destChars) {
  if (!destination || destChars == 0) return;
  // The table is U+0021 to U+007E in code order: 94 characters, half of it 47.
  constexpr char16_t kFirst = 0x21, kCount = 94, kHalf = 47;
  size_t i = 0;
  for (; source && source[i] && i + 1 < destChars; ++i) {
    char16_t c = source[i];
    if (c >= kFirst && c < kFirst + kCount) {
      int shift = direction ? kHalf : kCount - kHalf;
      c = char16_t(kFirst + (c - kFirst + shift) % kCount);
    }
    destination[i] = c;
  }
  destination[i] = 0;
}
