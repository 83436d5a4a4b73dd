/*
** Module loading of the Windows layer over dlopen. A module named without a folder is looked for in
** the module search folder (default: the folder of the running program); in a folder the file name
** is matched case-insensitively, as Windows file names are.
*/
#pragma once
#include "platform/win/WinTypes.h"
#include <string>

HMODULE LoadLibraryW(LPCWSTR path);
FARPROC GetProcAddress(HMODULE module, const char *name);
BOOL FreeLibrary(HMODULE module);
// Full path of the module (null: the running program), cut to size - 1 characters; returns the
// number of characters written.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
// The loaded module that holds this address (not reference counted, as GetModuleHandleEx with
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT); null when none does.
HMODULE GetModuleHandleFromAddress(const void *address);

// Test hook: the path GetModuleFileNameW reports for module (null: the running program); an empty
// path restores the real one.
void PlatformSetModuleFileName(HMODULE module, const std::u16string &path);

// Where modules named without a folder are looked for; empty restores the program's folder.
void PlatformSetModuleSearchFolder(const std::string &folder);
std::string PlatformModuleSearchFolder();
// The path of name in folder, matched case-insensitively; empty when there is none.
std::string PlatformFindFileNoCase(const std::string &folder, const std::string &name);
// The dlerror text of the last failed load, for diagnostics.
std::string PlatformLastLoadError();
