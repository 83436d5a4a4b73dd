/*
** UUID creation of the Windows layer: random version-4 UUIDs (RFC 4122 variant) and their standard text
** form, 36 lower-case characters with hyphens and no braces. Tests can make creation fail.
*/
#pragma once
#include "platform/win/WinTypes.h"

struct UUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};

typedef LONG RPC_STATUS;
enum : RPC_STATUS { RPC_S_OK = 0, RPC_S_UUID_NO_ADDRESS = 1739 };

// A new random UUID. RPC_S_OK, or RPC_S_UUID_NO_ADDRESS (uuid untouched) when refused.
RPC_STATUS UuidCreate(UUID *uuid);
// The 36-character text form into text (at least 37 characters). RPC_S_OK.
RPC_STATUS PlatformUuidToString(const UUID &uuid, char16_t text[37]);

// Test hook: while set, UuidCreate refuses.
void PlatformSetUuidCreateFails(bool fails);
