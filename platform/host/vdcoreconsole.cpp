/*
** vdcoreconsole: the stand-in console-only host. Loads the engine module from its module folder as the
** host does (initialisation message: the engine starts and writes its start-up lines to the command
** line, which is this program's standard output), then the console host module, reports what the
** shared block handshake gave, sends the unload messages (the engine shuts down) and unloads the
** modules. Usage: vdcoreconsole [--modules FOLDER]
*/
#include "inc/Export.h"
#include "inc/GlobalVariables.h"
#include "platform/win/WinMessageBox.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

typedef int32_t (*EntryPointFn)(int32_t, void *);
typedef int32_t (*HandshakeFn)(int32_t, int32_t, int32_t, GlobalVariables **);

int Fail(const char *what) {
  std::fprintf(stderr, "vdcoreconsole: %s\n", what);
  return 1;
}

HMODULE LoadModule(const char16_t *name) {
  HMODULE m = LoadLibraryW(name);
  if (!m) std::fprintf(stderr, "vdcoreconsole: cannot load %s: %s\n", Utf16ToUtf8(name).c_str(),
                       PlatformLastLoadError().c_str());
  return m;
}

int32_t SendMessage(HMODULE module, int32_t message) {
  auto entry = reinterpret_cast<EntryPointFn>(GetProcAddress(module, "vdrxEntryPoint"));
  return entry ? entry(message, nullptr) : kHostAppRetError;
}

}  // namespace

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--modules") == 0 && i + 1 < argc) {
      PlatformSetModuleSearchFolder(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: vdcoreconsole [--modules FOLDER]\n");
      return 2;
    }
  }
  PlatformSetMessageBoxEcho(true);

  HMODULE engine = LoadModule(u"ostr220_VDX.vdx");
  if (!engine) return 1;
  int32_t reply = SendMessage(engine, kInitAppMsg);
  std::printf("ostr220_VDX.vdx: initialisation reply %d\n", reply);
  if (reply != kHostAppOk) return Fail("the engine module refused to start");

  auto handshake = reinterpret_cast<HandshakeFn>(GetProcAddress(engine, "DLLSettingsPointer"));
  if (!handshake) return Fail("the engine module exports no DLLSettingsPointer");
  GlobalVariables *block = nullptr;
  int32_t result = handshake(kSystemSize, kInterfaceVersion, kBlockCheckValue, &block);
  std::printf("DLLSettingsPointer(%d, %d, %d): %d\n", kSystemSize, kInterfaceVersion, kBlockCheckValue, result);
  if (result != 1 || !block) return Fail("handshake refused");
  std::printf("block: %zu bytes (expected %d): %s\n", sizeof(GlobalVariables), kGlobalVariablesSize,
              sizeof(GlobalVariables) == size_t(kGlobalVariablesSize) ? "ok" : "MISMATCH");
  std::printf("version: %d.%d.%d release %d, build date %d, text \"%s\", mismatch flag %d\n", block->MajorVersion,
              block->MinorVersion, block->BuildNumber, block->ReleaseLevel, block->BuildDate,
              Utf16ToUtf8(block->VersionText).c_str(), block->VersionMismatch);
  std::printf("product: %s; module: %s; run mode %d\n", Utf16ToUtf8(block->ProductTitle).c_str(),
              Utf16ToUtf8(block->ModuleFileName).c_str(), block->RunMode);

  // What a host module sees: the engine's services through the block's slots.
  typedef int32_t (*DetailsFn)(char16_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                               char16_t *, char16_t *, char16_t *, char16_t *);
  typedef int32_t (*CoreStringFn)(uint32_t, char16_t *, int32_t, const char16_t *, const char16_t *,
                                  const char16_t *, const char16_t *);
  const struct { const char *group; uint32_t slot; } details[] = {{"CLAY", SLOT_GetCLAYDetails}, {"DB", 7952}};
  for (const auto &d : details) {
    auto fn = reinterpret_cast<DetailsFn>(GVSlot(block, d.slot));
    if (!fn) {
      std::printf("%s details: slot %u empty\n", d.group, d.slot);
      continue;
    }
    char16_t name[16], date[16], time[16], path[512];
    int32_t major = 0, minor = 0, build = 0;
    fn(name, &major, &minor, &build, nullptr, nullptr, nullptr, nullptr, date, time, path);
    std::printf("%s details (slot %u): %s %d.%d.%d built %s %s\n", d.group, d.slot, Utf16ToUtf8(name).c_str(),
                major, minor, build, Utf16ToUtf8(date).c_str(), Utf16ToUtf8(time).c_str());
  }
  if (auto text = reinterpret_cast<CoreStringFn>(GVSlot(block, SLOT_GetPNCoreString))) {
    char16_t line[256];
    text(10568, line, int32_t(sizeof line), u"Pelorin", nullptr, nullptr, nullptr);
    std::printf("text 10568: %s\n", Utf16ToUtf8(line).c_str());
  }

  HMODULE console = LoadModule(u"ostc220_VCX.vcx");
  if (!console) return 1;
  std::printf("ostc220_VCX.vcx: initialisation reply %d\n", SendMessage(console, kInitAppMsg));

  SendMessage(console, kUnloadAppMsg);
  FreeLibrary(console);
  SendMessage(engine, kUnloadAppMsg);
  std::printf("engine shut down: CLAY gone flag %d\n", block->CLAYGone);
  FreeLibrary(engine);
  std::printf("ostr220_VDX.vdx: unloaded\n");
  return 0;
}
