/*
** Geometry of one polyline segment and of the join at a vertex (see DWG_PolylineFunctions.h for the
** conventions: plan tangents in the direction of travel, and the normals' flags that differ by
** operation). Each operation treats straight (bulge 0) and arc segments.
*/
#include "dwg/DWG_PolylineFunctions.h"

#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_LINES.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>

namespace {

// Setting z to 0 keeps heights out of the lengths and directions worked out from these vectors.
sPoint PlanVector(const sPoint &from, const sPoint &to) { return sPoint{to.x - from.x, to.y - from.y, 0.0}; }

double PlanDot(const sPoint &a, const sPoint &b) { return a.x * b.x + a.y * b.y; }

// The unit tangent at the end of the segment arriving at the vertex (previous -> vertex).
sPoint ArrivingTangent(const sPLineVertex *vertex) {
  sPoint t{0.0, 0.0, 0.0};
  // The vertex must have a Prev, which the callers check first. A segment's bulge is kept on its
  // start vertex, so the arriving segment takes its bulge from the previous vertex.
  const sPLineVertex *previous = vertex->Prev;
  PolylineSegmentTangentSPoint(&previous->Point, &vertex->Point, previous->Bulge, false, &t);
  return t;
}

// The unit tangent at the start of the segment leaving the vertex (vertex -> next).
sPoint LeavingTangent(const sPLineVertex *vertex) {
  sPoint t{0.0, 0.0, 0.0};
  PolylineSegmentTangentSPoint(&vertex->Point, &vertex->Next->Point, vertex->Bulge, true, &t);
  return t;
}

// A quarter turn of the tangent, which keeps its length: for t = (1, 0) the right normal is (0,
// -1) and the left normal (0, 1).
sPoint Normal(const sPoint &t, bool right) { return right ? sPoint{t.y, -t.x, 0.0} : sPoint{-t.y, t.x, 0.0}; }

// Which of a and b SelectPolylineSegmentPointDirectionBased picks: 1 a, 2 b, 0 none.
int32_t SelectByDirection(const sPLineVertex *vertex, const sPoint *a, const sPoint *b, const sPoint *point,
                          bool toStart) {
  // The zeros matter: on an arc, a point that coincides with the chosen end makes the distance
  // call return without writing, and zero is then the right distance.
  double dp = 0.0, da = 0.0, db = 0.0;
  DistancePointOnPolylineSegmentToEnd(point, vertex, toStart, &dp);
  DistancePointOnPolylineSegmentToEnd(a, vertex, toStart, &da);
  DistancePointOnPolylineSegmentToEnd(b, vertex, toStart, &db);
  // A candidate qualifies only when it is strictly nearer to the chosen end than the point is.
  // When both do, the one farther from that end, so the first one met on the way from the point,
  // wins, and b wins a tie. With dp 10, da 4 and db 7 the answer is b; with db 12 it would be a.
  const bool aQualifies = da < dp;
  const bool bQualifies = db < dp;
  if (aQualifies && bQualifies) return db >= da ? 2 : 1;
  if (bQualifies) return 2;
  if (aQualifies) return 1;
  return 0;
}

// The second point wins a tie.
bool SecondIsNearer(const sPoint *reference, const sPoint &first, const sPoint &second) {
  return Distance2DSQRD(reference, &second) <= Distance2DSQRD(reference, &first);
}

}  // namespace

// ---- Lengths and positions -------------------------------------------------------------------------

bool PolylineSegmentLength(const sPoint *s, const sPoint *e, const double &b, double *length) {
  *length = b == 0.0 ? Distance2D(s, e) : BulgeArcLength(s, e, b);
  return true;
}

// The length is zeroed before the checks, so a last vertex, which has no segment, reports 0 along
// with false.
bool LengthOfsPLineSegment(const sPLineVertex *vertex, double *length) {
  if (length) *length = 0.0;
  if (!vertex || !vertex->Next || !length) return false;
  return PolylineSegmentLength(&vertex->Point, &vertex->Next->Point, vertex->Bulge, length);
}

// Sums segment lengths along the Next links, so `from` has to come before `to`. The same vertex
// twice succeeds with length 0.
int32_t LengthOfsPlineSection(const sPLine *polyline, const sPLineVertex *from, const sPLineVertex *to,
                              double *length) {
  if (length) *length = 0.0;
  if (!polyline || !from || !to || !length) return 0;
  if (!polyline->VertexBelongs(from) || !polyline->VertexBelongs(to)) return 0;
  for (const sPLineVertex *v = from; v != to; v = v->Next) {
    // The list ended before `to` was met. The result is 0, but *length still holds the sum
    // gathered so far, so test the result before using it.
    if (!v) return 0;
    double segment = 0.0;
    LengthOfsPLineSegment(v, &segment);
    *length += segment;
  }
  return 1;
}

// Measures along one segment from the vertex: forwards on the segment leaving it, or with fromEnd
// backwards on the segment arriving at it. It does not carry on into a neighbouring segment.
int32_t PolylineSegmentPointAtDistance(const sPLineVertex *vertex, const double &distance, bool fromEnd,
                                       sPoint *out) {
  // Written as a negated comparison so that a NaN distance is refused together with negative ones.
  if (!vertex || !(distance >= 0.0)) return 0;
  // Answered before a neighbour is looked for, so distance 0 works even at an end of the polyline
  // that has no segment on that side.
  if (distance == 0.0) {
    *out = vertex->Point;
    return 1;
  }
  const sPLineVertex *other = fromEnd ? vertex->Prev : vertex->Next;
  if (!other) return 0;
  // Start and end are put back in drawing order whichever way is measured, because the bulge and
  // its sign belong to the start vertex.
  const sPLineVertex *start = fromEnd ? other : vertex;
  const sPLineVertex *end = fromEnd ? vertex : other;
  const double bulge = start->Bulge;
  double length = 0.0;
  PolylineSegmentLength(&start->Point, &end->Point, bulge, &length);
  if (length > distance) {
    if (bulge != 0.0) {
      sPoint centre;
      double r;
      if (!CircleFromsPLineSegmentEndPointsAndBulge(&start->Point, &end->Point, bulge, &centre, &r)) return 0;
      const double ar = std::fabs(r);
      // Walking forwards on a positive bulge or backwards on a negative one turns by a positive
      // angle, the other two cases by a negative one. The angle is distance over radius: 5 along a
      // radius of 10 is 0.5 radian.
      const double sense = (bulge > 0.0) != fromEnd ? 1.0 : -1.0;
      // The radius handed on is the vertex's own distance from the centre (equal to |r| but for
      // rounding), so the angle of the vertex is always defined.
      return EvalArc2D(&vertex->Point, Distance2D(&vertex->Point, &centre), &centre, sense * distance / ar, out) ? 1
                                                                                                           : 0;
    }
    // The length is greater than a positive distance here, so the division is defined and f stays
    // below 1. The height is the vertex's own and is not interpolated.
    const double f = distance / length;
    *out = sPoint{vertex->Point.x + f * (other->Point.x - vertex->Point.x),
                  vertex->Point.y + f * (other->Point.y - vertex->Point.y), vertex->Point.z};
    return 1;
  }
  // A distance summed another way reaches the far end within the length rule of the segment.
  if (std::fabs(length - distance) <= LengthTolerance(length, PlanMagnitude({&vertex->Point, &other->Point}))) {
    *out = other->Point;
    return 1;
  }
  // The distance runs past the far end by more than the tolerance; out is left as it was.
  return 0;
}

bool DistancePointOnPolylineSegmentToEnd(const sPoint *point, const sPLineVertex *vertex, bool toStart,
                                         double *distance) {
  if (!vertex || !vertex->Next) return false;
  const sPoint &end = toStart ? vertex->Point : vertex->Next->Point;
  // On a straight segment this is the plain plan distance to the end, with no check that the point
  // lies on the segment.
  if (vertex->Bulge == 0.0) {
    *distance = Distance2D(point, &end);
    return true;
  }
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(&vertex->Point, &vertex->Next->Point, vertex->Bulge, &centre, &r))
    return false;
  // Returns true without writing *distance, so callers set it to 0 beforehand. Without this exit
  // an angle of 0 could be turned into a full turn below and give the whole circumference.
  if (PlanPointsCoincide(point, &end, r)) return true;
  double a = ArcPointAngle(point, &centre, &end);
  // The angle is used as it stands towards the end of a positive bulge or the start of a negative
  // one. In the other two cases the arc runs the other way round, so the rest of the turn is
  // taken: 0.5 becomes about 5.783 radians.
  if ((toStart ? -1.0 : 1.0) * vertex->Bulge < 0.0) a = GEN_TWO_PI - a;
  *distance = a * std::fabs(r);
  return true;
}

bool DistancesPointOnPolylineSegmentToEnds(const sPoint *point, const sPLineVertex *vertex, double *toStart,
                                           double *toEnd) {
  if (!DistancePointOnPolylineSegmentToEnd(point, vertex, true, toStart)) return false;
  return DistancePointOnPolylineSegmentToEnd(point, vertex, false, toEnd);
}

// The result is true when b is at least as far from the segment's end as a, measured along the
// segment: da 3 and db 8 give true, and so does a tie.
bool PolylineSegmentStartToEndPointDirection(const sPLineVertex *vertex, const sPoint *a, const sPoint *b,
                                             bool *result) {
  double da = 0.0, db = 0.0;
  if (!vertex || !DistancePointOnPolylineSegmentToEnd(a, vertex, false, &da)) return false;
  DistancePointOnPolylineSegmentToEnd(b, vertex, false, &db);
  *result = db >= da;
  return true;
}

bool SetVertexZAverage2Adjacent(sPLine *polyline, sPLineVertex *vertex) {
  if (!polyline || !vertex || !vertex->Prev || !vertex->Next) return false;
  // A plain mean that takes no account of the distances to the neighbours: heights 10 and 14 give
  // 12 even when the vertex is close to one of them.
  vertex->Point.z = (vertex->Prev->Point.z + vertex->Next->Point.z) / 2.0;
  return true;
}

bool ThreePointArcFromBulgeVertex(const sPLineVertex *vertex, sPoint *start, sPoint *mid, sPoint *end) {
  if (!vertex || vertex->Bulge == 0.0 || !vertex->Next) return false;
  *start = vertex->Point;
  *end = vertex->Next->Point;
  // Start and end are filled in first because the mid point is worked out from them; they stay
  // written even if this call fails.
  return BulgeArcMidPoint(start, end, vertex->Bulge, mid, nullptr, nullptr);
}

// ---- Tangents and normals of a segment -------------------------------------------------------------

void PolylineSegmentTangentSPoint(const sPoint *s, const sPoint *e, const double &b, bool atStart, sPoint *out) {
  // The chord is already the tangent of a straight segment, so atStart makes a difference only for
  // an arc, whose tangent is taken at s or at e.
  sPoint t = PlanVector(*s, *e);
  if (b != 0.0) PointOnBulgeArcTangentVector(s, e, b, atStart ? s : e, &t);
  sPointNormalize(&t);
  *out = t;
}

// Without a next vertex the tangent arriving at the vertex is used and atStart has no effect. The
// result says only that the vertex was not null: a vertex with no neighbours leaves out unchanged.
bool PolylineSegmentTangent(const sPLineVertex *vertex, const sPLineVertex *next, bool atStart, sPoint *out) {
  if (!vertex) return false;
  if (next) {
    PolylineSegmentTangentSPoint(&vertex->Point, &next->Point, vertex->Bulge, atStart, out);
  } else if (vertex->Prev) {
    *out = ArrivingTangent(vertex);
  }
  return true;
}

// Gives the tangent at the end of the segment leaving the vertex, not at the vertex itself. The
// last vertex uses its arriving segment, and a vertex with no neighbours gives false.
bool PolylineSegmentTangent(const sPLineVertex *vertex, sPoint *out) {
  if (!vertex) return false;
  if (vertex->Next) {
    PolylineSegmentTangentSPoint(&vertex->Point, &vertex->Next->Point, vertex->Bulge, false, out);
    return true;
  }
  if (!vertex->Prev) return false;
  *out = ArrivingTangent(vertex);
  return true;
}

// The vector is not brought to unit length: on a straight segment it is the whole chord, wherever
// the point is. Use PolylineSegmentPointTangentN where a unit vector is needed.
bool PolylineSegmentPointTangent(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point,
                                 sPoint *out) {
  if (!vertex || !next) return false;
  *out = sPoint{0.0, 0.0, 0.0};
  if (vertex->Bulge == 0.0) {
    *out = PlanVector(vertex->Point, next->Point);
    return true;
  }
  return PointOnBulgeArcTangentVector(&vertex->Point, &next->Point, vertex->Bulge, point, out);
}

bool PolylineSegmentPointTangentN(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point,
                                  sPoint *out) {
  const bool result = PolylineSegmentPointTangent(vertex, next, point, out);
  // With a null vertex the call above has not written out, so there is nothing to normalise.
  if (vertex && next) sPointNormalize(out);
  return result;
}

// The next vertex need not be vertex->Next: the overload below may pass the one after it, while
// the bulge still comes from the vertex.
bool PolylineSegmentNormal(const sPLineVertex *vertex, const sPLineVertex *next, bool atStart, bool right,
                           sPoint *out) {
  if (!vertex || !next) return false;
  sPoint t;
  PolylineSegmentTangentSPoint(&vertex->Point, &next->Point, vertex->Bulge, atStart, &t);
  *out = Normal(t, right);
  return true;
}

bool PolylineSegmentNormal(const sPLineVertex *vertex, bool atStart, bool right, sPoint *out) {
  if (!vertex || !vertex->Next) return false;
  const sPLineVertex *next = vertex->Next;
  // A next vertex at the vertex (by the length rule of the span to the vertex after it) has no direction.
  const double span = next->Next ? Distance2D(&vertex->Point, &next->Next->Point) : 0.0;
  if (PlanPointsCoincide(&vertex->Point, &next->Point, span)) {
    // Only one coincident vertex is stepped over; if none follows it, there is no direction to
    // give.
    next = next->Next;
    if (!next) return false;
  }
  return PolylineSegmentNormal(vertex, next, atStart, right, out);
}

bool PolylineSegmentPointNormal(const sPLineVertex *vertex, const sPLineVertex *next, const sPoint *point, bool right,
                                sPoint *out) {
  if (!vertex || !next) return false;
  sPoint t;
  PolylineSegmentPointTangentN(vertex, next, point, &t);
  *out = Normal(t, right);
  return true;
}

// ---- Joins at a vertex -----------------------------------------------------------------------------

bool PolylineVertexTangent(const sPLineVertex *vertex, sPoint *out) {
  out->z = 0.0;
  if (!vertex) return false;
  // Adding two unit tangents gives the direction halfway between them, whatever the segment
  // lengths: (1, 0) and (0, 1) give about (0.707, 0.707). A vertex with one neighbour takes that
  // segment's tangent.
  if (vertex->Prev && vertex->Next) {
    const sPoint a = ArrivingTangent(vertex);
    const sPoint l = LeavingTangent(vertex);
    sPoint sum{a.x + l.x, a.y + l.y, 0.0};
    sPointNormalize(&sum);
    *out = sum;
  } else if (vertex->Prev) {
    *out = ArrivingTangent(vertex);
  } else if (vertex->Next) {
    *out = LeavingTangent(vertex);
  }
  return true;
}

bool PolylineVertexTangentAngle(const sPLineVertex *vertex, double *angle) {
  *angle = 0.0;
  // The zero start gives a defined vector for a vertex with no neighbours, where
  // PolylineVertexTangent returns true having written only z.
  sPoint t{0.0, 0.0, 0.0};
  if (!PolylineVertexTangent(vertex, &t)) return false;
  *angle = VectorAngle(&t);
  return true;
}

bool PolylineVertexNormalAngle(const sPLineVertex *vertex, bool left, double *angle) {
  *angle = 0.0;
  sPoint t{0.0, 0.0, 0.0};
  if (!PolylineVertexTangent(vertex, &t)) return false;
  // The flag here asks for the left side while Normal's asks for the right, hence the negation.
  const sPoint n = Normal(t, !left);
  *angle = VectorAngle(&n);
  return true;
}

// The cosine of the turn at the vertex: 1 straight on, 0 a right angle, -1 doubling back. An end
// vertex counts as straight on, and a null vertex gives 0.
double PolylineVertexSegmentsDotProduct(const sPLineVertex *vertex) {
  if (!vertex) return 0.0;
  if (!vertex->Prev || !vertex->Next) return 1.0;
  return PlanDot(ArrivingTangent(vertex), LeavingTangent(vertex));
}

// The angle is unsigned, from 0 to pi, so left and right turns of 90 degrees both give about
// 1.571. The clamp keeps a dot product rounded just past 1 from making acos return NaN.
bool PolylineVertexJoinAngle(const sPoint *a, const double &bulgeAB, const sPoint *b, const double &bulgeBC,
                             const sPoint *c, double *angle) {
  sPoint t1, t2;
  PolylineSegmentTangentSPoint(a, b, bulgeAB, false, &t1);
  PolylineSegmentTangentSPoint(b, c, bulgeBC, true, &t2);
  *angle = std::acos(std::clamp(sPointDotProduct(&t1, &t2), -1.0, 1.0));
  return true;
}

bool PolylineVertexJoinTangentialSPoint(const sPoint *a, const sPoint *b, const sPoint *c, const double &bulgeAB,
                                        const double &bulgeBC) {
  sPoint t1, t2, cross;
  PolylineSegmentTangentSPoint(a, b, bulgeAB, false, &t1);
  PolylineSegmentTangentSPoint(b, c, bulgeBC, true, &t2);
  sPointCrossProductN(&cross, &t1, &t2);
  // The sine limit allows a kink of about 0.046 degrees. A sine is also near zero when the path
  // doubles back, so the positive dot product is needed to rule that out.
  return std::fabs(cross.z) < 0.0008 && PlanDot(t1, t2) > 0.0;  // unit tangents: a sine, no unit
}

bool PolylineVertexJoinTangential(const sPLineVertex *vertex) {
  // An end vertex is not tangential here, although PolylineVertexSegmentsDotProduct reports 1 for
  // it.
  if (!vertex || !vertex->Prev || !vertex->Next) return false;
  return PolylineVertexJoinTangentialSPoint(&vertex->Prev->Point, &vertex->Point, &vertex->Next->Point,
                                            vertex->Prev->Bulge, vertex->Bulge);
}

bool JoinedVerticesContinuous(const sPLineVertex *endA, const sPLineVertex *startB) {
  if (!endA || !startB || !endA->Prev || !startB->Next) return false;
  const sPoint t1 = ArrivingTangent(endA);
  const sPoint t2 = LeavingTangent(startB);
  // The turn may be at most a right angle, and startB may not lie behind endA along its direction.
  // With endA at (10, 0) heading along +x, a start at (9, 0) fails; coincident points give a zero
  // gap and pass.
  return PlanDot(t1, t2) >= 0.0 && PlanDot(PlanVector(endA->Point, startB->Point), t1) >= 0.0;
}

// ---- Points on a segment ---------------------------------------------------------------------------

bool PointLiesOnPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *p) {
  // Both tests are needed: a point can be on the circle and yet on the part of it that the segment
  // does not cover.
  if (b != 0.0) return PointLiesOnBulgeCircle(s, e, b, p) && PointLiesOnBulgeArc(s, e, b, p);
  // On the line when the sine of the angle at s between the segment and the point is below 1e-5: a
  // ratio, the same at every size. The point at s itself is on it.
  const double k = (p->x - s->x) * (e->y - s->y) - (p->y - s->y) * (e->x - s->x);
  const double lengths = Distance2D(e, s) * Distance2D(p, s);
  const double length = Distance2D(e, s);
  // k is the sine times both lengths. Close to s the first limit shrinks to nothing, and at s it
  // reads 0 < 0, so the second test compares the distance from the line, k over the segment
  // length, with the length tolerance.
  const bool onLine = std::fabs(k) < 1e-5 * lengths ||
                      std::fabs(k) <= length * LengthTolerance(length, PlanMagnitude({s, e, p}));
  // The tests so far are for the endless line; this one limits the point to the stretch between s
  // and e.
  return onLine && sPointIsOnFiniteLine(s, e, p);
}

bool ProjectedPointOntoPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *p,
                                       sPoint *out, const double *tolerance) {
  if (!out) return false;
  // Without a projection (a point at the arc's centre, a segment of no plan length) there is no point to
  // test against the ends either.
  if (b != 0.0) {
    if (!ProjectedPointOntoBulgeArc(s, e, b, p, out)) return false;
    if (PointLiesOnBulgeArc(s, e, b, out)) return true;
  } else {
    if (!ProjectedPointOntoLine(s, e, p, out)) return false;
    if (sPointIsOnFiniteLine(s, e, out)) return true;
  }
  // A foot beyond the segment is still accepted within the tolerance of either end, and out
  // remains that foot, not the end. A null tolerance accepts none. On false, out may already hold
  // the rejected foot.
  return tolerance && (sPointToleranceCheck2D(out, s, *tolerance) || sPointToleranceCheck2D(out, e, *tolerance));
}

bool SelectPolylineSegmentPointDirectionBased(const sPLineVertex *vertex, const sPoint *a, const sPoint *b,
                                              const sPoint *point, bool toStart, sPoint *out) {
  if (!vertex) return false;
  // False means that neither candidate lies nearer to the chosen end than the point does; out is
  // then untouched.
  switch (SelectByDirection(vertex, a, b, point, toStart)) {
    case 1: *out = *a; return true;
    case 2: *out = *b; return true;
    default: return false;
  }
}

// Intersects the segment with a circle of radius distance about the point. Of two hits, a
// reference picks the nearer to it; without one, toStart picks the side. For a point at 10 on a
// straight segment from 0 to 20 and distance 4, the hits are 6 and 14: toStart gives 6, otherwise
// 14.
bool PointOnPolylineSegmentAtDistanceFromAPoint(const sPoint *point, const sPLineVertex *vertex,
                                                const double &distance, bool toStart, sPoint *out,
                                                const sPoint *reference, sPoint *otherOut) {
  if (!vertex || !vertex->Next) return false;
  const sPoint *s = &vertex->Point;
  const sPoint *e = &vertex->Next->Point;
  sPoint found[2];
  if (vertex->Bulge != 0.0) {
    sPoint centre;
    double r;
    if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, vertex->Bulge, &centre, &r)) return false;
    const double radius = std::fabs(r);
    const double d = Distance2D(point, &centre);
    // Two circles meet only when the distance lies between the difference and the sum of the other
    // two lengths: with d 3 and radius 10, from 7 to 13.
    if (!(d + radius >= distance && distance >= std::fabs(d - radius))) return false;
    const int32_t count = IntersectCircleAndCircle(point, distance, &centre, radius, found);
    if (count == 0) return false;
    const bool firstOn = PointLiesOnBulgeArc(s, e, vertex->Bulge, &found[0]);
    // The count is tested first so that found[1] is read only when a second hit exists.
    const bool secondOn = count == 2 && PointLiesOnBulgeArc(s, e, vertex->Bulge, &found[1]);
    if (firstOn && secondOn) {
      int32_t chosen;
      if (reference) chosen = SecondIsNearer(reference, found[0], found[1]) ? 2 : 1;
      else chosen = SelectByDirection(vertex, &found[0], &found[1], point, toStart);
      if (chosen == 0) return false;
      *out = found[chosen - 1];
      // The index 2 - chosen is the hit not taken: 1 when the first was chosen, 0 when the second
      // was. otherOut is written only here, for an arc with both hits on it, so a caller has to be
      // able to tell that it was not set.
      if (otherOut) *otherOut = found[2 - chosen];
      return true;
    }
    if (secondOn) {
      *out = found[1];
      return true;
    }
    if (firstOn) {
      *out = found[0];
      return true;
    }
    return false;
  }
  // The hits are those of the line through s and e; the flags in within tell which of them fall on
  // the segment itself.
  int32_t within[2] = {0, 0};
  const int32_t count = IntersectLineAndCircle(s, e, point, distance, found, within);
  if (count == 0) return false;
  if (count == 1) {
    if (!within[0]) return false;
    *out = found[0];
    return true;
  }
  if (within[0] && within[1]) {
    int32_t chosen;
    if (reference) chosen = SecondIsNearer(reference, found[0], found[1]) ? 2 : 1;
    else chosen = SelectByDirection(vertex, &found[0], &found[1], point, toStart);
    // Both hits are on the segment but neither lies towards the requested end, so there is no
    // answer rather than one on the wrong side.
    if (chosen == 0) return false;
    *out = found[chosen - 1];
    return true;
  }
  if (within[1]) {
    *out = found[1];
    return true;
  }
  if (within[0]) {
    *out = found[0];
    return true;
  }
  return false;
}
