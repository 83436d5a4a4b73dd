/*
** The user-interface module stand-in's drive dialogs (UI_Drive.cpp) and the recording and script
** helpers of UI_Main.cpp they share.
*/
#pragma once
#include <cstdint>
#include <string>

struct ObjectMapEntry;
#include "platform/win/WinTypes.h"

// UI_Main.cpp: records a call (UI_Player.h); the result of a waiting script line "@<name> <result>"
// (else fallback); the values of such a line, used up (false without one; UI_Player.h).
void UIRecordCall(const std::u16string &call);
int32_t UIScriptedResult(const char16_t *name, int32_t fallback);
bool UITakeDialogValues(const char16_t *name, std::u16string *values);

namespace ui_drive {
// "@ShowDriveControllerDialog <result>", "@GetFollowSettings <result>", "@GetGuidedSettings <result>": 1
// by default.
int32_t ShowDriveControllerDialog(void *path);
int32_t GetFollowSettings(HWND owner, void *path);
int32_t GetGuidedSettings(HWND owner, void *path);
// The drive-option dialog: 1 with *option the next option ("@GetCommandDriveOption <option>", 1 by
// default, which leaves the drive).
int32_t GetCommandDriveOption(void *path, int32_t *option);
// The value-prompt dialog: opening it sets its key table (every key 0 but 100, the mode it is opened
// with) and then the values of a waiting line "@ValuePrompt key=value ...". 1.
int32_t ShowValuePromptDialog(void *path, int32_t mode);
// Reads (write 0) or stores (write 1) *value under key: 1, or -1 for a key the dialog does not hold or a
// null value.
int32_t GetValuePromptValue(int32_t key, double *value, int32_t write);
int32_t KillValuePromptDialog();
int32_t ResetValuePromptOneOffButtons();
// "@SelectVehicle [option=<drive option>] [<library file> <vehicle name>]": the drive option picked in the
// dialog stored under the value-prompt key 100 (where the drive reads it); the library opened (once per
// file) and its vehicle of that name: 1; 0 when either cannot be found (said by the recorded call); -1
// without such a line, -2 for a line that names no vehicle.
int32_t ScriptedVehicle(ObjectMapEntry **vehicle);
// Forgets the key table and the opened libraries' handles (they stay open in the engine).
void Reset();
}  // namespace ui_drive
