/*
** The library database module: entries, handshake, slot table and shutdown (see DB_MAIN.h).
**
** The module's block pointer is its own, apart from the deliverable's gGlobals: it is kept before the
** handshake checks so that a refusal can be shown, and forgotten again after a refusal, so that a
** refused block is never used by a later call.
*/
#include "db/DB_MAIN.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "db/DB_DBFILE.h"
#include "db/DB_OBJMAP.h"
#include "db/DB_ROWS.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

GlobalVariables *gDBBlock = nullptr;

// The module's identity; the build time is the module's own, not the core layer's.
constexpr const char16_t *kDBModuleName = u"DB";
constexpr const char16_t *kDBBuildTimeText = u"07:50:54";
constexpr int32_t kModulePathChars = 512;

const ModuleHandshakeTexts kDBHandshakeTexts{10023, 10022};

struct SlotEntry {
  uint32_t offset;
  void *function;
};

template <typename F>
void *FunctionAddress(F *f) {
  return reinterpret_cast<void *>(f);
}

// The services of the DB slot group built so far, in slot order. 7960, 8448 and 8584 are never filled.
void StoreDBSlots(GlobalVariables *gv) {
  const SlotEntry slots[] = {
      {SLOT_DBSystemSize, FunctionAddress(DBSystemSize)},
      {SLOT_DBSystemDebug, FunctionAddress(DBSystemDebug)},
      {SLOT_GetDBDetails, FunctionAddress(GetDBDetails)},
      {SLOT_ShutDownDatabase, FunctionAddress(ShutDownDatabase)},
      {SLOT_CreateLibraryDatabaseInMemory, FunctionAddress(CreateLibraryDatabaseInMemory)},
      {SLOT_CloseLibraryDatabase, FunctionAddress(CloseLibraryDatabase)},
      {SLOT_GetUserListDetails, FunctionAddress(GetUserListDetails)},
      {SLOT_ValidateObjectMap, FunctionAddress(ValidateObjectMap)},
      {SLOT_CalcOffsetFromDatum, FunctionAddress(CalcOffsetFromDatum)},
      {SLOT_CalcOffsetFromSpineDatum, FunctionAddress(CalcOffsetFromSpineDatum)},
      {SLOT_GetMatchingCategoryID, FunctionAddress(GetMatchingCategoryID)},
      {SLOT_SetRowUpdateStamps, FunctionAddress(SetRowUpdateStamps)},
      {SLOT_FindCategoryStruct, FunctionAddress(FindCategoryStruct)},
      {SLOT_FindTypeStruct, FunctionAddress(FindTypeStruct)},
      {SLOT_GetMatchingClassificationID, FunctionAddress(GetMatchingClassificationID)},
      {SLOT_DeleteObjectTreeObject, FunctionAddress(DeleteObjectTreeObject)},
      {SLOT_FindClassificationStruct, FunctionAddress(FindClassificationStruct)},
      {SLOT_FindObjectMapStruct, FunctionAddress(FindObjectMapStruct)},
      {SLOT_GetUpdatedObjectMapEntry, FunctionAddress(GetUpdatedObjectMapEntry)},
      {SLOT_AddObjectToObjectMap, FunctionAddress(AddObjectToObjectMap)},
      {SLOT_CopyLibraryGeneralData, FunctionAddress(CopyLibraryGeneralData)},
      {SLOT_GetParentLevelDetails, FunctionAddress(GetParentLevelDetails)},
      {SLOT_GetNextOrderedChild, FunctionAddress(GetNextOrderedChild)},
      {SLOT_GetNextSortedChild, FunctionAddress(GetNextSortedChild)},
      {SLOT_GetNextChild, FunctionAddress(GetNextChild)},
      {SLOT_RemoveObjectMapCaches, FunctionAddress(RemoveObjectMapCaches)},
      {SLOT_FindPreviousIDObjectMapStruct, FunctionAddress(FindPreviousIDObjectMapStruct)},
      {SLOT_AddDefaultUserToUsersTable, FunctionAddress(AddDefaultUserToUsersTable)},
      {SLOT_CloneComponentHeaderText, FunctionAddress(CloneComponentHeaderText)},
      {SLOT_CopyComponentHeaderText, FunctionAddress(CopyComponentHeaderText)},
      {SLOT_DropComponentHeaderText, FunctionAddress(DropComponentHeaderText)},
      {SLOT_ReleaseUserList, FunctionAddress(ReleaseUserList)},
      {SLOT_OptionalObjectMapRebuild, FunctionAddress(OptionalObjectMapRebuild)},
      {SLOT_ForceObjectMapRebuild, FunctionAddress(ForceObjectMapRebuild)},
      {SLOT_GetTypeText, FunctionAddress(GetTypeText)},
  };
  for (const SlotEntry &s : slots) GVSlot(gv, s.offset) = s.function;
}

}  // namespace

GlobalVariables *DBGlobals() { return gDBBlock; }

int32_t DBSystemSize() { return kSystemSize; }
int32_t DBSystemDebug() { return 0; }

int32_t GetDBDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                     int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                     char16_t *buildTime, char16_t *modulePath) {
  if (name) WStrCpy(name, 3, kDBModuleName);
  if (major) *major = kEngineMajorVersion;
  if (minor) *minor = kEngineMinorVersion;
  if (build) *build = kEngineBuildNumber;
  if (releaseLevel) *releaseLevel = kEngineReleaseLevel;
  if (systemSize) *systemSize = DBSystemSize();
  if (debug) *debug = DBSystemDebug();
  if (revision) GetSVNDeatils(revision);
  if (buildDate) WStrCpy(buildDate, 12, kEngineBuildDateText);
  if (buildTime) WStrCpy(buildTime, 9, kDBBuildTimeText);
  if (modulePath) {
    modulePath[0] = 0;
    HMODULE instance = gDBBlock ? static_cast<HMODULE>(gDBBlock->ModuleInstance) : nullptr;
    if (instance) GetModuleFileNameW(instance, modulePath, kModulePathChars);
  }
  return 1;
}

int32_t InitialiseDBModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gDBBlock = block;
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kDBHandshakeTexts) != 1) {
    gDBBlock = nullptr;
    return -1;
  }
  StoreDBSlots(block);
  return 1;
}

int32_t StartUpDatabase() { return 1; }

int32_t ShutDownDatabase() {
  GlobalVariables *gv = gDBBlock;
  if (!gv) return 1;
  while (gv->LibraryFiles.Head) {
    LibraryFileDetails *library = static_cast<LibraryFileDetails *>(gv->LibraryFiles.Head);
    if (CloseLibraryDatabase(nullptr, &library) == -1) break;
  }
  gv->DBGone = 1;
  GVSlot(gv, SLOT_ShutDownDatabase) = nullptr;
  return 1;
}
