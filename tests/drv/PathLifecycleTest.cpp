// Paths made, given vehicles, sections and points from the pools, and freed.
#include "PathFixture.h"

#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;

TEST_F(PathTest, PointsComeFromOnePoolPerUnitCountInBlocksOf512) {
  TestVehicle car = MakeCar();
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *a = MakePath(car);
  PathHeader *b = MakePath(semi);
  ASSERT_EQ(PathUnitCount(a), 1);
  ASSERT_EQ(PathUnitCount(b), 2);
  EXPECT_EQ(Holders(), 2);
  // A 2-unit vehicle's points hold 3 locations; every pooled point carries its size.
  EXPECT_EQ(Last(b)->Header.AllocatedSize, PathPointSize(2));
  EXPECT_EQ(PathPointSize(2), int32_t(sizeof(PathPoint) + 3 * sizeof(UnitLocation)));
  PathPointBufferHolder *h = Holder(2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(b->PointPool, h);
  const int32_t free = h->FreeCount;  // 512 - the first point - the working point
  EXPECT_EQ(free, 510);
  PathSection *s = CreatePathSection(b, nullptr, nullptr);
  for (int32_t i = 0; i < free; ++i) Step(b, s, 1.0);
  EXPECT_EQ(Count(h->Buffers), 1);
  Step(b, s, 1.0);  // the 513th point of this count
  EXPECT_EQ(Count(h->Buffers), 2);
  EXPECT_EQ(Count(b->Points), 512);
  const int32_t carFree = Holder(1)->FreeCount;
  PathHeader *&slot = paths_[1];
  DropPath(&slot);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(h->FreeCount, 1024);
  EXPECT_EQ(Holder(1)->FreeCount, carFree);
}

TEST_F(PathTest, AVehicleChangeStrandsNoPoint) {
  TestVehicle car = MakeCar();
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *&p = MakePath(car);
  PathSection *s = CreatePathSection(p, nullptr, nullptr);
  for (int32_t i = 0; i < 5; ++i) Step(p, s, 1.0);
  ASSERT_EQ(SetPathVehicle(p, semi.library, semi.vehicle), 1);
  EXPECT_EQ(Holder(1)->FreeCount, 512);  // every 1-unit point went home
  EXPECT_EQ(Count(p->Points), 1);
  EXPECT_EQ(s->StartPoint, First(p));
  EXPECT_EQ(s->StatusFlags, 2u);
  DropPath(&p);
  EXPECT_EQ(Holder(1)->FreeCount, 512);
  EXPECT_EQ(Holder(2)->FreeCount, 512);
}

// A path made for a car (its datum is its steered front axle) knows its least turning radius at once, as
// the follow modes' loop test needs it: the front axle's, the wheelbase (to the cut-in point on the rear
// axle) over the sine of the full lock.
TEST_F(PathTest, SetPathVehicleGivesTheModelItsLeastRadius) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  const CalculatedModelMode *m = static_cast<PathModel *>(p->Models.Head)->CalculatedSteering[0];
  ASSERT_NE(m, nullptr);
  const double lock = SpineVehicleUnits(p->SpineVehicle)[0].CalculatedMaxVirtualWheelAngle / 1000.0 * kPi / 180.0;
  EXPECT_NEAR(m->MinCenterLineRadius, 2.70 / std::sin(lock * m->MaximumLockFactor), 1e-6);
  DropPath(&p);
}

TEST_F(PathTest, SetPathVehiclePlacesTheCombinationAlongX) {
  TestVehicle semi = MakeTractorSemitrailer();
  for (uint8_t temporary : {uint8_t(1), uint8_t(0)}) {
    SCOPED_TRACE(int(temporary));
    PathHeader *&p = MakePath(semi, temporary);
    ASSERT_NE(p->SpineVehicle, nullptr);
    EXPECT_EQ(temporary ? p->VehicleData == semi.library : p->VehicleData != semi.library, true);
    ASSERT_EQ(Count(p->Points), 1);
    ASSERT_EQ(Count(p->Models), 1);
    PathPoint *first = First(p);
    EXPECT_EQ(first->Section, nullptr);
    EXPECT_EQ(first->Model, p->Models.Head);
    UnitLocation *u = PathPointUnits(first);
    const SpineUnit *units = SpineVehicleUnits(p->SpineVehicle);
    EXPECT_NEAR(u[1].Point.x, -units[0].RearCouplingOffset, 1e-12);
    EXPECT_NEAR(u[1].Point.y, 0.0, 1e-12);
    for (int32_t i = 0; i <= 2; ++i) EXPECT_EQ(u[i].Angle, kPi);
    EXPECT_NE(p->WorkingPoint, nullptr);
    DropPath(&p);
  }
}

TEST_F(PathTest, SectionsAfterAFailureSplitsAndDrops) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  PathSection *a = CreatePathSection(p, nullptr, nullptr);
  EXPECT_EQ(a->StatusFlags, 2u);
  EXPECT_EQ(a->StartPoint, First(p));
  EXPECT_EQ(a->Direction, 0);
  EXPECT_EQ(a->DriveMode, 1);
  EXPECT_EQ(static_cast<PathModel *>(p->Models.Head)->FirstSection, a);
  a->StatusFlags = 64;
  PathSection *b = CreatePathSection(p, nullptr, nullptr);
  EXPECT_EQ(b->StatusFlags, 66u);
  EXPECT_EQ(b->StartPoint, nullptr);
  PathDropSectionToEnd(p, a);
  EXPECT_EQ(Count(p->Sections), 0);
  EXPECT_EQ(static_cast<PathModel *>(p->Models.Head)->FirstSection, nullptr);

  // A reverse section split at one of its points: the new one takes the target, the first half ends
  // at the last unit's rear coupling point of the split point.
  PathSection *r = CreatePathSection(p, nullptr, nullptr);
  r->Direction = 1;
  r->RequestedPoint = sPoint{50.0, 7.0, 0.0};
  PathPoint *split = Step(p, r, 1.0);
  PathPointUnits(split)[2].Point = sPoint{-3.0, 4.0, 0.0};
  PathSection *n = CreatePathSection(p, r, split);
  EXPECT_EQ(NextRecord(r), n);
  EXPECT_EQ(n->StartPoint, split);
  EXPECT_EQ(n->RequestedPoint.x, 50.0);
  EXPECT_EQ(r->RequestedPoint.x, -3.0);
  EXPECT_EQ(r->RequestedPoint.y, 4.0);
  EXPECT_EQ(n->Command, 1);
  EXPECT_EQ(n->StopFlags, 4u);
  EXPECT_EQ(n->Direction, 1);

  // Dropping the first of them leaves the other starting at the first point under the first model.
  PathDropSection(p, r, 0);
  EXPECT_EQ(Count(p->Sections), 1);
  EXPECT_EQ(n->StartPoint, First(p));
  EXPECT_EQ(Count(p->Points), 1);
  PathDropSection(p, nullptr, 1);
  EXPECT_EQ(Count(p->Sections), 0);
  EXPECT_EQ(Count(p->Points), 1);
  EXPECT_EQ(Count(p->Models), 1);
  EXPECT_EQ(First(p)->Model, p->Models.Head);
}

TEST_F(PathTest, ALaterModelGoesWithItsLastSection) {
  TestVehicle car = MakeCar();
  PathHeader *p = MakePath(car);
  PathSection *a = CreatePathSection(p, nullptr, nullptr);
  PathModel *second = CreatePathModel(p, nullptr);
  PathSection *b = CreatePathSection(p, nullptr, nullptr);
  EXPECT_EQ(b->Model, second);
  EXPECT_EQ(second->FirstSection, b);
  ASSERT_NE(second->CalculatedSteering[0], nullptr);
  PathDropSection(p, b, 0);
  EXPECT_EQ(Count(p->Models), 1);
  EXPECT_EQ(a->Model, p->Models.Head);
}

TEST_F(PathTest, TheLastPathOfASharedVehicleFreesIt) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *&a = MakePath(semi, 0);
  PathHeader *b = nullptr;
  ASSERT_EQ(CreatePath(0, 0, 1.0, 0, nullptr, &b), 1);
  // b joins a's ring, as a copy of a does.
  b->SpineVehicle = a->SpineVehicle;
  b->VehicleData = a->VehicleData;
  b->RingNext = a;
  b->RingPrevious = a;
  a->RingNext = b;
  a->RingPrevious = b;
  LibraryFileDetails *library = a->VehicleData;
  DropPath(&a);
  EXPECT_EQ(b->RingNext, b);
  EXPECT_EQ(b->SpineVehicle->NumberOfSpines, 2);  // still alive (ASan would see a use after free)
  EXPECT_EQ(b->VehicleData, library);
  DropPath(&b);  // frees the vehicle and closes the library: ASan reports any leak
}

TEST_F(PathTest, RefusalsAndAFailedBuild) {
  EXPECT_EQ(DropPath(nullptr), -1);
  PathHeader *none = nullptr;
  EXPECT_EQ(DropPath(&none), -1);
  EXPECT_EQ(GetFreeFloatingPathPoint(nullptr), nullptr);
  TestVehicle car = MakeCar();
  int32_t status = 0;
  PathHeader *p = nullptr;
  ASSERT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &p), 1);
  EXPECT_EQ(GetFreeFloatingPathPoint(p), nullptr);  // no vehicle yet
  EXPECT_LT(SetPathVehicle(p, car.library, 987654), 0);
  EXPECT_EQ(p->SpineVehicle, nullptr);
  EXPECT_EQ(Count(p->Points), 0);
  (void)status;
  DropPath(&p);
}

}  // namespace
