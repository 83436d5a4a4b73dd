// The core layer's please-wait dialog through the user-interface stand-in "UI.dll": the stand-in gets
// the arguments unchanged, and a host module offering its own dialog takes over from it.
#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_TEXT.h"
#include "clay/CLAY_UIMODULE.h"
#include "platform/ui/UI_Control.h"
#include "platform/win/WinModule.h"
#include "platform/win/WinString.h"
#include "tests/ui/UIStandInFixture.h"

#include <string>
#include <vector>

namespace {

// HostShow adds to this count and nothing sets it back, so the test's expected 1 holds for a
// single host-answered call in the process.
int32_t gHostShows = 0;
int32_t HostShow(HWND, const char16_t *, const char16_t *, int32_t range) {
  ++gHostShows;
  return 100 + range;
}

class PleaseWaitStandInTest : public UIStandInTest {
 protected:
  void SetUp() override {
    UIStandInTest::SetUp();
    LoadStandIn();
  }
};

TEST_F(PleaseWaitStandInTest, StandInGetsTheArgumentsUntilTheHostOffersItsDialog) {
  // The queued 1 is used up by the cancel question below; an empty queue would answer 0.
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
