// Parking rows along kerbs of a straight, a bend and a straight, checked by geometry worked out here:
// each bay as the quadrilateral of its two side lines, its width across its own axis at its narrow end,
// every pair of bays by clipping, every bay edge against the kerb sampled every 2 cm, and every drawn
// piece of line against every other of its element. Rows leaning back (travel 1) against rows leaning
// forward (travel 2) on kerbs symmetric about their bend's bisector, where the two are mirror images.
#include "ParkingFixture.h"

#include "prk/PRK_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

struct P2 {
  double x = 0, y = 0;
};
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator*(P2 a, double k) { return {a.x * k, a.y * k}; }
double Dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double Cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
double Norm(P2 a) { return std::hypot(a.x, a.y); }
P2 UnitOf(P2 a) { return a * (1 / Norm(a)); }

struct Vtx {
  double x, y, bulge;
};

// A straight of `lead`, a tangent arc of radius r turning `turn` degrees (left positive), a straight of `out`.
std::vector<Vtx> Bend(double lead, double r, double turn, double out) {
  std::vector<Vtx> k{{0, 0, 0}, {lead, 0, std::tan(turn * kPi / 180 / 4)}};
  const double s = turn > 0 ? 1 : -1, t = turn * kPi / 180;
  const P2 c{lead, s * r};
  // End of the arc: the start point turned about the centre by t.
  const P2 v = P2{lead, 0} - c;
  const P2 end = c + P2{v.x * std::cos(t) - v.y * std::sin(t), v.x * std::sin(t) + v.y * std::cos(t)};
  k.push_back({end.x, end.y, 0});
  k.push_back({end.x + out * std::cos(t), end.y + out * std::sin(t), 0});
  return k;
}

std::vector<Vtx> Parse(const std::string &s) {
  std::vector<Vtx> out;
  std::istringstream in(s);
  std::string item;
  while (std::getline(in, item, ';')) {
    Vtx v{0, 0, 0};
    std::sscanf(item.c_str(), "%lf,%lf,%lf", &v.x, &v.y, &v.bulge);
    out.push_back(v);
  }
  return out;
}

std::string Show(const std::vector<Vtx> &k) {
  std::ostringstream o;
  o.precision(15);
  for (size_t i = 0; i < k.size(); ++i) o << (i ? ";" : "") << k[i].x << "," << k[i].y << "," << k[i].bulge;
  return o.str();
}

// The kerb sampled: arcs every 2 cm (chord error below 0.01 mm for R >= 6 m).
std::vector<P2> Sample(const std::vector<Vtx> &k) {
  std::vector<P2> p{{k[0].x, k[0].y}};
  for (size_t i = 0; i + 1 < k.size(); ++i) {
    const P2 a{k[i].x, k[i].y}, b{k[i + 1].x, k[i + 1].y};
    if (k[i].bulge == 0) {
      p.push_back(b);
      continue;
    }
    const double sweep = 4 * std::atan(k[i].bulge), chord = Norm(b - a);
    const double r = chord / (2 * std::sin(std::fabs(sweep) / 2));
    const P2 u = UnitOf(b - a), left{-u.y, u.x};
    const P2 c = (a + b) * 0.5 + left * (r * std::cos(sweep / 2) * (sweep > 0 ? 1 : -1));
    const double a0 = std::atan2(a.y - c.y, a.x - c.x);
    const int n = std::max(16, int(r * std::fabs(sweep) / 0.02));
    for (int j = 1; j < n; ++j) p.push_back(c + P2{std::cos(a0 + sweep * j / n), std::sin(a0 + sweep * j / n)} * r);
    p.push_back(b);
  }
  return p;
}

// Where a row is drawn: drawing units per metre, turn, move and mirror (y negated before the turn).
struct Place {
  const char *Name;
  double Per, X, Y, Turn;
  bool Mirror;
  sPoint Out(P2 m) const {
    const double x = m.x * Per, y = (Mirror ? -m.y : m.y) * Per;
    return {X + x * std::cos(Turn) - y * std::sin(Turn), Y + x * std::sin(Turn) + y * std::cos(Turn), 0};
  }
  P2 In(const sPoint &p) const {
    const double dx = p.x - X, dy = p.y - Y;
    const double x = (dx * std::cos(Turn) + dy * std::sin(Turn)) / Per, y = (-dx * std::sin(Turn) + dy * std::cos(Turn)) / Per;
    return {x, Mirror ? -y : y};
  }
};
const Place kMetre{"m", 1, 0, 0, 0, false};
const Place kPlaces[] = {
    {"mm turned 10000 km out", 1000, 9.9e9, -4.1e9, 2.2, false},
    {"ft turned far", 1 / 0.3048, 3.2e7, 1.1e7, -0.9, false},
    {"m mirrored far", 1, -7e6, 7e6, 1.5707963267948966, true},
};

struct Setting {
  int32_t Angle = 90000;
  bool On[2] = {true, true};
  int32_t Travel = 0;
  int32_t Mode = 0;
  bool Islands = false;
};

struct Bay {
  P2 A0, B0, A1, B1;
  int Side;
};

double Area(const std::vector<P2> &p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) a += Cross(p[i], p[(i + 1) % p.size()]);
  return a / 2;
}
bool Convex(const std::vector<P2> &p) {
  int sign = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const double c = Cross(p[(i + 1) % p.size()] - p[i], p[(i + 2) % p.size()] - p[(i + 1) % p.size()]);
    if (std::fabs(c) < 1e-12) continue;
    if (sign && (c > 0) != (sign > 0)) return false;
    sign = c > 0 ? 1 : -1;
  }
  return true;
}
// Area of a within convex b.
double Shared(std::vector<P2> a, std::vector<P2> b) {
  if (Area(b) < 0) std::reverse(b.begin(), b.end());
  for (size_t e = 0; e < b.size() && a.size() >= 3; ++e) {
    const P2 p = b[e], q = b[(e + 1) % b.size()];
    std::vector<P2> o;
    for (size_t i = 0; i < a.size(); ++i) {
      const P2 u = a[i], w = a[(i + 1) % a.size()];
      const double su = Cross(q - p, u - p), sw = Cross(q - p, w - p);
      if (su >= 0) o.push_back(u);
      if ((su >= 0) != (sw >= 0)) o.push_back(u + (w - u) * (su / (su - sw)));
    }
    a = o;
  }
  return a.size() < 3 ? 0 : std::fabs(Area(a));
}

std::string Pt(P2 p) {
  char b[64];
  std::snprintf(b, sizeof b, "(%.3f,%.3f)", p.x, p.y);
  return b;
}

struct Found {
  int Mode = 0, Bays = 0;
  std::vector<Bay> B;
  std::string Status;
  double WidthLo = 1e9, WidthHi = 0;
  std::string WidthWhat;
  double Overlap = 0;
  std::string OverlapWhat;
  double Across = 0;  // farthest corner of a bay edge that crosses the kerb, from the kerb
  std::string AcrossWhat;
  double Twice = 0;
  std::string TwiceWhat;
  size_t Drawn = 0;
};

class BendRowProbe : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
    for (int32_t a : {30000, 40000, 45000, 60000, 75000}) {
      ParkingLayoutStandardValidAngle *v = NewParkingLayoutStandardValidAngle(standard_, nullptr);
      v->Angle = a;
      angles_[a] = v;
    }
  }

  Found Lay(const std::vector<Vtx> &k, Setting s, const Place &w, bool draw) {
    if (w.Mirror) std::swap(s.On[0], s.On[1]);
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6 * w.Per;
    row->HostData.DrivingConvention = w.Mirror ? 2 : 1;
    for (const Vtx &v : k) {
      ParkingVertexDetails *p = CreateParkingVertexDetails(row);
      p->Point = w.Out({v.x, v.y});
      p->Bulge = w.Mirror ? -v.bulge : v.bulge;
      if (!s.Islands) p->IslandDataFlags = 0;
    }
    row->BayInterlockMode = s.Mode;
    for (int i = 0; i < 2; ++i) {
      if (s.Angle != 90000) row->Sides[i].Angle = angles_[s.Angle];
      row->Sides[i].Enabled = s.On[i];
      row->Sides[i].DirectionOfTravel = s.Travel;
    }
    ParkingHostFakes::Get().status.clear();
    EXPECT_EQ(RecalcParkingRow(row), 1);
    Found f;
    const auto &st = ParkingHostFakes::Get().status;
    if (!st.empty()) f.Status.assign(st.back().begin(), st.back().end());
    f.Mode = GetParkingRowInterlockMode(row);
    for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
      auto tip = [&](const ParkingBayEnd &e) {
        return w.In({e.Point.x + e.Length * std::cos(e.Angle), e.Point.y + e.Length * std::sin(e.Angle), 0});
      };
      int side = b->SideDetailsID;
      if (w.Mirror) side = 1 - side;
      f.B.push_back({w.In(b->Ends[0].Point), tip(b->Ends[0]), w.In(b->Ends[1].Point), tip(b->Ends[1]), side});
    }
    f.Bays = int(f.B.size());
    Inspect(k, &f);
    if (draw) Drawing(row, w, &f);
    DropParkingRow(&row);
    return f;
  }

  static void Inspect(const std::vector<Vtx> &k, Found *f) {
    const std::vector<P2> kerb = Sample(k);
    for (size_t i = 0; i < f->B.size(); ++i) {
      const Bay &q = f->B[i];
      const P2 ax = UnitOf(UnitOf(q.B0 - q.A0) + UnitOf(q.B1 - q.A1));
      const double atRow = std::fabs(Cross(q.A1 - q.A0, ax)), atEnd = std::fabs(Cross(q.B1 - q.B0, ax));
      const double w = std::min(atRow, atEnd);
      // A matched row's outside is fanned from the inside's lines: only its narrow end can be too narrow.
      const bool fanned = f->Mode == 1 && atRow < atEnd - 1e-6;
      if (w < f->WidthLo || (!fanned && w > f->WidthHi)) {
        f->WidthLo = std::min(f->WidthLo, w);
        if (!fanned) f->WidthHi = std::max(f->WidthHi, w);
        f->WidthWhat = "bay " + std::to_string(i) + " side " + std::to_string(q.Side) + " " + Pt(q.A0) + Pt(q.B0) + Pt(q.B1) + Pt(q.A1);
      }
      // Edges that must not cross the kerb: the far end always, the side lines unless the row is centred.
      std::vector<std::pair<P2, P2>> edges{{q.B0, q.B1}};
      if (f->Mode != 3) edges.push_back({q.A0, q.B0}), edges.push_back({q.A1, q.B1});
      for (const auto &[p, r] : edges) {
        const P2 e = r - p;
        for (size_t j = 0; j + 1 < kerb.size(); ++j) {
          const P2 a = kerb[j], d = kerb[j + 1] - a;
          const double den = Cross(e, d);
          if (den == 0) continue;
          const double t = Cross(a - p, d) / den, u = Cross(a - p, e) / den;
          if (t < 0 || t > 1 || u < 0 || u > 1) continue;
          const P2 x = p + e * t;
          // A side line leaves the kerb at its own row end.
          if (f->Mode != 3 && (Norm(x - q.A0) < 0.005 || Norm(x - q.A1) < 0.005)) continue;
          const double depth = std::min(Norm(x - p), Norm(x - r));
          if (depth > f->Across) {
            f->Across = depth;
            f->AcrossWhat = "bay " + std::to_string(i) + " side " + std::to_string(q.Side) + " " + Pt(q.A0) + Pt(q.B0) + Pt(q.B1) + Pt(q.A1) +
                            " edge " + Pt(p) + "-" + Pt(r) + " crosses the kerb at " + Pt(x);
          }
        }
      }
    }
    for (size_t i = 0; i < f->B.size(); ++i)
      for (size_t j = i + 1; j < f->B.size(); ++j) {
        const Bay &a = f->B[i], &b = f->B[j];
        // Bays of the two sides meet along the kerb, where a quadrilateral's chord is no bay's edge.
        if (a.Side != b.Side) continue;
        const std::vector<P2> qa{a.A0, a.B0, a.B1, a.A1}, qb{b.A0, b.B0, b.B1, b.A1};
        if (!Convex(qb)) continue;
        const double s = Shared(qa, qb);
        if (s > f->Overlap) {
          f->Overlap = s;
          f->OverlapWhat = "bays " + std::to_string(i) + " " + Pt(a.A0) + Pt(a.B0) + Pt(a.B1) + Pt(a.A1) + " and " + std::to_string(j) + " " +
                           Pt(b.A0) + Pt(b.B0) + Pt(b.B1) + Pt(b.A1);
        }
      }
  }

  static void Drawing(ParkingRowDetails *row, const Place &w, Found *f) {
    RecordedPrimitives().clear();
    auto c = std::make_unique<DoFuncData>();
    c->Callback = RecordPrimitive;
    StopRecordingAfter() = 100000;
    EXPECT_EQ(DrawParkingRow(row, c.get()), 1);
    StopRecordingAfter() = -1;
    ReleaseReportMemory(c.get());
    f->Drawn = RecordedPrimitives().size();
    struct Piece {
      int32_t El;
      P2 A, B;
    };
    std::vector<Piece> pieces;
    struct Round {
      int32_t El;
      P2 C;
      double R, From, Sweep;
    };
    std::vector<Round> rounds;
    for (const RecordedPrimitive &p : RecordedPrimitives()) {
      if (p.element == PRKEL_PolygonHatch || p.element == PRKEL_BayHatch) continue;
      if (p.kind == DOFUNC_Polyline) {
        if (!p.closed && p.points.size() == 3) continue;  // corner marks
        const size_t n = p.points.size();
        for (size_t i = 0; i + 1 < n + (p.closed ? 1 : 0); ++i) pieces.push_back({p.element, w.In(p.points[i]), w.In(p.points[(i + 1) % n])});
      } else if (p.kind == DOFUNC_Arc) {
        const P2 c0 = w.In(p.centre), s = w.In(p.arcPoints[0]), m = w.In(p.arcPoints[1]), e = w.In(p.arcPoints[2]);
        auto ang = [&](P2 q) { return std::atan2(q.y - c0.y, q.x - c0.x); };
        auto ccw = [](double a, double b) { double x = std::fmod(b - a, 2 * kPi); return x < 0 ? x + 2 * kPi : x; };
        double from = ang(s), sweep = ccw(ang(s), ang(e));
        if (ccw(ang(s), ang(m)) > sweep) from = ang(e), sweep = ccw(ang(e), ang(s));
        rounds.push_back({p.element, c0, Norm(s - c0), from, sweep});
      }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece &a = pieces[i];
      const double la = Norm(a.B - a.A);
      if (la < 0.1) continue;
      const P2 u = (a.B - a.A) * (1 / la);
      for (size_t j = i + 1; j < pieces.size(); ++j) {
        const Piece &b = pieces[j];
        if (b.El != a.El || Norm(b.B - b.A) < 0.1) continue;
        if (std::fabs(Cross(u, b.A - a.A)) > 0.002 || std::fabs(Cross(u, b.B - a.A)) > 0.002) continue;
        const double t0 = Dot(u, b.A - a.A), t1 = Dot(u, b.B - a.A);
        const double ov = std::min(la, std::max(t0, t1)) - std::max(0.0, std::min(t0, t1));
        if (ov > f->Twice) {
          f->Twice = ov;
          f->TwiceWhat = "element " + std::to_string(a.El) + " " + Pt(a.A) + "-" + Pt(a.B) + " and " + Pt(b.A) + "-" + Pt(b.B);
        }
      }
    }
    for (size_t i = 0; i < rounds.size(); ++i)
      for (size_t j = i + 1; j < rounds.size(); ++j) {
        const Round &a = rounds[i], &b = rounds[j];
        if (a.El != b.El || Norm(a.C - b.C) > 0.002 || std::fabs(a.R - b.R) > 0.002) continue;
        double best = 0;
        for (double sh : {-2 * kPi, 0.0, 2 * kPi}) {
          const double lo = std::max(a.From, b.From + sh), hi = std::min(a.From + a.Sweep, b.From + sh + b.Sweep);
          best = std::max(best, (hi - lo) * a.R);
        }
        if (best > f->Twice) {
          f->Twice = best;
          f->TwiceWhat = "element " + std::to_string(a.El) + " arcs R " + std::to_string(a.R) + " about " + Pt(a.C);
        }
      }
  }

  int SideCount(const Found &f, int side) const {
    return int(std::count_if(f.B.begin(), f.B.end(), [&](const Bay &b) { return b.Side == side; }));
  }

  ParkingLayoutStandard *standard_ = nullptr;
  std::map<int32_t, ParkingLayoutStandardValidAngle *> angles_;
};

std::string Describe(const Found &f) {
  char b[256];
  std::snprintf(b, sizeof b, "%d bays mode %d width %.4f-%.4f overlap %.4f across %.4f twice %.4f drawn %zu status \"%s\"", f.Bays, f.Mode,
                f.WidthLo, f.WidthHi, f.Overlap, f.Across, f.Twice, f.Drawn, f.Status.c_str());
  return b;
}

}  // namespace

// Symmetric straight-bend-straight kerbs: leaning back (travel 1) and leaning forward (travel 2) are
// mirror images about the bend's bisector and hold as many bays; every row is checked for width,
// overlaps, kerb crossings and lines drawn twice. Prints what it finds (survey, run by hand).
TEST_F(BendRowProbe, DISABLED_Survey) {
  const bool draw = std::getenv("PROBE_DRAW") != nullptr;
  int rows = 0, differ = 0;
  for (double lead : {8.0, 12.5, 20.0, 30.0})
    for (double r : {6.0, 10.0, 20.0, 45.0, 150.0})
      for (double turn : {30.0, 90.0, 135.0, 180.0})
        for (int32_t angle : {30000, 40000, 45000, 60000, 75000, 90000})
          for (int side : {0, 1, 2})
            for (int32_t mode : {0, 1, 3})
              for (int turnSign : {1, -1}) {
                if (mode != 0 && side != 2) continue;
                const std::vector<Vtx> k = Bend(lead, r, turnSign * turn, lead);
                const bool islands = (++rows % 2) == 1;
                int count[3] = {0, 0, 0};
                for (int32_t travel : {0, 1, 2}) {
                  Setting s;
                  s.Angle = angle, s.Mode = mode, s.Travel = travel, s.Islands = islands;
                  if (side < 2) s.On[1 - side] = false;
                  const Found f = Lay(k, s, kMetre, draw);
                  count[travel] = f.Bays;
                  const bool bad = f.Overlap > 0.01 || f.Across > 0.005 || (f.Bays && (f.WidthLo < 2.39 || f.WidthHi > 2.41)) || f.Twice > 0.1;
                  if (bad)
                    std::printf("BAD kerb \"%s\" angle %d side %d mode %d travel %d islands %d: %s\n  W %s\n  O %s\n  A %s\n  T %s\n",
                                Show(k).c_str(), angle, side, mode, travel, s.Islands, Describe(f).c_str(), f.WidthWhat.c_str(),
                                f.OverlapWhat.c_str(), f.AcrossWhat.c_str(), f.TwiceWhat.c_str());
                }
                if (count[1] != count[2]) {
                  ++differ;
                  std::printf("TRAVEL kerb \"%s\" angle %d side %d mode %d: travel1 %d travel2 %d two-way %d\n", Show(k).c_str(), angle, side,
                              mode, count[1], count[2], count[0]);
                }
              }
  std::printf("rows %d, travel differences %d\n", rows, differ);
}

// The same rows in millimetres, feet and mirrored, moved far out: the same bays.
TEST_F(BendRowProbe, DISABLED_PlacesSurvey) {
  int n = 0;
  for (double lead : {8.0, 20.0})
    for (double r : {6.0, 20.0, 150.0})
      for (double turn : {90.0, -135.0})
        for (int32_t angle : {30000, 45000, 90000})
          for (int32_t travel : {0, 1, 2})
            for (int32_t mode : {0, 1, 3}) {
              const std::vector<Vtx> k = Bend(lead, r, turn, lead + 3.5);
              Setting s;
              s.Angle = angle, s.Mode = mode, s.Travel = travel, s.Islands = (++n % 2) == 0;
              const Found ref = Lay(k, s, kMetre, false);
              for (const Place &w : kPlaces) {
                const Found f = Lay(k, s, w, false);
                double worst = f.Bays == ref.Bays ? 0 : 1e9;
                for (size_t i = 0; i < f.B.size() && f.Bays == ref.Bays; ++i) {
                  double best = 1e9;
                  for (const Bay &o : ref.B) {
                    // The corners as a set: a mirrored row may number a bay's side lines the other way round.
                    double d = 0;
                    for (P2 c : {f.B[i].A0, f.B[i].B0, f.B[i].A1, f.B[i].B1})
                      d = std::max(d, std::min({Norm(c - o.A0), Norm(c - o.B0), Norm(c - o.A1), Norm(c - o.B1)}));
                    best = std::min(best, d);
                  }
                  worst = std::max(worst, best);
                }
                if (worst > 1e-4)
                  std::printf("PLACE kerb \"%s\" angle %d travel %d mode %d islands %d in %s: %d bays (metres %d), corners off %g\n", Show(k).c_str(),
                              angle, travel, mode, s.Islands, w.Name, f.Bays, ref.Bays, worst);
              }
            }
}

// Two kerbs symmetric about their bend's bisector, bays on the inside only: leaning back (travel 1)
// holds as many bays as leaning forward (travel 2), with the standard's width, none sharing ground and
// none across the kerb, in every unit and placement.
TEST_F(BendRowProbe, InsideOfASymmetricBendHoldsAsManyLeaningBack) {
  struct Case {
    const char *Kerb;
    int32_t Angle;
    int Travel1, Travel2;
  } cases[] = {
      {"0,0,0;23,0,0.41421356237309503;33,10,0;33,33,0", 40000, 10, 10},
      {"0,0,0;12,0,0.13165249758739583;27,4.0192378864668399,0;37.392304845413264,10.01923788646684,0", 30000, 4, 4},
  };
  for (const Case &c : cases)
    for (const Place &w : {kMetre, kPlaces[0], kPlaces[1], kPlaces[2]}) {
      SCOPED_TRACE(testing::Message() << c.Kerb << " in " << w.Name);
      int got[3] = {0, 0, 0};
      for (int32_t travel : {1, 2}) {
        Setting s;
        s.Angle = c.Angle, s.Travel = travel, s.On[1] = false;
        const Found f = Lay(Parse(c.Kerb), s, w, false);
        got[travel] = f.Bays;
        EXPECT_NEAR(f.WidthLo, 2.4, 0.005) << f.WidthWhat;
        EXPECT_NEAR(f.WidthHi, 2.4, 0.005) << f.WidthWhat;
        EXPECT_LT(f.Overlap, 1e-3) << f.OverlapWhat;
        EXPECT_LT(f.Across, 1e-3) << f.AcrossWhat;
      }
      EXPECT_EQ(got[1], c.Travel1);
      EXPECT_EQ(got[2], c.Travel2);
    }
}

// Prints one row's bays (probe aid): PROBE_KERB, PROBE_ANGLE, PROBE_SIDE (0, 1, 2 both), PROBE_TRAVEL, PROBE_MODE.
TEST_F(BendRowProbe, DISABLED_Dump) {
  auto env = [](const char *n, int d) { return std::getenv(n) ? std::atoi(std::getenv(n)) : d; };
  Setting s;
  s.Angle = env("PROBE_ANGLE", 90000), s.Travel = env("PROBE_TRAVEL", 0), s.Mode = env("PROBE_MODE", 0), s.Islands = env("PROBE_ISLANDS", 0);
  const int side = env("PROBE_SIDE", 2);
  if (side < 2) s.On[1 - side] = false;
  const Found f = Lay(Parse(std::getenv("PROBE_KERB")), s, kMetre, true);
  std::printf("%s\n  W %s\n  O %s\n  A %s\n  T %s\n", Describe(f).c_str(), f.WidthWhat.c_str(), f.OverlapWhat.c_str(), f.AcrossWhat.c_str(),
              f.TwiceWhat.c_str());
  for (size_t i = 0; i < f.B.size(); ++i)
    std::printf("bay %zu side %d %s%s%s%s\n", i, f.B[i].Side, Pt(f.B[i].A0).c_str(), Pt(f.B[i].B0).c_str(), Pt(f.B[i].B1).c_str(),
                Pt(f.B[i].A1).c_str());
}

// A 30 m straight kerb, 60-degree bays both sides, two-way, mode 0: each side draws a 0.6 m by 0.2 m
// safety post on the kerb line at each bay, and the two sides' posts stand 0.32 m apart along it, so
// their outlines overlap by 0.28 m (side 0's post (6.628,-0.1)-(7.228,0.1), side 1's (6.950,-0.1)-
// (7.550,0.1), and so on along the row). Reproduction: kerb "0,0,0;30,0,0", 60 degrees both sides,
// DirectionOfTravel 0, BayInterlockMode 0, no islands; element 421 closed polylines.
TEST_F(BendRowProbe, PostsOfTheTwoSidesDoNotOverlap) {
  for (const Place &w : {kMetre, kPlaces[0], kPlaces[1]}) {
    SCOPED_TRACE(w.Name);
    Setting s;
    s.Angle = 60000;
    const Found f = Lay(Parse("0,0,0;30,0,0"), s, w, true);
    EXPECT_EQ(f.Bays, 18);
    EXPECT_LT(f.Twice, 0.1) << f.TwiceWhat;
  }
}

// Random straight-bend-straight kerbs: a row and the same row laid from the kerb's other end (the kerb
// reversed, its sides and travel swapped) are one layout problem; their counts are printed where they
// differ, with every width, overlap and kerb crossing found (survey, run by hand; PROBE_SEED, PROBE_ROWS).
TEST_F(BendRowProbe, DISABLED_ReversedKerbSurvey) {
  unsigned seed = std::getenv("PROBE_SEED") ? unsigned(std::atoi(std::getenv("PROBE_SEED"))) : 190u;
  auto next = [&]() { seed = seed * 1103515245u + 12345u; return (seed >> 8) & 0xffff; };
  auto pick = [&](double lo, double hi) { return lo + (hi - lo) * next() / 65535.0; };
  const int rows = std::getenv("PROBE_ROWS") ? std::atoi(std::getenv("PROBE_ROWS")) : 300;
  const int32_t angles[] = {30000, 40000, 45000, 60000, 75000, 90000};
  for (int n = 0; n < rows; ++n) {
    const double lead = std::round(pick(8, 30) * 2) / 2, out = std::round(pick(8, 30) * 2) / 2;
    const double r = next() % 2 ? std::round(pick(6, 150)) : pick(6, 150);
    const double turn = (next() % 2 ? 1 : -1) * (next() % 3 == 0 ? double(30 * (1 + next() % 6)) : pick(30, 180));
    std::vector<Vtx> k = Bend(lead, r, turn, out), back;
    for (size_t i = k.size(); i-- > 0;) back.push_back({k[i].x, k[i].y, i > 0 ? -k[i - 1].bulge : 0});
    Setting s;
    s.Angle = angles[next() % 6];
    s.Islands = next() % 2;
    s.Mode = next() % 3 == 0 ? 1 : 0;
    const int side = s.Mode == 1 ? 2 : int(next() % 3);
    for (int32_t travel : {1, 2}) {
      Setting a = s, b = s;
      a.Travel = travel, b.Travel = 3 - travel;
      if (side < 2) a.On[1 - side] = false, b.On[side] = false;
      const Found fa = Lay(k, a, kMetre, false), fb = Lay(back, b, kMetre, false);
      for (const Found *f : {&fa, &fb}) {
        if (f->Overlap > 0.01 || f->Across > 0.005 || (f->Bays && (f->WidthLo < 2.39 || f->WidthHi > 2.41)))
          std::printf("BAD kerb \"%s\" angle %d side %d mode %d travel %d islands %d (%s): %s\n  W %s\n  O %s\n  A %s\n",
                      Show(f == &fa ? k : back).c_str(), s.Angle, f == &fa ? side : (side < 2 ? 1 - side : 2), s.Mode,
                      f == &fa ? travel : 3 - travel, s.Islands, f == &fa ? "as drawn" : "reversed", Describe(*f).c_str(),
                      f->WidthWhat.c_str(), f->OverlapWhat.c_str(), f->AcrossWhat.c_str());
      }
      if (std::abs(fa.Bays - fb.Bays) >= 1)
        std::printf("ENDS kerb \"%s\" angle %d side %d mode %d travel %d islands %d: %d bays; reversed (side and travel swapped) %d [%s | %s]\n",
                    Show(k).c_str(), s.Angle, side, s.Mode, travel, s.Islands, fa.Bays, fb.Bays, fa.Status.c_str(), fb.Status.c_str());
    }
  }
}

// Kerbs symmetric about their bend's bisector (8 m, a bend, 8 m), bays on the inside only: leaning back
// (travel 1) holds a bay fewer than leaning forward (travel 2), its mirror image. E.g. kerb
// "0,0,0;8,0,-0.414213562373095;18,-10,0;18,-18,0" (8 m, R 10 turning 90 degrees right, 8 m), 45-degree
// bays on side 1 (the inside), mode 0, no islands: travel 2 lays 3 (two on the first straight from (0,0),
// one across the bend's end); travel 1 lays 2, both on the bend ((8,0)-(14.488,-2.390) and
// (14.488,-2.390)-(17.874,-8.419)), and none on the second straight, where the mirror image of travel
// 2's first two bays fits (its last 6.79 m). Likewise in millimetres and feet. The table holds the rows
// found differing, each tried with islands off and on.
TEST_F(BendRowProbe, DISABLED_SymmetricBendsHoldAsManyLeaningEitherWay) {
  struct Case {
    const char *Kerb;
    int32_t Angle;
    int Side;
  } cases[] = {
      {"0,0,0;8,0,-0.131652497587396;18,-2.67949192431123,0;24.9282032302755,-6.67949192431123,0", 45000, 1},
      {"0,0,0;8,0,-0.414213562373095;18,-10,0;18,-18,0", 45000, 1},
      {"0,0,0;8,0,-0.668178637919299;15.0710678118655,-17.0710678118655,0;9.4142135623731,-22.7279220613579,0", 30000, 1},
      {"0,0,0;8,0,-0.668178637919299;22.142135623731,-34.142135623731,0;16.4852813742386,-39.7989898732233,0", 45000, 1},
      {"0,0,0;8,0,0.131652497587396;18,2.67949192431123,0;24.9282032302755,6.67949192431123,0", 30000, 0},
      {"0,0,0;8,0,0.131652497587396;18,2.67949192431123,0;24.9282032302755,6.67949192431123,0", 40000, 0},
      {"0,0,0;8,0,0.131652497587396;30.5,6.02885682970026,0;37.4282032302755,10.0288568297003,0", 30000, 0},
      {"0,0,0;8,0,0.131652497587396;30.5,6.02885682970026,0;37.4282032302755,10.0288568297003,0", 45000, 0},
      {"0,0,0;8,0,0.414213562373095;18,10,0;18,18,0", 40000, 0},
      {"0,0,0;8,0,0.414213562373095;28,20,0;28,28,0", 40000, 0},
      {"0,0,0;8,0,0.668178637919299;15.0710678118655,17.0710678118655,0;9.4142135623731,22.7279220613579,0", 40000, 0},
      {"0,0,0;8,0,0.668178637919299;15.0710678118655,17.0710678118655,0;9.4142135623731,22.7279220613579,0", 45000, 0},
      {"0,0,0;8,0,0.668178637919299;22.142135623731,34.142135623731,0;16.4852813742386,39.7989898732233,0", 40000, 0},
      {"0,0,0;8,0,1;8,20,0;1.77635683940025e-15,20,0", 40000, 0},
      {"0,0,0;8,0,1;8,20,0;1.77635683940025e-15,20,0", 60000, 0},
  };
  for (const Case &c : cases)
    for (bool islands : {false, true}) {
      int got[3] = {0, 0, 0};
      for (int32_t travel : {1, 2}) {
        Setting s;
        s.Angle = c.Angle, s.Travel = travel, s.Islands = islands, s.On[1 - c.Side] = false;
        got[travel] = Lay(Parse(c.Kerb), s, kMetre, false).Bays;
      }
      EXPECT_EQ(got[1], got[2]) << "kerb \"" << c.Kerb << "\" angle " << c.Angle << " side " << c.Side << " islands " << islands;
    }
}

// The reproduction above in every unit and placement: 3 bays leaning forward, as many leaning back.
TEST_F(BendRowProbe, TheStraightAfterAnInsideBendHoldsBaysLeaningBack) {
  for (const Place &w : {kMetre, kPlaces[0], kPlaces[1], kPlaces[2]}) {
    SCOPED_TRACE(w.Name);
    int got[3] = {0, 0, 0};
    for (int32_t travel : {1, 2}) {
      Setting s;
      s.Angle = 45000, s.Travel = travel, s.On[0] = false;
      const Found f = Lay(Parse("0,0,0;8,0,-0.414213562373095;18,-10,0;18,-18,0"), s, w, false);
      got[travel] = f.Bays;
      EXPECT_LT(f.Overlap, 1e-3) << f.OverlapWhat;
      EXPECT_LT(f.Across, 1e-3) << f.AcrossWhat;
    }
    EXPECT_EQ(got[2], 3);
    EXPECT_EQ(got[1], 3);
  }
}

// Symmetric bends with longer straights, inside and outside, one side: travel 1 against travel 2
// (survey, run by hand; prints the rows that differ).
TEST_F(BendRowProbe, DISABLED_LongerLeadsSurvey) {
  for (double lead : {12.5, 20.0, 30.0})
    for (double r : {6.0, 10.0, 20.0, 45.0, 150.0})
      for (double turn : {30.0, 90.0, 135.0, 180.0})
        for (int32_t angle : {30000, 40000, 45000, 60000, 75000})
          for (int side : {0, 1})
            for (bool islands : {false, true}) {
              const std::vector<Vtx> k = Bend(lead, r, turn, lead);
              int got[3] = {0, 0, 0};
              for (int32_t travel : {1, 2}) {
                Setting s;
                s.Angle = angle, s.Travel = travel, s.Islands = islands, s.On[1 - side] = false;
                got[travel] = Lay(k, s, kMetre, false).Bays;
              }
              if (got[1] != got[2])
                std::printf("LEAD kerb \"%s\" angle %d side %d (%s) islands %d: travel1 %d travel2 %d\n", Show(k).c_str(), angle, side,
                            side == 0 ? "inside" : "outside", islands, got[1], got[2]);
              std::fflush(stdout);
            }
}

// Wheel stops of rows round a bend, the bays either side of it spanning it (their side lines on the two
// straights): every bay holds its own stop and its inner box, wholly, and no stop meets another or the
// kerb. E.g. kerb "0,0,0;8,0,-0.414213562373095;14,-6,0;14,-14,0", 90 degrees both sides, matched: the
// outside bay spanning the bend, (7.2,0)(7.2,4.8)(18.8,-6.194)(14,-6.194), had its stop drawn along its
// end-1 side line (x 10.151-10.651, y -6.094 to -6.294), in the inside bay, across that bay's own stop.
TEST_F(BendRowProbe, WheelStopsStandInTheirOwnBays) {
  struct Case {
    std::string Kerb;
    int32_t Angle, Mode;
  } cases[] = {
      {"0,0,0;8,0,-0.414213562373095;14,-6,0;14,-14,0", 90000, 1},
      {"0,0,0;8,0,-0.414213562373095;14,-6,0;14,-14,0", 90000, 0},
      {Show(Bend(10, 10, 120, 10)), 60000, 0},
      {Show(Bend(12, 6, 90, 12)), 90000, 1},
      {Show(Bend(12.5, 20, -45, 12.5)), 45000, 0},
  };
  auto inside = [](P2 p, const std::vector<P2> &poly) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
      if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
          p.x < poly[j].x + (poly[i].x - poly[j].x) * (p.y - poly[j].y) / (poly[i].y - poly[j].y))
        in = !in;
    return in;
  };
  for (const Case &c : cases)
    for (const Place &w : {kMetre, kPlaces[0], kPlaces[1], kPlaces[2]}) {
      SCOPED_TRACE(testing::Message() << c.Kerb << " angle " << c.Angle << " mode " << c.Mode << " in " << w.Name);
      Setting s;
      s.Angle = c.Angle, s.Mode = c.Mode;
      const std::vector<Vtx> k = Parse(c.Kerb);
      const Found f = Lay(k, s, w, true);
      ASSERT_GT(f.Bays, 0);
      std::vector<std::vector<P2>> stops;
      for (const RecordedPrimitive &p : RecordedPrimitives())
        if (p.element == PRKEL_WheelStop && p.kind == DOFUNC_Polyline) {
          stops.emplace_back();
          for (const sPoint &q : p.points) stops.back().push_back(w.In(q));
        }
      // Each bay holds an outline and its inner box, of its own or (square bays side by side) shared with
      // its neighbour: then each corner lies in one of the two.
      std::vector<std::vector<P2>> bays;
      for (const Bay &q : f.B) bays.push_back({q.A0, q.B0, q.B1, q.A1});
      std::vector<std::vector<int>> owners(stops.size());
      for (size_t i = 0; i < stops.size(); ++i) {
        for (size_t b = 0; b < bays.size(); ++b)
          if (std::all_of(stops[i].begin(), stops[i].end(), [&](P2 p) { return inside(p, bays[b]); })) owners[i] = {int(b)};
        for (size_t b = 0; b < bays.size() && owners[i].empty(); ++b)
          for (size_t n = b + 1; n < bays.size() && owners[i].empty(); ++n)
            if (f.B[b].Side == f.B[n].Side &&
                std::all_of(stops[i].begin(), stops[i].end(), [&](P2 p) { return inside(p, bays[b]) || inside(p, bays[n]); }))
              owners[i] = {int(b), int(n)};
        EXPECT_FALSE(owners[i].empty()) << "stop " << Pt(stops[i][0]) << Pt(stops[i][1]) << Pt(stops[i][2]) << Pt(stops[i][3]) << " in no bay";
      }
      for (size_t b = 0; b < bays.size(); ++b) {
        const int held = int(std::count_if(owners.begin(), owners.end(), [&](const std::vector<int> &o) {
          return std::find(o.begin(), o.end(), int(b)) != o.end();
        }));
        EXPECT_EQ(held, 2) << "bay " << b << " " << Pt(f.B[b].A0) << Pt(f.B[b].B0) << Pt(f.B[b].B1) << Pt(f.B[b].A1);
      }
      const std::vector<P2> kerb = Sample(k);
      for (size_t i = 0; i < stops.size(); ++i) {
        for (size_t j = i + 1; j < stops.size(); ++j)
          if (owners[i] != owners[j]) EXPECT_LT(Shared(stops[i], stops[j]), 1e-6) << Pt(stops[i][0]) << " and " << Pt(stops[j][0]);
        for (size_t e = 0; e < stops[i].size(); ++e) {
          const P2 p = stops[i][e], d = stops[i][(e + 1) % stops[i].size()] - p;
          for (size_t m = 0; m + 1 < kerb.size(); ++m) {
            const P2 a = kerb[m], g = kerb[m + 1] - a;
            const double den = Cross(d, g);
            if (den == 0) continue;
            const double t = Cross(a - p, g) / den, u = Cross(a - p, d) / den;
            EXPECT_FALSE(t >= 0 && t <= 1 && u >= 0 && u <= 1) << "stop " << Pt(p) << " crosses the kerb at " << Pt(p + d * t);
          }
        }
      }
    }
}
