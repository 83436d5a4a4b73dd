/*
** Library database life cycle (see DB_DBFILE.h).
**
** A library owns its rows; each row table is freed through the drop function of its kind, which frees
** what a row owns beyond its record (texts, arrays). The table below holds the drops of the rows made
** so far (taxonomy rows, users, object-map nodes, shapes, shape groups); a row kind that owns more adds
** its drop there.
**
** Closing a pool deletes its file only when the engine made that file for the record itself: a pool's
** path can be set by a caller, and a close must never delete a file it did not make.
*/
#include "db/DB_DBFILE.h"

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
  if (lib->LibraryKind == LIBRARY_KIND_POOL && hasPath && lib->OwnsTemporaryFile) {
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
