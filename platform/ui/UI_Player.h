/*
** The animation player of the user-interface stand-in (UI_AnimationPlayer.cpp) and what it uses of the
** stand-in's main file (UI_Main.cpp): the block's slots, the call record and the host's script lines.
*/
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct PathHeader;

// ShowAnimationDialog: plays the paths in 3D, frame by frame, through the full-host module's animation
// services. The host's script line "@ShowAnimationDialog frames=<n> keep=<0|1>" sets the number of
// frames (default 12) and whether the vehicles stay shown at the last frame (default 0: everything is put
// back). 1 (also for no paths); -11 when the memory or animation services are absent; -1 when the
// animation layer cannot be made.
int32_t UIPlayAnimation(PathHeader *const *paths, int32_t count);

// The player's frame f (from 0) of n shows point round(f (count - 1) / (n - 1)) of a path of count points;
// a single frame shows the last point.
int32_t UIAnimationPointIndex(int32_t frame, int32_t frames, int32_t count);

// ---- from UI_Main.cpp ----
// The slot at offset while the block is set and its provider's gone flag is 0, else null.
void *UILiveSlot(uint32_t offset, uint32_t goneFlag);
// Records a call (read back through the control interface).
void UIRecordCall(const std::u16string &call);
// The values of a waiting script line "@<name> <values>", used up: true; none waiting: false.
bool UITakeDialogValues(const char16_t *name, std::u16string *values);
// The whole number at *at of text, ended by a blank or the text's end: true, *at moved past it.
bool UIReadWholeNumber(const std::u16string &text, size_t *at, int32_t *value);
