/*
** The full-host module's application object, start-up, unload and identity (see VRX_App.h). Built with
** OSTR_CONSOLE_HOST it is the console-host module's: the same binding and header, other siblings and
** build time, no banner, map-module check, ribbon request or analytics.
*/
#include "HOST/VRX/VRX_App.h"

#include "HOST/CIVIL/net/CIVIL_Interop.h"
#include "HOST/CIVIL/net/CIVIL_Shutdown.h"
#include "HOST/COMMON/HOST_Reactors.h"
#include "HOST/COMMON/HostBlock.h"
#include "HOST/COMMON/HostEngineStubs.h"
#include "HOST/COMMON/HostModuleVersion.h"
#include "HOST/VRX/VRX_Commands.h"
#include "HOST/VRX/VRX_HostServices.h"
#include "clay/CLAY_STUBS.h"
#include "general/GEN_VERSION.h"
#include "inc/GlobalVariables.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <string>

namespace {

constexpr const char16_t *kEngineFileName = u"ostr220_VDX.vdx";
#if OSTR_CONSOLE_HOST
constexpr const char16_t *kBuildTimeText = u"07:53:50";
// The siblings whose versions must match this module's, in the order they are checked.
constexpr const char16_t *kSiblings[] = {u"ostr220_VDX.vdx", u"ostc220_VRX.dll", u"ostr220_VRX.vrx", u"ostc220_VCX.dll",
                                         u"ui.dll"};
#else
constexpr const char16_t *kBuildTimeText = u"07:54:24";
constexpr const char16_t *kSiblings[] = {u"ostr220_VDX.vdx", u"ostc220_VRX.dll", u"ostc220_VRX.vrx", u"ostr220_VRX.vrx",
                                         u"ostc220_VCX.dll", u"ostc220_VCX.vcx", u"ui.dll"};
#endif
// Header fields that their subsystems have not laid out by name yet.
constexpr uint32_t kMapModuleFlagOffset = 53240;
[[maybe_unused]] constexpr uint32_t kShowRibbonAtStartOffset = 43676;
// Texts of this module's header fields: 511 characters and a terminator.
constexpr size_t kHeaderPathChars = 512;

HMODULE gInstance = nullptr;

// The process-attach moment of a shared object: its constructors run as it is loaded.
struct ModuleAttach {
  ModuleAttach() { gInstance = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&VRXModulePath)); }
} gModuleAttach;

std::u16string Lower(std::u16string text) {
  for (char16_t &c : text) c = WCharToLower(c);
  return text;
}

// A start-up message box: owned by the host main window, captioned with the product title once the
// block is bound (before, the system's default caption), plain OK.
void StartUpMessage(const char16_t *text) {
  const char16_t *title = gGlobals ? GetProductTitle(false) : nullptr;
  MessageBoxW(nullptr, text, title, 0);
}

// A refusal once the services are stored: they are given back and marked gone, since the host unloads
// a refused module.
int32_t RefuseAfterBinding(const char16_t *message) {
  StartUpMessage(message);
  if (gGlobals) {
    RestoreHostExportedFunctions();
    gGlobals->HOSTVRXGone = 1;
  }
  gGlobals = nullptr;
  return kVdRetError;
}

}  // namespace

HMODULE VRXModuleInstance() { return gInstance; }

std::u16string VRXModulePath() {
  char16_t path[1024];
  GetModuleFileNameW(gInstance, path, 1024);
  return path;
}

bool CheckForCommandLineSwitch(const char16_t *commandLine, const char16_t *switchText) {
  if (!commandLine || !switchText || !*switchText) return false;
  const std::u16string line = commandLine;
  for (size_t at = line.find(switchText); at != std::u16string::npos; at = line.find(switchText, at + 1)) {
    if (at == 0) return true;
    if (line[at - 1] != u' ') continue;
    size_t quotes = 0;
    for (size_t i = 0; i < at; ++i) quotes += line[i] == u'"' ? 1 : 0;
    if (quotes % 2 == 0) return true;
  }
  return false;
}

int32_t ConfigureHost(HMODULE instance, HWND secondWindow, HWND mainWindow, int32_t hostKind, int32_t hostSubKind,
                      const char16_t *productTitle, const char16_t *hostTitle, const char16_t *moduleFileName,
                      const char16_t *moduleBaseName, int32_t hostMajor, int32_t hostMinor, int32_t optionA,
                      int32_t optionB, int32_t optionC, int32_t eventLogBits) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  gv->MajorVersion = kEngineMajorVersion;
  gv->MinorVersion = kEngineMinorVersion;
  gv->BuildNumber = kEngineBuildNumber;
  gv->ReleaseLevel = kEngineReleaseLevel;
  gv->BuildDate = GetBuildDate(kEngineBuildDateText);
  BuildVersionNumber(kEngineMajorVersion, kEngineMinorVersion, kEngineBuildNumber, kEngineReleaseLevel, 0,
                     gv->BuildDate, gv->VersionText, 250);
  gv->HostMainWindow = mainWindow;
  GVSlot(gv, 3312) = secondWindow;
  gv->ModuleInstance = instance;
  gv->HostKind = hostKind;
  gv->HostHeader12108 = hostSubKind;
  WStrCpy(gv->ProductTitle, 250, productTitle ? productTitle : u"");
  WStrCpy(gv->HostTitle, 250, hostTitle ? hostTitle : u"");
  char16_t path[1024];
  GetModuleFileNameW(instance, path, 1024);
  WStrCpy(gv->ModulePath, kHeaderPathChars, path);
  // On Windows the folder is the drive and the directory joined; here paths have no drive.
  const std::u16string directory = ModuleFolderOfPath(path);
  WFormat(gv->ModuleFolder, kHeaderPathChars, u"%ls%ls", u"", directory.c_str());
  WStrCpy(gv->ModuleBaseName, 50, moduleBaseName ? moduleBaseName : u"");
  WStrCpy(gv->ModuleFileName, 50, moduleFileName ? moduleFileName : u"");
  gv->HostMajorVersion = hostMajor;
  gv->HostMinorVersion = hostMinor;
  gv->EventLogEnabled |= eventLogBits;
  const std::u16string commandLine = Lower(vdHostCommandLine());
  gv->HostStartedWithPL =
      CheckForCommandLineSwitch(commandLine.c_str(), u"-pl") || CheckForCommandLineSwitch(commandLine.c_str(), u"/pl");
  const std::u16string executable = Lower(vdHostExecutablePath().substr(0, 260));
  gv->IsConsoleHost = executable.find(u"coreconsole") != std::u16string::npos ? 1 : 0;
  gv->HostHeader66820 = optionA;
  gv->HostHeader66824 = optionB;
  gv->HostHeader66784 = optionC;
  return 1;
}

bool IsDllModuleVersionInvalid(const char16_t *fileName) {
  return IsSiblingVersionInvalid(VRXModulePath().c_str(), fileName);
}

int32_t CheckForIncompatibleMapModule() {
  std::u16string path = vdHostExecutablePath();
  const size_t at = path.find(u"vendrak.exe");
  if (at == std::u16string::npos) return 0;
  path = path.substr(0, at) + u"Map\\VdMapFeatureEntityUI.vrx";
  DWORD high = 0, low = 0;
  if (!localGetDLLVersion(path.c_str(), &high, &low)) return 0;
  // 21.0.15.n with n below 24: major 21, minor 0, build 15.
  if (!((high >> 16) == 21 && (high & 0xFFFF) == 0 && (low >> 16) == 15 && (low & 0xFFFF) < 24)) return 0;
  if (gGlobals) {
    GVInt32(gGlobals, kMapModuleFlagOffset) = 1;
    if (!gGlobals->IsConsoleHost) DisplayCADResourceIDText(856, nullptr, nullptr, nullptr, nullptr);
  }
  return 1;
}

int32_t CGDN181_VRXApp::On_kInitAppMsg(void *appId) {
  EnableDebugMessaging();
  if (const int32_t reply = VdRxVrxApp::On_kInitAppMsg(appId); reply != kVdRetOk) return reply;
  for (const char16_t *sibling : kSiblings)
    if (IsDllModuleVersionInvalid(sibling)) return kVdRetError;

  const std::u16string modulePath = VRXModulePath();
  if (modulePath.size() >= kHeaderPathChars) {
    vdutPrintf(u"The module path %ls is longer than 511 characters; the module cannot start from there.\n",
               modulePath.c_str());
    return kVdRetError;
  }
  const std::u16string enginePath = ModuleFolderOfPath(modulePath) + kEngineFileName;
  if (!vdrxLoadApp(enginePath.c_str())) {
    StartUpMessage(u"ostr220_VDX failed to load");
    return kVdRetError;
  }
  const VdRxModule *engine = vdrxFindModule(kEngineFileName);
  if (!engine) {
    StartUpMessage(u"ostr220_VDX not found");
    return kVdRetError;
  }
  if (!GetProcAddress(engine->handle, "DLLSettingsPointer")) {
    StartUpMessage(u"Load fail: DLLSettingsPointerFunction not found");
    return kVdRetError;
  }
  if (HandshakeWithEngine(engine->handle, _impHOSTVRXSystemSize()) != 1 || !gGlobals) {
    gGlobals = nullptr;
    StartUpMessage(u"ostr220_VDX failed to initalize");
    return kVdRetError;
  }

  RegisterHostExportedFunctions();
  if (gGlobals->RunMode == 1) gGlobals->RunMode = 0;
  ConfigureHost(gInstance, nullptr, nullptr, 1, 3, u"Vendrak Geodrin", u"Vendrak Geodrin 2018", u"ostc220_VRX.vrx",
                u"ostc220", 22, 0, 1, 1, 1, 0);
  if (LoadUIModule() != 1) return RefuseAfterBinding(u"UI failed to initalize");

  RegisterCommands();
  LoadLocalizedFeatureLineCodes();
  AddDocReactor();
#if !OSTR_CONSOLE_HOST
  if (!gGlobals->IsConsoleHost) DisplayCADResourceIDText(218, nullptr, nullptr, nullptr, nullptr);
  CheckForIncompatibleMapModule();
  if (GVInt32(gGlobals, kShowRibbonAtStartOffset) && !gGlobals->IsConsoleHost)
    vdQueueExpression(u"(command \"_quroShowPelorinRibbon\") ");
#endif
  return kVdRetOk;
}

int32_t CGDN181_VRXApp::On_kUnloadAppMsg(void *appId) {
#if !OSTR_CONSOLE_HOST
  ShutdownDesktopAnalytics();
#endif
  RemoveDocReactor();
  if (GlobalVariables *gv = gGlobals) {
    ShutDownGeodrinAPIInterface();
    // The engine's stubs must not reach this module once it is gone: every slot it filled is given back
    // before the flags are set.
    RestoreHostExportedFunctions();
    gv->HOSTVRXGone = 1;
    gv->CIVILGone = 1;
  }
  const int32_t reply = VdRxVrxApp::On_kUnloadAppMsg(appId);
  vdedRegCmds()->removeGroup(kCommandGroupName);
  vdrxRequestUnload(kEngineFileName);
  gGlobals = nullptr;
  return reply;
}

int32_t CGDN181_VRXApp::RegisterServerComponents() { return kVdRetOk; }

int32_t _impHOSTVRXSystemSize() { return kSystemSize; }
int32_t _impHOSTVRXSystemDebug() { return 0; }

int32_t _impGetHOSTVRXDetails(char16_t *hostTitle, int32_t *major, int32_t *minor, int32_t *build,
                              int32_t *releaseLevel, int32_t *systemSize, int32_t *debug, char16_t *revision,
                              char16_t *buildDate, char16_t *buildTime, char16_t *modulePath) {
  return FillHostLayerDetails(kBuildTimeText, gGlobals ? gGlobals->ModulePath : u"", hostTitle, major, minor, build,
                              releaseLevel, systemSize, debug, revision, buildDate, buildTime, modulePath);
}
