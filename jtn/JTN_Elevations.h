/*
** The surface of a roundabout and the drawing entities a junction controls: the roundel elevation model
** (the level of any point of the central island and the circulatory carriageway from the road-surface
** settings), the low point of the ground round the outer kerb, the start levels and grades of the arms
** with the levels of the tagged vertices of each arm's elevation line, and the upkeep of the host
** entities a junction controls after it changed. Owns no record; writes JunctionSurfaceConstruction's
** ElevationAtCenter and CrossfallDirection, the arms' Elevations and the z of the elevation lines.
**
** Units: lengths and levels are the junction's database units (1 m = 1,000,000 x the drawing-unit
** factor, 0 counting as 1); crossfalls and grades are gradients (level change per unit length); angles
** radians anticlockwise from +x.
**
** Surprising on purpose:
**   - The crown terms need crown-line Flags bit value 1 and not 8 (8 puts the crown at a fixed two
**     thirds, which this model does not follow); two crown lines when (Flags & 12) is 4.
**   - A ground sample the surface service cannot give (-1, -11) is no level of 0: the low-point search
**     passes over it (keeping the old direction when no sample is found at all), the centre and start
**     levels keep their values, and a failed side sample counts as a rejected side of the grade rule.
*/
#pragma once
#include "inc/LIB_JTN.h"

#include <cstdint>

// The vertex tags (first 16-bit tag) of an arm's elevation line that the levels are filled for.
enum ElevationVertexTag : int16_t {
  ELEVTAG_EntryStart = 1,
  ELEVTAG_EntryCrownStart = 3,
  ELEVTAG_EntryRoundel = 5,
  ELEVTAG_EntryRoundelOuter = 6,
  ELEVTAG_EntryCrown = 7,
  ELEVTAG_EntryCrownRoundel = 8,
  ELEVTAG_ExitStart = 101,
  ELEVTAG_ExitCrownStart = 103,
  ELEVTAG_ExitRoundel = 105,
  ELEVTAG_ExitRoundelOuter = 106,
  ELEVTAG_ExitCrown = 107,
  ELEVTAG_ExitCrownRoundel = 108,
  ELEVTAG_EntryIsland = -52,
  ELEVTAG_ExitIsland = -152,
};

// JunctionSurfaceConstruction::Flags bit values.
enum SurfaceConstructionFlag : uint32_t {
  SURFACE_ElevationsUsed = 0x1,
  SURFACE_CentreFixed = 0x2,        // ElevationAtCenter is the user's, not the ground's
  SURFACE_OverallCrossfall = 0x4,
  SURFACE_DirectionFixed = 0x8,     // CrossfallDirection is the user's, not the low point's
};

// Runs the four maintainers of a junction's controlled entities (road-surface construction, signs,
// road markings, lane turn arrows) with the same arguments, after building the road-surface
// construction lines of a junction whose CalculationState lacks bit value 32. 1; -1 without an entity.
int32_t MaintainJunctionContolledEntities(void *entity, int32_t mode, void *data);

// The level at radius r from the centre in direction a (radians); 0 with elevations off or without a
// roundabout.
double CalcRoundelElevation(const JunctionRoundabout *roundabout, double r, double a);
// The level at a plan point; 0 for a record that is not a roundabout, a missing point or elevations
// off. The third argument is not read.
double CalcElevationOnRoundelPoint(void *roundabout, const sPoint *point, int32_t unused);
// The direction (radians) of the lowest ground sample on the outer kerb circle, at the 360 whole degrees
// (the first on ties), turned by pi when Crossfall is negative; the current CrossfallDirection when no
// sample can be had. 0 without a roundabout.
double FindRoundelLowPointDirection(JunctionRoundabout *roundabout);
// FindRoundelLowPointDirection for a roundabout, 0 for anything else.
double RoundelLowPointDirection(Junction *junction);
double ZeroElevationValue();
// The centre level and crossfall direction from the ground (unless fixed), the start level and grade of
// every free arm (ground samples, or the arm's profile), then the levels of the tagged vertices of the
// arms' elevation lines. Nothing with elevations off or without a roundabout.
void CalculateRoundelElevations(JunctionRoundabout *roundabout);
