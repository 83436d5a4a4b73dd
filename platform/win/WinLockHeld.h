/*
** Locks that live in function statics, made on first use, and a critical section held for a scope: the
** module-wide locks are made where they are first asked for, so no start-up order can leave one unmade.
*/
#pragma once
#include "platform/win/WinLock.h"

// A lock held in a function static, made on first use and deleted as the module's statics go (it is
// unloaded, or the program ends): a lock must not outlive the module whose static holds it.
struct OwnedLock {
  CRITICAL_SECTION section{};
  OwnedLock() { InitializeCriticalSection(&section); }
  ~OwnedLock() { DeleteCriticalSection(&section); }
  OwnedLock(const OwnedLock &) = delete;
  OwnedLock &operator=(const OwnedLock &) = delete;
};

struct Held {
  CRITICAL_SECTION &lock;
  explicit Held(CRITICAL_SECTION &l) : lock(l) { EnterCriticalSection(&lock); }
  ~Held() { LeaveCriticalSection(&lock); }
  Held(const Held &) = delete;
  Held &operator=(const Held &) = delete;
};
