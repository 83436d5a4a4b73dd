/*
** Parking row layout (see PRK_LAYOUT.h for the rules of each interlock mode): per-side values, bay sizes
** and dimensions, the straight layouts, numbering, the recalculation, the bay count and the queries.
*/
#include "prk/PRK_LAYOUT.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_LINES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"
#include "platform/win/WinString.h"
#include "prk/PRK_CURVED.h"
#include "prk/PRK_ISLANDS.h"
#include "prk/PRK_MEMORY.h"
#include "prk/PRK_STANDARDS.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <array>
#include <unordered_map>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

// A sine at or below this is taken as 0 (an end line or bay angle along the kerb).
constexpr double kSineZero = 1e-9;
// A bay total below 1 mm (stored units, times the factor) ends the counting of a segment.
constexpr double kMinBayTotalStored = 1000.0;
// The shortest segment a row may have: one stored unit (1 micrometre, times the factor); below it a
// segment has no length the drawing can keep.
constexpr double kShortestSegmentStored = 1.0;
// The longest segment laid out: 2 km in stored units (times the factor).
constexpr double kLongestSegmentStored = 2000000000.0;
// A bay fits a free length that falls short of its total by no more than this part of the total: a kerb
// of exactly n bay widths holds n bays whatever the rounding of its length.
constexpr double kFitTolerance = 1e-9;
// Two bays overlap when they share more than this area (1e-6 square metres, in square stored units
// times the factor squared).
constexpr double kOverlapAreaStored = 1e6;

// A bay that reaches over another run's row line by more than this (1 mm in stored units, times the
// factor) lies across it.
constexpr double kKerbClearanceStored = 1000.0;

// Status-line texts of a row that cannot be laid out, or not wholly.
constexpr int32_t kTextRowSegmentTooLong = 10426;
constexpr int32_t kTextRowOnePoint = 11981;
constexpr int32_t kTextRowPointInvalid = 11982;
constexpr int32_t kTextRowSegmentNoLength = 11983;
constexpr int32_t kTextRowBayAngle = 11984;
constexpr int32_t kTextArcTooTight = 11985;
constexpr int32_t kTextBaysOverlap = 11986;
constexpr int32_t kTextRowTurnsBack = 11987;
constexpr int32_t kTextNoBayFits = 11991;

// Whether a free length holds a total, within the fit tolerance.
bool Holds(double free, double total) { return free > total - kFitTolerance * std::fabs(total); }
// Whether a walk along the kerb at u has reached a side's start, within the fit tolerance of the
// distances compared and of the side's reach across the kerb (of which a corner's offset is made): a side
// whose corner offset is a whole number of the other side's bays, or nothing (a right-angled corner and
// 45-degree bays), starts at that position, whatever the rounding of either.
bool Reached(double u, double start, double reach) {
  return u >= start - kFitTolerance * (std::fabs(u) + std::fabs(start) + std::fabs(reach));
}

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }
RowVertex *PrevVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Prev) : nullptr; }

bool ValidSide(const ParkingRowDetails *row, int32_t side) { return row && (side == 0 || side == 1); }
bool Oblique(int32_t angle) { return angle != 0 && angle != 90000; }
bool CentredMode(int32_t mode) { return mode == 3 || mode == 6 || mode == 7; }

sPoint Along(const sPoint &origin, double distance, double angle) {
  sPoint out;
  VectorEnd(&origin, distance, angle, &out);
  return out;
}

double SafeDiv(double value, double sine) { return sine != 0 ? value / sine : value; }

// Everything a straight layout of one segment needs.
struct SegmentContext {
  ParkingRowDetails *Row;
  RowVertex *V;
  RowVertex *N;
  int32_t Mode;
  double Direction;  // d
  double Length;
  double MinTotal;
  int32_t IslandStretch;  // the vertex's island asks for a share before the first bay
};

SegmentContext MakeContext(ParkingRowDetails *row, RowVertex *v, int32_t mode) {
  SegmentContext c{row, v, NextVertex(v), mode, GetParkingVertexAngle(v), GetParkingSegmentLength(v),
                   kMinBayTotalStored * ParkingRowFactor(row), 0};
  const ParkingIslandData island = GetParkingIslandData(row, v);
  c.IslandStretch = (v->IslandDataFlags & 0x1u) && (island.Flags & 0x10u) ? 1 : 0;
  return c;
}

// The kerb line of a side: the vertex moved out by the path depth.
sPoint SideKerbStart(const SegmentContext &c, int32_t side) {
  return Along(c.V->Point, GetRowPathDepth(c.Row), c.Direction + (side == 0 ? GEN_HALF_PI : -GEN_HALF_PI));
}

bool UsableTotal(double total, double minTotal) { return std::isfinite(total) && total >= minTotal; }

double EdgeDirection(const ParkingRowDetails *row, int32_t side, double d, double beta, bool wide) {
  if (!row->BayPathEdgeMode) return wide ? d : d - GEN_PI;
  const bool plus = (side == 0) != wide;
  return beta + (plus ? GEN_HALF_PI : -GEN_HALF_PI);
}

// A new bay of the side on the segment (the step rules of AddParkingBay). point is the bay's reference
// point: its far line start (side layouts), its centre (interlocked) or its end on the row line (centred).
void AddParkingBay(const SegmentContext &c, int32_t side, int32_t k, int32_t *count, const ZonedBay &z, bool centred,
                   const sPoint &point, double w) {
  ParkingRowDetails *row = c.Row;
  ParkingRowSideDetails &sd = row->Sides[side];
  const double beta = modAngle(c.Direction + sd.BayAngle);
  const bool wide = std::fabs(sd.BayAngle) > GEN_HALF_PI;
  const double e = EdgeDirection(row, side, c.Direction, beta, wide);
  const double depth = CentredMode(c.Mode) ? row->Sides[0].SideDepth + row->Sides[1].SideDepth : sd.SideDepth;
  const double sigma = sd.SinBayAngle, kappa = sd.CosBayAngle;
  const double t = sigma != 0 ? w * sigma : w;
  const double outer = SafeDiv(sd.Interlocked ? depth + t * kappa / 2 : depth, sigma);
  const double inner = row->BayPathEdgeMode
                           ? std::max(0.0, SafeDiv(depth - (sd.Interlocked ? t * kappa / 2 : t * kappa), sigma))
                           : outer;
  ParkingBayDetails *bay = CreateParkingBayDetails(row);
  if (!bay) return;
  ++*count;
  SetParkingBayPlace(bay, row, c.V, side, k, z);
  sPoint p = point;
  if (centred)
    p = Along(p, -outer / 2, beta);
  else if (sd.Interlocked)
    p = Along(p, -t / 2, e);
  ParkingBayEnd &first = bay->Ends[wide ? 0 : 1];
  ParkingBayEnd &second = bay->Ends[wide ? 1 : 0];
  first.Point = p;
  first.Angle = beta;
  first.Length = outer;
  second.Point = Along(p, row->BayPathEdgeMode ? t : w, e);
  second.Point.z = p.z;
  second.Angle = beta;
  second.Length = inner;
}

// One run of bays along a kerb line (side layouts, and the centred and alternating modes on the row line):
// counted first, then placed with the spare length shared among the stretch bays.
int32_t LayoutStraightRun(const SegmentContext &c, int32_t firstSide, bool alternate, bool centred, const sPoint &k0,
                          double start, double free, int32_t *count) {
  auto sideOf = [&](int32_t i) { return alternate && (i % 2 == 0) ? 1 - firstSide : firstSide; };
  auto numberOf = [&](int32_t i) { return alternate ? (i + 1) / 2 : i; };
  double remaining = free, remembered = 0;
  int32_t n = 0, stretch = 0;
  for (int32_t i = 1;; ++i) {
    const ZonedBay z = ZoneBay(c.Row, sideOf(i), c.V->Number, numberOf(i), &remembered);
    const double total = z.Dims.KerbWidth + z.A + z.B;
    if (!UsableTotal(total, c.MinTotal) || !Holds(remaining, total)) break;
    remaining -= total;
    ++n;
    if (z.Dims.Stretch) ++stretch;
  }
  if (n == 0) return 0;
  const double share = std::max(0.0, remaining) / (stretch + 1 + c.IslandStretch);
  double u = start + (c.IslandStretch ? share : 0);
  remembered = 0;
  const int32_t before = *count;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t side = sideOf(i);
    const ParkingRowSideDetails &sd = c.Row->Sides[side];
    const ZonedBay z = ZoneBay(c.Row, side, c.V->Number, numberOf(i), &remembered);
    const double w = z.Dims.KerbWidth + (z.Dims.Stretch ? share : 0);
    u += z.A;
    double at;
    if (sd.Interlocked) {
      at = u + w / 2;
      u += w;
    } else if (std::fabs(sd.BayAngle) <= GEN_HALF_PI) {
      u += w;
      at = u;
    } else {
      at = u;
      u += w;
    }
    u += z.B;
    AddParkingBay(c, side, numberOf(i), count, z, centred, Along(k0, at, c.Direction), w);
  }
  return *count - before;
}

int32_t LayoutSideBaysOnStraight(const SegmentContext &c, int32_t side, int32_t *count) {
  if (!c.N || !c.Row->Sides[side].Enabled) return 0;
  const double start = GetParkingSegmentStartOffset(c.Row, side, c.V);
  const double free = c.Length - start - GetParkingSegmentEndOffset(c.Row, side, c.N);
  return LayoutStraightRun(c, side, false, false, SideKerbStart(c, side), start, free, count);
}

// Modes 3, 6 and 7: one run on the row line between the larger offsets of the two sides.
int32_t LayoutCentredRun(const SegmentContext &c, int32_t firstSide, bool alternate, int32_t *count) {
  if (!c.N) return 0;
  const double start = std::max(GetParkingSegmentStartOffset(c.Row, 0, c.V), GetParkingSegmentStartOffset(c.Row, 1, c.V));
  const double end = std::max(GetParkingSegmentEndOffset(c.Row, 0, c.N), GetParkingSegmentEndOffset(c.Row, 1, c.N));
  return LayoutStraightRun(c, firstSide, alternate, true, c.V->Point, start, c.Length - start - end, count);
}

struct SideRange {
  double Start;
  double End;
  sPoint Kerb;
};
SideRange RangeOf(const SegmentContext &c, int32_t side) {
  const double start = GetParkingSegmentStartOffset(c.Row, side, c.V);
  return {start, c.Length - GetParkingSegmentEndOffset(c.Row, side, c.N), SideKerbStart(c, side)};
}

// Mode 1: shared positions across the row (rules in PRK_LAYOUT.h).
int32_t LayoutMatchedBaysOnStraight(const SegmentContext &c, int32_t *count) {
  ParkingRowDetails *row = c.Row;
  if (!c.N || !row->Sides[0].Enabled || !row->Sides[1].Enabled) return 0;
  const SideRange range[2] = {RangeOf(c, 0), RangeOf(c, 1)};
  const double reach[2] = {GetRowPathDepth(row) + row->Sides[0].SideDepth, GetRowPathDepth(row) + row->Sides[1].SideDepth};
  struct Position {
    bool Take[2];
    int32_t K[2];
  };
  std::vector<Position> positions;
  double u = std::min(range[0].Start, range[1].Start), remembered[2] = {0, 0};
  int32_t next[2] = {1, 1}, stretching = 0;
  const double rangeEnd = std::max(range[0].End, range[1].End);
  auto advanceOf = [&](const ZonedBay *z, const bool *take) {
    double a = 0, w = 0, b = 0;
    for (int32_t s = 0; s < 2; ++s)
      if (take[s]) a = std::max(a, z[s].A), w = std::max(w, z[s].Dims.KerbWidth), b = std::max(b, z[s].B);
    return a + w + b;
  };
  while (u < rangeEnd) {
    ZonedBay z[2] = {};
    bool take[2];
    double kept[2] = {remembered[0], remembered[1]};
    for (int32_t s = 0; s < 2; ++s) {
      take[s] = Reached(u, range[s].Start, reach[s]) && u < range[s].End;
      if (take[s]) z[s] = ZoneBay(row, s, c.V->Number, next[s], &kept[s]);
    }
    double advance = advanceOf(z, take);
    for (int32_t s = 0; s < 2; ++s)
      if (take[s] && !Holds(range[s].End - u, advance)) take[s] = false;
    advance = advanceOf(z, take);
    if (!take[0] && !take[1]) {
      // Nobody fits here: the walk goes on at a side's later start, else it is over.
      double later = rangeEnd;
      for (int32_t s = 0; s < 2; ++s)
        if (!Reached(u, range[s].Start, reach[s])) later = std::min(later, range[s].Start);
      if (later >= rangeEnd) break;
      u = later;
      continue;
    }
    if (!UsableTotal(advance, c.MinTotal)) break;
    Position p{{take[0], take[1]}, {next[0], next[1]}};
    bool allStretch = true;
    for (int32_t s = 0; s < 2; ++s)
      if (take[s]) {
        remembered[s] = kept[s];
        ++next[s];
        allStretch = allStretch && z[s].Dims.Stretch;
      }
    if (allStretch) ++stretching;
    positions.push_back(p);
    u += advance;
  }
  if (positions.empty()) return 0;
  const double leftover = std::max(0.0, std::min(range[0].End, range[1].End) - u);
  const double share = leftover / (stretching + 1 + c.IslandStretch);
  u = std::min(range[0].Start, range[1].Start) + (c.IslandStretch ? share : 0);
  remembered[0] = remembered[1] = 0;
  const int32_t before = *count;
  for (const Position &p : positions) {
    ZonedBay z[2] = {};
    bool allStretch = true;
    for (int32_t s = 0; s < 2; ++s)
      if (p.Take[s]) {
        z[s] = ZoneBay(row, s, c.V->Number, p.K[s], &remembered[s]);
        allStretch = allStretch && z[s].Dims.Stretch;
      }
    double a = 0, w = 0, b = 0;
    for (int32_t s = 0; s < 2; ++s)
      if (p.Take[s]) a = std::max(a, z[s].A), w = std::max(w, z[s].Dims.KerbWidth), b = std::max(b, z[s].B);
    const double extra = allStretch ? share : 0;
    const double centre = u + a + (w + extra) / 2;
    for (int32_t s = 0; s < 2; ++s) {
      if (!p.Take[s]) continue;
      const double width = w + extra;
      const bool wide = std::fabs(row->Sides[s].BayAngle) > GEN_HALF_PI;
      const double at = row->Sides[0].Interlocked ? centre : centre + (wide ? -width / 2 : width / 2);
      AddParkingBay(c, s, p.K[s], count, z[s], false, Along(range[s].Kerb, at, c.Direction), width);
    }
    u = centre + (w + extra) / 2 + b;
  }
  return *count - before;
}

// Mode 2: the two sides staggered by half a bay (rules in PRK_LAYOUT.h).
int32_t LayoutHerringboneBaysOnStraight(const SegmentContext &c, int32_t *count) {
  ParkingRowDetails *row = c.Row;
  if (!c.N || !row->Sides[0].Enabled || !row->Sides[1].Enabled) return 0;
  const SideRange range[2] = {RangeOf(c, 0), RangeOf(c, 1)};
  struct Step {
    int32_t Side;
    int32_t K;
    bool Staggered;  // placed against the other side's last centre
  };
  std::vector<Step> steps;
  auto walk = [&](double share, bool place) {
    double cursor[2] = {range[0].Start, range[1].Start}, remembered[2] = {0, 0}, last = 0;
    if (place && c.IslandStretch) cursor[0] += share, cursor[1] += share;
    bool active[2] = {true, true}, haveLast = false;
    int32_t next[2] = {1, 1};
    int32_t s = range[1].Start < range[0].Start ? 1 : 0;
    size_t index = 0;
    while (place ? index < steps.size() : (active[0] || active[1])) {
      if (place) s = steps[index].Side;
      if (!place && !active[s]) s = 1 - s;
      double kept = remembered[s];
      const ZonedBay z = ZoneBay(row, s, c.V->Number, next[s], &kept);
      const double w = z.Dims.KerbWidth + (place && z.Dims.Stretch ? share : 0);
      const bool staggered = place ? steps[index].Staggered : haveLast && active[1 - s];
      double centre = cursor[s] + z.A + w / 2;
      if (staggered) centre = std::max(centre, last + z.A + w / 2);
      if (!place) {
        if (!UsableTotal(z.Dims.KerbWidth + z.A + z.B, c.MinTotal) || !Holds(range[s].End - centre, w / 2 + z.B)) {
          active[s] = false;
          continue;
        }
        steps.push_back({s, next[s], staggered});
      } else {
        AddParkingBay(c, s, next[s], count, z, false, Along(range[s].Kerb, centre, c.Direction), w);
        ++index;
      }
      remembered[s] = kept;
      ++next[s];
      cursor[s] = centre + w / 2 + z.B;
      last = centre;
      haveLast = true;
      if (!place && active[1 - s]) s = 1 - s;
    }
    return std::max(0.0, std::min(range[0].End - cursor[0], range[1].End - cursor[1]));
  };
  const double leftover = walk(0, false);
  if (steps.empty()) return 0;
  int32_t stretch = 0;
  {
    double remembered[2] = {0, 0};
    for (const Step &st : steps)
      if (ZoneBay(row, st.Side, c.V->Number, st.K, &remembered[st.Side]).Dims.Stretch) ++stretch;
  }
  const int32_t before = *count;
  walk(leftover / (stretch + 1 + c.IslandStretch), true);
  return *count - before;
}

// Places the bays of every segment. A run of segments joined tangentially that holds an arc (or, outside
// modes 2, 6 and 7, more than one segment) is laid as one curved chain; every other segment by its mode's
// straight layout.
void LayoutParkingRowBays(ParkingRowDetails *row, CurvedLayoutNotes *notes, const RowVertex *stopAt) {
  const int32_t mode = GetParkingRowInterlockMode(row);
  CalcParkingSideValues(row, 0, mode);
  CalcParkingSideValues(row, 1, mode);
  ParkingBayDimensions side0{};
  GetParkingBayDimensions(row, 0, 0, 0, &side0);
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v; v = NextVertex(v)) {
    v->Tangential = 0;
    double before = 0;
    if (IsParkingVertexJoinTangential(v, &before, nullptr) && before > side0.Width) v->Tangential = 1;
  }
  int32_t count = 0;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && NextVertex(v) && v != stopAt;) {
    RowVertex *last = NextVertex(v);
    bool bulged = v->Bulge != 0;
    int32_t segments = 1;
    for (; last != stopAt && last->Tangential && NextVertex(last); last = NextVertex(last), ++segments)
      bulged = bulged || last->Bulge != 0;
    const bool chained = bulged || (segments > 1 && mode != 2 && mode != 6 && mode != 7);
    if (chained) {
      if (mode == 2) row->BayInterlockMode = 0;
      LayoutCurvedChain(row, v, last, mode == 2 ? 0 : mode, notes);
      v = last;
      continue;
    }
    const SegmentContext c = MakeContext(row, v, mode);
    bool fallBack = false;
    switch (mode) {
      case 3:
        LayoutCentredRun(c, 0, false, &count);
        break;
      case 6:
      case 7: {
        const int32_t first = mode == 6 ? 0 : 1;
        // The retry option: a segment without bays is tried starting with the other side.
        if (LayoutCentredRun(c, first, true, &count) == 0) LayoutCentredRun(c, 1 - first, true, &count);
        break;
      }
      case 2:
        fallBack = LayoutHerringboneBaysOnStraight(c, &count) == 0;
        break;
      case 1:
      case 4:
      case 5:
        fallBack = LayoutMatchedBaysOnStraight(c, &count) == 0;
        break;
      default:
        LayoutSideBaysOnStraight(c, 0, &count);
        LayoutSideBaysOnStraight(c, 1, &count);
        break;
    }
    if (fallBack && LayoutSideBaysOnStraight(c, 0, &count) == 0) LayoutSideBaysOnStraight(c, 1, &count);
    v = NextVertex(v);
  }
}

void NumberParkingBays(ParkingRowDetails *row) {
  int64_t counter = 1;
  for (int32_t s = 0; s < 2; ++s) {
    const ParkingRowSideDetails &sd = row->Sides[s];
    if (!sd.Enabled) continue;
    if (sd.StartBayNumber != 0) counter = std::llabs(int64_t(sd.StartBayNumber));
    // Bays are kept in vertex order, so the list read backwards runs from the last vertex's last bay.
    const bool backwards = sd.StartBayNumber < 0;
    for (auto *b = static_cast<ParkingBayDetails *>(backwards ? row->Bays.Tail : row->Bays.Head); b;
         b = backwards ? PrevRecord(b) : NextRecord(b)) {
      if (b->Side != &sd || (b->BayType && (b->BayType->Flags & 0x10u))) continue;
      b->Number = int32_t(std::min<int64_t>(counter, INT32_MAX));
      ++counter;
    }
  }
}

void ShowCoreStatus(int32_t id) {
  char16_t text[256];
  GetPNCoreString(uint32_t(id), text, int32_t(sizeof text), nullptr, nullptr, nullptr, nullptr);
  DisplayCADStatus(-1, text);
}

// The numbered bays: those the last layout counted while the row is as that layout left it.
int32_t NumberedBays(const ParkingRowDetails *row) {
  if (row->LaidOutUpdateCounter == int32_t(row->HostData.UpdateCounter) + 1 && row->LaidOutFirstBay == row->Bays.Head)
    return row->LaidOutBayCount;
  int32_t count = 0;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (b->Number != 0) ++count;
  return count;
}

sPoint MidPoint(const sPoint &a, const sPoint &b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}; }
sPoint LineEnd(const ParkingBayEnd &end) {
  sPoint p = Along(end.Point, end.Length, end.Angle);
  p.z = end.Point.z;
  return p;
}

// The row tangent at a point of the bay's segment: the arc tangent there, else the segment direction.
double BayTangentAt(const ParkingBayDetails *bay, const sPoint &point) {
  const RowVertex *v = bay->Vertex;
  const RowVertex *n = NextVertex(v);
  double angle = 0;
  if (v && n && v->Bulge != 0 && PointOnBulgeArcTangentAngle(&v->Point, &n->Point, v->Bulge, &point, &angle))
    return angle;
  return GetParkingVertexAngle(v);
}

// A bay as the quadrilateral of its row and aisle corners, anticlockwise, with its bounds.
struct BayQuad {
  double X[4], Y[4];
  double MinX, MinY, MaxX, MaxY;
};
bool QuadOf(const ParkingBayDetails *bay, BayQuad *q) {
  const sPoint c[4] = {bay->Ends[0].Point, LineEnd(bay->Ends[0]), LineEnd(bay->Ends[1]), bay->Ends[1].Point};
  double area = 0;
  for (int32_t i = 0; i < 4; ++i) area += c[i].x * c[(i + 1) % 4].y - c[(i + 1) % 4].x * c[i].y;
  for (int32_t i = 0; i < 4; ++i) {
    const sPoint &p = c[area >= 0 ? i : 3 - i];
    q->X[i] = p.x, q->Y[i] = p.y;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  q->MinX = *std::min_element(q->X, q->X + 4), q->MaxX = *std::max_element(q->X, q->X + 4);
  q->MinY = *std::min_element(q->Y, q->Y + 4), q->MaxY = *std::max_element(q->Y, q->Y + 4);
  return true;
}

// The area two bays share: the one clipped by the other (both convex and anticlockwise).
double SharedArea(const BayQuad &a, const BayQuad &b) {
  std::vector<std::pair<double, double>> poly, next;
  for (int32_t i = 0; i < 4; ++i) poly.push_back({a.X[i], a.Y[i]});
  for (int32_t e = 0; e < 4 && !poly.empty(); ++e) {
    const double x1 = b.X[e], y1 = b.Y[e], x2 = b.X[(e + 1) % 4], y2 = b.Y[(e + 1) % 4];
    auto inside = [&](const std::pair<double, double> &p) {
      return (x2 - x1) * (p.second - y1) - (y2 - y1) * (p.first - x1) >= 0;
    };
    next.clear();
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
      const bool pin = inside(p), qin = inside(q);
      if (pin) next.push_back(p);
      if (pin != qin) {
        const double dp = (x2 - x1) * (p.second - y1) - (y2 - y1) * (p.first - x1);
        const double dq = (x2 - x1) * (q.second - y1) - (y2 - y1) * (q.first - x1);
        const double t = dp / (dp - dq);
        next.push_back({p.first + t * (q.first - p.first), p.second + t * (q.second - p.second)});
      }
    }
    poly.swap(next);
  }
  // Summed about the first corner: products of coordinates a million units out would leave no digits
  // for a sliver of a few square centimetres.
  double area = 0;
  if (poly.empty()) return 0;
  const double x0 = poly[0].first, y0 = poly[0].second;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto &p = poly[i], &q = poly[(i + 1) % poly.size()];
    area += (p.first - x0) * (q.second - y0) - (q.first - x0) * (p.second - y0);
  }
  return std::fabs(area) / 2;
}

// ---- Bays across another run's kerb ------------------------------------------------------------------

// A piece of a row line: a straight from A to B, or an arc about C of radius R from polar angle Phi0
// turning through Sweep (anticlockwise when positive).
struct KerbPiece {
  bool Arc = false;
  sPoint A{}, B{}, C{};
  double R = 0, Phi0 = 0, Sweep = 0;
  int32_t Run = 0;
};

double PlanDistance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

double PointSegmentDistance(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

double SegmentSegmentDistance(const sPoint &a, const sPoint &b, const sPoint &c, const sPoint &d) {
  // Crossing (ends strictly either side, no band) at no distance; touching at the distance of the end.
  if (SegmentsCross(&a, &b, &c, &d, SegmentTie::Apart, 0.0)) return 0;
  return std::min({PointSegmentDistance(a, c, d), PointSegmentDistance(b, c, d), PointSegmentDistance(c, a, b),
                   PointSegmentDistance(d, a, b)});
}

// Whether the polar angle of p about the arc's centre lies within its sweep.
bool WithinSweep(const KerbPiece &arc, const sPoint &p) {
  double d = std::remainder(std::atan2(p.y - arc.C.y, p.x - arc.C.x) - arc.Phi0, GEN_TWO_PI);
  if (arc.Sweep < 0) d = -d;
  if (d < 0) d += GEN_TWO_PI;
  return d <= std::fabs(arc.Sweep);
}

sPoint ArcPoint(const KerbPiece &arc, double phi) {
  return {arc.C.x + arc.R * std::cos(phi), arc.C.y + arc.R * std::sin(phi), arc.C.z};
}

double PointArcDistance(const sPoint &p, const KerbPiece &arc) {
  if (WithinSweep(arc, p)) return std::fabs(PlanDistance(p, arc.C) - arc.R);
  return std::min(PlanDistance(p, ArcPoint(arc, arc.Phi0)), PlanDistance(p, ArcPoint(arc, arc.Phi0 + arc.Sweep)));
}

// The plan distance between a segment and an arc: 0 where they meet; else the nearest of the ends of
// either to the other, or the segment's point nearest the centre (where it is tangent to a circle
// about the centre) to the arc.
double SegmentArcDistance(const sPoint &a, const sPoint &b, const KerbPiece &arc) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double wx = a.x - arc.C.x, wy = a.y - arc.C.y;
  if (l2 > 0) {
    const double half = (wx * dx + wy * dy) / l2, c = (wx * wx + wy * wy - arc.R * arc.R) / l2;
    const double disc = half * half - c;
    if (disc >= 0)
      for (const double t : {-half - std::sqrt(disc), -half + std::sqrt(disc)})
        if (t >= 0 && t <= 1 && WithinSweep(arc, {a.x + t * dx, a.y + t * dy, 0})) return 0;
  }
  double d = std::min({PointArcDistance(a, arc), PointArcDistance(b, arc),
                       PointSegmentDistance(ArcPoint(arc, arc.Phi0), a, b),
                       PointSegmentDistance(ArcPoint(arc, arc.Phi0 + arc.Sweep), a, b)});
  if (l2 > 0) {
    const double t = -(wx * dx + wy * dy) / l2;
    const sPoint foot{a.x + t * dx, a.y + t * dy, 0};
    if (t > 0 && t < 1 && WithinSweep(arc, foot)) d = std::min(d, std::fabs(PlanDistance(foot, arc.C) - arc.R));
  }
  return d;
}

// The convex quadrilateral shrunk by inset on every side (corners anticlockwise); false when nothing is
// left of it.
bool ShrunkQuad(const BayQuad &q, double inset, sPoint out[4]) {
  struct Edge {
    double Nx, Ny, C;  // the inside: Nx x + Ny y >= C
  } e[4];
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t j = (i + 1) % 4;
    const double dx = q.X[j] - q.X[i], dy = q.Y[j] - q.Y[i], l = std::hypot(dx, dy);
    if (!(l > 0)) return false;
    e[i] = {-dy / l, dx / l, (-dy * q.X[i] + dx * q.Y[i]) / l + inset};
  }
  for (int32_t i = 0; i < 4; ++i) {
    const Edge &p = e[(i + 3) % 4], &n = e[i];
    const double det = p.Nx * n.Ny - p.Ny * n.Nx;
    if (!(std::fabs(det) > 1e-12)) return false;
    out[i] = {(p.C * n.Ny - p.Ny * n.C) / det, (p.Nx * n.C - p.C * n.Nx) / det, 0};
  }
  for (int32_t i = 0; i < 4; ++i)
    if (SideOfLine(&out[i], &out[(i + 1) % 4], &out[(i + 2) % 4], 0.0) <= 0) return false;
  return true;
}

bool InsideQuad(const sPoint quad[4], const sPoint &p) {
  for (int32_t i = 0; i < 4; ++i)
    if (SideOfLine(&quad[i], &quad[(i + 1) % 4], &p, 0.0) < 0) return false;
  return true;
}

double QuadPieceDistance(const sPoint quad[4], const KerbPiece &piece) {
  if (InsideQuad(quad, piece.Arc ? ArcPoint(piece, piece.Phi0) : piece.A)) return 0;
  double d = HUGE_VAL;
  for (int32_t i = 0; i < 4 && d > 0; ++i) {
    const sPoint &a = quad[i], &b = quad[(i + 1) % 4];
    d = std::min(d, piece.Arc ? SegmentArcDistance(a, b, piece) : SegmentSegmentDistance(a, b, piece.A, piece.B));
  }
  return d;
}

// Drops every bay that reaches over the row line of another run of the row (a row that crosses itself
// or runs back beside itself) by more than 1 mm. The bays of one run keep clear of their own kerb by the
// layout. A footpath's strips may overlap where two runs meet at a corner (an arc turns in towards the
// bays of the straight before it), so only the row line itself is kept clear. The number dropped.
int32_t DropBaysAcrossOtherKerbs(ParkingRowDetails *row) {
  std::vector<KerbPiece> pieces;
  int32_t run = 0;
  std::vector<int32_t> runOfVertex(1, 0);
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v; v = NextVertex(v)) {
    const RowVertex *n = NextVertex(v);
    if (PrevVertex(v) && !v->Tangential && n) ++run;
    runOfVertex.push_back(run);
    if (!n) break;
    KerbPiece p;
    p.Run = run;
    p.A = v->Point, p.B = n->Point;
    double sense = 0;
    if (v->Bulge != 0 && ParkingArcOf(v->Point, n->Point, v->Bulge, &p.C, &p.R, &sense, &p.Phi0)) {
      p.Arc = true;
      p.Sweep = 4 * std::atan(v->Bulge);
    }
    pieces.push_back(p);
  }
  if (run == 0 || !row->Bays.Head) return 0;
  const double inset = kKerbClearanceStored * ParkingRowFactor(row);
  // A bay can reach another run's row line only within that run's bounds: the first pass takes the runs'
  // bounds alone, so a row whose runs keep apart is looked at once and nothing is kept for it.
  struct Bounds {
    double MinX = HUGE_VAL, MinY = HUGE_VAL, MaxX = -HUGE_VAL, MaxY = -HUGE_VAL;
    void Take(double x0, double y0, double x1, double y1) {
      MinX = std::min(MinX, x0), MinY = std::min(MinY, y0), MaxX = std::max(MaxX, x1), MaxY = std::max(MaxY, y1);
    }
    bool Meets(const Bounds &o) const { return !(MaxX < o.MinX || o.MaxX < MinX || MaxY < o.MinY || o.MaxY < MinY); }
  };
  std::vector<Bounds> kerbBounds(size_t(run) + 1), bayBounds(size_t(run) + 1);
  for (const KerbPiece &p : pieces) {
    // An arc lies within its circle's box.
    const double grow = inset;
    if (p.Arc)
      kerbBounds[size_t(p.Run)].Take(p.C.x - p.R - grow, p.C.y - p.R - grow, p.C.x + p.R + grow, p.C.y + p.R + grow);
    else
      kerbBounds[size_t(p.Run)].Take(std::min(p.A.x, p.B.x) - grow, std::min(p.A.y, p.B.y) - grow,
                                     std::max(p.A.x, p.B.x) + grow, std::max(p.A.y, p.B.y) + grow);
  }
  auto runOf = [&](const ParkingBayDetails *b) {
    const int32_t number = b->Vertex->Number;
    return number > 0 && number < int32_t(runOfVertex.size()) ? runOfVertex[size_t(number)] : -1;
  };
  // A bay lies within its side lines' length of its two kerb-side points: a box found without a turn,
  // wide enough to pick the bays that may reach another run; only those are looked at closely.
  auto reach = [](const ParkingBayDetails *b, Bounds *box) {
    const ParkingBayEnd &e0 = b->Ends[0], &e1 = b->Ends[1];
    const double r = std::max(std::fabs(e0.Length), std::fabs(e1.Length));
    box->Take(std::min(e0.Point.x, e1.Point.x) - r, std::min(e0.Point.y, e1.Point.y) - r,
              std::max(e0.Point.x, e1.Point.x) + r, std::max(e0.Point.y, e1.Point.y) + r);
    return std::isfinite(box->MinX) && std::isfinite(box->MinY) && std::isfinite(box->MaxX) && std::isfinite(box->MaxY);
  };
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    Bounds box;
    if (!b->Vertex || runOf(b) < 0 || !reach(b, &box)) continue;
    bayBounds[size_t(runOf(b))].Take(box.MinX, box.MinY, box.MaxX, box.MaxY);
  }
  std::vector<std::vector<int32_t>> crowding(size_t(run) + 1);
  std::vector<bool> crowds(size_t(run) + 1, false);
  bool any = false;
  for (size_t r = 0; r <= size_t(run); ++r)
    for (size_t o = 0; o <= size_t(run); ++o)
      if (o != r && bayBounds[r].MinX <= bayBounds[r].MaxX && kerbBounds[o].MinX <= kerbBounds[o].MaxX &&
          bayBounds[r].Meets(kerbBounds[o])) {
        crowding[r].push_back(int32_t(o));
        crowds[o] = any = true;
      }
  if (!any) return 0;
  // The bays inside another run's kerb bounds, the only ones looked at closely.
  std::vector<std::pair<ParkingBayDetails *, BayQuad>> bays;
  double cell = 0;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    Bounds box;
    if (!b->Vertex || runOf(b) < 0 || crowding[size_t(runOf(b))].empty() || !reach(b, &box)) continue;
    bool near = false;
    for (int32_t o : crowding[size_t(runOf(b))]) near = near || box.Meets(kerbBounds[size_t(o)]);
    BayQuad q{};
    if (!near || !QuadOf(b, &q)) continue;
    bays.push_back({b, q});
    cell = std::max({cell, q.MaxX - q.MinX, q.MaxY - q.MinY});
  }
  if (bays.empty() || !(cell > 0) || !std::isfinite(cell)) return 0;
  // The few bays near another run are filed in a grid of cells as large as the largest bay; the pieces of
  // the crowding runs, cut to about a bay's length, are stepped along once and each looks in the cells it
  // covers. Nothing is kept for the pieces, so a long kerb near its own corners costs a step a bay length.
  const double ox = bays[0].second.MinX, oy = bays[0].second.MinY;
  auto cellOf = [&](double v, double o) { return int64_t(std::floor((v - o) / cell)); };
  auto key = [](int64_t ix, int64_t iy) { return (uint64_t(uint32_t(ix)) << 32) | uint32_t(iy); };
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  std::vector<std::array<sPoint, 4>> shrunk(bays.size());
  std::vector<bool> across(bays.size(), false);
  Bounds near;
  for (int32_t b = 0; b < int32_t(bays.size()); ++b) {
    const BayQuad &q = bays[size_t(b)].second;
    if (!ShrunkQuad(q, inset, shrunk[size_t(b)].data())) continue;
    near.Take(q.MinX, q.MinY, q.MaxX, q.MaxY);
    for (int64_t x = cellOf(q.MinX, ox); x <= cellOf(q.MaxX, ox); ++x)
      for (int64_t y = cellOf(q.MinY, oy); y <= cellOf(q.MaxY, oy); ++y) grid[key(x, y)].push_back(b);
  }
  if (grid.empty()) return 0;
  std::vector<int64_t> seen(bays.size(), -1);
  int64_t serial = 0;
  for (const KerbPiece &p : pieces) {
    if (!crowds[size_t(p.Run)]) continue;
    const double length = p.Arc ? p.R * std::fabs(p.Sweep) : PlanDistance(p.A, p.B);
    const int32_t n = int32_t(std::clamp(std::ceil(length / cell), 1.0, 1e6));
    for (int32_t i = 0; i < n; ++i, ++serial) {
      KerbPiece c = p;
      if (p.Arc) {
        c.Phi0 = p.Phi0 + p.Sweep * i / n, c.Sweep = p.Sweep / n;
        c.A = ArcPoint(p, c.Phi0), c.B = ArcPoint(p, c.Phi0 + c.Sweep);
      } else {
        c.A = {p.A.x + (p.B.x - p.A.x) * i / n, p.A.y + (p.B.y - p.A.y) * i / n, p.A.z};
        c.B = {p.A.x + (p.B.x - p.A.x) * (i + 1) / n, p.A.y + (p.B.y - p.A.y) * (i + 1) / n, p.A.z};
      }
      // An arc cut to a bay's length bulges out of its chord's box by at most its sagitta (below a cell).
      const double grow = inset + (c.Arc ? cell : 0);
      Bounds box;
      box.Take(std::min(c.A.x, c.B.x) - grow, std::min(c.A.y, c.B.y) - grow, std::max(c.A.x, c.B.x) + grow,
               std::max(c.A.y, c.B.y) + grow);
      if (!box.Meets(near)) continue;
      for (int64_t x = cellOf(box.MinX, ox); x <= cellOf(box.MaxX, ox); ++x)
        for (int64_t y = cellOf(box.MinY, oy); y <= cellOf(box.MaxY, oy); ++y) {
          auto it = grid.find(key(x, y));
          if (it == grid.end()) continue;
          for (int32_t b : it->second) {
            if (across[size_t(b)] || seen[size_t(b)] == serial || runOf(bays[size_t(b)].first) == c.Run) continue;
            seen[size_t(b)] = serial;
            if (QuadPieceDistance(shrunk[size_t(b)].data(), c) == 0) across[size_t(b)] = true;
          }
        }
    }
  }
  int32_t dropped = 0;
  for (size_t b = 0; b < bays.size(); ++b) {
    if (!across[b]) continue;
    ParkingBayDetails *bay = bays[b].first;
    DropParkingBayDetails(&bay);
    ++dropped;
  }
  return dropped;
}

// Drops every bay that overlaps a bay before it along the row (a row that crosses or closes on itself).
// Neighbouring bays of one run of tangent segments are kept apart by the layout itself (on an arc the
// chords of bays either side of the row cross the kerb's curve, so their corner quadrilaterals share
// slivers there), so bays of one run are compared only when they stand apart along it by more than
// either's length (their stations from the curved layout, kept for runs that turn through a right angle
// or more): a run that turns round and comes back over itself would otherwise keep both layers of bays. Bays are found through a grid of cells as large as
// the largest bay. The number dropped.
int32_t DropOverlappingBays(ParkingRowDetails *row, const std::vector<ChainBayStations> &stations) {
  std::unordered_map<const ParkingBayDetails *, std::pair<double, double>> along;
  std::unordered_map<const ParkingBayDetails *, double> slivers;
  along.reserve(stations.size());
  for (const ChainBayStations &s : stations) {
    along[s.Bay] = {s.From, s.To};
    if (s.Sliver > 0) slivers[s.Bay] = s.Sliver;
  }
  auto sliverOf = [&](const ParkingBayDetails *b) {
    const auto it = slivers.find(b);
    return it == slivers.end() ? 0.0 : it->second;
  };
  std::vector<int32_t> runOfVertex(1, 0);
  int32_t run = 0;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v; v = NextVertex(v)) {
    if (PrevVertex(v) && !v->Tangential) ++run;
    runOfVertex.push_back(run);
  }
  // A bay can overlap a bay of another run only where that run's bounds reach. The first pass takes the
  // runs' bounds alone, so a row that keeps clear of itself is looked at once and nothing is kept for it.
  struct Bounds {
    double MinX = HUGE_VAL, MinY = HUGE_VAL, MaxX = -HUGE_VAL, MaxY = -HUGE_VAL;
  };
  auto runOf = [&](const ParkingBayDetails *b) {
    const int32_t number = b->Vertex->Number;
    return number > 0 && number < int32_t(runOfVertex.size()) ? runOfVertex[size_t(number)] : 0;
  };
  std::vector<Bounds> runBounds(size_t(run) + 1);
  double cell = 0;
  int32_t quadCount = 0;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    BayQuad q{};
    if (!b->Vertex || !QuadOf(b, &q)) continue;
    ++quadCount;
    Bounds &r = runBounds[size_t(runOf(b))];
    r.MinX = std::min(r.MinX, q.MinX), r.MinY = std::min(r.MinY, q.MinY);
    r.MaxX = std::max(r.MaxX, q.MaxX), r.MaxY = std::max(r.MaxY, q.MaxY);
    cell = std::max({cell, q.MaxX - q.MinX, q.MaxY - q.MinY});
  }
  if (quadCount < 2 || !(cell > 0) || !std::isfinite(cell)) return 0;
  // Where along its chain each bay stands (none for a bay of a straight).
  auto stationsOf = [&](const ParkingBayDetails *b) -> const std::pair<double, double> * {
    const auto it = along.find(b);
    return it == along.end() ? nullptr : &it->second;
  };
  auto meets = [](const Bounds &b, const BayQuad &q) {
    return !(b.MaxX < q.MinX || q.MaxX < b.MinX || b.MaxY < q.MinY || q.MaxY < b.MinY);
  };
  // For each run, the other runs whose bounds meet its own.
  std::vector<std::vector<int32_t>> crowding(runBounds.size());
  bool any = false;
  for (size_t r = 0; r < runBounds.size(); ++r)
    for (size_t o = 0; o < runBounds.size(); ++o) {
      const Bounds &a = runBounds[r], &b = runBounds[o];
      if (o != r && a.MinX <= a.MaxX && b.MinX <= b.MaxX &&
          !(a.MaxX < b.MinX || b.MaxX < a.MinX || a.MaxY < b.MinY || b.MaxY < a.MinY)) {
        crowding[r].push_back(int32_t(o));
        any = true;
      }
    }
  if (!any && along.empty()) return 0;
  // Only bays inside another run's bounds, or of a chain that may come back over itself, can overlap one
  // of its bays: a bay outside them meets none, so leaving it out changes no answer.
  std::vector<ParkingBayDetails *> bays;
  std::vector<BayQuad> quads;
  std::vector<int32_t> runs;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    BayQuad q{};
    if (!b->Vertex || !QuadOf(b, &q)) continue;
    const int32_t r = runOf(b);
    bool near = stationsOf(b) != nullptr;
    for (int32_t o : crowding[size_t(r)])
      if (meets(runBounds[size_t(o)], q)) {
        near = true;
        break;
      }
    if (!near) continue;
    bays.push_back(b);
    quads.push_back(q);
    runs.push_back(r);
  }
  if (bays.size() < 2) return 0;
  const double f = ParkingRowFactor(row), limit = kOverlapAreaStored * f * f;
  std::unordered_map<uint64_t, std::vector<int32_t>> grid;
  std::vector<int32_t> seen(bays.size(), -1);
  auto key = [](int64_t ix, int64_t iy) { return (uint64_t(uint32_t(ix)) << 32) | uint32_t(iy); };
  const double ox = quads[0].MinX, oy = quads[0].MinY;
  int32_t dropped = 0;
  // Of two bays that overlap, the one farther along the row goes, whichever side it stands on (the bays
  // of a chain's two sides are listed side by side: taken in that order, the row and its mirror image,
  // whose sides change places, would keep different bays where the row comes back over itself).
  std::vector<int32_t> order(bays.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
  auto stationOf = [&](int32_t i) {
    const std::pair<double, double> *a = stationsOf(bays[size_t(i)]);
    return a ? a->first : 0.0;
  };
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (runs[size_t(a)] != runs[size_t(b)]) return runs[size_t(a)] < runs[size_t(b)];
    return stationOf(a) < stationOf(b);
  });
  for (const int32_t i : order) {
    const BayQuad &q = quads[size_t(i)];
    const int64_t x0 = int64_t(std::floor((q.MinX - ox) / cell)), x1 = int64_t(std::floor((q.MaxX - ox) / cell));
    const int64_t y0 = int64_t(std::floor((q.MinY - oy) / cell)), y1 = int64_t(std::floor((q.MaxY - oy) / cell));
    bool overlaps = false;
    for (int64_t x = x0; x <= x1 && !overlaps; ++x)
      for (int64_t y = y0; y <= y1 && !overlaps; ++y) {
        auto it = grid.find(key(x, y));
        if (it == grid.end()) continue;
        for (int32_t j : it->second) {
          if (seen[size_t(j)] == i) continue;
          seen[size_t(j)] = i;
          if (runs[size_t(j)] == runs[size_t(i)]) {
            const std::pair<double, double> *a = stationsOf(bays[size_t(i)]), *o = stationsOf(bays[size_t(j)]);
            if (!a || !o) continue;
            const double gap = std::max(a->first, o->first) - std::min(a->second, o->second);
            if (!(gap > std::max(a->second - a->first, o->second - o->first))) continue;
          }
          const BayQuad &o = quads[size_t(j)];
          if (o.MaxX < q.MinX || q.MaxX < o.MinX || o.MaxY < q.MinY || q.MaxY < o.MinY) continue;
          // Bays either side of a bend are quadrilaterals whose row edges are chords: the one outside
          // reaches across the kerb's curve by its sliver, where the other side's bay may stand (the
          // far corner of an inside bay before the bend). Only what they share beyond that overlaps.
          // Two bays of one chain stand either side of a bend only within their reach along it (their
          // widths and a side line); farther apart the chain has come back, and any overlap counts.
          bool eitherSide = bays[size_t(i)]->Side != bays[size_t(j)]->Side;
          if (eitherSide && runs[size_t(j)] == runs[size_t(i)]) {
            const std::pair<double, double> *a = stationsOf(bays[size_t(i)]), *b = stationsOf(bays[size_t(j)]);
            const double gap = std::max(a->first, b->first) - std::min(a->second, b->second);
            const double reach = (a->second - a->first) + (b->second - b->first) +
                                 std::max({bays[size_t(i)]->Ends[0].Length, bays[size_t(i)]->Ends[1].Length,
                                           bays[size_t(j)]->Ends[0].Length, bays[size_t(j)]->Ends[1].Length});
            eitherSide = gap <= reach;
          }
          const double allowed = eitherSide ? sliverOf(bays[size_t(i)]) + sliverOf(bays[size_t(j)]) : 0.0;
          if (SharedArea(q, o) > limit + allowed) {
            overlaps = true;
            break;
          }
        }
      }
    if (overlaps) {
      DropParkingBayDetails(&bays[size_t(i)]);
      ++dropped;
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) grid[key(x, y)].push_back(i);
  }
  return dropped;
}

// Why a row cannot be laid out (the text to show), or 0 when it can.
int32_t RowRefusal(const ParkingRowDetails *row) {
  int32_t vertices = 0;
  for (auto *v = static_cast<const RowVertex *>(row->Vertices.Head); v; v = NextVertex(v)) {
    ++vertices;
    if (!std::isfinite(v->Point.x) || !std::isfinite(v->Point.y) || !std::isfinite(v->Point.z) ||
        !std::isfinite(v->Bulge))
      return kTextRowPointInvalid;
  }
  // A row without a point is refused as one of a single point is: it has no kerb to lay along.
  if (vertices <= 1) return kTextRowOnePoint;
  const double longest = kLongestSegmentStored * ParkingRowFactor(row);
  const double shortest = kShortestSegmentStored * ParkingRowFactor(row);
  for (auto *v = static_cast<const RowVertex *>(row->Vertices.Head); v && NextVertex(v); v = NextVertex(v)) {
    const double length = GetParkingSegmentLength(v);
    // A segment shorter than the stored precision has no length the drawing can keep.
    if (!(length >= shortest)) return kTextRowSegmentNoLength;
    if (!(length <= longest)) return kTextRowSegmentTooLong;
  }
  for (int32_t s = 0; s < 2; ++s) {
    const ParkingRowSideDetails &sd = row->Sides[s];
    if (sd.Enabled && sd.Angle && (sd.Angle->Angle < 0 || sd.Angle->Angle >= 180000)) return kTextRowBayAngle;
  }
  return 0;
}

}  // namespace

// Whether the row turns right round at the vertex and runs back along itself: the tangents in and out
// reversed by the direction rule, each widened by the rounding its segment's points carry (a kerb far
// out turns back as it does at the origin).
bool ParkingRowTurnsBackAt(const ParkingVertexDetails *v) {
  const RowVertex *prev = PrevVertex(v), *next = NextVertex(v);
  if (!prev || !next) return false;
  sPoint in, out;
  PolylineSegmentTangentSPoint(&prev->Point, &v->Point, prev->Bulge, false, &in);
  PolylineSegmentTangentSPoint(&v->Point, &next->Point, v->Bulge, true, &out);
  const double lengthIn = Distance2D(&prev->Point, &v->Point), lengthOut = Distance2D(&v->Point, &next->Point);
  if (!(lengthIn > 0) || !(lengthOut > 0) || in.x * out.x + in.y * out.y >= 0) return false;
  const double cross = (in.x * out.y - in.y * out.x) * lengthIn * lengthOut;
  return DirectionsParallel(cross, lengthIn, PlanMagnitude({&prev->Point, &v->Point}), lengthOut,
                            PlanMagnitude({&v->Point, &next->Point}));
}

namespace {

// The first vertex at which the row turns right round and runs back along itself, or null.
const RowVertex *TurnBackVertex(const ParkingRowDetails *row) {
  for (auto *v = static_cast<const RowVertex *>(row->Vertices.Head); v; v = NextVertex(v))
    if (ParkingRowTurnsBackAt(v)) return v;
  return nullptr;
}

}  // namespace

// ---- Recalculation -----------------------------------------------------------------------------------------

int32_t RecalcParkingRow(ParkingRowDetails *row) {
  if (!row) return -1;
  ++row->HostData.UpdateCounter;
  while (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head)) DropParkingBayDetails(&b);
  while (auto *p = static_cast<ParkingPolygonDetails *>(row->Polygons.Head)) DropParkingPolygonDetails(&p);
  int32_t number = 0;
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v; v = NextVertex(v)) v->Number = ++number;
  if (const int32_t refusal = RowRefusal(row)) {
    // A refused row lays no bay, but its sides' depths and angles stand as a layout would leave them:
    // a row still being made (no point yet) is placed by them.
    const int32_t mode = GetParkingRowInterlockMode(row);
    CalcParkingSideValues(row, 0, mode);
    CalcParkingSideValues(row, 1, mode);
    SetParkingRowStandardIDs(row);
    ShowCoreStatus(refusal);
  } else {
    if (row->BayInterlockMode == 2 || row->BayInterlockMode == 3) {
      row->BayPathEdgeMode = row->BayInterlockMode == 2 ? 1 : 0;
      row->AnglesLocked = 1;
      row->FootPathWidth = row->FootPathWidth == INT32_MIN ? INT32_MIN : -std::abs(row->FootPathWidth);
      row->Sides[0].Enabled = row->Sides[1].Enabled = 1;
    }
    CurvedLayoutNotes notes;
    // Past a turn right round the row would lay its bays over its own: it is laid up to the turn.
    const RowVertex *turnBack = TurnBackVertex(row);
    LayoutParkingRowBays(row, &notes, turnBack);
    const int32_t overlapping = DropBaysAcrossOtherKerbs(row) + DropOverlappingBays(row, notes.Stations);
    for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) b->Number = 0;
    NumberParkingBays(row);
    row->LaidOutUpdateCounter = 0;
    row->LaidOutBayCount = NumberedBays(row);
    row->LaidOutUpdateCounter = int32_t(row->HostData.UpdateCounter) + 1;
    row->LaidOutFirstBay = row->Bays.Head;
    {
      const ParkingBayIndex index(row);
      BuildParkingIslands(row, &index);
      BuildParkingSafetyZones(row);
    }
    SetParkingRowStandardIDs(row);
    ShowParkingBayCount(row);
    // A warning stays on the status line after the count.
    if (notes.TooTight) ShowCoreStatus(kTextArcTooTight);
    if (overlapping || notes.ComesBack) ShowCoreStatus(kTextBaysOverlap);
    if (turnBack) ShowCoreStatus(kTextRowTurnsBack);
    // A row with a side to lay and no bay at all says why, when nothing above did: no piece of it,
    // between the room its ends, islands and bends keep and the joints a bay may not span, holds a bay.
    const int32_t used = GetParkingRowInterlockMode(row);
    const bool laying = used == 3 || used == 6 || used == 7 || row->Sides[0].Enabled || row->Sides[1].Enabled;
    if (laying && !row->Bays.Head && !notes.TooTight && !overlapping && !notes.ComesBack && !turnBack)
      ShowCoreStatus(kTextNoBayFits);
  }
  UpdateParkingBayCountReportDialog(row->HostData.Settings);
  return 1;
}

int32_t ShowParkingBayCount(ParkingRowDetails *row) {
  if (!row) return -1;
  const int32_t inRow = NumberedBays(row);
  int32_t inDrawing = inRow;
  if (DrawingSettings *settings = row->HostData.Settings) {
    for (void *e = settings->EntityList.Head; e; e = RecordHeader(e)->Next) {
      ParkingRowDetails *other = AsParkingRow(e);
      // A superseded row and a row being edited stand for the same bays as their current copy.
      if (!other || other == row || other->Superseded || other->CurrentEditCopy || !IsDrawingResidentParkingRow(other))
        continue;
      inDrawing += NumberedBays(other);
    }
  }
  char16_t rowText[16], drawingText[16], text[256];
  WFormat(rowText, 16, u"%li", inRow);
  WFormat(drawingText, 16, u"%li", inDrawing);
  GetPNCoreString(10246, text, int32_t(sizeof text), rowText, drawingText, nullptr, nullptr);
  DisplayCADStatus(-1, text);
  return 1;
}

// ---- Row and side values ------------------------------------------------------------------------------------

double ParkingRowFactor(const ParkingRowDetails *row) {
  const double f = row ? row->HostData.DBUnitToDwgDistanceFactor : 0;
  return f == 0 ? 1.0 : f;
}

double GetRowPathDepth(const ParkingRowDetails *row) {
  if (!row || row->FootPathWidth <= 0) return 0;
  const double width = StdValue(row->FootPathWidth, ParkingRowFactor(row));
  return row->Sides[0].Enabled && row->Sides[1].Enabled ? width / 2 : width;
}

int32_t BaySideFlowDirection(const ParkingRowDetails *row, int32_t side) {
  if (!ValidSide(row, side)) return 1;
  const int32_t travel = row->Sides[side].DirectionOfTravel;
  if (travel == 1 || travel == 2) return travel;
  const int32_t convention = row->HostData.DrivingConvention;
  return (side == 0 && convention == 2) || (side == 1 && convention == 1) ? 2 : 1;
}

int32_t GetParkingRowInterlockMode(const ParkingRowDetails *row) {
  if (!row) return 0;
  const int32_t mode = row->BayInterlockMode;
  if (mode != 0 && !row->Sides[0].Enabled) return 0;
  const ParkingLayoutStandardValidAngle *a0 = row->Sides[0].Angle, *a1 = row->Sides[1].Angle;
  const bool sameFlow = BaySideFlowDirection(row, 0) == BaySideFlowDirection(row, 1);
  const bool sameAgainst = (row->Sides[0].BaysAngledAgainstFlow != 0) == (row->Sides[1].BaysAngledAgainstFlow != 0);
  if (CentredMode(mode)) {
    // Bays of both sides stand on the row line in turn: a disabled side has no bays to give.
    if (!row->Sides[1].Enabled && mode != 3) return 1;
    if (GetRowPathDepth(row) != 0) return 1;
    if (a0 && a1 && a0->Angle != a1->Angle) return 1;
    // Oblique bays of the two sides lie parallel only when exactly one of flow and against-flow differs;
    // else alternating or centred bays would cross each other.
    if (a0 && Oblique(a0->Angle) && sameFlow == sameAgainst) return 1;
    return mode;
  }
  if (mode == 2) {
    const bool stands = row->BayPathEdgeMode == 1 && GetRowPathDepth(row) == 0 && (!a0 || a0->Angle == 45000) &&
                        (!a1 || a1->Angle == 45000) && sameFlow == sameAgainst;
    return stands ? 2 : 1;
  }
  return mode;
}

int32_t CalcParkingSideValues(ParkingRowDetails *row, int32_t side, int32_t mode) {
  if (!ValidSide(row, side)) return -1;
  ParkingRowSideDetails &sd = row->Sides[side];
  ParkingBayDimensions dims{};
  GetParkingBayDimensions(row, side, 0, 0, &dims);
  const double L = dims.Length, W = dims.Width;
  sd.Interlocked = 0;
  sd.SideDepth = 0;
  sd.CosBayAngle = 0;
  sd.SinBayAngle = 1;
  sd.BayAngle = GEN_HALF_PI;
  if (!sd.Enabled) return 1;
  const int32_t angle = sd.Angle ? sd.Angle->Angle : 90000;
  double theta = angle == 0 ? GEN_HALF_PI : StdAngle(angle);
  const bool oblique = Oblique(angle);
  if (oblique) {
    const int32_t convention = row->HostData.DrivingConvention;
    const bool twoWayFlip = (side == 0 && convention == 1) || (side == 1 && convention == 2);
    if (sd.DirectionOfTravel == 1 || (sd.DirectionOfTravel == 0 && twoWayFlip)) theta = GEN_PI - theta;
    if (sd.BaysAngledAgainstFlow) theta = GEN_PI - theta;
    sd.SinBayAngle = std::fabs(std::sin(theta));
    sd.CosBayAngle = std::fabs(std::cos(theta));
  }
  sd.BayAngle = side == 0 ? theta : -theta;
  if (!oblique) {
    sd.SideDepth = CentredMode(mode) ? L / 2 : L;
    return 1;
  }
  const double h = W * sd.CosBayAngle / 2, along = L * sd.SinBayAngle;
  const ParkingLayoutStandardValidAngle *a0 = row->Sides[0].Angle, *a1 = row->Sides[1].Angle;
  if (mode == 2) {
    sd.Interlocked = 1;
    sd.SideDepth = along + h;
  } else if (mode == 3) {
    sd.SideDepth = (along + 2 * h) / 2;
  } else if (mode == 1 && row->BayPathEdgeMode && GetRowPathDepth(row) == 0 && a0 && a1 && a0->Angle == a1->Angle &&
             (BaySideFlowDirection(row, 0) != BaySideFlowDirection(row, 1)) ==
                 ((row->Sides[0].BaysAngledAgainstFlow != 0) == (row->Sides[1].BaysAngledAgainstFlow != 0))) {
    sd.Interlocked = 1;
    sd.SideDepth = along + h;
  } else {
    sd.SideDepth = along + 2 * h;
    if (CentredMode(mode)) sd.SideDepth /= 2;
  }
  return 1;
}

int32_t GetParkingRowSideValues(const ParkingRowDetails *row, int32_t side, double *pathDepth, double *sideDepth,
                                double *aisleWidth) {
  if (!ValidSide(row, side)) return -1;
  const ParkingRowSideDetails &sd = row->Sides[side];
  double p = 0, depth = 0, aisle = 0;
  if (sd.Enabled) {
    p = GetRowPathDepth(row);
    depth = sd.SideDepth;
    ParkingLayoutBaySizeData data{};
    const double f = ParkingRowFactor(row);
    GetBaySizeData(row->Standard, sd.ServiceType, sd.VehicleClass, sd.Angle, f, f, &data);
    aisle = sd.DirectionOfTravel != 0 ? data.AisleWidthOneWay : data.AisleWidthTwoWay;
  }
  if (pathDepth) *pathDepth = p;
  if (sideDepth) *sideDepth = depth;
  if (aisleWidth) *aisleWidth = aisle;
  return 1;
}

double GetParkingSideAisleWidth(const ParkingRowDetails *row, int32_t side) {
  if (!ValidSide(row, side)) return 0;
  const ParkingRowSideDetails &sd = row->Sides[side];
  ParkingLayoutBaySizeData data{};
  const double f = ParkingRowFactor(row);
  if (GetBaySizeData(row->Standard, sd.ServiceType, sd.VehicleClass, sd.Angle, f, f, &data) < 0) return 0;
  double aisle = sd.DirectionOfTravel != 0 ? data.AisleWidthOneWay : data.AisleWidthTwoWay;
  if (Oblique(sd.Angle->Angle)) {
    const double sine = std::sin(StdAngle(sd.Angle->Angle));
    if (std::fabs(sine) > kSineZero) aisle /= sine;
  }
  return aisle;
}

// ---- Bay sizes and dimensions ------------------------------------------------------------------------------

ParkingLayoutStandardBaySize *FindParkingStandardBaySize(const ParkingLayoutStandard *standard,
                                                         const ParkingLayoutStandardVehicleClass *vehicleClass,
                                                         const ParkingLayoutStandardServiceType *serviceType,
                                                         const ParkingLayoutStandardValidAngle *angle) {
  if (!standard) return nullptr;
  // Later duplicates are never found; they are kept, since a look-up runs while drawing and dragging and a
  // dialog may hold them.
  for (auto *r = static_cast<ParkingLayoutStandardBaySize *>(standard->BaySizes.Head); r; r = NextRecord(r))
    if (r->VehicleClass == vehicleClass && r->ServiceType == serviceType && r->Angle == angle) return r;
  return nullptr;
}

namespace {

struct SizeInputs {
  bool Ok;
  double X;  // the angle in radians
  bool Oblique;
  bool Parallel;  // 0 degrees: width and length change places
  ParkingLayoutStandardBaySize *Size;
};

SizeInputs StartBaySizeData(const ParkingLayoutStandard *standard, const ParkingLayoutStandardServiceType *serviceType,
                            const ParkingLayoutStandardVehicleClass *vehicleClass,
                            const ParkingLayoutStandardValidAngle *angle, ParkingLayoutBaySizeData *data) {
  *data = ParkingLayoutBaySizeData{};
  data->Standard = standard;
  data->ServiceType = serviceType;
  data->VehicleClass = vehicleClass;
  data->Angle = angle;
  SizeInputs in{};
  if (!standard || !serviceType || !vehicleClass || !angle) return in;
  const double degrees = angle->Angle / 1000.0;
  in.Ok = true;
  in.X = degrees * GEN_PI / 180;
  in.Oblique = degrees != 0 && degrees != 90;
  in.Parallel = degrees == 0;
  in.Size = FindParkingStandardBaySize(standard, vehicleClass, serviceType, angle);
  data->BaySize = in.Size;
  return in;
}

// A stored value from the bay size when it is not 0 (source 0), else the default (source 1).
double SizeOrDefault(const ParkingLayoutStandardBaySize *r, int32_t ParkingLayoutStandardBaySize::*field,
                     int32_t fallback, double factor, int32_t *source) {
  const bool own = r && r->*field != 0;
  if (source) *source = own ? 0 : 1;
  return StdValue(own ? r->*field : fallback, factor);
}

}  // namespace

int32_t GetBaySizeData(const ParkingLayoutStandard *standard, const ParkingLayoutStandardServiceType *serviceType,
                       const ParkingLayoutStandardVehicleClass *vehicleClass,
                       const ParkingLayoutStandardValidAngle *angle, double widthFactor, double lengthFactor,
                       ParkingLayoutBaySizeData *data) {
  if (!data) return -1;
  const SizeInputs in = StartBaySizeData(standard, serviceType, vehicleClass, angle, data);
  if (!in.Ok) return -1;
  const ParkingLayoutStandardBaySize *r = in.Size;
  using BS = ParkingLayoutStandardBaySize;
  int32_t widthSource = 1, lengthSource = 1;
  const double width = SizeOrDefault(r, &BS::BayWidth, vehicleClass->DefaultBayWidth, widthFactor, &widthSource);
  const double length = SizeOrDefault(r, &BS::BayLength, vehicleClass->DefaultBayLength, lengthFactor, &lengthSource);
  data->Width = in.Parallel ? length : width;
  data->WidthSource = in.Parallel ? lengthSource : widthSource;
  data->Length = in.Parallel ? width : length;
  data->LengthSource = in.Parallel ? widthSource : lengthSource;
  const double c = std::cos(in.X), s = std::sin(in.X);
  if (r && r->BayDepth != 0 && (data->LengthSource == 1 || (data->WidthSource == 1 && in.Oblique))) {
    data->Depth = StdValue(r->BayDepth, widthFactor);
    data->DepthSource = 0;
    if (data->LengthSource == 1) {
      data->Length = in.Oblique ? (data->Depth - c * data->Width) / s : data->Depth;
      data->LengthSource = 2;
    } else {
      data->Width = (data->Depth - s * data->Length) / c;
      data->WidthSource = 2;
    }
  } else {
    data->Depth = in.Oblique ? c * data->Width + s * data->Length : data->Length;
    data->DepthSource = 2;
  }
  data->AisleWidthOneWay = SizeOrDefault(r, &BS::AisleWidthOneWay, serviceType->DefaultAisleWidthOneWay, widthFactor,
                                         &data->AisleWidthOneWaySource);
  data->AisleWidthTwoWay = SizeOrDefault(r, &BS::AisleWidthTwoWay, serviceType->DefaultAisleWidthTwoWay, widthFactor,
                                         &data->AisleWidthTwoWaySource);
  return 1;
}

int32_t GetBaySizeDefaultData(const ParkingLayoutStandard *standard,
                              const ParkingLayoutStandardServiceType *serviceType,
                              const ParkingLayoutStandardVehicleClass *vehicleClass,
                              const ParkingLayoutStandardValidAngle *angle, double widthFactor,
                              double lengthFactor, ParkingLayoutBaySizeData *data) {
  if (!data) return -1;
  const SizeInputs in = StartBaySizeData(standard, serviceType, vehicleClass, angle, data);
  if (!in.Ok) return -1;
  const ParkingLayoutStandardBaySize *r = in.Size;
  using BS = ParkingLayoutStandardBaySize;
  const double defaultWidth = StdValue(vehicleClass->DefaultBayWidth, widthFactor);
  const double defaultLength = StdValue(vehicleClass->DefaultBayLength, lengthFactor);
  data->Width = in.Parallel ? defaultLength : defaultWidth;
  data->Length = in.Parallel ? defaultWidth : defaultLength;
  data->WidthSource = data->LengthSource = 1;
  const double width = SizeOrDefault(r, &BS::BayWidth, vehicleClass->DefaultBayWidth, widthFactor, nullptr);
  const double length = SizeOrDefault(r, &BS::BayLength, vehicleClass->DefaultBayLength, lengthFactor, nullptr);
  const double w = in.Parallel ? length : width, l = in.Parallel ? width : length;
  const double c = std::cos(in.X), s = std::sin(in.X);
  if (r && r->BayDepth != 0) {
    const double depth = StdValue(r->BayDepth, widthFactor);
    data->Length = in.Oblique ? (depth - c * w) / s : depth;
    data->LengthSource = 2;
  }
  data->Depth = in.Oblique ? s * l + c * w : l;
  data->DepthSource = 2;
  data->AisleWidthOneWay = StdValue(serviceType->DefaultAisleWidthOneWay, widthFactor);
  data->AisleWidthTwoWay = StdValue(serviceType->DefaultAisleWidthTwoWay, widthFactor);
  data->AisleWidthOneWaySource = data->AisleWidthTwoWaySource = 1;
  return 1;
}

ParkingSpecialBayDetails *FindSpecialBayRecord(const ParkingRowDetails *row, int32_t vertexNumber,
                                               int32_t bayNumber, int32_t side) {
  if (!row || vertexNumber == 0) return nullptr;
  ParkingSpecialBayDetails *best = nullptr;
  for (auto *r = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); r; r = NextRecord(r)) {
    if (r->BayNumber == 0 || r->VertexNumber != vertexNumber) continue;
    if (!(r->BayNumber <= bayNumber && int64_t(bayNumber) < int64_t(r->BayNumber) + r->BayCount)) continue;
    if (r->Side != side && r->Side != -1) continue;
    // The tie-break reads the same whichever range is listed first: the range for this very side over
    // one for both, then the shorter range.
    if (!best || r->BayNumber > best->BayNumber ||
        (r->BayNumber == best->BayNumber &&
         (r->Side > best->Side || (r->Side == best->Side && best->BayCount > r->BayCount))))
      best = r;
  }
  return best;
}

int32_t GetParkingBayDimensions(const ParkingRowDetails *row, int32_t side, int32_t vertexNumber, int32_t bayNumber,
                                ParkingBayDimensions *out) {
  if (!out) return -1;
  *out = ParkingBayDimensions{};
  if (!ValidSide(row, side)) return -1;
  const ParkingRowSideDetails &sd = row->Sides[side];
  const double f = ParkingRowFactor(row);
  const ParkingSpecialBayDetails *special =
      vertexNumber != 0 && bayNumber != 0 ? FindSpecialBayRecord(row, vertexNumber, bayNumber, side) : nullptr;
  ParkingLayoutStandardBayType *type = special && special->BayType ? special->BayType : sd.BayType;
  out->BayType = type;
  out->Stretch = type && (type->Flags & 0x2u) ? 1 : 0;
  ParkingLayoutBaySizeData data{};
  // Without its standard parts a side has no bay size at all, so it lays no bays.
  if (GetBaySizeData(row->Standard, sd.ServiceType, sd.VehicleClass, sd.Angle, f, f, &data) < 0) return 1;
  double w = data.Width;
  if (type && (type->Flags & 0x1u) && type->BayWidth >= 1) w = StdValue(type->BayWidth, f);
  if (special && special->Width > 0) w = StdValue(special->Width, f);
  out->Width = w;
  out->Length = data.Length;
  out->KerbWidth = SafeDiv(w, sd.SinBayAngle);
  const ParkingLayoutStandardSafetyZone *zone = type ? type->SafetyZone : nullptr;
  if (!zone) return 1;
  out->ZoneShared = (zone->Flags & 0x40u) ? 1 : 0;
  out->EntranceDepth = StdValue(zone->EntranceSafetyZoneDepth, f);
  const int32_t convention = row->HostData.DrivingConvention;
  const bool driverFirst = (side == 0 && convention == 2) || (side == 1 && convention == 1);
  const int32_t before = driverFirst ? zone->DriverSafetyZoneWidth : zone->PassangerSafetyZoneWidth;
  const int32_t after = driverFirst ? zone->PassangerSafetyZoneWidth : zone->DriverSafetyZoneWidth;
  out->ZoneBefore = SafeDiv(StdValue(before, f), sd.SinBayAngle);
  out->ZoneAfter = SafeDiv(StdValue(after, f), sd.SinBayAngle);
  return 1;
}

// ---- Vertices and segments --------------------------------------------------------------------------------

double GetParkingVertexAngle(const ParkingVertexDetails *vertex) {
  if (!vertex) return 0;
  const RowVertex *next = NextVertex(vertex), *prev = PrevVertex(vertex);
  const RowVertex *s = next ? vertex : prev, *e = next ? next : vertex;
  if (!s) return 0;
  if (s->Bulge == 0) return CalcAngle(&s->Point, &e->Point);
  sPoint tangent;
  PolylineSegmentTangentSPoint(&s->Point, &e->Point, s->Bulge, next != nullptr, &tangent);
  return PointToPolarAngleXY(&tangent);
}

double GetParkingSegmentLength(const ParkingVertexDetails *vertex) {
  const RowVertex *next = NextVertex(vertex);
  if (!next) return 0;
  return vertex->Bulge == 0 ? Distance2D(&vertex->Point, &next->Point)
                            : BulgeArcLength(&vertex->Point, &next->Point, vertex->Bulge);
}

double GetParkingVertexSideAngle(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                 double *x, double *sinx) {
  double angle = GEN_HALF_PI, direction = 0;
  if (ValidSide(row, side) && vertex) {
    const RowVertex *prev = PrevVertex(vertex), *next = NextVertex(vertex);
    const double sign = side == 0 ? 1 : -1;
    const double d = GetParkingVertexAngle(vertex);
    if (!prev || !next) {
      angle = StdAngle(prev ? row->Sides[side].EndCurbAngle : row->Sides[side].StartCurbAngle);
      direction = d + sign * angle;
    } else if (ParkingRowTurnsBackAt(vertex)) {
      // The row is laid up to a turn back and ends there, square to the kerb coming in: the corner's
      // bisector would run along the row itself, to one side or the other as rounding has it.
      sPoint tangent;
      PolylineSegmentTangentSPoint(&prev->Point, &vertex->Point, prev->Bulge, false, &tangent);
      direction = PointToPolarAngleXY(&tangent) + sign * angle;
    } else {
      // An arc comes in along its tangent at its end: the corner's bisector is taken from that.
      double dIn = CalcAngle(&prev->Point, &vertex->Point);
      if (prev->Bulge != 0) {
        sPoint tangent;
        PolylineSegmentTangentSPoint(&prev->Point, &vertex->Point, prev->Bulge, false, &tangent);
        dIn = PointToPolarAngleXY(&tangent);
      }
      angle = modAngle(MidAngle(d, dIn) + GEN_HALF_PI - d);
      if (side == 0) angle = GEN_PI - angle;
      direction = dIn + sign * angle;
    }
  }
  if (x) *x = angle;
  if (sinx) *sinx = std::sin(angle);
  return modAngle(direction);
}

namespace {

int32_t EndLinePoint(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side, double distance,
                     sPoint *out) {
  if (!ValidSide(row, side) || !vertex || !out) return -1;
  double sinx = 0;
  const double direction = GetParkingVertexSideAngle(row, vertex, side, nullptr, &sinx);
  *out = Along(vertex->Point, SafeDiv(distance, sinx), direction);
  out->z = vertex->Point.z;
  return 1;
}

double KerbOffset(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *vertex, bool atStart) {
  if (!ValidSide(row, side) || !vertex) return 0;
  const double f = ParkingRowFactor(row);
  const RowVertex *prev = PrevVertex(vertex), *next = NextVertex(vertex);
  double i = 0, c = 0, g = 0;
  if (vertex->IslandDataFlags & 0x1u) {
    const ParkingIslandData island = GetParkingIslandData(row, vertex);
    i = StdValue(island.InternalMinWidth, f);
    c = StdValue(island.CurbMinWidth, f);
    g = StdValue(island.CurbGap, f);
    if (prev && next) i /= 2, c /= 2;
  }
  const ParkingRowSideDetails &sd = row->Sides[side];
  const double depth = sd.SideDepth;
  double x = 0;
  GetParkingVertexSideAngle(row, vertex, side, &x, nullptr);
  if (atStart && prev) x = GEN_PI - x;
  // |sin x| and not x itself: at x = pi the tangent is -1.2e-16 and the term would be 10^16 units. The
  // bays reach from the footpath edge out to its depth beyond it, so the end line is met at both.
  const double reach = GetRowPathDepth(row) + depth;
  if (std::fabs(std::sin(x)) > kSineZero) c += (atStart ? 1 : -1) * reach / std::tan(x);
  const double bayAngle = std::fabs(sd.BayAngle);
  if (bayAngle == 0) return std::max({0.0, i, c}) + g;
  const double lean = std::fabs(std::sin(bayAngle)) > kSineZero ? depth / std::tan(bayAngle) : 0;
  return std::max({0.0, i, atStart ? c - lean : c + lean}) + g;
}

}  // namespace

int32_t GetParkingVertexPathPoint(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                  sPoint *out) {
  return EndLinePoint(row, vertex, side, GetRowPathDepth(row), out);
}

int32_t GetParkingVertexOuterPoint(const ParkingRowDetails *row, const ParkingVertexDetails *vertex, int32_t side,
                                   sPoint *out) {
  if (!ValidSide(row, side)) return -1;
  return EndLinePoint(row, vertex, side, GetRowPathDepth(row) + row->Sides[side].SideDepth, out);
}

int32_t GetParkingVertexIslandGripPoints(const ParkingRowDetails *row, const ParkingVertexDetails *vertex,
                                         int32_t side, sPoint *first, sPoint *second) {
  if (!ValidSide(row, side) || !first || !second) return -1;
  const double reach = GetRowPathDepth(row) + row->Sides[side].SideDepth;
  if (EndLinePoint(row, vertex, side, reach * 4 / 3, first) < 0) return -1;
  return EndLinePoint(row, vertex, side, reach * 5 / 3, second);
}

double GetParkingSegmentStartOffset(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *vertex) {
  return KerbOffset(row, side, vertex, true);
}

double GetParkingSegmentEndOffset(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *next) {
  return KerbOffset(row, side, next, false);
}

// ---- Bay queries -------------------------------------------------------------------------------------------

namespace {

bool BayMatches(const ParkingBayDetails *b, int32_t side, const ParkingVertexDetails *vertex, int32_t numberedOnly,
                int32_t flag8Only) {
  // A bay read from damaged data may lack its vertex or side: no search finds it.
  if (!b->Vertex || !b->Side) return false;
  if (side != -1 && b->SideDetailsID != side) return false;
  if (vertex && b->Vertex != vertex) return false;
  const uint32_t flags = b->BayType ? b->BayType->Flags : 0;
  if (numberedOnly && !(b->Number != 0 && (flags & 0x4u))) return false;
  if (flag8Only && !(b->Number != 0 && (flags & 0x8u))) return false;
  return true;
}

// The filter of a search: 0 any bay, 1 numbered, 2 with flag 8, 3 both.
int32_t FilterOf(int32_t numberedOnly, int32_t flag8Only) { return (numberedOnly ? 1 : 0) | (flag8Only ? 2 : 0); }

}  // namespace

struct ParkingBayIndex::Index {
  const ParkingRowDetails *Row;
  struct Ends {
    ParkingBayDetails *First[4] = {};
    ParkingBayDetails *Last[4] = {};
  };
  struct KeyHash {
    size_t operator()(const std::pair<const void *, int32_t> &k) const {
      return std::hash<const void *>()(k.first) * 31 + size_t(k.second + 1);
    }
  };
  // By (vertex or null for any, side or -1 for any).
  std::unordered_map<std::pair<const void *, int32_t>, Ends, KeyHash> Runs;
  const Ends *Find(const void *vertex, int32_t side) const {
    auto it = Runs.find({vertex, side});
    return it == Runs.end() ? nullptr : &it->second;
  }
};

ParkingBayIndex::ParkingBayIndex(const ParkingRowDetails *row) {
  if (!row) return;
  index_ = new Index{row, {}};
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    for (const void *vertex : {static_cast<const void *>(b->Vertex), static_cast<const void *>(nullptr)})
      for (int32_t side : {b->SideDetailsID, -1}) {
        if (!BayMatches(b, side, static_cast<const ParkingVertexDetails *>(vertex), 0, 0)) continue;
        Index::Ends &ends = index_->Runs[{vertex, side}];
        for (int32_t filter = 0; filter < 4; ++filter) {
          if (!BayMatches(b, side, nullptr, filter & 1, filter & 2)) continue;
          if (!ends.First[filter]) ends.First[filter] = b;
          ends.Last[filter] = b;
        }
      }
}

ParkingBayIndex::~ParkingBayIndex() { delete index_; }

const ParkingBayIndex::Index *ParkingBayIndex::Of(const ParkingRowDetails *row) const {
  return index_ && index_->Row == row ? index_ : nullptr;
}

ParkingBayDetails *FindParkingBay(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *vertex,
                                  int32_t numberedOnly, int32_t flag8Only, const ParkingBayIndex *index) {
  if (!row) return nullptr;
  if (const ParkingBayIndex::Index *found = index ? index->Of(row) : nullptr) {
    const ParkingBayIndex::Index::Ends *ends = found->Find(vertex, side);
    return ends ? ends->First[FilterOf(numberedOnly, flag8Only)] : nullptr;
  }
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (BayMatches(b, side, vertex, numberedOnly, flag8Only)) return b;
  return nullptr;
}

ParkingBayDetails *FindParkingBayBackwards(const ParkingRowDetails *row, int32_t side,
                                           const ParkingVertexDetails *vertex, int32_t numberedOnly,
                                           int32_t flag8Only, const ParkingBayIndex *index) {
  if (!row) return nullptr;
  if (const ParkingBayIndex::Index *found = index ? index->Of(row) : nullptr) {
    const ParkingBayIndex::Index::Ends *ends = found->Find(vertex, side);
    return ends ? ends->Last[FilterOf(numberedOnly, flag8Only)] : nullptr;
  }
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Tail); b; b = PrevRecord(b))
    if (BayMatches(b, side, vertex, numberedOnly, flag8Only)) return b;
  return nullptr;
}

int32_t GetBaySidePoints(const ParkingRowDetails *row, const ParkingBayDetails *bay, int32_t line, double offset,
                         int32_t withZone, double pullBack, sPoint *start, double extend, sPoint *end) {
  if (!row || !bay || (line != 0 && line != 1)) return -1;
  const ParkingBayEnd &l = bay->Ends[line];
  const double t = BayTangentAt(bay, l.Point);
  const double shift = (line == 0 ? -1 : 1) * ((withZone ? l.SafetyZoneCurbWidth : 0) + offset);
  if (start) {
    sPoint s = pullBack != 0 ? Along(l.Point, -pullBack, l.Angle) : l.Point;
    *start = Along(s, shift, t);
    start->z = l.Point.z;
  }
  if (end) {
    *end = Along(Along(l.Point, l.Length + extend, l.Angle), shift, t);
    end->z = l.Point.z;
  }
  return 1;
}

int32_t GetBayBoxPoints(const ParkingRowDetails *row, const ParkingBayDetails *bay, double inset,
                        sPoint *entrancePoint, double farInset, sPoint *farPoint) {
  if (!row || !bay) return -1;
  const ParkingBayEnd &l0 = bay->Ends[0], &l1 = bay->Ends[1];
  const sPoint e0 = LineEnd(l0), e1 = LineEnd(l1);
  const sPoint E = MidPoint(l0.Point, l1.Point), F = MidPoint(e0, e1);
  auto foot = [&](const sPoint &a, const sPoint &b) {
    sPoint out;
    NearestPointOnLine(&E, &F, 0, PointWithinLineExtent(&a, &E, &F) ? &a : &b, &out, nullptr);
    out.z = a.z;
    return out;
  };
  if (entrancePoint) *entrancePoint = Along(foot(l0.Point, l1.Point), inset, l0.Angle);
  if (farPoint) *farPoint = Along(foot(e0, e1), -farInset, l0.Angle);
  return 1;
}

double GetParkingBayOutwardAngle(const ParkingRowDetails *row, const ParkingBayDetails *bay) {
  if (!row || !bay || !bay->Vertex) return 0;
  const RowVertex *v = bay->Vertex;
  if (v->Bulge == 0 || !NextVertex(v))
    return modAngle(GetParkingVertexAngle(v) + (bay->SideDetailsID == 0 ? GEN_HALF_PI : -GEN_HALF_PI));
  sPoint a, b;
  GetBaySidePoints(row, bay, 0, 0, 1, 0, &a, 0, nullptr);
  GetBaySidePoints(row, bay, 1, 0, 1, 0, &b, 0, nullptr);
  double normal = CalcAngle(&a, &b) + GEN_HALF_PI;
  if (std::cos(normal - bay->Ends[0].Angle) < 0) normal -= GEN_PI;
  return modAngle(normal);
}

bool KeepBaySymbolInBay(sPoint *position, const ParkingLayoutStandardBaySymbol *symbol, const ParkingRowDetails *row,
                        const ParkingBayDetails *bay) {
  if (!position || !symbol || !row || !bay) return false;
  const double h = StdValue(symbol->SymbolHeight, ParkingRowFactor(row));
  const sPoint E = MidPoint(bay->Ends[0].Point, bay->Ends[1].Point);
  const sPoint F = MidPoint(LineEnd(bay->Ends[0]), LineEnd(bay->Ends[1]));
  const double along = CalcAngle(&E, &F);
  const sPoint ahead = Along(*position, h / 3, along), behind = Along(*position, -2 * h / 3, along);
  if (PointWithinLineExtent(&ahead, &E, &F) && PointWithinLineExtent(&behind, &E, &F)) return false;
  *position = Along(F, -Distance2D(&E, &F) / 3, along);
  position->z = 0;
  return true;
}

int32_t FormatRomanNumeral(int32_t n, sChar **text, int32_t upper) {
  if (!text) return -1;
  std::u16string out;
  if (n >= 5000) {
    out = u"?";
  } else {
    static constexpr struct {
      int32_t Value;
      const char16_t *Lower;
      const char16_t *Upper;
    } kNumerals[] = {{1000, u"m", u"M"}, {900, u"cm", u"CM"}, {500, u"d", u"D"}, {400, u"cd", u"CD"},
                     {100, u"c", u"C"},  {90, u"xc", u"XC"},  {50, u"l", u"L"},  {40, u"xl", u"XL"},
                     {10, u"x", u"X"},   {9, u"ix", u"IX"},   {5, u"v", u"V"},   {4, u"iv", u"IV"},
                     {1, u"i", u"I"}};
    for (const auto &numeral : kNumerals)
      while (n >= numeral.Value) {
        out += upper ? numeral.Upper : numeral.Lower;
        n -= numeral.Value;
      }
  }
  return CopyTosChar(SCHAR_TAG, text, out.c_str());
}

// ---- Shared with the curved layout ---------------------------------------------------------------------

ZonedBay ZoneBay(const ParkingRowDetails *row, int32_t side, int32_t vertexNumber, int32_t k, double *remembered) {
  ZonedBay z{};
  GetParkingBayDimensions(row, side, vertexNumber, k, &z.Dims);
  z.A = z.Dims.ZoneBefore;
  z.B = z.Dims.ZoneAfter;
  if (z.Dims.ZoneShared) {
    if (*remembered != 0 && z.A != 0) {
      z.A = std::max(0.0, z.A - *remembered);
      z.Shared = 1;
    }
    *remembered = z.B;
  } else {
    *remembered = 0;
  }
  return z;
}

void SetParkingBayPlace(ParkingBayDetails *bay, ParkingRowDetails *row, ParkingVertexDetails *vertex, int32_t side,
                        int32_t k, const ZonedBay &z) {
  ParkingRowSideDetails &sd = row->Sides[side];
  bay->Vertex = vertex;
  bay->VertexNumber = vertex->Number;
  bay->Side = &sd;
  bay->SideDetailsID = sd.SideNumber;
  bay->BayType = z.Dims.BayType;
  bay->BayTypeID = z.Dims.BayType ? z.Dims.BayType->ID : 0;
  bay->VertexBayNumber = k;
  bay->SafetyZoneDepth = z.Dims.EntranceDepth;
  bay->Ends[0].SafetyZoneCurbWidth = z.A;
  bay->Ends[1].SafetyZoneCurbWidth = z.B;
  bay->Ends[0].SafetyZoneShaired = z.Shared;
  if (z.Shared) {
    for (auto *b = PrevRecord(bay); b; b = PrevRecord(b))
      if (b->Side == &sd) {
        b->Ends[1].SafetyZoneShaired = 1;
        break;
      }
  }
}

double ParkingMinBayTotal(const ParkingRowDetails *row) { return kMinBayTotalStored * ParkingRowFactor(row); }

const ParkingVertexDetails *ParkingRowTurnBackVertex(const ParkingRowDetails *row) { return row ? TurnBackVertex(row) : nullptr; }

