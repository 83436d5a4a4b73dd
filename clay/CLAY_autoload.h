/*
** Autoload libraries: the list of library and standards files that the engine opens by itself
** (AutoloadLibrary, struct id 350, in the block's list at 35064), its INI form in section [Autoload] of
** KPN.INI, the scans of the fixed and user-added folders, the change stamp of a file, the local cache
** of the shared data folder, and the lock file beside a library file.
**
** Library types and extensions: 1 vehicle library "OSL", 2 parking standards "OSS", 3 boarding-bridge
** library "OSB", 4 to 8 junction standards "OSJ"; -1 marks a folder the user added. Locations: 0 a
** file the user added, 1 the product library folder, 2 the shared data folder (or its cache), 3 the
** library folder, 4 the user's library folder, 500 and above the id of a user-added folder (ids from
** 501). Each location has a bit in the type's AutoLoadDataTypeFlags (bit 0 switches the type on).
**
** Until the parking, boarding-bridge and junction modules exist, files of types 2 to 4 cannot be read
** (their readers answer -11) and are listed as failed; types 5 to 8 are listed but never opened.
**
** A lock file is the library's path with "Locked" appended, an INI-form file with [Data] User, Time
** and Machine. It is created exclusively, so two users cannot both believe they made it.
*/
#pragma once
#include "inc/StructHeader.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

struct sChar;

// Struct id 350: one file or folder of the autoload list.
struct AutoloadLibrary {
  StructHeader Header;
  int32_t Present;     // found by the latest scan, or just added
  int32_t OpenFailed;  // the latest attempt to open the file failed
  int32_t Unused;      // always 0
  int32_t Loaded;      // the file is open in the engine
  uint32_t CheckSum;   // the file's change stamp when it was last opened
  int32_t Load;        // the user wants the file opened
  int32_t Location;    // where the entry comes from (see above)
  int32_t LibraryType; // 1 to 8 for a file, -1 for a folder
  sChar *FileName;     // full path of the file or folder
  sChar *Name;         // the library's name, or the file name without folder and extension
};

constexpr int32_t kAutoloadFolderType = -1;
constexpr int32_t kAutoloadFirstFolderID = 501;

// Deletes the file at path (an engine path; "\" and "/" alike). 1 when a file was deleted, 0 when
// there was none or it could not be deleted (null or empty path included).
int32_t DeleteFileAtPath(const char16_t *path);

// ---- The list and its INI form -----------------------------------------------------------------------

// Empties the list and reads it from [Autoload] of KPN.INI; entries of type 0 or without a file name
// are dropped. The count key is believed only as far as entries with a file-name key follow. Returns
// 1. Slot 6544.
int32_t LoadAutoloadLibraryListFromINIFile();
// Writes Autoload_Entries and every entry (numbered from 1 in list order) to KPN.INI. Returns 1.
// Slot 6552.
int32_t SaveAutoloadLibraryListToINIFile();
// Frees every entry and empties the list. Returns 1. Slot 6408.
int32_t ReleaseAutoloadLibraryList();

// Adds a file (opened at once, its stamp kept) or a folder (a new folder id, then every folder is
// rescanned). An entry of the same path only gets Load 1 (a folder's files too). The new entry, or null
// for an empty or missing path, a listed path, a file path shorter than four characters or a file of
// no known type. Slot 6432.
AutoloadLibrary *AddAutoloadLibrary(int32_t isFolder, const char16_t *path);
// An entry of a fixed folder (locations 1 to 499) only gets Load 0; another file entry is freed; a
// folder entry is freed with every entry of its id. Returns 1. Slot 6440.
int32_t RemoveAutoloadLibrary(AutoloadLibrary *entry);

// ---- Loading and scanning --------------------------------------------------------------------------------

// Opens the wanted files of one type (1 to 8), or of types 9 down to 1 for 0; nothing while
// EnableAutoloadLibraries is 0. Returns 1. Slot 6424.
int32_t AutoloadLibraries(int32_t type, int32_t forceReload, int32_t quiet);
// Rescans every folder of every type and opens what changed. Returns 1. Slot 6400.
int32_t ValidateAutoloadLibraryLists(int32_t quiet);
// The fixed library folders one by one (index 0 product, 1 library, 2 the user's), each followed by
// the suffix given at the call with index 0: the buffer is cleared, filled when the text is not empty
// and shorter than length, and *index raised. 1, or -1 for a null buffer or index, or an index outside
// 0 to 2. Slot 6880.
int32_t EnumateOstraneDirectories(int32_t *index, char16_t *buffer, int32_t length, const char16_t *suffix);

// The extension of a type ("OSL", "OSS", "OSB", "OSJ"), or null.
const char16_t *GetAutoloadExtension(int32_t type);
// The change stamp of a file: the wrapping sum of its creation and last-write times (low and high
// words) and size (high and low). 0 when the file cannot be examined.
uint32_t AutoloadFileStamp(const char16_t *path);
void AutoloadLibrariesOfType(int32_t type, int32_t forceReload, int32_t quiet);
// Counts the changes (count given) or loads them (progress given, stepped per file).
void ScanAutoloadFolders(int32_t type, int32_t *count, int32_t *progress);
void ScanAutoloadFolder(int32_t type, int32_t location, const char16_t *folder, int32_t *count, int32_t *progress);
void ScanAutoloadLocations(int32_t type, int32_t quiet);
void SyncSharedDataCache(int32_t type);
int32_t OpenAutoloadLibrary(AutoloadLibrary *entry);
// Reads the file of type at path (a file already open is not read again). *failed: the read failed;
// *name: the library's name, else the file name. The file stays open unless closeAfter is set. 1, or
// -1 for a missing file or a type outside 1 to 8.
int32_t LoadLibraryFile(int32_t type, int32_t closeAfter, const char16_t *path, int32_t *failed, sChar **name);
// Closes the open file of a loaded entry: 1, or -1 for a type outside 1 to 8 or a file still used by
// another holder.
int32_t CloseAutoloadLibrary(AutoloadLibrary *entry);
// Equal paths without case; or, with the cache on, b in the cache and a at the same place in the
// shared folder.
bool SameLibraryPath(const char16_t *a, const char16_t *b);
// A path inside the cache folder becomes the same place in the shared folder. Returns 1.
int32_t MapCachedPath(sChar **path);
void DropAutoloadLibrary(AutoloadLibrary *entry);

// ---- Lock files ---------------------------------------------------------------------------------------------

// Deletes the lock file of the library file path (path + "Locked"); an empty path deletes nothing.
// Returns 1. Slot 6464.
int32_t UnlockMelbrinFile(const sChar *path);
// Makes or checks the lock file of path: 1 to go on (lock made, or the user chose to go on; for a
// file that cannot be locked or reached the choice sets *readOnly to 1), -1 to give up, 0 when the
// lock is the caller's own (same user and machine). An empty path gives 1. Slot 6472.
int32_t WarnIfMelbrinFileIsLocked(HWND owner, const sChar *path, int32_t *readOnly);
