/*
** The system clock of the Windows layer: the current UTC time with milliseconds, as GetSystemTime
** gives it, and the process clock's tick count. Tests can fix the time and the count the clock reports. Sleep pauses the calling thread; tests can make
** it return at once and count the pauses asked for.
*/
#pragma once
#include "platform/win/WinTypes.h"

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;      // 1 to 12
  WORD wDayOfWeek;  // 0 Sunday to 6 Saturday
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};

// The current time in UTC, or the fixed time set by PlatformSetSystemTime.
void GetSystemTime(SYSTEMTIME *time);

// Test hook: GetSystemTime reports this time from now on; null returns to the real clock.
void PlatformSetSystemTime(const SYSTEMTIME *time);

// The process clock's tick count (the C library clock()), or the fixed count set by PlatformSetTickCount.
DWORD GetTickCount();

// Test hook: GetTickCount reports this count from now on; null returns to the real clock.
void PlatformSetTickCount(const DWORD *ticks);

// Pauses the calling thread for milliseconds, or returns at once while tests have switched pauses off.
void Sleep(DWORD milliseconds);
// Test hook: off makes Sleep return at once (on again: the real pause). Returns the milliseconds asked
// for by Sleep since the last call of this hook.
DWORD PlatformSetSleepOff(bool off);
