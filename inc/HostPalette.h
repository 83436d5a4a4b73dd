/*
** The host's standard colour-index palette (indexes 0 to 255, each a 0x00BBGGRR colour, red in the low
** byte), generated from its rule. Shared by the engine's core layer and the host stand-in, so that both
** read one palette.
**
** The rule: 0 black; 1 to 9 red, yellow, green, cyan, blue, magenta, white, greys 128 and 192; 10 to 249
** index 10 + 10h + j for hue h (steps of 15 degrees from red) and shade j (brightness 255, 204, 153,
** 127, 76 for j / 2; odd shades mixed halfway with white), channels rounded down, the six pure hues at
** full brightness storing 254 for 255; 250 to 254 greys 51, 91, 132, 173, 214; 255 black.
*/
#pragma once
#include <array>
#include <cstdint>

namespace host_palette {

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// A fully saturated channel is a number of quarters (0 to 4) of full; odd shades are mixed halfway with
// white, which makes the channel (quarters + 4) eighths. Integers only, so that no row depends on
// floating-point rounding.
constexpr uint32_t HueShade(int h, int j) {
  constexpr int kBrightness[5] = {255, 204, 153, 127, 76};
  const int sector = h / 4, f = h % 4;
  int q[3] = {0, 0, 0};  // red, green, blue in quarters
  switch (sector) {
    case 0: q[0] = 4, q[1] = f, q[2] = 0; break;
    case 1: q[0] = 4 - f, q[1] = 4, q[2] = 0; break;
    case 2: q[0] = 0, q[1] = 4, q[2] = f; break;
    case 3: q[0] = 0, q[1] = 4 - f, q[2] = 4; break;
    case 4: q[0] = f, q[1] = 0, q[2] = 4; break;
    default: q[0] = 4, q[1] = 0, q[2] = 4 - f; break;
  }
  const int v = kBrightness[j / 2];
  uint32_t c[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) c[i] = static_cast<uint32_t>((j % 2 == 0) ? v * q[i] / 4 : v * (q[i] + 4) / 8);
  if (j == 0 && f == 0)
    for (uint32_t &x : c)
      if (x == 255) x = 254;
  return Rgb(c[0], c[1], c[2]);
}

constexpr std::array<uint32_t, 256> BuildTable() {
  std::array<uint32_t, 256> t{};
  const uint32_t first[10] = {Rgb(0, 0, 0),     Rgb(255, 0, 0),   Rgb(255, 255, 0),   Rgb(0, 255, 0),
                              Rgb(0, 255, 255), Rgb(0, 0, 255),   Rgb(255, 0, 255),   Rgb(255, 255, 255),
                              Rgb(128, 128, 128), Rgb(192, 192, 192)};
  for (int i = 0; i < 10; ++i) t[i] = first[i];
  for (int h = 0; h < 24; ++h)
    for (int j = 0; j < 10; ++j) t[10 + 10 * h + j] = HueShade(h, j);
  const uint32_t greys[5] = {51, 91, 132, 173, 214};
  for (int i = 0; i < 5; ++i) t[250 + i] = Rgb(greys[i], greys[i], greys[i]);
  t[255] = 0;
  return t;
}

inline constexpr std::array<uint32_t, 256> kTable = BuildTable();

}  // namespace host_palette

// The palette colour of index (0 to 255) as 0x00BBGGRR.
constexpr uint32_t HostPaletteColour(uint8_t index) { return host_palette::kTable[index]; }
