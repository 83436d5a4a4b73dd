/*
** Entry points of the engine modules not built yet (see CLAY_MODULES.h).
*/
#include "clay/CLAY_MODULES.h"

#include "clay/CLAY_MAIN.h"

namespace {

constexpr ModuleHandshakeTexts kPBBTexts{10885, 10886};

void SetGone(uint32_t flag) {
  if (gGlobals) GVInt32(gGlobals, flag) = 1;
}

}  // namespace

int32_t InitialisePBBModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kPBBTexts);
}

void ShutDownPBB() { SetGone(GONE_PBB); }
