/*
** Walks, measures, vertex order, areas and stations of a polyline (see DWG_PolylineWalks.h for the
** station cache rule: a query trusts stored stations that pass the validity test, even when the
** polyline has been edited since).
*/
#include "dwg/DWG_PolylineWalks.h"

#include "dwg/DWG_PolyLinePointFunctions.h"
#include "dwg/DWG_PolylineEdit.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// True when a walk of d that covers `length` up to the polyline's end stops at the end: d beyond it by
// no more than the length rule of the length walked (lengths summed another way differ in the last bits).
bool ReachesEnd(double d, double length, const sPoint *from) {
  return d <= length + LengthTolerance(length, PlanMagnitude({from}));
}

// The walks read const vertices but their outputs are non-const pointers, as the callers may edit
// the segment found. The cast is used here just to fill those outputs; no function in this file
// writes through its result.
sPLineVertex *Mutable(const sPLineVertex *v) { return const_cast<sPLineVertex *>(v); }

// The success flag is dropped: a vertex for which no length is written counts as 0, so sums simply
// pass over it.
double SegmentLength(const sPLineVertex *v) {
  double length = 0.0;
  LengthOfsPLineSegment(v, &length);
  return length;
}

// The unit plan chord from a to b; the zero vector when they coincide in plan.
sPoint UnitChord(const sPoint &a, const sPoint &b) {
  sPoint d{b.x - a.x, b.y - a.y, 0.0};
  sPointNormalize2D(&d);
  return d;
}

// The first vertex of the list the vertex is in; null when it is in none.
const sPLineVertex *FirstOfList(const sPLineVertex *v) {
  // The list head is stored untyped for this use, so the cast holds only while the owner list
  // contains polyline vertices.
  return v && v->OwnerList ? static_cast<const sPLineVertex *>(v->OwnerList->Head) : nullptr;
}

// The station validity test of the cache, for one vertex of a non-empty list.
bool StationsValidFor(const sPLineVertex *first, const sPLineVertex *vertex) {
  // Only the first two vertices and the vertex asked for are looked at. Stations 0, 5, 0 fail for
  // the third vertex, while 0, 5, 12 pass even if a later edit made 12 wrong. A first segment of
  // zero length leaves the second station at 0, so such a polyline never passes and is measured
  // again at each query.
  if (!first || first->Station != 0.0 || !first->Next || !(first->Next->Station > 0.0)) return false;
  return vertex == first ? vertex->Station == 0.0 : vertex->Station > 0.0;
}

}  // namespace

// ---- Along the polyline ----------------------------------------------------------------------------

bool GetPointAtDistanceFromVertex(const sPoint *from, const sPLineVertex *vertex, const double *distance,
                                  sPoint *point, sPLineVertex **segment) {
  if (!from || !vertex || !distance || !point || !segment) return false;
  const bool backwards = *distance < 0.0;
  const double d = std::fabs(*distance);
  double covered = 0.0;  // what is left of the starting segment in the walking direction
  // For a backward walk this is the distance to the segment's start, otherwise to its end. The
  // vertex must start a segment, since its successor is read below.
  if (!DistancePointOnPolylineSegmentToEnd(from, vertex, backwards, &covered)) return false;
  // Lengths summed another way (a whole-polyline length, an arc length by angle) may differ in the
  // last bits: a little beyond the last segment still reaches its end, which is where the walk is then
  // measured to.
  const bool startIsLast = backwards ? !vertex->Prev : !vertex->Next->Next;
  if (d <= covered || (startIsLast && ReachesEnd(d, covered, from))) {
    // Measured from the segment's far end in the walking direction, so that the point moves by d.
    const sPLineVertex *farEnd = backwards ? vertex->Next : vertex;
    // Example on a segment of length 10 with the start point 4 along it: forwards by 3, covered is
    // 6 and fromFar is 4, so the result lies 7 from the start. Backwards by 3, covered is 4 and
    // fromFar is 6, so it lies 9 from the end, which is 1 from the start.
    double fromFar = 0.0;
    DistancePointOnPolylineSegmentToEnd(from, vertex, !backwards, &fromFar);
    if (!PolylineSegmentPointAtDistance(farEnd, fromFar + std::fmin(d, covered), backwards, point)) return false;
    *segment = Mutable(vertex);
    return true;
  }
  if (!backwards) {
    // The last vertex starts no segment, so the loop stops before it. With 6 covered on the
    // starting segment, a distance of 9 and a next segment of length 5, the sum 11 reaches 9 and
    // the point lies 3 into that segment.
    for (const sPLineVertex *s = vertex->Next; s && s->Next; s = s->Next) {
      const double length = SegmentLength(s);
      if (covered + length >= d || (!s->Next->Next && ReachesEnd(d, covered + length, from))) {
        // The minimum matters when the tolerance accepted a distance slightly past the end: the
        // point is then put on the end vertex instead of beyond it.
        if (!PolylineSegmentPointAtDistance(s, std::fmin(d - covered, length), false, point)) return false;
        *segment = Mutable(s);
        return true;
      }
      covered += length;
    }
    return false;
  }
  // Going back, each segment is entered at its end, so the measurement starts from s->Next while
  // the reported segment is still named by its start vertex s.
  for (const sPLineVertex *s = vertex->Prev; s; s = s->Prev) {
    const double length = SegmentLength(s);
    if (covered + length >= d || (!s->Prev && ReachesEnd(d, covered + length, from))) {
      if (!PolylineSegmentPointAtDistance(s->Next, std::fmin(d - covered, length), true, point)) return false;
      *segment = Mutable(s);
      return true;
    }
    covered += length;
  }
  return false;
}

bool GetPointAtDistanceAlongsPLine(const sPLine *P, double distance, sPoint *point, sPLineVertex **segment,
                                   bool fromEnd) {
  // The outputs are reset before the checks, so after a failure the caller holds the origin and a
  // null segment, not old values.
  if (point) *point = sPoint{0.0, 0.0, 0.0};
  if (segment) *segment = nullptr;
  if (!P || !point || !segment) return false;
  const sPLineVertex *first = P->GetFirstVertex();
  if (!first || !first->Next) return false;
  if (!fromEnd) return GetPointAtDistanceFromVertex(&first->Point, first, &distance, point, segment);
  const sPLineVertex *last = P->GetLastVertex();
  // Negating zero gives no value below zero, so the walk would go forwards instead of back. The
  // last vertex is therefore answered directly, and its own z is kept.
  if (distance == 0.0) {
    *point = last->Point;
    *segment = last->Prev;
    return true;
  }
  // The sign is turned because a negative distance means walking back. A negative distance given
  // with fromEnd thus points off the end and fails, apart from the tolerance.
  const double back = -distance;
  return GetPointAtDistanceFromVertex(&last->Point, last->Prev, &back, point, segment);
}

bool GetPointAtDistanceAlongsPLineExtended(const sPLine *P, double distance, sPoint *point,
                                           sPLineVertex **segment, bool *beyond, bool fromEnd) {
  if (beyond) *beyond = false;
  if (GetPointAtDistanceAlongsPLine(P, distance, point, segment, fromEnd)) return true;
  if (!P || !point || !segment) return false;
  sPLineVertex *first = P->GetFirstVertex();
  sPLineVertex *last = P->GetLastVertex();
  if (!first || !first->Next) return false;
  double length = 0.0;
  // Only a distance greater than the whole length is extended. Other failures, such as a negative
  // distance, stay failures.
  if (!LengthOfsPlineSection(P, first, last, &length) || !(distance > length)) return false;
  sPoint t;
  const double extra = distance - length;
  if (fromEnd) {
    // The tangent points along the direction of travel, so running out past the first vertex
    // subtracts it. For a line from (0,0) to (10,0) and a distance of 13, extra is 3: the result
    // is (-3,0) from the end and (13,0) from the start. Both have z 0, unlike points at the
    // vertices.
    PolylineSegmentTangentSPoint(&first->Point, &first->Next->Point, first->Bulge, true, &t);
    *point = sPoint{first->Point.x - t.x * extra, first->Point.y - t.y * extra, 0.0};
    *segment = first;
  } else {
    const sPLineVertex *previous = last->Prev;
    PolylineSegmentTangentSPoint(&previous->Point, &last->Point, previous->Bulge, false, &t);
    *point = sPoint{last->Point.x + t.x * extra, last->Point.y + t.y * extra, 0.0};
    *segment = last->Prev;
  }
  if (beyond) *beyond = true;
  return true;
}

bool PointOnPolylineAtStraightLineDistanceFromExistingPoint(const sPoint &from, const sPLineVertex *start,
                                                            const double &distance, sPoint &point, bool backwards,
                                                            const sPLineVertex *&segment, const sPoint *direction,
                                                            sPoint *otherPoint, bool extend, bool *extended) {
  if (extended) *extended = false;
  if (!start) return false;
  bool found = false;
  // The end rule: stop at a found point unless a direction asks for one further on.
  auto ends = [&]() {
    return !direction || (point.x - from.x) * direction->x + (point.y - from.y) * direction->y +
                                 (point.z - from.z) * direction->z >
                             0.0;
  };
  for (const sPLineVertex *s = start; s && s->Next; s = backwards ? s->Prev : s->Next) {
    sPoint p;
    bool ok = PointOnPolylineSegmentAtDistanceFromAPoint(&from, s, distance, backwards, &p, nullptr, otherPoint);
    // A circle around a point inside the starting segment can cut that segment on both sides. Only
    // a hit with less left to walk than the starting point is ahead of it. From 6 on a segment of
    // length 10 with distance 2, the hit at 8 leaves 2, less than 4, and is taken; the hit at 4
    // leaves 6 and is refused.
    if (ok && s == start) {
      double dp = 0.0, df = 0.0;
      DistancePointOnPolylineSegmentToEnd(&p, s, backwards, &dp);
      DistancePointOnPolylineSegmentToEnd(&from, s, backwards, &df);
      ok = dp < df;
    }
    if (ok) {
      point = p;
      segment = s;
      found = true;
      if (ends()) return true;
      // The rejected hit stays in the outputs and found stays true. If no later hit satisfies the
      // direction, the function still returns true with the last hit stored.
      continue;
    }
    // Once a hit is stored, segments without one must not reach the extension below, which would
    // overwrite it.
    if (found) {
      if (ends()) return true;
      continue;
    }
    if (extend) {
      sPoint t;
      PolylineSegmentTangentSPoint(&start->Point, &start->Next->Point, start->Bulge, true, &t);
      // The extension is a straight line of length distance that ends at the start vertex and runs
      // back against its tangent. For a start at (0,0), tangent (1,0) and distance 5, it goes from
      // (-5,0) to (0,0).
      const sPoint lineStart{start->Point.x - t.x * distance, start->Point.y - t.y * distance, start->Point.z};
      if (PointOnLineAtDistanceFromPoint(&from, distance, &lineStart, &start->Point, &p, nullptr)) {
        point = p;
        segment = s;
        found = true;
        if (extended) *extended = true;
        if (ends()) return true;
      }
    }
  }
  return found;
}

// ---- Ends, extents and chords ----------------------------------------------------------------------

bool GetsPLineEndPoint(const sPLine *P, bool atEnd, sPoint *point) {
  if (!P || !point || !P->GetFirstVertex()) return false;
  *point = atEnd ? P->GetLastVertex()->Point : P->GetFirstVertex()->Point;
  return true;
}

bool GetsPLineEndTangent(const sPLine *P, bool atEnd, sPoint *tangent) {
  // IsALine is asked before anything else because both branches follow a neighbour of an end
  // vertex, which needs at least two vertices.
  if (!P || !tangent || !P->IsALine()) return false;
  if (atEnd) {
    const sPLineVertex *last = P->GetLastVertex();
    return PolylineSegmentTangent(last->Prev, last, false, tangent);
  }
  const sPLineVertex *first = P->GetFirstVertex();
  return PolylineSegmentTangent(first, first->Next, true, tangent);
}

bool GetsPLineExtents(const sPLine *P, double *minX, double *maxX, double *minY, double *maxY,
                      sPLineVertex **atMinX, sPLineVertex **atMaxX, sPLineVertex **atMinY,
                      sPLineVertex **atMaxY) {
  if (!P) return false;
  // The bounds start inverted, so the first vertex that counts sets all four of them.
  double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
  sPLineVertex *loAt[2] = {nullptr, nullptr}, *hiAt[2] = {nullptr, nullptr};
  bool any = false;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    sPoint mn = v->Point, mx = v->Point;
    if (v->Bulge != 0.0) {
      if (!v->Next) continue;
      if (!BulgeArcExtents(&v->Point, &v->Next->Point, v->Bulge, &mn, &mx)) mn = mx = v->Point;
    }
    const double vLo[2] = {mn.x, mn.y}, vHi[2] = {mx.x, mx.y};
    for (int i = 0; i < 2; ++i) {
      // The strict comparison lets the earliest vertex win ties. For an arc the vertex reported is
      // the segment's start, even if the extreme lies inside the arc: a half circle of bulge 1
      // from (0,0) to (2,0) gives a minimum y of -1 with the vertex at (0,0).
      if (vLo[i] < lo[i]) {
        lo[i] = vLo[i];
        loAt[i] = v;
      }
      if (vHi[i] > hi[i]) {
        hi[i] = vHi[i];
        hiAt[i] = v;
      }
    }
    any = true;
  }
  if (!any) return false;
  if (minX) *minX = lo[0];
  if (maxX) *maxX = hi[0];
  if (minY) *minY = lo[1];
  if (maxY) *maxY = hi[1];
  if (atMinX) *atMinX = loAt[0];
  if (atMaxX) *atMaxX = hiAt[0];
  if (atMinY) *atMinY = loAt[1];
  if (atMaxY) *atMaxY = hiAt[1];
  return true;
}

// The longest plan chord between neighbouring vertices, not between any two: x values 0, 3 and 10
// on a line give 7. Bulges are ignored, a closing segment is not measured, and a single vertex
// gives 0.
double MaximumDistance2PolylinePoints(const sPLine *P) {
  if (!P) return 0.0;
  double longest = 0.0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v && v->Next; v = v->Next)
    longest = std::max(longest, Distance2D(&v->Point, &v->Next->Point));
  return longest;
}

// ---- Vertices --------------------------------------------------------------------------------------

double GetsPLineVertexDeflection(const sPLineVertex *vertex) {
  if (!vertex || !vertex->Prev || !vertex->Next) return 0.0;
  const sPoint in = UnitChord(vertex->Prev->Point, vertex->Point);
  const sPoint out = UnitChord(vertex->Point, vertex->Next->Point);
  // A chord of no plan length has no direction; without this its zero vector would read as a right
  // angle.
  if ((in.x == 0.0 && in.y == 0.0) || (out.x == 0.0 && out.y == 0.0)) return 0.0;
  // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN,
  // hence the clamp. The angle is unsigned and measured between chords: 0 straight on, pi/2 for a
  // right-angled turn, pi for a full reversal.
  return std::acos(std::clamp(in.x * out.x + in.y * out.y, -1.0, 1.0));
}

bool FindsPLineSharpestVertex(sPLineVertex *vertex, int32_t count, sPLineVertex **sharpest, double *deflection) {
  if (sharpest) *sharpest = nullptr;
  if (deflection) *deflection = 0.0;
  if (!vertex || count < 1) return false;
  double best = 0.0;
  sPLineVertex *bestVertex = nullptr;
  auto consider = [&](sPLineVertex *v) {
    const double d = std::fabs(GetsPLineVertexDeflection(v));
    if (d > best) {
      best = d;
      bestVertex = v;
    }
  };
  sPLineVertex *v = vertex;
  // The window is split around the vertex: a count of 6 looks at the vertex and two after it, then
  // two before it. An odd count acts as the even one below it, and a count of 1 looks at nothing
  // and fails. On equal deflections the vertex met first is kept, and a window with no deflection
  // gives false.
  for (int32_t i = 0; i < count / 2 && v; ++i, v = v->Next) consider(v);
  v = vertex->Prev;
  for (int32_t i = 0; i < count / 2 - 1 && v; ++i, v = v->Prev) consider(v);
  if (!bestVertex) return false;
  if (sharpest) *sharpest = bestVertex;
  if (deflection) *deflection = best;
  return true;
}

bool FindsPLineTurningVertex(const sPLine *P, bool fromStart, double limit, sPLineVertex **vertex) {
  if (vertex) *vertex = nullptr;
  if (!P || !vertex) return false;
  // This returns the first vertex below the limit as met from the chosen end, not the sharpest
  // one.
  for (sPLineVertex *v = fromStart ? P->GetFirstVertex() : P->GetLastVertex(); v; v = fromStart ? v->Next : v->Prev) {
    if (PolylineVertexSegmentsDotProduct(v) < limit) {
      *vertex = v;
      return true;
    }
  }
  return false;
}

bool FindsPLineSegmentContainingPoint(sPLineVertex *from, sPLineVertex *last, const sPoint *point,
                                      sPLineVertex **segment) {
  if (segment) *segment = nullptr;
  if (!from || !point || !segment) return false;
  for (sPLineVertex *v = from; v; v = v->Next) {
    if (v->Next && PointLiesOnPolylineSegment(&v->Point, &v->Next->Point, v->Bulge, point)) {
      *segment = v;
      return true;
    }
    // The test stands after the check, so the segment starting at last is still searched. A null
    // last, or one that does not follow from, lets the walk run to the end.
    if (v == last) break;
  }
  return false;
}

bool GetsPLineVertexTangents(const sPLineVertex *vertex, sPoint *tangentIn, sPoint *tangentOut) {
  if (!vertex || !tangentIn || !tangentOut) return false;
  const sPLineVertex *join = vertex;
  // An end vertex has a segment on one side only, so the join next to it is used instead. A
  // polyline of two vertices has no join and fails.
  if (!join->Prev) join = join->Next;
  else if (!join->Next) join = join->Prev;
  if (!join || !join->Prev || !join->Next) return false;
  const sPLineVertex *previous = join->Prev;
  PolylineSegmentTangentSPoint(&previous->Point, &join->Point, previous->Bulge, false, tangentIn);
  PolylineSegmentTangentSPoint(&join->Point, &join->Next->Point, join->Bulge, true, tangentOut);
  return true;
}

bool IntersectsPLineStraightSegments(const sPLineVertex *a, const sPLineVertex *b, sPoint *point) {
  if (!a || !b || !point || !a->Next || !b->Next || a->Bulge != 0.0 || b->Bulge != 0.0) return false;
  return Intersect2Lines2D(&a->Point, &a->Next->Point, &b->Point, &b->Next->Point, point) != 0;
}

int32_t CountsPLineBulgedVertices(const sPLineVertex *from, const sPLineVertex *to) {
  int32_t count = 0;
  for (const sPLineVertex *v = from; v; v = v->Next) {
    if (v->Bulge != 0.0) ++count;
    // Both ends are counted, and a null end counts to the end of the list. A bulge on the last
    // vertex counts although no segment starts there.
    if (v == to) break;
  }
  return count;
}

// ---- Order -----------------------------------------------------------------------------------------

bool sPLineVerticesOrder(const sPLine *P, const sPLineVertex *a, const sPLineVertex *b, bool *reversed) {
  // One pass is enough: whichever vertex is met first decides, and meeting the second proves both
  // belong to P. If either is absent, the result is false and *reversed is left as it was.
  if (!P || !a || !b || a == b) return false;
  const sPLineVertex *firstMet = nullptr;
  for (const sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    if (v != a && v != b) continue;
    if (firstMet) {
      if (reversed) *reversed = firstMet == b;
      return true;
    }
    firstMet = v;
  }
  return false;
}

bool sPLineVerticesInOrder(const sPLineVertex *a, const sPLineVertex *b) {
  if (!a || !b || !a->OwnerList || a->OwnerList != b->OwnerList) return false;
  const sPLineVertex *first = FirstOfList(a);
  // Valid stations save the walk along the list. Vertices with equal stations, as around a segment
  // of zero length, count as in order both ways round; the walk below would accept only the true
  // order.
  if (first && first->Station == 0.0 && first->Next && first->Next->Station > 0.0) {
    if (a->Station < 0.0 || b->Station < 0.0) return false;
    return b->Station >= a->Station;
  }
  for (const sPLineVertex *v = a; v; v = v->Next)
    if (v == b) return true;
  return false;
}

bool sPLineHasStations(const sPLine *P) {
  const sPLineVertex *first = P ? P->GetFirstVertex() : nullptr;
  return first && first->Station == 0.0 && first->Next && first->Next->Station > 0.0;
}

bool GetsPLinePointsOrder(const sPLine *P, const sPoint *p1, const sPoint *p2, bool *reversed, sPoint *foot1,
                          sPoint *foot2, sPLineVertex **segment1, sPLineVertex **segment2) {
  if (!P || !p1 || !p2 || !reversed) return false;
  sPoint f1, f2;
  const sPLineVertex *s1 = nullptr, *s2 = nullptr;
  if (!ProjectPointOntoPolylineOrNearVertex(P, *p1, false, f1, s1, nullptr, nullptr)) return false;
  if (!ProjectPointOntoPolylineOrNearVertex(P, *p2, false, f2, s2, nullptr, nullptr)) return false;
  // Feet and segments are written before the order is judged, so they are usable even if the
  // comparison at the end fails.
  if (foot1) *foot1 = f1;
  if (foot2) *foot2 = f2;
  if (segment1) *segment1 = Mutable(s1);
  if (segment2) *segment2 = Mutable(s2);
  // Two feet on one segment cannot be told apart by vertex order, so they are compared along the
  // segment itself.
  if (s1 == s2) return PolylineSegmentStartToEndPointDirection(s1, &f1, &f2, reversed);
  return sPLineVerticesOrder(P, s1, s2, reversed);
}

bool GetsPLineSectionEnds(const sPLine *P, const sPoint *p1, const sPoint *p2, sPoint *end1, sPoint *end2,
                          sPLineVertex **segment1, sPLineVertex **segment2, bool *reversed) {
  if (!P || !end1 || !end2 || !P->GetFirstVertex()) return false;
  if (p1 && p2) return GetsPLinePointsOrder(P, p1, p2, reversed, end1, end2, segment1, segment2);
  *end1 = p1 ? *p1 : P->GetFirstVertex()->Point;
  *end2 = p2 ? *p2 : P->GetLastVertex()->Point;
  // With a point missing the ends are filled but the result is false and *reversed is untouched:
  // false here means that no order was judged. A lone given point is copied as it is, without
  // projection.
  return false;
}

// ---- Area ------------------------------------------------------------------------------------------

double PolylineSegmentArea(const sPLineVertex *A, const sPLineVertex *B, const double &y0) {
  if (!A || !B) return 0.0;
  // The signed area between the chord and the line y = y0, positive when x decreases. For the
  // square (0,0), (2,0), (2,2), (0,2) with y0 = 0, only the top side counts: 2 * (2 + 2) / 2 = 4.
  // A counterclockwise ring therefore sums to a positive value.
  const double trapezoid = (A->Point.x - B->Point.x) * ((A->Point.y - y0) + (B->Point.y - y0)) / 2.0;
  if (A->Bulge == 0.0) return trapezoid;
  // The sign comes from the bulge, so the arc's area must be unsigned. A positive bulge bows to
  // the right of travel, which is outside a counterclockwise ring, and so adds area.
  const double arc = ArcSegmentArea(&A->Point, &B->Point, A->Bulge);
  return A->Bulge > 0.0 ? trapezoid + arc : trapezoid - arc;
}

bool PolylineArea(const sPLine *P, double *area) {
  if (area) *area = 0.0;
  if (!P || !area) return false;
  bool closedByFlag = false;
  if (!sPLineIsClosedOrNearlyClosed(P, &closedByFlag)) return false;
  double y0 = 0.0;
  // Measuring from the lowest y keeps the heights small when coordinates are large, which saves
  // digits in the sum. The choice does not change the area of a closed ring.
  if (!GetsPLineExtents(P, nullptr, nullptr, &y0, nullptr, nullptr, nullptr, nullptr, nullptr)) return false;
  double sum = 0.0;
  for (const sPLineVertex *v = P->GetFirstVertex(); v && v->Next; v = v->Next) sum += PolylineSegmentArea(v, v->Next, y0);
  // Added only when the end points differ; the last vertex's bulge then shapes the closing
  // segment. The absolute value taken afterwards makes the area independent of the direction of
  // travel.
  if (closedByFlag) sum += PolylineSegmentArea(P->GetLastVertex(), P->GetFirstVertex(), y0);
  *area = std::fabs(sum);
  return true;
}

// ---- Stations --------------------------------------------------------------------------------------

bool CalcsPLineStations(sPLine *P) {
  if (!P) return false;
  double s = 0.0;
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) {
    // The station is stored before the vertex's own segment is added: lengths 3 and 4 give 0, 3
    // and 7. Whatever is added at the last vertex reaches no station.
    v->Station = s;
    s += SegmentLength(v);
  }
  return true;
}

bool GetsPLineVertexStation(sPLine *P, const sPLineVertex *vertex, double *station) {
  if (station) *station = 0.0;
  if (!P || !station || !P->VertexBelongs(vertex)) return false;
  // This query may rewrite the station of every vertex, which is why P is not const.
  if (!StationsValidFor(P->GetFirstVertex(), vertex)) CalcsPLineStations(P);
  if (vertex->Station < 0.0) return false;
  *station = vertex->Station;
  return true;
}

bool GetsPLineDistanceBetweenVertices(sPLine *P, const sPLineVertex *a, const sPLineVertex *b, double *distance) {
  if (distance) *distance = 0.0;
  if (!P || !distance) return false;
  if (!a) a = P->GetFirstVertex();
  if (!b) b = P->GetLastVertex();
  double sa = 0.0, sb = 0.0;
  // The result is signed: from station 3 to station 10 it is 7, and with the vertices swapped -7.
  if (!GetsPLineVertexStation(P, a, &sa) || !GetsPLineVertexStation(P, b, &sb)) return false;
  *distance = sb - sa;
  return true;
}

bool FindsPLineVertexAtDistance(sPLine *P, sPLineVertex *start, double distance, sPLineVertex **vertex,
                                double *remainder) {
  if (vertex) *vertex = nullptr;
  if (remainder) *remainder = 0.0;
  if (!P || !vertex || !remainder || !P->VertexBelongs(start)) return false;
  const bool forwards = distance > 0.0;
  const double wanted = std::fabs(distance);
  double base = 0.0;
  if (!GetsPLineVertexStation(P, start, &base)) return false;
  // The start vertex is tested too, so a distance of 0 returns it with remainder 0. With stations
  // 0, 5 and 12, a distance of 8 from the first vertex returns the one at 12 with remainder 4. No
  // tolerance applies: a distance just past the end fails.
  for (sPLineVertex *w = start; w; w = forwards ? w->Next : w->Prev) {
    double s = 0.0;
    if (!GetsPLineVertexStation(P, w, &s)) return false;
    const double along = std::fabs(s - base);
    if (along >= wanted) {
      *vertex = w;
      *remainder = std::fabs(along - wanted);
      return true;
    }
  }
  return false;
}

bool GetsPLineSectionAtStations(sPLine *P, sPLineVertex *start, double distance, double tolerance,
                                sPLineVertex **vertex) {
  if (vertex) *vertex = nullptr;
  if (!vertex) return false;
  sPLineVertex *w = nullptr;
  double remainder = 0.0;
  if (!FindsPLineVertexAtDistance(P, start, distance, &w, &remainder)) return false;
  // w lies `remainder` beyond the wanted point: step back towards the start vertex.
  const bool forwards = distance > 0.0;
  sPoint point;
  // The step goes against the search direction: in the example of stations 0, 5 and 12 with
  // distance 8, it goes 4 back from 12 to station 8.
  if (!PolylineSegmentPointAtDistance(w, remainder, forwards, &point)) return false;
  // After a forward search the point lies on the segment ending at w, so the insertion must start
  // from the vertex before; after a backward search it lies on w's own segment.
  sPLineVertex *first = forwards && w->Prev ? w->Prev : w;
  *vertex = InsertsPLineVertexAtNearestPoint(P, &point, tolerance, first, true);
  return *vertex != nullptr;
}

int32_t GetPointOnPolylineStation(const sPLine *P, const sPoint *point, double *station, const sPLineVertex *vertex,
                                  bool fromEnd) {
  if (station) *station = 0.0;
  if (!P || !point || !station) return 0;
  // When the caller names the segment, the point is used as given; only without one is it replaced
  // by its projection.
  sPoint q = *point;
  const sPLineVertex *segment = vertex;
  if (segment) {
    if (!P->VertexBelongs(segment)) return 0;
  } else if (!ProjectPointOntoPolylineOrNearVertex(P, *point, false, q, segment, nullptr, nullptr) || !segment) {
    return 0;
  }
  double length = 0.0, along = 0.0;
  if (!fromEnd) {
    if (!LengthOfsPlineSection(P, P->GetFirstVertex(), segment, &length)) return 0;
    if (!DistancePointOnPolylineSegmentToEnd(&q, segment, true, &along)) return 0;
  } else {
    // From the end, the full segments after this one are summed and the rest of this one added, so
    // a successor is required. With lengths 5 and 7 and a foot 2 into the second segment, the
    // station is 5 + 2 = 7 from the start and 0 + 5 = 5 from the end.
    if (!segment->Next || !LengthOfsPlineSection(P, segment->Next, P->GetLastVertex(), &length)) return 0;
    if (!DistancePointOnPolylineSegmentToEnd(&q, segment, false, &along)) return 0;
  }
  *station = length + along;
  return 1;
}

bool CalcsPLineVertexStation(sPLine *P, sPLineVertex *vertex) {
  if (!P || !P->VertexBelongs(vertex)) return false;
  if (!vertex->Prev) {
    vertex->Station = 0.0;
    // The first vertex gets its station of 0 even though the result is false.
    return false;
  }
  double previous = 0.0;
  if (!GetsPLineVertexStation(P, vertex->Prev, &previous)) return false;
  // Only this vertex is updated; the stations after it keep their old values.
  vertex->Station = previous + SegmentLength(vertex->Prev);
  return true;
}

bool GetsPLineVertexStoredStation(const sPLine *P, const sPLineVertex *vertex, double *station) {
  if (station) *station = 0.0;
  // No validity test and no recalculation happen here, so after ClearsPLineStations this reports 0
  // with success.
  if (!P || !station || !P->VertexBelongs(vertex) || vertex->Station < 0.0) return false;
  *station = vertex->Station;
  return true;
}

bool ClearsPLineStations(sPLine *P) {
  if (!P) return false;
  // A zero on the second vertex fails the validity test, so the next station query measures the
  // whole polyline again.
  for (sPLineVertex *v = P->GetFirstVertex(); v; v = v->Next) v->Station = 0.0;
  return true;
}
