/*
** Colours: RGB values 0x00BBGGRR (red in the low byte, then green, then blue; top byte 0), the
** program's own table of numbered colour codes used by the built-in defaults and styles, dimming by a
** percentage and a colour wheel that hands out distinct colours for drawing items apart.
** The conversion to and from the host's colour index lives with the core services, not here.
*/
#pragma once
#include <cstdint>

// The RGB value of a colour code of the table; white (0xFFFFFF) for every code it does not list.
int32_t GetRGBColour(int32_t colourCode);
// (blue << 16) + (green << 8) + red.
int32_t GetRGBfromRedGreenBlue(uint8_t red, uint8_t green, uint8_t blue);
// Bits 0-7, 8-15 and 16-23 of an RGB value.
uint8_t GetRedfromRGB(int32_t rgb);
uint8_t GetGreenfromRGB(int32_t rgb);
uint8_t GetBluefromRGB(int32_t rgb);
// Each channel becomes channel * percentage / 100 (integer, cut toward zero) of which the low 8 bits are
// kept, so percentages above 100 wrap around (200 turns 200 into 144); the top byte of the result is 0.
int32_t DimRGBColour(int32_t rgb, int32_t percentage);
// The next colour of the wheel at the intensity of the brightest channel (0 counts as pure red): from
// full red it runs green, yellow, blue, magenta, cyan, white, then red at half intensity and round again.
int32_t NextRGBColourFromColourWheel(int32_t rgb);
