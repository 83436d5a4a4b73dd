/*
** The nested hourglass (wait) cursor of long operations. One nesting count for the process: the host
** modules reach the same functions through slots 64 and 72, so every level shares it. The state lives
** in this module, not in the block.
*/
#pragma once
#include <cstdint>

// Switches the hourglass on for the process; until then On and Off change no cursor, but On counts.
void EnableHourGlassCursor();
// Shows the wait cursor when the outermost level begins (keeping the cursor that was current); inner
// levels only count. The count grows by 1 in every case. Returns 1. Slot 64.
int32_t HourGlassCursorOn();
// Ends one level: nothing when disabled or the count is 0; the kept cursor comes back when the count
// reaches 0. Returns 1. Slot 72.
int32_t HourGlassCursorOff();
// The current nesting count.
uint32_t HourGlassNestingCount();
