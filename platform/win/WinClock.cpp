/*
** The system clock of the Windows layer over clock_gettime (UTC) and the process clock, with a fixed time and count for tests.
*/
#include "platform/win/WinClock.h"

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

// Answers time, tick and pause requests from the system unless a test hook has put a replacement
// in the globals below. gLock guards all six of them, and is released before the real clock is
// read or the real pause begins, so a sleeping thread does not block the others.
std::mutex gLock;
bool gFixed = false;
SYSTEMTIME gFixedTime{};
bool gSleepOff = false;
DWORD gSleepAsked = 0;
bool gTicksFixed = false;
DWORD gFixedTicks = 0;

}  // namespace

void GetSystemTime(SYSTEMTIME *time) {
  if (!time) return;
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (gFixed) {
      *time = gFixedTime;
      return;
    }
  }
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  gmtime_r(&now.tv_sec, &parts);
  time->wYear = static_cast<WORD>(parts.tm_year + 1900);
  time->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  time->wDay = static_cast<WORD>(parts.tm_mday);
  time->wHour = static_cast<WORD>(parts.tm_hour);
  time->wMinute = static_cast<WORD>(parts.tm_min);
  time->wSecond = static_cast<WORD>(parts.tm_sec);
  // Nanoseconds are cut down to whole milliseconds, not rounded: 987654321 gives 987.
  time->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

void PlatformSetSystemTime(const SYSTEMTIME *time) {
  std::lock_guard<std::mutex> guard(gLock);
  gFixed = time != nullptr;
  if (time) gFixedTime = *time;
}

DWORD GetTickCount() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    if (gTicksFixed) return gFixedTicks;
  }
  return static_cast<DWORD>(std::clock());
}

void PlatformSetTickCount(const DWORD *ticks) {
  std::lock_guard<std::mutex> guard(gLock);
  gTicksFixed = ticks != nullptr;
  if (ticks) gFixedTicks = *ticks;
}

// The request is added to the sum before the switch is looked at, so real pauses count as well as
// skipped ones.
void Sleep(DWORD milliseconds) {
  {
    std::lock_guard<std::mutex> guard(gLock);
    gSleepAsked += milliseconds;
    if (gSleepOff) return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Reading and clearing the sum under one lock keeps a pause asked for meanwhile from being lost or
// counted twice.
DWORD PlatformSetSleepOff(bool off) {
  std::lock_guard<std::mutex> guard(gLock);
  gSleepOff = off;
  const DWORD asked = gSleepAsked;
  gSleepAsked = 0;
  return asked;
}
