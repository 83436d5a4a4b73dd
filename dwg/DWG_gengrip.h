/*
** Grips of drawing entities: the operations on a DwgEntityGripList (the grip records themselves are
** defined with the drawing-model records in DWG_DWGENTS.h).
**
** A list's changed flag is set whenever its content changes, so the host knows to fetch the grips anew.
** Whoever holds a current-grip pointer into a list clears it when the list is released.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

// Frees the tooltip text of every grip and the grips themselves, leaves the list empty and sets its
// changed flag to 1. Returns 1 (also for null).
int32_t ReleaseDwgEntityGripList(DwgEntityGripList *list);
