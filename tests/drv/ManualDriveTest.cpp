// The manual drive: when a request lengthens the last section and when it opens a new one, the steering
// a request becomes, and where the vehicle ends, checked against straight-line and circular-arc
// geometry computed here.
#include "SteppingFixture.h"

#include "clay/CLAY_SCHAR.h"
#include "drv/DRV_ClassicDrive.h"
#include "drv/DRV_STEP.h"
#include "general/GEN_POINTS.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

std::vector<std::pair<PathHeader *, int32_t>> gWrites;
int32_t RecordWrite(PathHeader *path, int32_t write) {
  gWrites.emplace_back(path, write);
  return 1;
}

constexpr double kWheelbase = 2.70;  // the factory car's, metres (the path's drawing units)

class ManualDriveTest : public SteppingTest {
 protected:
  // t's path at p with no section yet; instant steering unless asked otherwise.
  PathHeader *&Start(const TestVehicle &t, const Placement &p, bool instant = true) {
    PathHeader *&path = MakePath(t);
    PathSection *s = Place(path, p);
    ReleasePathSection(s);
    if (instant) InstantSteering(path);
    return path;
  }
  static double Step(PathHeader *p) { return static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU; }
  static double FullLock(PathHeader *p, int32_t direction) {
    const CalculatedModelMode *m = static_cast<PathModel *>(p->Models.Head)->CalculatedSteering[direction];
    return m->MaxLockAngle * m->MaximumLockFactor;
  }
};

TEST_F(ManualDriveTest, RequestsThatDoNothing) {
  TestVehicle car = MakeCar();
  PathHeader *p = Start(car, kPlacements[1]);
  EXPECT_EQ(ClassicMove(nullptr, 0, 0, 0, 0.5, 3), 1);
  for (double steps : {0.0, 1e-21, -4.0}) {
    EXPECT_EQ(ClassicMove(p, 0, 0, 0, 0.5, steps), 1);
    EXPECT_EQ(Count(p->Sections), 0);
  }
  // Values that are not finite are refused with a message, not taken as nothing to do.
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [steering, steps] : {std::pair{0.5, std::nan("")}, {0.5, inf}, {std::nan(""), 3.0}, {-inf, 3.0}}) {
    EXPECT_EQ(ClassicMove(p, 0, 0, 0, steering, steps), -1);
    EXPECT_EQ(Count(p->Sections), 0);
    EXPECT_NE(sCharLen(p->HostData.StatusText), 0);
  }
  ASSERT_EQ(ClassicMove(p, 0, 0, 1, 0.0, 2), 1);
  const int32_t points = Count(p->Points);
  Last(p)->StatusFlags |= 0x4;
  EXPECT_EQ(ClassicMove(p, 1, 0, 0, 0.5, 3), 1);
  EXPECT_EQ(Count(p->Sections), 1);
  EXPECT_EQ(Count(p->Points), points);
}

// Straight requests at every placement: the datum ends steps x step length along the heading, and a
// second request lengthens the one section.
TEST_F(ManualDriveTest, StraightRequestsLengthenOneSectionAlongTheHeading) {
  TestVehicle car = MakeCar();
  for (const Placement &at : kPlacements) {
    PathHeader *&p = Start(car, at);
    ASSERT_EQ(ClassicMove(p, 0, 0, 1, 0.7, 3), 1);
    ASSERT_EQ(ClassicMove(p, 0, 0, 1, -0.2, 2.5), 1);
    ASSERT_EQ(Count(p->Sections), 1);
    PathSection *s = PathLastSection(p);
    EXPECT_EQ(s->Command, 8);
    EXPECT_EQ(s->RequestedSteeringAngle, 0.0);
    EXPECT_DOUBLE_EQ(s->RequestedLengthInDU, 5.5 * Step(p));
    const sPoint end = Along(at.at, 5.5 * Step(p), at.heading);
    EXPECT_NEAR(Dist(Loc(Last(p), 0).Point, end), 0.0, 1e-9 * (1 + std::hypot(at.at.x, at.at.y)));
    DropPath(&p);
  }
}

// Two steering requests of 3 and 2 steps make one section of 5 steps; the datum (front axle) runs on a
// circle of radius wheelbase / sin(steering): chord 2R sin(s / 2R), heading turned by s / R.
TEST_F(ManualDriveTest, EqualSteeringLengthensAndFollowsTheArc) {
  TestVehicle car = MakeCar();
  for (const Placement &at : kPlacements) {
    for (double fraction : {0.6, -1.0}) {
      PathHeader *&p = Start(car, at);
      ASSERT_EQ(ClassicMove(p, 0, 0, 0, fraction, 3), 1);
      ASSERT_EQ(ClassicMove(p, 0, 0, 0, fraction, 2), 1);
      ASSERT_EQ(Count(p->Sections), 1);
      PathSection *s = PathLastSection(p);
      EXPECT_EQ(s->Command, 2);
      EXPECT_DOUBLE_EQ(s->RequestedLengthInDU, 5 * Step(p));
      const double delta = fraction * FullLock(p, 0);
      EXPECT_DOUBLE_EQ(s->RequestedSteeringAngle, delta);
      // The stepper's steps are chords of the arc and its steered point sits a little off the axle: the
      // arc's length and turn agree to 1e-5 m and 0.1 %; the front axle moves along its wheels, so its
      // chord leaves at the heading plus the steering plus half the turn.
      const double arc = 5 * Step(p), radius = kWheelbase / std::sin(std::fabs(delta));
      const sPoint end = Loc(Last(p), 0).Point;
      EXPECT_NEAR(Dist(at.at, end), 2 * radius * std::sin(arc / (2 * radius)), 1e-5);
      const double turned = std::remainder(Loc(Last(p), 0).Angle - Loc(First(p), 0).Angle, 2 * kPi);
      EXPECT_NEAR(turned, std::copysign(arc / radius, delta), 1e-3 * arc / radius);
      const double chordHeading = std::atan2(end.y - at.at.y, end.x - at.at.x);
      EXPECT_NEAR(std::remainder(chordHeading - (at.heading + delta + turned / 2), 2 * kPi), 0.0, 1e-4);
      DropPath(&p);
    }
  }
}

TEST_F(ManualDriveTest, WhenARequestOpensANewSection) {
  TestVehicle car = MakeCar();
  TestVehicle rear = MakeRearSteeredCar();
  struct Request {
    int32_t newSection, direction, straight;
    double steering, steps;
  };
  struct Case {
    const char *name;
    const TestVehicle *vehicle;
    Request first, second;
    int32_t sections;
    int32_t command;  // of the last section
  };
  const Case cases[] = {
      {"forward after reverse", &car, {0, 1, 0, 0.3, 2}, {0, 0, 0, 0.3, 2}, 2, 2},
      {"newSection set", &car, {0, 0, 0, 0.3, 2}, {1, 0, 0, 0.3, 2}, 2, 2},
      {"straight after steering", &car, {0, 0, 0, 0.3, 2}, {0, 0, 1, 0.3, 2}, 2, 8},
      {"straight in reverse, front steered", &car, {0, 1, 0, 0.4, 2}, {0, 1, 1, 0.4, 2}, 1, 2},
      {"straight forward, rear steered", &rear, {0, 0, 0, 0.4, 2}, {0, 0, 1, 0.4, 2}, 1, 2},
      {"straight in reverse, rear steered", &rear, {0, 1, 1, 0.4, 2}, {0, 1, 1, -0.4, 2}, 1, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PathHeader *&p = Start(*c.vehicle, kPlacements[2]);
    for (const Request &r : {c.first, c.second})
      ASSERT_EQ(ClassicMove(p, r.newSection, r.direction, r.straight, r.steering, r.steps), 1);
    EXPECT_EQ(Count(p->Sections), c.sections);
    PathSection *s = PathLastSection(p);
    EXPECT_EQ(s->Command, c.command);
    EXPECT_EQ(s->Direction, c.second.direction);
    if (c.command == 2) {
      EXPECT_DOUBLE_EQ(s->RequestedSteeringAngle, c.second.steering * FullLock(p, c.second.direction));
    }
    DropPath(&p);
  }
}

TEST_F(ManualDriveTest, SteeringFractionIsLimitedToOneAndAHalfLocksAndAQuarterTurn) {
  TestVehicle car = MakeCar();
  PathHeader *p = Start(car, kPlacements[0]);
  // Beyond the lock the stepper may refuse the section (its -1 is passed on); the request is kept.
  ClassicMove(p, 0, 0, 0, 2.0, 1);
  EXPECT_DOUBLE_EQ(PathLastSection(p)->RequestedSteeringAngle, 1.5 * FullLock(p, 0));
  PathHeader *q = Start(car, kPlacements[1]);
  static_cast<PathModel *>(q->Models.Head)->CalculatedSteering[0]->MaximumLockFactor = 3.0;
  ClassicMove(q, 0, 0, 0, -2.0, 1);
  EXPECT_EQ(PathLastSection(q)->RequestedSteeringAngle, -kPi / 2);
}

// The lengthening limits: half of MaxPathSectionSteps (integer halving) and a quarter turn of the
// steered unit since the section's start, exactly a quarter still lengthening.
TEST_F(ManualDriveTest, LengthenedOnlyBelowHalfTheStepsAndUpToAQuarterTurn) {
  TestVehicle car = MakeCar();
  for (int32_t steps : {40, 41}) {
    PathHeader *&p = Start(car, kPlacements[0]);
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, 0.1, steps), 1);
    ASSERT_EQ(PathLastSection(p)->TotalSteps, steps);
    PathLastSection(p)->Model->MaxPathSectionSteps = 83;
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, 0.1, 1), 1);
    EXPECT_EQ(Count(p->Sections), steps == 40 ? 1 : 2) << steps;
    DropPath(&p);
  }
  for (double extra : {0.0, 1e-9}) {
    // Travel due west: every unit's angle is exactly 0 at the start.
    PathHeader *&p = Start(car, {{5.0, 5.0, 0.0}, kPi});
    ASSERT_EQ(Loc(First(p), 0).Angle, 0.0);
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, 0.1, 1), 1);
    Loc(Last(p), 0).Angle = kPi / 2 + extra;
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, 0.1, 1), 1);
    EXPECT_EQ(Count(p->Sections), extra == 0.0 ? 1 : 2) << extra;
    DropPath(&p);
  }
}

// With a steering rate the wheels are still turning after one step: steering back across them opens a
// new section, a larger angle on the same side lengthens.
TEST_F(ManualDriveTest, SteeringChangeWhileTheWheelsStillTurn) {
  TestVehicle car = MakeCar();
  for (double second : {-0.5, 1.2}) {
    PathHeader *&p = Start(car, kPlacements[3], false);
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, 0.8, 1), 1);
    ASSERT_EQ(Last(p)->StatusFlags & kPointSteeringReached, 0u);
    ASSERT_LT(Last(p)->PhysicalSteeringAngle, PathLastSection(p)->RequestedSteeringAngle);
    ASSERT_EQ(ClassicMove(p, 0, 0, 0, second, 1), 1);
    EXPECT_EQ(Count(p->Sections), second < 0 ? 2 : 1) << second;
    DropPath(&p);
  }
}

TEST_F(ManualDriveTest, FirstSectionOfAPathWithOnlyItsStartPoint) {
  TestVehicle car = MakeCar();
  PathHeader *p = Start(car, kPlacements[4]);
  ASSERT_EQ(Count(p->Points), 1);
  ASSERT_EQ(ClassicMove(p, 0, 1, 0, 1.0, 2), 1);
  ASSERT_EQ(Count(p->Sections), 1);
  EXPECT_DOUBLE_EQ(PathLastSection(p)->RequestedSteeringAngle, FullLock(p, 1));
  EXPECT_EQ(PathLastSection(p)->StartPoint, First(p));
}

TEST_F(ManualDriveTest, StartAndFinishOfADrive) {
  TestVehicle car = MakeCar();
  PathHeader *p = Start(car, kPlacements[0]);
  GVSlot(block_.get(), SLOT_WritePathToDrawing) = reinterpret_cast<void *>(&RecordWrite);
  gWrites.clear();
  ASSERT_EQ(ClassicMove(p, 0, 0, 1, 0.0, 2), 1);
  CopyTosChar(__FILE__, __LINE__, &p->HostData.StatusText, u"old status");
  p->CurrentReport = reinterpret_cast<MainReport *>(&gWrites);
  p->CurrentSubReport = reinterpret_cast<SubReport_Header *>(&gWrites);
  EXPECT_EQ(ClassicDriveStart(p), 1);
  EXPECT_EQ(std::u16string(sCharPtr(p->HostData.StatusText)), u"");
  EXPECT_EQ(p->CurrentReport, nullptr);
  EXPECT_EQ(p->CurrentSubReport, nullptr);
  EXPECT_EQ(p->ManualDriveStart, PathLastSection(p));
  ASSERT_EQ(ClassicMove(p, 1, 0, 0, 0.5, 2), 1);
  EXPECT_TRUE(gWrites.empty());
  EXPECT_EQ(ClassicDriveFinish(p), 1);
  EXPECT_EQ(p->ManualDriveStart, nullptr);
  ASSERT_EQ(gWrites.size(), 1u);
  EXPECT_EQ(gWrites[0], std::make_pair(p, 1));
  EXPECT_EQ(ClassicDriveStart(nullptr), 1);
  EXPECT_EQ(ClassicDriveFinish(nullptr), 1);
}

}  // namespace
