/*
** Recorded message boxes (see WinMessageBox.h). One record list per process: this library is shared.
*/
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {
// MessageBoxW picks an answer, stores the box in gBoxes and echoes it under gLock, which the queue
// and clear calls take too. A queued answer goes before the default and serves one box.
std::mutex gLock;
std::vector<RecordedMessageBox> gBoxes;
std::deque<int32_t> gAnswers;
bool gEcho = false;

int32_t DefaultAnswer(UINT type) {
  // The mask drops icon and other flag bits, so MB_YESNO with an icon still gives IDYES.
  switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO: return IDYES;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}
}  // namespace

int32_t MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  std::lock_guard<std::mutex> guard(gLock);
  int32_t answer = DefaultAnswer(type);
  if (!gAnswers.empty()) {
    answer = gAnswers.front();
    gAnswers.pop_front();
  }
  gBoxes.push_back({owner, text ? text : u"", caption ? caption : u"", type, answer});
  // Runs with gLock held, so the echo must not take that non-recursive mutex itself.
  PlatformEchoMessageBox(text, caption);
  return answer;
}

const std::vector<RecordedMessageBox> &PlatformMessageBoxes() { return gBoxes; }

void PlatformClearMessageBoxes() {
  std::lock_guard<std::mutex> guard(gLock);
  gBoxes.clear();
  // Unused answers go too, or they would answer boxes raised after the clear.
  gAnswers.clear();
}

void PlatformQueueMessageBoxAnswer(int32_t answer) {
  std::lock_guard<std::mutex> guard(gLock);
  gAnswers.push_back(answer);
}

void PlatformSetMessageBoxEcho(bool on) { gEcho = on; }

bool PlatformMessageBoxEchoing() { return gEcho; }

void PlatformEchoMessageBox(LPCWSTR text, LPCWSTR caption) {
  if (!gEcho) return;
  std::printf("[%s] %s\n", Utf16ToUtf8(caption ? caption : u"").c_str(), Utf16ToUtf8(text ? text : u"").c_str());
  std::fflush(stdout);
}
