/*
** Caller-side stubs into services that other modules provide through slots of the shared block.
** A stub calls its slot only when the block pointer is set, the provider's gone flag is 0 and the slot
** is filled; otherwise it returns the absent result of its type (-11 for a status, null for a pointer).
** A stub allocates nothing and keeps no state: three loads and compares, then a direct call.
*/
#pragma once
#include "inc/GlobalVariables.h"

constexpr int32_t kServiceAbsent = -11;

// The filled slot at offset when its provider (gone flag at goneFlag; 0 for none) is present.
inline void *LiveSlot(uint32_t offset, uint32_t goneFlag) {
  GlobalVariables *gv = gGlobals;
  if (!gv) return nullptr;
  if (goneFlag && GVInt32(gv, goneFlag) != 0) return nullptr;
  return GVSlot(gv, offset);
}

// Calls the slot at offset as a function of type Fn, or returns absent.
template <typename Fn, typename R, typename... Args>
inline R CallServiceSlot(uint32_t offset, uint32_t goneFlag, R absent, Args... args) {
  void *slot = LiveSlot(offset, goneFlag);
  if (!slot) return absent;
  return reinterpret_cast<Fn>(slot)(args...);
}

typedef int32_t (*DisplayCADTextFn)(const char16_t *text);

// Host text channel: writes a line to the host command line. -11 when the host module is absent.
int32_t DisplayCADText(const char16_t *text);
