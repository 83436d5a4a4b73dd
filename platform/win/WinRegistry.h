/*
** The registry of the Windows layer: a file-backed store, one private-profile file per root
** ("HKEY_LOCAL_MACHINE.ini", "HKEY_CURRENT_USER.ini") in a folder that tests point at. A key path is a
** section (matched without case, "\" as separator, as written); a value is a key of that section.
** Without a folder set the registry is empty: every key fails to open.
**
** Only string values can be read here (REG_SZ); writes and the 32/64-bit views are not offered. Tests
** fill the store through PlatformSetRegistryString.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <string>

typedef struct HKEY__ *HKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002)))

enum : LONG { ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_INVALID_HANDLE = 6, ERROR_MORE_DATA = 234 };
enum : REGSAM { KEY_QUERY_VALUE = 0x0001, KEY_READ = 0x20019 };
enum : DWORD { REG_SZ = 1 };

// Opens root\subKey for reading. ERROR_SUCCESS with *result set, else ERROR_FILE_NOT_FOUND (no such
// key, no registry folder) or ERROR_INVALID_HANDLE (an unknown root).
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, HKEY *result);
LONG RegCloseKey(HKEY key);
// Reads a string value: *type REG_SZ, the text with its terminator into data (*size bytes in: the
// buffer's size; out: the bytes needed or written). ERROR_MORE_DATA when data is too small (nothing
// written), ERROR_FILE_NOT_FOUND for a missing value. With a null data only the size is given.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);

// Where the root files lie; empty: no registry.
void PlatformSetRegistryFolder(const std::u16string &folder);
// Test setter: writes a string value (creating the key); a null value removes it. TRUE or FALSE.
BOOL PlatformSetRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value);
