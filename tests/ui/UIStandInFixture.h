// A test block with the engine's text lookup in its slot, able to load the built user-interface
// stand-in and read what it recorded through its control interface.
#pragma once
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UIMODULE.h"
#include "platform/ui/UI_Control.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"

#include <string>
#include <vector>

class UIStandInTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    GVSlot(block(), SLOT_GetPNCoreString) = reinterpret_cast<void *>(&GetPNCoreString);
  }
  void UseModuleFolder(const std::string &folder) {
    WStrCpy(block()->ModuleFolder, 512, Utf8ToUtf16(folder + "/").c_str());
  }
  // Loads the built stand-in, its recordings reset; its control interface comes from the loaded module.
  void LoadStandIn() {
    UseModuleFolder(OSTR_BIN_DIR);
    HMODULE ui = LoadLibraryW((Utf8ToUtf16(OSTR_BIN_DIR) + u"/UI.dll").c_str());
    ASSERT_NE(ui, nullptr) << PlatformLastLoadError();
    reinterpret_cast<UIControlResetFn>(GetProcAddress(ui, UI_CONTROL_RESET))();
    FreeLibrary(ui);
    ASSERT_EQ(LoadUIModule(), 1);
  }
  template <typename Fn>
  Fn Control(const char *name) {
    return reinterpret_cast<Fn>(GetProcAddress(static_cast<HMODULE>(block()->UIModule), name));
  }
  std::vector<std::u16string> Calls() {
    std::vector<std::u16string> calls;
    int32_t n = Control<UIControlCallCountFn>(UI_CONTROL_CALL_COUNT)();
    for (int32_t i = 0; i < n; ++i) {
      char16_t call[256];
      Control<UIControlCallFn>(UI_CONTROL_CALL)(i, call, 256);
      calls.push_back(call);
    }
    return calls;
  }
};
