/*
** The host's module framework: the application class VdRxVdxApp whose sixteen message handlers, in slot
** order, answer the host's application messages (the defaults reply 0), the router behind a module's
** exported vdrxEntryPoint, and the host's module loader.
**
** The loader: a module named without a folder is found without case in the module folder; it must
** export both vdrxEntryPoint and vdrxGetApiVersion; it gets the initialisation message, and a reply of
** 3 refuses it: it is unloaded and reported (on the command line and in the loader's record), and the
** host goes on without it. Unloading sends the unload message first, then unloads the module;
** vdrxUnloadModules does so for every module in the reverse order of loading.
**
** From inside a module: vdrxLoadApp loads another module by path (one already loaded, found by file
** name without case, is a success without a second initialisation), vdrxFindModule finds a loaded
** module by file name, and vdrxRequestUnload asks for one to be unloaded; requests are carried out when
** the host message being handled returns, never inside it.
*/
#pragma once
#include "platform/win/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

enum VdRxAppMsgCode : int32_t {
  kVdInitAppMsg = 0,
  kVdUnloadAppMsg = 1,
  kVdLoadDwgMsg = 2,
  kVdUnloadDwgMsg = 3,
  kVdInvkSubrMsg = 4,
  kVdCfgMsg = 5,
  kVdEndMsg = 6,
  kVdQuitMsg = 7,
  kVdSaveMsg = 8,
  kVdDependencyMsg = 9,
  kVdNoDependencyMsg = 10,
  kVdOleUnloadAppMsg = 11,
  kVdPreQuitMsg = 12,
  kVdInitDialogMsg = 13,
  kVdEndDialogMsg = 14,
  kVdSuspendMsg = 15,
};

enum VdRxAppRetCode : int32_t { kVdRetOk = 0, kVdRetError = 3 };

class VdRxVdxApp {
 public:
  VdRxVdxApp();
  virtual ~VdRxVdxApp();
  VdRxVdxApp(const VdRxVdxApp &) = delete;
  VdRxVdxApp &operator=(const VdRxVdxApp &) = delete;

  virtual int32_t On_kInitAppMsg(void *appId);
  virtual int32_t On_kUnloadAppMsg(void *appId);
  virtual int32_t On_kLoadDwgMsg(void *appId);
  virtual int32_t On_kUnloadDwgMsg(void *appId);
  virtual int32_t On_kInvkSubrMsg(void *appId);
  virtual int32_t On_kCfgMsg(void *appId);
  virtual int32_t On_kEndMsg(void *appId);
  virtual int32_t On_kQuitMsg(void *appId);
  virtual int32_t On_kSaveMsg(void *appId);
  virtual int32_t On_kDependencyMsg(void *appId);
  virtual int32_t On_kNoDependencyMsg(void *appId);
  virtual int32_t On_kOleUnloadAppMsg(void *appId);
  virtual int32_t On_kPreQuitMsg(void *appId);
  virtual int32_t On_kInitDialogMsg(void *appId);
  virtual int32_t On_kEndDialogMsg(void *appId);
  virtual int32_t On_kSuspendMsg(void *appId);
  virtual int32_t RegisterServerComponents();

  // Routes one message to its handler; an unknown message replies 0.
  int32_t route(int32_t message, void *appId);
};

// The framework's application class of modules that bring a user interface (commands, menus); it adds
// nothing to VdRxVdxApp here.
class VdRxVrxApp : public VdRxVdxApp {};

// The exports of a module built on the framework: its one application object answers the messages.
#define VD_IMPLEMENT_VDX_ENTRYPOINT(CLASS)                                                            \
  extern "C" __attribute__((visibility("default"))) int32_t vdrxEntryPoint(int32_t message, void *appId) { \
    static CLASS app;                                                                                  \
    return app.route(message, appId);                                                                  \
  }                                                                                                    \
  extern "C" __attribute__((visibility("default"))) int32_t vdrxGetApiVersion() { return 22; }

struct VdRxModule {
  std::u16string name;
  HMODULE handle = nullptr;
  int32_t (*entryPoint)(int32_t, void *) = nullptr;
};

// Loads a module and sends its initialisation message. The loaded module, or null (not found, an
// export missing, or refused; each reported).
VdRxModule *vdrxLoadModule(const char16_t *name);
// Called between a module's unload message and its unloading (the host's own report of it).
using VdRxUnloadHook = void (*)(const VdRxModule &module);
// Sends the unload message, then unloads and forgets the module.
void vdrxUnloadModule(VdRxModule *module, VdRxUnloadHook afterMessage = nullptr);
// The same for every loaded module, the last loaded first.
void vdrxUnloadModules(VdRxUnloadHook afterMessage = nullptr);
const std::vector<VdRxModule *> &vdrxLoadedModules();
// The loader's reports ("<name>: ..."), in order.
const std::vector<std::u16string> &vdrxLoaderRecord();

// The loaded module whose file name (the part after the last separator) is fileName's, without case.
VdRxModule *vdrxFindModule(const char16_t *fileName);
// Loads a module by path or name unless a module of that file name is loaded. True when it is loaded.
bool vdrxLoadApp(const char16_t *path);
// Asks for the module of that file name to be unloaded once the current host message returns (at once
// when no message is being handled). False when no such module is loaded.
bool vdrxRequestUnload(const char16_t *fileName);
