/*
** Fuzz target of the path-script decoder: any bytes as one script line of UTF-16 units (the first byte
** picks the script length unit by its place among the length units), decoded with its description and
** values. The decoder must never read past the line or write past its 1024-unit fields.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "clay/CLAY_SETTINGS.h"
#include "drv/DRV_Script.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpEngineBlock();
  static DrawingSettings settings;  // only the script length unit is read
  int32_t index = data[0] % 8;
  ScalingUnitDetails *unit = nullptr;
  if (EnumerateUnitsByType(&index, UNITTYPE_Length, &unit) != 1) unit = nullptr;
  settings.ScriptLengthUnit = unit;
  std::u16string line((size - 1) / 2, u'\0');
  std::memcpy(line.data(), data + 1, line.size() * sizeof(char16_t));
  ScriptCommandValues values;
  char16_t description[kScriptTextChars];
  DecodeScriptCommand(&settings, line.c_str(), description, &values);
  return 0;
}
