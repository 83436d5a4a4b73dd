// Steering limits and step geometry, checked against constructions of the test's own.
#include "PathFixture.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

sPoint Along(const sPoint &p, double d, double a) { return sPoint{p.x + d * std::cos(a), p.y + d * std::sin(a), 0.0}; }
double Bearing(const sPoint &a, const sPoint &b) { return std::atan2(b.y - a.y, b.x - a.x); }
double Wrap(double a) { return std::remainder(a, 2.0 * kPi); }

TEST_F(PathTest, ArticulationAndSteeringLimits) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  auto *model = static_cast<PathModel *>(p->Models.Head);
  SpineUnit *units = SpineVehicleUnits(p->SpineVehicle);
  units[1].MaxArticulationAngle = 0.0;
  EXPECT_EQ(UnitsMaxArticulationAngle(p, model, 1, 0), kPi);  // limit 0: unlimited
  EXPECT_EQ(UnitsMaxArticulationAngle(p, model, 7, 0), kPi);  // beyond the vehicle
  units[1].MaxArticulationAngle = 90.0 * kDeg;
  model->LimitArticMode = 2;
  model->LimitArticAngle = 45999;  // whole degrees: 45
  EXPECT_NEAR(UnitsMaxArticulationAngle(p, model, 1, 0), 45.0 * kDeg, 1e-15);
  EXPECT_NEAR(UnitsMaxArticulationAngle(p, model, 1, 1), 90.0 * kDeg, 1e-15);  // raw
  model->LimitArticMode = 3;
  model->LimitArticPercent = 4000;  // 40 % of 90 is 36, below 45
  EXPECT_NEAR(UnitsMaxArticulationAngle(p, model, 1, 0), 36.0 * kDeg, 1e-15);

  CalculatedModelMode *mode = model->CalculatedSteering[0];
  mode->MaxLockAngle = 30.0 * kDeg;
  mode->MaximumLockFactor = 0.5;
  // A fraction of 2.0 is 1.5 x the lock; raw skips the factor; at most pi/2.
  EXPECT_NEAR(RestrictRequestedSteeringAngle(p, model, nullptr, 0, 0, 0, 1, 2.0), 1.5 * 15.0 * kDeg, 1e-15);
  EXPECT_NEAR(RestrictRequestedSteeringAngle(p, model, nullptr, 0, 0, 1, 1, -2.0), -1.5 * 30.0 * kDeg, 1e-15);
  mode->MaxLockAngle = 1.4;
  EXPECT_EQ(RestrictRequestedSteeringAngle(p, model, nullptr, 0, 0, 1, 1, 2.0), kPi / 2.0);
  EXPECT_NEAR(RestrictRequestedSteeringAngle(p, model, nullptr, 0, 0, 0, 0, 2.0 * kPi + 0.1), 0.1, 1e-12);
  // Articulation in reverse limits the last unit (36 degrees here), capped at pi/2.
  EXPECT_NEAR(RestrictRequestedSteeringAngle(p, model, nullptr, 1, 1, 0, 0, -1.0), -36.0 * kDeg, 1e-15);
  double lock = 0.0;
  EXPECT_EQ(CalcMaxLocakAngle(p, nullptr, &lock, 0), 1);
  EXPECT_NEAR(lock, 0.7, 1e-15);
}

TEST_F(PathTest, ATurnTighterThanTheLockIsRefusedWithCheck) {
  TestVehicle truck = MakeRigidTruck();
  PathHeader *p = MakePath(truck);
  auto *model = static_cast<PathModel *>(p->Models.Head);
  double a = 0.0;
  EXPECT_EQ(CalcSteeringAngle(p, model, 0, 2, 4, 0, 30.0, &a, 1), 1);
  // The steered axle's radius at full lock is its distance from the cut-in over the sine of the lock.
  const double lock = model->CalculatedSteering[0]->MaxLockAngle;
  const double arm = std::fabs(SpineVehicleUnits(p->SpineVehicle)[0].EFSteeredAxleOffset -
                               PathPointUnits(First(p))[0].EFCutInPtOffset);
  const double tightest = arm / std::sin(lock);
  EXPECT_EQ(CalcSteeringAngle(p, model, 0, 2, 4, 0, tightest * 1.02, &a, 1), 1);
  EXPECT_EQ(CalcSteeringAngle(p, model, 0, 2, 4, 0, tightest * 0.9, &a, 1), -1);
  EXPECT_EQ(CalcSteeringAngle(p, model, 0, 2, 4, 0, tightest * 0.9, &a, 0), 1);  // without the check
}

TEST(StepGeometry, CentreOfTurnInLineLeavesTheCentre) {
  UnitLocation a{};
  // The in-line test is to 1e-11 radians near the origin (far out, see the case after this one).
  a.Point = sPoint{-1500.0, 2500.0, 0.0};
  a.Angle = 0.3;
  sPoint centre{7.0, 8.0, 9.0};
  for (double d : {2.0, -5.0}) {
    const sPoint b = Along(a.Point, d, a.Angle);
    EXPECT_EQ(CalcCenterOfTurn(2.5, &a, &b, &centre), 1);
  }
  EXPECT_EQ(centre.x, 7.0);
  EXPECT_EQ(centre.z, 9.0);
  // A real turn: the centre lies on the normal at the cut-in and at equal distances from both datums.
  const sPoint b = Along(a.Point, 3.0, a.Angle + 0.2);
  ASSERT_EQ(CalcCenterOfTurn(2.5, &a, &b, &centre), 0);
  EXPECT_NEAR(std::hypot(centre.x - a.Point.x, centre.y - a.Point.y), std::hypot(centre.x - b.x, centre.y - b.y), 1e-6);
  const sPoint e = Along(a.Point, 2.5, a.Angle);
  EXPECT_NEAR((centre.x - e.x) * std::cos(a.Angle) + (centre.y - e.y) * std::sin(a.Angle), 0.0, 1e-6);
}

// A point set in line with the datum leaves the centre of turn in every unit and place, though far out
// the rounding of the coordinates alone turns the bearing between them by far more than 1e-11 radians;
// a point turned off the line by 0.01 radians, or by 0.2, gives the centre on the cut-in's normal at
// equal distances from both (checked by the test's own geometry).
TEST(StepGeometry, CentreOfTurnInLineLeavesTheCentreFarOut) {
  struct Place {
    const char *name;
    double unit, x, y, angle;
  };
  const Place places[] = {
      {"m", 1.0, -1500.0, 2500.0, 0.3},          {"mm", 1000.0, -1500.0, 2500.0, 2.1},
      {"m_10000km", 1.0, 1e7, -1e7, 0.3},        {"mm_10000km", 1000.0, -1e7, 1e7, -2.8},
      {"um_1000km", 1e6, 1e6, 2e5, 1.2},         {"ft_8000km", 1.0 / 0.3048, 5.6e6, -5.6e6, 4.0},
  };
  for (const Place &at : places) {
    SCOPED_TRACE(at.name);
    UnitLocation a{};
    a.Point = sPoint{at.x * at.unit, at.y * at.unit, 0.0};
    a.Angle = at.angle;
    for (double d : {2.0, -5.0, 0.01}) {
      sPoint centre{7.0, 8.0, 9.0};
      const sPoint b = Along(a.Point, d * at.unit, a.Angle);
      EXPECT_EQ(CalcCenterOfTurn(2.5 * at.unit, &a, &b, &centre), 1) << d;
      EXPECT_EQ(centre.x, 7.0);
    }
    for (double turn : {0.2, -1e-2}) {
      sPoint centre;
      const sPoint b = Along(a.Point, 3.0 * at.unit, a.Angle + turn);
      ASSERT_EQ(CalcCenterOfTurn(2.5 * at.unit, &a, &b, &centre), 0) << turn;
      // The centre, in the figure's metres relative to the datum.
      const double cx = (centre.x - a.Point.x) / at.unit, cy = (centre.y - a.Point.y) / at.unit;
      const double bx = (b.x - a.Point.x) / at.unit, by = (b.y - a.Point.y) / at.unit;
      const double radius = std::hypot(cx, cy);
      EXPECT_NEAR(radius, std::hypot(cx - bx, cy - by), 1e-6 * radius) << turn;
      const double ex = 2.5 * std::cos(a.Angle), ey = 2.5 * std::sin(a.Angle);
      EXPECT_NEAR((cx - ex) * std::cos(a.Angle) + (cy - ey) * std::sin(a.Angle), 0.0, 1e-6 * radius) << turn;
    }
  }
}

// The reference point pulled (or pushed) along the chord in many tiny steps, kept |k| from the
// followed point on the line through its last place.
double PursuedHeading(double a, double k, sPoint p, const sPoint &p2) {
  sPoint r = Along(p, k, a);
  const int n = 200000;
  for (int i = 1; i <= n; ++i) {
    sPoint q{p.x + (p2.x - p.x) / (n - i + 1), p.y + (p2.y - p.y) / (n - i + 1), 0.0};
    const double d = std::hypot(r.x - q.x, r.y - q.y);
    r = sPoint{q.x + (r.x - q.x) * std::fabs(k) / d, q.y + (r.y - q.y) * std::fabs(k) / d, 0.0};
    p = q;
  }
  return k > 0 ? Bearing(p2, r) : Bearing(r, p2);
}

// The steppers' shortcuts give modAngle's and VectorEnd's values to the last bit, so that a driven path
// does not depend on which of them placed it: random angles over several turns, every boundary of the
// shortcut (odd and even multiples of pi, both signs) and a few ulps either side, and the odd values.
TEST(StepGeometry, ShortcutsMatchTheLibraryBitForBit) {
  auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  std::mt19937_64 random(47);
  std::uniform_real_distribution<double> angle(-7.0 * kPi, 7.0 * kPi), length(-1e3, 1e3), coordinate(-2e6, 2e6);
  for (int32_t i = 0; i < 200000; ++i) {
    const double a = angle(random);
    ASSERT_TRUE(same(ReducedAngle(a), modAngle(a))) << a;
    const sPoint p{coordinate(random), coordinate(random), coordinate(random)};
    const double d = length(random);
    sPoint v;
    VectorEnd(&p, d, a, &v);
    const sPoint q = PointAlong(p, d, a);
    ASSERT_TRUE(same(q.x, v.x) && same(q.y, v.y) && same(q.z, v.z)) << a << " " << d;
  }
  for (int32_t k = 0; k <= 5; ++k) {
    for (double sign : {1.0, -1.0}) {
      double a = sign * k * kPi;
      for (int32_t n = 0; n < 16; ++n) a = std::nextafter(a, -1e9);
      for (int32_t n = 0; n < 32; ++n, a = std::nextafter(a, 1e9)) ASSERT_TRUE(same(ReducedAngle(a), modAngle(a))) << a;
    }
  }
  for (double a : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, 1e300, -1e300})
    EXPECT_TRUE(same(ReducedAngle(a), modAngle(a))) << a;
  EXPECT_TRUE(std::isnan(ReducedAngle(std::nan(""))));
  EXPECT_TRUE(std::signbit(ReducedAngle(-2.0 * kPi)));  // fmod keeps the sign of a zero remainder
}

TEST(StepGeometry, HitchFollowIsTheTractrixOfTheChord) {
  std::mt19937 rng(46);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  for (double k : {4.0, -3.0}) {
    for (double a : {0.0, kPi, 1.0, -2.5}) {
      const sPoint p{-3e5, 4e5, 0.0};
      const double t = angle(rng);
      const sPoint p2 = Along(p, 1.7, t);
      SCOPED_TRACE(testing::Message() << "k " << k << " a " << a << " t " << t);
      const double got = HitchFollowHeading(a, k, &p, &p2);
      EXPECT_NEAR(Wrap(got - PursuedHeading(a, k, p, p2)), 0.0, 1e-5);
    }
  }
  const sPoint p{1.0, 2.0, 0.0}, p2{3.0, 2.0, 0.0};
  EXPECT_EQ(HitchFollowHeading(0.4, 0.0, &p, &p2), 0.4);  // k = 0
  EXPECT_EQ(HitchFollowHeading(0.4, 3.0, &p, &p), 0.4);   // no move
  EXPECT_EQ(HitchFollowHeading(kPi, 3.0, &p, &p2), kPi);  // pulled straight ahead
  EXPECT_EQ(HitchFollowHeading(0.0, 3.0, &p, &p2), 0.0);  // pushed exactly head-on
}

// Where a figure in metres is drawn: drawing units per metre, a turn about the origin, then a move (metres).
struct Placement {
  const char *name;
  double unit, turn, x, y;
  sPoint Put(const sPoint &p) const {
    const double c = std::cos(turn), s = std::sin(turn);
    return sPoint{unit * (x + c * p.x - s * p.y), unit * (y + s * p.x + c * p.y), 0.0};
  }
};
const Placement kPlacements[] = {
    {"m", 1.0, 0.0, 0.0, 0.0},         {"mm", 1e3, 0.0, 0.0, 0.0},          {"ft", 1.0 / 0.3048, 0.0, 0.0, 0.0},
    {"um", 1e6, 0.0, 0.0, 0.0},        {"km", 1e-3, 0.0, 0.0, 0.0},         {"m turned", 1.0, 2.3, 0.0, 0.0},
    {"m 10,000 km west", 1.0, 0.4, -1e7, 1e6}, {"mm 10,000 km north", 1e3, -1.9, 2e5, 1e7},
    {"um 10,000 km east", 1e6, 3.3, 1e7, 0.0}, {"km 10,000 km south", 1e-3, 1.1, 0.0, -1e7},
};

// A hitch of 4 m followed by a creep of 2 nm (half a billionth of the hitch) stays as it was in every
// unit and place; a move of 1 mm turns it as it turns in metres at the origin.
TEST(StepGeometry, HitchFollowDecidesACreepAsInMetres) {
  const double k = 4.0, a = 0.9, chord = -0.6;
  const sPoint p{3.0, -2.0, 0.0};
  const sPoint creep = Along(p, 2e-9, chord), move = Along(p, 1e-3, chord);
  const double moved = HitchFollowHeading(a, k, &p, &move);
  ASSERT_GT(std::fabs(Wrap(moved - a)), 1e-4);
  for (const Placement &at : kPlacements) {
    SCOPED_TRACE(at.name);
    const sPoint P = at.Put(p), C = at.Put(creep), M = at.Put(move);
    EXPECT_EQ(HitchFollowHeading(a + at.turn, k * at.unit, &P, &C), a + at.turn);
    EXPECT_NEAR(Wrap(HitchFollowHeading(a + at.turn, k * at.unit, &P, &M) - at.turn - moved), 0.0, 1e-9);
  }
}

// The steering from a move of the steered axle: a creep of a tenth of a billionth of the wheelbase keeps
// the last steering in every unit and place (its chord is as much rounding as direction far out); a
// step of a sixteenth of the wheelbase on the circle of steering 0.3 gives 0.3.
TEST_F(PathTest, SteeringFromAUnitCreepKeepsTheLastSteeringInEveryUnit) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  SpineUnit &u = SpineVehicleUnits(p->SpineVehicle)[0];
  const double wheelbase = 2.7, s = 0.3, last = 0.25;
  for (const Placement &at : kPlacements) {
    SCOPED_TRACE(at.name);
    u.EFSteeredAxleOffset = 0.0;
    UnitLocation a{};
    a.Point = at.Put(sPoint{5.0, 1.0, 0.0});
    a.Angle = 0.7 + at.turn;
    a.EFCutInPtOffset = wheelbase * at.unit;
    // The axle (at the unit's point) on its circle of radius wheelbase / sin s about the centre.
    const double radius = wheelbase * at.unit / std::sin(s);
    const sPoint centre = Along(a.Point, radius, a.Angle + kPi + s + kPi / 2.0);
    const double around = Bearing(centre, a.Point);
    for (double share : {1e-10, 1.0 / 16.0}) {
      SCOPED_TRACE(share);
      const double turn = share * wheelbase * at.unit / radius;
      const sPoint to = Along(centre, radius, around + turn);
      UnitLocation b = a;
      b.Angle = HitchFollowHeading(a.Angle, wheelbase * at.unit, &a.Point, &to);
      b.Point = to;
      double steering = 0.0, length = 0.0;
      ASSERT_EQ(SteeringFromUnitMove(p, &a, &b, 0, last, &steering, &length), 1);
      if (share < 1e-9)
        EXPECT_EQ(steering, last);
      else
        EXPECT_NEAR(steering, s, 0.005 * s);
    }
  }
}

// A steered axle run on its circle (radius |L| / sin s) in steps of |L| / 16, the unit re-placed by
// the hitch-follow rule: the derived steering is s.
TEST_F(PathTest, SteeringFromUnitMoveRecoversTheSteering) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  SpineUnit &u = SpineVehicleUnits(p->SpineVehicle)[0];
  const double wheelbase = 2.7;
  for (int rear = 0; rear < 2; ++rear) {
    u.EFSteeredAxleOffset = rear ? wheelbase : 0.0;
    const double cutin = rear ? 0.0 : wheelbase;
    const double L = cutin - u.EFSteeredAxleOffset;
    for (int reverse = 0; reverse < 2; ++reverse) {
      for (double s : {0.35, -0.2, 0.6}) {
        for (double heading : {0.0, kPi, 2.0, -1.0}) {
          SCOPED_TRACE(testing::Message() << "rear " << rear << " reverse " << reverse << " s " << s << " heading " << heading);
          UnitLocation a{};
          a.Point = sPoint{-7e5, 3e5, 0.0};
          a.Angle = heading;
          a.EFCutInPtOffset = cutin;
          const double wheels = a.Angle + kPi + (rear ? -s : s);
          const double radius = std::fabs(L) / std::sin(std::fabs(s));
          const sPoint axle = Along(a.Point, u.EFSteeredAxleOffset, a.Angle);
          const double side = s > 0 ? kPi / 2.0 : -kPi / 2.0;
          const sPoint centre = Along(axle, radius, wheels + side);
          double around = Bearing(centre, axle);
          const double turn = (std::fabs(L) / 16.0) / radius * (s > 0 ? 1.0 : -1.0) * (reverse ? -1.0 : 1.0);
          for (int step = 0; step < 8; ++step) {
            const sPoint from = Along(centre, radius, around);
            around += turn;
            const sPoint to = Along(centre, radius, around);
            UnitLocation b = a;
            b.Angle = HitchFollowHeading(a.Angle, L, &from, &to);
            b.Point = Along(to, -u.EFSteeredAxleOffset, b.Angle);
            double steering = 0.0, length = 0.0;
            ASSERT_EQ(SteeringFromUnitMove(p, &a, &b, reverse, 0.0, &steering, &length), 1);
            EXPECT_NEAR(steering, s, 0.005 * std::fabs(s));
            a = b;
          }
        }
      }
    }
  }
  UnitLocation still{};
  double steering = 0.0;
  EXPECT_EQ(SteeringFromUnitMove(p, &still, &still, 0, 0.25, &steering, nullptr), 1);
  EXPECT_EQ(steering, 0.25);
}

TEST_F(PathTest, IntermediatePointsAndTheLastStep) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  PathSection *s = CreatePathSection(p, nullptr, nullptr);
  PathPoint *a = Last(p);
  PathPoint *b = Step(p, s, 0.1 + 0.2);
  s->TotalLengthInDU = 0.1 + 0.2;
  for (int32_t i = 0; i <= 2; ++i) {
    PathPointUnits(a)[i].Angle = 3.1;
    PathPointUnits(b)[i].Angle = -3.1;
  }
  PathPointUnits(b)[0].Point = sPoint{-4.0, 0.0, 0.0};
  PathPoint *w = CalculateIntermediatePPt(p, a, b, 0.5);
  ASSERT_EQ(w, p->WorkingPoint);
  EXPECT_NEAR(std::fabs(PathPointUnits(w)[0].Angle), kPi, 1e-12);  // the short way round
  EXPECT_NEAR(PathPointUnits(w)[0].Point.x, -2.0, 1e-12);
  EXPECT_EQ(w->Section, s);
  EXPECT_EQ(CalculateIntermediatePPt(p, a, b, 0.0), a);
  EXPECT_EQ(CalculateIntermediatePPt(p, a, b, 1.5), b);
  EXPECT_EQ(CalculateIntermediatePPt(p, nullptr, b, 0.5), b);

  b->SavedSectionFlags = 2;
  s->StatusFlags = 0;
  const int32_t free = Holder(2)->FreeCount;
  EXPECT_EQ(DropLastPathStep(p, s), 1);
  EXPECT_EQ(s->TotalLengthInDU, 0.0);  // exactly
  EXPECT_EQ(s->TotalSteps, 0);
  EXPECT_EQ(s->StatusFlags, 2u);
  EXPECT_EQ(Last(p), a);
  EXPECT_EQ(Holder(2)->FreeCount, free + 1);
  EXPECT_EQ(DropLastPathStep(p, s), 1);  // the first point belongs to no section: kept
  EXPECT_EQ(Count(p->Points), 1);
}

TEST(StepGeometry, ArcDistanceIsTheArcOfTheOffsetPoint) {
  // A unit turning about a centre: its datum and heading rotated by the same angle.
  const sPoint centre{5e5, -5e5, 0.0};
  for (double start : {0.0, kPi, 2.2}) {
    const double cutin = 3.0, d = 1.0, r = 10.0, turn = 0.3;
    UnitLocation a{}, b{};
    a.Angle = start;
    a.EFCutInPtOffset = cutin;
    const sPoint cut = Along(centre, r, start + kPi / 2.0);  // the centre lies on the cut-in's normal
    a.Point = Along(cut, -cutin, a.Angle);
    b = a;
    b.Angle = start + turn;
    const sPoint cut2 = Along(centre, r, start + kPi / 2.0 + turn);
    b.Point = Along(cut2, -cutin, b.Angle);
    const sPoint q = Along(a.Point, d, a.Angle);
    const double expected = turn * std::hypot(q.x - centre.x, q.y - centre.y);
    EXPECT_NEAR(ArcDistanceBetweenUnitLocations(cutin, d, &a, &b), expected, 1e-6);
  }
}

// A unit turned by one step about a centre on the normal at its cut-in, and a target 0.5 to 3 m on along
// the circle its datum travels, set a known miss off it (outside positive), as a trial meets its target.
// The figure is built outwards from the unit, never as the difference of two long vectors, and the error
// is that miss: where the arc is nearly straight (its centre 1e10 m away) far from the origin as on an
// ordinary turn, at every heading (due west among them), turning either way, in metres and millimetres,
// within the trial's tolerance and beyond it. The step bends the datum's chord some twenty times more
// than rounding its coordinates can, so that the centre found lies on the right side.
TEST(StepGeometry, TheMissOfTheTravelArcHoldsForANearlyStraightStepFarOut) {
  std::mt19937_64 random(48);
  std::uniform_real_distribution<double> angle(-kPi, kPi), coordinate(-2e6, 2e6), ahead(0.5, 3.0), share(-5.0, 5.0);
  std::vector<double> headings = {-2.3, kPi, kPi / 2.0, -kPi / 2.0, 0.0};
  for (int32_t i = 0; i < 4; ++i) headings.push_back(angle(random));
  // The change of (x, y) turned by b about the origin.
  const auto change = [](double x, double y, double b, double *dx, double *dy) {
    const double f = -2.0 * std::sin(b / 2.0) * std::sin(b / 2.0), g = std::sin(b);  // cos b - 1, sin b
    *dx = f * x - g * y;
    *dy = f * y + g * x;
  };
  for (double k : {1.0, 1000.0}) {  // drawing units to the metre
    const double c = 2.7 * k, step = 5.0 * k, tolerance = 4e-6 * k;
    for (double h : headings) {
      for (double radius : {1e10, 1e8, 40.0}) {
        for (double side : {1.0, -1.0}) {  // the centre to the left of h, or to the right
          const sPoint origin = h == -2.3 ? sPoint{2.5e5 * k, 4e5 * k, 0.0}
                                          : sPoint{coordinate(random) * k, coordinate(random) * k, 0.0};
          const double r = radius * k, d = ahead(random) * k, miss = share(random) * tolerance;
          SCOPED_TRACE(testing::Message() << "k " << k << " h " << h << " r " << r << " side " << side << " miss " << miss);
          const double hx = std::cos(h), hy = std::sin(h);
          const double px = -c * hx + side * r * hy, py = -c * hy - side * r * hx;  // datum - centre
          const double rho = std::hypot(c, r);
          UnitLocation a{}, u{};
          a.Point = origin;
          a.Angle = h;
          a.EFCutInPtOffset = u.EFCutInPtOffset = c;
          const double b = -side * step / r;  // a unit heads rearwards: forward is against h
          double dx, dy;
          change(px, py, b, &dx, &dy);
          u.Point = sPoint{origin.x + dx, origin.y + dy, 0.0};
          u.Angle = h + b;
          const double vx = px + dx, vy = py + dy;  // datum - centre after the step
          change(vx, vy, -side * d / rho, &dx, &dy);
          const double ox = (vx + dx) / rho, oy = (vy + dy) / rho;  // outward at the target's place
          PathSection section{};
          section.RequestedPoint = sPoint{u.Point.x + dx + miss * ox, u.Point.y + dy + miss * oy, 0.0};
          double error = 0.0;
          const int32_t on = IsTargetOnTravelArc(nullptr, &section, nullptr, 0.0, 0, &a, &u, tolerance, &error);
          EXPECT_NEAR(error, miss, 2e-8 * k);
          if (std::fabs(std::fabs(miss) - tolerance) > 1e-7 * k) {
            EXPECT_EQ(on, std::fabs(miss) <= tolerance ? 1 : 0);
          }
        }
      }
    }
  }
}

// The circle a tangential turn holds the path location point on, given by its centre and the step's
// start on it, and a target 0.5 to 3 m on along it set a known miss off it (outside positive). The
// figure is built outwards from the start, and the centre placed from it as the stepper places it; the
// error is that miss for radii up to 1e13 m (a requested steering of 0 makes a circle some 2.7e13 m
// across, whose centre alone is rounded by millimetres) as for an ordinary turn, far from the origin,
// at every heading (due west among them), turning either way, in metres and millimetres, with the
// location point on the unit's datum or off it, within the trial's tolerance and beyond it.
TEST(StepGeometry, TheMissOfTheTravelCircleHoldsForAHugeRadiusFarOut) {
  std::mt19937_64 random(49);
  std::uniform_real_distribution<double> angle(-kPi, kPi), coordinate(-2e6, 2e6), ahead(0.5, 3.0), share(-5.0, 5.0);
  std::vector<double> headings = {kPi, kPi / 2.0, -kPi / 2.0, 0.0};
  for (int32_t i = 0; i < 4; ++i) headings.push_back(angle(random));
  for (double k : {1.0, 1000.0}) {  // drawing units to the metre
    const double tolerance = 4e-6 * k;
    for (double offset : {0.0, -1.9 * k}) {  // the location point along the unit from its datum
      PathModel model{};
      CalculatedModelMode mode{};
      mode.PathLocationPointLength = offset;
      mode.PathLocationPointXYAngle = offset == 0.0 ? 0.0 : 0.3;
      model.CalculatedSteering[0] = &mode;
      for (double h : headings) {  // the direction the location point travels
        for (double radius : {1e13, 1e10, 1e6, 40.0}) {
          for (double side : {1.0, -1.0}) {  // the centre to the left of h, or to the right
            const double r = radius * k, d = ahead(random) * k, miss = share(random) * tolerance;
            const sPoint start{coordinate(random) * k, coordinate(random) * k, 0.0};
            SCOPED_TRACE(testing::Message() << "k " << k << " offset " << offset << " h " << h << " r " << r << " side "
                                            << side << " miss " << miss);
            const double tx = std::cos(h), ty = std::sin(h), nx = -side * ty, ny = side * tx;  // ahead, to the centre
            const sPoint centre{start.x + r * nx, start.y + r * ny, 0.0};
            const double phi = d / r, along = r * std::sin(phi), in = 2.0 * r * std::sin(phi / 2.0) * std::sin(phi / 2.0);
            const double ox = std::sin(phi) * tx - std::cos(phi) * nx, oy = std::sin(phi) * ty - std::cos(phi) * ny;
            PathSection section{};
            section.Model = &model;
            section.RequestedPoint = sPoint{start.x + along * tx + in * nx + miss * ox,
                                            start.y + along * ty + in * ny + miss * oy, 0.0};
            UnitLocation a{};
            a.Angle = h + kPi;  // a unit heads rearwards: forward is against its Angle
            const double toStart = a.Angle + mode.PathLocationPointXYAngle;
            a.Point = sPoint{start.x - offset * std::cos(toStart), start.y - offset * std::sin(toStart), 0.0};
            double error = 0.0;
            const int32_t on = IsTargetOnTravelArc(nullptr, &section, &centre, r * r, 1, &a, &a, tolerance, &error);
            EXPECT_NEAR(error, miss, 2e-8 * k);
            if (std::fabs(std::fabs(miss) - tolerance) > 1e-7 * k) {
              EXPECT_EQ(on, std::fabs(miss) <= tolerance ? 1 : 0);
            }
          }
        }
      }
    }
  }
}

}  // namespace
