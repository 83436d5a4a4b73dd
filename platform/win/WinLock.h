/*
** Critical sections of the Windows layer: process-local, re-entrant locks with the Windows calls'
** names. The thread that holds one may enter it again; each Enter needs its own Leave.
**
** A CRITICAL_SECTION holds a pointer to its lock, made by InitializeCriticalSection and freed by
** DeleteCriticalSection; entering one that was never initialised (or was deleted) does nothing, so a
** module whose start-up did not run cannot deadlock or crash on it.
*/
#pragma once
#include "platform/win/WinTypes.h"

struct CRITICAL_SECTION {
  void *Lock;  // a re-entrant lock of the layer; null before initialisation
};

void InitializeCriticalSection(CRITICAL_SECTION *section);
void DeleteCriticalSection(CRITICAL_SECTION *section);
void EnterCriticalSection(CRITICAL_SECTION *section);
void LeaveCriticalSection(CRITICAL_SECTION *section);
