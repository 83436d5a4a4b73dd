/*
** Colours (see GEN_COLOUR.h). The code table is kept as data in the order of the codes.
*/
#include "general/GEN_COLOUR.h"

#include <algorithm>
#include <iterator>

namespace {

// Turns colour numbers into 0x00BBGGRR values and does arithmetic on their channels. Dimming and
// the wheel both take a value apart with the three channel getters, change the channels and pack
// them again through GetRGBfromRedGreenBlue, so a top byte in their input is dropped. No state is
// kept between calls: a caller walks the wheel by passing each result back in.
struct ColourCodeEntry {
  int32_t Code;
  int32_t RGB;
};

// Codes 0, 7, 28-30, 35-40, above 46 and negative codes are absent and give white.
constexpr ColourCodeEntry kColourCodes[] = {
    {1, 0x0000FF},  {2, 0x00FFFF},  {3, 0x00FF00},  {4, 0xFFFF00},  {5, 0xFF0000},  {6, 0xFF00FF},
    {8, 0x333333},  {9, 0x808080},  {10, 0x3300CC}, {11, 0x00CCCC}, {12, 0x00CC00}, {13, 0xCCCC00},
    {14, 0xCC0000}, {15, 0xCC00CC}, {16, 0x1F007F}, {17, 0x007F7F}, {18, 0x007F00}, {19, 0x7F7F00},
    {20, 0x7F0000}, {21, 0x7F007F}, {22, 0x00004C}, {23, 0x004C4C}, {24, 0x004C00}, {25, 0x4C4C00},
    {26, 0x4C0000}, {27, 0x4C004C}, {31, 0x007FFF}, {32, 0x0064C8}, {33, 0x41A0FF}, {34, 0x64B4FF},
    {41, 0x0A8CF0}, {42, 0xC3B4A5}, {43, 0x4164A5}, {44, 0x404040}, {45, 0x202020}, {46, 0x101010},
};

constexpr int32_t kWhite = 0xFFFFFF;

}  // namespace

// The codes have gaps, so a code cannot index the table; it is searched for by value.
int32_t GetRGBColour(int32_t colourCode) {
  const auto it = std::find_if(std::begin(kColourCodes), std::end(kColourCodes),
                               [colourCode](const ColourCodeEntry &e) { return e.Code == colourCode; });
  return it == std::end(kColourCodes) ? kWhite : it->RGB;
}

int32_t GetRGBfromRedGreenBlue(uint8_t red, uint8_t green, uint8_t blue) {
  return (int32_t(blue) << 16) + (int32_t(green) << 8) + int32_t(red);
}

uint8_t GetRedfromRGB(int32_t rgb) { return uint8_t(rgb & 0xFF); }
uint8_t GetGreenfromRGB(int32_t rgb) { return uint8_t((rgb >> 8) & 0xFF); }
uint8_t GetBluefromRGB(int32_t rgb) { return uint8_t((rgb >> 16) & 0xFF); }

int32_t DimRGBColour(int32_t rgb, int32_t percentage) {
  // 64-bit products: a channel of 255 times any 32-bit percentage cannot overflow.
  const auto dim = [percentage](uint8_t channel) {
    // Dividing last keeps the precision: 255 at 50 percent is 12750 / 100 = 127.
    return uint8_t((int64_t(channel) * percentage / 100) & 0xFF);
  };
  return GetRGBfromRedGreenBlue(dim(GetRedfromRGB(rgb)), dim(GetGreenfromRGB(rgb)), dim(GetBluefromRGB(rgb)));
}

int32_t NextRGBColourFromColourWheel(int32_t rgb) {
  // Without this, black would have intensity 0 and the wheel would return black for ever.
  if (rgb == 0) rgb = 0x0000FF;
  const uint8_t red = GetRedfromRGB(rgb), green = GetGreenfromRGB(rgb), blue = GetBluefromRGB(rgb);
  const uint8_t intensity = std::max({red, green, blue});
  // The lit channels form a 3-bit number (red 1, green 2, blue 4) that the wheel counts up:
  // 0x0000FF is 1, the next is 2, giving 0x00FF00. Any non-zero channel counts as lit.
  const int32_t lit = (red ? 1 : 0) + (green ? 2 : 0) + (blue ? 4 : 0);
  // Full white goes to red at 127. Intensity 1 halves to 0, which the next call takes as full red.
  if (lit == 7) return GetRGBfromRedGreenBlue(uint8_t(intensity / 2), 0, 0);
  const int32_t next = lit + 1;
  return GetRGBfromRedGreenBlue((next & 1) ? intensity : 0, (next & 2) ? intensity : 0, (next & 4) ? intensity : 0);
}
