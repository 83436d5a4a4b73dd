/*
** Wide-string records (see CLAY_SCHAR.h). A text of n characters is given a record requested with
** 2n + 74 bytes: the 64-byte header, the text with its zero and 8 spare bytes; a record's capacity is
** (|allocated size| - 70) / 2 characters.
*/
#include "clay/CLAY_SCHAR.h"

#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <cstring>

namespace {

// Stands in for a null record, so readers get a zero-terminated text without a null test of their
// own.
const char16_t kEmptyText[1] = {0};

char16_t *Text(sChar *s) { return reinterpret_cast<char16_t *>(reinterpret_cast<char *>(s) + sizeof(StructHeader)); }

// For 5 characters this requests 84 bytes. The capacity read back is (84 - 70) / 2 = 7, slightly
// more than asked, so small growth can stay in place.
sChar *NewsChar(const char *file, int32_t line, size_t chars) {
  int64_t bytes = int64_t(chars) * 2 + 74;
  // The size is worked out in 64 bits because the allocator takes a 32-bit count; a text too long
  // for it yields null.
  if (bytes > INT32_MAX - 8) return nullptr;
  return static_cast<sChar *>(AllocateMemory(STRUCTID_sChar, int32_t(bytes), file, line));
}

// Copies the part of a multi-language text that starts at from and ends at the next "|" or the end.
char16_t *CopyPart(const char16_t *from, char16_t *buffer, size_t bufferChars) {
  size_t n = 0;
  while (from[n] && from[n] != u'|') ++n;
  // Keeps one place for the zero. bufferChars must be at least 1, or the subtraction wraps; both
  // callers return early on 0.
  size_t keep = n < bufferChars - 1 ? n : bufferChars - 1;
  std::memcpy(buffer, from, keep * sizeof(char16_t));
  buffer[keep] = 0;
  return buffer;
}

// True when text begins with prefix; stops at the text's end.
bool StartsWith(const char16_t *text, const char16_t *prefix) {
  for (; *prefix; ++text, ++prefix)
    if (*text != *prefix) return false;
  return true;
}

}  // namespace

const char16_t *sCharPtr(const sChar *s) {
  return s ? reinterpret_cast<const char16_t *>(reinterpret_cast<const char *>(s) + sizeof(StructHeader)) : kEmptyText;
}

int32_t sCharLen(const sChar *s) { return s ? int32_t(WStrLen(sCharPtr(s))) : 0; }

int32_t sCharCapacity(const sChar *s) {
  if (!s) return 0;
  // The stored size may be negative; only its magnitude counts here.
  int32_t size = s->Header.AllocatedSize < 0 ? -s->Header.AllocatedSize : s->Header.AllocatedSize;
  int32_t cap = (size - 70) / 2;
  return cap < 0 ? 0 : cap;
}

void DropsChar(sChar **target) {
  if (!target || !*target) return;
  ReleaseMemory(*target, __FILE__, __LINE__);
  *target = nullptr;
}

int32_t CopyTosChar(const char *file, int32_t line, sChar **target, const char16_t *text) {
  if (!target) return 1;
  // A null text frees the record, whereas an empty text keeps an existing record and merely
  // empties it.
  if (!text) {
    DropsChar(target);
    return 1;
  }
  size_t n = WStrLen(text);
  // Emptying a target that holds nothing allocates no record.
  if (n == 0 && !*target) return 1;
  if (*target) {
    if (size_t(sCharCapacity(*target)) < n) {
      DropsChar(target);
    } else {
      // memmove, since text may point into this same record.
      std::memmove(Text(*target), text, (n + 1) * sizeof(char16_t));
      return 1;
    }
  }
  sChar *s = NewsChar(file, line, n);
  *target = s;
  if (s) std::memcpy(Text(s), text, (n + 1) * sizeof(char16_t));
  return 1;
}

int32_t CopysChars(const char *file, int32_t line, sChar **target, const sChar *source) {
  if (target && *target == source) return 1;  // copying a text onto itself changes nothing
  // A null source arrives as the static empty text, so an existing target is emptied rather than
  // freed.
  return CopyTosChar(file, line, target, sCharPtr(source));
}

int32_t CopyListStructsChars(const char *file, int32_t line, sChar **target, const sChar *source) {
  if (!target) return 1;
  *target = nullptr;
  return CopyTosChar(file, line, target, sCharPtr(source));
}

int32_t AddTosChar(const char *file, int32_t line, sChar **target, const char16_t *text) {
  if (!target) return 1;
  if (!*target) return CopyTosChar(file, line, target, text ? text : u"");
  size_t old = size_t(sCharLen(*target));
  size_t add = WStrLen(text);
  size_t total = old + add;
  // Two empty texts leave the owner with null instead of an empty record.
  if (total == 0) {
    DropsChar(target);
    return 1;
  }
  if (total < size_t(sCharCapacity(*target))) {
    // If text is the target's own text, this move overwrites its old zero, so the length is
    // measured beforehand and the zero is written separately.
    std::memmove(Text(*target) + old, text, add * sizeof(char16_t));
    Text(*target)[total] = 0;
    return 1;
  }
  sChar *s = NewsChar(file, line, total);
  if (s) {
    std::memcpy(Text(s), Text(*target), old * sizeof(char16_t));
    std::memcpy(Text(s) + old, text, add * sizeof(char16_t));
    Text(s)[total] = 0;
  }
  // The old record is freed only after both copies, because text may lie inside it.
  DropsChar(target);
  *target = s;
  return 1;
}

// Tops up trailing spaces to count rather than adding count more: "ab " with count 3 gains two. An
// empty text gains none.
int32_t AddSpacesTosChar(const char *file, int32_t line, sChar **target, int32_t count) {
  if (!target || !*target || count < 1) return 1;
  int32_t len = sCharLen(*target);
  if (len == 0) return 1;
  const char16_t *t = sCharPtr(*target);
  int32_t spaces = 0;
  while (spaces < count && spaces < len && t[len - 1 - spaces] == u' ') ++spaces;
  // t is not read from here on, as each append may replace the record.
  for (int32_t i = spaces; i < count; ++i) AddTosChar(file, line, target, u" ");
  return 1;
}

int32_t CoreResourceIDTosChar(const char *file, int32_t line, sChar **target, uint32_t textID) {
  char16_t text[1024];
  GetPNCoreString(textID, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return CopyTosChar(file, line, target, text);
}

char16_t *CopyFromsChar(char16_t *buffer, int32_t bufferChars, const sChar *s) {
  if (!buffer || bufferChars <= 0) return buffer;
  return WStrCpy(buffer, size_t(bufferChars), sCharPtr(s));
}

// Null sorts after every record, even one whose text is empty.
int32_t CompairsChars(const sChar *a, const sChar *b) {
  if (a == b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  return WStrICmp(sCharPtr(a), sCharPtr(b));
}

int32_t CompairEnglishsChars(const sChar *a, const sChar *b) {
  if (a == b) return 0;
  if (!a) return 1;
  if (!b) return -1;
  // Only the first 255 characters of each part take part in the comparison.
  char16_t ea[256], eb[256];
  ExtractEnglishTextFromsChar(a, ea, 256);
  ExtractEnglishTextFromsChar(b, eb, 256);
  return WStrICmp(ea, eb);
}

char16_t *ExtractEnglishTextFromsChar(const sChar *s, char16_t *buffer, size_t bufferChars) {
  if (!buffer || bufferChars == 0) return const_cast<char16_t *>(kEmptyText);
  return CopyPart(sCharPtr(s), buffer, bufferChars);
}

char16_t *ExtractUsersLanguageTextFromsChar(const sChar *s, char16_t *buffer, size_t bufferChars) {
  if (!buffer || bufferChars == 0) return const_cast<char16_t *>(kEmptyText);
  const char16_t *text = sCharPtr(s);
  if (gGlobals) {
    char16_t code[16];
    GetLanguageCode(CurrentUILanguageID(), code, 16);
    if (code[0]) {
      // Room for the bar, up to 15 code characters and the zero.
      char16_t marker[18] = u"|";
      WStrCat(marker, 18, code);
      size_t m = WStrLen(marker);
      // With "Car|fr-FRVoiture" and code "fr-FR", the marker is 6 characters and matches at offset
      // 3, so copying starts at offset 9 and gives "Voiture".
      for (const char16_t *p = text; *p; ++p)
        if (StartsWith(p, marker)) return CopyPart(p + m, buffer, bufferChars);
    }
  }
  return CopyPart(text, buffer, bufferChars);
}
