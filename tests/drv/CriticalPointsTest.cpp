// Critical points and turn radii, against a brute-force sweep of the car's wheels and body.
#include "DrvFixture.h"

#include "clay/CLAY_MEMORY.h"
#include "drv/DRV_CRITPTS.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"

#include <algorithm>
#include <cmath>

namespace {

using CriticalPointsTest = DrvTest;
constexpr double kPi = 3.141592653589793;

// A path with one point, posed: the steered unit at steering, each later unit articulated by
// articulation, the cut-ins from the units.
struct PathAt : TestPath {
  using TestPath::TestPath;
  void Pose(double steering, double articulation) {
    point->VirtualSteeringAngle = steering;
    for (int32_t i = 0; i < b.v->NumberOfSpines; ++i) {
      Units()[i].Angle = kPi - i * articulation;
      const double angle = i == b.v->SteeredSpineUnit ? steering : articulation;
      CutinOffset(&b[i], 0.0, nullptr, 0.0, &Units()[i].EFCutInPtOffset, angle, 1);
    }
  }
};

// The car seen from centre O: the farthest and nearest distances of densely sampled wheels and body.
void BruteForceCar(const sPoint &O, double *farthest, double *nearest, bool body) {
  const double T = 1.55, w = 0.205, L = 2.7;
  double hi = 0.0, lo = 1e300;
  auto take = [&](double x, double y) {
    const double d = std::hypot(x - O.x, y - O.y);
    hi = std::max(hi, d);
    lo = std::min(lo, d);
  };
  for (int32_t i = 0; i < 36000; ++i) {
    const double a = 2.0 * kPi * i / 36000;
    for (double side : {1.0, -1.0}) take(w / 2.0 * std::cos(a), side * (T / 2.0 - w / 2.0) + w / 2.0 * std::sin(a));
  }
  take(L, T / 2.0);
  take(L, -T / 2.0);
  if (body) {
    for (int32_t i = 0; i <= 4600; ++i) {
      const double x = -0.9 + 4.6 * i / 4600;
      take(x, 0.9);
      take(x, -0.9);
    }
    for (int32_t i = 0; i <= 1800; ++i) {
      const double y = -0.9 + 1.8 * i / 1800;
      take(-0.9, y);
      take(3.7, y);
    }
    take(0.0, 0.0);
  }
  *farthest = hi;
  *nearest = lo;
}

TEST_F(CriticalPointsTest, UnitPointsMatchABruteForceSweep) {
  TestVehicle t = MakeCar();
  PathAt p(t);
  for (double steering : {0.2, 0.5, -0.5, 0.9}) {
    p.Pose(steering, 0.0);
    sPoint O{};
    ASSERT_EQ(CalcUnitCentreOfTurn(&p.path, p.point, 0, &O, nullptr), 1);
    EXPECT_NEAR(O.y, -2.7 / std::tan(std::fabs(steering)), 1e-9);
    for (int32_t body : {0, 1}) {
      CriticalPoints cp{};
      ASSERT_EQ(CalcUnitCriticalPoints(&p.path, p.point, 0, body, 0, &cp), 1);
      double hi = 0.0, lo = 0.0;
      BruteForceCar(O, &hi, &lo, body);
      EXPECT_NEAR(std::sqrt(cp.MaxDistanceSqrd), hi, 1e-6) << steering << " body " << body;
      EXPECT_NEAR(std::sqrt(cp.MinDistanceSqrd), lo, 1e-6) << steering << " body " << body;
      EXPECT_GE(cp.FarthestPoint.y, 0.0) << "stored as |y|";
      EXPECT_EQ(cp.CentreWithin, std::fabs(O.y) <= 0.9 && body ? 1 : 0) << steering;
    }
  }
  EXPECT_EQ(CalcUnitCriticalPoints(&p.path, nullptr, 0, 1, 0, nullptr), -1);
}

TEST_F(CriticalPointsTest, TurnRadiiAtAPathPoint) {
  TestVehicle t = MakeCar();
  PathAt p(t);
  double kerb = 0.0, inner = 0.0, wall = 0.0, innerBody = 0.0;
  EXPECT_EQ(GetVehicleTurnRadii(&p.path, p.point, nullptr, nullptr, 1.0, 0.0, &kerb, &inner, &wall, &innerBody), -1);
  for (double v : {kerb, inner, wall, innerBody}) EXPECT_EQ(v, -1.0);
  EXPECT_EQ(GetVehicleTurnRadii(nullptr, nullptr, nullptr, nullptr, 1.0, 5.0, &kerb, nullptr, nullptr, nullptr), -1);

  p.Pose(0.5, 0.0);
  const double R = 2.7 / std::sin(0.5);  // the steered axle's radius
  ASSERT_EQ(GetVehicleTurnRadii(&p.path, p.point, nullptr, nullptr, 1.0, R, &kerb, &inner, &wall, &innerBody), 1);
  double hi = 0.0, lo = 0.0;
  BruteForceCar(sPoint{2.7, -2.7 / std::tan(0.5), 0.0}, &hi, &lo, false);
  EXPECT_NEAR(kerb, hi, 1e-6);
  EXPECT_NEAR(inner, lo, 1e-6);
  EXPECT_GE(wall, kerb);
  EXPECT_GT(innerBody, 0.0);
  EXPECT_LE(innerBody, inner);

  // So tight that the centre lies within the car's width: no inner radii.
  p.Pose(1.4, 0.0);
  ASSERT_EQ(GetVehicleTurnRadii(&p.path, p.point, nullptr, nullptr, 1.0, 2.7 / std::sin(1.4), &kerb, &inner, &wall,
                                &innerBody),
            1);
  EXPECT_GT(kerb, 0.0);
  EXPECT_GE(wall, kerb);
  EXPECT_EQ(innerBody, -1.0);
}

TEST_F(CriticalPointsTest, ArticulatedWalkAndFullLock) {
  TestVehicle t = MakeTractorSemitrailer();
  PathAt p(t);
  // A zero articulation counts as 0.1 degree: a far but finite centre.
  p.Pose(0.3, 0.0);
  sPoint O{};
  ASSERT_EQ(CalcUnitCentreOfTurn(&p.path, p.point, 1, &O, nullptr), 1);
  const SpineUnit &trailer = p.b[1];
  EXPECT_NEAR(O.y, -std::fabs((trailer.EFAxleOffset - trailer.EFSteeredAxleOffset) / std::tan(0.1 * kPi / 180.0)), 1e-6);

  p.Pose(0.5, 0.4);
  double kerb = 0.0, inner = 0.0, wall = 0.0, innerBody = 0.0;
  ASSERT_EQ(GetVehicleTurnRadii(&p.path, p.point, nullptr, nullptr, 1.0, 15.0, &kerb, &inner, &wall,
                                &innerBody),
            1);
  EXPECT_GT(kerb, 0.0);
  EXPECT_GT(inner, 0.0);
  EXPECT_GE(wall, kerb);
  // A radius smaller than the trailer's cut-in stops the walk at the tractor: inner radii unknown.
  double shortKerb = 0.0;
  ASSERT_EQ(GetVehicleTurnRadii(&p.path, p.point, nullptr, nullptr, 1.0, 6.0, &shortKerb, &inner, nullptr, nullptr), 1);
  EXPECT_GT(shortKerb, 0.0);
  EXPECT_EQ(inner, -1.0);

  // Unit mode at full lock.
  SpineUnit &tractor = p.b[0];
  ASSERT_EQ(GetVehicleTurnRadii(nullptr, nullptr, t.library, &tractor, kMetresPerLibraryUnit, 7.0, &kerb, &inner, &wall,
                                &innerBody),
            1);
  EXPECT_GT(kerb, 0.0);
  EXPECT_GE(wall, kerb);
  EXPECT_GT(inner, 0.0);
}

}  // namespace
