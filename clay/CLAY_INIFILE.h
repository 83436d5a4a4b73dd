/*
** INI settings: the engine's options in private-profile files, read into StoredSettings and the
** folder and engine fields of GlobalVariables, copied over CurrentSettings, and written back through
** the same access family.
**
** Files: the program file "KPN.INI" in the INI folder (block offset 24584), the user file in force
** (the pointer at 22520: the INI folder's <module base name>.INI, or the documents folder's copy),
** the folder file "krvn.ini" beside the module and the bootstrap "KPN.INI" in the user data folder's
** "Settings" folder. Values are stored in the INI escape form: a text holding "&" or a character
** above U+00FF has every "&" doubled and each such character written "&%4x"; integers are "%li";
** doubles "%f" without trailing zeros and point. So that every value reads back exactly as written,
** the same "&%4x" form also carries a control character (a line break would otherwise start a key of
** its own), a blank at either end and an opening quote matching the closing one (the profile read
** would trim or drop them). Values written by other tools are read as before.
**
** A null or empty key never reaches the INI writer (Windows would delete the whole section): reads
** with one give the default, writes do nothing and return 0.
**
** The key table (one data table, in the order the keys are read) lives in CLAY_INIFILE.cpp;
** SetDefaultINISettings writes its defaults, LoadINISettings reads it.
*/
#pragma once
#include <cstddef>
#include <cstdint>

struct sChar;

constexpr size_t kINIStringBufferChars = 2048;  // every string value is read through this buffer
constexpr size_t kIndexedKeyNameChars = 256;

// The private-profile wrappers that apply the escape form.
// GetPrivateProfileIntW unchanged (null or empty key: the default).
int32_t PNGetPrivateProfileInt(const char16_t *section, const char16_t *key, int32_t defaultValue,
                               const char16_t *file);
// Reads the value (at most 2,047 characters) with the escaped default, decodes it and copies it into
// destination, cut to destinationChars - 1 characters. Returns the length copied (0 and nothing
// written for a null destination or a size of 0).
int32_t PNGetPrivateProfileString(const char16_t *section, const char16_t *key, const char16_t *defaultValue,
                                  char16_t *destination, int32_t destinationChars, const char16_t *file);
// Writes the value in its stored form (above; null deletes the key), so that PNGetPrivateProfileString
// reads back the same text. 1, or 0 when nothing could be written.
int32_t PNWritePrivateProfileString(const char16_t *section, const char16_t *key, const char16_t *value,
                                    const char16_t *file);

// prefix + number in decimal + suffix (a null or empty prefix or suffix is left out) into buffer,
// cut to bufferChars - 1 characters. Returns buffer; null for a null buffer.
char16_t *MakeIndexedKeyName(const char16_t *prefix, int32_t number, const char16_t *suffix, char16_t *buffer,
                             size_t bufferChars);

// The access family. Results of the writes: 1 done, 0 not written.
int32_t PNWritePrivateProfileInt(const char16_t *section, const char16_t *key, int32_t value, const char16_t *file);
// The default's text (the double format) is the read's default: an equal value gives the default bit
// for bit, an empty value 0.0, any other value its number read as C's wcstod would in the "C"
// locale (0.0 for text without digits).
double PNGetPrivateProfileDouble(const char16_t *section, const char16_t *key, double defaultValue,
                                 const char16_t *file);
double PNGetIndexedPrivateProfileDouble(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, double defaultValue, const char16_t *file);
int32_t PNGetIndexedPrivateProfileInt(const char16_t *section, const char16_t *prefix, int32_t number,
                                      const char16_t *suffix, int32_t defaultValue, const char16_t *file);
// Reads up to 500 characters and sets *target with CopyTosChar. Returns the length read.
int32_t PNGetPrivateProfilesChar(const char16_t *section, const char16_t *key, const char16_t *defaultValue,
                                 sChar **target, const char16_t *file);
int32_t PNGetIndexedPrivateProfilesChar(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, const char16_t *defaultValue, sChar **target,
                                        const char16_t *file);
int32_t PNGetIndexedPrivateProfileString(const char16_t *section, const char16_t *prefix, int32_t number,
                                         const char16_t *suffix, const char16_t *defaultValue, char16_t *destination,
                                         int32_t destinationChars, const char16_t *file);
// Reads (section, key, file) with defaultValue; when the result differs from the default, writes value
// to (writeSection, writeKey, writeFile). Returns 1.
int32_t PNWritePrivateProfileIntIfChanged(const char16_t *section, const char16_t *key, const char16_t *file,
                                          int32_t defaultValue, const char16_t *writeSection,
                                          const char16_t *writeKey, const char16_t *writeFile, int32_t value);
int32_t PNWritePrivateProfileDoubleIfChanged(const char16_t *section, const char16_t *key, const char16_t *file,
                                             double defaultValue, const char16_t *writeSection,
                                             const char16_t *writeKey, const char16_t *writeFile, double value);
int32_t PNWritePrivateProfileDouble(const char16_t *section, const char16_t *key, double value, const char16_t *file);
int32_t PNWriteIndexedPrivateProfileDouble(const char16_t *section, const char16_t *prefix, int32_t number,
                                           const char16_t *suffix, double value, const char16_t *file);
int32_t PNWriteIndexedPrivateProfileInt(const char16_t *section, const char16_t *prefix, int32_t number,
                                        const char16_t *suffix, int32_t value, const char16_t *file);
int32_t PNWriteIndexedPrivateProfileString(const char16_t *section, const char16_t *prefix, int32_t number,
                                           const char16_t *suffix, const char16_t *value, const char16_t *file);
// The sChar's text; an empty text for a null sChar.
int32_t PNWriteIndexedPrivateProfilesChar(const char16_t *section, const char16_t *prefix, int32_t number,
                                          const char16_t *suffix, const sChar *value, const char16_t *file);
int32_t PNWritePrivateProfilesChar(const char16_t *section, const char16_t *key, const sChar *value,
                                   const char16_t *file);

// Writes the default of every key that LoadINISettings reads into its field (the INI-backed part of
// the built-in defaults; the ten AutoLoadDataTypeFlags become 63). Fields whose default is another
// field's value (LibraryDirectory: the library folder) are left as they are.
void SetDefaultINISettings();

// [System Settings] EnableAutoloadLibraries and AutoLoadDataTypeFlags0..9 of path (their older place),
// each with its field's current value as default. Returns 1.
int32_t LoadLegacyAutoloadSettings(const char16_t *path);
// Reads the user keys from path and the system keys from KPN.INI into their fields, each with the
// field's current value as default (literal defaults where the table marks them); builds the per-user
// section name (70264) and switches the hidden testing mode on for the [Testing] code. Returns 1.
int32_t LoadINISettings(const char16_t *path);
// Copies StoredSettings over CurrentSettings (the block's own line-type and line-weight lists of the
// current copy are kept).
void CopyStoredSettingsToCurrent();

// Start-up steps, in their order (the start-up runs them between its own steps):
// 1. "krvn.ini" in the module folder: the two data-folder overrides, through the folder rules.
void LoadFolderINISettings();
// 2. The bootstrap KPN.INI's INIFileDir: the INI folder (created; ends with "/") and KPN.INI's path.
void LoadINIFolderSetting();
// 3. KPN.INI [Settings]: EventLogEnabled (only while the flag is 0), DisableMemoryCache and
// UseMyDocumentsFolder; then the event log files are set and the log is started.
void LoadProgramINISettings();
// 4 and 5. The user file, then, when UseMyDocumentsFolder is set, the documents user file over it;
// each load is followed by the copy to CurrentSettings. loadAutoloadList (may be null) runs after
// the first load, before its copy. Returns 1.
int32_t LoadUserINIFiles(int32_t (*loadAutoloadList)());
// 6. The write test of KPN.INI: [Testing] AccessTest is read (default 0), written back plus one (the
// largest integer wraps to the smallest) and read again (default -1). 1 when the two agree; otherwise
// text 10068 naming the INI folder as an error box and -1.
int32_t TestINIFileAccess();
// 7. KPN.INI [System Settings] DebugGroundClearanceFlags and NeverUseNearSurfaceZWhenOffSurface.
void LoadLateINISettings();
