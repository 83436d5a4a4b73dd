/*
** Steering towards a target point: the one constant requested steering that drives a section from its
** start onto its RequestedPoint (CalcSteeringToTarget), found by trial drives on scratch points
** (TrialDriveToTarget), and the two tests with which the steppers decide that the target has been
** reached or passed (CheckTargetReached) or lies abeam or behind (CheckTargetAbeam).
**
** The target is always compared with the leading path location point: the front one forwards, the
** rear one in reverse. A trial drive never changes the section (it is saved and restored) nor the
** path's points (the trial runs on two scratch points popped from the pool and given back).
**
** Surprising on purpose:
** - A trial's miss is judged by the side of the travelled arc on which the target lies, so that the
**   bisection pulls the steering towards the target for left and right turns alike (outcome 2: more
**   steering to the left is needed, 3: more to the right).
** - A trial drive stops after 100 x MaxPathSectionSteps moves even when the steering never settles.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

// Trial outcomes.
constexpr int32_t kTrialHit = 1;
constexpr int32_t kTrialSteerLeft = 2;
constexpr int32_t kTrialSteerRight = 3;

// Sets section's RequestedSteeringAngle to the constant steering that reaches RequestedPoint from start
// (selector as TakeAPathStep). With limited given and driving forwards, a target that needs more than
// the lock gives the lock (the last trial's steering in the general case) and *limited = 1, a success;
// otherwise such a target fails and the previous steering is restored. 1 or -1 (missing start point or
// steered unit, wrong leading unit, reverse tangential turn, location point behind the cut-in point, a
// model that cannot step: then section bit 64 is set too).
int32_t CalcSteeringToTarget(PathHeader *path, PathSection *section, int32_t selector, PathPoint *start,
                             int32_t *limited);
// Drives the leading unit from start with the section's requested steering until the target is reached
// or passed, the steering settles or a circle is held, or a move fails; *outcome 1 hit, 2 or 3 missed
// (steer more left / more right), *steady 1 when the trial ended on a settled steering, *left 1 when
// the target lies left of the vehicle's forward axis at the end. 1 or -1.
int32_t TrialDriveToTarget(PathHeader *path, PathSection *section, int32_t selector, PathPoint *start, int32_t *outcome,
                           int32_t *steady, int32_t *left);
// 1 when point's leading location point reached RequestedPoint (*reached 1, within MaxDriveToErrorInDU)
// or passed it inside the step from previous (null: point's predecessor; *reached 0, *fraction the part
// of the step at which the target was abeam); else 0. lastReach: forwards on the last section the reach
// is at least the forward MinCenterLineRadius.
int32_t CheckTargetReached(PathPoint *previous, PathPoint *point, PathSection *section, int32_t *reached,
                           double *fraction, int32_t lastReach);
// 1 when the target lies abeam of or behind point's leading location point (*fraction the part of the
// last step at which it was abeam, 1.0 when within MaxDriveToErrorInDU); 0 while it lies ahead, or on
// the inside of the turn beyond the reach.
int32_t CheckTargetAbeam(PathHeader *path, PathPoint *previous, PathPoint *point, PathSection *section, double *fraction);
