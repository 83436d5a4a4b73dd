// The unit stepping core against references computed here: straight runs, the exact circle of a
// steered axle and of a settled tractor and semitrailer, the tractrix of a unit towed along a bearing,
// steering ramps, and the refusals that leave their reason in the point.
#include "SteppingFixture.h"

#include "drv/DRV_CUTIN.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TARGET.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

TEST_F(SteppingTest, StraightStepsKeepEveryAngleAndMoveOneInterval) {
  const std::function<TestVehicle()> makers[] = {MakeCar, MakeTractorSemitrailer, MakeRoadTrain};
  for (const auto &make : makers) {
    TestVehicle t = make();
    for (const Placement &pl : kPlacements) {
      for (int32_t direction : {0, 1}) {
        for (double steering : {0.0, 9e-12}) {
          PathHeader *&p = MakePath(t);
          PathSection *s = Place(p, pl, steering);
          s->Direction = direction;
          const int32_t n = PathUnitCount(p);
          const double step = s->Model->StorageIntervalInDU;
          const double travel = direction ? pl.heading + kPi : pl.heading;
          for (int32_t k = 1; k <= 12; ++k) {
            PathPoint *before = Last(p);
            ASSERT_EQ(TakeAPathStep(p, s, 0, step, 1), 1) << k;
            PathPoint *after = Last(p);
            EXPECT_DOUBLE_EQ(after->StepLengthInDU, step);
            for (int32_t i = 0; i < n; ++i) {
              // Far out the coordinates carry about 1e-10 m, which turns a 0.25 m chord by up to 1e-9.
              EXPECT_NEAR(Wrap(Loc(after, i).Angle - Loc(before, i).Angle), 0.0, 1e-9) << i;
              const sPoint expected = Along(Loc(before, i).Point, step, travel);
              EXPECT_NEAR(Dist(Loc(after, i).Point, expected), 0.0, 1e-8) << i;
            }
          }
          EXPECT_EQ(s->TotalSteps, 12);
          EXPECT_NEAR(s->TotalLengthInDU, 12 * step, 1e-12);
          DropPath(&p);
        }
      }
    }
  }
}

// The centre of the circle through three points (worked relative to the first: far out, squared
// coordinates would swamp the differences).
sPoint Circumcentre(const sPoint &a, const sPoint &b0, const sPoint &c0) {
  const double bx = b0.x - a.x, by = b0.y - a.y, cx = c0.x - a.x, cy = c0.y - a.y;
  const double d = 2.0 * (bx * cy - by * cx);
  const double b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
  return sPoint{a.x + (cy * b2 - by * c2) / d, a.y + (bx * c2 - cx * b2) / d, 0.0};
}

// A car held at steering s: its steered axle runs on one circle of radius L / sin s, its rear axle (the
// cut-in) on L / tan s about the same centre. Each step turns the unit by the chord tractrix, so the
// radius carries a discretisation error of the order of the step; the points lie on one circle.
TEST_F(SteppingTest, SteadySteeringRunsTheSteeredAxleOnItsCircle) {
  TestVehicle car = MakeCar();
  for (const Placement &pl : kPlacements) {
    for (double s : {0.35, -0.2, 0.05}) {
      for (int32_t direction : {0, 1}) {
        PathHeader *&p = MakePath(car);
        PathSection *sec = Place(p, pl, s);
        sec->Direction = direction;
        PathPoint *start = First(p);
        const double wheelbase = Loc(start, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
        ASSERT_GT(wheelbase, 2.0);
        const int32_t steps = 240;
        for (int32_t k = 0; k < steps; ++k) ASSERT_EQ(TakeAPathStep(p, sec, 0, sec->Model->StorageIntervalInDU, 1), 1);
        PathPoint *q[3] = {NextRecord(start)};
        for (int32_t k = 0; k < 140; ++k) q[0] = NextRecord(q[0]);  // past the settling of the rear axle
        q[1] = q[0];
        for (int32_t k = 0; k < 50; ++k) q[1] = NextRecord(q[1]);
        q[2] = Last(p);
        const sPoint centre = Circumcentre(Axle(p, q[0]), Axle(p, q[1]), Axle(p, q[2]));
        const double radius = Dist(Axle(p, q[0]), centre);
        EXPECT_NEAR(radius, std::fabs(wheelbase / std::sin(s)), 5e-3 * radius);
        for (PathPoint *r = q[0]; r; r = NextRecord(r)) {
          EXPECT_NEAR(Dist(Axle(p, r), centre), radius, 1e-6 * radius);
          EXPECT_NEAR(Dist(CutIn(r, 0), centre), std::fabs(wheelbase / std::tan(s)), 5e-3 * radius);
          EXPECT_DOUBLE_EQ(r->PhysicalSteeringAngle, s);
        }
        // The heading turns the other way round in reverse.
        const double turned = Wrap(Loc(q[2], 0).Angle - Loc(q[1], 0).Angle);
        const double swept = (steps - 141 - 50) * sec->Model->StorageIntervalInDU / radius;
        EXPECT_NEAR(turned, Wrap((direction ? -1.0 : 1.0) * (s > 0 ? swept : -swept)), 1e-6);
        DropPath(&p);
      }
    }
  }
}

// Driven straight along a bearing, a unit's steered axle runs on the line and the unit turns onto it
// by the exact tractrix: tan(phi / 2) = tan(phi0 / 2) exp(-d / L).
TEST_F(SteppingTest, DrivingAlongABearingFollowsTheTractrix) {
  TestVehicle truck = MakeRigidTruck();
  for (const Placement &pl : kPlacements) {
    for (double offset : {0.6, -1.2}) {
      PathHeader *&p = MakePath(truck);
      PathSection *s = Place(p, pl);
      s->StatusFlags = kSectionStraight;
      s->RequestedBearing = Wrap(pl.heading + offset);
      const double wheelbase = Loc(First(p), 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
      const sPoint s0 = Axle(p, First(p));
      const double step = s->Model->StorageIntervalInDU;
      bool settled = false;
      for (int32_t k = 1; k <= 400; ++k) {
        ASSERT_EQ(TakeAPathStep(p, s, 0, step, 0), 1);
        PathPoint *q = Last(p);
        EXPECT_NEAR(Dist(Axle(p, q), Along(s0, k * step, s->RequestedBearing)), 0.0, 1e-7);
        const double phi = std::atan(std::tan(-offset / 2.0) * std::exp(-k * step / wheelbase)) * 2.0;
        EXPECT_NEAR(Wrap(Loc(q, 0).Angle + kPi - s->RequestedBearing), phi, 1e-9) << k;
        if (q->StatusFlags & kPointSteeringReached) {
          EXPECT_NEAR(std::fabs(phi), 0.0, 1.0001e-4);
          EXPECT_EQ(q->VirtualSteeringAngle, 0.0);
          settled = true;
        } else {
          EXPECT_GT(std::fabs(phi), 0.99e-4);
          EXPECT_NEAR(q->VirtualSteeringAngle, -phi, 1e-9);
        }
      }
      EXPECT_TRUE(settled);
      DropPath(&p);
    }
  }
}

// A settled tractor and semitrailer turn about one centre: the tractor's cut-in at w0 / tan s, the
// kingpin at sqrt of that squared plus h squared, the trailer's cut-in c1 inside the kingpin's circle.
TEST_F(SteppingTest, TractorAndSemitrailerSettleOnTheirSteadyStateCircles) {
  TestVehicle semi = MakeTractorSemitrailer();
  const double s = 0.25;
  double lastError = 0.0;
  for (int32_t m : {1, 2}) {
    PathHeader *&p = MakePath(semi);
    auto *model = static_cast<PathModel *>(p->Models.Head);
    model->StorageInterval = 100000 / m;  // 0.1 m, then 0.05 m
    const Placement pl{{7.0e5, -3.0e5, 0.0}, -2.0};
    PathSection *sec = Place(p, pl, s);
    const double step = model->StorageIntervalInDU;
    for (int32_t k = 0; k < int32_t(120.0 / step); ++k) ASSERT_EQ(TakeAPathStep(p, sec, 0, step, 1), 1);
    PathPoint *q = Last(p);
    const double w0 = Loc(q, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
    const double h = Unit(p, 0).RearCouplingOffset - Loc(q, 0).EFCutInPtOffset;
    const double c1 = Loc(q, 1).EFCutInPtOffset;
    const double r0 = w0 / std::tan(s);
    const double r1 = std::sqrt(r0 * r0 + h * h - c1 * c1);
    const sPoint centre = Along(Axle(p, q), w0 / std::sin(s), Loc(q, 0).Angle + kPi + s + kPi / 2.0);
    EXPECT_NEAR(Dist(CutIn(q, 0), centre), r0, 1e-3 * r0);
    EXPECT_NEAR(Dist(Loc(q, 1).Point, centre), std::hypot(r0, h), 2e-3 * r0);
    EXPECT_NEAR(Dist(CutIn(q, 1), centre), r1, 1e-2 * r1);
    const double articulation = Wrap(Loc(q, 0).Angle - Loc(q, 1).Angle);
    // The exact steady articulation: the kingpin's radius turned by the trailer's and tractor's offsets.
    const double exact = std::atan2(c1, r1) + std::atan2(h, r0);
    EXPECT_NEAR(articulation, exact, 0.01 * exact);
    const double back = SteeringForArticulation(articulation, c1, h, w0);
    EXPECT_NEAR(back, s, 0.02 * s);
    if (m == 2) {
      EXPECT_LT(std::fabs(back - s), 0.7 * lastError);
    }
    lastError = std::fabs(back - s);

    // A target on the trailer's settled circle asks for the articulation it has.
    const sPoint &l = q->RearPathLocationPoint;
    const double radius = Dist(l, centre);
    sec->RequestedPoint = Along(centre, radius, std::atan2(l.y - centre.y, l.x - centre.x) - 0.8);
    EXPECT_NEAR(TargetArticulation(p, sec, q), articulation, 0.01 * articulation);
    DropPath(&p);
  }
}

TEST_F(SteppingTest, SteeringRampsByTheRateAndTheArcTakesTheMeanForwards) {
  TestVehicle semi = MakeTractorSemitrailer();
  const double q = 0.03, r = 0.2;
  for (int32_t direction : {0, 1}) {
    for (double sign : {1.0, -1.0}) {
      PathHeader *&p = MakePath(semi);
      PathSection *s = Place(p, kPlacements[1]);
      s->Direction = direction;
      s->RequestedSteeringAngle = sign * r;
      CalculatedModelMode *mode = Mode(s);
      mode->CalculationMode = 1;
      mode->MaxStepAngularRate = q;
      const double step = s->Model->StorageIntervalInDU;
      for (int32_t k = 1; k <= 10; ++k) {
        PathPoint *before = Last(p);
        ASSERT_EQ(TakeAPathStep(p, s, 0, step, 1), 1) << k;
        PathPoint *after = Last(p);
        const double v = sign * std::min(k * q, r);
        EXPECT_NEAR(after->VirtualSteeringAngle, v, 1e-15) << k;
        EXPECT_EQ((after->StatusFlags & kPointSteeringReached) != 0, (k - 1) * q >= r - 1e-15) << k;
        // The arc's steering from the chord of the steered axle: bearing = wheels + step sin(a) / (2 L).
        const double wheelbase = Loc(after, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
        const sPoint a = Axle(p, before), b = Axle(p, after);
        double chord = std::atan2(b.y - a.y, b.x - a.x);
        if (direction) chord += kPi;
        const double v0 = before->VirtualSteeringAngle;
        const double used = direction ? v : (v0 + v) / 2.0;
        const double turn = (direction ? -1.0 : 1.0) * step * std::sin(used) / (2.0 * wheelbase);
        const double expected = Loc(before, 0).Angle + kPi + used + turn;
        EXPECT_NEAR(Wrap(chord - expected), 0.0, 1e-9) << k;
      }
      DropPath(&p);
    }
  }
}

TEST_F(SteppingTest, RefusedStepsLeaveTheirReasonAndThePoint) {
  TestVehicle semi = MakeTractorSemitrailer();
  struct Case {
    const char *name;
    std::function<void(PathHeader *, PathSection *)> set;
    int32_t selector;
    uint32_t bit;        // expected point bit (0: none)
    bool positionsKept;  // the refused point's units stay where they were
  };
  const Case cases[] = {
      {"reverse tangential turn", [](PathHeader *, PathSection *s) {
         s->Direction = 1;
         s->Model->CalculatedSteering[1]->CalculationMode = 3;
       }, 0, 0, true},
      {"unknown selector", [](PathHeader *, PathSection *) {}, 5, kPointUnitNotPlaced, true},
      {"trailer leads beyond the lock", [](PathHeader *, PathSection *s) {
         s->Direction = 1;
         s->RequestedSteeringAngle = 1.2;
       }, 1, kPointOverSteered, false},
      {"trailer leads faster than the rate", [](PathHeader *, PathSection *s) {
         s->Direction = 1;
         s->RequestedSteeringAngle = 0.02;
         s->Model->CalculatedSteering[1]->CalculationMode = 1;
         s->Model->CalculatedSteering[1]->MaxStepAngularRate = 1e-4;
       }, 1, kPointTurnedTooFast, false},
  };
  for (const Case &c : cases) {
    PathHeader *&p = MakePath(semi);
    PathSection *s = Place(p, kPlacements[3]);
    c.set(p, s);
    PathPoint *before = Last(p);
    EXPECT_EQ(TakeAPathStep(p, s, c.selector, s->Model->StorageIntervalInDU, 0), -1) << c.name;
    PathPoint *after = Last(p);
    ASSERT_NE(after, before) << c.name;  // the refused point stays in the path
    EXPECT_EQ(after->StatusFlags & kPointErrorBits, c.bit) << c.name;
    EXPECT_EQ(s->TotalSteps, 1) << c.name;
    if (c.positionsKept) {
      for (int32_t i = 0; i <= 2; ++i) {
        EXPECT_EQ(Dist(Loc(after, i).Point, Loc(before, i).Point), 0.0) << c.name;
        EXPECT_EQ(Loc(after, i).Angle, Loc(before, i).Angle) << c.name;
      }
    }
    DropPath(&p);
  }

  // Over articulated: a tight turn held until the trailer folds past a 20 degree limit.
  PathHeader *&p = MakePath(semi);
  PathSection *s = Place(p, kPlacements[2], 0.5);
  Unit(p, 1).MaxArticulationAngle = 20.0 * kDeg;
  int32_t result = 1, k = 0;
  while (result == 1 && k++ < 400) result = TakeAPathStep(p, s, 0, s->Model->StorageIntervalInDU, 1);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Last(p)->StatusFlags & kPointErrorBits, kPointOverArticulated);
  EXPECT_GT(std::fabs(Wrap(Loc(Last(p), 0).Angle - Loc(Last(p), 1).Angle)), 20.0 * kDeg);
}

// Stop on bearing: the wheels reach the bearing inside one step, the rest of the section runs straight
// along it, and the point settles (0x100) once the unit lies within 0.0001 of it.
// A tractor pushed back by its leading trailer steers as its move implies; with the steering rate set to
// the largest change the same drive at the origin needs, no place refuses a step as turned too fast
// (far out, the rounding of the steered axle's coordinates turns its chord by a few 1e-9 radians).
TEST_F(SteppingTest, ASteeringChangeAtTheRateIsAllowedInEveryPlace) {
  TestVehicle semi = MakeTractorSemitrailer();
  const int32_t steps = 8;
  auto drive = [&](const Placement &at, double rate, std::vector<double> *changes) {
    PathHeader *&p = MakePath(semi);
    PathSection *s = Place(p, at);
    s->Direction = 1;
    s->RequestedSteeringAngle = 0.02;
    Mode(s)->CalculationMode = 1;
    Mode(s)->MaxStepAngularRate = rate;
    const double interval = s->Model->StorageIntervalInDU;
    int32_t taken = 0;
    for (; taken < steps; ++taken) {
      PathPoint *before = Last(p);
      if (TakeAPathStep(p, s, 1, interval, 0) != 1) break;
      // The change as a rate per interval, as the step's check weighs it.
      if (changes)
        changes->push_back(std::fabs(Last(p)->PhysicalSteeringAngle - before->PhysicalSteeringAngle) * interval /
                           Last(p)->StepLengthInDU);
    }
    DropPath(&p);
    return taken;
  };
  std::vector<double> changes;
  ASSERT_EQ(drive(kPlacements[0], 1.0, &changes), steps);
  const double rate = *std::max_element(changes.begin(), changes.end());
  ASSERT_GT(rate, 1e-4);
  for (const Placement &at : kPlacements) {
    SCOPED_TRACE(::testing::Message() << at.at.x << ", " << at.at.y);
    EXPECT_EQ(drive(at, rate, nullptr), steps);
    EXPECT_LT(drive(at, 0.99 * rate, nullptr), steps) << "a slower rate refuses";
  }
}

TEST_F(SteppingTest, StopOnBearingSwitchesToStraightWithinOneStep) {
  TestVehicle truck = MakeRigidTruck();
  for (double sign : {1.0, -1.0}) {
    PathHeader *&p = MakePath(truck);
    const Placement pl = kPlacements[4];
    PathSection *s = Place(p, pl, sign * 0.4);
    s->StatusFlags = kSectionStopOnBearing;
    s->RequestedBearing = Wrap(pl.heading + sign * 50.0 * kDeg);
    const double step = s->Model->StorageIntervalInDU;
    int32_t switched = 0;
    bool settled = false;
    for (int32_t k = 1; k <= 600 && !settled; ++k) {
      PathPoint *before = Last(p);
      ASSERT_EQ(TakeAPathStep(p, s, 0, step, 0), 1);
      PathPoint *after = Last(p);
      const double wheels = Wrap(Loc(after, 0).Angle + kPi + after->PhysicalSteeringAngle);
      if (!switched) {
        if (s->StatusFlags & kSectionStraight) {
          switched = k;
        } else {
          EXPECT_LT(sign * Wrap(wheels - s->RequestedBearing), 0.0) << k;
          continue;
        }
      }
      // Every straight step moves the steered axle one interval along the bearing.
      const sPoint a = Axle(p, before), b = Axle(p, after);
      EXPECT_NEAR(Dist(b, Along(a, step, s->RequestedBearing)), 0.0, 1e-7) << k;
      settled = (after->StatusFlags & kPointSteeringReached) != 0;
      if (settled) {
        EXPECT_LE(std::fabs(Wrap(Loc(after, 0).Angle + kPi - s->RequestedBearing)), 1e-4);
      }
    }
    EXPECT_GT(switched, 1);
    EXPECT_TRUE(settled);
    DropPath(&p);
  }
}

// A semitrailer whose rear steering is set by hand turns it towards 2 x max x (rear - 0.5); with no
// lock-to-lock time the step allows 4 x max, so the target is reached at once.
TEST_F(SteppingTest, ManualSecondarySteeringTurnsByItsRateToItsTarget) {
  TestVehicle semi = MakeManualSecondarySteeringSemitrailer();
  for (double time : {0.0, 6.0}) {
    PathHeader *&p = MakePath(semi);
    PathSection *s = Place(p, kPlacements[1], 0.1);
    auto *model = s->Model;
    model->NonDirectionalOverrideFlags |= 4u;
    s->RequestedRearSteering = 1.0;
    SpineUnit &trailer = Unit(p, 1);
    trailer.SecondarySteeringLtoLTime = time;
    trailer.LinkageOverrideMinECO = trailer.LinkageOverrideMaxECO = 0.0;
    const double max = trailer.MaxVirtualSecondarySteeringAngle;
    ASSERT_GT(max, 0.0);
    const double step = model->StorageIntervalInDU;
    const double speed = std::fabs(ModelDirectionSpeed(model, 0));
    const double most = time == 0.0 ? 4.0 * max : step / p->HostData.DBUnitToDwgDistanceFactor / speed * 2.0 * max / time;
    double previous = 0.0;
    bool reached = false;
    for (int32_t k = 1; k <= 200 && !reached; ++k) {
      ASSERT_EQ(TakeAPathStep(p, s, 0, step, 0), 1) << k;
      PathPoint *q = Last(p);
      EXPECT_TRUE(q->StatusFlags & kPointSecondaryActive);
      const double a = q->VirtualSecondarySteeringAngle;
      if (k > 1) {
        EXPECT_LE(std::fabs(a - previous), most * (1 + 1e-12));
      }
      reached = (q->StatusFlags & kPointSecondaryReached) != 0;
      if (reached) {
        EXPECT_DOUBLE_EQ(a, max);
      }
      previous = a;
    }
    EXPECT_TRUE(reached);
    // The trailer steered by hand has no linkages, yet its stored angle is what the point answers,
    // unless the caller skips stored angles.
    ASSERT_EQ(trailer.TotalLinkages, 0);
    int32_t stored = 0, noCentre = 0;
    double angle = 0.0;
    EXPECT_EQ(CalcSecondaryOrLinkedVirtualSteeringAngle(p, Last(p), 1, 0, &stored, &angle, &noCentre, nullptr), 1);
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(angle, Last(p)->VirtualSecondarySteeringAngle);
    EXPECT_EQ(CalcSecondaryOrLinkedVirtualSteeringAngle(p, Last(p), 1, 1, &stored, &angle, &noCentre, nullptr), -1);
    EXPECT_EQ(stored, 0);
    DropPath(&p);
  }
}

}  // namespace

namespace {

// The tangential turn (calculation mode 3): the steered axle runs on the circle tangent to the wheels'
// heading whose radius the requested steering gives, L / sin r, and stays on it step after step.
TEST_F(SteppingTest, TangentialTurnKeepsTheSteeredAxleOnOneCircle) {
  TestVehicle car = MakeCar();
  for (const Placement &pl : kPlacements) {
    for (double r : {0.4, -0.25}) {
      PathHeader *&p = MakePath(car);
      PathSection *s = Place(p, pl);
      CalculatedModelMode *mode = Mode(s);
      mode->CalculationMode = 3;
      ASSERT_EQ(mode->PathLocationPointLength, Unit(p, 0).EFSteeredAxleOffset);
      s->RequestedSteeringAngle = r;
      PathPoint *start = First(p);
      const double wheelbase = Loc(start, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
      const double radius = wheelbase / std::sin(r);
      const sPoint centre = Along(Axle(p, start), radius, pl.heading + kPi / 2.0);
      for (int32_t k = 0; k < 160; ++k) ASSERT_EQ(TakeAPathStep(p, s, 0, s->Model->StorageIntervalInDU, 1), 1);
      for (PathPoint *q = start; q; q = NextRecord(q))
        EXPECT_NEAR(Dist(Axle(p, q), centre), std::fabs(radius), 1e-8);
      // The wheels stay on the tangent, and the steering settles on r as the rear axle comes round.
      EXPECT_NEAR(Last(p)->PhysicalSteeringAngle, r, 1e-3);

      // Steering towards a point of that circle finds r again.
      PathSection *t = CreatePathSection(p, nullptr, nullptr);
      t->StartPoint = start;
      t->RequestedPoint = Along(centre, std::fabs(radius), std::atan2(Axle(p, start).y - centre.y, Axle(p, start).x - centre.x) + (r > 0 ? 0.9 : -0.9));
      ASSERT_EQ(CalcSteeringToTarget(p, t, 0, start, nullptr), 1);
      EXPECT_NEAR(t->RequestedSteeringAngle, r, 1e-9);
      DropPath(&p);
    }
  }
}

// With the path location point away from the steered axle, the steering of each step is bisected so
// that the location point stays on the one circle found on the first move.
TEST_F(SteppingTest, TangentialTurnHoldsAnOffsetLocationPointOnItsCircle) {
  TestVehicle car = MakeCar();
  for (double r : {0.3, -0.3}) {
    PathHeader *&p = MakePath(car);
    PathSection *s = Place(p, kPlacements[3]);
    CalculatedModelMode *mode = Mode(s);
    mode->CalculationMode = 3;
    mode->PathLocationPointLength = 1.0;  // a point 1 m behind the front axle
    s->RequestedSteeringAngle = r;
    for (int32_t k = 0; k < 60; ++k) ASSERT_EQ(TakeAPathStep(p, s, 0, s->Model->StorageIntervalInDU, 1), 1);
    ASSERT_EQ(s->StepCache.CircleValid, 1);
    const sPoint c = s->StepCache.CircleCentre;
    const double radius = std::sqrt(s->StepCache.CircleRadiusSqrd);
    for (PathPoint *q = NextRecord(First(p)); q; q = NextRecord(q)) {
      const sPoint l = Along(Loc(q, 0).Point, 1.0, Loc(q, 0).Angle);
      EXPECT_NEAR(Dist(l, c), radius, 1e-6);
      EXPECT_GT(r * q->PhysicalSteeringAngle, 0.0);
    }
    DropPath(&p);
  }
}

// One point from the pool per step, and a target solver's trials give theirs back.
TEST_F(SteppingTest, EachStepTakesOnePointFromThePool) {
  TestVehicle train = MakeRoadTrain();
  PathHeader *p = MakePath(train);
  PathSection *s = Place(p, kPlacements[1], 0.05);
  ASSERT_EQ(TakeAPathStep(p, s, 0, 0.25, 1), 1);  // opens the pool's block if needed
  PathPointBufferHolder *pool = p->PointPool;
  const int32_t free = pool->FreeCount, blocks = CountLListElements(&pool->Buffers);
  for (int32_t k = 1; k <= 100; ++k) {
    ASSERT_EQ(TakeAPathStep(p, s, 0, 0.25, 1), 1);
    ASSERT_EQ(pool->FreeCount, free - k);
  }
  s->RequestedPoint = Along(Last(p)->FrontPathLocationPoint, 20.0, 1.0);
  CalcSteeringToTarget(p, s, 1, Last(p), nullptr);
  EXPECT_EQ(pool->FreeCount, free - 100);
  EXPECT_EQ(CountLListElements(&pool->Buffers), blocks);
}

}  // namespace
