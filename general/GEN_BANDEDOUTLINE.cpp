/*
** The banded outline (GEN_BANDEDOUTLINE.h): edges filed by the bands of their extent across the
** outline's longer side, the winding number by a ray along the bands.
*/
#include "general/GEN_BANDEDOUTLINE.h"

#include "general/GEN_LINES.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_TOLERANCE.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// Bands of an outline, at most.
constexpr double kMostBands = 65536.0;

}  // namespace

BandedOutline::BandedOutline(std::vector<sPoint> ring, double band)
    : BandedOutline(std::span<const sPoint>(ring.data(), ring.size()), band) {}

BandedOutline::BandedOutline(std::span<const sPoint> points, double band) {
  const size_t n = points.size();
  if (n < 3) return;
  double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
  for (const sPoint &p : points) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  turned_ = x1 - x0 > y1 - y0;
  // Turned, y is the x before: the extent across the bands is known before the points are turned.
  low_ = turned_ ? x0 : y0;
  high_ = turned_ ? x1 : y1;
  band_ = std::max({band, (high_ - low_) / kMostBands, (high_ - low_) / double(n)});
  if (!(band_ > 0.0)) band_ = 1.0;
  first_.assign(size_t(Band(high_)) + 2, 0);
  // Each point's band, taken once for counting and filing the edges either side of it: an outline of a
  // long run has hundreds of thousands of edges, and it is built for every run the net holds. An edge
  // spans the bands from its lower end's to its upper end's (the band grows with y). The points are read
  // in place, turned as they are read: the net builds an outline for every fast run, and copying them
  // (with the first again at the end) cost as much as filing them. Every point lies at or above low_:
  // its band's quotient is not negative and truncates as Band floors it.
  std::vector<int32_t> bands(n);
  for (size_t i = 0; i < n; ++i) bands[i] = int32_t(((turned_ ? points[i].x : points[i].y) - low_) / band_);
  for (size_t i = 0; i < n; ++i) {
    const auto [low, high] = std::minmax(bands[i], bands[i + 1 < n ? i + 1 : 0]);
    for (int32_t k = low; k <= high; ++k) ++first_[size_t(k) + 1];
  }
  for (size_t k = 1; k < first_.size(); ++k) first_[k] += first_[k - 1];
  edges_.resize(size_t(first_.back()));
  std::vector<int32_t> filled(first_.begin(), first_.end() - 1);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + 1 < n ? i + 1 : 0;
    const auto [low, high] = std::minmax(bands[i], bands[j]);
    const sPoint a = Turned(points[i]), b = Turned(points[j]);
    const Edge e{a.x, a.y, b.x, b.y};
    for (int32_t k = low; k <= high; ++k) edges_[size_t(filled[size_t(k)]++)] = e;
  }
}

int32_t BandedOutline::Band(double y) const { return int32_t(std::floor((y - low_) / band_)); }

std::span<const BandedOutline::Edge> BandedOutline::InBand(int32_t k) const {
  return std::span<const Edge>(edges_.data() + first_[size_t(k)], size_t(first_[size_t(k) + 1] - first_[size_t(k)]));
}

bool BandedOutline::LeavesOut(const sPoint &p, double tolerance) const {
  return Usable() && LeavesOutTurned(Turned(p), tolerance);
}

bool BandedOutline::LeavesOutTurned(const sPoint &p, double tolerance) const {
  if (p.y < low_ - tolerance || p.y > high_ + tolerance) return true;
  return WindingTurned(p) == 0 && !EdgeWithinTurned(p, tolerance);
}

bool BandedOutline::HoldsInside(const sPoint &p0, double tolerance) const {
  if (!Usable()) return false;
  const sPoint p = Turned(p0);
  return WindingTurned(p) != 0 && !EdgeWithinTurned(p, tolerance);
}

int32_t BandedOutline::WindingTurned(const sPoint &p) const {
  int32_t winding = 0;
  if (!(p.y >= low_ && p.y <= high_)) return 0;
  for (const Edge &e : InBand(Band(p.y))) {
    if ((e.ay <= p.y) == (e.by <= p.y)) continue;
    const double left = (e.bx - e.ax) * (p.y - e.ay) - (p.x - e.ax) * (e.by - e.ay);
    if (e.ay <= p.y && left > 0.0) ++winding;
    else if (e.by <= p.y && left < 0.0) --winding;
  }
  return winding;
}

bool BandedOutline::EdgeWithinTurned(const sPoint &p, double tolerance) const {
  for (int32_t k = Band(std::max(p.y - tolerance, low_)), top = Band(std::min(p.y + tolerance, high_)); k <= top; ++k)
    for (const Edge &e : InBand(k)) {
      // Most edges of the band lie further than tolerance across it: their box says so.
      if (p.x < std::min(e.ax, e.bx) - tolerance || p.x > std::max(e.ax, e.bx) + tolerance) continue;
      const sPoint a{e.ax, e.ay, 0.0}, b{e.bx, e.by, 0.0};
      if (DistanceToLine2DSQRD(&a, &b, 1, &p) <= tolerance * tolerance) return true;
    }
  return false;
}

bool BandedOutline::LeavesOut(const sPoint &a0, const sPoint &b0, double spacing, double tolerance,
                              int32_t leastPieces) const {
  if (!Usable()) return false;
  const sPoint a = Turned(a0), b = Turned(b0);
  std::vector<double> at{0.0, 1.0};
  const int32_t pieces = std::max(leastPieces, int32_t(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / spacing)));
  for (int32_t k = 1; k < pieces; ++k) at.push_back(double(k) / pieces);
  const double ex = b.x - a.x, ey = b.y - a.y, length = std::hypot(ex, ey);
  const double bottom = std::max(std::min(a.y, b.y), low_), top = std::min(std::max(a.y, b.y), high_);
  for (int32_t k = Band(bottom), last = Band(top); bottom <= top && k <= last; ++k)
    for (const Edge &edge : InBand(k)) {
      const double fx = edge.bx - edge.ax, fy = edge.by - edge.ay, denominator = ex * fy - ey * fx;
      if (denominator == 0.0) continue;
      // A crossing at an end of the edge counts, within the length rule: a segment through a corner of
      // the ring meets the edges either side of it at their ends, and a crossing lost to rounding there
      // would leave the piece beyond the corner unheld. A piece boundary found twice costs a sample.
      const sPoint p{edge.ax, edge.ay, 0.0}, q{edge.bx, edge.by, 0.0};
      const double band = LengthTolerance(std::max(length, std::hypot(fx, fy)), PlanMagnitude({&a, &b, &p, &q}));
      if (!SegmentsCross(&a, &b, &p, &q, SegmentTie::Meets, band)) continue;
      const double t = std::clamp(((edge.ax - a.x) * fy - (edge.ay - a.y) * fx) / denominator, 0.0, 1.0);
      if (t > 0.0 && t < 1.0) at.push_back(t);
    }
  std::sort(at.begin(), at.end());
  for (size_t k = 0; k < at.size(); ++k) {
    const double t = k + 1 < at.size() ? (at[k] + at[k + 1]) / 2.0 : at[k];
    if (LeavesOutTurned(sPoint{a.x + t * ex, a.y + t * ey, 0.0}, tolerance) ||
        LeavesOutTurned(sPoint{a.x + at[k] * ex, a.y + at[k] * ey, 0.0}, tolerance))
      return true;
  }
  return false;
}
