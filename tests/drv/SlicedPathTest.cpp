// The sliced vehicle path: slices and vehicle lines checked against the strip itself (brute-force
// distances to the edges written here), at random rotations, far from the origin and due west, in metre
// and millimetre drawings, with both edge orders and directions; the width-jump fan, the turning-radius
// region, the failures, the sliced-path data and the chord crossing.
#include "PathFixture.h"

#include "drv/DRV_SlicedPath.h"
#include "drv/DRV_TransitionCurve.h"
#include "dwg/DWG_DWGENTS.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Where a figure drawn in metres about the origin is put: turned, scaled into the drawing's unit, moved.
struct Frame {
  double angle;
  sPoint origin;
  double unit;  // drawing units per metre: 1 or 1000
  sPoint Put(double x, double y) const {
    const double c = std::cos(angle), s = std::sin(angle);
    return sPoint{origin.x + unit * (c * x - s * y), origin.y + unit * (s * x + c * y), 0.0};
  }
  double Factor() const { return unit * 1e-6; }  // drawing units per micrometre
};

std::vector<Frame> Frames() {
  std::mt19937 random(77);
  std::uniform_real_distribution<double> turn(-kPi, kPi);
  std::vector<Frame> frames;
  for (double unit : {1.0, 1000.0}) {
    frames.push_back({0.0, {0.0, 0.0, 0.0}, unit});
    frames.push_back({kPi, {1e6, -1e6, 0.0}, unit});  // due west, far out
    for (int32_t i = 0; i < 2; ++i) frames.push_back({turn(random), {1e6, -1e6, 0.0}, unit});
  }
  return frames;
}

// An edge polyline from (x, y, bulge) vertices in metres.
struct Vertex {
  double x, y, bulge;
};
void MakeEdge(DwgEntityPLine *edge, const Frame &f, std::vector<Vertex> v, bool reversed) {
  edge->PLine.Drop();
  if (reversed) {
    std::vector<Vertex> r;
    for (size_t i = v.size(); i-- > 0;) r.push_back({v[i].x, v[i].y, i > 0 ? -v[i - 1].bulge : 0.0});
    v = r;
  }
  for (const Vertex &p : v) {
    const sPoint q = f.Put(p.x, p.y);
    edge->PLine.Add(q.x, q.y, 0.0, p.bulge, 0, nullptr);
  }
}

double Plan(const sPoint &a, const sPoint &b) { return std::hypot(b.x - a.x, b.y - a.y); }

// The distance from p to the straight segment a-b.
double SegmentDistance(const sPoint &p, const sPoint &a, const sPoint &b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  const double t = l2 > 0.0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
  return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}
// The distance from p to a polyline of straight segments.
double PolylineDistance(const sPoint &p, const sPLine &line) {
  double best = 1e300;
  for (const sPLineVertex *v = line.GetFirstVertex(); v && v->Next; v = v->Next)
    best = std::min(best, SegmentDistance(p, v->Point, v->Next->Point));
  return best;
}

class SlicedPathTest : public PathTest {
 protected:
  void TearDown() override {
    ResetVehiclePathData(&record_);
    e1_.PLine.Drop();
    e2_.PLine.Drop();
    output_.Drop();
    PathTest::TearDown();
  }
  // A fresh record in the frame's drawing: step 1 m, spacing factor 4.
  void Fresh(const Frame &f, uint32_t flags = 0) {
    ResetVehiclePathData(&record_);
    output_.Drop();
    record_ = VehiclePathData{};
    host_ = HostInterfaceData{};
    host_.DBUnitToDwgDistanceFactor = f.Factor();
    host_.DrivingConvention = 1;
    step_ = f.unit;
    record_.HostData = &host_;
    record_.StepLength = &step_;
    record_.SliceSpacingFactor = 4.0;
    record_.WindowSlices = 10;
    record_.Output = &output_;
    record_.Flags = flags;
  }

  VehiclePathData record_{};
  HostInterfaceData host_{};
  double step_ = 1.0;
  DwgEntityPLine e1_{}, e2_{};
  sPLine output_;
};

TEST_F(SlicedPathTest, ParallelEdgesGiveEvenSlicesAndALineMidway) {
  for (const Frame &f : Frames()) {
    for (bool firstOnLeft : {false, true}) {
      for (bool reversed : {false, true}) {
        const double y1 = firstOnLeft ? 3.5 : 0.0, y2 = firstOnLeft ? 0.0 : 3.5;
        MakeEdge(&e1_, f, {{0, y1, 0}, {37, y1, 0}, {100, y1, 0}}, reversed);
        MakeEdge(&e2_, f, {{0, y2, 0}, {61, y2, 0}, {100, y2, 0}}, reversed);
        Fresh(f, kVehiclePathReportSmoothing);
        ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
        ASSERT_GE(record_.SliceCount, 20u);
        for (uint32_t k = 0; k < record_.SliceCount; ++k)
          EXPECT_NEAR(record_.Slices[k].Width, 3.5 * f.unit, 1e-9 * f.unit) << k;
        EXPECT_EQ(record_.Flags & kVehiclePathSmoothed, 0u) << "no width jump";
        ASSERT_GE(output_.Vertexes(), 10);
        for (const sPLineVertex *v = output_.GetFirstVertex(); v; v = v->Next)
          EXPECT_NEAR(PolylineDistance(v->Point, e1_.PLine), PolylineDistance(v->Point, e2_.PLine), 1e-6 * f.unit);
      }
    }
  }
}

TEST_F(SlicedPathTest, ALaneWideningWithinOneSpacingIsPulledOntoTheFan) {
  for (const Frame &f : Frames()) {
    // The first edge (leading) widens by two lanes within half a spacing (2 m); the second stays straight.
    MakeEdge(&e1_, f, {{0, -3.5, 0}, {40, -3.5, 0}, {42, -10.5, 0}, {100, -10.5, 0}}, false);
    MakeEdge(&e2_, f, {{0, 0, 0}, {100, 0, 0}}, false);
    // The slices as cut, without smoothing, are the "before".
    Fresh(f, kVehiclePathNoJumpSmoothing | kVehiclePathSlicesOnly);
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    const std::vector<VehiclePathArray> before(record_.Slices, record_.Slices + record_.SliceCount);
    Fresh(f, kVehiclePathReportSmoothing | kVehiclePathSlicesOnly);
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    ASSERT_EQ(record_.SliceCount, before.size());
    EXPECT_NE(record_.Flags & kVehiclePathSmoothed, 0u);
    std::vector<uint32_t> moved;
    for (uint32_t k = 0; k < record_.SliceCount; ++k)
      if (record_.Slices[k].Flags & kSliceSmoothed) moved.push_back(k);
    ASSERT_FALSE(moved.empty());
    // The region's ends are the unmoved slices either side; the fan's centre is where the widening
    // edge's normals there meet (directions from the slices beside each end, before the move).
    const uint32_t a = moved.front() - 1, b = moved.back() + 1;
    ASSERT_GE(a, 1u);
    ASSERT_LT(b + 1, before.size());
    auto normal = [&](uint32_t from, uint32_t to, double turn) {
      return std::atan2(before[to].A.y - before[from].A.y, before[to].A.x - before[from].A.x) + turn;
    };
    const double na = normal(a - 1, a + 1, kPi / 2), nb = normal(b + 1, b - 1, -kPi / 2);
    const sPoint pa = before[a].A, pb = before[b].A;
    const double det = std::cos(na) * std::sin(nb) - std::sin(na) * std::cos(nb);
    ASSERT_GT(std::fabs(det), 1e-12);
    const double t = ((pb.x - pa.x) * std::sin(nb) - (pb.y - pa.y) * std::cos(nb)) / det;
    const sPoint c{pa.x + t * std::cos(na), pa.y + t * std::sin(na), 0.0};
    const double ra = Plan(c, pa), rb = Plan(c, pb);
    const double start = std::atan2(pa.y - c.y, pa.x - c.x);
    const double total = std::remainder(std::atan2(pb.y - c.y, pb.x - c.x) - start, 2 * kPi);
    for (uint32_t k : moved) {
      const VehiclePathArray &x = record_.Slices[k];
      EXPECT_EQ(x.Flags & (kSliceSmoothed | kSliceSecondEdgeMoved), kSliceSmoothed) << "the first edge moved";
      EXPECT_EQ(Plan(x.B, before[k].B), 0.0) << "the straight edge stays";
      const double share = std::clamp(std::fabs(std::remainder(std::atan2(x.A.y - c.y, x.A.x - c.x) - start, 2 * kPi)) /
                                          std::fabs(total), 0.0, 1.0);
      EXPECT_LE(Plan(c, x.A), ra + share * (rb - ra) + 1e-9 * f.unit) << k;
      EXPECT_LT(Plan(c, x.A), Plan(c, before[k].A)) << k;
      EXPECT_NEAR(x.Width, Plan(x.A, x.B), 1e-9 * f.unit);
    }
    // Without the report flag the record's flags stay as given.
    Fresh(f, kVehiclePathSlicesOnly);
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    EXPECT_EQ(record_.Flags, kVehiclePathSlicesOnly);
  }
}

// A strip turning a quarter circle left about (0, 0): first edge outside (radius 31.75), second inside
// (radius 28.25), with straights of 30 m before and after.
void LeftBend(DwgEntityPLine *e1, DwgEntityPLine *e2, const Frame &f) {
  const double q = std::tan(kPi / 8);
  MakeEdge(e1, f, {{31.75, -30, 0}, {31.75, 0, q}, {0, 31.75, 0}, {-30, 31.75, 0}}, false);
  MakeEdge(e2, f, {{28.25, -30, 0}, {28.25, 0, q}, {0, 28.25, 0}, {-30, 28.25, 0}}, false);
}

TEST_F(SlicedPathTest, TheLineCutsALeftBendTowardsTheSecondEdgeByTheOffsetAtMost) {
  for (const Frame &f : Frames()) {
    LeftBend(&e1_, &e2_, f);
    // Without an offset the line runs through the mid points.
    Fresh(f);
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    ASSERT_EQ(uint32_t(output_.Vertexes()), record_.SliceCount - 2);
    uint32_t k = 1;
    for (const sPLineVertex *v = output_.GetFirstVertex(); v; v = v->Next, ++k)
      EXPECT_LT(Plan(v->Point, record_.Slices[k].Mid), 1e-9 * f.unit) << k;
    // With an offset o the line keeps o from the inside edge and stays inside the strip.
    double offset = 0.5 * f.unit;
    Fresh(f);
    record_.LateralOffset = &offset;
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    const sPoint centre = f.Put(0, 0);
    int32_t cut = 0;
    for (const sPLineVertex *v = output_.GetFirstVertex(); v; v = v->Next) {
      const sPoint &p = v->Point;
      // Brute-force distances to the edges: the arc part by the circle, the straights as segments.
      const bool onArc = [&] {
        const double a = std::remainder(std::atan2(p.y - centre.y, p.x - centre.x) - f.angle, 2 * kPi);
        return a >= 0.0 && a <= kPi / 2;
      }();
      const double r = Plan(p, centre);
      const double toSecond = onArc ? std::fabs(r - 28.25 * f.unit) : PolylineDistance(p, e2_.PLine);
      const double toFirst = onArc ? std::fabs(31.75 * f.unit - r) : PolylineDistance(p, e1_.PLine);
      EXPECT_GE(toSecond, offset - 1e-6 * f.unit);
      EXPECT_LE(toFirst, 3.5 * f.unit + 1e-6 * f.unit) << "moved inwards by at most half the width";
      cut += onArc && toSecond < 1.75 * f.unit - 0.1 * f.unit;
    }
    EXPECT_GT(cut, 5) << "the bend is cut";
  }
}

TEST_F(SlicedPathTest, AnInnerTurnRadiusWidensTheRegionToTheArraysEnds) {
  const Frame f{0.3, {1e6, -1e6, 0.0}, 1.0};
  LeftBend(&e1_, &e2_, f);
  Fresh(f, kVehiclePathSlicesOnly | kVehiclePathNoJumpSmoothing);
  ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
  const uint32_t n = record_.SliceCount, mid = n / 2;
  // On the arc the outer edge's normals meet at the centre: the region fits any radius up to 31.75.
  uint32_t a = mid - 1, b = mid + 1;
  EXPECT_FALSE(SmoothVehiclePathTurnRadius(&record_, &a, &b, 31.0));
  EXPECT_EQ(a, mid - 1);
  EXPECT_EQ(b, mid + 1);
  // A larger radius never fits on the arc: the region grows one slice at each end per try, the near
  // end stops at the array's start and the other goes on to the array's end.
  a = mid - 3, b = mid - 1;
  SmoothVehiclePathTurnRadius(&record_, &a, &b, 1000.0);
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, n - 1);
}

TEST_F(SlicedPathTest, BendOffsetsNeedAVehicleAndMarkTheBend) {
  const Frame f{-2.0, {1e6, -1e6, 0.0}, 1.0};
  LeftBend(&e1_, &e2_, f);
  TestVehicle car = MakeCar();
  PathHeader *&path = MakePath(car);
  sPLine trace;
  for (bool withPath : {false, true}) {
    // (A bend this tight counts as a run of width jumps: the slices are taken as cut.)
    Fresh(f, kVehiclePathBendOffsets | kVehiclePathNoJumpSmoothing);
    record_.Path = withPath ? path : nullptr;
    record_.LinePointsTrace = &trace;
    DropsPLineVertexList(&trace);
    ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
    const uint32_t n = record_.SliceCount;
    int32_t offset = 0, starts = 0, ends = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const VehiclePathArray &x = record_.Slices[k];
      offset += (x.Flags & kSliceLinePointSet) != 0;
      starts += (x.Flags & kSliceBendStart) != 0;
      ends += (x.Flags & kSliceBendEnd) != 0;
      if (withPath) {
        // The strip keeps its width, so the line point stays half way across.
        EXPECT_NEAR(x.LineOffset, 1.75, 1e-6) << k;
        EXPECT_LT(Plan(x.LinePoint, x.Mid), 1e-6) << k;
      }
    }
    if (withPath) {
      EXPECT_EQ(starts, 1);
      EXPECT_EQ(ends, 1);
      EXPECT_GT(offset, 10);
      EXPECT_EQ(uint32_t(trace.Vertexes()), n);
    } else {
      EXPECT_EQ(offset + starts + ends, 0) << "no vehicle: no bend offsets";
      EXPECT_EQ(trace.Vertexes(), 0);
    }
  }
  trace.Drop();
}

TEST_F(SlicedPathTest, TransitionSmoothingKeepsTheSlicesBetweenTheEdges) {
  // A widening by three lanes within one spacing, smoothed with a car's transition curves.
  const Frame f{0.4, {1e6, -1e6, 0.0}, 1.0};
  MakeEdge(&e1_, f, {{0, -3.5, 0}, {40, -3.5, 0}, {42, -14, 0}, {100, -14, 0}}, false);
  MakeEdge(&e2_, f, {{0, 0, 0}, {100, 0, 0}}, false);
  TestVehicle car = MakeCar();
  PathHeader *&path = MakePath(car);
  PathFirstPoint(path)->Model = static_cast<PathModel *>(path->Models.Head);
  Fresh(f, kVehiclePathReportSmoothing);
  record_.Path = path;
  record_.TransitionCallback = CalcVehiclePathTransitionCurve;
  ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
  for (uint32_t k = 0; k < record_.SliceCount; ++k) {
    const VehiclePathArray &x = record_.Slices[k];
    ASSERT_TRUE(std::isfinite(x.Mid.x) && std::isfinite(x.Mid.y)) << k;
    EXPECT_LE(PolylineDistance(x.Mid, e2_.PLine), 14.0 + 1e-6) << k;
  }
  for (const sPLineVertex *v = output_.GetFirstVertex(); v; v = v->Next)
    EXPECT_LE(PolylineDistance(v->Point, e2_.PLine), 14.0 + 1e-6);
  record_.Transition.Curve.Drop();
}

int32_t FailingCallback(VehiclePathData *) { return -1; }
int32_t OffsetCallback(VehiclePathData *r) {
  if (r->LateralOffset) *r->LateralOffset = 0.25;
  return 1;
}
int32_t RadiusCallback(VehiclePathData *r) {
  if (r->InnerTurnRadius) *r->InnerTurnRadius = 5.0;
  return 1;
}

TEST_F(SlicedPathTest, FailuresGiveMinusOneAndLeaveNoCallbackValueBehind) {
  const Frame f{0.0, {0.0, 0.0, 0.0}, 1.0};
  struct Case {
    const char *name;
    std::vector<Vertex> first, second;
  };
  std::vector<Vertex> zigzag, straight{{0, 0, 0}, {100, 0, 0}};
  for (int32_t i = 0; i <= 12; ++i) zigzag.push_back({i * 1.0, i % 2 ? 0.01 : -0.01, 0});
  zigzag.push_back({100, 0.01, 0});
  const Case cases[] = {
      {"an empty edge", {}, straight},
      {"more than 10 crossings near the starts", zigzag, straight},
      {"an edge longer than 2e9 x f", {{0, 0, 0}, {2001, 0, 0}}, {{0, 3, 0}, {2001, 3, 0}}},
      {"too short for two slices", {{0, 0, 0}, {3, 0, 0}}, {{0, 3, 0}, {3, 3, 0}}},
      {"mostly narrower than spacing / 1000", straight, {{0, 1e-4, 0}, {100, 1e-4, 0}}},
  };
  for (const Case &c : cases) {
    MakeEdge(&e1_, f, c.first, false);
    MakeEdge(&e2_, f, c.second, false);
    for (bool callbacks : {false, true}) {
      Fresh(f);
      output_.Add(1.0, 2.0, 0.0, 0.0, 0, nullptr);
      record_.ParameterCallback = callbacks ? OffsetCallback : FailingCallback;
      record_.TurnRadiusCallback = callbacks ? RadiusCallback : FailingCallback;
      EXPECT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), -1) << c.name;
      EXPECT_EQ(output_.Vertexes(), 0) << c.name;
      EXPECT_EQ(record_.Slices, nullptr) << c.name;
      EXPECT_EQ(record_.LateralOffset, nullptr) << c.name;
      EXPECT_EQ(record_.InnerTurnRadius, nullptr) << c.name;
    }
  }
  // A step so short that twice the slice count does not fit the 32-bit count.
  MakeEdge(&e1_, f, straight, false);
  MakeEdge(&e2_, f, {{0, 3, 0}, {100, 3, 0}}, false);
  Fresh(f);
  step_ = 1e-8;
  record_.SliceSpacingFactor = 0.0;
  EXPECT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), -1);
  EXPECT_EQ(record_.Slices, nullptr);
  // Missing pieces.
  MakeEdge(&e1_, f, straight, false);
  MakeEdge(&e2_, f, {{0, 3, 0}, {100, 3, 0}}, false);
  Fresh(f);
  EXPECT_EQ(CreateVehiclePathInCorridor(nullptr, &e1_, &e2_), -1);
  EXPECT_EQ(CreateVehiclePathInCorridor(&record_, nullptr, &e2_), -1);
  EXPECT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, nullptr), -1);
  record_.Output = nullptr;
  EXPECT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), -1);
  // A success clears what the callbacks filled too, and keeps what the caller gave.
  Fresh(f);
  double radius = 3.0;
  record_.InnerTurnRadius = &radius;
  record_.ParameterCallback = OffsetCallback;
  record_.TurnRadiusCallback = RadiusCallback;
  ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
  EXPECT_EQ(record_.LateralOffset, nullptr);
  EXPECT_EQ(record_.InnerTurnRadius, &radius);
  EXPECT_EQ(radius, 3.0);
}

TEST_F(SlicedPathTest, SlicedPathDataPairsTheSlicesAndMarksTheNarrowestAndWidest) {
  for (const Frame &f : Frames()) {
    HostInterfaceData host{};
    host.DBUnitToDwgDistanceFactor = f.Factor();
    MakeEdge(&e1_, f, {{0, 0, 0}, {40, 0, 0}}, false);
    MakeEdge(&e2_, f, {{0, 2, 0}, {40, 6, 0}}, false);
    ASSERT_EQ(CreateSlicedPathData(&host, &e1_.PLine, &e2_.PLine, 2.0 * f.unit, &output_), 1);
    const int32_t n = output_.Vertexes() / 2;
    ASSERT_GE(n, 15);
    ASSERT_EQ(output_.Vertexes(), 2 * n);
    int32_t i = 0;
    for (const sPLineVertex *a = output_.GetFirstVertex(); a; a = a->Next->Next, ++i) {
      EXPECT_EQ(a->Tag1, i);
      EXPECT_EQ(a->UserPointer, &e1_.PLine);
      EXPECT_EQ(a->Tag2, i == 0 ? -1 : i == n - 1 ? 1 : 0) << i;
      EXPECT_LT(PolylineDistance(a->Point, e1_.PLine), 1e-9 * f.unit);
      EXPECT_LT(PolylineDistance(a->Next->Point, e2_.PLine), 1e-9 * f.unit);
    }
  }
  // Any missing pointer: 1 and nothing written.
  HostInterfaceData host{};
  output_.Drop();
  output_.Add(1.0, 1.0, 0.0, 0.0, 0, nullptr);
  EXPECT_EQ(CreateSlicedPathData(nullptr, &e1_.PLine, &e2_.PLine, 1.0, &output_), 1);
  EXPECT_EQ(CreateSlicedPathData(&host, nullptr, &e2_.PLine, 1.0, &output_), 1);
  EXPECT_EQ(CreateSlicedPathData(&host, &e1_.PLine, nullptr, 1.0, &output_), 1);
  EXPECT_EQ(CreateSlicedPathData(&host, &e1_.PLine, &e2_.PLine, 1.0, nullptr), 1);
  EXPECT_EQ(output_.Vertexes(), 1);
}

TEST_F(SlicedPathTest, ResettingTwiceOrNothingIsHarmless) {
  const Frame f{0.0, {0.0, 0.0, 0.0}, 1.0};
  MakeEdge(&e1_, f, {{0, 0, 0}, {50, 0, 0}}, false);
  MakeEdge(&e2_, f, {{0, 3, 0}, {50, 3, 0}}, false);
  Fresh(f);
  ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
  EXPECT_NE(record_.Slices, nullptr);
  EXPECT_EQ(ResetVehiclePathData(&record_), 1);
  EXPECT_EQ(ResetVehiclePathData(&record_), 1);
  EXPECT_EQ(record_.Slices, nullptr);
  EXPECT_EQ(record_.SliceCapacity, 0u);
  EXPECT_EQ(record_.SliceCount, 0u);
  EXPECT_EQ(ResetVehiclePathData(nullptr), 1);
}

TEST_F(SlicedPathTest, TheSlicesOutlineDrawsEverySliceWithItsArrow) {
  const Frame f{2.5, {1e6, -1e6, 0.0}, 1000.0};
  MakeEdge(&e1_, f, {{0, 0, 0}, {40, 0, 0}}, false);
  MakeEdge(&e2_, f, {{0, 3, 0}, {40, 3, 0}}, false);
  sPLine outline;
  Fresh(f, kVehiclePathSlicesOnly);
  record_.SlicesOutline = &outline;
  ASSERT_EQ(CreateVehiclePathInCorridor(&record_, &e1_, &e2_), 1);
  const uint32_t n = record_.SliceCount;
  ASSERT_GE(n, 5u);
  // Per slice A, an arrow (two wings and its tip) at the leading edge's end, B; from the second slice
  // on the previous B, this B and A again.
  std::vector<sPoint> v;
  for (const sPLineVertex *x = outline.GetFirstVertex(); x; x = x->Next) v.push_back(x->Point);
  ASSERT_EQ(v.size(), 5 * n + 3 * (n - 1));
  size_t at = 0;
  for (uint32_t k = 0; k < n; ++k) {
    const VehiclePathArray &x = record_.Slices[k];
    const bool atA = (x.Flags & kSliceFirstEdgeLed) != 0;
    EXPECT_EQ(Plan(v[at], x.A), 0.0) << k;
    const size_t arrow = atA ? at + 1 : at + 2;
    const sPoint &tip = atA ? x.A : x.B;
    EXPECT_EQ(Plan(v[arrow + 2], tip), 0.0) << k;
    for (size_t w = arrow; w < arrow + 2; ++w) EXPECT_NEAR(Plan(v[w], tip), record_.SliceSpacing / 4, 1e-9 * f.unit) << k;
    EXPECT_EQ(Plan(v[atA ? at + 4 : at + 1], x.B), 0.0) << k;
    at += 5;
    if (k > 0) {
      EXPECT_EQ(Plan(v[at], record_.Slices[k - 1].B), 0.0);
      EXPECT_EQ(Plan(v[at + 1], x.B), 0.0);
      EXPECT_EQ(Plan(v[at + 2], x.A), 0.0);
      at += 3;
    }
  }
  outline.Drop();
}

TEST_F(SlicedPathTest, ChordCrossingsOfAPolyline) {
  sPLine line;
  line.Add(0.0, 0.0, 0.0, 0.0, 0, nullptr);
  line.Add(10.0, 0.0, 0.0, 0.0, 0, nullptr);
  line.Add(10.0, 10.0, 0.0, 0.0, 0, nullptr);
  struct Case {
    const char *name;
    sPoint c1, c2;
    bool within;
    bool found;
    sPoint at;
  };
  const Case cases[] = {
      {"crossing the first segment within both", {5, -1, 0}, {5, 1, 0}, true, true, {5, 0, 0}},
      {"crossing the second segment within both", {9, 5, 0}, {11, 5, 0}, true, true, {10, 5, 0}},
      {"short of the polyline, within", {5, 1, 0}, {5, 2, 0}, true, false, {}},
      {"short of the polyline, lines meet", {5, 1, 0}, {5, 2, 0}, false, true, {5, 0, 0}},
      {"parallel to the first, lines meet the second", {0, 1, 0}, {4, 1, 0}, false, true, {10, 1, 0}},
      {"parallel to the first, within", {0, 1, 0}, {4, 1, 0}, true, false, {}},
  };
  for (const Case &c : cases) {
    sPoint at{};
    EXPECT_EQ(PLineIntersectWithChord(line.GetFirstVertex(), line.GetLastVertex(), &c.c1, &c.c2, &at, c.within), c.found)
        << c.name;
    if (c.found) {
      EXPECT_LT(Plan(at, c.at), 1e-12) << c.name;
    }
  }
  sPoint at{}, c1{5, -1, 0}, c2{5, 1, 0};
  EXPECT_FALSE(PLineIntersectWithChord(nullptr, line.GetLastVertex(), &c1, &c2, &at, true));
  EXPECT_FALSE(PLineIntersectWithChord(line.GetFirstVertex(), nullptr, &c1, &c2, &at, true));
  EXPECT_FALSE(PLineIntersectWithChord(line.GetFirstVertex(), line.GetLastVertex(), nullptr, &c2, &at, true));
  EXPECT_FALSE(PLineIntersectWithChord(line.GetFirstVertex(), line.GetLastVertex(), &c1, &c2, nullptr, true));
  line.Drop();
}

}  // namespace
