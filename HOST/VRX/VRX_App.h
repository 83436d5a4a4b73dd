/*
** The full-host module's application object and identity: CGDN181_VRXApp answers the host's
** initialisation message (sibling versions, the engine loaded through the host and bound through its
** handshake, host services stored, the header configured, the user-interface module started, commands
** registered, the banner, the map-module check and the ribbon request) and its unload message (analytics
** stopped, services given back and marked gone, the command group removed, the engine's unload asked
** for). Also ConfigureHost, CheckForCommandLineSwitch and the three identity services of slots 3440,
** 3448 and 3456.
**
** Surprising on purpose:
** - A module path longer than the header's 511 characters refuses the start (3) before the engine is
**   loaded, with a command-line line naming the path: a cut path would build wrong file names later.
** - A refusal after the services were stored gives them back and marks them gone before answering 3:
**   the host unloads a refused module, and the engine must not call into it afterwards.
** - The map-module check compares the host executable's path with "vendrak.exe" as written (case
**   matters); the switch check of the command line is made on a lower-cased copy.
*/
#pragma once
#include "platform/vendrak/VdRxVdxApp.h"
#include "platform/win/WinTypes.h"

#include <cstdint>

class CGDN181_VRXApp : public VdRxVrxApp {
 public:
  // 0 when the module is ready, 3 when it refuses to load.
  int32_t On_kInitAppMsg(void *appId) override;
  int32_t On_kUnloadAppMsg(void *appId) override;
  int32_t RegisterServerComponents() override;
};

// This module's instance (set when the module is attached) and its full path (the running program's
// when the module is linked into it).
HMODULE VRXModuleInstance();
std::u16string VRXModulePath();

// Writes the host header of the block (versions, build date and version text, windows, module handle,
// host kind and titles, module folder, base name, path and file name, host version, event-log bits,
// the plot and console switches, the three option words). 1, or -1 without a block.
int32_t ConfigureHost(HMODULE instance, HWND secondWindow, HWND mainWindow, int32_t hostKind, int32_t hostSubKind,
                      const char16_t *productTitle, const char16_t *hostTitle, const char16_t *moduleFileName,
                      const char16_t *moduleBaseName, int32_t hostMajor, int32_t hostMinor, int32_t optionA,
                      int32_t optionB, int32_t optionC, int32_t eventLogBits);
// True when the switch stands in the command line at its start, or after a blank and outside double
// quotes (an even number of quotes before it).
bool CheckForCommandLineSwitch(const char16_t *commandLine, const char16_t *switchText);
// True when the named sibling beside this module differs from it in major or minor version (the two
// lines of the refusal printed).
bool IsDllModuleVersionInvalid(const char16_t *fileName);
// The map-module check of the start-up: 1 when the incompatible map module (21.0.15.n, n below 24) lies
// in "Map" beside the host executable (then 53240 is set and, outside the console core, text 856
// printed), else 0. Nothing unless the host executable's path holds "vendrak.exe".
int32_t CheckForIncompatibleMapModule();

int32_t _impHOSTVRXSystemSize();
int32_t _impHOSTVRXSystemDebug();
int32_t _impGetHOSTVRXDetails(char16_t *hostTitle, int32_t *major, int32_t *minor, int32_t *build,
                              int32_t *releaseLevel, int32_t *systemSize, int32_t *debug, char16_t *revision,
                              char16_t *buildDate, char16_t *buildTime, char16_t *modulePath);
