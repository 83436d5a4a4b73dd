/*
** Known folders and folder creation of the Windows layer, mapped onto Linux folders.
**
** Each known folder has a Linux default (below). For tests and scripts every one of them can be
** pointed elsewhere: one at a time with PlatformSetKnownFolder, or all at once under a root folder
** with PlatformSetKnownFolderRoot (the environment variable OSTR_FOLDER_ROOT does the same for a
** whole program). Under a root the folders are root/ProgramData, root/AppData/Roaming,
** root/Documents, root/Public/Documents and root/Temp. Paths are returned with "/" separators and
** without a trailing separator; nothing is created by asking.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <string>

enum class KnownFolder {
  CommonApplicationData,  // Windows: C:\ProgramData; default here: $XDG_DATA_HOME or ~/.local/share
  UserApplicationData,    // Windows: %APPDATA%; default here: $XDG_CONFIG_HOME or ~/.config
  Documents,              // Windows: My Documents; default here: ~/Documents
  PublicDocuments,        // Windows: C:\Users\Public\Documents; default here: ~/Public
  Temp,                   // Windows: %TEMP%; default here: $TMPDIR or /tmp
};

// The path of a known folder, cut to bufferChars - 1 characters. 1, or -1 for a null buffer.
int32_t GetKnownFolderPath(KnownFolder folder, char16_t *buffer, size_t bufferChars);
// Expands %NAME% references: APPDATA, PROGRAMDATA, PUBLIC (the public documents' parent), TEMP and
// TMP give the known folders; any other name is looked up in the environment, and an unknown one is
// left as it is. Returns the length of the full result, as ExpandEnvironmentStrings does (0 for null).
DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD destinationChars);
// Creates one folder level (the parent must exist). TRUE when made; FALSE when it exists already or
// cannot be made.
BOOL CreateDirectoryW(LPCWSTR path, void *securityAttributes);

// Points one known folder at path (empty: back to the root or the default).
void PlatformSetKnownFolder(KnownFolder folder, const std::string &path);
// Puts every known folder under root (empty: back to OSTR_FOLDER_ROOT or the defaults) and forgets
// the single overrides.
void PlatformSetKnownFolderRoot(const std::string &root);
