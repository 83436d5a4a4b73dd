/*
** The roundabout kerbs carried round the circle (see JTN_ArmKerbs.h): the "Crossover" and "Single Arm
** Geometry" step (each entry kerb joined to the next exit kerb, with a crossover arc where the kerb
** curves overlap, or round the circle for one arm), the lane dividers with their pinch warnings, the
** centre line of each side and the "Yield lines" step that finishes the exits.
**
** Surprising on purpose:
**   - Two kerbs that do not overlap meet in the middle of the sweep between their ends (half the sweep
**     itself, so that a gap wider than half a turn is split in the middle too).
**   - The outer line's nearest vertex to the island intersect is looked up again before a centre line is
**     built: the joins cut the outer lines after that reference was taken.
**   - BuildArmExitYieldLine ignores its preceding-arm argument; JoinKerbEndsWithArc with only an exit
**     arm and ends closer than 0.01 appends nothing.
**   - A flared entry (more lanes than the road brings, no additional lane) whose yield line holds its
**     lanes shares that line equally among them: each divider ends on it at its lanes' share from the
**     kerb, its share of the width across the entry moving there through the flare, and the lanes the
**     flare adds are as wide as the entry's width at its mouth leaves them. The kerb curve cuts the flare
**     before full width, so without this the flare's last lanes had no room anywhere and no divider.
**     A flared exit shares its mouth (the straight line from its island intersect to its kerb) the same
**     way; its dividers take no point past that line.
**   - A lane left without a drawn line (none, or one shorter than the metre the drawing asks for) is
**     always listed as pinched on its side, once.
*/
#include "jtn/JTN_ArmKerbs.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_UNITS.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}

sPoint AlongAngle(const sPoint &from, double distance, double angle) {
  sPoint out{};
  VectorEnd(&from, distance, angle, &out);
  out.z = 0.0;
  return out;
}

double AngleAbout(const sPoint &c, const sPoint &p) {
  const double a = LineAngle(&c, &p);
  return a < 0.0 ? a + GEN_TWO_PI : a;
}

sPoint MidPoint(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}; }

// Arcs of the joins: stepped by the kerb band of the arm.
void AppendArc(Junction *junction, const JunctionArm *arm, sPLine *line, const sPoint &from, const sPoint &to,
               const sPoint &centre, double sweep) {
  const double b = GetArmCurbWidth(junction, arm);
  AddArcVerticesToPolyline(&from, &to, &centre, b, line, sweep, false, 0, false, 0.0);
}

// The sweep with the circulation from a to b (s = +1 anticlockwise) and the arms' span.
void SweepAndSpan(Junction *junction, const JunctionArm *a, const JunctionArm *b, double ta, double tb, double *d,
                  double *span) {
  const double s = DrivingSideFactor(junction);
  if (s > 0.0) {
    *d = ClockWiseAngleBetween(ta, tb);
    *span = ClockWiseAngleBetween(a->RotationAngle, b->RotationAngle);
  } else {
    *d = ClockWiseAngleBetween(tb, ta);
    *span = ClockWiseAngleBetween(b->RotationAngle, a->RotationAngle);
  }
}

// Cuts the line after the segment holding x and ends it at x.
void EndLineAt(sPLineVertex *segment, sPLine *line, const sPoint &x) {
  if (segment && segment->Next) DropPolylineFromVertex(segment->Next, true);
  line->Add(&x, 0.0, 0, 0, nullptr);
}

// The outer-line vertex nearest the island intersect taken afresh, with PointB.
void RefreshPointB(JunctionArmCalculatedSide *lines, JunctionArmIntersect *record) {
  record->NearestOuterVertex = nullptr;
  sPoint p{};
  sPLineVertex *v = nullptr;
  if (NearestOnKerb(&lines->OuterDefinitionLine, &record->IslandIntersect, &p, &v)) {
    record->PointB = p;
    record->NearestOuterVertex = v;
  }
}

// Distance of p from the infinite line a-b (the distance from a when they coincide).
double DistanceToLine(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
  if (l == 0.0) return Distance2D(&p, &a);
  return std::fabs((p.x - a.x) * dy - (p.y - a.y) * dx) / l;
}

void ReportSide(Junction *junction, JunctionArm *arm, int16_t test, bool exit, int32_t lane, const sPoint &at) {
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, exit ? 1 : 0, lane, arm, name, int32_t(sizeof(name)), sideText,
                        int32_t(sizeof(sideText)), laneText, int32_t(sizeof(laneText)));
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, test, int16_t(arm->ArmIndex), int16_t(lane), name, sideText,
                   laneText, nullptr, nullptr, nullptr, nullptr, &at, nullptr, &junction->HostData, nullptr);
}

void ReportPinch(Junction *junction, JunctionArm *arm, bool exit, int32_t lane, const sPoint &at) {
  ReportSide(junction, arm, kWarningLaneWidthPinched, exit, lane, at);
}

// An entry give-way line whose end lies farther from the entry kerb than this (metres) has not reached it;
// closer is the chord of the kerb's arcs.
constexpr double kYieldLineReachMetres = 0.05;

// The entry give-way line runs along the inscribed circle to where the entry kerb reaches it. A kerb
// joined to the next exit outside the circle never does: the line then stops in open carriageway, and
// the arm is warned at the line's end with the distance to the kerb (shown in the drawing's reporting
// units), so that no line is left short without a word.
void WarnShortEntryYieldLine(Junction *junction, JunctionArm *arm) {
  const sPLineVertex *end = arm->CalculatedEntry.YieldLine.GetLastVertex();
  const sPLine &kerb = arm->CalculatedEntry.OuterDefinitionLine;
  if (!end || !kerb.GetFirstVertex()) return;
  sPoint nearest{};
  if (!NearestOnKerb(&kerb, &end->Point, &nearest, nullptr)) return;
  const double gap = Distance2D(&end->Point, &nearest), metre = MelbrinCadEntity::_1m(junction);
  if (!(gap > kYieldLineReachMetres * metre)) return;
  const DrawingSettings *settings = junction->HostData.Settings;
  const ScalingUnitDetails *unit = settings ? settings->ReportingUnits : nullptr;
  const double shown = gap / ((unit && unit->Factor > 0.0 ? unit->Factor : 1e6) * JunctionUnitFactor(junction));
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, 0, 0, arm, name, int32_t(sizeof(name)), sideText, int32_t(sizeof(sideText)),
                        laneText, int32_t(sizeof(laneText)));
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, kWarningEntryYieldLineShort, int16_t(arm->ArmIndex), 0, name,
                   sideText, laneText, &shown, nullptr, nullptr, nullptr, &end->Point, &nearest, &junction->HostData,
                   nullptr);
}

// Whether the line's last point lies on the cutter polyline (the length rule at the cutter's length and the
// point's magnitude: far out, the point's own rounding is more than a billionth of a short cutter): a
// divider already ended on its share of the yield line.
bool EndsOn(const sPLine &line, const sPLine &cutter) {
  double distance = 0.0;
  const sPLineVertex *last = line.GetLastVertex();
  return last && MinDistanceTosPLine(&cutter, &last->Point, nullptr, &distance, nullptr, nullptr, nullptr) == 1 &&
         distance <= LengthTolerance(sPLineLength(&cutter, nullptr), PlanMagnitude({&last->Point}));
}

// Cuts every divider at the cut (the entry's yield line, or the exit's mouth from a to b); one that does not
// reach it is emptied, and its lane listed as pinched unless the walk listed it already (listed: bit k for
// divider k), so that a lane left without its line is never left unsaid.
void CutDividers(Junction *junction, JunctionArm *arm, bool exit, JunctionArmCalculatedSide *lines, uint32_t listed,
                 const sPLine *cutter, const sPoint *a, const sPoint *b) {
  sPLine mouth;
  if (!cutter) {
    mouth.Add(a, 0.0, 0, 0, nullptr);
    mouth.Add(b, 0.0, 0, 0, nullptr);
  }
  for (int32_t k = 0; k < kJunctionArmLanes; ++k) {
    sPLine &l = lines->Lane[k].LaneMarkingLine;
    if (!l.GetFirstVertex()) continue;
    const bool cut = cutter ? TrimPolylineAtPolyline(&l, cutter, nullptr, true, true) || EndsOn(l, *cutter)
                            : TrimPolylineAtLine(&l, a, b, true, true) || EndsOn(l, mouth);
    const sPoint end = l.GetLastVertex()->Point;
    if (cut) {
      // The drawing leaves out a lane line shorter than a metre end to end: its lane is said instead.
      if (Distance2D(&l.GetFirstVertex()->Point, &end) < MelbrinCadEntity::_1m(junction) && !(listed & (1u << k)))
        ReportPinch(junction, arm, exit, k + 1, end);
      continue;
    }
    DropsPLineVertexList(&l);
    if (!(listed & (1u << k))) ReportPinch(junction, arm, exit, k + 1, end);
  }
  mouth.Drop();
}

}  // namespace

// ---- The crossover step ---------------------------------------------------------------------------------

void CalculateArmCrossovers(Junction *junction, uint32_t n) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || n == 0) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  const double s = DrivingSideFactor(junction);
  const sPoint C = junction->Location;
  if (n == 1) {
    JunctionArm *arm = junction->ArmTable[0].Arm;
    if (!arm) return;
    const bool entry = arm->HasEntry(), exit = arm->HasExit(rb);
    sPoint P = !entry  ? arm->ExitIntersect.IslandIntersect
               : exit ? AlongAngle(C, rb->InscribedCircleRadius(), modAngle(arm->RotationAngle - GEN_PI))
                      : arm->EntryIntersect.IslandIntersect;
    sPLine &in = arm->CalculatedEntry.OuterDefinitionLine, &out = arm->CalculatedExit.OuterDefinitionLine;
    if (entry && in.GetLastVertex()) {
      const sPoint end = in.GetLastVertex()->Point;
      AppendArc(junction, arm, &in, end, P, C, -s);
    }
    if (exit && out.GetLastVertex()) {
      const sPoint end = out.GetLastVertex()->Point;
      AppendArc(junction, arm, &out, end, P, C, s);
    }
    if (in.GetFirstVertex()) {
      BuildArmEntryYieldLine(junction, arm, nullptr);
      WarnShortEntryYieldLine(junction, arm);
      BuildArmEntryLaneLines(junction, arm, nullptr);
    }
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *a = junction->ArmTable[i].Arm, *b = junction->ArmTable[(i + 1) % n].Arm;
    if (!a || !b) continue;
    // The next exit's kerb as it stands before the join: an entry that gets no give-way line is refused
    // after this step, and an exit kerb joined to it would run out along that entry's kerb (its mouth
    // far outside the circle), taking the exit down with it.
    sPLine keptExit;
    CopysPline(&keptExit, &b->CalculatedExit.OuterDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr);
    const sPoint keptArcPoint = b->ExitIntersect.OuterArcPoints[1];
    if (JoinArmEntryToNextExit(junction, a, b) && a->CrossoverFound)
      RefreshPointB(&a->CalculatedEntry, &a->EntryIntersect);
    if (a->CalculatedEntry.OuterDefinitionLine.GetFirstVertex()) {
      BuildArmEntryYieldLine(junction, a, nullptr);
      if (!a->CalculatedEntry.YieldLine.GetFirstVertex() && a->HasEntry() && b->HasExit(rb) &&
          a->ArmIndex != b->ArmIndex) {
        // The exit is carried round as it is past an arm without an entry.
        CopysPline(&b->CalculatedExit.OuterDefinitionLine, &keptExit, __FILE__, __LINE__, false, nullptr, nullptr);
        b->ExitIntersect.OuterArcPoints[1] = keptArcPoint;
        a->CalculationFlags &= ~kArmCalcCrossoverArc;
        a->CrossoverFound = a->CrossoverArcBuilt = 0;
        JoinArmKerbsWithMissingSide(junction, a, b, true);
        // The restored kerb's vertices are new: its reference vertex is taken again.
        RefreshPointB(&b->CalculatedExit, &b->ExitIntersect);
      }
      WarnShortEntryYieldLine(junction, a);
      BuildArmEntryLaneLines(junction, a, nullptr);
    }
    keptExit.Drop();
  }
}

bool JoinArmEntryToNextExit(Junction *junction, JunctionArm *a, JunctionArm *b) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !a || !b || a->ArmIndex == b->ArmIndex) return false;
  if (!a->HasEntry() || !b->HasExit(rb)) return JoinArmKerbsWithMissingSide(junction, a, b);
  sPLine &lineA = a->CalculatedEntry.OuterDefinitionLine, &lineB = b->CalculatedExit.OuterDefinitionLine;
  if (!lineA.GetFirstVertex() || !lineB.GetFirstVertex()) return false;
  a->CalculationFlags &= ~kArmCalcCrossoverArc;
  a->CrossoverFound = a->CrossoverArcBuilt = 0;
  const sPoint C = junction->Location;
  const double s = DrivingSideFactor(junction);
  double d = 0.0, span = 0.0;
  SweepAndSpan(junction, a, b, AngleAbout(C, a->EntryIntersect.LineIntersect), AngleAbout(C, b->ExitIntersect.LineIntersect),
               &d, &span);
  if (d <= span) {
    // The kerbs do not overlap: both run round the circle to the middle of the sweep between them.
    const sPoint endA = lineA.GetLastVertex()->Point, endB = lineB.GetLastVertex()->Point;
    const sPoint M = AlongAngle(C, rb->InscribedCircleRadius(), AngleAbout(C, endA) + s * d / 2.0);
    AppendArc(junction, a, &lineA, endA, M, C, -s);
    AppendArc(junction, b, &lineB, endB, M, C, s);
    return false;
  }
  a->CrossoverFound = 1;
  double rA = std::max(std::min(a->EntryExitRadius, a->EntryLineRadius), a->EntryLineRadius / 10.0);
  const double r = std::max(std::min(rA, b->ExitLineRadius), b->ExitLineRadius / 10.0);
  // The crossover centre: where the two kerbs offset by r to their nearsides meet.
  sPLine offA, offB;
  sPLineVertex *endsA[2] = {lineA.GetFirstVertex(), lineA.GetLastVertex()};
  sPLineVertex *endsB[2] = {lineB.GetFirstVertex(), lineB.GetLastVertex()};
  const double offsetsA[2] = {-s * r, -s * r}, offsetsB[2] = {s * r, s * r};
  const double tolerance = 0.1 * MelbrinCadEntity::_1mm(junction);
  VariableOffsetPolyline(&offA, nullptr, endsA, offsetsA, 2, tolerance, nullptr, 0);
  VariableOffsetPolyline(&offB, nullptr, endsB, offsetsB, 2, tolerance, nullptr, 0);
  sPoint X{};
  bool fits = FirstPolylinesIntersection(&offA, &offB, &X, true, true, nullptr) != nullptr;
  offA.Drop();
  offB.Drop();
  X.z = 0.0;
  sPoint ta{}, tb{};
  if (fits) {
    NearestOnKerb(&lineA, &X, &ta, nullptr);
    NearestOnKerb(&lineB, &X, &tb, nullptr);
    ta.z = tb.z = 0.0;
    // Offsets that meet across the gap one leaves round a kink of its kerb meet where the circle does not
    // reach that kerb: the circle touches both kerbs only where each lies the radius from its centre (to
    // the offsets' own tolerance).
    fits = std::fabs(Distance2D(&X, &ta) - r) <= tolerance && std::fabs(Distance2D(&X, &tb) - r) <= tolerance;
  }
  if (!fits) {
    // No circle of the radius touches both kerbs (the kerbs part too slowly for the radius before the
    // arms end, or kink where it would). An arc that touches neither would draw a kerb that is not there:
    // both kerbs end where they cross, a sharp corner, and the entry is warned.
    ReportSide(junction, a, kWarningEntryTangentialPoint, false, 0, lineA.GetLastVertex()->Point);
    sPoint corner{};
    sPLineVertex *segmentB = nullptr;
    sPLineVertex *segmentA = FirstPolylinesIntersection(&lineA, &lineB, &corner, true, true, &segmentB);
    // Kerbs that overlap round the circle but never cross keep their ends: warned, with no join drawn.
    if (!segmentA || !segmentB) return true;
    corner.z = 0.0;
    EndLineAt(segmentA, &lineA, corner);
    EndLineAt(segmentB, &lineB, corner);
    a->EntryIntersect.OuterArcPoints[1] = a->EntryIntersect.FurtherPoint = b->ExitIntersect.OuterArcPoints[1] = corner;
    return true;
  }
  TrimPolylineAtPoint(&lineA, &ta, true, false);
  TrimPolylineAtPoint(&lineB, &tb, true, false);
  if (Distance2D(&ta, &tb) <= GetArmCurbWidth(junction, a)) {
    const sPoint m = MidPoint(ta, tb);
    lineA.Add(&m, 0.0, 0, 0, nullptr);
    lineB.Add(&m, 0.0, 0, 0, nullptr);
    return true;
  }
  a->EntryExitArcCentre = X;
  JoinKerbEndsWithArc(junction, a, b, &ta, &tb, &X, 0.0);
  a->EntryIntersect.OuterArcPoints[1] = ta;
  a->EntryIntersect.FurtherPoint = tb;
  b->ExitIntersect.OuterArcPoints[1] = tb;
  a->CalculationFlags |= kArmCalcCrossoverArc;
  a->CrossoverArcBuilt = 1;
  return true;
}

bool JoinArmKerbsWithMissingSide(Junction *junction, JunctionArm *a, JunctionArm *b, bool entryAbsent) {
  JunctionRoundabout *rb = Roundabout(junction);
  if (!rb || !a || !b || a->ArmIndex == b->ArmIndex) return false;
  const sPoint C = junction->Location;
  const double s = DrivingSideFactor(junction);
  const bool entryA = a->HasEntry() && !entryAbsent, exitB = b->HasExit(rb);
  sPLine &entryLineA = a->CalculatedEntry.OuterDefinitionLine, &exitLineB = b->CalculatedExit.OuterDefinitionLine;
  if (!entryA && !exitB) {
    a->CalculationFlags &= ~kArmCalcCutByNeighbour;
    b->CalculationFlags &= ~kArmCalcCutByNeighbour;
    return JoinKerbEndsWithArc(junction, a, b, &a->EntryIntersect.IslandIntersect, &b->ExitIntersect.IslandIntersect,
                               &C, 0.0);
  }
  if (entryA && exitB) return false;
  // One side is missing: the present kerb runs round to the missing side's island intersect, or, when it
  // would overlap it, is cut where it crosses the neighbour's inner line.
  const bool bPresent = !entryA;
  JunctionArm *present = bPresent ? b : a, *missing = bPresent ? a : b;
  sPLine &line = bPresent ? exitLineB : entryLineA;
  if (!line.GetLastVertex()) return false;
  const sPoint end = line.GetLastVertex()->Point;
  const double ta = bPresent ? AngleAbout(C, a->EntryIntersect.IslandIntersect) : AngleAbout(C, end);
  const double tb = bPresent ? AngleAbout(C, end) : AngleAbout(C, b->ExitIntersect.IslandIntersect);
  double d = 0.0, span = 0.0;
  SweepAndSpan(junction, a, b, ta, tb, &d, &span);
  const sPoint target = bPresent ? a->ExitIntersect.IslandIntersect : b->EntryIntersect.IslandIntersect;
  if (d <= span) {
    missing->CalculationFlags &= ~kArmCalcCutByNeighbour;
    AppendArc(junction, missing, &line, end, target, C, bPresent ? s : -s);
    return true;
  }
  missing->CalculationFlags |= kArmCalcCutByNeighbour;
  sPLine &inner = bPresent ? a->CalculatedExit.InnerDefinitionLine : b->CalculatedEntry.InnerDefinitionLine;
  sPoint X{};
  sPLineVertex *segInner = nullptr;
  if (sPLineVertex *seg = FirstPolylinesIntersection(&line, &inner, &X, true, true, &segInner)) {
    X.z = 0.0;
    EndLineAt(seg, &line, X);
    EndLineAt(segInner, &inner, X);
    return false;
  }
  return bPresent ? JoinKerbEndsWithArc(junction, nullptr, present, &end, &target, &C, 0.0)
                  : JoinKerbEndsWithArc(junction, present, nullptr, &end, &target, &C, 0.0);
}

bool JoinKerbEndsWithArc(Junction *junction, JunctionArm *a, JunctionArm *b, const sPoint *p, const sPoint *q,
                         const sPoint *x, double sign) {
  if (!junction || !p || !q || !x || (!a && !b)) return false;
  // Ends that coincide (the length rule at the kerb's radius) are joined already. Ends within a centimetre
  // are not worth two arcs: the entry's kerb steps straight to the exit's end.
  if (PlanPointsCoincide(p, q, Distance2D(x, p))) return true;
  if (Distance2D(p, q) < 10.0 * MelbrinCadEntity::_1mm(junction)) {
    if (a && b && b->CalculatedExit.OuterDefinitionLine.GetLastVertex())
      AppendPolylineVertexCopy(&a->CalculatedEntry.OuterDefinitionLine,
                               b->CalculatedExit.OuterDefinitionLine.GetLastVertex());
    return true;
  }
  const double a1 = LineAngle(x, p), a2 = LineAngle(x, q);
  const double sweep = modAngle(a2 - a1);
  if (std::fabs(sign) < 0.0001) sign = -DrivingSideFactor(junction);
  const sPoint M = AlongAngle(*x, (Distance2D(x, p) + Distance2D(x, q)) / 2.0, a1 + std::fabs(sweep / 2.0) * sign);
  const JunctionArm *band = a ? a : b;
  if (a) AppendArc(junction, band, &a->CalculatedEntry.OuterDefinitionLine, *p, M, *x, 0.0);
  if (b) AppendArc(junction, band, &b->CalculatedExit.OuterDefinitionLine, *q, M, *x, 0.0);
  return true;
}

// ---- Lane dividers and centre lines ---------------------------------------------------------------------

namespace {

// BuildArmLaneMarkingLines, with the dividers whose lanes it listed as pinched (bit k for divider k).
int32_t BuildDividers(Junction *junction, JunctionArm *arm, bool exitSide, JunctionArmCalculatedSide *lines,
                      JunctionArmIntersect *record, double laneWidth, int32_t lanes, int32_t mode, double roadLaneWidth,
                      int32_t roadLanes, double flareLaneWidth, double s, const sPLine *reference, uint32_t *listed);

// The centre line and dividers of one side. The entry shares its mouth among its lanes whenever it has
// one, the exit only among two or more; entry dividers end on the entry yield line, exit ones on the
// straight line across the exit mouth.
bool BuildSideLaneLines(Junction *junction, JunctionArm *arm, bool exit, const sPLine *reference) {
  if (!junction || !arm || (exit ? !arm->HasExit(Roundabout(junction)) : !arm->HasEntry())) return false;
  const JunctionArmSide side = GetJunctionArmSide(junction, arm, exit);
  JunctionArmIntersect *rec = side.Intersect;
  double w = *side.LaneWidth;
  if (arm->Flags & (exit ? kArmExitLanesShareMouth : kArmEntryLanesShareMouth)) {
    const int32_t count = side.Lanes + rec->AdditionalLanes;
    if (count > (exit ? 1 : 0)) w = Distance2D(&rec->IslandIntersect, &rec->PointB) / count;
  }
  const int32_t mode = (arm->Flags & (exit ? kArmExitLanesFromOffside : kArmEntryLanesFromOffside)) ? 2 : 1;
  if (junction->Type == JUNCTION_Roundabout) BuildArmCentreLine(junction, side.Lines, rec);
  uint32_t listed = 0;
  BuildDividers(junction, arm, exit, side.Lines, rec, w, side.Lanes, mode, side.RoadLaneWidth, side.RoadLanes,
                side.FlareLaneWidth, side.S, reference, &listed);
  if (exit)
    CutDividers(junction, arm, true, side.Lines, listed, nullptr, &rec->IslandIntersect, &rec->PointB);
  else
    CutDividers(junction, arm, false, side.Lines, listed, &side.Lines->YieldLine, nullptr, nullptr);
  return true;
}

// One vertex of a side's inner line on the walk that places the dividers: the local width of the side
// (to the reference line's vertex that steps nearest), the lane width there and how far into the flare
// it lies (0 before the flare, towards 1 at the island intersect).
struct WalkStation {
  sPLineVertex *vertex;  // has a next vertex
  double width, laneWidth, progress;
};

std::vector<WalkStation> WalkSide(const sPLine &inner, const sPLine &reference,
                                  const std::function<bool(const sPoint &)> &inFlare, double roadLaneWidth,
                                  double laneWidth, double flareLength) {
  std::vector<WalkStation> out;
  sPLineVertex *ref = reference.GetFirstVertex();
  double walked = 0.0;
  for (sPLineVertex *v = inner.GetFirstVertex(); v && v->Next && ref; v = v->Next) {
    StepToNearestPolylineVertex(&ref, &v->Point, true);
    WalkStation station{v, Distance2D(&v->Point, &ref->Point), roadLaneWidth, 0.0};
    if (inFlare(v->Point)) {
      station.progress = walked / flareLength;
      station.laneWidth = roadLaneWidth + (laneWidth - roadLaneWidth) * station.progress;
      walked += Distance2D(&v->Point, &v->Next->Point);
    }
    out.push_back(station);
  }
  return out;
}

// The yield line of a flared entry, or the mouth of a flared exit, shared among its lanes: it holds them
// when it is at least 95 % of their widths long (the room the dividers ask for everywhere), measured from
// the kerb along the line.
struct YieldShare {
  bool holds = false;
  const sPLine *line = nullptr;
  double length = 0.0;
  bool kerbAtEnd = false;  // the line runs from the island intersect to the kerb
};

YieldShare ShareYieldLine(const sPLine &yield, const sPoint &island, int32_t lanes, double laneWidth) {
  YieldShare share;
  const sPLineVertex *first = yield.GetFirstVertex(), *last = yield.GetLastVertex();
  if (!first || first == last || !(laneWidth > 0.0)) return share;
  share.line = &yield;
  share.length = sPLineLength(&yield, nullptr);
  share.kerbAtEnd = Distance2D(&first->Point, &island) <= Distance2D(&last->Point, &island);
  share.holds = share.length >= 0.95 * lanes * laneWidth;
  return share;
}

// Ends a flared entry's divider on the yield line, at the point the given fraction of its length from the
// kerb (a divider that crosses the yield line before it is cut there as every divider is).
void RunOnToYieldShare(sPLine *divider, const YieldShare &share, double fromKerb) {
  sPoint P{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(share.line, fromKerb * share.length, &P, &segment, share.kerbAtEnd)) return;
  P.z = 0.0;
  AddsPLineVertexIfNew(divider, &P, 0.0, 0.0);
}

}  // namespace

bool BuildArmEntryLaneLines(Junction *junction, JunctionArm *arm, const sPLine *reference) {
  return BuildSideLaneLines(junction, arm, false, reference);
}

bool BuildArmExitLaneLines(Junction *junction, JunctionArm *arm) { return BuildSideLaneLines(junction, arm, true, nullptr); }

int32_t BuildArmLaneMarkingLines(Junction *junction, JunctionArm *arm, bool exitSide, JunctionArmCalculatedSide *lines,
                                 JunctionArmIntersect *record, double laneWidth, int32_t lanes, int32_t mode,
                                 double roadLaneWidth, int32_t roadLanes, double flareLaneWidth, double s,
                                 const sPLine *reference) {
  return BuildDividers(junction, arm, exitSide, lines, record, laneWidth, lanes, mode, roadLaneWidth, roadLanes,
                       flareLaneWidth, s, reference, nullptr);
}

namespace {

int32_t BuildDividers(Junction *junction, JunctionArm *arm, bool exitSide, JunctionArmCalculatedSide *lines,
                      JunctionArmIntersect *record, double laneWidth, int32_t lanes, int32_t mode, double roadLaneWidth,
                      int32_t roadLanes, double flareLaneWidth, double s, const sPLine *reference, uint32_t *listed) {
  if (!junction || !arm || !lines || !record) return 0;
  for (JunctionArmLane &lane : lines->Lane) DropsPLineVertexList(&lane.LaneMarkingLine);
  if (mode < 1) return 0;
  const bool additional = record->AdditionalLanes > 0;
  // Divider k lies in lane record k: counts beyond the records are clamped to dividers 0 to 15.
  const int32_t L = std::min(lanes + record->AdditionalLanes, kJunctionArmLanes + 1);
  if (additional && mode == 1) mode = 2;
  const sPoint C = junction->Location;
  const sPLine &inner = lines->InnerDefinitionLine;
  const sPLine &refLine = reference && reference->GetFirstVertex() ? *reference : lines->OuterDefinitionLine;
  const int32_t flareSide = SideOfLine(&record->LineCentre, &record->PointH1, &record->IslandIntersect);
  auto inFlare = [&](const sPoint &p) { return SideOfLine(&record->LineCentre, &record->PointH1, &p) == flareSide; };
  double flareLength = 0.0;
  for (sPLineVertex *v = inner.GetFirstVertex(); v; v = v->Next)
    if (inFlare(v->Point)) {
      flareLength = sPLineLength(&inner, v);
      break;
    }
  if (!(flareLength > 0.0)) flareLength = 1.0;
  // Beyond a line from LineCentre through p: on the side of the island intersect.
  auto beyond = [&](const sPoint &p, const sPoint &through) {
    return SideOfLine(&record->LineCentre, &through, &p) ==
           SideOfLine(&record->LineCentre, &through, &record->IslandIntersect);
  };
  const double taperRoom = flareLaneWidth > 0.0 ? flareLaneWidth : 0.0;
  const std::vector<WalkStation> walk = WalkSide(inner, refLine, inFlare, roadLaneWidth, laneWidth, flareLength);
  // An exit's lanes share its mouth, the straight line from the island intersect to the kerb.
  sPLine mouth;
  if (exitSide) {
    mouth.Add(&record->IslandIntersect, 0.0, 0, 0, nullptr);
    mouth.Add(&record->PointB, 0.0, 0, 0, nullptr);
  }
  const YieldShare share = additional || L <= roadLanes || walk.empty()
                               ? YieldShare{}
                               : ShareYieldLine(exitSide ? mouth : lines->YieldLine, record->IslandIntersect, L,
                                                laneWidth);
  const sPLineVertex *farEnd = inner.GetFirstVertex();
  const int32_t armSide = farEnd ? SideOfLine(&record->IslandIntersect, &record->PointB, &farEnd->Point) : 0;
  auto pastMouth = [&](const sPoint &p) {
    return exitSide && share.holds && armSide != 0 &&
           SideOfLine(&record->IslandIntersect, &record->PointB, &p) == -armSide;
  };
  // The lanes a flared side holds at its yield line or mouth are as wide as its width there leaves them.
  const double flareRoom = share.holds ? std::min(laneWidth, walk.back().width / L) : 0.0;
  int32_t built = 0;
  for (int32_t k = 0; k + 1 < L; ++k) {
    sPLine &divider = lines->Lane[k].LaneMarkingLine;
    double ratio = 0.0, nearest = 0.0, lastOffset = 0.0, firstProgress = 0.0;
    bool first = true, pinchKnown = false, pinchReported = false;
    sPoint pinch{};
    // A flared entry's divider runs on to its share of the yield line: its share of the width across
    // the entry moves from where it starts to that share by the end of the flare.
    const double target = double(mode == 1 ? L - k - 1 : k + 1) / L;
    for (const WalkStation &station : walk) {
      const sPoint &V = station.vertex->Point, &N = station.vertex->Next->Point;
      const double d = station.width;
      const double wk = share.holds && k + 1 >= roadLanes ? std::min(station.laneWidth, flareRoom) : station.laneWidth;
      const double firstForm = mode == 1 ? d - (k + 1) * wk : (k + 1) * wk;
      double o = first ? firstForm : ratio * d;
      if (!first && share.holds && firstProgress < 1.0) {
        const double t = std::clamp((station.progress - firstProgress) / (1.0 - firstProgress), 0.0, 1.0);
        o = (ratio + (target - ratio) * t) * d;
      }
      const bool room = d > (k + 2) * wk * 0.95;
      if (!room && k + 1 >= roadLanes) continue;
      if (room && additional) o = firstForm;
      const sPoint T = AlongAngle(V, o, LineAngle(&V, &N) - s * GEN_HALF_PI);
      // Where the island curve bends the inner line round, its square swings a wide exit's offside
      // points across the mouth; those lie in the circulatory carriageway and are not the exit's.
      if (pastMouth(T)) continue;
      bool take = true;
      if (additional && beyond(T, record->TaperLanePoint) && !beyond(T, record->AdditionalLanePoint)) {
        const double limit = taperRoom > 0.0 ? taperRoom : wk;
        if (DistanceToLine(T, record->TaperLanePoint, record->AdditionalLanePoint) < limit) take = false;
      }
      if (!room && !pinchKnown) {
        pinch = T;
        pinchKnown = true;
      }
      if (!take) {
        if (k + 1 < roadLanes && !pinchKnown) {
          pinch = T;
          pinchKnown = true;
        }
        continue;
      }
      const double dc = Distance2DSQRD(&T, &C);
      if (!first && dc >= nearest) continue;
      if (first) {
        ratio = d > 0.0 ? o / d : 0.0;
        firstProgress = station.progress;
        first = false;
      }
      nearest = dc;
      lastOffset = o;
      divider.Add(&T, 0.0, 0, 0, nullptr);
      if (pinchKnown && !pinchReported) {
        ReportPinch(junction, arm, exitSide, k + 1, pinch);
        pinchReported = true;
      }
    }
    if (share.holds && divider.GetLastVertex()) {
      RunOnToYieldShare(&divider, share, 1.0 - target);
    } else if (divider.Vertexes() >= 4) {
      sPLineVertex *last = divider.GetLastVertex();
      DropPolylineFromVertex(last, true);
      sPLineVertex *end = divider.GetLastVertex(), *before = end->Prev;
      // The last offset carried on beyond the new last point, continuing from the point before it.
      const sPoint p = AlongAngle(end->Point, lastOffset, LineAngle(&before->Point, &end->Point));
      divider.Add(&p, 0.0, 0, 0, nullptr);
    }
    if (pinchKnown && !pinchReported) {
      ReportPinch(junction, arm, exitSide, k + 1, pinch);
      pinchReported = true;
    }
    if (divider.GetFirstVertex()) {
      ++built;
    } else if (!pinchKnown && inner.GetFirstVertex()) {
      // A lane the side never holds at its width (a flare narrower than its lanes all the way to the
      // yield line) has no divider: said, where its divider would meet the yield line.
      ReportPinch(junction, arm, exitSide, k + 1, exitSide ? record->IslandIntersect : record->YieldIntersect);
      pinchReported = true;
    }
    if (pinchReported && listed) *listed |= 1u << k;
  }
  mouth.Drop();
  return built;
}

}  // namespace

bool BuildArmCentreLine(Junction *junction, JunctionArmCalculatedSide *lines, JunctionArmIntersect *record) {
  if (!junction || !lines || !record) return false;
  DropsPLineVertexList(&lines->CentreLine);
  if (!lines->ExtendedInnerLine.GetFirstVertex() || !lines->OuterDefinitionLine.GetFirstVertex()) return false;
  sPLine &outer = lines->OuterDefinitionLine;
  // The kept reference may point into a line cut since; the vertex is looked up again (PointB stays).
  record->NearestOuterVertex = nullptr;
  NearestOnKerb(&outer, &record->IslandIntersect, nullptr, &record->NearestOuterVertex);
  sPLineVertex *S = record->NearestOuterVertex ? record->NearestOuterVertex : outer.GetLastVertex();
  S = PolylineVertexAtLength(S, 2.0 * MelbrinCadEntity::_1m(junction), false);
  sPLineVertex *Y = nullptr;
  if (lines->YieldLine.GetFirstVertex()) {
    Y = nullptr;
    double best = 0.0;
    for (sPLineVertex *v = outer.GetFirstVertex(); v; v = v->Next) {
      const double d = Distance2DSQRD(&v->Point, &lines->YieldLine.GetFirstVertex()->Point);
      if (!Y || d < best) {
        Y = v;
        best = d;
      }
    }
  } else if (lines->YieldLineAngle != 0.0) {
    sPoint y{};
    if (FindYieldLinePoint(junction, &record->IslandIntersect, lines, &y, nullptr)) {
      double best = 0.0;
      for (sPLineVertex *v = outer.GetFirstVertex(); v; v = v->Next) {
        const double d = Distance2DSQRD(&v->Point, &y);
        if (!Y || d < best) {
          Y = v;
          best = d;
        }
      }
    }
  }
  sPLineVertex *firstOuter = outer.GetFirstVertex();
  if (Y && PolylineLengthToVertex(firstOuter, Y) < PolylineLengthToVertex(firstOuter, S)) S = Y;
  sPLineVertex *start = nullptr;
  double best = 0.0;
  for (sPLineVertex *v = lines->ExtendedInnerLine.GetFirstVertex(); v; v = v->Next) {
    const double d = Distance2DSQRD(&v->Point, &S->Point);
    if (!start || d < best) {
      start = v;
      best = d;
    }
  }
  for (sPLineVertex *v = start; v; v = v->Next) {
    sPoint o{};
    if (!NearestOnKerb(nullptr, &v->Point, &o, nullptr, S)) continue;
    const sPoint m = MidPoint(v->Point, o);
    lines->CentreLine.Add(&m, 0.0, 0, 0, nullptr);
  }
  if (DwgEntityPLine *copy = NewUnlinkedPolylineRecord()) {
    AppendsPLine(&copy->PLine, &lines->CentreLine, 0);
    AddToLList(copy, &junction->VehicleConflictPathList);
  }
  return true;
}

// ---- The yield-line step --------------------------------------------------------------------------------

void CalculateYieldLines(Junction *junction, uint32_t n) {
  if (!Roundabout(junction)) return;
  n = std::min<uint32_t>(n, kJunctionArmSlots);
  for (uint32_t i = 0; i < n; ++i) {
    JunctionArm *a = junction->ArmTable[i].Arm;
    if (!a) continue;
    JunctionArm *preceding = junction->ArmTable[(i + n - 1) % n].Arm;
    if (!a->CalculatedExit.OuterDefinitionLine.GetFirstVertex()) continue;
    RefreshPointB(&a->CalculatedExit, &a->ExitIntersect);
    BuildArmExitYieldLine(junction, a, preceding);
    BuildArmExitLaneLines(junction, a);
  }
}

bool BuildArmExitYieldLine(Junction *junction, JunctionArm *arm, JunctionArm * /*preceding*/) {
  if (!Roundabout(junction) || !arm) return true;
  return BuildArmSideYieldLine(junction, arm, GetJunctionArmSide(junction, arm, true), nullptr);
}
