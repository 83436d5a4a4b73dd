// The 3D clearance check's least gap on planes of random grade and cross fall at random headings up to
// 10,000 km out, against h sqrt(1 + g^2 + c^2); and over humps against a brute-force placement search
// written here (axle contacts on the ground, the body's plane through them, the underside square above).
#include "tests/drv/ClearanceProbeFixture.h"
#include "SteppingFixture.h"
#include "tests/drv/GroundSurfaceStub.h"

#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MAIN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinMessageBox.h"

#include <algorithm>
#include <array>
#include <random>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace clearance_probe;

class ClearanceClaimsProbe : public clearance_probe::Fixture {};


// ---- Probes -------------------------------------------------------------------------------------------

TEST_F(ClearanceClaimsProbe, ProbeRandomPlanesAtRandomHeadings) {
  std::mt19937 rng(1914);
  std::uniform_real_distribution<double> fall(-0.5, 0.5), heading(-kPi, kPi), far(-1.0e7, 1.0e7);
  struct V {
    const char *name;
    TestVehicle (*make)();
    double h;
  };
  const V vs[] = {{"rigid truck", +[] { return MakeRigidTruck(); }, 0.6}, {"car", &MakeCar, 0.325}, {"bus", &MakeBus, 0.5}};
  double worst = 0.0;
  std::vector<std::array<double, 3>> planes = {{0.45, 0.0, 0.0},       {0.0, 0.45, 0.0},  {0.45, 0.0, kPi / 2},
                                               {0.45, 0.0, kPi},       {0.0, 0.45, kPi / 4}, {0.3, 0.3, -kPi / 2},
                                               {0.0, -0.3, 3 * kPi / 4}};
  for (int i = 0; i < 5; ++i) planes.push_back({fall(rng), fall(rng), heading(rng)});
  int32_t k = 0;
  for (const auto &pl : planes)
    for (const V &v : vs) {
      // the plane in world terms: rising gx along +x and gy along +y; the path heads pl[2]
      const double gx = pl[0], gy = pl[1], hd = pl[2];
      const double g = gx * std::cos(hd) + gy * std::sin(hd), c = -gx * std::sin(hd) + gy * std::cos(hd);
      SCOPED_TRACE(std::string(v.name) + " gx " + std::to_string(gx) + " gy " + std::to_string(gy) + " heading " +
                   std::to_string(hd));
      TestVehicle t = v.make();
      gGround = Ground{};
      gGround.Origin = k++ % 2 ? sPoint{far(rng), far(rng), 0.0} : sPoint{0.0, 0.0, 0.0};
      gGround.Heading = hd;
      gGround.Z0 = 12.5;
      gGround.Grade = g, gGround.Cross = c;
      PathHeader *&p = Drive(t, 0.0, 9, 0.5);
      GiveBody(p, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX, v.h);
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      const double expected = v.h * std::sqrt(1 + gx * gx + gy * gy);
      double least = 0.0;
      ASSERT_GT(Smallest(p, &least), 5);
      EXPECT_NEAR(least, expected, 1e-5);
      worst = std::max(worst, std::fabs(least - expected));
      DropPath(&p);
    }
  std::printf("planes: worst %.6f m\n", worst);
}

// Own reference over a hump: front and rear axle group contacts on the ground under the axles, the body
// on the line through them, underside h above it square to it; least over placements and body stations
// 2 mm apart.
double OwnHump(const SpineUnit &unit, double x0, double x1, double h, double s0, double s1) {
  double xf = 0, xr = 0;
  for (int32_t i = 1; i <= unit.TotalAxlesFront; ++i) xf += unit.FrontAxles[i].Offset.x / unit.TotalAxlesFront;
  for (int32_t i = 1; i <= unit.TotalAxlesRear; ++i) xr += unit.RearAxles[i].Offset.x / unit.TotalAxlesRear;
  double best = 1e300;
  for (double s = s0; s <= s1 + 1e-9; s += 0.002) {
    double zf = 0, zr = 0;
    for (int32_t i = 1; i <= unit.TotalAxlesFront; ++i) zf += GroundAt(s - unit.FrontAxles[i].Offset.x) / unit.TotalAxlesFront;
    for (int32_t i = 1; i <= unit.TotalAxlesRear; ++i) zr += GroundAt(s - unit.RearAxles[i].Offset.x) / unit.TotalAxlesRear;
    // body axis: along the travel, direction (-cos a, -sin a) per rearward x, with the rise of the axle line
    const double a = std::atan2(zf - zr, xr - xf);
    const double ca = std::cos(a), sa = std::sin(a);
    for (double x = x0; x <= x1 + 1e-9; x += 0.002) {
      // the point on the axle line at body x (from the front axle group), then h square up
      const double px = s - xf - (x - xf) * ca - h * sa;  // station
      const double pz = zf - (x - xf) * sa + h * ca;
      best = std::min(best, pz - GroundAt(px));
    }
  }
  return best;
}

TEST_F(ClearanceClaimsProbe, ProbeHumpsNearTheWheelbase) {
  struct C {
    const char *name;
    TestVehicle (*make)();
    double h, height, length, from, start, step, end, heading;
    sPoint origin;
  };
  const C cs[] = {
      {"car 3 m, point at 8.80", &MakeCar, 0.325, 0.3, 3.0, 3.1, 0.05, 0.25, 12.05, 0.0, {0, 0, 0}},
      {"car 3 m far", &MakeCar, 0.325, 0.3, 3.0, 3.1, 0.0, 0.25, 12.0, 1.234, {9.5e6, -8.7e6, 0}},
      {"car 2.9 m", &MakeCar, 0.325, 0.28, 2.9, 2.5, 0.0, 0.25, 12.0, -kPi / 2, {0, 0, 0}},
      {"car 3.2 m", &MakeCar, 0.325, 0.3, 3.2, 3.1, 0.1, 0.5, 12.1, kPi, {3e6, 3e6, 0}},
      {"rigid truck 5 m", +[] { return MakeRigidTruck(); }, 0.6, 0.5, 5.0, 3.0, 0.0, 0.25, 20.0, 0.3, {0, 0, 0}},
      {"bus 9 m far", &MakeBus, 0.5, 0.2, 9.0, 3.1, 0.0, 0.25, 24.0, 2.0, {-9.9e6, 1e6, 0}},
  };
  for (const C &c : cs) {
    SCOPED_TRACE(c.name);
    TestVehicle t = c.make();
    gGround = Ground{};
    gGround.Origin = c.origin;
    gGround.Heading = c.heading;
    gGround.Z0 = 3.0;
    gGround.HumpFrom = c.from, gGround.HumpLength = c.length, gGround.HumpHeight = c.height;
    const int32_t points = int32_t(std::lround((c.end - c.start) / c.step)) + 1;
    PathHeader *&p = Drive(t, c.start, points, c.step);
    const SpineUnit &u = Unit(p, 0);
    GiveBody(p, u.BodyMinX, u.BodyMaxX, c.h);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    double least = 0.0;
    ASSERT_GT(Smallest(p, &least), 0);
    const double reference = OwnHump(u, u.BodyMinX, u.BodyMaxX, c.h, c.start, c.start + (points - 1) * c.step);
    std::printf("%s: engine %.5f, own %.5f\n", c.name, least, reference);
    EXPECT_NEAR(least, reference, 2e-4);
    DropPath(&p);
  }
}


// Planes and a hump in millimetres and feet, far out: gaps in drawing units over the metre figure.
TEST_F(ClearanceClaimsProbe, ProbePlanesAndHumpsInMillimetresAndFeet) {
  for (double factor : {1e-3, 1e-6 / 0.3048}) {
    const double metre = 1e6 * factor;
    SCOPED_TRACE(factor);
    for (const auto &pl : std::vector<std::array<double, 3>>{{0.45, 0.0, 0.0}, {0.0, 0.45, 0.0}, {0.2, -0.35, 2.0}}) {
      TestVehicle t = MakeRigidTruck();
      gGround = Ground{};
      gGround.Origin = sPoint{4.0e6 * metre, -9.0e6 * metre, 0.0};
      gGround.Heading = pl[2];
      gGround.Z0 = 7.0 * metre;
      gGround.Grade = pl[0], gGround.Cross = pl[1];
      PathHeader *&p = DriveIn(t, factor, 0.0, 9, 0.5);
      GiveBody(p, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX, 0.6 * metre);
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = 0.0;
      ASSERT_GT(Smallest(p, &least), 5);
      const double expected = 0.6 * std::sqrt(1 + pl[0] * pl[0] + pl[1] * pl[1]);
      std::printf("plane %.2f %.2f factor %g: engine %.6f m, expected %.6f m (body x %.3f..%.3f DU)\n", pl[0], pl[1], factor,
                  least / metre, expected, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX);
      EXPECT_NEAR(least / metre, expected, 1e-5);
      DropPath(&p);
    }
    {
      TestVehicle t = MakeCar();
      gGround = Ground{};
      gGround.Origin = sPoint{-3.0e6 * metre, 2.0e6 * metre, 0.0};
      gGround.Heading = 0.9;
      gGround.HumpFrom = 3.1 * metre, gGround.HumpLength = 3.0 * metre, gGround.HumpHeight = 0.3 * metre;
      PathHeader *&p = DriveIn(t, factor, 0.05, 49, 0.25);
      const SpineUnit &u = Unit(p, 0);
      GiveBody(p, u.BodyMinX, u.BodyMaxX, 0.325 * metre);
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = 0.0;
      ASSERT_GT(Smallest(p, &least), 0);
      std::printf("car hump factor %g: engine %.6f m, expected 0.0652 m\n", factor, least / metre);
      EXPECT_NEAR(least / metre, 0.06519, 2e-4);
      DropPath(&p);
    }
  }
}

}  // namespace
