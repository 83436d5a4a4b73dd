/*
** The splitter island of a roundabout arm (jtn/JTN_Islands.h): four fillet circles placed from their
** offsets, the nose (two centres at the island length, or automatic: one centre, or open at the blend
** point), the three kerb sides between the circles, the closed outline and the centre line; or a fault
** mask naming the parameters in conflict.
**
** Surprising on purpose:
**   - A side or end arc takes acos of a law-of-cosines ratio; when the two fillet circles are concentric
**     or one lies inside the other the ratio leaves [-1, 1], and the straight construction is built instead
**     (as for an arc too small to bridge the gap), so that no NaN reaches a kerb line.
**   - Every side or end arc has its centre M at the arc's radius plus each fillet radius from both fillet
**     centres, on the carriageway side of the line joining them: the triangle angle at the first centre is
**     turned by -s from that line for all three (taken the other way round for the sides, M would lie
**     behind the first centre and the arc would touch neither circle).
**   - The straight side is the line abeam each centre at its radius: for unequal radii it is not the
**     common tangent, and its tangent points are the feet of the centres on it.
**   - The single-nose fallback projects onto the alignment; a vertex there without a predecessor or a
**     successor takes the direction of the segment that exists.
**   - The automatic nose stays open at the blend point only when the central reservation leaves the
**     island more than a millimetre of width beside the nose's offsets; otherwise the island ends where
**     its two sides meet (of several meetings, the one nearest the mouth), so that no kerb runs out
**     along the reservation and back on itself.
*/
#include "jtn/JTN_Islands.h"

#include "db/DB_HostInterface.h"
#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_pline.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "jtn/JTN_CALC.h"
#include "jtn/JTN_DRAW.h"

#include <algorithm>
#include <cmath>

namespace {

// A polyline of this scope, emptied when it goes.
struct ScratchLine {
  sPLine line;
  ScratchLine() = default;
  ScratchLine(const ScratchLine &) = delete;
  ScratchLine &operator=(const ScratchLine &) = delete;
  ~ScratchLine() { DropsPLineVertexList(&line); }
};

sPoint Move(const sPoint &p, double distance, double angle) {
  return sPoint{p.x + distance * std::cos(angle), p.y + distance * std::sin(angle), 0.0};
}
double Angle(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
double Dist2(const sPoint &a, const sPoint &b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }
bool HasVertices(const sPLine &line) { return line.GetFirstVertex() && line.GetFirstVertex()->Next; }

JunctionRoundabout *Roundabout(Junction *junction) {
  return junction && junction->Type == JUNCTION_Roundabout ? static_cast<JunctionRoundabout *>(junction) : nullptr;
}
double InscribedRadius(Junction *junction) {
  JunctionRoundabout *r = Roundabout(junction);
  return r ? r->InscribedCircleRadius() : 0.0;
}

bool Nearest(const sPLine *line, const sPoint &p, sPoint *foot, sPLineVertex **vertex, double *along) {
  if (!line || !line->GetFirstVertex()) return false;
  return MinDistanceTosPLine(line, &p, foot, nullptr, vertex, along, nullptr) == 1;
}

// acos of the law-of-cosines ratio at the first centre of a triangle with sides a (from it to M), d (to
// the other centre) and b (from the other centre to M); false when the triangle cannot be formed.
bool TriangleAngle(double a, double d, double b, double *angle) {
  if (!(d > 0.0) || !(a > 0.0)) return false;
  const double ratio = (a * a + d * d - b * b) / (2.0 * d * a);
  if (!(ratio >= -1.0 && ratio <= 1.0)) return false;
  *angle = std::acos(ratio);
  return true;
}

// The side kerb between two fillet circles as the straight line abeam each centre at its radius, cut at
// the feet of the two centres and appended to out. The first circle is the upstream one of the side.
void AppendStraightSide(const sPoint &c1, double r1, const sPoint &c2, double r2, double s, double step, sPLine *out,
                        sPoint *foot1, sPoint *foot2) {
  const double d = Dist(c1, c2), u = Angle(c2, c1);
  const sPoint p1 = Move(Move(c1, d / 4.0, u), r1 - (r2 - r1) / 4.0, u + s * GEN_HALF_PI);
  const sPoint p2 = Move(Move(c2, -d / 4.0, u), r2 + (r2 - r1) / 4.0, u + s * GEN_HALF_PI);
  ScratchLine piece;
  AddLineVerticesToPolyline(&p1, &p2, step, &piece.line, false);
  Nearest(&piece.line, c1, foot1, nullptr, nullptr);
  Nearest(&piece.line, c2, foot2, nullptr, nullptr);
  TrimPolylineAtPoint(&piece.line, foot2, true, true);
  TrimPolylineAtPoint(&piece.line, foot1, false, true);
  AppendPolylineVertices(out, &piece.line, true);
}

// The arc of the given radius touching both circles from outside, its centre M on the side -s of the
// line from the first centre to the second (away from the island), turning with s; false when it is too
// small to bridge the gap or the triangle cannot be formed (then the straight side is built).
bool AppendSideArc(const sPoint &c1, double r1, const sPoint &c2, double r2, double radius, double s, double step,
                   sPLine *out, sPoint *tangent1, sPoint *tangent2) {
  const double d = Dist(c1, c2);
  if (!(radius > (d - (r1 + r2)) / 2.0)) return false;
  double a = 0.0;
  if (!TriangleAngle(radius + r1, d, radius + r2, &a)) return false;
  const sPoint m = Move(c1, radius + r1, Angle(c1, c2) - s * a);
  *tangent1 = Move(c1, r1, Angle(c1, m));
  *tangent2 = Move(c2, r2, Angle(c2, m));
  AddArcVerticesToPolyline(tangent1, tangent2, &m, step, out, s, false, 0, false, 0.0);
  return true;
}

// The work line from the vertex of `from` to `to` at constant offset s x offset, appended to out; the last
// point of the stretch into *last.
void AppendConstantStretch(sPLineVertex *from, sPLineVertex *to, double offset, sPLine *out, sPoint *last) {
  if (!from || !to) return;
  if (from == to) {
    ScratchLine one;
    sPLineVertex *vertices[2] = {from, from->Next ? from->Next : from};
    const double offsets[2] = {offset, offset};
    if (from->Next && VariableOffsetPolyline(&one.line, nullptr, vertices, offsets, 2, 0.0, nullptr, 0) == 1)
      *last = one.line.GetFirstVertex()->Point;
    AppendPointToPolyline(out, last, false);
    return;
  }
  sPLineVertex *vertices[2] = {from, to};
  const double offsets[2] = {offset, offset};
  ScratchLine piece;
  if (VariableOffsetPolyline(&piece.line, nullptr, vertices, offsets, 2, 0.0, nullptr, 0) != 1) return;
  *last = piece.line.GetLastVertex()->Point;
  AppendPolylineVertices(out, &piece.line, true);
}

// Projection of a point on the work line: its foot inserted as a vertex (1 mm), falling back to the first.
sPLineVertex *InsertFoot(sPLine *line, const sPoint &centre, double millimetre, sPoint *foot, double *along) {
  sPLineVertex *v = nullptr;
  if (!Nearest(line, centre, foot, &v, along)) return nullptr;
  sPLineVertex *from = v && v->Prev ? v->Prev : line->GetFirstVertex();
  sPLineVertex *inserted = InsertPointAsVertex(line, foot, from, millimetre);
  return inserted ? inserted : line->GetFirstVertex();
}

void Empty(sPLine *line) { DropsPLineVertexList(line); }

}  // namespace

// ---- Small tools -------------------------------------------------------------------------------------------

void BuildArmEntryToExitLine(Junction *junction, JunctionArm *arm, sPLine *line, int32_t mode) {
  if (!junction || !arm || !line) return;
  const JunctionArmIntersect &in = arm->EntryIntersect, &out = arm->ExitIntersect;
  if (mode == 0) {
    AddArcVerticesToPolyline(&in.LineIntersect, &out.LineIntersect, &junction->Location,
                             0.1 * MelbrinCadEntity::_1m(junction), line, 0.0, false, 0, false, 0.0);
    return;
  }
  const sPoint *start = nullptr, *through = nullptr, *end = nullptr;
  if (mode == 1) {
    start = &in.IslandIntersect;
    through = &arm->IntersectPoint;
    end = &out.IslandIntersect;
  } else if (mode == 2) {
    start = &in.LineIntersect;
    through = &in.IslandIntersect;
    end = &out.LineIntersect;
  } else {
    return;
  }
  double bulge = 0.0;
  Calc3PointBulge(start, through, end, 1, &bulge);
  line->Add(start, bulge, 0, 0, nullptr);
  line->Add(end, 0.0, 0, 0, nullptr);
}

double MeasureArmWidthAtDistance(Junction *junction, JunctionArm *arm, double distance, sPoint *hitEntry,
                                 sPoint *hitExit, sPoint *alignmentPoint, sPLine *trace) {
  if (!junction || !arm || !(distance > 0.0)) return 0.0;
  if (trace) sPLineFromCircle(trace, &arm->IntersectPoint, distance, 360, false);
  ScratchLine hits;
  IntersectsPLineAndCircle(&hits.line, &arm->AdjustedAlignment, arm->IntersectPoint, distance, nullptr, nullptr);
  if (!hits.line.GetFirstVertex()) return 0.0;
  const sPoint p = hits.line.GetFirstVertex()->Point;
  if (alignmentPoint) *alignmentPoint = p;
  const double square = Angle(arm->IntersectPoint, p) + GEN_HALF_PI, reach = 1000.0 * distance;
  const sPoint a = Move(p, reach, square), b = Move(p, -reach, square);
  ScratchLine entryHits, exitHits;
  IntersectsPLineAndLine(&entryHits.line, &arm->CalculatedEntry.InnerDefinitionLine, a, b, false, nullptr, nullptr);
  IntersectsPLineAndLine(&exitHits.line, &arm->CalculatedExit.InnerDefinitionLine, a, b, false, nullptr, nullptr);
  if (!entryHits.line.GetFirstVertex() || !exitHits.line.GetFirstVertex()) return 0.0;
  const sPoint e = entryHits.line.GetFirstVertex()->Point, x = exitHits.line.GetFirstVertex()->Point;
  if (hitEntry) *hitEntry = e;
  if (hitExit) *hitExit = x;
  return Dist(e, x);
}

bool PlaceFilletCentreBetweenLines(Junction *junction, JunctionArm *, JunctionIslandArcGroup *fillet,
                                   const sPLine *lineA, double signA, const sPLine *lineB, double signB, double gap,
                                   bool trace) {
  if (!fillet || !lineA || !lineB || !HasVertices(*lineA) || !HasVertices(*lineB)) return false;
  ScratchLine a, b, hits;
  OffsetsPLine(&a.line, lineA, (fillet->OffsetA + fillet->FilletRadius + gap / 2.0) * signA);
  OffsetsPLine(&b.line, lineB, (fillet->OffsetB + fillet->FilletRadius + gap / 2.0) * signB);
  if (trace && junction) {
    if (sPLine *t = GetNextTraceLine(junction)) AppendPolylineVertices(t, &a.line, true);
    if (sPLine *t = GetNextTraceLine(junction)) AppendPolylineVertices(t, &b.line, true);
  }
  Intersect2sPLines(&hits.line, &a.line, &b.line, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  if (!hits.line.GetFirstVertex()) return false;
  fillet->Centre = hits.line.GetFirstVertex()->Point;
  fillet->Centre.z = 0.0;
  return true;
}

bool PlaceFilletCentreOnCrossLine(JunctionIslandArcGroup *fillet, const sPLine *line, double distance, double sign,
                                  const sPoint *p1, const sPoint *p2, bool) {
  if (!fillet || !line || !p1 || !p2) return false;
  if (distance == 0.0) {
    fillet->Centre = *p1;
    return false;
  }
  ScratchLine offset, hits;
  OffsetsPLine(&offset.line, line, sign * distance);
  const double reach = 1000.0 * (Dist(*p1, *p2) + std::fabs(distance)), direction = Angle(*p1, *p2);
  IntersectsPLineAndLine(&hits.line, &offset.line, Move(*p1, -reach, direction), Move(*p1, reach, direction), false,
                         nullptr, nullptr);
  if (!hits.line.GetFirstVertex()) return false;
  fillet->Centre = hits.line.GetFirstVertex()->Point;
  fillet->Centre.z = 0.0;
  return true;
}

int32_t MeasureCircleOffsetFromPolyline(const sPLine *line, const sPoint *centre, double radius, sPLineVertex **vertex,
                                        int32_t step, double *outOffset, double sign, sPoint *outPoint) {
  if (!line || !centre || !vertex || !outOffset || !outPoint) return 0;
  sPoint n{};
  sPLineVertex *v = nullptr;
  if (!Nearest(line, *centre, &n, &v, nullptr)) return 0;
  if (step < 0 && v && v->Prev) v = v->Prev;
  if (step >= 1 && v && v->Next) v = v->Next;
  *vertex = v;
  *outPoint = radius > 0.0001 ? Move(*centre, radius, Angle(*centre, n)) : *centre;
  *outOffset = Dist(*outPoint, n) * sign;
  return 1;
}

sPLineVertex *InsertPointAsVertex(sPLine *line, const sPoint *point, sPLineVertex *fromVertex, double tolerance) {
  if (!line || !point) return nullptr;
  for (sPLineVertex *v = fromVertex ? fromVertex : line->GetFirstVertex(); v; v = v->Next) {
    if (Dist(v->Point, *point) <= tolerance) return v;
    if (!v->Next) return nullptr;
    if (Dist(v->Point, v->Next->Point) > Dist(v->Point, *point)) {
      sPLineVertex *inserted = NewsPLineInsertedVertex(line, v, __FILE__, __LINE__);
      if (!inserted) return nullptr;
      inserted->Point = *point;
      inserted->Point.z = 0.0;
      // The point lies on a straight segment here: the two halves keep it straight.
      inserted->Bulge = 0.0;
      v->Bulge = 0.0;
      return inserted;
    }
  }
  return nullptr;
}

void AddIslandFilletArc(const JunctionIslandArcGroup *fillet, sPLine *line, bool prepend, double minimumRadius) {
  if (!fillet || !line || !(fillet->FilletRadius > minimumRadius)) return;
  AddBulgeArcToPolyline(&fillet->TangentPointA, &fillet->TangentPointB, &fillet->Centre, fillet->FilletRadius, line,
                        nullptr, prepend);
}

// ---- Validation ------------------------------------------------------------------------------------------

bool ValidateSplitterIsland(Junction *junction, JunctionArm *arm, bool checkSecondNoseCentre) {
  if (!junction || !arm) return false;
  JunctionIsland &island = arm->SplitterIsland;
  const JunctionIslandArcGroup *g = island.ArcGroups;
  const double A0 = g[0].OffsetA, B0 = g[0].OffsetB, R0 = g[0].FilletRadius;
  const double A1 = g[1].OffsetA, B1 = g[1].OffsetB, R1 = g[1].FilletRadius;
  const double A2 = g[2].OffsetA, B2 = g[2].OffsetB, R2 = g[2].FilletRadius;
  const double A3 = g[3].OffsetA, R3 = g[3].FilletRadius;
  auto fail = [&](uint32_t faults) {
    island.Flags3 = faults;
    return false;
  };
  // 1. Signs.
  if (A2 < 0.0) return fail(ISLANDFAULT_A2);
  if (B2 < 0.0) return fail(ISLANDFAULT_B2);
  if (A0 < 0.0) return fail(ISLANDFAULT_A0);
  if (B1 < 0.0) return fail(ISLANDFAULT_B1);
  if (B0 < -R0) return fail(ISLANDFAULT_B0);
  if (A1 < -R1) return fail(ISLANDFAULT_A1);
  // 2. Every centre on the island's side of both inner lines.
  const sPLine &entryLine = arm->CalculatedEntry.ExtendedInnerLine, &exitLine = arm->CalculatedExit.ExtendedInnerLine;
  const sPoint &entryIC = arm->EntryIntersect.IslandCentre, &exitIC = arm->ExitIntersect.IslandCentre;
  struct SideTest {
    const sPoint *centre;
    uint32_t entryCode, exitCode;
    bool run;
  } tests[] = {{&g[0].Centre, 65, 65, true},
               {&g[1].Centre, 136, 136, true},
               {&g[2].Centre, 288, 272, true},
               {&g[3].Centre, 288, 272, checkSecondNoseCentre}};
  for (const SideTest &t : tests) {
    if (!t.run) continue;
    if (TwoPointsOnSameSideOfPolyline(&entryLine, *t.centre, entryIC)) return fail(t.entryCode);
    if (TwoPointsOnSameSideOfPolyline(&exitLine, *t.centre, exitIC)) return fail(t.exitCode);
  }
  // 3. The nose clear of the circulatory carriageway and the corner circles.
  const double R = InscribedRadius(junction), D = Dist2(junction->Location, g[2].Centre);
  const auto sq = [](double v) { return v * v; };
  if (sq(R) >= D) return fail(48);
  if (sq(R + B0) > D) return fail(50);
  if (sq(R + A1) > D) return fail(52);
  if (sq(R + B0 + R0) > D) return fail(112);
  if (sq(R + A1 + R1) > D) return fail(176);
  if (sq(R + 2.0 * R0 + B0) > D) return fail(112);
  if (sq(R + 2.0 * R1 + A1) > D) return fail(176);
  // 4. Room for the nose between the corners.
  const double e0 = DistancePointToPolyline(&arm->AdjustedAlignment, &g[0].Centre);
  const double e1 = DistancePointToPolyline(&arm->AdjustedAlignment, &g[1].Centre);
  if (sq(R2 + B2 + A3 + R3) > sq(A0 + R0 + B1 + R1 + e0 + e1)) return fail(304);
  // 5. Each corner clear of the other side.
  const double f0 = DistancePointToPolyline(&exitLine, &g[0].Centre);
  const double f1 = DistancePointToPolyline(&entryLine, &g[1].Centre);
  if (R1 + B1 <= f0 && A0 + R0 <= f1) {
    island.Flags3 = 0;
    return true;
  }
  return fail(R0 + B0 <= R1 + B1 ? 136 : 65);
}

// ---- The island ------------------------------------------------------------------------------------------

namespace {

struct IslandContext {
  Junction *junction;
  JunctionArm *arm;
  JunctionIsland *island;
  double s, c, t, R, millimetre;
  bool singleNose;
  sPoint noseDirection;  // the alignment point at the island length: the nose end lies square to it
};

// Step 9: the entry side, from the nose to the entry corner.
void BuildEntrySide(IslandContext &x) {
  JunctionArm *arm = x.arm;
  JunctionIsland &island = *x.island;
  JunctionIslandArcGroup *g = island.ArcGroups;
  sPLine &work = island.ConstructionLines[ISLAND_EntryWorkLine];
  sPLine &kerb = island.EntryArc.KerbLine;
  AppendPolylineVertices(&work, &arm->CalculatedEntry.ExtendedInnerLine, true);
  const double R0 = g[0].FilletRadius, A0 = g[0].OffsetA, R2 = g[2].FilletRadius, B2 = g[2].OffsetB;
  const sPoint C0 = g[0].Centre;
  sPoint Cn = g[2].Centre;
  sPoint Fn{}, Fc{}, foot{};
  double sn = 0.0, sc = 0.0, sr = 0.0;
  sPLineVertex *vn = InsertFoot(&work, Cn, x.millimetre, &Fn, &sn);
  sPLineVertex *vc = InsertFoot(&work, C0, x.millimetre, &Fc, &sc);
  sPLineVertex *vr = nullptr;
  Nearest(&work, arm->EntryIntersect.ReferencePoint[0], &foot, &vr, &sr);
  const bool reference = vr && sr > sn;
  sPoint nose{}, corner{};
  const bool follow = (island.Flags & kIslandEntryFollows) != 0;
  if (follow && island.EntryArc.Radius == 0.0) {
    sPLineVertex *vertices[5];
    double offsets[5];
    int32_t n = 0;
    vertices[n] = work.GetFirstVertex();
    offsets[n++] = x.s * B2;
    if (vn) {
      vertices[n] = vn;
      offsets[n++] = x.s * B2;
    } else {
      sPoint p{};
      double o = 0.0;
      MeasureCircleOffsetFromPolyline(&work, &Cn, R2, &vertices[n], 0, &o, x.s, &p);
      offsets[n++] = o;
    }
    if (reference) {
      vertices[n] = vr;
      offsets[n++] = x.s * B2;
    }
    if (!reference && vc) {
      vertices[n] = vc;
      offsets[n++] = x.s * A0;
    } else {
      sPoint p{};
      double o = 0.0;
      MeasureCircleOffsetFromPolyline(&work, &C0, R0, &vertices[n], 0, &o, x.s, &p);
      offsets[n++] = o;
    }
    vertices[n] = work.GetLastVertex();
    offsets[n++] = x.s * A0;
    ScratchLine piece;
    VariableOffsetPolyline(&piece.line, nullptr, vertices, offsets, n, x.t, nullptr, 0);
    Nearest(&piece.line, Cn, &nose, nullptr, nullptr);
    Nearest(&piece.line, C0, &corner, nullptr, nullptr);
    TrimPolylineAtPoint(&piece.line, &nose, false, true);
    TrimPolylineAtPoint(&piece.line, &corner, true, true);
    AppendPolylineVertices(&kerb, &piece.line, true);
  } else {
    // The arc or the straight side, after the constant stretch to a counting reference point.
    sPoint last = Fn;
    if (reference) {
      AppendConstantStretch(vn, vr, x.s * B2, &kerb, &last);
    }
    bool built = false;
    if (follow && island.EntryArc.Radius > 0.0) {
      if (reference) Cn = Move(last, R2, Angle(arm->EntryIntersect.IslandCentre, g[2].Centre));
      ScratchLine arc;
      built = AppendSideArc(Cn, R2, C0, R0, island.EntryArc.Radius, x.s, x.c, &arc.line, &nose, &corner);
      if (built) {
        AppendPolylineVertices(&kerb, &arc.line, true);
        if (reference) nose = Move(g[2].Centre, R2, Angle(g[2].Centre, Fn));
      }
    }
    if (!built) {
      Cn = reference ? Move(last, R2, Angle(arm->EntryIntersect.IslandCentre, last)) : g[2].Centre;
      AppendStraightSide(Cn, R2, C0, R0, x.s, x.c, &kerb, &nose, &corner);
    }
  }
  g[2].TangentPointB = nose;
  g[0].TangentPointA = corner;
}

// Step 10: the exit side, from the exit corner to the nose.
void BuildExitSide(IslandContext &x) {
  JunctionArm *arm = x.arm;
  JunctionIsland &island = *x.island;
  JunctionIslandArcGroup *g = island.ArcGroups;
  sPLine &work = island.ConstructionLines[ISLAND_ExitWorkLine];
  sPLine &kerb = island.ExitArc.KerbLine;
  AppendPolylineVertices(&work, &arm->CalculatedExit.ExtendedInnerLine, false);
  JunctionIslandArcGroup &noseFillet = x.singleNose ? g[ISLAND_Nose] : g[ISLAND_SecondNose];
  const double R1 = g[1].FilletRadius, B1 = g[1].OffsetB, Rn = noseFillet.FilletRadius, An = noseFillet.OffsetA;
  const sPoint C1 = g[1].Centre;
  sPoint Cn = noseFillet.Centre;
  sPoint F1{}, Fn{}, foot{};
  double s1 = 0.0, sn = 0.0, sr = 0.0;
  sPLineVertex *v1 = InsertFoot(&work, C1, x.millimetre, &F1, &s1);
  sPLineVertex *vn = InsertFoot(&work, Cn, x.millimetre, &Fn, &sn);
  sPLineVertex *vr = nullptr;
  Nearest(&work, arm->ExitIntersect.ReferencePoint[0], &foot, &vr, &sr);
  const bool reference = vr && sn > sr;
  sPoint corner{}, nose{};
  const bool follow = (island.Flags & kIslandExitFollows) != 0;
  if (follow && island.ExitArc.Radius == 0.0) {
    sPLineVertex *vertices[5];
    double offsets[5];
    int32_t n = 0;
    vertices[n] = work.GetFirstVertex();
    offsets[n++] = x.s * B1;
    if (v1) {
      vertices[n] = v1;
      offsets[n++] = x.s * B1;
    } else {
      sPoint p{};
      double o = 0.0;
      MeasureCircleOffsetFromPolyline(&work, &C1, R1, &vertices[n], 0, &o, x.s, &p);
      offsets[n++] = o;
    }
    if (reference) {
      vertices[n] = vr;
      offsets[n++] = x.s * An;
    }
    if (!reference && vn) {
      vertices[n] = vn;
      offsets[n++] = x.s * An;
    } else {
      sPoint p{};
      double o = 0.0;
      MeasureCircleOffsetFromPolyline(&work, &Cn, Rn, &vertices[n], 0, &o, x.s, &p);
      offsets[n++] = o;
    }
    vertices[n] = work.GetLastVertex();
    offsets[n++] = x.s * An;
    ScratchLine piece;
    VariableOffsetPolyline(&piece.line, nullptr, vertices, offsets, n, x.t, nullptr, 0);
    Nearest(&piece.line, C1, &corner, nullptr, nullptr);
    Nearest(&piece.line, Cn, &nose, nullptr, nullptr);
    TrimPolylineAtPoint(&piece.line, &corner, false, true);
    TrimPolylineAtPoint(&piece.line, &nose, true, true);
    AppendPolylineVertices(&kerb, &piece.line, true);
  } else {
    if (reference && vr) Cn = Move(foot, Rn + An, Angle(arm->ExitIntersect.IslandCentre, foot));
    bool built = false;
    if (follow && island.ExitArc.Radius > 0.0) {
      built = AppendSideArc(C1, R1, Cn, Rn, island.ExitArc.Radius, x.s, x.c, &kerb, &corner, &nose);
    }
    if (!built) AppendStraightSide(C1, R1, Cn, Rn, x.s, x.c, &kerb, &corner, &nose);
    if (reference) {
      sPoint last{};
      AppendConstantStretch(vr, vn, x.s * An, &kerb, &last);
      nose = Move(noseFillet.Centre, Rn, Angle(noseFillet.Centre, Fn));
    }
  }
  g[1].TangentPointB = corner;
  noseFillet.TangentPointA = nose;
}

// Step 11: the roundabout end, from the entry corner to the exit corner.
void BuildRoundaboutEnd(IslandContext &x) {
  Junction *junction = x.junction;
  JunctionArm *arm = x.arm;
  JunctionIsland &island = *x.island;
  JunctionIslandArcGroup *g = island.ArcGroups;
  sPLine &kerb = island.ICDArc.KerbLine;
  const sPoint C0 = g[0].Centre, C1 = g[1].Centre;
  const double R0 = g[0].FilletRadius, R1 = g[1].FilletRadius, B0 = g[0].OffsetB, A1 = g[1].OffsetA;
  sPoint T0{}, T1{};
  bool built = false;
  if ((island.Flags & kIslandEndFollows) && island.ICDArc.Radius == 0.0) {
    ScratchLine reference, piece;
    AddArcVerticesToPolyline(&arm->EntryIntersect.LineIntersect, &arm->ExitIntersect.LineIntersect, &junction->Location,
                             0.1 * MelbrinCadEntity::_1m(junction), &reference.line, 0.0, false, 0, false, 0.0);
    sPoint f0{}, f1{};
    sPLineVertex *v0 = InsertFoot(&reference.line, C0, x.millimetre, &f0, nullptr);
    sPLineVertex *v1 = InsertFoot(&reference.line, C1, x.millimetre, &f1, nullptr);
    if (v0 && v1 && v0 != v1) {
      sPLineVertex *vertices[4] = {reference.line.GetFirstVertex(), v0, v1, reference.line.GetLastVertex()};
      const double offsets[4] = {x.s * B0, x.s * B0, x.s * A1, x.s * A1};
      if (VariableOffsetPolyline(&piece.line, nullptr, vertices, offsets, 4, x.t, nullptr, 0) == 1) {
        Nearest(&piece.line, C0, &T0, nullptr, nullptr);
        Nearest(&piece.line, C1, &T1, nullptr, nullptr);
        TrimPolylineAtPoint(&piece.line, &T0, false, true);
        TrimPolylineAtPoint(&piece.line, &T1, true, true);
        AppendPolylineVertices(&kerb, &piece.line, true);
        built = true;
      }
    }
  } else if ((island.Flags & kIslandEndFollows) && island.ICDArc.Radius > 0.0) {
    built = AppendSideArc(C0, R0, C1, R1, island.ICDArc.Radius, x.s, x.c, &kerb, &T0, &T1);
  }
  if (!built) {
    if (std::fabs(R0 - R1) < MelbrinCadEntity::_1cm(junction)) {
      const double a = Angle(C0, C1) - x.s * GEN_HALF_PI;
      T0 = Move(C0, R0, a);
      T1 = Move(C1, R1, a);
    } else if (R0 > R1) {
      sPoint p1{}, p2{}, q1{}, q2{};
      CircleTangentPoints(&C0, R1, &C1, &p1, &p2);
      T0 = Move(C0, R0, Angle(C0, x.s > 0.0 ? p1 : p2));
      CircleTangentPoints(&C1, R1, &T0, &q1, &q2);
      T1 = x.s > 0.0 ? q2 : q1;
    } else {
      sPoint p1{}, p2{}, q1{}, q2{};
      CircleTangentPoints(&C1, R0, &C0, &p1, &p2);
      T1 = Move(C1, R1, Angle(C1, x.s > 0.0 ? p2 : p1));
      CircleTangentPoints(&C0, R0, &T1, &q1, &q2);
      T0 = x.s > 0.0 ? q1 : q2;
    }
    AddLineVerticesToPolyline(&T0, &T1, x.c, &kerb, false);
  }
  g[0].TangentPointB = T0;
  g[1].TangentPointA = T1;
}

// The single nose centre where the island's two sides meet: the exit line offset by -s (A2 + R2) and the
// entry line by s (B2 + R2) crossed. Of several meeting points the nose takes the one nearest the mouth
// (the largest station along the entry line, which runs in towards the roundabout): the raised island is
// the part of the reservation next to the mouth, and where a reservation exactly as wide as the offsets
// makes the two offset lines run together, every shared vertex meets and only the one where they part
// ends the island without a kerb of no width out along the reservation. False and the centre unchanged
// when the offsets do not meet.
bool PlaceSingleNoseWhereSidesMeet(IslandContext &x, JunctionIslandArcGroup *nose, const sPLine &exitLine,
                                   const sPLine &entryLine) {
  if (!HasVertices(exitLine) || !HasVertices(entryLine)) return false;
  ScratchLine a, b, hits;
  OffsetsPLine(&a.line, &exitLine, -x.s * (nose->OffsetA + nose->FilletRadius));
  OffsetsPLine(&b.line, &entryLine, x.s * (nose->OffsetB + nose->FilletRadius));
  Intersect2sPLines(&hits.line, &a.line, &b.line, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  const sPLineVertex *best = nullptr;
  double bestAlong = 0.0;
  for (const sPLineVertex *h = hits.line.GetFirstVertex(); h; h = h->Next) {
    sPoint foot{};
    double along = 0.0;
    if (!Nearest(&b.line, h->Point, &foot, nullptr, &along)) continue;
    if (!best || along > bestAlong) {
      best = h;
      bestAlong = along;
    }
  }
  if (!best) return false;
  nose->Centre = best->Point;
  nose->Centre.z = 0.0;
  return true;
}

// Step 7: the nose centres. False when the single-nose fallback cannot project onto the alignment.
bool PlaceNose(IslandContext &x, double L) {
  Junction *junction = x.junction;
  JunctionArm *arm = x.arm;
  JunctionIsland &island = *x.island;
  JunctionIslandArcGroup *g = island.ArcGroups;
  island.Flags &= ~(kIslandAutomaticNose | kIslandOpenNose);
  island.Flags2 &= ~kIslandNosePlaced;
  const double R2 = g[2].FilletRadius;
  double &A2 = g[2].OffsetA, &B2 = g[2].OffsetB;
  double &R3 = g[3].FilletRadius;
  const double A3 = g[3].OffsetA, B3 = g[3].OffsetB;
  const sPLine &entryLine = arm->CalculatedEntry.ExtendedInnerLine, &exitLine = arm->CalculatedExit.ExtendedInnerLine;
  double m = 0.0;
  sPoint hitEntry{}, hitExit{}, Q{};
  if (L > 0.0) {
    R3 = R2;
    const double w = MeasureArmWidthAtDistance(junction, arm, L - R2, &hitEntry, &hitExit, &Q, nullptr);
    if (w < R2 + B2 + A3 + R3) {
      island.Flags |= kIslandAutomaticNose;
      A2 = w - (2.0 * R2 + B2);
      if (A2 < 0.0) {
        B2 += A2;
        A2 = 0.0;
      }
      A2 = std::max(0.0, A2);
      B2 = std::max(0.0, B2);
      m = 0.0;
    }
  } else {
    island.Flags |= kIslandAutomaticNose;
    const sPLine &entryShort = arm->CalculatedEntry.ShortInnerLine, &exitShort = arm->CalculatedExit.ShortInnerLine;
    const sPLineVertex *ef = entryShort.GetFirstVertex(), *xf = exitShort.GetFirstVertex();
    const bool entryFarther = ef && (!xf || Dist2(ef->Point, junction->Location) > Dist2(xf->Point, junction->Location));
    const sPLineVertex *first = entryFarther ? ef : xf;
    const sPLine &other = entryFarther ? arm->CalculatedExit.InnerDefinitionLine : arm->CalculatedEntry.InnerDefinitionLine;
    if (first) {
      const double d = DistancePointToPolyline(&other, &first->Point);
      m = d * d;
    }
  }
  x.singleNose = (island.Flags & kIslandAutomaticNose) != 0;
  // The island runs open along the central reservation to the blend point only where the reservation
  // leaves it a width of its own: a reservation no wider than the nose's offsets and fillet (up to a
  // millimetre, the smallest size the island draws) would give two kerbs running along the same line out
  // and back, bounding nothing. The raised island then ends where its sides meet and the reservation
  // beyond it is painted only.
  const double openWidth = 2.0 * R2 + A2 + B3 + x.millimetre;
  if (!x.singleNose) {
    PlaceFilletCentreOnCrossLine(&g[2], &entryLine, B2 + R2, x.s, &hitEntry, &hitExit, false);
    PlaceFilletCentreOnCrossLine(&g[3], &exitLine, R3 + A3, -x.s, &hitExit, &hitEntry, false);
    x.noseDirection = Q;
  } else if (m > openWidth * openWidth && arm->CalculatedExit.InnerDefinitionLine.GetFirstVertex() &&
             arm->CalculatedEntry.InnerDefinitionLine.GetFirstVertex()) {
    g[2].Centre = Move(arm->CalculatedExit.InnerDefinitionLine.GetFirstVertex()->Point, A2 + R2,
                       arm->BlendPointAngle - x.s * GEN_HALF_PI);
    g[3].Centre = Move(arm->CalculatedEntry.InnerDefinitionLine.GetFirstVertex()->Point, R2 + B3,
                       arm->BlendPointAngle + x.s * GEN_HALF_PI);
    island.Flags |= kIslandOpenNose;
  } else if (PlaceSingleNoseWhereSidesMeet(x, &g[2], exitLine, entryLine)) {
    g[3].Centre = g[2].Centre;
  } else {
    const double gap = arm->RoadCentreGapWidth;
    if (PlaceFilletCentreBetweenLines(junction, arm, &g[2], &arm->CalculatedExit.InnerDefinitionLine, -x.s,
                                      &arm->CalculatedEntry.InnerDefinitionLine, x.s, gap, false)) {
      sPoint N{};
      sPLineVertex *V = nullptr;
      if (!Nearest(&arm->AdjustedAlignment, g[2].Centre, &N, &V, nullptr) || !V) return false;
      const sPLineVertex *before = V->Prev ? V->Prev : V, *after = V->Next ? V->Next : V;
      const double a = Angle(before->Point, after->Point);
      g[2].Centre = Move(N, gap / 2.0, a + x.s * GEN_HALF_PI);
      g[3].Centre = Move(N, gap / 2.0, a - x.s * GEN_HALF_PI);
    }
  }
  island.Flags2 |= kIslandNosePlaced;
  return true;
}

}  // namespace

bool CalculateSplitterIsland(Junction *junction, JunctionArm *arm) {
  if (!junction || !arm) return false;
  JunctionIsland &island = arm->SplitterIsland;
  // 1. Every line rebuilt.
  for (JunctionIslandArc *side : {&island.EntryArc, &island.ExitArc, &island.ICDArc}) Empty(&side->KerbLine);
  // The centre line too: an island that stops early keeps no centre line of an earlier shape.
  for (sPLine &line : island.ConstructionLines) Empty(&line);
  Empty(&island.KerbLine0);
  Empty(&island.KerbLine1);
  const double f = JunctionUnitFactor(junction);
  IslandContext x{junction, arm, &island, DrivingSideFactor(junction), GetArmCurbWidth(junction, arm), 1000.0 * f / 10.0,
                  InscribedRadius(junction), MelbrinCadEntity::_1mm(junction), false, sPoint{}};
  // 2. An island needs an entry and an exit.
  JunctionRoundabout *r = Roundabout(junction);
  if (arm->EffectiveTotalEntryLanes(false) < 1 || (arm->Flags & ARM_NoEntry)) return true;
  if (arm->EffectiveTotalExitLanes(r, false) < 1 || (arm->Flags & ARM_NoExit)) return true;
  // 3. The width at the mouth.
  island.Flags &= ~(kIslandTooNarrow | kIslandInvalid | kIslandStaleBit);
  JunctionIslandArcGroup *g = island.ArcGroups;
  const double R0 = g[0].FilletRadius, R1 = g[1].FilletRadius;
  const double need = R0 + g[0].OffsetA + g[1].OffsetB + R1 + std::max(R0, R1);
  if (need * need > Dist2(arm->EntryIntersect.IslandIntersect, arm->ExitIntersect.IslandIntersect)) {
    island.Flags |= kIslandTooNarrow;
    return false;
  }
  // 4. An island length beyond the blend point counts as automatic.
  double L = std::max(0.0, island.IslandLength);
  if (L > 0.0 && (x.R + L) * (x.R + L) > Dist2(junction->Location, arm->BlendPoint)) L = 0.0;
  // 5. and 6. The mouth line and the corner centres.
  sPLine &mouth = island.ConstructionLines[ISLAND_MouthLine];
  BuildArmEntryToExitLine(junction, arm, &mouth, 2);
  const sPLine &entryLine = arm->CalculatedEntry.ExtendedInnerLine, &exitLine = arm->CalculatedExit.ExtendedInnerLine;
  PlaceFilletCentreBetweenLines(junction, arm, &g[0], &entryLine, x.s, &mouth, x.s, 0.0, false);
  PlaceFilletCentreBetweenLines(junction, arm, &g[1], &mouth, x.s, &exitLine, -x.s, 0.0, false);
  // 7. The nose.
  if (!PlaceNose(x, L)) return true;
  // 8. Validity.
  if (!r || !ValidateSplitterIsland(junction, arm, !x.singleNose)) {
    island.Flags |= kIslandInvalid;
    sPLine &k = island.KerbLine1;
    k.Add(&g[0].Centre, 0.0, 0, 0, nullptr);
    k.Add(&g[2].Centre, 0.0, 0, 0, nullptr);
    if (!x.singleNose) k.Add(&g[3].Centre, 0.0, 0, 0, nullptr);
    k.Add(&g[1].Centre, 0.0, 0, 0, nullptr);
    k.Add(&g[0].Centre, 0.0, 0, 0, nullptr);
    return false;
  }
  // 9. to 11. The three sides.
  BuildEntrySide(x);
  BuildExitSide(x);
  BuildRoundaboutEnd(x);
  // 12. The fillets' reference lines.
  sPLine *entryWork = &island.ConstructionLines[ISLAND_EntryWorkLine], *exitWork = &island.ConstructionLines[ISLAND_ExitWorkLine];
  g[0].LineA = entryWork;
  g[0].LineB = &mouth;
  g[1].LineA = &mouth;
  g[1].LineB = exitWork;
  for (int32_t i : {ISLAND_Nose, ISLAND_SecondNose}) {
    g[i].LineA = exitWork;
    g[i].LineB = entryWork;
  }
  // 13. The centre line.
  Empty(&island.ConstructionLines[ISLAND_CentreLine]);
  if (!IsJunctionBeingDragged(junction)) BuildSplitterIslandCentreLine(junction, arm, nullptr);
  // 14. The corner arcs.
  const double minimum = MelbrinCadEntity::_1mm(junction);
  AddIslandFilletArc(&g[0], &island.EntryArc.KerbLine, false, minimum);
  AddIslandFilletArc(&g[1], &island.ICDArc.KerbLine, false, minimum);
  // 15. The nose.
  sPLine &exitKerb = island.ExitArc.KerbLine;
  const double R2 = g[2].FilletRadius, R3 = g[3].FilletRadius;
  if (!x.singleNose && R2 + R3 > 0.0) {
    const double a = Angle(arm->IntersectPoint, x.noseDirection);
    g[2].TangentPointA = Move(g[2].Centre, R2, a);
    g[3].TangentPointB = Move(g[3].Centre, R3, a);
    AddIslandFilletArc(&g[3], &exitKerb, false, minimum);
    if (!(R3 > minimum)) AppendPointToPolyline(&exitKerb, &g[3].TangentPointB, false);
    AddIslandFilletArc(&g[2], &exitKerb, false, minimum);
    if (!(R2 > minimum)) {
      AppendPointToPolyline(&exitKerb, &g[2].TangentPointA, false);
      if (const sPLineVertex *first = island.EntryArc.KerbLine.GetFirstVertex())
        AppendPointToPolyline(&exitKerb, &first->Point, false);
    }
  } else if (!x.singleNose) {
    if (const sPLineVertex *first = island.EntryArc.KerbLine.GetFirstVertex())
      AppendPointToPolyline(&exitKerb, &first->Point, false);
    g[2].TangentPointA = g[2].TangentPointB = g[2].Centre;
    g[3].TangentPointA = g[3].TangentPointB = g[3].Centre;
  } else if (!(island.Flags & kIslandOpenNose)) {
    AddIslandFilletArc(&g[2], &exitKerb, false, minimum);
    if (!(R2 > minimum)) {
      if (const sPLineVertex *first = island.EntryArc.KerbLine.GetFirstVertex())
        AppendPointToPolyline(&exitKerb, &first->Point, false);
    }
  }
  // 16. The outline.
  AppendPolylineVertices(&island.KerbLine0, &island.EntryArc.KerbLine, true);
  JoinsPLines(&island.KerbLine0, &island.ICDArc.KerbLine, 0, 0);
  JoinsPLines(&island.KerbLine0, &exitKerb, 0, 0);
  // 17. The construction trace: each corner's tangent points with its centre between them.
  if ((junction->TraceFlags & 0x1000u)) {
    if (sPLine *trace = GetNextTraceLine(junction)) {
      auto add = [trace](const JunctionIslandArcGroup &f) {
        AppendPointToPolyline(trace, &f.TangentPointA, false);
        AppendPointToPolyline(trace, &f.Centre, false);
        AppendPointToPolyline(trace, &f.TangentPointB, false);
      };
      add(g[0]);
      add(g[1]);
      if (L > 0.0) add(g[3]);
      add(g[2]);
      AppendPointToPolyline(trace, &g[0].Centre, false);
    }
  }
  return true;
}

void BuildSplitterIslandCentreLine(Junction *junction, JunctionArm *arm, sPLine *trace) {
  if (!junction || !arm) return;
  JunctionIsland &island = arm->SplitterIsland;
  sPLine &centre = island.ConstructionLines[ISLAND_CentreLine];
  sPLine *entry = &island.EntryArc.KerbLine;
  ScratchLine exit;
  AppendPolylineVertices(&exit.line, &island.ExitArc.KerbLine, false);
  if (!HasVertices(*entry) || !HasVertices(exit.line)) return;
  const double step = MelbrinCadEntity::_1m(junction);
  sPoint P = entry->GetFirstVertex()->Point, Q = exit.line.GetFirstVertex()->Point;
  // A bound on the walk: both sides together, in metre steps, and a few more.
  const double longest = std::max(sPLineLength(entry, nullptr), sPLineLength(&exit.line, nullptr));
  const int32_t limit = int32_t(std::min(1e6, longest / step + 4.0));
  for (int32_t i = 0; i <= limit; ++i) {
    const sPoint mid{(P.x + Q.x) / 2.0, (P.y + Q.y) / 2.0, 0.0};
    AppendPointToPolyline(&centre, &mid, false);
    if (trace) {
      AppendPointToPolyline(trace, &P, false);
      AppendPointToPolyline(trace, &Q, false);
      AppendPointToPolyline(trace, &P, false);
    }
    const double d = step * (i + 1);
    sPoint p{}, q{};
    if (GetPointAlongOnsPLine(entry, nullptr, 0.0, 0, 0, d, nullptr, nullptr, &p, nullptr) != 1) break;
    if (GetPointAlongOnsPLine(&exit.line, nullptr, 0.0, 0, 0, d, nullptr, nullptr, &q, nullptr) != 1) break;
    P = p;
    Q = q;
  }
  const sPLineVertex *first = centre.GetFirstVertex();
  if (!first) return;
  if (!(island.Flags & kIslandOpenNose) && first->Next) {
    const sPoint ahead = Move(first->Point, island.ArcGroups[ISLAND_Nose].FilletRadius, Angle(first->Next->Point, first->Point));
    PrependPointToPolyline(&centre, &ahead);
  }
  const sPLineVertex *last = centre.GetLastVertex();
  if (!last || !last->Prev) return;
  ScratchLine hits;
  const sPoint end = Move(last->Point, 250.0 * MelbrinCadEntity::_1m(junction), Angle(last->Prev->Point, last->Point));
  IntersectsPLineAndLine(&hits.line, &island.ICDArc.KerbLine, last->Point, end, false, nullptr, nullptr);
  if (hits.line.GetFirstVertex()) AppendPointToPolyline(&centre, &hits.line.GetFirstVertex()->Point, false);
}
