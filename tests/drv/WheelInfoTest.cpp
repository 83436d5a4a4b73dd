// Wheel positions of an axle: pivots and wheel offsets of every axle type and wheel placement (expected
// values worked out by hand from the axle's sizes), the wheels of an Ackerman axle square to the lines
// from a centre of turn found from the path's own points, and standing on the ground.
#include "SteppingFixture.h"

#include "drv/DRV_WHEELINFO.h"

namespace {

class WheelInfoTest : public SteppingTest {
 protected:
  // An axle 1.2 behind the datum: track 2.0, tyres 0.8 x 0.3, stub axles of 0.2, two wheels.
  static SpineAxle Axle(int32_t type, int32_t placement, int32_t wheels = 2) {
    SpineAxle a{};
    a.Offset = sPoint{1.2, 0.0, 0.0};
    a.Type = type;
    a.Track = 2.0;
    a.TyreDiameter = 0.8;
    a.TyreWidth = 0.3;
    a.StubAxleLength = 0.2;
    a.TotalWheels = wheels;
    a.WheelPlacement = placement;
    a.TotalSubaxles = 3;
    a.SubaxleSpacing[1] = 0.5;
    a.SubaxleSpacing[2] = 0.7;
    a.TotalBogieAxles = 3;
    a.BogieAxleSpacing = 1.4;
    a.BogiePivotOffset = 0.1;
    a.WheelSpacing = 0.35;
    return a;
  }
  TestVehicle car_ = MakeCar();
};

TEST_F(WheelInfoTest, PivotAndWheelOffsetOfEveryAxleKind) {
  const Placement pl = kPlacements[3];
  PathHeader *p = MakePath(car_);
  Place(p, pl);
  SpineUnit &unit = Unit(p, 0);
  ASSERT_EQ(unit.TotalAxlesFront, 1);
  unit.FrontAxlePivotOffset = 0.4;
  unit.RearAxlePivotOffset = 2.5;
  const int32_t other = -44;  // a placement of dual tyres: spacing the tyre width
  struct Case {
    const char *name;
    SpineAxle axle;
    int32_t axleNumber, subAxle, wheel, category;
    double px, py, ox, oy;
  } cases[] = {
      {"Ackerman stub axles, first half", Axle(-21, other), 1, 0, 1, 0, 1.2, 0.65, 0.0, 0.2},
      {"Ackerman stub axles, second half", Axle(-21, other), 1, 0, 2, 0, 1.2, -0.65, 0.0, -0.2},
      {"Ackerman, evenly placed wheels: no stub", Axle(-21, -42), 1, 0, 1, 0, 1.2, 0.85, 0.0, 0.0},
      {"fixed drawbar axles: stubs too", Axle(-32, other), 1, 0, 1, 0, 1.2, 0.65, 0.0, 0.2},
      {"fixed", Axle(-23, other), 1, 0, 2, 0, 1.2, -0.85, 0.0, 0.0},
      {"Pendel sub-axles side by side", Axle(-31, other), 1, 2, 1, 0, 1.2, 0.1, 0.0, 0.85},
      {"tandem bogie of the front set", Axle(-30, other), 1, 2, 1, 0, -0.1, 0.0, -0.1, 0.85},
      {"tandem bogie of the rear set", Axle(-30, other), 2, 2, 2, 0, 2.7, 0.0, -0.1, -0.85},
      {"another type, front set", Axle(-25, other), 1, 0, 1, 0, 0.4, 0.0, 0.8, 0.85},
      {"another type, rear set", Axle(-25, other), 2, 0, 2, 0, 2.5, 0.0, -1.3, -0.85},
      {"evenly placed, one wheel: centred", Axle(-23, -42, 1), 1, 0, 1, 0, 1.2, 0.0, 0.0, 0.0},
      {"evenly placed, wheel 2 of 4", Axle(-23, -42, 4), 1, 0, 2, 0, 1.2, 0.85 - 1.7 / 3, 0.0, 0.0},
      {"evenly placed, wheel 3 of 4", Axle(-23, -42, 4), 1, 0, 3, 0, 1.2, 1.7 / 3 - 0.85, 0.0, 0.0},
      {"touching, wheel 2 of 4", Axle(-23, -43, 4), 1, 0, 2, 0, 1.2, 0.15, 0.0, 0.0},
      {"spaced, wheel 3 of 4", Axle(-23, -46, 4), 1, 0, 3, 0, 1.2, -0.5, 0.0, 0.0},
      {"dual tyres, the middle wheel of 3 in the second half", Axle(-23, other, 3), 1, 0, 2, 0, 1.2, -0.55, 0.0, 0.0},
      {"rail, two wheels", Axle(-23, other), 1, 0, 1, -1, 1.2, 1.0, 0.0, 0.0},
      {"rail, one wheel", Axle(-23, other, 1), 1, 0, 1, -1, 1.2, 0.0, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    unit.AxleCategoryFront = unit.AxleCategoryRear = c.category;
    sPoint q[4];
    double angle = 99.0;
    ASSERT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &c.axle, 0, c.axleNumber, c.subAxle, c.wheel, &angle, q, nullptr, 4), 1)
        << c.name;
    EXPECT_NEAR(q[0].x, c.px, 1e-12) << c.name;
    EXPECT_NEAR(q[0].y, c.py, 1e-12) << c.name;
    EXPECT_NEAR(q[1].x, c.ox, 1e-12) << c.name;
    EXPECT_NEAR(q[1].y, c.oy, 1e-12) << c.name;
    EXPECT_EQ(angle, 0.0) << "straight: " << c.name;
    // In the drawing: the unit's frame turned by its Angle (x rearwards, y to the right of travel).
    const UnitLocation &u = Loc(First(p), 0);
    const double rear = u.Angle, right = u.Angle + kPi / 2;
    const sPoint pivot = Along(Along(u.Point, c.px, rear), c.py, right);
    const sPoint wheel = Along(Along(pivot, c.ox, rear), c.oy, right);
    EXPECT_NEAR(Dist(q[2], pivot), 0.0, 1e-9) << c.name;
    EXPECT_NEAR(Dist(q[3], wheel), 0.0, 1e-9) << c.name;
  }
  const SpineAxle a = Axle(-23, other);
  sPoint one[1];
  EXPECT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &a, 0, 1, 0, 1, nullptr, one, nullptr, 1), -1);
  sPoint two[2];
  EXPECT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &a, 0, 1, 0, 1, nullptr, two, nullptr, 2), 1);
}

TEST_F(WheelInfoTest, AnAckermanAxleInALeftTurnIsSquareToTheCentre) {
  for (const Placement &pl : kPlacements) {
    PathHeader *&p = MakePath(car_);
    PathSection *s = Place(p, pl, 0.3);
    InstantSteering(p);
    s->RequestedSteeringAngle = 0.3;
    for (int32_t i = 0; i < 60; ++i) ASSERT_EQ(TakeAPathStep(p, s, 0, 0.25, 1), 1);
    // The centre of the circle the front location point drives round, from three of its points (worked
    // relative to the first, so that far from the origin nothing is lost).
    PathPoint *c = Last(p), *b = c, *a = c;
    for (int32_t i = 0; i < 8; ++i) b = PrevRecord(b);
    for (int32_t i = 0; i < 16; ++i) a = PrevRecord(a);
    const sPoint o = a->FrontPathLocationPoint;
    const sPoint pb{b->FrontPathLocationPoint.x - o.x, b->FrontPathLocationPoint.y - o.y, 0.0};
    const sPoint pc{c->FrontPathLocationPoint.x - o.x, c->FrontPathLocationPoint.y - o.y, 0.0};
    const double d = 2 * (pb.x * pc.y - pc.x * pb.y);
    const double b2 = pb.x * pb.x + pb.y * pb.y, c2 = pc.x * pc.x + pc.y * pc.y;
    const sPoint centre{o.x + (pc.y * b2 - pb.y * c2) / d, o.y + (pb.x * c2 - pc.x * b2) / d, 0.0};
    const SpineAxle &axle = Unit(p, 0).FrontAxles[1];
    double angle[2];
    for (int32_t w = 1; w <= 2; ++w) {
      sPoint q[4];
      ASSERT_EQ(GetWheelInfo(b, p->SpineVehicle, &axle, 0, 1, 0, w, &angle[w - 1], q, nullptr, 4), 1);
      const double heading = Loc(b, 0).Angle + kPi + angle[w - 1];
      const double dot = std::cos(heading) * (q[2].x - centre.x) + std::sin(heading) * (q[2].y - centre.y);
      // Square within 1e-4 rad: the stepper moves the steered axle along chords, so the centre it drives
      // round lies a trace from the one its steering names.
      EXPECT_NEAR(dot / Dist(q[2], centre), 0.0, 1e-4) << "wheel " << w;
      EXPECT_GT(angle[w - 1], 0.0);
    }
    EXPECT_GT(angle[1], angle[0]) << "the inner (left) wheel turns more";
    DropPath(&p);
  }
}

// The circumcentre of three plan points, worked relative to the first.
sPoint Circumcentre(const sPoint &o, const sPoint &b0, const sPoint &c0) {
  const sPoint pb{b0.x - o.x, b0.y - o.y, 0.0}, pc{c0.x - o.x, c0.y - o.y, 0.0};
  const double d = 2 * (pb.x * pc.y - pc.x * pb.y);
  const double b2 = pb.x * pb.x + pb.y * pb.y, c2 = pc.x * pc.x + pc.y * pc.y;
  return sPoint{o.x + (pc.y * b2 - pb.y * c2) / d, o.y + (pb.x * c2 - pc.x * b2) / d, 0.0};
}

TEST_F(WheelInfoTest, ATrailersFixedWheelsAreSquareToItsCentreOfTurn) {
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *p = MakePath(semi);
  PathSection *s = Place(p, kPlacements[4], 0.3);
  InstantSteering(p);
  s->RequestedSteeringAngle = 0.3;
  for (int32_t i = 0; i < 240; ++i) ASSERT_EQ(TakeAPathStep(p, s, 0, 0.25, 1), 1);
  // The trailer's centre of turn between point b and the next: the point of its cut-in line equally far
  // from its two kingpin positions.
  PathPoint *b = PrevRecord(PrevRecord(Last(p))), *next = NextRecord(b);
  const UnitLocation &u = Loc(b, 1);
  const sPoint k = Along(u.Point, u.EFCutInPtOffset, u.Angle), &pb = u.Point, &pn = Loc(next, 1).Point;
  const double nx = std::cos(u.Angle + kPi / 2), ny = std::sin(u.Angle + kPi / 2);
  auto d2 = [&](const sPoint &x) { return (x.x - k.x) * (x.x - k.x) + (x.y - k.y) * (x.y - k.y); };
  const double lambda = (d2(pn) - d2(pb)) / (2 * (nx * (pn.x - pb.x) + ny * (pn.y - pb.y)));
  const sPoint centre{k.x + lambda * nx, k.y + lambda * ny, 0.0};
  // The trailer has settled: that centre is the one its kingpin drives round, to the stepping's trace.
  PathPoint *a = b;
  for (int32_t i = 0; i < 16; ++i) a = PrevRecord(a);
  EXPECT_NEAR(Dist(centre, Circumcentre(Loc(a, 1).Point, Loc(PrevRecord(PrevRecord(PrevRecord(b))), 1).Point, pn)), 0.0, 0.1);
  const SpineUnit &trailer = Unit(p, 1);
  ASSERT_EQ(trailer.TotalAxlesRear, 3);
  for (int32_t i = 1; i <= 3; ++i) {
    for (int32_t w = 1; w <= trailer.RearAxles[i].TotalWheels; ++w) {
      sPoint q[4];
      double angle = 0.0;
      ASSERT_EQ(GetWheelInfo(b, p->SpineVehicle, &trailer.RearAxles[i], 1, trailer.TotalAxlesFront + i, 0, w, &angle, q,
                             nullptr, 4),
                1);
      const double heading = Loc(b, 1).Angle + kPi + angle;
      const double dot = std::cos(heading) * (q[3].x - centre.x) + std::sin(heading) * (q[3].y - centre.y);
      EXPECT_NEAR(dot / Dist(q[3], centre), 0.0, 1e-9) << "axle " << i << " wheel " << w;
    }
  }
}

double gGround = 5.0;
int32_t FlatGround(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *, double *height, double offset, bool) {
  *height = gGround + offset;
  return 1;
}

TEST_F(WheelInfoTest, WheelsStandOnTheGround) {
  PathHeader *p = MakePath(car_);
  Place(p, kPlacements[1]);
  const SpineAxle a = Axle(-23, -44);
  sPoint q[4];
  double angle = 0.0;
  // No elevation service: the plan points are given, the wheel keeps its placed z, the service's code.
  EXPECT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &a, 0, 1, 0, 1, &angle, q, p, 4), -11);
  EXPECT_NEAR(q[0].x, 1.2, 1e-12);
  EXPECT_EQ(q[3].z, 0.0);
  GVSlot(block_.get(), SLOT_GetGroundElevationAtPoint) = reinterpret_cast<void *>(&FlatGround);
  EXPECT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &a, 0, 1, 0, 1, &angle, q, p, 4), 1);
  EXPECT_NEAR(q[3].z, 5.0 + 0.4, 1e-12) << "the ground plus half the tyre";
  // Paired wheels: the highest of its half.
  const SpineAxle paired = Axle(-23, -41, 4);
  EXPECT_EQ(GetWheelInfo(First(p), p->SpineVehicle, &paired, 0, 1, 0, 2, &angle, q, p, 4), 1);
  EXPECT_NEAR(q[3].z, 5.4, 1e-12);
}

}  // namespace
