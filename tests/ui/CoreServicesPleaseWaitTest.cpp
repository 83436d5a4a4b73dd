// The core layer's please-wait dialog through the user-interface stand-in "UI.dll": the stand-in gets
// the arguments unchanged, and a host module offering its own dialog takes over from it.
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UIMODULE.h"
#include "platform/ui/UI_Control.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/clay/BlockFixture.h"

#include <string>
#include <vector>

namespace {

int32_t gHostShows = 0;
int32_t HostShow(HWND, const char16_t *, const char16_t *, int32_t range) {
  ++gHostShows;
  return 100 + range;
}

class PleaseWaitStandInTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    GVSlot(block(), SLOT_GetPNCoreString) = reinterpret_cast<void *>(&GetPNCoreString);
    WStrCpy(block()->ModuleFolder, 512, Utf8ToUtf16(std::string(OSTR_BIN_DIR) + "/").c_str());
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

TEST_F(PleaseWaitStandInTest, StandInGetsTheArgumentsUntilTheHostOffersItsDialog) {
  Control<UIControlQueueCancelAnswerFn>(UI_CONTROL_QUEUE_CANCEL_ANSWER)(1);
  EXPECT_EQ(ShowPleaseWaitDialog(nullptr, u"Checking", u"Path 3 of 9", 9), 1);
  EXPECT_EQ(UpdatePleaseWaitDialog(4), 1);
  EXPECT_EQ(IsPleaseWaitDialogCancelling(), 1);
  EXPECT_EQ(KillPleaseWaitDialog(), 1);
  const std::vector<std::u16string> expected = {
      u"LoadUILanugageResorces(1)", u"UIShowPleaseWaitDialog(Checking, Path 3 of 9, 9)",
      u"UIUpdatePleaseWaitDialog(4)", u"UIIsPleaseWaitDialogCancelling()", u"UIKillPleaseWaitDialog()"};
  EXPECT_EQ(Calls(), expected);

  GVSlot(block(), SLOT_HostShowPleaseWaitDialog) = reinterpret_cast<void *>(&HostShow);
  EXPECT_EQ(ShowPleaseWaitDialog(nullptr, u"Checking", u"again", 7), 107);
  EXPECT_EQ(gHostShows, 1);
  EXPECT_EQ(IsPleaseWaitDialogCancelling(), 0) << "the host's dialog has no cancel question filled";
  EXPECT_EQ(Calls().size(), expected.size()) << "the stand-in is not asked";
  block()->HOSTVRXGone = 1;
  EXPECT_EQ(ShowPleaseWaitDialog(nullptr, u"Checking", u"again", 7), 1);
  EXPECT_EQ(Calls().size(), expected.size() + 1);
}

}  // namespace
