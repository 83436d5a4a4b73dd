// The path-engine module frame: handshake, slots, details and shutdown.
#include "PathFixture.h"

#include "clay/CLAY_STUBS.h"
#include "drv/DRV_CLASSIC.h"
#include "drv/DRV_MAIN.h"
#include "drv/DRV_UnitTests.h"

#include <set>

namespace {

// The module's initialisation registers the path kind in the test block; the engine's shutdown would
// free that list, here the fixture does.
class DrvModuleTest : public PathTest {
 protected:
  void TearDown() override {
    ReleaseListMemory(block_->ExternalEntityFunctions.Head, nullptr, __FILE__, __LINE__);
    block_->ExternalEntityFunctions = LinkedList{};
    PathTest::TearDown();
  }
};

const std::set<int32_t> kFilled = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                   22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 44, 45, 46, 47, 48,
                                   49, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 75, 76, 77, 79, 82,
                                   83, 86, 87, 88,
                                   // the line-driven modes
                                   31, 43, 50, 51,
                                   81, 84,  // the ground under the units, the profile analyser
                                   78,      // corridor driving
                                   72, 73, 74, 89, 90,  // vehicle turning templates
                                   80, 85,  // the 3D clearance check
                                   91};     // the self tests

uint32_t SlotOffset(int32_t n) { return kDRVFirstSlot + 8u * uint32_t(n - 1); }

TEST_F(DrvModuleTest, HandshakeFillsTheSlotsBuilt) {
  RecordedHostText::Lines().clear();
  EXPECT_EQ(InitialiseDRVModule(64, 1803, -70792, block_.get()), -1);
  EXPECT_EQ(InitialiseDRVModule(64, 1802, -70791, block_.get()), -1);
  ASSERT_EQ(RecordedHostText::Lines().size(), 2u);
  EXPECT_EQ(RecordedHostText::Lines()[0], u"Load Aborted:- DRV.DLL is out of date.");
  EXPECT_EQ(RecordedHostText::Lines()[1], u"Load Aborted:- Global data block size mismatch in DRV");
  for (int32_t n = 1; n <= kDRVSlotCount; ++n) EXPECT_EQ(GVSlot(block_.get(), SlotOffset(n)), nullptr) << n;

  ASSERT_EQ(InitialiseDRVModule(64, 1802, -70792, block_.get()), 1);
  for (int32_t n = 1; n <= kDRVSlotCount; ++n)
    EXPECT_EQ(GVSlot(block_.get(), SlotOffset(n)) != nullptr, kFilled.count(n) == 1) << n;
  EXPECT_EQ(GVSlot(block_.get(), SLOT_SetPathVehicle), reinterpret_cast<void *>(&SetPathVehicle));
  EXPECT_EQ(GVSlot(block_.get(), SLOT_TakeADraggingUnitStep), reinterpret_cast<void *>(&TakeADraggingUnitStep));
  EXPECT_EQ(SLOT_RunDRVUnitTests, 7208u + 8u * 90u);
  EXPECT_EQ(GVSlot(block_.get(), SLOT_RunDRVUnitTests), reinterpret_cast<void *>(&RunDRVUnitTests));
  using Size = int32_t (*)();
  EXPECT_EQ(reinterpret_cast<Size>(GVSlot(block_.get(), SLOT_DRVSystemSize))(), 64);

  char16_t name[8], revision[8] = u"x", date[16], time[16], path[512];
  int32_t v[6] = {-9, -9, -9, -9, -9, -9}, reserved = -9;
  EXPECT_EQ(GetDRVDetails(name, &v[0], &v[1], &v[2], &v[3], &v[4], &reserved, revision, date, time, path), 1);
  EXPECT_EQ(std::u16string(name), u"DRV");
  EXPECT_EQ(v[0], 18);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[2], 800);
  EXPECT_EQ(v[3], 0);
  EXPECT_EQ(v[4], 64);
  EXPECT_EQ(reserved, 0);
  EXPECT_EQ(std::u16string(revision), u"");
  EXPECT_EQ(std::u16string(date), u"Dec  4 2017");
  EXPECT_EQ(std::u16string(time), u"07:51:34");
  EXPECT_EQ(GetDRVDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);

  EXPECT_EQ(ShutDownDrive(), 1);
  EXPECT_EQ(block_->DRVGone, 1);
  EXPECT_EQ(GVSlot(block_.get(), SLOT_ShutDownDrive), nullptr);
  // Every caller's stub of a DRV slot finds its provider gone: -11.
  for (int32_t n = 1; n <= kDRVSlotCount; ++n) EXPECT_EQ(LiveSlot(SlotOffset(n), GONE_DRV), nullptr) << n;
  EXPECT_EQ(ShutDownDrive(), 1);
}

TEST_F(DrvModuleTest, APathDroppedAfterShutDownIsSafe) {
  ASSERT_EQ(InitialiseDRVModule(64, 1802, -70792, block_.get()), 1);
  TestVehicle semi = MakeTractorSemitrailer();
  PathHeader *&p = MakePath(semi);
  PathSection *s = CreatePathSection(p, nullptr, nullptr);
  Step(p, s, 1.0);
  EXPECT_EQ(ShutDownDrive(), 1);
  // The pools are released last by the engine's shutdown; a path dropped before then is sound.
  EXPECT_EQ(DropPath(&p), 1);
  EXPECT_EQ(Holder(2)->FreeCount, 512);
  ReleasePathPointPools();
  EXPECT_EQ(gGlobals->PathPointPools.Head, nullptr);
}

}  // namespace
