// Animation cameras of the full-host module: tracking, the driver's eye with its looks and mirror, fixed
// cameras, the path target ahead and the visibility view, each checked on the host stand-in's view.
//
// Paths are small hand-made records (box units 13 m apart on a straight line at a chosen heading) in a
// millimetre drawing (f = 1000, path scale 1/1000) over a tilted plane as the ground surface. Every
// expected position is the test's own composition of the heading's forward and right vectors with the
// offsets, at headings in every quadrant (due west included) a few thousand kilometres from the origin.
#include "HOST/VRX/VRX_AnimationCameras.h"
#include "HOST/VRX/VRX_AnimationViews.h"
#include "VrxFixture.h"
#include "inc/UserInterfaceServices.h"
#include "platform/ui/UI_Control.h"
#include "platform/vendrak/VdViewports.h"
#include "platform/win/WinModule.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_SPINEVH.h"
#include "platform/vendrak/VdHostSession.h"
#include "viz/VIZ_Memory.h"

#include <cmath>
#include <memory>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kF = 1000.0;  // drawing units (millimetres) per metre

DrawingSettings *gSettings = nullptr;
DrawingSettings *TestCurrentSettings() { return gSettings; }

// The ground: a tilted plane, found everywhere while gGround is on.
bool gGround = true;
double Plane(double x, double y) { return 100.0 + 0.001 * x - 0.002 * y; }
int32_t TestGround(DrawingSettings *, MelbrinCadEntity *, int32_t, int32_t, sPoint *point, double *height, double offset,
                   bool) {
  if (!gGround) {
    *height = 0.0;
    return -1;
  }
  *height = Plane(point->x, point->y) + offset;
  return 1;
}
double gNaturalHeight = 3000.0;
int32_t TestNaturalHeight(PathHeader *, int32_t, double *highest, double *lowest) {
  *highest = gNaturalHeight;
  *lowest = 300.0;
  return 1;
}

struct V2 {
  double x, y;
};
V2 Forward(double h) { return {std::cos(h), std::sin(h)}; }
V2 Right(double h) { return {std::sin(h), -std::cos(h)}; }
V2 Left(double h) { return {-std::sin(h), std::cos(h)}; }

class AnimationCamerasTest : public VrxBlockTest {
 protected:
  void SetUp() override {
    VrxBlockTest::SetUp();
    vdDocNew();
    vdResetHostVariables();
    vdResetHostSession();
    ResetAnimationViewState();
    gGround = true;
    gNaturalHeight = 3000.0;
    millimetre_.Factor = 1000.0;
    settings_ = std::make_unique<DrawingSettings>();
    std::memset(static_cast<void *>(settings_.get()), 0, sizeof(DrawingSettings));
    settings_->DwgDatabase = vdDocDatabase();
    settings_->DrawingUnits = &millimetre_;
    settings_->UnitsPerDrawingUnit = 1.0;
    settings_->AnimationPerspectiveMode = 1;
    settings_->AnimationImageStyle = 6;
    gSettings = settings_.get();
    GVSlot(block(), 3560) = reinterpret_cast<void *>(&TestCurrentSettings);
    GVSlot(block(), 4648) = reinterpret_cast<void *>(&TestGround);
    GVSlot(block(), 7096) = reinterpret_cast<void *>(&TestNaturalHeight);
  }
  void TearDown() override {
    for (PathPoint *p : points_) std::free(p);
    for (PathSection *s : sections_) std::free(s);
    std::free(vehicle_);
    points_.clear();
    sections_.clear();
    vehicle_ = nullptr;
    while (auto *v = static_cast<AnimationView *>(settings_->AnimationViews.Head)) {
      RemoveFromList(v);
      std::free(v->Name);
      std::free(v);
    }
    gSettings = nullptr;
    vdResetHostSession();
    vdResetHostVariables();
    vdDocClose();
    VrxBlockTest::TearDown();
  }
  // A vehicle of units box units, the driver at (along, across, eye height) on the first.
  void MakePath(int32_t units, double along = 1500.0, double across = -600.0, double eye = 2400.0) {
    vehicle_ = static_cast<SpineVehicle *>(std::calloc(1, size_t(SpineVehicleSize(units))));
    vehicle_->NumberOfSpines = units;
    vehicle_->SteeredSpineUnit = 0;
    vehicle_->PilotOffsetX = along;
    vehicle_->PilotOffsetY = across;
    vehicle_->PilotOffsetZ = eye;
    vehicle_->OverallWidth = 2500.0;
    path_ = std::make_unique<PathHeader>();
    std::memset(static_cast<void *>(path_.get()), 0, sizeof(PathHeader));
    path_->SpineVehicle = vehicle_;
    path_->HostData.Settings = settings_.get();
    path_->HostData.DBUnitToDwgDistanceFactor = 1.0 / kF;
    for (int32_t direction : {0, 1}) {
      sections_.push_back(static_cast<PathSection *>(std::calloc(1, sizeof(PathSection))));
      sections_.back()->Direction = direction;
      AddToLList(sections_.back(), &path_->Sections);
    }
    animated_ = std::make_unique<AnimationPath>();
    std::memset(static_cast<void *>(animated_.get()), 0, sizeof(AnimationPath));
    animated_->Path = path_.get();
  }
  // A point of the path: unit u 13 m behind unit 0 along heading h; the front location 3 m ahead of
  // unit 0, the rear one 10 m behind the last unit; on the forward (0) or reverse (1) section.
  PathPoint *AddPoint(double x, double y, double h, int32_t direction = 0, double z = 0.0) {
    const int32_t units = vehicle_->NumberOfSpines;
    auto *p = static_cast<PathPoint *>(std::calloc(1, size_t(PathPointSize(units))));
    points_.push_back(p);
    const V2 f = Forward(h);
    for (int32_t u = 0; u <= units; ++u) {
      UnitLocation &l = PathPointUnits(p)[u];
      l.Point = sPoint{x - 13000.0 * u * f.x, y - 13000.0 * u * f.y, z};
      l.Angle = h + kPi;
    }
    p->FrontPathLocationPoint = sPoint{x + 3000.0 * f.x, y + 3000.0 * f.y, z};
    p->RearPathLocationPoint =
        sPoint{x - (13000.0 * (units - 1) + 10000.0) * f.x, y - (13000.0 * (units - 1) + 10000.0) * f.y, z};
    p->Section = sections_[size_t(direction)];
    AddToLList(p, &path_->Points);
    return p;
  }
  // count points 2 m apart along heading h from (x, y).
  std::vector<PathPoint *> Line(double x, double y, double h, int32_t count, int32_t direction = 0) {
    std::vector<PathPoint *> out;
    const V2 f = Forward(h);
    for (int32_t i = 0; i < count; ++i) out.push_back(AddPoint(x + 2000.0 * i * f.x, y + 2000.0 * i * f.y, h, direction));
    return out;
  }
  const VdDbViewTableRecord &Shown() { return vdSetViewRecord().back(); }

  ScalingUnitDetails millimetre_{};
  std::unique_ptr<DrawingSettings> settings_;
  SpineVehicle *vehicle_ = nullptr;
  std::unique_ptr<PathHeader> path_;
  std::vector<PathSection *> sections_;
  std::vector<PathPoint *> points_;
  std::unique_ptr<AnimationPath> animated_;
};

// Headings in every quadrant, on the axes, due west, and random ones; positions far from the origin.
std::vector<double> Headings() {
  std::vector<double> out = {0.0, kPi / 2, kPi, -kPi / 2, 3 * kPi / 4, -kPi / 4, 2.5, -2.9};
  std::mt19937 random(108);
  std::uniform_real_distribution<double> angle(-kPi, kPi);
  for (int i = 0; i < 8; ++i) out.push_back(angle(random));
  return out;
}

TEST_F(AnimationCamerasTest, ATrackingCameraSitsItsOffsetsBehindBesideAndAboveItsTarget) {
  MakePath(2);
  const struct {
    double along, lateral, height, lens;
  } offsets[] = {{10, 0, 2, 50}, {6, -8, 1.5, 35}, {-4, 3, 0, 85}};
  for (double h : Headings())
    for (const auto &o : offsets) {
      SCOPED_TRACE(testing::Message() << "heading " << h << " along " << o.along);
      PathPoint *point = AddPoint(-3.2e9, 4.1e9, h);
      AnimationCamera camera;
      camera.Location = AnimationCamera::Tracking;
      camera.Target = AnimationCamera::VehicleOnPath;
      camera.VehicleTarget = AnimationCamera::TheUnitsLocation;
      camera.Unit = 1;
      camera.AlongOffset = o.along;
      camera.LateralOffset = o.lateral;
      camera.HeightOffset = o.height;
      camera.Lens = o.lens;
      ASSERT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.5, &camera), 1);
      // The second unit's location on the ground, and the camera behind, beside (left) and above it.
      const sPoint &unit = PathPointUnits(point)[1].Point;
      const double tz = Plane(unit.x, unit.y);
      const V2 f = Forward(h), l = Left(h);
      const double cx = unit.x - o.along * kF * f.x + o.lateral * kF * l.x;
      const double cy = unit.y - o.along * kF * f.y + o.lateral * kF * l.y;
      const double cz = tz + o.height * kF;
      const VdDbViewTableRecord &v = Shown();
      EXPECT_NEAR(v.target.x, unit.x, 1e-6);
      EXPECT_NEAR(v.target.y, unit.y, 1e-6);
      EXPECT_NEAR(v.target.z, tz, 1e-6);
      EXPECT_NEAR(v.viewDirection.x, cx - unit.x, 1e-5);
      EXPECT_NEAR(v.viewDirection.y, cy - unit.y, 1e-5);
      EXPECT_NEAR(v.viewDirection.z, cz - tz, 1e-6);
      const double d = std::hypot(cx - unit.x, cy - unit.y, cz - tz);
      EXPECT_NEAR(v.width, 35 * d / o.lens, 1e-6 * d);
      EXPECT_NEAR(v.height, 26 * d / o.lens, 1e-6 * d);
      EXPECT_EQ(v.lensLength, o.lens);
      EXPECT_TRUE(v.perspectiveEnabled && v.frontClipEnabled && v.frontClipAtEye && !v.backClipEnabled);
      // The camera keeps where it stood in metres, and its heading.
      EXPECT_NEAR(camera.LocationPoint.x, cx / kF, 1e-9 * std::fabs(cx / kF));
      EXPECT_NEAR(camera.LocationPoint.z, cz / kF, 1e-9);
      EXPECT_NEAR(camera.TargetPoint.y, unit.y / kF, 1e-9 * std::fabs(unit.y / kF));
      EXPECT_NEAR(camera.Direction.x, f.x, 1e-12);
      EXPECT_NEAR(camera.Direction.y, f.y, 1e-12);
    }
  // The documented case: along 10, height 2, f 1000: 10,000 behind along the heading and 2,000 above.
  PathPoint *point = AddPoint(0, 0, 0.0);
  AnimationCamera camera;
  camera.Location = AnimationCamera::Tracking;
  camera.VehicleTarget = AnimationCamera::NextUnitsLocation;  // unit 1 of the two
  camera.AlongOffset = 10;
  camera.HeightOffset = 2;
  camera.Lens = 50;
  gGround = false;
  ASSERT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.5, &camera), 1);
  EXPECT_NEAR(Shown().viewDirection.x, -10000.0, 1e-9);
  EXPECT_NEAR(Shown().viewDirection.y, 0.0, 1e-9);
  EXPECT_NEAR(Shown().viewDirection.z, 2000.0, 1e-9);
  EXPECT_NEAR(Shown().target.x, -13000.0, 1e-9);
}

TEST_F(AnimationCamerasTest, DerivedOffsetsComeFromTheStoredLocationWithTheEarlierSign) {
  MakePath(1);
  for (double h : Headings())
    for (double earlier : {-1.0, 0.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "heading " << h << " earlier " << earlier);
      PathPoint *point = AddPoint(5.5e9, -1.25e9, h);
      // Stored: 6 m behind and 8 m to the right of the target (metres).
      const V2 f = Forward(h), r = Right(h);
      AnimationCamera camera;
      camera.Location = AnimationCamera::Tracking;
      camera.VehicleTarget = AnimationCamera::NextUnitsLocation;  // the rear location for the last unit
      camera.Lens = 50;
      camera.LateralOffset = earlier;
      camera.DeriveOffsets = 1;
      const sPoint &rear = point->RearPathLocationPoint;
      camera.LocationPoint = sPoint{rear.x / kF - 6 * f.x + 8 * r.x, rear.y / kF - 6 * f.y + 8 * r.y, 0};
      ASSERT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, &camera), 1);
      EXPECT_NEAR(camera.AlongOffset, 6.0, 1e-5);
      EXPECT_NEAR(camera.LateralOffset, earlier < 0 ? -8.0 : 8.0, 1e-5);
      EXPECT_EQ(camera.DeriveOffsets, 0);
    }
  // On the heading's own line the lateral offset is 0 whatever rounding does, never a NaN.
  PathPoint *point = AddPoint(1.0e9 + 0.1, -7.0e8 + 0.3, 0.7);
  AnimationCamera camera;
  camera.Location = AnimationCamera::Tracking;
  camera.VehicleTarget = AnimationCamera::NextUnitsLocation;
  camera.Lens = 50;
  camera.DeriveOffsets = 1;
  const sPoint &rear = point->RearPathLocationPoint;
  camera.LocationPoint = sPoint{rear.x / kF - 5 * std::cos(0.7), rear.y / kF - 5 * std::sin(0.7), 0};
  ASSERT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, &camera), 1);
  EXPECT_TRUE(std::isfinite(camera.LateralOffset));
  EXPECT_NEAR(camera.LateralOffset, 0.0, 1e-3);
  EXPECT_TRUE(std::isfinite(Shown().viewDirection.x));
}

TEST_F(AnimationCamerasTest, FramesAreThirtyFiveByTwentySixOverTheLensAndNeedALens) {
  AnimationView view{};
  const struct {
    sPoint c, t;
    double lens;
  } cases[] = {{{3, 4, 12}, {0, 0, 0}, 50}, {{-1e9, 2e9, 5}, {-1e9 + 30, 2e9 - 40, 5}, 28}, {{0, 0, 10}, {0, 0, 0}, 18}};
  for (const auto &c : cases) {
    ASSERT_TRUE(SetUpCameraView(&view, c.c, c.t, c.lens));
    const double d = std::hypot(c.c.x - c.t.x, c.c.y - c.t.y, c.c.z - c.t.z);
    EXPECT_NEAR(view.ViewWidth, 35 * d / c.lens, 1e-12 * d);
    EXPECT_NEAR(view.ViewHeight, 26 * d / c.lens, 1e-12 * d);
    EXPECT_EQ(view.BottomLeftOffset.x, -view.ViewWidth / 2);
    EXPECT_EQ(view.BottomLeftOffset.y, -view.ViewHeight / 2);
    // The up vector: unit length, across the direction, never pointing down.
    const sPoint &u = view.UpVector, &dir = view.ViewDir;
    EXPECT_NEAR(std::hypot(u.x, u.y, u.z), 1.0, 1e-12);
    EXPECT_NEAR((u.x * dir.x + u.y * dir.y + u.z * dir.z) / d, 0.0, 1e-12);
    EXPECT_GE(u.z, 0.0);
  }
  EXPECT_EQ(view.UpVector.y, 1.0) << "looking straight down";
  // Lens 50: 0.7 d x 0.52 d.
  SetUpCameraView(&view, {0, 0, 100}, {0, 0, 0}, 50);
  EXPECT_DOUBLE_EQ(view.ViewWidth, 70.0);
  EXPECT_DOUBLE_EQ(view.ViewHeight, 52.0);
  // No lens, no view: the constructor leaves it 0.
  for (double lens : {0.0, -28.0, std::nan("")}) EXPECT_FALSE(SetUpCameraView(&view, {1, 1, 1}, {0, 0, 0}, lens));
  MakePath(1);
  PathPoint *point = AddPoint(0, 0, 0);
  AnimationCamera camera;
  camera.Location = AnimationCamera::Tracking;
  EXPECT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, &camera), 0);
  EXPECT_TRUE(vdSetViewRecord().empty());
  EXPECT_EQ(camera.LookAhead, 20.0);
}

TEST_F(AnimationCamerasTest, TheDriversEyeLooksAheadLeftOrRightFromTheDriversSeat) {
  MakePath(1);
  // (target kind, turn of the look from the heading)
  const struct {
    int32_t target;
    double turn;
  } looks[] = {{AnimationCamera::StraightAhead, 0.0}, {AnimationCamera::LookLeft, kPi / 4}, {AnimationCamera::LookRight, -kPi / 4}};
  for (double h : Headings())
    for (const auto &look : looks) {
      SCOPED_TRACE(testing::Message() << "heading " << h << " look " << look.target);
      PathPoint *point = AddPoint(-2.5e9, -6.0e9, h);
      AnimationCamera camera;
      camera.Location = AnimationCamera::DriversEye;
      camera.Target = look.target;
      ASSERT_EQ(_impSetCameraView(animated_.get(), nullptr, point, 1.5, &camera), 1);
      // The eye: 1.5 m back from the unit's datum (the along value runs to the rear), 0.6 m to the left
      // (a negative across value), at the eye height over the ground.
      const sPoint &p = PathPointUnits(point)[0].Point;
      const V2 f = Forward(h), r = Right(h);
      const double ex = p.x - 1500 * f.x - 600 * r.x, ey = p.y - 1500 * f.y - 600 * r.y;
      const double ez = 2400 + Plane(ex, ey);
      const V2 aim = Forward(h + look.turn);
      const double tx = ex + 20000 * aim.x, ty = ey + 20000 * aim.y;
      const VdDbViewTableRecord &v = Shown();
      EXPECT_NEAR(v.target.x, tx, 1e-5);
      EXPECT_NEAR(v.target.y, ty, 1e-5);
      EXPECT_NEAR(v.target.z, Plane(tx, ty), 1e-6);
      EXPECT_NEAR(v.viewDirection.x, ex - tx, 1e-5);
      EXPECT_NEAR(v.viewDirection.y, ey - ty, 1e-5);
      EXPECT_NEAR(v.viewDirection.z, ez - Plane(tx, ty), 1e-6);
      EXPECT_EQ(v.lensLength, 50.0);
      EXPECT_EQ(animated_->AnimationFlags & (32 | 512 | 1024),
                look.target == AnimationCamera::LookLeft ? 512 : look.target == AnimationCamera::LookRight ? 1024 : 0);
    }
  // An eye height equal to the natural body height sits at 95 % of it.
  gGround = false;
  vehicle_->PilotOffsetZ = gNaturalHeight;
  PathPoint *point = AddPoint(0, 0, 0);
  EXPECT_NEAR(GetDriversEyePosition(animated_.get(), point, false).z, 0.95 * gNaturalHeight, 1e-9);
  vehicle_->PilotOffsetZ = gNaturalHeight - 1;
  EXPECT_EQ(GetDriversEyePosition(animated_.get(), point, false).z, gNaturalHeight - 1);
  // Missing inputs.
  EXPECT_EQ(GetDriversEyePosition(nullptr, point, true).x, 0.0);
  EXPECT_EQ(GetVehicleUnitHeadingAngle(animated_.get(), point, 1), 0.0) << "a unit outside the vehicle";
  EXPECT_EQ(_impSetDriversEyeView(nullptr, point, 1.0, 20.0), 1);
}

TEST_F(AnimationCamerasTest, ReversingShowsTheMirrorOnTheSideBit256Chooses) {
  // (across, passenger flag, left mirror)
  const struct {
    double across;
    int32_t passenger;
    bool left;
  } cases[] = {{-600, 0, true}, {600, 0, false}, {0, 0, false}, {600, 1, true}, {-600, 1, false}};
  for (double h : {0.0, kPi, 2.2, -1.1})
    for (const auto &c : cases) {
      SCOPED_TRACE(testing::Message() << "heading " << h << " across " << c.across << " passenger " << c.passenger);
      TearDown();
      SetUp();
      MakePath(1, 1500.0, c.across);
      // Reversing in a straight line: the vehicle faces h and moves backwards.
      const std::vector<PathPoint *> line = Line(4e9, 3e9, h, 3, 1);
      const V2 back = Forward(h + kPi);
      for (size_t i = 0; i < line.size(); ++i) {
        UnitLocation &l = PathPointUnits(line[i])[0];
        l.Point = sPoint{4e9 + 2000.0 * double(i) * back.x, 3e9 + 2000.0 * double(i) * back.y, 0};
        line[i]->RearPathLocationPoint = sPoint{l.Point.x + 10000 * back.x, l.Point.y + 10000 * back.y, 0};
      }
      AnimationCamera camera;
      camera.Location = AnimationCamera::DriversEye;
      camera.Target = AnimationCamera::StraightAhead;
      camera.MirrorFlags = AnimationCamera::MirrorViewWhenReversing | (c.passenger ? AnimationCamera::DefaultMirrorIsPassengerMirror : 0);
      ASSERT_EQ(_impSetCameraView(animated_.get(), nullptr, line[0], 1.5, &camera), 1);
      EXPECT_EQ((animated_->AnimationFlags & 256) != 0, c.left);
      EXPECT_NE(animated_->AnimationFlags & 128, 0) << "the mirror is shown in this frame";
      // The mirror point: 1.5 m back along the unit, then half the width and mirror out to its side.
      const sPoint &p = PathPointUnits(line[0])[0].Point;
      const V2 f = Forward(h), side = c.left ? Left(h) : Right(h);
      const double out = (2500.0 + 500.0) / 2;
      const double mx = p.x - 1500 * f.x + out * side.x, my = p.y - 1500 * f.y + out * side.y;
      const VdDbViewTableRecord &v = Shown();
      const double camX = v.target.x + v.viewDirection.x, camY = v.target.y + v.viewDirection.y;
      EXPECT_NEAR(camX, mx, 1e-5);
      EXPECT_NEAR(camY, my, 1e-5);
      EXPECT_NEAR(v.target.z + v.viewDirection.z, 2400 + Plane(mx, my), 1e-6);
      // Looking back 10 m, turned 0.2 rad outwards.
      const V2 look = Forward(h + kPi + (c.left ? -0.2 : 0.2));
      EXPECT_NEAR(-v.viewDirection.x, 10000 * look.x, 1e-5);
      EXPECT_NEAR(-v.viewDirection.y, 10000 * look.y, 1e-5);
      EXPECT_EQ(v.lensLength, 28.0);
      EXPECT_NEAR(v.width, 12500.0, 1e-9);
      EXPECT_NEAR(v.height, 10000.0 * 26 / 28, 1e-9);
      // Going forward again the mirror goes.
      for (PathPoint *q : line) q->Section = sections_[0];
      ASSERT_EQ(_impSetCameraView(animated_.get(), nullptr, line[0], 1.5, &camera), 1);
      EXPECT_EQ(animated_->AnimationFlags & 128, 0) << "set with the mirror flag, cleared by the view itself";
      EXPECT_EQ(Shown().lensLength, 50.0);
    }
}

TEST_F(AnimationCamerasTest, ThePathTargetLiesTheLookAheadOnOrExtendsTheLastForwardStretch) {
  MakePath(1);
  const double h = 2.6;
  const std::vector<PathPoint *> line = Line(-7e9, 2e9, h, 6);
  const sPoint eye{line[0]->FrontPathLocationPoint.x, line[0]->FrontPathLocationPoint.y, 0};
  sPoint t;
  // 5 m on: the first front location at least that far.
  ASSERT_TRUE(CalculateDriversEyeTargetPositionFollowPath(0, eye, h, 5000, line[0], &t));
  EXPECT_NEAR(t.x, line[3]->FrontPathLocationPoint.x, 1e-9);
  // Beyond the last point: along the last forward stretch from the eye, with the height difference
  // taken off by Pythagoras.
  const V2 f = Forward(h);
  for (double dz : {0.0, 300.0}) {
    const sPoint raised{eye.x, eye.y, dz};
    ASSERT_TRUE(CalculateDriversEyeTargetPositionFollowPath(0, raised, h, 40000, line[0], &t));
    const double reach = std::sqrt(40000.0 * 40000.0 - dz * dz);
    EXPECT_NEAR(t.x, eye.x + reach * f.x, 1e-4);
    EXPECT_NEAR(t.y, eye.y + reach * f.y, 1e-4);
    EXPECT_NEAR(t.z, 0.0, 1e-9);
  }
  // Nothing ahead of the last point, and a look-ahead shorter than the height difference: the target
  // stands at the eye's plan position.
  const sPoint &end = line[5]->FrontPathLocationPoint;
  ASSERT_TRUE(CalculateDriversEyeTargetPositionFollowPath(0, sPoint{end.x, end.y, 5000}, h, 1000, line[5], &t));
  EXPECT_TRUE(std::isfinite(t.x) && std::isfinite(t.y) && std::isfinite(t.z));
  EXPECT_EQ(t.x, end.x);
  EXPECT_EQ(t.y, end.y);
  // Nearer points lie further than the look-ahead in 3D when the eye is high: the next one is taken.
  ASSERT_TRUE(CalculateDriversEyeTargetPositionFollowPath(0, sPoint{eye.x, eye.y, 5000}, h, 1000, line[0], &t));
  EXPECT_EQ(t.x, line[1]->FrontPathLocationPoint.x);
  EXPECT_FALSE(CalculateDriversEyeTargetPositionFollowPath(0, eye, h, 0, line[0], &t));
  // A reversing section ends the search: the stretch up to it is extended.
  line[3]->Section = sections_[1];
  ASSERT_TRUE(CalculateDriversEyeTargetPositionFollowPath(0, eye, h, 9000, line[0], &t));
  EXPECT_NEAR(t.x, eye.x + 9000 * f.x, 1e-4);
  // Through the service, with a look-ahead below the eye's height: a view of finite numbers.
  line[3]->Section = sections_[0];
  AnimationCamera camera;
  camera.Location = AnimationCamera::DriversEye;
  camera.Target = AnimationCamera::AlongPath;
  camera.LookAhead = 0.5;  // metres, below the 2.4 m eye
  ASSERT_EQ(_impSetCameraView(animated_.get(), nullptr, line[5], 1.0, &camera), 1);
  const VdDbViewTableRecord &v = Shown();
  EXPECT_TRUE(std::isfinite(v.viewDirection.x) && std::isfinite(v.viewDirection.y) && std::isfinite(v.viewDirection.z));
  EXPECT_TRUE(std::isfinite(v.width) && std::isfinite(v.height));
  EXPECT_EQ(animated_->AnimationFlags & 32, 32);
}

TEST_F(AnimationCamerasTest, FixedCamerasAndKindsThatSetNoView) {
  MakePath(2);
  PathPoint *point = AddPoint(8e8, 9e8, -0.4);
  AnimationCamera camera;
  camera.Location = AnimationCamera::Fixed;
  camera.Target = AnimationCamera::FixedPoint;
  camera.Lens = 35;
  camera.LocationPoint = sPoint{800000, 900010, 30};
  camera.TargetPoint = sPoint{800020, 899990, 0};
  ASSERT_EQ(_impSetCameraView(nullptr, nullptr, nullptr, 1.0, &camera), 1);
  EXPECT_NEAR(Shown().target.x, 800020 * kF, 1e-3);
  EXPECT_NEAR(Shown().viewDirection.x, -20 * kF, 1e-3);
  EXPECT_NEAR(Shown().viewDirection.z, 30 * kF, 1e-6);
  // Looking at the middle between the units, from where it stands.
  camera.Target = AnimationCamera::VehicleOnPath;
  camera.VehicleTarget = AnimationCamera::MiddleToNextUnit;
  camera.Unit = 0;
  ASSERT_EQ(_impSetCameraView(nullptr, animated_.get(), point, 1.0, &camera), 1);
  const sPoint &a = PathPointUnits(point)[0].Point, &b = PathPointUnits(point)[1].Point;
  const double mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  EXPECT_NEAR(Shown().target.x, mx, 1e-6);
  EXPECT_NEAR(Shown().target.z, Plane(mx, my), 1e-6);
  EXPECT_NEAR(camera.TargetPoint.y, my / kF, 1e-9 * std::fabs(my / kF));
  const size_t shown = vdSetViewRecord().size();
  // Kinds that set no view.
  for (int32_t location : {4, 0, 7}) {
    camera.Location = location;
    EXPECT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, &camera), 0) << location;
  }
  camera.Location = AnimationCamera::Fixed;
  camera.Target = 2;
  EXPECT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, &camera), 0);
  EXPECT_EQ(_impSetCameraView(animated_.get(), animated_.get(), point, 1.0, nullptr), 0);
  camera.Location = AnimationCamera::Tracking;
  EXPECT_EQ(_impSetCameraView(animated_.get(), animated_.get(), nullptr, 1.0, &camera), 0);
  EXPECT_EQ(vdSetViewRecord().size(), shown);
  // The base view lends its clip distances.
  settings_->AnimationViews = LinkedList{};
  AnimationView base{};
  base.ID = -1;
  base.FrontClipDistance = 12.5;
  base.BackClipDistance = -3.0;
  AddToLList(&base, &settings_->AnimationViews);
  camera.Location = AnimationCamera::Fixed;
  camera.Target = AnimationCamera::FixedPoint;
  ASSERT_EQ(_impSetCameraView(nullptr, nullptr, nullptr, 1.0, &camera), 1);
  EXPECT_EQ(Shown().frontClipDistance, 12.5);
  EXPECT_EQ(Shown().backClipDistance, -3.0);
  RemoveFromList(&base);
}

TEST_F(AnimationCamerasTest, TheVisibilityViewLooksFromTheObserverToTheObject) {
  millimetre_.Factor = 1e6;  // a metre drawing: f = 1
  MelbrinVisibility visibility{};
  visibility.Subject.Point = sPoint{1200.0, -340.0, 0};
  visibility.Subject.Height = 1.05;
  visibility.Object.Point = sPoint{1260.0, -300.0, 0};
  visibility.Object.Height = 0.6;
  MelbrinCadEntity entity{};
  entity.HostData.Settings = settings_.get();
  entity.HostData.DBUnitToDwgDistanceFactor = 2.0;
  ASSERT_EQ(_impSetCameraViewForVisibility(&visibility, &entity), 1);
  const double sz = 1.05 * 2 + Plane(1200, -340), oz = 0.6 * 2 + Plane(1260, -300);
  const VdDbViewTableRecord &v = Shown();
  EXPECT_NEAR(v.target.x, 1260.0, 1e-9);
  EXPECT_NEAR(v.target.z, oz, 1e-9);
  EXPECT_NEAR(v.viewDirection.x, -60.0, 1e-9);
  EXPECT_NEAR(v.viewDirection.y, -40.0, 1e-9);
  EXPECT_NEAR(v.viewDirection.z, sz - oz, 1e-9);
  EXPECT_EQ(v.lensLength, 50.0);
  EXPECT_EQ(_impSetCameraViewForVisibility(nullptr, &entity), 0);
  EXPECT_EQ(_impSetCameraViewForVisibility(&visibility, nullptr), 0);
}

// ---- the stand-in player ----------------------------------------------------------------------------------

int32_t gFrames = 0, gCancelAt = 0;
int32_t PlayerOne(AnimationPath *) { return 1; }
int32_t PlayerTwo(AnimationPath *, int32_t) { return 1; }
int32_t PlayerThree(AnimationPath *, int32_t, int32_t) { return 1; }
int32_t PlayerStart() { return ++gFrames == gCancelAt ? 0 : 1; }
int32_t PlayerFinish(Animation *, int32_t) { return 1; }
int32_t PlayerLayer(DrawingSettings *, int32_t) { return 1; }
int32_t PlayerRelease(void *record, const char *, int32_t) {
  std::free(record);
  return 1;
}

TEST_F(AnimationCamerasTest, ThePlayerWatchesThroughTheScriptsCameraAndPutsTheUsersViewBackAlsoOnCancel) {
  HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
  ASSERT_NE(ui, nullptr) << PlatformLastLoadError();
  typedef int32_t (*InitFn)(int32_t, int32_t, int32_t, GlobalVariables *);
  auto init = reinterpret_cast<InitFn>(GetProcAddress(ui, "InitialisePNModule"));
  ASSERT_NE(init, nullptr);
  ASSERT_EQ(init(kSystemSize, kInterfaceVersion, kBlockCheckValue, block()), 1);
  auto callCount = reinterpret_cast<UIControlCallCountFn>(GetProcAddress(ui, UI_CONTROL_CALL_COUNT));
  auto call = reinterpret_cast<UIControlCallFn>(GetProcAddress(ui, UI_CONTROL_CALL));
  ASSERT_TRUE(callCount && call);
  const struct {
    uint32_t slot;
    void *function;
  } slots[] = {{40, reinterpret_cast<void *>(&VrxTestAllocate)}, {48, reinterpret_cast<void *>(&PlayerRelease)},
               {56, reinterpret_cast<void *>(&VrxTestReleaseList)}, {3976, reinterpret_cast<void *>(&PlayerTwo)},
               {3984, reinterpret_cast<void *>(&PlayerThree)}, {4032, reinterpret_cast<void *>(&PlayerOne)},
               {4040, reinterpret_cast<void *>(&PlayerOne)}, {4072, reinterpret_cast<void *>(&PlayerStart)},
               {4080, reinterpret_cast<void *>(&PlayerFinish)}, {4128, reinterpret_cast<void *>(&PlayerLayer)},
               {3992, reinterpret_cast<void *>(&_impSaveBaseAndCalculateDefaultViewValues)},
               {4000, reinterpret_cast<void *>(&_impRestoreBaseView)},
               {4088, reinterpret_cast<void *>(&_impSetAnimationView)},
               {4208, reinterpret_cast<void *>(&_impSaveCADSActualViewSettings)},
               {4216, reinterpret_cast<void *>(&_impRestoreCADSActualViewSettings)},
               {4056, reinterpret_cast<void *>(&_impSetCameraView)}};
  for (const auto &s : slots) GVSlot(block(), s.slot) = s.function;
  typedef int32_t (*PlayFn)(PathHeader *const *, int32_t);
  auto play = reinterpret_cast<PlayFn>(GVSlot(block(), UISLOT_ShowAnimationDialog));
  ASSERT_NE(play, nullptr);
  settings_->AnimationViewAngle = 30;
  settings_->AnimationSetViewOnlyWhenNotDefined = 1;
  MakePath(1);
  Line(2.5e9, -4e9, 1.9, 6);
  PathHeader *paths[] = {path_.get()};
  for (int32_t cancelAt : {0, 3}) {
    SCOPED_TRACE(cancelAt);
    // The user's plan view, turned, far from the origin, in the hidden style.
    VdDbViewTableRecord user;
    user.target = VdGePoint3d(2.5e9, -4e9, 0);
    user.height = 480.0;
    user.viewTwist = 0.3;
    ASSERT_EQ(vdedSetCurrentView(user), Vd_eOk);
    AnimationView style{};
    style.ViewDir = sPoint{0, 0, 1};
    style.ImageStyle = 2;
    style.ViewHeight = 480.0;
    style.ViewTwist = 0.3;
    style.Target = sPoint{2.5e9, -4e9, 0};
    ChangeCADView(&style);
    const VdDbObjectId hidden = vdCurrentVisualStyle();
    VdHostVariable ctr, dir, size, twist, lens;
    vdGetHostVariable(u"VIEWCTR", &ctr);
    vdGetHostVariable(u"VIEWDIR", &dir);
    vdGetHostVariable(u"VIEWSIZE", &size);
    vdGetHostVariable(u"VIEWTWIST", &twist);
    vdGetHostVariable(u"LENSLENGTH", &lens);
    vdClearSetViewRecord();
    gFrames = 0;
    gCancelAt = cancelAt;
    vdPromptAnswers().clear();
    vdPromptAnswers().push_back(u"@ShowAnimationDialog frames=6 camera=tracking along=20 lateral=-2.5 height=5 lens=35");
    ASSERT_EQ(play(paths, 1), 1);
    // The default view, then a camera view per frame shown (its lens 35), then the user's view.
    const std::vector<VdDbViewTableRecord> &set = vdSetViewRecord();
    const int32_t shown = cancelAt ? cancelAt - 1 : 6;
    int32_t cameraViews = 0;
    for (const VdDbViewTableRecord &v : set) cameraViews += v.lensLength == 35.0 ? 1 : 0;
    EXPECT_EQ(cameraViews, shown);
    ASSERT_FALSE(set.empty());
    EXPECT_EQ(set.front().lensLength, 18.0) << "the default view first";
    VdHostVariable v;
    vdGetHostVariable(u"VIEWCTR", &v);
    EXPECT_EQ(v.point.x, ctr.point.x);
    EXPECT_EQ(v.point.y, ctr.point.y);
    vdGetHostVariable(u"VIEWDIR", &v);
    EXPECT_EQ(v.point.x, dir.point.x);
    EXPECT_EQ(v.point.z, dir.point.z);
    vdGetHostVariable(u"VIEWSIZE", &v);
    EXPECT_EQ(v.real, size.real);
    vdGetHostVariable(u"VIEWTWIST", &v);
    EXPECT_EQ(v.real, twist.real);
    vdGetHostVariable(u"LENSLENGTH", &v);
    EXPECT_EQ(v.real, lens.real);
    EXPECT_EQ(vdCurrentVisualStyle(), hidden) << "the user's visual style";
    char16_t last[64] = {};
    ASSERT_EQ(call(callCount() - 1, last, 64), 1);
    EXPECT_EQ(std::u16string(last), WFormatString(u"AnimationPlayed(%d, 0)", shown));
  }
  path_->Points = LinkedList{};
  FreeLibrary(ui);
}

}  // namespace
