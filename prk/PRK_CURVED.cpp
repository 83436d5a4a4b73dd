/*
** Parking bays on curved kerbs (the algorithm, its invariants and tolerances are in PRK_CURVED.h).
*/
#include "prk/PRK_CURVED.h"

#include "clay/CLAY_LIST.h"
#include "dwg/DWG_PolylineFunctions.h"
#include "general/GEN_ARCS.h"
#include "general/GEN_NUMBERS.h"
#include "general/GEN_PLANE.h"
#include "general/GEN_POINTS.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_MEMORY.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace {

using RowVertex = ParkingVertexDetails;

// A bulge at or below this is laid out as straight: its sagitta (below 5e-9 of the chord) is below the
// drawing's precision.
constexpr double kFlatBulge = 1e-8;
// A bay angle whose sine is at or below this runs along the kerb: no bay line can be drawn.
constexpr double kSineZero = 1e-9;
// The width search: relative accuracy, and its most steps.
constexpr double kWidthTolerance = 1e-10;
constexpr int32_t kWidthSteps = 100;
// Radii of a bay line's circle and of the bay's half width are one within this part of the arc's radius.
constexpr double kRadiusTolerance = 1e-9;
// A bay's far station may pass the end of its range by this much of its width.
constexpr double kFitTolerance = 1e-9;
// A first bay reaching back over the start's end line moves the side's start on by 1/1024 of its width,
// twice as far at every further try, at most this many times.
constexpr int32_t kStartShifts = 16;
// A bay whose first line crosses the last line before it moves on by 1/1024 of its width, twice as far at
// every further try, at most this many times (past 2^13 widths nothing is left to clear).
constexpr int32_t kClearShifts = 24;
// Most bays on one chain (a guard against a degenerate row; 2 km / 1 mm is 2e6 per segment).
constexpr int32_t kMostBays = 4000000;

RowVertex *NextVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Next) : nullptr; }
RowVertex *PrevVertex(const RowVertex *v) { return v ? static_cast<RowVertex *>(RecordHeader(v)->Prev) : nullptr; }

struct Vec {
  double x, y;
};
Vec Sub(const sPoint &a, const sPoint &b) { return {a.x - b.x, a.y - b.y}; }
double Cross(const Vec &a, const Vec &b) { return a.x * b.y - a.y * b.x; }
Vec Unit(const Vec &v) {
  const double l = std::hypot(v.x, v.y);
  return l > 0 ? Vec{v.x / l, v.y / l} : Vec{0, 0};
}

// One segment of a chain: a straight from Start along Dir, or an arc about C.
struct Piece {
  RowVertex *V = nullptr;
  int32_t Index = 0;
  double U0 = 0, Length = 0;
  sPoint Start{};
  double Dir = 0;
  bool Arc = false;
  sPoint C{};
  double R = 0, Sense = 0, Phi0 = 0;
};

struct Station {
  sPoint P;
  double Tau;  // tangent direction of travel
  const Piece *On;
};

class Chain {
 public:
  std::vector<Piece> Pieces;
  double Total = 0;

  const Piece &PieceAt(double u) const {
    auto it = std::upper_bound(Pieces.begin(), Pieces.end(), u, [](double x, const Piece &p) { return x < p.U0; });
    return it == Pieces.begin() ? Pieces.front() : *(it - 1);
  }
  // Beyond its ends the chain runs on along its first and last piece (a straight on, an arc round).
  Station At(double u) const {
    const Piece &pc = PieceAt(u);
    const double a = u - pc.U0;
    if (!pc.Arc) return {{pc.Start.x + a * std::cos(pc.Dir), pc.Start.y + a * std::sin(pc.Dir), pc.Start.z}, pc.Dir, &pc};
    const double phi = pc.Phi0 + pc.Sense * a / pc.R;
    return {{pc.C.x + pc.R * std::cos(phi), pc.C.y + pc.R * std::sin(phi), pc.Start.z}, phi + pc.Sense * GEN_HALF_PI,
            &pc};
  }
};

// How the bay lines of a side are drawn: from the offset Near (left of travel positive) at Angle to the
// tangent out to the offset Far. On an arc whose inner line (near or far) has a radius below HalfWidth no
// bay of the side's width fits: its chords there are all shorter.
struct Lay {
  int32_t Side;
  double Near, Far, Angle;
  double HalfWidth;
  bool Centred;
};

struct BayLine {
  sPoint N, F;
};

// Along the line from `from` (at offset `at` from the row) in direction b, the distance to the offset
// `to`: on a straight piece at the line's angle to the row, on an arc the crossing of its circle nearest
// that. False when the line misses the circle.
bool ReachOffset(const Piece &pc, const sPoint &from, const Vec &b, double sinA, double at, double to, double *t) {
  const double estimate = (to - at) / sinA;
  *t = estimate;
  if (!pc.Arc || to == at) return std::isfinite(*t);
  const double r = pc.R - pc.Sense * to;
  const Vec w = Sub(from, pc.C);
  const double bw = w.x * b.x + w.y * b.y, c = w.x * w.x + w.y * w.y - r * r;
  const double disc = bw * bw - c;
  if (!(disc >= 0)) return false;
  const double root = std::sqrt(disc);
  const double t1 = -bw - root, t2 = -bw + root;
  *t = std::fabs(t1 - estimate) < std::fabs(t2 - estimate) ? t1 : t2;
  // The crossing must lie the same way along the line as the offset does.
  return std::isfinite(*t) && *t * estimate > 0;
}

// The bay line at station u: a side's from its kerb line (Near) out to Far; a centred one through the row
// point itself, from Near to Far. False when it cannot reach its offsets there (too tight a curve).
bool LineAt(const Chain &chain, double u, const Lay &lay, BayLine *out) {
  const Station st = chain.At(u);
  const double sinA = std::sin(lay.Angle);
  if (!(std::fabs(sinA) > kSineZero)) return false;
  if (st.On->Arc) {
    const Piece &pc = *st.On;
    // A line whose circle is as wide as the bay (a designer's 6 m arc less a 4.8 m depth and a 2.4 m
    // bay) holds it, within the rounding of the radius: a kerb far from the origin decides as at home.
    const double tie = kRadiusTolerance * pc.R;
    if (!(pc.R - pc.Sense * lay.Near > lay.HalfWidth - tie) || !(pc.R - pc.Sense * lay.Far > lay.HalfWidth - tie))
      return false;
  }
  if (st.On->Arc && !lay.Centred) {
    const Piece &pc = *st.On;
    const double rNear = pc.R - pc.Sense * lay.Near, rFar = pc.R - pc.Sense * lay.Far;
    if (rFar < rNear) {
      // A kerb circle no larger than the bays reach along their side lines turns them right round
      // between their kerb and far lines: a bay as wide as the standard at its far line would be many
      // times that at the kerb (and a matched bay outside, on the same lines, wider still). The inside
      // of such an arc takes no angled bays.
      if (!(rNear > std::fabs(lay.Far - lay.Near) / std::fabs(sinA))) return false;
      // On the inside of an arc the bay angle is kept where the side line meets the far line, the inner
      // of its two circles, as it is kept at the kerb on the outside: a line held at the bay angle to the
      // kerb would run nearly along the far circle on a tight arc and make one long, wide, malformed bay.
      // The far point leads the kerb point round the centre by delta, which makes the line meet the
      // far circle at theta: cos(delta + theta) = rFar cos(theta) / rNear, always solvable inside.
      const double theta = std::fabs(lay.Angle);
      const double delta = std::acos(std::clamp(rFar * std::cos(theta) / rNear, -1.0, 1.0)) - theta;
      const double psi = std::atan2(st.P.y - pc.C.y, st.P.x - pc.C.x), psiFar = psi + pc.Sense * delta;
      out->N = {pc.C.x + rNear * std::cos(psi), pc.C.y + rNear * std::sin(psi), st.P.z};
      out->F = {pc.C.x + rFar * std::cos(psiFar), pc.C.y + rFar * std::sin(psiFar), st.P.z};
      return std::isfinite(out->F.x) && std::isfinite(out->F.y);
    }
  }
  double angle = lay.Angle;
  if (st.On->Arc && lay.Centred && std::fabs(std::cos(angle)) > kSineZero) {
    // A centred line crosses the row line and reaches both circles: held at the bay angle where it
    // crosses the row, it would meet the inner circle at a far flatter angle, and a bay as wide as the
    // standard along its inner edge would be many times that along the kerb. The line keeps the bay
    // angle at the inner circle instead (as a side's line on the inside of an arc does): every line at
    // that angle to a circle of radius r touches the circle of radius r cos(theta) about the centre, so
    // it crosses the row line at acos(r cos(theta) / R) to the tangent, on the same side of it.
    const Piece &pc = *st.On;
    const double inner = std::min(pc.R - pc.Sense * lay.Near, pc.R - pc.Sense * lay.Far);
    const double cosAtRow = std::clamp(inner * std::fabs(std::cos(angle)) / pc.R, 0.0, 1.0);
    angle = std::atan2((sinA > 0 ? 1.0 : -1.0) * std::sqrt(1 - cosAtRow * cosAtRow),
                       (std::cos(angle) > 0 ? 1.0 : -1.0) * cosAtRow);
  }
  const double sinLine = std::sin(angle);
  const Vec n{-std::sin(st.Tau), std::cos(st.Tau)};
  const double beta = st.Tau + angle;
  const Vec b{std::cos(beta), std::sin(beta)};
  const double at = lay.Centred ? 0.0 : lay.Near;
  const sPoint anchor{st.P.x + at * n.x, st.P.y + at * n.y, st.P.z};
  double tNear = 0, tFar = 0;
  if (!ReachOffset(*st.On, anchor, b, sinLine, at, lay.Near, &tNear) ||
      !ReachOffset(*st.On, anchor, b, sinLine, at, lay.Far, &tFar) || !(tFar > tNear))
    return false;
  out->N = {anchor.x + tNear * b.x, anchor.y + tNear * b.y, st.P.z};
  out->F = {anchor.x + tFar * b.x, anchor.y + tFar * b.y, st.P.z};
  return true;
}

// Whether the side's oblique lines on this piece keep the bay angle away from the kerb: at the far line
// on the inside of an arc, at the inner circle for a centred row on any arc.
bool KeepsAngleAtFar(const Piece &pc, const Lay &lay) {
  if (!pc.Arc || !(std::fabs(std::cos(lay.Angle)) > kSineZero)) return false;
  // A centred line keeps its angle at the inner of its circles, whichever that is.
  return lay.Centred || pc.R - pc.Sense * lay.Far < pc.R - pc.Sense * lay.Near;
}

// The first joint of the chain after `from` and before `to` (or within `tie` past it) at which the side's
// bay lines turn at once: where a piece whose oblique lines keep their angle at the far line meets one that
// keeps it at the kerb or on another circle. A bay's side lines on either side of it lean differently.
// -1 when there is none.
double LineJointBetween(const Chain &chain, const Lay &lay, double from, double to, double tie = 0) {
  // From the piece holding `from` on: a long chain is not walked from its start for every bay.
  const auto first = std::upper_bound(chain.Pieces.begin(), chain.Pieces.end(), from,
                                      [](double x, const Piece &p) { return x < p.U0; });
  for (size_t i = std::max<size_t>(1, size_t(first - chain.Pieces.begin())); i < chain.Pieces.size(); ++i) {
    const Piece &before = chain.Pieces[i - 1], &after = chain.Pieces[i];
    // A station at a joint lies on the piece after it (Chain::PieceAt): a bay whose far line stands on
    // the joint, within the rounding of the stations, has that line on the piece after (or, a hair
    // short of it, on the piece before), and it is taken as spanning the joint either way.
    if (after.U0 > to + tie) break;
    if (after.U0 <= from) continue;
    const bool farBefore = KeepsAngleAtFar(before, lay), farAfter = KeepsAngleAtFar(after, lay);
    if (!farBefore && !farAfter) continue;
    const bool sameCircle = farBefore && farAfter && before.Sense == after.Sense &&
                            std::fabs(before.R - after.R) <= 1e-9 * before.R &&
                            std::hypot(before.C.x - after.C.x, before.C.y - after.C.y) <= 1e-9 * before.R;
    if (!sameCircle) return after.U0;
  }
  return -1;
}

// The width of the bay between two lines: the narrower of its edges across its axis.
double BayWidth(const BayLine &a, const BayLine &b, double sign) {
  const Vec m = Unit({Unit(Sub(a.F, a.N)).x + Unit(Sub(b.F, b.N)).x, Unit(Sub(a.F, a.N)).y + Unit(Sub(b.F, b.N)).y});
  return std::min(sign * Cross(Sub(b.N, a.N), m), sign * Cross(Sub(b.F, a.F), m));
}

enum class StepResult { Ok, NoRoom, Tight };

// The first station after u at which the bay from the line at u is width wide, and its line. reach
// bounds the search.
StepResult Step(const Chain &chain, const Lay &lay, double u, const BayLine &from, double width, double reach,
                double *ub, BayLine *to) {
  if (!(width > 0)) {
    *ub = u, *to = from;
    return StepResult::Ok;
  }
  const double sine = std::fabs(std::sin(lay.Angle));
  const double sign = std::sin(lay.Angle) > 0 ? 1.0 : -1.0;
  const double guess = width / sine;
  // The width is found to 1e-10 of itself, or to what the coordinates hold: far from the origin a bay
  // exactly its width along a straight may measure a few nanometres short, and the search must not run
  // on past it (into a bend, where it found some other station).
  const double tol = kWidthTolerance * width +
                     1e-14 * (std::fabs(from.N.x) + std::fabs(from.N.y) + std::fabs(from.F.x) + std::fabs(from.F.y));
  BayLine line{};
  auto excess = [&](double x, bool *ok) {
    *ok = LineAt(chain, x, lay, &line);
    return *ok ? BayWidth(from, line, sign) - width : 0.0;
  };
  double lo = u, flo = -width, hi = u + guess;
  bool ok = true;
  double fhi = excess(hi, &ok);
  if (!ok) return StepResult::Tight;
  BayLine hiLine = line;
  while (fhi < -tol) {
    lo = hi, flo = fhi;
    hi = u + 2 * (hi - u);
    if (hi - u > reach + 2 * guess) return StepResult::NoRoom;
    fhi = excess(hi, &ok);
    if (!ok) return StepResult::Tight;
    hiLine = line;
  }
  // Bracketed secant (Illinois): hi always keeps the full width.
  int32_t lastSide = 0;
  for (int32_t i = 0; i < kWidthSteps && fhi > tol; ++i) {
    double x = lo - flo * (hi - lo) / (fhi - flo);
    if (!(x > lo && x < hi)) x = (lo + hi) / 2;
    const double fx = excess(x, &ok);
    if (!ok) return StepResult::Tight;
    if (fx >= -tol) {
      hi = x, fhi = fx, hiLine = line;
      if (lastSide == 1) flo /= 2;
      lastSide = 1;
    } else {
      lo = x, flo = fx;
      if (lastSide == -1) fhi /= 2;
      lastSide = -1;
    }
    if (hi - lo <= 1e-15 * (std::fabs(hi) + std::fabs(lo))) break;
  }
  // A station a hair short of a joint (within the rounding of the stations) is the joint itself when the
  // bay is its width there too: its far line then stands on the piece after the joint as it does wherever
  // the search lands on the joint's far side, so a kerb far out is laid as at home.
  const Piece &on = chain.PieceAt(hi);
  const size_t nextPiece = size_t(on.Index) + 1;
  if (nextPiece < chain.Pieces.size()) {
    const double joint = chain.Pieces[nextPiece].U0;
    const double tie = kFitTolerance * (std::fabs(hi) + guess);
    BayLine atJoint{};
    if (joint > hi && joint - hi <= tie && LineAt(chain, joint, lay, &atJoint) && BayWidth(from, atJoint, sign) - width >= -tol)
      hi = joint, hiLine = atJoint;
  }
  *ub = hi, *to = hiLine;
  return StepResult::Ok;
}

// Whether the bay between lines a and b is a convex quadrilateral turning one way (corners a.N, a.F, b.F,
// b.N). On the tight inside of an arc, or on the outside where a matched position is stretched for the
// inside, a far or row edge spanning a wide sweep turns back past a side line: the bay would fold in.
bool ConvexBay(const BayLine &a, const BayLine &b) {
  const sPoint q[4] = {a.N, a.F, b.F, b.N};
  double scale = 0;
  for (const sPoint &c : q) scale = std::max(scale, std::hypot(c.x - q[0].x, c.y - q[0].y));
  if (!(scale > 0)) return false;
  int32_t positive = 0, negative = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const Vec e0 = Unit(Sub(q[(i + 1) % 4], q[i])), e1 = Unit(Sub(q[(i + 2) % 4], q[(i + 1) % 4]));
    const double turn = Cross(e0, e1);
    if (turn > 1e-9) ++positive;
    else if (turn < -1e-9) ++negative;
  }
  return positive == 0 || negative == 0;
}

// Whether segment p-q properly crosses segment a-b (an end within eps of the other's line does not count).
bool Crosses(const sPoint &p, const sPoint &q, const sPoint &a, const sPoint &b, double eps) {
  return SegmentsCross(&p, &q, &a, &b, SegmentTie::Apart, eps);
}

// Whether the bays between lines a and b and between lines c and d share more than their edges: an edge
// of one properly crosses an edge of the other, or a corner of one lies inside the other by more than eps.
bool BaysOverlap(const BayLine &a, const BayLine &b, const BayLine &c, const BayLine &d, double eps) {
  const sPoint p[4] = {a.N, a.F, b.F, b.N}, q[4] = {c.N, c.F, d.F, d.N};
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 4; ++j)
      if (Crosses(p[i], p[(i + 1) % 4], q[j], q[(j + 1) % 4], eps)) return true;
  auto inside = [eps](const sPoint *quad, const sPoint &x) {
    int32_t positive = 0, negative = 0;
    for (int32_t i = 0; i < 4; ++i) {
      const Vec e = Sub(quad[(i + 1) % 4], quad[i]);
      const double len = std::hypot(e.x, e.y);
      if (!(len > 0)) continue;
      const double side = Cross(e, Sub(x, quad[i])) / len;
      if (side > eps) ++positive;
      else if (side < -eps) ++negative;
      else return false;
    }
    return positive == 0 || negative == 0;
  };
  for (int32_t i = 0; i < 4; ++i)
    if (inside(q, p[i]) || inside(p, q[i])) return true;
  return false;
}

// The end line of a side at a vertex: from the vertex out along the side's end-line direction.
struct EndLine {
  sPoint A, B;
};
EndLine EndLineOf(const ParkingRowDetails *row, const RowVertex *v, int32_t side, double reach) {
  double sinx = 0;
  const double direction = GetParkingVertexSideAngle(row, v, side, nullptr, &sinx);
  const double length = reach / std::max(std::fabs(sinx), 0.1);
  return {v->Point, {v->Point.x + length * std::cos(direction), v->Point.y + length * std::sin(direction), v->Point.z}};
}

// One run along the chain: a side on its own, both sides matched, or the centred sequence.
struct Slot {
  int32_t FirstSide;
  bool Alternate;
  double Start, End;
  bool Active = true;
  double Remembered = 0;
  int32_t Placed = 0;  // bays of the slot on the current piece
  int32_t PieceIndex = -1;
  int32_t Total = 0;
  int32_t StartShifts = 0;  // times the side's start was moved on past the start's end line
  bool HasLast = false;      // the side lines that start and end the slot's last bay
  BayLine LastFirst{}, Last{};
  int32_t ClearShifts = 0;  // times the slot's next bay was moved on clear of that line
  int32_t KerbShifts = 0;   // times the slot's next bay was moved on clear of the chain's kerb
  // Whether the side started again within the chain (after a piece too tight for it, or at a joint where
  // its lines turn) and has laid no bay since, and the times its first bay there was moved on clear of
  // the last bay before.
  bool HasRestart = false;
  int32_t RestartShifts = 0;
  // Whether the side's first bay after it started again was moved on, the last station it failed at,
  // and the times the moving on began again from there.
  bool Shifted = false;
  double FailedAt = 0;
  int32_t FreshRuns = 0;
  int32_t SideAt(int32_t count) const { return Alternate && count % 2 == 1 ? 1 - FirstSide : FirstSide; }
};

class ChainLayout {
 public:
  ChainLayout(ParkingRowDetails *row, RowVertex *first, RowVertex *last, int32_t mode, CurvedLayoutNotes *notes)
      : row_(row), first_(first), last_(last), mode_(mode), notes_(notes) {}

  int32_t Run() {
    if (!Build()) return 0;
    const bool centred = mode_ == 3 || mode_ == 6 || mode_ == 7;
    const bool matched = (mode_ == 1 || mode_ == 4 || mode_ == 5) && row_->Sides[0].Enabled && row_->Sides[1].Enabled;
    int32_t placed = 0;
    if (centred) {
      Slot s{mode_ == 7 ? 1 : 0, mode_ != 3, 0, 0};
      s.Start = std::max(StartOffset(0), StartOffset(1));
      s.End = chain_.Total - std::max(EndOffset(0), EndOffset(1));
      std::vector<Slot> slots{s};
      placed += Walk(slots, true);
    } else if (matched) {
      std::vector<Slot> slots{Slot{0, false, StartOffset(0), chain_.Total - EndOffset(0)},
                              Slot{1, false, StartOffset(1), chain_.Total - EndOffset(1)}};
      placed += Walk(slots, false);
    } else {
      for (int32_t side = 0; side < 2; ++side) {
        if (!row_->Sides[side].Enabled) continue;
        std::vector<Slot> slots{Slot{side, false, StartOffset(side), chain_.Total - EndOffset(side)}};
        placed += Walk(slots, false);
      }
    }
    if (notes_ && !notes_->TooTight) NoteTightArcs(centred);
    return placed;
  }

 private:
  // Whether an arc of the chain is too tight for a side's bays at all, whether or not the walk got to try
  // one there (islands and end lines may leave too little room for a first bay): a bay stepped from the
  // middle of the arc cannot be formed, or folds in. The row then says why the arc has no bays.
  void NoteTightArcs(bool centred) {
    for (int32_t side = 0; side < 2; ++side) {
      if (centred ? side == 1 && mode_ == 3 : !row_->Sides[side].Enabled) continue;
      const Lay lay = LayOf(side, centred);
      for (const Piece &pc : chain_.Pieces) {
        if (!pc.Arc) continue;
        const double mid = pc.U0 + pc.Length / 2;
        BayLine from{}, to{};
        double ub = mid;
        const bool tight = !LineAt(chain_, mid, lay, &from) ||
                           Step(chain_, lay, mid, from, width_[side], chain_.Total, &ub, &to) == StepResult::Tight ||
                           (ub > mid && !ConvexBay(from, to));
        if (tight) {
          notes_->TooTight = 1;
          return;
        }
      }
    }
  }

  bool Build() {
    double u = 0;
    int32_t index = 0;
    for (RowVertex *v = first_; v && v != last_; v = NextVertex(v)) {
      RowVertex *n = NextVertex(v);
      if (!n) break;
      Piece p;
      p.V = v;
      p.Index = index++;
      p.U0 = u;
      p.Start = v->Point;
      if (std::fabs(v->Bulge) > kFlatBulge &&
          ParkingArcOf(v->Point, n->Point, v->Bulge, &p.C, &p.R, &p.Sense, &p.Phi0)) {
        p.Arc = true;
        p.Length = p.R * 4 * std::fabs(std::atan(v->Bulge));
      } else {
        p.Dir = std::atan2(n->Point.y - v->Point.y, n->Point.x - v->Point.x);
        p.Length = std::hypot(n->Point.x - v->Point.x, n->Point.y - v->Point.y);
      }
      if (!(p.Length > 0) || !std::isfinite(p.Length)) return false;
      u += p.Length;
      chain_.Pieces.push_back(p);
    }
    chain_.Total = u;
    if (chain_.Pieces.empty()) return false;
    // The spread of the chain's heading along it (turns summed with their signs): a chain that never
    // turns through a right angle keeps its far-apart stretches apart, and its bays are not compared
    // with each other afterwards.
    double heading = chain_.At(0).Tau, least = heading, most = heading;
    for (const Piece &pc : chain_.Pieces) {
      heading += std::remainder(chain_.At(pc.U0).Tau - heading, GEN_TWO_PI);
      least = std::min(least, heading), most = std::max(most, heading);
      if (pc.Arc) heading += pc.Sense * pc.Length / pc.R;
      least = std::min(least, heading), most = std::max(most, heading);
    }
    mayMeetItself_ = !(most - least < GEN_HALF_PI);
    end_ = last_;
    p_ = mode_ == 3 || mode_ == 6 || mode_ == 7 ? 0.0 : GetRowPathDepth(row_);
    for (int32_t side = 0; side < 2; ++side) {
      ParkingBayDimensions dims{};
      GetParkingBayDimensions(row_, side, 0, 0, &dims);
      const double theta = row_->Sides[side].BayAngle;
      const bool oblique = std::fabs(std::fabs(theta) - GEN_HALF_PI) > 1e-6;
      depth_[side] = oblique ? std::fabs(dims.Length * std::sin(theta)) + std::fabs(dims.Width * std::cos(theta))
                             : dims.Length;
      width_[side] = dims.Width;
    }
    BuildKerbGrid();
    return true;
  }

  double StartOffset(int32_t side) const { return GetParkingSegmentStartOffset(row_, side, first_); }
  double EndOffset(int32_t side) const { return GetParkingSegmentEndOffset(row_, side, end_); }

  Lay LayOf(int32_t side, bool centred) const {
    const double sign = side == 0 ? 1.0 : -1.0;
    const double angle = row_->Sides[side].BayAngle;
    if (centred) {
      const double D = row_->Sides[0].SideDepth + row_->Sides[1].SideDepth;
      return {side, -sign * D / 2, sign * D / 2, angle, width_[side] / 2, true};
    }
    return {side, sign * p_, sign * (p_ + depth_[side]), angle, width_[side] / 2, false};
  }

  // The side starts again within the chain: its first bay there keeps clear of its last one.
  void RestartAt(Slot &s, const Lay &, double) const {
    s.HasRestart = true, s.RestartShifts = 0, s.Shifted = false, s.FreshRuns = 0;
  }

  // Which end line of the chain, if any, the edges of the bay between stations ua and ub cross. An end
  // line is looked at only by the bays that can reach it along the chain: a bay stands within reach of
  // its stations' kerb points, and those lie no nearer the chain's end along it than in plan. A bay
  // farther along meets the end line only where the chain comes back on itself (a loop closing on its
  // start): that is no end of the side's run, and bays laid over others there are left out afterwards.
  enum class EndCrossing { None, Start, End };
  EndCrossing CrossedEnd(const BayLine &a, const BayLine &b, double ua, double ub, const Lay &lay, bool centred) const {
    const double reach = 2 * (std::fabs(lay.Far) + std::fabs(lay.Near)) + width_[lay.Side] + p_;
    const double eps = 1e-9 * reach;
    const sPoint corners[4] = {a.N, a.F, b.F, b.N};
    for (const RowVertex *v : {first_, end_}) {
      const double along = v == first_ ? std::min(ua, ub) : chain_.Total - std::max(ua, ub);
      for (int32_t side = 0; side < 2; ++side) {
        if (!centred && side != lay.Side) continue;
        const EndLine e = EndLineOf(row_, v, side, reach);
        if (along > std::hypot(e.B.x - e.A.x, e.B.y - e.A.y) + reach) continue;
        for (int32_t i = 0; i < 4; ++i)
          if (Crosses(corners[i], corners[(i + 1) % 4], e.A, e.B, eps))
            return v == first_ ? EndCrossing::Start : EndCrossing::End;
      }
    }
    return EndCrossing::None;
  }

  // The chain's row line cut into bits no longer than a cell, filed by the cells their boxes cover, so
  // that a bay looks only at the kerb near it.
  void BuildKerbGrid() {
    double reach = 0, width = 0, sine = 1;
    for (int32_t side = 0; side < 2; ++side) {
      reach = std::max(reach, depth_[side] + p_), width = std::max(width, width_[side]);
      const double s = std::fabs(std::sin(row_->Sides[side].BayAngle));
      if (row_->Sides[side].Enabled && s > 0.1) sine = std::min(sine, s);
    }
    cell_ = reach / sine + 2 * width;
    if (!(cell_ > 0) || !std::isfinite(cell_)) return;
    for (size_t i = 0; i < chain_.Pieces.size(); ++i) {
      const Piece &pc = chain_.Pieces[i];
      const int32_t n = int32_t(std::clamp(std::ceil(pc.Length / cell_), 1.0, 1e6));
      for (int32_t k = 0; k < n; ++k) {
        const double u0 = pc.U0 + pc.Length * k / n, u1 = pc.U0 + pc.Length * (k + 1) / n;
        const sPoint a = chain_.At(u0).P, b = chain_.At(u1).P;
        // An arc cut to a cell's length bulges out of its chord's box by at most its sagitta.
        const double grow = pc.Arc ? std::min(pc.R, cell_) : 0;
        const int64_t x0 = CellOf(std::min(a.x, b.x) - grow), x1 = CellOf(std::max(a.x, b.x) + grow);
        const int64_t y0 = CellOf(std::min(a.y, b.y) - grow), y1 = CellOf(std::max(a.y, b.y) + grow);
        kerbBits_.push_back({u0, u1, int32_t(i)});
        for (int64_t x = x0; x <= x1; ++x)
          for (int64_t y = y0; y <= y1; ++y) kerbGrid_[Key(x, y)].push_back(int32_t(kerbBits_.size() - 1));
      }
    }
    seenBit_.assign(kerbBits_.size(), -1);
  }
  int64_t CellOf(double v) const { return int64_t(std::floor(v / cell_)); }
  static uint64_t Key(int64_t x, int64_t y) { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }

  // Whether the chain's row line, away from the stretch ua to ub that the bay stands on, crosses the bay
  // between lines a and b (or lies inside it).
  bool CrossesKerb(const BayLine &a, const BayLine &b, double ua, double ub, double *station) {
    if (kerbBits_.empty()) return false;
    const sPoint q[4] = {a.N, a.F, b.F, b.N};
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
    for (const sPoint &c : q) minX = std::min(minX, c.x), minY = std::min(minY, c.y), maxX = std::max(maxX, c.x), maxY = std::max(maxY, c.y);
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY)) return false;
    double area = 0;
    for (int32_t i = 0; i < 4; ++i) area += Cross(Sub(q[i], q[0]), Sub(q[(i + 1) % 4], q[0]));
    const double sense = area >= 0 ? 1 : -1, eps = 1e-6 * cell_, margin = 1e-6 * cell_;
    // How deep a point lies inside the bay's quadrilateral.
    auto inside = [&](const sPoint &p) {
      for (int32_t i = 0; i < 4; ++i) {
        const Vec e = Unit(Sub(q[(i + 1) % 4], q[i]));
        if (!(sense * Cross(e, Sub(p, q[i])) > eps)) return false;
      }
      return true;
    };
    ++serial_;
    const int64_t x0 = CellOf(minX), x1 = CellOf(maxX), y0 = CellOf(minY), y1 = CellOf(maxY);
    if (x1 - x0 > 64 || y1 - y0 > 64) return false;
    for (int64_t x = x0; x <= x1; ++x)
      for (int64_t y = y0; y <= y1; ++y) {
        const auto it = kerbGrid_.find(Key(x, y));
        if (it == kerbGrid_.end()) continue;
        for (int32_t bit : it->second) {
          if (seenBit_[size_t(bit)] == serial_) continue;
          seenBit_[size_t(bit)] = serial_;
          const KerbBit &k = kerbBits_[size_t(bit)];
          const Piece &pc = chain_.Pieces[size_t(k.Piece)];
          // The bit less the bay's own stretch: up to two parts.
          const double parts[2][2] = {{k.U0, std::min(k.U1, ua - margin)}, {std::max(k.U0, ub + margin), k.U1}};
          for (const auto &part : parts) {
            if (!(part[1] > part[0])) continue;
            const sPoint s0 = chain_.At(part[0]).P, s1 = chain_.At(part[1]).P;
            if (inside(s0) || inside(s1)) return *station = inside(s0) ? part[0] : part[1], true;
            for (int32_t i = 0; i < 4; ++i) {
              const sPoint &e0 = q[i], &e1 = q[(i + 1) % 4];
              if (!pc.Arc) {
                if (Crosses(e0, e1, s0, s1, eps)) return *station = (part[0] + part[1]) / 2, true;
                continue;
              }
              // The edge's crossings of the arc's circle that lie on this part of the arc.
              const Vec d = Sub(e1, e0), w = Sub(e0, pc.C);
              const double l2 = d.x * d.x + d.y * d.y;
              if (!(l2 > 0)) continue;
              const double half = (w.x * d.x + w.y * d.y) / l2, c = (w.x * w.x + w.y * w.y - pc.R * pc.R) / l2;
              const double disc = half * half - c;
              if (!(disc > 0)) continue;
              for (const double t : {-half - std::sqrt(disc), -half + std::sqrt(disc)}) {
                const double tm = eps / std::sqrt(l2);
                if (!(t > tm && t < 1 - tm)) continue;
                double turn = std::remainder(std::atan2(w.y + t * d.y, w.x + t * d.x) - pc.Phi0, GEN_TWO_PI) * pc.Sense;
                if (turn < 0) turn += GEN_TWO_PI;
                const double at = pc.U0 + pc.R * turn;
                if (at > part[0] + margin && at < part[1] - margin) return *station = at, true;
              }
            }
          }
        }
      }
    return false;
  }

  // The area between the chord of a side's kerb line (the row line offset by the side's Near) from
  // station ua to ub and that line itself: the polygon of its ends and the joints between, with the
  // segment each arc adds beyond its chord.
  double Sliver(const Lay &lay, double ua, double ub) const {
    auto kerbPoint = [&](double u) {
      const Station st = chain_.At(u);
      return sPoint{st.P.x - lay.Near * std::sin(st.Tau), st.P.y + lay.Near * std::cos(st.Tau), st.P.z};
    };
    std::vector<sPoint> corners{kerbPoint(ua)};
    double segments = 0;
    // From the piece holding ua on: a long chain is not walked from its start for every bay.
    for (size_t i = size_t(chain_.PieceAt(ua).Index); i < chain_.Pieces.size() && chain_.Pieces[i].U0 < ub; ++i) {
      const Piece &pc = chain_.Pieces[i];
      const double s0 = std::max(ua, pc.U0), s1 = std::min(ub, pc.U0 + pc.Length);
      if (!(s1 > s0)) continue;
      if (s0 > ua) corners.push_back(kerbPoint(s0));
      if (pc.Arc) {
        // Anticlockwise round its centre, an arc bulges to the right of its chord.
        const double r = std::max(0.0, pc.R - pc.Sense * lay.Near), turn = (s1 - s0) / pc.R;
        segments += pc.Sense * r * r / 2 * (turn - std::sin(turn));
      }
    }
    corners.push_back(kerbPoint(ub));
    double area = 0;
    for (size_t i = 0; i < corners.size(); ++i) {
      const sPoint &a = corners[i], &b = corners[(i + 1) % corners.size()];
      area += Cross(Sub(a, corners[0]), Sub(b, corners[0]));
    }
    return std::fabs(area / 2 + segments);
  }

  // The bays of the slots along the chain, position by position.
  int32_t Walk(std::vector<Slot> &slots, bool centred) {
    const double minTotal = ParkingMinBayTotal(row_);
    double u = slots.front().Start;
    for (const Slot &s : slots) u = std::min(u, s.Start);
    int32_t placed = 0;
    for (int32_t guard = 0; guard < kMostBays; ++guard) {
      // The sides taking this position.
      std::vector<size_t> taking;
      for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].Active && u >= slots[i].Start - kFitTolerance * width_[slots[i].FirstSide]) taking.push_back(i);
      if (taking.empty()) {
        double later = HUGE_VAL;
        for (const Slot &s : slots)
          if (s.Active && s.Start > u) later = std::min(later, s.Start);
        if (!std::isfinite(later)) break;
        u = later;
        continue;
      }
      const Piece &piece = chain_.PieceAt(std::max(0.0, u));
      struct Candidate {
        size_t Slot;
        Lay L;
        ZonedBay Z;
        double Kept;
        int32_t K;
        double Reach = 0;  // the candidate's own station from the last step
      };
      std::vector<Candidate> cands;
      for (size_t i : taking) {
        Slot &s = slots[i];
        if (s.PieceIndex != piece.Index) s.PieceIndex = piece.Index, s.Placed = 0;
        const int32_t side = s.SideAt(s.Total);
        const int32_t k = s.Alternate ? (s.Placed + 2) / 2 : s.Placed + 1;
        double kept = s.Remembered;
        const ZonedBay z = ZoneBay(row_, side, piece.V->Number, k, &kept);
        const double total = z.Dims.KerbWidth + z.A + z.B;
        if (!std::isfinite(total) || total < minTotal) {
          s.Active = false;
          continue;
        }
        cands.push_back({i, LayOf(side, centred), z, kept, k, u});
      }
      if (cands.empty()) continue;
      // Steps every candidate by its own width from a common station; the position takes the farthest.
      // With `whole`, a bay (or its leading zone) may not run over a joint where the side's lines turn at
      // once: the width search would find a station past it where the narrower edge is wide enough and
      // the other many times the bay's width (a straight running tangentially into the inside of an arc
      // laid one 16 m bay across the joint). The side starts again at the joint instead.
      auto stepAll = [&](double from, auto widthOf, double *to, bool whole) {
        double best = from;
        for (size_t c = 0; c < cands.size();) {
          Slot &s = slots[cands[c].Slot];
          const double sine = std::fabs(std::sin(cands[c].L.Angle));
          BayLine line{}, next{};
          double ub = from;
          StepResult r = LineAt(chain_, from, cands[c].L, &line) ? StepResult::Ok : StepResult::Tight;
          if (r == StepResult::Ok)
            r = Step(chain_, cands[c].L, from, line, widthOf(cands[c], sine), s.End - from, &ub, &next);
          if (r == StepResult::Tight) {
            // The side cannot stand on this piece (the inside of too tight an arc): it goes on after it.
            if (notes_) notes_->TooTight = 1;
            const Piece &tight = chain_.PieceAt(std::max(0.0, from));
            double after = tight.U0 + tight.Length;
            if (!(after > from)) after = from + width_[cands[c].L.Side];
            s.Start = std::max(s.Start, after);
            RestartAt(s, cands[c].L, s.Start);
            s.Remembered = 0;
            if (s.Start >= s.End) s.Active = false;
          } else if (r != StepResult::Ok) {
            // No station on reaches the width from this line: where the side's lines turn at a joint
            // ahead (a straight running into the inside of an arc, its last line leaning over the arc's),
            // the side starts again at the joint rather than giving up the rest of the chain.
            const double joint = whole ? LineJointBetween(chain_, cands[c].L, from, s.End) : -1;
            if (joint > from) {
              s.Start = std::max(s.Start, joint);
              RestartAt(s, cands[c].L, s.Start);
              s.Remembered = 0;
              if (s.Start >= s.End) s.Active = false;
            } else {
              s.Active = false;
            }
          }
          if (r == StepResult::Ok && whole) {
            const double joint =
                LineJointBetween(chain_, cands[c].L, from, ub, kFitTolerance * (std::fabs(ub) + width_[cands[c].L.Side]));
            if (joint > from) {
              s.Start = std::max(s.Start, joint);
              RestartAt(s, cands[c].L, s.Start);
              s.Remembered = 0;
              if (s.Start >= s.End) s.Active = false;
              r = StepResult::NoRoom;
            }
          }
          if (r != StepResult::Ok) {
            cands.erase(cands.begin() + long(c));
            continue;
          }
          cands[c].Reach = ub;
          best = std::max(best, ub);
          ++c;
        }
        // Matched sides stand on common stations, the farthest any of them needs: a side whose own step
        // kept short of a joint where its lines turn would span it at the common station, its bay pinched
        // at one end (a 60-degree inside bay beside a 45-degree outside one, half its width at the far
        // line). That side starts again at the joint, and the position is as far as the others need.
        for (bool again = whole && cands.size() > 1; again;) {
          again = false;
          for (size_t c = 0; c < cands.size(); ++c) {
            Slot &s = slots[cands[c].Slot];
            const double tie = kFitTolerance * (std::fabs(best) + width_[cands[c].L.Side]);
            const double joint = LineJointBetween(chain_, cands[c].L, from, best, tie);
            if (!(joint > from)) continue;
            s.Start = std::max(s.Start, joint);
            RestartAt(s, cands[c].L, s.Start);
            s.Remembered = 0;
            if (s.Start >= s.End) s.Active = false;
            cands.erase(cands.begin() + long(c));
            best = from;
            for (const Candidate &k : cands) best = std::max(best, k.Reach);
            again = cands.size() > 1;
            break;
          }
        }
        *to = best;
        return !cands.empty();
      };
      double ua = u, ub = u, uc = u;
      if (!stepAll(u, [](const Candidate &c, double sine) { return c.Z.A * sine; }, &ua, true)) continue;
      if (!stepAll(ua, [](const Candidate &c, double) { return c.Z.Dims.Width; }, &ub, true)) continue;
      // A side whose range ends before the position's far line, or whose bay would cross an end line,
      // is done.
      std::vector<std::pair<BayLine, BayLine>> lines(cands.size());
      const bool single = slots.size() == 1;
      for (size_t c = 0; c < cands.size();) {
        Slot &s = slots[cands[c].Slot];
        BayLine a{}, b{};
        // The side starts a little later (each try of one kind twice as far on as the last) and this
        // bay is dropped; a side with no room left ends.
        const double fine = 1e-4 * width_[cands[c].L.Side];
        const auto StartLater = [&](int32_t *shifts) {
          if (s.HasRestart) s.Shifted = true, s.FailedAt = u;
          s.Start = std::max(s.Start, u) + width_[cands[c].L.Side] * std::ldexp(1.0, *shifts - 10);
          ++*shifts;
          s.Remembered = 0;
          if (s.Start >= s.End) s.Active = false;
          cands.erase(cands.begin() + long(c));
          lines.erase(lines.begin() + long(c));
        };
        const bool inRange = ub <= s.End + kFitTolerance * width_[cands[c].L.Side] &&
                             LineAt(chain_, ua, cands[c].L, &a) && LineAt(chain_, ub, cands[c].L, &b);
        const EndCrossing crossing = inRange ? CrossedEnd(a, b, ua, ub, cands[c].L, centred) : EndCrossing::None;
        if (crossing == EndCrossing::Start && s.StartShifts < kStartShifts) {
          // The kerb offsets place the first bay as on a straight; on a curve its lines lean otherwise
          // and its corner may reach back over the start's end line. The side starts a little later
          // (each try twice as far on) rather than giving up its whole run.
          StartLater(&s.StartShifts);
          continue;
        }
        // Only where the side started again can its first line cross the last one: stepped bays share
        // their lines.
        const double reachEps = 1e-9 * (std::fabs(cands[c].L.Far) + std::fabs(cands[c].L.Near));
        const bool crossesLast = inRange && s.HasLast && s.HasRestart && Crosses(a.N, a.F, s.Last.N, s.Last.F, reachEps);
        // Where a side starts again within the chain its first bay stands on the kerb at or past the
        // restart and may lean back over the piece it could not stand on, as the last bay before it leans
        // forward over the next piece the other way along the kerb: a row and its mirror image hold the
        // same bays. It only keeps clear of the side's last bay (and, below, of the kerb). A centred bay
        // stands across the row line, leaning back on one side as far as forward on the other: its lines
        // cross the row at or past the restart whichever way they lean.
        const double overlapEps = 1e-7 * (std::fabs(cands[c].L.Far) + std::fabs(cands[c].L.Near) + width_[cands[c].L.Side]);
        if (inRange && !centred && s.HasRestart && s.HasLast && s.RestartShifts < kClearShifts &&
            BaysOverlap(a, b, s.LastFirst, s.Last, overlapEps)) {
          StartLater(&s.RestartShifts);
          continue;
        }
        double across = 0;
        if (inRange && CrossesKerb(a, b, ua, ub, &across)) {
          // Kerb farther along the chain than a bay reaches is the row coming back on itself: the row
          // says bays were left out. (Kerb within reach is a bend too tight for the bay before it.)
          if (notes_ && std::min(std::fabs(across - ua), std::fabs(across - ub)) > 2 * cell_) notes_->ComesBack = 1;
          // The bay reaches across the chain's own kerb elsewhere (the far corner of a straight's last
          // bay before a tight bend, a bay of a loop whose later run comes back across it): it is not
          // laid, and the side tries a little later (each try twice as far on) until it is clear.
          if (s.KerbShifts < kClearShifts) {
            StartLater(&s.KerbShifts);
          } else {
            s.Active = false;
            cands.erase(cands.begin() + long(c));
            lines.erase(lines.begin() + long(c));
          }
          continue;
        }
        if (crossesLast && s.ClearShifts < kClearShifts) {
          // Past a joint where the lines turn towards those behind, the first line there crosses the last
          // bay's: the side starts a little later (each try twice as far on) until its line is clear.
          StartLater(&s.ClearShifts);
          continue;
        }
        if (!inRange && single && s.HasRestart && s.Shifted && s.FreshRuns < kClearShifts &&
            u - s.FailedAt > fine) {
          // The last doubling step carried the side's first bay past its room: it moves on again from
          // the station it last failed at, by small steps.
          ++s.FreshRuns;
          s.Start = s.FailedAt + width_[cands[c].L.Side] * std::ldexp(1.0, -10);
          s.RestartShifts = 1, s.ClearShifts = s.KerbShifts = 0;
          s.Remembered = 0;
          cands.erase(cands.begin() + long(c));
          lines.erase(lines.begin() + long(c));
          continue;
        }
        if (!inRange || crossing != EndCrossing::None || crossesLast) {
          s.Active = false;
          cands.erase(cands.begin() + long(c));
          lines.erase(lines.begin() + long(c));
          continue;
        }
        lines[c] = {a, b};
        ++c;
      }
      // A side moving on again from a station it failed at takes its position there, behind the last one.
      if (single && cands.empty() && slots[0].Active && slots[0].Start < u) u = slots[0].Start;
      if (cands.empty()) continue;
      // A side whose bay here would fold in cannot stand on the arc it spans: it goes on after the arc,
      // and the position is found again without it (a matched position was as wide as that side needed).
      // Where the inside folds, a matched outside bay stretched to its lines may fold too: only the
      // inside gives way then, and the outside is stepped again on its own.
      const Piece &spanned = chain_.PieceAt(std::max(0.0, (ua + ub) / 2));
      auto inside = [&](const Lay &l) { return spanned.Arc && spanned.R - spanned.Sense * l.Far < spanned.R - spanned.Sense * l.Near; };
      std::vector<bool> folds(cands.size(), false);
      bool insideFolds = false;
      for (size_t c = 0; c < cands.size(); ++c) {
        folds[c] = !ConvexBay(lines[c].first, lines[c].second);
        insideFolds = insideFolds || (folds[c] && inside(cands[c].L));
      }
      if (insideFolds)
        for (size_t c = 0; c < cands.size(); ++c) folds[c] = folds[c] && inside(cands[c].L);
      bool folded = false;
      for (size_t c = 0; c < cands.size(); ++c) {
        if (!folds[c]) continue;
        Slot &s = slots[cands[c].Slot];
        if (notes_) notes_->TooTight = 1;
        double after = chain_.PieceAt(std::max(0.0, ub)).U0 + chain_.PieceAt(std::max(0.0, ub)).Length;
        for (const Piece &pc : chain_.Pieces)
          if (pc.Arc && pc.U0 < ub && pc.U0 + pc.Length > ua) {
            after = pc.U0 + pc.Length;
            break;
          }
        if (!(after > u)) after = u + width_[cands[c].L.Side];
        s.Start = std::max(s.Start, after);
        RestartAt(s, cands[c].L, s.Start);
        s.Remembered = 0;
        if (s.Start >= s.End) s.Active = false;
        folded = true;
      }
      if (folded) continue;
      const Piece &home = chain_.PieceAt(std::max(0.0, ua));
      for (size_t c = 0; c < cands.size(); ++c) {
        Slot &s = slots[cands[c].Slot];
        ParkingBayDetails *bay = CreateParkingBayDetails(row_);
        if (!bay) return placed;
        const BayLine *ends[2] = {&lines[c].first, &lines[c].second};
        for (int32_t e = 0; e < 2; ++e) {
          bay->Ends[e].Point = ends[e]->N;
          bay->Ends[e].Length = std::hypot(ends[e]->F.x - ends[e]->N.x, ends[e]->F.y - ends[e]->N.y);
          bay->Ends[e].Angle = std::atan2(ends[e]->F.y - ends[e]->N.y, ends[e]->F.x - ends[e]->N.x);
        }
        SetParkingBayPlace(bay, row_, home.V, cands[c].L.Side, cands[c].K, cands[c].Z);
        if (notes_ && mayMeetItself_) notes_->Stations.push_back({bay, ua, ub, centred ? 0.0 : Sliver(cands[c].L, ua, ub)});
        s.Remembered = cands[c].Kept;
        s.HasLast = true, s.LastFirst = lines[c].first, s.Last = lines[c].second, s.ClearShifts = 0, s.KerbShifts = 0, s.HasRestart = false;
        s.Shifted = false;
        ++s.Placed, ++s.Total, ++placed;
      }
      if (!stepAll(ub, [](const Candidate &c, double sine) { return c.Z.B * sine; }, &uc, false)) uc = ub;
      u = uc;
    }
    return placed;
  }

  ParkingRowDetails *row_;
  RowVertex *first_, *last_, *end_ = nullptr;
  int32_t mode_;
  CurvedLayoutNotes *notes_;
  Chain chain_;
  double p_ = 0;
  double depth_[2] = {0, 0}, width_[2] = {0, 0};
  bool mayMeetItself_ = false;  // the chain turns through a right angle or more
  // The chain's row line in bits filed by cell (BuildKerbGrid).
  struct KerbBit {
    double U0, U1;
    int32_t Piece;
  };
  std::vector<KerbBit> kerbBits_;
  std::unordered_map<uint64_t, std::vector<int32_t>> kerbGrid_;
  std::vector<int64_t> seenBit_;
  int64_t serial_ = 0;
  double cell_ = 0;
};

}  // namespace

bool ParkingArcOf(const sPoint &start, const sPoint &end, double bulge, sPoint *centre, double *radius,
                  double *sense, double *startAngle) {
  const double c = std::hypot(end.x - start.x, end.y - start.y);
  if (bulge == 0 || !(c > 0) || !std::isfinite(bulge)) return false;
  const Vec u{(end.x - start.x) / c, (end.y - start.y) / c}, left{-u.y, u.x};
  const double h = c * (1 - bulge * bulge) / (4 * bulge);
  const sPoint m{(start.x + end.x) / 2, (start.y + end.y) / 2, start.z};
  *centre = {m.x + h * left.x, m.y + h * left.y, start.z};
  *radius = std::fabs(c * (1 + bulge * bulge) / (4 * bulge));
  *sense = bulge > 0 ? 1.0 : -1.0;
  *startAngle = std::atan2(start.y - centre->y, start.x - centre->x);
  return std::isfinite(*radius) && *radius > 0;
}

bool IsParkingVertexJoinTangential(const ParkingVertexDetails *vertex, double *prevDistance, double *nextDistance) {
  const RowVertex *prev = PrevVertex(vertex), *next = NextVertex(vertex);
  if (!vertex || !prev || !next) return false;
  if (prevDistance) *prevDistance = Distance2D(&prev->Point, &vertex->Point);
  if (nextDistance) *nextDistance = Distance2D(&vertex->Point, &next->Point);
  return PolylineVertexJoinTangentialSPoint(&prev->Point, &vertex->Point, &next->Point, prev->Bulge, vertex->Bulge);
}

int32_t LayoutCurvedChain(ParkingRowDetails *row, ParkingVertexDetails *first, ParkingVertexDetails *last,
                          int32_t mode, CurvedLayoutNotes *notes) {
  if (!row || !first || first == last) return 0;
  return ChainLayout(row, first, last, mode, notes).Run();
}

