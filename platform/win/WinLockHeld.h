/*
** Locks that live in function statics, made on first use, and a critical section held for a scope: the
** module-wide locks are made where they are first asked for, so no start-up order can leave one unmade.
*/
#pragma once
#include "platform/win/WinLock.h"

#include <vector>

// The locks a module made, deleted as the module's statics go (it is unloaded, or the program ends): a
// lock must not outlive the module whose static holds it.
struct MadeLocks {
  std::vector<CRITICAL_SECTION *> locks;
  ~MadeLocks() {
    for (CRITICAL_SECTION *c : locks) DeleteCriticalSection(c);
  }
};

inline CRITICAL_SECTION &MakeLock(CRITICAL_SECTION &c) {
  static MadeLocks made;
  InitializeCriticalSection(&c);
  made.locks.push_back(&c);
  return c;
}

// A lock of a module that is loaded and unloaded in one process: deleted with the module's statics.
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
