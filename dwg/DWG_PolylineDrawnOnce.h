/*
** Drawing every stretch of line once: a record of the straight lines and circular arcs drawn so far in
** one drawing, so that a piece of line two callers both draw goes out once. Each new piece is cut into
** the parts that no piece drawn before on the same line covers (a straight line, or a circle about one
** centre), and only those parts are handed to the caller's draw function. Owns its tables; no record.
**
** Surprising on purpose:
**   - Lines within the nearness of each other (offset, or radius for a circle) are one line, and a part
**     shorter than the nearness is not drawn; directions count as one within 1e-9 radians and the
**     rounding their end points carry (a short piece far from the origin).
**   - Lines are measured from the origin given when the record is made: far from it the nearness is
**     the caller's to choose so that it still means something at that distance.
**   - A piece that no earlier piece touches is handed on as it came (its own end points, not points
**     worked out again along the line), so that a drawing with no repeats is exactly as without this.
*/
#pragma once
#include "general/GEN_POINTS.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class PolylineDrawnOnce {
 public:
  // Lines are measured from origin; lines within near of each other are one line.
  PolylineDrawnOnce(const sPoint &origin, double near);
  // Lines within this of each other are one line.
  double Nearness() const { return near_; }
  // Hands the parts of the line a-b not drawn before to draw(p0, p1, cap0, cap1, whole), in the order
  // from a to b: capN says whether that end is an end of all that is drawn on the line there (not where
  // the part meets a part drawn before); whole that the part is a-b itself, met by nothing. The line
  // a-b is held as drawn. The last result of draw (1 when nothing was left to draw; a result other
  // than 1 stops the parts).
  template <typename Draw>
  int32_t Pieces(const sPoint &a, const sPoint &b, Draw draw);
  // Hands the parts of the arc from a to b about centre not drawn before on that circle to draw(p0, p1),
  // in the order from a to b. The arc runs in the direction sense (1 anticlockwise, -1 clockwise) and
  // lies within half a turn either way of the angle mid about centre (the middle of the sweep that
  // holds every arc of this circle); circles are told apart by key and by radius. When the arc cannot
  // be measured it is handed on whole. The last result of draw, as for Pieces.
  template <typename Draw>
  int32_t ArcPieces(const void *key, const sPoint &centre, double mid, double sense, const sPoint &a, const sPoint &b,
                    Draw draw);

 private:
  using Intervals = std::map<double, double>;  // start -> end, apart from each other
  // A part of [t0, t1] not drawn before: Spans when it is all of [t0, t1] (within the nearness), Whole
  // when it also meets nothing drawn at its ends.
  struct Gap {
    double From, To;
    bool CapFrom, CapTo, Whole, Spans;
  };
  // The one walk of a line's drawn intervals: the pieces of [t0, t1] no interval holds, each end marked
  // when no interval meets it; then [t0, t1] is held.
  std::vector<Gap> Uncovered(Intervals &drawn, double t0, double t1);
  // The straight line through a-b: its intervals, and a's and b's places along it and the line's frame.
  struct OnLine {
    Intervals *Drawn;
    double Dx, Dy, Offset, Ta, Tb;
  };
  bool LineThrough(const sPoint &a, const sPoint &b, OnLine *out);
  sPoint At(const OnLine &l, double t, double z) const {
    return {origin_.x + t * l.Dx - l.Offset * l.Dy, origin_.y + t * l.Dy + l.Offset * l.Dx, z};
  }
  struct Kept;
  // The line of that direction through a (a new line when none is that near); spread is how far the
  // direction may be off by the rounding of the points it came from.
  Kept &LineOf(double angle, const sPoint &a, double spread);
  // The offset of a from the line of that direction through the origin (left of it positive).
  double OffsetOf(double angle, const sPoint &a) const {
    return std::cos(angle) * (a.y - origin_.y) - std::sin(angle) * (a.x - origin_.x);
  }
  // The intervals of the circle of radius r filed under key (a new circle when none is that near).
  Intervals &CircleOf(const void *key, double r);
  static uint64_t Key(int64_t a, int64_t o) { return (uint64_t(uint32_t(a)) << 32) | uint32_t(o); }
  struct Kept {
    double Angle, Offset, Spread;
    Intervals Drawn;
  };
  static constexpr double kSameAngle = 1e-9, kAngleCell = 1e-6;
  double near_;
  sPoint origin_{};
  std::unordered_map<uint64_t, std::vector<Kept>> lines_;
  std::unordered_map<const void *, std::vector<std::pair<double, Intervals>>> arcs_;
};

template <typename Draw>
int32_t PolylineDrawnOnce::Pieces(const sPoint &a, const sPoint &b, Draw draw) {
  OnLine l{};
  if (!LineThrough(a, b, &l)) return draw(a, b, true, true, true);
  const bool forward = l.Ta <= l.Tb;
  const std::vector<Gap> gaps = Uncovered(*l.Drawn, std::min(l.Ta, l.Tb), std::max(l.Ta, l.Tb));
  int32_t result = 1;
  for (size_t i = 0; i < gaps.size() && result == 1; ++i) {
    const Gap &g = gaps[forward ? i : gaps.size() - 1 - i];
    if (g.Spans) result = draw(a, b, forward ? g.CapFrom : g.CapTo, forward ? g.CapTo : g.CapFrom, g.Whole);
    else if (forward) result = draw(At(l, g.From, a.z), At(l, g.To, a.z), g.CapFrom, g.CapTo, false);
    else result = draw(At(l, g.To, a.z), At(l, g.From, a.z), g.CapTo, g.CapFrom, false);
  }
  return result;
}

template <typename Draw>
int32_t PolylineDrawnOnce::ArcPieces(const void *key, const sPoint &centre, double mid, double sense, const sPoint &a,
                                     const sPoint &b, Draw draw) {
  const double r = Distance2D(&centre, &a);
  // Angles in the arc's sense about the middle of its sweep, held as lengths round the circle so that
  // the nearness applies.
  auto tau = [&](const sPoint &p) { return sense * std::remainder(CalcAngle(&centre, &p) - mid, GEN_TWO_PI); };
  const double ta = tau(a), tb = tau(b);
  if (!std::isfinite(ta) || !std::isfinite(tb) || !(r > 0) || !(near_ > 0)) return draw(a, b);
  Intervals &drawn = CircleOf(key, r);
  const bool forward = ta <= tb;
  auto at = [&](double t) {
    sPoint p;
    VectorEnd(&centre, r, mid + sense * t / r, &p);
    p.z = a.z;
    return p;
  };
  const std::vector<Gap> gaps = Uncovered(drawn, r * std::min(ta, tb), r * std::max(ta, tb));
  int32_t result = 1;
  for (size_t i = 0; i < gaps.size() && result == 1; ++i) {
    const Gap &g = gaps[forward ? i : gaps.size() - 1 - i];
    if (g.Spans) result = draw(a, b);
    else if (forward) result = draw(at(g.From), at(g.To));
    else result = draw(at(g.To), at(g.From));
  }
  return result;
}
