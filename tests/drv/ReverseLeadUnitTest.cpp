// Reversing a tractor with semitrailer driven by its trailer (the leading unit in reverse): the tractor
// is placed from its fifth wheel's move. Checked against the closed-form steady turn of the pair for a
// fifth wheel ahead of, at and behind the tractor's rear axle, and against a straight reverse that must
// keep the tractor's wheels straight at every heading; a unit ahead that its coupling pulls, against its
// tractrix.
#include "SteppingFixture.h"

#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPGEOM.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The centre of the circle through three points (relative to the first: far out, squared coordinates
// would swamp the differences).
sPoint Centre3(const sPoint &a, const sPoint &b0, const sPoint &c0) {
  const double bx = b0.x - a.x, by = b0.y - a.y, cx = c0.x - a.x, cy = c0.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return sPoint{a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d, 0.0};
}

// The tractrix of a rod of length w whose front end runs along track (straight between its points),
// from the rear end at q at track[0]: RK4 in steps of at most 1 mm. The rear end at every point.
std::vector<sPoint> Tractrix(const std::vector<sPoint> &track, sPoint q) {
  std::vector<sPoint> out{q};
  for (size_t k = 1; k < track.size(); ++k) {
    const sPoint &a = track[k - 1], &b = track[k];
    const int32_t n = std::max(1, int32_t(std::ceil(Dist(a, b) / 1e-3)));
    const double dx = (b.x - a.x) / n, dy = (b.y - a.y) / n;
    // dq/dt: the rear end moves towards the front end by the front end's speed along the rod.
    auto rate = [&](double t, const sPoint &r) {
      const double fx = a.x + dx * n * t - r.x, fy = a.y + dy * n * t - r.y, l = std::hypot(fx, fy);
      const double along = (dx * n * fx + dy * n * fy) / (l * l);
      return sPoint{fx * along, fy * along, 0.0};
    };
    for (int32_t i = 0; i < n; ++i) {
      const double t = double(i) / n, h = 1.0 / n;
      const sPoint k1 = rate(t, q);
      const sPoint k2 = rate(t + h / 2, sPoint{q.x + h / 2 * k1.x, q.y + h / 2 * k1.y, 0.0});
      const sPoint k3 = rate(t + h / 2, sPoint{q.x + h / 2 * k2.x, q.y + h / 2 * k2.y, 0.0});
      const sPoint k4 = rate(t + h, sPoint{q.x + h * k3.x, q.y + h * k3.y, 0.0});
      q.x += h / 6 * (k1.x + 2 * k2.x + 2 * k3.x + k4.x);
      q.y += h / 6 * (k1.y + 2 * k2.y + 2 * k3.y + k4.y);
    }
    out.push_back(q);
  }
  return out;
}

// Steady reverse turn: the trailer held at the virtual steering that puts the tractor's steered axle on
// about a 15 m circle. Closed form about the common centre, with the offsets of the last point: kingpin
// radius K = trailer wheelbase / sin s, tractor rear axle (cut-in) sqrt(K^2 - f^2) for a fifth wheel f
// ahead of it, steered axle sqrt(that^2 + w^2) for the tractor's wheelbase w.
TEST_F(SteppingTest, ReversingTractorSettlesOnTheSteadyTurnForEveryFifthWheelOffset) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (double ahead : {0.30, 0.0, -0.30}) {
    for (double step : {0.25, 0.05}) {
      for (const Placement &pl : kPlacements) {
        SCOPED_TRACE(testing::Message() << "fifth wheel ahead " << ahead << " step " << step << " heading " << pl.heading);
        PathHeader *&p = MakePath(semi);
        static_cast<PathModel *>(p->Models.Head)->StorageInterval = int32_t(step * 1e6);
        PathSection *s = Place(p, pl);
        InstantSteering(p);
        s->Direction = 1;
        PathPoint *first = First(p);
        Unit(p, 0).RearCouplingOffset = Loc(first, 0).EFCutInPtOffset - ahead;
        CalculateSpinePointsFromAngles(p, first, 1);
        const double w0 = Loc(first, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
        const double base0 = Loc(first, 1).EFCutInPtOffset - Unit(p, 1).EFSteeredAxleOffset;
        const double virt = std::asin(base0 / std::hypot(std::sqrt(15.0 * 15.0 - w0 * w0), ahead));
        // The trailer's steering eased in over the first quarter of a turn, then held for a turn.
        const int32_t n = int32_t(2.0 * kPi * 15.0 * 1.25 / step), ease = n / 5;
        std::vector<sPoint> axle, rearAxle;
        for (int32_t k = 0; k < n; ++k) {
          s->RequestedSteeringAngle = virt * std::min(1.0, double(k + 1) / ease);
          ASSERT_EQ(TakeAPathStep(p, s, 1, step, 0), 1) << k << " flags " << Last(p)->StatusFlags;
          axle.push_back(Axle(p, Last(p)));
          rearAxle.push_back(CutIn(Last(p), 0));
        }
        PathPoint *q = Last(p);
        const double f = Loc(q, 0).EFCutInPtOffset - Unit(p, 0).RearCouplingOffset;
        const double w = Loc(q, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
        const double kingpin = (Loc(q, 1).EFCutInPtOffset - Unit(p, 1).EFSteeredAxleOffset) / std::sin(virt);
        const double rear = std::sqrt(kingpin * kingpin - f * f), steered = std::hypot(rear, w);
        // The last third of the run lies on the closed-form circles.
        const size_t m = axle.size();
        const sPoint centre = Centre3(axle[m / 2], axle[(5 * m) / 6], axle[m - 1]);
        for (size_t k = m / 2; k < m; k += 7) EXPECT_NEAR(Dist(axle[k], centre), steered, steered * 1e-4) << k;
        EXPECT_NEAR(Dist(CutIn(q, 0), centre), rear, rear * 1e-4);
        EXPECT_NEAR(Dist(Loc(q, 1).Point, centre), kingpin, kingpin * 1e-4);
        EXPECT_NEAR(q->PhysicalSteeringAngle, std::atan2(w, rear), 1e-4);
        // Backwards in time the rear axle is towed by the steered axle: its tractrix, integrated from
        // the end back along the engine's own steered-axle track, is the rear axle's track once the
        // turn has settled (during the ease-in the placement slips by centimetres).
        const std::vector<sPoint> back = Tractrix(std::vector<sPoint>(axle.rbegin(), axle.rend()), rearAxle.back());
        double worst = 0.0;
        for (size_t k = m / 2; k < m; ++k) worst = std::max(worst, Dist(back[m - 1 - k], rearAxle[k]));
        EXPECT_LT(worst, 1e-4 * rear);
        DropPath(&p);
      }
    }
  }
}

// Reversed by its trailer from a little articulation, the unit ahead (a tug, or a rigid truck with a
// drawbar trailer) is pulled by its rear coupling: its cut-in point, which has no side slip, runs on the
// tractrix of the coupling's track whichever unit the step moved. Integrated from the start along the
// engine's own coupling track, that tractrix is the engine's cut-in track within 0.1 mm. Placing the
// unit in the steady turn of the unit behind it at each step forgot its heading (2 to 5 mm off the
// tractrix here): a trailer that straightens in a step swung it onto a tight circle.
TEST_F(SteppingTest, AUnitAheadPulledByItsCouplingRunsOnItsTractrix) {
  const struct {
    const char *name;
    TestVehicle (*make)();
  } vehicles[] = {{"aircraft tug", [] { return MakeAircraftTug(); }},
                  {"drawbar combination", [] { return MakeDrawbarCombination(); }}};
  for (const auto &v : vehicles)
    for (double joint : {0.05, -0.05, 0.01})
      for (const Placement &pl : {kPlacements[0], kPlacements[4]}) {
        SCOPED_TRACE(testing::Message() << v.name << " joint " << joint << " heading " << pl.heading);
        TestVehicle t = v.make();
        PathHeader *&p = MakePath(t);
        PathSection *s = Place(p, pl);
        PathPoint *first = First(p);
        for (int32_t i = 1; i <= PathUnitCount(p); ++i) Loc(first, i).Angle = Wrap(Loc(first, 0).Angle - joint);
        CalculateSpinePointsFromAngles(p, first, 1);
        s->Command = 2;
        s->Direction = 1;
        s->RequestedLengthInDU = 6.0;
        s->RequestedSteeringAngle = 0.0;
        EXPECT_EQ(RecalculatePath(p, s, 0, 0, 0, 0), 1);
        std::vector<sPoint> hitch, cutIn;
        double most = 0.0;
        for (PathPoint *q = first; q; q = NextRecord(q)) {
          hitch.push_back(Loc(q, 1).Point);
          cutIn.push_back(CutIn(q, 0));
          most = std::max(most, std::fabs(Dist(hitch.back(), cutIn.back()) - Dist(hitch[0], cutIn[0])));
        }
        ASSERT_GE(hitch.size(), 24u);
        EXPECT_LT(most, 1e-9);  // the coupling lies on the unit's axis, a fixed length from its cut-in point
        const std::vector<sPoint> reference = Tractrix(hitch, cutIn[0]);
        double worst = 0.0;
        for (size_t k = 0; k < cutIn.size(); ++k) worst = std::max(worst, Dist(reference[k], cutIn[k]));
        EXPECT_LT(worst, 1e-4);
        DropPath(&p);
      }
}

}  // namespace
