/*
** The visibility module's frame: entries, handshake, slot table and shutdown (see VIZ_MAIN.h).
**
** The module's block pointer is kept before the handshake checks so that a refusal can be shown, and
** forgotten again after a refusal.
*/
#include "viz/VIZ_MAIN.h"

#include "clay/CLAY_MAIN.h"
#include "viz/VIZ_Draw.h"
#include "viz/VIZ_Memory.h"
#include "viz/VIZ_UnitTests.h"

namespace {

// Puts the visibility module's functions into the shared GlobalVariables block and marks the
// module as gone at the end. InitialiseVIZModule comes first: it remembers the block, runs the
// handshake and, on success, stores the function addresses in the slots through which they are
// called. GetVIZDetails hands the remembered block on when it reports the module's identity, while
// ShutDownVisability works on gGlobals instead.
GlobalVariables *gVIZBlock = nullptr;

constexpr const char16_t *kVIZModuleName = u"VIZ";
constexpr const char16_t *kVIZBuildTimeText = u"07:52:35";
const ModuleHandshakeTexts kVIZHandshakeTexts{10011, 10010};

// The services of the VIZ slot group, in slot order.
void StoreVIZSlots(GlobalVariables *gv) {
  // Each entry names its own byte offset, so its place in this array does not decide where the
  // address lands. A new service needs an offset in VIZSlotOffset as well as an entry here.
  const SlotEntry slots[] = {
      {SLOT_VIZSystemSize, FunctionAddress(VIZSystemSize)},
      {SLOT_VIZSystemDebug, FunctionAddress(VIZSystemDebug)},
      {SLOT_GetVIZDetails, FunctionAddress(GetVIZDetails)},
      {SLOT_ShutDownVisability, FunctionAddress(ShutDownVisability)},
      {SLOT_NewVisibilityStandard, FunctionAddress(NewVisibilityStandard)},
      {SLOT_CopyVisibilityStandardList, FunctionAddress(CopyVisibilityStandardList)},
      {SLOT_DropVisibilityStandard, FunctionAddress(DropVisibilityStandard)},
      {SLOT_DropVisibilityStandardList, FunctionAddress(DropVisibilityStandardList)},
      {SLOT_TidyUpVisibilityStandardList, FunctionAddress(TidyUpVisibilityStandardList)},
      {SLOT_CalculateVisibility, FunctionAddress(CalculateVisibility)},
      {SLOT_TransformVisibility, FunctionAddress(TransformVisibility)},
      {SLOT_NewVisibility, FunctionAddress(NewVisibility)},
      {SLOT_ReleaseVisibility, FunctionAddress(ReleaseVisibility)},
      {SLOT_DropVisibility, FunctionAddress(DropVisibility)},
      {SLOT_DropVisibilityList, FunctionAddress(DropVisibilityList)},
      {SLOT_DrawVisibility, FunctionAddress(DrawVisibility)},
      {SLOT_DrawVisibilityGrips, FunctionAddress(DrawVisibilityGrips)},
      {SLOT_ProcessVisibilityGrip, FunctionAddress(ProcessVisibilityGrip)},
      {SLOT_CloneVisibility, FunctionAddress(CloneVisibility)},
      {SLOT_FindVisibilityStandard, FunctionAddress(FindVisibilityStandard)},
      {SLOT_GetVisibilityName, FunctionAddress(GetVisibilityName)},
      {SLOT_ValidateVisibilityPointers, FunctionAddress(ValidateVisibilityPointers)},
      {SLOT_RunVIZUnitTests, FunctionAddress(RunVIZUnitTests)},
  };
  StoreSlots(gv, slots);
}

}  // namespace

int32_t VIZSystemSize() { return kSystemSize; }
int32_t VIZSystemDebug() { return 0; }

int32_t GetVIZDetails(char16_t *name, int32_t *major, int32_t *minor, int32_t *build, int32_t *releaseLevel,
                      int32_t *systemSize, int32_t *debug, char16_t *source, char16_t *buildDate, char16_t *buildTime,
                      char16_t *modulePath) {
  const EngineModuleIdentity module{kVIZModuleName, 4, VIZSystemSize(), VIZSystemDebug(), kVIZBuildTimeText, gVIZBlock};
  return WriteEngineModuleDetails(module, name, major, minor, build, releaseLevel, systemSize, debug, source,
                                  buildDate, buildTime, modulePath);
}

int32_t InitialiseVIZModule(int32_t systemSize, int32_t interfaceVersion, int32_t blockCheck, GlobalVariables *block) {
  gVIZBlock = block;
  // Any result but 1 is a refusal and becomes -1. The slots are stored after this test, so a
  // refused module leaves none of its addresses in the block.
  if (RunModuleHandshake(systemSize, interfaceVersion, blockCheck, block, kVIZHandshakeTexts) != 1) {
    gVIZBlock = nullptr;
    return -1;
  }
  StoreVIZSlots(block);
  return 1;
}

int32_t ShutDownVisability() {
  GlobalVariables *gv = gGlobals;
  // Without a block there is nothing to mark, which counts as success.
  if (!gv) return 1;
  gv->VIZGone = 1;
  // Of the 23 slots this one alone is cleared; the others keep their addresses, so VIZGone is what
  // tells a caller not to use them.
  GVSlot(gv, SLOT_ShutDownVisability) = nullptr;
  return 1;
}
