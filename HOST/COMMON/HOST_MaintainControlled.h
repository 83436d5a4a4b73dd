/*
** The maintaining pass of a junction's controlled host objects: the host side that makes the drawing
** agree with what the engine's walk says should exist. Its two services (slots 4416 and 4424), the
** records that tie every drawing object to the junction (ControlEntity, keyed by UserData, UniqueID,
** SubPartID, SubPartCount), the layer of a new object, the polyline and lane turn-arrow handlers, and the
** status-bar progress meter of the full host (slots 4616 to 4640; the console host has none, so its
** progress calls answer -11 and change nothing). The sign objects are HOST_MaintainSigns.h's, the civil
** edition's HOST_MaintainCivil.h's.
**
** Surprising on purpose:
** - Handlers never report failure to the engine: slot 4424 always answers 1. What could not be made is
**   tried again in the next pass.
** - A record whose object failed to erase stays, so that the erase is tried again; the user is warned
**   (message 1084) once until an erase succeeds.
** - Distances: 1 mm is the junction's distance factor x 1000 (a factor of 0 counts as 1); angles 0.1
**   degree. Progress is steps done x 50 / total, worked in 64 bits and kept within 0..50, so a pass that
**   counted too few steps never puts the meter past 100.
** - A turn arrow's size is its block's extents times the reference's x and y scale factors: the block's
**   own size does not change with the rotation, so an unchanged arrow is never rewritten.
*/
#pragma once
#include "inc/VendrakMaintainedEntityData.h"

#include <cstdint>

class VdDbDatabase;
class VdDbObject;
struct VdDbObjectId;
struct CADAlignmentControl;
struct ControlEntity;
struct MelbrinCadEntity;

// User-interface texts of the pass.
constexpr int32_t kTextMaintainProgress = 1082;
constexpr int32_t kTextEraseFailed = 1084;
constexpr int32_t kTextPassMessage = 1085;
// Layer rules of the controlled objects.
constexpr int32_t kLayerRuleAssemblies = 100;
constexpr int32_t kLayerRulePolylines = 110;
constexpr int32_t kLayerRuleAlignments = 120;
constexpr int32_t kLayerRuleGroundProfiles = 130;
constexpr int32_t kLayerRuleDesignProfiles = 131;
constexpr int32_t kLayerRuleCorridors = 140;
constexpr int32_t kLayerRuleTurnArrows = 200;
constexpr int32_t kLayerRulePlanSigns = 201;
// Flags of a record made by the pass.
constexpr uint16_t kControlledRecordFlags = 13;
constexpr uint16_t kControlledRecordFlagsDeleteIfUnused = 29;
// 0.1 degree in radians.
constexpr double kAllowableErrorAngle = 0.0017453292519943296;

// ---- host services ----
// Slot 4416: one maintaining pass over the entity's controlled objects. 1 done or skipped; -1 refused (not
// a valid engine entity, already in a pass, no drawing settings or host object, control value not 1) or
// failed (the transaction is then aborted).
int32_t _impMaintainControlledEntities(void *entity, int32_t control);
// Slot 4424: one controlled object of the engine's walk (counted or made, by pass->Counting). Always 1.
int32_t _impMaintainControlledSubEntity(void *entity, int32_t control, VendrakMaintainedEntityData *pass,
                                        CADAlignmentControl *alignmentControl);
// Slots 4616 to 4640, the full host only. Each answers 1 and does nothing with a null record.
int32_t _impInitalizeHostProgressBarFromResourceId(VendrakProgressBarControlData *progress, int32_t textID);
int32_t _impInitalizeHostProgressBar(VendrakProgressBarControlData *progress, const char16_t *text);
int32_t _impUpdateHostProgressBar(VendrakProgressBarControlData *progress, int32_t steps);
int32_t _impCloseHostProgressBar(VendrakProgressBarControlData *progress);

// ---- records ----
// The first record of the entity's list with flag bit 1 and bit 4 or 8 and the four keys. *id is its
// object's id when that opens, else the null id. Null when no record matches.
ControlEntity *FindControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID, int32_t subPartID,
                                 int32_t subPartCount, VdDbObjectId *id);
// Confirms *record (made first, numbered and keyed, when null): stale mark cleared, object id stored.
// Flags 13, or 29 with deleteIfNotUsed, on a new record. 1; -1 when no record could be made.
int32_t UpdateNamedControlEntity(MelbrinCadEntity *entity, int32_t userData, int32_t uniqueID, int32_t subPartID,
                                 int32_t subPartCount, ControlEntity **record, const VdDbObjectId &id,
                                 int32_t deleteIfNotUsed);
int32_t UpdateControlEntity(const CADAlignmentControl *control, MelbrinCadEntity *entity, ControlEntity **record,
                            const VdDbObjectId &id, int32_t deleteIfNotUsed);
// The layer of a new controlled object by the entity's style layer for the rule: made when missing
// (off and frozen when the style does not draw it, the style colour as true colour). Without the
// style's layer the owner's layer (its name into layerName, at most 259 units). 1, or -1 without
// control, database or entity, or when the owner's layer does not open.
int32_t GetNewControlledEntityLayer(const CADAlignmentControl *control, VdDbDatabase *database,
                                    MelbrinCadEntity *entity, const VdDbObjectId &ownerLayer, int32_t layerRule,
                                    VdDbObjectId *layer, char16_t *layerName);

// ---- handlers and the pass's arithmetic ----
// Kind 10. 1.
int32_t HandleMaintainedPolyLine(CADAlignmentControl *control, VendrakMaintainedEntityData *pass, int32_t layerRule,
                                 double allowableErrorDistance, MelbrinCadEntity *entity, ControlEntity *record,
                                 int32_t subPartID, VdDbDatabase *database, VdDbObject *owner, VdDbObjectId *id);
// Kind 60: 1 when an insert was made or updated, -1 for another part code or when none could be made.
int32_t MaintainControlledLaneTurnArrow(CADAlignmentControl *control, VendrakMaintainedEntityData *pass,
                                        double allowableErrorDistance, MelbrinCadEntity *entity,
                                        ControlEntity *record, VdDbDatabase *database, VdDbObject *owner,
                                        VdDbObjectId *id);
// One progress step (or steps) of the pass: through slot 4632, so nothing happens in the console host.
void AddProgressSteps(VendrakMaintainedEntityData *pass, int32_t steps);
// The meter position of steps done out of total: steps x 50 / total in 64 bits, within 0..50; -1 for a
// total of 0 or less (the meter stays).
int32_t ProgressPosition(int32_t stepsDone, int32_t totalSteps);
