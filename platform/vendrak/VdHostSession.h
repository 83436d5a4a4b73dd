/*
** The host's session services beside the editor (VdEditor.h): the transaction manager, the current view
** (a view-table record kept consistent with the view variables) and the world, user and display
** coordinate transforms, the document manager's lock and send-string calls, the status bar, prompt
** redisplay and display updates, temporary vectors, entity pick (vdedEntSel), and the stand-in of the
** host's usage-analytics library. Everything asked is recorded for tests.
**
** Surprising on purpose:
** - One transaction manager serves the working database (the civil stand-in uses the same one).
**   Aborting a transaction puts back the images of objects changed inside it and erases objects made
**   inside it; ending one hands its images to the transaction around it, so an outer abort still undoes
**   what an inner, ended one did. Objects still open are left as they are.
** - The display coordinate system of a view has its origin at the target, its z axis along the view
**   direction and its x and y axes those of the arbitrary-axis rule turned by the twist: a world
**   direction at angle a in a plan view shows at a + twist on the screen.
** - A sent string is queued at the front of the input as typed text: the script runner takes it as the
**   next command once the running one returns.
** - The analytics library is never initialised unless a test switches it on; it only records.
*/
#pragma once
#include "platform/vendrak/VdDbObject.h"

#include <string>
#include <vector>

// ---- transactions ---------------------------------------------------------------------------------------

class VdTransactionManager {
 public:
  // Start, end and abort act on the innermost transaction. Vd_eNotInDatabase without a working database;
  // end and abort without an open transaction answer Vd_eNotApplicable.
  VdStatus startTransaction();
  VdStatus endTransaction();
  VdStatus abortTransaction();
  int32_t numActiveTransactions() const;
  // Graphics queued for the next flush (entity ids), and the flush itself (the queue is recorded as
  // flushed and emptied).
  void queueForGraphicsFlush(const VdDbObjectId &entity = VdDbObjectId::kNull);
  void flushGraphics();
  int32_t flushCount() const { return flushes_; }
  size_t queuedGraphics() const { return queued_.size(); }
  // Flushing held back (false) or allowed again: while held, a flush keeps its queue and is not counted.
  void enableGraphicsFlush(bool enable) { flushEnabled_ = enable; }
  bool graphicsFlushEnabled() const { return flushEnabled_; }
  // Forgets every transaction without undoing anything (a new document, a test's start).
  void reset();

 private:
  std::vector<VdDbObjectId> queued_;
  int32_t flushes_ = 0;
  bool flushEnabled_ = true;
};

// The host's one transaction manager (null when the host has none: a test may take it away).
VdTransactionManager *vdTransactionManager();
void vdSetTransactionManagerPresent(bool present);

// ---- views and coordinate systems ----------------------------------------------------------------------

// A view-table record as the host's view service takes it. The centre is in display coordinates of
// the view; target and direction in world coordinates; angles in radians.
struct VdDbViewTableRecord {
  VdGePoint3d centerPoint;  // x and y used
  double height = 100.0;
  double width = 1.0;
  VdGePoint3d target;
  VdGeVector3d viewDirection{0, 0, 1};
  double viewTwist = 0.0;
  double lensLength = 50.0;
  double frontClipDistance = 0.0;
  double backClipDistance = 0.0;
  bool perspectiveEnabled = false;
  bool frontClipEnabled = false;
  bool backClipEnabled = false;
  bool frontClipAtEye = true;
  // The visual style the view shows (VdViewports.h); null leaves the viewport's style as it is.
  VdDbObjectId visualStyleId;
};

// Makes the record the current view: VIEWCTR (in user coordinates), VIEWSIZE, VIEWDIR, TARGET (both in
// user coordinates), VIEWTWIST, VIEWMODE (1 perspective, 2 front clip, 4 back clip, 16 front clip not at
// the eye), LENSLENGTH, FRONTZ, BACKZ and CAMERA follow it, and a visual style it carries becomes the
// current viewport's. Every call is recorded.
VdStatus vdedSetCurrentView(const VdDbViewTableRecord &view);
const std::vector<VdDbViewTableRecord> &vdSetViewRecord();
void vdClearSetViewRecord();
// The current view as the variables describe it, with the current viewport's visual style.
VdDbViewTableRecord vdCurrentView();

// The user coordinate system: origin and x and y axes in world coordinates (made unit and
// perpendicular); the world system by default.
void vdSetUcs(const VdGePoint3d &origin, const VdGeVector3d &xAxis, const VdGeVector3d &yAxis);
void vdResetUcs();

enum class VdCoordSystem : int32_t { kWorld = 0, kUser = 1, kDisplay = 2 };
// The host's coordinate transform (of a point, or with displacement set of a vector): display
// coordinates are those of the current view. False for a zero view direction.
bool vdTrans(const VdGePoint3d &in, VdCoordSystem from, VdCoordSystem to, bool displacement, VdGePoint3d *out);
// The same for a given view (display coordinates of that view).
bool vdTransForView(const VdDbViewTableRecord &view, const VdGePoint3d &in, VdCoordSystem from, VdCoordSystem to,
                    bool displacement, VdGePoint3d *out);

// ---- documents -----------------------------------------------------------------------------------------

// The lock modes asked for the current document, in order (unlock recorded as 0), with the host's
// values of the modes; and the locks held now (each lock adds one, each unlock takes one away).
// Unlocking a document that holds no lock gives Vd_eNotApplicable (recorded all the same).
enum VdDocLockMode : int32_t { kVdDocNotLocked = 0, kVdDocWrite = 4, kVdDocRead = 32 };
VdStatus vdDocLock(int32_t mode);
VdStatus vdDocUnlock();
const std::vector<int32_t> &vdDocLockRecord();
int32_t vdDocLockDepth();
// The current document is the active one; making it current is recorded (counted).
VdStatus vdDocMakeCurrent(bool activate);
int32_t vdDocMakeCurrentCount();
// Sends text to the current document as if typed: queued at the front of the input. Recorded with its
// flags. Vd_eNotApplicable without a current document.
struct VdSentString {
  std::u16string text;
  bool activate = false, wrapUpInactive = false, echo = false;
};
VdStatus vdDocSendString(const char16_t *text, bool activate, bool wrapUpInactive, bool echo);
const std::vector<VdSentString> &vdSentStringRecord();
// The window handle of the document window (a fixed non-null stand-in value).
void *vdDocWindow();

// The pick-first selection set of the current document.
void vdSetPickFirst(const std::vector<VdDbObjectId> &entities);
const std::vector<VdDbObjectId> &vdPickFirst();
// The gripped set of the current document (entities whose grips show); the host offers it before the
// pick-first set.
void vdSetGripped(const std::vector<VdDbObjectId> &entities);
const std::vector<VdDbObjectId> &vdGripped();

// ---- display ------------------------------------------------------------------------------------------------

// The status-bar text areas by number (the text last set; empty when cleared).
void vdSetStatusText(int32_t area, const char16_t *text);
std::u16string vdStatusText(int32_t area);
void vdClearStatusTexts();
// The status bar's progress meter: shown with a text and a range, moved to positions, and the status bar
// restored. Every call is recorded, in order.
struct VdProgressMeterCall {
  enum Kind : int32_t { kShow, kPosition, kRestore } kind = kShow;
  std::u16string text;   // kShow
  int32_t low = 0, high = 0;  // kShow: the range
  int32_t position = 0;       // kPosition
};
int32_t vdSetStatusBarProgressMeter(const char16_t *text, int32_t low, int32_t high);
int32_t vdSetStatusBarProgressMeterPos(int32_t position);
void vdRestoreStatusBar();
const std::vector<VdProgressMeterCall> &vdProgressMeterRecord();
void vdClearProgressMeterRecord();
// Counts of the display requests.
void vdRedisplayPrompt();
void vdUpdateDisplay();
void vdRedrawView();  // removes the temporary vectors
int32_t vdPromptRedisplayCount();
int32_t vdDisplayUpdateCount();
int32_t vdRedrawCount();
void vdClearDisplayCounts();
// A temporary vector, shown until the next redraw.
struct VdTempVector {
  VdGePoint3d from, to;
  int32_t color = 0;
  int32_t highlight = 0;
};
void vdedGrDraw(const VdGePoint3d &from, const VdGePoint3d &to, int32_t color, int32_t highlight = 0);
const std::vector<VdTempVector> &vdTempVectors();

// ---- extended data and hyperlinks ------------------------------------------------------------------------

// Registers an application name in the database's application table; true when it is there.
bool vdRegisterApplication(VdDbDatabase *database, const char16_t *appName);
bool vdIsApplicationRegistered(const VdDbDatabase *database, const char16_t *appName);

// ---- entity pick ------------------------------------------------------------------------------------------

// Asks for one entity. The answer line is a point "x,y" (world; the topmost entity of the current
// space whose drawn primitives pass within the pick box, 3 pixels at the current view), "#<hex handle>"
// or "#last" (the last entity of the current space). kVdRtNorm with the entity and the point; kVdRtNone
// for an empty line; kVdRtCan for "*CANCEL*" or no line left; kVdRtError when nothing is found or the
// answer is no pick (said on the command line, and refused: see vdRefuseAnswer). With a
// keyword list (vdedInitGet, used up here) an answer that is no point and no handle is kVdRtKword, its
// text (the list's form of a keyword) by vdedGetInput.
int32_t vdedEntSel(const char16_t *prompt, VdDbObjectId *entity, VdGePoint3d *point);
// Every live entity of the current space within the pick box of point (world), topmost first.
std::vector<VdDbObjectId> vdSelectAtPoint(const VdGePoint3d &point);

// ---- usage analytics --------------------------------------------------------------------------------

// The usage-analytics library of the host. Not initialised unless switched on; every call is recorded
// as one text line ("register <file>", "start <id> <group> <name>", "end <id>", "waypoint <name>
// <state> <count>" followed by " <attribute>=<value>" for each attribute, "unregister").
bool vdAnalyticsIsInitialised();
void vdAnalyticsSetInitialised(bool initialised);
bool vdAnalyticsRegisterAddIn(const char16_t *configFile);
void vdAnalyticsUnregisterAddIn();
int32_t vdAnalyticsCommandStart(const char16_t *group, const char16_t *name);
bool vdAnalyticsCommandEnd(int32_t id);
// One attribute of a way-point: its name and its value as text.
struct VdAnalyticsAttribute {
  std::u16string name;
  std::u16string value;
};
bool vdAnalyticsWayPoint(const char16_t *name, const char16_t *state, const std::vector<VdAnalyticsAttribute> &attributes);
const std::vector<std::u16string> &vdAnalyticsRecord();
void vdAnalyticsClear();

// ---- display colours ---------------------------------------------------------------------------------

// The host's current display colours (0x00BBGGRR); the model-space background is the first word.
struct VdColorSettings {
  uint32_t modelBackground = 0x00000000;
  uint32_t layoutBackground = 0x00FFFFFF;
};
// False (colours unchanged) when the host cannot give them (vdSetCurrentColorsAvailable(false)).
bool vdGetCurrentColors(VdColorSettings *colors);
void vdSetCurrentColors(const VdColorSettings &colors);
void vdSetCurrentColorsAvailable(bool available);

// Resets everything above (transactions, view record, UCS, locks, sent strings, pick-first, status, counts,
// temporary vectors, analytics, colours, and the viewports of VdViewports.h) for a test's start.
void vdResetHostSession();
