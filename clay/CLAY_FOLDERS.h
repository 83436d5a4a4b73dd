/*
** The engine's data folders in the block: product data, user data, library, cached-data, menus and
** INI folders, and the documents data folder. Every folder path is a text of 512 characters (a longer
** result is cut) and is written with "/" separators; folder fields of the INI folder kind end in "/".
**
** The folder INI file "krvn.ini" beside the module may override the product and user data folders
** (keys ProductApplicationDataDir and UserApplicationDataDir of [Settings]); its reader hands the
** values to ResolveDataFolders. A value is trimmed (blanks, a trailing CR or LF, trailing "\" and
** "/") and then gives:
**   empty or missing             the default folder
**   starting with ".."           module folder + the value
**   starting with ".\" or "./"   module folder + the value without its first two characters
**   "." alone or "." + anything  the module folder
**   anything else                the value itself ("D:\Data\" gives "D:/Data")
** A folder that cannot be created is not reported here: the first operation that needs it reports.
*/
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kFolderChars = 512;

// Product data folder (17396; default: common application data/Korvenet/Pelorin 2018) and user data
// folder (16372; default: %APPDATA%/Korvenet/Pelorin), each from its override value (null: none) and
// created when missing; then the product library folder (30960, product data/Library, not created),
// the shared library folder (31984, public documents/Pelorin/Library, each level created) and the
// user library folder (29936, My Documents/My Pelorin Data/Library, the last level created).
// Returns 1, or -1 without a block.
int32_t ResolveDataFolders(const char16_t *productApplicationDataDir, const char16_t *userApplicationDataDir);
// Cached-data folder (34040, user data/CachedData) and menus folder (18420, user data/Menus), each
// created when missing. Returns 1, or -1 without a block.
int32_t ResolveWorkingFolders();
// INI folder (19444): the [Settings] INIFileDir value of the program INI file when not empty (null:
// none), else user data/Settings; ending in "/" and created when missing. The program INI file
// (24584) becomes INI folder + "KPN.INI". Returns 1, or -1 without a block.
int32_t ResolveINIFolder(const char16_t *iniFileDir);
// The program INI file before the INI folder is known: "KPN.INI" in the folder "Settings" of the
// user data folder, cut to bufferChars - 1. Returns buffer.
char16_t *DefaultProgramINIFile(char16_t *buffer, size_t bufferChars);
// My Documents/My Pelorin Data/ (created when missing), then, for a non-empty subFolder, subFolder/
// (created when missing), in buffer (512 characters). Returns buffer.
char16_t *GetDocumentsDataFolder(char16_t *buffer, const char16_t *subFolder);
