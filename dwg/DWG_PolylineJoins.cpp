/*
** Joining two polylines end to start (see DWG_PolylineJoins.h): the join-point tests, the four
** builders and the end and segment accessors. Owns no record; every temporary polyline is dropped
** before its function returns.
*/
#include "dwg/DWG_PolylineJoins.h"

#include "dwg/DWG_PolyLineIntersections.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "dwg/DWG_PolylineOffsets.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_LINES.h"
#include "general/GEN_TOLERANCE.h"

#include <cmath>
#include <initializer_list>

namespace {

// |dx| < t and |dy| < t.
bool Within(const sPoint &a, const sPoint &b, double t) { return std::fabs(a.x - b.x) < t && std::fabs(a.y - b.y) < t; }

// A distance d, measured at the point, below t or at t by the length rule of t (GEN_TOLERANCE.h): t is
// the designer's, the rounding of d is the drawing's.
bool DistanceWithin(double d, double t, const sPoint &at) {
  return d < t || std::fabs(d - t) <= LengthTolerance(t, PlanMagnitude({&at}));
}

// |dx| and |dy| each within t by DistanceWithin.
bool WithinOrAt(const sPoint &a, const sPoint &b, double t) {
  return DistanceWithin(std::fabs(a.x - b.x), t, a) && DistanceWithin(std::fabs(a.y - b.y), t, a);
}

// Guards the code that follows Next from the first vertex or Prev from the last one without
// testing them. A null polyline counts as having too few vertices.
bool HasTwoVertices(const sPLine *P) { return P && P->GetFirstVertex() && P->GetFirstVertex()->Next; }

// Appends a copy (point with z, bulge) of the vertex, or of the point with the bulge.
bool Append(sPLine *O, const sPoint &point, double bulge) { return O->Add(&point, bulge, 0, 0, nullptr) != nullptr; }

// Appends copies of from .. (before `stop`, null: to the end).
bool AppendRun(sPLine *O, const sPLineVertex *from, const sPLineVertex *stop) {
  // A null `from` appends nothing, which lets callers pass s->Next even when s is the final
  // vertex. `stop` itself is left out, so the caller can add it again with another bulge.
  for (const sPLineVertex *v = from; v && v != stop; v = v->Next)
    if (!Append(O, v->Point, v->Bulge)) return false;
  return true;
}

// The point of a crossing list's first or last vertex.
bool CrossingOf(const sPLine &list, int32_t count, bool last, sPoint *X) {
  if (count < 1) return false;
  const sPLineVertex *v = last ? list.GetLastVertex() : list.GetFirstVertex();
  if (!v) return false;
  *X = v->Point;
  return true;
}

// The last (or first) crossing of the two polylines.
bool Crossing(const sPLine *A, const sPLine *B, bool last, sPoint *X) {
  // The crossings go into a temporary list whose vertices must be dropped on both outcomes; X is
  // copied out before that happens.
  sPLine list;
  const int32_t count = Intersect2sPLines(&list, A, B, nullptr, nullptr, false, nullptr, nullptr, false, 0);
  const bool found = CrossingOf(list, count, last, X);
  DropsPLineVertexList(&list);
  return found;
}

// Returns 1 so that a search can set its three results and report success in one statement. The
// flags say whether the point lies on A and on B themselves, false meaning that only an extension
// reached it or that the end has to move to it.
int32_t Found(sPoint *X, bool *onA, bool *onB, const sPoint &point, bool a, bool b) {
  *X = point;
  *onA = a;
  *onB = b;
  return 1;
}

// The part of the vertex's arc from p to q, or 0 for a straight segment; false when it has no bulge.
bool TrimmedBulge(const sPLineVertex *segment, const sPoint &p, const sPoint &q, double tolerance, double *bulge) {
  *bulge = 0.0;
  // The final vertex starts no segment, so it is treated as straight, with bulge 0 and success.
  if (segment->Bulge == 0.0 || !segment->Next) return true;
  return TrimmedBulgeArcBulge(&segment->Point, &segment->Next->Point, segment->Bulge, &p, &q, bulge, tolerance);
}

}  // namespace

// ---- Joining ---------------------------------------------------------------------------------------

int32_t JoinsPLinesWithFillet(sPLine *output, const sPLine *A, const sPLine *B, double extension, double tolerance) {
  // An output that is one of the inputs would be emptied before the inputs are read (A or B lost): it
  // is refused and nothing changes.
  if (!output || !A || !B || output == A || output == B) return 0;
  // Emptied, not merely zeroed: a zeroed header would leak the pool of a non-empty output.
  DropsPLineVertexList(output);
  sPoint X;
  bool onA = false, onB = false;
  // On failure the output stays empty. On success the two flags alone choose the builder, and the
  // builders only append, so they depend on the emptying done above.
  if (!FindsPLinesJoinPoint(&X, &onA, &onB, A, B, extension, tolerance)) return 0;
  if (onA && onB) return JoinsPLinesAtCrossing(output, A, B, &X, tolerance);
  if (onA) return JoinsPLinesAtPointOnFirst(output, A, B, &X, tolerance);
  if (onB) return JoinsPLinesAtPointOnSecond(output, A, B, &X, tolerance);
  return JoinsPLinesThroughPoint(output, A, B, &X);
}

// Runs the searches in a fixed order and the first hit wins: matching ends, projection onto B, a
// real crossing, a crossing of extensions, and last a near miss within the tolerance. Changing the
// order changes which point is chosen when several searches would succeed.
int32_t FindsPLinesJoinPoint(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                             double tolerance) {
  if (!X || !onA || !onB || !A || !B) return 0;
  if (FindsPLinesJoinAtEnds(X, onA, onB, A, B, extension, tolerance)) return 1;
  if (FindsPLinesJoinByProjection(X, onA, onB, A, B, extension, tolerance)) return 1;
  sPoint crossing;
  if (Crossing(A, B, true, &crossing)) return Found(X, onA, onB, crossing, true, true);
  if (FindsPLinesJoinByExtension(X, onA, onB, A, B, extension, tolerance)) return 1;
  return FindsPLinesJoinNearMiss(X, onA, onB, A, B, extension, tolerance);
}

int32_t FindsPLinesJoinAtEnds(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                              double tolerance) {
  if (!X || !onA || !onB || !HasTwoVertices(A) || !HasTwoVertices(B)) return 0;
  const sPoint endA = A->GetLastVertex()->Point;
  const sPoint startB = B->GetFirstVertex()->Point;
  // X is the end of A, not a midpoint. With tolerance 0.5, an end at (10, 0) and a start at (10.3,
  // 0.2) differ by less than 0.5 on both axes and give X = (10, 0) with both flags true.
  if (Within(endA, startB, tolerance)) return Found(X, onA, onB, endA, true, true);
  int32_t result = 0;
  sPLine ext;
  // Only the far tip of the full-length extension is compared with the other end. A start of B
  // lying halfway along it is left to the later searches. The same `ext` serves both attempts
  // because MakesPLineEndExtension empties it first.
  if (MakesPLineEndExtension(&ext, A, extension, false) && Within(ext.GetLastVertex()->Point, startB, tolerance)) {
    result = Found(X, onA, onB, startB, false, true);
  } else if (MakesPLineEndExtension(&ext, B, extension, true) &&
             Within(ext.GetFirstVertex()->Point, endA, tolerance)) {
    result = Found(X, onA, onB, endA, true, false);
  }
  DropsPLineVertexList(&ext);
  return result;
}

int32_t FindsPLinesJoinByProjection(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B,
                                    double extension, double tolerance) {
  if (!X || !onA || !onB || !HasTwoVertices(A) || !B) return 0;
  sPoint nearest;
  double d = 0.0;
  const sPoint endA = A->GetLastVertex()->Point;
  // X is the foot on B, not the end of A, hence onA is false. With tolerance 0.5, A ending at (5,
  // 0.3) and B running from (0, 0) to (10, 0), X is (5, 0); JoinsPLinesAtPointOnSecond then puts X
  // in place of A's last vertex.
  if (NearestsPLineSegmentToPoint(B, &endA, tolerance, &nearest, &d) && DistanceWithin(d, tolerance, endA))
    return Found(X, onA, onB, nearest, false, true);
  int32_t result = 0;
  sPLine ext;
  // Second attempt, from the tip of A's extension instead of its end. A's own last vertex then
  // normally stays and a straight piece leads on to X.
  if (MakesPLineEndExtension(&ext, A, extension, false)) {
    const sPoint far = ext.GetLastVertex()->Point;
    if (NearestsPLineSegmentToPoint(B, &far, tolerance, &nearest, &d) && DistanceWithin(d, tolerance, far))
      result = Found(X, onA, onB, nearest, false, true);
  }
  DropsPLineVertexList(&ext);
  return result;
}

int32_t FindsPLinesJoinByExtension(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B,
                                   double extension, double /*tolerance*/) {
  if (!X || !onA || !onB || !A || !B) return 0;
  sPLine extA, extB;
  // Both extensions are built first because the third test needs the pair. Lengthening one
  // polyline is preferred to lengthening both.
  const bool haveA = MakesPLineEndExtension(&extA, A, extension, false) == 1;
  const bool haveB = MakesPLineEndExtension(&extB, B, extension, true) == 1;
  sPoint crossing;
  int32_t result = 0;
  // Example with extension 5: A runs from (0, 0) to (4, 0), B from (6, 2) to (6, 8). A's extension
  // reaches (9, 0) and misses B, B's reaches (6, -3) and misses A, but the two cross at (6, 0).
  // Both flags are false, so JoinsPLinesThroughPoint builds (0, 0), (4, 0), (6, 0), (6, 2), (6,
  // 8).
  if (haveA && Crossing(&extA, B, true, &crossing)) result = Found(X, onA, onB, crossing, false, true);
  else if (haveB && Crossing(A, &extB, true, &crossing)) result = Found(X, onA, onB, crossing, true, false);
  else if (haveA && haveB && Crossing(&extA, &extB, true, &crossing))
    result = Found(X, onA, onB, crossing, false, false);
  DropsPLineVertexList(&extA);
  DropsPLineVertexList(&extB);
  return result;
}

int32_t FindsPLineNearMissPoint(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double tolerance) {
  if (!X || !onA || !onB || !A || !B) return 0;
  int32_t result = 0;
  // Shifts B by the tolerance to one side, then to the other, and takes the first crossing with A.
  // The point found lies on the shifted copy, about one tolerance away from B, which is why the
  // builders measure with DistanceWithin, where a distance equal to the tolerance still passes.
  for (double distance : {tolerance, -tolerance}) {
    sPLine offset;
    CreateOffsetsPline(&offset, B, distance, false, false, false);
    sPoint crossing;
    // An offset left with fewer than two vertices has no segment to cross and is skipped.
    if (HasTwoVertices(&offset) && Crossing(A, &offset, false, &crossing))
      result = Found(X, onA, onB, crossing, true, true);
    DropsPLineVertexList(&offset);
    // Leaves the loop only after the offset has been dropped, so a hit on the first side releases
    // its vertices too.
    if (result) break;
  }
  return result;
}

int32_t FindsPLinesJoinNearMiss(sPoint *X, bool *onA, bool *onB, const sPLine *A, const sPLine *B, double extension,
                                double tolerance) {
  if (!X || !onA || !onB || !A || !B) return 0;
  // The helper always reports both flags as true. Here that is right; in the two extension cases
  // below, Found is called again with X itself, which keeps the point and corrects the flags.
  if (FindsPLineNearMissPoint(X, onA, onB, A, B, tolerance)) return Found(X, onA, onB, *X, true, true);
  int32_t result = 0;
  sPLine ext;
  if (MakesPLineEndExtension(&ext, B, extension, true) && FindsPLineNearMissPoint(X, onA, onB, A, &ext, tolerance)) {
    result = Found(X, onA, onB, *X, true, false);
  } else if (MakesPLineEndExtension(&ext, A, extension, false) &&
             FindsPLineNearMissPoint(X, onA, onB, &ext, B, tolerance)) {
    result = Found(X, onA, onB, *X, false, true);
  }
  DropsPLineVertexList(&ext);
  return result;
}

// ---- The builders ----------------------------------------------------------------------------------

int32_t JoinsPLinesThroughPoint(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X) {
  // Keeps both polylines whole and puts X between them, since neither reaches it without its
  // extension.
  if (!output || !A || !B || !X) return 0;
  AppendRun(output, A->GetFirstVertex(), nullptr);
  Append(output, *X, 0.0);
  AppendRun(output, B->GetFirstVertex(), nullptr);
  return 1;
}

int32_t JoinsPLinesAtPointOnSecond(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X,
                                   double tolerance) {
  if (!output || !A || !B || !X) return 0;
  sPoint nearest;
  double d = 0.0;
  const sPLineVertex *s = NearestsPLineSegmentToPoint(B, X, tolerance, &nearest, &d);
  // X must lie within the tolerance of B. This refusal comes before the first append, so a failed
  // call leaves the output as it was.
  if (!s || !DistanceWithin(d, tolerance, *X)) return 0;
  const sPLineVertex *lastA = A->GetLastVertex();
  // A's last vertex is left out when it coincides with X, otherwise the result would hold a tiny
  // segment between the two. The comparison accepts a gap equal to the tolerance, as the
  // projection search does.
  AppendRun(output, A->GetFirstVertex(), lastA && WithinOrAt(lastA->Point, *X, tolerance) ? lastA : nullptr);
  // X takes over the bulge of the rest of segment s. If the arc cannot be trimmed, the piece from
  // X to the next vertex becomes straight, whereas JoinsPLinesAtCrossing gives up in that case.
  double bulge = 0.0;
  // X lies on s (found on it): on its circle by the length rule of the radius.
  if (s->Bulge != 0.0 && s->Next && !TrimmedBulge(s, *X, s->Next->Point, 0.0, &bulge)) bulge = 0.0;
  Append(output, *X, bulge);
  AppendRun(output, s->Next, nullptr);
  return 1;
}

int32_t JoinsPLinesAtPointOnFirst(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X,
                                  double tolerance) {
  if (!output || !A || !B || !X) return 0;
  sPoint nearest;
  double d = 0.0;
  const sPLineVertex *s = NearestsPLineSegmentToPoint(A, X, tolerance, &nearest, &d);
  if (!s || !DistanceWithin(d, tolerance, *X)) return 0;
  double bulge = 0.0;
  // On success everything of A after s is cut off and s is added again with its shortened arc.
  // With A from (0, 0) to (10, 0), X = (6, 0) and B from (6, 2) to (6, 8), the result is (0, 0),
  // (6, 0), (6, 2), (6, 8).
  if (TrimmedBulge(s, s->Point, *X, 0.0, &bulge)) {  // X found on s, as above
    AppendRun(output, A->GetFirstVertex(), s);
    Append(output, s->Point, bulge);
    Append(output, *X, 0.0);
  } else {
    // Without a trimmed arc A is kept whole and X is not inserted.
    AppendRun(output, A->GetFirstVertex(), nullptr);
  }
  AppendRun(output, B->GetFirstVertex(), nullptr);
  return 1;
}

int32_t JoinsPLinesAtCrossing(sPLine *output, const sPLine *A, const sPLine *B, const sPoint *X, double tolerance) {
  if (!output || !A || !B || !X) return 0;
  sPoint nearest;
  double dA = 0.0, dB = 0.0;
  const sPLineVertex *sA = NearestsPLineSegmentToPoint(A, X, tolerance, &nearest, &dA);
  // `nearest` is overwritten by this second call; only the segments and the two distances matter
  // here.
  const sPLineVertex *sB = NearestsPLineSegmentToPoint(B, X, tolerance, &nearest, &dB);
  if (!sA || !sB || !DistanceWithin(dA, tolerance, *X) || !DistanceWithin(dB, tolerance, *X)) return 0;
  double bulgeA = 0.0, bulgeB = 0.0;
  // X may come from a near miss and lie off the polylines, so the trim is given the tolerance.
  // Both bulges are worked out before anything is appended, so a refusal leaves the output
  // untouched.
  if (!TrimmedBulge(sA, sA->Point, *X, tolerance, &bulgeA)) return 0;
  if (sB->Next && !TrimmedBulge(sB, *X, sB->Next->Point, tolerance, &bulgeB)) return 0;
  // Drops A's part after X and B's part before it. A from (0, 0) to (10, 0) and B from (4, -3) to
  // (4, 5) cross at (4, 0) and give (0, 0), (4, 0), (4, 5).
  AppendRun(output, A->GetFirstVertex(), sA);
  Append(output, sA->Point, bulgeA);
  Append(output, *X, bulgeB);
  AppendRun(output, sB->Next, nullptr);
  return 1;
}

// ---- Accessors -------------------------------------------------------------------------------------

int32_t MakesPLineEndExtension(sPLine *output, const sPLine *P, double length, bool atStart) {
  if (!output || !P) return 0;
  // Emptying first lets callers reuse one temporary for several attempts. It also means that a
  // failed call leaves the output empty.
  DropsPLineVertexList(output);
  if (!HasTwoVertices(P)) return 0;
  sPoint t{0.0, 0.0, 0.0};
  // Both branches keep P's direction of travel: at the start the far tip is the first vertex, at
  // the end it is the last. Callers read the tip by that position, so the append order matters.
  if (atStart) {
    const sPLineVertex *s = P->GetFirstVertex();
    PolylineSegmentTangentSPoint(&s->Point, &s->Next->Point, s->Bulge, true, &t);
    const sPoint before{s->Point.x - t.x * length, s->Point.y - t.y * length, s->Point.z};
    Append(output, before, 0.0);
    Append(output, s->Point, 0.0);
  } else {
    const sPLineVertex *e = P->GetLastVertex();
    // A segment's bulge is stored on its starting vertex, so the last segment's is found on
    // e->Prev.
    PolylineSegmentTangentSPoint(&e->Prev->Point, &e->Point, e->Prev->Bulge, false, &t);
    const sPoint after{e->Point.x + t.x * length, e->Point.y + t.y * length, e->Point.z};
    Append(output, e->Point, 0.0);
    Append(output, after, 0.0);
  }
  // A failed append shows up here as a count below two.
  return output->Vertexes() == 2 ? 1 : 0;
}

// Returns the vertex that starts the nearest segment, still owned by P, or null when nothing
// qualifies. The optional outputs are written only on success.
sPLineVertex *NearestsPLineSegmentToPoint(const sPLine *P, const sPoint *point, double tolerance, sPoint *nearest,
                                          double *distance) {
  if (!P || !point) return nullptr;
  sPLineVertex *first = P->GetFirstVertex();
  sPLineVertex *last = P->GetLastVertex();
  if (!first) return nullptr;
  auto give = [&](sPLineVertex *segment, const sPoint &p, double d) {
    if (nearest) *nearest = p;
    if (distance) *distance = d;
    return segment;
  };
  // The polyline's two ends are tested first and win over any foot on a segment, even a closer
  // one. The first vertex qualifies even when it is the only one, so callers must check Next on
  // the result.
  if (Within(first->Point, *point, tolerance)) return give(first, first->Point, Distance2D(&first->Point, point));
  // The last vertex starts no segment, so the one before it is returned.
  if (last->Prev && Within(last->Point, *point, tolerance))
    return give(last->Prev, last->Point, Distance2D(&last->Point, point));

  sPLineVertex *best = nullptr;
  sPoint bestPoint{0.0, 0.0, 0.0};
  double bestDistance = 0.0;
  for (sPLineVertex *v = first; v && v->Next; v = v->Next) {
    const sPoint &s = v->Point;
    const sPoint &e = v->Next->Point;
    sPoint foot;
    bool counts = false;
    if (v->Bulge == 0.0) {
      const sPoint pair[2] = {s, e};
      if (!ProjectedPointOntoLine2D(pair, point, &foot)) continue;
      counts = sPointIsOnFiniteLine(&s, &e, &foot);
    } else {
      if (!ProjectedPointOntoBulgeArc(&s, &e, v->Bulge, point, &foot)) continue;
      counts = PointLiesOnBulgeArc(&s, &e, v->Bulge, &foot);
    }
    // A foot beyond the segment's ends does not count: for (0, 0) to (10, 0) and the point (12, 1)
    // the foot (12, 0) is rejected. Inner vertices are not tested separately.
    if (!counts) continue;
    const double d = Distance2D(&foot, point);
    // The strict comparison keeps the earlier segment when two are equally near.
    if (!best || d < bestDistance) {
      best = v;
      bestPoint = foot;
      bestDistance = d;
    }
  }
  if (!best) return nullptr;
  return give(best, bestPoint, bestDistance);
}

bool GetsPLineVertexPointByIndex(sPoint *point, const sPLine *P, int32_t index) {
  if (!point || !P || index < 0) return false;
  const sPLineVertex *v = GetsPLineVertexAtIndex(P, index);
  if (!v) return false;
  *point = v->Point;
  return true;
}

int32_t GetsPLineFirstPoint(const sPLine *P, sPoint *point) {
  const sPLineVertex *v = P ? P->GetFirstVertex() : nullptr;
  if (!v || !point) return 0;
  *point = v->Point;
  // With a single vertex the point is written although the result is 0, so 0 does not mean that
  // `point` is unchanged.
  return v->Next ? 1 : 0;
}

int32_t GetsPLineLastPoint(const sPLine *P, sPoint *point) {
  const sPLineVertex *v = P ? P->GetLastVertex() : nullptr;
  if (!v || !point) return 0;
  *point = v->Point;
  // Same rule as GetsPLineFirstPoint: a lone vertex is still copied out, but the result is 0.
  return v->Prev ? 1 : 0;
}

bool GetsPLineFirstSegment(const sPLine *P, sPoint *start, sPoint *end, double *bulge) {
  // Everything is checked before the first write, so the three outputs are set together or not at
  // all.
  if (!HasTwoVertices(P) || !start || !end || !bulge) return false;
  const sPLineVertex *v = P->GetFirstVertex();
  *start = v->Point;
  *end = v->Next->Point;
  *bulge = v->Bulge;
  return true;
}

bool GetsPLineLastSegment(const sPLine *P, sPoint *start, sPoint *end, double *bulge) {
  if (!HasTwoVertices(P) || !start || !end || !bulge) return false;
  // HasTwoVertices has ruled out a lone vertex, so Prev can be followed here.
  const sPLineVertex *v = P->GetLastVertex()->Prev;
  *start = v->Point;
  *end = v->Next->Point;
  *bulge = v->Bulge;
  return true;
}
