// Parking row layout along straight kerbs: bay geometry against hand geometry in the row's own frame at
// random orientations far from the origin, counts, special bays, stretch bays, numbering, interlock modes,
// bay sizes, the 2 km guard, islands and safety zones. Rows are in metre drawings (factor 1e-6).
#include "ParkingFixture.h"

#include "general/GEN_POINTS.h"
#include "prk/PRK_ISLANDS.h"

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-6;  // metres, on coordinates up to 1e6

double Wrap(double a) { return std::remainder(a, 2 * kPi); }

std::vector<ParkingBayDetails *> Bays(const ParkingRowDetails *row, int32_t side = -1) {
  std::vector<ParkingBayDetails *> out;
  for (auto *b = static_cast<ParkingBayDetails *>(row->Bays.Head); b; b = NextRecord(b))
    if (side < 0 || b->SideDetailsID == side) out.push_back(b);
  return out;
}

std::vector<sPoint> Outline(const ParkingPolygonDetails *p) {
  std::vector<sPoint> out;
  for (auto *v = static_cast<const ParkingPolygonVertex *>(p->Vertices.Head); v; v = NextRecord(v)) out.push_back(v->Point);
  return out;
}

std::vector<ParkingPolygonDetails *> Polygons(const ParkingRowDetails *row) {
  std::vector<ParkingPolygonDetails *> out;
  for (auto *p = static_cast<ParkingPolygonDetails *>(row->Polygons.Head); p; p = NextRecord(p)) out.push_back(p);
  return out;
}

bool HasPoint(const std::vector<sPoint> &outline, const sPoint &p, double tol = kTol) {
  for (const sPoint &q : outline)
    if (std::hypot(q.x - p.x, q.y - p.y) < tol) return true;
  return false;
}

// An independent Roman numeral writer: thousands, hundreds, tens and units each from their own table.
std::u16string Roman(int n) {
  static const char16_t *h[] = {u"", u"c", u"cc", u"ccc", u"cd", u"d", u"dc", u"dcc", u"dccc", u"cm"};
  static const char16_t *t[] = {u"", u"x", u"xx", u"xxx", u"xl", u"l", u"lx", u"lxx", u"lxxx", u"xc"};
  static const char16_t *u[] = {u"", u"i", u"ii", u"iii", u"iv", u"v", u"vi", u"vii", u"viii", u"ix"};
  return std::u16string(size_t(n / 1000), u'm') + h[n / 100 % 10] + t[n / 10 % 10] + u[n % 10];
}

class LayoutTest : public ParkingTest {
 protected:
  void SetUp() override {
    ParkingTest::SetUp();
    standard_ = PoolStandard();
    ASSERT_NE(standard_, nullptr);
  }
  // A row through the given local points of frame, metre units, no islands unless asked.
  ParkingRowDetails *Row(const Frame &frame, std::vector<std::pair<double, double>> local, bool islands = false) {
    ParkingRowDetails *row = NewRow(standard_);
    row->HostData.DBUnitToDwgDistanceFactor = 1e-6;
    row->HostData.DrivingConvention = 1;
    for (auto [x, y] : local) {
      ParkingVertexDetails *v = CreateParkingVertexDetails(row);
      v->Point = frame.ToWorld(x, y);
      if (!islands) v->IslandDataFlags = 0;
    }
    return row;
  }
  ParkingLayoutStandardBayType *BayType(uint32_t flags, int32_t width = 0) {
    ParkingLayoutStandardBayType *t = NewParkingLayoutStandardBayType(standard_, nullptr);
    t->Flags = flags;
    t->BayWidth = width;
    t->SafetyZone = nullptr;
    return t;
  }
  ParkingSpecialBayDetails *Special(ParkingRowDetails *row, int32_t vertex, int32_t first, int32_t count, int32_t side,
                                    ParkingLayoutStandardBayType *type) {
    ParkingSpecialBayDetails *r = CreateParkingSpecialBayDetails(row);
    r->VertexNumber = vertex;
    r->BayNumber = first;
    r->BayCount = count;
    r->Side = side;
    r->BayType = type;
    return r;
  }
  ParkingLayoutStandardValidAngle *Angle(int32_t thousandths) {
    ParkingLayoutStandardValidAngle *a = NewParkingLayoutStandardValidAngle(standard_, nullptr);
    a->Angle = thousandths;
    return a;
  }
  std::vector<int32_t> Numbers(const ParkingRowDetails *row, int32_t side) {
    std::vector<int32_t> out;
    for (ParkingBayDetails *b : Bays(row, side)) out.push_back(b->Number);
    return out;
  }
  ParkingLayoutStandard *standard_ = nullptr;
};

// Random frames far from the origin, with due east, north, west and south among them.
std::vector<Frame> Frames(uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> angle(-kPi, kPi), offset(-1e6, 1e6);
  std::vector<Frame> frames = {{{0, 0, 0}, 0}, {{1e6, -1e6, 0}, kPi}, {{-1e6, 1e6, 0}, kPi / 2}, {{1e6, 1e6, 0}, -kPi / 2}};
  for (int i = 0; i < 4; ++i) frames.push_back({{offset(rng), offset(rng), 0}, angle(rng)});
  return frames;
}

}  // namespace

// Every bay of a straight single segment, both sides, against the layout worked out by hand in the row's
// frame: bay count from the free length and the width along the kerb, each line starting on the kerb
// line (path depth from the row line), running at the bay angle for SideDepth / sin.
TEST_F(LayoutTest, StraightRowBaysMatchHandGeometryAtEveryOrientation) {
  struct Case {
    int32_t Degrees;
    int32_t Footpath;  // millimetres
    double Length;
  } cases[] = {{90, 0, 31.0}, {90, 2000, 24.5}, {45, 0, 40.0}, {60, 3000, 33.3}, {0, 0, 30.0}, {120, 0, 35.0}};
  for (const Case &c : cases) {
    for (const Frame &frame : Frames(uint32_t(c.Degrees * 7 + c.Footpath))) {
      SCOPED_TRACE(testing::Message() << c.Degrees << " degrees, footpath " << c.Footpath << ", frame angle "
                                      << frame.Angle);
      ParkingRowDetails *row = Row(frame, {{0, 0}, {c.Length, 0}});
      ParkingLayoutStandardValidAngle *angle = c.Degrees == 90 ? standard_->DefaultAngle : Angle(c.Degrees * 1000);
      row->Sides[0].Angle = row->Sides[1].Angle = angle;
      row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = 2;  // one-way: the angle unflipped
      row->FootPathWidth = c.Footpath * 1000;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      // By hand: the vehicle is 2.4 x 4.8; at 0 degrees its length lies along the kerb.
      const double theta = c.Degrees == 0 ? kPi / 2 : c.Degrees * kPi / 180;
      const double W = c.Degrees == 0 ? 4.8 : 2.4, L = c.Degrees == 0 ? 2.4 : 4.8;
      const double sine = std::sin(theta), cosine = std::abs(std::cos(theta));
      const double depth = L * sine + W * cosine, kerbWidth = W / sine, p = c.Footpath / 1000.0 / 2;
      const double lean = depth * std::cos(theta) / sine;  // how far the far end runs ahead of the kerb end
      const double start = std::max(0.0, -lean), free = c.Length - start - std::max(0.0, lean);
      const int expected = int(std::ceil(free / kerbWidth - 1e-12)) - 1;
      for (int32_t side = 0; side < 2; ++side) {
        const std::vector<ParkingBayDetails *> bays = Bays(row, side);
        ASSERT_EQ(int(bays.size()), expected) << "side " << side;
        const double sign = side == 0 ? 1 : -1;
        for (size_t k = 0; k < bays.size(); ++k) {
          const ParkingBayDetails *b = bays[k];
          EXPECT_EQ(b->VertexBayNumber, int32_t(k + 1));
          for (int32_t line = 0; line < 2; ++line) {
            const sPoint at = frame.ToLocal(b->Ends[line].Point);
            EXPECT_NEAR(at.x, start + (k + line) * kerbWidth, kTol) << "bay " << k << " line " << line;
            EXPECT_NEAR(at.y, sign * p, kTol) << "kerb corner at the path depth";
            EXPECT_NEAR(Wrap(frame.LocalAngle(b->Ends[line].Angle) - sign * theta), 0, 1e-9);
            EXPECT_NEAR(b->Ends[line].Length, depth / sine, kTol);
          }
        }
      }
      EXPECT_NEAR(row->Sides[0].SideDepth, depth, 1e-12);
      EXPECT_NEAR(row->Sides[0].BayAngle, theta, 1e-12);
      EXPECT_NEAR(row->Sides[1].BayAngle, -theta, 1e-12);
      DropParkingRow(&row);
    }
  }
}

// Mode 3 at 90 degrees: each side is L / 2 deep and every bay straddles the row line, L deep in all.
TEST_F(LayoutTest, CentredRowStraddlesTheRowLine) {
  for (const Frame &frame : Frames(3)) {
    ParkingRowDetails *row = Row(frame, {{0, 0}, {12.5, 0}});
    row->BayInterlockMode = 3;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(row->FootPathWidth, -2000000) << "the footpath is switched off, its width kept";
    EXPECT_DOUBLE_EQ(row->Sides[0].SideDepth, 2.4);
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    ASSERT_EQ(bays.size(), 5u);
    for (size_t k = 0; k < bays.size(); ++k)
      for (int32_t line = 0; line < 2; ++line) {
        const sPoint at = frame.ToLocal(bays[k]->Ends[line].Point);
        EXPECT_NEAR(at.x, (k + line) * 2.4, kTol);
        EXPECT_NEAR(at.y, -2.4, kTol);
        EXPECT_NEAR(bays[k]->Ends[line].Length, 4.8, kTol);
      }
    DropParkingRow(&row);
  }
}

// Modes 1 and 2 lay both sides from shared positions: mirrored bays in mode 1, bays half a bay apart
// from side to side in mode 2.
TEST_F(LayoutTest, MatchedAndHerringboneRowsPairTheirSides) {
  const Frame frame{{5e5, -7e5, 0}, 2.1};
  ParkingRowDetails *row = Row(frame, {{0, 0}, {20, 0}});
  row->BayInterlockMode = 1;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  std::vector<ParkingBayDetails *> left = Bays(row, 0), right = Bays(row, 1);
  ASSERT_EQ(left.size(), 8u);
  ASSERT_EQ(right.size(), 8u);
  for (size_t k = 0; k < left.size(); ++k)
    for (int32_t line = 0; line < 2; ++line)
      EXPECT_NEAR(frame.ToLocal(left[k]->Ends[line].Point).x, frame.ToLocal(right[k]->Ends[line].Point).x, kTol);

  ParkingLayoutStandardValidAngle *a45 = Angle(45000);
  row->Sides[0].Angle = row->Sides[1].Angle = a45;
  row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = 1;  // one flow: the herringbone stands
  row->BayInterlockMode = 2;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  ASSERT_EQ(GetParkingRowInterlockMode(row), 2);
  left = Bays(row, 0);
  right = Bays(row, 1);
  ASSERT_FALSE(left.empty());
  ASSERT_FALSE(right.empty());
  const double kerbWidth = 2.4 / std::sin(kPi / 4);
  auto centre = [&](const ParkingBayDetails *b) {
    return (frame.ToLocal(b->Ends[0].Point).x + frame.ToLocal(b->Ends[1].Point).x) / 2;
  };
  for (size_t k = 1; k < left.size(); ++k) EXPECT_NEAR(centre(left[k]) - centre(left[k - 1]), kerbWidth, kTol);
  EXPECT_NEAR(std::abs(centre(right[0]) - centre(left[0])), kerbWidth / 2, kTol) << "staggered by half a bay";
  DropParkingRow(&row);
}

TEST_F(LayoutTest, NumbersRunForwardsBackwardsAndOnAcrossSides) {
  ParkingLayoutStandardBayType *unnumbered = BayType(0x10);
  // A left turn of 90 degrees: side 0 (inside) gets 1 + 2 bays, side 1 (outside) 3 + 4; the first bay
  // of the second segment on side 0 is not numbered.
  struct Case {
    int32_t Start0, Start1;
    std::vector<int32_t> Side0, Side1;
  } cases[] = {
      {0, 0, {1, 0, 2}, {3, 4, 5, 6, 7, 8, 9}},
      {-5, 0, {6, 0, 5}, {7, 8, 9, 10, 11, 12, 13}},
      {3, -20, {3, 0, 4}, {26, 25, 24, 23, 22, 21, 20}},
  };
  for (const Case &c : cases) {
    ParkingRowDetails *row = Row({{-4e5, 6e5, 0}, kPi}, {{0, 0}, {7.5, 0}, {7.5, 10}});
    row->Sides[0].StartBayNumber = c.Start0;
    row->Sides[1].StartBayNumber = c.Start1;
    Special(row, 2, 1, 1, 0, unnumbered);
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(Numbers(row, 0), c.Side0) << "start " << c.Start0;
    EXPECT_EQ(Numbers(row, 1), c.Side1) << "start " << c.Start1;
    DropParkingRow(&row);
  }
}

TEST_F(LayoutTest, NestedSpecialBayRangesResolveWhicheverIsListedFirst) {
  ParkingLayoutStandardBayType *wide = BayType(0x1, 3000000), *narrow = BayType(0x1, 2000000);
  for (bool bothFirst : {true, false}) {
    ParkingRowDetails *row = Row({{0, 0, 0}, 0.3}, {{0, 0}, {30, 0}});
    if (bothFirst) Special(row, 1, 3, 5, -1, wide);
    Special(row, 1, 3, 2, 1, narrow);
    if (!bothFirst) Special(row, 1, 3, 5, -1, wide);
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const std::vector<ParkingBayDetails *> right = Bays(row, 1), left = Bays(row, 0);
    ASSERT_GE(right.size(), 8u);
    const ParkingLayoutStandardBayType *expected[] = {standard_->DefaultBayType, standard_->DefaultBayType,
                                                      narrow, narrow, wide, wide, wide, standard_->DefaultBayType};
    for (size_t k = 0; k < 8; ++k) EXPECT_EQ(right[k]->BayType, expected[k]) << "side 1 bay " << k + 1;
    EXPECT_EQ(left[2]->BayType, wide) << "side 0 has only the range for both sides";
    EXPECT_NEAR(right[2]->Ends[1].Point.x - right[2]->Ends[0].Point.x, 2.0 * std::cos(0.3), kTol) << "own width";
    EXPECT_EQ(FindSpecialBayRecord(row, 2, 3, 1), nullptr) << "another segment";
    DropParkingRow(&row);
  }
}

// Bays 4 m wide on 23 m: five bays and 3 m to spare, shared by the two stretch bays and the end.
TEST_F(LayoutTest, StretchBaysShareTheSpareLength) {
  ParkingLayoutStandardVehicleClass *vehicle = standard_->DefaultVehicleClass;
  vehicle->DefaultBayWidth = 4000000;
  ParkingLayoutStandardBayType *stretch = BayType(0x2);
  const Frame frame{{-3e5, 9e5, 0}, -2.5};
  ParkingRowDetails *row = Row(frame, {{0, 0}, {23, 0}});
  row->Sides[1].Enabled = 0;
  Special(row, 1, 1, 2, 0, stretch);
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const std::vector<ParkingBayDetails *> bays = Bays(row, 0);
  ASSERT_EQ(bays.size(), 5u);
  const double edges[] = {0, 5, 10, 14, 18, 22};
  for (size_t k = 0; k < bays.size(); ++k)
    for (int32_t line = 0; line < 2; ++line)
      EXPECT_NEAR(frame.ToLocal(bays[k]->Ends[line].Point).x, edges[k + line], kTol);
  DropParkingRow(&row);
}

TEST_F(LayoutTest, SegmentsLongerThanTwoKilometresStopTheLayout) {
  for (auto [length, bays] : {std::pair{2000.001, 0}, std::pair{1999.999, 833}}) {
    ParkingHostFakes::Get().status.clear();
    ParkingRowDetails *row = Row({{-1e6, 0, 0}, kPi}, {{0, 0}, {length, 0}});
    row->Sides[1].Enabled = 0;
    EXPECT_EQ(RecalcParkingRow(row), 1);
    EXPECT_EQ(int(Bays(row).size()), bays) << length;
    ASSERT_FALSE(ParkingHostFakes::Get().status.empty());
    EXPECT_EQ(ParkingHostFakes::Get().status.back() == u"ERROR: Row not calculated as a segment is longer than 2km.",
              bays == 0);
    DropParkingRow(&row);
  }
}

TEST_F(LayoutTest, InterlockModesFallBackToSideOrMatchedLayouts) {
  ParkingLayoutStandardValidAngle *a45 = Angle(45000), *a60 = Angle(60000);
  struct Case {
    int32_t Mode;
    ParkingLayoutStandardValidAngle *A0, *A1;
    int32_t PathEdge, Footpath, Travel0, Travel1, Against0, Against1, Side0;
    int32_t Expected;
  } cases[] = {
      {2, a45, a60, 1, 0, 0, 0, 0, 0, 1, 1},  // angles differ
      {2, a45, a45, 1, 0, 1, 1, 0, 0, 1, 2},  // equal flows, equal against-flow settings
      {2, a45, a45, 1, 0, 1, 1, 1, 0, 1, 1},  // equal flows, different settings
      {2, a45, a45, 1, 0, 1, 2, 1, 0, 1, 2},  // different flows, different settings
      {2, a45, a45, 0, 0, 1, 1, 0, 0, 1, 1},  // not path-edge
      {2, a45, a45, 1, 2000, 1, 1, 0, 0, 1, 1},  // a footpath
      {3, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1, 3},
      {3, nullptr, nullptr, 0, 2000, 0, 0, 0, 0, 1, 1},
      {6, a45, a60, 0, 0, 0, 0, 0, 0, 1, 1},
      {7, a45, a45, 0, 0, 1, 1, 0, 0, 1, 1},  // oblique, same flow and setting
      {7, a45, a45, 0, 0, 1, 2, 0, 0, 1, 7},
      {5, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0},  // side 0 off
      {4, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 1, 4},
  };
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {10, 0}});
  for (const Case &c : cases) {
    row->BayInterlockMode = c.Mode;
    row->Sides[0].Angle = c.A0 ? c.A0 : standard_->DefaultAngle;
    row->Sides[1].Angle = c.A1 ? c.A1 : standard_->DefaultAngle;
    row->BayPathEdgeMode = c.PathEdge;
    row->FootPathWidth = c.Footpath * 1000;
    row->Sides[0].DirectionOfTravel = c.Travel0;
    row->Sides[1].DirectionOfTravel = c.Travel1;
    row->Sides[0].BaysAngledAgainstFlow = c.Against0;
    row->Sides[1].BaysAngledAgainstFlow = c.Against1;
    row->Sides[0].Enabled = c.Side0;
    EXPECT_EQ(GetParkingRowInterlockMode(row), c.Expected) << "mode " << c.Mode << " case " << (&c - cases);
  }
  DropParkingRow(&row);
}

TEST_F(LayoutTest, TwoWayFlowFollowsTheDrivingConvention) {
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {10, 0}});
  ParkingLayoutStandardValidAngle *a60 = Angle(60000);
  row->Sides[0].Angle = row->Sides[1].Angle = a60;
  struct Case {
    int32_t Convention;
    double Angle0, Angle1;
    int32_t Flow0, Flow1;
  } cases[] = {{1, 2 * kPi / 3, -kPi / 3, 1, 2}, {2, kPi / 3, -2 * kPi / 3, 2, 1}};
  for (const Case &c : cases) {
    row->HostData.DrivingConvention = uint16_t(c.Convention);
    CalcParkingSideValues(row, 0, 0);
    CalcParkingSideValues(row, 1, 0);
    EXPECT_NEAR(row->Sides[0].BayAngle, c.Angle0, 1e-12);
    EXPECT_NEAR(row->Sides[1].BayAngle, c.Angle1, 1e-12);
    EXPECT_EQ(BaySideFlowDirection(row, 0), c.Flow0);
    EXPECT_EQ(BaySideFlowDirection(row, 1), c.Flow1);
    EXPECT_EQ(BaySideFlowDirection(row, 2), 1);
  }
  for (int32_t travel : {1, 2}) {
    row->Sides[0].DirectionOfTravel = row->Sides[1].DirectionOfTravel = travel;
    EXPECT_EQ(BaySideFlowDirection(row, 0), travel);
    EXPECT_EQ(BaySideFlowDirection(row, 1), travel);
  }
  DropParkingRow(&row);
}

TEST_F(LayoutTest, BaySizeDataReportsItsSources) {
  ParkingLayoutStandardValidAngle *a45 = Angle(45000), *a0 = Angle(0);
  ParkingLayoutStandardServiceType *service = standard_->DefaultServiceType;
  ParkingLayoutStandardVehicleClass *vehicle = standard_->DefaultVehicleClass;
  const double s = std::sqrt(0.5);
  ParkingLayoutBaySizeData d{};
  // Without a bay size: defaults, the depth computed.
  ASSERT_EQ(GetBaySizeData(standard_, service, vehicle, a45, 1e-6, 1e-6, &d), 1);
  EXPECT_EQ(d.BaySize, nullptr);
  EXPECT_DOUBLE_EQ(d.Width, 2.4);
  EXPECT_EQ(d.WidthSource, 1);
  EXPECT_NEAR(d.Depth, s * 2.4 + s * 4.8, 1e-12);
  EXPECT_EQ(d.DepthSource, 2);
  EXPECT_DOUBLE_EQ(d.AisleWidthTwoWay, 6.0);
  EXPECT_EQ(d.AisleWidthTwoWaySource, 1);
  // At 0 degrees the vehicle's length lies along the entrance.
  ASSERT_EQ(GetBaySizeData(standard_, service, vehicle, a0, 1e-6, 1e-6, &d), 1);
  EXPECT_DOUBLE_EQ(d.Width, 4.8);
  EXPECT_DOUBLE_EQ(d.Length, 2.4);
  EXPECT_DOUBLE_EQ(d.Depth, 2.4);
  // A bay size with a depth: the length is derived from it.
  ParkingLayoutStandardBaySize *size = NewParkingLayoutStandardBaySize(standard_, nullptr);
  size->ServiceType = service;
  size->VehicleClass = vehicle;
  size->Angle = a45;
  size->BayDepth = 5500000;
  size->AisleWidthOneWay = 3500000;
  ASSERT_EQ(GetBaySizeData(standard_, service, vehicle, a45, 1e-6, 1e-6, &d), 1);
  EXPECT_EQ(d.BaySize, size);
  EXPECT_DOUBLE_EQ(d.Depth, 5.5);
  EXPECT_EQ(d.DepthSource, 0);
  EXPECT_NEAR(d.Length, (5.5 - s * 2.4) / s, 1e-12);
  EXPECT_EQ(d.LengthSource, 2);
  EXPECT_DOUBLE_EQ(d.AisleWidthOneWay, 3.5);
  EXPECT_EQ(d.AisleWidthOneWaySource, 0);
  ASSERT_EQ(GetBaySizeDefaultData(standard_, service, vehicle, a45, 1e-6, 1e-6, &d), 1);
  EXPECT_NEAR(d.Length, (5.5 - s * 2.4) / s, 1e-12);
  EXPECT_DOUBLE_EQ(d.AisleWidthOneWay, 5.0);
  EXPECT_EQ(d.AisleWidthOneWaySource, 1);
  // A duplicate bay size is never found and stays in the standard.
  ParkingLayoutStandardBaySize *duplicate = NewParkingLayoutStandardBaySize(standard_, size);
  EXPECT_EQ(FindParkingStandardBaySize(standard_, vehicle, service, a45), size);
  EXPECT_EQ(RecordHeader(duplicate)->OwnerList, &standard_->BaySizes);
  // Missing parts: -1 with only the references.
  EXPECT_EQ(GetBaySizeData(standard_, nullptr, vehicle, a45, 1, 1, &d), -1);
  EXPECT_EQ(d.VehicleClass, vehicle);
  EXPECT_EQ(d.Width, 0);
}

// Degenerate sizes never loop or flood: a 1-micrometre own width and a 180-degree angle with a bay depth
// lay no bays; a middle vertex turning back on itself (its end line at 0 / 180 degrees) keeps every bay
// near the row.
TEST_F(LayoutTest, DegenerateSizesAndEndLinesLayFiniteRows) {
  ParkingRowDetails *row = Row({{0, 0, 0}, 0}, {{0, 0}, {2000, 0}});
  ParkingLayoutStandardBayType *tiny = BayType(0x1, 1);
  row->Sides[0].BayType = row->Sides[1].BayType = tiny;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  EXPECT_TRUE(Bays(row).empty());
  DropParkingRow(&row);

  row = Row({{0, 0, 0}, 0}, {{0, 0}, {50, 0}});
  ParkingLayoutStandardValidAngle *a180 = Angle(180000);
  ParkingLayoutStandardBaySize *size = NewParkingLayoutStandardBaySize(standard_, nullptr);
  size->ServiceType = standard_->DefaultServiceType;
  size->VehicleClass = standard_->DefaultVehicleClass;
  size->Angle = a180;
  size->BayDepth = 5000000;
  row->Sides[0].Angle = row->Sides[1].Angle = a180;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  for (ParkingBayDetails *b : Bays(row))
    for (const ParkingBayEnd &e : b->Ends) EXPECT_TRUE(std::isfinite(e.Length) && std::isfinite(e.Point.x));
  DropParkingRow(&row);

  for (const Frame &frame : Frames(11)) {
    row = Row(frame, {{0, 0}, {30, 0}, {0, 0}});
    ASSERT_EQ(RecalcParkingRow(row), 1);
    EXPECT_FALSE(Bays(row).empty());
    for (ParkingBayDetails *b : Bays(row))
      for (const ParkingBayEnd &e : b->Ends) {
        const sPoint at = frame.ToLocal(e.Point);
        EXPECT_TRUE(at.x > -1e-6 && at.x < 30 + 1e-6 && std::abs(at.y) < 1e-6) << at.x << ", " << at.y;
      }
    DropParkingRow(&row);
  }
}

TEST_F(LayoutTest, BayQueriesAnswerInTheBaysFrame) {
  const Frame frame{{2e5, 8e5, 0}, kPi};
  ParkingRowDetails *row = Row(frame, {{0, 0}, {10, 0}});
  row->Sides[0].BayType = row->Sides[1].BayType = BayType(0);
  ParkingLayoutStandardBayType *flagged = BayType(0x4 | 0x8);
  Special(row, 1, 2, 1, 1, flagged);
  ASSERT_EQ(RecalcParkingRow(row), 1);
  const std::vector<ParkingBayDetails *> left = Bays(row, 0), right = Bays(row, 1);
  ASSERT_EQ(left.size(), 4u);
  const ParkingBayDetails *bay = left[1];  // local x 2.4 .. 4.8, y 0 .. 4.8
  sPoint a, b;
  ASSERT_EQ(GetBaySidePoints(row, bay, 1, 0.2, 0, 0.5, &a, 0.3, &b), 1);
  EXPECT_NEAR(frame.ToLocal(a).x, 5.0, kTol);
  EXPECT_NEAR(frame.ToLocal(a).y, -0.5, kTol);
  EXPECT_NEAR(frame.ToLocal(b).x, 5.0, kTol);
  EXPECT_NEAR(frame.ToLocal(b).y, 5.1, kTol);
  ASSERT_EQ(GetBaySidePoints(row, bay, 0, 0.2, 0, 0, &a, 0, &b), 1);
  EXPECT_NEAR(frame.ToLocal(a).x, 2.2, kTol);
  ASSERT_EQ(GetBayBoxPoints(row, bay, 0.5, &a, 1.0, &b), 1);
  EXPECT_NEAR(frame.ToLocal(a).x, 3.6, kTol);
  EXPECT_NEAR(frame.ToLocal(a).y, 0.5, kTol);
  EXPECT_NEAR(frame.ToLocal(b).y, 3.8, kTol);
  EXPECT_NEAR(Wrap(frame.LocalAngle(GetParkingBayOutwardAngle(row, bay)) - kPi / 2), 0, 1e-12);
  EXPECT_NEAR(Wrap(frame.LocalAngle(GetParkingBayOutwardAngle(row, right[0])) + kPi / 2), 0, 1e-12);
  EXPECT_EQ(FindParkingBay(row, 0, nullptr, 0, 0), left[0]);
  EXPECT_EQ(FindParkingBayBackwards(row, -1, nullptr, 0, 0), right.back());
  EXPECT_EQ(FindParkingBay(row, -1, nullptr, 1, 1), right[1]);
  EXPECT_EQ(FindParkingBayBackwards(row, 0, nullptr, 1, 0), nullptr);

  ParkingLayoutStandardBaySymbol symbol{};
  symbol.SymbolHeight = 1500000;
  sPoint inside = frame.ToWorld(3.6, 2.4), outside = frame.ToWorld(3.6, 4.5);
  EXPECT_FALSE(KeepBaySymbolInBay(&inside, &symbol, row, bay));
  EXPECT_TRUE(KeepBaySymbolInBay(&outside, &symbol, row, bay));
  EXPECT_NEAR(frame.ToLocal(outside).y, 3.2, kTol);

  EXPECT_NEAR(GetParkingSideAisleWidth(row, 0), 6.0, 1e-12);
  double p = -1, depth = -1, aisle = -1;
  row->Sides[1].DirectionOfTravel = 1;
  ASSERT_EQ(GetParkingRowSideValues(row, 1, &p, &depth, &aisle), 1);
  EXPECT_EQ(p, 0);
  EXPECT_DOUBLE_EQ(depth, 4.8);
  EXPECT_DOUBLE_EQ(aisle, 5.0);
  DropParkingRow(&row);
}

TEST_F(LayoutTest, RomanNumeralsMatchAnIndependentWriter) {
  sChar *text = nullptr;
  for (int n = 1; n < 5000; ++n) {
    ASSERT_EQ(FormatRomanNumeral(n, &text, 0), 1);
    ASSERT_EQ(Str(text), Roman(n)) << n;
  }
  FormatRomanNumeral(4999, &text, 1);
  EXPECT_EQ(Str(text), u"MMMMCMXCIX");
  FormatRomanNumeral(5000, &text, 0);
  EXPECT_EQ(Str(text), u"?");
  DropsChar(&text);
}

// A row bending at its middle vertex, islands there only (no fillets): one island across the row,
// touching the bays on both sides the kerb gap away; one per side with a footpath and bit 6; none at a
// straight (tangential) vertex; bit 7 keeps the space but makes no polygon.
TEST_F(LayoutTest, IslandsSitBetweenTheBaysAroundTheirVertex) {
  standard_->BendIslandDataRadius = standard_->BendIslandDataInnerRadius = 0;
  const double gap = 0.1;
  struct Case {
    int32_t Mode;
    int32_t Footpath;
    uint32_t Flags;  // of the middle vertex
    double Turn;
    size_t Polygons;
  } cases[] = {{0, 0, 0x1, kPi / 2, 1},      {1, 0, 0x1, kPi / 2, 1},         {0, 2000, 0x41, kPi / 2, 2},
               {0, 2000, 0x1, -kPi / 3, 1},  {0, 0, 0x1, 0, 0},               {0, 0, 0x1 | 0x20 | 0x80, kPi / 2, 0}};
  for (const Case &c : cases) {
    for (const Frame &frame : Frames(uint32_t(c.Mode + c.Flags))) {
      SCOPED_TRACE(testing::Message() << "mode " << c.Mode << " flags " << c.Flags << " turn " << c.Turn);
      ParkingRowDetails *row = Row(frame, {{0, 0}, {30, 0}, {30 + 30 * std::cos(c.Turn), 30 * std::sin(c.Turn)}});
      auto *middle = NextRecord(static_cast<ParkingVertexDetails *>(row->Vertices.Head));
      middle->IslandDataFlags = c.Flags;
      if (c.Flags & 0x20) {
        middle->IslandDataCurbGap = 100000;
        middle->IslandDataRadius = middle->IslandDataInnerRadius = 0;
      }
      row->BayInterlockMode = c.Mode;
      row->FootPathWidth = c.Footpath * 1000;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      const std::vector<ParkingPolygonDetails *> polygons = Polygons(row);
      ASSERT_EQ(polygons.size(), c.Polygons);
      if (c.Turn == 0) {
        EXPECT_EQ(middle->Tangential, 1);
      }
      for (int32_t s = 0; s < 2 && !polygons.empty(); ++s) {
        const ParkingBayDetails *before = FindParkingBayBackwards(row, s, PrevRecord(middle), 0, 0);
        const ParkingBayDetails *after = FindParkingBay(row, s, middle, 0, 0);
        ASSERT_TRUE(before && after);
        // By hand: along each segment's own direction, the kerb gap away from the bay lines.
        const double d1 = frame.Angle, d2 = frame.Angle + c.Turn;
        const sPoint touchBefore = {before->Ends[1].Point.x + gap * std::cos(d1), before->Ends[1].Point.y + gap * std::sin(d1), 0};
        const sPoint touchAfter = {after->Ends[0].Point.x - gap * std::cos(d2), after->Ends[0].Point.y - gap * std::sin(d2), 0};
        const std::vector<sPoint> outline = Outline(polygons[polygons.size() == 2 ? s : 0]);
        EXPECT_TRUE(HasPoint(outline, touchBefore)) << "side " << s;
        EXPECT_TRUE(HasPoint(outline, touchAfter)) << "side " << s;
        const sPoint farBefore = {touchBefore.x + 4.8 * std::cos(before->Ends[1].Angle),
                                  touchBefore.y + 4.8 * std::sin(before->Ends[1].Angle), 0};
        EXPECT_TRUE(HasPoint(outline, farBefore)) << "side " << s;
      }
      if (c.Flags & 0x80) {
        // The space stays: the bays stand where a visible island leaves them.
        const double firstAfter = frame.ToLocal(FindParkingBay(row, 0, middle, 0, 0)->Ends[0].Point).x;
        middle->IslandDataFlags &= ~0x80u;
        ASSERT_EQ(RecalcParkingRow(row), 1);
        EXPECT_EQ(Polygons(row).size(), 1u);
        EXPECT_NEAR(frame.ToLocal(FindParkingBay(row, 0, middle, 0, 0)->Ends[0].Point).x, firstAfter, kTol);
      }
      DropParkingRow(&row);
    }
  }
}

// Zones on 90-degree bays 2.4 m wide: shared side zones make one strip between two bays; an entrance
// strip 1.5 m deep has two 0.5 m fillets (7 points each), or with a 1.5 m radius one arc (9 points, one per
// 15 degrees of its 106 degrees) touching the far edge at its middle.
TEST_F(LayoutTest, SafetyZonesFormStripsAndFilletedEntrances) {
  ParkingLayoutStandardSafetyZone *zone = NewParkingLayoutStandardSafetyZone(standard_, nullptr);
  ParkingLayoutStandardBayType *type = BayType(0);
  type->SafetyZone = zone;
  type->BayMarking = standard_->DefaultBayMarking;  // hairpin separation 0.1 m: O' = 0.05
  const Frame frame{{7e5, 7e5, 0}, -kPi / 2};

  zone->Flags = 0x8 | 0x40;
  zone->DriverSafetyZoneWidth = zone->PassangerSafetyZoneWidth = 500000;
  ParkingRowDetails *row = Row(frame, {{0, 0}, {7, 0}});
  row->Sides[1].Enabled = 0;
  row->Sides[0].BayType = type;
  ASSERT_EQ(RecalcParkingRow(row), 1);
  std::vector<ParkingBayDetails *> bays = Bays(row);
  ASSERT_EQ(bays.size(), 2u);  // 0.5 + 2.4 + 0.5 + 2.4 + 0.5 = 6.3 < 7
  EXPECT_NEAR(frame.ToLocal(bays[1]->Ends[0].Point).x - frame.ToLocal(bays[0]->Ends[1].Point).x, 0.5, kTol);
  std::vector<ParkingPolygonDetails *> polygons = Polygons(row);
  ASSERT_EQ(polygons.size(), 3u) << "first side, the shared strip, last side";
  const std::vector<sPoint> middle = Outline(polygons[1]);
  ASSERT_EQ(middle.size(), 4u);
  const double x0 = frame.ToLocal(bays[0]->Ends[1].Point).x;
  for (auto [x, y] : {std::pair{x0 + 0.05, 0.0}, {x0 + 0.05, 4.8}, {x0 + 0.45, 4.8}, {x0 + 0.45, 0.0}})
    EXPECT_TRUE(HasPoint(middle, frame.ToWorld(x, y))) << x - x0 << ", " << y;
  DropParkingRow(&row);

  zone->Flags = 0x8;
  zone->DriverSafetyZoneWidth = zone->PassangerSafetyZoneWidth = 0;
  zone->EntranceSafetyZoneDepth = 1500000;
  for (auto [radius, points] : {std::pair{500000, 2 + 7 + 7}, std::pair{1500000, 2 + 9}}) {
    zone->SafetyZoneRadius = radius;
    row = Row(frame, {{0, 0}, {3, 0}});
    row->Sides[1].Enabled = 0;
    row->Sides[0].BayType = type;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    polygons = Polygons(row);
    ASSERT_EQ(polygons.size(), 1u);
    const std::vector<sPoint> outline = Outline(polygons[0]);
    EXPECT_EQ(int(outline.size()), points) << radius;
    const double r = radius / 1e6;
    // Every arc point at the radius from its centre, none deeper than the strip.
    const sPoint c1 = r < 1.2 ? sPoint{r, -1.5 + r, 0} : sPoint{1.2, -1.5 + r, 0};
    const sPoint c2 = r < 1.2 ? sPoint{2.4 - r, -1.5 + r, 0} : c1;
    for (size_t i = 2; i < outline.size(); ++i) {
      const sPoint at = frame.ToLocal(outline[i]);
      const sPoint &c = at.x < 1.2 ? c1 : c2;
      EXPECT_NEAR(std::hypot(at.x - c.x, at.y - c.y), r, kTol) << i;
      EXPECT_GE(at.y, -1.5 - kTol);
    }
    DropParkingRow(&row);
  }
}

// Modes 6 and 7 alternate the two sides' bays across the row line, the starting side counting the bay
// numbers; a segment too short for the starting side's bay is tried from the other side.
TEST_F(LayoutTest, AlternatingRowsSwapSidesAndRetryFromTheOtherSide) {
  ParkingLayoutStandardBayType *three = BayType(0x1, 3000000), *five = BayType(0x1, 5000000);
  const Frame frame{{-6e5, -2e5, 0}, 1.1};
  struct Case {
    int32_t Mode;
    double Length;
    ParkingLayoutStandardBayType *Side0;
    std::vector<int32_t> Sides;
    std::vector<double> Edges;
  } cases[] = {
      {6, 20, nullptr, {0, 1, 0, 1, 0, 1, 0}, {0, 2.4, 5.4, 7.8, 10.8, 13.2, 16.2, 18.6}},
      {7, 20, nullptr, {1, 0, 1, 0, 1, 0, 1}, {0, 3, 5.4, 8.4, 10.8, 13.8, 16.2, 19.2}},
      {6, 4, five, {1}, {0, 3}},
  };
  for (const Case &c : cases) {
    ParkingRowDetails *row = Row(frame, {{0, 0}, {c.Length, 0}});
    row->BayInterlockMode = c.Mode;
    if (c.Side0) row->Sides[0].BayType = c.Side0;
    row->Sides[1].BayType = three;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    const std::vector<ParkingBayDetails *> bays = Bays(row);
    ASSERT_EQ(bays.size(), c.Sides.size()) << "mode " << c.Mode;
    for (size_t k = 0; k < bays.size(); ++k) {
      const int32_t side = bays[k]->SideDetailsID;
      EXPECT_EQ(side, c.Sides[k]);
      EXPECT_EQ(bays[k]->VertexBayNumber, int32_t(k / 2 + 1)) << "counted on the starting side";
      const double xs[] = {frame.ToLocal(bays[k]->Ends[0].Point).x, frame.ToLocal(bays[k]->Ends[1].Point).x};
      EXPECT_NEAR(std::min(xs[0], xs[1]), c.Edges[k], kTol);
      EXPECT_NEAR(std::max(xs[0], xs[1]), c.Edges[k + 1], kTol);
      // Centred across the row line, pointing to the bay's own side.
      EXPECT_NEAR(frame.ToLocal(bays[k]->Ends[0].Point).y, side == 0 ? -2.4 : 2.4, kTol);
      EXPECT_NEAR(Wrap(frame.LocalAngle(bays[k]->Ends[0].Angle) - (side == 0 ? kPi / 2 : -kPi / 2)), 0, 1e-9);
    }
    DropParkingRow(&row);
  }
}

// The end lines at a bend are the mitres of the offset kerbs: the footpath and outer corners lie at the
// path depth and at path depth + SideDepth from both segments, on each side and for either turn.
TEST_F(LayoutTest, BendCornersLieOnTheMitreOfBothSegments) {
  for (double turn : {kPi / 2, -kPi / 3, 2.5, -0.2}) {
    for (const Frame &frame : Frames(uint32_t(int64_t(turn * 100 + 50)))) {
      ParkingRowDetails *row = Row(frame, {{0, 0}, {30, 0}, {30 + 20 * std::cos(turn), 20 * std::sin(turn)}});
      row->FootPathWidth = 3000000;
      ASSERT_EQ(RecalcParkingRow(row), 1);
      auto *middle = NextRecord(static_cast<ParkingVertexDetails *>(row->Vertices.Head));
      for (int32_t side = 0; side < 2; ++side) {
        sPoint path, outer;
        ASSERT_EQ(GetParkingVertexPathPoint(row, middle, side, &path), 1);
        ASSERT_EQ(GetParkingVertexOuterPoint(row, middle, side, &outer), 1);
        for (auto [point, reach] : {std::pair{path, 1.5}, std::pair{outer, 1.5 + 4.8}}) {
          const sPoint at = frame.ToLocal(point);
          const double sign = side == 0 ? 1 : -1;
          // Signed distances to the left of each segment's line.
          const double first = at.y;
          const double second = -(at.x - 30) * std::sin(turn) + at.y * std::cos(turn);
          EXPECT_NEAR(first, sign * reach, kTol) << "turn " << turn << " side " << side;
          EXPECT_NEAR(second, sign * reach, kTol) << "turn " << turn << " side " << side;
        }
      }
      DropParkingRow(&row);
    }
  }
}

// The drawing's bay count takes each row's count from its last layout, and counts again a row whose bays
// changed since.
TEST_F(LayoutTest, TheBayCountFollowsEachRowsBays) {
  ParkingRowDetails *first = Row({{0, 0, 0}, 0}, {{0, 0}, {10, 0}});
  ParkingRowDetails *second = Row({{0, 50, 0}, 0}, {{0, 0}, {5, 0}});
  ASSERT_EQ(RecalcParkingRow(second), 1);
  ASSERT_EQ(RecalcParkingRow(first), 1);
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 8, bays in drawing 12");
  ParkingBayDetails *bay = static_cast<ParkingBayDetails *>(second->Bays.Head);
  DropParkingBayDetails(&bay);
  ShowParkingBayCount(first);
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 8, bays in drawing 11");
  ++second->HostData.UpdateCounter;
  static_cast<ParkingBayDetails *>(second->Bays.Head)->Number = 0;
  ShowParkingBayCount(first);
  EXPECT_EQ(ParkingHostFakes::Get().status.back(), u"Bays in row 8, bays in drawing 10");
}

// Outline points closer than 1 mm merge: a side strip 0.5 mm wide (zone width less the 0.05 m offset)
// collapses and makes no polygon, one 1.5 mm wide stands.
TEST_F(LayoutTest, OutlinePointsCloserThanAMillimetreMerge) {
  ParkingLayoutStandardSafetyZone *zone = NewParkingLayoutStandardSafetyZone(standard_, nullptr);
  ParkingLayoutStandardBayType *type = BayType(0);
  type->SafetyZone = zone;
  type->BayMarking = standard_->DefaultBayMarking;
  zone->Flags = 0x8;
  for (auto [width, polygons] : {std::pair{50500, 0u}, std::pair{51500, 2u}}) {
    zone->DriverSafetyZoneWidth = zone->PassangerSafetyZoneWidth = width;
    ParkingRowDetails *row = Row({{3e5, 3e5, 0}, 0.7}, {{0, 0}, {3, 0}});
    row->Sides[1].Enabled = 0;
    row->Sides[0].BayType = type;
    ASSERT_EQ(RecalcParkingRow(row), 1);
    ASSERT_EQ(Bays(row).size(), 1u);
    EXPECT_EQ(Polygons(row).size(), polygons) << width;
    for (ParkingPolygonDetails *p : Polygons(row)) EXPECT_EQ(Outline(p).size(), 4u);
    DropParkingRow(&row);
  }
}
