/*
** Files and paths: cFilePath, the engine's one path helper, the file tests, the text line reader and the
** name of the file exchanged with the roundabout-capacity program ARCADY.
**
** Paths are split accepting both "\" and "/" as separators (a drive is a letter and ":" at the start);
** paths built here always write "/". File tests map a path onto the file system with "\" read as "/".
*/
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstddef>

// A path split into its four parts, each a zero-terminated UTF-16 field.
struct cFilePath {
  enum : int32_t { kDrive = 1, kFolder = 2, kName = 4, kExtension = 8, kNoCase = 16 };
  static constexpr size_t kDriveChars = 3;
  static constexpr size_t kPartChars = 256;

  char16_t drive[kDriveChars];      // letter and ":", or empty
  char16_t folder[kPartChars];      // with its leading and trailing separators, as given
  char16_t name[kPartChars];        // without extension
  char16_t extension[kPartChars];   // with its leading "."

  explicit cFilePath(const char16_t *path = nullptr);
  // Empties the four parts, then splits path into them (null: all empty). A part too long for its
  // field empties all four.
  void Split(const char16_t *path);
  // The path rebuilt from the parts, separators written as "/", cut to bufferChars - 1 characters.
  // Returns the buffer (null for a null buffer).
  char16_t *Build(char16_t *buffer, size_t bufferChars) const;
  // The part numbered 1, 2, 4 or 8; null for any other number.
  char16_t *GetString(int32_t part);
  // Copies text into the part, at most 2 (drive) or 255 characters so the field stays terminated.
  // Returns the text; null for a null text or another number.
  const char16_t *SetString(int32_t part, const char16_t *text);
  // True when bits names no part (bits 1, 2, 4, 8), or when every named part of the two paths is
  // equal; bit 16 compares without case. "\" and "/" count as equal.
  static bool Compare(const char16_t *a, const char16_t *b, int32_t bits);
};

// Appends one level to a folder path with "/" between (none added after a separator already there),
// cut to pathChars - 1 characters. Paths of any length; cFilePath's parts are limited to 255.
void AppendPathLevel(char16_t *path, size_t pathChars, const char16_t *level);
// A file written aside: a new temporary file named with prefix in target's folder (its path in
// temporary, MAX_PATH characters), open for writing; null when none could be made (nothing left behind).
FILE *OpenFileAside(const char16_t *target, const char16_t *prefix, char16_t *temporary);
// Commits and closes a file opened aside; when ok and both succeed, renames it over target in one step,
// else deletes it, so a failure leaves target as it was. 1 or -1.
int32_t CloseFileAside(FILE *file, const char16_t *temporary, const char16_t *target, bool ok);
// The drive and folder of a path, ending in its last separator ("" when it has none), cut to
// folderChars - 1 characters.
void FolderOfPath(const char16_t *path, char16_t *folder, size_t folderChars);

// 1 when the path names an existing file or folder, else 0.
int32_t FileExists(const char16_t *path);
// 1 when the path names an existing folder, else 0.
int32_t DirExists(const char16_t *path);
// Last-modification time in seconds since 1970 (64-bit), or -1 when the path cannot be examined.
int64_t FileModifiedTime(const char16_t *path);
// The size in bytes (64-bit), or -1 when the path cannot be examined.
int64_t FileSize(const char16_t *path);
// Reads the next line of a UTF-8 text file into buffer, as fgetws in text mode does: at most 249
// characters (fewer when bufferChars is smaller), the LF kept, CR LF read as LF; a longer line comes
// in pieces. With skipComments, lines beginning with "//" are read over. 1 for a line; -1 at the end.
int32_t GetNextLine(FILE *file, char16_t *buffer, size_t bufferChars, int32_t skipComments);
// The ARCADY exchange file name for path: its drive and folder (left out when secondPath is absolute:
// it has a drive or its folder begins with a separator), prefix + its name, and the extension
// (".ARC8" when null or empty). 'D:\Jobs\J1.dwg' with 'Models' gives 'D:/Jobs/J1.ARC8'.
// 1 done; -1 for a null or empty path or second path, a null destination, or when the name would not
// fit in destSize characters.
int32_t BuildFullArcadyFileName(const char16_t *path, const char16_t *secondPath, const char16_t *extension,
                                char16_t *destination, int32_t destSize, const char16_t *prefix);
