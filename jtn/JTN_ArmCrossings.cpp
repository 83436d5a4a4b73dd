/*
** The pedestrian crossings over a roundabout arm (jtn/JTN_Islands.h): each crossing's two lines across its
** carriageway with its grip points (ordinary, continued straight across or copied exit crossings), the
** refuge walk lines through the splitter island (straight, meeting or staggered), and the refuge kerbs that
** cut the island outline into the piece at the roundabout end and the piece at the nose.
**
** Surprising on purpose:
**   - A refuge that fails at any kerb step leaves the island outline whole in KerbLine0 and KerbLine1
**     empty: no half-cut outline is kept.
**   - The corner radii of the two refuge kerbs are fitted separately and the smaller of each pair is used
**     for both, so that the two pieces keep matching corners.
**   - A corner-space warning is posted once per arm, at the first island crossing point.
*/
#include "jtn/JTN_Islands.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct ScratchLine {
  sPLine line;
  ScratchLine() = default;
  ScratchLine(const ScratchLine &) = delete;
  ScratchLine &operator=(const ScratchLine &) = delete;
  ~ScratchLine() { DropsPLineVertexList(&line); }
};

constexpr int16_t kWarningCrossingEntry = 310;
constexpr int16_t kWarningCrossingExit = 311;
constexpr int16_t kWarningEntryCornerSpace = 202;
constexpr int16_t kWarningEntryInternalSpace = 203;
constexpr int16_t kWarningEntryExternalSpace = 204;
constexpr int16_t kWarningInternalCrossesWalk = 205;
constexpr int16_t kWarningExternalCrossesWalk = 206;
constexpr int16_t kWarningBendSpace = 207;

sPoint Move(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), 0.0};
}
double Angle(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Reduce(double a) {
  while (a > GEN_PI) a -= GEN_TWO_PI;
  while (a < -GEN_PI) a += GEN_TWO_PI;
  return a;
}
bool Same(const sPoint &a, const sPoint &b) { return a.x == b.x && a.y == b.y; }
// Coincident for the corner construction: within a micrometre of a metre's units.
bool Near(const sPoint &a, const sPoint &b, double metre) { return Dist(a, b) <= 1e-6 * metre; }
bool Empty(const sPLine &line) { return !line.GetFirstVertex(); }
void Drop(sPLine *line) { DropsPLineVertexList(line); }

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}
double InscribedRadius(Junction *junction) {
  JunctionRoundabout *r = Roundabout(junction);
  return r ? r->InscribedCircleRadius() : 0.0;
}
double Scale(const Junction *junction) { return JunctionUnitFactor(junction); }

// The hit of the line a-b on the polyline nearest to `from`; false when none.
bool NearestHit(const sPLine *line, const sPoint &a, const sPoint &b, const sPoint &from, sPoint *out) {
  if (!line || !line->GetFirstVertex() || !line->GetFirstVertex()->Next) return false;
  ScratchLine hits;
  IntersectsPLineAndLine(&hits.line, line, a, b, false, nullptr, nullptr);
  bool found = false;
  double best = 0.0;
  for (const sPLineVertex *v = hits.line.GetFirstVertex(); v; v = v->Next) {
    const double d = Dist(v->Point, from);
    if (!found || d < best) {
      best = d;
      *out = v->Point;
      out->z = 0.0;
      found = true;
    }
  }
  return found;
}

// Walking back from the polyline's last vertex: the point `offset` along and the direction of its segment
// pointing away from the last vertex.
bool WalkBack(const sPLine *line, double offset, sPoint *point, double *direction) {
  double walked = 0.0;
  for (const sPLineVertex *v = line ? line->GetLastVertex() : nullptr; v && v->Prev; v = v->Prev) {
    const double length = Dist(v->Point, v->Prev->Point);
    if (length > 0.0 && walked + length >= offset) {
      *direction = Angle(v->Point, v->Prev->Point);
      *point = Move(v->Point, offset - walked, *direction);
      return true;
    }
    walked += length;
  }
  return false;
}

void PostArmWarning(Junction *junction, JunctionArm *arm, int16_t test, const sPoint &at) {
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, test == kWarningCrossingExit ? 1 : 0, 0, arm, name, int32_t(sizeof(name)), sideText, int32_t(sizeof(sideText)), laneText,
                        int32_t(sizeof(laneText)));
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, test, int16_t(arm->ArmIndex), 0, name, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, &at, nullptr, &junction->HostData, nullptr);
}

}  // namespace

// ---- The crossing lines -----------------------------------------------------------------------------------

bool BuildArmCrossingLines(JunctionArmCrossing *crossing, const sPLine *innerLine, const sPLine *outerLine,
                           const sPLine *alignment, double s, double *direction, const double *fixedDirection) {
  if (!crossing) return false;
  if (direction) *direction = 0.0;
  if (crossing->Offset < 0.0 || !(crossing->Width > 0.0)) return false;
  const double L = (crossing->UnitFactor == 0.0 ? 1.0 : crossing->UnitFactor) * 1e9;
  // 1. The base point, along the inner line or, beyond it, along the alignment.
  sPoint P0{};
  double along = 0.0;
  if (!WalkBack(innerLine, crossing->Offset, &P0, &along) && !WalkBack(alignment, crossing->Offset, &P0, &along))
    return false;
  double theta = Reduce(along + s * GEN_HALF_PI);
  if (direction) *direction = theta;
  if (fixedDirection) theta = *fixedDirection;
  // 2. The inner edge across to the outer definition line.
  const double skewed = theta - s * crossing->Angle;
  sPoint across{};
  if (!NearestHit(outerLine, P0, Move(P0, L, skewed), P0, &across)) {
    Drop(&crossing->InnerLine);
    return false;
  }
  Drop(&crossing->InnerLine);
  crossing->InnerLine.Add(&P0, 0.0, 0, 0, nullptr);
  crossing->InnerLine.Add(&across, 0.0, 0, 0, nullptr);
  // 3. The outer edge, Width further from the roundabout.
  Drop(&crossing->OuterLine);
  const sPoint Q = Move(P0, crossing->Width, skewed - s * GEN_HALF_PI);
  const sPoint a = Move(Q, -L, skewed), b = Move(Q, L, skewed);
  sPoint first{}, second{};
  if (!NearestHit(innerLine, a, b, Q, &first) && !NearestHit(alignment, a, b, Q, &first)) return true;
  if (!NearestHit(outerLine, a, b, Q, &second) && !NearestHit(alignment, a, b, Q, &second)) {
    Drop(&crossing->InnerLine);
    return false;
  }
  crossing->OuterLine.Add(&first, 0.0, 0, 0, nullptr);
  crossing->OuterLine.Add(&second, 0.0, 0, 0, nullptr);
  return true;
}

void SetArmCrossingGripPoints(JunctionArmCrossing *crossing) {
  if (!crossing || Empty(crossing->InnerLine)) return;
  const sPoint a = crossing->InnerLine.GetFirstVertex()->Point, b = crossing->InnerLine.GetLastVertex()->Point;
  crossing->InnerGripPoint = sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0};
  if (!Empty(crossing->OuterLine) && crossing->OuterLine.GetFirstVertex()->Next) {
    const sPoint square = Move(crossing->InnerGripPoint, crossing->Width, Angle(a, b) + GEN_HALF_PI);
    sPoint foot{};
    if (CalcIntersectionPt(crossing->InnerGripPoint, square, crossing->OuterLine.GetFirstVertex()->Point,
                           crossing->OuterLine.GetLastVertex()->Point, &foot) == 0)
      crossing->OuterGripPoint = foot;
  }
  crossing->AngleGripPoint = b;
}

bool BuildContinuedExitCrossing(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  const JunctionArmCrossing &entry = arm->EntryCrossing;
  JunctionArmCrossing &exit = arm->ExitCrossing;
  if (entry.Type == 0 || Empty(entry.InnerLine) || Empty(entry.OuterLine)) return false;
  const double reach = 20.0 * InscribedRadius(junction);
  const sPLine &exitInner = arm->CalculatedExit.InnerDefinitionLine, &exitOuter = arm->CalculatedExit.OuterDefinitionLine;
  sPoint points[4]{};
  bool found[4]{};
  // The extension of one entry line beyond its inner end: from the carriageway edge across the island.
  auto extend = [&](const sPLine &line, sPoint *start, double *angle) {
    const sPoint outerEnd = line.GetLastVertex()->Point, innerEnd = line.GetFirstVertex()->Point;
    *angle = Angle(outerEnd, innerEnd);
    *start = innerEnd;
  };
  sPoint innerStart{}, outerStart{};
  double innerAngle = 0.0, outerAngle = 0.0;
  extend(entry.InnerLine, &innerStart, &innerAngle);
  extend(entry.OuterLine, &outerStart, &outerAngle);
  const sPoint innerEnd = Move(innerStart, reach, innerAngle), outerEnd = Move(outerStart, reach, outerAngle);
  found[0] = NearestHit(&exitInner, innerStart, innerEnd, innerStart, &points[0]);
  if (!found[0]) {
    // Missed: the extension starts at the exit island intersect instead.
    innerStart = arm->ExitIntersect.IslandIntersect;
    points[0] = innerStart;
    found[0] = true;
    found[1] = NearestHit(&exitOuter, innerStart, Move(innerStart, reach, innerAngle), innerStart, &points[1]);
  } else {
    found[1] = NearestHit(&exitOuter, innerStart, innerEnd, innerStart, &points[1]);
  }
  found[2] = NearestHit(&exitInner, outerStart, outerEnd, outerStart, &points[2]);
  found[3] = NearestHit(&exitOuter, outerStart, outerEnd, outerStart, &points[3]);
  // Points still missing are taken the entry's Width across, square to the extension, away from the
  // roundabout.
  const double away = Angle(entry.InnerLine.GetFirstVertex()->Point, entry.OuterLine.GetFirstVertex()->Point);
  double square = innerAngle + GEN_HALF_PI;
  if (std::cos(square - away) < 0.0) square += GEN_PI;
  for (int32_t k = 0; k < 2; ++k) {
    if (!found[k] && found[k + 2]) {
      points[k] = Move(points[k + 2], -entry.Width, square);
      found[k] = true;
    } else if (found[k] && !found[k + 2]) {
      points[k + 2] = Move(points[k], entry.Width, square);
      found[k + 2] = true;
    }
  }
  if (!(found[0] && found[1] && found[2] && found[3])) return false;
  Drop(&exit.InnerLine);
  Drop(&exit.OuterLine);
  exit.InnerLine.Add(&points[0], 0.0, 0, 0, nullptr);
  exit.InnerLine.Add(&points[1], 0.0, 0, 0, nullptr);
  exit.OuterLine.Add(&points[2], 0.0, 0, 0, nullptr);
  exit.OuterLine.Add(&points[3], 0.0, 0, 0, nullptr);
  return true;
}

bool CalculateArmCrossings(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  const double s = DrivingSideFactor(junction);
  JunctionArmCrossing &entry = arm->EntryCrossing, &exit = arm->ExitCrossing;
  JunctionArmIslandCrossing &refuge = arm->SplitterIsland.Crossing;
  // 1. Every line rebuilt. The refuge's points and bits go with its lines: each is kept only where this
  // calculation finds it again, so that a refuge left unbuilt (none asked for, a crossing missing, or its
  // geometry failing) neither stores, shows nor reports anything of an earlier shape.
  for (sPLine *line : {&entry.InnerLine, &entry.OuterLine, &exit.InnerLine, &exit.OuterLine}) Drop(line);
  ClearIslandCrossing(&refuge);
  // 2. The entry.
  double entryDirection = 0.0;
  if (!(arm->Flags & ARM_NoEntry) && entry.Type >= 1) {
    entry.UnitFactor = Scale(junction);
    if (BuildArmCrossingLines(&entry, &arm->CalculatedEntry.InnerDefinitionLine,
                              &arm->CalculatedEntry.OuterDefinitionLine, &arm->AdjustedAlignment, s, &entryDirection,
                              nullptr))
      SetArmCrossingGripPoints(&entry);
  }
  // 3. The exit.
  if (!(arm->Flags & ARM_NoExit) && exit.Type >= 1) {
    exit.UnitFactor = Scale(junction);
    const JunctionArmCrossing own = exit;
    if (exit.Type == kCrossingCopied) {
      exit.Type = entry.Type;
      exit.Angle = entry.Angle;
      exit.Flags = entry.Flags;
      exit.LineType = entry.LineType;
      exit.Colour = entry.Colour;
      exit.Width = entry.Width;
      exit.Offset = entry.Offset - (sPLineLength(&arm->CalculatedEntry.InnerDefinitionLine, nullptr) -
                                    sPLineLength(&arm->CalculatedExit.InnerDefinitionLine, nullptr));
    }
    if (exit.Type == kCrossingContinued) {
      if (Roundabout(junction)) BuildContinuedExitCrossing(junction, arm);
    } else if (exit.Type >= 1) {
      double fixed = 0.0;
      const double *fixedDirection = nullptr;
      if (exit.Flags & kCrossingReverseEntry) {
        fixed = Reduce(entryDirection + GEN_PI);
        fixedDirection = &fixed;
        exit.Angle = 0.0;
      }
      if (BuildArmCrossingLines(&exit, &arm->CalculatedExit.InnerDefinitionLine, &arm->CalculatedExit.OuterDefinitionLine,
                                &arm->AdjustedAlignment, -s, nullptr, fixedDirection))
        SetArmCrossingGripPoints(&exit);
    }
    if (own.Type == kCrossingCopied) {
      exit.Type = own.Type;
      exit.Angle = own.Angle;
      exit.Flags = own.Flags;
      exit.LineType = own.LineType;
      exit.Colour = own.Colour;
      exit.Offset = own.Offset;
      exit.Width = own.Width;
    }
  }
  // 4. Without a refuge: the crossings asked for and not built are reported.
  if (refuge.Type == 0) {
    if (entry.Type == 0 && exit.Type == 0) return true;
    if (entry.Type != 0 && Empty(entry.InnerLine)) PostArmWarning(junction, arm, kWarningCrossingEntry, arm->IntersectPoint);
    if (exit.Type != 0 && Empty(exit.InnerLine)) PostArmWarning(junction, arm, kWarningCrossingExit, arm->IntersectPoint);
    return true;
  }
  // 5. The refuge.
  if (entry.Type != 0 && exit.Type != 0 && Roundabout(junction)) BuildIslandCrossing(junction, arm);
  return true;
}

// ---- The refuge -------------------------------------------------------------------------------------------

void ClearIslandCrossing(JunctionArmIslandCrossing *refuge) {
  if (!refuge) return;
  Drop(&refuge->InnerLine);
  Drop(&refuge->OuterLine);
  for (sPoint &p : refuge->IntersectPoint) p = sPoint{};
  for (sPoint &p : refuge->RefugePoint) p = sPoint{};
  refuge->Flags &= ~kRefugeCalculated;
}

bool IntersectCrossingsWithSplitterIsland(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  JunctionIsland &island = arm->SplitterIsland;
  JunctionArmIslandCrossing &refuge = island.Crossing;
  const double reach = 40.0 * InscribedRadius(junction);
  const sPLine *lines[4] = {&arm->EntryCrossing.InnerLine, &arm->EntryCrossing.OuterLine, &arm->ExitCrossing.InnerLine,
                            &arm->ExitCrossing.OuterLine};
  for (int32_t k = 0; k < 4; ++k) {
    refuge.Flags |= kRefugeEntryInnerMissed << k;
    const sPLine &side = k < 2 ? island.EntryArc.KerbLine : island.ExitArc.KerbLine;
    const sPLine *line = lines[k];
    if (Empty(*line) || !line->GetFirstVertex()->Next || Empty(side) || !side.GetFirstVertex()->Next) continue;
    const sPoint a = line->GetFirstVertex()->Point, b = line->GetLastVertex()->Point;
    const double angle = Angle(a, b);
    const sPoint from = Move(a, -reach, angle), to = Move(b, reach, angle);
    // The side's reference segment: its two ends.
    if (!LinesIntersectWithinLength(&from, &to, &side.GetFirstVertex()->Point, &side.GetLastVertex()->Point, nullptr))
      continue;
    sPoint hit{};
    if (!NearestHit(&side, from, to, a, &hit)) continue;
    refuge.IntersectPoint[k] = hit;
    refuge.Flags &= ~(kRefugeEntryInnerMissed << k);
  }
  return !(refuge.Flags & (0xFu * kRefugeEntryInnerMissed));
}

bool SegmentReachesPolylineNearEnds(const sPoint *a, const sPoint *b, double d, const sPLine *line) {
  if (!a || !b || !line || Empty(*line)) return false;
  const double angle = Angle(*a, *b);
  ScratchLine hits;
  IntersectsPLineAndLine(&hits.line, line, Move(*a, -d, angle), Move(*b, d, angle), false, nullptr, nullptr);
  const sPLineVertex *first = hits.line.GetFirstVertex();
  if (!first || first->Next) return false;
  return Dist(first->Point, *a) <= d || Dist(first->Point, *b) <= d;
}

namespace {

// The crossing point of two lines, z 0; false when parallel.
bool Meet(const sPoint &p1, const sPoint &p2, const sPoint &q1, const sPoint &q2, sPoint *out) {
  return CalcIntersectionPt(p1, p2, q1, q2, out) == 0;
}

// X beyond the start of the line as seen from its other end (judged by a 10 000-unit line square to it
// through its start).
bool BeyondStart(const sPLine &line, const sPoint &X) {
  const sPoint a = line.GetFirstVertex()->Point, b = line.GetLastVertex()->Point;
  const double square = Angle(a, b) + GEN_HALF_PI;
  const sPoint p = Move(a, 10000.0, square), q = Move(a, -10000.0, square);
  const int32_t sideX = SideOfLine(&p, &q, &X), sideEnd = SideOfLine(&p, &q, &b);
  return sideX != 0 && sideX != sideEnd;
}

void SetRefugeLines(JunctionArmIslandCrossing &refuge, const sPoint *inner, int32_t innerCount, const sPoint *outer,
                    int32_t outerCount) {
  Drop(&refuge.InnerLine);
  Drop(&refuge.OuterLine);
  for (int32_t i = 0; i < innerCount; ++i) refuge.InnerLine.Add(&inner[i], 0.0, 0, 0, nullptr);
  for (int32_t i = 0; i < outerCount; ++i) refuge.OuterLine.Add(&outer[i], 0.0, 0, 0, nullptr);
}

}  // namespace

namespace {
void CutIslandAtRefuge(Junction *junction, JunctionArm *arm, int32_t type);
}  // namespace

int32_t BuildIslandCrossing(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return 0;
  JunctionIsland &island = arm->SplitterIsland;
  JunctionArmIslandCrossing &refuge = island.Crossing;
  const JunctionArmCrossing &entry = arm->EntryCrossing, &exit = arm->ExitCrossing;
  if (Empty(arm->CalculatedEntry.InnerDefinitionLine) || Empty(arm->CalculatedExit.InnerDefinitionLine) ||
      (entry.Type == 0 && exit.Type == 0) || Empty(entry.InnerLine)) {
    PostArmWarning(junction, arm, kWarningCrossingEntry, arm->IntersectPoint);
    return 0;
  }
  if (Empty(exit.InnerLine)) {
    PostArmWarning(junction, arm, kWarningCrossingExit, arm->IntersectPoint);
    return 0;
  }
  // The bits describe this calculation only. Every island crossing point counts as missed until the
  // island intersection finds it: a refuge that falls back without looking (a crossing without its outer
  // line) has no point to draw a notch out to.
  refuge.Flags = (refuge.Flags & ~kRefugeCalculated) | 0xFu * kRefugeEntryInnerMissed;
  const sPoint ei = entry.InnerLine.GetFirstVertex()->Point, xi = exit.InnerLine.GetFirstVertex()->Point;
  const bool haveOuter = !Empty(entry.OuterLine) && !Empty(exit.OuterLine);
  const sPoint eo = haveOuter ? entry.OuterLine.GetFirstVertex()->Point : ei;
  const sPoint xo = haveOuter ? exit.OuterLine.GetFirstVertex()->Point : xi;
  const double R = InscribedRadius(junction);
  const sPoint &C = junction->Location;
  bool intersected = false, built = false;
  int32_t type = refuge.Type;
  if (type == 2) {
    intersected = haveOuter && IntersectCrossingsWithSplitterIsland(junction, arm);
    if (intersected) {
      sPoint X{}, Y{};
      const bool xGood = Meet(ei, entry.InnerLine.GetLastVertex()->Point, xi, exit.InnerLine.GetLastVertex()->Point, &X) &&
                         Dist(X, C) >= R && BeyondStart(entry.InnerLine, X) && BeyondStart(exit.InnerLine, X);
      const bool yMet = Meet(eo, entry.OuterLine.GetLastVertex()->Point, xo, exit.OuterLine.GetLastVertex()->Point, &Y);
      const bool ySides = yMet && BeyondStart(entry.OuterLine, Y) && BeyondStart(exit.OuterLine, Y);
      if (!xGood || !ySides) {
        type = 1;
      } else if (Dist(Y, C) >= R) {
        const sPoint inner[3] = {ei, X, xi}, outer[3] = {eo, Y, xo};
        SetRefugeLines(refuge, inner, 3, outer, 3);
        built = true;
      }
    }
  }
  if (type == 1) {
    intersected = haveOuter && (intersected || IntersectCrossingsWithSplitterIsland(junction, arm));
    if (intersected) {
      const sPoint inner[4] = {ei, refuge.IntersectPoint[0], refuge.IntersectPoint[2], xi};
      const sPoint outer[4] = {eo, refuge.IntersectPoint[1], refuge.IntersectPoint[3], xo};
      SetRefugeLines(refuge, inner, 4, outer, 4);
      built = true;
    }
  } else if (type == 3) {
    intersected = haveOuter && IntersectCrossingsWithSplitterIsland(junction, arm);
    const sPoint *ip = refuge.IntersectPoint;
    // Staggered: one crossing lies nearer the roundabout than the other along both of its edges. Edges
    // that disagree mean one crossing lies within the other, which leaves no walk along the island.
    const bool staggered = (Dist(ip[0], C) < Dist(ip[2], C)) == (Dist(ip[1], C) < Dist(ip[3], C));
    if (intersected && refuge.RefugeWidth > 0.0 && staggered) {
      // The middle of the staggered walk: where circles about the centre through the crossing points meet
      // the island's kerb sides.
      const double s = DrivingSideFactor(junction);
      auto onSide = [&](const sPLine &side, double radius, sPoint *out) {
        ScratchLine hits;
        IntersectsPLineAndCircle(&hits.line, &side, C, radius, nullptr, nullptr);
        if (!hits.line.GetFirstVertex()) return false;
        *out = hits.line.GetFirstVertex()->Point;
        return true;
      };
      sPoint a{}, b{}, c{}, d{};
      if (onSide(island.ExitArc.KerbLine, Dist(ip[0], C), &a) && onSide(island.ExitArc.KerbLine, Dist(ip[1], C), &b) &&
          onSide(island.EntryArc.KerbLine, Dist(ip[2], C), &c) && onSide(island.EntryArc.KerbLine, Dist(ip[3], C), &d)) {
        const sPoint M1{(ip[0].x + a.x + ip[1].x + b.x) / 4.0, (ip[0].y + a.y + ip[1].y + b.y) / 4.0, 0.0};
        const sPoint M2{(ip[2].x + c.x + ip[3].x + d.x) / 4.0, (ip[2].y + c.y + ip[3].y + d.y) / 4.0, 0.0};
        const double square = Angle(M1, M2) + s * GEN_HALF_PI, h = refuge.RefugeWidth / 2.0;
        refuge.RefugePoint[0] = Move(M1, h, square);
        refuge.RefugePoint[1] = Move(M1, -h, square);
        refuge.RefugePoint[2] = Move(M2, h, square);
        refuge.RefugePoint[3] = Move(M2, -h, square);
        // +1 for a point on the side of the walk axis M1-M2 that the square points to.
        auto sideOf = [&](const sPoint &p) {
          const double cross = (M2.x - M1.x) * (p.y - M1.y) - (M2.y - M1.y) * (p.x - M1.x);
          return (cross > 0.0) == (s > 0.0) ? 1.0 : -1.0;
        };
        // Each crossing point moves out across its own carriageway, so that the walk from it to its refuge
        // point crosses that side's kerb once.
        for (int32_t k = 0; k < 4; ++k)
          refuge.IntersectPoint[k] = Move(refuge.IntersectPoint[k], sideOf(refuge.IntersectPoint[k]) * 2.0 * R, square);
        // The walk edge nearer the roundabout turns along the island on the edge away from the crossing
        // nearer the roundabout.
        const bool entryNearer = Dist(M1, C) < Dist(M2, C);
        const double innerEdge = sideOf(entryNearer ? ip[2] : ip[0]);
        const sPoint *in = innerEdge > 0.0 ? &refuge.RefugePoint[0] : &refuge.RefugePoint[1];
        const sPoint *out = innerEdge > 0.0 ? &refuge.RefugePoint[1] : &refuge.RefugePoint[0];
        const sPoint inner[6] = {ei, ip[0], in[0], in[2], ip[2], xi};
        const sPoint outer[6] = {eo, ip[1], out[0], out[2], ip[3], xo};
        SetRefugeLines(refuge, inner, 6, outer, 6);
        refuge.Flags |= kRefugeStaggered;
        built = true;
      }
    }
  } else if (type != 2) {
    return 0;
  }
  if (!built) {
    const sPoint inner[2] = {ei, xi}, outer[2] = {eo, xo};
    SetRefugeLines(refuge, inner, 2, outer, 2);
    refuge.Flags = (refuge.Flags | kRefugeFailed) & ~kRefugeStaggered;
  }
  if (intersected) CutIslandAtRefuge(junction, arm, type);
  return built ? 1 : 0;
}

// ---- The refuge kerbs -----------------------------------------------------------------------------------

namespace {

struct KerbWork {
  sPLine K;                    // the kerb, from the entry side to the exit side
  sPLineVertex *Vf = nullptr;  // outline vertices just inside the piece the kerb closes
  sPLineVertex *Vl = nullptr;
  std::vector<IslandCrossingCorner> corners;
  double radii[3] = {0.0, 0.0, 0.0};  // entry corner, internal, external
  ~KerbWork() { DropsPLineVertexList(&K); }
};

// The nose end of the outline runs from the second nose centre's arc only when the nose has two centres
// (a single or open nose leaves the second centre without tangent points).
bool HasSecondNose(const JunctionIsland &island) {
  const sPoint &c = island.ArcGroups[ISLAND_SecondNose].Centre;
  return !(island.Flags & kIslandAutomaticNose) && c.x != 0.0 && c.y != 0.0;
}

IslandCrossingCorner Sharp(const sPoint &p) { return IslandCrossingCorner{p, p, p, p}; }
void MakeSharp(IslandCrossingCorner &c) { c = Sharp(c.Corner); }

std::vector<sPLineVertex *> Vertices(const sPLine &line) {
  std::vector<sPLineVertex *> out;
  for (sPLineVertex *v = line.GetFirstVertex(); v; v = v->Next) out.push_back(v);
  return out;
}

// An end corner: the kerb segment (far -> corner) and the outline line from the anchor to its neighbour.
bool EndFilletAt(const sPoint &kerbFar, const sPoint &corner, const sPoint &anchor, const sPoint &neighbour,
                 double radius, double metre, IslandCrossingCorner *out) {
  if (!(radius > 0.0)) return false;
  const double in = Angle(kerbFar, corner), along = Angle(anchor, neighbour);
  const sPoint a1 = Move(kerbFar, -10.0 * metre, in);
  sPoint a2 = Move(corner, 3.0 * metre, in);
  sPoint b1 = Move(anchor, -3.0 * metre, along);
  const sPoint b2 = Move(neighbour, 10.0 * metre, along);
  sPoint centre{};
  double start = 0.0, sweep = 0.0;
  if (LineFillet(&a1, &a2, &b1, &b2, radius, &centre, &start, &sweep) != 1) return false;
  out->TangentFirst = a2;
  out->TangentSecond = b1;
  out->Centre = centre;
  return true;
}

// A fillet between the segment p -> corner (arriving) and corner -> q (leaving): an end corner whose outline
// line starts at the corner itself.
bool FilletAt(const sPoint &from, const sPoint &corner, const sPoint &to, double radius, double metre,
              IslandCrossingCorner *out) {
  return EndFilletAt(from, corner, corner, to, radius, metre, out);
}

struct RefugeContext {
  Junction *junction;
  JunctionArm *arm;
  JunctionIsland *island;
  JunctionArmIslandCrossing *refuge;
  sPLine *O;
  double metre, fiveCm, s;
  bool b;
  int32_t type;  // the refuge as built: a meeting refuge that fell back is cut as a straight one
};

bool BuildCorners(RefugeContext &x, KerbWork &w, bool firstKerb) {
  const int32_t type = x.type;
  if (type == 0) return true;
  if (!w.Vf || !w.Vl) return false;
  const double er = x.refuge->EntryCornerRadius;
  std::vector<sPLineVertex *> v = Vertices(w.K);
  // 1. A meeting refuge drops its carriageway ends and segments shorter than a small corner radius.
  if (type == 2) {
    if (v.size() > 3) {
      DropsPLineVertex(v.back());
      DropsPLineVertex(v.front());
      v = Vertices(w.K);
    }
    if (er < x.fiveCm && v.size() >= 3) {
      if (Dist(v[0]->Point, v[1]->Point) < er) {
        DropsPLineVertex(v[1]);
        v = Vertices(w.K);
      }
      if (v.size() >= 3 && Dist(v[v.size() - 1]->Point, v[v.size() - 2]->Point) < er) {
        DropsPLineVertex(v[v.size() - 2]);
        v = Vertices(w.K);
      }
    }
  }
  // 2. Ends that nearly reach the outline anchors.
  if (type == 1 || type == 2) {
    if (v.size() >= 3 && Dist(v[1]->Point, w.Vf->Point) <= x.fiveCm) {
      DropsPLineVertex(v.front());
      v = Vertices(w.K);
    }
    if (v.size() >= 3 && Dist(v[v.size() - 2]->Point, w.Vl->Point) <= x.fiveCm) {
      DropsPLineVertex(v.back());
      v = Vertices(w.K);
    }
  }
  // 3. The corners.
  w.corners.clear();
  const size_t n = v.size();
  if (n < 2) return true;
  if (type == 1 || (type == 2 && n == 2)) {
    w.corners = {Sharp(v.front()->Point), Sharp(v.back()->Point)};
  } else if (type == 2 && n == 3) {
    w.corners = {Sharp(v[0]->Point), Sharp(v[1]->Point), Sharp(v[2]->Point)};
  } else if (type == 3 && n >= 4) {
    w.corners = {Sharp(v[0]->Point), Sharp(v[1]->Point), Sharp(v[n - 2]->Point), Sharp(v[n - 1]->Point)};
  } else if (type == 3) {
    w.corners = {Sharp(v.front()->Point), Sharp(v.back()->Point)};
  }
  std::vector<IslandCrossingCorner> &c = w.corners;
  if (c.size() < 2) return true;
  const bool internalFirst = x.b == firstKerb;
  // 4. and 5. The bends.
  if ((type == 2 || type == 3) && c.size() >= 3) {
    const double r = internalFirst ? x.refuge->InternalCornerRadius : x.refuge->ExternalCornerRadius;
    FilletAt(c[0].Corner, c[1].Corner, c[2].Corner, r, x.metre, &c[1]);
  }
  if (type == 3 && c.size() >= 4) {
    const double r = internalFirst ? x.refuge->ExternalCornerRadius : x.refuge->InternalCornerRadius;
    FilletAt(c[1].Corner, c[2].Corner, c[3].Corner, r, x.metre, &c[2]);
  }
  // 6. The end corners against the outline.
  if (er > 0.0) {
    const sPLineVertex *fn = firstKerb ? w.Vf->Next : w.Vf->Prev;
    const sPLineVertex *ln = firstKerb ? w.Vl->Prev : w.Vl->Next;
    if (fn) EndFilletAt(c[1].Corner, c[0].Corner, w.Vf->Point, fn->Point, er, x.metre, &c[0]);
    if (ln) EndFilletAt(c[c.size() - 2].Corner, c.back().Corner, w.Vl->Point, ln->Point, er, x.metre, &c.back());
  }
  return true;
}

// The point lies inside the outline taken as closed (an island open at the blend point is closed across
// its open end).
bool WithinOutline(const sPLine &outline, const sPoint &p) {
  ScratchLine closed;
  AppendPolylineVertices(&closed.line, &outline, true);
  closed.line.Closed = 1;
  return PointWithinClosedPolyline(&closed.line, p);
}

bool CheckCorners(RefugeContext &x, const std::vector<IslandCrossingCorner> &c, bool firstKerb) {
  if (c.size() < 2) return false;
  const double h = 0.5 * x.metre;
  const JunctionIslandArcGroup *g = x.island->ArcGroups;
  const sPoint P0 = c.front().Corner, Pn = c.back().Corner;
  const int32_t type = x.type;
  const bool secondNose = HasSecondNose(*x.island);
  if ((type == 1 || type == 2) && firstKerb) {
    if (type == 2 && c.size() == 3 && DistancePointToPolyline(&x.island->ICDArc.KerbLine, &c[1].Corner) < h) return false;
    // The bend of a meeting refuge's first kerb must lie in the island as well: its distance from the
    // roundabout end alone lets it lie beyond that end, and the kerb would then run out over the
    // circulatory carriageway and cross the end of its own piece.
    if (type == 2 && c.size() == 3 && !WithinOutline(*x.O, c[1].Corner)) return false;
    const sPoint &A = g[ISLAND_EntryCorner].TangentPointA, &B = g[ISLAND_ExitCorner].TangentPointB;
    if (Same(P0, A) || Same(Pn, B)) return false;
    return SideOfLine(&P0, &Pn, &A) == SideOfLine(&P0, &Pn, &B);
  }
  if (type == 1 || type == 2) {
    const sPoint &Na = (secondNose ? g[ISLAND_SecondNose] : g[ISLAND_Nose]).TangentPointB;
    const sPoint &Nb = g[ISLAND_Nose].TangentPointA;
    if (Same(P0, Na) || Same(Pn, Nb)) return false;
    if (Dist(Na, Nb) > Dist(P0, Pn)) return false;
    return SideOfLine(&P0, &Pn, &Na) == SideOfLine(&P0, &Pn, &Nb);
  }
  if (type == 3 && firstKerb) {
    if (c.size() > 2) {
      const size_t n = c.size();
      if (SegmentReachesPolylineNearEnds(&c[0].Corner, &c[1].Corner, h, &x.island->ExitArc.KerbLine)) return false;
      if (SegmentReachesPolylineNearEnds(&c[n - 2].Corner, &c[n - 1].Corner, h, &x.island->EntryArc.KerbLine)) return false;
      if (SegmentReachesPolylineNearEnds(&c[1].Corner, &c[2].Corner, h, &x.island->ICDArc.KerbLine)) return false;
    }
    return !Same(P0, g[ISLAND_EntryCorner].TangentPointA) && !Same(Pn, g[ISLAND_ExitCorner].TangentPointB);
  }
  if (type == 3) {
    if (c.size() == 2) return true;
    const size_t n = c.size();
    if (Dist(c[0].Corner, c[1].Corner) < h || Dist(c[n - 2].Corner, c[n - 1].Corner) < h) return false;
    if (!TwoPointsOnSameSideOfPolyline(&x.island->ExitArc.KerbLine, c[0].Corner, c[1].Corner)) return false;
    if (SegmentReachesPolylineNearEnds(&c[0].Corner, &c[1].Corner, h, &x.island->ExitArc.KerbLine)) return false;
    if (!TwoPointsOnSameSideOfPolyline(&x.island->EntryArc.KerbLine, c[n - 2].Corner, c[n - 1].Corner)) return false;
    return !SegmentReachesPolylineNearEnds(&c[n - 2].Corner, &c[n - 1].Corner, h, &x.island->EntryArc.KerbLine);
  }
  return true;
}

// The tangent lengths at both ends of the segment from corner i to corner i + 1 exceed it.
bool TooShort(const std::vector<IslandCrossingCorner> &c, size_t i) {
  const double length = Dist(c[i].Corner, c[i + 1].Corner);
  const double first = Dist(c[i].Corner, i == 0 ? c[i].TangentFirst : c[i].TangentSecond);
  const double second = Dist(c[i + 1].Corner, c[i + 1].TangentFirst);
  return length < first + second;
}

bool ArcCrossesWalk(const IslandCrossingCorner &corner, double radius, const sPLine &walk) {
  ScratchLine arc, hits;
  if (AddBulgeArcToPolyline(&corner.TangentFirst, &corner.TangentSecond, &corner.Centre, radius, &arc.line, nullptr,
                            false) != 1)
    return false;
  Intersect2sPLines(&hits.line, &arc.line, &walk, nullptr, nullptr, false, nullptr, nullptr, false, 1);
  return hits.line.GetFirstVertex() != nullptr;
}

void FitIslandCrossingCornerRadii(RefugeContext &x, KerbWork &w, const sPoint &A, const sPoint &B, const sPLine &walk,
                                  bool firstKerb, std::vector<int16_t> *codes) {
  JunctionArmIslandCrossing &refuge = *x.refuge;
  double &er = w.radii[0];
  er = refuge.EntryCornerRadius;
  w.radii[1] = refuge.InternalCornerRadius;
  w.radii[2] = refuge.ExternalCornerRadius;
  const bool internalFirst = x.b == firstKerb;
  double &ri = internalFirst ? w.radii[1] : w.radii[2];
  double &re = internalFirst ? w.radii[2] : w.radii[1];
  std::vector<IslandCrossingCorner> &c = w.corners;
  const size_t n = c.size();
  if (n < 2) return;
  const int32_t type = x.type;
  if (type == 1 || (type == 2 && n == 2)) {
    if (TooShort(c, 0)) {
      er = 0.0;
      MakeSharp(c[0]);
      MakeSharp(c[1]);
      codes->push_back(kWarningEntryCornerSpace);
    }
  } else if (type == 2 && n == 3) {
    for (size_t i : {size_t(0), size_t(1)}) {
      if (TooShort(c, i)) {
        er = 0.0;
        ri = 0.0;
        MakeSharp(c[i]);
        MakeSharp(c[i + 1]);
        codes->push_back(internalFirst ? kWarningEntryInternalSpace : kWarningEntryExternalSpace);
      }
    }
  }
  if (type == 2 && n == 3) {
    const double stored = internalFirst ? refuge.InternalCornerRadius : refuge.ExternalCornerRadius;
    if (stored > 0.0 && !Same(c[1].TangentFirst, c[1].Corner) && ArcCrossesWalk(c[1], stored, walk)) {
      ri = 0.0;
      MakeSharp(c[1]);
      codes->push_back(internalFirst ? kWarningInternalCrossesWalk : kWarningExternalCrossesWalk);
    }
  }
  if (type == 3 && n >= 4) {
    if (TooShort(c, 0)) {
      er = 0.0;
      ri = 0.0;
      MakeSharp(c[0]);
      MakeSharp(c[1]);
      codes->push_back(internalFirst ? kWarningEntryInternalSpace : kWarningEntryExternalSpace);
    }
    if (TooShort(c, 1)) {
      w.radii[1] = w.radii[2] = 0.0;
      MakeSharp(c[1]);
      MakeSharp(c[2]);
      codes->push_back(kWarningBendSpace);
    }
    if (TooShort(c, 2)) {
      er = 0.0;
      re = 0.0;
      MakeSharp(c[2]);
      MakeSharp(c[3]);
      codes->push_back(internalFirst ? kWarningEntryExternalSpace : kWarningEntryInternalSpace);
    }
    if (refuge.InternalCornerRadius > 0.0) {
      IslandCrossingCorner &bend = internalFirst ? c[1] : c[2];
      if (!Same(bend.TangentFirst, bend.Corner) && ArcCrossesWalk(bend, refuge.InternalCornerRadius, walk)) {
        w.radii[1] = 0.0;
        MakeSharp(bend);
        codes->push_back(kWarningInternalCrossesWalk);
      }
    }
  }
  if (Dist(c[0].Corner, c[0].TangentSecond) > Dist(c[0].Corner, A) ||
      Dist(c[n - 1].Corner, c[n - 1].TangentSecond) > Dist(c[n - 1].Corner, B)) {
    er = 0.0;
    MakeSharp(c[0]);
    MakeSharp(c[n - 1]);
    codes->push_back(kWarningEntryCornerSpace);
  }
}

// The nearest outline segment's start vertex to p, moved onto its nearest point.
sPLineVertex *AnchorOnOutline(sPLine *O, const sPoint &p) {
  sPoint nearest{};
  sPLineVertex *v = nullptr;
  if (MinDistanceTosPLine(O, &p, &nearest, nullptr, &v, nullptr, nullptr) != 1 || !v) return nullptr;
  v->Point = nearest;
  return v;
}

bool AddCornerArcs(RefugeContext &x, KerbWork &w, const double *radii) {
  const int32_t type = x.type;
  if (type == 0) return true;
  if (!w.Vf || !w.Vl) return false;
  const std::vector<IslandCrossingCorner> &c = w.corners;
  const size_t n = c.size();
  if (n < 2) return true;
  const bool internalFirst = x.b;  // set per kerb by the caller
  const double ri = internalFirst ? radii[1] : radii[2], re = internalFirst ? radii[2] : radii[1];
  // 1. The bends.
  ScratchLine C;
  AppendPolylineVertices(&C.line, &w.K, true);
  Drop(&w.K);
  std::vector<sPLineVertex *> v = Vertices(C.line);
  if (v.empty()) return false;
  AppendPolylineVertexCopy(&w.K, v.front());
  if (ri > 0.0 && n >= 3 && !Same(c[1].TangentFirst, c[1].Corner)) {
    AddBulgeArcToPolyline(&c[1].TangentFirst, &c[1].TangentSecond, &c[1].Centre, ri, &w.K, nullptr, false);
  } else if (v.size() > 2) {
    AppendPolylineVertexCopy(&w.K, v[1]);
  }
  if (type == 3 && re > 0.0 && n >= 4 && !Same(c[2].TangentFirst, c[2].Corner)) {
    AddBulgeArcToPolyline(&c[2].TangentFirst, &c[2].TangentSecond, &c[2].Centre, re, &w.K, nullptr, false);
  } else if (v.size() > 3) {
    AppendPolylineVertexCopy(&w.K, v[v.size() - 2]);
  }
  AppendPolylineVertexCopy(&w.K, v.back());
  // 2. The end corners.
  const double er = radii[0];
  if (er > 0.0) {
    const IslandCrossingCorner &f = c.front(), &l = c.back();
    if (!Same(f.TangentFirst, f.Corner)) {
      sPoint nearest{};
      MinDistanceTosPLine(&w.K, &f.TangentFirst, &nearest, nullptr, nullptr, nullptr, nullptr);
      if (!Near(nearest, w.K.GetFirstVertex()->Point, x.metre)) DropsPLineVertex(w.K.GetFirstVertex());
      AddBulgeArcToPolyline(&f.TangentFirst, &f.TangentSecond, &f.Centre, er, &w.K, nullptr, true);
      w.Vf = AnchorOnOutline(x.O, f.TangentSecond);
    }
    if (!Same(l.TangentFirst, l.Corner)) {
      sPoint nearest{};
      MinDistanceTosPLine(&w.K, &l.TangentFirst, &nearest, nullptr, nullptr, nullptr, nullptr);
      if (w.K.GetLastVertex() && !Near(nearest, w.K.GetLastVertex()->Point, x.metre)) DropsPLineVertex(w.K.GetLastVertex());
      AddBulgeArcToPolyline(&l.TangentFirst, &l.TangentSecond, &l.Centre, er, &w.K, nullptr, false);
      w.Vl = AnchorOnOutline(x.O, l.TangentSecond);
    }
  }
  return w.Vf && w.Vl;
}

// Steps 1 to 8 for one refuge line: the kerb K between the island's side kerbs and its outline anchors.
bool PrepareKerb(RefugeContext &x, const sPLine &walk, bool firstKerb, KerbWork &w) {
  JunctionIsland &island = *x.island;
  JunctionArmIslandCrossing &refuge = *x.refuge;
  ScratchLine L;
  AppendPolylineVertices(&L.line, &walk, true);
  if (L.line.Vertexes() > 3 && x.type != 2) {
    DropsPLineVertex(L.line.GetFirstVertex());
    DropsPLineVertex(L.line.GetLastVertex());
  }
  // 2. Offset away from the walk strip (to the right for positive distances).
  if (!CreateOffsetsPline(&w.K, &L.line, (firstKerb ? x.s : -x.s) * refuge.KerbOffset, false, false, false) ||
      !w.K.GetFirstVertex() || !w.K.GetFirstVertex()->Next) {
    refuge.Flags |= kRefugeFailed;
    return false;
  }
  // 3. Long enough to reach both sides.
  if (x.type != 2) {
    sPLineVertex *a = w.K.GetFirstVertex(), *b = w.K.GetLastVertex();
    a->Point = Move(a->Point, 10.0 * x.metre, Angle(a->Next->Point, a->Point));
    b->Point = Move(b->Point, 10.0 * x.metre, Angle(b->Prev->Point, b->Point));
  }
  // 4. The crossings with the side kerbs, ordered along each side.
  auto pick = [&](const sPLine &side, bool wantLast, sPoint *out) {
    ScratchLine hits;
    Intersect2sPLines(&hits.line, &w.K, &side, nullptr, nullptr, false, nullptr, nullptr, false, 0);
    bool found = false;
    double best = 0.0;
    for (const sPLineVertex *h = hits.line.GetFirstVertex(); h; h = h->Next) {
      double along = 0.0;
      MinDistanceTosPLine(&side, &h->Point, nullptr, nullptr, nullptr, &along, nullptr);
      if (!found || (wantLast ? along > best : along < best)) {
        best = along;
        *out = h->Point;
        found = true;
      }
    }
    return found;
  };
  sPoint E{}, X{};
  if (!pick(island.EntryArc.KerbLine, firstKerb, &E)) {
    refuge.Flags |= kRefugeEntrySideMissed;
    return false;
  }
  if (!pick(island.ExitArc.KerbLine, !firstKerb, &X)) {
    refuge.Flags |= kRefugeExitSideMissed;
    return false;
  }
  const sPoint formerFirst = w.K.GetFirstVertex()->Point, formerLast = w.K.GetLastVertex()->Point;
  w.K.GetFirstVertex()->Point = sPoint{E.x, E.y, 0.0};
  w.K.GetLastVertex()->Point = sPoint{X.x, X.y, 0.0};
  // 5. The outline anchors.
  w.Vf = w.Vl = nullptr;
  MinDistanceTosPLine(x.O, &E, nullptr, nullptr, &w.Vf, nullptr, nullptr);
  MinDistanceTosPLine(x.O, &X, nullptr, nullptr, &w.Vl, nullptr, nullptr);
  if (!w.Vf || !w.Vl) {
    refuge.Flags |= kRefugeFailed;
    return false;
  }
  // 6. A meeting refuge drops inner vertices on the far side of the outline at its ends.
  if (x.type == 2) {
    const sPLineVertex *fn = firstKerb ? w.Vf->Next : w.Vf->Prev, *ln = firstKerb ? w.Vl->Prev : w.Vl->Next;
    sPLineVertex *second = w.K.GetFirstVertex()->Next;
    if (fn && second && second != w.K.GetLastVertex() &&
        SideOfLine(&w.Vf->Point, &fn->Point, &second->Point) == SideOfLine(&w.Vf->Point, &fn->Point, &formerFirst))
      DropsPLineVertex(second);
    sPLineVertex *beforeLast = w.K.GetLastVertex()->Prev;
    if (ln && beforeLast && beforeLast != w.K.GetFirstVertex() &&
        SideOfLine(&w.Vl->Point, &ln->Point, &beforeLast->Point) == SideOfLine(&w.Vl->Point, &ln->Point, &formerLast))
      DropsPLineVertex(beforeLast);
  }
  // 7. The vertices just inside the piece.
  if (firstKerb) {
    if (w.Vf->Next) w.Vf = w.Vf->Next;
  } else if (w.Vl->Next) {
    w.Vl = w.Vl->Next;
  }
  return true;
}

// Where a piece joins outline and kerb at the same point, the point is kept once (with the bulge of the
// segment that follows it).
void DropRepeatedPoints(sPLine *line, double metre) {
  for (sPLineVertex *v = line->GetFirstVertex(); v && v->Next;) {
    if (Near(v->Point, v->Next->Point, metre)) {
      sPLineVertex *gone = v;
      v = v->Next;
      DropsPLineVertex(gone);
    } else {
      v = v->Next;
    }
  }
}

void PostCornerWarnings(Junction *junction, JunctionArm *arm, const std::vector<int16_t> &codes) {
  for (int16_t code : codes) {
    WarningSymbol *found = nullptr;
    if (FindWarningSymbol(&junction->HostData.WarningSymbols, code, int16_t(arm->ArmIndex), 0, &found) == 1) continue;
    PostArmWarning(junction, arm, code, arm->SplitterIsland.Crossing.IntersectPoint[0]);
  }
}

}  // namespace

void BuildIslandCrossingKerbs(Junction *junction, JunctionArm *arm) {
  if (junction && arm) CutIslandAtRefuge(junction, arm, int32_t(arm->SplitterIsland.Crossing.Type));
}

namespace {

void CutIslandAtRefuge(Junction *junction, JunctionArm *arm, int32_t type) {
  if (!junction || !arm) return;
  JunctionIsland &island = arm->SplitterIsland;
  JunctionArmIslandCrossing &refuge = island.Crossing;
  if (Empty(refuge.InnerLine) || Empty(refuge.OuterLine) || Empty(island.KerbLine0)) return;
  Drop(&island.KerbLine1);
  ScratchLine O;
  AppendPolylineVertices(&O.line, &island.KerbLine0, true);
  RefugeContext x{junction, arm, &island, &refuge, &O.line, MelbrinCadEntity::_1m(junction),
                  MelbrinCadEntity::_5cm(junction), DrivingSideFactor(junction), false, type};
  KerbWork kerbs[2];
  std::vector<int16_t> codes;
  const JunctionIslandArcGroup *g = island.ArcGroups;
  const bool secondNose = HasSecondNose(island);
  for (int32_t k = 0; k < 2; ++k) {
    const bool firstKerb = k == 0;
    const sPLine &walk = firstKerb ? refuge.InnerLine : refuge.OuterLine;
    KerbWork &w = kerbs[k];
    if (!PrepareKerb(x, walk, firstKerb, w)) return;
    // 8. Which bend of a staggered refuge is internal: decided on the first kerb.
    if (firstKerb && x.type == 3) {
      const sPLineVertex *second = w.K.GetFirstVertex()->Next, *beforeLast = w.K.GetLastVertex()->Prev;
      x.b = second && beforeLast && Dist(second->Point, arm->IntersectPoint) < Dist(beforeLast->Point, arm->IntersectPoint);
    }
    // 9. Corners, their check and their radii.
    if (!BuildCorners(x, w, firstKerb) || !CheckCorners(x, w.corners, firstKerb)) {
      refuge.Flags |= kRefugePointsUnsound;
      return;
    }
    const sPoint &A = firstKerb ? g[ISLAND_EntryCorner].TangentPointA : g[ISLAND_Nose].TangentPointB;
    const sPoint &B = firstKerb ? g[ISLAND_ExitCorner].TangentPointB
                                : (secondNose ? g[ISLAND_SecondNose] : g[ISLAND_Nose]).TangentPointA;
    ScratchLine L;
    AppendPolylineVertices(&L.line, &walk, true);
    FitIslandCrossingCornerRadii(x, w, A, B, L.line, firstKerb, &codes);
  }
  PostCornerWarnings(junction, arm, codes);
  // 10. The smaller radii of the two kerbs round both.
  double radii[3];
  for (int32_t i = 0; i < 3; ++i) radii[i] = std::min(kerbs[0].radii[i], kerbs[1].radii[i]);
  const bool b = x.b;
  for (int32_t k = 0; k < 2; ++k) {
    x.b = (b == (k == 0));
    if (!AddCornerArcs(x, kerbs[k], radii)) {
      refuge.Flags |= kRefugeFailed;
      return;
    }
  }
  // 11. The two pieces.
  ScratchLine piece0, piece1;
  for (sPLineVertex *v = kerbs[0].Vf; v; v = v->Next) {
    AppendPolylineVertexCopy(&piece0.line, v);
    if (v == kerbs[0].Vl) break;
  }
  if (piece0.line.GetLastVertex()) piece0.line.GetLastVertex()->Bulge = 0.0;
  AppendsPLine(&piece0.line, &kerbs[0].K, 1);
  for (sPLineVertex *v = O.line.GetFirstVertex(); v; v = v->Next) {
    AppendPolylineVertexCopy(&piece1.line, v);
    if (v == kerbs[1].Vf) break;
  }
  if (piece1.line.GetLastVertex()) piece1.line.GetLastVertex()->Bulge = 0.0;
  AppendsPLine(&piece1.line, &kerbs[1].K, 0);
  if (piece1.line.GetLastVertex()) piece1.line.GetLastVertex()->Bulge = 0.0;
  for (sPLineVertex *v = kerbs[1].Vl; v; v = v->Next) AppendPolylineVertexCopy(&piece1.line, v);
  DropRepeatedPoints(&piece0.line, x.metre);
  DropRepeatedPoints(&piece1.line, x.metre);
  // The piece at the roundabout end ends on its own first point as well as being marked closed, as the
  // nose piece does: a reader that goes by the vertices alone still has the kerb's closing stretch.
  const sPLineVertex *first = piece0.line.GetFirstVertex();
  if (first && !Near(first->Point, piece0.line.GetLastVertex()->Point, x.metre)) {
    const sPoint start = first->Point;
    AppendPointToPolyline(&piece0.line, &start, false);
  }
  Drop(&island.KerbLine0);
  AppendsPLine(&island.KerbLine0, &piece0.line, 0);
  island.KerbLine0.Closed = 1;
  AppendsPLine(&island.KerbLine1, &piece1.line, 0);
}

}  // namespace
