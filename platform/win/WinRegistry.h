/*
** The registry of the Windows layer: a file-backed store, one private-profile file per root
** ("HKEY_LOCAL_MACHINE.ini", "HKEY_CURRENT_USER.ini") in a folder that tests point at. A key path is a
** section (matched without case, "\" as separator, as written); a value is a key of that section.
** Without a folder set the registry is empty: every key fails to open.
**
** String (REG_SZ) and DWORD (REG_DWORD, kept as the text "dword:xxxxxxxx") values can be written and
** read; keys can be created, enumerated and deleted. HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER each have
** a 64-bit view (the default, the files above) and a separate 32-bit view (KEY_WOW64_32KEY, files
** "<root>-32.ini"); a key opened under another key keeps that key's view. Access rights are not
** enforced. Every write and delete is recorded (PlatformRegistryRecord) so that tests can assert on it.
** Tests also fill the store through PlatformSetRegistryString.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

typedef struct HKEY__ *HKEY;
typedef DWORD REGSAM;

#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(uintptr_t(0x80000001)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(uintptr_t(0x80000002)))

enum : LONG {
  ERROR_SUCCESS = 0,
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_ACCESS_DENIED = 5,
  ERROR_INVALID_HANDLE = 6,
  ERROR_INVALID_PARAMETER = 87,
  ERROR_MORE_DATA = 234,
  ERROR_NO_MORE_ITEMS = 259,
  ERROR_BADKEY = 1010
};
enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_SET_VALUE = 0x0002,
  KEY_CREATE_SUB_KEY = 0x0004,
  KEY_ENUMERATE_SUB_KEYS = 0x0008,
  KEY_WOW64_64KEY = 0x0100,
  KEY_WOW64_32KEY = 0x0200,
  KEY_DELETE = 0x00010000,
  KEY_READ = 0x20019,
  KEY_WRITE = 0x20006,
  KEY_ALL_ACCESS = 0xF003F
};
enum : DWORD { REG_SZ = 1, REG_DWORD = 4, REG_OPTION_NON_VOLATILE = 0 };
enum : DWORD { REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2 };

// Opens root\subKey (root: a predefined root or an open key; an empty subKey under an open key opens
// it again). ERROR_SUCCESS with *result set, else ERROR_FILE_NOT_FOUND (no such key, no registry
// folder) or ERROR_INVALID_HANDLE (an unknown root). A key exists while it or a key below it was made.
LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, DWORD options, REGSAM access, HKEY *result);
// Opens root\subKey, making it (and the keys above it) when missing.
LONG RegCreateKeyExW(HKEY root, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                     void *security, HKEY *result, DWORD *disposition);
// Writes a value: REG_SZ (data: UTF-16 text, size in bytes with or without its terminator) or REG_DWORD
// (4 bytes); a null or empty name is the key's default value. ERROR_INVALID_PARAMETER for another type
// or a short size.
LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE *data, DWORD size);
// Deletes root\subKey with its values when it has no sub-keys (else ERROR_ACCESS_DENIED);
// ERROR_FILE_NOT_FOUND when missing, ERROR_BADKEY for an empty name.
LONG RegDeleteKeyExW(HKEY root, LPCWSTR subKey, REGSAM access, DWORD reserved);
// The name of the index-th direct sub-key (in the order made): *nameChars in, the buffer's capacity in
// characters; out, the characters written without the terminator. ERROR_NO_MORE_ITEMS past the last,
// ERROR_MORE_DATA when the buffer is too small.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD *nameChars, DWORD *reserved, LPWSTR keyClass,
                   DWORD *classChars, void *lastWriteTime);
LONG RegCloseKey(HKEY key);
// Reads a value: a DWORD as *type REG_DWORD and 4 bytes; otherwise *type REG_SZ, the text with its terminator into data (*size bytes in: the
// buffer's size; out: the bytes needed or written). ERROR_MORE_DATA when data is too small (nothing
// written), ERROR_FILE_NOT_FOUND for a missing value. With a null data only the size is given. A null
// or empty name reads the key's default value.
LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD *reserved, DWORD *type, BYTE *data, DWORD *size);

// Where the root files lie; empty: no registry.
void PlatformSetRegistryFolder(const std::u16string &folder);
// Test setter: writes a string value (creating the key; a null or empty name: the default value); a null
// value removes it. TRUE or FALSE.
BOOL PlatformSetRegistryString(HKEY root, LPCWSTR subKey, LPCWSTR valueName, LPCWSTR value);
// What was written and deleted through the Reg calls, in order: "set <root>[-32]\<key> <name>=<value>"
// and "delete <root>[-32]\<key>".
const std::vector<std::u16string> &PlatformRegistryRecord();
void PlatformClearRegistryRecord();
