/*
** Arcs and bulges: the circle of a bulged segment, its measures, points, tangents and normals, the side
** of a point, projections, and the bulges of trimmed and three-point arcs.
** Two centre formulas live here on purpose: CircleFromsPLineSegmentEndPointsAndBulge (signed radius,
** used by everything else) and BulgeArcCentre (unsigned distance, side picked by the bulge's range).
** They agree up to rounding; each keeps its own arithmetic so results stay bit-for-bit stable.
*/
#include "general/GEN_ARCS.h"

#include "general/GEN_CIRCLES.h"
#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

// The bulge of the arc from p1 through p2 to p3, from the triangle's angle g at p2: the arc's included
// angle is 2 (pi - g), so the bulge is cot(g / 2) = (|u| |v| + u.v) / |u x v| with u = p1 - p2 and
// v = p3 - p2, negative when p2 lies left of p1 -> p3 (a clockwise arc). Unlike (R -+ sqrt(R^2 - h^2)) / h
// this loses nothing near a semicircle, where the root of a difference throws away half the digits.
// Collinear points give 0.
double TriangleBulge(const sPoint *p1, const sPoint *p2, const sPoint *p3) {
  const double ux = p1->x - p2->x, uy = p1->y - p2->y, vx = p3->x - p2->x, vy = p3->y - p2->y;
  const double cross = ux * vy - uy * vx;
  if (cross == 0.0) return 0.0;
  const double value = (std::hypot(ux, uy) * std::hypot(vx, vy) + ux * vx + uy * vy) / std::fabs(cross);
  // cross = (p1 - p2) x (p3 - p2) is positive when p2 lies left of p1 -> p3.
  return cross > 0.0 ? -value : value;
}

} // namespace

// ---- The segment's circle ----

bool CircleFromsPLineSegmentEndPointsAndBulge(const sPoint *s, const sPoint *e, double b, sPoint *centre,
                                              double *radius) {
  double c = Distance2D(s, e);
  if (b == 0.0 || c == 0.0) return false;
  double h = c / 2.0;
  double r = c * (1.0 + b * b) / (4.0 * b);
  *radius = r;
  if (centre) {
    double offset = r - h * b;
    double nx = -(e->y - s->y) / c;
    double ny = (e->x - s->x) / c;
    centre->x = (s->x + e->x) / 2.0 + offset * nx;
    centre->y = (s->y + e->y) / 2.0 + offset * ny;
    centre->z = 0.0;
  }
  return true;
}

bool RadiusFromPolylineSegmentEndPointsAndBulge(const sPoint *s, const sPoint *e, double b, double *radius) {
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, nullptr, &r)) return false;
  *radius = std::fabs(r);
  return true;
}

bool BulgeArcCentre(const sPoint *s, const sPoint *e, double b, sPoint *centre) {
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, nullptr, &r)) return false;
  if (!centre) return true;
  double c = Distance2D(s, e);
  double h = c / 2.0;
  double dist = std::fabs(std::fabs(r) - h * std::fabs(b));
  double dx = (e->x - s->x) / c;
  double dy = (e->y - s->y) / c;
  bool right = (b >= -1.0 && b <= 0.0) || b >= 1.0;
  double nx = right ? dy : -dy;
  double ny = right ? -dx : dx;
  centre->x = (s->x + e->x) / 2.0 + dist * nx;
  centre->y = (s->y + e->y) / 2.0 + dist * ny;
  centre->z = 0.0;
  return true;
}

void CalcPLineBulgeArc(const sPoint *s, const sPoint *e, double b, sPoint *centre, double *radius,
                       double *startAngle, double *endAngle, int32_t swap, int32_t *direction) {
  double c = Distance2D(s, e);
  double phi = std::atan2(e->y - s->y, e->x - s->x);
  double sigma = (b < 0.0) ? -1.0 : 1.0;
  double beta = 2.0 * std::atan(std::fabs(b));
  *radius = 0.5 * c / std::sin(beta);
  double gamma = phi + sigma * (GEN_HALF_PI - beta);
  centre->x = s->x + *radius * std::cos(gamma);
  centre->y = s->y + *radius * std::sin(gamma);
  centre->z = 0.0;
  double toStart = gamma + GEN_PI;
  double toEnd = phi + sigma * (GEN_HALF_PI + beta) + GEN_PI;
  if (swap && b < 0.0) {
    *startAngle = modAngle(toEnd);
    *endAngle = modAngle(toStart);
    if (direction) *direction = 1;
  } else {
    *startAngle = modAngle(toStart);
    *endAngle = modAngle(toEnd);
    if (direction) *direction = (b >= 0.0) ? 1 : 0;
  }
}

// ---- Measures ----

double BulgeArcLength(const sPoint *s, const sPoint *e, const double &b) {
  double c = Distance2D(s, e);
  if (b == 0.0) return c;
  if (c == 0.0) return 0.0;
  double r = 0.0;
  CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, nullptr, &r);
  return std::fabs(4.0 * std::atan(b) * std::fabs(r));
}

double ArcSegmentArea(const sPoint *s, const sPoint *e, const double &b) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return 0.0;
  double theta = std::fabs(4.0 * std::atan(b));
  double sector = r * r * theta / 2.0;
  double triangle = TriangleArea(s, e, &centre);
  return theta <= GEN_PI ? sector - triangle : sector + triangle;
}

bool BulgeArcExtents(const sPoint *s, const sPoint *e, const double &b, sPoint *min, sPoint *max) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  *min = sPoint{DBL_MAX, DBL_MAX, 0.0};
  *max = sPoint{-DBL_MAX, -DBL_MAX, 0.0};
  auto take = [&](const sPoint &p) {
    min->x = std::fmin(min->x, p.x);
    min->y = std::fmin(min->y, p.y);
    max->x = std::fmax(max->x, p.x);
    max->y = std::fmax(max->y, p.y);
  };
  take(*s);
  take(*e);
  double ar = std::fabs(r);
  const sPoint quadrants[4] = {{centre.x + ar, centre.y, 0.0},
                               {centre.x, centre.y + ar, 0.0},
                               {centre.x - ar, centre.y, 0.0},
                               {centre.x, centre.y - ar, 0.0}};
  for (const sPoint &q : quadrants)
    if (PointLiesOnBulgeArc(s, e, b, &q)) take(q);
  return true;
}

bool BulgeArcMidPoint(const sPoint *s, const sPoint *e, double b, sPoint *mid, double *radius, sPoint *centre) {
  double c = Distance2D(s, e);
  if (c == 0.0 || b == 0.0) return false;
  double h = c / 2.0;
  double dx = (e->x - s->x) / c;
  double dy = (e->y - s->y) / c;
  double mx = (s->x + e->x) / 2.0;
  double my = (s->y + e->y) / 2.0;
  double sag = h * std::fabs(b);
  if (b > 0.0)
    *mid = sPoint{mx + sag * dy, my - sag * dx, 0.0};
  else
    *mid = sPoint{mx - sag * dy, my + sag * dx, 0.0};
  double r = c * (1.0 + b * b) / (4.0 * b);
  if (radius) *radius = std::fabs(r);
  if (centre) *centre = sPoint{mx + (r - h * b) * -dy, my + (r - h * b) * dx, 0.0};
  return true;
}

// ---- Points on the arc ----

bool PointOnBulgeArcAtArcDistance(const sPoint *s, const sPoint *e, const double &b, const double &length,
                                  sPoint *out) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  double ar = std::fabs(r);
  double a0 = LineAngle(&centre, s);
  double a = (b >= 0.0) ? a0 + length / ar : a0 - length / ar;
  *out = sPoint{centre.x + ar * std::cos(a), centre.y + ar * std::sin(a), 0.0};
  return true;
}

void ArcVectorEnd(const sPoint *centre, double radius, double startAngle, int32_t clockwise, double length,
                  sPoint *out) {
  double turn = radius > 0.0 ? length / radius : 0.0;
  VectorEnd(centre, radius, clockwise ? startAngle - turn : startAngle + turn, out);
}

bool EvalArc2D(const sPoint *p, double radius, const sPoint *centre, double angleStep, sPoint *out) {
  if (radius <= 0.0) return false;
  if (p->x == centre->x && p->y == centre->y) return false;
  // atan2 of both offsets: acos of x alone loses about sqrt(eps) of angle near due east and west of
  // the centre, which the radius turns into a visible error.
  double a = std::atan2(p->y - centre->y, p->x - centre->x) + angleStep;
  double z = p->z;
  *out = sPoint{centre->x + radius * std::cos(a), centre->y + radius * std::sin(a), z};
  return true;
}

bool sPointArcMidPoint(const sPoint *centre, double radius, const sPoint *a, const sPoint *b, sPoint *out) {
  if (PlanPointsCoincide(a, b, radius)) return false;
  sPoint u{(a->x + b->x) / 2.0 - centre->x, (a->y + b->y) / 2.0 - centre->y, 0.0};
  sPointNormalize2D(&u);
  if (out) *out = sPoint{centre->x + radius * u.x, centre->y + radius * u.y, 0.0};
  return true;
}

// ---- Angles, tangents and normals ----

double BulgeArcPointAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p) {
  sPoint centre;
  if (!BulgeArcCentre(s, e, b, &centre)) return 0.0;
  return LineAngle(&centre, p);
}

double BulgeArcPointTangentAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p) {
  double a = BulgeArcPointAngle(s, e, b, p);
  return b > 0.0 ? a + GEN_HALF_PI : a - GEN_HALF_PI;
}

bool PointOnBulgeArcTangentVector(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out) {
  if (!out) return false;
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  double vx = p->x - centre.x;
  double vy = p->y - centre.y;
  if (b > 0.0)
    *out = sPoint{-vy, vx, 0.0};
  else
    *out = sPoint{vy, -vx, 0.0};
  return true;
}

bool PointOnBulgeArcTangentAngle(const sPoint *s, const sPoint *e, double b, const sPoint *p, double *angle) {
  sPoint t;
  if (!PointOnBulgeArcTangentVector(s, e, b, p, &t)) return false;
  *angle = VectorAngle(&t);
  return true;
}

bool PointOnBulgeArcNormalVector(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out,
                                 int32_t normalise) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  sPoint v{p->x - centre.x, p->y - centre.y, 0.0};
  if (normalise) sPointNormalize2D(&v);
  if (out) *out = v;
  return true;
}

void sPointArcPointTangent(const sPoint *centre, const sPoint *p, sPoint *out) {
  sPoint u{p->x - centre->x, p->y - centre->y, 0.0};
  sPointNormalize2D(&u);
  *out = sPoint{-u.y, u.x, 0.0};
}

// ---- Position of a point relative to the arc ----

bool PointLiesOnBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p) {
  // An anticlockwise arc (b > 0) lies right of its chord; a point on the chord's line is on the arc.
  const int32_t side = SideOfLine(s, e, p);
  return b > 0.0 ? side <= 0 : side >= 0;
}

bool PointLiesOnBulgeCircle(const sPoint *s, const sPoint *e, double b, const sPoint *p) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  return std::fabs(Distance2D(p, &centre) - std::fabs(r)) <= LengthTolerance(r, PlanMagnitude({p, &centre}));
}

int32_t PointSideOfBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p) {
  if (b == 0.0) return 0;
  sPoint q;
  if (!ProjectedPointOntoBulgeArc(s, e, b, p, &q) || !PointLiesOnBulgeArc(s, e, b, &q))
    return SideOfLine(s, e, p) < 0 ? -1 : 1;
  sPoint centre{};
  double r = 0.0;
  CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r);
  if (Distance2D(&q, p) <= LengthTolerance(r, PlanMagnitude({p, &q}))) return 0;
  bool outside = (p->x - q.x) * (q.x - centre.x) + (p->y - q.y) * (q.y - centre.y) > 0.0;
  return outside != (b > 0.0) ? 1 : -1;
}

bool ProjectedPointOntoBulgeArc(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  sPoint v{p->x - centre.x, p->y - centre.y, 0.0};
  if (v.x == 0.0 && v.y == 0.0) return false;
  sPointNormalize2D(&v);
  if (out) *out = sPoint{centre.x + std::fabs(r) * v.x, centre.y + std::fabs(r) * v.y, 0.0};
  return true;
}

bool ProjectedPointOntoArcDistance(const sPoint *s, const sPoint *e, double b, const sPoint *p, sPoint *out,
                                   double *distance, bool squared) {
  sPoint q;
  if (!ProjectedPointOntoBulgeArc(s, e, b, p, &q)) return false;
  if (out) *out = q;
  if (!PointLiesOnBulgeArc(s, e, b, &q)) return false;
  double d2 = Distance2DSQRD(&q, p);
  if (distance) *distance = squared ? d2 : std::sqrt(d2);
  return true;
}

// ---- Bulges from other data ----

bool BulgeFrom2PointsAndRadius(double *minor, double *major, const sPoint *a, const sPoint *b, double radius) {
  if (radius <= 0.0) return false;
  *minor = 0.0;
  *major = 0.0;
  double h = Distance2D(a, b) / 2.0;
  if (!(radius >= h - LengthTolerance(h, PlanMagnitude({a, b})) && h > 0.0)) return false;
  double d = std::sqrt(std::fabs(radius * radius - h * h));
  *minor = (radius - d) / h;
  *major = (radius + d) / h;
  return true;
}

bool TrimmedBulgeArcBulge(const sPoint *s, const sPoint *e, double b, const sPoint *p, const sPoint *q, double *out,
                          double tolerance) {
  sPoint centre;
  double r;
  if (!CircleFromsPLineSegmentEndPointsAndBulge(s, e, b, &centre, &r)) return false;
  double ar = std::fabs(r);
  for (const sPoint *pt : {p, q}) {
    double diff = std::fabs(Distance2D(pt, &centre) - ar);
    if (!(diff < tolerance || std::fabs(diff - tolerance) <= LengthTolerance(ar, PlanMagnitude({pt, &centre}))))
      return false;
  }
  double h = Distance2D(p, q) / 2.0;
  if (h == 0.0) return false;
  sPoint mid{(p->x + q->x) / 2.0, (p->y + q->y) / 2.0, 0.0};
  double m = Distance2D(&centre, &mid);
  sPoint t;
  if (!PointOnBulgeArcTangentVector(s, e, b, p, &t)) return false;
  double ahead = t.x * (q->x - centre.x) + t.y * (q->y - centre.y);
  double sagitta = ahead >= 0.0 ? ar - m : ar + m;
  double bulge = sagitta / h;
  if (b < 0.0) bulge = -bulge;
  if (!out) return false;
  *out = bulge;
  return true;
}

bool ThreePointArcBulgeValue(const sPoint *p1, const sPoint *p2, const sPoint *p3, double *bulge) {
  const sPoint pts[3] = {*p1, *p2, *p3};
  sPoint centre;
  double radius;
  if (!CircleFrom3Points(pts, &centre, &radius)) {
    // A sine: straight within 1e-8 radians whatever the unit.
    if (ThreePointsFormStraightLine(pts, 1e-8)) {
      *bulge = 0.0;
      return true;
    }
    return false;
  }
  double h = Distance2D(p1, p3) / 2.0;
  if (!(radius >= h - LengthTolerance(h, PlanMagnitude({p1, p3})) && h > 0.0)) return false;
  *bulge = TriangleBulge(p1, p2, p3);
  return true;
}

bool ThreePointArcCentreRadiusAngles(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre,
                                     double *radius, double *startAngle, double *endAngle, double *bulge) {
  const sPoint pts[3] = {*p1, *p2, *p3};
  sPoint c;
  double r;
  // Success is reported: a caller branches on the result, and false for a computed arc would send it
  // down its failure path with valid outputs.
  if (!CircleFrom3Points(pts, &c, &r)) return false;
  *centre = c;
  *radius = r;
  double start = LineAngle(&c, p1);
  double end = LineAngle(&c, p3);
  // The direction is taken from p2's side of the chord, never in doubt for three points that make a
  // circle; the centre's side would be rounding for a semicircle.
  const double side2 = (p3->x - p1->x) * (p2->y - p1->y) - (p3->y - p1->y) * (p2->x - p1->x);
  const double value = TriangleBulge(p1, p2, p3);
  // p2 left of the chord p1 -> p3: the arc runs clockwise; start to end is made anticlockwise.
  if (side2 > 0.0) std::swap(start, end);
  *startAngle = start;
  *endAngle = end;
  if (bulge) *bulge = value;
  return true;
}
