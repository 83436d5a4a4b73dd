// Parking rows along drawn kerbs, probed by geometry worked out here: the kerb as lines and arcs, each bay
// as the polygon of its two side lines (its row edge following the kerb), every drawn point against the
// kerb and every drawn piece of line against every other. Kerbs of whole and half metre straights joined
// by arcs of 6 to 150 m, loops and turn-backs, in metres, millimetres and feet, turned, moved far out and
// mirrored.
#include "ParkingFixture.h"

#include "prk/PRK_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTau = 6.283185307179586;

struct XY {
  double x = 0, y = 0;
};
XY Add(XY a, XY b) { return {a.x + b.x, a.y + b.y}; }
XY Sub(XY a, XY b) { return {a.x - b.x, a.y - b.y}; }
XY Mul(XY a, double k) { return {a.x * k, a.y * k}; }
double DotP(XY a, XY b) { return a.x * b.x + a.y * b.y; }
double CrossP(XY a, XY b) { return a.x * b.y - a.y * b.x; }
double Len(XY a) { return std::sqrt(a.x * a.x + a.y * a.y); }
XY Dir(XY a) { return Mul(a, 1 / Len(a)); }

// One typed vertex: point and the bulge of the segment leaving it.
struct KV {
  double x, y, b;
};
std::vector<KV> Kerb(const std::string &s) {
  std::vector<KV> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(';', i);
    if (j == std::string::npos) j = s.size();
    KV v{0, 0, 0};
    std::sscanf(s.substr(i, j - i).c_str(), "%lf,%lf,%lf", &v.x, &v.y, &v.b);
    out.push_back(v);
    i = j + 1;
  }
  return out;
}
std::string Text(const std::vector<KV> &k) {
  std::ostringstream o;
  o.precision(17);
  for (size_t i = 0; i < k.size(); ++i) o << (i ? ";" : "") << k[i].x << "," << k[i].y << "," << k[i].b;
  return o.str();
}

// The kerb as a dense chain of points with their distances along it (in steps of at most `step`).
struct Chain {
  std::vector<XY> P;
  std::vector<double> S;
};
Chain ChainOf(const std::vector<KV> &k, double step = 0.05) {
  Chain c;
  auto push = [&](XY p) {
    if (!c.P.empty()) {
      c.S.push_back(c.S.back() + Len(Sub(p, c.P.back())));
    } else {
      c.S.push_back(0);
    }
    c.P.push_back(p);
  };
  for (size_t i = 0; i + 1 < k.size(); ++i) {
    const XY a{k[i].x, k[i].y}, b{k[i + 1].x, k[i + 1].y};
    if (i == 0) push(a);
    if (k[i].b == 0) {
      const int n = std::max(1, int(Len(Sub(b, a)) / step));
      for (int j = 1; j <= n; ++j) push(Add(a, Mul(Sub(b, a), double(j) / n)));
      continue;
    }
    // Included angle 4 atan(b); radius from the chord; centre on the left of a->b for b > 0.
    const double sweep = 4 * std::atan(k[i].b), chord = Len(Sub(b, a));
    const double r = chord / (2 * std::sin(std::fabs(sweep) / 2));
    const XY m = Mul(Add(a, b), 0.5), u = Dir(Sub(b, a)), left{-u.y, u.x};
    // Signed distance of the centre left of the chord: r cos(sweep/2), signed by the turn.
    const double off = r * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1);
    const XY cen = Add(m, Mul(left, off));
    const double a0 = std::atan2(a.y - cen.y, a.x - cen.x);
    const int n = std::max(8, int(r * std::fabs(sweep) / step));
    for (int j = 1; j <= n; ++j) {
      const double t = a0 + sweep * j / n;
      push(j == n ? b : XY{cen.x + r * std::cos(t), cen.y + r * std::sin(t)});
    }
  }
  return c;
}
// Nearest point on the chain: distance, and distance along.
struct Foot {
  double d, s;
};
Foot Nearest(const Chain &c, XY q) {
  Foot best{HUGE_VAL, 0};
  for (size_t i = 0; i + 1 < c.P.size(); ++i) {
    const XY a = c.P[i], d = Sub(c.P[i + 1], a);
    const double l2 = DotP(d, d);
    const double t = l2 > 0 ? std::clamp(DotP(Sub(q, a), d) / l2, 0.0, 1.0) : 0;
    const double dd = Len(Sub(q, Add(a, Mul(d, t))));
    if (dd < best.d) best = {dd, c.S[i] + t * (c.S[i + 1] - c.S[i])};
  }
  return best;
}
// Every distance along at which the chain passes within tol of q (one per passing).
std::vector<double> Passes(const Chain &c, XY q, double tol) {
  std::vector<double> out;
  for (size_t i = 0; i + 1 < c.P.size(); ++i) {
    const XY a = c.P[i], d = Sub(c.P[i + 1], a);
    const double l2 = DotP(d, d);
    const double t = l2 > 0 ? std::clamp(DotP(Sub(q, a), d) / l2, 0.0, 1.0) : 0;
    if (Len(Sub(q, Add(a, Mul(d, t)))) <= tol) {
      const double s = c.S[i] + t * (c.S[i + 1] - c.S[i]);
      if (out.empty() || s - out.back() > 0.5) out.push_back(s);
    }
  }
  return out;
}
// Distances along at which the segment p-q crosses the chain.
std::vector<double> Crossings(const Chain &c, XY p, XY q) {
  std::vector<double> out;
  const XY e = Sub(q, p);
  for (size_t i = 0; i + 1 < c.P.size(); ++i) {
    const XY a = c.P[i], d = Sub(c.P[i + 1], a);
    const double den = CrossP(e, d);
    if (den == 0) continue;
    const double t = CrossP(Sub(a, p), d) / den, u = CrossP(Sub(a, p), e) / den;
    if (t >= -1e-9 && t <= 1 + 1e-9 && u >= -1e-9 && u <= 1 + 1e-9) out.push_back(c.S[i] + u * (c.S[i + 1] - c.S[i]));
  }
  return out;
}

// A drawing: metres per unit, turn, move, mirror (across the row's own x axis).
struct Where {
  const char *Name;
  double PerMetre, X, Y, Turn;
  bool Mirror;
  sPoint Out(XY m) const {
    const double x = m.x * PerMetre, y = (Mirror ? -m.y : m.y) * PerMetre;
    return {X + x * std::cos(Turn) - y * std::sin(Turn), Y + x * std::sin(Turn) + y * std::cos(Turn), 0};
  }
  XY In(const sPoint &p) const {
    const double dx = p.x - X, dy = p.y - Y;
    const double x = (dx * std::cos(Turn) + dy * std::sin(Turn)) / PerMetre;
    const double y = (-dx * std::sin(Turn) + dy * std::cos(Turn)) / PerMetre;
    return {x, Mirror ? -y : y};
  }
};
const Where kHome{"m", 1, 0, 0, 0, false};
const Where kWheres[] = {
    {"m", 1, 0, 0, 0, false},
    {"mm turned far", 1000, 7.1e9, -6.9e9, 0.7, false},
    {"ft turned far", 1 / 0.3048, -3.28e7, 9.1e6, -2.3, false},
    {"m 10000 km", 1, 1e7, -1e7, 1.5707963267948966, false},
    {"m mirrored", 1, 0, 0, 0, true},
    {"mm mirrored far", 1000, -4e9, 9e9, 2.9, true},
};

struct Choice {
  int32_t Angle[2] = {90000, 90000};
  bool On[2] = {true, true};
  int32_t Travel[2] = {0, 0};
  int32_t Mode = 0;
  bool Islands = false;
  int32_t Convention = 1;
};

// A bay in metres: side line 0 from A0 to B0, side line 1 from A1 to B1.
struct Quad {
  XY A0, B0, A1, B1;
  int Side;
};

double PolyArea(const std::vector<XY> &p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += CrossP(p[i], p[(i + 1) % p.size()]);
  return a / 2;
}
bool Inside(const std::vector<XY> &p, XY q) {
  bool in = false;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    if ((p[i].y > q.y) != (p[j].y > q.y) && q.x < p[j].x + (p[i].x - p[j].x) * (q.y - p[j].y) / (p[i].y - p[j].y)) in = !in;
  return in;
}
double EdgeDistance(const std::vector<XY> &p, XY q) {
  double d = HUGE_VAL;
  for (size_t i = 0; i < p.size(); ++i) {
    const XY a = p[i], e = Sub(p[(i + 1) % p.size()], a);
    const double l2 = DotP(e, e);
    const double t = l2 > 0 ? std::clamp(DotP(Sub(q, a), e) / l2, 0.0, 1.0) : 0;
    d = std::min(d, Len(Sub(q, Add(a, Mul(e, t)))));
  }
  return d;
}
// The area of a inside b, b convex (either orientation).
double Clip(std::vector<XY> a, std::vector<XY> b) {
  if (PolyArea(b) < 0) std::reverse(b.begin(), b.end());
  for (size_t e = 0; e < b.size() && a.size() >= 3; ++e) {
    const XY p = b[e], q = b[(e + 1) % b.size()];
    std::vector<XY> o;
    for (size_t i = 0; i < a.size(); ++i) {
      const XY u = a[i], w = a[(i + 1) % a.size()];
      const double su = CrossP(Sub(q, p), Sub(u, p)), sw = CrossP(Sub(q, p), Sub(w, p));
      if (su >= 0) o.push_back(u);
      if ((su >= 0) != (sw >= 0)) o.push_back(Add(u, Mul(Sub(w, u), su / (su - sw))));
    }
    a = o;
  }
  return a.size() < 3 ? 0 : std::fabs(PolyArea(a));
}
bool ConvexPoly(const std::vector<XY> &p) {
  int sgn = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const double c = CrossP(Sub(p[(i + 1) % p.size()], p[i]), Sub(p[(i + 2) % p.size()], p[(i + 1) % p.size()]));
    if (std::fabs(c) < 1e-12) continue;
    const int s = c > 0 ? 1 : -1;
    if (sgn && s != sgn) return false;
    sgn = s;
  }
  return true;
}

// What the probe finds in one laid row.
struct Seen {
  int Bays = 0;
  int Mode = 0;
  double Gap = 0;  // the widest gap between consecutive bays of a side at its narrow end
  std::string GapWhat;
  double MatchedOutsideHi = 0;  // a matched row's outside bays (fanned from the inside's lines)
  std::vector<Quad> Q;
  std::u16string Status;
  double NarrowLo = HUGE_VAL, NarrowHi = 0;  // narrow-end width over 2.4
  std::string NarrowWhat;
  double Overlap = 0;                        // square metres two bays share
  std::string OverlapWhat;
  double Across = 0;                         // metres another stretch of kerb reaches into a bay
  std::string AcrossWhat;
  double Far = 0;                            // farthest drawn point from the kerb
  std::string FarWhat;
  size_t Drawn = 0;
  double Twice = 0;                          // longest piece of line drawn twice (same element)
  std::string TwiceWhat;
};

std::string Pt(XY p) {
  std::ostringstream o;
  o.precision(6);
  o << "(" << p.x << "," << p.y << ")";
  return o.str();
}

class KerbRowProbe : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
    for (int32_t a : {30000, 40000, 45000, 60000, 75000}) {
      ParkingLayoutStandardValidAngle *v = NewParkingLayoutStandardValidAngle(standard_, nullptr);
      v->Angle = a;
      angle_[a] = v;
    }
  }

  ParkingRowDetails *Lay(const std::vector<KV> &k, const Choice &c, const Where &w) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6 * w.PerMetre;
    row->HostData.DrivingConvention = c.Convention;
    for (const KV &v : k) {
      ParkingVertexDetails *p = CreateParkingVertexDetails(row);
      p->Point = w.Out({v.x, v.y});
      p->Bulge = w.Mirror ? -v.b : v.b;
      if (!c.Islands) p->IslandDataFlags = 0;
    }
    row->BayInterlockMode = c.Mode;
    for (int s = 0; s < 2; ++s) {
      if (c.Angle[s] != 90000) row->Sides[s].Angle = angle_[c.Angle[s]];
      row->Sides[s].Enabled = c.On[s];
      row->Sides[s].DirectionOfTravel = c.Travel[s];
    }
    ParkingHostFakes::Get().status.clear();
    EXPECT_EQ(RecalcParkingRow(row), 1);
    return row;
  }

  // Lays, inspects and drops the row.
  Seen Look(const std::vector<KV> &k, const Choice &c, const Where &w, bool drawing = true, bool shapes = true) {
    Seen f;
    ParkingRowDetails *row = Lay(k, c, w);
    const auto &st = ParkingHostFakes::Get().status;
    f.Status = st.empty() ? u"" : st.back();
    f.Mode = GetParkingRowInterlockMode(row);
    const bool centred = f.Mode == 3;
    const Chain ch = ChainOf(k);
    for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
      Quad q;
      auto far = [&](const ParkingBayEnd &e) {
        return w.In({e.Point.x + e.Length * std::cos(e.Angle), e.Point.y + e.Length * std::sin(e.Angle), 0});
      };
      q.A0 = w.In(b->Ends[0].Point), q.B0 = far(b->Ends[0]), q.A1 = w.In(b->Ends[1].Point), q.B1 = far(b->Ends[1]);
      q.Side = b->SideDetailsID;
      f.Q.push_back(q);
    }
    f.Bays = int(f.Q.size());
    // The bays as polygons: the quad, its row edge following the kerb between its two row corners when
    // they stand on the kerb (not in a centred row).
    std::vector<std::vector<XY>> poly;
    std::vector<std::pair<double, double>> own;
    for (size_t i = 0; i < f.Q.size(); ++i) {
      const Quad &q = f.Q[i];
      // Width at each end across the bay's axis (the mean of its two side lines' directions).
      const XY ax = Dir(Add(Dir(Sub(q.B0, q.A0)), Dir(Sub(q.B1, q.A1))));
      const double wr = std::fabs(CrossP(Sub(q.A1, q.A0), ax)), wf = std::fabs(CrossP(Sub(q.B1, q.B0), ax));
      const double narrow = std::min(wr, wf) / 2.4;
      if (f.Mode == 1 && wr < wf - 1e-6) f.MatchedOutsideHi = std::max(f.MatchedOutsideHi, narrow);
      else if (narrow < f.NarrowLo || narrow > f.NarrowHi) {
        std::ostringstream o;
        o << "bay " << i << " side " << q.Side << " " << Pt(q.A0) << Pt(q.B0) << Pt(q.B1) << Pt(q.A1) << " ends " << wr << "/" << wf;
        if (narrow < f.NarrowLo) f.NarrowLo = narrow;
        if (narrow > f.NarrowHi) f.NarrowHi = narrow;
        f.NarrowWhat += o.str() + "; ";
        if (f.NarrowWhat.size() > 600) f.NarrowWhat.resize(600);
      }
      std::vector<XY> p;
      double s0 = -1, s1 = -1, sa0 = -1, sa1 = -1;
      {
        const std::vector<double> p0 = centred ? Crossings(ch, q.A0, q.B0) : Passes(ch, q.A0, 0.002);
        const std::vector<double> p1 = centred ? Crossings(ch, q.A1, q.B1) : Passes(ch, q.A1, 0.002);
        double best = HUGE_VAL;
        for (double a : p0)
          for (double b : p1)
            if (std::fabs(a - b) < best) best = std::fabs(a - b), sa0 = a, sa1 = b;
        if (best < HUGE_VAL) s0 = std::min(sa0, sa1), s1 = std::max(sa0, sa1);
      }
      own.push_back({s0, s1});
      p = {q.A0, q.B0, q.B1, q.A1};
      if (!centred && s0 > -0.5) {
        // The row edge along the kerb from A1's station to A0's.
        std::vector<XY> edge;
        for (size_t j = 0; j < ch.P.size(); ++j)
          if (ch.S[j] > s0 + 1e-6 && ch.S[j] < s1 - 1e-6) edge.push_back(ch.P[j]);
        if (sa1 > sa0) std::reverse(edge.begin(), edge.end());
        p.insert(p.end(), edge.begin(), edge.end());
      }
      poly.push_back(p);
    }
    // Gaps: between a bay's line 1 and the next bay's line 0 of the same side, the narrower end across
    // the gap's axis; a gap that is a bay wide at its narrow end held a bay.
    for (size_t i = 0; i + 1 < f.Q.size(); ++i) {
      const Quad &a = f.Q[i], &b = f.Q[i + 1];
      if (a.Side != b.Side) continue;
      if (Len(Sub(a.A1, b.A0)) < 1e-6 && Len(Sub(a.B1, b.B0)) < 1e-6) continue;
      const XY ax = Dir(Add(Dir(Sub(a.B1, a.A1)), Dir(Sub(b.B0, b.A0))));
      const double gr = CrossP(Sub(b.A0, a.A1), ax), gf = CrossP(Sub(b.B0, a.B1), ax);
      if ((gr > 0) != (gf > 0)) continue;
      const double g = std::min(std::fabs(gr), std::fabs(gf));
      if (g > f.Gap) {
        f.Gap = g;
        f.GapWhat = "after bay " + std::to_string(i) + " " + Pt(a.A1) + Pt(a.B1) + " before " + Pt(b.A0) + Pt(b.B0) + " ends " +
                    std::to_string(gr) + "/" + std::to_string(gf);
      }
    }
    // Overlaps: quads first, the true polygons (sampled every 3 cm) where the quads share over 0.01 m2.
    for (size_t i = 0; i < (shapes ? poly.size() : 0); ++i)
      for (size_t j = i + 1; j < poly.size(); ++j) {
        const std::vector<XY> qi{f.Q[i].A0, f.Q[i].B0, f.Q[i].B1, f.Q[i].A1}, qj{f.Q[j].A0, f.Q[j].B0, f.Q[j].B1, f.Q[j].A1};
        if (!ConvexPoly(qj) || !ConvexPoly(qi)) continue;
        const double quick = Clip(qi, qj);
        if (quick < 1e-4) continue;
        if (quick < 0.01 && (poly[i].size() > 4 || poly[j].size() > 4)) continue;
        double shared = quick;
        if (poly[i].size() > 4 || poly[j].size() > 4) {
          double lx = HUGE_VAL, ly = HUGE_VAL, hx = -HUGE_VAL, hy = -HUGE_VAL;
          for (const XY &v : qi) lx = std::min(lx, v.x), ly = std::min(ly, v.y), hx = std::max(hx, v.x), hy = std::max(hy, v.y);
          double mx = HUGE_VAL, my = HUGE_VAL, Mx = -HUGE_VAL, My = -HUGE_VAL;
          for (const XY &v : qj) mx = std::min(mx, v.x), my = std::min(my, v.y), Mx = std::max(Mx, v.x), My = std::max(My, v.y);
          lx = std::max(lx, mx), ly = std::max(ly, my), hx = std::min(hx, Mx), hy = std::min(hy, My);
          const double h = 0.03;
          long in = 0;
          for (double x = lx + h / 2; x < hx; x += h)
            for (double y = ly + h / 2; y < hy; y += h)
              if (Inside(poly[i], {x, y}) && Inside(poly[j], {x, y})) ++in;
          shared = in * h * h;
        }
        if (shared > f.Overlap) {
          f.Overlap = shared;
          std::ostringstream o;
          o << "bays " << i << " (side " << f.Q[i].Side << " " << Pt(f.Q[i].A0) << Pt(f.Q[i].B0) << Pt(f.Q[i].B1) << Pt(f.Q[i].A1)
            << ") and " << j << " (side " << f.Q[j].Side << " " << Pt(f.Q[j].A0) << Pt(f.Q[j].B0) << Pt(f.Q[j].B1) << Pt(f.Q[j].A1)
            << ") share " << shared << " m2";
          f.OverlapWhat = o.str();
        }
      }
    // The kerb inside a bay, away from the bay's own stretch of it.
    for (size_t i = 0; i < (shapes ? poly.size() : 0); ++i) {
      const std::vector<XY> qd{f.Q[i].A0, f.Q[i].B0, f.Q[i].B1, f.Q[i].A1};
      double lx = HUGE_VAL, ly = HUGE_VAL, hx = -HUGE_VAL, hy = -HUGE_VAL;
      for (const XY &v : qd) lx = std::min(lx, v.x), ly = std::min(ly, v.y), hx = std::max(hx, v.x), hy = std::max(hy, v.y);
      for (size_t j = 0; j < ch.P.size(); ++j) {
        const XY p = ch.P[j];
        if (p.x < lx || p.x > hx || p.y < ly || p.y > hy) continue;
        if (own[i].first > -0.5 && ch.S[j] >= own[i].first - 0.005 && ch.S[j] <= own[i].second + 0.005) continue;
        if (!Inside(qd, p)) continue;
        const double d = EdgeDistance(qd, p);
        if (d > f.Across) {
          f.Across = d;
          std::ostringstream o;
          o << "bay " << i << " side " << f.Q[i].Side << " " << Pt(f.Q[i].A0) << Pt(f.Q[i].B0) << Pt(f.Q[i].B1) << Pt(f.Q[i].A1)
            << " holds kerb point " << Pt(p) << " at " << ch.S[j] << " m along, " << d << " m in; own stretch " << own[i].first
            << "-" << own[i].second;
          f.AcrossWhat = o.str();
        }
      }
    }
    if (drawing) Draw(row, w, ChainOf(k, 0.5), &f);
    DropParkingRow(&row);
    return f;
  }

  void Draw(ParkingRowDetails *row, const Where &w, const Chain &ch, Seen *f) {
    RecordedPrimitives().clear();
    auto c = std::make_unique<DoFuncData>();
    c->Callback = RecordPrimitive;
    StopRecordingAfter() = 200000;
    EXPECT_EQ(DrawParkingRow(row, c.get()), 1);
    StopRecordingAfter() = -1;
    ReleaseReportMemory(c.get());
    const std::vector<RecordedPrimitive> &d = RecordedPrimitives();
    f->Drawn = d.size();
    struct Piece {
      int32_t El, Ty;
      XY A, B;
      size_t N;
      int32_t Closed;
      bool Mark;
    };
    std::vector<Piece> segs;
    struct ArcP {
      int32_t El, Ty;
      XY C;
      double R, A0, Sw;
    };
    std::vector<ArcP> arcs;
    auto far = [&](XY p, int32_t el) {
      // Cheap reject: within the current farthest of any chain point 1 m apart.
      const Foot n = Nearest(ch, p);
      if (n.d > f->Far) {
        f->Far = n.d;
        f->FarWhat = "element " + std::to_string(el) + " at " + Pt(p);
      }
    };
    size_t k = 0;
    for (const RecordedPrimitive &p : d) {
      if (++k > 20000) break;  // enough to find anything far
      std::vector<XY> pts;
      for (const sPoint &q : p.points) pts.push_back(w.In(q));
      for (const XY &q : pts) far(q, p.element);
      if (p.kind == DOFUNC_Arc)
        for (const sPoint &q : p.arcPoints) far(w.In(q), p.element);
      if (p.kind == DOFUNC_Circle) far(w.In(p.centre), p.element);
      if (p.kind == DOFUNC_Text) far(w.In(p.position), p.element);
      if (p.kind == DOFUNC_Polyline) {
        // Corner marks (and what is left of one where a neighbour drew the rest) lie on the lines they
        // mark: left aside here, held against each other alone by the corner-mark probe.
        const bool mark = p.element == PRKEL_Bay && !p.closed && IsParkingEndMark(pts, [](const XY &q) { return q; });
        for (size_t i = 0; i + 1 < pts.size() + (p.closed ? 1 : 0); ++i)
          segs.push_back({p.element, p.attribType, pts[i], pts[(i + 1) % pts.size()], pts.size(), p.closed, mark});
      }
      if (p.kind == DOFUNC_Arc) {
        const XY c0 = w.In(p.centre), s = w.In(p.arcPoints[0]), m = w.In(p.arcPoints[1]), e = w.In(p.arcPoints[2]);
        const double a0 = std::atan2(s.y - c0.y, s.x - c0.x), am = std::atan2(m.y - c0.y, m.x - c0.x),
                     a1 = std::atan2(e.y - c0.y, e.x - c0.x);
        auto ccw = [](double from, double to) {
          double x = std::fmod(to - from, kTau);
          return x < 0 ? x + kTau : x;
        };
        double from = a0, sw = ccw(a0, a1);
        if (ccw(a0, am) > sw) from = a1, sw = ccw(a1, a0);
        arcs.push_back({p.element, p.attribType, c0, Len(Sub(s, c0)), from, sw});
      }
    }
    // Pieces on one line overlapping along it by more than 1 cm, within an element and attribute type.
    std::sort(segs.begin(), segs.end(), [](const Piece &a, const Piece &b) { return std::min(a.A.x, a.B.x) < std::min(b.A.x, b.B.x); });
    for (size_t i = 0; i < segs.size(); ++i) {
      const Piece &a = segs[i];
      if (a.El == PRKEL_PolygonHatch || a.El == PRKEL_BayHatch) continue;
      const double la = Len(Sub(a.B, a.A));
      if (la < 0.01) continue;
      const XY u = Mul(Sub(a.B, a.A), 1 / la);
      for (size_t j = i + 1; j < segs.size() && std::min(segs[j].A.x, segs[j].B.x) <= std::max(a.A.x, a.B.x); ++j) {
        const Piece &b = segs[j];
        if (b.El != a.El || b.Ty != a.Ty || a.Mark || b.Mark) continue;
        if (a.El == PRKEL_RowDefinitionLine || (a.El >= PRKEL_WheelStop && a.El <= PRKEL_PrivacyPost)) continue;
        if (std::fabs(CrossP(u, Sub(b.A, a.A))) > 0.001 || std::fabs(CrossP(u, Sub(b.B, a.A))) > 0.001) continue;
        const double t0 = DotP(u, Sub(b.A, a.A)), t1 = DotP(u, Sub(b.B, a.A));
        const double ov = std::min(la, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1));
        if (ov > f->Twice) {
          f->Twice = ov;
          f->TwiceWhat = "element " + std::to_string(a.El) + " type " + std::to_string(a.Ty) + " " + Pt(a.A) + "-" + Pt(a.B) +
                         " (of " + std::to_string(a.N) + (a.Closed ? " closed" : " open") + ") and " + Pt(b.A) + "-" + Pt(b.B) +
                         " (of " + std::to_string(b.N) + (b.Closed ? " closed" : " open") + ")";
        }
      }
    }
    for (size_t i = 0; i < arcs.size(); ++i)
      for (size_t j = i + 1; j < arcs.size(); ++j) {
        const ArcP &a = arcs[i], &b = arcs[j];
        if (a.El != b.El || a.Ty != b.Ty || Len(Sub(a.C, b.C)) > 0.001 || std::fabs(a.R - b.R) > 0.001) continue;
        double best = 0;
        for (int turn = -1; turn <= 1; ++turn) {
          double bs = b.A0 + turn * kTau;
          while (bs < a.A0 - kTau) bs += kTau;
          while (bs > a.A0 + kTau) bs -= kTau;
          for (double sh : {-kTau, 0.0, kTau}) {
            const double lo = std::max(a.A0, bs + sh), hi = std::min(a.A0 + a.Sw, bs + sh + b.Sw);
            best = std::max(best, (hi - lo) * a.R);
          }
        }
        if (best > f->Twice) {
          f->Twice = best;
          f->TwiceWhat = "element " + std::to_string(a.El) + " arcs R " + std::to_string(a.R) + " about " + Pt(a.C);
        }
      }
  }

  ParkingLayoutStandard *standard_ = nullptr;
  std::map<int32_t, ParkingLayoutStandardValidAngle *> angle_;
};

// Kerb builders: a pen that draws whole/half metre straights and tangent arcs.
struct Pen {
  XY P{0, 0};
  double H = 0;
  std::vector<KV> K{{0, 0, 0}};
  void Straight(double l) {
    P = Add(P, {l * std::cos(H), l * std::sin(H)});
    K.push_back({P.x, P.y, 0});
  }
  // Turn (radians, left positive) on radius r.
  void Arc(double r, double turn) {
    K.back().b = std::tan(turn / 4);
    const double s = turn > 0 ? 1 : -1;
    const XY c = Add(P, Mul({-std::sin(H), std::cos(H)}, s * r));
    const double a = std::atan2(P.y - c.y, P.x - c.x) + turn;
    P = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
    H += turn;
    K.push_back({P.x, P.y, 0});
  }
  void Corner(double turn) { H += turn; }
};

std::string Narrow(const std::u16string &s) { return std::string(s.begin(), s.end()); }

}  // namespace

// Rows of every mode on random designer kerbs: widths, overlaps, kerb crossings, far drawing and lines
// drawn twice, all printed; then the same row in every unit and placement, and mirrored.
TEST_F(KerbRowProbe, DISABLED_RandomDesignerKerbsSurvey) {
  std::mt19937 rng(std::getenv("PROBE_SEED") ? std::atoi(std::getenv("PROBE_SEED")) : 190);
  auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const int count = std::getenv("PROBE_ROWS") ? std::atoi(std::getenv("PROBE_ROWS")) : 40;
  const int32_t angles[] = {30000, 45000, 60000, 75000, 90000};
  for (int n = 0; n < count; ++n) {
    Pen pen;
    const int shape = I(0, 3);
    const double deg = kTau / 360;
    if (shape == 0) {  // straight, bend, straight
      pen.Straight(I(10, 60) * 0.5);
      pen.Arc(I(0, 1) ? double(I(6, 150)) : U(6, 150), (I(0, 1) ? 1 : -1) * U(30, 270) * deg);
      pen.Straight(I(10, 60) * 0.5);
    } else if (shape == 1) {  // s-bend
      pen.Straight(I(10, 40) * 0.5);
      pen.Arc(U(6, 150), U(30, 180) * deg);
      pen.Straight(I(2, 30) * 0.5);
      pen.Arc(U(6, 150), -U(30, 180) * deg);
      pen.Straight(I(10, 40) * 0.5);
    } else if (shape == 2) {  // loop crossing back over the lead-in
      pen.Straight(I(40, 80) * 0.5);
      const double r = U(8, 20);
      pen.Arc(r, (I(0, 1) ? 1 : -1) * 270 * deg);
      pen.Straight(I(40, 80) * 0.5);
    } else {  // straight, corner, straight (90 or turn-back)
      pen.Straight(I(20, 60) * 0.5);
      pen.Arc(U(6, 30), (I(0, 1) ? 1 : -1) * (I(0, 1) ? 90 : 180) * deg);
      pen.Straight(I(20, 60) * 0.5);
    }
    Choice c;
    c.Mode = std::array<int32_t, 4>{0, 1, 2, 3}[I(0, 3)];
    const int32_t a = c.Mode == 2 ? 45000 : angles[I(0, 4)];
    c.Angle[0] = c.Angle[1] = a;
    c.Travel[0] = c.Travel[1] = c.Mode == 2 ? 1 : I(0, 2);
    c.Islands = I(0, 1);
    if (c.Mode == 0 && I(0, 2) == 0) c.On[I(0, 1)] = false;
    const std::string kt = Text(pen.K);
    const Seen f = Look(pen.K, c, kHome);
    std::printf("ROW %d kerb \"%s\" mode %d (laid %d, matched outside %.3f) angle %d travel %d islands %d on %d%d -> %d bays, narrow %.4f-%.4f, overlap %.4f, "
                "across %.4f, far %.2f, drawn %zu, twice %.4f, status %s\n",
                n, kt.c_str(), c.Mode, f.Mode, f.MatchedOutsideHi, a, c.Travel[0], c.Islands, c.On[0], c.On[1], f.Bays, f.Bays ? f.NarrowLo : 0,
                f.NarrowHi, f.Overlap, f.Across, f.Far, f.Drawn, f.Twice, Narrow(f.Status).c_str());
    if (f.Bays && (f.NarrowLo < 0.98 || f.NarrowHi > 1.02)) std::printf("  WIDTH %s\n", f.NarrowWhat.c_str());
    if (f.Overlap > 0.05) std::printf("  OVERLAP %s\n", f.OverlapWhat.c_str());
    if (f.Across > 0.01) std::printf("  ACROSS %s\n", f.AcrossWhat.c_str());
    if (f.Far > 25) std::printf("  FAR %s\n", f.FarWhat.c_str());
    if (f.Twice > 0.01) std::printf("  TWICE %s\n", f.TwiceWhat.c_str());
    if (f.Gap > 2.45) std::printf("  GAP %.3f %s\n", f.Gap, f.GapWhat.c_str());
  }
}

// The same row in every unit and placement, and mirrored with its sides swapped.
TEST_F(KerbRowProbe, DISABLED_SameRowEverywhereSurvey) {
  std::mt19937 rng(std::getenv("PROBE_SEED") ? std::atoi(std::getenv("PROBE_SEED")) : 1901);
  auto U = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto I = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
  const int count = std::getenv("PROBE_ROWS") ? std::atoi(std::getenv("PROBE_ROWS")) : 20;
  const int32_t angles[] = {30000, 45000, 60000, 75000, 90000};
  const double deg = kTau / 360;
  for (int n = 0; n < count; ++n) {
    Pen pen;
    pen.Straight(I(10, 50) * 0.5);
    pen.Arc(I(0, 1) ? double(I(6, 150)) : U(6, 150), (I(0, 1) ? 1 : -1) * U(30, 270) * deg);
    pen.Straight(I(10, 50) * 0.5);
    if (I(0, 1)) {
      pen.Arc(U(6, 150), (I(0, 1) ? 1 : -1) * U(30, 120) * deg);
      pen.Straight(I(10, 50) * 0.5);
    }
    Choice c;
    c.Mode = std::array<int32_t, 4>{0, 1, 2, 3}[I(0, 3)];
    c.Angle[0] = c.Mode == 2 ? 45000 : angles[I(0, 4)];
    c.Angle[1] = c.Mode == 0 ? angles[I(0, 4)] : c.Angle[0];
    c.Travel[0] = c.Travel[1] = c.Mode == 2 ? 1 : I(0, 2);
    c.Islands = I(0, 1);
    if (c.Mode == 0 && I(0, 2) == 0) c.On[I(0, 1)] = false;
    const std::string kt = Text(pen.K);
    const Seen ref = Look(pen.K, c, kHome, false, false);
    std::printf("place row %d: %d bays mode %d\n", n, ref.Bays, ref.Mode);
    std::fflush(stdout);
    for (const Where &w : kWheres) {
      Choice m = c;
      if (w.Mirror) {
        std::swap(m.Angle[0], m.Angle[1]);
        std::swap(m.On[0], m.On[1]);
        std::swap(m.Travel[0], m.Travel[1]);
        m.Convention = 3 - c.Convention;
      }
      const Seen f = Look(pen.K, m, w, false, false);
      double worst = 0;
      if (f.Bays == ref.Bays) {
        // Each bay matched to the reference bay with the nearest corners (as a set).
        for (const Quad &q : f.Q) {
          double best = HUGE_VAL;
          for (const Quad &r : ref.Q) {
            const XY a[4] = {q.A0, q.B0, q.A1, q.B1}, b[4] = {r.A0, r.B0, r.A1, r.B1};
            double d = 0;
            for (const XY &p : a) {
              double m1 = HUGE_VAL;
              for (const XY &o : b) m1 = std::min(m1, Len(Sub(p, o)));
              d = std::max(d, m1);
            }
            best = std::min(best, d);
          }
          worst = std::max(worst, best);
        }
      }
      if (f.Bays != ref.Bays || worst > 1e-4)
        std::printf("PLACE row %d kerb \"%s\" mode %d angles %d/%d travel %d islands %d on %d%d in %s: %d bays (ref %d), corners off by %g m\n",
                    n, kt.c_str(), c.Mode, c.Angle[0], c.Angle[1], c.Travel[0], c.Islands, c.On[0], c.On[1], w.Name, f.Bays,
                    ref.Bays, worst);
    }
  }
}

// Dumps a row's drawing (probe aid).
TEST_F(KerbRowProbe, DISABLED_Dump) {
  const char *k = std::getenv("PROBE_KERB") ? std::getenv("PROBE_KERB") : "0,0,0;23,0,0";
  Choice c;
  c.Mode = std::getenv("PROBE_MODE") ? std::atoi(std::getenv("PROBE_MODE")) : 0;
  c.Angle[0] = c.Angle[1] = std::getenv("PROBE_ANGLE") ? std::atoi(std::getenv("PROBE_ANGLE")) : 90000;
  c.Travel[0] = c.Travel[1] = std::getenv("PROBE_TRAVEL") ? std::atoi(std::getenv("PROBE_TRAVEL")) : 0;
  c.Islands = std::getenv("PROBE_ISLANDS") != nullptr;
  if (std::getenv("PROBE_SIDE")) c.On[1 - std::atoi(std::getenv("PROBE_SIDE"))] = false;
  const Seen f = Look(Kerb(k), c, kHome);
  std::printf("mode %d bays %d narrow %.4f-%.4f matched-outside %.4f overlap %.4f across %.4f far %.2f drawn %zu twice %.4f status %s\n",
              f.Mode, f.Bays, f.NarrowLo, f.NarrowHi, f.MatchedOutsideHi, f.Overlap, f.Across, f.Far, f.Drawn, f.Twice,
              Narrow(f.Status).c_str());
  std::printf("GAP %.3f %s\n", f.Gap, f.GapWhat.c_str());
  std::printf("WIDTH %s\nOVERLAP %s\nACROSS %s\nFAR %s\nTWICE %s\n", f.NarrowWhat.c_str(), f.OverlapWhat.c_str(), f.AcrossWhat.c_str(),
              f.FarWhat.c_str(), f.TwiceWhat.c_str());
  for (size_t i = 0; i < f.Q.size(); ++i)
    std::printf("bay %zu side %d %s%s%s%s\n", i, f.Q[i].Side, Pt(f.Q[i].A0).c_str(), Pt(f.Q[i].B0).c_str(), Pt(f.Q[i].B1).c_str(),
                Pt(f.Q[i].A1).c_str());
  if (std::getenv("PROBE_PRIMS")) {
    const int32_t only = std::atoi(std::getenv("PROBE_PRIMS"));
    for (const RecordedPrimitive &p : RecordedPrimitives()) {
      if (only && p.element != only) continue;
      std::printf("prim kind %d el %d ty %d closed %d:", p.kind, p.element, p.attribType, p.closed);
      for (const sPoint &q : p.points) std::printf(" (%.4f,%.4f)", q.x, q.y);
      if (p.kind == DOFUNC_Arc) std::printf(" arc c (%.4f,%.4f) r %.4f", p.centre.x, p.centre.y, p.radius);
      std::printf("\n");
    }
  }
}

// A straight running into a bend (inside and outside), L-shaped corners: bays past the joint against
// those that fit by length, the status, kerb crossings, widths and overlaps.
TEST_F(KerbRowProbe, DISABLED_BendsSurvey) {
  const double pi = kTau / 2;
  for (double lead : {10.0, 12.5, 14.5, 17.0, 20.0})
    for (double r : {6.0, 6.5, 8.0, 10.0, 13.0, 15.0, 17.0, 20.0, 30.0})
      for (int32_t ang : {30000, 40000, 45000, 60000, 90000})
        for (int32_t travel : {0, 1, 2})
          for (int inside : {1, 0}) {
            Pen pen;
            pen.Straight(lead);
            pen.Arc(r, pi / 2);
            pen.Straight(23);
            Choice c;
            c.Angle[0] = c.Angle[1] = ang;
            c.Travel[0] = c.Travel[1] = travel;
            c.On[inside ? 1 : 0] = false;  // side 0 (left) is the inside of a left turn
            const Seen f = Look(pen.K, c, kHome, false);
            const double th = ang / 1000.0 * pi / 180;
            const double depth = ang == 90000 ? 4.8 : 4.8 * std::sin(th) + 2.4 * std::cos(th);
            const double along = 2.4 / std::sin(th), lean = ang == 90000 ? 0 : depth / std::tan(th);
            // The shorter of the kerb and the far line past the joint, less one bay per run.
            const double arc = inside ? std::max(0.0, r - depth) * pi / 2 : r * pi / 2;
            const int fit = std::max(0, int(std::floor((arc + 23 - lean) / along)) - 2);
            int past = 0;
            for (const Quad &q : f.Q)
              if (std::min(q.A0.x, q.A1.x) >= lead - 1e-6) ++past;
            const std::string st = Narrow(f.Status);
            const bool warned = st.find("WARNING") != std::string::npos;
            const bool bad = st.find("crosses or closes") != std::string::npos || f.Across > 0.01 || f.Overlap > 0.05 ||
                             (f.Bays && (f.NarrowLo < 0.98 || f.NarrowHi > 1.02)) || (past < fit - 1 && !warned) || f.Gap > 2.45;
            if (bad)
              std::printf("BEND lead %.1f R %.1f angle %d travel %d %s: %d bays, past joint %d (fit %d), narrow %.3f-%.3f, overlap %.3f, "
                          "across %.3f, gap %.3f, status %s\n  %s\n  %s\n  %s\n",
                          lead, r, ang, travel, inside ? "inside" : "outside", f.Bays, past, fit, f.NarrowLo, f.NarrowHi, f.Overlap,
                          f.Across, f.Gap, st.c_str(), f.AcrossWhat.c_str(), f.OverlapWhat.c_str(), f.GapWhat.c_str());
          }
}

// Centred rows (two-way, so the centred layout stands) round bends of every radius and turn.
TEST_F(KerbRowProbe, DISABLED_CentredBendsSurvey) {
  const double deg = kTau / 360;
  for (double r : {6.0, 7.5, 10.0, 12.5, 16.9, 20.0, 29.0, 45.0, 80.0, 150.0})
    for (double turn : {30.0, 90.0, 120.0, 180.0, 270.0})
      for (int sgn : {1, -1})
        for (int32_t ang : {30000, 45000, 60000, 75000, 90000}) {
          Pen pen;
          pen.Straight(10);
          pen.Arc(r, sgn * turn * deg);
          pen.Straight(10);
          Choice c;
          c.Mode = 3;
          c.Angle[0] = c.Angle[1] = ang;
          c.Islands = (int(r) + ang / 1000) % 2;
          const Seen f = Look(pen.K, c, kHome, false);
          const bool bad = f.Mode != 3 || f.Across > 0.01 || f.Overlap > 0.05 || (f.Bays && (f.NarrowLo < 0.98 || f.NarrowHi > 1.02)) ||
                           f.Gap > 2.45 || f.Bays == 0;
          if (bad)
            std::printf("CENTRED R %.1f turn %.0f angle %d islands %d kerb \"%s\": mode %d, %d bays, narrow %.3f-%.3f, overlap %.3f, across %.3f, "
                        "gap %.3f, status %s\n  W %s\n  O %s\n  A %s\n  G %s\n",
                        r, sgn * turn, ang, c.Islands, Text(pen.K).c_str(), f.Mode, f.Bays, f.NarrowLo, f.NarrowHi, f.Overlap, f.Across,
                        f.Gap, Narrow(f.Status).c_str(), f.NarrowWhat.substr(0, 300).c_str(), f.OverlapWhat.c_str(), f.AcrossWhat.c_str(),
                        f.GapWhat.c_str());
        }
}

// A kerb symmetric about the bisector of its bend (equal straights either side) holds as many bays leaning
// one way as the other: one-way travel 1 and travel 2 lay mirror images of one row.
TEST_F(KerbRowProbe, DISABLED_SymmetricBendSurvey) {
  const double deg = kTau / 360;
  for (double lead : {12.0, 23.0, 30.5})
    for (double r : {6.0, 8.0, 10.0, 13.0, 15.0, 20.0, 30.0, 60.0, 150.0})
      for (double turn : {30.0, 90.0, 135.0, 180.0})
        for (int32_t ang : {30000, 40000, 45000, 60000, 75000})
          for (int side : {0, 1}) {
            Pen pen;
            pen.Straight(lead);
            pen.Arc(r, turn * deg);
            pen.Straight(lead);
            int n[3] = {0, 0, 0};
            std::string st[3];
            for (int32_t travel : {1, 2}) {
              Choice c;
              c.Angle[0] = c.Angle[1] = ang;
              c.Travel[0] = c.Travel[1] = travel;
              c.On[1 - side] = false;
              const Seen f = Look(pen.K, c, kHome, false);
              n[travel] = f.Bays;
              st[travel] = Narrow(f.Status);
            }
            if (n[1] != n[2])
              std::printf("SYM lead %.1f R %.1f turn %.0f angle %d side %d (%s): travel 1 %d bays [%s], travel 2 %d bays [%s] kerb \"%s\"\n", lead,
                          r, turn, ang, side, side == 0 ? "inside" : "outside", n[1], st[1].c_str(), n[2], st[2].c_str(),
                          Text(pen.K).c_str());
          }
}

// A 23 m straight, a quarter turn of 10 m to the left and 23 m on, 40-degree bays on the inside only:
// travel 2 lays 10 bays (6 on the first straight, 4 on the second), none overlapping or across the
// kerb. The kerb is symmetric about the bend's bisector, so the mirror image of that row is a travel 1
// row of the same kerb: 10 bays fit leaning back too. Travel 1 lays 7 (4 and 3: the first straight's
// last bay ends 2.2 m short of the bend, the second straight's first starts 9.6 m past it), with the
// plain count on the status line. Reproduction: kerb "0,0,0;23,0,0.41421356237309503;33,10,0;33,33,0",
// side 0 only, 40 degrees, DirectionOfTravel 1 on both sides, mode 0, no islands.
TEST_F(KerbRowProbe, BaysLeaningBackIntoABendAreAsManyAsLeaningForward) {
  const std::vector<KV> kerb = Kerb("0,0,0;23,0,0.41421356237309503;33,10,0;33,33,0");
  for (const Where &w : {kWheres[0], kWheres[1], kWheres[2]}) {
    SCOPED_TRACE(w.Name);
    int n[3] = {0, 0, 0};
    std::u16string st[3];
    for (int32_t travel : {1, 2}) {
      Choice c;
      c.Angle[0] = c.Angle[1] = 40000;
      c.Travel[0] = c.Travel[1] = travel;
      c.On[1] = false;
      const Seen f = Look(kerb, c, w, false);
      n[travel] = f.Bays;
      st[travel] = f.Status;
      EXPECT_LE(f.Overlap, 1e-6);
      EXPECT_LE(f.Across, 0.001) << f.AcrossWhat;
    }
    EXPECT_EQ(n[2], 10);
    EXPECT_EQ(n[1], 10) << Narrow(st[1]);
  }
}

// 12 m straight, a 30 m bend turning 30 degrees left, 12 m on: 30-degree bays. Travel 2 lays 4 bays on
// the inside (side 0: 2 on the first straight, 2 on the bend), none overlapping or across the kerb;
// the kerb is symmetric about the bend's bisector, so 4 fit leaning back as well. Leaning back (travel
// 1, or a two-way row under right-hand traffic with both sides on) the inside gets none and the status
// line says only "Bays in row 0" (6 with the outside): the first straight holds no bay and the
// bend's layout, placing none, ends the side. Reproduction: kerb
// "0,0,0;12,0,0.13165249758739583;27,4.0192378864668399,0;37.392304845413264,10.01923788646684,0",
// 30 degrees both sides, mode 0, no islands, DirectionOfTravel 1 (side 0 only) or 0 (both sides).
TEST_F(KerbRowProbe, TheInsideOfAGentleBendKeepsItsBaysLeaningBack) {
  const std::vector<KV> kerb = Kerb("0,0,0;12,0,0.13165249758739583;27,4.0192378864668399,0;37.392304845413264,10.01923788646684,0");
  for (const Where &w : {kWheres[0], kWheres[2], kWheres[3]}) {
    SCOPED_TRACE(w.Name);
    auto inside = [&](int32_t travel, bool both) {
      Choice c;
      c.Angle[0] = c.Angle[1] = 30000;
      c.Travel[0] = c.Travel[1] = travel;
      c.On[1] = both;
      const Seen f = Look(kerb, c, w, false);
      EXPECT_LE(f.Overlap, 1e-6);
      EXPECT_LE(f.Across, 0.001) << f.AcrossWhat;
      return int(std::count_if(f.Q.begin(), f.Q.end(), [](const Quad &q) { return q.Side == 0; }));
    };
    EXPECT_EQ(inside(2, false), 4);
    EXPECT_EQ(inside(1, false), 4);
    EXPECT_EQ(inside(0, true), 4);
  }
}

// Kerbs that turn back at a corner (not tangent), islands on and off, every mode: how far the drawing
// reaches, how much it draws, and lines drawn twice.
TEST_F(KerbRowProbe, DISABLED_TurnBackSurvey) {
  const double deg = kTau / 360;
  int n = 0;
  for (double back : {150.0, 170.0, 179.0, 180.0})
    for (double r : {0.0, 8.0, 20.0})
      for (int32_t mode : {0, 1, 2, 3})
        for (int32_t ang : {45000, 60000, 90000}) {
          if (mode == 2 && ang != 45000) continue;
          Pen pen;
          if (r > 0) pen.Arc(r, 60 * deg);
          pen.Straight(20.5);
          pen.Corner(back * deg);
          pen.Straight(25);
          if (r > 0) pen.Arc(r, -90 * deg);
          Choice c;
          c.Mode = mode;
          c.Angle[0] = c.Angle[1] = ang;
          c.Travel[0] = c.Travel[1] = mode == 2 ? 1 : 0;
          c.Islands = (++n) % 2;
          const Seen f = Look(pen.K, c, kHome, true);
          if (f.Far > 30 || f.Drawn > 5000 || f.Twice > 0.01 || f.Across > 0.01 || f.Overlap > 0.05)
            std::printf("TURN back %.0f r %.0f mode %d angle %d islands %d kerb \"%s\": %d bays, far %.2f (%s), drawn %zu, twice %.3f (%s), "
                        "across %.3f, overlap %.3f, status %s\n  %s\n  %s\n",
                        back, r, mode, ang, c.Islands, Text(pen.K).c_str(), f.Bays, f.Far, f.FarWhat.c_str(), f.Drawn, f.Twice,
                        f.TwiceWhat.c_str(), f.Across, f.Overlap, Narrow(f.Status).c_str(), f.AcrossWhat.c_str(), f.OverlapWhat.c_str());
        }
}

// Loops: a straight into a 270-degree turn whose last straight crosses the first, closed circles and
// a straight that comes back across a bend; every mode and travel.
TEST_F(KerbRowProbe, DISABLED_LoopSurvey) {
  const double deg = kTau / 360;
  int n = 0;
  for (int shape = 0; shape < 3; ++shape)
    for (double r : {8.0, 12.0, 15.5, 25.0})
      for (int32_t mode : {0, 1, 3})
        for (int32_t ang : {30000, 60000, 90000})
          for (int32_t travel : {0, 2}) {
            Pen pen;
            if (shape == 0) {
              pen.Straight(40);
              pen.Arc(r, (n % 2 ? 1 : -1) * 270 * deg);
              pen.Straight(2 * r + 20);
            } else if (shape == 1) {
              pen.Arc(r, 180 * deg);
              pen.Arc(r, 180 * deg);
            } else {
              pen.Straight(30);
              pen.Arc(r, 200 * deg);
              pen.Straight(25.5);
              pen.Arc(r / 2 + 4, 120 * deg);
              pen.Straight(30);
            }
            Choice c;
            c.Mode = mode;
            c.Angle[0] = c.Angle[1] = ang;
            c.Travel[0] = c.Travel[1] = travel;
            c.Islands = (++n) % 3 == 0;
            const Seen f = Look(pen.K, c, kHome, n % 2 == 0);
            const bool bad = f.Far > 30 || f.Drawn > 5000 || f.Twice > 0.01 || f.Across > 0.01 || f.Overlap > 0.005 ||
                             (f.Bays && (f.NarrowLo < 0.98 || f.NarrowHi > 1.02));
            if (bad)
              std::printf("LOOP shape %d r %.1f mode %d (laid %d) angle %d travel %d islands %d kerb \"%s\": %d bays, narrow %.3f-%.3f, far %.2f, "
                          "drawn %zu, twice %.3f (%s), across %.3f, overlap %.3f, status %s\n  %s\n  %s\n  %s\n",
                          shape, r, mode, f.Mode, ang, travel, c.Islands, Text(pen.K).c_str(), f.Bays, f.NarrowLo, f.NarrowHi, f.Far,
                          f.Drawn, f.Twice, f.TwiceWhat.c_str(), f.Across, f.Overlap, Narrow(f.Status).c_str(), f.AcrossWhat.c_str(),
                          f.OverlapWhat.c_str(), f.NarrowWhat.substr(0, 300).c_str());
          }
}

// Bends of 6 to 150 m turning 30 to 270 degrees either way, unmatched and centred rows: every bay is
// the standard's width at its narrow end, no two share more than a sliver, no kerb reaches into a bay,
// and the row is the same bays in every unit and placement and, sides swapped, mirrored.
TEST_F(KerbRowProbe, BendsKeepTheStandardWidthEverywhere) {
  const double deg = kTau / 360;
  struct Case {
    double Lead, R, Turn, Out;
    int32_t Mode, Angle;
  } cases[] = {
      {10, 20, 120, 10, 3, 30000}, {14.5, 16.9, -120, 10, 3, 45000}, {12, 6, 90, 20.5, 0, 60000}, {8.5, 45, -270, 30, 0, 30000},
  };
  for (const Case &k : cases) {
    Pen pen;
    pen.Straight(k.Lead);
    pen.Arc(k.R, k.Turn * deg);
    pen.Straight(k.Out);
    Choice c;
    c.Mode = k.Mode;
    c.Angle[0] = c.Angle[1] = k.Angle;
    const Seen ref = Look(pen.K, c, kHome, false);
    for (const Where &w : {kWheres[1], kWheres[2], kWheres[3], kWheres[5]}) {
      SCOPED_TRACE(testing::Message() << "kerb " << Text(pen.K) << " mode " << k.Mode << " angle " << k.Angle << " in " << w.Name);
      Choice m = c;
      if (w.Mirror) m.Convention = 2;  // both sides alike: swapping them changes nothing but the traffic
      const Seen f = Look(pen.K, m, w, false);
      EXPECT_EQ(f.Mode, k.Mode);
      ASSERT_GT(f.Bays, 0);
      EXPECT_EQ(f.Bays, ref.Bays);
      EXPECT_NEAR(f.NarrowLo, 1, 1e-3) << f.NarrowWhat;
      EXPECT_NEAR(f.NarrowHi, 1, 1e-3) << f.NarrowWhat;
      EXPECT_LE(f.Overlap, 0.05) << f.OverlapWhat;
      EXPECT_LE(f.Across, 0.01) << f.AcrossWhat;
      double worst = 0;
      for (const Quad &q : f.Q) {
        double best = HUGE_VAL;
        for (const Quad &r : ref.Q) {
          const XY a[4] = {q.A0, q.B0, q.A1, q.B1}, b[4] = {r.A0, r.B0, r.A1, r.B1};
          double d = 0;
          for (const XY &p : a) {
            double m1 = HUGE_VAL;
            for (const XY &o : b) m1 = std::min(m1, Len(Sub(p, o)));
            d = std::max(d, m1);
          }
          best = std::min(best, d);
        }
        worst = std::max(worst, best);
      }
      EXPECT_LE(worst, 1e-4);
    }
  }
}

// A 61.3 m straight kerb, square bays both sides, two-way: each bay marks each corner with an open
// three-point mark, a 0.5 m stem along the bay's side line and a 0.25 m bar into the bay; two bays
// sharing a side line share the stem (at (2.4,4.3)-(2.4,4.8)), back-to-back bays their bar along the
// row line: 146 legs in this 50-bay row. Each leg goes out once, whether as part of a three-point mark
// or as a line of its own (every open piece of two or three points whose legs are 0.5 m or shorter is
// looked at); likewise at 45 degrees and round a bend.
TEST_F(KerbRowProbe, CornerMarksOfTwoBaysDrawTheirSharedLegOnce) {
  struct Case {
    const char *Kerb;
    int32_t Angle, Bays;
  } cases[] = {{"0,0,0;61.3,0,0", 90000, 50}, {"0,0,0;61.3,0,0", 45000, -1}, {"0,0,0;30,0,0.41421356237309503;50,20,0", 90000, -1}};
  for (const Case &k : cases) {
    for (const Where &w : {kWheres[0], kWheres[1]}) {
      SCOPED_TRACE(testing::Message() << k.Kerb << " angle " << k.Angle << " in " << w.Name);
      Choice c;
      c.Angle[0] = c.Angle[1] = k.Angle;
      const Seen f = Look(Kerb(k.Kerb), c, w, true);
      if (k.Bays >= 0) EXPECT_EQ(f.Bays, k.Bays);
      ASSERT_GT(f.Bays, 4);
      std::vector<std::pair<XY, XY>> legs;
      int twice = 0;
      size_t marks = 0;
      for (const RecordedPrimitive &p : RecordedPrimitives()) {
        if (p.element != PRKEL_Bay || p.kind != DOFUNC_Polyline || p.closed || p.points.size() > 3) continue;
        bool short_ = true;
        for (size_t i = 0; i + 1 < p.points.size(); ++i) short_ = short_ && Len(Sub(w.In(p.points[i + 1]), w.In(p.points[i]))) < 0.5 + 1e-6;
        if (!short_) continue;
        marks += p.points.size() == 3;
        for (size_t i = 0; i + 1 < p.points.size(); ++i) {
          const XY a = w.In(p.points[i]), b = w.In(p.points[i + 1]);
          const double l = Len(Sub(b, a));
          if (!(l > 1e-9)) continue;
          const XY d = Mul(Sub(b, a), 1 / l);
          // Any stretch on one line with a leg before it (coinciding legs, or one over part of another).
          for (const auto &[u, v] : legs) {
            if (std::fabs(CrossP(d, Sub(u, a))) > 1e-6 || std::fabs(CrossP(d, Sub(v, a))) > 1e-6) continue;
            const double t0 = DotP(d, Sub(u, a)), t1 = DotP(d, Sub(v, a));
            if (std::min(l, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1)) > 1e-6) {
              if (++twice <= 3) ADD_FAILURE() << "leg " << Pt(a) << "-" << Pt(b) << " drawn again over " << Pt(u) << "-" << Pt(v);
            }
          }
          legs.push_back({a, b});
        }
      }
      EXPECT_EQ(twice, 0);
      EXPECT_GT(marks, 0u);
    }
  }
}

// A 40 m straight, a 270-degree loop of 12 m to the left, then 44 m down x = 28 across the first
// straight; 30-degree bays both sides, one-way travel 2. The row says bays were left out where it
// crosses itself, but bay 32 (side 1, standing on the loop's end where it joins the last straight:
// corners (28.86,16.46) (23.52,12.27) (23.52,4.05) (28,11.80)) keeps its far corner (23.52,4.05)
// 0.43 m inside bay 3 of the first straight (side 0: (14.4,0) (22.16,4.48) (26.96,4.48) (19.2,0)),
// sharing 0.05 m2 with it. Reproduction: kerb "0,0,0;40,0,2.4142135623730949;28,12,0;28,-32,0", 30
// degrees both sides, DirectionOfTravel 2, mode 0, no islands.
TEST_F(KerbRowProbe, ALoopLeavesNoBayCornerInAnother) {
  for (const Where &w : {kWheres[0], kWheres[1], kWheres[2]}) {
    SCOPED_TRACE(w.Name);
    Choice c;
    c.Angle[0] = c.Angle[1] = 30000;
    c.Travel[0] = c.Travel[1] = 2;
    const Seen f = Look(Kerb("0,0,0;40,0,2.4142135623730949;28,12,0;28,-32,0"), c, w, false);
    EXPECT_EQ(Narrow(f.Status), "WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.");
    EXPECT_LE(f.Overlap, 1e-3) << f.OverlapWhat;
    EXPECT_LE(f.Across, 0.001) << f.AcrossWhat;
  }
}

// Centred 30-degree rows with islands round R 7.5 m bends between 10 m straights: a bay may not span a
// joint where its lines turn, the straights keep room for the end islands and the bays' lean, and a
// bend of 30 or 60 degrees to the left is too short for a bay of its own, so none fits; the row says
// so rather than the count alone. Where one does fit (the bend to the right, where the bays lean the
// other way; no islands), the bays are laid. A 6 m straight with islands holds no 90-degree bay
// either (2.1 m kept at each end, 1.8 m left); an 8 m one holds one a side.
TEST_F(KerbRowProbe, ARowThatLaysNoBaySaysWhy) {
  const double deg = kTau / 360;
  const std::u16string none = u"WARNING: No bays, as no stretch of the row between its ends, islands and bends is long enough for one.";
  struct Case {
    double Turn;
    int32_t Mode, Angle;
    bool Islands;
    int Bays;  // -1: some
    double Straight;
  } cases[] = {{30, 3, 30000, true, 0, 10}, {60, 3, 30000, true, 0, 10}, {-60, 3, 30000, true, -1, 10},
               {0, 0, 90000, true, 0, 3},   {0, 0, 90000, true, -1, 4}, {60, 3, 30000, false, -1, 10}};
  for (const Case &k : cases) {
    Pen pen;
    pen.Straight(k.Straight);
    if (k.Turn != 0) pen.Arc(7.5, k.Turn * deg);
    pen.Straight(k.Straight);
    Choice c;
    c.Mode = k.Mode;
    c.Angle[0] = c.Angle[1] = k.Angle;
    c.Islands = k.Islands;
    for (const Where &w : {kWheres[0], kWheres[2]}) {
      SCOPED_TRACE(testing::Message() << "kerb " << Text(pen.K) << " mode " << k.Mode << " islands " << k.Islands << " in " << w.Name);
      const Seen f = Look(pen.K, c, w, false);
      if (k.Bays == 0) {
        EXPECT_EQ(f.Bays, 0);
        EXPECT_EQ(f.Status, none);
      } else {
        EXPECT_GT(f.Bays, 0);
        EXPECT_EQ(Narrow(f.Status).rfind("Bays in row ", 0), 0u) << Narrow(f.Status);
      }
    }
  }
}
