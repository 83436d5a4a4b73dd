/*
** The formatting every text looked up by number goes through: "%%" folding, CR before a bare LF, and
** the placeholders %1 to %4. Pure: it reads no block and holds no state, so the user-interface module
** stand-in builds this same file into itself and formats its own texts exactly as the engine does.
*/
#pragma once
#include <cstddef>
#include <cstdint>

// Formats text in place within bufferChars characters (terminator included), in this order:
//  1. every "%%" becomes "%", scanning on after each replacement;
//  2. a line feed without a carriage return before it gets one, until the buffer is full;
//  3. a run of "%" of odd length followed by a digit 1 to 4 is a placeholder (its last "%" and the
//     digit), replaced by that argument; inserted text is not scanned again. A placeholder whose
//     argument is null ends the formatting and leaves the rest unchanged.
// A replacement that would not fit, or whose tail is 2048 characters or more, is not made.
void FormatCoreString(char16_t *buffer, size_t bufferChars, const char16_t *a1, const char16_t *a2,
                      const char16_t *a3, const char16_t *a4);
