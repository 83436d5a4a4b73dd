/*
** Follow mode: a vehicle driven along a line the user picked (a list of FollowPts). The vehicle is put
** at the end nearer the pick, turned along the line, and driven either by the polyline follower (one
** command-10 section) or, for an editable path, by a chain of drive-to-point sections whose targets are
** taken on the line and merged afterwards. The start placement on a picked line is shared with the
** guided and vertical-clearance drives.
**
** Surprising on purpose:
** - Unit angles point from a unit's front to its rear: a vehicle heading along the line gets the line's
**   direction + pi (not in reverse).
** - A target is skipped when its plan distance from the last target plus 0.0001 is below the least
**   spacing; a merge needs the two lengths' sum strictly below 0.75 x MaxPathSectionSteps x step.
** - A pass limit n allows n - 1 merging passes; a loop past a full circle at minimum radius makes a
**   second attempt with one pass fewer than the first made.
** - Segment walk: a cut counts only when it lies strictly farther along the line than the current
**   point, so a segment length of 0 or less drives the line's start and far end only.
*/
#pragma once
#include "drv/DRV_SCVERTEX.h"

#include <cstdint>

struct ObjectMapEntry;

// SpineVehicleCapability bits of a guided (track-bound) vehicle.
constexpr int32_t kCapabilityGuided = 4 | 8;

// 1 when the walk starts at the line's last point and runs backwards: a pick is given and its squared
// plan distance to the last point is not larger than to the first.
int32_t WalkPickedLineFromEnd(const FollowPts *first, const FollowPts *last, const sPoint *pick);
// The travel heading at the walk's start: the chord to the start's neighbour on the line (walking
// backwards the previous record, with its bulge negated), less 2 atan(bulge) for an arc; in [-pi, pi].
// 0 for a line of one point.
double PickedLineHeading(const FollowPts *start, int32_t fromEnd);
// Turns every unit along the line (heading + pi unless reverse, PathCommand 62) and puts the path's
// start at the walk's start point (PathCommand 60, reverse as its flag). 1; -1 for a null argument.
int32_t PlacePathOnPickedLine(PathHeader *path, const FollowPts *start, int32_t fromEnd, int32_t reverse);

// Drives the path (made in the drawing from vehicle when *path is null) along the line first..last from
// the end nearer pick (may be null), as the "Follow..." settings ask. 1 for a missing argument or a
// guided vehicle (not followed, not written); -1, before anything is made, for a line with a coordinate
// or bulge that is not finite (said on the command line); CreatePathInDrawing's failing result; -1 when
// reverse is refused (tangential turn mode); else the follower's result. The target modes (1 and 2)
// answer 1 only when the path's location point went along the line in its order, within the follow's
// tolerance (at least a tenth of a step) of the part of the line at its own station, from the walk's
// start over the whole length to its far end, with no failed section (a loop of the line skipped is no
// follow); otherwise -1 with "Error - Attempting to turn too tight" on the command line, and for a line
// longer than the polyline follower's step budget -1 with "Error - Section too long" before anything is
// driven. Mode 2 puts targets of its own along a segment longer than half a section. A line of more
// than 400 targets shows the please-wait dialog; a cancel there keeps what was driven and answers 1. The
// path is written to its entity once the direction is set, also after a refusal.
int32_t FollowPointList(PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                        const sPoint *pick);

// The target drives, exposed for their own checks. DriveToFollowPoint drives to target unless it is
// closer than the least spacing to *lastTarget (updated); counter, removed and maxDeviation (all
// optional) as the follow keeps them. The result of the drive, 1 when skipped.
int32_t DriveToFollowPoint(PathHeader *path, double tolerance, const sPoint &target, sPoint *lastTarget,
                           int32_t *counter, int32_t *removed, double *maxDeviation);
// Merges neighbouring target sections after `after` (null: from the first). *counter in: the passes
// allowed plus one (0 or less: unlimited); out: 0 when merging ended normally, else the passes made.
// 1; -1 when the path became longer than a full circle at minimum radius.
int32_t OptimiseFollowSections(PathHeader *path, PathSection *after, int32_t *counter);
