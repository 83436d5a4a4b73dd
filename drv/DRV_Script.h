/*
** Path scripts: the decoder of one script line (its command, values, readable description and error
** text) and the run of a drawing's script lines on a path. A script line is outside input: the decoder
** reads any text without overrunning, and every length it writes is bounded.
*/
#pragma once
#include "inc/ScriptCommandValues.h"

#include <cstdint>

struct DrawingSettings;
struct ObjectMapEntry;
struct PathHeader;

// Decodes line (null: empty) with the lengths in the settings' current script length unit (settings
// null: the current drawing's; no unit: metres). The description (up to 1023 units and a terminator
// into description, which holds kScriptTextChars) and values are filled when given. 1; -1 for a line in
// error, whose message is in values->Message.
int32_t DecodeScriptCommand(DrawingSettings *settings, const char16_t *line, char16_t *description,
                            ScriptCommandValues *values);
// Begins a run of the settings' script lines (settings null: the current drawing's): the script length
// unit becomes metres, an undo sub-command boundary (1355) is marked, the next line is the first and the
// run's skip flags are cleared. 1; -1 with 10630 on the command line when there are no lines (or no
// settings), with 10631 when the unit "m" is missing.
int32_t StartScriptCommand(DrawingSettings *settings);
// Runs the settings' script lines (settings null: the current drawing's) from the next one on *path
// (null: made by the first line that needs a path, with vehicle or, when that is null, the vehicle the
// user chooses). 1 when the last line has run; 3 when a line waits for the user (*state 14, *code the
// line's command code; the next call resumes after it, or with the same line after a path was made);
// -1 on failure, with its message on the command line (a failed drive line or copy clears *path).
int32_t NextScriptCommand(DrawingSettings *settings, PathHeader **path, ObjectMapEntry *vehicle, int32_t *state,
                          int32_t *code);
