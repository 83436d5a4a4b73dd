// Plan extents of a spine unit (body box, plan dimensions, overall box), the arc extents they rest on,
// and the effective axle of an axle set.
#include "DrvFixture.h"

#include "db/DB_SHAPES.h"
#include "drv/DRV_DWGCODE.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

using UnitExtentsTest = DrvTest;
// Library sizes are whole numbers, so a length of 4000000 times this factor is 4.0 m. The tests
// that fill a unit by hand pass it to CalculateUnitExtents themselves.
constexpr double f = kMetresPerLibraryUnit;
constexpr double kTol = 1e-9;
constexpr double kDeg = GEN_PI / 180.0;

// A zeroed spine unit of no library unit.
std::unique_ptr<SpineUnit> HandUnit() { return std::make_unique<SpineUnit>(); }

// Appends an axle to the front or rear set. The count is raised before it is used as the index, so
// the first axle lands in slot 1 and slot 0 stays untouched. The returned reference lets a test
// turn the axle into a bogie or change its flags later.
SpineAxle &AddAxle(SpineUnit &u, bool front, double x, double diameter, int32_t type = -23) {
  SpineAxle &a = front ? u.FrontAxles[++u.TotalAxlesFront] : u.RearAxles[++u.TotalAxlesRear];
  a.Offset.x = x;
  a.TyreDiameter = diameter;
  a.TyreWidth = 0.3;
  a.TotalWheels = 2;
  a.Type = type;
  return a;
}

TEST_F(UnitExtentsTest, ArcExtentsMatchADenselySampledArc) {
  UnitExtentsBox small;
  // The arc runs anticlockwise from its first angle to its second, here 20 degrees through angle
  // 0. Both ends lie at x = cos 10 = 0.985, so a maximum of 1.0 shows that the crossed axis point
  // counts. A minimum of 0.985 shows that neither the centre nor a new box's starting values do.
  AddArcExtents(&small, sPoint{0, 0, 0}, 1.0, 350 * kDeg, 10 * kDeg);
  EXPECT_NEAR(small.maxX, 1.0, kTol) << "the arc passes angle 0";
  EXPECT_NEAR(small.minX, std::cos(10 * kDeg), kTol);
  EXPECT_NEAR(small.maxY, std::sin(10 * kDeg), kTol);
  EXPECT_NEAR(small.minY, -std::sin(10 * kDeg), kTol);

  // The fixed seed repeats the same 500 arcs on every run, so the index in a failure message
  // identifies the arc.
  std::mt19937 random(44);
  std::uniform_real_distribution<double> angle(-2 * GEN_PI, 2 * GEN_PI), far(-1e6, 1e6), radius(0.01, 500.0);
  for (int i = 0; i < 500; ++i) {
    const sPoint c{far(random), far(random), 0};
    const double r = radius(random), a = angle(random), b = angle(random);
    UnitExtentsBox box;
    AddArcExtents(&box, c, r, a, b);
    // Reference: the arc walked anticlockwise from a to b in small steps.
    double sweep = std::fmod(b - a, 2 * GEN_PI);
    // fmod keeps the sign of b - a, so a negative remainder needs one full turn added to become
    // the anticlockwise sweep: from 350 to 10 degrees gives -340, then 20.
    if (sweep < 0) sweep += 2 * GEN_PI;
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    const int steps = 20000;
    for (int k = 0; k <= steps; ++k) {
      const double t = a + sweep * k / steps;
      minX = std::min(minX, c.x + r * std::cos(t));
      maxX = std::max(maxX, c.x + r * std::cos(t));
      minY = std::min(minY, c.y + r * std::sin(t));
      maxY = std::max(maxY, c.y + r * std::sin(t));
    }
    // Samples can miss the true extreme by half a step. At most that is 2 pi / 40000 = 1.6e-4 rad,
    // an error of about 1.2e-8 r, well within the first term. The second term covers rounding at
    // centres up to 1e6 from the origin.
    const double tol = r * 1e-6 + 1e-6;
    EXPECT_NEAR(box.minX, minX, tol) << i;
    EXPECT_NEAR(box.maxX, maxX, tol) << i;
    EXPECT_NEAR(box.minY, minY, tol) << i;
    EXPECT_NEAR(box.maxY, maxY, tol) << i;
  }
}

TEST_F(UnitExtentsTest, ARectangleBodyGivesItsLengthAndWidth) {
  TestVehicle t = MakeRigidTruck();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 1, &b.v), 1);
  const SpineUnit &u = b[0];
  EXPECT_NEAR(u.BodyLength, 10.0, kTol);
  EXPECT_NEAR(u.BodyWidth, 2.5, kTol);
  EXPECT_NEAR(u.BodyMinX, -1.4, kTol);
  EXPECT_NEAR(u.BodyMaxY, 1.25, kTol);
  EXPECT_NEAR(u.FrontOverhang, 1.4, kTol);
  EXPECT_NEAR(u.WheelBase, 5.5, kTol) << "to the rear group's first axle";
  // The body ends at -1.4 + 10.0 = 8.6, and the overhang is what lies behind the wheel base point:
  // 3.1.
  EXPECT_NEAR(u.RearOverhang, 8.6 - 5.5, kTol);
  EXPECT_NEAR(u.AxleCenterLine, 0.5, kTol);
  EXPECT_NEAR(u.OverallLength, 10.0, kTol);
}

TEST_F(UnitExtentsTest, AUnitWithoutAxlesTakesItsRearCouplingAsWheelBase) {
  TestVehicle t = MakeTram();
  // Unit B's body group starts 0.5 m ahead of its front coupling.
  for (int32_t id = t.units[1] + 1; id <= t.shapes[1]; ++id)
    if (ObjectMapEntry *e = t.Entry(id); e && e->ObjectStructID == STRUCTID_ShapeGroup) e->DistanceX = -500000;
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 0, &b.v), 1);
  const SpineUnit &u = b[1];
  EXPECT_EQ(u.AxleCenterLine, 0.0);
  EXPECT_NEAR(u.BodyMinX, -0.5, kTol);
  EXPECT_NEAR(u.FrontOverhang, 0.5, kTol);
  EXPECT_NEAR(u.WheelBase, 6.0, kTol);
  // The body ends at 5.5, short of the point 6.0 that the wheel base reaches, so the overhang is
  // -0.5 and is not cut off at 0.
  EXPECT_NEAR(u.RearOverhang, 5.5 - 6.0, kTol);
}

TEST_F(UnitExtentsTest, TyresBogiesAndTheRearCouplingExtendTheOverallBox) {
  auto u = HandUnit();
  AddAxle(*u, true, 1.0, 1.0);
  SpineAxle &bogie = AddAxle(*u, false, 4.0, 1.0, -30);
  bogie.TotalBogieAxles = 3;
  bogie.BogieAxleSpacing = 1.2;
  ASSERT_EQ(CalculateUnitExtents(nullptr, u.get(), f), 1);
  // The front tyre reaches forwards only to 1.0 - 0.5 = 0.5, so the 0 comes from the datum and not
  // from a tyre.
  EXPECT_EQ(u->OverallMinX, 0.0) << "the datum stays inside";
  // A rear bogie's further axles lie behind its offset: two spacings and half a tyre give 6.9.
  EXPECT_NEAR(u->OverallMaxX, 4.0 + 2 * 1.2 + 0.5, kTol);
  // The wheel base runs between the axle offsets, 4.0 - 1.0, and takes no account of the bogie's
  // further axles.
  EXPECT_NEAR(u->WheelBase, 3.0, kTol);
  EXPECT_EQ(u->RearOverhang, 0.0) << "no body";

  u->PhysicalRearCoupling = 1;
  u->RearCouplingOffset = 5.0;
  // The drawbar ends at 5.0 + 3.0 = 8.0, beyond the rear bogie's 6.9, so it now decides the
  // maximum.
  u->RearCouplingLength = 3.0;
  SpineAxle &front = u->FrontAxles[1];
  front.Type = -30;
  front.TotalBogieAxles = 2;
  front.BogieAxleSpacing = 1.5;
  CalculateUnitExtents(nullptr, u.get(), f);
  EXPECT_NEAR(u->OverallMaxX, 8.0, kTol) << "the end of the rear drawbar";
  // Two bogie axles are one spacing apart, which gives -1.0. This lies ahead of the datum, so the
  // minimum is no longer 0.
  EXPECT_NEAR(u->OverallMinX, 1.0 - 1.5 - 0.5, kTol) << "a front bogie reaches forwards";
  EXPECT_NEAR(u->OverallLength, u->OverallMaxX - u->OverallMinX, kTol);

  auto none = HandUnit();
  none->PhysicalRearCoupling = 1;
  none->RearCouplingOffset = 2.5;
  CalculateUnitExtents(nullptr, none.get(), f);
  EXPECT_EQ(none->AxleCenterLine, 0.0);
  EXPECT_NEAR(none->WheelBase, 2.5, kTol);
  EXPECT_EQ(none->FrontOverhang, 0.0);
  EXPECT_EQ(CalculateUnitExtents(nullptr, nullptr, f), -1);
}

TEST_F(UnitExtentsTest, ShapeTypesExtendTheBodyBox) {
  struct Case {
    const char *what;
    // Lengths are in library units and angles in thousandths of a degree, while the expected box
    // below is in metres.
    int32_t type, dim1, dim2, dim3, dim4, feature;
    double minX, maxX, minY, maxY;
  };
  // The car's body group lies 0.9 m ahead of its front axle (the datum).
  const double o = -0.9;
  // A circle is centred on the group's origin, while a rectangle starts there and runs rearwards,
  // or forwards with feature -62. The fan spreads its 90 degrees evenly about the x axis, so it
  // reaches 3 sin 45 = 2.12 to each side; the arc starts on the axis and lies on one side only.
  const Case cases[] = {
      {"rectangle", -41, 4000000, 2000000, 0, 0, 0, o, o + 4.0, -1.0, 1.0},
      {"rectangle placed from its far end", -41, 4000000, 2000000, 0, 0, -62, o - 4.0, o, -1.0, 1.0},
      {"circle", -43, 1000000, 0, 0, 0, 0, o - 1.0, o + 1.0, -1.0, 1.0},
      {"quarter arc", -44, 0, 90000, 2000000, 0, 0, o, o + 2.0, 0.0, 2.0},
      {"fan of no width", -45, 0, 0, 90000, 3000000, 0, o, o + 3.0, -3.0 * std::sin(45 * kDeg), 3.0 * std::sin(45 * kDeg)},
  };
  for (const Case &c : cases) {
    // Each case takes a new car, so a feature or size set for one shape can't carry over to the
    // next. The edits must come before Build, which works out the extents.
    TestVehicle t = MakeCar();
    auto *s = t.RowOf<Shape>(t.shapes[0]);
    s->General.TypeID = c.type;
    s->Dim1 = c.dim1;
    s->Dim2 = c.dim2;
    s->Dim3 = c.dim3;
    s->Dim4 = c.dim4;
    t.Entry(t.shapes[0])->MyFeatureID = c.feature;
    BuiltVehicle b;
    ASSERT_EQ(Build(t, 1, &b.v), 1) << c.what;
    EXPECT_NEAR(b[0].BodyMinX, c.minX, kTol) << c.what;
    EXPECT_NEAR(b[0].BodyMaxX, c.maxX, kTol) << c.what;
    EXPECT_NEAR(b[0].BodyMinY, c.minY, kTol) << c.what;
    EXPECT_NEAR(b[0].BodyMaxY, c.maxY, kTol) << c.what;
  }
}

TEST_F(UnitExtentsTest, EffectiveAxleOfAnAxleSet) {
  auto u = HandUnit();
  u->AxleTypeRear = -23;
  SpineAxle &near = AddAxle(*u, false, 1.0, 1.0);
  SpineAxle &farAxle = AddAxle(*u, false, 3.0, 1.0);
  near.FrictionFactor = farAxle.FrictionFactor = 1.0;
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), 2.0, kTol) << "equal weights";
  // A self-steering axle weighs with its friction only in a direction whose flag is set.
  farAxle.Flags = 1 | 8;
  farAxle.FrictionFactor = 0.5;
  // The weights are 1 and 0.5, so the mean moves towards the near axle: 2.5 / 1.5 = 1.67. Flag 8
  // acts when the third argument is 0 and flag 16 when it is 1; in the other direction the axle
  // keeps its full weight.
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), (1.0 + 3.0 * 0.5) / 1.5, kTol);
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 1, 0), 2.0, kTol);
  farAxle.Flags = 1 | 16;
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), 2.0, kTol);
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 1, 0), (1.0 + 3.0 * 0.5) / 1.5, kTol);
  // Lifted axles weigh nothing; a fully lifted set answers 0.
  farAxle.Flags = 4;
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), 1.0, kTol);
  near.Flags = 4;
  EXPECT_EQ(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), 0.0);
  // A Bogie set answers its outermost axle unless always is asked.
  u->AxleTypeFront = -22;
  u->MinFrontAxleOffset = -0.7;
  u->AxleTypeRear = -22;
  u->MaxRearAxleOffset = 3.0;
  // These answers come straight from the stored offsets: the front set has no axles here, and both
  // rear axles are still lifted.
  EXPECT_EQ(CalcEffectiveAxleOffset(u.get(), 1, 0, 0), -0.7);
  EXPECT_EQ(CalcEffectiveAxleOffset(u.get(), 0, 0, 0), 3.0);
  // The lifts must be cleared first, or the weighted mean asked for next would have no weight and
  // answer 0. The far axle's friction is still 0.5, but without a steering flag it has no effect,
  // so the mean is 2.0 again.
  near.Flags = farAxle.Flags = 0;
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 1), 2.0, kTol);
  // Pendel axles weigh by their sub-axles.
  near.Type = farAxle.Type = -31;
  near.TotalSubaxles = 1;
  farAxle.TotalSubaxles = 3;
  // Weights of 1 and 3 sub-axles give 10 / 4 = 2.5.
  EXPECT_NEAR(CalcEffectiveAxleOffset(u.get(), 0, 0, 1), (1.0 + 3.0 * 3) / 4.0, kTol);
  EXPECT_EQ(CalcEffectiveAxleOffset(nullptr, 0, 0, 1), 0.0);
}

}  // namespace
