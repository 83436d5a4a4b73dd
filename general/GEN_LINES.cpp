/*
** Lines, bearing lines, feet of perpendiculars, extent and side tests, offsets and the plane and
** 3D-face operations. Comparisons said to be exact in GEN_LINES.h use no tolerance on purpose: callers
** pass points that are equal by construction.
*/
#include "general/GEN_LINES.h"

#include "general/GEN_INTERSECT.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <cmath>

namespace {

// The far point that turns a bearing line into a two-point line, by the construction rule of the
// origin and the point measured.
sPoint BearingFarPoint(const sPoint *origin, double angle, const sPoint *pt) {
  // The distance handed to VectorEnd comes from the origin, the point measured and the size of
  // their coordinates, so the far point suits this one query. Don't keep it for use with another
  // point.
  sPoint far;
  VectorEnd(origin, ConstructionReach(Distance2D(origin, pt), PlanMagnitude({origin, pt})), angle, &far);
  return far;
}

// The file's ahead-or-behind tests rest on the sign of this product: positive when the two plan
// vectors point the same general way, zero at a right angle, negative when they oppose.
double PlanDot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

} // namespace

// ---- Distances from a point to a line ----

double DistanceToLine2DSQRD(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt) {
  // This exact test keeps the squared length in the final division from being zero.
  if (p1->x == p2->x && p1->y == p2->y) return Distance2DSQRD(p1, pt);
  double dx = p2->x - p1->x;
  double dy = p2->y - p1->y;
  if (clamp) {
    // A product of zero or less puts the foot at or before p1, and the next test does the same for
    // p2. For the segment (0,0)-(10,0) and the point (13,4) the second product is 30, so the
    // result is the squared distance to p2, 9 + 16 = 25. Without clamp the same point gives 16.
    if (PlanDot(dx, dy, pt->x - p1->x, pt->y - p1->y) <= 0.0) return Distance2DSQRD(p1, pt);
    if (PlanDot(dx, dy, pt->x - p2->x, pt->y - p2->y) >= 0.0) return Distance2DSQRD(p2, pt);
  }
  // The cross product is the line's length times the perpendicular distance. Squaring it and
  // dividing by the squared length leaves the squared distance without a square root: 40 * 40 /
  // 100 = 16 for the point above.
  double cross = dx * (pt->y - p1->y) - dy * (pt->x - p1->x);
  return cross * cross / (dx * dx + dy * dy);
}

double DistanceToLine3DSQRD(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt) {
  // Here z takes part in the comparison, so a vertical line is still a line with a direction,
  // unlike in the plan version.
  if (p1->x == p2->x && p1->y == p2->y && p1->z == p2->z) return Distance3DSQRD(p1, pt);
  sPoint d, w1, w2, c;
  sPointVector(&d, p1, p2);
  sPointVector(&w1, p1, pt);
  sPointVector(&w2, p2, pt);
  if (clamp) {
    if (sPointDotProduct(&d, &w1) <= 0.0) return Distance3DSQRD(p1, pt);
    if (sPointDotProduct(&d, &w2) >= 0.0) return Distance3DSQRD(p2, pt);
  }
  sPointCrossProduct(&c, &d, &w1);
  return sPointDotProduct(&c, &c) / sPointDotProduct(&d, &d);
}

// The point moves from first argument here to last in the squared form, and clamp is fixed at 1.
// All three are plain point pointers, so the compiler will not catch a mix-up.
double DistanceToLine2D(const sPoint *pt, const sPoint *p1, const sPoint *p2) {
  return std::sqrt(DistanceToLine2DSQRD(p1, p2, 1, pt));
}

double DistanceToLine3D(const sPoint *pt, const sPoint *p1, const sPoint *p2) {
  return std::sqrt(DistanceToLine3DSQRD(p1, p2, 1, pt));
}

double ProjectedPointOntoLineDistance(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  sPoint u, w, c;
  sPointVector(&u, p1, p2);
  sPointNormalize(&u);
  sPointVector(&w, p1, pt);
  // With u of unit length, the size of the cross product is the perpendicular distance itself,
  // with no division needed.
  sPointCrossProduct(&c, &u, &w);
  return sPointMagnitude(&c);
}

double ProjectedPointOntoLineDistance(const sPoint *pair, const sPoint *pt) {
  return ProjectedPointOntoLineDistance(&pair[0], &pair[1], pt);
}

double DistanceToBearingSQRD(const sPoint *origin, double angle, const sPoint *pt) {
  const sPoint far = BearingFarPoint(origin, angle, pt);
  // Clamp is 0 because the far point serves only to give a direction; a point behind the origin is
  // measured against the same infinite line.
  return DistanceToLine2DSQRD(origin, &far, 0, pt);
}

double DistanceToBearing(const sPoint *origin, double angle, const sPoint *pt) {
  return std::sqrt(DistanceToBearingSQRD(origin, angle, pt));
}

double DistanceToRightAngleToBearingSQRD(const sPoint *origin, double angle, const sPoint *pt) {
  // The distance to the perpendicular through the origin equals the distance travelled along the
  // bearing. For origin (0,0), angle 0 and point (3,4) the perpendicular is the y axis and the
  // result is 9.
  return DistanceToBearingSQRD(origin, angle + GEN_HALF_PI, pt);
}

double DistanceToRightAngleToBearing(const sPoint *origin, double angle, const sPoint *pt) {
  return std::sqrt(DistanceToRightAngleToBearingSQRD(origin, angle, pt));
}

double Distance2DAlongBearing(const sPoint *origin, double angle, const sPoint *pt) {
  double d = Distance2D(origin, pt);
  // Turning the bearing a quarter anticlockwise puts everything behind the origin on its left, the
  // positive side. The size stays the full plan distance, not its part along the bearing: with
  // angle 0, (3,4) gives 5 and (-3,4) gives -5.
  if (SideOfBearing(origin, angle + GEN_HALF_PI, pt) > 0) return -d;
  return d;
}

// ---- Feet of perpendiculars and nearest points ----

bool ProjectedPointOntoLine(const sPoint *p1, const sPoint *p2, const sPoint *pt, sPoint *out) {
  // The test looks at x and y alone, so a vertical line is refused even when its ends differ in z.
  if (p1->x == p2->x && p1->y == p2->y) return false;
  // A null out turns the call into a plain test of whether the line has a plan direction.
  if (!out) return true;
  sPoint u, w;
  sPointVector(&u, p1, p2);
  sPointNormalize(&u);
  sPointVector(&w, p1, pt);
  // The dot product with the unit vector is the signed distance from p1 to the foot. It is not
  // limited to the segment, so the foot may lie before p1 or beyond p2.
  sPointVectorPoint(out, p1, &u, sPointDotProduct(&w, &u));
  return true;
}

bool ProjectedPointOntoLine(const sPoint *pair, const sPoint *pt, sPoint *out) {
  return ProjectedPointOntoLine(&pair[0], &pair[1], pt, out);
}

bool ProjectedPointOntoLine2D(const sPoint *pair, const sPoint *pt, sPoint *out) {
  const sPoint *p1 = &pair[0];
  const sPoint *p2 = &pair[1];
  if (p1->x == p2->x && p1->y == p2->y) return false;
  if (!out) return true;
  sPoint u{p2->x - p1->x, p2->y - p1->y, 0.0};
  sPointNormalize2D(&u);
  double t = PlanDot(pt->x - p1->x, pt->y - p1->y, u.x, u.y);
  out->x = p1->x + t * u.x;
  out->y = p1->y + t * u.y;
  out->z = 0.0;
  return true;
}

bool ProjectedPointOntoLineVec2D(const sPoint *origin, const sPoint *direction, const sPoint *pt, sPoint *out) {
  if (!out) return false;
  sPoint pair[2] = {*origin, {origin->x + direction->x, origin->y + direction->y, origin->z}};
  ProjectedPointOntoLine2D(pair, pt, out);
  return true;
}

bool ProjectedPointOntoFiniteLine2D(const sPoint *pair, const sPoint *pt, sPoint *out) {
  sPoint foot;
  if (!ProjectedPointOntoLine2D(pair, pt, &foot)) return false;
  // The foot is stored before the extent test. A false result therefore leaves out untouched for a
  // degenerate pair, but holding the foot when that foot lies beyond an end.
  if (out) *out = foot;
  return sPointIsOnFiniteLine(&pair[0], &pair[1], &foot);
}

bool ProjectedPointOntoFiniteLineDistance(const sPoint *p1, const sPoint *p2, const sPoint *pt, sPoint *out,
                                          double *distance, bool squared) {
  sPoint foot;
  if (!ProjectedPointOntoLine(p1, p2, pt, &foot)) return false;
  if (out) *out = foot;
  if (!sPointIsOnFiniteLine(p1, p2, &foot)) return false;
  // The foot is found in 3D but the distance is taken in plan, so a height difference between pt
  // and the foot does not count. It is written only on success, while out is also filled when the
  // foot misses the segment.
  double d2 = Distance2DSQRD(pt, &foot);
  if (distance) *distance = squared ? d2 : std::sqrt(d2);
  return true;
}

bool ProjectedPointOntoFiniteLineDistance(const sPoint *pair, const sPoint *pt, sPoint *out, double *distance) {
  return ProjectedPointOntoFiniteLineDistance(&pair[0], &pair[1], pt, out, distance, false);
}

void NearestPointOnLine(const sPoint *p1, const sPoint *p2, int32_t clamp, const sPoint *pt, sPoint *out,
                        int32_t *within) {
  // Cleared first so that the early returns below, which put the result on an end, report 0.
  if (within) *within = 0;
  sPoint d, w1, w2;
  sPointVector(&d, p1, p2);
  sPointVector(&w1, p1, pt);
  sPointVector(&w2, p2, pt);
  double dot1 = sPointDotProduct(&w1, &d);
  double dot2 = sPointDotProduct(&w2, &d);
  double len2 = d.x * d.x + d.y * d.y;
  // A line without plan length returns p1 whatever clamp says; this also protects the division by
  // len2 below.
  if (len2 == 0.0 || (clamp && dot1 <= 0.0)) {
    *out = *p1;
    return;
  }
  if (clamp && dot2 >= 0.0) {
    *out = *p2;
    return;
  }
  if (within && dot1 > 0.0 && dot2 < 0.0) *within = 1;
  // The squared plan distance along the line from p1 to the foot. The perpendicular part is the plan
  // cross product: a full 3D cross product would also subtract the height of pt above the line, and
  // a raised query point would land short of its true foot (the two agree when all z are equal).
  double cross = w1.x * d.y - w1.y * d.x;
  // Pythagoras: the squared distance to pt less the squared perpendicular part. For (0,0)-(10,0)
  // and the point (3,4) cross is -40, so s = 25 - 1600 / 100 = 9 and the foot lies 3 along the
  // line.
  double s = Distance2DSQRD(p1, pt) - cross * cross / len2;
  // Rounding can bring s slightly below zero when the foot falls at p1, and the square root would
  // then be NaN.
  if (s <= 0.0) {
    *out = *p1;
    return;
  }
  // The square root loses the direction, so the sign of dot1 restores it. The negative case arises
  // only without clamp, since a clamped call has already returned p1.
  double along = dot1 <= 0.0 ? -std::sqrt(s) : std::sqrt(s);
  VectorEnd(p1, along, std::atan2(d.y, d.x), out);
}

void NearestPointOnBearing(const sPoint *origin, double angle, int32_t aheadOnly, const sPoint *pt, sPoint *out) {
  const sPoint far = BearingFarPoint(origin, angle, pt);
  NearestPointOnLine(origin, &far, 0, pt, out, nullptr);
  // The foot lies on the bearing line, so the sign of its distance tells directly whether it is
  // behind the origin.
  if (aheadOnly && Distance2DAlongBearing(origin, angle, out) < 0.0) *out = *origin;
}

const sPoint *SelectNearestLine(const sPoint *pairA, const sPoint *pairB, const sPoint *pt) {
  if (!pairA || !pairB) return nullptr;
  // Both distances are 3D and to infinite lines, so a pair whose ends are far away can win if its
  // extension passes close to pt.
  double dA = ProjectedPointOntoLineDistance(pairA, pt);
  double dB = ProjectedPointOntoLineDistance(pairB, pt);
  return dA < dB ? pairA : pairB;
}

// ---- Within-extent and side tests ----

bool sPointIsOnFiniteLine(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  // The product is zero or less inside the circle that has p1-p2 as its diameter. For
  // (0,0)-(10,0), the point (5,4) gives -25 + 16 = -9 and passes although it is 4 off the line.
  if (PlanDot(p1->x - pt->x, p1->y - pt->y, p2->x - pt->x, p2->y - pt->y) <= 0.0) return true;
  const double length = Distance2D(p1, p2);
  // A computed foot can land a rounding step past an end, where the product is slightly positive;
  // this accepts it.
  return PlanPointsCoincide(pt, p1, length) || PlanPointsCoincide(pt, p2, length);
}

int32_t PointWithinLineExtent(const sPoint *pt, const sPoint *p1, const sPoint *p2) {
  double dx = p2->x - p1->x;
  double dy = p2->y - p1->y;
  return (PlanDot(pt->x - p1->x, pt->y - p1->y, dx, dy) >= 0.0 && PlanDot(pt->x - p2->x, pt->y - p2->y, dx, dy) <= 0.0)
             ? 1
             : 0;
}

int32_t IsClosestPointWithinFiniteLine(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  // With equal ends both products in PointWithinLineExtent are zero and any point would pass, so
  // the degenerate case is settled here by exact equality.
  if (p1->x == p2->x && p1->y == p2->y) return (pt->x == p1->x && pt->y == p1->y) ? 1 : 0;
  return PointWithinLineExtent(pt, p1, p2);
}

int32_t IsClosestPointWithinFiniteLine3D(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  if (p1->x == p2->x && p1->y == p2->y && p1->z == p2->z)
    return (pt->x == p1->x && pt->y == p1->y && pt->z == p1->z) ? 1 : 0;
  sPoint d, w1, w2;
  sPointVector(&d, p1, p2);
  sPointVector(&w1, p1, pt);
  sPointVector(&w2, p2, pt);
  return (sPointDotProduct(&w1, &d) >= 0.0 && sPointDotProduct(&w2, &d) <= 0.0) ? 1 : 0;
}

int32_t IsPointAheadOfFiniteVectorLine(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  // Points behind p1 also give 1, since p2 is the sole limit. For (0,0)-(10,0), x = 10 gives 0 and
  // passes, while x = 12 gives 20 and fails.
  return PlanDot(pt->x - p2->x, pt->y - p2->y, p2->x - p1->x, p2->y - p1->y) <= 0.0 ? 1 : 0;
}

int32_t PointOnLeftOfLine(const sPoint *p1, const sPoint *p2, const sPoint *pt) {
  double a = std::atan2(pt->y - p1->y, pt->x - p1->x) - std::atan2(p2->y - p1->y, p2->x - p1->x);
  // The raw difference can be a full turn out: a line at 170 degrees and a point at -170 give
  // -340, which stands for 20 degrees to the left. The sign means something only after modAngle.
  return modAngle(a) >= 0.0 ? 1 : 0;
}

bool ThreePointsFormStraightLine(const sPoint *pts, double tolerance) {
  sPoint u{pts[1].x - pts[0].x, pts[1].y - pts[0].y, 0.0};
  sPoint v{pts[2].x - pts[1].x, pts[2].y - pts[1].y, 0.0};
  if ((u.x == 0.0 && u.y == 0.0) || (v.x == 0.0 && v.y == 0.0)) return false;
  sPointNormalize2D(&u);
  sPointNormalize2D(&v);
  // For unit steps this is the sine of the turn at the middle point, so the tolerance does not
  // depend on the lengths. A reversal also has sine 0 and passes. The points (0,0), (10,0), (20,1)
  // give about 0.0995.
  return std::fabs(u.x * v.y - u.y * v.x) < tolerance;
}

bool Two2DLinesHaveCoincidentEndPoint(const sPoint *pairA, const sPoint *pairB, double tolerance, sPoint *out) {
  // The order decides which end is reported when several match: the first end of A is tried
  // against both ends of B before the second end of A.
  static const int kOrder[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (const auto &ab : kOrder) {
    if (sPointToleranceCheck2D(&pairA[ab[0]], &pairB[ab[1]], tolerance)) {
      if (out) *out = pairA[ab[0]];
      return true;
    }
  }
  return false;
}

// ---- Building lines ----

bool OffsetLine2D(const sPoint *p1, const sPoint *p2, const double &distance, sPoint *out1, sPoint *out2) {
  // A line whose ends coincide to within their coordinates' rounding has no direction to move across.
  if (PlanPointsCoincide(p1, p2, 0.0)) return false;
  double dx = p2->x - p1->x;
  double dy = p2->y - p1->y;
  double len = std::sqrt(dx * dx + dy * dy);
  // The normal is turned to the side wanted here and the size applied as an absolute value below.
  // For (0,0)-(10,0), a distance of 2 moves the line to y = 2 and -2 moves it to y = -2.
  double nx = distance >= 0.0 ? -dy / len : dy / len;
  double ny = distance >= 0.0 ? dx / len : -dx / len;
  double d = std::fabs(distance);
  // The direction is already in locals, so out1 may be p1 and out2 may be p2. The two must not be
  // crossed, because p2 is read again after out1 is written.
  if (out1) *out1 = sPoint{p1->x + d * nx, p1->y + d * ny, 0.0};
  if (out2) *out2 = sPoint{p2->x + d * nx, p2->y + d * ny, 0.0};
  return true;
}

void sPointExtendLine2D(sPoint *p1, sPoint *p2, double distance) {
  sPoint u{p2->x - p1->x, p2->y - p1->y, 0.0};
  // The direction is fixed before either end moves. A negative distance shortens the line: -2
  // turns (0,0)-(10,0) into (2,0)-(8,0).
  sPointNormalize2D(&u);
  p1->x -= distance * u.x;
  p1->y -= distance * u.y;
  p2->x += distance * u.x;
  p2->y += distance * u.y;
  p1->z = 0.0;
  p2->z = 0.0;
}

// The normal keeps the length of the line: (0,0)-(10,0) gives (0,-10), the side opposite to a
// positive OffsetLine2D. mid must not be p1 or p2, because it is written before the normal reads
// them.
bool LineMidPointAndNormal2D(const sPoint *p1, const sPoint *p2, sPoint *mid, sPoint *normal) {
  *mid = sPoint{(p1->x + p2->x) / 2.0, (p1->y + p2->y) / 2.0, 0.0};
  *normal = sPoint{p2->y - p1->y, -(p2->x - p1->x), 0.0};
  return true;
}

// fmin and fmax return the other operand when one is NaN, so a NaN coordinate drops out of the box
// instead of spreading.
void MinMax4Points2D(const sPoint *a, const sPoint *b, const sPoint *c, const sPoint *d, sPoint *min, sPoint *max) {
  *min = sPoint{std::fmin(std::fmin(a->x, b->x), std::fmin(c->x, d->x)),
                std::fmin(std::fmin(a->y, b->y), std::fmin(c->y, d->y)), 0.0};
  *max = sPoint{std::fmax(std::fmax(a->x, b->x), std::fmax(c->x, d->x)),
                std::fmax(std::fmax(a->y, b->y), std::fmax(c->y, d->y)), 0.0};
}

int32_t XOnLineGivenY(const sPoint *p1, const sPoint *p2, double y, double *x) {
  // A zero slope would be the divisor below. On a result of 0, here or from the range test, x is
  // left unwritten.
  if (p1->y == p2->y) return 0;
  if (y < std::fmin(p1->y, p2->y) || y > std::fmax(p1->y, p2->y)) return 0;
  if (p1->x == p2->x) {
    *x = p1->x;
    return 1;
  }
  // For (0,0)-(10,5) and y = 2 the slope is 0.5 and x is 4.
  double m = (p2->y - p1->y) / (p2->x - p1->x);
  *x = p1->x + (y - p1->y) / m;
  return 1;
}

int32_t YOnLineGivenX(const sPoint *p1, const sPoint *p2, double x, double *y) {
  if (p1->x == p2->x) return 0;
  if (x < std::fmin(p1->x, p2->x) || x > std::fmax(p1->x, p2->x)) return 0;
  *y = p1->y + (p2->y - p1->y) / (p2->x - p1->x) * (x - p1->x);
  return 1;
}

double ZValuePointOn3DLine(const sPoint *p1, const sPoint *p2, double x, double y) {
  double dx = p2->x - p1->x;
  double dy = p2->y - p1->y;
  // A line that is a single point in plan has no one height there, so the z of p1 stands for it.
  if (dx == 0.0 && dy == 0.0) return p1->z;
  // Along the longer plan component: a line a rounding step off north has dx of 1e-15 or so.
  if (std::fabs(dy) > std::fabs(dx)) return p1->z + (p2->z - p1->z) * (y - p1->y) / dy;
  // Here dx is at least as long as dy and not both are zero, so the divisor cannot be zero. The y
  // given is ignored in this case: from (0,0,0) to (10,2,5), x = 4 gives z = 2.
  return p1->z + (p2->z - p1->z) * (x - p1->x) / dx;
}

double ZValuePointOn3DLine(const sPoint *pair, double x, double y) { return ZValuePointOn3DLine(&pair[0], &pair[1], x, y); }

// ---- Planes and 3D faces ----

void ProjectPointOntoPlane(const sPoint *c1, const sPoint *c2, const sPoint *c3, const sPoint *pt, sPoint *out) {
  sPoint n, w;
  ThreePointNormal(c1, c2, c3, &n);
  sPointVector(&w, pt, c1);
  // The product is the signed distance from pt to the plane along the unit normal. The normal
  // appears in both the distance and the step, so the winding of c1, c2, c3 does not affect the
  // result.
  sPointVectorPoint(out, pt, &n, sPointDotProduct(&w, &n));
}

bool PointIsWithinPlane(const sPoint *pt, const sPoint *c1, const sPoint *c2, const sPoint *c3) {
  sPoint n, m;
  ThreePointNormal(c1, c2, c3, &n);
  // A point across the line c1-c2 reverses this normal, giving a product of -1 and a difference of
  // 2. For small angles the cosine falls by half the angle squared, so 1e-12 allows about 1.4e-6
  // radians of tilt.
  ThreePointNormal(c1, c2, pt, &m);
  // Unit normals: the cosine of their angle, without a unit.
  return std::fabs(sPointDotProduct(&m, &n) - 1.0) < 1e-12;
}

bool PointIsWithin3DFaceZWithin(const sPoint *c1, const sPoint *c2, const sPoint *c3, const sPoint *c4,
                                const sPoint *pt) {
  sPoint n;
  ThreePointNormal(c1, c2, c3, &n);
  // A unit normal: a face standing within 1e-9 radians of vertical, whatever the unit.
  if (std::fabs(n.z) < 1e-9) {
    sPoint lo, hi;
    MinMax4Points2D(c1, c2, c3, c4, &lo, &hi);
    // Seen from above the face is a line, which has no area for the ray count. This is the
    // opposite-directions test of sPointIsOnFiniteLine over the box diagonal, but strict, so a
    // point on a box corner is outside. The z of pt is not compared.
    return PlanDot(lo.x - pt->x, lo.y - pt->y, hi.x - pt->x, hi.y - pt->y) < 0.0;
  }
  // The ray is a finite segment towards positive y, so the edges must lie within 1e9 of pt for the
  // count to hold.
  const sPoint ray[2] = {*pt, {pt->x, pt->y + 1e9, pt->z}};
  const sPoint *corners[5] = {c1, c2, c3, c4, c1};
  int32_t crossings = 0;
  for (int i = 0; i < 4; ++i) {
    const sPoint edge[2] = {*corners[i], *corners[i + 1]};
    sPoint hit;
    if (Intersect2Lines2D(ray, edge, &hit) == 2) ++crossings;
  }
  // An odd number of crossings means the ray started inside the outline.
  return (crossings % 2) == 1;
}

bool ProjectLineOnto3DFace(const sPoint *l1, const sPoint *l2, const sPoint *c1, const sPoint *c2,
                           const sPoint *c3, const sPoint *c4, sPoint *out1, sPoint *out2) {
  sPoint line[2];
  // The plane comes from c1, c2 and c3 alone; c4 enters only through the edges, which are cut as
  // given.
  ProjectPointOntoPlane(c1, c2, c3, l1, &line[0]);
  ProjectPointOntoPlane(c1, c2, c3, l2, &line[1]);
  const sPoint *corners[5] = {c1, c2, c3, c4, c1};
  sPoint kept[4];
  int32_t codes[4];
  int32_t count = 0, within = 0;
  for (int i = 0; i < 4; ++i) {
    const sPoint edge[2] = {*corners[i], *corners[i + 1]};
    sPoint hit;
    int32_t code = Intersect2Lines3D(line, edge, &hit);
    if (code == 2 || code == 3) {
      kept[count] = hit;
      codes[count++] = code;
      if (code == 3) ++within;
    }
  }
  // Both outputs are still untouched at this point, so a false result leaves them as they were.
  if (count < 2) return false;
  int32_t taken = 0;
  // The first point taken goes to out1 and any later one to out2, so the last one taken stays
  // there.
  auto take = [&](const sPoint &p) { *(taken++ == 0 ? out1 : out2) = p; };
  // Hits with code 3 go first, and code 2 fills in only when there are fewer than two of them.
  // Codes 2, 3, 2 put the middle hit in out1 and the last in out2. The points come in this order,
  // not in the direction l1 to l2.
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == 3) take(kept[i]);
  if (within < 2)
    for (int32_t i = 0; i < count; ++i)
      if (codes[i] == 2) take(kept[i]);
  return true;
}
