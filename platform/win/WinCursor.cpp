/*
** Recorded cursor (see WinCursor.h). System cursors are stand-in handles made from their resource ids.
*/
#include "platform/win/WinCursor.h"

#include <atomic>

namespace {
HCURSOR SystemCursor(uintptr_t id) { return reinterpret_cast<HCURSOR>(id); }
std::atomic<HCURSOR> gCursor{SystemCursor(kIDC_ARROW)};
}  // namespace

HCURSOR LoadCursorW(HINSTANCE instance, uintptr_t cursorID) {
  if (instance) return nullptr;
  return cursorID == kIDC_ARROW || cursorID == kIDC_WAIT ? SystemCursor(cursorID) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) { return gCursor.exchange(cursor); }

HCURSOR GetCursor() { return gCursor.load(); }

void PlatformResetCursor() { gCursor = SystemCursor(kIDC_ARROW); }
