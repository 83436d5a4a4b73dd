/*
** Files of the Windows layer, mapped onto Linux: opening with the C runtime's wide modes, unique
** temporary names, replacing one file by another, copying, deleting, folder scans by wildcard and the
** file times as Windows reports them, and the computer name.
**
** Paths are UTF-16 with "\" or "/" as separators; "\" is read as "/". Wildcards ("*" and "?") match
** without regard to case, as on Windows. File times are FILETIME words: 100 ns units since
** 1601-01-01 UTC. A file's creation time is its birth time where the file system records one, else 0
** (Linux keeps no creation time on every file system).
**
** Replacing a file (ReplaceFileW) keeps what the replaced file was: its permission bits and, where the
** caller may set it, its owner and group; a symbolic link is followed to the file it names, so the link
** stays a link. A file that no write bit allows, or that the caller may not write, is read-only.
*/
#pragma once
#include "platform/win/WinClock.h"
#include "platform/win/WinTypes.h"

#include <cstdio>
#include <optional>
#include <string>

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x1,
  FILE_ATTRIBUTE_DIRECTORY = 0x10,
  FILE_ATTRIBUTE_NORMAL = 0x80,
};

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  WCHAR cFileName[MAX_PATH];  // the name without its folder
};

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(~uintptr_t(0)))

enum : DWORD { MOVEFILE_REPLACE_EXISTING = 0x1 };
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Opens a file as _wfopen does. Modes are the C modes ("rb", "wb", "ab+", ...); an "x" after "w"
// creates the file exclusively: the call fails with errno EEXIST when it exists. Null on failure (errno
// tells why).
FILE *_wfopen(const char16_t *path, const char16_t *mode);
// Writes what the C runtime holds of the stream to the disk (fflush, then the file system). 0, or -1.
int32_t PlatformCommitFile(FILE *file);
// Writes bytes to the stream as fwrite does; the bytes written, fewer on failure.
size_t PlatformWriteFile(FILE *file, const void *data, size_t bytes);
// Test hook: PlatformWriteFile fails once this many more bytes have been written (0: at once); nullopt
// ends it.
void PlatformFailWritesAfter(std::optional<uint64_t> bytes);

// The temporary folder with a trailing "/", cut to bufferChars - 1. The length, or 0 for a null buffer.
DWORD GetTempPathW(DWORD bufferChars, LPWSTR buffer);
// Makes a new, empty file folder/<first three characters of prefix><4 hex digits>.TMP that did not
// exist before (created exclusively) and writes its path into buffer (MAX_PATH characters). With a
// non-zero unique the name is built from it and no file is made. The number used, or 0 when no file
// could be made.
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer);
// As GetTempFileNameW with unique 0, the name ending in extension (such as ".dwg") in place of ".TMP".
UINT PlatformTempFileNameWithExtension(LPCWSTR folder, LPCWSTR prefix, LPCWSTR extension, LPWSTR buffer);
// Renames from to to; with MOVEFILE_REPLACE_EXISTING an existing file to is replaced in one step (the
// old file stays whole until the new name is in place). TRUE or FALSE.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
// Copies from over to (through a temporary file beside to and a rename); with failIfExists an existing
// to is left and FALSE returned. The copy keeps the source's last-write time. TRUE or FALSE.
BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists);
// Deletes a file (not a folder). TRUE or FALSE.
BOOL DeleteFileW(LPCWSTR path);
// Puts replacement in the place of replaced in one step (replacement's name is gone afterwards). The
// file keeps replaced's permission bits and, where the caller may set them, its owner and group; a
// symbolic link replaced is followed to the file it names. FALSE, with both files left as they were,
// when replaced does not exist or is read-only, or the rename fails. backup must be null (no backup
// copy is made); flags and the last two arguments are not used.
BOOL ReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, void *exclude, void *reserved);
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY for a file the caller may not write
// (or that no write bit allows), else FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when nothing is
// there. Links are followed.
DWORD GetFileAttributesW(LPCWSTR path);
// Creates the folder path with every missing level above it. 0 when it was made, 183 when it was
// there already, another non-zero value when it could not be made. The window is not used.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, void *securityAttributes);
// The path of the file that path names, symbolic links followed (at most 40; a relative link is taken
// from the link's folder). A path that is no link comes back as it is; a link to nothing gives the path
// that it names.
std::u16string PlatformFinalPath(const char16_t *path);
// Cuts the file at the stream's current position (after a flush). 0, or -1.
int32_t PlatformTruncateFile(FILE *file);
// A SYSTEMTIME (UTC) as a FILETIME. FALSE for a date before 1601 or fields out of range.
BOOL SystemTimeToFileTime(const SYSTEMTIME *system, FILETIME *file);

// Folder scans. The pattern is a folder and a last part that may hold wildcards ("D:/Lib/*.OSL"); a
// pattern without wildcards finds that one file or folder. "." and ".." are never reported. Entries
// come in name order. INVALID_HANDLE_VALUE when nothing matches.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW *data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW *data);
BOOL FindClose(HANDLE find);
// True when name matches the wildcard pattern ("*" any run, "?" one character), without case.
bool PlatformWildcardMatch(const char16_t *pattern, const char16_t *name);

// Sets the last-write time of a file (tests use it to "touch" a file). TRUE or FALSE.
BOOL PlatformSetFileLastWriteTime(LPCWSTR path, const FILETIME *time);

// The computer's name. *size: in, the buffer's capacity in characters; out, the characters written
// without the terminator (TRUE), or the capacity needed with it (FALSE when the buffer is too small).
BOOL GetComputerNameW(LPWSTR buffer, DWORD *size);
// Test hook: the name GetComputerNameW reports; an empty text makes it fail; nullopt restores the host's.
void PlatformSetComputerName(std::optional<std::u16string> name);
