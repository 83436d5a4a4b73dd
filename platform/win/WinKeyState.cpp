/*
** The keyboard state stand-in (see WinKeyState.h): a set of held keys, one per process.
*/
#include "platform/win/WinKeyState.h"

#include <mutex>
#include <set>

namespace {

std::mutex gKeyLock;
std::set<int32_t> &HeldKeys() {
  static std::set<int32_t> keys;
  return keys;
}

}  // namespace

SHORT GetKeyState(int32_t virtualKey) {
  std::lock_guard<std::mutex> hold(gKeyLock);
  return HeldKeys().count(virtualKey) ? SHORT(-32768) : SHORT(0);
}

void PlatformSetKeyDown(int32_t virtualKey, bool down) {
  std::lock_guard<std::mutex> hold(gKeyLock);
  if (down) HeldKeys().insert(virtualKey);
  else HeldKeys().erase(virtualKey);
}

void PlatformReleaseAllKeys() {
  std::lock_guard<std::mutex> hold(gKeyLock);
  HeldKeys().clear();
}
