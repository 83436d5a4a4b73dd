/*
** Host-identity services of the object enabler (see OE_Identity.h). The product key comes from the
** host's application services; the registry and UUIDs from the Windows layer.
*/
#include "HOST/VRX/OE_Identity.h"

#include "platform/vendrak/VdEditor.h"
#include "platform/win/WinRegistry.h"
#include "platform/win/WinString.h"
#include "platform/win/WinUuid.h"

#include <cstring>
#include <vector>

int32_t _impGetHostLanguage(char16_t *buffer, int32_t sizeBytes) {
  if (!buffer || sizeBytes < 2) return -1;
  // Clearing first means that each later failure leaves an empty, terminated string for the
  // caller.
  std::memset(buffer, 0, size_t(sizeBytes));
  const char16_t *productKey = vdProductKey();
  if (!productKey || !*productKey) return -1;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, productKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
  DWORD type = 0, needed = 0;
  int32_t result = -1;
  // The first query fetches only the type and the size in bytes; anything but a plain string is
  // refused.
  if (RegQueryValueExW(key, u"LangAbbrev", nullptr, &type, nullptr, &needed) == ERROR_SUCCESS && type == REG_SZ) {
    // The extra zeroed character ends the text even if the registry value was stored without a
    // terminator: 6 bytes give 3 + 1 characters.
    std::vector<char16_t> value(needed / sizeof(char16_t) + 1, 0);
    DWORD size = DWORD(value.size() * sizeof(char16_t));
    if (RegQueryValueExW(key, u"LangAbbrev", nullptr, &type, reinterpret_cast<BYTE *>(value.data()), &size) ==
        ERROR_SUCCESS) {
      WStrCpy(buffer, size_t(sizeBytes) / sizeof(char16_t), value.data());
      result = 1;
    }
  }
  RegCloseKey(key);
  return result;
}

int32_t _impGetsCharGUID(sChar **guid) {
  UUID uuid;
  if (UuidCreate(&uuid) != RPC_S_OK) return 1;
  // A UUID's text has 36 characters, and the terminator makes 37.
  char16_t text[37];
  PlatformUuidToString(uuid, text);
  if (guid) CopyTosChar(__FILE__, __LINE__, guid, text);
  return 1;
}
