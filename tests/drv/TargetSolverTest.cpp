// The target solvers: sections driven to a point (command 4), to a bearing (3) and straight (8) on the
// factory car, the rear-steered car and the tractor with semitrailer, checked against geometry worked
// out here. One table of cases; every case also checks the invariants of a run: it ends, a failed plan
// leaves the path as it was, a driven plan leaves exactly TotalSteps points after the start, and
// dropping the path gives every pooled point back.
#include "SteppingFixture.h"

#include "drv/DRV_MODEL.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_STEPCHECK.h"
#include "general/GEN_VERSION.h"

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string> gTrace;
void Collect(const char16_t *line) { gTrace.emplace_back(line); }
int32_t TraceLines(const char16_t *needle) {
  int32_t n = 0;
  for (const std::u16string &l : gTrace) n += l.find(needle) != std::u16string::npos;
  return n;
}

int32_t Points(PathHeader *p) { return CountLListElements(&p->Points); }

class TargetSolverTest : public SteppingTest {
 public:
  using SteppingTest::Axle;

 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    gTrace.clear();
    SetDebugTraceSink(&Collect);
  }
  void TearDown() override {
    SetDebugTraceSink(nullptr);
    SteppingTest::TearDown();
  }
  // Solves s and checks the invariants that hold for every run.
  int32_t Solve(PathHeader *p, PathSection *s) {
    const int32_t before = Points(p);
    const int32_t result = CalculateTargetSectionSteps(p, s, 0);
    if (s->StatusFlags & kSectionFailed) {
      if (Last(p) == s->StartPoint) {
        EXPECT_EQ(Points(p), before);
      }
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Points(p) - before, s->TotalSteps);
    }
    for (PathPoint *q = NextRecord(s->StartPoint); q; q = NextRecord(q)) EXPECT_EQ(q->Section, s);
    return result;
  }
};

// A point given in the frame of a placement: fx along its travel heading, fy to the left, from its
// start point.
sPoint InFrame(const Placement &pl, double fx, double fy) {
  return sPoint{pl.at.x + fx * std::cos(pl.heading) - fy * std::sin(pl.heading),
                pl.at.y + fx * std::sin(pl.heading) + fy * std::cos(pl.heading), 0.0};
}
// pl turned by angle about the origin.
Placement Turned(const Placement &pl, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  return Placement{sPoint{pl.at.x * c - pl.at.y * s, pl.at.x * s + pl.at.y * c, 0.0}, pl.heading + angle};
}
double Articulation(PathPoint *q) { return Wrap(PathPointUnits(q)[0].Angle - PathPointUnits(q)[1].Angle); }
// Lateral offset of p from the line through o along angle (left positive).
double Lateral(const sPoint &o, double angle, const sPoint &p) {
  return -(p.x - o.x) * std::sin(angle) + (p.y - o.y) * std::cos(angle);
}
// The centre of the circle through three points.
sPoint Circumcentre(const sPoint &a, const sPoint &b, const sPoint &c) {
  const double d = 2.0 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  return sPoint{(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d, 0.0};
}

// One case of the table: the vehicle, how the section is set up, and what the run must show.
struct Solved;
struct Case {
  const char *name;
  TestVehicle (*make)();
  int32_t direction;
  int32_t command;
  std::function<void(Solved &)> setUp;
  std::function<void(Solved &)> check;
};
// A solved section with its path.
struct Solved {
  TargetSolverTest *test;
  const Case *c;
  Placement at;
  PathHeader *path;
  PathSection *section;
  int32_t result;
  int32_t before;  // points before the section was solved
  int32_t rounds;  // plan rounds traced
  PathPoint *Last() const { return static_cast<PathPoint *>(path->Points.Tail); }
  const sPoint &End() const { return c->direction ? Last()->RearPathLocationPoint : Last()->FrontPathLocationPoint; }
  double Error() const { return Dist(End(), section->RequestedPoint); }
  double Tolerance() const { return section->Model->MaxDriveToErrorInDU; }
  bool Failed() const { return (section->StatusFlags & kSectionFailed) != 0; }
  std::vector<PathPoint *> Steps() const {
    std::vector<PathPoint *> v;
    for (PathPoint *q = section->StartPoint; q; q = NextRecord(q)) v.push_back(q);
    return v;
  }
};

void Target(Solved &r, double fx, double fy) {
  r.section->StopFlags = kStopAtTarget;
  r.section->RequestedPoint = InFrame(r.at, fx, fy);
}
void Bearing(Solved &r, double degreesLeft, double length) {
  r.section->StopFlags = kStopAtLength;
  r.section->RequestedLengthInDU = length;
  r.section->RequestedBearing = Wrap(r.at.heading + (r.c->direction ? kPi : 0.0) + degreesLeft * kDeg);
}
void ExpectReached(Solved &r) {
  EXPECT_FALSE(r.Failed()) << r.c->name;
  EXPECT_TRUE(r.Last()->StatusFlags & 0x200) << r.c->name;
  EXPECT_LE(r.Error(), r.Tolerance()) << r.c->name;
}
// Several units reversing reach a target within 10 mm: the trial straightenings that find the switch
// point settle to 0.0001 radians, which leaves millimetres at the distances of a manoeuvre.
void CoarseTarget(Solved &r) {
  r.section->Model->MaxDriveToError = 10000;
  CalculateModelValues(r.path, r.section->Model);
}

class TargetSolverTable : public TargetSolverTest {
 protected:
  // Solves c at pl; the invariants of every run are checked and the path is dropped afterwards, with
  // the pool's free count back where it was before the path existed.
  void Solve(const Case &c, const Placement &pl, const std::function<void(Solved &)> &extra = nullptr,
             std::vector<sPoint> *track = nullptr) {
    TestVehicle t = c.make();
    PathHeader *&p = MakePath(t);
    PathPointBufferHolder *pool = FindPathPointBufferHolder(PathUnitCount(p));
    // Points of the pool in use by other paths (none) and by this one.
    auto inUse = [&]() { return Count(pool->Buffers) * kPointsPerBuffer - pool->FreeCount; };
    const int32_t used = inUse() - Points(p) - 1;  // the path's points and its working point
    Solved r{this, &c, pl, p, Place(p, pl), 0, 0, 0};
    r.section->Direction = c.direction;
    r.section->Command = c.command;
    if (c.setUp) c.setUp(r);
    if (extra) extra(r);
    gTrace.clear();
    r.before = Points(p);
    r.result = TargetSolverTest::Solve(p, r.section);
    r.rounds = TraceLines(u"StartX");
    SCOPED_TRACE(c.name);
    if (c.check) c.check(r);
    // The driven path is a chain of steps whose distances grow.
    for (PathPoint *q = NextRecord(r.section->StartPoint); q; q = NextRecord(q))
      EXPECT_GT(q->DistanceFromStartofPathInDU, PrevRecord(q)->DistanceFromStartofPathInDU);
    if (track)
      for (PathPoint *q : r.Steps()) track->push_back(Loc(q, PathUnitCount(p) - 1).Point);
    DropPath(&p);
    EXPECT_EQ(inUse(), used) << c.name;
  }
};

// A reversing semitrailer's target reached, its articulation never beyond 0.66 of its limit.
void ExpectReachedHoldingTheLimit(Solved &r) {
  ExpectReached(r);
  const double limit = 0.66 * SpineVehicleUnits(r.path->SpineVehicle)[1].MaxArticulationAngle;
  EXPECT_NEAR(limit, 0.66 * 90.0 * kDeg, 1e-12);
  for (PathPoint *q : r.Steps()) EXPECT_LE(std::fabs(Articulation(q)), limit + 1e-12);
}
// Target 18 m ahead, 9 m left with a tolerance no plan can meet; location point of type `type`.
void Unreachable(Solved &r, int32_t type) {
  PathModel *m = r.section->Model;
  m->PathUnitOffsetType[0] = type;
  CalculateModelValues(r.path, m);
  Target(r, 18.0, 9.0);
  m->FirstSection = nullptr;  // keeps the tolerance set here
  m->MaxDriveToErrorInDU = 1e-12;
}
// The search ran at most `most` rounds (exactly that many with `all`) and the section drove its last
// plan: it ends where the last traced plan ended.
void ExpectLastPlan(Solved &r, int32_t most, bool all) {
  // The last plan is driven to show how close it came; the section fails when that missed the target.
  EXPECT_EQ(r.Failed(), r.Error() > r.Tolerance() + r.section->Model->StorageIntervalInDU * 1e-8) << r.Error();
  EXPECT_EQ(r.result, r.Failed() ? -1 : 1);
  EXPECT_GE(r.rounds, 2);
  EXPECT_LE(r.rounds, most);
  if (all) {
    EXPECT_EQ(r.rounds, most);
  }
  const std::u16string *line = nullptr;
  for (const std::u16string &l : gTrace)
    if (l.find(u"StartX") != std::u16string::npos) line = &l;
  ASSERT_NE(line, nullptr);
  const std::string text(line->begin(), line->end());
  double x = 0.0, y = 0.0;
  ASSERT_EQ(std::sscanf(text.c_str() + text.find(", X="), ", X=%lf, Y=%lf", &x, &y), 2);
  EXPECT_NEAR(r.End().x, x, 1e-5);
  EXPECT_NEAR(r.End().y, y, 1e-5);
}
// The articulation of largest size along the section (the steady turn's side).
double MostArticulation(Solved &r) {
  double most = 0.0;
  for (PathPoint *q : r.Steps())
    if (std::fabs(Articulation(q)) > std::fabs(most)) most = Articulation(q);
  return most;
}
void ExpectNothingDriven(Solved &r) {
  EXPECT_TRUE(r.Failed());
  EXPECT_EQ(Points(r.path), r.before);
}
// The start steering (physical and virtual) turned to degrees.
void TurnWheels(Solved &r, double degrees) {
  PathPoint *first = r.section->StartPoint;
  first->PhysicalSteeringAngle = first->VirtualSteeringAngle = degrees * kDeg;
}
// Command 8: the steered axle runs along the wheels' heading at the start.
void ExpectStraightAlongWheels(Solved &r) {
  PathPoint *first = r.section->StartPoint;
  const double heading = Wrap(r.at.heading + first->PhysicalSteeringAngle);
  const sPoint o = r.test->Axle(r.path, first);
  EXPECT_NEAR(Wrap(r.section->RequestedBearing - heading), 0.0, 1e-12);
  for (PathPoint *q : r.Steps()) {
    EXPECT_NEAR(Lateral(o, heading, r.test->Axle(r.path, q)), 0.0, 1e-8);
    const double along = (r.test->Axle(r.path, q).x - o.x) * std::cos(heading) + (r.test->Axle(r.path, q).y - o.y) * std::sin(heading);
    EXPECT_NEAR(along, q->DistanceFromStartofPathInDU - first->DistanceFromStartofPathInDU, 1e-8);
  }
}
// Overturns of a left turn: a swing to the right of at least the side overturn before the turn, both
// grips set, the grip points half the front axle's track square off its centre at a driven point,
// the side grip line along the start's wheel heading.
void ExpectOverturns(Solved &r) {
  PathSection *s = r.section;
  // The plan with its swings is driven; it ends 3.7 m short of the target (the search does not allow
  // for the swings), which fails the section.
  EXPECT_TRUE(r.Failed());
  EXPECT_GT(r.Error(), 1.0);
  EXPECT_EQ(s->RequestedDriveFlags & 12u, 12u);
  EXPECT_EQ(s->RequestedDriveFlags & 32u, 0u);
  const double start = GetSteeredUnitTravelBearing(r.path, s, s->StartPoint);
  EXPECT_NEAR(Wrap(s->RequestedSideOverturnGripLineAngle - start), 0.0, 1e-12);
  const sPoint o = s->StartPoint->FrontPathLocationPoint;
  double right = 0.0;
  for (PathPoint *q : r.Steps()) right = std::min(right, Lateral(o, start, q->FrontPathLocationPoint));
  EXPECT_LE(right, -2.0 + 1e-9);
  const double half = SpineVehicleUnits(r.path->SpineVehicle)[0].FrontAxles[1].Track / 2.0;
  for (const sPoint &grip : {s->RequestedSideOverturnGripPoint, s->RequestedForwardOverturnGripPoint}) {
    bool found = false;
    for (PathPoint *q : r.Steps()) {
      const UnitLocation &u = PathPointUnits(q)[0];
      const sPoint axle = r.test->Axle(r.path, q);
      if (std::fabs(Dist(axle, grip) - half) < 1e-9 && std::fabs(Lateral(axle, u.Angle, grip)) > half - 1e-9) found = true;
    }
    EXPECT_TRUE(found);
  }
}

// A target on the line of travel (ahead, or behind in reverse) is driven to in a straight line: no point of the run leaves that line
// by more than the tolerance, and the run is no longer than the distance and one step.
void ExpectStraightAhead(Solved &r) {
  ExpectReached(r);
  auto at = [&](PathPoint *q) { return r.c->direction ? q->RearPathLocationPoint : q->FrontPathLocationPoint; };
  const sPoint o = at(r.section->StartPoint);
  for (PathPoint *q : r.Steps()) EXPECT_LE(std::fabs(Lateral(o, r.at.heading, at(q))), r.Tolerance());
  EXPECT_LE(r.Last()->DistanceFromStartofPathInDU - r.section->StartPoint->DistanceFromStartofPathInDU,
            Dist(o, r.section->RequestedPoint) + r.section->Model->StorageIntervalInDU);
}

const Case kCases[] = {
    {"1 car forwards to a point ahead left", MakeCar, 0, 4, [](Solved &r) { Target(r, 30.0, 20.0); }, ExpectReached},
    {"1 car forwards to a point ahead right", MakeCar, 0, 4, [](Solved &r) { Target(r, 30.0, -20.0); }, ExpectReached},
    {"car forwards to a point dead ahead", MakeCar, 0, 4, [](Solved &r) { Target(r, 30.0, 0.0); }, ExpectStraightAhead},
    {"semitrailer forwards to a point dead ahead", MakeTractorSemitrailer, 0, 4, [](Solved &r) { Target(r, 30.0, 0.0); },
     ExpectStraightAhead},
    // The trailing wheels' turn onto the line and back leaves about 2 mm: the search's rounds end before
    // the 0.1 mm of the default tolerance.
    {"car reversing to a point dead behind", MakeCar, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -30.0, 0.0);
     },
     ExpectStraightAhead},
    {"semitrailer reversing to a point dead behind", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -30.0, 0.0);
     },
     ExpectStraightAhead},
    {"2 a target the first plan meets", MakeCar, 0, 4, [](Solved &r) { Target(r, 30.0, 20.0); },
     [](Solved &r) {
       ExpectReached(r);
       EXPECT_EQ(r.rounds, 1);
     }},
    {"3 car aiming its rear axle with an unreachable tolerance", MakeCar, 0, 4, [](Solved &r) { Unreachable(r, 21); },
     [](Solved &r) { ExpectLastPlan(r, 24, true); }},
    {"3 rear-steered car with an unreachable tolerance", MakeRearSteeredCar, 0, 4, [](Solved &r) { Unreachable(r, 0); },
     [](Solved &r) { ExpectLastPlan(r, 32, false); }},
    {"4 car forwards to a bearing", MakeCar, 0, 3, [](Solved &r) { Bearing(r, 120.0, 40.0); }, nullptr},
    {"4 semitrailer forwards to a bearing", MakeTractorSemitrailer, 0, 3, [](Solved &r) { Bearing(r, 120.0, 40.0); },
     nullptr},
    {"5 car reversing to a point behind left", MakeCar, 1, 4, [](Solved &r) { Target(r, -25.0, 15.0); }, ExpectReached},
    {"6 rear-steered car forwards", MakeRearSteeredCar, 0, 4, [](Solved &r) { Target(r, 30.0, 20.0); }, ExpectReached},
    {"6 rear-steered car reversing", MakeRearSteeredCar, 1, 4, [](Solved &r) { Target(r, -30.0, -20.0); }, ExpectReached},
    {"9 semitrailer reversing to a point behind left", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -40.0, 15.0);
     },
     ExpectReachedHoldingTheLimit},
    {"9 semitrailer reversing to a point behind right", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -35.0, -25.0);
     },
     ExpectReachedHoldingTheLimit},
    {"9 semitrailer reversing by bearing towards a point", MakeTractorSemitrailer, 1, 3,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -45.0, 12.0);
     },
     ExpectReachedHoldingTheLimit},
    {"12 rear-steered tractor with semitrailer reversing", MakeRearSteeredTractorSemitrailer, 1, 4,
     [](Solved &r) { Target(r, -30.0, 10.0); },
     [](Solved &r) {
       EXPECT_TRUE(r.Failed());
       EXPECT_EQ(Points(r.path), r.before);
     }},
    {"7 semitrailer reversing to the bearing it has", MakeTractorSemitrailer, 1, 3, [](Solved &r) { Bearing(r, 0.0, 20.0); },
     [](Solved &r) {
       EXPECT_FALSE(r.Failed());
       EXPECT_TRUE(r.Last()->StatusFlags & 0x400);
       const sPoint o = r.section->StartPoint->RearPathLocationPoint;
       for (PathPoint *q : r.Steps()) {
         EXPECT_NEAR(Articulation(q), 0.0, 1e-12);
         EXPECT_EQ(q->PhysicalSteeringAngle, 0.0);
         EXPECT_NEAR(Lateral(o, r.section->RequestedBearing, q->RearPathLocationPoint), 0.0, 1e-8);
       }
       EXPECT_NEAR(Dist(o, r.Last()->RearPathLocationPoint), 20.0, 1e-6);
     }},
    {"10 semitrailer that cannot straighten out of the steady turn", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       r.section->Model->MaxPathSectionLength = 10000000;
       CalculateModelValues(r.path, r.section->Model);
       Target(r, -40.0, 15.0);
     },
     [](Solved &r) {
       EXPECT_TRUE(r.Failed());
       EXPECT_TRUE(r.section->StatusFlags & 16);
       EXPECT_EQ(Points(r.path), r.before);
     }},
    {"11 semitrailer reversing with the left side asked for", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -40.0, -3.0);
       r.section->RequestedDriveFlags = 1;
     },
     [](Solved &r) {
       EXPECT_GT(MostArticulation(r), 0.2);
     }},
    {"11 semitrailer reversing with the right side asked for", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       CoarseTarget(r);
       Target(r, -40.0, 3.0);
       r.section->RequestedDriveFlags = 2;
     },
     [](Solved &r) {
       EXPECT_LT(MostArticulation(r), -0.2);
     }},
    {"12 a vehicle steered on its second unit, forwards", MakeTractorSemitrailer, 0, 4,
     [](Solved &r) {
       Target(r, 30.0, 10.0);
       r.path->SpineVehicle->SteeredSpineUnit = 1;
     },
     ExpectNothingDriven},
    {"12 a vehicle steered on its second unit, reversing", MakeTractorSemitrailer, 1, 4,
     [](Solved &r) {
       Target(r, -30.0, 10.0);
       r.path->SpineVehicle->SteeredSpineUnit = 1;
     },
     ExpectNothingDriven},
    {"13 car straight for the section's length", MakeCar, 0, 8,
     [](Solved &r) {
       r.section->Model->MaxPathSectionLength = 30000000;
       CalculateModelValues(r.path, r.section->Model);
       TurnWheels(r, 10.0);
     },
     [](Solved &r) {
       ExpectStraightAlongWheels(r);
       EXPECT_NEAR(r.section->TotalLengthInDU, 30.0, 1e-9);
     }},
    {"13 car straight for 10 m", MakeCar, 0, 8,
     [](Solved &r) {
       r.section->RequestedLengthInDU = 10.0;
       TurnWheels(r, -10.0);
     },
     [](Solved &r) {
       ExpectStraightAlongWheels(r);
       EXPECT_FALSE(r.Failed());
       EXPECT_NEAR(r.section->TotalLengthInDU, 10.0, 1e-12);
       EXPECT_EQ(Dist(r.section->RequestedPoint, r.Last()->FrontPathLocationPoint), 0.0);
     }},
    {"15 car forwards with overturns", MakeCar, 0, 4,
     [](Solved &r) {
       r.section->Model->MaxOverturnAngle = 30000;
       r.section->RequestedSideOverturnInDU = 2.0;
       r.section->RequestedForwardOverturnInDU = 1.0;
       Target(r, 40.0, 25.0);
     },
     ExpectOverturns},
    {"14 car reversing straight", MakeCar, 1, 8, [](Solved &r) { r.section->RequestedLengthInDU = 10.0; },
     [](Solved &r) {
       EXPECT_TRUE(r.Failed());
       EXPECT_EQ(Points(r.path), r.before);
       EXPECT_EQ(r.section->TotalSteps, 0);
     }},
};

// Bearing runs: the steered wheels come round to the bearing and then hold it while the steered axle
// runs along a straight line.
void ExpectOnBearing(Solved &r) {
  EXPECT_FALSE(r.Failed());
  const double bearing = r.section->RequestedBearing;
  PathPoint *from = nullptr;
  for (PathPoint *q : r.Steps())
    if (!from && std::fabs(Wrap(GetSteeredUnitTravelBearing(r.path, r.section, q) - bearing)) <= 1e-4) from = q;
  ASSERT_NE(from, nullptr);
  const sPoint o = r.test->Axle(r.path, from);
  for (PathPoint *q = from; q; q = NextRecord(q)) {
    EXPECT_LE(std::fabs(Wrap(GetSteeredUnitTravelBearing(r.path, r.section, q) - bearing)), 1e-4);
    EXPECT_NEAR(Lateral(o, bearing, r.test->Axle(r.path, q)), 0.0, 1e-8);
  }
  EXPECT_GT(Dist(o, r.test->Axle(r.path, r.Last())), 5.0);  // a straight run follows the turn
}

TEST_F(TargetSolverTable, EveryCaseAtEveryPlacement) {
  for (const Case &c : kCases)
    for (const Placement &pl : kPlacements) {
      if (std::string(c.name).find("bearing") != std::string::npos && !c.check) {
        Case withCheck = c;
        withCheck.check = ExpectOnBearing;
        Solve(withCheck, pl);
      } else {
        Solve(c, pl);
      }
    }
}

}  // namespace
namespace {

// The steady reversing turn of the semitrailer, measured on a run to a bearing 150 degrees to the left
// of its travel, which holds the turn: the centre of the circle its rear location point runs on while
// the articulation is held, that circle's radius, the held articulation and steering, and the angle
// about the centre at which the hold began.
// pivot: the centre of turn of the tractor's first held step (its cut-in point moved square to its left
// by its wheelbase over the tangent of its steering).
struct SteadyTurn {
  sPoint centre, pivot;
  double radius, articulation, steering, from;
};

const Case kSteadyBearing = {"semitrailer reversing round to a bearing", MakeTractorSemitrailer, 1, 3,
                             [](Solved &r) { Bearing(r, 150.0, 80.0); }, nullptr};

class SteadyTurnTest : public TargetSolverTable {
 protected:
  SteadyTurn Measure(const Placement &pl) {
    SteadyTurn turn{};
    Case c = kSteadyBearing;
    c.check = [&](Solved &r) {
      std::vector<PathPoint *> held, longest;
      for (PathPoint *q : r.Steps()) {
        PathPoint *before = PrevRecord(q);
        if (before && std::fabs(Articulation(q)) > 0.1 && std::fabs(Articulation(q) - Articulation(before)) < 1e-12) {
          held.push_back(q);
        } else {
          if (held.size() > longest.size()) longest = held;
          held.clear();
        }
      }
      if (held.size() > longest.size()) longest = held;
      ASSERT_GE(longest.size(), 10u);
      const sPoint &a = longest.front()->RearPathLocationPoint, &b = longest[longest.size() / 2]->RearPathLocationPoint,
                   &e = longest.back()->RearPathLocationPoint;
      turn.centre = Circumcentre(a, b, e);
      turn.radius = Dist(turn.centre, a);
      turn.articulation = Articulation(longest.back());
      turn.steering = longest.back()->PhysicalSteeringAngle;
      turn.from = std::atan2(a.y - turn.centre.y, a.x - turn.centre.x);
      const UnitLocation &u = Loc(longest.front(), 0);
      const double wheelbase = u.EFCutInPtOffset - Unit(r.path, 0).EFSteeredAxleOffset;
      turn.pivot = Along(Along(u.Point, u.EFCutInPtOffset, u.Angle), std::fabs(wheelbase) / std::tan(turn.steering),
                         u.Angle - kPi / 2.0);
      // The track's circle and the pivot agree to within the chord steps' slip.
      EXPECT_LT(Dist(turn.pivot, turn.centre), 0.01);
    };
    Solve(c, pl);
    return turn;
  }
};

TEST_F(SteadyTurnTest, TargetsOnTheSteadyTurn) {
  for (const Placement &pl : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
    const SteadyTurn turn = Measure(pl);
    // The hold turns the vehicle anticlockwise about a centre on its left.
    EXPECT_LT(turn.articulation, 0.0);
    const Case rows[] = {
        {"8 semitrailer reversing to the centre of its steady turn", MakeTractorSemitrailer, 1, 4,
         [&](Solved &r) {
           r.section->StopFlags = kStopAtTarget;
           r.section->RequestedPoint = turn.pivot;
         },
         [&](Solved &r) {
           // The turn is entered, which does not reach the centre: the section fails.
           EXPECT_TRUE(r.Failed());
           EXPECT_FALSE(r.Last()->StatusFlags & 0x200);
           EXPECT_NEAR(Articulation(r.Last()), turn.articulation, 1e-4);
           EXPECT_NEAR(r.Last()->PhysicalSteeringAngle, turn.steering, 1e-4);
         }},
        {"9 semitrailer reversing to a point inside the steered axle's circle", MakeTractorSemitrailer, 1, 4,
         [&](Solved &r) {
           CoarseTarget(r);
           r.section->StopFlags = kStopAtTarget;
           r.section->RequestedPoint = Along(turn.centre, turn.radius, turn.from + kPi / 2.0);
         },
         ExpectReachedHoldingTheLimit},
    };
    for (const Case &c : rows) Solve(c, pl);
  }
}

}  // namespace
namespace {

// The same scene turned by 90 and 37 degrees about the origin gives the same path turned.
TEST_F(TargetSolverTable, TheSamePathInATurnedScene) {
  const char *names[] = {"1 car forwards to a point ahead left", "5 car reversing to a point behind left",
                         "9 semitrailer reversing to a point behind left"};
  for (const char *name : names) {
    const Case *c = nullptr;
    for (const Case &k : kCases)
      if (std::string(k.name) == name) c = &k;
    ASSERT_NE(c, nullptr) << name;
    for (const Placement &pl : {kPlacements[0], kPlacements[3]}) {
      std::vector<sPoint> base;
      Solve(*c, pl, nullptr, &base);
      ASSERT_GT(base.size(), 10u);
      double length = 0.0;
      for (size_t i = 1; i < base.size(); ++i) length += Dist(base[i - 1], base[i]);
      for (double degrees : {90.0, 37.0}) {
        const double a = degrees * kDeg;
        std::vector<sPoint> turned;
        Solve(*c, Turned(pl, a), nullptr, &turned);
        ASSERT_EQ(turned.size(), base.size()) << name << " " << degrees;
        double worst = 0.0;
        for (size_t i = 0; i < base.size(); ++i) {
          const sPoint expected{base[i].x * std::cos(a) - base[i].y * std::sin(a),
                                base[i].x * std::sin(a) + base[i].y * std::cos(a), 0.0};
          worst = std::max(worst, Dist(expected, turned[i]));
        }
        EXPECT_LE(worst, 1e-6 * length) << name << " " << degrees;
      }
    }
  }
}

}  // namespace
namespace {

// With the record-end flag a driven section takes its end as its target; a failed one keeps its own.
TEST_F(TargetSolverTest, TheEndIsRecordedOnlyWhenTheSectionSucceeds) {
  TestVehicle car = MakeCar();
  const Placement &pl = kPlacements[3];
  // Ahead and to the left; and a point beside the car that no plan reaches.
  for (const sPoint &target : {InFrame(pl, 30.0, 20.0), sPoint{pl.at.x + 3.0, pl.at.y + 1.0, 0.0}}) {
    PathHeader *&p = MakePath(car);
    PathSection *s = Place(p, pl);
    s->Command = 4;
    s->StopFlags = kStopAtTarget;
    s->RequestedPoint = target;
    const int32_t result = CalculateTargetSectionSteps(p, s, 1);
    if (Dist(target, pl.at) > 5.0) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(Dist(s->RequestedPoint, Last(p)->FrontPathLocationPoint), 0.0);
      EXPECT_LE(Dist(target, s->RequestedPoint), s->Model->MaxDriveToErrorInDU);
    } else {
      EXPECT_EQ(result, -1);
      EXPECT_EQ(Dist(s->RequestedPoint, target), 0.0);
    }
    DropPath(&p);
  }
}

}  // namespace
namespace {

// Random targets around each placement: whatever the solver makes of them, a section answers 1 only
// with its leading location point within the tolerance of the target (and the reached bit), otherwise
// -1 with the section failed.
TEST_F(TargetSolverTable, RandomTargetsAreReachedOrFail) {
  struct Vehicle {
    const char *name;
    TestVehicle (*make)();
    int32_t direction;
    double ahead;  // the targets lie this far ahead (negative: behind), give or take half of it
  };
  const Vehicle vehicles[] = {{"car forwards", MakeCar, 0, 30.0},
                              {"car reversing", MakeCar, 1, -30.0},
                              {"semitrailer reversing", MakeTractorSemitrailer, 1, -40.0},
                              {"drawbar combination reversing", [] { return MakeDrawbarCombination(); }, 1, -40.0}};
  std::mt19937 random(71);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const Vehicle &v : vehicles) {
    int32_t reached = 0;
    for (const Placement &pl : kPlacements) {
      for (int32_t k = 0; k < 2; ++k) {
        const double fx = v.ahead * (1.0 + 0.5 * unit(random)), fy = 20.0 * unit(random);
        const Case c{v.name, v.make, v.direction, 4, [&](Solved &r) { Target(r, fx, fy); },
                     [&](Solved &r) {
                       if (r.result == 1) {
                         ++reached;
                         EXPECT_FALSE(r.Failed()) << fx << " " << fy;
                         EXPECT_LE(r.Error(), r.Tolerance() * (1.0 + 1e-6)) << fx << " " << fy;
                         EXPECT_TRUE(r.Last()->StatusFlags & 0x200) << fx << " " << fy;
                       } else {
                         EXPECT_EQ(r.result, -1);
                         EXPECT_TRUE(r.Failed()) << fx << " " << fy;
                       }
                     }};
        Solve(c, pl);
      }
    }
    if (v.direction == 0) {
      EXPECT_GT(reached, 0) << v.name;
    }
  }
}

// Targets no plan can meet, and targets that are not numbers: never a success.
TEST_F(TargetSolverTable, UnreachableOrNonFiniteTargetsFail) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  const Case cases[] = {
      {"a target 1e9 m ahead", MakeCar, 0, 4, [](Solved &r) { Target(r, 1.0e9, 10.0); }, nullptr},
      {"a target 1e9 m behind the semitrailer", MakeTractorSemitrailer, 1, 4, [](Solved &r) { Target(r, -1.0e9, 10.0); },
       nullptr},
      {"a NaN target", MakeCar, 0, 4, [=](Solved &r) { Target(r, nan, 10.0); }, nullptr},
      {"an infinite target", MakeTractorSemitrailer, 1, 4, [=](Solved &r) { Target(r, -inf, 10.0); }, nullptr},
      {"a NaN bearing", MakeCar, 0, 3, [=](Solved &r) { r.section->RequestedBearing = nan; }, nullptr},
  };
  for (const Case &c : cases) {
    Case checked = c;
    const bool finite = std::string(c.name).find("1e9") != std::string::npos;
    checked.check = [finite](Solved &r) {
      EXPECT_EQ(r.result, -1);
      EXPECT_TRUE(r.Failed());
      if (!finite) {
        EXPECT_EQ(Points(r.path), r.before) << "refused before stepping";
      }
    };
    for (const Placement &pl : {kPlacements[0], kPlacements[2]}) Solve(checked, pl);
  }
}

// Path commands with a place or angle that is not a number store nothing and drive nothing; a
// semitrailer sent reversing to a point it cannot reach (command 96 makes it a recorded target) fails
// instead of running out its section length.
TEST_F(TargetSolverTest, PathCommandsRefuseWhatCannotBeDriven) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  TestVehicle semi = MakeTractorSemitrailer();
  for (const Placement &pl : {kPlacements[0], kPlacements[3]}) {
    PathHeader *&p = MakePath(semi);
    Place(p, pl);
    PathSection *s = static_cast<PathSection *>(p->Sections.Tail);
    const sPoint kept = s->RequestedPoint;
    EXPECT_EQ(PathCommand(p, 96, 0, 0.0, nan, 1.0, 0.0, nullptr), -1);
    EXPECT_EQ(PathCommand(p, 97, 0, 0.0, 1.0, inf, 0.0, nullptr), -1);
    EXPECT_EQ(PathCommand(p, 60, 0, 0.0, 1.0, 1.0, nan, nullptr), -1);
    EXPECT_EQ(PathCommand(p, 93, 0, nan, 0.0, 0.0, 0.0, nullptr), -1);
    EXPECT_EQ(PathCommand(p, 61, 0, inf, 0.0, 0.0, 0.0, nullptr), -1);
    EXPECT_EQ(Count(p->Sections), 1);
    EXPECT_EQ(Points(p), 1);
    EXPECT_EQ(Dist(s->RequestedPoint, kept), 0.0);
    EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);

    // Reversing to a point ahead of the vehicle, 200 m off: no turn gets there within a section.
    s->Direction = 1;
    const sPoint far = InFrame(pl, 200.0, 30.0);
    EXPECT_EQ(PathCommand(p, 96, 0, 0.0, far.x, far.y, 0.0, s), -1);
    EXPECT_NE(s->StatusFlags & kSectionFailed, 0u);
    DropPath(&p);
  }
}

}  // namespace
namespace {

// A 120 m section to the bearing degreesLeft from the start heading, turning to that side.
void TurnSided(Solved &r, double degreesLeft) {
  Bearing(r, degreesLeft, 120.0);
  r.section->RequestedDriveFlags = degreesLeft > 0.0 ? 1 : 2;
}

// Turns to a bearing of half a turn and more in one section, left and right: the run turns the way and
// by the amount asked and ends on the bearing. The turn is measured independently of the engine's
// headings, by summing the changes of direction of the steered axle's chords from step to step.
TEST_F(TargetSolverTable, BearingsHalfATurnAndMoreAway) {
  const Placement starts[] = {kPlacements[0], kPlacements[2], kPlacements[3], {{-4.0e6, 9.0e5, 0.0}, kPi}};
  for (const Placement &pl : starts)
    for (const double degrees : {150.0, 180.0, 210.0, 270.0})
      for (const int32_t side : {1, -1}) {
        const double wanted = side * degrees * kDeg;
        SCOPED_TRACE(std::to_string(side * degrees) + " from " + std::to_string(pl.heading));
        const Case turn = {"car turning to a bearing", MakeCar, 0, 3,
                           [&](Solved &r) { TurnSided(r, side * degrees); },
                           [wanted](Solved &s) {
                             EXPECT_FALSE(s.Failed()) << s.section->StatusFlags;
                             const std::vector<PathPoint *> steps = s.Steps();
                             ASSERT_GT(steps.size(), 3u);
                             EXPECT_NEAR(steps.back()->DistanceFromStartofPathInDU - steps.front()->DistanceFromStartofPathInDU,
                                         120.0, 1e-6);
                             double turned = 0.0, previous = 0.0;
                             for (size_t i = 1; i < steps.size(); ++i) {
                               const sPoint a = s.test->Axle(s.path, steps[i - 1]), b = s.test->Axle(s.path, steps[i]);
                               const double chord = std::atan2(b.y - a.y, b.x - a.x);
                               if (i > 1) turned += Wrap(chord - previous);
                               previous = chord;
                             }
                             // The first chord already leaves the start heading by half a step's turn.
                             EXPECT_NEAR(turned, wanted, 2.0 * kDeg);
                             EXPECT_NEAR(Wrap(previous - s.section->RequestedBearing), 0.0, 1e-4);
                           }};
        Solve(turn, pl);
      }
}

// The semitrailer at full lock has no steady turn: its hitch runs on a circle smaller than the trailer's
// wheelbase, so the articulation grows until it passes the trailer's limit of 90 degrees some 16 m into
// the turn. A turn of 150 degrees ends before that; one of 180 degrees or more fails at the step that
// passes the limit, the steps up to it kept to show how far it came.
TEST_F(TargetSolverTable, SemitrailerAtFullLockStopsAtItsArticulationLimit) {
  for (const Placement &pl : {kPlacements[0], kPlacements[2]})
    for (const double degrees : {150.0, 180.0, 210.0})
      for (const int32_t side : {1, -1}) {
        SCOPED_TRACE(std::to_string(side * degrees) + " from " + std::to_string(pl.heading));
        const Case turn = {"semitrailer turning to a bearing", MakeTractorSemitrailer, 0, 3,
                           [&](Solved &r) { TurnSided(r, side * degrees); },
                           [degrees, side](Solved &s) {
                             const double limit = SpineVehicleUnits(s.path->SpineVehicle)[1].MaxArticulationAngle;
                             EXPECT_NEAR(limit, 90.0 * kDeg, 1e-12);
                             const std::vector<PathPoint *> steps = s.Steps();
                             ASSERT_GT(steps.size(), 3u);
                             for (size_t i = 0; i + 1 < steps.size(); ++i) EXPECT_LE(std::fabs(Articulation(steps[i])), limit);
                             if (degrees < 180.0) {
                               EXPECT_FALSE(s.Failed());
                               EXPECT_FALSE(s.Last()->StatusFlags & kPointOverArticulated);
                               return;
                             }
                             EXPECT_TRUE(s.Failed());
                             EXPECT_TRUE(s.Last()->StatusFlags & kPointOverArticulated);
                             // The tractor turns towards the trailer's side: the articulation has the turn's sign.
                             EXPECT_GT(side * Articulation(s.Last()), limit);
                             const double driven = s.Last()->DistanceFromStartofPathInDU - steps.front()->DistanceFromStartofPathInDU;
                             EXPECT_GT(driven, 15.0);
                             EXPECT_LT(driven, 17.0);
                           }};
        Solve(turn, pl);
      }
}

}  // namespace
