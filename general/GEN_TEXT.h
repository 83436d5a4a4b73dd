/*
** Text utilities of the general library: in-place editing of UTF-16 texts, a case-insensitive search,
** the escape form in which INI strings are stored, and the UTF-16 <-> UTF-8 conversions.
**
** Every text is a zero-terminated UTF-16 array owned by the caller, unless a result is said to lie in
** one of the three shared buffers (escape, narrow, wide). Such a result stays valid only until the next
** call that uses the same buffer; copy it out first. Each shared buffer has its own lock; a routine that
** uses both the narrow and the wide buffer takes the wide lock first, then the narrow one.
** A "blank" is U+0020. Case folding and letter tests are the Windows layer's locale-free ones.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// Capacity of each shared buffer, terminator included (characters or bytes).
constexpr size_t kTextConversionBufferChars = 20480;

// ---- In-place editing -------------------------------------------------------------------------------

// Removes leading and trailing blanks (U+0020 only). Nothing for null.
void Trim(char16_t *text);
// Removes the first count characters; a count beyond the text empties it. Nothing for count <= 0.
void TrimLeft(char16_t *text, int32_t count);
// Removes every leading character from U+0001 to U+0020. True when something was removed; false for
// null, for an empty text and when the first character is above U+0020.
bool StripLeadingSpaces(char16_t *text);
// For folder names: Trim, drop one trailing CR or LF, Trim, drop every trailing "\" and "/", Trim.
// Returns the text (null and empty returned unchanged).
char16_t *DirTrim(char16_t *text);
// Removes one trailing CR or LF.
void RemoveTrailingCRLFs(char16_t *text);
// Removes a trailing CR or LF and, before it, the other one of the pair (CR LF or LF CR). Returns the
// position of the text's former end (its old terminator); null for null.
char16_t *RemoveSingleTrailingCRLFs(char16_t *text);
// Trim, drop one trailing CR or LF, Trim; then cuts off the first entry of the comma-separated list
// with which the text ends (compared without case; the list ends at its end or at an empty entry),
// and Trims again. Returns the text; a null or empty text is left alone.
char16_t *StripCharsFromEnd(char16_t *text, const char16_t *endings);
// Every letter becomes upper case when the character before it is not a letter (or it is the first),
// lower case otherwise. Returns the text.
char16_t *InitCap(char16_t *text);
// Removes every occurrence of every character of the set. Returns the text.
char16_t *RemoveCharacters(char16_t *text, const char16_t *set);
char16_t *RemoveAmpersands(char16_t *text);
// Cuts out the first occurrence of sub while there is one, so occurrences formed by a cut go too.
char16_t *RemoveSubStr(char16_t *text, const char16_t *sub);
// While the searched text occurs, replaces the first character of its first occurrence by the first
// character of the replacement. Nothing when any of the three is empty, or when the two first
// characters are equal (that could never end).
char16_t *ReplaceChar(char16_t *text, const char16_t *searched, const char16_t *replacement);
// Replaces the first occurrence of searched by replacement (null: removes it). The text is a buffer of
// width characters; the result is cut to width - 1 characters, terminated and zero-padded up to width.
// 1 done (also when there is no occurrence: text unchanged); -1 for a null text, a null or empty
// searched text or a width of 0.
int32_t ReplaceSubString(char16_t *text, uint32_t width, const char16_t *searched, const char16_t *replacement);
// text (a buffer of textChars) becomes prefix, then, when the old text was not empty, separator and the
// old text; cut to textChars - 1 characters. Returns the text.
char16_t *InsertTextBefore(char16_t *text, size_t textChars, const char16_t *prefix, const char16_t *separator);
// destination (destChars) = first followed by second, cut to destChars - 1. Returns the destination.
char16_t *CatStrings(const char16_t *first, const char16_t *second, char16_t *destination, size_t destChars);
// Empties the destination unless append is set, then appends each non-null text in order, cut to
// destChars - 1 characters. Returns the destination (null for a null destination).
char16_t *JoinStrings(char16_t *destination, size_t destChars, uint8_t append, const char16_t *t1,
                      const char16_t *t2 = nullptr, const char16_t *t3 = nullptr, const char16_t *t4 = nullptr,
                      const char16_t *t5 = nullptr, const char16_t *t6 = nullptr);

// ---- Tests and search -------------------------------------------------------------------------------

// 1 when the line begins with "//", else 0.
int32_t IsCommentLine(const char16_t *line);
// 1 when any character is above U+00FF; 0 otherwise and for null or empty.
int32_t TCharContainsUnicodeChars(const char16_t *text);
// First position in text where searched matches without case; null for a null searched text or a null
// or empty text; an empty searched text matches at the start.
const char16_t *strstr_ci(const char16_t *text, const char16_t *searched);
char16_t *strstr_ci(char16_t *text, const char16_t *searched);

// ---- INI escape form --------------------------------------------------------------------------------
// Stored form: "&" doubled, a character above U+00FF as "&" and its code in four lower-case hex digits,
// blank-padded on the left ("&%4x"). A text with neither stands as it is.

// The text itself when null or needing no escape; otherwise the escaped text in the escape buffer. A
// text whose escaped form exceeds the buffer is cut before an escape, never inside one.
const char16_t *TcharToAsciiHex(const char16_t *text);
// The text itself when null or without "&"; otherwise the decoded text in the escape buffer. "&&" is
// "&"; "&" and up to four characters that are blanks followed by hex digits are one character; any
// other "&" stays as it stands with the characters after it (so "R&D Dept" survives); a final "&" is
// dropped.
const char16_t *AsciiHexToTchar(const char16_t *text);

// ---- Conversions (narrow = UTF-8) -------------------------------------------------------------------
// A null destination means the shared buffer (destination size then ignored). Results are cut on a
// character boundary to fit; invalid input becomes U+FFFD. Nothing is allocated.

// UTF-16 -> UTF-8 into destination (destBytes) or the narrow buffer; returns where it went.
char *TCHARtochar(char *destination, size_t destBytes, const char16_t *text);
// UTF-8 -> UTF-16 into destination (destChars) or the wide buffer; returns where it went.
char16_t *chartoTCHAR(char16_t *destination, size_t destChars, const char *text);
// The UTF-8 bytes of text, one byte per char16_t (high 8 bits 0), for writing UTF-8 files byte by byte,
// into destination or the wide buffer. A static empty text for a null text.
const char16_t *TCHARtoUTF8(char16_t *destination, size_t destChars, const char16_t *text);
// The inverse: text holds one UTF-8 byte per char16_t. A static empty text (destination untouched) for
// a null text and for a text with any character above U+00FF.
const char16_t *UTF8toTCHAR(char16_t *destination, size_t destChars, const char16_t *text);

// ---- Obfuscation ------------------------------------------------------------------------------------

// Copies source into destination (destChars, always terminated) with every character of the
// 94-character table (U+0021 to U+007E) moved 47 places on (direction true) or back (false),
// cyclically; other characters are copied unchanged. The two directions undo each other.
void Scramble(bool direction, const char16_t *source, char16_t *destination, size_t destChars);
