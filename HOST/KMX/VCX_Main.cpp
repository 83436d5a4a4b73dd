/*
** The console-host module's entry. For now it joins the engine's block and holds it; the console host
** services and the model-exchange import are added here as they are built.
*/
#include "HOST/COMMON/HostBlock.h"
#include "inc/Export.h"
#include "platform/win/WinModule.h"

namespace {
HMODULE gEngineModule = nullptr;
}

OSTR_EXPORT_C int32_t vdrxEntryPoint(int32_t message, void *) {
  if (message == kInitAppMsg) return BindEngineBlock(&gEngineModule) == 1 ? kHostAppOk : kHostAppRetError;
  if (message == kUnloadAppMsg) {
    if (gGlobals) gGlobals->HOSTVRXGone = 1;
    gGlobals = nullptr;
    if (gEngineModule) FreeLibrary(gEngineModule);
    gEngineModule = nullptr;
  }
  return kHostAppOk;
}

OSTR_EXPORT_C int32_t vdrxGetApiVersion() { return 22; }
