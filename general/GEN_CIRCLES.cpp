/*
** Circle constructions, common tangents, corner fillets and tangential bulges, in plan.
** Rays and infinite lines are finite segments of fixed length (1e10 along a direction, 1e6 either side
** of a point) so that the segment intersection of GEN_INTERSECT serves for them.
*/
#include "general/GEN_CIRCLES.h"

#include "general/GEN_ARCS.h"
#include "general/GEN_INTERSECT.h"
#include "general/GEN_TOLERANCE.h"

#include <cmath>

namespace {

constexpr double kRayLength = 1e10;
constexpr double kNormalReach = 1e6;

// Building u with z = 0 keeps heights out of the plan products below. For a zero vector the result
// is whatever sPointNormalize2D leaves, so callers need distinct points.
sPoint PlanUnit(double x, double y) {
  sPoint u{x, y, 0.0};
  sPointNormalize2D(&u);
  return u;
}

double PlanDot(const sPoint &u, const sPoint &v) { return u.x * v.x + u.y * v.y; }

} // namespace

// Reads pts[0] to pts[2] and crosses the perpendicular bisectors of the first two chords. For
// (0,0), (2,0), (2,2) the bisectors are x = 1 and y = 1, so the centre is (1,1) and the radius
// 1.414. The centre is required, the radius optional, and neither is written on failure.
bool CircleFrom3Points(const sPoint *pts, sPoint *centre, double *radius) {
  if (!pts || !centre) return false;
  sPoint bisectors[2][2];
  for (int i = 0; i < 2; ++i) {
    const sPoint &p = pts[i];
    const sPoint &q = pts[i + 1];
    sPoint mid{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0, 0.0};
    bisectors[i][0] = mid;
    // The chord turned a quarter turn anticlockwise gives the bisector's direction. Its length is
    // the chord's, so the centre may lie beyond this piece; any non-zero intersection code is
    // accepted below.
    bisectors[i][1] = sPoint{mid.x - (q.y - p.y), mid.y + (q.x - p.x), 0.0};
  }
  sPoint c;
  if (Intersect2Lines2D(bisectors[0], bisectors[1], &c) == 0) return false;
  c.z = 0.0;
  *centre = c;
  if (radius) *radius = Distance2D(&pts[0], &c);
  return true;
}

// A point that coincides with the centre, judged at the scale of the radius, has no direction to
// project along and gives false. Otherwise p may lie inside or outside: with radius 5 about the
// origin, (6,8) goes to (3,4).
bool ProjectPointOntoCircle(const sPoint *centre, double radius, const sPoint *p, sPoint *out) {
  if (PlanPointsCoincide(p, centre, radius)) return false;
  sPoint u = PlanUnit(p->x - centre->x, p->y - centre->y);
  if (out) *out = sPoint{centre->x + radius * u.x, centre->y + radius * u.y, 0.0};
  return true;
}

// Finds the two outer tangents, those with both circles on the same side. In each result [0] lies
// on c1 and [1] on c2, whichever is larger. tangent1 is the one left of the direction from the
// smaller centre to the larger, so exchanging the sizes exchanges the sides; equal radii count c1
// as the larger.
bool TwoCirclesTangentPoints(const sPoint *c1, double r1, const sPoint *c2, double r2, sPoint *tangent1,
                             sPoint *tangent2) {
  if (!(r1 >= 0.0 && r2 >= 0.0) || !tangent1 || !tangent2) return false;
  bool secondLarge = r2 > r1;
  const sPoint *large = secondLarge ? c2 : c1;
  const sPoint *small = secondLarge ? c1 : c2;
  double rl = secondLarge ? r2 : r1;
  double rs = secondLarge ? r1 : r2;
  sPoint d{large->x - small->x, large->y - small->y, 0.0};
  double dist = std::sqrt(d.x * d.x + d.y * d.y);
  // Concentric circles, and equal radii, by the length rule of the larger circle.
  const double same = LengthTolerance(rl, PlanMagnitude({c1, c2}));
  // Rejects centres too close together and a smaller circle wholly within the larger one. Circles
  // that overlap or touch still pass.
  if (!(dist > same && dist + rs >= rl)) return false;
  double alpha = 0.0;
  if (rl - rs > same) {
    // The radii to the tangent points lean from the normal of the centre line towards the smaller
    // circle, by an angle whose sine is the difference of radii over the distance. Radii 3 and 1
    // with centres 4 apart give 0.5, so 30 degrees. Equal radii keep alpha 0 and the tangents
    // parallel to the centre line.
    double x = (rl - rs) / dist;
    // Rounding can lift the quotient just past 1 when the circles touch from inside, and asin has
    // no value there.
    if (std::fabs(x) > 1.0) return false;
    alpha = std::asin(x);
  }
  sPoint n{-d.y / dist, d.x / dist, 0.0};
  sPoint minusN{-n.x, -n.y, 0.0};
  double minusAlpha = -alpha;
  sPoint u1 = VectorFromVectorPlusAngle(&n, alpha);
  sPoint u2 = VectorFromVectorPlusAngle(&minusN, minusAlpha);
  sPointNormalize2D(&u1);
  sPointNormalize2D(&u2);
  tangent1[0] = sPoint{c1->x + r1 * u1.x, c1->y + r1 * u1.y, 0.0};
  tangent1[1] = sPoint{c2->x + r2 * u1.x, c2->y + r2 * u1.y, 0.0};
  tangent2[0] = sPoint{c1->x + r1 * u2.x, c1->y + r1 * u2.y, 0.0};
  tangent2[1] = sPoint{c2->x + r2 * u2.x, c2->y + r2 * u2.y, 0.0};
  return true;
}

// Adding unit vectors makes the lengths of the arms irrelevant. Arms pointing exactly opposite
// ways cancel and leave no direction.
void IntersectingLinesBisectVector(const sPoint *a, const sPoint *corner, const sPoint *b, sPoint *out) {
  sPoint u = PlanUnit(a->x - corner->x, a->y - corner->y);
  sPoint w = PlanUnit(b->x - corner->x, b->y - corner->y);
  *out = PlanUnit(u.x + w.x, u.y + w.y);
}

// Rounds the corner of the path a -> corner -> b. With a (-10,0), corner (0,0), b (0,10) and
// radius 2, the centre is (-2,2) and the tangent points are (-2,0) and (0,2). The tangent points
// lie on the lines of the arms, beyond a or b when the radius is large for them.
bool ArcFromIntersectingLinesAndRadius(const sPoint *corner, const sPoint *a, const sPoint *b, double radius,
                                       sPoint *centre, sPoint *tangent1, sPoint *arcMid, sPoint *tangent2) {
  sPoint u = PlanUnit(corner->x - a->x, corner->y - a->y);
  sPoint w = PlanUnit(b->x - corner->x, b->y - corner->y);
  bool rightTurn = u.x * w.y - u.y * w.x < 0.0;
  // Both normals must point to the inside of the turn, where the centre lies; the tangent points
  // are then found by stepping back from the centre against them.
  sPoint n = rightTurn ? sPoint{u.y, -u.x, 0.0} : sPoint{-u.y, u.x, 0.0};
  sPoint m = rightTurn ? sPoint{w.y, -w.x, 0.0} : sPoint{-w.y, w.x, 0.0};
  sPoint k;
  IntersectingLinesBisectVector(a, corner, b, &k);
  // The centre must be one radius from each arm, and a step along k gains only kn of its length in
  // that distance, hence the division. When b lies back along the arm to a, kn is zero and no
  // circle fits.
  double kn = PlanDot(k, n);
  if (kn == 0.0) return false;
  double reach = radius / kn;
  sPoint c{corner->x + reach * k.x, corner->y + reach * k.y, 0.0};
  *centre = c;
  if (tangent1) *tangent1 = sPoint{c.x - radius * n.x, c.y - radius * n.y, 0.0};
  if (tangent2) *tangent2 = sPoint{c.x - radius * m.x, c.y - radius * m.y, 0.0};
  if (arcMid) *arcMid = sPoint{c.x - radius * k.x, c.y - radius * k.y, 0.0};
  return true;
}

// Joins travel through p1 along d1 to travel through p2 along d2. The arc starts or ends at
// whichever point is nearer the meeting of the lines, p1 on a tie. From (0,0) along (1,0) to (5,8)
// along (0,1), the lines meet at (5,0), the centre is (0,5), the radius 5 and tangent2 (5,5). Only
// arcMid may be null.
bool ArcFrom2PointVectorsUsingSmallestRad(const sPoint *p1, const sPoint *d1, const sPoint *p2, const sPoint *d2,
                                          sPoint *centre, double *radius, sPoint *tangent1, sPoint *arcMid,
                                          sPoint *tangent2, int32_t *firstPoint) {
  sPoint meet;
  if (!Intersect2LinesPointVec2D(p1, d1, p2, d2, &meet)) return false;
  sPoint toMeet1{meet.x - p1->x, meet.y - p1->y, 0.0};
  sPoint toMeet2{meet.x - p2->x, meet.y - p2->y, 0.0};
  // The meeting point must lie ahead of p1 and behind p2.
  if (!(PlanDot(toMeet1, *d1) > 0.0 && PlanDot(toMeet2, *d2) < 0.0)) return false;
  sPoint k;
  IntersectingLinesBisectVector(p1, &meet, p2, &k);
  bool first = Distance2D(&meet, p2) >= Distance2D(&meet, p1);
  const sPoint *P = first ? p1 : p2;
  const sPoint *D = first ? d1 : d2;
  *firstPoint = first ? 1 : 0;
  const sPoint bisector[2] = {meet, {meet.x + kRayLength * k.x, meet.y + kRayLength * k.y, 0.0}};
  const sPoint normal[2] = {*P, {P->x + kRayLength * -D->y, P->y + kRayLength * D->x, 0.0}};
  sPoint c;
  int32_t code = Intersect2Lines2D(bisector, normal, &c);
  if (code != 1 && code != 2) return false;
  c.z = 0.0;
  *centre = c;
  double r = Distance2D(P, &c);
  *radius = r;
  if (arcMid) *arcMid = sPoint{c.x - r * k.x, c.y - r * k.y, 0.0};
  // Both tangent points are equally far from the meeting point, so the nearer point's distance is
  // laid off on the other line: forwards along d2, or backwards along d1.
  double tangentLength = Distance2D(&meet, P);
  if (first) {
    sPoint u2 = PlanUnit(d2->x, d2->y);
    *tangent1 = sPoint{p1->x, p1->y, 0.0};
    *tangent2 = sPoint{meet.x + tangentLength * u2.x, meet.y + tangentLength * u2.y, 0.0};
  } else {
    sPoint u1 = PlanUnit(d1->x, d1->y);
    *tangent1 = sPoint{meet.x - tangentLength * u1.x, meet.y - tangentLength * u1.y, 0.0};
    *tangent2 = sPoint{p2->x, p2->y, 0.0};
  }
  return true;
}

// Refits one of two segments joined at b: b -> c normally, a -> b with reverse set. The centre is
// where the normal to the kept segment at b crosses the bisector of the refitted chord. For a
// straight (0,0) -> (1,0) and c at (2,1) the centre is (1,1), the radius 1 and the minor bulge
// 0.414.
bool MakePolylineBulgeSegmentTangential(const sPoint *a, double bulgeAB, const sPoint *b, const double &bulgeBC,
                                        const sPoint *c, int32_t reverse, double *bulge, sPoint *arcMid) {
  // The tangent at b of the segment that stays, and the chord and current bulge of the one rebuilt.
  sPoint t;
  const sPoint *chordStart;
  const sPoint *chordEnd;
  double reference;
  if (!reverse) {
    // A straight segment has no circle, so the tangent function would return false; its chord
    // serves as tangent.
    if (bulgeAB == 0.0)
      t = sPoint{b->x - a->x, b->y - a->y, 0.0};
    else if (!PointOnBulgeArcTangentVector(a, b, bulgeAB, b, &t))
      return false;
    chordStart = b;
    chordEnd = c;
    reference = bulgeBC;
  } else {
    if (bulgeBC == 0.0)
      t = sPoint{c->x - b->x, c->y - b->y, 0.0};
    else if (!PointOnBulgeArcTangentVector(b, c, bulgeBC, b, &t))
      return false;
    chordStart = a;
    chordEnd = b;
    reference = bulgeAB;
  }
  sPointNormalize2D(&t);
  sPoint tNormal{-t.y, t.x, 0.0};
  const sPoint normalLine[2] = {{b->x + kNormalReach * tNormal.x, b->y + kNormalReach * tNormal.y, 0.0},
                                {b->x - kNormalReach * tNormal.x, b->y - kNormalReach * tNormal.y, 0.0}};
  sPoint chord{chordEnd->x - chordStart->x, chordEnd->y - chordStart->y, 0.0};
  sPoint chordNormal = PlanUnit(chord.y, -chord.x);
  sPoint mid{(chordStart->x + chordEnd->x) / 2.0, (chordStart->y + chordEnd->y) / 2.0, 0.0};
  const sPoint bisector[2] = {{mid.x + kNormalReach * chordNormal.x, mid.y + kNormalReach * chordNormal.y, 0.0},
                              {mid.x - kNormalReach * chordNormal.x, mid.y - kNormalReach * chordNormal.y, 0.0}};
  sPoint meet;
  if (Intersect2Lines2D(normalLine, bisector, &meet) != 0) {
    double r = Distance2D(b, &meet);
    double minor, major;
    if (!BulgeFrom2PointsAndRadius(&minor, &major, chordStart, chordEnd, r)) return false;
    double size = std::fabs(reference);
    // Of the two arcs with this radius, the one closer in size to the old bulge is kept, the major
    // on a tie. The sign is also the old one's: for -0.5 with 0.4 and 2.5 to choose from, the
    // result is -0.4.
    double chosen = std::fabs(size - major) > std::fabs(size - minor) ? minor : major;
    if (reference < 0.0) chosen = -chosen;
    *bulge = chosen;
    if (arcMid) BulgeArcMidPoint(chordStart, chordEnd, chosen, arcMid, nullptr, nullptr);
    return true;
  }
  // The chord already runs along the tangent: straight, when the two normals agree closely enough.
  sPoint cross;
  sPointCrossProductN(&cross, &tNormal, &chordNormal);
  if (!(std::fabs(cross.z) < 0.0008)) return false;  // unit normals: the sine of their angle, no unit
  *bulge = 0.0;
  if (arcMid) *arcMid = mid;
  return true;
}

// Only the centre of the given arc is used; the new radius is p's distance from it. Without check,
// q's distance is not compared. Bulge depends on swept angle alone, so the candidate nearest |b|
// keeps a minor arc minor, and b gives the sign.
bool ConcentricArcThroughTwoPointsBulge(const sPoint *s, const sPoint *e, const double &b, const sPoint *p,
                                        const sPoint *q, double *bulge, int32_t check) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  double dp = Distance2D(&centre, p);
  if (check && !(std::fabs(dp - Distance2D(&centre, q)) <= LengthTolerance(dp, PlanMagnitude({p, q, &centre}))))
    return false;
  double minor, major;
  if (!BulgeFrom2PointsAndRadius(&minor, &major, p, q, dp)) return false;
  double size = std::fabs(b);
  double chosen = std::fabs(minor - size) < std::fabs(major - size) ? minor : major;
  *bulge = b < 0.0 ? -chosen : chosen;
  return true;
}
