/*
** UTC date and time (see WinDateTime.h). The fixed moment is one per process, guarded by a lock
** because the host's threads may read the clock while a test fixes it.
*/
#include "platform/win/WinDateTime.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace {

std::mutex gLock;
bool gFixed = false;
PlatformUTCDateTime gFixedMoment{};

}  // namespace

bool PlatformGetUTCDateTime(PlatformUTCDateTime *now) {
  if (!now) return false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (gFixed) {
      *now = gFixedMoment;
      return true;
    }
  }
  auto clock = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(clock);
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(clock.time_since_epoch()).count() % 1000;
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return false;
  now->Year = utc.tm_year + 1900;
  now->Month = utc.tm_mon + 1;
  now->Day = utc.tm_mday;
  now->Hour = utc.tm_hour;
  now->Minute = utc.tm_min;
  now->Second = utc.tm_sec;
  now->Millisecond = int32_t(millis < 0 ? millis + 1000 : millis);
  return true;
}

void PlatformSetUTCDateTime(const PlatformUTCDateTime *fixed) {
  std::lock_guard<std::mutex> guard(gLock);
  gFixed = fixed != nullptr;
  if (fixed) gFixedMoment = *fixed;
}
