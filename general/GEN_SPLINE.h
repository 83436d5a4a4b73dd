/*
** Splines: a small class family that turns a list of plan points into a smooth curve sampled as a list
** of points - a cubic spline through the points (cCubicSpline), an open uniform B-spline over control
** points (cBezierSpline) and an interpolating curve that derives Bezier-style control points and then
** evaluates them as a B-spline (cInterpolatedBezierSpline). All share the growable point list of cSpline.
** Owns cSpline, cCubic, cCubicSpline, cBezierSpline and cInterpolatedBezierSpline.
**
** The curves work in x and y; z is 0 in every point they make. Surprise kept on purpose (the curve
** fitting of other modules is written against it): the cubic spline and the B-spline store all nOut
** points but count nOut - 1, so their end point lies in the array one place beyond the count.
** cSpline::PointInCircle is the class's own distance test, not the free plane test of that name.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cstdint>

enum SplineType_t : int32_t {
  SPLINE_POINT_LIST = 0,
  SPLINE_CUBIC = 1,
  SPLINE_BSPLINE = 2,
  SPLINE_INTERPOLATED = 3,
};

// The point list. Owns its point array (heap, freed by the destructor or Release).
class cSpline {
 public:
  // An empty list: capacity 0, grow step 100, kind 0, factor 1.0. scale is the size of one internal
  // unit in the curve's units (marker half-size scale x 500,000, nearness radius scale x 1,000).
  explicit cSpline(double scale);
  virtual ~cSpline();
  cSpline(const cSpline &) = delete;
  cSpline &operator=(const cSpline &) = delete;

  // Replaces the point list by nOut points sampled from the curve through nIn input points (null input:
  // the object's own points). The point list itself has no curve: false.
  virtual bool MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t order);

  // Stores (x, y, 0) at the end (append) or at the front; grows the array by the grow step when
  // count + 1 would reach the capacity. False when the array cannot grow (the list is unchanged).
  bool AddPoint(double x, double y, bool append);
  // The same with the point's x and y; false for a null point.
  bool AddPoint(const sPoint *point, bool append);
  // Frees the array and allocates count + grow step zeroed points; count 0. False when the allocation
  // fails (the list is then empty).
  bool AllocateSpline(uint32_t count);
  // The list becomes a copy of count points (with spare room of one grow step). Nothing (true) for null
  // points or count 0; false, list unchanged, when the copy cannot be allocated.
  bool Import(const sPoint *points, uint32_t count);
  // The list becomes a copy of the other list's counted points. Nothing (true) for null or itself.
  bool Import(const cSpline *other);
  // Frees the array; capacity and count 0.
  void Release();

  // Points in use (0 without an array).
  uint32_t GetSplinePointCount() const;
  // The point at index, or null when index >= count or without an array. Owned by the list.
  sPoint *GetSplinePoint(uint32_t index) const;
  // The last counted point, or null.
  sPoint *GetLastPoint() const;
  // Appends a small closed diamond around the last point (half-size scale x 500,000) and that point
  // again: 6 points. Nothing without points.
  void AddMarker();
  // Debug dump: one line "%d\t%f\t%f\n" per counted point (index, x * factor, y * factor), numbers
  // with a '.' whatever the locale, into a new file of that UTF-16 name. False without points or when
  // the file cannot be made.
  bool Export(const char16_t *fileName, double factor) const;

  // -r when p and c are equal in x and y; otherwise the plan distance p-c minus r.
  double PointInCircle(const sPoint &p, double r, const sPoint &c) const;
  // True when a and b are at most 2 d apart in plan (d >= PointInCircle(a, d, b)).
  bool IsNear(const sPoint &a, const sPoint &b, double d) const;
  // atan2(|p2.x - p1.x|, |p2.y - p1.y|) + atan2(|p3.x - p2.x|, |p3.y - p2.y|) (x first, as written).
  double InclusiveAngle(const sPoint &p1, const sPoint &p2, const sPoint &p3) const;
  // Plan length along the list from the first point within 2r of start (r = scale x 1,000; from point
  // 0 when start is null) up to the first later point within 2r of end (never stops for a null end).
  // 0 without an array or with fewer than 2 points.
  double GetSplineLength(const sPoint *start, const sPoint *end) const;
  // The index i of the point triple around point i with the smallest direction measure below pi (first
  // on ties); spacing > 0 spreads the triple over that plan length along the list. Writes the middle
  // point of the triple, the centre of the circle through it and the radius (outputs may be null).
  // -1 when there is no such triple (no array, fewer than 3 points).
  int32_t FindMinRadiusPoint(double *radius, sPoint *point, sPoint *centre, double spacing) const;
  // The index of the counted point nearest to point in plan (the first on a tie), copied to out (may
  // be null). -1 without points or for a null point.
  int32_t GetNearestTo(const sPoint *point, sPoint *out) const;

  uint32_t Capacity;   // points the array can hold
  uint32_t GrowStep;   // points added to the capacity when the array grows
  SplineType_t Kind;   // set by each constructor
  sPoint *Points;      // the point array (heap, owned)
  uint32_t Count;      // points in use
  double Factor;       // 1.0; not read by these operations
  double Scale;        // size of one internal unit in the curve's units

 protected:
  // Takes over a sampled array of capacity points of which count are counted; frees the old one.
  void AdoptPoints(sPoint *points, uint32_t capacity, uint32_t count);
};

// One interval of a cubic: ((d u + c) u + b) u + a for u in [0, 1].
struct cCubic {
  double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
  double Eval(double u) const { return ((d * u + c) * u + b) * u + a; }
};

// End types of the cubic spline: the factors e and d of its tridiagonal system.
enum : uint32_t {
  CUBIC_END_CUSTOM = 0,   // e and d from the fields
  CUBIC_END_NATURAL = 1,  // e = 2, d = 4 (also for any type other than 0, 2 and 3)
  CUBIC_END_FIVE = 2,     // e = 5, d = 4
  CUBIC_END_SIX = 3,      // e = 6, d = 4
};

// The cubic spline through the points (the natural cubic spline with end type 1).
class cCubicSpline : public cSpline {
 public:
  explicit cCubicSpline(double scale, uint32_t endType = CUBIC_END_NATURAL, double customE = 0.0,
                        double customD = 0.0);
  ~cCubicSpline() override;

  // nOut >= nIn >= 2 (nOut < nIn gives false: the sampling step would be 0). Each interval is sampled
  // at s = (nOut - 1) / (nIn - 1) steps; the count becomes the index of the last point written (nOut - 1
  // when it divides), that point stored one place beyond the count. The order is not used. False, the
  // list unchanged, on bad counts or when the arrays cannot be allocated.
  bool MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t order) override;

  cCubic *XCubics;    // per interval; owned, only during MakeSpline
  cCubic *YCubics;
  uint32_t EndType;
  double CustomE;     // end factor for end type 0
  double CustomD;     // middle factor for end type 0
  double Reserved;    // 0

 private:
  // The interval cubics of values q[0..n] with the factors e and d; false when out of memory.
  static bool calcCubic(const double *q, int32_t n, double e, double d, cCubic *out);
};

// The open uniform B-spline over control points.
class cBezierSpline : public cSpline {
 public:
  explicit cBezierSpline(double scale);

  // nIn >= 3 control points (null input: the own points) and nOut >= 1; order t when 1 <= t <= nIn, else
  // nIn. Stores nOut points, the last a copy of the last control point, and counts nOut - 1. False, the
  // list unchanged, on bad counts or when an array cannot be allocated.
  bool MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t order) override;

  int32_t Order;         // t
  int32_t ControlCount;  // number of control points
  int32_t LastIndex;     // n, the index of the last control point
  int32_t KnotCount;     // n + t + 1

 private:
  // The curve point at u: the control points weighted by their blending N(i, Order)(u) over the knots;
  // blend is scratch room for KnotCount values.
  void computePoint(const double *knots, const sPoint *control, double u, double *blend, sPoint *out) const;
};

// The interpolating curve: control points derived from the points (mode 0: the tridiagonal solve of
// smooth Bezier segments; mode 1: directions from the neighbours scaled by the tension), then evaluated
// as a B-spline of order 5 over K1, the control pairs and K(n-1).
class cInterpolatedBezierSpline : public cBezierSpline {
 public:
  explicit cInterpolatedBezierSpline(double scale);
  ~cInterpolatedBezierSpline() override;

  // With input, the own points first become a copy of it (false when that copy cannot be allocated).
  // True otherwise; with no usable mode or no control points the list is left as the input. The order
  // argument is not used.
  bool MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t order) override;

  // Control pairs of the own points by mode; false when they cannot be made.
  bool BuildCP_Mode_0();
  bool BuildCP_Mode_1();
  // Solves the mode-0 system (diagonal 2, 4 ... 4, 3.5; 1 beside it) for n unknowns; false when out of
  // memory.
  bool CreateControlPoints(const double *rhs, double *out, int32_t n) const;
  // Appends to out, for each pair k from the skip count (at least 0) while k < pairs - skip: own point k
  // (when includePoints), then first and second control point k where those arrays exist; then, when
  // includePoints, the own last point. False without control arrays or out.
  bool MergeControlPoints(cSpline *out, bool includePoints, int32_t skip) const;
  static sPoint MakePoint(double x, double y, double z);

  uint32_t Mode;          // 0 or 1
  double Tension;         // scales the control distances of mode 1; 0.5
  sPoint *FirstCP;        // owned
  sPoint *SecondCP;       // owned
  int32_t PairCount;

 private:
  void FreeControlPoints();
};
