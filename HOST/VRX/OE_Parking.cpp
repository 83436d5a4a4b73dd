/*
** The parking-row entity ostrParkingData (OE_Classes.h): a ParkingRowDetails record drawn by
** DrawParkingRow, filed under "Row", copied by CloneParkingRow, with its layers and line types (those
** its standard's attributes name) tied to it as required objects.
**
** Surprising on purpose:
**   - A row whose layout standard is missing draws nothing at all (not even its grips).
**   - Layers and line types are found by name at draw time (mlbUseHardObjectPointers is 0): the
**     standard's attributes belong to the drawing's pool and are shared by every row of it, so no
**     row's required-object positions are written into them.
*/
#include "HOST/VRX/OE_Classes.h"
#include "HOST/VRX/OE_DoFuncData.h"
#include "HOST/VRX/OE_EntityFamily.h"
#include "HOST/VRX/OE_EntityServices.h"

#include "clay/CLAY_LINETYPE.h"
#include "db/DB_FileReadParking.h"
#include "inc/StructIDs.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_MEMORY.h"

#include <algorithm>
#include <memory>

namespace {

constexpr char16_t kParkingRowSubclassMarker[] = u"ostrOstraneParkingRow";
constexpr char16_t kParkingRowStreamName[] = u"Row";
// Room of a line type's description, with its end.
constexpr int32_t kLineTypeDescriptionChars = 521;

// The cast changes only the pointer's type, so it may be used only on records that really are
// parking rows. The family callbacks below rely on it to get from the general record to the row.
ParkingRowDetails *RowOf(MelbrinCadEntity *record) { return reinterpret_cast<ParkingRowDetails *>(record); }

int32_t CreateRow(VdDbDatabase *database, int32_t, MelbrinCadEntity **record) {
  ParkingRowDetails *row = nullptr;
  // The pointer is handed out whatever the result, so a caller that gets -1 may still hold a row.
  // Success needs both a result of 1 and a row.
  const int32_t made = CreateParkingRow(0, database, &row);
  *record = reinterpret_cast<MelbrinCadEntity *>(row);
  return made == 1 && row ? 1 : -1;
}
void DropRow(MelbrinCadEntity **record) {
  // DropParkingRow wants the address of a row pointer, so a local one is passed and the caller's
  // pointer is cleared separately afterwards.
  ParkingRowDetails *row = RowOf(*record);
  DropParkingRow(&row);
  *record = nullptr;
}
void CopyRow(MelbrinCadEntity *target, MelbrinCadEntity *source, int32_t copyMode, int32_t requiredObjects) {
  CloneParkingRow(RowOf(target), RowOf(source), copyMode, requiredObjects);
}
void DrawRow(DoFuncData *context, MelbrinCadEntity *record) {
  if (RowOf(record)->Standard) DrawParkingRow(RowOf(record), context);
}
int32_t WriteRow(WriteStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return WriteParkingRowDetailsToStream(stream, name, RowOf(record));
}
int32_t ReadRow(ReadStreamDetails *stream, const char16_t *name, MelbrinCadEntity *record) {
  return ReadParkingRowDetailsFromStream(stream, name, RowOf(record));
}

// The entity's methods hand this table to the shared OstrFamily functions, which reach the
// row-specific work through it. The entries are positional, so their order has to follow the
// members of OstrFamilyKind; the last callback is left null.
const OstrFamilyKind kParkingRowKind{kParkingRowSubclassMarker, kParkingRowStreamName, CreateRow, DropRow, CopyRow,
                                     DrawRow, WriteRow, ReadRow, nullptr};

// Every attribute record of the standard: its twelve own, then one per safety zone, five per bay
// marking and two per bay symbol.
template <typename F>
void ForEachStandardAttribute(ParkingLayoutStandard *s, F &&visit) {
  // The visitor gets the address of each record inside the standard, not a copy. A standard with
  // one safety zone, two bay markings and three bay symbols gives 12 + 1 + 10 + 6 = 29 visits; an
  // empty list adds none.
  for (EntityAttribDetails *a :
       {&s->BayNumberAttribs, &s->CurbBayNumberAttribs, &s->WheelStopAttribs, &s->ParkingMeterAttribs,
        &s->SafetyPostAttribs, &s->PrivacyPostAttribs, &s->EndIslandDataAttribs, &s->BendIslandDataAttribs,
        &s->FlowDirectionAttribs, &s->AsleWidthAttribs, &s->RowDefinitionLineAttribs, &s->LotBoundaryLineAttribs})
    visit(a);
  for (auto *z = static_cast<ParkingLayoutStandardSafetyZone *>(s->SafetyZones.Head); z; z = NextRecord(z))
    visit(&z->SafetyZoneAttribs);
  for (auto *m = static_cast<ParkingLayoutStandardBayMarking *>(s->BayMarkings.Head); m; m = NextRecord(m))
    for (EntityAttribDetails *a :
         {&m->GlobalAttribs, &m->SidelineAttribs, &m->BaselineAttribs, &m->EntranceLineAttribs, &m->TBarAttribs})
      visit(a);
  for (auto *b = static_cast<ParkingLayoutStandardBaySymbol *>(s->BaySymbols.Head); b; b = NextRecord(b))
    for (EntityAttribDetails *a : {&b->SymbolAttribs, &b->TextAttribs}) visit(a);
}

}  // namespace

ostrParkingData::ostrParkingData() { SetDwgStructID(STRUCTID_DwgEntityOstraneParkingRow); }

ostrParkingData::~ostrParkingData() { OstrFamilyDropRecord(this, kParkingRowKind); }

ParkingRowDetails *ostrParkingData::GetParkingRow() const { return AsParkingRow(GetEngineRecord()); }

// Passes copy mode 1 and no required objects; the leading 0 goes to a parameter that the longer
// form ignores.
VdRxObject *ostrParkingData::clone() const { return clone(0, 1, 0); }

// The new entity is returned whatever becomes of the copying of its record, and it belongs to the
// caller.
ostrParkingData *ostrParkingData::clone(int32_t, int32_t copyMode, int32_t requiredObjects) const {
  auto *copy = new ostrParkingData();
  OstrFamilyClone(this, kParkingRowKind, copy, copyMode, requiredObjects);
  return copy;
}

void ostrParkingData::mlbDraw(DoFuncData *context, int32_t mode) const {
  OstrFamilyDraw(this, kParkingRowKind, context, mode);
}

const char16_t *ostrParkingData::mlbGetDXFSubClassName() const { return kParkingRowSubclassMarker; }
double ostrParkingData::mlbGetMinSnapDistance() const { return 0.0; }
int32_t ostrParkingData::mlbUseHardObjectPointers() const { return 0; }

void ostrParkingData::mlbFileRead(ReadStreamDetails *stream, int32_t mode) {
  OstrFamilyFileRead(this, kParkingRowKind, stream, mode);
}

void ostrParkingData::mlbFileWrite(WriteStreamDetails *stream, int32_t mode) const {
  OstrFamilyFileWrite(this, kParkingRowKind, stream, mode);
}

void ostrParkingData::mlbJigCloneData(ostrMelbrinGeneralEntity *target) const {
  // The cast gives null for an entity of another class, which is then left untouched.
  if (ostrParkingData::cast(target)) OstrFamilyJigCloneData(this, kParkingRowKind, target);
}

std::u16string ostrParkingData::mlbGetLayerName(DoFuncData *context) const {
  // Without a context, or when the lookup fails, the name comes back empty; the binding of layers
  // below takes that as no layer to tie.
  if (!context) return {};
  char16_t name[kDoFuncLayerNameChars] = {};
  if (GetParkingRowLayerName(context, name, kDoFuncLayerNameChars, nullptr) != 1) return {};
  return name;
}

void ostrParkingData::SetHardObjectPointers() {
  // The row's own layers and line types are added only after this step succeeds; a false result
  // ends the work here.
  if (!OstrFamilyAddStandardRequiredObjects(this)) return;
  ParkingRowDetails *row = GetParkingRow();
  if (!row || !row->Standard) return;
  // One context serves the whole walk: the row, its record and the settings are set once, and only
  // Attributes is replaced for each visit.
  auto context = std::make_unique<DoFuncData>();
  context->CurrentObject = row;
  context->EngineRecord = GetEngineRecord();
  context->DrawingSettings = row->HostData.Settings;
  ForEachStandardAttribute(row->Standard,
                           [&](EntityAttribDetails *a) { SetLayerAndLineTypeHardObjectPoiuters(context.get(), a); });
}

void ostrParkingData::SetLayerAndLineTypeHardObjectPoiuters(DoFuncData *context, EntityAttribDetails *attributes) {
  if (!context || !attributes) return;
  // This has to come before the layer name is asked for, because mlbGetLayerName receives nothing
  // but the context and would otherwise answer for the attributes of the previous visit.
  context->Attributes = attributes;
  // An entity that is not yet in a drawing has no database of its own, so the host's working
  // database supplies the tables.
  VdDbDatabase *database = this->database() ? this->database() : vdbWorkingDatabase();
  if (!database) return;
  const std::u16string layerName = mlbGetLayerName(context);
  // An empty name skips the layer alone; the line type below is still tied.
  if (!layerName.empty()) {
    const VdDbObjectId layer =
        FindOrAddNamedTableRecord<VdDbLayerTable, VdDbLayerTableRecord>(database->layerTableId(), layerName.c_str());
    // A null id means the table record could be neither found nor added, and it is not recorded as
    // a required object.
    if (!layer.isNull()) AddRequiredObjectId(layer);
  }
  char16_t lineType[kLineTypeDescriptionChars] = {};
  // No line type, a failed lookup and an empty description all end in the same default, so the
  // table is never searched for an empty name. The 11 characters copied are the ten letters and
  // the terminating zero, which also cuts off anything a failed lookup left in the buffer.
  if (!attributes->LineType || GetLineTypeDescription(attributes->LineType, lineType, kLineTypeDescriptionChars) != 1 ||
      !lineType[0])
    std::copy_n(u"CONTINUOUS", 11, lineType);
  const VdDbObjectId linetype =
      FindOrAddNamedTableRecord<VdDbLinetypeTable, VdDbLinetypeTableRecord>(database->linetypeTableId(), lineType);
  if (!linetype.isNull()) AddRequiredObjectId(linetype);
}
