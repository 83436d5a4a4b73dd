/*
** Steering whiskers: while a path is previewed, short trial manoeuvres at chosen shares of full
** steering, from the current section's start (the traced path location point) and from the path's end
** (one-sided swept envelopes through the preview templates), left and right, forward and, for
** vehicles of at most two units, in reverse.
**
** Owns no record of its own: each whisker is a temporary section of a temporary copy of the path,
** both dropped before the drawing returns. The path's whisker block is refilled at every call.
**
** Surprising on purpose:
**   - A share p (thousandths of a percent) is the fraction p / 100000 within 0 .. 1; of the two shares
**     of a kind the larger is drawn first, the smaller only when not 0 and different.
**   - Everything changed for a whisker (the preview templates' colours, flags and first offset, the
**     context's path, section range, presence flags and side selection, the path's busy byte) is given
**     back on every exit, also when the context is stopped.
**   - Each whisker renews the temporary path's change stamp, so no envelope cache ever serves an
**     earlier whisker.
**   - Turning lengths c_k are the cut-in offsets (EFCutInPtOffset) of the units at the section's first
**     point; hitch lengths are the units' RearCouplingOffset. A zero sine or turning length, and an
**     arcsine out of its domain, give no angle (0) instead of a division by zero or NaN.
*/
#pragma once
#include <cstdint>

struct DoFuncData;
struct PathHeader;
struct PathSection;

// DrawSteeringWhiskers, the entry point the report processing calls, is declared with it
// (rpt/RPT_REPHNDLR.h): 0 when the context is stopped, else 1.
// One whisker on the temporary path: direction 0 forward or 1 reverse, turn side 0 or 1, from the
// section start (sectionStart) or the path's end, at fraction of the usable steering. 0 when the
// context is stopped; else 1 or the drawing's status.
int32_t DrawWhisker(DoFuncData *context, PathHeader *path, int32_t direction, int32_t side, int32_t sectionStart,
                    double fraction);
// Sets up and steps section (just added at the end of path) as the whisker. 1 when stepped without a
// failure flag on the last point, -1 otherwise.
int32_t SetUpWhiskerSection(PathHeader *path, PathSection *section, int32_t direction, int32_t side,
                            int32_t sectionStart, double fraction);
// The largest usable steering angle of section (radians; 0 none).
double CalcWhiskerSteeringAngle(PathHeader *path, PathSection *section);
// The articulation a reverse whisker of a two-unit vehicle asks for (radians; 0 none).
double CalcTrailerWhiskerAngle(PathHeader *path, PathSection *section);
// The line through the front (direction 0) or rear (1) path location points of every point of path,
// through the single-line output. Its status; 1 when there is no point.
int32_t DrawWhiskerLine(DoFuncData *context, PathHeader *path, int32_t direction);
