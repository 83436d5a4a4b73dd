/*
** vendrak: the stand-in full host. Loads the engine module, then the full-host module, from its module
** folder as the host does (initialisation messages), runs the command script, closes the drawing, sends
** the unload messages and unloads the modules, the last loaded first. A module that cannot be loaded (not
** found in the module folder, or refusing) is reported and the script still runs without it, but the run
** has failed. Exit code: 0; 2 for a failing or unknown script command; else 1 when a module was not loaded.
** Expressions the modules queue run once the loading is done and after each script command.
** Usage: vendrak [--modules FOLDER] [--script FILE] [--host-name NAME] [--cmdline TEXT] [--civil]
*/
#include "platform/host/HostProgram.h"
#include "platform/vendrak/VdEditor.h"
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinString.h"

#include <cstdio>

int main(int argc, char **argv) {
  HostProgramOptions options;
  if (!ParseHostOptions(argc, argv, "vendrak", u"vendrak.exe", false, &options)) return 2;
  PlatformSetMessageBoxEcho(true);
  RegisterBuiltInCommands();
  bool allLoaded = true;
  for (const char16_t *name : {u"ostr220_VDX.vdx", u"ostc220_VRX.vrx"}) {
    if (vdrxLoadModule(name)) std::printf("%s: initialisation reply 0\n", Utf16ToUtf8(name).c_str());
    else allLoaded = false;
  }
  vdRunIdle();
  int exitCode = options.script.empty() ? 0 : RunScriptFile(options.script);
  if (exitCode == 0 && !allLoaded) exitCode = 1;
  // Drawings close while the modules whose records they hold are still loaded.
  CloseDrawings();
  vdrxUnloadModules([](const VdRxModule &module) {
    std::printf("%s: unload message sent\n", Utf16ToUtf8(module.name).c_str());
  });
  return exitCode;
}
