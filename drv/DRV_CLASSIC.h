/*
** The classic steering stepper: the ordinary path sections are driven here with their requested
** steering, one step of StorageIntervalInDU at a time, until a stop condition fires. Sections with a
** recorded target (command 1) first get a constant steering aimed at it. Also the lead-unit stepping
** (the unit that leads in the direction of travel moves, with the over-lock retries and the trailer
** correction of two-unit vehicles) and the step of an interactive drag.
**
** Any C++ exception raised while a section is stepped is caught here: the section gets bit 64 and the
** result is -1. A model that cannot step (StorageIntervalInDU or MaxPathSectionSteps not above 0) is
** refused before the first step the same way: a zero step would never use up the distance.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

// Steps section from its start point. limited: a command-1 target beyond the lock is driven at full
// lock and the section stops abeam of it instead of failing. 1 or a negative code.
int32_t CalculateClassicSectionSteps(PathHeader *path, PathSection *section, int32_t limited);
// Steps of the leading unit while nothing stopped, *remaining is not 0 and the last result is 1.
// reaim: after a correction the steering is aimed at the target again (sections driving to a target).
// Returns the last step result.
int32_t TakeLeadUnitSteps(PathHeader *path, PathSection *section, double *remaining, int32_t *stopCounter, int32_t reaim);
// Two units, the second leading: steers the tractor so that the trailer turns onto the target, one step
// of stepLength at a time. *outcome (optional) 1 the articulation error changed sign, 2 it grew, 3 the
// target was reached, 4 stopped (too many steps, diverging on the first step, or a failed step).
// Returns the last step result.
int32_t SteerTrailerTowardsTarget(PathHeader *path, PathSection *section, double stepLength, int32_t *outcome);
// One step while the user drags the leading unit; *remaining reduced by the step. The step result.
int32_t TakeADraggingUnitStep(PathHeader *path, PathSection *section, double *remaining);
