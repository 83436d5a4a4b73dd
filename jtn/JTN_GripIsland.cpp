/*
** The grip drag handlers of an arm's splitter island: its fillet centres (entry, exit, tail), its length,
** its tail and the refuge width of its crossing; with ClampIslandTailPoint.
**
** Surprising on purpose:
**   - "On the side towards a direction" of a line is decided by the sign of the offset along that direction,
**     so a point on the line itself counts as on neither side and is left where it is.
**   - Reference lines that the island calculation has not set yet are set here, to the arm's own lines; the
**     mouth line is built when the island's construction line for it is empty.
*/
#include "jtn/JTN_GripHandlers.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_Islands.h"

#include <algorithm>
#include <cmath>

using namespace jtn_grip;

namespace {

constexpr uint32_t kTailMovesCentre = 0x10000;  // island Flags

// The nearest point of the line to p; p itself for an empty line.
sPoint NearestOn(const sPLine *line, const sPoint &p) {
  sPoint n = p;
  StationOf(line, p, nullptr, &n);
  return n;
}

// The island's stale bits, the arm's and the junction's.
void MarkIslandStale(Junction *junction, JunctionArm *arm) {
  arm->SplitterIsland.Flags2 &= ~kIslandShapeStale;
  arm->CalculationFlags &= ~kArmCalcIslandStale;
  junction->CalculationState &= ~1u;
}

// Step 1 of the centre grips: a point on the carriageway side of either extended inner line moves onto it.
void KeepOffCarriagewayLines(JunctionArm *arm, sPoint *p) {
  const sPLine &entry = arm->CalculatedEntry.ExtendedInnerLine, &exit = arm->CalculatedExit.ExtendedInnerLine;
  if (entry.GetFirstVertex() && TwoPointsOnSameSideOfPolyline(&entry, *p, arm->EntryIntersect.IslandCentre))
    *p = NearestOn(&entry, *p);
  else if (exit.GetFirstVertex() && TwoPointsOnSameSideOfPolyline(&exit, *p, arm->ExitIntersect.IslandCentre))
    *p = NearestOn(&exit, *p);
  p->z = 0.0;
}

// A point inside the circle of that radius about Location moves out onto it along the ray from Location.
void KeepOutsideCircle(const Junction *junction, double radius, sPoint *p) {
  sPoint u{};
  if (DragDistance(junction, *p) < radius && UnitFrom(junction->Location, *p, &u))
    *p = AddScaled(junction->Location, u, radius);
}

// A point on the side of the line (origin, unit u) towards the unit normal moves to its foot; then one
// nearer to the line than least moves to `away` from its foot against the normal. True when moved.
bool HoldAgainstLine(const sPoint &origin, const sPoint &u, const sPoint &normal, double least, double away, sPoint *p) {
  bool moved = false;
  if (Dot(Sub(*p, origin), normal) > 0.0) {
    *p = Foot(origin, u, *p);
    moved = true;
  }
  const sPoint foot = Foot(origin, u, *p);
  if (Dist(foot, *p) < least) {
    *p = AddScaled(foot, normal, -away);
    moved = true;
  }
  return moved;
}

// The reference lines of the four arc groups, when the group's first one is missing or empty.
void SetIslandReferenceLines(Junction *junction, JunctionArm *arm, JunctionIslandArcGroup *group) {
  if (group->LineA && group->LineA->GetFirstVertex()) return;
  JunctionIsland &island = arm->SplitterIsland;
  sPLine *mouth = &island.ConstructionLines[ISLAND_MouthLine];
  if (!mouth->GetFirstVertex()) BuildArmEntryToExitLine(junction, arm, mouth, 2);
  sPLine *entry = &arm->CalculatedEntry.ExtendedInnerLine, *exit = &arm->CalculatedExit.ExtendedInnerLine;
  JunctionIslandArcGroup *g = island.ArcGroups;
  g[ISLAND_EntryCorner].LineA = entry;
  g[ISLAND_EntryCorner].LineB = mouth;
  g[ISLAND_ExitCorner].LineA = mouth;
  g[ISLAND_ExitCorner].LineB = exit;
  for (int32_t k : {ISLAND_Nose, ISLAND_SecondNose}) {
    g[k].LineA = exit;
    g[k].LineB = entry;
  }
}

}  // namespace

bool ClampIslandTailPoint(Junction *junction, JunctionArm *arm, const sPoint *exitCentre, const sPoint *entryCentre,
                          sPoint *point, bool tailFlag) {
  if (!junction || !arm || !exitCentre || !entryCentre || !point) return false;
  const JunctionIslandArcGroup *g = arm->SplitterIsland.ArcGroups;
  const double f = tailFlag ? g[ISLAND_Nose].FilletRadius : g[ISLAND_SecondNose].FilletRadius;
  const double s = SideFactor(junction);
  if (junction->Type == JUNCTION_Roundabout) KeepOutsideCircle(junction, ICR(junction) + 2.0 * f, point);
  sPoint a{};
  if (!UnitFrom(*exitCentre, *entryCentre, &a)) return false;
  // a + s x 90 degrees: the side tested with the point 200 x ICR away in that direction.
  const sPoint towards = sPoint{-s * a.y, s * a.x, 0.0};
  const sPoint probe = AddScaled(*exitCentre, towards, 200.0 * ICR(junction));
  bool moved = false;
  const int32_t pointSide = SideOfDirection(exitCentre, a.x, a.y, point, 0.0);
  if (pointSide != 0 && pointSide == SideOfDirection(exitCentre, a.x, a.y, &probe, 0.0)) {
    *point = Foot(*exitCentre, a, *point);
    moved = true;
  }
  const sPoint foot = Foot(*exitCentre, a, *point);
  if (Dist(foot, *point) < f) {
    *point = AddScaled(foot, towards, -f);
    moved = true;
  }
  point->z = 0.0;
  return moved;
}

int32_t MoveIslandCentreGrip(Junction *junction, JunctionArm *arm, int32_t gripID, JunctionIslandArcGroup *group,
                             sPoint *centre, int32_t mode, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !group || !centre || !point) return -1;
  JunctionIsland &island = arm->SplitterIsland;
  const JunctionIslandArcGroup *g = island.ArcGroups;
  const sPoint Ce = g[ISLAND_EntryCorner].Centre, Cx = g[ISLAND_ExitCorner].Centre;
  const sPoint C1 = g[ISLAND_Nose].Centre, C2 = g[ISLAND_SecondNose].Centre;
  const double f0 = g[ISLAND_EntryCorner].FilletRadius, f1 = g[ISLAND_ExitCorner].FilletRadius;
  const double s = SideFactor(r), icr = r->InscribedCircleRadius();
  const bool noLength = !(island.IslandLength > 0.0);
  sPoint P{point->x, point->y, 0.0};
  // 1. Off the carriageway.
  KeepOffCarriagewayLines(arm, &P);
  KeepOutsideCircle(r, icr, &P);
  auto turned = [s](const sPoint &a, double sign) { return sPoint{-sign * s * a.y, sign * s * a.x, 0.0}; };
  if (gripID == 200 || gripID == 201) {
    // 2. On the island side of the line from the first tail centre to the other side's centre.
    sPoint a{};
    const bool entry = gripID == 200;
    if (UnitFrom(C1, entry ? Cx : Ce, &a))
      HoldAgainstLine(C1, a, turned(a, entry ? 1.0 : -1.0), entry ? f0 : f1, std::max(f0, f1), &P);
    // 3. Short of the tail line.
    sPoint b{}, lineDirection{};
    bool haveLine = false;
    if (noLength) {
      const sPoint mid{(Ce.x + Cx.x) / 2.0, (Ce.y + Cx.y) / 2.0, 0.0};
      if (UnitFrom(mid, C1, &b)) {
        lineDirection = LeftNormal(b);
        haveLine = true;
      }
    } else if (UnitFrom(C1, C2, &lineDirection)) {
      b = turned(lineDirection, -1.0);
      // The island calculation puts the first tail centre on the entry side: b must still point away
      // from the corners, as it does for an island without length.
      const sPoint mid{(Ce.x + Cx.x) / 2.0, (Ce.y + Cx.y) / 2.0, 0.0};
      if (Dot(b, Sub(mid, C1)) > 0.0) b = sPoint{-b.x, -b.y, 0.0};
      haveLine = true;
    }
    if (haveLine) {
      const double f = entry ? f0 : f1;
      HoldAgainstLine(C1, lineDirection, b, f, f, &P);
    }
  } else if (gripID == 203) {
    // 4. The tail centre, only when the tail clamp moved it.
    if (ClampIslandTailPoint(r, arm, &Cx, &Ce, &P, noLength)) {
      KeepOffCarriagewayLines(arm, &P);
      for (const sPLine *line : {group->LineA, group->LineB}) {
        sPoint n{};
        sPLineVertex *v = nullptr;
        double direction = 0.0;
        if (!line || MinDistanceTosPLine(line, &P, &n, nullptr, &v, nullptr, &direction) != 1) continue;
        if (Dist(n, P) < group->FilletRadius) P = AddScaled(n, Direction(direction + s * GEN_HALF_PI), group->FilletRadius);
      }
    }
  } else if (gripID == 204 || gripID == 205) {
    if (ClampIslandTailPoint(r, arm, &Cx, &Ce, &P, noLength)) KeepOffCarriagewayLines(arm, &P);
  }
  *centre = P;
  // 5. The lines the offsets are measured from.
  SetIslandReferenceLines(r, arm, group);
  // 6. The offsets; 7. their dimensions.
  const double beyondCircle = std::max(0.0, DragDistance(r, P) - icr);
  const bool show = Dims(r);
  auto dimension = [&](const sPLine *line, double offset) {
    if (!show || offset < 0.0 || !line) return;
    sPoint n{}, u{};
    if (!StationOf(line, P, nullptr, &n)) return;
    if (!UnitFrom(n, P, &u)) u = sPoint{1.0, 0.0, 0.0};
    const sPoint end = AddScaled(n, u, std::fabs(offset));
    SetJunctionDimension(r, kDimensionStyle, &n, &end, offset, u"%.3f", 0);
  };
  if (mode & 2) {
    group->OffsetA = gripID == 201 ? beyondCircle - group->FilletRadius
                                   : std::max(0.0, DistancePointToPolyline(group->LineA, &P) - group->FilletRadius);
    dimension(group->LineA, group->OffsetA);
  }
  if (mode & 1) {
    group->OffsetB = gripID == 200 ? beyondCircle - group->FilletRadius
                                   : std::max(0.0, DistancePointToPolyline(group->LineB, &P) - group->FilletRadius);
    dimension(group->LineB, group->OffsetB);
  }
  if (!IsJunctionBeingDragged(r)) ClearJunctionDimensions(r, 0);
  // 8. What the move makes stale.
  MarkIslandStale(r, arm);
  return 1;
}

int32_t MoveIslandLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  JunctionIsland &island = arm->SplitterIsland;
  JunctionIslandArcGroup *g = island.ArcGroups;
  sPoint P{point->x, point->y, 0.0};
  ClampIslandTailPoint(junction, arm, &g[ISLAND_ExitCorner].Centre, &g[ISLAND_EntryCorner].Centre, &P, false);
  sPoint Q{};
  if (!StationOf(&arm->AdjustedAlignment, P, nullptr, &Q)) return -1;
  island.IslandLength = Dist(arm->IntersectPoint, Q) + g[ISLAND_Nose].FilletRadius;
  if (island.Flags & kTailMovesCentre) g[ISLAND_SecondNose].OffsetA = g[ISLAND_Nose].OffsetA;
  MarkIslandStale(junction, arm);
  if (Dims(junction))
    SetJunctionPolylineDimension(junction, kDimensionStyle, &arm->IntersectPoint, &Q, &arm->AdjustedAlignment,
                                 island.IslandLength, u"%.3f", 0);
  return 1;
}

int32_t MoveIslandTailGrip(Junction *junction, JunctionArm *arm, int32_t side, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  if (MoveIslandLengthGrip(junction, arm, point) != 1) return -1;
  JunctionIsland &island = arm->SplitterIsland;
  JunctionIslandArcGroup *g = island.ArcGroups;
  JunctionIslandArcGroup &first = g[ISLAND_Nose], &second = g[ISLAND_SecondNose];
  second.FilletRadius = first.FilletRadius;
  sPoint hitEntry{}, hitExit{}, onAlignment{};
  const double w = MeasureArmWidthAtDistance(junction, arm, island.IslandLength - second.FilletRadius, &hitEntry,
                                             &hitExit, &onAlignment, nullptr);
  sPoint P{point->x, point->y, 0.0};
  const double t = side == 0 ? Dist(P, hitEntry) + second.OffsetA + second.FilletRadius
                             : Dist(P, hitExit) + first.OffsetB + first.FilletRadius;
  if (w > 0.0 && t >= w) P = side == 0 ? second.Centre : first.Centre;
  return side == 0 ? MoveIslandCentreGrip(junction, arm, 204, &first, &first.Centre, 1, &P)
                   : MoveIslandCentreGrip(junction, arm, 205, &second, &second.Centre, 2, &P);
}

int32_t MoveIslandRefugeWidthGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  JunctionArmIslandCrossing &crossing = arm->SplitterIsland.Crossing;
  const sPoint &p1 = crossing.RefugePoint[entry ? 2 : 0], &p2 = crossing.RefugePoint[entry ? 3 : 1];
  sPoint a{};
  if (!UnitFrom(p1, p2, &a)) return -1;
  const sPoint F = Foot(p1, a, *point);
  crossing.RefugeWidth = 2.0 * Dist(F, *point) - crossing.RefugeWidth;
  arm->CalculationFlags &= ~kArmCalcIslandStale;
  junction->CalculationState &= ~1u;
  if (Dims(junction)) {
    const double s = SideFactor(junction);
    const sPoint across = entry ? sPoint{s * a.y, -s * a.x, 0.0} : sPoint{-s * a.y, s * a.x, 0.0};
    const sPoint end = AddScaled(*point, across, crossing.RefugeWidth);
    SetJunctionDimension(junction, kDimensionStyle, point, &end, crossing.RefugeWidth, u"%.3f", 0);
  }
  return 1;
}
