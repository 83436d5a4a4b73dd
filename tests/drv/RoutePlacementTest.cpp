// Route placement of the linked drive: a path's start or a section's target put on a route nearest a
// pick (checked against the route itself), the route cut at a point, and the transition-curve callback
// of the sliced vehicle path.
#include "SteppingFixture.h"

#include "drv/DRV_LinkedDrive.h"
#include "drv/DRV_TransitionCurve.h"
#include "dwg/DWG_DWGENTS.h"

#include <vector>

namespace {

// Holds one route that the tests refill through Route; its vertices are dropped before the base
// fixture tears down.
class RoutePlacementTest : public SteppingTest {
 protected:
  void TearDown() override {
    route_.PLine.Drop();
    SteppingTest::TearDown();
  }
  void Route(std::vector<sPoint> points) {
    // Drops the previous vertices first, so a test can call Route repeatedly without the new route
    // being appended to the old.
    route_.PLine.Drop();
    for (const sPoint &p : points) route_.PLine.Add(p.x, p.y, p.z, 0.0, 0, nullptr);
  }
  DwgEntityPLine route_{};
};

TEST_F(RoutePlacementTest, TheStartLandsOnTheRouteNearestThePick) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *&p = MakePath(semi);
  Place(p, kPlacements[3]);
  // The route runs east and the pick lies 3 beside it, so the nearest route point is (40, 0).
  Route({{0, 0, 0}, {100, 0, 0}});
  const sPoint pick{40, 3, 0};
  // Set to a known value so that the check after the call shows the placement leaves the flag as
  // it found it.
  p->Silent = 0;
  ASSERT_EQ(PositionPathOnRouteDwgPline(p, nullptr, &route_, &pick), 1);
  EXPECT_EQ(p->Silent, 0) << "restored";
  PathPoint *first = First(p);
  const sPoint &at = first->FrontPathLocationPoint;
  const double step = static_cast<PathModel *>(p->Models.Head)->StorageIntervalInDU;
  EXPECT_NEAR(at.y, 0.0, 1e-6) << "on the route";
  // The vehicle follows the route in steps of the storage interval and the start is taken from one
  // of them, so it can miss x = 40 by up to half a step.
  EXPECT_LE(std::fabs(at.x - 40.0), step / 2 + 1e-9) << "the followed step nearest the pick";
  // Every unit must be straight along the eastbound route, which is the angle pi here; fabs
  // accepts -pi as the same direction.
  for (int32_t i = 0; i <= PathUnitCount(p); ++i) EXPECT_NEAR(std::fabs(Wrap(Loc(first, i).Angle)), kPi, 1e-9) << i;
}

TEST_F(RoutePlacementTest, ASectionTargetsTheRoutePointByItsDirectionsLocationPoint) {
  TestVehicle car = MakeCar();
  for (int32_t direction : {0, 1}) {
    PathHeader *&p = MakePath(car);
    PathSection *s = Place(p, kPlacements[0]);
    s->Command = 4;
    s->Direction = direction;
    // The route runs north of the start, far out and due west.
    Route({{1e3, 50, 0}, {940, 50, 0}});
    const sPoint pick{970, 48, 0};
    // Passing the section makes the call set its RequestedPoint, while the path's own start must
    // not move.
    ASSERT_EQ(PositionPathOnRouteDwgPline(p, s, &route_, &pick), 1);
    EXPECT_LT(Dist(Loc(First(p), 0).Point, kPlacements[0].at), 1e-12) << "with a section the start stays";
    const double step = s->Model->StorageIntervalInDU;
    // On the straight route every location point of the vehicle lies on it; the front one of the step
    // nearest the pick is within half a step of it, the rear one trails it (east: the route runs west).
    EXPECT_NEAR(s->RequestedPoint.y, 50.0, 1e-6) << direction;
    // Forwards the target is the front location point itself. In direction 1 it is the rear one,
    // behind by the distance between the two, and behind means a larger x on a westbound route.
    // With 4 between them the target would lie near 974.
    const double trail = direction == 0 ? 0.0 : Dist(First(p)->FrontPathLocationPoint, First(p)->RearPathLocationPoint);
    EXPECT_LE(std::fabs(s->RequestedPoint.x - (970.0 + trail)), step / 2 + 1e-6) << direction;
    DropPath(&p);
  }
}

TEST_F(RoutePlacementTest, MissingPiecesAndUnusableRoutesAreRefused) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  Place(p, kPlacements[0]);
  const sPoint pick{1, 1, 0};
  Route({{0, 0, 0}});
  EXPECT_EQ(PositionPathOnRouteDwgPline(p, nullptr, &route_, &pick), -1) << "one vertex";
  // A usable route again, so that each refusal below is due to the one argument that is missing.
  Route({{0, 0, 0}, {10, 0, 0}});
  EXPECT_EQ(PositionPathOnRouteDwgPline(nullptr, nullptr, &route_, &pick), -1);
  EXPECT_EQ(PositionPathOnRouteDwgPline(p, nullptr, nullptr, &pick), -1);
  EXPECT_EQ(PositionPathOnRouteDwgPline(p, nullptr, &route_, nullptr), -1);
  // All arguments are valid here, so the refusal comes from this setting alone.
  p->VerticalClearance = 1;
  EXPECT_EQ(PositionPathOnRouteDwgPline(p, nullptr, &route_, &pick), -1);
  p->VerticalClearance = 0;
}

TEST_F(RoutePlacementTest, TruncatingARouteAtAPoint) {
  struct Case {
    const char *name;
    std::vector<sPoint> route;
    sPoint point;
    double tolerance;
    std::vector<sPoint> expected;
  };
  const std::vector<sPoint> straight{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {30, 0, 0}};
  const std::vector<sPoint> corner{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  // For the point (14, 2) the nearest spot is (14, 0) between the vertices 10 and 20: vertex 20
  // moves there and vertex 30 goes. For (10.05, 3) the spot is only 0.05 past vertex 10, within
  // the tolerance, yet vertex 10 stays and the next one is moved to 10.05.
  const Case cases[] = {
      {"the last vertex within the tolerance: unchanged", straight, {30, 0.05, 0}, 0.1, straight},
      {"nearest beyond the end: unchanged", straight, {35, 1, 0}, 0.1, straight},
      {"nearest inside a segment: its end vertex takes it", straight, {14, 2, 0}, 0.1, {{0, 0, 0}, {10, 0, 0}, {14, 0, 0}}},
      {"nearest within the tolerance of its vertex: the next one takes it", straight, {10.05, 3, 0}, 0.1,
       {{0, 0, 0}, {10, 0, 0}, {10.05, 0, 0}}},
      {"after a corner the corner stays", corner, {12, 5, 0}, 0.1, {{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}},
  };
  for (const Case &c : cases) {
    // Truncating changes route_ itself, so each case builds its route anew.
    Route(c.route);
    TruncateRouteAtPoint(&route_, &c.point, c.tolerance);
    std::vector<sPoint> got;
    for (const sPLineVertex *v = route_.PLine.GetFirstVertex(); v; v = v->Next) got.push_back(v->Point);
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_LT(Dist(got[i], c.expected[i]), 1e-12) << c.name << " " << i;
  }
  // An empty route has no vertex to move and must come back empty.
  Route({});
  const sPoint any{1, 1, 0};
  TruncateRouteAtPoint(&route_, &any, 0.1);
  EXPECT_EQ(route_.PLine.Vertexes(), 0);
}

TEST_F(RoutePlacementTest, TheTransitionCallbackAsksTheTransitionCurve) {
  TestVehicle car = MakeCar();
  PathHeader *&p = MakePath(car);
  Place(p, kPlacements[0]);
  // Value-initialised, so Path is null until it is set below and the second call is refused for
  // that.
  VehiclePathData record{};
  EXPECT_EQ(CalcVehiclePathTransitionCurve(nullptr), -1);
  EXPECT_EQ(CalcVehiclePathTransitionCurve(&record), -1) << "no path";
  record.Path = p;
  record.Transition.Start = sPoint{-4.0e5, 9.0e5, 0.0};
  record.Transition.DirectionIn = kPi;
  record.Transition.DirectionOut = kPi / 2;
  ASSERT_EQ(CalcVehiclePathTransitionCurve(&record), 1);
  // Compared with exactly zero: the start is to be kept as a plain copy, without rounding.
  EXPECT_EQ(Dist(record.Transition.StartKept, record.Transition.Start), 0.0);
  // The same request straight to the transition curve gives the same curve.
  sPLine direct;
  TransitionCurveRequest request{p, record.Transition.Start, kPi, kPi / 2, {}, &direct};
  ASSERT_EQ(CalcTransitionCurve(&request), 1);
  // Equal counts are needed before the loop below, which walks both curves but tests only a for
  // the end.
  ASSERT_EQ(direct.Vertexes(), record.Transition.Curve.Vertexes());
  // Keeps the comparison from passing on two empty curves or on a single straight stretch.
  ASSERT_GE(direct.Vertexes(), 3);
  for (const sPLineVertex *a = direct.GetFirstVertex(), *b = record.Transition.Curve.GetFirstVertex(); a;
       a = a->Next, b = b->Next)
    EXPECT_EQ(Dist(a->Point, b->Point), 0.0);
  direct.Drop();
  // The record holds a curve of its own, separate from direct, so both are dropped.
  record.Transition.Curve.Drop();
}

}  // namespace
