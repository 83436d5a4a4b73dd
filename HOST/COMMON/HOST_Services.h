/*
** Host services shared by the host modules (the console host reuses them): command-line and status
** text, graphics flushing and regeneration, undo groups over nested host transactions, host and view
** details, the host-command relay, program-entity delete and copy, surface picking, the repair of
** orphaned program objects and the usage-analytics relay. Results: 1 success, -1 failure, 0 a user
** cancel; text, graphics and view services answer 1 even when there is nothing to act on.
**
** Surprising on purpose:
** - The undo depth lives in the block (66844): the number of host transactions the undo services have
**   started and not yet ended or aborted. A mark leaves two open, so one sub-command can be undone
**   (two aborted, one started again) while the command's own transaction stays open.
** - The release number of the host's product key counts a letter code from 'a' = 1 after lower-casing:
**   "Vendrak-E12" gives 5 x 10,000 + 12.
** - The details text is written to at most kHostCadDetailsChars UTF-16 units including the terminator
**   (the callers' buffer); the registry's "Release" value is read to at most 256 bytes.
** - A copy whose insertion fails is deleted and answers -1: it never reached the drawing.
** - The engine record of a host entity and the settings of a settings object come from the object
**   enabler's exports (HostEngineExports.h); repair erases nothing without their answer.
*/
#pragma once
#include <cstdint>

struct CADObjectIdentifier;
struct DrawingSettings;
struct MelbrinCadEntity;
struct WaypointAttribute;

// Block offsets of the state these services keep.
constexpr uint32_t kUndoDepthOffset = 66844;
constexpr uint32_t kQuietTextOffset = 66976;
constexpr int32_t kHostCadDetailsChars = 2048;

// ---- text and status ----
// Prints the text on the command line with a line break before it unless it starts with one and after
// it unless it is empty or ends with one; nothing while the quiet switch (66976) is set or for null.
int32_t _impDisplayCADText(const char16_t *text);
// Asks the host to show its prompt again.
int32_t _impFlushCADDisplayTextBuffer();
// The text in status area area; an empty or missing text clears area -5.
int32_t _impDisplayCADStatus(int32_t area, const char16_t *text);

// ---- graphics ----
int32_t _impFlushCADGraphics();      // queued graphics of the transaction manager flushed, display updated
int32_t _impFlushCADTempGraphics();  // the same
int32_t _impDropCADTempGraphics();   // the current view redrawn (temporary vectors gone)
int32_t _impRegenCADGraphics();      // "._REGEN" run, then graphics flushed

// ---- undo groups ----
int32_t _impStartUndoBlock();
int32_t _impEndUndoBlock();
int32_t _impMarkSubCommandForUndo(int32_t subCommand);
// -1 with user-interface text 406 printed when the depth is 2 or less.
int32_t _impSubCommandUndo();

// ---- host details ----
int32_t _impSetHostVersionAndSerialNumbers();
// text: kHostCadDetailsChars units or null; release: the number coded after "vendrak-", or null.
int32_t _impGetHOSTCADDetails(char16_t *text, int32_t *release);
void *_impGetHostDocumentWindow();
int32_t _impGetHostCadViewDetails(double *viewSize, int32_t *screenHeight, int32_t *planView, double *gripSize,
                                  double *viewTwist);

// ---- host-command relay ----
// Posts text to the current document as typed input (activated, inactive documents not wrapped up,
// echoed). 1, or -1 without a document.
int32_t SendToVENDRAK(const char16_t *text);
// Group 10's drive sub-commands 1100, 1102, 1105 and 1111 are posted as new host commands (1); every
// other pair runs the central command handler with value 0.0 and answers its result (-11 while absent).
int32_t _impExecuteOstraneCommandInHost(int32_t group, int32_t subCommand);

// ---- program entities ----
// Erases the program entity of the record and clears *entity: 1; 1 untouched for a pointer that is not
// a program entity record; -1 when its host entity is missing, does not open or is no program entity.
int32_t _impDeleteMelbrinCadEntity(MelbrinCadEntity **entity);
// The same, the entity first exploded into plain host entities in the current drawing's model space;
// when that fails the entity is closed unchanged and the answer is -1.
int32_t _impExplodeMelbrinCadEntity(MelbrinCadEntity **entity);
// Copies the program entity of the record into the drawing of its host entity: *copy becomes the
// clone's record (a deep copy), with a hyperlink named after its kind. With newLayer the copy gets a new
// object number and the layer its kind names (cleaned, created when missing). 1; -1 with *copy null when
// the record or its host entity is missing, is no program entity, or the clone cannot be made or placed.
int32_t _impCopyMelbrinCadEntity(MelbrinCadEntity **copy, MelbrinCadEntity *entity, int32_t newLayer);
// The layer-name cleaning of the copy: every ` , : ; = ? * < > / \ | ' and double quote removed, "0"
// when nothing is left; an empty name stays empty.
void CleanCopyLayerName(char16_t *name);

// ---- surfaces and repair ----
// Asks for a surface: 1 with the identifier set (kind 1000 a host surface, 2000 a civil-edition one),
// 0 on cancel (identifier cleared), -1 without an identifier.
int32_t _impPickSurface(DrawingSettings *settings, CADObjectIdentifier *identifier);

// Erases, in the current drawing, every program entity of model and paper space without its engine
// record, then every drawing-settings object of the named-object dictionary (and of the dictionaries
// directly in it) without its settings; each object upgraded to write for its erase alone. 1; -1 without
// a drawing. Nothing is erased while the engine module does not answer.
int32_t OstraneRepair();

// ---- usage analytics ----
// Each answers -1 while the host's analytics library is not initialised (registration is tried once).
int32_t _impStartupDesktopAnalytics();
int32_t _impShutdownDesktopAnalytics();
int32_t _impLogDesktopAnalyticsCommandStart(int32_t group, int32_t subCommand, const char16_t *groupName,
                                            const char16_t *subCommandName, int32_t *id);
int32_t _impLogDesktopAnalyticsCommandEnd(int32_t id);
// The way-point with its attributes (count of them).
int32_t _impLogDesktopAnalyticsWayPoint(const char16_t *name, const char16_t *state,
                                        const WaypointAttribute *attributes, int32_t count);
// Forgets the registration attempt (a module loaded again; tests).
void ResetDesktopAnalyticsRegistration();
