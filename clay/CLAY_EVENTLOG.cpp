/*
** Event log. Until the log file service exists the log is off: every call reports -1.
*/
#include "clay/CLAY_EVENTLOG.h"

int32_t EventLog(const char *, int32_t, const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
  return -1;
}
