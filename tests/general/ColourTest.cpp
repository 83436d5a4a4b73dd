// Colours: the code table, channel packing, dimming with wrap-around and the colour wheel.
#include "general/GEN_COLOUR.h"

#include <gtest/gtest.h>

namespace {

// Literal values pin down the colour functions. A colour is an int32_t with red in the low byte,
// green in the next and blue above that, so 0x0000FF is red and 0xFF0000 blue. The wheel test
// feeds each result into the next call, so one wrong step upsets those after it.
TEST(ColourTest, EveryCodeOfTheTableAndWhiteForTheOthers) {
  const struct {
    int32_t code, rgb;
  } table[] = {
      {1, 0x0000FF},  {2, 0x00FFFF},  {3, 0x00FF00},  {4, 0xFFFF00},  {5, 0xFF0000},  {6, 0xFF00FF},
      {8, 0x333333},  {9, 0x808080},  {10, 0x3300CC}, {11, 0x00CCCC}, {12, 0x00CC00}, {13, 0xCCCC00},
      {14, 0xCC0000}, {15, 0xCC00CC}, {16, 0x1F007F}, {17, 0x007F7F}, {18, 0x007F00}, {19, 0x7F7F00},
      {20, 0x7F0000}, {21, 0x7F007F}, {22, 0x00004C}, {23, 0x004C4C}, {24, 0x004C00}, {25, 0x4C4C00},
      {26, 0x4C0000}, {27, 0x4C004C}, {31, 0x007FFF}, {32, 0x0064C8}, {33, 0x41A0FF}, {34, 0x64B4FF},
      {41, 0x0A8CF0}, {42, 0xC3B4A5}, {43, 0x4164A5}, {44, 0x404040}, {45, 0x202020}, {46, 0x101010},
  };
  for (const auto &c : table) EXPECT_EQ(GetRGBColour(c.code), c.rgb) << c.code;
  // Takes in the gaps within the table, such as 7 and 28 to 30, as well as codes beyond both ends.
  for (int32_t code : {0, 7, 28, 29, 30, 35, 40, 47, 255, -1, INT32_MIN})
    EXPECT_EQ(GetRGBColour(code), 0xFFFFFF) << code;
}

TEST(ColourTest, ChannelsPackRedIntoTheLowByte) {
  EXPECT_EQ(GetRGBfromRedGreenBlue(1, 2, 3), 0x030201);
  EXPECT_EQ(GetRGBfromRedGreenBlue(255, 255, 255), 0xFFFFFF);
  // The 0x7F in the top byte belongs to no channel and must not leak into blue.
  EXPECT_EQ(GetRedfromRGB(0x7F3300CC), 0xCC);
  EXPECT_EQ(GetGreenfromRGB(0x7F3300CC), 0x00);
  EXPECT_EQ(GetBluefromRGB(0x7F3300CC), 0x33);
}

TEST(ColourTest, DimmingScalesEachChannelAndKeepsItsLowEightBits) {
  // Blue 255 at 50 percent is 127.5, cut to 0x7F; 0x80 gives 0x40 and 0x40 gives 0x20.
  EXPECT_EQ(DimRGBColour(0xFF8040, 50), 0x7F4020);
  EXPECT_EQ(DimRGBColour(0xFF8040, 100), 0xFF8040);
  EXPECT_EQ(DimRGBColour(0x0000C8, 200), 0x000090);  // 200 -> 400 mod 256 = 144
  EXPECT_EQ(DimRGBColour(0xFF8040, 0), 0);
  EXPECT_EQ(DimRGBColour(0x01FFFFFF, 100), 0xFFFFFF);  // the top byte is dropped
  EXPECT_EQ(DimRGBColour(0x000003, 33), 0x000000);    // 0.99 cut toward zero
}

TEST(ColourTest, TheWheelRunsThroughTheSevenMixesThenHalvesTheIntensity) {
  const int32_t sequence[] = {0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF, 0x00007F, 0x007F00};
  // Black comes first and leads to full green. White closes the round, and 255 / 2 = 127 makes the
  // next red 0x7F.
  int32_t c = 0;
  for (int32_t expected : sequence) {
    c = NextRGBColourFromColourWheel(c);
    EXPECT_EQ(c, expected);
  }
  EXPECT_EQ(NextRGBColourFromColourWheel(0xFFFFFF), 0x00007F);
  // The brightest channel sets the intensity of the next colour.
  EXPECT_EQ(NextRGBColourFromColourWheel(0x000540), 0x400000);  // red and green lit -> blue
  // Equal channels count as white, and intensity 1 halves to 0, which gives black.
  EXPECT_EQ(NextRGBColourFromColourWheel(0x010101), 0x000000);
}

}  // namespace
