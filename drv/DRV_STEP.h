/*
** The unit stepping core of the path engine: one step of a path. A step appends one PathPoint (one
** pool pop, nothing else allocated), moves one unit (the steered unit, or the unit leading in the
** direction of travel) along the arc of its steering, places every other unit through its couplings,
** and checks the steering lock, the steering rate and the articulation on the new point. Every section
** stepper calls TakeAPathStep; the trial drives of the target solver call StepSteeredUnit on scratch
** points with a scratch StepCache.
**
** Lengths are drawing units, angles radians anticlockwise from +X reduced with modAngle. Steering is
** positive to the left; a unit with a negative wheelbase (cut-in ahead of its steered axle) turns with
** it negated.
**
** Surprising on purpose:
** - The step length a caller passes is a size; it is negated here in reverse, and the new point's
**   StepLengthInDU is its absolute value.
** - Forwards, the arc of a steering ramp uses the mean of the old and new steering; in reverse with two
**   or more units it uses the new value (the trailer leads and reacts to the steering at once).
** - A failed step still leaves its point in the path with the reason in its StatusFlags (1 over steered,
**   2 turned too fast, 4 over articulated, 32 a unit not placed or a bad selector); the caller drops it
**   or stops.
*/
#pragma once
#include "drv/DRV_PATH.h"

#include <cstdint>

struct SpineUnit;

// Point StatusFlags bits of a step.
constexpr uint32_t kPointOverSteered = 1;
constexpr uint32_t kPointTurnedTooFast = 2;
constexpr uint32_t kPointOverArticulated = 4;
constexpr uint32_t kPointSectionTooLong = 8;
constexpr uint32_t kPointUnitNotPlaced = 32;
constexpr uint32_t kPointSteeringReached = 0x100;
constexpr uint32_t kPointErrorBits = 0x3F;
constexpr uint32_t kPointSecondaryActive = 0x4000;
constexpr uint32_t kPointSecondaryReached = 0x8000;
constexpr uint32_t kPointSecondaryState = 0x10000;
constexpr uint32_t kPointSecondaryBits = 0x1C000;

// Section StatusFlags bits the steppers use.
constexpr uint32_t kSectionNew = 2;  // added, not driven yet
constexpr uint32_t kSectionStraight = 4;
constexpr uint32_t kSectionStopOnBearing = 8;
constexpr uint32_t kSectionAimAtTarget = 16;
constexpr uint32_t kSectionToTarget = 32;
constexpr uint32_t kSectionFailed = 64;

// Steering within this of 0 drives straight.
constexpr double kStraightSteering = 1e-11;

// One step of length stepLength (a size) for section. selector 0 moves the steered unit; 1 the unit
// leading in the direction of travel (unit 0 forwards, the last unit in reverse), its steering virtual
// unless it is the steered unit. Any other selector: the new point (a copy of the last) gets bit 32 and
// the result is -1. articulation non-zero checks the articulation limits. Adds 1 to TotalSteps also when
// the step fails. 1, or -1 with the reason in the new point's StatusFlags (-1 without a point when the
// path, section, vehicle or memory is missing).
int32_t TakeAPathStep(PathHeader *path, PathSection *section, int32_t selector, double stepLength, int32_t articulation);

// Moves unit g (whose locations are lastLocation at last and newLocation at newPoint) by stepLength
// (a size) with the section's steering; places the coupling point of the unit behind it (nextLocation,
// the entry after newLocation). cache null: the section's StepCache. steering (optional) receives the
// steering of the arc. 1, or -1 (no start point, no steered unit, reverse tangential turn, bad input).
int32_t StepSteeredUnit(PathHeader *path, PathSection *section, StepCache *cache, int32_t g, int32_t virtualSteering,
                        double stepLength, PathPoint *last, const UnitLocation *lastLocation, PathPoint *newPoint,
                        UnitLocation *newLocation, UnitLocation *nextLocation, double *steering);

// One arc move of a unit's steered-axle point S by the signed stepLength with steering s and wheelbase L
// (cut-in minus steered-axle offset): on the circle of radius L / sin s (s negated for a negative L),
// straight within 1e-11 of 0, or along RequestedBearing by |stepLength| while the section drives
// straight. The new Angle follows the hitch-follow rule, the new Point lies EFSteeredAxleOffset ahead of
// the new axle point. cache (optional) counts the move. Returns 1.
int32_t MoveSteeredAxlePoint(PathSection *section, StepCache *cache, const SpineUnit *unit,
                             const UnitLocation *lastLocation, const sPoint *steeredAxle, double stepLength,
                             double s, double wheelbase, UnitLocation *newLocation, sPoint *newSteeredAxle);

// Places every unit but g at newPoint from its move between last and newPoint, derives the physical
// steering when it is not the moved unit's own (or forcedCheck), checks the lock and rate, and the
// articulation when asked; then the path location points, TotalLengthInDU and the distance from the
// start. 1 or -1 (bits as TakeAPathStep).
int32_t PlaceFollowingUnits(PathHeader *path, PathSection *section, int32_t virtualSteering, int32_t g,
                            int32_t articulation, int32_t movedSteering, int32_t forcedCheck, double steering,
                            PathPoint *last, PathPoint *newPoint);

// Unit u behind the moved unit: its Point (the coupling) was placed by the unit ahead; turns it with
// the hitch-follow rule (or its secondary steering) and places the coupling of the unit behind. Also
// used to re-place one unit. 1; -1 when the geometry gives no finite position or for bad input.
int32_t StepTrailingUnit(PathHeader *path, PathSection *section, PathPoint *last, PathPoint *newPoint, int32_t u);
// Unit u ahead of the moved unit: turned by the move of its rear coupling (the new Point of unit u + 1)
// and placed so that its rear coupling lies there. 1; -1 as StepTrailingUnit.
int32_t StepLeadingUnit(PathHeader *path, PathSection *section, PathPoint *last, PathPoint *newPoint, int32_t u);

// The leading path location point of point for section (front forwards, rear in reverse).
const sPoint &LeadingLocationPoint(const PathSection *section, const PathPoint *point);
// The heading of the steered wheels of a unit at angle with steering (minus for a rear-steered unit),
// plus pi forwards.
double SteeredWheelHeading(double angle, double steering, int32_t rearSteered, int32_t direction);
// 1 when the model can be stepped: StorageIntervalInDU and MaxPathSectionSteps above 0.
int32_t ModelCanStep(const PathModel *model);
