/*
** The module framework and loader of the host stand-in (see VdRxVdxApp.h).
*/
#include "platform/vendrak/VdRxVdxApp.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <algorithm>
#include <memory>

// Delivers host messages to application objects and modules, and runs the life of a module from
// LoadLibraryW to FreeLibrary. An application object picks its handler by message number, and the
// base handlers reply 0. The loader keeps accepted modules in Loaded() and notes what happens in
// Record(). Messages to modules pass through SendMessage, whose depth counter holds back queued
// unload requests. Once a load has sent its initialisation message, and at the end of an unload,
// CarryOutRequests is tried; it does nothing until the outermost message has returned.
VdRxVdxApp::VdRxVdxApp() = default;
VdRxVdxApp::~VdRxVdxApp() = default;

int32_t VdRxVdxApp::On_kInitAppMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kUnloadAppMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kLoadDwgMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kUnloadDwgMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kInvkSubrMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kCfgMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kEndMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kQuitMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kSaveMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kDependencyMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kNoDependencyMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kOleUnloadAppMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kPreQuitMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kInitDialogMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kEndDialogMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::On_kSuspendMsg(void *) { return kVdRetOk; }
int32_t VdRxVdxApp::RegisterServerComponents() { return kVdRetOk; }

int32_t VdRxVdxApp::route(int32_t message, void *appId) {
  using Handler = int32_t (VdRxVdxApp::*)(void *);
  // The message code is the index, so the order here must match VdRxAppMsgCode: code 7 picks
  // On_kQuitMsg.
  static const Handler handlers[] = {
      &VdRxVdxApp::On_kInitAppMsg,     &VdRxVdxApp::On_kUnloadAppMsg,   &VdRxVdxApp::On_kLoadDwgMsg,
      &VdRxVdxApp::On_kUnloadDwgMsg,   &VdRxVdxApp::On_kInvkSubrMsg,    &VdRxVdxApp::On_kCfgMsg,
      &VdRxVdxApp::On_kEndMsg,         &VdRxVdxApp::On_kQuitMsg,        &VdRxVdxApp::On_kSaveMsg,
      &VdRxVdxApp::On_kDependencyMsg,  &VdRxVdxApp::On_kNoDependencyMsg, &VdRxVdxApp::On_kOleUnloadAppMsg,
      &VdRxVdxApp::On_kPreQuitMsg,     &VdRxVdxApp::On_kInitDialogMsg,  &VdRxVdxApp::On_kEndDialogMsg,
      &VdRxVdxApp::On_kSuspendMsg,
  };
  if (message < 0 || message >= int32_t(sizeof handlers / sizeof handlers[0])) return kVdRetOk;
  // The handlers are virtual, so the call reaches the override of the derived class.
  return (this->*handlers[message])(appId);
}

namespace {

std::vector<VdRxModule *> &Loaded() {
  static std::vector<VdRxModule *> modules;
  return modules;
}

std::vector<std::u16string> &Record() {
  static std::vector<std::u16string> record;
  return record;
}

// Unload requests waiting for the current host message to return, and how deep messages nest.
std::vector<std::u16string> &Requests() {
  static std::vector<std::u16string> requests;
  return requests;
}
int gMessageDepth = 0;
VdRxUnloadHook gUnloadHook = nullptr;

// Both separators count: mods\sub/a.vdx gives a.vdx. A path that ends in a separator gives an
// empty name.
std::u16string FileNameOf(const std::u16string &path) {
  const size_t cut = path.find_last_of(u"\\/");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

void CarryOutRequests();

// Sends one host message to a module; commands it adds meanwhile are its own.
int32_t SendMessage(VdRxModule *module, int32_t message) {
  ++gMessageDepth;
  vdSetCommandOwner(module->name);
  const int32_t reply = module->entryPoint(message, module);
  vdSetCommandOwner(u"");
  --gMessageDepth;
  return reply;
}

void Report(const std::u16string &name, const char16_t *what) {
  Record().push_back(name + u": " + what);
  vdutPrintf(u"%ls: %ls\n", name.c_str(), what);
}

}  // namespace

VdRxModule *vdrxLoadModule(const char16_t *name) {
  if (!name || !*name) return nullptr;
  const std::u16string moduleName = name;
  HMODULE handle = LoadLibraryW(name);
  if (!handle) {
    Report(moduleName, u"not found");
    return nullptr;
  }
  auto entry = reinterpret_cast<int32_t (*)(int32_t, void *)>(GetProcAddress(handle, "vdrxEntryPoint"));
  auto version = GetProcAddress(handle, "vdrxGetApiVersion");
  // Only the presence of vdrxGetApiVersion is tested; it is not called here.
  if (!entry || !version) {
    FreeLibrary(handle);
    Report(moduleName, u"not a host module (vdrxEntryPoint and vdrxGetApiVersion are both needed)");
    return nullptr;
  }
  auto module = std::make_unique<VdRxModule>(VdRxModule{moduleName, handle, entry});
  // Only reply 3 refuses; another value accepts. The module is not in Loaded() yet, so
  // vdrxFindModule does not see this entry during its own initialisation.
  if (SendMessage(module.get(), kVdInitAppMsg) == kVdRetError) {
    FreeLibrary(handle);
    Report(moduleName, u"refused to load (initialisation reply 3), unloaded");
    CarryOutRequests();
    return nullptr;
  }
  Record().push_back(moduleName + u": loaded");
  // Loaded() holds the owning pointer, which vdrxUnloadModule later deletes. If A loads B while
  // initialising, B is listed first, so vdrxUnloadModules starts with A.
  Loaded().push_back(module.get());
  VdRxModule *loaded = module.release();
  CarryOutRequests();
  return loaded;
}

void vdrxUnloadModule(VdRxModule *module, VdRxUnloadHook afterMessage) {
  if (!module) return;
  auto &loaded = Loaded();
  // The module leaves the list before its unload message, so a request for it made while it
  // handles that message cannot find this entry and unload it twice.
  loaded.erase(std::remove(loaded.begin(), loaded.end(), module), loaded.end());
  SendMessage(module, kVdUnloadAppMsg);
  Record().push_back(module->name + u": unload message");
  if (afterMessage) afterMessage(*module);
  FreeLibrary(module->handle);
  Record().push_back(module->name + u": unloaded");
  delete module;
  // Requests queued during this unload are carried out with the same hook. The old one is put back
  // because these calls can nest.
  const VdRxUnloadHook saved = gUnloadHook;
  gUnloadHook = afterMessage;
  CarryOutRequests();
  gUnloadHook = saved;
}

// The list is read afresh on each pass, since carrying out requests can unload further modules,
// which a held iterator would not survive.
void vdrxUnloadModules(VdRxUnloadHook afterMessage) {
  while (!Loaded().empty()) vdrxUnloadModule(Loaded().back(), afterMessage);
}

VdRxModule *vdrxFindModule(const char16_t *fileName) {
  if (!fileName || !*fileName) return nullptr;
  const std::u16string wanted = FileNameOf(fileName);
  for (VdRxModule *module : Loaded())
    if (WStrICmp(FileNameOf(module->name).c_str(), wanted.c_str()) == 0) return module;
  return nullptr;
}

bool vdrxLoadApp(const char16_t *path) {
  if (!path || !*path) return false;
  if (vdrxFindModule(path)) return true;
  return vdrxLoadModule(path) != nullptr;
}

bool vdrxRequestUnload(const char16_t *fileName) {
  if (!vdrxFindModule(fileName)) return false;
  // The request holds the file name and not the pointer, so one whose module has gone in the
  // meantime finds nothing and is dropped.
  Requests().push_back(FileNameOf(fileName));
  Record().push_back(FileNameOf(fileName) + u": unload requested");
  if (gMessageDepth == 0) CarryOutRequests();
  return true;
}

namespace {

void CarryOutRequests() {
  if (gMessageDepth > 0) return;
  while (!Requests().empty()) {
    const std::u16string name = Requests().front();
    // Taken off before the unload, because vdrxUnloadModule calls back into this function and
    // would otherwise meet the same request again.
    Requests().erase(Requests().begin());
    if (VdRxModule *module = vdrxFindModule(name.c_str())) vdrxUnloadModule(module, gUnloadHook);
  }
}

}  // namespace

const std::vector<VdRxModule *> &vdrxLoadedModules() { return Loaded(); }
const std::vector<std::u16string> &vdrxLoaderRecord() { return Record(); }
