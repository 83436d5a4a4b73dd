// Polyline following: the location point kept on straight lines and circles (checked against the
// figure itself), the connecting drive to the line's start, the cancel, and the speed search with its
// question and please-wait dialogs (host stand-ins of the test's own, recorded).
#include "SteppingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_nfollow.h"
#include "platform/win/WinMessageBox.h"

#include <deque>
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
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    Dialog::Shown().clear();
    Dialog::Killed() = 0;
    Dialog::Cancels().clear();
    GVSlot(block_.get(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Show);
    GVSlot(block_.get(), SLOT_HostUpdatePleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Update);
    GVSlot(block_.get(), SLOT_HostKillPleaseWaitDialog) = reinterpret_cast<void *>(&Dialog::Kill);
    GVSlot(block_.get(), SLOT_HostIsPleaseWaitDialogCancelling) = reinterpret_cast<void *>(&Dialog::Cancelling);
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
  EXPECT_EQ(std::string(own->Header.SourceFile), "drv/DRV_nfollow");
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
