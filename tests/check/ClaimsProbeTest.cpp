// Claims of the 3D clearance check, the junction sight test 14 and the circulatory markings, probed with
// inputs and geometry of this file's own:
// - On a world plane z = a x + b y the least gap under a body resting on it is h sqrt(1 + a^2 + b^2),
//   driven forwards or in reverse at any heading, in metre and millimetre drawings, up to 10,000 km out.
// - Over a half-sine hump whose length is near the wheelbase the least gap (a body end's among them)
//   equals a placement search of this file's own, forwards and in reverse.
// - Sight test 14's subject, sight lines and visible area, and the tapered circulatory splitter arcs, are
//   the same in metres at the origin and in millimetres and feet, turned, mirrored and moved 10,000 km.
#include "tests/drv/SteppingFixture.h"
#include "tests/drv/GroundSurfaceStub.h"
#include "tests/jtn/ArmLayoutFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_SlicedPath.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_LinageCirculatory.h"
#include "jtn/JTN_SightLines.h"
#include "jtn/JTN_VehiclePath.h"
#include "platform/win/WinMessageBox.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// The ground in metres as a function of world metres (x, y); drawing units are M per metre.
double gM = 1.0;
std::function<double(double, double)> gGroundMetres;
double GroundZ(double x, double y) { return gM * gGroundMetres(x / gM, y / gM); }

class ClaimsClearanceProbe : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    ground_stub::Install(block_.get(), GroundZ, 160);
    block_->HostCapabilityBits = 1;
    EnableMessageBoxes();
    PlatformClearMessageBoxes();
    millimetre_.UnitID = 10, millimetre_.Factor = 1000.0;
    metre_.UnitID = 12, metre_.Factor = 1e6;
  }
  // Vehicle facing `facing` (radians), location at `at` (metres), driven `points-1` steps of `step`
  // metres forwards (reverse: backwards), in a drawing of M units per metre.
  PathHeader *&Drive(const TestVehicle &t, double M, sPoint at, double facing, int32_t points, double step, bool reverse) {
    gM = M;
    PathHeader *p = nullptr;
    EXPECT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &p), 1);
    p->HostData.DBUnitToDwgDistanceFactor = M * 1e-6;
    EXPECT_EQ(SetPathVehicle(p, t.library, t.vehicle), 1);
    int32_t slot = 0;
    while (slot < count_ && paths_[slot]) ++slot;
    if (slot == count_) ++count_;
    paths_[slot] = p;
    const Placement pl{sPoint{at.x * M, at.y * M, 0}, facing};
    PathSection *s = Place(p, pl);
    if (reverse) s->Direction = 1;
    const double move = reverse ? -step * M : step * M;
    for (int32_t i = 1; i < points; ++i) {
      PathPoint *n = Step(p, s, step * M);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, move, facing);
    }
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    p->HostData.DrawingUnits = M == 1.0 ? &metre_ : &millimetre_;
    for (int32_t u = 0; u < PathUnitCount(p); ++u)
      Unit(p, u).DefaultBodyAmountAboveCoupling = Unit(p, u).DefaultBodyAmountBelowCoupling = 0;
    p->Graphics.Flags |= 1u;
    p->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    return paths_[slot];
  }
  // A box body from x0 to x1 (drawing units, rearwards), underside h (drawing units) over the wheel plane.
  static void GiveBody(PathHeader *p, double x0, double x1, double h, double M, int32_t pieces = 3) {
    DropPathClearanceData(p);
    auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
    data->Header.Owner = p;
    p->ClearanceData = data;
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    AddToLList(body, &data->UnitBodies);
    const double y0 = -Unit(p, 0).OverallWidth / 2, y1 = Unit(p, 0).OverallWidth / 2, top = h + 1.5 * M;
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
  static int32_t Smallest(PathHeader *p, double *least) {
    int32_t measured = 0;
    for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
      if (l->VehicleBottomProfile.Vertexes() < 2) continue;
      *least = measured ? std::min(*least, l->MinDistMaxDepth) : l->MinDistMaxDepth;
      ++measured;
    }
    return measured;
  }
  ScalingUnitDetails millimetre_{}, metre_{};
};

// ---- Planes -------------------------------------------------------------------------------------------

// A world plane of fixed fall, the car driven over it at every heading: the gap is the same whichever way
// it is driven, forwards or in reverse, in metres or millimetres, at the origin or 10,000 km out.
TEST_F(ClaimsClearanceProbe, OnAWorldPlaneTheGapIsTheSameAtEveryHeading) {
  struct Fall { double a, b; };
  const Fall falls[] = {{0.0, 0.0}, {0.45, 0.0}, {0.0, 0.45}, {0.3, 0.3}, {-0.2, 0.35}};
  const double headings[] = {0.0, 90 * kDeg, 180 * kDeg, 270 * kDeg, 57 * kDeg, -kPi};
  const sPoint origins[] = {{0, 0, 0}, {7.1e6, -7.0e6, 0}, {-9.9e6, 1.2e6, 0}};
  int32_t run = 0;
  for (const Fall &f : falls)
    for (double h : headings) {
      const double M = run % 2 ? 1000.0 : 1.0;
      const bool reverse = (run / 2) % 2 == 1;
      const sPoint o = origins[run % 3];
      ++run;
      SCOPED_TRACE(testing::Message() << "fall (" << f.a << ", " << f.b << "), heading " << h / kDeg << " deg, M " << M
                                      << (reverse ? ", reverse" : "") << ", at (" << o.x << ", " << o.y << ")");
      gGroundMetres = [f, o](double x, double y) { return 37.0 + f.a * (x - o.x) + f.b * (y - o.y); };
      PathHeader *&p = Drive(MakeCar(), M, o, h, 7, 0.5, reverse);
      GiveBody(p, Unit(p, 0).BodyMinX, Unit(p, 0).BodyMaxX, 0.325 * M, M);
      ASSERT_EQ(CheckPathClearance(p, 0), 1);
      double least = -1.0;
      ASSERT_GE(Smallest(p, &least), 5);
      EXPECT_NEAR(least / M, 0.325 * std::sqrt(1 + f.a * f.a + f.b * f.b), 1e-6);
      DropPath(&p);
    }
}

// ---- Humps --------------------------------------------------------------------------------------------

// The least vertical gap of a single-unit vehicle facing +s with its location anywhere in [s0, s1] over
// the ground z(s): each axle group's contacts at their plan stations, the body turned by the pitch of the
// line through the groups' mean contacts about the location, the underside h above that line square to
// it over body x in [x0, x1] (rearwards). Placements every 5 mm and body points every 1 cm, then a finer
// search round the least.
double HumpLeast(const std::vector<double> &front, const std::vector<double> &rear, double x0, double x1, double h, double s0,
                 double s1, const std::function<double(double)> &z) {
  double xf = 0, xr = 0;
  for (double o : front) xf += o / front.size();
  for (double o : rear) xr += o / rear.size();
  auto gapAt = [&](double s, double x) {
    double zf = 0, zr = 0;
    for (double o : front) zf += z(s - o) / front.size();
    for (double o : rear) zr += z(s - o) / rear.size();
    const double pitch = std::atan2(zf - zr, xr - xf), c = std::cos(pitch), sn = std::sin(pitch);
    const double zloc = zf + std::tan(pitch) * xf;
    return zloc - x * sn + h * c - z(s - x * c - h * sn);
  };
  const int ns = int(std::ceil((s1 - s0) / 0.005)), nx = int(std::ceil((x1 - x0) / 0.01));
  double best = 1e300, bs = s0, bx = x0;
  for (int i = 0; i <= ns; ++i)
    for (int k = 0; k <= nx; ++k) {
      const double s = s0 + (s1 - s0) * i / ns, x = x0 + (x1 - x0) * k / nx, g = gapAt(s, x);
      if (g < best) best = g, bs = s, bx = x;
    }
  double ds = (s1 - s0) / ns, dx = (x1 - x0) / nx;
  for (int round = 0; round < 6; ++round, ds /= 8, dx /= 8) {
    const double cs = bs, cx = bx;
    for (int i = -8; i <= 8; ++i)
      for (int k = -8; k <= 8; ++k) {
        const double s = std::clamp(cs + ds * i / 4, s0, s1), x = std::clamp(cx + dx * k / 4, x0, x1), g = gapAt(s, x);
        if (g < best) best = g, bs = s, bx = x;
      }
  }
  return best;
}

struct HumpProbe {
  const char *name;
  int vehicle;  // 0 car, 1 bus, 2 rigid truck
  double h, height, length, from;  // underside over the wheel plane; the hump (metres along the travel)
  double start, step;              // the location's first station and its step (metres)
  int points;
  bool reverse;
  double M, heading;
  sPoint origin;  // metres
  double least;   // the least gap, metres (as the search above finds it)
};
void PrintTo(const HumpProbe &c, std::ostream *os) { *os << c.name; }

class ClaimsHumpProbe : public ClaimsClearanceProbe, public testing::WithParamInterface<HumpProbe> {};

TEST_P(ClaimsHumpProbe, TheLeastGapMatchesAPlacementSearch) {
  const HumpProbe &c = GetParam();
  const double M = c.M;
  gGroundMetres = [c](double x, double y) {
    const double s = (x - c.origin.x) * std::cos(c.heading) + (y - c.origin.y) * std::sin(c.heading);
    const double u = (s - c.from) / c.length;
    return -7.5 + ((u > 0 && u < 1) ? c.height * std::sin(kPi * u) : 0.0);
  };
  TestVehicle t = c.vehicle == 0 ? MakeCar() : c.vehicle == 1 ? MakeBus() : MakeRigidTruck();
  const sPoint at{c.origin.x + c.start * std::cos(c.heading), c.origin.y + c.start * std::sin(c.heading), 0};
  PathHeader *&p = Drive(t, M, at, c.heading, c.points, c.step, c.reverse);
  const SpineUnit &u = Unit(p, 0);
  GiveBody(p, u.BodyMinX, u.BodyMaxX, c.h * M, M);
  std::vector<double> front, rear;
  for (int32_t i = 1; i <= u.TotalAxlesFront; ++i) front.push_back(u.FrontAxles[i].Offset.x / M);
  for (int32_t i = 1; i <= u.TotalAxlesRear; ++i) rear.push_back(u.RearAxles[i].Offset.x / M);
  const double end = c.start + (c.reverse ? -1 : 1) * c.step * (c.points - 1);
  const double reference = HumpLeast(front, rear, u.BodyMinX / M, u.BodyMaxX / M, c.h, std::min(c.start, end),
                                     std::max(c.start, end), [&c](double s) {
                                       const double v = (s - c.from) / c.length;
                                       return (v > 0 && v < 1) ? c.height * std::sin(kPi * v) : 0.0;
                                     });
  EXPECT_NEAR(reference, c.least, 1e-6);
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  double least = -1.0;
  ASSERT_GT(Smallest(p, &least), 0);
  EXPECT_NEAR(least / M, reference, 3e-5);
  DropPath(&p);
}

INSTANTIATE_TEST_SUITE_P(
    Humps, ClaimsHumpProbe,
    testing::Values(
        HumpProbe{"car_wheelbase_long_forward", 0, 0.325, 0.3, 2.7, 3.1, 0.0, 0.25, 49, false, 1.0, 0.0, {0, 0, 0}, 0.025},
        HumpProbe{"car_2_8m_0_4m_steps_due_west_mm_far", 0, 0.325, 0.3, 2.8, 3.1, 0.0, 0.4, 31, false, 1000.0, kPi, {7.1e6, -7.0e6, 0}, 0.041821},
        HumpProbe{"car_2_6m_reverse_57deg", 0, 0.325, 0.3, 2.6, 3.1, 12.0, 0.25, 49, true, 1.0, 57 * kDeg, {0, 0, 0}, 0.025},
        HumpProbe{"car_3m_reverse_tail_north_mm_far", 0, 0.325, 0.3, 3.0, 3.1, 12.0, 0.25, 49, true, 1000.0, kPi / 2, {7.1e6, -7.0e6, 0}, 0.065192},
        HumpProbe{"bus_6m_reverse_south_far", 1, 0.5, 0.25, 6.0, 3.1, 24.0, 0.25, 89, true, 1.0, -kPi / 2, {-9.9e6, 1.2e6, 0}, 0.25},
        HumpProbe{"truck_5m_200deg_mm", 2, 0.6, 0.35, 5.0, 3.0, 0.0, 0.25, 70, false, 1000.0, 200 * kDeg, {0, 0, 0}, 0.25}),
    [](const testing::TestParamInfo<HumpProbe> &info) { return std::string(info.param.name); });

// Steps longer than the body's overhangs: the least gap lies at the tail between two placements (front
// axle at 8.80 m, tail at 5.10 m over 0.2598 m of the hump), which no placement of the grid stands at.
INSTANTIATE_TEST_SUITE_P(
    CoarseSteps, ClaimsHumpProbe,
    testing::Values(
        HumpProbe{"car_1_5m_steps", 0, 0.325, 0.3, 3.0, 3.1, 0.0, 1.5, 9, false, 1.0, 0.0, {0, 0, 0}, 0.065192},
        HumpProbe{"car_1_25m_steps_mm_far_west", 0, 0.325, 0.3, 3.0, 3.1, 0.0, 1.25, 10, false, 1000.0, kPi, {7.1e6, -7.0e6, 0}, 0.065192},
        HumpProbe{"car_2m_steps_north", 0, 0.325, 0.3, 3.0, 3.1, 0.0, 2.0, 7, false, 1.0, kPi / 2, {0, 0, 0}, 0.065192},
        HumpProbe{"car_1_5m_steps_from_0_3", 0, 0.325, 0.3, 3.0, 3.1, 0.3, 1.5, 8, false, 1.0, 0.0, {0, 0, 0}, 0.065192},
        HumpProbe{"car_1_5m_steps_reverse_mm_33deg", 0, 0.325, 0.3, 3.0, 3.1, 12.0, 1.5, 9, true, 1000.0, 33 * kDeg, {0, 0, 0}, 0.065192}),
    [](const testing::TestParamInfo<HumpProbe> &info) { return std::string(info.param.name); });

// A body reaching past the first or the last placement's line: the nose beyond the last location over a
// hump that the path never reaches, the tail behind the first one over a hump it leaves.
INSTANTIATE_TEST_SUITE_P(
    BeyondThePathsEnds, ClaimsHumpProbe,
    testing::Values(
        HumpProbe{"car_nose_into_hump", 0, 0.325, 0.45, 2.0, 3.1, 0.15, 0.25, 12, false, 1.0, 0.0, {0, 0, 0}, -0.075953},
        HumpProbe{"car_nose_into_hump_mm_far_south", 0, 0.325, 0.45, 2.0, 3.1, 0.15, 0.25, 12, false, 1000.0, -kPi / 2, {-9.9e6, 1.2e6, 0}, -0.075953},
        HumpProbe{"car_reversing_tail_into_hump", 0, 0.325, 0.45, 2.0, -7.5, 0.0, 0.25, 12, true, 1.0, 0.0, {0, 0, 0}, -0.123613},
        HumpProbe{"bus_nose_over_crest", 1, 0.5, 0.3, 4.0, 3.0, 0.1, 0.25, 11, false, 1.0, 57 * kDeg, {0, 0, 0}, 0.2},
        HumpProbe{"car_leaving_hump_under_tail", 0, 0.325, 0.3, 3.0, -3.4, 0.0, 0.25, 12, false, 1.0, 0.0, {0, 0, 0}, 0.065192}),
    [](const testing::TestParamInfo<HumpProbe> &info) { return std::string(info.param.name); });

}  // namespace

// ---- Junctions ----------------------------------------------------------------------------------------

namespace {

double Apart(const sPoint &a, const sPoint &b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Placed {
  const char *name;
  double factor;  // database-unit factor: 1e-6 metres, 1e-3 millimetres, 1e-6 / 0.3048 feet
  LayoutTransform t;
};
const Placed kAtTheOrigin{"metres at the origin", 1e-6, {}};

// A drawing point back in the layout's own metres about its centre.
sPoint BackToMetres(const Placed &d, const sPoint &p) {
  const double m = 1e6 * d.factor, x = p.x - d.t.Move.x, y = p.y - d.t.Move.y;
  const double c = std::cos(d.t.Rotation), s = std::sin(d.t.Rotation);
  const double u = x * c + y * s, v = -x * s + y * c;
  return sPoint{u / m, (d.t.Mirror ? -v : v) / m, 0.0};
}

DrawnArm ProbeArm(double bearing, int32_t in, int32_t out, double entryRadius, double exitRadius) {
  DrawnArm a;
  a.bearing = bearing;
  a.entryLanes = a.approachLanes = in;
  a.exitLanes = out;
  a.entryRadius = entryRadius;
  a.exitRadius = exitRadius;
  return a;
}

DrawnLayout ThreeArms() {
  DrawnLayout l;
  l.icd = 30;
  l.circulatoryLanes = {6.0};
  l.arms = {ProbeArm(0, 1, 1, 15, 20), ProbeArm(120, 1, 1, 15, 20), ProbeArm(240, 1, 1, 15, 20)};
  return l;
}
// Arms 135 degrees apart with the traffic (255 to 30): the largest turn type 14 takes, in every drawing.
DrawnLayout ThreeArmsAt135() {
  DrawnLayout l;
  l.icd = 36;
  l.circulatoryLanes = {5.5};
  l.arms = {ProbeArm(30, 1, 1, 18, 25), ProbeArm(150, 1, 1, 18, 25), ProbeArm(255, 1, 1, 18, 25)};
  return l;
}
DrawnLayout FourArms() {
  DrawnLayout l;
  l.icd = 60;
  l.circulatoryLanes = {4.5, 4.5};
  l.arms = {ProbeArm(0, 2, 1, 22, 33), ProbeArm(90, 2, 1, 22, 33), ProbeArm(180, 2, 1, 22, 33), ProbeArm(270, 2, 1, 22, 33)};
  return l;
}
DrawnLayout SixArms() {
  DrawnLayout l;
  l.icd = 80;
  l.circulatoryLanes = {5.0, 5.0};
  l.arms = {ProbeArm(15, 2, 1, 25, 40), ProbeArm(75, 2, 2, 25, 40), ProbeArm(130, 2, 1, 25, 40),
            ProbeArm(190, 2, 1, 25, 40), ProbeArm(250, 2, 2, 25, 40), ProbeArm(310, 2, 1, 25, 40)};
  return l;
}

// The area of a closed outline of straight chords (its vertices measured from the first, so that a
// drawing 10,000 km out keeps its digits).
double OutlineArea(const sPLine &l) {
  const sPLineVertex *f = l.GetFirstVertex();
  if (!f) return 0.0;
  double a = 0.0;
  for (const sPLineVertex *v = f; v; v = v->Next) {
    const sPLineVertex *w = v->Next ? v->Next : f;
    a += (v->Point.x - f->Point.x) * (w->Point.y - f->Point.y) - (w->Point.x - f->Point.x) * (v->Point.y - f->Point.y);
  }
  return std::fabs(a) / 2.0;
}

// The nearest point of the polyline (bulged segments sampled as 256 chords) to q.
sPoint NearestOnLine(const sPLine &line, const sPoint &q) {
  const std::vector<sPoint> p = SampledPolyline(line, 256);
  sPoint best = p.front();
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y, l2 = dx * dx + dy * dy;
    const double t = l2 > 0.0 ? std::clamp(((q.x - p[i].x) * dx + (q.y - p[i].y) * dy) / l2, 0.0, 1.0) : 0.0;
    const sPoint n{p[i].x + t * dx, p[i].y + t * dy, 0.0};
    if (Apart(n, q) < Apart(best, q)) best = n;
  }
  return best;
}

struct SightFigures {
  int32_t failure = 0;
  sPoint S{}, O{};            // metres about the centre
  double splay = 0.0, area = 0.0;
  double offPath = -1.0;      // S from the path's nearest point to the ad-hoc subject, metres
};

struct SightProbe {
  const char *name;
  DrawnLayout (*layout)();
  int32_t lane;
  Placed drawing;
};
void PrintTo(const SightProbe &c, std::ostream *os) { *os << c.name; }

class ClaimsJunctionProbe : public ArmLayoutTest {
 protected:
  void SetUp() override {
    ArmLayoutTest::SetUp();
    standard_ = NewRoundaboutStandard(Pool());
    ASSERT_NE(standard_, nullptr);
  }
  void AddSight(int32_t type, int32_t id, int32_t lane) {
    void *out = nullptr;
    EXPECT_EQ(NewVisibilityStandard(&out, STRUCTID_DesignStandard_JunctionVisibility, nullptr, __FILE__, __LINE__), 1);
    auto *v = static_cast<DesignStandard_Visibility *>(out);
    v->ID = id;
    v->Type = type;
    v->Flags = kVisibilityStandardEnabled;
    v->FixedDistance = 30000000;
    // The driver's eye 1.08 m up, 1.2 m in from the kerb, 22 m before the give-way line; a car symbol.
    v->Subject = DesignStandard_VisibilityLocation{20, 3, 0, lane, 1200000, 22000000, 0, 1080000, 0, 0, 2};
    v->Object = DesignStandard_VisibilityLocation{20, 3, 0, 1, 1200000, 0, 0, 600000, 0, 0, 2};
    CopyTosChar(SCHAR_TAG, &v->Name, type == 14 ? u"previous entry" : u"adhoc");
    AddToLList(v, &standard_->VisibilityList);
  }
  // Type 14 on every arm of the layout in the drawing, by arm; with the ad-hoc test of the same subject,
  // S's distance from the nearest point of the arm's path to the previous arm to the ad-hoc subject.
  std::map<int32_t, SightFigures> Sights(DrawnLayout l, const Placed &d, int32_t lane) {
    l.factor = d.factor;
    l.transform = d.t;
    std::map<int32_t, SightFigures> out;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return out;
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    j->Flags2 |= 0x2;
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r)) r->Flags |= VISFLAG_Active;
    EXPECT_EQ(CalculateJunctionVisibility(j, 0), 1);
    const double m = 1e6 * l.factor;
    std::map<int32_t, MelbrinVisibility *> previousEntry, adhoc;
    for (auto *r = static_cast<MelbrinVisibility *>(j->HostData.Visibility.Head); r; r = NextRecord(r))
      (r->Type == 14 ? previousEntry : adhoc)[r->ArmIndex] = r;
    for (const auto &[armIndex, rec] : previousEntry) {
      SightFigures f;
      f.failure = rec->FailureCode;
      f.S = BackToMetres(d, rec->Subject.Point);
      f.O = BackToMetres(d, rec->Object.Point);
      for (auto *s = static_cast<DwgEntityPLine *>(rec->SplayLineList.Head); s; s = NextRecord(s))
        for (const sPLineVertex *v = s->PLine.GetFirstVertex(); v && v->Next; v = v->Next)
          f.splay += Apart(v->Point, v->Next->Point) / m;
      for (auto *s = static_cast<DwgEntityPLine *>(rec->VisibilityAreaList.Head); s; s = NextRecord(s))
        f.area += OutlineArea(s->PLine) / (m * m);
      JunctionArm *arm = rec->Arm;
      JunctionArm *previous = arm ? GetPreviousArm(j, arm, ARM_Deleted | ARM_CalculationFailed | ARM_NoEntry) : nullptr;
      if (previous && adhoc.count(armIndex) && f.failure == 0) {
        sPLine path;
        JunctionPathData request{};
        request.WindowSlices = 30;
        request.Origin = j->Location;
        request.Output = &path;
        request.Junction = j;
        request.EntryArm = arm->ArmIndex;
        request.EntryLane = lane - 1;
        request.ExitArm = previous->ArmIndex;
        request.ExitLane = 0;
        const int32_t built = JunctionCalculateVehiclePath(&request);
        ResetVehiclePathData(&request);
        if (built == 1) f.offPath = Apart(NearestOnLine(path, adhoc[armIndex]->Subject.Point), rec->Subject.Point) / m;
        path.Drop();
      }
      out[armIndex] = f;
    }
    return out;
  }
  void Row(uint32_t type, uint32_t subType, uint32_t id) {
    DesignStandard_Linage *row = nullptr;
    NewLinageStandard(&row, nullptr, __FILE__, __LINE__);
    row->Type = type;
    row->SubType = subType;
    row->ID = id;
    row->Flags = 0x2;
    row->AngularOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    row->LongitudinalOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    row->LateralOffset = DesignStandardsValue{DSV_Default, 0, 0, 0};
    CopyTosChar(SCHAR_TAG, &row->Name, u"marking");
    AddToLList(row, &standard_->Linage.Markings);
  }
  // Each line of the markings of the kind, by arm: its chord length and the mean distance of its vertices
  // from the centre, in metres.
  std::map<int32_t, std::vector<std::pair<double, double>>> Markings(DrawnLayout l, const Placed &d, uint32_t type,
                                                                      uint32_t subType) {
    l.factor = d.factor;
    l.transform = d.t;
    std::map<int32_t, std::vector<std::pair<double, double>>> out;
    Junction *j = Make(l);
    EXPECT_NE(j, nullptr);
    if (!j) return out;
    EXPECT_EQ(SetJunctionStandard(j, standard_), 1);
    EXPECT_EQ(RecalculateJunction(j, 0), 1);
    const double m = 1e6 * l.factor;
    for (auto *mk = static_cast<MelbrinLinage *>(j->Linage.Markings.Head); mk; mk = NextRecord(mk)) {
      if (mk->Type != type || mk->SubType != subType) continue;
      auto &lines = out[mk->SubEntityID];
      for (auto *line = static_cast<LinagePLine *>(mk->Lines.Head); line; line = NextRecord(line)) {
        double length = 0.0, radius = 0.0;
        int32_t n = 0;
        for (const sPLineVertex *v = line->pLine.GetFirstVertex(); v; v = v->Next, ++n) {
          radius += Apart(v->Point, j->Location);
          if (v->Next) length += Apart(v->Point, v->Next->Point);
        }
        lines.push_back({length / m, n ? radius / n / m : 0.0});
      }
    }
    return out;
  }
  JunctionStandard *standard_ = nullptr;
};

class ClaimsSightProbe : public ClaimsJunctionProbe, public testing::WithParamInterface<SightProbe> {};

// On every arm: type 14 is formed in both drawings, its S stands on the vehicle path nearest the asked
// point, and S, O, the sight lines' length and the visible area are the same in both within 1e-6.
TEST_P(ClaimsSightProbe, TheSameTestWhereverTheRoundaboutStands) {
  const SightProbe &c = GetParam();
  AddSight(14, 1, c.lane);
  AddSight(999, 2, c.lane);
  const auto origin = Sights(c.layout(), kAtTheOrigin, c.lane);
  const auto here = Sights(c.layout(), c.drawing, c.lane);
  ASSERT_EQ(origin.size(), c.layout().arms.size());
  ASSERT_EQ(here.size(), origin.size());
  for (const auto &[arm, f] : origin) {
    SCOPED_TRACE(testing::Message() << "arm " << arm);
    ASSERT_TRUE(here.count(arm));
    const SightFigures &g = here.at(arm);
    EXPECT_EQ(f.failure, 0);
    EXPECT_EQ(g.failure, 0);
    EXPECT_GE(f.offPath, 0.0);
    EXPECT_LT(f.offPath, 1e-4);
    EXPECT_GE(g.offPath, 0.0);
    EXPECT_LT(g.offPath, 1e-4);
    EXPECT_LT(Apart(f.S, g.S), 1e-6 * c.layout().icd);
    EXPECT_LT(Apart(f.O, g.O), 1e-6 * c.layout().icd);
    EXPECT_NEAR(g.splay, f.splay, 1e-6 * f.splay);
    EXPECT_NEAR(g.area, f.area, 1e-6 * f.area);
  }
}

constexpr double kTurn = GEN_PI / 180.0;
INSTANTIATE_TEST_SUITE_P(
    ThreeArms, ClaimsSightProbe,
    testing::Values(SightProbe{"three_arms_one_lane_mm_mirrored_turned_moved_10000km", &ThreeArms, 1,
                               {"mm mirrored, turned -121 deg, moved 10,000 km", 1e-3, {-121 * kTurn, {7.0e9, 7.1e9, 0}, true}}}),
    [](const testing::TestParamInfo<SightProbe> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(
    ArmsAt135Degrees, ClaimsSightProbe,
    testing::Values(SightProbe{"turned_90", &ThreeArmsAt135, 1, {"metres turned 90 deg", 1e-6, {90 * kTurn, {0, 0, 0}, false}}},
                    SightProbe{"mirrored", &ThreeArmsAt135, 1, {"metres mirrored", 1e-6, {0, {0, 0, 0}, true}}},
                    SightProbe{"moved_10000km", &ThreeArmsAt135, 1, {"metres moved 10,000 km", 1e-6, {0, {-7.1e6, 7.0e6, 0}, false}}}),
    [](const testing::TestParamInfo<SightProbe> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(
    FourArms, ClaimsSightProbe,
    testing::Values(SightProbe{"four_arms_second_lane_feet_turned_moved", &FourArms, 2,
                               {"feet turned 33 deg, moved (2000, -9000) km", 1e-6 / 0.3048,
                                {33 * kTurn, {2.0e6 / 0.3048, -9.0e6 / 0.3048, 0}, false}}}),
    [](const testing::TestParamInfo<SightProbe> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(
    SixArms, ClaimsSightProbe,
    testing::Values(SightProbe{"six_arms_second_lane_metres_due_west_10000km", &SixArms, 2,
                               {"metres turned 180 deg, moved 10,000 km due west", 1e-6, {GEN_PI, {-1.0e7, 0, 0}, false}}}),
    [](const testing::TestParamInfo<SightProbe> &info) { return std::string(info.param.name); });

// The tapered splitter arcs (204/103) of two-lane layouts of four and six arms: the same lines, of the
// same lengths and radii, in millimetres and feet, turned, mirrored and moved 10,000 km.
struct MarkingProbe {
  const char *name;
  DrawnLayout (*layout)();
  size_t lines;
};
void PrintTo(const MarkingProbe &c, std::ostream *os) { *os << c.name; }

class ClaimsMarkingProbe : public ClaimsJunctionProbe, public testing::WithParamInterface<MarkingProbe> {};

TEST_P(ClaimsMarkingProbe, TaperedSplitterArcsWhereverTheRoundaboutStands) {
  const MarkingProbe &c = GetParam();
  Row(204, 103, 1);
  const Placed drawings[] = {
      {"mm mirrored, turned -121 deg, moved 10,000 km", 1e-3, {-121 * kTurn, {7.0e9, 7.1e9, 0}, true}},
      {"feet mirrored, moved 10,000 km", 1e-6 / 0.3048, {0, {-7.0e6 / 0.3048, -7.1e6 / 0.3048, 0}, true}},
  };
  const auto origin = Markings(c.layout(), kAtTheOrigin, 204, 103);
  size_t count = 0;
  for (const auto &[arm, v] : origin) count += v.size();
  EXPECT_EQ(count, c.lines);
  for (const Placed &d : drawings) {
    SCOPED_TRACE(d.name);
    const auto here = Markings(c.layout(), d, 204, 103);
    ASSERT_EQ(here.size(), origin.size());
    for (const auto &[arm, v] : origin) {
      ASSERT_TRUE(here.count(arm));
      ASSERT_EQ(here.at(arm).size(), v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(here.at(arm)[i].first, v[i].first, 1e-6 * v[i].first) << "arm " << arm << " line " << i;
        EXPECT_NEAR(here.at(arm)[i].second, v[i].second, 1e-6 * v[i].second) << "arm " << arm << " line " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FourArms, ClaimsMarkingProbe, testing::Values(MarkingProbe{"four_arms", &FourArms, 4}),
                         [](const testing::TestParamInfo<MarkingProbe> &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(SixArms, ClaimsMarkingProbe, testing::Values(MarkingProbe{"six_arms", &SixArms, 6}),
                         [](const testing::TestParamInfo<MarkingProbe> &info) { return std::string(info.param.name); });

}  // namespace
