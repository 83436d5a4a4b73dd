/*
** Circulatory and central-island road markings (jtn/JTN_LinageCirculatory.h). Units as the marking
** calculation's: database units (1 mm = 1000 x the drawing-unit factor, 0 counting as 1), radians; s the
** driving-side factor; L the marking's LateralOffset; c the junction's centre; r0 the inner ring radius.
** AddArcVerticesToPolyline turns clockwise for +1, anticlockwise for -1, the shorter way for 0.
*/
#include "jtn/JTN_LinageCirculatory.h"

#include "clay/CLAY_LIST.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_SplineJoin.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

constexpr char kOwnSource[] = "jtn/JTN_LinageCirculatory.cpp";
constexpr int32_t kCirclePoints = 360;
constexpr uint32_t kArmSkipped = ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry;  // Flags bits 0, 1 and 10
constexpr double kApronShade = 0.5;
constexpr uint32_t kSplitAtLaneTransition = 0x8;  // MelbrinLinage::Options
constexpr uint32_t kSplitAtEntryPath = 0x10;       // MelbrinLinage::Options
constexpr uint32_t kSpiralApronHatch = 0x40;       // MelbrinLinage::Options
constexpr uint32_t kMarkingsOn = 0x10;             // Junction::Flags2 and JunctionArm::Flags2
constexpr size_t kSpiralHatchMarkings = 40;

JunctionRoundabout *Roundabout(MelbrinLinage *m) {
  Junction *j = m->LinkedJunction;
  return j && j->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(j) : nullptr;
}
double Factor(const Junction *j) {
  const double f = j->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}
double InnerRing(const JunctionRoundabout *r) { return r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset; }
sPoint AtRadius(const sPoint &c, double radius, double angle) {
  return sPoint{c.x + radius * std::cos(angle), c.y + radius * std::sin(angle), c.z};
}
double Direction(const sPoint &from, const sPoint &to) { return std::atan2(to.y - from.y, to.x - from.x); }

void FreeLine(LinagePLine *line) {
  if (line->Header.OwnerList) RemoveFromList(line);
  DropsPLineVertexList(&line->pLine);
  RELEASE_RECORD(line);
}

// A circle of the radius about the centre appended to the marking as a line of its own; null when memory
// runs out.
LinagePLine *AddCircle(MelbrinLinage *m, const sPoint &c, double radius) {
  LinagePLine *line = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
  if (!line) return nullptr;
  if (sPLineFromCircle(&line->pLine, &c, radius, kCirclePoints, false) != 1) {
    FreeLine(line);
    return nullptr;
  }
  AddToLList(line, &m->Lines);
  return line;
}

// The arc from start to end about c in 300 mm chords, as a new line of the marking.
void AddArc(MelbrinLinage *m, const sPoint &start, const sPoint &end, const sPoint &c, double sense) {
  LinagePLine *line = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
  if (!line) return;
  if (AddArcVerticesToPolyline(&start, &end, &c, LinageStepLength(m->LinkedJunction), &line->pLine, sense, false, 0,
                               false, 0.0) < 1 ||
      line->pLine.Vertexes() < 2) {
    FreeLine(line);
    return;
  }
  AddToLList(line, &m->Lines);
}

void BuildApronHatching(MelbrinLinage *m, JunctionRoundabout *r) {
  if (!(r->ApronWidth > 1000.0 * Factor(r))) return;
  const double island = r->CentreIslandDiameter / 2.0 + m->LateralOffset;
  LinagePLine *ring = AddCircle(m, r->Location, island + r->ApronWidth);
  if (!ring) return;
  ring->pLine.Closed = 1;
  const LinageTypeRow *row = FindLinageTypeRow(203, 100);
  ring->HatchStyle = row ? uint32_t(row->StyleID) : 0;
  if (int32_t(ring->HatchStyle) > 0) ring->Flags |= LINAGELINE_Hatched;
  ring->HatchShadeFactor = kApronShade;
  ring->HatchOffsetAngle = m->AngularOffset;
  if (LinagePLine *hole = AddCircle(m, r->Location, island)) hole->Flags |= LINAGELINE_Hole;
}

void BuildConcentricFull(MelbrinLinage *m, JunctionRoundabout *r) {
  const int32_t n = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  if (n <= 1) return;
  double rho = InnerRing(r) + m->LateralOffset;
  for (int32_t k = 0; k + 1 < n; ++k) {
    rho += r->CirculatoryLaneWidths[k];
    LinagePLine *line = AddCircle(m, r->Location, rho);
    if (sPLineVertex *last = line ? line->pLine.GetLastVertex() : nullptr) last->Point.x += 1000.0 * Factor(r);
  }
}

// One arc per lane boundary, centred on the direction from c to point, each of the same length.
void AddConcentricLaneArcs(MelbrinLinage *m, JunctionRoundabout *r, const sPoint &point) {
  const int32_t n = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  if (n < 2 || m->AngularOffset == 0.0) return;
  const double s = DrivingSideFactor(r);
  const double theta = Direction(r->Location, point);
  double rho = InnerRing(r) + m->LateralOffset;
  const double a = (rho + r->CirculatoryLaneWidths[0]) * std::fabs(m->AngularOffset);
  for (int32_t k = 0; k + 1 < n; ++k) {
    rho += r->CirculatoryLaneWidths[k];
    const double phi = s * a / (2.0 * rho);
    AddArc(m, AtRadius(r->Location, rho, theta - phi), AtRadius(r->Location, rho, theta + phi), r->Location, -s);
  }
}

sPoint MidPoint(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}; }

void BuildConcentricTapered(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm) {
  const int32_t n = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  if (n < 2) return;
  const double s = DrivingSideFactor(r), R = r->InscribedCircleRadius();
  double rho = InnerRing(r) + m->LateralOffset;
  for (int32_t k = 0; k + 1 < n; ++k) {
    rho += r->CirculatoryLaneWidths[k];
    if (!(rho < R)) continue;
    sPLine in, out;
    if (IntersectsPLineAndCircle(&in, &arm->CalculatedEntry.ExtendedInnerLine, r->Location, rho, nullptr, nullptr) > 0 &&
        IntersectsPLineAndCircle(&out, &arm->CalculatedExit.ExtendedInnerLine, r->Location, rho, nullptr, nullptr) > 0)
      AddArc(m, in.GetFirstVertex()->Point, out.GetFirstVertex()->Point, r->Location, s);
    in.Drop();
    out.Drop();
  }
}

// On the kerb (no lateral offset), or offset outwards, an entry's edge meets the give-way line only at
// the give-way line's kerb end or not at all, so no crossing cuts it: it is cut level with that end (the
// give-way line's end nearer to it), keeping the part beyond.
void CutAtGiveWayKerbEnd(sPLine *edge, const sPLine &yield) {
  const sPLineVertex *first = yield.GetFirstVertex(), *last = yield.GetLastVertex();
  if (!first || !edge->GetFirstVertex()) return;
  double toFirst = 0.0, toLast = 0.0;
  sPoint foot{};
  if (MinDistanceTosPLine(edge, &first->Point, &foot, &toFirst, nullptr, nullptr, nullptr) != 1 ||
      MinDistanceTosPLine(edge, &last->Point, &foot, &toLast, nullptr, nullptr, nullptr) != 1)
    return;
  const sPoint end = toLast < toFirst ? last->Point : first->Point;
  TrimLinageLine(edge, nullptr, 0, false, &end);
}

// The outer edge of the carriageway from this arm's entry to the next arm's exit.
void BuildCirculatoryNearside(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm) {
  JunctionArm *next = GetNextArm(r, arm, kArmSkipped);
  if (!next) return;
  const double s = DrivingSideFactor(r), L = m->LateralOffset;
  LinagePLine *line = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
  if (!line) return;
  sPLine b;
  bool ok = true;
  if (arm->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()) {
    ok = L == 0.0 ? CopysPline(&line->pLine, &arm->CalculatedEntry.OuterDefinitionLine, kOwnSource, __LINE__, false,
                               nullptr, nullptr) == 1
                  : CreateOffsetsPline(&line->pLine, &arm->CalculatedEntry.OuterDefinitionLine, -s * L, true, false, false);
    if (ok && TrimLinageLine(&line->pLine, &arm->CalculatedEntry.YieldLine, 0, false, &arm->EntryIntersect.PointB) == 0)
      CutAtGiveWayKerbEnd(&line->pLine, arm->CalculatedEntry.YieldLine);
  }
  if (ok && next->CalculatedExit.OuterDefinitionLine.GetFirstVertex()) {
    ok = L == 0.0 ? CopysPline(&b, &next->CalculatedExit.OuterDefinitionLine, kOwnSource, __LINE__, false, nullptr,
                               nullptr) == 1
                  : CreateOffsetsPline(&b, &next->CalculatedExit.OuterDefinitionLine, s * L, true, false, false);
    if (ok) {
      if (sPLineVertex *last = b.GetLastVertex()) DropPolylineFromVertex(last, true);
      TrimLinageLine(&b, nullptr, 0, false, &next->ExitIntersect.PointB);
      ok = JoinsPLines(&line->pLine, &b, 1, 1) == 1;
    }
  }
  b.Drop();
  if (!ok) {
    FreeLine(line);
    return;
  }
  if (s > 0.0) line->Flags |= LINAGELINE_Direction;
  AddToLList(line, &m->Lines);
}

// A spiral reference line leading circulatory lane boundary i out into the exit: from the far side of the
// centre, turning about c while its radius grows from r0 to that of the boundary, then joined smoothly
// into the target P arriving in direction b; its full copy follows when the marking keeps one.
void AddSpiralLaneLine(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm, int32_t i, const sPoint &P, double b) {
  const int32_t n = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  const sPoint &c = r->Location;
  const double s = DrivingSideFactor(r), r0 = InnerRing(r);
  const sPoint M = MidPoint(arm->EntryIntersect.IslandIntersect, arm->ExitIntersect.IslandIntersect);
  const double theta0 = Direction(M, c);
  const sPoint S = AtRadius(c, r0, theta0 + i * std::numbers::pi / 2.0 - s * m->AngularOffset);
  sPoint F{};
  if (CalcBearingsIntersectionPt(&c, b + std::numbers::pi / 2.0, &P, b, &F) != 0) return;
  double r1 = r0;
  for (int32_t k = 0; k < n - i - 1; ++k) r1 += r->CirculatoryLaneWidths[k];
  const sPoint E = AtRadius(c, r1, Direction(c, F));
  LinagePLine *line = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
  if (!line) return;
  const double step = LinageStepLength(r);
  AddArcVerticesToPolyline(&S, &E, &c, step, &line->pLine, -s, false, 0, false, 0.0);
  if (sPLineVertex *last = line->pLine.GetLastVertex()) DropPolylineFromVertex(last, true);
  const sPLineVertex *end = line->pLine.GetLastVertex();
  if (!end) {
    FreeLine(line);
    return;
  }
  const sPoint from = end->Point;
  const double shape = 0.5;
  BuildSplineJoinPolyline(&line->pLine, Factor(r), step, &from, PolylineEndOutwardAngle(&line->pLine, false), &P, b,
                          &shape, nullptr, nullptr);
  line->pLine.Add(&P, 0.0, 0, 0, nullptr);
  line->Flags |= LINAGELINE_SpiralReference;
  AddToLList(line, &m->Lines);
  if (m->Flags & LINAGE_KeepSpiralCopy)
    if (LinagePLine *copy = CopyLinagePLine(line, kOwnSource, __LINE__)) {
      copy->Flags |= LINAGELINE_Reference;
      AddToLList(copy, &m->Lines);
    }
}

void BuildSpiralFull(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm) {
  if (std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes) < 2) return;
  m->Flags |= LINAGE_KeepSpiralCopy;
  const double s = DrivingSideFactor(r), t = m->TangentialOffset;
  const int32_t exits = arm->EffectiveTotalExitLanes(r, false);
  if (exits < 2) {
    const double b = PolylineEndOutwardAngle(&arm->CalculatedExit.InnerDefinitionLine, false) - s * t + std::numbers::pi;
    AddSpiralLaneLine(m, r, arm, 0, arm->ExitIntersect.IslandIntersect, b);
    return;
  }
  // The exit divider one lane in from the nearside: exit dividers measured from the offside are numbered
  // from it.
  const int32_t k = (arm->Flags & kArmExitLanesFromOffside) ? exits - 2 : 0;
  if (k < 0 || k >= kJunctionArmLanes) return;
  const sPLine &lane = arm->CalculatedExit.Lane[k].LaneMarkingLine;
  const sPLineVertex *last = lane.GetLastVertex();
  if (!last) return;
  AddSpiralLaneLine(m, r, arm, k, last->Point, PolylineEndOutwardAngle(&lane, false) - s * t + std::numbers::pi);
}

// Reference lines leading each circulatory lane boundary out into the exit lane line of the same rank,
// each starting at the exit of the nearest arm back round the ring that has lanes enough.
void BuildSpiralExitTails(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm) {
  const int32_t n = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
  if (n < 2) return;
  m->Flags |= LINAGE_KeepSpiralCopy;
  const sPoint &c = r->Location;
  const double s = DrivingSideFactor(r), r0 = InnerRing(r), step = LinageStepLength(r);
  const int32_t exits = arm->EffectiveTotalExitLanes(r, false);
  const int32_t lines = std::min(n, exits);
  for (int32_t i = 0; i + 1 < lines; ++i) {
    const int32_t k = (arm->Flags & kArmExitLanesFromOffside) ? exits - 2 - i : i;  // i + 1 lanes from the nearside
    if (k < 0 || k >= kJunctionArmLanes) continue;
    const sPLineVertex *T = arm->CalculatedExit.Lane[k].LaneMarkingLine.GetLastVertex();
    const sPLineVertex *V = T ? T->Prev : nullptr;
    if (!V) continue;
    const double b = Direction(T->Point, V->Point) - s * m->TangentialOffset;
    sPoint F{};
    if (CalcBearingsIntersectionPt(&c, b + std::numbers::pi / 2.0, &T->Point, b, &F) != 0) continue;
    double rho = r0;
    for (int32_t w = 0; w < n - i - 1; ++w) rho += r->CirculatoryLaneWidths[w];
    const sPoint E = AtRadius(c, rho, Direction(c, F));
    // The nearest arm back round the ring whose exit has more lanes than this boundary needs, or this arm.
    const JunctionArm *from = GetPreviousArm(r, arm, kArmSkipped);
    for (int32_t guard = 0; from && from != arm && from->EffectiveTotalExitLanes(r, false) <= i + 1 &&
                            guard < kJunctionArmSlots;
         ++guard)
      from = GetPreviousArm(r, from, kArmSkipped);
    if (!from) continue;
    const sPoint S = AtRadius(c, rho, Direction(c, from->ExitIntersect.IslandIntersect) - s * m->AngularOffset);
    LinagePLine *line = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
    if (!line) return;
    AddArcVerticesToPolyline(&S, &E, &c, step, &line->pLine, -s, false, 0, false, 0.0);
    if (sPLineVertex *last = line->pLine.GetLastVertex()) DropPolylineFromVertex(last, true);
    const sPLineVertex *end = line->pLine.GetLastVertex();
    if (!end) {
      FreeLine(line);
      continue;
    }
    const sPoint join = end->Point;
    const double shape = 0.55;
    BuildSplineJoinPolyline(&line->pLine, Factor(r), step, &join, PolylineEndOutwardAngle(&line->pLine, false), &T->Point,
                            b, &shape, nullptr, nullptr);
    if (sPLineVertex *last = line->pLine.GetLastVertex()) DropPolylineFromVertex(last, true);
    if (line->pLine.Vertexes() < 2) {
      FreeLine(line);
      continue;
    }
    if (LinagePLine *copy = CopyLinagePLine(line, kOwnSource, __LINE__)) {
      copy->Flags |= LINAGELINE_Reference;
      AddToLList(copy, &m->Lines);
    }
    line->Flags |= LINAGELINE_SpiralReference;
    AddToLList(line, &m->Lines);
  }
}

void BuildCirculatorySplitter(MelbrinLinage *m, JunctionRoundabout *r, JunctionArm *arm) {
  const sPoint &c = r->Location;
  const sPoint in = arm->EntryIntersect.IslandIntersect, out = arm->ExitIntersect.IslandIntersect;
  const sPoint M = MidPoint(in, out);
  const int32_t inSide = SideOfLine(&c, &M, &in), outSide = SideOfLine(&c, &M, &out);
  const double rr = r->InscribedCircleRadius() - m->LateralOffset;
  if (!(rr > 0.0)) return;
  const double delta = m->LongitudinalOffset / rr * DrivingSideFactor(r);
  sPoint outShifted = AtRadius(c, rr, Direction(c, out) + delta);
  sPoint inShifted = AtRadius(c, rr, Direction(c, in) - delta);
  // A shift beyond the middle of the mouth would cross the arc over: that end keeps its own direction.
  if (SideOfLine(&c, &M, &outShifted) != outSide) outShifted = AtRadius(c, rr, Direction(c, out));
  if (SideOfLine(&c, &M, &inShifted) != inSide) inShifted = AtRadius(c, rr, Direction(c, in));
  AddArc(m, outShifted, inShifted, c, 0.0);
}

LinagePLine *SpiralReference(MelbrinLinage *m) {
  for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = static_cast<LinagePLine *>(l->Header.Next))
    if (l->Flags & LINAGELINE_SpiralReference) return l;
  return nullptr;
}

// The piece of the reference line before it first reaches three quarters into the inner lane goes to the
// lane-transition sibling (SubType 123); the reference line keeps the rest.
bool SplitSpiralAtLaneTransition(MelbrinLinage *m, JunctionRoundabout *r) {
  LinagePLine *reference = SpiralReference(m);
  if (!reference) return false;
  const double rT = r->CentreIslandDiameter / 2.0 + r->ApronWidth + 0.75 * r->CirculatoryLaneWidths[0];
  sPLine hits;
  IntersectsPLineAndCircle(&hits, &reference->pLine, r->Location, rT, nullptr, nullptr);
  const sPLineVertex *hit = hits.GetFirstVertex();
  if (!hit || !hit->UserPointer) {
    hits.Drop();
    return false;
  }
  const sPoint X = hit->Point;
  const auto *segment = static_cast<const sPLineVertex *>(hit->UserPointer);
  hits.Drop();
  const sPLineVertex *start = reference->pLine.GetFirstVertex();
  if (m->HasSpiralJoinPoint) {
    double best = 1e300;
    int32_t at = 0, startAt = 0, segmentAt = -1;
    for (const sPLineVertex *v = reference->pLine.GetFirstVertex(); v; v = v->Next, ++at) {
      if (v == segment) segmentAt = at;
      const double d = std::hypot(v->Point.x - m->SpiralJoinPoint.x, v->Point.y - m->SpiralJoinPoint.y);
      if (d < best) {
        best = d;
        start = v;
        startAt = at;
      }
    }
    // A join point at or beyond the transition leaves no piece.
    if (startAt > segmentAt) return false;
  }
  LinagePLine *piece = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
  if (!piece) return false;
  if (AppendsPLineSection(&piece->pLine, &reference->pLine, start, segment->Next) != 1) {
    FreeLine(piece);
    return false;
  }
  AddsPLineVertexIfNew(&piece->pLine, &X, 0.0, 0.0);
  piece->Flags |= LINAGELINE_OtherSubType;
  piece->LineSubType = 123;
  AddToLList(piece, &m->Lines);
  TrimPolylineAtPoint(&reference->pLine, &X, false, true);
  return true;
}

// A copy of the line from its point nearest to at on to its end; null when memory runs out.
LinagePLine *TailFrom(const LinagePLine *line, const sPoint &at) {
  LinagePLine *tail = CopyLinagePLine(line, kOwnSource, __LINE__);
  if (!tail) return nullptr;
  tail->Flags = 0;
  tail->HatchStyle = 0;
  TrimPolylineAtPoint(&tail->pLine, &at, false, true);
  return tail;
}

// The line that the traffic entering at the arm follows across the apron's edge: its extended inner line
// when that ends on the apron, else the tangent from its island intersect to the apron circle.
void EntryGuideLine(const JunctionRoundabout *r, const JunctionArm *arm, double rA, sPLine *guide) {
  const sPLine &extended = arm->CalculatedEntry.ExtendedInnerLine;
  const sPLineVertex *last = extended.GetLastVertex();
  if (last && std::hypot(last->Point.x - r->Location.x, last->Point.y - r->Location.y) <= rA) {
    CopysPline(guide, &extended, kOwnSource, __LINE__, false, nullptr, nullptr);
    return;
  }
  sPoint t1{}, t2{};
  if (CircleTangentPoints(&r->Location, rA, &arm->EntryIntersect.IslandIntersect, &t1, &t2) == 0.0 &&
      std::hypot(arm->EntryIntersect.IslandIntersect.x - r->Location.x, arm->EntryIntersect.IslandIntersect.y - r->Location.y) <= rA)
    return;
  guide->Add(&arm->EntryIntersect.IslandIntersect, 0.0, 0, 0, nullptr);
  guide->Add(DrivingSideFactor(r) < 0.0 ? &t1 : &t2, 0.0, 0, 0, nullptr);
}

// Cuts the reference line where the traffic entering at the preceding arm crosses it: the piece across
// the entry path goes to the sibling of SubType 121, and a piece beyond the entering traffic's lane
// change stays with the marking as a line of its own.
bool SplitSpiralAtEntryPath(MelbrinLinage *m, JunctionRoundabout *r) {
  LinagePLine *reference = SpiralReference(m);
  JunctionArm *arm = m->LinkedArm;
  if (!reference || !arm) return false;
  JunctionArm *previous = GetPreviousArm(r, arm, kArmSkipped);
  if (!previous) return false;
  const sPoint &c = r->Location;
  const double a0 = Direction(c, previous->EntryIntersect.IslandIntersect);
  const double kWide = 1.3962634;  // 80 degrees
  sPLine &rf = reference->pLine;
  sPoint Q{};
  if (arm->EffectiveTotalExitLanes(r, false) < 2 && rf.GetLastVertex()) {
    Q = rf.GetLastVertex()->Point;
  } else {
    sPLine hits;
    IntersectsPLineAndCircle(&hits, &rf, c, r->InscribedCircleRadius(), nullptr, nullptr);
    if (hits.GetFirstVertex())
      Q = hits.GetFirstVertex()->Point;
    else
      Q = rf.GetLastVertex() ? rf.GetLastVertex()->Point : arm->ExitIntersect.IslandIntersect;
    hits.Drop();
  }
  sPoint C = Q;
  if (std::fabs(CalcIncludedAngle(a0, Direction(c, Q))) >= kWide) {
    bool found = false;
    for (int32_t j = std::min(previous->EffectiveTotalEntryLanes(false) - 2, kJunctionArmLanes - 1); j >= 0 && !found;
         --j) {
      const sPLineVertex *T = previous->CalculatedEntry.Lane[j].LaneMarkingLine.GetLastVertex();
      sPoint change{};
      if (T && FindPolylineSideChangeVertex(&rf, &T->Point, &change, nullptr, nullptr) &&
          std::fabs(CalcIncludedAngle(a0, Direction(c, change))) < kWide) {
        C = change;
        found = true;
      }
    }
    if (!found) return false;
  }
  const double rA = r->CentreIslandDiameter / 2.0 + r->ApronWidth;
  sPLine guide, hits;
  EntryGuideLine(r, previous, rA, &guide);
  const bool crossed = guide.Vertexes() >= 2 &&
                       Intersect2sPLines(&hits, &rf, &guide, nullptr, nullptr, false, nullptr, nullptr, false, 0) > 0 &&
                       hits.GetFirstVertex();
  const sPoint I = crossed ? hits.GetFirstVertex()->Point : sPoint{};
  guide.Drop();
  hits.Drop();
  if (!crossed) return false;
  const sPLineVertex *end = rf.GetLastVertex();
  if (end && std::hypot(C.x - end->Point.x, C.y - end->Point.y) > 300.0 * 1000.0 * Factor(r)) {
    if (LinagePLine *beyond = TailFrom(reference, C)) AddToLList(beyond, &m->Lines);
    TrimPolylineAtPoint(&rf, &C, true, true);
  }
  if (LinagePLine *piece = TailFrom(reference, I)) {
    piece->Flags = LINAGELINE_OtherSubType;
    piece->LineSubType = 121;
    AddToLList(piece, &m->Lines);
  }
  TrimPolylineAtPoint(&rf, &I, true, true);
  return true;
}

// Hatches the apron-side area that each entry's traffic cuts off a full spiral: from the spiral's start
// to where the entry's guide line crosses it, round to the apron and back along the apron.
void BuildSpiralApronHatching(JunctionRoundabout *r) {
  if (!(r->Flags2 & kMarkingsOn)) return;
  struct Held {
    MelbrinLinage *marking;
    LinagePLine *reference;
    double distance = 1e300;
    int32_t slot = -1;
  };
  std::vector<Held> held;
  for (auto *m = static_cast<MelbrinLinage *>(r->Linage.Markings.Head); m && held.size() < kSpiralHatchMarkings;
       m = static_cast<MelbrinLinage *>(m->Header.Next))
    if (m->Type == 204 && m->SubType == 107 && (m->Flags & LINAGE_Enabled) && m->LinkedArm &&
        (m->LinkedArm->Flags2 & kMarkingsOn) && (m->Options & kSpiralApronHatch))
      if (LinagePLine *reference = SpiralReference(m)) held.push_back(Held{m, reference});
  if (held.empty()) return;
  const sPoint &c = r->Location;
  const double rA = r->CentreIslandDiameter / 2.0 + r->ApronWidth, rN = rA + r->CirculatoryLaneWidths[0] / 10.0;
  struct Kept {
    sPoint point;
    size_t marking;
  };
  std::vector<std::pair<int32_t, Kept>> kept;
  const uint32_t count = GetArmCount(r);
  for (int32_t slot = 0; slot < kJunctionArmSlots && uint32_t(slot) < count; ++slot) {
    JunctionArm *arm = r->ArmTable[slot].Arm;
    if (!arm) break;
    if (arm->Flags & kArmSkipped) continue;
    sPLine guide;
    EntryGuideLine(r, arm, rA, &guide);
    bool found = false;
    Kept best{};
    double bestDistance = 1e300;
    for (size_t i = 0; i < held.size() && guide.Vertexes() >= 2; ++i) {
      sPLine hits;
      Intersect2sPLines(&hits, &held[i].reference->pLine, &guide, nullptr, nullptr, false, nullptr, nullptr, false, 0);
      for (const sPLineVertex *h = hits.GetFirstVertex(); h; h = h->Next) {
        const double d = std::hypot(h->Point.x - c.x, h->Point.y - c.y);
        if (d > rN && d < bestDistance && d < held[i].distance) {
          bestDistance = d;
          best = Kept{h->Point, i};
          found = true;
        }
      }
      hits.Drop();
    }
    if (found) {
      held[best.marking].distance = bestDistance;
      held[best.marking].slot = slot;
      kept.emplace_back(slot, best);
    }
    guide.Drop();
  }
  const double s = DrivingSideFactor(r), step = LinageStepLength(r);
  for (const auto &[slot, k] : kept) {
    Held &h = held[k.marking];
    if (h.slot != slot) continue;
    JunctionArm *arm = r->ArmTable[slot].Arm;
    MelbrinLinage *m = h.marking;
    m->SpiralJoinPoint = k.point;
    m->HasSpiralJoinPoint = 1;
    sPLine guide;
    EntryGuideLine(r, arm, rA, &guide);
    const sPLineVertex *guideEnd = guide.GetLastVertex();
    const sPoint apron = AtRadius(c, rA, guideEnd ? Direction(c, guideEnd->Point) : Direction(c, k.point));
    guide.Drop();
    LinagePLine *area = CopyLinagePLine(nullptr, kOwnSource, __LINE__);
    if (!area) continue;
    area->Flags = 0;
    if (CopysPline(&area->pLine, &h.reference->pLine, kOwnSource, __LINE__, false, nullptr, nullptr) != 1) {
      FreeLine(area);
      continue;
    }
    TrimPolylineAtPoint(&area->pLine, &k.point, true, false);
    const sPLineVertex *first = area->pLine.GetFirstVertex();
    if (!first) {
      FreeLine(area);
      continue;
    }
    const sPoint start = first->Point;
    AddArcVerticesToPolyline(&k.point, &apron, &arm->EntryIntersect.IslandCentre, step, &area->pLine, s, false, 0,
                             false, 0.0);
    AddArcVerticesToPolyline(&apron, &start, &c, step, &area->pLine, s, false, 0, false, 0.0);
    // The turn onto the apron runs about the entry's island centre, not the junction's: near the apron
    // it dips inside the apron circle, and the hatching would spill onto the apron. Such points go out
    // onto the circle.
    for (sPLineVertex *v = area->pLine.GetFirstVertex(); v; v = v->Next) {
      const double d = std::hypot(v->Point.x - c.x, v->Point.y - c.y);
      if (!(d < rA && d > 0.0)) continue;
      const sPoint out = AtRadius(c, rA, Direction(c, v->Point));
      v->Point.x = out.x;
      v->Point.y = out.y;
    }
    area->pLine.Closed = 1;
    const LinageTypeRow *row = FindLinageTypeRow(204, 100);
    area->HatchStyle = row ? uint32_t(row->StyleID) : 0;
    if (int32_t(area->HatchStyle) > 0) area->Flags |= LINAGELINE_Hatched;
    area->HatchShadeFactor = kApronShade;
    AddToLList(area, &m->Lines);
  }
}

}  // namespace

void FinishCirculatoryLinage(Junction *junction) {
  if (!junction || junction->Type != JUNCTION_Roundabout) return;
  auto *r = static_cast<JunctionRoundabout *>(junction);
  BuildSpiralApronHatching(r);
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m;
       m = static_cast<MelbrinLinage *>(m->Header.Next))
    if (m->Type == 204) {
      if ((m->SubType == 105 || m->SubType == 107) && (m->Options & kSplitAtEntryPath) && SplitSpiralAtEntryPath(m, r))
        SplitLinageLines(m);
      if (m->SubType == 107 && (m->Options & kSplitAtLaneTransition) && SplitSpiralAtLaneTransition(m, r))
        SplitLinageLines(m);
    }
}

bool BuildRoundelMarking(MelbrinLinage *m) {
  JunctionRoundabout *r = m ? Roundabout(m) : nullptr;
  if (!r) return false;
  const double island = r->CentreIslandDiameter / 2.0 + m->LateralOffset;
  switch (m->Type) {
    case 201: AddCircle(m, r->Location, island); return true;
    case 202: AddCircle(m, r->Location, island + r->ApronWidth); return true;
    case 203: BuildApronHatching(m, r); return true;
    case 204:
      if (m->SubType != 101) return false;
      BuildConcentricFull(m, r);
      return true;
    default: return false;
  }
}

bool BuildCirculatoryArmMarking(MelbrinLinage *m) {
  JunctionRoundabout *r = m ? Roundabout(m) : nullptr;
  JunctionArm *arm = m ? m->LinkedArm : nullptr;
  if (!r || !arm) return false;
  const sPoint &c = r->Location;
  const double R = r->InscribedCircleRadius();
  // A point carried out beyond the inscribed circle along the ray from c through the mid point: only its
  // direction counts.
  auto outward = [&](const sPoint &mid) { return AtRadius(c, 2.0 * R, Direction(c, mid)); };
  if (m->Type == 205) {
    BuildCirculatoryNearside(m, r, arm);
    return true;
  }
  if (m->Type == 206) {
    BuildCirculatorySplitter(m, r, arm);
    return true;
  }
  if (m->Type != 204) return false;
  switch (m->SubType) {
    case 102:
      AddConcentricLaneArcs(m, r, outward(MidPoint(arm->ExitIntersect.IslandIntersect, arm->EntryIntersect.IslandIntersect)));
      return true;
    case 103: BuildConcentricTapered(m, r, arm); return true;
    case 105: BuildSpiralExitTails(m, r, arm); return true;
    case 107: BuildSpiralFull(m, r, arm); return true;
    case 104:
      if (JunctionArm *next = GetNextArm(r, arm, kArmSkipped))
        AddConcentricLaneArcs(m, r, outward(MidPoint(arm->EntryIntersect.IslandIntersect, next->ExitIntersect.IslandIntersect)));
      return true;
    default: return false;
  }
}

bool FindPolylineSideChangeVertex(const sPLine *polyline, const sPoint *point, sPoint *outPoint, double *outAngle,
                                  const sPLineVertex **outVertex) {
  if (!polyline || !point) return false;
  const sPLineVertex *first = polyline->GetFirstVertex();
  const sPLineVertex *e = polyline->GetLastVertex();
  const sPLineVertex *d = e ? e->Prev : nullptr;
  if (!first || !d || first == e) return false;
  const int32_t side = SideOfLine(&e->Point, &d->Point, &first->Point);
  while (SideOfLine(&e->Point, &d->Point, point) == side) {
    e = d;
    d = d->Prev;
    if (!d || d == first) return false;
  }
  if (d == first) return false;
  if (outPoint) *outPoint = e->Point;
  if (outAngle) *outAngle = Direction(d->Point, e->Point);
  if (outVertex) *outVertex = d;
  return true;
}
