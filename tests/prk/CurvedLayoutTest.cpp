// Parking bays on curved kerbs: bay corners against circles and angles worked out in the test (the arc's
// centre from its chord and radius), at random orientations far from the origin, both sides, square and
// oblique, centred; the near-straight arc against the straight layout; tangent joints. Bays on a curve
// start on the kerb line and are as deep as on a straight. Metre drawings.
#include "ParkingFixture.h"

#include "general/GEN_POINTS.h"
#include "prk/PRK_CURVED.h"

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kRel = 1e-9;  // relative, on radii and widths
constexpr double kTol = 1e-6;  // metres, on coordinates up to 1e6

std::vector<Frame> Frames(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(-kPi, kPi), offset(-1e6, 1e6);
  std::vector<Frame> frames = {{{0, 0, 0}, 0}, {{1e6, -1e6, 0}, kPi}, {{-1e6, 1e6, 0}, kPi / 2}};
  for (int i = 0; i < 3; ++i) frames.push_back({{offset(rng), offset(rng), 0}, angle(rng)});
  return frames;
}

std::vector<ParkingBayDetails *> Bays(const ParkingRowDetails *row, int32_t side, const ParkingVertexDetails *v = nullptr) {
  std::vector<ParkingBayDetails *> out;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (b->SideDetailsID == side && (!v || b->Vertex == v)) out.push_back(b);
  return out;
}

sPoint FarEnd(const ParkingBayEnd &e) {
  return {e.Point.x + e.Length * std::cos(e.Angle), e.Point.y + e.Length * std::sin(e.Angle), 0};
}
double Dist(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }
// Distance of p from the infinite line through a in direction angle.
double LineDistance(const sPoint &a, double angle, const sPoint &p) {
  return std::fabs(std::cos(angle) * (p.y - a.y) - std::sin(angle) * (p.x - a.x));
}

// An arc of radius r turning through `turn` radians (anticlockwise when positive) from the frame's origin
// along local +x: its bulge, chord end and centre, worked out here.
struct Arc {
  double Radius, Turn;
  double Bulge() const { return std::tan(Turn / 4); }
  double Chord() const { return 2 * Radius * std::sin(std::fabs(Turn) / 2); }
  // The centre lies to the left of the start direction for an anticlockwise arc.
  sPoint LocalCentre() const { return {0, Turn > 0 ? Radius : -Radius, 0}; }
  sPoint LocalEnd() const {
    const double s = Turn > 0 ? 1 : -1;
    return {Radius * std::sin(std::fabs(Turn)), s * Radius * (1 - std::cos(Turn)), 0};
  }
};

class CurvedLayoutTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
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
    row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = 2;  // one-way: the angle unflipped
    return row;
  }
  ParkingRowDetails *ArcRow(const Frame &frame, const Arc &arc) {
    const sPoint e = arc.LocalEnd();
    return Row(frame, {{0, 0, arc.Bulge()}, {e.x, e.y, 0}});
  }
  ParkingLayoutStandardValidAngle *Angle(int32_t thousandths) {
    ParkingLayoutStandardValidAngle *a = NewParkingLayoutStandardValidAngle(standard_, nullptr);
    a->Angle = thousandths;
    return a;
  }
  ParkingLayoutStandard *standard_ = nullptr;
};

}  // namespace

// 90-degree bays on a 30 m arc, both senses, both sides: near corners on the near circle, far corners on
// the far circle, lines radial, consecutive corners on the inner circle 2.4 m apart, bays in order without
// overlap, as many as fit in the arc's angle.
TEST_F(CurvedLayoutTest, SquareBaysLieOnTheOffsetCirclesAtEveryOrientation) {
  for (double turn : {kPi / 2, kPi, -kPi / 2, -kPi}) {
    const Arc arc{30, turn};
    for (const Frame &frame : Frames(uint32_t(int64_t(turn * 1000 + 7)))) {
      SCOPED_TRACE(testing::Message() << "turn " << turn << ", frame angle " << frame.Angle);
      ParkingRowDetails *row = ArcRow(frame, arc);
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const sPoint C = frame.ToWorld(arc.LocalCentre().x, arc.LocalCentre().y);
      const double p = GetRowPathDepth(row), D = 4.8;
      for (int32_t side = 0; side < 2; ++side) {
        // Offsets to the left; the centre lies left for an anticlockwise arc.
        const double towards = (side == 0) == (turn > 0) ? 1 : -1;
        const double rNear = arc.Radius - towards * p, rFar = arc.Radius - towards * (D + p);
        const double rStep = std::min(rNear, rFar);
        const int expected = int(std::floor(std::fabs(turn) / (2 * std::asin(1.2 / rStep)) + 1e-9));
        const std::vector<ParkingBayDetails *> bays = Bays(row, side);
        ASSERT_EQ(int(bays.size()), expected) << "side " << side;
        double lastAngle = -1;
        for (size_t k = 0; k < bays.size(); ++k) {
          sPoint onStep[2];
          for (int32_t line = 0; line < 2; ++line) {
            const ParkingBayEnd &e = bays[k]->Ends[line];
            const sPoint nearP = e.Point, farP = FarEnd(e);
            EXPECT_NEAR(Dist(nearP, C), rNear, kRel * rNear) << "bay " << k << " line " << line;
            EXPECT_NEAR(Dist(farP, C), rFar, kRel * rFar) << "bay " << k << " line " << line;
            EXPECT_NEAR(LineDistance(nearP, e.Angle, C), 0, kTol) << "the line points at the centre";
            onStep[line] = rNear < rFar ? nearP : farP;
          }
          EXPECT_NEAR(Dist(onStep[0], onStep[1]), 2.4, kRel * 2.4);
          // Angles swept from the start, measured about the centre in the arc's own sense.
          const sPoint V = row->Vertices.Head ? static_cast<ParkingVertexDetails *>(row->Vertices.Head)->Point : C;
          auto swept = [&](const sPoint &q) {
            const double a0 = std::atan2(V.y - C.y, V.x - C.x), a = std::atan2(q.y - C.y, q.x - C.x);
            double d = std::remainder(a - a0, 2 * kPi) * (turn > 0 ? 1 : -1);
            if (d < -1e-9) d += 2 * kPi;
            return d;
          };
          const double a0 = swept(onStep[0]), a1 = swept(onStep[1]);
          EXPECT_GT(a1, a0);
          EXPECT_GE(a0, lastAngle - 1e-9) << "bays of a side do not overlap";
          EXPECT_LE(a1, std::fabs(turn) + 1e-9) << "within the arc";
          lastAngle = a1;
        }
      }
      DropParkingRow(&row);
    }
  }
}

// 45-degree bays: the second line's point on the stepping circle lies at the true width from the first
// line; no corner crosses the start line or the end line, also with an end kerb angle of 60 degrees.
TEST_F(CurvedLayoutTest, ObliqueBaysKeepTheirTrueWidthAndStayInsideTheEndLines) {
  struct Case {
    double Turn;
    int32_t EndKerb;
  } cases[] = {{kPi / 2, 90000}, {-kPi / 2, 90000}, {kPi, 60000}, {-kPi, 60000}, {kPi / 2, 60000}};
  for (const Case &c : cases) {
    const Arc arc{30, c.Turn};
    for (const Frame &frame : Frames(uint32_t(c.EndKerb + c.Turn * 100))) {
      SCOPED_TRACE(testing::Message() << "turn " << c.Turn << ", end kerb " << c.EndKerb << ", frame " << frame.Angle);
      ParkingRowDetails *row = ArcRow(frame, arc);
      ParkingLayoutStandardValidAngle *a45 = Angle(45000);
      row->Sides[0].Angle = row->Sides[1].Angle = a45;
      row->Sides[0].EndCurbAngle = row->Sides[1].EndCurbAngle = c.EndKerb;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const sPoint C = frame.ToWorld(arc.LocalCentre().x, arc.LocalCentre().y);
      const sPoint V = frame.ToWorld(0, 0), N = frame.ToWorld(arc.LocalEnd().x, arc.LocalEnd().y);
      const double p = GetRowPathDepth(row);
      const double D = 4.8 * std::sin(kPi / 4) + 2.4 * std::cos(kPi / 4);
      // Travel tangents at V and N, from the centre.
      const double turnSign = c.Turn > 0 ? 1 : -1;
      const double tV = std::atan2(V.y - C.y, V.x - C.x) + turnSign * kPi / 2;
      const double tN = std::atan2(N.y - C.y, N.x - C.x) + turnSign * kPi / 2;
      for (int32_t side = 0; side < 2; ++side) {
        const double towards = (side == 0) == (c.Turn > 0) ? 1 : -1;
        const double rNear = arc.Radius - towards * p, rFar = arc.Radius - towards * (D + p);
        const std::vector<ParkingBayDetails *> bays = Bays(row, side);
        ASSERT_GE(bays.size(), 5u) << "side " << side;
        const double kerb = c.EndKerb * 1e-3 * kPi / 180;
        const double endLine = side == 0 ? tN + kerb : tN + kPi - kerb;
        for (const ParkingBayDetails *b : bays) {
          const ParkingBayEnd &l0 = b->Ends[0], &l1 = b->Ends[1];
          for (const ParkingBayEnd *e : {&l0, &l1}) {
            EXPECT_NEAR(Dist(e->Point, C), rNear, kRel * rNear);
            EXPECT_NEAR(Dist(FarEnd(*e), C), rFar, kRel * rFar);
            for (const sPoint &q : {e->Point, FarEnd(*e)}) {
              // Start line: radial through V; end line through N at the kerb angle; forward normals.
              // Each near its own vertex: a semicircle's end lies beyond the start line's far extension.
              if (Dist(q, V) < 15) {
                EXPECT_GE((q.x - V.x) * std::cos(tV) + (q.y - V.y) * std::sin(tV), -kTol) << "start line";
              }
              double nx = -std::sin(endLine), ny = std::cos(endLine);
              if (nx * std::cos(tN) + ny * std::sin(tN) < 0) nx = -nx, ny = -ny;
              // Near N only: a semicircle's start lies beyond the end line's far extension.
              if (Dist(q, N) < 15) {
                EXPECT_LE((q.x - N.x) * nx + (q.y - N.y) * ny, kTol) << "end line";
              }
            }
          }
          // True width: the narrower of the row and far edges across the bay's axis (the mean of its
          // two line directions) is the bay width.
          const double ax = std::cos(l0.Angle) + std::cos(l1.Angle), ay = std::sin(l0.Angle) + std::sin(l1.Angle);
          const double al = std::hypot(ax, ay);
          auto across = [&](const sPoint &a, const sPoint &b) { return std::fabs((b.x - a.x) * ay - (b.y - a.y) * ax) / al; };
          EXPECT_NEAR(std::min(across(l0.Point, l1.Point), across(FarEnd(l0), FarEnd(l1))), 2.4, kRel * 2.4) << "true width";
          // Each line runs at 45 degrees to the local tangent where it meets the inner of its two
          // circles: at its kerb point on the outside of the arc, at its far point on the inside.
          for (const ParkingBayEnd *e : {&l0, &l1}) {
            const sPoint at = rFar < rNear ? FarEnd(*e) : e->Point;
            const double radial = std::atan2(at.y - C.y, at.x - C.x);
            EXPECT_NEAR(std::fabs(std::cos(e->Angle - radial)), std::cos(kPi / 4), 1e-9);
          }
        }
      }
      DropParkingRow(&row);
    }
  }
}

// Mode 3 on an arc: side 0's bays span D centred on the row line; side 1 gets none of its own.
TEST_F(CurvedLayoutTest, CentredBaysSpanTheDepthAboutTheRowLine) {
  const Arc arc{30, kPi / 2};
  for (const Frame &frame : Frames(11)) {
    ParkingRowDetails *row = ArcRow(frame, arc);
    row->BayInterlockMode = 3;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const sPoint C = frame.ToWorld(arc.LocalCentre().x, arc.LocalCentre().y);
    const std::vector<ParkingBayDetails *> bays = Bays(row, 0);
    const int expected = int(std::floor((kPi / 2) / (2 * std::asin(1.2 / (30 - 2.4)))));
    ASSERT_EQ(int(bays.size()), expected);
    EXPECT_TRUE(Bays(row, 1).empty());
    for (const ParkingBayDetails *b : bays)
      for (const ParkingBayEnd &e : b->Ends) {
        EXPECT_NEAR(Dist(e.Point, C), 32.4, kRel * 32.4);
        EXPECT_NEAR(Dist(FarEnd(e), C), 27.6, kRel * 27.6);
      }
    DropParkingRow(&row);
  }
}

// Mode 1 on an arc: at every position one line spans the double row: side 0's and side 1's bay lines
// are collinear and radial, side 0's from its kerb circle to the far circle on its side, side 1's likewise;
// as many positions as fit on the inner far circle.
TEST_F(CurvedLayoutTest, MatchedBaysShareEveryBoundaryLine) {
  for (double turn : {kPi / 2, -kPi}) {
    const Arc arc{30, turn};
    for (const Frame &frame : Frames(13)) {
      SCOPED_TRACE(testing::Message() << "turn " << turn << ", frame " << frame.Angle);
      ParkingRowDetails *row = ArcRow(frame, arc);
      row->BayInterlockMode = 1;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const sPoint C = frame.ToWorld(arc.LocalCentre().x, arc.LocalCentre().y);
      const double p = GetRowPathDepth(row), D = 4.8;
      const std::vector<ParkingBayDetails *> left = Bays(row, 0), right = Bays(row, 1);
      const double rInner = arc.Radius - (D + p);
      const int expected = int(std::floor(std::fabs(turn) / (2 * std::asin(1.2 / rInner)) + 1e-9));
      ASSERT_EQ(int(left.size()), expected);
      ASSERT_EQ(right.size(), left.size());
      for (size_t k = 0; k < left.size(); ++k)
        for (int32_t line = 0; line < 2; ++line) {
          const ParkingBayEnd &l = left[k]->Ends[line], &r = right[k]->Ends[line];
          EXPECT_NEAR(LineDistance(l.Point, l.Angle, r.Point), 0, kTol) << "one line across the row";
          EXPECT_NEAR(LineDistance(l.Point, l.Angle, C), 0, kTol) << "radial";
          const double towards = turn > 0 ? 1 : -1;  // side 0 towards the centre on a left turn
          EXPECT_NEAR(Dist(l.Point, C), arc.Radius - towards * p, kRel * 40);
          EXPECT_NEAR(Dist(FarEnd(l), C), arc.Radius - towards * (D + p), kRel * 40);
          EXPECT_NEAR(Dist(r.Point, C), arc.Radius + towards * p, kRel * 40);
          EXPECT_NEAR(Dist(FarEnd(r), C), arc.Radius + towards * (D + p), kRel * 40);
        }
      DropParkingRow(&row);
    }
  }
}

// A bulge of 1e-9 is laid out as the straight row of the same chord: same count, same corners.
TEST_F(CurvedLayoutTest, NearlyStraightArcMatchesTheStraightLayout) {
  for (const Frame &frame : Frames(5)) {
    ParkingRowDetails *straight = Row(frame, {{0, 0, 0}, {31, 0, 0}});
    ParkingRowDetails *curved = Row(frame, {{0, 0, 1e-9}, {31, 0, 0}});
    ASSERT_EQ(RecalcParkingRow(straight), 1);
    ASSERT_EQ(RecalcParkingRow(curved), 1);
    for (int32_t side = 0; side < 2; ++side) {
      const std::vector<ParkingBayDetails *> a = Bays(straight, side), b = Bays(curved, side);
      ASSERT_EQ(a.size(), b.size());
      ASSERT_EQ(a.size(), 12u);
      for (size_t k = 0; k < a.size(); ++k)
        for (int32_t line = 0; line < 2; ++line) {
          // The straight layout's lines are listed by position along the kerb the same way (line 0 first).
          const ParkingBayEnd &e = a[k]->Ends[line], &f = b[k]->Ends[line];
          EXPECT_NEAR(Dist(e.Point, f.Point), 0, kTol) << "side " << side << " bay " << k << " line " << line;
          EXPECT_NEAR(Dist(FarEnd(e), FarEnd(f)), 0, kTol);
        }
    }
    DropParkingRow(&straight);
    DropParkingRow(&curved);
  }
}

// Straight, arc, straight with tangent joints: the arc's bays start on the first straight's last bay line
// and the last straight's on the arc's; the joints count as tangent. An arc too short for a bay gets none
// and the last straight is still laid out.
TEST_F(CurvedLayoutTest, TangentJointsCarryTheBaysOn) {
  for (double turn : {kPi / 2, 0.03}) {
    const Frame frame{{-3e5, 8e5, 0}, 2.5};
    const Arc arc{30, turn};
    const sPoint e = arc.LocalEnd();
    const double ex = 10 + e.x, ey = e.y;
    ParkingRowDetails *row =
        Row(frame, {{0, 0, 0}, {10, 0, arc.Bulge()}, {ex, ey, 0}, {ex + 20 * std::cos(turn), ey + 20 * std::sin(turn), 0}},
            true);
    ASSERT_EQ(RecalcParkingRow(row), 1);
    auto *v1 = static_cast<ParkingVertexDetails *>(row->Vertices.Head);
    auto *v2 = NextRecord(v1), *v3 = NextRecord(v2);
    EXPECT_EQ(v2->Tangential, 1);
    EXPECT_EQ(v3->Tangential, turn > 0.1 ? 1 : 0) << "a joint after a chord shorter than a bay is not tangent";
    for (int32_t side = 0; side < 2; ++side) {
      const std::vector<ParkingBayDetails *> first = Bays(row, side, v1), onArc = Bays(row, side, v2),
                                             last = Bays(row, side, v3);
      ASSERT_FALSE(first.empty());
      ASSERT_FALSE(last.empty()) << "the last straight is laid out";
      if (turn < 0.1) {
        EXPECT_TRUE(onArc.empty()) << "side " << side;
        continue;
      }
      ASSERT_FALSE(onArc.empty());
      const ParkingBayEnd &before = first.back()->Ends[1], &after = onArc.front()->Ends[0];
      EXPECT_NEAR(LineDistance(before.Point, before.Angle, after.Point), 0, kTol) << "no gap at the joint";
      EXPECT_NEAR(LineDistance(before.Point, before.Angle, FarEnd(after)), 0, kTol);
      const ParkingBayEnd &arcLast = onArc.back()->Ends[1], &next = last.front()->Ends[0];
      EXPECT_NEAR(LineDistance(arcLast.Point, arcLast.Angle, next.Point), 0, kTol);
    }
    DropParkingRow(&row);
  }
}
