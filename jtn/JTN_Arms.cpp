/*
** Arm creation and editing (records in inc/LIB_JTN.h): a new arm with a unique name and the defaults of
** its junction's standard, adding it with its alignment (extended, checked against the junction, its
** blend point snapped), removing it, replacing or comparing its alignment, cutting a drawn polyline into
** arm alignments, the largest entry deflection, dragging the blend point, and the layer name junction
** parts are drawn on.
**
** Surprising on purpose:
**   - Fixed distances (25 m, 1 m, 1 km, 30 cm, 1 mm) are database units times the junction's
**     drawing-unit factor (0 counts as 1).
**   - An alignment is extended once, when the arm is first added: an arm read from a stream
**     (kAddJunctionArmFromStream) keeps its stored, already extended, alignment.
**   - The near-centre snap tests the picked point itself, not the point the outer snaps made of it.
**   - UpdateJunctionArmAlignment compares exactly: a NaN never equals, so a polyline holding one differs.
**   - JunctionProcessArmAlignment answers -1 in every case; its results are the records and the count.
**   - The standard holds no slip-lane type: an arm takes the slip-lane design of its own SlipLaneType.
*/
#include "inc/LIB_JTN.h"
#include "jtn/JTN_ArmGeometry.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_Commands.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_REPORTS.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "general/GEN_TOLERANCE.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

namespace {

constexpr double kMetre = 1000000.0;  // database units at factor 1
// ORed into a new arm before the standard's options are applied. No value in kArmOptionBits shares
// a bit with these flags or with kNewArmFlags2, so ApplyArmOptions leaves them set.
constexpr uint32_t kNewArmFlags = 0x10100000;
constexpr uint32_t kNewArmFlags2 = 16;
constexpr uint32_t kNewIslandFlags = 108;
// Written into CurbWidth as it stands, without the drawing-unit factor that the other default
// lengths get.
constexpr double kNewCurbWidth = 300.0;  // millimetres
constexpr uint16_t kArmsChanged = 0x2;   // the head's change-flag word: an arm was added or removed
constexpr uint32_t kLinkOn = 0x1;
constexpr uint32_t kLinkArmsChanged = 0x10;
constexpr uint32_t kGeometryValid = 0x1;

// Also answers 1 without a junction, because CreateJunctionArm may be called without one and still
// fills in default lengths.
double Factor(const Junction *junction) {
  const double f = junction ? junction->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return f == 0.0 ? 1.0 : f;
}
double Metres(const Junction *junction, double metres) { return metres * kMetre * Factor(junction); }

// The type is tested before the cast. Other junction types get 0, which makes the fallback of
// GetMaxArmDeflection 0 and leaves four curb offsets as the near-centre radius in
// InsertJunctionArm.
double InscribedRadius(const Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<const JunctionRoundabout *>(junction)->InscribedCircleRadius()
                                                           : 0.0;
}

void ShowText(uint32_t id) { DisplayCoreString(id, nullptr, nullptr); }

// The capacity-program link hears of an arm change (1 removed, 2 added); -11 without the link.
int32_t SendArmChange(Junction *junction, JunctionArm *arm, int32_t change) {
  // The link is reached through a slot that may be empty, and the callers here carry on without
  // it. The cast spells out the signature that the slot has to hold, so a change to these
  // parameters must be made on both sides.
  void *slot = LiveSlot(SLOT_SendJunctionArmChange, GONE_UI);
  if (!slot) return kServiceAbsent;
  return reinterpret_cast<int32_t (*)(Junction *, JunctionArm *, int32_t)>(slot)(junction, arm, change);
}

// ---- Standard defaults of an arm as data ----

#define AS(member) [](const JunctionStandard *s) -> const DesignStandardsValue * { return &s->Roundabout.member; }
// Each table row holds a small captureless function instead of a byte offset, so that nested
// members and array elements can be named and the compiler checks them. The record passed in must
// be a JunctionArm, since the cast cannot tell.
#define JA(member) [](void *r) -> void * { return &static_cast<JunctionArm *>(r)->member; }

// Rows of one value of the standard into one member of the arm. The lane widths come first: their two
// rows per side are chosen by the standard's default lane counts (see ArmRows).
const StandardDefaultRow kArmRows[] = {
    {AS(Arm.EntryLaneWidth), 2, JA(EntryLaneWidth), JDSCALE_Length},
    {AS(Arm.EntryMultiLaneWidth), 2, JA(EntryLaneWidth), JDSCALE_Length},
    {AS(Arm.ExitLaneWidth), 2, JA(ExitLaneWidth), JDSCALE_Length},
    {AS(Arm.ExitMultiLaneWidth), 2, JA(ExitLaneWidth), JDSCALE_Length},
    {AS(Arm.EntryLanes), 1, JA(EntryLanes), JDSCALE_None},
    {AS(Arm.ExitLanes), 1, JA(ExitLanes), JDSCALE_None},
    {AS(Arm.RoadApproachLanes), 1, JA(RoadApproachLanes), JDSCALE_None},
    {AS(Arm.RoadExitLanes), 1, JA(RoadExitLanes), JDSCALE_None},
    {AS(Arm.EntryIslandRadius), 2, JA(EntryIslandRadius), JDSCALE_Length},
    {AS(Arm.EntryLineRadius), 2, JA(EntryLineRadius), JDSCALE_Length},
    {AS(Arm.ExitIslandRadius), 2, JA(ExitIslandRadius), JDSCALE_Length},
    {AS(Arm.ExitLineRadius), 2, JA(ExitLineRadius), JDSCALE_Length},
    {AS(Arm.RoadApproachLaneWidth), 2, JA(RoadApproachLaneWidth), JDSCALE_Length},
    {AS(Arm.RoadExitLaneWidth), 2, JA(RoadExitLaneWidth), JDSCALE_Length},
    {AS(Arm.RoadCentreGapWidth), 2, JA(RoadCentreGapWidth), JDSCALE_Length},
    {AS(Arm.Deflection), 2, JA(Deflection), JDSCALE_Length},
    {AS(Arm.DeviationPointOffset), 2, JA(DeviationPointOffset), JDSCALE_Length},
    {AS(Arm.StraightSectionLength), 2, JA(StraightSectionLength), JDSCALE_Length},
    {AS(Arm.TransitionArcRadius), 2, JA(TransitionArcRadius), JDSCALE_Length},
    {AS(Arm.EntryExitRadius), 2, JA(EntryExitRadius), JDSCALE_Length},
    {AS(Arm.EntryCurbOffset), 2, JA(EntryCurbOffset), JDSCALE_Length},
    {AS(Arm.EntryCurbTaperOffset), 2, JA(EntryCurbTaperOffset), JDSCALE_Length},
    {AS(Arm.EntryCurbTaperLengthRatio), 2, JA(EntryCurbTaperLengthRatio), JDSCALE_Ratio},
    {AS(Arm.EntryCurbTaperOuterRadius), 2, JA(EntryCurbTaperOuterRadius), JDSCALE_Length},
    {AS(Arm.EntryCurbTaperInnerRadius), 2, JA(EntryCurbTaperInnerRadius), JDSCALE_Length},
    {AS(Arm.ExitCurbOffset), 2, JA(ExitCurbOffset), JDSCALE_Length},
    {AS(Arm.ExitCurbTaperOffset), 2, JA(ExitCurbTaperOffset), JDSCALE_Length},
    {AS(Arm.ExitCurbTaperLengthRatio), 2, JA(ExitCurbTaperLengthRatio), JDSCALE_Ratio},
    {AS(Arm.ExitCurbTaperOuterRadius), 2, JA(ExitCurbTaperOuterRadius), JDSCALE_Length},
    {AS(Arm.ExitCurbTaperInnerRadius), 2, JA(ExitCurbTaperInnerRadius), JDSCALE_Length},
    {AS(Arm.EntryAdditionalLaneLength), 2, JA(EntryAdditionalLaneLength), JDSCALE_Length},
    {AS(Arm.EntryTaperLaneLength), 2, JA(EntryTaperLaneLength), JDSCALE_Length},
    {AS(Arm.ExitAdditionalLaneLength), 2, JA(ExitAdditionalLaneLength), JDSCALE_Length},
    {AS(Arm.ExitTaperLaneLength), 2, JA(ExitTaperLaneLength), JDSCALE_Length},
    {AS(Arm.EntrySpeedLimit), 2, JA(EntrySpeedLimit), JDSCALE_Speed},
    {AS(Arm.ExitSpeedLimit), 2, JA(ExitSpeedLimit), JDSCALE_Speed},
    {AS(Arm.RoadApproachSpeedLimit), 2, JA(ApproachSpeedLimit), JDSCALE_Speed},
    // The splitter island: kerb 0 the entry arc and group, 1 the exit, 2 the inscribed-circle arc and
    // both tail groups.
    {AS(SplitterIsland.Length), 2, JA(SplitterIsland.IslandLength), JDSCALE_Length},
    {AS(IslandCurb[0].Radius), 2, JA(SplitterIsland.EntryArc.Radius), JDSCALE_Length},
    {AS(IslandCurb[1].Radius), 2, JA(SplitterIsland.ExitArc.Radius), JDSCALE_Length},
    {AS(IslandCurb[2].Radius), 2, JA(SplitterIsland.ICDArc.Radius), JDSCALE_Length},
    {AS(IslandCurb[0].StartOffset), 2, JA(SplitterIsland.ArcGroups[0].OffsetA), JDSCALE_Length},
    {AS(IslandCurb[0].EndOffset), 2, JA(SplitterIsland.ArcGroups[0].OffsetB), JDSCALE_Length},
    {AS(IslandCurb[0].FilletRadius), 2, JA(SplitterIsland.ArcGroups[0].FilletRadius), JDSCALE_Length},
    {AS(IslandCurb[1].StartOffset), 2, JA(SplitterIsland.ArcGroups[1].OffsetA), JDSCALE_Length},
    {AS(IslandCurb[1].EndOffset), 2, JA(SplitterIsland.ArcGroups[1].OffsetB), JDSCALE_Length},
    {AS(IslandCurb[1].FilletRadius), 2, JA(SplitterIsland.ArcGroups[1].FilletRadius), JDSCALE_Length},
    {AS(IslandCurb[2].StartOffset), 2, JA(SplitterIsland.ArcGroups[2].OffsetA), JDSCALE_Length},
    {AS(IslandCurb[2].EndOffset), 2, JA(SplitterIsland.ArcGroups[2].OffsetB), JDSCALE_Length},
    {AS(IslandCurb[2].FilletRadius), 2, JA(SplitterIsland.ArcGroups[2].FilletRadius), JDSCALE_Length},
    {AS(IslandCurb[2].StartOffset), 2, JA(SplitterIsland.ArcGroups[3].OffsetA), JDSCALE_Length},
    {AS(IslandCurb[2].EndOffset), 2, JA(SplitterIsland.ArcGroups[3].OffsetB), JDSCALE_Length},
    {AS(IslandCurb[2].FilletRadius), 2, JA(SplitterIsland.ArcGroups[3].FilletRadius), JDSCALE_Length},
    // The first crossing design serves both crossings and the island crossing.
    {AS(IslandCrossing[0].RefugeWidth), 2, JA(SplitterIsland.Crossing.RefugeWidth), JDSCALE_Length},
    {AS(IslandCrossing[0].CurbOffset), 2, JA(SplitterIsland.Crossing.KerbOffset), JDSCALE_Length},
    {AS(IslandCrossing[0].EntryCornerRadius), 2, JA(SplitterIsland.Crossing.EntryCornerRadius), JDSCALE_Length},
    {AS(IslandCrossing[0].InternalCornerRadius), 2, JA(SplitterIsland.Crossing.InternalCornerRadius), JDSCALE_Length},
    {AS(IslandCrossing[0].ExternalCornerRadius), 2, JA(SplitterIsland.Crossing.ExternalCornerRadius), JDSCALE_Length},
    {AS(Crossing[0].Offset), 2, JA(EntryCrossing.Offset), JDSCALE_Length},
    {AS(Crossing[0].Width), 2, JA(EntryCrossing.Width), JDSCALE_Length},
    {AS(Crossing[0].Angle), 2, JA(EntryCrossing.Angle), JDSCALE_Angle},
    {AS(Crossing[0].Offset), 2, JA(ExitCrossing.Offset), JDSCALE_Length},
    {AS(Crossing[0].Width), 2, JA(ExitCrossing.Width), JDSCALE_Length},
    {AS(Crossing[0].Angle), 2, JA(ExitCrossing.Angle), JDSCALE_Angle},
    {AS(RumbleStrip[0].OuterOffset), 2, JA(EntryRumbleStrip.OuterOffset), JDSCALE_Length},
    {AS(RumbleStrip[0].OuterSpacing), 2, JA(EntryRumbleStrip.OuterSpacing), JDSCALE_Length},
    {AS(RumbleStrip[0].InnerOffset), 2, JA(EntryRumbleStrip.InnerOffset), JDSCALE_Length},
    {AS(RumbleStrip[0].InnerSpacing), 2, JA(EntryRumbleStrip.InnerSpacing), JDSCALE_Length},
    {AS(RumbleStrip[0].Length), 2, JA(EntryRumbleStrip.Length), JDSCALE_Length},
    {AS(RumbleStrip[0].Angle), 2, JA(EntryRumbleStrip.Angle), JDSCALE_Angle},
    {AS(SpeedStriping[0].OuterOffset), 2, JA(EntrySpeedStriping.OuterOffset), JDSCALE_Length},
    {AS(SpeedStriping[0].OuterSpacing), 2, JA(EntrySpeedStriping.OuterSpacing), JDSCALE_Length},
    {AS(SpeedStriping[0].InnerOffset), 2, JA(EntrySpeedStriping.InnerOffset), JDSCALE_Length},
    {AS(SpeedStriping[0].InnerSpacing), 2, JA(EntrySpeedStriping.InnerSpacing), JDSCALE_Length},
    {AS(SpeedStriping[0].Length), 2, JA(EntrySpeedStriping.Length), JDSCALE_Length},
    {AS(SpeedStriping[0].Angle), 2, JA(EntrySpeedStriping.Angle), JDSCALE_Angle},
    {AS(SurfaceLevels.Grade), 2, JA(Elevations.GradeAtStart), JDSCALE_Percent},
    {AS(SurfaceLevels.CrownToEntrySideCrossfall), 2, JA(Elevations.CrownToEntrySideCrossfall), JDSCALE_Percent},
    {AS(SurfaceLevels.CrownToExitSideCrossfall), 2, JA(Elevations.CrownToExitSideCrossfall), JDSCALE_Percent},
    {AS(SurfaceLevels.VerticalTransitionRadius), 2, JA(Elevations.VerticalTransitionRadius), JDSCALE_Length},
    {AS(LaneTurnArrows.OffsetFromIntersect), 2, JA(LaneTurnArrows.OffsetFromIntersect), JDSCALE_Length},
    {AS(LaneTurnArrows.DistanceBeforeCrossWalk), 2, JA(LaneTurnArrows.DistanceBeforeCrossWalk), JDSCALE_Length},
    {AS(LaneTurnArrows.DistanceAfterCrossWalk), 2, JA(LaneTurnArrows.DistanceAfterCrossWalk), JDSCALE_Length},
    {AS(LaneTurnArrows.Length), 2, JA(LaneTurnArrows.Length), JDSCALE_Length},
    {AS(LaneTurnArrows.Width), 2, JA(LaneTurnArrows.Width), JDSCALE_Length},
    // The surface grips: the crown-line offsets of the approach and departure, the entry and exit
    // fractions (percentages).
    {AS(CrownLines.ApproachingOffset), 2, JA(OffsetGrips[0].Offset), JDSCALE_Length},
    {AS(CrownLines.DepartingOffset), 2, JA(OffsetGrips[1].Offset), JDSCALE_Length},
    {AS(CrownLines.EntryOffset), 2, JA(FractionGrips[0].Fraction), JDSCALE_Percent},
    {AS(CrownLines.ExitOffset), 2, JA(FractionGrips[1].Fraction), JDSCALE_Percent},
};

#undef AS
#undef JA

// The standard's Options bits and the arm bits they give (Flags, or Flags2 where second is set).
struct OptionBit {
  // Bit is a position in Options, Value a mask in the arm's word: the row {10, 0x2000} sets 0x2000
  // in Flags when Options has bit 10, that is 0x400.
  uint8_t Bit;
  uint32_t Value;
  bool Second;
};
// Some of these masks are the ones named in jtn/JTN_ArmKerbs.h: 0x8000 and 0x10000 for the entry
// lanes, 0x40000 and 0x80000 for the exit lanes, 0x1000000 for the straight yield line. A change
// of value here must be matched there.
constexpr OptionBit kArmOptionBits[] = {
    {0, 0x1000, false},     {10, 0x2000, false},    {1, 0x4000, false},  {2, 0x8000, false},
    {3, 0x10000, false},    {11, 0x20000, false},   {12, 0x40000, false}, {13, 0x80000, false},
    {4, 0x1000000, false},  {14, 0x2000000, false}, {21, 0x4, false},     {20, 0x8, false},
    {22, 0x40, false},      {23, 0x80, false},      {24, 0x2, true},      {28, 0x40, true},
    {29, 0x100, true},      {30, 0x400, true},
};
constexpr uint8_t kOptionNoCentreLineBit = 27;  // clear: Flags2 bit value 128
constexpr uint32_t kArmCentreLine2 = 0x80;
// This bit has a row in kArmOptionBits too. SetJunctionArmSlipLaneStandardDefaults reads it for
// itself because ValidateJunctionNewStandardDefaults calls that function without ApplyArmOptions.
constexpr uint8_t kOptionSlipMiddleArcBit = 30;

// Bits are cleared as well as set, so an arm that is given another standard loses the options the
// earlier one had switched on. Arm bits that no option governs stay as they are.
void ApplyArmOptions(JunctionArm *arm, uint32_t options) {
  for (const OptionBit &o : kArmOptionBits) {
    uint32_t &word = o.Second ? arm->Flags2 : arm->Flags;
    if (options & (1u << o.Bit))
      word |= o.Value;
    else
      word &= ~o.Value;
  }
  // The sense is reversed here: an Options word of 0 switches the centre line on, while it
  // switches off every bit of the table above.
  if (options & (1u << kOptionNoCentreLineBit))
    arm->Flags2 &= ~kArmCentreLine2;
  else
    arm->Flags2 |= kArmCentreLine2;
}

// A value without the default bit counts as 0 lanes, which makes JunctionArmStandardDefaultRows
// choose the single-lane widths.
int32_t DefaultLanes(const DesignStandardsValue &value) {
  return (value.ValueBits & DSV_Default) ? value.DefaultValue : 0;
}

// ---- Geometry helpers ----

// Direction of travel leaving the first vertex (true) or arriving at the last (false), arcs included.
double AlignmentEndDirection(const sPLine *line, bool start) {
  // A bulge is the tangent of a quarter of the arc's sweep, so the tangent at either end differs
  // from the chord by 2 atan(bulge), half the sweep. A bulge of 1 on a chord pointing along +x is
  // a half circle that leaves at -90 degrees and arrives at +90. The line needs two vertices,
  // which ExtendArmAlignment checks first.
  if (start) {
    const sPLineVertex *v = line->GetFirstVertex();
    return CalcAngle(&v->Point, &v->Next->Point) - 2.0 * std::atan(v->Bulge);
  }
  const sPLineVertex *v = line->GetLastVertex()->Prev;
  return CalcAngle(&v->Point, &v->Next->Point) + 2.0 * std::atan(v->Bulge);
}

// A vertex 1 km + OuterRadius before the first along the start direction, and one as far beyond the
// last along the end direction, each joined by a straight segment.
void ExtendArmAlignment(Junction *junction, JunctionArm *arm) {
  sPLine &line = arm->Alignment;
  if (line.Vertexes() < 2) return;
  // OuterRadius is part of the length so that the lead-outs grow with the junction: with an outer
  // radius of 200 m each is 1200 m long.
  const double d = MelbrinCadEntity::_1km(junction) + junction->OuterRadius;
  // Directions and end points are taken before anything is inserted, since afterwards the first
  // and last vertices are the new ones.
  const double a0 = AlignmentEndDirection(&line, true), a1 = AlignmentEndDirection(&line, false);
  const sPoint first = line.GetFirstVertex()->Point, last = line.GetLastVertex()->Point;
  const sPoint before{first.x - d * std::cos(a0), first.y - d * std::sin(a0), first.z};
  const sPoint after{last.x + d * std::cos(a1), last.y + d * std::sin(a1), last.z};
  // The bulge of a last vertex bends nothing until a segment follows it. It is cleared because the
  // lead-out added below would otherwise become an arc.
  line.GetLastVertex()->Bulge = 0.0;
  if (sPLineVertex *v = NewsPLineInsertedVertex(&line, nullptr, __FILE__, __LINE__)) v->Point = before;
  line.Add(&after, 0.0, 0, 0, nullptr);
}

// Among the alignment's crossings with the circle that lie on P's side of the line square to the
// alignment at its nearest point to the centre, the one nearest to P; without one, the alignment's
// nearest point to P.
sPoint SnapPointToAlignmentOnCircle(sPLine *alignment, const sPoint &centre, double radius, const sPoint &p) {
  sPoint foot{}, best = p;
  double direction = 0.0;
  // If no nearest point is found the point comes back as it was given, so the caller still has
  // something to place.
  if (MinDistanceTosPLine(alignment, &centre, &foot, nullptr, nullptr, nullptr, &direction) != 1) return p;
  const double ux = std::cos(direction), uy = std::sin(direction);
  // The signed distance from the foot to P along the alignment; its sign says on which side of the
  // foot P lies. The crossings are put to the same test below, so it does not matter which way the
  // alignment was drawn.
  const double along = (p.x - foot.x) * ux + (p.y - foot.y) * uy;
  bool pAhead = along >= 0.0;
  // P is itself the nearest point to the centre where an alignment drawn across the circle comes nearest
  // inside its drawn part (an arm skewed far from its radial): no side but for rounding, which would put
  // the blend point on the lead-out beyond the drawn end in one drawing and on the approach in the next.
  // The approach decides: the side of the drawn end farther from the centre (the lead-outs added at
  // either end are passed over), whichever way the alignment was drawn.
  if (std::fabs(along) <= LengthTolerance(radius, PlanMagnitude({&p, &foot}))) {
    const sPLineVertex *first = alignment->GetFirstVertex(), *last = alignment->GetLastVertex();
    // The drawn ends are the second and the second-last vertex, because the lead-outs are already
    // there. A line of only two vertices has no drawn part between lead-outs and keeps the sign
    // found above.
    if (first && first->Next && last && last->Prev && first->Next != last) {
      const sPoint &a = first->Next->Point, &b = last->Prev->Point;
      const sPoint &far = Distance2D(&a, &centre) >= Distance2D(&b, &centre) ? a : b;
      pAhead = (far.x - foot.x) * ux + (far.y - foot.y) * uy >= 0.0;
    }
  }
  sPLine crossings;
  // A radius of 0 or less has no crossings to offer; the list stays empty and the fallback to the
  // nearest point takes over.
  if (radius > 0.0) IntersectsPLineAndCircle(&crossings, alignment, centre, radius, nullptr, nullptr);
  double nearest = DBL_MAX;
  for (const sPLineVertex *v = crossings.GetFirstVertex(); v; v = v->Next) {
    const bool ahead = (v->Point.x - foot.x) * ux + (v->Point.y - foot.y) * uy >= 0.0;
    const double d = Distance2D(&v->Point, &p);
    // Distance alone would not do: a line through the circle crosses it on both sides, and the far
    // crossing would put the arm across the junction. For a line along the x axis, a circle of
    // radius 100 round the origin and P at (300,0), the answer is (100,0).
    if (ahead == pAhead && d < nearest) {
      nearest = d;
      best = v->Point;
    }
  }
  DropsPLineVertexList(&crossings);
  // An untouched DBL_MAX means that no crossing lay on P's side. The point then goes to the
  // alignment itself, wherever that is relative to the circle.
  if (nearest == DBL_MAX) MinDistanceTosPLine(alignment, &p, &best, nullptr, nullptr, nullptr, nullptr);
  return best;
}

// Places the blend point and makes all its checks before it links the arm into the junction's
// list. A refusal therefore leaves the list as it was, but empties the arm's alignment; the arm
// itself is not freed here. Answers 1 when the arm was added and -1 otherwise.
int32_t InsertJunctionArm(Junction *junction, JunctionArm *arm, uint8_t recalculate, const sPoint *pick,
                          bool fromStream) {
  const int32_t highest = GetHighestArmIndex(junction, false, nullptr);
  // An arm drawn without a picked blend point blends where its drawn alignment comes nearest the
  // junction, as a pick there would: a blend point left unset would stand at the drawing's origin.
  sPoint nearest{};
  // Remembers whether the point came from the user, since pick is pointed at the computed one
  // below. Only a user's pick can bring up the text about a moved blend point.
  const bool picked = pick != nullptr;
  // An arm from a stream without a pick goes past the whole placing block: its stored blend point
  // stays, and the 25 m check is not made.
  if (!pick && !fromStream) {
    if (MinDistanceTosPLine(&arm->Alignment, &junction->Location, &nearest, nullptr, nullptr, nullptr, nullptr) != 1) {
      ShowText(10223);
      DropsPLineVertexList(&arm->Alignment);
      return -1;
    }
    pick = &nearest;
  }
  // Comes after the search for the nearest point, which has to see only the drawn part, and before
  // the snaps, which may need the lead-outs to find a crossing with their circle.
  if (!fromStream) ExtendArmAlignment(junction, arm);
  if (pick) {
    const sPoint &c = junction->Location;
    const double d = Distance2D(pick, &c);
    sPoint p = *pick;
    // A pick beyond the outer circle goes to 95 % of its radius, so that it ends up inside and not
    // on the edge: with an outer radius of 100 m a pick at 130 m lands on the 95 m circle. A pick
    // inside the inner circle goes out to that circle.
    if (d > junction->OuterRadius)
      p = SnapPointToAlignmentOnCircle(&arm->Alignment, c, 0.95 * junction->OuterRadius, p);
    else if (d < junction->InnerRadius)
      p = SnapPointToAlignmentOnCircle(&arm->Alignment, c, junction->InnerRadius, p);
    // With an inscribed radius of 20 m and a curb offset of 0.5 m this is 82 m. The snap can
    // follow one of the two above and then starts from the point they gave.
    const double nearRadius = 4.0 * (InscribedRadius(junction) + junction->CurbOffset);
    if (d < nearRadius) p = SnapPointToAlignmentOnCircle(&arm->Alignment, c, nearRadius, p);
    SetArmBlendPoint(junction, arm, &c, &p);
    const double metre = MelbrinCadEntity::_1m(junction);
    // The shift is judged on each axis by itself: 0.9 m in x together with 0.9 m in y brings up no
    // text, 1 m in x alone does.
    if (picked && (std::fabs(arm->BlendPoint.x - pick->x) >= metre || std::fabs(arm->BlendPoint.y - pick->y) >= metre))
      ShowText(11953);
    const double tooClose = 25.0 * metre;
    // The neighbours are taken from the ordered arm table, not from the linked list; empty slots
    // and the arm itself are passed over.
    for (const JunctionArmSlot &slot : junction->ArmTable) {
      if (slot.Arm && slot.Arm != arm && Distance2D(&p, &slot.Arm->BlendPoint) < tooClose) {
        ShowText(10890);
        DropsPLineVertexList(&arm->Alignment);
        return -1;
      }
    }
  }
  // An arm that brings its own number keeps it. Otherwise it gets the next one: with 4 as the
  // highest, the new arm is 5.
  if (arm->ArmIndex < 1) arm->ArmIndex = highest + 1;
  arm->Header.Owner = junction;
  AddToLList(arm, &junction->JunctionArms);
  junction->HostData.LinkedFlags |= kArmsChanged;
  // Zeroing the whole state marks every stage of the junction as out of date, whether or not the
  // caller asked for a recalculation now.
  junction->CalculationState = 0;
  RefreshOpenJunctionEditingDialog();
  if (recalculate) {
    SendArmChange(junction, arm, 2);
    if (junction->Type == JUNCTION_Roundabout) {
      auto *r = static_cast<JunctionRoundabout *>(junction);
      // With kLinkOn cleared, a later RemoveJunctionArm sends no change to the link until
      // something sets the bit again.
      r->ArcadyLinkState = (r->ArcadyLinkState & ~kLinkOn) | kLinkArmsChanged;
      r->ArcadyFlags |= kArcadySent;
    }
    RecalculateJunction(junction, 0);
  }
  return 1;
}

// The polyline from its first vertex to the point at distance along it; the cut segment keeps the
// share of its arc that it covers, the last vertex has bulge 0.
void AppendLeadingPart(sPLine *target, sPLine *source, double distance) {
  sPLineVertex *at = nullptr;
  double along = 0.0;
  sPoint point{};
  // If the cut point cannot be found, the whole source is copied instead of leaving the target
  // empty.
  if (GetPointAlongOnsPLine(source, nullptr, 0.0, 0, 0, distance, &at, &along, &point, nullptr) != 1 || !at) {
    AppendsPLine(target, source, 0);
    return;
  }
  for (const sPLineVertex *v = source->GetFirstVertex(); v; v = v->Next) {
    double bulge = v->Bulge;
    if (v == at) {
      // A share t of an arc has the bulge tan(t * atan(bulge)), not t times the bulge. Half of a
      // half circle (bulge 1) gives tan(22.5 degrees), about 0.414, a quarter circle. A segment of
      // length 0 keeps its bulge and avoids the division.
      const double length = sPLineVertexLength(source, v);
      // Sound behaviour: a cut arc keeps its curvature over the part it covers.
      if (length > 0.0) bulge = std::tan(std::atan(v->Bulge) * std::clamp(along / length, 0.0, 1.0));
    }
    target->Add(&v->Point, bulge, 0, 0, nullptr);
    // The segment holding the cut is the last one copied; the cut point added after the loop
    // closes it.
    if (v == at) break;
  }
  target->Add(&point, 0.0, 0, 0, nullptr);
}

}  // namespace

// ---- Standard defaults ---------------------------------------------------------------------------------

int32_t JunctionArmStandardDefaultRows(const JunctionStandard *standard, std::vector<StandardDefaultRow> *rows) {
  // Works on a copy because the Skip marks depend on the standard while the table is shared. The
  // marks go to rows 0 to 3 by position, so the four lane-width rows must stay first and in this
  // order.
  if (!rows) return 0;
  rows->assign(std::begin(kArmRows), std::end(kArmRows));
  // Both rows of a side write the same member, so exactly one of them may run. A default of 2
  // entry lanes skips row 0 and applies EntryMultiLaneWidth from row 1; 1 lane, or no standard,
  // does the reverse.
  const bool entryMulti = standard && DefaultLanes(standard->Roundabout.Arm.EntryLanes) > 1;
  const bool exitMulti = standard && DefaultLanes(standard->Roundabout.Arm.ExitLanes) > 1;
  (*rows)[0].Skip = entryMulti;
  (*rows)[1].Skip = !entryMulti;
  (*rows)[2].Skip = exitMulti;
  (*rows)[3].Skip = !exitMulti;
  return int32_t(rows->size());
}

// The lengths are in millimetres and scale is database units per millimetre: at factor 1 the
// caller passes 1000, and 50000 becomes 50,000,000 units, or 50 m.
void SetDefaultJunctionArmLaneTurnArrows(JunctionArmLaneTurnArrows *arrows, int32_t entryLanes, double scale) {
  if (!arrows) return;
  arrows->OffsetFromIntersect = 50000.0 * scale;
  arrows->DistanceBeforeCrossWalk = 25000.0 * scale;
  arrows->DistanceAfterCrossWalk = 5000.0 * scale;
  arrows->Length = 3500.0 * scale;
  arrows->Width = 1000.0 * scale;
  static constexpr uint8_t kKinds[6][kJunctionTurnArrowLanes] = {
      {6, 0, 0, 0, 0}, {6, 6, 6, 6, 6}, {3, 4, 4, 4, 4}, {1, 0, 2, 2, 2}, {1, 0, 0, 2, 2}, {1, 1, 0, 2, 2}};
  // The lane count picks the row. Negative counts use row 0 and counts above 5 use row 5, so the
  // index stays inside the table.
  std::memcpy(arrows->ArrowType, kKinds[std::clamp(entryLanes, 0, 5)], kJunctionTurnArrowLanes);
}

void SetDefaultLaneTurnArrows(JunctionArm *arm, const RoundaboutLaneTurnArrowsDesign *design) {
  if (!arm || !design) return;
  // The count leaves out the additional lane and is read from the arm as it is now, so the
  // standard's lane count has to be in place before this call.
  const int32_t n = arm->TotalEntryLanes(false);
  uint8_t *kinds = arm->LaneTurnArrows.ArrowType;
  std::memset(kinds, 0, kJunctionTurnArrowLanes);
  int32_t given = 1;
  if (n < 2) {
    kinds[0] = 6;
  } else {
    // The last design serves five lanes and more. The number copied is held to
    // kJunctionTurnArrowLanes, so a larger lane count cannot write past the arm's array.
    const uint8_t *from = n == 2 ? design->TwoLaneArrowType
                          : n == 3 ? design->ThreeLaneArrowType
                          : n == 4 ? design->FourLaneArrowType
                                   : design->FiveLaneArrowType;
    given = std::min(n, kJunctionTurnArrowLanes);
    std::memcpy(kinds, from, size_t(given));
  }
  // The slots beyond the lanes repeat the last kind given, so with three lanes every later slot
  // has the kind of the third. At least one kind has been set in either branch, which keeps the
  // index given - 1 from falling below 0.
  for (int32_t i = given; i < kJunctionTurnArrowLanes; ++i) kinds[i] = kinds[given - 1];
}

void SetJunctionArmSlipLaneStandardDefaults(Junction *junction, JunctionArm *arm, JunctionStandard *standard) {
  if (!junction || !arm || !standard || standard->Type != JUNCTION_Roundabout) return;
  JunctionArmSlipLane &lane = arm->ArmSlipLane;
  // The arm's type is brought into range before it serves as an index; the type stored in the arm
  // is not changed.
  const int32_t type = std::clamp(lane.General.SlipLaneType, 0, kStandardSlipLanes - 1);
  const RoundaboutSlipLaneDesign &d = standard->Roundabout.SlipLane[type];
  const RoundaboutSlipLaneElevationsDesign &e = standard->Roundabout.SlipLaneElevations;
  // The two new-lane numbers are set first because they choose which entry and exit part of the
  // design is read below. Taken later, the parts would still follow the arm's previous numbers.
  arm->SetSlipLaneEntryNewLaneNumberValue(d.EntryNewLaneNumber);
  arm->SetSlipLaneExitNewLaneNumberValue(d.ExitNewLaneNumber);
  arm->SetSlipLaneMiddleCurveIsArcOnly((standard->Options >> kOptionSlipMiddleArcBit) & 1u);
  lane.Curve.hasSlipLaneIsland = d.Curve.hasSlipLaneIsland;
  const RoundaboutSlipLanePartDesign &in = d.Entry[std::clamp(lane.Entry.EntryNewLaneNumber, 0, kStandardSlipLaneParts - 1)];
  const RoundaboutSlipLanePartDesign &out = d.Exit[std::clamp(lane.Exit.ExitNewLaneNumber, 0, kStandardSlipLaneParts - 1)];
  lane.Entry.EntryAdjustCurbOffsetWithFlare = in.AdjustCurbOffsetWithFlare;
  lane.Exit.ExitAdjustCurbOffsetWithFlare = out.AdjustCurbOffsetWithFlare;
  const double length = JunctionDefaultScale(junction, JDSCALE_Length, false);
  const double ratio = JunctionDefaultScale(junction, JDSCALE_Ratio, false);
  const double percent = JunctionDefaultScale(junction, JDSCALE_Percent, false);
  // Each row pairs a value of the standard with the arm member it fills and the factor that brings
  // it to the arm's units. Entry values come from in, exit values from out. No count is passed on,
  // so the row of nulls has to stay last.
  const DesignStandardsValueRow rows[] = {
      {&d.InnerLaneWidth, 2, DSV_Default, &lane.General.InnerLaneWidth, length, 0},
      {&d.OuterLaneWidth, 2, DSV_Default, &lane.General.OuterLaneWidth, length, 0},
      {&in.RegionLength, 2, DSV_Default, &lane.Entry.EntryDecelerationRegionLength, length, 0},
      {&in.OuterFlareLengthRatio, 2, DSV_Default, &lane.Entry.EntryOuterFlareLengthRatio, ratio, 0},
      {&in.GapLength, 2, DSV_Default, &lane.Entry.EntryGapLength, length, 0},
      {&in.DistanceFromRoundel, 2, DSV_Default, &lane.Entry.EntryDistanceFromRoundel, length, 0},
      {&in.InnerFlareRadius, 2, DSV_Default, &lane.Entry.EntryInnerFlareRadius, length, 0},
      {&in.OuterFlareRadius, 2, DSV_Default, &lane.Entry.EntryOuterFlareRadius, length, 0},
      {&in.InnerTaperLengthRatio, 2, DSV_Default, &lane.Entry.EntryInnerTaperLengthRatio, ratio, 0},
      {&d.Curve.InnerCurbOffset, 2, DSV_Default, &lane.Curve.InnerCurbOffset, length, 0},
      {&d.Curve.OuterCurbOffset, 2, DSV_Default, &lane.Curve.OuterCurbOffset, length, 0},
      {&d.Curve.EntryRadius, 2, DSV_Default, &lane.Curve.EntryRadius, length, 0},
      {&d.Curve.MiddleRadius, 2, DSV_Default, &lane.Curve.MiddleRadius, length, 0},
      {&d.Curve.ExitRadius, 2, DSV_Default, &lane.Curve.ExitRadius, length, 0},
      {&d.Curve.EntryIslandRadius, 2, DSV_Default, &lane.Curve.EntryIslandRadius, length, 0},
      {&d.Curve.ExitIslandRadius, 2, DSV_Default, &lane.Curve.ExitIslandRadius, length, 0},
      {&d.Curve.EntryIslandWidth, 2, DSV_Default, &lane.Curve.EntryIslandWidth, length, 0},
      {&d.Curve.ExitIslandWidth, 2, DSV_Default, &lane.Curve.ExitIslandWidth, length, 0},
      {&d.Curve.MaxIslandWidth, 2, DSV_Default, &lane.Curve.MaxIslandWidth, length, 0},
      {&out.RegionLength, 2, DSV_Default, &lane.Exit.ExitAccelerationRegionLength, length, 0},
      {&out.OuterFlareLengthRatio, 2, DSV_Default, &lane.Exit.ExitOuterFlareLengthRatio, ratio, 0},
      {&out.GapLength, 2, DSV_Default, &lane.Exit.ExitGapLength, length, 0},
      {&out.DistanceFromRoundel, 2, DSV_Default, &lane.Exit.ExitDistanceFromRoundel, length, 0},
      {&out.InnerFlareRadius, 2, DSV_Default, &lane.Exit.ExitInnerFlareRadius, length, 0},
      {&out.OuterFlareRadius, 2, DSV_Default, &lane.Exit.ExitOuterFlareRadius, length, 0},
      {&out.InnerTaperLengthRatio, 2, DSV_Default, &lane.Exit.ExitInnerTaperLengthRatio, ratio, 0},
      {&e.MiddleElevationAdjustment, 2, DSV_Default, &lane.Elevations.MiddleElevationAdjustment, length, 0},
      {&e.EntryElevationAdjustment, 2, DSV_Default, &lane.Elevations.EntryElevationAdjustment, length, 0},
      {&e.EntryElevationAdjustmentOffset, 2, DSV_Default, &lane.Elevations.EntryElevationAdjustmentOffset, length, 0},
      {&e.ExitElevationAdjustment, 2, DSV_Default, &lane.Elevations.ExitElevationAdjustment, length, 0},
      {&e.ExitElevationAdjustmentOffset, 2, DSV_Default, &lane.Elevations.ExitElevationAdjustmentOffset, length, 0},
      {&e.EntryTranstionDistance, 2, DSV_Default, &lane.Elevations.EntryTranstionDistance, length, 0},
      {&e.EntryRegionCrossfall, 2, DSV_Default, &lane.Elevations.EntryRegionCrossfall, percent, 0},
      {&e.EntryCurveTranstionDistance, 2, DSV_Default, &lane.Elevations.EntryCurveTranstionDistance, length, 0},
      {&e.EntryCurveCrossfall, 2, DSV_Default, &lane.Elevations.EntryCurveCrossfall, percent, 0},
      {&e.MiddleCurveCrossfall, 2, DSV_Default, &lane.Elevations.MiddleCurveCrossfall, percent, 0},
      {&e.ExitTranstionDistance, 2, DSV_Default, &lane.Elevations.ExitTranstionDistance, length, 0},
      {&e.ExitRegionCrossfall, 2, DSV_Default, &lane.Elevations.ExitRegionCrossfall, percent, 0},
      {&e.ExitCurveTranstionDistance, 2, DSV_Default, &lane.Elevations.ExitCurveTranstionDistance, length, 0},
      {&e.ExitCurveCrossfall, 2, DSV_Default, &lane.Elevations.ExitCurveCrossfall, percent, 0},
      {nullptr, 0, 0, nullptr, 0.0, 0},
  };
  GetDesignStandardsValues(rows);
}

// Works in layers: fixed values that hold without any standard, then the options and default rows
// of a roundabout standard over them, then the slip lanes. A standard of another type leaves the
// fixed values standing.
void SetJunctionArmStandardDefaults(Junction *junction, JunctionArm *arm, JunctionStandard *standard) {
  if (!arm) return;
  arm->CalculationFlags = 0;
  arm->Flags |= kNewArmFlags;
  arm->Flags2 |= kNewArmFlags2;
  // A width the arm already has is kept, unlike the values below, which are overwritten on every
  // call.
  if (arm->CurbWidth == 0.0) arm->CurbWidth = kNewCurbWidth;
  // The lane counts are set before the turn arrows further down, which take their row from the
  // entry lane count.
  arm->SetEntryLanesValue(1);
  arm->SetExitLanesValue(1);
  arm->SetApproachLanesValue(1);
  arm->SetDepartLanesValue(1);
  arm->EntryLaneWidth = arm->ExitLaneWidth = Metres(junction, 3.5);
  arm->EntryIslandRadius = arm->ExitIslandRadius = Metres(junction, 50.0);
  arm->EntryLineRadius = arm->ExitLineRadius = Metres(junction, 60.0);
  arm->DeviationPointOffset = Metres(junction, 0.5);
  arm->RoadApproachLaneWidth = arm->RoadExitLaneWidth = Metres(junction, 3.0);
  arm->RoadCentreGapWidth = 0.0;
  arm->Deflection = 0.0;
  arm->EntryExitRadius = Metres(junction, 10.0);
  JunctionIsland &island = arm->SplitterIsland;
  for (JunctionIslandArc *a : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) {
    a->Radius = 0.0;
    a->InnerOffset = a->OuterOffset = Metres(junction, 0.5);
  }
  for (int32_t g = 0; g < 4; ++g) {
    island.ArcGroups[g].OffsetA = island.ArcGroups[g].OffsetB = Metres(junction, 0.5);
    // Groups 0 and 1 belong to the entry and exit kerbs and get a fillet of 0.2 m; the two tail
    // groups start without one. The inscribed-circle kerb of the standard can fill both tail
    // groups later.
    island.ArcGroups[g].FilletRadius = g < 2 ? Metres(junction, 0.2) : 0.0;
  }
  island.Flags = kNewIslandFlags;
  arm->EntryCrossing.MarkingWidth = arm->ExitCrossing.MarkingWidth = Metres(junction, 0.15);
  // Borrowed from the junction, not copied: the arm must not outlive the junction, and an arm
  // handed to another junction needs this pointer set again.
  arm->VehiclePathSettings = junction ? &junction->VehiclePathSettings : nullptr;
  SetDefaultJunctionArmLaneTurnArrows(&arm->LaneTurnArrows, arm->TotalEntryLanes(false), 1000.0 * Factor(junction));
  if (standard && standard->Type == JUNCTION_Roundabout) {
    ApplyArmOptions(arm, standard->Options);
    arm->EntryCrossing.Type = standard->EntryCrossingType;
    arm->ExitCrossing.Type = standard->ExitCrossingType;
    arm->SplitterIsland.Crossing.Type = standard->IslandCrossingType;
    std::vector<StandardDefaultRow> rows;
    const int32_t count = JunctionArmStandardDefaultRows(standard, &rows);
    ApplyStandardDefaultRows(junction, standard, arm, rows.data(), count, true);
    // Has to follow the default rows, which may have changed EntryLanes from the 1 set above; a
    // standard with three lanes then gets its three-lane arrows.
    if (HasLaneTurnArrowDesign(standard)) SetDefaultLaneTurnArrows(arm, &standard->Roundabout.LaneTurnArrows);
  }
  SetJunctionArmSlipLaneStandardDefaults(junction, arm, standard);
}

int32_t ValidateJunctionNewStandardDefaults(Junction *junction, JunctionStandard *standard) {
  if (!junction) return 1;
  JunctionStandard *use = standard ? standard : junction->Standard;
  for (auto *arm = static_cast<JunctionArm *>(junction->JunctionArms.Head); arm; arm = NextRecord(arm)) {
    const JunctionArmSlipLaneGeneral &g = arm->ArmSlipLane.General;
    // A total of 0 marks slip lanes whose design was never filled in. The outer width counts only
    // for types other than 0: a type 0 arm with inner width 0 and outer width 3.5 m is therefore
    // filled, while one with any inner width is left alone.
    const double width = g.InnerLaneWidth + (g.SlipLaneType != 0 ? g.OuterLaneWidth : 0.0);
    if (width == 0.0) SetJunctionArmSlipLaneStandardDefaults(junction, arm, use);
  }
  return 1;
}

// ---- Creating, adding and removing arms ----------------------------------------------------------------

int32_t CreateJunctionArm(Junction *junction, JunctionArm **out, const CADObjectIdentifier *alignment,
                          const char16_t *suffix) {
  // Makes a free-standing arm: the owner is noted, but the arm is in no list until AddJunctionArm
  // takes it. Until then the caller has to keep hold of it.
  if (!out) return -1;
  auto *arm = static_cast<JunctionArm *>(ALLOCATE_RECORD(STRUCTID_JunctionArm, int32_t(sizeof(JunctionArm))));
  if (!arm) return -1;
  arm->Header.Owner = junction;
  arm->HUD.InitialiseTable();
  GetsCharGUID(&arm->GUID);
  const bool suffixed = suffix && suffix[0];
  // At most one candidate per arm of the list is taken, so the search ends.
  for (int32_t n = 1; !arm->Name; ++n) {
    sChar *candidate = nullptr;
    CoreStringTosChar(SCHAR_TAG, &candidate, 10940, WFormatString(u"%li", n).c_str(), nullptr, nullptr, nullptr);
    // The suffix is joined on before the comparison, so the whole name has to be unique and not
    // the number: number 1 with a new suffix is free even when plain number 1 is taken.
    if (suffixed) {
      AddTosChar(SCHAR_TAG, &candidate, u" - ");
      AddTosChar(SCHAR_TAG, &candidate, suffix);
    }
    bool taken = false;
    for (auto *other = junction ? static_cast<JunctionArm *>(junction->JunctionArms.Head) : nullptr; other && !taken;
         other = NextRecord(other))
      taken = WStrICmp(sCharPtr(other->Name), sCharPtr(candidate)) == 0;
    // The comparison ignores case. A name already in use is freed before the next number is tried,
    // while a free one passes to the arm, which also ends the loop.
    if (taken)
      DropsChar(&candidate);
    else
      arm->Name = candidate;
  }
  // The identifier is copied by the host's own routine where there is one; its raw bytes are
  // copied only when that service is absent.
  if (alignment && CopyCADObjectId(&arm->AlignmentCADObjectID, alignment) == kServiceAbsent)
    std::memcpy(&arm->AlignmentCADObjectID, alignment, sizeof *alignment);
  // A junction without a standard, or no junction at all, still gets the program's default
  // standard.
  JunctionStandard *standard = junction && junction->Standard ? junction->Standard : GetDefaultJunctionStandard(0);
  SetJunctionArmStandardDefaults(junction, arm, standard);
  arm->ConflictMethod = 1;
  arm->ArmNameIndex = -1;
  if (junction) junction->HUDData.Display.HudFlags |= 0x2;
  arm->HUD.HudFlags |= 0x2;
  arm->HUD.DisplayFlags |= 0x20;
  *out = arm;
  return 1;
}

// The first gate for a new arm: there must be room in the list and an alignment of some length.
// Everything that concerns the blend point is left to InsertJunctionArm, whose answer is passed
// on.
int32_t AddJunctionArm(Junction *junction, JunctionArm *arm, uint8_t recalculate, const sPoint *pick,
                       const sPLine *alignment, int32_t flags) {
  if (!junction || !arm) return -1;
  const bool room = CountJunctionArmList(junction) < uint32_t(kJunctionMaxArms);
  if (room) {
    // Without an alignment argument the arm's own, set earlier for instance by
    // SetJunctionArmAlignment, is used.
    if (alignment) CopysPline(&arm->Alignment, alignment, __FILE__, __LINE__, false, nullptr, nullptr);
    if (sPLineLength(&arm->Alignment, nullptr) != 0.0) {
      if (junction->Type != JUNCTION_Roundabout && junction->Type != JUNCTION_Intersection) return -1;
      return InsertJunctionArm(junction, arm, recalculate, pick, (flags & kAddJunctionArmFromStream) != 0);
    }
  }
  // One exit serves two refusals: text 10223 for an alignment without length, which
  // InsertJunctionArm shows as well, and 10887 for a junction that is already full.
  ShowText(room ? 10223 : 10887);
  DropsPLineVertexList(&arm->Alignment);
  return -1;
}

// Puts the blend point on the alignment at the place nearest to the given point and turns the
// alignment so that it runs towards the centre there. The kerb lines count on that direction, as
// the right of travel is found from it. With an empty alignment nothing changes.
void SetArmBlendPoint(Junction *junction, JunctionArm *arm, const sPoint *centre, const sPoint *point) {
  if (!junction || !arm || !centre || !point || arm->Alignment.Vertexes() == 0) return;
  sPoint nearest{};
  double direction = 0.0;
  if (MinDistanceTosPLine(&arm->Alignment, point, &nearest, nullptr, nullptr, nullptr, &direction) != 1) return;
  arm->BlendPoint = nearest;
  // The dot product of the travel direction and the way to the centre: negative means the line
  // runs away from the junction. Reversing the line turns its direction by half a turn, so the
  // angle has to follow.
  if (std::cos(direction) * (centre->x - nearest.x) + std::sin(direction) * (centre->y - nearest.y) < 0.0) {
    ReversesPLine(&arm->Alignment);
    direction += GEN_PI;
  }
  // fmod keeps the sign of its argument, hence the correction for negative values. A direction of
  // 5.5 reversed is 8.64 and is stored as 2.36. A tiny negative value can round up to a full turn
  // and is then stored as 0.
  double angle = std::fmod(direction, GEN_TWO_PI);
  if (angle < 0.0) angle += GEN_TWO_PI;
  arm->BlendPointAngle = angle >= GEN_TWO_PI ? 0.0 : angle;
  arm->Flags |= ARM_BlendPointPlaced;
}

// One step of dragging: it places the point and marks the results as out of date, but rebuilds
// nothing; the caller has to start the recalculation.
int32_t AdjustJunctionArmBlendPoint(Junction *junction, JunctionArm *arm, const sPoint *point) {
  if (!junction || !arm || !point) return -1;
  sPoint drag = *point;
  const double dx = drag.x - junction->Location.x, dy = drag.y - junction->Location.y;
  const double d = std::hypot(dx, dy);
  // An unset outer circle (0) bounds nothing.
  if (junction->OuterRadius > 0.0 && d > junction->OuterRadius) {
    // The point is drawn back along its ray from the centre: an offset of (300,400) has length
    // 500, and with an outer radius of 100 it becomes (60,80).
    drag.x = junction->Location.x + dx * junction->OuterRadius / d;
    drag.y = junction->Location.y + dy * junction->OuterRadius / d;
  }
  SetArmBlendPoint(junction, arm, &junction->Location, &drag);
  ResetArmCalculationFlags(arm);
  junction->CalculationState &= ~(1u | 4u);
  if (ShowJunctionDragDimensions(junction)) {
    // Measured to the blend point as placed, which lies on the alignment and can be some way from
    // the cursor.
    const double distance = std::hypot(arm->BlendPoint.x - junction->Location.x, arm->BlendPoint.y - junction->Location.y);
    SetJunctionDimension(junction, 4, &junction->Location, &arm->BlendPoint, distance, nullptr, 0);
  }
  return 1;
}

// The order matters: the link and the three Drop calls need the arm while it still exists, then
// the pointers to it in the table and the surface records are cleared, and only then is it
// deleted. A new reference to arms held in the junction has to be cleared before the deletion too.
int32_t RemoveJunctionArm(Junction *junction, JunctionArm *arm, uint8_t recalculate, uint32_t recalculationFlags) {
  if (!junction || !arm) return -1;
  if (!junction->JunctionArms.Head) {
    DisplayCADResourceIDText(10834, nullptr, nullptr, nullptr, nullptr);
    return -1;
  }
  if (junction->Type == JUNCTION_Roundabout && (static_cast<JunctionRoundabout *>(junction)->ArcadyLinkState & kLinkOn))
    SendArmChange(junction, arm, 1);
  DropArmSignLocations(junction, arm);
  DropArmVisibility(junction, arm);
  DropArmLinage(junction, arm);
  // The table keeps its used slots packed; the next recalculation orders it anew.
  int32_t used = 0;
  // Packs in place: used never runs ahead of s, so no slot is overwritten before it is read. Slots
  // A, B, C without B become A, C and an empty one, and the loop below blanks whatever is left at
  // the end.
  for (int32_t s = 0; s < kJunctionArmSlots; ++s)
    if (junction->ArmTable[s].Arm != arm) junction->ArmTable[used++] = junction->ArmTable[s];
  for (int32_t s = used; s < kJunctionArmSlots; ++s) junction->ArmTable[s] = JunctionArmSlot{};
  // The surface records are not moved up like the table; the record stays in its place and only
  // loses its arm.
  for (JunctionArmSurfaceConstruction &record : junction->SurfaceConstruction.Arms)
    if (record.Arm == arm) record.Arm = nullptr;
  // From here on the arm must not be touched; what follows uses the junction alone.
  DeleteJunctionArm(&arm);
  junction->HostData.LinkedFlags |= kArmsChanged;
  if (recalculate) {
    junction->CalculationState &= ~kGeometryValid;
    RecalculateJunction(junction, recalculationFlags);
  }
  return 1;
}

// ---- Alignments ------------------------------------------------------------------------------------------

int32_t SetJunctionArmAlignment(JunctionArm *arm, const DwgEntityPLine *polyline) {
  // A plain replacement of the vertices: no lead-outs are added, the direction is not checked and
  // the blend point is not moved. AddJunctionArm does these things when it takes the arm without
  // an alignment argument.
  if (!arm || !polyline) return -1;
  DropsPLineVertexList(&arm->Alignment);
  for (const sPLineVertex *v = polyline->PLine.GetFirstVertex(); v; v = v->Next)
    arm->Alignment.Add(&v->Point, v->Bulge, 0, 0, nullptr);
  return 1;
}

int32_t UpdateJunctionArmAlignment(Junction *junction, int32_t armNumber, const sPLine *polyline, uint8_t recalculate,
                                   uint8_t compareOnly, uint32_t recalculationFlags) {
  if (!junction || !polyline) return -1;
  JunctionArm *arm = FindJunctionArmByIndex(junction, armNumber, false);
  if (!arm) return -1;
  // Changes nothing in this mode: 1 means that the polylines differ and -1 that they are equal.
  // The same -1 also stands for a missing arm, so a caller cannot tell those two apart.
  if (compareOnly) {
    const sPLineVertex *a = arm->Alignment.GetFirstVertex(), *b = polyline->GetFirstVertex();
    for (; a && b; a = a->Next, b = b->Next) {
      if (!(a->Bulge == b->Bulge && a->Point.x == b->Point.x && a->Point.y == b->Point.y && a->Point.z == b->Point.z))
        return 1;
    }
    // The loop stops at the shorter list, so a vertex left over on either side is a difference.
    return a || b ? 1 : -1;
  }
  // The old position is carried over to the new line, where SetArmBlendPoint finds the nearest
  // point to it. The polyline itself is taken as it is, without new lead-outs.
  const sPoint oldBlend = arm->BlendPoint;
  CopysPline(&arm->Alignment, polyline, __FILE__, __LINE__, false, nullptr, nullptr);
  SetArmBlendPoint(junction, arm, &junction->Location, &oldBlend);
  arm->CalculationFlags = 0;
  junction->CalculationState = 0;
  if (recalculate) RecalculateJunction(junction, recalculationFlags);
  return 1;
}

int32_t JunctionProcessArmAlignment(Junction *junction, const sPLine *picked, DwgEntityPLine *first,
                                    DwgEntityPLine *second, int32_t *count) {
  if (!junction || !picked || !first) return -1;
  // A working copy, because the line is reversed below and the picked polyline must stay as it was
  // drawn.
  sPLine line;
  for (const sPLineVertex *v = picked->GetFirstVertex(); v; v = v->Next) line.Add(&v->Point, v->Bulge, 0, 0, nullptr);
  if (line.Vertexes() == 0) return -1;
  int32_t found = 0;
  // Short steps of 0.3 m let the circle be tested vertex by vertex, arcs included. The dense copy
  // serves only for finding the crossings; the pieces are cut from line and so keep their true
  // arcs.
  DwgEntityPLine *dense = DensifyPolylineToRecord(&line, 0.3 * kMetre * Factor(junction), false);
  // Without the dense copy no crossing can be looked for, so the whole line is handed over as one
  // arm.
  if (!dense) {
    AppendsPLine(&first->PLine, &line, 0);
    found = 1;
  } else {
    const sPoint &c = junction->Location;
    const double r = junction->InnerRadius;
    const sPLineVertex *head = dense->PLine.GetFirstVertex(), *tail = dense->PLine.GetLastVertex();
    // A first vertex on the circle counts as inside here, while the walks below look for vertices
    // strictly within it. A line that starts inside has no crossing to count at this end, so found
    // stays 0.
    const bool startInside = Distance2D(&head->Point, &c) <= r;
    const sPLineVertex *startCross = startInside ? head : nullptr;
    for (const sPLineVertex *v = head; !startCross && v; v = v->Next)
      if (Distance2D(&v->Point, &c) < r) {
        startCross = v;
        found = 1;
      }
    const bool endInside = tail != head && Distance2D(&tail->Point, &c) <= r;
    const sPLineVertex *endCross = endInside ? tail : nullptr;
    if (endInside) {
      // An end inside adds nothing when the walk from the start has already found the way in, or
      // when the start lies inside as well. Otherwise the end itself serves as the crossing.
      if (!startCross) ++found;
    } else {
      for (const sPLineVertex *v = tail; v && v != head; v = v->Prev)
        if (Distance2D(&v->Point, &c) < r) {
          endCross = v;
          ++found;
          break;
        }
    }
    const sPoint start = line.GetFirstVertex()->Point, end = line.GetLastVertex()->Point;
    // Two crossings are only possible with both ends outside: the line passes through the junction
    // and gives two arms. The reversal makes the second one run from its outer end inwards like
    // the first. Without a second record that piece is dropped, though the count still says 2.
    if (found == 2) {
      AppendLeadingPart(&first->PLine, &line, Distance2D(&start, &startCross->Point));
      ReversesPLine(&line);
      if (second) AppendLeadingPart(&second->PLine, &line, Distance2D(&end, &endCross->Point));
    } else if (found == 1 && !startInside) {
      // The crossing is the start walk's, or the end itself when only the end lies on the circle.
      const sPLineVertex *cross = startCross ? startCross : endCross;
      AppendLeadingPart(&first->PLine, &line, Distance2D(&start, &cross->Point));
    } else if (found == 1) {
      // Here the start is inside and the end outside, so the line is turned round to begin at its
      // outer end.
      ReversesPLine(&line);
      AppendLeadingPart(&first->PLine, &line, Distance2D(&end, &endCross->Point));
    } else if (!(startInside && endInside)) {
      // No crossing found: the line is taken whole, unless both ends lie inside, in which case no
      // arm comes of it and first stays as it was.
      AppendsPLine(&first->PLine, &line, 0);
    }
    // Freed only now because startCross and endCross point into it.
    DropDwgEntity(&dense->Entity);
  }
  if (count) *count = found;
  DropsPLineVertexList(&line);
  return -1;
}

// ---- Deflection and layers -------------------------------------------------------------------------------

double GetMaxArmDeflection(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return 0.0;
  const double icr = InscribedRadius(junction);
  sPoint deviation{}, centre{}, tangent{}, direction{};
  double angle = 0.0, radius = 0.0, largest = 0.0;
  bool straight = false;
  // The deflection is mirrored for left-hand traffic, so that the same stored value bends the arm
  // to the matching side.
  const double deflection = junction->HostData.DrivingConvention == kDriveRightHand ? arm->Deflection : -arm->Deflection;
  const double millimetre = MelbrinCadEntity::_1mm(junction);
  // Half the inscribed radius is the answer whenever the curve cannot be worked out, here for want
  // of a deviation point and below for want of a deflection curve.
  if (!GetArmDeviationPoint(junction, arm, &deviation, &angle)) return icr / 2.0;
  const sPoint unit{std::cos(angle), std::sin(angle), 0.0};
  const double distance = DistanceAlongOffsetChord(icr, icr, arm->StraightSectionLength);
  if (!CalcArmDeflectionCurve(&deviation, &unit, &junction->Location, distance, icr, deflection, millimetre, &centre,
                              &radius, &tangent, &direction, &largest, &straight))
    return icr / 2.0;
  // Held 1 mm short of the inscribed radius: with a radius of 20 m a computed 25 m comes back as
  // 19.999 m.
  return std::min(largest, icr - millimetre);
}

int32_t GetJunctionLayerName(DoFuncData *context, sChar **out, int32_t *flag) {
  if (flag) *flag = 0;
  if (!context) return -1;
  void *entity = context->CurrentObject;
  const StyleAttrib *attribute = nullptr;
  // The attribute is looked up only for a valid object and a context that names one. Without it
  // the layer comes from the style's prefix alone, and the entity itself is checked by
  // BuildJunctionLayerName.
  if (MelbrinCadEntity *head = VoidIsValidMelbrinCadEntity(entity); head && context->Attributes)
    attribute = GetReportStyleAttrib(nullptr, head, context->Attributes->AttribTypeID);
  return BuildJunctionLayerName(entity, attribute, out, flag);
}

int32_t BuildJunctionLayerName(void *entity, const StyleAttrib *attribute, sChar **out, int32_t *flag) {
  if (flag) *flag = 0;
  if (!out) return -1;
  // The old text is freed before any check on the entity, so a refused object leaves no stale name
  // behind.
  DropsChar(out);
  MelbrinCadEntity *head = VoidIsValidMelbrinCadEntity(entity);
  if (!head || !IsJunctionObject(entity)) return -1;
  // Layer 0 is the name when the style supplies none. The result is then -1 although the text is
  // still written, so a caller can tell a fallback from a layer set in the style.
  std::u16string name = u"0";
  int32_t result = -1;
  GetReportStyleAttrib(nullptr, head, attribute ? attribute->ID : 0);
  const ReportingStyle *style = head->HostData.ReportingStylePtr;
  const char16_t *layer = style ? sCharPtr(style->LayerNamePrefix) : u"";
  if (layer[0]) {
    result = 1;
    name = layer;
    // Only the first # is replaced by the object's ID: a prefix of JN-# with ID 12 becomes JN-12.
    const size_t hash = name.find(u'#');
    if (hash != std::u16string::npos) name.replace(hash, 1, WFormatString(u"%li", head->HostData.ID));
    const char16_t *own = attribute ? sCharPtr(attribute->LayerName) : u"";
    // A leading + adds the attribute's name to the prefix, any other name replaces it: after
    // JN-12, the name +-KERB gives JN-12-KERB and KERB gives just KERB.
    if (own[0] == u'+')
      name += own + 1;
    else if (own[0])
      name = own;
  }
  const DrawingSettings *settings = head->HostData.Settings;
  // Layers of an externally referenced drawing are named with the drawing's name and a bar in
  // front. This comes last, so that it also covers the fallback layer and a replaced name.
  if (settings && settings->IsExternalReference) name = std::u16string(settings->ExternalReferenceName) + u"|" + name;
  CopyTosChar(SCHAR_TAG, out, name.c_str());
  return result;
}
