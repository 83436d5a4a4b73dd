/*
** The title block of a turning template and the text wrapping it uses: a frame round the template, a
** strip below it with a "Title:" cell and a "Notes:" cell, and the view's title and notes wrapped into
** them. Texts are estimated n x 0.4 x h wide (n characters at height h); everything is drawn with the
** drawing's current attributes.
**
** Surprising on purpose:
**   - A word wider than the cell, met on an empty line, stays on that line, so a line never ends empty
**     and the line numbers of the words after it do not shift. Without a width and a character limit
**     every word is a line of its own.
**   - Runs of blanks separate words like one blank: a wrapped line never holds stray blanks.
*/
#pragma once
#include <cstdint>

struct DwgEntityBlock;
struct DwgEntityView;

// Line `line` (0 the first) of text wrapped for a cell of width at height (width 0: no width limit) or at
// most maxChars characters (0: no limit), cut to outChars - 1 characters into out. 1 when the text has
// that line; -1 when it has not (out then holds its last line) or is empty or null (out empty).
int32_t GetTemplateTextLine(const char16_t *text, double height, double width, int32_t maxChars, int32_t line,
                            char16_t *out, int32_t outChars);
// Adds the frame, the title strip with its divider, the identification text and the wrapped title and
// notes of view to block (to the view itself without a block). 1; -1 without a view.
int32_t CreateTemplateTitleBlock(DwgEntityView *view, DwgEntityBlock *block);
