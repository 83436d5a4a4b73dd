/*
** Slip lanes of a roundabout: the inner definition line of each half (straight taper, deceleration or
** acceleration region and a single-arc or compound middle curve), the outer definition line (the lane
** edge joined to the flared main carriageway edge), the join of the two halves, the island kerb with its
** nose, the lane lines, and the twelve slip-lane grips (950 to 961). See jtn/JTN_SlipLanes.h.
*/
#include "jtn/JTN_SlipLanes.h"

#include "db/DB_HostInterface.h"
#include "db/DB_WarningSymbols.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineCleanUp.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineJoins.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "dwg/DWG_PolylineVariableOffsets.h"
#include "dwg/DWG_PolylineWalks.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "general/GEN_TOLERANCE.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"
#include "jtn/JTN_Warnings.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

// This is an unchecked static_cast: it never looks at the junction's StructID, so a caller must
// already know that the junction is a roundabout. A null pointer stays null.
JunctionRoundabout *Roundabout(Junction *junction) { return static_cast<JunctionRoundabout *>(junction); }

// These small vector helpers work in plan. Sub, AddScaled, Mid and Neg set z to 0, so a point that
// has been through them no longer carries its height.
sPoint Sub(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, 0.0}; }
sPoint AddScaled(const sPoint &a, const sPoint &d, double t) { return sPoint{a.x + d.x * t, a.y + d.y * t, 0.0}; }
sPoint Mid(const sPoint &a, const sPoint &b) { return sPoint{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, 0.0}; }
sPoint Neg(const sPoint &a) { return sPoint{-a.x, -a.y, 0.0}; }
double Dot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }
double Len(const sPoint &a) { return std::hypot(a.x, a.y); }
double Dist(const sPoint &a, const sPoint &b) { return Len(Sub(a, b)); }
// A zero-length vector, or one with a NaN length, returns false and leaves the output untouched.
// Callers use that result to detect that two points coincide and there is no direction to follow.
bool Unit(const sPoint &a, sPoint *out) {
  const double l = Len(a);
  if (!(l > 0.0)) return false;
  *out = sPoint{a.x / l, a.y / l, 0.0};
  return true;
}
// A quarter turn to the right (sigma +1) or to the left (sigma -1).
sPoint TurnToSide(const sPoint &t, double sigma) { return sigma > 0.0 ? sPoint{t.y, -t.x, 0.0} : sPoint{-t.y, t.x, 0.0}; }
// The comparison is exact, because it looks for a point that ClearSlipLanePoints has reset, not
// for one that happens to lie near the origin.
bool IsZero(const sPoint &p) { return p.x == 0.0 && p.y == 0.0 && p.z == 0.0; }

// The arm passed here is the one whose side is being built. For an exit half that is the pair arm
// and not the owner that holds the slip lane's settings.
JunctionArmCalculatedSide &Calc(JunctionArm *arm, bool entrySide) {
  return entrySide ? arm->CalculatedEntry : arm->CalculatedExit;
}
// Both halves are built along lines that run towards the roundabout, so the same side of the road
// lies to opposite hands on entry and exit. Every sideways offset below is multiplied by this
// factor, which lets one piece of code serve both halves.
double Sigma(Junction *junction, bool entrySide) {
  const double s = DrivingSideFactor(junction);
  return entrySide ? s : -s;
}
// The floor keeps a zero or negative ratio from giving a zero or backward length. With a ratio of
// 0 and an offset of 3.0 the taper is still 0.003 long.
double Ratio(double r) { return std::max(0.001, r); }

// The side's values of the owner's slip lane.
struct SideValues {
  // ValuesOf fills this struct by position, so the field order must match both of its brace lists.
  // The region is the deceleration length on the entry side and the acceleration length on the
  // exit side.
  double distanceFromRoundel, gap, region, innerTaperRatio, outerFlareRatio, innerFlareRadius, outerFlareRadius,
      joinRadius, islandRadius, islandWidth;
  int32_t newLane;
};
// Both halves read from the owner's record, although the exit half is drawn on another arm. The
// island width returned here is the stored one, even while the island is switched off;
// IslandWidthOf gives the width that counts.
SideValues ValuesOf(const JunctionArm *owner, bool entrySide) {
  const JunctionArmSlipLane &s = owner->ArmSlipLane;
  if (entrySide)
    return {s.Entry.EntryDistanceFromRoundel, s.Entry.EntryGapLength, s.Entry.EntryDecelerationRegionLength,
            s.Entry.EntryInnerTaperLengthRatio, s.Entry.EntryOuterFlareLengthRatio, s.Entry.EntryInnerFlareRadius,
            s.Entry.EntryOuterFlareRadius, s.Curve.EntryRadius, s.Curve.EntryIslandRadius, s.Curve.EntryIslandWidth,
            s.Entry.EntryNewLaneNumber};
  return {s.Exit.ExitDistanceFromRoundel, s.Exit.ExitGapLength, s.Exit.ExitAccelerationRegionLength,
          s.Exit.ExitInnerTaperLengthRatio, s.Exit.ExitOuterFlareLengthRatio, s.Exit.ExitInnerFlareRadius,
          s.Exit.ExitOuterFlareRadius, s.Curve.ExitRadius, s.Curve.ExitIslandRadius, s.Curve.ExitIslandWidth,
          s.Exit.ExitNewLaneNumber};
}
// The island width of the side, counted only with an island.
double IslandWidthOf(const JunctionArm *owner, bool entrySide) {
  // The stored width can stay nonzero when the island is turned off, so the flag decides and not
  // the number.
  if (!owner->ArmSlipLane.Curve.hasSlipLaneIsland) return 0.0;
  return entrySide ? owner->ArmSlipLane.Curve.EntryIslandWidth : owner->ArmSlipLane.Curve.ExitIslandWidth;
}
// w: the inner line's offset from the outer definition line.
double InnerOffset(Junction *junction, const JunctionArm *owner, bool entrySide) {
  // With an inner curb offset of 0.5, a junction curb offset of 0.3 and an island 2.0 wide, the
  // inner line runs 2.8 from the outer definition line; without the island it runs 0.8 from it.
  // The grips use this same sum, so a change here moves both the line and its handles.
  return owner->ArmSlipLane.Curve.InnerCurbOffset + junction->CurbOffset + IslandWidthOf(owner, entrySide);
}

// Side 0 stands for entry and 1 for exit. Three texts are formatted but the symbol takes just the
// arm name. The point is flattened to z 0 and handed over for both point arguments.
void PostWarning(Junction *junction, JunctionArm *arm, bool entrySide, int16_t type, const sPoint &at) {
  char16_t name[kArmWarningTextChars], sideText[kArmWarningTextChars], laneText[kArmWarningTextChars];
  FormatArmWarningTexts(junction, entrySide ? 0 : 1, 0, arm, name, int32_t(sizeof(name)), sideText,
                        int32_t(sizeof(sideText)), laneText, int32_t(sizeof(laneText)));
  const sPoint point{at.x, at.y, 0.0};
  AddWarningSymbol(&junction->HostData.WarningSymbols, 0, type, int16_t(arm->ArmIndex), 0, name, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, &point, &point, &junction->HostData, nullptr);
}

// An empty line has length 0, so callers can subtract from the result without testing for vertices
// first.
double LineLength(const sPLine *line) {
  double length = 0.0;
  if (line->GetFirstVertex()) LengthOfsPlineSection(line, line->GetFirstVertex(), line->GetLastVertex(), &length);
  return length;
}

// The point at the station along the line and its segment vertex; false off the line.
bool PointAtStation(const sPLine *line, double station, sPoint *point, sPLineVertex **vertex) {
  // The outputs are written only on success and either may be null. The vertex belongs to the line
  // passed in, so it is good only as long as that line is neither dropped nor edited at that
  // place.
  sPoint p{};
  sPLineVertex *segment = nullptr;
  if (!GetPointAtDistanceAlongsPLine(line, station, &p, &segment, false)) return false;
  if (point) *point = p;
  if (vertex) *vertex = segment;
  return true;
}

// The foot of the point on the line (the nearest foot, else the nearest segment vertex) and its segment.
bool Project(const sPLine *line, const sPoint &point, sPoint *foot, sPLineVertex **vertex) {
  // The const is cast away from the segment so that a caller can insert a vertex there. Do that
  // only on a line the caller may change, such as a local copy.
  sPoint f{};
  const sPLineVertex *segment = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(line, point, false, f, segment, nullptr, nullptr)) return false;
  if (foot) *foot = f;
  if (vertex) *vertex = const_cast<sPLineVertex *>(segment);
  return true;
}

// The line's last vertex dropped when it lies at the point (the next piece starts there): at it within
// the rounding of the coordinates (GEN_TOLERANCE.h), wherever the junction stands.
void DropLastAt(sPLine *line, const sPoint &point) {
  sPLineVertex *last = line->GetLastVertex();
  if (last && PlanPointsCoincide(&last->Point, &point, 0.0)) DropsPLineVertex(last);
}

// A straight from -> to in steps, continuing the line (its last vertex giving way when it lies at from).
void AppendStraight(sPLine *line, const sPoint &from, const sPoint &to, double step) {
  DropLastAt(line, from);
  // When the stepping function adds nothing, the two ends are added on their own so that the line
  // still reaches its target. The DBL_MIN floor keeps the tolerance above zero even for
  // coordinates at the origin.
  if (!AddLineStepPointsTosPLine(&from, &to, step, line, true)) {
    // A vertex repeating the last one within the rounding of the coordinates is not added again.
    const double repeat = std::fmax(LengthTolerance(0.0, PlanMagnitude({&from, &to})), DBL_MIN);
    AddsPLineVertexIfNew(line, &from, 0.0, repeat);
    AddsPLineVertexIfNew(line, &to, 0.0, repeat);
  }
}

// An arc start -> end about centre in chords, turning with direction, continuing the line.
bool AppendArcChords(sPLine *line, const sPoint &centre, const sPoint &start, const sPoint &end,
                     const sPoint &direction, double step, double endTolerance) {
  // The coinciding last vertex goes before the arc is tried, because the arc brings its own start
  // vertex. The chords are collected in a separate line, so a failed arc leaves no half-drawn
  // chords behind, though that last vertex is already gone.
  DropLastAt(line, start);
  sPLine arc;
  bool ok = AddArcChordsTosPLine(&centre, &start, &end, &direction, step, &arc, endTolerance, false, nullptr);
  if (ok) AppendsPLine(line, &arc, 0);
  arc.Drop();
  return ok;
}

// Copies the source's vertices first..last inclusive (in list order) onto the end of the line.
bool AppendVertices(sPLine *line, const sPLineVertex *first, const sPLineVertex *last) {
  for (const sPLineVertex *v = first; v; v = v->Next) {
    // A vertex's bulge describes the segment that leaves it. The segment after the last copied
    // vertex is not taken along, so its bulge is set to 0; otherwise the next piece added would
    // start as an arc.
    if (!line->Add(&v->Point, v == last ? 0.0 : v->Bulge, 0, 0, nullptr)) return false;
    if (v == last) return true;
  }
  // With a null last vertex the copy runs to the end of the list and succeeds. With a last vertex
  // that is never reached, the result is false, although the vertices passed on the way have been
  // added.
  return last == nullptr;
}

// Whether a comes before b (or is b) walking forwards.
bool NotAfter(const sPLineVertex *a, const sPLineVertex *b) {
  // A null on either side gives false, so callers can use the result as a test that both vertices
  // exist and stand in order.
  for (const sPLineVertex *v = a; v; v = v->Next)
    if (v == b) return true;
  return false;
}

// Drops every zero-length segment, the later vertex's bulge kept.
void RemoveZeroSegments(sPLine *line, double tolerance) {
  for (sPLineVertex *v = line->GetFirstVertex(); v && v->Next;) {
    // After a removal the walk stays on the same vertex, so a run of three or more repeated points
    // shrinks to one in a single pass.
    if (Distance2D(&v->Point, &v->Next->Point) < tolerance) {
      sPLineVertex *next = v->Next;
      // The earlier vertex takes over the bulge of the removed one, since the segment that remains
      // is the one that left the later vertex.
      v->Bulge = next->Bulge;
      // When the removed vertex was the last, its point is kept, so the line's end does not shift
      // by the tolerance.
      if (!next->Next) v->Point = next->Point;
      DropsPLineVertex(next);
    } else {
      v = v->Next;
    }
  }
}

// Intersections of a line and a finite segment: the count and the first found.
int32_t CrossSegment(const sPLine *line, const sPoint &p1, const sPoint &p2, sPoint *first) {
  // A line without a segment counts as no crossing. The output point is written only when
  // something was found, so a caller can preset it with a fallback. Several callers insist on a
  // count of exactly 1 to rule out an ambiguous cut.
  if (!line->IsALine()) return 0;
  sPLine hits;
  const int32_t n = IntersectsPLineAndLine(&hits, line, p1, p2, false, nullptr, nullptr);
  if (n > 0 && first && hits.GetFirstVertex()) *first = hits.GetFirstVertex()->Point;
  hits.Drop();
  return n;
}

// The first crossing of two lines.
bool FirstCrossing(const sPLine *a, const sPLine *b, sPoint *point) {
  if (!a->IsALine() || !b->IsALine()) return false;
  sPLine hits;
  const int32_t n = Intersect2sPLines(&hits, a, b, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  const bool found = n > 0 && hits.GetFirstVertex();
  if (found) *point = hits.GetFirstVertex()->Point;
  hits.Drop();
  return found;
}

// The destination is emptied before the copy, so it must never be the source itself, and after a
// failed copy its former contents are gone.
bool Copy(sPLine *destination, const sPLine *source) {
  destination->Drop();
  return CopysPline(destination, source, __FILE__, __LINE__, false, nullptr, nullptr) == 1;
}

// The unit tangent of the line at a point of the segment starting at vertex.
bool TangentAt(const sPLineVertex *vertex, const sPoint &point, sPoint *tangent) {
  if (!vertex) return false;
  // The last vertex starts no segment, so the one arriving at it is used instead. A line of a
  // single vertex has no tangent and gives false.
  const sPLineVertex *start = vertex->Next ? vertex : vertex->Prev;
  if (!start) return false;
  sPoint t{};
  if (!PolylineSegmentPointTangent(start, start->Next, &point, &t)) return false;
  return Unit(t, tangent);
}

// The unit tangent arriving at the line's last vertex.
bool EndTangent(const sPLine *line, sPoint *tangent) { return GetsPLineEndTangent(line, true, tangent); }

// ---- The inner line's construction ------------------------------------------------------------------

struct InnerContext {
  Junction *junction;
  // The arm is the one whose side is drawn, the owner holds the slip lane's settings and the pair
  // carries the exit half. On the entry half arm and owner are the same; on the exit half arm and
  // pair are the same.
  JunctionArm *arm, *owner, *pair;
  bool entrySide;
  // w is the inner line's offset from the outer definition line, W the slip lane's full width and
  // K the junction's curb offset. The first two take no sign; sigma supplies it.
  double sigma, w, W, K;
  // P is the apex where the bisector meets an outer definition line, and d points there from the
  // centre. Q lies beyond P along d and is where the halves of a compound curve end. M is the
  // centre of the middle arc and T1 the point where this half's curve begins.
  sPoint P, Q, d, M, T1;
  // This vertex belongs to L, so it must not be used once L has been dropped or rebuilt.
  sPLineVertex *T1Vertex;
  sPLine L;       // the outer definition line offset by sigma w
  sPLine *D;      // the side's outer definition line
  sPLine *inner;  // the side's inner definition line
};

// The common start: the outer definition line to the gap end, the straight taper to TS, then L to T1.
bool AssembleSlipLaneInnerLineStart(InnerContext &c, sPoint *TS, sPoint *Gp) {
  // Both points are looked up before anything is drawn. TS is found on the offset line L and the
  // gap end on the outer definition line, and each vertex pointer is valid only on its own line.
  Junction *j = c.junction;
  sPLineVertex *TSv = nullptr, *Gpv = nullptr;
  if (!GetSlipLaneTaperEndPoint(j, c.arm, c.entrySide, &c.L, c.w, TS, &TSv) || !TSv) return false;
  if (!GetSlipLaneGapEndPoint(j, c.arm, c.entrySide, c.D, Gp, &Gpv) || !Gpv) return false;
  c.inner->Drop();
  if (!AppendVertices(c.inner, c.D->GetFirstVertex(), Gpv)) return false;
  AppendStraight(c.inner, *Gp, *TS, MelbrinCadEntity::_25cm(j));
  // Vertices of L are copied only when at least one lies after TS and up to T1's segment. If TS
  // and T1 share a segment there is nothing to copy, and the curve that follows starts from T1
  // itself.
  if (TSv->Next && c.T1Vertex && NotAfter(TSv->Next, c.T1Vertex) && !AppendVertices(c.inner, TSv->Next, c.T1Vertex))
    return false;
  return true;
}

// These points are the half's record for later steps: the outer lane edge and the island start
// from TS, the lane lines from the merge point, and the grips are placed on them. If the build
// fails afterwards, ClearSlipLanePoints wipes them again.
void StorePoints(InnerContext &c, const sPoint &AC, const sPoint &TS, const sPoint &Gp, const sPoint &join,
                 const sPoint &middle) {
  JunctionArmCalculatedSide &s = Calc(c.arm, c.entrySide);
  s.SLPointA = c.P;
  s.SLPointAC = AC;
  s.SLPointTS = TS;
  s.SLPointTE = c.T1;
  s.SLPointMerge = Gp;
  s.SLJoinArcCentre = join;
  s.SLMiddleArcCentre = middle;
}

// The other half's curve start and tangent (the pair's exit side seen from the entry side and back).
bool OtherCurveStart(InnerContext &c, sPoint *T2, sPoint *t2) {
  // The other half's start is worked out from its outer definition line and the settings, not from
  // stored slip-lane points, so the two halves can be built in either order.
  return c.entrySide ? GetSlipLaneCurveStartPoint(c.junction, c.pair, false, T2, t2)
                     : GetSlipLaneCurveStartPoint(c.junction, c.owner, true, T2, t2);
}

// In this mode the middle radius is a result and not an input: one arc is fitted between the curve
// starts of both halves. This half draws it from A1 to the arc's mid point Am, and the other half
// does the same from its own end, so the two meet in the middle.
bool BuildSlipLaneArcOnlyCurve(InnerContext &c) {
  Junction *j = c.junction;
  const double step = MelbrinCadEntity::_25cm(j), mm = MelbrinCadEntity::_1mm(j);
  sPoint t1{}, T2{}, t2{};
  if (!TangentAt(c.T1Vertex, c.T1, &t1) || !OtherCurveStart(c, &T2, &t2)) return false;
  // Both halves' lines run towards the roundabout. Turning the other tangent round gives one
  // continuous run through the curve, in along this half and out along the other.
  const sPoint back = Neg(t2);
  sPoint C{}, A1{}, Am{}, A2{};
  double r = 0.0;
  int32_t atT1 = 0;
  if (!ArcFrom2PointVectorsUsingSmallestRad(&c.T1, &t1, &T2, &back, &C, &r, &A1, &Am, &A2, &atT1) || !(r > 0.0))
    return false;
  // Road-edge test 1: the kerb beside the arc's start stays on the slip lane's side of the edge line.
  const sPoint kerb = AddScaled(A1, Sub(A1, C), c.K / r);
  // With no offset at all, twice w would make a box of no size, so the lane width takes its place.
  const double box = c.w != 0.0 ? 2.0 * c.w : c.W;
  if (!PointOnDrivingSide(j, c.entrySide, c.D, &kerb, box, mm))
    PostWarning(j, c.arm, c.entrySide, c.entrySide ? 275 : 276, A1);
  // Road-edge test 2: the apex lies between the centre and the arc.
  sPoint X{};
  // If the apex cannot be projected onto the arc's circle, the arc's mid point stands in for it.
  // This point becomes SLPointAC, from which the lane width grips are measured.
  if (!ProjectPointOntoCircle(&C, r, &c.P, &X)) X = Am;
  // X has to lie between the junction's centre and P's far side in the sense this test uses; when
  // it does not, a warning is posted at the apex. Like the first edge test it does not stop the
  // build.
  if (!sPointVectorsOppose2D(&j->Location, &X, &c.P)) PostWarning(j, c.arm, c.entrySide, c.entrySide ? 275 : 276, c.P);
  sPoint TS{}, Gp{};
  if (!AssembleSlipLaneInnerLineStart(c, &TS, &Gp)) return false;
  // When the arc does not start at T1, a straight first covers the stretch from T1 to A1; without
  // it the line would jump there in one long segment.
  if (!atT1) AppendStraight(c.inner, c.T1, A1, step);
  bool ok = AppendArcChords(c.inner, C, A1, Am, t1, step, 0.001);
  // Far from the origin the fillet's mid point is off the circle by more than rounding allows for 0.001.
  if (!ok) ok = AppendArcChords(c.inner, C, A1, Am, t1, step, mm);
  if (!ok) return false;
  JunctionArmSlipLaneCurve &curve = c.owner->ArmSlipLane.Curve;
  // The fitted radius and the island width that fits under the arc are written back to the owner.
  // Both halves write the same record, so the values of the half built last remain.
  curve.MiddleRadius = r;
  // This is the room left between apex and arc after both curb offsets. With 5.0 between them, a
  // curb offset of 0.3 and an inner curb offset of 0.5, 4.2 is left; a negative result becomes 0.
  curve.MaxIslandWidth = std::max(0.0, Dist(X, c.P) - c.K - curve.InnerCurbOffset);
  StorePoints(c, X, TS, Gp, c.T1, C);
  return true;
}

// The check can post a warning but does not stop the build: the compound curve calls it and
// ignores the result. It looks at the straight between the two join circles and asks whether Q
// lies too far beyond it, and only when the island is wider than the slip lane.
int32_t CheckSlipLaneMaxIslandWidth(InnerContext &c, double Rj, const sPoint &E) {
  Junction *j = c.junction;
  const JunctionArmSlipLaneCurve &curve = c.owner->ArmSlipLane.Curve;
  if (!(curve.MaxIslandWidth > c.W)) return 1;
  const double Ro = c.entrySide ? curve.ExitRadius : curve.EntryRadius;
  sPoint T2{}, t2{};
  if (!OtherCurveStart(c, &T2, &t2)) return 0;
  // The other half turns to the opposite hand, which is why its join circle is set out with the
  // negated factor.
  const sPoint E2 = AddScaled(T2, TurnToSide(t2, -c.sigma), Ro);
  sPoint a[2] = {}, b[2] = {};
  if (!TwoCirclesTangentPoints(&E, Rj, &E2, Ro, a, b)) return 0;
  const sPoint *line = SelectNearestLine(a, b, &j->Location);
  if (!line) return 0;
  sPoint F{};
  if (!ProjectedPointOntoLine2D(line, &c.Q, &F)) return 0;
  // F must fail the opposing test and also lie at least a foot from Q, so a near miss raises
  // nothing.
  if (!sPointVectorsOppose2D(&j->Location, &F, &c.Q) && Dist(F, c.Q) >= MelbrinCadEntity::_1ft(j)) {
    // Both halves run this test on the same geometry, so just the entry half posts the warning and
    // it does not appear twice.
    if (c.entrySide) PostWarning(j, c.arm, c.entrySide, 277, F);
    return 0;
  }
  return 1;
}

// The curve has three pieces: a join arc leaving T1, a straight touching both circles, and the
// middle arc up to Q. Here the middle radius is an input, and the half succeeds only if its line
// really ends at Q.
bool BuildSlipLaneCompoundCurve(InnerContext &c) {
  Junction *j = c.junction;
  const double step = MelbrinCadEntity::_25cm(j), mm = MelbrinCadEntity::_1mm(j);
  const int16_t edgeWarning = c.entrySide ? 275 : 276;
  const JunctionArmSlipLaneCurve &curve = c.owner->ArmSlipLane.Curve;
  // Each half has a join radius of its own, but both share the owner's middle radius, so their
  // middle arcs lie on the same circle.
  const double Rj = c.entrySide ? curve.EntryRadius : curve.ExitRadius, Rm = curve.MiddleRadius;
  sPoint t{};
  if (!TangentAt(c.T1Vertex, c.T1, &t)) return false;
  // The join circle's centre lies square off the tangent at T1 by the join radius, so the arc
  // leaves the line without a kink.
  const sPoint E = AddScaled(c.T1, TurnToSide(t, c.sigma), Rj);
  sPoint a[2] = {}, b[2] = {};
  if (!TwoCirclesTangentPoints(&E, Rj, &c.M, Rm, a, b)) return false;
  // Road-edge tests.
  if (!(std::fabs(c.Q.x - c.P.x) < mm && std::fabs(c.Q.y - c.P.y) < mm)) {
    // This test is skipped when P and Q coincide within a millimetre in x and y, since there would
    // be no direction between them to judge.
    if (!sPointVectorsOppose2D(&j->Location, &c.Q, &c.P)) PostWarning(j, c.arm, c.entrySide, edgeWarning, c.Q);
    // With less than a metre between apex and curve, the middle circle may cut back through the
    // outer definition line beside the apex. Only then is it tested for a crossing.
    if (Dist(c.P, c.Q) < MelbrinCadEntity::_1m(j)) {
      sPLine hits;
      if (IntersectsPLineAndCircle(&hits, c.D, c.M, Rm, nullptr, nullptr) > 0 && hits.GetFirstVertex())
        PostWarning(j, c.arm, c.entrySide, edgeWarning, hits.GetFirstVertex()->Point);
      hits.Drop();
    }
  }
  // Two circles have more than one common tangent. The one beside T1 is taken when the join radius
  // is the larger, otherwise the one beside the apex. The wrong choice would send the straight
  // round the far side of a circle.
  const sPoint *tangent = SelectNearestLine(a, b, Rj > Rm ? &c.T1 : &c.P);
  if (!tangent) return false;
  const sPoint J = Mid(tangent[0], tangent[1]);
  if (!PointOnDrivingSide(j, c.entrySide, c.D, &J, 4.0 * c.W, mm)) PostWarning(j, c.arm, c.entrySide, edgeWarning, J);
  CheckSlipLaneMaxIslandWidth(c, Rj, E);
  sPoint TS{}, Gp{};
  if (!AssembleSlipLaneInnerLineStart(c, &TS, &Gp)) return false;
  StorePoints(c, c.Q, TS, Gp, E, c.M);
  // The tangent's ends come in no assured order, so the one nearer T1 is taken as the end of the
  // join arc and the other as the start of the middle arc.
  const bool firstNearer = Dist(tangent[0], c.T1) <= Dist(tangent[1], c.T1);
  const sPoint K1 = firstNearer ? tangent[0] : tangent[1], K2 = firstNearer ? tangent[1] : tangent[0];
  // The join arc.
  if (Dot(Sub(K1, c.T1), t) > 0.0 && Dist(K1, c.T1) > step) AppendArcChords(c.inner, E, c.T1, K1, t, step, mm);
  const double box = c.w != 0.0 ? 2.0 * c.w : c.W;
  if (!PointOnDrivingSide(j, c.entrySide, c.D, &K2, box, mm)) PostWarning(j, c.arm, c.entrySide, edgeWarning, K2);
  // The common tangent.
  sPoint e{}, u{};
  // The end direction of the outer definition line serves as the measure of forwards for the
  // straight and for the closing step.
  EndTangent(c.D, &e);
  const sPoint K21 = Sub(K2, K1);
  // A piece is drawn only if it runs forwards and is longer than the 25 cm step. A shorter or
  // backward one is left out and the next piece bridges the gap, which avoids tiny kinks and
  // doubling back.
  if (EndTangent(c.inner, &u) && Dot(K21, u) > 0.0 && Len(K21) > step) {
    const sPLineVertex *last = c.inner->GetLastVertex();
    const sPoint from = last ? last->Point : K1;
    // If Q already lies behind the start of the middle arc, the straight stops at Q and does not
    // overshoot it.
    const sPoint to = Dot(Sub(c.Q, K2), e) < 0.0 ? c.Q : K2;
    AppendStraight(c.inner, from, to, step);
  }
  // The middle arc.
  if (Dot(Sub(c.Q, K2), K21) > 0.0 && Dist(c.Q, K2) > step) AppendArcChords(c.inner, c.M, K2, c.Q, K21, step, mm);
  // Closing at Q.
  const sPLineVertex *last = c.inner->GetLastVertex();
  if (!last) return false;
  const sPoint Z = last->Point;
  bool ok;
  // When the line ends short of Q, a gap below 25 cm is closed by adding Q and a wider one fails
  // the half. A line that stops 10 cm short is closed; one 40 cm short gives warning 265 or 266.
  if (Dot(Sub(c.Q, Z), e) > 0.0) {
    ok = Dist(c.Q, Z) < step;
    if (ok && Dist(c.Q, Z) > mm) AddsPLineVertexIfNew(c.inner, &c.Q, 0.0, 0.0);
  } else {
    // Here the line has reached Q or run past it, so it is made to end at Q's foot on it.
    ok = InsertsPLineVertexAtProjectedPoint(c.inner, nullptr, &c.Q, mm);
  }
  last = c.inner->GetLastVertex();
  // Both halves compute the same Q, so this final test is what makes them share an end point to
  // within a millimetre in x and y.
  return ok && last && std::fabs(last->Point.x - c.Q.x) <= mm && std::fabs(last->Point.y - c.Q.y) <= mm;
}

}  // namespace

// ---- Owners, measures and points --------------------------------------------------------------------

bool GetSlipLaneOwnerAndPair(Junction *junction, JunctionArm *arm, bool entrySide, JunctionArm **owner,
                             JunctionArm **pair) {
  // The owner is the entry arm, which holds all settings; the pair is the arm whose exit the slip
  // lane leads into. The owner may be set even when the result is false because no pair was found.
  // Several measures below ignore the result and test the owner alone, so callers must start both
  // pointers at null.
  if (!junction || !arm || !owner || !pair) return false;
  JunctionRoundabout *r = Roundabout(junction);
  *owner = entrySide ? arm : arm->GetPrecedingEntryArm(r);
  *pair = entrySide ? arm->GetNextExitArm(r) : arm;
  return *owner && *pair;
}

double GetSlipLaneWidth(const JunctionArm *owner) {
  if (!owner) return 0.0;
  const JunctionArmSlipLaneGeneral &g = owner->ArmSlipLane.General;
  // The outer lane's stored width counts only for type 1. Inner 3.5 and outer 3.25 give 6.75 there
  // and 3.5 for any other type.
  return g.InnerLaneWidth + (g.SlipLaneType == 1 ? g.OuterLaneWidth : 0.0);
}

double GetSlipLaneInnerTaperLength(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  if (!owner) return 0.0;
  // With a curb offset of 0.3, an island of 1.7 and a ratio of 10 the length is 20. The inner curb
  // offset is not part of this base, unlike the offset w that GetSlipLaneTaperEndPoint multiplies
  // by the same ratio.
  return (junction->CurbOffset + IslandWidthOf(owner, entrySide)) * Ratio(ValuesOf(owner, entrySide).innerTaperRatio);
}

double GetSlipLaneOuterFlareLength(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  if (!owner) return 0.0;
  // With curb offsets of 0.3 and 0.5, a lane of 3.5 and no island the base is 4.3, and a ratio of
  // 15 makes the flare 64.5 long. The flare length grip divides by the same sum, so the two must
  // stay in step.
  const double base = junction->CurbOffset + owner->ArmSlipLane.Curve.InnerCurbOffset + GetSlipLaneWidth(owner) +
                      IslandWidthOf(owner, entrySide);
  return base * Ratio(ValuesOf(owner, entrySide).outerFlareRatio);
}

// The setting counts back from the roundabout, but stations count from the arm's far end. On an
// alignment of 100 a distance of 60 gives station 40; a distance of 120 is longer than the arm and
// gives 0. On failure the station is 0 as well.
bool GetSlipLaneStartStation(Junction *junction, JunctionArm *arm, bool entrySide, double *station) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (station) *station = 0.0;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  if (!owner || !station) return false;
  *station = std::max(0.0, LineLength(&arm->AdjustedAlignment) - ValuesOf(owner, entrySide).distanceFromRoundel);
  return true;
}

bool GetSlipLaneStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, sPoint *point,
                           sPLineVertex **vertex) {
  double s0 = 0.0;
  // Station 0 counts as no start point: the slip lane then begins at or beyond the arm's far end.
  // GetSlipLaneStartStation alone still reports success in that case.
  if (!line || !GetSlipLaneStartStation(junction, arm, entrySide, &s0) || !(s0 > 0.0)) return false;
  sPoint onAlignment{};
  if (!PointAtStation(&arm->AdjustedAlignment, s0, &onAlignment, nullptr)) return false;
  // The station is measured on the alignment and then carried square across to the given line, so
  // the start sits beside the same place on the arm whichever line is asked for.
  return Project(line, onAlignment, point, vertex);
}

bool GetSlipLaneGapEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, sPoint *point,
                            sPLineVertex **vertex) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  double s0 = 0.0;
  if (!line || !GetSlipLaneStartStation(junction, arm, entrySide, &s0)) return false;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  // The owner is known to exist here, because GetSlipLaneStartStation succeeds only when it has
  // found one.
  const double station = s0 + ValuesOf(owner, entrySide).gap;
  if (!(station > 0.0)) return false;
  // The sum is read directly as a station along the given line, without first going through the
  // alignment as the start point does.
  return PointAtStation(line, station, point, vertex);
}

bool GetSlipLaneTaperEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, double w,
                              sPoint *point, sPLineVertex **vertex) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  double s0 = 0.0;
  if (!line || !GetSlipLaneStartStation(junction, arm, entrySide, &s0)) return false;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  const SideValues v = ValuesOf(owner, entrySide);
  // With the start at 40, a gap of 10, a ratio of 10 and an offset of 0.8, the taper ends at
  // station 58. That station is taken on the outer definition line and then projected onto the
  // given line.
  const double station = s0 + v.gap + Ratio(v.innerTaperRatio) * w;
  sPoint onEdge{};
  if (!(station > 0.0) || !PointAtStation(&Calc(arm, entrySide).OuterDefinitionLine, station, &onEdge, nullptr))
    return false;
  return Project(line, onEdge, point, vertex);
}

bool GetSlipLaneDecelerationEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPLine *line, double w,
                                     sPoint *point, sPLineVertex **vertex) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  double s0 = 0.0;
  if (!line || !GetSlipLaneStartStation(junction, arm, entrySide, &s0)) return false;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  const SideValues v = ValuesOf(owner, entrySide);
  // Adding a region of 30 to the same figures gives station 88. It is measured along the given
  // line itself, so passing a line with a different offset gives a different point.
  const double station = s0 + v.gap + v.region + Ratio(v.innerTaperRatio) * w;
  if (!(station > 0.0)) return false;
  return PointAtStation(line, station, point, vertex);
}

bool GetSlipLaneFlareEndPoint(Junction *junction, JunctionArm *arm, bool entrySide, const sPoint *from,
                              sPLineVertex *vertex, bool warn, sPoint *point, sPLineVertex **segment) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!from || !vertex || !point || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  // The flare is measured along the line from the given point, and the vertex must be the one that
  // starts the point's segment on that same line.
  const double Lf = GetSlipLaneOuterFlareLength(junction, arm, entrySide);
  if (Lf < 0.0) return false;
  sPLineVertex *at = nullptr;
  if (!GetPointAtDistanceFromVertex(from, vertex, &Lf, point, &at)) return false;
  if (segment) *segment = at;
  const double Lt = GetSlipLaneInnerTaperLength(junction, arm, entrySide);
  // The flare should not outrun the gap and the inner taper together by more than 10 cm. A flare
  // of 64.5 against a taper of 20 and a gap of 10 is 34.5 over and posts 269 or 270. Callers that
  // just need the point pass warn as false, so the message is not posted again.
  if (warn && Lt != 0.0 && Lf - (Lt + ValuesOf(owner, entrySide).gap) > MelbrinCadEntity::_10cm(junction))
    PostWarning(junction, arm, entrySide, entrySide ? 269 : 270, *point);
  return true;
}

bool GetSlipLaneDefaultFlareStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, double distance,
                                       sPoint *point) {
  if (!junction || !arm || !point) return false;
  // The point is set out square from the first segment, so the line needs at least two vertices.
  const sPLineVertex *first = Calc(arm, entrySide).OuterDefinitionLine.GetFirstVertex();
  sPoint n{};
  if (!first || !first->Next || !PolylineSegmentNormal(first, first->Next, true, Sigma(junction, entrySide) < 0.0, &n))
    return false;
  *point = AddScaled(first->Point, n, distance);
  return true;
}

bool GetSlipLaneFlareStartGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!point || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  // The work is done on a copy, because the start point is inserted as a vertex and the arm's own
  // line must stay as it is.
  sPLine D;
  Copy(&D, &side.OuterDefinitionLine);
  sPoint S{};
  sPLineVertex *segment = nullptr, *Sv = nullptr;
  // The comma expression stores the inserted vertex and then yields true, so a failed insertion
  // does not count as a missing start point. The next statement falls back to the segment's own
  // vertex.
  const bool haveS = GetSlipLaneStartPoint(junction, arm, entrySide, &D, &S, &segment) && segment &&
                     (Sv = InsertsPLineVertexAtPoint(&D, segment, &S, MelbrinCadEntity::_1mm(junction)), true);
  if (haveS && !Sv) Sv = segment;
  // Lanes counted in the total but not in the effective number are the ones led off into the slip
  // lane. If there are any, the outer edge is already displaced at the start point and the grip
  // has to follow it.
  const int32_t diverted = entrySide ? arm->TotalApproachLanes() - arm->EffectiveTotalApproachLanes()
                                     : arm->TotalDepartLanes() - arm->EffectiveTotalDepartLanes(Roundabout(junction));
  bool ok = false;
  if (diverted > 0 && haveS) {
    const sPLineVertex *start = Sv->Next ? Sv : Sv->Prev;
    sPoint n{};
    if (start && PolylineSegmentNormal(start, start->Next, true, true, &n)) {
      const double far = MelbrinCadEntity::_100m(junction);
      sPoint hit{};
      // The outer slip-lane line is looked for up to 100 m to either side of S. If nothing is met,
      // its first vertex is used, and without one S itself.
      if (CrossSegment(&side.SlipLaneOuterDefinitionLine, AddScaled(S, n, -far), AddScaled(S, n, far), &hit) > 0)
        *point = hit;
      else if (const sPLineVertex *first = side.SlipLaneOuterDefinitionLine.GetFirstVertex())
        *point = first->Point;
      else
        *point = S;
      ok = true;
    }
  } else {
    double s0 = 0.0;
    GetSlipLaneStartStation(junction, arm, entrySide, &s0);
    // Closer than 25 cm to the arm's far end, or with no start point at all, the grip is placed 25
    // cm beside the first vertex of the outer definition line.
    if (haveS && s0 > MelbrinCadEntity::_25cm(junction)) {
      *point = S;
      ok = true;
    } else {
      ok = GetSlipLaneDefaultFlareStartPoint(junction, arm, entrySide, MelbrinCadEntity::_25cm(junction), point);
    }
  }
  D.Drop();
  return ok;
}

bool GetSlipLaneFlareLengthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!point || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  sPLine D;
  Copy(&D, &side.OuterDefinitionLine);
  sPoint S{}, F{};
  sPLineVertex *Sv = nullptr, *Fs = nullptr, *Fv = nullptr;
  bool ok = GetSlipLaneStartPoint(junction, arm, entrySide, &D, &S, &Sv) && Sv &&
            GetSlipLaneFlareEndPoint(junction, arm, entrySide, &S, Sv, false, &F, &Fs) && Fs;
  if (ok) {
    // If the flare ends on the line's last vertex there is no segment to split, so that vertex is
    // used as it is and the normal is taken from the segment before it.
    Fv = Fs->Next ? InsertsPLineVertexAtPoint(&D, Fs, &F, MelbrinCadEntity::_1mm(junction)) : Fs;
    const sPLineVertex *start = Fv ? (Fv->Next ? Fv : Fv->Prev) : nullptr;
    sPoint n{};
    ok = start && PolylineSegmentNormal(start, start->Next, Fv->Next != nullptr, true, &n);
    const double far = MelbrinCadEntity::_100m(junction);
    ok = ok && CrossSegment(&side.SlipLaneOuterDefinitionLine, AddScaled(F, n, -far), AddScaled(F, n, far), point) > 0;
  }
  D.Drop();
  return ok;
}

bool GetSlipLaneCurveStartPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point,
                                sPoint *direction) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!point || !direction || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  // The offset line is rebuilt here and dropped again, so just the point and direction are
  // returned; the vertex found on the way dies with the line. No stored slip-lane point is read,
  // which is what allows this call before the half has been built.
  const double w = InnerOffset(junction, owner, entrySide);
  sPLine L;
  bool ok = CreateOffsetsPline(&L, &Calc(arm, entrySide).OuterDefinitionLine, Sigma(junction, entrySide) * w, true,
                               false, true);
  sPLineVertex *vertex = nullptr;
  ok = ok && GetSlipLaneDecelerationEndPoint(junction, arm, entrySide, &L, w, point, &vertex) &&
       TangentAt(vertex, *point, direction);
  L.Drop();
  return ok;
}

bool FindSlipLaneApexPoint(Junction *junction, JunctionArm *owner, JunctionArm *pair, sPoint *point,
                           sPLineVertex **tag, sPoint *direction) {
  if (!junction || !owner || !pair || !point || !direction) return false;
  sPoint d{};
  if (!CalcArmBisectorDirection(Roundabout(junction), owner, true, &d)) return false;
  const double km = MelbrinCadEntity::_1km(junction);
  // The bisector is followed one kilometre outwards and, if nothing is met, in the opposite sense.
  // The direction returned is the one that found the apex, so it points from the centre to the
  // apex and Q can be set out beyond it.
  for (double sense : {1.0, -1.0}) {
    const sPoint end = AddScaled(junction->Location, d, sense * km);
    // The entry arm's line is asked first, and the exit line only when that gives no crossing.
    // Where a line is crossed more than once, the crossing nearest the centre is taken.
    for (const sPLine *line : {&owner->CalculatedEntry.OuterDefinitionLine, &pair->CalculatedExit.OuterDefinitionLine}) {
      if (!line->IsALine()) continue;
      sPLine hits;
      const int32_t n = IntersectsPLineAndLine(&hits, line, junction->Location, end, false, nullptr, nullptr);
      sPLineVertex *at = nullptr;
      const bool found = n > 0 && FindNearestIntersectPointInList(&hits, n, &junction->Location, point, &at);
      hits.Drop();
      if (found) {
        if (tag) *tag = at;
        *direction = sense > 0.0 ? d : Neg(d);
        return true;
      }
    }
  }
  return false;
}

bool HasSlipLaneInnerLine(const JunctionArm *arm, bool entrySide) {
  return arm && (entrySide ? arm->CalculatedEntry : arm->CalculatedExit).SlipLaneInnerDefinitionLine.GetFirstVertex();
}

// Whichever side is asked about, both halves are tested: the owner's entry line and the pair's
// exit line. HasSlipLaneInnerLine answers for one half alone.
bool HasSlipLaneInnerDefinitionLines(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  return owner->CalculatedEntry.SlipLaneInnerDefinitionLine.GetFirstVertex() &&
         pair->CalculatedExit.SlipLaneInnerDefinitionLine.GetFirstVertex();
}

bool HasSlipLaneOuterDefinitionLines(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  return owner->CalculatedEntry.SlipLaneOuterDefinitionLine.GetFirstVertex() &&
         pair->CalculatedExit.SlipLaneOuterDefinitionLine.GetFirstVertex();
}

// A zero point means not built: BuildSlipLaneOuterDefinitionLine reads a zero SLPointTS that way
// when it chooses where to put its warning. Nothing is cleared when the owner has no entry or the
// pair no exit.
void ClearSlipLanePoints(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return;
  if (!owner->HasEntry() || !pair->HasExit(Roundabout(junction))) return;
  JunctionArmCalculatedSide &s = Calc(arm, entrySide);
  for (sPoint *p : {&s.SLPointA, &s.SLPointAC, &s.SLPointTS, &s.SLPointTE, &s.SLPointMerge, &s.SLJoinArcCentre,
                    &s.SLMiddleArcCentre})
    *p = sPoint{};
}

bool IsSlipLaneArmAngleValid(Junction *junction, JunctionArm *owner, JunctionArm *pair) {
  double angle = 0.0;
  if (!CalcAngleBetweenArms(junction, owner, pair, &angle)) return false;
  // The limit is 160 degrees in radians, and an angle exactly at the limit is refused.
  return angle < 2.792526803190927;
}

double GetSlipLaneNearsideMarkingOffset(Junction *junction, JunctionArm *arm, bool entrySide) {
  if (!junction || !arm) return 0.0;
  const uint32_t type = entrySide ? 100 : 101;  // "Entry Nearside" / "Exit Nearside"
  for (auto *m = static_cast<const MelbrinLinage *>(junction->Linage.Markings.Head); m;
       m = static_cast<const MelbrinLinage *>(m->Header.Next)) {
    const DesignStandard_Linage *row = m->LinkedStandard;
    if (m->Type != type || m->SubEntityID != arm->ArmIndex || !row) continue;
    // Rows that do not apply per arm, or that carry the tidy-up flag, are passed over and the
    // search goes on.
    if (!IsLinageTypePerArm(int32_t(row->Type), int32_t(row->SubType)) || (row->Flags & LINAGE_TidyUp)) continue;
    // The first marking that fits decides. If it is disabled the offset is 0, and no later marking
    // is consulted.
    return (m->Flags & LINAGE_Enabled) ? m->LateralOffset : 0.0;
  }
  return 0.0;
}

// ---- The builders -----------------------------------------------------------------------------------

bool BuildSlipLaneInnerDefinitionLine(Junction *junction, JunctionArm *arm, bool entrySide) {
  if (!junction || !arm) return false;
  // Old points are cleared first, so a build that gives up early does not leave the grips and the
  // outer line working from the previous shape.
  ClearSlipLanePoints(junction, arm, entrySide);
  InnerContext c{};
  c.junction = junction;
  c.arm = arm;
  c.entrySide = entrySide;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &c.owner, &c.pair)) return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  c.inner = &side.SlipLaneInnerDefinitionLine;
  c.D = &side.OuterDefinitionLine;
  c.inner->Drop();
  // Without an entry, an exit or an apex there is no slip lane to draw, and the function ends
  // without a warning. Failures after this point are reported at Q.
  if (!c.owner->HasEntry() || !c.pair->HasExit(Roundabout(junction))) return false;
  if (!FindSlipLaneApexPoint(junction, c.owner, c.pair, &c.P, nullptr, &c.d)) return false;
  const JunctionArmSlipLaneCurve &curve = c.owner->ArmSlipLane.Curve;
  c.K = junction->CurbOffset;
  c.sigma = Sigma(junction, entrySide);
  c.w = InnerOffset(junction, c.owner, entrySide);
  c.W = GetSlipLaneWidth(c.owner);
  // Q is where the inner line should pass the apex. With an inner curb offset of 0.5, a curb
  // offset of 0.3 and a maximum island width of 2.0, it lies 2.8 beyond P; without an island it
  // lies 0.8 beyond.
  c.Q = AddScaled(c.P, c.d, curve.InnerCurbOffset + c.K + (curve.hasSlipLaneIsland ? curve.MaxIslandWidth : 0.0));
  bool ok = IsSlipLaneArmAngleValid(junction, c.owner, c.pair);
  if (ok) {
    // Placing the centre one middle radius beyond Q makes the middle circle pass through Q and
    // turn its near side to the roundabout.
    c.M = AddScaled(c.Q, c.d, curve.MiddleRadius);
    ok = CreateOffsetsPline(&c.L, c.D, c.sigma * c.w, true, false, true) && c.L.IsALine() &&
         GetSlipLaneDecelerationEndPoint(junction, arm, entrySide, &c.L, c.w, &c.T1, &c.T1Vertex) && c.T1Vertex;
  }
  if (ok) ok = c.owner->SlipLaneMiddleCurveIsArcOnly() ? BuildSlipLaneArcOnlyCurve(c) : BuildSlipLaneCompoundCurve(c);
  // T1Vertex points into L, so nothing may read it after this drop. L is no longer needed, since
  // its vertices have been copied by value into the inner line.
  c.L.Drop();
  if (ok) return true;
  PostWarning(junction, arm, entrySide, entrySide ? 265 : 266, c.Q);
  // A failed half leaves an empty line, which is exactly what HasSlipLaneInnerLine and the outer
  // line's builder test for.
  c.inner->Drop();
  ClearSlipLanePoints(junction, arm, entrySide);
  return false;
}

bool CheckSlipLaneInnerLinesMeet(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm) {
  if (!junction || !entryArm || !exitArm) return false;
  const sPLine &a = entryArm->CalculatedEntry.SlipLaneInnerDefinitionLine;
  const sPLine &b = exitArm->CalculatedExit.SlipLaneInnerDefinitionLine;
  sPoint ta{}, tb{};
  if (!EndTangent(&a, &ta) || !EndTangent(&b, &tb)) return false;
  // Both lines run up to the shared end, so at a smooth join their unit tangents point against
  // each other and the product is close to -1. The limit is the cosine of 165 degrees, so a kink
  // of up to about 15 degrees passes.
  if (Dot(ta, tb) < -0.965926) return true;
  PostWarning(junction, entryArm, true, 265, a.GetLastVertex()->Point);
  PostWarning(junction, exitArm, false, 266, b.GetLastVertex()->Point);
  return false;
}

namespace {

// The slip lane's outer lane edge: the inner line offset by sigma W, starting across from TS.
bool BuildSlipLaneOuterLaneEdge(Junction *junction, double sigma, sPLine *inner, double W, const sPoint &TS,
                                sPLine *G) {
  // Without a width there is no lane and therefore no separate edge to build.
  if (!(W > 0.0)) return false;
  G->Drop();
  if (!CreateOffsetsPline(G, inner, sigma * W, true, false, false) || !G->IsALine()) return false;
  sPoint F0{};
  sPLineVertex *segment = nullptr;
  // The segment after the foot of TS supplies the normal, so the line needs enough vertices beyond
  // the foot; otherwise the edge cannot be started.
  if (!ProjectPointOntosPLine(inner, &TS, true, &F0, &segment, nullptr, nullptr) || !segment || !segment->Next)
    return false;
  const sPLineVertex *begin = segment->Next;
  sPoint n{}, hit{};
  if (!begin->Next || !PolylineSegmentNormal(begin, begin->Next, true, sigma > 0.0, &n)) return false;
  // Exactly one crossing within twice the lane width is wanted. Two would mean the offset line
  // folds back there, and it would be unclear which one is the start.
  if (CrossSegment(G, F0, AddScaled(F0, n, 2.0 * W), &hit) == 1)
    return InsertsPLineVertexAtProjectedPoint(G, &hit, nullptr, 150.0 * MelbrinCadEntity::_1mm(junction));
  // If the foot gives no single crossing, the same test is made once more from the vertex after
  // the one nearest to TS.
  const sPLineVertex *nearest = nullptr;
  if (!NearestVertexOnPolylineSection(TS, inner, nullptr, nullptr, nullptr, nearest, nullptr) || !nearest ||
      !nearest->Next || !nearest->Next->Next)
    return false;
  const sPLineVertex *v = nearest->Next;
  if (!PolylineSegmentNormal(v, v->Next, true, sigma > 0.0, &n)) return false;
  if (CrossSegment(G, v->Point, AddScaled(v->Point, n, 2.0 * W), &hit) != 1) return false;
  const sPLineVertex *keep = nullptr;
  if (!NearestVertexOnPolylineSection(hit, G, nullptr, nullptr, nullptr, keep, nullptr) || !keep) return false;
  return DropsPLineVerticesBetween(G, const_cast<sPLineVertex *>(keep), nullptr);
}

// The main carriageway's edge flared out from the slip lane's start to the lane edge's offset.
bool BuildSlipLaneOuterFlareLine(Junction *junction, JunctionArm *arm, bool entrySide, double outerRadius,
                                 double innerRadius, const sPLine *G, const sPLine *outerLine, sPLine *O) {
  if (outerRadius < 0.0 || innerRadius < 0.0 || !G->IsALine()) return false;
  const double sigma = Sigma(junction, entrySide), mm = MelbrinCadEntity::_1mm(junction);
  JunctionRoundabout *r = Roundabout(junction);
  // Where approach or exit lanes are led off into the slip lane, the edge starts already displaced
  // by their width. One such lane of 3.5 gives 3.5, and none gives 0, so the flare then starts on
  // the carriageway edge itself.
  const double Wd = entrySide ? arm->NumberOfEntryDivertedSlipLanes() * arm->RoadApproachLaneWidth
                              : arm->NumberOfExitDivertedSlipLanes(r) * arm->RoadExitLaneWidth;
  // The table below refers to vertices of this copy, and two more are inserted into it. It must
  // live until the offset line has been made, and the arm's own line stays unchanged.
  sPLine D;
  if (!Copy(&D, outerLine) || !D.IsALine()) {
    D.Drop();
    return false;
  }
  std::vector<sPlineVariableOffsetPoint> table;
  table.push_back({D.GetFirstVertex(), sigma * Wd, 0.0, 0});
  sPoint S{}, F{};
  sPLineVertex *segment = nullptr, *Sv = nullptr, *Fs = nullptr;
  bool ok = GetSlipLaneStartPoint(junction, arm, entrySide, &D, &S, &segment) && segment;
  if (ok) Sv = segment->Next ? InsertsPLineVertexAtPoint(&D, segment, &S, mm) : segment;
  ok = ok && Sv;
  // The edge keeps its first offset up to the slip lane's start, where the outer radius rounds the
  // corner. If the start is the first vertex, that entry is already in the table and must not be
  // repeated.
  if (ok && Sv != D.GetFirstVertex()) table.push_back({Sv, sigma * Wd, outerRadius, 0});
  ok = ok && GetSlipLaneFlareEndPoint(junction, arm, entrySide, &S, Sv, true, &F, &Fs) && Fs;
  double g = 0.0;
  if (ok) {
    // The offset at the flare's end is measured and not assumed: it is the distance from the first
    // vertex of the lane edge square across to the carriageway line. That way the flare arrives
    // level with the edge it has to join.
    const sPLineVertex *g0 = G->GetFirstVertex();
    sPoint n{}, hit{};
    const double far = MelbrinCadEntity::_100m(junction);
    ok = PolylineSegmentNormal(g0, g0->Next, true, true, &n) &&
         CrossSegment(&D, AddScaled(g0->Point, n, -far), AddScaled(g0->Point, n, far), &hit) == 1;
    g = Dist(hit, g0->Point);
  }
  sPLineVertex *Fv = nullptr;
  if (ok) Fv = Fs->Next ? InsertsPLineVertexAtPoint(&D, Fs, &F, mm) : Fs;
  ok = ok && Fv;
  // The entries must follow the line's order without a repeat, so the flare end is left out if it
  // falls on the last entry's vertex or before it.
  if (ok && Fv != table.back().Vertex && NotAfter(table.back().Vertex, Fv))
    table.push_back({Fv, sigma * g, innerRadius, 0});
  if (ok && D.GetLastVertex() != table.back().Vertex) table.push_back({D.GetLastVertex(), sigma * g, 0.0, 0});
  ok = ok && table.size() >= 2 && CreateVariableOffsetsPline(O, &D, table.data(), int32_t(table.size()), true, true);
  D.Drop();
  return ok;
}

}  // namespace

bool BuildSlipLaneOuterDefinitionLine(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  sPLine *O = &side.SlipLaneOuterDefinitionLine;
  O->Drop();
  // The inner line and its TS point must already exist for this side, because the lane edge is an
  // offset of the inner line and starts across from TS.
  if (!owner->HasEntry() || !pair->HasExit(Roundabout(junction)) || !HasSlipLaneInnerLine(arm, entrySide)) return false;
  const double W = GetSlipLaneWidth(owner), sigma = Sigma(junction, entrySide), mm = MelbrinCadEntity::_1mm(junction);
  const double cm = MelbrinCadEntity::_1cm(junction);
  const SideValues v = ValuesOf(owner, entrySide);
  sPLine G;
  bool ok = BuildSlipLaneOuterLaneEdge(junction, sigma, &side.SlipLaneInnerDefinitionLine, W, side.SLPointTS, &G) &&
            BuildSlipLaneOuterFlareLine(junction, arm, entrySide, v.outerFlareRadius, v.innerFlareRadius, &G,
                                        &side.OuterDefinitionLine, O) &&
            O->IsALine();
  // The flared line is accepted only while TS does not lie on its driving side. Otherwise the line
  // is thrown away and warning 267 or 268 is posted.
  if (ok && !PointOnDrivingSide(junction, entrySide, O, &side.SLPointTS, 4.0 * W, mm)) {
    // The lane edge takes over from the flare where they meet.
    if (!JoinsPLinesAtIntersection(O, &G, cm)) {
      sPLine joined;
      // Where flare and lane edge do not cross, a fillet is tried next. If that fails too, the
      // edge is simply added after the flare with warning 287 or 288, and the function still
      // returns true because the line can be used.
      if (JoinsPLinesWithFillet(&joined, O, &G, mm, cm) == 1) {
        O->Drop();
        AppendsPLine(O, &joined, 0);
      } else {
        const sPoint at = G.GetFirstVertex()->Point;
        AppendsPLine(O, &G, 0);
        PostWarning(junction, arm, entrySide, entrySide ? 287 : 288, at);
      }
      joined.Drop();
    }
    sPoint S{}, F{};
    sPLineVertex *Sv = nullptr, *Fs = nullptr;
    // The start and the flare end are stored from the arm's unaltered outer definition line. The
    // warn argument is false because the flare builder has already checked the length.
    if (GetSlipLaneStartPoint(junction, arm, entrySide, &side.OuterDefinitionLine, &S, &Sv)) {
      side.SLPointStart = S;
      if (Sv && GetSlipLaneFlareEndPoint(junction, arm, entrySide, &S, Sv, false, &F, &Fs)) side.SLPointFlareEnd = F;
    }
    G.Drop();
    return true;
  }
  G.Drop();
  O->Drop();
  sPoint at{};
  const sPLineVertex *first = side.OuterDefinitionLine.GetFirstVertex();
  // The warning goes to the line's first vertex if TS was never set. Otherwise it goes one
  // slip-lane width out from the carriageway edge, on the side where TS lies.
  if (IsZero(side.SLPointTS)) {
    if (first) at = first->Point;
  } else {
    sPoint foot{}, away{};
    at = side.SLPointTS;
    if (Project(&side.OuterDefinitionLine, side.SLPointTS, &foot, nullptr) && Unit(Sub(side.SLPointTS, foot), &away))
      at = AddScaled(foot, away, W);
  }
  PostWarning(junction, arm, entrySide, entrySide ? 267 : 268, at);
  return false;
}

bool JoinSlipLaneOuterDefinitionLines(Junction *junction, JunctionArm *entryArm, JunctionArm *exitArm) {
  if (!junction || !entryArm || !exitArm) return false;
  sPLine *OE = &entryArm->CalculatedEntry.SlipLaneOuterDefinitionLine;
  sPLine *OX = &exitArm->CalculatedExit.SlipLaneOuterDefinitionLine;
  if (!OE->GetFirstVertex() || !OX->GetFirstVertex()) return false;
  const double W = GetSlipLaneWidth(entryArm), mm = MelbrinCadEntity::_1mm(junction);
  const sPoint eLast = OE->GetLastVertex()->Point, xLast = OX->GetLastVertex()->Point;
  bool success = false;
  // Ends that already meet within a millimetre need no work, unless the lane is wider than the
  // middle radius. In that case the outer offset of so tight a curve can cross the other half
  // before its end.
  if (W > entryArm->ArmSlipLane.Curve.MiddleRadius || Dist(eLast, xLast) > mm) {
    sPLine hits;
    const int32_t n = W > 0.0 ? Intersect2sPLinesNearPoint(&hits, OE, OX, &eLast, 2.0 * W) : 0;
    if (n == 0 && W > 0.0) {
      sPoint fe{}, fx{};
      sPLineVertex *segment = nullptr;
      const bool pe = ProjectPointOntosPLineRangeInBox(OX, &eLast, true, W, &fe, &segment);
      const bool px = ProjectPointOntosPLineRangeInBox(OE, &xLast, true, W, &fx, &segment);
      const double cm = MelbrinCadEntity::_1cm(junction), de = Dist(fe, eLast), dx = Dist(fx, xLast);
      // The lines do not cross, but each end lies within a centimetre of the other line. Both are
      // then ended at the point with the smaller gap: with 2 mm at the entry end and 6 mm at the
      // exit end, the entry end is taken.
      if (pe && px && de < cm && dx < cm) {
        const sPoint P = dx > de ? eLast : xLast;
        const bool a = InsertsPLineVertexAtProjectedPoint(OE, nullptr, &P, mm);
        const bool b = InsertsPLineVertexAtProjectedPoint(OX, nullptr, &P, mm);
        success = a && b;
      }
    } else if (n > 0 && hits.GetFirstVertex()) {
      sPoint P = hits.GetFirstVertex()->Point;
      if (n > 1) {
        // Every crossing at the entry line's end: that end.
        P = eLast;
        // One of several crossings may just be the entry line's own end lying on the other line.
        // The first crossing more than a millimetre away from that end is preferred.
        for (const sPLineVertex *h = hits.GetFirstVertex(); h; h = h->Next)
          if (Dist(h->Point, eLast) > mm) {
            P = h->Point;
            break;
          }
      }
      const bool a = InsertsPLineVertexAtProjectedPoint(OE, nullptr, &P, mm);
      const bool b = InsertsPLineVertexAtProjectedPoint(OX, nullptr, &P, mm);
      // One successful cut is enough here, whereas the near-miss case above asks for both. If
      // neither works, the ends are joined through their mid point below.
      success = a || b;
    }
    hits.Drop();
  }
  if (success) return true;
  const sPoint a = OE->GetLastVertex()->Point, b = OX->GetLastVertex()->Point;
  // A false result here means that the ends already coincide and nothing had to be changed.
  if (Dist(a, b) <= mm) return false;
  // As a last resort both lines get the mid point of the gap as a new last vertex, so they meet
  // even without a crossing.
  const sPoint m = Mid(a, b);
  OE->Add(&m, 0.0, 0, 0, nullptr);
  OX->Add(&m, 0.0, 0, 0, nullptr);
  return true;
}

bool BuildSlipLaneIslandCurbLine(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  if (!owner->HasEntry() || !pair->HasExit(Roundabout(junction))) return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  sPLine *out = &side.SlipLaneIslandCurbLine;
  out->Drop();
  const JunctionArmSlipLaneCurve &curve = owner->ArmSlipLane.Curve;
  // A slip lane without an island is a valid case: the line stays empty and the result is true.
  if (!curve.hasSlipLaneIsland) return true;
  if (!(curve.MaxIslandWidth > 0.0)) return false;
  const SideValues v = ValuesOf(owner, entrySide);
  const double R = v.islandRadius, Bw = v.islandWidth, ico = curve.InnerCurbOffset;
  const double sigma = Sigma(junction, entrySide), K = junction->CurbOffset;
  const double cm = MelbrinCadEntity::_1cm(junction), far = MelbrinCadEntity::_100m(junction);
  sPLine A, B, IK;
  // Each return after this point goes through this lambda, so the three working lines are released
  // on failure as well.
  auto done = [&](bool result) {
    A.Drop();
    B.Drop();
    IK.Drop();
    return result;
  };
  // 2. The carriageway kerb and the inner line.
  if (!CreateOffsetsPline(&A, &side.OuterDefinitionLine, sigma * K, true, false, false) || !A.IsALine() ||
      !Copy(&B, &side.SlipLaneInnerDefinitionLine) || !B.IsALine())
    return done(false);
  // 3. The cross line ICO beyond TS's foot on the carriageway kerb, and where it meets both lines.
  sPoint F{};
  sPLineVertex *segment = nullptr;
  // Two further vertices are needed after the foot, because the direction is taken from the
  // segment that follows the one holding it.
  if (!ProjectPointOntosPLine(&A, &side.SLPointTS, true, &F, &segment, nullptr, nullptr) || !segment ||
      !segment->Next || !segment->Next->Next)
    return done(false);
  sPoint t{};
  if (!Unit(Sub(segment->Next->Next->Point, segment->Next->Point), &t)) return done(false);
  const sPoint n{-t.y, t.x, 0.0};
  // The island starts the inner curb offset further along than TS, and its end is cut square
  // across the carriageway kerb there.
  const sPoint base = AddScaled(F, t, ico);
  const sPoint c1 = AddScaled(base, n, far), c2 = AddScaled(base, n, -far);
  sPoint W1{}, W2{};
  if (CrossSegment(&A, c1, c2, &W1) != 1 || !InsertsPLineVertexAtProjectedPoint(&A, &W1, nullptr, cm))
    return done(false);
  // The carriageway kerb must be crossed exactly once, but for the inner line the first crossing
  // is enough.
  if (CrossSegment(&B, c1, c2, &W2) < 1) return done(false);
  // If the island is to be wider than the gap found here, the cross line has met the inner line
  // where it is still too close. The end is then moved to the point of the inner line nearest TS:
  // a width of 2.0 with a gap of 1.4 does so.
  if (Bw > Dist(W1, W2)) MinDistanceTosPLine(&B, &side.SLPointTS, &W2, nullptr, nullptr, nullptr, nullptr);
  if (!InsertsPLineVertexAtProjectedPoint(&B, &W2, nullptr, cm)) return done(false);
  // 4. The island's inner kerb.
  if (!CreateOffsetsPline(&IK, &B, -sigma * ico, true, false, false) || !IK.IsALine()) return done(false);
  sPoint W3{};
  // The island's inner kerb runs the inner curb offset inside the inner line, so W3 is found by
  // going that far from W2 towards W1. Should W1 and W2 coincide, W2 itself is used.
  if (Bw != 0.0) {
    sPoint u{};
    W3 = Unit(Sub(W1, W2), &u) ? AddScaled(W2, u, ico) : W2;
    InsertsPLineVertexAtProjectedPoint(&IK, &W3, nullptr, cm);
    RemovesPLineDuplicateVertices(&IK, cm);
  } else {
    // With no width at the nose the two kerbs can run together for a while. If they are within a
    // centimetre of each other at TE, the inner kerb gets its vertex there.
    sPoint f1{}, f2{};
    if (Project(&IK, side.SLPointTE, &f1, nullptr) && Project(&A, side.SLPointTE, &f2, nullptr) && Dist(f1, f2) <= cm)
      InsertsPLineVertexAtProjectedPoint(&IK, &f1, nullptr, cm);
  }
  // 5. The nose.
  if (R > 0.0 && Bw >= 2.0 * R) {
    // There is room for a flat end with two rounded corners once the width reaches twice the
    // radius. A radius of 0.5 needs 1.0; an island 0.8 wide gets a single arc in the branch below.
    // The nose point is the middle of the flat end.
    side.SLIslandNosePoint = Mid(W1, W3);
    sPoint u{};
    const bool haveEnd = Unit(Sub(W1, W3), &u);
    const sPLineVertex *kv = nullptr, *av = nullptr;
    NearestVertexOnPolylineSection(W3, &IK, nullptr, nullptr, nullptr, kv, nullptr);
    NearestVertexOnPolylineSection(W1, &A, nullptr, nullptr, nullptr, av, nullptr);
    sPoint arc1[3] = {}, arc2[3] = {};  // kerb tangent, end-segment tangent, centre
    bool made1 = false, made2 = false;
    if (haveEnd && kv && kv->Next) {
      sPoint tk{};
      Unit(Sub(kv->Next->Point, kv->Point), &tk);
      // Both edges are lengthened by 3 and 10 metres before filleting, so a short kerb segment or
      // a narrow end still gives the fillet enough line on each side of the corner.
      sPoint a1 = AddScaled(kv->Next->Point, tk, MelbrinCadEntity::_10m(junction));
      sPoint a2 = AddScaled(kv->Point, tk, -3.0 * MelbrinCadEntity::_1m(junction));
      sPoint b1 = AddScaled(W3, u, -3.0 * MelbrinCadEntity::_1m(junction));
      sPoint b2 = AddScaled(W1, u, MelbrinCadEntity::_10m(junction));
      double start = 0.0, sweep = 0.0;
      // LineFillet moves the inner ends of the two lines to its tangent points, which is why a2
      // and b1 are read as tangents after the call and not before it.
      made1 = LineFillet(&a1, &a2, &b1, &b2, R, &arc1[2], &start, &sweep) == 1;
      arc1[0] = a2;
      arc1[1] = b1;
    }
    if (haveEnd && av && av->Next) {
      sPoint ta{};
      Unit(Sub(av->Next->Point, av->Point), &ta);
      // The order of the two lines is swapped for the second corner: here the end segment comes
      // first and the carriageway kerb second.
      sPoint a1 = AddScaled(W3, u, -MelbrinCadEntity::_10m(junction));
      sPoint a2 = AddScaled(W1, u, 3.0 * MelbrinCadEntity::_1m(junction));
      sPoint b1 = AddScaled(av->Point, ta, -3.0 * MelbrinCadEntity::_1m(junction));
      sPoint b2 = AddScaled(av->Next->Point, ta, MelbrinCadEntity::_10m(junction));
      double start = 0.0, sweep = 0.0;
      made2 = LineFillet(&a1, &a2, &b1, &b2, R, &arc2[2], &start, &sweep) == 1;
      arc2[0] = b1;  // on A
      arc2[1] = a2;  // on the end segment
    }
    // The corners must be added in this order. Both arcs go onto the end of the inner kerb, so the
    // flat end appears as the straight between the first arc's end and the second arc's start.
    if (made1) {
      TrimPolylineAtPoint(&IK, &arc1[0], false, true);
      AddBulgeArcToPolyline(&arc1[0], &arc1[1], &arc1[2], R, &IK, nullptr, true);
    }
    if (made2) {
      sPLineVertex *holder = nullptr;
      if (MinDistanceTosPLine(&A, &arc2[0], nullptr, nullptr, &holder, nullptr, nullptr) == 1 && holder && holder->Next)
        DropsPLineVerticesBetween(&A, holder->Next, nullptr);
      AddBulgeArcToPolyline(&arc2[1], &arc2[0], &arc2[2], R, &IK, nullptr, true);
    }
  } else if (R > 0.0) {
    // A narrow island gets one arc that touches both kerbs. If the kerbs cross, each is first
    // given its vertex at the crossing.
    sPoint meet{};
    if (FirstCrossing(&A, &IK, &meet)) {
      InsertsPLineVertexAtProjectedPoint(&A, &meet, nullptr, cm);
      InsertsPLineVertexAtProjectedPoint(&IK, &meet, nullptr, cm);
    }
    sPLine a, k;
    sPoint centre{};
    // A circle of radius R that touches both kerbs has its centre R away from each, so moving the
    // two lines towards each other by R makes them cross at that centre.
    const bool found = CreateOffsetsPline(&a, &A, sigma * R, true, false, false) &&
                       CreateOffsetsPline(&k, &IK, -sigma * R, true, false, false) && FirstCrossing(&a, &k, &centre);
    a.Drop();
    k.Drop();
    // Without a centre the nose stays unrounded and a warning is posted; the kerb line is still
    // completed from the two pieces.
    if (!found) {
      PostWarning(junction, arm, entrySide, entrySide ? 273 : 274, side.SLPointTS);
    } else {
      sPoint fk{}, fa{};
      sPLineVertex *sk = nullptr, *sa = nullptr;
      // If the centre has no square foot on a kerb, the nearest point of that kerb serves as the
      // tangent point.
      if (!ProjectPointOntosPLine(&IK, &centre, true, &fk, &sk, nullptr, nullptr))
        MinDistanceTosPLine(&IK, &centre, &fk, nullptr, &sk, nullptr, nullptr);
      if (!ProjectPointOntosPLine(&A, &centre, true, &fa, &sa, nullptr, nullptr))
        MinDistanceTosPLine(&A, &centre, &fa, nullptr, &sa, nullptr, nullptr);
      if (sk && sk->Next) DropsPLineVerticesBetween(&IK, sk->Next, nullptr);
      if (sa && sa->Next) DropsPLineVerticesBetween(&A, sa->Next, nullptr);
      AddBulgeArcToPolyline(&fk, &fa, &centre, R, &IK, &side.SLIslandNosePoint, true);
    }
  }
  // 6. Along the island's inner kerb to the nose, round it and out along the carriageway kerb.
  ReversesPLine(&IK);
  // The inner kerb has been reversed, so the joined line comes out along the island to the nose
  // and then continues on the carriageway kerb in its own direction.
  AppendPolylineVertices(out, &IK, true);
  AppendPolylineVertices(out, &A, true);
  // The pieces share end points, which would leave zero-length segments in the joined line. The
  // tolerance grows with the drawing unit but never falls below 1e-6.
  RemoveZeroSegments(out, 1e-6 * std::max(1.0, MelbrinCadEntity::_1mm(junction)));
  return done(true);
}

namespace {

// The line offset by a table given per named vertex (nulls and repeats left out, sorted along it).
bool OffsetByTable(sPLine *out, const sPLine *line, std::vector<sPlineVariableOffsetPoint> table) {
  // An entry whose vertex is null is dropped, so callers can pass the result of a failed lookup
  // straight in. Where two entries name the same vertex, the first one listed wins. Each vertex
  // must belong to the line being offset.
  std::vector<sPlineVariableOffsetPoint> kept;
  for (const sPlineVariableOffsetPoint &e : table)
    if (e.Vertex && std::none_of(kept.begin(), kept.end(), [&](const auto &k) { return k.Vertex == e.Vertex; }))
      kept.push_back(e);
  auto index = [](const sPLineVertex *v) {
    int32_t i = 0;
    for (; v && v->Prev; v = v->Prev) ++i;
    return i;
  };
  // Points found by projection can fall in a different order from the one the caller listed.
  // Sorting by the number of vertices before each one restores the line's order.
  std::stable_sort(kept.begin(), kept.end(), [&](const auto &a, const auto &b) { return index(a.Vertex) < index(b.Vertex); });
  if (kept.size() < 2) return false;
  return CreateVariableOffsetsPline(out, line, kept.data(), int32_t(kept.size()), true, true);
}

// The vertex of the line at the foot of the point (made a vertex, 1 mm).
sPLineVertex *VertexAtFoot(Junction *junction, sPLine *line, const sPoint &point) {
  // This may insert a vertex, so it is given working copies and not the arm's own lines. A foot in
  // the last vertex needs no insertion.
  sPoint foot{};
  sPLineVertex *segment = nullptr;
  if (!Project(line, point, &foot, &segment) || !segment) return nullptr;
  if (!segment->Next) return segment;
  return InsertsPLineVertexAtPoint(line, segment, &foot, MelbrinCadEntity::_1mm(junction));
}

// The result is null when the line ends too soon, and OffsetByTable then leaves that entry out.
sPLineVertex *Second(sPLineVertex *v) { return v && v->Next ? v->Next->Next : nullptr; }

}  // namespace

bool BuildSlipLaneLaneLines(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  // The inner line, its merge point and, for two lanes joined by one new lane, the outer
  // definition line must have been built before this call.
  if (!GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair) || !HasSlipLaneInnerLine(arm, entrySide))
    return false;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  sPLine *line0 = &side.SlipLaneLane[0].LaneMarkingLine, *line1 = &side.SlipLaneLane[1].LaneMarkingLine;
  line0->Drop();
  line1->Drop();
  const double m = GetSlipLaneNearsideMarkingOffset(junction, arm, entrySide), sigma = Sigma(junction, entrySide);
  const int32_t N = ValuesOf(owner, entrySide).newLane, type = owner->ArmSlipLane.General.SlipLaneType;
  const sPoint Mg = side.SLPointMerge;
  // The width of a lane on the road is taken from the approach for the entry half and from the
  // exit for the exit half.
  const double Wr = entrySide ? arm->RoadApproachLaneWidth : arm->RoadExitLaneWidth;
  const double ilw = owner->ArmSlipLane.General.InnerLaneWidth, olw = owner->ArmSlipLane.General.OuterLaneWidth;
  const double mm = MelbrinCadEntity::_1mm(junction);
  sPoint F0{};
  const bool haveF0 = GetSlipLaneFlareStartGripPoint(junction, arm, entrySide, &F0);
  // The inner line with F0 and Mg made vertices.
  sPLine inner;
  Copy(&inner, &side.SlipLaneInnerDefinitionLine);
  // Both vertices are inserted into one copy, so the tables below can name them together and each
  // offset starts from the same line.
  sPLineVertex *F0v = haveF0 ? VertexAtFoot(junction, &inner, F0) : nullptr;
  sPLineVertex *Mgv = VertexAtFoot(junction, &inner, Mg);
  auto cutAfterMg = [&](sPLine *line) {
    Copy(line, &side.SlipLaneInnerDefinitionLine);
    return TrimPolylineAtPoint(line, &Mg, true, true);
  };
  // The marking keeps its nearside offset m up to F0 and then runs out to the inner line at the
  // merge point. With m at 0.15 it lies 0.15 inside as far as F0 and 0 from Mg onwards.
  auto flareToMerge = [&](sPLine *line) {
    bool ok;
    if (m > 0.0)
      ok = OffsetByTable(line, &inner, {{inner.GetFirstVertex(), -sigma * m, 0.0, 0}, {F0v, -sigma * m, 0.0, 0},
                                        {Mgv, 0.0, 0.0, 0}, {inner.GetLastVertex(), 0.0, 0.0, 0}});
    else
      ok = Copy(line, &inner);
    // Without F0 the marking has no beginning, so the result is false even if the offset itself
    // succeeded.
    return ok && haveF0 && InsertsPLineVertexAtProjectedPoint(line, &F0, &Mg, mm);
  };
  bool result = false;
  // The type gives the number of slip lanes and N how many of them are new lanes. One slip lane
  // uses the first marking alone; with N above 1 it gets no line and the result is false.
  if (type == 0) {
    if (N == 0) result = cutAfterMg(line0);
    else if (N == 1) result = flareToMerge(line0);
  } else if (type == 1) {
    if (N == 1) {
      result = cutAfterMg(line0);
      sPLine outer;
      // With one new lane out of two, the second marking is set out from the outer edge: a full
      // road lane inside it at the start, easing to the outer lane's width at the flare end. With
      // a road lane of 3.65 and an outer lane of 3.25 the offset goes from 3.65 to 3.25.
      Copy(&outer, &side.SlipLaneOuterDefinitionLine);
      sPoint F1{};
      sPLineVertex *oF0 = haveF0 ? VertexAtFoot(junction, &outer, F0) : nullptr;
      sPLineVertex *oF1 = GetSlipLaneFlareLengthGripPoint(junction, arm, entrySide, &F1) ? VertexAtFoot(junction, &outer, F1) : nullptr;
      result = OffsetByTable(line1, &outer, {{outer.GetFirstVertex(), -sigma * Wr, 0.0, 0}, {Second(oF0), -sigma * Wr, 0.0, 0},
                                             {oF1, -sigma * olw, 0.0, 0}, {outer.GetLastVertex(), -sigma * olw, 0.0, 0}});
      outer.Drop();
    } else if (N == 2) {
      result = flareToMerge(line0);
      double sF = 0.0, sMg = 0.0;
      sPLineVertex *second = nullptr;
      if (haveF0 && GetPointOnPolylineStation(&inner, &F0, &sF, nullptr, false) == 1 &&
          GetPointOnPolylineStation(&inner, &Mg, &sMg, nullptr, false) == 1 && olw + ilw > 0.0) {
        sPoint p{};
        sPLineVertex *segment = nullptr;
        // The divider leaves the nearside marking part of the way between F0 and the merge point,
        // in the share of the outer lane's width. Equal lanes put it halfway; 3.0 outer and 3.5
        // inner put it at about 46 percent.
        if (PointAtStation(&inner, sF + olw / (olw + ilw) * (sMg - sF), &p, &segment) && segment)
          second = segment->Next ? InsertsPLineVertexAtPoint(&inner, segment, &p, mm) : segment;
      }
      result = OffsetByTable(line1, &inner, {{inner.GetFirstVertex(), -sigma * m, 0.0, 0}, {second, -sigma * m, 0.0, 0},
                                             {Mgv, sigma * ilw, 0.0, 0}, {inner.GetLastVertex(), sigma * ilw, 0.0, 0}});
      sPoint meet{};
      // Both markings start on the same path, so the divider is made to begin where it meets the
      // first one and does not lie double on it.
      if (result && FirstCrossing(line1, line0, &meet)) InsertsPLineVertexAtProjectedPoint(line1, &meet, nullptr, mm);
    } else {
      result = cutAfterMg(line0);
      // With no new lane the divider starts one road lane out, less the marking offset: 3.5 and
      // 0.15 give 3.35. It reaches the inner lane's width at the merge point and keeps it to the
      // end.
      result = OffsetByTable(line1, &inner, {{inner.GetFirstVertex(), sigma * (Wr - m), 0.0, 0},
                                             {Second(F0v), sigma * (Wr - m), 0.0, 0},
                                             {Mgv, sigma * ilw, 0.0, 0},
                                             {inner.GetLastVertex(), sigma * ilw, 0.0, 0}});
    }
  }
  inner.Drop();
  return result;
}

// ---- Grips ------------------------------------------------------------------------------------------

bool IsSlipLaneDefined(Junction *junction, JunctionArm *arm, bool entrySide) {
  if (!junction || !arm) return false;
  JunctionArm *owner = entrySide ? arm : arm->GetPrecedingEntryArm(Roundabout(junction));
  // No slip lane at all counts as defined, so true does not mean that there are lines to work on.
  // Callers that need them must also ask HasSlipLanes.
  if (!owner || !owner->HasSlipLanes()) return true;
  return HasSlipLaneInnerDefinitionLines(junction, arm, entrySide) &&
         HasSlipLaneOuterDefinitionLines(junction, arm, entrySide);
}

double GetSlipLaneGripOffset(Junction *junction, JunctionArm *arm, bool entrySide) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair);
  if (!owner) return 0.0;
  return InnerOffset(junction, owner, entrySide);
}

namespace {

// The point `back` before the end of the line and the vertex starting its segment; the last vertex when
// the line is shorter.
bool PointBeforeEnd(const sPLine *line, double back, sPoint *point, sPLineVertex **segment) {
  if (!line->GetLastVertex()) return false;
  if (GetPointAtDistanceAlongsPLine(line, back, point, segment, true) && *segment) return true;
  *point = line->GetLastVertex()->Point;
  *segment = line->GetLastVertex();
  return true;
}

void Dimension(Junction *junction, const sPoint &from, const sPoint &to, double value, const char16_t *format = nullptr,
               const double *second = nullptr) {
  // With dimensions switched off nothing is touched. Once the drag is over, the call clears
  // dimension slot 4 and sets nothing new, so a grip handler can call it in either state.
  if (!ShowJunctionDragDimensions(junction)) return;
  if (!IsJunctionBeingDragged(junction)) {
    ClearJunctionDimensions(junction, 4);
    return;
  }
  SetJunctionDimension(junction, 4, &from, &to, value, format, 0, second);
}

// The common prologue: the side from the base point, the owner with slip lanes, the side defined.
struct GripSide {
  bool entrySide;
  JunctionArm *owner;
  JunctionArmCalculatedSide *side;
};
bool Prologue(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag, bool armItself, GripSide *g) {
  if (!junction || !arm || !base || !drag) return false;
  // The side is judged from the point where the grip was picked up and not from where it is
  // dragged, so crossing the centre line during a drag cannot switch to the other half.
  g->entrySide = PointOnArmDrivingSide(junction, arm, base);
  JunctionArm *pair = nullptr;
  // Grips for values shared by the whole slip lane pass armItself, because they sit on the owner.
  // Their check is made for the entry side, whichever side the base point lies on.
  if (armItself) g->owner = arm;
  else GetSlipLaneOwnerAndPair(junction, arm, g->entrySide, &g->owner, &pair);
  if (!g->owner || !g->owner->HasSlipLanes()) return false;
  g->side = &Calc(arm, g->entrySide);
  return armItself ? IsSlipLaneDefined(junction, arm, true) : IsSlipLaneDefined(junction, arm, g->entrySide);
}

// The drag point behind x as seen from ref: on the other side of x.
bool Behind(const sPoint &ref, const sPoint &x, const sPoint &drag) { return Dot(Sub(ref, x), Sub(drag, x)) < 0.0; }

// The address returned points into the owner's record, so writing through it changes the setting
// from which the next build works.
double *SideField(JunctionArm *owner, bool entrySide, double JunctionArmSlipLaneEntry::*entry,
                  double JunctionArmSlipLaneExit::*exit) {
  return entrySide ? &(owner->ArmSlipLane.Entry.*entry) : &(owner->ArmSlipLane.Exit.*exit);
}

// The curb-offset grips: the line's point 1.5 m before its end moves against the kerb point beside it.
bool CurbOffsetGrip(Junction *junction, const sPLine *line, double sigma, double *offset, const sPoint *base,
                    sPoint *drag) {
  // The new offset is the distance from the kerb point G0 to the drag point's foot on the line
  // square through P. From an offset of 0.5, a drag to 0.8 from the kerb stores 0.8, a drag to the
  // far side of the kerb stores 0, and 12 m is held at 10 m.
  sPoint P{};
  sPLineVertex *segment = nullptr;
  if (!PointBeforeEnd(line, 1.5 * MelbrinCadEntity::_1m(junction), &P, &segment)) return false;
  const sPLineVertex *before = segment;
  // If P falls on the vertex itself, the one before it is needed, since two equal points give no
  // direction.
  if (before && PlanPointsCoincide(&before->Point, &P, 0.0)) before = before->Prev;
  if (!before) return false;
  sPoint n{};
  if (!Unit(TurnToSide(Sub(before->Point, P), sigma), &n)) return false;
  const sPoint G0 = AddScaled(P, n, *offset);
  sPoint onLine{};
  if (!ProjectedPointOntoLineVec2D(&G0, &n, drag, &onLine)) return false;
  // The reference lies a millimetre beyond the kerb point. With an offset of 0 the grip stands on
  // the kerb point, and measured from there the direction back to the grip would be zero and
  // Behind could never be true.
  const sPoint Z = AddScaled(P, n, *offset + MelbrinCadEntity::_1mm(junction));
  if (!Behind(*base, Z, onLine)) {
    const double limit = MelbrinCadEntity::_10m(junction);
    double value = Dist(onLine, G0);
    if (value > limit) {
      value = limit;
      onLine = AddScaled(G0, n, -limit);
    }
    *offset = value;
    *drag = onLine;
  } else {
    *drag = G0;
    *offset = 0.0;
  }
  Dimension(junction, G0, *drag, *offset);
  return true;
}

}  // namespace

bool ProcessSlipLaneTaperLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  const sPoint Mg = g.side->SLPointMerge;
  double length = 0.0;
  sPoint F{};
  // A drag to the wrong side of the merge point gives length 0, and the stored ratio becomes 0;
  // Ratio raises it to 0.001 when the line is built.
  if (!Behind(g.side->SLPointTE, Mg, *drag) && Project(&g.side->OuterDefinitionLine, *drag, &F, nullptr)) {
    length = Dist(F, Mg);
    *drag = F;
  } else {
    *drag = Mg;
  }
  double *ratio = SideField(g.owner, g.entrySide, &JunctionArmSlipLaneEntry::EntryInnerTaperLengthRatio,
                            &JunctionArmSlipLaneExit::ExitInnerTaperLengthRatio);
  const double b = InnerOffset(junction, g.owner, g.entrySide);
  // The setting is a ratio, so the dragged length is divided by the offset: 12 along with an
  // offset of 0.8 stores 15. With no offset the length says nothing about the ratio and the old
  // value stays.
  if (b > 0.0) *ratio = length / b;
  const double shown = *ratio;
  Dimension(junction, Mg, *drag, length, u"%.2f (1:%.1f)", &shown);
  return true;
}

bool ProcessSlipLaneGapLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  sPoint S{};
  if (!GetSlipLaneStartPoint(junction, arm, g.entrySide, &g.side->OuterDefinitionLine, &S, nullptr)) return false;
  double gap = 0.0;
  // A drag to the side of the start away from the merge point closes the gap to 0 and holds the
  // grip at S.
  if (Behind(g.side->SLPointMerge, S, *drag)) {
    *drag = S;
  } else {
    sPoint F{};
    if (!Project(&g.side->OuterDefinitionLine, *drag, &F, nullptr)) return false;
    gap = Dist(F, S);
    *drag = F;
  }
  *SideField(g.owner, g.entrySide, &JunctionArmSlipLaneEntry::EntryGapLength, &JunctionArmSlipLaneExit::ExitGapLength) = gap;
  Dimension(junction, S, *drag, gap);
  return true;
}

bool ProcessSlipLaneFlareStartPositionGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  const sPLine *alignment = &arm->AdjustedAlignment;
  sPoint Fa{};
  sPLineVertex *Va = nullptr;
  if (!Project(alignment, *drag, &Fa, &Va) || !Va) return false;
  // The station is the length up to the vertex plus the distance from it to the foot. The
  // projection may name a vertex that lies after the foot, and the distance is then subtracted.
  double toVertex = 0.0;
  LengthOfsPlineSection(alignment, alignment->GetFirstVertex(), Va, &toVertex);
  sPoint t{};
  double along = Dist(Fa, Va->Point);
  if (Va->Next && Unit(Sub(Va->Next->Point, Va->Point), &t) && Dot(Sub(Fa, Va->Point), t) < 0.0) along = -along;
  // This is the reverse of GetSlipLaneStartStation: on an alignment of 100 a foot at station 40
  // stores a distance of 60 from the roundabout. Unlike the other grips, the drag point is left
  // where the user has it.
  const double station = toVertex + along, length = LineLength(alignment);
  *SideField(g.owner, g.entrySide, &JunctionArmSlipLaneEntry::EntryDistanceFromRoundel,
             &JunctionArmSlipLaneExit::ExitDistanceFromRoundel) = length - station;
  const sPLineVertex *first = g.side->OuterDefinitionLine.GetFirstVertex();
  if (first) {
    sPoint to = first->Point, dir{};
    // The first dimension runs along the outer definition line, so the foot is carried across to
    // it on the line through the drag point. A foot at the very start of the alignment keeps the
    // first vertex, and so shows no length.
    if (Fa.x != alignment->GetFirstVertex()->Point.x || Fa.y != alignment->GetFirstVertex()->Point.y) {
      const double reach = 5.0 * MelbrinCadEntity::_10m(junction);
      if (Unit(Sub(Fa, *drag), &dir)) CrossSegment(&g.side->OuterDefinitionLine, AddScaled(Fa, dir, -reach),
                                                   AddScaled(Fa, dir, reach), &to);
    }
    Dimension(junction, first->Point, to, station);
  }
  if (ShowJunctionDragDimensions(junction) && IsJunctionBeingDragged(junction))
    SetJunctionPolylineDimension(junction, 4, &Fa, &alignment->GetLastVertex()->Point, alignment, length - station,
                                 nullptr, 0);
  return true;
}

bool ProcessSlipLaneFlareLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  double s0 = 0.0;
  GetSlipLaneStartStation(junction, arm, g.entrySide, &s0);
  sPLine D;
  // The foot is inserted as a vertex, so a copy is used. The result is false if no foot or vertex
  // could be made, and then neither the ratio nor the drag point has been changed.
  Copy(&D, &g.side->OuterDefinitionLine);
  sPoint S{}, foot{};
  sPLineVertex *segment = nullptr;
  bool inserted = false;
  if (PointAtStation(&D, s0, &S, nullptr) && Project(&D, *drag, &foot, &segment) && segment) {
    sPLineVertex *v = segment->Next ? InsertsPLineVertexAtPoint(&D, segment, &foot, MelbrinCadEntity::_1mm(junction))
                                    : segment;
    inserted = v != nullptr;
    if (inserted) {
      sPoint F = v->Point;
      // A drag towards the far end of the arm, back past the start, makes the flare 0 long.
      if (Dot(Sub(D.GetFirstVertex()->Point, S), Sub(*drag, S)) >= 0.0) F = S;
      const double length = Dist(F, S);
      // This must remain the same sum as in GetSlipLaneOuterFlareLength, or the flare would be
      // rebuilt at a length other than the one dragged. With a sum of 4.3, a drag of 43 stores a
      // ratio of 10.
      const double base = junction->CurbOffset + GetSlipLaneWidth(g.owner) + g.owner->ArmSlipLane.Curve.InnerCurbOffset +
                          IslandWidthOf(g.owner, g.entrySide);
      double *ratio = SideField(g.owner, g.entrySide, &JunctionArmSlipLaneEntry::EntryOuterFlareLengthRatio,
                                &JunctionArmSlipLaneExit::ExitOuterFlareLengthRatio);
      if (base > 0.0) *ratio = length / base;
      *drag = F;
      const double shown = *ratio;
      Dimension(junction, S, F, length, u"%.2f (1:%.1f)", &shown);
    }
  }
  D.Drop();
  return inserted;
}

bool ProcessSlipLaneLengthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  sPLine L;
  // The line is offset by the same amount as in the inner line's builder, so TS lies on it and the
  // region is measured along the lane it belongs to.
  const double offset = InnerOffset(junction, g.owner, g.entrySide);
  if (!CreateOffsetsPline(&L, &g.side->OuterDefinitionLine, Sigma(junction, g.entrySide) * offset, true, false, true) ||
      !L.IsALine()) {
    L.Drop();
    return false;
  }
  const sPoint TS = g.side->SLPointTS;
  double length = 0.0;
  sPoint F = TS;
  // If the drag goes back past TS, or has no foot on the line, the point stays at TS and the
  // length becomes 0.
  if (!Behind(*base, TS, *drag) && Project(&L, *drag, &F, nullptr)) length = Dist(F, TS);
  L.Drop();
  *SideField(g.owner, g.entrySide, &JunctionArmSlipLaneEntry::EntryDecelerationRegionLength,
             &JunctionArmSlipLaneExit::ExitAccelerationRegionLength) = length;
  Dimension(junction, TS, F, length);
  return true;
}

bool ProcessSlipLaneIslandWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, false, &g)) return false;
  const double sigma = Sigma(junction, g.entrySide), reach = 5.0 * MelbrinCadEntity::_10m(junction);
  sPLine A;
  const bool ok = CreateOffsetsPline(&A, &g.side->OuterDefinitionLine, sigma * junction->CurbOffset, true, false, false);
  sPoint B0{};
  const bool projected = ok && Project(&A, *base, &B0, nullptr);
  A.Drop();
  if (!projected) return false;
  double *width = g.entrySide ? &g.owner->ArmSlipLane.Curve.EntryIslandWidth : &g.owner->ArmSlipLane.Curve.ExitIslandWidth;
  sPoint E0{}, away{};
  // With an island the width grows from the kerb through the grip. Without a width the grip lies
  // on the kerb and gives no direction, so the normal of the outer definition line is used.
  if (*width != 0.0 && Unit(Sub(*base, B0), &away)) {
    E0 = AddScaled(*base, away, reach);
  } else {
    sPoint foot{}, n{};
    sPLineVertex *segment = nullptr;
    if (!Project(&g.side->OuterDefinitionLine, *base, &foot, &segment) || !segment) return false;
    const sPLineVertex *start = segment->Next ? segment : segment->Prev;
    if (!start || !PolylineSegmentNormal(start, start->Next, true, sigma > 0.0, &n)) return false;
    E0 = AddScaled(foot, n, reach);
  }
  const sPoint segment[2] = {B0, E0};
  sPoint Fd{};
  if (!ProjectedPointOntoLine2D(segment, drag, &Fd)) Fd = B0;
  sPoint dir{};
  if (Unit(Sub(E0, B0), &dir)) {
    // The foot is held between the kerb and the far end of the guide line, so the width cannot
    // turn negative when the drag crosses the kerb, and it cannot grow without limit.
    const double t = std::clamp(Dot(Sub(Fd, B0), dir), 0.0, Dist(E0, B0));
    Fd = AddScaled(B0, dir, t);
  }
  *width = Dist(B0, Fd);
  Dimension(junction, B0, Fd, *width);
  return true;
}

bool ProcessSlipLaneMaxIslandWidthGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  if (!junction || !arm || !base || !drag || !arm->HasSlipLanes()) return false;
  JunctionArm *next = arm->GetNextExitArm(Roundabout(junction));
  if (!next || !HasSlipLaneInnerDefinitionLines(junction, arm, true) ||
      !HasSlipLaneOuterDefinitionLines(junction, arm, true))
    return false;
  JunctionArmSlipLaneCurve &curve = arm->ArmSlipLane.Curve;
  const double mm = MelbrinCadEntity::_1mm(junction);
  sPoint toCentre{};
  if (!Unit(Sub(junction->Location, *base), &toCentre)) return false;
  // The search starts a millimetre towards the centre, so that it does not begin exactly on the
  // point it is measured from.
  const sPoint Bp = AddScaled(*base, toCentre, mm);
  sPoint R0 = *base;
  // R0 is the point where the island would have no width: the crossing of the way to the centre
  // with the island kerb of either half. With hardly any width, or no crossing, the grip's own
  // position is used.
  if (curve.MaxIslandWidth > mm) {
    sPoint hit{};
    if (CrossSegment(&arm->CalculatedEntry.SlipLaneIslandCurbLine, Bp, junction->Location, &hit) > 0 ||
        CrossSegment(&next->CalculatedExit.SlipLaneIslandCurbLine, Bp, junction->Location, &hit) > 0)
      R0 = hit;
  }
  sPoint u{}, onLine{};
  if (!Unit(Sub(R0, junction->Location), &u) || !ProjectedPointOntoLineVec2D(&R0, &u, drag, &onLine)) return false;
  const sPoint Z = AddScaled(R0, u, -mm);
  // Only a drag outwards from R0 counts. Anything nearer the centre returns to R0 and stores 0.
  const sPoint result = (!Behind(*base, Z, onLine) && Dist(onLine, Z) >= Dist(R0, Z)) ? onLine : R0;
  curve.MaxIslandWidth = Dist(result, R0);
  *drag = result;
  Dimension(junction, R0, result, curve.MaxIslandWidth);
  return true;
}

bool ProcessSlipLaneInnerCurbOffsetGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, true, &g)) return false;
  return CurbOffsetGrip(junction, &arm->CalculatedEntry.SlipLaneInnerDefinitionLine, Sigma(junction, g.entrySide),
                        &arm->ArmSlipLane.Curve.InnerCurbOffset, base, drag);
}

bool ProcessSlipLaneOuterCurbOffsetGrip(Junction *junction, JunctionArm *arm, const sPoint *base, sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, true, &g)) return false;
  return CurbOffsetGrip(junction, &arm->CalculatedEntry.OuterCurbLine, Sigma(junction, g.entrySide),
                        &arm->ArmSlipLane.Curve.OuterCurbOffset, base, drag);
}

bool ProcessSlipLaneLaneWidthGrip(Junction *junction, JunctionArm *arm, uint32_t gripId, const sPoint *base,
                                  sPoint *drag) {
  GripSide g{};
  if (!Prologue(junction, arm, base, drag, true, &g)) return false;
  JunctionArmSlipLaneGeneral &general = arm->ArmSlipLane.General;
  const sPoint AC = arm->CalculatedEntry.SLPointAC;
  sPoint u{}, onLine{};
  if (!Unit(Sub(AC, junction->Location), &u)) return false;
  // Grip 960, or any slip lane with a single lane, changes the inner lane measured from AC.
  // Otherwise the outer lane is measured from the inner lane's edge: with an inner lane of 3.5, a
  // drag to 7.1 from AC stores 3.6.
  const bool inner = gripId == 960 || general.SlipLaneType != 1;
  const sPoint R = inner ? AC : AddScaled(AC, u, general.InnerLaneWidth);
  double *width = inner ? &general.InnerLaneWidth : &general.OuterLaneWidth;
  if (!ProjectedPointOntoLineVec2D(&R, &u, drag, &onLine)) return false;
  // As with the curb offsets, the reference is moved by a millimetre so that a lane of width 0 can
  // still tell which way the grip is dragged.
  const sPoint Z = AddScaled(R, u, -MelbrinCadEntity::_1mm(junction));
  if (!Behind(*base, Z, onLine)) {
    *width = Dist(onLine, R);
    *drag = onLine;
  } else {
    *drag = R;
    *width = 0.0;
  }
  Dimension(junction, R, *drag, *width);
  return true;
}

// The result is 1 for a handled grip and -1 for everything else: an id or slot out of range, an
// empty slot or a handler that refused.
int32_t ProcessSlipLaneGripAtSlot(Junction *junction, uint32_t gripId, int32_t slot, const sPoint *base, sPoint *drag) {
  if (!junction || gripId < kGripSlipLaneFirst || gripId > kGripSlipLaneLast || slot < 0 || slot >= kJunctionArmSlots)
    return -1;
  JunctionArm *arm = junction->ArmTable[slot].Arm;
  if (!arm) return -1;
  bool ok = false;
  switch (gripId) {
    case 950: ok = ProcessSlipLaneTaperLengthGrip(junction, arm, base, drag); break;
    case 951: ok = ProcessSlipLaneGapLengthGrip(junction, arm, base, drag); break;
    case 952: ok = ProcessSlipLaneFlareStartPositionGrip(junction, arm, base, drag); break;
    case 953: ok = ProcessSlipLaneFlareLengthGrip(junction, arm, base, drag); break;
    // The entry and exit length grips share a handler, because it works out the side from the base
    // point.
    case 954:
    case 955: ok = ProcessSlipLaneLengthGrip(junction, arm, base, drag); break;
    case 956: ok = ProcessSlipLaneIslandWidthGrip(junction, arm, base, drag); break;
    case 957: ok = ProcessSlipLaneMaxIslandWidthGrip(junction, arm, base, drag); break;
    case 958: ok = ProcessSlipLaneInnerCurbOffsetGrip(junction, arm, base, drag); break;
    case 959: ok = ProcessSlipLaneOuterCurbOffsetGrip(junction, arm, base, drag); break;
    // The range test above leaves just the two lane width grips for this case, and the handler
    // needs the id to tell them apart.
    default: ok = ProcessSlipLaneLaneWidthGrip(junction, arm, gripId, base, drag); break;
  }
  return ok ? 1 : -1;
}

// ---- Grip positions ---------------------------------------------------------------------------------

bool GetSlipLaneInsideCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool, sPoint *point) {
  if (!point || !IsSlipLaneDefined(junction, arm, true)) return false;
  // The point is 1.5 m before the line's end, the same distance CurbOffsetGrip uses. If the two
  // differed, the handle would be shown away from the point it moves.
  sPLineVertex *segment = nullptr;
  return PointBeforeEnd(&arm->CalculatedEntry.SlipLaneInnerDefinitionLine, 1.5 * MelbrinCadEntity::_1m(junction), point,
                        &segment);
}

bool GetSlipLaneOutsideCurbOffsetGripPoint(Junction *junction, JunctionArm *arm, bool, sPoint *point) {
  if (!point || !IsSlipLaneDefined(junction, arm, true)) return false;
  sPLineVertex *segment = nullptr;
  return PointBeforeEnd(&arm->CalculatedEntry.OuterCurbLine, 1.5 * MelbrinCadEntity::_1m(junction), point, &segment);
}

bool GetSlipLaneInnerLaneWidthGripPoint(Junction *junction, JunctionArm *arm, bool, sPoint *point) {
  if (!junction || !arm || !point) return false;
  const JunctionArmSlipLaneGeneral &general = arm->ArmSlipLane.General;
  const double quarter = MelbrinCadEntity::_25cm(junction);
  // An inner lane of 25 cm or less would put the handle almost on AC. It is then placed 25 cm
  // before the end of the lane's edge instead.
  if (general.SlipLaneType == 1 && general.InnerLaneWidth <= quarter) {
    sPLine offset;
    sPLineVertex *segment = nullptr;
    const bool ok = CreateOffsetsPline(&offset, &arm->CalculatedEntry.SlipLaneInnerDefinitionLine,
                                       DrivingSideFactor(junction) * general.InnerLaneWidth, true, false, false) &&
                    GetPointAtDistanceAlongsPLine(&offset, quarter, point, &segment, true);
    offset.Drop();
    return ok;
  }
  sPoint u{};
  if (!Unit(Sub(arm->CalculatedEntry.SLPointAC, junction->Location), &u)) return false;
  *point = AddScaled(arm->CalculatedEntry.SLPointAC, u, general.InnerLaneWidth);
  return true;
}

bool GetSlipLaneOuterLaneWidthGripPoint(Junction *junction, JunctionArm *arm, bool, sPoint *point) {
  if (!junction || !arm || !point) return false;
  const JunctionArmSlipLaneGeneral &general = arm->ArmSlipLane.General;
  const double W = GetSlipLaneWidth(arm), quarter = MelbrinCadEntity::_25cm(junction);
  // The same is done for the outer handle, judged by the outer lane's width with two lanes and by
  // the whole width with one.
  if (quarter >= (general.SlipLaneType == 1 ? general.OuterLaneWidth : W)) {
    sPLineVertex *segment = nullptr;
    return GetPointAtDistanceAlongsPLine(&arm->CalculatedEntry.SlipLaneOuterDefinitionLine, quarter, point, &segment,
                                         true);
  }
  sPoint u{};
  if (!Unit(Sub(arm->CalculatedEntry.SLPointAC, junction->Location), &u)) return false;
  *point = AddScaled(arm->CalculatedEntry.SLPointAC, u, W);
  return true;
}

bool GetSlipLaneMaxIslandWidthGripPoint(Junction *junction, JunctionArm *arm, bool, sPoint *point) {
  if (!junction || !arm || !point) return false;
  const sPLineVertex *last = arm->CalculatedEntry.SlipLaneInnerDefinitionLine.GetLastVertex();
  // The direction comes from the last segment of the entry's inner line, so a single vertex is not
  // enough. The handle is set out from AC by the inner curb offset.
  if (!last || !last->Prev) return false;
  const sPoint AC = arm->CalculatedEntry.SLPointAC;
  sPoint n{};
  if (!Unit(TurnToSide(Sub(last->Prev->Point, AC), Sigma(junction, true)), &n)) return false;
  *point = AddScaled(AC, n, arm->ArmSlipLane.Curve.InnerCurbOffset);
  return true;
}

bool GetSlipLaneIslandWidthGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, sPoint *point) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!point || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair)) return false;
  if (!IsSlipLaneDefined(junction, arm, entrySide) || !owner->ArmSlipLane.Curve.hasSlipLaneIsland) return false;
  const SideValues v = ValuesOf(owner, entrySide);
  const double K = junction->CurbOffset, ico = owner->ArmSlipLane.Curve.InnerCurbOffset, iw = v.islandWidth;
  const double R = v.islandRadius;
  double s0 = 0.0;
  GetSlipLaneStartStation(junction, arm, entrySide, &s0);
  // This follows the way the island's nose is set out: past the gap, the taper and the inner curb
  // offset. From 40 with a gap of 10, a ratio of 10, offsets of 0.3 and 0.5 and a width of 2.0,
  // the station is 78.5.
  double station = s0 + v.gap + Ratio(v.innerTaperRatio) * (K + ico + iw) + ico;
  // A nose with two rounded corners has its straight side starting one radius further on, so a
  // radius of 0.5 moves the example to 79.
  if (iw >= 2.0 * R) station += R;
  // With no curb offset and no flat rounded end the handle would fall right at the start of the
  // island, so it is moved 25 cm along.
  if (ico <= 0.0 && (R == 0.0 || iw < 2.0 * R)) station += MelbrinCadEntity::_25cm(junction);
  if (station <= 0.0) return true;
  JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  sPoint onEdge{};
  if (!PointAtStation(&side.OuterDefinitionLine, station, &onEdge, nullptr)) return false;
  sPLine offset;
  const bool ok = CreateOffsetsPline(&offset, &side.OuterDefinitionLine, Sigma(junction, entrySide) * (K + iw), true,
                                     false, false) &&
                  Project(&offset, onEdge, point, nullptr);
  offset.Drop();
  return ok;
}

bool GetSlipLaneGripPoint(Junction *junction, JunctionArm *arm, bool entrySide, uint32_t gripId, sPoint *point) {
  JunctionArm *owner = nullptr, *pair = nullptr;
  if (!point || !GetSlipLaneOwnerAndPair(junction, arm, entrySide, &owner, &pair) || !owner->HasSlipLanes()) return false;
  // Nothing is shown while either half is missing its lines, since the stored points could then be
  // empty.
  if (!IsSlipLaneDefined(junction, arm, entrySide)) return false;
  const JunctionArmCalculatedSide &side = Calc(arm, entrySide);
  const bool island = owner->ArmSlipLane.Curve.hasSlipLaneIsland != 0;
  switch (gripId) {
    case 950:
      // With no offset between inner and outer line there is no taper to lengthen, so its handle
      // is hidden.
      if (!(GetSlipLaneGripOffset(junction, arm, entrySide) > 0.0)) return false;
      *point = side.SLPointTS;
      return true;
    case 951: *point = side.SLPointMerge; return true;
    case 952: return GetSlipLaneFlareStartGripPoint(junction, arm, entrySide, point);
    case 953: return GetSlipLaneFlareLengthGripPoint(junction, arm, entrySide, point);
    case 954:
    case 955:
      // One id belongs to each side, so an id asked for on the wrong side gives no point.
      if ((gripId == 954) != entrySide) return false;
      *point = side.SLPointTE;
      return true;
    case 956: return island && GetSlipLaneIslandWidthGripPoint(junction, arm, entrySide, point);
    default: break;
  }
  // The remaining grips change values shared by both halves and are offered on the entry side
  // alone, so they do not appear twice.
  if (!entrySide) return false;
  const bool twoLanes = owner->ArmSlipLane.General.SlipLaneType == 1;
  switch (gripId) {
    case 957:
      // With an arc-only curve the maximum island width is computed by the builder, and a dragged
      // value would be overwritten; so there is no handle for it.
      return island && !owner->SlipLaneMiddleCurveIsArcOnly() &&
             GetSlipLaneMaxIslandWidthGripPoint(junction, arm, true, point);
    case 958: return GetSlipLaneInsideCurbOffsetGripPoint(junction, arm, true, point);
    case 959: return GetSlipLaneOutsideCurbOffsetGripPoint(junction, arm, true, point);
    case 960:
      // With one lane the handle stands at the full width, which then equals the inner lane's
      // width, and the grip handler changes that same value.
      return twoLanes ? GetSlipLaneInnerLaneWidthGripPoint(junction, arm, true, point)
                      : GetSlipLaneOuterLaneWidthGripPoint(junction, arm, true, point);
    case 961: return twoLanes && GetSlipLaneOuterLaneWidthGripPoint(junction, arm, true, point);
    default: return false;
  }
}
