/*
** The life cycle of a library database (LibraryFileDetails, struct id 100): creation in memory, a new
** library file, opening a library file (or an old class list), writing it back, the close that frees
** the record with everything hanging off it, and the summary of a users table.
**
** Open libraries sit in the open-library list of the block (offset 29848) in the order they were made;
** a pool (kind -1) never does: it belongs to its owner (a drawing's settings, a path), which closes it.
*/
#pragma once
#include "db/DB_RECORDS.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

// The database file version of every library made or written by this system.
constexpr int32_t kLibraryDBFileVersion = 180147;

// Makes a library record and hands it out through *library at once: AccessLevel 3, the given kind,
// DBFileVersion 180147, UserID 1, Version 0, stamped now, change counter and map stamp 1000, a GUID
// from the host (none when the service is absent). Kind -2 stops there. Any other kind gets its name
// (null or empty: "(Unnamed)", "Pool" for kind -1, NameGenerated 1), the two default users and the
// built-in types, categories, classifications and features. Every kind but -1 joins the open-library
// list. 1; -1 for a null result pointer or when no record can be made; the failing status of a default
// table, the half-made record then being closed (*library null). ownerWindow is not used.
int32_t CreateLibraryDatabaseInMemory(HWND ownerWindow, int32_t kind, const char16_t *name,
                                      LibraryFileDetails **library);

// Frees *library with every row, text and index hanging off it, takes it out of the open-library list
// and clears *library. A library deletes its file (and lock file) only when the file is the temporary
// one the engine made for it (OwnsTemporaryFile, whatever its kind); a library with a path and
// AccessLevel above 1 deletes its lock file. 1, or -1 without a pointer, without a record or for a record that is not struct id 100.
int32_t CloseLibraryDatabase(HWND ownerWindow, LibraryFileDetails **library);

// Summary of the users table that starts at first. makerOwned: 1 when the maker account ("KRVN",
// without case) has level 3 and no other user without a password has level 3 or above; highestFreeLevel: the
// highest level of the other users without a password (-1 when none); passwordUsers: how many other
// users have a password. Each result is written only when given. 1, or -1 without a users table.
int32_t GetUserListDetails(const User *first, int32_t *makerOwned, int32_t *highestFreeLevel,
                           int32_t *passwordUsers);

// Ties library to a new file and writes it (WriteOutVehicleLibrary): FilePath the path, LibraryKind 1,
// AccessLevel 3, DBFileVersion 180147. Without a path (null or empty) the file is a new "$WT" file in
// the temporary folder (made when missing), marked as the engine's own (OwnsTemporaryFile) and deleted
// when the library is closed. An existing file is replaced
// only once the new one is complete. Modified is cleared on success. The write's status; -1 without a
// library or when no temporary name can be made. DB slot 7984.
int32_t CreateLibraryDatabaseFile(HWND ownerWindow, LibraryFileDetails *library, const char16_t *path);
// Opens the library file path into *library (null on failure). -1 when a library of the open-library
// list has this path (without case; text 10024 unless quiet or autoload) or the file cannot be opened
// for reading (no message). A container of a superseded format gives -1 with text 10674 (a pre-5
// database, shown also when quiet), text 10769 on the host text channel (method 1 while autoloading)
// or text 10768 (method 1, unless quiet); an old class list ("OSTLIB*.DEF") is imported read only.
// On success the library is kind 1 with the requested access level, lowered by its anonymous user
// (0 when that user has a password), joins the open-library list, and, unless quiet, text 10415 goes
// to the host text channel. Returns 1 or the failing status. DB slot 7992.
int32_t OpenLibraryDatabase(HWND ownerWindow, int32_t quiet, int32_t autoload, int32_t accessLevel,
                            const char16_t *path, LibraryFileDetails **library);
// Writes library back to its FilePath: -13 without full access (nothing written), 1 for an imported
// class list (nothing written), else the write's status (Modified cleared on success); -1 without a
// library. The third argument is not used. DB slot 8000.
int32_t UpdateLibraryDatabase(HWND ownerWindow, LibraryFileDetails *library, int32_t unused);
// Fills library from the old class list at its FilePath: each "CLASS <name>" line makes a vehicle
// group under the root, which becomes the current class; each other "<key> <value>" line imports the
// drawing <key>.DWG beside the list into the current class through the host (ImportOldOstraneVehicle)
// when it exists. A key used as a file name must be a plain name (no "/", "\", ":" or ".."); other
// lines are passed over. Stops at the first import that does not return 1. -1 when the list cannot be
// opened; else the last status (1 when nothing was imported).
int32_t ReadOldClassListLibrary(LibraryFileDetails *library);
