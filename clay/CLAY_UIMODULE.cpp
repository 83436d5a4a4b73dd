/*
** LoadUIModule (see CLAY_UIMODULE.h).
**
** A module whose file loaded but whose start failed keeps its handle in 3376, so it is never loaded a
** second time; later calls still answer -1, since answering 1 would report a broken module as running.
*/
#include "clay/CLAY_UIMODULE.h"

#include "clay/CLAY_HOURGLASS.h"
#include "clay/CLAY_STUBS.h"
#include "clay/CLAY_TEXT.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

namespace {

// Whether the module in 3376 started; meaningful only while 3376 holds a handle.
bool gUIModuleStarted = false;

typedef int32_t (*InitialisePNModuleFn)(int32_t, int32_t, int32_t, GlobalVariables *);

int32_t FailUIModuleLoad(const char16_t *message) {
  if (message) DisplayMsgBoxText(nullptr, message, nullptr, 0, 1);
  HourGlassCursorOff();
  return -1;
}

}  // namespace

int32_t LoadUIModule() {
  GlobalVariables *gv = gGlobals;
  if (!gv) return -1;
  if (gv->UIModule) return gUIModuleStarted ? 1 : FailUIModuleLoad(nullptr);
  char16_t path[600];
  WFormat(path, 600, u"%lsUI.dll", gv->ModuleFolder);
  HMODULE module = LoadLibraryW(path);
  gv->UIModule = module;
  gUIModuleStarted = false;
  if (!module) return FailUIModuleLoad(u"Load fail: UI.dll not found");
  auto initialise = reinterpret_cast<InitialisePNModuleFn>(GetProcAddress(module, "InitialisePNModule"));
  if (!initialise) return FailUIModuleLoad(u"Load fail: InitialisePNModule not found in ui.dll");
  if (initialise(kSystemSize, kInterfaceVersion, kBlockCheckValue, gv) != 1)
    return FailUIModuleLoad(u"Load fail: InitialisePNModule failed in ui.dll");
  gUIModuleStarted = true;
  LoadUILanugageResorces(1);
  return 1;
}
