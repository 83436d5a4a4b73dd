/*
** The host reactors, shared by both host modules: the editor reactor CEdReactor (commands starting and
** ending, above all undo and redo; drawings opened, saved and closed; the host quitting), the surface
** reactor CSurfaceEdgeReactor, AddDocReactor and RemoveDocReactor, the document-lock services of slots
** 4312 and 4320, and the object-change service of slot 4400 with ProcessJunctionReactor, which the
** object enabler's persistent reactors call when a drawing object that a path or a junction follows
** changes. Everything runs on the host's main thread, inside the host's notifications.
**
** Surprising on purpose:
** - The reactor counter is the block's update-pass word (66776): every command start and end sets its
**   bit 1 and adds 2, wrapping at 16 bits, so a pass number taken from it is never 0.
** - A drawing whose settings hold data of a newer version, or that is attached to another as an external
**   reference, is left alone: no notification, no update. Settings records marked not in use are skipped.
** - Undo and redo leave the program's objects to the host: while one runs, object changes answer 1 and
**   nothing is updated; at its end only the owed undo notices are delivered.
** - Every document lock taken here is released before the notification or service returns, on every
**   way out.
** - The kinds' drawing-opened notification takes the file name alone (the kinds' record has it so).
** - A sign block is put on the surface only when the surface gives an elevation there; off the surface
**   it keeps its own.
*/
#pragma once
#include "platform/vendrak/VdEditor.h"

#include <cstdint>

class VdDbObject;
struct ControlEntity;
struct DrawingSettings;
struct Junction;

// The editor reactor: bytes of an export under way (both set when a command whose name contains
// "EXPORT" starts, cleared when any command ends). Open, close and save notify nothing while one runs.
class CEdReactor : public VdEditorReactor {
 public:
  void commandWillStart(const char16_t *commandName) override;
  void commandEnded(const char16_t *commandName) override;
  void commandCancelled(const char16_t *commandName) override;
  void commandFailed(const char16_t *commandName) override;
  void beginQuit() override;
  void quitWillStart() override;
  void beginDwgOpen(const char16_t *fileName) override;
  void endDwgOpen(const char16_t *fileName, VdDbDatabase *database) override;
  void dwgFileOpened(VdDbDatabase *database, const char16_t *fileName) override;
  void databaseToBeDestroyed(VdDbDatabase *database) override;
  void saveComplete(VdDbDatabase *database, const char16_t *fileName) override;

  uint8_t exportStarted = 0;
  uint8_t exportRunning = 0;
};

// The surface reactor: marks the cached edges of a modified (or undone) surface as modified.
class CSurfaceEdgeReactor : public VdDbObjectReactor {
 public:
  void modified(const VdDbObject *dbObject) override;
  void modifyUndone(const VdDbObject *dbObject) override;
};

// The one reactor of each kind while added (null otherwise).
extern CEdReactor *pReactor;
extern CSurfaceEdgeReactor *pSurfaceReactor;

// Unless the host was started with the plot switch or is the console core (or there is no block):
// makes both reactors, clears the export bytes, sets the reactor counter to 1 and adds the editor
// reactor to the host editor (found under "VdEditor"). Returns 1.
int32_t AddDocReactor();
// Removes the editor reactor from the host editor and forgets both reactors (the surface reactor leaves
// every object it watched). Returns 1.
int32_t RemoveDocReactor();

// Slot 4312: when the settings' drawing is the host's document, makes it current and locks it, for
// write (4) when write is set, else for read (32). Returns 1.
int32_t _impLockDrawingSettingsDocument(DrawingSettings *settings, int32_t write);
// Slot 4320: when the settings' drawing is the host's document: flushes the graphics of its
// transactions, updates the display, unlocks it and makes the active document current again. Returns 1.
int32_t _impUnlockDrawingSettingsDocument(DrawingSettings *settings);

// Slot 4400: the drawing object changed (a VdDbObject) that the engine object (its host entity entity,
// a VdDbEntity open for notify) follows. *selfChange is cleared, and set when the change was the
// system's own. 1 done (or nothing to do), -1 not handled or failed.
int32_t _impVendrakObjectChangeReactor(void *entity, void *object, const void *changed, int32_t *selfChange);
// The junction's update for the change of the object that control stands for (by control's kind: an arm
// sign, a turn arrow or an arm's road). The update's result: 1 also when the move is refused; -1 for a
// kind it does not handle or a changed object of the wrong type.
int32_t ProcessJunctionReactor(VdDbObject *entity, const VdDbObject *changed, Junction *junction,
                               ControlEntity *control);
