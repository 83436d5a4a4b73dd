// Service call stubs: a stub calls its slot only with a block, a present provider and a filled slot.
#include "clay/CLAY_STUBS.h"
#include "tests/clay/BlockFixture.h"

#include <string>
#include <vector>

namespace {

using StubsTest = BlockTest;

// Service with the full eleven parameters of GetHOSTDetails. It writes to the first, the second
// and the last of them and returns 7, a value no absent stub gives, so a dropped or shifted
// argument shows in the results.
struct DetailsCall {
  static int32_t calls;
  static int32_t Service(char16_t *name, int32_t *major, int32_t *, int32_t *, int32_t *, int32_t *, int32_t *,
                         char16_t *, char16_t *, char16_t *, char16_t *modulePath) {
    ++calls;
    name[0] = u'H';
    name[1] = 0;
    *major = 18;
    modulePath[0] = u'/';
    modulePath[1] = 0;
    return 7;
  }
};
int32_t DetailsCall::calls = 0;

// Fills the first and the last of the four extents. It is static, as a slot takes a plain
// function, and counts its calls because it has no result to check.
struct Extents {
  static int32_t calls;
  static void Service(void *, const char16_t *, double *minX, double *, double *, double *maxY) {
    ++calls;
    *minX = -1.5;
    *maxY = 2.5;
  }
};
int32_t Extents::calls = 0;

double Uor() { return 1000.0; }

// Breaks one condition at a time and puts it back before the next, so each -11 has a single cause.
TEST_F(StubsTest, HostTextChannelNeedsBlockPresentProviderAndSlot) {
  EXPECT_EQ(DisplayCADText(u"shown"), 1);
  block()->HOSTVRXGone = 1;
  EXPECT_EQ(DisplayCADText(u"provider gone"), -11) << "slot 0 is filled, but its provider has gone";
  block()->HOSTVRXGone = 0;
  gGlobals = nullptr;
  EXPECT_EQ(DisplayCADText(u"no block"), -11);
  gGlobals = block();
  GVSlot(block(), SLOT_DisplayCADText) = nullptr;
  EXPECT_EQ(DisplayCADText(u"empty slot"), -11);
  // Four calls were made and one line arrived: a refused call does not reach the host.
  ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"shown");
}

// The object enabler fills the text channel before any host module loads; the host module's unload
// flag must not silence it, only a channel the host module stored itself.
TEST_F(StubsTest, TextChannelFollowsTheGoneFlagOfWhoeverFilledIt) {
  struct Flush {
    static int32_t Service() { return 5; }
  };
  auto display = reinterpret_cast<void *>(&RecordedHostText::Display);
  auto flush = reinterpret_cast<void *>(&Flush::Service);
  GVSlot(block(), SLOT_FlushCADDisplayTextBuffer) = flush;
  // Registers the same two functions that the slots hold. From here both stubs follow HOSTGone,
  // and HOSTVRXGone no longer silences them.
  SetObjectEnablerTextChannel(display, flush);
  block()->HOSTVRXGone = 1;
  EXPECT_EQ(DisplayCADText(u"after the host module left"), 1);
  EXPECT_EQ(FlushCADDisplayTextBuffer(), 5);
  block()->HOSTGone = 1;
  EXPECT_EQ(DisplayCADText(u"object enabler gone"), -11);
  EXPECT_EQ(FlushCADDisplayTextBuffer(), -11);
  block()->HOSTGone = 0;
  // The slots stay filled, but without the registration they count as the host module's own. Its
  // flag is still 1, so both stubs refuse.
  SetObjectEnablerTextChannel(nullptr, nullptr);
  EXPECT_EQ(DisplayCADText(u"the host module's own channel"), -11);
  EXPECT_EQ(FlushCADDisplayTextBuffer(), -11);
  block()->HOSTVRXGone = 0;
  EXPECT_EQ(DisplayCADText(u"host module back"), 1);
  EXPECT_EQ(RecordedHostText::Lines(),
            (std::vector<std::u16string>{u"after the host module left", u"host module back"}));
}

TEST_F(StubsTest, AbsentResultsByType) {
  char16_t buffer[16] = u"stale";
  // The size is in bytes: 16 characters of two bytes give 32.
  EXPECT_EQ(GetString(101, buffer, int32_t(sizeof buffer), nullptr, nullptr, nullptr, nullptr), -11);
  EXPECT_EQ(buffer[0], 0) << "GetString empties its buffer when the module is absent";
  EXPECT_EQ(GetString(101, nullptr, 0, nullptr, nullptr, nullptr, nullptr), -11);
  // What a stub returns without its provider depends on its type: a question answers 0, a service
  // with a status gives -11, a pointer is null, and the scale is 1.0, which leaves a value
  // multiplied by it unchanged.
  EXPECT_EQ(UIIsPleaseWaitDialogCancelling(), 0);
  EXPECT_EQ(HostIsPleaseWaitDialogCancelling(), 0);
  EXPECT_EQ(UIShowPleaseWaitDialog(nullptr, u"t", u"x", 10), -11);
  EXPECT_EQ(CurrentDrawingUORPerMasterUnit(), 1.0);
  EXPECT_EQ(CurrentDrawingSettingsPtr(), nullptr);
  EXPECT_EQ(GetCurrentCADDwgDatabasePtr(), nullptr);
  EXPECT_EQ(LoadUILanugageResorces(1), -11);

  GVSlot(block(), SLOT_CurrentDrawingUORPerMasterUnit) = reinterpret_cast<void *>(&Uor);
  EXPECT_EQ(CurrentDrawingUORPerMasterUnit(), 1000.0);
  block()->HOSTGone = 1;
  // The slot still holds the function, so the return to 1.0 comes from the flag alone.
  EXPECT_EQ(CurrentDrawingUORPerMasterUnit(), 1.0);
}

TEST_F(StubsTest, ArgumentsAndResultPassThroughUnchanged) {
  GVSlot(block(), SLOT_GetHOSTDetails) = reinterpret_cast<void *>(&DetailsCall::Service);
  char16_t name[8] = u"", note[4], date[16], time[16], path[8] = u"";
  // Service writes none of the five variables without a start value, and the checks below do not
  // read them.
  int32_t major = 0, minor, build, release, size, debug;
  EXPECT_EQ(GetHOSTDetails(name, &major, &minor, &build, &release, &size, &debug, note, date, time, path), 7);
  EXPECT_EQ(std::u16string(name), u"H");
  EXPECT_EQ(major, 18);
  EXPECT_EQ(std::u16string(path), u"/") << "the eleventh argument arrives too";
}

TEST_F(StubsTest, TextExtentsServiceHasNoGoneFlag) {
  double minX = 0, minY = 0, maxX = 0, maxY = 0;
  CalcTextLocalExtents(nullptr, u"ABC", &minX, &minY, &maxX, &maxY);
  EXPECT_EQ(Extents::calls, 0) << "an empty slot does nothing";
  GVSlot(block(), SLOT_CalcTextLocalExtents) = reinterpret_cast<void *>(&Extents::Service);
  // Both flags are set and the service still runs: this stub looks at the block and the slot
  // alone.
  block()->HOSTVRXGone = 1;
  block()->HOSTGone = 1;
  CalcTextLocalExtents(nullptr, u"ABC", &minX, &minY, &maxX, &maxY);
  EXPECT_EQ(Extents::calls, 1);
  EXPECT_EQ(minX, -1.5);
  EXPECT_EQ(maxY, 2.5);
  gGlobals = nullptr;
  CalcTextLocalExtents(nullptr, u"ABC", &minX, &minY, &maxX, &maxY);
  EXPECT_EQ(Extents::calls, 1) << "but it still needs the block";
}

}  // namespace
