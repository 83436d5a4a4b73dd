/*
** The system clock of the Windows layer: the current UTC time with milliseconds, as GetSystemTime
** gives it. Tests can fix the time the clock reports.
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
