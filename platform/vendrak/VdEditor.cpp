/*
** Application and editor services of the host stand-in (see VdEditor.h).
*/
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdMenus.h"

#include "platform/vendrak/VdDbDatabase.h"

#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Plays the host application in memory: one document, host variables, the command line, scripted
// prompts, and the registering and running of commands. Nearly all state lives in the single
// Application object that App returns; the variables and the vded keyword input have their own
// statics. Prompts take their answers from one queue and note what went wrong, and vdedRunCommand
// turns a command's status and cancelled prompts into reactor events. Commands run from inside
// commands get their own answers, and the outer command's state is put back afterwards.
constexpr const char16_t *kPlainProductKey = u"Software\\Vendrak\\R22.0\\Vendrak-1001:409";
constexpr const char16_t *kCivilProductKey = u"Software\\Vendrak\\R22.0\\Vendrak-1000:409";

// The fields fall into groups with different lifetimes: records grow until their own clear
// function is called, the prompt outcome lasts until vdResetPromptOutcome, and promptCancelled
// belongs to the running command.
struct Application {
  std::unique_ptr<VdDbDatabase> document;
  std::u16string documentFile;
  std::u16string executable = u"vendrak.exe";
  std::u16string registryKey = u"Software\\Vendrak\\ObjectVDX\\R22.0";
  std::u16string productKey = kPlainProductKey;
  std::u16string commandLine;
  std::u16string printed;
  bool echo = true;
  // The front is the next answer. vdedCommandS replaces the whole queue while an inner command
  // runs.
  std::deque<std::u16string> answers;
  std::vector<std::u16string> prompts;
  VdEdCommandStack commands;
  std::vector<std::u16string> running;  // global names of the commands running, innermost last
  // Stamped on each command that addCommand registers, until vdSetCommandOwner changes it.
  std::u16string commandOwner;
  std::vector<std::vector<std::u16string>> commandSCalls;
  std::function<void(const std::vector<std::u16string> &)> commandSHook;
  // Expressions wait here until vdRunIdle takes them; queuedRecord keeps them after they have run.
  std::deque<std::u16string> idleQueue;
  std::vector<std::u16string> queuedRecord;
  VdEditor editor;
  bool promptCancelled = false;  // a prompt was answered cancel since the running command started
  // Since vdResetPromptOutcome: a prompt answered "*CANCEL*", the first prompt that found no answer left.
  bool cancelAnswered = false;
  bool ranOut = false;
  std::u16string ranOutPrompt;
  // Since vdResetPromptOutcome: the first answer the host could not take (said when it was refused).
  bool refused = false;
  std::u16string refusedAnswer;
  // Since vdResetPromptOutcome: the first dialog that looked for its answer line when none was left.
  std::u16string unansweredDialog;
  // Since vdResetPromptOutcome: the first choice dialog that found no answer line, and what stood there.
  std::u16string unansweredChoice, choiceNextLine;
  // True when no line at all was left for that dialog; choiceNextLine is then empty.
  bool choiceAtEnd = false;
};

Application &App() {
  // Built on the first call, so it does not depend on the order in which static objects of other
  // sources are built.
  static Application app;
  return app;
}

// The value's type in the default row is also the type that vdSetHostVariable insists on.
struct NamedVariable {
  const char16_t *name;
  VdHostVariable value;
};

// The variables and their defaults, in one table.
const NamedVariable kDefaultVariables[] = {
    {u"VIEWSIZE", VdHostVariable{VdHostVariableType::kReal, 100.0, 0, {}, {}}},
    {u"SCREENSIZE", VdHostVariable{VdHostVariableType::kPoint2d, 0.0, 0, {1000.0, 800.0, 0.0}, {}}},
    {u"VIEWCTR", VdHostVariable{VdHostVariableType::kPoint3d, 0.0, 0, {}, {}}},
    {u"VIEWDIR", VdHostVariable{VdHostVariableType::kPoint3d, 0.0, 0, {0.0, 0.0, 1.0}, {}}},
    {u"VIEWTWIST", VdHostVariable{VdHostVariableType::kReal, 0.0, 0, {}, {}}},
    {u"GRIPSIZE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 5, {}, {}}},
    {u"VIEWMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}}},
    {u"TARGET", VdHostVariable{VdHostVariableType::kPoint3d, 0.0, 0, {}, {}}},
    {u"CAMERA", VdHostVariable{VdHostVariableType::kPoint3d, 0.0, 0, {0.0, 0.0, 1.0}, {}}},
    {u"LENSLENGTH", VdHostVariable{VdHostVariableType::kReal, 50.0, 0, {}, {}}},
    {u"FRONTZ", VdHostVariable{VdHostVariableType::kReal, 0.0, 0, {}, {}}},
    {u"BACKZ", VdHostVariable{VdHostVariableType::kReal, 0.0, 0, {}, {}}},
    {u"VENDRAKVER", VdHostVariable{VdHostVariableType::kText, 0.0, 0, {}, u"22.0s (LMS Tech)"}},
    {u"DWGNAME", VdHostVariable{VdHostVariableType::kText, 0.0, 0, {}, u"Drawing1.dwg"}},
    {u"DWGPREFIX", VdHostVariable{VdHostVariableType::kText, 0.0, 0, {}, u"C:\\Drawings\\"}},
    // The environment the program entities need: demand loading, the layer and spatial indexes, and
    // how proxies are shown (16-bit integers in the host).
    {u"DEMANDLOAD", VdHostVariable{VdHostVariableType::kInteger, 0.0, 3, {}, {}}},
    {u"INDEXCTL", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}}},
    {u"PROXYGRAPHICS", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    {u"PROXYSHOW", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    {u"TILEMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    // Snap and object snap (16-bit integers in the host); drags of the stand-in play neither.
    {u"SNAPMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}}},
    {u"OSMODE", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}}},
    // Command echo, expert level, attribute dialog and prompts, and file dialogs (16-bit integers in the
    // host), which the program quiets while it loads its menus.
    {u"CMDECHO", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    {u"EXPERT", VdHostVariable{VdHostVariableType::kInteger, 0.0, 0, {}, {}}},
    {u"ATTDIA", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    {u"ATTREQ", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
    {u"FILEDIA", VdHostVariable{VdHostVariableType::kInteger, 0.0, 1, {}, {}}},
};
// Counted from the table, so a new row also enlarges the working copy in Variables.
constexpr int kVariableCount = int(sizeof kDefaultVariables / sizeof kDefaultVariables[0]);

// Names of successful sets, in order, with repeats; refused sets are not recorded.
std::vector<std::u16string> &VariableWrites() {
  static std::vector<std::u16string> writes;
  return writes;
}

NamedVariable *Variables() {
  static NamedVariable vars[kVariableCount];
  static bool initialised = false;
  if (!initialised) {
    initialised = true;
    // The working values start as a copy of the defaults, which stay untouched for
    // vdResetHostVariables.
    for (int i = 0; i < kVariableCount; ++i) vars[i] = kDefaultVariables[i];
  }
  return vars;
}

// Names are matched without case. ORTHOMODE, ANGBASE and ANGDIR are not in this table, because
// they belong to the working drawing.
NamedVariable *FindVariable(const char16_t *name) {
  if (!name) return nullptr;
  NamedVariable *vars = Variables();
  for (int i = 0; i < kVariableCount; ++i)
    if (WStrICmp(vars[i].name, name) == 0) return &vars[i];
  return nullptr;
}

void Print(const std::u16string &text) {
  Application &app = App();
  // The record gets the text whether or not it is echoed to standard output.
  app.printed += text;
  if (app.echo) {
    const std::string utf8 = Utf16ToUtf8(text);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
  }
}

// Takes the next answer; false (cancel) when none is left.
bool NextAnswer(const char16_t *prompt, std::u16string *line) {
  Application &app = App();
  // The prompt is recorded even when no answer is left, so the record shows every question asked
  // here.
  app.prompts.push_back(prompt ? prompt : u"");
  if (app.answers.empty()) {
    app.promptCancelled = true;
    // Only the first prompt that found the queue empty is kept; later ones usually follow from it.
    if (!app.ranOut) app.ranOutPrompt = prompt ? prompt : u"";
    app.ranOut = true;
    return false;
  }
  *line = std::move(app.answers.front());
  app.answers.pop_front();
  // Esc is noted here but the line is still delivered; TakeAnswer turns it into a cancel for the
  // host's own prompts.
  if (vdTrimmed(*line) == u"*CANCEL*") app.cancelAnswered = true;
  return true;
}

// Takes the next answer as the host's own prompts read it: kVdRtCan when none is left or it is Esc
// ("*CANCEL*", which is never a text, a number or a file name), else kVdRtNorm with the line as given.
int32_t TakeAnswer(const char16_t *prompt, std::u16string *line) {
  if (!NextAnswer(prompt, line)) return kVdRtCan;
  if (vdTrimmed(*line) == u"*CANCEL*") {
    // Running out of answers has already set this in NextAnswer, so both ways of cancelling mark
    // the running command.
    App().promptCancelled = true;
    return kVdRtCan;
  }
  return kVdRtNorm;
}

// Tells the binary drawing format by its first four bytes, whatever the file's extension. A
// missing or shorter file gives false, and vdDocOpen then hands the path to dxfIn, whose status
// reports the result.
bool IsDrawingFileOnDisk(const std::u16string &path) {
  FILE *f = std::fopen(Utf16ToUtf8(path).c_str(), "rb");
  if (!f) return false;
  char magic[4] = {};
  const size_t n = std::fread(magic, 1, 4, f);
  std::fclose(f);
  return n == 4 && std::memcmp(magic, "VDWG", 4) == 0;
}

}  // namespace

std::u16string vdTrimmed(const std::u16string &text) {
  size_t b = 0, e = text.size();
  while (b < e && WCharIsSpace(text[b])) ++b;
  while (e > b && WCharIsSpace(text[e - 1])) --e;
  // A text of spaces only leaves both ends at the same index and gives an empty text; otherwise
  // inner spaces stay, so " a b " gives "a b".
  return text.substr(b, e - b);
}

// ---- editor reactors ------------------------------------------------------------------------------------

VdEditorReactor::~VdEditorReactor() { App().editor.removeReactor(this); }
// The events do nothing by default, so a reactor overrides just the ones it needs.
void VdEditorReactor::commandWillStart(const char16_t *) {}
void VdEditorReactor::commandEnded(const char16_t *) {}
void VdEditorReactor::commandCancelled(const char16_t *) {}
void VdEditorReactor::commandFailed(const char16_t *) {}
void VdEditorReactor::beginQuit() {}
void VdEditorReactor::quitWillStart() {}
void VdEditorReactor::beginDwgOpen(const char16_t *) {}
void VdEditorReactor::endDwgOpen(const char16_t *, VdDbDatabase *) {}
void VdEditorReactor::dwgFileOpened(VdDbDatabase *, const char16_t *) {}
void VdEditorReactor::databaseToBeDestroyed(VdDbDatabase *) {}
void VdEditorReactor::saveComplete(VdDbDatabase *, const char16_t *) {}

// The list holds plain pointers and owns nothing; a reactor's destructor takes it off the list. A
// second entry is refused so that one event reaches a reactor once.
VdStatus VdEditor::addReactor(VdEditorReactor *reactor) {
  if (!reactor) return Vd_eInvalidInput;
  if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) return Vd_eDuplicateKey;
  reactors_.push_back(reactor);
  return Vd_eOk;
}

// Vd_eKeyNotFound is a normal result here: the destructor calls this also for a reactor that was
// never added or was already removed.
VdStatus VdEditor::removeReactor(VdEditorReactor *reactor) {
  auto it = std::find(reactors_.begin(), reactors_.end(), reactor);
  if (it == reactors_.end()) return Vd_eKeyNotFound;
  reactors_.erase(it);
  return Vd_eOk;
}

void VdEditor::notify(const std::function<void(VdEditorReactor *)> &notify) {
  // A callback may add or remove reactors, which would invalidate iterators over the live list, so
  // the loop walks a copy. Each entry is looked up in the live list again before its call: if the
  // first reactor deletes the second, the second is skipped. One added during the event waits for
  // the next.
  const std::vector<VdEditorReactor *> reactors = reactors_;
  for (VdEditorReactor *reactor : reactors)
    if (std::find(reactors_.begin(), reactors_.end(), reactor) != reactors_.end()) notify(reactor);
}

VdEditor *vdrxSysRegistryEditor(const char16_t *name) {
  return name && WStrCmp(name, u"VdEditor") == 0 ? &App().editor : nullptr;
}

// ---- documents -------------------------------------------------------------------------------------------

VdStatus vdDocNew() {
  // The old document goes first, so its reactors hear databaseToBeDestroyed while it is still the
  // open document.
  vdDocClose();
  Application &app = App();
  app.document = std::make_unique<VdDbDatabase>(true);
  app.documentFile.clear();
  vdbSetWorkingDatabase(app.document.get());
  return Vd_eOk;
}

VdStatus vdDocOpen(const char16_t *path) {
  if (!path || !*path) return Vd_eInvalidInput;
  // The path may point into documentFile, which vdDocClose clears, so a copy is used from here on.
  const std::u16string file = path;
  App().editor.notify([&](VdEditorReactor *r) { r->beginDwgOpen(file.c_str()); });
  // The file is read into a separate database while the current document stays open, so a failed
  // read costs the user nothing. Reactors have then heard beginDwgOpen without a matching
  // endDwgOpen.
  auto db = std::make_unique<VdDbDatabase>(false);
  const VdStatus s = IsDrawingFileOnDisk(file) ? db->readDwgFile(file.c_str()) : db->dxfIn(file.c_str());
  if (s != Vd_eOk) {
    // The current document stays the working database.
    vdbSetWorkingDatabase(App().document.get());
    return s;
  }
  vdDocClose();
  Application &app = App();
  app.document = std::move(db);
  app.documentFile = file;
  // The new document is made the working database before the reactors are told, so that their
  // callbacks find it in place.
  vdbSetWorkingDatabase(app.document.get());
  VdDbDatabase *opened = app.document.get();
  app.editor.notify([&](VdEditorReactor *r) { r->endDwgOpen(file.c_str(), opened); });
  app.editor.notify([&](VdEditorReactor *r) { r->dwgFileOpened(opened, file.c_str()); });
  return Vd_eOk;
}

VdStatus vdDocSaveAs(const char16_t *path) {
  VdDbDatabase *db = App().document.get();
  if (!db) return Vd_eNotApplicable;
  if (!path || !*path) return Vd_eInvalidInput;
  // Copied because the path may point into documentFile, which is assigned below.
  const std::u16string file = path;
  const VdStatus s = db->saveAs(file.c_str());
  if (s == Vd_eOk) {
    // The document takes the new name only after a successful save; after a failure the old name
    // stays and no reactor is called.
    App().documentFile = file;
    App().editor.notify([&](VdEditorReactor *r) { r->saveComplete(db, file.c_str()); });
  }
  return s;
}

// The order matters: reactors are told while the database still exists, then the working pointer
// is dropped, and only then is the database destroyed. Without a document no reactor is called.
void vdDocClose() {
  Application &app = App();
  if (VdDbDatabase *db = app.document.get())
    app.editor.notify([db](VdEditorReactor *r) { r->databaseToBeDestroyed(db); });
  // Another database set as the working one is left in place; only a pointer to this document
  // would dangle.
  if (vdbWorkingDatabase() == app.document.get()) vdbSetWorkingDatabase(nullptr);
  app.document.reset();
  app.documentFile.clear();
}

VdStatus vdDocUndo() {
  VdDbDatabase *db = App().document.get();
  return db ? db->undoLastCommand() : Vd_eNotApplicable;
}

VdStatus vdDocRedo() {
  VdDbDatabase *db = App().document.get();
  return db ? db->redoLastUndo() : Vd_eNotApplicable;
}

void vdedQuit() {
  // Two rounds: each reactor gets beginQuit before the first one gets quitWillStart. Nothing is
  // closed and the process does not end here.
  App().editor.notify([](VdEditorReactor *r) { r->beginQuit(); });
  App().editor.notify([](VdEditorReactor *r) { r->quitWillStart(); });
}

// Null when no document is open. The Application object keeps ownership, so the pointer ends with
// vdDocClose.
VdDbDatabase *vdDocDatabase() { return App().document.get(); }
const std::u16string &vdDocFileName() { return App().documentFile; }

// ---- identity -------------------------------------------------------------------------------------------

const std::u16string &vdHostExecutableName() { return App().executable; }
// A null name is stored as empty text, as in the other setters of this group.
void vdSetHostExecutableName(const char16_t *name) { App().executable = name ? name : u""; }
// The pointer refers to the stored text and is good only until the key is set again.
const char16_t *vdrxObjectVDXRegistryKey() { return App().registryKey.c_str(); }
void vdSetObjectVDXRegistryKey(const char16_t *key) { App().registryKey = key ? key : u""; }
const char16_t *vdProductKey() { return App().productKey.c_str(); }
void vdSetProductKey(const char16_t *key) { App().productKey = key ? key : u""; }
void vdSetCivilEdition(bool civil) { App().productKey = civil ? kCivilProductKey : kPlainProductKey; }
std::u16string vdHostExecutablePath() {
  const std::u16string &name = App().executable;
  // A name that already contains a folder is returned unchanged; a bare name is placed in the
  // folder of the running program.
  if (name.find_first_of(u"\\/") != std::u16string::npos) return name;
  char16_t program[1024];
  GetModuleFileNameW(nullptr, program, 1024);
  std::u16string folder = program;
  // Keeps the last separator: "C:\bin\test.exe" becomes "C:\bin\". Without a separator, npos + 1
  // wraps to 0 and the whole text is erased.
  folder.erase(folder.find_last_of(u"\\/") + 1);
  return folder + name;
}
const std::u16string &vdHostCommandLine() { return App().commandLine; }
void vdSetHostCommandLine(const char16_t *commandLine) { App().commandLine = commandLine ? commandLine : u""; }

// ---- command line -------------------------------------------------------------------------------------

int32_t vdutPrintf(const char16_t *format, ...) {
  if (!format) return 0;
  char16_t buffer[4096];
  va_list args;
  va_start(args, format);
  // The size is passed in characters, not bytes: dividing by the element size gives 4096.
  const int n = WFormatV(buffer, sizeof buffer / sizeof buffer[0], format, args);
  va_end(args);
  Print(buffer);
  return n;
}

// The text is not a format string, so a percent sign prints as it stands.
void vdCommandLineText(const char16_t *text) {
  if (text) Print(text);
}

const std::u16string &vdCommandLineRecord() { return App().printed; }
void vdClearCommandLineRecord() { App().printed.clear(); }
void vdSetCommandLineEcho(bool echo) { App().echo = echo; }

// ---- host variables ----------------------------------------------------------------------------------------

namespace {
// The header values of the working drawing a host variable names: ortho mode, the angle base (radians)
// and the angle direction (1 clockwise).
enum class HeaderVariable { kNone, kOrtho, kAngleBase, kAngleDirection };
// These names are tested before the variable table, and without case. A null name gives kNone and
// then fails in FindVariable.
HeaderVariable HeaderVariableOf(const char16_t *name) {
  if (!name) return HeaderVariable::kNone;
  if (WStrICmp(name, u"ORTHOMODE") == 0) return HeaderVariable::kOrtho;
  if (WStrICmp(name, u"ANGBASE") == 0) return HeaderVariable::kAngleBase;
  if (WStrICmp(name, u"ANGDIR") == 0) return HeaderVariable::kAngleDirection;
  return HeaderVariable::kNone;
}
}  // namespace

VdStatus vdGetHostVariable(const char16_t *name, VdHostVariable *value) {
  if (const HeaderVariable header = HeaderVariableOf(name); header != HeaderVariable::kNone) {
    // The values are read from the working drawing on each call, so they change with the drawing.
    // Without a working database the names count as unknown.
    VdDbDatabase *database = vdbWorkingDatabase();
    if (!database) return Vd_eKeyNotFound;
    VdHostVariable v{VdHostVariableType::kInteger, 0.0, 0, {}, {}};
    if (header == HeaderVariable::kOrtho) v.integer = database->orthomode() ? 1 : 0;
    else if (header == HeaderVariable::kAngleDirection) v.integer = database->angdir() ? 1 : 0;
    else v = VdHostVariable{VdHostVariableType::kReal, database->angbase(), 0, {}, {}};
    if (value) *value = v;
    return Vd_eOk;
  }
  NamedVariable *v = FindVariable(name);
  if (!v) return Vd_eKeyNotFound;
  // The target may be null, which lets a caller ask only whether the variable exists.
  if (value) *value = v->value;
  return Vd_eOk;
}

VdStatus vdSetHostVariable(const char16_t *name, const VdHostVariable &value) {
  if (const HeaderVariable header = HeaderVariableOf(name); header != HeaderVariable::kNone) {
    VdDbDatabase *database = vdbWorkingDatabase();
    if (!database) return Vd_eKeyNotFound;
    // The angle base is the only real one of the three; the other two take integers.
    const bool real = header == HeaderVariable::kAngleBase;
    if (value.type != (real ? VdHostVariableType::kReal : VdHostVariableType::kInteger)) return Vd_eInvalidInput;
    // Any nonzero integer switches the mode on, so setting 5 reads back as 1.
    if (header == HeaderVariable::kOrtho) database->setOrthomode(value.integer != 0);
    else if (header == HeaderVariable::kAngleDirection) database->setAngdir(value.integer != 0);
    else database->setAngbase(value.real);
    // The record gets the name in capitals, however the caller spelled it.
    VariableWrites().push_back(header == HeaderVariable::kOrtho ? u"ORTHOMODE" : real ? u"ANGBASE" : u"ANGDIR");
    return Vd_eOk;
  }
  NamedVariable *v = FindVariable(name);
  if (!v) return Vd_eKeyNotFound;
  // A variable never changes its type: an integer for VIEWSIZE is refused, not converted.
  if (value.type != v->value.type) return Vd_eInvalidInput;
  // The view's height: the pick box and the pixels per unit are divided by it.
  if (WStrICmp(v->name, u"VIEWSIZE") == 0 && !(value.real > 0.0 && std::isfinite(value.real)))
    return Vd_eInvalidInput;
  v->value = value;
  VariableWrites().push_back(v->name);
  return Vd_eOk;
}

// Puts the table back to its defaults without recording writes. The three header variables stay as
// they are, because they are part of the drawing.
void vdResetHostVariables() {
  NamedVariable *vars = Variables();
  for (int i = 0; i < kVariableCount; ++i) vars[i].value = kDefaultVariables[i].value;
  VariableWrites().clear();
}

const std::vector<std::u16string> &vdHostVariableWriteRecord() { return VariableWrites(); }

// ---- prompts -------------------------------------------------------------------------------------------------

std::deque<std::u16string> &vdPromptAnswers() { return App().answers; }
const std::vector<std::u16string> &vdPromptRecord() { return App().prompts; }
void vdClearPromptRecord() { App().prompts.clear(); }

// Forgets only what the prompts met. Waiting answers, the prompt record and promptCancelled of the
// running command are left alone.
void vdResetPromptOutcome() {
  App().cancelAnswered = App().ranOut = App().refused = false;
  App().ranOutPrompt.clear();
  App().refusedAnswer.clear();
  App().unansweredDialog.clear();
  App().unansweredChoice.clear();
  App().choiceNextLine.clear();
  App().choiceAtEnd = false;
}

// The values are listed by position, so their order must match the members of VdPromptOutcome.
// vdRestorePromptOutcome is the counterpart, and a new outcome field has to be added to both and
// to vdResetPromptOutcome.
void vdSavePromptOutcome(VdPromptOutcome *outcome) {
  const Application &app = App();
  *outcome = VdPromptOutcome{app.cancelAnswered, app.ranOut, app.refused, app.ranOutPrompt, app.refusedAnswer,
                             app.unansweredDialog, app.unansweredChoice, app.choiceNextLine, app.choiceAtEnd};
}

void vdRestorePromptOutcome(const VdPromptOutcome &outcome) {
  Application &app = App();
  app.cancelAnswered = outcome.cancelAnswered;
  app.ranOut = outcome.ranOut;
  app.refused = outcome.refused;
  app.ranOutPrompt = outcome.ranOutPrompt;
  app.refusedAnswer = outcome.refusedAnswer;
  app.unansweredDialog = outcome.unansweredDialog;
  app.unansweredChoice = outcome.unansweredChoice;
  app.choiceNextLine = outcome.choiceNextLine;
  app.choiceAtEnd = outcome.choiceAtEnd;
}

void vdNoteDialogUnanswered(const char16_t *name) {
  Application &app = App();
  // Only the first name is kept, and an empty one is ignored because empty means that nothing was
  // noted.
  if (name && *name && app.unansweredDialog.empty()) app.unansweredDialog = name;
}

void vdNoteChoiceUnanswered(const char16_t *name, bool atEnd, const std::u16string &nextLine) {
  Application &app = App();
  // The three choice fields are set together once, so the name, the end flag and the next line
  // always describe the same dialog.
  if (!name || !*name || !app.unansweredChoice.empty()) return;
  app.unansweredChoice = name;
  app.choiceAtEnd = atEnd;
  app.choiceNextLine = atEnd ? std::u16string() : nextLine;
}

// The targets are filled even when the result is false, then with empty values. Each of them may
// be null.
bool vdPromptChoiceUnanswered(std::u16string *name, bool *atEnd, std::u16string *nextLine) {
  const Application &app = App();
  if (name) *name = app.unansweredChoice;
  if (atEnd) *atEnd = app.choiceAtEnd;
  if (nextLine) *nextLine = app.choiceNextLine;
  return !app.unansweredChoice.empty();
}

bool vdPromptDialogUnanswered(std::u16string *name) {
  if (name) *name = App().unansweredDialog;
  return !App().unansweredDialog.empty();
}

// Keeps the first refused answer. The separate flag is needed because the refused answer may be an
// empty line.
void vdRefuseAnswer(const std::u16string &answer) {
  Application &app = App();
  if (!app.refused) app.refusedAnswer = answer;
  app.refused = true;
}

bool vdPromptAnswerRefused(std::u16string *answer) {
  if (answer) *answer = App().refusedAnswer;
  return App().refused;
}

bool vdPromptCancelAnswered() { return App().cancelAnswered; }

bool vdPromptRanOut(std::u16string *prompt) {
  if (prompt) *prompt = App().ranOutPrompt;
  return App().ranOut;
}

bool vdParseReal(const std::u16string &text, double *value) {
  const std::u16string t = vdTrimmed(text);
  // Longer texts are refused before anything is converted.
  if (t.empty() || t.size() > 64) return false;
  std::string ascii;
  for (char16_t c : t) {
    // The character check keeps out forms that strtod would accept, such as "inf", "nan" and
    // "0x10".
    if (!(WCharIsDigit(c) || c == u'.' || c == u'-' || c == u'+' || c == u'e' || c == u'E')) return false;
    ascii += char(c);
  }
  // strtod reads the C locale's decimal point, which the process never changes; the characters above
  // leave nothing for a locale to decide.
  char *end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old value must not
  // remain.
  errno = 0;
  const double v = std::strtod(ascii.c_str(), &end);
  // The whole text must be a number: "1e" stops after the 1 and fails, and 1e999 fails as out of
  // range. The target is left unchanged on a failure.
  if (end != ascii.c_str() + ascii.size() || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// The line is passed on with its blanks, and an empty line is a valid answer.
int32_t vdGetString(const char16_t *prompt, std::u16string *answer) {
  std::u16string line;
  if (TakeAnswer(prompt, &line) != kVdRtNorm) return kVdRtCan;
  if (answer) *answer = line;
  return kVdRtNorm;
}

int32_t vdGetKeyword(const char16_t *prompt, const char16_t *keywords, std::u16string *answer) {
  std::u16string line;
  if (TakeAnswer(prompt, &line) != kVdRtNorm) return kVdRtCan;
  line = vdTrimmed(line);
  const std::u16string list = keywords ? keywords : u"";
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(u' ', pos);
    if (end == std::u16string::npos) end = list.size();
    // Words are compared whole and without case, and the answer gets the list's spelling: with
    // "Yes No" and "no", the first word ends at 3, the second starts at 4, and "No" is returned.
    const std::u16string keyword = list.substr(pos, end - pos);
    if (!keyword.empty() && WStrICmp(keyword.c_str(), line.c_str()) == 0) {
      if (answer) *answer = keyword;
      return kVdRtNorm;
    }
    pos = end + 1;
  }
  // An empty line also ends here, since empty words in the list are skipped and match nothing.
  vdRefuseAnswer(line);
  return kVdRtError;
}

int32_t vdGetReal(const char16_t *prompt, double *answer) {
  std::u16string line;
  if (TakeAnswer(prompt, &line) != kVdRtNorm) return kVdRtCan;
  double v = 0.0;
  if (!vdParseReal(line, &v)) {
    // The refused line is noted so that whoever supplied the answers can tell a bad answer from a
    // cancel.
    vdRefuseAnswer(line);
    return kVdRtError;
  }
  if (answer) *answer = v;
  return kVdRtNorm;
}

namespace {

// "x,y" or "x,y,z" as a point; false for anything else.
bool ParsePointText(const std::u16string &line, VdGePoint3d *answer) {
  double c[3] = {0.0, 0.0, 0.0};
  int n = 0;
  size_t pos = 0;
  while (n < 3) {
    const size_t comma = line.find(u',', pos);
    const std::u16string part = line.substr(pos, comma == std::u16string::npos ? std::u16string::npos : comma - pos);
    // An empty part is not a number, so "1,2," fails at its third part.
    if (!vdParseReal(part, &c[n])) return false;
    ++n;
    if (comma == std::u16string::npos) break;
    pos = comma + 1;
    // With "1,2,3,4" the comma after the third number is found when n is already 3. Without this
    // check the loop would end and the 4 would be ignored.
    if (n == 3) return false;  // a fourth coordinate
  }
  // A single number is not a point. With two numbers, z keeps its initial 0.
  if (n < 2) return false;
  if (answer) *answer = VdGePoint3d(c[0], c[1], c[2]);
  return true;
}

}  // namespace

int32_t vdGetPoint(const char16_t *prompt, VdGePoint3d *answer) {
  std::u16string line;
  if (TakeAnswer(prompt, &line) != kVdRtNorm) return kVdRtCan;
  // This form takes no keywords, unlike vdedGetPoint, so any other text is refused.
  if (ParsePointText(line, answer)) return kVdRtNorm;
  vdRefuseAnswer(line);
  return kVdRtError;
}

// ---- command stack ----------------------------------------------------------------------------------------------

namespace {

// Spaces are refused in names; an empty or null name is refused too.
bool IsCommandName(const char16_t *name) {
  if (!name || !*name) return false;
  for (const char16_t *p = name; *p; ++p)
    if (WCharIsSpace(*p)) return false;
  return true;
}

}  // namespace

VdStatus VdEdCommandStack::addCommand(const char16_t *group, const char16_t *globalName, const char16_t *localName,
                                      int32_t flags, VdCommandHandler handler) {
  if (!group || !IsCommandName(globalName) || !handler) return Vd_eInvalidInput;
  if (localName && *localName && !IsCommandName(localName)) return Vd_eInvalidInput;
  // The pair of group and global name must be unique, without case. The same global name may exist
  // in two groups; lookupCmd then finds the one added last.
  for (const VdCommand &c : commands_)
    if (WStrICmp(c.group.c_str(), group) == 0 && WStrICmp(c.globalName.c_str(), globalName) == 0)
      return Vd_eDuplicateKey;
  // A missing local name falls back to the global name, so each command has both.
  commands_.push_back(VdCommand{group, globalName, localName && *localName ? localName : globalName, flags,
                                std::move(handler), App().commandOwner});
  return Vd_eOk;
}

VdStatus VdEdCommandStack::removeCmd(const char16_t *group, const char16_t *globalName) {
  if (!group || !globalName) return Vd_eInvalidInput;
  for (auto it = commands_.begin(); it != commands_.end(); ++it)
    if (WStrICmp(it->group.c_str(), group) == 0 && WStrICmp(it->globalName.c_str(), globalName) == 0) {
      // Erasing invalidates the iterator, so the function returns at once; addCommand's check
      // means that there is no second match.
      commands_.erase(it);
      return Vd_eOk;
    }
  return Vd_eKeyNotFound;
}

VdStatus VdEdCommandStack::removeGroup(const char16_t *group) {
  if (!group) return Vd_eInvalidInput;
  const size_t before = commands_.size();
  std::erase_if(commands_, [group](const VdCommand &c) { return WStrICmp(c.group.c_str(), group) == 0; });
  // An unchanged size means that no command had this group.
  return commands_.size() == before ? Vd_eKeyNotFound : Vd_eOk;
}

const VdCommand *VdEdCommandStack::lookupCmd(const char16_t *name) const {
  if (!name || !*name) return nullptr;
  // A leading underscore asks for the global name only: "_LINE" cannot match a command through its
  // local name.
  const bool global = name[0] == u'_';
  const char16_t *bare = global ? name + 1 : name;
  // Searching from the end lets a later command hide an earlier one of the same name. The pointer
  // returned refers into the stack and ends when the stack changes, so callers copy the command
  // before running it.
  for (auto it = commands_.rbegin(); it != commands_.rend(); ++it) {
    if (WStrICmp(it->globalName.c_str(), bare) == 0) return &*it;
    if (!global && WStrICmp(it->localName.c_str(), bare) == 0) return &*it;
  }
  return nullptr;
}

VdEdCommandStack *vdedRegCmds() { return &App().commands; }
void vdSetCommandOwner(const std::u16string &module) { App().commandOwner = module; }
// ---- running commands, commands run from inside commands, queued expressions ------------------------------

namespace {

// The undo step of the working database around a command, unless one is open already (a nested
// command belongs to the step of the command around it). Ended only while that database still exists.
class CommandUndoStep {
 public:
  CommandUndoStep() {
    VdDbDatabase *db = vdbWorkingDatabase();
    // If a step is already open, serial_ stays 0 and the destructor leaves that step to its owner.
    if (db && !db->inCommand()) {
      db->startCommand();
      serial_ = db->serial();
    }
  }
  ~CommandUndoStep() {
    // The database is looked up by serial instead of through a kept pointer, because the command
    // may have closed the document.
    if (VdDbDatabase *db = serial_ ? VdDbDatabase::fromSerial(serial_) : nullptr) db->endCommand();
  }
  CommandUndoStep(const CommandUndoStep &) = delete;
  CommandUndoStep &operator=(const CommandUndoStep &) = delete;

 private:
  uint64_t serial_ = 0;
};

}  // namespace

VdStatus vdedRunCommand(const VdCommand &command) {
  Application &app = App();
  // The host names a command to its reactors by its global name in capitals.
  std::u16string name = command.globalName;
  for (char16_t &c : name) c = WCharToUpper(c);
  const VdCommandHandler handler = command.handler;  // the stack may change while it runs
  // Each command counts its own cancelled prompts; the outer command's flag is put back on every
  // way out, so a cancel in a nested command does not mark the outer one.
  const bool outerCancelled = app.promptCancelled;
  app.promptCancelled = false;
  // Reactors are told before the undo step opens, so it does not yet cover what they do here.
  app.editor.notify([&](VdEditorReactor *r) { r->commandWillStart(name.c_str()); });
  VdStatus status = Vd_eOk;
  {
    CommandUndoStep step;
    app.running.push_back(command.globalName);
    try {
      status = handler();
    } catch (...) {
      app.running.pop_back();
      app.promptCancelled = outerCancelled;
      app.editor.notify([&](VdEditorReactor *r) { r->commandFailed(name.c_str()); });
      throw;
    }
    // The step closes at the end of this block, so the reactors below hear the result after the
    // undo step has ended.
    app.running.pop_back();
  }
  const bool cancelled = app.promptCancelled;
  app.promptCancelled = outerCancelled;
  // The status decides first: a command that met a cancelled prompt but still returned Vd_eOk has
  // ended normally. The cancel flag only separates cancelled from failed.
  if (status == Vd_eOk) app.editor.notify([&](VdEditorReactor *r) { r->commandEnded(name.c_str()); });
  else if (cancelled) app.editor.notify([&](VdEditorReactor *r) { r->commandCancelled(name.c_str()); });
  else app.editor.notify([&](VdEditorReactor *r) { r->commandFailed(name.c_str()); });
  return status;
}

// The innermost command is the one reported, and an empty text means that none is running.
std::u16string vdRunningCommandName() { return App().running.empty() ? std::u16string() : App().running.back(); }

int32_t vdedCommandS(const std::vector<std::u16string> &arguments) {
  Application &app = App();
  // Recorded before any check, so calls that fail or have no arguments are in the record and reach
  // the hook as well.
  app.commandSCalls.push_back(arguments);
  if (app.commandSHook) app.commandSHook(arguments);
  if (arguments.empty()) return kVdRtError;
  int32_t builtIn = kVdRtError;
  // The menu code gets the first chance; registered commands are looked up only when it does not
  // take the call.
  if (vdMenuBuiltInCommand(arguments, &builtIn)) return builtIn;
  const VdCommand *command = app.commands.lookupCmd(arguments[0].c_str());
  if (!command) return kVdRtError;
  // vdedRunCommand works on a reference that it still reads after calling reactors, so this copy
  // must live through the whole call.
  const VdCommand run = *command;  // the stack may change while it runs
  std::deque<std::u16string> waiting;
  waiting.swap(app.answers);
  // The first argument names the command and the rest answer its prompts: {"MOVE", "0,0", "5,5"}
  // leaves two answers. The outer command's answers wait in the other queue, where the inner one
  // cannot use them.
  app.answers.assign(arguments.begin() + 1, arguments.end());
  // What the inner command's prompts meet belongs to its arguments, which its caller checks: the
  // outer command's outcome (its script answers) stays as it was.
  VdPromptOutcome outer;
  vdSavePromptOutcome(&outer);
  VdStatus status = Vd_eOk;
  try {
    status = vdedRunCommand(run);
  } catch (...) {
    // The waiting answers must come back on an exception too, or the outer command would go on
    // with the inner one's leftovers.
    app.answers.swap(waiting);
    vdRestorePromptOutcome(outer);
    throw;
  }
  // Arguments that the inner command did not ask for go away with the local queue.
  app.answers.swap(waiting);
  vdRestorePromptOutcome(outer);
  return status == Vd_eOk ? kVdRtNorm : kVdRtError;
}
const std::vector<std::vector<std::u16string>> &vdCommandSRecord() { return App().commandSCalls; }
void vdClearCommandSRecord() { App().commandSCalls.clear(); }
void vdSetCommandSHook(std::function<void(const std::vector<std::u16string> &)> hook) {
  App().commandSHook = std::move(hook);
}
// Nothing runs here; the expression waits for vdRunIdle, and a null one is ignored.
void vdQueueExpression(const char16_t *expression) {
  if (!expression) return;
  App().idleQueue.push_back(expression);
  App().queuedRecord.push_back(expression);
}
const std::vector<std::u16string> &vdQueuedExpressionRecord() { return App().queuedRecord; }
void vdClearQueuedExpressionRecord() { App().queuedRecord.clear(); }
void vdRunIdle() {
  Application &app = App();
  // The queue is tested afresh each time, so an expression queued by a command that runs here is
  // still handled in the same call.
  while (!app.idleQueue.empty()) {
    const std::u16string expression = vdTrimmed(app.idleQueue.front());
    // Removed before it runs, so a command that calls vdRunIdle itself does not meet the same
    // expression again.
    app.idleQueue.pop_front();
    const std::u16string head = u"(command \"";
    const std::u16string tail = u"\")";
    const VdCommand *command = nullptr;
    // Only the form with one quoted name is understood. For (command "REGEN") the text has 17
    // characters, the head 10 and the tail 2, which leaves 5 for the name. The size test rules out
    // an empty name and an overlap of head and tail.
    if (expression.size() > head.size() + tail.size() && expression.compare(0, head.size(), head) == 0 &&
        expression.compare(expression.size() - tail.size(), tail.size(), tail) == 0)
      command = app.commands.lookupCmd(
          expression.substr(head.size(), expression.size() - head.size() - tail.size()).c_str());
    if (!command) {
      vdutPrintf(u"Cannot run the queued expression %ls.\n", expression.c_str());
      continue;
    }
    const VdCommand run = *command;
    // The status is not used: a failed command does not stop the rest of the queue. Its prompts
    // draw on the ordinary answers.
    vdedRunCommand(run);
  }
}

// ---- keyword, text and point input (the vded* forms) ------------------------------------------------------

namespace {

// Links separate calls: vdedInitGet leaves keywords for the next prompt, and a keyword prompt
// leaves its text for vdedGetInput.
struct InputState {
  std::u16string keywords;  // the list of the next prompt (vdedInitGet), used up by it
  std::u16string input;     // the text of the last keyword or arbitrary answer
};

InputState &Input() {
  static InputState state;
  return state;
}

// The list's form of the keyword that answer names, without case: "a&b" is named by "a" or by "b",
// any other keyword by itself. Empty when none does.
std::u16string MatchKeyword(const std::u16string &list, const std::u16string &answer) {
  size_t pos = 0;
  while (pos < list.size()) {
    size_t end = list.find(u' ', pos);
    if (end == std::u16string::npos) end = list.size();
    const std::u16string keyword = list.substr(pos, end - pos);
    pos = end + 1;
    if (keyword.empty()) continue;
    // A keyword with two names matches by either, but the whole form is returned: for "Yes&Y" the
    // answer "y" gives "Yes&Y", so callers must expect the ampersand.
    const size_t amp = keyword.find(u'&');
    if (amp == std::u16string::npos) {
      if (WStrICmp(keyword.c_str(), answer.c_str()) == 0) return keyword;
      continue;
    }
    const std::u16string a = keyword.substr(0, amp), b = keyword.substr(amp + 1);
    if (WStrICmp(a.c_str(), answer.c_str()) == 0 || WStrICmp(b.c_str(), answer.c_str()) == 0) return keyword;
  }
  return {};
}

// A null buffer or a size of zero means that the caller does not want the text.
void CopyOut(const std::u16string &text, char16_t *result, size_t chars) {
  if (result && chars > 0) WStrCpy(result, chars, text.c_str());
}

// The next answer line trimmed: kVdRtNorm, kVdRtNone for an empty line, kVdRtCan for "*CANCEL*" or no
// line left. The prompt's keyword list is taken (and used up) into *keywords.
int32_t NextInput(const char16_t *prompt, std::u16string *line, std::u16string *keywords) {
  *keywords = std::move(Input().keywords);
  // A string that was moved from has no specified content, so it is cleared to make sure that the
  // keywords serve one prompt only.
  Input().keywords.clear();
  if (TakeAnswer(prompt, line) != kVdRtNorm) return kVdRtCan;
  *line = vdTrimmed(*line);
  return line->empty() ? kVdRtNone : kVdRtNorm;
}

}  // namespace

// Each call replaces the list of the one before, and null empties it. The first argument is
// ignored.
void vdedInitGet(int32_t, const char16_t *keywords) { Input().keywords = keywords ? keywords : u""; }

int32_t vdedGetKword(const char16_t *prompt, char16_t *result, size_t chars) {
  // Emptied first, so that a cancel or an empty line does not leave old text in the caller's
  // buffer.
  CopyOut(u"", result, chars);
  std::u16string line, keywords;
  const int32_t status = NextInput(prompt, &line, &keywords);
  if (status != kVdRtNorm) return status;
  const std::u16string keyword = MatchKeyword(keywords, line);
  // An answer outside the list is not refused: it is passed on as typed, also with kVdRtNorm, and
  // the caller has to tell the two apart.
  Input().input = keyword.empty() ? line : keyword;
  CopyOut(Input().input, result, chars);
  return kVdRtNorm;
}

// Returns the last stored text and may be called repeatedly, since reading does not clear it.
int32_t vdedGetInput(char16_t *result, size_t chars) {
  CopyOut(Input().input, result, chars);
  return kVdRtNorm;
}

int32_t vdedGetString(int32_t allowBlanks, const char16_t *prompt, char16_t *result, size_t chars) {
  CopyOut(u"", result, chars);
  // A text prompt does not use keywords, but it still uses up the list so that the next prompt
  // does not inherit it.
  Input().keywords.clear();
  std::u16string line;
  if (TakeAnswer(prompt, &line) != kVdRtNorm) return kVdRtCan;
  // Without blanks the host ends the text at its first blank.
  if (!allowBlanks) line = line.substr(0, line.find(u' '));
  // With blanks not allowed, "AB CD" arrives here as "AB", and a line that starts with a blank as
  // empty text. A line without blanks is kept whole.
  CopyOut(line, result, chars);
  return kVdRtNorm;
}

// The base point is not used, so coordinates are not relative to it. The result is a point, a
// keyword, an empty line, a cancel or an error.
int32_t vdedGetPoint(const VdGePoint3d *, const char16_t *prompt, VdGePoint3d *point) {
  std::u16string line, keywords;
  const int32_t status = NextInput(prompt, &line, &keywords);
  if (status != kVdRtNorm) return status;
  // The point as typed, in user coordinates.
  if (ParsePointText(line, point)) return kVdRtNorm;
  if (keywords.empty()) {
    // The host says what it could not take before the command hears of it.
    vdutPrintf(u"\"%ls\" is not a point.\n", line.c_str());
    vdRefuseAnswer(line);
    return kVdRtError;
  }
  // With a keyword list set, any text that is not a point counts as keyword input and gives
  // kVdRtKword; the caller fetches it with vdedGetInput.
  return vdedKeywordAnswer(keywords, line);
}

// Hands the pending list to a caller that does its own prompting and uses it up, as NextInput
// does.
std::u16string vdedTakeKeywords() {
  std::u16string keywords = std::move(Input().keywords);
  Input().keywords.clear();
  return keywords;
}

int32_t vdedKeywordAnswer(const std::u16string &keywords, const std::u16string &line) {
  const std::u16string keyword = MatchKeyword(keywords, line);
  // The text is stored in the list's form, or as typed when no keyword matches; the result is
  // kVdRtKword in both cases.
  Input().input = keyword.empty() ? line : keyword;
  return kVdRtKword;
}

std::u16string vdMatchKeyword(const std::u16string &list, const std::u16string &answer) {
  return MatchKeyword(list, answer);
}
bool vdParsePointAnswer(const std::u16string &line, VdGePoint3d *point) { return ParsePointText(line, point); }
