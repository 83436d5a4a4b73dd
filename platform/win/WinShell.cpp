/*
** The recorded shell requests (see WinShell.h).
*/
#include "platform/win/WinShell.h"

#include <mutex>

namespace {

// One process-wide list holds the requests, and the mutex serialises appending with clearing.
// PlatformShellRecord hands out a reference to that live list, so a later ShellExecuteW or clear
// changes what its holder sees.
std::mutex gLock;
std::vector<PlatformShellRequest> gRequests;

}  // namespace

HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR, LPCWSTR, INT show) {
  if (!file || !*file) return reinterpret_cast<HINSTANCE>(2);
  std::lock_guard<std::mutex> guard(gLock);
  gRequests.push_back(PlatformShellRequest{verb ? verb : u"", file, show});
  return reinterpret_cast<HINSTANCE>(42);
}

const std::vector<PlatformShellRequest> &PlatformShellRecord() { return gRequests; }

void PlatformClearShellRecord() {
  std::lock_guard<std::mutex> guard(gLock);
  gRequests.clear();
}
