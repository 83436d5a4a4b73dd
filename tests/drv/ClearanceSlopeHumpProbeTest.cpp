// The 3D clearance check's least gap on planes of round grades and cross falls at right-angle and odd
// headings, at the origin and far out, against the vertical gap under a body resting on the plane; and
// over humps as long as a wheelbase and somewhat shorter and longer, against a search
// of placements and ground stations written here (the body's axis through the mean ground heights under
// its front and rear axle groups, its underside square to it, the gap measured straight down).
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

class ClearanceSlopeHumpProbe : public clearance_probe::Fixture {};



// ---- Own references ------------------------------------------------------------------------------------

// The least vertical gap under the unit's underside (h above its axis, square to it) between body
// offsets x0 and x1, over placements of its location from s0 to s1 along the ground's travel line (every 2 mm), the
// axis through the mean ground heights under its front and its rear axle group; stations every 2 mm.
double LeastGap(const SpineUnit &unit, double x0, double x1, double h, double s0, double s1) {
  auto mean = [&](const SpineAxle *axles, int32_t n, double s, double *x) {
    double z = 0.0, o = 0.0;
    for (int32_t i = 1; i <= n; ++i) z += GroundAt(s - axles[i].Offset.x), o += axles[i].Offset.x;
    *x = o / n;
    return z / n;
  };
  double least = 1e300;
  for (double s = s0; s <= s1 + 1e-9; s += 0.002) {
    double xf = 0.0, xr = 0.0;
    const double zf = mean(unit.FrontAxles, unit.TotalAxlesFront, s, &xf);
    const double zr = mean(unit.RearAxles, unit.TotalAxlesRear, s, &xr);
    // front contact F = (s - xf, zf), rear R = (s - xr, zr); d: unit axis rearwards, n: its upward normal
    const double dx = (s - xr) - (s - xf), dz = zr - zf, len = std::hypot(dx, dz);
    const double ux = dx / len, uz = dz / len, nx = uz, nz = -ux;
    const double ax = (s - xf) + (x0 - xf) * ux + h * nx, az = zf + (x0 - xf) * uz + h * nz;
    const double bx = (s - xf) + (x1 - xf) * ux + h * nx, bz = zf + (x1 - xf) * uz + h * nz;
    const double lo = std::min(ax, bx), hi = std::max(ax, bx);
    for (double t = lo; t <= hi + 1e-12; t += 0.002) {
      const double tt = std::min(t, hi);
      const double z = az + (bz - az) * (tt - ax) / (bx - ax);
      least = std::min(least, z - GroundAt(tt));
    }
  }
  return least;
}

struct PlaneCase {
  const char *name;
  TestVehicle (*make)();
  double h, gx, gy, heading;  // gx, gy: the plane's rise per metre along +x and +y of the drawing
  sPoint origin;
};

class ClearanceOnPlanes : public ClearanceSlopeHumpProbe {
 protected:
  // Each vehicle driven 3 m straight along its heading on the plane, its body's underside h above its
  // wheels' plane: the least gap is the vertical gap under a body resting on the plane, h sqrt(1 + gx^2 + gy^2).
  void Check(const std::vector<PlaneCase> &cases) {
    for (const PlaneCase &c : cases) {
      SCOPED_TRACE(c.name);
      TestVehicle t = c.make();
      gGround = Ground{};
      gGround.Origin = c.origin;
      gGround.Heading = c.heading;
      gGround.Z0 = -4.0;
      gGround.Grade = c.gx * std::cos(c.heading) + c.gy * std::sin(c.heading);
      gGround.Cross = -c.gx * std::sin(c.heading) + c.gy * std::cos(c.heading);
      PathHeader *&p = Drive(t, 0.0, 7, 0.5);
      GiveBody(p, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX, c.h);
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = 0.0;
      ASSERT_GT(Smallest(p, &least), 3);
      const double expected = c.h * std::sqrt(1.0 + c.gx * c.gx + c.gy * c.gy);
      std::printf("%s: engine %.6f, expected %.6f\n", c.name, least, expected);
      EXPECT_NEAR(least, expected, 1e-5);
      DropPath(&p);
    }
  }
};

TEST_F(ClearanceOnPlanes, RoundFallsAtRightAnglesAndFarOut) {
  Check({
      {"car, 50 % along y, heading north", &MakeCar, 0.325, 0.0, 0.5, kPi / 2, {0, 0, 0}},
      {"car, 50 % along y, heading east", &MakeCar, 0.325, 0.0, 0.5, 0.0, {0, 0, 0}},
      {"car, 30 % along x and y, heading south", &MakeCar, 0.325, 0.3, 0.3, -kPi / 2, {1e6, 1e6, 0}},
      {"rigid truck, 25 % along x and y, heading south-west", +[] { return MakeRigidTruck(); }, 0.6, 0.25, 0.25,
       -3 * kPi / 4, {9.99e6, 9.99e6, 0}},
      {"bus, -50 % along x, heading west", &MakeBus, 0.5, -0.5, 0.0, kPi, {-1.0e7, 0, 0}},
      {"bus, 10 % along x, -40 % along y, heading 1 rad", &MakeBus, 0.5, 0.1, -0.4, 1.0, {0, -5.0e6, 0}},
      {"rear-steered car, 30 % along x, heading east", &MakeRearSteeredCar, 0.325, 0.3, 0.0, 0.0, {0, 0, 0}},
  });
}

// A rear-steered vehicle's fixed front axle lies at its datum (an effective axle offset of 0): it still
// stands on its wheels and rolls with a cross fall, as the front-steered vehicle of the same dimensions
// does, at every heading, at the origin and far out.
TEST_F(ClearanceOnPlanes, RearSteeredVehiclesRollWithACrossFall) {
  Check({
      {"rear-steered car, 30 % along y, heading east", &MakeRearSteeredCar, 0.325, 0.0, 0.3, 0.0, {0, 0, 0}},
      {"car, 30 % along y, heading east", &MakeCar, 0.325, 0.0, 0.3, 0.0, {0, 0, 0}},
      {"rear-steered car, 30 % along x and y, heading south", &MakeRearSteeredCar, 0.325, 0.3, 0.3, -kPi / 2, {1e6, 1e6, 0}},
      {"rear-steered car, -40 % along x, heading north", &MakeRearSteeredCar, 0.325, -0.4, 0.0, kPi / 2, {0, 0, 0}},
      {"rear-steered car, 20 % along x, 20 % along y, heading 2.5 rad", &MakeRearSteeredCar, 0.325, 0.2, 0.2, 2.5,
       {-3e6, 7e6, 0}},
      {"car, 20 % along x, 20 % along y, heading 2.5 rad", &MakeCar, 0.325, 0.2, 0.2, 2.5, {-3e6, 7e6, 0}},
      {"rear-steered car, 45 % along y, heading west", &MakeRearSteeredCar, 0.325, 0.0, 0.45, kPi, {0, 0, 0}},
      {"rear-steered tractor-semitrailer, 25 % along x, -25 % along y, heading -1 rad",
       &MakeRearSteeredTractorSemitrailer, 0.9, 0.25, -0.25, -1.0, {5e6, 0, 0}},
      {"tractor-semitrailer, 25 % along x, -25 % along y, heading -1 rad", &MakeTractorSemitrailer, 0.9, 0.25, -0.25,
       -1.0, {5e6, 0, 0}},
  });
}

TEST_F(ClearanceSlopeHumpProbe, HumpsAtAndNearTheWheelbase) {
  struct C {
    const char *name;
    TestVehicle (*make)();
    double h, height, length, from, start, step, end, heading;
    sPoint origin;
  };
  const C cs[] = {
      {"car, 0.2 x 2.7 m (its wheelbase)", &MakeCar, 0.325, 0.2, 2.7, 3.0, 0.0, 0.25, 11.0, 0.0, {0, 0, 0}},
      {"car, 0.3 x 2.5 m", &MakeCar, 0.325, 0.3, 2.5, 3.0, 0.0, 0.25, 11.0, 0.0, {0, 0, 0}},
      {"car, 0.3 x 3.5 m far", &MakeCar, 0.325, 0.3, 3.5, 3.1, 0.1, 0.25, 12.1, -2.0, {4e6, 4e6, 0}},
      {"rigid truck, 0.45 x 5.2 m", +[] { return MakeRigidTruck(); }, 0.6, 0.45, 5.2, 3.0, 0.0, 0.25, 20.0, kPi / 2, {0, 0, 0}},
      {"bus, 0.3 x 6.3 m", &MakeBus, 0.5, 0.3, 6.3, 3.0, 0.0, 0.25, 24.0, 0.0, {0, 0, 0}},
  };
  for (const C &c : cs) {
    SCOPED_TRACE(c.name);
    TestVehicle t = c.make();
    gGround = Ground{};
    gGround.Origin = c.origin;
    gGround.Heading = c.heading;
    gGround.Z0 = 1.5;
    gGround.HumpFrom = c.from, gGround.HumpLength = c.length, gGround.HumpHeight = c.height;
    const int32_t points = int32_t(std::lround((c.end - c.start) / c.step)) + 1;
    PathHeader *&p = Drive(t, c.start, points, c.step);
    const SpineUnit &u = Unit(p, 0);
    GiveBody(p, u.BodyMinX, u.BodyMaxX, c.h);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    double least = 0.0;
    ASSERT_GT(Smallest(p, &least), 0);
    const double reference = LeastGap(u, u.BodyMinX, u.BodyMaxX, c.h, c.start, c.start + (points - 1) * c.step);
    std::printf("%s: engine %.5f, own %.5f\n", c.name, least, reference);
    EXPECT_NEAR(least, reference, 2e-4);
    DropPath(&p);
  }
}

}  // namespace
