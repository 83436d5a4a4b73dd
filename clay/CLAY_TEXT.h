/*
** Texts by number and the display of messages.
** Text ids run from 10001 to 11958; buffer sizes given to the lookup are in BYTES.
*/
#pragma once
#include "platform/win/WinTypes.h"

// The text of id in the user-interface language, with %1..%4 replaced by a1..a4 (null allowed), cut
// to bufferBytes/2 - 1 characters. 1 when found; -1 when not (buffer emptied) or the buffer is null
// or smaller than 2 bytes.
int32_t GetPNCoreString(uint32_t id, char16_t *buffer, int32_t bufferBytes, const char16_t *a1,
                        const char16_t *a2, const char16_t *a3, const char16_t *a4);
// Builds the text of id and writes it to the host text channel.
void DisplayCoreString(uint32_t id, const char16_t *a1, const char16_t *a2);
// Shows text in a message box when boxes are enabled, else writes it to the host text channel and
// returns defaultResult.
int32_t DisplayMsgBoxText(HWND owner, const char16_t *text, const char16_t *title, UINT flags, int32_t defaultResult);
// Allows message boxes for the rest of the process.
void EnableMessageBoxes();
// The caption of every message box.
const char16_t *GetProductTitle(bool civilTitle);
