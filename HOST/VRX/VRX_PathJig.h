/*
** What the full host's path drag tool and path edit tool share: the path they work on, its entity open
** for read between passes, the drag copy shown while the cursor moves, and the redraw after each step.
**
** Surprising on purpose:
** - A committed step is applied to the path itself through the tool's own update(): the entity is opened
**   for write in place of the drag copy, which is gone by then.
*/
#pragma once
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdJig.h"

#include <cstdint>

struct PathHeader;
struct PathPoint;
struct PathSection;
class VdDbEntity;

// The path an entity of the path kind carries; null for any other entity or none.
PathHeader *PathOfEntity(const VdDbEntity *entity);
// The path's first and last point and last section; null for a null path or an empty list.
PathPoint *FirstPoint(PathHeader *path);
PathPoint *LastPoint(PathHeader *path);
PathSection *LastSection(PathHeader *path);
// The world angle of the user coordinate system's X axis (0 when the host cannot transform).
double UcsAngle();

// The drawing's angle base and direction, remembered and put back.
struct AngleSettings {
  VdHostVariable base, direction;
  bool saved = false;
  void Save() {
    saved = vdGetHostVariable(u"ANGBASE", &base) == Vd_eOk && vdGetHostVariable(u"ANGDIR", &direction) == Vd_eOk;
  }
  void Restore() const {
    if (!saved) return;
    vdSetHostVariable(u"ANGBASE", base);
    vdSetHostVariable(u"ANGDIR", direction);
  }
};

class ostrPathJig : public VdEdJig {
 public:
  ~ostrPathJig() override { delete dragCopy_; }
  VdDbEntity *entity() const override { return dragCopy_ ? dragCopy_ : entity_; }

 protected:
  explicit ostrPathJig(int32_t mode) : mode_(mode) {}
  // Opens the path's entity for read, when it carries this path: 1; -1 otherwise.
  int32_t openPath();
  void closePath() {
    if (entity_) entity_->close();
    entity_ = nullptr;
  }
  // With commit: marks the mode's sub-command for undo, saves the path's undo data, applies the step to
  // the path itself and opens it again; without: has the host redraw the entity. Then highlights the path,
  // draws it and shows its status. Nothing without a path. 1.
  int32_t redrawPath(int32_t commit);

  PathHeader *path_ = nullptr;
  VdDbEntity *entity_ = nullptr;
  VdDbEntity *dragCopy_ = nullptr;
  int32_t mode_;
};
