/*
** The civil edition's objects of a junction kept in step with the engine: the alignment of a road-surface
** construction line with its profiles, the junction's corridor with its baselines, and the corridor's
** finishing step. Called by the maintaining pass (HOST_MaintainControlled.h) for the kinds 20 and 2.
**
** Every handler answers 1: a civil object that cannot be made or updated is left for the next pass and
** never stops the pass.
*/
#pragma once
#include <cstdint>

class VdDbDatabase;
class VdDbObject;
struct VdDbObjectId;
struct CADAlignmentControl;
struct ControlEntity;
struct Junction;
struct VendrakMaintainedEntityData;

// Makes or updates the civil alignment (and its profiles) of a kind-20 control. locked: the road-surface
// flags' bit 512 (the alignment's geometry is the user's). record: the control's record or null;
// objectId: in the object's id (null when none opens), out the id of the object kept.
int32_t HandleMaintainedAlignment(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                  double allowableErrorDistance, Junction *junction, int32_t locked,
                                  ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                  VdDbObjectId *objectId);
// The corridor's part for the alignment of a kind-20 control (baselines, regions, targets).
int32_t HandleMaintainedCorridor(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                 double allowableErrorDistance, Junction *junction, VdDbDatabase *database,
                                 VdDbObject *owner);
// The finishing step (kind 2): the corridor's baselines that lost their alignment or assembly go.
// 1, or -1 when there is no corridor or an error occurred.
int32_t DropOwnedCorridorEmptyBaselines(Junction *junction);
// The finishing step (kind 2): the corridor rebuilt when the pass switched its automatic rebuild off or
// asked for a rebuild. 1.
int32_t RebuildOwnedCorridorIfUpdateDisabledAutoRebuild(Junction *junction);
