// Parking rows on mixed kerbs checked against geometry worked out here: random kerbs of straights, arcs
// (radius 5 to 500 m, both senses), corners and tangent joints, every angle, side, traffic, interlock and
// island setting, far from the origin at random bearings: no two bays overlap, no bay corner lies on the
// wrong side of the kerb, side lines are as long as the depth allows, and a row that keeps clear of itself
// is laid without warnings. Counts against arc and segment lengths; the kerbs that cannot hold a row, each
// with its message. Angled and matched rows on the inside and outside of arcs, self-crossing and
// doubling-back kerbs: as many bays as fit by length, none wider than its width allows, none across a
// kerb line of the row, and no primitive of the drawn row twice. Metre drawings (factor 1e-6).
#include "ParkingFixture.h"

#include "prk/PRK_DRAW.h"
#include "rpt/RPT_MAIN.h"
#include "tests/common/RecordedPrimitives.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;

// A kerb piece in the row's own frame: a straight from A to B, or an arc about C of radius R from polar
// angle A0 turning through Sweep (anticlockwise when positive).
struct KerbPiece {
  bool Arc;
  sPoint A, B, C;
  double R, A0, Sweep;
  double Length() const { return Arc ? R * std::fabs(Sweep) : std::hypot(B.x - A.x, B.y - A.y); }
  sPoint At(double t) const {  // t in [0, 1]
    if (!Arc) return {A.x + t * (B.x - A.x), A.y + t * (B.y - A.y), 0};
    const double a = A0 + t * Sweep;
    return {C.x + R * std::cos(a), C.y + R * std::sin(a), 0};
  }
  double TangentAt(double t) const {
    if (!Arc) return std::atan2(B.y - A.y, B.x - A.x);
    return A0 + t * Sweep + (Sweep > 0 ? kPi / 2 : -kPi / 2);
  }
  // The parameter of the nearest point to p.
  double Nearest(const sPoint &p) const {
    if (!Arc) {
      const double dx = B.x - A.x, dy = B.y - A.y;
      return std::clamp(((p.x - A.x) * dx + (p.y - A.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    }
    double d = std::remainder(std::atan2(p.y - C.y, p.x - C.x) - A0, 2 * kPi);
    if (Sweep < 0) d = -d;
    if (d < 0) d += 2 * kPi;
    const double s = std::fabs(Sweep);
    if (d <= s) return d / s;
    // Outside the sweep: the nearer end.
    return (d - s) < (2 * kPi - d) ? 1.0 : 0.0;
  }
};

struct Kerb {
  std::vector<KerbPiece> Pieces;
  double Length() const {
    double l = 0;
    for (const KerbPiece &p : Pieces) l += p.Length();
    return l;
  }
};

// A random kerb from the origin along +x: straights and arcs joined tangentially or at corners.
Kerb RandomKerb(std::mt19937 &rng) {
  std::uniform_real_distribution<double> unit(0, 1);
  Kerb k;
  sPoint at{0, 0, 0};
  double heading = 0;
  const int pieces = 1 + int(unit(rng) * 4);
  for (int i = 0; i < pieces; ++i) {
    if (i > 0 && unit(rng) < 0.5) heading += (unit(rng) < 0.5 ? 1 : -1) * (20 + 100 * unit(rng)) * kPi / 180;
    KerbPiece p{};
    p.A = at;
    if (unit(rng) < 0.5) {
      const double length = 6 + 54 * unit(rng);
      p.B = {at.x + length * std::cos(heading), at.y + length * std::sin(heading), 0};
      at = p.B;
    } else {
      p.Arc = true;
      p.R = 5 * std::pow(100.0, unit(rng));  // 5 to 500 m
      const double most = std::min(200.0 * kPi / 180, 120 / p.R);
      p.Sweep = (unit(rng) < 0.5 ? 1 : -1) * std::max(10 * kPi / 180, most * unit(rng));
      const double toCentre = heading + (p.Sweep > 0 ? kPi / 2 : -kPi / 2);
      p.C = {at.x + p.R * std::cos(toCentre), at.y + p.R * std::sin(toCentre), 0};
      p.A0 = toCentre + kPi;
      at = p.At(1);
      heading += p.Sweep;
    }
    k.Pieces.push_back(p);
  }
  return k;
}

// Whether the kerb keeps clear of itself: two of its points farther apart along it than `along` lie
// farther apart than `apart` in plan.
bool KeepsClear(const Kerb &k, double along, double apart) {
  std::vector<std::pair<double, sPoint>> samples;
  double u = 0;
  for (const KerbPiece &p : k.Pieces) {
    const int n = std::max(2, int(p.Length()));
    for (int i = 0; i <= n; ++i) samples.push_back({u + p.Length() * i / n, p.At(double(i) / n)});
    u += p.Length();
  }
  for (size_t i = 0; i < samples.size(); ++i)
    for (size_t j = i + 1; j < samples.size(); ++j)
      if (samples[j].first - samples[i].first > along &&
          std::hypot(samples[j].second.x - samples[i].second.x, samples[j].second.y - samples[i].second.y) < apart)
        return false;
  return true;
}

// ---- Convex polygons, worked out here ------------------------------------------------------------------

using Poly = std::vector<std::pair<double, double>>;
double SignedArea(const Poly &p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto &u = p[i], &v = p[(i + 1) % p.size()];
    a += u.first * v.second - v.first * u.second;
  }
  return a / 2;
}
// The area of a within b (b convex): a clipped edge by edge.
double OverlapArea(Poly a, Poly b) {
  if (SignedArea(a) < 0) std::reverse(a.begin(), a.end());
  if (SignedArea(b) < 0) std::reverse(b.begin(), b.end());
  for (size_t e = 0; e < b.size() && !a.empty(); ++e) {
    const auto p1 = b[e], p2 = b[(e + 1) % b.size()];
    auto side = [&](const std::pair<double, double> &q) {
      return (p2.first - p1.first) * (q.second - p1.second) - (p2.second - p1.second) * (q.first - p1.first);
    };
    Poly out;
    for (size_t i = 0; i < a.size(); ++i) {
      const auto q1 = a[i], q2 = a[(i + 1) % a.size()];
      const double s1 = side(q1), s2 = side(q2);
      if (s1 >= 0) out.push_back(q1);
      if ((s1 >= 0) != (s2 >= 0)) {
        const double t = s1 / (s1 - s2);
        out.push_back({q1.first + t * (q2.first - q1.first), q1.second + t * (q2.second - q1.second)});
      }
    }
    a = out;
  }
  return a.size() < 3 ? 0 : std::fabs(SignedArea(a));
}

sPoint FarEnd(const ParkingBayEnd &e) {
  return {e.Point.x + e.Length * std::cos(e.Angle), e.Point.y + e.Length * std::sin(e.Angle), 0};
}

std::vector<ParkingBayDetails *> Bays(const ParkingRowDetails *row, int32_t side = -1,
                                      const ParkingVertexDetails *v = nullptr) {
  std::vector<ParkingBayDetails *> out;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if ((side < 0 || b->SideDetailsID == side) && (!v || b->Vertex == v)) out.push_back(b);
  return out;
}

// ---- Checks of a laid and drawn row, worked out here ----------------------------------------------------

// How many cases the row properties run: OSTR_PRK_ROW_CASES, else the default.
int CaseCount(int fallback) {
  const char *n = std::getenv("OSTR_PRK_ROW_CASES");
  return n && std::atoi(n) > 0 ? std::atoi(n) : fallback;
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

// The pairs of drawn primitives of one kind and element whose geometry is the same (every point within
// a micrometre, a polyline or an arc either way round; a circle's radius, a text's string): a line drawn
// twice. (The row definition line is construction geometry of its own: a bay's base line may lie on it;
// a bay's corner marks lie on the lines they mark and are left aside.)
int RepeatedPrimitives(const std::vector<RecordedPrimitive> &all) {
  struct Shape {
    int32_t Kind, Element;
    std::vector<sPoint> Points;
    double Radius;
    std::u16string Text;
    bool Mark;
  };
  std::vector<Shape> shapes;
  for (const RecordedPrimitive &p : all) {
    Shape s{p.kind, p.element, {}, p.radius, p.text, false};
    if (p.kind == DOFUNC_Polyline) {
      s.Points = p.points;
      s.Mark = p.element == PRKEL_Bay && !p.closed && IsParkingEndMark(p.points, [](const sPoint &q) { return q; });
    }
    if (p.kind == DOFUNC_Arc) s.Points = {p.arcPoints[0], p.arcPoints[1], p.arcPoints[2]};
    if (p.kind == DOFUNC_Circle) s.Points = {p.centre};
    if (p.kind == DOFUNC_Text) s.Points = {p.position};
    // The way round that starts at the smaller point.
    if (!s.Points.empty() && (s.Points.back().x < s.Points.front().x ||
                              (s.Points.back().x == s.Points.front().x && s.Points.back().y < s.Points.front().y)))
      std::reverse(s.Points.begin(), s.Points.end());
    if (!s.Points.empty()) shapes.push_back(s);
  }
  std::sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) { return a.Points[0].x < b.Points[0].x; });
  auto near = [](const sPoint &a, const sPoint &b) { return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6; };
  int repeated = 0;
  for (size_t i = 0; i < shapes.size(); ++i)
    for (size_t j = i + 1; j < shapes.size() && shapes[j].Points[0].x - shapes[i].Points[0].x < 1e-6; ++j) {
      const Shape &a = shapes[i], &b = shapes[j];
      if (a.Kind != b.Kind || a.Element != b.Element || a.Mark || b.Mark || a.Points.size() != b.Points.size() || a.Text != b.Text ||
          std::fabs(a.Radius - b.Radius) > 1e-6)
        continue;
      bool same = true;
      for (size_t k = 0; k < a.Points.size() && same; ++k) same = near(a.Points[k], b.Points[k]);
      if (same) ++repeated;
    }
  return repeated;
}

// Whether p lies inside the convex quadrilateral q more than eps from each of its edges.
bool DeepInside(const std::vector<sPoint> &q, const sPoint &p, double eps) {
  double area = 0;
  for (size_t i = 0; i < q.size(); ++i) area += q[i].x * q[(i + 1) % q.size()].y - q[(i + 1) % q.size()].x * q[i].y;
  const double sense = area > 0 ? 1 : -1;
  for (size_t i = 0; i < q.size(); ++i) {
    const sPoint &a = q[i], &b = q[(i + 1) % q.size()];
    const double l = std::hypot(b.x - a.x, b.y - a.y);
    if (!(l > 0) || sense * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) / l <= eps) return false;
  }
  return true;
}

// The bays through which a kerb piece other than their own segment's runs (sampled every 5 cm, a bay
// shrunk by a millimetre): bays across a kerb line of the row. In the row's frame.
int BaysAcrossKerbs(const ParkingRowDetails *row, const Frame &frame, const Kerb &k) {
  std::vector<std::vector<sPoint>> samples;
  for (const KerbPiece &p : k.Pieces) {
    std::vector<sPoint> s;
    const int n = std::max(2, int(p.Length() / 0.05));
    for (int i = 0; i <= n; ++i) s.push_back(p.At(double(i) / n));
    samples.push_back(s);
  }
  int across = 0;
  for (auto *b = static_cast<const ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b)) {
    std::vector<sPoint> q;
    for (const sPoint &c : {b->Ends[0].Point, FarEnd(b->Ends[0]), FarEnd(b->Ends[1]), b->Ends[1].Point})
      q.push_back(frame.ToLocal(c));
    bool crossed = false;
    for (size_t piece = 0; piece < samples.size() && !crossed; ++piece) {
      if (int32_t(piece) == b->VertexNumber - 1) continue;
      for (const sPoint &s : samples[piece])
        if (DeepInside(q, s, 1e-3)) {
          crossed = true;
          break;
        }
    }
    if (crossed) ++across;
  }
  return across;
}

// A bay's width across its axis (the mean of its side lines' directions) at its kerb edge and at its
// entrance (the aisle edge).
std::pair<double, double> BayWidths(const ParkingBayDetails *b) {
  const ParkingBayEnd &l0 = b->Ends[0], &l1 = b->Ends[1];
  const double ax = std::cos(l0.Angle) + std::cos(l1.Angle), ay = std::sin(l0.Angle) + std::sin(l1.Angle);
  const double al = std::hypot(ax, ay);
  auto across = [&](const sPoint &a, const sPoint &c) { return std::fabs((c.x - a.x) * ay - (c.y - a.y) * ax) / al; };
  return {across(l0.Point, l1.Point), across(FarEnd(l0), FarEnd(l1))};
}

class RowPropertyTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
    for (int32_t a : {30000, 45000, 60000, -45000}) {
      ParkingLayoutStandardValidAngle *v = NewParkingLayoutStandardValidAngle(standard_, nullptr);
      v->Angle = a;
      angles_[a] = v;
    }
  }
  ParkingRowDetails *RowOf(const Frame &frame, const Kerb &k, bool islands) {
    std::vector<std::tuple<double, double, double>> local;
    for (const KerbPiece &p : k.Pieces) local.push_back({p.A.x, p.A.y, p.Arc ? std::tan(p.Sweep / 4) : 0.0});
    const sPoint end = k.Pieces.back().Arc ? k.Pieces.back().At(1) : k.Pieces.back().B;
    local.push_back({end.x, end.y, 0});
    return Row(frame, local, islands);
  }
  ParkingRowDetails *Row(const Frame &frame, const std::vector<std::tuple<double, double, double>> &local,
                         bool islands = false) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->HostData.DrivingConvention = 1;
    for (auto [x, y, bulge] : local) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = frame.ToWorld(x, y);
      v->Bulge = bulge;
      if (!islands) v->IslandDataFlags = 0;
    }
    return row;
  }
  // Every pair of bays sharing more than 1e-6 square metres (in the row's own frame, so that coordinates
  // far from the origin lose no precision). A bay is taken as the quadrilateral of its corners; on an arc
  // its row edge is an arc of the kerb, so two bays on either side of the row may share the sliver
  // between the arc and a chord: the segment's area (c^3 / 12 r for a chord c on radius r) of each is
  // allowed there (also for a bay of a straight that runs on tangentially into an arc).
  static int Overlaps(const ParkingRowDetails *row, const Frame &frame) {
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    std::vector<Poly> polys;
    std::vector<double> sliver;
    for (const ParkingBayDetails *b : bays) {
      Poly p;
      for (const sPoint &q : {b->Ends[0].Point, FarEnd(b->Ends[0]), FarEnd(b->Ends[1]), b->Ends[1].Point}) {
        const sPoint l = frame.ToLocal(q);
        p.push_back({l.x, l.y});
      }
      polys.push_back(p);
      double area = 0;
      const ParkingVertexDetails *v = b->Vertex, *n = v ? NextRecord(v) : nullptr;
      // A bay of a straight that runs on tangentially into an arc may reach onto the arc.
      if (v && n && v->Bulge == 0 && n->Tangential && NextRecord(n) && n->Bulge != 0) v = n, n = NextRecord(n);
      if (v && n && v->Bulge != 0) {
        // The arc's centre: the chord's middle moved c (1 - b^2) / 4b to its left.
        const double cx = n->Point.x - v->Point.x, cy = n->Point.y - v->Point.y, c = std::hypot(cx, cy);
        const double h = c * (1 - v->Bulge * v->Bulge) / (4 * v->Bulge);
        const sPoint C{(v->Point.x + n->Point.x) / 2 - h * cy / c, (v->Point.y + n->Point.y) / 2 + h * cx / c, 0};
        const double r = std::hypot(b->Ends[0].Point.x - C.x, b->Ends[0].Point.y - C.y);
        const double chord = std::hypot(b->Ends[1].Point.x - b->Ends[0].Point.x, b->Ends[1].Point.y - b->Ends[0].Point.y);
        area = chord * chord * chord / (12 * r);
      }
      sliver.push_back(area);
    }
    // Pairs whose boxes meet, swept in order of their lowest x.
    struct Box {
      double X0, X1, Y0, Y1;
    };
    std::vector<Box> boxes;
    for (const Poly &p : polys) {
      Box b{1e300, -1e300, 1e300, -1e300};
      for (const auto &q : p)
        b.X0 = std::min(b.X0, q.first), b.X1 = std::max(b.X1, q.first), b.Y0 = std::min(b.Y0, q.second),
        b.Y1 = std::max(b.Y1, q.second);
      boxes.push_back(b);
    }
    std::vector<size_t> order(polys.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].X0 < boxes[b].X0; });
    int count = 0;
    for (size_t a = 0; a < order.size(); ++a)
      for (size_t b = a + 1; b < order.size() && boxes[order[b]].X0 <= boxes[order[a]].X1; ++b) {
        const size_t i = order[a], j = order[b];
        if (boxes[i].Y1 < boxes[j].Y0 || boxes[j].Y1 < boxes[i].Y0) continue;
        const double allowed = bays[i]->SideDetailsID != bays[j]->SideDetailsID ? 1.01 * (sliver[i] + sliver[j]) : 0;
        if (OverlapArea(polys[i], polys[j]) > 1e-6 + allowed) ++count;
      }
    return count;
  }
  static bool Shown(const std::u16string &text) {
    const auto &status = ParkingHostFakes::Get().status;
    return std::find(status.begin(), status.end(), text) != status.end();
  }

  ParkingLayoutStandard *standard_ = nullptr;
  std::map<int32_t, ParkingLayoutStandardValidAngle *> angles_;
};

const std::u16string kOverlapText =
    u"WARNING: Bays that would overlap other bays were left out, as the row crosses or closes on itself.";
const std::u16string kTightText = u"WARNING: No bays on the inside of an arc too tight for their depth.";

}  // namespace

TEST_F(RowPropertyTest, RandomKerbsLayNoOverlappingBaysAndNoneAcrossTheKerb) {
  std::mt19937 rng(164);
  std::uniform_real_distribution<double> unit(0, 1);
  const int32_t angleChoices[] = {30000, 45000, 60000, 90000};
  int laid = 0;
  const int cases = CaseCount(240) * 2 / 3;
  for (int trial = 0; trial < cases; ++trial) {
    const Kerb k = RandomKerb(rng);
    const Frame frame{{(unit(rng) - 0.5) * 2e6, (unit(rng) - 0.5) * 2e6, 0}, (unit(rng) - 0.5) * 2 * kPi};
    const bool islands = unit(rng) < 0.5;
    ParkingRowDetails *row = RowOf(frame, k, islands);
    const int32_t mode = int32_t(unit(rng) * 8);
    const int32_t angle = angleChoices[int(unit(rng) * 4)];
    row->BayInterlockMode = mode;
    row->HostData.DrivingConvention = unit(rng) < 0.5 ? 1 : 2;
    row->FootPathWidth = unit(rng) < 0.3 ? 2000000 : 0;
    for (int32_t s = 0; s < 2; ++s) {
      row->Sides[s].Angle = angle == 90000 ? row->Sides[s].Angle : angles_[angle];
      row->Sides[s].DirectionOfTravel = int32_t(unit(rng) * 3);
      row->Sides[s].BaysAngledAgainstFlow = unit(rng) < 0.3 ? 1 : 0;
    }
    if (unit(rng) < 0.2) row->Sides[1].Enabled = 0;
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const int32_t used = GetParkingRowInterlockMode(row);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " mode " << mode << " (laid as " << used << ") angle "
                                    << angle << " islands " << islands << " pieces " << k.Pieces.size());
    EXPECT_EQ(Overlaps(row, frame), 0);
    EXPECT_EQ(RepeatedPrimitives(DrawnRow(row)), 0) << "a line drawn twice";
    const double sine = std::sin(angle * 1e-3 * kPi / 180);
    const double depth = angle == 90000 ? 4.8 : 4.8 * sine + 2.4 * std::cos(angle * 1e-3 * kPi / 180);
    // Folded kerbs may leave bays out with a warning; one that keeps clear of itself never needs to.
    const bool clear = KeepsClear(k, 4 * (depth + 2) + 2.4, 2 * (depth + 2) + 2.4);
    if (clear) {
      EXPECT_FALSE(Shown(kOverlapText));
    }
    const bool centred = used == 3 || used == 6 || used == 7;
    for (const ParkingBayDetails *b : Bays(row)) {
      laid += 1;
      for (const ParkingBayEnd &e : b->Ends) {
        EXPECT_LE(e.Length, 1.5 * depth / sine + 1e-9) << "side line";
        EXPECT_GE(e.Length, 0.25 * depth) << "side line";
        // A folded kerb brings other parts of itself near the bays; interlocked bays reach half their
        // width's lean across the row line into the other side's teeth.
        if (centred || !clear) continue;
        const double lean = row->Sides[b->SideDetailsID].Interlocked ? 2.4 * std::fabs(std::cos(angle * 1e-3 * kPi / 180)) / 2 : 0;
        for (const sPoint &q : {e.Point, FarEnd(e)}) {
          const sPoint l = frame.ToLocal(q);
          // The nearest kerb point and the side the corner lies on; at a corner between two pieces
          // either piece may tell; at the row's ends nothing can.
          double best = 1e300;
          size_t piece = 0;
          double at = 0;
          for (size_t i = 0; i < k.Pieces.size(); ++i) {
            const double t = k.Pieces[i].Nearest(l);
            const sPoint n = k.Pieces[i].At(t);
            const double d = std::hypot(n.x - l.x, n.y - l.y);
            if (d < best - 1e-9) best = d, piece = i, at = t;
          }
          if ((piece == 0 && at == 0) || (piece + 1 == k.Pieces.size() && at == 1)) continue;
          auto sideOf = [&](size_t i, double t) {
            const sPoint n = k.Pieces[i].At(t);
            const double a = k.Pieces[i].TangentAt(t);
            return std::cos(a) * (l.y - n.y) - std::sin(a) * (l.x - n.x);
          };
          double s = sideOf(piece, at);
          if (at == 1 && piece + 1 < k.Pieces.size()) s = b->SideDetailsID == 0 ? std::max(s, sideOf(piece + 1, 0))
                                                                                 : std::min(s, sideOf(piece + 1, 0));
          if (at == 0 && piece > 0) s = b->SideDetailsID == 0 ? std::max(s, sideOf(piece - 1, 1))
                                                              : std::min(s, sideOf(piece - 1, 1));
          EXPECT_GE(b->SideDetailsID == 0 ? s : -s, -1e-6 - lean) << "a corner across the kerb: bay v" << b->VertexNumber
                                                           << " s" << b->SideDetailsID << " k" << b->VertexBayNumber
                                                           << " at " << l.x << ", " << l.y << " piece " << piece << " t " << at;
        }
      }
    }
    DropParkingRow(&row);
  }
  EXPECT_GT(laid, cases * 12) << "the random rows hold bays";
}

// A matched 30-degree row whose kerb runs from a 7.6 m arc tangentially into a gentle one: the tight arc
// is tighter than the bays reach along their side lines (8.96 m), so its inside takes none (with the
// warning) and the outside's bays are their width at the kerb, not one bay spread to the next piece by
// the inside's need. In three frames far from the origin.
TEST_F(RowPropertyTest, MatchedRowOnAnArcTighterThanTheBaysReachLaysNoGiantBay) {
  for (const Frame &frame : {Frame{{0, 0, 0}, 0}, Frame{{-7.8e5, 8.6e5, 0}, 2.2}, Frame{{4e5, -3e5, 0}, -1.3}}) {
    ParkingRowDetails *row = Row(frame, {{0, 0, 0.566690993974},
                                         {33.2595118993, 55.5278828699, -0.648718804455},
                                         {29.6870392101, 69.0064799039, -0.080222876682},
                                         {73.5791684365, 94.0696316814, 0}});
    row->BayInterlockMode = 2;
    for (int32_t s = 0; s < 2; ++s) {
      row->Sides[s].Angle = angles_[30000];
      row->Sides[s].DirectionOfTravel = 2;
    }
    row->Sides[1].BaysAngledAgainstFlow = 1;
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    SCOPED_TRACE(testing::Message() << "frame " << frame.Origin.x);
    EXPECT_TRUE(Shown(kTightText));
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    EXPECT_GE(bays.size(), 30u);
    for (const ParkingBayDetails *b : bays) {
      const auto [kerbEdge, entrance] = BayWidths(b);
      EXPECT_GE(std::min(kerbEdge, entrance), 2.4 * (1 - 1e-6)) << "bay v" << b->VertexNumber << " k" << b->VertexBayNumber;
      // The outside of the 7.6 m arc fans its 30-degree bays out to about 6.4 m at their entrance.
      EXPECT_LE(std::max(kerbEdge, entrance), 6.5) << "bay v" << b->VertexNumber << " s" << b->SideDetailsID << " k"
                                                   << b->VertexBayNumber;
    }
    EXPECT_EQ(Overlaps(row, frame), 0);
    EXPECT_EQ(RepeatedPrimitives(DrawnRow(row)), 0);
    DropParkingRow(&row);
  }
}

// Arcs of every sweep up to nearly a full turn hold as many square bays as their inner circle allows
// (2.4 m chords): on the inside of a 5 m arc none fit, with a warning, and the outside is still laid.
TEST_F(RowPropertyTest, ArcsHoldEveryBayTheirSweepAllows) {
  struct Case {
    double Radius, Degrees;
  } cases[] = {{10, 190}, {20, 280}, {50, 320}, {200, 340}, {5, 90}, {30, -300}, {500, 15}};
  for (const Case &c : cases) {
    const double sweep = c.Degrees * kPi / 180;
    const Frame frame{{-4e5, 7e5, 0}, 1.1};
    KerbPiece p{true, {0, 0, 0}, {}, {0, sweep > 0 ? c.Radius : -c.Radius, 0}, c.Radius, sweep > 0 ? -kPi / 2 : kPi / 2, sweep};
    Kerb k{{p}};
    ParkingRowDetails *row = RowOf(frame, k, false);
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    SCOPED_TRACE(testing::Message() << "radius " << c.Radius << " sweep " << c.Degrees);
    bool tight = false;
    for (int32_t side = 0; side < 2; ++side) {
      const bool inside = (side == 0) == (sweep > 0);
      const double inner = inside ? c.Radius - 4.8 : c.Radius;
      const int expected = inner > 1.2 ? int(std::floor(std::fabs(sweep) / (2 * std::asin(1.2 / inner)) + 1e-9)) : 0;
      tight = tight || inner <= 1.2;
      EXPECT_EQ(int(Bays(row, side).size()), expected) << "side " << side;
    }
    EXPECT_EQ(Shown(kTightText), tight);
    EXPECT_EQ(Overlaps(row, frame), 0);
    DropParkingRow(&row);
  }
}

// A quarter arc then a tangent 40 m straight, both sides, every radius from 10 to 120 m, islands on and
// off: the bays run on from the arc and the straight holds its 16 on either side.
TEST_F(RowPropertyTest, TangentStraightAfterAnArcKeepsItsBaysOnBothSides) {
  for (double radius = 10; radius <= 120; radius += 10)
    for (bool islands : {false, true}) {
      const Frame frame{{2e5, -3e5, 0}, -0.6};
      const double sweep = kPi / 2;
      KerbPiece arc{true, {0, 0, 0}, {}, {0, radius, 0}, radius, -kPi / 2, sweep};
      const sPoint e = arc.At(1);
      KerbPiece straight{false, e, {e.x, e.y + 40, 0}};
      ParkingRowDetails *row = RowOf(frame, Kerb{{arc, straight}}, islands);
      ASSERT_EQ(RecalcParkingRow(row), 1);
      SCOPED_TRACE(testing::Message() << "radius " << radius << " islands " << islands);
      auto *v1 = static_cast<ParkingVertexDetails *>(row->Vertices.Head);
      auto *v2 = NextRecord(v1);
      // An end island leaves its kerb width (or internal width) and gap free at each end of the row.
      const double island = islands ? 1e-6 * (std::max(standard_->EndIslandDataCurbMinWidth,
                                                       standard_->EndIslandDataInternalMinWidth) +
                                              standard_->EndIslandDataCurbGap)
                                    : 0;
      const int holds = int(std::floor((40 - island) / 2.4));
      for (int32_t side = 0; side < 2; ++side) {
        const double inner = side == 0 ? radius - 4.8 : radius;
        EXPECT_GE(int(Bays(row, side, v2).size()), holds - 1) << "side " << side;
        if (!islands) {
          const int onArc = int(std::floor(sweep / (2 * std::asin(1.2 / inner)) + 1e-9));
          EXPECT_GE(int(Bays(row, side).size()), onArc + holds) << "side " << side;
        }
      }
      EXPECT_EQ(Overlaps(row, frame), 0);
      DropParkingRow(&row);
    }
}

// A kerb exactly n bay widths long holds n bays a side, whatever the rounding of its length.
TEST_F(RowPropertyTest, AKerbOfExactlyNBayWidthsHoldsNBays) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int n : {1, 2, 3, 10, 31, 32, 57}) {
    const Frame frame{{(unit(rng) - 0.5) * 2e6, (unit(rng) - 0.5) * 2e6, 0}, (unit(rng) - 0.5) * 2 * kPi};
    ParkingRowDetails *row = Row(frame, {{0, 0, 0}, {2.4 * n, 0, 0}});
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(Bays(row, 0).size(), size_t(n)) << n;
    EXPECT_EQ(Bays(row, 1).size(), size_t(n)) << n;
    DropParkingRow(&row);
  }
}

// A full circle of two semicircles gets bays on both, and matched bays on clockwise arcs are laid at
// every traffic setting.
TEST_F(RowPropertyTest, FullCircleAndClockwiseMatchedArcsHoldTheirBays) {
  const Frame frame{{6e5, 6e5, 0}, 2.0};
  ParkingRowDetails *circle = Row(frame, {{0, 0, 1}, {0, 60, 1}, {0, 0, 0}});
  ParkingHostFakes::Get().status.clear();
  ASSERT_EQ(RecalcParkingRow(circle), 1);
  auto *v1 = static_cast<ParkingVertexDetails *>(circle->Vertices.Head);
  auto *v2 = NextRecord(v1);
  for (int32_t side = 0; side < 2; ++side) {
    // Round the whole circle on its inner line: 2.4 m chords of radius 25.2 inside, 30 outside.
    const double inner = side == 0 ? 30 - 4.8 : 30;
    const size_t expected = size_t(std::floor(2 * kPi / (2 * std::asin(1.2 / inner))));
    EXPECT_GE(Bays(circle, side, v1).size(), expected / 2 - 1) << "side " << side;
    EXPECT_GE(Bays(circle, side, v2).size(), expected / 2 - 1) << "side " << side;
    EXPECT_EQ(Bays(circle, side).size(), expected) << "side " << side;
  }
  EXPECT_EQ(Overlaps(circle, frame), 0);
  EXPECT_FALSE(Shown(kOverlapText));
  DropParkingRow(&circle);

  for (double radius : {50.0, 200.0})
    for (int32_t travel = 0; travel < 3; ++travel) {
      const double sweep = -kPi / 2;
      const double bulge = std::tan(sweep / 4);
      const sPoint end{radius, -radius, 0};
      int32_t counts[2] = {0, 0};
      for (int32_t mode : {0, 1}) {
        ParkingRowDetails *row = Row(frame, {{0, 0, bulge}, {end.x, end.y, 0}});
        row->BayInterlockMode = mode;
        row->Sides[0].Angle = row->Sides[1].Angle = angles_[60000];
        row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = travel;
        ASSERT_EQ(RecalcParkingRow(row), 1);
        counts[mode] = int32_t(Bays(row).size());
        EXPECT_EQ(Overlaps(row, frame), 0);
        DropParkingRow(&row);
      }
      SCOPED_TRACE(testing::Message() << "radius " << radius << " travel " << travel);
      EXPECT_GT(counts[1], 0);
      EXPECT_GE(counts[1], counts[0] * 8 / 10) << "matched bays as many as the sides alone, near enough";
    }
}

// Kerbs that cannot hold a row, or not wholly: each shows its message and lays nothing it cannot lay
// cleanly.
TEST_F(RowPropertyTest, BadKerbsAreRefusedWithTheirMessage) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char *Name;
    std::vector<std::tuple<double, double, double>> Local;
    int32_t Angle;
    std::u16string Text;
    bool NoBays;
  } cases[] = {
      {"no vertex", {}, 90000, u"Row not calculated: a row needs a second point.", true},
      {"single vertex", {{0, 0, 0}}, 90000, u"Row not calculated: a row needs a second point.", true},
      {"a nanometre long", {{0, 0, 0}, {1e-9, 0, 0}}, 90000, u"ERROR: Row not calculated as a segment has no length.", true},
      {"zero length", {{0, 0, 0}, {0, 0, 0}}, 90000, u"ERROR: Row not calculated as a segment has no length.", true},
      {"repeated point", {{0, 0, 0}, {20, 0, 0}, {20, 0, 0}, {40, 5, 0}}, 90000,
       u"ERROR: Row not calculated as a segment has no length.", true},
      {"not a number", {{0, 0, 0}, {nan, 0, 0}}, 90000, u"ERROR: Row not calculated as a point of the row is not a number.", true},
      {"infinite", {{0, 0, 0}, {20, inf, 0}}, 90000, u"ERROR: Row not calculated as a point of the row is not a number.", true},
      {"infinite bulge", {{0, 0, inf}, {20, 0, 0}}, 90000, u"ERROR: Row not calculated as a point of the row is not a number.", true},
      {"minus 45 degrees", {{0, 0, 0}, {30, 0, 0}}, -45000,
       u"ERROR: Row not calculated as a bay angle lies outside 0 to 180 degrees.", true},
      {"doubles back", {{0, 0, 0}, {30, 0, 0}, {10, 0, 0}}, 90000,
       u"WARNING: The row turns back along itself: no bays were laid after the turn.", false},
      {"tight arc", {{0, 0, std::tan(kPi / 8)}, {3, 3, 0}}, 90000, kTightText, false},
      {"self-crossing", {{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {20, 20, 0}, {20, -20, 0}}, 90000, kOverlapText, false},
      {"closed square", {{0, 0, 0}, {40, 0, 0}, {40, 40, 0}, {0, 40, 0}, {0, 0, 0}}, 90000, kOverlapText, false},
  };
  const Frame frame{{-9e5, 3e5, 0}, -2.2};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    ParkingRowDetails *row = Row(frame, c.Local);
    if (c.Angle != 90000) row->Sides[0].Angle = row->Sides[1].Angle = angles_[c.Angle];
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    ASSERT_FALSE(ParkingHostFakes::Get().status.empty());
    EXPECT_EQ(ParkingHostFakes::Get().status.back(), c.Text);
    EXPECT_EQ(row->Bays.Head == nullptr, c.NoBays);
    EXPECT_EQ(Overlaps(row, frame), 0);
    DropParkingRow(&row);
  }
}

// An arc into a corner, one side, and 30-degree bays inside a quarter arc of radius 60 m: every bay's
// side lines as long as its depth allows, no two bays overlapping, the bays of the corner's two segments
// apart.
TEST_F(RowPropertyTest, ArcsIntoCornersAndAngledBaysOnArcsStayInTheirPlace) {
  struct Case {
    const char *Name;
    std::vector<std::tuple<double, double, double>> Local;
    int32_t Angle;
    bool OneSide;
    size_t AtLeast;
  } cases[] = {
      {"arc into a corner", {{0, 0, -0.3}, {30, -50, 0}, {60, -50, 0}}, 90000, true, 30},
      {"30 degrees inside a quarter arc", {{0, 0, std::tan(kPi / 8)}, {60, 60, 0}}, 30000, false, 25},
  };
  for (const Case &c : cases)
    for (const Frame &frame : {Frame{{0, 0, 0}, 0}, Frame{{-7e5, 2e5, 0}, 2.9}}) {
      SCOPED_TRACE(c.Name);
      ParkingRowDetails *row = Row(frame, c.Local);
      if (c.Angle != 90000) row->Sides[0].Angle = row->Sides[1].Angle = angles_[c.Angle];
      if (c.OneSide) row->Sides[1].Enabled = 0;
      row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = 2;
      ParkingHostFakes::Get().status.clear();
      ASSERT_EQ(RecalcParkingRow(row), 1);
      EXPECT_FALSE(Shown(kOverlapText));
      EXPECT_EQ(Overlaps(row, frame), 0);
      const double x = c.Angle * 1e-3 * kPi / 180;
      const double depth = c.Angle == 90000 ? 4.8 : 4.8 * std::sin(x) + 2.4 * std::cos(x);
      EXPECT_GE(Bays(row).size(), c.AtLeast);
      for (const ParkingBayDetails *b : Bays(row))
        for (const ParkingBayEnd &e : b->Ends) EXPECT_LE(e.Length, 1.5 * depth / std::sin(x)) << "side line";
      DropParkingRow(&row);
    }
}

// ---- Angled and matched rows on arcs, self-crossing and doubling-back kerbs ----------------------------

namespace {

// The default standard's bay: 2.4 m wide, 4.8 m long; its depth across the row at the angle.
constexpr double kBayWidth = 2.4, kBayLength = 4.8;
double DepthAt(double theta) {
  return std::fabs(theta - kPi / 2) < 1e-9 ? kBayLength : kBayLength * std::sin(theta) + kBayWidth * std::fabs(std::cos(theta));
}

// The bays of a side that fit by length along an arc of radius r sweeping |sweep|: the inner of the
// bays' two circles (the far one inside the arc, the kerb outside) holds one bay per chord of W / sin
// theta, less the lean of the end bays' lines (D cot theta, taken round the inner circle). 0 when no
// chord that long fits the inner circle.
int FitByLength(double radius, double sweep, bool inside, double theta) {
  const double depth = DepthAt(theta), inner = inside ? radius - depth : radius;
  const double chord = kBayWidth / std::sin(theta);
  if (!(inner > chord / 2)) return 0;
  const double step = 2 * std::asin(chord / (2 * inner));
  const double lean = depth * std::fabs(std::cos(theta) / std::sin(theta)) / inner;
  return std::max(0, int(std::floor((std::fabs(sweep) - lean) / step + 1e-9)));
}

}  // namespace

// Angled (30, 45, 60 degrees) and square bays, side rows and matched rows, on the inside and outside of
// arcs of 20 to 500 m turning either way, at every travel and against-flow setting, far from the origin
// at every bearing: each side holds the bays that fit by length less one (or the row says the arc is too
// tight), every bay is its standard width at its narrower edge and no wider at its entrance than the
// arc's spread allows, no bay lies across the kerb, and the drawing holds every line once.
TEST_F(RowPropertyTest, AngledAndMatchedRowsOnBothSidesOfArcs) {
  std::mt19937 rng(175);
  std::uniform_real_distribution<double> unit(0, 1);
  const int32_t angleChoices[] = {30000, 45000, 60000, 90000};
  const int cases = CaseCount(240);
  int laid = 0;
  for (int trial = 0; trial < cases; ++trial) {
    const double radius = 20 * std::pow(25.0, unit(rng));
    const double most = std::min(kPi, 160 / radius);
    const double sweep = (unit(rng) < 0.5 ? 1 : -1) * (std::min(most, 20 * kPi / 180) + unit(rng) * std::max(0.0, most - 20 * kPi / 180));
    const int32_t angle = angleChoices[int(unit(rng) * 4)];
    const int32_t mode = unit(rng) < 0.5 ? 0 : 1;
    const int32_t sides = int(unit(rng) * 3);  // 0 both, 1 side 0 only, 2 side 1 only
    KerbPiece arc{true, {0, 0, 0}, {}, {0, sweep > 0 ? radius : -radius, 0}, radius, sweep > 0 ? -kPi / 2 : kPi / 2, sweep};
    const Kerb k{{arc}};
    const Frame frame{{(unit(rng) - 0.5) * 2e6, (unit(rng) - 0.5) * 2e6, 0}, (unit(rng) - 0.5) * 2 * kPi};
    ParkingRowDetails *row = RowOf(frame, k, false);
    row->BayInterlockMode = mode;
    row->HostData.DrivingConvention = unit(rng) < 0.5 ? 1 : 2;
    for (int32_t s = 0; s < 2; ++s) {
      if (angle != 90000) row->Sides[s].Angle = angles_[angle];
      row->Sides[s].DirectionOfTravel = int32_t(unit(rng) * 3);
      row->Sides[s].BaysAngledAgainstFlow = unit(rng) < 0.3 ? 1 : 0;
    }
    if (sides == 1) row->Sides[1].Enabled = 0;
    if (sides == 2) row->Sides[0].Enabled = 0;
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const double theta = angle * 1e-3 * kPi / 180;
    SCOPED_TRACE(testing::Message() << "trial " << trial << " radius " << radius << " sweep " << sweep * 180 / kPi
                                    << " angle " << angle << " mode " << mode << " sides " << sides << " travel "
                                    << row->Sides[0].DirectionOfTravel << "/" << row->Sides[1].DirectionOfTravel);
    int fit[2] = {0, 0};
    for (int32_t s = 0; s < 2; ++s)
      if (row->Sides[s].Enabled) fit[s] = FitByLength(radius, sweep, (s == 0) == (sweep > 0), theta);
    const bool matched = GetParkingRowInterlockMode(row) == 1 && row->Sides[0].Enabled && row->Sides[1].Enabled;
    const bool tight = Shown(kTightText);
    for (int32_t s = 0; s < 2; ++s) {
      if (!row->Sides[s].Enabled) continue;
      // Matched bays stand on common lines, as far apart as the tighter side needs.
      const int expected = matched ? std::min(fit[0], fit[1]) : fit[s];
      const int got = int(Bays(row, s).size());
      laid += got;
      if (!tight) {
        EXPECT_GE(got, expected - 1) << "side " << s;
      }
    }
    // A bay fans out between the innermost and outermost circle its side lines can reach; matched bays
    // stand as far apart as the inside needs, which spreads the outside's once more.
    const double reach = DepthAt(theta) / std::sin(theta), spread = (radius + reach) / (radius - reach);
    for (const ParkingBayDetails *b : Bays(row)) {
      const auto [kerbEdge, entrance] = BayWidths(b);
      EXPECT_GE(std::min(kerbEdge, entrance), kBayWidth * (1 - 1e-6)) << "bay narrower than its width";
      EXPECT_LE(std::min(kerbEdge, entrance), kBayWidth * (matched ? spread : 1 + 1e-6)) << "narrow edge";
      EXPECT_LE(entrance, kBayWidth * (matched ? spread * spread : spread) * (1 + 1e-6))
          << "wider at its entrance than the spread allows";
      for (const ParkingBayEnd &e : b->Ends) EXPECT_LE(e.Length, 1.5 * DepthAt(theta) / std::sin(theta)) << "side line";
    }
    EXPECT_EQ(Overlaps(row, frame), 0);
    EXPECT_FALSE(Shown(kOverlapText));
    EXPECT_EQ(RepeatedPrimitives(DrawnRow(row)), 0);
    DropParkingRow(&row);
  }
  EXPECT_GT(laid, cases * 10) << "the arcs hold bays";
}

// Kerbs that cross themselves (figures of eight, random zigzags) or run back beside themselves at gaps
// of half a metre to twelve, square and angled bays, side and matched rows, both sides: no bay lies
// across any kerb line of the row, none overlaps another, every bay is its standard width, the row says
// why bays were left out, and the drawing holds every line once.
TEST_F(RowPropertyTest, SelfCrossingAndDoublingBackKerbsLayNoBayAcrossTheKerb) {
  std::mt19937 rng(1175);
  std::uniform_real_distribution<double> unit(0, 1);
  const int32_t angleChoices[] = {30000, 45000, 60000, 90000};
  const int cases = CaseCount(240) / 2;
  int laid = 0, dropped = 0;
  for (int trial = 0; trial < cases; ++trial) {
    std::vector<sPoint> points;
    const int shape = int(unit(rng) * 3);
    if (shape == 0) {  // a figure of eight
      const double a = 20 + 40 * unit(rng), b = 20 + 40 * unit(rng);
      points = {{0, 0, 0}, {a, b, 0}, {a, 0, 0}, {0, b, 0}};
    } else if (shape == 1) {  // out and back beside itself
      const double out = 20 + 40 * unit(rng), gap = 0.5 + 11.5 * unit(rng), skew = (unit(rng) - 0.5) * 4;
      points = {{0, 0, 0}, {out, 0, 0}, {out, gap, 0}, {skew, gap + skew * 0.1, 0}};
    } else {  // a zigzag of sharp turns
      sPoint at{0, 0, 0};
      double heading = 0;
      points.push_back(at);
      for (int i = 0; i < 5; ++i) {
        const double length = 15 + 30 * unit(rng);
        at = {at.x + length * std::cos(heading), at.y + length * std::sin(heading), 0};
        points.push_back(at);
        heading += (unit(rng) < 0.5 ? 1 : -1) * (100 + 70 * unit(rng)) * kPi / 180;
      }
    }
    Kerb k;
    for (size_t i = 0; i + 1 < points.size(); ++i) k.Pieces.push_back({false, points[i], points[i + 1]});
    const Frame frame{{(unit(rng) - 0.5) * 2e6, (unit(rng) - 0.5) * 2e6, 0}, (unit(rng) - 0.5) * 2 * kPi};
    ParkingRowDetails *row = RowOf(frame, k, unit(rng) < 0.3);
    const int32_t angle = angleChoices[int(unit(rng) * 4)];
    row->BayInterlockMode = unit(rng) < 0.5 ? 0 : 1;
    row->FootPathWidth = unit(rng) < 0.3 ? 2000000 : 0;
    for (int32_t s = 0; s < 2; ++s) {
      if (angle != 90000) row->Sides[s].Angle = angles_[angle];
      row->Sides[s].DirectionOfTravel = int32_t(unit(rng) * 3);
    }
    ParkingHostFakes::Get().status.clear();
    ASSERT_EQ(RecalcParkingRow(row), 1);
    SCOPED_TRACE(testing::Message() << "trial " << trial << " shape " << shape << " angle " << angle);
    const int across = BaysAcrossKerbs(row, frame, k);
    EXPECT_EQ(across, 0) << "bays across a kerb line";
    EXPECT_EQ(Overlaps(row, frame), 0);
    for (const ParkingBayDetails *b : Bays(row)) {
      const auto [kerbEdge, entrance] = BayWidths(b);
      EXPECT_NEAR(kerbEdge, kBayWidth, 1e-6);
      EXPECT_NEAR(entrance, kBayWidth, 1e-6);
    }
    // Bays were left out, and the row says so, wherever the kerb comes back over them.
    const double depth = DepthAt(angle * 1e-3 * kPi / 180) + 1;
    if (!KeepsClear(k, 4 * (depth + 2) + 2.4, 2 * (depth + 2) + 2.4)) dropped += Shown(kOverlapText) ? 1 : 0;
    EXPECT_EQ(RepeatedPrimitives(DrawnRow(row)), 0);
    laid += int(Bays(row).size());
    DropParkingRow(&row);
  }
  EXPECT_GT(laid, cases * 10);
  EXPECT_GT(dropped, cases / 2) << "most folded kerbs lose bays, with the warning";
}

// The faults one row each: angled bays on the inside of a quarter arc (radius 100 m, 60 degrees, travel 0)
// as many as on its mirror image; 30-degree bays inside a 34.8 m arc (travel 2) about eight, each 2.4 m
// wide, none malformed; matched rows on clockwise arcs with travel 1 hold bays inside; a figure of eight
// and a kerb running back 1 m beside itself lay no bay across the other run's kerb.
TEST_F(RowPropertyTest, TheInsideOfAnArcAndTheOtherRunOfAKerbEachFault) {
  const Frame frame{{3e5, -8e5, 0}, 0.7};
  using Local = std::vector<std::tuple<double, double, double>>;
  // A row of the kerb with the angle on both sides, the sides enabled (-1 both), travel and mode.
  auto laid = [&](const Local &local, int32_t angle, int32_t enabled, int32_t travel, int32_t mode) {
    ParkingRowDetails *row = Row(frame, local);
    for (int32_t s = 0; s < 2; ++s) {
      if (angle != 90000) row->Sides[s].Angle = angles_[angle];
      row->Sides[s].DirectionOfTravel = travel;
      row->Sides[s].Enabled = enabled < 0 || enabled == s;
    }
    row->BayInterlockMode = mode;
    ParkingHostFakes::Get().status.clear();
    EXPECT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(Overlaps(row, frame), 0);
    return row;
  };
  auto count = [&](const Local &local, int32_t angle, int32_t enabled, int32_t travel, int32_t mode) {
    ParkingRowDetails *row = laid(local, angle, enabled, travel, mode);
    const int32_t n = int32_t(Bays(row).size());
    DropParkingRow(&row);
    return n;
  };
  const double quarter = std::tan(kPi / 8);
  const int32_t inside = count({{0, 0, quarter}, {100, 100, 0}}, 60000, 0, 0, 0);
  const int32_t mirrored = count({{0, 0, -quarter}, {100, -100, 0}}, 60000, 1, 0, 0);
  EXPECT_EQ(inside, mirrored);
  EXPECT_GE(inside, FitByLength(100, kPi / 2, true, kPi / 3) - 1);
  for (int32_t travel = 0; travel < 3; ++travel) {
    SCOPED_TRACE(testing::Message() << "travel " << travel);
    EXPECT_GE(count({{0, 0, quarter}, {100, 100, 0}}, 60000, 0, travel, 0), 50);
    EXPECT_GE(count({{0, 0, -quarter}, {100, -100, 0}}, 60000, 1, travel, 0), 50);
    // Matched rows on a clockwise arc: the inside is side 1.
    ParkingRowDetails *row = laid({{0, 0, -quarter}, {50, -50, 0}}, 60000, -1, travel, 1);
    EXPECT_GE(int32_t(Bays(row, 1).size()), FitByLength(50, kPi / 2, true, kPi / 3) - 1);
    DropParkingRow(&row);
  }
  {
    ParkingRowDetails *row = laid({{0, 0, 0.3666}, {44.98, 0, 0}}, 30000, 0, 2, 0);
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    EXPECT_GE(int32_t(bays.size()), FitByLength(34.8, 4 * std::atan(0.3666), true, kPi / 6) - 1);
    for (const ParkingBayDetails *b : bays) {
      const auto [kerbEdge, entrance] = BayWidths(b);
      EXPECT_NEAR(entrance, kBayWidth, 1e-6) << "the narrower edge inside the arc is the bay's width";
      EXPECT_GE(kerbEdge, entrance);
      for (const ParkingBayEnd &e : b->Ends) EXPECT_LE(e.Length, DepthAt(kPi / 6) / std::sin(kPi / 6)) << "side line";
    }
    DropParkingRow(&row);
  }
  struct Folded {
    const char *Name;
    Local Points;
  } folded[] = {{"figure of eight", {{0, 0, 0}, {40, 40, 0}, {40, 0, 0}, {0, 40, 0}}},
                {"back 1 m beside itself", {{0, 0, 0}, {40, 0, 0}, {40, 1, 0}, {0, 1, 0}}}};
  for (const Folded &f : folded) {
    SCOPED_TRACE(f.Name);
    ParkingRowDetails *row = laid(f.Points, 90000, -1, 0, 0);
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    Kerb k;
    for (size_t i = 0; i + 1 < f.Points.size(); ++i)
      k.Pieces.push_back({false, {std::get<0>(f.Points[i]), std::get<1>(f.Points[i]), 0},
                          {std::get<0>(f.Points[i + 1]), std::get<1>(f.Points[i + 1]), 0}});
    EXPECT_EQ(BaysAcrossKerbs(row, frame, k), 0);
    EXPECT_TRUE(Shown(kOverlapText));
    EXPECT_GT(bays.size(), 20u);
    DropParkingRow(&row);
  }
}

// Lines drawn once: square bays both sides of a 12 m straight kerb share five base lines, each drawn
// once; a row with islands and no room for a bay (an 8 m kerb, 45-degree bays) draws its island outline
// and hatch once; widely fanned bays on a common side line mark it once from each side.
TEST_F(RowPropertyTest, EveryLineOfADrawnRowGoesOutOnce) {
  const Frame frame{{-6e5, 4e5, 0}, -2.4};
  ParkingRowDetails *row = Row(frame, {{0, 0, 0}, {12, 0, 0}});
  ASSERT_EQ(RecalcParkingRow(row), 1);
  ASSERT_EQ(Bays(row).size(), 10u);
  std::vector<RecordedPrimitive> drawn = DrawnRow(row);
  EXPECT_EQ(RepeatedPrimitives(drawn), 0);
  int onKerb = 0;
  for (const RecordedPrimitive &p : drawn) {
    if (p.element != PRKEL_Bay || p.kind != DOFUNC_Polyline || p.points.size() != 2) continue;
    const sPoint a = frame.ToLocal(p.points[0]), b = frame.ToLocal(p.points[1]);
    // A bay wide (the corner marks' bars on the row line are a tenth of that).
    if (std::fabs(a.y) < 1e-6 && std::fabs(b.y) < 1e-6 && std::hypot(b.x - a.x, b.y - a.y) > 2.4 - 1e-6) ++onKerb;
  }
  EXPECT_EQ(onKerb, 5) << "the base line of each pair of back-to-back bays, once";
  DropParkingRow(&row);

  row = Row(frame, {{0, 0, 0}, {8, 0, 0}}, true);
  row->Sides[0].Angle = row->Sides[1].Angle = angles_[45000];
  ASSERT_EQ(RecalcParkingRow(row), 1);
  EXPECT_EQ(row->Bays.Head, nullptr);
  ASSERT_NE(row->Polygons.Head, nullptr);
  drawn = DrawnRow(row);
  EXPECT_EQ(RepeatedPrimitives(drawn), 0);
  int outlines = 0, hatch = 0;
  for (const RecordedPrimitive &p : drawn) outlines += p.element == 101, hatch += p.element == 102;
  EXPECT_EQ(outlines, 1);
  EXPECT_GT(hatch, 0);
  DropParkingRow(&row);

  // Matched 30-degree bays on a clockwise 9.25 m arc: the outside bays fan out widely, and each pair on a
  // common side line marks it once from each side.
  for (const Frame &f : {frame, Frame{{0, 0, 0}, 0}, Frame{{4.8e4, 1.5e5, 0}, -2.5}}) {
    row = Row(f, {{0, 0, -1.1471034508722127}, {-2.4984841438381191, -18.148191308994043, 0}});
    row->BayInterlockMode = 1;
    row->HostData.DrivingConvention = 2;
    for (int32_t s = 0; s < 2; ++s) {
      row->Sides[s].Angle = angles_[30000];
      row->Sides[s].DirectionOfTravel = 1 - s;
      row->Sides[s].BaysAngledAgainstFlow = 1;
    }
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_GE(Bays(row).size(), 4u);
    EXPECT_EQ(RepeatedPrimitives(DrawnRow(row)), 0) << "frame " << f.Origin.x;
    DropParkingRow(&row);
  }
}

// Chains of tangent pieces where the layout went wrong, one row each, in three frames: a kerb that turns
// round a tight end (square bays inside a 4 m U-turn, matched square bays round a 4.5 m one) and comes
// back within reach of its own bays keeps one layer of them and says so; a straight running tangentially
// into the inside of a 17 m arc (matched 30-degree bays) lays no bay across the joint many times its width
// along the kerb; a side that starts again after the inside of an arc too tight for it leans no bay back
// over that arc's kerb. (Bays of a straight that lean forward over the kerb of the arc after it are not
// looked at here.)
TEST_F(RowPropertyTest, ChainsThatTurnRoundOrChangeCurvatureLayCleanBays) {
  using Local = std::vector<std::tuple<double, double, double>>;
  struct Case {
    const char *Name;
    Local Points;
    int32_t Angle, Mode, Enabled;  // Enabled: -1 both sides, else the one side
    int32_t Travel[2], Against[2];
    bool Warns, KerbChecked;
    size_t AtLeast;
  } cases[] = {
      {"square bays inside a 4 m U-turn", {{0, 0, 0}, {40, 0, 1}, {40, 8, 0}, {0, 8, 0}}, 90000, 0, 0, {0, 0}, {0, 0}, true, true, 12},
      {"matched square bays round a 4.5 m U-turn",
       {{0, 0, 0}, {46.3, 0, 1}, {46.3, 9, 0}, {-8, 9, 0}}, 90000, 1, -1, {1, 0}, {0, 0}, true, false, 24},
      {"straight into the inside of a 17 m arc",
       {{0, 0, 0}, {36.117597113328657, 0, 0.91032148069042074}, {39.266346729373112, 33.46324290477115, 0}},
       30000, 1, -1, {1, 2}, {1, 0}, false, false, 12},
      {"after the inside of a tight arc",
       {{0, 0, 0.63348187681660995}, {4.4450050097328946, 9.4064699132163287, -0.16025303404611413},
        {1.7436025930170427, 16.369210394314127, 0}, {-0.57190385479829819, 60.604575858063257, 0}},
       30000, 0, 0, {1, 1}, {0, 0}, false, true, 6},
  };
  for (const Case &c : cases)
    for (const Frame &frame : {Frame{{0, 0, 0}, 0}, Frame{{-6.6e5, 1.6e5, 0}, -2.9}, Frame{{4e5, 9e5, 0}, 1.4}}) {
      SCOPED_TRACE(testing::Message() << c.Name << " frame " << frame.Origin.x);
      ParkingRowDetails *row = Row(frame, c.Points);
      row->BayInterlockMode = c.Mode;
      for (int32_t s = 0; s < 2; ++s) {
        if (c.Angle != 90000) row->Sides[s].Angle = angles_[c.Angle];
        row->Sides[s].DirectionOfTravel = c.Travel[s];
        row->Sides[s].BaysAngledAgainstFlow = c.Against[s];
        row->Sides[s].Enabled = c.Enabled < 0 || c.Enabled == s;
      }
      ParkingHostFakes::Get().status.clear();
      ASSERT_EQ(RecalcParkingRow(row), 1);
      // The kerb as pieces in the row's frame: an arc's centre from its chord and bulge.
      Kerb k;
      for (size_t i = 0; i + 1 < c.Points.size(); ++i) {
        const auto [x0, y0, bulge] = c.Points[i];
        const auto [x1, y1, unused] = c.Points[i + 1];
        KerbPiece p{};
        p.A = {x0, y0, 0}, p.B = {x1, y1, 0};
        if (bulge != 0) {
          const double cx = x1 - x0, cy = y1 - y0, chord = std::hypot(cx, cy), h = chord * (1 - bulge * bulge) / (4 * bulge);
          p.Arc = true;
          p.C = {(x0 + x1) / 2 - h * cy / chord, (y0 + y1) / 2 + h * cx / chord, 0};
          p.R = std::hypot(x0 - p.C.x, y0 - p.C.y);
          p.A0 = std::atan2(y0 - p.C.y, x0 - p.C.x);
          p.Sweep = 4 * std::atan(bulge);
        }
        k.Pieces.push_back(p);
      }
      const double theta = c.Angle * 1e-3 * kPi / 180;
      EXPECT_EQ(Overlaps(row, frame), 0);
      if (c.KerbChecked) {
        EXPECT_EQ(BaysAcrossKerbs(row, frame, k), 0);
      }
      EXPECT_EQ(Shown(kOverlapText), c.Warns);
      const std::vector<ParkingBayDetails *> bays = Bays(row);
      EXPECT_GE(bays.size(), c.AtLeast);
      for (const ParkingBayDetails *b : bays) {
        const double along = std::hypot(b->Ends[1].Point.x - b->Ends[0].Point.x, b->Ends[1].Point.y - b->Ends[0].Point.y);
        EXPECT_LE(along, 2 * kBayWidth / std::sin(theta)) << "bay v" << b->VertexNumber << " s" << b->SideDetailsID
                                                          << " k" << b->VertexBayNumber << " along the kerb";
      }
      DropParkingRow(&row);
    }
}
