/*
** Exploding an entity into a drawing's model space (see HostExplode.h).
*/
#include "HOST/COMMON/HostExplode.h"

#include "platform/vendrak/VdDbDatabase.h"

#include <vector>

// Has the entity make its pieces and hands them to model space, owning each one until its append
// succeeds. Any earlier failure deletes all pieces already made.
VdStatus ExplodeEntityIntoModelSpace(const VdDbEntity *entity, VdDbDatabase *database) {
  std::vector<VdDbEntity *> made;
  const auto dropAll = [&made] {
    for (VdDbEntity *piece : made) delete piece;
  };
  if (!entity || entity->explode(&made) != Vd_eOk) {
    dropAll();
    return Vd_eNotApplicable;
  }
  VdDbBlockTableRecord *model = nullptr;
  const VdStatus opened =
      database ? vdbOpenObject(model, database->modelSpaceId(), VdOpenMode::kForWrite) : Vd_eNotInDatabase;
  if (opened != Vd_eOk) {
    dropAll();
    return opened;
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    VdDbObjectId id;
    // An appended piece belongs to the drawing, so it is closed and not deleted; a refused one
    // still belongs to this function.
    if (model->appendVdDbEntity(id, *it) == Vd_eOk)
      (*it)->close();
    else
      delete *it;
  }
  model->close();
  return Vd_eOk;
}
