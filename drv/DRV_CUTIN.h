/*
** Cut-in points and steering geometry of spine units. A unit turns about a centre on the perpendicular
** through its cut-in point: the effective fixed axle, moved along the unit by linked steering in the
** ratio of the two axle angles. Also the effective track of an axle, the linkage proportion, the limit
** of a linked wheel angle, and the steering geometry that the spine-vehicle build stores for the
** steered unit (maximum virtual and real wheel angles from the library's turn radius, lock angle or
** virtual angle).
**
** Positions are x values along the unit from its datum (growing rearwards), drawing units; angles
** radians. The sign of a speed picks the direction: zero or positive uses EFAxleOffset and
** EFSteeredAxleOffset, negative their Reverse fields. Nothing here allocates.
** The steering and articulation limits of a path's model are in DRV_STEPGEOM.h.
*/
#pragma once
#include "db/DB_RECORDS.h"

#include <cstdint>

struct PathHeader;
struct PathModel;
struct SpineAxle;
struct SpineUnit;

// The cut-in x of the unit at articulation (or, for the steered unit, virtual steering) angle into
// *cutin (optional). model (optional) may ask for the manual linkage override; manualPosition 0 .. 1
// picks within its range; refine runs the refinement against a limited linked wheel angle. Returns 1, or
// -1 when the linkage lookup fails or the proportion kind is unknown (the output is then 0).
int32_t CutinOffset(const SpineUnit *unit, double speed, PathModel *model, double manualPosition, double *cutin,
                    double angle, int32_t refine);
// The largest and smallest cut-in of unit unitIndex of the path's vehicle over the model's direction
// (0 forwards, 1 reverse). 1; -1 without a path, vehicle, unit or output.
int32_t CalcMinAndMaxCutinOffset(PathHeader *path, PathModel *model, int32_t direction, int32_t unitIndex,
                                 double *maxCutin, double *minCutin);
// The track that steering geometry uses for an axle (0 without one).
double GetEffectiveSpineAxleTrack(const SpineAxle *axle);
// The linkage proportion and its kind (-1 angle ratio, -2 tangent ratio, -3 a length) for speed and
// angle. Kind 0 and proportion 0 without variable linked steering; -1 when it has no rules, else 1.
int32_t GetLinkageProportion(const SpineUnit *unit, double speed, double angle, int32_t *kind, double *proportion);
// The x of the centre of a tandem bogie set whose last axle is last (mirrored for a rear set).
double TandemBogieCentre(const SpineAxle &last, int32_t front);
// The linked angle scaled down so that the linked axle set's widest wheel angle stays within limit.
double LimitLinkedWheelAngle(const SpineUnit *unit, const double *cutin, double wheelbase, double linkedAngle,
                             double limit, int32_t rearSteered);
// The steering geometry of the steered unit: fills CalculatedMaxWheelAngle, CalculatedMaxVirtualWheelAngle
// (radians) and SteeringLimitedByOtherFactors; the cut-in at the final virtual angle, the turning radius
// and the virtual angle go to the outputs (each optional). 1, or -50 (no solution, zero angle, degenerate
// wheel geometry, no convergence), -59 (real angle above pi/2), -60 (virtual angle above pi/2), -74
// (zero MaxVirtualSteeringAngle), -75 (lock angle not positive), -1 (unsupported axle set in lock mode),
// or the turn-radius solver's code.
int32_t CalcUnitSteeringGeometry(LibraryFileDetails *library, SpineUnit *unit, double factor, double speed,
                                 double *cutin, double *radius, double *virtualAngle);

// The speed of the model's direction (0 forwards, 1 reverse) in internal units, negative in reverse.
double ModelDirectionSpeed(const PathModel *model, int32_t direction);
