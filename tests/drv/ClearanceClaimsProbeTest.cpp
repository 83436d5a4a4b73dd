// The 3D clearance check's least gap on planes of random grade and cross fall at random headings up to
// 10,000 km out, against h sqrt(1 + g^2 + c^2); and over humps against a brute-force placement search
// written here (axle contacts on the ground, the body's plane through them, the underside square above).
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

class ClearanceClaimsProbe : public SteppingTest {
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
  // As Drive, in drawing units of factor (1e-3 millimetres, 1e-6 / 0.3048 feet): from, step in metres.
  PathHeader *&DriveIn(const TestVehicle &t, double factor, double from, int32_t points, double step) {
    PathHeader *path = nullptr;
    EXPECT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &path), 1);
    path->HostData.DBUnitToDwgDistanceFactor = factor;
    EXPECT_EQ(SetPathVehicle(path, t.library, t.vehicle), 1);
    scaled = path;
    PathHeader *&p = scaled;
    const double metre = 1e6 * factor;
    const Placement pl{Along(gGround.Origin, from * metre, gGround.Heading), gGround.Heading};
    PathSection *s = Place(p, pl);
    for (int32_t i = 1; i < points; ++i) {
      PathPoint *n = Step(p, s, step * metre);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, step * metre, pl.heading);
    }
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    for (int32_t u = 0; u < PathUnitCount(p); ++u)
      Unit(p, u).DefaultBodyAmountAboveCoupling = Unit(p, u).DefaultBodyAmountBelowCoupling = 0;
    p->Graphics.Flags |= 1u;
    p->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    return p;
  }
  void TearDown() override {
    if (scaled) DropPath(&scaled);
    SteppingTest::TearDown();
  }
  PathHeader *scaled = nullptr;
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
