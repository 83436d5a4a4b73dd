/*
** Parking row layout: the recalculation of a row (per-side values, bay sizes and dimensions with
** special bays, the layouts along straight kerbs in every interlock mode, numbering, the 2 km guard),
** the bay count on the status line, and the geometric queries that drawing, grips and commands use.
** Islands and safety-zone outlines are in PRK_ISLANDS. Owns ParkingLayoutBaySizeData's filling.
**
** Units: lengths are drawing units (stored micrometres x the row's DBUnitToDwgDistanceFactor, 0 counting
** as 1), angles radians anticlockwise from +X. Side 0 lies left of the row direction, side 1 right;
** a side's BayAngle is negated for side 1.
**
** Surprising on purpose:
**   - A bay is accepted while the free length reaches its total along the kerb within 1e-9 of the total
**     (a kerb of exactly n bay widths holds n bays); a total below 1 mm x factor (or not finite) ends the
**     counting of its segment, so a tiny width read from a file cannot lay millions of bays.
**   - A run of segments joined tangentially that holds an arc (or, outside modes 2, 6 and 7, more than
**     one segment) is laid out by PRK_CURVED as one chain.
**   - A row is refused with a status-line text when a point is not a number, it has no point or one
**     point, a segment is shorter than one stored unit (1 micrometre x factor) or longer than 2 km, or a
**     side's bay angle lies outside 0 to 180 degrees; it is laid only up to a vertex where it turns right
**     round. After the layout, a bay that reaches over the row line of another run of the row by more
**     than 1 mm, or that overlaps a bay of another run or of its own run farther along it (a row
**     crossing or closing on itself), is dropped with a warning, as is the inside of an arc too tight
**     for the bays' depth. Of two overlapping bays the one farther along the row goes; bays either side
**     of a bend may share the sliver between an outside bay's row edge (a chord) and the kerb's curve.
**   - The end offsets at a vertex reach the end line at both the footpath edge and the bays' far edge;
**     an arc meets a corner along its own end tangent.
**   - Alternating and centred modes (3, 6, 7) with oblique bays stand only when exactly one of the
**     sides' flow and against-flow settings differs (else the sides' bays would cross), and modes 6
**     and 7 only with both sides enabled.
**   - An end line is taken into the kerb offsets only when |sin| of its angle exceeds 1e-9 (at pi the
**     tangent is -1.2e-16 and would push the bays 10^16 units away).
**
** The step rules the interlock modes follow beyond the side layout:
**   - Matched (mode 1, both sides, a next vertex): each side has its own free range. Positions are
**     walked from the smaller start offset; a position is taken by every side whose range holds the
**     current distance and still holds the position's end; it advances by max(A') + max(w) + max(B')
**     of the sides taking it (each side's zone sharing as in the side layout). A position nobody takes
**     jumps to the next side's start or ends the walk. The leftover (the smaller range end less the
**     walk's end) is split into (stretching positions) + 1 shares, plus one for a stretching island at
**     the vertex, which also moves the start by a share; a position stretches when every bay taking it
**     stretches, and then widens by a share. The bays of a position share one centre u + max(A') +
**     (max(w) + its share)/2, each as wide as the position; a bay's point is the centre when side 0 is
**     interlocked, else the centre moved half the width forward (not wide) or back (wide).
**   - Herringbone (mode 2, both sides, a next vertex): the sides alternate, the side whose range starts
**     first (side 0 on a tie) leading. A bay's centre is the later of its own side's cursor + A' + w/2
**     and the other side's last centre + w/2 (so each side's bays abut and the sides are staggered by
**     half a bay); a side without room drops out and the other follows its own bays. Shares: the
**     leftover (the smaller of the two sides' room left) over (stretch bays) + 1 (+ 1 island) shares; a
**     stretch bay widens by a share. Every bay is placed interlocked from its centre.
**   - Centred (mode 3): one run of side-0 bays on the row line, between the larger start and the larger
**     end offset of the sides, each bay centred across the line and as deep as both sides together.
**   - Alternating (modes 6 and 7): as mode 3 but the bays alternate between side 0 and side 1 sizes and
**     directions, mode 6 starting with side 0 and mode 7 with side 1; the bay number along the segment
**     counts up on the starting side only. A segment that gets no bay is tried once more starting with
**     the other side.
*/
#pragma once
#include "inc/ParkingRecords.h"

#include <cstdint>

struct sChar;

// ---- Recalculation -------------------------------------------------------------------------------------

// Lays the row out again from its definition (bays, numbers, islands, safety zones), records its standard
// IDs, shows the bay count and updates the drawing's bay-count dialog. A segment longer than 2 km (2e9
// stored units x factor) leaves the row without bays and shows text 10426 on the status line. 1; -1 for a
// null row.
int32_t RecalcParkingRow(ParkingRowDetails *row);
// Status line (mode -1) text 10246 "Bays in row %1, bays in drawing %2": the numbered bays of the row,
// and those of the row with every other drawing-resident row of its drawing that is neither superseded
// nor has an edit copy. 1; -1 for a null row.
int32_t ShowParkingBayCount(ParkingRowDetails *row);

// ---- Row and side values --------------------------------------------------------------------------------

// The row's drawing-unit factor: DBUnitToDwgDistanceFactor, 1 when it is 0.
double ParkingRowFactor(const ParkingRowDetails *row);
// The footpath width (0 when not positive) in drawing units, halved when both sides are enabled.
double GetRowPathDepth(const ParkingRowDetails *row);
// The interlock mode the layout uses (0..7) after the fall-backs of modes 2, 3, 6 and 7.
int32_t GetParkingRowInterlockMode(const ParkingRowDetails *row);
// 1 or 2: the side's DirectionOfTravel when one-way; two-way: 2 for side 0 under left-hand and side 1
// under right-hand traffic, else 1.
int32_t BaySideFlowDirection(const ParkingRowDetails *row, int32_t side);
// SideDepth, SinBayAngle, CosBayAngle, BayAngle and Interlocked of a side for the given layout mode.
int32_t CalcParkingSideValues(ParkingRowDetails *row, int32_t side, int32_t mode);
// Path depth, SideDepth and aisle width (one-way unless two-way travel); all 0 for a disabled side. Each
// output may be null. 1; -1 for a bad row or side.
int32_t GetParkingRowSideValues(const ParkingRowDetails *row, int32_t side, double *pathDepth, double *sideDepth,
                                double *aisleWidth);
// The side's aisle width, divided by the sine of its angle unless that is 0 or 90 degrees; 0 when the
// side's standard parts are missing.
double GetParkingSideAisleWidth(const ParkingRowDetails *row, int32_t side);

// ---- Bay sizes and dimensions -----------------------------------------------------------------------------

// The first bay size of the standard for these three parts (later duplicates are kept and never found);
// null when none.
ParkingLayoutStandardBaySize *FindParkingStandardBaySize(const ParkingLayoutStandard *standard,
                                                         const ParkingLayoutStandardVehicleClass *vehicleClass,
                                                         const ParkingLayoutStandardServiceType *serviceType,
                                                         const ParkingLayoutStandardValidAngle *angle);
// The bay's width, length, depth and aisle widths with their sources (0 the bay size, 1 a default, 2
// computed). Widths and the depth from a bay size are scaled by widthFactor, lengths by lengthFactor. 1;
// -1 with only the references filled in (sizes 0) when a reference is missing or data is null.
int32_t GetBaySizeData(const ParkingLayoutStandard *standard, const ParkingLayoutStandardServiceType *serviceType,
                       const ParkingLayoutStandardVehicleClass *vehicleClass,
                       const ParkingLayoutStandardValidAngle *angle, double widthFactor, double lengthFactor,
                       ParkingLayoutBaySizeData *data);
// What the defaults give: the vehicle class's width and length (source 1), the length derived from a
// bay size's BayDepth (source 2), the depth computed (source 2), the service type's aisle widths.
int32_t GetBaySizeDefaultData(const ParkingLayoutStandard *standard,
                              const ParkingLayoutStandardServiceType *serviceType,
                              const ParkingLayoutStandardVehicleClass *vehicleClass,
                              const ParkingLayoutStandardValidAngle *angle, double widthFactor,
                              double lengthFactor, ParkingLayoutBaySizeData *data);
// The special-bay range that covers bay bayNumber of the side on the segment starting at vertex
// vertexNumber: the largest BayNumber wins; at an equal one a later range with a greater Side, or one
// with a smaller BayCount, replaces it. Null when none.
ParkingSpecialBayDetails *FindSpecialBayRecord(const ParkingRowDetails *row, int32_t vertexNumber,
                                               int32_t bayNumber, int32_t side);

// One bay's dimensions (GetParkingBayDimensions). Along-kerb values are divided by SinBayAngle.
struct ParkingBayDimensions {
  ParkingLayoutStandardBayType *BayType;
  int32_t Stretch;       // bay type Flags bit 1
  double Width;          // across the bay, at right angles to its side lines
  double Length;         // along its side lines (the bay-size data's Length)
  double KerbWidth;      // Width along the kerb
  int32_t ZoneShared;    // safety zone Flags bit 6
  double EntranceDepth;  // EntranceSafetyZoneDepth
  double ZoneBefore;     // A': beside line 0, along the kerb
  double ZoneAfter;      // B': beside line 1, along the kerb
};
// The dimensions of bay bayNumber of the side on the segment of vertex vertexNumber (special bays when
// both numbers are non-zero; 0, 0: the side's default bay). 1; -1 for a bad row or side (all 0).
int32_t GetParkingBayDimensions(const ParkingRowDetails *row, int32_t side, int32_t vertexNumber, int32_t bayNumber,
                                ParkingBayDimensions *out);

// ---- Vertices and segments --------------------------------------------------------------------------------

// The row direction at the vertex: of the segment starting there (chord, or the arc tangent at the
// vertex), at the last vertex of the incoming segment at its end; 0 for a lone vertex or null.
double GetParkingVertexAngle(const ParkingVertexDetails *vertex);
// 0 for the last vertex; the chord, or the arc length of a bulged segment.
double GetParkingSegmentLength(const ParkingVertexDetails *vertex);
// The direction of side's end line at the vertex (reduced to [-pi, pi]); *x the end-line angle and *sinx
// its sine (either may be null).
double GetParkingVertexSideAngle(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                 double *x, double *sinx);
// Along the end line: the footpath corner (p / sin x) and the outer corner ((p + SideDepth) / sin x).
int32_t GetParkingVertexPathPoint(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                  sPoint *out);
int32_t GetParkingVertexOuterPoint(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                   sPoint *out);
// The points at 4/3 and 5/3 of (p + SideDepth) / sin x along the end line.
int32_t GetParkingVertexIslandGripPoints(const ParkingRowDetails *row, const ParkingVertexDetails *vertex,
                                         int32_t side, sPoint *first, sPoint *second);
// Kerb offsets of the side at the start (vertex) and at the end (the next vertex) of a segment: islands
// and end lines leave this much of the segment free.
double GetParkingSegmentStartOffset(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *vertex);
double GetParkingSegmentEndOffset(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *next);

// ---- Bay queries -------------------------------------------------------------------------------------------

// An index of a row's bays made in one walk of them, handed to FindParkingBay and
// FindParkingBayBackwards, so that callers asking for every bay's segment ends take time in proportion to
// the bays. It answers for its own row only; the row's bay list must not change while it is used.
class ParkingBayIndex {
 public:
  explicit ParkingBayIndex(const ParkingRowDetails *row);
  ~ParkingBayIndex();
  ParkingBayIndex(const ParkingBayIndex &) = delete;
  ParkingBayIndex &operator=(const ParkingBayIndex &) = delete;
  struct Index;
  const Index *Of(const ParkingRowDetails *row) const;

 private:
  Index *index_ = nullptr;
};
// The first bay (list order) of the side (-1 any) on the vertex's segment (null any); with numberedOnly
// one with a Number and bay type Flags bit 2, with flag8Only also bit 3. Null when none. Looked up in
// index when it is the row's, else found by walking the bays.
ParkingBayDetails *FindParkingBay(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *vertex,
                                  int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index = nullptr);
// The same from the last bay backwards.
ParkingBayDetails *FindParkingBayBackwards(const ParkingRowDetails *row, int32_t side,
                                           const ParkingVertexDetails *vertex, int32_t numberedOnly,
                                           int32_t flag8Only, const ParkingBayIndex *index = nullptr);
// A side line (0 or 1) of the bay as start and end points: start pulled back along the line by pullBack,
// end at Length + extend; both shifted along the row tangent outward from the bay (line 0 back, line 1
// forward) by the line's zone width (withZone) and by offset. 1; -1 for bad arguments.
int32_t GetBaySidePoints(const ParkingRowDetails *row, const ParkingBayDetails *bay, int32_t line, double offset,
                         int32_t withZone, double pullBack, sPoint *start, double extend, sPoint *end);
// On the bay's centre line: the entrance point (foot of a line start, moved inset into the bay) and the
// far point (foot of a line end, moved farInset back). 1; -1 for bad arguments.
int32_t GetBayBoxPoints(const ParkingRowDetails *row, const ParkingBayDetails *bay, double inset,
                        sPoint *entrancePoint, double farInset, sPoint *farPoint);
// The direction pointing out of the bay away from the row.
double GetParkingBayOutwardAngle(const ParkingRowDetails *row, const ParkingBayDetails *bay);
// Keeps a symbol (SymbolHeight scaled by the row's factor) at *position inside the bay's centre line:
// true when the position had to move (to one third of the centre line back from its far end).
bool KeepBaySymbolInBay(sPoint *position, const ParkingLayoutStandardBaySymbol *symbol, const ParkingRowDetails *row,
                        const ParkingBayDetails *bay);
// Lower-case Roman numeral of n (upper case on request); "?" for n >= 5000, "" for n < 1. 1; -1 for
// a null text.
int32_t FormatRomanNumeral(int32_t n, sChar **text, int32_t upper);

// ---- Shared with the curved layout (PRK_CURVED) --------------------------------------------------------

// A bay's dimensions with the zone sharing of a run: A' loses the previous bay's B' when the zone is
// shared; *remembered carries this bay's B' to the next (0 starts a run).
struct ZonedBay {
  ParkingBayDimensions Dims;
  double A;
  double B;
  int32_t Shared;
};
ZonedBay ZoneBay(const ParkingRowDetails *row, int32_t side, int32_t vertexNumber, int32_t k, double *remembered);
// Where a new bay belongs: vertex, side, bay type, VertexBayNumber k, entrance depth, zone widths and
// the shared flags (the side's previous bay's line 1 too).
void SetParkingBayPlace(ParkingBayDetails *bay, ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t side,
                        int32_t k, const ZonedBay &z);
// A bay total along the kerb below this (1 mm in stored units x factor) ends the counting of a segment.
double ParkingMinBayTotal(const ParkingRowDetails *row);
// The first vertex at which the row turns right round and runs back along itself, or null: the row is
// laid up to it, and no island stands at it or beyond.
const ParkingVertexDetails *ParkingRowTurnBackVertex(const ParkingRowDetails *row);
// Whether the row turns right round at the vertex and runs back along itself.
bool ParkingRowTurnsBackAt(const ParkingVertexDetails *vertex);
