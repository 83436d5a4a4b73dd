/*
** Entry points of the engine modules not built yet (see CLAY_MODULES.h).
*/
#include "clay/CLAY_MODULES.h"

#include "clay/CLAY_MAIN.h"
#include "inc/LIB_JTN.h"

namespace {

constexpr ModuleHandshakeTexts kJTNTexts{10778, 10779};
constexpr ModuleHandshakeTexts kPBBTexts{10885, 10886};

void SetGone(uint32_t flag) {
  if (gGlobals) GVInt32(gGlobals, flag) = 1;
}

}  // namespace

int32_t InitialiseJTNModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kJTNTexts);
}
int32_t InitialisePBBModule(int32_t size, int32_t version, int32_t check, GlobalVariables *block) {
  return RunModuleHandshake(size, version, check, block, kPBBTexts);
}

// The junction standards files still open are freed with the module.
void ShutDownJTN() {
  SetGone(GONE_JTN);
  while (gGlobals && gGlobals->JunctionStandardFiles.Head) {
    auto *file = static_cast<LibraryStandardFile *>(gGlobals->JunctionStandardFiles.Head);
    DropJunctionStandardFile(&file);
  }
}
void ShutDownPBB() { SetGone(GONE_PBB); }
