// The natural body height: the extent callback on hand-set primitives (circles, arcs through the
// vertical or not, polylines, the body filter), the body ids of units, and whole measurements of a
// tractor-semitrailer whose units carry side-elevation groups of their own.
#include "ReportPathFixture.h"

#include "clay/CLAY_MEMORY.h"
#include "db/DB_SHAPEGRP.h"
#include "db/DB_SHAPES.h"
#include "drv/DRV_SPINEVH.h"
#include "rpt/RPT_bodyheight.h"

#include <cmath>
#include <random>
#include <vector>

namespace {

// A spine vehicle block of the given unit body ids, for the filter alone.
struct IdVehicle {
  std::vector<unsigned char> block;
  explicit IdVehicle(std::initializer_list<int32_t> ids)
      : block(size_t(SpineVehicleSize(int32_t(ids.size()))), 0) {
    vehicle()->NumberOfSpines = int32_t(ids.size());
    int32_t i = 0;
    for (int32_t id : ids) SpineVehicleUnits(vehicle())[i++].BodyID = id;
  }
  SpineVehicle *vehicle() { return reinterpret_cast<SpineVehicle *>(block.data()); }
};

TEST(BodyHeight, UnitsOfIdZeroJoinTheNextBodyAndALastZeroIsItsOwn) {
  struct Case {
    std::initializer_list<int32_t> ids;
    std::vector<int32_t> want;
  } cases[] = {
      {{0, 5, 5, 0}, {5, 5, 5, -4}},
      {{7, 0, 8}, {7, 8, 8}},
      {{0}, {-1}},
  };
  for (const Case &c : cases) {
    IdVehicle v(c.ids);
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(UnitBodyID(v.vehicle(), int32_t(i)), c.want[i]) << i;
    EXPECT_EQ(UnitBodyID(v.vehicle(), int32_t(c.want.size())), 0);  // nothing beyond the last unit
    EXPECT_EQ(UnitBodyID(nullptr, 0), 0);
  }
}

TEST(BodyHeight, CallbackWidensByArcsCirclesAndPolylinesOfTheFilteredBody) {
  constexpr double h = 2.5, r = 0.75;
  DoFuncData context{};
  sPLine line;
  line.Add(0.0, 1.0, 0.0, 0.0, 0, nullptr);
  line.Add(4.0, -0.5, 0.0, 0.0, 0, nullptr);
  line.Add(8.0, 3.0, 0.0, 0.0, 0, nullptr);
  struct Case {
    const char *name;
    int32_t kind;
    double start, end;  // arc angles
    double highest, lowest;
    int32_t found;
  } cases[] = {
      {"circle", DOFUNC_Circle, 0, 0, h + r, h - r, 1},
      {"arc over the top", DOFUNC_Arc, 0.0, GEN_PI, h + r, h, 1},
      {"arc under the bottom", DOFUNC_Arc, GEN_PI, 0.0, h, h - r, 1},
      {"quarter arc, neither", DOFUNC_Arc, -0.5, 0.5, h + r * std::sin(0.5), h + r * std::sin(-0.5), 1},
      {"polyline", DOFUNC_Polyline, 0, 0, 3.0, -0.5, 1},
      {"text ignored", DOFUNC_Text, 0, 0, -1e32, 1e32, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    BodyHeightExtent r0;
    context.CallbackData = &r0;
    context.Kind = c.kind;
    context.ArcCentre = context.CircleCentre = sPoint{9.0, h, 0.0};
    context.ArcRadius = context.CircleRadius = r;
    context.ArcStartAngle = c.start;
    context.ArcEndAngle = c.end;
    context.Polyline = &line;
    EXPECT_EQ(BodyHeightExtentCallback(&context), 1);
    EXPECT_EQ(context.Kind, DOFUNC_None);
    EXPECT_NEAR(r0.Highest, c.highest, 1e-12);
    EXPECT_NEAR(r0.Lowest, c.lowest, 1e-12);
    EXPECT_EQ(r0.Found, c.found);
  }
  // The filter: units 1 and 2 (counted from 1) are body 3, unit 3 body 9.
  IdVehicle v({0, 3, 9});
  BodyHeightExtent filtered;
  filtered.BodyFilter = 9;
  filtered.Vehicle = v.vehicle();
  context.CallbackData = &filtered;
  for (int32_t unit : {1, 2}) {
    context.UnitNumber = unit;
    context.Kind = DOFUNC_Circle;
    BodyHeightExtentCallback(&context);
    EXPECT_EQ(context.Kind, DOFUNC_None);
  }
  EXPECT_EQ(filtered.Found, 0);
  context.UnitNumber = 3;
  context.Kind = DOFUNC_Circle;
  BodyHeightExtentCallback(&context);
  EXPECT_EQ(filtered.Found, 1);
  EXPECT_EQ(filtered.Highest, h + r);
  line.Drop();
}

// Random arcs, anticlockwise from start to end, at every start angle (whole turns either side of the
// usual range among them), sweep and radius, at and far from the origin: the extent is the highest and
// lowest of the arc's points, sampled finely along its sweep, and never beyond them.
TEST(BodyHeight, ArcExtentIsTheHighestAndLowestOfItsPoints) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  constexpr int kSamples = 20000;
  for (int trial = 0; trial < 400; ++trial) {
    const double far = trial % 3 == 0 ? 0.0 : (trial % 3 == 1 ? 2.0e6 : -7.5e5);
    const double r = std::pow(10.0, unit(rng) * 6.0 - 2.0);
    const sPoint centre{far + unit(rng), far - unit(rng), 0.0};
    const double start = (unit(rng) * 4.0 - 2.0) * GEN_TWO_PI;
    // A sweep short of a whole turn; some end exactly at the top or bottom of the circle.
    double sweep = (0.001 + 0.998 * unit(rng)) * GEN_TWO_PI;
    double end = start + sweep;
    if (trial % 7 == 0) end = GEN_HALF_PI, sweep = std::fmod(std::fmod(end - start, GEN_TWO_PI) + GEN_TWO_PI, GEN_TWO_PI);
    if (trial % 7 == 1) end = -GEN_HALF_PI, sweep = std::fmod(std::fmod(end - start, GEN_TWO_PI) + GEN_TWO_PI, GEN_TWO_PI);
    SCOPED_TRACE(::testing::Message() << "trial " << trial << " start " << start << " sweep " << sweep << " r " << r);
    double high = -1e300, low = 1e300;
    for (int k = 0; k <= kSamples; ++k) {
      const double y = centre.y + r * std::sin(start + sweep * k / kSamples);
      high = std::max(high, y);
      low = std::min(low, y);
    }
    DoFuncData context{};
    BodyHeightExtent got;
    context.CallbackData = &got;
    context.Kind = DOFUNC_Arc;
    context.ArcCentre = centre;
    context.ArcRadius = r;
    context.ArcStartAngle = start;
    context.ArcEndAngle = end;
    ASSERT_EQ(BodyHeightExtentCallback(&context), 1);
    ASSERT_EQ(got.Found, 1);
    // The samples fall short of a true top by at most r (1 - cos(half a sample step)).
    const double step = GEN_TWO_PI / kSamples, slack = r * (1.0 - std::cos(step)) + 1e-12 * (std::fabs(far) + r);
    EXPECT_NEAR(got.Highest, high, slack);
    EXPECT_NEAR(got.Lowest, low, slack);
    EXPECT_GE(got.Highest, high - 1e-12 * (std::fabs(far) + r));
    EXPECT_LE(got.Lowest, low + 1e-12 * (std::fabs(far) + r));
  }
}

class BodyHeightPath : public ReportPathTest {
 protected:
  // Hangs a side-elevation group holding one rectangle of length x height (library units) on the library
  // unit of spine unit index.
  void AddElevation(TestVehicle &t, PathHeader *path, int32_t index, int32_t length, int32_t height) {
    SpineUnit &u = SpineVehicleUnits(path->SpineVehicle)[index];
    ObjectMapEntry *group = HangRow(t, u.UnitOMID, GetDefaultShapeGroup(t.library, -4), 0, 0);
    ASSERT_NE(group, nullptr);
    Shape *box = CreateShape(t.library);
    ASSERT_NE(box, nullptr);
    box->General.TypeID = -41;
    box->Dim1 = length;
    box->Dim2 = height;
    ASSERT_NE(HangRow(t, group->General.ID, box, 0, 0), nullptr);
  }
};

TEST_F(BodyHeightPath, EachBodyIsMeasuredAloneAndTheWholeVehicleWaitsForTheProfileView) {
  TestVehicle t = MakeTractorSemitrailer();
  PathHeader *path = MakeRunPath(t, kPlacements[0], {{0, 2}}, 1.0);
  double highest = -7.0, lowest = -7.0;
  // No elevation groups: 0 and 0.
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(path, 1, &highest, &lowest), 1);
  EXPECT_EQ(highest, 0.0);
  EXPECT_EQ(lowest, 0.0);

  SpineUnit *units = SpineVehicleUnits(path->SpineVehicle);
  ASSERT_EQ(path->SpineVehicle->NumberOfSpines, 2);
  units[0].BodyID = 1;
  units[1].BodyID = 2;
  AddElevation(t, path, 0, 3000000, 1000000);   // a 1 m tall tractor box
  AddElevation(t, path, 1, 12000000, 2500000);  // a 2.5 m tall trailer box
  double h1, l1, h2, l2, h5, l5;
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(path, 1, &h1, &l1), 1);
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(path, 2, &h2, &l2), 1);
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(path, 5, &h5, &l5), 1);  // beyond: the last body
  EXPECT_NEAR(h1 - l1, 1.0, 1e-9);
  EXPECT_NEAR(h2 - l2, 2.5, 1e-9);
  EXPECT_EQ(h5, h2);
  EXPECT_EQ(l5, l2);

  // The whole vehicle in the profile-view pose: standing level, its last body as measured alone.
  highest = lowest = -7.0;
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(path, 0, &highest, &lowest), 1);
  EXPECT_NEAR(highest, h2, 1e-9);
  EXPECT_NEAR(lowest, l2, 1e-9);
  EXPECT_EQ(CaluclateSpineVehiclesNuturalBodyHeight(nullptr, 1, &highest, &lowest), -1);
}

}  // namespace
