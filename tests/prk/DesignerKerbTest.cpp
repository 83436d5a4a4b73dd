// Parking rows on the kerbs designers draw, checked by geometry worked out here: straights joined by
// bends, straights running into the inside of a bend, tight corners, loops and kerbs that turn back, in
// every layout mode, in metre, millimetre, foot and micrometre drawings, turned, moved far from the
// origin and mirrored. Each
// bay is its standard's width at its narrow end, no two bays overlap, no bay reaches across a kerb line,
// every drawn point lies within the row's reach of its kerb and no stretch of line is drawn twice.
#include "ParkingFixture.h"

#include "prk/PRK_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
// The built-in standard's bay width, in metres.
constexpr double kWidth = 2.4;

struct P2 {
  double x, y;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator*(double s, P2 a) { return {s * a.x, s * a.y}; }
double Dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double Cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
double Norm(P2 a) { return std::hypot(a.x, a.y); }

// A kerb as a designer types it, in metres: vertices with the bulge of the segment that starts there.
using Vertices = std::vector<std::tuple<double, double, double>>;

Vertices ParseKerb(const std::string &text) {
  Vertices out;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ';')) {
    double x = 0, y = 0, b = 0;
    char c1 = 0, c2 = 0;
    std::stringstream v(item);
    v >> x >> c1 >> y >> c2 >> b;
    out.push_back({x, y, b});
  }
  return out;
}

// A piece of the kerb in metres in the row's own frame: a straight A-B or an arc about C.
struct Piece {
  bool Arc = false;
  P2 A{}, B{}, C{};
  double R = 0, A0 = 0, Sweep = 0;
  double Length() const { return Arc ? R * std::fabs(Sweep) : Norm(B - A); }
  P2 At(double t) const {
    if (!Arc) return A + t * (B - A);
    const double a = A0 + t * Sweep;
    return {C.x + R * std::cos(a), C.y + R * std::sin(a)};
  }
};

std::vector<Piece> PiecesOf(const Vertices &v) {
  std::vector<Piece> out;
  for (size_t i = 0; i + 1 < v.size(); ++i) {
    const auto [x0, y0, bulge] = v[i];
    const auto [x1, y1, unused] = v[i + 1];
    Piece p;
    p.A = {x0, y0}, p.B = {x1, y1};
    if (bulge != 0) {
      // The centre lies c (1 - b^2) / 4b to the left of the chord's middle.
      const P2 d = p.B - p.A;
      const double c = Norm(d), h = c * (1 - bulge * bulge) / (4 * bulge);
      p.Arc = true;
      p.C = {(x0 + x1) / 2 - h * d.y / c, (y0 + y1) / 2 + h * d.x / c};
      p.R = Norm(p.A - p.C);
      p.A0 = std::atan2(p.A.y - p.C.y, p.A.x - p.C.x);
      p.Sweep = 4 * std::atan(bulge);
    }
    out.push_back(p);
  }
  return out;
}

// A drawing unit: how many drawing units a metre is, and the row's factor from stored micrometres.
struct DrawingUnit {
  const char *Name;
  double PerMetre;
};
constexpr DrawingUnit kMetre{"m", 1}, kMillimetre{"mm", 1000}, kFoot{"ft", 1 / 0.3048};

// The frame of a row: its kerb mirrored (across its own x axis) when asked, turned and moved, in drawing
// units. A mirrored kerb's arcs turn the other way, so its bulges change sign; its side 0 lies on the
// frame's right.
struct Place {
  DrawingUnit U;
  double X, Y, Turn;
  bool Mirror = false;
  sPoint World(P2 metres) const {
    const double x = metres.x * U.PerMetre, y = (Mirror ? -metres.y : metres.y) * U.PerMetre;
    return {X + x * std::cos(Turn) - y * std::sin(Turn), Y + x * std::sin(Turn) + y * std::cos(Turn), 0};
  }
  P2 Local(const sPoint &p) const {
    const double dx = p.x - X, dy = p.y - Y;
    const double y = (-dx * std::sin(Turn) + dy * std::cos(Turn)) / U.PerMetre;
    return {(dx * std::cos(Turn) + dy * std::sin(Turn)) / U.PerMetre, Mirror ? -y : y};
  }
  double Bulge(double b) const { return Mirror ? -b : b; }
  double LocalAngle(double a) const { return Mirror ? Turn - a : a - Turn; }
};

// A bay in metres in the row's frame: row corners R0, R1, far corners F0, F1.
struct BayShape {
  P2 R0, F0, F1, R1;
  const ParkingBayDetails *Bay;
};

P2 FarOf(const ParkingBayEnd &e, const Place &at) {
  return at.Local({e.Point.x + e.Length * std::cos(e.Angle), e.Point.y + e.Length * std::sin(e.Angle), 0});
}

std::vector<BayShape> ShapesOf(const ParkingRowDetails *row, const Place &at) {
  std::vector<BayShape> out;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    out.push_back({at.Local(b->Ends[0].Point), FarOf(b->Ends[0], at), FarOf(b->Ends[1], at), at.Local(b->Ends[1].Point), b});
  return out;
}

// The narrow end of a bay: the narrower of its row edge and far edge, each measured across the bay's
// axis (the mean direction of its two side lines), and the wider.
std::pair<double, double> NarrowAndWide(const BayShape &s) {
  const P2 d0 = (1 / Norm(s.F0 - s.R0)) * (s.F0 - s.R0), d1 = (1 / Norm(s.F1 - s.R1)) * (s.F1 - s.R1);
  P2 axis = d0 + d1;
  axis = (1 / Norm(axis)) * axis;
  const double row = std::fabs(Cross(s.R1 - s.R0, axis)), far = std::fabs(Cross(s.F1 - s.F0, axis));
  return {std::min(row, far), std::max(row, far)};
}

using Poly = std::vector<P2>;
double SignedArea(const Poly &p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
  return a / 2;
}
Poly Ccw(Poly p) {
  if (SignedArea(p) < 0) std::reverse(p.begin(), p.end());
  return p;
}
bool Convex(const Poly &p) {
  for (size_t i = 0; i < p.size(); ++i)
    if (Cross(p[(i + 1) % p.size()] - p[i], p[(i + 2) % p.size()] - p[(i + 1) % p.size()]) < -1e-9) return false;
  return true;
}
// The area of a inside b (both anticlockwise, b convex).
double Shared(Poly a, const Poly &b) {
  for (size_t e = 0; e < b.size() && !a.empty(); ++e) {
    const P2 p = b[e], q = b[(e + 1) % b.size()];
    auto side = [&](P2 r) { return Cross(q - p, r - p); };
    Poly out;
    for (size_t i = 0; i < a.size(); ++i) {
      const P2 u = a[i], w = a[(i + 1) % a.size()];
      const double su = side(u), sw = side(w);
      if (su >= 0) out.push_back(u);
      if ((su >= 0) != (sw >= 0)) out.push_back(u + (su / (su - sw)) * (w - u));
    }
    a = out;
  }
  return a.size() < 3 ? 0 : std::fabs(SignedArea(a));
}
Poly QuadOf(const BayShape &s) { return Ccw({s.R0, s.F0, s.F1, s.R1}); }

// How deep a point lies inside a convex anticlockwise polygon (negative outside).
double Depth(const Poly &q, P2 p) {
  double d = HUGE_VAL;
  for (size_t i = 0; i < q.size(); ++i) {
    const P2 a = q[i], b = q[(i + 1) % q.size()];
    d = std::min(d, Cross(b - a, p - a) / Norm(b - a));
  }
  return d;
}

// How deep the kerb piece reaches into the bay between parameters t0 and t1: sampled every 2 cm, the
// deepest sample refined.
double Reach(const Piece &p, const Poly &q, double t0, double t1) {
  if (!(t1 > t0)) return -HUGE_VAL;
  // Coarse samples every 25 cm first: a point moves the depth by no more than its own move, so only
  // near samples within 25 cm of the bay can lead to a point inside it.
  const double coarse = 0.25, length = p.Length() * (t1 - t0);
  const int m = std::max(4, int(length / coarse));
  double best = -HUGE_VAL, at = t0;
  for (int k = 0; k <= m;) {
    const double tk = t0 + (t1 - t0) * k / m;
    const double dk = Depth(q, p.At(tk));
    if (dk > best) best = dk, at = tk;
    // The samples within -dk less a step of this one lie deeper outside than a step: they are skipped.
    const int next = k + int(std::clamp(std::floor((-dk - length / m) / (length / m)), 1.0, double(m) + 1));
    if (dk < -length / m) {
      k = next;
      continue;
    }
    ++k;
    // Every 2 cm about this sample.
    const double a = std::max(t0, tk - (t1 - t0) / m), b = std::min(t1, tk + (t1 - t0) / m);
    const int n = std::max(4, int(p.Length() * (b - a) / 0.02));
    for (int i = 0; i <= n; ++i) {
      const double t = a + (b - a) * i / n, d = Depth(q, p.At(t));
      if (d > best) best = d, at = t;
    }
  }
  if (best < -1) return best;
  const double step = 0.02 / std::max(p.Length(), 1e-9);
  double lo = std::max(t0, at - step), hi = std::min(t1, at + step);
  for (int i = 0; i < 60; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (Depth(q, p.At(m1)) < Depth(q, p.At(m2))) lo = m1; else hi = m2;
  }
  return std::max(best, Depth(q, p.At((lo + hi) / 2)));
}

// The nearest point of a piece to q as its parameter.
double NearestOn(const Piece &p, P2 q) {
  if (!p.Arc) {
    const P2 d = p.B - p.A;
    return std::clamp(Dot(q - p.A, d) / Dot(d, d), 0.0, 1.0);
  }
  double a = std::remainder(std::atan2(q.y - p.C.y, q.x - p.C.x) - p.A0, 2 * kPi);
  if (p.Sweep < 0) a = -a;
  if (a < 0) a += 2 * kPi;
  const double s = std::fabs(p.Sweep);
  if (a <= s) return a / s;
  return a - s < 2 * kPi - a ? 1.0 : 0.0;
}

// Where along the kerb (piece index plus parameter) a point lies that stands within `near` of it: the
// station on each piece that comes that near (a point where a loop closes on itself lies both at the
// loop's start and at its end).
std::vector<double> StationsOf(const std::vector<Piece> &pieces, P2 q, double near) {
  std::vector<double> out;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const double t = NearestOn(pieces[i], q);
    if (Norm(pieces[i].At(t) - q) <= near) out.push_back(double(i) + t);
  }
  return out;
}

// The stretch of kerb a bay stands on, as stations from and to: of the stations of its two row corners,
// the two nearest each other along the kerb; -1 when a corner stands off it.
std::pair<double, double> StretchOf(const std::vector<Piece> &pieces, P2 e0, P2 e1, double near) {
  std::vector<double> start{0};
  for (const Piece &p : pieces) start.push_back(start.back() + p.Length());
  auto along = [&](double u) {
    const size_t k = std::min(size_t(u), pieces.size() - 1);
    return start[k] + (u - double(k)) * pieces[k].Length();
  };
  const std::vector<double> s0 = StationsOf(pieces, e0, near), s1 = StationsOf(pieces, e1, near);
  if (s0.empty() || s1.empty()) return {-1, -1};
  double best = HUGE_VAL, u0 = -1, u1 = -1;
  for (double a : s0)
    for (double b : s1)
      if (std::fabs(along(a) - along(b)) < best) best = std::fabs(along(a) - along(b)), u0 = std::min(a, b), u1 = std::max(a, b);
  return {u0, u1};
}

// The point of the line a-b nearest the kerb (where a centred bay's side line crosses the row line).
P2 KerbCrossing(const std::vector<Piece> &pieces, P2 a, P2 b) {
  auto gap = [&](double t) {
    const P2 q = a + t * (b - a);
    double d = HUGE_VAL;
    for (const Piece &p : pieces) d = std::min(d, Norm(p.At(NearestOn(p, q)) - q));
    return d;
  };
  double best = HUGE_VAL, at = 0;
  for (int i = 0; i <= 200; ++i)
    if (gap(i / 200.0) < best) best = gap(i / 200.0), at = i / 200.0;
  double lo = std::max(0.0, at - 0.005), hi = std::min(1.0, at + 0.005);
  for (int i = 0; i < 60; ++i) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (gap(m1) > gap(m2)) lo = m1; else hi = m2;
  }
  return a + ((lo + hi) / 2) * (b - a);
}

// What is wrong with a laid row, by geometry of the test's own.
struct Findings {
  int Bays = 0;
  double WidestNarrowEnd = 0;    // over the standard's width at the angle (the narrow end / W)
  double NarrowestNarrowEnd = HUGE_VAL;
  int Malformed = 0;             // a bay not a convex quadrilateral
  double MostShared = 0;         // square metres two bays share
  double DeepestAcross = 0;      // metres a kerb line reaches into a bay beyond its own kerb's sagitta
  std::string Worst;
  std::string WorstShared;       // the two bays that share most
};

Findings Inspect(const ParkingRowDetails *row, const Place &at, const Vertices &kerb, double footpath = 0) {
  const int32_t mode = GetParkingRowInterlockMode(row);
  const bool centred = mode == 3 || mode == 6 || mode == 7;
  Findings f;
  const std::vector<BayShape> shapes = ShapesOf(row, at);
  const std::vector<Piece> pieces = PiecesOf(kerb);
  f.Bays = int(shapes.size());
  std::vector<Poly> quads;
  std::vector<double> sliver;
  for (const BayShape &s : shapes) {
    const Poly q = QuadOf(s);
    quads.push_back(q);
    sliver.push_back(0);
    if (!Convex(q) || !(std::fabs(SignedArea(q)) > 0)) {
      ++f.Malformed;
      continue;
    }
    const auto [narrow, wide] = NarrowAndWide(s);
    f.WidestNarrowEnd = std::max(f.WidestNarrowEnd, narrow / kWidth);
    f.NarrowestNarrowEnd = std::min(f.NarrowestNarrowEnd, narrow / kWidth);
    // The kerb between the bay's own row corners (the points where its side lines cross the row line in
    // a centred row) bulges into it on the outside of a bend: only the rest of the kerb is looked at.
    const P2 e0 = centred ? KerbCrossing(pieces, s.R0, s.F0) : s.R0, e1 = centred ? KerbCrossing(pieces, s.R1, s.F1) : s.R1;
    const auto [u0, u1] = StretchOf(pieces, e0, e1, footpath + 0.001);
    if (u0 >= 0 && !centred) {
      Poly cut{e0};
      // Every 2 cm along the kerb (a station's whole part is the piece, its fraction the piece's parameter).
      for (double u = u0; u < u1;) {
        const size_t k = std::min(size_t(u), pieces.size() - 1);
        cut.push_back(pieces[k].At(u - double(k)));
        u += 0.02 / std::max(pieces[k].Length(), 0.02);
      }
      cut.push_back(e1);
      sliver.back() = std::fabs(SignedArea(cut));
    }
    // A piece that keeps farther from the bay's middle than its farthest corner stays outside it.
    P2 middle{0, 0};
    for (const P2 &c : q) middle = middle + 0.25 * c;
    double corner = 0;
    for (const P2 &c : q) corner = std::max(corner, Norm(c - middle));
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (Norm(pieces[i].At(NearestOn(pieces[i], middle)) - middle) > corner) continue;
      double d = -HUGE_VAL;
      if (u0 < 0) {
        d = Reach(pieces[i], q, 0, 1);
      } else {
        d = std::max(Reach(pieces[i], q, 0, std::min(1.0, u0 - double(i))),
                     Reach(pieces[i], q, std::max(0.0, u1 - double(i)), 1));
      }
      // Interlocked bays (a herringbone row) reach across the row line into the other side's teeth by
      // half their width's lean.
      const ParkingRowSideDetails *sd = s.Bay->Side;
      if (sd && sd->Interlocked) d -= kWidth * sd->CosBayAngle / 2;
      if (d - 0.001 > f.DeepestAcross) {
        f.DeepestAcross = d - 0.001;
        std::ostringstream w;
        w << "bay v" << s.Bay->VertexNumber << " s" << s.Bay->SideDetailsID << " k" << s.Bay->VertexBayNumber
          << " corners (" << s.R0.x << "," << s.R0.y << ") (" << s.F0.x << "," << s.F0.y << ") (" << s.F1.x << ","
          << s.F1.y << ") (" << s.R1.x << "," << s.R1.y << ") piece " << i;
        f.Worst = w.str();
      }
    }
  }
  // Two bays either side of a bend share the sliver between the kerb and their row edges (a bay is taken
  // as the quadrilateral of its corners): that much is allowed between bays of the two sides.
  for (size_t i = 0; i < quads.size(); ++i)
    for (size_t j = i + 1; j < quads.size(); ++j) {
      if (!Convex(quads[i]) || !Convex(quads[j])) continue;
      bool apart = false;
      for (int axis = 0; axis < 2 && !apart; ++axis) {
        double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int k = 0; k < 2; ++k)
          for (const P2 &c : quads[k == 0 ? i : j]) {
            const double v = axis == 0 ? c.x : c.y;
            lo[k] = std::min(lo[k], v), hi[k] = std::max(hi[k], v);
          }
        apart = hi[0] < lo[1] || hi[1] < lo[0];
      }
      if (apart) continue;
      const double allowed = shapes[i].Bay->SideDetailsID != shapes[j].Bay->SideDetailsID ? 1.01 * (sliver[i] + sliver[j]) : 0;
      const double shared = Shared(quads[i], quads[j]) - allowed;
      if (shared > f.MostShared) {
        f.MostShared = shared;
        std::ostringstream w;
        for (size_t k : {i, j}) {
          const BayShape &b = shapes[k];
          w << "bay v" << b.Bay->VertexNumber << " s" << b.Bay->SideDetailsID << " k" << b.Bay->VertexBayNumber << " corners ("
            << b.R0.x << "," << b.R0.y << ") (" << b.F0.x << "," << b.F0.y << ") (" << b.F1.x << "," << b.F1.y << ") ("
            << b.R1.x << "," << b.R1.y << ")" << (k == i ? " and " : "");
        }
        f.WorstShared = w.str();
      }
    }
  return f;
}

// The primitives of the row as drawn.
std::vector<RecordedPrimitive> DrawnRow(ParkingRowDetails *row) {
  RecordedPrimitives().clear();
  auto c = std::make_unique<DoFuncData>();
  c->Callback = RecordPrimitive;
  EXPECT_EQ(DrawParkingRow(row, c.get()), 1);
  ReleaseReportMemory(c.get());
  return RecordedPrimitives();
}

// The farthest any drawn point lies from the kerb, in metres.
double FarthestDrawn(const std::vector<RecordedPrimitive> &drawn, const Place &at, const Vertices &kerb,
                     std::string *what = nullptr) {
  const std::vector<Piece> pieces = PiecesOf(kerb);
  double farthest = 0;
  int32_t element = 0;
  auto take = [&](const sPoint &w, double grow) {
    const P2 q = at.Local(w);
    double d = HUGE_VAL;
    for (const Piece &p : pieces) d = std::min(d, Norm(p.At(NearestOn(p, q)) - q));
    if (d + grow / at.U.PerMetre > farthest) {
      farthest = d + grow / at.U.PerMetre;
      if (what) {
        std::ostringstream w;
        w << "element " << element << " at (" << q.x << "," << q.y << ")";
        *what = w.str();
      }
    }
  };
  for (const RecordedPrimitive &p : drawn) {
    element = p.element;
    for (const sPoint &q : p.points) take(q, 0);
    if (p.kind == DOFUNC_Arc)
      for (const sPoint &q : p.arcPoints) take(q, 0);
    if (p.kind == DOFUNC_Circle) take(p.centre, p.radius);
    if (p.kind == DOFUNC_Text) take(p.position, 0);
  }
  return farthest;
}

// How much line the drawing holds twice, in metres: straight pieces of polylines (a closed one with its
// closing edge) of one element and attribute type that lie on one line (or, lines other than hatching a
// decimetre long or more, within 2 mm of one) and overlap along it, and arcs
// of one circle that overlap round it. (The row definition line is construction geometry of its own: a
// bay's base line may lie on it; fittings are left out.) `worst` describes the longest.
double DrawnTwice(const std::vector<RecordedPrimitive> &drawn, const Place &at, std::string *worst = nullptr) {
  struct Seg {
    int32_t Key[2];
    P2 A, B;
  };
  std::vector<Seg> segs;
  struct ArcPiece {
    int32_t Key[2];
    P2 C;
    double R, A0, A1;  // anticlockwise from A0 to A1
  };
  std::vector<ArcPiece> arcs;
  for (const RecordedPrimitive &p : drawn) {
    if (p.element == PRKEL_RowDefinitionLine) continue;
    // Fittings (wheel stops, posts, meters) are boxes of their own: two bays' may stand close.
    if (p.element >= PRKEL_WheelStop && p.element <= PRKEL_PrivacyPost) continue;
    if (p.kind == DOFUNC_Polyline) {
      const size_t n = p.points.size();
      // End marks aside: a T-bar (an open three-point polyline, its 0.5 m stem along a side line), or
      // what is left of one where a neighbour's mark drew the rest.
      if (p.element == PRKEL_Bay && !p.closed && IsParkingEndMark(p.points, [&](const sPoint &q) { return at.Local(q); }))
        continue;
      for (size_t i = 0; i + 1 < n + (p.closed ? 1 : 0); ++i) {
        const P2 a = at.Local(p.points[i]), b = at.Local(p.points[(i + 1) % n]);
        // End marks aside: the 10 cm ends of a hairpin (a four-point polyline round a side line).
        if (n == 4 && Norm(b - a) < 0.1 + 1e-6) continue;
        segs.push_back({{p.element, p.attribType}, a, b});
      }
    }
    if (p.kind == DOFUNC_Arc) {
      const P2 c = at.Local(p.centre), a = at.Local(p.arcPoints[0]), m = at.Local(p.arcPoints[1]), b = at.Local(p.arcPoints[2]);
      double a0 = std::atan2(a.y - c.y, a.x - c.x), a1 = std::atan2(b.y - c.y, b.x - c.x), am = std::atan2(m.y - c.y, m.x - c.x);
      auto ccw = [](double from, double to) { double d = std::remainder(to - from, 2 * kPi); return d < 0 ? d + 2 * kPi : d; };
      if (ccw(a0, am) > ccw(a0, a1)) std::swap(a0, a1);
      arcs.push_back({{p.element, p.attribType}, c, Norm(a - c), a0, a0 + ccw(a0, a1)});
    }
  }
  double twice = 0, longest = 0;
  std::sort(segs.begin(), segs.end(), [](const Seg &a, const Seg &b) { return std::min(a.A.x, a.B.x) < std::min(b.A.x, b.B.x); });
  for (size_t i = 0; i < segs.size(); ++i) {
    const Seg &s = segs[i];
    const double len = Norm(s.B - s.A);
    if (!(len > 1e-9)) continue;
    const P2 d = (1 / len) * (s.B - s.A);
    for (size_t j = i + 1; j < segs.size() && std::min(segs[j].A.x, segs[j].B.x) <= std::max(s.A.x, s.B.x) + 1e-6; ++j) {
      const Seg &o = segs[j];
      if (o.Key[0] != s.Key[0] || o.Key[1] != s.Key[1]) continue;
      // One line: within a rounding of it, or, for lines (not hatching) longer than a fillet's steps, a
      // couple of millimetres off it (a bay's edge drawn as a chord beside the kerb line the other side
      // drew).
      const double off = std::max(std::fabs(Cross(d, o.A - s.A)), std::fabs(Cross(d, o.B - s.A)));
      const bool hatch = s.Key[0] == PRKEL_PolygonHatch || s.Key[0] == PRKEL_BayHatch;
      if (off > 1e-6 && (hatch || off > 2e-3 || len < 0.1 || Norm(o.B - o.A) < 0.1)) continue;
      const double t0 = Dot(d, o.A - s.A), t1 = Dot(d, o.B - s.A);
      const double overlap = std::min(len, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1));
      if (overlap > 1e-6) {
        twice += overlap;
        if (overlap > longest && worst) {
          longest = overlap;
          std::ostringstream w;
          w << "element " << s.Key[0] << " type " << s.Key[1] << " (" << s.A.x << "," << s.A.y << ")-(" << s.B.x << ","
            << s.B.y << ") and (" << o.A.x << "," << o.A.y << ")-(" << o.B.x << "," << o.B.y << ")";
          *worst = w.str();
        }
      }
    }
  }
  for (size_t i = 0; i < arcs.size(); ++i)
    for (size_t j = i + 1; j < arcs.size(); ++j) {
      const ArcPiece &a = arcs[i], &b = arcs[j];
      if (a.Key[0] != b.Key[0] || a.Key[1] != b.Key[1] || Norm(a.C - b.C) > 1e-6 || std::fabs(a.R - b.R) > 1e-6) continue;
      // b's sweep moved by whole turns to lie nearest a's.
      const double shift = 2 * kPi * std::round((a.A0 - b.A0) / (2 * kPi));
      const double overlap = std::min(a.A1, b.A1 + shift) - std::max(a.A0, b.A0 + shift);
      if (overlap * a.R > 1e-6) {
        twice += overlap * a.R;
        if (overlap * a.R > longest && worst) {
          longest = overlap * a.R;
          std::ostringstream w;
          w << "element " << a.Key[0] << " type " << a.Key[1] << " arcs of radius " << a.R << " about (" << a.C.x << ","
            << a.C.y << ") from " << a.A0 << " to " << a.A1 << " and from " << b.A0 + shift << " to " << b.A1 + shift;
          *worst = w.str();
        }
      }
    }
  return twice;
}

class DesignerKerbTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
    for (int32_t a : {30000, 45000, 60000, 75000, 40000}) {
      ParkingLayoutStandardValidAngle *v = NewParkingLayoutStandardValidAngle(standard_, nullptr);
      v->Angle = a;
      angles_[a] = v;
    }
  }
  struct Setup {
    int32_t Angle[2] = {90000, 90000};
    bool Side[2] = {true, true};
    int32_t Travel = 0;
    int32_t Mode = 0;
    bool Islands = false;
    int32_t Convention = 1;  // the drawing's traffic: 1 right-hand, 2 left-hand
  };
  ParkingRowDetails *Laid(const Vertices &kerb, const Setup &s, const Place &at) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6 * at.U.PerMetre;
    row->HostData.DrivingConvention = s.Convention;
    for (auto [x, y, bulge] : kerb) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = at.World({x, y});
      v->Bulge = at.Bulge(bulge);
      if (!s.Islands) v->IslandDataFlags = 0;
    }
    row->BayInterlockMode = s.Mode;
    for (int32_t side = 0; side < 2; ++side) {
      if (s.Angle[side] != 90000) row->Sides[side].Angle = angles_[s.Angle[side]];
      row->Sides[side].Enabled = s.Side[side];
      row->Sides[side].DirectionOfTravel = s.Travel;
    }
    ParkingHostFakes::Get().status.clear();
    EXPECT_EQ(RecalcParkingRow(row), 1);
    return row;
  }
  static std::u16string LastStatus() {
    const auto &status = ParkingHostFakes::Get().status;
    return status.empty() ? u"" : status.back();
  }

  ParkingLayoutStandard *standard_ = nullptr;
  std::map<int32_t, ParkingLayoutStandardValidAngle *> angles_;
};



}  // namespace

// The places every case is laid in: metres at the origin, millimetres 3,000 km out turned, feet
// 10,000 km out turned the other way, and metres due west far out.
const Place kPlaces[] = {{kMetre, 0, 0, 0},
                         {kMillimetre, 3e9, -2.2e9, 2.1},
                         {kFoot, -3.2e7, 1.1e6, -1.3},
                         {kMetre, -9.9e6, 4e5, kPi}};

// The kerb of a bend: 10 m straight, an arc of radius r turning through `turn` (left when positive),
// 10 m straight.
Vertices Bend(double r, double turn) {
  const double b = std::tan(turn / 4), s = turn > 0 ? 1 : -1;
  const P2 start{10, 0};
  const P2 centre{10, s * r};
  const double a = -s * kPi / 2 + turn;
  const P2 end{centre.x + r * std::cos(a), centre.y + r * std::sin(a)};
  const P2 out{end.x + 10 * std::cos(turn), end.y + 10 * std::sin(turn)};
  return {{0, 0, 0}, {start.x, start.y, b}, {end.x, end.y, 0}, {out.x, out.y, 0}};
}

// A centred row (mode 3) round a bend: the bays' lines keep the bay angle at the inner of their two
// circles, so each bay is the standard's width at its narrow end, as many fit as the arc's inner circle
// holds, and none overlaps another or reaches across a kerb line. (Held at the bay angle where they
// crossed the row line, 30-degree bays round a 20 m arc came out 2.3 times their width, malformed, and
// overlapping where the kerb bent back.)
class CentredBendTest : public DesignerKerbTest {};

TEST_F(CentredBendTest, CentredRowsRoundBendsAreTheStandardWidth) {
  struct Case {
    const char *Name;
    Vertices Kerb;
    int32_t Angle;
    bool Islands;
    int AtLeast;
  } cases[] = {
      {"one arc of 20 m turning 120 degrees", ParseKerb("0,0,0.57735;17.3205,30,0"), 30000, false, 5},
      {"two arcs and two straights, islands",
       ParseKerb("0,0,0;8.3493883987501789,0,0.93923378238633859;10.461291074951365,33.665512352378613,-0.20778592623973366;"
                 "-22.499025843977918,53.201381853339988,0;-34.435769792596517,69.710780056486811,0"),
       30000, true, 12},
      {"two arcs and two straights",
       ParseKerb("0,0,0;8.3493883987501789,0,0.93923378238633859;10.461291074951365,33.665512352378613,-0.20778592623973366;"
                 "-22.499025843977918,53.201381853339988,0;-34.435769792596517,69.710780056486811,0"),
       30000, false, 12},
      {"bend of 16.9 m at 30 degrees", Bend(16.9, 2 * kPi / 3), 30000, false, 4},
      {"bend of 29 m at 30 degrees", Bend(29, 2 * kPi / 3), 30000, false, 7},
      {"bend of 80 m at 30 degrees", Bend(80, 2 * kPi / 3), 30000, false, 20},
      {"bend of 16.9 m right at 40 degrees", Bend(16.9, -2 * kPi / 3), 40000, false, 5},
      {"bend of 20 m at 60 degrees, islands", Bend(20, 2 * kPi / 3), 60000, true, 8},
      {"bend of 45 m right at 45 degrees", Bend(45, -2 * kPi / 3), 45000, false, 15},
  };
  for (const Case &c : cases)
    for (const Place &at : kPlaces)
      for (int32_t mode : {3, 6}) {
        SCOPED_TRACE(testing::Message() << c.Name << " mode " << mode << " in " << at.U.Name << " at " << at.X);
        Setup s;
        s.Angle[0] = s.Angle[1] = c.Angle;
        s.Mode = mode;
        s.Islands = c.Islands;
        ParkingRowDetails *row = Laid(c.Kerb, s, at);
        ASSERT_EQ(GetParkingRowInterlockMode(row), mode);
        const Findings f = Inspect(row, at, c.Kerb);
        EXPECT_EQ(f.Malformed, 0);
        EXPECT_GE(f.Bays, c.AtLeast);
        EXPECT_GE(f.NarrowestNarrowEnd, 1 - 1e-6);
        EXPECT_LE(f.WidestNarrowEnd, 1 + 1e-6);
        EXPECT_LE(f.MostShared, 1e-6) << "two bays overlap";
        EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
        DropParkingRow(&row);
      }
}

// How many bays of the width along a kerb of length `along` hold, their side lines leaning `lean` along it.
int FitByLength(double along, double lean, double width) { return std::max(0, int(std::floor((along - lean) / width + 1e-9))); }

// A straight running tangentially into the inside of a bend (14.5 m, then 20 m turning 90 degrees left,
// then 23 m), 30-degree bays on the inside only, one-way against the row: the straight's last line
// leans over the bend's, so the side starts again at the joint and the bend and the straight after it
// keep their bays (the side used to end there with three bays on the straight and no word why).
class StraightIntoBendTest : public DesignerKerbTest {};

TEST_F(StraightIntoBendTest, TheBendAfterAStraightKeepsItsBays) {
  const Vertices kerb = ParseKerb("0,0,0;14.5,0,0.414213562373;34.5,20,0;34.5,43,0");
  const double theta = kPi / 6, depth = 4.8 * std::sin(theta) + 2.4 * std::cos(theta);
  const double lean = depth / std::tan(theta), along = kWidth / std::sin(theta);
  // Past the joint the bays' far line runs round the bend at 20 m less the depth, then 23 m on; one bay
  // less for each joint at which the lines turn.
  const int afterJoint = FitByLength((20 - depth) * kPi / 2 + 23, lean, along) - 2;
  const int onStraight = FitByLength(14.5, 0, along);
  for (const Place &at : kPlaces)
    for (bool bothSides : {false, true}) {
      SCOPED_TRACE(testing::Message() << at.U.Name << " at " << at.X << " both sides " << bothSides);
      Setup s;
      s.Angle[0] = s.Angle[1] = 30000;
      s.Side[1] = bothSides;
      s.Travel = 2;
      ParkingRowDetails *row = Laid(kerb, s, at);
      int past = 0, before = 0;
      for (const BayShape &b : ShapesOf(row, at)) {
        if (b.Bay->SideDetailsID != 0) continue;
        (std::min(b.R0.x, b.R1.x) >= 14.5 - 1e-9 ? past : before) += 1;
      }
      EXPECT_EQ(before, onStraight);
      EXPECT_GE(past, afterJoint);
      const Findings f = Inspect(row, at, kerb);
      EXPECT_EQ(f.Malformed, 0);
      EXPECT_GE(f.NarrowestNarrowEnd, 1 - 1e-6);
      EXPECT_LE(f.WidestNarrowEnd, 1 + 1e-6);
      EXPECT_LE(f.MostShared, 1e-6);
      EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
      DropParkingRow(&row);
    }
}

// Kerbs that turn hard: a 34 m straight into a 6.5 m quarter turn and 30 m on (30-degree bays on the
// inside), and a straight into a 270-degree loop of 12 m whose last straight runs back across the first
// (square and angled bays both sides). No bay corner reaches across a kerb line: the straight's last bay
// before the corner used to reach 0.86 m past the bend, and a bay of the first straight was cut by the
// last one. The corner says only that its bend is too tight for the inside; the loop, which does cross
// itself, says bays were left out.
class TightKerbTest : public DesignerKerbTest {};

TEST_F(TightKerbTest, NoBayReachesAcrossTheKerb) {
  const std::u16string kTight = u"WARNING: No bays on the inside of an arc too tight for their depth.";
  const std::u16string kOverlap =
      u"WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.";
  struct Case {
    const char *Name;
    const char *Kerb;
    int32_t Angle[2];
    bool Side[2];
    int32_t Travel;
    std::u16string Says;
    // The corner's straights hold (34 - 7.76) / 4.8 and (30 - 7.76) / 4.8 bays of 4.8 m along the kerb
    // leaning 7.76 m, one less each.
    int AtLeast;
  } cases[] = {
      {"corner, 30 degrees one way", "0,0,0;34,0,0.414213562373;40.5,6.5,0;40.5,36.5,0", {30000, 30000}, {true, false}, 2, kTight, 7},
      {"corner, 30 degrees two way", "0,0,0;34,0,0.414213562373;40.5,6.5,0;40.5,36.5,0", {30000, 30000}, {true, false}, 0, kTight, 7},
      {"loop, square bays", "0,0,0;40,0,2.414213562373095;28,12,0;28,-30,0", {90000, 90000}, {true, true}, 0, kOverlap, 80},
      {"loop, 45 degrees", "0,0,0;40,0,2.414213562373095;28,12,0;28,-30,0", {45000, 45000}, {true, true}, 0, kOverlap, 40},
      {"loop, 60 and 30 degrees", "0,0,0;40,0,2.414213562373095;28,12,0;28,-30,0", {60000, 30000}, {true, true}, 0, kOverlap, 30},
      {"loop, 75 degrees", "0,0,0;40,0,2.414213562373095;28,12,0;28,-30,0", {75000, 75000}, {true, true}, 0, kOverlap, 50},
  };
  for (const Case &c : cases)
    for (const Place &at : kPlaces) {
      SCOPED_TRACE(testing::Message() << c.Name << " in " << at.U.Name << " at " << at.X);
      const Vertices kerb = ParseKerb(c.Kerb);
      Setup s;
      for (int32_t side = 0; side < 2; ++side) s.Angle[side] = c.Angle[side], s.Side[side] = c.Side[side];
      s.Travel = c.Travel;
      ParkingRowDetails *row = Laid(kerb, s, at);
      EXPECT_EQ(LastStatus(), c.Says);
      const Findings f = Inspect(row, at, kerb);
      EXPECT_GE(f.Bays, c.AtLeast);
      EXPECT_EQ(f.Malformed, 0);
      EXPECT_GE(f.NarrowestNarrowEnd, 1 - 1e-6);
      EXPECT_LE(f.WidestNarrowEnd, 1 + 1e-6);
      EXPECT_LE(f.MostShared, 1e-6);
      EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
      DropParkingRow(&row);
    }
}

// A kerb that turns right back (an arc, then a corner turning 180 degrees) with islands on: the row is laid
// up to the turn and says so, and nothing is drawn far from the kerb. The islands at the turn and past it
// used to reach 2.4e11 m out along an end line running along the row, and the row drew some 100,000
// primitives of hatch.
class TurnBackTest : public DesignerKerbTest {};

TEST_F(TurnBackTest, NothingIsDrawnFarFromAKerbThatTurnsBack) {
  const Vertices kerb = ParseKerb("0,0,0.363970234266;23.33994375,19.58453819,0.267949192431;33.94256819,-9.545933055,0");
  const std::u16string kTurns = u"WARNING: The row turns back along itself: no bays were laid after the turn.";
  for (const Place &at : kPlaces)
    for (int32_t angle : {30000, 45000, 60000, 75000, 90000})
      for (int32_t mode : {0, 1, 3}) {
        SCOPED_TRACE(testing::Message() << at.U.Name << " at " << at.X << " angle " << angle << " mode " << mode);
        Setup s;
        s.Angle[0] = s.Angle[1] = angle;
        s.Mode = mode;
        s.Islands = true;
        ParkingRowDetails *row = Laid(kerb, s, at);
        EXPECT_EQ(LastStatus(), kTurns);
        const std::vector<RecordedPrimitive> drawn = DrawnRow(row);
        // The bays reach at most 9 m from the kerb along their lines; aisle lines, flow arrows and the
        // boundary lines lie within a two-way aisle (9 m along a 30-degree line) and twice that again.
        EXPECT_LE(FarthestDrawn(drawn, at, kerb), 60);
        EXPECT_LT(drawn.size(), 3000u);
        const Findings f = Inspect(row, at, kerb);
        EXPECT_GT(f.Bays, 0);
        EXPECT_LE(f.MostShared, 1e-6);
        EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
        DropParkingRow(&row);
      }
}

// Lines drawn once where they partly coincide: on a 61.3 m straight kerb, two-way rows of 30, 45, 60 and
// 75 degrees both sides stand staggered on the row line and each side's bays drew their own pieces of it
// (45 to 58 m of it twice); herringbone rows at 45 degrees drew 258 to 300 m of side lines twice where
// the two sides' teeth meet across the row line. Now no stretch of any line goes out twice (T-bars, end
// marks on the side lines, aside).
class LinesOnceTest : public DesignerKerbTest {};

TEST_F(LinesOnceTest, NoStretchOfLineIsDrawnTwice) {
  const Vertices kerb = ParseKerb("0,0,0;61.3,0,0");
  for (const Place &at : kPlaces)
    for (int32_t mode : {0, 1, 2})
      for (int32_t angle : {30000, 45000, 60000, 75000, 90000}) {
        if (mode == 2 && angle != 45000) continue;
        SCOPED_TRACE(testing::Message() << at.U.Name << " at " << at.X << " mode " << mode << " angle " << angle);
        Setup s;
        s.Angle[0] = s.Angle[1] = angle;
        s.Mode = mode;
        // A herringbone row needs the two sides' bays to lean alike: one-way traffic.
        s.Travel = mode == 2 ? 1 : 0;
        ParkingRowDetails *row = Laid(kerb, s, at);
        ASSERT_EQ(GetParkingRowInterlockMode(row), mode);
        std::string worst;
        EXPECT_LE(DrawnTwice(DrawnRow(row), at, &worst), 1e-6) << worst;
        const Findings f = Inspect(row, at, kerb);
        const double theta = angle * 1e-3 * kPi / 180, depth = 4.8 * std::sin(theta) + 2.4 * std::cos(theta);
        EXPECT_GE(f.Bays, 2 * (FitByLength(61.3, depth / std::tan(theta), kWidth / std::sin(theta)) - 1));
        EXPECT_LE(f.MostShared, 1e-6);
        DropParkingRow(&row);
      }
}

// Rows that went wrong, each in metres, millimetres and feet, turned and moved far out, and in feet at
// the origin: no stretch of line drawn twice, no malformed bay, none across a kerb line, the bays they
// hold, and a row that leaves an arc without bays says why. (Islands at the start of a herringbone row
// ran out and back along one line; the islands at the two ends of a short centred quarter turn shared an
// edge; a centred half turn of 6 m laid one bay folded over itself with a plain count, and with islands
// an island squeezed flat; the insides of 270-degree loops of 9 m held folded bays.)
namespace {

// A row found wanting once: its kerb in metres, its setting, what the status line says last (empty for the
// plain count) and the bays it holds; where it is laid (the five places of the checked rows when empty).
struct CheckedRow {
  const char *Name;
  const char *Kerb;
  int32_t Angle;
  int32_t Mode;
  int32_t Travel;
  bool Islands;
  bool Side[2];
  std::u16string Says;
  int Bays;
  std::vector<Place> At = {};
};

std::vector<CheckedRow> CheckedRows() {
  const std::u16string kTight = u"WARNING: No bays on the inside of an arc too tight for their depth.";
  const std::u16string kNoBay = u"WARNING: No bays, as no stretch of the row between its ends, islands and bends is long enough for one.";
  const std::u16string kTurns = u"WARNING: The row turns back along itself: no bays were laid after the turn.";
  const std::u16string kOverlap =
      u"WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.";
  return {
      {"herringbone straight", "0,0,0;26,0,0", 45000, 2, 1, true, {true, true}, u"", 10},
      {"herringbone straight, no islands", "0,0,0;26,0,0", 45000, 2, 1, false, {true, true}, u"", 11},
      {"centred quarter of 6 m", "0,0,2.41421356237;-6,6,0", 45000, 3, 0, true, {false, true}, kNoBay, 0},
      {"centred quarter of 6 m, no islands", "0,0,2.41421356237;-6,6,0", 45000, 3, 0, false, {false, true}, u"", 1},
      {"square corner", "0,0,0;6,0,0;6,6.5,0", 90000, 0, 0, true, {false, true}, u"", 2},
      {"square corner, no islands", "0,0,0;6,0,0;6,6.5,0", 90000, 0, 0, false, {false, true}, u"", 4},
      {"centred half turn of 6 m", "0,0,-1;0,-12,0", 30000, 3, 0, false, {true, true}, kTight, 0},
      {"centred half turn of 6 m, islands", "0,0,-1;0,-12,0", 30000, 3, 0, true, {true, true}, kTight, 0},
      {"centred 60 degrees of 12 m", "0,0,0.267949192431;-3.10582854123,11.5911099155,0", 30000, 3, 0, true, {true, true}, kNoBay, 0},
      {"herringbone loop of 9 m", "0,0,2.41421356237;-9,9,0;-9,-33,0", 30000, 2, 2, true, {true, false}, kTight, 21},
      // The straight after the loop holds 8 bays leaning back, the first standing on the loop's end with
      // its far corner over the loop's inside, clear of the kerb: drawn the other way round, leaning
      // forward, the same 8 bays are laid.
      {"matched loop of 9 m", "0,0,2.41421356237;-9,9,0;-9,-32,0", 30000, 1, 1, false, {true, false}, kTight, 8},
      // A kerb that turns right round after four bends: its turn is the same in micrometres 9,500 km out.
      {"turn back after bends",
       "0,0,0.13165249758739583;72.5,19.426316451256383,0.31050825346283101;77.376883405951361,29.650915139503077,"
       "-0.24007875908011603;82.146769915897394,44.331116325358309,0.33945425886337582;67.685175259489299,-65.51560076261751,0",
       60000, 7, 2, true, {false, true}, kTurns, 31, {{kMetre, 0, 0, 0}, {DrawingUnit{"um", 1e6}, 5.93e12, 7.50e12, kPi / 2}, kPlaces[1]}},
      // Both sides of long arcs, staggered: bays either side share no more than the kerb's segments
      // between their row corners (the big last arc crosses the first).
      {"both sides round a loop of 91 m",
       "0,0,2.4142135623730949;-91,91.000000000000014,-0.41421356237309503;-104,78.000000000000014,0;-142,78.000000000000014,0;"
       "-175.5,78.000000000000014,-0.76732698797896037;70.815353299545905,143.99999999999997,0",
       45000, 0, 2, true, {true, true}, kOverlap, 453, {kPlaces[0], kPlaces[1], kPlaces[2], kPlaces[3]}},
      {"herringbone round a loop of 98 m",
       "0,0,0;33,0,0;46,0,-2.4142135623730949;-52,-98.000000000000014,0.33945425886337582;-124.44443697168012,-153.58857161731095,0;"
       "-135.05354538414454,-193.18230323563458,0",
       45000, 2, 2, true, {false, true}, u"", 362},
  };
}

}  // namespace

// Each checked row is a case of its own, so that the long ones spread over the machine.
class CheckedRowsTest : public DesignerKerbTest, public testing::WithParamInterface<size_t> {};

TEST_P(CheckedRowsTest, RowFoundWantingIsClean) {
  const CheckedRow c = CheckedRows()[GetParam()];
  for (const Place &at : c.At.empty() ? std::vector<Place>{kPlaces[0], kPlaces[1], kPlaces[2], kPlaces[3], Place{kFoot, 0, 0, 0}} : c.At) {
    SCOPED_TRACE(testing::Message() << c.Name << " in " << at.U.Name << " at " << at.X);
    const Vertices kerb = ParseKerb(c.Kerb);
    Setup s;
    s.Angle[0] = s.Angle[1] = c.Angle;
    s.Mode = c.Mode;
    s.Travel = c.Travel;
    s.Islands = c.Islands;
    s.Side[0] = c.Side[0], s.Side[1] = c.Side[1];
    ParkingRowDetails *row = Laid(kerb, s, at);
    const std::u16string said = LastStatus();
    if (c.Says.empty()) EXPECT_EQ(said.rfind(u"Bays in row", 0), 0u) << std::string(said.begin(), said.end());
    else EXPECT_EQ(said, c.Says);
    const Findings f = Inspect(row, at, kerb);
    EXPECT_EQ(f.Bays, c.Bays);
    EXPECT_EQ(f.Malformed, 0);
    EXPECT_LE(f.MostShared, 1e-4) << f.WorstShared;
    EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
    std::string worst;
    EXPECT_LE(DrawnTwice(DrawnRow(row), at, &worst), 1e-6) << worst;
    DropParkingRow(&row);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, CheckedRowsTest, testing::Range(size_t(0), CheckedRows().size()));

// ---- Random designer kerbs -----------------------------------------------------------------------------

namespace {

constexpr DrawingUnit kMicrometre{"um", 1e6};

// A kerb as designers draw it: straights of 1.5 to 60 m (whole metres, half metres or any length) joined
// by bends of 6 to 150 m (now and then a half metre more) turning 30 to 180 degrees (mostly by 15-degree
// steps, else by whole degrees; now and then 270, a loop, or a full circle of two half turns), or by
// corners of 45, 90 or 180 degrees (a turn back) or any whole angle; a bend may follow a corner, and the
// first piece may be a bend.
Vertices DesignerKerb(std::mt19937 &rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  Vertices out;
  P2 at{0, 0};
  double heading = 0;
  const int pieces = 1 + int(unit(rng) * 5);
  auto arc = [&](double radius, double turn) {
    out.push_back({at.x, at.y, std::tan(turn / 4)});
    const double side = turn > 0 ? 1 : -1;
    const P2 centre{at.x - side * radius * std::sin(heading), at.y + side * radius * std::cos(heading)};
    const double a = std::atan2(at.y - centre.y, at.x - centre.x) + turn;
    at = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
    heading += turn;
  };
  for (int i = 0; i < pieces; ++i) {
    if (i > 0 && unit(rng) < 0.2) {
      // A corner: the next piece leaves at a round angle, or at any whole one.
      const double corners[] = {45, 90, 90, 180};
      const double corner = unit(rng) < 0.7 ? corners[int(unit(rng) * 4)] : std::round(20 + 140 * unit(rng));
      heading += (unit(rng) < 0.5 ? 1 : -1) * corner * kPi / 180;
    }
    if (unit(rng) < 0.5) {
      const double kind = unit(rng);
      const double length = kind < 0.5 ? std::round(6 + 54 * unit(rng))
                            : kind < 0.75 ? std::round(2 * (1.5 + 58.5 * unit(rng))) / 2
                                          : 1.5 + 58.5 * unit(rng);
      out.push_back({at.x, at.y, 0});
      at = {at.x + length * std::cos(heading), at.y + length * std::sin(heading)};
    } else {
      double radius = std::round(6 * std::pow(25.0, unit(rng)));
      if (unit(rng) < 0.2) radius += 0.5;
      const double pick = unit(rng);
      double turn = pick < 0.6 ? 15 * std::round((30 + 150 * unit(rng)) / 15) : std::round(30 + 150 * unit(rng));
      if (pick > 0.9) turn = 270;
      const double sense = unit(rng) < 0.5 ? 1 : -1;
      if (pick > 0.95) {
        arc(radius, sense * kPi);
        arc(radius, sense * kPi);
      } else {
        arc(radius, sense * turn * kPi / 180);
      }
    }
  }
  out.push_back({at.x, at.y, 0});
  return out;
}

// The deflection at the joint of two pieces (radians, left positive).
double Deflection(const Piece &x, const Piece &y) {
  const double t0 = x.Arc ? x.A0 + x.Sweep + (x.Sweep > 0 ? kPi / 2 : -kPi / 2) : std::atan2(x.B.y - x.A.y, x.B.x - x.A.x);
  const double t1 = y.Arc ? y.A0 + (y.Sweep > 0 ? kPi / 2 : -kPi / 2) : std::atan2(y.B.y - y.A.y, y.B.x - y.A.x);
  return std::remainder(t1 - t0, 2 * kPi);
}

// The nearest approach of two pieces, sampled every 10 cm.
double Apart(const Piece &a, const Piece &b) {
  double best = HUGE_VAL;
  const int n = std::max(2, int(a.Length() / 0.1));
  for (int i = 0; i <= n; ++i) {
    const P2 q = a.At(double(i) / n);
    best = std::min(best, Norm(b.At(NearestOn(b, q)) - q));
  }
  return best;
}

// The row's own reach across the kerb: a side's depth (or, centred, half of both) and its aisle (a two-way
// aisle of 6 m, measured along oblique bays' lines), with the flow arrows in it, and a metre.
double ReachOf(const int32_t angle[2]) {
  double reach = 0;
  for (int32_t side = 0; side < 2; ++side) {
    const double theta = angle[side] * 1e-3 * kPi / 180;
    const double depth = angle[side] == 90000 ? 4.8 : 4.8 * std::sin(theta) + 2.4 * std::cos(theta);
    reach = std::max(reach, depth + 6 / std::sin(theta) + 1);
  }
  return reach;
}

// The farthest anything of the row may be drawn from its kerb: outside a corner the aisle lines of its two
// pieces meet at a mitre, 1 / cos(half the turn) as far from the vertex (a turn back lays nothing past it).
double FarthestReach(const std::vector<Piece> &pieces, const int32_t angle[2]) {
  double mitre = 1;
  for (size_t i = 0; i + 1 < pieces.size(); ++i) {
    const double turn = std::fabs(Deflection(pieces[i], pieces[i + 1]));
    if (turn < kPi - 1e-6) mitre = std::max(mitre, 1 / std::cos(turn / 2));
  }
  return ReachOf(angle) * mitre;
}

}  // namespace

// Rows that close on themselves keep their islands within their reach: the island at the start of a row
// round a full circle of 19 m, whose first bays were left out as the row comes back over them, spanned to
// the first bay left standing straight across the circle and drew its hatch 18.8 m from the kerb.
class ClosedRowIslandTest : public DesignerKerbTest {};

TEST_F(ClosedRowIslandTest, IslandsStayWithinTheRowsReach) {
  const std::u16string kOverlap =
      u"WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.";
  const Vertices kerb = ParseKerb(
      "0,0,-1;0,-38,-1;0,0,-0.86928673781622645;5.374928438431497,-38.244603070797211,0;"
      "-5.198950216890009,-41.276613984784213,0.2679491924311227;-10.756217180561983,-47.031332387493428,"
      "0.87697646299275678;18.762429754084309,-58.659036641029473,0");
  struct Case {
    int32_t Angle[2];
    int32_t Mode;
  } cases[] = {{{45000, 60000}, 0}, {{60000, 45000}, 0}, {{90000, 90000}, 0}, {{45000, 45000}, 1}};
  for (const Case &c : cases)
    for (const Place &at : {kPlaces[0], kPlaces[1], kPlaces[2], kPlaces[3], Place{kFoot, 0, 0, 0}}) {
      SCOPED_TRACE(testing::Message() << c.Angle[0] << "/" << c.Angle[1] << " mode " << c.Mode << " in " << at.U.Name
                                      << " at " << at.X);
      Setup s;
      s.Angle[0] = c.Angle[0], s.Angle[1] = c.Angle[1];
      s.Mode = c.Mode;
      s.Travel = 2;
      s.Islands = true;
      ParkingRowDetails *row = Laid(kerb, s, at);
      EXPECT_EQ(LastStatus(), kOverlap);
      EXPECT_NE(row->Polygons.Head, nullptr) << "the islands clear of the loop are kept";
      std::string far;
      EXPECT_LE(FarthestDrawn(DrawnRow(row), at, kerb, &far), FarthestReach(PiecesOf(kerb), c.Angle)) << far;
      DropParkingRow(&row);
    }
}


// A centred row of alternate bays (mode 7) round a 270-degree loop of 11 m, both sides: each bay straddles
// the kerb, half its depth inside, so the bays stand on the circle 11 m less half the depth, each its width
// along it over the sine of the angle, the first side line leaning half the depth over the tangent. As many
// as that length holds are laid, one fewer where the row-end island takes its room, with the plain count.
class CentredLoopTest : public DesignerKerbTest {};

TEST_F(CentredLoopTest, TheLoopHoldsTheBaysThatFit) {
  const Vertices kerb = ParseKerb("0,0,-2.41421;-11,-11,0");
  // The chord of 11 m times the square root of two and the bulge's 270 degrees: a radius of 11 m.
  const double sweep = 4 * std::atan(2.41421), r = 11 * std::sqrt(2.0) / (2 * std::sin(sweep / 2));
  for (const Place &at : {kPlaces[0], kPlaces[1], kPlaces[2], kPlaces[3], Place{kFoot, 0, 0, 0},
                          Place{kMicrometre, 5.93e12, 7.5e12, 1}})
    for (int32_t angle : {30000, 45000, 60000, 75000, 90000})
      for (bool islands : {false, true}) {
        SCOPED_TRACE(testing::Message() << angle << " islands " << islands << " in " << at.U.Name << " at " << at.X);
        const double theta = angle * 1e-3 * kPi / 180;
        const double half = (angle == 90000 ? 4.8 : 4.8 * std::sin(theta) + 2.4 * std::cos(theta)) / 2;
        const int fits = FitByLength((r - half) * sweep, angle == 90000 ? 0 : half / std::tan(theta), kWidth / std::sin(theta));
        Setup s;
        s.Angle[0] = s.Angle[1] = angle;
        s.Mode = 7;
        s.Islands = islands;
        ParkingRowDetails *row = Laid(kerb, s, at);
        const std::u16string said = LastStatus();
        EXPECT_EQ(said.rfind(u"Bays in row", 0), 0u) << std::string(said.begin(), said.end());
        const Findings f = Inspect(row, at, kerb);
        EXPECT_EQ(f.Bays, fits - (islands ? 1 : 0));
        EXPECT_EQ(f.Malformed, 0);
        EXPECT_GE(f.NarrowestNarrowEnd, 1 - 1e-6);
        EXPECT_LE(f.MostShared, 1e-4) << f.WorstShared;
        EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
        DropParkingRow(&row);
      }
}

// A designer's row checked by the test's own geometry: each bay is the standard's width at its narrow end
// (matched rows' outside may fan out wider), no two overlap, none reaches across a kerb line, the bays that
// fit by length are laid on every piece (a warning excuses only the pieces its reason covers: the insides
// of tight arcs, pieces where the kerb comes back within reach of itself, pieces past a turn back),
// nothing is drawn beyond the row's own reach of the kerb and no stretch of line twice. The bays laid.
class DesignerRowCheck : public DesignerKerbTest {
 protected:
  int CheckDesignerRow(const Vertices &kerb, const Setup &s, const Place &at) {
    const std::u16string kTight = u"WARNING: No bays on the inside of an arc too tight for their depth.";
    const std::u16string kOverlap =
        u"WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.";
    const std::u16string kTurns = u"WARNING: The row turns back along itself: no bays were laid after the turn.";
    ParkingRowDetails *row = Laid(kerb, s, at);
    const int32_t mode = GetParkingRowInterlockMode(row);
    const bool matched = (mode == 1 || mode == 4 || mode == 5) && row->Sides[0].Enabled && row->Sides[1].Enabled;
    const bool centred = mode == 3 || mode == 6 || mode == 7;
    const Findings f = Inspect(row, at, kerb);
    const std::u16string said = LastStatus();
    const std::vector<Piece> pieces = PiecesOf(kerb);
    double depth[2] = {0, 0}, theta[2] = {0, 0};
    for (int32_t side = 0; side < 2; ++side) {
      theta[side] = s.Angle[side] * 1e-3 * kPi / 180;
      depth[side] = s.Angle[side] == 90000 ? 4.8 : 4.8 * std::sin(theta[side]) + 2.4 * std::cos(theta[side]);
    }
    const double reach = ReachOf(s.Angle), farthest = FarthestReach(pieces, s.Angle);
    // The bays that fit by length: on each piece, its length (round a bend, the inner of the bays' two
    // circles) less the lean of the side lines and what a corner at either end takes, over the width along
    // the kerb; two less a piece, one more at a row end with an island. A warning excuses only the pieces
    // of its reason.
    int expected = 0;
    // The first piece past a turn right round.
    size_t turnedBack = pieces.size();
    for (size_t i = 1; i < pieces.size() && turnedBack == pieces.size(); ++i)
      if (std::fabs(Deflection(pieces[i - 1], pieces[i])) > kPi - 1e-6) turnedBack = i;
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece &p = pieces[i];
      const double before = i > 0 ? Deflection(pieces[i - 1], p) : 0, after = i + 1 < pieces.size() ? Deflection(p, pieces[i + 1]) : 0;
      // A row that turns back is laid up to the turn: the pieces past it are excused.
      if (said == kTurns && i >= turnedBack) continue;
      // Pieces where the kerb comes back within reach of itself (past a turn back, it cuts the bays it
      // comes back across).
      bool crowded = false;
      for (size_t k = 0; k < pieces.size() && !crowded; ++k)
        if (k + 1 < i || k > i + 1) crowded = Apart(p, pieces[k]) < 2 * reach;
      if (crowded && (said == kOverlap || said == kTurns)) continue;
      // A piece that turns through more than a right angle may meet itself.
      if (p.Arc && std::fabs(p.Sweep) > kPi / 2 + 1e-9 && said == kOverlap) continue;
      int fits[2] = {0, 0}, least = 1 << 30;
      // A side excused as the inside of a tight arc, and whether this arc's inside holds no bay by the
      // geometry here either.
      bool tight[2] = {false, false}, holdsNone[2] = {false, false};
      for (int32_t side = 0; side < 2; ++side) {
        if (!row->Sides[side].Enabled || (centred && side == 1)) continue;
        const double th = theta[side], one = centred ? depth[0] + depth[1] : depth[side];
        const double along = kWidth / std::sin(th), lean = (centred ? one / 2 : one) / std::tan(th);
        double length = p.Length();
        if (p.Arc) {
          // Side 0 lies left of the row, on the frame's right when the kerb is mirrored.
          const bool inside = centred || ((side == 0) != at.Mirror) == (p.Sweep > 0);
          const double reachIn = centred ? one / 2 : one;
          const double inner = inside ? p.R - reachIn : p.R;
          // Unmatched, the inside of an arc is excused when the row says some arc is too tight. A matched
          // inside sets the common positions where it holds bays, so it is counted, as excused.
          if (said == kTight && inside && !matched) continue;
          tight[side] = said == kTight && inside;
          length = inner > reachIn / std::sin(th) ? inner * std::fabs(p.Sweep) : 0;
          holdsNone[side] = !(length > 0);
        }
        // A corner takes the depth times the tangent of half its turn at that end (at most a right
        // angle's worth is counted; sharper corners are excused).
        bool excused = false;
        for (double turn : {before, after}) {
          if (std::fabs(turn) < 1e-6) continue;
          if (std::fabs(turn) > kPi / 2 + 1e-6) excused = true;
          length -= (centred ? one / 2 : one) * std::tan(std::fabs(turn) / 2) + (centred ? one / 2 : one) / std::tan(th);
        }
        if (excused) continue;
        // A hundredth less for chords round a bend; an island at each row end the piece reaches.
        int fit = FitByLength(0.99 * length, lean, along) - 2;
        if (s.Islands) fit -= (i == 0 ? 1 : 0) + (i + 1 == pieces.size() ? 1 : 0);
        fits[side] = std::max(0, fit);
        least = std::min(least, fits[side]);
      }
      if (least == 1 << 30) least = 0;
      // Matched bays stand on common lines, as far apart as the side that needs more. Where the inside of
      // a tight arc is excused it may stand empty, and the outside then walks alone: as many as the
      // outside holds when the inside holds none by this geometry, else at least the fewer of the two.
      if (!matched) expected += fits[0] + fits[1];
      else if (!tight[0] && !tight[1]) expected += 2 * least;
      else if (holdsNone[0] || holdsNone[1]) expected += holdsNone[0] ? fits[1] : fits[0];
      else expected += least;
    }
    EXPECT_GE(f.Bays, expected) << "as many bays as fit by length; the row says " << std::string(said.begin(), said.end());
    EXPECT_EQ(f.Malformed, 0);
    if (f.Bays > 0) {
      EXPECT_GE(f.NarrowestNarrowEnd, 1 - 1e-6);
      if (!matched) EXPECT_LE(f.WidestNarrowEnd, 1 + 1e-6) << "laid as mode " << mode;
    }
    EXPECT_LE(f.MostShared, 1e-4) << f.WorstShared;
    EXPECT_LE(f.DeepestAcross, 0) << f.Worst;
    const std::vector<RecordedPrimitive> drawn = DrawnRow(row);
    std::string far;
    EXPECT_LE(FarthestDrawn(drawn, at, kerb, &far), farthest) << far;
    std::string worst;
    EXPECT_LE(DrawnTwice(drawn, at, &worst), 1e-6) << worst;
    DropParkingRow(&row);
    return f.Bays;
  }
};

// Random designer kerbs in every layout mode, travel, angle (each side its own now and then) and side
// setting, islands on and off, in metres, millimetres, feet and micrometres, turned, moved up to
// 10,000 km out and mirrored, each checked as above. Split into entries of six rows each.
class DesignerKerbPropertyTest : public DesignerRowCheck, public testing::WithParamInterface<int> {};

TEST_P(DesignerKerbPropertyTest, RowsOnRandomDesignerKerbsAreClean) {
  // Each seed's twelve rows are laid in two entries of six: each entry draws all twelve and lays its half.
  // OSTR_PRK_KERB_SEED moves every entry to other seeds, to run the generator wider than the suite does.
  const char *base = std::getenv("OSTR_PRK_KERB_SEED");
  std::mt19937 rng(190 + 7919 * (GetParam() / 2) + (base ? std::atoi(base) : 0));
  const int half = GetParam() % 2;
  std::uniform_real_distribution<double> unit(0, 1);
  const int32_t angles[] = {30000, 45000, 60000, 75000, 90000};
  const DrawingUnit units[] = {kMetre, kMillimetre, kFoot, kMicrometre};
  int laid = 0;
  for (int trial = 0; trial < 12; ++trial) {
    const Vertices kerb = DesignerKerb(rng);
    const DrawingUnit u = units[int(unit(rng) * 4)];
    Place at{u, (unit(rng) - 0.5) * 2e7 * u.PerMetre, (unit(rng) - 0.5) * 2e7 * u.PerMetre,
             unit(rng) < 0.3 ? kPi / 2 * int(unit(rng) * 4) : (unit(rng) - 0.5) * 2 * kPi};
    Setup s;
    s.Angle[0] = s.Angle[1] = angles[int(unit(rng) * 5)];
    if (unit(rng) < 0.3) s.Angle[1] = angles[int(unit(rng) * 5)];
    s.Mode = int32_t(unit(rng) * 8);
    s.Travel = int32_t(unit(rng) * 3);
    s.Islands = unit(rng) < 0.5;
    const int sides = int(unit(rng) * 4);  // 0 and 1 both sides, 2 side 0, 3 side 1
    if (sides == 2) s.Side[1] = false;
    if (sides == 3) s.Side[0] = false;
    at.Mirror = unit(rng) < 0.3;
    std::ostringstream name;
    name.precision(17);
    for (auto [x, y, b] : kerb) name << x << "," << y << "," << b << ";";
    SCOPED_TRACE(testing::Message() << "trial " << trial << " kerb " << name.str() << " angles " << s.Angle[0] << "/"
                                    << s.Angle[1] << " mode " << s.Mode << " travel " << s.Travel << " islands "
                                    << s.Islands << " sides " << sides << " in " << u.Name << " at " << at.X << ","
                                    << at.Y << " turned " << at.Turn << (at.Mirror ? " mirrored" : ""));
    if (trial / 6 != half) continue;
    laid += CheckDesignerRow(kerb, s, at);
  }
  EXPECT_GT(laid, 6 * 4) << "the rows hold bays";
}

INSTANTIATE_TEST_SUITE_P(KerbsA, DesignerKerbPropertyTest, testing::Range(0, 8));
INSTANTIATE_TEST_SUITE_P(KerbsB, DesignerKerbPropertyTest, testing::Range(8, 16));
INSTANTIATE_TEST_SUITE_P(KerbsC, DesignerKerbPropertyTest, testing::Range(16, 24));
INSTANTIATE_TEST_SUITE_P(KerbsD, DesignerKerbPropertyTest, testing::Range(24, 32));

// Rows the random kerbs above went wrong on, each laid where it went wrong and again in metres at the
// origin (mirrored alike): each is checked as above and holds as many bays in both places.
//  - A bay whose far line stood exactly on the joint of a straight and the inside of an arc took that
//    line from the arc, leaning the other way, and spanned the joint 1.03 to 1.33 times its width: far
//    from the origin, where the width search lands on the joint's station, one more bay than at home.
//  - A loop that closes on its start (a full circle, after an arc or before a straight) ended its side at
//    the first bay that crossed the end line of the row's far end, which the loop passes at its start:
//    0, 1 or 6 bays of 40 to 90, and no word why.
//  - Ties of the values designers type: a 6 m arc holds square bays 4.8 m deep and 2.4 m wide exactly
//    (the inside said too tight far out in feet, and laid 3 bays more); a matched straight after a
//    right-angled corner, whose one side starts a whole number of 45-degree bays after the other, gave
//    that side one bay less when the kerb was turned, and one that starts with the other (a corner's
//    offset of nothing) one bay less far out; a 48 m straight holds ten 30-degree bays exactly up to the
//    joint with an arc, and far out the last bay took its far line from before the joint, at home from
//    after it (a matched row then differed by a bay a side).
//  - On a full circle of two halves the base line of a bay standing across the joint of the halves was
//    held with its own half only: the other side's bay beside it on the far half drew that stretch of the
//    kerb again (6 cm to 2.7 m of line twice).
//  - Two islands' outlines along one short edge far out (3.6 m, ten thousand kilometres away) took its
//    direction with the rounding of their own end points and were held as two lines: the edge went out
//    twice.
//  - Matched rows whose sides take different angles (herringbone and centred rows laid as matched): the
//    common position is as far on as the side that needs more, and a side whose own bay kept short of a
//    joint where its lines turn spanned it there, half its width at its far line. Where the inside of a
//    tight arc has no bays the row says so, and its outside holds the bays it holds alone.
//  - Full circles far out, both sides or centred: the row corner of the first bay stands where the circle
//    closes on itself, at the circle's start and its end alike, and was read at its end, so the stretch
//    of kerb under the bay counted as a kerb line reaching across it by its own bulge (8 to 31 mm). The
//    bay's stretch is now read between the stations of its corners nearest each other along the kerb.
//  - L-shaped kerbs (a straight, a quarter turn, a straight): the far corner of the last bay on the inside
//    of the first straight stands in the sliver between the kerb's curve and the row edge (a chord) of a
//    bay on the outside of the bend. The two bays do not meet, but the pair was taken as a row crossing
//    itself: a bay left out and the row said so. The inside's bays up to the bend all stand.
//  - Lines drawn twice on a U-turn and on: the base lines of the two sides along a straight running the
//    other way (-x) went out twice where one end of a piece lay a rounding above the line and the other
//    a rounding below (its direction read as 0 one time and as half a turn the other); a bay on a
//    straight whose kerb edge runs on round a tangent arc (or the other way) drew that edge as one chord,
//    a millimetre off the kerb line and off the other side's edge beside it.
//  - Centred rows round bends: where the bays' lines turn at a straight-arc joint, the side started again
//    at the joint only once its bay stood wholly ahead of the row's normal there on side 0's side, so bays
//    leaning back on that side started up to a depth late at each joint: 13 bays for the 16 of the
//    mirrored row.
//  - A row that comes back over itself kept, of two overlapping bays, the one of the side laid first:
//    its mirror image, whose sides change places, kept others (137 bays on a full circle of 33 m, 136
//    mirrored). The one farther along the row now goes.
// Every row is also laid as its mirror image at home (the kerb mirrored, the sides' settings swapped,
// the other traffic convention, modes 6 and 7 swapped): the same bays, so as many. Where a row's
// count is given, it is the count laid.
// Split into five entries, every fifth row of the table each.
class DesignerKerbFaultTest : public DesignerRowCheck, public testing::WithParamInterface<int> {};

TEST_P(DesignerKerbFaultTest, RowsThatWentWrongAreClean) {
  struct Case {
    const char *Name;
    const char *Kerb;
    int32_t Angle[2];
    int32_t Mode, Travel;
    bool Islands, Side[2];
    Place At;
    // What the status line says last, where the row's outcome rests on it (else not looked at).
    std::u16string Says = u"";
    // The bays laid, where the row pins them (else -1).
    int Bays = -1;
  } cases[] = {
      {"a 15 m straight into the inside of an arc, 45 and 90 degrees, millimetres far out",
       "0,0,0;15,0,0.59493748153889336;26.741387951235936,21.62494649021038,0",
       {45000, 90000}, 0, 0, false, {true, true}, {kMillimetre, 7581019509.3401814, -7724307875.4405661, -0.4026798409396356}},
      {"a straight into a semicircle, centred 45-degree bays, feet far out mirrored",
       "0,0,0;44,0,0.99999999999999989;9.5000000000000107,59.755752861126268,0.54295569963843682;"
       "8.6221474770752735,43.005328879532406,0;48.263980201447694,14.203851517201212,0",
       {45000, 45000}, 3, 0, false, {true, true},
       {kFoot, -19457712.350798201, 11568691.915001391, 2.0753387195536668, true}},
      {"arcs and straights, mode 7 on side 0 alone, millimetres far out",
       "0,0,-0.66817863791929888;29.698484809834998,-71.698484809834994,0.18533904493153439;"
       "15.996915392137765,-102.47271358218438,0;69.423595501507464,-105.27268724118187,0;"
       "124.34821991300902,-108.15116483454378,0.2679491924311227;132.36727863070433,-104.06525033688786,0",
       {30000, 30000}, 7, 1, false, {true, false}, {kMillimetre, -8514867847.8759584, 2929417919.3821335, 0}},
      {"an arc, then a full circle of 70 m, square bays outside it, micrometres far out",
       "0,0,-0.76732698797896037;5.4999999999999991,-20.526279441628827,0.99999999999999989;40.499999999999972,"
       "-81.148057706539547,0.99999999999999989;5.5,-20.526279441628827,0",
       {90000, 90000}, 1, 1, true, {false, true}, {kMicrometre, 6372005956685.7197, 1607278580027.9177, 0}},
      {"a full circle of 43 m, then 4.5 m straight on, square bays inside, micrometres far out",
       "0,0,-1;0,-43,-1;0,0,0;4.5,0,0", {90000, 90000}, 6, 1, false, {false, true},
       {kMicrometre, 1474630221835.3091, -5563583956165.2178, 0.63811811115198125}},
      {"an arc, then a full circle of 158 m, 30-degree bays inside, feet far out",
       "0,0,-0.22169466264293988;10.724622203665692,-5.0009734643884514,-0.99999999999999989;-65.113777665113119,"
       "-68.636946823355856,-0.99999999999999989;10.724622203665689,-5.0009734643884443,0",
       {30000, 30000}, 6, 0, false, {false, true}, {kFoot, -12049875.727153251, -10884730.914992169, -1.4357463627161768}},
      {"a straight into a 270-degree loop and back across it, centred square bays, mirrored far out",
       "0,0,0;30.475383581483644,0,-2.4142135623730949;18.475383581483644,-12.000000000000002,0.37388467948480464;"
       "2.9804993987648225,5.8248252373482625,0",
       {90000, 90000}, 7, 1, false, {true, true}, {kMetre, -842653.20379348192, 4511453.1582405996, 0, true}},
      {"a 6 m arc into a long one, square herringbone bays, feet far out turned half round",
       "0,0,0.49314542603130412;5.7955549577344092,7.5529142706151253,-0.41421356237309503;107.26537805800399,"
       "183.30380331530816,0;134.31130119409789,190.55073657817874,0",
       {90000, 90000}, 2, 0, false, {true, true}, {kFoot, 10063032.385122797, -6015767.2677549254, 3.1415926535897931}},
      {"a 6 m arc, a straight split in two, a right-angled corner, matched 45-degree bays, micrometres far out",
       "0,0,0.49314542603130412;84.035546887148939,109.51725692391932,0;70.57695654181785,159.74539989095086,0;"
       "67.212308955485085,172.30243563270875,0;114.54267444364942,184.98456884273227,0",
       {45000, 45000}, 7, 1, false, {true, true}, {kMicrometre, -8338240787582.3877, -5686193512055.2559, -2.2210667783740941}},
      {"3.1 m, a right-angled corner and 43.5 m, matched 45-degree bays, micrometres far out mirrored",
       "0,0,0;3.1314985364566441,0,0;3.1314985364566468,43.5,0", {45000, 45000}, 5, 0, false, {true, true},
       {kMicrometre, 1665077490073.8652, -7501915160591.7021, -0.42292397651024716, true}},
      {"41 m, a right-angled corner and 42 m, matched 45-degree bays, millimetres far out",
       "0,0,0;40.994799298809959,0,0;40.994799298809959,42,0", {45000, 45000}, 5, 2, false, {true, true},
       {kMillimetre, 502999777.49414194, 6674920049.0996151, 2.4625039769980197}},
      {"48 m into a 10.5 m arc and on, matched 30-degree bays, feet far out turned half round",
       "0,0,0;48,0,0.66817863791929888;55.424621202458752,17.924621202458749,0.60681489631459595;26.662074121079911,"
       "8.8558249426252633,0;29.78774131908466,26.58236449684501,0.42963390596683598;19.432480403799939,"
       "40.576696448544041,0",
       {30000, 30000}, 4, 2, false, {true, true}, {kFoot, 12753702.532537406, -24952742.931359172, 3.1415926535897931}},
      {"a full circle of 86 m and a straight off it, 60-degree bays both sides, islands, micrometres far out",
       "0,0,-0.99999999999999989;2.6329906181668092e-15,-86,-0.99999999999999989;-1.0531962472667237e-14,0,0;"
       "41.719300090006307,-41.719300090006293,0",
       {60000, 60000}, 0, 1, true, {true, true}, {kMicrometre, 4741576666452.0137, -3733065731689.2549, 0.85674593785870479}},
      {"a full circle of 86 m alone, 60-degree bays both sides, in feet at the origin", "0,0,-1;0,-86,-1;0,0,0",
       {60000, 60000}, 0, 1, false, {true, true}, {kFoot, 0, 0, 0}},
      {"a straight, an arc, a full circle of 33 m and a reverse arc, square and 75-degree bays, feet far out",
       "0,0,0;46.446582381152318,0,-0.20800029913154422;61.8050101151549,-6.6780344386875328,-0.99999999999999989;"
       "36.938984260103112,-29.865978680812489,-0.99999999999999989;61.8050101151549,-6.6780344386875292,"
       "0.87697646299275678;105.39114506606354,24.411653478218959,0",
       {90000, 75000}, 0, 0, true, {true, true}, {kFoot, 11835793.923721297, -10969600.398560839, 3.1261826697451363}},
      {"a straight, an arc, a semicircle and short straights with bend islands, matched, metres far out mirrored",
       "0,0,0;59.404400999008274,0,0.40911080142770978;142.39175969698874,81.551450265705483,-0.99999999999999989;"
       "142.77571263860898,103.5480995591461,0;142.83879700997349,107.16220077411889,0;136.61452356260588,"
       "111.36052622552451,0",
       {30000, 90000}, 5, 1, true, {true, false}, {kMetre, 7556590.8460627338, -8437120.4127225522, 0.3650383329885723, true}},
      {"arcs and a reverse arc, herringbone 60 and 45 degrees laid as matched, millimetres far out mirrored",
       "0,0,0.66817863791929888;14.849242404917499,35.849242404917497,0.13165249758739583;1.8488980584807262,"
       "43.354994712890601,0;55.611424010254076,63.992494858434569,-0.33945425886337582;66.1178885055363,60.880338290592007,0",
       {60000, 45000}, 2, 2, false, {true, true}, {kMillimetre, 3e9, -2.2e9, 2.1, true}, u"Bays in row 54, bays in drawing 54"},
      {"a straight into a 270-degree loop and on, centred 60 and 30 degrees laid as matched, islands, feet far out",
       "0,0,0;40,0,-2.4142135623730949;-40,-80.000000000000014,0;-13.934972657324163,-67.28723674311675,"
       "-0.2679491924311227;-5.9544602552455732,-67.845288533069734,0",
       {60000, 30000}, 7, 0, true, {true, true}, {kFoot, -3.2e7, 1.1e6, -1.3},
       u"WARNING: No bays on the inside of an arc too tight for their depth."},
      {"a 6 m arc turning 158 degrees, 90 and 60 degrees matched, micrometres far out mirrored",
       "0,0,0.87697646299275678;1.5529142706151258,11.79555495773441,0", {90000, 60000}, 4, 0, false, {true, true},
       {kMicrometre, 5.93e12, 7.5e12, 1, true}, u"WARNING: No bays on the inside of an arc too tight for their depth."},
      {"an arc, then a full circle of 61 m, 60-degree bays both sides, metres far out turned",
       "0,0,-0.28202916830215308;43.659319685230024,-26.754465512762209,0.99999999999999989;98.010717660720459,"
       "0.93895497135014416,0.99999999999999989;43.659319685230017,-26.754465512762202,0",
       {60000, 60000}, 0, 2, false, {true, true}, {kMetre, 6176501.0442565614, -5210927.2491290607, -0.20599859020477043}},
      {"arcs, a straight and an arc, then a full circle of 166 m, 75-degree bays both sides, micrometres far out",
       "0,0,-0.41421356237309503;23,-23,0.87697646299275678;199.93332436601614,-46.293714059226872,0;235.47042766907964,"
       "-55.815852190624128,-0.57735026918962573;239.9533050299199,-72.546178265380291,0.99999999999999989;"
       "365.23509534690004,36.35962054704391,0.99999999999999989;239.95330502991987,-72.546178265380263,0",
       {75000, 75000}, 0, 0, false, {true, true}, {kMicrometre, 5680351670518.2686, -9020068346297.7598, 4.7123889803846897}},
      {"a full circle of 138 m alone, centred square bays on side 0, feet far out turned",
       "0,0,-0.99999999999999989;4.2250314570583689e-15,-138,-0.99999999999999989;-1.6900125828233476e-14,0,0",
       {90000, 90000}, 6, 0, false, {true, false}, {kFoot, -3.2e7, 1.1e6, -1.3}},
      // 30-degree bays lie 4.8 m along the kerb and lean 7.76 m; the inside of the 6 m bend is too tight
      // for them. Outside: 1 on the first straight, 2 round the bend, 5 on the last; inside: 2 on the
      // first straight (the second reaching 5.4 m past its end into the bend's inside) and 4 on the last.
      {"12 m, a 6 m quarter turn right, 30 m, 30-degree bays both sides, millimetres far out turned",
       "0,0,0;12,0,-0.41421356237309503;18,-6,0;18,-36,0", {30000, 30000}, 0, 0, false, {true, true},
       {kMillimetre, 3e9, -2.2e9, 2.1}, u"WARNING: No bays on the inside of an arc too tight for their depth.", 14},
      {"34.5 m, a 7.5 m quarter turn left, 30 m, 30-degree bays one way, feet far out mirrored",
       "0,0,0;34.5,0,0.41421356237309503;42,7.5,0;42,37.5,0", {30000, 30000}, 0, 2, false, {true, true},
       {kFoot, -3.2e7, 1.1e6, -1.3, true}, u"WARNING: No bays on the inside of an arc too tight for their depth.", 25},
      {"a straight, a U-turn of 10 m, a straight back, a bend and on, square bays one way, islands, micrometres far out",
       "0,0,0;57.195320410498176,0,0.99999999999999989;57.195320410498176,20,0;18.195320410498176,20.000000000000004,"
       "-0.2679491924311227;0.25177155534292339,30.359712761741093,0;-8.7482284446570802,45.948170029860989,0",
       {90000, 90000}, 0, 2, true, {true, true}, {kMicrometre, 5.93e12, 7.5e12, 1}},
      {"the same in metres at the origin", "0,0,0;57.195320410498176,0,0.99999999999999989;57.195320410498176,20,0;"
       "18.195320410498176,20.000000000000004,-0.2679491924311227;0.25177155534292339,30.359712761741093,0;"
       "-8.7482284446570802,45.948170029860989,0",
       {90000, 90000}, 0, 2, true, {true, true}, {kMetre, 0, 0, 0}},
      // Centred 45-degree bays 5.09 m deep, 3.39 m along the row: 6 on the first straight, 4 round the
      // bend on its inner circle of 9.45 m, 6 on the last straight.
      {"24 m, a 12 m quarter turn left, 24 m, centred 45-degree bays, feet far out turned",
       "0,0,0;24,0,0.41421356237309498;36,12,0;36,36,0", {45000, 45000}, 3, 0, false, {true, true},
       {kFoot, -3.2e7, 1.1e6, -1.3}, u"", 16},
      // 30 degrees: 4.48 m deep, 4.8 m along, leaning 3.88 m either side of the row; one bay on each
      // straight (a second would span the joint), 7 on the bend's inner circle of 17.76 m (37.2 m).
      {"10 m, a 20 m bend of 120 degrees left, 10 m, centred 30-degree bays, millimetres far out mirrored",
       "0,0,0;10,0,0.57735026918962573;27.320508075688775,29.999999999999996,0;22.320508075688778,38.66025403784438,0",
       {30000, 30000}, 3, 0, false, {true, true}, {kMillimetre, 3e9, -2.2e9, 2.1, true}, u"", 9},
      // 60 degrees: 5.36 m deep, 2.77 m along, leaning 1.55 m; 3 on each straight, 12 on the inner
      // circle of 17.32 m (36.3 m).
      {"10 m, a 20 m bend of 120 degrees left, 10 m, centred 60-degree bays, metres far out",
       "0,0,0;10,0,0.57735026918962573;27.320508075688775,29.999999999999996,0;22.320508075688778,38.66025403784438,0",
       {60000, 60000}, 3, 0, false, {true, true}, {kMetre, -9.9e6, 4e5, kPi}, u"", 18},
  };
  for (size_t i = size_t(GetParam()); i < std::size(cases); i += 5) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.Name);
    const Vertices kerb = ParseKerb(c.Kerb);
    Setup s;
    for (int32_t side = 0; side < 2; ++side) s.Angle[side] = c.Angle[side], s.Side[side] = c.Side[side];
    s.Mode = c.Mode, s.Travel = c.Travel, s.Islands = c.Islands;
    const int there = CheckDesignerRow(kerb, s, c.At);
    if (!c.Says.empty()) EXPECT_EQ(LastStatus(), c.Says);
    if (c.Bays >= 0) EXPECT_EQ(there, c.Bays);
    const Place home{kMetre, 0, 0, 0, c.At.Mirror};
    EXPECT_EQ(there, CheckDesignerRow(kerb, s, home)) << "as many bays in metres at the origin";
    if (!c.Says.empty()) EXPECT_EQ(LastStatus(), c.Says);
    // The mirror image: side 0 stands where side 1 stood, under the other traffic convention.
    Setup image = s;
    for (int32_t side = 0; side < 2; ++side) image.Angle[side] = s.Angle[1 - side], image.Side[side] = s.Side[1 - side];
    image.Convention = 3 - s.Convention;
    image.Mode = s.Mode == 6 ? 7 : s.Mode == 7 ? 6 : s.Mode;
    EXPECT_EQ(there, CheckDesignerRow(kerb, image, Place{kMetre, 0, 0, 0, !c.At.Mirror})) << "as many bays in the mirror image";
  }
}

INSTANTIATE_TEST_SUITE_P(Fifths, DesignerKerbFaultTest, testing::Range(0, 5));
