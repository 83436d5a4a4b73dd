/*
** Polyline following: a path driven along a picked line with the path location point of the
** direction's reference unit (PathUnitNumber) kept on the line step by step. FollowsPLine drives to the
** line's start when needed, adds a follow section (command 10) whose ControllingPLine is the line
** resampled at the step length (DRV_SCVERTEX.h) and steps it; when the vehicle cannot follow at the
** model's design speed (or lock-to-lock distance) it offers to bisect for the fastest value that can.
** CalculateFollowSectionSteps is the stepper of command-10 sections.
**
** Surprising on purpose:
** - The line is walked arc by arc: each arc is the circle through the present reference point and the
**   next two list vertices, and each step's steering is bisected until the location point lies on it.
**   Three collinear points make a straight line, held the same way by its side.
** - An arc on which the vehicle makes 51 steps without reaching its next vertex ends the walk, its last
**   step dropped: the line turns tighter than the vehicle can.
** - A model that the speed search changes is split off at the follow section when the section is not
**   its first (SetSectionModelSettings), so earlier sections keep theirs.
** - A cancel in the please-wait dialog keeps the steps done and answers 1: the user chose to stop.
*/
#pragma once
#include "drv/DRV_PATH.h"
#include "drv/DRV_SCVERTEX.h"

#include <cstdint>

// The steps a follow with model may take (its own budget of section lengths, bounded absolutely): a line
// longer than this many steps is refused by every follow mode before anything is stored.
int64_t FollowStepBudget(const PathModel *model);
// Whether a line of length (drawing units) lies within model's step budget (false without a model).
bool FitsFollowStepBudget(const PathModel *model, double length);
// Drives path along line (drawing units) in direction (0 forward, 1 reverse), from its first vertex or
// (fromEnd) its last. silent: no please-wait dialog and no question; noLimits: steering rate, limits and
// dynamics off for the run. The follow's result: 1, -1 when it failed (error bits on the last point),
// or a negative code; 1 for a line of fewer than two vertices (nothing done).
int32_t FollowsPLine(PathHeader *path, int32_t silent, int32_t noLimits, int32_t direction, int32_t fromEnd,
                     const sPLine *line);
// FollowsPLine (not silent, with limits) along the FollowPts list from first to its end, each node's
// point, z and bulge a vertex in list order. Its result; -1 without a path or list.
int32_t FollowPtsAlongsPLine(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first);
// Steps section (null: the path's last) again with value as its speed (speedLimited) or lock-to-lock
// distance (lockToLockLimited) in the units of the model's direction; value 0 switches the limit off.
// vertices is the range of the progress; progress (may be null) counts the arcs for the please-wait
// dialog. The result of CalculateFollowSectionSteps.
int32_t FollowSectionWithSpeed(PathHeader *path, int32_t direction, PathSection *section, int32_t noLimits,
                               int32_t speedLimited, int32_t lockToLockLimited, double value, int32_t vertices,
                               int32_t *progress);
// The stepper of command-10 sections (null: the path's last section). With progress set and a counter,
// the please-wait dialog is updated every 64 arcs and asked for a cancel. 1 (also when there is nothing
// to follow, and after a cancel); -1 when a step failed (reason in the last point's StatusFlags) or the
// line turns too tight.
int32_t CalculateFollowSectionSteps(PathHeader *path, PathSection *section, int32_t progress, int32_t *counter);
// The speed kept after a search whose last success was lo: trunc(lo x 100 - 0.5) / 100 (12.30 gives
// 12.29, whole-number truncation).
double KeptFollowSpeed(double lo);
