/*
** The life cycle of a library database (LibraryFileDetails, struct id 100): creation in memory, the
** close that frees the record with everything hanging off it, and the summary of a users table.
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
// and clears *library. A pool deletes its file (and lock file) only when the file is the temporary one
// the engine made for it (OwnsTemporaryFile); a library with a path and AccessLevel above 1 deletes its
// lock file. 1, or -1 without a pointer, without a record or for a record that is not struct id 100.
int32_t CloseLibraryDatabase(HWND ownerWindow, LibraryFileDetails **library);

// Summary of the users table that starts at first. makerOwned: 1 when the maker account ("KRVN",
// without case) has level 3 and no other user without a password has level 3 or above; highestFreeLevel: the
// highest level of the other users without a password (-1 when none); passwordUsers: how many other
// users have a password. Each result is written only when given. 1, or -1 without a users table.
int32_t GetUserListDetails(const User *first, int32_t *makerOwned, int32_t *highestFreeLevel,
                           int32_t *passwordUsers);
