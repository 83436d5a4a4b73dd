// Road cuts and row joins: follow-point offsets, splitting and trimming rows with an access road (the
// cut ends checked against the road's edges and angle computed here), cancelling, a failing host copy,
// and joins end to start, with arcs of one circle, reversed and to an empty row.
#include "ParkingFixture.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_STUBS.h"
#include "drv/DRV_SCVERTEX.h"
#include "inc/StructIDs.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_ROADCUT.h"

#include <cmath>
#include <deque>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Recording host fakes for cuts and joins. The slots hold plain function pointers, so the
// functions are static and share one instance, which SetUp replaces to keep one test's records out
// of the next.
struct CutFakes {
  std::vector<void *> copies, inserted, deleted;
  // Answers for the cancel poll, taken from the front, one per poll; once the queue is empty each
  // poll answers 0, go on.
  std::deque<int32_t> cancel;
  std::vector<int32_t> texts;
  static CutFakes &Get() {
    static CutFakes f;
    return f;
  }
  // Makes the copy in the source row's own drawing, so Rows() and the drawing's entity count see
  // it. An object that is not a parking row gives -1 and leaves *copy unwritten.
  static int32_t Copy(void **copy, void *object, int32_t) {
    ParkingRowDetails *source = AsParkingRow(object), *made = nullptr;
    if (!source || CreateParkingRow(0, source->HostData.Settings->DwgDatabase, &made) != 1) return -1;
    CloneParkingRow(made, source, 0, 1);
    *copy = made;
    Get().copies.push_back(made);
    return 1;
  }
  // Only records the call: Copy has already put the new row in the drawing's list.
  static int32_t Insert(void *object) { return Get().inserted.push_back(object), 1; }
  // Really drops the row and clears the caller's pointer. The address kept in deleted then belongs
  // to a freed row, fit for comparing but not for following.
  static int32_t Delete(MelbrinCadEntity **entity) {
    Get().deleted.push_back(*entity);
    ParkingRowDetails *row = AsParkingRow(*entity);
    DropParkingRow(&row);
    *entity = nullptr;
    return 1;
  }
  static int32_t Show(HWND, const char16_t *, const char16_t *, int32_t) { return 1; }
  static int32_t Update(int32_t) { return 1; }
  static int32_t Kill() { return 1; }
  static int32_t Cancelling() {
    if (Get().cancel.empty()) return 0;
    const int32_t a = Get().cancel.front();
    Get().cancel.pop_front();
    return a;
  }
  static int32_t Text(int32_t id, const char16_t *, const char16_t *, const char16_t *, const char16_t *) {
    return Get().texts.push_back(id), 1;
  }
};

// Brings an angle difference into [-pi, pi], so that directions a whole turn apart compare as
// equal: 3pi/2 becomes -pi/2.
double Wrap(double a) { return std::remainder(a, 2 * kPi); }

// A bulge is the tangent of a quarter of the arc's included angle. h is the signed distance from
// the chord's midpoint to the centre along the chord's left normal; a negative bulge puts it on
// the other side. From (0,0) to (2,0) with bulge tan(pi/8), theta is 90 degrees, h is 1 and the
// centre is (1,1). The bulge must not be 0 nor the ends coincide, as both are divided by.
sPoint ArcCentre(const sPoint &s, const sPoint &e, double b) {
  const double theta = 4 * std::atan(b);
  const double c = std::hypot(e.x - s.x, e.y - s.y);
  const double h = c / (2 * std::sin(theta / 2)) * std::cos(theta / 2);
  const double ux = (e.x - s.x) / c, uy = (e.y - s.y) / c;
  return {(s.x + e.x) / 2 - uy * h, (s.y + e.y) / 2 + ux * h, 0};
}
// Half the chord over the sine of half the included angle, made positive for clockwise arcs. A
// chord of 2 with bulge tan(pi/8) gives 1 / sin 45 degrees, about 1.414.
double ArcRadius(const sPoint &s, const sPoint &e, double b) {
  return std::hypot(e.x - s.x, e.y - s.y) / (2 * std::fabs(std::sin(2 * std::atan(b))));
}

// Lays out rows in a local frame and roads in world points, runs the cut or join, then reads the
// surviving rows back from the drawing. Cuts and joins add and free rows and vertices, so the
// pointer lists from Vertices and Rows hold only until the next operation.
class RoadCutTest : public ParkingTest {
 protected:
  void SetUp() override {
    // The base makes the block and the drawing, so it runs before any slot is filled or a standard
    // is taken from the drawing's pool.
    ParkingTest::SetUp();
    CutFakes::Get() = CutFakes();
    Fill(SLOT_CopyMelbrinCadEntity, &CutFakes::Copy);
    Fill(SLOT_InsertMelbrinCadEntityIntoDwgOrSaveUndoData, &CutFakes::Insert);
    Fill(SLOT_DeleteMelbrinCadEntity, &CutFakes::Delete);
    Fill(SLOT_HostShowPleaseWaitDialog, &CutFakes::Show);
    Fill(SLOT_HostUpdatePleaseWaitDialog, &CutFakes::Update);
    Fill(SLOT_HostKillPleaseWaitDialog, &CutFakes::Kill);
    Fill(SLOT_HostIsPleaseWaitDialogCancelling, &CutFakes::Cancelling);
    Fill(SLOT_DisplayCADResourceIDText, &CutFakes::Text);
    standard_ = PoolStandard();
  }
  void TearDown() override {
    // The road belongs to the fixture, not to the drawing, so nothing else would free its points;
    // they go before the base takes the block down.
    DropFollowPoints(&road_);
    ParkingTest::TearDown();
  }
  // Takes a function of any signature. Fill<void> with nullptr empties a slot, which is how a host
  // without the copy call is played.
  template <typename F>
  void Fill(uint32_t slot, F *f) {
    GVSlot(block(), slot) = reinterpret_cast<void *>(f);
  }
  // Points are in metres of the frame. The layout is recalculated once, after the last vertex is
  // in; without points the result is an empty row.
  ParkingRowDetails *Row(const Frame &f, std::vector<std::pair<double, double>> points,
                         std::vector<double> bulges = {}) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    for (size_t i = 0; i < points.size(); ++i) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = f.ToWorld(points[i].first, points[i].second);
      // A bulge belongs to the segment leaving its vertex. A list shorter than the points leaves
      // the remaining segments straight, so {0.4} curves the first one only.
      v->Bulge = i < bulges.size() ? bulges[i] : 0.0;
      v->IslandDataFlags = 0;
    }
    RecalcParkingRow(row);
    return row;
  }
  // Takes world points, unlike Row, and replaces the previous road, so a test may call it
  // repeatedly.
  void Road(std::vector<sPoint> points) {
    DropFollowPoints(&road_);
    for (const sPoint &p : points) {
      auto *f = static_cast<FollowPts *>(ALLOCATE_RECORD(STRUCTID_FollowPts, int32_t(sizeof(FollowPts))));
      f->Point = p;
      AddToLList(f, &road_);
    }
  }
  static std::vector<ParkingVertexDetails *> Vertices(const ParkingRowDetails *row) {
    std::vector<ParkingVertexDetails *> out;
    for (auto *v = static_cast<ParkingVertexDetails *>(row->Vertices.Head); v;
         v = static_cast<ParkingVertexDetails *>(v->Header.Next))
      out.push_back(v);
    return out;
  }
  std::vector<ParkingRowDetails *> Rows() {
    std::vector<ParkingRowDetails *> out;
    for (auto *h = static_cast<StructHeader *>(drawing_->EntityList.Head); h; h = static_cast<StructHeader *>(h->Next))
      if (ParkingRowDetails *r = AsParkingRow(h)) out.push_back(r);
    return out;
  }
  void DropRows() {
    // Runs over a snapshot, because dropping a row changes the list being walked. Only the loop's
    // own pointer is passed in; a row pointer still held by the test is stale afterwards.
    for (ParkingRowDetails *r : Rows()) DropParkingRow(&r);
  }
  ParkingLayoutStandard *standard_ = nullptr;
  LinkedList road_{};
};

// The first frame is the world itself; the others turn the row and move it 1e6 out, where
// neighbouring doubles are about 1e-10 apart, well below the 1e-7 the checks allow.
const Frame kFrames[] = {{{0, 0, 0}, 0.0}, {{1e6, -1e6, 0}, 2.1}, {{-1e6, 1e6, 0}, kPi}, {{1e6, 1e6, 0}, -0.7}};

TEST_F(RoadCutTest, OffsetsMoveLeftByTheDistanceAlongBisectorsAndTheAngleFollowsTheRoad) {
  for (const Frame &f : kFrames) {
    Road({f.ToWorld(0, 0), f.ToWorld(10, 0), f.ToWorld(10, 10)});
    LinkedList edge{};
    ASSERT_EQ(OffsetFollowPoints(&road_, 2.0, &edge), 1);
    std::vector<sPoint> got;
    for (auto *p = static_cast<FollowPts *>(edge.Head); p; p = static_cast<FollowPts *>(p->Header.Next))
      got.push_back(f.ToLocal(p->Point));
    DropFollowPoints(&edge);
    ASSERT_EQ(got.size(), 3u);
    // Left of a road turning left: the inner corner, 2 m from both legs.
    const sPoint want[] = {{0, 2, 0}, {8, 2, 0}, {8, 10, 0}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-7) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-7) << i;
    }
    const auto *second = static_cast<const FollowPts *>(static_cast<FollowPts *>(road_.Head)->Header.Next);
    // The angle at a point is that of the segment leaving it: the second leg runs from (10,0) to
    // (10,10), a quarter turn from the frame's x axis.
    EXPECT_NEAR(Wrap(AngleOfFollowPoint(second) - f.Angle - kPi / 2), 0, 1e-10);  // 10 m legs 1e6 out
    // No segment leaves the last point, so its angle is a plain 0, not turned with the frame.
    EXPECT_EQ(AngleOfFollowPoint(static_cast<FollowPts *>(road_.Tail)), 0.0);
  }
  Road({{0, 0, 0}, {10, 0, 0}});
  static_cast<FollowPts *>(road_.Head)->Bulge = 0.5;
  // On an arc the angle is the starting tangent. A positive bulge bows to the right of the chord,
  // so the tangent lies half the included angle, 2 atan(0.5) or about 0.93 rad, clockwise of a
  // chord along x.
  EXPECT_NEAR(AngleOfFollowPoint(static_cast<FollowPts *>(road_.Head)), -2 * std::atan(0.5), 1e-15);
}

TEST_F(RoadCutTest, ACentredRoadAcrossARowSplitsItIntoTwoRowsEndingOnTheEdges) {
  for (const Frame &f : kFrames) {
    for (double crossing : {kPi / 2, kPi / 3}) {
      SCOPED_TRACE(crossing);
      // The records of the previous pass point at dropped rows, and the counts below are for one
      // cut.
      CutFakes::Get() = CutFakes();
      ParkingHostFakes::Get().saved.clear();
      ParkingRowDetails *row = Row(f, {{0, 0}, {40, 0}});
      const sPoint mid = f.ToWorld(20, 0);
      const double roadAngle = f.Angle + crossing;
      Road({{mid.x - 20 * std::cos(roadAngle), mid.y - 20 * std::sin(roadAngle), 0},
            {mid.x + 20 * std::cos(roadAngle), mid.y + 20 * std::sin(roadAngle), 0}});
      ASSERT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), 1);
      ASSERT_EQ(CutFakes::Get().copies.size(), 1u);
      auto *copy = static_cast<ParkingRowDetails *>(CutFakes::Get().copies[0]);
      const std::vector<ParkingVertexDetails *> a = Vertices(row), b = Vertices(copy);
      ASSERT_EQ(a.size(), 2u);
      ASSERT_EQ(b.size(), 2u);
      EXPECT_NEAR(f.ToLocal(a[0]->Point).x, 0, 1e-7);
      EXPECT_NEAR(f.ToLocal(b[1]->Point).x, 40, 1e-7);
      // The facing ends lie on the road's edges, 6 m apart across the road.
      const double nx = -std::sin(roadAngle), ny = std::cos(roadAngle);
      // Signed distances of the two cut ends from the road's centre line, along its left normal: a
      // centred 6 m road puts one at 3 and the other at -3.
      const double sa = (a[1]->Point.x - mid.x) * nx + (a[1]->Point.y - mid.y) * ny;
      const double sb = (b[0]->Point.x - mid.x) * nx + (b[0]->Point.y - mid.y) * ny;
      EXPECT_NEAR(std::fabs(sa - sb), 6.0, 1e-7);
      EXPECT_NEAR(std::fabs(sa), 3.0, 1e-7);
      double kerb = Wrap(crossing);
      // A road edge has no direction, so a negative angle is moved by half a turn into the range
      // from 0 to pi.
      if (kerb < 0) kerb += kPi;
      // Kerb angles are whole thousandths of a degree, hence the tolerance of 1. A crossing of
      // pi/3 gives 60000 on side 0 and the supplement, 120000, on side 1.
      const double thousandths = kerb * 180000 / kPi;
      EXPECT_NEAR(row->Sides[0].EndCurbAngle, thousandths, 1);
      EXPECT_NEAR(row->Sides[1].EndCurbAngle, 180000 - thousandths, 1);
      EXPECT_NEAR(copy->Sides[0].StartCurbAngle, thousandths, 1);
      // The locks are expected at the cut: the end of the original row and the start of its copy.
      EXPECT_EQ(row->EndCurbAnglesLocked, 1);
      EXPECT_EQ(copy->StartCurbAnglesLocked, 1);
      // The original is already in the drawing, so only the copy is inserted, while both are
      // saved.
      EXPECT_EQ(CutFakes::Get().inserted, std::vector<void *>{copy});
      EXPECT_EQ(ParkingHostFakes::Get().saved.size(), 2u);
      DropRows();
    }
  }
}

TEST_F(RoadCutTest, ARoadAcrossTheEndTrimsThatEndAndCurvedRowsKeepTheirCircle) {
  const Frame f = kFrames[1];
  ParkingRowDetails *row = Row(f, {{0, 0}, {40, 0}});
  // A 6 m road centred on x = 38 has edges at 35 and 41. The second misses the row, which ends at
  // 40, so the row is shortened to 35 and no copy is needed.
  Road({f.ToWorld(38, -20), f.ToWorld(38, 20)});
  ASSERT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), 1);
  EXPECT_TRUE(CutFakes::Get().copies.empty());
  ASSERT_EQ(Vertices(row).size(), 2u);
  EXPECT_NEAR(f.ToLocal(Vertices(row)[1]->Point).x, 35, 1e-7);
  EXPECT_NEAR(f.ToLocal(Vertices(row)[0]->Point).x, 0, 1e-7);
  DropRows();

  // An arc split by a road right of its line (alignment 0) keeps its centre and radius on both sides.
  ParkingRowDetails *arc = Row(f, {{0, 0}, {40, 0}}, {0.4});
  // Taken before the cut, which moves the row's end and changes its bulge.
  const sPoint c0 = ArcCentre(Vertices(arc)[0]->Point, Vertices(arc)[1]->Point, 0.4);
  const double r0 = ArcRadius(Vertices(arc)[0]->Point, Vertices(arc)[1]->Point, 0.4);
  // The road runs along local +y, so its right is +x: a 4 m road has its edges at 5 and 9.
  Road({f.ToWorld(5, -30), f.ToWorld(5, 20)});
  ASSERT_EQ(CutParkingRowsForRoad(drawing_, &road_, 4.0, 0), 1);
  ASSERT_EQ(CutFakes::Get().copies.size(), 1u);
  auto *far = static_cast<ParkingRowDetails *>(CutFakes::Get().copies[0]);
  for (auto [part, x] : {std::pair{arc, 5.0}, {far, 9.0}}) {
    const std::vector<ParkingVertexDetails *> v = Vertices(part);
    ASSERT_EQ(v.size(), 2u);
    // The cut vertex is the last one of the original but the first one of the copy.
    EXPECT_NEAR(f.ToLocal(v[part == arc ? 1 : 0]->Point).x, x, 1e-7);
    // A shorter arc of the same circle needs a smaller bulge; had 0.4 been kept on either part,
    // its centre and radius would have shifted.
    const sPoint c1 = ArcCentre(v[0]->Point, v[1]->Point, v[0]->Bulge);
    EXPECT_LT(std::hypot(c1.x - c0.x, c1.y - c0.y), 1e-6);
    EXPECT_NEAR(ArcRadius(v[0]->Point, v[1]->Point, v[0]->Bulge), r0, 1e-6);
  }
  DropRows();
}

TEST_F(RoadCutTest, SpecialBaysStayOnTheirSegmentsThroughAStartTrim) {
  const Frame f = kFrames[0];
  ParkingRowDetails *row = Row(f, {{0, 0}, {10, 0}, {20, 0}, {30, 0}});
  for (int32_t n : {1, 2, 3}) {
    ParkingSpecialBayDetails *r = CreateParkingSpecialBayDetails(row);
    r->VertexNumber = n;
    r->BayNumber = 1;
    r->BayCount = n;  // tells the ranges apart
  }
  // The segment index counts from 0 and the next argument, 0, trims the start. The cut falls on
  // the second vertex, so the segment from 0 to 10 goes and three vertices stay.
  ASSERT_EQ(TrimParkingRowAtCut(row, 1, 0, &Vertices(row)[1]->Point, kPi / 2), 1);
  ASSERT_EQ(Vertices(row).size(), 3u);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  for (auto *s = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head); s;
       s = static_cast<ParkingSpecialBayDetails *>(s->Header.Next))
    ranges.push_back({s->VertexNumber, s->BayCount});
  // VertexNumber counts from 1. The range on the removed segment goes with it and the other two
  // move down by one, their bay counts showing which they were.
  EXPECT_EQ(ranges, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 3}}));
  EXPECT_EQ(TrimParkingRowAtCut(row, 2, 0, &Vertices(row)[1]->Point, 0), -1) << "the last vertex has no segment";
  DropRows();
}

TEST_F(RoadCutTest, NothingToCutCancellingAndAFailingCopy) {
  const Frame f = kFrames[2];
  Road({f.ToWorld(20, -20), f.ToWorld(20, 20)});
  EXPECT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), -1) << "no live row";
  ParkingRowDetails *first = Row(f, {{0, 0}, {40, 0}});
  ParkingRowDetails *second = Row(f, {{0, 10}, {40, 10}});
  Road({f.ToWorld(20, -20)});
  EXPECT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), -1) << "one road point";

  // Cancelled while the first row is in hand: only it is cut and saved.
  Road({f.ToWorld(30, -20), f.ToWorld(30, 20)});
  // The first poll goes on and the second cancels. The first row is cut at 27 and 33, and the
  // second, though the road crosses it too, keeps its full length.
  CutFakes::Get().cancel = {0, 1};
  ASSERT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), 1);
  EXPECT_EQ(Vertices(second).size(), 2u);
  EXPECT_NEAR(f.ToLocal(Vertices(second)[1]->Point).x, 40, 1e-7);
  EXPECT_EQ(ParkingHostFakes::Get().saved.size(), 2u) << "the first row and its copy";
  EXPECT_EQ(CountLListElements(&drawing_->EntityList), 3);

  // Without the host's copy a row crossed by both edges stays whole.
  Fill<void>(SLOT_CopyMelbrinCadEntity, nullptr);
  EXPECT_EQ(CutParkingRowsForRoad(drawing_, &road_, 6.0, 1), -1);
  // Both ends are checked: trimming at just one edge, with no copy to hold the rest, would lose
  // the bays on the far side of the road.
  EXPECT_NEAR(f.ToLocal(Vertices(second)[1]->Point).x, 40, 1e-7);
  EXPECT_NEAR(f.ToLocal(Vertices(second)[0]->Point).x, 0, 1e-7);
  (void)first;
  DropRows();
}

TEST_F(RoadCutTest, JoinsMeetAtTheEndSegmentsIntersectionOrKeepBothRowsVertices) {
  for (const Frame &f : kFrames) {
    ParkingRowDetails *row = Row(f, {{0, 0}, {10, 0}});
    ParkingRowDetails *other = Row(f, {{12, 1}, {20, 9}});
    // Set on the end that becomes the joined row's end, so the check below shows the kerb angle
    // being carried over.
    other->Sides[0].EndCurbAngle = 45000;
    ASSERT_EQ(JoinParkingRows(row, &other), 1);
    // The join uses up the other row and clears the caller's pointer to it.
    EXPECT_EQ(other, nullptr);
    std::vector<ParkingVertexDetails *> v = Vertices(row);
    ASSERT_EQ(v.size(), 3u);
    const double want[][2] = {{0, 0}, {11, 0}, {20, 9}};  // y = 0 meets y - 1 = x - 12 at x = 11
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f.ToLocal(v[i]->Point).x, want[i][0], 1e-7) << i;
      EXPECT_NEAR(f.ToLocal(v[i]->Point).y, want[i][1], 1e-7) << i;
    }
    EXPECT_EQ(row->Sides[0].EndCurbAngle, 45000);
    DropRows();

    // Collinear rows: no meeting point, both rows' vertices in order.
    row = Row(f, {{0, 0}, {10, 0}});
    other = Row(f, {{12, 0}, {20, 0}});
    ASSERT_EQ(JoinParkingRows(row, &other), 1);
    v = Vertices(row);
    ASSERT_EQ(v.size(), 4u);
    // The gap from 10 to 12 becomes a segment of its own.
    const double xs[] = {0, 10, 12, 20};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(f.ToLocal(v[i]->Point).x, xs[i], 1e-7);
    DropRows();
  }
}

TEST_F(RoadCutTest, ArcsOfOneCircleJoinIntoOneArcAndReversedJoinsKeepEveryArc) {
  for (const Frame &f : kFrames) {
    const double R = 25;
    // A point of the circle about the frame's origin, by its angle in degrees.
    auto on = [&](double deg) { return std::pair{R * std::cos(deg * kPi / 180), R * std::sin(deg * kPi / 180)}; };
    // The bulge of a 60 degree arc is tan 15 degrees, about 0.268; the joined 120 degree arc must
    // have tan 30 degrees, about 0.577, not the sum of the two.
    const double b60 = std::tan(kPi / 3 / 4);
    ParkingRowDetails *row = Row(f, {on(0), on(60)}, {b60});
    ParkingRowDetails *other = Row(f, {on(60), on(120)}, {b60});
    ASSERT_EQ(JoinParkingRows(row, &other), 1);
    std::vector<ParkingVertexDetails *> v = Vertices(row);
    ASSERT_EQ(v.size(), 2u);
    const sPoint c = ArcCentre(v[0]->Point, v[1]->Point, v[0]->Bulge);
    EXPECT_NEAR(f.ToLocal(c).x, 0, 1e-7);
    EXPECT_NEAR(f.ToLocal(c).y, 0, 1e-7);
    EXPECT_NEAR(ArcRadius(v[0]->Point, v[1]->Point, v[0]->Bulge), R, 1e-7);
    EXPECT_NEAR(v[0]->Bulge, std::tan(2 * kPi / 3 / 4), 1e-9);
    DropRows();

    // End to end: the other row's arc is carried over backwards, its special bays with it.
    row = Row(f, {{0, 0}, {10, 0}});
    // This row runs towards the first one, so its end at 12 meets the end at 10 and the joined
    // order is 0, 10, 12, 30, 40.
    other = Row(f, {{40, 5}, {30, 0}, {12, 0}}, {0.4});
    const sPoint c0 = ArcCentre(Vertices(other)[0]->Point, Vertices(other)[1]->Point, 0.4);
    const double r0 = ArcRadius(Vertices(other)[0]->Point, Vertices(other)[1]->Point, 0.4);
    ParkingSpecialBayDetails *special = CreateParkingSpecialBayDetails(other);
    special->VertexNumber = 1;
    special->BayNumber = 1;
    special->Side = 0;
    ASSERT_EQ(JoinParkingRows(row, &other), 1);
    v = Vertices(row);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_NEAR(f.ToLocal(v[4]->Point).x, 40, 1e-7);
    EXPECT_EQ(v[2]->Bulge, 0.0);
    // Stops here on a lost arc, since ArcCentre would divide by zero for a bulge of 0.
    ASSERT_NE(v[3]->Bulge, 0.0);
    const sPoint c1 = ArcCentre(v[3]->Point, v[4]->Point, v[3]->Bulge);
    EXPECT_LT(std::hypot(c1.x - c0.x, c1.y - c0.y), 1e-7);
    EXPECT_NEAR(ArcRadius(v[3]->Point, v[4]->Point, v[3]->Bulge), r0, 1e-7);
    auto *moved = static_cast<ParkingSpecialBayDetails *>(row->SpecialBays.Head);
    ASSERT_NE(moved, nullptr);
    // The arc was the other row's first segment and is now the fourth. Running it backwards swaps
    // left and right, so side 0 becomes side 1.
    EXPECT_EQ(moved->VertexNumber, 4);
    EXPECT_EQ(moved->Side, 1);
    DropRows();
  }
}

TEST_F(RoadCutTest, JoiningItselfAnEmptyRowAndAMissingRow) {
  const Frame f = kFrames[3];
  ParkingRowDetails *row = Row(f, {{0, 0}, {10, 0}});
  ParkingRowDetails *same = row;
  // A second pointer to the same row is refused with a status text; the row stays whole and is
  // used again below.
  EXPECT_EQ(JoinParkingRows(row, &same), -1);
  EXPECT_EQ(CutFakes::Get().texts, std::vector<int32_t>{10431});
  ParkingRowDetails *none = nullptr;
  // With no other row there is nothing to join, and that counts as success, whether the pointer or
  // its address is null.
  EXPECT_EQ(JoinParkingRows(row, &none), 1);
  EXPECT_EQ(JoinParkingRows(row, nullptr), 1);
  ParkingRowDetails *empty = Row(f, {});
  // An empty target takes over the vertices, and the source row is used up as in any other join.
  ASSERT_EQ(JoinParkingRows(empty, &row), 1);
  EXPECT_EQ(row, nullptr);
  ASSERT_EQ(Vertices(empty).size(), 2u);
  EXPECT_NEAR(f.ToLocal(Vertices(empty)[1]->Point).x, 10, 1e-7);
  EXPECT_EQ(Rows().size(), 1u);
  DropRows();
}

}  // namespace
