/*
** Fuzz target of the corridor link texts stored with a corridor-driven path: any bytes as UTF-16 units,
** parsed as the feature-line code text and as the option text, then both written back into buffers
** of a size the first byte picks. The parsers must never read past the text, and the writers never past
** their buffer or between the halves of a surrogate pair.
*/
#include "fuzz/FuzzEngineBlock.h"
#include "inc/CorridorData.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  SetUpEngineBlock();
  std::u16string text((size - 1) / 2, u'\0');
  std::memcpy(text.data(), data + 1, text.size() * sizeof(char16_t));
  cCorridorData corridor;
  corridor.SetFeatureLineCodes(text.c_str());
  corridor.SetOptionValues(text.c_str());
  std::vector<char16_t> buffer(size_t(data[0]) + 1);
  corridor.GetFeatureLineCodes(buffer.data(), int32_t(buffer.size()));
  corridor.GetOptionValues(buffer.data(), int32_t(buffer.size()));
  return 0;
}
