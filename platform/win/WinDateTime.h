/*
** The UTC date and time of the Windows layer, settable so that tests can fix the clock.
**
** A minimal stand-in for the system time query the engine's stamps read; the clock runs from the
** system clock until a test fixes it, and runs again when the fixed moment is cleared.
*/
#pragma once
#include <cstdint>

struct PlatformUTCDateTime {
  int32_t Year;         // e.g. 2017
  int32_t Month;        // 1 to 12
  int32_t Day;          // 1 to 31
  int32_t Hour;         // 0 to 23
  int32_t Minute;       // 0 to 59
  int32_t Second;       // 0 to 59
  int32_t Millisecond;  // 0 to 999
};

// The current UTC date and time. False (and *now untouched) when the clock cannot be read or now is null.
bool PlatformGetUTCDateTime(PlatformUTCDateTime *now);
// Fixes the clock at a moment for every later query of the process; null lets it run again.
void PlatformSetUTCDateTime(const PlatformUTCDateTime *fixed);
