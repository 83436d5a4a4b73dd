/*
** Stand-ins for the civil edition's handlers of the maintaining pass until the civil objects are kept in
** step: each answers 1 and changes nothing, so a civil-edition drawing gets no alignments or corridor
** from the pass yet.
*/
#include "HOST/COMMON/HOST_MaintainCivil.h"

int32_t HandleMaintainedAlignment(CADAlignmentControl *, VendrakMaintainedEntityData *, double, Junction *, int32_t,
                                  ControlEntity *, VdDbDatabase *, VdDbObject *, VdDbObjectId *) {
  return 1;
}

int32_t HandleMaintainedCorridor(CADAlignmentControl *, VendrakMaintainedEntityData *, double, Junction *,
                                 VdDbDatabase *, VdDbObject *) {
  return 1;
}

int32_t DropOwnedCorridorEmptyBaselines(Junction *) { return 1; }

int32_t RebuildOwnedCorridorIfUpdateDisabledAutoRebuild(Junction *) { return 1; }
