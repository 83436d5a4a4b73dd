/*
** The junction entity ostrJunction (OE_Classes.h): a Junction record (roundabout 1500, intersection
** 1506) filed as its 32-bit "Type" and then the record under "Junction", drawn by the junction module's
** DrawJunction, copied by CloneJunction, named onto layers by GetJunctionLayerName, with the layers and
** line types of its style tied to it as required objects. Also the junction's watched-object-changed
** warning, placed at its centre.
**
** Surprising on purpose:
**   - Drawing goes through the junction module's slot (DrawJunction), as the drawing model's junction
**     iterators reach it; with the module absent nothing is drawn.
**   - A stored "Type" other than 20 or 21 fails the read: CreateJunction makes nothing for it, and the
**     record reader would otherwise run on no record. The lone 0 of an entity stored without a record
**     reads as no record, as it does for every kind.
**   - Layers and line types are found by name at draw time (mlbUseHardObjectPointers is 0).
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_EntityFamily.h"

#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_FileReadJunctions.h"
#include "inc/LIB_JTN.h"
#include "inc/StructIDs.h"
#include "jtn/JTN_MAIN.h"

namespace {

constexpr char16_t kJunctionSubclassMarker[] = u"ostrOstraneJunction";
constexpr char16_t kJunctionStreamName[] = u"Junction";

Junction *JunctionOf(MelbrinCadEntity *record) { return static_cast<Junction *>(record); }

int32_t CreateJunctionRecord(VdDbDatabase *database, int32_t type, MelbrinCadEntity **record) {
  Junction *junction = nullptr;
  CreateJunction(0, database, &junction, type, nullptr);
  *record = junction;
  return junction ? 1 : -1;
}
void DropJunctionRecord(MelbrinCadEntity **record) {
  Junction *junction = JunctionOf(*record);
  DropJunction(&junction);
  *record = nullptr;
}
void CopyJunctionRecord(MelbrinCadEntity *target, MelbrinCadEntity *source, int32_t copyMode, int32_t requiredObjects) {
  // The two switches travel as CloneJunction's pointer-sized arguments.
  CloneJunction(JunctionOf(target), JunctionOf(source), reinterpret_cast<void *>(intptr_t(copyMode)),
                reinterpret_cast<void *>(intptr_t(requiredObjects)), 0);
}
void DrawJunctionRecord(DoFuncData *context, MelbrinCadEntity *record) {
  using DrawFn = int32_t (*)(DoFuncData *, Junction *);
  auto draw = reinterpret_cast<DrawFn>(LiveSlot(SLOT_DrawJunction, GONE_JTN));
  if (!draw) return;
  if (!context->CurrentObject) context->CurrentObject = record;
  if (!context->DrawObject) context->DrawObject = record;
  draw(context, JunctionOf(record));
}
int32_t WriteJunctionRecord(WriteStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return WriteJunctionDetailsToStream(stream, name, JunctionOf(record));
}
int32_t ReadJunctionRecord(ReadStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return ReadJunctionDetailsFromStream(stream, name, JunctionOf(record));
}
int32_t JunctionTypeOf(const MelbrinCadEntity *record) { return static_cast<const Junction *>(record)->Type; }

const OstrFamilyKind kJunctionKind{kJunctionSubclassMarker, kJunctionStreamName, CreateJunctionRecord,
                                   DropJunctionRecord,      CopyJunctionRecord,  DrawJunctionRecord,
                                   WriteJunctionRecord,     ReadJunctionRecord,  JunctionTypeOf};

int32_t JunctionWarningPlace(const MelbrinCadEntity *record, sPoint places[2]) {
  places[0] = static_cast<const Junction *>(record)->Location;
  return 1;
}

}  // namespace

ostrJunction::ostrJunction() { SetDwgStructID(STRUCTID_DwgEntityOstraneJunction); }

ostrJunction::~ostrJunction() { OstrFamilyDropRecord(this, kJunctionKind); }

Junction *ostrJunction::GetJunction() const {
  MelbrinCadEntity *record = GetEngineRecord();
  return IsJunctionObject(record) ? JunctionOf(record) : nullptr;
}

VdRxObject *ostrJunction::clone() const { return clone(0, 1, 0); }

ostrJunction *ostrJunction::clone(int32_t, int32_t copyMode, int32_t requiredObjects) const {
  auto *copy = new ostrJunction();
  OstrFamilyClone(this, kJunctionKind, copy, copyMode, requiredObjects);
  return copy;
}

void ostrJunction::mlbDraw(DoFuncData *context, int32_t mode) const {
  OstrFamilyDraw(this, kJunctionKind, context, mode);
}

const char16_t *ostrJunction::mlbGetDXFSubClassName() const { return kJunctionSubclassMarker; }
double ostrJunction::mlbGetMinSnapDistance() const { return 0.0; }
int32_t ostrJunction::mlbUseHardObjectPointers() const { return 0; }

void ostrJunction::mlbFileRead(ReadStreamDetails *stream, int32_t mode) {
  OstrFamilyFileRead(this, kJunctionKind, stream, mode);
}

void ostrJunction::mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const {
  OstrFamilyFileWrite(this, kJunctionKind, stream, mode);
}

void ostrJunction::mlbJigCloneData(ostrMelbrinGeneralEntity *target) const {
  if (ostrJunction::cast(target)) OstrFamilyJigCloneData(this, kJunctionKind, target);
}

std::u16string ostrJunction::mlbGetLayerName(DoFuncData *context) const {
  if (!context) return {};
  sChar *name = nullptr;
  std::u16string layer;
  if (GetJunctionLayerName(context, &name, nullptr) == 1) layer = sCharPtr(name);
  DropsChar(&name);
  return layer;
}

void ostrJunction::SetHardObjectPointers() { OstrFamilyAddStandardRequiredObjects(this); }

void RegisterJunctionWatchedChangeWarning() {
  SetWatchedChangeWarningHook(STRUCTID_JunctionRoundabout, JunctionWarningPlace);
  SetWatchedChangeWarningHook(STRUCTID_JunctionIntersection, JunctionWarningPlace);
}
