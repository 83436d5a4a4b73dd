/*
** Animation cameras: for each frame the player hands a camera, the animated paths and the frame's path
** point; the camera's position, target, lens and frame are worked out and the host view set through
** ChangeCADView (VRX_AnimationViews.h). Cameras track a unit, sit in the driver's seat (showing the mirror
** while reversing), stand fixed looking at a vehicle or a point, or stand at the observer of a junction
** visibility test.
**
** Owns AnimationCamera (struct id 432), made and filled by the player.
**
** Units: a camera's location, target and offsets are metres; views are drawing coordinates. The unit
** factor f = GetDBUToDUFactor () x 1,000,000 turns metres into drawing coordinates; on a path one metre
** is 1,000,000 x s (s the path's drawing scale, 1 when 0).
**
** Surprising on purpose:
** - A unit's angle points from its front to its rear: the heading of travel is the angle + pi.
** - The driver's across value is positive on the right of the heading; a camera's lateral offset is
**   positive on the left.
** - Every camera frame has the proportions 35 x 26 (the aspect ratio handed in is not used); a lens not
**   above 0 sets no view.
** - The mirror's turn test compares the sine of the turn between the next two stretches with 1e-8, so
**   that a straight line far from the origin counts as straight.
** - Both square roots of the path target and of the derived lateral offset take at least 0, so that a
**   look-ahead shorter than the height difference, or rounding, never gives a view of no numbers.
*/
#pragma once
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "general/GEN_POINTS.h"
#include "inc/StructHeader.h"

#include <cstdint>
#include <cstring>

struct MelbrinVisibility;
struct MelbrinCadEntity;

// The struct id of AnimationCamera (beside AnimationView, 426, of the animation records).
constexpr int16_t kAnimationCameraStructID = 432;

struct AnimationCamera {
  enum CameraLocation : int32_t {
    Tracking = 1,
    DriversEye = 2,
    Fixed = 3,
    NoCameraView = 4,
    FixedForVisibility = 5,
    FixedAtPoint = 6,
  };
  enum CameraTarget : int32_t {
    VehicleOnPath = 1,
    StraightAhead = 2,
    AlongPath = 3,
    FixedPoint = 4,
    FixedPointToo = 5,
    VisibilityPoint = 6,
    VisibilityPointToo = 7,
    CadObjectPoint = 8,
    LookLeft = 9,
    LookRight = 10,
  };
  enum CameraTargetVehicleOnPathTypes : int32_t { TheUnitsLocation = 1, MiddleToNextUnit = 2, NextUnitsLocation = 3 };
  enum MirrorFlag : int32_t { MirrorViewWhenReversing = 1, DefaultMirrorIsPassengerMirror = 2 };

  // Every field 0 but the look-ahead (20 m); the header carries the struct id. Inline: the player of the
  // user-interface module makes cameras without linking this module.
  AnimationCamera() {
    std::memset(static_cast<void *>(this), 0, sizeof(*this));
    Header.StructID = kAnimationCameraStructID;
    LookAhead = 20.0;
  }

  StructHeader Header;
  int32_t Location;             // CameraLocation
  int32_t Target;               // CameraTarget
  int32_t VehicleTarget;        // CameraTargetVehicleOnPathTypes
  sPoint Direction;             // the heading last used by the tracking camera (cos, sin, 0)
  int32_t FurtherValue1;        // not used here
  int32_t FurtherValue2;
  sPoint LocationPoint;         // metres
  sPoint TargetPoint;           // metres
  int32_t Unit;                 // from 0: the unit followed or aimed at
  int32_t MirrorFlags;          // MirrorFlag bits
  double AlongOffset;           // metres behind the target along the heading (tracking)
  double LateralOffset;         // metres left of the heading (negative: right)
  double HeightOffset;          // metres above the target
  double Lens;                  // millimetres
  double LookAhead;             // metres
  uint8_t DeriveOffsets;        // take the offsets from the stored location first (tracking)
};

// AnimationFlags bits of an animated path that the cameras set.
enum AnimationCameraPathFlag : int32_t {
  kLookAlongPath = 32,
  kMirrorWhenReversing = 64,
  kMirrorShown = 128,
  kLeftHandMirror = 256,
  kLookLeft = 512,
  kLookRight = 1024,
};

// ---- host services (slots 4048, 4056, 4064) ----
// The driver's-eye view at the point: the road ahead (along the path with bit 32, to the left or right
// with 512 or 1024), or the mirror while reversing with bit 64. 1.
int32_t _impSetDriversEyeView(AnimationPath *currentAnimationPath, PathPoint *point, double aspectRatio,
                              double lookAheadDistance);
// The camera's view. 1 when a view was set; 0 when its kind sets none or an input is missing.
int32_t _impSetCameraView(AnimationPath *cameraLocationAnimationPath, AnimationPath *cameraTargetAnimationPath,
                          PathPoint *point, double aspectRatio, AnimationCamera *cameraControl);
// The view from the visibility test's observer to its object (lens 50). The camera's result; 0 when an
// argument is missing.
int32_t _impSetCameraViewForVisibility(MelbrinVisibility *visibility, MelbrinCadEntity *cadEntity);

// ---- parts ----
double GetDBUToDUFactor();
double HostUnitsFactor();
// The heading of travel of the steered unit (index at least 0), or of unit k (0 when anything is missing
// or k is outside the vehicle), radians.
double GetVehicleHeadingAngle(const AnimationPath *animationPath, PathPoint *point);
double GetVehicleUnitHeadingAngle(const AnimationPath *animationPath, PathPoint *point, int32_t unit);
// The driver's eye in drawing coordinates ((0, 0, 0) without path or point), with the ground when asked.
sPoint GetDriversEyePosition(const AnimationPath *animationPath, PathPoint *point, bool addGroundElevation);
// The point the camera aims at on the vehicle (its vehicle target and unit), with the ground when asked.
sPoint GetVehicleOnPathTargetPoint(const AnimationCamera *camera, const AnimationPath *animationPath, PathPoint *point,
                                   bool addGroundElevation);
// Camera C at target T with lens L into view (frame 35 d / L x 26 d / L). False (nothing written) for a
// lens not above 0.
bool SetUpCameraView(AnimationView *view, const sPoint &camera, const sPoint &target, double lens);
// The mirror point: from the unit's location point along the heading h by the driver's along value in
// the unit's frame, then (W + mirror width) / 2 to the left (left mirror) or right, at height m.
sPoint CalculateMirrorPosition(bool left, double heading, double mirrorHeight, const sPoint &unitLocation,
                               double driverAlong, double vehicleWidth, double mirrorWidth);
// The point D ahead of the eye along the path (forward sections only), extending the last forward stretch
// when the points end first. False when D is not above 0 or no stretch is found.
bool CalculateDriversEyeTargetPositionFollowPath(int32_t direction, const sPoint &eye, double heading, double distance,
                                                 PathPoint *point, sPoint *target);
