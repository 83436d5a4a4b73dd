/*
** Performance counter over std::chrono::steady_clock.
*/
#include "platform/win/WinTime.h"

#include <chrono>

namespace {
constexpr LONGLONG kCountsPerSecond = 10000000;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER *count) {
  if (!count) return FALSE;
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Cuts down to whole counts: 1,234 ns gives 12. The period is built from kCountsPerSecond, so a
  // difference of readings divided by the reported frequency comes out in seconds.
  count->QuadPart = std::chrono::duration_cast<std::chrono::duration<LONGLONG, std::ratio<1, kCountsPerSecond>>>(since).count();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = kCountsPerSecond;
  return TRUE;
}
