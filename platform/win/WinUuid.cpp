/*
** Version-4 UUIDs from the system's random source (see WinUuid.h).
*/
#include "platform/win/WinUuid.h"

#include <atomic>
#include <cstring>
#include <random>

namespace {
std::atomic<bool> gFails{false};
}

void PlatformSetUuidCreateFails(bool fails) { gFails = fails; }

RPC_STATUS UuidCreate(UUID *uuid) {
  if (!uuid || gFails) return RPC_S_UUID_NO_ADDRESS;
  std::random_device source;
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 4) {
    const uint32_t r = source();
    std::memcpy(bytes + i, &r, 4);
  }
  // Byte 6 becomes the high byte of Data3, so the third text group starts with 4: 0xA7 becomes
  // 0x47.
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  // Shifts put the first byte highest whatever the machine's byte order, so the text shows bytes 0
  // to 15 in sequence.
  uuid->Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
  uuid->Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
  uuid->Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
  std::memcpy(uuid->Data4, bytes + 8, 8);
  return RPC_S_OK;
}

RPC_STATUS PlatformUuidToString(const UUID &uuid, char16_t text[37]) {
  static const char16_t kHex[] = u"0123456789abcdef";
  int n = 0;
  auto put = [&](uint64_t value, int digits) {
    // Highest digit first, with leading zeros kept: 0x2F in four digits gives 002f.
    for (int i = digits - 1; i >= 0; --i) text[n++] = kHex[(value >> (4 * i)) & 0xF];
  };
  put(uuid.Data1, 8);
  text[n++] = u'-';
  put(uuid.Data2, 4);
  text[n++] = u'-';
  put(uuid.Data3, 4);
  text[n++] = u'-';
  put(uint64_t(uuid.Data4[0]) << 8 | uuid.Data4[1], 4);
  text[n++] = u'-';
  for (int i = 2; i < 8; ++i) put(uuid.Data4[i], 2);
  // 32 digits and 4 hyphens leave n at 36, the last of the 37 places.
  text[n] = 0;
  return RPC_S_OK;
}
