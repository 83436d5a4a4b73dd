/*
** Fuzz target of the engine's plain text and resource files: the first byte picks the reader, the rest
** is the file (FuzzScratchFile.h).
**   even: the language resource file ("KPNResources.bin" in the module folder), whose section of the
**         language that bits 1 and 2 name (English, French, Spanish, German) is looked up for two texts;
**   odd:  the old class-list text library, read into a new library (ReadOldClassListLibrary).
*/
#include "fuzz/FuzzEngineBlock.h"
#include "fuzz/FuzzScratchFile.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_DBFILE.h"
#include "platform/win/WinString.h"

#include <cstdint>
#include <string>

namespace {

// Where the shared block keeps the user-interface language, which chooses the section over the host's.
constexpr uint32_t kCurrentUILanguage = 43680;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SetUpEngineBlock();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    FuzzScratchFile file(data + 1, size - 1, "KPNResources.bin", true);
    if (file.Path().empty()) return 0;
    const std::u16string folder = Utf8ToUtf16(file.Folder());
    WStrCpy(gGlobals->ModuleFolder, sizeof gGlobals->ModuleFolder / sizeof(char16_t), folder.c_str());
    GVInt32(gGlobals, kCurrentUILanguage) = 1 + (data[0] / 2) % 4;
    ResetLanguageTexts();
    char16_t text[2048];
    GetPNCoreString(10570, text, int32_t(sizeof text), u"P", nullptr, nullptr, nullptr);
    GetPNCoreString(10568, text, int32_t(sizeof text), u"X", nullptr, nullptr, nullptr);
    ResetLanguageTexts();
    gGlobals->ModuleFolder[0] = 0;
    return 0;
  }
  FuzzScratchFile file(data + 1, size - 1, ".lst");
  if (file.Path().empty()) return 0;
  LibraryFileDetails *library = nullptr;
  if (CreateLibraryDatabaseInMemory(nullptr, 0, u"Class list", &library) != 1 || !library) return 0;
  CopyTosChar(SCHAR_TAG, &library->FilePath, Utf8ToUtf16(file.Path()).c_str());
  ReadOldClassListLibrary(library);
  CloseLibraryDatabase(nullptr, &library);
  return 0;
}
