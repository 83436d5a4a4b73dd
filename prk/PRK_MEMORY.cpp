/*
** Parking rows in memory (see PRK_MEMORY.h): make, default, deep-copy and free a row and its parts.
**
** The drawing-attribute blocks of vertices and polygons own their LayerName text: every body copy gives
** the copy a text of its own, so that freeing one record never frees a text another still holds.
*/
#include "prk/PRK_MEMORY.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "clay/CLAY_SCHAR.h"
#include "clay/CLAY_SETTINGS.h"
#include "clay/CLAY_STUBS.h"
#include "db/DB_StandardObject.h"
#include "prk/PRK_LAYOUT.h"
#include "prk/PRK_STANDARDS.h"

namespace {

// After a body copy the attribute block still shares the source's layer name: give it its own.
void OwnAttribsLayerName(EntityAttribDetails *attribs) {
  // The field still holds the source's pointer. It is cleared before CopysChars receives its
  // address as the target, so that the copy does not find a text there that belongs to another
  // record.
  sChar *shared = attribs->LayerName;
  attribs->LayerName = nullptr;
  CopysChars(SCHAR_TAG, &attribs->LayerName, shared);
}

// Allocates a part, names its owner and appends it, so list order is the order of creation. The
// size comes from Record but the kind from structID, and the two must belong together. When the
// allocation fails the list is unchanged and null is returned; the clone functions accept that
// null as a target and do nothing.
template <typename Record>
Record *AppendPart(int16_t structID, void *owner, LinkedList *list) {
  auto *part = static_cast<Record *>(AllocateMemory(structID, int32_t(sizeof(Record)), "PRK_MEMORY", __LINE__));
  if (!part) return nullptr;
  part->Header.Owner = owner;
  AddToLList(part, list);
  return part;
}

// Frees only the record itself. A kind that owns a text or a list must release those first, as the
// vertex and polygon drops do. The caller's pointer is cleared before the record goes.
template <typename Record>
int32_t DropPlainPart(Record **record) {
  if (!record || !*record) return 1;
  Record *r = *record;
  *record = nullptr;
  // A record that stands in no list can be dropped too; one that does must be unlinked first, or
  // its neighbours would point at freed memory.
  if (r->Header.OwnerList) RemoveFromList(r);
  RELEASE_RECORD(r);
  return 1;
}

// Drops every record of a list with its kind's drop.
template <typename Record>
void DropAll(LinkedList *list, int32_t (*drop)(Record **)) {
  // Ends only because each drop unlinks the record it is given, which makes the next one the head.
  // A drop function that left its record in the list would keep this loop running for ever.
  while (list->Head) {
    auto *r = static_cast<Record *>(list->Head);
    drop(&r);
  }
  list->Tail = nullptr;
}

}  // namespace

// A drawing's entity list can hold other kinds of record, so the kind in the header is checked
// before the cast. Null and every other kind give null.
ParkingRowDetails *AsParkingRow(void *record) {
  return record && RecordHeader(record)->StructID == STRUCTID_ParkingRowDetails ? static_cast<ParkingRowDetails *>(record)
                                                                                 : nullptr;
}

// A row flagged NoNumber or held by a wrapping entity is ruled out before the host is asked
// whether the entity is erased.
int32_t IsDrawingResidentParkingRow(ParkingRowDetails *row) {
  if (!row || row->HostData.NoNumber || row->HostData.WrappingEntity) return 0;
  return IsMelbrinCadEntityErasedInHost(row) ? 0 : 1;
}

// ---- Making ------------------------------------------------------------------------------------------

int32_t CreateParkingRow(uint8_t temporary, void *drawingKey, ParkingRowDetails **row) {
  // An output that already names a row is left alone and still answers 1, so the caller must pass
  // in a null pointer to get a new row.
  if (!row || *row) return 1;
  // Takes a reference on the drawing's settings, which the row then holds until DropParkingRow
  // gives it back.
  DrawingSettings *settings = AllocateDrawingSettings(drawingKey, 0);
  auto *made = static_cast<ParkingRowDetails *>(PRK_ALLOCATE(STRUCTID_ParkingRowDetails, ParkingRowDetails));
  if (!made) {
    // No row holds the reference just taken: given back, so the drawing's count stays balanced.
    ReleaseDrawingSettings(&settings);
    return -1;
  }
  *row = made;
  // CloneParkingBayDetails matches sides by this number, so the two must differ. Side 0 is not
  // written here and keeps the value it has from the allocation.
  made->Sides[1].SideNumber = 1;
  // Without settings the row stands in no drawing's list; DropParkingRow allows for that by
  // checking the owner list before unlinking.
  if (settings) AddToLList(made, &settings->EntityList);
  SetHostDataDrawingScaleData(made, temporary, 0, settings, 0.0);
  return 1;
}

// Points the row and both sides at the standard's default parts. These pointers are borrowed:
// freeing the row does not free them. A null standard clears them all and sets the ID to 0.
int32_t SetParkingRowStandardDefaults(ParkingRowDetails *row, ParkingLayoutStandard *standard) {
  if (!row) return 1;
  row->Standard = standard;
  row->ParkingStandardID = standard ? standard->ID : 0;
  for (int32_t i = 0; i < 2; ++i) {
    ParkingRowSideDetails &side = row->Sides[i];
    side.SideNumber = i;
    side.BayType = standard ? standard->DefaultBayType : nullptr;
    side.ServiceType = standard ? standard->DefaultServiceType : nullptr;
    side.VehicleClass = standard ? standard->DefaultVehicleClass : nullptr;
    side.Angle = standard ? standard->DefaultAngle : nullptr;
    side.StartCurbAngle = 90000;
    side.EndCurbAngle = 90000;
    side.Enabled = 1;
    side.DirectionOfTravel = 0;
  }
  // No footpath, its width remembered negated so that switching it on restores it.
  const ParkingLayoutStandardServiceType *service = standard ? standard->DefaultServiceType : nullptr;
  // A default width of 1200000 is stored as -1200000, which GetRowPathDepth counts as no footpath,
  // while negating it again gives the width back.
  row->FootPathWidth = service ? -service->DefaultFootpathWidth : 0;
  row->StartCurbAnglesLocked = 1;
  row->EndCurbAnglesLocked = 1;
  row->BayInterlockMode = 0;
  row->BayPathEdgeMode = 0;
  // Comes last because it records the IDs of the parts chosen above.
  SetParkingRowStandardIDs(row);
  return 1;
}

// Appends a vertex and gives it the standard's end-island values as its own copy, which can then
// be changed without touching the standard. A row without a standard gets a vertex with none of
// these values filled in.
ParkingVertexDetails *CreateParkingVertexDetails(ParkingRowDetails *row) {
  if (!row) return nullptr;
  auto *v = AppendPart<ParkingVertexDetails>(STRUCTID_ParkingVertexDetails, row, &row->Vertices);
  if (!v || !row->Standard) return v;
  const ParkingLayoutStandard *s = row->Standard;
  // The assignment copies the standard's LayerName pointer as well, so the next line has to follow
  // it; otherwise dropping this vertex would free the standard's text.
  v->IslandDataAttribs = s->EndIslandDataAttribs;
  OwnAttribsLayerName(&v->IslandDataAttribs);
  v->IslandDataCurbMinWidth = s->EndIslandDataCurbMinWidth;
  v->IslandDataInternalMinWidth = s->EndIslandDataInternalMinWidth;
  v->IslandDataRadius = s->EndIslandDataRadius;
  v->IslandDataInnerRadius = s->EndIslandDataInnerRadius;
  v->IslandDataCurbGap = s->EndIslandDataCurbGap;
  v->IslandDataHatchGap = s->EndIslandDataHatchGap;
  v->IslandDataHatchAngle = s->EndIslandDataHatchAngle;
  v->IslandDataCrossHatchAngle = s->EndIslandDataCrossHatchAngle;
  // Bit 0x20 is cleared and bits 0x1 and 0x40 are set, whatever the standard says; the other bits
  // pass through. Flags of 0x30 become 0x10, then 0x51.
  v->IslandDataFlags = (s->EndIslandDataFlags & ~0x20u) | 0x1u | 0x40u;
  return v;
}

ParkingBayDetails *CreateParkingBayDetails(ParkingRowDetails *row) {
  return row ? AppendPart<ParkingBayDetails>(STRUCTID_ParkingBayDetails, row, &row->Bays) : nullptr;
}

ParkingSpecialBayDetails *CreateParkingSpecialBayDetails(ParkingRowDetails *row) {
  if (!row) return nullptr;
  auto *range = AppendPart<ParkingSpecialBayDetails>(STRUCTID_ParkingSpecialBayDetails, row, &row->SpecialBays);
  // A new range covers one bay of the default type. Without a standard neither value is set here,
  // so the caller has to supply both.
  if (range && row->Standard) {
    range->BayType = row->Standard->DefaultBayType;
    range->BayCount = 1;
  }
  return range;
}

ParkingPolygonDetails *CreateParkingPolygonDetails(ParkingRowDetails *row) {
  return row ? AppendPart<ParkingPolygonDetails>(STRUCTID_ParkingPolygonDetails, row, &row->Polygons) : nullptr;
}

// The owner is the polygon, not the row, so these vertices are freed with their polygon.
ParkingPolygonVertex *CreateParkingPolygonVertex(ParkingPolygonDetails *polygon) {
  return polygon ? AppendPart<ParkingPolygonVertex>(STRUCTID_ParkingPolygonVertex, polygon, &polygon->Vertices)
                 : nullptr;
}

// ---- Copies ------------------------------------------------------------------------------------------

int32_t CloneParkingPolygonVertex(ParkingPolygonVertex *target, const ParkingPolygonVertex *source) {
  if (target && source) CopyListStruct(target, source);
  return 1;
}

int32_t CloneParkingSpecialBayDetails(ParkingSpecialBayDetails *target, const ParkingSpecialBayDetails *source) {
  if (target && source) CopyListStruct(target, source);
  return 1;
}

int32_t CloneParkingVertexDetails(ParkingVertexDetails *target, const ParkingVertexDetails *source) {
  if (!target || !source) return 1;
  // A vertex fresh from CreateParkingVertexDetails already owns a layer name taken from the
  // standard. It is freed here because the body copy overwrites the pointer. The source must be a
  // different record, or its name would be gone before it is copied.
  DropsChar(&target->IslandDataAttribs.LayerName);
  CopyListStruct(target, source);
  OwnAttribsLayerName(&target->IslandDataAttribs);
  return 1;
}

int32_t CloneParkingPolygonDetails(ParkingPolygonDetails *target, const ParkingPolygonDetails *source) {
  if (!target || !source) return 1;
  // The target's own vertices go before the body copy overwrites the list that leads to them.
  DropAll<ParkingPolygonVertex>(&target->Vertices, DropParkingPolygonVertex);
  DropsChar(&target->PolygonAttribs.LayerName);
  CopyListStruct(target, source);
  OwnAttribsLayerName(&target->PolygonAttribs);
  // After the body copy the list ends point at the source's vertices. Emptying the list makes the
  // copies below start a list of their own instead of being linked into the source's.
  target->Vertices = LinkedList{};
  for (auto *v = static_cast<const ParkingPolygonVertex *>(source->Vertices.Head); v; v = NextRecord(v)) {
    ParkingPolygonVertex *copy = CreateParkingPolygonVertex(target);
    // When memory runs out the copy keeps the vertices made so far, and the result is still 1.
    if (!copy) break;
    CloneParkingPolygonVertex(copy, v);
  }
  return 1;
}

// The body copy brings pointers into the source row, so side and vertex are looked up again in the
// target. The target's vertices must therefore be in place before its bays are cloned.
int32_t CloneParkingBayDetails(ParkingRowDetails *target, ParkingBayDetails *targetBay,
                               const ParkingRowDetails *source, const ParkingBayDetails *sourceBay) {
  if (!target || !targetBay || !source || !sourceBay) return 1;
  CopyListStruct(targetBay, sourceBay);
  // Stays null when the source bay has no side or no side of the target carries the same number.
  targetBay->Side = nullptr;
  for (ParkingRowSideDetails &side : target->Sides)
    if (sourceBay->Side && side.SideNumber == sourceBay->Side->SideNumber) targetBay->Side = &side;
  // The vertex at the same list position; the last one walked when the source vertex is not in the list.
  ParkingVertexDetails *walked = nullptr;
  auto *t = static_cast<ParkingVertexDetails *>(target->Vertices.Head);
  // Both lists are walked in step, so a bay on the source's third vertex gets the target's third.
  // The walk ends with the shorter list, and an empty one leaves the bay without a vertex.
  for (auto *s = static_cast<const ParkingVertexDetails *>(source->Vertices.Head); s && t;
       s = NextRecord(s), t = NextRecord(t)) {
    walked = t;
    if (s == sourceBay->Vertex) break;
  }
  targetBay->Vertex = walked;
  return 1;
}

// Replaces everything the target holds with a deep copy of the source while the target stays in
// its own drawing. An edit copy is also linked with its source in both directions; a plain copy
// starts without such links. Cloning a row onto itself does nothing, since the release would
// destroy the source.
int32_t CloneParkingRow(ParkingRowDetails *target, const ParkingRowDetails *source, int32_t editCopy,
                        int32_t renumber) {
  if (!target || !source || target == source) return 1;
  auto *src = const_cast<ParkingRowDetails *>(source);

  // The target's own parts and host data go first: the body copy would otherwise leave them unreachable
  // and link the new parts into the source's lists.
  ReleaseParkingRowData(target);
  // Saved before the body copy replaces it with the source's pointer. It is read after the
  // release, so it depends on DropHostInterfaceData leaving this field as it was.
  DrawingSettings *ownSettings = target->HostData.Settings;
  CopyListStruct(target, source);
  target->SpecialBays = target->Vertices = target->Bays = target->Polygons = LinkedList{};

  // The target stays bound to its own drawing (its header links and settings pointer); the host data's
  // texts and lists become copies of the source's.
  target->HostData = HostInterfaceData{};
  CloneHostInterfaceData(&target->HostData, &source->HostData);
  target->HostData.Settings = ownSettings;
  // Runs after the settings are restored, so the target already names its own drawing when it gets
  // its number.
  if (renumber) SetUniqueObjectNumber(target);
  // The host's entity and the wrapper belong to the source. A target that kept the wrapper would
  // also fail the test in IsDrawingResidentParkingRow.
  target->HostData.HostEntityID = CADObjectIdentifier{};
  target->HostData.WrappingEntity = nullptr;

  if (editCopy) {
    target->HostData.EditedInDrag = 1;
    target->HostData.Preview = 1;
    target->CopySource = src;
    // One source has at most one current edit copy. If copy A is current and B is made, A is
    // marked superseded and B takes its place; A still names the source until one of them is
    // dropped.
    if (src->CurrentEditCopy && src->CurrentEditCopy != target) src->CurrentEditCopy->Superseded = 1;
    src->CurrentEditCopy = target;
  } else {
    // The body copy brought the source's own links along, and a plain copy must not pass for an
    // edit copy.
    target->CopySource = nullptr;
    target->CurrentEditCopy = nullptr;
  }

  // Vertices come before the bays, because each bay finds its vertex by position in the target's
  // list.
  for (auto *v = static_cast<const ParkingVertexDetails *>(source->Vertices.Head); v; v = NextRecord(v))
    CloneParkingVertexDetails(CreateParkingVertexDetails(target), v);
  for (auto *r = static_cast<const ParkingSpecialBayDetails *>(source->SpecialBays.Head); r; r = NextRecord(r))
    CloneParkingSpecialBayDetails(CreateParkingSpecialBayDetails(target), r);
  for (auto *b = static_cast<const ParkingBayDetails *>(source->Bays.Head); b; b = NextRecord(b))
    CloneParkingBayDetails(target, CreateParkingBayDetails(target), source, b);
  for (auto *p = static_cast<const ParkingPolygonDetails *>(source->Polygons.Head); p; p = NextRecord(p))
    CloneParkingPolygonDetails(CreateParkingPolygonDetails(target), p);

  SetParkingRowStandardIDs(target);
  // The count and its dialog are refreshed for a lasting copy only; an edit copy is a preview.
  if (!editCopy) {
    ShowParkingBayCount(target);
    UpdateParkingBayCountReportDialog(target->HostData.Settings);
  }
  return 1;
}

// ---- Freeing -----------------------------------------------------------------------------------------

int32_t DropParkingBayDetails(ParkingBayDetails **bay) { return DropPlainPart(bay); }
int32_t DropParkingSpecialBayDetails(ParkingSpecialBayDetails **range) { return DropPlainPart(range); }
int32_t DropParkingPolygonVertex(ParkingPolygonVertex **vertex) { return DropPlainPart(vertex); }

int32_t DropParkingVertexDetails(ParkingVertexDetails **vertex) {
  if (vertex && *vertex) DropsChar(&(*vertex)->IslandDataAttribs.LayerName);
  return DropPlainPart(vertex);
}

// The vertices and the layer name are released first, as DropPlainPart frees the record alone.
int32_t DropParkingPolygonDetails(ParkingPolygonDetails **polygon) {
  if (!polygon || !*polygon) return 1;
  DropAll<ParkingPolygonVertex>(&(*polygon)->Vertices, DropParkingPolygonVertex);
  DropsChar(&(*polygon)->PolygonAttribs.LayerName);
  return DropPlainPart(polygon);
}

// Empties the row but leaves the row record allocated and in its drawing's list, so
// CloneParkingRow can fill it again. Bays go before the vertices they point at, so none is left
// naming a freed vertex.
int32_t ReleaseParkingRowData(ParkingRowDetails *row) {
  if (!row) return 1;
  DropAll<ParkingBayDetails>(&row->Bays, DropParkingBayDetails);
  DropAll<ParkingPolygonDetails>(&row->Polygons, DropParkingPolygonDetails);
  DropAll<ParkingVertexDetails>(&row->Vertices, DropParkingVertexDetails);
  DropAll<ParkingSpecialBayDetails>(&row->SpecialBays, DropParkingSpecialBayDetails);
  DropHostInterfaceData(&row->HostData);
  return 1;
}

int32_t DropParkingRow(ParkingRowDetails **row) {
  if (!row || !*row) return 1;
  ParkingRowDetails *r = *row;
  *row = nullptr;
  DwgExternalEntity *wrapping = r->HostData.WrappingEntity;
  // The wrapper is told to forget the row only if it still names this one; it may have been given
  // another entity since.
  if (wrapping && wrapping->MelbrinCadEntity == r) wrapping->MelbrinCadEntity = nullptr;
  r->HostData.WrappingEntity = nullptr;
  if (r->CopySource && r->CopySource->CurrentEditCopy == r) r->CopySource->CurrentEditCopy = nullptr;
  if (r->CurrentEditCopy && r->CurrentEditCopy->CopySource == r) r->CurrentEditCopy->CopySource = nullptr;
  // Kept in a local because the row's host data is released below, while the settings are still
  // needed for the dialog and for giving back the reference.
  DrawingSettings *settings = r->HostData.Settings;
  // Rows that still name this one (an edit copy's source, older superseded copies) forget it, so that
  // none is left pointing at a freed row. An edit copy may live in another drawing (the drawing model
  // copies rows into drawings of its own), so every drawing's rows are looked at.
  const auto forget = [r](DrawingSettings *drawing) {
    for (void *e = drawing->EntityList.Head; e; e = RecordHeader(e)->Next) {
      ParkingRowDetails *other = AsParkingRow(e);
      if (!other || other == r) continue;
      if (other->CopySource == r) other->CopySource = nullptr;
      if (other->CurrentEditCopy == r) other->CurrentEditCopy = nullptr;
    }
  };
  // Without the globals the list of drawings is out of reach, so only the row's own drawing is
  // searched.
  if (gGlobals) {
    for (auto *d = static_cast<DrawingSettings *>(gGlobals->DrawingSettingsList.Head); d; d = NextRecord(d)) forget(d);
  } else if (settings) {
    forget(settings);
  }
  ReleaseParkingRowData(r);
  // Unlinked before the dialog is updated, so that the row being dropped is no longer among the
  // drawing's entities.
  if (r->Header.OwnerList) RemoveFromList(r);
  UpdateParkingBayCountReportDialog(settings);
  // Gives back the reference taken in CreateParkingRow. It follows the last use of the settings,
  // since releasing them may free them.
  ReleaseDrawingSettings(&settings);
  RELEASE_RECORD(r);
  return 1;
}
