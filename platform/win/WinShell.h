/*
** The shell's "open" of a document or web address, as far as the modules use it. Nothing is started:
** every request is recorded (verb, file, show command) so that tests see what would have opened.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <string>
#include <vector>

constexpr INT SW_SHOWNORMAL = 1;

struct PlatformShellRequest {
  std::u16string verb;
  std::u16string file;
  INT show = 0;
};

// Records the request and answers 42 (above 32: the shell accepted it); 2 (file not found) for an empty
// file.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR folder, INT show);
const std::vector<PlatformShellRequest> &PlatformShellRecord();
void PlatformClearShellRecord();
