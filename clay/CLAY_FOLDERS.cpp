/*
** Folder rules of the core layer (see CLAY_FOLDERS.h). Known folders come from the Windows layer, so
** tests and scripts point every one of them at a test directory.
**
** Paths are joined level by level with "/" (added only when the path does not already end in a
** separator) and their separators are written as "/" through cFilePath, the engine's path helper.
*/
#include "clay/CLAY_FOLDERS.h"

#include "general/GEN_FILES.h"
#include "general/GEN_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFolders.h"
#include "platform/win/WinString.h"

namespace {

constexpr size_t kOverrideChars = 1025;  // a value of the folder INI file: up to 1024 characters

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Appends one level with "/" between, cut to the folder's 512 characters.
void AppendLevel(char16_t *path, const char16_t *level) { AppendPathLevel(path, kFolderChars, level); }

// Writes the separators of path as "/". A path whose parts are too long for cFilePath's fields has
// its separators turned one by one instead.
void NormaliseSeparators(char16_t *path) {
  if (!path[0]) return;
  char16_t built[kFolderChars];
  cFilePath(path).Build(built, kFolderChars);
  if (built[0])
    WStrCpy(path, kFolderChars, built);
  else
    ReplaceChar(path, u"\\", u"/");
}

// Creates every missing level of path, from the top down.
void CreateFolderLevels(const char16_t *path) {
  char16_t level[kFolderChars];
  size_t len = WStrLen(path);
  for (size_t i = 1; i <= len; ++i) {
    if (i < len && !IsSeparator(path[i])) continue;
    if (i == 2 && path[1] == u':') continue;  // "D:" alone is a drive, not a folder
    WStrCpy(level, i + 1 <= kFolderChars ? i + 1 : kFolderChars, path);
    if (level[0] && !(i == 1 && IsSeparator(level[0]))) CreateDirectoryW(level, nullptr);
  }
}

void KnownFolderPath(KnownFolder folder, char16_t *path) {
  GetKnownFolderPath(folder, path, kFolderChars);
  NormaliseSeparators(path);
}

// The folder an override value names, in folder; false when the value is empty or missing.
bool FolderFromOverride(const char16_t *value, char16_t *folder) {
  if (!value) return false;
  char16_t v[kOverrideChars];
  WStrCpy(v, kOverrideChars, value);
  DirTrim(v);
  if (!v[0]) return false;
  const char16_t *moduleFolder = gGlobals->ModuleFolder;
  if (v[0] == u'.' && v[1] == u'.') {
    WStrCpy(folder, kFolderChars, moduleFolder);
    AppendLevel(folder, v);
  } else if (v[0] == u'.' && IsSeparator(v[1])) {
    WStrCpy(folder, kFolderChars, moduleFolder);
    AppendLevel(folder, v + 2);
  } else if (v[0] == u'.') {
    WStrCpy(folder, kFolderChars, moduleFolder);
  } else {
    WStrCpy(folder, kFolderChars, v);
  }
  NormaliseSeparators(folder);
  return true;
}

void DefaultProductDataFolder(char16_t *folder) {
  KnownFolderPath(KnownFolder::CommonApplicationData, folder);
  AppendLevel(folder, u"Korvenet");
  AppendLevel(folder, u"Pelorin 2018");
}

void DefaultUserDataFolder(char16_t *folder) {
  ExpandEnvironmentStringsW(u"%APPDATA%", folder, kFolderChars);
  NormaliseSeparators(folder);
  AppendLevel(folder, u"Korvenet");
  AppendLevel(folder, u"Pelorin");
}

}  // namespace

int32_t ResolveDataFolders(const char16_t *productApplicationDataDir, const char16_t *userApplicationDataDir) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  if (!FolderFromOverride(productApplicationDataDir, gv->ProductDataFolder))
    DefaultProductDataFolder(gv->ProductDataFolder);
  CreateFolderLevels(gv->ProductDataFolder);
  if (!FolderFromOverride(userApplicationDataDir, gv->UserDataFolder))
    DefaultUserDataFolder(gv->UserDataFolder);
  CreateFolderLevels(gv->UserDataFolder);

  WStrCpy(gv->ProductLibraryFolder, kFolderChars, gv->ProductDataFolder);
  AppendLevel(gv->ProductLibraryFolder, u"Library");

  KnownFolderPath(KnownFolder::PublicDocuments, gv->SharedLibraryFolder);
  AppendLevel(gv->SharedLibraryFolder, u"Pelorin");
  AppendLevel(gv->SharedLibraryFolder, u"Library");
  CreateFolderLevels(gv->SharedLibraryFolder);

  KnownFolderPath(KnownFolder::Documents, gv->UserLibraryFolder);
  AppendLevel(gv->UserLibraryFolder, u"My Pelorin Data");
  AppendLevel(gv->UserLibraryFolder, u"Library");
  CreateDirectoryW(gv->UserLibraryFolder, nullptr);
  return 1;
}

int32_t ResolveWorkingFolders() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  WStrCpy(gv->CachedDataFolder, kFolderChars, gv->UserDataFolder);
  AppendLevel(gv->CachedDataFolder, u"CachedData");
  CreateDirectoryW(gv->CachedDataFolder, nullptr);
  WStrCpy(gv->MenusFolder, kFolderChars, gv->UserDataFolder);
  AppendLevel(gv->MenusFolder, u"Menus");
  CreateDirectoryW(gv->MenusFolder, nullptr);
  return 1;
}

int32_t ResolveINIFolder(const char16_t *iniFileDir) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  if (iniFileDir && iniFileDir[0]) {
    WStrCpy(gv->INIFolder, kFolderChars, iniFileDir);
    NormaliseSeparators(gv->INIFolder);
  } else {
    WStrCpy(gv->INIFolder, kFolderChars, gv->UserDataFolder);
    AppendLevel(gv->INIFolder, u"Settings");
  }
  size_t len = WStrLen(gv->INIFolder);
  if (len && !IsSeparator(gv->INIFolder[len - 1])) WStrCat(gv->INIFolder, kFolderChars, u"/");
  CreateFolderLevels(gv->INIFolder);
  WStrCpy(gv->ProgramINIFile, kFolderChars, gv->INIFolder);
  AppendLevel(gv->ProgramINIFile, u"KPN.INI");
  return 1;
}

char16_t *DefaultProgramINIFile(char16_t *buffer, size_t bufferChars) {
  if (!buffer || bufferChars == 0) return buffer;
  char16_t path[kFolderChars] = u"";
  if (gGlobals) WStrCpy(path, kFolderChars, gGlobals->UserDataFolder);
  AppendLevel(path, u"Settings");
  AppendLevel(path, u"KPN.INI");
  WStrCpy(buffer, bufferChars, path);
  return buffer;
}

char16_t *GetDocumentsDataFolder(char16_t *buffer, const char16_t *subFolder) {
  if (!buffer) return buffer;
  KnownFolderPath(KnownFolder::Documents, buffer);
  AppendLevel(buffer, u"My Pelorin Data");
  CreateDirectoryW(buffer, nullptr);
  AppendLevel(buffer, u"");
  if (subFolder && subFolder[0]) {
    AppendLevel(buffer, subFolder);
    CreateDirectoryW(buffer, nullptr);
    AppendLevel(buffer, u"");
  }
  return buffer;
}
