/*
** Object-enabler entry and start-up of the engine module. The host framework's refusal checks and the
** custom entity classes join this file with the host stand-in; the engine start, the header
** configuration and the handshake export are here.
*/
#include "HOST/VRX/OE_Main.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_VERSION.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

// Drive and folder of a module path, ending in a separator ("" when the path has no folder).
void FolderOfPath(const char16_t *path, char16_t *folder, size_t folderChars) {
  size_t n = WStrLen(path), cut = 0;
  for (size_t i = 0; i < n; ++i)
    if (path[i] == u'/' || path[i] == u'\\') cut = i + 1;
  size_t keep = cut < folderChars ? cut : folderChars - 1;
  for (size_t i = 0; i < keep; ++i) folder[i] = path[i];
  folder[keep] = 0;
}

}  // namespace

int32_t _impHOSTSystemSize() { return kSystemSize; }

int32_t DLLSettingsPointer(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables **block) {
  if (block) *block = gGlobals;
  const char16_t *caption = GetProductTitle(false);
  if (systemSize != _impHOSTSystemSize())
    MessageBoxW(nullptr, u"Load fail: VDX System Size does not match hosts", caption, MB_OK);
  if (interfaceVersion > kInterfaceVersion) {
    MessageBoxW(nullptr, u"Load fail: VDX Version does not match hosts", caption, MB_OK);
    return -1;
  }
  if (blockCheck == kBlockCheckValue) return 1;
  MessageBoxW(nullptr, u"Load fail: VDX Global Data does not match hosts", caption, MB_OK);
  return -1;
}

void RegisterHostExportedFunctions() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  GVSlot(gv, SLOT_HOSTSystemSize) = reinterpret_cast<void *>(_impHOSTSystemSize);
  gv->HostCapabilityBits |= 1;
}

GlobalVariables *ConfigureObjectEnablerHost() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return nullptr;
  gv->EventLogEnabled = 0;
  gv->HostMainWindow = nullptr;
  gv->HostHeader3312 = 0;
  gv->ModuleInstance = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&ConfigureObjectEnablerHost));
  gv->MajorVersion = kEngineMajorVersion;
  gv->MinorVersion = kEngineMinorVersion;
  gv->BuildNumber = kEngineBuildNumber;
  gv->ReleaseLevel = kEngineReleaseLevel;
  gv->BuildDate = GetBuildDate(kEngineBuildDateText);
  BuildVersionNumber(gv->MajorVersion, gv->MinorVersion, gv->BuildNumber, 0, 0, gv->BuildDate, gv->VersionText, 250);
  gv->HostKind = 1;
  gv->HostHeader12108 = 3;
  gv->HostMajorVersion = 22;
  gv->HostMinorVersion = 0;
  gv->HostHeader66784 = 1;
  WStrCpy(gv->ProductTitle, 250, u"Korvenet Pelorin Object Enabler For Vendrak");
  WStrCpy(gv->ModuleFileName, 50, u"ostr220_VDX.vdx");
  WStrCpy(gv->HostTitle, 250, u"Vendrak VDX");
  WStrCpy(gv->ModuleBaseName, 50, u"ostr220");
  GetModuleFileNameW(static_cast<HMODULE>(gv->ModuleInstance), gv->ModulePath, 512);
  FolderOfPath(gv->ModulePath, gv->ModuleFolder, 512);
  gv->HostHeader66820 = 1;
  gv->HostHeader66824 = 1;
  gv->RunMode = 1;
  return gv;
}

bool StartEngine() {
  EnableDebugMessaging();
  EnableHourGlassCursor();
  EnableMessageBoxes();
  int32_t result = StartUp(1, u"", RegisterHostExportedFunctions,
                           [] { ConfigureObjectEnablerHost(); });
  return result == 1 && gGlobals != nullptr;
}

int32_t ShutDownHost() {
  if (gGlobals) ShutDown();
  return 1;
}

int32_t vdrxEntryPoint(int32_t message, void *) {
  switch (message) {
    case kInitAppMsg: return StartEngine() ? kHostAppOk : kHostAppRetError;
    case kUnloadAppMsg: ShutDownHost(); return kHostAppOk;
    default: return kHostAppOk;
  }
}

int32_t vdrxGetApiVersion() { return 22; }
