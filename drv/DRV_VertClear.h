/*
** Vertical-clearance paths: a vehicle driven over a ground profile in a profile view (x distance
** along, y elevation) instead of a plan. Each point puts the vehicle's rear axles on the ground line,
** giving every unit its pitch (its Angle), every rear axle of a multi-axle unit its height adjustment,
** and a "Vehicle Grounded" warning wherever the body outline cuts the ground. The path engine sends
** every section of such a path back to CalculateVerticalClearanceSectionSteps (DRV_PATHCMD.h).
**
** Surprising on purpose:
** - VerticalClearance (1 or 2) is the side on which heights are set off: at the unit angle - pi/2 for
**   1 (a line walked left to right), + pi/2 for 2; angles are reduced to [-pi, pi], and the mean pitch
**   of values on both sides of +-pi is taken about pi.
** - A point that ends on over-articulation in pitch fails the section (-1), like the guided stepper.
** - A refused or declined new path is deleted through the host; when the host answers 1 the caller's
**   pointer is cleared, since the deleted entity freed the record.
*/
#pragma once
#include "drv/DRV_SCVERTEX.h"

#include <cstdint>

struct ObjectMapEntry;
struct SpineVehicle;

// The default-value question (10435, 10139 or 10434, Yes/No with a warning icon) for the rearmost unit
// with a default height or ground clearance, its UnitNo as %1; 1 when there is none or the user goes on,
// 0 when declined. The vertical-clearance drive and the 3D clearance check ask it.
int32_t AcceptDefaultValues(const SpineVehicle *vehicle);

// Creates (from vehicle, when *path is null) or extends a vertical-clearance path along the profile line
// first..last from the end nearer pick (may be null). 1 for a missing argument or a declined default-value
// question (the new path deleted); -1 for a refused vehicle (the new path deleted); CreatePathInDrawing's
// failing result; else the section's result (-1 when its stepping failed). `entity` is not read.
int32_t VerticalClearancePointList(PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                                   const sPoint *pick, const CADObjectIdentifier *entity);
// Puts the vehicle of point on the profile track from vertex `from` backwards: the first unit's reference
// at reference, offset `offset` along it. *smallest and *largest (may be null) are lowered and raised by
// the axle height adjustments; *deviation (may be null) is set to 0. 1; -1 when an axle finds no ground.
int32_t PlaceVehicleOnProfile(PathHeader *path, PathPoint *point, sPLineVertex *from, const sPoint &reference,
                              double offset, double *deviation, double *smallest, double *largest);
// The point's unit locations on level ground as the profile view shows them (steering 0); vehicles the
// mode cannot place (a unit without rear axle, a first unit without front axle, not an ordinary
// vehicle) get every angle 0. 1; -1 for a null argument.
int32_t CalculateProfileViewSpineAngles(PathHeader *path, PathPoint *point);
