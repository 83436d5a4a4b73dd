/*
** Sign texts and files: the text of a sign type, the sign-folder list (three library folders and the folder
** the outside sign-design program registers), the look-up of a sign's information file, the display names
** of signs and ValidateSolution, which finds the outside sign and line-marking design programs through the
** registry.
**
** Surprising on purpose:
**   - GetSignageTypeText takes its buffer size in bytes, EnumateSignageDirectories in characters (both
**     UTF-16): the user-interface module calls them so.
**   - The three library folders of the list are read from the shared block once, at the first call; the
**     registry entry is asked for at every call (the program may be installed while the host runs).
**   - A BlockName is joined to a folder only when it is a plain file name (not empty, no separator, no
**     ".."): it comes from standards files and drawings, and must not lead the look-up elsewhere.
**   - File names are matched without case, as the Windows file system does, so that a registered path
**     or a sign's information file is found whatever case the disk holds it in.
*/
#include "jtn/JTN_Signage.h"

#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_FILES.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct TypeTextRow {
  int32_t Type;
  uint32_t TextID;
};
constexpr TypeTextRow kTypeTexts[] = {{0, 10481}, {1, 10210}, {2, 10211}, {-1, 10191}};
constexpr uint32_t kUnknownTypeText = 10481;

enum class FolderKind { Folder, Registry, End };
struct FolderEntry {
  FolderKind Kind;
  std::u16string Folder;  // folder and suffix joined (folder entries)
};
constexpr int32_t kFolderEntries = 5;
constexpr int32_t kMaxLookupFolderChars = 259;
constexpr char16_t kSignFolderOption[] = u"SignLoc64";
constexpr char16_t kSignsLevel[] = u"Signs";
constexpr size_t kJoinedChars = 1024;

std::once_flag gFolderTableOnce;
FolderEntry gFolderTable[kFolderEntries];

std::u16string JoinLevel(const char16_t *folder, const char16_t *level) {
  char16_t joined[kJoinedChars] = {};
  WStrCpy(joined, kJoinedChars, folder);
  AppendPathLevel(joined, kJoinedChars, level);
  return joined;
}

// The table is filled once, whoever asks first: the library folders do not change while the engine runs.
const FolderEntry *FolderTable() {
  std::call_once(gFolderTableOnce, [] {
    const GlobalVariables *gv = gGlobals;
    const char16_t *folders[3] = {gv ? gv->ProductLibraryFolder : u"", gv ? gv->SharedLibraryFolder : u"",
                                  gv ? gv->UserLibraryFolder : u""};
    for (int32_t i = 0; i < 3; ++i)
      gFolderTable[i] = {FolderKind::Folder, folders[i][0] ? JoinLevel(folders[i], kSignsLevel) : std::u16string()};
    gFolderTable[3] = {FolderKind::Registry, {}};
    gFolderTable[4] = {FolderKind::End, {}};
  });
  return gFolderTable;
}

// The folder the sign-design program registers; empty when it is not installed.
std::u16string RegisteredSignFolder() {
  std::vector<char16_t> text(kJoinedChars, 0);
  if (ValidateSolution(1, text.data(), int32_t(text.size()), kSignFolderOption) != 1) return {};
  return text.data();
}

bool IsPlainFileName(const char16_t *name) {
  if (!name || !name[0]) return false;
  const std::u16string n = name;
  return n.find_first_of(u"\\/:") == std::u16string::npos && n.find(u"..") == std::u16string::npos;
}

void LogTesting(const char16_t *text) {
  if (gGlobals && gGlobals->HiddenTestingMode) EventLog(__FILE__, __LINE__, text, nullptr);
}

// Where what first stands in text, compared without case; npos when nowhere.
size_t FindNoCase(const std::u16string &text, const std::u16string &what) {
  if (what.empty() || text.size() < what.size()) return std::u16string::npos;
  for (size_t i = 0; i + what.size() <= text.size(); ++i)
    if (WStrNICmp(text.c_str() + i, what.c_str(), what.size()) == 0) return i;
  return std::u16string::npos;
}

bool ReadRegistryText(HKEY key, const char16_t *name, std::u16string *out) {
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS || type != REG_SZ) return false;
  // A registry text is at most 32767 characters; anything claiming more is not a path.
  if (bytes > 65536) return false;
  std::vector<char16_t> data(bytes / 2 + 1, 0);
  bytes = DWORD(data.size() * 2);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(data.data()), &bytes) != ERROR_SUCCESS)
    return false;
  data.back() = 0;
  *out = data.data();
  return true;
}

}  // namespace

bool SignageFileExists(const char16_t *path) {
  if (!path || !path[0]) return false;
  if (FileExists(path) == 1) return true;
  // The folder as given, the name without case.
  std::u16string whole = path;
  std::replace(whole.begin(), whole.end(), u'\\', u'/');
  const size_t slash = whole.find_last_of(u'/');
  const std::u16string folder = slash == std::u16string::npos ? u"./" : whole.substr(0, slash + 1);
  const std::u16string name = slash == std::u16string::npos ? whole : whole.substr(slash + 1);
  if (name.empty()) return false;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + u"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    found = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && WStrICmp(data.cFileName, name.c_str()) == 0;
  } while (!found && FindNextFileW(find, &data));
  FindClose(find);
  return found;
}

int32_t GetSignageTypeText(const MelbrinSignage *sign, char16_t *text, int32_t size) {
  if (!sign || !text || size < 1) return -1;
  if (size >= 2) text[0] = 0;
  uint32_t id = kUnknownTypeText;
  for (const TypeTextRow &row : kTypeTexts)
    if (row.Type == sign->Type) {
      id = row.TextID;
      break;
    }
  if (size < 2) return 1;
  GetPNCoreString(id, text, size, nullptr, nullptr, nullptr, nullptr);
  return 1;
}

int32_t EnumateSignageDirectories(int32_t *index, char16_t *text, int32_t size) {
  if (!index || *index < 0 || *index >= kFolderEntries || !text) return -1;
  if (size >= 1) text[0] = 0;
  const FolderEntry &entry = FolderTable()[*index];
  if (entry.Kind == FolderKind::End) return -1;
  if (entry.Kind == FolderKind::Folder) {
    if (!entry.Folder.empty() && int32_t(entry.Folder.size()) < size) WStrCpy(text, size_t(size), entry.Folder.c_str());
  } else if (size >= 1) {
    const std::u16string folder = RegisteredSignFolder();
    if (!folder.empty()) WStrCpy(text, size_t(size), folder.c_str());
  }
  ++*index;
  return 1;
}

bool FindSignageInfoFile(MelbrinSignage *sign) {
  if (!sign || !IsPlainFileName(sCharPtr(sign->BlockName))) return false;
  const FolderEntry *table = FolderTable();
  for (int32_t i = 0; i < kFolderEntries && table[i].Kind != FolderKind::End; ++i) {
    std::u16string folder;
    if (table[i].Kind == FolderKind::Folder) {
      if (table[i].Folder.empty() || table[i].Folder.size() > size_t(kMaxLookupFolderChars)) continue;
      folder = table[i].Folder;
    } else {
      folder = RegisteredSignFolder();
      if (folder.empty()) continue;
    }
    char16_t path[kJoinedChars] = {};
    if (!SignageInfoFilePath(folder.c_str(), sCharPtr(sign->BlockName), path, kJoinedChars)) continue;
    if (SignageFileExists(path)) {
      CopyTosChar(__FILE__, __LINE__, &sign->BlockFolder, folder.c_str());
      return true;
    }
  }
  return false;
}

bool SignageInfoFilePath(const char16_t *folder, const char16_t *blockName, char16_t *path, size_t pathChars) {
  if (!path || pathChars < 1) return false;
  path[0] = 0;
  if (!folder || !folder[0] || !IsPlainFileName(blockName)) return false;
  std::u16string withSeparator = folder;
  if (withSeparator.back() != u'/' && withSeparator.back() != u'\\') withSeparator += u'/';
  cFilePath parts(withSeparator.c_str());
  if (!parts.folder[0] && !parts.drive[0]) return false;  // a folder too long for the path helper
  if (WStrLen(blockName) >= cFilePath::kPartChars - 6) return false;
  parts.SetString(cFilePath::kName, blockName);
  parts.SetString(cFilePath::kExtension, u".info");
  parts.Build(path, pathChars);
  return true;
}

int32_t BuildSignageExtendedName(MelbrinSignage *sign) {
  if (!sign) return -1;
  char16_t type[100] = {};
  GetSignageTypeText(sign, type, int32_t(sizeof(type)));
  const Junction *junction = sign->LinkedJunction;
  const char16_t *junctionName = junction ? sCharPtr(junction->HostData.Title) : u"";
  std::u16string name;
  if (sign->SubEntityID >= 1)
    name = WFormatString(u"%ls - %ls - %ls [%ls]", junctionName, sign->LinkedArm ? sCharPtr(sign->LinkedArm->Name) : u"",
                         sCharPtr(sign->Name), type);
  else
    name = WFormatString(u"%ls - %ls [%ls]", junctionName, sCharPtr(sign->Name), type);
  if (name.size() > 250) name.resize(250);
  return CopyTosChar(__FILE__, __LINE__, &sign->ExtendedName, name.c_str()) == 1 ? 1 : -1;
}

std::u16string SignageShortLabel(const MelbrinSignage *sign) {
  if (!sign) return {};
  char16_t type[100] = {};
  GetSignageTypeText(sign, type, int32_t(sizeof(type)));
  return WFormatString(u"%ls [%ls]", sCharPtr(sign->Name), type);
}

int32_t ValidateSolution(int32_t program, char16_t *text, int32_t size, const char16_t *option) {
  const char16_t *key = program == 1   ? u"Software\\QuellmarkSoftware\\SignQuellmark"
                        : program == 2 ? u"Software\\QuellmarkSoftware\\LineQuellmark"
                                       : nullptr;
  if (!key || !gGlobals) return -1;
  std::u16string valueName;
  if (gGlobals->HostKind == 0)
    valueName = WFormatString(u"EXECUTABLE_PELORIN%02d%02d", kEngineMajorVersion, kEngineMinorVersion);
  else if (gGlobals->HostKind == 1 && gGlobals->HostMajorVersion == 18)
    valueName = u"EXECUTABLE_VENDRAK2010";
  else if (gGlobals->HostKind == 1 && gGlobals->HostMajorVersion == 19)
    valueName = u"EXECUTABLE_VENDRAK2013";
  else
    return -1;
  valueName += u"_64";

  LogTesting(WFormatString(u"Checking registry entry - %ls\\%ls", key, valueName.c_str()).c_str());
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ | KEY_WOW64_64KEY, &handle) != ERROR_SUCCESS) return -1;
  std::u16string result;
  bool found = ReadRegistryText(handle, valueName.c_str(), &result);
  if (found) {
    found = SignageFileExists(result.c_str());
    LogTesting(WFormatString(u" entry found - %ls %ls", result.c_str(), found ? u"and exists" : u"does not exist").c_str());
    if (!found) {
      // Older installations registered the language library under its earlier name.
      struct Rename {
        const char16_t *from, *to;
      };
      for (const Rename &r : {Rename{u"uk.dll", u"uk_vendrak.dll"}, Rename{u"uk_2013.dll", u"uk_vendrak_2013.dll"}}) {
        const size_t at = FindNoCase(result, r.from);
        if (at == std::u16string::npos) continue;
        result.replace(at, WStrLen(r.from), r.to);
        found = SignageFileExists(result.c_str());
        LogTesting(WFormatString(u" entry found - %ls %ls", result.c_str(),
                                 found ? u"and ADJUSTED FILE exists" : u"and ADJUSTED FILE does not exist")
                       .c_str());
        break;
      }
    }
  }
  if (found && option) {
    std::u16string value;
    found = ReadRegistryText(handle, option, &value);
    if (found) {
      LogTesting(WFormatString(u" option '%ls' found - %ls %ls", option, value.c_str(), result.c_str()).c_str());
      result = value;
    }
  }
  RegCloseKey(handle);
  if (!found) return -1;
  if (text && size >= 1) WStrCpy(text, size_t(size), result.c_str());
  return 1;
}
