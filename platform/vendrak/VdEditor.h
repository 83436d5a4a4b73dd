/*
** Application and editor services of the host stand-in: the current document (its database is the
** working database), the host's identity (executable name, object-enabler registry key, product key,
** command line), the command-line text service and vdutPrintf, host variables, prompts answered from a
** queue of lines (the script's), and the command stack.
**
** Surprising on purpose:
** - One document is current at a time; NEW and OPEN replace it (the old drawing is closed first).
** - Everything printed to the command line is also recorded (vdCommandLineRecord) for tests; printing
**   to standard output can be switched off.
** - A prompt takes the next answer line; with none left, or "*CANCEL*", it answers cancel (kVdRtCan). An
**   answer that does not read as a real or a point answers kVdRtError and is noted as refused (a script
**   run stops after such a command); the line is used up either way.
** - Command names are found without case; a command's global name may be given with a leading "_",
**   its local name without. The last group added is searched first.
** - A command added while a module answers a host message belongs to that module (MODULES lists them).
** - Queued expressions wait until the host is idle (vdRunIdle: between script commands and when a run
**   ends); only the form (command "NAME") is understood.
** - Editor reactors hear every command run through vdedRunCommand (script, idle and nested ones, the
**   built-ins included) and the document operations below; a reactor may remove itself (or another)
**   while it is being notified. A command has failed when its handler does not answer Vd_eOk, and was
**   cancelled when it failed after a prompt was answered cancel.
*/
#pragma once
#include "platform/vendrak/VdDbDatabase.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- editor reactors ----------------------------------------------------------------------------------

// The host's editor notifications; every one does nothing unless overridden.
class VdEditorReactor {
 public:
  virtual ~VdEditorReactor();  // a reactor still added is removed from the editor
  virtual void commandWillStart(const char16_t *commandName);
  virtual void commandEnded(const char16_t *commandName);
  virtual void commandCancelled(const char16_t *commandName);
  virtual void commandFailed(const char16_t *commandName);
  virtual void beginQuit();
  virtual void quitWillStart();
  virtual void beginDwgOpen(const char16_t *fileName);
  virtual void endDwgOpen(const char16_t *fileName, VdDbDatabase *database);
  virtual void dwgFileOpened(VdDbDatabase *database, const char16_t *fileName);
  virtual void databaseToBeDestroyed(VdDbDatabase *database);
  virtual void saveComplete(VdDbDatabase *database, const char16_t *fileName);
};

class VdEditor {
 public:
  // Vd_eDuplicateKey when the reactor is added already, Vd_eInvalidInput for null.
  VdStatus addReactor(VdEditorReactor *reactor);
  // Vd_eKeyNotFound when it is not added.
  VdStatus removeReactor(VdEditorReactor *reactor);
  const std::vector<VdEditorReactor *> &reactors() const { return reactors_; }
  // Calls notify on every reactor added, in the order added, skipping one removed meanwhile.
  void notify(const std::function<void(VdEditorReactor *)> &notify);

 private:
  std::vector<VdEditorReactor *> reactors_;
};

// The object of the host's system registry under name: "VdEditor" is the editor; null for any other name.
VdEditor *vdrxSysRegistryEditor(const char16_t *name);

// ---- documents ---------------------------------------------------------------------------------------

// Makes a new default drawing the current document. The previous one is closed.
VdStatus vdDocNew();
// Opens a drawing (the stand-in's binary file or DXF, told by the file's content) as the current
// document. On failure the current document stays as it was. Reactors hear beginDwgOpen, and once
// the drawing is read (and the previous one closed) endDwgOpen and dwgFileOpened.
VdStatus vdDocOpen(const char16_t *path);
// Saves the current document under path (the stand-in's binary file); reactors hear saveComplete with
// path once it is written. Vd_eNotApplicable without a document, else the save's status.
VdStatus vdDocSaveAs(const char16_t *path);
// Closes the current document (reactors hear databaseToBeDestroyed, then its database is deleted);
// no-op without one.
void vdDocClose();
// Undoes the last command of the current document's database, or redoes the last one undone.
// Vd_eNotApplicable without a document, Vd_eNothingToUndo when there is nothing to do.
VdStatus vdDocUndo();
VdStatus vdDocRedo();
// The host begins to quit: reactors hear beginQuit, then quitWillStart.
void vdedQuit();
// The current document's database, or null.
VdDbDatabase *vdDocDatabase();
// The file name of the current document (empty for a new one).
const std::u16string &vdDocFileName();

// ---- application identity ------------------------------------------------------------------------------

// The host executable's file name in its Windows form ("vendrak.exe" unless set).
const std::u16string &vdHostExecutableName();
void vdSetHostExecutableName(const char16_t *name);
// The host executable's path: the name itself when it holds a folder, else the running program's
// folder joined with the name.
std::u16string vdHostExecutablePath();
// The host's object-enabler registry key (contains "R22.0" unless set) and its product key
// ("Software\Vendrak\R22.0\Vendrak-1001:409" unless set; the civil edition's ends "Vendrak-1000:409").
const char16_t *vdrxObjectVDXRegistryKey();
void vdSetObjectVDXRegistryKey(const char16_t *key);
const char16_t *vdProductKey();
void vdSetProductKey(const char16_t *key);
// Plays the plain host or its civil edition (the product key above).
void vdSetCivilEdition(bool civil);
// The host's command line (the program and its arguments as started).
const std::u16string &vdHostCommandLine();
void vdSetHostCommandLine(const char16_t *commandLine);

// ---- command line ---------------------------------------------------------------------------------------

// Prints a formatted text on the command line (the project's UTF-16 formatter; the format is the
// caller's own constant, never data).
int32_t vdutPrintf(const char16_t *format, ...);
// Prints text as it stands.
void vdCommandLineText(const char16_t *text);
// Everything printed since the last clear, in order.
const std::u16string &vdCommandLineRecord();
void vdClearCommandLineRecord();
// Whether printing also goes to standard output (default on).
void vdSetCommandLineEcho(bool echo);

// ---- host variables --------------------------------------------------------------------------------------

enum class VdHostVariableType : int32_t { kReal, kInteger, kPoint2d, kPoint3d, kText };
struct VdHostVariable {
  VdHostVariableType type = VdHostVariableType::kReal;
  double real = 0.0;
  int32_t integer = 0;
  VdGePoint3d point;
  std::u16string text;
};
// VIEWSIZE (real), SCREENSIZE (2D point, pixels), VIEWCTR (3D point, user coordinates), VIEWDIR (3D
// vector), VIEWTWIST (real, radians), GRIPSIZE (integer, pixels), VIEWMODE (integer bits), TARGET and
// CAMERA (3D points), LENSLENGTH, FRONTZ, BACKZ (reals), VENDRAKVER, DWGNAME, DWGPREFIX (texts), SNAPMODE,
// OSMODE, CMDECHO, EXPERT, ATTDIA, ATTREQ, FILEDIA (integers), and the working drawing's header values ORTHOMODE and ANGDIR (integers, ANGDIR 1
// clockwise) and ANGBASE (real, radians), absent without a working drawing. The
// view variables follow vdedSetCurrentView (VdHostSession.h). Names without case. Vd_eKeyNotFound for
// another name; setting with another type, or a VIEWSIZE that is not positive, gives Vd_eInvalidInput.
VdStatus vdGetHostVariable(const char16_t *name, VdHostVariable *value);
VdStatus vdSetHostVariable(const char16_t *name, const VdHostVariable &value);
// The defaults again (VIEWSIZE 100, SCREENSIZE 1000 x 800, VIEWCTR origin, VIEWDIR (0, 0, 1),
// VIEWTWIST 0, GRIPSIZE 5, VIEWMODE 0, TARGET origin, CAMERA (0, 0, 1), LENSLENGTH 50, FRONTZ and BACKZ 0,
// VENDRAKVER "22.0s (LMS Tech)", DWGNAME "Drawing1.dwg", DWGPREFIX "C:\Drawings\").
void vdResetHostVariables();
// The names of the variables set since the last reset, in order (tests check what was changed).
const std::vector<std::u16string> &vdHostVariableWriteRecord();

// ---- prompts ------------------------------------------------------------------------------------------------

enum VdRtStatus : int32_t { kVdRtNorm = 5100, kVdRtNone = 5000, kVdRtCan = -5002, kVdRtError = -5001 };

// The answers waiting for the next prompts (the script's lines after a command).
std::deque<std::u16string> &vdPromptAnswers();
// The prompts asked, in order (prompt text as given).
const std::vector<std::u16string> &vdPromptRecord();
void vdClearPromptRecord();
// What the prompts met since the last vdResetPromptOutcome: an answer "*CANCEL*"; a prompt that found
// no answer left (the first such prompt's text into *prompt); an answer the host could not take (the
// first such answer into *answer); a dialog that looked for its answer line when none was left (the
// first such dialog's name into *name); a choice left without its answer (below). A command run from inside another (vdedCommandS) leaves the
// outcome as it found it.
void vdResetPromptOutcome();
bool vdPromptCancelAnswered();
bool vdPromptRanOut(std::u16string *prompt);
bool vdPromptAnswerRefused(std::u16string *answer);
bool vdPromptDialogUnanswered(std::u16string *name);
// Notes a dialog that found no answer line left (it keeps its defaults).
void vdNoteDialogUnanswered(const char16_t *name);
// A choice the user must make (a dialog whose default is to choose nothing) that found no answer line:
// its name, and the line that stood where its answer was expected (*atEnd when none was left). The first
// such choice is kept.
void vdNoteChoiceUnanswered(const char16_t *name, bool atEnd, const std::u16string &nextLine);
bool vdPromptChoiceUnanswered(std::u16string *name, bool *atEnd, std::u16string *nextLine);
// Notes an answer the host could not take (a prompt's or a drag's; what was wrong is said where it
// is refused).
void vdRefuseAnswer(const std::u16string &answer);
struct VdPromptOutcome {
  bool cancelAnswered = false, ranOut = false, refused = false;
  std::u16string ranOutPrompt, refusedAnswer, unansweredDialog;
  std::u16string unansweredChoice, choiceNextLine;
  bool choiceAtEnd = false;
};
void vdSavePromptOutcome(VdPromptOutcome *outcome);
void vdRestorePromptOutcome(const VdPromptOutcome &outcome);
// The host's plain prompts. "*CANCEL*" (Esc) or no answer left is kVdRtCan, whatever the prompt asks.
int32_t vdGetString(const char16_t *prompt, std::u16string *answer);
// keywords: space-separated; the answer must match one without case (it is given back as listed);
// another answer is kVdRtError (refused).
int32_t vdGetKeyword(const char16_t *prompt, const char16_t *keywords, std::u16string *answer);
// A real; another answer is kVdRtError (refused).
int32_t vdGetReal(const char16_t *prompt, double *answer);
// "x,y" or "x,y,z"; another answer is kVdRtError (refused).
int32_t vdGetPoint(const char16_t *prompt, VdGePoint3d *answer);

// The text without leading and trailing white space.
std::u16string vdTrimmed(const std::u16string &text);
// Reads a real the way the host reads one typed in (locale-free); false when text is not one number.
bool vdParseReal(const std::u16string &text, double *value);

// ---- keyword, text and point input --------------------------------------------------------------------------
// The host's own input forms. A keyword list (blank-separated) set by vdedInitGet serves the next
// prompt only: a keyword "a&b" is answered by "a" or "b", any other by itself, without case, and the
// host gives back the list's form. Every answer line is trimmed; an empty one is kVdRtNone, "*CANCEL*"
// or none left kVdRtCan.

enum : int32_t { kVdRtKword = -5005, kVdRtStr = 5005 };
// flags are kept for the form and not read.
void vdedInitGet(int32_t flags, const char16_t *keywords);
// kVdRtNorm with the list's form of a keyword, or with the answer itself when it names none.
int32_t vdedGetKword(const char16_t *prompt, char16_t *result, size_t chars);
// The text of the last keyword (or other) answer.
int32_t vdedGetInput(char16_t *result, size_t chars);
// Texts up to chars - 1 units; without allowBlanks the text ends at its first blank.
int32_t vdedGetString(int32_t allowBlanks, const char16_t *prompt, char16_t *result, size_t chars);
// A point "x,y[,z]" in user coordinates (base, when given, is where the rubber band starts: not read);
// with a keyword list any other answer is kVdRtKword (its text by vdedGetInput), without one
// kVdRtError (said and refused).
int32_t vdedGetPoint(const VdGePoint3d *base, const char16_t *prompt, VdGePoint3d *point);

// The list's form of the keyword that answer names, as the prompts above match one; empty for none.
std::u16string vdMatchKeyword(const std::u16string &list, const std::u16string &answer);

// The vded* forms' shared steps, for the host's other prompts (the entity pick): the keyword list set
// for the next prompt, used up; line taken as a keyword answer (the list's form of the keyword it
// names, else the line itself, becomes vdedGetInput's text): kVdRtKword; whether line reads as a point
// "x,y" or "x,y,z".
std::u16string vdedTakeKeywords();
int32_t vdedKeywordAnswer(const std::u16string &keywords, const std::u16string &line);
bool vdParsePointAnswer(const std::u16string &line, VdGePoint3d *point);

// ---- command stack ---------------------------------------------------------------------------------------------

enum VdCommandFlags : int32_t { kVdCmdModal = 0, kVdCmdTransparent = 1, kVdCmdUsePickSet = 2, kVdCmdNoUndoMarker = 4 };

// A command handler answers Vd_eOk, or another status after printing its message.
using VdCommandHandler = std::function<VdStatus()>;

struct VdCommand {
  std::u16string group, globalName, localName;
  int32_t flags = 0;
  VdCommandHandler handler;
  std::u16string module;  // the module that added it (empty: the host's own)
};

class VdEdCommandStack {
 public:
  // Vd_eDuplicateKey when the group already holds that global name; Vd_eInvalidInput for an empty
  // name, a name with a space, or no handler.
  VdStatus addCommand(const char16_t *group, const char16_t *globalName, const char16_t *localName, int32_t flags,
                      VdCommandHandler handler);
  VdStatus removeCmd(const char16_t *group, const char16_t *globalName);
  VdStatus removeGroup(const char16_t *group);
  // The command of that name, or null (see above).
  const VdCommand *lookupCmd(const char16_t *name) const;
  const std::vector<VdCommand> &commands() const { return commands_; }

 private:
  std::vector<VdCommand> commands_;
};

// The host's one command stack.
VdEdCommandStack *vdedRegCmds();
// The module whose message the host is handling (commands added now belong to it); empty for none.
void vdSetCommandOwner(const std::u16string &module);

// Runs a command as the host does: reactors hear commandWillStart with its global name in capitals; unless one is
// open already, an undo step of the working database brackets it; then commandEnded, commandCancelled
// or commandFailed. The handler's status.
VdStatus vdedRunCommand(const VdCommand &command);
// The global name (as registered) of the innermost command running through vdedRunCommand; empty when none
// runs. The host names it where it refuses an answer to one of that command's prompts.
std::u16string vdRunningCommandName();

// Runs a command synchronously from inside another: arguments[0] is the command's name (built-in,
// one of the menu commands of VdMenus.h, or registered), the rest answer its prompts in order (the waiting script answers are set aside and
// restored afterwards). kVdRtNorm when it ran and answered Vd_eOk, kVdRtError otherwise (unknown name,
// no arguments, a failing command). Every call is recorded; the hook, when set, sees the arguments first
// and may throw (to play a host that raises out of the call).
int32_t vdedCommandS(const std::vector<std::u16string> &arguments);
const std::vector<std::vector<std::u16string>> &vdCommandSRecord();
void vdClearCommandSRecord();
void vdSetCommandSHook(std::function<void(const std::vector<std::u16string> &)> hook);

// Queues a host expression to run when the host is next idle; every one is recorded.
void vdQueueExpression(const char16_t *expression);
const std::vector<std::u16string> &vdQueuedExpressionRecord();
void vdClearQueuedExpressionRecord();
// Runs the queued expressions, in order; an expression that is not (command "NAME") or names no
// command is said on the command line and dropped.
void vdRunIdle();
