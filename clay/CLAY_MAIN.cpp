/*
** Core layer life cycle: the module handshake, the core layer's details and initialisation, the
** central start-up and the shutdown. Owns the engine module's one GlobalVariables instance.
**
** The engine modules initialised by StartUp are those built so far; the others join the table as they
** are built (the order is fixed: CLAY, DB, DRV, DWG, JTN, PBB, PRK, RPT, VIZ).
*/
#include "clay/CLAY_MAIN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_TableData.h"
#include "clay/CLAY_UIMODULE.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_styles.h"
#include "clay/CLAY_autoload.h"
#include "db/DB_MAIN.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cstring>

GlobalVariables *gGlobals = nullptr;

namespace {

GlobalVariables gTheBlock;

typedef int32_t (*ModuleInitFn)(int32_t, int32_t, int32_t, GlobalVariables *);

// Module initialisations in start-up order.
const ModuleInitFn kModuleInits[] = {
    InitialiseCLAYModule,
    InitialiseDBModule,
};

// The memory and hourglass slots and the CLAY slot group, stored on the core layer's first run.
void StoreCLAYSlots(GlobalVariables *gv) {
  const SlotEntry slots[] = {
      {SLOT_AllocateMemory, FunctionAddress(AllocateMemory)},
      {SLOT_ReleaseMemory, FunctionAddress(ReleaseMemory)},
      {SLOT_ReleaseListMemory, FunctionAddress(ReleaseListMemory)},
      {SLOT_HourGlassCursorOn, FunctionAddress(HourGlassCursorOn)},
      {SLOT_HourGlassCursorOff, FunctionAddress(HourGlassCursorOff)},
      {SLOT_CLAYSystemSize, FunctionAddress(CLAYSystemSize)},
      {SLOT_CLAYSystemDebug, FunctionAddress(CLAYSystemDebug)},
      {SLOT_GetCLAYDetails, FunctionAddress(GetCLAYDetails)},
      {SLOT_GetLanguageCode, FunctionAddress(GetLanguageCode)},
      {SLOT_GetLanguageCodeForHelp, FunctionAddress(GetLanguageCodeForHelp)},
      {SLOT_GetLanguageCodeForToolbars, FunctionAddress(GetLanguageCodeForToolbars)},
      {SLOT_GetLanguageDescription, FunctionAddress(GetLanguageDescription)},
      {SLOT_ShutDown, FunctionAddress(ShutDown)},
      {SLOT_GetNameOfStruct, FunctionAddress(GetNameOfStruct)},
      {SLOT_CopyTosChar, FunctionAddress(CopyTosChar)},
      {SLOT_AddTosChar, FunctionAddress(AddTosChar)},
      {SLOT_CopyFromsChar, FunctionAddress(CopyFromsChar)},
      {SLOT_CompairsChars, FunctionAddress(CompairsChars)},
      {SLOT_CopysChars, FunctionAddress(CopysChars)},
      {SLOT_sCharLen, FunctionAddress(sCharLen)},
      {SLOT_sCharPtr, FunctionAddress(sCharPtr)},
      {SLOT_CoreResourceIDTosChar, FunctionAddress(CoreResourceIDTosChar)},
      {SLOT_CopyListStructsChars, FunctionAddress(CopyListStructsChars)},
      {SLOT_ExtractEnglishTextFromsChar, FunctionAddress(ExtractEnglishTextFromsChar)},
      {SLOT_ExtractUsersLanguageTextFromsChar, FunctionAddress(ExtractUsersLanguageTextFromsChar)},
      {SLOT_AddSpacesTosChar, FunctionAddress(AddSpacesTosChar)},
      {SLOT_FindMatchingLineWeight, FunctionAddress(FindMatchingLineWeight)},
      {SLOT_PNWritePrivateProfileInt, FunctionAddress(PNWritePrivateProfileInt)},
      {SLOT_CompressMemory, FunctionAddress(CompressMemory)},
      {SLOT_DecompressMemory, FunctionAddress(DecompressMemory)},
      {SLOT_EventLog, FunctionAddress(EventLog)},
      {SLOT_DebugEventLog, FunctionAddress(DebugEventLog)},
      {SLOT_LogDLLFuncNotDefined, FunctionAddress(LogDLLFuncNotDefined)},
      {SLOT_GetUnitDescription, FunctionAddress(GetUnitDescription)},
      {SLOT_GetUnitAbbreviation, FunctionAddress(GetUnitAbbreviation)},
      {SLOT_FormatUnitValue, FunctionAddress(FormatUnitValue)},
      {SLOT_FindMatchingUnit, FunctionAddress(FindMatchingUnit)},
      {SLOT_FindUnitFromAbreviation, FunctionAddress(FindUnitFromAbreviation)},
      {SLOT_FindDefaultUnit, FunctionAddress(FindDefaultUnit)},
      {SLOT_EnumerateUnitsByType, FunctionAddress(EnumerateUnitsByType)},
      {SLOT_FindScalingUnitFromID, FunctionAddress(FindScalingUnitFromID)},
      {SLOT_ScalingUnitIsMetric, FunctionAddress(ScalingUnitIsMetric)},
      {SLOT_FindUnitIDByOldUINameResourceID, FunctionAddress(FindUnitIDByOldUINameResourceID)},
      {SLOT_FindMatchingLineType, FunctionAddress(FindMatchingLineType)},
      {SLOT_FindNamedLineType, FunctionAddress(FindNamedLineType)},
      {SLOT_FindStandardLineType, FunctionAddress(FindStandardLineType)},
      {SLOT_GetLineTypeDescription, FunctionAddress(GetLineTypeDescription)},
      {SLOT_NewTableData, FunctionAddress(NewTableData)},
      {SLOT_CopyTableData, FunctionAddress(CopyTableData)},
      {SLOT_CopyTableDataList, FunctionAddress(CopyTableDataList)},
      {SLOT_TableDataAddRow, FunctionAddress(TableDataAddRow)},
      {SLOT_TableDataDeleteRow, FunctionAddress(TableDataDeleteRow)},
      {SLOT_ReleaseTableData, FunctionAddress(ReleaseTableData)},
      {SLOT_ReleaseTableDataList, FunctionAddress(ReleaseTableDataList)},
      {SLOT_EnumerateTableDataID, FunctionAddress(EnumerateTableDataID)},
      {SLOT_ExtractTableDataValue, FunctionAddress(ExtractTableDataValue)},
      {SLOT_CreateBaseTableData, FunctionAddress(CreateBaseTableData)},
      {SLOT_SortTableData, FunctionAddress(SortTableData)},
      {SLOT_NewEquationData, FunctionAddress(NewEquationData)},
      {SLOT_CopyEquationData, FunctionAddress(CopyEquationData)},
      {SLOT_CopyEquationDataList, FunctionAddress(CopyEquationDataList)},
      {SLOT_ReleaseEquationData, FunctionAddress(ReleaseEquationData)},
      {SLOT_ReleaseEquationDataList, FunctionAddress(ReleaseEquationDataList)},
      {SLOT_EnumerateEquationDataID, FunctionAddress(EnumerateEquationDataID)},
      {SLOT_CreateEquationTableData, FunctionAddress(CreateEquationTableData)},
      {SLOT_TableDataID, FunctionAddress(TableDataID)},
      {SLOT_AllocateDrawingSettings, FunctionAddress(AllocateDrawingSettings)},
      {SLOT_FindDrawingSettings, FunctionAddress(FindDrawingSettings)},
      {SLOT_ReleaseDrawingSettings, FunctionAddress(ReleaseDrawingSettings)},
      {SLOT_CopyDrawingSettings, FunctionAddress(CopyDrawingSettings)},
      {SLOT_CopyModelSettings, FunctionAddress(CopyModelSettings)},
      {SLOT_CompareModelSettings, FunctionAddress(CompareModelSettings)},
      {SLOT_ReleaseModelSettings, FunctionAddress(ReleaseModelSettings)},
      {SLOT_NextID, FunctionAddress(NextID)},
      {SLOT_GetReportStyleAttribCoreResourceID, FunctionAddress(GetReportStyleAttribCoreResourceID)},
      {SLOT_DropReportStyle, FunctionAddress(DropReportStyle)},
      {SLOT_DropReportStylesList, FunctionAddress(DropReportStylesList)},
      {SLOT_CopyReportStyle, FunctionAddress(CopyReportStyle)},
      {SLOT_CopyReportStylesList, FunctionAddress(CopyReportStylesList)},
      {SLOT_AddMissingDefaultReportStyles, FunctionAddress(AddMissingDefaultReportStyles)},
      {SLOT_GetReportStyleAttrib, FunctionAddress(GetReportStyleAttrib)},
      {SLOT_GetMaxStyleID, FunctionAddress(GetMaxStyleID)},
      {SLOT_GetReportStyleAttribCivilFlag, FunctionAddress(GetReportStyleAttribCivilFlag)},
      {SLOT_GetReportStyleAttribCreateLayerFlag, FunctionAddress(GetReportStyleAttribCreateLayerFlag)},
      {SLOT_GetReportStyleAttribGroup, FunctionAddress(GetReportStyleAttribGroup)},
      {SLOT_GetReportStyleAttribGroupName, FunctionAddress(GetReportStyleAttribGroupName)},
      {SLOT_GetStyleLayerProperties, FunctionAddress(GetStyleLayerProperties)},
      {SLOT_ValidateReportingStyle, FunctionAddress(ValidateReportingStyle)},
      {SLOT_UnlockMelbrinFile, FunctionAddress(UnlockMelbrinFile)},
      {SLOT_GetPNCoreString, FunctionAddress(GetPNCoreString)},
      {SLOT_ShowPleaseWaitDialog, FunctionAddress(ShowPleaseWaitDialog)},
      {SLOT_UpdatePleaseWaitDialog, FunctionAddress(UpdatePleaseWaitDialog)},
      {SLOT_KillPleaseWaitDialog, FunctionAddress(KillPleaseWaitDialog)},
      {SLOT_IsPleaseWaitDialogCancelling, FunctionAddress(IsPleaseWaitDialogCancelling)},
      {SLOT_LoadUIModule, FunctionAddress(LoadUIModule)},
      {SLOT_GetProductTitle, FunctionAddress(GetProductTitle)},
  };
  StoreSlots(gv, slots);
}

void WriteVersionText(GlobalVariables *gv) {
  BuildVersionNumber(gv->MajorVersion, gv->MinorVersion, gv->BuildNumber, 0, 0, gv->BuildDate, gv->VersionText, 250);
}

// Steps 1 to 3 of the handshake; messages as the core layer shows them.
int32_t CLAYHandshakeChecks(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gGlobals = block;
  if (systemSize != CLAYSystemSize() || interfaceVersion > kInterfaceVersion) {
    DisplayMsgBoxText(nullptr, u"Load fail: CLAY Version does not match hosts", nullptr, MB_OK, 1);
    DisplayCoreString(10005, nullptr, nullptr);
    return -1;
  }
  if (blockCheck != kBlockCheckValue) {
    DisplayMsgBoxText(nullptr, u"Load fail: CLAY Global Data does not match hosts", nullptr, MB_OK, 1);
    return -1;
  }
  return block ? 1 : -1;  // a null block passes no check that could make it usable
}

}  // namespace

GlobalVariables *EngineGlobalVariables() { return &gTheBlock; }

void ReconcileHeaderVersion(GlobalVariables *gv) {
  if (gv->MajorVersion != kEngineMajorVersion || gv->MinorVersion != kEngineMinorVersion ||
      gv->BuildNumber != kEngineBuildNumber || gv->ReleaseLevel != kEngineReleaseLevel ||
      gv->BuildDate != kEngineBuildDate)
    gv->VersionMismatch = 1;
  if (gv->MajorVersion < kEngineMajorVersion) {
    gv->MajorVersion = kEngineMajorVersion;
    gv->MinorVersion = kEngineMinorVersion;
    gv->BuildNumber = kEngineBuildNumber;
  } else if (gv->MajorVersion == kEngineMajorVersion) {
    if (gv->MinorVersion < kEngineMinorVersion) {
      gv->MinorVersion = kEngineMinorVersion;
      gv->BuildNumber = kEngineBuildNumber;
    } else if (gv->MinorVersion == kEngineMinorVersion && gv->BuildNumber < kEngineBuildNumber) {
      gv->BuildNumber = kEngineBuildNumber;
    }
  }
  if (gv->ReleaseLevel < kEngineReleaseLevel) gv->ReleaseLevel = kEngineReleaseLevel;
  if (gv->BuildDate < kEngineBuildDate) gv->BuildDate = kEngineBuildDate;
  WriteVersionText(gv);
}

int32_t RunModuleHandshake(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block,
                           const ModuleHandshakeTexts &texts) {
  gGlobals = block;
  if (systemSize != kSystemSize || interfaceVersion > kInterfaceVersion) {
    DisplayCoreString(texts.outOfDateTextID, nullptr, nullptr);
    return -1;
  }
  if (blockCheck != kBlockCheckValue) {
    DisplayCoreString(texts.sizeMismatchTextID, nullptr, nullptr);
    return -1;
  }
  if (!block) return -1;
  ReconcileHeaderVersion(block);
  return 1;
}

int32_t CLAYSystemSize() { return kSystemSize; }
int32_t CLAYSystemDebug() { return 0; }

int32_t GetCLAYDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                       int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                       char16_t *buildTime, char16_t *modulePath) {
  if (name) WStrCpy(name, 5, u"CLAY");
  if (major) *major = kEngineMajorVersion;
  if (minor) *minor = kEngineMinorVersion;
  if (build) *build = kEngineBuildNumber;
  if (releaseLevel) *releaseLevel = kEngineReleaseLevel;
  if (systemSize) *systemSize = CLAYSystemSize();
  if (debug) *debug = CLAYSystemDebug();
  if (revision) GetSVNDeatils(revision);
  if (buildDate) WStrCpy(buildDate, 12, kEngineBuildDateText);
  if (buildTime) WStrCpy(buildTime, 9, kEngineBuildTimeText);
  if (modulePath) {
    modulePath[0] = 0;
    HMODULE instance = gGlobals ? static_cast<HMODULE>(gGlobals->ModuleInstance) : nullptr;
    if (instance) GetModuleFileNameW(instance, modulePath, 512);
  }
  return 1;
}

int32_t InitialiseCLAYModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  if (CLAYHandshakeChecks(systemSize, interfaceVersion, blockCheck, block) != 1) return -1;
  if (block->CLAYInitialised) return 1;
  block->CLAYInitialised = 1;
  ReconcileHeaderVersion(block);
  StoreCLAYSlots(block);
  return 1;
}

int32_t StartUp(int32_t hostKind, const char16_t *applicationName, StartUpCallback hostServices,
                StartUpCallback headerConfiguration) {
  int32_t systemSize = CLAYSystemSize();
  gGlobals = &gTheBlock;
  std::memset(static_cast<void *>(&gTheBlock), 0, sizeof gTheBlock);
  if (hostServices) hostServices();
  WStrCpy(gTheBlock.HostTitle, 250, applicationName ? applicationName : u"");
  gTheBlock.HostKind = hostKind;
  gTheBlock.MajorVersion = kEngineMajorVersion;
  gTheBlock.MinorVersion = kEngineMinorVersion;
  gTheBlock.BuildNumber = kEngineBuildNumber;
  gTheBlock.ReleaseLevel = kEngineReleaseLevel;
  gTheBlock.BuildDate = GetBuildDate(kEngineBuildDateText);
  WriteVersionText(&gTheBlock);
  if (headerConfiguration) headerConfiguration();
  for (ModuleInitFn init : kModuleInits)
    if (init(systemSize, kInterfaceVersion, kBlockCheckValue, &gTheBlock) != 1) return -1;
  return 1;
}

int32_t ShutDown() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  gv->CLAYGone = 1;
  GVSlot(gv, SLOT_ShutDown) = nullptr;
  gGlobals = nullptr;
  return 1;
}
