// A host module under the engine's name whose handshake refuses every host module (-1), as an engine
// that did not start does.
#include "platform/vendrak/VdRxVdxApp.h"

#include <cstdint>

class RefusingEngineApp : public VdRxVdxApp {};

VD_IMPLEMENT_VDX_ENTRYPOINT(RefusingEngineApp)

extern "C" __attribute__((visibility("default"))) int32_t DLLSettingsPointer(int32_t, int32_t, int32_t, void **block) {
  if (block) *block = nullptr;
  return -1;
}
