/*
** Meeting points of lines, segments, circles, arcs, planes and 3D faces, and nearest points between
** segments. Several line intersections coexist on purpose: each has its own input form, tolerance and
** result convention (listed in GEN_INTERSECT.h), and callers depend on the exact one they use.
** Every decision (parallel, a meeting point at an end, within a segment, touching) follows the rules of
** GEN_TOLERANCE.h: relative to the sizes compared and to the coordinates' magnitude, so that a figure
** gives the same answer in any drawing unit and wherever it lies.
*/
#include "general/GEN_INTERSECT.h"

#include "general/GEN_ARCS.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr double kRayLength = 1e10;

// The length under which two circle or line distances count as equal (touching).
double MeetingTolerance(double size, std::initializer_list<const sPoint *> points) {
  return LengthTolerance(size, PlanMagnitude(points));
}

// The direction rule for the lines p1-p2 and q1-q2 with det = (p2 - p1) x (q2 - q1) (either sign).
bool LinesParallel(double det, const sPoint *p1, const sPoint *p2, const sPoint *q1, const sPoint *q2) {
  return DirectionsParallel(det, Distance2D(p1, p2), PlanMagnitude({p1, p2}), Distance2D(q1, q2),
                            PlanMagnitude({q1, q2}));
}

// The first end of A that coincides with an end of B (ends in the order a1-b1, a1-b2, a2-b1, a2-b2), by
// the length rule of the size and the two ends' magnitude; null when none does.
const sPoint *CoincidentEnd(const sPoint *pairA, const sPoint *pairB, double size) {
  static const int kOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto &ab : kOrder) {
    const sPoint *a = &pairA[ab[0]], *b = &pairB[ab[1]];
    if (sPointToleranceCheck2D(a, b, LengthTolerance(size, PlanMagnitude({a, b})))) return a;
  }
  return nullptr;
}

// Whether the end e of one segment lies on the segment o0-o1: off its line, and its foot beyond the
// segment's ends, by at most the length rule of the size at e's magnitude. Measured from the end of
// o0-o1 nearer e, so that a segment standing in for a ray adds no rounding of its far point.
bool EndOnSegment(const sPoint &e, const sPoint &o0, const sPoint &o1, double size) {
  const double ox = o1.x - o0.x, oy = o1.y - o0.y, length = std::hypot(ox, oy);
  if (length == 0.0) return false;
  const bool fromFirst = Distance2D(&e, &o0) <= Distance2D(&e, &o1);
  const sPoint &o = fromFirst ? o0 : o1;
  const double rx = e.x - o.x, ry = e.y - o.y;
  const double off = std::fabs(ox * ry - oy * rx) / length;
  const double along = (ox * rx + oy * ry) / length + (fromFirst ? 0.0 : length);
  const double tol = LengthTolerance(size, PlanMagnitude({&e}));
  return off <= tol && along >= -tol && along <= length + tol;
}

// The end of A or B beyond which the meeting point lies (at t along A, u along B) and which lies on the
// other segment (EndOnSegment); null when there is none.
const sPoint *EndBeyondOnOther(double t, double u, const sPoint *pairA, const sPoint *pairB, double size) {
  const sPoint *endA = t < 0.0 ? &pairA[0] : t > 1.0 ? &pairA[1] : nullptr;
  const sPoint *endB = u < 0.0 ? &pairB[0] : u > 1.0 ? &pairB[1] : nullptr;
  if (endB && EndOnSegment(*endB, pairA[0], pairA[1], size)) return endB;
  if (endA && EndOnSegment(*endA, pairB[0], pairB[1], size)) return endA;
  return nullptr;
}

// The side of the line through a and b on which the segment c-d lies wholly (both ends strictly on it
// by SideOfLine), 0 when it does not: such a segment has no end on the line and meets it nowhere, by the
// one test of an end on a line that every side decision of the kernel asks.
int32_t SegmentWhollyAside(const sPoint &a, const sPoint &b, const sPoint &c, const sPoint &d) {
  const int32_t sc = SideOfLine(&a, &b, &c);
  return sc != 0 && SideOfLine(&a, &b, &d) == sc ? sc : 0;
}

// centre + radius * unit(p - centre) in plan (the centre itself for p at the centre), z 0.
sPoint CirclePointToward(const sPoint &centre, double radius, const sPoint &p) {
  sPoint u{p.x - centre.x, p.y - centre.y, 0.0};
  sPointNormalize2D(&u);
  return sPoint{centre.x + radius * u.x, centre.y + radius * u.y, 0.0};
}

// Keeps (a, b) as the nearest pair so far when d is below *best; true when it did.
bool KeepNearerPair(const sPoint &a, const sPoint &b, double d, double *best, sPoint *outA, sPoint *outB) {
  if (d >= *best) return false;
  *best = d;
  *outA = a;
  *outB = b;
  return true;
}

} // namespace

// ---- Infinite lines ----

int32_t CalcIntersectionPt(sPoint p1, sPoint p2, sPoint q1, sPoint q2, sPoint *out) {
  double dx = p2.x - p1.x, dy = p2.y - p1.y;
  double ex = q2.x - q1.x, ey = q2.y - q1.y;
  double det = ey * dx - ex * dy;
  if (DirectionsParallelToRounding(det, std::hypot(dx, dy), PlanMagnitude({&p1, &p2}), std::hypot(ex, ey),
                                   PlanMagnitude({&q1, &q2})))
    return 1;
  double t = ((p1.y - q1.y) * ex - (p1.x - q1.x) * ey) / det;
  out->x = p1.x + t * dx;
  out->y = p1.y + t * dy;
  out->z = 0.0;
  return 0;
}

int32_t CalcBearingsIntersectionPt(const sPoint *p1, double angle1, const sPoint *p2, double angle2, sPoint *out) {
  // Each line's second point lies behind its point by the construction rule of the two points.
  const double reach = ConstructionReach(Distance2D(p1, p2), PlanMagnitude({p1, p2}));
  sPoint back1, back2;
  VectorEnd(p1, -reach, angle1, &back1);
  VectorEnd(p2, -reach, angle2, &back2);
  return CalcIntersectionPt(*p1, back1, *p2, back2, out);
}

int32_t LinesIntersect(const sPoint *p1, const sPoint *p2, const sPoint *q1, const sPoint *q2, sPoint *out) {
  // Solved in point-and-direction form, parallel by the direction rule: no direction is special. Slopes
  // took a short steep line far out for vertical (its run in x within the magnitude term) and two such
  // lines for parallel, and read the y of a vertical line's meeting point off the other line only within
  // that line's x range, leaving it 0 beyond.
  const double dx = p2->x - p1->x, dy = p2->y - p1->y;
  const double ex = q2->x - q1->x, ey = q2->y - q1->y;
  const double det = dx * ey - dy * ex;
  if (LinesParallel(det, p1, p2, q1, q2)) return 0;
  const double t = ((q1->x - p1->x) * ey - (q1->y - p1->y) * ex) / det;
  if (out) *out = sPoint{p1->x + t * dx, p1->y + t * dy, 0.0};
  return 1;
}

bool Intersect2LinesPointVec2D(const sPoint *p1, const sPoint *d1, const sPoint *p2, const sPoint *d2, sPoint *out) {
  // Decided on the directions themselves: the rays' stand-in length says nothing about the figure.
  const double det = d1->x * d2->y - d1->y * d2->x;
  if (DirectionsParallel(det, std::hypot(d1->x, d1->y), 0.0, std::hypot(d2->x, d2->y), 0.0)) {
    if (!PlanPointsCoincide(p1, p2, 0.0)) return false;
    *out = *p1;
    return true;
  }
  const sPoint a[2] = {*p1, {p1->x + kRayLength * d1->x, p1->y + kRayLength * d1->y, p1->z}};
  const sPoint b[2] = {*p2, {p2->x + kRayLength * d2->x, p2->y + kRayLength * d2->y, p2->z}};
  const double dx = a[1].x - a[0].x, dy = a[1].y - a[0].y, ex = b[1].x - b[0].x, ey = b[1].y - b[0].y;
  const double t = ((a[0].y - b[0].y) * ex - (a[0].x - b[0].x) * ey) / (dx * ey - dy * ex);
  *out = sPoint{a[0].x + t * dx, a[0].y + t * dy, a[0].z};
  return true;
}

// ---- Segments ----

int32_t Intersect2Lines2D(const sPoint *pairA, const sPoint *pairB, sPoint *out) {
  const sPoint &a1 = pairA[0];
  const sPoint &a2 = pairA[1];
  const sPoint &b1 = pairB[0];
  double dx = a2.x - a1.x, dy = a2.y - a1.y;
  double ex = pairB[1].x - b1.x, ey = pairB[1].y - b1.y;
  double det = dx * ey - dy * ex;
  // Ends coincide, and a meeting point lies at an end, by the length rule of the shorter segment: a
  // segment standing in for a ray (1e10 long) must not widen the ends of the figure it is tested against.
  const double shorter = std::fmin(std::hypot(dx, dy), std::hypot(ex, ey));
  if (LinesParallel(det, &a1, &a2, &b1, &pairB[1])) {
    const sPoint *end = CoincidentEnd(pairA, pairB, shorter);
    if (end) *out = *end;
    return end ? 2 : 0;
  }
  double t = ((a1.y - b1.y) * ex - (a1.x - b1.x) * ey) / det;
  double u = ((a1.y - b1.y) * dx - (a1.x - b1.x) * dy) / det;
  sPoint p{a1.x + t * dx, a1.y + t * dy, a1.z};
  *out = p;
  // Within a segment up to the length rule at each of its ends: a segment ending on the other one (a T)
  // meets it whichever is given first, however the rounding puts the meeting point about that end.
  auto within = [&](double s, const sPoint &start, const sPoint &end, double length) {
    return s * length >= -LengthTolerance(shorter, PlanMagnitude({&p, &start})) &&
           (s - 1.0) * length <= LengthTolerance(shorter, PlanMagnitude({&p, &end}));
  };
  // A segment wholly to one side of the other's line (SideOfLine) meets it nowhere, however near its end:
  // the length rule's magnitude term is some forty rounding steps wide, and would have a short segment
  // far out meet a line that its coordinates plainly show it short of.
  const bool aAside = SegmentWhollyAside(b1, pairB[1], a1, a2) != 0;
  const bool bAside = SegmentWhollyAside(a1, a2, b1, pairB[1]) != 0;
  int32_t code = (!aAside && !bAside && within(t, a1, a2, std::hypot(dx, dy)) &&
                  within(u, b1, pairB[1], std::hypot(ex, ey)))
                     ? 2
                     : 1;
  // A meeting point at an end of A counts as within, even when it lies off B: callers rely on this snap.
  if (code == 1 && !aAside && (sPointToleranceCheck2D(&p, &a1, LengthTolerance(shorter, PlanMagnitude({&p, &a1}))) ||
                    sPointToleranceCheck2D(&p, &a2, LengthTolerance(shorter, PlanMagnitude({&p, &a2})))))
    code = 2;
  // An end beyond which the meeting point lies meets the other segment where it lies on it by the length
  // rule measured off that segment: at a shallow angle the rounding that puts an end ending on a line a
  // fraction of a step off it moves the meeting point along the segment by that fraction over the sine,
  // beyond the slack along it. The meeting point is then that end, which lies on both.
  if (code == 1 && !aAside && !bAside) {
    const sPoint *end = EndBeyondOnOther(t, u, pairA, pairB, shorter);
    if (end) {
      *out = sPoint{end->x, end->y, a1.z};
      code = 2;
    }
  }
  return code;
}

int32_t Intersect2Lines2D(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2, sPoint *out) {
  const sPoint a[2] = {*a1, *a2};
  const sPoint b[2] = {*b1, *b2};
  return Intersect2Lines2D(a, b, out);
}

int32_t LinesIntersectWithinLength(const sPoint *p1, const sPoint *p2, const sPoint *q1, const sPoint *q2,
                                   sPoint *out) {
  double dx = p2->x - p1->x, dy = p2->y - p1->y;
  double ex = q2->x - q1->x, ey = q2->y - q1->y;
  double det = ey * dx - ex * dy;
  if (LinesParallel(det, p1, p2, q1, q2)) return 0;
  double t = ((p1->y - q1->y) * ex - (p1->x - q1->x) * ey) / det;
  double x = p1->x + t * dx;
  double y = p1->y + t * dy;
  if (out) *out = sPoint{x, y, 0.0};
  // Slack on each segment's box by the length rule of that segment and of the magnitude of its ends and
  // the meeting point.
  // A segment wholly to one side of the other's line meets it nowhere (as in Intersect2Lines2D).
  if (SegmentWhollyAside(*p1, *p2, *q1, *q2) != 0 || SegmentWhollyAside(*q1, *q2, *p1, *p2) != 0) return 0;
  const double reach = std::fmax(std::fabs(x), std::fabs(y));
  auto outside = [&](const sPoint *a, const sPoint *b) {
    const double e = LengthTolerance(Distance2D(a, b), std::fmax(reach, PlanMagnitude({a, b})));
    return (x - e > a->x && x - e > b->x) || (x + e < a->x && x + e < b->x) || (y - e > a->y && y - e > b->y) ||
           (y + e < a->y && y + e < b->y);
  };
  if (!outside(p1, p2) && !outside(q1, q2)) return 1;
  // An end beyond which the meeting point lies, lying on the other segment, meets it there (as in
  // Intersect2Lines2D, by the length rule of the shorter segment: a segment standing in for a ray must
  // not widen it).
  const double u = ((p1->y - q1->y) * dx - (p1->x - q1->x) * dy) / det;
  const sPoint pairP[2] = {*p1, *p2}, pairQ[2] = {*q1, *q2};
  const sPoint *end = EndBeyondOnOther(u, t, pairQ, pairP, std::fmin(std::hypot(dx, dy), std::hypot(ex, ey)));
  if (!end) return 0;
  if (out) *out = sPoint{end->x, end->y, 0.0};
  return 1;
}

int32_t Intersect2Lines3D(const sPoint *pairA, const sPoint *pairB, sPoint *out) {
  const sPoint *a1 = &pairA[0], *a2 = &pairA[1];
  const sPoint *b1 = &pairB[0], *b2 = &pairB[1];
  sPoint foot;
  if (!ProjectedPointOntoLine(a1, a2, b1, &foot)) return 0;
  double h = Distance(b1, &foot);
  sPoint uA, uB;
  sPointVector(&uA, a1, a2);
  sPointVector(&uB, b1, b2);
  sPointNormalize(&uA);
  sPointNormalize(&uB);
  double tau = std::tan(std::acos(sPointDotProduct(&uA, &uB)));
  if (tau == 0.0) return 0;
  // The lines meet where the point found lies on B by the length rule of the longer segment (with the
  // heights among the coordinates whose rounding counts).
  double magnitude = PlanMagnitude({a1, a2, b1, b2});
  for (const sPoint *p : {a1, a2, b1, b2}) magnitude = std::fmax(magnitude, std::fabs(p->z));
  const double meet = LengthTolerance(std::fmax(Distance(a1, a2), Distance(b1, b2)), magnitude);
  sPoint x;
  sPointVectorPoint(&x, &foot, &uA, h / tau);
  if (!(ProjectedPointOntoLineDistance(b1, b2, &x) <= meet)) {
    sPointVectorPoint(&x, &foot, &uA, -h / tau);
    if (!(ProjectedPointOntoLineDistance(b1, b2, &x) <= meet)) return 0;
  }
  *out = x;
  sPoint xa1, xa2, xb1, xb2;
  sPointVector(&xa1, a1, &x);
  sPointVector(&xa2, a2, &x);
  sPointVector(&xb1, b1, &x);
  sPointVector(&xb2, b2, &x);
  bool inA = sPointDotProduct(&xa1, &xa2) <= 0.0;
  bool inB = sPointDotProduct(&xb1, &xb2) <= 0.0;
  if (inA && inB) return 3;
  if (inA || inB) return 2;
  return 1;
}

// ---- Circles and bulged segments ----

namespace {

// Whether the meeting point *p of the line l1-l2 with the circle lies on the segment. A segment that
// ends on the circle (its end's distance from the centre is the radius, within tol) meets it at that
// end, even where the computed point lies a little beyond it: where the segment runs nearly along the
// circle, a rounding of the end's radius moves the computed point along the segment many times as far.
// *p becomes the end then.
int32_t OnSegmentOrItsEndOnCircle(const sPoint *l1, const sPoint *l2, const sPoint *centre, double radius, double tol,
                                  sPoint *p) {
  if (sPointIsOnFiniteLine(l1, l2, p)) return 1;
  const sPoint *end = Distance2D(p, l1) <= Distance2D(p, l2) ? l1 : l2;
  if (!(std::fabs(Distance2D(end, centre) - radius) <= tol)) return 0;
  *p = *end;
  return 1;
}

}  // namespace

int32_t IntersectLineAndCircle(const sPoint *l1, const sPoint *l2, const sPoint *centre, double radius, sPoint *out,
                               int32_t *within) {
  const double dx = l2->x - l1->x, dy = l2->y - l1->y;
  const double len = std::sqrt(dx * dx + dy * dy);
  const double tol = MeetingTolerance(radius, {l1, l2, centre});
  if (!(len > tol)) return 0;
  const double ux = dx / len, uy = dy / len;
  const double wx = centre->x - l1->x, wy = centre->y - l1->y;
  // The centre's signed distance from the line and its foot's distance along it from l1: lengths,
  // so that the touching test below compares a length with a length.
  const double h = wy * ux - wx * uy;
  const double along = wx * ux + wy * uy;
  const double gap = std::fabs(h) - radius;
  if (gap > tol) {
    if (std::fabs(Distance2D(l1, centre) - radius) < tol) {
      out[0] = *l1;
    } else if (std::fabs(Distance2D(l2, centre) - radius) < tol) {
      out[0] = *l2;
    } else {
      return 0;
    }
    within[0] = 1;
    return 1;
  }
  if (gap < -tol) {
    const double half = std::sqrt((radius - std::fabs(h)) * (radius + std::fabs(h)));
    const double t1 = along - half, t2 = along + half;
    out[0] = sPoint{l1->x + t1 * ux, l1->y + t1 * uy, l1->z};
    out[1] = sPoint{l1->x + t2 * ux, l1->y + t2 * uy, l1->z};
    within[0] = OnSegmentOrItsEndOnCircle(l1, l2, centre, radius, tol, &out[0]);
    within[1] = OnSegmentOrItsEndOnCircle(l1, l2, centre, radius, tol, &out[1]);
    return 2;
  }
  out[0] = sPoint{l1->x + along * ux, l1->y + along * uy, l1->z};
  within[0] = OnSegmentOrItsEndOnCircle(l1, l2, centre, radius, tol, &out[0]);
  return 1;
}

int32_t IntersectLineAndCircle(const sPoint *pair, const sPoint *centre, double radius, sPoint *out,
                               int32_t *within) {
  return IntersectLineAndCircle(&pair[0], &pair[1], centre, radius, out, within);
}

int32_t IntersectCircleAndCircle(const sPoint *c1, double r1, const sPoint *c2, double r2, sPoint *out) {
  out[0] = sPoint{0.0, 0.0, 0.0};
  out[1] = sPoint{0.0, 0.0, 0.0};
  const double dx = c2->x - c1->x, dy = c2->y - c1->y;
  const double d = std::sqrt(dx * dx + dy * dy);
  const double tol = MeetingTolerance(r1 + r2, {c1, c2});
  if (!(d > tol)) return 0;
  const double ux = dx / d, uy = dy / d;
  // Touching is decided on lengths: the centre distance against the sum and the difference of the radii.
  if (std::fabs(d - r1 - r2) <= tol) {
    out[0] = sPoint{c1->x + r1 * ux, c1->y + r1 * uy, 0.0};
    return 1;
  }
  if (std::fabs(d - std::fabs(r1 - r2)) <= tol) {
    const double sign = r2 > r1 ? -1.0 : 1.0;
    out[0] = sPoint{c1->x + sign * r1 * ux, c1->y + sign * r1 * uy, 0.0};
    return 1;
  }
  if (d > r1 + r2 || d < std::fabs(r1 - r2)) return 0;
  // The foot of the common chord on c1 -> c2 and the half chord.
  const double a = (d * d + r1 * r1 - r2 * r2) / (2.0 * d);
  const double g = std::sqrt(std::fmax(0.0, (r1 - a) * (r1 + a)));
  const double bx = c1->x + a * ux, by = c1->y + a * uy;
  out[0] = sPoint{bx - g * uy, by + g * ux, c1->z};
  out[1] = sPoint{bx + g * uy, by - g * ux, c1->z};
  return 2;
}

int32_t IntersectLineAndBulgeArc(const sPoint *pair, const sPoint *s, const sPoint *e, const double &b, sPoint *out) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return 0;
  sPoint pts[2];
  int32_t within[2] = {0, 0};
  int32_t n = IntersectLineAndCircle(pair, &centre, std::fabs(r), pts, within);
  if (n != 1 && n != 2) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (PointLiesOnBulgeArc(s, e, b, &pts[i]) && within[i]) out[count++] = pts[i];
  return count;
}

int32_t IntersectLineAndPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *l1,
                                        const sPoint *l2, sPoint *out) {
  if (b == 0.0) return Intersect2Lines2D(l1, l2, s, e, &out[0]) != 0 ? 1 : 0;
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return 0;
  int32_t within[2] = {0, 0};
  int32_t n = IntersectLineAndCircle(l1, l2, &centre, std::fabs(r), out, within);
  if (n != 2) return n;
  bool on0 = PointLiesOnBulgeArc(s, e, b, &out[0]);
  bool on1 = PointLiesOnBulgeArc(s, e, b, &out[1]);
  if (on0 && on1) return 2;
  if (on0) return 1;
  if (on1) {
    std::swap(out[0], out[1]);
    return 1;
  }
  return 0;
}

int32_t IntersectLineAndExtendedPolylineSegment(const sPoint *s, const sPoint *e, const double &b, const sPoint *l1,
                                                const sPoint *l2, sPoint *out, const sPoint *reference) {
  if (b == 0.0) return Intersect2Lines2D(l1, l2, s, e, &out[0]) != 0 ? 1 : 0;
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return 0;
  int32_t within[2] = {0, 0};
  int32_t n = IntersectLineAndCircle(l1, l2, &centre, std::fabs(r), out, within);
  if (n == 2 && reference && Distance2D(&out[0], reference) > Distance2D(&out[1], reference))
    std::swap(out[0], out[1]);
  return n;
}

bool PointOnLineAtDistanceFromPoint(const sPoint *centre, double distance, const sPoint *l1, const sPoint *l2,
                                    sPoint *out, const sPoint *reference) {
  sPoint pts[2];
  int32_t within[2] = {0, 0};
  int32_t n = IntersectLineAndCircle(l1, l2, centre, distance, pts, within);
  sPoint found[2];
  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i)
    if (within[i]) found[count++] = pts[i];
  if (count == 1) {
    *out = found[0];
    return true;
  }
  if (count == 2) {
    if (!reference) return false;
    *out = Distance2D(&found[0], reference) < Distance2D(&found[1], reference) ? found[0] : found[1];
    return true;
  }
  return false;
}

// ---- Planes and 3D faces ----

bool HorizontalLineIntersectWithPlane(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                                      const sPoint *c3, sPoint *out) {
  // Horizontal, and not parallel to the plane, by the direction rule on the line's length (n is a unit
  // normal, so d.n is the line's length times the sine of its angle with the plane).
  sPoint n, d;
  sPointVector(&d, l1, l2);
  const double length = sPointMagnitude(&d);
  const double magnitude = std::fmax(PlanMagnitude({l1, l2}), std::fmax(std::fabs(l1->z), std::fabs(l2->z)));
  if (!(std::fabs(d.z) <= LengthTolerance(length, magnitude))) return false;
  ThreePointNormal(c1, c2, c3, &n);
  if (!(std::fabs(sPointDotProduct(&d, &n)) > LengthTolerance(length, magnitude))) return false;
  double planDot = d.x * n.x + d.y * n.y;
  if (planDot == 0.0) return false;
  double t = (sPointDotProduct(&n, c1) - sPointDotProduct(&n, l1)) / planDot;
  *out = sPoint{l1->x + t * d.x, l1->y + t * d.y, l1->z};
  return true;
}

int32_t HorizontalLineIntersectWith3DFace(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                                          const sPoint *c3, const sPoint *c4, sPoint *out) {
  double zLow = std::fmin(std::fmin(c1->z, c2->z), std::fmin(c3->z, c4->z));
  double zHigh = std::fmax(std::fmax(c1->z, c2->z), std::fmax(c3->z, c4->z));
  if (l1->z < zLow || l1->z > zHigh) return 0;
  sPoint p;
  if (HorizontalLineIntersectWithPlane(l1, l2, c1, c2, c3, &p)) {
    if (sPointIsOnFiniteLine(l1, l2, &p) && PointIsWithin3DFaceZWithin(c1, c2, c3, c4, &p)) {
      out[0] = p;
      return 1;
    }
    return 0;
  }
  if (!PointIsWithinPlane(l1, c1, c2, c3)) return 0;
  const sPoint line[2] = {*l1, *l2};
  const sPoint *corners[5] = {c1, c2, c3, c4, c1};
  int32_t count = 0;
  for (int i = 0; i < 4; ++i) {
    if (i >= 2 && count >= 2) break;
    const sPoint edge[2] = {*corners[i], *corners[i + 1]};
    sPoint hit;
    if (Intersect2Lines3D(line, edge, &hit) == 3) out[count++] = hit;
  }
  return count;
}

// ---- Nearest points between two segments ----

bool LinesNearestEndPoints(const sPoint *pairA, const sPoint *pairB, sPoint *outA, sPoint *outB, double *distance) {
  if (!pairA || !pairB) return false;
  static const int kOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  int best = 0;
  double bestD = Distance2D(&pairA[0], &pairB[0]);
  for (int i = 1; i < 4; ++i) {
    double d = Distance2D(&pairA[kOrder[i][0]], &pairB[kOrder[i][1]]);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  *outA = pairA[kOrder[best][0]];
  *outB = pairB[kOrder[best][1]];
  *distance = bestD;
  return true;
}

bool LineLineNearPoints(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2, sPoint *outA,
                        sPoint *outB, double *distance) {
  double best = DBL_MAX;
  bool found = false;
  for (const sPoint *end : {b1, b2}) {
    sPoint foot;
    if (ProjectedPointOntoLine(a1, a2, end, &foot) && sPointIsOnFiniteLine(a1, a2, &foot)) {
      if (KeepNearerPair(foot, *end, Distance2D(&foot, end), &best, outA, outB))
        found = true;
    }
  }
  for (const sPoint *end : {a1, a2}) {
    sPoint foot;
    if (ProjectedPointOntoLine(b1, b2, end, &foot) && sPointIsOnFiniteLine(b1, b2, &foot)) {
      if (KeepNearerPair(*end, foot, Distance2D(&foot, end), &best, outA, outB))
        found = true;
    }
  }
  if (!found) {
    const sPoint a[2] = {*a1, *a2};
    const sPoint b[2] = {*b1, *b2};
    return LinesNearestEndPoints(a, b, outA, outB, distance);
  }
  *distance = best;
  return true;
}

bool LineArcNearPoints(const sPoint *l1, const sPoint *l2, const sPoint *s, const sPoint *e, double b,
                       sPoint *outLine, sPoint *outArc, double *distance) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  double ar = std::fabs(r);
  sPoint foot;
  if (ProjectedPointOntoLine(l1, l2, &centre, &foot) && sPointIsOnFiniteLine(l1, l2, &foot)) {
    sPoint onArc = CirclePointToward(centre, ar, foot);
    if (PointLiesOnBulgeArc(s, e, b, &onArc)) {
      *outLine = foot;
      *outArc = onArc;
      *distance = Distance2D(&onArc, &foot);
      return true;
    }
  }
  double best = DBL_MAX;
  sPoint arc1 = CirclePointToward(centre, ar, *l1);
  bool firstOnArc = PointLiesOnBulgeArc(s, e, b, &arc1);
  if (firstOnArc) {
    *outLine = *l1;
    *outArc = arc1;
    best = Distance2D(&arc1, l1);
  }
  sPoint arc2 = CirclePointToward(centre, ar, *l2);
  if (PointLiesOnBulgeArc(s, e, b, &arc2) && Distance2D(&arc2, l2) < best) {
    *outLine = *l2;
    *outArc = arc2;
    best = Distance2D(&arc2, l2);
  }
  if (firstOnArc) {
    *distance = best;
    return true;
  }
  // Without the first end's pair the arc's own ends decide, against a fresh distance.
  best = DBL_MAX;
  bool taken = false;
  for (const sPoint *end : {s, e}) {
    sPoint f;
    if (ProjectedPointOntoLine(l1, l2, end, &f) && sPointIsOnFiniteLine(l1, l2, &f)) {
      if (KeepNearerPair(f, *end, Distance2D(&f, end), &best, outLine, outArc))
        taken = true;
    }
  }
  const sPoint line[2] = {*l1, *l2};
  const sPoint chord[2] = {*s, *e};
  sPoint pa, pb;
  double d;
  if (LinesNearestEndPoints(line, chord, &pa, &pb, &d) && d < best) {
    best = d;
    *outLine = pa;
    *outArc = pb;
    taken = true;
  }
  *distance = best;
  return taken;
}

bool ArcArcNearPoints(const sPoint *s1, const sPoint *e1, double b1, const sPoint *s2, const sPoint *e2, double b2,
                      sPoint *out1, sPoint *out2, double *distance) {
  sPoint c1, c2;
  double r1, r2;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s1, e1, b1, &c1, &r1)) return false;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s2, e2, b2, &c2, &r2)) return false;
  double dx = c2.x - c1.x, dy = c2.y - c1.y;
  double len = std::sqrt(dx * dx + dy * dy);
  double ar1 = std::fabs(r1), ar2 = std::fabs(r2);
  if (len >= ar1 + ar2) {
    double ux = dx / len, uy = dy / len;
    sPoint p1{c1.x + ar1 * ux, c1.y + ar1 * uy, 0.0};
    if (PointLiesOnBulgeArc(s1, e1, b1, &p1)) {
      sPoint p2{c2.x - ar2 * ux, c2.y - ar2 * uy, 0.0};
      if (PointLiesOnBulgeArc(s2, e2, b2, &p2)) {
        *out1 = p1;
        *out2 = p2;
        *distance = Distance2D(&p1, &p2);
        return true;
      }
    }
  }
  if (len == 0.0) return false;
  double best = DBL_MAX;
  bool taken = false;
  for (const sPoint *end : {s2, e2}) {
    sPoint proj;
    if (ProjectedPointOntoBulgeArc(s1, e1, b1, end, &proj) && PointLiesOnBulgeArc(s1, e1, b1, &proj)) {
      if (KeepNearerPair(proj, *end, Distance2D(&proj, end), &best, out1, out2))
        taken = true;
    }
  }
  for (const sPoint *end : {s1, e1}) {
    sPoint proj;
    if (ProjectedPointOntoBulgeArc(s2, e2, b2, end, &proj) && PointLiesOnBulgeArc(s2, e2, b2, &proj)) {
      if (KeepNearerPair(*end, proj, Distance2D(&proj, end), &best, out1, out2))
        taken = true;
    }
  }
  const sPoint chord1[2] = {*s1, *e1};
  const sPoint chord2[2] = {*s2, *e2};
  sPoint pa, pb;
  double d;
  if (LinesNearestEndPoints(chord1, chord2, &pa, &pb, &d) && d < best) {
    *out1 = pa;
    *out2 = pb;
    *distance = d;
    return true;
  }
  *distance = best;
  return taken;
}
