/*
** The airport-stand entity ostrAirportStand (OE_Classes.h): an AirportStand record drawn by
** DrawAirportStand, filed under "AirportStand", copied by CloneAirportStand.
**
** Surprising on purpose:
**   - A stand names its layers as a junction does (GetStandLayerName, pbb/PBB_DRAW.h): its required
**     objects are what AddStandardRequiredObjects finds (the settings object, the layers of its style's
**     parts through the kind's layer-name handler, and the line types of its style).
**   - The class's copy hands its copy mode to CloneAirportStand as the renumber flag: the host's clone
**     (0, 1, 0) and a drag copy renumber the copy.
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_EntityFamily.h"

#include "db/DB_FileReadBridges.h"
#include "inc/StructIDs.h"
#include "pbb/PBB_DRAW.h"
#include "pbb/PBB_MEMORY.h"

namespace {

constexpr char16_t kStandSubclassMarker[] = u"ostrOstraneBoardingBridge";
constexpr char16_t kStandStreamName[] = u"AirportStand";

AirportStand *StandOf(MelbrinCadEntity *record) { return reinterpret_cast<AirportStand *>(record); }

int32_t CreateStand(VdDbDatabase *database, int32_t, MelbrinCadEntity **record) {
  AirportStand *stand = nullptr;
  const int32_t made = CreateAirportStand(0, database, &stand);
  *record = reinterpret_cast<MelbrinCadEntity *>(stand);
  return made == 1 && stand ? 1 : -1;
}
void DropStand(MelbrinCadEntity **record) {
  AirportStand *stand = StandOf(*record);
  DropAirportStand(&stand);
  *record = nullptr;
}
void CopyStand(MelbrinCadEntity *target, MelbrinCadEntity *source, int32_t copyMode, int32_t) {
  CloneAirportStand(StandOf(target), StandOf(source), copyMode);
}
void DrawStand(DoFuncData *context, MelbrinCadEntity *record) { DrawAirportStand(context, StandOf(record)); }
int32_t WriteStand(WriteStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return WriteAirportStandToStream(stream, name, StandOf(record));
}
int32_t ReadStand(ReadStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return ReadAirportStandFromStream(stream, name, StandOf(record));
}

const OstrFamilyKind kStandKind{kStandSubclassMarker, kStandStreamName, CreateStand, DropStand, CopyStand,
                                DrawStand, WriteStand, ReadStand, nullptr};

}  // namespace

ostrAirportStand::ostrAirportStand() { SetDwgStructID(STRUCTID_DwgEntityOstraneAirportStand); }

ostrAirportStand::~ostrAirportStand() { OstrFamilyDropRecord(this, kStandKind); }

AirportStand *ostrAirportStand::GetAirportStand() const {
  MelbrinCadEntity *record = GetEngineRecord();
  return record && record->Header.StructID == STRUCTID_AirportStand ? StandOf(record) : nullptr;
}

VdRxObject *ostrAirportStand::clone() const { return clone(0, 1, 0); }

ostrAirportStand *ostrAirportStand::clone(int32_t, int32_t copyMode, int32_t requiredObjects) const {
  auto *copy = new ostrAirportStand();
  OstrFamilyClone(this, kStandKind, copy, copyMode, requiredObjects);
  return copy;
}

void ostrAirportStand::mlbDraw(DoFuncData *context, int32_t mode) const {
  OstrFamilyDraw(this, kStandKind, context, mode);
}

const char16_t *ostrAirportStand::mlbGetDXFSubClassName() const { return kStandSubclassMarker; }
double ostrAirportStand::mlbGetMinSnapDistance() const { return 0.0; }
int32_t ostrAirportStand::mlbUseHardObjectPointers() const { return 0; }

void ostrAirportStand::mlbFileRead(ReadStreamDetails *stream, int32_t mode) {
  OstrFamilyFileRead(this, kStandKind, stream, mode);
}

void ostrAirportStand::mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const {
  OstrFamilyFileWrite(this, kStandKind, stream, mode);
}

void ostrAirportStand::mlbJigCloneData(ostrMelbrinGeneralEntity *target) const {
  if (ostrAirportStand::cast(target)) OstrFamilyJigCloneData(this, kStandKind, target);
}

std::u16string ostrAirportStand::mlbGetLayerName(DoFuncData *context) const { return GetStandLayerName(context); }

void ostrAirportStand::SetHardObjectPointers() {
  if (!isWriteEnabled() && database() && upgradeOpen() != Vd_eOk) return;
  AddStandardRequiredObjects();
}
