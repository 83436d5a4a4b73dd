/*
** The keyboard state of the Windows layer. No keyboard is read: every key is up until a test holds it
** down, so that code asking whether Alt or Ctrl is held sees what the test arranged.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>

typedef int16_t SHORT;

// Virtual-key codes this layer is asked about.
constexpr int32_t kVK_CONTROL = 0x11, kVK_MENU = 0x12;

// As Windows: negative (high bit set) while the key is held down, 0 while it is up.
SHORT GetKeyState(int32_t virtualKey);
// Holds the key down (down set) or lets it go.
void PlatformSetKeyDown(int32_t virtualKey, bool down);
// Lets every key go.
void PlatformReleaseAllKeys();
