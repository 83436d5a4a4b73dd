/*
** Exploding an entity into plain host entities in a drawing's model space, shared by the object
** enabler (ExplodeIntoDrawing) and the host modules' explode service. The pieces are appended last
** first; a piece the drawing refuses is deleted.
*/
#pragma once
#include "platform/vendrak/VdDbTypes.h"

class VdDbDatabase;
class VdDbEntity;

// Vd_eOk; Vd_eNotApplicable when the entity does not explode (nothing made), or the status of opening
// model space (Vd_eNotInDatabase without a database).
VdStatus ExplodeEntityIntoModelSpace(const VdDbEntity *entity, VdDbDatabase *database);
