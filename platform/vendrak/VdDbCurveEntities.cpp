/*
** Splines, old-style 2D polylines and multi-line texts of the host stand-in (see VdDbCurveEntities.h).
*/
#include "platform/vendrak/VdDbCurveEntities.h"

#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdGi.h"

#include <algorithm>
#include <cmath>

// Holds the shape, drawing, transformation and filing of splines, 2D polylines and multi-line
// texts. A spline is evaluated from its control points and knots by de Boor's scheme; distances
// along it come from a table of measured pieces, built on first need and dropped whenever the
// shape changes. Its evaluation relies on the conditions that valid() checks, so the public
// queries and the readers call that first. Setters ask for write access before they change a
// member. The filers write a count before each list, and the DWG and spline readers check it
// against the values left before making room.
VD_DEFINE_MEMBERS(VdDbSpline, VdDbCurve, u"SPLINE")
VD_DEFINE_MEMBERS(VdDb2dPolyline, VdDbEntity, u"POLYLINE")
VD_DEFINE_MEMBERS(VdDbMText, VdDbEntity, u"MTEXT")

namespace {

// A count read from a filer fits what is left (each item at least perItem values).
bool Fits(int64_t count, size_t left, size_t perItem) { return count >= 0 && uint64_t(count) * perItem <= left; }

// The most control points a spline read from a file may have, and its highest degree.
constexpr int32_t kMostSplineDegree = 25;

// Five-point Gauss-Legendre nodes and weights on [-1, 1].
constexpr double kGaussNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                   0.9061798459386640};
constexpr double kGaussWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                     0.2369268850561891};
// Pieces of a knot span measured apart: enough for lengths to 1e-12 of a smooth span.
constexpr int32_t kPiecesPerSpan = 16;

// The knot span index k with knots[k] <= u < knots[k + 1] (the last non-empty span at the end).
size_t SpanOf(const std::vector<double> &knots, int32_t degree, size_t count, double u) {
  // The knots from index count on all equal the end value in a clamped spline, so last is the
  // highest span that can hold a parameter.
  const size_t last = count - 1;
  if (u >= knots[last + 1]) {
    // The end parameter lies in no half-open span, so it is given to the last one of non-zero
    // width. With knots 0 0 0 0 1 2 2 2 2, degree 3 and 5 points, u = 2 gives k = 4, the span from
    // 1 to 2.
    size_t k = last;
    while (k > size_t(degree) && knots[k] == knots[k + 1]) --k;
    return k;
  }
  // With the same knots u = 1 steps from 3 to 4, as a knot belongs to the span it starts.
  size_t k = size_t(degree);
  while (k < last && u >= knots[k + 1]) ++k;
  return k;
}

// de Boor's evaluation of the B-spline of degree over points and knots at u.
VdGePoint3d DeBoor(const std::vector<VdGePoint3d> &points, const std::vector<double> &knots, int32_t degree, double u) {
  const size_t k = SpanOf(knots, degree, points.size(), u);
  // Fixed room for degree + 1 points, so the degree must not exceed kMostSplineDegree; valid()
  // sees to that for the spline and hence for its derivative.
  VdGePoint3d d[kMostSplineDegree + 1];
  // Only the degree + 1 control points ending at index k have any influence on this span.
  for (int32_t j = 0; j <= degree; ++j) d[j] = points[k - size_t(degree) + size_t(j)];
  for (int32_t r = 1; r <= degree; ++r)
    for (int32_t j = degree; j >= r; --j) {
      const size_t i = k - size_t(degree) + size_t(j);
      const double span = knots[i + size_t(degree) + 1 - size_t(r)] - knots[i];
      // Repeated knots can make the span zero; the weight is then 0 instead of a division by zero.
      const double a = span > 0.0 ? (u - knots[i]) / span : 0.0;
      // d[j - 1] must still hold the value of the round before, which is why j runs downwards.
      d[j] = VdGePoint3d((1 - a) * d[j - 1].x + a * d[j].x, (1 - a) * d[j - 1].y + a * d[j].y,
                         (1 - a) * d[j - 1].z + a * d[j].z);
    }
  return d[degree];
}

}  // namespace

// ---- spline ---------------------------------------------------------------------------------------

VdDbSpline::VdDbSpline(int32_t degree, const std::vector<VdGePoint3d> &controlPoints) {
  // Too few points or a degree below 1 leave the members as they were initialised, with no knots
  // built. A degree above the highest is stored here but refused later by valid().
  if (degree < 1 || controlPoints.size() < size_t(degree) + 1) return;
  std::vector<double> knots;
  // The number of non-empty knot spans. The knots are uniform and clamped: degree 3 with 5 points
  // has 2 spans and gets 0 0 0 0 1 2 2 2 2, which is 5 + 3 + 1 = 9 knots.
  const size_t inner = controlPoints.size() - size_t(degree);
  for (int32_t i = 0; i < degree; ++i) knots.push_back(0.0);
  for (size_t i = 0; i <= inner; ++i) knots.push_back(double(i));
  for (int32_t i = 0; i < degree; ++i) knots.push_back(double(inner));
  degree_ = degree;
  points_ = controlPoints;
  knots_ = std::move(knots);
}

// Tells whether the shape can be evaluated: degree in range, enough points, one knot count that
// fits both, knots finite and not falling, and a parameter range wider than zero. Evaluation
// indexes the vectors without further checks, so these rules must hold before it is called.
bool VdDbSpline::valid() const {
  if (degree_ < 1 || degree_ > kMostSplineDegree || points_.size() < size_t(degree_) + 1) return false;
  if (knots_.size() != points_.size() + size_t(degree_) + 1) return false;
  for (size_t i = 0; i < knots_.size(); ++i) {
    // NaN has to be caught here, since the comparison below is false for it and would let it pass.
    if (!std::isfinite(knots_[i])) return false;
    if (i > 0 && knots_[i] < knots_[i - 1]) return false;
  }
  // The first and the last degree + 1 knots must be equal, so that the curve starts at its first
  // control point and ends at its last; isClosed() depends on this.
  for (int32_t i = 1; i <= degree_; ++i)
    if (knots_[size_t(i)] != knots_.front() || knots_[knots_.size() - 1 - size_t(i)] != knots_.back()) return false;
  return knots_.back() > knots_.front();
}

VdStatus VdDbSpline::set(int32_t degree, const std::vector<VdGePoint3d> &controlPoints,
                         const std::vector<double> &knots) {
  // The new shape is tried on a separate spline first, so a refused one leaves this spline
  // untouched. Bad input is reported before missing write access.
  VdDbSpline candidate;
  candidate.degree_ = degree;
  candidate.points_ = controlPoints;
  candidate.knots_ = knots;
  if (!candidate.valid()) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  degree_ = degree;
  points_ = controlPoints;
  knots_ = knots;
  // The measured lengths belong to the old shape; any code that changes degree, points or knots
  // has to drop them.
  cache_ = Cache();
  return Vd_eOk;
}

// The flag takes no part in evaluation or measuring, so the cache may stay.
VdStatus VdDbSpline::setPeriodic(bool periodic) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  periodic_ = periodic;
  return Vd_eOk;
}

// Comparing the end control points is enough because a valid spline passes through both of them.
bool VdDbSpline::isClosed() const { return valid() && points_.front() == points_.back(); }

bool VdDbSpline::isPlanar() const {
  if (points_.size() < 4) return true;
  double extent = 0.0;
  for (const VdGePoint3d &p : points_) extent = std::max(extent, p.distanceTo(points_.front()));
  // The tolerance grows with the size of the spline but not below 1e-9: an extent of 100 allows
  // 1e-7 off the plane.
  const double tolerance = 1e-9 * std::max(extent, 1.0);
  // The plane of the first point and the two that span the largest triangle with it.
  VdGeVector3d normal;
  // Trying each pair of points costs quadratic time, but it avoids a normal taken from nearly
  // collinear points, which would be unreliable.
  double best = 0.0;
  for (size_t i = 1; i < points_.size(); ++i)
    for (size_t j = i + 1; j < points_.size(); ++j) {
      const VdGeVector3d a = points_[i] - points_.front(), b = points_[j] - points_.front();
      const VdGeVector3d n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
      if (n.length() > best) {
        best = n.length();
        normal = n;
      }
    }
  if (best <= tolerance * tolerance) return true;  // all on one line
  for (const VdGePoint3d &p : points_) {
    const VdGeVector3d d = p - points_.front();
    // best is the length of normal, so the quotient is the distance of the point from the plane.
    if (std::fabs(d.x * normal.x + d.y * normal.y + d.z * normal.z) / best > tolerance) return false;
  }
  return true;
}

VdStatus VdDbSpline::getStartParam(double &param) const {
  if (!valid()) return Vd_eNotApplicable;
  param = knots_.front();
  return Vd_eOk;
}

VdStatus VdDbSpline::getEndParam(double &param) const {
  if (!valid()) return Vd_eNotApplicable;
  param = knots_.back();
  return Vd_eOk;
}

VdGePoint3d VdDbSpline::evaluate(double u) const { return DeBoor(points_, knots_, degree_, u); }

// The length of the derivative at u: the derivative is the spline of degree - 1 over the scaled
// differences of the control points and the knots without their ends.
double VdDbSpline::speed(double u) const {
  // A polygon has a constant derivative on each span: the step between its two control points over
  // the knot width. SpanOf picks a span of non-zero width, so the divisor is positive.
  if (degree_ == 1) {
    const size_t k = SpanOf(knots_, degree_, points_.size(), u);
    const VdGeVector3d d = points_[k] - points_[k - 1];
    return d.length() / (knots_[k + 1] - knots_[k]);
  }
  // Needs the differences and inner knots in the cache, so measure() must have filled them before.
  const VdGePoint3d d = DeBoor(cache_.differences, cache_.innerKnots, degree_ - 1, u);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// The length from a to b (both within one piece).
double VdDbSpline::lengthWithin(double a, double b) const {
  double length = 0.0;
  // The nodes are mapped from [-1, 1] to [a, b]. They lie strictly inside, so the speed is not
  // sampled at a knot, where the derivative may jump. The weights sum to 2, hence the half width
  // below: a constant speed of 3 over [0, 2] gives 6 * 2 / 2 = 6.
  for (int32_t g = 0; g < 5; ++g) length += kGaussWeights[g] * speed((a + b) / 2 + kGaussNodes[g] * (b - a) / 2);
  return length * (b - a) / 2;
}

// The pieces (kPiecesPerSpan to a knot span) with their lengths summed up, made once per shape.
void VdDbSpline::measure() const {
  // The table is kept in cache_ even though the method is const, and is reused until a change of
  // shape resets it.
  if (cache_.measured) return;
  cache_ = Cache();
  cache_.measured = true;
  // These must be complete before the loop over the pieces, as lengthWithin() reads them through
  // speed().
  for (size_t i = 0; i + 1 < points_.size(); ++i) {
    const double span = knots_[i + size_t(degree_) + 1] - knots_[i + 1];
    // A zero knot width belongs to a control point difference that has no effect on a non-empty
    // span, so it is scaled to 0.
    const double f = span > 0.0 ? degree_ / span : 0.0;
    const VdGeVector3d d = points_[i + 1] - points_[i];
    cache_.differences.emplace_back(f * d.x, f * d.y, f * d.z);
  }
  // One point fewer and one degree less need two knots fewer, so the first and the last are left
  // out.
  cache_.innerKnots.assign(knots_.begin() + 1, knots_.end() - 1);
  double total = 0.0;
  for (size_t k = size_t(degree_); k < points_.size(); ++k) {
    const double a = knots_[k], b = knots_[k + 1];
    // Empty spans from repeated knots have no length, and skipping them keeps the piece starts
    // strictly rising.
    if (!(b > a)) continue;
    for (int32_t p = 0; p < kPiecesPerSpan; ++p) {
      const double from = a + (b - a) * p / kPiecesPerSpan;
      // The last piece ends on the knot itself, so rounding leaves no gap before the next span. In
      // the span from 1 to 2, piece 3 runs from 1.1875 to 1.25.
      const double to = p + 1 == kPiecesPerSpan ? b : a + (b - a) * (p + 1) / kPiecesPerSpan;
      cache_.pieceStarts.push_back(from);
      cache_.lengthBefore.push_back(total);
      total += lengthWithin(from, to);
    }
  }
  // A closing entry with the end parameter and the total length gives each piece an upper bound,
  // so n pieces make n + 1 entries.
  cache_.pieceStarts.push_back(knots_.back());
  cache_.lengthBefore.push_back(total);
}

VdStatus VdDbSpline::getPointAtParam(double param, VdGePoint3d &point) const {
  if (!valid()) return Vd_eNotApplicable;
  if (!(param >= knots_.front() && param <= knots_.back())) return Vd_eInvalidInput;
  point = evaluate(param);
  return Vd_eOk;
}

VdStatus VdDbSpline::getDistAtParam(double param, double &dist) const {
  if (!valid()) return Vd_eNotApplicable;
  if (!(param >= knots_.front() && param <= knots_.back())) return Vd_eInvalidInput;
  measure();
  const std::vector<double> &starts = cache_.pieceStarts;
  // The closing entry is left out of the search, which puts the end parameter in the last piece.
  // The first start is not above param, so subtracting 1 cannot wrap.
  const size_t piece = size_t(std::upper_bound(starts.begin(), starts.end() - 1, param) - starts.begin()) - 1;
  // Only the part of one piece up to param is integrated; the whole pieces before it come from the
  // table.
  dist = cache_.lengthBefore[piece] + (param > starts[piece] ? lengthWithin(starts[piece], param) : 0.0);
  return Vd_eOk;
}

VdStatus VdDbSpline::getParamAtDist(double dist, double &param) const {
  if (!valid()) return Vd_eNotApplicable;
  measure();
  const std::vector<double> &before = cache_.lengthBefore;
  if (!(dist >= 0.0 && dist <= before.back())) return Vd_eInvalidInput;
  // At the full length the search runs past the closing entry, so the index is capped at the last
  // real piece.
  const size_t piece = std::min(size_t(std::upper_bound(before.begin(), before.end(), dist) - before.begin()) - 1,
                                before.size() - 2);
  // The length grows with the parameter: halve the piece until it is as fine as doubles allow.
  const double start = cache_.pieceStarts[piece], want = dist - before[piece];
  double low = start, high = cache_.pieceStarts[piece + 1];
  // Stops at a width relative to the parameter; the limit of 80 halvings ends the loop if rounding
  // keeps that width out of reach.
  for (int32_t i = 0; i < 80 && high - low > 1e-15 * std::max(1.0, std::fabs(high)); ++i) {
    const double mid = (low + high) / 2;
    (lengthWithin(start, mid) < want ? low : high) = mid;
  }
  param = (low + high) / 2;
  return Vd_eOk;
}

VdStatus VdDbSpline::getPointAtDist(double dist, VdGePoint3d &point) const {
  double param = 0.0;
  if (VdStatus s = getParamAtDist(dist, param); s != Vd_eOk) return s;
  // The parameter found lies between two piece bounds, so no further range check is needed.
  point = evaluate(param);
  return Vd_eOk;
}

bool VdDbSpline::subWorldDraw(VdGiWorldDraw *wd) {
  // An invalid spline draws nothing but still reports success.
  if (!valid()) return true;
  constexpr int32_t kSegments = 64;
  std::vector<VdGePoint3d> points;
  // The 65 points are evenly spaced in the parameter, not along the length.
  for (int32_t i = 0; i <= kSegments; ++i)
    points.push_back(evaluate(knots_.front() + (knots_.back() - knots_.front()) * i / kSegments));
  wd->geometry().polyline(int32_t(points.size()), points.data());
  return true;
}

VdStatus VdDbSpline::subTransformBy(const VdGeMatrix3d &m) {
  cache_ = Cache();
  // Under an affine map a B-spline follows its control points, so the knots stay as they are; the
  // lengths may change, hence the reset above.
  for (VdGePoint3d &p : points_) p = m.apply(p);
  return Vd_eOk;
}

VdStatus VdDbSpline::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeInt32(u"Degree", degree_);
  f->writeBool(u"Periodic", periodic_);
  f->writeInt32(u"Knots", int32_t(knots_.size()));
  for (double k : knots_) f->writeDouble(u"Knot", k);
  f->writeInt32(u"Count", int32_t(points_.size()));
  for (const VdGePoint3d &p : points_) f->writePoint3d(u"ControlPoint", p);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbSpline::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  cache_ = Cache();
  int32_t knots = 0, count = 0;
  f->readInt32(u"Degree", &degree_);
  f->readBool(u"Periodic", &periodic_);
  f->readInt32(u"Knots", &knots);
  // Checked before the vector is sized, so a negative or absurd count from the file cannot ask for
  // memory.
  if (!Fits(knots, f->values().size() - f->position(), 1)) return Vd_eDwgFilerError;
  knots_.assign(size_t(knots), 0.0);
  for (double &k : knots_) f->readDouble(u"Knot", &k);
  f->readInt32(u"Count", &count);
  if (!Fits(count, f->values().size() - f->position(), 1)) return Vd_eDwgFilerError;
  points_.assign(size_t(count), VdGePoint3d());
  for (VdGePoint3d &p : points_) f->readPoint3d(u"ControlPoint", &p);
  // The shape is judged only when all values were read; otherwise the filer's own status is the
  // better answer.
  if (f->filerStatus() == VdFiler_Ok && !valid()) return Vd_eDwgFilerError;
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbSpline::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbSpline");
  // Closed is 1, periodic 2 and planar 8, so a closed planar spline that is not periodic writes 9.
  f->writeInt16(70, int16_t((isClosed() ? 1 : 0) | (periodic_ ? 2 : 0) | (isPlanar() ? 8 : 0)));
  f->writeInt16(71, int16_t(degree_));
  f->writeInt16(72, int16_t(knots_.size()));
  f->writeInt16(73, int16_t(points_.size()));
  // No fit points are written, only knots and control points.
  f->writeInt16(74, 0);
  for (double k : knots_) f->writeDouble(40, k);
  for (const VdGePoint3d &p : points_) f->writePoint3d(10, p);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbSpline::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbSpline")) return Vd_eWrongSubclass;
  cache_ = Cache();
  int16_t flags = 0, degree = 0, knots = 0, count = 0, fit = 0;
  f->readInt16(70, &flags);
  f->readInt16(71, &degree);
  f->readInt16(72, &knots);
  f->readInt16(73, &count);
  f->readInt16(74, &fit);
  const size_t left = f->groups().size() - f->position();
  // Splines with fit points are refused. The knots are checked first, so they are known to fit
  // when their number is taken from the room left for the control points.
  if (fit != 0 || !Fits(knots, left, 1) || !Fits(count, left - size_t(std::max<int16_t>(knots, 0)), 1))
    return Vd_eDwgFilerError;
  knots_.assign(size_t(knots), 0.0);
  for (double &k : knots_) f->readDouble(40, &k);
  points_.assign(size_t(count), VdGePoint3d());
  for (VdGePoint3d &p : points_) f->readPoint3d(10, &p);
  degree_ = degree;
  // Only the periodic bit is kept; closed and planar are worked out from the points whenever they
  // are written.
  periodic_ = flags & 2;
  if (f->filerStatus() == VdDxf_Ok && !valid()) return Vd_eDwgFilerError;
  return VdFilerResult(f->filerStatus());
}

// ---- old-style 2D polyline ----------------------------------------------------------------------------

namespace {

// The host's DXF vertex flags of a vertex type and back (1 curve-fit, 8 spline-fit, 16 frame point).
int16_t DxfVertexFlags(Vd2dVertexType type) {
  switch (type) {
    case Vd2dVertexType::k2dSplineCtlVertex: return 16;
    case Vd2dVertexType::k2dSplineFitVertex: return 8;
    case Vd2dVertexType::k2dCurveFitVertex: return 1;
    default: return 0;
  }
}

Vd2dVertexType VertexTypeOfDxfFlags(int16_t flags) {
  // The bits are tested in this order, so one type wins when several are set: 9 reads as a
  // spline-fit vertex. Bits not tested here are ignored.
  if (flags & 16) return Vd2dVertexType::k2dSplineCtlVertex;
  if (flags & 8) return Vd2dVertexType::k2dSplineFitVertex;
  if (flags & 1) return Vd2dVertexType::k2dCurveFitVertex;
  return Vd2dVertexType::k2dVertex;
}

bool KnownVertexType(int32_t type) { return type >= 0 && type <= 3; }

}  // namespace

VdStatus VdDb2dPolyline::appendVertex(const Vd2dPolylineVertex &vertex) {
  if (!KnownVertexType(int32_t(vertex.type))) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  vertices_.push_back(vertex);
  // Each vertex has a handle at the same index, so both vectors must grow together. Outside a
  // database the handle is 0 until subAddedToDatabase() fills it.
  vertexHandles_.push_back(database() ? database()->takeHandle() : 0);
  return Vd_eOk;
}

VdStatus VdDb2dPolyline::setClosed(bool closed) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  closed_ = closed;
  return Vd_eOk;
}

VdStatus VdDb2dPolyline::setElevation(double elevation) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  elevation_ = elevation;
  return Vd_eOk;
}

bool VdDb2dPolyline::subWorldDraw(VdGiWorldDraw *wd) {
  std::vector<VdGePoint3d> points;
  // Control points of the spline frame are not on the drawn line and are left out; closing counts
  // only the points that remain.
  for (const Vd2dPolylineVertex &v : vertices_)
    if (v.type != Vd2dVertexType::k2dSplineCtlVertex) points.emplace_back(v.x, v.y, elevation_);
  if (closed_ && points.size() > 2) points.push_back(points.front());
  if (!points.empty()) wd->geometry().polyline(int32_t(points.size()), points.data());
  return true;
}

VdStatus VdDb2dPolyline::subTransformBy(const VdGeMatrix3d &m) {
  for (Vd2dPolylineVertex &v : vertices_) {
    const VdGePoint3d p = m.apply(VdGePoint3d(v.x, v.y, elevation_));
    v.x = p.x;
    v.y = p.y;
  }
  // Must come after the loop, because each vertex is lifted to the old elevation before it is
  // transformed.
  elevation_ = m.apply(VdGePoint3d(0, 0, elevation_)).z;
  return Vd_eOk;
}

void VdDb2dPolyline::subAddedToDatabase() {
  // Only missing handles are taken, so those already given or read from a file are kept.
  for (uint64_t &h : vertexHandles_)
    if (!h) h = database()->takeHandle();
  if (!seqendHandle_) seqendHandle_ = database()->takeHandle();
}

VdStatus VdDb2dPolyline::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writeBool(u"Closed", closed_);
  f->writeDouble(u"Elevation", elevation_);
  f->writeInt64(u"SeqendHandle", int64_t(seqendHandle_));
  f->writeInt32(u"Count", int32_t(vertices_.size()));
  for (size_t i = 0; i < vertices_.size(); ++i) {
    f->writeDouble(u"X", vertices_[i].x);
    f->writeDouble(u"Y", vertices_[i].y);
    f->writeDouble(u"Bulge", vertices_[i].bulge);
    f->writeInt32(u"VertexType", int32_t(vertices_[i].type));
    f->writeInt64(u"VertexHandle", int64_t(vertexHandles_[i]));
  }
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb2dPolyline::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  int32_t count = 0;
  int64_t seqend = 0;
  f->readBool(u"Closed", &closed_);
  f->readDouble(u"Elevation", &elevation_);
  f->readInt64(u"SeqendHandle", &seqend);
  f->readInt32(u"Count", &count);
  // A vertex takes five values, so a count of 3 needs at least 15 left.
  if (!Fits(count, f->values().size() - f->position(), 5)) return Vd_eDwgFilerError;
  vertices_.assign(size_t(count), Vd2dPolylineVertex());
  vertexHandles_.assign(size_t(count), 0);
  for (size_t i = 0; i < vertices_.size(); ++i) {
    int32_t type = 0;
    int64_t h = 0;
    f->readDouble(u"X", &vertices_[i].x);
    f->readDouble(u"Y", &vertices_[i].y);
    f->readDouble(u"Bulge", &vertices_[i].bulge);
    f->readInt32(u"VertexType", &type);
    f->readInt64(u"VertexHandle", &h);
    // The number is checked before it is cast, so no value outside the known types gets into a
    // vertex.
    if (!KnownVertexType(type)) return Vd_eDwgFilerError;
    vertices_[i].type = Vd2dVertexType(type);
    vertexHandles_[i] = uint64_t(h);
  }
  seqendHandle_ = uint64_t(seqend);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb2dPolyline::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDb2dPolyline");
  // Announces that vertex records follow; they end with the SEQEND marker written after the loop.
  f->writeInt16(66, 1);
  // Only z matters in this point: it carries the elevation, and the reader takes it from here
  // rather than from the vertices.
  f->writePoint3d(10, VdGePoint3d(0, 0, elevation_));
  f->writeInt16(70, int16_t(closed_ ? 1 : 0));
  const std::u16string layerName = layer();
  for (size_t i = 0; i < vertices_.size(); ++i) {
    VdDxfWritePolylineVertexHead(f, vertexHandles_[i], objectId(), layerName, u"AcDb2dVertex");
    f->writePoint3d(10, VdGePoint3d(vertices_[i].x, vertices_[i].y, elevation_));
    f->writeDouble(42, vertices_[i].bulge);
    f->writeInt16(70, DxfVertexFlags(vertices_[i].type));
  }
  f->writeMarkerHead(u"SEQEND", seqendHandle_, objectId(), layerName);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDb2dPolyline::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDb2dPolyline")) return Vd_eWrongSubclass;
  int16_t follow = 0, flags = 0;
  VdGePoint3d origin;
  f->readInt16(66, &follow);
  f->readPoint3d(10, &origin);
  f->readInt16(70, &flags);
  // Vertices and handles are gathered aside and moved in only after the whole list was read, so a
  // failed read leaves the old ones in place.
  std::vector<Vd2dPolylineVertex> vertices;
  std::vector<uint64_t> handles;
  uint64_t seqend = 0;
  const VdStatus read = VdDxfReadPolylineVertices(f, u"AcDb2dVertex", [&] {
    VdGePoint3d p;
    Vd2dPolylineVertex v;
    int16_t vertexFlags = 0;
    f->readPoint3d(10, &p);
    f->readDouble(42, &v.bulge);
    f->readInt16(70, &vertexFlags);
    v.x = p.x;
    v.y = p.y;
    v.type = VertexTypeOfDxfFlags(vertexFlags);
    vertices.push_back(v);
    return true;
  }, &handles, &seqend);
  if (read != Vd_eOk) return read;
  vertices_ = std::move(vertices);
  vertexHandles_ = std::move(handles);
  seqendHandle_ = seqend;
  elevation_ = origin.z;
  closed_ = flags & 1;
  return Vd_eOk;
}

// ---- multi-line text ----------------------------------------------------------------------------------

VdStatus VdDbMText::setLocation(const VdGePoint3d &p) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  location_ = p;
  return Vd_eOk;
}

VdStatus VdDbMText::setContents(const char16_t *text) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  // Null is taken as an empty text.
  contents_ = text ? text : u"";
  return Vd_eOk;
}

VdStatus VdDbMText::setTextHeight(double h) {
  // The negated comparison refuses NaN along with zero and negative heights.
  if (!(h > 0.0) || !std::isfinite(h)) return Vd_eInvalidInput;
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  height_ = h;
  return Vd_eOk;
}

VdStatus VdDbMText::setRotation(double r) {
  if (VdStatus s = assertWriteEnabled(); s != Vd_eOk) return s;
  rotation_ = r;
  return Vd_eOk;
}

double VdDbMText::actualHeight() const {
  // Only explicit breaks count, either a newline or the code \P, so an empty text is still one
  // line high.
  size_t lines = 1;
  for (size_t i = 0; i < contents_.size(); ++i) {
    if (contents_[i] == u'\n') ++lines;
    else if (contents_[i] == u'\\' && i + 1 < contents_.size() && contents_[i + 1] == u'P') {
      ++lines;
      // Steps over the P, which belongs to the code just counted.
      ++i;
    }
  }
  // Each further line adds 5/3 of the text height: three lines of height 3 give 3 * (1 + 2 * 5 /
  // 3) = 13.
  return height_ * (1.0 + double(lines - 1) * 5.0 / 3.0);
}

bool VdDbMText::subWorldDraw(VdGiWorldDraw *wd) {
  wd->geometry().text(location_, VdGeVector3d(0, 0, 1), VdGeVector3d(std::cos(rotation_), std::sin(rotation_), 0),
                      height_, 1.0, 0.0, contents_.c_str());
  return true;
}

VdStatus VdDbMText::subTransformBy(const VdGeMatrix3d &m) {
  const VdGeVector3d x = m.apply(VdGeVector3d(1, 0, 0));
  location_ = m.apply(location_);
  height_ *= m.scale();
  // The turn is read from where the x axis ends up: a quarter turn sends it to (0, 1, 0) and adds
  // pi / 2.
  rotation_ += std::atan2(x.y, x.x);
  return Vd_eOk;
}

VdStatus VdDbMText::dwgOutFields(VdDwgFiler *f) const {
  if (VdStatus s = VdDbEntity::dwgOutFields(f); s != Vd_eOk) return s;
  f->writePoint3d(u"Location", location_);
  f->writeString(u"Contents", contents_);
  f->writeDouble(u"Height", height_);
  f->writeDouble(u"Rotation", rotation_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbMText::dwgInFields(VdDwgFiler *f) {
  if (VdStatus s = VdDbEntity::dwgInFields(f); s != Vd_eOk) return s;
  f->readPoint3d(u"Location", &location_);
  f->readString(u"Contents", &contents_);
  f->readDouble(u"Height", &height_);
  f->readDouble(u"Rotation", &rotation_);
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbMText::dxfOutFields(VdDxfFiler *f) const {
  if (VdStatus s = VdDbEntity::dxfOutFields(f); s != Vd_eOk) return s;
  f->writeString(100, u"AcDbMText");
  f->writePoint3d(10, location_);
  f->writeDouble(40, height_);
  f->writeInt16(71, 1);
  f->writeString(1, contents_);
  // DXF holds the angle in degrees while the member is in radians; the DWG fields keep radians.
  f->writeDouble(50, VdDxfDegreesFromRadians(rotation_));
  return VdFilerResult(f->filerStatus());
}

VdStatus VdDbMText::dxfInFields(VdDxfFiler *f) {
  if (VdStatus s = VdDbEntity::dxfInFields(f); s != Vd_eOk) return s;
  if (!f->atSubclassData(u"AcDbMText")) return Vd_eWrongSubclass;
  int16_t attachment = 0;
  double rotation = 0.0;
  f->readPoint3d(10, &location_);
  f->readDouble(40, &height_);
  // The attachment is read but not kept, and the writer puts 1 whatever was read.
  f->readInt16(71, &attachment);
  f->readString(1, &contents_);
  f->readDouble(50, &rotation);
  rotation_ = VdDxfRadiansFromDegrees(rotation);
  return VdFilerResult(f->filerStatus());
}
