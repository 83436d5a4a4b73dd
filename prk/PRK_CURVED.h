/*
** Parking bays on curved kerbs: a run of segments joined tangentially (a chain) that holds an arc, or
** that continues a segment tangentially, gets its bays stepped along the chain as one smooth kerb.
** Writes ParkingBayDetails like the straight layouts (PRK_LAYOUT); owns no record.
**
** The algorithm as built:
**   1. The chain is measured by its length u along the row line: a straight piece is a point and a
**      direction, an arc its centre, radius and sense. Every bay line stands on the row at a station u.
**   2. A bay line of side s at u starts on the kerb line (the row line offset by the path depth p to the
**      side) and runs out until it meets the far line (offset by p + D, D = L, or |L sin theta| +
**      |W cos theta| for oblique bays): bays are as deep across the row as on a straight, and their side
**      lines start where a straight bay's do. The line makes the side's BayAngle with the tangent where
**      it meets the inner of its two lines: at the kerb on a straight and on the outside of an arc, at
**      the far line on the inside of an arc (so an oblique line never runs along a tight far circle). On
**      an arc both lines are circles about its centre; a line that cannot reach them (a kerb or far
**      circle through or beyond the centre) makes that side too tight there.
**      Centred runs (modes 3, 6 and 7) span -D/2 to +D/2 about the row line, D both sides' depths; on an
**      arc their lines keep the bay angle where they meet the inner of their two circles.
**   3. Width: a bay between stations ua and ub is as wide as the smaller of its two edges (row edge and
**      far edge) measured across the bay's axis (the mean direction of its two lines). On a straight this
**      is the true width at (ub - ua) sin theta; on an arc the edge on the inside of the curve is the
**      narrower. The next station is the first ub at which the width reaches the bay's (or the zone's) true
**      width, found by a bracketed secant search to 1e-10 of the width (rows far from the origin hold no more).
**   4. Range: from the side's start offset at the chain's first vertex to its end offset at the chain's
**      last vertex (GetParkingSegmentStartOffset / EndOffset, measured along the chain; islands at the
**      tangent joints inside a chain give way to the run). A bay fits while its far station lies within
**      the range to 1e-9 of its width, and while none of its edges crosses the end line at either end of
**      the chain (the side's end line of GetParkingVertexSideAngle from the vertex out to twice the depth);
**      the first bay that does not fit ends the side's run, except that a bay reaching back over the
**      start's end line (its lines lean otherwise than a straight's) moves the side's start on a little
**      and is tried again. A bay that the chain's own row line crosses elsewhere (the far corner of a
**      straight's last bay before a tight bend, a bay of a loop whose later run comes back across it)
**      is not laid: the side tries a little later until it is clear. Where no station on reaches the
**      width because the side's lines turn at a joint ahead, the side starts again at the joint. A bay
**      that would not be a convex quadrilateral (its far or row edge spanning so wide a sweep of a tight
**      arc that it turns back past a side line) is not laid: its side goes on after the arc, and the
**      row says the arc is too tight (in a matched position only the inside gives way, and the outside
**      is stepped again on its own). The row says so too when a bay stepped from the middle of an arc
**      cannot be formed or folds, though the walk never tried one there (islands left no room). No
**      stretch: the spare stays at the end.
**   5. Matched runs (modes 1, 4, 5, both sides enabled) walk shared positions: each position's lines
**      stand at one station for both sides, as far apart as the wider side needs; a side takes a position
**      while it lies within its own range.
**   6. Each bay belongs to the segment in which its zone starts; VertexBayNumber counts along that
**      segment and side; special bays are looked up with it.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>
#include <vector>

// Where a bay of a chain stands along it: the stations (lengths along the chain's row line) of its two
// side lines, and the area between its row edge (a chord) and the kerb line under it: on the outside of
// a bend the chord cuts across the kerb's curve into the other side's ground by that much.
struct ChainBayStations {
  const ParkingBayDetails *Bay;
  double From, To;
  double Sliver = 0;
};

// Why a curved run laid fewer bays than its length holds, and where along its chain each bay stands when
// the chain turns through a right angle or more (a chain that comes back over itself is checked against
// its own bays by them).
struct CurvedLayoutNotes {
  int32_t TooTight = 0;   // a side of an arc could not hold a bay of its depth
  int32_t ComesBack = 0;  // bays were left out where the chain's kerb comes back across them
  std::vector<ChainBayStations> Stations;
};

// The bays of the chain of segments from vertex first up to (not including) the segment of vertex
// last, in the layout mode given (0 and 2: each side on its own; 1, 4, 5: matched; 3: centred; 6 and 7:
// centred alternating, starting with side 0 and side 1). Bays placed.
int32_t LayoutCurvedChain(ParkingRowDetails *row, ParkingVertexDetails *first, ParkingVertexDetails *last,
                          int32_t mode, CurvedLayoutNotes *notes);
// Whether the two segments at a vertex with both neighbours join tangentially, with the plan distances to
// the previous and the next vertex (either may be null). False without both neighbours.
bool IsParkingVertexJoinTangential(const ParkingVertexDetails *vertex, double *prevDistance, double *nextDistance);
// The arc of a bulged segment from start to end: its centre, radius, sense (+1 anticlockwise) and the
// polar angle of start about the centre. False when the bulge is 0 or the chord has no length.
bool ParkingArcOf(const sPoint &start, const sPoint &end, double bulge, sPoint *centre, double *radius,
                  double *sense, double *startAngle);
