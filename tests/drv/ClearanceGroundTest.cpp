// The 3D clearance check's least gap against references written here, through the whole check (set-up,
// ground under the wheels, slicing, grounding): factory vehicles given a box body a chosen height above
// the plane of their wheel contacts, driven straight in a metre drawing far from the origin.
// - On planes of any grade and cross fall, at any heading, the gap under a body resting on the plane is
//   its height over the plane, measured vertically: h sqrt(1 + g^2 + c^2), whichever way it is driven.
// - Over a hump (a half sine along the travel) the vehicle is placed here on its own: each axle group's
//   contacts on the ground under its axles, the unit's ground plane through their mean heights, the
//   underside h above it; the least vertical gap over a fine search of placements and stations.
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
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace {

// ---- The ground, in the path's own frame: s along the travel from Origin, across to its left ----------

struct Ground {
  sPoint Origin{};
  double Heading = 0.0;
  double Z0 = 0.0;
  double Grade = 0.0, Cross = 0.0;  // a plane: rising along the travel and to its left
  double HumpFrom = 0.0, HumpLength = 0.0, HumpHeight = 0.0;  // a half sine over [from, from + length]
};
Ground gGround;

double AlongTravel(double x, double y) {
  return (x - gGround.Origin.x) * std::cos(gGround.Heading) + (y - gGround.Origin.y) * std::sin(gGround.Heading);
}
double AcrossTravel(double x, double y) {
  return -(x - gGround.Origin.x) * std::sin(gGround.Heading) + (y - gGround.Origin.y) * std::cos(gGround.Heading);
}
double GroundAt(double s, double across = 0.0) {
  double z = gGround.Z0 + gGround.Grade * s + gGround.Cross * across;
  const double u = (s - gGround.HumpFrom) / gGround.HumpLength;
  if (gGround.HumpLength > 0.0 && u > 0.0 && u < 1.0) z += gGround.HumpHeight * std::sin(kPi * u);
  return z;
}
double GroundZ(double x, double y) { return GroundAt(AlongTravel(x, y), AcrossTravel(x, y)); }

class ClearanceGroundTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    gGround = Ground{};
    ground_stub::Install(block_.get(), GroundZ, 80);
    block_->HostCapabilityBits = 1;
    EnableMessageBoxes();
    PlatformClearMessageBoxes();
  }

  // t's path with its first unit's location at s = from along the ground's frame, driven straight
  // along it for points - 1 steps of step metres; its surface set and its default values accepted.
  PathHeader *&Drive(const TestVehicle &t, double from, int32_t points, double step) {
    PathHeader *&p = MakePath(t);
    const Placement pl{Along(gGround.Origin, from, gGround.Heading), gGround.Heading};
    PathSection *s = Place(p, pl);
    for (int32_t i = 1; i < points; ++i) {
      PathPoint *n = Step(p, s, step);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, step, pl.heading);
    }
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    for (int32_t u = 0; u < PathUnitCount(p); ++u)
      Unit(p, u).DefaultBodyAmountAboveCoupling = Unit(p, u).DefaultBodyAmountBelowCoupling = 0;
    p->Graphics.Flags |= 1u;
    p->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    return p;
  }
  // The first unit's body: a box from x0 to x1 (rearwards from the unit's location), across its plan
  // body, its underside h above the plane of its wheel contacts, bottom and top of pieces faces each.
  static void GiveBody(PathHeader *p, double x0, double x1, double h, int32_t pieces = 3) {
    DropPathClearanceData(p);
    auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
    data->Header.Owner = p;
    p->ClearanceData = data;
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    AddToLList(body, &data->UnitBodies);
    const double y0 = -Unit(p, 0).OverallWidth / 2, y1 = Unit(p, 0).OverallWidth / 2, top = h + 1.5;
    int32_t counter = 0;
    auto face = [&](int16_t side, sPoint a, sPoint b, sPoint c, sPoint d) {
      const sPoint corners[4] = {a, b, c, d};
      EXPECT_EQ(AddBodyFace(p, body, nullptr, &counter, side, corners), 1);
    };
    for (int32_t k = 0; k < pieces; ++k) {
      const double from = x0 + (x1 - x0) * k / pieces, to = x0 + (x1 - x0) * (k + 1) / pieces;
      face(BODYFACE_Bottom, {from, y0, h}, {from, y1, h}, {to, y1, h}, {to, y0, h});
      face(BODYFACE_Top, {from, y0, top}, {from, y1, top}, {to, y1, top}, {to, y0, top});
    }
    face(BODYFACE_Right, {x0, y0, h}, {x0, y0, top}, {x1, y0, top}, {x1, y0, h});
    face(BODYFACE_Left, {x0, y1, h}, {x0, y1, top}, {x1, y1, top}, {x1, y1, h});
  }
  // The smallest MinDistMaxDepth over the measured lines, and how many were measured.
  static int32_t Smallest(PathHeader *p, double *least) {
    int32_t measured = 0;
    for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
      if (l->VehicleBottomProfile.Vertexes() < 2) continue;
      *least = measured ? std::min(*least, l->MinDistMaxDepth) : l->MinDistMaxDepth;
      ++measured;
    }
    return measured;
  }
};

// ---- Planes -------------------------------------------------------------------------------------------

// A body resting on a plane is its height above the plane square to it: the vertical gap is
// h sqrt(1 + g^2 + c^2) for a fall g along the travel and c across it, at every line it reaches,
// whichever way the vehicle is driven over the plane. Each line's least gap is vertical: the underside
// straight above the ground point that it names.
TEST_F(ClearanceGroundTest, OnAPlaneTheGapIsTheVerticalHeightOverItAtAnyHeading) {
  struct Case {
    const char *name;
    TestVehicle (*make)();
    double h;             // underside above the wheel contacts' plane
    double grade, cross;  // rises along the travel and to its left
    double heading;
  };
  const double fall = 0.45, deg = kPi / 180.0;
  const Case cases[] = {
      // The truck on a 45 % plane along its fall line, across it and diagonally.
      {"truck along the fall", +[] { return MakeRigidTruck(); }, 0.6, fall, 0.0, 0.0},
      {"truck down the fall, due west", +[] { return MakeRigidTruck(); }, 0.6, -fall, 0.0, kPi},
      {"truck across the fall", +[] { return MakeRigidTruck(); }, 0.6, 0.0, fall, kPi / 2},
      {"truck across the fall, other side", +[] { return MakeRigidTruck(); }, 0.6, 0.0, -fall, -kPi / 2},
      {"truck diagonally", +[] { return MakeRigidTruck(); }, 0.6, fall * std::cos(0.7), fall * std::sin(0.7), -2.3},
      {"car on a 30 % cross fall", &MakeCar, 0.325, 0.0, 0.30, 0.0},
      {"car on a 30 % cross fall, due west", &MakeCar, 0.325, 0.0, -0.30, kPi},
      {"car on 12 % up and 20 % across", &MakeCar, 0.325, 0.12, 0.20, 1.1},
      {"car on level ground", &MakeCar, 0.325, 0.0, 0.0, 2.0},
      {"bus on 21 % and 21 %", &MakeBus, 0.5, 0.21, 0.21, 57 * deg},
      {"bus on 21 % down and 21 % across", &MakeBus, 0.5, -0.21, 0.21, 180 * deg},
      {"bus on 8 % across, north", &MakeBus, 0.5, 0.0, -0.08, 90 * deg},
  };
  const sPoint origins[] = {{0, 0, 0}, {4.1e5, -2.7e5, 0}, {-6.3e5, 8.8e5, 0}};
  int32_t o = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TestVehicle t = c.make();
    gGround = Ground{};
    gGround.Origin = origins[o++ % 3];
    gGround.Heading = c.heading;
    gGround.Z0 = 41.0;
    gGround.Grade = c.grade, gGround.Cross = c.cross;
    PathHeader *&p = Drive(t, 0.0, 13, 0.5);
    GiveBody(p, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX, c.h);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    const double expected = c.h * std::sqrt(1 + c.grade * c.grade + c.cross * c.cross);
    double least = 0.0;
    ASSERT_GT(Smallest(p, &least), 10);
    EXPECT_NEAR(least, expected, 1e-7);
    for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
      if (l->VehicleBottomProfile.Vertexes() < 2) continue;
      EXPECT_NEAR(l->MinDistMaxDepth, expected, 1e-7);
      EXPECT_NEAR(l->MinVehiclePoint.x, l->MinSurfacePoint.x, 1e-9);
      EXPECT_NEAR(l->MinVehiclePoint.y - l->MinSurfacePoint.y, expected, 1e-7);
    }
    DropPath(&p);
  }
}

// ---- Over a hump --------------------------------------------------------------------------------------

// The least vertical gap of a single-unit vehicle driven along the ground's frame (its location from s0
// to s1), from the unit's own axle offsets: at each placement s, each axle group's contacts on the ground
// straight under its axles (plan offsets rearwards), the unit's ground plane through the two groups' mean
// heights and centres, the underside h above it square to it from x0 to x1 along the unit. The gap at a
// plan station is the underside's height there less the ground. Placements and stations every 5 mm, then
// golden sections within a sample either side of the least of each.
double HumpReference(const SpineUnit &unit, double x0, double x1, double h, double s0, double s1) {
  std::vector<double> front, rear;
  for (int32_t i = 1; i <= unit.TotalAxlesFront; ++i) front.push_back(unit.FrontAxles[i].Offset.x);
  for (int32_t i = 1; i <= unit.TotalAxlesRear; ++i) rear.push_back(unit.RearAxles[i].Offset.x);
  auto group = [](const std::vector<double> &offsets, double s, double *z, double *x) {
    *z = *x = 0.0;
    for (double o : offsets) *z += GroundAt(s - o) / offsets.size(), *x += o / offsets.size();
  };
  // The least of f over [a, b] sampled n times, then by golden sections round the least sample.
  auto least = [](double a, double b, int32_t n, auto &&f) {
    double best = 1e300, at = a;
    for (int32_t k = 0; k <= n; ++k) {
      const double x = a + (b - a) * k / n, fx = f(x);
      if (fx < best) best = fx, at = x;
    }
    double lo = std::max(a, at - (b - a) / n), hi = std::min(b, at + (b - a) / n);
    for (int32_t i = 0; i < 60; ++i) {
      const double c = hi - 0.6180339887 * (hi - lo), d = lo + 0.6180339887 * (hi - lo);
      if (f(c) <= f(d)) hi = d;
      else lo = c;
    }
    return std::min(best, f((lo + hi) / 2));
  };
  auto placed = [&](double s) {
    double zf, xf, zr, xr;
    group(front, s, &zf, &xf);
    group(rear, s, &zr, &xr);
    const double slope = std::atan2(zf - zr, xr - xf), z = zf + std::tan(slope) * xf;
    const double c = std::cos(slope), sn = std::sin(slope);
    // The underside at body x lies over the station s - x c - h sn, at the height z - x sn + h c.
    auto gapAt = [&](double x) { return z - x * sn + h * c - GroundAt(s - x * c - h * sn); };
    return least(x0, x1, int32_t(std::ceil((x1 - x0) / 0.005)), gapAt);
  };
  return least(s0, s1, int32_t(std::ceil((s1 - s0) / 0.005)), placed);
}

// Over a hump the least gap often lies at a body's end, where the ground lines (a step apart, laid at the
// first unit's location) seldom fall: with the car's front axle at 8.80 m over a hump 0.3 m high and 3 m
// long from 3.1 m both its wheels stand level and its tail at 5.10 m is over 0.2598 m of hump. Humps
// whose length is near the wheelbase, steps of 0.25 and 0.5 m, a path point on the least and off it, at
// several headings far from the origin; the check's least and its message against the reference.
struct HumpCase {
  const char *name;
  TestVehicle (*make)();
  double h;                               // underside above the wheel contacts' plane
  double height, length, from;            // the hump
  double start, step, end;                // the path: the first unit's location along the ground's frame
  double heading;
  sPoint origin;
};
void PrintTo(const HumpCase &c, std::ostream *os) { *os << c.name; }

class ClearanceHumpTest : public ClearanceGroundTest, public ::testing::WithParamInterface<HumpCase> {};

TEST_P(ClearanceHumpTest, TheLeastGapIsFoundAtTheBodysEndAsAnywhereElse) {
  const HumpCase &c = GetParam();
  TestVehicle t = c.make();
  gGround = Ground{};
  gGround.Origin = c.origin;
  gGround.Heading = c.heading;
  gGround.Z0 = -7.5;
  gGround.HumpFrom = c.from, gGround.HumpLength = c.length, gGround.HumpHeight = c.height;
  const int32_t points = int32_t(std::lround((c.end - c.start) / c.step)) + 1;
  PathHeader *&p = Drive(t, c.start, points, c.step);
  const SpineUnit &u = Unit(p, 0);
  GiveBody(p, u.BodyMinX, u.BodyMaxX, c.h);
  RecordedHostText::Lines().clear();
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  double least = 0.0;
  ASSERT_GT(Smallest(p, &least), 0);
  const double reference = HumpReference(u, u.BodyMinX, u.BodyMaxX, c.h, c.start, c.start + (points - 1) * c.step);
  EXPECT_NEAR(least, reference, 3e-5);
  // The run's message gives the same least, to two decimals.
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", least);
  std::string shown = text;
  while (shown.back() == '0') shown.pop_back();
  if (shown.back() == '.') shown.pop_back();
  const auto &lines = RecordedHostText::Lines();
  const std::string expected = "Minimum gap found between the body and the ground was " + shown;
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::u16string &l) {
    return std::string(l.begin(), l.end()).rfind(expected, 0) == 0;
  })) << expected;
}

const double kWest = kPi;
INSTANTIATE_TEST_SUITE_P(
    Humps, ClearanceHumpTest,
    ::testing::Values(
        HumpCase{"car_3m", &MakeCar, 0.325, 0.3, 3.0, 3.1, 0.0, 0.25, 12.0, 0.0, {0, 0, 0}},
        HumpCase{"car_3m_point_on_the_least_due_west", &MakeCar, 0.325, 0.3, 3.0, 3.1, 0.05, 0.25, 12.05, kWest, {4.1e5, -2.7e5, 0}},
        HumpCase{"car_3_05m_north", &MakeCar, 0.325, 0.3, 3.05, 3.1, 0.0, 0.25, 12.0, kPi / 2, {-6.3e5, 8.8e5, 0}},
        HumpCase{"car_wheelbase_long", &MakeCar, 0.325, 0.3, 2.7, 3.1, 0.0, 0.25, 12.0, -2.3, {2.5e5, 6.4e5, 0}},
        HumpCase{"car_2_6m_half_metre_steps", &MakeCar, 0.3, 0.25, 2.6, 3.0, 0.0, 0.5, 12.0, 0.7, {-1.5e5, -3.5e5, 0}},
        HumpCase{"bus_9m", &MakeBus, 0.5, 0.2, 9.0, 3.1, 0.0, 0.25, 24.0, 0.0, {0, 0, 0}},
        HumpCase{"bus_wheelbase_long_due_west", &MakeBus, 0.5, 0.25, 6.0, 3.1, 0.0, 0.25, 22.0, kWest, {3.3e5, -1.2e5, 0}},
        HumpCase{"bus_6_3m_half_metre_steps", &MakeBus, 0.5, 0.25, 6.3, 3.3, 0.0, 0.5, 22.0, -kPi / 2, {-5.1e5, 2.6e5, 0}}),
    [](const ::testing::TestParamInfo<HumpCase> &info) { return std::string(info.param.name); });

}  // namespace
