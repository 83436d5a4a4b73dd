/*
** Step checks of the section steppers: after every step CheckPathStep enforces the full lock and the
** length limit of a section and evaluates the section's stop conditions (StopFlags), taking a shortened
** last step where the target lies inside the step; FinishSectionSteps closes a stepped section and hands
** its last point to the next one.
**
** The stop conditions are evaluated in the order 1, 8, 4, 0x100, 0x200, 32, 64, 128; each one that fires
** adds 1 to the caller's stop counter, and any non-zero counter ends the caller's loop.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

// Section StopFlags bits.
constexpr uint32_t kStopAtLength = 1;
constexpr uint32_t kStopAtTarget = 4;
constexpr uint32_t kStopOnSettledSteering = 8;
constexpr uint32_t kStopAtHeading = 32;
constexpr uint32_t kStopAtUnitHeading = 64;
constexpr uint32_t kStopAtArticulation = 128;
constexpr uint32_t kStopAbeamOfTarget = 0x100;
constexpr uint32_t kStopWhenStraight = 0x200;

// The check after one step of section (selector: that of the step; remaining: the distance still to
// drive; result: the step's). Returns the result to continue with: 1, or -1 with the reason in the last
// point (bit 1 over the full lock, bit 8 section too long), or the step's own failure unchanged.
int32_t CheckPathStep(PathHeader *path, PathSection *section, int32_t selector, int32_t *stopCounter, double remaining,
                      int32_t result);
// Closes a stepped section: bit 64 unless result is 1 and the last point has no error bit; the next
// section starts at the last point, or every following section fails; the last section without a
// target command (1, 4) records its end as RequestedPoint. Returns result.
int32_t FinishSectionSteps(PathHeader *path, PathSection *section, int32_t result);
