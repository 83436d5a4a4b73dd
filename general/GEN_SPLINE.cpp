/*
** Splines (see GEN_SPLINE.h). Arrays are plain heap blocks (calloc/free) so that a failed allocation
** is a false result rather than an exception; a curve builds its output array completely before it
** replaces the list, so a failure leaves the list as it was.
*/
#include "general/GEN_SPLINE.h"

#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

sPoint *AllocatePoints(size_t count) { return static_cast<sPoint *>(std::calloc(count ? count : 1, sizeof(sPoint))); }

// A zeroed scratch array of plain values, freed at the end of the scope; null when out of memory.
template <typename T>
struct ScratchArray {
  explicit ScratchArray(size_t count) : Data(static_cast<T *>(std::calloc(count ? count : 1, sizeof(T)))) {}
  ~ScratchArray() { std::free(Data); }
  ScratchArray(const ScratchArray &) = delete;
  ScratchArray &operator=(const ScratchArray &) = delete;
  T &operator[](size_t i) { return Data[i]; }
  T *Data;
};

}  // namespace

// ---- The point list ----

cSpline::cSpline(double scale)
    : Capacity(0), GrowStep(100), Kind(SPLINE_POINT_LIST), Points(nullptr), Count(0), Factor(1.0), Scale(scale) {}

cSpline::~cSpline() { std::free(Points); }

bool cSpline::MakeSpline(int32_t, const sPoint *, int32_t, int32_t) { return false; }

void cSpline::AdoptPoints(sPoint *points, uint32_t capacity, uint32_t count) {
  std::free(Points);
  Points = points;
  Capacity = capacity;
  Count = count;
}

bool cSpline::AddPoint(double x, double y, bool append) {
  if (!Points || uint64_t(Count) + 1 >= Capacity) {
    const uint64_t capacity = uint64_t(Points ? Capacity : 0) + GrowStep;
    if (capacity > UINT32_MAX || capacity <= Count) return false;
    sPoint *grown = AllocatePoints(size_t(capacity));
    if (!grown) return false;
    if (Points && Count) std::memcpy(grown, Points, sizeof(sPoint) * Count);
    AdoptPoints(grown, uint32_t(capacity), Points ? Count : 0);
  }
  if (append) {
    Points[Count] = sPoint{x, y, 0.0};
  } else {
    std::memmove(Points + 1, Points, sizeof(sPoint) * Count);
    Points[0] = sPoint{x, y, 0.0};
  }
  ++Count;
  return true;
}

bool cSpline::AddPoint(const sPoint *point, bool append) {
  if (!point) return false;
  return AddPoint(point->x, point->y, append);
}

bool cSpline::AllocateSpline(uint32_t count) {
  Release();
  const uint64_t capacity = uint64_t(count) + GrowStep;
  if (capacity > UINT32_MAX) return false;
  sPoint *points = AllocatePoints(size_t(capacity));
  if (!points) return false;
  AdoptPoints(points, uint32_t(capacity), 0);
  return true;
}

bool cSpline::Import(const sPoint *points, uint32_t count) {
  if (!points || count == 0) return true;
  // The copy is made before the old array goes, so points may lie in this list's own array.
  const uint64_t capacity = uint64_t(count) + GrowStep;
  if (capacity > UINT32_MAX) return false;
  sPoint *copy = AllocatePoints(size_t(capacity));
  if (!copy) return false;
  std::memcpy(copy, points, sizeof(sPoint) * count);
  AdoptPoints(copy, uint32_t(capacity), count);
  return true;
}

bool cSpline::Import(const cSpline *other) {
  // Importing a list into itself would copy from the array it has just freed; it keeps the list as is.
  if (!other || other == this) return true;
  if (!other->Points || other->Count == 0) {
    return AllocateSpline(0);
  }
  return Import(other->Points, other->Count);
}

void cSpline::Release() {
  std::free(Points);
  Points = nullptr;
  Capacity = 0;
  Count = 0;
}

uint32_t cSpline::GetSplinePointCount() const { return Points ? Count : 0; }

sPoint *cSpline::GetSplinePoint(uint32_t index) const {
  if (!Points || index >= Count) return nullptr;
  return &Points[index];
}

sPoint *cSpline::GetLastPoint() const {
  if (!Points || Count == 0) return nullptr;
  return &Points[Count - 1];
}

void cSpline::AddMarker() {
  const sPoint *last = GetLastPoint();
  if (!last) return;
  // A copy: the array may move while the marker grows it.
  const sPoint p = *last;
  const double h = Scale * 500000.0;
  AddPoint(p.x, p.y + h, true);
  AddPoint(p.x - h, p.y, true);
  AddPoint(p.x, p.y - h, true);
  AddPoint(p.x + h, p.y, true);
  AddPoint(p.x, p.y + h, true);
  AddPoint(p.x, p.y, true);
}

bool cSpline::Export(const char16_t *fileName, double factor) const {
  if (!Points || Count == 0 || !fileName || !*fileName) return false;
  std::FILE *file = std::fopen(Utf16ToUtf8(fileName).c_str(), "w");
  if (!file) return false;
  for (uint32_t i = 0; i < Count; ++i) {
    const std::u16string line =
        WFormatString(u"%d\t%f\t%f\n", int32_t(i), Points[i].x * factor, Points[i].y * factor);
    std::fputs(Utf16ToUtf8(line).c_str(), file);
  }
  std::fclose(file);
  return true;
}

double cSpline::PointInCircle(const sPoint &p, double r, const sPoint &c) const {
  if (p.x == c.x && p.y == c.y) return -r;
  return Distance2D(&p, &c) - r;
}

bool cSpline::IsNear(const sPoint &a, const sPoint &b, double d) const { return d >= PointInCircle(a, d, b); }

double cSpline::InclusiveAngle(const sPoint &p1, const sPoint &p2, const sPoint &p3) const {
  return std::atan2(std::fabs(p2.x - p1.x), std::fabs(p2.y - p1.y)) +
         std::atan2(std::fabs(p3.x - p2.x), std::fabs(p3.y - p2.y));
}

double cSpline::GetSplineLength(const sPoint *start, const sPoint *end) const {
  if (!Points || Count < 2) return 0.0;
  const double r = Scale * 1000.0;
  const auto near = [this, r](const sPoint &p, const sPoint *target) { return PointInCircle(p, r, *target) <= r; };
  bool counting = !start;
  int64_t startIndex = -1;  // the end test is made from the point after the start point on
  double length = 0.0;
  for (uint32_t i = 0; i + 1 < Count; ++i) {
    if (!counting && near(Points[i], start)) {
      counting = true;
      startIndex = i;
    }
    if (counting && end && int64_t(i) > startIndex && near(Points[i], end)) break;
    if (counting) length += Distance2D(&Points[i], &Points[i + 1]);
  }
  return length;
}

int32_t cSpline::FindMinRadiusPoint(double *radius, sPoint *point, sPoint *centre, double spacing) const {
  if (!Points || Count < 3) return -1;
  int32_t best = -1;
  double bestMeasure = 0.0;
  sPoint b1{}, b2{}, b3{};
  for (uint32_t i = 1; i + 1 < Count; ++i) {
    const sPoint *p1 = &Points[i - 1];
    const sPoint *p2 = nullptr;
    const sPoint *p3 = nullptr;
    if (spacing <= 0.0) {
      p2 = &Points[i];
      p3 = &Points[i + 1];
    } else {
      double along = 0.0;
      for (uint32_t j = i; j + 1 < Count; ++j) {
        along += Distance2D(&Points[j - 1], &Points[j]);
        if (along >= spacing) {
          p3 = &Points[j];
          p2 = &Points[(i + j) / 2];
          break;
        }
      }
      if (!p3) continue;
    }
    const double measure = std::atan2(std::fabs(p3->x - p2->x), std::fabs(p3->y - p2->y)) +
                           std::atan2(std::fabs(p2->x - p1->x), std::fabs(p2->y - p1->y));
    if (measure < GEN_PI && (best < 0 || measure < bestMeasure)) {
      best = int32_t(i);
      bestMeasure = measure;
      b1 = *p1;
      b2 = *p2;
      b3 = *p3;
    }
  }
  if (best < 0) return -1;
  sPoint c{};
  Circle3PCenter(&b1, &b2, &b3, &c);
  if (point) *point = b2;
  if (centre) *centre = c;
  if (radius) *radius = Distance2D(&c, &b2);
  return best;
}

int32_t cSpline::GetNearestTo(const sPoint *point, sPoint *out) const {
  if (!Points || Count == 0 || !point) return -1;
  uint32_t nearest = 0;
  double nearestDistance = Distance2D(point, &Points[0]);
  for (uint32_t i = 1; i < Count; ++i) {
    const double d = Distance2D(point, &Points[i]);
    if (d < nearestDistance) {
      nearest = i;
      nearestDistance = d;
    }
  }
  if (out) *out = Points[nearest];
  return int32_t(nearest);
}

// ---- The cubic spline ----

cCubicSpline::cCubicSpline(double scale, uint32_t endType, double customE, double customD)
    : cSpline(scale), XCubics(nullptr), YCubics(nullptr), EndType(endType), CustomE(customE), CustomD(customD),
      Reserved(0.0) {
  Kind = SPLINE_CUBIC;
}

cCubicSpline::~cCubicSpline() {
  delete[] XCubics;
  delete[] YCubics;
}

bool cCubicSpline::calcCubic(const double *q, int32_t n, double e, double d, cCubic *out) {
  // calcGamma and the forward sweep: gamma and delta of the tridiagonal system, then D downwards.
  double *gamma = static_cast<double *>(std::calloc(size_t(n) + 1, sizeof(double)));
  double *delta = static_cast<double *>(std::calloc(size_t(n) + 1, sizeof(double)));
  double *D = static_cast<double *>(std::calloc(size_t(n) + 1, sizeof(double)));
  const bool ok = gamma && delta && D;
  if (ok) {
    gamma[0] = 1.0 / e;
    for (int32_t i = 1; i < n; ++i) gamma[i] = 1.0 / (d - gamma[i - 1]);
    gamma[n] = 1.0 / (e - gamma[n - 1]);
    delta[0] = 3.0 * (q[1] - q[0]) * gamma[0];
    for (int32_t i = 1; i < n; ++i) delta[i] = (3.0 * (q[i + 1] - q[i - 1]) - delta[i - 1]) * gamma[i];
    delta[n] = (3.0 * (q[n] - q[n - 1]) - delta[n - 1]) * gamma[n];
    D[n] = delta[n];
    for (int32_t i = n - 1; i >= 0; --i) D[i] = delta[i] - gamma[i] * D[i + 1];
    for (int32_t i = 0; i < n; ++i) {
      out[i].a = q[i];
      out[i].b = D[i];
      out[i].c = 3.0 * (q[i + 1] - q[i]) - 2.0 * D[i] - D[i + 1];
      out[i].d = 2.0 * (q[i] - q[i + 1]) + D[i] + D[i + 1];
    }
  }
  std::free(gamma);
  std::free(delta);
  std::free(D);
  return ok;
}

bool cCubicSpline::MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t) {
  if (!in) {
    in = Points;
    nIn = int32_t(GetSplinePointCount());
  }
  if (!in || nOut < 1 || nIn < 2) return false;
  // Fewer output than input points would make the sampling step 0 and divide by it: refused.
  if (nOut < nIn) return false;
  const int32_t n = nIn - 1;

  double e = 2.0, d = 4.0;
  switch (EndType) {
    case CUBIC_END_CUSTOM: e = CustomE; d = CustomD; break;
    case CUBIC_END_FIVE: e = 5.0; break;
    case CUBIC_END_SIX: e = 6.0; break;
    default: break;
  }

  ScratchArray<double> xs{size_t(nIn)}, ys{size_t(nIn)};
  if (!xs.Data || !ys.Data) return false;
  for (int32_t i = 0; i < nIn; ++i) {
    xs[i] = in[i].x;
    ys[i] = in[i].y;
  }
  delete[] XCubics;
  delete[] YCubics;
  XCubics = new (std::nothrow) cCubic[n];
  YCubics = new (std::nothrow) cCubic[n];
  sPoint *out = AllocatePoints(size_t(nOut));
  bool ok = XCubics && YCubics && out && calcCubic(xs.Data, n, e, d, XCubics) &&
            calcCubic(ys.Data, n, e, d, YCubics);
  if (ok) {
    out[0] = sPoint{XCubics[0].Eval(0.0), YCubics[0].Eval(0.0), 0.0};
    const int32_t steps = (nOut - 1) / n;
    int32_t last = 0;
    for (int32_t i = 0; i < n; ++i) {
      for (int32_t j = 0; j <= steps; ++j) {
        const int32_t index = i * steps + j;
        if (index >= nOut) break;
        const double u = double(j) / steps;
        out[index] = sPoint{XCubics[i].Eval(u), YCubics[i].Eval(u), 0.0};
        last = index;
      }
    }
    AdoptPoints(out, uint32_t(nOut), uint32_t(last));
  } else {
    std::free(out);
  }
  delete[] XCubics;
  delete[] YCubics;
  XCubics = YCubics = nullptr;
  return ok;
}

// ---- The B-spline ----

cBezierSpline::cBezierSpline(double scale) : cSpline(scale), Order(0), ControlCount(0), LastIndex(0), KnotCount(0) {
  Kind = SPLINE_BSPLINE;
}

void cBezierSpline::computePoint(const double *knots, const sPoint *control, double u, double *blend,
                                 sPoint *out) const {
  // Cox-de Boor blending built up level by level (the recursive form costs 2^t per blend): level 1 is 1
  // on the knot interval m holding u; each higher level combines two neighbours of the level below, a
  // term whose knot difference is 0 dropped. Only the blends m - level + 1 .. m of a level can be other
  // than 0, so only those are worked out, in the same order and by the same sums as for every index:
  // a point costs the order squared, not the order times the knots (a fitted path has hundreds of
  // points over dozens of knots), and comes out the same to the last bit.
  const int32_t t = Order;
  *out = sPoint{0.0, 0.0, 0.0};
  if (KnotCount < 2) return;
  const int32_t m = int32_t(std::upper_bound(knots, knots + KnotCount, u) - knots) - 1;
  if (m < 0 || m + 1 >= KnotCount) return;  // beyond the knots: every blend is 0
  for (int32_t i = std::max(0, m - t + 1); i <= m + 1 && i + 1 < KnotCount; ++i) blend[i] = 0.0;
  blend[m] = 1.0;
  for (int32_t level = 2; level <= t; ++level) {
    for (int32_t i = std::max(0, m - level + 1); i <= m && i + level < KnotCount; ++i) {
      double value = 0.0;
      const double d1 = knots[i + level - 1] - knots[i];
      if (d1 != 0.0) value += (u - knots[i]) / d1 * blend[i];
      const double d2 = knots[i + level] - knots[i + 1];
      if (d2 != 0.0) value += (knots[i + level] - u) / d2 * blend[i + 1];
      blend[i] = value;
    }
  }
  for (int32_t i = std::max(0, m - t + 1); i <= std::min(m, LastIndex); ++i) {
    out->x += blend[i] * control[i].x;
    out->y += blend[i] * control[i].y;
  }
}

bool cBezierSpline::MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t order) {
  if (!in) {
    in = Points;
    nIn = int32_t(GetSplinePointCount());
  }
  if (!in || nIn < 3 || nOut < 1) return false;
  // Order 0 would recurse without end in the blending; it falls back to nIn like any order out of range.
  const int32_t t = (order >= 1 && order <= nIn) ? order : nIn;
  const int32_t n = nIn - 1;
  const int32_t knotCount = n + t + 1;

  // A copy of the control points: the input may be this list's own array, which the result replaces.
  ScratchArray<sPoint> control{size_t(nIn)};
  ScratchArray<double> knots{size_t(knotCount)}, blend{size_t(knotCount)};
  // A knot array that cannot be made is a failure (false, the list unchanged), not a success with an
  // emptied list: callers take true to mean that the curve is there.
  if (!control.Data || !knots.Data || !blend.Data) return false;
  sPoint *out = AllocatePoints(size_t(nOut));
  if (!out) return false;
  std::memcpy(control.Data, in, sizeof(sPoint) * size_t(nIn));
  for (int32_t j = 0; j < knotCount; ++j) knots[j] = j < t ? 0.0 : (j <= n ? double(j - t + 1) : double(n - t + 2));

  Order = t;
  ControlCount = nIn;
  LastIndex = n;
  KnotCount = knotCount;
  const double step = double(n - t + 2) / double(nOut - 1);
  for (int32_t k = 0; k + 1 < nOut; ++k) computePoint(knots.Data, control.Data, k * step, blend.Data, &out[k]);
  out[nOut - 1] = sPoint{control[n].x, control[n].y, 0.0};
  AdoptPoints(out, uint32_t(nOut), uint32_t(nOut - 1));
  return true;
}

// ---- The interpolating curve ----

cInterpolatedBezierSpline::cInterpolatedBezierSpline(double scale)
    : cBezierSpline(scale), Mode(0), Tension(0.5), FirstCP(nullptr), SecondCP(nullptr), PairCount(0) {
  Kind = SPLINE_INTERPOLATED;
}

cInterpolatedBezierSpline::~cInterpolatedBezierSpline() { FreeControlPoints(); }

void cInterpolatedBezierSpline::FreeControlPoints() {
  std::free(FirstCP);
  std::free(SecondCP);
  FirstCP = SecondCP = nullptr;
  PairCount = 0;
}

sPoint cInterpolatedBezierSpline::MakePoint(double x, double y, double z) { return sPoint{x, y, z}; }

bool cInterpolatedBezierSpline::CreateControlPoints(const double *rhs, double *out, int32_t n) const {
  if (n < 1) return false;
  double *tmp = static_cast<double *>(std::calloc(size_t(n), sizeof(double)));
  if (!tmp) return false;
  double b = 2.0;
  out[0] = rhs[0] / b;
  for (int32_t i = 1; i < n; ++i) {
    tmp[i] = 1.0 / b;
    b = (i < n - 1 ? 4.0 : 3.5) - tmp[i];
    out[i] = (rhs[i] - out[i - 1]) / b;
  }
  for (int32_t i = 1; i < n; ++i) out[n - i - 1] -= tmp[n - i] * out[n - i];
  std::free(tmp);
  return true;
}

bool cInterpolatedBezierSpline::BuildCP_Mode_0() {
  FreeControlPoints();
  if (!Points || Count < 2) return false;
  const int32_t n = int32_t(Count) - 1;
  const sPoint *K = Points;
  FirstCP = AllocatePoints(size_t(n));
  SecondCP = AllocatePoints(size_t(n));
  if (!FirstCP || !SecondCP) {
    FreeControlPoints();
    return false;
  }
  if (n == 1) {
    FirstCP[0] = MakePoint((2 * K[0].x + K[1].x) / 3, (2 * K[0].y + K[1].y) / 3, 0.0);
    SecondCP[0] = MakePoint(2 * FirstCP[0].x - K[0].x, 2 * FirstCP[0].y - K[0].y, 0.0);
    PairCount = 1;
    return true;
  }
  ScratchArray<double> rhs{size_t(n)}, fx{size_t(n)}, fy{size_t(n)};
  if (!rhs.Data || !fx.Data || !fy.Data) {
    FreeControlPoints();
    return false;
  }
  for (int pass = 0; pass < 2; ++pass) {
    const auto q = [K, pass](int32_t i) { return pass == 0 ? K[i].x : K[i].y; };
    rhs[0] = q(0) + 2 * q(1);
    for (int32_t i = 1; i < n - 1; ++i) rhs[i] = 4 * q(i) + 2 * q(i + 1);
    rhs[n - 1] = (8 * q(n - 1) + q(n)) / 2.0;
    if (!CreateControlPoints(rhs.Data, pass == 0 ? fx.Data : fy.Data, n)) {
      FreeControlPoints();
      return false;
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    FirstCP[i] = MakePoint(fx[i], fy[i], 0.0);
    if (i < n - 1)
      SecondCP[i] = MakePoint(2 * K[i + 1].x - fx[i + 1], 2 * K[i + 1].y - fy[i + 1], 0.0);
    else
      SecondCP[i] = MakePoint((K[n].x + fx[n - 1]) / 2, (K[n].y + fy[n - 1]) / 2, 0.0);
  }
  PairCount = n;
  return true;
}

namespace {
// The angle at c from the direction to p1 to that to p2, the shorter way round (within half a turn):
// the same wherever the points lie and however they are turned.
double TurnAt(const sPoint &c, const sPoint &p1, const sPoint &p2) {
  return std::remainder(std::atan2(p2.y - c.y, p2.x - c.x) - std::atan2(p1.y - c.y, p1.x - c.x), GEN_TWO_PI);
}
}  // namespace

bool cInterpolatedBezierSpline::BuildCP_Mode_1() {
  FreeControlPoints();
  if (!Points || Count < 2) return false;
  const int32_t n = int32_t(Count) - 1;
  const sPoint *K = Points;
  if (n == 1) {
    FirstCP = AllocatePoints(1);
    SecondCP = AllocatePoints(1);
    if (!FirstCP || !SecondCP) {
      FreeControlPoints();
      return false;
    }
    FirstCP[0] = MakePoint((2 * K[0].x + K[1].x) / 3, (2 * K[0].y + K[1].y) / 3, 0.0);
    SecondCP[0] = MakePoint((2 * K[1].x + K[0].x) / 3, (2 * K[1].y + K[0].y) / 3, 0.0);
    PairCount = 1;
    return true;
  }
  const int32_t pairs = n - 2;
  FirstCP = AllocatePoints(size_t(std::max(pairs, 1)));
  SecondCP = AllocatePoints(size_t(std::max(pairs, 1)));
  if (!FirstCP || !SecondCP) {
    FreeControlPoints();
    return false;
  }
  for (int32_t i = 1; i <= n - 2; ++i) {
    const double L = Tension * Distance2D(&K[i], &K[i + 1]);
    const double a = CalcAngle(&K[i - 1], &K[i + 1]);
    const double alpha =
        Distance2D(&K[i - 1], &K[i]) * TurnAt(K[i - 1], K[i], K[i + 1]) / Distance2D(&K[i - 1], &K[i + 1]);
    VectorEnd(&K[i], L / 2, a - alpha, &FirstCP[i - 1]);
    const double a2 = CalcAngle(&K[i + 2], &K[i]);
    const double beta =
        Distance2D(&K[i + 2], &K[i + 1]) * TurnAt(K[i + 2], K[i], K[i + 1]) / Distance2D(&K[i + 2], &K[i]);
    VectorEnd(&K[i + 1], L / 2, a2 + beta, &SecondCP[i - 1]);
  }
  PairCount = pairs;
  return true;
}

bool cInterpolatedBezierSpline::MergeControlPoints(cSpline *out, bool includePoints, int32_t skip) const {
  if (!out || (!FirstCP && !SecondCP)) return false;
  const int32_t s = std::max(skip, 0);
  for (int32_t k = s; k < PairCount - s; ++k) {
    if (includePoints && Points && uint32_t(k) < Count) out->AddPoint(&Points[k], true);
    if (FirstCP) out->AddPoint(&FirstCP[k], true);
    if (SecondCP) out->AddPoint(&SecondCP[k], true);
  }
  if (includePoints) out->AddPoint(GetLastPoint(), true);
  return true;
}

bool cInterpolatedBezierSpline::MakeSpline(int32_t nOut, const sPoint *in, int32_t nIn, int32_t) {
  if (in && nIn > 0 && !Import(in, uint32_t(nIn))) return false;
  bool built = false;
  if (Mode == 0) built = BuildCP_Mode_0();
  else if (Mode == 1) built = BuildCP_Mode_1();
  if (built && PairCount > 0) {
    const int32_t n = int32_t(Count) - 1;
    cBezierSpline curve(Scale);
    curve.AddPoint(&Points[1], true);
    MergeControlPoints(&curve, false, 0);
    curve.AddPoint(&Points[n - 1], true);
    if (curve.MakeSpline(nOut, nullptr, 0, 5)) {
      if (curve.Count > 0) Import(curve.Points, curve.Count);
      else AllocateSpline(0);
    }
  }
  FreeControlPoints();
  return true;
}
