/*
** The performance counter of the Windows layer, over the monotonic clock: counts of 100 ns (a
** frequency of 10,000,000 per second, as current Windows reports), never going back.
*/
#pragma once
#include "platform/win/WinTypes.h"

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};

// The current counter reading; TRUE, or FALSE for a null argument.
BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
// Counts per second; TRUE, or FALSE for a null argument.
BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);
