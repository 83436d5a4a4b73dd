/*
** Animated 3D paths: the host services the animation player calls frame by frame. For every animated
** path the vehicle is shown at the frame's point as one block reference per unit body and per wheel
** (blocks built or loaded by VRX_3DBody), made once and afterwards only moved with the ground's slope and
** tilt and the rolling of the wheels; the path's layers and the report layers marked for hiding are
** switched off and put back afterwards; every 3D object sits on the animation layer.
**
** Owns InsertedAnimationObjectData (430: one block reference of an animated path) and
** ModifiedAnimationObjectData (431: a layer's state before the animation changed it), kept in the
** animated path's and the drawing settings' lists (plain records: freeing the list frees them).
**
** Surprising on purpose:
** - Wheels are placed by the x-y-z transform (tilt, roll, heading), bodies by the XYZ one (tilt, slope,
**   heading) (HOST_BlockTransforms.h).
** - A wheel's roll is negated when it is not flipped and again when its section reverses.
*/
#pragma once
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_PATH.h"
#include "drv/DRV_SPINEVH.h"
#include "inc/StructHeader.h"
#include "platform/vendrak/VdDbTypes.h"

#include <cstdint>
#include <string>

// STRUCTID_InsertedAnimationObjectData.
struct InsertedAnimationObjectData {
  StructHeader Header;
  int32_t Kind;  // 1 for every object made here
  int32_t UnitIndex;
  int32_t AxleNumber;
  int32_t SubAxleNumber;
  int32_t WheelNumber;
  SpineAxle *Axle;  // null for a body
  int32_t AxleType;
  uint8_t Placed;
  sPoint LastPosition;
  double LastAngle;
  double AngleOffset;
  double Distance;
  double WheelDirection;
  double WheelSpacing;
  double WheelSteeringAngle;
  int32_t Flipped;
  double RollAngle;
  VdDbObjectId BlockReference;
};

// STRUCTID_ModifiedAnimationObjectData.
struct ModifiedAnimationObjectData {
  StructHeader Header;
  uint8_t Off;
  uint8_t Frozen;
  uint8_t Hidden;
  uint8_t Locked;
  VdDbObjectId Layer;
};

// ---- host services (slots 3976, 3984, 4032, 4040, 4072, 4080, 4128) ----
int32_t _impDrop3dAnimatedPath(AnimationPath *path, int32_t dropBlocks);
int32_t _impDrawOrMove3dAnimatedPath(AnimationPath *path, int32_t recording, int32_t hideDriversUnit);
int32_t _impHideAnimatedPathLayers(AnimationPath *path);
int32_t _impRestoreAnimatedPathLayers(AnimationPath *path);
int32_t _impStartAnimationFrame();
int32_t _impFinishAnimationFrame(Animation *animation, int32_t full3DRender);
int32_t _impCreateRestoreAnimationLayer(DrawingSettings *settings, int32_t create);

// ---- parts ----
// The animation layer's name from the drawing's setting: without ` , : ; = ? * < > / \ | ' and ", "0" when
// nothing is left.
std::u16string AnimationLayerNameOf(const char16_t *name);
// Micrometres per drawing unit of a block's insertion units (the host's unit codes; 1000 for any other).
double BlockUnitMicrometres(int16_t units);
// Moves one recorded reference to point. 1; -1 when the wheel's position cannot be computed or the
// reference does not open (nothing moved).
int32_t MoveInsertedObject(AnimationPath *animated, InsertedAnimationObjectData *object, PathPoint *point);
// When object is a layer other than the animation layer (or skipAnimation is clear) and a selected state
// differs from its wanted value: the four states recorded in list and each selected one set. 1 when
// changed, 0 when not, -1 when the object does not open.
int32_t ForceLayerSettings(LinkedList *list, const VdDbObjectId &object, bool skipAnimation, bool selectOff, bool off,
                           bool selectFrozen, bool frozen, bool selectHidden, bool hidden, bool selectLocked,
                           bool locked);
// Gives every recorded layer back its state, frees the list, flushes the graphics. 1.
int32_t RestoreChangedLayersList(LinkedList *list);
