/*
** Drawing every stretch of line once (see DWG_PolylineDrawnOnce.h): the lines drawn so far filed by
** direction and offset, the circles by key and radius, each with its drawn intervals along it.
*/
#include "dwg/DWG_PolylineDrawnOnce.h"

#include <cfloat>

PolylineDrawnOnce::PolylineDrawnOnce(const sPoint &origin, double near) : near_(near), origin_(origin) {}

bool PolylineDrawnOnce::LineThrough(const sPoint &a, const sPoint &b, OnLine *out) {
  double angle = std::atan2(b.y - a.y, b.x - a.x);
  if (!std::isfinite(angle) || !(near_ > 0)) return false;
  if (angle < 0) angle += GEN_PI;
  if (angle >= GEN_PI) angle -= GEN_PI;
  // The direction of a short piece far from the origin carries the rounding of its end points: lines
  // whose directions differ by no more than that (and kSameAngle) are one line.
  const double length = std::hypot(b.x - a.x, b.y - a.y);
  const double spread =
      8 * DBL_EPSILON * (std::fabs(a.x) + std::fabs(a.y) + std::fabs(b.x) + std::fabs(b.y)) / length;
  Kept &line = LineOf(angle, a, std::isfinite(spread) ? spread : 0);
  // Measured along the line as first held: a piece read the other way round half a turn (a line along
  // -x whose end points lie a rounding either side of it) finds its stretches where they were held.
  out->Dx = std::cos(line.Angle), out->Dy = std::sin(line.Angle);
  out->Offset = OffsetOf(line.Angle, a);
  out->Ta = out->Dx * (a.x - origin_.x) + out->Dy * (a.y - origin_.y);
  out->Tb = out->Dx * (b.x - origin_.x) + out->Dy * (b.y - origin_.y);
  out->Drawn = &line.Drawn;
  return true;
}

PolylineDrawnOnce::Intervals &PolylineDrawnOnce::CircleOf(const void *key, double r) {
  std::vector<std::pair<double, Intervals>> &circles = arcs_[key];
  Intervals *drawn = nullptr;
  for (auto &c : circles)
    if (std::fabs(c.first - r) <= near_) drawn = &c.second;
  if (!drawn) drawn = &circles.emplace_back(r, Intervals{}).second;
  return *drawn;
}

std::vector<PolylineDrawnOnce::Gap> PolylineDrawnOnce::Uncovered(Intervals &drawn, double t0, double t1) {
  std::vector<Gap> gaps;
  double at = t0;
  bool capAt = true;
  auto it = drawn.upper_bound(t0);
  if (it != drawn.begin()) --it;
  for (; it != drawn.end() && it->first <= t1 + near_; ++it) {
    if (it->second < at - near_) continue;
    if (it->first > at + near_) gaps.push_back({at, std::min(it->first, t1), capAt, it->first > t1 + near_, false, false});
    if (it->second >= at - near_) capAt = false;
    at = std::max(at, it->second);
  }
  if (at < t1 - near_) gaps.push_back({at, t1, capAt, true, false, false});
  if (gaps.size() == 1 && gaps[0].From <= t0 + near_ && gaps[0].To >= t1 - near_) {
    gaps[0].Spans = true;
    if (gaps[0].CapFrom && gaps[0].CapTo) gaps[0] = {t0, t1, true, true, true, true};
  }
  // Held, merged with every interval it meets.
  double from = t0, to = t1;
  auto first = drawn.upper_bound(t0);
  if (first != drawn.begin() && std::prev(first)->second >= t0 - near_) --first;
  auto last = first;
  for (; last != drawn.end() && last->first <= t1 + near_; ++last) from = std::min(from, last->first), to = std::max(to, last->second);
  drawn.erase(first, last);
  drawn[from] = to;
  return gaps;
}

PolylineDrawnOnce::Kept &PolylineDrawnOnce::LineOf(double angle, const sPoint &a, double spread) {
  // Lines filed by their direction and offset; a line near a cell's edge is found from the next (a
  // direction's rounding stays far below a cell). Directions are held in [0, pi): a line just short of
  // half a turn is the line just past none, read the other way, so both ends of that range are looked in.
  spread = std::min(spread, kAngleCell / 4);
  const int64_t turn = int64_t(std::floor(GEN_PI / kAngleCell));
  const int64_t ka = int64_t(std::floor(angle / kAngleCell));
  for (const int64_t wrap : {int64_t(0), -turn, turn}) {
    if ((wrap < 0 && ka < turn - 2) || (wrap > 0 && ka > 2)) continue;
    const double angleThere = angle + double(wrap) * (GEN_PI / double(turn));
    const double offset = OffsetOf(angleThere, a);
    const int64_t kt = ka + wrap, ko = int64_t(std::floor(offset / near_ / 4));
    for (int64_t i = kt - 1; i <= kt + 1; ++i)
      for (int64_t j = ko - 1; j <= ko + 1; ++j) {
        const auto it = lines_.find(Key(i, j));
        if (it == lines_.end()) continue;
        for (auto &line : it->second) {
          // Half a turn apart, the same line's offsets are of opposite sign.
          const bool reversed = std::fabs(line.Angle - angle) > GEN_HALF_PI;
          const double difference = reversed ? GEN_PI - std::fabs(line.Angle - angle) : std::fabs(line.Angle - angle);
          if (difference <= kSameAngle + spread + line.Spread && std::fabs(OffsetOf(line.Angle, a) - line.Offset) <= near_)
            return line;
        }
      }
  }
  const double offset = OffsetOf(angle, a);
  return lines_[Key(ka, int64_t(std::floor(offset / near_ / 4)))].emplace_back(Kept{angle, offset, spread, {}});
}
