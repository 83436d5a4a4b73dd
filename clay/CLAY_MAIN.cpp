/*
** Core layer life cycle: the module handshake, the core layer's details and initialisation, the
** central start-up and the shutdown. Owns the engine module's one GlobalVariables instance. The record
** FeatureLineCode (struct id 370) is declared here because the shutdown frees the host module's list of
** them at block offset 70768.
**
** The module initialisations run in a fixed order (CLAY, DB, DRV, DWG, JTN, PBB, PRK, RPT, VIZ); the
** core layer's own initialisation runs the other eight once more, so each of them must be idempotent.
** The core layer's initialisation reads the INI files through the start-up steps of CLAY_INIFILE, which
** load the user file and the documents copy in one go: the "Loading" line is written after both loads.
*/
#include "clay/CLAY_MAIN.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_DEFAULTS.h"
#include "clay/CLAY_EVENTLOG.h"
#include "clay/CLAY_EquationData.h"
#include "clay/CLAY_FOLDERS.h"
#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_INIFILE.h"
#include "clay/CLAY_LANGUAGE.h"
#include "clay/CLAY_LINETYPE.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_MODULES.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_TableData.h"
#include "clay/CLAY_UIMODULE.h"
#include "clay/CLAY_UNITS.h"
#include "clay/CLAY_UnitTests.h"
#include "clay/CLAY_styles.h"
#include "clay/CLAY_autoload.h"
#include "clay/CLAY_styles.h"
#include "db/DB_DBFILE.h"
#include "db/DB_MAIN.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_PATH.h"
#include "dwg/DWG_MAIN.h"
#include "general/GEN_FILES.h"
#include "general/GEN_VERSION.h"
#include "inc/LIB_JTN.h"
#include "pbb/PBB_MEMORY.h"
#include "platform/win/WinCursor.h"
#include "platform/win/WinLocale.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "prk/PRK_STANDARDS.h"

#include <cstring>
#include <string>

GlobalVariables *gGlobals = nullptr;

namespace {

GlobalVariables gTheBlock;

// Module initialisations in start-up order.
const ModuleInitialisation kModuleInits[kEngineModuleCount] = {
    InitialiseCLAYModule, InitialiseDBModule,  InitialiseDRVModule, InitialiseDWGModule, InitialiseJTNModule,
    InitialisePBBModule,  InitialisePRKModule, InitialiseRPTModule, InitialiseVIZModule,
};
const ModuleInitialisation *gModuleInits = kModuleInits;

// The source name the core layer's event-log lines carry.
constexpr const char *kMainSourceName = "..\\clay\\CLAY_MAIN";

// Countries whose traffic drives on the left (locale country codes).
constexpr int32_t kLeftHandTrafficCountries[] = {44, 61, 852, 91, 62, 353, 81, 254, 853,
                                                 60, 960, 64, 92, 65, 27, 874, 263};

// Text ids of the start-up.
constexpr uint32_t kLoadingText = 10568;         // "Loading %1.  Please wait..."
constexpr uint32_t kLoadedText = 10570;          // "%1 loaded."
constexpr uint32_t kNeedFullAccessText = 10068;  // "Users of Pelorin need full access rights to the directory %1"
constexpr uint32_t kDefaultReportTitles[] = {10571, 10572, 10573, 10574};
constexpr const char16_t *kProductName = u"Pelorin";
// The full-host module whose presence beside this module means that the full system runs.
constexpr const char *kFullHostModuleFile = "ostc220_VRX.vrx";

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
      {SLOT_ValidateAutoloadLibraryLists, FunctionAddress(ValidateAutoloadLibraryLists)},
      {SLOT_ReleaseAutoloadLibraryList, FunctionAddress(ReleaseAutoloadLibraryList)},
      {SLOT_AutoloadLibraries, FunctionAddress(AutoloadLibraries)},
      {SLOT_AddAutoloadLibrary, FunctionAddress(AddAutoloadLibrary)},
      {SLOT_RemoveAutoloadLibrary, FunctionAddress(RemoveAutoloadLibrary)},
      {SLOT_UnlockMelbrinFile, FunctionAddress(UnlockMelbrinFile)},
      {SLOT_WarnIfMelbrinFileIsLocked, FunctionAddress(WarnIfMelbrinFileIsLocked)},
      {SLOT_LoadAutoloadLibraryListFromINIFile, FunctionAddress(LoadAutoloadLibraryListFromINIFile)},
      {SLOT_SaveAutoloadLibraryListToINIFile, FunctionAddress(SaveAutoloadLibraryListToINIFile)},
      {SLOT_EnumateOstraneDirectories, FunctionAddress(EnumateOstraneDirectories)},
      {SLOT_GetPNCoreString, FunctionAddress(GetPNCoreString)},
      {SLOT_ShowPleaseWaitDialog, FunctionAddress(ShowPleaseWaitDialog)},
      {SLOT_UpdatePleaseWaitDialog, FunctionAddress(UpdatePleaseWaitDialog)},
      {SLOT_KillPleaseWaitDialog, FunctionAddress(KillPleaseWaitDialog)},
      {SLOT_IsPleaseWaitDialogCancelling, FunctionAddress(IsPleaseWaitDialogCancelling)},
      {SLOT_LoadUIModule, FunctionAddress(LoadUIModule)},
      {SLOT_GetProductTitle, FunctionAddress(GetProductTitle)},
      {SLOT_RunKPNEngineUnitTests, FunctionAddress(RunKPNEngineUnitTests)},
      {SLOT_StartUnitTest, FunctionAddress(StartUnitTest)},
      {SLOT_SubUnitTest, FunctionAddress(SubUnitTest)},
      {SLOT_EndUnitTest, FunctionAddress(EndUnitTest)},
      {SLOT_GenerateFileChecksum, FunctionAddress(GenerateFileChecksum)},
      {SLOT_ReleaseShapeOutline, FunctionAddress(ReleaseShapeOutline)},
      {SLOT_CopyPathGraphics, FunctionAddress(CopyPathGraphics)},
      {SLOT_ReleasePathGraphics, FunctionAddress(ReleasePathGraphics)},
      {SLOT_SetPathGraphicsAttribTypeFlags, FunctionAddress(SetPathGraphicsAttribTypeFlags)},
      {SLOT_AddMainReport, FunctionAddress(AddMainReport)},
      {SLOT_CopyOldReportToMainReport, FunctionAddress(CopyOldReportToMainReport)},
      {SLOT_ReleaseMainReport, FunctionAddress(ReleaseMainReport)},
      {SLOT_ReleaseSubReport, FunctionAddress(ReleaseSubReport)},
      {SLOT_CreateSubReport, FunctionAddress(CreateSubReport)},
      {SLOT_CopyReportAttribs, FunctionAddress(CopyReportAttribs)},
      {SLOT_AddMissingSubReports, FunctionAddress(AddMissingSubReports)},
      {SLOT_SetActiveGraphOrProfileReport, FunctionAddress(SetActiveGraphOrProfileReport)},
      {SLOT_CopyDefaultReportColoursToInternalReport, FunctionAddress(CopyDefaultReportColoursToInternalReport)},
      {SLOT_CopySubReport, FunctionAddress(CopySubReport)},
      {SLOT_AddSubReport, FunctionAddress(AddSubReport)},
      {SLOT_SortSubReportDiscreteOffsetList, FunctionAddress(SortSubReportDiscreteOffsetList)},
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

int32_t WriteEngineModuleDetails(const EngineModuleIdentity &module, char16_t *name, int32_t *major, int32_t *minor,
                                 int32_t *build, int32_t *releaseLevel, int32_t *systemSize, int32_t *debug,
                                 char16_t *revision, char16_t *buildDate, char16_t *buildTime, char16_t *modulePath) {
  if (name) WStrCpy(name, module.nameChars, module.name);
  if (major) *major = kEngineMajorVersion;
  if (minor) *minor = kEngineMinorVersion;
  if (build) *build = kEngineBuildNumber;
  if (releaseLevel) *releaseLevel = kEngineReleaseLevel;
  if (systemSize) *systemSize = module.systemSize;
  if (debug) *debug = module.debug;
  if (revision) GetSVNDeatils(revision);
  if (buildDate) WStrCpy(buildDate, 12, kEngineBuildDateText);
  if (buildTime) WStrCpy(buildTime, 9, module.buildTime);
  if (modulePath) {
    modulePath[0] = 0;
    HMODULE instance = module.block ? static_cast<HMODULE>(module.block->ModuleInstance) : nullptr;
    if (instance) GetModuleFileNameW(instance, modulePath, 512);
  }
  return 1;
}

int32_t GetCLAYDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                       int32_t *systemSize, int32_t *debug, char16_t *revision, char16_t *buildDate,
                       char16_t *buildTime, char16_t *modulePath) {
  const EngineModuleIdentity module{u"CLAY", 5, CLAYSystemSize(), CLAYSystemDebug(), kEngineBuildTimeText, gGlobals};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, revision,
                                  buildDate, buildTime, modulePath);
}


namespace {

// ---- The template drawing settings -------------------------------------------------------------

DrawingSettings *TemplateSettings(GlobalVariables *gv) { return &gv->TemplateDrawingSettings; }

// Reports 2 to 4 of the defaults start inactive, each showing one thing the first does not: spaced
// body outlines, a hatched body envelope, the clearance envelope.
void AdjustDefaultReport(MainReport *report, int32_t number) {
  report->Flags &= ~1u;
  for (SubReport_Header *s = static_cast<SubReport_Header *>(report->SubReports.Head); s; s = NextRecord(s)) {
    const int32_t kind = SubReportKind(s);
    SubReportEnvelopes *e = SubReportEnvelopeDetails(s);
    if (kind == STRUCTID_SubReport_OutlineWithLoci && s->ShapeGroupTypeID == -2) {
      if (number == 2) s->SpacedOutlineAttributes.ReportFlags |= 1u;
      if (number == 3) e->EnvelopeFlags |= 8u;
      if (number == 4) e->EnvelopeOffset1Attributes.ReportFlags |= 1u;
    } else if (kind == STRUCTID_SubReport_Chassis && (number == 2 || number == 3)) {
      e->EnvelopeAttributes.ReportFlags &= ~1u;
    }
  }
}

// The four default reports of the template, when it has none (an extension settings file may bring
// reports of its own).
void AddDefaultReports(GlobalVariables *gv) {
  DrawingSettings *t = TemplateSettings(gv);
  if (t->MainReports.Head) return;
  for (int32_t i = 0; i < 4; ++i) {
    MainReport *r = AddMainReport(0, t, nullptr, &t->MainReports.Head, &t->MainReports.Tail, nullptr);
    if (!r) continue;
    CoreResourceIDTosChar(SCHAR_TAG, &r->Title, kDefaultReportTitles[i]);
    if (i > 0) AdjustDefaultReport(r, i + 1);
  }
  CopyDefaultReportColoursToInternalReport();
}

// What a read of exported data may have opened through the template: closed, the pointers cleared.
void CloseTemplateFiles(GlobalVariables *gv) {
  DrawingSettings *t = TemplateSettings(gv);
  if (t->VehiclePool) CloseLibraryDatabase(nullptr, &t->VehiclePool);
  t->VehiclePool = nullptr;
  DropParkingLayoutStandardFile(&t->ParkingStandardPool);
  DropJunctionStandardFile(&t->JunctionStandardPool);
  DropBoardingBridgeLibraryFile(&t->BoardingBridgePool);
}

// A locale answer as text; empty when the query fails.
std::u16string LocaleAnswer(LCTYPE type) {
  char16_t buffer[16];
  if (GetLocaleInfoW(LOCALE_USER_DEFAULT, type, buffer, 16) <= 0) return {};
  return buffer;
}

// 2 (imperial) when the user's locale uses the U.S. system, else 1; a failed query gives 1.
int32_t LocaleMeasurementSystem() { return LocaleAnswer(LOCALE_IMEASURE) == u"1" ? 2 : 1; }

// Whether the user's locale country drives on the left; false when the query fails.
bool LocaleDrivesOnTheLeft() {
  const std::u16string country = LocaleAnswer(LOCALE_ICOUNTRY);
  if (country.empty() || country.size() > 9) return false;
  int32_t code = 0;
  for (char16_t c : country) {
    if (c < u'0' || c > u'9') return false;
    code = code * 10 + (c - u'0');
  }
  for (int32_t c : kLeftHandTrafficCountries)
    if (c == code) return true;
  return false;
}

// 1 when only the object enabler runs (the engine module is the "VDX" module and no full-host module
// lies beside it), 4 when the full system runs.
int32_t DetermineRunMode(const GlobalVariables *gv) {
  std::u16string name(gv->ModuleFileName, WStrLen(gv->ModuleFileName));
  for (char16_t &c : name) c = WCharToUpper(c);
  if (name.find(u"VDX") == std::u16string::npos) return 4;
  const std::string folder = Utf16ToUtf8(gv->ModuleFolder);
  return PlatformFindFileNoCase(folder.empty() ? std::string(".") : folder, kFullHostModuleFile).empty() ? 1 : 4;
}

// The text of id with %1 = the product name, with line breaks before and after as asked, on the host
// text channel.
void DisplayStartUpText(uint32_t id, bool breakBefore, bool breakAfter) {
  char16_t text[512];
  GetPNCoreString(id, text, int32_t(sizeof text), kProductName, nullptr, nullptr, nullptr);
  std::u16string line = breakBefore ? u"\r\n" : u"";
  line += text;
  if (breakAfter) line += u"\r\n";
  DisplayCADText(line.c_str());
}

// The documents data folder when the user keeps the settings there: it must exist in the full run
// mode, and its "Settings" folder must exist when only the object enabler runs. 1, or -1 after text
// 10068 naming the folder that is missing.
int32_t CheckDocumentsDataFolder(const GlobalVariables *gv) {
  char16_t dataFolder[kFolderChars];
  GetDocumentsDataFolder(dataFolder, nullptr);
  if (gv->RunMode != 1 && !DirExists(dataFolder)) {
    DisplayCoreStringMsgBox(nullptr, kNeedFullAccessText, 0, MB_ICONERROR, dataFolder, nullptr);
    return -1;
  }
  char16_t settingsFolder[kFolderChars];
  GetDocumentsDataFolder(settingsFolder, u"Settings");
  if (gv->RunMode == 1 && !DirExists(settingsFolder)) {
    DisplayCoreStringMsgBox(nullptr, kNeedFullAccessText, 0, MB_ICONERROR, dataFolder, nullptr);
    return -1;
  }
  return 1;
}

// The extension settings file is read by the database module's export-data reader, through its slot:
// the settings alone (as a settings file), with a fresh pool. Sound behaviour: a damaged file must leave
// the built-in defaults, but a failed read has already emptied the settings it read into; so the file
// is first read into a scratch record of its own, and into the template only when that read succeeds.
void ReadExtensionSettings(GlobalVariables *gv) {
  using ReadInExportedDataFn = int32_t (*)(DrawingSettings *, const char16_t *, int32_t *, int32_t, int32_t, int32_t,
                                           int32_t, int32_t, int32_t, int32_t, int32_t);
  const char16_t *file = ChooseExtensionSettingsFile(gv);
  auto read = reinterpret_cast<ReadInExportedDataFn>(LiveSlot(SLOT_ReadInExportedData, GONE_DB));
  if (!read || !FileExists(file)) return;
  int32_t scratchKey = 0;
  DrawingSettings *scratch = AllocateDrawingSettings(&scratchKey, 0);
  if (!scratch) return;
  const int32_t status = read(scratch, file, nullptr, 0, 1, 1, 0, 0, 0, 0, 0);
  ReleaseDrawingSettings(&scratch);
  if (status == 1) read(TemplateSettings(gv), file, nullptr, 0, 1, 1, 0, 0, 0, 0, 0);
}

// The exit of the core layer's initialisation, on success and on every failure after the hourglass
// went on: the hourglass level ends and the result is logged.
int32_t FinishCLAYInitialisation(int32_t result) {
  HourGlassCursorOff();
  EventLog(kMainSourceName, __LINE__, result == 1 ? u"1" : u"-1", nullptr);
  return result;
}

}  // namespace

const char16_t *ChooseExtensionSettingsFile(GlobalVariables *gv) {
  WFormat(gv->ExtensionSettingsFile, kFolderChars, u"%ls%ls.OSX", gv->INIFolder, gv->ModuleBaseName);
  char16_t documentsSettings[kFolderChars];
  GetDocumentsDataFolder(documentsSettings, u"Settings");
  WFormat(gv->DocumentsExtensionSettingsFile, kFolderChars, u"%ls%ls.OSX", documentsSettings, gv->ModuleBaseName);
  const char16_t *read = gv->ExtensionSettingsFile;
  gv->ExtensionSettingsFileInForce = gv->ExtensionSettingsFile;
  if (gv->UseMyDocumentsFolder != 0) {
    gv->ExtensionSettingsFileInForce = gv->DocumentsExtensionSettingsFile;
    if (FileExists(gv->DocumentsExtensionSettingsFile)) read = gv->DocumentsExtensionSettingsFile;
  }
  return read;
}

void SetEngineModuleInitialisations(const ModuleInitialisation *table) {
  gModuleInits = table ? table : kModuleInits;
}

int32_t InitialiseCLAYModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  if (CLAYHandshakeChecks(systemSize, interfaceVersion, blockCheck, block) != 1) return -1;
  GlobalVariables *gv = block;
  if (gv->CLAYInitialised) {
    HourGlassCursorOff();
    EventLog(kMainSourceName, __LINE__, u"1", nullptr);
    return 1;
  }
  gv->CLAYInitialised = 1;
  ReconcileHeaderVersion(gv);
  StoreCLAYSlots(gv);
  HourGlassCursorOn();

  CreateUnitsList();
  CreateDefaultLineTypes();
  LoadFolderINISettings();
  gv->MeasurementSystem = LocaleMeasurementSystem();
  SetDefaultSettings(gv->MeasurementSystem);
  if (LocaleDrivesOnTheLeft()) gv->TemplateDrawingSettings.DrivingConvention = 2;
  gv->StoredSettings.CommandRegistration = 1;
  gv->StoredSettings.RegisterCommands = 1;
  gv->StoredSettings.LoadMenuOnStartUp = 1;
  gv->StoredSettings.UserUILanguageID = 0;
  ResolveWorkingFolders();
  LoadINIFolderSetting();
  LoadProgramINISettings();
  LoadUserINIFiles(LoadAutoloadLibraryListFromINIFile);
  DisplayStartUpText(kLoadingText, true, false);
  if (gv->UseMyDocumentsFolder != 0) LoadUILanugageResorces(1);
  LoadUILanugageResorces(1);
  AddMissingDefaultReportStyles(TemplateSettings(gv));

  for (int32_t i = 1; i < kEngineModuleCount; ++i) gModuleInits[i](kSystemSize, interfaceVersion, kBlockCheckValue, gv);

  gv->RunMode = DetermineRunMode(gv);
  if (gv->RunMode == 1) {
    gv->CurrentSettings.LoadMenuOnStartUp = 0;
    gv->CurrentSettings.CommandRegistration = 1;
    gv->CurrentSettings.RegisterCommands = 1;
    gv->CurrentSettings.UserUILanguageID = 0;
  }
  DisplayStartUpText(kLoadedText, false, true);

  if (gv->RunMode != 1 && TestINIFileAccess() != 1) return FinishCLAYInitialisation(-1);
  if (gv->UseMyDocumentsFolder != 0 && CheckDocumentsDataFolder(gv) != 1) return FinishCLAYInitialisation(-1);
  LoadLateINISettings();
  ReadExtensionSettings(gv);
  CloseTemplateFiles(gv);
  AddDefaultReports(gv);
  return FinishCLAYInitialisation(1);
}

int32_t StartUp(int32_t hostKind, const char16_t *applicationName, StartUpCallback hostServices,
                StartUpCallback headerConfiguration) {
  const int32_t systemSize = CLAYSystemSize();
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
  for (int32_t i = 0; i < kEngineModuleCount; ++i)
    if (gModuleInits[i](systemSize, kInterfaceVersion, kBlockCheckValue, &gTheBlock) != 1) return -1;
  return 1;
}

int32_t ShutDown() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return 1;
  HCURSOR kept = SetCursor(LoadCursorW(nullptr, kIDC_WAIT));

  while (gv->FeatureLineCodes.Head) {
    auto *code = static_cast<FeatureLineCode *>(gv->FeatureLineCodes.Head);
    DropsChar(&code->LocalisedCode);
    DropsChar(&code->OriginalCode);
    DropsChar(&code->Description);
    RemoveFromList(code);
    RELEASE_RECORD(code);
  }
  InitalizeLList(&gv->FeatureLineCodes);

  while (gv->MissingSubReportSource.SubReports.Head) {
    auto *s = static_cast<SubReport_Header *>(gv->MissingSubReportSource.SubReports.Head);
    ReleaseSubReport(&s);
  }

  for (LinkedList *list : {&gv->CurrentSettings.LineTypes, &gv->CurrentSettings.LineWeights}) {
    while (list->Head) {
      void *record = list->Head;
      RemoveFromList(record);
      RELEASE_RECORD(record);
    }
  }

  KillParkingBayPropertiesDialog();
  KillParkingIslandPropertiesDialog();
  KillParkingRowPropertiesDialog();
  KillParkingBayCountReportDialog(0);
  KillValuePromptDialog();
  KillOutlinePromptDialog();

  ReleaseAutoloadLibraryList();
  ReleaseUnitsList();
  ReleaseLineTypes(TemplateSettings(gv));
  ReleaseLineWeights(TemplateSettings(gv));
  DropReportStylesList(&gv->TemplateDrawingSettings.ReportingStyles);

  ShutDownDrive();
  ShutDownPBB();
  ShutDownJTN();
  ShutDownParking();
  ShutDownReports();
  ShutDownVisability();
  ShutDownDatabase();
  ShutDownDWG();
  // Last of the path engine: paths dropped by the shutdowns above gave their points back.
  ReleasePathPointPools();

  ReleaseListMemory(gv->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&gv->ExternalEntityFunctions);

  SetCursor(kept);
  gv->CLAYGone = 1;
  GVSlot(gv, SLOT_ShutDown) = nullptr;
  gGlobals = nullptr;
  return 1;
}
