/*
** Autoload libraries: the lock file beside a library file.
**
** A library file being edited has a lock file: the library's path with "Locked" appended (no
** separator). So far this holds its removal; the autoload list, its scans and the lock check join it.
*/
#pragma once
#include <cstdint>

struct sChar;

// Deletes the file at path (an engine path; "\" and "/" alike). 1 when a file was deleted, 0 when
// there was none or it could not be deleted (null or empty path included).
int32_t DeleteFileAtPath(const char16_t *path);

// Deletes the lock file of the library file path (path + "Locked"); an empty path deletes nothing.
// Returns 1. Slot 6464.
int32_t UnlockMelbrinFile(const sChar *path);
