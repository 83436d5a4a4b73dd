/*
** The sign objects of a junction in the drawing, kinds 40 to 42 of the maintaining pass
** (HOST_MaintainControlled.h): for each sign location a container block insert for the 3D view (set 10)
** and one for the plan view (set 20), the sign block inserts inside them, and the posts as solid
** cylinders inside the 3D container. Signs whose block exists only in its 2D form get a 3D block made
** from it, stood up in front of a back plate of the sign's shape.
**
** Surprising on purpose:
** - A container's record is keyed (UserData, container code, set, set); it carries the ground point in
**   its point field (flag bit 32) and the junction as persistent reactor (flag bit 2, reactor mark).
** - A sign insert's record keeps the sign position of its last write in its point field (flag bit 32):
**   the insert is placed again when the engine's position moved by more than 1 mm.
** - A plan sign's size is its block's extents times the reference's scale factors, so a turned sign is
**   not taken for a resized one.
** - A container is raised by the ground's elevation only where the surface gives one; elsewhere it
**   stays at its own height.
** - A missing container, layer or sign block makes nothing for that control; the next pass tries again.
*/
#pragma once
#include <cstdint>

class VdDbBlockReference;
class VdDbDatabase;
class VdDbObject;
struct VdDbObjectId;
struct CADAlignmentControl;
struct CADObjectIdentifier;
struct ControlEntity;
struct Junction;
struct VendrakMaintainedEntityData;

// The sets of sign objects: the 3D (mounted) view and the plan (laid-out) view.
constexpr int32_t kSignView3D = 10;

// Kind 40. 1.
int32_t HandleMaintainedSignContainerBlock(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                           double allowableErrorDistance, double allowableErrorAngle,
                                           Junction *junction, ControlEntity *record, VdDbDatabase *database,
                                           VdDbObject *owner, VdDbObjectId *id);
// Kind 41. 1.
int32_t HandleMaintainedSignBlockInsert(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                        double allowableErrorDistance, double allowableErrorAngle, Junction *junction,
                                        ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                        VdDbObjectId *id);
// Kind 42. 1.
int32_t HandleMaintainedSignPost(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                 double allowableErrorDistance, Junction *junction, ControlEntity *record,
                                 VdDbDatabase *database, VdDbObject *owner, VdDbObjectId *id);
// The block definition of the control's container of that set whose insert opens: 1; else -1 (null id).
int32_t GetMaintainedSignContainerBlock(const CADAlignmentControl *control, Junction *junction, int32_t view,
                                        VdDbObjectId *block);
// A 3D block named blockName + suffix from the 2D block *block (in), stood up with a back plate from the
// folder's "signs" (the sign's shape, in its back colour); *block is the new block (out). 1; -1 when an
// argument is missing or the block cannot be made (*block unchanged).
int32_t Make3DBlockFrom2DSign(const CADAlignmentControl *control, VdDbDatabase *database, Junction *junction,
                              const char16_t *folder, const char16_t *blockName, const char16_t *suffix,
                              const VdDbObjectId &layer, CADObjectIdentifier *block);
// Place a sign insert (open for write) in its container: the 3D sign stood on its base elevation at the
// sign position, centred across; the plan sign sized to the sign's width and height, its extents' centre
// on the sign position. 1 (nothing for a null reference).
int32_t Update3DSignBlockLocationInContainerBlock(const CADAlignmentControl *control, Junction *junction,
                                                  VdDbBlockReference *reference);
int32_t UpdateFlyOutSignBlockLocationInContainerBlock(const CADAlignmentControl *control,
                                                      VdDbBlockReference *reference);
