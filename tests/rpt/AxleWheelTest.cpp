// Axles and wheels: the wheel symbols by mode and category, wheel placement across an axle, pendel
// sub-axles, locked axles, elevation wheel circles and the fallback body line, on test vehicles.
#include "OutlineFixture.h"

#include "drv/DRV_CUTIN.h"

#include <set>

namespace {

using AxleWheelTest = OutlineTest;
constexpr double kTol = 1e-9;

SpineAxle Axle(double D, double B, int32_t wheels, double track) {
  SpineAxle a{};
  a.TyreDiameter = D;
  a.TyreWidth = B;
  a.TotalWheels = wheels;
  a.Track = track;
  return a;
}

TEST_F(AxleWheelTest, WheelSymbolsByModeAndCategory) {
  const SpineAxle a = Axle(1.0, 0.3, 4, 2.0);
  struct Case {
    int32_t wheelMode, category;
    double y;
    int32_t records, points, modeFlag;
  };
  const Case cases[] = {
      {-22, -4, 0.8, 1, 5, 0},    // plain closed tyre
      {-22, -1, 0.8, 1, 5, 0},    // rail wheel, offset across
      {0, -2, 0.8, 1, 15, 0},     // generic tyred wheel with tread lines
      {0, -1, 0.8, 1, 9, 0},      // flanged rail wheel
      {0, -3, 0.8, 1, 5, 0},      // truck
      {0, -5, 0.8, 1, 5, 0},      // aircraft
      {-11, -4, 0.8, 1, 2, 0},    // outer tyre edge only
      {-11, -4, 0.0, 2, 2, 0},    // a centre wheel: both edges
      {-12, -4, 0.8, 1, 1, 1},    // one marker
      {-10, -4, 0.8, 1, 1, 1},
      {-10, -4, 0.0, 2, 1, 1},
      {-31, -4, 0.8, 2, 1, 1},    // repeated for the further pair of the four wheels
  };
  for (const Case &c : cases) {
    ShapeOutlines *f = NewShapeOutlines();
    ASSERT_EQ(AddWheelOutlines(0, 2.0, c.y, 7, nullptr, 3, &a, 1, -22, c.category, f, c.wheelMode, 1), c.records)
        << c.wheelMode << " " << c.category;
    for (ShapePolyLine *p : PolyLines(f)) {
      EXPECT_EQ(p->VertexCount, c.points) << c.wheelMode << " " << c.category;
      EXPECT_EQ(p->Head.ModeFlag, c.modeFlag ? 1 : 7);
      EXPECT_EQ(p->Head.AxleIndex, 3);
    }
    ReleaseShapeOutline(&f);
  }
  // The plain tyre and the rail tyre, point by point.
  ShapeOutlines *f = NewShapeOutlines();
  AddWheelOutlines(0, 2.0, 0.8, 0, nullptr, -1, &a, 1, -22, -4, f, -22, 1);
  AddWheelOutlines(0, 2.0, 0.8, 0, nullptr, -1, &a, 1, -22, -1, f, -22, -1);
  auto tyre = Points(PolyLines(f)[0]), rail = Points(PolyLines(f)[1]);
  const std::vector<XYPoint> plain{{2.5, 0.95}, {2.5, 0.65}, {1.5, 0.65}, {1.5, 0.95}, {2.5, 0.95}};
  const std::vector<XYPoint> flanged{{2.5, 0.8 - 0.216}, {2.5, 0.8 + 0.084}, {1.5, 0.8 + 0.084}, {1.5, 0.8 - 0.216},
                                     {2.5, 0.8 - 0.216}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(tyre[i].x, plain[i].x, kTol);
    EXPECT_NEAR(tyre[i].y, plain[i].y, kTol);
    EXPECT_NEAR(rail[i].x, flanged[i].x, kTol);
    EXPECT_NEAR(rail[i].y, flanged[i].y, kTol);
  }
  EXPECT_NEAR(ShoelaceArea(tyre), -0.3, kTol) << "a D x B tyre";
  ReleaseShapeOutline(&f);
}

// Wheels across an axle: every wheel inside the track, mirror images on the two halves, only the
// outer wheels for modes -10 and -31, and no axle index on locked or fixed axles.
TEST_F(AxleWheelTest, WheelsAcrossAnAxle) {
  struct Case {
    int32_t groupType, placement, wheels, wheelMode;
    uint32_t flags;
    int32_t expectedWheels, wheelAxleIndex;
  };
  const Case cases[] = {
      {-21, -41, 2, 0, 0, 2, 4},      // Ackerman stub axles
      {-21, -41, 2, 0, 2 | 8 | 16, 2, -1},
      {-23, -41, 4, 0, 0, 4, -1},     // fixed: never turns
      {-23, -41, 4, 0, 1, 4, 4},      // unless self-steering
      {-22, -41, 4, -22, 0, 4, 4},    // bogie: from the set's pivot
      {-22, -42, 6, -10, 0, 2, 4},    // only the outer wheels
      {-29, -46, 4, -31, 0, 4, -1},   // two markers for each outer wheel
      {-33, -43, 2, 0, 0, 2, 4},
  };
  for (const Case &c : cases) {
    ShapeOutlines *f = NewShapeOutlines();
    SpineAxle a = Axle(1.0, 0.3, c.wheels, 2.4);
    a.Offset.x = 5.0;
    a.WheelPlacement = c.placement;
    a.WheelSpacing = 0.35;
    a.StubAxleLength = 0.1;
    a.Flags = c.flags;
    ASSERT_GE(AddAxleOutlines(1, 4, 0, &a, c.groupType, -4, 4.5, 0.0, f, c.wheelMode, 0, 1, 1.0), 1);
    auto p = PolyLines(f);
    std::vector<double> centres;
    for (ShapePolyLine *w : p) {
      EXPECT_EQ(w->Head.AxleIndex, c.wheelAxleIndex) << c.groupType;
      if (w->VertexCount < 5) continue;  // markers
      // The tyre's centre in unit coordinates: its base point plus the middle of its box.
      auto q = Points(w);
      const XYPoint base = FromPolar(w->Head.BasePoint);
      centres.push_back(base.y + (q[0].y + q[1].y) / 2.0);
      EXPECT_NEAR(base.x + (q[0].x + q[2].x) / 2.0, 5.0, kTol) << "on the axle's x";
    }
    if (c.wheelMode == 0 || c.wheelMode == -22) {
      ASSERT_EQ(int32_t(centres.size()), c.expectedWheels) << c.groupType;
      std::multiset<double> left, right;
      for (double y : centres) {
        EXPECT_LE(std::fabs(y), 1.2 + 0.3 + 0.1 + kTol) << c.groupType;  // within a tyre and a stub of the track
        (y > 0 ? left : right).insert(std::round(std::fabs(y) * 1e9));
      }
      EXPECT_EQ(left, right) << "the two halves mirror each other, type " << c.groupType;
    } else {
      EXPECT_EQ(int32_t(p.size()), c.expectedWheels) << c.wheelMode;
    }
    ReleaseShapeOutline(&f);
  }
}

TEST_F(AxleWheelTest, PendelSubAxlesAndLockedAxles) {
  SpineAxle a = Axle(0.8, 0.25, 4, 3.0);
  a.Type = -31;
  a.Offset.x = 7.0;
  a.TotalSubaxles = 3;
  a.SubaxleSpacing[1] = 1.1;
  a.SubaxleSpacing[2] = 0.9;
  a.Flags = 2 | 8 | 16;
  ASSERT_GE(AddAxleOutlines(0, 2, 0, &a, -31, -3, 0.0, 0.0, o, 0, 1, 0, 3.0), 1);
  auto p = PolyLines(o);
  ASSERT_EQ(p.size(), 1u + 3u * 2u) << "the axle line, then per sub-axle its line and its diamond";
  const double T = GetEffectiveSpineAxleTrack(&a) / 2.0;
  const double expectedY[3] = {T, T - 1.1, T - 2.0};
  for (int32_t k = 0; k < 3; ++k) {
    ShapePolyLine *line = p[size_t(1 + 2 * k)], *diamond = p[size_t(2 + 2 * k)];
    const XYPoint c = FromPolar(line->Head.BasePoint);
    EXPECT_NEAR(c.x, 7.0, kTol);
    EXPECT_NEAR(c.y, expectedY[k], kTol) << k;
    EXPECT_EQ(line->Head.AxleIndex, -1) << "locked: 2, 8 and 16 all set";
    EXPECT_EQ(diamond->Head.AxleIndex, 2);
    EXPECT_NEAR(Points(diamond)[0].y, 0.3, kTol) << "a tenth of the symbol size";
  }
  // Its wheels: four per sub-axle about the sub-axle's centre, or two with mode -10.
  ShapeOutlines *f = NewShapeOutlines();
  a.Flags = 0;
  AddAxleOutlines(0, 2, 0, &a, -31, -3, 0.0, 0.0, f, 0, 0, 1, 3.0);
  EXPECT_EQ(PolyLines(f).size(), 12u);
  EXPECT_EQ(PolyLines(f)[0]->Head.AxleIndex, 2);
  EXPECT_NEAR((Points(PolyLines(f)[0])[0].y + Points(PolyLines(f)[0])[1].y) / 2, 1.5 - 0.125, kTol);
  ReleaseShapeOutline(&f);
  f = NewShapeOutlines();
  AddAxleOutlines(0, 2, 0, &a, -31, -3, 0.0, 0.0, f, -10, 0, 1, 3.0);
  EXPECT_EQ(PolyLines(f).size(), 6u);
  ReleaseShapeOutline(&f);
}

// Every axle of the test vehicles through the generator: finite points, wheels within the unit's
// reach, one tyre per wheel.
TEST_F(AxleWheelTest, TestVehiclesAxlesAndWheels) {
  TestVehicle (*makers[])() = {MakeCar, [] { return MakeRigidTruck(); }, MakeBus, MakeTractorSemitrailer,
                               [] { return MakeDrawbarCombination(-32); }, MakeTram, MakeAircraftTug};
  for (auto make : makers) {
    TestVehicle t = make();
    BuiltVehicle b;
    ASSERT_EQ(Build(t, 0, &b.v), 1);
    for (int32_t u = 0; u < b.v->NumberOfSpines; ++u) {
      SpineUnit &unit = b[u];
      for (int32_t front : {1, 0}) {
        const int32_t count = front ? unit.TotalAxlesFront : unit.TotalAxlesRear;
        for (int32_t i = 1; i <= count; ++i) {
          const SpineAxle &a = front ? unit.FrontAxles[i] : unit.RearAxles[i];
          ShapeOutlines *f = NewShapeOutlines();
          const int32_t type = front ? unit.AxleTypeFront : unit.AxleTypeRear;
          const int32_t number = front ? i : unit.TotalAxlesFront + i;
          ASSERT_GE(AddAxleOutlines(u, number, 0, &a, type, front ? unit.AxleCategoryFront : unit.AxleCategoryRear,
                                    front ? unit.FrontAxlePivotOffset : unit.RearAxlePivotOffset,
                                    a.BogieAxleSpacing, f, -22, 1, 1, 1.0),
                    1);
          int32_t tyres = 0;
          for (ShapePolyLine *p : PolyLines(f)) {
            const XYPoint base = FromPolar(p->Head.BasePoint);
            for (const XYPoint &q : Points(p)) {
              ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
              EXPECT_LE(std::fabs(base.y + q.y), a.Track + a.TyreWidth + 1e-6);
            }
            tyres += p->VertexCount == 5 ? 1 : 0;
          }
          const int32_t perAxle = a.Type == -30 ? std::max(1, a.TotalBogieAxles) : 1;
          EXPECT_EQ(tyres, a.TotalWheels * perAxle * (a.Type == -31 ? a.TotalSubaxles : 1)) << u << " " << i;
          ReleaseShapeOutline(&f);
        }
      }
    }
  }
}

TEST_F(AxleWheelTest, ElevationCirclesAndFallbackLine) {
  ASSERT_EQ(AddWheelPositionCircles(o, 0, 0, nullptr, 1, 4.0, 1.0, 0, -21), 4);
  ASSERT_EQ(AddWheelPositionCircles(o, 0, 0, nullptr, -1, 8.0, 1.0, 1, -23), 3);
  auto c = RecordsOf<ShapeCircle>(o, STRUCTID_ShapeCircle);
  const double radii[7] = {0.5, 0.375, 0.05, 0.075, 0.5, 0.375, 0.05};
  for (size_t i = 0; i < 7; ++i) EXPECT_NEAR(c[i]->Radius, radii[i], kTol);
  EXPECT_NEAR(FromPolar(c[0]->Centre).y, 0.5, kTol);
  EXPECT_NEAR(FromPolar(c[5]->Centre).y, 0.665, kTol) << "raised: 1.33 r";
  EXPECT_EQ(c[0]->Head.HeightIndex, 1);
  EXPECT_EQ(AddWheelPositionCircles(o, 0, 1, nullptr, 1, 4.0, 1.0, 0, -21), 4);
  EXPECT_EQ(PolyLines(o).back()->VertexCount, 65) << "in mode a circle is a polygon";

  TestVehicle t = MakeTractorSemitrailer();
  BuiltVehicle b;
  ASSERT_EQ(Build(t, 0, &b.v), 1);
  ShapeOutlines *f = NewShapeOutlines();
  b[0].BodyAmountAboveCoupling = 0.0;
  b[1].BodyAmountAboveCoupling = 2.9;
  ASSERT_EQ(AddElevationFallbackLine(b.v, 0, f, 0), 1);
  auto line = Points(PolyLines(f)[0]);
  ASSERT_EQ(line.size(), 2u);
  EXPECT_NEAR(line[0].y, 2.9, kTol) << "the next unit's height when its own is 0";
  EXPECT_LE(line[0].x, line[1].x);
  EXPECT_EQ(AddElevationFallbackLine(b.v, 2, f, 0), -1);
  ReleaseShapeOutline(&f);
}

}  // namespace
