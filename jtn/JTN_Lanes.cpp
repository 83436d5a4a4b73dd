/*
** Lane centre lines (jtn/JTN_Lanes.h): midway between a lane's two edge lines of the arm's calculated
** lines, finished on the give-way line or the exit's island line. Owns no record: the edges it cuts are
** copies.
*/
#include "jtn/JTN_Lanes.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineClearance.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_INTERSECT.h"
#include "jtn/JTN_ArmKerbs.h"
#include "jtn/JTN_DRAW.h"

#include <cmath>

namespace {

constexpr double kRayLength = 1e12;

// Copies source into a polyline of its own; false when memory runs out.
bool CopyOf(const sPLine *source, sPLine *copy) {
  return CopysPline(copy, source, __FILE__, __LINE__, false, nullptr, nullptr) == 1;
}

// The centre line of the edges B (offside) and A (nearside), its end run on along its last segment to
// the give-way line (entry), or to the island line and then reversed (exit).
bool FinishCentreLine(const JunctionArm *arm, const sPLine *B, const sPLine *A, bool exit, sPLine *out) {
  if (!CentrePolylineOf2Polylines(B, A, out)) return false;
  const sPLineVertex *last = out->GetLastVertex();
  const sPLineVertex *before = last ? last->Prev : nullptr;
  if (!before) return true;
  const sPoint L = last->Point;
  const double dx = L.x - before->Point.x, dy = L.y - before->Point.y, d = std::hypot(dx, dy);
  if (!(d > 0.0)) return true;
  const double ux = dx / d, uy = dy / d;
  const sPoint far{L.x + kRayLength * ux, L.y + kRayLength * uy, L.z};
  auto ahead = [&](const sPoint &p) { return (p.x - L.x) * ux + (p.y - L.y) * uy > 0.0; };
  if (exit) {
    const sPoint &island = arm->ExitIntersect.IslandIntersect;
    const sPoint first = out->GetFirstVertex()->Point;
    if (std::hypot(first.x - island.x, first.y - island.y) > std::hypot(L.x - island.x, L.y - island.y)) {
      sPoint crossing{};
      if (Intersect2Lines2D(&island, &arm->ExitIntersect.PointB, &L, &far, &crossing) == 2 && ahead(crossing))
        AddsPLineVertexIfNew(out, &crossing, 0.0, 0.0);
      ReversesPLine(out);
    }
    return true;
  }
  sPLine crossings;
  if (IntersectsPLineAndLine(&crossings, &arm->CalculatedEntry.YieldLine, L, far, false, nullptr, nullptr) == 1) {
    const sPoint crossing = crossings.GetFirstVertex()->Point;
    if (ahead(crossing)) AddsPLineVertexIfNew(out, &crossing, 0.0, 0.0);
  }
  crossings.Drop();
  return true;
}

// Of two lane edges, the one that begins further back is cut level with the start of the other: a lane a
// flare adds exists only where both its edges do (1 m of the drawing's unit decides "further back"). The
// cut edge starts square to the other's start, on the line of its first segment, so that the other's
// start has a foot on it even where it faces a bend of the cut edge.
bool LevelStarts(Junction *junction, const sPLine **A, const sPLine **B, sPLine *cutA, sPLine *cutB) {
  const double metre = MelbrinCadEntity::_1m(junction);
  for (int32_t pass = 0; pass < 2; ++pass) {
    const sPLine *&longer = pass == 0 ? *A : *B, *shorter = pass == 0 ? *B : *A;
    const sPLineVertex *s = shorter->GetFirstVertex();
    if (!s || !longer->GetFirstVertex()) return true;
    double along = 0.0;
    sPoint foot{};
    if (MinDistanceTosPLine(longer, &s->Point, &foot, nullptr, nullptr, &along, nullptr) != 1 || !(along > metre))
      continue;
    sPLine *cut = pass == 0 ? cutA : cutB;
    if (!CopyOf(longer, cut)) return false;
    TrimPolylineAtPoint(cut, &foot, false, true);
    const sPLineVertex *v0 = cut->GetFirstVertex(), *v1 = v0 ? v0->Next : nullptr;
    if (v1) {
      const double dx = v1->Point.x - v0->Point.x, dy = v1->Point.y - v0->Point.y, l = std::hypot(dx, dy);
      const double t = l > 0.0 ? ((s->Point.x - v0->Point.x) * dx + (s->Point.y - v0->Point.y) * dy) / (l * l) : 0.0;
      if (t < 0.0) {
        const sPoint square{v0->Point.x + t * dx, v0->Point.y + t * dy, 0.0};
        ReversesPLine(cut);
        cut->Add(&square, 0.0, 0, 0, nullptr);
        ReversesPLine(cut);
      }
    }
    longer = cut;
    return true;
  }
  return true;
}

bool PlainCentreLine(Junction *junction, JunctionArm *arm, int32_t lane, bool exit, sPLine *out) {
  const int32_t n = exit ? arm->EffectiveTotalExitLanes(static_cast<JunctionRoundabout *>(junction),
                                                        arm->ExitAdditionalLaneLength > 0.0)
                         : arm->EffectiveTotalEntryLanes(arm->EntryAdditionalLaneLength > 0.0);
  if (lane >= n || lane > kJunctionArmLanes || (lane < n - 1 && lane >= kJunctionArmLanes)) return false;
  const JunctionArmCalculatedSide &R = exit ? arm->CalculatedExit : arm->CalculatedEntry;
  // Dividers measured from the offside (asked for, or beside an additional lane) are numbered from it:
  // the line between lanes i and i + 1 is then Lane[n - 2 - i].
  const bool fromOffside = (arm->Flags & (exit ? kArmExitLanesFromOffside : kArmEntryLanesFromOffside)) ||
                           (exit ? arm->ExitIntersect : arm->EntryIntersect).AdditionalLanes > 0;
  if (fromOffside && n - 1 > kJunctionArmLanes) return false;
  auto divider = [&](int32_t i) { return &R.Lane[fromOffside ? n - 2 - i : i].LaneMarkingLine; };
  const sPLine *A = lane == 0 ? &R.OuterDefinitionLine : divider(lane - 1);
  const sPLine *B = lane == n - 1 ? &R.InnerDefinitionLine : divider(lane);
  sPLine cutA, cutB;
  const bool ok = (exit || LevelStarts(junction, &A, &B, &cutA, &cutB)) && FinishCentreLine(arm, B, A, exit, out);
  cutA.Drop();
  cutB.Drop();
  return ok;
}

bool AdditionalLaneCentreLine(Junction *junction, JunctionArm *arm, int32_t lane, bool exit, sPLine *out) {
  const int32_t n = arm->EffectiveTotalEntryLanes(arm->EntryAdditionalLaneLength > 0.0);
  if (lane >= n || n - lane - 1 >= kJunctionArmLanes) return false;
  const JunctionArmCalculatedSide &R = arm->CalculatedEntry;
  const sPLine *A = lane == 0 ? &R.OuterDefinitionLine : &R.Lane[n - lane - 1].LaneMarkingLine;
  const sPLine *B = lane == n - 1 ? &R.InnerDefinitionLine : &R.Lane[n - lane - 2].LaneMarkingLine;
  sPLine cutA, cutB;
  bool ok = true;
  const double offset = arm->LaneTurnArrows.OffsetFromIntersect;
  // Cuts a copy of line at the foot of point on it, keeping the part beyond.
  auto cutAt = [&ok](const sPLine *line, const sPoint &point, sPLine *cut) {
    sPoint foot{};
    const sPLineVertex *segment = nullptr;
    ok = ok && CopyOf(line, cut);
    if (ok && ProjectPointOntoPolylineOrNearVertex(line, point, true, foot, segment, nullptr, nullptr))
      TrimPolylineAtPoint(cut, &foot, false, true);
  };
  if (lane == 1 && A->GetFirstVertex() && B->GetFirstVertex()) {
    if (arm->EntryAdditionalLaneLength > offset) {
      cutAt(B, A->GetFirstVertex()->Point, &cutB);
      B = &cutB;
    } else if (arm->EntryAdditionalLaneLength + arm->EntryTaperLaneLength > offset) {
      sPoint foot{};
      const sPLineVertex *segment = nullptr;
      const sPoint start = A->GetFirstVertex()->Point;
      double distance = 0.0;
      if (ProjectPointOntoPolylineOrNearVertex(B, start, true, foot, segment, nullptr, nullptr))
        distance = std::hypot(start.x - foot.x, start.y - foot.y);
      ok = CreateOffsetsPline(&cutA, B, distance * DrivingSideFactor(junction), true, false, false);
      A = &cutA;
    } else {
      A = &R.OuterDefinitionLine;
    }
  } else if (lane == 0) {
    // The nearside lane exists only where its offside line does; on a flared entry that line may start
    // just short of the give-way line, facing a bend of the kerb that no square from its start reaches.
    ok = LevelStarts(junction, &A, &B, &cutA, &cutB);
  }
  ok = ok && FinishCentreLine(arm, B, A, exit, out);
  cutA.Drop();
  cutB.Drop();
  return ok;
}

}  // namespace

bool JunctionLaneCentreLine(Junction *junction, JunctionArm *arm, int32_t lane, bool exit, sPLine *out) {
  if (out) DropsPLineVertexList(out);
  if (!junction || !arm || !out || lane < 0 || junction->Type != JUNCTION_Roundabout) return false;
  const bool ok = arm->EntryIntersect.AdditionalLanes >= 1 && !exit
                      ? AdditionalLaneCentreLine(junction, arm, lane, exit, out)
                      : PlainCentreLine(junction, arm, lane, exit, out);
  if (!ok) DropsPLineVertexList(out);
  return ok;
}
