// The ground under a vehicle at a path point: analytic planes and a ridge in the two ground slots, at
// every placement (far from the origin, due west, north), the expected slope, tilt and height worked out
// from the plane's gradient and the units' own directions.
#include "SteppingFixture.h"

#include "clay/CLAY_STUBS.h"
#include "drv/DRV_3DElevation.h"
#include "general/GEN_PLANE.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// The test surface: z = Z0 + G . (p - At), or a ridge along the line through At in direction RidgeAngle
// (z = Z0 - Steep x distance from that line). Points left of OffLine (a half-plane, when set) are off it.
struct Surface {
  sPoint At{};
  double Z0 = 0.0, Gx = 0.0, Gy = 0.0;
  bool Ridge = false;
  double RidgeAngle = 0.0, Steep = 0.0;
  bool HasOffLine = false;
  sPoint OffA{}, OffB{};
  bool PlineAnswers = true;
};
Surface gSurface;

bool OnSurface(const sPoint &p) { return !gSurface.HasOffLine || SideOfLine(&gSurface.OffA, &gSurface.OffB, &p) <= 0; }
double SurfaceZ(const sPoint &p) {
  const double dx = p.x - gSurface.At.x, dy = p.y - gSurface.At.y;
  if (gSurface.Ridge) {
    const double across = -dx * std::sin(gSurface.RidgeAngle) + dy * std::cos(gSurface.RidgeAngle);
    return gSurface.Z0 - gSurface.Steep * std::fabs(across);
  }
  return gSurface.Z0 + gSurface.Gx * dx + gSurface.Gy * dy;
}
int32_t AtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *p, double *height, double offset, bool) {
  if (!OnSurface(*p)) return -1;
  *height = SurfaceZ(*p) + offset;
  return 1;
}
int32_t AtPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  if (!gSurface.PlineAnswers) return -1;
  int32_t set = 0;
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex())
    if (OnSurface(v->Point)) v->Point.z = SurfaceZ(v->Point) + offset, ++set;
  return set ? 1 : -1;
}

class GroundElevationTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    gSurface = Surface{};
    GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);
    GVSlot(block_.get(), SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&AtPline);
  }
  PathHeader *Placed(const TestVehicle &t, const Placement &pl) {
    PathHeader *p = MakePath(t);
    Place(p, pl);
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    return p;
  }
  // Single tyres: one wheel on each side of an axle (dual tyres rest on the higher of each pair, which on
  // a cross slope puts an axle's contacts off its middle, uphill).
  static void SingleTyres(PathHeader *p) {
    for (int32_t u = 0; u < PathUnitCount(p); ++u) {
      SpineUnit &unit = Unit(p, u);
      for (int32_t i = 1; i <= unit.TotalAxlesFront; ++i) unit.FrontAxles[i].TotalWheels = std::min(unit.FrontAxles[i].TotalWheels, 2);
      for (int32_t i = 1; i <= unit.TotalAxlesRear; ++i) unit.RearAxles[i].TotalWheels = std::min(unit.RearAxles[i].TotalWheels, 2);
    }
  }
  // The plane's slope of unit u (its travel direction, against its Angle) and tilt (left of the line
  // from its location point to the next one).
  static double PlaneSlope(PathPoint *point, int32_t u) {
    const double a = Loc(point, u).Angle;
    return std::atan(-(gSurface.Gx * std::cos(a) + gSurface.Gy * std::sin(a)));
  }
  static double PlaneTilt(PathPoint *point, int32_t u) {
    const sPoint &p = Loc(point, u).Point, &q = Loc(point, u + 1).Point;
    const double d = Dist(p, q);
    return std::atan((gSurface.Gx * -(q.y - p.y) + gSurface.Gy * (q.x - p.x)) / d);
  }
};

TEST_F(GroundElevationTest, OnAPlaneEveryUnitFollowsItsGradient) {
  TestVehicle car = MakeCar(), semi = MakeTractorSemitrailer();
  std::mt19937_64 rng(80118);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  for (const TestVehicle *t : {&car, &semi}) {
    for (const Placement &pl : kPlacements) {
      for (int32_t trial = 0; trial < 4; ++trial) {
        PathHeader *&p = MakePath(*t);
        if (trial % 2) SingleTyres(p);  // dual tyres rest on the higher of a pair: off the centre line
        Place(p, pl);
        p->HostData.SurfaceCADObjectID.Valid = 1;
        PathPoint *point = First(p);
        // A level surface first, then random gradients up to 1 in 5 at any heading.
        const double g = trial == 0 ? 0.0 : 0.2 * u01(rng), heading = 2 * kPi * u01(rng);
        gSurface.At = Along(pl.at, 30.0 * u01(rng), 2 * kPi * u01(rng));
        gSurface.Z0 = 100.0 * (u01(rng) - 0.5);
        gSurface.Gx = g * std::cos(heading), gSurface.Gy = g * std::sin(heading);
        ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1);
        const int32_t units = PathUnitCount(p);
        // Every unit stands on the plane: its location point on it, pitched by the plane's slope along it
        // and rolled about its own (pitched) long axis so that its cross axis lies on the plane too.
        for (int32_t u = 0; u < units; ++u) {
          const double s = PlaneSlope(point, u);
          EXPECT_NEAR(Loc(point, u).Slope, s, 1e-9) << "unit " << u << " trial " << trial;
          EXPECT_NEAR(Loc(point, u).Tilt, std::atan(std::tan(PlaneTilt(point, u)) * std::cos(s)), 1e-9) << "unit " << u;
          EXPECT_NEAR(Loc(point, u).Elevation, SurfaceZ(Loc(point, u).Point), 1e-9) << "unit " << u;
          if (g == 0.0) {
            EXPECT_NEAR(Loc(point, u).Slope, 0.0, 1e-15);  // means of equal heights round
            EXPECT_NEAR(Loc(point, u).Tilt, 0.0, 1e-15);
            EXPECT_NEAR(Loc(point, u).Elevation, gSurface.Z0, 1e-9);
          }
        }
        EXPECT_NEAR(Loc(point, units).Elevation, SurfaceZ(Loc(point, units).Point), 1e-9) << "the location after the last unit";
        DropPath(&p);
      }
    }
  }
}

TEST_F(GroundElevationTest, WithoutGroundOrWheelsTheValuesAreAsRuled) {
  TestVehicle semi = MakeTractorSemitrailer();
  const Placement pl = kPlacements[3];
  gSurface.At = pl.at;
  gSurface.Z0 = 12.0, gSurface.Gx = 0.03, gSurface.Gy = -0.08;
  PathHeader *p = Placed(semi, pl);
  SingleTyres(p);
  PathPoint *point = First(p);
  auto prefill = [&]() {
    for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(point, u).Slope = Loc(point, u).Tilt = Loc(point, u).Elevation = 9.0;
  };
  auto allZero = [&]() {
    for (int32_t u = 0; u <= PathUnitCount(p); ++u)
      if (Loc(point, u).Slope != 0.0 || Loc(point, u).Tilt != 0.0 || Loc(point, u).Elevation != 0.0) return false;
    return true;
  };
  EXPECT_EQ(CalculatePathPointsElevationSlopeAndTilts(nullptr, false, point), -1);
  EXPECT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, nullptr), -1);
  prefill();
  p->HostData.SurfaceFlags = 0;
  EXPECT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, true, point), 1) << "surface flag asked for but clear";
  EXPECT_TRUE(allZero());
  p->HostData.SurfaceFlags = 1;
  p->HostData.SurfaceCADObjectID.Valid = 0;
  prefill();
  EXPECT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1) << "no surface";
  EXPECT_TRUE(allZero());
  p->HostData.SurfaceCADObjectID.Valid = 1;
  GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = nullptr;
  prefill();
  EXPECT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), -1) << "no ground service";
  EXPECT_TRUE(allZero());
  GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);

  // Steered from another unit than the first: the first pass alone, no tilt.
  p->SpineVehicle->SteeredSpineUnit = 1;
  ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1);
  for (int32_t u = 0; u < 2; ++u) {
    EXPECT_NEAR(Loc(point, u).Slope, PlaneSlope(point, u), 1e-9) << u;
    EXPECT_EQ(Loc(point, u).Tilt, 0.0) << u;
    EXPECT_NEAR(Loc(point, u).Elevation, SurfaceZ(Loc(point, u).Point), 1e-9) << u;
  }
  p->SpineVehicle->SteeredSpineUnit = 0;

  // The left wheels off the surface (the surface ends 0.3 m left of the tractor's centre line): the
  // right contacts stand in, every axle adds tilt 0. With one track for all axles the right contacts
  // lie on one line along the unit and give the plane's slope.
  for (int32_t i = 1; i <= Unit(p, 0).TotalAxlesFront; ++i) Unit(p, 0).FrontAxles[i].Track = 2.0;
  for (int32_t i = 1; i <= Unit(p, 0).TotalAxlesRear; ++i) Unit(p, 0).RearAxles[i].Track = 2.0;
  const sPoint &a = Loc(point, 0).Point, &b = Loc(point, 1).Point;
  const double across = std::atan2(b.y - a.y, b.x - a.x) + kPi / 2;
  gSurface.HasOffLine = true;
  gSurface.OffA = Along(a, 0.3, across), gSurface.OffB = Along(b, 0.3, across);
  ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1);
  EXPECT_EQ(Loc(point, 0).Tilt, 0.0);
  EXPECT_NEAR(Loc(point, 0).Slope, PlaneSlope(point, 0), 1e-9);
  gSurface.HasOffLine = false;

  // A unit without an axle offset slopes over its rear coupling to the next location.
  TestVehicle semi2 = MakeTractorSemitrailer();
  PathHeader *q = MakePath(semi2);
  Unit(q, 1).EFAxleOffset = 0.0;
  Unit(q, 1).RearCouplingOffset = 6.0;
  SingleTyres(q);
  Place(q, pl);
  q->HostData.SurfaceCADObjectID.Valid = 1;
  PathPoint *qp = First(q);
  ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(q, false, qp), 1);
  ASSERT_NEAR(Dist(Loc(qp, 1).Point, Loc(qp, 2).Point), 6.0, 1e-9);
  EXPECT_NEAR(Loc(qp, 1).Slope, std::atan2(Loc(qp, 1).Elevation - SurfaceZ(Loc(qp, 2).Point), 6.0), 1e-12);
  EXPECT_NEAR(Loc(qp, 1).Slope, PlaneSlope(qp, 1), 1e-9) << "the tractor stands on the plane";

  // A steep ridge across the tractor (the height differs by more than the axle offset) and no wheel
  // contacts: finite values, the first pass's slope from the first reading, tilt 0.
  gSurface = Surface{};
  gSurface.Ridge = true;
  gSurface.At = Along(Loc(point, 0).Point, 0.5, Loc(point, 0).Angle);
  gSurface.RidgeAngle = Loc(point, 0).Angle + kPi / 2;
  gSurface.Z0 = 50.0, gSurface.Steep = 5.0;
  gSurface.PlineAnswers = false;
  ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1);
  const double L = Unit(p, 0).EFAxleOffset;
  const double z = SurfaceZ(Loc(point, 0).Point), z2 = SurfaceZ(Along(Loc(point, 0).Point, L, Loc(point, 0).Angle));
  ASSERT_GT(std::fabs(z - z2), std::fabs(L));
  EXPECT_NEAR(Loc(point, 0).Slope, std::atan2(z - z2, std::fabs(L)), 1e-12);
  EXPECT_EQ(Loc(point, 0).Tilt, 0.0);
  EXPECT_NEAR(Loc(point, 0).Elevation, z, 1e-12);
  for (int32_t u = 0; u <= PathUnitCount(p); ++u) {
    EXPECT_TRUE(std::isfinite(Loc(point, u).Slope) && std::isfinite(Loc(point, u).Elevation)) << u;
  }

  // A new step copies the last point's positions, not its place on the ground.
  PathPoint *step = GetFreePathPointForStep(p, PathFirstSection(p));
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(Dist(Loc(step, 1).Point, Loc(point, 1).Point), 0.0);
  for (int32_t u = 0; u <= PathUnitCount(p); ++u)
    EXPECT_TRUE(Loc(step, u).Slope == 0.0 && Loc(step, u).Tilt == 0.0 && Loc(step, u).Elevation == 0.0) << u;
}

}  // namespace

// The units up to a last one stand as they do in the whole vehicle: each stands on the ground and on the
// unit before it alone. Ridges at random headings under the tractor-semitrailer and the drawbar
// combination, at every placement.
TEST_F(GroundElevationTest, TheUnitsUpToOneStandAsInTheWholeVehicle) {
  TestVehicle semi = MakeTractorSemitrailer(), drawbar = MakeDrawbarCombination();
  std::mt19937_64 rng(41176);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  for (const TestVehicle *t : {&semi, &drawbar}) {
    for (const Placement &pl : kPlacements) {
      PathHeader *&p = MakePath(*t);
      Place(p, pl);
      p->HostData.SurfaceCADObjectID.Valid = 1;
      PathPoint *point = First(p);
      const int32_t units = PathUnitCount(p);
      for (int32_t trial = 0; trial < 3; ++trial) {
        gSurface = Surface{};
        gSurface.Ridge = true;
        gSurface.At = Along(pl.at, 12.0 * u01(rng), 2 * kPi * u01(rng));
        gSurface.RidgeAngle = 2 * kPi * u01(rng);
        gSurface.Z0 = 100.0 * (u01(rng) - 0.5), gSurface.Steep = 0.3 * u01(rng);
        ASSERT_EQ(CalculatePathPointsElevationSlopeAndTilts(p, false, point), 1);
        std::vector<UnitLocation> whole(units);
        for (int32_t u = 0; u < units; ++u) whole[u] = Loc(point, u);
        for (int32_t last = 0; last < units; ++last) {
          ASSERT_EQ(CalculateUnitsElevationSlopeAndTilts(p, false, point, last), 1);
          for (int32_t u = 0; u <= last; ++u) {
            EXPECT_EQ(Loc(point, u).Slope, whole[u].Slope) << "unit " << u << " of " << last;
            EXPECT_EQ(Loc(point, u).Tilt, whole[u].Tilt) << "unit " << u << " of " << last;
            EXPECT_EQ(Loc(point, u).Elevation, whole[u].Elevation) << "unit " << u << " of " << last;
          }
        }
      }
      DropPath(&p);
    }
  }
}
