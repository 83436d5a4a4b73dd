// Polyline following: the location point kept on straight lines and circles (checked against the
// figure itself), the connecting drive to the line's start, the cancel, and the speed search with its
// question and please-wait dialogs (host stand-ins of the test's own, recorded).
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_STATUS.h"
#include "drv/DRV_nfollow.h"
#include "platform/win/WinMessageBox.h"
#include "tests/common/RecordedHostText.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <vector>

namespace {

// The host's please-wait dialog as the test plays it: every range shown, every kill, and the cancel
// answers from a queue (empty: no cancel).
struct Dialog {
  static std::vector<int32_t> &Shown() {
    static std::vector<int32_t> v;
    return v;
  }
  static int32_t &Killed() {
    static int32_t k = 0;
    return k;
  }
  static std::deque<int32_t> &Cancels() {
    static std::deque<int32_t> q;
    return q;
  }
  static int32_t Show(HWND, const char16_t *title, const char16_t *text, int32_t range) {
    EXPECT_EQ(std::u16string(title), u"Calculating");
    EXPECT_EQ(std::u16string(text), u"Please Wait");
    Shown().push_back(range);
    return 1;
  }
  static int32_t Update(int32_t) { return 1; }
  static int32_t Kill() { return ++Killed(), 1; }
  static int32_t Cancelling() {
    if (Cancels().empty()) return 0;
    const int32_t a = Cancels().front();
    Cancels().pop_front();
    return a;
  }
};

class FollowTest : public SteppingTest {
 public:
  void SetUp() override {
    SteppingTest::SetUp();
    Dialog::Shown().clear();
    Dialog::Killed() = 0;
    Dialog::Cancels().clear();
    GVSlot(block_.get(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Show);
    GVSlot(block_.get(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Update);
    GVSlot(block_.get(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Kill);
    GVSlot(block_.get(), SLOT_HostIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&Dialog::Cancelling);
    GVSlot(block_.get(), SLOT_DisplayCADText) = reinterpret_cast<void *>(&RecordedHostText::Display);
    RecordedHostText::Lines().clear();
    // Questions are asked in a box, answered from the platform's queue.
    EnableMessageBoxes();
    block_->UIModule = reinterpret_cast<void *>(0x1);
    PlatformClearMessageBoxes();
  }
  void TearDown() override {
    block_->UIModule = nullptr;
    line_.Drop();
    SteppingTest::TearDown();
  }
  // A straight line of length from the leading location point of p's end, offset to its left.
  void StraightLine(PathHeader *p, double heading, double length, double ahead = 0.0, double left = 0.0) {
    const sPoint end = Last(p)->FrontPathLocationPoint;
    const sPoint a = Along(Along(end, ahead, heading), left, heading + kPi / 2);
    const sPoint b = Along(a, length, heading);
    line_.Add(a.x, a.y, 0.0, 0.0, 0, nullptr);
    line_.Add(b.x, b.y, 0.0, 0.0, 0, nullptr);
  }
  // Three quarters of the circle of radius r turning left from the path's end, tangent to heading;
  // its centre.
  sPoint LeftCircle(PathHeader *p, double heading, double r) {
    const sPoint end = Last(p)->FrontPathLocationPoint;
    const sPoint c = Along(end, r, heading + kPi / 2);
    for (int32_t q = 0; q <= 3; ++q) {
      const sPoint v = Along(c, r, heading - kPi / 2 + q * kPi / 2);
      line_.Add(v.x, v.y, 0.0, q < 3 ? std::tan(kPi / 8) : 0.0, 0, nullptr);
    }
    return c;
  }
  // The radius of the tightest circle of the front location point.
  static double TightestRadius(PathHeader *p) {
    const CalculatedModelMode *m = static_cast<PathModel *>(p->Models.Head)->CalculatedSteering[0];
    const double wheelbase = Loc(First(p), 0).EFCutInPtOffset - Unit(p, 0).EFSteeredAxleOffset;
    return wheelbase / std::sin(m->MaxLockAngle * m->MaximumLockFactor);
  }
  // A speed unit of metres per second for the forward direction, and the design speed v in it.
  void DesignSpeed(PathHeader *p, double v) {
    metresPerSecond_.Factor = 1.0e6;
    auto *m = static_cast<PathModel *>(p->Models.Head);
    m->SteeringAndPathUnitOffset[0].SelectedMode = 1;
    m->SteeringAndPathUnitOffset[0].SpeedUnits = &metresPerSecond_;
    m->SteeringAndPathUnitOffset[0].SpeedInUnits = v;
    CalculateModelValues(p, m);
  }
  static PathSection *LastSection(PathHeader *p) { return static_cast<PathSection *>(p->Sections.Tail); }

 public:
  // A hairpin of radius r from the path's end: 10 m straight, a half circle to the left, 10 m back.
  void Hairpin(PathHeader *p, double heading, double r) {
    const sPoint a = Last(p)->FrontPathLocationPoint;
    const sPoint b = Along(a, 10.0, heading);
    const sPoint c = Along(b, 2.0 * r, heading + kPi / 2);
    const sPoint d = Along(c, 10.0, heading + kPi);
    line_.Add(a.x, a.y, 0.0, 0.0, 0, nullptr);
    line_.Add(b.x, b.y, 0.0, 1.0, 0, nullptr);
    line_.Add(c.x, c.y, 0.0, 0.0, 0, nullptr);
    line_.Add(d.x, d.y, 0.0, 0.0, 0, nullptr);
  }
  // 10 m straight from the path's end, then 10 m turned left by angle.
  void Corner(PathHeader *p, double heading, double angle) {
    const sPoint a = Last(p)->FrontPathLocationPoint;
    const sPoint b = Along(a, 10.0, heading);
    const sPoint c = Along(b, 10.0, heading + angle);
    line_.Add(a.x, a.y, 0.0, 0.0, 0, nullptr);
    line_.Add(b.x, b.y, 0.0, 0.0, 0, nullptr);
    line_.Add(c.x, c.y, 0.0, 0.0, 0, nullptr);
  }

  sPLine line_;
  ScalingUnitDetails metresPerSecond_{};
};

TEST_F(FollowTest, AStraightLineIsFollowedWithoutSteering) {
  for (bool semi : {false, true}) {
    TestVehicle t = semi ? MakeTractorSemitrailer() : MakeCar();
    for (const Placement &pl : {kPlacements[0], kPlacements[3]}) {
      PathHeader *&p = MakePath(t);
      Place(p, pl);
      line_.Drop();
      StraightLine(p, pl.heading, 20.0);
      ASSERT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), 1);
      ASSERT_EQ(Count(p->Sections), 1) << "the line starts at the path's end: no connecting section";
      PathSection *s = LastSection(p);
      EXPECT_EQ(s->Command, 10);
      EXPECT_EQ(Dist(s->RequestedPoint, s->ControllingPLine.GetLastVertex()->Point), 0.0);
      EXPECT_GT(s->TotalSteps, 70);
      const sPoint a = line_.GetFirstVertex()->Point;
      for (PathPoint *q = First(p); q; q = NextRecord(q)) {
        EXPECT_NEAR(q->PhysicalSteeringAngle, 0.0, 1e-6);
        const sPoint &l = q->FrontPathLocationPoint;
        // Its distance from the line.
        const double off = (l.x - a.x) * -std::sin(pl.heading) + (l.y - a.y) * std::cos(pl.heading);
        EXPECT_NEAR(off, 0.0, 1e-3 * 0.25);
      }
      DropPath(&p);
    }
  }
}

TEST_F(FollowTest, ACircleIsFollowedOnIt) {
  for (bool semi : {false, true}) {
    TestVehicle t = semi ? MakeTractorSemitrailer() : MakeCar();
    const Placement pl = kPlacements[1];
    PathHeader *&p = MakePath(t);
    Place(p, pl);
    InstantSteering(p);
    const double r = 3.0 * TightestRadius(p);
    const sPoint c = LeftCircle(p, pl.heading, r);
    ASSERT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), 1) << semi;
    PathSection *s = LastSection(p);
    // Three quarters of the circle less the last vertex or two.
    EXPECT_GT(s->TotalSteps, int32_t(1.5 * kPi * r / 0.25) - 4);
    for (PathPoint *q = First(p); q; q = NextRecord(q)) {
      EXPECT_NEAR(Dist(q->FrontPathLocationPoint, c), r, 1e-3 * 0.25);
      EXPECT_GT(q->PhysicalSteeringAngle, -1e-9) << "a left circle steers left";
    }
    EXPECT_EQ(Last(p)->StatusFlags & kPointErrorBits, 0u);
    DropPath(&p);
    line_.Drop();
  }
}

TEST_F(FollowTest, ALineAwayFromThePathsEndIsReachedFirst) {
  TestVehicle car = MakeCar();
  const Placement pl = kPlacements[2];
  struct Case {
    const char *name;
    double ahead, left;
    int32_t sections;
  } cases[] = {
      {"within s / 50 of the end", 0.0, 0.004, 1},
      {"5 ahead", 5.0, 0.0, 2},
  };
  for (const Case &c : cases) {
    PathHeader *&p = MakePath(car);
    Place(p, pl);
    line_.Drop();
    StraightLine(p, pl.heading, 10.0, c.ahead, c.left);
    ASSERT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), 1) << c.name;
    ASSERT_EQ(Count(p->Sections), c.sections) << c.name;
    if (c.sections == 2) {
      EXPECT_EQ(static_cast<PathSection *>(p->Sections.Head)->Command, 1) << "drive to a point";
    }
    EXPECT_EQ(LastSection(p)->Command, 10) << c.name;
    // The walk ends with fewer than two list vertices ahead: within a step or two of the line's end.
    const sPoint &l = Last(p)->FrontPathLocationPoint, &a = line_.GetFirstVertex()->Point;
    const double along = (l.x - a.x) * std::cos(pl.heading) + (l.y - a.y) * std::sin(pl.heading);
    EXPECT_GT(along, 10.0 - 2.0 * 0.25 - 1e-9) << c.name;
    EXPECT_LE(along, 10.0) << c.name;
    EXPECT_NEAR(Dist(l, Along(a, along, pl.heading)), 0.0, 1e-3 * 0.25) << c.name;
    DropPath(&p);
  }
}

TEST_F(FollowTest, ACancelKeepsTheStepsDone) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[0]);
  StraightLine(p, 0.0, 40.0);
  Dialog::Cancels() = {1};  // asked at the 64th arc
  EXPECT_EQ(FollowsPLine(p, 0, 0, 0, 0, &line_), 1);
  const int32_t n = LastSection(p)->ControllingPLine.Vertexes();
  EXPECT_EQ(Dialog::Shown(), std::vector<int32_t>{n});
  EXPECT_EQ(Dialog::Killed(), 1);
  EXPECT_GT(LastSection(p)->TotalSteps, 50);
  EXPECT_LT(LastSection(p)->TotalSteps, 80);
  EXPECT_NEAR(Last(p)->FrontPathLocationPoint.y, 0.0, 1e-3 * 0.25);
  EXPECT_TRUE(PlatformMessageBoxes().empty());
}

TEST_F(FollowTest, AFollowPtsListIsFollowedAsItsPolyline) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  Place(p, kPlacements[2]);
  StraightLine(p, kPi, 12.0);
  LinkedList list{};
  for (sPLineVertex *v = line_.GetFirstVertex(); v; v = v->Next) {
    auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
    f->Point = v->Point;
    AddToLList(f, &list);
  }
  EXPECT_EQ(FollowPtsAlongsPLine(p, 0, 0, static_cast<FollowPts *>(list.Head)), 1);
  while (auto *f = static_cast<FollowPts *>(list.Head)) {
    RemoveFromList(f);
    RELEASE_RECORD(f);
  }
  EXPECT_EQ(LastSection(p)->Command, 10);
  EXPECT_EQ(Dialog::Shown(), std::vector<int32_t>{LastSection(p)->ControllingPLine.Vertexes()}) << "not silent";
  EXPECT_NEAR(Last(p)->FrontPathLocationPoint.y, 7.0e5, 1e-3 * 0.25);
  EXPECT_LT(Last(p)->FrontPathLocationPoint.x, -3.0e5 - 11.0);
  EXPECT_EQ(FollowPtsAlongsPLine(p, 0, 0, nullptr), -1);
}

// Distance in plan from q to the polyline line (straight segments and bulged arcs), worked here.
double DistanceToLine(const sPLine &line, const sPoint &q) {
  double best = 1e300;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &a = v->Point, &b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, l = std::hypot(dx, dy);
    if (v->Bulge == 0.0) {
      const double t = std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / (l * l), 0.0, 1.0);
      best = std::min(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
      continue;
    }
    // The arc: included angle 4 atan(bulge), centre on the chord's normal.
    const double theta = 4.0 * std::atan(v->Bulge), r = l / (2.0 * std::sin(theta / 2.0));
    const double h = r * std::cos(theta / 2.0);
    const sPoint c{(a.x + b.x) / 2.0 - dy / l * h, (a.y + b.y) / 2.0 + dx / l * h, 0.0};
    const double from = std::atan2(a.y - c.y, a.x - c.x), at = std::atan2(q.y - c.y, q.x - c.x);
    const double sweep = Wrap(at - from);
    const bool on = theta > 0.0 ? (sweep >= 0.0 ? sweep : sweep + 2.0 * kPi) <= theta
                                : (sweep <= 0.0 ? sweep : sweep - 2.0 * kPi) >= theta;
    best = std::min({best, on ? std::fabs(Dist(q, c) - std::fabs(r)) : 1e300, Dist(q, a), Dist(q, b)});
  }
  return best;
}

// Whatever a follow answers, a success means the location point stayed on the line: within a tenth of
// a step of it at every point of the follow section.
void ExpectOnLineWhenFollowed(PathHeader *p, const sPLine &line, int32_t result, const char *name) {
  auto *s = static_cast<PathSection *>(p->Sections.Tail);
  if (result != 1) {
    EXPECT_NE(s->StatusFlags & kSectionFailed, 0u) << name;
    return;
  }
  EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u) << name;
  const double tolerance = s->Model->StorageIntervalInDU / 10.0;
  for (PathPoint *q = NextRecord(s->StartPoint); q; q = NextRecord(q))
    ASSERT_LE(DistanceToLine(line, s->Direction ? q->RearPathLocationPoint : q->FrontPathLocationPoint), tolerance)
        << name << " at " << q->DistanceFromStartofPathInDU;
}

// Lines tighter than the vehicle can hold: each follow fails with -1, an error bit on the last point and
// an error in the path's status text.
TEST_F(FollowTest, ALineTooTightForTheVehicleFails) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
    std::function<void(FollowTest &, PathHeader *, const Placement &)> line;
  };
  const Case cases[] = {
      {"car on a circle of 4 m", MakeCar, [](FollowTest &t, PathHeader *p, const Placement &pl) { t.LeftCircle(p, pl.heading, 4.0); }},
      {"truck on a hairpin of 6 m", [] { return MakeRigidTruck(); },
       [](FollowTest &t, PathHeader *p, const Placement &pl) { t.Hairpin(p, pl.heading, 6.0); }},
      {"truck on a hairpin of 1 m", [] { return MakeRigidTruck(); },
       [](FollowTest &t, PathHeader *p, const Placement &pl) { t.Hairpin(p, pl.heading, 1.0); }},
      {"car on a 180-degree kink", MakeCar,
       [](FollowTest &t, PathHeader *p, const Placement &pl) { t.Corner(p, pl.heading, kPi); }},
      {"car on a right-angle corner", MakeCar,
       [](FollowTest &t, PathHeader *p, const Placement &pl) { t.Corner(p, pl.heading, kPi / 2.0); }},
  };
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    for (const Placement &pl : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
      PathHeader *&p = MakePath(t);
      Place(p, pl);
      line_.Drop();
      c.line(*this, p, pl);
      const int32_t result = FollowsPLine(p, 1, 0, 0, 0, &line_);
      EXPECT_EQ(result, -1) << c.name;
      EXPECT_NE(Last(p)->StatusFlags & kPointErrorBits, 0u) << c.name;
      SetPathStatusText(p, 0);
      EXPECT_NE(std::u16string(sCharPtr(p->HostData.StatusText)).find(u"Error - "), std::u16string::npos) << c.name;
      ExpectOnLineWhenFollowed(p, line_, result, c.name);
      DropPath(&p);
    }
  }
}

// Lines the vehicles can hold are followed and stay on the line, limits on or off.
TEST_F(FollowTest, ALineTheVehicleCanHoldIsFollowedOnIt) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
    double radius;  // of the circle; 0: a corner of 30 degrees, eased by the resampling
  };
  const Case cases[] = {{"car on 8 m", MakeCar, 8.0}, {"truck on 15 m", [] { return MakeRigidTruck(); }, 15.0},
                        {"semitrailer on 20 m", MakeTractorSemitrailer, 20.0}};
  for (const Case &c : cases) {
    TestVehicle t = c.make();
    for (const Placement &pl : kPlacements) {
      PathHeader *&p = MakePath(t);
      Place(p, pl);
      InstantSteering(p);
      line_.Drop();
      LeftCircle(p, pl.heading, c.radius);
      const int32_t result = FollowsPLine(p, 1, 1, 0, 0, &line_);
      EXPECT_EQ(result, 1) << c.name;
      ExpectOnLineWhenFollowed(p, line_, result, c.name);
      DropPath(&p);
    }
  }
}

// A line with a coordinate or bulge that is not finite is refused before anything is stored.
TEST_F(FollowTest, ALineThatIsNotFiniteIsRefused) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  struct Case {
    const char *name;
    int32_t vertex;  // 0 first, 1 second
    double x, bulge;
  } cases[] = {{"NaN x", 1, nan, 0.0}, {"NaN bulge", 1, 10.0, nan}, {"infinite x", 1, inf, 0.0}, {"NaN first vertex", 0, nan, 0.0}};
  TestVehicle car = MakeCar();
  for (const Case &c : cases) {
    PathHeader *&p = MakePath(car);
    Place(p, kPlacements[1]);
    line_.Drop();
    StraightLine(p, kPlacements[1].heading, 10.0);
    const sPoint end = line_.GetLastVertex()->Point;
    line_.Add(end.x + 5.0, end.y, 0.0, 0.0, 0, nullptr);
    sPLineVertex *v = c.vertex ? line_.GetFirstVertex()->Next : line_.GetFirstVertex();
    v->Point.x = c.x;
    v->Bulge = c.bulge;
    EXPECT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), -1) << c.name;
    EXPECT_EQ(Count(p->Sections), 1) << c.name;
    EXPECT_EQ(CountLListElements(&p->Points), 1) << c.name;
    DropPath(&p);
  }
}

// A follow has a step budget of its own (200 section lengths of steps, 50 km at 0.25 m steps and 250 m
// sections): lines longer than it, by as little as 10 m, are refused at once with the text of a section
// too long; a 25 km route drives. (A line of exactly the budget drives: the follow table's 50 km line.)
TEST_F(FollowTest, AFollowIsBoundedButDrivesALongRoute) {
  TestVehicle car = MakeCar();
  struct Case {
    const char *name;
    double length, bulge;
    int32_t result;
  } cases[] = {{"1e6 m", 1.0e6, 0.0, -1}, {"1e12 m", 1.0e12, 0.0, -1}, {"bulge 1e9 on 10 m", 10.0, 1.0e9, -1},
               {"50,010 m", 50010.0, 0.0, -1}, {"25 km", 25000.0, 0.0, 1}};
  for (const Case &c : cases) {
    PathHeader *&p = MakePath(car);
    Place(p, kPlacements[3]);
    const PathModel *m = static_cast<PathModel *>(p->Models.Head);
    ASSERT_EQ(std::min(200 * m->MaxPathSectionSteps, 500000) * m->StorageIntervalInDU, 50000.0);
    line_.Drop();
    StraightLine(p, kPlacements[3].heading, c.length);
    line_.GetFirstVertex()->Bulge = c.bulge;
    RecordedHostText::Lines().clear();
    EXPECT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), c.result) << c.name;
    if (c.result == -1) {
      EXPECT_EQ(Count(p->Sections), 1) << c.name;
      EXPECT_EQ(CountLListElements(&p->Points), 1) << c.name;
      ASSERT_FALSE(RecordedHostText::Lines().empty()) << c.name;
      EXPECT_EQ(RecordedHostText::Lines().back(), u"Error - Section too long") << c.name;
    } else {
      EXPECT_GT(LastSection(p)->TotalLengthInDU, c.length - 1.0) << c.name;
      EXPECT_EQ(Last(p)->StatusFlags & kPointErrorBits, 0u);
    }
    DropPath(&p);
  }
}

// Started straight, a semitrailer reversing 500 m along a straight line in 0.05 m steps keeps its wheels
// straight and its speed at every heading (no alternating steering that trips the rate check).
TEST_F(FollowTest, AStraightReverseKeepsTheWheelsStraightAtEveryHeading) {
  TestVehicle semi = MakeTractorSemitrailer();
  std::vector<Placement> places(std::begin(kPlacements), std::end(kPlacements));
  places.push_back(Placement{{1.0e6, 1.0e6, 0.0}, 137.0 * kDeg});
  for (const Placement &pl : places) {
    PathHeader *&p = MakePath(semi);
    auto *m = static_cast<PathModel *>(p->Models.Head);
    m->StorageInterval = 50000;
    m->MaxPathSectionLength = 1000000000;
    Place(p, pl);
    // Reversing, the trailer's rear end follows the line (it leads; a followed kingpin would trail
    // and jackknife, as a real one does).
    m->PathUnitOffsetType[1] = 20;
    m->SteeringAndPathUnitOffset[1].SpeedInUnits = 2.5e6;
    CalculateModelValues(p, m);
    CalculateSpinePointsFromAngles(p, First(p), 1);
    // The line runs backwards from the trailer's rear location point.
    const sPoint from = Last(p)->RearPathLocationPoint;
    const sPoint to = Along(from, 500.0, pl.heading + kPi);
    line_.Drop();
    line_.Add(from.x, from.y, 0.0, 0.0, 0, nullptr);
    line_.Add(to.x, to.y, 0.0, 0.0, 0, nullptr);
    ASSERT_EQ(FollowsPLine(p, 1, 0, 1, 0, &line_), 1) << pl.heading;
    ASSERT_EQ(Count(p->Models), 1) << pl.heading;
    EXPECT_EQ(m->SteeringAndPathUnitOffset[1].SpeedInUnits, 2.5e6) << pl.heading;
    double most = 0.0;
    for (PathPoint *q = First(p); q; q = NextRecord(q)) most = std::max(most, std::fabs(q->PhysicalSteeringAngle));
    EXPECT_LT(most, 1e-3) << pl.heading;
    EXPECT_GT(LastSection(p)->TotalLengthInDU, 499.0) << pl.heading;
    DropPath(&p);
  }
}

TEST_F(FollowTest, KeptSpeedIsTruncatedToHundredths) {
  struct Case {
    double lo, kept;
  } cases[] = {{12.30, 12.29}, {12.306, 12.30}, {7.0, 6.99}, {0.004, 0.0}};
  for (const Case &c : cases) EXPECT_NEAR(KeptFollowSpeed(c.lo), c.kept, 1e-12) << c.lo;
}

// A car with a design speed of 10 m/s on a line that turns abruptly into a circle of three times its
// tightest radius: the wheels cannot turn fast enough at 10, but can well below it.
class SpeedSearchTest : public FollowTest {
 protected:
  // The line starts start ahead of the path's end.
  PathHeader *Curve(double start = 0.0) {
    PathHeader *p = MakePath(car_);
    Place(p, kPlacements[0]);
    DesignSpeed(p, 10.0);
    const double r = 3.0 * TightestRadius(p);
    line_.Drop();
    line_.Add(start, 0.0, 0.0, 0.0, 0, nullptr);
    const sPoint c{5.0, r, 0.0};
    for (int32_t q = 0; q <= 2; ++q) {
      const sPoint v = Along(c, r, -kPi / 2 + q * kPi / 2);
      line_.Add(v.x, v.y, 0.0, q < 2 ? std::tan(kPi / 8) : 0.0, 0, nullptr);
    }
    return p;
  }
  // Steps the follow section again at speed v (silently): its result.
  int32_t FollowAt(PathHeader *p, double v) {
    return FollowSectionWithSpeed(p, 0, LastSection(p), 0, 1, 0, v, 0, nullptr);
  }
  TestVehicle car_ = MakeCar();
};

TEST_F(SpeedSearchTest, AnsweredYesTheFastestFollowableSpeedIsKept) {
  PathHeader *p = Curve();
  PlatformQueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(FollowsPLine(p, 0, 0, 0, 0, &line_), 1);
  ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
  EXPECT_NE(PlatformMessageBoxes()[0].text.find(u"Follow has been unable to track the selected line closely"), std::u16string::npos);
  const int32_t n = LastSection(p)->ControllingPLine.Vertexes();
  // 10, 5, ... down to 10 / 2048 are at least 0.0025: k = 13, 14 rounds.
  EXPECT_EQ(Dialog::Shown(), (std::vector<int32_t>{n, 14 * n}));
  EXPECT_EQ(Dialog::Killed(), 2);
  const PathModel *m = LastSection(p)->Model;
  const double kept = m->SteeringAndPathUnitOffset[0].SpeedInUnits;
  EXPECT_EQ(m->SteeringAndPathUnitOffset[0].SelectedMode, 1);
  EXPECT_GT(kept, 0.0);
  EXPECT_LT(kept, 10.0);
  EXPECT_NEAR(kept * 100.0, std::round(kept * 100.0), 1e-9) << "whole hundredths";
  EXPECT_EQ(Last(p)->StatusFlags & kPointErrorBits, 0u);
  // The last success lies within 10 / 2^14 below the true limit, and the kept speed 0.005 to 0.015
  // below the last success: 0.02 more is too fast, the kept speed itself is not.
  EXPECT_EQ(FollowAt(p, kept + 0.02), -1);
  EXPECT_EQ(FollowAt(p, kept), 1);
}

TEST_F(SpeedSearchTest, AnsweredNoOrSilent) {
  PathHeader *p = Curve();
  PlatformQueueMessageBoxAnswer(IDNO);
  EXPECT_EQ(FollowsPLine(p, 0, 0, 0, 0, &line_), -1);
  EXPECT_EQ(PlatformMessageBoxes().size(), 1u);
  EXPECT_EQ(Dialog::Shown().size(), 1u) << "no search";
  EXPECT_NE(Last(p)->StatusFlags & kPointTurnedTooFast, 0u) << "the failed follow stays";
  EXPECT_NE(LastSection(p)->StatusFlags & kSectionFailed, 0u);
  EXPECT_EQ(LastSection(p)->Model->SteeringAndPathUnitOffset[0].SpeedInUnits, 10.0);

  PathHeader *q = Curve();
  EXPECT_EQ(FollowsPLine(q, 1, 0, 0, 0, &line_), 1);
  EXPECT_EQ(PlatformMessageBoxes().size(), 1u) << "silent: no question";
  EXPECT_EQ(Dialog::Shown().size(), 1u) << "silent: no dialog";
  EXPECT_LT(LastSection(q)->Model->SteeringAndPathUnitOffset[0].SpeedInUnits, 10.0);
}

TEST_F(SpeedSearchTest, TheSearchGivesTheFollowSectionAModelOfItsOwn) {
  PathHeader *p = Curve(2.0);
  EXPECT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), 1);
  ASSERT_EQ(Count(p->Sections), 2);
  ASSERT_EQ(Count(p->Models), 2);
  auto *first = static_cast<PathModel *>(p->Models.Head), *own = static_cast<PathModel *>(p->Models.Tail);
  PathSection *drive = static_cast<PathSection *>(p->Sections.Head), *follow = LastSection(p);
  EXPECT_EQ(drive->Model, first);
  EXPECT_EQ(first->SteeringAndPathUnitOffset[0].SpeedInUnits, 10.0) << "the drive keeps its speed";
  EXPECT_EQ(follow->Model, own);
  EXPECT_EQ(own->FirstSection, follow);
  EXPECT_LT(own->SteeringAndPathUnitOffset[0].SpeedInUnits, 10.0);
  EXPECT_EQ(std::string(own->Header.SourceFile), "drv/DRV_PATH");
}

TEST_F(SpeedSearchTest, ASearchThatNeverSucceedsKeepsTheFailure) {
  PathHeader *p = Curve();
  // Wheels that take days from lock to lock: too slow even at the search's slowest trial.
  Unit(p, 0).LtoLTime[0] = 1.0e6;
  CalculateModelValues(p, static_cast<PathModel *>(p->Models.Head));
  EXPECT_EQ(FollowsPLine(p, 1, 0, 0, 0, &line_), -1);
  const PathModel *m = LastSection(p)->Model;
  EXPECT_EQ(m->SteeringAndPathUnitOffset[0].SpeedInUnits, 10.0);
  EXPECT_EQ(m->SteeringAndPathUnitOffset[0].SelectedMode, 1);
  EXPECT_NE(Last(p)->StatusFlags & kPointTurnedTooFast, 0u);
  EXPECT_NE(LastSection(p)->StatusFlags & kSectionFailed, 0u);
}

}  // namespace
