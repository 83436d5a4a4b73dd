// The ground the clearance probes drive over (a plane of a grade and a cross fall, with a half-sine hump,
// in the path's own frame) and the test fixture that installs it as the drawing's surface; each probe
// measures the gaps against references of its own.
#pragma once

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

namespace clearance_probe {

// ---- The ground, in the path's own frame: s along the travel from Origin, across to its left ----------

struct Ground {
  sPoint Origin{};
  double Heading = 0.0;
  double Z0 = 0.0;
  double Grade = 0.0, Cross = 0.0;  // a plane: rising along the travel and to its left
  double HumpFrom = 0.0, HumpLength = 0.0, HumpHeight = 0.0;  // a half sine over [from, from + length]
};
inline Ground gGround;

inline double AlongTravel(double x, double y) {
  return (x - gGround.Origin.x) * std::cos(gGround.Heading) + (y - gGround.Origin.y) * std::sin(gGround.Heading);
}
inline double AcrossTravel(double x, double y) {
  return -(x - gGround.Origin.x) * std::sin(gGround.Heading) + (y - gGround.Origin.y) * std::cos(gGround.Heading);
}
inline double GroundAt(double s, double across = 0.0) {
  double z = gGround.Z0 + gGround.Grade * s + gGround.Cross * across;
  const double u = (s - gGround.HumpFrom) / gGround.HumpLength;
  if (gGround.HumpLength > 0.0 && u > 0.0 && u < 1.0) z += gGround.HumpHeight * std::sin(kPi * u);
  return z;
}
inline double GroundZ(double x, double y) { return GroundAt(AlongTravel(x, y), AcrossTravel(x, y)); }

class Fixture : public SteppingTest {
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

}  // namespace clearance_probe
