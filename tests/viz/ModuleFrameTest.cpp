// The visibility module's frame: handshake and refusal texts, header reconciliation, the slot table,
// details and shutdown.
#include "clay/CLAY_MAIN.h"
#include "clay/CLAY_STUBS.h"
#include "tests/clay/BlockFixture.h"
#include "viz/VIZ_Draw.h"
#include "viz/VIZ_MAIN.h"
#include "viz/VIZ_Memory.h"
#include "viz/VIZ_UnitTests.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Drives the visibility module through its entry points on the global block that BlockTest
// supplies. Tests that need a working module first call InitialiseVIZModule with the accepted
// triple 64, 1802, -70792, which fills the module's slots in that block. They then read the slots
// back by byte offset, query the details, or shut the module down and look at what remains. The
// handshake and build date tests run several cases on one block, so they reset the state they
// depend on before each call.
class VisibilityFrameTest : public BlockTest {};

bool SlotsEmpty(GlobalVariables *gv) {
  for (void *slot : gv->VIZSlots)
    if (slot) return false;
  return true;
}

// The first row is the accepted triple, and each later row changes one value of it, so a refusal
// can be put down to that value alone.
TEST_F(VisibilityFrameTest, HandshakeAcceptsOrRefusesWithItsText) {
  const struct {
    int32_t size, version, check, result;
    std::u16string text;
  } cases[] = {
      {64, 1802, -70792, 1, u""},
      {64, 1803, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},  // text 10011
      {63, 1802, -70792, -1, u"Load Aborted:- RPT.DLL is out of date."},
      {64, 1802, -70791, -1, u"Load Aborted:- Global data block size mismatch in RPT"},  // text 10010
  };
  for (const auto &c : cases) {
    RecordedHostText::Lines().clear();
    // The accepted first row fills these slots. Without clearing them, SlotsEmpty would fail on
    // the refused rows that follow.
    for (void *&slot : block()->VIZSlots) slot = nullptr;
    EXPECT_EQ(InitialiseVIZModule(c.size, c.version, c.check, block()), c.result) << c.version << " " << c.check;
    if (c.result == 1) {
      EXPECT_TRUE(RecordedHostText::Lines().empty());
    } else {
      // An assertion rather than an expectation, because the next line indexes the first recorded
      // line.
      ASSERT_EQ(RecordedHostText::Lines().size(), 1u);
      EXPECT_NE(RecordedHostText::Lines()[0].find(c.text), std::u16string::npos) << c.version;
      EXPECT_TRUE(SlotsEmpty(block()));
    }
  }
}

TEST_F(VisibilityFrameTest, TwentyTwoSlotsInTableOrderAndTheSelfTestSlotEmpty) {
  ASSERT_EQ(InitialiseVIZModule(64, 1802, -70792, block()), 1);
  const void *expected[] = {
      FunctionAddress(VIZSystemSize),          FunctionAddress(VIZSystemDebug),
      FunctionAddress(GetVIZDetails),          FunctionAddress(ShutDownVisability),
      FunctionAddress(NewVisibilityStandard),  FunctionAddress(CopyVisibilityStandardList),
      FunctionAddress(DropVisibilityStandard), FunctionAddress(DropVisibilityStandardList),
      FunctionAddress(TidyUpVisibilityStandardList), FunctionAddress(CalculateVisibility),
      FunctionAddress(TransformVisibility),    FunctionAddress(NewVisibility),
      FunctionAddress(ReleaseVisibility),      FunctionAddress(DropVisibility),
      FunctionAddress(DropVisibilityList),     FunctionAddress(DrawVisibility),
      FunctionAddress(DrawVisibilityGrips),    FunctionAddress(ProcessVisibilityGrip),
      FunctionAddress(CloneVisibility),        FunctionAddress(FindVisibilityStandard),
      FunctionAddress(GetVisibilityName),      FunctionAddress(ValidateVisibilityPointers),
  };
  static_assert(std::size(expected) == 22);
  // Slots are 8 bytes apart: k = 0 reads 11888 and k = 21 reads 12056, so the order of the table
  // above is part of the contract.
  for (uint32_t k = 0; k < 22; ++k) EXPECT_EQ(GVSlot(block(), 11888 + 8 * k), expected[k]) << 11888 + 8 * k;
  // 12064 is 11888 + 8 * 22, the slot right after the 22 compared above.
  EXPECT_EQ(GVSlot(block(), 12064), FunctionAddress(RunVIZUnitTests));
  EXPECT_EQ(GVSlot(block(), 12072), nullptr);  // nothing beyond the group
  EXPECT_EQ(VIZSystemSize(), 64);
  EXPECT_EQ(VIZSystemDebug(), 0);
}

TEST_F(VisibilityFrameTest, AnotherBuildDateSetsTheMismatchFlag) {
  const struct {
    int32_t build, date, mismatch;
  } cases[] = {{800, 20171204, 0}, {800, 20170101, 1}, {900, 20171204, 1}};
  for (const auto &c : cases) {
    // Set afresh for each row, because initialising overwrites BuildDate and can leave
    // VersionMismatch at 1 from the row before.
    block()->MajorVersion = 18;
    block()->MinorVersion = 2;
    block()->BuildNumber = c.build;
    block()->BuildDate = c.date;
    block()->ReleaseLevel = 0;
    block()->VersionMismatch = 0;
    ASSERT_EQ(InitialiseVIZModule(64, 1802, -70792, block()), 1);
    EXPECT_EQ(block()->VersionMismatch, c.mismatch) << c.date;
    // Holds for the 20170101 row too: the block ends up with the module's own date even when a
    // mismatch is flagged.
    EXPECT_EQ(block()->BuildDate, 20171204) << c.date;
  }
}

TEST_F(VisibilityFrameTest, DetailsNameTheModuleAndEveryOutputIsOptional) {
  ASSERT_EQ(InitialiseVIZModule(64, 1802, -70792, block()), 1);
  char16_t name[8], source[64] = u"stale", date[16], time[16], path[512];
  // Starting at -1 shows that the zeros expected for release and reserved were really written.
  int32_t major = -1, minor = -1, build = -1, release = -1, size = -1, reserved = -1;
  ASSERT_EQ(GetVIZDetails(name, &major, &minor, &build, &release, &size, &reserved, source, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"VIZ");
  EXPECT_EQ((std::vector<int32_t>{major, minor, build, release, size, reserved}),
            (std::vector<int32_t>{18, 2, 800, 0, 64, 0}));
  EXPECT_EQ(std::u16string(source), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:52:35");
  // The path varies with where the module lies, so only its length is checked: 511 characters plus
  // the terminator fill the array.
  EXPECT_LE(std::u16string(path).size(), 511u);
  EXPECT_EQ(GetVIZDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr),
            1);
}

TEST_F(VisibilityFrameTest, ShutdownLeavesTheModuleGoneAndTheStubsAbsent) {
  ASSERT_EQ(InitialiseVIZModule(64, 1802, -70792, block()), 1);
  // Proves the slot was live beforehand, so the null answers after shutdown come from the shutdown
  // and not from a slot never filled.
  ASSERT_NE(LiveSlot(SLOT_NewVisibility, GONE_VIZ), nullptr);
  EXPECT_EQ(ShutDownVisability(), 1);
  EXPECT_EQ(GVInt32(block(), 3372), 1);
  EXPECT_EQ(GVSlot(block(), SLOT_ShutDownVisability), nullptr);
  EXPECT_EQ(ShutDownVisability(), 1);
  // The other slots keep their functions, but a caller through the slot protocol finds the module gone.
  EXPECT_NE(GVSlot(block(), SLOT_NewVisibility), nullptr);
  // 23 rounds, one more than the function table, so that 12064 is covered as well.
  for (uint32_t k = 0; k < 23; ++k) EXPECT_EQ(LiveSlot(11888 + 8 * k, GONE_VIZ), nullptr) << k;
  gGlobals = nullptr;
  EXPECT_EQ(ShutDownVisability(), 1);  // no block: nothing to do
}

}  // namespace
