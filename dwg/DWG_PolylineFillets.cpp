/*
** Corner fillets and the end-to-circle join arc (see DWG_PolylineFillets.h). Owns no record: the
** circle points and the arc's chord points live in temporary polylines dropped on every path.
*/
#include "dwg/DWG_PolylineFillets.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineWalks.h"
#include "general/GEN_CIRCLES.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_TOLERANCE.h"

#include <cfloat>
#include <cmath>

namespace {

// The smallest cosine between a leg and the chord that continues it: about 16 degrees.
constexpr double kSmoothJoinCosine = 0.961262;

double PlanDot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }

// The plan unit vector from -> to; zero when they coincide in plan.
sPoint UnitFromTo(const sPoint &from, const sPoint &to) {
  sPoint u{to.x - from.x, to.y - from.y, 0.0};
  const double length = std::hypot(u.x, u.y);
  if (length > 0.0) {
    u.x /= length;
    u.y /= length;
  }
  return u;
}

// A point of a circle search becomes a vertex after the segment start it was found on (bulge 0).
sPLineVertex *InsertCirclePoint(sPLine *P, sPLineVertex *segment, const sPoint &point) {
  if (!segment || !P->VertexBelongs(segment)) return nullptr;
  sPLineVertex *v = NewsPLineInsertedVertex(P, segment, __FILE__, __LINE__);
  if (!v) return nullptr;
  v->Point = point;
  v->Bulge = 0.0;
  return v;
}

// The vertex of P from `from` through `to` nearest to the point in plan; the search stops early at a
// vertex at the point (within the rounding of the coordinates).
sPLineVertex *NearestVertexBetween(sPLineVertex *from, const sPLineVertex *to, const sPoint &point) {
  sPLineVertex *best = nullptr;
  double bestDistance = 0.0;
  for (sPLineVertex *v = from; v; v = v->Next) {
    const double d = Distance2DSQRD(&v->Point, &point);
    if (!best || d < bestDistance) {
      best = v;
      bestDistance = d;
    }
    if (PlanPointsCoincide(&v->Point, &point, 0.0) || v == to) break;
  }
  return best;
}

// The three-step body of the fillet once V1 and V2 are vertices; the arc polyline belongs to the caller.
bool FilletBetween(sPLine *P, sPLineVertex *C, sPLineVertex *V1, sPLineVertex *V2, const sPoint &t1, const sPoint &t2,
                   double radius, sPLine *arc) {
  if (!V1->Next || !V2->Next || V1->Bulge != 0.0 || V2->Bulge != 0.0) return false;
  sPoint X;
  if (Intersect2Lines2D(&V1->Point, &V1->Next->Point, &V2->Point, &V2->Next->Point, &X) == 0) return false;
  const sPoint u1 = UnitFromTo(V1->Point, X);
  const sPoint u2 = UnitFromTo(X, V2->Point);
  const double dot1 = PlanDot(t1, u1), dot2 = PlanDot(t2, u2);
  if (!(dot1 >= 0.5 && dot1 <= 1.00000001) || !(dot2 >= 0.5 && dot2 <= 1.00000001)) return false;

  // The tangent points are worked from the legs' meeting X, whose rounding grows as the corner flattens
  // (a few steps of its coordinates over the sine of the turn): an arc end within that of A (of B), as
  // well as within the length rule of the radius, is A (B).
  const double sine = std::fabs(u1.x * u2.y - u1.y * u2.x);
  const double meetingRounding = sine > 0.0 ? 4.0 * DBL_EPSILON * PlanMagnitude({&X}) / sine : 0.0;
  auto coincide = [&](const sPoint &p, const sPoint &q) {
    return Distance2D(&p, &q) <= LengthTolerance(radius, PlanMagnitude({&p, &q})) + meetingRounding;
  };

  sPoint centre, T1, T2;
  if (!ArcFromIntersectingLinesAndRadius(&X, &V1->Point, &V2->Point, radius, &centre, &T1, nullptr, &T2)) return false;

  sPLineVertex *A = NearestVertexBetween(P->GetFirstVertex(), C, T1);
  sPLineVertex *B = NearestVertexBetween(C, nullptr, T2);
  if (!A || !B) return false;
  if (PlanDot(sPoint{T1.x - A->Point.x, T1.y - A->Point.y, 0.0}, t1) < 0.0) A = A->Prev;
  if (PlanDot(sPoint{B->Point.x - T2.x, B->Point.y - T2.y, 0.0}, t1) < 0.0) B = B->Next;
  if (!A || !B) return false;

  sPoint direction;
  PolylineSegmentTangentSPoint(&V1->Point, &V1->Next->Point, V1->Bulge, false, &direction);
  // Chords of a tenth of a radian, and an end within a tenth of a chord: sizes of the fillet itself, so
  // that the arc has as many points in every unit of the drawing.
  // The end tolerance never reaches back to the start: an arc shorter than a chord (a shallow corner)
  // still runs from T1 to T2.
  const double step = kArcChordAngle * radius;
  const double endTolerance = std::fmin(0.1 * step, 0.5 * Distance2D(&T1, &T2));
  if (!AddArcChordsTosPLine(&centre, &T1, &T2, &direction, step, arc, endTolerance, false, nullptr)) return false;
  const sPLineVertex *first = arc->GetFirstVertex();
  const sPLineVertex *last = arc->GetLastVertex();
  if (!first || !last) return false;

  // Without a chord arriving at A (leaving B) the leg's own tangent stands for it. An arc end at A (at B)
  // by the length rule of the radius has no direction from it and is ahead.
  const sPoint dIn = A->Prev ? UnitFromTo(A->Prev->Point, A->Point) : t1;
  const sPoint dOut = B->Next ? UnitFromTo(B->Point, B->Next->Point) : t2;
  const bool startAhead =
      coincide(first->Point, A->Point) || PlanDot(dIn, UnitFromTo(A->Point, first->Point)) > kSmoothJoinCosine;
  const bool endAhead =
      coincide(B->Point, last->Point) || PlanDot(dOut, UnitFromTo(last->Point, B->Point)) > kSmoothJoinCosine;
  if (!startAhead || !endAhead) return false;
  // A tangent point that stays in P as A (or B) is not put in a second time: whether A lies a rounding
  // step before T1 or after it (and so stays or goes) depends on the unit and the placement.
  // At a shallow corner both may stay, and the fillet is the chord from A to B.
  if (arc->Vertexes() > 0 && coincide(arc->GetFirstVertex()->Point, A->Point))
    DropsPLineVertex(arc->GetFirstVertex());
  if (arc->Vertexes() > 0 && coincide(arc->GetLastVertex()->Point, B->Point))
    DropsPLineVertex(arc->GetLastVertex());
  if (arc->Vertexes() > 0) return ReplacesPLineSection(P, A, B, arc);
  const sPLineVertex *v = A;
  while (v && v != B) v = v->Next;
  if (!v || A == B) return false;
  while (A->Next != B) DropsPLineVertex(A->Next);
  return true;
}

}  // namespace

bool FilletsPLineCornerNearVertex(sPLine *P, sPLineVertex *vertex, double radius) {
  if (!P || !vertex || !(radius > 0.0)) return false;
  sPLineVertex *candidates[3] = {vertex->Prev, vertex, vertex->Prev ? vertex->Prev->Prev : nullptr};
  sPLineVertex *C = nullptr;
  double theta = -1.0;
  for (sPLineVertex *candidate : candidates) {
    if (!candidate) continue;
    const double deflection = std::fabs(GetsPLineVertexDeflection(candidate));
    if (deflection > theta) {
      theta = deflection;
      C = candidate;
    }
  }
  if (!C || !C->Prev || !C->Next) return false;
  sPoint t1, t2;
  PolylineSegmentTangentSPoint(&C->Prev->Point, &C->Point, C->Prev->Bulge, false, &t1);
  PolylineSegmentTangentSPoint(&C->Point, &C->Next->Point, C->Bulge, true, &t2);

  const double tangentLength = radius / std::tan((GEN_PI - theta) / 2.0);
  sPLine points;
  const int32_t count = IntersectsPLineAndCircle(&points, P, C->Point, tangentLength, nullptr, nullptr);
  sPoint p1, p2;
  sPLineVertex *segment1 = nullptr, *segment2 = nullptr;
  bool found = false;
  if (count == 2) {
    const sPLineVertex *a = points.GetFirstVertex();
    const sPLineVertex *b = a->Next;
    p1 = a->Point;
    p2 = b->Point;
    segment1 = static_cast<sPLineVertex *>(a->UserPointer);
    segment2 = static_cast<sPLineVertex *>(b->UserPointer);
    found = true;
  } else if (count > 2) {
    const sPoint back{-t1.x, -t1.y, 0.0};
    found = FindNearestIntersectPointInListToVector(&points, count, &C->Point, &back, &p1, nullptr) &&
            FindNearestIntersectPointInListToVector(&points, count, &C->Point, &t2, &p2, nullptr);
    // The list vertex chosen carries the segment in its user pointer; find it by its point.
    for (const sPLineVertex *v = points.GetFirstVertex(); found && v; v = v->Next) {
      if (!segment1 && v->Point.x == p1.x && v->Point.y == p1.y) segment1 = static_cast<sPLineVertex *>(v->UserPointer);
      if (!segment2 && v->Point.x == p2.x && v->Point.y == p2.y) segment2 = static_cast<sPLineVertex *>(v->UserPointer);
    }
  }
  DropsPLineVertexList(&points);
  if (!found) return false;
  sPLineVertex *V1 = InsertCirclePoint(P, segment1, p1);
  if (!V1) return false;
  sPLineVertex *V2 = InsertCirclePoint(P, segment2, p2);
  if (!V2) return false;

  sPLine arc;
  const bool replaced = FilletBetween(P, C, V1, V2, t1, t2, radius, &arc);
  DropsPLineVertexList(&arc);
  return replaced;
}

bool PolylineEndToCircleJoinArc(const sPLine *P, bool atStart, const sPoint &centre, double radius, const bool *side,
                                sPoint &joinStart, sPoint &arcMid, sPoint &joinEnd, bool &straight) {
  if (!P || !(radius > 0.0)) return false;
  straight = false;
  const sPLineVertex *E = atStart ? P->GetFirstVertex() : P->GetLastVertex();
  if (!E) return false;
  sPoint N;
  const bool haveNormal = atStart ? PolylineSegmentNormal(E, E->Next, true, false, &N)
                                  : (E->Prev && PolylineSegmentNormal(E->Prev, E, false, false, &N));
  if (!haveNormal) return false;
  joinStart = E->Point;
  sPoint F;
  if (!ProjectedPointOntoLineVec2D(&E->Point, &N, &centre, &F)) return false;
  const double d1 = std::hypot(centre.x - F.x, centre.y - F.y);
  const double d2 = std::hypot(E->Point.x - F.x, E->Point.y - F.y);

  // The end off the circle's tangent at it (by the length rule of the radius): a join arc between them.
  if (std::fabs(d2 - radius) > LengthTolerance(radius, PlanMagnitude({&E->Point, &centre}))) {
    const double s = (centre.x - E->Point.x) * N.x + (centre.y - E->Point.y) * N.y;
    const bool sideFlag = side ? *side : ((s > 0.0) == atStart);
    const double a = ((s > 0.0) == sideFlag) ? radius - d2 : d2 + radius;
    const double t = (d2 * d2 + d1 * d1 - radius * radius) / (2.0 * a);
    const double along = sideFlag ? -t : t;
    const sPoint P0{E->Point.x + N.x * along, E->Point.y + N.y * along, 0.0};
    const double k = t / (t + radius);
    joinEnd = sPoint{P0.x + (centre.x - P0.x) * k, P0.y + (centre.y - P0.y) * k, 0.0};
    const sPoint M{(joinStart.x + joinEnd.x) / 2.0, (joinStart.y + joinEnd.y) / 2.0, 0.0};
    const sPoint u = UnitFromTo(P0, M);
    const double r = std::fabs(t);
    arcMid = sPoint{P0.x + u.x * r, P0.y + u.y * r, 0.0};
    return true;
  }
  sPoint T;
  if (atStart) {
    PolylineSegmentTangentSPoint(&E->Point, &E->Next->Point, E->Bulge, true, &T);
  } else {
    PolylineSegmentTangentSPoint(&E->Prev->Point, &E->Point, E->Prev->Bulge, false, &T);
  }
  // The touching point is the foot of the centre on the end segment's line. Taking it d1 along the
  // tangent of travel, as for the last vertex, would put it back along the first segment (away from the
  // circle) for a join at the start: the signed distance along the tangent is d1 ahead of the end and
  // -d1 behind the start.
  const double along = (centre.x - E->Point.x) * T.x + (centre.y - E->Point.y) * T.y;
  joinEnd = sPoint{E->Point.x + T.x * along, E->Point.y + T.y * along, E->Point.z};
  arcMid = sPoint{(joinStart.x + joinEnd.x) / 2.0, (joinStart.y + joinEnd.y) / 2.0, 0.0};
  straight = true;
  return true;
}
