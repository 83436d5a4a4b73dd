// The classic steering stepper, the step checks and the steering towards a target, on factory
// vehicles at several places and headings.
#include "SteppingFixture.h"

#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPCHECK.h"
#include "drv/DRV_STEPGEOM.h"
#include "drv/DRV_TARGET.h"
#include "drv/DRV_TransitionCurve.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

int32_t Points(PathHeader *p) { return CountLListElements(&p->Points); }

TEST_F(SteppingTest, ASectionOfNoLengthTakesNoStepAndStaysOpen) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *s = Place(p, kPlacements[2]);
  s->Command = 2;
  s->RequestedLengthInDU = 0.0;
  s->RequestedPoint = sPoint{1.0, 2.0, 0.0};
  EXPECT_EQ(CalculateClassicSectionSteps(p, s, 0), 1);
  EXPECT_EQ(Points(p), 1);
  EXPECT_EQ(s->TotalSteps, 0);
  EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);
  EXPECT_EQ(s->RequestedPoint.x, 1.0);  // not finished: the end is not recorded
}

TEST_F(SteppingTest, TheLastStepIsCutToTheRemainingDistance) {
  struct Case {
    TestVehicle (*make)();
    int32_t direction;
  };
  // The semitrailer in reverse is driven by its trailer (lead-unit stepping); the length is the
  // tractor's, which the trailer's last step only approaches.
  const Case cases[] = {{MakeCar, 0}, {MakeCar, 1}, {MakeTractorSemitrailer, 0}, {MakeTractorSemitrailer, 1}};
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    for (const Placement &pl : {kPlacements[0], kPlacements[3]}) {
      PathHeader *&p = MakePath(t);
      PathSection *s = Place(p, pl);
      s->Direction = c.direction;
      s->Command = 2;
      s->RequestedLengthInDU = 1.1;
      const bool lead = c.direction == 1 && PathUnitCount(p) == 2;
      const sPoint from = Loc(First(p), 0).Point;
      ASSERT_EQ(CalculateClassicSectionSteps(p, s, 0), 1);
      EXPECT_EQ(Points(p), 6);
      EXPECT_NEAR(Last(p)->StepLengthInDU, 0.1, lead ? 1e-5 : 1e-12);
      EXPECT_NEAR(s->TotalLengthInDU, 1.1, lead ? 1e-5 : 1e-12);
      EXPECT_NEAR(Dist(Loc(Last(p), 0).Point, from), 1.1, lead ? 1e-5 : 1e-9);
      EXPECT_TRUE(Last(p)->StatusFlags & 0x1000);
      EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);
      // The last section records its end as its target.
      const sPoint &l = c.direction ? Last(p)->RearPathLocationPoint : Last(p)->FrontPathLocationPoint;
      EXPECT_EQ(Dist(s->RequestedPoint, l), 0.0);
      DropPath(&p);
    }
  }
}

TEST_F(SteppingTest, FinishingRecordsTheEndOrFailsTheSectionsAfter) {
  TestVehicle car = MakeCar();
  for (int32_t command : {0, 2, 1, 4}) {
    PathHeader *&p = MakePath(car);
    PathSection *s = Place(p, kPlacements[1]);
    s->Command = command;
    s->RequestedPoint = sPoint{5.0, 6.0, 0.0};
    ASSERT_EQ(TakeAPathStep(p, s, 0, 0.25, 1), 1);
    EXPECT_EQ(FinishSectionSteps(p, s, 1), 1);
    const bool kept = command == 1 || command == 4;
    EXPECT_EQ(Dist(s->RequestedPoint, sPoint{5.0, 6.0, 0.0}) == 0.0, kept) << command;
    if (!kept) {
      EXPECT_EQ(Dist(s->RequestedPoint, Last(p)->FrontPathLocationPoint), 0.0);
    }
    DropPath(&p);
  }
  PathHeader *p = MakePath(car);
  PathSection *a = Place(p, kPlacements[0]);
  PathSection *b = CreatePathSection(p, nullptr, nullptr);
  PathSection *c = CreatePathSection(p, nullptr, nullptr);
  ASSERT_EQ(TakeAPathStep(p, a, 0, 0.25, 1), 1);
  EXPECT_EQ(FinishSectionSteps(p, a, 1), 1);
  EXPECT_EQ(b->StartPoint, Last(p));
  EXPECT_EQ(FinishSectionSteps(p, a, -1), -1);
  EXPECT_TRUE(a->StatusFlags & kSectionFailed);
  EXPECT_TRUE(b->StatusFlags & kSectionFailed);
  EXPECT_TRUE(c->StatusFlags & kSectionFailed);
}

TEST_F(SteppingTest, TwiceTheSectionStepsIsTooLongEvenWhenShort) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->MaxPathSectionLength = 1000000;  // 1 m: 4 steps of 0.25 m
  PathSection *s = Place(p, kPlacements[4]);
  ASSERT_EQ(m->MaxPathSectionSteps, 4);
  s->StopFlags = kStopAtLength;
  int32_t stop = 0, result = 1, steps = 0;
  while (result == 1 && steps < 20) {
    result = CheckPathStep(p, s, 0, &stop, 1.0, TakeAPathStep(p, s, 0, 0.01, 1));
    ++steps;
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(steps, 8);
  EXPECT_EQ(Last(p)->StatusFlags & kPointErrorBits, kPointSectionTooLong);
  EXPECT_LT(s->TotalLengthInDU, 0.1);
  EXPECT_EQ(stop, 0);
}

// A target passed inside a step: the section ends with a shortened step whose leading location point
// is abeam of the target.
TEST_F(SteppingTest, ATargetInsideAStepEndsWithAShortenedStep) {
  TestVehicle car = MakeCar();
  for (const Placement &pl : kPlacements) {
    for (int32_t direction : {0, 1}) {
      PathHeader *&p = MakePath(car);
      PathSection *s = Place(p, pl);
      s->Direction = direction;
      s->Command = 2;
      s->StopFlags = kStopAtTarget;
      s->RequestedLengthInDU = 20.0;
      const sPoint &l0 = direction ? First(p)->RearPathLocationPoint : First(p)->FrontPathLocationPoint;
      // 3.1 m on, and 5 mm aside: abeam, not on the line.
      const double travel = direction ? pl.heading + kPi : pl.heading;
      s->RequestedPoint = Along(Along(l0, 3.1, travel), 0.005, travel + kPi / 2.0);
      ASSERT_EQ(CalculateClassicSectionSteps(p, s, 0), 1);
      PathPoint *last = Last(p);
      EXPECT_TRUE(last->StatusFlags & 0x200);
      EXPECT_NEAR(last->StepLengthInDU, 0.1, 1e-9);
      const sPoint &l = direction ? last->RearPathLocationPoint : last->FrontPathLocationPoint;
      const double along = (s->RequestedPoint.x - l.x) * std::cos(travel) + (s->RequestedPoint.y - l.y) * std::sin(travel);
      EXPECT_NEAR(along, 0.0, 1e-8);
      EXPECT_NEAR(s->RequestedLengthInDU, 3.1, 1e-9);
      DropPath(&p);
    }
  }
}

TEST_F(SteppingTest, ATargetBeyondTheLockIsDrivenAtFullLockWhenLimited) {
  TestVehicle truck = MakeRigidTruck();
  for (int32_t limited : {1, 0}) {
    PathHeader *&p = MakePath(truck);
    const Placement pl = kPlacements[3];
    PathSection *s = Place(p, pl);
    InstantSteering(p);  // a ramp could pass the target and meet it behind
    s->Command = 1;
    s->RequestedSteeringAngle = 0.123;
    const sPoint &l0 = First(p)->FrontPathLocationPoint;
    s->RequestedPoint = Along(Along(l0, 1.0, pl.heading), 3.0, pl.heading + kPi / 2.0);
    const sPoint target = s->RequestedPoint;
    const double lock = RestrictRequestedSteeringAngle(p, s->Model, nullptr, 0, 0, 0, 1, 1.0);
    const int32_t result = CalculateClassicSectionSteps(p, s, limited);
    if (limited) {
      ASSERT_EQ(result, 1);
      EXPECT_NEAR(s->RequestedSteeringAngle, lock, 1e-9);
      PathPoint *last = Last(p);
      EXPECT_TRUE(last->StatusFlags & 0x200);
      // Stopped abeam: the target lies square to the last step.
      PathPoint *before = PrevRecord(last);
      const double step = std::atan2(last->FrontPathLocationPoint.y - before->FrontPathLocationPoint.y,
                                     last->FrontPathLocationPoint.x - before->FrontPathLocationPoint.x);
      const double to = std::atan2(target.y - last->FrontPathLocationPoint.y, target.x - last->FrontPathLocationPoint.x);
      EXPECT_NEAR(std::fabs(Wrap(to - step)), kPi / 2.0, 0.1);
      // and the target was moved onto the leading location point.
      EXPECT_EQ(Dist(s->RequestedPoint, last->FrontPathLocationPoint), 0.0);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(s->StatusFlags & kSectionFailed);
      EXPECT_EQ(Points(p), 1);
      EXPECT_EQ(s->RequestedSteeringAngle, 0.123);
    }
    DropPath(&p);
  }
}

TEST_F(SteppingTest, SteeringToATargetMeetsItsExactCircle) {
  TestVehicle car = MakeCar();
  for (const Placement &pl : kPlacements) {
    for (double want : {0.3, -0.15, 0.05}) {
      PathHeader *&p = MakePath(car);
      PathSection *s = Place(p, pl);
      Mode(s)->CalculationMode = 0;  // the steering takes its value at once
      PathPoint *start = First(p);
      const double wheelbase = Loc(start, 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
      const sPoint axle = Axle(p, start);
      const sPoint centre = Along(axle, wheelbase / std::sin(want), pl.heading + want + kPi / 2.0);
      const sPoint &l = start->FrontPathLocationPoint;
      const double r = Dist(l, centre);
      const double from = std::atan2(l.y - centre.y, l.x - centre.x);
      s->RequestedPoint = Along(centre, r, from + (want > 0 ? 1.2 : -1.2));
      const int32_t before = Points(p);
      ASSERT_EQ(CalcSteeringToTarget(p, s, 0, start, nullptr), 1);
      EXPECT_NEAR(s->RequestedSteeringAngle, want, 0.02 * std::fabs(want));
      EXPECT_EQ(Points(p), before);
      DropPath(&p);
    }
  }
}

TEST_F(SteppingTest, TargetEdgeCases) {
  TestVehicle truck = MakeRigidTruck();
  PathHeader *p = MakePath(truck);
  const Placement pl = kPlacements[2];
  PathSection *s = Place(p, pl);
  PathPoint *start = First(p);
  const sPoint &l0 = start->FrontPathLocationPoint;

  // Straight ahead: the first trial with no steering hits.
  s->RequestedPoint = Along(l0, 30.0, pl.heading);
  s->RequestedSteeringAngle = 0.2;
  ASSERT_EQ(CalcSteeringToTarget(p, s, 1, start, nullptr), 1);
  EXPECT_EQ(s->RequestedSteeringAngle, 0.0);

  // Within the drive-to error: reached at once.
  s->RequestedPoint = Along(l0, 0.5 * s->Model->MaxDriveToErrorInDU, 1.0);
  int32_t reached = 0;
  EXPECT_EQ(CheckTargetReached(nullptr, start, s, &reached, nullptr, 0), 1);
  EXPECT_EQ(reached, 1);

  // Inside the tightest turn: refused in reverse with the old steering back.
  s->RequestedPoint = Along(Along(l0, 1.0, pl.heading), 3.0, pl.heading + kPi / 2.0);
  s->RequestedSteeringAngle = 0.07;
  s->Direction = 1;
  s->RequestedPoint = Along(Along(start->RearPathLocationPoint, 1.0, pl.heading + kPi), 3.0, pl.heading + kPi / 2.0);
  int32_t limited = 0;
  EXPECT_EQ(CalcSteeringToTarget(p, s, 1, start, &limited), -1);
  EXPECT_EQ(s->RequestedSteeringAngle, 0.07);
  EXPECT_EQ(limited, 0);

  // A trial drive leaves the section and the path's points as they were.
  s->Direction = 0;
  s->RequestedSteeringAngle = 0.1;
  s->RequestedPoint = Along(l0, 12.0, pl.heading + 0.3);
  std::vector<unsigned char> bytes(sizeof(PathSection));
  std::memcpy(bytes.data(), static_cast<void *>(s), sizeof(PathSection));
  const int32_t free = p->PointPool->FreeCount;
  int32_t outcome = 0, steady = 0, left = 0;
  ASSERT_EQ(TrialDriveToTarget(p, s, 1, start, &outcome, &steady, &left), 1);
  EXPECT_EQ(std::memcmp(bytes.data(), static_cast<void *>(s), sizeof(PathSection)), 0);
  EXPECT_EQ(Points(p), 1);
  EXPECT_EQ(p->PointPool->FreeCount, free);
  EXPECT_EQ(left, 1);
  EXPECT_NE(outcome, 0);
  // Only the leading unit can drive a trial.
  s->Direction = 1;
  EXPECT_EQ(TrialDriveToTarget(p, s, 5, start, &outcome, &steady, &left), -1);
}

// A model whose step is not above 0 (or allows no steps) is refused before the first step.
TEST_F(SteppingTest, AModelThatCannotStepIsRefused) {
  TestVehicle semi = MakeTractorSemitrailer();
  const std::function<int32_t(PathHeader *, PathSection *)> calls[] = {
      [](PathHeader *p, PathSection *s) { return CalculateClassicSectionSteps(p, s, 0); },
      [](PathHeader *p, PathSection *s) {
        double remaining = 3.0;
        return TakeADraggingUnitStep(p, s, &remaining);
      },
      [](PathHeader *p, PathSection *s) { return CalcSteeringToTarget(p, s, 1, First(p), nullptr); },
  };
  for (int32_t which : {0, 1}) {
    for (const auto &call : calls) {
      PathHeader *&p = MakePath(semi);
      PathSection *s = Place(p, kPlacements[1]);
      s->RequestedLengthInDU = 5.0;
      auto *m = s->Model;
      if (which == 0) m->StorageInterval = 0;
      else m->MaxPathSectionLength = 0;
      CalculateModelValues(p, m);
      EXPECT_EQ(call(p, s), -1);
      EXPECT_TRUE(s->StatusFlags & kSectionFailed);
      EXPECT_EQ(Points(p), 1);
      DropPath(&p);
    }
  }
}

// Dragging the trailer backwards on a turn the tractor cannot steer: the step is taken again by the
// tractor (not virtual) at half the dropped step's length at its lock; the requested steering is kept.
TEST_F(SteppingTest, ADragBeyondTheLockIsRetakenByTheTractorAtItsLock) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  PathSection *s = Place(p, kPlacements[4]);
  InstantSteering(p);
  s->Direction = 1;
  const double lock = RestrictRequestedSteeringAngle(p, s->Model, nullptr, 0, 1, 0, 1, 1.0);
  for (double virtualSteering : {0.02, 1.2}) {
    s->RequestedSteeringAngle = virtualSteering;
    double remaining = 100.0;
    TakeADraggingUnitStep(p, s, &remaining);
    PathPoint *last = Last(p);
    EXPECT_EQ(s->RequestedSteeringAngle, virtualSteering);
    EXPECT_NEAR(remaining, 100.0 - last->StepLengthInDU, 1e-12);
    EXPECT_EQ(last->StatusFlags & kPointErrorBits, 0u);
    const bool retaken = virtualSteering > 1.0;
    EXPECT_EQ(last->DriveModeUsed, retaken ? 0 : 1);
    if (retaken) {
      EXPECT_NEAR(std::fabs(last->PhysicalSteeringAngle), lock, 1e-9);
      EXPECT_LE(last->StepLengthInDU, s->Model->StorageIntervalInDU);
    } else {
      EXPECT_LT(std::fabs(last->PhysicalSteeringAngle), lock);
    }
  }
}

// A semitrailer reversed by length after a turn forwards, driven by its trailer: the section has no
// target, so whatever its RequestedPoint holds (the origin of a new section, the end of the last
// calculation, any point at all) the stored path is the same; the steering asked of it stays as asked
// however the steps were retried, and recalculating it changes nothing.
TEST_F(SteppingTest, AReverseByLengthDrivenByTheTrailerIgnoresItsStaleTarget) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (const Placement &pl : {kPlacements[0], kPlacements[2]}) {
    SCOPED_TRACE(testing::Message() << "at " << pl.at.x << ", " << pl.at.y);
    // Every unit position of every stored point, after calculating with the reverse section's
    // RequestedPoint set to target (and once more when again).
    auto drive = [&](const sPoint &target, bool again) {
      PathHeader *&p = MakePath(semi);
      PathSection *forwards = Place(p, pl, 0.3);
      forwards->Command = 2;
      forwards->RequestedLengthInDU = 10.0;
      forwards->RequestedSteeringAngle = 0.3;
      PathSection *reverse = CreatePathSection(p, nullptr, nullptr);
      reverse->Command = 2;
      reverse->Direction = 1;
      reverse->RequestedLengthInDU = 6.5;
      reverse->RequestedSteeringAngle = 0.0;
      reverse->RequestedPoint = target;
      std::vector<double> out;
      if (RecalculatePath(p, forwards, 0, 0, 0, 0) != 1) return out;
      EXPECT_EQ(reverse->RequestedSteeringAngle, 0.0);
      if (again && RecalculatePath(p, forwards, 0, 0, 0, 0) != 1) return out;
      for (PathPoint *q = First(p); q; q = NextRecord(q))
        for (int32_t i = 0; i <= PathUnitCount(p); ++i) out.insert(out.end(), {Loc(q, i).Point.x, Loc(q, i).Point.y});
      DropPath(&p);
      return out;
    };
    const std::vector<double> reference = drive(pl.at, false);
    ASSERT_FALSE(reference.empty());
    const sPoint targets[] = {{0.0, 0.0, 0.0}, Along(pl.at, 30.0, pl.heading + kPi / 2.0), Along(pl.at, 12.0, pl.heading + kPi)};
    for (const sPoint &target : targets)
      for (bool again : {false, true}) {
        SCOPED_TRACE(testing::Message() << "target " << target.x << ", " << target.y << (again ? ", recalculated" : ""));
        EXPECT_EQ(drive(target, again), reference);
      }
  }
}

TEST_F(SteppingTest, TransitionCurveNeedsItsPathAndClonesIt) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[0]);
  sPLine curve;
  TransitionCurveRequest request{};
  request.Curve = &curve;
  EXPECT_EQ(CalcTransitionCurve(nullptr), -1);
  EXPECT_EQ(CalcTransitionCurve(&request), -1);
  request.Path = p;
  // Left and right turns, from a start far from the origin heading west: the curve starts at the start
  // point, steps no longer than the step length, only ever turns one way, and the path itself is left
  // as it was.
  struct Case {
    double endBearing;
    double side;  // +1 every vertex turns left, -1 right
  };
  for (const Case &c : {Case{kPi / 2.0, 1.0}, Case{-kPi / 2.0, -1.0}, Case{kPi - 0.3, 1.0}}) {
    request.StartPoint = sPoint{-4.0e5, 9.0e5, 0.0};
    request.StartHeading = kPi;
    request.EndBearing = kPi + c.endBearing;
    ASSERT_EQ(CalcTransitionCurve(&request), 1);
    std::vector<sPoint> v;
    for (sPLineVertex *x = static_cast<sPLineVertex *>(curve.Vertices.Head); x; x = x->Next) v.push_back(x->Point);
    ASSERT_GE(v.size(), 3u);
    EXPECT_EQ(Dist(v.front(), request.StartPoint), 0.0);
    EXPECT_EQ(Dist(v.back(), request.EndPoint), 0.0);
    for (size_t i = 1; i < v.size(); ++i) EXPECT_LE(Dist(v[i - 1], v[i]), 0.25 + 1e-9);
    for (size_t i = 2; i < v.size(); ++i) {
      const double cross = (v[i - 1].x - v[i - 2].x) * (v[i].y - v[i - 1].y) - (v[i - 1].y - v[i - 2].y) * (v[i].x - v[i - 1].x);
      EXPECT_GE(cross * c.side, -1e-9) << i;
    }
    EXPECT_EQ(Points(p), 1);
  }
  curve.Drop();
}

}  // namespace

namespace {

// Reversing a semitrailer with its tractor steered for the articulation that would turn the trailer
// onto the target: a target straight behind needs none and is reached (3); one to the side asks for a
// steady-state steering that, from a straight start, first folds the trailer the other way (4: the
// error grew on the first step).
TEST_F(SteppingTest, TheTrailerIsSteeredTowardsItsTarget) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (double side : {0.0, 6.0, -6.0}) {
    PathHeader *&p = MakePath(semi);
    const Placement pl = kPlacements[2];
    PathSection *s = Place(p, pl);
    InstantSteering(p);
    s->Direction = 1;
    const double step = s->Model->StorageIntervalInDU;
    const sPoint behind = Along(First(p)->RearPathLocationPoint, side == 0.0 ? step : 40.0, pl.heading + kPi);
    s->RequestedPoint = Along(behind, side, pl.heading + kPi / 2.0);
    int32_t outcome = 0;
    EXPECT_EQ(SteerTrailerTowardsTarget(p, s, step, &outcome), 1);
    EXPECT_EQ(outcome, side == 0.0 ? 3 : 4);
    EXPECT_EQ(Points(p), 2);
    if (side != 0.0) {
      // The steering asked for turns the tractor towards the target's side.
      EXPECT_GT(side * s->RequestedSteeringAngle, 0.0);
    } else {
      EXPECT_EQ(s->RequestedSteeringAngle, 0.0);
      EXPECT_LE(Dist(Last(p)->RearPathLocationPoint, s->RequestedPoint), s->Model->MaxDriveToErrorInDU);
    }
    DropPath(&p);
  }
}

}  // namespace
