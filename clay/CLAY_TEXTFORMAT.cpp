/*
** Formatting of numbered texts (see CLAY_TEXTFORMAT.h). Each replacement moves the tail of the text
** through a work buffer of 2048 characters, the size the display operations use for their texts.
*/
#include "clay/CLAY_TEXTFORMAT.h"

#include "platform/win/WinString.h"

namespace {

constexpr size_t kWorkChars = 2048;

// Replaces removeLen characters at pos by insert (insertLen characters). False, with the text
// unchanged, when the result would not fit in bufferChars or the moved tail is too long.
bool ReplaceAt(char16_t *buffer, size_t bufferChars, size_t pos, size_t removeLen, const char16_t *insert,
               size_t insertLen) {
  size_t len = WStrLen(buffer);
  size_t tailStart = pos + removeLen;
  size_t tailLen = len - tailStart;
  if (tailLen >= kWorkChars) return false;
  if (len - removeLen + insertLen > bufferChars - 1) return false;
  char16_t work[kWorkChars];
  for (size_t i = 0; i < tailLen; ++i) work[i] = buffer[tailStart + i];
  for (size_t i = 0; i < insertLen; ++i) buffer[pos + i] = insert[i];
  for (size_t i = 0; i < tailLen; ++i) buffer[pos + insertLen + i] = work[i];
  buffer[pos + insertLen + tailLen] = 0;
  return true;
}

void FoldDoublePercents(char16_t *buffer, size_t bufferChars) {
  for (size_t i = 0; buffer[i];) {
    if (buffer[i] == u'%' && buffer[i + 1] == u'%') {
      if (!ReplaceAt(buffer, bufferChars, i, 2, u"%", 1)) {
        i += 2;
        continue;
      }
    }
    ++i;
  }
}

void AddCarriageReturns(char16_t *buffer, size_t bufferChars) {
  for (size_t i = 0; buffer[i];) {
    if (buffer[i] == u'\n' && (i == 0 || buffer[i - 1] != u'\r')) {
      if (!ReplaceAt(buffer, bufferChars, i, 0, u"\r", 1)) return;
      i += 2;
      continue;
    }
    ++i;
  }
}

void ReplacePlaceholders(char16_t *buffer, size_t bufferChars, const char16_t *const args[4]) {
  for (size_t i = 0; buffer[i];) {
    if (buffer[i] != u'%') {
      ++i;
      continue;
    }
    size_t j = i;
    while (buffer[j] == u'%') ++j;
    char16_t digit = buffer[j];
    if ((j - i) % 2 == 0 || digit < u'1' || digit > u'4') {
      i = j;
      continue;
    }
    const char16_t *arg = args[digit - u'1'];
    if (!arg) return;
    size_t argLen = WStrLen(arg);
    if (ReplaceAt(buffer, bufferChars, j - 1, 2, arg, argLen))
      i = j - 1 + argLen;
    else
      i = j + 1;
  }
}

}  // namespace

void FormatCoreString(char16_t *buffer, size_t bufferChars, const char16_t *a1, const char16_t *a2,
                      const char16_t *a3, const char16_t *a4) {
  if (!buffer || bufferChars == 0) return;
  const char16_t *const args[4] = {a1, a2, a3, a4};
  FoldDoublePercents(buffer, bufferChars);
  AddCarriageReturns(buffer, bufferChars);
  ReplacePlaceholders(buffer, bufferChars, args);
}
