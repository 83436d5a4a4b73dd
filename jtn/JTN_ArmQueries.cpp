/*
** Arm accessors and geometric queries on arms: lane counts with the lanes diverted into slip lanes
** taken off, entry and exit availability, slip-lane settings, the arm's slot in the ordered arm table,
** the angle between arms, bisectors, the entry-exit arc, densifying alignments and the driving side of
** a point.
**
** Surprising on purpose:
**   - The accessors are members of JunctionArm and need an arm; the roundabout they are given may be
**     null and then gives the neutral answer.
**   - The angle between two arms is atan2 of the cross and dot products of the directions from the
**     centre to their intersect points, turned round for left-hand traffic: the arcsine form it
**     replaces is right only for arms 90 to 270 degrees apart.
**   - Left-hand traffic is drive side 2 only; any other value drives on the right.
*/
#include "inc/LIB_JTN.h"

#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kOppositeTolerance = 0.03490658503988659;  // 2 degrees
// An inch is 25,400 units at factor 1, so this is 609,600 units, about 0.61 m.
constexpr double kTwoFeetUnits = 2 * 12 * 25400.0;           // database units at factor 1
constexpr double kMaxBlendRadiusMetres = 500.0;

bool LeftHandTraffic(const Junction *junction) { return junction->HostData.DrivingConvention == kDriveLeftHand; }

// A factor of 0 is read as 1. Used as it is, it would bring the threshold of DensifyArmAlignments
// down to 0, and every straight segment would be split.
double UnitFactor(const Junction *junction) {
  const double f = junction->HostData.DBUnitToDwgDistanceFactor;
  return f == 0.0 ? 1.0 : f;
}

// Guards both diverted-lane counts. NumberOfSlipLanes gives 0 for the other kinds, so without this
// test a negative new-lane number would turn into diverted lanes that do not exist.
bool SlipLanesOfKind01(const JunctionArm &arm) {
  const int32_t kind = arm.ArmSlipLane.General.SlipLaneType;
  return arm.HasSlipLanes() && (kind == 0 || kind == 1);
}

// Keeps the full length, with z 0: the callers either need only the ratio of the components
// (atan2) or measure the length before they normalise.
sPoint PlanDirection(const sPoint &from, const sPoint &to) { return sPoint{to.x - from.x, to.y - from.y, 0.0}; }

}  // namespace

// ---- Lane counts -------------------------------------------------------------------------------------

int32_t JunctionArm::EntryLanesValue() const { return EntryLanes; }
int32_t JunctionArm::ExitLanesValue() const { return ExitLanes; }
int32_t JunctionArm::TotalApproachLanes() const { return RoadApproachLanes; }
int32_t JunctionArm::TotalDepartLanes() const { return RoadExitLanes; }
int32_t *JunctionArm::EntryLanesValuePtr() { return &EntryLanes; }
int32_t *JunctionArm::ExitLanesValuePtr() { return &ExitLanes; }
int32_t *JunctionArm::ApproachLanesValuePtr() { return &RoadApproachLanes; }
int32_t *JunctionArm::DepartLanesValuePtr() { return &RoadExitLanes; }
void JunctionArm::SetEntryLanesValue(int32_t lanes) { EntryLanes = lanes; }
void JunctionArm::SetExitLanesValue(int32_t lanes) { ExitLanes = lanes; }
void JunctionArm::SetApproachLanesValue(int32_t lanes) { RoadApproachLanes = lanes; }
void JunctionArm::SetDepartLanesValue(int32_t lanes) { RoadExitLanes = lanes; }

int32_t JunctionArm::TotalEntryLanes(bool withAdditional) const {
  return EntryLanes + (withAdditional ? EntryIntersect.AdditionalLanes : 0);
}
int32_t JunctionArm::TotalExitLanes(bool withAdditional) const {
  return ExitLanes + (withAdditional ? ExitIntersect.AdditionalLanes : 0);
}

int32_t JunctionArm::NumberOfSlipLanes() const {
  if (!HasSlipLanes()) return 0;
  // Slip lanes can be switched on with a type other than 0 and 1; such an arm counts as having
  // none.
  switch (ArmSlipLane.General.SlipLaneType) {
    case 0: return 1;
    case 1: return 2;
    default: return 0;
  }
}

// A slip lane without a new lane of its own takes one of the arm's lanes. Type 1 has two slip
// lanes: with EntryNewLaneNumber 1 one is diverted, with 2 none, and a larger number stops at 0
// instead of giving lanes back.
int32_t JunctionArm::NumberOfEntryDivertedSlipLanes() const {
  if (!SlipLanesOfKind01(*this)) return 0;
  return std::max(0, NumberOfSlipLanes() - ArmSlipLane.Entry.EntryNewLaneNumber);
}

// The slip lanes that come out at this exit are set on the arm before it, found with the entry
// walk mask, so that arm's settings are read and not this arm's own. Without such an arm nothing
// is diverted.
int32_t JunctionArm::NumberOfExitDivertedSlipLanes(const JunctionRoundabout *roundabout) const {
  const JunctionArm *previous = GetPreviousArm(roundabout, this, kArmEntryWalkMask);
  if (!previous || !SlipLanesOfKind01(*previous)) return 0;
  return std::max(0, previous->NumberOfSlipLanes() - previous->ArmSlipLane.Exit.ExitNewLaneNumber);
}

// One lane remains whatever is diverted: one entry lane less two diverted slip lanes would be -1
// and comes out as 1. The three counts below keep the same floor, which gives
// PointNearArmCarriageway at least one lane width.
int32_t JunctionArm::EffectiveTotalEntryLanes(bool withAdditional) const {
  return std::max(1, TotalEntryLanes(withAdditional) - NumberOfEntryDivertedSlipLanes());
}
int32_t JunctionArm::EffectiveTotalApproachLanes() const {
  return std::max(1, RoadApproachLanes - NumberOfEntryDivertedSlipLanes());
}
int32_t JunctionArm::EffectiveTotalExitLanes(const JunctionRoundabout *roundabout, bool withAdditional) const {
  return std::max(1, TotalExitLanes(withAdditional) - NumberOfExitDivertedSlipLanes(roundabout));
}
int32_t JunctionArm::EffectiveTotalDepartLanes(const JunctionRoundabout *roundabout) const {
  return std::max(1, RoadExitLanes - NumberOfExitDivertedSlipLanes(roundabout));
}

// ---- Options -----------------------------------------------------------------------------------------

bool JunctionArm::HasEntry() const { return !(Flags & ARM_NoEntry); }
// The flag alone decides; the roundabout argument is not looked at.
bool JunctionArm::HasExit(const JunctionRoundabout *) const { return !(Flags & ARM_NoExit); }
bool JunctionArm::HasSlipLanes() const { return (Flags & ARM_SlipLanes) != 0; }
void JunctionArm::SetHasSlipLanes(bool on) { Flags = on ? Flags | ARM_SlipLanes : Flags & ~uint32_t(ARM_SlipLanes); }
bool JunctionArm::SlipLaneMiddleCurveIsArcOnly() const { return (Flags2 & ARM2_SlipLaneMiddleArcOnly) != 0; }
void JunctionArm::SetSlipLaneMiddleCurveIsArcOnly(bool on) {
  Flags2 = on ? Flags2 | ARM2_SlipLaneMiddleArcOnly : Flags2 & ~uint32_t(ARM2_SlipLaneMiddleArcOnly);
}
void JunctionArm::SetSlipLaneEntryNewLaneNumberValue(int32_t number) { ArmSlipLane.Entry.EntryNewLaneNumber = number; }
void JunctionArm::SetSlipLaneExitNewLaneNumberValue(int32_t number) { ArmSlipLane.Exit.ExitNewLaneNumber = number; }

// ---- Place in the ordered arm table ------------------------------------------------------------------

int32_t JunctionArm::JunctionArmOrderActualIndex(const JunctionRoundabout *roundabout) const {
  // Two answers need care: without a roundabout the index is 0, a valid slot, while an arm that is
  // not in the table gives kJunctionArmSlots, one past the last. A caller must check for both
  // before indexing, as ArmSurfaceConstruction does.
  if (!roundabout) return 0;
  for (int32_t s = 0; s < kJunctionArmSlots; ++s)
    if (roundabout->ArmTable[s].Arm == this) return s;
  return kJunctionArmSlots;
}

JunctionArmSurfaceConstruction *JunctionArm::ArmSurfaceConstruction(JunctionRoundabout *roundabout) const {
  const int32_t slot = JunctionArmOrderActualIndex(roundabout);
  if (!roundabout || slot >= kJunctionArmSlots) return nullptr;
  return &roundabout->SurfaceConstruction.Arms[slot];
}

JunctionArm *JunctionArm::GetNextExitArm(const JunctionRoundabout *roundabout) const {
  return roundabout ? GetNextArm(roundabout, this, kArmExitWalkMask) : nullptr;
}

JunctionArm *JunctionArm::GetPrecedingEntryArm(const JunctionRoundabout *roundabout) const {
  return roundabout ? GetPreviousArm(roundabout, this, kArmEntryWalkMask) : nullptr;
}

// ---- Angles and directions ---------------------------------------------------------------------------

double CalcArmIntersectAngle(const Junction *junction, const JunctionArm *arm) {
  if (!junction || !arm) return 0.0;
  return LineAngle(&junction->Location, &arm->IntersectPoint);
}

// Goes through the midpoint of the two intersect points, so unequal distances pull the result
// towards the farther arm: with points at (10,0) and (0,20) from the centre the midpoint is (5,10)
// and the angle about 63 degrees, not 45. CalcArmBisectorDirection weighs both arms alike.
double CalcArmBisectorAngle(const sPoint *centre, const JunctionArm *arm1, const JunctionArm *arm2) {
  if (!centre || !arm1 || !arm2 || arm1 == arm2) return 0.0;
  const double a1 = CalcAngle(centre, &arm1->IntersectPoint);
  const double a2 = CalcAngle(centre, &arm2->IntersectPoint);
  // Nearly opposite arms have no usable midpoint: turn a right angle from the first.
  if (GEN_PI - std::fabs(modAngle(a1 - a2)) <= kOppositeTolerance) return modAngle(a1 + GEN_HALF_PI);
  const sPoint mid{(arm1->IntersectPoint.x + arm2->IntersectPoint.x) / 2.0,
                   (arm1->IntersectPoint.y + arm2->IntersectPoint.y) / 2.0, 0.0};
  return CalcAngle(centre, &mid);
}

// Measured from the first arm to the second in the direction of circulation, so the order of the
// arms matters. With the first arm due east and the second due north the result is 90 degrees for
// right-hand traffic and 270 for left-hand.
bool CalcAngleBetweenArms(const Junction *junction, const JunctionArm *firstArm, const JunctionArm *secondArm,
                          double *angle) {
  if (!junction || !firstArm || !secondArm) return false;
  const sPoint u = PlanDirection(junction->Location, firstArm->IntersectPoint);
  const sPoint w = PlanDirection(junction->Location, secondArm->IntersectPoint);
  double t = std::atan2(u.x * w.y - u.y * w.x, u.x * w.x + u.y * w.y);
  if (t < 0.0) t += GEN_TWO_PI;
  // A tiny negative angle plus a full turn can round to the full turn itself; setting it to 0
  // keeps the result below a full turn. The mirroring below leaves 0 alone for the same reason.
  if (t >= GEN_TWO_PI) t = 0.0;
  if (LeftHandTraffic(junction) && t != 0.0) t = GEN_TWO_PI - t;
  if (angle) *angle = t;
  return true;
}

// The arms are picked in their order round the circle, but the sum of their unit vectors points
// into the smaller angle between them, even where the way from the first to the second is more
// than half a turn.
bool CalcArmBisectorDirection(const JunctionRoundabout *roundabout, const JunctionArm *arm, bool towardNextExit,
                              sPoint *direction) {
  if (!roundabout || !arm || !direction) return false;
  const JunctionArm *first = towardNextExit ? arm : arm->GetPrecedingEntryArm(roundabout);
  const JunctionArm *second = towardNextExit ? arm->GetNextExitArm(roundabout) : arm;
  if (!first || !second) return false;
  const sPoint &C = roundabout->Location;
  sPoint a = PlanDirection(C, first->IntersectPoint);
  sPoint b = PlanDirection(C, second->IntersectPoint);
  // Opposite arms (or an arm at the centre) have no bisector of this kind. Opposite is judged by the
  // kernel's direction rule, so that arms typed at opposite bearings are opposite in every drawing
  // however far it lies from the origin.
  const double la = std::hypot(a.x, a.y), lb = std::hypot(b.x, b.y);
  if (la == 0.0 || lb == 0.0) return false;
  // The cross product is just as small for two arms in the same direction. The negative dot
  // product limits the refusal to arms pointing away from each other.
  if (a.x * b.x + a.y * b.y < 0.0 &&
      DirectionsParallel(a.x * b.y - a.y * b.x, la, PlanMagnitude({&C, &first->IntersectPoint}), lb,
                         PlanMagnitude({&C, &second->IntersectPoint})))
    return false;
  // Both become unit vectors before they are added, so that the arm with the farther intersect
  // point does not draw the sum towards itself.
  sPointNormalize2D(&a);
  sPointNormalize2D(&b);
  sPoint sum{a.x + b.x, a.y + b.y, 0.0};
  if (sum.x == 0.0 && sum.y == 0.0) return false;
  sPointNormalize2D(&sum);
  *direction = sPoint{sum.x, sum.y, 0.0};
  return true;
}

// ---- Lengths and points of an arm --------------------------------------------------------------------

double LimitToArmAdjustedAlignmentLength(const JunctionArm *arm, double length) {
  if (!arm) return length;
  return std::min(length, sPLineLength(&arm->AdjustedAlignment, nullptr));
}

// The chord runs from p1 to p2; side +1 puts the apex to its left, -1 to its right, and the centre
// goes the other way. With r 10 and half chord 6, h is 8: the apex lies 2 from the midpoint, the
// centre 8. Answers 1, or -1 with the outputs untouched.
int32_t GetArmEntryExitArcPoints(const JunctionArm *arm, int32_t side, sPoint *apex, sPoint *centre) {
  if (!arm || !apex || arm->CalculatedEntry.OuterDefinitionLine.Vertexes() == 0) return -1;
  const sPoint &p1 = arm->EntryIntersect.OuterArcPoints[1];
  const sPoint &p2 = arm->EntryIntersect.FurtherPoint;
  const double r = arm->EntryExitRadius;
  const sPoint m{(p1.x + p2.x) / 2.0, (p1.y + p2.y) / 2.0, (p1.z + p2.z) / 2.0};
  const double halfChord = Distance2D(&p1, &m);
  // Sound behaviour: a radius shorter than half the chord has no arc; refuse instead of storing NaN.
  if (!(r >= halfChord)) return -1;
  const double h = std::sqrt(r * r - halfChord * halfChord);
  const double a = CalcAngle(&p1, &p2) + side * GEN_HALF_PI;
  const double c = std::cos(a), s = std::sin(a);
  *apex = sPoint{m.x + (r - h) * c, m.y + (r - h) * s, m.z};
  if (centre) *centre = sPoint{m.x - h * c, m.y - h * s, m.z};
  return 1;
}

double GetNearestBlendPointDiameter(const Junction *junction) {
  if (!junction) return 0.0;
  // The search starts at the cap, so a junction without arms, or with its blend points all farther
  // out, gives a diameter of 1000 m.
  double nearest = kMaxBlendRadiusMetres * MelbrinCadEntity::_1m(junction);
  for (const JunctionArmSlot &slot : junction->ArmTable)
    if (slot.Arm) nearest = std::min(nearest, Distance2D(&junction->Location, &slot.Arm->BlendPoint));
  return 2.0 * nearest;
}

void DensifyArmAlignments(Junction *junction) {
  if (!junction) return;
  int32_t count = 0;
  GetHighestArmIndex(junction, true, &count);
  const double threshold = kTwoFeetUnits * UnitFactor(junction);
  for (int32_t s = 0; s < std::min(count, kJunctionArmSlots); ++s) {
    JunctionArm *arm = junction->ArmTable[s].Arm;
    if (!arm) continue;
    sPLine &alignment = arm->Alignment;
    for (sPLineVertex *v = alignment.GetFirstVertex(); v && v->Next;) {
      // The end is taken before the insertion, so the new halves are not looked at again in this
      // pass: a 10 m segment becomes two of 5 m, and another call would make four.
      sPLineVertex *end = v->Next;
      // Arcs are passed over: two halves of an arc would each need a new bulge.
      if (v->Bulge == 0.0 && Distance2D(&v->Point, &end->Point) >= threshold) {
        sPLineVertex *mid = NewsPLineInsertedVertex(&alignment, v, __FILE__, __LINE__);
        if (!mid) return;  // out of memory: the alignment keeps what it has
        mid->Point = sPoint{(v->Point.x + end->Point.x) / 2.0, (v->Point.y + end->Point.y) / 2.0, 0.0};
      }
      v = end;
    }
  }
}

// ---- Driving side ------------------------------------------------------------------------------------

int32_t PointOnDrivingSide(const Junction *junction, bool drivingSide, sPLine *polyline, const sPoint *point,
                           double window, double tolerance) {
  // Cases that cannot be decided answer 1, the same as a match.
  if (!junction || !polyline) return 1;
  int32_t side = 0;
  if (!PointSideOfsPLine(polyline, point, window, tolerance, &side)) return 1;
  // Side 1 satisfies either value of drivingSide.
  if (side == 1) return 1;
  const int32_t near = LeftHandTraffic(junction) ? 0 : 2;  // the side traffic keeps to
  // For right-hand traffic near is 2, so a point on side 2 gives 1 when drivingSide is true and 0
  // when it is false; for left-hand traffic side 0 takes that part.
  return (side == near) == drivingSide ? 1 : 0;
}

bool PointOnArmDrivingSide(const Junction *junction, const JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return false;
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(&arm->AdjustedAlignment, *point, false, foot, segment, nullptr,
                                            nullptr) ||
      !segment || !segment->Next)
    return false;
  sPoint tangent{};
  if (!PolylineSegmentPointTangent(segment, segment->Next, &foot, &tangent)) return false;
  const double c = tangent.x * (point->y - segment->Point.y) - tangent.y * (point->x - segment->Point.x);
  return !LeftHandTraffic(junction) == (c < 0.0);
}

bool PointNearArmCarriageway(const JunctionRoundabout *roundabout, const JunctionArm *arm, bool entrySide,
                             const sPoint *point) {
  if (!roundabout || !arm || !point) return false;
  // The reach is three carriageway widths: two lanes of 3 m give 18 m.
  const double reach = entrySide ? 3.0 * (arm->EffectiveTotalApproachLanes() * arm->RoadApproachLaneWidth)
                                 : 3.0 * (arm->EffectiveTotalDepartLanes(roundabout) * arm->RoadExitLaneWidth);
  const JunctionArmCalculatedSide &lines = entrySide ? arm->CalculatedEntry : arm->CalculatedExit;
  return PointNearsPLines(const_cast<sPLine *>(&lines.OuterDefinitionLine),
                          const_cast<sPLine *>(&lines.InnerDefinitionLine), point,
                          MelbrinCadEntity::_1mm(roundabout), reach) == 1;
}
