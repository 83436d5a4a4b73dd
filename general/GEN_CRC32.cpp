/*
** CRC-32 (see GEN_CRC32.h): one byte per step through a 256-entry table of the reflected polynomial,
** built at compile time.
*/
#include "general/GEN_CRC32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCRC32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCRC32Table = MakeCRC32Table();

}  // namespace

uint32_t UpdateCRC32(uint32_t *state, const void *data, int32_t length) {
  if (!state) return 0;
  uint32_t crc = *state;
  if (data && length > 0) {
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    for (int32_t i = 0; i < length; ++i) crc = kCRC32Table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    *state = crc;
  }
  return ~crc;
}

uint32_t CalcCRC32(const uint8_t *data, int32_t length) {
  if (!data || length <= 0) return 0;
  uint32_t state = 0xFFFFFFFFu;
  return UpdateCRC32(&state, data, length);
}
