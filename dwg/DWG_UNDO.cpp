/*
** Undo and redo of drawing-model drawings and the zoom history of views (see DWG_UNDO.h).
**
** Markers are allocated under the source tag "dwg/DWG_UNDO". A replay walks the source list from its
** end while the records carry the last record's command number; each record processed ends on the
** other list (or is dropped), so a replay always empties its command.
*/
#include "dwg/DWG_UNDO.h"

#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"
#include "dwg/DWG_MAIN.h"

#include <algorithm>

namespace {

constexpr const char *kSource = "dwg/DWG_UNDO";
constexpr uint16_t kCommandMask = 0xFFFC;
// Flag of CloneDrawingEntity that asks an external kind for a plain copy.
constexpr int32_t kPlainCopyFlag = 1234;

int16_t KindOf(const void *record) { return RecordHeader(record)->StructID; }

bool IsDrawingOrTable(const DwgEntity *record) {
  return KindOf(record) == STRUCTID_DwgEntityDrawing || IsDwgTableRecord(record);
}

uint16_t CommandTag(const DwgEntityDrawing *drawing) { return uint16_t(drawing->UndoCommandNumber << 2); }

void Tag(DwgEntity *record, uint16_t commandTag, uint32_t action, uint16_t commandId, DwgEntity *target) {
  record->UndoTag = uint16_t((commandTag & kCommandMask) | (action & 3));
  record->UsedFlag = commandId;
  record->UndoTarget = target;
}

DwgObject *NewUndoMarker(DwgEntity *record) {
  auto *marker = static_cast<DwgObject *>(AllocateMemory(STRUCTID_DwgObject, int32_t(sizeof(DwgObject)), kSource, __LINE__));
  if (!marker) return nullptr;
  marker->Entity.Drawing = record->Drawing;
  marker->Entity.Parent = record->Parent;
  marker->Entity.UndoTarget = record;
  return marker;
}

// A copy kept for undo; copying a layer must not move the drawing's colour cycle of new layers.
DwgEntity *CopyForUndo(DwgEntityDrawing *drawing, DwgEntity *parent, DwgEntity *record, int32_t flag) {
  const int32_t pen = drawing->NewLayerColourPen;
  DwgEntity *copy = CloneDrawingEntity(drawing, parent, record, flag);
  drawing->NewLayerColourPen = pen;
  return copy;
}

LinkedList *TableOf(DwgEntityDrawing *drawing, int16_t id) {
  switch (id) {
    case STRUCTID_DwgEntityView: return &drawing->Views;
    case STRUCTID_DwgLayer: return &drawing->Layers;
    case STRUCTID_DwgEntityFont: return &drawing->Fonts;
    case STRUCTID_DwgEntityBlock: return &drawing->Blocks;
    case STRUCTID_DwgLineType: return &drawing->LineTypes;
    default: return nullptr;
  }
}

void Notify(DwgEntity *record, int32_t action) {
  if (!IsDwgExternalEntity(record)) return;
  DwgExternalEntityFunctions *kind = FindExternalFuncFromEntity(record);
  if (kind && kind->NotifyChange) kind->NotifyChange(reinterpret_cast<DwgExternalEntity *>(record)->MelbrinCadEntity, action);
}

void Retarget(LinkedList *list, DwgEntity *from, DwgEntity *to) {
  for (auto *r = static_cast<DwgEntity *>(list->Head); r; r = NextRecord(r))
    if (r->UndoTarget == from) r->UndoTarget = to;
}

// Replays one record of the source list onto other.
void ReplayRecord(DwgEntityDrawing *drawing, DwgEntity *record, uint16_t commandTag, LinkedList *source,
                  LinkedList *other) {
  const uint32_t action = record->UndoTag & 3;
  const uint16_t commandId = record->UsedFlag;
  DwgEntity *target = record->UndoTarget;
  const int16_t kind = KindOf(record);

  if (action == DWGUNDO_Added) {
    // The record that was added leaves the drawing and is now recorded as deleted.
    DropDwgEntity(record);
    if (!target) return;
    Tag(target, commandTag, DWGUNDO_Deleted, commandId, nullptr);
    AddToLList(target, other);
    return;
  }

  if (action == DWGUNDO_Modified && target && IsDrawingOrTable(record)) {
    // Others point at the live record: it keeps its address and takes the saved state.
    DwgEntity *now = CopyForUndo(drawing, nullptr, target, 1);
    CopyDrawingEntityData(target, record, 1);
    DropDwgEntity(record);
    if (!now) return;
    Tag(now, commandTag, DWGUNDO_Modified, commandId, target);
    AddToLList(now, other);
    return;
  }

  if (action == DWGUNDO_Modified) {
    DwgEntity *restored = CopyForUndo(drawing, record->Parent, record, kPlainCopyFlag);
    DropDwgEntity(record);
    // Without a restored copy the live record stays where it is.
    if (!restored || !target) return;
    Retarget(source, target, restored);
    Retarget(other, target, restored);
    Notify(restored, DWGUNDO_Modified);
    Tag(target, commandTag, DWGUNDO_Modified, commandId, restored);
    AddToLList(target, other);
    return;
  }

  if (action == DWGUNDO_Deleted) {
    LinkedList *home = record->Parent ? DwgEntityList(record->Parent) : TableOf(drawing, kind);
    if (!home) {
      // Nowhere to put it back: it moves across unchanged, so the replay still empties the command.
      AddToLList(record, other);
      return;
    }
    AddToLList(record, home);
    Notify(record, DWGUNDO_Deleted);
    record->UndoTag = 0;
    record->UsedFlag = 0;
    record->UndoTarget = nullptr;
    if (DwgObject *marker = NewUndoMarker(record)) {
      Tag(&marker->Entity, commandTag, DWGUNDO_Added, commandId, record);
      AddToLList(marker, other);
    }
    return;
  }

  // A record without an action cannot be replayed; it moves across unchanged.
  AddToLList(record, other);
}

int32_t Replay(DwgEntityDrawing *drawing, LinkedList *source, LinkedList *other) {
  if (!drawing || !source->Tail) return 0;
  drawing->Changed = 1;
  const uint16_t commandTag = static_cast<DwgEntity *>(source->Tail)->UndoTag & kCommandMask;
  int32_t count = 0;
  for (auto *record = static_cast<DwgEntity *>(source->Tail); record && (record->UndoTag & kCommandMask) == commandTag;
       record = static_cast<DwgEntity *>(source->Tail)) {
    ReplayRecord(drawing, record, commandTag, source, other);
    ++count;
  }
  return count;
}

}  // namespace

int32_t SaveEntityForUndo(DwgEntity *entity, uint32_t action) {
  if (!entity || !entity->Drawing) return -1;
  DwgEntityDrawing *drawing = entity->Drawing;
  drawing->Changed = 1;
  // A new change makes the redo history void.
  while (auto *first = static_cast<DwgEntity *>(drawing->RedoList.Head)) DropDwgEntity(first);

  const uint16_t commandTag = CommandTag(drawing);
  DwgEntity *stored = nullptr;
  if (action == DWGUNDO_Deleted) {
    stored = entity;
  } else if (action == DWGUNDO_Added) {
    DwgObject *marker = NewUndoMarker(entity);
    if (!marker) return 1;
    stored = &marker->Entity;
  } else {
    for (auto *r = static_cast<DwgEntity *>(drawing->UndoList.Tail); r && (r->UndoTag & kCommandMask) == commandTag;
         r = PrevRecord(r))
      if (r->UndoTarget == entity) return 1;
    stored = CopyForUndo(drawing, entity->Parent, entity, kPlainCopyFlag);
    if (!stored) return 1;
  }
  AddToLList(stored, &drawing->UndoList);
  Tag(stored, commandTag, action, drawing->UndoCommandID, action == DWGUNDO_Deleted ? nullptr : entity);
  return 1;
}

int32_t UndoLastCommand(DwgEntityDrawing *drawing) {
  return drawing ? Replay(drawing, &drawing->UndoList, &drawing->RedoList) : 0;
}

int32_t RedoLastUndo(DwgEntityDrawing *drawing) {
  return drawing ? Replay(drawing, &drawing->RedoList, &drawing->UndoList) : 0;
}

int32_t GetLastUndoCommandID(DwgEntityDrawing *drawing, int32_t redo) {
  if (!drawing) return 0;
  auto *last = static_cast<DwgEntity *>(redo ? drawing->RedoList.Tail : drawing->UndoList.Tail);
  return last ? last->UsedFlag : 0;
}

int32_t SaveCurrentZoomSettingsForUndo(DwgEntityView *view) {
  if (!view) return -1;
  SaveEntityForUndo(&view->Entity, DWGUNDO_Modified);
  int32_t count = std::clamp(view->ZoomHistoryCount, 0, kDwgZoomHistoryKept);
  if (count == kDwgZoomHistoryKept) {
    std::copy(view->ZoomHistory + 1, view->ZoomHistory + count, view->ZoomHistory);
    --count;
  }
  view->ZoomHistory[count] = {view->ViewCenter.x, view->ViewCenter.y, view->ViewCenter.z, view->ViewHeight,
                              view->ViewTwist};
  view->ZoomHistoryCount = ++count;
  view->ZoomHistoryPosition = count;
  return 1;
}
