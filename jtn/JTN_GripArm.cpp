/*
** The grip drag handlers of an arm's geometry: alignment vertices, deflection, deviation point, line,
** inter-arm and splitter radii, road widths, central gap, yield line, additional and taper lanes and the
** straight section; and ResetArmCalculationFlags.
**
** Surprising on purpose:
**   - The deflection is stored for right-hand traffic; the construction's signed offset is negated for
**     any other drive side, as jtn/JTN_ArmDeflection.cpp reads it back.
**   - The splitter radius is tried on a copy of the side's intersect record: a construction that fails
**     leaves the record as the last recalculation built it.
*/
#include "jtn/JTN_GripHandlers.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_ArmKerbs.h"

#include <algorithm>
#include <cmath>

using namespace jtn_grip;

namespace {

// Gain between drag and radius: moving the grip by 1 changes the line radius by 8, since a large
// change of radius shifts the curve only a little. The splitter radius below has its own, larger
// gain.
constexpr double kLineRadiusFactor = 8.0;
constexpr double kSplitterRadiusFactor = 44.0;
// The arc between two arms may not get tighter than a tenth of either line radius it joins.
constexpr double kInterArmRadiusShare = 0.1;
constexpr double kMostYieldAngle = 135.0;     // degrees
// The bits that a new deflection clears in CalculationFlags; the arm's other results keep theirs.
constexpr uint32_t kDeflectionStale = 1u | 2u | 0x800u;
constexpr uint32_t kKeepCalculationFlag = 64u;

}  // namespace

// Clears every bit but the kept one, so the arm's measurements count as not yet made. A null arm
// is ignored.
void ResetArmCalculationFlags(JunctionArm *arm) {
  if (arm) arm->CalculationFlags &= kKeepCalculationFlag;
}

// As in the other handlers here, -1 means that the drag was refused and 1 that it was handled,
// which need not mean that a value changed.
int32_t MoveArmAlignmentVertex(Junction *junction, JunctionArm *arm, sPLineVertex *vertex, const sPoint *,
                               const sPoint *point) {
  if (!junction || !arm || !vertex || !point) return -1;
  vertex->Point = *point;
  ResetArmCalculationFlags(arm);
  // Clearing the arm's flags is not enough: the state of the junction is reset as well, since its
  // results depend on the arm.
  junction->CalculationState = 0;
  return 1;
}

int32_t MoveArmDeflectionGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !point) return -1;
  // The flags are cleared before the geometry is tried, so the early returns of 1 below also leave
  // the arm marked for recalculation, with its deflection unchanged.
  arm->CalculationFlags &= ~kDeflectionStale;
  arm->SplitterIsland.Flags2 &= ~kIslandShapeStale;
  r->CalculationState = 0;
  sPoint P{}, S{}, T{};
  double angle = 0.0, rho = 0.0, limit = 0.0;
  bool straight = false;
  if (!GetArmDeviationPoint(r, arm, &P, &angle)) return 1;
  const sPoint d = Direction(angle);
  const double R = r->InscribedCircleRadius();
  // Uses the deflection from before this drag: the reference line is built from the present shape,
  // and the new offset is then measured against it.
  const double t = DistanceAlongOffsetChord(R, arm->Deflection, arm->StraightSectionLength);
  sPoint u{};
  if (!CalcDeflectionTangentCircle(&P, &d, &r->Location, R, t, MelbrinCadEntity::_1mm(r), &S, &rho, &T, &limit,
                                   &straight) ||
      !UnitFrom(T, r->Location, &u))
    return 1;
  // The reference line runs through the centre along T -> C; the deflection is the drag point's offset from it.
  const sPoint n = LeftNormal(u);
  // The limit is the same on both sides. With a limit of 2, a drag point 3 along n gives m = 2,
  // stored as 2 for right-hand traffic and as -2 otherwise.
  const double most = GetMaxArmDeflection(r, arm);
  const double m = std::clamp(Dot(Sub(*point, r->Location), n), -most, most);
  arm->Deflection = r->HostData.DrivingConvention == kDriveRightHand ? m : -m;
  if (Dims(r)) {
    // The foot keeps the drag point's position along the reference line, so the dimension follows
    // the cursor lengthwise even when the offset is held at its limit.
    const sPoint foot = Foot(r->Location, u, *point);
    const sPoint held = AddScaled(foot, n, m);  // the drag point pulled back within the limit
    const sPoint offset = AddScaled(r->Location, n, m);
    SetJunctionDimension(r, 1, &r->Location, &offset, std::fabs(m), nullptr, 26);
    if (const sPLineVertex *end = arm->AdjustedAlignment.GetLastVertex())
      SetJunctionDimension(r, kDimensionStyle, &end->Point, &held, 0.0, u"", 0);
  }
  return 1;
}

// For a junction that is not a roundabout the arm is left as it is, and only the dimension may be
// drawn.
int32_t MoveJunctionArmDeviationPoint(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  JunctionRoundabout *r = Roundabout(junction);
  if (r) {
    // The height is dropped so that distances and stations are taken in plan.
    sPoint drag{point->x, point->y, 0.0};
    const double d = DragDistance(r, drag);
    // An unset outer circle (0) bounds nothing.
    if (r->OuterRadius > 0.0 && d > r->OuterRadius) {
      sPoint u{};
      // Pulled back radially, so a drag outside the outer circle slides along it. If no direction
      // can be formed the point stays where it is.
      if (UnitFrom(r->Location, drag, &u)) drag = AddScaled(r->Location, u, r->OuterRadius);
    }
    double b = 0.0, p = 0.0;
    // Both places are compared as stations along the alignment, not as distances from the centre,
    // so a bent alignment is handled too. If either has no station the drag is refused before
    // anything is changed.
    if (!StationOf(&arm->Alignment, arm->BlendPoint, &b) || !StationOf(&arm->Alignment, drag, &p)) return -1;
    // Stations grow towards the circle. A drag to the outer side of the blend point takes the
    // blend point along and leaves no offset; any other drag keeps the blend point and changes the
    // offset alone.
    if (b > p) {
      AdjustJunctionArmBlendPoint(r, arm, &drag);
      arm->DeviationPointOffset = 0.0;
    } else {
      // With the blend point 100 from the centre, an inscribed radius of 20 and a curb offset of
      // 0.5, most is 100 - 41 = 59, so a drag 70 past the blend point stores 59. Close to the
      // circle most can be negative; the outer max then gives 0.
      const double most = Dist(r->Location, arm->BlendPoint) - 2.0 * (r->InscribedCircleRadius() + r->CurbOffset);
      arm->DeviationPointOffset = std::max(0.0, std::min(p - b, most));
    }
    // Has to follow both branches, because the deviation point depends on the blend point and the
    // offset, and the dimension below reads it.
    UpdateArmDeviationPoint(r, arm);
  }
  if (Dims(junction))
    SetJunctionDimension(junction, kDimensionStyle, &arm->BlendPoint, &arm->DeviationPoint, arm->DeviationPointOffset,
                         nullptr, 0);
  return 1;
}

int32_t MoveArmLineRadiusGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *gripPoint,
                              const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !gripPoint || !point) return -1;
  const JunctionArmIntersect &record = entry ? arm->EntryIntersect : arm->ExitIntersect;
  // A reference, so the assignment further down changes the arm's own radius for the chosen side.
  double &radius = entry ? arm->EntryLineRadius : arm->ExitLineRadius;
  const sPoint &centre = record.LineCentre;
  sPoint v{}, u{};
  // A drag past the curve's centre, away from PointB, is refused.
  if (UnitFrom(record.PointB, centre, &v) && Dot(Sub(*point, centre), v) > 0.0) return -1;
  if (!UnitFrom(centre, *gripPoint, &u)) return -1;
  // Only movement along the ray from the curve's centre through the grip counts; sideways movement
  // is projected away.
  const sPoint F = Foot(centre, u, *point);
  double change = Dist(*gripPoint, F);
  // Moving away from the centre makes the curve tighter, moving towards it makes it flatter. From
  // radius 20, a foot at 19 gives 20 + 8 = 28 and a foot at 21 gives 20 - 8 = 12.
  if (Dot(Sub(F, centre), u) > radius) change = -change;
  // An enlarge-only curve ignores every drag that would not make it larger. Otherwise the radius
  // is held at zero or above.
  if (!(record.LineRadiusEnlargeOnly && change <= 0.0)) radius = std::max(0.0, radius + kLineRadiusFactor * change);
  if (Dims(r)) {
    // The curve's centre for the new radius: the side's inner line offset by the lanes' width, met with
    // the circle of the centres.
    const JunctionArmSide side = GetJunctionArmSide(r, arm, !entry);
    sPLine outer;
    if (CreateOffsetsPline(&outer, &side.Lines->ExtendedInnerLine, side.S * side.Lanes * *side.LaneWidth, true, false,
                           false) &&
        outer.GetFirstVertex()) {
      // The intersection works on a copy: it is wanted only for the dimension, and the arm's
      // record has to stay as the last recalculation left it.
      JunctionArmIntersect scratch = record;
      sPoint lineIntersect{}, lineCentre{};
      IntersectOffsetCurbWithRoundel(r, arm, &scratch, &outer, side.S, radius, 0.0, &lineIntersect, &lineCentre);
      sPoint w{};
      if (UnitFrom(lineCentre, F, &w)) {
        const sPoint on = AddScaled(lineCentre, w, radius);
        SetJunctionDimension(r, kDimensionStyle, &lineCentre, &on, radius, nullptr, 0);
      }
    }
    // The vertices of the temporary line are given back here, whether or not the offset succeeded.
    DropsPLineVertexList(&outer);
  }
  return 1;
}

int32_t MoveArmInterArmRadiusGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point) {
  if (!junction || !arm || !gripPoint || !point) return -1;
  const sPoint &centre = arm->EntryExitArcCentre;
  sPoint u{};
  if (!UnitFrom(centre, *gripPoint, &u)) return -1;
  const sPoint F = Foot(centre, u, *point);
  double change = Dist(*gripPoint, F);
  // The same sense as for the line radius but without a gain: from radius 10, a foot at 11 gives 9
  // and a foot at 9 gives 11.
  if (Dot(Sub(F, centre), u) > arm->EntryExitRadius) change = -change;
  double radius = arm->EntryExitRadius + change;
  radius = std::max(radius, kInterArmRadiusShare * arm->EntryLineRadius);
  // The arc leads from this arm's entry to the next arm's exit, so both radii set a floor. With an
  // entry radius of 20 and a next exit radius of 40 the result is at least 4. Without a next arm
  // only the entry counts.
  if (const JunctionArm *next = GetNextOrderedArm(junction, arm))
    radius = std::max(radius, kInterArmRadiusShare * next->ExitLineRadius);
  arm->EntryExitRadius = radius;
  if (Dims(junction) && arm->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()) {
    // The arc is computed again from the radius just stored, because EntryExitArcCentre still
    // belongs to the old one.
    sPoint apex{}, arcCentre{};
    if (GetArmEntryExitArcPoints(arm, int32_t(SideFactor(junction)), &apex, &arcCentre) == 1)
      SetJunctionDimension(junction, kDimensionStyle, &arcCentre, &apex, arm->EntryExitRadius, nullptr, 0);
  }
  return 1;
}

int32_t MoveArmSplitterRadiusGrip(Junction *junction, JunctionArm *arm, bool entry, const sPoint *gripPoint,
                                  const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !gripPoint || !point) return -1;
  const JunctionArmSide side = GetJunctionArmSide(r, arm, !entry);
  // An additional lane counts as one more lane at the circle, so it raises the floor and moves the
  // lane edge used for the construction below.
  const int32_t m = side.Lanes + (side.AdditionalLaneLength > 0.0 ? 1 : 0);
  double &radius = *side.IslandRadius;
  // The radius has to span the side's lanes: two lanes and an additional one of 3.5 give at least
  // 10.5.
  const double floor = m * *side.LaneWidth;
  const JunctionArmIntersect &record = *side.Intersect;
  sPoint a{};
  const bool haveLine = UnitFrom(arm->IntersectPoint, r->Location, &a);
  // The line from the intersect point to the centre divides the two sides of the arm. Once the
  // drag has left PointB's side of it, the radius drops to its floor and no construction is tried.
  if (haveLine && SideOfDirection(&arm->IntersectPoint, a.x, a.y, point, 0.0) !=
                      SideOfDirection(&arm->IntersectPoint, a.x, a.y, &record.PointB, 0.0)) {
    radius = floor;
  } else {
    const sPoint &c = record.IslandCentre;
    sPoint u{};
    if (UnitFrom(c, *gripPoint, &u)) {
      const sPoint F = Foot(c, u, *point);
      // The new radius comes from how much nearer to the island centre the foot lies than the
      // present intersection. Distances of 30 and 29.5 add 44 * 0.5 = 22. The absolute value keeps
      // the trial from being negative when a long outward drag subtracts more than the radius.
      const double tried = std::fabs(kSplitterRadiusFactor * (Dist(c, record.IslandIntersect) - Dist(c, F)) + radius);
      JunctionArmIntersect scratch = record;
      if (CalcArmIslandConstruction(r, arm, GetRoundelLaneEdgeRadius(r, m), tried, arm->RoadCentreGapWidth / 2.0,
                                    side.RoadLanes * side.RoadLaneWidth, side.S, &scratch))
        radius = tried;
    }
  }
  // Applied after both branches, so a radius that was already too small is raised even when the
  // construction failed.
  radius = std::max(radius, floor);
  if (Dims(r)) {
    sPoint toward{};
    if (UnitFrom(*point, record.IslandCentre, &toward)) {
      // The drawn line has a fixed length of two thirds of the inscribed radius; the radius itself
      // is passed on as the value to show.
      const sPoint end = AddScaled(*point, toward, 2.0 * r->InscribedCircleRadius() / 3.0);
      SetJunctionDimension(r, kDimensionStyle, point, &end, radius, nullptr, 0);
    }
  }
  return 1;
}

namespace {

// The road-width grips: w across the blend point on the side of the calculated line's first vertex.
int32_t MoveArmRoadWidth(Junction *junction, JunctionArm *arm, const sPoint *point, bool exit) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !point) return -1;
  const sPLine &outer = exit ? arm->CalculatedExit.OuterDefinitionLine : arm->CalculatedEntry.OuterDefinitionLine;
  // The calculated line is needed to tell on which side of the alignment this half of the road
  // lies, so without it the drag is refused.
  if (!outer.GetFirstVertex()) return -1;
  const sPoint &B = arm->BlendPoint;
  const sPoint a = Direction(arm->BlendPointAngle), n = LeftNormal(a);
  const sPoint F = Foot(B, n, *point);
  const int32_t lineSide = SideOfDirection(&B, a.x, a.y, &outer.GetFirstVertex()->Point, 0.0);
  // The width counts only on the road's own side. A drag across the alignment gives 0 and not a
  // width mirrored to the other side.
  double w = lineSide != 0 && SideOfDirection(&B, a.x, a.y, &F, 0.0) == lineSide ? Dist(B, F) : 0.0;
  w = std::max(0.0, w - arm->RoadCentreGapWidth / 2.0);
  // With the foot 8 from the blend point and a gap of 2, w is 7, which over two lanes gives 3.5
  // each. Each direction divides by its own lane count.
  const double approach = w / arm->EffectiveTotalApproachLanes(), depart = w / arm->EffectiveTotalDepartLanes(r);
  // With Ctrl held both directions take the dragged width; otherwise only the grip's own side
  // changes.
  if (exit || CtrlHeld()) arm->RoadExitLaneWidth = depart;
  if (!exit || CtrlHeld()) arm->RoadApproachLaneWidth = approach;
  if (Dims(r)) {
    const sPoint edge = AddScaled(B, n, lineSide * arm->RoadCentreGapWidth / 2.0);
    SetJunctionDimension(r, kDimensionStyle, &edge, &F, w, nullptr, 0);
  }
  return 1;
}

}  // namespace

int32_t MoveArmEntryRoadWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  return MoveArmRoadWidth(junction, arm, point, false);
}

int32_t MoveArmExitRoadWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  return MoveArmRoadWidth(junction, arm, point, true);
}

int32_t MoveArmCentralGapWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *gripPoint, const sPoint *point) {
  if (!junction || !arm || !gripPoint || !point) return -1;
  sPoint N{};
  double direction = 0.0;
  // The gap is measured square to the alignment at the place nearest to the grip, so a grip away
  // from the blend point works as well.
  if (MinDistanceTosPLine(&arm->Alignment, gripPoint, &N, nullptr, nullptr, nullptr, &direction) != 1) return -1;
  sPoint a{};
  // A grip on the blend point itself takes the alignment's direction there.
  if (!UnitFrom(arm->BlendPoint, N, &a)) a = Direction(direction);
  const sPoint n = LeftNormal(a);
  const sPoint F = Foot(N, n, *point);
  // The grip is on one edge of a gap centred on the alignment, so its distance counts twice: a
  // foot 1.5 away gives a gap of 3.
  const double g0 = arm->RoadCentreGapWidth, g = 2.0 * Dist(N, F);
  arm->RoadCentreGapWidth = g;
  // Without Ctrl the outer edges of the road stay in place and the lanes pay for the gap: widening
  // it from 2 to 3 takes 0.5 from each side, or 0.25 from each of two lanes. With Ctrl the lanes
  // keep their width and the road grows.
  if (!CtrlHeld()) {
    const auto *r = Roundabout(junction);
    // A gap wider than the road leaves lanes of no width, never of a negative one.
    arm->RoadApproachLaneWidth =
        std::max(0.0, arm->RoadApproachLaneWidth - (g - g0) / 2.0 / arm->EffectiveTotalApproachLanes());
    arm->RoadExitLaneWidth = std::max(0.0, arm->RoadExitLaneWidth - (g - g0) / 2.0 / arm->EffectiveTotalDepartLanes(r));
  }
  if (Dims(junction)) {
    const sPoint p1 = AddScaled(N, n, -g / 2.0), p2 = AddScaled(N, n, g / 2.0);
    SetJunctionDimension(junction, kDimensionStyle, &p1, &p2, g, nullptr, 0);
  }
  return 1;
}

int32_t MoveArmYieldIntersectGrip(Junction *junction, JunctionArm *arm, const sPoint *, const sPoint *point) {
  JunctionRoundabout *r = Roundabout(junction);
  if (!r || !arm || !point) return -1;
  JunctionArmCalculatedSide &entry = arm->CalculatedEntry;
  sPoint N{};
  // The drag is snapped to the nearest point on the entry's outer line, where the yield line ends.
  if (!StationOf(&entry.OuterDefinitionLine, *point, nullptr, &N)) return -1;
  // An angle of 0 means that no yield line has been shaped yet, so its radius starts as the
  // inscribed radius. This has to be tested before the angle is written below; later drags keep
  // the radius.
  if (entry.YieldLineAngle == 0.0) entry.YieldLineRadius = r->InscribedCircleRadius();
  const sPoint &C = r->Location, &I = arm->EntryIntersect.IslandIntersect;
  double angle = std::fabs(std::atan2(N.y - C.y, N.x - C.x) - std::atan2(I.y - C.y, I.x - C.x));
  // Takes the shorter way round where the directions lie on either side of the half turn: 170 and
  // -170 degrees differ by 340, which becomes 20.
  if (angle > GEN_PI) angle = GEN_TWO_PI - angle;
  entry.YieldLineAngle = std::min(angle, kMostYieldAngle * kDegree);
  if (IsJunctionBeingDragged(r)) {
    const bool left = r->HostData.DrivingConvention == kDriveLeftHand;
    SetJunctionAngularDimension(r, 3, left ? &I : &N, left ? &N : &I, &C, entry.YieldLineAngle / kDegree,
                                u"%.1f\u00b0", 0);
  } else {
    ClearJunctionDimensions(r, 0);
  }
  return 1;
}

int32_t MoveArmYieldLineBulgeGrip(Junction *junction, JunctionArm *arm, const sPoint *, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  return 1;
}

int32_t MoveArmAdditionalLaneGrip(Junction *junction, JunctionArmIntersect *intersect, double *length,
                                  const sPoint *point) {
  if (!junction || !intersect || !length || !point || !intersect->AdditionalLaneVertex) return -1;
  // Copied because v moves during the search, while start is still needed for the comparison and
  // for the longest length.
  sPLineVertex *const start = intersect->AdditionalLaneVertex;
  sPLineVertex *first = start;
  while (first->Prev) first = first->Prev;
  sPLineVertex *v = start;
  if (!StepToNearestPolylineVertex(&v, point, false)) {
    // The search found no vertex to step to. A drag nearer to the first vertex than to the start
    // takes the segment at the first vertex; any other drag is beyond the start and removes the
    // lane.
    if (!(Dist(*point, first->Point) < Dist(*point, start->Point))) {
      *length = 0.0;
      return 1;
    }
    v = first->Next;
  }
  // The projection needs a neighbour on both sides. At an end of the line the length stays as it
  // was and the drag still counts as handled.
  if (!v || !v->Prev || !v->Next) return 1;
  const sPoint &a = v->Prev->Point, &b = v->Next->Point;
  // Stands if the two neighbours coincide and give no direction. Otherwise the drag is projected
  // on the chord between them and held within its ends.
  sPoint F = a;
  sPoint u{};
  if (UnitFrom(a, b, &u)) F = AddScaled(a, u, std::clamp(Dot(Sub(*point, a), u), 0.0, Dist(a, b)));
  // The lane may not be longer than the edge from its first vertex to the start, although its own
  // length is measured straight from the island intersection.
  const double most = PolylineLengthToVertex(first, start);
  *length = std::clamp(Dist(intersect->IslandIntersect, F), 0.0, std::max(0.0, most));
  if (Dims(junction))
    SetJunctionDimension(junction, kDimensionStyle, &intersect->IslandIntersect, &F, *length, u"%.4f", 0);
  return 1;
}

int32_t MoveArmTaperLaneGrip(Junction *junction, JunctionArmIntersect *intersect, double *length,
                             const sPLine *innerLine, const sPoint *point) {
  if (!junction || !intersect || !length || !innerLine || !point || !intersect->AdditionalLaneVertex) return -1;
  // Measured along the edge from the vertex where the lane reaches full width, by that vertex's own
  // station: the grip stands square to the edge there, and where the edge bends towards it, its nearest
  // place on the edge is a foot a hair before the vertex or one as near after it, chosen by rounding.
  const sPLineVertex *full = innerLine->GetFirstVertex();
  while (full && full != intersect->AdditionalLaneVertex) full = full->Next;
  double s = 0.0;
  sPoint N{};
  // Refused when the full-width vertex is not on innerLine, so the caller has to pass the line
  // that the intersect record belongs to. With that vertex at station 60, a drag at 45 gives a
  // taper of 15 and one at 62 gives 0.
  if (!full || !StationOf(innerLine, *point, &s, &N)) return -1;
  // The edge runs in towards the circle: the taper lies at smaller stations than the full-width vertex.
  *length = std::max(0.0, PolylineLengthToVertex(innerLine->GetFirstVertex(), full) - s);
  if (Dims(junction)) SetJunctionDimension(junction, kDimensionStyle, &full->Point, &N, *length, u"%.4f", 0);
  return 1;
}

int32_t MoveArmStraightSectionGrip(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  const sPLineVertex *end = arm->AdjustedAlignment.GetLastVertex();
  // The last segment gives the direction of the straight section, so the alignment needs at least
  // two vertices.
  if (!end || !end->Prev) return -1;
  sPoint u{};
  if (!UnitFrom(end->Prev->Point, end->Point, &u)) return -1;
  // Only the part of the drag beyond the end, along the last segment, counts; a drag back behind
  // the end gives 0.
  arm->StraightSectionLength = std::max(0.0, Dot(Sub(*point, end->Point), u));
  if (!Dims(junction)) {
    ClearJunctionDimensions(junction, 0);
    return 1;
  }
  sPoint sectionEnd{};
  // The arm is intersected again so that the dimension shows the new length. The last vertex is
  // fetched anew after that call, since the old pointer may no longer belong to the alignment; the
  // order of the conditions matters.
  if (IntersectJunctionArm(junction, arm, false) && (end = arm->AdjustedAlignment.GetLastVertex()) &&
      GetArmStraightSectionEnd(junction, arm, &sectionEnd))
    SetJunctionDimension(junction, kDimensionStyle, &end->Point, &sectionEnd, arm->StraightSectionLength, nullptr, 0);
  return 1;
}
