/*
 * Gives a path tool its base: finding the path record behind a host entity, holding that entity
 * open for read between passes, and redrawing after a step. A committed redraw gives up the
 * read-open entity, opens the same one for write, runs the tool's own update() on it, and then
 * opens it for read again.
 */
#include "HOST/VRX/VRX_PathJig.h"

#include "HOST/COMMON/HOST_Services.h"
#include "HOST/COMMON/HostEngineExports.h"
#include "HOST/COMMON/HostObjectIds.h"
#include "HOST/VRX/VRX_DriveStubs.h"
#include "HOST/VRX/VRX_InteractiveStubs.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_RECORDS.h"
#include "inc/StructIDs.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdHostSession.h"

#include <cmath>

PathHeader *PathOfEntity(const VdDbEntity *entity) {
  MelbrinCadEntity *record = nullptr;
  if (entity) EngineRecordOfEntity(entity, &record);
  return record && record->Header.StructID == STRUCTID_PathHeader ? reinterpret_cast<PathHeader *>(record) : nullptr;
}

PathPoint *FirstPoint(PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Head) : nullptr; }
PathPoint *LastPoint(PathHeader *path) { return path ? static_cast<PathPoint *>(path->Points.Tail) : nullptr; }
PathSection *LastSection(PathHeader *path) { return path ? static_cast<PathSection *>(path->Sections.Tail) : nullptr; }

// The difference of two transformed points drops the user origin: origin (5,5) and X point (5,6)
// give atan2(1, 0), a quarter turn.
double UcsAngle() {
  VdGePoint3d origin, x;
  if (!vdTrans(VdGePoint3d(0, 0, 0), VdCoordSystem::kUser, VdCoordSystem::kWorld, false, &origin) ||
      !vdTrans(VdGePoint3d(1, 0, 0), VdCoordSystem::kUser, VdCoordSystem::kWorld, false, &x))
    return 0.0;
  return std::atan2(x.y - origin.y, x.x - origin.x);
}

int32_t ostrPathJig::openPath() {
  VdDbObjectId id;
  VdDbEntity *opened = nullptr;
  if (!path_ || GetCADObjectId(&path_->HostData.HostEntityID, &id) != 1) return -1;
  if (vdbOpenObject(opened, id, VdOpenMode::kForRead) != Vd_eOk || !opened) return -1;
  // The stored id may lead to an entity that carries another record; it is closed again and
  // entity_ stays as it was.
  if (PathOfEntity(opened) != path_) {
    opened->close();
    return -1;
  }
  entity_ = opened;
  return 1;
}

int32_t ostrPathJig::redrawPath(int32_t commit) {
  if (!path_) return 1;
  if (commit) {
    _impMarkSubCommandForUndo(mode_);
    closePath();
    SavePathUndoData(path_);
    VdDbObjectId id;
    VdDbEntity *written = nullptr;
    if (GetCADObjectId(&path_->HostData.HostEntityID, &id) == 1 &&
        vdbOpenObject(written, id, VdOpenMode::kForWrite) == Vd_eOk && written) {
      // With no drag copy, entity() answers entity_, so this is how update() reaches the
      // write-open entity.
      entity_ = written;
      update();  // the drag copy is gone: the step is applied to the path itself
      written->recordGraphicsModified();
      written->close();
    }
    entity_ = nullptr;
    openPath();
  } else if (entity_ && entity_->upgradeOpen() == Vd_eOk) {
    entity_->recordGraphicsModified();
    entity_->downgradeOpen();
  }
  HighlightPath(path_, 1);
  if (entity_) entity_->draw();
  _impFlushCADGraphics();
  SetPathStatusText(path_, 1);
  return 1;
}
