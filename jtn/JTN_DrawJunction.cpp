/*
** The junction drawing (jtn/JTN_DRAW.h): DrawJunction and its element painters, which draw what the
** recalculation stored in the junction and arm records through the drawing context, each element with
** its report-style attribute (9001-9005 warnings, 20001-20043 geometry). Owns no record.
**
** Surprising on purpose:
**   - Drawing writes into the junction: CirculatoryLanes below 1 becomes 1, and the dimensions shown once
**     (0x400) are cleared after each draw.
**   - A few elements are drawn whatever their attribute says: the markers, the circles of a roundabout
**     without arms (or whose arms do not meet it), the reference lines of left-out arms and the lane
**     turn-arrow boxes (yellow, no attribute).
**   - While the junction is dragged, texts, capacity-model labels and apron chevrons are left out, and an
**     arm whose kerb offset is 0 shows its kerb instead of its outer definition line.
**   - The suspect capacity-model values are the junction's own warning list (WarningSymbols); the
**     calculation's warnings are those of its host data.
**   - An arm's alignment is drawn once and without the kilometre the arm editing adds at each end: up to
**     the line square to the arm at its intersect point, or whole for an arm left out of the calculation.
**   - The lines go out with their arcs as true arcs, found in the chords the calculation keeps (not while
**     dragged), and the crown lines leave out the island and apron circles the body draws itself.
*/
#include "jtn/JTN_DRAW.h"

#include "HOST/VRX/OE_DoFuncData.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_styles.h"
#include "db/DB_StandardObject.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_gengrip.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_COLOUR.h"
#include "general/GEN_PLANE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_TurnArrows.h"
#include "jtn/JTN_Warnings.h"
#include "viz/VIZ_MAIN.h"

#include <algorithm>
#include <cmath>

namespace {

// Report-style attributes of the junction drawing.
enum JunctionDrawAttribute : int32_t {
  JDA_WarningSymbols = 9001,
  JDA_WarningFloatingText = 9002,
  JDA_WarningText = 9005,
  JDA_AdjustedAlignment = 20001,
  JDA_Alignment = 20002,
  JDA_LaneCentreLine = 20003,
  JDA_EdgeLine = 20005,
  JDA_LaneSeparator = 20006,
  JDA_KerbLine = 20007,
  JDA_IslandKerb = 20008,
  JDA_SplitterKerb = 20009,
  JDA_YieldLine = 20010,
  JDA_Crosswalk = 20011,
  JDA_OverallFastestLine = 20012,
  JDA_FastestLine = 20013,
  JDA_Debug = 20014,
  JDA_RumbleStrips = 20015,
  JDA_DeleteSymbol = 20016,
  JDA_Dimensions = 20017,
  JDA_Apron = 20019,
  JDA_SpeedStriping = 20020,
  JDA_SuspectValues = 20021,
  JDA_RoadName = 20022,
  JDA_CirculatorySeparator = 20024,
  JDA_AddSymbol = 20025,
  JDA_ConflictPath = 20028,
  JDA_ConflictTangent = 20029,
  JDA_CrownLines = 20032,
  JDA_SpiralPoints = 20033,
  JDA_LaneYieldLine = 20042,
  JDA_MaximumEntryRadius = 20043,
};

// TraceFlags bits read here.
constexpr uint32_t kTraceExtendedInnerLines = 1u << 2;
constexpr uint32_t kTraceCrownLines = 1u << 24;
constexpr uint32_t kTraceHiddenFastestLines = 1u << 26;
constexpr uint32_t kTraceCircles = 1u << 28;
constexpr uint32_t kTraceLines = 1u << 29;
// Junction::Flags2: the visibility records are shown.
constexpr uint32_t kJunctionShowVisibility = 1u << 1;
// HUDData.Flags: the tables are drawn with the body, not with each arm.
constexpr uint32_t kHUDWithBody = 1u << 4;
// HUDData.Flags2: the maximum entry radius is shown.
constexpr uint32_t kHUDMaximumEntryRadius = (1u << 4) | (1u << 5);
// JunctionArm::Flags2 bits.
constexpr uint32_t kArmLaneYieldTeeth = 1u << 1;
constexpr uint32_t kArmTurnArrowBoxes = 1u << 8;
// JunctionArm::Flags: a left-out arm is shown by its blend point.
constexpr uint32_t kArmShownByBlendPoint = 1u << 26;
// The island's failure bits; an island crossing's unsound bits.
constexpr uint32_t kIslandFailed = 0x1C00;
constexpr uint32_t kIslandCrossingUnsound = 0x702;
// A dimension shown for one draw only.
constexpr uint32_t kDimensionShownOnce = 0x400;
// The crown-line configuration (Junction::CrownLines.Flags).
constexpr uint32_t kCrownLinesEnabled = 1u << 0;
constexpr uint32_t kCrownLinesSecondary = 1u << 2;
constexpr uint32_t kCrownLinesIslandToIsland = 1u << 3;

// The straight the arm editing adds at each end of an alignment: a kilometre and the junction's outer search
// radius, in the alignment's own direction (shares of a kilometre and radians of slack).
constexpr double kEditingExtensionShare = 1.0 - 1e-9;
constexpr double kEditingExtensionTurn = 1e-7;

constexpr int32_t kApronChevrons = 35;
constexpr double kChevronTurnDegrees = 6.0;
constexpr int32_t kYellowColourCode = 2;

bool Stopped(const DoFuncData *context) { return context->Aborted != 0; }

bool Visible(Junction *junction, int32_t id) { return IsJunctionStyleAttribVisible(junction, id, nullptr, nullptr); }

JunctionRoundabout *RoundaboutOf(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

sPoint Along(const sPoint &p, double distance, double angle) {
  sPoint out{};
  VectorEnd(&p, distance, angle, &out);
  return out;
}

// Every line of the junction body goes out with its arcs as true arcs, so that a CAD program reads their
// radii; the calculation keeps them as chords.
void Line(DoFuncData *context, Junction *junction, int32_t id, const sPLine &line, JunctionArm *owner = nullptr) {
  DrawJunctionTrueCurve(context, junction, owner, id, &line);
}

void Circle(DoFuncData *context, Junction *junction, int32_t id, double radius) {
  DrawJunctionCircle(context, junction, nullptr, id, 0, &junction->Location, radius);
}

// ---- Arms ---------------------------------------------------------------------------------------------------

// The end segment from `from` towards `to` (the neighbouring vertex) was added by the arm editing: straight,
// at least a kilometre long and running on in the direction of the alignment beyond `to`.
bool IsEditingExtension(const Junction *junction, const sPLineVertex *from, const sPLineVertex *to, bool atStart) {
  const sPLineVertex *segment = atStart ? from : to;  // the vertex that carries the segment's bulge
  if (segment->Bulge != 0.0 || !(Distance2D(&from->Point, &to->Point) >= kEditingExtensionShare *
                                                                          MelbrinCadEntity::_1km(junction)))
    return false;
  const sPLineVertex *beyond = atStart ? to->Next : to->Prev;
  if (!beyond) return false;
  // The direction of the alignment at `to`, leaving it (start) or arriving at it (end), arcs included.
  const double onward = atStart ? CalcAngle(&to->Point, &beyond->Point) - 2.0 * std::atan(to->Bulge)
                                : CalcAngle(&beyond->Point, &to->Point) + 2.0 * std::atan(beyond->Bulge);
  const double extension = atStart ? CalcAngle(&from->Point, &to->Point) : CalcAngle(&to->Point, &from->Point);
  return std::fabs(std::remainder(onward - extension, GEN_TWO_PI)) <= kEditingExtensionTurn;
}

// The first and last vertex of the alignment the user drew: without the straight kilometre the arm editing
// adds at each end. False without two vertices.
bool UserDrawnAlignment(const Junction *junction, const JunctionArm *arm, const sPLineVertex **first,
                        const sPLineVertex **last) {
  *first = arm->Alignment.GetFirstVertex();
  *last = arm->Alignment.GetLastVertex();
  if (!*first || *first == *last) return false;
  if (arm->Alignment.Vertexes() >= 4 && IsEditingExtension(junction, *first, (*first)->Next, true) &&
      IsEditingExtension(junction, *last, (*last)->Prev, false)) {
    *first = (*first)->Next;
    *last = (*last)->Prev;
  }
  return true;
}

// The alignment the user drew, whole: the arm left out of the calculation has no intersect to end it.
void DrawUserAlignment(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  const sPLineVertex *first = nullptr, *last = nullptr;
  if (!UserDrawnAlignment(junction, arm, &first, &last)) return;
  sPLine drawn;
  for (const sPLineVertex *v = first; v; v = v == last ? nullptr : v->Next)
    drawn.Add(&v->Point, v == last ? 0.0 : v->Bulge, 0, 0, nullptr);
  Line(context, junction, JDA_Alignment, drawn, arm);
  drawn.Drop();
}

// The part of the alignment that the user drew outside the junction: from its far end up to the line
// through IntersectPoint square to the centre's direction (cut where it crosses that line).
void DrawArmOuterAlignment(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  const sPLineVertex *first = nullptr, *last = nullptr;
  if (!UserDrawnAlignment(junction, arm, &first, &last)) return;
  const double divide = CalcAngle(&junction->Location, &arm->IntersectPoint) + GEN_HALF_PI;
  const int32_t side = SideOfBearing(&arm->IntersectPoint, divide, &first->Point);
  sPLine outside;
  const sPLineVertex *v = first;
  for (; v && SideOfBearing(&arm->IntersectPoint, divide, &v->Point) == side; v = v == last ? nullptr : v->Next)
    outside.Add(&v->Point, v->Bulge, 0, 0, nullptr);
  sPLineVertex *end = outside.GetLastVertex();
  if (end && v) {
    // The segment that crosses the line, cut at the crossing; an arc keeps its own part.
    sPLine segment, crossing;
    segment.Add(&end->Point, end->Bulge, 0, 0, nullptr);
    segment.Add(&v->Point, 0.0, 0, 0, nullptr);
    const double reach = Distance2D(&arm->IntersectPoint, &end->Point) + Distance2D(&arm->IntersectPoint, &v->Point);
    const sPoint a = Along(arm->IntersectPoint, reach, divide), b = Along(arm->IntersectPoint, -reach, divide);
    if (IntersectsPLineAndLine(&crossing, &segment, a, b, false, nullptr, nullptr) > 0 && crossing.GetFirstVertex()) {
      const sPoint x = crossing.GetFirstVertex()->Point;
      sPoint centre{};
      if (end->Bulge != 0.0 && BulgeArcCentre(&end->Point, &v->Point, end->Bulge, &centre)) {
        const double from = CalcAngle(&centre, &end->Point), to = CalcAngle(&centre, &x);
        const double sweep = end->Bulge > 0.0 ? std::fmod(to - from + 2.0 * GEN_TWO_PI, GEN_TWO_PI)
                                              : -std::fmod(from - to + 2.0 * GEN_TWO_PI, GEN_TWO_PI);
        end->Bulge = std::tan(sweep / 4.0);
      }
      outside.Add(&x, 0.0, 0, 0, nullptr);
    }
    segment.Drop();
    crossing.Drop();
  }
  if (sPLineVertex *tail = outside.GetLastVertex()) tail->Bulge = 0.0;
  if (outside.Vertexes() >= 2) Line(context, junction, JDA_Alignment, outside, arm);
  outside.Drop();
}

void DrawLaneLines(DoFuncData *context, Junction *junction, JunctionArm *arm, JunctionArmLane &lane) {
  if (Visible(junction, JDA_LaneCentreLine)) Line(context, junction, JDA_LaneCentreLine, lane.CalculatedAlignment, arm);
  const sPLine &marking = lane.LaneMarkingLine;
  if (Visible(junction, JDA_LaneSeparator) && marking.GetFirstVertex() &&
      Distance2D(&marking.GetFirstVertex()->Point, &marking.GetLastVertex()->Point) >= MelbrinCadEntity::_1m(junction))
    Line(context, junction, JDA_LaneSeparator, marking, arm);
}

int32_t DrawArmCalculatedLines(DoFuncData *context, Junction *junction, JunctionArm *arm,
                               JunctionArmCalculatedSide &side) {
  bool kerbDrawn = false;
  if (Visible(junction, JDA_KerbLine) && side.OuterCurbLine.IsALine()) {
    Line(context, junction, JDA_KerbLine, side.OuterCurbLine, arm);
    kerbDrawn = true;
  }
  if (Stopped(context)) return 0;
  if (Visible(junction, JDA_EdgeLine)) {
    const sPLine &inner = arm->RoadCentreGapWidth > 0.0001 || !side.ShortInnerLine.GetFirstVertex()
                              ? side.InnerDefinitionLine
                              : side.ShortInnerLine;
    Line(context, junction, JDA_EdgeLine, inner, arm);
    if (!(IsJunctionBeingDragged(junction) && kerbDrawn && junction->CurbOffset == 0.0))
      Line(context, junction, JDA_EdgeLine, side.OuterDefinitionLine, arm);
  }
  if (Stopped(context)) return 0;
  if (Visible(junction, JDA_YieldLine)) Line(context, junction, JDA_YieldLine, side.YieldLine, arm);
  if (Stopped(context)) return 0;
  if ((junction->TraceFlags & kTraceExtendedInnerLines) && Visible(junction, JDA_AdjustedAlignment))
    Line(context, junction, JDA_AdjustedAlignment, side.ExtendedInnerLine, arm);
  for (int32_t k = kJunctionArmLanes - 1; k >= 0 && !Stopped(context); --k)
    DrawLaneLines(context, junction, arm, side.Lane[k]);
  return Stopped(context) ? 0 : 1;
}

void DrawSlipLaneLines(DoFuncData *context, Junction *junction, JunctionArm *arm, JunctionArmCalculatedSide &side) {
  if (Visible(junction, JDA_EdgeLine)) {
    for (const sPLine *line : {&side.SlipLaneInnerDefinitionLine, &side.SlipLaneOuterDefinitionLine})
      if (line->IsALine()) Line(context, junction, JDA_EdgeLine, *line, arm);
  }
  if (Visible(junction, JDA_KerbLine))
    DrawJunctionCurve(context, junction, arm, JDA_KerbLine, &side.SlipLaneIslandCurbLine);
  DrawLaneLines(context, junction, arm, side.SlipLaneLane[1]);
  DrawLaneLines(context, junction, arm, side.SlipLaneLane[0]);
}

void DrawSplitterIsland(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!(arm->Flags & ARM_SplitterIsland)) return;
  JunctionIsland &island = arm->SplitterIsland;
  if (Visible(junction, JDA_SplitterKerb)) {
    const bool failed = (island.Flags & kIslandFailed) != 0;
    if (!failed) DrawJunctionCurveHatched(context, junction, arm, JDA_SplitterKerb, 0, &island.KerbLine0, nullptr);
    DrawJunctionCurveHatched(context, junction, arm, failed ? JDA_Debug : JDA_SplitterKerb, 0, &island.KerbLine1,
                             nullptr);
  }
  if (island.Crossing.Type != 0 && Visible(junction, JDA_Crosswalk)) {
    const int32_t id = (island.Crossing.Flags & kIslandCrossingUnsound) ? JDA_Debug : JDA_Crosswalk;
    Line(context, junction, id, island.Crossing.InnerLine, arm);
    Line(context, junction, id, island.Crossing.OuterLine, arm);
  }
}

void DrawArmCrossings(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!(arm->Flags & ARM_PedestrianCrossing) || !Visible(junction, JDA_Crosswalk)) return;
  DropsPLineVertexList(&context->OutlineCache[0]);
  context->Filled = 0;
  context->Closed = 0;
  const double side = junction->HostData.DrivingConvention == kDriveLeftHand ? 1.0 : -1.0;
  const double spacing = MelbrinCadEntity::_50cm(junction);
  const JunctionArmCrossing &entry = arm->EntryCrossing, &exit = arm->ExitCrossing;
  DrawCrossingPattern(context, junction, entry.Type, &entry.InnerLine, &entry.OuterLine, entry.Angle, entry.Width,
                      spacing, side, JDA_Crosswalk);
  // An exit crossing of a type from 90 on takes the entry's pattern.
  const int32_t exitType = exit.Type >= 90 ? entry.Type : exit.Type;
  DrawCrossingPattern(context, junction, exitType, &exit.InnerLine, &exit.OuterLine, exit.Angle, exit.Width, spacing,
                      -side, JDA_Crosswalk);
}

// The stripes of a rumble strip or speed striping whose disabled bit is clear: 1 when one was drawn, else -1.
int32_t DrawArmStripes(DoFuncData *context, Junction *junction, JunctionArm *arm, uint32_t flag, int32_t id,
                       JunctionArmStripes &stripes) {
  if (!(arm->Flags & flag)) return -1;
  // The arm's transient flag word forces the stripes, dragged or not, whatever the attribute says.
  if (!(arm->DragFlags & flag) && (IsJunctionBeingDragged(junction) || !Visible(junction, id))) return -1;
  bool drawn = false;
  for (int32_t k = 0; k < kJunctionStripes && !Stopped(context); ++k) {
    const uint32_t map = k < 32 ? stripes.StripeDisabledMap0 : stripes.StripeDisabledMap1;
    if ((map >> (k % 32)) & 1u) continue;
    if (!stripes.StripeAlignment[k].GetFirstVertex()) continue;
    Line(context, junction, id, stripes.StripeAlignment[k], arm);
    drawn = true;
  }
  return drawn ? 1 : -1;
}

// A marker at the point of the line nearest to the reference, turned to the line there.
void DrawSpiralPointOn(DoFuncData *context, const sPLine &line, const sPoint &reference, double size) {
  sPoint nearest{};
  double direction = 0.0;
  if (MinDistanceTosPLine(&line, &reference, &nearest, nullptr, nullptr, nullptr, &direction) == 1)
    DrawSpiralPointMarker(context, &nearest, direction, size, size);
}

void DrawArmSpiralPoints(DoFuncData *context, Junction *junction, JunctionArm *arm, int32_t id) {
  JunctionDrawRecordScope record(context, junction, arm, id, 0);
  const double w = GetArmCurbWidth(junction, arm);
  const sPLine &entry = arm->CalculatedEntry.OuterDefinitionLine, &exit = arm->CalculatedExit.OuterDefinitionLine;
  const JunctionArmIntersect &in = arm->EntryIntersect, &out = arm->ExitIntersect;
  DrawSpiralPointOn(context, entry, in.ReferencePoint[1], w);
  DrawSpiralPointOn(context, exit, out.ReferencePoint[1], w);
  if (arm->CrossoverFound) {
    DrawSpiralPointOn(context, entry, in.OuterArcPoints[1], w);
    DrawSpiralPointOn(context, entry, in.FurtherPoint, w);
    return;
  }
  for (int32_t k = 0; k < 2; ++k) {
    DrawSpiralPointOn(context, entry, in.OuterArcPoints[k], w);
    DrawSpiralPointOn(context, exit, out.OuterArcPoints[k], w);
  }
}

// The first crossing of the line with the segment from start along angle, length long.
bool CrossBaseLine(const sPLine &line, const sPoint &start, double angle, double length, sPoint *out) {
  sPLine hits;
  const sPoint end = Along(start, length, angle);
  const bool found = IntersectsPLineAndLine(&hits, &line, start, end, false, nullptr, nullptr) > 0 && hits.GetFirstVertex();
  if (found) *out = hits.GetFirstVertex()->Point;
  hits.Drop();
  return found;
}

int32_t DrawYieldLaneLines(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if ((arm->Flags & ARM_NoEntry) || !Visible(junction, JDA_LaneYieldLine)) return -1;
  JunctionDrawRecordScope record(context, junction, arm, JDA_LaneYieldLine, 0);
  const JunctionArmIntersect &in = arm->EntryIntersect;
  const double angle = CalcAngle(&in.IslandIntersect, &in.PointB);
  const double length = 1.1 * Distance2D(&in.IslandIntersect, &in.PointB);
  const double m = MelbrinCadEntity::_1m(junction);
  const double base = 0.5 * m, apex = -0.75 * m * DrivingSideFactor(junction), gap = 0.1 * m;
  const bool outwards = arm->EntryAdditionalLaneLength > 0.0;
  sPoint start = in.IslandIntersect;
  for (int32_t i = 0; i < kJunctionArmLanes && !Stopped(context); ++i) {
    const sPLine &marking = arm->CalculatedEntry.Lane[outwards ? i : kJunctionArmLanes - 1 - i].LaneMarkingLine;
    const sPLineVertex *first = marking.GetFirstVertex();
    if (!first || !first->Next) continue;
    // The lane line carried back beyond its first vertex, so that it reaches the base line.
    sPLine extended;
    const sPoint back = Along(first->Point, length, CalcAngle(&first->Next->Point, &first->Point));
    extended.Add(&back, 0.0, 0, 0, nullptr);
    for (const sPLineVertex *v = first; v; v = v->Next) extended.Add(&v->Point, v->Bulge, 0, 0, nullptr);
    sPoint cross{};
    if (CrossBaseLine(extended, start, angle, length, &cross)) {
      sPoint from = start;
      DrawTriangleRow(context, &from, &cross, base, apex, gap, 0.0);
      start = marking.GetLastVertex()->Point;
    }
    extended.Drop();
  }
  sPoint cross{};
  if (!Stopped(context) && CrossBaseLine(arm->CalculatedEntry.OuterDefinitionLine, start, angle, length, &cross))
    DrawTriangleRow(context, &start, &cross, base, apex, gap, 0.0);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawArmTurnArrowBoxes(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!(arm->Flags2 & kArmTurnArrowBoxes)) return -1;
  const int32_t lanes = arm->TotalEntryLanes(arm->EntryAdditionalLaneLength > 0.0);
  bool drawn = false;
  for (int32_t lane = 0; lane < lanes && lane < kJunctionArmLanes && !Stopped(context); ++lane) {
    sPoint box[5]{};
    if (!GetLaneTurnArrowBox(junction, arm, lane, box)) continue;
    const sRect rect{box[0], box[1], box[2], box[3], box[4]};
    EntityAttribDetails record{};
    record.Colour = GetRGBColour(kYellowColourCode);
    EntityAttribDetails *kept = context->Attributes;
    context->Attributes = &record;
    DropsPLineVertexList(&context->OutlineCache[0]);
    sPLineFromsRect(&rect, &context->OutlineCache[0]);
    const int32_t keptFill = context->Filled;
    context->Filled = 0;
    EmitJunctionWorkPolyline(context, true);
    context->Filled = keptFill;
    context->Attributes = kept;
    drawn = true;
  }
  return drawn ? 1 : -1;
}

int32_t DrawJunctionArm(DoFuncData *context, JunctionRoundabout *junction, JunctionArm *arm) {
  // The alignment itself is drawn once for every arm, as the part the user drew outside the junction
  // (DrawArmOuterAlignment): the whole of it would run a kilometre past both ends, through the island.
  if (Visible(junction, JDA_AdjustedAlignment)) Line(context, junction, JDA_AdjustedAlignment, arm->AdjustedAlignment, arm);
  DrawSplitterIsland(context, junction, arm);
  DrawArmCrossings(context, junction, arm);
  if (DrawArmStripes(context, junction, arm, ARM_RumbleStrips, JDA_RumbleStrips, arm->EntryRumbleStrip) != 1)
    DrawArmStripes(context, junction, arm, ARM_SpeedStriping, JDA_SpeedStriping, arm->EntrySpeedStriping);
  if (Stopped(context)) return 0;
  DrawArmCalculatedLines(context, junction, arm, arm->CalculatedEntry);
  DrawArmCalculatedLines(context, junction, arm, arm->CalculatedExit);
  if (Stopped(context)) return 0;
  if ((arm->Flags & ARM_SlipLanes) && HasSlipLaneInnerDefinitionLines(junction, arm, true) &&
      HasSlipLaneOuterDefinitionLines(junction, arm, true))
    DrawSlipLaneLines(context, junction, arm, arm->CalculatedEntry);
  const JunctionArm *preceding = arm->GetPrecedingEntryArm(junction);
  if (preceding && (preceding->Flags & ARM_SlipLanes) && HasSlipLaneOuterDefinitionLines(junction, arm, false))
    DrawSlipLaneLines(context, junction, arm, arm->CalculatedExit);
  if (arm->Flags2 & kArmLaneYieldTeeth) DrawYieldLaneLines(context, junction, arm);
  const double kerb = DrivingSideFactor(junction) * junction->CurbOffset;
  struct OneSided {
    uint32_t flag;
    const sPLine &inner;
    double offset;
  } sides[] = {{ARM_NoEntry, arm->CalculatedExit.InnerDefinitionLine, kerb},
               {ARM_NoExit, arm->CalculatedEntry.InnerDefinitionLine, -kerb}};
  for (const OneSided &s : sides) {
    if (!(arm->Flags & s.flag)) continue;
    if (Visible(junction, JDA_KerbLine))
      DrawJunctionOffsetPolyline(context, junction, arm, JDA_KerbLine, &s.inner, s.offset);
    if (Visible(junction, JDA_EdgeLine)) Line(context, junction, JDA_EdgeLine, s.inner, arm);
  }
  if (Visible(junction, JDA_EdgeLine)) {
    sPLine mouth;
    AddArcVerticesToPolyline(&arm->ExitIntersect.IslandIntersect, &arm->EntryIntersect.IslandIntersect,
                             &junction->Location, 300.0 * MelbrinCadEntity::_1mm(junction), &mouth, 0.0, false, 0,
                             false, 0.0);
    Line(context, junction, JDA_EdgeLine, mouth, arm);
    mouth.Drop();
  }
  if (Visible(junction, JDA_SpiralPoints)) DrawArmSpiralPoints(context, junction, arm, JDA_SpiralPoints);
  if ((junction->HUDData.Flags2 & kHUDMaximumEntryRadius) && Visible(junction, JDA_MaximumEntryRadius) &&
      arm->EntryIntersect.Flare.Radius > 0.0)
    DrawArmMaximumEntryRadius(context, junction, arm);
  if (!IsJunctionBeingDragged(junction) && Visible(junction, JDA_RoadName)) DrawArmName(context, junction, arm);
  if (!(junction->HUDData.Flags & kHUDWithBody)) DrawArmHeadUpDisplay(context, junction, arm);
  DrawArmTurnArrowBoxes(context, junction, arm);
  return Stopped(context) ? 0 : 1;
}

// The line from the arm's start (its blend point, else the alignment's point nearest the centre, else the
// centre) out to the junction's outer radius, in 20001 whatever that attribute says.
void DrawArmReferenceLine(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  sPoint start = junction->Location;
  sPoint nearest{};
  if (arm->BlendPoint.x != 0.0)
    start = arm->BlendPoint;
  else if (arm->Alignment.GetFirstVertex() &&
           MinDistanceTosPLine(&arm->Alignment, &junction->Location, &nearest, nullptr, nullptr, nullptr, nullptr) == 1)
    start = nearest;
  const sPoint end =
      Along(junction->Location, GetJunctionOuterRadius(junction), CalcAngle(&junction->Location, &start));
  DrawJunctionLine(context, &start, &end, JDA_AdjustedAlignment, junction);
}

int32_t DrawSkippedJunctionArm(DoFuncData *context, Junction *junction, JunctionArm *arm) {
  if (!arm || (arm->Flags & ARM_Deleted)) return -1;
  if (Visible(junction, JDA_Alignment)) DrawUserAlignment(context, junction, arm);
  if (arm->Flags & kArmShownByBlendPoint)
    DrawJunctionLine(context, &junction->Location, &arm->BlendPoint, JDA_AdjustedAlignment, junction);
  else
    DrawArmReferenceLine(context, junction, arm);
  if (!IsJunctionBeingDragged(junction) && Visible(junction, JDA_RoadName)) DrawSkippedArmName(context, junction, arm);
  return Stopped(context) ? 0 : 1;
}

// ---- The roundabout -------------------------------------------------------------------------------------------

void DrawApronChevrons(DoFuncData *context, JunctionRoundabout *r) {
  if (r->ApronWidth == 0.0) return;
  const double island = r->CentreIslandDiameter / 2.0;
  const double turn = DrivingSideFactor(r) * kChevronTurnDegrees * GEN_PI / 180.0;
  sPLine chevron;
  for (int32_t i = 0; i < kApronChevrons && !Stopped(context); ++i) {
    const double a = GEN_TWO_PI * i / kApronChevrons;
    DropsPLineVertexList(&chevron);
    const sPoint points[3] = {Along(r->Location, island, a), Along(r->Location, island + r->ApronWidth / 2.0, a + turn),
                              Along(r->Location, island + r->ApronWidth, a)};
    for (const sPoint &p : points) chevron.Add(&p, 0.0, 0, 0, nullptr);
    Line(context, r, JDA_Apron, chevron);
  }
  chevron.Drop();
}

void DrawCrownLines(DoFuncData *context, JunctionRoundabout *r, int32_t id) {
  const double R = r->InscribedCircleRadius(), I = r->CentreIslandDiameter / 2.0, A = I + r->ApronWidth;
  const double mm = MelbrinCadEntity::_1mm(r);
  const JunctionCrownLines &config = r->CrownLines;
  const double primary = (config.Flags & kCrownLinesIslandToIsland) ? 2.0 / 3.0 : config.Primary.Fraction;
  const double secondary = (config.Flags & kCrownLinesSecondary) && !(config.Flags & kCrownLinesIslandToIsland)
                               ? config.Secondary.Fraction
                               : 1.0 / 3.0;
  // The island's and the apron's circles are the body's own when it draws them: not a second time here.
  if (I > mm && !Visible(r, JDA_IslandKerb)) Circle(context, r, id, I);
  if (r->ApronWidth > mm && !Visible(r, JDA_Apron)) Circle(context, r, id, A);
  if (config.Flags & kCrownLinesEnabled) {
    if (config.Flags & kCrownLinesIslandToIsland) {
      const uint32_t n = std::min<uint32_t>(CountJunctionArmList(r), kJunctionArmSlots);
      for (uint32_t k = 0; k < n && !Stopped(context); ++k) {
        JunctionArm *arm = r->ArmTable[k].Arm;
        if (!arm) continue;
        sPLine join;
        if (AddIslandToIslandJoin(r, arm, 300.0 * mm, 0.0, &join, true)) Line(context, r, id, join, arm);
        join.Drop();
      }
    } else {
      Circle(context, r, id, (R - A) * primary + A);
      if (config.Flags & kCrownLinesSecondary) Circle(context, r, id, (R - A) * secondary + A);
    }
  }
  for (JunctionArmSurfaceConstruction &s : r->SurfaceConstruction.Arms) {
    if (!s.Arm) continue;
    Line(context, r, id, s.ArmConstructionStockdaleCrownLine, s.Arm);
    for (const sPLine &line : s.ArmConstructionSplitterIslandCrownLine) Line(context, r, id, line, s.Arm);
    for (const sPLine &line : s.ArmConstructionSlipLaneIslandCrownLine) Line(context, r, id, line, s.Arm);
  }
}

// The warning list with its glyph attribute and, when visible, the text attributes.
void DrawJunctionWarnings(DoFuncData *context, Junction *junction, LinkedList *list, int32_t glyphID, int32_t textID,
                          int32_t floatingID) {
  StyleAttrib *glyph = nullptr, *text = nullptr, *floating = nullptr;
  IsJunctionStyleAttribVisible(junction, glyphID, nullptr, &glyph);
  if (!IsJunctionStyleAttribVisible(junction, textID, nullptr, &text)) text = nullptr;
  if (!IsJunctionStyleAttribVisible(junction, floatingID, nullptr, &floating)) floating = nullptr;
  int32_t count = 0;
  // Drawn in the glyph attribute's record, so that the symbols go to its layer as every other element does.
  JunctionDrawRecordScope record(context, junction, nullptr, glyphID, 0);
  DrawWarningSymbols(junction, context, list, GetJunctionWarningSymbolTypeMap(&count),
                     GetJunctionWarningSymbolTestIDMap(&count), glyph, text, floating);
}

int32_t DrawRoundaboutArms(DoFuncData *context, JunctionRoundabout *r) {
  if (!IsJunctionBeingDragged(r)) DrawCapacityModelLabels(context, r);
  struct ConflictList {
    int32_t id;
    LinkedList *list;
  } conflicts[] = {{JDA_ConflictPath, &r->VehicleConflictPathList}, {JDA_ConflictTangent, &r->VehicleConflictTangentList}};
  for (const ConflictList &c : conflicts) {
    if (!Visible(r, c.id)) continue;
    for (auto *p = static_cast<DwgEntityPLine *>(c.list->Head); p && !Stopped(context); p = NextRecord(p))
      Line(context, r, c.id, p->PLine);
  }
  bool armDrawn = false;
  for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm && !Stopped(context); arm = NextRecord(arm)) {
    // An arm left out of the calculation shows its whole alignment (DrawSkippedJunctionArm).
    if (Visible(r, JDA_Alignment) && !(arm->Flags & ARM_CalculationFailed)) DrawArmOuterAlignment(context, r, arm);
    if (arm->Flags & ARM_Deleted) continue;
    if (arm->Flags & ARM_CalculationFailed) {
      DrawSkippedJunctionArm(context, r, arm);
    } else {
      DrawJunctionArm(context, r, arm);
      armDrawn = true;
    }
  }
  if (Stopped(context)) return 0;
  if (!armDrawn) Circle(context, r, JDA_EdgeLine, r->InscribedCircleRadius());
  if (r->FastestLine[0].Path.GetFirstVertex()) {
    for (int32_t k = 0; k < kJunctionFastestLines && r->FastestLine[k].Path.GetFirstVertex() && !Stopped(context); ++k) {
      JunctionFastestLine &line = r->FastestLine[k];
      const int32_t id = k == 0 ? JDA_OverallFastestLine : JDA_FastestLine;
      if (line.EnableDisplay) {
        if (Visible(r, id)) Line(context, r, id, line.Path);
      } else if (r->TraceFlags & kTraceHiddenFastestLines) {
        Line(context, r, JDA_Debug, line.Path);
      }
    }
  }
  if (Visible(r, JDA_CrownLines) || (r->TraceFlags & kTraceCrownLines)) DrawCrownLines(context, r, JDA_CrownLines);
  if (r->HUDData.Flags & kHUDWithBody) DrawJunctionHeadUpDisplay(context, r);
  return Stopped(context) ? 0 : 1;
}

}  // namespace

int32_t DrawJunctionMarkers(DoFuncData *context, Junction *junction) {
  if (!context || !junction) return 0;
  const double m = MelbrinCadEntity::_1m(junction);
  bool drawn = false;
  for (const JunctionMarker &marker : junction->Markers) {
    if (Stopped(context)) return 0;
    const sPoint *p = &marker.Point;
    switch (marker.Kind) {
      case MARKER_Add:
        DrawJunctionBox(context, junction, p, JDA_AddSymbol, 0.5 * m, 4.0 * m, 0.0, true);
        DrawJunctionBox(context, junction, p, JDA_AddSymbol, 4.0 * m, 0.5 * m, 0.0, true);
        break;
      case MARKER_Remove:
        DrawJunctionBox(context, junction, p, JDA_DeleteSymbol, 4.0 * m, 0.5 * m, GEN_PI / 4.0, true);
        DrawJunctionBox(context, junction, p, JDA_DeleteSymbol, 4.0 * m, 0.5 * m, 3.0 * GEN_PI / 4.0, true);
        break;
      case MARKER_Blocking:
        DrawJunctionCircle(context, junction, nullptr, JDA_DeleteSymbol, 0, p, 1.5 * m);
        DrawJunctionBox(context, junction, p, JDA_DeleteSymbol, 4.0 * m, 0.5 * m, 0.0, true);
        break;
      default:
        continue;
    }
    drawn = true;
  }
  return drawn && !Stopped(context) ? 1 : 0;
}

int32_t DrawJunctionDimensions(DoFuncData *context, Junction *junction) {
  if (!context || !junction) return -1;
  if (Visible(junction, JDA_Dimensions)) {
    JunctionDrawRecordScope record(context, junction, nullptr, JDA_Dimensions, 0);
    DrawDimensionArray(context, junction->Dimensions, kJunctionDimensions, &junction->HostData);
  }
  for (MelbrinDimension &d : junction->Dimensions)
    if (d.Type != DIMENSION_Free && (d.Flags & kDimensionShownOnce)) ClearDimension(&d);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawRoundaboutBody(DoFuncData *context, Junction *junction) {
  if (!context || !junction) return -1;
  if (Stopped(context)) return 0;
  JunctionRoundabout *r = RoundaboutOf(junction);
  if (!r) return 1;
  if (r->CirculatoryLanes < 1) r->CirculatoryLanes = 1;
  if (Visible(r, JDA_WarningSymbols))
    DrawJunctionWarnings(context, r, &r->HostData.WarningSymbols, JDA_WarningSymbols, JDA_WarningText,
                         JDA_WarningFloatingText);
  if (Visible(r, JDA_SuspectValues) && r->WarningSymbols.Head)
    DrawJunctionWarnings(context, r, &r->WarningSymbols, JDA_SuspectValues, JDA_WarningFloatingText,
                         JDA_WarningFloatingText);
  if (Stopped(context)) return 0;
  if (Visible(r, JDA_Debug) && (r->TraceFlags & kTraceLines))
    for (JunctionFastestLine &trace : r->TraceLine)
      if (trace.Path.GetFirstVertex()) Line(context, r, JDA_Debug, trace.Path);
  if (r->TraceFlags & kTraceCircles) {
    Circle(context, r, JDA_Debug, r->InnerRadius);
    Circle(context, r, JDA_Debug, r->OuterRadius);
  }
  if (Stopped(context)) return 0;
  const double inscribed = r->InscribedCircleRadius();
  if (!r->JunctionArms.Head) {
    Circle(context, r, JDA_EdgeLine, inscribed);
    Circle(context, r, JDA_KerbLine, inscribed + r->CurbOffset);
  } else if (CheckJunctionArmIntersects(r)) {
    if (DrawRoundaboutArms(context, r) == 0) return 0;
  } else {
    Circle(context, r, JDA_EdgeLine, inscribed);
    Circle(context, r, JDA_KerbLine, inscribed + r->CurbOffset);
    for (auto *arm = static_cast<JunctionArm *>(r->JunctionArms.Head); arm; arm = NextRecord(arm))
      Line(context, r, JDA_AdjustedAlignment, arm->AdjustedAlignment, arm);
  }
  if (Stopped(context)) return 0;
  const double island = r->CentreIslandDiameter / 2.0;
  if (Visible(r, JDA_IslandKerb)) Circle(context, r, JDA_IslandKerb, island);
  if (Visible(r, JDA_Apron) && r->ApronWidth != 0.0) {
    Circle(context, r, JDA_Apron, island + r->ApronWidth);
    if (!IsJunctionBeingDragged(r)) DrawApronChevrons(context, r);
  }
  const double innerEdge = island + r->ApronWidth + r->InsideLaneOffset;
  if (Visible(r, JDA_EdgeLine) && r->InsideLaneOffset != 0.0) Circle(context, r, JDA_EdgeLine, innerEdge);
  if (Visible(r, JDA_CirculatorySeparator)) {
    // Every lane counts here, not only the four of the inscribed radius.
    const int32_t lanes = std::min(r->CirculatoryLanes, kJunctionCirculatoryLanes);
    double radius = innerEdge;
    for (int32_t k = 0; k + 1 < lanes && !Stopped(context); ++k) {
      radius += r->CirculatoryLaneWidths[k];
      Circle(context, r, JDA_CirculatorySeparator, radius);
    }
  }
  if (Stopped(context)) return 0;
  if (!IsJunctionBeingDragged(r) && Visible(r, JDA_RoadName)) DrawJunctionName(context, r);
  return Stopped(context) ? 0 : 1;
}

int32_t DrawJunction(DoFuncData *context, Junction *junction) {
  if (!context || !junction || junction->HostData.Creating || (junction->Flags & kJunctionBusy)) return -1;
  HostInterfaceData &host = junction->HostData;
  context->CurrentObject = junction;
  context->EngineRecord = junction;
  if (host.WrappingEntity) context->CurrentEntity = &host.WrappingEntity->Entity;
  context->DrawingSettings = host.Settings;
  context->LayerName = GetJunctionDrawLayerName;
  context->Attributes = nullptr;
  context->CurrentStyle = nullptr;
  if (host.GripEditing && IsJunctionBeingDragged(junction)) {
    DrawMelbrinCadEntityGrips(context, junction);
    return -1;
  }
  if (!context->DrawLevel) UpdateEditJunction(junction, nullptr);
  if (DrawJunctionMarkers(context, junction) == 1) return -1;
  SetJunctionRadiusLabels(junction);
  DrawJunctionDimensions(context, junction);
  const int32_t result = junction->Type == JUNCTION_Roundabout ? DrawRoundaboutBody(context, junction) : -1;
  if (!IsRoundaboutArmGeometryValid(junction)) return result;
  if (junction->Flags2 & kJunctionShowVisibility) {
    ValidateJunctionVisibility(junction);
    using DrawVisibilityFn = int32_t (*)(Junction *, DoFuncData *);
    if (void *slot = LiveSlot(SLOT_DrawVisibility, GONE_VIZ)) reinterpret_cast<DrawVisibilityFn>(slot)(junction, context);
  }
  DrawSignage(junction, context);
  DrawLinage(junction, context);
  DrawJunctionCrossfallLabels(junction, context);
  return result;
}
