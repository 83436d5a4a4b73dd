/*
** The full-host module's host services in the block (see VRX_HostServices.h).
*/
#include "HOST/VRX/VRX_HostServices.h"

#include "HOST/COMMON/HOST_ExecuteCommand.h"
#include "HOST/VRX/VRX_App.h"
#include "clay/CLAY_MAIN.h"
#include "inc/GlobalVariables.h"
#include "inc/HostServiceTable.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinString.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// The services built so far, each against its row.
const SlotEntry kBuiltServices[] = {
    {3440, FunctionAddress(_impHOSTVRXSystemSize)},
    {3448, FunctionAddress(_impHOSTVRXSystemDebug)},
    {3456, FunctionAddress(_impGetHOSTVRXDetails)},
    {3904, FunctionAddress(_impExecuteCommandInHost)},
    {4376, FunctionAddress(_impDebugExplodesPLineIntoDrawing)},
};

constexpr bool EveryBuiltServiceHasItsRow(std::initializer_list<uint32_t> offsets) {
  for (uint32_t offset : offsets)
    if (!IsHostVRXServiceOffset(offset)) return false;
  return true;
}
static_assert(EveryBuiltServiceHasItsRow({3440, 3448, 3456, 3904, 4376}));

// What each slot held before this module stored its service there.
std::vector<std::pair<uint32_t, void *>> gReplaced;

bool IsCivilEdition() {
  std::u16string key = vdProductKey() ? vdProductKey() : u"";
  for (char16_t &c : key) c = WCharToLower(c);
  return key.find(u"vendrak-1000") != std::u16string::npos;
}

}  // namespace

void *HostVRXServiceAt(uint32_t offset) {
  for (const SlotEntry &built : kBuiltServices)
    if (built.offset == offset) return built.function;
  return nullptr;
}

void RegisterHostExportedFunctions() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return;
  const bool civil = IsCivilEdition();
  if (civil) gv->HostCapabilityBits |= 1 | 1024;
  for (const HostServiceRow &row : kHostVRXServiceRows) {
    if (row.civilOnly && !civil) continue;
    void *service = HostVRXServiceAt(row.offset);
    if (!service) continue;
    gReplaced.emplace_back(row.offset, GVSlot(gv, row.offset));
    GVSlot(gv, row.offset) = service;
  }
}

void RestoreHostExportedFunctions() {
  GlobalVariables *gv = gGlobals;
  if (!gv) {
    gReplaced.clear();
    return;
  }
  // Last stored first, so a slot stored twice ends with what it held at the start.
  for (auto it = gReplaced.rbegin(); it != gReplaced.rend(); ++it) GVSlot(gv, it->first) = it->second;
  gReplaced.clear();
}
