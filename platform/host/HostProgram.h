/*
** What the two stand-in host programs share: their options, the built-in commands (NEW, OPEN, SAVEAS,
** DXFOUT, LIST, LINE, CIRCLE, SVGOUT, QUIT, SETVAR, GETVAR, MODULES, MENUS, SELECT, APPLOAD, U, UNDO and
** REDO in the command group "VENDRAK"), running a script file, closing the drawings and unloading the
** modules. With --civil the programs play the civil edition: its classes and its command CIVILLOAD (group
** "GEODRIN") are registered too.
*/
#pragma once
#include <cstdint>
#include <string>

struct HostProgramOptions {
  std::string modules;   // --modules FOLDER
  std::string script;    // --script FILE
  std::string hostName;  // --host-name NAME (the Windows executable name the program plays)
  std::string library;   // --library FILE (vdcoreconsole)
  std::string dxf;       // --dxf FILE (vdcoreconsole)
  std::string cmdline;   // --cmdline TEXT (the host command line the modules see; default: as started)
  bool civil = false;    // --civil: play the civil edition
};

// Reads the options; false (usage printed) for anything else, and (said) for a module folder that
// cannot be read. Also records the host command line and
// the host executable name (defaultHostName unless --host-name).
bool ParseHostOptions(int argc, char **argv, const char *program, const char16_t *defaultHostName, bool allowLibrary,
                      HostProgramOptions *options);
// Puts the built-in commands on the command stack.
void RegisterBuiltInCommands();
// Reads and runs the script (a UTF-8 byte-order mark before it is skipped, a script without commands is
// said); the exit code (0, or 2 for a script that cannot be read or a failing or
// unknown command).
int32_t RunScriptFile(const std::string &path);
// Closes the current drawing (said on the command line when there was one).
void CloseDrawings();
