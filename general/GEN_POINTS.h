/*
** Points, polar values and rectangles of the geometry library, with the system's angle conventions,
** distances, vector arithmetic, point placement and small number and bit-flag services.
** Owns the records sPoint, sPolarPoint and sRect.
**
** Angle conventions that every module follows: a direction angle is in radians, anticlockwise from +X;
** "Bearing" in a name means such a direction angle; a whole-circle bearing (WCB) is degrees clockwise
** from north in [0, 360). Each angle operation has its own result range, stated at it: callers rely on
** the exact range, so [-pi, pi], (-pi, pi] and [0, 2pi) are not interchangeable here.
** Every function is stateless, allocates nothing and carries its own literal tolerance.
*/
#pragma once
#include <cstdint>

// A 3D point (or vector) of doubles, in drawing units.
struct sPoint {
  double x;
  double y;
  double z;
};

// A plan polar value: length, direction angle (radians anticlockwise from +X) and two doubles that
// every operation sets to 0 and none reads.
struct sPolarPoint {
  double length;
  double angle;
  double spare1;
  double spare2;
};

// A rectangle: a reference point, then the corners c1..c4. The boundary runs c1, c2, c4, c3, so c1-c2
// and c3-c4 are opposite edges and c1-c4, c2-c3 the diagonals.
struct sRect {
  sPoint ref;
  sPoint c1;
  sPoint c2;
  sPoint c3;
  sPoint c4;
};

// The double constants the geometry is written with (not M_PI, which a platform may lack).
inline constexpr double GEN_PI = 3.141592653589793;
inline constexpr double GEN_TWO_PI = 6.283185307179586;
inline constexpr double GEN_HALF_PI = 1.5707963267948966;

// ---- Angles ----

// a reduced to [-pi, pi]; pi stays pi and -pi stays -pi.
double modAngle(double a);
// Direction p1 -> p2 in (-pi, pi]; 0 when either pointer is null.
double CalcAngle(const sPoint *p1, const sPoint *p2);
// Direction p1 -> p2 in (-pi, pi] written to *out; returns 1.
int32_t CalcBearing(sPoint p1, sPoint p2, double *out);
// Direction of the plan vector v in (-pi, pi].
double PointToPolarAngleXY(const sPoint *v);
// Direction p1 -> p2 in [0, 2pi); 0 for a zero-length line.
double LineAngle(const sPoint *p1, const sPoint *p2);
// Direction of the plan vector v in [0, 2pi); 0 for a zero vector.
double VectorAngle(const sPoint *v);
// The anticlockwise turn from a - c to b - c, in [0, 2pi).
double ArcPointAngle(const sPoint *a, const sPoint *c, const sPoint *b);
// The anticlockwise sweep from a to b (the clockwise sweep from b to a), in [0, 2pi]; 0 when a == b.
double ClockWiseAngleBetween(double a, double b);
// 1 when c lies in the anticlockwise sweep from a to b (the ends exactly count), else 0.
int32_t ClockWiseAngleInside(double a, double b, double c);
// The middle of the anticlockwise sweep from a to b, in [-pi, pi].
double ClockWiseMidAngle(double a, double b);
// The mean of two angles, taken across the +-pi seam when they lie either side of it; [-pi, pi].
double MidAngle(double a, double b);
// a2 - a1 after unwrapping across the seam (raw angles, not reduced).
double CalcIncludedAngle(double a1, double a2);
// CalcIncludedAngle of the directions c -> p1 and c -> p2.
double CalcIncludedAngleWithCenter(const sPoint *p1, const sPoint *p2, const sPoint *c);
// Direction angle (radians) to whole-circle bearing (degrees clockwise from north, [0, 360)).
double R2WCB(double r);
// Whole-circle bearing (degrees) to direction angle in [-pi, pi].
double WCB2R(double w);
// Snap a radian angle to 30, 45 or 90 degree steps (nearest step for angles >= 0, halves up; the
// step index is cut toward zero, so negative angles lean toward zero). Radians in and out.
double RoundAngleTo30Degrees(double angle);
double RoundAngleTo45Degrees(double angle);
double RoundAngleTo90Degrees(double angle);

// ---- Point and polar values ----

void XYZToPoint(double x, double y, double z, sPoint *out);
void ZeroPoint(sPoint *p);
void CopyPoint(const sPoint *src, sPoint *dst);
void CopyPolar(const sPolarPoint *src, sPolarPoint *dst);
void ZeroPolar(sPolarPoint *p);
// Plan length and direction of v; the spare fields 0.
void PointToPolar(const sPoint *v, sPolarPoint *out);
// PointToPolar of (x, y); z is not used.
void XYZToPolar(double x, double y, double z, sPolarPoint *out);
double PointToPolarLengthXY(const sPoint *v);
// (length cos angle, length sin angle, 0).
void PolarToPoint2D(const sPolarPoint *polar, sPoint *out);
// origin + length (cos(rotation + angle), sin(rotation + angle)), z 0.
void OffsetPolarToPoint2D(const sPoint *origin, double rotation, const sPolarPoint *polar, sPoint *out);
// origin + distance (cos angle, sin angle); z the origin's. A negative distance goes backwards.
void VectorEnd(const sPoint *origin, double distance, double angle, sPoint *out);
// (distance cos angle, distance sin angle, 0).
void VectorEndFromOrigin(double distance, double angle, sPoint *out);
// The unit vector (cos angle, sin angle, 0).
sPoint VectorFromAngle(const double &angle);
// The plan vector v turned anticlockwise by angle; z 0.
sPoint VectorFromVectorPlusAngle(const sPoint *v, const double &angle);
// The 3D mid point of a and b; returns 1.
int32_t CalcMidPt(sPoint a, sPoint b, sPoint *out);

// ---- Distances ----

double Distance(const sPoint *a, const sPoint *b);       // 3D
double sPointDistance(const sPoint *a, const sPoint *b); // 3D
double Distance2D(const sPoint *a, const sPoint *b);     // plan
double ChordLength(const sPoint *a, const sPoint *b);    // plan; 0 when either pointer is null
double Distance2DSQRD(const sPoint *a, const sPoint *b);
double Distance3DSQRD(const sPoint *a, const sPoint *b);
double sPointMagnitude(const sPoint *v); // 3D length

// ---- Vectors (the result pointer first; a null result does nothing) ----

void sPointVector(sPoint *r, const sPoint *a, const sPoint *b);                 // r = b - a
void sPointVectorPoint(sPoint *r, const sPoint *a, const sPoint *v, double s);  // r = a + s v
double sPointDotProduct(const sPoint *a, const sPoint *b);                      // 3D
void sPointCrossProduct(sPoint *r, const sPoint *a, const sPoint *b);           // r = a x b
void sPointCrossProductN(sPoint *r, const sPoint *a, const sPoint *b);          // unit(a) x unit(b)
// Scale to length 1 in place (3D / plan only, z untouched); a zero vector is left alone.
void sPointNormalize(sPoint *v);
void sPointNormalize2D(sPoint *v);
// True when a and b differ by strictly less than tol in x and in y.
bool sPointToleranceCheck2D(const sPoint *a, const sPoint *b, double tol);
// True when the plan vectors p - a and p - b point apart (negative dot product).
bool sPointVectorsOppose2D(const sPoint *a, const sPoint *b, const sPoint *p);
// The change of gradient (dz over plan length) at b on the run a -> b -> c.
double sPointGradientChange(const sPoint *a, const sPoint *b, const sPoint *c);
// n = unit((b - a) x (c - a)).
void ThreePointNormal(const sPoint *a, const sPoint *b, const sPoint *c, sPoint *n);
// The plan area of the triangle a, b, c (always positive).
double TriangleArea(const sPoint *a, const sPoint *b, const sPoint *c);
// The third control point of the quadratic Bezier a, b, c that passes through m at parameter t; z 0.
sPoint QuadBezier3rdControlPoint(const sPoint *a, const sPoint *b, const sPoint *m, double t);

// ---- Placing and transforming points ----

// Turns p about c in plan by angle (anticlockwise positive); p.z becomes 0.
void RotatePoint(sPoint *p, const sPoint *c, double angle);
// The forward block-insert transform, in place: minus base, scale x and y, rotate, plus insertion.
// The z of the result is the insertion point's. sz is not used.
void TranslatePoint(sPoint *p, const sPoint *base, const sPoint *insertion, double sx, double sy, double sz,
                    double angle);
// The inverse of TranslatePoint; the z of the result is the base point's.
void ReverseTranslatePoint(sPoint *p, const sPoint *base, const sPoint *insertion, double sx, double sy, double sz,
                           double angle);

// ---- Numbers and flags ----

int32_t fsign(double x);                     // -1, 1, or 0 (also for NaN)
int32_t fsamesign(double a, double b);       // 1 when both <= 0 or both >= 0
int32_t LogicalNotEqual(int32_t a, int32_t b); // exclusive or of two truth values
int32_t ToothRoot(int32_t n);                // significant bits of a positive value; 0 for n <= 0
uint32_t GetBit(int32_t n);                  // 1 << n for 0..31, else 0
uint16_t GetShortBit(int32_t n);             // 1 << n for 0..15, else 0
void SetBit(uint32_t &word, int32_t n, int32_t on);
void ClearBit(uint32_t &word, int32_t n);
int32_t TestBit(uint32_t word, int32_t n);
void SetFlags(uint32_t &word, uint32_t mask, int32_t on);
void ClearFlags(uint32_t &word, uint32_t mask);
int32_t TestFlags(uint32_t word, uint32_t mask);    // 1 when any mask bit is set
int32_t TestAllFlags(uint32_t word, uint32_t mask); // 1 when every mask bit is set
void SetShortBit(uint16_t &word, int32_t n, int32_t on);
void ClearShortBit(uint16_t &word, int32_t n);
int32_t TestShortBit(uint16_t word, int32_t n);
void SetShortFlags(uint16_t &word, uint16_t mask, int32_t on);
void ClearShortFlags(uint16_t &word, uint16_t mask);
// The version of this general library: 1.
int32_t GeneralCodeSystemVersion();
