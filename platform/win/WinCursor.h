/*
** The mouse cursor of the Windows layer. Nothing is drawn: the current cursor is a recorded handle
** that starts as the arrow, so tests can see which cursor the engine left showing.
*/
#pragma once
#include "platform/win/WinTypes.h"

typedef struct HICON__ *HCURSOR;

// Resource ids of the system cursors this layer knows.
enum : uintptr_t { kIDC_ARROW = 32512, kIDC_WAIT = 32514 };

// The system cursor of a resource id (instance must be null); null for an id this layer does not know.
HCURSOR LoadCursorW(HINSTANCE instance, uintptr_t cursorID);
// Makes cursor the current one; returns the previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// Puts the arrow back as the current cursor.
void PlatformResetCursor();
