/*
** Language ids, description texts, culture codes and tags, one table in the order of the ids.
*/
#include "clay/CLAY_LANGUAGE.h"

#include "clay/CLAY_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <string>

namespace {

struct LanguageRow {
  int32_t id;
  uint32_t descriptionTextID;
  const char16_t *code;
  const char16_t *tag;
};

// Ids jump from 16 to 50, so a row's index is not a substitute for its id. An empty code or tag
// means the language has none: id 16 has a tag but no code.
const LanguageRow kLanguages[] = {
    {0, 10044, u"", u""},        {1, 10040, u"en-GB", u"ENG"},  {2, 10041, u"fr-FR", u"FRA"},
    {3, 10043, u"es-ES", u"ESP"}, {4, 10042, u"de-DE", u"DEU"}, {5, 10346, u"en-US", u"ENU"},
    {6, 10433, u"it-IT", u"ITA"}, {7, 10670, u"ja-JP", u"JPN"}, {8, 10736, u"pl-PL", u"PLK"},
    {9, 10738, u"cs-CZ", u"CSY"}, {10, 11522, u"pt-BR", u"PTB"}, {11, 11517, u"zh-CN", u"CHS"},
    {12, 11518, u"zh-TW", u"CHT"}, {13, 11519, u"ko-KR", u"KOR"}, {14, 11520, u"hu-HU", u"HUN"},
    {15, 11521, u"ru-RU", u"RUS"}, {16, 11523, u"", u"ARA"},    {50, 10347, u"", u""},
};

constexpr int32_t kDefaultLanguage = 5;
constexpr int32_t kAutoDetectLanguage = 0;
constexpr size_t kInnerDescriptionChars = 200;

// Compares ids row by row; an id without a row gives null, which callers must handle before using
// the result.
const LanguageRow *FindLanguage(int32_t id) {
  for (const LanguageRow &row : kLanguages)
    if (row.id == id) return &row;
  return nullptr;
}

// Byte offset of the current user-interface language id inside the block.
constexpr uint32_t kCurrentUILanguageOffset = 43680;

// True when "<module folder>/<code>/KPNResources.dll" exists, each name matched without regard to case.
bool LanguageResourceModuleExists(const char16_t *code) {
  // The empty-code test keeps ids 0, 16 and 50 from ever counting as installed.
  if (!gGlobals || !code || !code[0] || gGlobals->ModuleFolder[0] == 0) return false;
  std::string folder = Utf16ToUtf8(gGlobals->ModuleFolder);
  // Separators become "/" before the trailing ones are cut, so a folder ending in "\" is trimmed
  // too; a lone "/" stays as the root.
  for (char &c : folder)
    if (c == '\\') c = '/';
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string cultureFolder = PlatformFindFileNoCase(folder, Utf16ToUtf8(code));
  return !cultureFolder.empty() && !PlatformFindFileNoCase(cultureFolder, "KPNResources.dll").empty();
}

}  // namespace

// An unknown id gives an empty text, and the result is 1 even then.
int32_t GetLanguageCode(int32_t languageID, char16_t *buffer, size_t bufferChars) {
  const LanguageRow *row = FindLanguage(languageID);
  WStrCpy(buffer, bufferChars, row ? row->code : u"");
  return 1;
}

int32_t GetLanguageCodeForHelp(int32_t languageID, char16_t *buffer, size_t bufferChars) {
  // Ids 0 and 50 fall outside the range and give an empty text, like unknown ids.
  const LanguageRow *row = languageID >= 1 && languageID <= 16 ? FindLanguage(languageID) : nullptr;
  WStrCpy(buffer, bufferChars, row ? row->tag : u"");
  return 1;
}

int32_t GetLanguageCodeForToolbars(int32_t languageID, char16_t *buffer, size_t bufferChars) {
  return GetLanguageCodeForHelp(languageID, buffer, bufferChars);
}

// The size here is in bytes, unlike the character counts of the code getters; 2 bytes just hold
// the terminator.
int32_t GetLanguageDescription(int32_t languageID, char16_t *buffer, int32_t bufferBytes) {
  if (!buffer || bufferBytes < 2) return 1;
  buffer[0] = 0;
  const LanguageRow *row = FindLanguage(languageID);
  if (!row) return 1;
  if (languageID != kAutoDetectLanguage) {
    GetPNCoreString(row->descriptionTextID, buffer, bufferBytes, nullptr, nullptr, nullptr, nullptr);
    return 1;
  }
  // Host language 4 with its resource module present passes text 10042 into text 10044. Without
  // that module, or with host id 16, which has no code, row 5 stays and text 10346 is passed.
  const LanguageRow *detected = FindLanguage(kDefaultLanguage);
  const LanguageRow *host = gGlobals ? FindLanguage(gGlobals->HostLanguageID) : nullptr;
  if (host && LanguageResourceModuleExists(host->code)) detected = host;
  char16_t inner[kInnerDescriptionChars];
  GetPNCoreString(detected->descriptionTextID, inner, int32_t(sizeof inner), nullptr, nullptr, nullptr, nullptr);
  GetPNCoreString(row->descriptionTextID, buffer, bufferBytes, inner, nullptr, nullptr, nullptr);
  return 1;
}

// Without globals the result is 0, the same value as the auto-detect id.
int32_t CurrentUILanguageID() { return gGlobals ? GVInt32(gGlobals, kCurrentUILanguageOffset) : 0; }

// Null means an unknown id, while ids 0 and 50 return an empty text. The pointer refers to a
// string literal, so callers must not free it.
const char16_t *LanguageResourceTag(int32_t languageID) {
  const LanguageRow *row = FindLanguage(languageID);
  return row ? row->tag : nullptr;
}
