/*
** Guided mode: a track-bound vehicle (a tram) run along a picked line standing for its track. Every
** point is found by putting the guided bogies of each unit on the track, not by steering: the guided
** section (command 9) keeps the track as its ControllingPLine, and the path engine sends every later
** recalculation of such a section back to CalculateGuidedSectionSteps.
**
** Surprising on purpose:
** - A bogie's two axles lie half its guide range before and after its pivot, both on the track; the
**   pivot is on their chord. A bogie put at a given place takes the place as the seed of its fit, and
**   the unit is then laid from the fitted pivot.
** - Forward, a bogie at offset 0 on any unit but the first is listed on the unit ahead, at that unit's
**   RearCouplingOffset; reverse mirrors it (offsets measured from the rear coupling, the unit behind).
** - A unit without bogies is placed by searching for the next unit's first bogie: at most 100 tries,
**   each moving the search distance by a third of the coupling error, until the error is at most 100
**   database units; no success makes the placement fail, like a bogie without track.
** - A stepping failure (more than two bogies on a unit, over-articulation) answers -1; the points made
**   before it stay, and the guided entry marks the section failed.
*/
#pragma once
#include "drv/DRV_SCVERTEX.h"

#include <cstdint>

struct ObjectMapEntry;

// Drives a guided vehicle (capability bit 4 or 8) along the line first..last from the end nearer pick
// (may be null), forward unless "GuidedDirection" is 3; *path is made in the drawing from vehicle when
// null and placed on the line. 1 for a missing argument or a vehicle that is not guided (not driven,
// not written); CreatePathInDrawing's failing result; else the guided section's result.
int32_t GuidedPointList(PathHeader **path, ObjectMapEntry *vehicle, FollowPts *first, FollowPts *last,
                        const sPoint *pick);
// Reuses or appends the last section as a guided section in direction along the line (walked from its
// end when fromEnd), gives it the guided path location point and steps it with progress shown. The
// stepper's result; the section is marked failed (StatusFlags 64) when that is not 1.
int32_t CreateGuidedSection(PathHeader *path, int32_t direction, int32_t fromEnd, FollowPts *first,
                            FollowPts *last);

// The stepping shared by the track-placed sections (guided and vertical clearance): for every track
// vertex with a successor a point is opened with unit 0 at the vertex, and place (given context, the
// point and the vertex) puts the vehicle; a failure drops the point, and ends the stepping once a point
// exists. The first point of a section that starts the path replaces the start point; the others get
// their step lengths. A unit articulated beyond its limit (UnitsMaxArticulationAngle) marks its point
// (bit 4) and ends the stepping with -1. progress: the please-wait dialog, asked for a cancel every 64
// vertices. 1, or -1.
using TrackPlacement = int32_t (*)(void *context, PathPoint *point, sPLineVertex *vertex);
int32_t StepSectionAlongTrack(PathHeader *path, PathSection *section, int32_t progress, TrackPlacement place,
                              void *context);
