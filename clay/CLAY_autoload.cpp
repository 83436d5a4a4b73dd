/*
** Autoload libraries (see CLAY_autoload.h): the list, its INI form, the scans, the shared-folder
** cache and the lock files.
**
** Scans run twice: first counting what changed (for the please-wait dialog's range), then loading.
** Paths found by the scans are built with cFilePath (and so written with "/"); paths compare without
** regard to case, as on Windows.
*/
#include "clay/CLAY_autoload.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "db/DB_DBFILE.h"
#include "db/DB_FILER.h"
#include "general/GEN_FILES.h"
#include "general/GEN_TEXT.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinClock.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProfile.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps a list of library files and user folders in step with the disk and opens the wanted ones.
// AutoloadLibraries goes through the types; for each, the folders are scanned, files already open
// are matched to their entries, and what is still wanted goes through OpenAutoloadLibrary to
// LoadLibraryFile. The list and its settings live in the global block, and the Present, Loaded and
// CheckSum fields of an entry carry the state from one step to the next. Separately, the functions
// at the end guard a single file with a lock file beside it.
constexpr const char16_t *kLockFileSuffix = u"Locked";
constexpr const char16_t *kSection = u"Autoload";
constexpr const char16_t *kKeyPrefix = u"Autoload_";
constexpr const char16_t *kEntriesKey = u"Autoload_Entries";
constexpr const char16_t *kLockSection = u"Data";

constexpr uint32_t kSharedDataUnavailableOffset = 34032;  // set when the shared folder was missing
constexpr uint32_t kCachedSharedDataOffset = 34036;       // CachedSharedDataDirectory
constexpr int32_t kFirstFileType = 1;
constexpr int32_t kLastFileType = 8;
constexpr int32_t kLastAutoloadType = 9;  // the type loops run from 9 down; 9 has no files
// Folders added by the user take ids above this value, so the first one gets 501. The files found
// in such a folder carry the same id in Location.
constexpr int32_t kFirstFolderLocation = 500;
constexpr int32_t kUserFileLocation = 0;
// The lowest bit switches the type itself on; the bits for the locations, 2 to 32, lie above it.
// All of them together make 63.
constexpr int32_t kTypeEnabledBit = 1;
constexpr size_t kPathChars = 512;
constexpr size_t kUserNameChars = 200;

constexpr uint32_t kLoadingLibraryText = 10414;        // "Loading Library"
constexpr uint32_t kSharedDataUnavailableText = 10830;
constexpr uint32_t kLockedByOtherText = 10831;
constexpr uint32_t kNoAccessText = 10832;
constexpr uint32_t kUnreachableText = 10833;

GlobalVariables *Block() { return gGlobals; }
// Without a block this is null, so loops over the list simply do not run.
AutoloadLibrary *FirstEntry() {
  GlobalVariables *gv = Block();
  return gv ? static_cast<AutoloadLibrary *>(gv->AutoloadLibraries.Head) : nullptr;
}

// The path is the text at the start of AutoloadSettings; an empty text means that no shared folder
// is set.
const char16_t *SharedDataDirectory(GlobalVariables *gv) { return reinterpret_cast<const char16_t *>(gv->AutoloadSettings); }
bool CacheOn(GlobalVariables *gv) { return GVInt32(gv, kCachedSharedDataOffset) != 0; }
bool SharedDataUnavailable(GlobalVariables *gv) { return GVInt32(gv, kSharedDataUnavailableOffset) != 0; }

bool IsFileType(int32_t type) { return type >= kFirstFileType && type <= kLastFileType; }

// The location's bit in the type's flags (0 for a folder of the user that is not wanted).
int32_t LocationBit(int32_t location) {
  // Locations 1 to 4 give the bit 1 << location, so 3 gives 8. Single files and the user's folders
  // share bit 32.
  switch (location) {
    case kUserFileLocation: return 32;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    case 4: return 16;
    default: break;
  }
  // The folder's own entry decides for all files in it: with its Load cleared they get 0, whatever
  // their own Load says. An id without a folder entry gives 0 as well.
  if (location >= kFirstFolderLocation)
    for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e))
      if (e->LibraryType == kAutoloadFolderType && e->Location == location) return e->Load ? 32 : 0;
  return 0;
}

// An index outside the ten flags reads as 0, which means that the type is off.
int32_t TypeFlags(GlobalVariables *gv, int32_t type) {
  return type >= 0 && type < 10 ? gv->CurrentSettings.AutoLoadDataTypeFlags[type] : 0;
}

// path with "\" read as "/" and no trailing separator.
std::u16string NormalisedPath(const char16_t *path) {
  std::u16string p = path ? path : u"";
  for (char16_t &c : p)
    if (c == u'\\') c = u'/';
  while (!p.empty() && p.back() == u'/') p.pop_back();
  // "C:\Libs\" becomes "C:/Libs". A path of nothing but separators becomes empty, which PartInside
  // takes as no folder.
  return p;
}

// The part of path after folder ("/" first), when path lies inside folder (compared without case).
std::optional<std::u16string> PartInside(const char16_t *path, const char16_t *folder) {
  const std::u16string p = NormalisedPath(path), f = NormalisedPath(folder);
  // At least one character must follow the separator, and the separator must stand right after the
  // folder: for "/libs", "/libs/a.osl" gives "/a.osl", but "/libs2/a.osl" has "2" at index 5 and
  // is refused.
  if (f.empty() || p.size() <= f.size() + 1 || p[f.size()] != u'/') return std::nullopt;
  if (WStrNICmp(p.c_str(), f.c_str(), f.size()) != 0) return std::nullopt;
  return p.substr(f.size());
}

// A file of a folder as a path (through cFilePath: folder, name and extension).
std::u16string PathInFolder(const char16_t *folder, const char16_t *fileName) {
  // The closing "/" keeps the last folder level from being taken for a file name.
  const std::u16string dir = NormalisedPath(folder) + u"/";
  cFilePath path(dir.c_str());
  const cFilePath file(fileName);
  path.SetString(cFilePath::kName, file.name);
  path.SetString(cFilePath::kExtension, file.extension);
  char16_t buffer[kPathChars];
  path.Build(buffer, kPathChars);
  return buffer;
}

std::u16string FileNameOnly(const char16_t *path) { return cFilePath(path).name; }

// The texts are compared as they stand: unlike SameLibraryPath, this neither equates "\" with "/"
// nor matches a cached file to its shared original.
bool SamePathNoCase(const sChar *a, const char16_t *b) { return WStrICmp(sCharPtr(a), b ? b : u"") == 0; }

AutoloadLibrary *NewEntry() {
  auto *entry = static_cast<AutoloadLibrary *>(ALLOCATE_RECORD(STRUCTID_AutoloadLibrary, int32_t(sizeof(AutoloadLibrary))));
  // The entry is in the list before the caller fills it, so a caller that gives up must use
  // DropAutoloadLibrary and not just release the record.
  if (entry && Block()) AddToLList(entry, &Block()->AutoloadLibraries);
  return entry;
}

// Frees the entries for which drop says so.
template <typename F>
void DropEntriesIf(F drop) {
  AutoloadLibrary *e = FirstEntry();
  while (e) {
    // The next entry is read first, because a freed entry can no longer be asked for it. For the
    // same reason drop itself must not free entries.
    AutoloadLibrary *next = NextRecord(e);
    if (drop(e)) DropAutoloadLibrary(e);
    e = next;
  }
}

// The open vehicle library of path (SameLibraryPath against its file), or null.
LibraryFileDetails *OpenLibraryOf(const char16_t *path) {
  GlobalVariables *gv = Block();
  if (!gv) return nullptr;
  for (auto *lib = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head); lib; lib = NextRecord(lib))
    if (sCharLen(lib->FilePath) > 0 && SameLibraryPath(sCharPtr(lib->FilePath), path)) return lib;
  return nullptr;
}

std::u16string CoreText(uint32_t id) {
  char16_t text[kPathChars];
  // The buffer size is passed in bytes, 1024 for 512 characters.
  GetPNCoreString(id, text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  return text;
}

// The please-wait dialog over count steps, unless quiet.
struct LoadingDialog {
  // The dialog is tied to a scope, so each way out of that scope closes it.
  LoadingDialog(int32_t count, bool quiet) : shown(!quiet) {
    if (shown) ShowPleaseWaitDialog(nullptr, CoreText(kLoadingLibraryText).c_str(), u"", count);
  }
  // A quiet run opened no dialog and must not close one that somebody else is showing.
  ~LoadingDialog() {
    if (shown) KillPleaseWaitDialog();
  }
  bool shown;
};

void Step(int32_t *progress) {
  // A null pointer comes from a counting pass, which reports no progress.
  if (!progress) return;
  ++*progress;
  UpdatePleaseWaitDialog(*progress);
}

}  // namespace

// ---- Files ---------------------------------------------------------------------------------------------

int32_t DeleteFileAtPath(const char16_t *path) {
  if (!path || !path[0]) return 0;
  return DeleteFileW(path) ? 1 : 0;
}

// Types 4 to 8 share one extension, so a file name alone cannot tell them apart. Null marks a type
// without files, and the scans stop on it.
const char16_t *GetAutoloadExtension(int32_t type) {
  switch (type) {
    case 1: return u"OSL";
    case 2: return u"OSS";
    case 3: return u"OSB";
    case 4: case 5: case 6: case 7: case 8: return u"OSJ";
    default: return nullptr;
  }
}

// Both times and the size are added modulo 2^32, so the value serves only to notice a change. A
// file that cannot be found gives 0.
uint32_t AutoloadFileStamp(const char16_t *path) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(path, &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  FindClose(find);
  return data.ftCreationTime.dwLowDateTime + data.ftCreationTime.dwHighDateTime + data.ftLastWriteTime.dwLowDateTime +
         data.ftLastWriteTime.dwHighDateTime + data.nFileSizeHigh + data.nFileSizeLow;
}

// ---- The list and its INI form ------------------------------------------------------------------------

void DropAutoloadLibrary(AutoloadLibrary *entry) {
  if (!entry) return;
  // The entry leaves the list while its links are still valid; then go the two strings it owns,
  // and the record last.
  RemoveFromList(entry);
  DropsChar(&entry->FileName);
  DropsChar(&entry->Name);
  RELEASE_RECORD(entry);
}

int32_t ReleaseAutoloadLibraryList() {
  // Only the entries are freed. Libraries that are open in the engine stay open.
  DropEntriesIf([](AutoloadLibrary *) { return true; });
  if (GlobalVariables *gv = Block()) InitalizeLList(&gv->AutoloadLibraries);
  return 1;
}

int32_t LoadAutoloadLibraryListFromINIFile() {
  GlobalVariables *gv = Block();
  // The stored list replaces the present one and is not added to it.
  ReleaseAutoloadLibraryList();
  if (!gv) return 1;
  const char16_t *ini = gv->ProgramINIFile;
  ProfilePass pass;
  const int32_t count = PNGetPrivateProfileInt(kSection, kEntriesKey, 0, ini);
  for (int32_t n = 1; n <= count; ++n) {
    // Sound behaviour: the count is believed only while entries follow, so a damaged count cannot
    // make the start-up read billions of missing keys.
    char16_t probe[4];
    // The default "\x1" tells a missing key from an empty one. A missing key ends the loop, so a
    // count of 1000 with three stored entries stops at n = 4; an empty name is only skipped below,
    // and the entries after it are still read.
    if (PNGetIndexedPrivateProfileString(kSection, kKeyPrefix, n, u"_FileName", u"\x1", probe, 4, ini) == 1 &&
        probe[0] == 1)
      break;
    const int32_t type = PNGetIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_LibraryType", 0, ini);
    sChar *fileName = nullptr;
    PNGetIndexedPrivateProfilesChar(kSection, kKeyPrefix, n, u"_FileName", u"", &fileName, ini);
    if (type == 0 || sCharLen(fileName) == 0) {
      DropsChar(&fileName);
      continue;
    }
    AutoloadLibrary *entry = NewEntry();
    if (!entry) {
      DropsChar(&fileName);
      break;
    }
    // The entry takes over the string, so it is not freed here as it is on the paths above.
    entry->FileName = fileName;
    entry->LibraryType = type;
    // Loaded, Present and OpenFailed are not stored: they describe the running session only.
    entry->CheckSum = uint32_t(PNGetIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_CheckSum", 0, ini));
    entry->Load = PNGetIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_Load", 0, ini);
    entry->Location = PNGetIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_Location", 0, ini);
    PNGetIndexedPrivateProfilesChar(kSection, kKeyPrefix, n, u"_Name", u"", &entry->Name, ini);
  }
  return 1;
}

int32_t SaveAutoloadLibraryListToINIFile() {
  GlobalVariables *gv = Block();
  if (!gv) return 1;
  const char16_t *ini = gv->ProgramINIFile;
  int32_t count = 0;
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) ++count;
  // Entries are numbered from 1 to this count. When a list shrinks from five to three, the keys of
  // 4 and 5 are not removed here, but they lie beyond the count and are not read.
  PNWritePrivateProfileInt(kSection, kEntriesKey, count, ini);
  int32_t n = 0;
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) {
    ++n;
    // The stamp is stored through a signed value, and the cast back on loading restores the same
    // 32 bits.
    PNWriteIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_CheckSum", int32_t(e->CheckSum), ini);
    PNWriteIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_Load", e->Load, ini);
    PNWriteIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_Location", e->Location, ini);
    PNWriteIndexedPrivateProfileInt(kSection, kKeyPrefix, n, u"_LibraryType", e->LibraryType, ini);
    PNWriteIndexedPrivateProfilesChar(kSection, kKeyPrefix, n, u"_Name", e->Name, ini);
    PNWriteIndexedPrivateProfilesChar(kSection, kKeyPrefix, n, u"_FileName", e->FileName, ini);
  }
  return 1;
}

// Null means either that the path was refused or that it was listed already and has been switched
// on again, so a caller cannot take it as a failure alone.
AutoloadLibrary *AddAutoloadLibrary(int32_t isFolder, const char16_t *path) {
  if (!path || !Block()) return nullptr;
  std::u16string trimmed = path;
  // DirTrim shortens the text in place. The added null closes the buffer for it, and the resize
  // then cuts the string to what is left.
  trimmed.push_back(0);
  DirTrim(trimmed.data());
  trimmed.resize(WStrLen(trimmed.c_str()));
  if (trimmed.empty() || !(isFolder ? DirExists(trimmed.c_str()) : FileExists(trimmed.c_str()))) return nullptr;
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) {
    if (!SamePathNoCase(e->FileName, trimmed.c_str())) continue;
    // A listed path is not added twice. For a folder, the files that carry its id are switched on
    // with it.
    e->Load = 1;
    if (e->LibraryType == kAutoloadFolderType)
      for (AutoloadLibrary *f = FirstEntry(); f; f = NextRecord(f))
        if (f->Location == e->Location) f->Load = 1;
    return nullptr;
  }
  // Taking the last three characters needs a name at least that long, and four leave something
  // before them.
  if (!isFolder && trimmed.size() < 4) return nullptr;
  AutoloadLibrary *entry = NewEntry();
  if (!entry) return nullptr;
  CopyTosChar(SCHAR_TAG, &entry->FileName, trimmed.c_str());
  entry->Load = 1;
  entry->Present = 1;
  if (!isFolder) {
    const std::u16string tail = trimmed.substr(trimmed.size() - 3);
    // The lowest matching type wins, so an "osj" file becomes type 4 and never one of 5 to 8.
    for (int32_t type = kFirstFileType; type <= kLastFileType && !entry->LibraryType; ++type)
      if (WStrICmp(tail.c_str(), GetAutoloadExtension(type)) == 0) entry->LibraryType = type;
    if (!entry->LibraryType) {
      DropAutoloadLibrary(entry);
      return nullptr;
    }
    entry->Location = kUserFileLocation;
    // The result is not looked at: a file that cannot be read stays listed, with OpenFailed set.
    OpenAutoloadLibrary(entry);
    entry->CheckSum = AutoloadFileStamp(trimmed.c_str());
    return entry;
  }
  // Files are searched as well as folders, so an id still carried by a file is not given out
  // again. With 501 and 503 in use the next id is 504.
  int32_t largest = kFirstFolderLocation;
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e))
    if (e->Location > largest) largest = e->Location;
  entry->LibraryType = kAutoloadFolderType;
  entry->Location = largest + 1;
  // The scan lists and opens the files of the new folder at once; it covers the other places too.
  // The 0 lets the dialog show.
  ValidateAutoloadLibraryLists(0);
  return entry;
}

int32_t RemoveAutoloadLibrary(AutoloadLibrary *entry) {
  if (!entry) return 1;
  // The next scan would find a file of the fixed folders again and add it as wanted. The entry
  // therefore stays and only the choice is cleared.
  if (entry->Location >= 1 && entry->Location < kFirstFolderLocation) {
    entry->Load = 0;
    return 1;
  }
  if (entry->LibraryType == kAutoloadFolderType) {
    // The id is copied because the folder's entry is freed before its files are looked for.
    const int32_t id = entry->Location;
    DropAutoloadLibrary(entry);
    DropEntriesIf([id](AutoloadLibrary *e) { return e->Location == id; });
    return 1;
  }
  // A single file leaves the list, but its library is not closed here.
  DropAutoloadLibrary(entry);
  return 1;
}

// ---- Paths of the shared folder and its cache -----------------------------------------------------------

bool SameLibraryPath(const char16_t *a, const char16_t *b) {
  if (!a || !b) return false;
  if (WStrICmp(NormalisedPath(a).c_str(), NormalisedPath(b).c_str()) == 0) return true;
  GlobalVariables *gv = Block();
  if (!gv || !CacheOn(gv) || !SharedDataDirectory(gv)[0] || !gv->CachedDataFolder[0]) return false;
  const auto inCache = PartInside(b, gv->CachedDataFolder);
  const auto inShared = PartInside(a, SharedDataDirectory(gv));
  return inCache && inShared && *inCache == *inShared;
}

// A library read from the cache is given the path of its original, so "C:/Cache/x.osl" becomes
// "S:/Shared/x.osl". A path outside the cache is left alone, and the result is 1 either way.
int32_t MapCachedPath(sChar **path) {
  GlobalVariables *gv = Block();
  if (!path || !gv || !gv->CachedDataFolder[0] || !SharedDataDirectory(gv)[0]) return 1;
  if (const auto part = PartInside(sCharPtr(*path), gv->CachedDataFolder)) {
    // The part begins with its own "/", so none is added between the two.
    const std::u16string mapped = NormalisedPath(SharedDataDirectory(gv)) + *part;
    CopyTosChar(SCHAR_TAG, path, mapped.c_str());
  }
  return 1;
}

// ---- Opening and closing -------------------------------------------------------------------------------------

namespace {

constexpr uint32_t kTextSkippedPreV9 = 10769;

// A parking standards file for LoadLibraryFile: one already open gives its name; otherwise the file is
// read and kept (its path mapped from the cache) or closed again. False when it cannot be read.
bool LoadParkingStandardFile(int32_t closeAfter, const char16_t *path, sChar **name, bool *named) {
  GlobalVariables *gv = Block();
  for (auto *f = gv ? static_cast<ParkingLayoutStandardFile *>(gv->ParkingStandardFiles.Head) : nullptr; f;
       f = NextRecord(f)) {
    // A file that is already open only lends its name. closeAfter is not applied to it, since this
    // call did not open it.
    if (sCharLen(f->FilePath) == 0 || !SameLibraryPath(sCharPtr(f->FilePath), path)) continue;
    if (name) CopysChars(SCHAR_TAG, name, f->Name);
    *named = sCharLen(f->Name) > 0;
    return true;
  }
  int32_t superseded = 0;
  ParkingLayoutStandardFile *file = nullptr;
  if (ReadInParkingStandard(path, 1, &superseded, &file) != 1 || !file) {
    // The drop also runs after a failed read, in case the reader left a record behind.
    DropParkingLayoutStandardFile(&file);
    if (superseded) DisplayCoreString(kTextSkippedPreV9, path, nullptr);
    return false;
  }
  // The name is copied before the file may be dropped, because the string belongs to the file.
  if (name) CopysChars(SCHAR_TAG, name, file->Name);
  *named = sCharLen(file->Name) > 0;
  if (closeAfter) DropParkingLayoutStandardFile(&file);
  else MapCachedPath(&file->FilePath);
  return true;
}

// A boarding-bridge library for LoadLibraryFile, the same way, read through the database's slot (while
// that is empty, -11, the file is listed as failed).
bool LoadBoardingBridgeLibraryFile(int32_t closeAfter, const char16_t *path, sChar **name, bool *named) {
  GlobalVariables *gv = Block();
  for (auto *f = gv ? static_cast<BoardingBridgeLibraryFile *>(gv->BoardingBridgeLibraryFiles.Head) : nullptr; f;
       f = NextRecord(f)) {
    // As with parking standards, a match is left open whatever closeAfter says.
    if (sCharLen(f->FilePath) == 0 || !SameLibraryPath(sCharPtr(f->FilePath), path)) continue;
    if (name) CopysChars(SCHAR_TAG, name, f->Head.Name);
    *named = sCharLen(f->Head.Name) > 0;
    return true;
  }
  BoardingBridgeLibraryFile *file = nullptr;
  if (ReadInBoardingBridgeLibraryThroughSlot(path, &file) != 1 || !file) {
    DropBoardingBridgeLibraryFile(&file);
    return false;
  }
  // The caller gets its own copy of the name, which outlives the file if that is closed just
  // below.
  if (name) CopysChars(SCHAR_TAG, name, file->Head.Name);
  *named = sCharLen(file->Head.Name) > 0;
  if (closeAfter) DropBoardingBridgeLibraryFile(&file);
  else MapCachedPath(&file->FilePath);
  return true;
}

// A junction standards file for LoadLibraryFile, the same way: a file already open is not read a second
// time (its standards would be listed twice). Files are read by the database's reader through its slot;
// while that is absent (-11) the file is listed as failed.
bool LoadJunctionStandardFile(int32_t closeAfter, const char16_t *path, sChar **name, bool *named) {
  GlobalVariables *gv = Block();
  for (auto *f = gv ? static_cast<LibraryStandardFile *>(gv->JunctionStandardFiles.Head) : nullptr; f;
       f = NextRecord(f)) {
    // A pool is passed over here, since it stands for a drawing's own standards and not for a file
    // on disk.
    if (f->IsPool || sCharLen(f->FilePath) == 0 || !SameLibraryPath(sCharPtr(f->FilePath), path)) continue;
    if (name) CopysChars(SCHAR_TAG, name, f->Head.Name);
    *named = sCharLen(f->Head.Name) > 0;
    return true;
  }
  LibraryStandardFile *file = nullptr;
  if (ReadInJunctionStandardFile(path, &file) != 1 || !file) {
    DropJunctionStandardFile(&file);
    return false;
  }
  if (name) CopysChars(SCHAR_TAG, name, file->Head.Name);
  *named = sCharLen(file->Head.Name) > 0;
  if (closeAfter) DropJunctionStandardFile(&file);
  return true;
}

// The path and name of every file of a type (1 to 4) open in the engine; a drawing's pool is no file.
std::vector<std::pair<const sChar *, const sChar *>> OpenFilesOfType(GlobalVariables *gv, int32_t type) {
  // The pairs point at strings inside the open files and are valid only while these stay open.
  // Types 5 to 8 give an empty list.
  std::vector<std::pair<const sChar *, const sChar *>> files;
  auto add = [&files](uint8_t pool, const sChar *path, const sChar *name) {
    if (!pool && sCharLen(path) > 0) files.emplace_back(path, name);
  };
  switch (type) {
    case 1:
      for (auto *f = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head); f; f = NextRecord(f))
        add(0, f->FilePath, f->General.Name);
      break;
    case 2:
      for (auto *f = static_cast<ParkingLayoutStandardFile *>(gv->ParkingStandardFiles.Head); f; f = NextRecord(f))
        add(f->IsPool, f->FilePath, f->Name);
      break;
    case 3:
      for (auto *f = static_cast<BoardingBridgeLibraryFile *>(gv->BoardingBridgeLibraryFiles.Head); f; f = NextRecord(f))
        add(f->IsPool != 0, f->FilePath, f->Head.Name);
      break;
    case 4:
      for (auto *f = static_cast<LibraryStandardFile *>(gv->JunctionStandardFiles.Head); f; f = NextRecord(f))
        add(f->IsPool, f->FilePath, f->Head.Name);
      break;
    default: break;
  }
  return files;
}

}  // namespace

int32_t LoadLibraryFile(int32_t type, int32_t closeAfter, const char16_t *path, int32_t *failed, sChar **name) {
  // The result and failed say different things. -1 means that nothing was tried, because the path
  // is missing or the type is outside 1 to 8, and name is left as it was. 1 means that an attempt
  // was made, and only failed tells whether the file could be read.
  if (failed) *failed = 0;
  if (!path || !FileExists(path) || !IsFileType(type)) return -1;
  // From here on there is no early return, so the cursor is switched back on every path.
  HourGlassCursorOn();
  EventLog(__FILE__, __LINE__, u"LoadLibraryFile", path);
  bool openFailed = false;
  bool named = false;
  if (type == 1) {
    // An open library is used as it is. Reading the file again would put a second copy in the
    // list.
    if (LibraryFileDetails *open = OpenLibraryOf(path)) {
      if (name) CopysChars(SCHAR_TAG, name, open->General.Name);
      named = sCharLen(open->General.Name) > 0;
    } else {
      LibraryFileDetails *lib = nullptr;
      // Read only: an autoloaded library is for use, and only an editor's library owns a lock file.
      if (OpenLibraryDatabase(nullptr, 1, 1, 1, path, &lib) == 1 && lib) {
        // The copy comes before the close, which ends the life of the library's own string.
        if (name) CopysChars(SCHAR_TAG, name, lib->General.Name);
        named = sCharLen(lib->General.Name) > 0;
        if (closeAfter)
          CloseLibraryDatabase(nullptr, &lib);
        else
          MapCachedPath(&lib->FilePath);
      } else {
        openFailed = true;
      }
    }
  } else if (type == 4) {
    openFailed = !LoadJunctionStandardFile(closeAfter, path, name, &named);
  } else if (type == 2) {
    openFailed = !LoadParkingStandardFile(closeAfter, path, name, &named);
  } else if (type == 3) {
    openFailed = !LoadBoardingBridgeLibraryFile(closeAfter, path, name, &named);
  } else {
    // Types 5 to 8 are never opened.
    openFailed = true;
  }
  // A file that cannot be read, or has no name inside, is shown by its file name:
  // "C:/Libs/Cars.osl" gives "Cars".
  if (openFailed || !named) {
    if (name) CopyTosChar(SCHAR_TAG, name, FileNameOnly(path).c_str());
  }
  if (failed) *failed = openFailed ? 1 : 0;
  EventLog(__FILE__, __LINE__, u"LoadLibraryFile done", path);
  HourGlassCursorOff();
  return 1;
}

int32_t OpenAutoloadLibrary(AutoloadLibrary *entry) {
  if (!entry) return -1;
  int32_t failed = 0;
  sChar *name = nullptr;
  // An entry that is not wanted is still opened to learn its name and then closed again: Load 0
  // becomes closeAfter 1.
  const int32_t result = LoadLibraryFile(entry->LibraryType, entry->Load ? 0 : 1, sCharPtr(entry->FileName), &failed, &name);
  if (result == 1) {
    // After a failed opening, a name known from before is better than the bare file name, so it is
    // kept.
    if (!(failed && sCharLen(entry->Name) > 0)) CopysChars(SCHAR_TAG, &entry->Name, name);
    // Loaded follows Load even when the opening failed. A damaged file is therefore not tried
    // again on each pass, but only when its stamp changes or a reload is forced.
    entry->Loaded = entry->Load;
    entry->OpenFailed = failed;
  }
  DropsChar(&name);
  return result;
}

namespace {

// The open file of a list whose path is the entry's (a drawing's pool never is); null when none.
template <typename File>
File *OpenFileOf(LinkedList &files, const char16_t *path) {
  for (auto *f = static_cast<File *>(files.Head); f; f = NextRecord(f))
    if (!f->IsPool && sCharLen(f->FilePath) > 0 && SameLibraryPath(sCharPtr(f->FilePath), path)) return f;
  return nullptr;
}

// Closes the open file of the list, unless it holds changes not yet written: -1 then, as for a file
// still in use.
template <typename File>
int32_t CloseOpenFile(LinkedList &files, const char16_t *path, int32_t (*drop)(File **)) {
  File *file = OpenFileOf<File>(files, path);
  // Nothing open under this path counts as closed. This is the normal case for an entry whose
  // opening failed, as its Loaded is set too.
  if (!file) return 1;
  if (file->Modified) return -1;
  drop(&file);
  return 1;
}

}  // namespace

int32_t CloseAutoloadLibrary(AutoloadLibrary *entry) {
  // On -1 Loaded stays set. The scans look at that flag and not at the result to learn whether the
  // file may be read again.
  if (!entry || !entry->Loaded) return 1;
  if (!IsFileType(entry->LibraryType)) return -1;
  const char16_t *path = sCharPtr(entry->FileName);
  GlobalVariables *gv = Block();
  int32_t result = 1;
  switch (entry->LibraryType) {
    case 1:
      if (LibraryFileDetails *lib = OpenLibraryOf(path)) {
        // A counter above 1 means that the library has a further user, so it must stay open.
        if (lib->General.UseCounter > 1) return -1;
        CloseLibraryDatabase(nullptr, &lib);
      }
      break;
    case 2:
      if (gv) result = CloseOpenFile<ParkingLayoutStandardFile>(gv->ParkingStandardFiles, path, DropParkingLayoutStandardFile);
      break;
    case 3:
      if (gv) result = CloseOpenFile<BoardingBridgeLibraryFile>(gv->BoardingBridgeLibraryFiles, path, DropBoardingBridgeLibraryFile);
      break;
    case 4:
      if (gv) result = CloseOpenFile<LibraryStandardFile>(gv->JunctionStandardFiles, path, DropJunctionStandardFile);
      break;
    default:
      return 1;  // types 5 to 8 are never opened
  }
  if (result != 1) return result;
  entry->Loaded = 0;
  return 1;
}

// ---- Scans -----------------------------------------------------------------------------------------------------

void ScanAutoloadFolder(int32_t type, int32_t location, const char16_t *folder, int32_t *count, int32_t *progress) {
  // With count given, the scan only adds up new and changed files; with count null it opens them
  // and updates the list. A folder that cannot be reached returns here, before the drop at the
  // end, so its entries survive until it is back.
  const char16_t *extension = GetAutoloadExtension(type);
  if (!folder || !folder[0] || !extension || !DirExists(folder)) return;
  std::u16string dir = folder;
  dir.push_back(0);
  DirTrim(dir.data());
  dir.resize(WStrLen(dir.c_str()));
  const std::u16string pattern = NormalisedPath(dir.c_str()) + u"/*." + extension;
  // The names are collected and the search is closed before a file is opened, so loading cannot
  // disturb the search.
  std::vector<std::u16string> found;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const cFilePath name(data.cFileName);
      // The pattern also finds longer extensions that begin alike ("x.OSLX"): only the type's own.
      if (name.extension[0] != u'.' || WStrICmp(name.extension + 1, extension) != 0) continue;
      found.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  for (const std::u16string &file : found) {
    const std::u16string path = PathInFolder(dir.c_str(), file.c_str());
    const uint32_t stamp = AutoloadFileStamp(path.c_str());
    AutoloadLibrary *entry = nullptr;
    // Type and location must match as well as the path. An ".osj" file thus has an entry of its
    // own for each of the types 4 to 8 that is scanned.
    for (AutoloadLibrary *e = FirstEntry(); e && !entry; e = NextRecord(e))
      if (e->LibraryType == type && e->Location == location && SamePathNoCase(e->FileName, path.c_str())) entry = e;
    if (entry) {
      entry->Present = 1;
      if (entry->CheckSum == stamp) continue;
      if (count) {
        ++*count;
        continue;
      }
      // The old content has to go first, because LoadLibraryFile would find the file open and take
      // only its name. If closing is refused, Loaded stays set and the old stamp is kept, so the
      // next scan sees the change again and tries once more.
      CloseAutoloadLibrary(entry);
      if (!entry->Loaded) {
        entry->OpenFailed = 0;
        if (OpenAutoloadLibrary(entry) == 1) entry->CheckSum = stamp;
      }
      Step(progress);
      continue;
    }
    if (count) {
      ++*count;
      continue;
    }
    int32_t failed = 0;
    sChar *name = nullptr;
    // The file may have vanished since the search, for instance. Without an entry to own it, the
    // name is freed here.
    if (LoadLibraryFile(type, 0, path.c_str(), &failed, &name) != 1) {
      DropsChar(&name);
      continue;
    }
    // A file renamed on disk whose library kept its name takes over its old entry (and its choice).
    char16_t wanted[kPathChars];
    // Names are compared by their English text only, without regard to case.
    ExtractEnglishTextFromsChar(name, wanted, kPathChars);
    for (AutoloadLibrary *e = FirstEntry(); e && !entry; e = NextRecord(e)) {
      // Only an entry of the same type and place can be taken over, and not one whose file this
      // pass has already met.
      if (e->LibraryType != type || e->Location != location || e->Present) continue;
      char16_t had[kPathChars];
      ExtractEnglishTextFromsChar(e->Name, had, kPathChars);
      if (WStrICmp(had, wanted) == 0) entry = e;
    }
    if (!entry) {
      entry = NewEntry();
      if (!entry) {
        DropsChar(&name);
        continue;
      }
      entry->Load = 1;
    }
    CopyTosChar(SCHAR_TAG, &entry->FileName, path.c_str());
    // An entry taken over still owns its old name, which is freed before the new one replaces it.
    // From here name belongs to the entry.
    DropsChar(&entry->Name);
    entry->Name = name;
    entry->Present = 1;
    entry->LibraryType = type;
    entry->CheckSum = stamp;
    entry->Location = location;
    entry->Loaded = 1;
    entry->OpenFailed = failed;
    Step(progress);
  }
  // What was not met in this place is gone from the disk. A counting pass must leave such entries
  // alone, since the loading pass may still need them for a renamed file.
  if (!count)
    DropEntriesIf([type, location](AutoloadLibrary *e) {
      return e->LibraryType == type && e->Location == location && !e->Present;
    });
}

void SyncSharedDataCache(int32_t type) {
  GlobalVariables *gv = Block();
  const char16_t *extension = GetAutoloadExtension(type);
  // The cache is brought up to date only when it is switched on, both folders are set and the
  // shared folder has not been found missing before.
  if (!gv || !extension || !SharedDataDirectory(gv)[0] || !gv->CachedDataFolder[0] || !CacheOn(gv) ||
      SharedDataUnavailable(gv))
    return;
  EventLog(__FILE__, __LINE__, u"SyncSharedDataCache", SharedDataDirectory(gv));
  const char16_t *shared = SharedDataDirectory(gv);
  if (!DirExists(shared)) {
    // The flag makes later calls return at the test above, so the message does not come again for
    // the next type.
    GVInt32(gv, kSharedDataUnavailableOffset) = 1;
    DisplayCoreStringMsgBox(nullptr, kSharedDataUnavailableText, 0, MB_OK | MB_ICONWARNING, nullptr, nullptr);
  } else if (DirExists(gv->CachedDataFolder)) {
    auto filesOf = [extension](const char16_t *folder) {
      std::vector<std::u16string> names;
      const std::u16string pattern = NormalisedPath(folder) + u"/*." + extension;
      WIN32_FIND_DATAW data;
      HANDLE find = FindFirstFileW(pattern.c_str(), &data);
      if (find == INVALID_HANDLE_VALUE) return names;
      do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
      } while (FindNextFileW(find, &data));
      FindClose(find);
      return names;
    };
    // Cached files whose original is gone are deleted. This runs only after the shared folder was
    // found, as otherwise a lost connection would empty the cache.
    for (const std::u16string &name : filesOf(gv->CachedDataFolder))
      if (!FileExists(PathInFolder(shared, name.c_str()).c_str()))
        DeleteFileW(PathInFolder(gv->CachedDataFolder, name.c_str()).c_str());
    for (const std::u16string &name : filesOf(shared)) {
      const std::u16string from = PathInFolder(shared, name.c_str());
      const std::u16string to = PathInFolder(gv->CachedDataFolder, name.c_str());
      // Missing copies and those with another stamp are fetched; FALSE lets CopyFileW overwrite
      // what is there.
      if (!FileExists(to.c_str()) || AutoloadFileStamp(from.c_str()) != AutoloadFileStamp(to.c_str()))
        CopyFileW(from.c_str(), to.c_str(), FALSE);
    }
  }
  EventLog(__FILE__, __LINE__, u"SyncSharedDataCache done", shared);
}

void ScanAutoloadFolders(int32_t type, int32_t *count, int32_t *progress) {
  GlobalVariables *gv = Block();
  if (!gv || !IsFileType(type)) return;
  // The cache must be current before it is scanned in place of the shared folder.
  SyncSharedDataCache(type);
  // The marks of the last scan are cleared first. Each place scanned below sets them again for the
  // files it meets.
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e))
    if (e->LibraryType == type) e->Present = 0;
  ScanAutoloadFolder(type, 1, gv->ProductLibraryFolder, count, progress);
  if (!SharedDataDirectory(gv)[0]) {
    // Location 2 is not scanned when no shared folder is set, so its old entries are removed here,
    // in a counting pass too.
    DropEntriesIf([type](AutoloadLibrary *e) { return e->LibraryType == type && e->Location == 2 && !e->Present; });
  } else if (CacheOn(gv)) {
    // The cache is read even while the shared folder is unavailable, so earlier copies remain
    // usable. Without a cache an unavailable folder is neither scanned nor cleared.
    ScanAutoloadFolder(type, 2, gv->CachedDataFolder, count, progress);
  } else if (!SharedDataUnavailable(gv)) {
    ScanAutoloadFolder(type, 2, SharedDataDirectory(gv), count, progress);
  }
  ScanAutoloadFolder(type, 3, gv->SharedLibraryFolder, count, progress);
  ScanAutoloadFolder(type, 4, gv->UserLibraryFolder, count, progress);
  // The folders the user added (their entries may be freed by nothing here: only files are).
  std::vector<std::pair<int32_t, std::u16string>> folders;
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e))
    if (e->LibraryType == kAutoloadFolderType && DirExists(sCharPtr(e->FileName))) {
      e->Present = 1;
      folders.emplace_back(e->Location, sCharPtr(e->FileName));
    }
  // The scans work on a copy of the folder paths, because they add and free entries in the list
  // these came from.
  for (const auto &folder : folders) ScanAutoloadFolder(type, folder.first, folder.second.c_str(), count, progress);
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) {
    // A single file that is missing keeps its entry, unlike a file of a folder, since the user
    // named it directly.
    if (e->LibraryType != type || e->Location != kUserFileLocation || !FileExists(sCharPtr(e->FileName))) continue;
    e->Present = 1;
    const uint32_t stamp = AutoloadFileStamp(sCharPtr(e->FileName));
    if (stamp == e->CheckSum) continue;
    if (count) {
      ++*count;
      continue;
    }
    CloseAutoloadLibrary(e);
    // As in the folder scan, a refused close leaves the old stamp, so the change is seen again
    // next time.
    if (!e->Loaded) {
      e->OpenFailed = 0;
      OpenAutoloadLibrary(e);
      e->CheckSum = stamp;
    }
    Step(progress);
  }
}

void ScanAutoloadLocations(int32_t type, int32_t quiet) {
  int32_t count = 0;
  ScanAutoloadFolders(type, &count, nullptr);
  // With nothing new or changed, neither the dialog nor the second pass is needed.
  if (count <= 0) return;
  LoadingDialog dialog(count, quiet != 0);
  int32_t progress = 0;
  ScanAutoloadFolders(type, nullptr, &progress);
}

void AutoloadLibrariesOfType(int32_t type, int32_t forceReload, int32_t quiet) {
  GlobalVariables *gv = Block();
  // The general switch and the type's own lowest bit must both be on: flags of 62 name all the
  // locations and still leave the type off.
  if (!gv || !IsFileType(type) || gv->CurrentSettings.EnableAutoloadLibraries == 0 ||
      !(TypeFlags(gv, type) & kTypeEnabledBit)) {
    debugPrintf(u"Autoload Not Authorized");
    return;
  }
  EventLog(__FILE__, __LINE__, u"AutoloadLibrariesOfType", WFormatString(u"%d", type).c_str());
  // The scan comes first, so that the steps below work on the files that are there now.
  ScanAutoloadLocations(type, quiet);
  // Clearing the flag closes nothing. Files that are still open get it back in the next step, so
  // the reload reaches only entries without an open file, such as those that failed before.
  if (forceReload)
    for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e))
      if (e->LibraryType == type) e->Loaded = 0;
  // The files of the type already open are loaded: a forced reload must not read them a second time.
  for (const auto &[path, name] : OpenFilesOfType(gv, type)) {
    for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) {
      // The open file's path goes first and the entry's second, because only the second may be
      // matched as a path in the cache.
      if (e->LibraryType != type || !SameLibraryPath(sCharPtr(path), sCharPtr(e->FileName))) continue;
      CopysChars(SCHAR_TAG, &e->Name, name);
      if (!e->Loaded) {
        e->Loaded = 1;
        // This file was opened by other means, so its entry may hold an old stamp. Without a fresh
        // one the next scan would take the file as changed and open it again.
        e->CheckSum = AutoloadFileStamp(sCharPtr(e->FileName));
      }
    }
  }
  const int32_t flags = TypeFlags(gv, type);
  // Location 3 gives bit 8, so flags of 9 let its files through and flags of 5 do not.
  auto wanted = [type, flags](AutoloadLibrary *e) {
    return e->LibraryType == type && !e->Loaded && e->Load && (LocationBit(e->Location) & flags);
  };
  int32_t count = 0;
  // Counting and loading ask the same question, so the dialog's range fits the number of steps.
  for (AutoloadLibrary *e = FirstEntry(); e; e = NextRecord(e)) count += wanted(e) ? 1 : 0;
  if (count > 0) {
    LoadingDialog dialog(count, quiet != 0);
    int32_t progress = 0;
    // Cancelling takes effect between two files. The rest stay unloaded and can be opened by a
    // later call.
    for (AutoloadLibrary *e = FirstEntry(); e && !IsPleaseWaitDialogCancelling(); e = NextRecord(e)) {
      if (!wanted(e)) continue;
      OpenAutoloadLibrary(e);
      Step(&progress);
    }
  }
  EventLog(__FILE__, __LINE__, u"AutoloadLibrariesOfType done", WFormatString(u"%d", type).c_str());
}

int32_t AutoloadLibraries(int32_t type, int32_t forceReload, int32_t quiet) {
  GlobalVariables *gv = Block();
  // The result is 1 in every case. Whether a file could be opened is found in its entry.
  if (!gv || gv->CurrentSettings.EnableAutoloadLibraries == 0) return 1;
  if (type != 0) {
    AutoloadLibrariesOfType(type, forceReload, quiet);
    return 1;
  }
  // Type 0 stands for all types; 9 is turned back by the file type test in the function called.
  for (int32_t t = kLastAutoloadType; t >= 1; --t) AutoloadLibrariesOfType(t, forceReload, quiet);
  return 1;
}

int32_t ValidateAutoloadLibraryLists(int32_t quiet) {
  int32_t total = 0;
  // The changes of all types are added up first, so that one dialog covers the whole run. The
  // autoload switches are not asked: the lists are kept current even when autoloading is off.
  for (int32_t type = kLastAutoloadType; type >= 1; --type) ScanAutoloadFolders(type, &total, nullptr);
  if (total <= 0) return 1;
  LoadingDialog dialog(total, quiet != 0);
  int32_t progress = 0;
  // Types 9 and 0 return at once from the scan. After a cancel the remaining types are not
  // scanned.
  for (int32_t type = kLastAutoloadType; type >= 0 && !IsPleaseWaitDialogCancelling(); --type)
    ScanAutoloadFolders(type, nullptr, &progress);
  return 1;
}

int32_t EnumateOstraneDirectories(int32_t *index, char16_t *buffer, int32_t length, const char16_t *suffix) {
  static std::u16string savedSuffix;
  GlobalVariables *gv = Block();
  // The index selects the product, shared and user folder in turn and is advanced by the call. A
  // fourth call finds 3 and gets -1, which ends the enumeration.
  if (!buffer || !index || *index < 0 || *index > 2) return -1;
  // The suffix counts only on the first call and is then remembered for the other two. It is held
  // in one static, so two enumerations must not be mixed.
  if (*index == 0) savedSuffix = suffix ? suffix : u"";
  if (length > 0) buffer[0] = 0;
  const char16_t *folder = !gv ? u"" : *index == 0 ? gv->ProductLibraryFolder
                                   : *index == 1 ? gv->SharedLibraryFolder
                                                 : gv->UserLibraryFolder;
  const std::u16string text = folder[0] ? folder + savedSuffix : std::u16string();
  // A text that does not fit is left out and not cut: nine characters need a length of 10. The
  // call still returns 1, as it does for a folder that is not set, so an empty buffer does not
  // mean the end.
  if (!text.empty() && int64_t(text.size()) < length) WStrCpy(buffer, size_t(length), text.c_str());
  ++*index;
  return 1;
}

// ---- Lock files ------------------------------------------------------------------------------------------------

int32_t UnlockMelbrinFile(const sChar *path) {
  if (sCharLen(path) == 0) return 1;
  std::u16string lockFile = sCharPtr(path);
  // The suffix follows the full name: "Plan.osl" is locked by "Plan.oslLocked".
  lockFile += kLockFileSuffix;
  // The lock is removed without asking who made it, so the call belongs to the one who holds it. A
  // lock that is already gone is no error.
  DeleteFileAtPath(lockFile.c_str());
  return 1;
}

namespace {

// The current UTC time in the C library's asctime form without its line feed.
std::u16string AsctimeNow() {
  // The names are fixed English ones, so the text does not depend on the language of the machine.
  static const char16_t *const kDays[] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  static const char16_t *const kMonths[] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                            u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  SYSTEMTIME t{};
  GetSystemTime(&t);
  // Both tables below are indexed by the month less one, so a month outside 1 to 12 must not get
  // past this line.
  if (t.wMonth < 1 || t.wMonth > 12 || t.wYear == 0) return u"Unknown time";
  // Day of the week from the date (Sakamoto's method), whatever the clock reported.
  static const int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, which puts a leap day at the end of the
  // counted year. The sum modulo 7 is then 0 for Sunday, as in kDays.
  int y = t.wYear - (t.wMonth < 3 ? 1 : 0);
  const int weekday = (y + y / 4 - y / 100 + y / 400 + kOffsets[t.wMonth - 1] + t.wDay) % 7;
  // The day is padded to three places, so the 5th of January gives "Jan  5".
  return WFormatString(u"%ls %ls%3d %.2d:%.2d:%.2d %d", kDays[weekday], kMonths[t.wMonth - 1], int(t.wDay),
                       int(t.wHour), int(t.wMinute), int(t.wSecond), int(t.wYear));
}

std::u16string CurrentUserName() {
  char16_t name[kUserNameChars + 1] = {};
  DWORD size = kUserNameChars + 1;
  // The lock needs a value for each key, so a name that cannot be found is written as "?".
  if (!GetUserNameW(name, &size) || !name[0]) return u"?";
  return name;
}

std::u16string CurrentComputerName() {
  char16_t name[256] = {};
  DWORD size = 256;
  if (!GetComputerNameW(name, &size) || !name[0]) return u"?";
  return name;
}

// Writes the [Data] section through the handle that created the lock (UTF-16LE with its mark).
bool WriteLockData(FILE *file) {
  const std::u16string text = u"[Data]\r\nUser=" + CurrentUserName() + u"\r\nTime=" + AsctimeNow() +
                              u"\r\nMachine=" + CurrentComputerName() + u"\r\n";
  // The mark comes first so that the profile functions read the file as Unicode, which keeps names
  // outside the system's code page intact.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    // The low byte goes first: "A" is written as 41 00.
    bytes.push_back(char(c & 0xFF));
    bytes.push_back(char(c >> 8));
  }
  // A short write gives false, and the caller then removes the lock.
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

std::u16string ReadLockValue(const std::u16string &lockFile, const char16_t *key) {
  char16_t value[kPathChars];
  // A key that is missing reads as "?", so the question to the user still has something to show.
  GetPrivateProfileStringW(kLockSection, key, u"?", value, kPathChars, lockFile.c_str());
  return value;
}

// A lock that exists: 0 when it is the caller's own, else the user's choice (1 go on, -1 give up).
int32_t ExistingLock(HWND owner, const std::u16string &lockFile, const char16_t *path) {
  const std::u16string user = ReadLockValue(lockFile, u"User");
  const std::u16string machine = ReadLockValue(lockFile, u"Machine");
  const std::u16string time = ReadLockValue(lockFile, u"Time");
  // Both must agree: the same user on another machine is asked like anybody else. A lock of one's
  // own is kept as it is, with its old time.
  if (user == CurrentUserName() && machine == CurrentComputerName()) return 0;
  EventLog(__FILE__, __LINE__, u"File is locked", path, user.c_str(), machine.c_str());
  return DisplayCoreStringMsgBox(owner, kLockedByOtherText, 0, MB_YESNO | MB_ICONQUESTION, user.c_str(), time.c_str()) ==
                 IDYES
             ? 1
             : -1;
}

// Texts 10832 and 10833: going on makes the caller's copy read only.
int32_t AskToGoOnReadOnly(HWND owner, uint32_t textID, const char16_t *path, int32_t *readOnly) {
  EventLog(__FILE__, __LINE__, textID == kNoAccessText ? u"Lock file cannot be made" : u"File cannot be reached", path);
  if (DisplayCoreStringMsgBox(owner, textID, 0, MB_YESNO | MB_ICONQUESTION, nullptr, nullptr) != IDYES) return -1;
  // A null pointer is allowed; the caller then does not learn that its copy is to be read only.
  if (readOnly) *readOnly = 1;
  return 1;
}

}  // namespace

int32_t WarnIfMelbrinFileIsLocked(HWND owner, const sChar *path, int32_t *readOnly) {
  // The result is 1 to go on, 0 when the lock is already the caller's own and -1 to give up. An
  // empty path has nothing to lock and gives 1.
  if (sCharLen(path) == 0) return 1;
  const char16_t *file = sCharPtr(path);
  if (!FileExists(file)) return AskToGoOnReadOnly(owner, kUnreachableText, file, readOnly);
  const std::u16string lockFile = std::u16string(file) + kLockFileSuffix;
  if (FileExists(lockFile.c_str())) return ExistingLock(owner, lockFile, file);
  // The "x" makes the creation fail when the file exists, so of two users who try at the same
  // moment only one gets the lock.
  FILE *lock = _wfopen(lockFile.c_str(), u"wbx");
  if (!lock) {
    // Another user made it between the test and the creation: theirs is an existing lock.
    if (errno == EEXIST) return ExistingLock(owner, lockFile, file);
    return AskToGoOnReadOnly(owner, kNoAccessText, file, readOnly);
  }
  const bool written = WriteLockData(lock);
  // Buffered bytes may reach the disk only when the file is closed, so the result of the close
  // counts too. The file is closed even after a failed write, as it is deleted below.
  const bool closed = std::fclose(lock) == 0;
  if (written && closed && FileExists(lockFile.c_str())) return 1;
  // A lock without its full data could not tell others who holds the file. It is removed, and the
  // caller may go on only without a lock, read only.
  DeleteFileW(lockFile.c_str());
  return AskToGoOnReadOnly(owner, kNoAccessText, file, readOnly);
}
