// Palette, line weights, compressed blocks and the please-wait dialog of the core layer.
#include "BlockFixture.h"

#include "clay/CLAY_CORESERVICES.h"
#include "clay/CLAY_LIST.h"
#include "clay/CLAY_MEMORY.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

TEST(PaletteTest, RowsFollowTheHueAndShadeRule) {
  struct Row {
    int index;
    uint32_t colour;
  } rows[] = {
      {0, Rgb(0, 0, 0)},          {1, Rgb(255, 0, 0)},        {7, Rgb(255, 255, 255)},  {8, Rgb(128, 128, 128)},
      {9, Rgb(192, 192, 192)},    {10, Rgb(254, 0, 0)},       {11, Rgb(255, 127, 127)}, {18, Rgb(76, 0, 0)},
      {20, Rgb(255, 63, 0)},      {21, Rgb(255, 159, 127)},   {25, Rgb(153, 95, 76)},   {50, Rgb(254, 254, 0)},
      {90, Rgb(0, 254, 0)},       {130, Rgb(0, 254, 254)},    {170, Rgb(0, 0, 254)},    {210, Rgb(254, 0, 254)},
      {60, Rgb(191, 255, 0)},     {249, Rgb(76, 38, 47)},     {250, Rgb(51, 51, 51)},   {251, Rgb(91, 91, 91)},
      {252, Rgb(132, 132, 132)},  {253, Rgb(173, 173, 173)},  {254, Rgb(214, 214, 214)}, {255, Rgb(0, 0, 0)},
  };
  for (const Row &r : rows) EXPECT_EQ(HostColourTableEntry(static_cast<uint8_t>(r.index)), r.colour) << r.index;
}

TEST(PaletteTest, NearestPenPrefersTheLowerIndexAndNeverZeroOr255) {
  // Red 255 is row 1 and red 254 is row 10, so an exact match must win over a close one. Rows 0
  // and 255 are black but are not given as answers, so black goes to pen 18, which is (76, 0, 0).
  struct Case {
    uint32_t colour;
    int32_t pen;
  } cases[] = {{Rgb(255, 0, 0), 1}, {Rgb(254, 0, 0), 10}, {Rgb(128, 128, 128), 8}, {Rgb(0, 0, 0), 18},
               {Rgb(255, 255, 255), 7}, {Rgb(214, 214, 214), 254}};
  for (const Case &c : cases) EXPECT_EQ(GetVendrakPenFromRGB(static_cast<int32_t>(c.colour)), c.pen) << c.colour;
  // Pen 0 gives the red of pen 1, not the black of table row 0.
  EXPECT_EQ(GetRGBFromVendrakPen(0), static_cast<int32_t>(Rgb(255, 0, 0)));
  EXPECT_EQ(GetRGBFromVendrakPen(20), static_cast<int32_t>(Rgb(255, 63, 0)));
  for (int i = 1; i <= 254; ++i) {
    // Every row but the duplicates of black and white finds itself or an equal earlier row.
    int32_t pen = GetVendrakPenFromRGB(GetRGBFromVendrakPen(static_cast<uint8_t>(i)));
    // The colour is compared and not the pen, since two rows can hold the same colour. In that
    // case the lower index is the answer, which is why pen may be below i.
    EXPECT_EQ(GetRGBFromVendrakPen(static_cast<uint8_t>(pen)), GetRGBFromVendrakPen(static_cast<uint8_t>(i)));
    EXPECT_LE(pen, i);
  }
}

class LineWeightTest : public BlockTest {
 protected:
  // Adds an entry to the list in the shared block; TearDown releases it, so tests do not free
  // entries themselves.
  LineWeightDetails *Add(uint32_t weight) {
    auto *e = static_cast<LineWeightDetails *>(
        ALLOCATE_RECORD(STRUCTID_LineWeightDetails, static_cast<int32_t>(sizeof(LineWeightDetails))));
    e->Weight = weight;
    AddToLList(e, &block()->CurrentSettings.LineWeights);
    return e;
  }
  void TearDown() override {
    // The list is released before BlockTest::TearDown() takes the shared block away, and both ends
    // must be null afterwards.
    EXPECT_EQ(ReleaseLineWeightList(&block()->CurrentSettings.LineWeights), 1);
    EXPECT_EQ(block()->CurrentSettings.LineWeights.Head, nullptr);
    EXPECT_EQ(block()->CurrentSettings.LineWeights.Tail, nullptr);
    BlockTest::TearDown();
  }
};

TEST_F(LineWeightTest, ExactWeightElseTheLastZeroEntryElseNull) {
  EXPECT_EQ(FindMatchingLineWeight(nullptr, 25), nullptr) << "empty list";
  Add(0);
  LineWeightDetails *w25 = Add(25);
  LineWeightDetails *secondZero = Add(0);
  Add(50);
  // No entry has weight 13, so the search falls back to a zero entry, and of the two it must
  // return the later one.
  EXPECT_EQ(FindMatchingLineWeight(nullptr, 13), secondZero);
  EXPECT_EQ(FindMatchingLineWeight(nullptr, 25), w25);
  // The shared list already holds zero entries, so the null result needs a separate list.
  LinkedList noZero{};
  EXPECT_EQ(FindMatchingLineWeightInList(&noZero, 13), nullptr);
}

TEST(CompressedBlockTest, StoredBlocksCopyTheirCountOnlyWhenItFits) {
  std::vector<uint8_t> source(64);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i + 1);
  // The source bytes run from 1 to 64, so the marker 0xEE cannot come from a copy.
  std::vector<uint8_t> out(32, 0xEE);
  uint32_t length = 32;
  // In 0x8010 the top bit marks a stored block and the low part is the count, 0x10 = 16 bytes.
  // length goes in as the room available and comes back as the bytes written.
  EXPECT_EQ(DecompressMemory(kCompressStored, source.data(), 0x8010, out.data(), &length), 1);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(std::memcmp(out.data(), source.data(), 16), 0);
  EXPECT_EQ(out[16], 0xEE);

  // The call above set length to 16, so the room has to be stated again.
  length = 32;
  EXPECT_EQ(DecompressMemory(kCompressStored, source.data(), 16, out.data(), &length), -1) << "no stored flag";
  std::vector<uint8_t> small(8, 0xEE);
  length = 8;
  // The block holds 16 bytes and there is room for 8, so the call fails and leaves length as it
  // was.
  EXPECT_EQ(DecompressMemory(kCompressStored, source.data(), 0x8010, small.data(), &length), -1);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(small, std::vector<uint8_t>(8, 0xEE)) << "nothing copied";
}

TEST(CompressedBlockTest, ZlibRoundTripOfAMegabyte) {
  std::vector<uint8_t> source(1 << 20);
  std::mt19937 random(7);
  // In each run of 251 bytes the first 200 follow a short pattern and the other 51 are random, so
  // the data shrinks but still has parts that do not. The fixed seed repeats the same bytes in
  // each run.
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i % 251 < 200 ? i % 13 : random());
  std::vector<uint8_t> packed(source.size() + 4096);
  uint32_t packedLength = static_cast<uint32_t>(packed.size());
  ASSERT_EQ(CompressMemory(kCompressZlib, source.data(), static_cast<uint32_t>(source.size()), packed.data(),
                           &packedLength),
            1);
  EXPECT_LT(packedLength, source.size());
  std::vector<uint8_t> restored(source.size());
  uint32_t restoredLength = static_cast<uint32_t>(restored.size());
  ASSERT_EQ(DecompressMemory(kCompressZlib, packed.data(), packedLength, restored.data(), &restoredLength), 1);
  EXPECT_EQ(restoredLength, source.size());
  EXPECT_EQ(restored, source);

  // One byte short of the result, the tightest case that must fail. The first source byte is 0, so
  // a partial copy would overwrite the marker.
  std::vector<uint8_t> tooSmall(source.size() - 1, 0xEE);
  uint32_t tooSmallLength = static_cast<uint32_t>(tooSmall.size());
  EXPECT_EQ(DecompressMemory(kCompressZlib, packed.data(), packedLength, tooSmall.data(), &tooSmallLength), -1);
  EXPECT_EQ(tooSmallLength, tooSmall.size());
  EXPECT_EQ(tooSmall[0], 0xEE) << "a result that does not fit leaves the destination untouched";
}

TEST(CompressedBlockTest, CompressionFailuresLeaveTheDestinationAlone) {
  std::vector<uint8_t> source(4096);
  std::mt19937 random(3);
  // Random bytes do not shrink, so 4096 of them cannot fit into 100.
  for (uint8_t &b : source) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> out(100, 0xEE);
  uint32_t length = 100;
  EXPECT_EQ(CompressMemory(kCompressZlib, source.data(), 4096, out.data(), &length), -1) << "too small";
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(out, std::vector<uint8_t>(100, 0xEE));
  // The stored method can be unpacked but is refused for packing.
  EXPECT_EQ(CompressMemory(kCompressStored, source.data(), 4096, out.data(), &length), -1);
  EXPECT_EQ(CompressMemory(7, source.data(), 4096, out.data(), &length), -1);
  EXPECT_EQ(DecompressMemory(7, source.data(), 16, out.data(), &length), -1);
  EXPECT_EQ(DecompressMemory(kCompressZlib, source.data(), 100, out.data(), &length), -1) << "not zlib data";

  // A small, repetitive block fits a destination smaller than zlib's worst-case bound.
  std::vector<uint8_t> zeros(4096, 0);
  length = 100;
  EXPECT_EQ(CompressMemory(kCompressZlib, zeros.data(), 4096, out.data(), &length), 1);
  EXPECT_LT(length, 100u);
}

// Please-wait providers recorded by the test.
struct WaitCalls {
  // The log outlives a single test, so the fixture clears it in SetUp.
  static std::vector<std::u16string> &Log() {
    static std::vector<std::u16string> log;
    return log;
  }
  static int32_t HostShow(HWND, const char16_t *title, const char16_t *text, int32_t range) {
    // The range is turned into one character, which works for 0 to 9.
    Log().push_back(u"host show " + std::u16string(title) + u" " + text + u" " + std::u16string(1, char16_t(u'0' + range)));
    return 7;
  }
  static int32_t HostUpdate(int32_t) { return 8; }
  static int32_t HostKill() { return 9; }
  static int32_t HostCancelling() { return 10; }
  static int32_t UIShow(HWND owner, const char16_t *title, const char16_t *text, int32_t range) {
    Log().push_back(u"ui show " + std::u16string(title) + u" " + text + u" " + std::u16string(1, char16_t(u'0' + range)) +
                    (owner == reinterpret_cast<HWND>(0x10) ? u" owner" : u""));
    return 2;
  }
  static int32_t UIUpdate(int32_t position) {
    Log().push_back(u"ui update " + std::u16string(1, char16_t(u'0' + position)));
    return 3;
  }
  static int32_t UIKill() { return 4; }
  static int32_t UICancelling() { return 5; }
};

// The slots hold plain void pointers, so a function's address has to be cast before it is stored.
template <typename F>
void *Fn(F *f) {
  return reinterpret_cast<void *>(f);
}

class PleaseWaitTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    WaitCalls::Log().clear();
  }
  void FillUI() {
    GVSlot(block(), SLOT_UIShowPleaseWaitDialog) = Fn(WaitCalls::UIShow);
    GVSlot(block(), SLOT_UIUpdatePleaseWaitDialog) = Fn(WaitCalls::UIUpdate);
    GVSlot(block(), SLOT_UIKillPleaseWaitDialog) = Fn(WaitCalls::UIKill);
    GVSlot(block(), SLOT_UIIsPleaseWaitDialogCancelling) = Fn(WaitCalls::UICancelling);
  }
  void FillHost() {
    GVSlot(block(), SLOT_HostShowPleaseWaitDialog) = Fn(WaitCalls::HostShow);
    GVSlot(block(), SLOT_HostUpdatePleaseWaitDialog) = Fn(WaitCalls::HostUpdate);
    GVSlot(block(), SLOT_HostKillPleaseWaitDialog) = Fn(WaitCalls::HostKill);
    GVSlot(block(), SLOT_HostIsPleaseWaitDialogCancelling) = Fn(WaitCalls::HostCancelling);
  }
  // A braced list is evaluated from left to right, so the calls run as show, update, kill and
  // cancelling; the order of the log depends on this.
  std::vector<int32_t> AllFour() {
    return {ShowPleaseWaitDialog(reinterpret_cast<HWND>(0x10), u"T", u"x", 5), UpdatePleaseWaitDialog(3),
            KillPleaseWaitDialog(), IsPleaseWaitDialogCancelling()};
  }
};

TEST_F(PleaseWaitTest, ProviderOrderIsHostThenUserInterfaceThenNone) {
  // Without a provider the first three calls still report success, and the last one says that
  // nobody is cancelling.
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{1, 1, 1, 0})) << "no provider";
  FillUI();
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(WaitCalls::Log(), (std::vector<std::u16string>{u"ui show T x 5 owner", u"ui update 3"}));
  FillHost();
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{7, 8, 9, 10})) << "the host's dialog wins";
  // The host's slots stay filled, so the flag alone must turn the calls back to the user
  // interface.
  block()->HOSTVRXGone = 1;
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{2, 3, 4, 5})) << "host gone";
  block()->UIGone = 1;
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{1, 1, 1, 0})) << "both gone";
  block()->CLAYGone = 1;
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{-11, -11, -11, -11}));
  // A missing shared block gives the same -11 as a core layer marked as gone.
  gGlobals = nullptr;
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{-11, -11, -11, -11}));
}

TEST_F(PleaseWaitTest, UserInterfaceIsUsedOnlyWhenItsCloseSlotIsFilled) {
  FillUI();
  // The other three slots stay filled, yet none may be used: a dialog that could not be closed
  // must not be opened.
  GVSlot(block(), SLOT_UIKillPleaseWaitDialog) = nullptr;
  EXPECT_EQ(AllFour(), (std::vector<int32_t>{1, 1, 1, 0}));
}

}  // namespace
