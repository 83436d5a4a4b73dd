/*
** Points, angles, distances, vectors, point placement and bit flags: the bottom of the geometry library.
** Formulas are evaluated in the order written so that results match stored drawings bit for bit as far
** as double arithmetic allows; the angle ranges of each operation are contract (see GEN_POINTS.h).
*/
#include "general/GEN_POINTS.h"

#include <cmath>

// ---- Angles ----

double modAngle(double a) {
  // Most angles are already in range, where fmod would return them unchanged: skip its cost.
  if (a >= -GEN_PI && a <= GEN_PI) return a;
  // fmod keeps the sign of a and leaves a remainder under one full turn, so a single correction of
  // 2pi is enough: 3.5pi leaves 1.5pi, which becomes -0.5pi. Both ends of the range survive, so
  // due west can come back as pi or as -pi.
  double r = std::fmod(a, GEN_TWO_PI);
  if (r > GEN_PI) r -= GEN_TWO_PI;
  if (r < -GEN_PI) r += GEN_TWO_PI;
  return r;
}

// The result lies in [-pi, pi]. A null point gives 0, which callers cannot tell from due east, and
// two equal points give 0 as well.
double CalcAngle(const sPoint *p1, const sPoint *p2) {
  if (!p1 || !p2) return 0.0;
  return std::atan2(p2->y - p1->y, p2->x - p1->x);
}

// The return value is 1 even for coincident points, so it does not tell whether the direction
// means anything.
int32_t CalcBearing(sPoint p1, sPoint p2, double *out) {
  *out = std::atan2(p2.y - p1.y, p2.x - p1.x);
  return 1;
}

double PointToPolarAngleXY(const sPoint *v) { return std::atan2(v->y, v->x); }

// Unlike CalcAngle this answers in [0, 2pi), so the two must not be compared without reducing one
// of them: due south is 3pi/2 here and -pi/2 there.
double VectorAngle(const sPoint *v) {
  double len = std::sqrt(v->x * v->x + v->y * v->y);
  if (len == 0.0) return 0.0;
  // atan2 of both parts, not acos of x alone: acos loses about 1e-8 rad within a hair of due east or
  // west, which radii of drawing size turn into visible errors (start and end angles of arcs).
  double a = std::atan2(v->y, v->x);
  if (a < 0.0) a += GEN_TWO_PI;
  // A vector a hair below +X would give 2pi, outside the promised [0, 2pi): that direction is 0.
  if (a >= GEN_TWO_PI) a = 0.0;
  return a;
}

double LineAngle(const sPoint *p1, const sPoint *p2) {
  sPoint d{p2->x - p1->x, p2->y - p1->y, 0.0};
  return VectorAngle(&d);
}

// The turn at c from a to b, counter-clockwise. acos gives only the unsigned angle and the sign of
// the cross product chooses the side: with a due east and b due south the dot is 0, acos gives
// pi/2, the cross is -1, and the result is 3pi/2.
double ArcPointAngle(const sPoint *a, const sPoint *c, const sPoint *b) {
  sPoint u{a->x - c->x, a->y - c->y, 0.0};
  sPoint v{b->x - c->x, b->y - c->y, 0.0};
  sPointNormalize2D(&u);
  sPointNormalize2D(&v);
  double dot = u.x * v.x + u.y * v.y;
  // Rounding can carry the dot product of two unit vectors just past 1 or -1, where acos would
  // return not-a-number.
  if (dot > 1.0) dot = 1.0;
  if (dot < -1.0) dot = -1.0;
  double angle = std::acos(dot);
  if (u.x * v.y - u.y * v.x < 0.0) angle = GEN_TWO_PI - angle;
  return angle;
}

// The turn from a to b in the direction of growing angle, which is counter-clockwise with y
// upwards. Adding pi moves both angles to [0, 2pi], so a smaller bp means the seam was passed:
// from pi/2 to 0 gives 2pi - (1.5pi - pi) = 1.5pi.
double ClockWiseAngleBetween(double a, double b) {
  if (a == b) return 0.0;
  double ap = modAngle(a) + GEN_PI;
  double bp = modAngle(b) + GEN_PI;
  if (bp >= ap) return bp - ap;
  return GEN_TWO_PI - (ap - bp);
}

// Tests c against the same sweep from a to b that ClockWiseAngleBetween measures. The ends are
// matched first on the values as passed, before reduction can disturb them by rounding.
int32_t ClockWiseAngleInside(double a, double b, double c) {
  if (c == a || c == b) return 1;
  double ap = modAngle(a) + GEN_PI;
  double bp = modAngle(b) + GEN_PI;
  double cp = modAngle(c) + GEN_PI;
  if (bp >= ap) return (ap < cp && cp < bp) ? 1 : 0;
  // The sweep passes the seam, so c is inside when it lies after the start or before the end: from
  // 3pi/4 to -3pi/4, c = pi shifts to 2pi, beyond ap = 1.75pi, and is inside.
  return (cp >= ap || cp <= bp) ? 1 : 0;
}

// Halves the sweep from a to b, so the order of the arguments matters, whereas MidAngle gives the
// middle of the shorter turn: from pi/2 to 0 this gives -3pi/4, MidAngle pi/4.
double ClockWiseMidAngle(double a, double b) { return modAngle(a + ClockWiseAngleBetween(a, b) / 2.0); }

double MidAngle(double a, double b) {
  double ap = modAngle(a);
  double bp = modAngle(b);
  // Across the seam whenever the two lie more than a half turn apart as numbers: (pi, -pi/2) means
  // -3pi/4, not pi/4, though -pi/2 is not beyond -pi/2.
  if (std::fabs(ap - bp) > GEN_PI) return modAngle((ap + bp) / 2.0 + GEN_PI);
  return (ap + bp) / 2.0;
}

// The signed difference a2 - a1, with one angle raised by a full turn when the pair straddles the
// seam: 3pi/4 and -3pi/4 give 5pi/4 - 3pi/4 = pi/2. The inputs are not reduced here, so they
// should already lie in [-pi, pi].
double CalcIncludedAngle(double a1, double a2) {
  if (a1 >= GEN_HALF_PI && a2 <= -GEN_HALF_PI) a2 += GEN_TWO_PI;
  if (a2 >= GEN_HALF_PI && a1 <= -GEN_HALF_PI) a1 += GEN_TWO_PI;
  return a2 - a1;
}

double CalcIncludedAngleWithCenter(const sPoint *p1, const sPoint *p2, const sPoint *c) {
  return CalcIncludedAngle(CalcAngle(c, p1), CalcAngle(c, p2));
}

// Degrees measured clockwise from the +Y axis: 0 radians gives 90. For pi the sweep is 1.5pi,
// modAngle makes it -pi/2, and adding 360 to -90 gives 270.
double R2WCB(double r) {
  double w = modAngle(ClockWiseAngleBetween(r, GEN_HALF_PI)) * 180.0 / GEN_PI;
  if (w < 0.0) w += 360.0;
  return w;
}

// The inverse of R2WCB as a direction, though not always as a number, since west may return as
// either pi or -pi.
double WCB2R(double w) { return modAngle(GEN_HALF_PI - w * GEN_PI / 180.0); }

namespace {

// For angles of zero or more, adding a half before the cut rounds to the nearest step: 50 degrees
// by 30 is 1.67 + 0.5, cut to 2, giving 60. The step must not be 0.
double RoundAngleToStep(double angle, double stepDegrees) {
  // Cut toward zero as a cast to an integer would, but in double: an angle past the int32 range (or
  // not a number) would make the cast undefined.
  const double k = std::trunc((angle * 180.0 / GEN_PI / stepDegrees) + 0.5);
  return k * stepDegrees * GEN_PI / 180.0;
}

} // namespace

double RoundAngleTo30Degrees(double angle) { return RoundAngleToStep(angle, 30.0); }
double RoundAngleTo45Degrees(double angle) { return RoundAngleToStep(angle, 45.0); }
double RoundAngleTo90Degrees(double angle) { return RoundAngleToStep(angle, 90.0); }

// ---- Point and polar values ----

void XYZToPoint(double x, double y, double z, sPoint *out) {
  out->x = x;
  out->y = y;
  out->z = z;
}

void ZeroPoint(sPoint *p) { p->x = p->y = p->z = 0.0; }

void CopyPoint(const sPoint *src, sPoint *dst) { *dst = *src; }

void CopyPolar(const sPolarPoint *src, sPolarPoint *dst) { *dst = *src; }

void ZeroPolar(sPolarPoint *p) { p->length = p->angle = p->spare1 = p->spare2 = 0.0; }

// A zero vector gives length 0 and angle 0, because atan2(0, 0) is 0.
void PointToPolar(const sPoint *v, sPolarPoint *out) {
  out->length = std::sqrt(v->x * v->x + v->y * v->y);
  out->angle = std::atan2(v->y, v->x);
  out->spare1 = 0.0;
  out->spare2 = 0.0;
}

void XYZToPolar(double x, double y, double, sPolarPoint *out) {
  sPoint v{x, y, 0.0};
  PointToPolar(&v, out);
}

double PointToPolarLengthXY(const sPoint *v) { return std::sqrt(v->x * v->x + v->y * v->y); }

void PolarToPoint2D(const sPolarPoint *polar, sPoint *out) {
  out->x = polar->length * std::cos(polar->angle);
  out->y = polar->length * std::sin(polar->angle);
  out->z = 0.0;
}

void OffsetPolarToPoint2D(const sPoint *origin, double rotation, const sPolarPoint *polar, sPoint *out) {
  double a = rotation + polar->angle;
  out->x = origin->x + polar->length * std::cos(a);
  out->y = origin->y + polar->length * std::sin(a);
  out->z = 0.0;
}

void VectorEnd(const sPoint *origin, double distance, double angle, sPoint *out) {
  // The height of the origin carries over to the new point, while OffsetPolarToPoint2D writes 0.
  double z = origin->z;
  out->x = origin->x + distance * std::cos(angle);
  out->y = origin->y + distance * std::sin(angle);
  out->z = z;
}

void VectorEndFromOrigin(double distance, double angle, sPoint *out) {
  out->x = distance * std::cos(angle);
  out->y = distance * std::sin(angle);
  out->z = 0.0;
}

sPoint VectorFromAngle(const double &angle) { return sPoint{std::cos(angle), std::sin(angle), 0.0}; }

// Turns v counter-clockwise by the rotation formula, keeping its length without a root or atan2:
// (1, 0) turned by pi/2 becomes (0, 1).
sPoint VectorFromVectorPlusAngle(const sPoint *v, const double &angle) {
  double c = std::cos(angle);
  double s = std::sin(angle);
  return sPoint{v->x * c - v->y * s, v->y * c + v->x * s, 0.0};
}

int32_t CalcMidPt(sPoint a, sPoint b, sPoint *out) {
  out->x = (a.x + b.x) / 2.0;
  out->y = (a.y + b.y) / 2.0;
  out->z = (a.z + b.z) / 2.0;
  return 1;
}

// ---- Distances ----

double Distance3DSQRD(const sPoint *a, const sPoint *b) {
  double dx = b->x - a->x;
  double dy = b->y - a->y;
  double dz = b->z - a->z;
  return dx * dx + dy * dy + dz * dz;
}

double Distance2DSQRD(const sPoint *a, const sPoint *b) {
  double dx = b->x - a->x;
  double dy = b->y - a->y;
  return dx * dx + dy * dy;
}

double Distance(const sPoint *a, const sPoint *b) { return std::sqrt(Distance3DSQRD(a, b)); }

double sPointDistance(const sPoint *a, const sPoint *b) { return std::sqrt(Distance3DSQRD(a, b)); }

double Distance2D(const sPoint *a, const sPoint *b) { return std::sqrt(Distance2DSQRD(a, b)); }

// Null points give 0 here, while Distance2D reads its arguments unchecked.
double ChordLength(const sPoint *a, const sPoint *b) {
  if (!a || !b) return 0.0;
  return std::sqrt(Distance2DSQRD(a, b));
}

double sPointMagnitude(const sPoint *v) { return std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z); }

// ---- Vectors ----

void sPointVector(sPoint *r, const sPoint *a, const sPoint *b) {
  if (!r) return;
  r->x = b->x - a->x;
  r->y = b->y - a->y;
  r->z = b->z - a->z;
}

void sPointVectorPoint(sPoint *r, const sPoint *a, const sPoint *v, double s) {
  if (!r) return;
  r->x = a->x + s * v->x;
  r->y = a->y + s * v->y;
  r->z = a->z + s * v->z;
}

double sPointDotProduct(const sPoint *a, const sPoint *b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void sPointCrossProduct(sPoint *r, const sPoint *a, const sPoint *b) {
  if (!r) return;
  // The product is built in a local first, so r may be the same vector as a or b.
  sPoint c{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
  *r = c;
}

void sPointCrossProductN(sPoint *r, const sPoint *a, const sPoint *b) {
  if (!r) return;
  // Copies are normalised so that the caller's vectors stay untouched. The product is not
  // normalised again: its length is the sine of the angle between the two, 0 for parallel vectors.
  sPoint an = *a;
  sPoint bn = *b;
  sPointNormalize(&an);
  sPointNormalize(&bn);
  sPointCrossProduct(r, &an, &bn);
}

void sPointNormalize(sPoint *v) {
  if (!v) return;
  double len = sPointMagnitude(v);
  // A zero vector stays zero instead of turning into not-a-number through the division.
  if (len == 0.0) return;
  v->x /= len;
  v->y /= len;
  v->z /= len;
}

// Only x and y are scaled and measured; z keeps its old value.
void sPointNormalize2D(sPoint *v) {
  if (!v) return;
  double len = std::sqrt(v->x * v->x + v->y * v->y);
  if (len == 0.0) return;
  v->x /= len;
  v->y /= len;
}

// The tolerance is a square, not a circle, so points nearly 1.41 tol apart along a diagonal can
// pass. The comparison is strict: with tol 0 even equal points fail.
bool sPointToleranceCheck2D(const sPoint *a, const sPoint *b, double tol) {
  return std::fabs(a->x - b->x) < tol && std::fabs(a->y - b->y) < tol;
}

// True when the angle a-p-b is wider than a right angle, so p lies between the two: a (0, 0), b
// (10, 0), p (4, 1) gives -24 + 1 = -23. With p on a or b the product is 0 and the answer false.
bool sPointVectorsOppose2D(const sPoint *a, const sPoint *b, const sPoint *p) {
  double ux = p->x - a->x, uy = p->y - a->y;
  double vx = p->x - b->x, vy = p->y - b->y;
  return ux * vx + uy * vy < 0.0;
}

// Incoming slope less outgoing slope, positive over a crest: a rise of 1 in 10 followed by level
// ground gives 0.1. Neighbouring points must differ in plan, or the division has no finite result.
double sPointGradientChange(const sPoint *a, const sPoint *b, const sPoint *c) {
  return (b->z - a->z) / Distance2D(a, b) - (c->z - b->z) / Distance2D(b, c);
}

void ThreePointNormal(const sPoint *a, const sPoint *b, const sPoint *c, sPoint *n) {
  sPoint u, v;
  // The order of the points sets the direction: counter-clockwise in plan gives a positive z.
  // Collinear points give a zero vector, which sPointNormalize leaves alone.
  sPointVector(&u, a, b);
  sPointVector(&v, a, c);
  sPointCrossProduct(n, &u, &v);
  sPointNormalize(n);
}

double TriangleArea(const sPoint *a, const sPoint *b, const sPoint *c) {
  double ux = b->x - a->x, uy = b->y - a->y;
  double vx = c->x - b->x, vy = c->y - b->y;
  return std::fabs(ux * vy - uy * vx) / 2.0;
}

// Solves s²a + 2ts b + t²c = m for c, so that the curve passes through m at t. With a.x = 0, b.x =
// 2, m.x = 2 and t = 0.5 this is (2 - 0 - 1) / 0.25 = 4. t must not be 0.
sPoint QuadBezier3rdControlPoint(const sPoint *a, const sPoint *b, const sPoint *m, double t) {
  double s = 1.0 - t;
  sPoint c;
  c.x = (m->x - s * s * a->x - 2.0 * t * s * b->x) / (t * t);
  c.y = (m->y - s * s * a->y - 2.0 * t * s * b->y) / (t * t);
  c.z = 0.0;
  return c;
}

// ---- Placing and transforming points ----

void RotatePoint(sPoint *p, const sPoint *c, double angle) {
  // Distance and direction are taken before p is overwritten. The z of p is set to 0, so a caller
  // that needs a height must set it afterwards.
  double dx = p->x - c->x;
  double dy = p->y - c->y;
  double dist = std::sqrt(dx * dx + dy * dy);
  double dir = std::atan2(dy, dx) + angle;
  p->x = c->x + dist * std::cos(dir);
  p->y = c->y + dist * std::sin(dir);
  p->z = 0.0;
}

// The order is base to origin, scale, rotate, move: p (3, 1) with base (1, 1), scales 2, a quarter
// turn and insertion (10, 10) goes to (4, 0), (0, 4), then (10, 14). The unnamed third scale has
// no effect.
void TranslatePoint(sPoint *p, const sPoint *base, const sPoint *insertion, double sx, double sy, double,
                    double angle) {
  static const sPoint origin{0.0, 0.0, 0.0};
  p->x = (p->x - base->x) * sx;
  p->y = (p->y - base->y) * sy;
  RotatePoint(p, &origin, angle);
  p->x += insertion->x;
  p->y += insertion->y;
  // Set after RotatePoint, which zeroes z; the height p came with is not kept.
  p->z = insertion->z;
}

// Undoes TranslatePoint in plan by taking its steps in reverse: (10, 14) goes back to (0, 4), (4,
// 0) and (3, 1). Neither sx nor sy may be 0.
void ReverseTranslatePoint(sPoint *p, const sPoint *base, const sPoint *insertion, double sx, double sy, double,
                           double angle) {
  static const sPoint origin{0.0, 0.0, 0.0};
  p->x -= insertion->x;
  p->y -= insertion->y;
  RotatePoint(p, &origin, -angle);
  p->x = p->x / sx + base->x;
  p->y = p->y / sy + base->y;
  p->z = base->z;
}

// ---- Numbers and flags ----

int32_t fsign(double x) {
  if (x < 0.0) return -1;
  if (x > 0.0) return 1;
  return 0;
}

// Zero agrees with either sign, so 0 and -5 give 1.
int32_t fsamesign(double a, double b) { return ((a <= 0.0 && b <= 0.0) || (a >= 0.0 && b >= 0.0)) ? 1 : 0; }

// Compares truth, not value: 1 and 2 give 0.
int32_t LogicalNotEqual(int32_t a, int32_t b) { return (a != 0) != (b != 0) ? 1 : 0; }

// Counts the halvings until n reaches 0, which is its length in binary digits: 8 gives 4, 5 gives
// 3, and zero or a negative n gives 0.
int32_t ToothRoot(int32_t n) {
  int32_t bits = 0;
  while (n > 0) {
    n >>= 1;
    ++bits;
  }
  return bits;
}

// A position outside 0 to 31 gives an empty mask rather than an undefined shift, so setting or
// clearing such a bit changes nothing and testing it gives 0. The unsigned 1 lets bit 31 be formed
// without touching a sign.
uint32_t GetBit(int32_t n) { return (n >= 0 && n <= 31) ? (uint32_t{1} << n) : 0u; }

uint16_t GetShortBit(int32_t n) { return (n >= 0 && n <= 15) ? static_cast<uint16_t>(1u << n) : uint16_t{0}; }

void SetBit(uint32_t &word, int32_t n, int32_t on) { SetFlags(word, GetBit(n), on); }

void ClearBit(uint32_t &word, int32_t n) { word &= ~GetBit(n); }

int32_t TestBit(uint32_t word, int32_t n) { return (word & GetBit(n)) ? 1 : 0; }

void SetFlags(uint32_t &word, uint32_t mask, int32_t on) {
  if (on)
    word |= mask;
  else
    word &= ~mask;
}

void ClearFlags(uint32_t &word, uint32_t mask) { word &= ~mask; }

// One shared bit is enough here, while TestAllFlags wants the whole mask. They also part on an
// empty mask: 0 here, 1 there.
int32_t TestFlags(uint32_t word, uint32_t mask) { return (word & mask) ? 1 : 0; }

int32_t TestAllFlags(uint32_t word, uint32_t mask) { return (word & mask) == mask ? 1 : 0; }

void SetShortBit(uint16_t &word, int32_t n, int32_t on) { SetShortFlags(word, GetShortBit(n), on); }

// The complement is taken in int and has its high bits set; the and with word drops them before
// the cast back to 16 bits.
void ClearShortBit(uint16_t &word, int32_t n) { word = static_cast<uint16_t>(word & ~GetShortBit(n)); }

int32_t TestShortBit(uint16_t word, int32_t n) { return (word & GetShortBit(n)) ? 1 : 0; }

void SetShortFlags(uint16_t &word, uint16_t mask, int32_t on) {
  if (on)
    word = static_cast<uint16_t>(word | mask);
  else
    word = static_cast<uint16_t>(word & ~mask);
}

void ClearShortFlags(uint16_t &word, uint16_t mask) { word = static_cast<uint16_t>(word & ~mask); }

int32_t GeneralCodeSystemVersion() { return 1; }
