/*
** Library database life cycle (see DB_DBFILE.h).
**
** A library owns its rows; each row table is freed through the drop function of its kind, which frees
** what a row owns beyond its record (texts, arrays). The table below holds the drops of the rows made
** so far (taxonomy rows, users, object-map nodes, shapes, shape groups); a row kind that owns more adds
** its drop there.
**
** Closing deletes a library's file only when the engine made that file for the record itself (a new
** library file without a path, which then is kind 1): a pool's path can be set by a caller, and a
** close must never delete a file it did not make, nor leave one behind that only it knew of.
**
** Creating a library file never deletes the target first: the container writes a temporary file and
** renames it over the target, so a failed write leaves the old file whole. Passwords of the users
** table decide the access level on opening and are never shown or logged.
*/
#include "db/DB_DBFILE.h"

#include "clay/CLAY_CORESERVICES.h"
#include "db/DB_FILER.h"
#include "general/GEN_FILES.h"
#include "general/GEN_TEXT.h"
#include "platform/win/WinFiles.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_MAIN.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_ROWS.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "db/DB_UNITS.h"
#include "db/DB_VEHICLES.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>

namespace {

constexpr uint32_t kUnnamedLibraryText = 10025;  // "(Unnamed)"
constexpr uint32_t kPoolLibraryText = 10026;     // "Pool"
constexpr const char16_t *kMakerAccount = u"KRVN";

void DropTypeText(void *record) { DropsChar(&static_cast<ObjectType *>(record)->Text); }
void DropFeatureText(void *record) { DropsChar(&static_cast<Feature *>(record)->Text); }

struct RowTableRelease {
  LinkedList LibraryFileDetails::*table;
  RecordDropFunction drop;  // null: the rows own nothing beyond their records
};

// Every row table of a library but the users, in the record's order, with the drop of its kind.
const RowTableRelease kRowTables[] = {
    {&LibraryFileDetails::Axles, nullptr},
    {&LibraryFileDetails::AxleGroups, nullptr},
    {&LibraryFileDetails::Categories, nullptr},       // text held in the row
    {&LibraryFileDetails::Classifications, nullptr},  // text held in the row
    {&LibraryFileDetails::Couplings, nullptr},
    {&LibraryFileDetails::Features, DropFeatureText},
    {&LibraryFileDetails::SpareRows, nullptr},
    {&LibraryFileDetails::Linkages, nullptr},
    {&LibraryFileDetails::ObjectMap, nullptr},        // nodes own nothing
    {&LibraryFileDetails::Shapes, DropShapeData},
    {&LibraryFileDetails::ShapeGroups, DropShapeGroupData},
    {&LibraryFileDetails::Types, DropTypeText},
    {&LibraryFileDetails::Units, DropUnitData},
    {&LibraryFileDetails::Vehicles, DropVehicleData},
    {&LibraryFileDetails::VehicleGroups, DropVehicleGroupData},
    {&LibraryFileDetails::Vertices, nullptr},         // points held in the block
};

constexpr uint32_t kAlreadyOpenText = 10024;        // "Library File (%1) is already open"
constexpr uint32_t kClassListNameText = 10095;      // "%1 (Pelorin 2.x Vehicle Library)"
constexpr uint32_t kLoadingLibraryText = 10414;     // "Loading Library"
constexpr uint32_t kLibraryOpenedText = 10415;      // "Library %1 opened"
constexpr uint32_t kPreVersion5Text = 10674;
constexpr uint32_t kPreVersion9Text = 10768;
constexpr uint32_t kAutoloadSkippedText = 10769;    // "Autoload skipped Pre V9 format file (%1)."
constexpr int32_t kReadOnlyAccess = 1;
constexpr int32_t kNotWritable = -13;
constexpr size_t kClassListLineChars = 251;         // a line of at most 250 characters
constexpr size_t kTextChars = 512;

bool SamePath(const sChar *a, const char16_t *b) { return WStrICmp(sCharPtr(a), b) == 0; }

LibraryFileDetails *FindOpenLibrary(const char16_t *path) {
  GlobalVariables *gv = DBGlobals();
  if (!gv) return nullptr;
  for (auto *lib = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head); lib; lib = NextRecord(lib))
    if (sCharLen(lib->FilePath) > 0 && SamePath(lib->FilePath, path)) return lib;
  return nullptr;
}

// An old class list: extension ".DEF" and a name beginning with "OSTLIB" (both without case).
bool IsOldClassList(const char16_t *path) {
  cFilePath parts(path);
  return WStrICmp(parts.extension, u".DEF") == 0 && WStrNICmp(parts.name, u"OSTLIB", 6) == 0;
}

// A key of a class list that may name a file beside the list: no folder, drive or parent reference.
bool IsPlainFileName(const char16_t *key) {
  if (!key || !key[0]) return false;
  const std::u16string text = key;
  return text.find_first_of(u"/\\:") == std::u16string::npos && text.find(u"..") == std::u16string::npos;
}

// The anonymous user (the first without a name) decides the rights of an opened library.
void ApplyAnonymousUserRights(LibraryFileDetails *lib) {
  for (User *user = static_cast<User *>(lib->Users.Head); user; user = NextRecord(user)) {
    if (sCharLen(user->General.Name) != 0) continue;
    lib->CurrentUserID = user->General.ID;
    if (sCharLen(user->Password) == 0) {
      if (user->AccessLevel < lib->AccessLevel) lib->AccessLevel = user->AccessLevel;
    } else {
      lib->AccessLevel = 0;
    }
    return;
  }
}

// The record of a file that is not a current container: an old class list is imported, any other
// file is refused with the message of its superseded format. *made receives the record (null when
// none). Returns the status.
int32_t OpenSupersededFile(HWND owner, int32_t quiet, int32_t autoload, int32_t accessLevel, const char16_t *path,
                           int32_t oldDatabase, int32_t supersededCompression, LibraryFileDetails **made) {
  *made = nullptr;
  auto *lib = static_cast<LibraryFileDetails *>(
      ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
  if (!lib) return -1;
  *made = lib;
  CopyTosChar(SCHAR_TAG, &lib->FilePath, path);
  lib->AccessLevel = accessLevel;
  lib->LibraryKind = LIBRARY_KIND_FILE;
  if (IsOldClassList(path)) {
    cFilePath parts(path);
    CoreStringTosChar(SCHAR_TAG, &lib->General.Name, kClassListNameText, parts.name, nullptr, nullptr, nullptr);
    lib->NameGenerated = 1;
    lib->ImportedLibrary = 1;
    lib->CurrentIDCounter = kLibraryIDCounterStart;
    lib->AccessLevel = kLibraryFullAccess;
    const int32_t status = ReadOldClassListLibrary(lib);
    lib->AccessLevel = kReadOnlyAccess;
    return status;
  }
  if (oldDatabase && !supersededCompression) {
    DisplayCoreStringMsgBox(owner, kPreVersion5Text, 0, MB_OK | MB_ICONWARNING, path, nullptr);
  } else if (supersededCompression) {
    if (autoload)
      DisplayCoreString(kAutoloadSkippedText, path, nullptr);
    else if (!quiet)
      DisplayCoreStringMsgBox(owner, kPreVersion9Text, 0, MB_OK | MB_ICONWARNING, path, nullptr);
  }
  return -1;
}

int32_t AddDefaultRows(LibraryFileDetails *lib) {
  int32_t status = AddDefaultUserToUsersTable(&lib->Users.Head, &lib->Users.Tail, lib, 0);
  if (status == 1) status = AddDefaultTypes(lib);
  if (status == 1) status = AddDefaultCategories(lib);
  if (status == 1) status = AddDefaultClassifications(lib);
  if (status == 1) status = AddDefaultFeatures(lib);
  return status;
}

}  // namespace

int32_t CreateLibraryDatabaseInMemory(HWND ownerWindow, int32_t kind, const char16_t *name,
                                      LibraryFileDetails **library) {
  if (!library) return -1;
  auto *lib = static_cast<LibraryFileDetails *>(
      ALLOCATE_RECORD(STRUCTID_LibraryFileDetails, int32_t(sizeof(LibraryFileDetails))));
  *library = lib;
  if (!lib) return -1;
  lib->AccessLevel = kLibraryFullAccess;
  lib->LibraryKind = kind;
  lib->DBFileVersion = kLibraryDBFileVersion;
  lib->General.UserID = 1;
  lib->Version = 0;
  lib->General.DateStamp = GetDateStamp();
  lib->General.TimeStamp = GetTimeStamp();
  lib->CurrentIDCounter = kLibraryIDCounterStart;
  lib->ObjectMapStamp = kLibraryIDCounterStart;
  GetsCharGUID(&lib->GUID);

  if (kind != LIBRARY_KIND_EMPTY) {
    if (name && name[0]) {
      CopyTosChar(SCHAR_TAG, &lib->General.Name, name);
    } else {
      CoreStringTosChar(SCHAR_TAG, &lib->General.Name, kind == LIBRARY_KIND_POOL ? kPoolLibraryText : kUnnamedLibraryText,
                        nullptr, nullptr, nullptr, nullptr);
      lib->NameGenerated = 1;
    }
    int32_t status = AddDefaultRows(lib);
    if (status != 1) {
      CloseLibraryDatabase(ownerWindow, library);
      return status;
    }
  }
  GlobalVariables *gv = DBGlobals();
  if (kind != LIBRARY_KIND_POOL && gv) AddToLList(lib, &gv->LibraryFiles);
  lib->ObjectMapStamp = lib->CurrentIDCounter;
  return 1;
}

int32_t CloseLibraryDatabase(HWND, LibraryFileDetails **library) {
  if (!library || !*library || (*library)->Header.StructID != STRUCTID_LibraryFileDetails) return -1;
  LibraryFileDetails *lib = *library;
  bool hasPath = sCharLen(lib->FilePath) > 0;
  if (hasPath && lib->OwnsTemporaryFile) {
    DeleteFileAtPath(sCharPtr(lib->FilePath));
    UnlockMelbrinFile(lib->FilePath);
  }
  if (hasPath && lib->AccessLevel > 1) UnlockMelbrinFile(lib->FilePath);

  DropComponentHeaderText(&lib->General);
  DropsChar(&lib->IDCode);
  DropsChar(&lib->FilePath);
  DropsChar(&lib->GUID);
  ReleaseUserList(static_cast<User *>(lib->Users.Head));
  InitalizeLList(&lib->Users);
  for (const RowTableRelease &t : kRowTables) {
    ReleaseListMemory((lib->*t.table).Head, t.drop, __FILE__, __LINE__);
    InitalizeLList(&(lib->*t.table));
  }
  FreeObjectMapIndexes(lib);

  // Sound behaviour: the record leaves whatever list holds it, also a pool that was put in one, so
  // that no list keeps a freed record.
  RemoveFromList(lib);
  RELEASE_RECORD(lib);
  *library = nullptr;
  return 1;
}

int32_t GetUserListDetails(const User *first, int32_t *makerOwned, int32_t *highestFreeLevel,
                           int32_t *passwordUsers) {
  if (!first) return -1;
  bool makerHasFullAccess = false;
  int32_t others = 0, highest = -1, withPassword = 0;
  for (const User *user = first; user; user = NextRecord(user)) {
    if (WStrICmp(sCharPtr(user->General.Name), kMakerAccount) == 0) {
      if (user->AccessLevel == kLibraryFullAccess) makerHasFullAccess = true;
      continue;
    }
    ++others;
    if (sCharLen(user->Password) == 0) {
      if (user->AccessLevel > highest) highest = user->AccessLevel;
    } else {
      ++withPassword;
    }
  }
  if (makerOwned) *makerOwned = makerHasFullAccess && (others == 0 || highest < kLibraryFullAccess) ? 1 : 0;
  if (highestFreeLevel) *highestFreeLevel = highest;
  if (passwordUsers) *passwordUsers = withPassword;
  return 1;
}

int32_t CreateLibraryDatabaseFile(HWND, LibraryFileDetails *library, const char16_t *path) {
  if (!library) return -1;
  char16_t name[MAX_PATH];
  bool temporary = false;
  if (!path || !path[0]) {
    char16_t folder[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder)) return -1;
    SHCreateDirectoryExW(nullptr, folder, nullptr);  // a fresh profile or scratch area may not have it yet
    if (!GetTempFileNameW(folder, u"$WT", 0, name)) return -1;
    path = name;
    temporary = true;
  }
  CopyTosChar(SCHAR_TAG, &library->FilePath, path);
  library->OwnsTemporaryFile = temporary ? 1 : 0;
  library->LibraryKind = LIBRARY_KIND_FILE;
  library->AccessLevel = kLibraryFullAccess;
  library->DBFileVersion = kLibraryDBFileVersion;
  const int32_t status = WriteOutVehicleLibrary(library, sCharPtr(library->FilePath));
  if (status == 1) library->Modified = 0;
  return status;
}

int32_t OpenLibraryDatabase(HWND ownerWindow, int32_t quiet, int32_t autoload, int32_t accessLevel,
                            const char16_t *path, LibraryFileDetails **library) {
  if (library) *library = nullptr;
  if (!path || !path[0]) return -1;
  if (FindOpenLibrary(path)) {
    if (!quiet && !autoload) DisplayCoreStringMsgBox(ownerWindow, kAlreadyOpenText, 0, MB_OK | MB_ICONWARNING, path, nullptr);
    return -1;
  }
  FILE *probe = _wfopen(path, u"rb");
  if (!probe) return -1;
  std::fclose(probe);

  if (!quiet) {
    char16_t title[kTextChars];
    GetPNCoreString(kLoadingLibraryText, title, int32_t(sizeof title), nullptr, nullptr, nullptr, nullptr);
    ShowPleaseWaitDialog(ownerWindow, title, u"", 100);
  }
  int32_t oldDatabase = 0, supersededCompression = 0;
  LibraryFileDetails *lib = nullptr;
  int32_t status = ReadInVehicleLibrary(path, autoload, &oldDatabase, &supersededCompression, &lib);
  if (status == 1 && lib) {
    CopyTosChar(SCHAR_TAG, &lib->FilePath, path);
    lib->AccessLevel = accessLevel;
    lib->LibraryKind = LIBRARY_KIND_FILE;
    lib->Modified = 0;
    lib->NameGenerated = 0;
  } else {
    if (status == 1) status = -1;  // a body without a library block
    CloseLibraryDatabase(ownerWindow, &lib);
    if ((oldDatabase || supersededCompression) && StartUpDatabase() == 1) {
      status = OpenSupersededFile(ownerWindow, quiet, autoload, accessLevel, path, oldDatabase, supersededCompression, &lib);
      if (status != 1) CloseLibraryDatabase(ownerWindow, &lib);
    }
  }
  if (status == 1 && lib) {
    lib->Modified = 0;
    ApplyAnonymousUserRights(lib);
    if (GlobalVariables *gv = DBGlobals()) AddToLList(lib, &gv->LibraryFiles);
    if (!quiet) {
      char16_t name[kTextChars];
      ExtractUsersLanguageTextFromsChar(lib->General.Name, name, kTextChars);
      DisplayCoreString(kLibraryOpenedText, name, nullptr);
    }
    if (library)
      *library = lib;
  }
  KillPleaseWaitDialog();
  return status;
}

int32_t UpdateLibraryDatabase(HWND, LibraryFileDetails *library, int32_t) {
  if (!library) return -1;
  if (library->AccessLevel != kLibraryFullAccess) return kNotWritable;
  if (library->ImportedLibrary) return 1;
  const int32_t status = WriteOutVehicleLibrary(library, sCharPtr(library->FilePath));
  if (status == 1) library->Modified = 0;
  return status;
}

int32_t ReadOldClassListLibrary(LibraryFileDetails *library) {
  if (!library || sCharLen(library->FilePath) == 0) return -1;
  FILE *file = _wfopen(sCharPtr(library->FilePath), u"r");
  if (!file) return -1;
  const cFilePath listPath(sCharPtr(library->FilePath));
  int32_t status = 1;
  int32_t currentClass = 0;
  int32_t classOrder = 0;
  char16_t line[kClassListLineChars];
  while (GetNextLine(file, line, kClassListLineChars, 0) == 1) {
    for (char16_t *c = line; *c; ++c)
      if (*c == u'\r' || *c == u'\n') {
        *c = 0;
        break;
      }
    Trim(line);
    char16_t *blank = line;
    while (*blank && *blank != u' ') ++blank;
    if (!*blank) continue;
    *blank = 0;
    char16_t *value = blank + 1;
    Trim(value);
    const char16_t *key = line;
    if (WStrICmp(key, u"CLASS") == 0) {
      auto *group = static_cast<VehicleGroup *>(ALLOCATE_RECORD(STRUCTID_VehicleGroup, int32_t(sizeof(VehicleGroup))));
      if (!group) {
        status = -1;
        break;
      }
      group->Header.Owner = library;
      CopyTosChar(SCHAR_TAG, &group->General.Name, value);
      group->General.CategoryID = group->General.ClassificationID = group->General.TypeID = -1;
      SetRowUpdateStamps(library, group, ROW_STAMP_NEW);
      ++group->General.UseCounter;
      AddToLList(group, &library->VehicleGroups);
      // The classes are appended to the root one after another (the vehicles go under them): the map
      // is not walked again for each class.
      ObjectMapEntry *node = AppendObjectToObjectMapRoot(library, group, &classOrder);
      currentClass = node ? node->General.ID : 0;
      continue;
    }
    // Sound behaviour: a key names a drawing beside the list, never a path elsewhere.
    if (!IsPlainFileName(key)) continue;
    cFilePath drawing(listPath);
    drawing.SetString(cFilePath::kName, key);
    drawing.SetString(cFilePath::kExtension, u".DWG");
    char16_t drawingPath[kTextChars];
    drawing.Build(drawingPath, kTextChars);
    if (!FileExists(drawingPath)) continue;
    status = ImportOldOstraneVehicle(library, currentClass, drawingPath);
    if (status != 1) break;
  }
  std::fclose(file);
  return status;
}
