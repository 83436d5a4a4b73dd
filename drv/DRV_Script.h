/*
** Path scripts: the decoder of one script line (its command, values, readable description and error
** text) and the run of a drawing's script lines on a path. A script line is outside input: the decoder
** reads any text without overrunning, and every length it writes is bounded.
*/
#pragma once
#include "inc/ScriptCommandValues.h"

#include <cstdint>

struct DrawingSettings;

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
