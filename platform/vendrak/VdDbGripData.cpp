/*
** The grip-edit driver and the object-snap query of the host stand-in (see VdDbGripData.h), and the
** base entity's grip-data slots.
*/
#include "platform/vendrak/VdDbGripData.h"

#include "platform/vendrak/VdEditor.h"

#include <memory>

// Plays a user's drag of one grip on an entity and answers object-snap queries. vdGripEdit fetches
// the grips under a read open, drags a clone through the samples, closes, and only then reopens
// the entity for write to make the final move; an aborted edit skips that write open. Each stage
// is noted in the caller's record in order. The base entity's slots give no grips and move
// nothing, so an entity class takes part by overriding them.
VdStatus VdDbEntity::subGetGripPoints(std::vector<VdDbGripData *> *, double, int32_t, const VdGeVector3d &,
                                      int32_t) const {
  return Vd_eOk;
}

VdStatus VdDbEntity::subMoveGripPointsAt(const std::vector<VdDbGripData *> &, const VdGeVector3d &, int32_t) {
  return Vd_eOk;
}

void VdDbEntity::subGripStatus(int32_t) {}

// A VIEWSIZE of 100 over a screen 800 pixels high gives 0.125. A variable that cannot be had, or a
// height that is not positive, gives 0.0 and avoids a division by zero.
double vdViewUnitSize() {
  VdHostVariable size, screen;
  if (vdGetHostVariable(u"VIEWSIZE", &size) != Vd_eOk || vdGetHostVariable(u"SCREENSIZE", &screen) != Vd_eOk)
    return 0.0;
  return screen.point.y > 0.0 ? size.real / screen.point.y : 0.0;
}

namespace {

// Owns the grip data an entity hands out, so every return from vdGripEdit deletes it. The
// callbacks get these pointers up to the last status call, so the list has to live as long as the
// edit.
struct GripList {
  std::vector<VdDbGripData *> grips;
  ~GripList() {
    for (VdDbGripData *g : grips) delete g;
  }
};

}  // namespace

VdStatus vdGripEdit(const VdDbObjectId &id, const VdGripEdit &edit, VdGripEditRecord *record) {
  VdGripEditRecord scratch;
  VdGripEditRecord &rec = record ? *record : scratch;
  VdDbEntity *entity = nullptr;
  if (VdStatus s = vdbOpenObject(entity, id, VdOpenMode::kForRead); s != Vd_eOk) return s;

  GripList list;
  std::vector<VdGePoint3d> points;
  VdHostVariable gripSize, viewDir;
  vdGetHostVariable(u"GRIPSIZE", &gripSize);
  vdGetHostVariable(u"VIEWDIR", &viewDir);
  if (edit.indexForm) {
    entity->subGetGripPoints(&points);
    rec.steps.push_back(u"grips (points)");
  } else {
    entity->subGetGripPoints(&list.grips, vdViewUnitSize(), gripSize.integer,
                             VdGeVector3d(viewDir.point.x, viewDir.point.y, viewDir.point.z), 0);
    rec.steps.push_back(u"grips");
  }
  const size_t count = edit.indexForm ? points.size() : list.grips.size();
  // With two grips only positions 0 and 1 pass, and an entity without grips refuses every
  // position. No callback has run yet at this point.
  if (edit.grip < 0 || size_t(edit.grip) >= count) {
    entity->close();
    return Vd_eInvalidInput;
  }
  VdDbGripData *grip = edit.indexForm ? nullptr : list.grips[size_t(edit.grip)];
  if (grip) {
    if (grip->toolTipFunc())
      if (const char16_t *tip = grip->toolTipFunc()(grip)) rec.toolTips.push_back(tip);
    if (grip->worldDraw()) {
      VdGiWorldDraw draw(&rec.drawn, entity->database());
      VdGePoint3d image = grip->gripPoint();
      // The size is turned from pixels into drawing units: 5 pixels at 0.125 units each give
      // 0.625.
      grip->worldDraw()(grip, &draw, id, 0, &image, gripSize.integer * vdViewUnitSize());
      rec.steps.push_back(u"grip draw");
    }
    if (grip->gripOpStatFunc()) grip->gripOpStatFunc()(grip, id, kGripStart);
    rec.steps.push_back(u"status start");
  }

  // The drag: a copy follows the samples; the entity itself stays as it is.
  std::unique_ptr<VdRxObject> copyObject(entity->clone());
  // Without a copy the samples are skipped, but the final move below still runs.
  VdDbEntity *copy = VdDbEntity::cast(copyObject.get());
  rec.steps.push_back(u"clone");
  const std::vector<int32_t> indices{edit.grip};
  const std::vector<VdDbGripData *> moved{grip};
  if (copy) {
    // Each sample's offset is from the grip's start point, as the host hands it.
    for (const VdGeVector3d &sample : edit.samples) {
      if (edit.indexForm)
        copy->subMoveGripPointsAt(indices, sample);
      else
        copy->subMoveGripPointsAt(moved, sample, 0);
      rec.steps.push_back(u"move copy");
      rec.drawn.dragging = true;
      vdgiDrawEntity(copy, &rec.drawn);
      rec.drawn.dragging = false;
      rec.steps.push_back(u"draw copy");
    }
  }
  // The read open has to end here, since vdbOpenObject refuses a write open while a reader is
  // left.
  entity->close();

  VdStatus status = Vd_eOk;
  if (!edit.abort) {
    if ((status = vdbOpenObject(entity, id, VdOpenMode::kForWrite)) == Vd_eOk) {
      // Marks the entity changed, so closing it tells its reactors even if the move itself sets
      // nothing.
      entity->assertWriteEnabled();
      status = edit.indexForm ? entity->subMoveGripPointsAt(indices, edit.offset)
                              : entity->subMoveGripPointsAt(moved, edit.offset, 0);
      rec.steps.push_back(u"move");
      entity->close();
    }
  }
  if (grip) {
    if (grip->gripOpStatFunc()) grip->gripOpStatFunc()(grip, id, edit.abort ? kGripAbort : kGripEnd);
    rec.steps.push_back(edit.abort ? u"status abort" : u"status end");
  }
  // A failure of this open does not reach the caller, who gets the status of the final move or of
  // its open.
  if (vdbOpenObject(entity, id, VdOpenMode::kForRead) == Vd_eOk) {
    entity->subGripStatus(kGripsDone);
    entity->close();
    rec.steps.push_back(u"grips done");
  }
  return status;
}

VdStatus vdOsnapPoints(const VdDbObjectId &id, int32_t mode, const VdGePoint3d &pickPoint,
                       std::vector<VdGePoint3d> *points) {
  if (!points) return Vd_eInvalidInput;
  VdDbEntity *entity = nullptr;
  if (VdStatus s = vdbOpenObject(entity, id, VdOpenMode::kForRead); s != Vd_eOk) return s;
  const VdStatus s = entity->subGetOsnapPoints(mode, pickPoint, points);
  entity->close();
  return s;
}
