/*
** Undo and redo of a drawing-model drawing, command by command, and the zoom history of a view, which
** rides on the same records.
**
** Records on the undo and redo lists carry UndoTag = (command number << 2) | action (1 added, 2
** modified, 3 deleted; the command number keeps its low 14 bits), UsedFlag = the command's id and
** UndoTarget = the live record they stand for. An added record is remembered by a DwgObject marker
** (809), a modified one by a copy of its state before the change, a deleted one by the record itself.
**
** Surprising on purpose:
**   - Restoring a modified table record (or the drawing) keeps the live record's address, since other
**     records point at it; restoring a modified entity makes a new record at the end of its parent's
**     list, and every undo record that pointed at the old one is pointed at the new one.
**   - A record whose kind cannot be copied is not saved as modified; a replay that cannot make the
**     restored copy leaves the live record where it is.
**   - Every save empties the redo list.
*/
#pragma once
#include "dwg/DWG_DWGENTS.h"

#include <cstdint>

enum DwgUndoAction : uint32_t { DWGUNDO_Added = 1, DWGUNDO_Modified = 2, DWGUNDO_Deleted = 3 };

// The zoom history keeps this many entries (the view has room for kDwgZoomHistoryEntries).
constexpr int32_t kDwgZoomHistoryKept = 23;

// Records that entity (of a drawing) is about to be added (1), changed (2) or deleted (3) by the
// command now recorded (the drawing's UndoCommandNumber and UndoCommandID). A deleted entity moves onto
// the undo list. 1; -1 for a null entity or one without a drawing.
int32_t SaveEntityForUndo(DwgEntity *entity, uint32_t action);
// Replays the last command's records from the undo list onto the redo list. The number replayed; 0
// for an empty list or a null drawing.
int32_t UndoLastCommand(DwgEntityDrawing *drawing);
// The same from the redo list onto the undo list.
int32_t RedoLastUndo(DwgEntityDrawing *drawing);
// The command id of the last record of the redo list (redo non-zero) or of the undo list; 0 when that
// list is empty or the drawing null.
int32_t GetLastUndoCommandID(DwgEntityDrawing *drawing, int32_t redo);
// Saves the view for undo (once per command) and appends its centre, height and twist to its zoom
// history, dropping the oldest beyond 23 entries; count and position become the number of entries.
// 1; -1 for a null view.
int32_t SaveCurrentZoomSettingsForUndo(DwgEntityView *view);
