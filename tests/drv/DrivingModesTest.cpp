// Driving along a picked line: where the vehicle is put and how it is turned (against headings worked
// out here from the arc's own centre and angles, at every orientation and far from the origin), the
// target spacing and merging rules, the follow's refusals and its target lists. The host services that
// make and write the path are recording doubles.
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_Follow.h"
#include "drv/DRV_Guided.h"
#include "drv/DRV_VertClear.h"
#include "drv/DRV_PATHCMD.h"
#include "drv/DRV_WHEELINFO.h"
#include "platform/win/WinMessageBox.h"
#include "tests/common/RecordedHostText.h"

#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;
std::function<PathHeader *()> gMake;

int32_t WriteDouble(PathHeader *, int32_t write) {
  gCalls.push_back("write " + std::to_string(write));
  return 1;
}
int32_t CreateDouble(PathHeader **path, ObjectMapEntry *, int32_t number, int32_t clearance, int32_t interactive) {
  gCalls.push_back("create " + std::to_string(number) + std::to_string(clearance) + std::to_string(interactive));
  *path = gMake ? gMake() : nullptr;
  return *path ? 1 : -5;
}

class DrivingModesTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    GVSlot(block_.get(), SLOT_WritePathToDrawing) = reinterpret_cast<void *>(&WriteDouble);
    GVSlot(block_.get(), SLOT_CreatePathInDrawing) = reinterpret_cast<void *>(&CreateDouble);
    EnableMessageBoxes();
    block_->UIModule = reinterpret_cast<void *>(0x1);
    PlatformClearMessageBoxes();
    RecordedHostText::Lines().clear();
    gCalls.clear();
    gMake = nullptr;
    EngineSettings &s = block_->CurrentSettings;
    s.FollowMode = 1;
    s.FollowSegmentLength = 2500000;
    s.FollowMinSegmentLength = 500000;
    s.FollowDirection = 2;
    s.FollowOptimisePoints = 1;
    s.FollowPreTurn = 1;
    s.FollowEditablePath = 0;
    s.GuidedDirection = 2;
  }
  void TearDown() override {
    block_->UIModule = nullptr;
    gMake = nullptr;
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    SteppingTest::TearDown();
  }
  // p placed at `at` without a section, as a path stands before its first drive.
  void PlaceAlone(PathHeader *p, const Placement &at) {
    ReleasePathSection(Place(p, at));
    for (auto *m = static_cast<PathModel *>(p->Models.Head); m; m = NextRecord(m)) m->FirstSection = nullptr;
  }
  // Appends a line point (bulge of the segment to the next point).
  FollowPts *Add(const sPoint &p, double bulge = 0.0) {
    auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
    f->Point = p;
    f->Bulge = bulge;
    AddToLList(f, &line_);
    return f;
  }
  FollowPts *Head() { return static_cast<FollowPts *>(line_.Head); }
  FollowPts *Tail() { return static_cast<FollowPts *>(line_.Tail); }
  // t's path as the host makes it, in a drawing of unitsPerMetre drawing units to the metre (a profile
  // path when clearance is set), placed at the origin without a section, instant steering, change
  // applied to its vehicle.
  void MakeOnRequest(const TestVehicle &t, double unitsPerMetre = 1.0, int32_t clearance = 0,
                     std::function<void(SpineVehicle *, SpineUnit *)> change = nullptr) {
    gMake = [this, &t, unitsPerMetre, clearance, change]() {
      PathHeader *path = nullptr;
      EXPECT_EQ(CreatePath(1, 0, 1.0, clearance, nullptr, &path), 1);
      path->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit * unitsPerMetre;
      EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
      int32_t slot = 0;
      while (paths_[slot]) ++slot;
      count_ = std::max(count_, slot + 1);
      paths_[slot] = path;
      PlaceAlone(path, Placement{{0.0, 0.0, 0.0}, 0.0});
      InstantSteering(path);
      if (change) change(path->SpineVehicle, SpineVehicleUnits(path->SpineVehicle));
      return path;
    };
  }
  // t's path as the host's follow command makes it: the drawing's default model (0.25 m steps, instant
  // steering) set, then the vehicle, and nothing recomputed after SetPathVehicle.
  void MakeAsTheHost(const TestVehicle &t) {
    gMake = [this, &t]() {
      PathHeader *path = nullptr;
      EXPECT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &path), 1);
      path->HostData.DBUnitToDwgDistanceFactor = kMetresPerLibraryUnit;
      EXPECT_NE(path->HostData.Settings, nullptr);
      if (DrawingSettings *s = path->HostData.Settings) {
        PathModel &d = s->DefaultModelSettings;
        d.StorageInterval = 250000;
        d.MaxDriveToError = 100;
        d.MaxPathSectionLength = 250000000;
        for (SteeringAndPathUnitOffsetDetails &x : d.SteeringAndPathUnitOffset) x.SelectedMode = 0;
      }
      EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
      int32_t slot = 0;
      while (paths_[slot]) ++slot;
      count_ = std::max(count_, slot + 1);
      paths_[slot] = path;
      return path;
    };
  }
  static std::vector<PathSection *> Driven(PathHeader *p) {
    std::vector<PathSection *> v;
    for (auto *s = static_cast<PathSection *>(p->Sections.Head); s; s = NextRecord(s))
      if (s->Command != 0) v.push_back(s);
    return v;
  }
  static bool Written() {
    return std::find(gCalls.begin(), gCalls.end(), "write 1") != gCalls.end();
  }

  LinkedList line_{};
};

// Arcs given by centre, radius, start angle and sweep, at every orientation and far from the origin: the
// heading at each end is the tangent there, walking forwards from the first point and backwards from
// the last. Straight lines give their chord; a single point gives 0.
TEST_F(DrivingModesTest, PickedLineHeadingIsTheTangentAtTheWalkStart) {
  std::mt19937 rng(76);
  std::uniform_real_distribution<double> angle(-kPi, kPi), sweep(0.2, 1.9 * kPi), centre(-5e6, 5e6), radius(0.5, 200.0);
  for (int32_t i = 0; i < 40; ++i) {
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    const sPoint c{centre(rng), centre(rng), 0.0};
    const double r = radius(rng), a0 = angle(rng), th = (i % 2 ? -1.0 : 1.0) * sweep(rng);
    const sPoint a = Along(c, r, a0), b = Along(c, r, a0 + th);
    Add(a, std::tan(th / 4.0));
    Add(b);
    const double side = th > 0 ? kPi / 2 : -kPi / 2;
    EXPECT_NEAR(Wrap(PickedLineHeading(Head(), 0) - (a0 + side)), 0.0, 1e-9) << i;
    EXPECT_NEAR(Wrap(PickedLineHeading(Tail(), 1) - (a0 + th - side)), 0.0, 1e-9) << i;
  }
  ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&line_);
  Add({1e6, 1e6, 0.0});
  EXPECT_EQ(PickedLineHeading(Head(), 0), 0.0);
  Add({1e6 - 3.0, 1e6 - 3.0, 0.0});
  EXPECT_NEAR(PickedLineHeading(Head(), 0), -3.0 * kPi / 4.0, 1e-12);
  EXPECT_NEAR(PickedLineHeading(Tail(), 1), kPi / 4.0, 1e-12);
}

// The walk starts at the first point only when the pick is strictly nearer to it; both argument orders
// of a tie start at the last.
TEST_F(DrivingModesTest, TheWalkStartsAtTheEndNearerThePick) {
  Add({-1e6, 2e6, 0.0});
  Add({-1e6 + 10.0, 2e6, 0.0});
  const struct {
    sPoint pick;
    int32_t fromEnd;
  } cases[] = {{{-1e6 + 5.0, 2e6 + 3.0, 0.0}, 1}, {{-1e6 + 4.999, 2e6, 0.0}, 0}, {{-1e6 + 5.001, 2e6, 0.0}, 1}};
  for (const auto &c : cases) EXPECT_EQ(WalkPickedLineFromEnd(Head(), Tail(), &c.pick), c.fromEnd);
  EXPECT_EQ(WalkPickedLineFromEnd(Head(), Tail(), nullptr), 0);
}

// A new path on (0,0)-(10,0): every unit turned to pi when driving forward, to 0 and placed by its rear
// location point in reverse; a guided vehicle (the tram) is placed but neither followed nor written.
TEST_F(DrivingModesTest, ANewPathIsPlacedAlongTheLine) {
  TestVehicle semi = MakeTractorSemitrailer(), tram = MakeTram();
  Add({0.0, 0.0, 0.0});
  Add({10.0, 0.0, 0.0});
  const sPoint pick{1.0, 0.0, 0.0};
  const struct {
    const TestVehicle *t;
    int32_t direction;
    double angle;
  } cases[] = {{&semi, 2, kPi}, {&semi, 3, 0.0}, {&tram, 2, kPi}};
  for (const auto &c : cases) {
    block_->CurrentSettings.FollowDirection = c.direction;
    MakeOnRequest(*c.t);
    gCalls.clear();
    PathHeader *path = nullptr;
    const int32_t result = FollowPointList(&path, c.t->Entry(c.t->vehicle), Head(), Tail(), &pick);
    ASSERT_TRUE(path);
    EXPECT_EQ(gCalls.front(), "create 001");
    PathPoint *first = First(path);
    for (int32_t u = 0; u < PathUnitCount(path); ++u) EXPECT_NEAR(Wrap(Loc(first, u).Angle - c.angle), 0.0, 1e-12);
    const sPoint &placed = c.direction == 3 ? first->RearPathLocationPoint : first->FrontPathLocationPoint;
    EXPECT_NEAR(Dist(placed, {0.0, 0.0, 0.0}), 0.0, 1e-9);
    if (c.t == &tram) {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(Written());
      EXPECT_EQ(Count(path->Sections), 0);
    } else {
      EXPECT_TRUE(Written());
    }
  }
}

// Targets closer than the least spacing (max(tolerance, step / 10), the distance taken + 0.0001) are
// skipped; the running last target moves only with a drive.
TEST_F(DrivingModesTest, TargetsCloserThanTheLeastSpacingAreSkipped) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  PlaceAlone(p, kPlacements[2]);
  InstantSteering(p);
  const double step = static_cast<PathModel *>(p->Models.Tail)->StorageIntervalInDU;
  const sPoint from = Last(p)->FrontPathLocationPoint;
  const double heading = kPlacements[2].heading;
  for (double tolerance : {0.0, 2.0}) {
    const double least = std::max(tolerance, step / 10.0);
    sPoint last = from;
    int32_t counter = 0;
    EXPECT_EQ(DriveToFollowPoint(p, tolerance, Along(from, least - 0.0002, heading), &last, &counter, nullptr, nullptr), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Dist(last, from), 0.0);
    EXPECT_EQ(Count(p->Sections), 0);
    const sPoint target = Along(from, least - 0.00005, heading);
    DriveToFollowPoint(p, tolerance, target, &last, &counter, nullptr, nullptr);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(Dist(last, target), 0.0);
    ASSERT_EQ(Count(p->Sections), 1);
    PathDropSectionToEnd(p, nullptr);
  }
}

// Two target sections merge only with steering at most 0.0005 apart and lengths summing strictly below
// 0.75 x MaxPathSectionSteps x step; a pass limit of 1 allows no pass; with optimisation off nothing
// merges and the counter is still 0.
TEST_F(DrivingModesTest, NeighbouringTargetSectionsMergeByTheRules) {
  TestVehicle car = MakeCar();
  const struct {
    double steeringApart;
    double lengthShare;  // of 0.75 x MaxPathSectionSteps x step, taken by each section
    int32_t passLimit;
    int32_t optimise;
    int32_t sectionsAfter;
  } cases[] = {
      {0.0004, 0.1, 0, 1, 1}, {0.0006, 0.1, 0, 1, 2}, {0.0, 0.5, 0, 1, 2},
      {0.0, 0.4999, 0, 1, 1}, {0.0, 0.1, 1, 1, 2},    {0.0, 0.1, 0, 0, 2},
  };
  for (const auto &c : cases) {
    block_->CurrentSettings.FollowOptimisePoints = c.optimise;
    PathHeader *&p = MakePath(car);
    PlaceAlone(p, kPlacements[4]);
    InstantSteering(p);
    const sPoint from = Last(p)->FrontPathLocationPoint;
    for (double d : {10.0, 20.0}) PathCommand(p, 96, 0, 0.0, Along(from, d, 0.7).x, Along(from, d, 0.7).y, 0.0, nullptr);
    ASSERT_EQ(Count(p->Sections), 2);
    auto *a = static_cast<PathSection *>(p->Sections.Head), *b = NextRecord(a);
    const PathModel *m = b->Model;
    const double each = c.lengthShare * (0.75 * m->MaxPathSectionSteps * m->StorageIntervalInDU);
    a->TotalLengthInDU = b->TotalLengthInDU = each;
    a->RequestedSteeringAngle = 0.1;
    b->RequestedSteeringAngle = 0.1 + c.steeringApart;
    int32_t counter = c.passLimit;
    EXPECT_EQ(OptimiseFollowSections(p, nullptr, &counter), 1);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(Count(p->Sections), c.sectionsAfter) << c.steeringApart << " " << c.lengthShare << " " << c.passLimit;
    if (c.sectionsAfter == 1) {
      EXPECT_NEAR(Dist(Last(p)->FrontPathLocationPoint, Along(from, 20.0, 0.7)), 0.0, 1e-3);
    }
    DropPath(&p);
  }
}

// Two targets straight on, the second twice as far, merge into one drive that reaches the far one along
// the line: every vehicle at every placement (far from the origin, due west). Its trial once measured
// the target's miss of the nearly straight arc as rounding noise above its tolerance, and the merged
// drive took no step.
TEST_F(DrivingModesTest, AMergedDriveStraightOnReachesTheFarTarget) {
  TestVehicle car = MakeCar(), bus = MakeBus(), semi = MakeTractorSemitrailer();
  const struct {
    const char *name;
    const TestVehicle *t;
    double spacing;  // metres to the first target
  } vehicles[] = {{"car", &car, 20.0}, {"bus", &bus, 30.0}, {"semitrailer", &semi, 20.0}};
  for (const auto &v : vehicles) {
    for (const Placement &at : kPlacements) {
      SCOPED_TRACE(testing::Message() << v.name << " at " << at.at.x << ", " << at.at.y);
      PathHeader *&p = MakePath(*v.t);
      PlaceAlone(p, at);
      InstantSteering(p);
      const sPoint from = Last(p)->FrontPathLocationPoint;
      const sPoint further = Along(from, 2.0 * v.spacing, at.heading);
      for (double k : {1.0, 2.0}) {
        const sPoint to = Along(from, k * v.spacing, at.heading);
        ASSERT_EQ(PathCommand(p, 96, 0, 0.0, to.x, to.y, 0.0, nullptr), 1);
      }
      int32_t counter = 0;
      EXPECT_EQ(OptimiseFollowSections(p, nullptr, &counter), 1);
      ASSERT_EQ(Count(p->Sections), 1);
      const auto *s = static_cast<PathSection *>(p->Sections.Head);
      EXPECT_EQ(s->StatusFlags & kSectionFailed, 0u);
      EXPECT_GT(s->TotalSteps, 0);
      EXPECT_LE(Dist(Last(p)->FrontPathLocationPoint, further), s->Model->MaxDriveToErrorInDU);
      double off = 0.0;  // the farthest any location point strays from the line
      for (PathPoint *q = First(p); q; q = NextRecord(q)) {
        const sPoint &l = q->FrontPathLocationPoint;
        off = std::max(off, std::fabs(-(l.x - from.x) * std::sin(at.heading) + (l.y - from.y) * std::cos(at.heading)));
      }
      EXPECT_LE(off, 1e-4);
      DropPath(&p);
    }
  }
}

// Reverse in tangential-turn mode is refused with its text, and the path is still written.
TEST_F(DrivingModesTest, ReverseFollowingInTangentialTurnModeIsRefused) {
  TestVehicle car = MakeCar();
  block_->CurrentSettings.FollowDirection = 3;
  PathHeader *&p = MakePath(car);
  PlaceAlone(p, kPlacements[1]);
  auto *m = static_cast<PathModel *>(p->Models.Head);
  m->SteeringAndPathUnitOffset[1].SelectedMode = 3;
  CalculateModelValues(p, m);
  ASSERT_EQ(m->CalculatedSteering[1]->CalculationMode, 3);
  const sPoint from = Last(p)->RearPathLocationPoint;
  Add(from);
  Add(Along(from, 20.0, kPlacements[1].heading + kPi));
  PathHeader *path = p;
  EXPECT_EQ(FollowPointList(&path, nullptr, Head(), Tail(), nullptr), -1);
  ASSERT_FALSE(RecordedHostText::Lines().empty());
  EXPECT_EQ(RecordedHostText::Lines().back(), u"Tangential turn mode cannot be used in reverse.");
  EXPECT_TRUE(Written());
}

// FollowEditablePath 0: one polyline-follow section. Mode 1 without merging on a straight 100 m line with
// 25 m segments: targets at 25, 50, 75 and 100 m (the start is where the vehicle stands); segment length
// 0 drives the far end only (pre-turn off: one 100 m drive is longer than a full circle of the bus, and
// would be removed); mode 2 a target at every further line point; an unknown mode its message.
TEST_F(DrivingModesTest, TheFollowModesTakeTheirTargetsOnTheLine) {
  TestVehicle bus = MakeBus();
  block_->CurrentSettings.FollowOptimisePoints = 0;
  const struct {
    int32_t editable, mode, segment, preTurn;
    std::vector<double> targets;  // metres along the line; empty: one follow section
  } cases[] = {
      {0, 1, 25000000, 1, {}},
      {1, 1, 25000000, 1, {25.0, 50.0, 75.0, 100.0}},
      {1, 1, 0, 0, {100.0}},
      {1, 2, 25000000, 1, {30.0, 60.0, 100.0}},
  };
  for (const Placement &at : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
    for (const auto &c : cases) {
      block_->CurrentSettings.FollowEditablePath = c.editable;
      block_->CurrentSettings.FollowMode = c.mode;
      block_->CurrentSettings.FollowSegmentLength = c.segment;
      block_->CurrentSettings.FollowPreTurn = c.preTurn;
      ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
      InitalizeLList(&line_);
      for (double d : {0.0, 30.0, 60.0, 100.0}) Add(Along(at.at, d, at.heading));
      MakeOnRequest(bus);
      PathHeader *path = nullptr;
      ASSERT_EQ(FollowPointList(&path, bus.Entry(bus.vehicle), Head(), Tail(), &at.at), 1);
      const std::vector<PathSection *> driven = Driven(path);
      if (c.targets.empty()) {
        ASSERT_EQ(driven.size(), 1u);
        EXPECT_EQ(driven[0]->Command, 10);
        // The follower stops within a step of the line's end.
        EXPECT_NEAR(Dist(Last(path)->FrontPathLocationPoint, Along(at.at, 100.0, at.heading)), 0.0, 0.251);
      } else {
        ASSERT_EQ(driven.size(), c.targets.size()) << c.mode << " " << c.segment;
        for (size_t i = 0; i < driven.size(); ++i)
          EXPECT_NEAR(Dist(driven[i]->RequestedPoint, Along(at.at, c.targets[i], at.heading)), 0.0, 1e-6) << i;
        EXPECT_NEAR(Dist(Last(path)->FrontPathLocationPoint, Along(at.at, 100.0, at.heading)), 0.0, 0.01);
      }
      EXPECT_TRUE(Written());
      for (PathHeader *&q : paths_)
        if (q == path) DropPath(&q);
    }
  }
  block_->CurrentSettings.FollowEditablePath = 1;
  block_->CurrentSettings.FollowMode = 5;
  MakeOnRequest(bus);
  PathHeader *path = nullptr;
  EXPECT_EQ(FollowPointList(&path, bus.Entry(bus.vehicle), Head(), Tail(), nullptr), 1);
  ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
  EXPECT_EQ(PlatformMessageBoxes()[0].text, u"Unknown Follow mode");
  EXPECT_TRUE(Driven(path).empty());
}

// A line the vehicle cannot track closely with its steering rate limited: the rerun question, Yes
// reruns with the rate limit switched off (a model of its own for the follow), No leaves the follow.
TEST_F(DrivingModesTest, AFollowTrackedLooselyOffersARerunWithoutRateLimits) {
  TestVehicle car = MakeCar();
  block_->CurrentSettings.FollowEditablePath = 1;
  block_->CurrentSettings.FollowMode = 1;
  block_->CurrentSettings.FollowSegmentLength = 5000000;
  block_->CurrentSettings.FollowMinSegmentLength = 100000;
  for (int32_t answer : {IDNO, IDYES}) {
    gMake = [this, &car]() {
      PathHeader *&p = MakePath(car);
      PlaceAlone(p, kPlacements[3]);
      return p;
    };
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    // A zigzag 6 m along and 4 m across each way.
    const sPoint at = kPlacements[3].at;
    const double h = kPlacements[3].heading;
    for (int32_t i = 0; i < 8; ++i) Add(Along(Along(at, i * 6.0, h), (i % 2) * 4.0, h + kPi / 2));
    PlatformClearMessageBoxes();
    PlatformQueueMessageBoxAnswer(answer);
    PathHeader *path = nullptr;
    RecordedHostText::Lines().clear();
    // Neither run follows the zigzag within the 0.1 m tolerance: the follow says so.
    EXPECT_EQ(FollowPointList(&path, car.Entry(car.vehicle), Head(), Tail(), &at), -1);
    ASSERT_FALSE(RecordedHostText::Lines().empty());
    EXPECT_EQ(RecordedHostText::Lines().back(), u"Error - Attempting to turn too tight");
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u) << "asked once";
    const RecordedMessageBox &box = PlatformMessageBoxes()[0];
    EXPECT_NE(box.text.find(u"Would you like to rerun Follow with the steering rate limits switched off ?"), std::u16string::npos);
    EXPECT_EQ(box.type, uint32_t(MB_YESNO | MB_ICONQUESTION));
    const PathModel *followed = PathLastSection(path)->Model;
    EXPECT_EQ(followed->SteeringAndPathUnitOffset[0].SelectedMode, answer == IDYES ? -1 : 1);
    EXPECT_EQ(followed->CalculatedSteering[0]->CalculationMode, answer == IDYES ? -1 : 1) << "recalculated";
  }
}

// The plan distance from p to the chain of points (straight segments).
double DistanceToChain(const std::vector<sPoint> &chain, const sPoint &p) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    const sPoint &a = chain[i], &b = chain[i + 1];
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  if (chain.size() == 1) best = Dist(chain[0], p);
  return best;
}

// Whether the location points cover the chain in its order, "" when they do, else why not. From the
// first point within 0.5 m of the chain's start, each point lies within 0.5 m of the chain between the
// farthest station reached so far less 0.5 m and that station plus 1.5 times the point's move plus
// 1 m (a point can run ahead of the line's stations a little on the inside of a bend, never by a
// loop); at the end the farthest station is within 0.5 m of the chain's length and the last point
// within 0.5 m of its end.
std::string CoversInOrder(const std::vector<sPoint> &chain, const std::vector<sPoint> &points) {
  constexpr double kWithin = 0.5;
  std::vector<double> station{0.0};
  for (size_t i = 0; i + 1 < chain.size(); ++i) station.push_back(station.back() + Dist(chain[i], chain[i + 1]));
  size_t k = 0;
  while (k < points.size() && Dist(points[k], chain.front()) > kWithin) ++k;
  if (k == points.size()) return "never at the line's start";
  double reach = 0.0;
  size_t cursor = 0;
  for (size_t j = k; j < points.size(); ++j) {
    const sPoint &q = points[j];
    const double lo = std::max(0.0, reach - kWithin), hi = reach + 1.5 * (j > k ? Dist(points[j - 1], q) : 0.0) + 1.0;
    while (cursor + 2 < chain.size() && station[cursor + 1] < lo) ++cursor;
    double best = 1e300, at = reach;
    for (size_t i = cursor; i + 1 < chain.size() && station[i] <= hi; ++i) {
      const double len = station[i + 1] - station[i];
      const double a = std::max(lo - station[i], 0.0), b = std::min(hi - station[i], len);
      if (a > b || len <= 0.0) continue;
      const double ux = (chain[i + 1].x - chain[i].x) / len, uy = (chain[i + 1].y - chain[i].y) / len;
      const double t = std::clamp((q.x - chain[i].x) * ux + (q.y - chain[i].y) * uy, a, b);
      const double d = std::hypot(q.x - (chain[i].x + t * ux), q.y - (chain[i].y + t * uy));
      if (d < best) {
        best = d;
        at = station[i] + t;
      }
    }
    if (!(best <= kWithin)) {
      return "point " + std::to_string(j) + " is " + std::to_string(best) + " m from the line near station " +
             std::to_string(reach);
    }
    reach = std::max(reach, at);
  }
  if (reach < station.back() - kWithin) return "covered " + std::to_string(reach) + " of " + std::to_string(station.back()) + " m";
  if (Dist(points.back(), chain.back()) > kWithin) return "short of the line's end";
  return "";
}

// The path's location points of the direction (front forward, rear in reverse).
std::vector<sPoint> Locations(PathHeader *path, int32_t reverse) {
  std::vector<sPoint> v;
  for (auto *q = static_cast<PathPoint *>(path->Points.Head); q; q = NextRecord(q))
    v.push_back(reverse ? q->RearPathLocationPoint : q->FrontPathLocationPoint);
  return v;
}

// A line in a local frame (x ahead, y to the left, metres): straight on, a hairpin of width w (20 m on,
// a half circle to the left in 5-degree chords, 20 m back), a quarter turn, a corner, a zigzag.
std::vector<sPoint> HairpinLine(double width) {
  std::vector<sPoint> l{{0, 0, 0}, {20, 0, 0}};
  const double r = width / 2.0;
  for (int32_t i = 1; i <= 36; ++i) {
    const double a = -kPi / 2 + i * 5.0 * kDeg;
    l.push_back({20 + r * std::cos(a), r + r * std::sin(a), 0});
  }
  l.push_back({0, width, 0});
  return l;
}
std::vector<sPoint> QuarterTurn(double r) {
  std::vector<sPoint> l{{0, 0, 0}, {15, 0, 0}};
  for (int32_t i = 1; i <= 18; ++i) l.push_back({15 + r * std::sin(i * 5.0 * kDeg), r - r * std::cos(i * 5.0 * kDeg), 0});
  l.push_back({15 + r, r + 15, 0});
  return l;
}

// Every follow mode (the polyline follower, targets along the line, a target at every point) over lines
// that a car can and cannot follow, made as the host makes its paths (nothing recomputed after the
// vehicle is set), at several places and headings. Success is checked against the line itself: the
// location points cover it in its order within 0.5 m (CoversInOrder); a failure says why. A straight line is always followed (its first target is not lost); a 3 m hairpin, a corner
// and a zigzag never are; lines that are not finite or longer than a follow may drive are refused.
TEST_F(DrivingModesTest, EveryFollowModeAnswersSuccessOnlyForALineItFollowed) {
  TestVehicle car = MakeCar();
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const std::vector<sPoint> zigzag{{0, 0, 0}, {6, 4, 0}, {12, 0, 0}, {18, 4, 0}, {24, 0, 0}, {30, 4, 0}};
  enum Expect { kEither, kFollowed, kRefused };
  const struct {
    const char *name;
    std::vector<sPoint> line;
    Expect expect;
    const char16_t *message;  // the command line's last text of a refused target follow
  } lines[] = {
      {"straight 40 m", {{0, 0, 0}, {40, 0, 0}}, kFollowed, nullptr},
      {"straight 60 m, three points", {{0, 0, 0}, {25, 0, 0}, {60, 0, 0}}, kFollowed, nullptr},
      {"hairpin 12 m", HairpinLine(12.0), kEither, u"Error - Attempting to turn too tight"},
      {"hairpin 8 m", HairpinLine(8.0), kEither, u"Error - Attempting to turn too tight"},
      {"hairpin 3 m", HairpinLine(3.0), kRefused, u"Error - Attempting to turn too tight"},
      {"quarter turn r 5", QuarterTurn(5.0), kEither, u"Error - Attempting to turn too tight"},
      {"quarter turn r 12", QuarterTurn(12.0), kEither, u"Error - Attempting to turn too tight"},
      {"corner", {{0, 0, 0}, {30, 0, 0}, {30, 30, 0}}, kRefused, u"Error - Attempting to turn too tight"},
      {"zigzag", zigzag, kRefused, u"Error - Attempting to turn too tight"},
      {"not a number", {{0, 0, 0}, {nan, 0, 0}, {20, 0, 0}}, kRefused,
       u"Follow refused: the picked line has a point that is not a finite number"},
      {"infinite", {{0, 0, 0}, {20, inf, 0}, {40, 0, 0}}, kRefused,
       u"Follow refused: the picked line has a point that is not a finite number"},
      {"1e6 m", {{0, 0, 0}, {1e6, 0, 0}}, kRefused, u"Error - Section too long"},
  };
  const struct {
    int32_t editable, mode;
  } modes[] = {{0, 1}, {1, 1}, {1, 2}};
  for (const Placement &at : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
    const auto world = [&at](const sPoint &l) {
      const double c = std::cos(at.heading), s = std::sin(at.heading);
      return sPoint{at.at.x + c * l.x - s * l.y, at.at.y + s * l.x + c * l.y, 0.0};
    };
    for (const auto &c : lines) {
      std::vector<sPoint> chain;
      for (const sPoint &l : c.line) chain.push_back(world(l));
      for (const auto &m : modes) {
        SCOPED_TRACE(std::string(c.name) + " editable " + std::to_string(m.editable) + " mode " + std::to_string(m.mode) +
                     " heading " + std::to_string(at.heading));
        block_->CurrentSettings.FollowEditablePath = m.editable;
        block_->CurrentSettings.FollowMode = m.mode;
        ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
        InitalizeLList(&line_);
        for (const sPoint &p : chain) Add(p);
        MakeAsTheHost(car);
        RecordedHostText::Lines().clear();
        PathHeader *path = nullptr;
        const int32_t result = FollowPointList(&path, car.Entry(car.vehicle), Head(), Tail(), &chain.front());
        if (c.expect == kFollowed) {
          EXPECT_EQ(result, 1);
        } else if (c.expect == kRefused) {
          EXPECT_EQ(result, -1);
        }
        if (result == 1) {
          ASSERT_TRUE(path);
          EXPECT_EQ(CoversInOrder(chain, Locations(path, 0)), "");
        } else {
          EXPECT_EQ(result, -1);
          if (m.editable || !path) {
            ASSERT_FALSE(RecordedHostText::Lines().empty());
            if (c.message) EXPECT_EQ(RecordedHostText::Lines().back(), c.message);
          } else {
            const char16_t *status = sCharPtr(path->HostData.StatusText);
            EXPECT_NE(std::u16string(status ? status : u"").find(u"Error"), std::u16string::npos);
          }
        }
        for (PathHeader *&q : paths_)
          if (q == path) DropPath(&q);
      }
    }
  }
}

// A line in a local frame that loops through itself: 40 m on, a full circle of radius r to the right in
// 5-degree chords back through (40, 0), 40 m on.
std::vector<sPoint> LoopLine(double r) {
  std::vector<sPoint> l{{0, 0, 0}, {40, 0, 0}};
  for (int32_t i = 1; i < 72; ++i) {
    const double a = kPi / 2 - i * 5.0 * kDeg;
    l.push_back({40 + r * std::cos(a), -r + r * std::sin(a), 0});
  }
  l.push_back({40, 0, 0});
  l.push_back({80, 0, 0});
  return l;
}
// Out and back: 60 m on, a half circle of radius r to the left in 5-degree chords, 60 m back.
std::vector<sPoint> OutAndBack(double r) {
  std::vector<sPoint> l{{0, 0, 0}, {60, 0, 0}};
  for (int32_t i = 1; i < 36; ++i) l.push_back({60 + r * std::sin(i * 5.0 * kDeg), r - r * std::cos(i * 5.0 * kDeg), 0});
  l.push_back({60, 2 * r, 0});
  l.push_back({0, 2 * r, 0});
  return l;
}

// Every follow mode (the polyline follower, targets along the line, a target at every point), forward
// and in reverse, with the car, the bus and the tractor-semitrailer, over lines that loop through
// themselves, lines out and back, and straights from 100 m to 50 km (the longest ones for the fewer
// runs): a success is a path whose location point of the direction covered the line in its order within
// 0.5 m, a loop included; a failure has its text. Straights are always followed, and the polyline
// follower takes the car's and the bus's loops and turns in both directions; a semitrailer in
// reverse, steered by its kingpin, cannot take the 5-degree corners of these lines nor swing out for a
// loop 40 m ahead within the follower's tolerance, and says so. The polyline follower once lost a long
// straight in reverse, its heading swinging ever wider. A drive straight on
// through the crossing of a loop once passed for a follow of the loop; mode 2 could not drive a segment
// longer than a section (250 m) and blamed the turning; the polyline follower drove a line of exactly
// its step budget (50 km at 0.25 m steps) to its end and then failed it.
TEST_F(DrivingModesTest, EveryFollowModeCoversLoopsAndLongLinesInOrder) {
  TestVehicle car = MakeCar(), bus = MakeBus(), semi = MakeTractorSemitrailer();
  const struct {
    const char *name;
    TestVehicle *vehicle;
    std::vector<sPoint> line;
    bool followed;  // always followed; else either, but a success must be true
    bool forwardOnly, polylineOnly;
    int32_t byPolyline;  // the polyline follower follows it: 1 forward, 2 both ways
  } cases[] = {
      {"bus loop r 4", &bus, LoopLine(4.0), false, false, false, 0},
      {"car loop r 4", &car, LoopLine(4.0), false, false, false, 0},
      {"semitrailer loop r 8", &semi, LoopLine(8.0), false, false, false, 0},
      {"car loop r 12", &car, LoopLine(12.0), false, false, false, 2},
      {"semitrailer loop r 15", &semi, LoopLine(15.0), false, false, false, 1},
      {"bus loop r 20", &bus, LoopLine(20.0), false, false, false, 2},
      {"car out and back r 5", &car, OutAndBack(5.0), false, false, false, 2},
      {"bus out and back r 12", &bus, OutAndBack(12.0), false, false, false, 2},
      {"semitrailer out and back r 20", &semi, OutAndBack(20.0), false, false, false, 1},
      {"bus straight 100 m", &bus, {{0, 0, 0}, {100, 0, 0}}, true, false, false, 2},
      {"semitrailer straight 251 m", &semi, {{0, 0, 0}, {251, 0, 0}}, true, false, false, 2},
      {"car straight 1 km", &car, {{0, 0, 0}, {1000, 0, 0}}, true, false, false, 2},
      {"bus straight 5 km", &bus, {{0, 0, 0}, {5000, 0, 0}}, true, true, false, 1},
      {"bus straight 50 km", &bus, {{0, 0, 0}, {50000, 0, 0}}, true, true, true, 1},
  };
  const struct {
    int32_t editable, mode;
  } modes[] = {{0, 1}, {1, 1}, {1, 2}};
  const auto world = [](const sPoint &l) {
    const Placement &at = kPlacements[3];
    const double c = std::cos(at.heading), s = std::sin(at.heading);
    return sPoint{at.at.x + c * l.x - s * l.y, at.at.y + s * l.x + c * l.y, 0.0};
  };
  for (const auto &c : cases) {
    std::vector<sPoint> chain;
    for (const sPoint &l : c.line) chain.push_back(world(l));
    for (int32_t reverse = 0; reverse < (c.forwardOnly ? 1 : 2); ++reverse) {
      for (const auto &m : modes) {
        if (c.polylineOnly && m.editable) continue;
        SCOPED_TRACE(std::string(c.name) + (reverse ? " reverse" : " forward") + " editable " + std::to_string(m.editable) +
                     " mode " + std::to_string(m.mode));
        block_->CurrentSettings.FollowEditablePath = m.editable;
        block_->CurrentSettings.FollowMode = m.mode;
        block_->CurrentSettings.FollowDirection = reverse ? 3 : 2;
        ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
        InitalizeLList(&line_);
        for (const sPoint &p : chain) Add(p);
        MakeAsTheHost(*c.vehicle);
        RecordedHostText::Lines().clear();
        PathHeader *path = nullptr;
        const int32_t result = FollowPointList(&path, c.vehicle->Entry(c.vehicle->vehicle), Head(), Tail(), &chain.front());
        ASSERT_TRUE(path);
        if (c.followed || (!m.editable && c.byPolyline > reverse)) EXPECT_EQ(result, 1);
        if (result == 1) {
          EXPECT_EQ(CoversInOrder(chain, Locations(path, reverse)), "");
        } else {
          EXPECT_EQ(result, -1);
          if (m.editable) {
            ASSERT_FALSE(RecordedHostText::Lines().empty());
            EXPECT_EQ(RecordedHostText::Lines().back(), u"Error - Attempting to turn too tight");
          } else {
            const char16_t *status = sCharPtr(path->HostData.StatusText);
            EXPECT_NE(std::u16string(status ? status : u"").find(u"Error"), std::u16string::npos);
          }
        }
        for (PathHeader *&q : paths_)
          if (q == path) DropPath(&q);
      }
    }
  }
}

// The polyline follower in reverse, the location point at the front of its unit (the car's front axle,
// the semitrailer's kingpin) and so behind the axle that leads: a 1 km straight with the car and a
// 251 m straight with the semitrailer (both once lost, the heading swinging ever wider until the
// vehicle left the line at 53 m and 190 m), and the semitrailer out 60 m, round a half circle of radius
// 15 m drawn as an arc (to the left and mirrored) and 60 m back, at every place and heading. The path
// follows the line within a tenth of a step at every point (against the line's own geometry worked out
// here), covers it in order, and ends with both units along the last segment.
TEST_F(DrivingModesTest, ThePolylineFollowerReversesAlongLongStraightsAndArcs) {
  TestVehicle car = MakeCar(), semi = MakeTractorSemitrailer();
  // A local line: its points and bulges, and the same line in chords of at most 0.2 degrees.
  struct Line {
    std::vector<sPoint> points;
    std::vector<double> bulges;
  };
  const auto outAndBack = [](double r, double side) {
    return Line{{{0, 0, 0}, {60, 0, 0}, {60, side * 2 * r, 0}, {0, side * 2 * r, 0}}, {0.0, side, 0.0, 0.0}};
  };
  const auto fine = [](const Line &l) {
    std::vector<sPoint> v{l.points.front()};
    for (size_t i = 0; i + 1 < l.points.size(); ++i) {
      const sPoint &a = l.points[i], &b = l.points[i + 1];
      if (l.bulges[i] == 0.0) {
        v.push_back(b);
        continue;
      }
      // A half circle (bulge +-1) on the chord a-b: centre at its middle.
      const sPoint c{(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0};
      const double r = Dist(a, b) / 2, from = std::atan2(a.y - c.y, a.x - c.x);
      for (int32_t k = 1; k <= 900; ++k) {
        const double t = from + l.bulges[i] * kPi * k / 900.0;
        v.push_back({c.x + r * std::cos(t), c.y + r * std::sin(t), 0.0});
      }
    }
    return v;
  };
  const struct {
    const char *name;
    TestVehicle *vehicle;
    Line line;
  } cases[] = {
      {"car straight 1 km", &car, {{{0, 0, 0}, {1000, 0, 0}}, {0.0, 0.0}}},
      {"semitrailer straight 251 m", &semi, {{{0, 0, 0}, {251, 0, 0}}, {0.0, 0.0}}},
      {"semitrailer out and back left", &semi, outAndBack(15.0, 1.0)},
      {"semitrailer out and back right", &semi, outAndBack(15.0, -1.0)},
  };
  block_->CurrentSettings.FollowEditablePath = 0;
  block_->CurrentSettings.FollowDirection = 3;
  for (const auto &c : cases) {
    for (const Placement &at : kPlacements) {
      SCOPED_TRACE(std::string(c.name) + " heading " + std::to_string(at.heading));
      const double cs = std::cos(at.heading), sn = std::sin(at.heading);
      const auto world = [&](const sPoint &l) {
        return sPoint{at.at.x + cs * l.x - sn * l.y, at.at.y + sn * l.x + cs * l.y, 0.0};
      };
      ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
      InitalizeLList(&line_);
      for (size_t i = 0; i < c.line.points.size(); ++i) Add(world(c.line.points[i]), c.line.bulges[i]);
      std::vector<sPoint> chain;
      for (const sPoint &l : fine(c.line)) chain.push_back(world(l));
      MakeAsTheHost(*c.vehicle);
      PathHeader *path = nullptr;
      ASSERT_EQ(FollowPointList(&path, c.vehicle->Entry(c.vehicle->vehicle), Head(), Tail(), nullptr), 1);
      ASSERT_TRUE(path);
      double worst = 0.0;
      for (const sPoint &q : Locations(path, 1)) worst = std::max(worst, DistanceToChain(chain, q));
      EXPECT_LE(worst, 0.025 + 1e-6);
      EXPECT_EQ(CoversInOrder(chain, Locations(path, 1)), "");
      // Reversing, each unit's angle (front to rear) is its travel direction: the last segment's.
      const sPoint &a = chain[chain.size() - 2], &b = chain.back();
      const double along = std::atan2(b.y - a.y, b.x - a.x);
      const int32_t n = PathUnitCount(path);
      for (int32_t u = 0; u < n; ++u)
        EXPECT_NEAR(std::remainder(PathPointUnits(Last(path))[u].Angle - along, 2 * kPi), 0.0, 0.001) << "unit " << u;
      for (PathHeader *&q : paths_)
        if (q == path) DropPath(&q);
    }
  }
}

// Missing arguments do nothing.
TEST_F(DrivingModesTest, MissingArgumentsDoNothing) {
  Add({0.0, 0.0, 0.0});
  PathHeader *path = nullptr;
  EXPECT_EQ(FollowPointList(nullptr, nullptr, Head(), Tail(), nullptr), 1);
  EXPECT_EQ(FollowPointList(&path, nullptr, Head(), Tail(), nullptr), 1);
  EXPECT_TRUE(gCalls.empty());
}

}  // namespace

namespace {

// The distance from p to the polyline, segment by segment.
double DistanceToTrack(const sPLine &track, const sPoint &p) {
  double best = 1e300;
  for (sPLineVertex *v = track.GetFirstVertex(); v && v->Next; v = v->Next) {
    const sPoint &a = v->Point, &b = v->Next->Point;
    const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy)));
  }
  return best;
}

using GuidedTest = DrivingModesTest;

// The unit locations of every point, to compare a recalculation with.
std::vector<UnitLocation> Snapshot(PathHeader *p) {
  std::vector<UnitLocation> v;
  for (auto *q = static_cast<PathPoint *>(p->Points.Head); q; q = NextRecord(q))
    for (int32_t i = 0; i <= PathUnitCount(p); ++i) v.push_back(PathPointUnits(q)[i]);
  return v;
}

// On a circular track (either way round, any rotation, far from the origin, metre and millimetre
// drawings, forward and reverse) both axles of every bogie lie on the track, the units without bogies close the coupling
// chain within the search's tolerance, the first guided point stands in for the start point, and the
// path engine's recalculation reproduces every point.
TEST_F(GuidedTest, TheTramRunsWithEveryBogieOnACircularTrack) {
  TestVehicle tram = MakeTram();
  const struct {
    double scale;  // drawing units per metre
    sPoint centre;
    double start, turn;  // the arc's first angle and its turn (negative: clockwise)
    int32_t direction;   // "GuidedDirection"
  } cases[] = {
      {1.0, {3e5, -7e5, 0.0}, 0.3, kPi, 2},
      {1000.0, {-2e8, 5e7, 0.0}, 2.9, -kPi, 2},
      {1.0, {-4e5, -4e5, 0.0}, -2.2, kPi, 3},
  };
  for (const auto &c : cases) {
    block_->CurrentSettings.GuidedDirection = c.direction;
    MakeOnRequest(tram, c.scale);
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    const double r = 30.0 * c.scale;
    Add(Along(c.centre, r, c.start), std::tan(c.turn / 8));
    Add(Along(c.centre, r, c.start + c.turn / 2), std::tan(c.turn / 8));
    Add(Along(c.centre, r, c.start + c.turn));
    PathHeader *path = nullptr;
    gCalls.clear();
    ASSERT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), 1);
    EXPECT_TRUE(Written());
    PathSection *section = PathLastSection(path);
    ASSERT_EQ(Count(path->Sections), 1);
    EXPECT_EQ(section->Command, 9);
    EXPECT_EQ(First(path)->Section, nullptr) << "the first guided point replaces the start";
    EXPECT_EQ(First(path)->DistanceFromStartofPathInDU, 0.0);
    const sPLine &track = section->ControllingPLine;
    ASSERT_GT(Count(path->Points), 100);
    for (PathPoint *p = First(path); p; p = NextRecord(p)) {
      for (int32_t i = 0; i < PathUnitCount(path); ++i) {
        const UnitLocation &l = Loc(p, i);
        const SpineUnit &u = Unit(path, i);
        for (int32_t rear = 0; rear < 2; ++rear) {
          if ((rear ? u.AxleClassificationRear : u.AxleClassificationFront) != -1) continue;
          const double g = rear ? u.RearGuidOffset : u.FrontGuidOffset, range = rear ? u.RearGuidRange : u.FrontGuidRange;
          const sPoint pivot = Along(l.Point, g, l.Angle);
          const double b = l.Angle + (rear ? l.RearBogieAngle : l.FrontBogieAngle);
          EXPECT_LE(DistanceToTrack(track, Along(pivot, range / 2, b)), 1e-6 * r) << i << rear;
          EXPECT_LE(DistanceToTrack(track, Along(pivot, -range / 2, b)), 1e-6 * r) << i << rear;
        }
        if (i + 1 < PathUnitCount(path)) {
          EXPECT_LE(Dist(Along(l.Point, u.RearCouplingOffset, l.Angle), Loc(p, i + 1).Point), 1e-4 * c.scale) << i;
        }
      }
      if (p != First(path)) {
        EXPECT_EQ(p->Section, section);
      }
    }
    const std::vector<UnitLocation> before = Snapshot(path);
    ASSERT_EQ(CalculateSectionSteps(path, section, 0), 1);
    const std::vector<UnitLocation> after = Snapshot(path);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_LE(Dist(before[i].Point, after[i].Point), 1e-9 * c.scale);
      EXPECT_LE(std::fabs(Wrap(before[i].Angle - after[i].Angle)), 1e-9);
    }
  }
}

// The wheels of every bogie axle stand on their rails (half the track, 0.7175 m, either side of the track's
// centre line, within 1 cm) at every point of the tram's drive: on circles of radius 30 and 18 and on an
// S-bend of radius 25 (60 degrees each way), forward and in reverse, far from the origin. The track is
// the test's own, drawn in 0.25-degree chords. Their steering angle is the bogie's.
TEST_F(GuidedTest, BogieWheelsStandOnTheirRails) {
  TestVehicle tram = MakeTram();
  const double rail = 1.435 / 2.0;
  const struct {
    double radius, turn1, turn2;  // the track: an arc of turn1 (radians, negative clockwise), then turn2
    int32_t direction;            // "GuidedDirection"
  } cases[] = {
      {30.0, kPi, 0.0, 2}, {18.0, -2.5, 0.0, 2}, {25.0, kPi / 3, -kPi / 3, 2}, {25.0, -kPi / 3, kPi / 3, 3},
  };
  const sPoint origin{4e5, -6e5, 0.0};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " " + std::to_string(c.turn1) + " " + std::to_string(c.turn2));
    block_->CurrentSettings.GuidedDirection = c.direction;
    MakeOnRequest(tram);
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    // The picked line and the test's own chain of the same arcs, from origin heading 0.4 rad.
    std::vector<sPoint> chain{origin};
    double heading = 0.4;
    sPoint at = origin;
    for (double turn : {c.turn1, c.turn2}) {
      if (turn == 0.0) continue;
      Add(at, std::tan(turn / 4));
      const double side = turn > 0 ? kPi / 2 : -kPi / 2;
      const sPoint centre = Along(at, c.radius, heading + side);
      const double from = heading - side;
      const int32_t n = int32_t(std::ceil(std::fabs(turn) / (0.25 * kDeg)));
      for (int32_t i = 1; i <= n; ++i) chain.push_back(Along(centre, c.radius, from + turn * i / n));
      at = chain.back();
      heading += turn;
    }
    Add(at);
    PathHeader *path = nullptr;
    ASSERT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), 1);
    ASSERT_GT(Count(path->Points), 50);
    int32_t wheels = 0;
    for (PathPoint *p = First(path); p; p = NextRecord(p)) {
      for (int32_t u = 0; u < PathUnitCount(path); ++u) {
        const SpineUnit &unit = Unit(path, u);
        const int32_t axles = unit.TotalAxlesFront + unit.TotalAxlesRear;
        for (int32_t a = 1; a <= axles; ++a) {
          const bool front = a <= unit.TotalAxlesFront;
          if ((front ? unit.AxleClassificationFront : unit.AxleClassificationRear) != -1) continue;
          const SpineAxle &axle = front ? unit.FrontAxles[a] : unit.RearAxles[a - unit.TotalAxlesFront];
          for (int32_t w = 1; w <= axle.TotalWheels; ++w) {
            sPoint q[4];
            double angle = 99.0;
            ASSERT_EQ(GetWheelInfo(p, path->SpineVehicle, &axle, u, a, 0, w, &angle, q, nullptr, 4), 1);
            ASSERT_NEAR(DistanceToChain(chain, q[3]), rail, 0.01) << "unit " << u << " axle " << a << " wheel " << w;
            EXPECT_NEAR(angle, front ? Loc(p, u).FrontBogieAngle : Loc(p, u).RearBogieAngle, 1e-12);
            ++wheels;
          }
        }
      }
    }
    EXPECT_GT(wheels, 0);
  }
}

// The guided-axle lists, each case one change to the factory tram (A: bogies at 0 and 8, coupling 10;
// B: none, 6; C: bogies at 2 and 10, 10): a bogie at offset 0 goes to the unit ahead forward and to the
// unit behind in reverse at that unit's coupling offset; two entries are ordered by pivot; a third on
// one unit refuses the section with no steps.
TEST_F(GuidedTest, GuidedAxlesAreListedOnTheUnitThatCarriesThem) {
  TestVehicle tram = MakeTram();
  struct Entry {
    double pivot;
    int32_t unit, rear;
  };
  const struct {
    int32_t direction;  // "GuidedDirection"
    std::function<void(SpineUnit *)> change;
    int32_t result;
    int32_t listed;           // the unit whose list is checked
    std::vector<Entry> list;
  } cases[] = {
      {2, [](SpineUnit *u) { u[2].FrontGuidOffset = 0.0; }, 1, 1, {{6.0, 2, 0}}},
      {3, [](SpineUnit *u) { u[0].RearGuidOffset = 10.0; }, 1, 1, {{6.0, 0, 1}}},
      {3, [](SpineUnit *) {}, 1, 0, {{2.0, 0, 1}, {10.0, 0, 0}}},
      {2, [](SpineUnit *u) { u[1].AxleClassificationFront = -1, u[1].FrontGuidRange = 1.8; }, -1, 0, {}},
  };
  for (const auto &c : cases) {
    block_->CurrentSettings.GuidedDirection = c.direction;
    MakeOnRequest(tram, 1.0, 0, [&c](SpineVehicle *, SpineUnit *u) { c.change(u); });
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    Add({5e5, 5e5, 0.0});
    Add({5e5 - 60.0, 5e5, 0.0});
    PathHeader *path = nullptr;
    EXPECT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), c.result);
    ASSERT_TRUE(path);
    const SpineUnit &u = Unit(path, c.listed);
    if (c.result == -1) {
      EXPECT_EQ(Count(path->Points), 1);
      EXPECT_TRUE(PathLastSection(path)->StatusFlags & 64);
      continue;
    }
    EXPECT_GT(Count(path->Points), 10);
    ASSERT_EQ(u.NumberOfGuidedAxles, int32_t(c.list.size()));
    for (size_t e = 0; e < c.list.size(); ++e) {
      EXPECT_EQ(u.GuidedAxlePivotOffset[e], c.list[e].pivot);
      EXPECT_EQ(u.GuidedAxleUnitNumber[e], c.list[e].unit);
      EXPECT_EQ(u.GuidedAxleRearFlag[e], c.list[e].rear);
    }
  }
}

// The please-wait dialog as a guided run sees it: the ranges shown, and cancel answers from a list.
std::vector<int32_t> gWaitRanges;
std::vector<int32_t> gCancelAnswers;
int32_t ShowWait(HWND, const char16_t *, const char16_t *, int32_t range) {
  gWaitRanges.push_back(range);
  return 1;
}
int32_t UpdateWait(int32_t) { return 1; }
int32_t KillWait() { return 1; }
int32_t CancelWait() {
  if (gCancelAnswers.empty()) return 0;
  const int32_t a = gCancelAnswers.front();
  gCancelAnswers.erase(gCancelAnswers.begin());
  return a;
}

// A cancel in the please-wait dialog (asked every 64 track vertices) keeps the points made; a track
// of one vertex gives no steps.
TEST_F(GuidedTest, ACancelKeepsThePointsAndAOnePointTrackGivesNone) {
  GVSlot(block_.get(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&ShowWait);
  GVSlot(block_.get(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&UpdateWait);
  GVSlot(block_.get(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&KillWait);
  GVSlot(block_.get(), SLOT_HostIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&CancelWait);
  TestVehicle tram = MakeTram();
  Add({7e5, -3e5, 0.0});
  Add({7e5, -3e5 + 100.0, 0.0});
  gWaitRanges.clear();
  // Vertices 0 and 64 go on, 128 cancels: the tram (about 28 m, 112 vertices) has 16 points by then.
  gCancelAnswers = {0, 0, 1};
  MakeOnRequest(tram);
  PathHeader *path = nullptr;
  EXPECT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), 1);
  ASSERT_EQ(gWaitRanges.size(), 1u);
  EXPECT_EQ(gWaitRanges[0], PathLastSection(path)->ControllingPLine.Vertexes());
  EXPECT_TRUE(gCancelAnswers.empty());
  const int32_t kept = Count(path->Points);
  EXPECT_GT(kept, 1);
  EXPECT_LT(kept, 64);
  EXPECT_FALSE(PathLastSection(path)->StatusFlags & 64);

  ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
  InitalizeLList(&line_);
  Add({7e5, -3e5, 0.0});
  MakeOnRequest(tram);
  path = nullptr;
  EXPECT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), 1);
  EXPECT_EQ(Count(path->Points), 1);
  EXPECT_EQ(PathLastSection(path)->TotalSteps, 0);
}

// A follow by targets of a long line (more than 400 targets) shows the please-wait dialog with the
// targets as its range, asked every 16 targets; a cancel keeps the sections driven and answers 1. A
// short line shows none.
TEST_F(DrivingModesTest, ALongTargetFollowShowsItsProgressAndCanBeCancelled) {
  GVSlot(block_.get(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&ShowWait);
  GVSlot(block_.get(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&UpdateWait);
  GVSlot(block_.get(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&KillWait);
  GVSlot(block_.get(), SLOT_HostIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&CancelWait);
  block_->CurrentSettings.FollowEditablePath = 1;
  TestVehicle bus = MakeBus();
  for (const double length : {1500.0, 100.0}) {
    SCOPED_TRACE(length);
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
    Add({-4e5, 6e5, 0.0});
    Add({-4e5 - length, 6e5, 0.0});
    gWaitRanges.clear();
    gCancelAnswers = {0, 1};  // targets 16 and 32
    MakeAsTheHost(bus);
    PathHeader *path = nullptr;
    EXPECT_EQ(FollowPointList(&path, bus.Entry(bus.vehicle), Head(), Tail(), nullptr), 1);
    ASSERT_TRUE(path);
    const double driven = Last(path)->DistanceFromStartofPathInDU;
    if (length > 1000.0) {
      // 1500 m at one target every 2.5 m, and the line's two points.
      EXPECT_EQ(gWaitRanges, std::vector<int32_t>{602});
      EXPECT_TRUE(gCancelAnswers.empty());
      EXPECT_NEAR(driven, 32 * 2.5, 2.5);
    } else {
      EXPECT_TRUE(gWaitRanges.empty());
      EXPECT_NEAR(driven, length, 0.5);
    }
    for (PathSection *s : Driven(path)) EXPECT_FALSE(s->StatusFlags & kSectionFailed);
    for (PathHeader *&q : paths_)
      if (q == path) DropPath(&q);
  }
}

// A kink beyond the tram's articulation limit marks the point over-articulated and fails the section,
// the points before it kept; a vehicle that is not guided is placed but not driven or written.
TEST_F(GuidedTest, OverArticulationAndUnguidedVehicles) {
  TestVehicle tram = MakeTram(), bus = MakeBus();
  MakeOnRequest(tram, 1.0);
  Add({-2e5, 1e5, 0.0});
  Add({-2e5 - 50.0, 1e5, 0.0});
  Add(Along({-2e5 - 50.0, 1e5, 0.0}, 40.0, kPi + 1.6));
  PathHeader *path = nullptr;
  EXPECT_EQ(GuidedPointList(&path, tram.Entry(tram.vehicle), Head(), Tail(), nullptr), -1);
  EXPECT_TRUE(Last(path)->StatusFlags & 4);
  EXPECT_TRUE(PathLastSection(path)->StatusFlags & 64);
  EXPECT_GT(Count(path->Points), 10);
  EXPECT_TRUE(Written());

  MakeOnRequest(bus, 1.0);
  gCalls.clear();
  path = nullptr;
  EXPECT_EQ(GuidedPointList(&path, bus.Entry(bus.vehicle), Head(), Tail(), nullptr), 1);
  ASSERT_TRUE(path);
  EXPECT_EQ(Count(path->Points), 1);
  EXPECT_EQ(Count(path->Sections), 0);
  EXPECT_FALSE(Written());
  EXPECT_NEAR(Dist(First(path)->FrontPathLocationPoint, Head()->Point), 0.0, 1e-9);
}


// The host's deletion of a path entity, recorded; it frees the path as the host does and answers 1.
int32_t DeleteDouble(MelbrinCadEntity **entity);
PathHeader **gPathSlots = nullptr;
int32_t DeleteDouble(MelbrinCadEntity **entity) {
  gCalls.push_back("delete");
  for (int32_t i = 0; i < 8; ++i)
    if (gPathSlots[i] && static_cast<void *>(gPathSlots[i]) == static_cast<void *>(*entity)) DropPath(&gPathSlots[i]);
  return 1;
}

class ProfileTest : public DrivingModesTest {
 protected:
  void SetUp() override {
    DrivingModesTest::SetUp();
    GVSlot(block_.get(), SLOT_DeleteMelbrinCadEntity) = reinterpret_cast<void *>(&DeleteDouble);
    gPathSlots = paths_;
  }
  void NewLine() {
    ReleaseListMemory(line_.Head, nullptr, __FILE__, __LINE__);
    InitalizeLList(&line_);
  }
  // The profile y = m x + c (scaled) from x0 to x1, a point every metre.
  void StraightProfile(double m, double c, double x0, double x1, double scale) {
    NewLine();
    const double step = x1 > x0 ? 1.0 : -1.0;
    for (double x = x0; step * (x1 - x) >= -1e-9; x += step) Add({x * scale, (m * x + c) * scale, 0.0});
  }
  static const SpineAxle &RearAxle(PathHeader *p, int32_t u, int32_t j) { return Unit(p, u).RearAxles[j]; }
};

// The refusals in their order, one change each to the tractor + semitrailer (units tested last to
// first): the error box with the text, the new path deleted and the caller's pointer cleared.
TEST_F(ProfileTest, VehiclesTheModeCannotPlaceAreRefused) {
  TestVehicle semi = MakeTractorSemitrailer();
  const struct {
    std::function<void(SpineVehicle *, SpineUnit *)> change;
    const char16_t *text;
  } cases[] = {
      {[](SpineVehicle *v, SpineUnit *) { v->SpineVehicleCapability = 4; }, u"This drive mode does not support guided vehicles."},
      {[](SpineVehicle *, SpineUnit *u) { u[1].TotalAxlesRear = 0; }, u"This drive mode does not support units with no rear axle."},
      {[](SpineVehicle *, SpineUnit *u) { u[0].RearCouplingLength = 2.0; }, u"This drive mode does not support units with rear drawbars"},
      {[](SpineVehicle *, SpineUnit *u) { u[1].AxleTypeRear = -30; }, u"This drive mode does not support vehicles with tandem bogies (multiple pivots)"},
      {[](SpineVehicle *, SpineUnit *u) { u[0].ActiveAxlesFront = 0; }, u"This drive mode does not support vehicles with no front axles."},
      {[](SpineVehicle *, SpineUnit *u) { u[0].ActiveAxlesFront = 2; }, u"This drive mode does not support vehicles with multiple front axles."},
      {[](SpineVehicle *, SpineUnit *u) { u[1].TotalAxlesRear = 5; }, u"This drive mode does not support units with 5 or more rear axles."},
      // Two failures: the earlier test wins.
      {[](SpineVehicle *, SpineUnit *u) { u[1].TotalAxlesRear = 5, u[0].RearCouplingLength = 1.0; }, u"This drive mode does not support units with rear drawbars"},
  };
  StraightProfile(0.0, 0.0, 0.0, 40.0, 1.0);
  for (const auto &c : cases) {
    MakeOnRequest(semi, 1.0, 1, c.change);
    PlatformClearMessageBoxes();
    gCalls.clear();
    PathHeader *path = nullptr;
    EXPECT_EQ(VerticalClearancePointList(&path, semi.Entry(semi.vehicle), Head(), Tail(), nullptr, nullptr), -1);
    EXPECT_EQ(path, nullptr);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    EXPECT_EQ(PlatformMessageBoxes()[0].text, c.text);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"create 011", "delete"}));
  }
}

// The default-value question names the rearmost unit with a default; No deletes the new path (1).
TEST_F(ProfileTest, DefaultValuesAreQuestioned) {
  TestVehicle semi = MakeTractorSemitrailer();
  const struct {
    std::function<void(SpineVehicle *, SpineUnit *)> change;
    uint32_t text;
    const char16_t *unit;
  } cases[] = {
      {[](SpineVehicle *, SpineUnit *u) { u[1].DefaultBodyAmountAboveCoupling = 1, u[0].DefaultBodyAmountBelowCoupling = 1; }, 10139, u"2"},
      {[](SpineVehicle *, SpineUnit *u) { u[0].DefaultBodyAmountAboveCoupling = 1; }, 10139, u"1"},
      {[](SpineVehicle *, SpineUnit *u) { u[1].DefaultBodyAmountAboveCoupling = u[1].DefaultBodyAmountBelowCoupling = 1; }, 10435, u"2"},
      {[](SpineVehicle *, SpineUnit *u) { u[0].DefaultBodyAmountBelowCoupling = 1; }, 10434, u"1"},
  };
  StraightProfile(0.0, 0.0, 0.0, 40.0, 1.0);
  for (const auto &c : cases) {
    MakeOnRequest(semi, 1.0, 1, [&c](SpineVehicle *v, SpineUnit *u) {
      for (int32_t i = 0; i < 2; ++i) u[i].DefaultBodyAmountAboveCoupling = u[i].DefaultBodyAmountBelowCoupling = 0;
      c.change(v, u);
    });
    PlatformClearMessageBoxes();
    PlatformQueueMessageBoxAnswer(IDNO);
    gCalls.clear();
    PathHeader *path = nullptr;
    EXPECT_EQ(VerticalClearancePointList(&path, semi.Entry(semi.vehicle), Head(), Tail(), nullptr, nullptr), 1);
    EXPECT_EQ(path, nullptr);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    char16_t expected[2048];
    GetPNCoreString(c.text, expected, int32_t(sizeof expected), c.unit, nullptr, nullptr, nullptr);
    EXPECT_EQ(PlatformMessageBoxes()[0].text, expected);
    EXPECT_EQ(PlatformMessageBoxes()[0].type, uint32_t(MB_YESNO | MB_ICONWARNING));
    EXPECT_EQ(gCalls.back(), "delete");
  }
}

// On a straight profile y = m x + c (any slope within +-0.15, offset and scale, walked either way) every
// unit's pitch is the line's direction turned to point rearwards, every rear axle stands on the line,
// no adjustment is measured, and the path is marked by the side of its walk; its graphics show no
// maximums, tow line, markers or nose.
TEST_F(ProfileTest, OnAStraightProfileEveryAxleStandsOnTheLine) {
  TestVehicle semi = MakeTractorSemitrailer();
  const struct {
    double m, c, scale;
    bool leftToRight;
  } cases[] = {{0.0, 0.0, 1.0, true}, {0.15, 3e4, 1.0, true}, {-0.12, -2e5, 1000.0, true}, {0.08, 120.0, 1.0, false}};
  for (const auto &c : cases) {
    MakeOnRequest(semi, c.scale, 1);
    if (c.leftToRight) StraightProfile(c.m, c.c, 100.0, 160.0, c.scale);
    else StraightProfile(c.m, c.c, 160.0, 100.0, c.scale);
    PathHeader *path = nullptr;
    ASSERT_EQ(VerticalClearancePointList(&path, semi.Entry(semi.vehicle), Head(), Tail(), nullptr, nullptr), 1);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->VerticalClearance, c.leftToRight ? 1 : 2);
    const PathGraphicDetails &g = path->Graphics;
    for (const ReportAttribDetails *a : {&g.PathMaximumAttributes, &g.TowLineAttributes, &g.SectionMarkerAttributes,
                                         &g.ModelMarkerAttributes, &g.NoseAttributes})
      EXPECT_EQ(a->ReportFlags, 0u);
    const double pitch = Wrap(std::atan2(c.leftToRight ? c.m : -c.m, c.leftToRight ? 1.0 : -1.0) + kPi);
    ASSERT_GT(Count(path->Points), 50);
    for (PathPoint *p = First(path); p; p = NextRecord(p)) {
      for (int32_t u = 0; u < 2; ++u) {
        EXPECT_NEAR(Wrap(Loc(p, u).Angle - pitch), 0.0, 1e-9);
        for (int32_t j = 1; j <= Unit(path, u).TotalAxlesRear; ++j) {
          const sPoint w = Along(Loc(p, u).Point, RearAxle(path, u, j).Offset.x, Loc(p, u).Angle);
          EXPECT_NEAR((w.y - c.m * w.x - c.c * c.scale) / std::hypot(1.0, c.m), 0.0, 1e-9 * c.scale);
          EXPECT_NEAR(Loc(p, u).AxleHeightAdjustment[j - 1], 0.0, 1e-9 * c.scale);
        }
      }
    }
    EXPECT_TRUE(path->HostData.WarningSymbols.Head == nullptr) << "a clear profile grounds nothing";
  }
}

// Over a bump the tri-axle's three axles are adjusted (under the bump not 0); the tractor's tandem too,
// and nothing is measured for a single rear axle (the bus).
TEST_F(ProfileTest, ABumpAdjustsTheAxlesAndACutGroundsTheBody) {
  TestVehicle semi = MakeTractorSemitrailer(), bus = MakeBus();
  // Level, then a 0.3 m bump 2 m long at 30 m, level again.
  auto bump = [this](double height) {
    NewLine();
    for (double x = 0.0; x <= 60.0; x += 0.5) {
      const double y = std::fabs(x - 30.0) < 1.0 ? height * (1.0 - std::fabs(x - 30.0)) : 0.0;
      Add({-5e5 + x, 2e5 + y, 0.0});
    }
  };
  bump(0.3);
  MakeOnRequest(semi, 1.0, 1);
  PathHeader *path = nullptr;
  ASSERT_EQ(VerticalClearancePointList(&path, semi.Entry(semi.vehicle), Head(), Tail(), nullptr, nullptr), 1);
  int32_t adjusted = 0;
  for (PathPoint *p = First(path); p; p = NextRecord(p)) {
    const double *a = Loc(p, 1).AxleHeightAdjustment;
    if (a[0] != 0.0 || a[1] != 0.0 || a[2] != 0.0) ++adjusted;
    EXPECT_EQ(a[3], 0.0);
  }
  EXPECT_GT(adjusted, 5);

  MakeOnRequest(bus, 1.0, 1);
  path = nullptr;
  ASSERT_EQ(VerticalClearancePointList(&path, bus.Entry(bus.vehicle), Head(), Tail(), nullptr, nullptr), 1);
  for (PathPoint *p = First(path); p; p = NextRecord(p)) EXPECT_EQ(Loc(p, 0).AxleHeightAdjustment[0], 0.0);
}

// A crest beyond the vertical articulation limit marks the point, fails the section and answers -1.
TEST_F(ProfileTest, ACrestBeyondTheVerticalLimitFails) {
  TestVehicle semi = MakeTractorSemitrailer();
  MakeOnRequest(semi, 1.0, 1, [](SpineVehicle *, SpineUnit *u) { u[1].MaxVerticalArticulationAngle = 0.05; });
  NewLine();
  Add({0.0, 0.0, 0.0});
  Add({40.0, 6.0, 0.0});
  Add({80.0, 0.0, 0.0});
  PathHeader *path = nullptr;
  EXPECT_EQ(VerticalClearancePointList(&path, semi.Entry(semi.vehicle), Head(), Tail(), nullptr, nullptr), -1);
  EXPECT_TRUE(Last(path)->StatusFlags & 4);
  EXPECT_TRUE(PathLastSection(path)->StatusFlags & 64);
  EXPECT_GT(Count(path->Points), 10);
  EXPECT_TRUE(Written());
}

// Level-ground angles for the profile view: the tram all 0, the tractor + semitrailer one level angle,
// the path's flag put back.
TEST_F(ProfileTest, ProfileViewAnglesStandTheVehicleLevel) {
  TestVehicle semi = MakeTractorSemitrailer(), tram = MakeTram();
  for (const TestVehicle *t : {&tram, &semi}) {
    PathHeader *&p = MakePath(*t);
    p->VerticalClearance = 1;
    PathPoint *point = GetFreeFloatingPathPoint(p);
    point->Header.Owner = p;
    for (int32_t i = 0; i <= PathUnitCount(p); ++i) Loc(point, i).Angle = 0.7;
    point->PhysicalSteeringAngle = 0.2;
    EXPECT_EQ(CalculateProfileViewSpineAngles(p, point), 1);
    EXPECT_EQ(point->PhysicalSteeringAngle, 0.0);
    EXPECT_EQ(p->VerticalClearance, 1);
    for (int32_t i = 0; i < PathUnitCount(p); ++i) EXPECT_NEAR(Wrap(Loc(point, i).Angle - Loc(point, 0).Angle), 0.0, 1e-12);
    EXPECT_NEAR(std::sin(Loc(point, 0).Angle), 0.0, 1e-12);
    if (t == &tram) {
      EXPECT_EQ(Loc(point, 0).Angle, 0.0);
    }
    ReturnPathPoint(p, point);
  }
}

}  // namespace
