// Trimming a driven path at its end, at its start and by distance, with the reports and followed
// lines that move with it.
#include "SteppingFixture.h"

#include "clay/CLAY_REPORTS.h"
#include "drv/DRV_PATHCMD.h"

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

}  // namespace
