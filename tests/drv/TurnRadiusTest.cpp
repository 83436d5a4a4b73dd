// The steering-angle solver for a turn radius, against the textbook geometry of a rigid vehicle.
#include "DrvFixture.h"

#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "drv/DRV_CUTIN.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_TURNRAD.h"

#include <cmath>

namespace {

using TurnRadiusTest = DrvTest;

// The car's sizes (MakeCar), metres.
constexpr double kWheelbase = 2.7, kTrack = 1.55, kTyre = 0.205;

struct Solved {
  int32_t status;
  double c, D;
};
Solved Solve(LibraryFileDetails *library, SpineUnit &u, double factor, int32_t shapes, int32_t mode, double R) {
  Solved s{0, 0.0, 0.0};
  s.status = CalcUnitTurnForRadius(library, &u, factor, 0.0, shapes, 0, mode, R, nullptr, nullptr, &s.c, &s.D);
  return s;
}

TEST_F(TurnRadiusTest, RigidCarMatchesTheTextbookRadii) {
  // At every scale: the outer front wheel's outer edge runs on R in outer mode, the steered axle in mode 4.
  for (double scale : {1e-6, 1e-3, 0.0254e-3}) {
    TestVehicle t = MakeCar();
    BuiltVehicle b;
    ASSERT_EQ(BuildSpineVehicle(1, t.library, t.vehicle, scale, 0, &b.v, nullptr, 1), 1);
    const double m = scale / 1e-6;  // drawing units per metre
    for (double R : {5.3, 7.0, 25.0}) {
      Solved s = Solve(t.library, b[0], scale, 0, 2, R * m);
      ASSERT_EQ(s.status, 1) << R;
      EXPECT_NEAR(s.c, kWheelbase * m, 1e-9 * m);
      // Textbook: D from the rear axle to the centre; the outer front tyre's outer edge lies
      // sqrt(L^2 + (D + t/2)^2) + (T - t)/2 from the centre, with t the track between the tyre centres.
      const double D = s.D / m, t2 = (kTrack - kTyre) / 2.0;
      const double outer = std::sqrt(kWheelbase * kWheelbase + (D + t2) * (D + t2)) + kTyre / 2.0;
      EXPECT_NEAR(outer, R, 1e-9 * R) << R << " at scale " << scale;
      Solved axle = Solve(t.library, b[0], scale, 0, 4, R * m);
      ASSERT_EQ(axle.status, 1);
      EXPECT_NEAR(std::atan2(kWheelbase, axle.D / m), std::asin(kWheelbase / R), 1e-12) << "sin(delta) = L / R";
    }
  }
}

TEST_F(TurnRadiusTest, UnitSolverFailuresAndModes) {
  TestVehicle t = MakeCar();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  SpineUnit &u = b[0];
  const double f = kMetresPerLibraryUnit;
  EXPECT_EQ(Solve(t.library, u, f, 0, 2, 0.0).status, -50) << "radius 0";
  EXPECT_EQ(Solve(t.library, u, f, 0, 4, 2.0).status, -50) << "mode 4 inside the wheelbase";
  // A radius of 3 m: the wheels fit, the body's front corner 3.6 m ahead of the rear axle does not.
  Solved wheels = Solve(t.library, u, f, 0, 2, 3.0);
  ASSERT_EQ(wheels.status, 1);
  EXPECT_EQ(Solve(t.library, u, f, 1, 2, 3.0).status, -50) << "outer mode: a body point beyond R fails";
  // Inner mode: the rear axle's wheel (y 0.775) on the cut-in perpendicular decides; the body's sides
  // cross that perpendicular only in mode 3, where the half-width 0.9 decides.
  Solved innerWheels = Solve(t.library, u, f, 0, 1, 3.0);
  Solved innerBody = Solve(t.library, u, f, 1, 1, 3.0);
  Solved inner3 = Solve(t.library, u, f, 1, 3, 3.0);
  ASSERT_EQ(innerWheels.status, 1);
  ASSERT_EQ(innerBody.status, 1);
  ASSERT_EQ(inner3.status, 1);
  EXPECT_NEAR(innerWheels.D, 3.0 + 1.55 / 2.0, 1e-12);
  EXPECT_GE(innerBody.D, innerWheels.D) << "inner mode: the body only widens D";
  EXPECT_NEAR(inner3.D, 3.0 + 0.9, 1e-12);
  // Coupling radii come out of a solved unit.
  double front = 0.0, rear = 0.0;
  ASSERT_EQ(CalcUnitTurnForRadius(t.library, &u, f, 0.0, 0, 0, 2, 6.0, &front, &rear, nullptr, nullptr), 1);
  Solved six = Solve(t.library, u, f, 0, 2, 6.0);
  EXPECT_NEAR(front, std::hypot(six.D, six.c), 1e-12);
  EXPECT_NEAR(rear, std::hypot(six.D, u.RearCouplingOffset - six.c), 1e-12);
}

TEST_F(TurnRadiusTest, JetBlastAndLiftedAxles) {
  TestVehicle t = MakeCar();
  // A jet blast contour in the body group: every solve with shapes fails.
  ObjectMapEntry *body = t.Entry(t.shapes[0]);
  Shape *jet = CreateShape(t.library);
  jet->General.TypeID = -60;
  jet->Dim1 = 5000000;
  jet->Dim2 = 500000;
  ASSERT_NE(HangRow(t, body->ParentOMID, jet, 0, 0), nullptr);
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  SpineUnit &u = b[0];
  const double f = kMetresPerLibraryUnit;
  for (int32_t mode : {1, 2, 3}) {
    EXPECT_EQ(Solve(t.library, u, f, 1, mode, 8.0).status, -50) << mode;
    EXPECT_EQ(Solve(t.library, u, f, 0, mode, 8.0).status, 1) << mode;
  }
  // A lifted rear axle is passed over only without shapes and with TurnBasis -2; in inner mode it is
  // the rear wheel that decides.
  const Solved plain = Solve(t.library, u, f, 0, 1, 8.0);
  u.RearAxles[1].Flags |= 4;
  u.TurnBasis = -2;
  const Solved lifted = Solve(t.library, u, f, 0, 1, 8.0);
  EXPECT_LT(lifted.D, plain.D);
  u.TurnBasis = -1;
  EXPECT_EQ(Solve(t.library, u, f, 0, 1, 8.0).D, plain.D);
}

TEST_F(TurnRadiusTest, SteeringAngleForAVehicle) {
  TestVehicle car = MakeCar();
  TestPath p(car);
  double angle = 0.0;
  ASSERT_EQ(CalcSteeringAngle(&p.path, &p.model, 0, 1, 4, 0, 8.0, &angle, 1), 1);
  EXPECT_NEAR(angle, std::asin(kWheelbase / 8.0), 1e-12);
  ASSERT_EQ(CalcSteeringAngle(&p.path, &p.model, 0, 3, 4, 0, 8.0, &angle, 1), 1);
  EXPECT_NEAR(angle, -std::asin(kWheelbase / 8.0), 1e-12) << "turn side 3 negates";
  p.b.v->SteeredSpineUnit = -1;
  EXPECT_EQ(CalcSteeringAngle(&p.path, &p.model, 0, 1, 4, 0, 8.0, &angle, 0), -1) << "no steered unit";

  // Steered unit first: the semitrailer is solved first and hands its kingpin radius forwards.
  TestVehicle semi = MakeTractorSemitrailer();
  TestPath s(semi);
  double combined = 0.0, alone = 0.0;
  ASSERT_EQ(CalcSteeringAngle(&s.path, &s.model, 0, 1, 2, 0, 12.5, &combined, 0), 1);
  ASSERT_EQ(CalcUnitSteeringForRadius(&s.path, &s.model, 0, 0, 2, 0, 12.5, &alone, nullptr, nullptr), 1);
  double front = 0.0, rear = 0.0, expected = 0.0;
  ASSERT_EQ(CalcUnitSteeringForRadius(&s.path, &s.model, 0, 1, 2, 0, 12.5, nullptr, &front, &rear), 1);
  double tractorRear = front, tractorFront = 0.0;
  ASSERT_EQ(CalcUnitSteeringForRadius(&s.path, &s.model, 0, 0, 2, 0, 12.5, &expected, &tractorFront, &tractorRear), 1);
  EXPECT_EQ(combined, expected);
  EXPECT_GE(combined, alone) << "the trailer's wheels inside R can only tighten the turn";

  // Steered unit last: the units ahead are solved from the front and hand their rear radius on.
  s.b.v->SteeredSpineUnit = 1;
  ASSERT_EQ(CalcSteeringAngle(&s.path, &s.model, 0, 1, 2, 0, 12.5, &combined, 0), 1);
  front = rear = 0.0;
  ASSERT_EQ(CalcUnitSteeringForRadius(&s.path, &s.model, 0, 0, 2, 0, 12.5, nullptr, &front, &rear), 1);
  double trailerFront = rear, trailerRear = 0.0;
  ASSERT_EQ(CalcUnitSteeringForRadius(&s.path, &s.model, 0, 1, 2, 0, 12.5, &expected, &trailerFront, &trailerRear), 1);
  EXPECT_EQ(combined, expected);
}

}  // namespace
