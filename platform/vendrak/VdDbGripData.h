/*
** Grips of the host stand-in: VdDbGripData (one grip as the host asks an entity for it) and the
** grip-edit driver that plays a user dragging one grip, and the object-snap query.
**
** The driver's order (recorded in VdGripEditRecord::steps): the grips in grip-data form (sizes from
** the view: the unit size VIEWSIZE over the screen height in pixels, GRIPSIZE), the grip's status
** callback with kGripStart, a drag copy made by clone, per sample a move of the copy's grip and a
** dragging draw of the copy, then the final move on the entity opened for write (or nothing for an
** abort), the status callback with kGripEnd (or kGripAbort), and the entity's grip status
** kGripsDone. The point and index forms are used instead when asked.
*/
#pragma once
#include "platform/vendrak/VdGi.h"

#include <string>
#include <vector>

class VdDbGripData;

using VdGripToolTipFunc = const char16_t *(*)(VdDbGripData *grip);
using VdGripOpStatusFunc = void (*)(VdDbGripData *grip, const VdDbObjectId &entity, int32_t status);
using VdGripWorldDrawFunc = bool (*)(VdDbGripData *grip, VdGiWorldDraw *worldDraw, const VdDbObjectId &entity,
                                     int32_t drawType, VdGePoint3d *imageGripPoint, double gripSize);

// Grip operation statuses handed to the status callback, and an entity's grip statuses.
enum VdGripStatus : int32_t { kGripStart = 0, kGripEnd = 1, kGripAbort = 2 };
enum VdEntityGripStatus : int32_t { kGripsDone = 0, kGripsToBeDeleted = 1 };

class VdDbGripData {
 public:
  void *appData() const { return appData_; }
  void setAppData(void *data) { appData_ = data; }
  VdGePoint3d gripPoint() const { return point_; }
  void setGripPoint(const VdGePoint3d &point) { point_ = point; }
  uint32_t gripOpStatusBits() const { return bits_; }
  void setBits(uint32_t bits) { bits_ = bits; }
  uint32_t bits() const { return bits_; }
  VdGripToolTipFunc toolTipFunc() const { return toolTip_; }
  void setToolTipFunc(VdGripToolTipFunc f) { toolTip_ = f; }
  VdGripOpStatusFunc gripOpStatFunc() const { return status_; }
  void setGripOpStatFunc(VdGripOpStatusFunc f) { status_ = f; }
  VdGripWorldDrawFunc worldDraw() const { return worldDraw_; }
  void setWorldDraw(VdGripWorldDrawFunc f) { worldDraw_ = f; }

 private:
  void *appData_ = nullptr;
  VdGePoint3d point_;
  uint32_t bits_ = 0;
  VdGripToolTipFunc toolTip_ = nullptr;
  VdGripOpStatusFunc status_ = nullptr;
  VdGripWorldDrawFunc worldDraw_ = nullptr;
};

struct VdGripEditRecord {
  std::vector<std::u16string> steps;  // what the driver did, in order
  std::vector<std::u16string> toolTips;
  VdGiRecording drawn;                // the dragging draws of the copy and the grips' own draws
};

struct VdGripEdit {
  int32_t grip = 0;                   // which grip (position in the entity's grips)
  std::vector<VdGeVector3d> samples;  // offsets of the drag samples from the grip point
  VdGeVector3d offset;                // the final offset
  bool abort = false;                 // the user cancels: nothing moves
  bool indexForm = false;             // grips in point form, moves by index
};

// Plays one grip edit on the entity. Vd_eOk; Vd_eInvalidInput when the grip is not there; or the
// status of opening the entity or of the final move.
VdStatus vdGripEdit(const VdDbObjectId &entity, const VdGripEdit &edit, VdGripEditRecord *record);
// The unit size of the view: VIEWSIZE over SCREENSIZE's height (drawing units per pixel).
double vdViewUnitSize();

// The object snap points of mode at pickPoint (the entity opened for read).
VdStatus vdOsnapPoints(const VdDbObjectId &entity, int32_t mode, const VdGePoint3d &pickPoint,
                       std::vector<VdGePoint3d> *points);
