/*
** Roundabout entry and exit kerbs (see JTN_ArmKerbs.h): the "Entries and exits" stage of the
** recalculation, the island construction of each side, its four definition lines and the nearside kerb
** curve, and the yield-line construction of a side.
**
** Surprising on purpose:
**   - When no alignment vertex leaves the lane-edge circle, the island circle is put on the circle
**     w + r about the centre turned by asin(w / (w + r)) from the radial through the alignment's first
**     vertex, so that it touches that radial (a sine of the ratio would even flip it to the wrong side).
**   - The stage stops at the first island failure (-104 entry, -106 exit) but only marks a lines
**     failure and goes on; an additional lane that does not fit is dropped without a warning.
*/
#include "jtn/JTN_ArmKerbs.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_SplineJoin.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kNoIslandAngle = 999.0;
constexpr double kTaperTension = 0.55;

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

sPoint Towards(const sPoint &from, const sPoint &to, double distance) {
  sPoint out{};
  VectorEnd(&from, distance, LineAngle(&from, &to), &out);
  out.z = 0.0;
  return out;
}

sPoint AlongAngle(const sPoint &from, double distance, double angle) {
  sPoint out{};
  VectorEnd(&from, distance, angle, &out);
  out.z = 0.0;
  return out;
}

// The point of the line nearest to p (and the vertex of its segment); false for an empty line.
bool NearestOnLine(const sPLine *line, const sPoint *p, sPoint *out, sPLineVertex **vertex) {
  return NearestOnKerb(line, p, out, vertex);
}

// The vertex of the line nearest to p in plan (the first on a tie); null for an empty line.
sPLineVertex *NearestVertex(const sPLine *line, const sPoint *p) {
  sPLineVertex *best = nullptr;
  double bestD = 0.0;
  for (sPLineVertex *v = line ? line->GetFirstVertex() : nullptr; v; v = v->Next) {
    const double d = Distance2DSQRD(&v->Point, p);
    if (!best || d < bestD) {
      best = v;
      bestD = d;
    }
  }
  return best;
}

sPLineVertex *VertexWithin(const sPLine *line, const sPoint *p, double tolerance) {
  for (sPLineVertex *v = line ? line->GetFirstVertex() : nullptr; v; v = v->Next)
    if (Distance2D(&v->Point, p) <= tolerance) return v;
  return nullptr;
}

void ClearLine(sPLine *line) { DropsPLineVertexList(line); }

// The line offset by distance to the right of travel, vertex by vertex along the corner bisectors (the
// corner walk of CreateOffsetsPline steps back and forth on long runs of nearly collinear vertices).
// Repeated vertices (the length rule at the line's length) are passed over: they have no direction.
void OffsetToRight(sPLine *out, const sPLine *line, double distance) {
  sPLine clean;
  const double length = sPLineLength(line, nullptr);
  for (const sPLineVertex *v = line->GetFirstVertex(); v; v = v->Next)
    if (!clean.GetLastVertex() || !PlanPointsCoincide(&clean.GetLastVertex()->Point, &v->Point, length))
      clean.Add(&v->Point, 0.0, 0, 0, nullptr);
  sPLineVertex *ends[2] = {clean.GetFirstVertex(), clean.GetLastVertex()};
  const double offsets[2] = {-distance, -distance};
  if (ends[0] != ends[1] && VariableOffsetPolyline(out, nullptr, ends, offsets, 2, 0.0, nullptr, 0) != 1) ClearLine(out);
  clean.Drop();
}

// The first point, walking forward, where the line offset by distance (positive: right of travel) meets
// the circle, and the point of the line it stands over (touch). The offset is taken piece by piece: the
// parallel of each segment, and at a corner turning away from the offset side the arc of radius distance
// about the vertex that closes the gap between the two parallels. The corner walk of CreateOffsetsPline
// folds where the offset exceeds the radius of the flare arc, and points of its folds can come before the
// true crossing, whereas the crossings of these pieces are exact; a circle about such a crossing touches
// the line at touch without a kink. A sampled curve turning away leaves most of its offset in the
// corner arcs, so a crossing there is as likely as on a parallel.
bool FirstOffsetCrossing(const sPLine *line, double distance, const sPoint &centre, double radius, sPoint *out,
                         sPoint *touch) {
  const double side = distance < 0.0 ? -1.0 : 1.0, h = std::fabs(distance);
  for (const sPLineVertex *v = line->GetFirstVertex(); v && v->Next; v = v->Next) {
    const double a = LineAngle(&v->Point, &v->Next->Point) - GEN_HALF_PI;
    const sPoint p = AlongAngle(v->Point, distance, a), q = AlongAngle(v->Next->Point, distance, a);
    if (Distance2DSQRD(&p, &q) == 0.0) continue;
    sPoint x[2]{};
    int32_t within[2]{};
    const int32_t k = IntersectLineAndCircle(&p, &q, &centre, radius, x, within);
    int32_t first = -1;
    for (int32_t i = 0; i < k; ++i)
      if (within[i] && (first < 0 || Distance2DSQRD(&x[i], &p) < Distance2DSQRD(&x[first], &p))) first = i;
    if (first >= 0) {
      *out = x[first];
      *touch = AlongAngle(x[first], -distance, a);
      return true;
    }
    // The corner at the segment's end: its arc runs from this parallel's end to the next one's start.
    const sPLineVertex *w = v->Next, *n = w->Next;
    while (n && Distance2DSQRD(&w->Point, &n->Point) == 0.0) n = n->Next;
    if (!n) continue;
    const double turn = modAngle(LineAngle(&w->Point, &n->Point) - GEN_HALF_PI - a);
    if (!(turn * side > 0.0)) continue;
    // Points h from the vertex and radius from the centre, relative to the vertex for the digits of
    // layouts far from the origin; of the two, the one reached first turning from a by turn.
    const double cx = centre.x - w->Point.x, cy = centre.y - w->Point.y, l = std::hypot(cx, cy);
    if (!(l > 0.0) || l > h + radius || l < std::fabs(h - radius)) continue;
    const double along = (l * l + h * h - radius * radius) / (2.0 * l), across = std::sqrt(std::max(0.0, h * h - along * along));
    const double ux = cx / l, uy = cy / l;
    const double start = side > 0.0 ? a : a + GEN_PI;
    double best = -1.0;
    for (const double sign : {-1.0, 1.0}) {
      const double px = along * ux - sign * across * uy, py = along * uy + sign * across * ux;
      double swept = modAngle(std::atan2(py, px) - start) * (turn > 0.0 ? 1.0 : -1.0);
      if (swept < 0.0) swept += GEN_TWO_PI;
      if (swept <= std::fabs(turn) && (best < 0.0 || swept < best)) {
        best = swept;
        *out = sPoint{w->Point.x + px, w->Point.y + py, 0.0};
      }
    }
    if (best >= 0.0) {
      *touch = w->Point;
      touch->z = 0.0;
      return true;
    }
  }
  return false;
}

// The island circle's centre h off the alignment (to the side of the normals) and rho from c, walking
// out from the vertex inside, whose centre lies within rho, to the next vertex out, whose centre does not:
// on the parallel of their segment, or, when that stays within rho, on the circle h about the outer
// vertex between the two segments' normals (the gap a convex corner leaves between their parallels). The
// centre is computed, not taken at a vertex, so that the circle touches both the offside edge and the
// lane edge; foot and normal give the alignment point level with it and the direction from there to it.
sPoint IslandCentreOnOffset(const sPLineVertex *inside, const sPLineVertex *outside, double normalIn,
                            double normalOut, double h, double rho, const sPoint &c, sPoint *foot, double *normal) {
  // Coordinates relative to c keep the digits of layouts far from the origin.
  const double ax = inside->Point.x - c.x, ay = inside->Point.y - c.y;
  const double bx = outside->Point.x - c.x, by = outside->Point.y - c.y;
  const double nx = std::cos(normalIn), ny = std::sin(normalIn);
  const double px = ax + h * nx, py = ay + h * ny, dx = bx - ax, dy = by - ay;
  if (std::hypot(bx + h * nx, by + h * ny) > rho) {
    // |p + t d| = rho leaving the circle: the larger root, p lying inside.
    const double qa = dx * dx + dy * dy, qb = px * dx + py * dy, qc = px * px + py * py - rho * rho;
    const double t = std::clamp((-qb + std::sqrt(std::max(0.0, qb * qb - qa * qc))) / qa, 0.0, 1.0);
    *foot = sPoint{c.x + ax + t * dx, c.y + ay + t * dy, 0.0};
    *normal = normalIn;
    return sPoint{c.x + px + t * dx, c.y + py + t * dy, 0.0};
  }
  // Of the two points of the circles, the one on the short arc about the corner from the inner
  // segment's normal to the outer one's.
  const double lb = std::hypot(bx, by);
  const double along = (lb * lb + rho * rho - h * h) / (2.0 * lb), across = std::sqrt(std::max(0.0, rho * rho - along * along));
  const double ux = bx / lb, uy = by / lb;
  const sPoint q1{along * ux - across * uy, along * uy + across * ux, 0.0};
  const sPoint q2{along * ux + across * uy, along * uy - across * ux, 0.0};
  const sPoint from{bx + h * nx, by + h * ny, 0.0}, to{bx + h * std::cos(normalOut), by + h * std::sin(normalOut), 0.0};
  auto detour = [&](const sPoint &q) { return Distance2D(&from, &q) + Distance2D(&q, &to); };
  const sPoint &q = detour(q1) <= detour(q2) ? q1 : q2;
  *foot = outside->Point;
  foot->z = 0.0;
  *normal = std::atan2(q.y - by, q.x - bx);
  return sPoint{c.x + q.x, c.y + q.y, 0.0};
}

double LengthBetween(const sPLineVertex *from, const sPLineVertex *to) { return PolylineLengthToVertex(from, to); }

void AddSideWarning(Junction *junction, JunctionArm *arm, int16_t test, bool exit, int32_t lane, const sPoint *at) {
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, exit ? 1 : 0, lane, arm, name, int32_t(sizeof(name)), sideText,
                        int32_t(sizeof(sideText)), laneText, int32_t(sizeof(laneText)));
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, test, int16_t(arm->ArmIndex), int16_t(lane), name, sideText,
                   laneText, nullptr, nullptr, nullptr, nullptr, at, nullptr, &junction->HostData, nullptr);
}

// The failure of a side: arm Flags 0x2 with its text.
void MarkArmFailed(JunctionArm *arm, int32_t text) {
  arm->Flags |= ARM_CalculationFailed;
  arm->FailureTextID = text;
}

// The stage's island construction of one side: the island radius raised to lanes x lane width.
bool BuildSideIsland(Junction *junction, JunctionArm *arm, const JunctionArmSide &side) {
  const int32_t n = side.Lanes + (side.AdditionalLaneLength > 0.0 ? 1 : 0);
  *side.IslandRadius = std::max(*side.IslandRadius, n * *side.LaneWidth);
  return CalcArmIslandConstruction(junction, arm, GetRoundelLaneEdgeRadius(junction, n), *side.IslandRadius,
                                   arm->RoadCentreGapWidth / 2.0, side.RoadLanes * side.RoadLaneWidth, side.S,
                                   side.Intersect);
}

// The point of the side's outer line nearest its island intersect becomes PointB.
void TakePointB(JunctionArmSide &side) {
  sPoint p{};
  sPLineVertex *v = nullptr;
  if (NearestOnLine(&side.Lines->OuterDefinitionLine, &side.Intersect->IslandIntersect, &p, &v)) {
    side.Intersect->PointB = p;
    side.Intersect->NearestOuterVertex = v;
  }
}

bool CalculateSideLines(Junction *junction, JunctionArm *arm, bool exit) {
  if (!Roundabout(junction) || !arm) return false;
  JunctionArmSide side = GetJunctionArmSide(junction, arm, exit);
  side.Intersect->AdditionalLanes = 0;
  if (arm->Flags & side.OffFlag) {
    ClearArmCalculatedLines(side.Lines);
    side.Intersect->IslandVertex = side.Intersect->H1Vertex = side.Intersect->NearestOuterVertex = nullptr;
    side.Intersect->AdditionalLaneVertex = nullptr;
    return true;
  }
  const auto *r = Roundabout(junction);
  double length = side.AdditionalLaneLength;
  if (length > 0.0) {
    side.Intersect->AdditionalLanes = 1;
    if ((side.Lanes + 1) * *side.LaneWidth > r->InscribedCircleRadius() - r->CentreIslandDiameter / 2.0) {
      // The lanes with it do not fit the ring: the side is built without the lane the user asked for, and
      // the arm says why.
      length = 0.0;
      side.Intersect->AdditionalLanes = 0;
      AddSideWarning(junction, arm, exit ? kWarningExitAdditionalLaneNoRoom : kWarningEntryAdditionalLaneNoRoom, exit, 0,
                     &side.Intersect->IslandIntersect);
    }
  }
  return exit ? BuildArmExitDefinitionLines(junction, arm, length) : BuildArmEntryDefinitionLines(junction, arm, length);
}

bool BuildSideDefinitionLines(Junction *junction, JunctionArm *arm, bool exit, double additionalLaneLength) {
  if (!Roundabout(junction) || !arm) return false;
  const JunctionArmSide side = GetJunctionArmSide(junction, arm, exit);
  const int32_t n = side.Lanes + side.Intersect->AdditionalLanes;
  const double r = GetRoundelLaneEdgeRadius(junction, n);
  JunctionArmCalculatedSide *lines = side.Lines;
  // The lane's full-width vertex goes with the edge it stood on; it is found again on the new edge.
  side.Intersect->AdditionalLaneVertex = nullptr;
  BuildArmInnerDefinitionLines(junction, arm, r, side.Intersect, &lines->InnerDefinitionLine, &lines->ShortInnerLine,
                               &lines->ExtendedInnerLine, side.S);
  if (!BuildArmOuterDefinitionLine(junction, arm, side.Intersect, &lines->OuterDefinitionLine,
                                   &lines->ExtendedInnerLine, n * *side.LaneWidth, side.RoadLanes * side.RoadLaneWidth,
                                   side.LineRadius, additionalLaneLength, *side.LaneWidth, side.TaperLaneLength, r,
                                   side.S))
    AddSideWarning(junction, arm, exit ? kWarningExitTangentialPoint : kWarningEntryTangentialPoint, exit, 0,
                   &side.Intersect->PointB);
  if (side.Intersect->TaperLaneGrip.Active)
    side.Intersect->AdditionalLaneVertex =
        NearestPolylineVertex(&lines->InnerDefinitionLine, &side.Intersect->AdditionalLanePoint);
  return lines->OuterDefinitionLine.GetFirstVertex() != nullptr;
}

// The additional lane and its taper (step 8 of the outer line); the outer line is rebuilt in place.
void AddAdditionalLane(Junction *junction, JunctionArm *arm, JunctionArmIntersect *record, sPLine *outer,
                       sPLine *extendedInner, double additionalLaneLength, double roadWidth, double taperLength,
                       double s, double b) {
  sPLineVertex *island = record->IslandVertex ? record->IslandVertex : extendedInner->GetLastVertex();
  sPLineVertex *first = extendedInner->GetFirstVertex();
  if (!island || !first) return;
  const double la = std::min(additionalLaneLength, LengthBetween(first, island));
  if (!(la > 0.0)) return;
  sPLineVertex *a = PolylineVertexAtLength(island, la, false);
  sPLineVertex *bv = taperLength > 0.0 ? PolylineVertexAtLength(a, taperLength, false) : a;
  if (bv == first && bv->Next) bv = bv->Next;
  sPoint q{};
  sPLineVertex *nearA = NearestVertex(outer, &a->Point);
  if (!nearA || !NearestOnLine(outer, &a->Point, &q, nullptr)) return;
  const double m10 = 10.0 * MelbrinCadEntity::_1m(junction);
  const double direction = LineAngle(&a->Point, &nearA->Point);
  const sPoint l1 = AlongAngle(q, -m10, direction), l2 = AlongAngle(q, m10, direction);
  sPLine kept;
  CopysPline(&kept, outer, __FILE__, __LINE__, false, nullptr, nullptr);
  if (!TrimPolylineAtLine(&kept, &l1, &l2, false, true) || !kept.GetFirstVertex()) {
    kept.Drop();
    return;
  }
  sPLine lane;
  sPLineVertex *ends[2] = {first, bv};
  const double offsets[2] = {-s * roadWidth, -s * roadWidth};
  if (VariableOffsetPolyline(&lane, nullptr, ends, offsets, 2, 0.0, nullptr, 0) != 1 || !lane.GetLastVertex()) {
    lane.Drop();
    kept.Drop();
    return;
  }
  record->AdditionalLanePoint = kept.GetFirstVertex()->Point;
  record->TaperLanePoint = lane.GetLastVertex()->Point;
  record->AdditionalLaneGrip.Active = 1;
  record->AdditionalLaneGrip.Point = record->AdditionalLanePoint;
  NearestOnLine(extendedInner, &record->AdditionalLanePoint, &record->AdditionalLaneGrip.Associate, nullptr);
  SetArmGripPoint(&record->TaperLaneGrip, bv, roadWidth, &record->TaperLanePoint, -s);

  // The taper leaves along the new line's last segment and arrives along the kept part's first one.
  double leave = 0.0;
  if (sPLineVertex *last = lane.GetLastVertex(); last->Prev) {
    leave = LineAngle(&last->Prev->Point, &last->Point);
  } else if (sPLineVertex *n = NearestVertex(extendedInner, &last->Point); n && n->Next) {
    leave = LineAngle(&n->Point, &n->Next->Point);
  } else if (n && n->Prev) {
    leave = LineAngle(&n->Prev->Point, &n->Point);
  }
  sPLineVertex *k0 = kept.GetFirstVertex(), *k1 = k0->Next;
  const double skip = 0.1 * MelbrinCadEntity::_1mm(junction);
  if (k1 && Distance2D(&k0->Point, &k1->Point) < skip && k1->Next) k1 = k1->Next;
  const double arrive = k1 ? LineAngle(&k0->Point, &k1->Point) : leave;
  sPLine join;
  const double tension = kTaperTension;
  const sPoint taper = record->TaperLanePoint, full = k0->Point;
  if (BuildSplineJoinPolyline(&join, JunctionUnitFactor(junction), b, &taper, leave, &full, arrive, &tension, nullptr,
                              nullptr) == 1) {
    DropPolylineFromVertex(lane.GetLastVertex(), true);
    AppendsPLine(&lane, &join, 0);
  }
  join.Drop();
  sPLineVertex *from = kept.GetFirstVertex();
  if (lane.GetLastVertex() && from && Distance2D(&lane.GetLastVertex()->Point, &from->Point) < skip) from = from->Next;
  for (; from; from = from->Next) AppendPolylineVertexCopy(&lane, from);
  ClearLine(outer);
  AppendsPLine(outer, &lane, 0);
  lane.Drop();
  record->OuterArcPoints[0] = kept.GetFirstVertex()->Point;
  record->OuterArcPoints[1] = outer->GetLastVertex()->Point;
  kept.Drop();
  (void)arm;
}

}  // namespace

JunctionArmSide GetJunctionArmSide(Junction *junction, JunctionArm *arm, bool exit) {
  const auto *r = Roundabout(junction);
  const double s = DrivingSideFactor(junction);
  if (!exit)
    return JunctionArmSide{false, s, arm->EffectiveTotalEntryLanes(false), arm->EffectiveTotalApproachLanes(),
                           &arm->EntryLaneWidth, arm->RoadApproachLaneWidth, &arm->EntryIslandRadius,
                           arm->EntryLineRadius, arm->EntryAdditionalLaneLength, arm->EntryTaperLaneLength,
                           arm->EntryFlareLaneWidth, ARM_NoEntry, &arm->EntryIntersect, &arm->CalculatedEntry};
  return JunctionArmSide{true, -s, arm->EffectiveTotalExitLanes(r, false), arm->EffectiveTotalDepartLanes(r),
                         &arm->ExitLaneWidth, arm->RoadExitLaneWidth, &arm->ExitIslandRadius, arm->ExitLineRadius,
                         arm->ExitAdditionalLaneLength, arm->ExitTaperLaneLength, arm->ExitFlareLaneWidth, ARM_NoExit,
                         &arm->ExitIntersect, &arm->CalculatedExit};
}

double GetRoundelLaneEdgeRadius(const Junction *junction, int32_t outerLanesLeftOut) {
  const auto *r = junction && junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction)
                                                                    : nullptr;
  if (!r) return 0.0;
  double radius = r->CentreIslandDiameter / 2.0 + r->ApronWidth + r->InsideLaneOffset;
  const int32_t lanes = std::min(r->CirculatoryLanes - outerLanesLeftOut, kJunctionCirculatoryLanes);
  for (int32_t k = 0; k < lanes; ++k) radius += r->CirculatoryLaneWidths[k];
  return radius;
}

void SetArmGripPoint(JunctionGrip *grip, const sPLineVertex *vertex, double distance, const sPoint *associate,
                     double sideFactor) {
  if (!grip) return;
  if (!vertex) {
    grip->Active = 0;
    return;
  }
  const sPLineVertex *other = vertex->Next ? vertex->Next : vertex->Prev;
  double d = 0.0;
  if (other) d = vertex->Next ? LineAngle(&vertex->Point, &other->Point) : LineAngle(&other->Point, &vertex->Point);
  grip->Point = AlongAngle(vertex->Point, distance, d + sideFactor * GEN_HALF_PI);
  grip->Associate = associate ? *associate : AlongAngle(vertex->Point, distance, d);
  grip->Active = 1;
}

void ClearArmCalculatedLines(JunctionArmCalculatedSide *lines) {
  if (!lines) return;
  for (sPLine *l : {&lines->InnerDefinitionLine, &lines->ShortInnerLine, &lines->ExtendedInnerLine,
                    &lines->OuterDefinitionLine, &lines->CentreLine})
    ClearLine(l);
  for (JunctionArmLane &lane : lines->Lane) ClearLine(&lane.LaneMarkingLine);
}

// ---- The stage ------------------------------------------------------------------------------------------

int32_t CalculateArmEntriesAndExits(Junction *junction, uint32_t n) {
  if (!junction) return -1;
  if (!Roundabout(junction)) return 1;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *arm = junction->ArmTable[i].Arm;
    if (!arm || (arm->Flags & ARM_CalculationFailed)) continue;
    for (const bool exit : {false, true}) {
      JunctionArmSide side = GetJunctionArmSide(junction, arm, exit);
      const uint32_t islandBit = exit ? kArmCalcExitIsland : kArmCalcEntryIsland;
      const uint32_t linesBit = exit ? kArmCalcExitLines : kArmCalcEntryLines;
      if (!(arm->CalculationFlags & islandBit)) {
        if (!BuildSideIsland(junction, arm, side)) {
          MarkArmFailed(arm, exit ? kTextExitIslandFailed : kTextEntryIslandFailed);
          return exit ? -106 : -104;
        }
        arm->CalculationFlags = (arm->CalculationFlags | islandBit) & ~linesBit;
      }
      if (arm->CalculationFlags & linesBit) continue;
      if (!exit && (arm->Flags & ARM_NoEntry)) ClearLine(&arm->CalculatedEntry.YieldLine);
      const int16_t additional = side.Intersect->AdditionalLanes;
      if (exit ? CalculateArmExitLines(junction, arm) : CalculateArmEntryLines(junction, arm)) {
        TakePointB(side);
        arm->CalculationFlags |= linesBit;
      } else {
        MarkArmFailed(arm, exit ? kTextExitLinesFailed : kTextEntryLinesFailed);
      }
      if (!exit && additional != side.Intersect->AdditionalLanes && HasLaneTurnArrowDesign(junction->Standard))
        SetDefaultLaneTurnArrows(arm, &junction->Standard->Roundabout.LaneTurnArrows);
    }
  }
  return 1;
}

// ---- Island construction --------------------------------------------------------------------------------

bool CalcArmIslandConstruction(Junction *junction, JunctionArm *arm, double laneEdgeRadius, double islandRadius,
                               double halfGap, double sideWidth, double s, JunctionArmIntersect *record) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !arm || !record) return false;
  const sPLine &alignment = arm->AdjustedAlignment;
  sPLineVertex *firstVertex = alignment.GetFirstVertex();
  if (!firstVertex) return false;
  const sPoint C = junction->Location;
  const double r = laneEdgeRadius, w = islandRadius, g = halfGap, a = sideWidth;
  // The outward normal on the side s at V: the direction to the next vertex outwards turned by s x 90.
  auto theta = [&](const sPLineVertex *v) {
    const sPLineVertex *out = v->Prev ? v->Prev : nullptr;
    const double d = out ? LineAngle(&v->Point, &out->Point)
                         : (v->Next ? LineAngle(&v->Next->Point, &v->Point) : 0.0);
    return std::fmod(d + s * GEN_HALF_PI, GEN_TWO_PI);
  };

  // 1. From the roundabout outwards, the last vertex whose island centre stays within w + r of C.
  sPLineVertex *islandVertex = nullptr, *walkFrom = nullptr;
  bool noCandidate = false;
  sPLineVertex *failed = nullptr;
  for (sPLineVertex *v = alignment.GetLastVertex(); v && v != firstVertex; v = v->Prev) {
    const sPoint p = AlongAngle(v->Point, w + g, theta(v));
    if (Distance2D(&p, &C) - (w + r) > 0.0) {
      failed = v;
      break;
    }
    islandVertex = v;
  }
  double angleF = 0.0;
  sPoint tangent{};
  const bool haveTangent = failed && islandVertex;
  if (failed && !islandVertex) {
    // 2. Already the first vertex examined leaves the circle.
    const double t = theta(failed);
    record->IslandCentre = AlongAngle(arm->IntersectPoint, w + g, t);
    record->AngleFromPointF = kNoIslandAngle;
    record->ReferencePoint[0] = failed->Point;
    islandVertex = failed;
    walkFrom = failed;
    noCandidate = true;
    angleF = t;
  } else if (!failed) {
    // 3. No vertex leaves it: the island circle touches the radial through the first vertex.
    const double turn = std::asin(std::clamp(w / (w + r), -1.0, 1.0));
    record->IslandCentre = AlongAngle(C, w + r, LineAngle(&C, &firstVertex->Point) + s * turn);
    islandVertex = firstVertex;
    angleF = theta(firstVertex);
    record->AngleFromPointF = angleF;
    record->ReferencePoint[0] = firstVertex->Point;
    walkFrom = firstVertex;
  } else {
    // The centre where the island circle touches both the offside edge and the lane-edge circle.
    angleF = theta(islandVertex);
    sPoint foot{};
    double normal = angleF;
    record->IslandCentre = IslandCentreOnOffset(islandVertex, failed, angleF, theta(failed), w + g, w + r, C, &foot,
                                                &normal);
    record->AngleFromPointF = normal;
    record->ReferencePoint[0] = foot;
    tangent = AlongAngle(foot, g, normal);
    walkFrom = islandVertex;
  }
  const sPoint IC = record->IslandCentre;

  // 4. and 5. The line point: on the approach's nearside edge where it leaves the island circle.
  bool haveQ = !noCandidate;
  sPoint Q = haveQ ? AlongAngle(islandVertex->Point, g + a, angleF) : sPoint{};
  bool haveL = false;
  sPoint L{};
  const sPLineVertex *lVertex = nullptr, *lastExamined = walkFrom;
  const double far2 = std::pow(15.0 * MelbrinCadEntity::_1m(junction), 2);
  for (const sPLineVertex *v = walkFrom; v && !(haveQ && haveL); v = v->Prev) {
    if (v == firstVertex && v != walkFrom) break;
    lastExamined = v;
    const double t = theta(v);
    if (!haveQ) {
      const sPoint q = AlongAngle(v->Point, g + a, t);
      if (Distance2D(&q, &IC) > w) {
        Q = q;
        haveQ = true;
      }
    }
    if (!haveL) {
      const sPoint T = AlongAngle(v->Point, 2.0 * (g + a), t);
      if (Distance2D(&T, &IC) > w || (haveQ && Distance2DSQRD(&T, &Q) >= far2)) {
        L = AlongAngle(v->Point, g + a, t);
        lVertex = v;
        haveL = true;
      }
    }
    if (v == firstVertex) break;
  }
  if (!haveL) {
    lVertex = lastExamined;
    L = AlongAngle(lVertex->Point, g + a, theta(lVertex));
  }

  // 6. The stored construction points.
  record->ReferencePoint[1] = L;
  record->ReferencePoint[2] = lVertex->Point;
  record->PointF1 = haveTangent ? tangent : Towards(islandVertex->Point, IC, g);
  record->PointH1 = Towards(lVertex->Point, L, g);

  // 7. Where the island circle crosses the inscribed circle.
  const double R = rb->InscribedCircleRadius();
  sPoint x1{}, x2{};
  if (CircleIntersect(&C, R, &IC, w, 0.0, &x1, &x2) != 1) return false;
  const double d1 = Distance2DSQRD(&x1, &arm->IntersectPoint), d2 = Distance2DSQRD(&x2, &arm->IntersectPoint);
  if (d1 != d2) {
    record->IslandIntersect = d1 < d2 ? x1 : x2;
  } else {
    // On a tie the one to the right of C -> island centre.
    record->IslandIntersect = SideOfLine(&C, &IC, &x1) < 0 ? x1 : x2;
  }
  record->IslandIntersect.z = 0.0;
  return true;
}

bool NearestOnKerb(const sPLine *line, const sPoint *p, sPoint *out, sPLineVertex **vertex, sPLineVertex *from) {
  sPoint q{};
  sPLineVertex *v = nullptr;
  if (!p || (from ? MinDistanceTosPLineBetweenVertex(from, nullptr, p, &q, nullptr, &v, nullptr, nullptr) != 1
                  : !line || !line->GetFirstVertex() ||
                        MinDistanceTosPLine(line, p, &q, nullptr, &v, nullptr, nullptr) != 1))
    return false;
  // A vertex is the nearest point only where p lies past the ends of both straight segments at it: the foot
  // of p within either is nearer, be it a micrometre from the vertex. Told apart by their distances alone,
  // the two differ by less than the rounding of coordinates far from the origin, and the point would jump
  // along the line between drawings of one layout; the foot's parameter on its segment decides soundly.
  sPLineVertex *at = nullptr;
  for (sPLineVertex *c : {v, v ? v->Next : nullptr, v ? v->Prev : nullptr})
    if (c && c->Point.x == q.x && c->Point.y == q.y) {
      at = c;
      break;
    }
  // The search from a vertex gives the nearer end of the segment holding a foot: the foot is taken again on
  // the segments at that end, so that the vertex handed out starts its segment.
  if (!at && from) at = v;
  // The foot of p within the straight segment starting at a, and its distance; false without one.
  auto footOn = [p](const sPLineVertex *a, sPoint *foot, double *d) {
    if (!a || !a->Next || a->Bulge != 0.0) return false;
    const sPoint &s = a->Point, &e = a->Next->Point;
    const double dx = e.x - s.x, dy = e.y - s.y, l2 = dx * dx + dy * dy;
    if (l2 == 0.0) return false;
    const double t = ((p->x - s.x) * dx + (p->y - s.y) * dy) / l2;
    if (!(t > 0.0 && t < 1.0)) return false;
    // Measured from the nearer end, so that a foot next to a vertex keeps its digits.
    *foot = t <= 0.5 ? sPoint{s.x + t * dx, s.y + t * dy, 0.0} : sPoint{e.x - (1.0 - t) * dx, e.y - (1.0 - t) * dy, 0.0};
    *d = Distance2D(p, foot);
    return true;
  };
  double best = -1.0;
  for (sPLineVertex *a : {at && at != from ? at->Prev : nullptr, at}) {
    sPoint foot{};
    double d = 0.0;
    if (!footOn(a, &foot, &d)) continue;
    if (best < 0.0 || d < best) {
      best = d;
      q = foot;
      v = a;
    }
  }
  // A foot within a segment where the line bends towards p has a foot on the neighbouring segment as far
  // from p but for rounding, which picks one in one drawing and the other in the next: the earliest of
  // the feet within the length rule of the nearest is taken, in every drawing.
  if (!at && !from && v) {
    sPLineVertex *const around[] = {v->Prev, v, v->Next};
    sPoint feet[3]{};
    double d[3]{}, nearest = -1.0, magnitude = 0.0;
    bool has[3]{};
    for (int k = 0; k < 3; ++k) {
      has[k] = footOn(around[k], &feet[k], &d[k]);
      if (has[k] && (nearest < 0.0 || d[k] < nearest)) nearest = d[k];
      if (has[k]) magnitude = std::max(magnitude, PlanMagnitude({p, &feet[k]}));
    }
    if (has[1])
      for (int k = 0; k < 3; ++k)
        if (has[k] && d[k] <= nearest + LengthTolerance(nearest, magnitude)) {
          q = feet[k];
          v = around[k];
          break;
        }
  }
  if (out) *out = q;
  if (vertex) *vertex = v;
  return true;
}

// ---- Side lines -----------------------------------------------------------------------------------------

bool CalculateArmEntryLines(Junction *junction, JunctionArm *arm) { return CalculateSideLines(junction, arm, false); }
bool CalculateArmExitLines(Junction *junction, JunctionArm *arm) { return CalculateSideLines(junction, arm, true); }

bool BuildArmEntryDefinitionLines(Junction *junction, JunctionArm *arm, double additionalLaneLength) {
  return BuildSideDefinitionLines(junction, arm, false, additionalLaneLength);
}
bool BuildArmExitDefinitionLines(Junction *junction, JunctionArm *arm, double additionalLaneLength) {
  return BuildSideDefinitionLines(junction, arm, true, additionalLaneLength);
}

bool BuildArmInnerDefinitionLines(Junction *junction, JunctionArm *arm, double /*laneEdgeRadius*/,
                                  JunctionArmIntersect *record, sPLine *inner, sPLine *shortInner,
                                  sPLine *extendedInner, double s) {
  if (!junction || !arm || !record || !inner || !shortInner || !extendedInner) return true;
  const double b = GetArmCurbWidth(junction, arm);
  for (sPLine *l : {inner, shortInner, extendedInner}) ClearLine(l);
  record->IslandVertex = record->H1Vertex = nullptr;
  // 1. The alignment offset by half the gap to the side.
  const double g = arm->RoadCentreGapWidth / 2.0;
  if (g == 0.0)
    CopysPline(inner, &arm->AdjustedAlignment, __FILE__, __LINE__, false, nullptr, nullptr);
  else
    OffsetToRight(inner, &arm->AdjustedAlignment, s * g);
  if (!inner->GetFirstVertex()) return true;
  // 2. Cut where the island curve leaves it; the arc then starts there, on its circle and tangent to the
  // edge. Vertices closer than a band to that point go: they would only leave slivers of segments.
  TrimPolylineAtPoint(inner, &record->PointF1, true, false);
  while (sPLineVertex *last = inner->GetLastVertex()) {
    if (Distance2D(&last->Point, &record->PointF1) >= b * (1.0 + 1e-9)) break;
    DropPolylineFromVertex(last, true);
  }
  // 3. and 4. The island arc, from the point where it touches the edge. An arc shorter than one step is
  // its chord: split in two it would leave slivers of segments that no offset corner can be formed at.
  auto islandArc = [&](sPLine *line) {
    if (Distance2D(&record->PointF1, &record->IslandIntersect) >= b) {
      AddArcVerticesToPolyline(&record->PointF1, &record->IslandIntersect, &record->IslandCentre, b, line, 0.0, false, 0,
                               false, 0.0);
      return;
    }
    line->Add(&record->PointF1, 0.0, 0, 0, nullptr);
    line->Add(&record->IslandIntersect, 0.0, 0, 0, nullptr);
  };
  islandArc(inner);
  islandArc(shortInner);
  // 5. Continued round the island circle to its point nearest the centre.
  CopysPline(extendedInner, inner, __FILE__, __LINE__, false, nullptr, nullptr);
  record->IslandVertex = extendedInner->GetLastVertex();
  const sPoint nearest = Towards(record->IslandCentre, junction->Location, Distance2D(&record->IslandCentre,
                                                                                       &record->IslandIntersect));
  AddArcVerticesToPolyline(&record->IslandIntersect, &nearest, &record->IslandCentre, b, extendedInner, 0.0, false, 0,
                           false, 0.0);
  // 6. The flare starts at the vertex level with the line point.
  record->H1Vertex = VertexWithin(extendedInner, &record->PointH1, 100.0 * MelbrinCadEntity::_1mm(junction));
  if (!record->H1Vertex) record->H1Vertex = extendedInner->GetFirstVertex();
  return true;
}

bool BuildArmOuterDefinitionLine(Junction *junction, JunctionArm *arm, JunctionArmIntersect *record, sPLine *outer,
                                 sPLine *extendedInner, double sideWidth, double roadWidth, double lineRadius,
                                 double additionalLaneLength, double laneWidth, double taperLength,
                                 double /*laneEdgeRadius*/, double s) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !arm || !record || !outer || !extendedInner) return false;
  const double b = GetArmCurbWidth(junction, arm);
  const double wa = roadWidth + (additionalLaneLength > 0.0 ? laneWidth : 0.0), ws = sideWidth;
  const double mm = MelbrinCadEntity::_1mm(junction);
  // 1. and 2.
  ClearLine(outer);
  record->NearestOuterVertex = nullptr;
  record->OuterLineFailed = 0;
  SetArmGripPoint(&record->AdditionalLaneGrip, record->IslandVertex, ws, nullptr, -s);
  record->TaperLaneGrip.Active = 0;
  record->PointB = Towards(record->IslandIntersect, record->IslandCentre, ws);
  // 3. The nearside edge with its flare.
  sPLineVertex *first = extendedInner->GetFirstVertex(), *last = extendedInner->GetLastVertex();
  if (!first) return false;
  sPLineVertex *h1 = VertexWithin(extendedInner, &record->PointH1, mm);
  sPLineVertex *island = record->IslandVertex;
  if (!island) island = VertexWithin(extendedInner, &record->IslandIntersect, mm);
  if (!island) island = last;
  sPLineVertex *vertices[4];
  double offsets[4];
  int32_t count = 0;
  auto add = [&](sPLineVertex *v, double width) {
    vertices[count] = v;
    offsets[count++] = -s * width;
  };
  add(first, wa);
  if (h1) add(h1, wa);
  add(island, ws);
  add(last, ws);
  if (first == last || VariableOffsetPolyline(outer, nullptr, vertices, offsets, count, 0.1 * mm, nullptr, 0) != 1) {
    ClearLine(outer);
    return false;
  }
  // 4. The nearside kerb curve.
  sPoint touch{};
  bool touches = false;
  sPLineVertex *returned = IntersectOffsetCurbWithRoundel(junction, arm, record, outer, s, lineRadius, 0.0,
                                                          &record->LineIntersect, &record->LineCentre, &touch,
                                                          &touches);
  const sPoint C = junction->Location;
  const double R = rb->InscribedCircleRadius();
  if (!returned) {
    // The arc from the line's end towards the circle, its first entry into the circle the line intersect.
    sPLine arc;
    const sPoint end = outer->GetLastVertex()->Point;
    AddArcVerticesToPolyline(&end, &record->LineIntersect, &record->LineCentre, b, &arc, 0.0, false, 0, false, 0.0);
    for (sPLineVertex *v = arc.GetFirstVertex(); v && v->Next; v = v->Next) {
      sPoint x{};
      if (SegmentCircleCrossing(&C, R, &v->Point, &v->Next->Point, &x)) {
        record->LineIntersect = x;
        break;
      }
    }
    arc.Drop();
  }
  // 5. Cut the line where the curve touches it. Without a touching curve the arc from the line's nearest
  // point would leave the line off its circle and with a kink: the curve is listed as not fitted.
  bool failed = !touches || (returned && returned == outer->GetLastVertex());
  sPoint pn{};
  if (touches) {
    pn = touch;
    failed = failed && Distance2D(&pn, &outer->GetLastVertex()->Point) <= mm;
  } else {
    if (!NearestOnLine(outer, &record->LineCentre, &pn, nullptr)) return false;
    if (returned && Distance2D(&pn, &outer->GetLastVertex()->Point) <= mm) pn = returned->Point;
  }
  pn.z = 0.0;
  TrimPolylineAtPoint(outer, &pn, true, true);
  if (!outer->GetFirstVertex()) outer->Add(&pn, 0.0, 0, 0, nullptr);
  // 6. A curve touching only at the line's end could not be fitted.
  if (failed) record->OuterLineFailed = 1;
  // 7. The kerb arc to the inscribed circle.
  AddArcVerticesToPolyline(&pn, &record->LineIntersect, &record->LineCentre, b, outer, 0.0, false, 0, false, 0.0);
  record->OuterArcPoints[0] = pn;
  record->OuterArcPoints[1] = record->LineIntersect;
  // 8. The additional lane.
  if (additionalLaneLength > 0.0)
    AddAdditionalLane(junction, arm, record, outer, extendedInner, additionalLaneLength, roadWidth, taperLength, s, b);
  return !failed;
}

sPLineVertex *IntersectOffsetCurbWithRoundel(Junction *junction, JunctionArm *arm, JunctionArmIntersect *record,
                                             sPLine *outer, double s, double radius, double extraOffset,
                                             sPoint *lineIntersect, sPoint *lineCentre, sPoint *touch,
                                             bool *touches) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !arm || !record || !outer || !lineIntersect || !lineCentre) return nullptr;
  const sPoint C = junction->Location;
  const double R = rb->InscribedCircleRadius();
  const double d = radius + extraOffset, Rc = R + d;
  // 1. The offset of the outer line meeting the circle of the centres.
  sPoint on{};
  bool found = FirstOffsetCrossing(outer, d * s, C, Rc, lineCentre, &on);
  if (touch && found) *touch = on;
  if (touches) *touches = found;
  // 2. The line from the island intersect through the island centre.
  if (!found && Distance2D(&arm->BlendPoint, &C) > Rc) {
    sPoint out[2]{};
    int32_t within[2]{};
    const int32_t k = IntersectLineAndCircle(&record->IslandIntersect, &record->IslandCentre, &C, Rc, out, within);
    if (k == 1) {
      *lineCentre = out[0];
      found = true;
    } else if (k == 2) {
      const double d0 = Distance2DSQRD(&out[0], &record->IslandCentre), d1 = Distance2DSQRD(&out[1], &record->IslandCentre);
      *lineCentre = d0 < d1 ? out[0] : out[1];
      found = true;
    }
  }
  // 3. A circle of radius d about the outer line's first vertex.
  if (!found) {
    *lineCentre = C;
    sPoint x1{}, x2{};
    if (sPLineVertex *f = outer->GetFirstVertex(); f && CircleIntersect(&C, Rc, &f->Point, d, 0.0, &x1, &x2) == 1) {
      const sPoint &end = outer->GetLastVertex()->Point;
      *lineCentre = Distance2DSQRD(&x1, &end) < Distance2DSQRD(&x2, &end) ? x1 : x2;
    }
  }
  lineCentre->z = 0.0;
  // 4. The line intersect on the inscribed circle towards the centre of the curve.
  *lineIntersect = Towards(C, *lineCentre, R);
  return NearestVertex(outer, lineCentre);
}

// ---- Yield lines ----------------------------------------------------------------------------------------

bool FindYieldLinePoint(Junction *junction, const sPoint *from, JunctionArmCalculatedSide *lines, sPoint *out,
                        const sPLine *reference) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !from || !lines || !out || lines->YieldLineAngle == 0.0) return false;
  const double s = DrivingSideFactor(junction);
  const double a = LineAngle(from, &junction->Location) - std::fabs(lines->YieldLineAngle) * s;
  const sPoint q = AlongAngle(*from, 2.0 * rb->InscribedCircleRadius(), a);
  if (reference && reference->GetFirstVertex()) {
    sPLine hits;
    const int32_t k = IntersectsPLineAndLine(&hits, reference, *from, q, false, nullptr, nullptr);
    bool done = false;
    if (k == 1 && hits.GetFirstVertex()) {
      *out = hits.GetFirstVertex()->Point;
      done = true;
    } else if (k > 1) {
      done = FindNearestIntersectPointInList(&hits, k, from, out, nullptr);
    }
    hits.Drop();
    if (done) return true;
  }
  return PolylinePointOnRadial(&lines->OuterDefinitionLine, &q, from, out, true, false);
}

bool FindYieldLineKerbPoint(Junction *junction, JunctionArm *arm, double r, double side, JunctionArmIntersect *record,
                            JunctionArmCalculatedSide *lines) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !arm || !record || !lines) return false;
  const sPoint C = junction->Location, K = record->LineCentre;
  const double d = Distance2D(&C, &K), R = rb->InscribedCircleRadius();
  const double m = MelbrinCadEntity::_1m(junction), stepG = 20.0 * MelbrinCadEntity::_1cm(junction);
  if (!(d > 0.0) || !(r > 0.0)) return false;
  for (double g = m; g < 2.5 * m - 1e-9 * m; g += stepG) {
    const double h = std::max(0.0, d - (R + r)) + g;
    const double x = (r * r + d * d - (R + h) * (R + h)) / (2.0 * d * r);
    if (std::fabs(x) > 1.0) continue;
    record->YieldIntersect = AlongAngle(K, r, LineAngle(&K, &C) + std::acos(x) * side);
    const sPoint T = Towards(record->IslandIntersect, record->YieldIntersect, r);
    sPoint y{};
    if (PolylinePointOnRadial(&lines->OuterDefinitionLine, &T, &record->IslandIntersect, &y, true, false)) {
      y.z = 0.0;
      record->YieldIntersect = y;
      return true;
    }
  }
  return false;
}

namespace {

// The end of a give-way line on the inscribed circle (centre C, radius R) going from I across the mouth
// in direction dir (+1 anticlockwise): where the side's nearside kerb first reaches the circle. A kerb
// joined to the next arm by a crossover arc may stay outside the circle; the line then ends at the
// circle point nearest that kerb within the half turn from I. False when the kerb has no vertex there.
bool YieldLineEndOnCircle(const sPoint &C, double R, const sPoint &I, double dir, const sPLine &kerb, sPoint *Y) {
  const double a0 = LineAngle(&C, &I);
  auto sweep = [&](const sPoint &p) {
    double a = dir * (LineAngle(&C, &p) - a0);
    a = std::fmod(a, GEN_TWO_PI);
    return a < 0.0 ? a + GEN_TWO_PI : a;
  };
  // I itself lies on the circle: only points turned beyond it count.
  const double tiny = 1e-9;
  double bestCrossing = GEN_PI, bestGap = 0.0, gapSweep = -1.0;
  bool crossing = false;
  for (const sPLineVertex *v = kerb.GetFirstVertex(); v; v = v->Next) {
    const sPoint &p = v->Point;
    const double sp = sweep(p);
    if (sp > tiny && sp < GEN_PI) {
      const double gap = std::fabs(Distance2D(&C, &p) - R);
      if (gapSweep < 0.0 || gap < bestGap) {
        bestGap = gap;
        gapSweep = sp;
      }
      // A vertex on the circle is where the kerb reaches it. A kerb that runs on round the circle from
      // there has chords just inside it, whose crossings at their own ends rounding may keep or drop:
      // the first such vertex decides, wherever the drawing lies.
      if (gap <= 1e-9 * R && sp < bestCrossing) {
        bestCrossing = sp;
        crossing = true;
      }
    }
    if (!v->Next) break;
    // The crossings of the segment p-q with the circle: |p + t (q - p) - C| = R.
    const sPoint &q = v->Next->Point;
    const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - C.x, fy = p.y - C.y;
    const double a = dx * dx + dy * dy, b = 2.0 * (fx * dx + fy * dy), c = fx * fx + fy * fy - R * R;
    const double disc = b * b - 4.0 * a * c;
    if (!(a > 0.0) || disc < 0.0) continue;
    const double root = std::sqrt(disc);
    for (const double t : {(-b - root) / (2.0 * a), (-b + root) / (2.0 * a)}) {
      if (t < 0.0 || t > 1.0) continue;
      const sPoint x{p.x + t * dx, p.y + t * dy, 0.0};
      const double sx = sweep(x);
      if (sx > tiny && sx < bestCrossing) {
        bestCrossing = sx;
        crossing = true;
      }
    }
  }
  const double at = crossing ? bestCrossing : gapSweep;
  if (at < 0.0) return false;
  *Y = AlongAngle(C, R, a0 + dir * at);
  return true;
}

}  // namespace

bool BuildArmSideYieldLine(Junction *junction, JunctionArm *arm, const JunctionArmSide &side, const sPLine *reference) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !arm) return true;
  JunctionArmCalculatedSide *lines = side.Lines;
  JunctionArmIntersect *rec = side.Intersect;
  ClearLine(&lines->YieldLine);
  if (arm->Flags & side.OffFlag) return true;
  const sPoint C = junction->Location, I = rec->IslandIntersect;
  const double b = GetArmCurbWidth(junction, arm);
  const bool straight = (arm->Flags & kArmStraightYieldLine) != 0;
  auto build = [&](const sPoint &Y) {
    if (straight) {
      lines->YieldLine.Add(&I, 0.0, 0, 0, nullptr);
      lines->YieldLine.Add(&Y, 0.0, 0, 0, nullptr);
    } else {
      AddArcVerticesToPolyline(&I, &Y, &C, b, &lines->YieldLine, 0.0, false, 0, false, 0.0);
    }
  };
  sPoint Y = rec->YieldIntersect;
  // Against the surface construction's edge line the stored angle finds the line again.
  if (reference && lines->YieldLineAngle != 0.0 && FindYieldLinePoint(junction, &I, lines, &Y, reference)) {
    rec->YieldIntersect = Y;
    build(Y);
    return true;
  }
  // Otherwise the line is built afresh from the kerb on every pass, so that a pass over an unchanged
  // junction gives the same line and an edited kerb moves it. It runs along the inscribed circle from
  // I across the mouth: towards the kerb side, +1 right-hand traffic and -1 left-hand for the entry, the
  // exit the other way.
  const double kerbSide = side.Exit ? -DrivingSideFactor(junction) : DrivingSideFactor(junction);
  if (!YieldLineEndOnCircle(C, Distance2D(&C, &I), I, kerbSide, lines->OuterDefinitionLine, &Y)) return true;
  rec->YieldIntersect = Y;
  build(Y);
  // The angle is kept as the yield point search aims with it: at I, between the centre and Y.
  const double included = std::fabs(modAngle(LineAngle(&I, &C) - LineAngle(&I, &Y)));
  lines->YieldLineAngle = std::min(included, 3.0 * GEN_PI / 4.0);
  if (lines->YieldLineAngle == 0.0) lines->YieldLineRadius = rb->InscribedCircleRadius();
  return true;
}

bool BuildArmEntryYieldLine(Junction *junction, JunctionArm *arm, const sPLine *reference) {
  if (!Roundabout(junction) || !arm) return true;
  return BuildArmSideYieldLine(junction, arm, GetJunctionArmSide(junction, arm, false), reference);
}
