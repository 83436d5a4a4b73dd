/*
** Plan tests (side of a line, crossings, point in triangle, quadrilateral, rectangle, circle), rectangle
** overlap, circle constructions by perpendicular bisectors, circle and line meeting points, and the
** line fillet of the published Graphics Gems construction with its line-coefficient helpers
** (linecoef, linetopoint, pointperp keep that method's lower-case names).
*/
#include "general/GEN_PLANE.h"

#include "general/GEN_INTERSECT.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace {

int32_t Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

// The sides of p against consecutive corners all agree (zeros count with either side).
bool SidesAgree(const int32_t *sides, int n) {
  bool allNonNegative = true, allNonPositive = true;
  for (int i = 0; i < n; ++i) {
    if (sides[i] < 0) allNonNegative = false;
    if (sides[i] > 0) allNonPositive = false;
  }
  return allNonNegative || allNonPositive;
}

// Inclusive plan bounding-box test of p against the corners.
bool InBox(const sPoint *p, const sPoint *const *corners, int n) {
  double loX = corners[0]->x, hiX = loX, loY = corners[0]->y, hiY = loY;
  for (int i = 1; i < n; ++i) {
    loX = std::fmin(loX, corners[i]->x);
    hiX = std::fmax(hiX, corners[i]->x);
    loY = std::fmin(loY, corners[i]->y);
    hiY = std::fmax(hiY, corners[i]->y);
  }
  return p->x >= loX && p->x <= hiX && p->y >= loY && p->y <= hiY;
}

} // namespace

// ---- Tests ----

int32_t SideOfLine(const sPoint *a, const sPoint *b, const sPoint *c) {
  const double dx = b->x - a->x, dy = b->y - a->y;
  const double ex = c->x - a->x, ey = c->y - a->y;
  const double cross = dx * ey - ex * dy;
  // cross / |b - a| is the distance of c from the line: within the relative share of the length rule
  // (1e-9 |b - a|) it is on it, widened by the rounding the coordinates really give this cross product
  // (that of two directions formed from points of their magnitude) and no further, so that a point a
  // few rounding steps off a short line far out still has its side. The rounding of a point computed on
  // the line decides nothing all the same. |dx| + |dy| and |ex| + |ey| bound the lengths from above, so
  // a cross product beyond the band those bounds give needs no root (this test runs in the innermost
  // loops of the kerb walks).
  const double squared = dx * dx + dy * dy;
  const double magnitudeD = PlanMagnitude({a, b}), magnitudeE = PlanMagnitude({a, c});
  const int32_t side = Sign(cross);
  const double absCross = std::fabs(cross);
  // (widened a little further, so that rounding in forming the bound decides nothing either)
  if (absCross > 1.000001 * (GEN_RELATIVE_LENGTH * squared +
                             CrossProductRounding(std::fabs(dx) + std::fabs(dy), magnitudeD,
                                                  std::fabs(ex) + std::fabs(ey), magnitudeE)))
    return side;
  const double length = std::sqrt(squared);
  if (absCross <= GEN_RELATIVE_LENGTH * squared +
                      CrossProductRounding(length, magnitudeD, std::sqrt(ex * ex + ey * ey), magnitudeE))
    return 0;
  return side;
}

int32_t SideOfBearing(const sPoint *p, double angle, const sPoint *c) {
  // The plain sign: the callers steer towards the side it names, and a target a hair off the bearing
  // still has a side to steer to; a band of "on the bearing" around it made one caller take it as left
  // and another as right, and a target dead behind was never reached.
  sPoint far;
  VectorEnd(p, 100000.0, angle, &far);
  return Sign((far.x - p->x) * (c->y - p->y) - (c->x - p->x) * (far.y - p->y));
}

int32_t FastLinesIntersect(const sPoint *a1, const sPoint *a2, const sPoint *b1, const sPoint *b2) {
  if (SideOfLine(a1, a2, b1) == SideOfLine(a1, a2, b2)) return 0;
  return SideOfLine(b1, b2, a1) != SideOfLine(b1, b2, a2) ? 1 : 0;
}

int32_t IsPointInTriangle(const sPoint *p, const sPoint *c1, const sPoint *c2, const sPoint *c3) {
  const sPoint *corners[3] = {c1, c2, c3};
  if (!InBox(p, corners, 3)) return 0;
  const int32_t sides[3] = {SideOfLine(p, c1, c2), SideOfLine(p, c2, c3), SideOfLine(p, c3, c1)};
  return SidesAgree(sides, 3) ? 1 : 0;
}

int32_t IsPointInParallelogram(const sPoint *p, const sPoint *c1, const sPoint *c2, const sPoint *c3,
                               const sPoint *c4) {
  const sPoint *corners[4] = {c1, c2, c3, c4};
  if (!InBox(p, corners, 4)) return 0;
  const int32_t sides[4] = {SideOfLine(p, c1, c2), SideOfLine(p, c2, c3), SideOfLine(p, c3, c4),
                            SideOfLine(p, c4, c1)};
  return SidesAgree(sides, 4) ? 1 : 0;
}

int32_t PointInRectangle(const sRect *rect, const sPoint *p) {
  if (!rect || !p) return 0;
  return (SideOfLine(&rect->c2, &rect->c1, p) != SideOfLine(&rect->c4, &rect->c3, p) &&
          SideOfLine(&rect->c2, &rect->c4, p) != SideOfLine(&rect->c1, &rect->c3, p))
             ? 1
             : 0;
}

int32_t RectanglesOverlap(const sRect *r1, const sRect *r2, int32_t *mode) {
  if (!r1 || !r2) return 0;
  *mode = 0;
  int32_t in1 = 0, in2 = 0;
  for (const sPoint *c : {&r2->c1, &r2->c2, &r2->c3, &r2->c4}) in1 += PointInRectangle(r1, c);
  for (const sPoint *c : {&r1->c1, &r1->c2, &r1->c3, &r1->c4}) in2 += PointInRectangle(r2, c);
  if (in1 == 4) {
    *mode = 1;
    return 1;
  }
  if (in2 == 4) {
    *mode = 2;
    return 1;
  }
  if (in1 > 0 || in2 > 0) return 1;
  // No corner inside either: the rectangles still cross when the ends of a diagonal of r2 lie either
  // side of a diagonal line of r1.
  const sPoint *diagonals[2][2] = {{&r1->c1, &r1->c4}, {&r1->c2, &r1->c3}};
  for (const auto &line : diagonals) {
    if (SideOfLine(line[0], line[1], &r2->c1) != SideOfLine(line[0], line[1], &r2->c4)) return 1;
    if (SideOfLine(line[0], line[1], &r2->c2) != SideOfLine(line[0], line[1], &r2->c3)) return 1;
  }
  return 0;
}

double PointInCircle(const sPoint *p, double r, const sPoint *c) {
  if (!p || !c) return 2.0 * r;
  // A value, not a decision: callers compare it with 0 or with their own lengths. It is the plain
  // distance in every unit, so a point at the centre is r inside.
  return std::hypot(p->x - c->x, p->y - c->y) - r;
}

// ---- Circles and lines ----

void PtAndAngleIntersection(const sPoint *p1, double a1, const sPoint *p2, double a2, sPoint *out) {
  // Angles are compared reduced: callers pass sums such as t + pi/2 unreduced.
  a1 = modAngle(a1);
  a2 = modAngle(a2);
  const double apart = std::fabs(modAngle(a1 - a2));
  // Angles in radians: the pull keeps the lines meeting whatever the drawing unit.
  if (apart < 1e-11 || std::fabs(apart - GEN_PI) < 1e-11) {
    if (a1 > a2) {
      a1 += 1e-10;
      a2 -= 1e-10;
    } else {
      a2 += 1e-10;
      a1 -= 1e-10;
    }
  }
  // Point and direction form, p1 + t u1 = p2 + s u2, solved about p1: no direction is special (the
  // slope form divides by cos near vertical lines) and the coordinates' size does not enter the
  // conditioning, only their difference does.
  const double u1x = std::cos(a1), u1y = std::sin(a1);
  const double u2x = std::cos(a2), u2y = std::sin(a2);
  const double wx = p2->x - p1->x, wy = p2->y - p1->y;
  const double det = u1x * u2y - u1y * u2x; // sin(a2 - a1), at least ~2e-10 in size after the pull
  const double t = (wx * u2y - wy * u2x) / det;
  *out = sPoint{p1->x + t * u1x, p1->y + t * u1y, 0.0};
}

namespace {

// The perpendicular bisector of p-q: its mid point and direction.
void Bisector(const sPoint *p, const sPoint *q, sPoint *mid, double *direction) {
  *mid = sPoint{(p->x + q->x) / 2.0, (p->y + q->y) / 2.0, 0.0};
  *direction = modAngle(std::atan2(p->y - q->y, p->x - q->x) + GEN_HALF_PI);
}

} // namespace

void Circle2PAndTangentCenter(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre) {
  sPoint mid;
  double direction;
  Bisector(p1, p2, &mid, &direction);
  PtAndAngleIntersection(&mid, direction, p2, modAngle(tangentAngle + GEN_HALF_PI), centre);
}

double Circle2PAndTangentRadiusSQRD(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre) {
  sPoint c;
  Circle2PAndTangentCenter(p1, p2, tangentAngle, &c);
  if (centre) *centre = c;
  return Distance2DSQRD(p1, &c);
}

double Circle2PAndTangentRadius(const sPoint *p1, const sPoint *p2, double tangentAngle, sPoint *centre) {
  return std::sqrt(Circle2PAndTangentRadiusSQRD(p1, p2, tangentAngle, centre));
}

void Circle3PCenter(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre) {
  sPoint mid1, mid2;
  double dir1, dir2;
  Bisector(p1, p2, &mid1, &dir1);
  Bisector(p2, p3, &mid2, &dir2);
  PtAndAngleIntersection(&mid1, dir1, &mid2, dir2, centre);
}

double Circle3PRadiusSQRD(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre) {
  sPoint c;
  Circle3PCenter(p1, p2, p3, &c);
  if (centre) *centre = c;
  return Distance2DSQRD(p1, &c);
}

double Circle3PRadius(const sPoint *p1, const sPoint *p2, const sPoint *p3, sPoint *centre) {
  return std::sqrt(Circle3PRadiusSQRD(p1, p2, p3, centre));
}

int32_t CircleIntersect(const sPoint *c1, double r1, const sPoint *c2, double r2, double distance, sPoint *out1,
                        sPoint *out2) {
  double d = distance > 0.0 ? distance : Distance2D(c1, c2);
  if (d >= r1 + r2 || std::fabs(r1 - r2) > d) return 0;
  // Equal circles on one centre have no meeting points to give; the construction would divide by zero.
  if (d == 0.0) return 0;
  double a = (r1 * r1 - r2 * r2 + d * d) / (2.0 * d);
  // Circles touching inside have r1 = a up to rounding; a hair of negative under the root would turn
  // their two equal points into NaN, so it counts as zero.
  double h = std::sqrt(std::fmax(0.0, r1 * r1 - a * a));
  sPoint base{c1->x + a * (c2->x - c1->x) / d, c1->y + a * (c2->y - c1->y) / d, 0.0};
  double phi = std::atan2(c2->y - c1->y, c2->x - c1->x);
  VectorEnd(&base, h, std::fmod(phi + GEN_HALF_PI, GEN_TWO_PI), out1);
  VectorEnd(&base, h, std::fmod(phi - GEN_HALF_PI, GEN_TWO_PI), out2);
  return 1;
}

int32_t LineToCircleIntersect(const sPoint *centre, double radius, const sPoint *p, double angle, sPoint *out,
                              double *angleOut) {
  sPoint foot;
  if (CalcBearingsIntersectionPt(centre, angle + GEN_HALF_PI, p, angle, &foot) != 0) return 0;
  double dist = Distance2D(centre, &foot);
  if (dist > radius) return 0;
  double h = std::sqrt(radius * radius - dist * dist);
  sPoint entry;
  VectorEnd(&foot, -h, angle, &entry);
  entry.z = 0.0;
  if (out) *out = entry;
  if (angleOut) *angleOut = modAngle(CalcAngle(centre, &entry) - GEN_HALF_PI);
  return 1;
}

double dot2(const sPoint *u, const sPoint *v) {
  double lu = std::sqrt(u->x * u->x + u->y * u->y);
  double lv = std::sqrt(v->x * v->x + v->y * v->y);
  if (lu == 0.0 || lv == 0.0) return 0.0;
  return std::acos((u->x * v->x + u->y * v->y) / (lu * lv));
}

const sPoint *linecoef(double *a, double *b, double *c, const sPoint *p, const sPoint *q) {
  *a = q->y - p->y;
  *b = p->x - q->x;
  *c = q->x * p->y - q->y * p->x;
  return q;
}

double linetopoint(double a, double b, double c, const sPoint *p) {
  if (a == 0.0 && b == 0.0) return 0.0;
  return (a * p->x + b * p->y + c) / std::sqrt(a * a + b * b);
}

const sPoint *pointperp(double *x, double *y, double a, double b, double c, const sPoint *p) {
  double n = a * a + b * b;
  if (n == 0.0) {
    *x = 0.0;
    *y = 0.0;
    return p;
  }
  double k = a * p->y - b * p->x;
  *x = (-a * c - k * b) / n;
  *y = (k * a - b * c) / n;
  return p;
}

int32_t LineFillet(const sPoint *a1In, sPoint *a2In, sPoint *b1In, const sPoint *b2In, double radius, sPoint *centre,
                   double *startAngle, double *sweep) {
  // Worked about the corner: a line's constant term is a difference of products of coordinates, and far
  // from the origin the rounding of those products alone moves the line by millimetres.
  const sPoint o{a2In->x, a2In->y, 0.0};
  const auto local = [&o](const sPoint *p) { return sPoint{p->x - o.x, p->y - o.y, 0.0}; };
  const sPoint a1 = local(a1In), a2 = local(a2In), b1 = local(b1In), b2 = local(b2In);
  const double magnitude = PlanMagnitude({a1In, a2In, b1In, b2In});
  const double lengthA = Distance2D(&a1, &a2), lengthB = Distance2D(&b1, &b2);
  double la, lb, lc, ma, mb, mc;
  linecoef(&la, &lb, &lc, &a1, &a2);
  linecoef(&ma, &mb, &mc, &b1, &b2);
  // det is the cross product of the segments' directions.
  double det = la * mb - ma * lb;
  if (DirectionsParallel(det, lengthA, magnitude, lengthB, magnitude)) return 0;
  // Each segment's middle lies off the other's line by a share of the radius, else the lines are one
  // and there is no corner to round.
  const double apart = radius / 100000.0;
  const sPoint midA{(a1.x + a2.x) / 2.0, (a1.y + a2.y) / 2.0, 0.0};
  const sPoint midB{(b1.x + b2.x) / 2.0, (b1.y + b2.y) / 2.0, 0.0};
  double dA = linetopoint(la, lb, lc, &midB);
  double dB = linetopoint(ma, mb, mc, &midA);
  if (!(std::fabs(dA) > apart && std::fabs(dB) > apart)) return 0;
  // Each line moved by the radius towards the other segment; the shifted lines meet at the centre.
  double shiftA = dA <= 0.0 ? -radius : radius;
  double shiftB = dB <= 0.0 ? -radius : radius;
  double lcShifted = lc - shiftA * std::sqrt(la * la + lb * lb);
  double mcShifted = mc - shiftB * std::sqrt(ma * ma + mb * mb);
  sPoint c{(mcShifted * lb - lcShifted * mb) / det, (lcShifted * ma - mcShifted * la) / det, 0.0};
  *centre = sPoint{c.x + o.x, c.y + o.y, 0.0};
  sPoint ta{0.0, 0.0, 0.0}, tb{0.0, 0.0, 0.0};
  pointperp(&ta.x, &ta.y, la, lb, lc, &c);
  pointperp(&tb.x, &tb.y, ma, mb, mc, &c);
  const sPoint va{ta.x - c.x, ta.y - c.y, 0.0};
  const sPoint vb{tb.x - c.x, tb.y - c.y, 0.0};
  double start = std::atan2(va.y, va.x);
  double turn = dot2(&va, &vb);
  if (va.x * vb.y - va.y * vb.x < 0.0) turn = -turn;
  *startAngle = start;
  *sweep = turn;
  if (turn == 0.0) return 0;
  // A tangent point on its segment, ends included by the length rule: a fillet that takes a whole leg
  // puts its tangent point on the leg's far end up to rounding.
  const double reachA = lengthA + LengthTolerance(lengthA, magnitude);
  const double reachB = lengthB + LengthTolerance(lengthB, magnitude);
  if (Distance2D(&ta, &a1) > reachA || Distance2D(&ta, &a2) > reachA) return 0;
  if (Distance2D(&tb, &b1) > reachB || Distance2D(&tb, &b2) > reachB) return 0;
  *a2In = sPoint{ta.x + o.x, ta.y + o.y, 0.0};
  *b1In = sPoint{tb.x + o.x, tb.y + o.y, 0.0};
  return (std::isfinite(start) && std::isfinite(turn)) ? 1 : 0;
}

double PlanDistanceToSegment(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - a.x - dx * t, p.y - a.y - dy * t);
}
