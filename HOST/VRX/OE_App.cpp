/*
** The application object of the object enabler (see OE_App.h).
**
** The host program's name comes from the host's application services in its Windows form and is
** compared in lower case; the registry key is compared in upper case. Sibling modules are found
** without case in this module's folder, the two host modules also under their delivered names
** (".vrx", ".vcx"). Versions compare the high 32 bits (major and minor) only.
*/
#include "HOST/VRX/OE_App.h"

#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_Main.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <string>
#include <vector>

HMODULE _hdllInstance = nullptr;

namespace {

// The process-attach moment of a shared object: its constructors run as it is loaded.
struct ModuleAttach {
  ModuleAttach() { _hdllInstance = GetModuleHandleFromAddress(reinterpret_cast<const void *>(&CharToVendrakChar)); }
} gModuleAttach;

std::u16string Folded(const std::u16string &text, char16_t (*fold)(char16_t)) {
  std::u16string out = text;
  for (char16_t &c : out) c = fold(c);
  return out;
}

std::u16string MyModulePath() {
  char16_t path[1024];
  GetModuleFileNameW(_hdllInstance, path, 1024);
  return path;
}

bool Contains(const std::u16string &text, const char16_t *part) { return text.find(part) != std::u16string::npos; }

}  // namespace

const char16_t *CharToVendrakChar(const char16_t *text, char16_t *destination) {
  if (destination && text) WStrCpy(destination, WStrLen(text) + 1, text);
  return text;
}

bool localGetMyDLLVersion(DWORD *mostSignificant, DWORD *leastSignificant) {
  return localGetDLLVersion(MyModulePath().c_str(), mostSignificant, leastSignificant);
}

bool IsDllModuleVersionInvalid(const char16_t *fileName) {
  return IsSiblingVersionInvalid(MyModulePath().c_str(), fileName);
}

int32_t CVDXApp::On_kInitAppMsg(void *appId) {
  if (const int32_t reply = VdRxVdxApp::On_kInitAppMsg(appId); reply != kVdRetOk) return reply;
  const std::u16string host = Folded(vdHostExecutableName(), WCharToLower);
  for (const char16_t *foreign :
       {u"draft.exe", u"powercivil.exe", u"powerinroads.exe", u"powergeopak.exe", u"moss.exe", u"ustation.exe"})
    if (Contains(host, foreign)) return kVdRetError;
  if (Contains(host, u"vendrak.exe") || Contains(host, u"vdcoreconsole.exe")) {
    for (const char16_t *sibling : {u"ostc220_VRX.dll", u"ostc220_VRX.vrx", u"ostr220_VRX.vrx", u"ostc220_VCX.dll",
                                    u"ostc220_VCX.vcx", u"ui.dll"})
      if (IsDllModuleVersionInvalid(sibling)) return kVdRetError;
  }
  const char16_t *key = vdrxObjectVDXRegistryKey();
  if (!Contains(Folded(key ? key : u"", WCharToUpper), u"R22.0")) return kVdRetError;
  RegisterCustomEntityClasses();
  // An engine that did not start is no success: the host is told so and unloads the module.
  if (StartEngine()) return kVdRetOk;
  UnregisterCustomEntityClasses();
  return kVdRetError;
}

int32_t CVDXApp::On_kUnloadAppMsg(void *appId) {
  UnregisterCustomEntityClasses();
  // The engine shuts down now: a module that the runtime keeps loaded (unique symbols of the C++
  // library) would never run its exit hook.
  ShutDownHost();
  return VdRxVdxApp::On_kUnloadAppMsg(appId);
}

int32_t CVDXApp::RegisterServerComponents() { return kVdRetOk; }

VD_IMPLEMENT_VDX_ENTRYPOINT(CVDXApp)
