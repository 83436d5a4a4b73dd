// The 3D clearance check: box bodies driven over analytic planes (ground functions in the four surface
// slots) at random headings, far from the origin, in metre and millimetre drawings, against a reference
// written here (the box rotated by the unit's own slope, tilt and heading, cut by each ground line, its
// vertical gap over the ground); hand-built profiles for grounding, contours and
// trimming; the run's questions, messages, statistics and progress.
#include "SteppingFixture.h"

#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UNITS.h"
#include "drv/DRV_3DBody.h"
#include "drv/DRV_3DCHECK.h"
#include "drv/DRV_DWGCODE.h"
#include "drv/DRV_MAIN.h"
#include "inc/StructIDs.h"
#include "platform/win/WinMessageBox.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// ---- The ground: z = Z0 + Gx (x - At.x) + Gy (y - At.y) ---------------------------------------------------

struct Plane {
  sPoint At{};
  double Z0 = 0.0, Gx = 0.0, Gy = 0.0;
};
Plane gPlane;
int32_t gProfilesCalls = 0;

double GroundZ(double x, double y) { return gPlane.Z0 + gPlane.Gx * (x - gPlane.At.x) + gPlane.Gy * (y - gPlane.At.y); }

int32_t AtPoint(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *p, double *height, double offset, bool) {
  *height = GroundZ(p->x, p->y) + offset;
  return 1;
}
int32_t AtPline(DrawingSettings *, MelbrinCadEntity *, int32_t, sPLine *line, double offset, bool) {
  for (sPLineVertex *v = line->GetFirstVertex(); v; v = v->NextVertex()) v->Point.z = GroundZ(v->Point.x, v->Point.y) + offset;
  return 1;
}
int32_t Profile(MelbrinCadEntity *, int32_t, sPoint *start, sPoint *end, sPLine *profile) {
  for (int32_t k = 0; k < 100; ++k) {
    const double t = k / 99.0;
    const double x = start->x + t * (end->x - start->x), y = start->y + t * (end->y - start->y);
    profile->Add(x, y, GroundZ(x, y), 0.0, 0, nullptr);
  }
  return 1;
}
int32_t Profiles(MelbrinCadEntity *object, int32_t surface, PathClearanceGroundLine *first) {
  ++gProfilesCalls;
  for (PathClearanceGroundLine *l = first; l; l = NextRecord(l)) {
    DropsPLineVertexList(&l->SurfaceCrossSection);
    Profile(object, surface, &l->StartPt, &l->EndPt, &l->SurfaceCrossSection);
  }
  return 1;
}

int32_t gSurfaceAnswer = 0;
std::vector<std::string> gUICalls;
int32_t ConfigureSurface(DrawingSettings *, PathHeader *path, int32_t mode) {
  gUICalls.push_back("ConfigurePathSurface(" + std::to_string(mode) + ")");
  if (gSurfaceAnswer == 1) path->HostData.SurfaceCADObjectID.Valid = 1;
  return gSurfaceAnswer;
}

// The wait dialog as the user-interface module runs it: the analysis through its slot with a callback
// that records every report and cancels at a chosen percent.
std::vector<std::pair<int32_t, std::u16string>> gProgress;
int32_t gCancelAt = 1000;
bool RecordProgress(int32_t percent, const char16_t *text, void *context) {
  EXPECT_EQ(context, &gProgress);
  gProgress.emplace_back(percent, text);
  return percent < gCancelAt;
}
int32_t WaitDialog(PathHeader *path) {
  gUICalls.push_back("CheckPathClearanceUsingWaitDialog");
  using Fn = int32_t (*)(PathHeader *, ClearanceProgressCallback, void *);
  auto analysis = reinterpret_cast<Fn>(GVSlot(gGlobals, SLOT_CheckPathClearanceInternal));
  return analysis(path, &RecordProgress, &gProgress);
}

// ---- The reference: a box rotated Rz(heading) Ry(slope) Rx(tilt), cut by a vertical plane ----------------

struct Box {
  double x0, x1, y0, y1, z0, z1;
};

struct Rotation {
  double m[3][3];
  Rotation(double tilt, double slope, double heading) {
    const double cx = std::cos(tilt), sx = std::sin(tilt), cy = std::cos(slope), sy = std::sin(slope);
    const double cz = std::cos(heading), sz = std::sin(heading);
    const double rx[3][3] = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
    const double ry[3][3] = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
    const double rz[3][3] = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
    double t[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        t[i][j] = 0;
        for (int k = 0; k < 3; ++k) t[i][j] += ry[i][k] * rx[k][j];
      }
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        m[i][j] = 0;
        for (int k = 0; k < 3; ++k) m[i][j] += rz[i][k] * t[k][j];
      }
  }
};

// The cut of the underside (local z = box.z0) of the placed box by the vertical plane through the line
// start + s (cos a, sin a): the station range and the underside's heights at its ends. The plan point at
// station s is mapped back into the unit's own x and y (a 2x2 system), which are affine in s.
struct Cut {
  bool ok = false;
  double s0 = 0, s1 = 0, z0 = 0, z1 = 0;
};
Cut CutUnderside(const Box &box, const Rotation &r, const sPoint &location, double elevation, const sPoint &start,
                 double a, double length) {
  const double ux = std::cos(a), uy = std::sin(a);
  const double det = r.m[0][0] * r.m[1][1] - r.m[0][1] * r.m[1][0];
  // Local (x, y) of the plan point (X, Y) on the underside plane.
  auto local = [&](double s, double *x, double *y) {
    const double X = start.x + s * ux - location.x - r.m[0][2] * box.z0;
    const double Y = start.y + s * uy - location.y - r.m[1][2] * box.z0;
    *x = (r.m[1][1] * X - r.m[0][1] * Y) / det;
    *y = (-r.m[1][0] * X + r.m[0][0] * Y) / det;
  };
  double ax, ay, bx, by;
  local(0.0, &ax, &ay);
  local(1.0, &bx, &by);
  const double dx = bx - ax, dy = by - ay;
  double lo = 0.0, hi = length;
  auto clip = [&](double p0, double dp, double min, double max) {
    if (dp == 0.0) {
      if (p0 < min || p0 > max) lo = 1, hi = 0;
      return;
    }
    double t0 = (min - p0) / dp, t1 = (max - p0) / dp;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0), hi = std::min(hi, t1);
  };
  clip(ax, dx, box.x0, box.x1);
  clip(ay, dy, box.y0, box.y1);
  Cut c;
  if (!(hi > lo)) return c;
  auto z = [&](double s) {
    double x, y;
    local(s, &x, &y);
    return r.m[2][0] * x + r.m[2][1] * y + r.m[2][2] * box.z0 + elevation;
  };
  c.ok = true;
  c.s0 = lo, c.s1 = hi, c.z0 = z(lo), c.z1 = z(hi);
  return c;
}

// The least vertical gap of the underside cut (s0, z0)-(s1, z1) over the straight ground g0-g1 of a line
// of length: both straight, it lies at one of the cut's ends (negative where the cut is below).
double VerticalGap(double s0, double z0, double s1, double z1, double g0, double g1, double length) {
  auto ground = [&](double s) { return g0 + (g1 - g0) * s / length; };
  return std::min(z0 - ground(s0), z1 - ground(s1));
}

class ClearanceCheckTest : public SteppingTest {
 protected:
  void SetUp() override {
    SteppingTest::SetUp();
    gPlane = Plane{};
    gProfilesCalls = 0;
    gSurfaceAnswer = 0;
    gUICalls.clear();
    gProgress.clear();
    gCancelAt = 1000;
    GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&AtPoint);
    GVSlot(block_.get(), SLOT_GetGroundElevationsAtsPline) = reinterpret_cast<void *>(&AtPline);
    GVSlot(block_.get(), SLOT_GetElevationProfileFromSurface) = reinterpret_cast<void *>(&Profile);
    GVSlot(block_.get(), SLOT_GetElevationProfilesFromSurface) = reinterpret_cast<void *>(&Profiles);
    GVSlot(block_.get(), SLOT_ConfigurePathSurface) = reinterpret_cast<void *>(&ConfigureSurface);
    GVSlot(block_.get(), SLOT_CheckPathClearanceUsingWaitDialog) = reinterpret_cast<void *>(&WaitDialog);
    GVSlot(block_.get(), SLOT_CheckPathClearanceInternal) = reinterpret_cast<void *>(&CheckPathClearanceInternal);
    block_->HostCapabilityBits = 1;
    EnableMessageBoxes();
    block_->UIModule = reinterpret_cast<void *>(0x1);
    PlatformClearMessageBoxes();
    RecordedHostText::Lines().clear();
    millimetre_.UnitID = 10, millimetre_.Factor = 1000.0;
    metre_.UnitID = 12, metre_.Factor = 1e6;
    feet_.UnitID = 21, feet_.Factor = 304800.0;
  }
  void TearDown() override {
    block_->UIModule = nullptr;
    if (reported_) reported_->ReportingUnits = nullptr;
    SteppingTest::TearDown();
  }

  // A car's path in a drawing of factor (1e-6 metres, 1e-3 millimetres) placed at pl, driven straight
  // for points - 1 steps of step (drawing units), its surface set and its defaults accepted.
  PathHeader *&Straight(double factor, const Placement &pl, int32_t points, double step) {
    PathHeader *p = nullptr;
    EXPECT_EQ(CreatePath(1, 0, 1.0, 0, nullptr, &p), 1);
    p->HostData.DBUnitToDwgDistanceFactor = factor;
    EXPECT_EQ(SetPathVehicle(p, car_.library, car_.vehicle), 1);
    int32_t slot = 0;
    while (slot < count_ && paths_[slot]) ++slot;
    if (slot == count_) ++count_;
    paths_[slot] = p;
    PathSection *s = Place(p, pl);
    for (int32_t i = 1; i < points; ++i) {
      PathPoint *n = Step(p, s, step);
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) Loc(n, u).Point = Along(Loc(n, u).Point, step, pl.heading);
    }
    p->HostData.SurfaceCADObjectID.Valid = 1;
    p->HostData.SurfaceFlags = 1;
    p->HostData.DrawingUnits = factor == 1e-6 ? &metre_ : &millimetre_;
    for (int32_t u = 0; u < PathUnitCount(p); ++u)
      Unit(p, u).DefaultBodyAmountAboveCoupling = Unit(p, u).DefaultBodyAmountBelowCoupling = 0;
    // Graphics that need no question after the run.
    p->Graphics.Flags |= 1u;
    p->Graphics.WarningSymbolAttributes.ReportFlags |= 1u;
    return paths_[slot];
  }
  // A box within the first unit's reach around its centre, its underside h above the unit's location
  // (x from the centre minus back to the centre plus ahead, in parts of the unit's length).
  static Box DefaultBox(PathHeader *p, double h, double back = 0.45, double ahead = 0.45) {
    const SpineUnit &u = Unit(p, 0);
    const double c = u.OverallLength / 2 + std::min(u.OverallMinX, 0.0);
    return Box{c - back * u.OverallLength, c + ahead * u.OverallLength, -0.45 * u.OverallWidth, 0.45 * u.OverallWidth,
               h, h + 1.5e6 * p->HostData.DBUnitToDwgDistanceFactor};
  }
  // Gives the path a record with the box as the first unit's body: bottom and top (each of two faces when
  // split), left and right.
  static void AttachBox(PathHeader *p, const Box &box, bool bottom = true, bool top = true, bool split = true) {
    DropPathClearanceData(p);
    auto *data = static_cast<PathClearanceData *>(ALLOCATE_RECORD(STRUCTID_PathClearanceData, int32_t(sizeof(PathClearanceData))));
    data->Header.Owner = p;
    p->ClearanceData = data;
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    AddToLList(body, &data->UnitBodies);
    int32_t counter = 0;
    auto face = [&](int16_t side, sPoint a, sPoint b, sPoint c, sPoint d) {
      const sPoint corners[4] = {a, b, c, d};
      EXPECT_EQ(AddBodyFace(p, body, nullptr, &counter, side, corners), 1);
    };
    const double xm = split ? (box.x0 + box.x1) / 2 : box.x1;
    for (auto [from, to] : {std::pair{box.x0, xm}, std::pair{xm, box.x1}}) {
      if (!(to > from)) continue;
      if (bottom) face(BODYFACE_Bottom, {from, box.y0, box.z0}, {from, box.y1, box.z0}, {to, box.y1, box.z0}, {to, box.y0, box.z0});
      if (top) face(BODYFACE_Top, {from, box.y0, box.z1}, {from, box.y1, box.z1}, {to, box.y1, box.z1}, {to, box.y0, box.z1});
    }
    face(BODYFACE_Right, {box.x0, box.y0, box.z0}, {box.x0, box.y0, box.z1}, {box.x1, box.y0, box.z1}, {box.x1, box.y0, box.z0});
    face(BODYFACE_Left, {box.x0, box.y1, box.z0}, {box.x0, box.y1, box.z1}, {box.x1, box.y1, box.z1}, {box.x1, box.y1, box.z0});
  }
  Box GiveBox(PathHeader *p, double h, double back = 0.45, double ahead = 0.45) {
    const Box box = DefaultBox(p, h, back, ahead);
    AttachBox(p, box);
    return box;
  }
  // The reporting unit of the path's drawing (reset by TearDown).
  void Reporting(PathHeader *p, ScalingUnitDetails *unit) {
    reported_ = p->HostData.Settings ? p->HostData.Settings : &block_->TemplateDrawingSettings;
    reported_->ReportingUnits = unit;
  }
  // The reference MinDistMaxDepth of ground line k (at point k): the least vertical gap over every
  // point's cut of the box; false when no cut reaches the line.
  bool Reference(PathHeader *p, const Box &box, int32_t k, double *least) {
    std::vector<PathPoint *> points;
    for (auto *q = First(p); q; q = NextRecord(q)) points.push_back(q);
    const UnitLocation &at = Loc(points[size_t(k)], 0);
    const double h = p->SpineVehicle->OverallLength;
    const sPoint start = Along(at.Point, h, at.Angle - kPi / 2);
    const double a = at.Angle + kPi / 2, length = 2 * h;
    const double g0 = GroundZ(start.x, start.y);
    const sPoint endPt = Along(start, length, a);
    const double g1 = GroundZ(endPt.x, endPt.y);
    bool any = false;
    *least = 1e300;
    for (PathPoint *q : points) {
      const UnitLocation &u = Loc(q, 0);
      const Cut c = CutUnderside(box, Rotation(u.Tilt, u.Slope, u.Angle), u.Point, u.Elevation, start, a, length);
      if (!c.ok || c.s1 - c.s0 < 1e-9 * h) continue;
      any = true;
      *least = std::min(*least, VerticalGap(c.s0, c.z0, c.s1, c.z1, g0, g1, length));
    }
    return any;
  }
  // The lines laid across the path at its points' first-unit locations, in point order (the check also
  // lays lines beyond the path's ends where a body reaches past them).
  static std::vector<PathClearanceGroundLine *> Lines(PathHeader *p) {
    std::vector<PathClearanceGroundLine *> lines;
    const double h = p->SpineVehicle->OverallLength;
    for (auto *l = static_cast<PathClearanceGroundLine *>(p->ClearanceData->GroundLines.Head); l; l = NextRecord(l)) {
      const sPoint mid = Along(l->StartPt, l->PathLineStation, l->Angle);
      for (auto *q = First(p); q; q = NextRecord(q))
        if (std::hypot(mid.x - Loc(q, 0).Point.x, mid.y - Loc(q, 0).Point.y) <= 1e-6 * h) {
          lines.push_back(l);
          break;
        }
    }
    return lines;
  }
  static std::vector<std::pair<double, double>> Stretches(const LinkedList &list) {
    std::vector<std::pair<double, double>> s;
    for (auto *g = static_cast<PathCrossSectionGroundedSection *>(list.Head); g; g = NextRecord(g))
      s.emplace_back(g->StartStation, g->EndStation);
    return s;
  }
  static std::u16string Text(uint32_t id, const char16_t *a1 = nullptr) {
    char16_t buffer[2048];
    GetPNCoreString(id, buffer, int32_t(sizeof buffer), a1, nullptr, nullptr, nullptr);
    return buffer;
  }
  static std::u16string Number(int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }
  static bool Shown(const std::u16string &line) {
    const auto &lines = RecordedHostText::Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }

  TestVehicle car_ = MakeCar();
  ScalingUnitDetails millimetre_{}, metre_{}, feet_{};
  DrawingSettings *reported_ = nullptr;
};

// ---- Placement against the reference -----------------------------------------------------------------------

TEST_F(ClearanceCheckTest, BoxOnRandomPlanesMatchesTheReferenceEverywhere) {
  std::mt19937_64 rng(90115);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  int32_t measured = 0;
  for (double factor : {1e-6, 1e-3}) {
    const double M = 1e6 * factor;  // one metre in drawing units
    for (const Placement &base : kPlacements) {
      const Placement pl{sPoint{base.at.x * M, base.at.y * M, 0.0}, 2 * kPi * u01(rng)};
      // A cross gradient only, an along gradient only, then any gradient.
      for (int32_t kind = 0; kind < 3; ++kind) {
        PathHeader *&p = Straight(factor, pl, 12, 0.4 * M);
        const double g = 0.15 * u01(rng) + 0.02, h = (0.1 + 0.3 * u01(rng)) * M;
        const double along = kind == 0 ? 0.0 : kind == 1 ? (u01(rng) < 0.5 ? g : -g) : g * (2 * u01(rng) - 1);
        const double across = kind == 1 ? 0.0 : kind == 0 ? (u01(rng) < 0.5 ? g : -g) : g * (2 * u01(rng) - 1);
        gPlane.At = Along(pl.at, 30 * M * u01(rng), 2 * kPi * u01(rng));
        gPlane.Z0 = 100 * M * (u01(rng) - 0.5);
        gPlane.Gx = along * std::cos(pl.heading) - across * std::sin(pl.heading);
        gPlane.Gy = along * std::sin(pl.heading) + across * std::cos(pl.heading);
        const Box box = GiveBox(p, h);
        ASSERT_EQ(CheckPathClearance(p, 0), 1) << factor << " kind " << kind;
        ASSERT_EQ(p->ClearanceData->Incomplete, 0);
        const std::vector<PathClearanceGroundLine *> lines = Lines(p);
        ASSERT_EQ(lines.size(), 12u);
        for (size_t k = 0; k < lines.size(); ++k) {
          double least = 0.0;
          const bool reached = Reference(p, box, int32_t(k), &least);
          ASSERT_EQ(lines[k]->VehicleBottomProfile.Vertexes() >= 2, reached) << k;
          if (!reached) {
            EXPECT_EQ(lines[k]->MinDistMaxDepth, 0.0) << k;
            continue;
          }
          ++measured;
          EXPECT_NEAR(lines[k]->MinDistMaxDepth, least, 1e-6 * M) << "factor " << factor << " kind " << kind << " line " << k;
          // The closed form on the plane: the unit standing on it, its underside h above it square to it,
          // the vertical gap h sqrt(1 + g^2) for the plane's whole gradient g, whichever way it falls.
          EXPECT_NEAR(lines[k]->MinDistMaxDepth, h * std::sqrt(1 + along * along + across * across), 1e-6 * M) << k;
        }
        DropPath(&p);
      }
    }
  }
  EXPECT_GT(measured, 200);
}

// The reach pruning leaves out only slices that cannot be: on a path that loops back over its start
// (lines of far-apart points side by side) the pruned analysis gives the plain one's profiles exactly.
TEST_F(ClearanceCheckTest, ReachPruningGivesThePlainAnalysisProfiles) {
  std::mt19937_64 rng(81);
  std::uniform_real_distribution<double> u01(0.0, 1.0);
  auto profiles = [](PathHeader *p) {
    std::vector<std::vector<std::pair<double, double>>> all;
    for (PathClearanceGroundLine *l : Lines(p))
      for (const sPLine *pl : {&l->VehicleBottomProfile, &l->VehicleTopProfile}) {
        all.emplace_back();
        for (const sPLineVertex *v = pl->GetFirstVertex(); v; v = v->Next) all.back().emplace_back(v->Point.x, v->Point.y);
      }
    return all;
  };
  for (double factor : {1e-6, 1e-3}) {
    const double M = 1e6 * factor;
    const Placement pl{sPoint{3.3e5 * M, -8.7e5 * M, 0.0}, 2 * kPi * u01(rng)};
    PathHeader *&p = Straight(factor, pl, 90, 0.5 * M);
    // Bent into a circle of 6 m radius: 45 m of it, more than once round.
    const double radius = 6 * M;
    std::vector<sPoint> offsets;
    for (int32_t u = 0; u <= PathUnitCount(p); ++u)
      offsets.push_back(sPoint{Loc(First(p), u).Point.x - pl.at.x, Loc(First(p), u).Point.y - pl.at.y, 0.0});
    const double angle0 = Loc(First(p), 0).Angle;
    int32_t k = 0;
    for (PathPoint *q = First(p); q; q = NextRecord(q), ++k) {
      const double turn = 0.5 * M * k / radius, heading = pl.heading + turn;
      const sPoint at{pl.at.x + radius * (std::sin(heading) - std::sin(pl.heading)),
                      pl.at.y - radius * (std::cos(heading) - std::cos(pl.heading)), 0.0};
      for (int32_t u = 0; u <= PathUnitCount(p); ++u) {
        const sPoint &o = offsets[size_t(u)];
        Loc(q, u).Point = sPoint{at.x + o.x * std::cos(turn) - o.y * std::sin(turn), at.y + o.x * std::sin(turn) + o.y * std::cos(turn), 0.0};
        Loc(q, u).Angle = angle0 + turn;
      }
    }
    gPlane.At = pl.at;
    gPlane.Z0 = 12 * M;
    gPlane.Gx = 0.05 * (2 * u01(rng) - 1), gPlane.Gy = 0.05 * (2 * u01(rng) - 1);
    GiveBox(p, 0.2 * M);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    const auto pruned = profiles(p);
    const int64_t prunedTests = GetClearanceStatistics().BottomFaceTests;
    SetClearanceReachPruning(false);
    const int32_t plainResult = CheckPathClearance(p, 0);
    SetClearanceReachPruning(true);
    ASSERT_EQ(plainResult, 1);
    EXPECT_EQ(profiles(p), pruned) << factor;
    EXPECT_LT(prunedTests, GetClearanceStatistics().BottomFaceTests / 4);
    size_t measured = 0;
    for (const auto &profile : pruned) measured += profile.size() >= 2 ? 1 : 0;
    EXPECT_GT(measured, 150u);
  }
}

TEST_F(ClearanceCheckTest, SunkBodyGivesItsDepthAndOneGroundedSection) {
  for (double factor : {1e-6, 1e-3}) {
    const double M = 1e6 * factor;
    const Placement pl{sPoint{-4.2e5 * M, 9.1e5 * M, 0.0}, 2.1};
    PathHeader *&p = Straight(factor, pl, 6, 0.5 * M);
    Reporting(p, &millimetre_);
    gPlane.At = pl.at;
    gPlane.Z0 = 37.0 * M;
    GiveBox(p, -0.0125 * M);
    RecordedHostText::Lines().clear();
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    EXPECT_TRUE(Shown(u"Deepest ground penetration found was 12.5mm")) << factor;
    for (PathClearanceGroundLine *l : Lines(p)) {
      ASSERT_GE(l->VehicleBottomProfile.Vertexes(), 2);
      EXPECT_NEAR(l->MinDistMaxDepth, -0.0125 * M, 1e-9 * M);
      const auto grounded = Stretches(l->GroundedSections);
      ASSERT_EQ(grounded.size(), 1u);
      EXPECT_NEAR(grounded[0].first, l->VehicleBottomProfile.GetFirstVertex()->Point.x, 1e-9 * M);
      EXPECT_NEAR(grounded[0].second, l->VehicleBottomProfile.GetLastVertex()->Point.x, 1e-9 * M);
      // The +100 and +50 mm bands span the underside; 0 mm is never drawn, -50 and -100 mm are deeper
      // than the body sinks.
      for (int32_t c : {0, 1}) EXPECT_EQ(Stretches(l->ContourSections[c]).size(), 1u) << c;
      for (int32_t c : {2, 3, 4}) EXPECT_TRUE(Stretches(l->ContourSections[c]).empty()) << c;
    }
  }
}

TEST_F(ClearanceCheckTest, GroundFromTheLineServiceThenLevelLines) {
  const Placement pl{sPoint{2.2e5, -6.4e5, 0.0}, 0.4};
  PathHeader *p = Straight(1e-6, pl, 6, 0.5);
  gPlane.At = pl.at;
  gPlane.Z0 = 5.0;
  GiveBox(p, 0.2);
  // The list service absent: the line service fills each line, and the results stand.
  GVSlot(block_.get(), SLOT_GetElevationProfilesFromSurface) = nullptr;
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  EXPECT_EQ(gProfilesCalls, 0);
  for (PathClearanceGroundLine *l : Lines(p)) {
    EXPECT_EQ(l->SurfaceCrossSection.Vertexes(), 100);
    if (l->VehicleBottomProfile.Vertexes() >= 2) {
      EXPECT_NEAR(l->MinDistMaxDepth, 0.2, 1e-9);
    }
  }
  // Neither service: each line is level at its ends' height (the location's, 0), five metres below the
  // ground the units stand on.
  GVSlot(block_.get(), SLOT_GetElevationProfileFromSurface) = nullptr;
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  for (PathClearanceGroundLine *l : Lines(p)) {
    EXPECT_EQ(l->SurfaceCrossSection.Vertexes(), 2);
    for (const sPLineVertex *v = l->SurfaceProfile.GetFirstVertex(); v; v = v->Next) EXPECT_EQ(v->Point.y, 0.0);
    if (l->VehicleBottomProfile.Vertexes() >= 2) {
      EXPECT_NEAR(l->MinDistMaxDepth, 5.2, 1e-9);
    }
  }
}

// ---- The run: messages and questions -------------------------------------------------------------------

TEST_F(ClearanceCheckTest, MessagesTakeTheMeasuredLines) {
  const Placement pl{sPoint{7.5e5, -3.3e5, 0.0}, -0.6};
  PathHeader *p = Straight(1e-6, pl, 10, 0.5);
  Reporting(p, &millimetre_);
  gPlane.At = pl.at;
  gPlane.Z0 = 12.0;
  // A 3 mm gap on level ground.
  GiveBox(p, 0.003);
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  EXPECT_TRUE(Shown(u"Minimum gap found between the body and the ground was 3mm"));
  // Well above the ground with the body wholly behind the location point: the last lines have no
  // underside, keep their stored 0, and the message still gives the real gap.
  GiveBox(p, 0.25, -0.05, 0.45);
  RecordedHostText::Lines().clear();
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  const std::vector<PathClearanceGroundLine *> lines = Lines(p);
  EXPECT_LT(lines.back()->VehicleBottomProfile.Vertexes(), 2);
  EXPECT_EQ(lines.back()->MinDistMaxDepth, 0.0);
  EXPECT_TRUE(Shown(u"Minimum gap found between the body and the ground was 250mm"));
  // No reporting unit: metres without an abbreviation.
  Reporting(p, nullptr);
  RecordedHostText::Lines().clear();
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  EXPECT_TRUE(Shown(u"Minimum gap found between the body and the ground was 0.25"));
}

TEST_F(ClearanceCheckTest, SurfaceAndDefaultQuestionsEndTheRunOrLetItGo) {
  const Placement pl{sPoint{1.0e5, 2.0e5, 0.0}, 0.3};
  PathHeader *p = Straight(1e-6, pl, 4, 0.5);
  GiveBox(p, 0.2);
  // No surface and the choice declined: -1, nothing shown or asked.
  p->HostData.SurfaceCADObjectID.Valid = 0;
  gSurfaceAnswer = 0;
  RecordedHostText::Lines().clear();
  EXPECT_EQ(CheckPathClearance(p, 0), -1);
  EXPECT_TRUE(RecordedHostText::Lines().empty());
  EXPECT_TRUE(PlatformMessageBoxes().empty());
  ASSERT_EQ(gUICalls, std::vector<std::string>{"ConfigurePathSurface(0)"});
  // The surface chosen: the run goes on.
  gSurfaceAnswer = 1;
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  PathClearanceData *before = p->ClearanceData;
  ASSERT_EQ(before->Incomplete, 0);

  // Default values: the rearmost unit's wording; No ends the run and keeps the results.
  struct Case {
    int32_t height, clearance;
    uint32_t text;
  } cases[] = {{1, 0, 10139}, {0, 1, 10434}, {1, 1, 10435}};
  for (const Case &c : cases) {
    Unit(p, 0).DefaultBodyAmountAboveCoupling = c.height;
    Unit(p, 0).DefaultBodyAmountBelowCoupling = c.clearance;
    PlatformClearMessageBoxes();
    PlatformQueueMessageBoxAnswer(IDNO);
    EXPECT_EQ(CheckPathClearance(p, 0), -1);
    ASSERT_EQ(PlatformMessageBoxes().size(), 1u);
    EXPECT_EQ(PlatformMessageBoxes()[0].text, Text(c.text, Number(Unit(p, 0).UnitNo).c_str()));
    EXPECT_EQ(PlatformMessageBoxes()[0].type, 52u);
    EXPECT_EQ(p->ClearanceData, before);
    EXPECT_EQ(before->Incomplete, 0);
  }
  PlatformClearMessageBoxes();
  PlatformQueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(CheckPathClearance(p, 0), 1);
}

TEST_F(ClearanceCheckTest, WarningLinesQuestionSwitchesTheAttributes) {
  const Placement pl{sPoint{-2.0e5, 3.0e5, 0.0}, 1.9};
  PathHeader *p = Straight(1e-6, pl, 4, 0.5);
  GiveBox(p, 0.2);
  PathGraphicDetails &g = p->Graphics;
  ReportAttribDetails *cleared[] = {&g.PathAttributes, &g.ErroredPathAttributes, &g.PathMaximumAttributes, &g.TowLineAttributes,
                                    &g.SectionMarkerAttributes, &g.ModelMarkerAttributes, &g.NoseAttributes};
  struct Case {
    uint32_t flags, warning;
    int32_t answer;
    bool asked;
    uint32_t flagsAfter, warningAfter, othersAfter;
  } cases[] = {
      {1, 1, IDYES, false, 1, 1, 1},  // both set: not asked
      {0, 1, IDNO, true, 0, 1, 1},    // No: nothing changes
      {0, 0, IDYES, true, 1, 1, 0},   // Yes with Flags clear: the others lose bit 0
      {1, 0, IDYES, true, 1, 1, 1},   // Yes with Flags set: only the warning symbols
  };
  for (const Case &c : cases) {
    g.Flags = c.flags;
    g.WarningSymbolAttributes.ReportFlags = c.warning;
    for (ReportAttribDetails *a : cleared) a->ReportFlags = 3;
    PlatformClearMessageBoxes();
    PlatformQueueMessageBoxAnswer(c.answer);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    ASSERT_EQ(PlatformMessageBoxes().size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(PlatformMessageBoxes()[0].text, Text(10661));
      EXPECT_EQ(PlatformMessageBoxes()[0].type, 36u);
    }
    EXPECT_EQ(g.Flags & 1u, c.flagsAfter);
    EXPECT_EQ(g.WarningSymbolAttributes.ReportFlags & 1u, c.warningAfter);
    for (ReportAttribDetails *a : cleared) EXPECT_EQ(a->ReportFlags, c.othersAfter ? 3u : 2u);
  }
}

TEST_F(ClearanceCheckTest, WithoutPointsTheRunIsAborted) {
  const Placement pl{sPoint{0.0, 0.0, 0.0}, 0.0};
  PathHeader *p = Straight(1e-6, pl, 3, 0.5);
  GiveBox(p, 0.2);
  LinkedList points = p->Points;
  InitalizeLList(&p->Points);
  RecordedHostText::Lines().clear();
  EXPECT_EQ(CheckPathClearance(p, 0), -1);
  p->Points = points;
  EXPECT_TRUE(Shown(Text(10663)));
  EXPECT_EQ(p->ClearanceData->Incomplete, 1);
  EXPECT_TRUE(Shown(Text(10664))) << "the set-up announces itself";
}

TEST_F(ClearanceCheckTest, ReRunKeepsBodiesAndOriginAndAVehicleChangeDropsThem) {
  const Placement pl{sPoint{3.0e5, -1.0e5, 0.0}, 2.5};
  PathHeader *p = Straight(1e-6, pl, 5, 0.5);
  GiveBox(p, 0.2);
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  PathClearanceData *first = p->ClearanceData;
  auto *body = static_cast<PathClearanceUnitBody *>(first->UnitBodies.Head);
  std::vector<void *> faces;
  for (auto *f = static_cast<PathClearanceUnitBodyFace *>(body->Faces.Head); f; f = NextRecord(f)) faces.push_back(f);
  EXPECT_EQ(faces.size(), 6u);
  p->ClearanceData->FirstProfileOriginPoint = sPoint{123.0, 456.0, 0.0};
  ASSERT_EQ(CheckPathClearance(p, 0), 1);
  ASSERT_EQ(p->ClearanceData->UnitBodies.Head, body);
  std::vector<void *> again;
  for (auto *f = static_cast<PathClearanceUnitBodyFace *>(body->Faces.Head); f; f = NextRecord(f)) again.push_back(f);
  EXPECT_EQ(again, faces);
  EXPECT_EQ(GetClearanceStatistics().Bodies, 1);
  EXPECT_EQ(p->ClearanceData->FirstProfileOriginPoint.x, 123.0);
  EXPECT_EQ(p->ClearanceData->FirstProfileOriginPoint.y, 456.0);
  ASSERT_EQ(SetPathVehicle(p, car_.library, car_.vehicle), 1);
  EXPECT_EQ(p->ClearanceData, nullptr) << "bodies of the old vehicle are not reused";
}

// The host's drawing extents as the test sets them: its answer, the corners it gives, the drawing asked.
struct ExtentsAnswer {
  int32_t status;
  sPoint lower, upper;
};
ExtentsAnswer gExtents{};
std::vector<DrawingSettings *> gExtentsAsked;
int32_t DrawingExtents(DrawingSettings *settings, sPoint *lower, sPoint *upper) {
  gExtentsAsked.push_back(settings);
  *lower = gExtents.lower;
  *upper = gExtents.upper;
  return gExtents.status;
}

TEST_F(ClearanceCheckTest, ProfileOriginIsAMetreRightOfTheDrawingOrElseOfThePath) {
  const double nan = std::nan("");
  struct Case {
    const char *what;
    bool service;
    ExtentsAnswer answer;
    bool fromDrawing;
  };
  const Case cases[] = {
      {"drawing extents", true, {1, {-5.0e5, -2.5e5, -3.0}, {4.0e5, 3.0e5, 9.0}}, true},
      {"a drawing of one point", true, {1, {7.0e5, 1.0e5, 0.0}, {7.0e5, 1.0e5, 0.0}}, true},
      {"empty drawing (inside out)", true, {1, {1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}}, false},
      {"inside out across x only", true, {1, {10.0, -5.0, 0.0}, {-10.0, 5.0, 0.0}}, false},
      {"not a number", true, {1, {nan, 0.0, 0.0}, {1.0, 1.0, 0.0}}, false},
      {"infinite", true, {1, {0.0, 0.0, 0.0}, {HUGE_VAL, 1.0, 0.0}}, false},
      {"no database", true, {-1, {-5.0, -5.0, 0.0}, {5.0, 5.0, 0.0}}, false},
      {"service absent", false, {}, false},
  };
  for (double factor : {1e-6, 1e-3}) {
    const double m = 1e6 * factor;  // a metre in drawing units
    const Placement pl{sPoint{3.0e5 / (factor * 1e6), -1.0e5 / (factor * 1e6), 0.0}, 2.5};
    PathHeader *p = Straight(factor, pl, 5, 0.5 * m);
    // The fallback: whatever the path's own extents are (the drawing cases lie well away from them).
    sPoint pathMin{}, pathMax{};
    CalculatePathExtents(p, 0, &pathMin, &pathMax);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.what) + (factor == 1e-6 ? " (metres)" : " (millimetres)"));
      gExtents = c.answer;
      gExtentsAsked.clear();
      GVSlot(block_.get(), SLOT_GetDrawingExtents) = c.service ? reinterpret_cast<void *>(&DrawingExtents) : nullptr;
      DropPathClearanceData(p);
      ASSERT_EQ(PreparePathClearanceData(p), 1);
      ASSERT_NE(p->ClearanceData, nullptr);
      const sPoint o = p->ClearanceData->FirstProfileOriginPoint;
      const sPoint min = c.fromDrawing ? c.answer.lower : pathMin, max = c.fromDrawing ? c.answer.upper : pathMax;
      EXPECT_DOUBLE_EQ(o.x, max.x + m);
      EXPECT_DOUBLE_EQ(o.y, min.y);
      EXPECT_EQ(o.z, 0.0);
      EXPECT_TRUE(std::isfinite(o.x) && std::isfinite(o.y));
      if (c.service) {
        ASSERT_EQ(gExtentsAsked.size(), 1u);
        EXPECT_EQ(gExtentsAsked[0], p->HostData.Settings ? p->HostData.Settings : &block_->TemplateDrawingSettings);
      }
    }
    // Earlier results keep their origin: the drawing is not asked again.
    gExtents = cases[0].answer;
    gExtentsAsked.clear();
    GVSlot(block_.get(), SLOT_GetDrawingExtents) = reinterpret_cast<void *>(&DrawingExtents);
    p->ClearanceData->FirstProfileOriginPoint = sPoint{123.0, 456.0, 0.0};
    ASSERT_EQ(PreparePathClearanceData(p), 1);
    EXPECT_TRUE(gExtentsAsked.empty());
    EXPECT_EQ(p->ClearanceData->FirstProfileOriginPoint.x, 123.0);
    GVSlot(block_.get(), SLOT_GetDrawingExtents) = nullptr;
  }
}

TEST_F(ClearanceCheckTest, ContoursFollowTheDrawingUnit) {
  const Placement pl{sPoint{0.0, 0.0, 0.0}, 0.0};
  PathHeader *p = Straight(1e-6, pl, 2, 0.5);
  struct Case {
    ScalingUnitDetails *unit;
    int32_t depths[5];
  } cases[] = {{&metre_, {100000, 50000, 0, -50000, -100000}}, {&millimetre_, {100000, 50000, 0, -50000, -100000}},
               {&feet_, {101600, 50800, 0, -50800, -101600}}, {nullptr, {101600, 50800, 0, -50800, -101600}}};
  const uint32_t colours[5] = {0x00FF00, 0x00FFFF, 0x007FFF, 0xFF00FF, 0x0000FF};
  for (const Case &c : cases) {
    p->HostData.DrawingUnits = c.unit;
    GiveBox(p, 0.2);
    ASSERT_EQ(CheckPathClearance(p, 0), 1);
    for (int32_t k = 0; k < 5; ++k) {
      EXPECT_EQ(p->ClearanceData->Contours[k].Valid, 1);
      EXPECT_EQ(p->ClearanceData->Contours[k].Depth, c.depths[k]);
      EXPECT_EQ(p->ClearanceData->Contours[k].RGB, colours[k]);
    }
    EXPECT_EQ(p->ClearanceData->Contours[5].Valid, 0);
  }
}

// ---- Statistics and progress ---------------------------------------------------------------------------

TEST_F(ClearanceCheckTest, StatisticsAndProgressOfTheWaitDialog) {
  const Placement pl{sPoint{5.0e5, 5.0e5, 0.0}, -2.0};
  PathHeader *p = Straight(1e-6, pl, 8, 0.5);
  GiveBox(p, 0.2);
  block_->DebugGroundClearanceFlags = 8;
  ASSERT_EQ(CheckPathClearance(p, 1), 1);
  ASSERT_EQ(gUICalls, std::vector<std::string>{"CheckPathClearanceUsingWaitDialog"});
  ASSERT_FALSE(gProgress.empty());
  EXPECT_EQ(gProgress.back(), std::make_pair(100, std::u16string(u"Checking Path Clearance Complete")));
  EXPECT_EQ(gProgress.front().second, Text(10142));
  for (size_t i = 1; i < gProgress.size(); ++i) EXPECT_GE(gProgress[i].first, gProgress[i - 1].first);
  EXPECT_GE(gProgress.front().first, 5);

  const auto &lines = RecordedHostText::Lines();
  auto at = std::find(lines.begin(), lines.end(), u"Analysis Stats");
  ASSERT_NE(at, lines.end());
  const char16_t *labels[] = {u"Path Points", u"Path Length", u"AB Lines", u"Bodies", u"Top Faces", u"Bottom Faces",
                              u"Left Faces", u"Right Faces", u"Dropped Faces", u"Worst Case Bottom Face Tests",
                              u"Actual Bottom Face Tests", u"Sucessful Bottom Face Hits", u"Time Per Sucessful Test",
                              u"Timings", u"Drop Old Data", u"Create", u"Create 3dBodies", u"Create ABLines",
                              u"Extract Ground Elvations", u"Convert Profiles", u"Unit Twist Calcuation",
                              u"Calc Face Slices", u"Create Top and Bottom Edges", u"Analyse Bottom Edges",
                              u"Grounding Contours Analyse", u"Total", u"Total"};
  ++at;
  for (const char16_t *label : labels) {
    ASSERT_NE(at, lines.end()) << std::u16string(label).size();
    EXPECT_EQ(at->substr(0, std::u16string(label).size()), label);
    if (std::u16string(label) != u"Timings") {
      EXPECT_GE(at->size(), 30u);
    }
    ++at;
  }
  EXPECT_EQ(lines.back().substr(lines.back().size() - 5), u" secs");
  EXPECT_EQ(lines[size_t(std::find(lines.begin(), lines.end(), u"Analysis Stats") - lines.begin()) + 1],
            u"Path Points" + std::u16string(19, u' ') + u" 8 ");
  const ClearanceStatistics s = GetClearanceStatistics();
  EXPECT_EQ(s.PathPoints, 8);
  // The points' lines and those beyond the path's ends that the body reaches.
  EXPECT_EQ(s.ABLines, CountLListElements(&p->ClearanceData->GroundLines));
  EXPECT_GT(s.ABLines, 8);
  EXPECT_EQ(s.Bodies, 1);
  EXPECT_EQ(s.BottomFaces, 2);
  EXPECT_EQ(s.TopFaces, 2);
  EXPECT_EQ(s.LeftFaces, 1);
  EXPECT_EQ(s.RightFaces, 1);
  EXPECT_GT(s.BottomFaceHits, 0);
  EXPECT_LE(s.BottomFaceHits, s.BottomFaceTests);
  EXPECT_LE(s.BottomFaceTests, s.BottomFaces * s.ABLines * s.PathPoints);
}

TEST_F(ClearanceCheckTest, CancelAtHalfWayAborts) {
  const Placement pl{sPoint{-6.0e5, 1.0e5, 0.0}, 0.9};
  PathHeader *p = Straight(1e-6, pl, 8, 0.5);
  GiveBox(p, 0.2);
  gCancelAt = 50;
  EXPECT_EQ(CheckPathClearance(p, 1), -1);
  ASSERT_FALSE(gProgress.empty());
  EXPECT_GE(gProgress.back().first, 50);
  EXPECT_NE(gProgress.back().second, u"Checking Path Clearance Complete");
  EXPECT_TRUE(Shown(Text(10663)));
  EXPECT_EQ(p->ClearanceData->Incomplete, 1);
  EXPECT_EQ(GetClearanceStatistics().Results, 0);
}

// ---- Hand-built profiles -------------------------------------------------------------------------------

using Points = std::vector<std::pair<double, double>>;

// Fills a polyline in place (a polyline's vertices belong to the record they were made in).
void Fill(sPLine *l, const Points &points) {
  for (auto [x, y] : points) l->Add(x, y, 0.0, 0.0, 0, nullptr);
}

void DropLine(PathClearanceGroundLine &l) {
  for (sPLine *pl : {&l.SurfaceCrossSection, &l.SurfaceProfile, &l.VehicleBottomProfile, &l.VehicleTopProfile}) pl->Drop();
  ReleaseListMemory(l.GroundedSections.Head, nullptr, __FILE__, __LINE__);
  for (LinkedList &c : l.ContourSections) ReleaseListMemory(c.Head, nullptr, __FILE__, __LINE__);
}

TEST_F(ClearanceCheckTest, GroundedSectionsJoinAsTheyOverlap) {
  struct Case {
    const char *what;
    Points before;
    double a, b;
    Points after;
  } cases[] = {
      {"into an empty list", {}, 5, 2, {{2, 5}}},
      {"before the first", {{4, 6}}, 1, 2, {{1, 2}, {4, 6}}},
      {"after the last", {{4, 6}}, 8, 9, {{4, 6}, {8, 9}}},
      {"between two", {{1, 2}, {8, 9}}, 4, 5, {{1, 2}, {4, 5}, {8, 9}}},
      {"extends one down", {{4, 6}}, 3, 5, {{3, 6}}},
      {"extends one up", {{4, 6}}, 5, 7, {{4, 7}}},
      {"inside one", {{4, 6}}, 4.5, 5, {{4, 6}}},
      {"absorbs those up to hi", {{1, 2}, {3, 4}, {5, 6}, {9, 10}}, 1.5, 5.5, {{1, 6}, {9, 10}}},
      {"covers several", {{3, 4}, {5, 6}}, 2, 7, {{2, 7}}},
      {"touching ends join", {{1, 2}, {3, 4}}, 2, 3, {{1, 4}}},
  };
  for (const Case &c : cases) {
    LinkedList list{};
    for (auto [a, b] : c.before) ASSERT_EQ(AddGroundedSection(&list, a, b), 1);
    ASSERT_EQ(AddGroundedSection(&list, c.a, c.b), 1);
    EXPECT_EQ(Stretches(list), c.after) << c.what;
    ReleaseListMemory(list.Head, nullptr, __FILE__, __LINE__);
  }
  EXPECT_EQ(AddGroundedSection(nullptr, 1, 2), -1);
}

TEST_F(ClearanceCheckTest, GroundingAndContoursOnHandBuiltProfiles) {
  const ClearanceContour contours[kClearanceContours] = {{1, 100000, 0}, {1, 50000, 0}, {1, 0, 0}, {1, -50000, 0}, {1, -100000, 0}, {}};
  // Metres (factor 1e-6) over a level ground at 0.
  struct Case {
    const char *what;
    Points bottom;
    double least;
    Points grounded;
    std::vector<int32_t> bands;  // stretches per contour slot 0..4
  } cases[] = {
      {"60 mm clear: the 50 mm band skipped", {{2, 0.06}, {6, 0.06}}, 0.06, {}, {1, 0, 0, 0, 0}},
      {"30 mm clear", {{2, 0.03}, {6, 0.03}}, 0.03, {}, {1, 1, 0, 0, 0}},
      {"down through the ground and up", {{2, 0.2}, {4, -0.12}, {6, 0.2}}, -0.12, {{2 + 2 * 0.2 / 0.32, 4 + 2 * 0.12 / 0.32}}, {1, 1, 0, 1, 1}},
      {"starts below, ends above", {{2, -0.02}, {4, 0.02}}, -0.02, {{2, 3}}, {1, 1, 0, 0, 0}},
      {"starts above, ends below", {{2, 0.02}, {4, -0.02}}, -0.02, {{3, 4}}, {1, 1, 0, 0, 0}},
      {"wholly below", {{2, -0.07}, {4, -0.06}}, -0.07, {{2, 4}}, {1, 1, 0, 1, 0}},
  };
  for (const Case &c : cases) {
    PathClearanceGroundLine line{};
    Fill(&line.SurfaceProfile, {{0, 0}, {10, 0}});
    Fill(&line.VehicleBottomProfile, c.bottom);
    ASSERT_EQ(AnalyseGroundLineGrounding(&line), 1) << c.what;
    EXPECT_NEAR(line.MinDistMaxDepth, c.least, 1e-12) << c.what;
    const auto grounded = Stretches(line.GroundedSections);
    ASSERT_EQ(grounded.size(), c.grounded.size()) << c.what;
    for (size_t i = 0; i < grounded.size(); ++i) {
      EXPECT_NEAR(grounded[i].first, c.grounded[i].first, 1e-9) << c.what;
      EXPECT_NEAR(grounded[i].second, c.grounded[i].second, 1e-9) << c.what;
    }
    if (c.least < 0) {
      // Where the deepest point lies: on the ground and the depth below it.
      EXPECT_NEAR(line.MinSurfacePoint.y - line.MinVehiclePoint.y, -c.least, 1e-12) << c.what;
    }
    ASSERT_EQ(AnalyseGroundLineContours(&line, contours, 1e-6), 1);
    for (int32_t k = 0; k < 5; ++k)
      EXPECT_EQ(int32_t(Stretches(line.ContourSections[k]).size()), c.bands[size_t(k)]) << c.what << " slot " << k;
    DropLine(line);
  }
  // An underside of one vertex is not measured.
  PathClearanceGroundLine line{};
  Fill(&line.SurfaceProfile, {{0, 0}, {10, 0}});
  Fill(&line.VehicleBottomProfile, {{2, 0.5}});
  EXPECT_EQ(AnalyseGroundLineGrounding(&line), 0);
  EXPECT_EQ(line.MinDistMaxDepth, 0.0);
  DropLine(line);
}

// Clear of the ground a line's gap is the least vertical one, its vehicle point straight above its
// ground point, over the pieces of the underside alone: where the profile analyser leaves a gap between
// two pieces (a vertex tagged 0 ending one, the next piece's number on the next) no body is, and a bump
// of the ground there is no nearer to the vehicle. Metres over ground of a cross fall, a bump, a kerb.
TEST_F(ClearanceCheckTest, ClearLinesGiveTheLeastVerticalGapUnderTheUndersidesPieces) {
  struct Vertex {
    double s, z;
    int16_t tag;
  };
  const struct Case {
    const char *what;
    Points ground;
    std::vector<Vertex> bottom;
    double least, station;
  } cases[] = {
      {"parallel over a 10 % cross fall", {{0, 0}, {10, 1}}, {{2, 0.5, 0}, {6, 0.9, 0}}, 0.3, 2},
      {"a bump under the gap between two pieces", {{0, 0}, {4.5, 0}, {5, 0.35}, {5.5, 0}, {10, 0}},
       {{0.5, 0.5, 0}, {4, 0.5, 0}, {6, 0.5, 1}, {9.5, 0.55, 1}}, 0.5, 0.5},
      {"over a kerb", {{0, 0}, {5, 0}, {5, 0.1}, {10, 0.1}}, {{2, 0.45}, {8, 0.42}}, 0.32, 8},
      {"a low corner of the underside", {{0, 0}, {10, 0}}, {{2, 0.5, 0}, {6, 0.2, 0}, {8, 0.4, 0}}, 0.2, 6},
  };
  for (const Case &c : cases) {
    PathClearanceGroundLine line{};
    Fill(&line.SurfaceProfile, c.ground);
    for (const Vertex &v : c.bottom) line.VehicleBottomProfile.Add(v.s, v.z, 0.0, 0.0, v.tag, nullptr);
    ASSERT_EQ(AnalyseGroundLineGrounding(&line), 1) << c.what;
    EXPECT_NEAR(line.MinDistMaxDepth, c.least, 1e-12) << c.what;
    EXPECT_NEAR(line.MinSurfacePoint.x, c.station, 1e-12) << c.what;
    EXPECT_EQ(line.MinVehiclePoint.x, line.MinSurfacePoint.x) << c.what;
    EXPECT_NEAR(line.MinVehiclePoint.y - line.MinSurfacePoint.y, c.least, 1e-12) << c.what;
    EXPECT_TRUE(Stretches(line.GroundedSections).empty()) << c.what;
    DropLine(line);
  }
}

TEST_F(ClearanceCheckTest, AlignedStripsMergeIntoOneFace) {
  auto strip = [](double x0, double x1, double y0, double y1, double z) {
    return std::array<sPoint, 4>{sPoint{x0, y0, z}, sPoint{x0, y1, z}, sPoint{x1, y1, z}, sPoint{x1, y0, z}};
  };
  struct Case {
    const char *what;
    std::vector<std::pair<int16_t, std::array<sPoint, 4>>> faces;
    size_t left;
    int64_t dropped;
    double reach;  // the first face's far end afterwards
  } cases[] = {
      {"three of one section", {{6, strip(0, 1, -1, 1, 0.3)}, {6, strip(1, 2, -1, 1, 0.3)}, {6, strip(2, 3, -1, 1, 0.3)}}, 1, 2, 3},
      {"within the tolerance", {{5, strip(0, 1, -1, 1, 2)}, {5, strip(1, 2, -1 + 4e-4, 1, 2 + 4e-4)}}, 1, 1, 2},
      {"another width", {{6, strip(0, 1, -1, 1, 0.3)}, {6, strip(1, 2, -1.1, 1, 0.3)}}, 2, 0, 1},
      {"another side between", {{6, strip(0, 1, -1, 1, 0.3)}, {3, strip(0, 1, -1, 1, 0.3)}, {6, strip(1, 2, -1, 1, 0.3)}}, 2, 1, 2},
      {"a sloping face is no strip", {{6, {sPoint{0, -1, 0.3}, {0, 1, 0.3}, {1, 1, 0.5}, {1, -1, 0.5}}}, {6, strip(1, 2, -1, 1, 0.5)}}, 2, 0, 1},
  };
  for (const Case &c : cases) {
    auto *body = static_cast<PathClearanceUnitBody *>(ALLOCATE_RECORD(STRUCTID_PathClearanceUnitBody, int32_t(sizeof(PathClearanceUnitBody))));
    int32_t counter = 0;
    for (const auto &[side, corners] : c.faces) ASSERT_EQ(AddBodyFace(nullptr, body, nullptr, &counter, side, corners.data()), 1);
    ClearanceStatistics s{};
    MergeClearanceBodyFaces(body, 1e-3, &s);
    EXPECT_EQ(size_t(CountLListElements(&body->Faces)), c.left) << c.what;
    EXPECT_EQ(s.DroppedFaces, c.dropped) << c.what;
    auto *f = static_cast<PathClearanceUnitBodyFace *>(body->Faces.Head);
    EXPECT_EQ(f->FaceDefinition[2].x, c.reach) << c.what;
    EXPECT_EQ(f->FaceDefinition[3].x, c.reach) << c.what;
    DropPathClearanceUnitBody(body);
  }
}

TEST_F(ClearanceCheckTest, ASliceEndingAtStationZeroCountsForTheUndersideOnly) {
  // One point at (0, h) with the unit's Angle 0 (h the vehicle's length): the ground line runs along +y
  // from the origin, so stations are plain y values. A sliver of a face from y = -5e-10 (a crossing within
  // the intersection's reach of the line's start) to y = 0 gives a slice ending exactly at station 0.
  PathHeader *p = Straight(1e-6, Placement{sPoint{0.0, 0.0, 0.0}, kPi}, 1, 0.5);
  const double h = p->SpineVehicle->OverallLength;
  Loc(First(p), 0).Point = sPoint{0.0, h, 0.0};
  CalculateSpinePointsFromAngles(p, First(p), 1);
  for (bool bottom : {true, false}) {
    Box box{-1.0, 1.0, -h - 5e-10, -h, 0.2, 1.0};
    AttachBox(p, box, bottom, !bottom, false);
    // A slice of no length gives no profile to measure: the check fails either way.
    ASSERT_EQ(CheckPathClearance(p, 0), -1);
    PathClearanceGroundLine *line = Lines(p)[0];
    ASSERT_EQ(line->StartPt.y, 0.0);
    EXPECT_EQ(GetClearanceStatistics().BottomFaceHits, bottom ? 1 : 0);
    EXPECT_EQ(line->StartVehicleFaceStation, bottom ? 0.0 : line->Length) << bottom;
    EXPECT_EQ(line->EndVehicleFaceStation, 0.0) << bottom;
  }
}

TEST_F(ClearanceCheckTest, TrimmingKeepsAMetreAroundFacesAndPathWithinTheEnds) {
  auto make = [](PathClearanceGroundLine &l, double length, double from, double to, double path) {
    l.StartPt = sPoint{1000.0, 2000.0, 0.0};
    l.Angle = 0.7;
    l.Length = length;
    l.HalfLength = length / 2;
    VectorEnd(&l.StartPt, length, l.Angle, &l.EndPt);
    l.StartVehicleFaceStation = from;
    l.EndVehicleFaceStation = to;
    l.PathLineStation = path;
    Fill(&l.SurfaceCrossSection, {{1, 1}, {2, 2}});
    for (int32_t i = 0; i <= 13; ++i) l.SurfaceProfile.Add(length * i / 13, 10.0 + length * i / 13, 0.0, 0.0, 0, nullptr);
    Fill(&l.VehicleBottomProfile, {{from, 11.0}, {to, 11.0}});
    l.MinVehiclePoint = sPoint{from, 11.0, 0.0};
    AddGroundedSection(&l.GroundedSections, from, to);
    AddGroundedSection(&l.ContourSections[1], from, to);
  };
  struct Case {
    double length, from, to, path;
    double lo, hi;
  } cases[] = {
      {10.0, 4.0, 6.0, 5.0, 3.0, 7.0},   // both sides cut
      {10.0, 0.5, 6.0, 5.0, 0.0, 7.0},   // never before the start
      {10.0, 4.0, 9.5, 5.0, 3.0, 10.0},  // never beyond the end
      {10.0, 4.0, 5.0, 8.0, 3.0, 9.0},   // the path crossing counts
  };
  for (const Case &c : cases) {
    PathClearanceGroundLine l{};
    make(l, c.length, c.from, c.to, c.path);
    const sPoint start = l.StartPt;
    TrimGroundLine(&l, 1e-6);
    EXPECT_NEAR(l.Length, c.hi - c.lo, 1e-12);
    sPoint want{};
    VectorEnd(&start, c.lo, 0.7, &want);
    EXPECT_NEAR(l.StartPt.x, want.x, 1e-9);
    EXPECT_NEAR(l.StartPt.y, want.y, 1e-9);
    EXPECT_NEAR(Distance2D(&l.StartPt, &l.EndPt), c.hi - c.lo, 1e-9);
    EXPECT_NEAR(l.PathLineStation, c.path - c.lo, 1e-12);
    EXPECT_NEAR(l.StartVehicleFaceStation, c.from - c.lo, 1e-12);
    EXPECT_NEAR(l.MinVehiclePoint.x, c.from - c.lo, 1e-12);
    EXPECT_NEAR(l.VehicleBottomProfile.GetFirstVertex()->Point.x, c.from - c.lo, 1e-12);
    EXPECT_NEAR(Stretches(l.GroundedSections)[0].first, c.from - c.lo, 1e-12);
    EXPECT_NEAR(Stretches(l.ContourSections[1])[0].second, c.to - c.lo, 1e-12);
    // The ground from station 0 (its elevation there interpolated) to the new length.
    const sPLineVertex *f = l.SurfaceProfile.GetFirstVertex(), *e = l.SurfaceProfile.GetLastVertex();
    EXPECT_NEAR(f->Point.x, 0.0, 1e-12);
    EXPECT_NEAR(f->Point.y, 10.0 + c.lo, 1e-9);
    EXPECT_NEAR(e->Point.x, l.Length, 1e-9);
    EXPECT_NEAR(e->Point.y, 10.0 + c.hi, 1e-9);
    for (const sPLineVertex *v = f; v && v->Next; v = v->Next) EXPECT_LT(v->Point.x, v->Next->Point.x);
    EXPECT_EQ(l.SurfaceCrossSection.Vertexes(), 2);
    EXPECT_EQ(l.SurfaceCrossSection.GetFirstVertex()->Point.x, 1.0);
    DropLine(l);
  }
  // Lines kept whole: Flags bit 2, or no face range.
  for (auto [flags, from, to] : {std::tuple{2u, 4.0, 6.0}, std::tuple{0u, 10.0, 0.0}}) {
    PathClearanceGroundLine l{};
    make(l, 10.0, from, to, 5.0);
    l.Flags = flags;
    TrimGroundLine(&l, 1e-6);
    EXPECT_EQ(l.Length, 10.0);
    EXPECT_EQ(l.SurfaceProfile.Vertexes(), 14);
    DropLine(l);
  }
}

}  // namespace
