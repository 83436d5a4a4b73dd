/*
** Animation cameras (see VRX_AnimationCameras.h).
*/
#include "HOST/VRX/VRX_AnimationCameras.h"

#include "HOST/VRX/VRX_AnimateStubs.h"
#include "HOST/VRX/VRX_AnimationViews.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_UNITS.h"
#include "db/DB_HostInterface.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/GlobalVariables.h"
#include "viz/VIZ_Memory.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetre = 1000000.0;  // internal units
constexpr int32_t kMasterUnitHost = 5;
// Going straight (no turn within this sine) the threshold's sign lets bit 256 decide the mirror.
constexpr double kTurnThreshold = 1e-8;
constexpr double kMirrorLookAngle = 0.2;
// The size of the picture at focal length 1 for an object at distance 1. The frame a camera shows
// at distance d through lens L is 35 d / L wide and 26 d / L high, in the unit of d.
constexpr double kCameraFrameWidth = 35.0, kCameraFrameHeight = 26.0;

// A factor of 0 counts as not set and reads as 1, as does a null path, so lengths multiplied by
// the result never collapse to nothing.
double PathScale(const PathHeader *path) {
  const double s = path ? path->HostData.DBUnitToDwgDistanceFactor : 0.0;
  return s == 0.0 ? 1.0 : s;
}

// Drawing units per metre. Cameras keep their points and offsets in metres while views are in
// drawing units, so the functions below multiply by this on the way in and divide on the way out.
// With 1000 internal units to the drawing unit the factor is 0.001 * 1000000 = 1000, and a stored
// 2.5 becomes 2500.
double UnitFactor() { return GetDBUToDUFactor() * kMetre; }

// Null in gives null out, so calls can be chained past the end of the list without a test between
// them.
PathPoint *NextPoint(PathPoint *p) { return p ? static_cast<PathPoint *>(p->Header.Next) : nullptr; }
PathPoint *PreviousPoint(PathPoint *p) { return p ? static_cast<PathPoint *>(p->Header.Prev) : nullptr; }
// A point that belongs to no section counts as driven forwards.
bool Forward(const PathPoint *p) { return !p->Section || p->Section->Direction == 0; }

SpineVehicle *VehicleOf(const AnimationPath *animated) {
  return animated && animated->Path ? animated->Path->SpineVehicle : nullptr;
}

// The steered unit's index (at least 0), or -1 when the vehicle has no such unit.
int32_t SteeredUnit(const SpineVehicle *vehicle) {
  if (!vehicle) return -1;
  // A negative index means the first unit, but an index past the end is refused rather than
  // clamped: with 3 units, -1 gives 0 and 3 gives -1.
  const int32_t k = std::max(vehicle->SteeredSpineUnit, 0);
  return k < vehicle->NumberOfSpines ? k : -1;
}

// The ground under (x, y) with adjustment added; the adjustment itself where the ground gives none.
double GroundAt(DrawingSettings *settings, MelbrinCadEntity *object, double x, double y, double adjustment) {
  sPoint at{x, y, 0.0};
  double height = adjustment;
  // An answer other than 1 puts the adjustment back, so whatever the ground query left in height
  // is not used.
  if (GetGroundElevationAtPoint(settings, object, 0, 0, &at, &height, adjustment, false) != 1) height = adjustment;
  return height;
}

double PathGround(const AnimationPath *animated, double x, double y, double adjustment) {
  PathHeader *path = animated ? animated->Path : nullptr;
  if (!path) return adjustment;
  // The path itself is handed over as the drawing object of the query, which relies on the start
  // of a path having the layout of a drawing object.
  return GroundAt(path->HostData.Settings, reinterpret_cast<MelbrinCadEntity *>(path), x, y, adjustment);
}

sPoint Minus(const sPoint &a, const sPoint &b) { return sPoint{a.x - b.x, a.y - b.y, a.z - b.z}; }
sPoint Cross(const sPoint &a, const sPoint &b) {
  return sPoint{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const sPoint &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
sPoint Normalised(const sPoint &v) {
  const double l = Length(v);
  // A vector without length stays zero instead of dividing by 0; callers that need a direction
  // have to test for that.
  return l > 0.0 ? sPoint{v.x / l, v.y / l, v.z / l} : sPoint{0, 0, 0};
}

// A zeroed view with the drawing's perspective flag, front clipping at the eye and its image style.
AnimationView StartCameraView() {
  AnimationView view{};
  const DrawingSettings *settings = CurrentDrawingSettingsPtr();
  view.Flags = (settings && settings->AnimationPerspectiveMode ? 1 : 0) | 4 | 8;
  view.ImageStyle = settings ? settings->AnimationImageStyle : 0;
  return view;
}

// Twist 0, and the base view's clip distances and further value.
void FinishCameraView(AnimationView *view) {
  view->ViewTwist = 0.0;
  // Without a base view the three values keep the zeros the view was started with.
  if (const AnimationView *base = FindAnimationView(kBaseAnimationViewID)) {
    view->FrontClipDistance = base->FrontClipDistance;
    view->BackClipDistance = base->BackClipDistance;
    view->FurtherValue = base->FurtherValue;
  }
}

int32_t SetCameraViewFixedLocationTargetIsPoint(AnimationCamera *camera) {
  const double f = UnitFactor();
  AnimationView view = StartCameraView();
  const sPoint c{camera->LocationPoint.x * f, camera->LocationPoint.y * f, camera->LocationPoint.z * f};
  const sPoint t{camera->TargetPoint.x * f, camera->TargetPoint.y * f, camera->TargetPoint.z * f};
  // A lens of 0 or less ends here with 0, before the camera or the drawing's view has been
  // touched.
  if (!SetUpCameraView(&view, c, t, camera->Lens)) return 0;
  FinishCameraView(&view);
  // The location is stored back in metres before the view is changed, so it is kept whatever
  // ChangeCADView answers.
  if (f != 0.0) camera->LocationPoint = sPoint{view.Camera.x / f, view.Camera.y / f, view.Camera.z / f};
  return ChangeCADView(&view);
}

int32_t SetCameraViewFixedLocationTargetIsVehicleOnPath(AnimationPath *targetPath, PathPoint *point,
                                                        AnimationCamera *camera) {
  if (!targetPath || !point || !camera) return 0;
  const double f = UnitFactor();
  // The target is worked out again from the vehicle's place at this point, ground included, so a
  // camera standing still keeps turning after a moving vehicle. The result replaces the camera's
  // stored target further down.
  const sPoint t = GetVehicleOnPathTargetPoint(camera, targetPath, point, true);
  const sPoint c{camera->LocationPoint.x * f, camera->LocationPoint.y * f, camera->LocationPoint.z * f};
  AnimationView view = StartCameraView();
  if (!SetUpCameraView(&view, c, t, camera->Lens)) return 0;
  FinishCameraView(&view);
  if (f != 0.0) camera->TargetPoint = sPoint{view.Target.x / f, view.Target.y / f, view.Target.z / f};
  return ChangeCADView(&view);
}

// Of the fixed cameras only the one aimed at a vehicle needs a path and a point. The point targets
// read nothing but the camera, so null may be passed for both.
int32_t SetCameraViewFixed(AnimationPath *targetPath, PathPoint *point, AnimationCamera *camera) {
  switch (camera->Target) {
    case AnimationCamera::VehicleOnPath:
      return SetCameraViewFixedLocationTargetIsVehicleOnPath(targetPath, point, camera);
    case AnimationCamera::FixedPoint:
    case AnimationCamera::FixedPointToo:
    case AnimationCamera::VisibilityPoint:
    case AnimationCamera::VisibilityPointToo:
    case AnimationCamera::CadObjectPoint:
      return SetCameraViewFixedLocationTargetIsPoint(camera);
    default:
      return 0;
  }
}

int32_t SetCameraViewTracking(AnimationPath *locationPath, AnimationPath *targetPath, PathPoint *point,
                              AnimationCamera *camera) {
  if (!locationPath || !locationPath->Path || !point || !camera) return 0;
  const double a = GetVehicleUnitHeadingAngle(targetPath, point, camera->Unit);
  const double f = UnitFactor();
  const double ca = std::cos(a), sa = std::sin(a);
  const sPoint t = GetVehicleOnPathTargetPoint(camera, locationPath, point, true);
  // Done once, on the first frame after the request: the place where the camera stands is turned
  // into offsets from the vehicle, and the flag is cleared so that later frames keep these
  // offsets. With heading 0, target (10, 0) and location (4, 3), dx is 6 and dy is -3, giving 6
  // along and sqrt(45 - 36) = 3 to the side.
  if (camera->DeriveOffsets && f != 0.0) {
    const double dx = t.x / f - camera->LocationPoint.x, dy = t.y / f - camera->LocationPoint.y;
    const double along = dx * ca + dy * sa;
    // Rounding can take the square a little below 0 when the location lies on the heading's line.
    const double lateral = std::sqrt(std::max(0.0, dx * dx + dy * dy - along * along));
    camera->AlongOffset = along;
    // The square root loses the side on which the camera stands, so the sign of the earlier offset
    // decides: negative is right of the heading, otherwise left.
    camera->LateralOffset = camera->LateralOffset < 0.0 ? -lateral : lateral;
    camera->DeriveOffsets = 0;
  }
  camera->Direction = sPoint{ca, sa, 0.0};
  const double along = camera->AlongOffset * f, side = camera->LateralOffset * f, up = camera->HeightOffset * f;
  // Back from the target along the heading, then sideways along the heading turned a quarter to
  // the left, (-sa, ca). For the offsets 6 and 3 at heading 0 and target (10, 0) this gives (4, 3)
  // again. The height offset counts from the target's height, not from the ground.
  const sPoint c{t.x - along * ca - side * sa, t.y - along * sa + side * ca, t.z + up};
  AnimationView view = StartCameraView();
  if (!SetUpCameraView(&view, c, t, camera->Lens)) return 0;
  FinishCameraView(&view);
  if (f != 0.0) {
    camera->LocationPoint = sPoint{view.Camera.x / f, view.Camera.y / f, view.Camera.z / f};
    camera->TargetPoint = sPoint{view.Target.x / f, view.Target.y / f, view.Target.z / f};
  }
  return ChangeCADView(&view);
}

// The driver's eye as a fixed camera looking at the camera's point (visibility and drawing-object
// targets): the camera's location follows the eye when the view was set.
int32_t SetupAnimationCameraForDEVPointTarget(AnimationPath *locationPath, PathPoint *point, AnimationCamera *camera) {
  if (!locationPath || !locationPath->Path || !point || !camera) return 0;
  const double f = UnitFactor();
  // A copy is used because the camera must become a fixed one for this call, while the caller's
  // camera has to stay a driver's eye camera for the next frame.
  AnimationCamera copy = *camera;
  const sPoint eye = GetDriversEyePosition(locationPath, point, true);
  copy.LocationPoint = f != 0.0 ? sPoint{eye.x / f, eye.y / f, eye.z / f} : eye;
  copy.Location = AnimationCamera::Fixed;
  const int32_t result = SetCameraViewFixedLocationTargetIsPoint(&copy);
  if (result == 1) camera->LocationPoint = copy.LocationPoint;
  return result;
}

int32_t SetCameraViewDriversEye(AnimationPath *locationPath, PathPoint *point, double aspectRatio,
                                AnimationCamera *camera) {
  if (!camera || !locationPath) return 0;
  switch (camera->Target) {
    case AnimationCamera::VisibilityPoint:
    case AnimationCamera::VisibilityPointToo:
    case AnimationCamera::CadObjectPoint:
      return SetupAnimationCameraForDEVPointTarget(locationPath, point, camera);
    default:
      break;
  }
  // The camera's choices are written into the path's own flags, which is where
  // _impSetDriversEyeView reads them. They stay there after the call. The three look bits exclude
  // each other, so each case clears them all before setting its own.
  int32_t &flags = locationPath->AnimationFlags;
  const int32_t looks = kLookAlongPath | kLookLeft | kLookRight;
  switch (camera->Target) {
    case AnimationCamera::StraightAhead: flags &= ~looks; break;
    case AnimationCamera::AlongPath: flags = (flags & ~looks) | kLookAlongPath; break;
    case AnimationCamera::LookLeft: flags = (flags & ~looks) | kLookLeft; break;
    case AnimationCamera::LookRight: flags = (flags & ~looks) | kLookRight; break;
    default: break;
  }
  // The shown bit set here is provisional: _impSetDriversEyeView clears it first and sets it again
  // only when it really shows the mirror.
  if (camera->MirrorFlags & AnimationCamera::MirrorViewWhenReversing) flags |= kMirrorWhenReversing | kMirrorShown;
  else flags &= ~(kMirrorWhenReversing | kMirrorShown);
  const SpineVehicle *vehicle = VehicleOf(locationPath);
  const bool rightOrCentre = !vehicle || vehicle->PilotOffsetY >= 0.0;
  const bool passenger = (camera->MirrorFlags & AnimationCamera::DefaultMirrorIsPassengerMirror) != 0;
  // The left mirror is the passenger's for a driver on the right or in the centre, and the
  // driver's own for one on the left. So the bit is set when both conditions hold or neither does;
  // a driver on the left with the passenger mirror chosen gets the right one.
  if (rightOrCentre == passenger) flags |= kLeftHandMirror;
  else flags &= ~kLeftHandMirror;
  return _impSetDriversEyeView(locationPath, point, aspectRatio, camera->LookAhead);
}

// The driver's mirror while reversing: from the mirror point beside the driver backwards, turned 0.2 rad
// outwards, 10 m long, lens 28.
int32_t SetMirrorView(AnimationPath *animated, double heading, double mirrorHeight, PathPoint *point, double across,
                      double vehicleWidth) {
  const double metre = kMetre * PathScale(animated->Path);
  PathPoint *next = NextPoint(point), *afterNext = NextPoint(next);
  const sPoint p0 = point->RearPathLocationPoint;
  const sPoint p1 = next ? next->RearPathLocationPoint : sPoint{0, 0, 0};
  const sPoint p2 = afterNext ? afterNext->RearPathLocationPoint : sPoint{0, 0, 0};
  // The turn's threshold is taken on the sine of the angle between the two stretches, not on the cross
  // product itself: far from the origin the rounding of a straight line's points alone gives a cross
  // product well above any fixed threshold, and the mirror would change sides at random.
  const sPoint first = Minus(p1, p0), second = Minus(p2, p1);
  const double turn = Cross(first, second).z, scale = Length(first) * Length(second);
  // The cross product is positive for a bend to the left in point order, which takes the right
  // mirror; a bend to the right takes the left one. Two stretches of 1000000 each give a scale of
  // 1e12 and so a threshold of 10000. A straight line, near 0, lies below +10000 and above -10000,
  // so the flag alone chooses the mirror there.
  const bool left = turn < ((animated->AnimationFlags & kLeftHandMirror) ? kTurnThreshold : -kTurnThreshold) * scale;
  (void)across;
  const SpineVehicle *vehicle = VehicleOf(animated);
  const int32_t k = SteeredUnit(vehicle);
  const sPoint unit = k >= 0 ? PathPointUnits(point)[k].Point : sPoint{0, 0, 0};
  sPoint p = CalculateMirrorPosition(left, heading, mirrorHeight, unit, vehicle ? vehicle->PilotOffsetX : 0.0,
                                     vehicleWidth, 0.5 * metre);
  const double b = left ? heading - kMirrorLookAngle : heading + kMirrorLookAngle;
  // Points backwards and away from the vehicle: at heading 0 the left mirror has b = -0.2 and w =
  // (-0.98, 0.20), behind the vehicle and to its left.
  const sPoint w{-std::cos(b), -std::sin(b), 0.0};
  sPoint q{p.x + 10.0 * metre * w.x, p.y + 10.0 * metre * w.y, 0.0};
  // The target lies on the ground, while the mirror point keeps its height above the ground. Both
  // heights must be set before ViewDir is taken from the two points.
  q.z = PathGround(animated, q.x, q.y, 0.0);
  p.z = PathGround(animated, p.x, p.y, p.z);
  AnimationView view = StartCameraView();
  view.Camera = p;
  view.Target = q;
  view.ViewDir = Minus(p, q);
  view.LensLength = 28.0;
  // As w is level, the double cross product comes out as straight up, although the view itself may
  // tilt down to the ground.
  view.UpVector = Normalised(Cross(w, Normalised(Cross(w, sPoint{0, 0, -1}))));
  // The frame is sized for the level 10 m, not for the sloping distance: 10 * 35 / 28 = 12.5 m
  // wide and about 9.3 m high.
  view.ViewWidth = 10.0 * metre * kCameraFrameWidth / 28.0;
  view.ViewHeight = 10.0 * metre * kCameraFrameHeight / 28.0;
  view.BottomLeftOffset = sPoint{-view.ViewWidth / 2.0, -view.ViewHeight / 2.0, 0.0};
  FinishCameraView(&view);
  return ChangeCADView(&view);
}

}  // namespace

// ---- unit factors ---------------------------------------------------------------------------------------------

double GetDBUToDUFactor() {
  const DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (!settings) return 1.0;
  double u = settings->UnitsPerDrawingUnit;
  if (gGlobals && gGlobals->HostKind == kMasterUnitHost && settings->DrawingUnitsPerMasterUnit != 0.0)
    u /= settings->DrawingUnitsPerMasterUnit;
  const double product = (settings->DrawingUnits ? settings->DrawingUnits->Factor : 0.0) * u;
  // Missing drawing units or a zero setting make the product 0, which is answered with 1 instead
  // of a division by 0. A unit factor of 1 with 1000 units per drawing unit gives 0.001.
  return product == 0.0 ? 1.0 : 1.0 / product;
}

// Stays 1 except on the host that has master units, where it is the quotient of the two settings;
// 1000 and 100 give 10.
double HostUnitsFactor() {
  const DrawingSettings *settings = CurrentDrawingSettingsPtr();
  if (settings && gGlobals && gGlobals->HostKind == kMasterUnitHost && settings->DrawingUnitsPerMasterUnit != 0.0)
    return settings->UnitsPerDrawingUnit / settings->DrawingUnitsPerMasterUnit;
  return 1.0;
}

// ---- vehicle positions ------------------------------------------------------------------------------------

double GetVehicleUnitHeadingAngle(const AnimationPath *animated, PathPoint *point, int32_t unit) {
  const SpineVehicle *vehicle = VehicleOf(animated);
  if (!vehicle || !point || unit < 0 || unit >= vehicle->NumberOfSpines) return 0.0;
  // A unit's angle runs from its front to its rear, so half a turn is added to get the direction
  // of travel. The sum is not brought back into one turn, so use it for sines and cosines, not for
  // comparing angles. A missing vehicle, point or unit gives 0, which cannot be told from a real
  // heading of 0.
  return PathPointUnits(point)[unit].Angle + kPi;
}

double GetVehicleHeadingAngle(const AnimationPath *animated, PathPoint *point) {
  return GetVehicleUnitHeadingAngle(animated, point, SteeredUnit(VehicleOf(animated)));
}

sPoint GetDriversEyePosition(const AnimationPath *animated, PathPoint *point, bool addGroundElevation) {
  const SpineVehicle *vehicle = VehicleOf(animated);
  const int32_t k = SteeredUnit(vehicle);
  if (!point || k < 0) return sPoint{0, 0, 0};
  const ::UnitLocation &location = PathPointUnits(point)[k];
  sPoint eye = location.Point;
  const double x = vehicle->PilotOffsetX, y = vehicle->PilotOffsetY;
  if (x != 0.0 || y != 0.0) {
    // The driver's offsets are in the unit's frame, which points to the rear, so positive x lies
    // behind the unit's point and positive y to the right of travel. At heading 0 the angle is
    // -pi, and offsets (2, 1) move the eye by (-2, -1).
    const double r = std::hypot(x, y), direction = std::atan2(y, x) + location.Angle;
    eye.x += r * std::cos(direction);
    eye.y += r * std::sin(direction);
  }
  eye.z = vehicle->PilotOffsetZ;
  double highest = 0.0, lowest = 0.0;
  // Units are counted from 1 in this call. An eye set exactly to the top of the body is lowered to
  // 95 percent of it, 3000 becoming 2850, so that it does not lie in the roof. The comparison is
  // exact, so an eye slightly below the top is left as it is.
  if (EngineCaluclateSpineVehiclesNuturalBodyHeight(animated->Path, k + 1, &highest, &lowest) == 1 &&
      eye.z == highest)
    eye.z = 0.95 * highest;
  if (addGroundElevation) eye.z = PathGround(animated, eye.x, eye.y, eye.z);
  return eye;
}

sPoint GetVehicleOnPathTargetPoint(const AnimationCamera *camera, const AnimationPath *animated, PathPoint *point,
                                   bool addGroundElevation) {
  const SpineVehicle *vehicle = VehicleOf(animated);
  if (!camera || !vehicle || !point) return GetDriversEyePosition(animated, point, false);
  const int32_t k = camera->Unit, n = vehicle->NumberOfSpines;
  const ::UnitLocation *units = PathPointUnits(point);
  sPoint target;
  if (k < 0 || k >= n) {
    // The eye is asked for without the ground here and in the cases below, because the ground is
    // added once for all of them at the end.
    target = GetDriversEyePosition(animated, point, false);
  } else {
    const sPoint &own = units[k].Point;
    // Behind the last unit there is no further unit, so the path's rear point takes its place.
    const sPoint next = k + 1 < n ? units[k + 1].Point : point->RearPathLocationPoint;
    switch (camera->VehicleTarget) {
      case AnimationCamera::TheUnitsLocation:
        target = k == 0 ? GetDriversEyePosition(animated, point, false) : own;
        break;
      case AnimationCamera::MiddleToNextUnit:
        // Midway in plan, but at the unit's own height.
        target = sPoint{(own.x + next.x) / 2.0, (own.y + next.y) / 2.0, own.z};
        break;
      case AnimationCamera::NextUnitsLocation:
        target = next;
        break;
      default:
        target = GetDriversEyePosition(animated, point, false);
        break;
    }
  }
  if (addGroundElevation) target.z = PathGround(animated, target.x, target.y, target.z);
  return target;
}

// ---- frames ----------------------------------------------------------------------------------------------------

bool SetUpCameraView(AnimationView *view, const sPoint &camera, const sPoint &target, double lens) {
  // The frame 35 d / L would have no size.
  if (!view || !(lens > 0.0)) return false;
  view->Camera = camera;
  view->Target = target;
  view->ViewDir = Minus(camera, target);
  view->LensLength = lens;
  // Looking straight up or down, the cross product with the vertical would be zero and leave no up
  // vector, so the drawing's y axis is used. Camera and target at one place also end up here.
  if (view->ViewDir.x == 0.0 && view->ViewDir.y == 0.0) {
    view->UpVector = sPoint{0, 1, 0};
  } else {
    // First a level vector across the view, then one square to both it and the view. For a view
    // direction of (1, 0, 1) these are (0, 1, 0) and (-0.71, 0, 0.71): up, leaning with the view.
    const sPoint w = Normalised(Cross(view->ViewDir, sPoint{0, 0, -1}));
    view->UpVector = Normalised(Cross(view->ViewDir, w));
  }
  // The frame is fitted to the target's distance: 100 away through lens 50, it is 70 wide and 52
  // high.
  const double d = Length(view->ViewDir);
  view->ViewWidth = kCameraFrameWidth * d / lens;
  view->ViewHeight = kCameraFrameHeight * d / lens;
  view->BottomLeftOffset = sPoint{-view->ViewWidth / 2.0, -view->ViewHeight / 2.0, 0.0};
  return true;
}

sPoint CalculateMirrorPosition(bool left, double heading, double mirrorHeight, const sPoint &unitLocation,
                               double driverAlong, double vehicleWidth, double mirrorWidth) {
  // The unit's frame runs from its front to its rear (heading - pi), as the driver's along value does.
  sPoint p{unitLocation.x - driverAlong * std::cos(heading), unitLocation.y - driverAlong * std::sin(heading), 0.0};
  // Left is a quarter turn counter-clockwise from the heading. The mirror's centre lies half the
  // vehicle and half the mirror out from the unit's line: 2.5 m and 0.5 m give 1.5 m, so the
  // mirror's inner edge touches the vehicle's side.
  const double side = left ? heading + kPi / 2.0 : heading - kPi / 2.0, out = (vehicleWidth + mirrorWidth) / 2.0;
  p.x += out * std::cos(side);
  p.y += out * std::sin(side);
  p.z = mirrorHeight;
  return p;
}

bool CalculateDriversEyeTargetPositionFollowPath(int32_t, const sPoint &eye, double, double distance, PathPoint *point,
                                                 sPoint *target) {
  // False leaves target untouched, and the caller then looks straight ahead.
  if (!(distance > 0.0) || !point || !target) return false;
  // Takes the first coming point at least distance from the eye in a straight line, without
  // interpolating, so the target may lie further off than asked. The search ends where the path
  // starts to reverse, so the driver does not look round the turning point.
  for (PathPoint *q = NextPoint(point); q && Forward(q); q = NextPoint(q)) {
    const sPoint &front = q->FrontPathLocationPoint;
    if (Length(Minus(front, eye)) >= distance) {
      *target = front;
      return true;
    }
  }
  // Too little path is left ahead, so the line of the remaining stretch is prolonged. At the last
  // point the stretch before it is used; either way b has a next point, so e is not null. A path
  // of a single point has no direction and gives false.
  PathPoint *b = NextPoint(point) ? point : PreviousPoint(point);
  if (!b) return false;
  PathPoint *e = NextPoint(b);
  while (NextPoint(e) && Forward(NextPoint(e))) e = NextPoint(e);
  const sPoint v = Normalised(Minus(e->FrontPathLocationPoint, b->FrontPathLocationPoint));
  if (v.x == 0.0 && v.y == 0.0 && v.z == 0.0) return false;
  // The distance is measured on the slope, so the height difference is taken out by Pythagoras: 20
  // with a rise of 12 leaves a reach of 16.
  const double rise = eye.z - b->FrontPathLocationPoint.z;
  // A look-ahead shorter than the height difference looks along the stretch from the eye itself.
  const double reach = std::sqrt(std::max(0.0, distance * distance - rise * rise));
  *target = sPoint{eye.x + v.x * reach, eye.y + v.y * reach, e->FrontPathLocationPoint.z + v.z * reach};
  return true;
}

// ---- services ----------------------------------------------------------------------------------------------------

int32_t _impSetDriversEyeView(AnimationPath *animated, PathPoint *point, double, double lookAheadDistance) {
  // The answer is 1 on all ways out, including this one where nothing is shown, so it does not
  // tell the caller that a view was set.
  if (!animated || !animated->Path || !point) return 1;
  PathHeader *path = animated->Path;
  // Cleared on each frame and set again only in the mirror branch, so the bit tells whether the
  // mirror is shown now.
  animated->AnimationFlags &= ~kMirrorShown;
  const double h = GetVehicleHeadingAngle(animated, point);
  // Taken without the ground, because the mirror needs the height above the ground and the ground
  // is added further down; asking for it here would count it twice.
  sPoint eye = GetDriversEyePosition(animated, point, false);
  const SpineVehicle *vehicle = VehicleOf(animated);
  const double across = vehicle ? vehicle->PilotOffsetY : 0.0, s = PathScale(path), far = 20.0 * kMetre * s;
  // A point without a section takes its direction from the path's first section.
  const PathSection *section = point->Section ? point->Section : static_cast<const PathSection *>(path->Sections.Head);
  const bool reversing = section && section->Direction == 1;
  if (reversing && (animated->AnimationFlags & kMirrorWhenReversing)) {
    animated->AnimationFlags |= kMirrorShown;
    SetMirrorView(animated, h, eye.z, point, across, vehicle ? vehicle->OverallWidth : 0.0);
    return 1;
  }
  sPoint target{};
  bool aimed = false;
  // Following the path applies only when driving forwards. Reversing without the mirror, or a path
  // that gives no direction, falls back to the fixed direction below.
  if ((animated->AnimationFlags & kLookAlongPath) && !reversing)
    aimed = CalculateDriversEyeTargetPositionFollowPath(0, eye, h, lookAheadDistance * kMetre * s, point, &target);
  if (!aimed) {
    double direction = h;
    // An eighth of a turn to the side, 20 m away: at heading 0 looking left, the target is about
    // 14.1 m ahead and 14.1 m to the left.
    if (animated->AnimationFlags & kLookLeft) direction = h + kPi / 4.0;
    else if (animated->AnimationFlags & kLookRight) direction = h - kPi / 4.0;
    target = sPoint{eye.x + far * std::cos(direction), eye.y + far * std::sin(direction), eye.z};
  }
  eye.z = PathGround(animated, eye.x, eye.y, eye.z);
  // The aim counts in plan only: whatever height the target had is replaced by the ground there,
  // or 0 where the ground gives none, so the driver looks down at the road.
  target.z = PathGround(animated, target.x, target.y, 0.0);
  AnimationView view = StartCameraView();
  // The driver's view has a fixed lens of 50; the camera's own lens plays no part in it.
  SetUpCameraView(&view, eye, target, 50.0);
  FinishCameraView(&view);
  ChangeCADView(&view);
  return 1;
}

int32_t _impSetCameraView(AnimationPath *locationPath, AnimationPath *targetPath, PathPoint *point, double aspectRatio,
                          AnimationCamera *camera) {
  if (!camera) return 0;
  // The location kind picks the function and the target kind is sorted out inside it. The paths
  // and the point are not tested here, since some combinations do without them.
  switch (camera->Location) {
    case AnimationCamera::Tracking:
      return SetCameraViewTracking(locationPath, targetPath, point, camera);
    case AnimationCamera::DriversEye:
      return SetCameraViewDriversEye(locationPath, point, aspectRatio, camera);
    case AnimationCamera::Fixed:
    case AnimationCamera::FixedForVisibility:
    case AnimationCamera::FixedAtPoint:
      return SetCameraViewFixed(targetPath, point, camera);
    default:
      return 0;
  }
}

namespace {

double GetVisibilityHeight(const MelbrinCadEntity *entity, const sPoint &at, const VisibilityLocation &location) {
  const double scale = entity->HostData.DBUnitToDwgDistanceFactor == 0.0 ? 1.0 : entity->HostData.DBUnitToDwgDistanceFactor;
  const double ground =
      GroundAt(entity->HostData.Settings, const_cast<MelbrinCadEntity *>(entity), at.x, at.y, 0.0);
  // The location's height is first scaled to the entity's drawing units, so that it can be added
  // to the ground, and the sum is then converted to the host's units.
  return HostUnitsFactor() * (location.Height * scale + ground);
}

}  // namespace

int32_t _impSetCameraViewForVisibility(MelbrinVisibility *visibility, MelbrinCadEntity *entity) {
  if (!visibility || !entity) return 0;
  // A camera for this one call: the location written back to it is dropped at the end, and the
  // visibility itself is not changed. Fixed location and point target together lead to the
  // function that needs neither path nor point, which is why null can be passed for them.
  AnimationCamera camera;
  const double u = HostUnitsFactor();
  const VisibilityLocation &subject = visibility->Subject, &object = visibility->Object;
  camera.LocationPoint = sPoint{subject.Point.x * u, subject.Point.y * u, GetVisibilityHeight(entity, subject.Point, subject)};
  camera.TargetPoint = sPoint{object.Point.x * u, object.Point.y * u, GetVisibilityHeight(entity, object.Point, object)};
  camera.Location = AnimationCamera::FixedForVisibility;
  camera.Target = AnimationCamera::VisibilityPoint;
  camera.Lens = 50.0;
  // The aspect ratio goes unused: every camera frame is 35 x 26.
  return _impSetCameraView(nullptr, nullptr, nullptr, 0.7, &camera);
}
