/*
** Nested hourglass cursor (see CLAY_HOURGLASS.h).
*/
#include "clay/CLAY_HOURGLASS.h"

#include "platform/win/WinCursor.h"

namespace {
bool gEnabled = false;
uint32_t gCount = 0;
HCURSOR gKeptCursor = nullptr;
}  // namespace

void EnableHourGlassCursor() { gEnabled = true; }

int32_t HourGlassCursorOn() {
  if (gEnabled && gCount == 0) gKeptCursor = SetCursor(LoadCursorW(nullptr, kIDC_WAIT));
  ++gCount;
  return 1;
}

int32_t HourGlassCursorOff() {
  if (!gEnabled || gCount == 0) return 1;
  // Only a cursor that was kept is restored: levels begun before the hourglass was enabled kept none,
  // and putting back "no cursor" would leave the user without a pointer.
  if (--gCount == 0 && gKeptCursor) {
    SetCursor(gKeptCursor);
    gKeptCursor = nullptr;
  }
  return 1;
}

uint32_t HourGlassNestingCount() { return gCount; }
