// Trimming a driven path at its end, at its start and by distance, with the reports and followed
// lines that move with it.
#include "SteppingFixture.h"

#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATHCMD.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

class PathTrimTest : public SteppingTest {
 protected:
  // t's path driven straight along p for length metres (0.25 m steps), as one section.
  PathHeader *Straight(const TestVehicle &t, const Placement &p, double length) {
    PathHeader *path = MakePath(t);
    PathSection *s = Place(path, p);
    s->Command = 2;
    s->RequestedLengthInDU = length;
    EXPECT_EQ(RecalculatePath(path, s, 0, 0, 0, 0), 1);
    return path;
  }
  static PathPoint *At(PathHeader *p, int32_t index) {
    PathPoint *x = First(p);
    while (x && index-- > 0) x = NextRecord(x);
    return x;
  }
};

TEST_F(PathTrimTest, CuttingTheStartAtTheLastPointLeavesThatPosition) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (const Placement &pl : {kPlacements[0], kPlacements[2], kPlacements[3]}) {
    PathHeader *&p = MakePath(semi);
    PathSection *s = Place(p, pl, 0.15);
    s->Command = 2;
    s->RequestedLengthInDU = 4.0;
    s->RequestedSteeringAngle = 0.15;
    ASSERT_EQ(RecalculatePath(p, s, 0, 0, 0, 0), 1);
    std::vector<UnitLocation> end(PathPointUnits(Last(p)), PathPointUnits(Last(p)) + PathUnitCount(p) + 1);
    const double steering = Last(p)->PhysicalSteeringAngle;
    EXPECT_EQ(DeleteFromStartOfPath(p, Last(p), 0), 1);
    ASSERT_EQ(Count(p->Points), 1);
    EXPECT_EQ(Count(p->Sections), 0);  // cut back to the start: no manoeuvre is left
    for (int32_t i = 0; i <= PathUnitCount(p); ++i) {
      EXPECT_EQ(Dist(Loc(First(p), i).Point, end[size_t(i)].Point), 0.0) << i;
      EXPECT_EQ(Loc(First(p), i).Angle, end[size_t(i)].Angle) << i;
    }
    EXPECT_EQ(First(p)->PhysicalSteeringAngle, steering);
    DropPath(&p);
  }
}

TEST_F(PathTrimTest, CuttingTheStartMovesDistancesAndDiscreteOffsets) {
  TestVehicle car = MakeCar();
  PathHeader *p = Straight(car, kPlacements[1], 20.0);
  p->HostData.DBUnitToDwgDistanceFactor = 1.0;
  MainReport *report = AddMainReport(0, nullptr, nullptr, &p->MainReports.Head, &p->MainReports.Tail, nullptr);
  ASSERT_NE(report, nullptr);
  SubReport_Header *sub = CreateSubReport(report, 506, -2);
  ASSERT_NE(sub, nullptr);
  for (int32_t d : {5, 12, 13, 30}) {
    auto *o = static_cast<SubReportDiscreteOffset *>(ALLOCATE_RECORD(STRUCTID_SubReportDiscreteOffset, sizeof(SubReportDiscreteOffset)));
    o->DiscreteOffset = d;
    AddToLList(o, &sub->DiscreteOffsets);
  }
  PathPoint *cut = At(p, 50);
  ASSERT_NEAR(cut->DistanceFromStartofPathInDU, 12.5, 1e-9);
  const sPoint where = Loc(cut, 0).Point;
  EXPECT_EQ(DeleteFromStartOfPath(p, cut, 0), 1);
  std::vector<int32_t> left;
  for (auto *o = static_cast<SubReportDiscreteOffset *>(sub->DiscreteOffsets.Head); o; o = NextRecord(o)) left.push_back(o->DiscreteOffset);
  EXPECT_EQ(left, (std::vector<int32_t>{1, 18}));
  EXPECT_EQ(First(p), cut);
  EXPECT_EQ(Dist(Loc(First(p), 0).Point, where), 0.0);
  EXPECT_EQ(Count(p->Points), 31);
  auto *s = static_cast<PathSection *>(p->Sections.Head);
  EXPECT_EQ(s->StartPoint, cut);
  EXPECT_EQ(cut->Section, nullptr);
  EXPECT_EQ(s->TotalSteps, 30);
  EXPECT_NEAR(s->TotalLengthInDU, 7.5, 1e-9);
  EXPECT_NEAR(Last(p)->DistanceFromStartofPathInDU, 7.5, 1e-9);
  EXPECT_EQ(cut->DistanceFromStartofPathInDU, 0.0);
}

TEST_F(PathTrimTest, UndoingPastTheStartKeepsTheFirstPoint) {
  TestVehicle car = MakeCar();
  PathHeader *p = Straight(car, kPlacements[4], 3.0);
  int32_t saved = 0;
  static int32_t *counter = nullptr;
  counter = &saved;
  GVSlot(block_.get(), SLOT_SavePathUndoData) =
      reinterpret_cast<void *>(+[](PathHeader *) -> int32_t { return ++*counter; });
  // 1.0 m in internal units: four steps go.
  EXPECT_EQ(PathUndo(p, 1000000), 1);
  EXPECT_EQ(Count(p->Points), 9);
  auto *s = static_cast<PathSection *>(p->Sections.Head);
  EXPECT_EQ(s->TotalSteps, 8);
  EXPECT_NEAR(s->RequestedLengthInDU, 2.0, 1e-9);
  EXPECT_EQ(Dist(s->RequestedPoint, Last(p)->FrontPathLocationPoint), 0.0);
  EXPECT_EQ(PathUndo(p, 1000000000), 1);
  EXPECT_EQ(Count(p->Points), 1);
  EXPECT_EQ(Count(p->Sections), 0);
  EXPECT_EQ(saved, 2);
}

TEST_F(PathTrimTest, CuttingTheEndCutsAFollowedLine) {
  TestVehicle car = MakeCar();
  const Placement pl = kPlacements[3];
  PathHeader *p = Straight(car, pl, 5.0);
  auto *s = static_cast<PathSection *>(p->Sections.Head);
  // The line the section followed, from the start on along the travel; its path location points lie
  // on it.
  const sPoint o = First(p)->FrontPathLocationPoint;
  for (double d : {0.0, 2.0, 4.0, 6.0}) {
    const sPoint v = Along(o, d, pl.heading);
    s->ControllingPLine.Add(v.x, v.y, 0.0, 0.0, 0, 0, nullptr);
  }
  s->Command = 10;
  PathPoint *cut = At(p, 12);
  EXPECT_EQ(DeleteToEndOfPath(p, cut, 0), 1);
  EXPECT_EQ(Last(p), cut);
  std::vector<sPoint> v;
  for (auto *x = static_cast<sPLineVertex *>(s->ControllingPLine.Vertices.Head); x; x = x->Next) v.push_back(x->Point);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(Dist(v[1], Along(o, 2.0, pl.heading)), 0.0, 1e-6);
  EXPECT_EQ(Dist(v[2], cut->FrontPathLocationPoint), 0.0);
  EXPECT_NEAR(Dist(v[2], Along(o, 3.0, pl.heading)), 0.0, 1e-6);
  EXPECT_EQ(s->StatusFlags, 0u);
  EXPECT_EQ(s->TotalSteps, 12);
}

// A start taken from a point of another vehicle's path: unit 0's datum and the units' headings (the
// last one repeated for units the other vehicle lacks), the units placed from them, the steering within
// this vehicle's lock, and the path driven again from there, also when the steering stays the same.
TEST_F(PathTrimTest, AStartFromAnotherVehiclesPointIsPlacedAndDrivenAgain) {
  TestVehicle car = MakeCar(), semi = MakeTractorSemitrailer();
  const struct {
    const char *what;
    double theirSteering;  // the semitrailer's steering, which its last point ends on
    double pointSteering;  // when not 0, the steering that point is then given
  } cases[] = {{"steering changes", 0.12, 0.0}, {"steering kept", 0.0, 0.0}, {"beyond the car's lock", 0.12, 1.2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    PathHeader *&theirs = MakePath(semi);
    // 20 m behind the car's start, on its line.
    PathSection *t = Place(theirs, Placement{Along(kPlacements[0].at, -20.0, kPlacements[0].heading), kPlacements[0].heading},
                           c.theirSteering);
    InstantSteering(theirs);
    t->Command = 2;
    t->RequestedLengthInDU = 6.0;
    ASSERT_EQ(RecalculatePath(theirs, t, 0, 0, 0, 0), 1);
    PathPoint *from = Last(theirs);
    if (c.pointSteering != 0.0) from->PhysicalSteeringAngle = c.pointSteering;
    ASSERT_GT(std::fabs(Wrap(Loc(from, 0).Angle - Loc(from, 1).Angle)), c.theirSteering > 0.0 ? 0.01 : -1.0);

    PathHeader *&ours = MakePath(car);
    PathSection *s = Place(ours, kPlacements[0]);
    s->Command = 2;
    s->RequestedLengthInDU = 2.0;
    ASSERT_EQ(RecalculatePath(ours, s, 0, 0, 0, 0), 1);
    EXPECT_EQ(SetPathStartSettingsFromPathPoint(ours, from), 1);
    PathPoint *start = First(ours);
    EXPECT_EQ(Dist(Loc(start, 0).Point, Loc(from, 0).Point), 0.0);
    EXPECT_EQ(Loc(start, 0).Angle, Loc(from, 0).Angle);
    // The entry after the car's unit: its rear coupling on the new heading.
    EXPECT_NEAR(Dist(Loc(start, 1).Point, Along(Loc(start, 0).Point, Unit(ours, 0).RearCouplingOffset, Loc(start, 0).Angle)),
                0.0, 1e-9);
    double lock = 0.0;
    ASSERT_EQ(CalcMaxLocakAngle(ours, start, &lock, 0), 1);
    EXPECT_NEAR(start->PhysicalSteeringAngle, std::clamp(from->PhysicalSteeringAngle, -lock, lock), 1e-12);
    // The location point moved with the vehicle, and the section was driven again from it.
    const CalculatedModelMode *m = Mode(s);
    EXPECT_NEAR(Dist(start->FrontPathLocationPoint,
                     Along(Loc(start, 0).Point, m->PathLocationPointLength, Loc(start, 0).Angle + m->PathLocationPointXYAngle)),
                0.0, 1e-9);
    // (As every start edit does, it converts the drive to one towards where the section ended.)
    const sPoint end = s->RequestedPoint;
    ASSERT_GT(Count(ours->Points), 1);
    EXPECT_EQ(s->StatusFlags & 64u, 0u);
    EXPECT_NEAR(Dist(NextRecord(start)->FrontPathLocationPoint, start->FrontPathLocationPoint), 0.25, 1e-3);
    EXPECT_NEAR(Dist(Last(ours)->FrontPathLocationPoint, end), 0.0, 0.01);

    // The other way: the semitrailer takes the car's one heading for both of its units.
    PathPoint *single = Last(ours);
    EXPECT_EQ(SetPathStartSettingsFromPathPoint(theirs, single), 1);
    PathPoint *first = First(theirs);
    EXPECT_EQ(Dist(Loc(first, 0).Point, Loc(single, 0).Point), 0.0);
    EXPECT_EQ(Loc(first, 0).Angle, Loc(single, 0).Angle);
    EXPECT_EQ(Loc(first, 1).Angle, Loc(single, 0).Angle);
    EXPECT_NEAR(Dist(Loc(first, 1).Point, Along(Loc(first, 0).Point, Unit(theirs, 0).RearCouplingOffset, Loc(first, 0).Angle)),
                0.0, 1e-9);
    DropPath(&ours);
    DropPath(&theirs);
  }
}

// Cutting a guided section cuts its guide line at the guide of the leading bogie unit (cut at the end)
// or of the trailing one (cut at the start): the tram's first and last units carry bogies at both ends,
// the middle one none. A unit whose named end has no bogie is guided at its other end.
TEST_F(PathTrimTest, CuttingAGuidedSectionCutsItsLineAtTheBogieGuide) {
  TestVehicle tram = MakeTram();
  const Placement pl = kPlacements[3];
  const struct {
    int32_t direction;
    bool atEnd;
    bool frontOfAUnguided;  // unit 0's front end loses its bogie mark
    int32_t unit;           // the unit guided
    bool front;             // at its front guide
  } cases[] = {
      {0, true, false, 0, true},  {0, false, false, 2, false}, {1, true, false, 2, false},
      {1, false, false, 0, true}, {0, true, true, 0, false},   {1, false, true, 0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "direction " << c.direction << (c.atEnd ? " end" : " start")
                                    << (c.frontOfAUnguided ? ", unit 0 front unguided" : ""));
    PathHeader *&p = MakePath(tram);
    PathSection *s = Place(p, pl);
    s->Command = 9;
    s->Direction = c.direction;
    // The guided stepper is not here: 24 steps of 0.25 m straight along the track, laid by hand.
    ASSERT_EQ(s->StartPoint, First(p));
    const double step = c.direction ? -0.25 : 0.25;
    for (int32_t i = 0; i < 24; ++i) {
      PathPoint *n = Step(p, s, 0.25);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, step, pl.heading);
      n->DistanceFromStartofPathInDU = PrevRecord(n)->DistanceFromStartofPathInDU + 0.25;
      CalculatePathLocationPoints(n);
    }
    SpineUnit &u0 = Unit(p, 0);
    ASSERT_EQ(u0.AxleClassificationFront, -1);
    ASSERT_EQ(Unit(p, 1).AxleClassificationFront, Unit(p, 1).AxleClassificationRear);
    ASSERT_NE(Unit(p, 1).AxleClassificationFront, -1);
    if (c.frontOfAUnguided) u0.AxleClassificationFront = 0;
    // The line along the track, a vertex every 1.7 m, from 40 m behind the start to 45 m ahead of it.
    const sPoint o = Loc(First(p), 0).Point;
    const int32_t vertices = 51;
    for (int32_t k = 0; k < vertices; ++k) {
      const sPoint v = Along(o, -40.0 + 1.7 * k, pl.heading);
      s->ControllingPLine.Add(v.x, v.y, 0.0, 0.0, 0, 0, nullptr);
    }
    PathPoint *cut = At(p, 10);
    const SpineUnit &g = Unit(p, c.unit);
    const sPoint guide = Along(Loc(cut, c.unit).Point, c.front ? g.FrontGuidOffset : g.RearGuidOffset, Loc(cut, c.unit).Angle);
    // The segment the guide lies in, counted along the track.
    const double along = (guide.x - o.x) * std::cos(pl.heading) + (guide.y - o.y) * std::sin(pl.heading);
    const auto k = int32_t(std::floor((along + 40.0) / 1.7));
    ASSERT_GT(k, 0);
    ASSERT_LT(k, vertices - 1);
    EXPECT_EQ(c.atEnd ? DeleteToEndOfPath(p, cut, 0) : DeleteFromStartOfPath(p, cut, 0), 1);
    std::vector<sPoint> v;
    for (auto *x = static_cast<sPLineVertex *>(s->ControllingPLine.Vertices.Head); x; x = x->Next) v.push_back(x->Point);
    if (c.atEnd) {
      ASSERT_EQ(int32_t(v.size()), k + 2);
      EXPECT_EQ(Dist(v.back(), guide), 0.0);
      EXPECT_NEAR(Dist(v[size_t(k)], Along(o, -40.0 + 1.7 * k, pl.heading)), 0.0, 1e-6);
    } else {
      ASSERT_EQ(int32_t(v.size()), vertices - k);
      EXPECT_EQ(Dist(v.front(), guide), 0.0);
      EXPECT_NEAR(Dist(v[1], Along(o, -40.0 + 1.7 * (k + 1), pl.heading)), 0.0, 1e-6);
    }
    DropPath(&p);
  }
}

}  // namespace
