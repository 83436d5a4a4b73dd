/*
** Parking islands and safety-zone outlines: the polygons (ParkingPolygonDetails) a laid-out row gets,
** one island outline at each vertex with an island and the hatched safety-zone strips beside and in
** front of bays whose type asks for them. Built by RecalcParkingRow after the bays.
**
** Surprising on purpose:
**   - A hidden island (no island at the vertex, or island Flags bit 7) makes no polygon, but the layout
**     still keeps its space free.
**   - Consecutive outline points closer than 1 mm x factor are one point; points more than 1e12 from the
**     origin in x or y are left out. Corners with a radius are filleted, one arc point per 3 degrees of
**     turn, or one per 15 degrees where that would give more than 20.
**   - An island that would need the end line of a vertex where the row turns right back, or within
**     about 6 degrees of it (the end line runs along the row and meets the bays' far edge kilometres
**     away, or never), is left out.
**   - An island whose edge along a bend would cut across it, straying from the kerb by more than half
**     the island's depth (the bays beside it were left out round a row that closes on itself, or the
**     bend keeps none), is left out: it would reach beyond the row.
**   - A corner at which an outline runs out and straight back along itself (within 1 mm x factor) is
**     dropped, again until none is left; an outline squeezed flat that way makes no polygon.
**   - Outlines run kerb side first: the kerb-side points with the inner radius, then the far points with
**     the outer radius on the way back.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

class ParkingBayIndex;

// The island values of a vertex: its own when its IslandDataFlags bit 5 (32) is set, else the standard's
// end-island values at the first and last vertex and bend-island values between (all 0 without a
// standard). Stored units.
struct ParkingIslandData {
  const EntityAttribDetails *Attribs;  // null without a source
  int32_t CurbMinWidth;
  int32_t InternalMinWidth;
  int32_t Radius;       // outer corners
  int32_t InnerRadius;  // kerb-side corners
  int32_t CurbGap;
  int32_t HatchGap;
  int32_t HatchAngle;
  int32_t CrossHatchAngle;
  uint32_t Flags;
};
ParkingIslandData GetParkingIslandData(const ParkingRowDetails *row, const ParkingVertexDetails *vertex);

// The island outlines of the row by its effective interlock mode: across the row in modes 2, 3, 6 and 7,
// per side or across in the others; the bays at each vertex looked up in index when it is the row's.
// 1; -1 for a null row.
int32_t BuildParkingIslands(ParkingRowDetails *row, const ParkingBayIndex *index = nullptr);
// The safety-zone strips of the row's bays (bay types whose zone has Flags bit 3). 1; -1 for a null row.
int32_t BuildParkingSafetyZones(ParkingRowDetails *row);
