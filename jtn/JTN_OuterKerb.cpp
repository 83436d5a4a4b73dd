/*
** Outer kerbs of a roundabout's arm sides: the kerb along the nearside edge line at the arm's curb offset
** far out, tapering with fillets to the roundabout's kerb offset near the circulatory carriageway; where
** the entry arm of the pair has a slip lane the edge line is the slip lane's outer line, flared out from
** the main carriageway when the slip lane asks for it; the trim of an entry kerb and the next exit kerb
** where a slip lane joins them; the three kerb grips (900 curb offset, 901 taper start, 902 taper length).
** See jtn/JTN_SlipLanes.h.
*/
#include "jtn/JTN_SlipLanes.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

JunctionRoundabout *Roundabout(Junction *junction) { return static_cast<JunctionRoundabout *>(junction); }

sPoint Sub(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, 0.0}; }
sPoint AddScaled(const sPoint &a, const sPoint &d, double t) { return sPoint{a.x + d.x * t, a.y + d.y * t, 0.0}; }
double Dot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }
double Len(const sPoint &a) { return std::hypot(a.x, a.y); }
bool Unit(const sPoint &a, sPoint *out) {
  const double l = Len(a);
  if (!(l > 0.0)) return false;
  *out = sPoint{a.x / l, a.y / l, 0.0};
  return true;
}

// The values one side of an arm gives its kerb.
struct CurbSide {
  double *co;
  double *taperOffset;
  double *ratio;
  double *outerRadius;
  double *innerRadius;
  sPLine *kerb;
};

CurbSide SideOf(JunctionArm *arm, bool entrySide) {
  if (entrySide)
    return {&arm->EntryCurbOffset, &arm->EntryCurbTaperOffset, &arm->EntryCurbTaperLengthRatio,
            &arm->EntryCurbTaperOuterRadius, &arm->EntryCurbTaperInnerRadius, &arm->CalculatedEntry.OuterCurbLine};
  return {&arm->ExitCurbOffset, &arm->ExitCurbTaperOffset, &arm->ExitCurbTaperLengthRatio,
          &arm->ExitCurbTaperOuterRadius, &arm->ExitCurbTaperInnerRadius, &arm->CalculatedExit.OuterCurbLine};
}

// The entry arm E and the exit arm X of the side's pair.
bool PairOf(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm **E, JunctionArm **X) {
  JunctionRoundabout *r = Roundabout(junction);
  *E = entrySide ? arm : arm->GetPrecedingEntryArm(r);
  *X = entrySide ? arm->GetNextExitArm(r) : arm;
  return *E && *X;
}

// +1 for the entry of right-hand traffic and the exit of left-hand traffic, else -1.
double SideSign(Junction *junction, bool entrySide) {
  const double s = DrivingSideFactor(junction);
  return entrySide ? s : -s;
}

JunctionArmCalculatedSide &Calculated(JunctionArm *arm, bool entrySide) {
  return entrySide ? arm->CalculatedEntry : arm->CalculatedExit;
}

// The edge line the kerb is offset from: the slip lane's outer line when E has slip lanes (and, for the
// grips, only when the side's slip lane is fully defined).
sPLine *EdgeLine(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm *E, bool forGrips) {
  JunctionArmCalculatedSide &side = Calculated(arm, entrySide);
  const bool slip = E && E->HasSlipLanes() && (!forGrips || IsSlipLaneDefined(junction, arm, entrySide));
  return slip ? &side.SlipLaneOuterDefinitionLine : &side.OuterDefinitionLine;
}

// The roundabout kerb offset k of the side (raised to 0 and stored when negative).
double RoundaboutKerbOffset(Junction *junction, JunctionArm *E) {
  double *k = (E && E->HasSlipLanes()) ? &E->ArmSlipLane.Curve.OuterCurbOffset : &junction->CurbOffset;
  if (*k < 0.0) *k = 0.0;
  return *k;
}

double LineLength(const sPLine *line) {
  double length = 0.0;
  LengthOfsPlineSection(line, line->GetFirstVertex(), line->GetLastVertex(), &length);
  return length;
}

void PostWarning(Junction *junction, JunctionArm *arm, bool entrySide, int16_t type, const sPoint &at) {
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, entrySide ? 0 : 1, 0, arm, name, int32_t(sizeof(name)), sideText,
                        int32_t(sizeof(sideText)), laneText, int32_t(sizeof(laneText)));
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, type, int16_t(arm->ArmIndex), 0, name, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, &at, &at, &junction->HostData, nullptr);
}

// Appends an arc as one bulged segment, the line's last vertex giving way when it is the arc's start.
bool AppendArc(sPLine *line, const sPoint &start, const sPoint &end, const sPoint &centre, double radius) {
  if (sPLineVertex *last = line->GetLastVertex())
    if (PlanPointsCoincide(&last->Point, &start, 0.0)) DropsPLineVertex(last);  // within rounding
  return AddBulgeArcToPolyline(&start, &end, &centre, radius, line, nullptr, false) == 1;
}

// InsertsPLineVertexAtPoint; far from the origin its on-segment test can refuse a point found along a
// straight segment by rounding, which then becomes a vertex of that segment all the same.
sPLineVertex *VertexAt(sPLine *line, sPLineVertex *segment, const sPoint &point, double tolerance) {
  if (!segment) return nullptr;
  if (sPLineVertex *v = InsertsPLineVertexAtPoint(line, segment, &point, tolerance)) return v;
  if (!segment->Next) return segment;
  if (segment->Bulge != 0.0) return nullptr;
  if (Distance2D(&segment->Point, &point) < tolerance) return segment;
  if (Distance2D(&segment->Next->Point, &point) < tolerance) return segment->Next;
  sPLineVertex *v = NewsPLineInsertedVertex(line, segment, __FILE__, __LINE__);
  if (v) v->Point = sPoint{point.x, point.y, segment->Point.z};
  return v;
}

// The kerb is its edge line offset square to the edge. Where the edge meets the inscribed circle at an angle
// (an entry wider than the circulatory carriageway it joins, whose kerb curve cannot be fitted and which
// meets the next exit in a corner) that offset falls short of the roundabout's kerb circle, up to the kerb
// offset inside it, and the kerb would cut into the circle the roundabout is drawn and measured by. Such
// points are held on the kerb circle. A point inside the inscribed circle itself is left where it is: the
// edge line cuts into the carriageway there, which is a fault to show, not to hide.
void HoldOnKerbCircle(Junction *junction, sPLine *kerb) {
  JunctionRoundabout *r = Roundabout(junction);
  const double k = std::max(0.0, junction->CurbOffset);
  if (!(k > 0.0)) return;
  const double inscribed = r->InscribedCircleRadius(), outer = inscribed + k;
  // Points this little inside are the rounding of the offsets, not a kerb cutting in.
  const double rounding = 0.1 * MelbrinCadEntity::_1mm(junction);
  const sPoint &C = junction->Location;
  for (sPLineVertex *v = kerb->GetFirstVertex(); v; v = v->Next) {
    const double d = Distance2D(&C, &v->Point);
    if (!(d >= inscribed && d < outer - rounding)) continue;
    v->Point.x = C.x + (v->Point.x - C.x) * outer / d;
    v->Point.y = C.y + (v->Point.y - C.y) * outer / d;
  }
}

// ---- The standard kerb ------------------------------------------------------------------------------

bool BuildStandardOuterCurb(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm *E) {
  const CurbSide v = SideOf(arm, entrySide);
  const double s = SideSign(junction, entrySide);
  // 1. Clamp and store the side's values.
  *v.co = std::max(0.0, *v.co);
  *v.taperOffset = std::max(0.0, *v.taperOffset);
  if (!(*v.ratio > 0.0)) *v.ratio = 0.001;
  *v.outerRadius = std::max(0.0, *v.outerRadius);
  *v.innerRadius = std::max(0.0, *v.innerRadius);
  const double co = *v.co, k = RoundaboutKerbOffset(junction, E), quarter = MelbrinCadEntity::_25cm(junction);
  double T = co * *v.ratio;
  v.kerb->Drop();
  const sPLine *edge = EdgeLine(junction, arm, entrySide, E, false);
  if (!edge->GetFirstVertex()) return false;
  sPLine L;
  if (CopysPline(&L, edge, __FILE__, __LINE__, false, nullptr, nullptr) != 1 || !L.IsALine()) {
    L.Drop();
    return false;
  }
  // Edge lines far from the origin can carry hairpin spikes that no offset corner can be formed at.
  RemovesPLineSpikes(&L);
  RemovesPLineDuplicateVertices(&L, 1e-3 * MelbrinCadEntity::_1mm(junction));
  const double Ln = LineLength(&L);
  // 2. The taper start, moved back when the line is shorter than the taper offset.
  sPoint start{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(&L, *v.taperOffset, &start, &segment, false)) {
    if (!(Ln < *v.taperOffset)) {
      L.Drop();
      return false;
    }
    *v.taperOffset = Ln - T;
    if (!(*v.taperOffset > 0.0)) {
      *v.taperOffset = 0.0;
      T = std::max(0.0, Ln - quarter);
    }
    if (co > 0.0) *v.ratio = T / co;
    if (!GetPointAtDistanceAlongsPLine(&L, *v.taperOffset, &start, &segment, false)) {
      L.Drop();
      return false;
    }
  }
  const double tolerance = 150.0 * MelbrinCadEntity::_1mm(junction);
  // 3. The taper start becomes a vertex.
  sPLineVertex *startVertex = VertexAt(&L, segment, start, tolerance);
  if (!startVertex) {
    L.Drop();
    return false;
  }
  // 4. The taper end, T further on; shortened to the rest of the line less 25 cm when that ends first.
  sPoint end{};
  sPLineVertex *endSegment = nullptr;
  const sPoint from = startVertex->Point;
  if (!GetPointAtDistanceFromVertex(&from, startVertex, &T, &end, &endSegment)) {
    double rest = 0.0;
    LengthOfsPlineSection(&L, startVertex, L.GetLastVertex(), &rest);
    T = std::max(0.0, rest - quarter);
    if (co > 0.0) *v.ratio = T / co;
    if (!GetPointAtDistanceFromVertex(&from, startVertex, &T, &end, &endSegment)) {
      L.Drop();
      return false;
    }
  }
  sPLineVertex *endVertex = VertexAt(&L, endSegment, end, tolerance);
  if (!endVertex) endVertex = startVertex;
  // 5. The offset table, in polyline order.
  sPlineVariableOffsetPoint table[4] = {};
  int32_t marks[4] = {};
  int32_t n = 0;
  table[n++] = {L.GetFirstVertex(), s * co, 0.0, 0};
  if (startVertex != L.GetFirstVertex()) {
    marks[n] = 1;
    table[n++] = {startVertex, s * co, *v.outerRadius, 0};
  }
  if (endVertex != table[n - 1].Vertex) {
    marks[n] = 2;
    table[n++] = {endVertex, s * k, *v.innerRadius, 0};
  } else {
    // A taper without length (co x ratio 0, as an arm whose standard gives it no curb offset has) steps to k
    // where it starts. Left at co there, the offset would run from co to k over the whole rest of the line,
    // and the kerb would come into the roundabout short of its kerb offset, meeting its kerb circle only at
    // the line's last vertex.
    table[n - 1].Offset = s * k;
  }
  if (L.GetLastVertex() != table[n - 1].Vertex) table[n++] = {L.GetLastVertex(), s * k, 0.0, 0};
  // 6. The kerb.
  const bool built = n >= 2 && CreateVariableOffsetsPline(v.kerb, &L, table, n, true, true);
  RemovesPLineSpikes(v.kerb);
  if (!(E && E->HasSlipLanes())) HoldOnKerbCircle(junction, v.kerb);
  // 7. Fillets that did not fit, at their offset corner.
  for (int32_t i = 0; i < n; ++i) {
    if (!(table[i].FilletRadius > 0.0) || table[i].FilletMade) continue;
    sPoint normal{};
    sPoint at = table[i].Vertex->Point;
    if (PolylineSegmentNormal(table[i].Vertex, true, true, &normal)) at = AddScaled(at, normal, table[i].Offset);
    at.z = 0.0;
    const int16_t type = entrySide ? (marks[i] == 1 ? 225 : 226) : (marks[i] == 1 ? 235 : 236);
    PostWarning(junction, arm, entrySide, type, at);
  }
  L.Drop();
  return built;
}

// ---- The kerb flared out to a slip lane -----------------------------------------------------------

// The vertex of line at the station along it (made a vertex, tolerance), or null.
sPLineVertex *VertexAtStation(sPLine *line, double station, double tolerance) {
  sPoint p{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(line, station, &p, &segment, false) || !segment) return nullptr;
  return VertexAt(line, segment, p, tolerance);
}

int32_t VertexIndex(const sPLineVertex *v) {
  int32_t i = 0;
  for (; v && v->Prev; v = v->Prev) ++i;
  return i;
}

// The table sorted into polyline order, a vertex given twice kept once (the first given).
int32_t OrderTable(std::vector<sPlineVariableOffsetPoint> &table) {
  std::vector<sPlineVariableOffsetPoint> kept;
  for (const sPlineVariableOffsetPoint &e : table)
    if (e.Vertex && std::none_of(kept.begin(), kept.end(), [&](const auto &k) { return k.Vertex == e.Vertex; }))
      kept.push_back(e);
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto &a, const auto &b) { return VertexIndex(a.Vertex) < VertexIndex(b.Vertex); });
  table = kept;
  return int32_t(table.size());
}

// The first crossing of two lines; false without one.
bool FirstCrossing(const sPLine *a, const sPLine *b, sPoint *point) {
  if (!a->IsALine() || !b->IsALine()) return false;
  sPLine crossings;
  const int32_t n = Intersect2sPLines(&crossings, a, b, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  const bool found = n > 0 && crossings.GetFirstVertex();
  if (found) *point = crossings.GetFirstVertex()->Point;
  crossings.Drop();
  return found;
}

bool BuildSlipLaneFlaredOuterCurb(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm *E) {
  const CurbSide v = SideOf(arm, entrySide);
  JunctionArmCalculatedSide &side = Calculated(arm, entrySide);
  const JunctionArmSlipLane &sl = E->ArmSlipLane;
  const double s = SideSign(junction, entrySide), C0 = junction->CurbOffset;
  *v.co = std::max(0.0, *v.co);
  const double co = *v.co, oco = std::max(0.0, sl.Curve.OuterCurbOffset), ico = sl.Curve.InnerCurbOffset;
  const double w = GetSlipLaneWidth(E);
  const bool island = sl.Curve.hasSlipLaneIsland != 0;
  const double Wi = island ? (entrySide ? sl.Curve.EntryIslandWidth : sl.Curve.ExitIslandWidth) : 0.0;
  const double gap = entrySide ? sl.Entry.EntryGapLength : sl.Exit.ExitGapLength;
  const int32_t N = entrySide ? sl.Entry.EntryNewLaneNumber : sl.Exit.ExitNewLaneNumber;
  const double Lr = entrySide ? sl.Entry.EntryDecelerationRegionLength : sl.Exit.ExitAccelerationRegionLength;
  const double Ro = std::max(0.0, entrySide ? sl.Entry.EntryOuterFlareRadius : sl.Exit.ExitOuterFlareRadius);
  const double Ri = std::max(0.0, entrySide ? sl.Entry.EntryInnerFlareRadius : sl.Exit.ExitInnerFlareRadius);
  const double lw = entrySide ? arm->RoadApproachLaneWidth : arm->RoadExitLaneWidth;
  const int32_t diverted =
      entrySide ? E->NumberOfEntryDivertedSlipLanes() : arm->NumberOfExitDivertedSlipLanes(Roundabout(junction));
  const double Wd = diverted * lw;
  double d0 = 0.0;
  GetSlipLaneStartStation(junction, arm, entrySide, &d0);
  const double Lt = GetSlipLaneInnerTaperLength(junction, arm, entrySide);
  const double Lf = GetSlipLaneOuterFlareLength(junction, arm, entrySide);
  const double Wm = (sl.General.SlipLaneType - N + 1) * lw;
  const double V = w + C0 + Wi + ico - Wm;
  const double vertexTolerance = MelbrinCadEntity::_10cm(junction);
  // 1. The kerb along the slip lane's outer line.
  sPLine *K = v.kerb;
  K->Drop();
  if (!CreateOffsetsPline(K, &side.SlipLaneOuterDefinitionLine, s * oco, true, false, false)) {
    K->Drop();
    return false;
  }
  if (co == oco) return false;
  sPLine D;
  if (CopysPline(&D, &side.OuterDefinitionLine, __FILE__, __LINE__, false, nullptr, nullptr) != 1 || !D.IsALine()) {
    D.Drop();
    return false;
  }
  bool result = false;
  sPLine A;
  if (oco > co) {
    // 2. The main kerb widened towards the slip lane's kerb, which it meets with a fillet.
    std::vector<sPlineVariableOffsetPoint> table;
    if (sPLineVertex *P1 = VertexAtStation(&D, Lt + gap + d0 + Lr, vertexTolerance))
      table.push_back({P1, s * ((Lt + gap + Lr) * V / Lf + Wm + co), 0.0, 0});
    if (sPLineVertex *P2 = VertexAtStation(&D, d0, vertexTolerance))
      table.push_back({P2, s * (co + Wd), Ro, 0});
    table.push_back({D.GetFirstVertex(), s * (co + Wd), 0.0, 0});
    sPoint Q{};
    if (OrderTable(table) >= 2 && CreateVariableOffsetsPline(&A, &D, table.data(), int32_t(table.size()), true, true) &&
        FirstCrossing(K, &A, &Q)) {
      InsertsPLineVertexAtProjectedPoint(K, &Q, nullptr, MelbrinCadEntity::_1mm(junction));
      InsertsPLineVertexAtProjectedPoint(&A, nullptr, &Q, MelbrinCadEntity::_1mm(junction));
      JoinLinesWithFillet(K, &A, Ri, 20.0 * MelbrinCadEntity::_1mm(junction), false);
      result = true;
    }
  } else {
    // 3. The main kerb is further out than the slip lane's: it is pulled in to it.
    CreateOffsetsPline(&A, &D, s * (Wm + co), true, false, false);
    const double Vp = V + oco;
    sPLineVertex *P2 = co > Vp ? VertexAtStation(&D, d0, vertexTolerance) : nullptr;
    sPLineVertex *P3 = nullptr;
    if (P2) {
      sPoint p3{};
      const double flare = Lf;
      if (GetPointAtDistanceFromVertex(&P2->Point, P2, &flare, &p3, &P3) && P3)
        P3 = VertexAt(&D, P3, p3, vertexTolerance);
    }
    if (P2 && P3 && P2 != P3 && A.IsALine()) {
      sPlineVariableOffsetPoint table[2] = {{P2, s * (Wm + co), 0.0, 0}, {P3, s * (w + C0 + Wi + ico + oco), 0.0, 0}};
      sPLine B;
      if (CreateVariableOffsetsPline(&B, &D, table, 2, true, true) && B.IsALine()) {
        const sPLineVertex *nearK = nullptr, *nearA = nullptr;
        const sPoint bLast = B.GetLastVertex()->Point, bFirst = B.GetFirstVertex()->Point;
        if (NearestVertexOnPolylineSection(bLast, K, nullptr, nullptr, nullptr, nearK, nullptr) && nearK &&
            nearK->Next)
          DropsPLineVerticesBetween(K, nearK->Next, nullptr);
        if (NearestVertexOnPolylineSection(bFirst, &A, nullptr, nullptr, nullptr, nearA, nullptr) && nearA)
          DropsPLineVerticesBetween(&A, nullptr, const_cast<sPLineVertex *>(nearA));
        JoinLinesWithFillet(&B, &A, Ro, 20.0 * MelbrinCadEntity::_1mm(junction), false);
        JoinLinesWithFillet(K, &A, Ri, 20.0 * MelbrinCadEntity::_1mm(junction), false);
        result = true;
      }
      B.Drop();
    } else {
      sPoint Q{};
      bool found = FirstCrossing(K, &A, &Q);
      if (!found) {
        CreateOffsetsPline(&A, &D, s * (lw + co), true, false, false);
        found = FirstCrossing(K, &A, &Q);
      }
      if (found) {
        InsertsPLineVertexAtProjectedPoint(K, &Q, nullptr, MelbrinCadEntity::_1mm(junction));
        InsertsPLineVertexAtProjectedPoint(&A, nullptr, &Q, MelbrinCadEntity::_1mm(junction));
        JoinLinesWithFillet(K, &A, Ro, 20.0 * MelbrinCadEntity::_1mm(junction), false);
      }
    }
  }
  A.Drop();
  D.Drop();
  return result;
}

// The first vertex of the grip's edge line and the unit normal of its first segment on the side's kerb.
bool OffsetGripFrame(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm *E, sPoint *F, sPoint *n) {
  const sPLine *edge = EdgeLine(junction, arm, entrySide, E, true);
  const sPLineVertex *first = edge->GetFirstVertex();
  if (!first || !first->Next) return false;
  *F = first->Point;
  return PolylineSegmentNormal(first, true, SideSign(junction, entrySide) > 0.0, n);
}

// The point at the station of the grip's edge line moved the distance along the segment's normal on the
// kerb side.
bool EdgePointOffset(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm *E, double station,
                     double distance, sPoint *point) {
  const sPLine *edge = EdgeLine(junction, arm, entrySide, E, true);
  sPoint p{}, n{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(edge, station, &p, &segment, false) || !segment) return false;
  const sPLineVertex *start = segment->Next ? segment : segment->Prev;
  if (!start || !PolylineSegmentNormal(start, start->Next, true, SideSign(junction, entrySide) > 0.0, &n))
    return false;
  *point = AddScaled(p, n, distance);
  point->z = 0.0;
  return true;
}

bool FlaringSide(JunctionArm *E, bool entrySide) {
  return E && E->HasSlipLanes() &&
         (entrySide ? E->ArmSlipLane.Entry.EntryAdjustCurbOffsetWithFlare : E->ArmSlipLane.Exit.ExitAdjustCurbOffsetWithFlare);
}

void ShowDimension(Junction *junction, const sPoint &from, const sPoint &to, double value, const char16_t *format,
                   const double *second) {
  if (!ShowJunctionDragDimensions(junction)) return;
  SetJunctionDimension(junction, 4, &from, &to, value, format, 0, second);
}

}  // namespace

// ---- Joining with a fillet ------------------------------------------------------------------------

bool JoinLinesWithFillet(sPLine *first, sPLine *second, double radius, double tolerance, bool) {
  if (!first || !second) return false;
  bool made = false;
  if (radius > 0.0 && first->GetFirstVertex() && first->GetFirstVertex()->Next && second->GetLastVertex() &&
      second->GetLastVertex()->Prev) {
    // The segments extended: 30 of their lengths beyond the outer end, 100 beyond the joining end.
    const sPoint f0 = first->GetFirstVertex()->Point, f1 = first->GetFirstVertex()->Next->Point;
    const sPoint s0 = second->GetLastVertex()->Prev->Point, s1 = second->GetLastVertex()->Point;
    const sPoint df = Sub(f1, f0), ds = Sub(s1, s0);
    sPoint a1 = AddScaled(s0, ds, -30.0), a2 = AddScaled(s1, ds, 100.0);
    sPoint b1 = AddScaled(f0, df, -100.0), b2 = AddScaled(f1, df, 30.0);
    sPoint centre{};
    double startAngle = 0.0, sweep = 0.0;
    if (Len(df) > 0.0 && Len(ds) > 0.0 && LineFillet(&a1, &a2, &b1, &b2, radius, &centre, &startAngle, &sweep) == 1) {
      TrimPolylineAtPoint(second, &a2, true, true);
      TrimPolylineAtPoint(first, &b1, false, true);
      made = AppendArc(second, a2, b1, centre, radius);
    }
  }
  // The second's vertices followed by the first's, a vertex repeated at the joint kept once.
  sPLine joined;
  AppendsPLine(&joined, second, 0);
  const sPLineVertex *tail = joined.GetLastVertex(), *head = first->GetFirstVertex();
  if (tail && head &&
      (Distance2D(&tail->Point, &head->Point) < tolerance || PlanPointsCoincide(&tail->Point, &head->Point, 0.0)))
    DropsPLineVertex(const_cast<sPLineVertex *>(tail));
  AppendsPLine(&joined, first, 0);
  DropsPLineVertexList(first);
  DropsPLineVertexList(second);
  AppendsPLine(first, &joined, 0);
  AppendsPLine(second, &joined, 0);
  joined.Drop();
  return made;
}

// ---- Building a side --------------------------------------------------------------------------------

bool BuildArmOuterCurb(Junction *junction, JunctionArm *arm, bool entrySide) {
  if (!junction || !arm) return false;
  JunctionArm *E = nullptr, *X = nullptr;
  PairOf(junction, arm, entrySide, &E, &X);
  JunctionRoundabout *r = Roundabout(junction);
  if (E && !E->HasEntry()) E->CalculatedEntry.OuterCurbLine.Drop();
  if (X && !X->HasExit(r)) X->CalculatedExit.OuterCurbLine.Drop();
  if (!E || !X || !E->HasEntry() || !X->HasExit(r)) return false;
  if (FlaringSide(E, entrySide)) return BuildSlipLaneFlaredOuterCurb(junction, arm, entrySide, E);
  return BuildStandardOuterCurb(junction, arm, entrySide, E);
}

bool TrimSlipLaneOuterCurbs(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm) {
  if (!junction || !entryArm || !exitArm) return false;
  sPLine *e = &entryArm->CalculatedEntry.OuterCurbLine, *x = &exitArm->CalculatedExit.OuterCurbLine;
  if (!e->GetFirstVertex() || !x->GetFirstVertex()) return false;
  const double w = GetSlipLaneWidth(entryArm), mm = MelbrinCadEntity::_1mm(junction);
  const sPoint eLast = e->GetLastVertex()->Point, xLast = x->GetLastVertex()->Point;
  if (!(w > entryArm->ArmSlipLane.Curve.MiddleRadius) && Distance2D(&eLast, &xLast) <= mm) return false;
  sPoint P{};
  bool found = false;
  sPLine crossings;
  const int32_t n = w > 0.0 ? Intersect2sPLinesNearPoint(&crossings, e, x, &eLast, 2.0 * w) : 0;
  if (n == 1 && crossings.GetFirstVertex()) {
    P = crossings.GetFirstVertex()->Point;
    found = true;
  } else if (n > 1) {
    for (const sPLineVertex *c = crossings.GetFirstVertex(); c && !found; c = c->Next)
      if (Distance2D(&c->Point, &eLast) > mm) {
        P = c->Point;
        found = true;
      }
    // Every crossing at the entry kerb's end: the end itself.
    if (!found) {
      P = eLast;
      found = true;
    }
  } else if (w > 0.0) {
    sPoint fe{}, fx{};
    sPLineVertex *segment = nullptr;
    const bool pe = ProjectPointOntosPLineRangeInBox(x, &eLast, true, w, &fe, &segment);
    const bool px = ProjectPointOntosPLineRangeInBox(e, &xLast, true, w, &fx, &segment);
    const double cm = MelbrinCadEntity::_1cm(junction);
    const double de = Distance2D(&fe, &eLast), dx = Distance2D(&fx, &xLast);
    if (pe && px && de < cm && dx < cm) {
      P = de <= dx ? eLast : xLast;
      found = true;
    }
  }
  crossings.Drop();
  if (!found) return false;
  const bool cutE = InsertsPLineVertexAtProjectedPoint(e, nullptr, &P, mm);
  const bool cutX = InsertsPLineVertexAtProjectedPoint(x, nullptr, &P, mm);
  return cutE || cutX;
}

// ---- Grips ------------------------------------------------------------------------------------------

bool GetOuterCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  if (!junction || !arm || !point) return false;
  JunctionArm *E = nullptr, *X = nullptr;
  PairOf(junction, arm, entrySide, &E, &X);
  if (!IsSlipLaneDefined(junction, arm, entrySide)) return false;
  sPoint F{}, n{}, t{};
  if (!OffsetGripFrame(junction, arm, entrySide, E, &F, &n)) return false;
  const sPLineVertex *first = EdgeLine(junction, arm, entrySide, E, true)->GetFirstVertex();
  if (!PolylineSegmentTangent(first, first->Next, true, &t)) return false;
  // Shifted back along the line so that it does not sit on the line's end grip.
  *point = AddScaled(AddScaled(F, n, *SideOf(arm, entrySide).co), t, -MelbrinCadEntity::_25cm(junction));
  point->z = 0.0;
  return true;
}

bool GetOuterCurbTaperOffsetGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  if (!junction || !arm || !point) return false;
  JunctionArm *E = nullptr, *X = nullptr;
  PairOf(junction, arm, entrySide, &E, &X);
  if (!IsSlipLaneDefined(junction, arm, entrySide) || FlaringSide(E, entrySide)) return false;
  const CurbSide v = SideOf(arm, entrySide);
  return EdgePointOffset(junction, arm, entrySide, E, *v.taperOffset, *v.co, point);
}

bool GetOuterCurbTaperLengthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  if (!junction || !arm || !point) return false;
  JunctionArm *E = nullptr, *X = nullptr;
  PairOf(junction, arm, entrySide, &E, &X);
  if (!IsSlipLaneDefined(junction, arm, entrySide) || FlaringSide(E, entrySide)) return false;
  const CurbSide v = SideOf(arm, entrySide);
  const double k = (E && E->HasSlipLanes()) ? E->ArmSlipLane.Curve.OuterCurbOffset : junction->CurbOffset;
  return EdgePointOffset(junction, arm, entrySide, E, *v.taperOffset + *v.co * *v.ratio, k, point);
}

int32_t ProcessOuterCurbGrip(Junction *junction, const DwgEntityGrip *grip, sPoint *position) {
  if (!junction || !grip || !position) return -1;
  const uint32_t id = grip->GripType;
  if (id < kGripOuterCurbOffset || id > kGripOuterCurbTaperLength) return -1;
  if (grip->GripIndex >= uint32_t(kJunctionArmSlots)) return -1;
  JunctionArm *arm = junction->ArmTable[grip->GripIndex].Arm;
  if (!arm) return -1;
  const bool entrySide = PointOnArmDrivingSide(junction, arm, &grip->Point);
  JunctionArm *E = nullptr, *X = nullptr;
  PairOf(junction, arm, entrySide, &E, &X);
  const CurbSide v = SideOf(arm, entrySide);
  if (id == kGripOuterCurbOffset) {
    sPoint F{}, n{}, onLine{};
    if (!OffsetGripFrame(junction, arm, entrySide, E, &F, &n)) return -1;
    ProjectedPointOntoLineVec2D(&F, &n, position, &onLine);
    if (Dot(Sub(arm->BlendPoint, F), Sub(onLine, F)) < 0.0) {
      const double limit = MelbrinCadEntity::_10m(junction);
      double co = Len(Sub(onLine, F));
      sPoint away{};
      if (co > limit && Unit(Sub(onLine, F), &away)) {
        co = limit;
        onLine = AddScaled(F, away, limit);
      }
      *v.co = co;
      *position = onLine;
      ShowDimension(junction, F, *position, co, nullptr, nullptr);
    } else {
      *position = F;
    }
    return 1;
  }
  if (FlaringSide(E, entrySide)) return -1;
  sPLine *edge = EdgeLine(junction, arm, entrySide, E, true);
  sPoint foot{};
  const sPLineVertex *segment = nullptr;
  double station = 0.0;
  if (!ProjectPointOntoPolylineOrNearVertex(edge, *position, false, foot, segment, nullptr, nullptr) ||
      GetPointOnPolylineStation(edge, &foot, &station, segment, false) != 1)
    return -1;
  if (id == kGripOuterCurbTaperOffset) {
    *v.taperOffset = station;
    sPoint away{};
    if (Unit(Sub(*position, foot), &away)) *position = AddScaled(foot, away, *v.co);
    sPoint offsetGrip{};
    const bool haveOffsetGrip = GetOuterCurbOffsetGripPoint(junction, arm, entrySide, &offsetGrip);
    if (station == 0.0 && haveOffsetGrip) *position = offsetGrip;
    if (haveOffsetGrip) ShowDimension(junction, offsetGrip, *position, station, nullptr, nullptr);
    return 1;
  }
  // Taper length.
  double T = station - *v.taperOffset;
  *position = foot;
  sPoint start{};
  sPLineVertex *startSegment = nullptr;
  const bool haveStart = GetPointAtDistanceAlongsPLine(edge, *v.taperOffset, &start, &startSegment, false);
  if (T < 0.0) {
    T = MelbrinCadEntity::_50cm(junction);
    if (haveStart) *position = start;
  }
  if (*v.co > 0.0) *v.ratio = T / *v.co;
  const double ratio = *v.ratio;
  if (haveStart) ShowDimension(junction, start, *position, T, u"%.2f (1:%.1f)", &ratio);
  return 1;
}
