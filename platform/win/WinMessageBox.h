/*
** Message boxes of the Windows layer. Nothing is shown: every box is recorded (owner, text, caption,
** type) so that tests can assert on it, answered from a queue of answers when one was given, and
** otherwise answered with the box type's default button. Programs can ask for boxes to be echoed to
** standard output.
*/
#pragma once
#include "platform/win/WinTypes.h"
#include <string>
#include <vector>

struct RecordedMessageBox {
  HWND owner;
  std::u16string text;
  std::u16string caption;
  UINT type;
  int32_t answer;
};

int32_t MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

const std::vector<RecordedMessageBox> &PlatformMessageBoxes();
void PlatformClearMessageBoxes();
// The next box is answered with this value (first in, first out).
void PlatformQueueMessageBoxAnswer(int32_t answer);
// Echo each box as "[caption] text" to standard output.
void PlatformSetMessageBoxEcho(bool on);
bool PlatformMessageBoxEchoing();
// Echoes a box that a module words and answers itself (not recorded here), as every box is echoed.
void PlatformEchoMessageBox(LPCWSTR text, LPCWSTR caption);
