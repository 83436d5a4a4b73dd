/*
** Private-profile (INI) files with the Windows semantics the engine relies on, and the user name.
**
** Sections and keys match without regard to case; blanks (spaces and tabs) around keys and values
** and one pair of enclosing quotes (' or ") around a value are removed when reading. The first
** matching section and the first matching key in it win. A missing file, section or key gives the
** default. Enumeration (a null section or key) is not offered: such reads give the default and such
** writes do nothing and return 0; PlatformProfileSectionNames lists a file's sections and
** PlatformProfileDeleteSection removes one (the registry stand-in keeps its keys as sections).
**
** On disk: one byte per character (ISO-8859-1; a character above U+00FF is written as "?", as the
** ANSI conversion of Windows would), lines ended by CR LF; a file that starts with a UTF-16LE mark
** is read and written as UTF-16LE and keeps its mark. Any of CR LF, LF or CR ends a line when reading.
** A file is looked up case-insensitively in its folder ("\" and "/" both separate folders). A write
** rewrites the whole file into a temporary file in the same folder and renames it over the old one,
** so the old file stays whole until the new one is complete. Files above 8 MB are not read (treated
** as missing) and never rewritten.
**
** A read pass (PlatformBeginProfilePass / PlatformEndProfilePass, or ProfilePass) keeps every file it
** parses, so a caller that reads many keys parses each file once; writes made during the pass update
** what it keeps. Outside a pass every call reads the file afresh.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Copies the value (or the default; null default = empty) into buffer, cut to size - 1 characters,
// and returns the number of characters copied. 0 and nothing written when buffer is null or size 0.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size,
                               LPCWSTR file);
// The value read as an integer: leading blanks, an optional sign, decimal digits (none: 0), wrapping
// modulo 2^32 as Windows does. A missing key or an empty value gives the default.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR file);
// Sets key=value in section: an existing key line is replaced in place, a new key goes after the
// last non-blank line of its section, a new section at the end of the file. A null value deletes the
// key. Every other line is kept as it was. Returns 1, or 0 when the file cannot be written (the old
// file is then left untouched).
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file);
// The largest file read (bytes): a larger one reads as missing.
constexpr size_t kPlatformProfileMaxBytes = size_t(8) << 20;
// The names of the file's sections in file order (empty for a missing or unreadable file).
std::vector<std::u16string> PlatformProfileSectionNames(LPCWSTR file);
// Removes every section of that name with its lines. TRUE (also when there is none), FALSE when the
// file cannot be written.
BOOL PlatformProfileDeleteSection(LPCWSTR section, LPCWSTR file);

// The login name of the user. *size: in, the buffer's capacity in characters; out, the characters
// written including the terminator (1), or the capacity needed when the buffer is too small (0).
// 0 as well when no user name can be found.
BOOL GetUserNameW(LPWSTR buffer, DWORD *size);

// Test hook: the user name GetUserNameW reports; an empty text makes it fail; nullopt restores the
// process's own login name.
void PlatformSetUserName(std::optional<std::u16string> name);

// Read passes nest; the files kept are dropped when the outermost pass ends.
void PlatformBeginProfilePass();
void PlatformEndProfilePass();
struct ProfilePass {
  ProfilePass() { PlatformBeginProfilePass(); }
  ~ProfilePass() { PlatformEndProfilePass(); }
  ProfilePass(const ProfilePass &) = delete;
  ProfilePass &operator=(const ProfilePass &) = delete;
};
