/*
** UTF-16 text helpers and the one printf-style formatter over UTF-16 formats.
**
** Every case-insensitive operation of the engine folds case through WCharToLower/WCharToUpper:
** they are locale independent (Latin-1, Latin Extended-A, Greek and Cyrillic) and never touch the
** C library's wchar_t functions, which work on four-byte characters here.
**
** Format directives of WFormat: %% %c %s %ls (UTF-16 text; %hs a narrow UTF-8 text) %d %i %u %x %X %o
** with h, l (32 bits, as LONG is), ll and I64 (64 bits) and z sizes; %f %F %e %E %g %G; %p; flags
** "-+ 0#", widths and precisions, "*" for either. Numbers are always written with a "." decimal point,
** whatever the process locale. A format string must never come from data.
*/
#pragma once
#include "platform/win/WinTypes.h"
#include <cstdarg>
#include <string>
#include <string_view>

size_t WStrLen(const char16_t *s);
// Copies at most dstChars - 1 characters and always terminates (nothing when dstChars is 0).
char16_t *WStrCpy(char16_t *dst, size_t dstChars, const char16_t *src);
// The length of a text of length units cut to at most limit units; one unit shorter when the cut would
// fall between the two halves of a surrogate pair. A text that fits keeps its length.
size_t WStrCutLength(const char16_t *s, size_t length, size_t limit);
// Appends as much of src as fits; always terminates.
char16_t *WStrCat(char16_t *dst, size_t dstChars, const char16_t *src);
int WStrCmp(const char16_t *a, const char16_t *b);
int WStrICmp(const char16_t *a, const char16_t *b);
int WStrNICmp(const char16_t *a, const char16_t *b, size_t n);

char16_t WCharToLower(char16_t c);
char16_t WCharToUpper(char16_t c);
bool WCharIsAlpha(char16_t c);
bool WCharIsDigit(char16_t c);
bool WCharIsSpace(char16_t c);

// One UTF-8 character from s (avail bytes, avail >= 1): the bytes it takes (at least 1) and its code
// point in *cp; a byte that does not start a valid, shortest-form sequence is U+FFFD and takes 1 byte.
size_t DecodeUtf8Char(const unsigned char *s, size_t avail, uint32_t *cp);
// Decodes the zero-terminated UTF-8 text src into dst (cap >= 1 units), whole characters only,
// terminated; allocates nothing. Returns the length written.
size_t Utf8ToUtf16Buffer(char16_t *dst, size_t cap, const char *src);

// Allocating conversions for platform and test code; invalid input becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
std::u16string Utf8ToUtf16(std::string_view s);

// Formats into buf (bufChars characters, always terminated when bufChars > 0). Returns the length of
// the full result, which may exceed what was stored (as snprintf does).
int WFormat(char16_t *buf, size_t bufChars, const char16_t *fmt, ...);
int WFormatV(char16_t *buf, size_t bufChars, const char16_t *fmt, va_list args);
std::u16string WFormatString(const char16_t *fmt, ...);
