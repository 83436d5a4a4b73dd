/*
** The manual ("classic") drive: a path steered request by request. Each ClassicMove lengthens the
** path's last section or appends a new one and has the path engine compute it; the drawing entity is
** written once, when the drive finishes. Keeps no records of its own: the drive's only state is the
** path's ManualDriveStart marker (run time only).
*/
#pragma once
#include <cstdint>

struct PathHeader;

// Begins a drive: empty status text, no report selection, the last section (or none) kept as the
// drive's start marker. 1 (also for a null path, which is left alone).
int32_t ClassicDriveStart(PathHeader *path);
// One request. newSection nonzero forbids lengthening the last section; direction 0 forward, 1 reverse;
// straight nonzero asks for a straight drive (honoured only while the steered axle leads); steering a
// fraction of the steered unit's lock (sign = side, clamped to +-1.5); steps in model steps. 1 when
// nothing is done (no path, steps below 1e-20, no last point, or a last point with an error bit), else
// the result of CalculateSectionSteps for the section.
int32_t ClassicMove(PathHeader *path, int32_t newSection, int32_t direction, int32_t straight, double steering,
                    double steps);
// Ends a drive: clears the start marker and writes the path to its entity (WritePathToDrawing, switch
// 1). 1 (also for a null path).
int32_t ClassicDriveFinish(PathHeader *path);
