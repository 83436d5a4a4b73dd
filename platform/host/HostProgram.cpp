/*
** The shared part of the stand-in host programs (see HostProgram.h). Messages name data (paths,
** command names) only as arguments of the program's own formats.
*/
#include "platform/host/HostProgram.h"

#include "platform/host/FileCheck.h"

#include "platform/geodrin/GdModel.h"
#include "platform/vendrak/VdDbDatabase.h"
#include "platform/vendrak/VdDbEntities.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdFiles.h"
#include "platform/vendrak/VdHostSession.h"
#include "platform/vendrak/VdMenus.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/vendrak/VdScript.h"
#include "platform/vendrak/VdSvg.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <cstdio>
#include <cstring>

namespace {

const char16_t *StatusText(VdStatus s) {
  switch (s) {
    case Vd_eFileAccess: return u"the file cannot be opened, read or written";
    case Vd_eBadDrawingFile: return u"the file is not a drawing of this kind, or its contents do not read";
    case Vd_eInvalidInput: return u"no file name was given";
    default: return u"the drawing could not be processed";
  }
}

VdDbDatabase *CurrentDrawing() {
  VdDbDatabase *db = vdDocDatabase();
  if (!db) vdutPrintf(u"No drawing is open.\n");
  return db;
}

// Asks for a file name; false (said) when the script has none left.
bool AskFileName(const char16_t *prompt, std::u16string *path) {
  if (vdGetString(prompt, path) != kVdRtNorm) {
    vdutPrintf(u"*Cancel*\n");
    return false;
  }
  return true;
}

VdStatus CommandNew() {
  vdDocNew();
  vdutPrintf(u"New drawing.\n");
  return Vd_eOk;
}

VdStatus CommandOpen() {
  std::u16string path;
  if (!AskFileName(u"Drawing to open: ", &path)) return Vd_eInvalidInput;
  const VdStatus s = vdDocOpen(path.c_str());
  if (s == Vd_eOk) vdutPrintf(u"Opened \"%ls\".\n", path.c_str());
  else vdutPrintf(u"Cannot open \"%ls\": %ls.\n", path.c_str(), StatusText(s));
  return s;
}

VdStatus SaveCommand(const char16_t *prompt, const char16_t *what, VdStatus (*save)(VdDbDatabase *, const char16_t *)) {
  VdDbDatabase *db = CurrentDrawing();
  if (!db) return Vd_eNotApplicable;
  std::u16string path;
  if (!AskFileName(prompt, &path)) return Vd_eInvalidInput;
  const VdStatus s = save(db, path.c_str());
  if (s == Vd_eOk) vdutPrintf(u"Wrote %ls \"%ls\".\n", what, path.c_str());
  else vdutPrintf(u"Cannot write %ls \"%ls\": %ls.\n", what, path.c_str(), StatusText(s));
  return s;
}

VdStatus CommandList() {
  VdDbDatabase *db = CurrentDrawing();
  if (!db) return Vd_eNotApplicable;
  VdDbBlockTableRecord *space = nullptr;
  if (vdbOpenObject(space, db->modelSpaceId(), VdOpenMode::kForRead) != Vd_eOk) {
    vdutPrintf(u"The drawing has no model space.\n");
    return Vd_eNotApplicable;
  }
  const std::vector<VdDbObjectId> ids = space->entities();
  space->close();
  // The block keeps the ids of erased objects (for undo); the drawing holds only the others.
  size_t held = 0;
  for (const VdDbObjectId &id : ids) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    entity->close();
    ++held;
  }
  // As the host does, the objects selected before the command (the pick-first set) are listed, else all.
  const std::vector<VdDbObjectId> listed = vdPickFirst().empty() ? ids : vdPickFirst();
  for (const VdDbObjectId &id : listed) {
    VdDbEntity *entity = nullptr;
    if (vdbOpenObject(entity, id, VdOpenMode::kForRead) != Vd_eOk) continue;
    vdCommandLineText(entity->list().c_str());
    entity->close();
  }
  vdutPrintf(u"%zu objects in model space.\n", held);
  return Vd_eOk;
}

// Adds entity to the model space of the open drawing; said and deleted when it cannot be added.
VdStatus AddToModelSpace(VdDbDatabase *db, VdDbEntity *entity, const char16_t *what) {
  entity->setDatabaseDefaults(db);
  VdDbBlockTableRecord *space = nullptr;
  VdStatus s = vdbOpenObject(space, db->modelSpaceId(), VdOpenMode::kForWrite);
  if (s == Vd_eOk) {
    VdDbObjectId id;
    s = space->appendVdDbEntity(id, entity);
    space->close();
  }
  if (s == Vd_eOk) {
    entity->close();
    vdutPrintf(u"%ls added.\n", what);
  } else {
    delete entity;
    vdutPrintf(u"Cannot add the %ls: %ls.\n", what, StatusText(s));
  }
  return s;
}

// Says an answer that command's prompt could not take, with the command and the prompt it was given
// to, as a script's reader needs to find its line: '"abc" is not a point (LINE: "From point").'. The
// answer is marked refused, so a script stops there.
void SayRefused(const std::u16string &answer, const std::u16string &what, const char16_t *command,
                const char16_t *prompt) {
  vdRefuseAnswer(answer);
  std::u16string name(prompt);
  while (!name.empty() && (name.back() == u' ' || name.back() == u':')) name.pop_back();
  vdutPrintf(u"\"%ls\" is not %ls (%ls: \"%ls\").\n", answer.c_str(), what.c_str(), command, name.c_str());
}

// Asks command's prompt for a point; false (said) when the answer is none or not a point.
bool AskPoint(const char16_t *command, const char16_t *prompt, VdGePoint3d *point) {
  const int32_t answer = vdGetPoint(prompt, point);
  if (answer == kVdRtNorm) return true;
  std::u16string refused;
  if (answer == kVdRtCan || !vdPromptAnswerRefused(&refused)) {
    vdutPrintf(u"*Cancel*\n");
    return false;
  }
  SayRefused(refused, u"a point", command, prompt);
  return false;
}

VdStatus CommandLine() {
  VdDbDatabase *db = CurrentDrawing();
  if (!db) return Vd_eNotApplicable;
  VdGePoint3d from, to;
  if (!AskPoint(u"LINE", u"From point: ", &from) || !AskPoint(u"LINE", u"To point: ", &to)) return Vd_eInvalidInput;
  return AddToModelSpace(db, new VdDbLine(from, to), u"Line");
}

VdStatus CommandCircle() {
  VdDbDatabase *db = CurrentDrawing();
  if (!db) return Vd_eNotApplicable;
  VdGePoint3d centre;
  if (!AskPoint(u"CIRCLE", u"Centre point: ", &centre)) return Vd_eInvalidInput;
  // Read as text: a number that is no radius (0, -5) is said as an answer that is no number is.
  std::u16string line;
  if (vdGetString(u"Radius: ", &line) != kVdRtNorm) {
    vdutPrintf(u"*Cancel*\n");
    return Vd_eInvalidInput;
  }
  double radius = 0.0;
  if (!vdParseReal(line, &radius) || !(radius > 0.0)) {
    SayRefused(vdTrimmed(line), u"a positive number", u"CIRCLE", u"Radius: ");
    return Vd_eInvalidInput;
  }
  return AddToModelSpace(db, new VdDbCircle(centre, radius), u"Circle");
}

// SETVAR: a host variable's name, then its value (a real, an integer, or a point "x,y[,z]").
// Asks for a host variable's name; false (said) when there is none or no such variable.
bool AskVariable(std::u16string *name, VdHostVariable *value) {
  if (!AskFileName(u"Variable name: ", name)) return false;
  *name = vdTrimmed(*name);
  if (vdGetHostVariable(name->c_str(), value) == Vd_eOk) return true;
  SayRefused(*name, u"a variable", u"SETVAR", u"Variable name: ");
  return false;
}

VdStatus CommandSetVar() {
  std::u16string name;
  VdHostVariable value;
  if (!AskVariable(&name, &value)) return Vd_eInvalidInput;
  // Read as text, so that an answer of the wrong kind and a value the variable refuses (a view size
  // that is not positive) are said the same way, with the answer given.
  std::u16string line;
  if (vdGetString(u"New value: ", &line) != kVdRtNorm) {
    vdutPrintf(u"*Cancel*\n");
    return Vd_eInvalidInput;
  }
  bool read = false;
  if (value.type == VdHostVariableType::kReal) {
    read = vdParseReal(line, &value.real);
  } else if (value.type == VdHostVariableType::kInteger) {
    double number = 0.0;
    read = vdParseReal(line, &number) && number == std::floor(number) && std::fabs(number) <= 2147483647.0;
    value.integer = int32_t(number);
  } else if (value.type == VdHostVariableType::kText) {
    value.text = line;
    read = true;
  } else {
    read = vdParsePointAnswer(line, &value.point);
  }
  if (!read || vdSetHostVariable(name.c_str(), value) != Vd_eOk) {
    SayRefused(vdTrimmed(line), u"a value for " + name, u"SETVAR", u"New value: ");
    return Vd_eInvalidInput;
  }
  return Vd_eOk;
}

// GETVAR: prints a host variable as "NAME = value".
VdStatus CommandGetVar() {
  std::u16string name;
  VdHostVariable value;
  if (!AskVariable(&name, &value)) return Vd_eInvalidInput;
  if (value.type == VdHostVariableType::kReal) vdutPrintf(u"%ls = %g\n", name.c_str(), value.real);
  else if (value.type == VdHostVariableType::kInteger) vdutPrintf(u"%ls = %i\n", name.c_str(), value.integer);
  else if (value.type == VdHostVariableType::kText) vdutPrintf(u"%ls = %ls\n", name.c_str(), value.text.c_str());
  else vdutPrintf(u"%ls = %g,%g,%g\n", name.c_str(), value.point.x, value.point.y, value.point.z);
  return Vd_eOk;
}

// "#last" or "#" and hex digits: a pick the host's handle reader takes (whether or not it names an object).
bool IsHandlePick(const std::u16string &pick) {
  if (pick.size() < 2 || pick[0] != u'#') return false;
  const std::u16string rest = pick.substr(1);
  if (WStrICmp(rest.c_str(), u"last") == 0) return true;
  return std::all_of(rest.begin(), rest.end(), [](char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
}

// SELECT: the next line's picks, separated by blanks (points "x,y", "#<hex handle>", "#last"), become the
// pick-first set; an empty line empties it. A point that finds nothing is said and left out; a handle
// that names no object, or a pick that does not read (said with the command and its prompt), is said and
// fails the command (the selection stays as it was).
VdStatus CommandSelect() {
  std::u16string line;
  if (vdGetString(u"Select objects: ", &line) != kVdRtNorm) {
    vdutPrintf(u"*Cancel*\n");
    return Vd_eInvalidInput;
  }
  std::vector<VdDbObjectId> picked;
  bool failed = false;
  size_t pos = 0;
  line = vdTrimmed(line);
  while (pos < line.size()) {
    size_t end = line.find(u' ', pos);
    if (end == std::u16string::npos) end = line.size();
    const std::u16string pick = line.substr(pos, end - pos);
    pos = end + 1;
    if (pick.empty()) continue;
    VdGePoint3d at;
    if (vdParsePointAnswer(pick, &at)) {
      const std::vector<VdDbObjectId> near = vdSelectAtPoint(VdGePoint3d(at.x, at.y, 0.0));
      if (near.empty()) vdutPrintf(u"Nothing found at %ls.\n", pick.c_str());
      else picked.push_back(near.front());
      continue;
    }
    if (!IsHandlePick(pick)) {
      SayRefused(pick, u"a point or an object handle", u"SELECT", u"Select objects: ");
      failed = true;
      continue;
    }
    // Handles as the host's pick reads them (it says a handle that names no object).
    vdPromptAnswers().push_front(pick);
    VdDbObjectId id;
    if (vdedEntSel(u"", &id, nullptr) == kVdRtNorm) picked.push_back(id);
    else failed = true;
  }
  if (failed) return Vd_eInvalidInput;
  vdSetGripped({});
  vdSetPickFirst(picked);
  return Vd_eOk;
}

// U and UNDO: the last command undone; REDO: the last command undone done again. Nothing left to undo
// or redo is said, and is no failure.
VdStatus CommandUndo() {
  if (!CurrentDrawing()) return Vd_eNotApplicable;
  if (vdDocUndo() != Vd_eOk) vdutPrintf(u"Everything has been undone.\n");
  return Vd_eOk;
}

VdStatus CommandRedo() {
  if (!CurrentDrawing()) return Vd_eNotApplicable;
  if (vdDocRedo() != Vd_eOk) vdutPrintf(u"Nothing to redo.\n");
  return Vd_eOk;
}

// MODULES: every loaded module with its command groups, the number of commands in each and how many
// carry each flag value.
VdStatus CommandModules() {
  for (const VdRxModule *module : vdrxLoadedModules()) {
    vdutPrintf(u"%ls\n", module->name.c_str());
    std::vector<std::u16string> groups;
    for (const VdCommand &c : vdedRegCmds()->commands())
      if (c.module == module->name && std::find(groups.begin(), groups.end(), c.group) == groups.end())
        groups.push_back(c.group);
    for (const std::u16string &group : groups) {
      std::map<int32_t, int32_t> byFlags;
      int32_t count = 0;
      for (const VdCommand &c : vdedRegCmds()->commands())
        if (c.module == module->name && c.group == group) {
          ++count;
          ++byFlags[c.flags];
        }
      vdutPrintf(u"  group %ls: %i commands\n", group.c_str(), count);
      for (const auto &[flags, n] : byFlags) vdutPrintf(u"    flags %i: %i commands\n", flags, n);
    }
  }
  return Vd_eOk;
}

// MENUS: every loaded menu group with the file it came from, and the ribbon's active tab.
VdStatus CommandMenus() {
  for (const std::u16string &group : vdLoadedMenuGroups())
    vdutPrintf(u"menu group %ls loaded from %ls\n", group.c_str(), vdMenuGroupFile(group.c_str()).c_str());
  const VdRibbonControl *ribbon = vdComponentManagerRibbon();
  if (ribbon && ribbon->ActiveTab()) vdutPrintf(u"ribbon tab %ls active\n", ribbon->ActiveTab()->id.c_str());
  return Vd_eOk;
}

// APPLOAD: the next line names a module of the module folder, which is loaded with its initialisation
// message (a refusal is reported by the loader). A name with a folder, a drive or a parent reference is
// refused: scripts load only what is installed beside the host.
VdStatus CommandAppLoad() {
  std::u16string name;
  if (!AskFileName(u"Module to load: ", &name)) return Vd_eInvalidInput;
  name = vdTrimmed(name);
  if (name.empty() || name.find_first_of(u"/\\:") != std::u16string::npos || name.find(u"..") != std::u16string::npos) {
    vdutPrintf(u"APPLOAD loads modules of the module folder only, by file name: \"%ls\".\n", name.c_str());
    return Vd_eInvalidInput;
  }
  if (vdrxFindModule(name.c_str())) {
    vdutPrintf(u"%ls is already loaded.\n", name.c_str());
    return Vd_eOk;
  }
  if (!vdrxLoadModule(name.c_str())) return Vd_eNotApplicable;
  vdutPrintf(u"%ls loaded.\n", name.c_str());
  return Vd_eOk;
}

}  // namespace

bool ParseHostOptions(int argc, char **argv, const char *program, const char16_t *defaultHostName, bool allowLibrary,
                      HostProgramOptions *options) {
  std::u16string commandLine = Utf8ToUtf16(program);
  for (int i = 1; i < argc; ++i) {
    commandLine += u" " + Utf8ToUtf16(argv[i]);
    if (std::strcmp(argv[i], "--civil") == 0) {
      options->civil = true;
      continue;
    }
    std::string *value = nullptr;
    if (std::strcmp(argv[i], "--modules") == 0) value = &options->modules;
    else if (std::strcmp(argv[i], "--cmdline") == 0) value = &options->cmdline;
    else if (std::strcmp(argv[i], "--script") == 0) value = &options->script;
    else if (std::strcmp(argv[i], "--host-name") == 0) value = &options->hostName;
    else if (allowLibrary && std::strcmp(argv[i], "--library") == 0) value = &options->library;
    else if (allowLibrary && std::strcmp(argv[i], "--dxf") == 0) value = &options->dxf;
    if (!value || i + 1 >= argc) {
      std::fprintf(stderr,
                   "usage: %s [--modules FOLDER] [--script FILE] [--host-name NAME] [--cmdline TEXT] [--civil]%s\n",
                   program,
                   allowLibrary ? " [--library FILE] [--dxf FILE]" : "");
      return false;
    }
    *value = argv[++i];
    commandLine += u" " + Utf8ToUtf16(*value);
  }
  if (!options->modules.empty()) {
    // Said at once: otherwise the script would run until its first command from a module.
    if (const std::string problem = InputFolderProblem(options->modules); !problem.empty()) {
      std::fprintf(stderr, "%s: cannot be read: %s\n", options->modules.c_str(), problem.c_str());
      return false;
    }
    PlatformSetModuleSearchFolder(options->modules);
  }
  vdSetHostCommandLine(options->cmdline.empty() ? commandLine.c_str() : Utf8ToUtf16(options->cmdline).c_str());
  vdSetCivilEdition(options->civil);
  // The civil edition's classes and its CIVILLOAD command, only when the program plays it.
  if (options->civil) {
    gdRegisterClasses();
    gdRegisterCommands();
  }
  vdSetHostExecutableName(options->hostName.empty() ? defaultHostName : Utf8ToUtf16(options->hostName).c_str());
  return true;
}

void RegisterBuiltInCommands() {
  VdEdCommandStack *stack = vdedRegCmds();
  const char16_t *group = u"VENDRAK";
  stack->addCommand(group, u"NEW", u"NEW", kVdCmdModal, CommandNew);
  stack->addCommand(group, u"OPEN", u"OPEN", kVdCmdModal, CommandOpen);
  stack->addCommand(group, u"SAVEAS", u"SAVEAS", kVdCmdModal, [] {
    return SaveCommand(u"Save drawing as: ", u"drawing",
                       [](VdDbDatabase *, const char16_t *path) { return vdDocSaveAs(path); });
  });
  stack->addCommand(group, u"DXFOUT", u"DXFOUT", kVdCmdModal, [] {
    return SaveCommand(u"DXF file: ", u"DXF", [](VdDbDatabase *db, const char16_t *path) { return db->dxfOut(path); });
  });
  stack->addCommand(group, u"LIST", u"LIST", kVdCmdModal, CommandList);
  stack->addCommand(group, u"LINE", u"LINE", kVdCmdModal, CommandLine);
  stack->addCommand(group, u"CIRCLE", u"CIRCLE", kVdCmdModal, CommandCircle);
  stack->addCommand(group, u"SVGOUT", u"SVGOUT", kVdCmdModal, [] {
    return SaveCommand(u"SVG file: ", u"SVG", [](VdDbDatabase *db, const char16_t *path) { return vdSvgOut(db, path); });
  });
  stack->addCommand(group, u"SETVAR", u"SETVAR", kVdCmdTransparent, CommandSetVar);
  stack->addCommand(group, u"GETVAR", u"GETVAR", kVdCmdTransparent, CommandGetVar);
  stack->addCommand(group, u"MODULES", u"MODULES", kVdCmdTransparent, CommandModules);
  stack->addCommand(group, u"MENUS", u"MENUS", kVdCmdTransparent, CommandMenus);
  stack->addCommand(group, u"SELECT", u"SELECT", kVdCmdModal, CommandSelect);
  stack->addCommand(group, u"APPLOAD", u"APPLOAD", kVdCmdModal, CommandAppLoad);
  stack->addCommand(group, u"QUIT", u"QUIT", kVdCmdModal, [] {
    vdedQuit();
    vdScriptQuit();
    return Vd_eOk;
  });
  stack->addCommand(group, u"U", u"U", kVdCmdModal, CommandUndo);
  stack->addCommand(group, u"UNDO", u"UNDO", kVdCmdModal, CommandUndo);
  stack->addCommand(group, u"REDO", u"REDO", kVdCmdModal, CommandRedo);
}

int32_t RunScriptFile(const std::string &path) {
  std::string bytes;
  const std::u16string file = Utf8ToUtf16(path);
  if (!VdReadWholeFile(file.c_str(), &bytes)) {
    const std::string problem = InputFileProblem(path);
    if (problem.empty()) vdutPrintf(u"Cannot read the script \"%ls\".\n", file.c_str());
    else vdutPrintf(u"Cannot read the script \"%ls\": %ls.\n", file.c_str(), Utf8ToUtf16(problem).c_str());
    return 2;
  }
  // Editors may save a script with a UTF-8 byte-order mark, which is no part of its first command.
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  std::vector<std::u16string> lines;
  std::u16string error;
  if (vdScriptRead(bytes, &lines, &error) != Vd_eOk) {
    vdutPrintf(u"The script \"%ls\" does not read: %ls.\n", file.c_str(), error.c_str());
    return 2;
  }
  if (lines.empty()) vdutPrintf(u"The script \"%ls\" holds no commands.\n", file.c_str());
  return vdScriptRun(lines);
}

void CloseDrawings() {
  if (!vdDocDatabase()) return;
  vdDocClose();
  vdutPrintf(u"Drawing closed.\n");
}
