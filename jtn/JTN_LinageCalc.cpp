/*
** The road-marking calculation of a roundabout (records in inc/LIB_JTN.h): after the geometry, every
** marking's lines are rebuilt from the road-marking rows of the junction's standard, per arm (edge, lane,
** give-way, splitter, hatching, stripe and slip-lane lines) and then at junction level; markings are
** found again by (row, Type, SubType, arm) so that their edited values survive, or made from their row.
**
** Units: lengths database units (1 mm = 1000 x the junction's drawing-unit factor, 0 counting as 1);
** angles radians. s is the driving-side factor: +1 right-hand traffic, -1 left-hand. An offset by d is
** CreateOffsetsPline, positive to the RIGHT of the line's direction; d = 0 copies.
**
** Surprising on purpose:
**   - Derived markings (lines split off to sibling kinds) are dropped at the start of every calculation
**     and made again by it.
**   - A line cut at a crossing is replaced by its two pieces, whose negative line codes name the sides.
**   - A slip-lane marking whose slip lanes have gone is freed by its own builder; the pass then goes on
**     with the next row (the freed marking is never touched again).
**   - The circulatory kinds and the finishing pass over them are built in jtn/JTN_LinageCirculatory.cpp;
**     the spiral entry tails (204/106) have no builder: their markings are found or made and keep no
**     lines.
**   - The walks over the standard's rows and the junction's markings have no bound.
*/
#include "inc/LIB_JTN.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "inc/GlobalVariables.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_LinageCirculatory.h"
#include "platform/win/WinClock.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr char kOwnSource[] = "jtn/JTN_LinageCalc.cpp";
constexpr uint32_t kSimplifyMarkings = 0x4;                 // JunctionLinage::Flags
constexpr int32_t kMessageChars = 2048;

double Factor(const Junction *junction) { return JunctionUnitFactor(junction); }

// +1 right-hand traffic, -1 left-hand.
int32_t DriveSide(const Junction *junction) { return DrivingSideFactor(junction) < 0.0 ? -1 : 1; }

JunctionRoundabout *Roundabout(Junction *junction) { return static_cast<JunctionRoundabout *>(junction); }

bool HasVertices(const sPLine &line) { return line.GetFirstVertex() != nullptr; }

LinagePLine *NewLine() { return CopyLinagePLine(nullptr, kOwnSource, __LINE__); }

void FreeLine(LinagePLine *line) {
  if (!line) return;
  if (line->Header.OwnerList) RemoveFromList(line);
  DropsPLineVertexList(&line->pLine);
  RELEASE_RECORD(line);
}

// A new line holding the base line offset by d; null when the base is empty or the offset fails.
LinagePLine *OffsetLine(const sPLine &base, double d) {
  if (!HasVertices(base)) return nullptr;
  LinagePLine *line = NewLine();
  if (!line) return nullptr;
  const bool ok = d == 0.0 ? CopysPline(&line->pLine, &base, kOwnSource, __LINE__, false, nullptr, nullptr) == 1
                           : CreateOffsetsPline(&line->pLine, &base, d, true, false, false);
  if (!ok || !HasVertices(line->pLine)) {
    FreeLine(line);
    return nullptr;
  }
  return line;
}

void SetDirection(LinagePLine *line, bool set) {
  if (set)
    line->Flags |= LINAGELINE_Direction;
  else
    line->Flags &= ~uint32_t(LINAGELINE_Direction);
}

// Cuts the line at the foot of the point on it, keeping the part before (keepStart) or after the foot.
void CutAtNearest(sPLine *line, const sPoint &point, bool keepStart) {
  sPoint foot{};
  if (MinDistanceTosPLine(line, &point, &foot, nullptr, nullptr, nullptr, nullptr) == 1)
    TrimPolylineAtPoint(line, &foot, keepStart, true);
}

// The same at the projection of the point (or its nearest segment-start vertex).
void CutAtProjection(sPLine *line, const sPoint &point, bool keepStart) {
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  if (ProjectPointOntoPolylineOrNearVertex(line, point, false, foot, segment, nullptr, nullptr))
    TrimPolylineAtPoint(line, &foot, keepStart, true);
}

// Appends the line to the marking, or its two pieces when it is cut at the crossing.
void AddLine(MelbrinLinage *marking, LinagePLine *line, const JunctionArmCrossing *crossing) {
  if (!line) return;
  const JunctionArm *arm = marking->LinkedArm;
  if (crossing && arm && (arm->Flags & ARM_PedestrianCrossing) && (marking->Options & kLinageCutAtCrossings) &&
      CutLinageLineAtCrossing(marking, line, crossing, 1)) {
    FreeLine(line);
    return;
  }
  AddToLList(line, &marking->Lines);
}

// Whether the slip lanes a slip-lane kind depends on exist.
bool SlipLanesExist(Junction *junction, JunctionArm *arm, uint32_t type) {
  if (!arm) return false;
  if (type == 230 || type == 232 || type == 234) return arm->HasSlipLanes();
  const JunctionArm *preceding = arm->GetPrecedingEntryArm(Roundabout(junction));
  return preceding && preceding->HasSlipLanes();
}

// ---- The builders of the per-arm kinds ----

void BuildEdge(MelbrinLinage *m, uint32_t type) {
  Junction *j = m->LinkedJunction;
  JunctionArm *arm = m->LinkedArm;
  const int32_t s = DriveSide(j);
  const double L = m->LateralOffset;
  JunctionArmCalculatedSide &E = arm->CalculatedEntry, &X = arm->CalculatedExit;
  LinagePLine *line = nullptr;
  switch (type) {
    case 100:
      if (!(line = OffsetLine(E.OuterDefinitionLine, -s * L))) return;
      if (arm->HasSlipLanes()) CutAtProjection(&line->pLine, E.SLPointMerge, false);
      TrimLinageLine(&line->pLine, &E.YieldLine, 1, true, &arm->EntryIntersect.PointB);
      SetDirection(line, s == 1);
      AddLine(m, line, &arm->EntryCrossing);
      return;
    case 106:
      if (!(line = OffsetLine(E.InnerDefinitionLine, s * L))) return;
      SetDirection(line, s == -1);
      AddLine(m, line, &arm->EntryCrossing);
      return;
    case 101: {
      if (!(line = OffsetLine(X.OuterDefinitionLine, s * L))) return;
      const JunctionArm *preceding = arm->GetPrecedingEntryArm(Roundabout(j));
      if (preceding && preceding->HasSlipLanes()) CutAtProjection(&line->pLine, X.SLPointMerge, false);
      TrimLinageLine(&line->pLine, nullptr, 0, true, &arm->ExitIntersect.PointB);
      SetDirection(line, s == -1);
      AddLine(m, line, &arm->ExitCrossing);
      return;
    }
    case 107:
      if (!(line = OffsetLine(X.InnerDefinitionLine, -s * L))) return;
      SetDirection(line, s == 1);
      AddLine(m, line, &arm->ExitCrossing);
      return;
    default:
      return;
  }
}

void BuildLanes(MelbrinLinage *m, bool entry) {
  Junction *j = m->LinkedJunction;
  JunctionArm *arm = m->LinkedArm;
  const int32_t s = DriveSide(j);
  const double d = (entry ? -s : s) * m->LateralOffset;
  JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  const bool stopEarly = arm->Flags & (entry ? kArmEntryLanesFromOffside : kArmExitLanesFromOffside);
  const int32_t last = (entry ? arm->EffectiveTotalEntryLanes(true) : arm->EffectiveTotalExitLanes(Roundabout(j), true)) - 2;
  for (int32_t i = 0; i < kJunctionArmLanes; ++i) {
    if (stopEarly && i > last) break;
    LinagePLine *line = OffsetLine(side.Lane[i].LaneMarkingLine, d);
    if (!line) continue;
    ExtendPolylineEnd(&line->pLine, entry ? arm->EntryLaneWidth : arm->ExitLaneWidth);
    if (entry) {
      TrimLinageLine(&line->pLine, &side.YieldLine, 1, true, &arm->EntryIntersect.PointB);
    } else if (HasVertices(side.YieldLine)) {
      TrimLinageLine(&line->pLine, &side.YieldLine, 1, true, &arm->ExitIntersect.PointB);
    } else {
      TrimPolylineAtLine(&line->pLine, &arm->ExitIntersect.IslandIntersect, &arm->ExitIntersect.PointB, true, true);
    }
    AddLine(m, line, entry ? &arm->EntryCrossing : &arm->ExitCrossing);
  }
}

void BuildRoadCentre(MelbrinLinage *m) {
  JunctionArm *arm = m->LinkedArm;
  if (arm->RoadCentreGapWidth > 0.0) return;
  LinagePLine *line = OffsetLine(arm->AdjustedAlignment, DriveSide(m->LinkedJunction) * m->LateralOffset);
  if (!line) return;
  const sPLine &entryShort = arm->CalculatedEntry.ShortInnerLine, &exitShort = arm->CalculatedExit.ShortInnerLine;
  if (HasVertices(entryShort))
    CutAtNearest(&line->pLine, entryShort.GetFirstVertex()->Point, true);
  else if (HasVertices(exitShort))
    CutAtNearest(&line->pLine, exitShort.GetFirstVertex()->Point, true);
  if (m->LongitudinalOffset > 0.0) {
    sPoint p{};
    sPLineVertex *segment = nullptr;
    if (GetPointAtDistanceAlongsPLine(&line->pLine, m->LongitudinalOffset, &p, &segment, true))
      TrimPolylineAtPoint(&line->pLine, &p, true, true);
  }
  AddToLList(line, &m->Lines);
}

void BuildYieldLine(MelbrinLinage *m) {
  JunctionArm *arm = m->LinkedArm;
  JunctionArmCalculatedSide &E = arm->CalculatedEntry;
  const double lo = m->LongitudinalOffset;
  LinagePLine *line = OffsetLine(E.YieldLine, lo == 0.0 ? 0.0 : DriveSide(m->LinkedJunction) * lo);
  if (!line) return;
  if (lo != 0.0) {
    TrimLinageLine(&line->pLine, &E.OuterDefinitionLine, 0, true, nullptr);
    TrimLinageLine(&line->pLine, &E.ExtendedInnerLine, 0, false, nullptr);
  }
  AddToLList(line, &m->Lines);
}

// A straight line from p to q as a new marking line.
void AddSegment(MelbrinLinage *m, const sPoint &p, const sPoint &q) {
  LinagePLine *line = NewLine();
  if (!line) return;
  line->pLine.Add(&p, 0.0, 0, 0, nullptr);
  line->pLine.Add(&q, 0.0, 0, 0, nullptr);
  AddToLList(line, &m->Lines);
}

// The first crossing of the polyline with the segment from p to q; false when they do not meet.
bool FirstCrossing(const sPLine &line, const sPoint &p, const sPoint &q, sPoint *out) {
  sPLine hits;
  const bool met = IntersectsPLineAndLine(&hits, &line, p, q, false, nullptr, nullptr) > 0;
  if (met) *out = hits.GetFirstVertex()->Point;
  DropsPLineVertexList(&hits);
  return met;
}

void BuildYieldLanes(MelbrinLinage *m) {
  JunctionArm *arm = m->LinkedArm;
  const sPoint A = arm->EntryIntersect.IslandIntersect, B = arm->EntryIntersect.PointB;
  const double a = std::atan2(B.y - A.y, B.x - A.x), reach = 1.1 * std::hypot(B.x - A.x, B.y - A.y);
  const bool upwards = arm->EntryAdditionalLaneLength > 0.0;
  sPoint P = A, cutterEnd = B;
  for (int32_t k = 0; k < kJunctionArmLanes; ++k) {
    const sPLine &lane = arm->CalculatedEntry.Lane[upwards ? k : kJunctionArmLanes - 1 - k].LaneMarkingLine;
    if (lane.Vertexes() < 2) continue;
    sPoint hit{};
    if (FirstCrossing(lane, P, cutterEnd, &hit)) AddSegment(m, P, hit);
    P = lane.GetLastVertex()->Point;
    cutterEnd = sPoint{P.x + reach * std::cos(a), P.y + reach * std::sin(a), 0.0};
  }
  sPoint hit{};
  if (FirstCrossing(arm->CalculatedEntry.OuterDefinitionLine, P, cutterEnd, &hit)) AddSegment(m, P, hit);
}

void BuildStripes(MelbrinLinage *m, const JunctionArmStripes &stripes) {
  for (int32_t i = 0; i < kJunctionStripes; ++i) {
    const uint32_t map = i < 32 ? stripes.StripeDisabledMap0 : stripes.StripeDisabledMap1;
    if (map & (1u << (i % 32))) continue;
    LinagePLine *line = NewLine();
    if (!line) return;
    if (CopysPline(&line->pLine, &stripes.StripeAlignment[i], kOwnSource, __LINE__, false, nullptr, nullptr) != 1) {
      FreeLine(line);
      return;
    }
    AddToLList(line, &m->Lines);
  }
}

// The splitter outline (103); false when its side lines are missing.
bool BuildSplitter(MelbrinLinage *m) {
  Junction *j = m->LinkedJunction;
  JunctionArm *arm = m->LinkedArm;
  if (!j || !arm) return false;
  const bool gap = arm->RoadCentreGapWidth > 0.0;
  const sPLine &entry = gap ? arm->CalculatedEntry.InnerDefinitionLine : arm->CalculatedEntry.ShortInnerLine;
  const sPLine &exit = gap ? arm->CalculatedExit.InnerDefinitionLine : arm->CalculatedExit.ShortInnerLine;
  if (!HasVertices(entry) || !HasVertices(exit)) return false;
  LinagePLine *line = NewLine();
  if (!line) return false;
  CopysPline(&line->pLine, &entry, kOwnSource, __LINE__, false, nullptr, nullptr);
  AddLinageArc(&line->pLine, &arm->EntryIntersect.IslandIntersect, &arm->ExitIntersect.IslandIntersect, &j->Location,
               DriveSide(j), LinageStepLength(j));
  sPLine reversed;
  CopysPline(&reversed, &exit, kOwnSource, __LINE__, false, nullptr, nullptr);
  JoinsPLines(&line->pLine, &reversed, 1, 1);
  DropsPLineVertexList(&reversed);
  if (gap) line->pLine.Add(&arm->CalculatedEntry.InnerDefinitionLine.GetFirstVertex()->Point, 0.0, 0, 0, nullptr);
  AddToLList(line, &m->Lines);
  return true;
}

// The island kerb line notched at the crossing: the kerb up to the foot of the first intersect point, the
// first vertices of the crossing line met there and of the other one, then the kerb on from the foot of the
// second intersect point. The entry side runs from the nose in and meets the crossing's outer line first;
// the exit side runs out from the roundabout and meets its inner line first. Taking the outer line first
// on the exit side too would join each foot to the far crossing line and cross the notch over itself.
void AppendNotchedKerb(sPLine *out, const sPLine &kerb, const sPLine &firstLine, const sPLine &secondLine,
                       const sPoint &first, const sPoint &second) {
  sPoint a{}, b{};
  sPLineVertex *va = nullptr, *vb = nullptr;
  if (MinDistanceTosPLine(&kerb, &first, &a, nullptr, &va, nullptr, nullptr) != 1 ||
      MinDistanceTosPLine(&kerb, &second, &b, nullptr, &vb, nullptr, nullptr) != 1) {
    AppendsPLine(out, &kerb, 0);
    return;
  }
  for (const sPLineVertex *v = kerb.GetFirstVertex(); v; v = v->Next) {
    out->Add(&v->Point, 0.0, 0, 0, nullptr);
    if (v == va) break;
  }
  out->Add(&a, 0.0, 0, 0, nullptr);
  out->Add(&firstLine.GetFirstVertex()->Point, 0.0, 0, 0, nullptr);
  out->Add(&secondLine.GetFirstVertex()->Point, 0.0, 0, 0, nullptr);
  out->Add(&b, 0.0, 0, 0, nullptr);
  for (const sPLineVertex *v = vb ? vb->Next : nullptr; v; v = v->Next) out->Add(&v->Point, 0.0, 0, 0, nullptr);
}

void BuildHatching(MelbrinLinage *m) {
  if (!BuildSplitter(m)) return;
  JunctionArm *arm = m->LinkedArm;
  auto *area = static_cast<LinagePLine *>(m->Lines.Head);
  area->pLine.Closed = 1;
  const LinageTypeRow *hatch = FindLinageTypeRow(104, 100);
  area->HatchStyle = hatch ? uint32_t(hatch->StyleID) : 0;
  if (int32_t(area->HatchStyle) > 0) area->Flags |= LINAGELINE_Hatched;
  area->HatchShadeFactor = 0.5;
  const sPoint &a = arm->EntryIntersect.IslandIntersect, &b = arm->ExitIntersect.IslandIntersect;
  area->HatchOffsetAngle = std::atan2(b.y - a.y, b.x - a.x) + m->AngularOffset;
  if (!(arm->Flags & ARM_SplitterIsland)) return;
  const JunctionIsland &island = arm->SplitterIsland;
  const sPLine &entryKerb = island.EntryArc.KerbLine, &exitKerb = island.ExitArc.KerbLine,
               &endKerb = island.ICDArc.KerbLine;
  LinagePLine *hole = NewLine();
  if (!hole) return;
  sPLine &O = hole->pLine;
  const JunctionArmIslandCrossing &ic = island.Crossing;
  // The island's crossing points are those of this calculation only when its refuge walk lines were built
  // with them: a refuge the crossings could not give keeps the points of an earlier shape (or none), and
  // a notch out to them would cross the island.
  const bool refugeBuilt = HasVertices(ic.InnerLine) && HasVertices(ic.OuterLine);
  if ((arm->Flags & ARM_PedestrianCrossing) && ic.Type != 0 && refugeBuilt) {
    const JunctionArmCrossing &ec = arm->EntryCrossing, &xc = arm->ExitCrossing;
    if (HasVertices(ec.InnerLine) && HasVertices(ec.OuterLine) && !(ic.Flags & 0x30))
      AppendNotchedKerb(&O, entryKerb, ec.OuterLine, ec.InnerLine, ic.IntersectPoint[1], ic.IntersectPoint[0]);
    else
      AppendsPLine(&O, &entryKerb, 0);
    AppendsPLine(&O, &endKerb, 0);
    if (HasVertices(xc.InnerLine) && HasVertices(xc.OuterLine) && !(ic.Flags & 0xC0))
      AppendNotchedKerb(&O, exitKerb, xc.InnerLine, xc.OuterLine, ic.IntersectPoint[2], ic.IntersectPoint[3]);
    else
      AppendsPLine(&O, &exitKerb, 0);
  }
  if (!HasVertices(O)) {
    AppendsPLine(&O, &entryKerb, 0);
    AppendsPLine(&O, &endKerb, 0);
    AppendsPLine(&O, &exitKerb, 0);
  }
  // An island that was not built (too narrow, invalid, or its arm left out) has no kerbs: a hole of no
  // points would be an outline of no width, so the reservation is hatched whole.
  if (!HasVertices(O)) {
    FreeLine(hole);
    return;
  }
  O.Closed = 1;
  hole->Flags |= LINAGELINE_Hole;
  AddToLList(hole, &m->Lines);
}

// 230, 231, 232, 233: the slip-lane edge and separator lines.
void BuildSlipLaneLines(MelbrinLinage *m, uint32_t type) {
  JunctionArm *arm = m->LinkedArm;
  const int32_t s = DriveSide(m->LinkedJunction);
  const double L = m->LateralOffset;
  const bool entry = type == 230 || type == 232;
  JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  const double d = (entry ? -s : s) * L;
  if (type == 230 || type == 231) {
    LinagePLine *line = OffsetLine(side.SlipLaneOuterDefinitionLine, d);
    if (!line) return;
    SetDirection(line, entry ? s == 1 : s == -1);
    AddToLList(line, &m->Lines);
    return;
  }
  for (const JunctionArmLane &lane : side.SlipLaneLane)
    if (LinagePLine *line = OffsetLine(lane.LaneMarkingLine, d)) AddToLList(line, &m->Lines);
}

// 234, 235: the slip lane's offside line led back to the guide line along the main carriageway.
void BuildSlipLaneOffside(MelbrinLinage *m, uint32_t type) {
  JunctionArm *arm = m->LinkedArm;
  const int32_t s = DriveSide(m->LinkedJunction);
  const double L = m->LateralOffset;
  const bool entry = type == 234;
  JunctionArmCalculatedSide &side = entry ? arm->CalculatedEntry : arm->CalculatedExit;
  LinagePLine *line = OffsetLine(side.SlipLaneInnerDefinitionLine, (entry ? s : -s) * L);
  if (!line) return;
  LinagePLine *guide = OffsetLine(side.OuterDefinitionLine, (entry ? -s : s) * L);
  sPoint pa{}, pb{};
  const sPLineVertex *segment = nullptr;
  const bool onLine = ProjectPointOntoPolylineOrNearVertex(&line->pLine, side.SLPointMerge, false, pa, segment, nullptr, nullptr);
  const bool onGuide =
      guide && ProjectPointOntoPolylineOrNearVertex(&guide->pLine, side.SLPointMerge, false, pb, segment, nullptr, nullptr);
  FreeLine(guide);
  if (onLine) TrimPolylineAtPoint(&line->pLine, &pa, false, true);
  ReversesPLine(&line->pLine);
  if (onGuide) line->pLine.Add(&pb, 0.0, 0, 0, nullptr);
  SetDirection(line, entry ? s == 1 : s == -1);
  AddToLList(line, &m->Lines);
}

// Runs the builder of the marking's kind; false when the builder freed the marking.
bool BuildArmMarking(MelbrinLinage *m) {
  Junction *j = m->LinkedJunction;
  JunctionArm *arm = m->LinkedArm;
  if (!j || !arm) return true;
  const uint32_t type = m->Type;
  if (type >= 230 && type <= 235 && !SlipLanesExist(j, arm, type)) {
    DropLinage(m, kOwnSource, __LINE__);
    return false;
  }
  switch (type) {
    case 100: case 101: case 106: case 107: BuildEdge(m, type); break;
    case 103: BuildSplitter(m); break;
    case 104: BuildHatching(m); break;
    case 110: BuildRoadCentre(m); break;
    case 111: BuildLanes(m, true); break;
    case 112: BuildLanes(m, false); break;
    case 113: BuildYieldLine(m); break;
    case 114: BuildYieldLanes(m); break;
    case 130: BuildStripes(m, arm->EntryRumbleStrip); break;
    case 131: BuildStripes(m, arm->EntrySpeedStriping); break;
    case 230: case 231: case 232: case 233: BuildSlipLaneLines(m, type); break;
    case 234: case 235: BuildSlipLaneOffside(m, type); break;
    default: BuildCirculatoryArmMarking(m); break;
  }
  return true;
}

bool SkipRow(const DesignStandard_Linage *row, bool perArm) {
  if (row->Flags & LINAGE_TidyUp) return true;
  const LinageTypeRow *kind = FindLinageTypeRowWithFallback(int32_t(row->Type), int32_t(row->SubType));
  return !kind || (kind->PerArm != 0) != perArm;
}

void CalculateArmLinage(Junction *junction) {
  const uint32_t count = GetArmCount(junction);
  for (uint32_t slot = 0; slot < uint32_t(kJunctionArmSlots) && slot < count; ++slot) {
    JunctionArm *arm = junction->ArmTable[slot].Arm;
    if (!arm) break;
    for (auto *row = static_cast<DesignStandard_Linage *>(junction->Standard->Linage.Markings.Head); row;
         row = NextRecord(row)) {
      if (SkipRow(row, true)) continue;
      MelbrinLinage *m = nullptr;
      if (row->Type >= 230 && row->Type <= 235) {
        if (!(m = FindOrMakeSlipLaneLinage(junction, arm, row))) continue;
      } else if (!(m = FindOrMakeArmLinage(junction, arm, row, true))) {
        return;
      }
      DropLinagePLines(m);
      if (!(m->Flags & LINAGE_Enabled)) continue;
      if (BuildArmMarking(m)) SplitLinageLines(m);
    }
  }
}

// The junction-level pass; -1 when memory runs out.
int32_t CalculateRoundelLinage(Junction *junction) {
  if (!junction->Standard) return 1;
  for (auto *row = static_cast<DesignStandard_Linage *>(junction->Standard->Linage.Markings.Head); row;
       row = NextRecord(row)) {
    if (SkipRow(row, false)) continue;
    MelbrinLinage *m = FindOrMakeArmLinage(junction, nullptr, row, true);
    if (!m) return -1;
    DropLinagePLines(m);
    if (!(m->Flags & LINAGE_Enabled)) continue;
    const int32_t code = CheckLinageRecord(m);
    char16_t reason[kMessageChars];
    if (code > 0 && GetLinageErrorText(code, reason, kMessageChars)) {
      char16_t message[kMessageChars];
      GetPNCoreString(11480, message, int32_t(sizeof message), reason, sCharPtr(m->Name), nullptr, nullptr);
      DisplayCADText(message);
    }
    BuildRoundelMarking(m);
  }
  return 1;
}


}  // namespace

double LinageStepLength(const Junction *junction) { return 300.0 * 1000.0 * Factor(junction); }

int32_t CalculateLinage(Junction *junction) {
  if (!junction || junction->Header.StructID != STRUCTID_JunctionRoundabout) return -1;
  return RecalculateJunctionLinage(junction);
}

int32_t RecalculateJunctionLinage(Junction *junction) {
  if (!junction || !junction->Standard) return -1;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m;) {
    MelbrinLinage *next = NextRecord(m);
    m->HasSpiralJoinPoint = 0;
    if (m->Flags & LINAGE_Derived) DropLinage(m, kOwnSource, __LINE__);
    m = next;
  }
  CalculateArmLinage(junction);
  CalculateRoundelLinage(junction);
  FinishCirculatoryLinage(junction);
  if ((junction->Linage.Flags & kSimplifyMarkings) && gGlobals && gGlobals->HostKind != 0)
    SimplifyJunctionLinage(junction);
  return 1;
}

bool InitLinageFromStandard(MelbrinLinage *m, Junction *junction, JunctionArm *arm, DesignStandard_Linage *row) {
  if (!m || !junction || !row) return false;
  m->ID = GetTickCount();
  m->Type = row->Type;
  m->SubType = row->SubType;
  m->EntityLevel = 3;
  m->StandardID = row->ID;
  m->EntityID = uint32_t(junction->HostData.ID);
  m->SubEntityID = arm ? arm->ArmIndex : -1;
  m->LinkedStandard = row;
  m->LinkedJunction = junction;
  m->LinkedArm = arm;
  m->SolutionMode = row->SolutionMode;
  m->SolutionCtrl = row->SolutionCtrl;
  m->SolutionID = row->SolutionID;
  CopysChars(kOwnSource, __LINE__, &m->Name, row->Name);
  CopysChars(kOwnSource, __LINE__, &m->Filter, row->Filter);
  CopysChars(kOwnSource, __LINE__, &m->InfoName, row->InfoName);
  m->Options = row->Options;
  m->LateralOffsetMethod = row->LateralOffsetMethod;
  m->LongitudalOffsetMethod = row->LongitudalOffsetMethod;
  const double f = Factor(junction), angle = std::numbers::pi / 180000.0, percent = 0.001;
  auto value = [row](const DesignStandardsValue *v, double scale) {
    double out = 0.0;
    return GetDesignStandardsValue(row, v, DSV_Default, &out, &scale) == 1 ? out : 0.0;
  };
  m->LateralOffset = value(&row->LateralOffset, f);
  m->LongitudinalOffset = value(&row->LongitudinalOffset, f);
  m->AngularOffset = value(&row->AngularOffset, angle);
  m->TangentialOffset = value(&row->TangentialOffset, angle);
  m->Percent = value(&row->Percent, percent);
  m->Flags &= ~uint32_t(LINAGE_Enabled | LINAGE_RowEnabled | LINAGE_Mandatory);
  if (row->Flags & 0x2) m->Flags |= LINAGE_Enabled | LINAGE_RowEnabled;
  if (row->Flags & 0x4) m->Flags |= LINAGE_Mandatory;
  return true;
}

namespace {

MelbrinLinage *FindArmLinage(Junction *junction, JunctionArm *arm, const DesignStandard_Linage *row) {
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m)) {
    if (m->StandardID != row->ID || m->Type != row->Type || m->SubType != row->SubType) continue;
    if (arm && m->SubEntityID != arm->ArmIndex) continue;
    if (!m->LinkedJunction) m->LinkedJunction = junction;
    if (!m->LinkedArm) m->LinkedArm = arm;
    return m;
  }
  return nullptr;
}

MelbrinLinage *MakeLinage(Junction *junction, JunctionArm *arm, DesignStandard_Linage *row) {
  MelbrinLinage *m = nullptr;
  if (NewLinage(&m, nullptr, kOwnSource, __LINE__) != 1) return nullptr;
  InitLinageFromStandard(m, junction, arm, row);
  AddToLList(m, &junction->Linage.Markings);
  return m;
}

}  // namespace

MelbrinLinage *FindOrMakeArmLinage(Junction *junction, JunctionArm *arm, DesignStandard_Linage *row, bool make) {
  if (!junction || !row) return nullptr;
  if (MelbrinLinage *m = FindArmLinage(junction, arm, row)) return m;
  return make ? MakeLinage(junction, arm, row) : nullptr;
}

MelbrinLinage *FindOrMakeSlipLaneLinage(Junction *junction, JunctionArm *arm, DesignStandard_Linage *row) {
  if (!junction || !row) return nullptr;
  const bool lanes = SlipLanesExist(junction, arm, row->Type);
  if (MelbrinLinage *m = FindArmLinage(junction, arm, row)) {
    if ((m->Flags & LINAGE_Enabled) || lanes) return m;
    DropLinage(m, kOwnSource, __LINE__);
    return nullptr;
  }
  return lanes ? MakeLinage(junction, arm, row) : nullptr;
}

bool SplitLinageLines(MelbrinLinage *marking) {
  if (!marking || !marking->LinkedJunction) return false;
  Junction *junction = marking->LinkedJunction;
  DesignStandard_Linage *row = marking->LinkedStandard;
  std::vector<LinagePLine *> moving;
  for (auto *l = static_cast<LinagePLine *>(marking->Lines.Head); l; l = NextRecord(l))
    if (l->Flags & (LINAGELINE_OtherType | LINAGELINE_OtherSubType)) moving.push_back(l);
  bool moved = false;
  for (LinagePLine *l : moving) {
    const uint32_t type = (l->Flags & LINAGELINE_OtherType) ? l->LineType : marking->Type;
    const uint32_t subType = (l->Flags & LINAGELINE_OtherSubType) ? uint32_t(l->LineSubType) : marking->SubType;
    MelbrinLinage *target = nullptr;
    for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m && row; m = NextRecord(m))
      if (m != marking && m->LinkedStandard == row && m->StandardID == row->ID &&
          (!marking->LinkedArm || m->SubEntityID == marking->LinkedArm->ArmIndex) && m->Type == type &&
          m->SubType == subType) {
        target = m;
        break;
      }
    if (!target) {
      if (!row || (type == marking->Type && subType == marking->SubType)) continue;
      if (NewLinage(&target, nullptr, kOwnSource, __LINE__) != 1) continue;
      InitLinageFromStandard(target, junction, marking->LinkedArm, row);
      target->Type = type;
      target->SubType = subType;
    }
    target->Flags |= LINAGE_Derived;
    AddToLList(l, &target->Lines);
    AddToLList(target, &junction->Linage.Markings);
    moved = true;
  }
  return moved;
}

bool SimplifyJunctionLinage(Junction *junction) {
  if (!junction) return false;
  const double mm = 1000.0 * Factor(junction);
  const double straight = std::sin(0.5 * std::numbers::pi / 180.0);
  bool changed = false;
  for (auto *m = static_cast<MelbrinLinage *>(junction->Linage.Markings.Head); m; m = NextRecord(m))
    for (auto *l = static_cast<LinagePLine *>(m->Lines.Head); l; l = NextRecord(l)) {
      if ((l->Flags & LINAGELINE_Hatched) || l->pLine.Closed) continue;
      if (SimplifysPLine(&l->pLine, 100.0 * mm, 250.0 * mm, straight, nullptr, nullptr, 15000.0 * mm, 0.0) != 0)
        changed = true;
    }
  return changed;
}

int32_t TrimLinageLine(sPLine *line, const sPLine *boundary, int32_t mode, bool keepStart, const sPoint *fallback) {
  if (!line) return 0;
  sPoint P{};
  if (boundary && HasVertices(*boundary)) {
    sPLine hits;
    const int32_t n = Intersect2sPLines(&hits, line, boundary, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    if (n > 0) P = hits.GetFirstVertex()->Point;
    DropsPLineVertexList(&hits);
    if (n <= 0) {
      if (mode == 0) return 0;
      const sPoint Q = mode > 0 ? boundary->GetFirstVertex()->Point : boundary->GetLastVertex()->Point;
      if (MinDistanceTosPLine(line, &Q, &P, nullptr, nullptr, nullptr, nullptr) != 1) return 0;
    }
  } else {
    if (!fallback || MinDistanceTosPLine(line, fallback, &P, nullptr, nullptr, nullptr, nullptr) != 1) return 0;
  }
  TrimPolylineAtPoint(line, &P, keepStart, true);
  return 1;
}

bool CutLinageLineAtCrossing(MelbrinLinage *marking, LinagePLine *line, const JunctionArmCrossing *crossing,
                             int32_t direction) {
  if (!marking || !line || !crossing || !HasVertices(crossing->OuterLine) || !HasVertices(crossing->InnerLine))
    return false;
  LinagePLine *A = CopyLinagePLine(line, kOwnSource, __LINE__);
  if (!A) return false;
  LinagePLine *B = CopyLinagePLine(line, kOwnSource, __LINE__);
  if (!B) {
    FreeLine(A);
    return false;
  }
  const sPoint o0 = crossing->OuterLine.GetFirstVertex()->Point, o1 = crossing->OuterLine.GetLastVertex()->Point;
  const sPoint i0 = crossing->InnerLine.GetFirstVertex()->Point, i1 = crossing->InnerLine.GetLastVertex()->Point;
  const double a = std::atan2(o1.y - o0.y, o1.x - o0.x), w = std::hypot(o1.x - o0.x, o1.y - o0.y);
  const double ux = w * std::cos(a), uy = w * std::sin(a);
  auto piece = [&](LinagePLine *p, const sPoint &c0, const sPoint &c1, const sPoint &fallback, double shift,
                   bool keepStart) {
    const sPoint from{c0.x - ux, c0.y - uy, 0.0}, to{c1.x + ux, c1.y + uy, 0.0};
    sPoint P = fallback;
    FirstCrossing(p->pLine, from, to, &P);
    if (marking->LongitudinalOffset != 0.0) {
      double along = 0.0;
      sPoint moved{};
      sPLineVertex *segment = nullptr;
      if (MinDistanceTosPLine(&p->pLine, &P, nullptr, nullptr, nullptr, &along, nullptr) == 1 &&
          GetPointAtDistanceAlongsPLine(&p->pLine, along + shift, &moved, &segment, false))
        P = moved;
    }
    TrimPolylineAtPoint(&p->pLine, &P, keepStart, true);
  };
  piece(A, o0, o1, o1, -marking->LongitudinalOffset * direction, true);
  piece(B, i0, i1, i1, marking->LongitudinalOffset * direction, false);
  int32_t before = 0, after = 0;
  switch (marking->Type) {
    case 100: case 101: before = 130; after = 131; break;
    case 106: case 107: before = 132; after = 133; break;
    case 110: before = 136; after = 137; break;
    case 111: case 112: before = 134; after = 135; break;
    default: break;
  }
  if (before) {
    A->LineSubType = -before;
    B->LineSubType = -after;
  }
  AddToLList(A, &marking->Lines);
  AddToLList(B, &marking->Lines);
  return true;
}

void ExtendPolylineEnd(sPLine *polyline, double distance) {
  if (!polyline || distance <= 0.0) return;
  const sPLineVertex *last = polyline->GetLastVertex();
  const sPLineVertex *prev = last ? last->Prev : nullptr;
  if (!prev) return;
  const double dx = last->Point.x - prev->Point.x, dy = last->Point.y - prev->Point.y, len = std::hypot(dx, dy);
  if (len == 0.0) return;
  const sPoint p{last->Point.x + dx / len * distance, last->Point.y + dy / len * distance, last->Point.z};
  polyline->Add(&p, 0.0, 0, 0, nullptr);
}

void AddLinageArc(sPLine *line, const sPoint *from, const sPoint *to, const sPoint *centre, int32_t sign, double step) {
  if (!line || !from || !to || !centre || step == 0.0) return;
  const double sweep = (step > 0.0 ? 1.0 : -1.0) * (sign < 0 ? -1.0 : 1.0);
  AddArcVerticesToPolyline(from, to, centre, std::fabs(step), line, sweep, false, 0, false, 0.0);
}
