/*
** Parking islands and safety-zone outlines (see PRK_ISLANDS.h): outlines gathered as points with corner
** radii, merged, filleted and written as ParkingPolygonDetails of the row.
*/
#include "prk/PRK_ISLANDS.h"

#include "clay/CLAY_LIST.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

// Outline points farther than this from the origin in x or y are left out.
constexpr double kFarAway = 1e12;
// Two consecutive outline points closer than 1 mm (stored units, times the factor) are one.
constexpr double kMergeStored = 1000.0;
// A zone end whose half chord exceeds the radius by more than this gets two corner fillets.
constexpr double kFilletRoom = 0.0001;

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }
RowVertex *PrevVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Prev) : nullptr; }

sPoint Along(const sPoint &origin, double distance, double angle) {
  sPoint out;
  VectorEnd(&origin, distance, angle, &out);
  return out;
}

// The number of steps of an arc of the given turn: one per 3 degrees, or one per 15 degrees where that
// would give more than 20.
int32_t ArcSteps(double turn) {
  const double a = std::fabs(turn);
  int32_t steps = std::max(1, int32_t(std::ceil(a / (GEN_PI / 60) - 1e-9)));
  if (steps > 20) steps = std::max(1, int32_t(std::ceil(a / (GEN_PI / 12) - 1e-9)));
  return steps;
}

void AppendArc(std::vector<sPoint> *out, const sPoint &centre, double radius, double start, double sweep, double z) {
  const int32_t steps = ArcSteps(sweep);
  for (int32_t i = 0; i <= steps; ++i) {
    sPoint p = Along(centre, radius, start + sweep * i / steps);
    p.z = z;
    out->push_back(p);
  }
}

struct CornerPoint {
  sPoint Point;
  double Radius;
};

// A closed outline being gathered: far-away points left out, near points merged.
class Outline {
 public:
  explicit Outline(double tolerance) : tolerance_(tolerance) {}
  void Add(const sPoint &p, double radius) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kFarAway || std::fabs(p.y) > kFarAway) return;
    if (!points_.empty() && Distance2D(&points_.back().Point, &p) < tolerance_) return;
    points_.push_back({p, radius});
  }
  void AddAll(const std::vector<CornerPoint> &points) {
    for (const CornerPoint &c : points) Add(c.Point, c.Radius);
  }
  // The closed outline with every radius corner filleted; empty when fewer than 3 points remain.
  std::vector<sPoint> Finish() {
    while (points_.size() > 1 && Distance2D(&points_.back().Point, &points_.front().Point) < tolerance_) points_.pop_back();
    DropSpikes();
    std::vector<sPoint> out;
    const size_t n = points_.size();
    if (n < 3) return out;
    for (size_t i = 0; i < n; ++i) {
      const CornerPoint &corner = points_[i];
      // Filleted about the corner itself: line coefficients of points a million units out lose digits.
      const sPoint &c = corner.Point, &p = points_[(i + n - 1) % n].Point, &q = points_[(i + 1) % n].Point;
      const sPoint prev{p.x - c.x, p.y - c.y, 0}, next{q.x - c.x, q.y - c.y, 0};
      sPoint a2{0, 0, 0}, b1{0, 0, 0}, centre{};
      double start = 0, sweep = 0;
      if (corner.Radius > 0 && LineFillet(&prev, &a2, &b1, &next, corner.Radius, &centre, &start, &sweep) == 1) {
        AppendArc(&out, {centre.x + c.x, centre.y + c.y, 0}, corner.Radius, start, sweep, c.z);
      } else {
        out.push_back(corner.Point);
      }
    }
    // The arcs' ends may land on their neighbours' points: merged again.
    std::vector<sPoint> merged;
    for (const sPoint &p : out)
      if (merged.empty() || Distance2D(&merged.back(), &p) >= tolerance_) merged.push_back(p);
    while (merged.size() > 1 && Distance2D(&merged.back(), &merged.front()) < tolerance_) merged.pop_back();
    if (merged.size() < 3) merged.clear();
    return merged;
  }

 private:
  // Drops every corner where the outline runs out and straight back along itself (a part's far edge
  // ending where the other side's begins, or an island squeezed flat between two end lines on one
  // line): the retraced stretch would be drawn twice and encloses nothing.
  void DropSpikes() {
    for (bool dropped = true; dropped && points_.size() >= 3;) {
      dropped = false;
      const size_t n = points_.size();
      for (size_t i = 0; i < n; ++i) {
        const sPoint &p = points_[(i + n - 1) % n].Point, &c = points_[i].Point, &q = points_[(i + 1) % n].Point;
        const double ax = c.x - p.x, ay = c.y - p.y, bx = q.x - c.x, by = q.y - c.y;
        const double longer = std::max(std::hypot(ax, ay), std::hypot(bx, by));
        if (ax * bx + ay * by < 0 && std::fabs(ax * by - ay * bx) <= tolerance_ * longer) {
          points_.erase(points_.begin() + long(i));
          // The neighbours may now be one point.
          if (points_.size() > 1 && i < points_.size() && Distance2D(&points_[(i + points_.size() - 1) % points_.size()].Point, &points_[i].Point) < tolerance_)
            points_.erase(points_.begin() + long(i));
          dropped = true;
          break;
        }
      }
    }
    if (points_.size() < 3) points_.clear();
  }

  double tolerance_;
  std::vector<CornerPoint> points_;
};

double MergeTolerance(const ParkingRowDetails *row) { return kMergeStored * ParkingRowFactor(row); }

// The attributes copied without the layer name (the polygon's own layer is derived when drawn).
void CopyPolygonAttribs(EntityAttribDetails *target, const EntityAttribDetails *source) {
  if (!source) return;
  *target = *source;
  target->LayerName = nullptr;
}

ParkingPolygonDetails *WritePolygon(ParkingRowDetails *row, const std::vector<sPoint> &points,
                                    const EntityAttribDetails *attribs, double hatchBase, int32_t gap, int32_t angle,
                                    int32_t cross, uint32_t flags) {
  if (points.size() < 3) return nullptr;
  ParkingPolygonDetails *polygon = CreateParkingPolygonDetails(row);
  if (!polygon) return nullptr;
  CopyPolygonAttribs(&polygon->PolygonAttribs, attribs);
  polygon->HatchBaseAngle = hatchBase;
  polygon->HatchGap = gap;
  polygon->HatchAngle = angle;
  polygon->CrossHatchAngle = cross;
  polygon->Flags = flags;
  for (const sPoint &p : points)
    if (ParkingPolygonVertex *v = CreateParkingPolygonVertex(polygon)) v->Point = p;
  return polygon;
}

// One side's part of an island at V: the kerb-side points (inner radius) and the far points kept for the
// way back (outer radius), both in the row's direction.
struct IslandPart {
  std::vector<CornerPoint> Kerb;
  std::vector<CornerPoint> Far;
};

// An end line that runs within this sine of along the row (a row turning right back, or nearly, at its
// vertex) meets the far edge of the bays too far away to bound an island: the island is left out.
constexpr double kSharpEndLine = 0.1;

bool EndLineAlongRow(const ParkingRowDetails *row, const RowVertex *v, int32_t side) {
  double sinx = 0;
  GetParkingVertexSideAngle(row, v, side, nullptr, &sinx);
  return !(std::fabs(sinx) >= kSharpEndLine);
}

// The end-line corners of V on the side (kerb and far), false when the end line runs along the row.
bool EndLineCorners(const ParkingRowDetails *row, const RowVertex *v, int32_t side, sPoint *kerb, sPoint *far) {
  if (EndLineAlongRow(row, v, side)) return false;
  GetParkingVertexPathPoint(row, v, side, kerb);
  GetParkingVertexOuterPoint(row, v, side, far);
  return true;
}

// Whether the kerb of the arc segment starting at `from` bulges farther than `limit` from the straight
// line between its points p and q (p first in the segment's sense): an island edge along that line would
// cut across the bend, out of the row's reach (where the bays next to the island were left out round a
// row that closes on itself, or a bend keeps none).
bool KerbBulgesPast(const RowVertex *from, const sPoint &p, const sPoint &q, double limit) {
  const RowVertex *to = NextVertex(from);
  sPoint centre;
  if (!to || from->Bulge == 0 || !BulgeArcCentre(&from->Point, &to->Point, from->Bulge, &centre)) return false;
  const double sweep = 4 * std::atan(std::fabs(from->Bulge)), sense = from->Bulge > 0 ? 1 : -1;
  double turn = std::fmod(sense * (CalcAngle(&centre, &q) - CalcAngle(&centre, &p)), GEN_TWO_PI);
  if (turn < 0) turn += GEN_TWO_PI;
  // Past the segment's sweep by more than half what is left of the circle: q stands just behind p.
  if (!(turn <= sweep + (GEN_TWO_PI - sweep) / 2)) turn = 0;
  const double radius = std::max(Distance2D(&centre, &p), Distance2D(&centre, &q));
  return radius * (1 - std::cos(turn / 2)) > limit;
}

// One side's island points at V. `out` is set where the island cannot be drawn: an end line runs along
// the row, or an edge would cut across a bend out of the row's reach.
IslandPart SideIslandPart(const ParkingRowDetails *row, const RowVertex *v, int32_t side, double gap, double r,
                          double R, bool *out, const ParkingBayIndex *index) {
  IslandPart part;
  sPoint kerb, far, kerbAtV{}, farAtV{};
  if (!EndLineCorners(row, v, side, &kerbAtV, &farAtV)) *out = true;
  // An edge may stray from the kerb by half the island's depth.
  const double limit = Distance2D(&kerbAtV, &farAtV) / 2;
  // The end of the row's run before V: the last bay of the previous segment, else that segment's start.
  if (const RowVertex *prev = PrevVertex(v)) {
    if (const ParkingBayDetails *bay = FindParkingBayBackwards(row, side, prev, 0, 0, index)) {
      GetBaySidePoints(row, bay, 1, gap, 1, 0, &kerb, 0, &far);
    } else if (!EndLineCorners(row, prev, side, &kerb, &far)) {
      *out = true;
    }
    if (!*out && KerbBulgesPast(prev, kerb, kerbAtV, limit)) *out = true;
    part.Kerb.push_back({kerb, r});
    part.Far.push_back({far, R});
  }
  part.Kerb.push_back({kerbAtV, r});
  part.Far.push_back({farAtV, R});
  if (const RowVertex *next = NextVertex(v)) {
    if (const ParkingBayDetails *bay = FindParkingBay(row, side, v, 0, 0, index)) {
      GetBaySidePoints(row, bay, 0, gap, 1, 0, &kerb, 0, &far);
    } else if (!EndLineCorners(row, next, side, &kerb, &far)) {
      *out = true;
    }
    if (!*out && KerbBulgesPast(v, kerbAtV, kerb, limit)) *out = true;
    part.Kerb.push_back({kerb, r});
    part.Far.push_back({far, R});
  }
  return part;
}

struct IslandValues {
  ParkingIslandData Data;
  double Gap, Inner, Outer;
  bool Hidden;
};
IslandValues IslandValuesOf(const ParkingRowDetails *row, const RowVertex *v) {
  IslandValues values{GetParkingIslandData(row, v), 0, 0, 0, false};
  const double f = ParkingRowFactor(row);
  values.Gap = StdValue(values.Data.CurbGap, f);
  values.Inner = StdValue(values.Data.InnerRadius, f);
  values.Outer = StdValue(values.Data.Radius, f);
  values.Hidden = !(v->IslandDataFlags & 0x1u) || (values.Data.Flags & 0x80u);
  return values;
}

void WriteIsland(ParkingRowDetails *row, const RowVertex *v, const IslandValues &values, Outline *outline) {
  WritePolygon(row, outline->Finish(), values.Data.Attribs, GetParkingVertexAngle(v), values.Data.HatchGap,
               values.Data.HatchAngle, values.Data.CrossHatchAngle, values.Data.Flags);
}

// Islands per side, or across the row (always across in herringbone rows).
void BuildSideIslands(ParkingRowDetails *row, bool alwaysAcross, const ParkingBayIndex *index) {
  const bool both = row->Sides[0].Enabled && row->Sides[1].Enabled;
  const RowVertex *turnBack = ParkingRowTurnBackVertex(row);
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && v != turnBack; v = NextVertex(v)) {
    if (v->Tangential) continue;
    const IslandValues values = IslandValuesOf(row, v);
    if (values.Hidden) continue;  // a hidden polygon is dropped; the layout kept its space
    const bool across = both && (alwaysAcross || row->FootPathWidth <= 0 || !(v->IslandDataFlags & 0x40u));
    if (across) {
      // Side 0's far side forwards, across to side 1 at the far end, side 1's far side back, across home.
      bool along = false;
      const IslandPart p0 = SideIslandPart(row, v, 0, values.Gap, values.Inner, values.Outer, &along, index);
      const IslandPart p1 = SideIslandPart(row, v, 1, values.Gap, values.Inner, values.Outer, &along, index);
      if (along) continue;
      Outline outline(MergeTolerance(row));
      outline.AddAll(p0.Far);
      if (NextVertex(v)) outline.Add(p0.Kerb.back().Point, values.Inner), outline.Add(p1.Kerb.back().Point, values.Inner);
      outline.AddAll(std::vector<CornerPoint>(p1.Far.rbegin(), p1.Far.rend()));
      if (PrevVertex(v)) outline.Add(p1.Kerb.front().Point, values.Inner), outline.Add(p0.Kerb.front().Point, values.Inner);
      WriteIsland(row, v, values, &outline);
      continue;
    }
    for (int32_t s = 0; s < 2; ++s) {
      if (!row->Sides[s].Enabled) continue;
      bool along = false;
      const IslandPart part = SideIslandPart(row, v, s, values.Gap, values.Inner, values.Outer, &along, index);
      if (along) continue;
      Outline outline(MergeTolerance(row));
      outline.AddAll(part.Kerb);
      outline.AddAll(std::vector<CornerPoint>(part.Far.rbegin(), part.Far.rend()));
      WriteIsland(row, v, values, &outline);
    }
  }
}

// Centred rows: one island per vertex across the row between the bays of either side around it.
void BuildCentredRowIslands(ParkingRowDetails *row, const ParkingBayIndex *index) {
  const RowVertex *turnBack = ParkingRowTurnBackVertex(row);
  for (auto *v = static_cast<RowVertex *>(row->Vertices.Head); v && v != turnBack; v = NextVertex(v)) {
    if (v->Tangential) continue;
    const IslandValues values = IslandValuesOf(row, v);
    if (values.Hidden) continue;
    const double d = GetParkingVertexAngle(v);
    // The points of each edge of the double row: left (side 0) and right (side 1) of the row line at V.
    std::vector<CornerPoint> left, right;
    auto put = [&](const sPoint &p, double radius) {
      const double cross = std::cos(d) * (p.y - v->Point.y) - std::sin(d) * (p.x - v->Point.x);
      (cross >= 0 ? left : right).push_back({p, radius});
    };
    auto bayEnds = [&](const ParkingBayDetails *bay, int32_t line) {
      sPoint a, b;
      GetBaySidePoints(row, bay, line, values.Gap, 1, 0, &a, 0, &b);
      put(a, values.Outer);
      put(b, values.Outer);
    };
    bool along = false;
    auto vertexCorners = [&](const RowVertex *at) {
      sPoint p;
      for (int32_t s = 0; s < 2; ++s) {
        if (EndLineAlongRow(row, at, s)) along = true;
        else if (GetParkingVertexOuterPoint(row, at, s, &p) == 1) put(p, values.Outer);
      }
    };
    if (const RowVertex *prev = PrevVertex(v)) {
      if (const ParkingBayDetails *bay = FindParkingBayBackwards(row, -1, prev, 0, 0, index)) bayEnds(bay, 1);
      else vertexCorners(prev);
    }
    vertexCorners(v);
    if (const RowVertex *next = NextVertex(v)) {
      if (const ParkingBayDetails *bay = FindParkingBay(row, -1, v, 0, 0, index)) bayEnds(bay, 0);
      else vertexCorners(next);
    }
    if (along) continue;
    Outline outline(MergeTolerance(row));
    outline.AddAll(right);
    outline.AddAll(std::vector<CornerPoint>(left.rbegin(), left.rend()));
    WriteIsland(row, v, values, &outline);
  }
}

bool BayHasZone(const ParkingBayDetails *b) {
  return b->Ends[0].SafetyZoneCurbWidth > 0 || b->Ends[1].SafetyZoneCurbWidth > 0 || b->Ends[0].SafetyZoneShaired ||
         b->Ends[1].SafetyZoneShaired || b->SafetyZoneDepth > 0;
}

// The next bay of the same side on the same segment, when it is the list's next of that side.
const ParkingBayDetails *NextBayOfSide(const ParkingBayDetails *bay) {
  for (auto *b = NextRecord(bay); b; b = NextRecord(b))
    if (b->Side == bay->Side) return b->Vertex == bay->Vertex ? b : nullptr;
  return nullptr;
}

// The entrance strip across the bay, E deep, starting offset in front of the kerb ends; its far corners
// filleted with radius, or the far end one arc through both corners when the radius leaves no room.
std::vector<sPoint> EntranceStrip(const ParkingBayDetails *bay, double offset, double depth, double radius) {
  const ParkingBayEnd &l0 = bay->Ends[0], &l1 = bay->Ends[1];
  const sPoint k1 = Along(l1.Point, -offset, l1.Angle), k0 = Along(l0.Point, -offset, l0.Angle);
  const sPoint f1 = Along(k1, -depth, l1.Angle), f0 = Along(k0, -depth, l0.Angle);
  const double half = Distance2D(&f0, &f1) / 2;
  std::vector<sPoint> out{k0, k1};
  if (radius <= 0) {
    out.push_back(f1);
    out.push_back(f0);
  } else if (half > radius + kFilletRoom) {
    Outline corners(0);
    corners.Add(k0, 0);
    corners.Add(k1, 0);
    corners.Add(f1, radius);
    corners.Add(f0, radius);
    return corners.Finish();
  } else {
    // Too narrow for two fillets: one arc of the radius touching the far edge at its middle and meeting
    // both side lines, so the strip stays E deep as the two fillets would.
    const double inward = l0.Angle;  // towards the bay
    const sPoint mid{(f0.x + f1.x) / 2, (f0.y + f1.y) / 2, f0.z};
    const sPoint centre = Along(mid, radius, inward);
    const double rise = radius - std::sqrt(std::max(0.0, radius * radius - half * half));
    const sPoint s1 = Along(f1, rise, inward), s0 = Along(f0, rise, inward);
    const double start = CalcAngle(&centre, &s1);
    double sweep = modAngle(CalcAngle(&centre, &s0) - start);
    // The arc passes the far edge: its middle points away from the bay.
    if (std::cos(start + sweep / 2 - (inward + GEN_PI)) < 0) sweep = sweep > 0 ? sweep - GEN_TWO_PI : sweep + GEN_TWO_PI;
    AppendArc(&out, centre, radius, start, sweep, f0.z);
  }
  return out;
}

}  // namespace

ParkingIslandData GetParkingIslandData(const ParkingRowDetails *row, const ParkingVertexDetails *vertex) {
  ParkingIslandData d{};
  if (!vertex) return d;
  if (vertex->IslandDataFlags & 0x20u) {
    d = {&vertex->IslandDataAttribs,  vertex->IslandDataCurbMinWidth, vertex->IslandDataInternalMinWidth,
         vertex->IslandDataRadius,    vertex->IslandDataInnerRadius,  vertex->IslandDataCurbGap,
         vertex->IslandDataHatchGap,  vertex->IslandDataHatchAngle,   vertex->IslandDataCrossHatchAngle,
         vertex->IslandDataFlags};
    return d;
  }
  const ParkingLayoutStandard *s = row ? row->Standard : nullptr;
  if (!s) return d;
  if (!PrevVertex(vertex) || !NextVertex(vertex))
    return {&s->EndIslandDataAttribs,  s->EndIslandDataCurbMinWidth, s->EndIslandDataInternalMinWidth,
            s->EndIslandDataRadius,    s->EndIslandDataInnerRadius,  s->EndIslandDataCurbGap,
            s->EndIslandDataHatchGap,  s->EndIslandDataHatchAngle,   s->EndIslandDataCrossHatchAngle,
            s->EndIslandDataFlags};
  return {&s->BendIslandDataAttribs,  s->BendIslandDataCurbMinWidth, s->BendIslandDataInternalMinWidth,
          s->BendIslandDataRadius,    s->BendIslandDataInnerRadius,  s->BendIslandDataCurbGap,
          s->BendIslandDataHatchGap,  s->BendIslandDataHatchAngle,   s->BendIslandDataCrossHatchAngle,
          s->BendIslandDataFlags};
}

namespace {

std::vector<sPoint> RingOf(const ParkingPolygonDetails *polygon) {
  std::vector<sPoint> ring;
  for (auto *v = static_cast<const ParkingPolygonVertex *>(polygon->Vertices.Head); v; v = NextRecord(v))
    ring.push_back(v->Point);
  return ring;
}

std::array<double, 4> BoundsOf(const std::vector<sPoint> &ring) {
  std::array<double, 4> b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  for (const sPoint &p : ring) b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
  return b;
}

// Whether every point of a lies within tolerance of the closed ring b.
bool OnRing(const std::vector<sPoint> &a, const std::vector<sPoint> &b, double tolerance) {
  for (const sPoint &p : a) {
    bool on = false;
    for (size_t i = 0; i < b.size() && !on; ++i) {
      const sPoint &u = b[i], &w = b[(i + 1) % b.size()];
      const double dx = w.x - u.x, dy = w.y - u.y, l2 = dx * dx + dy * dy;
      const double t = l2 > 0 ? std::clamp(((p.x - u.x) * dx + (p.y - u.y) * dy) / l2, 0.0, 1.0) : 0.0;
      on = std::hypot(p.x - u.x - t * dx, p.y - u.y - t * dy) < tolerance;
    }
    if (!on) return false;
  }
  return true;
}

// Islands at the two ends of a segment that holds no bay both reach from end line to end line: the same
// ground, which is one island. A later island whose outline runs along an earlier one's (each one's
// points on the other's outline, to the merge tolerance) with the same hatch spacing and angles is
// dropped, so that the ground is outlined and hatched once (in the direction of the island kept: two
// vertices of a bent row see the row in two directions).
void DropRepeatedIslands(ParkingRowDetails *row) {
  const double tolerance = MergeTolerance(row);
  std::vector<std::vector<sPoint>> kept;
  std::vector<ParkingPolygonDetails *> keptPolygons;
  for (auto *p = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); p;) {
    auto *next = NextRecord(p);
    std::vector<sPoint> ring = RingOf(p);
    bool repeated = false;
    for (size_t i = 0; i < kept.size() && !repeated; ++i) {
      const ParkingPolygonDetails *k = keptPolygons[i];
      // The same ground has the same bounds: the outlines are compared only then.
      const std::array<double, 4> a = BoundsOf(ring), b = BoundsOf(kept[i]);
      bool sameBounds = true;
      for (size_t j = 0; j < 4; ++j) sameBounds = sameBounds && std::fabs(a[j] - b[j]) < tolerance;
      repeated = sameBounds && k->Flags == p->Flags && k->HatchGap == p->HatchGap && k->HatchAngle == p->HatchAngle &&
                 k->CrossHatchAngle == p->CrossHatchAngle && OnRing(ring, kept[i], tolerance) && OnRing(kept[i], ring, tolerance);
    }
    if (repeated) {
      DropParkingPolygonDetails(&p);
    } else {
      kept.push_back(std::move(ring));
      keptPolygons.push_back(p);
    }
    p = next;
  }
}

}  // namespace

int32_t BuildParkingIslands(ParkingRowDetails *row, const ParkingBayIndex *index) {
  if (!row) return -1;
  const int32_t mode = GetParkingRowInterlockMode(row);
  if (mode == 3 || mode == 6 || mode == 7)
    BuildCentredRowIslands(row, index);
  else
    BuildSideIslands(row, mode == 2, index);
  DropRepeatedIslands(row);
  return 1;
}

int32_t BuildParkingSafetyZones(ParkingRowDetails *row) {
  if (!row) return -1;
  bool any = false;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b && !any; b = NextRecord(b)) any = BayHasZone(b);
  if (!any) return 1;
  const double f = ParkingRowFactor(row), tolerance = MergeTolerance(row);
  for (auto *bay = static_cast<const ParkingBayDetails *>(row->Bays.Head); bay; bay = NextRecord(bay)) {
    const ParkingLayoutStandardBayType *type = bay->BayType;
    const ParkingLayoutStandardSafetyZone *zone = type ? type->SafetyZone : nullptr;
    if (!zone || !(zone->Flags & 0x8u)) continue;
    const double radius = StdValue(zone->SafetyZoneRadius, f);
    double offset = StdValue(zone->SafetyZoneBayOffset, f);
    const double entrance = std::max(0.0, bay->SafetyZoneDepth - offset);
    if (entrance == 0) offset = 0;
    const double sideOffset =
        offset + (type->BayMarking ? StdValue(type->BayMarking->SidelineHairpinSeparation, f) / 2 : 0);
    auto write = [&](const std::vector<sPoint> &points, double hatchBase) {
      WritePolygon(row, points, &zone->SafetyZoneAttribs, hatchBase, zone->SafetyZoneHatchGap,
                   zone->SafetyZoneHatchAngle, zone->SafetyZoneCrossHatchAngle, zone->Flags);
    };
    for (int32_t line = 0; line < 2; ++line) {
      const ParkingBayEnd &end = bay->Ends[line];
      if (!(end.SafetyZoneCurbWidth > 0) && !end.SafetyZoneShaired) continue;
      Outline outline(tolerance);
      sPoint a, b, c, d;
      const ParkingBayDetails *neighbour = line == 1 && end.SafetyZoneShaired ? NextBayOfSide(bay) : nullptr;
      if (line == 0 && end.SafetyZoneShaired) {
        // The previous bay's strip spans this one's line too, when that bay is on the same segment.
        const ParkingBayDetails *prev = nullptr;
        for (auto *p = PrevRecord(bay); p && !prev; p = PrevRecord(p))
          if (p->Side == bay->Side) prev = p;
        if (prev && prev->Vertex == bay->Vertex && prev->Ends[1].SafetyZoneShaired) continue;
      }
      GetBaySidePoints(row, bay, line, sideOffset, 0, entrance, &a, 0, &b);
      if (neighbour) {
        // One strip between the two bays' lines, shared by both.
        GetBaySidePoints(row, neighbour, 0, sideOffset, 0, entrance, &d, 0, &c);
      } else {
        if (!(end.SafetyZoneCurbWidth > sideOffset)) continue;
        GetBaySidePoints(row, bay, line, 0, 1, entrance, &d, 0, &c);
      }
      outline.Add(a, 0);
      outline.Add(b, 0);
      outline.Add(c, 0);
      outline.Add(d, 0);
      write(outline.Finish(), end.Angle);
    }
    if (entrance > 0) {
      Outline outline(tolerance);
      for (const sPoint &p : EntranceStrip(bay, offset, entrance, radius)) outline.Add(p, 0);
      write(outline.Finish(), bay->Ends[0].Angle);
    }
  }
  return 1;
}
