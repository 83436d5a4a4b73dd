/*
** The host module's binding to the engine's block (see HostBlock.h). Each host module keeps its own
** gGlobals pointer, set only by the engine's handshake.
*/
#include "HOST/COMMON/HostBlock.h"

#include "platform/win/WinModule.h"

GlobalVariables *gGlobals = nullptr;

int32_t HandshakeWithEngine(HMODULE engine, int32_t systemSize) {
  typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);
  auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine, "DLLSettingsPointer"));
  if (!handshake) return -1;
  const int32_t result = handshake(systemSize, kInterfaceVersion, kBlockCheckValue, &gGlobals);
  // A host module that loads again after an unload provides its services again.
  if (result == 1 && gGlobals) gGlobals->HOSTVRXGone = 0;
  return result;
}
