/*
** Path edits and recalculation: PathCommand (the one entry for editing a path's
*start, its start
** steering and heading, and its last section), RecalculatePath (re-stepping
*from a changed section, with
** the update of controlling objects and one optimisation retry), the stepper
*dispatch
** CalculateSectionSteps, OptimizePath (merging short target sections) and
*PlacePathStartAtPoint.
**
** Every recalculation that gets past the controller step stamps the path
*(StampPath, DRV_PATH.h), which
** is what invalidates cached envelopes.
*/
#pragma once
#include <cstdint>

#include "general/GEN_POINTS.h"

struct PathHeader;
struct PathSection;

// Edits path by code (52 title, 53 comment, 60 start position, 61 start
// steering, 62 start heading of a unit, 90 last direction, 93 drive to a
// bearing, 96 and 97 drive to a point). 1 when done or nothing changed; -1 for
// an unknown code or a missing first (last) point; else the recalculation's
// result. textOrSection is the text (char16_t) of 52 and 53, the section (or
// null) of 93, 96 and 97.
int32_t PathCommand(PathHeader *path, int32_t code, int32_t integer, double angle, double x, double y, double z,
                    void *textOrSection);
// Re-steps path from section (null: the first). 1 when every stepped section
// succeeded, else the failing stepper's code; the failing section and all after
// it are marked failed.
int32_t RecalculatePath(PathHeader *path, PathSection *section, int32_t convert, int32_t lastSectionOption,
                        int32_t steppingOption, int32_t controllers);
// Steps one section (null: the last) with the stepper its command asks for. The
// stepper's code; 1 for a linked section; -1 when the section cannot start or
// reverse is asked of the tangential turn mode.
int32_t CalculateSectionSteps(PathHeader *path, PathSection *section, int32_t option);
// Merges short target sections from section (null: the first) on; factor scales
// the step length into the short limit. Returns 1.
int32_t OptimizePath(PathHeader *path, PathSection *section, double factor);
// Turns the whole vehicle to bearing, moves the path so that unit 0's datum
// lands on point, and straightens the wheels. Returns 1; -1 without a path or
// first point.
int32_t PlacePathStartAtPoint(PathHeader *path, const sPoint *point, double bearing);

// The target solvers (DRV_TargetSolvers.cpp): sections of command 3 (to a bearing,
// or a target by bearing), 4 (to a point) and 8 (straight). With option set the
// end of a command 3 or 4 section is recorded as its RequestedPoint. 1, or the
// failing code with section bit 64 (bit 16 too when a reversing manoeuvre finds
// no point to straighten at).
int32_t CalculateTargetSectionSteps(PathHeader *path, PathSection *section, int32_t option);
// The guided stepper (DRV_Guided.cpp): the section (null: the last) stepped again along its track, one
// point per track vertex, every unit's bogies on the track. deviation (may be null) is raised by the
// plan distance between a two-bogie unit's reference and where its bogies put it; progress shows the
// please-wait dialog. 1 (also with nothing to step, and after a cancel); -1 when a unit has more than
// two guided axles (no steps) or a point is over-articulated (its bit 4 set, earlier points kept).
int32_t CalculateGuidedSectionSteps(PathHeader *path, PathSection *section, double *deviation, int32_t progress);
// The profile stepper (DRV_VertClear.cpp): every point of the section (null: the last) with the vehicle's
// rear axles on the ground line of its track, then a "Vehicle Grounded" warning wherever a body outline
// cuts the ground. deviation (may be null) is set to 0; progress as for the guided stepper. 1; -1 when a
// point ends on over-articulation in pitch (its bit 4 set, earlier points kept).
int32_t CalculateVerticalClearanceSectionSteps(PathHeader *path, PathSection *section, double *deviation,
                                               int32_t progress);
