/*
** Critical sections of the Windows layer over std::recursive_mutex (see WinLock.h).
*/
#include "platform/win/WinLock.h"

#include <mutex>

namespace {
// MutexOf turns the untyped Lock pointer back into the mutex, giving null for a null section or an
// unmade lock, and Enter and Leave then skip the mutex.
std::recursive_mutex *MutexOf(CRITICAL_SECTION *section) {
  return section ? static_cast<std::recursive_mutex *>(section->Lock) : nullptr;
}
}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION *section) {
  // A second call keeps the existing mutex, which a thread may be holding.
  if (section && !section->Lock) section->Lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION *section) {
  if (!section) return;
  delete MutexOf(section);
  section->Lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION *section) {
  if (std::recursive_mutex *m = MutexOf(section)) m->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION *section) {
  if (std::recursive_mutex *m = MutexOf(section)) m->unlock();
}
