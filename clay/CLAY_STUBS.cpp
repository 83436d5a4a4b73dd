/*
** Engine stubs into host and user-interface services (see CLAY_STUBS.h).
*/
#include "clay/CLAY_STUBS.h"

int32_t DisplayCADText(const char16_t *text) {
  return CallServiceSlot<DisplayCADTextFn>(SLOT_DisplayCADText, GONE_HOSTVRX, kServiceAbsent, text);
}
