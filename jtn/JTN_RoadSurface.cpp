/*
** The road-surface construction lines of a roundabout. Every build starts from nothing: the records of
** JunctionSurfaceConstruction are released and made again from the arm lines of the recalculation, so
** only the stored options and stations outlive a build. The plan lines are made here; their levels come
** from the elevation step (jtn/JTN_SurfaceElevations.cpp).
*/
#include "jtn/JTN_RoadSurface.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXTFORMAT.h"
#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineClearance.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Elevations.h"
#include "jtn/JTN_Islands.h"
#include "jtn/JTN_Quantities.h"
#include "jtn/JTN_SplineJoin.h"
#include "jtn/JTN_SurfaceElevations.h"
#include "dwg/DWG_DWGENTS.h"
#include "inc/CADAlignmentControl.h"
#include "platform/win/WinKeyState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Strings the entry lines of one arm and the exit lines of the arm in the next slot into the
// edges, crown and alignment between them, then passes the results to the host as named entities.
// BuildSurfaceConstructionLines empties the records, lets BuildPair fill one per pair, and then
// runs roundel levels, quantities, clearances and elevated lines in that order. Flags in
// CrownLines choose between crown circles, island-to-island chords and the Stockdale crown.
// ProcessStockdaleGrip changes stored fractions and offsets and clears the calculation state.
// MaintainSurfaceConstructionEntities reads the finished records and cuts them at the arm
// intersect points.
constexpr int32_t kMaxControlPoints = 100;
// An arm can start a pair only when none of these bits is set; kExitArmMask is the same test for
// the arm that ends a pair.
constexpr uint32_t kEntryArmMask = ARM_NoEntry | ARM_Deleted | ARM_CalculationFailed;
constexpr uint32_t kExitArmMask = ARM_NoExit | ARM_Deleted | ARM_CalculationFailed;
constexpr uint32_t kIslandBuiltFaults = 0x400 | 0x800 | 0x1000;
constexpr uint32_t kPlanarCrossfall = 0x4;

// Gives null for null and for another junction type, so the exported functions can use it as cast
// and check in one.
JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

// The crown fractions are measured from this radius out to the inscribed circle. With an island
// diameter of 20, an apron of 2 and an inscribed radius of 20, the edge is at 12, the width is 8,
// and a fraction of 2/3 lies at 17.33.
double ApronEdge(const JunctionRoundabout *r) { return r->CentreIslandDiameter / 2.0 + r->ApronWidth; }

double Distance(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The parameter is clamped, so beyond an end the distance is taken to that end; a segment of no
// length is measured to a. From (0,0) to the segment (3,4)-(3,-4), t is 32/64 = 0.5 and the
// distance is 3.
double DistanceToSegment(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(a.x + t * dx - p.x, a.y + t * dy - p.y);
}

// Sweep factor of AddArcVerticesToPolyline for the circulation sense: anticlockwise (-1) for right-hand
// traffic, clockwise (1) for left-hand.
double CirculationSweep(const Junction *junction) { return DrivingSideFactor(junction) > 0.0 ? -1.0 : 1.0; }

// The kind travels in Tag1 and the arm slot in Tag2. The bulge field starts at 0 and later holds
// the station that SortElevationPointsByStation writes into it.
void AddControlPoint(sPLine *points, const sPoint &p, int16_t kind, uint32_t slot) {
  points->Add(&p, 0.0, kind, int16_t(slot), nullptr);
}

void DropLastVertex(sPLine *line) {
  if (sPLineVertex *last = line->GetLastVertex()) DropsPLineVertex(last);
}

// The source's vertices and its closed flag: a copy of a closed island kerb stays closed, as the drawing
// and the quantities take it, rather than becoming an outline open along its closing stretch.
void CopyLine(sPLine *destination, const sPLine *source) {
  DropsPLineVertexList(destination);
  AppendPolylineVertices(destination, source, true);
  destination->Closed = source->Closed;
}

// The entry or exit pair of a join: the arm's intersect point and its side's island intersect, as two
// points when they lie within tolerance (one when within 5 mm), else as the arc about C between them.
void AddIntersectPair(Junction *junction, const sPoint &first, const sPoint &second, double tolerance, sPLine *out) {
  // With a tolerance of 300 mm, points 3 mm apart leave just the first, points 100 mm apart leave
  // both, and points 400 mm apart are joined by an arc. AddPointOrReplaceLast also merges the
  // first point with an end already lying there.
  const double mm5 = MelbrinCadEntity::GetPhysicalDistancemm(junction, 5.0);
  if (Distance(first, second) <= tolerance) {
    AddPointOrReplaceLast(out, mm5, &first);
    if (Distance(first, second) > mm5) AddPointOrReplaceLast(out, mm5, &second);
  } else {
    AddArcVerticesToPolyline(&first, &second, &junction->Location, tolerance, out, 0.0, false, 0, false, 0.0);
  }
}

bool UsableArm(const JunctionArm *arm) { return arm && (arm->Flags & (ARM_Deleted | ARM_CalculationFailed)) == 0; }

// The splitter island kerb and crown lines of the arm's record.
void CopySplitterIslandLines(JunctionRoundabout *r, JunctionArm *a, JunctionArmSurfaceConstruction *record) {
  // Reset before the tests below, so an arm without a usable splitter island returns with a count
  // of 0.
  record->SplitterIslandKerbLineCount = 0;
  const JunctionIsland &island = a->SplitterIsland;
  if (!(a->Flags & ARM_SplitterIsland) || !(island.Flags2 & kIslandNosePlaced) || (island.Flags & kIslandBuiltFaults))
    return;
  const sPLine *kerbs[2] = {&island.KerbLine0, &island.KerbLine1};
  for (int k = 0; k < 2; ++k)
    if (kerbs[k]->GetFirstVertex()) {
      // Counts filled kerbs. MaintainSurfaceConstructionEntities uses the single-island names at 1
      // and the inner and outer names above 1.
      ++record->SplitterIslandKerbLineCount;
      CopyLine(&record->ArmConstructionSplitterIslandKerbLine[k], kerbs[k]);
    }
  const sPLine &centre = island.ConstructionLines[ISLAND_CentreLine];
  if (!centre.GetFirstVertex()) return;
  CopyLine(&record->ArmConstructionSplitterIslandCrownLine[0], &centre);
  // With a single kerb the crown stays the whole centre line; the cutting below is for an island
  // split in two.
  if (record->SplitterIslandKerbLineCount <= 1) return;
  CopyLine(&record->ArmConstructionSplitterIslandCrownLine[1], &centre);
  // The crown runs between the kerbs: the outer piece from the far crossing of the first kerb on, the
  // inner piece up to the near crossing of the second.
  for (int k = 0; k < 2; ++k) {
    sPLine crossings;
    Intersect2sPLines(&crossings, &centre, kerbs[k], nullptr, nullptr, false, nullptr, nullptr, false, 0);
    const sPLineVertex *best = nullptr;
    double bestDistance = 0.0;
    for (const sPLineVertex *v = crossings.GetFirstVertex(); v; v = v->NextVertex()) {
      const double d = Distance(v->Point, r->Location);
      // Distances are taken from the roundabout's centre. With crossings at 30 and 42, the first
      // kerb takes 42 and the second takes 30. A kerb that the centre line does not cross leaves
      // its crown piece uncut.
      if (!best || (k == 0 ? d > bestDistance : d < bestDistance)) best = v, bestDistance = d;
    }
    if (best) TrimPolylineAtPoint(&record->ArmConstructionSplitterIslandCrownLine[k], &best->Point, k != 0, true);
    crossings.Drop();
  }
}

// Appends the vertices of source from `from` to `to` (both included; null `to`: to the end) with their
// bulges and tags, walking backwards with reverse (each arc then keeps its shape). A vertex on the
// destination's last point is not repeated.
void AppendVertexRange(sPLine *destination, const sPLineVertex *from, const sPLineVertex *to, bool reverse) {
  // A null start appends nothing, so callers can pass the first vertex of an empty line. A `to`
  // that is not met on the way lets the walk run to the line's end.
  for (const sPLineVertex *v = from; v; v = reverse ? v->PreviousVertex() : v->NextVertex()) {
    // Read afresh on each pass, since the vertex added last time is the one whose bulge may need
    // setting now. Reversing A (bulge 0.5) to B first adds B with 0, then sets B to -0.5 and adds
    // A with 0.
    sPLineVertex *last = destination->GetLastVertex();
    // Backwards, the segment arriving at v is v's own segment the other way round.
    if (last && reverse && v != from) last->Bulge = -v->Bulge;
    // The comparison is exact, with no tolerance. Going forwards, the kept point takes over the
    // bulge of v, or the segment leaving it would lose its arc.
    if (last && last->Point.x == v->Point.x && last->Point.y == v->Point.y) {
      if (!reverse) last->Bulge = v->Bulge;
    } else {
      destination->Add(&v->Point, reverse ? 0.0 : v->Bulge, v->Tag1, v->Tag2, v->UserPointer);
    }
    if (v == to) break;
  }
}

// The first of several equally near vertices wins, and an empty line gives null.
sPLineVertex *NearestVertex(const sPLine &line, const sPoint &p) {
  sPLineVertex *best = nullptr;
  double bestDistance = 0.0;
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->NextVertex()) {
    const double d = Distance(v->Point, p);
    if (!best || d < bestDistance) best = v, bestDistance = d;
  }
  return best;
}

// Both ends of a polyline offset by a constant distance to the right of travel (negative: left).
bool OffsetWhole(sPLine *out, sPLine *line, double offset) {
  // Two table entries need two different vertices, so an empty line or a single point is refused.
  if (!line->GetFirstVertex() || line->GetFirstVertex() == line->GetLastVertex()) return false;
  sPlineVariableOffsetPoint table[2] = {{line->GetFirstVertex(), offset, 0.0, 0}, {line->GetLastVertex(), offset, 0.0, 0}};
  return CreateVariableOffsetsPline(out, line, table, 2, true, false) && out->GetFirstVertex();
}

// Cuts the line at its point nearest p, keeping the part before it with that point as its end.
void CutAtNearest(sPLine *line, const sPoint &p) {
  sPoint nearest{};
  if (MinDistanceTosPLine(line, &p, &nearest, nullptr, nullptr, nullptr, nullptr) == 1)
    TrimPolylineAtPoint(line, &nearest, true, true);
}

// One side of a pair's crown line: from the far end along the side's offside edge, swung out towards the
// station point in the mouth, then joined smoothly onto the primary crown circle. False when the offset
// line cannot be made.
struct CrownSide {
  JunctionArm *arm;
  JunctionArmIntersect *intersect;
  sPLine *edge;                  // the side's ExtendedInnerLine
  JunctionOffsetGrip *station;   // approach or depart
  JunctionFractionGrip *mouth;   // entry or exit
  // Both sides are walked from the arm's far end towards the roundabout, which is with the traffic
  // on the entry and against it on the exit. The sign turns the offset side and the arrival
  // direction to match.
  double sign;                   // +1 entry, -1 exit
  sPLine *out;
};

// Steps 1 to 4 shape the offset edge, and 5 to 7 replace its last point with a spline onto the
// crown circle. The first checks return without touching the output, so the caller has to empty
// both sides when one of them fails.
bool BuildCrownSide(JunctionRoundabout *r, const CrownSide &side, double fp, double rp, double tol) {
  const double s = DrivingSideFactor(r);
  const sPoint &c = r->Location;
  JunctionArmIntersect &x = *side.intersect;
  sPLine *edge = side.edge;
  // The vertex has to belong to this very edge, because the walks and the offset table below
  // follow its links.
  sPLineVertex *v = x.H1Vertex;
  if (!v || !edge->VertexBelongs(v) || !edge->GetFirstVertex() || edge->GetFirstVertex() == edge->GetLastVertex())
    return false;
  // 1. The station where the crown leaves the edge, kept clear of the alignment's end.
  side.station->Offset = ClampStockdaleStationOffset(side.arm, &x, side.mouth->Fraction, side.station->Offset);
  sPLineVertex *reached = nullptr;
  sPoint at{};
  double direction = 0.0;
  // The stored offset counts back from H1Vertex towards the far end, hence the minus. With
  // H1Vertex at 40 along the edge and an offset of 10, the station is at 30, the same place where
  // ProcessStockdaleGrip puts the end of its dimension.
  if (GetPointAlongOnsPLine(edge, v, 0.0, 0, 0, -side.station->Offset, &reached, nullptr, &at, &direction) != 1)
    return false;
  side.station->Grip.Point = at;
  side.station->Grip.Angle = direction;
  side.station->Grip.Active = 1;
  // Without a vertex from the walk, the widening starts at the edge's far end.
  v = reached ? reached : edge->GetFirstVertex();
  // 2. The station in the mouth, a fraction of the way from the island intersect to PointB.
  const double d = Distance(x.IslandIntersect, x.PointB);
  const double towards = LineAngle(&x.IslandIntersect, &x.PointB);
  const sPoint pe{x.IslandIntersect.x + side.mouth->Fraction * d * std::cos(towards),
                  x.IslandIntersect.y + side.mouth->Fraction * d * std::sin(towards), x.IslandIntersect.z};
  side.mouth->Grip.Point = pe;
  side.mouth->Grip.Angle = towards;
  side.mouth->Grip.Active = 1;
  // 3, 4. The edge offset from nothing at v to the station's distance at its nearest vertex.
  double e = 0.0;
  if (MinDistanceTosPLine(edge, &pe, nullptr, &e, nullptr, nullptr, nullptr) != 1) return false;
  // Offsets are positive to the right of travel. Since the exit is walked the other way, the same
  // distance needs the opposite sign there.
  e *= s * side.sign;
  sPLineVertex *q = NearestVertex(*edge, pe);
  sPlineVariableOffsetPoint table[kMaxControlPoints] = {};
  // The first vertex is pinned at 0 and v is added at 0 as well, so the crown lies on the edge as
  // far as the station and leaves it from there on. If v is the first vertex,
  // BuildStockdaleOffsetTable does not add it twice.
  table[0] = sPlineVariableOffsetPoint{edge->GetFirstVertex(), 0.0, 0.0, 0};
  int32_t count = 1;
  BuildStockdaleOffsetTable(table, kMaxControlPoints, &count, v, 0.0, q, e);
  DropsPLineVertexList(side.out);
  // At least two vertices must come out, because the arrival direction below is taken from the
  // last two.
  if (count < 2 || !CreateVariableOffsetsPline(side.out, edge, table, count, true, false) ||
      side.out->Vertexes() < 2) {
    DropsPLineVertexList(side.out);
    return false;
  }
  // 5. The end gives way to the join: its point and the direction it arrives in.
  sPLineVertex *last = side.out->GetLastVertex();
  // Copied, not referenced: the point is still needed after DropLastVertex has removed its vertex.
  const sPoint S = last->Point;
  const double sigma = LineAngle(&last->PreviousVertex()->Point, &S);
  DropLastVertex(side.out);
  // 6. Where the join meets the primary crown circle.
  const double b = LineAngle(&c, &x.PointB);
  const double a = SignedAngleAroundCentre(&x.PointB, &x.LineCentre, &c);
  // The carriageway width between apron edge and inscribed circle. It scales how far the meeting
  // point turns from PointB towards LineCentre.
  const double w = r->InscribedCircleRadius() - ApronEdge(r);
  // With a primary fraction of 2/3 the first term is 0. A mouth fraction of 0.5, a width of 8 and
  // a distance of 6 then give 0.5 * 1.25 * 8 / 6 = 0.83, so the join lands 0.83 of the angle a
  // away from PointB. The test on d avoids a division by zero.
  const double theta =
      b + a * (2.0 * (2.0 / 3.0 - fp) + (d > 0.0 ? side.mouth->Fraction * 1.25 * w / d : 0.0));
  const sPoint T{c.x + rp * std::cos(theta), c.y + rp * std::sin(theta), c.z};
  // 7. The smooth join, arriving along the circle (with the circulation on the entry side).
  const double weight = 0.4;
  // The arrival direction is the circle's tangent at T: theta plus 90 degrees for the entry in
  // right-hand traffic, minus 90 degrees for the exit, which is walked against the traffic.
  BuildSplineJoinPolyline(side.out, JunctionUnitFactor(r), tol, &S, sigma, &T, theta + side.sign * s * GEN_PI / 2.0,
                          &weight, nullptr, nullptr);
  if (side.out->Vertexes() < 2) {
    DropsPLineVertexList(side.out);
    return false;
  }
  return true;
}

void BuildStockdaleCrownLine(JunctionRoundabout *r, JunctionArm *a, JunctionArm *b, double fp, double rp,
                             JunctionArmSurfaceConstruction *rec) {
  // These pointers refer to vertices of lines that are built anew, so they are cleared before
  // anything can fail. BuildAlignment takes null to mean that the side has no usable crossing.
  a->EntryIntersect.CrownCrossingVertex = nullptr;
  b->ExitIntersect.CrownCrossingVertex = nullptr;
  const double tol = MelbrinCadEntity::GetPhysicalDistancemm(r, 300.0);
  const double s = DrivingSideFactor(r);
  const sPoint &c = r->Location;
  sPLine &entry = rec->ArmConstructionEntryStockdaleCrownLine, &exit = rec->ArmConstructionExitStockdaleCrownLine;
  // The pair mixes two arms: the entry side of a with grips 0, and the exit side of b with grips
  // 1.
  const CrownSide sides[2] = {
      {a, &a->EntryIntersect, &a->CalculatedEntry.ExtendedInnerLine, &a->OffsetGrips[0], &a->FractionGrips[0], 1.0,
       &entry},
      {b, &b->ExitIntersect, &b->CalculatedExit.ExtendedInnerLine, &b->OffsetGrips[1], &b->FractionGrips[1], -1.0,
       &exit}};
  for (const CrownSide &side : sides)
    if (!BuildCrownSide(r, side, fp, rp, tol)) {
      // One side alone makes no crown. Both are emptied, and BuildAlignment then leaves out the
      // crown's control points.
      DropsPLineVertexList(&entry);
      DropsPLineVertexList(&exit);
      return;
    }
  // 8. The join of the two sides.
  sPLine join;
  bool joined = false;
  sPLine hits;
  const int32_t crossings = Intersect2sPLines(&hits, &entry, &exit, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  // The point is copied out before the list of crossings is dropped.
  const sPoint p = crossings > 0 && hits.GetFirstVertex() ? hits.GetFirstVertex()->Point : sPoint{};
  hits.Drop();
  const bool outside = crossings > 0 && Distance(p, c) > rp;
  // Sides that cross inside the crown circle are cut at the crossing. Both then end at the same
  // point, and no join is needed between them.
  if (crossings > 0 && !outside) {
    TrimPolylineAtPoint(&entry, &p, true, false);
    TrimPolylineAtPoint(&exit, &p, true, false);
  }
  if (outside) {
    // The two sides cross outside the crown circle: round them off about the crossing of their
    // offsets into the carriageway.
    const double rho = s * 2.0 * (r->InscribedCircleRadius() + r->CurbOffset) / 5.0;
    sPLine oe, ox, offsetHits;
    if (OffsetWhole(&oe, &entry, rho) && OffsetWhole(&ox, &exit, -rho) &&
        Intersect2sPLines(&offsetHits, &oe, &ox, nullptr, nullptr, false, nullptr, nullptr, false, 0) > 0 &&
        offsetHits.GetFirstVertex()) {
      const sPoint centre = offsetHits.GetFirstVertex()->Point;
      // The nearest point on each side to the common centre becomes an end of the rounding arc, so
      // the arc leaves each side square to the radius.
      CutAtNearest(&entry, centre);
      CutAtNearest(&exit, centre);
      const sPLineVertex *le = entry.GetLastVertex(), *lx = exit.GetLastVertex();
      if (le && lx && Distance(le->Point, lx->Point) > tol) {
        // This arc is centred out in the carriageway, not on the island, so it turns against the
        // circulation.
        AddArcVerticesToPolyline(&le->Point, &lx->Point, &centre, tol, &join, -CirculationSweep(r), false, 0, false,
                                 0.0);
        joined = true;
      }
    }
    oe.Drop(), ox.Drop(), offsetHits.Drop();
    DropLastVertex(&entry);
    DropLastVertex(&exit);
  } else {
    const sPLineVertex *le = entry.GetLastVertex(), *lx = exit.GetLastVertex();
    if (le && lx && Distance(le->Point, lx->Point) > tol) {
      // The shorter way between two arms; a single arm's crown goes round the island with the traffic
      // (the shorter way would cut across its own mouth).
      AddArcVerticesToPolyline(&le->Point, &lx->Point, &c, tol, &join, a == b ? CirculationSweep(r) : 0.0, false, 0,
                               false, 0.0);
      joined = true;
      // The join starts and ends on these two points, so they are taken off the sides to stand
      // once in the finished crown.
      DropLastVertex(&entry);
      DropLastVertex(&exit);
    }
  }
  // 9. Where each side crosses the inscribed circle, when it does so once.
  for (auto [line, x] : {std::pair{&entry, &a->EntryIntersect}, std::pair{&exit, &b->ExitIntersect}}) {
    sPLine onCircle;
    // Exactly one crossing is wanted. With none or several, CrownCrossingVertex stays null and
    // BuildAlignment does not follow this side's crown.
    if (IntersectsPLineAndCircle(&onCircle, line, c, r->InscribedCircleRadius(), nullptr, nullptr) == 1 &&
        onCircle.GetFirstVertex()) {
      x->CrownCrossingPoint = onCircle.GetFirstVertex()->Point;
      // The crossing becomes a real vertex of the side, so that BuildAlignment can start or stop
      // its walk there. This comes before the crown is put together, so the crown contains the
      // vertex too.
      x->CrownCrossingVertex =
          InsertsPLineVertexAtNearestPoint(line, &x->CrownCrossingPoint, MelbrinCadEntity::_1mm(r), nullptr, false);
    }
    onCircle.Drop();
  }
  // 10. Entry forwards, the join, the exit backwards; a single arm goes round the circle to itself.
  sPLine &crown = rec->ArmConstructionStockdaleCrownLine;
  DropsPLineVertexList(&crown);
  AppendVertexRange(&crown, entry.GetFirstVertex(), nullptr, false);
  // For a single arm whose two sides end within tolerance of each other, the crown still has to go
  // right round the island.
  if (!joined && a == b && entry.GetLastVertex() && exit.GetLastVertex()) {
    AddArcVerticesToPolyline(&entry.GetLastVertex()->Point, &exit.GetLastVertex()->Point, &c, tol, &join,
                             CirculationSweep(r), false, 0, false, 0.0);
    // The arc's two ends already stand as the last points of entry and exit, so the arc gives up
    // both of them.
    DropLastVertex(&join);
    if (join.GetFirstVertex()) DropsPLineVertex(join.GetFirstVertex());
  }
  AppendVertexRange(&crown, join.GetFirstVertex(), nullptr, false);
  AppendVertexRange(&crown, exit.GetLastVertex(), nullptr, true);
  join.Drop();
}

// Grows the plan line and the list of elevation control points side by side. The line must be
// complete before the points are sorted, since their stations are measured along it.
void BuildAlignment(JunctionRoundabout *r, SurfaceLineMode mode, JunctionArm *a, JunctionArm *b, uint32_t i,
                    uint32_t next, double tol, JunctionArmSurfaceConstruction *rec) {
  sPLine &line = rec->ArmConstructionAlignment, &points = rec->ArmConstructionAlignmentElevation;
  CopyLine(&line, &a->AdjustedAlignment);
  if (const sPLineVertex *first = a->AdjustedAlignment.GetFirstVertex())
    AddControlPoint(&points, first->Point, ELEVPT_EntryStart, i);
  AddControlPoint(&points, a->EntryIntersect.ReferencePoint[0], ELEVPT_EntryReference, i);
  if (mode != SURFACE_Stockdale) {
    AddControlPoint(&points, a->IntersectPoint, ELEVPT_EntryIntersect, i);
    if (r->CrownLines.Flags & kSurfaceIslandToIsland) {
      AddControlPoint(&points, a->EntryIntersect.IslandIntersect, ELEVPT_EntryIsland, i);
      AddControlPoint(&points, b->ExitIntersect.IslandIntersect, ELEVPT_ExitIsland, next);
    }
    // The join leaves off its last point because the alignment of b, appended next, carries on
    // from there.
    AddInterArmAlignmentJoin(r, a, tol, 0.0, &line, true);
    AddControlPoint(&points, b->IntersectPoint, ELEVPT_ExitIntersect, next);
    AppendPolylineVertices(&line, &b->AdjustedAlignment, false);
  } else {
    const sPLine &entry = rec->ArmConstructionEntryStockdaleCrownLine, &exit = rec->ArmConstructionExitStockdaleCrownLine;
    const sPLine &crown = rec->ArmConstructionStockdaleCrownLine;
    const sPoint &c = r->Location;
    // An empty entry side means that the crown could not be built, so its approach grip has no
    // current point to offer.
    if (entry.GetFirstVertex()) AddControlPoint(&points, a->OffsetGrips[0].Grip.Point, ELEVPT_EntryApproach, i);
    AddControlPoint(&points, a->IntersectPoint, ELEVPT_EntryIntersect, i);
    // Round the circle to where the entry's crown line comes in, then along it.
    if (const sPLineVertex *crossing = a->EntryIntersect.CrownCrossingVertex) {
      AddArcVerticesToPolyline(&a->IntersectPoint, &a->EntryIntersect.CrownCrossingPoint, &c, tol, &line,
                               CirculationSweep(r), false, 0, false, 0.0);
      AddControlPoint(&points, a->EntryIntersect.CrownCrossingPoint, ELEVPT_EntryCrossing, i);
      AppendVertexRange(&line, crossing, nullptr, false);
      if (const sPLineVertex *end = entry.GetLastVertex()) AddControlPoint(&points, end->Point, ELEVPT_EntryCrownEnd, i);
    }
    // The crown line's join between the two sides.
    const sPLineVertex *le = entry.GetLastVertex(), *lx = exit.GetLastVertex();
    // Ends further apart than the tolerance had a join between them in the crown line. The same
    // stretch is copied here, found through the crown vertices nearest to the two ends.
    if (le && lx && Distance(le->Point, lx->Point) > tol) {
      const sPLineVertex *from = NearestVertex(crown, le->Point), *to = NearestVertex(crown, lx->Point);
      if (from && to && from != to) {
        // The last point gives way to `from`, the crown vertex nearest to it, and `to` itself is
        // left out by the loop.
        DropLastVertex(&line);
        for (const sPLineVertex *v = from; v && v != to; v = v->NextVertex()) AppendVertexRange(&line, v, v, false);
      }
    }
    // Along the exit's crown line backwards to where it leaves the circle, and round to the next arm.
    if (const sPLineVertex *crossing = b->ExitIntersect.CrownCrossingVertex) {
      if (lx) AddControlPoint(&points, lx->Point, ELEVPT_ExitCrownEnd, next);
      DropLastVertex(&line);
      // Walking backwards, the copy stops one vertex short of the crossing, because the arc added
      // below begins at the crossing point.
      if (lx && crossing != lx) AppendVertexRange(&line, lx, crossing->NextVertex(), true);
      AddControlPoint(&points, b->ExitIntersect.CrownCrossingPoint, ELEVPT_ExitCrossing, next);
      AddArcVerticesToPolyline(&b->ExitIntersect.CrownCrossingPoint, &b->IntersectPoint, &c, tol, &line,
                               CirculationSweep(r), false, 0, false, 0.0);
    }
    // The exit alignment is stored from its far end inwards, so it is followed from the last
    // vertex back.
    AppendVertexRange(&line, b->AdjustedAlignment.GetLastVertex(), nullptr, true);
    AddControlPoint(&points, b->IntersectPoint, ELEVPT_ExitIntersect, next);
    if (exit.GetFirstVertex()) AddControlPoint(&points, b->OffsetGrips[1].Grip.Point, ELEVPT_ExitDepart, next);
  }
  AddControlPoint(&points, b->ExitIntersect.ReferencePoint[0], ELEVPT_ExitReference, next);
  if (const sPLineVertex *first = b->AdjustedAlignment.GetFirstVertex())
    AddControlPoint(&points, first->Point, ELEVPT_ExitStart, next);
  // Sorting happens here on purpose: the points added after it lie off the alignment, so they stay
  // at the end of the list in the order they are added and carry no station.
  SortElevationPointsByStation(&points, &line);
  AddControlPoint(&points, a->EntryIntersect.LineIntersect, ELEVPT_EntryLineIntersect, i);
  AddControlPoint(&points, b->ExitIntersect.LineIntersect, ELEVPT_ExitLineIntersect, next);
  if (a->EntryIntersect.AdditionalLaneGrip.Active)
    AddControlPoint(&points, a->EntryIntersect.AdditionalLaneGrip.Point, ELEVPT_EntryLaneGrip, i);
  if (a->EntryIntersect.TaperLaneGrip.Active)
    AddControlPoint(&points, a->EntryIntersect.TaperLaneGrip.Point, ELEVPT_EntryTaperGrip, i);
}

// Fills the record of arm a with the lines running from its entry to the exit of b. The Stockdale
// crown has to come before the alignment, which reads the crown's sides and crossing vertices.
void BuildPair(JunctionRoundabout *r, SurfaceLineMode mode, double fp, double rp, double rs, JunctionArm *a, JunctionArm *b,
               uint32_t i, uint32_t next, JunctionArmSurfaceConstruction *rec) {
  const double tol = MelbrinCadEntity::GetPhysicalDistancemm(r, 300.0);
  // Marks the slot as built. The later passes, and the quantities, skip records whose Arm is null.
  rec->Arm = a;
  sPLine &entryOuter = a->CalculatedEntry.OuterDefinitionLine;
  const sPLine &exitOuter = b->CalculatedExit.OuterDefinitionLine;
  const sPLineVertex *e = entryOuter.GetLastVertex(), *x = exitOuter.GetLastVertex();
  if (e && x) {
    const double dx = e->Point.x - x->Point.x, dy = e->Point.y - x->Point.y;
    // Both sides are squared, so with a tolerance of 300 mm the entry edge is extended when the
    // gap exceeds 600 mm.
    if (dx * dx + dy * dy > 4.0 * tol * tol) {
      const sPLineVertex *before = entryOuter.GetLastVertex();
      // The extension ends on the exit line's last point, which the joined line gets from the exit
      // line anyway. Comparing the last vertex shows whether anything was added; otherwise a
      // vertex of the entry edge itself would be dropped.
      if (ExtendsPLineEndAlongArc(&entryOuter, &x->Point, &r->Location, tol) && entryOuter.GetLastVertex() != before)
        DropLastVertex(&entryOuter);
    }
  }
  JoinEntryAndExitLines(&rec->ArmConstructionOuterETWLine, &entryOuter, &exitOuter);
  // Empties the slip lane lines of an arm that has none, so nothing from them reaches the
  // entities.
  if (!a->HasSlipLanes()) {
    DropsPLineVertexList(&rec->ArmConstructionSlipLaneInnerLine);
    DropsPLineVertexList(&rec->ArmConstructionSlipLaneOuterLine);
  }
  JoinEntryAndExitLines(&rec->ArmConstructionOuterKerbLine, &a->CalculatedEntry.OuterCurbLine,
                        &b->CalculatedExit.OuterCurbLine);

  sPLine &inner = rec->ArmConstructionInnerLine;
  CopyLine(&inner, &a->CalculatedEntry.InnerDefinitionLine);
  // The arc below starts on this point again. The ends are read from the arms' own lines, which
  // keep it.
  DropLastVertex(&inner);
  const sPLineVertex *ie = a->CalculatedEntry.InnerDefinitionLine.GetLastVertex();
  const sPLineVertex *ix = b->CalculatedExit.InnerDefinitionLine.GetLastVertex();
  if (ie && ix && Distance(ie->Point, ix->Point) > tol)
    AddArcVerticesToPolyline(&ie->Point, &ix->Point, &r->Location, tol, &inner, CirculationSweep(r), false, 0, false,
                             0.0);
  // The arc ends on the exit line's last point, where the reversed line begins: keep one of them.
  const sPLineVertex *tail = inner.GetLastVertex();
  if (tail && ix && Distance(tail->Point, ix->Point) == 0.0) DropLastVertex(&inner);
  AppendsPLine(&inner, &b->CalculatedExit.InnerDefinitionLine, 1);

  CopySplitterIslandLines(r, a, rec);
  if (mode == SURFACE_Stockdale) BuildStockdaleCrownLine(r, a, b, fp, rp, rec);

  const uint32_t flags = r->CrownLines.Flags;
  // Island-to-island surfaces have no crown circle to drag, so their grips stay inactive. Each
  // pair sets the same two grips, and the last pair built decides where they stand.
  if ((flags & kSurfaceLinesEnabled) && !(flags & kSurfaceIslandToIsland)) {
    const double phi = LineAngle(&r->Location, &a->EntryIntersect.LineCentre);
    auto mark = [&](JunctionFractionGrip &g, double radius) {
      g.Grip.Point = sPoint{r->Location.x + radius * std::cos(phi), r->Location.y + radius * std::sin(phi),
                            r->Location.z};
      g.Grip.Active = 1;
      g.Grip.Angle = phi;
    };
    mark(r->CrownLines.Primary, rp);
    if ((flags & 0x0C) == kSurfaceSecondaryCrown) mark(r->CrownLines.Secondary, rs);
  }
  BuildAlignment(r, mode, a, b, i, next, tol, rec);
}

}  // namespace

SurfaceLineMode GetSurfaceLineMode(const JunctionRoundabout *r) {
  // A null roundabout counts as having no flags and gives the crown circles.
  const uint32_t flags = r ? r->CrownLines.Flags : 0;
  if (!(flags & kSurfaceLinesEnabled)) return SURFACE_CrownCircles;
  // Stockdale applies only while the island-to-island bit is clear; with both set,
  // island-to-island wins. Without the enabling bit neither has any effect.
  if ((flags & (kSurfaceStockdale | kSurfaceIslandToIsland)) == kSurfaceStockdale) return SURFACE_Stockdale;
  return (flags & kSurfaceIslandToIsland) ? SURFACE_IslandToIsland : SURFACE_CrownCircles;
}

// Returns -1 with the old lines untouched when the junction is no roundabout or its arm intersects
// fail the check. After that point the old records are gone and 1 is returned, even if no pair
// could be built.
int32_t BuildSurfaceConstructionLines(Junction *junction, int32_t flags) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !CheckJunctionArmIntersects(r)) return -1;
  // The count is held to the number of records, since the slot number indexes both the arm table
  // and the records.
  const uint32_t n = std::min<uint32_t>(CountJunctionArmList(r), kJunctionArmSurfaceConstructions);
  ReleaseJunctionSurfaceConstruction(&r->SurfaceConstruction);
  for (JunctionArmSurfaceConstruction &record : r->SurfaceConstruction.Arms) record.Arm = nullptr;
  // BuildPair switches on just the grips it places, so grips left from another mode would
  // otherwise stay active.
  ClearSurfaceLineGripMarkers(r, n);

  const SurfaceLineMode mode = GetSurfaceLineMode(r);
  const uint32_t options = r->CrownLines.Flags;
  // Island-to-island uses a fixed 2/3 in place of the stored primary fraction, and the secondary
  // falls back to 1/3 when it is not in use. With an apron edge of 12 and a width of 8, the
  // circles are at 17.33 and 14.67.
  const double fp = (options & kSurfaceIslandToIsland) ? 2.0 / 3.0 : r->CrownLines.Primary.Fraction;
  const double fs = (options & 0x0C) == kSurfaceSecondaryCrown ? r->CrownLines.Secondary.Fraction : 1.0 / 3.0;
  const double r0 = ApronEdge(r), w = r->InscribedCircleRadius() - r0;
  const double rp = r0 + w * fp, rs = r0 + w * fs;

  auto armAt = [r](uint32_t slot) { return r->ArmTable[slot].Arm; };
  uint32_t entries = 0, exits = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (JunctionArm *arm = armAt(i)) {
      if (!(arm->Flags & kEntryArmMask)) ++entries;
      if (!(arm->Flags & kExitArmMask)) ++exits;
    }
  for (uint32_t i = 0; i < n && exits > 0; ++i) {
    JunctionArm *a = armAt(i);
    if (!a || (a->Flags & kEntryArmMask)) continue;
    // The last slot wraps round to the first: with three arms, slot 2 pairs with slot 0. A single
    // arm pairs with itself. Just the next slot is looked at, so an arm followed by one without an
    // exit gets no record.
    const uint32_t next = (i + 1) % n;
    JunctionArm *b = armAt(next);
    if (b && !(b->Flags & kExitArmMask)) BuildPair(r, mode, fp, rp, rs, a, b, i, next, &r->SurfaceConstruction.Arms[i]);
    if (next == i) break;
  }
  // Set before the quantities are taken; ReportJunctionQuantities reads this flag to decide
  // whether to start a build.
  r->CalculationState |= kCalcSurfaceCurrent;
  if (entries > 0 && exits > 0) CalculateRoundelElevations(r);
  // Measured from the plan lines as they stand here, before the clearance step moves the crown and
  // alignment. Neither of those lines enters the quantities.
  if (!(flags & kSurfaceKeepQuantities)) CalculateRoundaboutQuantities(r);
  for (uint32_t i = 0; i < n; ++i)
    if (r->SurfaceConstruction.Arms[i].Arm) SetsPLineZToCommonValue(&r->SurfaceConstruction.Arms[i].ArmConstructionAlignment);
  // The crown lines keep clear of the crown circle and the alignment clear of the crown line, so that
  // the levels taken along them are apart. The alignment keeps the side it lies on: left of the crown
  // line for right-hand traffic (the crown runs along the offside edges, right of the arms' axes), right
  // for left-hand; the other side would drag its ends across the central gap.
  if (mode == SURFACE_Stockdale) {
    const double clearance = MelbrinCadEntity::GetPhysicalDistancemm(r, 50.0);
    const double apart = MelbrinCadEntity::GetPhysicalDistancemm(r, 25.0);
    const double step = MelbrinCadEntity::GetPhysicalDistancemm(r, 250.0);
    for (uint32_t i = 0; i < n; ++i) {
      JunctionArmSurfaceConstruction &record = r->SurfaceConstruction.Arms[i];
      if (!record.Arm) continue;
      // The crown is moved first and the alignment after it, because the alignment's 25 mm is
      // measured from the crown's final place.
      PushsPLineOutOfCircle(&r->Location, rp, &record.ArmConstructionStockdaleCrownLine, clearance, false);
      if (record.ArmConstructionStockdaleCrownLine.Vertexes() >= 2)
        SetPolylineMinDistanceToOtherPolyline(&record.ArmConstructionStockdaleCrownLine,
                                              &record.ArmConstructionAlignment, apart, step,
                                              DrivingSideFactor(r) > 0.0);
    }
  }
  // The elevated lines of every pair, from its control points.
  ClearSlipLaneElevationWarnings(r);
  // Comes last, since the elevated lines are made from plan lines that must not move any more. The
  // arm for the exit side is found by the same slot rule as in the pairing loop.
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArmSurfaceConstruction &record = r->SurfaceConstruction.Arms[i];
    if (!record.Arm) continue;
    JunctionArm *b = exits > 0 ? armAt((i + 1) % n) : nullptr;
    if (b && (b->Flags & kExitArmMask)) b = nullptr;
    BuildSurfaceElevations(r, mode, n, record.Arm, b, &record);
  }
  return 1;
}

int32_t JoinEntryAndExitLines(sPLine *destination, const sPLine *first, const sPLine *second) {
  if (!destination) return -1;
  // Emptied before the sources are checked, so a return of -1 leaves an empty line and not the
  // previous one. The destination must therefore not be one of the two sources.
  DropsPLineVertexList(destination);
  if (!first || !second || first->Vertexes() < 2 || second->Vertexes() < 2) return -1;
  if (AppendPolylineVertices(destination, first, true) != 1 || AppendPolylineVertices(destination, second, false) != 1) {
    DropsPLineVertexList(destination);
    return -1;
  }
  return 1;
}

// The sort key is the station along the reference, with Tag1 deciding ties. Stations 12, 0 and 12
// with tags 5, 1 and 3 come out as 0 (tag 1), 12 (tag 3), 12 (tag 5). The vertices are made anew,
// so pointers to the old ones must not be kept.
void SortElevationPointsByStation(sPLine *points, const sPLine *reference) {
  if (!points) return;
  struct Entry {
    sPLineVertex copy;
    double station;
  };
  std::vector<Entry> entries;
  for (sPLineVertex *v = points->GetFirstVertex(); v && int32_t(entries.size()) < kMaxControlPoints; v = v->NextVertex()) {
    // Points with a negative tag, and all points when there is no reference, keep -1 and so sort
    // ahead of stations from 0 up.
    double station = -1.0;
    if (v->Tag1 >= 0 && reference) GetPointOnPolylineStation(reference, &v->Point, &station, nullptr, false);
    // Written on the vertex before the early return below, so a lone point gets its station too.
    v->Bulge = station;
    entries.push_back(Entry{*v, station});
  }
  if (entries.size() < 2) return;
  std::stable_sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
    if (x.station != y.station) return x.station < y.station;
    return x.copy.Tag1 < y.copy.Tag1;
  });
  sPLine sorted;
  for (const Entry &e : entries) sorted.Add(&e.copy.Point, e.station, e.copy.Tag1, e.copy.Tag2, e.copy.UserPointer);
  // Points beyond the handled ones keep their place after the sorted ones.
  sPLineVertex *rest = points->GetFirstVertex();
  // Steps over as many vertices as were sorted. With more than 100 points, the rest follow
  // unsorted.
  for (size_t k = 0; k < entries.size() && rest; ++k) rest = rest->NextVertex();
  for (; rest; rest = rest->NextVertex()) sorted.Add(&rest->Point, rest->Bulge, rest->Tag1, rest->Tag2, rest->UserPointer);
  DropsPLineVertexList(points);
  AppendPolylineVertices(points, &sorted, true);
  // AppendPolylineVertices copies point and bulge only: give back the tags and stations.
  const sPLineVertex *from = sorted.GetFirstVertex();
  for (sPLineVertex *to = points->GetFirstVertex(); to && from; to = to->NextVertex(), from = from->NextVertex()) {
    to->Tag1 = from->Tag1;
    to->Tag2 = from->Tag2;
    to->Bulge = from->Bulge;
    to->UserPointer = from->UserPointer;
  }
  sorted.Drop();
}

// Clears the two circle grips whatever the slot count, and the arm grips of the first slots, never
// going beyond the arm table.
void ClearSurfaceLineGripMarkers(Junction *junction, uint32_t slots) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return;
  r->CrownLines.Primary.Grip.Active = 0;
  r->CrownLines.Secondary.Grip.Active = 0;
  for (uint32_t i = 0; i < slots && i < uint32_t(kJunctionArmSlots); ++i)
    if (JunctionArm *arm = r->ArmTable[i].Arm) {
      for (JunctionOffsetGrip &g : arm->OffsetGrips) g.Grip.Active = 0;
      for (JunctionFractionGrip &g : arm->FractionGrips) g.Grip.Active = 0;
    }
}

bool AddInterArmAlignmentJoin(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                              sPLine *out, bool dropLast) {
  const JunctionRoundabout *r = Roundabout(junction);
  if (!r) return false;
  // Both bits have to be set: island-to-island without the enabling bit still gives the arc about
  // the centre.
  if ((r->CrownLines.Flags & (kSurfaceLinesEnabled | kSurfaceIslandToIsland)) ==
      (kSurfaceLinesEnabled | kSurfaceIslandToIsland))
    return AddIslandToIslandJoinWithElevation(junction, arm, tolerance, radialOffset, out, dropLast);
  return AddRoundelArcJoinWithElevation(junction, arm, tolerance, radialOffset, out, dropLast);
}

namespace {
// Runs the join, then gives levels to the vertices that the join appended. If the join removed the
// old last vertex, there is no known starting point and the whole line is given levels again.
template <typename Join>
bool JoinWithElevation(Junction *junction, sPLine *out, Join join) {
  if (!out) return false;
  sPLineVertex *before = out->GetLastVertex();
  const bool done = join();
  // The remembered vertex may have been dropped or moved onto by the join; start after it when it is
  // still there.
  sPLineVertex *from = before && out->VertexBelongs(before) ? before->NextVertex() : out->GetFirstVertex();
  if (from) SetRoundelElevationsOnPolyline(junction, out, from);
  return done;
}
}  // namespace

bool AddRoundelArcJoinWithElevation(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                                    sPLine *out, bool dropLast) {
  return JoinWithElevation(junction, out,
                           [&] { return AddRoundelArcJoin(junction, arm, tolerance, radialOffset, out, dropLast); });
}

bool AddIslandToIslandJoinWithElevation(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset,
                                        sPLine *out, bool dropLast) {
  return JoinWithElevation(junction, out,
                           [&] { return AddIslandToIslandJoin(junction, arm, tolerance, radialOffset, out, dropLast); });
}

bool AddRoundelArcJoin(Junction *junction, JunctionArm *a, double tolerance, double o, sPLine *out, bool dropLast) {
  JunctionRoundabout *r = Roundabout(junction);
  // Written as not greater than zero, so that a tolerance that is no number is refused as well.
  if (!r || !a || !out || (a->Flags & (ARM_Deleted | ARM_CalculationFailed)) || !(tolerance > 0.0)) return false;
  JunctionArm *b = a->GetNextExitArm(r);
  // Without another exit there is nothing to join; that counts as success and the line stays as it
  // was.
  if (!b) return true;
  const sPoint &c = r->Location;
  const double sweep = CirculationSweep(r);
  if (o == 0.0) {
    // A single arm starts and ends on the same point; the a == b argument tells this case from an
    // arc of no length.
    AddArcVerticesToPolyline(&a->IntersectPoint, &b->IntersectPoint, &c, tolerance, out, sweep, false, 0, a == b, 0.0);
  } else {
    AddIntersectPair(r, a->IntersectPoint, a->EntryIntersect.IslandIntersect, tolerance, out);
    // The offset arc is shortened by one degree at each end, in the direction of travel. In
    // right-hand traffic, island intersects at 10 and 80 degrees give an arc from 11 to 79; in
    // left-hand traffic the signs turn round with the sweep.
    const double degree = GEN_PI / 180.0 * (sweep < 0.0 ? 1.0 : -1.0);
    // Each end keeps its own radius, since the two island intersects need not be equally far from
    // the centre.
    const double ra = Distance(a->EntryIntersect.IslandIntersect, c), rb = Distance(b->ExitIntersect.IslandIntersect, c);
    const double ta = LineAngle(&c, &a->EntryIntersect.IslandIntersect) + degree;
    const double tb = LineAngle(&c, &b->ExitIntersect.IslandIntersect) - degree;
    const sPoint from{c.x + ra * std::cos(ta), c.y + ra * std::sin(ta), c.z};
    const sPoint to{c.x + rb * std::cos(tb), c.y + rb * std::sin(tb), c.z};
    AddArcVerticesToPolyline(&from, &to, &c, tolerance, out, sweep, false, 0, a == b, o);
    AddIntersectPair(r, b->ExitIntersect.IslandIntersect, b->IntersectPoint, tolerance, out);
  }
  if (dropLast) DropLastVertex(out);
  return true;
}

bool AddIslandToIslandJoin(Junction *junction, JunctionArm *a, double tolerance, double o, sPLine *out, bool dropLast) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !a || !out || (a->Flags & (ARM_Deleted | ARM_CalculationFailed)) || !(tolerance > 0.0)) return false;
  JunctionArm *b = a->GetNextExitArm(r);
  if (!b) return true;
  // A chord that would cut too near the apron, or a single arm joined to itself, falls back to the
  // arc. The radial offset is used on that path alone.
  if (!IsIslandChordClear(r, a, b)) return AddRoundelArcJoin(r, a, tolerance, o, out, dropLast);
  // The chord needs no vertices of its own: it is the straight segment between the end of the
  // first pair and the start of the second.
  AddIntersectPair(r, a->IntersectPoint, a->EntryIntersect.IslandIntersect, tolerance, out);
  AddIntersectPair(r, b->ExitIntersect.IslandIntersect, b->IntersectPoint, tolerance, out);
  if (dropLast) DropLastVertex(out);
  return true;
}

bool SetRoundelElevationsOnPolyline(Junction *junction, sPLine *polyline, sPLineVertex *first) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !polyline) return false;
  if (!first) first = polyline->GetFirstVertex();
  // A start vertex from another line is refused, because the walk would otherwise change that
  // line's levels.
  if (!first || !polyline->VertexBelongs(first)) return false;
  const JunctionSurfaceConstruction &s = r->SurfaceConstruction;
  // On a planar crossfall the level depends on the place, so each vertex is worked out separately.
  // Otherwise the whole stretch takes the level found at its first vertex.
  if ((s.Flags & kPlanarCrossfall) && s.Crossfall != 0.0) {
    for (sPLineVertex *v = first; v; v = v->NextVertex()) v->Point.z = CalcElevationOnRoundelPoint(r, &v->Point, 0);
  } else {
    const double z = CalcElevationOnRoundelPoint(r, &first->Point, 0);
    for (sPLineVertex *v = first; v; v = v->NextVertex()) v->Point.z = z;
  }
  return true;
}

bool IsIslandChordClear(Junction *junction, JunctionArm *a, JunctionArm *b) {
  const JunctionRoundabout *r = Roundabout(junction);
  // One arm has no chord to itself. Null arms count as not clear, which lets
  // GetIslandToIslandChordRadius pass on a missing next arm unchecked.
  if (!r || !a || !b || a == b) return false;
  // The chord must clear the apron edge by more than 10 cm: with the edge at 12 m, a chord passing
  // at 12.05 m is refused and one at 12.2 m is accepted.
  return DistanceToSegment(r->Location, a->EntryIntersect.IslandIntersect, b->ExitIntersect.IslandIntersect) >
         ApronEdge(r) + MelbrinCadEntity::_10cm(r);
}

// The nearest distance of the arm's chord to the centre, or the inscribed radius where the arc is
// used instead of a chord.
double GetIslandToIslandChordRadius(Junction *junction, JunctionArm *a) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return 0.0;
  const double icd = r->InscribedCircleRadius();
  if (!a || (r->CrownLines.Flags & (kSurfaceLinesEnabled | kSurfaceIslandToIsland)) !=
                (kSurfaceLinesEnabled | kSurfaceIslandToIsland))
    return icd;
  JunctionArm *b = a->GetNextExitArm(r);
  if (!IsIslandChordClear(r, a, b)) return icd;
  return DistanceToSegment(r->Location, a->EntryIntersect.IslandIntersect, b->ExitIntersect.IslandIntersect);
}

double GetIslandToIslandMinRadius(Junction *junction) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return 0.0;
  // Starting from the inscribed radius makes it the upper limit, and it is also the answer when no
  // arm is usable.
  double least = r->InscribedCircleRadius();
  const uint32_t n = std::min<uint32_t>(CountJunctionArmList(r), kJunctionArmSlots);
  for (uint32_t i = 0; i < n; ++i)
    if (JunctionArm *arm = r->ArmTable[i].Arm; UsableArm(arm))
      least = std::min(least, GetIslandToIslandChordRadius(r, arm));
  return least;
}

void AddPointOrReplaceLast(sPLine *polyline, double tolerance, const sPoint *point) {
  if (!polyline || !point) return;
  sPLineVertex *last = polyline->GetLastVertex();
  // An end within tolerance is moved onto the new point, so no tiny segment arises. The vertex
  // keeps its bulge and tags.
  if (last && Distance(last->Point, *point) <= tolerance)
    last->Point = *point;
  else
    polyline->Add(point, 0.0, 0, 0, nullptr);
}

void CopysPLineUpToVertex(const sPLine *source, const sPLineVertex *vertex, sPLine *destination) {
  if (!source || !destination) return;
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->NextVertex()) {
    if (sPLineVertex *copy = AppendPolylineVertexCopy(destination, v)) {
      copy->Tag1 = v->Tag1;
      copy->Tag2 = v->Tag2;
    }
    // Tested after the copy, so the given vertex is included. A null vertex, or one not on the
    // source, copies the whole line.
    if (v == vertex) break;
  }
}

double ClampStockdaleStationOffset(JunctionArm *arm, const JunctionArmIntersect *intersect, double f, double offset) {
  if (!arm || !intersect || !intersect->H1Vertex) return offset;
  const double length = sPLineLength(&arm->AdjustedAlignment, nullptr);
  const double d = Distance(intersect->IslandIntersect, intersect->PointB);
  double s = 0.0;
  if (MinDistanceTosPLine(&arm->AdjustedAlignment, &intersect->H1Vertex->Point, nullptr, nullptr, nullptr, &s,
                          nullptr) != 1)
    return offset;
  // The stretch from the station to the alignment's end must be at least d * f long. With a length
  // of 100, H1Vertex at 95, an offset of 2 and d * f = 8, just 7 remain, so the offset becomes 95
  // - (100 - 8) = 3 and the station moves back to 92.
  return d * f > length - (s - offset) ? s - (length - d * f) : offset;
}

namespace {

constexpr int32_t kSurfaceDimensionStyle = 4;
constexpr uint32_t kCalcSurfaceLinesCurrent = 0x20;

// Grips 400 and 401: the crown fraction of the dragged circle, the other kept inside it.
double MoveCrownFraction(JunctionRoundabout *r, bool primary, const sPoint &to) {
  const double f = GetRoundelCrownLinePosition(r, &to);
  double &p = r->CrownLines.Primary.Fraction, &s = r->CrownLines.Secondary.Fraction;
  // Dragging one circle past the other swaps their roles, and dragging it exactly onto the other
  // halves the secondary. With primary 0.6 and secondary 0.3, moving the primary to 0.2 gives 0.3
  // and 0.2; moving it to 0.3 gives 0.3 and 0.15.
  if (primary) {
    const double old = s;
    p = f;
    if (f == old) s = f / 2.0;
    else if (old > f) p = old, s = f;
    return p;
  }
  const double old = p;
  s = f;
  if (f == old) s = old / 2.0;
  else if (f > old) p = f, s = old;
  return s;
}

// Grips 404 and 405: the fraction of the island intersect's way to PointB at the foot of the position.
double MoveStationFraction(const JunctionArmIntersect &x, const sPoint &to, sPoint *foot) {
  const sPoint &p = x.IslandIntersect, &q = x.PointB;
  const double dx = q.x - p.x, dy = q.y - p.y, l2 = dx * dx + dy * dy;
  // With both points in one place there is no direction to measure along, so the fraction is 0.
  if (!(l2 > 0.0)) {
    *foot = p;
    return 0.0;
  }
  const double t = ((to.x - p.x) * dx + (to.y - p.y) * dy) / l2;
  // Positions beyond the segment go to the nearer end, which keeps the fraction between 0 and 1.
  // On a segment from (0,0) to (10,0), the position (4,3) gives 0.4 and (12,1) gives 1.
  if (t >= 0.0 && t <= 1.0)
    *foot = sPoint{p.x + t * dx, p.y + t * dy, p.z};
  else
    *foot = Distance(to, p) <= Distance(to, q) ? p : q;
  return Distance(p, *foot) / std::sqrt(l2);
}

}  // namespace

// Grips 400 and 401 belong to the crown circles, 402 and 403 to the approach and depart stations
// of an arm, 404 and 405 to its mouth fractions. The new value is stored first and a dimension for
// it may then be shown. The surface lines are not rebuilt here.
int32_t ProcessStockdaleGrip(Junction *junction, DwgEntityGrip *grip, const sPoint *position) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !grip || !position) return -1;
  // A position that is no point would store a fraction or station offset of nothing; it moves nothing.
  if (!std::isfinite(position->x) || !std::isfinite(position->y)) return -1;
  const int32_t id = int32_t(grip->GripType);
  if (id < 400 || id > 405) return -1;
  JunctionArm *a = nullptr;
  if (id >= 402) {
    // For the arm grips GripIndex is the arm's slot, so it is checked against the table before use
    // and an empty slot is refused.
    if (grip->GripIndex >= uint32_t(kJunctionArmSlots) || !(a = r->ArmTable[grip->GripIndex].Arm)) return -1;
  }
  const bool ctrl = GetKeyState(kVK_CONTROL) < 0;
  const sPoint to{position->x, position->y, 0.0};
  const sPoint &c = r->Location;
  const double r0 = ApronEdge(r), w = r->InscribedCircleRadius() - r0;
  sPoint from{}, end{};
  double value = 0.0;
  const char16_t *format = nullptr;
  if (id <= 401) {
    const double f = MoveCrownFraction(r, id == 400, to);
    const double phi = LineAngle(&c, &to);
    from = sPoint{c.x + r0 * std::cos(phi), c.y + r0 * std::sin(phi), c.z};
    end = sPoint{c.x + (r0 + w * f) * std::cos(phi), c.y + (r0 + w * f) * std::sin(phi), c.z};
    // A fraction of 2/3 on a width of 8 shows as 67%, or as the length 5.33 while Ctrl is down.
    value = ctrl ? w * f : f * 100.0;
    if (!ctrl) format = u"%.0f%%";
  } else if (id <= 403) {
    const bool entry = id == 402;
    JunctionArmIntersect &x = entry ? a->EntryIntersect : a->ExitIntersect;
    JunctionOffsetGrip &station = a->OffsetGrips[entry ? 0 : 1];
    sPLine &inner = entry ? a->CalculatedEntry.ExtendedInnerLine : a->CalculatedExit.ExtendedInnerLine;
    double s1 = 0.0, s2 = 0.0;
    if (x.H1Vertex)
      MinDistanceTosPLine(&a->AdjustedAlignment, &x.H1Vertex->Point, nullptr, nullptr, nullptr, &s1, nullptr);
    MinDistanceTosPLine(&a->AdjustedAlignment, &to, nullptr, nullptr, nullptr, &s2, nullptr);
    // The station's distance back from H1Vertex along the alignment, the sign that BuildCrownSide
    // expects. The clamp is the same as in the build, so the dimension shows the offset that the
    // build will use.
    station.Offset = ClampStockdaleStationOffset(a, &x, a->FractionGrips[entry ? 0 : 1].Fraction, s1 - s2);
    if (ctrl) {
      from = a->BlendPoint;
      MinDistanceTosPLine(&inner, &to, &end, nullptr, nullptr, nullptr, nullptr);
      value = s2;
    } else {
      from = x.IslandIntersect;
      // Measured along the inner edge, not the alignment, because the dimension's end point is
      // placed on that edge.
      const double h1 = x.H1Vertex ? PolylineLengthToVertex(inner.GetFirstVertex(), x.H1Vertex) : 0.0;
      end = from;
      GetPointAlongOnsPLine(&inner, inner.GetFirstVertex(), 0.0, 0, 0, h1 - station.Offset, nullptr, nullptr, &end,
                            nullptr);
      // The length left from the station to the alignment's end. With a length of 100, H1Vertex at
      // 95 and the position at 85, the offset is 10 and the value is 100 - (95 - 10) = 15.
      value = sPLineLength(&a->AdjustedAlignment, nullptr) - (s1 - station.Offset);
    }
  } else {
    const bool entry = id == 404;
    const JunctionArmIntersect &x = entry ? a->EntryIntersect : a->ExitIntersect;
    const double f = MoveStationFraction(x, to, &end);
    a->FractionGrips[entry ? 0 : 1].Fraction = f;
    from = x.IslandIntersect;
    value = ctrl ? Distance(from, end) : f * 100.0;
    if (!ctrl) format = u"%.0f%%";
  }
  r->CalculationState &= ~kCalcSurfaceLinesCurrent;
  if (ShowJunctionDragDimensions(r)) SetJunctionDimension(r, kSurfaceDimensionStyle, &from, &end, value, format, 0);
  // Clears the whole state, including the flag that marks the surface as current, since the stored
  // lines no longer fit the new value.
  r->CalculationState = 0;
  return 1;
}

namespace {
// Plan length of the segment starting at v: the chord, or the arc for a bulged one; 0 at the last vertex.
double SegmentLength(const sPLineVertex *v) {
  double length = 0.0;
  LengthOfsPLineSegment(v, &length);
  return length;
}
}  // namespace

// Appends to the entries already in the table and gives back the new count. Between a at oa and b
// at ob it adds every third vertex, with an offset that grows slowly at first so the crown leaves
// the edge gently.
int32_t BuildStockdaleOffsetTable(sPlineVariableOffsetPoint *table, int32_t capacity, int32_t *count,
                                  sPLineVertex *a, double oa, sPLineVertex *b, double ob) {
  if (!table || !count || !a || !b || capacity <= 0) return count ? *count : 0;
  int32_t n = std::clamp(*count, 0, capacity);
  auto add = [&](sPLineVertex *v, double offset) {
    if (n >= capacity) return;
    // A vertex met again keeps its first entry: the walk order is the polyline's.
    for (int32_t k = 0; k < n; ++k)
      if (table[k].Vertex == v) return;
    table[n++] = sPlineVariableOffsetPoint{v, offset, 0.0, 0};
  };
  double total = 0.0;
  for (const sPLineVertex *v = a; v && v != b; v = v->NextVertex()) total += SegmentLength(v);
  add(a, oa);
  double s = 0.0;
  int32_t reached = 0;
  for (sPLineVertex *v = a; v && v != b && n < capacity; v = v->NextVertex()) {
    s += SegmentLength(v);
    sPLineVertex *next = v->NextVertex();
    if (!next || next == b) break;
    // With a total of 100, offsets from 0 to 4 and vertices at 25 and 64, the entries are 0.125 *
    // 4 = 0.5 and 0.512 * 4 = 2.05.
    if (++reached % 3 == 0 && total > 0.0) add(next, std::pow(s / total, 1.5) * (ob - oa));
  }
  // The end entry is added while at least two places are free, so a nearly full table ends without
  // it.
  if (n < capacity - 1) add(b, ob);
  *count = n;
  return n;
}

// ---- Controlled entities -----------------------------------------------------------------------------------

namespace {

constexpr int32_t kEntityNameUnits = 1000;  // the name is formatted into 2000 bytes
constexpr uint32_t kArmOutOfUse = ARM_Deleted | ARM_CalculationFailed;

// The names and kinds of an arm's entities, in the table's order; the lines and the enabling follow
// per arm (FillSurfaceEntities).
struct SurfaceEntityKind {
  uint32_t Key;
  const char16_t *Name;
  int32_t Kind;
};
// The row number ties this table to the arrays linesInOrder and enabled in
// MaintainSurfaceConstructionEntities: a row added or moved here needs the same change in both. %1
// is filled with the junction's title and %2 with the arm's name.
const SurfaceEntityKind kSurfaceEntityKinds[kSurfaceEntityCount] = {
    {2001, u"%1 %2 Center Alignment", CADCONTROL_Alignment},
    {2002, u"%1 %2 Inter Arm Alignment", CADCONTROL_Alignment},
    {2004, u"%1 %2 Roundel Inter Arm Line", CADCONTROL_Alignment},
    {2005, u"%1 %2 Roundel Inter Arm Crown", CADCONTROL_Alignment},
    {2006, u"%1 %2 Roundel Inter Arm Secondary Crown", CADCONTROL_Alignment},
    {2007, u"%1 %2 Roundel Inter Arm Apron", CADCONTROL_Alignment},
    {2008, u"%1 %2 Roundel Inter Arm Island", CADCONTROL_Alignment},
    {2009, u"%1 %2 Roundel Inter Arm Centre", CADCONTROL_Alignment},
    {2051, u"%1 %2 Stockdale Crown Entry", CADCONTROL_Alignment},
    {2052, u"%1 %2 Stockdale Crown Inter Arm", CADCONTROL_Alignment},
    {2053, u"%1 %2 Stockdale Crown Exit", CADCONTROL_Alignment},
    {2012, u"%1 %2 Outer ETW Entry", CADCONTROL_Alignment},
    {2013, u"%1 %2 Outer ETW Inter Arm", CADCONTROL_Alignment},
    {2014, u"%1 %2 Outer ETW Exit", CADCONTROL_Alignment},
    {2015, u"%1 %2 Outer Curb Entry", CADCONTROL_Alignment},
    {2016, u"%1 %2 Outer Curb Inter Arm", CADCONTROL_Alignment},
    {2017, u"%1 %2 Outer Curb Exit", CADCONTROL_Alignment},
    {2020, u"%1 %2 Slip Lane Outer Curb", CADCONTROL_Alignment},
    {2030, u"%1 %2 Slip Lane Inner ETW", CADCONTROL_Alignment},
    {2040, u"%1 %2 Slip Lane Outer ETW", CADCONTROL_Alignment},
    {2060, u"%1 %2 Island Curb", CADCONTROL_Polyline},
    {2061, u"%1 %2 Island Curb Inner", CADCONTROL_Polyline},
    {2062, u"%1 %2 Island Curb Outer", CADCONTROL_Polyline},
    {2065, u"%1 %2 Island Crown", CADCONTROL_Polyline},
    {2066, u"%1 %2 Island Crown Inner", CADCONTROL_Polyline},
    {2067, u"%1 %2 Island Crown Outer", CADCONTROL_Polyline},
};

// The temporary lines of one arm's table, freed with it.
struct ArmSurfaceLines {
  sPLine centre, inter, roundel, crown, secondary, apron, island, stockdaleEntry, stockdaleInter, stockdaleExit,
      edgeEntry, edgeInter, edgeExit;
  // Freeing in the destructor covers the early return out of the arm loop as well as its normal
  // end.
  ~ArmSurfaceLines() {
    for (sPLine *l : {&centre, &inter, &roundel, &crown, &secondary, &apron, &island, &stockdaleEntry,
                      &stockdaleInter, &stockdaleExit, &edgeEntry, &edgeInter, &edgeExit})
      l->Drop();
  }
};

// Works through a temporary, because AppendVertexRange reads one line while it writes another. The
// backward pass turns the bulges, and the forward pass copies the result back.
void ReverseLine(sPLine *line) {
  if (!line->GetFirstVertex()) return;
  sPLine reversed;
  AppendVertexRange(&reversed, line->GetLastVertex(), nullptr, true);
  DropsPLineVertexList(line);
  AppendVertexRange(line, reversed.GetFirstVertex(), nullptr, false);
  reversed.Drop();
}

const JunctionArmSurfaceConstruction *RecordOfSlot(const JunctionRoundabout *r, int32_t slot) {
  // An arm that was not found arrives as slot -1 and gives null, so the two lookups can be
  // chained.
  return slot >= 0 && slot < kJunctionArmSurfaceConstructions ? &r->SurfaceConstruction.Arms[slot] : nullptr;
}

// The slot of the arm, searched from the last occupied slot down; -1 when it has none.
int32_t SlotOfArm(const JunctionRoundabout *r, const JunctionArm *arm) {
  if (!arm) return -1;
  for (int32_t k = kJunctionArmSlots - 1; k >= 0; --k)
    if (r->ArmTable[k].Arm == arm) return k;
  return -1;
}

// Levels count as absent only when every z is exactly 0; an empty line counts as flat.
// MaintainArmSurfaceEntities thins out flat lines alone, so elevated lines keep all their
// vertices.
bool FlatLine(const sPLine *line) {
  for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next)
    if (v->Point.z != 0.0) return false;
  return true;
}

void CopyVertex(sPLine *out, const sPLineVertex *v, const sPoint *at = nullptr) {
  out->Add(at ? at : &v->Point, v->Bulge, v->Tag1, v->Tag2, v->UserPointer);
}

}  // namespace

// Sends the pieces of each usable arm to the host between a Begin and an End marker. It gives -1
// for something that is no roundabout or has bad arm intersects, 1 when done or when the entity is
// erased in the host, and 0 as soon as the host call fails.
int32_t MaintainSurfaceConstructionEntities(void *entity, int32_t mode, void *context) {
  if (!IsJunctionObject(entity)) return -1;
  auto *junction = static_cast<Junction *>(entity);
  if (junction->Header.StructID == STRUCTID_JunctionIntersection) return -1;
  if (IsMelbrinCadEntityErasedInHost(entity) == 1) return 1;
  JunctionRoundabout *r = Roundabout(junction);
  if (!r) return 1;
  if (!CheckJunctionArmIntersects(r)) return -1;
  CADAlignmentControl marker;
  // Zeroes the fields that are not set for a marker.
  std::memset(static_cast<void *>(&marker), 0, sizeof(marker));
  marker.Kind = CADCONTROL_Begin;
  if (MaintainControlledSubEntity(r, mode, context, &marker) != 1) return 0;

  const uint32_t flags = r->CrownLines.Flags;
  const bool stockdale = GetSurfaceLineMode(r) == SURFACE_Stockdale;
  const double tol = MelbrinCadEntity::GetPhysicalDistancemm(r, 300.0);
  const double r0 = ApronEdge(r), icd = r->InscribedCircleRadius(), w = icd - r0;
  const double cm = MelbrinCadEntity::_1cm(r);
  for (int32_t slot = 0; slot < kJunctionArmSlots; ++slot) {
    JunctionArm *a = r->ArmTable[slot].Arm;
    if (!a || (a->Flags & kArmOutOfUse)) continue;
    const JunctionArmSurfaceConstruction &record = r->SurfaceConstruction.Arms[slot];
    ArmSurfaceLines lines;
    SplitLineAtArmIntersectPoints(r, a, false, nullptr, nullptr, &record.ArmConstructionElevatedAlignment,
                                  &lines.centre, nullptr, nullptr, nullptr, nullptr);
    BuildInterArmAlignment(r, a, tol, MelbrinCadEntity::_5cm(r) / 2.0, &lines.inter, false);
    sPoint splitA{}, splitB{};
    const sPoint *atA = nullptr, *atB = nullptr;
    if (stockdale) {
      // The crown is split first, because the points where it is cut are then used to split the
      // outer edge. Both lines are thus divided at matching places.
      SplitLineAtArmIntersectPoints(r, a, true, nullptr, nullptr, &record.ArmConstructionElevatedCrownline,
                                    &lines.stockdaleEntry, &lines.stockdaleInter, nullptr, &splitA, &splitB);
      atA = &splitA, atB = &splitB;
    }
    SplitLineAtArmIntersectPoints(r, a, true, atA, atB,
                                  a->HasSlipLanes() ? &record.ArmConstructionElevatedOuterETW
                                                    : &record.ArmConstructionElevatedOuterKerb,
                                  &lines.edgeEntry, &lines.edgeInter, nullptr, nullptr, nullptr);
    // The circles between the arm and the next.
    if (!(flags & kSurfaceLinesEnabled) || (flags & kSurfaceIslandToIsland)) {
      // Without crown circles a single line midway across the carriageway is drawn. With the apron
      // edge at 12 and an outer limit of 20 it lies at 16; island-to-island takes the least chord
      // radius as the limit, so the circle stays inside the chords.
      const double outer = (flags & (kSurfaceLinesEnabled | kSurfaceIslandToIsland)) ==
                                   (kSurfaceLinesEnabled | kSurfaceIslandToIsland)
                               ? GetIslandToIslandMinRadius(r)
                               : icd;
      BuildRoundelInterArmArc(r, a, r0 + (outer - r0) / 2.0, &lines.roundel);
    } else {
      BuildRoundelInterArmArc(r, a, r0 + w * r->CrownLines.Primary.Fraction, &lines.crown);
      if ((flags & 0x0C) == kSurfaceSecondaryCrown)
        BuildRoundelInterArmArc(r, a, r0 + w * r->CrownLines.Secondary.Fraction, &lines.secondary);
    }
    if (r->ApronWidth > MelbrinCadEntity::_1mm(r)) BuildRoundelInterArmArc(r, a, r0, &lines.apron);
    const double islandRadius = r->CentreIslandDiameter / 2.0;
    // An island of less than 1 cm still gets a small circle. It is then passed under the Centre
    // entry, not the Island one.
    BuildRoundelInterArmArc(r, a, islandRadius > cm ? islandRadius : cm, &lines.island);
    // The exit pieces come from the preceding entry arm's pair.
    JunctionArm *p = a->GetPrecedingEntryArm(r);
    // A record runs from its own arm's entry to the next arm's exit, so the exit pieces of this
    // arm are found in the record of the arm before it.
    const JunctionArmSurfaceConstruction *before = RecordOfSlot(r, SlotOfArm(r, p));
    if (p && before) {
      sPoint exitA{}, exitB{};
      const sPoint *pa = nullptr, *pb = nullptr;
      if (stockdale) {
        SplitLineAtArmIntersectPoints(r, p, true, nullptr, nullptr, &before->ArmConstructionElevatedCrownline, nullptr,
                                      nullptr, &lines.stockdaleExit, &exitA, &exitB);
        pa = &exitA, pb = &exitB;
      }
      SplitLineAtArmIntersectPoints(r, p, true, pa, pb,
                                    p->HasSlipLanes() ? &before->ArmConstructionElevatedOuterETW
                                                      : &before->ArmConstructionElevatedOuterKerb,
                                    nullptr, nullptr, &lines.edgeExit, nullptr, nullptr);
      // The exit pieces run outwards from the split point. Turned round, they lead towards the
      // roundabout like the entry pieces.
      ReverseLine(&lines.stockdaleExit);
      ReverseLine(&lines.edgeExit);
    }
    const bool slip = a->HasSlipLanes(), slipBefore = p && p->HasSlipLanes();
    const uint32_t kerbs = record.SplitterIslandKerbLineCount;
    // Some lines appear twice, under different names: the edge pieces as ETW or as curb, the
    // island lines as single or as one of two. The enabled array below lets one of the names
    // through.
    const sPLine *linesInOrder[kSurfaceEntityCount] = {
        &lines.centre, &lines.inter, &lines.roundel, &lines.crown, &lines.secondary, &lines.apron,
        islandRadius > cm ? &lines.island : nullptr, islandRadius > cm ? nullptr : &lines.island,
        &lines.stockdaleEntry, &lines.stockdaleInter, &lines.stockdaleExit,
        &lines.edgeEntry, &lines.edgeInter, &lines.edgeExit,
        &lines.edgeEntry, &lines.edgeInter, &lines.edgeExit,
        &record.ArmConstructionElevatedOuterKerb, &record.ArmConstructionSlipLaneInnerLine,
        &record.ArmConstructionSlipLaneOuterLine,
        &record.ArmConstructionSplitterIslandKerbLine[0], &record.ArmConstructionSplitterIslandKerbLine[0],
        &record.ArmConstructionSplitterIslandKerbLine[1], &record.ArmConstructionSplitterIslandCrownLine[0],
        &record.ArmConstructionSplitterIslandCrownLine[0], &record.ArmConstructionSplitterIslandCrownLine[1]};
    // The first eight can stay enabled throughout, because a line that was not built is empty and
    // is skipped later. The exit edge goes by the slip lanes of the preceding arm, whose record
    // supplies it.
    const bool enabled[kSurfaceEntityCount] = {
        true, true, true, true, true, true, true, true, stockdale, stockdale, stockdale,
        slip, slip, slipBefore, !slip, !slip, !slipBefore, slip, slip, slip,
        kerbs == 1, kerbs > 1, kerbs > 1, kerbs == 1, kerbs > 1, kerbs > 1};
    SurfaceEntityEntry table[kSurfaceEntityCount];
    for (int32_t k = 0; k < kSurfaceEntityCount; ++k)
      table[k] = SurfaceEntityEntry{enabled[k], kSurfaceEntityKinds[k].Key, linesInOrder[k], kSurfaceEntityKinds[k].Name,
                                    kSurfaceEntityKinds[k].Kind, true};
    if (!MaintainArmSurfaceEntities(r, a, table, kSurfaceEntityCount, mode, context)) return 0;
  }
  marker.Kind = CADCONTROL_End;
  return MaintainControlledSubEntity(r, mode, context, &marker) == 1 ? 1 : 0;
}

// Stops at the first entity the host does not accept and gives false. If there is nothing to send,
// the result is true.
bool MaintainArmSurfaceEntities(Junction *junction, JunctionArm *arm, const SurfaceEntityEntry *entries, int32_t count,
                                int32_t mode, void *context) {
  if (!junction || !arm || !entries) return false;
  const char16_t *junctionName = junction->HostData.Title ? sCharPtr(junction->HostData.Title) : u"";
  const char16_t *armName = arm->Name ? sCharPtr(arm->Name) : u"";
  bool last = true;
  for (int32_t k = 0; k < count; ++k) {
    const SurfaceEntityEntry &e = entries[k];
    if (!e.Enabled || e.Key == 0 || !e.Line || !e.Line->GetFirstVertex()) continue;
    // Zeroed and filled at most to the last place but one, so the name is always terminated.
    char16_t name[kEntityNameUnits] = {};
    if (e.Name) {
      size_t n = 0;
      while (e.Name[n] && n + 1 < size_t(kEntityNameUnits)) name[n] = e.Name[n], ++n;
      FormatCoreString(name, kEntityNameUnits, junctionName, armName, nullptr, nullptr);
    }
    sPLine simplified;
    const sPLine *line = e.Line;
    if (e.Simplify && FlatLine(e.Line)) {
      // Thinned out on a copy, so the record keeps its full line for later use.
      AppendVertexRange(&simplified, e.Line->GetFirstVertex(), nullptr, false);
      SimplifySurfaceEntityLine(junction, &simplified);
      line = &simplified;
    }
    CADAlignmentControl request;
    std::memset(static_cast<void *>(&request), 0, sizeof(request));
    request.Kind = e.Kind;
    request.UniqueID = int32_t(e.Key);
    // One more than the arm index, so the arm with index 0 sends 1.
    request.UserData = arm->ArmIndex + 1;
    request.Name = name;
    request.Polyline = const_cast<sPLine *>(line);
    last = MaintainControlledSubEntity(junction, mode, context, &request) == 1;
    // Dropped after the call, since the request may point at this line.
    simplified.Drop();
    if (!last) break;
  }
  return last;
}

void SimplifySurfaceEntityLine(Junction *junction, sPLine *polyline) {
  if (!polyline) return;
  const double f = junction && junction->HostData.DBUnitToDwgDistanceFactor != 0.0
                       ? junction->HostData.DBUnitToDwgDistanceFactor
                       : 1.0;
  // 1000 database units make a millimetre at factor 1. In a metre drawing, with factor 1e-6, this
  // is 0.001, so the lengths below become 0.05, 0.25 and 15. Without a junction, or with a factor
  // of 0, the values stay in database units.
  const double mm = 1000.0 * f;
  SimplifysPLine(polyline, 50.0 * mm, 250.0 * mm, std::sin(0.5 * GEN_PI / 180.0), nullptr, nullptr, 15000.0 * mm, 0.0);
}

bool BuildInterArmAlignment(Junction *junction, JunctionArm *arm, double tolerance, double radialOffset, sPLine *out,
                            bool dropLast) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !out) return false;
  // The builders below take the offset with the opposite sign: the 25 mm given by
  // MaintainSurfaceConstructionEntities reaches them as -25 mm.
  const double o = -radialOffset;
  const uint32_t flags = r->CrownLines.Flags;
  if ((flags & (kSurfaceLinesEnabled | kSurfaceIslandToIsland)) == (kSurfaceLinesEnabled | kSurfaceIslandToIsland))
    return AddIslandToIslandJoinWithElevation(r, arm, tolerance, o, out, dropLast);
  if (GetSurfaceLineMode(r) == SURFACE_Stockdale) {
    // Round the inscribed circle from the pair's construction line on this arm to the next exit arm.
    if (!BuildArmSurfaceConstructionLine(r, arm, o, out, true)) return false;
    if (dropLast) DropLastVertex(out);
    return true;
  }
  return AddRoundelArcJoinWithElevation(r, arm, tolerance, o, out, dropLast);
}

int32_t BuildRoundelInterArmArc(Junction *junction, JunctionArm *arm, double radius, sPLine *out) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !out) return -1;
  JunctionArm *b = arm->GetNextExitArm(r);
  // Without a next exit arm the arc goes back to its own arm, which the distance test below turns
  // into a full circle.
  if (!b) b = arm;
  const sPoint &c = r->Location;
  const double a1 = LineAngle(&c, &arm->IntersectPoint), a2 = LineAngle(&c, &b->IntersectPoint);
  const sPoint p1{c.x + radius * std::cos(a1), c.y + radius * std::sin(a1), c.z};
  const sPoint p2{c.x + radius * std::cos(a2), c.y + radius * std::sin(a2), c.z};
  const bool right = DrivingSideFactor(r) > 0.0;
  if (Distance(p1, p2) < MelbrinCadEntity::_1cm(r)) {
    // The whole way round, as two half circles in the circulation sense.
    const sPoint opposite{2.0 * c.x - p1.x, 2.0 * c.y - p1.y, c.z};
    // A bulge is the tangent of a quarter of the swept angle, so a half circle has tan 45 degrees
    // = 1, negative when clockwise.
    const double half = right ? 1.0 : -1.0;
    out->Add(&p1, half, 0, 0, nullptr);
    out->Add(&opposite, half, 0, 0, nullptr);
    out->Add(&p2, 0.0, 0, 0, nullptr);
    return 1;
  }
  // The sweep from a1 to a2 with the circulation: anticlockwise for right-hand traffic.
  double sweep = right ? a2 - a1 : a1 - a2;
  while (sweep <= 0.0) sweep += GEN_TWO_PI;
  while (sweep > GEN_TWO_PI) sweep -= GEN_TWO_PI;
  // The sweep has been brought above 0 and to at most a full turn. From 350 to 20 degrees in
  // right-hand traffic it goes from -330 to 30 degrees, and the bulge is tan 7.5 degrees = 0.132.
  out->Add(&p1, (right ? 1.0 : -1.0) * std::tan(sweep / 4.0), 0, 0, nullptr);
  out->Add(&p2, 0.0, 0, 0, nullptr);
  return 1;
}

// Moves a split from the nearest vertex to the place on the curve that faces p, the curve being
// the circle through the vertex and its two neighbours. An end vertex lacks a neighbour and gives
// -1, upon which the caller keeps the vertex itself.
int32_t InterpolateSplitPoint(const sPoint *p, const sPLineVertex *vertex, sPoint *out) {
  if (!p || !vertex || !out || !vertex->Prev || !vertex->Next) return -1;
  const sPoint &q = vertex->Prev->Point, &v = vertex->Point, &s = vertex->Next->Point;
  const double ax = v.x - q.x, ay = v.y - q.y, bx = s.x - v.x, by = s.y - v.y;
  const double cross = ax * by - ay * bx;
  const double qs = Distance(q, s);
  sPoint at{};
  // In line (to the rounding of the coordinates): the foot on the chord.
  if (std::fabs(cross) <= 1e-12 * std::hypot(ax, ay) * std::hypot(bx, by) || !(qs > 0.0)) {
    const double dx = s.x - q.x, dy = s.y - q.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? ((p->x - q.x) * dx + (p->y - q.y) * dy) / l2 : 0.0;
    at = sPoint{q.x + t * dx, q.y + t * dy, 0.0};
  } else {
    // The circle through the three: its centre where the chords' perpendicular bisectors meet.
    // Relative to q, so that coordinates far from the origin keep their digits.
    const double vx = v.x - q.x, vy = v.y - q.y, sx = s.x - q.x, sy = s.y - q.y;
    // Twice the cross product tested above, so it cannot be 0 in this branch. For q (0,0), v (1,1)
    // and s (2,0) it is -4, which gives the centre (1,0) and the radius 1.
    const double dd = 2.0 * (vx * sy - vy * sx);
    const double ux = (sy * (vx * vx + vy * vy) - vy * (sx * sx + sy * sy)) / dd;
    const double uy = (vx * (sx * sx + sy * sy) - sx * (vx * vx + vy * vy)) / dd;
    const sPoint centre{q.x + ux, q.y + uy, 0.0};
    const double radius = std::hypot(ux, uy), toward = std::atan2(p->y - centre.y, p->x - centre.x);
    at = sPoint{centre.x + radius * std::cos(toward), centre.y + radius * std::sin(toward), 0.0};
  }
  const double t = qs > 0.0 ? Distance(q, at) / qs : 0.0;
  // The level is interpolated along the chord between the neighbours, not taken from the vertex:
  // halfway between 10 and 12 it is 11.
  at.z = (qs > 0.0 && q.z != s.z) ? q.z + t * (s.z - q.z) : q.z;
  *out = at;
  return 1;
}

// Cuts a line that runs from one arm to the next into entry, middle and exit pieces; a null output
// is left out. The result is 1 in every case, and when no split vertex is found the pieces and
// points stay as the caller set them.
int32_t SplitLineAtArmIntersectPoints(Junction *junction, JunctionArm *arm, bool interpolate, const sPoint *splitA,
                                      const sPoint *splitB, const sPLine *line, sPLine *entry, sPLine *inter,
                                      sPLine *exit, sPoint *outA, sPoint *outB) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !line || line->Vertexes() < 2) return 1;
  JunctionArm *next = arm->GetNextExitArm(r);
  const sPoint first = splitA ? *splitA : arm->IntersectPoint;
  const sPoint second = splitB ? *splitB : (next ? next->IntersectPoint : arm->IntersectPoint);
  const sPLineVertex *lastVertex = line->GetLastVertex();
  // With two different arms the first split is sought along the whole line; the single arm below
  // narrows this to the part before the divide.
  const sPLineVertex *divide = lastVertex;
  if (next == arm) {
    // One arm: the line leaves and comes back to one point; the far side of the centre divides it.
    const sPoint &c = r->Location;
    const double a = LineAngle(&c, &first) + GEN_PI, rad = ApronEdge(r) + r->InsideLaneOffset;
    const sPoint far{c.x + rad * std::cos(a), c.y + rad * std::sin(a), 0.0};
    const sPLineVertex *found = nullptr;
    if (NearestVertexOnPolylineSection(far, line, line->GetFirstVertex(), lastVertex, nullptr, found, nullptr) && found)
      divide = found;
  }
  const sPLineVertex *va = nullptr, *vb = nullptr;
  if (!NearestVertexOnPolylineSection(first, line, line->GetFirstVertex(), divide, nullptr, va, nullptr) || !va)
    return 1;
  // Searched from the first split onwards, so the second split cannot come before it on the line.
  if (!NearestVertexOnPolylineSection(second, line, next == arm ? divide : va, lastVertex, nullptr, vb, nullptr) || !vb)
    return 1;
  sPoint pa = va->Point, pb = vb->Point;
  if (interpolate) {
    sPoint at{};
    if (InterpolateSplitPoint(&first, va, &at) == 1) pa = at;
    if (InterpolateSplitPoint(&second, vb, &at) == 1) pb = at;
  }
  if (outA) *outA = pa;
  if (outB) *outB = pb;
  if (entry) {
    for (const sPLineVertex *v = line->GetFirstVertex(); v && v != va; v = v->Next) CopyVertex(entry, v);
    // The cut point ends this piece, so its bulge is 0. The middle piece starts on the same point
    // and carries the bulge of the split vertex on.
    entry->Add(&pa, 0.0, va->Tag1, va->Tag2, va->UserPointer);
  }
  if (inter) {
    CopyVertex(inter, va, &pa);
    if (va != vb) {
      for (const sPLineVertex *v = va->Next; v && v != vb; v = v->Next) CopyVertex(inter, v);
      inter->Add(&pb, 0.0, vb->Tag1, vb->Tag2, vb->UserPointer);
    } else {
      // Both splits fell on one vertex: the middle piece is a single point with no segment to
      // bend.
      inter->GetLastVertex()->Bulge = 0.0;
    }
  }
  if (exit) {
    // Starts on the second split point, which the middle piece ends on, so neighbouring pieces
    // meet without a gap.
    CopyVertex(exit, vb, &pb);
    for (const sPLineVertex *v = vb->Next; v; v = v->Next) CopyVertex(exit, v);
  }
  return 1;
}
