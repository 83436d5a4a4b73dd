/*
** The parking-row kind in the drawing model (see PRK_DWGCODE.h).
*/
#include "prk/PRK_DWGCODE.h"

#include "clay/CLAY_STUBS.h"
#include "dwg/DWG_DWGENTS.h"
#include "dwg/DWG_KindWalk.h"
#include "dwg/DWG_MAIN.h"
#include "inc/StructIDs.h"
#include "prk/PRK_DRAW.h"
#include "prk/PRK_GRIPS.h"
#include "prk/PRK_MEMORY.h"

namespace {

// Connects parking rows to the drawing model's table of entity callbacks. A handler first checks
// that it was given a parking-row entity or record, then passes the row to the shared walk runners
// or to the row's own grip, transform and memory functions. The walks all draw through
// DrawRowRecord, so every form of output comes from one drawing routine. An entity owns the row in
// its MelbrinCadEntity field: dropping frees it, and cloning replaces it with a newly made one.
// RegisterParkingRowEntityFunctions must run before the drawing model can reach these handlers
// through the kind's record.
constexpr const char *kSource = "prk/PRK_DWGCODE";
constexpr int32_t kRefused = -1;
// Counts as flag 0 when the row is copied, but it is still non-zero, so the clone handler also
// copies ImportedData for it.
constexpr int32_t kCloneFlagPlain = 1234;

// A walk without a callback has nobody to hand its primitives to: it is refused.
int32_t DrawRowRecord(DoFuncData *context, void *row) {
  return context->Callback ? DrawParkingRow(static_cast<ParkingRowDetails *>(row), context) : kRefused;
}

// The type check comes before the record is looked at, so the record of another entity kind is not
// taken for a row. Callers read null as a refusal.
ParkingRowDetails *RowOfEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneParkingRow) return nullptr;
  return AsParkingRow(entity->MelbrinCadEntity);
}

int32_t DrawParkingRowExtents(DwgExternalEntity *entity, double *minX, double *minY, double *maxX, double *maxY,
                              DoFuncCallback callback) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindExtentsWalk(DrawRowRecord, row, entity->Entity.Drawing, minX, minY, maxX, maxY, callback)
             : kRefused;
}

// The draws at a point and in a view are handed no callback: their context is filled as for any walk,
// but with nobody to take the primitives the walk is refused (-1). Nothing in the system calls them.
int32_t DrawParkingRowAtPoint(DwgExternalEntity *entity, sPoint *point, double value1, double value2, void *value3,
                              void *value4, void *value5, uint32_t mode1, uint32_t mode2, void *value6, void *value7,
                              void *value8, void *value9, void *value10, void *callerContext) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindPointWalk(DrawRowRecord, row, point, value1, value2, value3, value4, value5, mode1, mode2,
                                   value6, value7, value8, value9, value10, callerContext)
             : kRefused;
}

int32_t DrawParkingRowInView(DwgExternalEntity *entity, DwgEntityView *view, sPoint *point, double scale,
                             uint32_t mode1, uint32_t mode2, uint32_t mode3, void *value1, void *value2,
                             void *callerContext) {
  ParkingRowDetails *row = RowOfEntity(entity);
  // A missing view is refused here as well, before any walk is started.
  return row && view ? RunDwgKindViewWalk(DrawRowRecord, row, view, point, scale, mode1, mode2, mode3, value1, value2,
                                          callerContext)
                     : kRefused;
}

int32_t DrawParkingRowOutline(DwgExternalEntity *entity, void *callerContext, DoFuncCallback callback) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindOutlineWalk(DrawRowRecord, row, callerContext, callback) : kRefused;
}

int32_t TransformParkingRowRecord(void *record, sMatrix *matrix) {
  ParkingRowDetails *row = AsParkingRow(record);
  return row ? TransformParkingRow(row, matrix) : kRefused;
}
// The double is ignored. A null grip list is passed on, and DefineParkingRowGrips then fills the
// row's own list.
int32_t DefineParkingRowRecordGrips(void *record, double, DwgEntityGripList *grips) {
  ParkingRowDetails *row = AsParkingRow(record);
  return row ? DefineParkingRowGrips(row, grips) : kRefused;
}

// A grip of another row is moved on that row's behalf: the other row stays out of the bay count while
// the move lasts, and is as it was afterwards.
int32_t MoveParkingRowRecordGrip(void *record, DwgEntityGrip *grip, sPoint *point, uint16_t *) {
  ParkingRowDetails *row = AsParkingRow(record);
  if (!row) return kRefused;
  ParkingRowDetails *other = grip ? AsParkingRow(grip->SourceObject) : nullptr;
  // A row moving its own grip must not be marked, or it would drop out of the bay count itself.
  if (other == row) other = nullptr;
  // The old value is saved, not assumed to be 0, so a row that was already superseded stays so
  // after the move.
  const int32_t superseded = other ? other->Superseded : 0;
  if (other) other->Superseded = 1;
  // A null grip or point is refused inside this call, so the flag is still restored below.
  const int32_t result = MoveParkingRowGrip(row, grip, point);
  if (other) other->Superseded = superseded;
  return result;
}

int32_t ParkingRowGripEditStopped(int32_t) { return 1; }

}  // namespace

int32_t RegisterParkingRowEntityFunctions() {
  // Start-up runs every module initialisation twice; the kind is one record all the same.
  if (FindExternalFuncFromID(STRUCTID_DwgEntityOstraneParkingRow)) return 1;
  // Zero-initialised, so a callback slot that is not assigned below stays null.
  DwgExternalEntityFunctions kind{};
  kind.TypeNameTextID = kParkingRowKindNameTextID;
  kind.Drop = DropParkingRowEntity;
  kind.Clone = CloneParkingRowEntity;
  kind.DrawWithCallback = DrawParkingRowToDxf;
  kind.DrawExtents = DrawParkingRowExtents;
  kind.DrawAtPoint = DrawParkingRowAtPoint;
  kind.DrawInView = DrawParkingRowInView;
  kind.DrawWithContext = DrawParkingRowOutline;
  kind.DrawWithParent = MarkParkingRowUsedEntities;
  kind.Explode = ExplodeParkingRowEntity;
  kind.List = ListParkingRow;
  kind.GetBasePoint = GetParkingRowBasePoint;
  kind.Transform = TransformParkingRowRecord;
  kind.DefineGrips = DefineParkingRowRecordGrips;
  kind.MoveGrip = MoveParkingRowRecordGrip;
  kind.GripEditStopped = ParkingRowGripEditStopped;
  kind.UpdateInfoDialogs = UpdateParkingRowBayCountHandler;
  // Two ids are registered: the entity type, which the duplicate check above looks up, and the
  // struct id of the record that the entity carries.
  kind.EntityType = STRUCTID_DwgEntityOstraneParkingRow;
  kind.DataStructID = STRUCTID_ParkingRowDetails;
  return RegisterDwgExternalEntityFunctions(&kind, kSource, __LINE__);
}

int32_t DropParkingRowEntity(DwgExternalEntity *entity) {
  if (!entity || entity->Entity.Header.StructID != STRUCTID_DwgEntityOstraneParkingRow) return kRefused;
  ParkingRowDetails *row = AsParkingRow(entity->MelbrinCadEntity);
  if (row) DropParkingRow(&row);
  // DropParkingRow was given the address of a local pointer, so the entity's own field has to be
  // cleared here or it would still point at the freed row.
  entity->MelbrinCadEntity = nullptr;
  return 1;
}

int32_t CloneParkingRowEntity(DwgExternalEntity *target, DwgExternalEntity *source, int32_t flag) {
  if (!target || target->Entity.Header.StructID != STRUCTID_DwgEntityOstraneParkingRow) return kRefused;
  if (!source || source->Entity.Header.StructID != STRUCTID_DwgEntityOstraneParkingRow) return kRefused;
  // Applies to any non-zero flag, 1234 included, so it covers more cases than the edit copy below.
  if (flag) target->Attribs.ImportedData = source->Attribs.ImportedData;
  CopyDwgEntityAttribs(target->Entity.Drawing, &target->Attribs, source->Entity.Drawing, &source->Attribs);
  ParkingRowDetails *row = nullptr;
  // The new row is made before the old one is dropped, so when creation fails the target still has
  // its former row, though its attributes have already been overwritten.
  if (CreateParkingRow(0, target->Entity.Drawing, &row) != 1 || !row) return kRefused;
  // The target's former row, if any, is the target's to give up: it is replaced, not leaked.
  if (ParkingRowDetails *former = AsParkingRow(target->MelbrinCadEntity)) DropParkingRow(&former);
  target->MelbrinCadEntity = row;
  // A source without a row skips the copying, and the target keeps the empty row just made.
  if (ParkingRowDetails *from = AsParkingRow(source->MelbrinCadEntity)) {
    const bool plain = flag == 0 || flag == kCloneFlagPlain;
    // Flags 0 and 1234 pass 0 here; a flag of 5, say, passes 1 and also gets the two marks below.
    CloneParkingRow(row, from, plain ? 0 : 1, 0);
    if (!plain) {
      // MoveParkingRowGrip also reads NoNumber and sends no usage report for such a copy.
      row->HostData.NoNumber = 1;
      row->HostData.EditedInDrag = 1;
    }
  }
  // Set for empty and copied rows alike, after the copying. DefineParkingRowGrips takes the owner
  // of its grips from this pointer, so it must name the target and not the source.
  row->HostData.WrappingEntity = target;
  return 1;
}

int32_t DrawParkingRowToDxf(void *writer, void *container, DwgExternalEntity *entity, DoFuncCallback callback) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindDxfWalk(DrawRowRecord, row, writer, container, callback) : kRefused;
}

int32_t MarkParkingRowUsedEntities(DwgExternalEntity *entity, DoFuncCallback callback) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindUsedWalk(DrawRowRecord, row, entity->Entity.Parent, callback) : kRefused;
}

int32_t ExplodeParkingRowEntity(DwgExternalEntity *entity, uint32_t value, DwgEntity *parent, DoFuncCallback callback) {
  ParkingRowDetails *row = RowOfEntity(entity);
  return row ? RunDwgKindExplodeWalk(DrawRowRecord, row, value, parent, callback) : kRefused;
}

int32_t ListParkingRow(void *record) { return AsParkingRow(record) ? 1 : kRefused; }

int32_t GetParkingRowBasePoint(void *record, sPoint *point) {
  ParkingRowDetails *row = AsParkingRow(record);
  if (!row) return kRefused;
  const auto *first = static_cast<const ParkingVertexDetails *>(row->Vertices.Head);
  // The point is optional: a null pointer still gives 1 for a valid row.
  if (point) *point = first ? first->Point : sPoint{0.0, 0.0, 0.0};
  return 1;
}

int32_t UpdateParkingRowBayCountHandler(void *record) {
  ParkingRowDetails *row = AsParkingRow(record);
  return row ? UpdateParkingBayCountReportDialog(row->HostData.Settings) : kRefused;
}
