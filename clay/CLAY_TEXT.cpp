/*
** Texts and messages: the two TextTables (built-in English, and the language texts read from the
** resource text file into a 512 KB pool), GetPNCoreString, the display operations and the product title.
**
** A damaged resource file is never read on from the middle of a record: a tag length of 9 or more, a
** text above 1024 characters or any length that runs past the end of the file stops the read. When
** that happens inside the section being loaded the language texts and their tag are emptied, so the
** built-in texts answer and the next lookup tries again, as for a missing file.
*/
#include "clay/CLAY_TEXT.h"

#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXTFORMAT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <mutex>
#include <string>

namespace {

constexpr size_t kPoolBytes = 512 * 1024;
constexpr uint32_t kMaxTextChars = 1024;
constexpr uint32_t kMaxTagChars = 8;  // a tag length of 9 or more is not a tag
constexpr uint32_t kMaxSectionEntries = 9999;
constexpr int32_t kCurrentUILanguageOffset = 43680;
constexpr size_t kDisplayTextChars = 2048;
constexpr size_t kDisplayTitleChars = 256;

std::mutex gTextLock;    // GetPNCoreString, including the loading of a language
std::mutex gReaderLock;  // the reading of entries into the pool

TextTable gBuiltInTexts = {BuiltInTextTable, BuiltInTextCount, nullptr, u""};
TextTable gLanguageTexts = {nullptr, 0, nullptr, u""};
// The language whose section the language texts hold; 5 (the built-in English) while none is loaded.
// Kept beside the tag because the test language 50 shares the empty tag with "nothing loaded".
int32_t gLoadedLanguage = 5;

// Entries from the start upward, their texts from the end downward.
alignas(TextTableEntry) unsigned char gPool[kPoolBytes];

bool gMessageBoxesEnabled = false;

void ClearLanguageTexts() {
  gLanguageTexts.entries = nullptr;
  gLanguageTexts.count = 0;
  gLanguageTexts.tag[0] = 0;
  gLoadedLanguage = 5;
}

// Reads the resource text file through bounds-checked little-endian reads: a read that would run
// past the end of the file fails and reads nothing.
class ResourceTextReader {
 public:
  explicit ResourceTextReader(FILE *f) : f_(f) {
    if (std::fseek(f_, 0, SEEK_END) == 0) {
      long end = std::ftell(f_);
      size_ = end > 0 ? uint64_t(end) : 0;
    }
    std::fseek(f_, 0, SEEK_SET);
  }
  bool AtEnd() const { return pos_ >= size_; }
  bool ReadU32(uint32_t *value) {
    unsigned char b[4];
    if (!ReadBytes(b, 4)) return false;
    *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  // Reads count UTF-16 characters into text (which holds count characters).
  bool ReadChars(char16_t *text, uint32_t count) {
    if (!Fits(uint64_t(count) * 2)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      unsigned char b[2];
      if (!ReadBytes(b, 2)) return false;
      text[i] = char16_t(b[0] | b[1] << 8);
    }
    return true;
  }
  bool ReadBytes(unsigned char *b, size_t n) {
    if (!Fits(n)) return false;
    if (std::fread(b, 1, n, f_) != n) return false;
    pos_ += n;
    return true;
  }
  bool Skip(uint64_t bytes) {
    if (!Fits(bytes)) return false;
    pos_ += bytes;
    return std::fseek(f_, long(pos_), SEEK_SET) == 0;
  }

 private:
  bool Fits(uint64_t bytes) const { return pos_ + bytes <= size_; }
  FILE *f_;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
};

bool ReadHeader(ResourceTextReader &r) {
  uint32_t magic = 0, version = 0;
  unsigned char reserved[32];
  if (!r.ReadU32(&magic) || !r.ReadU32(&version) || !r.ReadBytes(reserved, sizeof reserved)) return false;
  return magic == kResourceTextFileMagic && version == kResourceTextFileVersion && reserved[0] == 0 &&
         reserved[31] == 0;
}

enum class SectionLoad { NotFound, Loaded, DamagedInSection };

// Reads the entries of the section being loaded into the pool. The table keeps the entries read
// before the pool fills up; a damaged entry empties it (the caller clears the texts).
SectionLoad ReadSectionEntries(ResourceTextReader &r, uint32_t count) {
  std::lock_guard<std::mutex> reader(gReaderLock);
  auto *entries = reinterpret_cast<TextTableEntry *>(gPool);
  size_t textsStart = kPoolBytes;  // byte offset of the lowest text placed so far
  int32_t loaded = 0;
  gLanguageTexts.entries = entries;
  gLanguageTexts.count = 0;
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t id = 0, length = 0;
    if (!r.ReadU32(&id) || !r.ReadU32(&length)) return SectionLoad::DamagedInSection;
    if (length == 0 || length > kMaxTextChars) return SectionLoad::DamagedInSection;
    size_t textBytes = size_t(length) * sizeof(char16_t);
    size_t entriesEnd = size_t(loaded + 1) * sizeof(TextTableEntry);
    if (textsStart < textBytes || textsStart - textBytes < entriesEnd) break;  // entries and texts would meet
    auto *text = reinterpret_cast<char16_t *>(gPool + textsStart - textBytes);
    if (!r.ReadChars(text, length)) return SectionLoad::DamagedInSection;
    text[length - 1] = 0;
    textsStart -= textBytes;
    entries[loaded].id = id;
    entries[loaded].text = text;
    gLanguageTexts.count = ++loaded;
  }
  return SectionLoad::Loaded;
}

// Skips the entries of a section that is not the one wanted.
bool SkipSectionEntries(ResourceTextReader &r, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    uint32_t id = 0, length = 0;
    if (!r.ReadU32(&id) || !r.ReadU32(&length)) return false;
    if (length > kMaxTextChars) return false;
    if (!r.Skip(uint64_t(length) * sizeof(char16_t))) return false;
  }
  return true;
}

SectionLoad LoadLanguageSection(FILE *f, int32_t language, const char16_t *wantedTag) {
  ResourceTextReader r(f);
  if (!ReadHeader(r)) return SectionLoad::NotFound;
  while (!r.AtEnd()) {
    uint32_t tagChars = 0;
    if (!r.ReadU32(&tagChars) || tagChars == 0 || tagChars > kMaxTagChars) return SectionLoad::NotFound;
    char16_t tag[kMaxTagChars + 1] = {};
    uint32_t count = 0;
    if (!r.ReadChars(tag, tagChars) || !r.ReadU32(&count)) return SectionLoad::NotFound;
    tag[tagChars] = 0;
    if (WStrCmp(tag, wantedTag) != 0) {
      if (!SkipSectionEntries(r, count)) return SectionLoad::NotFound;
      continue;
    }
    WStrCpy(gLanguageTexts.tag, 7, tag);
    gLoadedLanguage = language;
    gLanguageTexts.entries = nullptr;
    gLanguageTexts.count = 0;
    if (count > kMaxSectionEntries) return SectionLoad::Loaded;  // a count above 9999 loads nothing
    return ReadSectionEntries(r, count);
  }
  return SectionLoad::NotFound;
}

// The resource text file in the module folder, matched without regard to case; empty when none.
std::string ResourceTextFilePath() {
  if (!gGlobals || gGlobals->ModuleFolder[0] == 0) return {};
  std::string folder = Utf16ToUtf8(gGlobals->ModuleFolder);
  for (char &c : folder)
    if (c == '\\') c = '/';
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return PlatformFindFileNoCase(folder, "KPNResources.bin");
}

// Loads the language's section when it is not the one loaded. Called under the text lock.
void LoadLanguageTexts(int32_t language) {
  if (gLoadedLanguage == language) return;
  const char16_t *tag = LanguageResourceTag(language);
  if (!tag) return;
  std::string path = ResourceTextFilePath();
  if (path.empty()) return;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  gLanguageTexts.stream = f;
  if (LoadLanguageSection(f, language, tag) == SectionLoad::DamagedInSection) ClearLanguageTexts();
  std::fclose(f);
  gLanguageTexts.stream = nullptr;
}

// The language in force: the current user-interface language, else the host language; 5 without a
// block; 0 means 1.
int32_t LanguageInForce() {
  if (!gGlobals) return 5;
  int32_t language = GVInt32(gGlobals, kCurrentUILanguageOffset);
  if (language == 0) language = gGlobals->HostLanguageID;
  if (language < 0) language = -language;
  return language == 0 ? 1 : language;
}

}  // namespace

const char16_t *FindTextTableText(const TextTable &table, uint32_t id) {
  if (!table.entries || table.count <= 0) return nullptr;
  int32_t lo = 0, hi = table.count - 1;
  int32_t wanted = int32_t(id);
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t here = int32_t(table.entries[mid].id);
    if (here == wanted) return table.entries[mid].text;
    if (here < wanted)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  for (int32_t i = 0; i < table.count; ++i)
    if (table.entries[i].id == id) return table.entries[i].text;
  return nullptr;
}

int32_t GetPNCoreString(uint32_t id, char16_t *buffer, int32_t bufferBytes, const char16_t *a1,
                        const char16_t *a2, const char16_t *a3, const char16_t *a4) {
  if (!buffer || bufferBytes < 2) return -1;
  buffer[0] = 0;
  size_t bufferChars = size_t(bufferBytes) / 2;
  std::lock_guard<std::mutex> lock(gTextLock);
  int32_t language = LanguageInForce();
  LoadLanguageTexts(language);
  // Language texts answer only for the language they were loaded for: when a switch to another
  // language found no section, the texts of the previous language must not stand in for it.
  const char16_t *text = nullptr;
  if (gLoadedLanguage == language) text = FindTextTableText(gLanguageTexts, id);
  if (!text) text = FindTextTableText(gBuiltInTexts, id);
  if (!text) return -1;
  WStrCpy(buffer, bufferChars, text);
  if (buffer[0]) FormatCoreString(buffer, bufferChars, a1, a2, a3, a4);
  return 1;
}

void ResetLanguageTexts() {
  std::lock_guard<std::mutex> lock(gTextLock);
  ClearLanguageTexts();
}

int32_t CoreStringTosChar(const char *file, int32_t line, sChar **target, uint32_t id, const char16_t *a1,
                          const char16_t *a2, const char16_t *a3, const char16_t *a4) {
  char16_t text[kDisplayTextChars];
  GetPNCoreString(id, text, int32_t(sizeof text), a1, a2, a3, a4);
  CopyTosChar(file, line, target, text);
  return 1;
}

void DisplayCoreString(uint32_t id, const char16_t *a1, const char16_t *a2) {
  char16_t text[kDisplayTextChars];
  GetPNCoreString(id, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
  DisplayCADText(text);
}

bool MessageBoxesAllowed() {
  GlobalVariables *gv = gGlobals;
  return gMessageBoxesEnabled && gv && gv->UIModule && gv->HostStartedWithPL == 0 && gv->IsConsoleHost == 0;
}

int32_t DisplayMsgBoxText(HWND owner, const char16_t *text, const char16_t *title, UINT flags, int32_t defaultResult) {
  if (!MessageBoxesAllowed()) {
    DisplayCADText(text ? text : u"");
    return defaultResult;
  }
  GlobalVariables *gv = gGlobals;
  if (!owner) owner = static_cast<HWND>(gv->HostMainWindow);
  const char16_t *caption = title && title[0] ? title : (gv->IsGeodrin ? u"Geodrin" : u"Korvenet Pelorin");
  return MessageBoxW(owner, text ? text : u"", caption, flags);
}

int32_t DisplayCoreStringMsgBox(HWND owner, uint32_t textID, uint32_t titleID, UINT flags, const char16_t *a1,
                                const char16_t *a2) {
  char16_t text[kDisplayTextChars];
  char16_t title[kDisplayTitleChars] = u"";
  GetPNCoreString(textID, text, int32_t(sizeof text), a1, a2, nullptr, nullptr);
  if (titleID != 0) GetPNCoreString(titleID, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
  return DisplayMsgBoxText(owner, text, title, flags, 1);
}

void EnableMessageBoxes() { gMessageBoxesEnabled = true; }

const char16_t *GetProductTitle(bool civilTitle) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return u"Korvenet Pelorin";
  if (gv->IsGeodrin) return u"Geodrin";
  if (civilTitle && GVSlot(gv, SLOT_ListOfSurfacesGeodrin) != nullptr) return u"Geodrin";
  return u"Korvenet Pelorin";
}
