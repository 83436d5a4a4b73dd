/*
** The civil edition's feature-line codes: the codes file of its content folder read at start-up into
** the block's FeatureLineCode list (offset 70768, freed by the engine's shutdown), and the lookups
** between localised and original codes (see CIVIL_Interop.h).
**
** The file is text in UTF-16LE or UTF-8 by its byte-order mark; without one UTF-8, a byte that starts no
** valid sequence read as Windows-1252. Its size is bounded (kMaxCodesFileBytes): a larger file is not read.
*/
#include "HOST/CIVIL/net/CIVIL_Interop.h"

#include "HOST/COMMON/HOST_Blocks.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

constexpr size_t kMaxCodesFileBytes = 16u << 20;

// Windows-1252 at 0x80-0x9F (the rest of the byte range is Latin-1); undefined bytes keep their value.
constexpr char16_t kWindows1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Code points above 0xFFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
// give 0xD83D and its low ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::u16string *text, uint32_t cp) {
  if (cp < 0x10000) {
    text->push_back(char16_t(cp));
  } else {
    cp -= 0x10000;
    text->push_back(char16_t(0xD800 + (cp >> 10)));
    text->push_back(char16_t(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string DecodeCodesFile(const std::string &bytes) {
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  const size_t n = bytes.size();
  std::u16string text;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    // The low byte comes first, so 41 00 is "A". The i + 1 test drops an odd last byte instead of
    // reading past the end. Surrogates are copied as they stand, since the result is UTF-16 too.
    for (size_t i = 2; i + 1 < n; i += 2) text.push_back(char16_t(b[i] | (b[i + 1] << 8)));
    return text;
  }
  size_t i = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
  while (i < n) {
    uint32_t cp = 0;
    const size_t used = DecodeUtf8Char(b + i, n - i, &cp);
    // U+FFFD marks a failed decode, but a file may also hold that character properly encoded as EF
    // BF BD. The byte comparison tells the two apart, and testing used == 3 first keeps the reads
    // of b[i + 1] and b[i + 2] inside the buffer.
    const bool replacement = cp == 0xFFFD && !(used == 3 && b[i] == 0xEF && b[i + 1] == 0xBF && b[i + 2] == 0xBD);
    if (replacement) {
      const unsigned char c = b[i];
      // A lone byte 0x80 becomes U+20AC through the table, while 0xE9 lies outside the table's
      // range and becomes U+00E9 directly.
      text.push_back(c >= 0x80 && c < 0xA0 ? kWindows1252High[c - 0x80] : char16_t(c));
      // Only the one byte is consumed, so a valid sequence starting at the next byte is still
      // decoded as UTF-8.
      ++i;
    } else {
      AppendCodePoint(&text, cp);
      i += used;
    }
  }
  return text;
}

// The leading number as the C runtime reads it (blanks, a sign, digits); 0 when there is none.
int32_t LeadingNumber(const std::u16string &line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == u'+' || line[i] == u'-')) negative = line[i++] == u'-';
  int64_t value = 0;
  // Capping at INT32_MAX + 1 after each digit keeps value * 10 well inside 64 bits however many
  // digits follow. The extra 1 lets -2147483648 be reached after the sign is applied; the positive
  // 99999999999 is capped at 2147483648 and then clamped to 2147483647.
  for (; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i)
    value = std::min<int64_t>(value * 10 + (line[i] - u'0'), int64_t(INT32_MAX) + 1);
  value = negative ? -value : value;
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Fields are number, localised code, original code and an optional description; text after a
// fourth comma is ignored and blanks are kept. In "7,Rand,Edge,Outer edge,x" the commas stand at
// 1, 6, 11 and 22, giving 7, "Rand", "Edge" and "Outer edge". On false, code may be partly filled
// and must not be used.
bool ParseLine(const std::u16string &line, ParsedFeatureLineCode *code) {
  if (line.empty() || line[0] == u'/') return false;
  std::vector<size_t> commas;
  for (size_t i = 0; i < line.size() && commas.size() < 4; ++i)
    if (line[i] == u',') commas.push_back(i);
  if (commas.size() < 2) return false;
  code->number = LeadingNumber(line.substr(0, commas[0]));
  // Zero also stands for "no number", so a heading line with text in its first column is dropped
  // here, and a code numbered 0 cannot be used.
  if (code->number == 0) return false;
  code->localised = line.substr(commas[0] + 1, commas[1] - commas[0] - 1);
  const size_t originalEnd = commas.size() > 2 ? commas[2] : line.size();
  code->original = line.substr(commas[1] + 1, originalEnd - commas[1] - 1);
  code->description.clear();
  if (commas.size() > 2) {
    const size_t end = commas.size() > 3 ? commas[3] : line.size();
    code->description = line.substr(commas[2] + 1, end - commas[2] - 1);
  }
  return true;
}

bool ReadFileBytes(const char16_t *path, std::string *bytes) {
  FILE *file = _wfopen(path, u"rb");
  if (!file) return false;
  char buffer[65536];
  bool ok = true;
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    // Tested before appending, so bytes never grows past the limit; a file of exactly the limit is
    // accepted. On false, bytes may hold the beginning of the file, which the caller must ignore.
    if (bytes->size() + got > kMaxCodesFileBytes) {
      ok = false;
      break;
    }
    bytes->append(buffer, got);
  }
  std::fclose(file);
  return ok;
}

const char16_t *Text(const sChar *text) { return HostsCharText(text); }

}  // namespace

std::vector<ParsedFeatureLineCode> ParseFeatureLineCodes(const std::string &bytes) {
  const std::u16string text = DecodeCodesFile(bytes);
  std::vector<ParsedFeatureLineCode> codes;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    // The carriage return goes before the length test, so 1024 characters followed by CR LF are
    // still accepted.
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    // A longer line is skipped whole: read in pieces, its rest could pass for a code of its own.
    if (line.size() > size_t(kFeatureLineCodeLineChars)) continue;
    ParsedFeatureLineCode code;
    if (ParseLine(line, &code)) codes.push_back(std::move(code));
  }
  return codes;
}

int32_t ReadFeatureLineCodesFromBytes(const std::string &bytes, LinkedList *list) {
  if (!list) return 0;
  int32_t added = 0;
  for (const ParsedFeatureLineCode &parsed : ParseFeatureLineCodes(bytes)) {
    auto *code = static_cast<FeatureLineCode *>(
        AllocateMemory(STRUCTID_FeatureLineCode, int32_t(sizeof(FeatureLineCode)), __FILE__, __LINE__));
    // Records already linked stay in the list when memory runs out, and the count returned covers
    // just those.
    if (!code) break;
    code->Number = parsed.number;
    CopyTosChar(__FILE__, __LINE__, &code->LocalisedCode, parsed.localised.c_str());
    CopyTosChar(__FILE__, __LINE__, &code->OriginalCode, parsed.original.c_str());
    CopyTosChar(__FILE__, __LINE__, &code->Description, parsed.description.c_str());
    // Duplicates are not filtered: a repeated code gets a second record, and the lookups answer
    // the first in list order.
    AddToList(code, &list->Head, &list->Tail);
    ++added;
  }
  return added;
}

void ReadRegistryValue(std::u16string *out, HKEY rootKey, const char16_t *keyName, const char16_t *valueName,
                       const char16_t *defaultValue) {
  if (!out) return;
  *out = defaultValue ? defaultValue : u"";
  HKEY key = nullptr;
  if (!keyName || RegOpenKeyExW(rootKey, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // One unit longer than the byte limit passed to the query, so the terminator written below fits
  // even when the value fills all 2048 bytes.
  char16_t value[kRegistryValueBytes / 2 + 1] = {};
  DWORD type = 0, size = kRegistryValueBytes;
  // A value longer than the buffer makes the query fail, and a type other than REG_SZ is refused;
  // in both cases the default set at the start stands.
  if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<BYTE *>(value), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // The registry need not store a terminator, so one is written. size is in bytes: six
    // characters without a terminator are 12 bytes, so index 6 is zeroed.
    value[std::min<size_t>(size / 2, kRegistryValueBytes / 2)] = 0;
    *out = value;
  }
  RegCloseKey(key);
}

void GetVendrakStringRegKeyValue(std::u16string *out, const char16_t *valueName, const char16_t *defaultValue) {
  ReadRegistryValue(out, HKEY_LOCAL_MACHINE, vdProductKey(), valueName, defaultValue);
}

// Answers 1 on every path, so a missing block, folder or file simply means no codes are added. The
// list is not emptied first; a second call would append the codes again.
int32_t LoadLocalizedFeatureLineCodes() {
  if (!gGlobals) return 1;
  std::u16string folder;
  GetVendrakStringRegKeyValue(&folder, kContentFolderValueName, nullptr);
  if (folder.empty()) return 1;
  // The two spare units leave room for a separator and the terminator. The string keeps this full
  // size, so it is read through c_str(), which ends at the terminator.
  std::u16string path(folder.size() + WStrLen(kFeatureLineCodesFileName) + 2, u'\0');
  WStrCpy(path.data(), path.size(), folder.c_str());
  AppendPathLevel(path.data(), path.size(), kFeatureLineCodesFileName);
  std::string bytes;
  if (ReadFileBytes(path.c_str(), &bytes)) ReadFeatureLineCodesFromBytes(bytes, &gGlobals->FeatureLineCodes);
  return 1;
}

FeatureLineCode *FindFeatureLineCodeBasedOnOriginalCode(const char16_t *code) {
  if (!gGlobals || !code) return nullptr;
  for (auto *c = static_cast<FeatureLineCode *>(gGlobals->FeatureLineCodes.Head); c; c = NextRecord(c))
    if (WStrCmp(Text(c->OriginalCode), code) == 0) return c;
  return nullptr;
}

FeatureLineCode *FindFeatureLineCodeBasedOnLocalizedCode(const char16_t *code) {
  if (!gGlobals || !code) return nullptr;
  for (auto *c = static_cast<FeatureLineCode *>(gGlobals->FeatureLineCodes.Head); c; c = NextRecord(c))
    if (WStrCmp(Text(c->LocalisedCode), code) == 0) return c;
  return nullptr;
}

// An unknown code is answered with the caller's own pointer, null included, so the result may be
// the argument itself and lives no longer than it does. The reverse lookup below does the same.
const char16_t *GetLocalizeFeatureLineCodeFromOriginalCode(const char16_t *code) {
  const FeatureLineCode *found = FindFeatureLineCodeBasedOnOriginalCode(code);
  return found ? Text(found->LocalisedCode) : code;
}

const char16_t *GetOriginalFeatureLineCodeFromLocalizedCode(const char16_t *code) {
  const FeatureLineCode *found = FindFeatureLineCodeBasedOnLocalizedCode(code);
  return found ? Text(found->OriginalCode) : code;
}

// Unlike the two code translations, an unknown code gives an empty string here, so a code is not
// mistaken for its description.
const char16_t *GetLocalizedFeatureLineDescriptionFromLocalizedCode(const char16_t *code) {
  const FeatureLineCode *found = FindFeatureLineCodeBasedOnLocalizedCode(code);
  return found ? Text(found->Description) : u"";
}
