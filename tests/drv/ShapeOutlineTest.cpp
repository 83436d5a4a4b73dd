// Outline elements of library shapes: point orders, curved ends, mirrored wing mirrors, aircraft noses.
#include "DrvFixture.h"

#include "db/DB_SHAPES.h"
#include "drv/DRV_OUTLINE.h"

#include <cmath>
#include <vector>

namespace {

using ShapeOutlineTest = DrvTest;
constexpr double kTol = 1e-9;

// The cast from context is unchecked, so the caller must pass the address of a vector of exactly
// this element type.
int32_t Collect(const ShapeOutlineElement &e, void *context) {
  static_cast<std::vector<ShapeOutlineElement> *>(context)->push_back(e);
  return 1;
}

// The elements of the car's body shape after set, placed at origin, in metres.
std::vector<ShapeOutlineElement> Elements(TestVehicle &t, const sPoint &origin, void (*set)(Shape &),
                                          int32_t *status = nullptr) {
  // The row is edited in place, so a field set here keeps its value for later calls on the same
  // vehicle.
  Shape *s = t.RowOf<Shape>(t.shapes[0]);
  set(*s);
  std::vector<ShapeOutlineElement> out;
  int32_t r = ForEachShapeOutlineElement(t.library, nullptr, t.Entry(t.shapes[0]), origin, kMetresPerLibraryUnit,
                                         Collect, &out);
  // With the default null status the result is dropped, and a failed walk shows only in the
  // elements collected.
  if (status) *status = r;
  return out;
}

TEST_F(ShapeOutlineTest, RectangleWithSquareEnds) {
  TestVehicle t = MakeCar();
  for (sPoint O : {sPoint{0.0, 0.0, 0.0}, sPoint{-250000.0, 1.2e6, 0.0}}) {
    auto e = Elements(t, O, [](Shape &s) {
      s.General.TypeID = -41;
      // Library lengths are in micrometres: 10000000 is 10 m along x, and 4000000 is 4 m across,
      // or 2 m either side of the axis.
      s.Dim1 = 10000000;
      s.Dim2 = 4000000;
    });
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(e[0].Kind, OUTLINE_CHAIN);
    // The chain starts at a front corner and takes in the middle of each square end; the seventh
    // point repeats the first although Closed is also set.
    const double expected[7][2] = {{0, 2}, {0, 0}, {0, -2}, {10, -2}, {10, 0}, {10, 2}, {0, 2}};
    ASSERT_EQ(e[0].Count, 7);
    EXPECT_EQ(e[0].Closed, 1);
    for (int32_t i = 0; i < 7; ++i) {
      // The tolerance grows to 1e-3 m because the second origin has y at 1.2e6, where neighbouring
      // doubles are already about 2.3e-10 apart.
      EXPECT_NEAR(e[0].Points[i].x, O.x + expected[i][0], kTol * 1e6) << i;
      EXPECT_NEAR(e[0].Points[i].y, O.y + expected[i][1], kTol * 1e6) << i;
    }
  }
}

TEST_F(ShapeOutlineTest, EndRadiusAboveTheHalfWidth) {
  TestVehicle t = MakeCar();
  const sPoint O{3.0, -7.0, 0.0};
  auto e = Elements(t, O, [](Shape &s) {
    s.General.TypeID = -41;
    s.Dim1 = 10000000;
    s.Dim2 = 4000000;
    s.Dim3 = 3000000;  // front end radius
    s.Dim4 = 3000000;  // front corner radius, above the half-width: taken as 0
  });
  ASSERT_EQ(e.size(), 1u);
  const ShapeOutlineElement &c = e[0];
  // Corner point, 11 arc points, corner point, then the square rear end.
  ASSERT_EQ(c.Count, 1 + 11 + 1 + 3 + 1);
  // The end arc's centre lies on the axis 3 m behind the nose. At half-width 2 the arc is sqrt(9 -
  // 4) = 2.236 m ahead of that centre, so the corner sits about 0.764 m behind the nose.
  const double ex = O.x + 3.0 - std::sqrt(5.0);
  EXPECT_NEAR(c.Points[0].x, ex, kTol);
  EXPECT_NEAR(c.Points[0].y, O.y + 2.0, kTol);
  for (int32_t i = 1; i <= 11; ++i)
    EXPECT_NEAR(std::hypot(c.Points[i].x - (O.x + 3.0), c.Points[i].y - O.y), 3.0, kTol) << "on the end arc " << i;
  // A corner radius of 0 leaves no arc between corner and end, so the arc's first point coincides
  // with the corner point.
  EXPECT_NEAR(c.Points[1].x, ex, kTol);
  EXPECT_NEAR(c.Points[1].y, O.y + 2.0, kTol);
  EXPECT_NEAR(c.Points[6].x, O.x, kTol) << "the arc's middle is the nose";
  EXPECT_NEAR(c.Points[11].x, ex, kTol);
  EXPECT_NEAR(c.Points[11].y, O.y - 2.0, kTol);
}

TEST_F(ShapeOutlineTest, EndFilletRuleWithoutNaN) {
  struct Case {
    double w, R, r, d;
  };
  // Each row holds half-width, end radius, corner radius and the expected depth d. In the second
  // row the corner radius 3 exceeds the half-width 2 and counts as 0, which leaves the end arc's
  // depth of 0.764.
  const Case cases[] = {
      {2.0, 0.0, 0.0, 0.0},
      {2.0, 3.0, 3.0, 3.0 - std::sqrt(5.0)},
      {2.0, 1.0, 2.0, 2.0},  // r = w: the branch of an end radius below the corner's
      {2.0, 0.0, 0.5, 0.5},
  };
  for (const Case &c : cases) {
    EndFillet f = EndFilletRule(c.w, c.R, c.r);
    // The table has no expected t or h, so this is their only check. In the third row a root of R
    // * R - w * w would be taken of 1 - 4 = -3.
    EXPECT_TRUE(std::isfinite(f.d) && std::isfinite(f.t) && std::isfinite(f.h));
    EXPECT_NEAR(f.d, c.d, kTol) << c.w << " " << c.R << " " << c.r;
  }
}

TEST_F(ShapeOutlineTest, WingMirrorWithItsMirroredCopy) {
  TestVehicle t = MakeCar();
  ObjectMapEntry *entry = t.Entry(t.shapes[0]);
  // These are the 1.0 m and 0.9 m of O in library units; the two must be changed together.
  entry->DistanceX = 1000000;
  entry->DistanceY = 900000;
  const sPoint O{1.0, 0.9, 0.0};
  auto e = Elements(t, O, [](Shape &s) {
    s.General.TypeID = -61;
    s.Dim1 = 200000;
    s.Dim2 = 300000;
    s.Flags = 1;
  });
  ASSERT_EQ(e.size(), 2u);
  ASSERT_EQ(e[0].Count, 5);
  ASSERT_EQ(e[1].Count, 5);
  EXPECT_NEAR(e[0].Points[0].x, 1.0, kTol);
  EXPECT_NEAR(e[0].Points[0].y, 0.9 - 0.15, kTol);
  EXPECT_NEAR(e[0].Points[2].x, 1.2, kTol);
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(e[1].Points[i].x, e[0].Points[i].x, kTol);
    // Comparing by index shows that the copy is shifted, not reflected: point 0 goes from y 0.75
    // to -1.05, so both rectangles run in the same direction.
    EXPECT_NEAR(e[1].Points[i].y, e[0].Points[i].y - 2 * 0.9, kTol) << "the same rectangle at the negated y";
  }
}

TEST_F(ShapeOutlineTest, AircraftNoseAndUnsupportedTypes) {
  AircraftNose nose{};
  ASSERT_EQ(AircraftNoseArc(3.95, 37.57 * 0.15, &nose), 1);
  // The iteration settles: the depth is that of the arc through the nose's end points.
  EXPECT_NEAR(nose.R - nose.R * std::cos(std::fabs(nose.a)), nose.d, 1e-8);
  EXPECT_NEAR(nose.R * std::sin(nose.a), nose.c, kTol);
  EXPECT_EQ(AircraftNoseArc(3.95, 0.0, &nose), 0) << "a zero angle forms no arc";

  TestVehicle t = MakeAircraftTug();
  const sPoint O{0.0, 0.0, 0.0};
  std::vector<ShapeOutlineElement> e;
  ASSERT_EQ(ForEachShapeOutlineElement(t.library, nullptr, t.Entry(t.shapes[1]), O, kMetresPerLibraryUnit, Collect, &e), 1);
  // Fuselage (with its nose arc for the geometry), two wings, two tail planes.
  int32_t chains = 0, arcs = 0;
  for (const ShapeOutlineElement &x : e) {
    chains += x.Kind == OUTLINE_CHAIN;
    // A nose arc without GeometryOnly would go uncounted and fail the check below.
    arcs += x.Kind == OUTLINE_ARC && x.GeometryOnly;
  }
  EXPECT_EQ(chains, 5);
  EXPECT_EQ(arcs, 1);
  ASSERT_EQ(e.back().Kind, OUTLINE_CHAIN);
  EXPECT_EQ(e[1].Count, 17 + 1) << "the fuselage, closed";
  EXPECT_NEAR(e[1].Points[5].x, 0.0, kTol) << "the nose arc's middle is the tip";
  EXPECT_NEAR(e[1].Points[5].y, 0.0, kTol);

  TestVehicle car = MakeCar();
  int32_t status = 0;
  EXPECT_TRUE(Elements(car, O, [](Shape &s) { s.General.TypeID = -60; }, &status).empty());
  // Both types give an empty list, so only the status tells an unsupported type from one with
  // nothing to draw.
  EXPECT_EQ(status, kOutlineUnsupported);
  EXPECT_TRUE(Elements(car, O, [](Shape &s) { s.General.TypeID = -52; }, &status).empty());
  EXPECT_EQ(status, 1) << "stretch lines give nothing";
}

}  // namespace
