/*
** Engine start-up of the object enabler: the exit hook that shuts down an engine still running when the
** module goes away, the host services it stores, the header configuration and the handshake export.
** The application object that starts it (OE_App.cpp) and the services of each area have files of
** their own.
**
** The host command line of the stand-in hosts is the process's standard output: the text service
** writes UTF-8 there, CR LF (or a lone CR) as one line end.
*/
#include "HOST/VRX/OE_Main.h"

#include "HOST/COMMON/HostModuleVersion.h"

#include "HOST/VRX/OE_App.h"
#include "HOST/VRX/OE_Audit.h"
#include "HOST/VRX/OE_Dimensions.h"
#include "HOST/VRX/OE_EntityServices.h"
#include "HOST/VRX/OE_Identity.h"
#include "HOST/VRX/OE_Layers.h"
#include "HOST/VRX/OE_ObjectIds.h"
#include "HOST/VRX/OE_Path.h"
#include "HOST/VRX/OE_Settings.h"
#include "HOST/VRX/OE_Surfaces.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "general/GEN_FILES.h"
#include "general/GEN_VERSION.h"
#include "inc/ObjectEnablerServices.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <string>

namespace {

// The line breaks of a text: CR LF, a lone CR and a lone LF each end one line.
bool IsLineBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

void WriteToHostCommandLine(const std::u16string &text) {
  std::u16string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r') {
      lines += u'\n';
      if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      lines += text[i];
    }
  }
  const std::string utf8 = Utf16ToUtf8(lines);
  std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  std::fflush(stdout);
}

// The slot of a service row: only slots of the object enabler's table may be stored as its services.
template <uint32_t Slot>
constexpr uint32_t ServiceSlot() {
  static_assert(IsObjectEnablerService(Slot), "not an object-enabler host service");
  return Slot;
}
#define OE_SERVICE(NAME) SlotEntry{ServiceSlot<SLOT_##NAME>(), FunctionAddress(_imp##NAME)}

// Whether the engine started and has not shut down since: only then is there a block to hand out.
bool gEngineRunning = false;

// Module unload or process end without an unload message: the engine shuts down with the module, as
// the runtime's exit list runs.
struct ExitHook {
  ~ExitHook() { ShutDownHost(); }
} gExitHook;

}  // namespace

int32_t _impHOSTSystemSize() { return kSystemSize; }
int32_t _impHOSTSystemDebug() { return 0; }

int32_t _impGetHOSTDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                           int32_t *systemSize, int32_t *debug, char16_t *note, char16_t *buildDate,
                           char16_t *buildTime, char16_t *modulePath) {
  GlobalVariables *gv = gGlobals;
  char16_t path[512] = u"";
  if (gv && gv->ModuleInstance) GetModuleFileNameW(static_cast<HMODULE>(gv->ModuleInstance), path, 512);
  return FillHostLayerDetails(u"07:53:01", path, name, major, minor, build, releaseLevel, systemSize, debug, note,
                              buildDate, buildTime, modulePath);
}

int32_t _impDisplayCADText(const char16_t *text) {
  GlobalVariables *gv = gGlobals;
  if (!text || (gv && gv->Quiet != 0)) return 1;
  std::u16string line(text, WStrLen(text));
  if (line.empty() || !IsLineBreak(line.front())) line.insert(line.begin(), u'\n');
  if (!IsLineBreak(line.back()) && WStrLen(text) != 0) line += u'\n';
  WriteToHostCommandLine(line);
  return 1;
}

int32_t _impFlushCADDisplayTextBuffer() {
  std::fflush(stdout);
  return 1;
}

int32_t DLLSettingsPointer(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables **block) {
  // A failed start leaves a half-filled block behind; a host module must not run on it.
  GlobalVariables *handed = gEngineRunning ? gGlobals : nullptr;
  if (block) *block = handed;
  if (!handed) return -1;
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
  const SlotEntry slots[] = {
      {SLOT_DisplayCADText, FunctionAddress(_impDisplayCADText)},
      {SLOT_FlushCADDisplayTextBuffer, FunctionAddress(_impFlushCADDisplayTextBuffer)},
      OE_SERVICE(HOSTSystemSize),
      OE_SERVICE(HOSTSystemDebug),
      OE_SERVICE(GetHOSTDetails),
      OE_SERVICE(GetHostLanguage),
      OE_SERVICE(GetsCharGUID),
      OE_SERVICE(CompairCADObjectIds),
      OE_SERVICE(CopyCADObjectId),
      OE_SERVICE(ClearCADObjectId),
      OE_SERVICE(GetCurrentCADDwgDatabasePtr),
      OE_SERVICE(AddCadObjectChangeReactor),
      OE_SERVICE(SaveMelbrinCadEntityToDrawing),
      OE_SERVICE(OpenMelbrinCadEntityForEdit),
      OE_SERVICE(IsMelbrinCadEntityErased),
      OE_SERVICE(InsertMelbrinCadEntityIntoDwgOrSaveUndoData),
      OE_SERVICE(ValidateMelbrinCadEntityLayers),
      OE_SERVICE(GetGroundElevationAtPoint),
      OE_SERVICE(GetGroundElevationsAtsPline),
      OE_SERVICE(GetElevationProfileFromSurface),
      OE_SERVICE(GetElevationProfilesFromSurface),
      OE_SERVICE(SetDimension),
      OE_SERVICE(SetDimensionArray),
      OE_SERVICE(ClearDimension),
      OE_SERVICE(ClearDimensionArray),
      OE_SERVICE(CloneDimension),
      OE_SERVICE(CloneDimensionArray),
      OE_SERVICE(DrawDimension),
      OE_SERVICE(DrawDimensionArray),
      OE_SERVICE(CurrentDrawingSettingsPtr),
      OE_SERVICE(WriteDrawingSettingsToDrawing),
      OE_SERVICE(CloneAuditExceptionList),
      OE_SERVICE(DropAuditExceptionList),
      OE_SERVICE(DropAuditException),
      OE_SERVICE(CreateReportLayers),
      OE_SERVICE(GetLayerName),
      OE_SERVICE(GetLoadedLayers),
      OE_SERVICE(GetLoadedLineTypes),
      OE_SERVICE(GetLoadedLineWeights),
      OE_SERVICE(RedrawPath),
      SlotEntry{ServiceSlot<SLOT_HighlightPath>(), FunctionAddress(HighlightPath)},
      OE_SERVICE(SavePathUndoData),
      SlotEntry{ServiceSlot<SLOT_RecoverAllPathsLayersAndLinetypes>(),
                FunctionAddress(RecoverAllPathsLayersAndLinetypes)},
      OE_SERVICE(WritePathToDrawing),
      OE_SERVICE(CreatePathInDrawing),
      OE_SERVICE(OpenPathForEdit),
      OE_SERVICE(ClosePathAfterEdit),
      OE_SERVICE(InsertPathIntoDrawing),
      OE_SERVICE(RecoverPathLayersAndLinetypes),
  };
  StoreSlots(gv, slots);
  SetObjectEnablerTextChannel(FunctionAddress(_impDisplayCADText), FunctionAddress(_impFlushCADDisplayTextBuffer));
  gv->HostCapabilityBits |= 1;
}

GlobalVariables *ConfigureObjectEnablerHost() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return nullptr;
  gv->EventLogEnabled = 0;
  gv->HostMainWindow = nullptr;
  gv->HostHeader3312 = 0;
  gv->ModuleInstance = _hdllInstance;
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
  const int32_t result = StartUp(1, u"", RegisterHostExportedFunctions, [] { ConfigureObjectEnablerHost(); });
  gEngineRunning = result == 1 && gGlobals != nullptr;
  return gEngineRunning;
}

int32_t ShutDownHost() {
  gEngineRunning = false;
  if (gGlobals) ShutDown();
  return 1;
}

